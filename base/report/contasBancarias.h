#pragma once
// The "Contas" page of the bank-movement and finance report editors: the
// internal bank accounts (TSICTA) the reports of the family cover, chosen by
// the logged user and kept in his form settings under two keys made from the
// editor's class name. The choice is stored as soon as it changes, so that a
// report run from the open editor uses the selection on the screen.
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;

// The application-wide list of selected account codes (one code a line)
// that the report functions read; created on first use.
QStringList& ListaContasSelecionadas();

class TfraContasBancarias : public QWidget {
  Q_OBJECT
 public:
  // classeEditor: the editor's class name (TrelFormCadastroMovBanc,
  // TrelFormCadastroFinanceiro), which makes the settings keys.
  explicit TfraContasBancarias(const QString& classeEditor, QWidget* parent = nullptr);

  QGroupBox* grpContas = nullptr;
  QListWidget* lstDisponiveis = nullptr;
  QListWidget* lstSelecionadas = nullptr;
  QPushButton* btnInclui = nullptr;
  QPushButton* btnIncluiTodos = nullptr;
  QPushButton* btnExclui = nullptr;
  QPushButton* btnExcluiTodos = nullptr;
  QCheckBox* chkApenasAtivas = nullptr;

  // The creation steps: flags and saved accounts read, lists filled and
  // reconciled, the application-wide list set.
  void Carrega();
  // "Apenas Contas Ativas" clicked: the available list refilled and the
  // selection reconciled with it (and stored).
  void chkApenasAtivasClick();
  void btnIncluiClick();
  void btnIncluiTodosClick();
  void btnExcluiClick();
  void btnExcluiTodosClick();
  // Stores the tick and the selection under the two keys; also run when the
  // editor closes.
  void Salva();
  // Whether the page shows: at least one of the two lists has an entry.
  bool TemContas() const;
  // The codes of "Selecionadas", in order.
  QStringList CodigosSelecionados() const;

  QString ChaveFlags() const { return ChaveFlags(classe_); }
  QString ChaveContas() const { return ChaveContas(classe_); }
  // The class name without its first letter, upper-cased: 18 characters and
  // "_A" (flags), 20 characters (accounts).
  static QString ChaveFlags(const QString& classe);
  static QString ChaveContas(const QString& classe);
  // DESCRICAO in 40 characters, 35 blanks, "@" and the internal code.
  static QString EntradaConta(const QString& descricao, qint64 codigo);
  // The run of decimal digits at the end of an entry (-1 without one).
  static qint64 CodigoDaEntrada(const QString& entrada);

 private:
  void PreencheDisponiveis();
  void AtualizaAposMover(bool paraSelecionadas);
  void Alterou();
  QString classe_;
};
