#pragma once
// The work of the automatic write-off, without widgets: the list of open
// titles (by a saved filter's conditions or by a list of NUFIN), its totals,
// and the run that writes every listed title off with its bank movement,
// one per title (separate) or one net movement for the list (grouped).
// TBaixaVend is the write-off by seller: each seller's receivables are
// compensated against his payables and one net movement pays the rest.
//
// The list is read once and then kept in memory: releases granted on a
// title change its row of the list only, and removing titles removes them
// from the list only; TGFFIN is written by the run alone. Each title's
// update requires the title to be still open and as it was read (value and
// alteration moment), so a title written off or changed by another user
// meanwhile stops the run instead of being written off twice or with a
// stale value.
//
// Transactions: a separate run commits title by title (earlier titles stay
// written off when a later one fails); a grouped or by-seller run is one
// transaction, rolled back whole on any failure. Inside a caller's
// transaction they run in savepoints and never end the caller's work.
#include <QHash>
#include <QList>
#include <QVariantMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/db/Connection.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TdmRestTOP;
namespace db {
class Query;
}

namespace baixaAut {

using num::Decimal;

// The most NUFIN bound in one IN list of the selection.
constexpr int kNufinPorBloco = 900;

// Messages the window and the tests compare.
QString MsgInterrompido(int processados);  // "Processo interrompido com N título(s) baixado(s)."
QString MsgJaBaixado();                     // "Financeiro já está baixado!"
// A company, account, operation type or partner that does not exist (the
// lookup fields' own message).
QString MsgValorInexistente();
// Receivables and payables both with monthly-based withholding in one list.
QString MsgMensaisMistos();
// Titles removed from the list of an early settlement: the group is paid as
// it was listed.
QString MsgAntecipacaoSemSelecao();

// The list's shown columns, in their order.
QStringList OrdemColunas();

// Reads "12,15, 20" as whole numbers; anything else (a blank, a letter, a
// sign, a fraction) refuses the whole text.
QList<qint64> LeListaNufin(const QString& texto);

// The text of the history of a bank movement: the typed history, " - " and
// the base when both exist, at most 45 characters.
QString HistoricoMovimento(const QString& digitado, const QString& base);

class TBaixaAut : public QObject {
  Q_OBJECT
 public:
  explicit TBaixaAut(TDmTSI& dm, QObject* dono = nullptr);
  ~TBaixaAut() override;

  // ---- choices of the window ----------------------------------------------------------------
  bool Receitas = true, Despesas = true;
  bool Separada = true;
  bool UsarVencimento = false;        // "Usar vencimento como data da baixa."
  bool BaixaZero = false;             // "Baixar quando Valor Líquido igual a zero"
  bool PreferirNossoNum = false;      // "Preferir 'Nosso Número' para o campo Documento"
  bool UsarContaFinanceiro = false;   // "Usar Conta Bancária do Financeiro" (enabled and ticked)
  bool UsarHistFin = false;           // "Usar histórico do Financeiro" (enabled and ticked)
  bool SobreporHistorico = true;      // else "Concatenar histórico no financeiro"
  bool SubstituirDocumento = false;   // "Substituir qdo já possuir informação"
  int CodEmp = 0;                     // "Empresa da Baixa:", 0 each title's own
  int CodConta = 0;                   // "Código Conta (*):"
  int TopRec = 0, LancRec = 0, TopDesp = 0, LancDesp = 0;
  qint64 OrdemCarga = 0;
  QString Documento, Historico;
  TDateTime DataBaixa = 0;            // the date edit's day

  // The selection: either the saved filter's conditions (with their bound
  // values) or the titles handed by the movement window.
  QStringList CondicoesFiltro;
  QList<QPair<QString, db::BoundValue>> ParametrosFiltro;
  bool PorLista = false;
  QList<qint64> ListaNUFIN;
  QString ColunaOrdem = QStringLiteral("NUMNOTA");
  bool Ascendente = true;

  // ---- settings read at creation ------------------------------------------------------------
  bool HistParceiroAgrupada = false;  // BXAUTHISTERR
  bool SubstConta = false;            // SUBSTCONTA
  bool SubstHistFin = false;          // SUBSTHISTFIN
  bool HistFin = false;               // HISTFIN
  bool UtilEmpReceb = false;
  int DiasRetroacao = 0, DiasFuturo = 0;

  // ---- the list and its totals --------------------------------------------------------------
  db::Query* queTGFFIN = nullptr;
  int Qtde = 0;
  Decimal Total, TotalBruto, TotalDeducoes;
  Decimal NaoCompensadas;  // by seller: receivables left without compensation
  int Processados = 0;

  // The moment of the write-off: the day chosen, with the server's time
  // when it is today.
  TDateTime MomentoBaixa() const;

  void ValidaEmpresaConta();
  // Selects the titles (the list is read anew) and totals them.
  void Seleciona();
  void FechaLista();
  virtual void Totaliza();
  // Removes the titles from the list only and totals again.
  void RemoveTitulos(const QList<qint64>& nufins);
  Decimal ValorLiquidoAtual();
  // Releases granted on the current title (events 29, 30, 31) shown in the
  // list; a pending or refused request changes nothing.
  void AplicaLiberacoes();

  // Monthly-based withheld taxes (TGFIMC with CALCBASEMENSAL "S") of the
  // listed titles. They are computed when the list is read, kept here per
  // NUFIN (the signed sum the title's net value gets) and undone at once in
  // the database: only the run records them, inside its own transaction, so
  // a list closed or a program stopped leaves no rows behind. Payables
  // always take part; receivables only with CALCMENSALREC.
  bool CalculaMensalRec = false;
  bool MensaisMistos = false;  // both kinds withheld: the run is refused
  QHash<qint64, Decimal> Mensais;
  void CalculaMensaisLista();

  // The run: protest check, then the separate or the grouped posting. The
  // checks and the question of the window come before it.
  void Baixa();
  // Every listed title against the user's write-off right of its kind
  // (TSIUSU.BAIXAREC / BAIXADESP, else the window's special right): the
  // first title refused stops the run before anything is written.
  void VerificaDireitosBaixa();
  void BaixaSeparada();
  virtual void BaixaAgrupada();

  // ---- early settlement (antecipacaoBaixa.cpp) ----------------------------------------------
  // A group of payables (TGFABF) paid before their time: its titles are
  // listed by the group's number, written off as any list, and each fee
  // becomes a receivable written off at once, linked to its paid title.
  struct TPreferenciasAntecipacao {
    int Top = 0, TipTit = 0, Natureza = 0, CenCus = 0, ContaBaixa = 0, TopBaixa = 0, LancBaixa = 0;
    QString HistBaixa, Impressora;
  };
  // Available when USAANTECIPBAIX is "S" and the list is not the movement
  // window's selection (never by seller).
  bool AntecipacaoDisponivel = false;
  qint64 NuAntecipa = 0, ParceiroAntecipa = 0;
  bool ModoAntecipacao = false;
  bool VariosParceiros = false;
  Decimal TotalTaxa, TotalPago;  // fees and values of the titles paid by the run
  QList<qint64> PagosAntecipacao;
  qint64 NuAcerto = 0;
  TPreferenciasAntecipacao PrefAntecipacao;
  // The receipt printed after a run: kind, discount and value (empty kind:
  // none).
  struct TRecibo {
    QString tipo;
    Decimal desconto, valor;
    qint64 codEmp = 0, codParc = 0;  // of the list's first title
  };
  // The nine texts of the receipt set on the finance module.
  void AtribuiVariaveisRecibo(const TRecibo& r);
  TRecibo UltimoRecibo;
  static TPreferenciasAntecipacao CarregaPreferenciasAntecipacao(TDmTSI& dm, const QString& chave);
  void ValidaAntecipacao();
  void VerificaAntecipacaoBaixada();
  void VerificaTituloAntecipado();
  void VerificaParceiroUnico();

 protected:
  struct TMovimento {
    qint64 nuBco = 0;
    int codTipOper = 0, codLanc = 0, recDesp = 0, conta = 0;
    TDateTime dhTipOper = 0, dtLanc = 0;
    Decimal valor;
    QString historico;
    qint64 numDoc = 0;
  };
  virtual QStringList SqlLista() const;
  void AcrescentaCondicoes(QStringList& sql, QList<QPair<QString, db::BoundValue>>& binds);
  void Ordena(QStringList& sql);
  // The end of a run: the group removed and the receipt to offer.
  void FechaRun(db::Transaction* geral);
  // Computes (and writes, inside the caller's transaction) the monthly taxes
  // of the titles for that total at that moment.
  void CalculaImpostosMensais(const QList<qint64>& nufins, Decimal total, TDateTime data);
  // Records the monthly taxes of every listed title that takes part, in the
  // run's transaction; the list's values then come from the database.
  void GravaImpostosMensais();
  QList<qint64> titulosMensais_;  // the titles given to the calculation
  // Recomputes the shown net values of every row.
  void RecalculaValores();
  virtual bool OrdemPorParceiro() const { return false; }
  // The window's class, whose special right decides where the user's own
  // write-off right is not set.
  virtual QString ClasseJanela() const { return QStringLiteral("TfrmBaixaAut"); }
  virtual QString BaseHistorico();
  TMovimento PreparaMovimentoBancario();
  void InsereMovimento(const TMovimento& m);
  // Writes the current title off keeping `aberto` open; raises
  // MsgJaBaixado() when the title is no longer as listed.
  void AtualizaTitulo(const TMovimento& m, Decimal aberto, bool agrupada);
  QString HistoricoTitulo(const QString& historicoMovimento);
  void VerificaDataVencimento(TDateTime data);
  void Topo(int top, TDateTime& dh) const;
  QVariantMap Conta(int conta) const;  // the account's row, read once a run
  qint64 NovoNubco();
  TDateTime Momento() const { return momento_; }
  QStringList MontaSelecaoAntecipacao(QList<QPair<QString, db::BoundValue>>& binds);
  void PreparaBaixaAntecipacao();
  void InsereMovimentoAntecipacao(qint64 nuBco, int top, Decimal valor, TDateTime agora, qint64 numDoc);
  void GeraReceitaAntecipacao(qint64 nuFin, qint64 nuBco);
  void EncerraAntecipacao();
  void LocalizaTOPPreferencia(int top, TDateTime& dh);

  TDmTSI& dm_;
  std::unique_ptr<TdmRestTOP> restricoes_;
  TDateTime momento_ = 0;
  bool contaExclusiva_ = false;
  int empresaConta_ = 0, codBcoConta_ = 0, operadorConta_ = 0;
  QString classeConta_;
  mutable QHash<int, TDateTime> topos_;
  mutable QHash<int, QVariantMap> contas_;
};

class TBaixaVend : public TBaixaAut {
  Q_OBJECT
 public:
  explicit TBaixaVend(TDmTSI& dm, QObject* dono = nullptr);
  void Totaliza() override;
  void BaixaAgrupada() override;
  // The open receivable that keeps the part of a title not compensated.
  qint64 CriaTituloRestante(qint64 nuFin, Decimal restante);

 protected:
  QStringList SqlLista() const override;
  bool OrdemPorParceiro() const override { return true; }
  QString ClasseJanela() const override { return QStringLiteral("TfrmBaixaVend"); }
  QString BaseHistorico() override;
};

}  // namespace baixaAut
