#pragma once
// Product labels on pages: the page layouts of the label kinds that are not
// written to a port, on the report layer (preview, printer, PDF). Each
// layout is a report over an in-memory table of its labels; the texts are
// formatted when the rows are filled, so the layout only places them, and
// the bar codes are pictures drawn by print/codigoBarras.
//
//   kind 1   one graphic label per page of 73 x 50 mm: logo, company e-mail
//            and telephone, description, reference, brand, code and the
//            code in Code 128 (TrelEtqProduto);
//   kind 6   4,4 x 1,25 cm EAN-13 labels, four across on Letter sheets;
//   kind 9   seed-batch labels, two across on a 164 x 255 mm page;
//   kind 11  6,67 x 2,54 cm labels, three across on Letter sheets;
//   kind 15  the A4 form: a block per note, two columns;
//   kind 18  8,9 x 3,6 cm price labels on a roll, one per item.
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "commercial/purchasing/etiquetasPagina.h"
#include "platform/num/Decimal.h"

namespace db {
class MemoryTable;
}
namespace rel {
class Relatorio;
}

namespace etiquetasProduto {

// A layout with the rows it prints (the report reads the table).
class TLayoutEtiquetas {
 public:
  TLayoutEtiquetas();
  ~TLayoutEtiquetas();
  std::unique_ptr<db::MemoryTable> tabela;
  std::unique_ptr<rel::Relatorio> relatorio;
  int Linhas() const;
};

// Kind 1: the label of one product, `Copias` pages of it.
struct TEtiquetaLogo {
  QString Email, Fone, Descricao, Referencia, Marca, Codigo;
  int Copias = 1;
};
// `logo` is the picture file ("Logo_etq.bmp" of the program folder); a file
// that cannot be read raises.
std::unique_ptr<TLayoutEtiquetas> LayoutLogo(const QList<TEtiquetaLogo>& etiquetas, const QString& logo);

// Kind 6: the sheet's positions in order (FolhaEAN); an empty position
// prints nothing. The code is printed as EAN-13 bars when it is a valid
// 13-digit code, otherwise as its text.
std::unique_ptr<TLayoutEtiquetas> LayoutEAN(const QList<TEtiquetaFolha>& folha);

// Kind 9: one label per row (the count already applied), sorted by note.
struct TEtiquetaSemente {
  qint64 NuNota = 0;
  int CodProd = 0;
  QString DescrProd, Controle, PaisProced, PaisOrigem;
  double PesoBruto = 0, Germina = 0, Pureza = 0, Sementes = 0;
  QDate DtTeste, DtVal;
};
std::unique_ptr<TLayoutEtiquetas> LayoutSementes(QList<TEtiquetaSemente> etiquetas);

// Kind 11: one label per row (the count already applied), sorted by
// description.
struct TEtiqueta667 {
  int CodProd = 0;
  QString DescrProd, CodVol, Referencia, Controle, CodBarEst;
  qint64 NumNota = 0;
  QDate DtNeg;
};
std::unique_ptr<TLayoutEtiquetas> Layout667(QList<TEtiqueta667> etiquetas);

// Kind 15: the form's lines (FormularioA4), a partner header per note.
std::unique_ptr<TLayoutEtiquetas> LayoutA4(const QList<TLinhaFormulario>& linhas);

// Kind 18: one label per item, whatever its quantity.
struct TEtiquetaPreco {
  int CodProd = 0;
  QString DescrProd;
  num::Decimal Preco;
};
std::unique_ptr<TLayoutEtiquetas> Layout89(const QList<TEtiquetaPreco>& etiquetas);

// Where the layouts go. The preview shows the report (the report engine's
// preview window in the program); the printer prints it on the printer of
// that name. Tests replace both.
std::function<void(rel::Relatorio&)>& VisualizaEtiquetas();
std::function<void(rel::Relatorio&, const QString& impressora)>& ImprimeEtiquetas();
// The layout's pages as a PDF file; raises when the file cannot be written.
void GravaPdf(rel::Relatorio& relatorio, const QString& arquivo);

// The graphic label of one product (kind 1): `Copias` copies on the printer
// of that name, or previewed when asked or without a printer.
class TrelEtqProduto {
 public:
  explicit TrelEtqProduto(QString logo) : logo_(std::move(logo)) {}
  void ImprimirEtiqueta(const QString& Email, const QString& Fone, const QString& Descricao, const QString& Referencia,
                        const QString& Marca, const QString& Codigo, int Copias, bool Visualizar,
                        const QString& impressora);

 private:
  QString logo_;
};

}  // namespace etiquetasProduto
