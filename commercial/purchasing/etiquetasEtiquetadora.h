#pragma once
// Product labels on label printers: the command lines (EPL2, and the OS-214
// format records of kind 10) that the product label dialog sends straight to
// a thermal printer. Pure functions from label rows, whose lookups the
// dialog has already made, to bytes (Windows-1252, CR LF line ends).
//
// Kinds that lay several labels in one image keep a position counter across
// the rows of a run; a run that ends inside an image prints it (P1 and an
// empty line). A double quote inside quoted EPL2 data is escaped as the
// language reads it (\" and a backslash as \\), so a description can never
// close the field early; kind 17 keeps its own replacement (two single
// quotes).
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace etiquetasProduto {

struct TEtiquetaImpressora {
  int CodProd = 0;
  qint64 NumNota = 0;
  int Etiquetas = 0;  // the row's label count
  QString DescrProd, Referencia, Controle, Marca, RefForn, CodVol, ComplDesc;
  // The stock row (kinds 4, 8, 16): its bar code (null: none) and location.
  QString CodBarraEstoque, DescrLocal;
  bool CodBarraNulo = true;
  // Kind 8: the price already formatted ("#,##0.00", empty for 0), the top
  // group's name and the currency symbol.
  QString Preco, GrupoTopo, Moeda;
  // Kind 7: company, carrier and partner names and the exit date.
  QString Empresa, Transportadora, Parceiro;
  QDate DtEntSai;
  // Kind 17: the alternative unit's bar code, its type ("A" EAN-13, "B"
  // interleaved 2 of 5; empty: none, the reference as EAN-13), its whole
  // quantity, and the description chosen for the note's companies.
  QString CodBarraAlt, TipoBarraAlt;
  int QtdUnidade = 1;
  QString Descricao;
};

// The bytes of a run of kind 4, 7, 8, 10, 12, 13, 14, 16 or 17 (another kind
// raises).
QByteArray EtiquetasImpressora(int tipo, const QList<TEtiquetaImpressora>& linhas);

// Quoted EPL2 data: a double quote as \" and a backslash as \\.
QString DadoEPL(const QString& texto);

}  // namespace etiquetasProduto
