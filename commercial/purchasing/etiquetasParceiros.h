#pragma once
// Partner address labels on text and thermal label printers: the bytes of
// the text layouts 0 (one column, six lines), 3 (two columns of seven lines,
// 45 wide), 4 (two columns of five lines, 32 wide) and 5 (one label per
// note with pending items of a stock location, the name struck twice), and
// of layout 6 (labels two across on the text printer's roll), and of layout
// 2, the label formats of a thermal printer (its command language
// framed by STX and SOH, accented letters in code page 850). Pure functions
// from label data to bytes (CR LF line ends; the text layouts send their
// letters as Windows-1252 bytes); the dialog reads the notes and the raw
// printer output takes the bytes.
#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/num/Decimal.h"

namespace etiquetasParceiros {

struct TEndereco {
  QString Tipo, NomeEnd, Numero, Complemento, NomeBai, NomeCid, UF;
  QString Cep;  // as displayed ("12345-678")
};

// One note's label data.
struct TEtiquetaNota {
  qint64 NuNota = 0, NumNota = 0, OrdemCarga = 0;
  int CodParc = 0;
  QString NomeParc, RazaoSocial, Telefone;
  QString CaixaPostal;
  bool TemCaixaPostal = false;
  TEndereco Principal;
  bool TemEntrega = false;  // a delivery address (TGFCPL.CODENDENTREGA not 0)
  TEndereco Entrega;
  bool TemTransportadora = false;
  QString TranspNome, TranspFone;
  QString EmpRazao, EmpFone;
  int Quantidade = 0;  // labels of the note
  // Layout 5: the pending quantity and gross weight of the location.
  num::Decimal Qtde, PesoBruto;
};

// The CEP through the display mask "99999-999" (eight digits), else as is.
QString CepExibido(const QString& cep);

// Windows-1252 bytes with the 38 accented letters of the label printer's
// code page (850) in place of their Windows codes.
QByteArray ConverteCP850(const QString& texto);

// Layout 0; `inicio` is the printer model's initialisation code.
QByteArray Layout0(const QList<TEtiquetaNota>& notas, const QByteArray& inicio);
// Layout 2: per note with labels, the counting format for all but the last
// label and the final format.
QByteArray Layout2(const QList<TEtiquetaNota>& notas);
// Layouts 3 and 4 (the labels paired side by side, 5 blanks between).
QByteArray Layout3(const QList<TEtiquetaNota>& notas);
QByteArray Layout4(const QList<TEtiquetaNota>& notas);
// Layout 5 (the caller passes only the notes with pending items of the
// chosen location).
QByteArray Layout5(const QList<TEtiquetaNota>& notas);

// A row of the partner label table (layouts 6 and 7), the texts as the
// dialog composed them.
struct TLinhaTabMem {
  QString CodParc, NomeParc, RazaoSocial, Endereco, Bairro, Cidade, UF, Cep, Contato, IdentInscEstad, CgcCpf;
  qint64 NumNota = 0;
};

// Layout 6: 8,9 x 2,3 cm labels on the text printer's roll, two across (125
// columns, each label 62 wide, the second from column 63), six lines per
// row of labels: the name, a blank line, the address, the district, the CEP
// (columns 1-9) with the city right-aligned in columns 11-35, and a last
// line that ends double width at column 36. Each label starts with the
// printer's reset, normal pitch and condensed print (ESC "@", ESC "P", SI);
// double width ends with DC4. Texts are cut to the table's sizes (name and
// address 40, district 20, city 30, CEP 9); trailing blanks of a line are
// not sent; a last label alone stands on the left.
QByteArray Layout6(const QList<TLinhaTabMem>& linhas);

// The two-column pairing of layouts 3 and 4: the lines of each pair joined
// with five blanks, `espacos` lines " " after a pair; a last label alone
// with the five blanks after each line.
QStringList Pares(const QList<QStringList>& etiquetas, int espacos);

}  // namespace etiquetasParceiros
