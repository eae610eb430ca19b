#pragma once
// Interest and discount distribution of a note (TDMJuroDesconto): moves the
// header's interest and discounts onto its items. The confirmation creates
// it for one step and frees it after.
//
// Four spreads, each in a transaction of its own when none is open (the
// caller's otherwise), each ending by clearing the header (VLRDESCTOT and
// PERCDESC 0, the interest spread also VLRJURO 0, VLRINDENIZDIST :=
// VLRINDENIZ):
// - DistribuiJuro: the header's interest less a discount folded into the
//   unit prices by one factor; the rounding rest lands on the greatest item.
// - DistribuiDesconto: a discount spread within each product's maximum
//   discount (DESCMAX); the rest lands on the item with most room.
// - DistribuiDescontoTotal: the header's VLRDESCTOT spread in proportion to
//   the items' net values.
// - DistribuiDescontoPorAliquota: a fiscal coupon's VLRDESCTOT spread per
//   reduced ICMS rate, truncated to cents.
// Items taking part: neither service ("S") nor resale by formula ("D"), no
// promotion code, and the filters of the settings below. Every discount
// change recomputes the item's PERCDESC as VLRDESC / VLRTOT x 100 (2 places).
#include <QObject>

class TDmTSI;

// Settings read at creation.
struct TParamJuroDesconto {
  // DESCBASEPENOTA: above 0, only items of a product whose DESCMAX reaches
  // it, still without discount and sold at cost (VLRUNIT = VLRCUS) take part.
  double DescBasePeNota = 0;
  bool DecDesc2 = false;      // DECDESC2: discounts to 2 places, not the product's DECVLR
  bool DescTotPromo = false;  // DESCTOTPROMO: items of a promotion (NUPROMOCAO) stay out
  // The item table has the optional column AD_TEMDESCPROM (read with
  // DESCBASEPENOTA: only items where it is null or "N").
  bool ColunaTemDescProm = false;
  bool TabelasErr = false;  // the notes live in the _ERR copies of the tables
};

class TDMJuroDesconto : public QObject {
 public:
  explicit TDMJuroDesconto(TDmTSI& dm, QObject* dono = nullptr);

  TDmTSI& Dm() const { return dm_; }
  TParamJuroDesconto Param;

  // Kit mode (EDITMPSOMPRECO), set right after creation: components of kits
  // (use "D") take part, kit items whose components are in the note stay
  // out, and after a discount spread every such kit item carries the sum of
  // its components' discounts. The note number is not needed to set it.
  void PreparaKit(qint64 nuNota);
  bool ModoKit() const { return modoKit_; }

  // The header's VLRJURO less `desconto` folded into the unit prices. Raises
  // when a taking item already has a discount.
  void DistribuiJuro(qint64 nuNota, double desconto);
  // `desconto` spread within the maximum discounts; `vordaline` rounds the
  // shares to 2 places as DECDESC2 does.
  void DistribuiDesconto(qint64 nuNota, bool vordaline, double desconto);
  // The header's VLRDESCTOT spread over the items' net values.
  void DistribuiDescontoTotal(qint64 nuNota);
  // The header's VLRDESCTOT of a fiscal coupon spread per ALIQICMSRED.
  void DistribuiDescontoPorAliquota(qint64 nuNota);

 private:
  TDmTSI& dm_;
  bool modoKit_ = false;
};
