#pragma once
// One tax of one note item on its way from the calculation to the item tax
// details (TGFDIN). The note engine owns one record, clears it with Limpa,
// fills it through the setters and fields and hands it to the tax-detail
// module once per tax and incidence.
#include <QString>
#include <QtGlobal>

class TDmTSI;

// The amount kept with nine decimals: 1e-10 is added (settling values stored
// just below a tie) and the sum is rounded half away from zero on its decimal
// text.
double ArredondaImposto(double x);

class TDadosImposto {
 public:
  // arredonda: whether the setters keep nine decimals (the engines that store
  // these amounts exactly keep the full value).
  explicit TDadosImposto(bool arredonda = true) : arredonda_(arredonda) {}
  // Rounds unless the database is Oracle or InterBase.
  explicit TDadosImposto(const TDmTSI& dm);

  // Every field back to its empty value; ComIVA keeps what it holds.
  void Limpa();

  qint32 Nunota = 0;
  qint32 Sequencia = 0;
  quint8 TipoImposto = 0;     // 0..8: ICMS, ST, IPI, ISS, INSS, PIS, COFINS, IRF, CSSL
  quint8 TipoIncidencia = 1;  // 0..8: Geral, Produto, Serviço, Frete, Seguro, Destaque, Embalagem, Juro, Desconto

  double VlrItem() const { return vlrItem_; }
  double Base() const { return base_; }
  double BaseRed() const { return baseRed_; }
  double Pauta() const { return pauta_; }
  double Aliquota() const { return aliquota_; }
  double PercRedBase() const { return percRedBase_; }
  double Valor() const { return valor_; }
  double VlrRepRed() const { return vlrRepRed_; }
  double VlrCred() const { return vlrCred_; }
  void SetVlrItem(double v) { vlrItem_ = Guarda(v); }
  void SetBase(double v) { base_ = Guarda(v); }
  void SetBaseRed(double v) { baseRed_ = Guarda(v); }
  void SetPauta(double v) { pauta_ = Guarda(v); }
  void SetAliquota(double v) { aliquota_ = Guarda(v); }
  void SetPercRedBase(double v) { percRedBase_ = Guarda(v); }
  void SetValor(double v) { valor_ = Guarda(v); }
  void SetVlrRepRed(double v) { vlrRepRed_ = Guarda(v); }
  void SetVlrCred(double v) { vlrCred_ = Guarda(v); }

  qint32 Tipo = 0;  // -1 withheld, 1 not withheld, 0 not applied
  bool IPIIncideICMS = false;
  bool UsaBaseRedIVA = true;
  double Indice = 0;        // share of the item in the note (spreads)
  double FatorIVA = 0;      // IVA factor of the item (spreads)
  double FatorReducao = 0;  // base reduction factor of the item (spreads)
  QString RetemFin = QStringLiteral("N");
  QString PercVlr = QStringLiteral("P");
  QString ComIVA;
  qint32 CST = 0;
  double IVA = 0;
  QString CodTribMunISS;
  QString TipoDedISS;
  qint32 CodLST = -1;  // -1: none

 private:
  double Guarda(double v) const { return arredonda_ ? ArredondaImposto(v) : v; }
  bool arredonda_ = true;
  double vlrItem_ = 0, base_ = 0, baseRed_ = 0, pauta_ = 0, aliquota_ = 0, percRedBase_ = 0, valor_ = 0,
         vlrRepRed_ = 0, vlrCred_ = 0;
};
