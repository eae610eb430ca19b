#pragma once
// The reading rules shared by the checking windows of orders and notes, with
// no widget and no database: the factor of an alternative unit, composite
// 30-character codes, 13-character weight labels, the pending-quantity
// limit, the spread of a counted line over the pending items it matches,
// the approval comparison, when a piece code is read, and the weight
// summary of a product.
#include <QList>
#include <QString>
#include <optional>

#include "platform/num/Decimal.h"

namespace confbarras {

// Units of the product added by one reading of an alternative unit's code:
// 1 when the unit is the product's own or holds 1; otherwise the unit read
// in the product's unit (kind "D": QUANTIDADE alternative units make one
// product unit, so 1 / QUANTIDADE; any other kind: QUANTIDADE), at nine
// places.
num::Decimal FatorUnidade(const QString& codVolProduto, const QString& codVolUnidade, num::Decimal quantidade,
                          const QString& divideMultiplica);

// A composite code: exactly 30 characters, the product's code in characters
// 1 to 13 and the lot, a whole number, in characters 14 to 19. Empty for
// any other length; a lot that is not a number is refused with "Lote não
// previsto nos pedidos.".
struct TCodigoComposto {
  QString Codigo;
  qint64 Lote = 0;
};
std::optional<TCodigoComposto> CodigoComposto(const QString& campo);

// A weight label of 13 characters: company (character 2), product
// (3 and 4), control (5 to 7), weight in grams (8 to 12), EAN-13 check
// digit (13). Its line key is company, product and control (characters 2 to
// 7), so every label of one lot joins one line whatever its weight. The
// refusals are the window's messages.
struct TEtiquetaPeso {
  int CodEmp = 0;
  int CodProd = 0;
  QString Controle;
  num::Decimal Peso;  // kilograms
  QString Chave;
};
TEtiquetaPeso EtiquetaPeso(const QString& codigo);

// Two quantities compared at six places (thirds of a unit read three times
// make the unit).
bool Iguais(num::Decimal a, num::Decimal b);
// Whether what was counted before plus what is counted now stays between 0
// and the pending quantity (at six places).
bool DentroDoPendente(num::Decimal qtdPedido, num::Decimal qtdConf, num::Decimal qtd);

// One pending item a counted line may serve, in the order of the visit.
struct TItemPendente {
  qint64 NuNota = 0;
  int Sequencia = 0;
  num::Decimal Pendente;   // QTDNEG - QTDENTREGUE (- QTDCONFERIDA when carried over)
  num::Decimal JaLigado;   // linked by earlier checks
  num::Decimal Ligado;     // linked by earlier lines of this recording
  bool Visitado = false;   // an earlier line of this recording reached it
};
struct TLigacao {
  int Item = 0;  // index into the items
  num::Decimal Qtd;
};
struct TVisita {
  int Item = 0;
  num::Decimal NaoConferida;  // the item's QTDCONFERIDA afterwards
};
struct TDistribuicao {
  QList<TLigacao> Ligacoes;
  QList<TVisita> Visitas;
};
// Spreads the line's count over the items: each item visited in turn takes
// the smallest of what it still has free (pending less earlier links and
// links of this recording) and what is left of the count; the visit ends at
// the item that used the count up. A visited item's unconfirmed quantity is
// what stays free of it (0 when checking without cuts). With `revisita`
// off an item reached by an earlier line is passed over (it was already
// settled), so one count never serves an item twice.
TDistribuicao Distribui(num::Decimal qtdLinha, QList<TItemPendente>& itens, bool semCorte, bool revisita);

// A piece code is read when the scanner's Enter arrives, or as soon as the
// field holds exactly the configured length (never before).
bool LeituraPronta(const QString& campo, int tamanho, bool enter);

// The weight summary of one product: the difference (4 places) and
// "Quantidade a maior" / "Quantidade a menor" / "" (products not checked by
// reading have none). Weighed products may pass the ordered quantity by
// their technical loss percentage (rounded to 2 places).
struct TResumoPeso {
  num::Decimal QtdDif;
  QString Situacao;
};
TResumoPeso ResumoPeso(num::Decimal qtd, num::Decimal qtdPedido, num::Decimal percQuebra, bool temFLV, bool confere);

}  // namespace confbarras
