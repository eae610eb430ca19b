#pragma once
// The writes of the note discounts dialog, apart from its widgets: the
// big-load discount and the progressive discounts of an item, the note's
// instalments and, when confirming, the note's freight, titles, items'
// discounts, taxes and confirmation, all in one transaction (a savepoint
// inside a caller's): a failure undoes everything written since its start.
#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

#include "platform/num/Decimal.h"

class TDmTSI;

namespace gravaDescontos {

using num::Decimal;

// The item's big-load discount row (TGFDGC).
struct TGrandeCarga {
  Decimal baseDesc, percDesc, vlrDesc, vlrDescProm, percDescProgExt, baseDescProgExt, vlrDescProgExt;
  QString priParFixa, confirmado;
};
// One progressive discount of the item (TGFNDP).
struct TProgressivo {
  int codTipDesc = 0, ordem = 0;
  Decimal baseDesc, percDesc, vlrDesc;
};
// One instalment: its title, the products value kept in TGFNFI, the total
// the title takes at the confirmation, and its due date.
struct TParcela {
  qint64 nuFin = 0;
  Decimal vlrDesdob, totalParcela;
  QDate dtVenc;
};
// What one item takes at the confirmation: its promotion always; its
// discount, and its interest part, when the spread gave it one.
struct TItem {
  qint64 sequencia = 0;
  int nuPromocao = 0;  // 0: none
  Decimal percDescProm;
  bool comDesconto = false;
  Decimal vlrDesc;
  bool comJuros = false;
  Decimal vlrJuros;
};

struct TGravacao {
  qint64 nuNota = 0;
  int sequencia = 0;
  // Written only when changed in the dialog.
  bool gravaGrandeCarga = false;
  TGrandeCarga grandeCarga;
  bool gravaProgressivos = false;
  QVector<TProgressivo> progressivos;
  // The instalments (TGFNFI written again).
  int codTipVenda = 0;
  QVariant dhTipVenda;
  QVector<TParcela> parcelas;
  // The confirmation.
  bool confirmar = false;
  bool gravaFrete = false;  // the note's freight takes vlrFrete (freight with interest)
  Decimal vlrFrete;
  QVector<TItem> itens;  // empty: the items' rows stay as they are
  // The general validations of the release rules, run before the note is
  // confirmed (a throw refuses the confirmation).
  std::function<void()> validacoesGerais;
};

// Writes it all in one transaction. A failure of the confirmation's steps
// comes with the step it stopped at ("Calculando os impostos.", "Gravando
// desconto de grande carga.", "Realizando validações gerais.", "Realizando
// a confirmação.") on the line before the failure's message.
void Grava(TDmTSI& dm, const TGravacao& g);

}  // namespace gravaDescontos
