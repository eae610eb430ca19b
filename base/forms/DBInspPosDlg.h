#pragma once
// "Reposicionando": the visible rows of a record panel by label; moving one
// (up and down buttons, or dragging it in the list) sets its position at
// once; OK lays the rows out in the list's order.
#include <QDialog>
#include <QPointer>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TDBInspector;
class TDBLine;

class TfDBInspPosDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TfDBInspPosDlg(QWidget* parent = nullptr);

  // Lists the visible rows whose field exists, the current row selected.
  virtual void Prepara(TDBInspector& inspetor, TDBLine* atual);
  TDBLine* LinhaDoItem(const QListWidgetItem* item) const;
  // Moves the list item and gives its row the place of the row it passes.
  void MoveItem(int de, int para);
  void btnUpClick();
  void btnDownClick();
  virtual void btnOKClick();

  QLabel* labCampos = nullptr;
  QListWidget* lisCampos = nullptr;
  QPushButton* btnUp = nullptr;
  QPushButton* btnDown = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancela = nullptr;

 protected:
  std::vector<TDBLine*> LinhasDaLista(const QListWidget* lista) const;
  QPointer<TDBInspector> insp_;

 private:
  void Arrastado(int de, int para);
  bool movendo_ = false;
};
