// The security DANFE confirming: the notes are marked with emission type 2,
// numbered and keyed, confirmed through the note engine, linked to the
// company's security-DANFE contingency record and then go through the
// actions after approval. Each note is numbered and confirmed alone: one
// that fails is rolled back and logged, the others go on.
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "commercial/notes/dmNumeracao.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"

void TdmNFEFiscal::MarcaDanfeSegurancaConfirmando(const QList<qint64>& notas) {
  QStringList l;
  for (qint64 n : notas) l << QString::number(n);
  ConfirmaDanfeSeguranca(l, nullptr);
}

void TdmNFEFiscal::ConfirmaDanfeSeguranca(const QStringList& notas, QStringList*) {
  if (notas.isEmpty()) return;
  db::Connection& c = dm_.dba;
  // The run commits note by note: another's open work is never committed.
  if (c.InTransaction()) throw Exception(QStringLiteral("O banco de dados não pode estar em transação."));
  memTGFACT->EmptyTable();
  QList<qint64> candidatas;
  for (const QString& texto : notas) {
    const qint64 n = texto.trimmed().toLongLong();
    if (n == 0 || !UsaNFe(n)) continue;
    if (!ValidaDevolucao(n, conv::Texto(*queTGFCAB, "TIPMOV"))) continue;
    if (conv::Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L") && !ValidarSilencioso(n, false)) continue;
    candidatas << n;
  }
  GravaOcorrencias(nullptr, false);
  {
    QList<qint64> marcar = candidatas;
    MarcaEmissao(marcar, 2, false);
  }

  TdmNumeracaoMotor& motor = DmNumeracao();
  QList<qint64> feitas;
  int codEmp = 0;
  for (qint64 n : candidatas) {
    if (!UsaNFe(n) || conv::Inteiro(*queTGFCAB, "TPEMISNFE") != 2) continue;
    try {
      db::Transaction t(c);
      if (conv::Inteiro(*queTGFCAB, "NUMNOTA") == 0) NumeraNotaNFe(n, 2);
      if (!CarregaNota(n))
        throw Exception(QString::number(n) +
                        QStringLiteral(". Gerou a chaveNFe e não foi possível buscar os dados da nota."));
      if (conv::Inteiro(*queTGFCAB, "NUMNOTA") != 0 && conv::Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L"))
        // The engine's confirmation recomputes the taxes and makes the
        // titles by the operation type; the NF-e number is kept.
        motor.ConfirmaNotaOpcoes(n, false, true, true, false);
      t.Commit();
      feitas << n;
      if (codEmp == 0) codEmp = static_cast<int>(conv::Inteiro(*queTGFCAB, "CODEMP"));
    } catch (const std::exception& e) {
      const TDateTime agora = Relogio();
      ParametrosOcorrencia =
          TOcorrencia{n, 0, std::floor(agora), HoraToInt(agora), dm_.CodUsuLogado,
                      QStringLiteral("DANFE de Segurança (Confirmando). Erro ao numerar/confirmar a nota. Motivo: ") +
                          QString::fromUtf8(e.what())};
      InsereOcorrencia();
    }
  }
  if (feitas.isEmpty()) return;
  VinculaNotasContingencia(codEmp, feitas, 2);
  memTGFACT->EmptyTable();
  for (qint64 n : feitas) {
    if (!UsaNFe(n) || conv::Inteiro(*queTGFCAB, "NUMNOTA") == 0 ||
        conv::Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L") || conv::Texto(*queTGFCAB, "CHAVENFE").isEmpty())
      continue;
    ProcessosAposAprovacao(n);
  }
  GravaOcorrencias(nullptr, false);
  MostraErrosProcessos();
}
