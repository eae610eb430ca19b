#pragma once
// The paged register screen: inside pnlDBS1 the page control pagDBN1 whose
// first sheet is tbs001. F6 and F7 go to the previous and the next page; a
// disabled page is skipped in the direction of travel. The table's extra
// columns become pages of their own.
#include "base/forms/tovr1DB.h"

class QFrame;
class QTabWidget;

class Tf1DBN : public TfTovr1DB {
  Q_OBJECT
 public:
  explicit Tf1DBN(QWidget* parent = nullptr);

  void FormCreate() override;
  void dsetSingleAfterInsert() override;
  void popPagAntClick();
  void popProxPagClick();
  // The page control moved to a page: a disabled one is passed over.
  void pagDBN1Change(int indice);

  QFrame* pnlDBS1 = nullptr;
  QTabWidget* pagDBN1 = nullptr;
  QWidget* tbs001 = nullptr;
  QAction *nPag = nullptr, *popPagAnt = nullptr, *popProxPag = nullptr;

 private:
  int paginaAnterior_ = 0;
};
