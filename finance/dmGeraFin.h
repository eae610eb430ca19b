#pragma once
// The finance subsystem's title generator, the shared implementation of
// base/servicos/dmGeraFin.h once RegistraDmGeraFin has run: a note's
// receivable or payable titles from its negotiation type and instalment
// plan (due dates, values, the last title's rounding, bank account, boleto
// fee, card discount and withholdings), their recomputation after the note
// changed, typed instalments, re-spreading and deletion.
//
// The module works inside the caller's transaction and never commits it:
// only ExcluiFinanceiro, when no transaction is open, runs its own (rolled
// back on error). Every road that replaces or deletes generated titles
// first locks the note's header row and refuses a note with a settled,
// renegotiated or written-off provision title.
//
// Files: dmGeraFin.cpp (configuration, note, generation, recomputation,
// totals), dmGeraFinDatas.cpp (due dates and business days),
// dmGeraFinRegras.cpp (defaults and rules of a stored title),
// dmGeraFinParcelas.cpp (typed instalments, re-spreading, deletion),
// dmGeraFinFuncoes.cpp (the report functions of plan formulas).
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "base/servicos/dmGeraFin.h"
#include "base/servicos/dmArm.h"
#include "platform/num/Decimal.h"

class TdmMetasONLine;
namespace db {
class Connection;
}

namespace gerafin {

// One title being built: TGFFIN column names (upper case) to values.
using TLinha = QVariantMap;

// A title row whatever holds it (a map being built, a dataset row the
// caller posts): the rules of a stored title read and write through it.
class TCampos {
 public:
  virtual ~TCampos() = default;
  virtual QVariant Le(const QString& coluna) const = 0;
  // Sets a column; a column the row lacks is ignored.
  virtual void Poe(const QString& coluna, const QVariant& valor) = 0;
  virtual bool Tem(const QString& coluna) const = 0;
  qint64 Int(const char* c) const { return Le(QLatin1String(c)).toLongLong(); }
  QString Txt(const char* c) const { return Le(QLatin1String(c)).toString().trimmed(); }
  num::Decimal Dec(const char* c) const { return num::Dec(Le(QLatin1String(c)).toDouble()); }
  QDate Data(const char* c) const;
  bool Nulo(const char* c) const { return Le(QLatin1String(c)).isNull(); }
  void Poe(const char* c, const QVariant& v) { Poe(QString::fromLatin1(c), v); }
  void PoeDec(const char* c, num::Decimal v) { Poe(QString::fromLatin1(c), v.Valor()); }
};

// The settings read once per module (a missing key reads as empty).
struct TConfigGeraFin {
  bool ordemEmpresaPrimeiro = false;  // ORDEMPGERFIN
  bool cobraTaxaMinima = false;       // TAXBOLNOT "N"
  bool taxaTipJuro1 = false;          // TAXBOLNOTTJ
  bool retemFunrural = false;         // RETEMFUNRFIN
  bool geraImposto = false;           // GERIMPOSTO
  bool temFunrural = false;           // TEMFUNRURAL
  bool codigosDoCabecalho = false;    // USACRPROJNATCAB
  qint64 contaPadrao = 0;             // CONTAPADRAOFIN (user's row first)
  qint64 bancoContaPadrao = 0;
  qint64 tipTitGnre = 0;              // TIPTITGNREST
  int tipoPrazo = 0;                  // TIPOPRAZO
  qint64 contaBaixaSer = 0;           // CONTABAIXASER
  bool transfVenc = true;             // TRANSFVENC not "N"
  qint64 natPadDev = 0;               // NATPADDEV
  bool temContaMinima = false;        // some TSICTA row has VLRMINBOLETA > 0
  bool usaM2 = false;                 // titles take their share of the note's volume
  bool tabelasErr = false;            // the note's titles live in TGFFIN_ERR
};

// What one operation reads of the note: the header row, its operation
// type's and negotiation type's versions and the others'-items value V3.
struct TNotaFin {
  qint64 nuNota = 0;
  TLinha cab, top, tpv;
  num::Decimal v3;
  QString tipMov;
  num::Decimal Valor(const char* c) const { return num::Dec(cab.value(QLatin1String(c)).toDouble()); }
  qint64 Int(const char* c) const { return cab.value(QLatin1String(c)).toLongLong(); }
  QString Txt(const char* c) const { return cab.value(QLatin1String(c)).toString().trimmed(); }
  QDate Data(const char* c) const;
  // VLRNOTA - V3: what the titles without formula add up to.
  num::Decimal ValorTitulos() const { return Valor("VLRNOTA") - v3; }
};

// Pure due-date rules (tested as tables).
// BASEPRAZO 1: the next Sunday after the date; 2: days 10, 20, month end;
// 3: day 15, month end; 4: month end; else unchanged.
QDate AjustaBasePrazo(QDate data, int basePrazo);
// The partner's term in days and payment day applied to a base date.
QDate AplicaPrazoCliente(QDate data, int prazoPag, int diaPag);
// The fixed due day applied to a due date (the previous due month 0: none).
QDate AplicaDiaFixo(QDate d, int diaFixo, int mesAnterior);

}  // namespace gerafin

class TDMGeraFinFinanceiro : public TDMGeraFin {
 public:
  explicit TDMGeraFinFinanceiro(QObject* dono = nullptr);
  ~TDMGeraFinFinanceiro() override;

  // ---- state set by callers ----------------------------------------------------
  qint64 CodTipTitForcado = 0;
  int TipoPrazo = 0;  // the setting TIPOPRAZO until a caller changes it
  double ValorPendente = 0;
  bool CobraTaxaBoleta = true;
  bool TaxaBoletaEmbutida = false;
  // The fixed due-date question ("Fixa Vencimento"): the minimum date and
  // the proposed one in, the chosen date out. Unset: the proposed date.
  std::function<QDate(const QDate& minimo, const QDate& proposta)> PerguntaVencimento;

  // ---- generation ----------------------------------------------------------------
  // Base date 0: computed from the note. Replaces the note's generated titles.
  void GeraFinanceiro(qint64 nuNota, int sinal, int dataBase, const QString& provisao) override;
  // The same with the caller's titles dataset as the source of the user's
  // previous choices (nature, centre, project, title type, bank, history).
  void GeraFinanceiroComTitulos(qint64 nuNota, int sinal, TDateTime dataBase, const QString& provisao,
                                db::DataSet* titulos);
  void RecalculaParcelasFormula(qint64 nuNota, int sinal, const QString& provisao) override;
  void ConfereTotal(qint64 nuNota);
  int NroParcelasTipoVenda(qint64 codTipVenda, TDateTime dhTipVenda) override;

  // ---- rules of a stored title ------------------------------------------------------
  void AplicaTaxasTitulo(db::DataSet& titulo, int recDesp, const QString& tipMov) override;
  void ProporcionaRetencoes(db::DataSet& titulo, db::DataSet& cabecalho) override;
  void RedistribuiRetencoes(qint64 nuNota);
  void AjustaContaBoletoMinimo(qint64 nuNota);
  bool AtualizaDadosDaNota(qint64 nuNota, qint64 codCenCus, qint64 codProj, qint64 codNat);
  // Fills the caller's new title row (the current row of titulos, in
  // insert) with the note's header columns, the first plan row's defaults
  // and the bank account, for a receivable title.
  void PreencheNovoTitulo(qint64 nuNota, db::DataSet& titulos);

  // ---- typed instalments, re-spreading, deletion ------------------------------------------
  void GeraFinanceiroParcelado(qint64 codTipVenda, int n, const QString& provisao, num::Decimal juro,
                               num::Decimal entrada, num::Decimal valor, const QDate& primeiro, int sinal, qint64 nuNota);
  void RedistribuiParcelas(int n, qint64 nuNota, num::Decimal juro, num::Decimal entrada, num::Decimal valor, int sinal);
  void ExcluiFinanceiro(qint64 nuNota);
  // "Já possui parcela baixada." / "Já possui parcela renegociada." /
  // "Financeiro não pode ser modificado. Já tem provisão baixada.".
  void VerificaParcelasBaixadas(qint64 nuNota) override;
  num::Decimal ValorEntrada(qint64 nuNota);
  QDate PrimeiroVencimento(qint64 nuNota);

  // Moves a date off weekends and holidays of the partner's place.
  QDate ProximoDiaUtil(QDate data, qint64 codParc, const gerafin::TNotaFin& nota);

  // The module-level totals the report functions read.
  static num::Decimal& TotalTerceiros();
  static num::Decimal& TotalBonificacao();
  static num::Decimal& TotalServico();

 protected:
  // Whether the commercial module works on the error tables (the note's
  // titles then live in TGFFIN_ERR, of the same layout); read once.
  virtual bool UsaTabelasErr();
  void GeraFinanceiroModelo(qint64 nuNota, int sinal, db::DataSet* modelo, const QString& provisao,
                            double valor) override;

 private:
  struct TPlano;
  struct TGeracao;
  db::Connection& Con();
  const gerafin::TConfigGeraFin& Config();
  // A statement on the note's titles, on TGFFIN_ERR in error-table mode.
  QString Tit(const QString& sql);
  gerafin::TNotaFin AbreNota(qint64 nuNota);
  // The operation and negotiation types' versions and V3 of a note whose
  // header row is in cab.
  void CompletaNota(gerafin::TNotaFin& nota);
  void RefusaNotaSemValor(const gerafin::TNotaFin& nota, bool parcelado);
  QList<gerafin::TLinha> PlanoDe(qint64 codTipVenda);
  void TravaERevisaNota(qint64 nuNota);
  int ApagaGerados(qint64 nuNota, QList<gerafin::TLinha>* anteriores);
  // Plan-row applicability: company and partner (false: the row does not apply).
  bool EmpresaPorTipo(const gerafin::TLinha& ppg, const gerafin::TNotaFin& nota, qint64& codEmp);
  bool ParceiroPorTipo(const gerafin::TLinha& ppg, const gerafin::TNotaFin& nota, qint64& codParc);
  qint64 ParceiroGNRE(const gerafin::TNotaFin& nota);
  num::Decimal ValorFormula(const QString& formula, const gerafin::TNotaFin& nota);
  QDate AjustaDataBase(QDate data, const gerafin::TNotaFin& nota);
  int PrazoParcela(const gerafin::TLinha& ppg, int n);
  int IntervaloParcelas();
  // The new-title defaults and the storing rules.
  void PreencheDadosNota(gerafin::TCampos& t, const gerafin::TLinha& ppg, const gerafin::TNotaFin& nota,
                         int sinal, const QString& provisao, qint64 codEmp, qint64 codParc);
  void PreencheDadosPlano(gerafin::TCampos& t, const gerafin::TLinha& ppg, const gerafin::TNotaFin& nota);
  void EscolheContaBancaria(gerafin::TCampos& t, const gerafin::TLinha& ppg, const gerafin::TNotaFin& nota);
  void RegrasGravacao(gerafin::TCampos& t, const gerafin::TNotaFin& nota, int sinal, bool novo);
  void ParteM2(gerafin::TCampos& t, const gerafin::TNotaFin& nota);
  void AplicaTaxas(gerafin::TCampos& t, int sinal, const QString& tipMov);
  void Retencoes(gerafin::TCampos& t, const gerafin::TNotaFin& nota);
  void InsereTitulo(gerafin::TLinha& t);
  void AtualizaTitulo(const gerafin::TLinha& t);
  void AjustaArredondamento(const gerafin::TNotaFin& nota, const QList<gerafin::TLinha>& plano);
  void RedistribuiRetencoes(const gerafin::TNotaFin& nota);

  std::unique_ptr<gerafin::TConfigGeraFin> config_;
  TdmMetasONLine* metas_ = nullptr;  // created on first need, owned by the module
  QString provisao_;                 // the provision letter of the last operation
  QHash<qint64, double> volumes_;    // the note's total volume (M2 share)
  // What one operation reads more than once (cleared at the start of each).
  struct TLugar {
    qint64 pais = 0, uf = 0, cid = 0;
  };
  QHash<qint64, TLugar> lugares_;           // partner's country, state, city
  QHash<qint64, gerafin::TLinha> contas_;   // TSICTA rows
  QHash<qint64, double> taxasCartao_;       // TGFTIT.CARTAOTAXA
  QHash<QString, qint64> centros_;          // codes read once: default centres, partner accounts
  QHash<QString, QPair<qint64, qint64>> contasPadrao_;  // first account of a bank or company
  QHash<qint64, QDateTime> movimentos_;      // DHMOV of a note's titles
  QDateTime agora_;                          // the server's moment of the operation
  void LimpaCache();
  const gerafin::TLinha& Conta(qint64 codCta);
  // The default centre of result of a seller or of a user (finance module).
  qint64 Centro(bool vendedor, qint64 codigo);
};

// Makes the finance title generator the shared one and registers the report
// functions of plan formulas (program start, tests).
void RegistraDmGeraFin();
void RegistraFuncoesGeraFin();
