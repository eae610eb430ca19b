#pragma once
// Compensation of a partner's open titles against each other, without a
// bank: a receivable is written off against a payable of the same partner
// for the same amount, every write-off of one run carrying one compensation
// number (NUDEV). Three kinds share the write-off primitives and the three
// distributions:
// - 0, a return note's titles against the partner's titles of the other sign
//   (chosen by the user, distributed by proportion, by due date or by hand);
// - 1, customer credit, and 2, supplier debit: a note's titles of the
//   compensation title type against the partner's open credits or debits of
//   that type (also the substitution set-up of kind 1, any title type).
// It also prepares a note's financial for compensation: part of the note's
// titles turned into titles of the compensation title type, due on the
// dates of the partner's credits, the others shrunk in proportion.
//
// No widget here: the windows (frmCompFDev.h) show its two lists and call
// its members; questions go through the dialog seam.
//
// Every compensation runs in a scoped transaction (a savepoint inside a
// caller's); a title is written off only while it is open and as it was
// read, under a row lock, so that two users never settle it twice.
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;

namespace compensacao {

using num::Decimal;

enum TipoComp { kDevolucao = 0, kCreditoCliente = 1, kDebitoFornecedor = 2 };
// Options of " Seleção: " and " Tipo de compensação: ", in their order.
enum Selecao { kNotasOrigem = 0, kTodasNotas = 1, kMatrizFilial = 2 };
enum Distribuicao { kProporcional = 0, kVencimento = 1, kManual = 2 };

// Messages the callers and tests compare.
QString MsgSelecioneNota();        // "É necessário selecionar no mínimo uma nota ..."
QString MsgCompensacaoRegistrada();  // "Já existe compensação registrada para esta nota."
QString MsgCodigoBarrasInvalido();

// Copies one row of a table of ours (table and key column named by the
// code, never by input) into a new row: every column as it is, but those
// given by value (bound) or by an expression over the source row.
void CopiaLinha(db::Connection& c, const QString& tabela, const QString& chave, qint64 valorChave,
                const QMap<QString, db::BoundValue>& novos, const QMap<QString, QString>& expressoes = {});

class TCompensacao : public QObject {
 public:
  explicit TCompensacao(TDmTSI& dm, QObject* dono = nullptr);

  // ---- state ------------------------------------------------------------------------
  int Tipo = kDevolucao;
  bool Provisorio = false;
  bool Substituicao = false;
  qint64 NuNota = 0;
  qint64 NuDev = 0;
  Decimal ValorCompensar;
  TDateTime DataBaixa = 0;
  int TopBaixaReceita = 0, TopBaixaDespesa = 0;
  bool EmpresaDevolucoes = false;   // COMPDEVEMP
  bool EmpresaCompensacao_ = false;  // COMPTITEMP
  bool Automatico = false;
  int TipTitCompensacao = 0;
  QString PalavraParceiro = QStringLiteral("fornecedor"), PalavraSaldo = QStringLiteral("débito");
  bool Avisar = false;
  int SelecaoAtual = kTodasNotas;
  int DistribuicaoAtual = kManual;

  // The upper list (the return note's titles, or the partner's titles) and
  // the lower one (the candidates, or the note's compensation titles). The
  // lower list caches its deletions: a deleted row takes no part and
  // nothing is written.
  db::Query* queSelDev = nullptr;
  db::Query* queFinan = nullptr;
  // The lower rows chosen, by NUFIN, in the order they were chosen.
  QList<qint64> Selecionados;

  // ---- set-up -----------------------------------------------------------------------
  // The write-off date and TOPs and the two company flags (window creation).
  void CarregaParametros();
  // Kind 1 or 2 (the compensation windows' constructor).
  void ConfiguraCompensacao(int tipo, bool provisorio);
  // The substitution set-up of a kind-1 instance.
  void ConfiguraSubstituicao();

  // ---- lists --------------------------------------------------------------------------
  // Loads the upper list of the note (return kind: by movement type;
  // compensation kinds: by the note's partner or by a bar code), then the
  // lower list.
  void CarregaListas(qint64 nuNota, const QString& tipMov, const QString& codigoBarras);
  // The lower list from the current upper row and the selection (nothing
  // while the upper list is empty). Clears the selection.
  void CarregaListaInferior();
  // Deletes the lower rows chosen from the candidates (nothing written).
  void ExcluiSelecionados();

  // ---- amounts ------------------------------------------------------------------------
  // The amount due of the current row: its net value plus its card discount.
  Decimal ValorTitulo(db::DataSet& ds) const;
  // Σ of the amounts due of every row (each card discount counted once).
  Decimal SomaTitulos(db::DataSet& ds) const;
  Decimal TotalSelecionado();
  Decimal ValorDevolucao();
  void CalculaValorCompensar();

  // ---- the write-off primitives ------------------------------------------------------
  // Full write-off for `valor`; refused when the title is no longer open.
  void BaixaTitulo(qint64 nuFin, int recDesp, int codTipTit, Decimal valor);
  struct TPeca {
    qint64 nuFin = 0;      // the written-off piece
    Decimal vendor;         // its vendor part
  };
  // Writes off `valor` of the title as a new settled piece (copy of the
  // title); the title itself is left for AtualizaSaldoTitulo.
  TPeca BaixaParcial(qint64 nuFin, Decimal valor);
  // The title that stays open: its value becomes `resto`, with no extras.
  void AtualizaSaldoTitulo(qint64 nuFin, Decimal vendorPeca, Decimal resto);
  // Writes off `parte` of the title whose amount due is `devido`: partly
  // when something remains, else in full.
  void BaixaParte(qint64 nuFin, int recDesp, int codTipTit, Decimal devido, Decimal parte);

  // ---- the distributions --------------------------------------------------------------
  void CompensaProporcional();
  void CompensaPorVencimento();
  void BaixaTitulosParceiro(Decimal valor);

  // ---- the runs -------------------------------------------------------------------------
  // Return kind: the chosen lower titles against the current upper title.
  // False when the user declined.
  bool CompensaDevolucao();
  // Compensation kinds: the note's titles against the partner's. False when
  // the balance falls short (warned) or the user declined.
  bool CompensaFinanceiro();
  // Runs the compensation without the question (the entry point's automatic
  // run); nothing when the partner has no title to offset.
  void CompensaAutomaticamente(qint64 nuNota, const QString& codigoBarras);

  // ---- entry points ----------------------------------------------------------------------
  qint64 EmpresaCompensacao(qint64 nuNota);
  // The balance that can offset a note of that financial effect (titles of
  // the note semNota left out).
  Decimal SaldoCompensavel(qint64 codParc, int atualFin, qint64 codEmp, qint64 semNota = 0);
  Decimal SaldoParceiro(qint64 codParc, int atualFin, qint64 codEmp);
  Decimal SaldoCodigoBarras(const QString& codigo, qint64 codEmp);
  // Asks a bar code and checks it (length, open titles of the same code).
  QString LeCodigoBarras(qint64 codEmp);
  // Checks a bar code typed or read.
  void ValidaCodigoBarras(const QString& codigo, qint64 codEmp);
  void GravaCodigoBarrasNota(qint64 nuNota);
  bool CompensaNota(qint64 nuNota);
  bool CompensaPorCodigoBarras(qint64 nuNota, QString& codigo);
  // The note's compensation titles from the partner's balance: true when the
  // user accepted.
  bool GeraTitulosCompensacao(qint64 nuNota, const QString& codigo, const QList<QVariantMap>& fonte, Decimal saldo,
                              Decimal valor);
  struct TVencimento {
    QDate data;
    Decimal valor;
  };
  QList<TVencimento> MontaVencimentosCompensacao(const QList<QVariantMap>& fonte, Decimal valor, const QDate& dtNeg);
  Decimal TotalCompensacaoNota(qint64 nuNota);
  bool VerificaCompensacao(qint64 nuNota);
  bool BuscaTituloCompensacao(qint64 nuNota, QString& nossoNum);

  // The partner's open titles that an entry point offsets: amounts due
  // (VALOR), due date, in due-date order.
  QList<QVariantMap> TitulosCompensacao(qint64 codParc, int recDesp, qint64 codEmp);
  QList<QVariantMap> TitulosCodigoBarras(const QString& codigo, int recDesp, qint64 codEmp);

 private:
  struct TNota {
    qint64 codParc = 0, codEmp = 0, numNota = 0;
    int atualFin = 0;
    Decimal vlrNota;
  };
  TNota LeNota(qint64 nuNota);
  struct TTop {
    int codigo = 0;
    TDateTime dhAlter = 0;
  };
  TTop BuscaTop(int recDesp);
  void CarregaListaSuperior(qint64 nuNota, const QString& tipMov, const QString& codigoBarras);
  Decimal ValorDaLinha(const QVariantMap& linha) const;
  QList<QVariantMap> LeTitulos(const QString& sql, const QList<QPair<QString, db::BoundValue>>& binds);
  void TransacaoCompensacao(const std::function<void()>& passos);
  TDmTSI& dm_;
};

}  // namespace compensacao
