#include "commercial/central/impressaoNotas.h"

#include "base/conversoes.h"
#include "base/servicos/IDmNFE.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"

void TImpressaoNotas::Inicia() {
  IniciaFuncoesImpressao();
  FuncoesImpressao().ReiniciaEscolhaImpressora(true);
}

void TImpressaoNotas::Termina() {
  if (ExisteFuncoesImpressao()) FuncoesImpressao().ReiniciaEscolhaImpressora(false);
}

bool TImpressaoNotas::Nota(const QString& modelo, const QString& destino, qint64 nuNota, int tipoImpressora) {
  return ImprimirNota(modelo, destino, nuNota, tipoImpressora, false, false, -1);
}

int TImpressaoNotas::BoletosNota(qint64 nuNota) { return ImprimirBoletosNota(nuNota, QString()); }

int TImpressaoNotas::BoletoNossoNumero(qint64 nuNota, const QString& nossoNum, int conta) {
  Q_UNUSED(nuNota);
  return FuncoesImpressao().ImprimirBoletoNossoNumero(nossoNum, conta, QString());
}

void TImpressaoNotas::AgruparBoletos(const QStringList& notas) { FuncoesImpressao().AgruparBoletosNotas(notas); }

void TImpressaoNotas::Danfe(qint64 nuNota) {
  if (dmNFE) dmNFE->ImprimeDANFE(nuNota);
}

QList<QPair<QString, int>> NossosNumerosNota(db::Connection& c, qint64 nuNota) {
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT NOSSONUM, CODCTABCOINT, MIN(DTVENC) AS DTVENC FROM TGFFIN WHERE NUNOTA = :NUNOTA"),
           QStringLiteral("AND NOSSONUM IS NOT NULL AND NOSSONUM <> ''"),
           QStringLiteral("GROUP BY NOSSONUM, CODCTABCOINT ORDER BY 3, 1")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  QList<QPair<QString, int>> r;
  for (; !q.Eof(); q.Next())
    r.append({conv::Texto(q, "NOSSONUM"), static_cast<int>(conv::InteiroOpcional(q, "CODCTABCOINT"))});
  return r;
}
