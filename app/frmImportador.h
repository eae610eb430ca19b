#pragma once
// "Importador": the main window of the import program. The operator
// chooses the kind of source file (a workbook, or a fixed-width or
// delimited text file with its delimiter), the file, the sheet of a
// workbook and the destination table, and opens the import dialog of that
// kind. The choices are kept in the per-user form settings (user 0) and
// come back at the next start.
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>

class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TGrupoOpcoes;
class TfrmPrincipal;

class TfrmImportador : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmImportador(QWidget* parent = nullptr);
  ~TfrmImportador() override;

  // Runs when the window is first shown; the program ends unless it returns
  // true. The login dialog over the aliases file (created with the embedded
  // default when missing); a test may stand in for it.
  static std::function<bool(TfrmImportador&)> Login;

  // The workbook road: the names of a workbook's sheets in workbook order
  // (read through the workbook model, drawings left out), and the
  // spreadsheet import (a new "Importar Planilha" dialog given the file, the
  // table and the sheet index, its fields typed by MontaCamposPlanilha, then
  // shown modeless with "&Importar" pressed in automatic mode, or modally).
  // Assignable, so that a test can stand in for either.
  static std::function<QStringList(const QString& arquivo)> AbasDaPlanilha;
  static std::function<void(TfrmImportador& principal)> CarregaPlanilha;

  static const QString ChaveForm;  // "AENIVQSNHA"

  // Handlers.
  void FormCreate();
  void FormShow();
  bool FormCloseQuery();
  void FormDestroy();
  void radImportarDeClick();
  void rbtArqPosicionadoClick();
  void rbtArqDelimitadoClick();
  void ediOrigemChange();
  void ediOrigemEnter();
  void cbxSheetEnter();
  void cbxTabelaEnter();
  void btnCarregarClick();
  void btnImportarClick();
  void btnSairClick();
  // "Lançamentos": first the business library's main window (every screen
  // the user may open, by module), then the entry screens of the centrals
  // (orders, notes...) the user may open, by central; an entry opens its
  // screen in a window of its own.
  void MontaMenuLancamentos();
  // Shows the business library's main window (created at the first call
  // and kept until the program ends).
  TfrmPrincipal* AbreJanelaPrincipal();
  // "Carregar dados iniciais": imports the starter files shipped with the
  // program (app/dadosIniciais.h) into a database without operation types.
  // Offered once after the login on such a database, and in "Lançamentos".
  void OfereceDadosIniciais();
  void CarregaDadosIniciais();
  // Chooses a file with the file dialog (the browse button of ediOrigem).
  void ediOrigemBotaoClick();
  // The file dialog's filter: FiltroOrigem, a .txt for a delimited file, and
  // "Todos os arquivos".
  QString FiltroDialogo() const;
  // The import running in the dialog being shown, if any.
  bool ImportandoAgora() const;

  void Conectar();
  void CarregaAbas(const QString& arquivo);
  // Creates the typed fields of the table Planilha of the spreadsheet dialog
  // being loaded (DialogoImportacao), one per header of the chosen sheet,
  // typed from its second row. A file that is not there ("Arquivo não
  // existe.") and blank or repeated headers fail with a message.
  void MontaCamposPlanilha();
  void AjustaDelimitador();

  // Saved value of a key of Configuracao.
  QString ValorConfiguracao(const QString& chave) const;
  void SetValorConfiguracao(const QString& chave, const QString& valor);

  QString NomeArquivo;
  QString ChaveConfiguracao;
  QStringList Configuracao;
  bool ImportacaoAutomatica = false;
  bool ImportacaoConcluida = false;
  // The browse filter of ediOrigem (changed whenever the edit is entered).
  QString FiltroOrigem;
  // The import dialog being shown.
  QPointer<QDialog> DialogoImportacao;

  TGrupoOpcoes* radImportarDe = nullptr;
  QGroupBox* gbxOpcoes = nullptr;
  QRadioButton* rbtArqPosicionado = nullptr;
  QRadioButton* rbtArqDelimitado = nullptr;
  QLabel* labDelimitador = nullptr;
  QLineEdit* ediDelimitador = nullptr;
  QLabel* labArquivoOrigem = nullptr;
  QLineEdit* ediOrigem = nullptr;
  QToolButton* btnOrigem = nullptr;
  QLabel* labSheet = nullptr;
  QComboBox* cbxSheet = nullptr;
  QLabel* labTabela = nullptr;
  QComboBox* cbxTabela = nullptr;
  QPushButton* btnImportar = nullptr;
  QPushButton* btnCarregar = nullptr;
  QPushButton* btnSair = nullptr;
  QPushButton* btnLancamentos = nullptr;
  QPointer<TfrmPrincipal> Principal;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void Seleciona(QRadioButton* botao, bool marcado);
  void AjustaAltura();
  // The file edit's text is checked when it is committed (Enter, leaving the
  // field, the browse button, a load), not at every key typed.
  void ConfereOrigemDigitada();
  bool shown_ = false;
  bool destruido_ = false;
  // The login was cancelled or failed: the program ends without asking.
  bool semLogin_ = false;
  // The table list could not be read when the field was entered: said once
  // until a later entry reads it.
  bool falhaListaDita_ = false;
  // Leaving was confirmed during an import: the window closes once the
  // import has stopped.
  bool saindo_ = false;
};
