#include "fiscal/books/configuracaoEmpresa.h"

#include <QStringList>

#include "base/conversoes.h"

namespace configuracaoEmpresa {

void GravaOpcoes(db::Connection& c, int codEmp, const QList<QPair<QString, QString>>& colunasValores) {
  QStringList pares;
  conv::Binds b{{QStringLiteral("E"), conv::Int(codEmp)}};
  for (const auto& [coluna, valor] : colunasValores) {
    pares << coluna + QStringLiteral(" = :") + coluna;
    b.append({coluna, conv::Txt(valor)});
  }
  pares << QStringLiteral("TRATARTRIBUTDEFEMP = 'N'");
  db::Transaction t(c);
  c.ExecSQL(QStringLiteral("UPDATE TGFEMP SET ") + pares.join(QStringLiteral(", ")) + QStringLiteral(" WHERE CODEMP = :E"), b);
  t.Commit();
}

}  // namespace configuracaoEmpresa
