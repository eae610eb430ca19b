#pragma once
// The check of one order per stock location (or group of locations),
// without its window: the order's items of the location with what is still
// to check, typed quantities, ticks and readings within it, returns
// (negative check and quantities), separation, and the recording of one
// check (TGFCOL header, TGFCOI links) in one transaction.
#include <QList>
#include <QString>

#include "platform/num/Decimal.h"

class TDmTSI;

namespace confbarras {

// The code range a location stands for when locations are grouped: the
// filled levels of the code (through the hierarchy mask) padded on the
// right with "0" (lower) and "9" (upper) to the code width.
struct TFaixaLocal {
  qint64 Inicio = 0, Fim = 0;
};
TFaixaLocal FaixaLocal(qint64 codigoBase, int largura, const QString& mascara);

struct TLinhaLocal {
  qint64 NuNotaOrig = 0;
  int SequenciaOrig = 0;
  int CodProd = 0;
  QString DescrProd;
  num::Decimal QtdAnt;  // still to check
  num::Decimal JaConferido;  // checked by earlier checks when the line was read
  num::Decimal Qtd;     // checked now
  QString CodVol, Referencia, Controle, Confere, Conferido = QStringLiteral("N");
  int DecQtd = 0;
};

class TConferenciaLocal {
 public:
  explicit TConferenciaLocal(TDmTSI& dm);

  bool CodBarras = false;   // CODBARCONFLOCAL
  bool LocalSintetico = false;  // CONFLOCSINT
  bool Separacao = false;   // EDITMPSOMPRECO = 1
  bool Devolucao = false;   // return mode
  bool PodeDevolver = false;  // the user's access letters hold no "E"
  num::Decimal QtdMin;      // QTDMINCONFBAR (-1 in separation)
  qint64 LocalPadrao = 0, LocalPromocao = 0;
  qint64 NuNota = 0;
  QString CodLocal;         // as typed
  QList<TLinhaLocal> Linhas;
  qint64 NuConf = 0;        // the check recorded by the last OK
  QString Ordem = QStringLiteral("DESCRPROD");  // the sort column
  bool Descendente = false;

  // The item query's expression a sort column stands for; empty for a
  // column that cannot be sorted.
  static QString OrigemOrdem(const QString& coluna);

  // The order's items of the location (the typed code, "0" for all with
  // grouped locations).
  void Carrega(qint64 nuNota, const QString& codLocal);
  // A typed quantity: the refusal or empty.
  QString DefineQuantidade(int linha, num::Decimal qtd);
  // The tick of a product not checked by reading.
  void MarcaConferido(int linha, bool marcado);
  // A reading of `quantidade` units of a code (reference, product number
  // or alternative unit's bar code) with its control: the refusal or
  // empty.
  QString LeCodigo(const QString& campo, num::Decimal quantidade, const QString& controle);
  void ZeraTodos();
  bool Completa() const;
  // OK (or "&FIM Separação" with `fim`): the check recorded; false in view
  // mode or without lines.
  bool Grava(const QString& observacao, bool fim);

 private:
  // What the checks so far took of an order item (the sum of its links).
  num::Decimal JaConferido(qint64 nuNota, int sequencia);
  TDmTSI& dm_;
};

}  // namespace confbarras
