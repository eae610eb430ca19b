#pragma once
// The expedition document of a company (TGFEMP.MODEXPED names its model in
// TGFMON), as the note header and the selection hub print it.
#include <QString>

namespace db {
class Connection;
}

// The company's expedition model: the template path, the printer and the
// printer type of the model TGFEMP.MODEXPED names. A company without one,
// or a model without path, is refused with "Modelo para expedição não foi
// definido para a Empresa N.".
struct TModeloExpedicao {
  QString Caminho, Impressora;
  int TipoImpressora = 0;
};
TModeloExpedicao ModeloExpedicao(db::Connection& c, qint64 codEmp);
