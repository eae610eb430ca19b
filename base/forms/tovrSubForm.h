#pragma once
// The grid-and-record form of one dataset shown inside a host form (note
// pages, financial movements, partner products...). It shares the rights,
// the extra-fields window, continuous insert, the sort by title, off-line
// editing and the user's preferences of the data-entry screen, without
// automatic codes, reload, duplication or export. Preferences are kept per
// movement type: the key is the form's name followed by TipMov.
//
// Convention as for TfTovr1DB: the descendant sets its SQL, Tabela,
// OrdemAtual and TipMov, then calls FormCreate() last.
#include <QPointer>
#include <functional>
#include <QStringList>
#include <QWidget>
#include <array>

class QAction;
class QMenu;
class TTovGrade;
class TTovQuery;
class TfrmCamposAdicionais;
namespace db {
class DataSet;
class Field;
class MemoryTable;
}  // namespace db

// Master and detail: `mudou` runs after the master's scroll, post and open
// (and, with `insercao`, its insert and cancel), after whatever handler the
// master already had; nothing once `detalhe` is gone.
void SegueMestre(db::DataSet& mestre, QObject* detalhe, const std::function<void()>& mudou, bool insercao = false);

class TfTovrSubForm : public QWidget {
  Q_OBJECT
 public:
  explicit TfTovrSubForm(QWidget* parent = nullptr);
  ~TfTovrSubForm() override;

  TTovGrade* gri1 = nullptr;
  TTovQuery* dsetSingle = nullptr;
  QMenu* popProp = nullptr;
  QAction *mnuFormName = nullptr, *popInclusaoContinua = nullptr, *popOnLine = nullptr, *popSalvar = nullptr,
          *popCamposAdicionais = nullptr;
  db::MemoryTable* memEspelho = nullptr;

  bool PodeIncluir() const { return podeIncluir_; }
  bool PodeAlterar() const { return podeAlterar_; }
  bool PodeExcluir() const { return podeExcluir_; }
  bool PodeProp() const { return podeProp_; }
  bool PodeEspeciais() const { return podeEspeciais_; }
  virtual void SetPodeIncluir(bool pode) { podeIncluir_ = pode; }
  virtual void SetPodeAlterar(bool pode) { podeAlterar_ = pode; }
  virtual void SetPodeExcluir(bool pode) { podeExcluir_ = pode; }
  virtual void SetPodeProp(bool pode) { podeProp_ = pode; }
  virtual void SetPodeEspeciais(bool pode) { podeEspeciais_ = pode; }
  // True when the query is missing, closed or has no record.
  bool Vazio() const;
  // Movement-type letter of the screen; a space when unset.
  QChar TipMov() const { return tipMov_.isNull() ? QLatin1Char(' ') : tipMov_; }
  void SetTipMov(QChar tipMov) { tipMov_ = tipMov; }

  QString Tabela;
  QString OrdemAtual;
  int TpDigito = 0;
  std::array<QPointer<db::DataSet>, 2> ListasRecarregar;

  int EmpresaNumeracao = 1;
  bool EraInclusao = false;
  bool ForamIncluidos = false;
  bool SetaAcima = false;
  bool OrdemAscendente = true;
  QStringList Preferencias;
  bool PreferenciasAlteradas = false;
  TfrmCamposAdicionais* JanelaCamposAdicionais = nullptr;
  QStringList OpcoesFiltroAdicionais;
  bool PrimeiraAtivacao = false;
  int Tag = 0;

  // The key of the preferences: the form's name followed by TipMov, trimmed.
  QString ChavePreferencias() const;
  int EmpresaDaNumeracao() const;

  virtual void FormCreate();
  virtual void FormActivate();
  virtual void FormDeactivate();
  virtual bool FormCloseQuery();
  virtual void FormDestroy();
  virtual void dsetSingleBeforeInsert();
  virtual void dsetSingleAfterInsert();
  virtual void dsetSingleBeforeEdit();
  virtual void dsetSingleBeforeDelete();
  virtual void dsetSingleBeforePost();
  virtual void dsetSingleAfterPost();
  virtual void dsetSingleAfterCancel();
  virtual void dsetSingleBeforeClose();
  void gri1TitleButtonClick(db::Field& campo);
  void gri1KeyDown(int tecla);
  void gri1DblClick();
  void popInclusaoContinuaClick();
  void popOnLineClick();
  void popSalvarClick();
  void popCamposAdicionaisClick();

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  bool podeIncluir_ = true, podeAlterar_ = true, podeExcluir_ = true, podeProp_ = true, podeEspeciais_ = true;
  QChar tipMov_;
  QString classe_;
  QString ordemLida_;
  bool destruido_ = false;
};
