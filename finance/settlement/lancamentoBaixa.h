#pragma once
// Writing one title off: the checks of the confirmation in their order, what
// the amount paid means (full, short as discount or remainder, excess as
// interest, change or credit), and the posting in one transaction of its own
// (a savepoint under a caller's): the bank movement, the title updated only
// when nobody changed it since it was loaded, the remainder title with its
// share of commissions, taxes and payment authorisation, the credit titles,
// the settlement links, the cash movements, the collection calls, the
// apportionment and accounting copies and the monthly accrual. The window
// "Baixa" and the headless write-off of a note's titles both call it.
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "finance/settlement/modelosBaixa.h"
#include "finance/settlement/valoresBaixa.h"
#include "platform/db/Connection.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TdmCalcJuroMensal;

namespace lancamentoBaixa {

using num::Decimal;

// The value columns that travel together, in this order.
enum Coluna {
  VlrJuro, VlrMulta, DespCart, VlrDesc, CartaoDesc, VlrIrf, VlrInss, VlrIss, VlrVendor,
  VlrJuroNegoc, VlrMultaNegoc, VlrJuroLib, VlrMultaLib, VlrJuroEmbut, VlrMultaEmbut, kColunas
};
QString NomeColuna(Coluna c);

// A TGFFIN row as the posting writes it: its columns by name with the type
// of each (a date stays a date on both engines).
class TLinha {
 public:
  bool Tem(const QString& c) const { return v.contains(c); }
  bool Nulo(const QString& c) const;
  Decimal D(const QString& c) const;
  qint64 I(const QString& c) const;
  QString S(const QString& c) const;
  QDateTime T(const QString& c) const;
  void Poe(const QString& c, Decimal d) { v[c] = {d.Valor(), db::FieldType::Float}; }
  void Poe(const QString& c, qint64 i) { v[c] = {i, db::FieldType::Integer}; }
  void Poe(const QString& c, int i) { v[c] = {i, db::FieldType::Integer}; }
  void Poe(const QString& c, const QString& s) { v[c] = {s, db::FieldType::String}; }
  void Poe(const QString& c, const char* s) { Poe(c, QString::fromUtf8(s)); }
  void PoeData(const QString& c, const QDateTime& t) { v[c] = {t, db::FieldType::DateTime}; }
  void PoeDia(const QString& c, const QDate& d) { v[c] = {QDateTime(d, QTime(0, 0)), db::FieldType::Date}; }
  void Limpa(const QString& c);
  QMap<QString, db::BoundValue> v;
};
// The row of TGFFIN of a title (every column); empty when there is none.
TLinha LeTitulo(db::Connection& con, qint64 nuFin);

struct TResultadoBaixa;

// What the confirmation is given: the title as the window loaded it, what
// the user chose and typed, and the answers of the two questions.
struct TLancamentoBaixa {
  qint64 NuFin = 0;
  // As loaded: the update refuses a title changed since.
  Decimal VlrDesdobOrig;
  int RecDespOrig = 0;
  QDateTime DtAlterOrig;
  // The write-off.
  TDateTime DhBaixa = 0;
  int CodEmpBaixa = 0;
  std::optional<int> CodTipOperBaixa;  // none: not typed
  int CodCtaBcoInt = 0;
  int CodLanc = 0;
  QString Historico;
  qint64 NumDoc = 0;
  TDateTime DtConciliacao = 0;  // the reconciliation date typed (0: none)
  // Fine, interest and discount of the write-off and the mandatory interest.
  valoresBaixa::TValores Valores;
  std::optional<Decimal> VlrMultaLib, VlrJuroLib;  // forgiveness from the releases granted
  Decimal VlrPago;          // the amount typed (VLRBAIXA)
  Decimal ImpostosMensais;  // the window's monthly other taxes
  bool ValorTravado = false;         // currency closing mode
  bool DataMovimentoServidor = false; // a remainder's DHMOV is the server's (movement window)
  int CodUsu = -1;                   // -1: the logged user
  // The answers. The pending-values question gets the model loaded and shown
  // and answers OK; the overpayment choice gets its model and answers the
  // choice (none: cancelled). Without an answer a short or long payment is
  // refused with "Corrija o valor da baixa.".
  std::function<bool(modelosBaixa::TPergDescPen&)> PerguntaPendencia;
  std::function<std::optional<modelosBaixa::TJurosTroco::Escolha>(modelosBaixa::TJurosTroco&)> PerguntaExcesso;
  // The monthly accrual of an index-currency title, when the window has one
  // (the headless preparation makes its own and keeps it here).
  TdmCalcJuroMensal* JuroMensal = nullptr;
  std::shared_ptr<TdmCalcJuroMensal> JuroMensalProprio;
  // The value columns as the window shows them, typed ones included, laid
  // over the stored title before the values above (empty: the stored ones).
  QMap<QString, Decimal> ValoresDigitados;
  // The withheld-tax marks (IRFRETIDO, ISSRETIDO, INSSRETIDO: "S"/"N") as
  // the window shows them, laid over the stored ones the same way.
  QMap<QString, QString> MarcasDigitadas;
  // What the window records with the write-off inside the posting's
  // transaction, just before it ends (its monthly taxes, the receipts of a
  // write-off by product); a failure undoes the whole posting.
  std::function<void(const TResultadoBaixa&)> GravaNaTransacao;

  // A payment with several titles: the payment rows in the grid's order,
  // the title's own row (NUFIN the title) first and the rows added by the
  // user (NUFIN 0) after it, each with what the user typed (VLRBAIXA,
  // CODTIPTIT, NOSSONUM, HISTORICO, DHBAIXA, CODBCO, CODBARRA, CODCTABCOINT).
  // Empty: the title is written off alone. The amount paid is the rows'
  // total; a row's own account is used when ContaPorLinha (its column is
  // shown) and it is not 0.
  std::vector<TLinha> Pagamentos;
  bool ContaPorLinha = false;
  // The window's simulation panel is shown (it writes off duplicates, which
  // are paid whole).
  bool SimulacaoVisivel = false;
};

// The document number of a write-off's bank movement: the last 9 digits of
// the title's bank number, else its duplicate number, else its note number.
qint64 DocumentoBaixa(const QString& nossoNum, qint64 numDupl, qint64 numNota);
// The releases granted for the title laid over its computed values: the
// approved discount (event 29) replaces the discount, the fine and interest
// forgiveness (30, 31) are given when granted.
void AplicaLiberacoes(db::Connection& con, qint64 nuFin, valoresBaixa::TValores& valores,
                      std::optional<Decimal>& multaLib, std::optional<Decimal>& juroLib);

// A headless write-off of an open title at the server date: its values at
// that date, the user's write-off operation type (the first one when he has
// none), the account and posting code the window would choose, and the
// amount due as the amount paid. Raises when the title is not open.
TLancamentoBaixa PreparaLancamento(TDmTSI& dm, qint64 nuFin);

struct TResultadoBaixa {
  qint64 NuBco = 0;
  qint64 NuFinPendente = 0;  // the remainder title (0: none)
  qint64 NuAcerto = 0;       // the settlement number of the links written
  qint64 NuFinCreditoReceita = 0, NuFinCreditoDespesa = 0;
  Decimal Troco, Credito;
  Decimal ValorAutenticar;   // what the authentication prints
  QString ListaNuBco;        // the bank movements, separated by ","
  // A payment with several titles: the payment titles written off, in the
  // rows' order (the title first).
  QList<qint64> NuFinsPagamento;
};

// The checks before anything is decided, in their order: the first refusal
// (empty when every check passes).
QString Confere(TDmTSI& dm, const TLancamentoBaixa& l);

// Checks, decides and posts. The posting runs in a transaction of its own,
// or in a savepoint of the caller's open one that is undone on any failure
// (a retry never leaves a second bank movement); the caller ends its own
// transaction. Raises the refusal's message.
TResultadoBaixa Baixa(TDmTSI& dm, TLancamentoBaixa& l);

// The remainder of a payment kept pending: a copy of the title numbered from
// the counter with the pending values of the question, no fine, interest or
// discount, the pending embedded fine and interest, the question's due date,
// open again (write-off TOP 0 of 01/01/1998); the title's payment
// authorisation above the part paid and (one title alone) a share of its
// commissions move to it. The row is returned for the caller to insert.
struct TPendencia {
  const TLinha* Titulo = nullptr;
  const modelosBaixa::TPergDescPen* Pergunta = nullptr;
  qint64 NuReneg = 0;
  bool DataMovimentoServidor = false;
  QDateTime Agora;
  int CodUsu = 0;
  Decimal ValorPago;
  bool VariosTitulos = false;
};
TLinha GeraTituloPendente(TDmTSI& dm, const TPendencia& p);

// The receipt of a committed write-off: when the user's IMPMODCTABAIX row
// turns it on and the account issues boletos, the title's boleto is printed
// (after "Confirma a impressão de Recibo?" unless the row says to print
// without asking). Answers whether it was printed.
bool ImprimeReciboBaixa(TDmTSI& dm, qint64 nuFin, int codCtaBcoInt);

// What follows a committed write-off, in the window and without one: the
// authentication of the movements and the receipt. The write-off stands
// whatever happens here: a failure is shown.
void ConcluiBaixa(TDmTSI& dm, qint64 nuFin, const TResultadoBaixa& r, int codCtaBcoInt);

// The refusal of a title changed or written off by another user.
QString MsgOutroUsuario();

// ---- releases granted for the title (applied when a title is loaded) --------------
// The released value of the title's release for the event (29 discount, 30
// fine forgiveness, 31 interest forgiveness): the approved value, 0 when
// refused, none when there is no row or the request is still pending.
std::optional<Decimal> LiberacaoConcedida(db::Connection& con, qint64 nuFin, int evento);
// Moves the part of an approved payment authorisation (event 24) above the
// paid value to the new title (a copy of the release row).
void TransfereAutorizacaoPagamento(db::Connection& con, qint64 nuFinPago, qint64 nuFinNovo, Decimal vlrDesdobNovo,
                                   Decimal valorPago);

// ---- commissions and taxes of a partial write-off or of several payment titles -----
// Splits each commission of the title: the share valorNovo / valorTitulo (4
// places) goes to a new row of the new title, the rest stays.
void DivideComissaoPendente(db::Connection& con, qint64 nuFinTitulo, qint64 nuFinNovo, Decimal valorTitulo,
                            Decimal valorNovo);
// Several payment titles (NUFIN, VLRDESDOB; the title's own first or among
// them): each commission of the title is spread by value.
struct TParcelaPagamento {
  qint64 NuFin = 0;
  Decimal VlrDesdob, VlrBaixa;
};
void DivideComissaoTitulos(db::Connection& con, qint64 nuFinTitulo, Decimal vlrDesdobTitulo,
                           const std::vector<TParcelaPagamento>& parcelas);

// A title paid with several titles leaves the cheque return it came from:
// only the return row whose NUFINREC is the title (the lowest NUDEV) is
// deleted; none when there is no such row. Answers the NUDEV deleted (0).
qint64 ExcluiDevolucaoChequeTitulo(db::Connection& con, qint64 nuFin);

// One tax of the partial write-off table, and one row of its distribution.
struct TImpostoBaixa {
  QString Regra;  // IMPBAIXAPARCIAL: "B" whole now, "D" deferred, "P" proportional
  Decimal Valor;  // signed (TIPIMP) part written off now
  int CodImp = 0;
  int TipImp = 1;
  Decimal VlrPendente, Aliquota;
  qint64 NuFin = 0;    // the title receiving this part
  Decimal VlrDesdob;   // that title's value
};
// The partial table of the title for a payment of `parcial` out of `total`
// (the share of each typed other tax now and pending).
std::vector<TImpostoBaixa> TabelaBaixaParcial(qint64 nuFin, Decimal parcial, Decimal total);
// Spreads the partial table over the payment rows (several titles with more
// than one row: by value, the last row taking the rest), else one row each.
std::vector<TImpostoBaixa> DistribuiImpostosTitulos(const std::vector<TImpostoBaixa>& parcial, bool variosTitulos,
                                                    Decimal totalPago, qint64 nuFinTitulo, Decimal vlrDesdobTitulo,
                                                    const std::vector<TParcelaPagamento>& parcelas);
// A new other-tax row (of a remainder or of a payment title).
struct TImpostoNovo {
  qint64 NuFin = 0;
  int CodImp = 0, TipImp = 1;
  Decimal Base, Valor, Aliquota;
};
// The base of a tax value at a rate (0 for a zero rate).
Decimal BaseImposto(Decimal valor, Decimal aliquota);
// Updates the title's own taxes by the distribution ("B"/"P" written off
// now, "D" moved whole), and gives the remainder's pending taxes.
std::vector<TImpostoNovo> AtualizaImpostosTitulo(db::Connection& con, qint64 nuFinTitulo, qint64 nuFinPendente,
                                                 const std::vector<TImpostoBaixa>& distribuicao);
// The other-tax rows of the other titles of the distribution that have none yet.
std::vector<TImpostoNovo> GeraImpostosNovosTitulos(db::Connection& con, qint64 nuFinTitulo,
                                                   const std::vector<TImpostoBaixa>& distribuicao);

// ---- the write-off values spread over several payment rows ------------------------
struct TValoresLinha {
  Decimal VlrDesdob, VlrProv, VlrBaixa, VlrCheque;
  std::array<Decimal, kColunas> Col{};
  int TipMulta = 1, TipJuro = 1;
  bool IrfRetido = false, IssRetido = false, InssRetido = false;
  // The payment with several titles: the row is the title written off (it
  // exists in the database), and the credit marker the spread with credit
  // leaves on it (MarcaCredito).
  bool Principal = false;
  int NuCompens = 0;
};
// Spreads the title's values over the payment rows in proportion to each
// row's VLRBAIXA (the last row takes every rounding rest), as the write-off
// of a title paid with several titles does; `outrosImpostos` are the title's
// other and monthly taxes, `tabelaParcialVazia` whether it had no partial
// table. Refuses a row without value ("Valor da Baixa não pode ser menor ou
// igual a zero." and the change variants).
void DistribuiValoresPagamento(const TValoresLinha& titulo, Decimal outrosImpostos, bool tabelaParcialVazia,
                               std::vector<TValoresLinha>& linhas, Decimal troco);
// Every row must carry a positive VLRBAIXA and VLRDESDOB; the number of rows.
int ValidaValoresPagamento(const std::vector<TValoresLinha>& linhas, Decimal troco);

// ---- the payment with several titles: the rows and the spread with credit ----------
// The credit markers of the payment rows, read by the posting and the credit
// to compensate: the row that crosses what is due (the title's own, or an
// added one) hands back the part beyond it; an added row after what is due
// was covered is a credit of its own (inserted with NUMNOTA -1), and every
// negative marker is written as NUCOMPENS 0.
enum MarcaCredito { SemMarca = 0, CruzaPrincipal = -1, CruzaAdicional = -2, SoCredito = -3 };
// Spreads the title's values over the payment rows when the rows pay more
// than is due and the surplus becomes a credit: the rows of the database
// first, then the added ones, each in its order; each row pays its VLRBAIXA
// (kept in VLRCHEQUE) with its share of every value column and of the gross
// value (the title's value and `outrosImpostos` over its VLRBAIXA), its
// VLRDESDOB closing its net; the row that crosses what is due takes what is
// left of every column and gives the rest of its payment back in `sobra`;
// the rows after it are credits of their own. Refuses a negative VLRBAIXA
// or VLRDESDOB.
void DistribuiPagamentoComCredito(const TValoresLinha& titulo, Decimal outrosImpostos, std::vector<TValoresLinha>& linhas,
                                  Decimal& sobra);
// A cheque's magnetic band typed by a band reader into the history of a
// payment row: exactly 34 characters, "<" at 1 and 10, ">" at 21 and ":" at
// 34. Gives the cheque number (characters 14 to 19) and the bank code
// (characters 2 to 4); none for any other text.
struct TBandaCheque {
  QString NossoNum;
  int CodBco = 0;
};
std::optional<TBandaCheque> BandaNoHistorico(const QString& historico);
// The checks of a payment row before it is kept: a negative VLRDESDOB only
// on the change row (history "TROCO"); the title's own row cannot be deleted.
void ConfereLinhaPagamento(Decimal vlrDesdob, const QString& historico);
void ConfereExclusaoPagamento(qint64 nuFinLinha, qint64 nuFinTitulo);
// Whether a title may be paid with several titles: not one born of a cheque
// return while BXDEVCHQVARTIT is off, nor one late in an index currency.
void ConfereVariosTitulos(bool devolucaoCheque, bool baixaDevolucaoPermitida, TDateTime dhBaixa, TDateTime dtVenc,
                          int codMoeda, bool moedaVariavel);

// One bank movement of a write-off (TGFMBC), numbered from the counter; the
// value is never negative (a negative one moves the other way), an account
// in a currency takes the value in that currency. Gives its NUBCO.
struct TMovimentoBaixa {
  int CodTipOper = 0;
  QDateTime DhTipOper;
  int CodCtaBcoInt = 0, CodEmpBaixa = 0, CodLanc = 0;
  QDateTime DtLanc, PreData;
  QString Historico;
  qint64 NumDoc = 0;
  Decimal Valor, VlrMoedaBaixa;
  int RecDesp = 1;
  QDateTime Agora;
  int CodUsu = 0;
  QDateTime Conciliacao;  // invalid: not reconciled
};
qint64 InsereMovimentoBaixa(TDmTSI& dm, const TMovimentoBaixa& m);
// The columns a new title of the write-off is inserted with.
const QStringList& ColunasNovoTitulo();
// The title's additional columns a payment title inherits: those of TGFFIN
// named "AD_" and letters, digits or "_", or IMPORTADO, found in the
// catalogue and holding a value on the title, in column order.
QStringList ColunasAdicionais(db::Connection& con, const TLinha& titulo);
// One bank movement per payment row, in order: each row gets its NUBCO and
// the server's moment as DTALTER (and, under SUBSTHISTFIN, the movement's
// history); gives the movements, separated by ",".
struct TMovimentosTitulos {
  int CodTipOper = 0;
  QDateTime DhTipOper;
  int CodCtaBcoInt = 0;  // the window's account
  bool ContaPorLinha = false;
  int CodLanc = 0;
  int CodEmpBaixa = 0;
  QDateTime Agora;
  int CodUsu = 0;
  bool Concilia = false;  // CONCAUTBAIXA: a row's DTALTER is its reconciliation date
};
QString GeraMovimentosBancariosTitulos(TDmTSI& dm, const TMovimentosTitulos& m, std::vector<TLinha>& linhas);

}  // namespace lancamentoBaixa
