#pragma once
// A flat navigator over the rows of a table widget whose lines live in the
// window's own list: first, prior, next, last, delete (asked first), and
// post and cancel of a cell being typed. The window tells it what deleting
// a line means and shows only the buttons it offers.
#include <QWidget>
#include <functional>

class QTableWidget;
class QToolButton;

class TNavegadorGrade : public QWidget {
  Q_OBJECT
 public:
  TNavegadorGrade(QTableWidget* grade, QWidget* parent);

  // Runs the button of that name ("nbFirst", "nbPrior", "nbNext", "nbLast",
  // "nbDelete", "nbPost", "nbCancel").
  void BtnClick(const QString& botao);
  // Shows only the buttons of those names.
  void MostraSomente(const QStringList& botoes);
  QToolButton* Botao(const QString& nome) const;
  // Enables the buttons after the grid's rows and current row.
  void AtualizaBotoes();

  // Deletes the line (after the confirmation).
  std::function<void(int linha)> AoExcluir;
  // After a typed cell was posted or cancelled.
  std::function<void()> AposEdicao;

 private:
  QTableWidget* grade_;
  QList<QToolButton*> botoes_;
};
