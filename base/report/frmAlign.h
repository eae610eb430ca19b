#pragma once
// "Alinhamento": chooses one horizontal and one vertical alignment for the
// components selected in the layout editor. On OK, ModoHorizontal() is the
// index of the horizontal item (0 to 5) and ModoVertical() the index of the
// vertical item plus 6 (6 to 11), the modes of TQReportEditor::Alinha.
#include <functional>

#include "base/TovOkCan.h"

class QButtonGroup;
class QGroupBox;

class TfrmAlign : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmAlign(QWidget* parent = nullptr);

  QGroupBox* grpHor = nullptr;
  QGroupBox* grpVert = nullptr;

  // The chosen item of each group (0-based) and choosing one.
  int ItemHorizontal() const;
  int ItemVertical() const;
  void EscolheHorizontal(int item);
  void EscolheVertical(int item);

  int ModoHorizontal() const { return ItemHorizontal(); }
  int ModoVertical() const { return ItemVertical() + 6; }

  void btnOKClick();

  // Shows the dialog modally (tests replace it); answers the ModalResult.
  static std::function<int(TfrmAlign&)> ExecutaModal;

 private:
  QButtonGroup* hor_ = nullptr;
  QButtonGroup* vert_ = nullptr;
};
