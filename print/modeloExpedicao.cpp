/*
 * Looks up, in one joined query, the template path and printer data of the model a company's
 * MODEXPED points to, and throws when no usable path comes back.
 */
#include "print/modeloExpedicao.h"

#include "base/conversoes.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

TModeloExpedicao ModeloExpedicao(db::Connection& c, qint64 codEmp) {
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT MON.CAMINHO, MON.IMPEXPED, MON.TIPOIMPRESSORA FROM TGFEMP EMP"),
           QStringLiteral("INNER JOIN TGFMON MON ON MON.CODMODNF = EMP.MODEXPED"),
           QStringLiteral("WHERE EMP.CODEMP = :CODEMP")};
  q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  q.Open();
  TModeloExpedicao m;
  if (!q.Eof()) {
    m.Caminho = conv::Texto(q, "CAMINHO");
    m.Impressora = conv::Texto(q, "IMPEXPED");
    m.TipoImpressora = static_cast<int>(conv::InteiroOpcional(q, "TIPOIMPRESSORA"));
  }
  // One test covers both failures: with no joined row the path keeps its default empty value.
  if (m.Caminho.isEmpty())
    throw Exception(QStringLiteral("Modelo para expedição não foi definido para a Empresa %1.").arg(codEmp));
  return m;
}
