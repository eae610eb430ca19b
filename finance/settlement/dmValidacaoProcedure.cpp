/*
 * Creating the module is enough to raise the notice, as the constructor reads the parameter once;
 * the window test is a pair of free functions that keep no state.
 */
#include "finance/settlement/dmValidacaoProcedure.h"

#include "base/DmTSI.h"
#include "platform/Erros.h"
#include "platform/Exception.h"

TdmValidacaoProcedure::TdmValidacaoProcedure(TDmTSI& dm, QObject* dono) : QObject(dono) {
  setObjectName(QStringLiteral("dmValidacaoProcedure"));
  if (!dm.ParamTexto(QStringLiteral("STPVALIDARBX")).trimmed().isEmpty())
    ReportException(Exception(MsgProcedureInformada()));
}

QString TdmValidacaoProcedure::MsgProcedureInformada() {
  return QStringLiteral("Procedure para VALIDAÇÃO DE BAIXA foi informada\ne NÃO estão usando Liberação por Alçada.\n\n"
                        "AS BAIXAS NÃO SERÃO VALIDADAS.");
}

bool DataDentroJanela(TDmTSI& dm, int diasAntes, int diasDepois, TDateTime data) {
  const TDateTime hoje = os::DateOf(dm.DataServidor());
  const TDateTime d = os::DateOf(data);
  // With the server date on the 10th, diasAntes 2 and diasDepois 0 accept the 8th to the 10th at
  // whatever hour.
  return hoje - diasAntes <= d && d <= hoje + diasDepois;
}

bool DataDentroJanela(int diasAntes, int diasDepois, TDateTime data) {
  return DataDentroJanela(DmTSI(), diasAntes, diasDepois, data);
}
