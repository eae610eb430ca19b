// The confirmation routine call: the steps right before the database
// routine STP_CONFIRMANOTA2, the routine itself, and what follows it.
#include "base/DmTSI.h"
#include "base/servicos/IDmCriterioRateio.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/dmEstComercial.h"
#include "platform/db/StoredProc.h"
#include "platform/db/WriteEpochs.h"

void TdmNumeracaoMotor::ExecutaConfirmacaoNota(qint64 nuNota, int recDesp, const QString& provisao) {
  ChamaConfirmaNota(nuNota, recDesp, provisao);
  PosConfirmaNota(nuNota);
}

void TdmNumeracaoMotor::ChamaConfirmaNota(qint64 nuNota, int recDesp, const QString& provisao) {
  VerificaImpostosNFe(nuNota);
  AtualizaEstoqueNota(nuNota);
  // The stamp and the routine's status write go to the loaded header too,
  // so that the steps after the routine use it without reading it again.
  const quint64 antesMarca = db::TableRowsEpoch(QStringLiteral("TGFCAB"));
  QDateTime dtAlter;
  if (DmEst().MarcaAlteracaoNota(nuNota, &dtAlter) == 1)
    NotaCarregadaGravada(nuNota, antesMarca, db::TableRowsEpoch(QStringLiteral("TGFCAB")),
                         {{QStringLiteral("CODUSU"), Dm().CodUsuLogado}, {QStringLiteral("DTALTER"), dtAlter}});
  RegistraRotinasNotas();
  db::StoredProc rotina(nullptr, &Dm().dba);
  rotina.StoredProcName = QStringLiteral("STP_CONFIRMANOTA2");
  rotina.Params.CreateParam(QStringLiteral("P_NUNOTA"), db::FieldType::Integer).SetAsInteger(nuNota);
  rotina.Params.CreateParam(QStringLiteral("P_PROVISAO"), db::FieldType::String).SetAsString(provisao);
  rotina.Params.CreateParam(QStringLiteral("P_RECDESP"), db::FieldType::Integer).SetAsInteger(recDesp);
  rotina.ExecProc();
  const TStatusConfirmado status = UltimoStatusConfirmado();
  if (status.nuNota == nuNota)
    NotaCarregadaGravada(nuNota, status.epocaAntes, status.epocaDepois, {{QStringLiteral("STATUSNOTA"), QStringLiteral("L")}});
}

void TdmNumeracaoMotor::PosConfirmaNota(qint64 nuNota) {
  CalculaComissaoNota(nuNota);
  RegistroDmCriterioRateio::Instancia().RateiaPorProdutoGrupo(nuNota);
  if (Param.BxCruzEmp) BaixaCruzada(nuNota);
  if (DesagruparBoletos) DesagrupaBoletos(nuNota);
}
