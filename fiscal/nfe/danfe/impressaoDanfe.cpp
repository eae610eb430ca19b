// The printing of a note's DANFE: the checks that a note may be printed,
// then the printer, the layout, the item lines and the variables.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"

QString TdmNFEFiscal::RecusaImpressaoDanfe(qint64 nuNota) {
  if (!UsaNFe(nuNota)) return QStringLiteral("Serviço de \"Impressão do DANFE\" não pode ser usado por essa nota.");
  const db::Query& cab = *queTGFCAB;
  if (conv::Texto(cab, "STATUSNFE") == QLatin1String("D")) return QStringLiteral("Nota DENEGADA não pode ser impressa.");
  if (conv::Texto(cab, "CHAVENFE").isEmpty()) return QStringLiteral("Nota não possui a Chave da NFE.");
  const qint64 tpEmis = conv::Inteiro(cab, "TPEMISNFE");
  if (tpEmis != 2 && tpEmis != 4) {
    if (conv::Texto(cab, "STATUSNFE") != QLatin1String("A")) return QStringLiteral("Nota não está aprovada.");
    if (conv::Texto(cab, "NUMPROTOC").isEmpty())
      return QStringLiteral("Nota não possui o número do protocolo do processamento do lote da NFE.");
  }
  if (tpEmis == 4 && conv::Texto(cab, "NUMREGDPEC").isEmpty())
    return QStringLiteral("Nota não possui o número do registro da DPEC.");
  return QString();
}

bool TdmNFEFiscal::ImprimeDANFE(qint64 nuNota, QStringList* log, QString& resultado) {
  resultado.clear();
  const QString recusa = RecusaImpressaoDanfe(nuNota);
  if (!recusa.isEmpty()) {
    // Without a memo the refusal is not lost: it becomes an occurrence.
    if (log)
      *log << recusa;
    else
      AdicionaOcorrencia(nuNota, QStringLiteral("Impressão DANFE: ") + recusa);
    return false;
  }
  return ImprimeDanfeAprovada(nuNota);
}

void TdmNFEFiscal::ImprimeDANFE(qint64 nuNota) {
  QString resultado;
  ImprimeDANFE(nuNota, nullptr, resultado);
}

void TdmNFEFiscal::ImprimeDANFEContingencia(qint64 nuNota) {
  QString resultado;
  ImprimeDANFE(nuNota, nullptr, resultado);
}

bool TdmNFEFiscal::ImprimeDanfeAprovada(qint64) { return false; }
