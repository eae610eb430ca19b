#pragma once
// Partner labels on pages (the layouts of the partner label dialog that are
// not raw printer text), on the report layer; each is a report over an
// in-memory table of its labels, printed or previewed through the product
// labels' outputs (relEtqProduto.h):
//   1  TrelEtqParceiro: one 73 x 50 mm label per page, the picture
//      "Logo_etq.bmp" at the top (left out when it cannot be read) and five
//      rows of name | note, street | district, city | phone, carrier |
//      phone, company | phone;
//   7  10,1 x 5,1 cm labels, two across on Letter sheets (tabMem);
//   8  8,46 x 10,16 cm labels, two across on Letter sheets (tabMemTGFPAR).
#include <QList>
#include <QString>
#include <memory>

#include "commercial/purchasing/etiquetasParceiros.h"
#include "commercial/purchasing/relEtqProduto.h"

namespace etiquetasParceiros {

struct TEtiquetaImagem {
  QString NomeParc, NumNota, Rua, Bairro, Cidade, Fone, Transp, TranspFone, Empresa, EmpresaFone;
  int Copias = 1;
};
std::unique_ptr<etiquetasProduto::TLayoutEtiquetas> LayoutImagem(const QList<TEtiquetaImagem>& etiquetas,
                                                                  const QString& logo);

// Layout 7 over tabMem rows (etiquetasParceiros.h).
std::unique_ptr<etiquetasProduto::TLayoutEtiquetas> Layout100x50(const QList<TLinhaTabMem>& linhas);

// A row of tabMemTGFPAR (layout 8).
struct TLinhaTGFPAR {
  qint64 NumNota = 0;
  QString RazaoSocial, NomeTransp, Volume, Cidade, UFParc;
};
std::unique_ptr<etiquetasProduto::TLayoutEtiquetas> Layout846x1016(const QList<TLinhaTGFPAR>& linhas);

}  // namespace etiquetasParceiros
