#pragma once
// What the coupon's payment screen does to the coupon's titles: the tiles of
// the payment types the point of sale uses (and their groups) with their
// keys, the choice of a type, the amount given for the title shown, the
// rules every post of a title goes through, the totals and the edit guard.
#include <QList>
#include <QString>

#include "platform/num/Decimal.h"

class TDmTSI;

struct TTileFinanceiro {
  int codigo = 0;       // CODTIPTIT, or CODGRUPOTIPTIT of a group
  QString descrTipTit;  // the type's or group's description
  QString descricao;    // the text under the picture: key, " - ", description
  QString fiscal;       // the card network of the type; blank for a group
  QString chave;        // "0".."9", "A".."Z"
  int grupo = 0;
  QChar tipo;           // 'T' type, 'G' group
};

class TFinanceiroCupom {
 public:
  explicit TFinanceiroCupom(TDmTSI& dm);

  // The coupon's header (NUNOTA and what the screen reads of it).
  void DefineCabecalho(qint64 nuNota);
  qint64 NuNota = 0, CodParc = 0;
  int CodTipOper = 0, CodTipVenda = 0;
  QString StatusNota;
  num::Decimal VlrNota;

  // The title the screen is shown for.
  qint64 NuFin = 0;

  // The tiles of a level (0: the top level); "Excesso de tipos de títulos."
  // past 36.
  QList<TTileFinanceiro> AbreTiles(int grupo);
  QList<TTileFinanceiro> Tiles;
  int GrupoAtual = 0;
  bool TemGrupos() const;
  // The tile of a key ("0".."9", "A".."Z"); -1 for any other key.
  int TileDaTecla(QChar tecla) const;

  // A tile chosen: a group opens its types (true: the amount is not asked);
  // a type is checked and remembered and the amount field gets the pending
  // value (false).
  bool EscolheTile(int indice);
  int TipoEscolhido = 0;
  QString RedeEscolhida;
  num::Decimal ValorPendente() const;

  // The amount given for the title shown, with the chosen type; the title is
  // posted under the title rules and the totals computed again. An amount
  // of 0 or less: "Não é permitido financeiro com valor ZERO ou NEGATIVO."
  // when something was typed, else nothing.
  void InformaValor(num::Decimal valor, bool digitado);
  // The title rules of a post: type, paid amount, change on a card, fee.
  void PostaTitulo(qint64 nuFin, int codTipTit, num::Decimal vlrCheque);

  // A cell of the title shown typed in the grid ("DTVENC", "PRAZO",
  // "VLRDESDOB", "VLRCHEQUE", "CODBCO", "NOSSONUM", "HISTORICO"): a new
  // value copies into the paid amount, a term sets the due date from the
  // coupon's date; the post goes through the title rules.
  void AlteraTitulo(const QString& coluna, const QString& texto);

  // Totals over all the coupon's titles.
  void CalculaTotais();
  num::Decimal TotalFinanceiro, TotalPago, Troco, Pendente;

  // The edit guard: a confirmed coupon, or a title another user wrote
  // without the right to change it.
  void VerificaAlteracao();
  bool AlteraOutroUsuario = true;

 private:
  // Change on a title of a card network: allowed only where the
  // change-on-card rule allows that change.
  void VerificaTrocoTEF(const QString& rede, num::Decimal valor, num::Decimal devido);
  TDmTSI& dm_;
};
