#pragma once
// The arithmetic of the profitability analysis and of the manager release,
// free of widgets and of the database: the user's preference bands, the
// geometry of the result bars, the pricing of a note to a customer's total,
// to a target margin or with a discount spread over its items, the pairing
// of companies, the cost columns, and the release figures and the text of
// keys a release row keeps. Amounts are decimals (platform/num).
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include "pricing/dmMargem.h"
#include "platform/num/Decimal.h"

namespace rentab {

using num::Decimal;

// ---- preference bands --------------------------------------------------------------
// Line 0 of the user's list is the kind ("Margem de Contribuição" or
// "Lucro"); every further line "threshold;font colour;background;text".
inline const QString kPrefMargem = QStringLiteral("Margem de Contribuição");
inline const QString kPrefLucro = QStringLiteral("Lucro");

struct TFaixa {
  bool achou = false;
  QString texto;
  QString corFonte = QStringLiteral("clWindowText");
  QString corFundo = QStringLiteral("clWindow");
};
// The kind of the list (empty for an empty list).
QString TipoPreferencia(const QStringList& lista);
// True when the kind switches the bands on.
bool PreferenciaAtiva(const QString& tipo);
// The first band from line 1 on whose threshold is above p. A line needs
// its four fields: a shorter one (or one whose threshold is no number) is
// skipped. Colours that cannot be read give the defaults.
TFaixa FaixaPreferencia(const QStringList& lista, Decimal p);
// A colour as the band lines write it: a name ("clRed", "clWindow"), a
// decimal number or "$00BBGGRR", system colours by the palette; false when
// it cannot be read.
bool LeCor(const QString& texto, QColor& cor);

// ---- result bars -----------------------------------------------------------------------
struct TRetangulo {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TRetangulo&) const = default;
};
struct TResultado {
  Decimal lucro, gf, mc, gv, cmv, fat;  // fat 0 is taken as 0.001
};
struct TBarras {
  int W = 343;
  int altura = 44;
  TRetangulo fat, cmv, gv, mc, gf, lucro;
  bool prejuizo = false;    // "P" red, else "L" teal
  bool mcNegativa = false;  // the MC bar in red font
  // Percentages of revenue ("##0.000%") of CMV, GV, MC, GF and L.
  QString pctCMV, pctGV, pctMC, pctGF, pctLucro;
  Decimal percMC, percLucro;  // for the preference band
};
// Where each bar goes for a result; the revenue bar at left 13, top 15.
TBarras DesenhaBarras(const TResultado& r);

// ---- pricing ----------------------------------------------------------------------------
inline const QString kSomaCemPorCento =
    QStringLiteral("Margem de Contribuição e Gastos Variáveis não podem somar 100% ou mais.");
inline const QString kTotalZero = QStringLiteral("Total dos produtos tem que ser maior que ZERO.");

struct TLinhaPreco {
  int sequencia = 0;
  Decimal qtdNeg, vlrUnit, vlrDesc, vlrTot, vlrLiq;
  Decimal custo, custoVariavel, margem;  // of the analysis a method uses
};
// Customer suggestion S over the rows (grid order): the unit prices, the
// last row taking the rounding difference. D = the note's total discount.
QList<Decimal> SugestaoCliente(const QList<TLinhaPreco>& linhas, Decimal s, Decimal d, Decimal totalVenda);
// One row priced for a target margin m: refused for a row without net
// value or whose margin and variable cost reach 100 %.
void AjustaPrecoItemMargem(TLinhaPreco& l, Decimal m, Decimal razaoDescCab);
// The whole-note method. Returns false when nothing changes (g = 0).
struct TCabecalhoPreco {
  Decimal vlrDescTot, vlrDescTotItem;
};
bool SimulaMargemVariavel(QList<TLinhaPreco>& linhas, TCabecalhoPreco& cab, Decimal m, Decimal gv, Decimal cmv,
                          Decimal mc, Decimal totalVenda);
// Discount percentage p (percent) over the items; returns the sum of the
// item discounts. A negative p raises the prices.
Decimal DistribuiDesconto(QList<TLinhaPreco>& linhas, Decimal p);
// VLRDESCTOT / (sum of VLRTOT - VLRDESCTOTITEM), 0 without a base.
Decimal RazaoDescontoCabecalho(Decimal vlrDescTot, Decimal somaVlrTot, Decimal vlrDescTotItem);

// ---- companies and costs ------------------------------------------------------------------
// Base and paired company of a note's company (pairing by 500).
struct TEmpresas {
  int base = 0, par = 0;
};
TEmpresas EmpresasPar(int codEmp);
// TGFCUS column of a cost type (0..6), empty for any other.
QString NomeColunaCusto(int tipo);
// Whether a parameter names one of those seven columns.
bool ColunaCustoValida(const QString& coluna);

// ---- manager release -----------------------------------------------------------------------
// The stored text of an amount: "#,##0.00;-#,##00.00" with a comma for the
// decimals and points for thousands, whatever the workstation's settings.
QString TextoValorLiberacao(Decimal v);
bool LeValorLiberacao(const QString& texto, Decimal& v);

struct TLiberacoes {
  bool descTotal = false, descTipNegoc = false, limCred = false, atraso = false, tempoInativo = false,
       estoque = false, cif = false, dtVigor = false;
  QString desc, descTN, limite;  // texts as shown
  int dtVigorDia = 0;            // days since 30/12/1899
};
// The keys, in their order, each closed by ";".
QString TextoLiberacoes(const TLiberacoes& l);
// Which keys a stored text holds, and the day of "Dt=" (six digits at most;
// 0 when unreadable).
TLiberacoes LeLiberacoes(const QString& texto);
inline const QString kEspacoEsgotado = QStringLiteral("Espaço para liberação esgotado.");
inline constexpr int kTamanhoLiberacoes = 50;

// Open-debt window of the partner for a note's date r (DTNEG - DIASCAR):
// both bounds excluded.
struct TJanelaDebito {
  int diaIni = 0, diaFim = 0;  // day numbers
  bool provisorios = false;    // PROVISAO "S" included
  QString legenda;             // "Débito total:" or "Débito até dd/mm/yyyy:"
};
TJanelaDebito JanelaDebito(int diaReferencia, bool mensal);

// Gross value and discount figures of a note.
struct TDescontos {
  Decimal bruto, desconto, permitido, difAliquota;
  QString percTotal;  // "###0.00" or empty
  bool excede = false;
};
struct TNotaDescontos {
  Decimal somaPreco, soma;  // items at table price, net items
  Decimal vlrSeg, vlrDestaque, vlrJuro, vlrEmb, ipiEmb, vlrFrete, vlrNota, descMax;
  bool ipiEmbIncluso = false, freteIncluso = false;
};
TDescontos CalculaDescontos(const TNotaDescontos& n, Decimal difAliquota);
// One item's share of the ICMS-rate difference.
Decimal DiferencaAliquotaItem(Decimal qtdNeg, Decimal vlrCus, Decimal vlrUnit, Decimal vlrIpi, Decimal descMax,
                              Decimal aliqRegra, Decimal aliqItem);

// ---- database kinds ----------------------------------------------------------------
// The function a statement calls for a date that may be empty, taking its
// second argument then: ISNULL on SQL Server, NVL on Oracle, the database
// function TVL_ISNULLDATE on InterBase, COALESCE on our engines.
QString FuncaoDataNula(TBancoMargem banco);
// On SQL Server the database functions of the margin statements are called
// with their owner (the database user) before them; every other kind keeps
// the statement as it is.
void PrefixaDonoFuncoes(QStringList& sql, TBancoMargem banco, const QString& dono);

}  // namespace rentab
