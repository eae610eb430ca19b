#pragma once
// Partner labels on pages (the layouts of the partner label dialog that are
// not raw printer text), on the report layer; each is a report over an
// in-memory table of its labels, printed or previewed through the product
// labels' outputs (relEtqProduto.h):
//   1  TrelEtqParceiro: one 73 x 50 mm label per page, the picture
//      "Logo_etq.bmp" at the top (left out when it cannot be read) and five
//      rows of name | note, street | district, city | phone, carrier |
//      phone, company | phone;
//   6  8,9 x 2,3 cm labels, two across, one per partner (tabMem);
//   7  10,1 x 5,1 cm labels, two across on Letter sheets (tabMem);
//   8  8,46 x 10,16 cm labels, two across on Letter sheets (tabMemTGFPAR).
#include <QList>
#include <QString>
#include <memory>

#include "commercial/purchasing/relEtqProduto.h"

namespace etiquetasParceiros {

struct TEtiquetaImagem {
  QString NomeParc, NumNota, Rua, Bairro, Cidade, Fone, Transp, TranspFone, Empresa, EmpresaFone;
  int Copias = 1;
};
std::unique_ptr<etiquetasProduto::TLayoutEtiquetas> LayoutImagem(const QList<TEtiquetaImagem>& etiquetas,
                                                                  const QString& logo);

// A row of tabMem (layouts 6 and 7).
struct TLinhaTabMem {
  QString CodParc, NomeParc, RazaoSocial, Endereco, Bairro, Cidade, UF, Cep, Contato, IdentInscEstad, CgcCpf;
  qint64 NumNota = 0;
};
std::unique_ptr<etiquetasProduto::TLayoutEtiquetas> Layout89x23(const QList<TLinhaTabMem>& linhas);
std::unique_ptr<etiquetasProduto::TLayoutEtiquetas> Layout100x50(const QList<TLinhaTabMem>& linhas);

// A row of tabMemTGFPAR (layout 8).
struct TLinhaTGFPAR {
  qint64 NumNota = 0;
  QString RazaoSocial, NomeTransp, Volume, Cidade, UFParc;
};
std::unique_ptr<etiquetasProduto::TLayoutEtiquetas> Layout846x1016(const QList<TLinhaTGFPAR>& linhas);

}  // namespace etiquetasParceiros
