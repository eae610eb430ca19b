#pragma once
// Partner address labels on text and thermal label printers: the bytes of
// the text layouts 0 (one column, six lines), 3 (two columns of seven lines,
// 45 wide), 4 (two columns of five lines, 32 wide) and 5 (one label per
// note with pending items of a stock location, the name struck twice), and
// of layout 2, the label formats of a thermal printer (its command language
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

// The two-column pairing of layouts 3 and 4: the lines of each pair joined
// with five blanks, `espacos` lines " " after a pair; a last label alone
// with the five blanks after each line.
QStringList Pares(const QList<QStringList>& etiquetas, int espacos);

}  // namespace etiquetasParceiros
