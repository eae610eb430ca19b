#pragma once
// The base of the library's maintenance screens: a window of the main form
// with the pop-up menu of its preferences. Its creation records the opening in
// the access log, applies the company-visibility rules and the code-field
// adaptation, and reads the logged user's preferences of the screen.
//
// Convention: a derived screen builds its controls and datasets, sets Tabela
// and the caption, and calls FormCreate() as its constructor's last step. A
// screen with creation steps of its own overrides FormCreate() and calls its
// base's FormCreate() first; only the most-derived class calls it.
#include <QWidget>

class QAction;
class QMenu;
class TforFiltros;

class TfTovr1DB : public QWidget {
  Q_OBJECT
 public:
  explicit TfTovr1DB(QWidget* parent = nullptr);

  virtual void FormCreate();
  virtual void FormShow();

  QMenu* popProp = nullptr;
  QAction* popInclusaoContinua = nullptr;  // "Inclusão contínua"

  QString Tabela;                 // database table of the screen
  TforFiltros* Filtros = nullptr;  // filter editor of the screen, if any
  QStringList Preferencias;       // the user's preferences (name=value)

  // The settings key of the preferences: the class name followed by "P".
  QString ChavePreferencias() const;

 protected:
  void showEvent(QShowEvent* e) override;
};
