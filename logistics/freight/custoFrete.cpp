#include "logistics/freight/custoFrete.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "pricing/dmCusto.h"
#include "platform/db/Connection.h"

namespace custoFrete {

QList<qint64> NotasComCusto(TDmTSI& dm, const QList<qint64>& notas) {
  QList<qint64> r;
  for (qint64 nuNota : notas) {
    const QVariantMap l = conv::Linha(
        dm.dba,
        QStringLiteral("SELECT CAB.STATUSNOTA, TPO.PRECIFICA FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON"
                       " TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
        conv::Nota(nuNota));
    const QString precifica = conv::Texto(l, "PRECIFICA");
    if (conv::Texto(l, "STATUSNOTA") == QLatin1String("L") && precifica != QLatin1String("N") &&
        precifica != QLatin1String("A"))
      r << nuNota;
  }
  return r;
}

void RecalculaCustos(TDmTSI& dm, const QList<qint64>& notas, const std::function<void(const QString&)>& progresso) {
  const QList<qint64> comCusto = NotasComCusto(dm, notas);
  if (comCusto.isEmpty()) return;
  TdmCusto custo(dm);
  QString mensagem, empresa;
  TDateTime inicio = os::EncodeDate(2100, 1, 1);
  for (qint64 nuNota : comCusto) {
    if (progresso) progresso(QStringLiteral("Custo da nota: %1").arg(nuNota));
    custo.CalculaCustoNota(static_cast<int>(nuNota), mensagem);
    if (custo.DataInicialCusto() < inicio) inicio = custo.DataInicialCusto();
    const QString codEmp =
        dm.dba.SelectValue(QStringLiteral("SELECT CODEMP FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota)).toString();
    if (empresa.isEmpty()) empresa = codEmp;
    else if (empresa != codEmp) empresa = QStringLiteral("0");
  }
  if (inicio < os::EncodeDate(2100, 1, 1))
    custo.CalculaCustoMedio(empresa, {}, mensagem, progresso, false, dm.DataHoraServidor(), inicio);
  if (progresso) progresso(QString());
}

}  // namespace custoFrete
