#pragma once
// The base of the library's maintenance screens: one table shown as a grid
// (gri1) and as a record, edited through one live query (dsetSingle). The
// base settles, once for every screen, the access-log row of the opening,
// the company-visibility rules and the code-field adaptation, the logged
// user's rights (insert, alter, delete, properties, specials) and how they
// refuse operations, the automatic code of a new record from the numbering
// counters, the user's preferences (automatic reload, continuous insert,
// without hierarchy, sort column), the table's extra columns, off-line
// (cached) editing, duplication and the export of the rows.
//
// Convention: a derived screen builds its controls, sets the SQL of
// dsetSingle, Tabela, OrdemAtual and the caption, calls FormCreate() as its
// constructor's last step and fills CamposChave, ControlesChave,
// PrimeiroControle, UsaNumeracao, TpDigito and ListasRecarregar after it. A
// screen with creation steps of its own overrides FormCreate() and calls its
// base's FormCreate() first; only the most-derived class calls it.
#include <QAbstractItemView>
#include <QHeaderView>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <array>
#include <exception>

#include "base/componentes/TovGrade.h"
#include "platform/Erros.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"

class QAction;
class QMenu;
class QTabWidget;
class TDmTSI;
class TforFiltros;
class TMenuEdicao;
class TTovGrade;
class TTovQuery;
class TfrmCamposAdicionais;
namespace db {
class DataSet;
class Field;
class MemoryTable;
}  // namespace db

// The texts of the refusals and questions of the data-entry screens.
namespace textosForm {
inline constexpr const char* kInclusaoProibida = "Inclusão proibida pelo controle de acesso.";
inline constexpr const char* kAlteracaoProibida = "Alteração proibida pelo controle de acesso.";
inline constexpr const char* kExclusaoProibida = "Exclusão proibida pelo controle de acesso.";
inline constexpr const char* kSoOnLine = "A geração de código só pode ser automática no modo On-line.";
inline constexpr const char* kChaveDuplicada = "Já existe uma linha no Banco de Dados com esta Chave.";
inline constexpr const char* kImpossivelOrdenar = "Impossível ordenar por este campo !";
inline constexpr const char* kProibidoReordenar = "É proibido reordenar enquanto em edição!";
inline constexpr const char* kSalvaPendentes = "Salva as alterações pendentes?";
}  // namespace textosForm

// Shared steps of the data-entry screen and the sub-form.
namespace basesForm {
// The refusal of a sort by a column: calculated, lookup or long fields, or
// a dataset being edited. Empty when the sort is allowed.
QString RecusaOrdenacao(const db::DataSet& dataSet, const db::Field& campo);
// True when the name is a field of the query (before its first open: a word
// of its select list).
bool NomeiaCampo(const TTovQuery& query, const QString& nome);
// The ORDER BY term of a field: its origin (table.column) or its name.
QString TermoOrdenacao(const db::Field& campo);
// Reads a name=value preference; empty when absent.
QString Preferencia(const QStringList& lista, const QString& nome);
void GravaPreferencia(QStringList& lista, const QString& nome, const QString& valor);
// The question asked before closing a screen whose record is being edited:
// true when the window may close (Yes posts, No cancels, Cancel keeps it).
bool PodeFecharEmEdicao(db::DataSet* dataSet, const QString& caption);
// The company of the numbering: 1 unless tpDigito is -1; then the record's
// CodEmp when not 0, else the company used before (1 when none).
int EmpresaDaNumeracao(const db::DataSet& dataSet, int tpDigito, int anterior);
// The central data module, or none (screens also work without one).
TDmTSI* Modulo();
// Puts the grid's cursor on the column of the sort field, on the current row.
void FocaColunaOrdem(TTovGrade& grade, const db::DataSet& dataSet, const QString& ordem);
// The sort by a column title: refuses what can't sort, toggles the
// direction on the same column (a new one starts ascending and marks the
// preferences changed), and reorders an open query.
void OrdenaPorTitulo(db::DataSet& dataSet, db::Field& campo, QString& ordemAtual, bool& ascendente,
                     bool& preferenciasAlteradas);
// A pop-up menu item with its component name.
QAction* ItemMenu(QMenu* menu, const char* nome, const char* texto, bool marcavel = false);
// Points the grid's title clicks, double clicks and keys, and the dataset's
// events, at the screen's handlers of the same names.
template <class Tela>
void LigaGradeEDados(Tela& t) {
  QObject::connect(t.gri1->horizontalHeader(), &QHeaderView::sectionClicked, &t, [&t](int secao) {
    if (db::Field* campo = t.gri1->CampoDaColuna(secao)) Protegido([&] { t.gri1TitleButtonClick(*campo); });
  });
  QObject::connect(t.gri1, &QAbstractItemView::doubleClicked, &t, [&t] { t.gri1DblClick(); });
  t.gri1->installEventFilter(&t);
  db::DataSet& d = *t.dsetSingle;
  d.BeforeInsert = [&t](db::DataSet&) { t.dsetSingleBeforeInsert(); };
  d.AfterInsert = [&t](db::DataSet&) { t.dsetSingleAfterInsert(); };
  d.BeforeEdit = [&t](db::DataSet&) { t.dsetSingleBeforeEdit(); };
  d.BeforeDelete = [&t](db::DataSet&) { t.dsetSingleBeforeDelete(); };
  d.BeforePost = [&t](db::DataSet&) { t.dsetSingleBeforePost(); };
  d.AfterPost = [&t](db::DataSet&) { t.dsetSingleAfterPost(); };
  d.AfterCancel = [&t](db::DataSet&) { t.dsetSingleAfterCancel(); };
  d.BeforeClose = [&t](db::DataSet&) { t.dsetSingleBeforeClose(); };
}
// Applies the pending cached updates of the query on the main database and
// commits; with ignoraFalhaCommit a failed commit statement is logged and
// passed over.
void AplicaPendentes(TTovQuery& query, bool ignoraFalhaCommit = false);
// "Salvar": applies the pending cached updates, reopens the query and goes
// back to the same record (by the key field when given, else by position;
// the first when gone). Nothing without pending updates.
void SalvaPendentes(TTovQuery& query, const QString& campoChave, bool ignoraFalhaCommit = false);
// Before a query with pending cached updates closes: "Salva as alterações
// pendentes?" applies them on Yes and drops them on No.
void PendentesAoFechar(TTovQuery& query, bool ignoraFalhaCommit = false);
}  // namespace basesForm

class TfTovr1DB : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool PodeIncluir READ PodeIncluir WRITE SetPodeIncluir)
  Q_PROPERTY(bool PodeAlterar READ PodeAlterar WRITE SetPodeAlterar)
  Q_PROPERTY(bool PodeExcluir READ PodeExcluir WRITE SetPodeExcluir)
  Q_PROPERTY(bool PodeProp READ PodeProp WRITE SetPodeProp)
  Q_PROPERTY(bool PodeEspeciais READ PodeEspeciais WRITE SetPodeEspeciais)
 public:
  explicit TfTovr1DB(QWidget* parent = nullptr);
  ~TfTovr1DB() override;

  // ---- components -----------------------------------------------------------
  TTovGrade* gri1 = nullptr;
  TTovQuery* dsetSingle = nullptr;  // live query of the table
  QMenu* popProp = nullptr;
  QAction *mnuFormName = nullptr, *mnuProp = nullptr, *popAdicionarFavoritos1 = nullptr, *popRecarga = nullptr,
          *popInclusaoContinua = nullptr, *mnuDuplicar = nullptr, *popSemHierarquia = nullptr,
          *popOnLine = nullptr, *popSalvar = nullptr, *popCamposAdicionais = nullptr,
          *popExportarpExcel = nullptr, *popExportarpExcelAbrir = nullptr;
  TMenuEdicao* mnuDB = nullptr;
  db::MemoryTable* memEspelho = nullptr;

  // ---- rights ---------------------------------------------------------------
  bool PodeIncluir() const { return podeIncluir_; }
  bool PodeAlterar() const { return podeAlterar_; }
  bool PodeExcluir() const { return podeExcluir_; }
  bool PodeProp() const { return podeProp_; }
  bool PodeEspeciais() const { return podeEspeciais_; }
  virtual void SetPodeIncluir(bool pode);
  virtual void SetPodeAlterar(bool pode);
  virtual void SetPodeExcluir(bool pode);
  virtual void SetPodeProp(bool pode);
  virtual void SetPodeEspeciais(bool pode);

  // ---- filled by the screen ------------------------------------------------------
  QString OrdemAtual;  // upper-case name of the sort column
  QString Tabela;      // table of the screen
  // Key fields (by name, fields of dsetSingle), places 1..8 at indexes 0..7;
  // place 1 is the code field that gets the automatic code.
  std::array<QString, 8> CamposChave;
  std::array<QPointer<QWidget>, 8> ControlesChave;
  QPointer<QWidget> PrimeiroControle;
  bool UsaNumeracao = false;
  int TpDigito = 0;  // -1 also makes the numbering per company
  std::array<QPointer<db::DataSet>, 2> ListasRecarregar;
  TforFiltros* Filtros = nullptr;

  // ---- state of the base ------------------------------------------------------------
  int EmpresaNumeracao = 0;
  bool NumeracaoEhAutomatica = false;
  QVariant CodigoRecarga;
  bool EraInclusao = false;
  bool ForamIncluidos = false;
  bool SetaAcima = false;
  bool OrdemAscendente = true;
  QStringList Preferencias;
  bool PreferenciasAlteradas = false;
  bool ReabrirAoFechar = false;
  TfrmCamposAdicionais* JanelaCamposAdicionais = nullptr;
  QTabWidget* PaginasCamposAdicionais = nullptr;
  QStringList OpcoesFiltroAdicionais;
  bool PrimeiraAtivacao = true;

  // The settings key of the preferences: the class name followed by "P".
  QString ChavePreferencias() const;
  // The code field (place 1), or none.
  db::Field* CampoCodigo() const;
  // The company of the numbering: 1 unless TpDigito is -1.
  int EmpresaDaNumeracao() const;
  bool OnLine() const;

  // ---- handlers ---------------------------------------------------------------------
  virtual void FormCreate();
  virtual void FormShow();
  virtual void FormActivate();
  virtual void FormDeactivate();
  // False keeps the window open.
  virtual bool FormCloseQuery();
  virtual void FormClose();
  virtual void FormDestroy();
  void dsSingleStateChange();
  virtual void dsetSingleBeforeInsert();
  virtual void dsetSingleAfterInsert();
  virtual void dsetSingleBeforeEdit();
  virtual void dsetSingleBeforeDelete();
  virtual void dsetSingleBeforePost();
  virtual void dsetSingleAfterPost();
  virtual void dsetSingleAfterCancel();
  virtual void dsetSingleAfterDelete();
  virtual void dsetSingleBeforeClose();
  // Failures of a post or a delete: raise the exception the user sees.
  [[noreturn]] void dsetSinglePostError(const std::exception& erro);
  [[noreturn]] void dsetSingleDeleteError(const std::exception& erro);
  void gri1TitleButtonClick(db::Field& campo);
  void gri1KeyDown(int tecla);
  void gri1DblClick();
  void popRecargaClick();
  void popInclusaoContinuaClick();
  void popSemHierarquiaClick();
  void mnuDuplicarClick();
  void popExportarpExcelClick();
  void popExportarpExcelAbrirClick();
  void popOnLineClick();
  void popSalvarClick();
  void mnuPropClick();
  void popCamposAdicionaisClick();
  void popAdicionarFavoritos1Click();
  // Enables the items of the pop-up menu that follow the dataset.
  void popPropPopup();


 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  // The grid, when a screen shows it, fills the window.
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* obj, QEvent* e) override;
  // The class name read at creation (a base destructor no longer knows it).
  QString classe_;
  // The name the rights and the menu know the screen by: its class name,
  // unless the screen is registered under another one.
  virtual QString NomeClasse() const { return QString::fromLatin1(metaObject()->className()); }

 private:
  // The transaction the form began before a post or a delete (none while a
  // caller's transaction is open): ended after it, or undone at a cancel or
  // a failed delete.
  db::TransactionTicket transacaoForm_;
  void IniciaTransacaoForm();
  void ConfirmaTransacaoForm();
  void DesfazTransacaoForm();
  void LigaEventos();
  void LigaAtivacao();
  void AplicaPreferencias();
  void TrocaModoOnLine(bool online);
  void EnviaMensagem(int mensagem);
  bool podeIncluir_ = true, podeAlterar_ = true, podeExcluir_ = true, podeProp_ = true, podeEspeciais_ = true;
  bool destruido_ = false;
  bool ativo_ = false;
  bool ligouAtivacao_ = false;
  QString ordemLida_;
};
