#pragma once
// The raw materials of a production (a note of movement type "F" whose items
// are linked to the note itself) summed per product, location and lot, with
// the stock before and after and the quantity to buy; and the correction of
// a material's quantity spent, spread over its item rows in proportion.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "base/conversoes.h"

#include "platform/num/Decimal.h"

class TDmTSI;

namespace resumoMP {

struct LinhaResumo {
  int codProd = 0;
  QString referencia, descrProd, controle, local;
  int codLocal = 0;
  int decQtd = 0;
  qint64 atualEstoque = 0;
  num::Decimal qtdGasta, qtdPrevista, desvioPadrao;
  num::Decimal estoque, saldo, comprar;  // comprar: 0 when nothing to buy
  // The product's group, complement, brand and place, and its preferred
  // supplier (0 and empty without one).
  qint64 codGrupo = 0;
  QString descrGrupo, complDesc, marca, localizacao;
  qint64 codParcForn = 0;
  QString nomeParcForn;
};

struct Correcao {
  int codProd = 0;
  int codLocal = 0;
  QString controle;
  num::Decimal nova;
};

// The spread of a new total over quantities in proportion, each rounded to
// `casas`; what the rounding leaves goes to the last one. An old total of 0
// cannot be spread (refused).
QList<num::Decimal> Distribui(const QList<num::Decimal>& atuais, num::Decimal novo, int casas);

class TResumoMateriaPrima {
 public:
  explicit TResumoMateriaPrima(TDmTSI& dm) : dm_(dm) {}
  // The summary; `condicoes` (a user's filter over ColunasFiltro, with its
  // binds) narrow the items summed.
  QList<LinhaResumo> Linhas(qint64 nuNota, const QStringList& condicoes = {}, const conv::Binds& binds = {});
  // The fields a user's filter may name: a statement that lists them (no
  // row), their labels and the column each one stands for.
  static QString SQLFiltro();
  static QHash<QString, QString> RotulosFiltro();
  static QHash<QString, QString> ColunasFiltro();
  // Applies the corrections in one transaction under the production's lock:
  // each item row's QTDNEG and VLRTOT; refused when any row's stage already
  // has a follow-up.
  void Confirma(qint64 nuNota, const QList<Correcao>& correcoes);

 private:
  TDmTSI& dm_;
};

}  // namespace resumoMP
