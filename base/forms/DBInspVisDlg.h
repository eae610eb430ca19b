#pragma once
// "Campos": which rows of a record panel are shown. The rows move between
// "Campos Visíveis:" and "Campos Invisíveis:"; at least one stays visible and
// a required field keeps a default before it is hidden. OK hides and lays out
// the rows as the lists say.
#include "base/forms/DBInspPosDlg.h"

class QFrame;
class QStatusBar;

class TfDBInspVisDlg : public TfDBInspPosDlg {
  Q_OBJECT
 public:
  explicit TfDBInspVisDlg(QWidget* parent = nullptr);

  void Prepara(TDBInspector& inspetor, TDBLine* atual) override;
  void btnGoOneClick();    // ">"
  void btnComeOneClick();  // "<"
  void btnComeAllClick();  // "<<"
  void btnOKClick() override;
  void AtualizaBotoes();

  QLabel* labInv = nullptr;
  QListWidget* lisInv = nullptr;
  QPushButton* btnGoOne = nullptr;
  QPushButton* btnComeOne = nullptr;
  QPushButton* btnComeAll = nullptr;
  QFrame* Bevel1 = nullptr;
  QStatusBar* sb = nullptr;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  // Puts the item in the list at its row's position (at the end past it).
  void Insere(QListWidget* lista, QListWidgetItem* item);
  void Traz(const QList<QListWidgetItem*>& itens);
};
