#pragma once
// The books' options of a company (columns of TGFEMP) as the generation
// window moves them there from a user's older form settings.
#include <QList>
#include <QPair>
#include <QString>

namespace db {
class Connection;
}

namespace configuracaoEmpresa {

// The company takes each (column, value) given, and TRATARTRIBUTDEFEMP
// "N", in one transaction. The columns are the program's own names, the
// values are bound.
void GravaOpcoes(db::Connection& c, int codEmp, const QList<QPair<QString, QString>>& colunasValores);

}  // namespace configuracaoEmpresa
