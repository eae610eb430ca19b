#pragma once
// The commercial data module as the report functions and the label dialogs
// see it: the values it keeps for the run (stock-balance date, movement
// period, the two stock-kind flags, the current note for tax values, the
// cost and price settings) and the prices, stock figures, units and note
// taxes they read. The commercial subsystem registers its module at program
// start; the default answers as an absent module: no price-table version,
// prices, balances, movements and taxes 0, no units, every cost and price
// setting off.
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "base/servicos/RegistroServico.h"
#include "platform/os/DateTime.h"

// The product's first alternative unit (TGFVOA ordered by DIVIDEMULTIPLICA).
struct TVolumeAlternativo {
  QString CodVol;
  double Quantidade = 0;
  QString DivideMultiplica;  // "D" divides, "M" multiplies
};

// An active alternative unit of a product for a unit and lot (TGFVOA), as
// LocalizaVolumeAlternativo leaves it current.
struct TUnidadeAlternativa {
  double Quantidade = 1;
  QString DivideMultiplica;  // "D": the quantity is multiplied by Quantidade
  double MultipVlr = 1;      // the unit price is multiplied by it first
  QString CodBarra;
  QString Controle;          // the lot of the row (blank: every lot)
  double M3 = 0;             // volume of one unit in cubic metres
};

// The cost and price settings read by CarregarParamCusto (logical
// parameters of the same names).
struct TParamCusto {
  bool CustoPorEmp = false, CustoPorLoc = false, CustoPorCont = false;
  bool PrecoPorLoc = false, PrecoPorCont = false;  // prices by location, by lot
  bool UsaImobilizado = false;
};

class TDmEst : public QObject {
 public:
  explicit TDmEst(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("DmEst")); }

  // Values kept by the module for the run. The dates are 0 until set (the
  // report functions then ask the user); the report engine sets them back to
  // 0 after opening the query of a stock report.
  TDateTime DataSaldo = 0;
  TDateTime DataIniMov = 0, DataFimMov = 0;
  bool ConsideraReservado = false;  // count reservations
  bool ConsideraEstoque = true;     // count stock
  qint64 NuNotaImposto = 0;         // the note whose taxes ValorImpostoNota sums
  int TamanhoComplDesc = 40;        // the size of TGFPRO.COMPLDESC

  // The cost and price settings, filled by CarregarParamCusto.
  TParamCusto ParamCusto;
  // Reads CUSTOPOREMP, CUSTOPORLOC, CUSTOPORCONT, PRECOPORLOC, PRECOPORCONT
  // and USAIMOBILIZADO into ParamCusto; the absent module leaves them off.
  virtual void CarregarParamCusto() {}

  // NUTAB of the version of price table codTab with the greatest DTVIGOR not
  // after the date; none when the table has no version then.
  virtual std::optional<int> VersaoTabelaPreco(int codTab, TDateTime data) {
    Q_UNUSED(codTab); Q_UNUSED(data);
    return std::nullopt;
  }
  // The sale price of the product in that price-table version at the date
  // (by location and lot when prices per location or lot are in use).
  virtual double ObtemPreco(int nuTab, int codProd, const QString& controle, TDateTime data, int codLocal) {
    Q_UNUSED(nuTab); Q_UNUSED(codProd); Q_UNUSED(controle); Q_UNUSED(data); Q_UNUSED(codLocal);
    return 0;
  }
  // The stock balance at DataSaldo, as a currency amount (four implied
  // decimals): company and location 0 for all, lot status "N" for no filter,
  // lot "*" for all, partner 0 for own stock; the stock-kind flags choose
  // stock, reservations or both.
  virtual qint64 SaldoEstoqueData(int codEmp, int codLocal, const QString& statusLote, const QString& controle,
                                  int codParc, int codProd) {
    Q_UNUSED(codEmp); Q_UNUSED(codLocal); Q_UNUSED(statusLote); Q_UNUSED(controle); Q_UNUSED(codParc);
    Q_UNUSED(codProd);
    return 0;
  }
  // The stock movement of the product negotiated within DataIniMov and
  // DataFimMov: tipMovs (when not empty) restricts the movement types, an
  // empty lot means all, tipo "E" counts entries, "S" exits (as a positive
  // quantity), anything else both.
  virtual double MovimentoEstoquePeriodo(int codEmp, int codLocal, const QString& tipMovs, const QString& controle,
                                         const QString& tipo, int codParc, int codProd) {
    Q_UNUSED(codEmp); Q_UNUSED(codLocal); Q_UNUSED(tipMovs); Q_UNUSED(controle); Q_UNUSED(tipo);
    Q_UNUSED(codParc); Q_UNUSED(codProd);
    return 0;
  }
  // For NuNotaImposto, the sum of its taxes of that code ("V": value), as a
  // currency amount.
  virtual qint64 ValorImpostoNota(int codImp, const QString& letra) {
    Q_UNUSED(codImp); Q_UNUSED(letra);
    return 0;
  }
  // The sale price in the default price table (CODTAB 0) valid at the date;
  // `campo`, when not empty, names the price column to read.
  virtual double PrecoTabelaPadrao(int codProd, int codLocal, const QString& campo, const QString& controle,
                                   TDateTime data) {
    Q_UNUSED(codProd); Q_UNUSED(codLocal); Q_UNUSED(campo); Q_UNUSED(controle); Q_UNUSED(data);
    return 0;
  }
  // The active alternative unit of the product for the unit: the lot's row
  // first, else the row without lot; none when there is no active one. The
  // row stays current in the module (UnidadeAlternativaAtual).
  virtual std::optional<TUnidadeAlternativa> LocalizaVolumeAlternativo(int codProd, const QString& codVol,
                                                                       const QString& controle) {
    Q_UNUSED(codProd); Q_UNUSED(codVol); Q_UNUSED(controle);
    UnidadeAlternativaAtual.reset();
    return std::nullopt;
  }
  std::optional<TUnidadeAlternativa> UnidadeAlternativaAtual;
  // The product's unit (TGFPRO.CODVOL); empty when unknown.
  virtual QString UnidadeProduto(int codProd) {
    Q_UNUSED(codProd);
    return QString();
  }
  // The product's first alternative unit; none when it has none.
  virtual std::optional<TVolumeAlternativo> PrimeiroVolumeAlternativo(int codProd) {
    Q_UNUSED(codProd);
    return std::nullopt;
  }

  // ---- what the users screen reads ---------------------------------------------
  // One row of a choice list: a code and its description.
  struct TItemLista {
    qint64 Codigo = 0;
    QString Descricao;
  };
  // The client list (CODPARC, NOMEPARC) and the product and service list
  // (CODPROD, DESCRPROD) the users screen chooses from; the absent module
  // offers none.
  virtual QList<TItemLista> ListaClientes() { return {}; }
  virtual QList<TItemLista> ListaProdutosServicos() { return {}; }
  // Positions the partner detail on the partner ("0" resets it).
  virtual void AbreParceiro(const QString& codParc) { Q_UNUSED(codParc); }
  // The stock-location setting of the commercial settings: off in the
  // absent module (the users screen then hides the default location).
  virtual bool UsaLocalEstoque() { return false; }

  // ---- what the template printer reads ------------------------------------------
  // Value-weighted average term in days of the note's titles; 0 without.
  virtual int PrazoMedio(qint64 nuNota) { Q_UNUSED(nuNota); return 0; }
  // The quote of the currency at the date (0 when none).
  virtual double CotacaoMoeda(int codMoeda, TDateTime data) { Q_UNUSED(codMoeda); Q_UNUSED(data); return 0; }
  // The value of the source date carried to the target date by the two
  // quotes; currency 0 keeps the value.
  virtual double AtualizaValorMoeda(int codMoeda, TDateTime dataAlvo, TDateTime dataOrigem, double valor) {
    Q_UNUSED(codMoeda); Q_UNUSED(dataAlvo); Q_UNUSED(dataOrigem);
    return valor;
  }
  // The ICMS rate rows of an operation inside one state, in their priority
  // order.
  struct TAliquotaInterna {
    int CodTrib = 0;
    double Aliq = 0, RedBase = 0, AliqFrete = 0, RedBaseFrete = 0, MargLucro = 0, AliqSubTrib = 0;
    int Prioridade = 0;
    int CodObs = 0;
    QString RepRedBase;
  };
  virtual QList<TAliquotaInterna> AbreAliquotaInterna(const QString& uf, int codProd, int codCid, int codGrupoProd) {
    Q_UNUSED(uf); Q_UNUSED(codProd); Q_UNUSED(codCid); Q_UNUSED(codGrupoProd);
    return {};
  }
  // The display text of a lens lot (the lot itself when it is not a lens).
  virtual QString DescrControleLente(int codProd, const QString& controle) { Q_UNUSED(codProd); return controle; }
  // The decimal places of costs (TSIPAR CUSTODEC; 2 when missing).
  virtual int CustoDec() { return 2; }
};
using RegistroDmEst = TRegistroServico<TDmEst>;

// Loads the cost and price settings of the commercial module in use and
// answers them.
inline const TParamCusto& CarregarParamCusto() {
  TDmEst& est = RegistroDmEst::Instancia();
  est.CarregarParamCusto();
  return est.ParamCusto;
}
