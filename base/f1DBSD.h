#pragma once
// The master-detail register screen: inside pnlDBS1 the master fields on top
// (pnldbs11), a splitter (spl1) and the detail below (pnlDBS2) with its own
// tool panel (pnlFerramentas2) and a flat data navigator (dbn3). Continuous
// insertion is not offered: its menu item is hidden and starts unchecked.
#include "base/forms/f1DBS.h"

#include <functional>

class QFrame;
class QSplitter;
class QToolButton;
namespace db {
class DataSet;
}

// Adds the flat navigator buttons of those names ("nbFirst", "nbPrior",
// "nbNext", "nbLast", "nbInsert", "nbDelete", "nbEdit", "nbPost", "nbCancel",
// "nbRefresh"), in that order, to the bar's horizontal layout; each click runs
// `clique` with the button's name.
QList<QToolButton*> BotoesNavegador(QWidget* barra, const QStringList& nomes,
                                    const std::function<void(const QString&)>& clique);

// A flat data navigator over one dataset: first, prior, next, last, insert,
// delete, edit, post, cancel and refresh.
class TDBNavegador : public QWidget {
  Q_OBJECT
 public:
  explicit TDBNavegador(QWidget* parent = nullptr);

  void SetDataSet(db::DataSet* dataSet);
  db::DataSet* DataSet() const { return dataSet_; }
  // Runs the button of that name ("nbFirst", "nbPrior", "nbNext", "nbLast",
  // "nbInsert", "nbDelete", "nbEdit", "nbPost", "nbCancel", "nbRefresh").
  void BtnClick(const QString& botao);
  // Enables the buttons after the dataset's state and position.
  void AtualizaBotoes();
  // Shows only the buttons of those names, hides the others.
  void MostraSomente(const QStringList& botoes);

 private:
  db::DataSet* dataSet_ = nullptr;
  QList<QToolButton*> botoes_;
};

class Tf1DBSD : public Tf1DBS {
  Q_OBJECT
 public:
  explicit Tf1DBSD(QWidget* parent = nullptr);

  void FormCreate() override;

  QFrame* pnldbs11 = nullptr;
  QSplitter* spl1 = nullptr;
  QFrame* pnlDBS2 = nullptr;
  QFrame* pnlFerramentas2 = nullptr;
  TDBNavegador* dbn3 = nullptr;
};
