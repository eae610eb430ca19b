#pragma once
// The label models of one label dialog: report-definition rows of TSIIMP
// whose TIPO is the dialog's key and CODEMP 1, each with a layout of the
// report layer kept in GRAFIC. A graphic model prints its layout on the
// printer: one detail band "Detalhes" over the label data "Campos", in
// columns across the page. A character model prints the same layout as
// fixed-pitch lines into the printer's path (the printer list's
// CaminhoImpressora). PARAMSGEN keeps "TipoImpressao" (0 graphic, 1
// character) and, for graphic models, the page margins "tMargin",
// "bMargin", "lMargin" and "rMargin".
//
// The window lists the models, edits their name, print kind and layout,
// duplicates them with their rights, applies report security, and prints or
// previews a model over the label data a label dialog prepared.
#include <QString>

#include "base/TovOkCan.h"

class QComboBox;
class QDialog;
class QPushButton;
class QLineEdit;
class QMenu;
class QAction;
class QStackedWidget;
class QTabWidget;
class QWidget;
class TFraRelSeg;
class TQReportEditor;
class TTovGrade;
namespace db {
class DataSet;
class Field;
class Query;
class UpdateSQL;
}  // namespace db
namespace rel {
class Relatorio;
}

class TfTovrEtiqueta : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfTovrEtiqueta(QWidget* parent = nullptr);
  ~TfTovrEtiqueta() override;

  // ---- entry points -----------------------------------------------------------------------
  void Inicializa(const QString& tipo);
  // Shows the window on the model of that code (0: the first); answers the
  // code of the model current when it closes.
  int EscolheModelo(int codRel, const QString& impressora, const QString& tipo);
  // Prints or previews the model over the label data; nothing when the
  // label data is empty or the code is not a listed model.
  void ImprimeModelo(bool visualizar, int codRel, const QString& impressora);

  // ---- steps ------------------------------------------------------------------------------
  void AbreModelos();
  void AtualizaModelo();
  void LeParametros();
  void CarregaLayout();
  void NovoLayout();
  void AjustaImpressora();
  void GravaLayout();
  void AtualizaDireitos();
  // "Duplicar": false when abandoned.
  bool Duplica();
  // "Salvar LAYOUT..." and "Carregar LAYOUT..." (the file asked through
  // the dialogs seam).
  void SalvaLayoutArquivo();
  void CarregaLayoutArquivo();
  // Sorting by a column title (a second click on the same column reverses).
  void OrdenaPor(const QString& coluna);
  // The navigator's refresh.
  void Atualiza();
  // "Abrir Editor": the visible designer's layout in a full design window
  // titled with the model name; its "Salvar" stores the layout as the
  // window does (SalvaDoEditor).
  void btnAbrirEditorClick();
  QDialog* CriaEditorCompleto();
  void SalvaDoEditor(TQReportEditor& editor);
  // Print kind chosen in the combo (0 graphic, 1 character).
  void cbxTipoImpressaoChange();
  // Asks about pending changes; false keeps the window (Cancel).
  bool ConfirmaAlteracoes();
  // Tab change: refused without models; leaving "Título" loads the model.
  bool MudaAba(int nova);

  // ---- handlers of the model list --------------------------------------------------------------
  void queModelosNewRecord(db::DataSet& ds);
  void queModelosBeforePost(db::DataSet& ds);
  void queModelosAfterPost(db::DataSet& ds);
  void queModelosAfterDelete(db::DataSet& ds);
  void queModelosAfterCancel(db::DataSet& ds);
  void queModelosAfterScroll(db::DataSet& ds);
  void NOMEValidate(db::Field& f);
  void GravaModelos();

  // ---- state ----------------------------------------------------------------------------------
  QString Tipo;
  int Empresa = 1;
  QString NomeCarregado;  // the model whose layout is loaded; MarcaNenhum when none
  static const QString MarcaNenhum;
  QString ColunaOrdem = QStringLiteral("NOME");
  bool OrdemDescendente = false;
  bool Seguranca = false;
  QString Impressora;
  double Margens[4] = {0, 0, 0, 0};  // top, bottom, left, right (mm) of graphic models
  int TipoImpressao = 0;              // 0 graphic, 1 character
  db::DataSet* Campos = nullptr;      // the label data
  bool LayoutAlterado = false;        // a designer's layout changed since it was loaded

  // The layout text of the visible designer, and a new report made from it
  // for a print over the label data.
  QString TextoLayout() const;
  TQReportEditor& DesignerAtual() const;

  // ---- components ------------------------------------------------------------------------------
  db::Query* queModelos = nullptr;
  db::UpdateSQL* updModelos = nullptr;
  db::Query* queLayout = nullptr;
  db::UpdateSQL* updLayout = nullptr;
  QTabWidget* pagModelos = nullptr;
  QWidget* tabTitulo = nullptr;
  QWidget* tabLayout = nullptr;
  QWidget* tabSeguranca = nullptr;
  TTovGrade* griModelos = nullptr;
  QLineEdit* ediNome = nullptr;
  QComboBox* cbxTipoImpressao = nullptr;
  QStackedWidget* pnlEdicao = nullptr;
  QPushButton* btnAbrirEditor = nullptr;
  TQReportEditor* qrdGrafico = nullptr;
  TQReportEditor* qrdCaracter = nullptr;
  TFraRelSeg* fraSeguranca = nullptr;
  QMenu* mnuLista = nullptr;
  QAction* popDuplicar = nullptr;
  QAction* popAnterior = nullptr;
  QAction* popProxima = nullptr;
  QAction* popSalvarLayout = nullptr;
  QAction* popCarregarLayout = nullptr;

  // "&Sair", Esc and the close box: asks about pending changes first.
  void reject() override;

 private:
  void HabilitaEdicao();
  void EscreveParametros();
  bool carregandoAba_ = false;
};
