#pragma once
// The base of every label dialog: the user chooses a label model of the
// dialog's type, a printer and a quantity; the dialog fills its label rows
// (TabDados, which the models see as "Campos") through PreparaDados and
// previews or prints the model over them. The quantity, the printer and the
// model are kept per user under the type key (lines "spiQtd",
// "cbImpressora" and "pesModelo").
#include <QString>
#include <QStringList>

#include "base/TovOkCan.h"

class QComboBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TPesqEdit;
class TfTovrEtiqueta;
namespace db {
class MemoryTable;
class Query;
}  // namespace db

class TfilEtiqueta : public TfTovOkCan {
  Q_OBJECT
 public:
  // `tipo`: the type key (at most 10 characters): the TIPO of the models and
  // the settings key.
  explicit TfilEtiqueta(const QString& tipo, QWidget* parent = nullptr);
  ~TfilEtiqueta() override;

  // Fills TabDados before a preview or print (nothing in the base).
  virtual void PreparaDados() {}

  void FormCreate() override;
  void FormShow();
  // "Editar Modelo".
  void btnEditarModeloClick();
  // "&Visualizar" (visualizar true) and "&Imprimir".
  virtual void btnOKClick(bool visualizar);
  // The model code typed (0 when it is no integer).
  int CodigoModelo() const;
  // The settings stored at destruction (public for the callers that end a
  // dialog early).
  void GravaConfiguracao();

  QString TipoEtiqueta;
  QStringList Configuracao;  // the user's settings lines read at creation

  db::MemoryTable* TabDados = nullptr;
  TfTovrEtiqueta* frmModelos = nullptr;
  db::Query* quelModelos = nullptr;
  QTabWidget* pagPropriedades = nullptr;
  QWidget* tabPropriedades = nullptr;
  QSpinBox* spiQtd = nullptr;
  QComboBox* cbImpressora = nullptr;
  TPesqEdit* pesModelo = nullptr;
  QLabel* labModelo = nullptr;  // the chosen model's name
  QToolButton* btnEditarModelo = nullptr;
  QPushButton* btnVisualizar = nullptr;
  QPushButton* btnImprimir = nullptr;  // the base's OK button

 protected:
  // For dialogs that derive from this one: builds without running the
  // creation steps (the most-derived class runs them).
  TfilEtiqueta(const QString& tipo, QWidget* parent, bool criar);
  void showEvent(QShowEvent* e) override;
  // The settings lines a subclass adds when they are stored.
  virtual void AdicionaConfiguracao(QStringList& linhas) { Q_UNUSED(linhas); }

 private:
  void Monta();
  void MostraNomeModelo();
  bool configuracaoGravada_ = false;
};
