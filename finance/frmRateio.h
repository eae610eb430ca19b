#pragma once
// "Rateio de Receitas e Despesas": how one document's value is spread, by
// percentage, over natures, centres of result and projects (TGFRAT rows of
// origin "C" criterion, "E" note or "F" title). A grid of the rows, summary
// tables per dimension (kept in memory), a result tree with a pie chart,
// and the exit check that the rows add up to 0 or 100 percent.
//
// Writes: inside a transaction the caller holds, the window writes and
// leaves the commit to it; otherwise each write is its own transaction.
#include <QList>
#include <QPair>
#include <QWidget>
#include <optional>

#include "base/TovOkCan.h"
#include "base/servicos/frmRateio.h"
#include "platform/db/Connection.h"
#include "platform/num/Decimal.h"

class QLabel;
class QLineEdit;
class QGroupBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TTovGrade;
class TTovQuery;
class TDBInspector;
class TdmMetasONLine;
class TListasPesquisa;
namespace db {
class MemoryTable;
class Query;
}  // namespace db

// The pie of the result page: one slice per value, in the tree's colours.
class TGraficoPizza : public QWidget {
  Q_OBJECT
 public:
  explicit TGraficoPizza(QWidget* parent = nullptr);
  QString Titulo;
  QList<QPair<QString, double>> Valores;
  static QColor Cor(int i);
  void Define(const QString& titulo, const QList<QPair<QString, double>>& valores);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

class TfrmRateio : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmRateio(QWidget* parent = nullptr);
  ~TfrmRateio() override;

  // ---- components ---------------------------------------------------------------------
  QWidget* panInformacoes = nullptr;
  QLineEdit *edtNumero = nullptr, *edtParceiro = nullptr, *edtValor = nullptr;
  // The criterion to apply: a code with the search of the criteria by
  // description.
  class TPesqEdit* edtCriterio = nullptr;
  QPushButton *btnPesquisar = nullptr, *btnAplicar = nullptr;
  QGroupBox* gbCriterio = nullptr;
  class QMenu* popProp = nullptr;
  QTabWidget* pgcRateio = nullptr;
  QWidget *tabManutencao = nullptr, *tabDados = nullptr, *tabResultado = nullptr, *tabNatureza = nullptr,
          *tabCR = nullptr, *tabProjeto = nullptr;
  TTovGrade* griRateio = nullptr;
  TDBInspector* dbiRateio = nullptr;
  QLabel *lblRateado = nullptr, *lblARatear = nullptr;
  QTreeWidget* tvwResultado = nullptr;
  TGraficoPizza* grfPizza = nullptr;
  TTovQuery* queRateio = nullptr;
  db::Query *queDocumento = nullptr;
  // Summary tables: natures, centres of result, projects.
  db::MemoryTable *memNat = nullptr, *memCR = nullptr, *memProj = nullptr;
  TTovGrade *griNat = nullptr, *griCR = nullptr, *griProj = nullptr;
  // The navigators of the rows and of the three summary tables.
  class TDBNavegador *dbnRateio = nullptr, *dbnNat = nullptr, *dbnCR = nullptr, *dbnProj = nullptr;
  // The lists searched and shown beside the codes (natures, centres,
  // projects, accounts, partners, contracts, sites).
  TListasPesquisa* Listas = nullptr;

  // ---- state ------------------------------------------------------------------------------
  QChar Tipo = QLatin1Char('F');
  qint64 Numero = -1;
  num::Decimal ValorDocumento;
  double TotalRateado = 0;
  double PercInicial = 0;
  int Alteracoes = 0;
  bool ResultadoSujo = false;
  bool Editavel = false;
  bool ResumosAbertos = false;
  double SomaResumo[3] = {0, 0, 0};
  qint64 RecDespTitulo = 0;

  // ---- operations --------------------------------------------------------------------------
  void AbreRateio(const QString& tipo, bool editavel);
  void VerificaEdicao(const QString& origem, qint64 codTipOper);
  void RateioNatureza(qint64 numero);
  void ConfereSaida();
  bool VerificaTotal();
  void LimpaRateio();
  void DuplicaRateio(qint64 novoNumero);
  void MostraTotais();
  double TotalGravado();
  void RemontaRateio();
  void PreencheResumos();
  void AtualizaEstFin();
  void RevalidaOrcamento();

  // ---- handlers ------------------------------------------------------------------------------
  bool btnSairClick();
  void btnAplicarClick();
  void edtCriterioExit();
  // Moving to another page; false when the move was refused.
  bool MudaPagina(int pagina);
  void tvwResultadoChange(QTreeWidgetItem* no);
  void PercentualValidate(db::DataSet& d, double percentual);
  void ValorSetText(db::DataSet& d, const QString& texto);
  void ResumoBeforePost(db::DataSet& d);
  // The "..." of a column of the rows (Ctrl+Enter in the grid): the search
  // of its list; on OK the row goes into edit and takes the code. False
  // when read-only, the column has no list or the search was cancelled.
  bool griRateioEditButtonClick(const QString& campo);
  // The same for the code column of a summary page's table.
  bool ResumoEditButtonClick(int pagina);
  // The inspector's lines: natures, centres, projects and accounts (and
  // partners and contracts when the rows carry them) searched by code and
  // shown with their description; the percentage and value calculators.
  void MontaInspetor();
  // The extra columns of TGFRAT (column, name), read once.
  const QList<QPair<QString, QString>>& ColunasExtras();

  // The summary table of a page (nullptr for the other pages).
  db::MemoryTable* ResumoDaPagina(int pagina) const;
  static QString Formata(const char* formato, double v);

  // Leaving by "Sai&r", Esc or the close box: the exit check, then the
  // document's apportioned flag and the lists closed (once).
  void reject() override;
  bool PodeFechar();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  std::optional<db::TransactionTicket> transacao_;
  double percExcluido_ = 0;
  int paginaAtual_ = 0;
  bool fechando_ = false;
  bool ordemAplicada_ = false;
  int ordemNiveis_[3] = {0, 1, 2};
  TdmMetasONLine* metas_ = nullptr;
  std::optional<QList<QPair<QString, QString>>> colunasExtras_;
  db::Connection& Con();
  void AbreLinhas();
  void PreparaResumo(db::MemoryTable* m, const QString& nome, const QString& codigo);
  void Commit();
  // Locks the row of the document being apportioned (title, note or
  // criterion) inside the open transaction.
  void TravaDocumento();
  // Inside the post's transaction, with the document locked: refuses a
  // percentage that, with what is stored now, passes 100 (another user may
  // have apportioned meanwhile).
  void ConfereTotalGravado(db::DataSet& d);
  QVariantList chaveLida_;  // the key of the row being edited, as read
};

// Makes this window the one earlier screens open (program start, tests).
void RegistraRateio();
