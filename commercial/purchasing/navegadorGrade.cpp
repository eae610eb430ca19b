/*
 * Moves the current cell of a grid it does not own, and hands deletion and the end of an edit to
 * two callbacks. A press reaches BtnClick by button name; a change of the current cell makes the
 * grid signal AtualizaBotoes, and BtnClick runs it once more itself. The owner has to set
 * AoExcluir before the delete button can do anything, while AposEdicao may stay empty.
 */
#include "commercial/purchasing/navegadorGrade.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QTableWidget>
#include <QToolButton>

#include "base/f1DBSD.h"
#include "platform/ui/Dialogs.h"

TNavegadorGrade::TNavegadorGrade(QTableWidget* grade, QWidget* parent) : QWidget(parent), grade_(grade) {
  setObjectName(QStringLiteral("navGrade"));
  botoes_ = BotoesNavegador(this, {"nbFirst", "nbPrior", "nbNext", "nbLast", "nbDelete", "nbPost", "nbCancel"},
                            [this](const QString& nome) { BtnClick(nome); });
  connect(grade_, &QTableWidget::currentCellChanged, this, [this] { AtualizaBotoes(); });
  AtualizaBotoes();
}

QToolButton* TNavegadorGrade::Botao(const QString& nome) const {
  for (QToolButton* b : botoes_)
    if (b->objectName() == nome) return b;
  return nullptr;
}

void TNavegadorGrade::MostraSomente(const QStringList& botoes) {
  for (QToolButton* b : botoes_) b->setVisible(botoes.contains(b->objectName()));
}

void TNavegadorGrade::BtnClick(const QString& botao) {
  const int linhas = grade_->rowCount();
  const int atual = grade_->currentRow();
  const int coluna = grade_->currentColumn() < 0 ? 0 : grade_->currentColumn();
  // A cell has an index widget while its editor is open, so null here means nothing is being
  // typed.
  QWidget* editor = grade_->indexWidget(grade_->currentIndex());
  if (botao == QLatin1String("nbPost") || botao == QLatin1String("nbCancel")) {
    // The cell being typed is committed (its line checked by the window) or
    // dropped.
    if (editor) {
      // Committing comes before closing, since closing gives up the editor whose text is to be
      // read.
      if (botao == QLatin1String("nbPost")) emit grade_->itemDelegate()->commitData(editor);
      emit grade_->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (AposEdicao) AposEdicao();
  } else if (linhas > 0) {
    // With no current row atual is -1: prior goes to row 0, and next computes -1 + 1 and goes to
    // row 0 too.
    if (botao == QLatin1String("nbFirst")) grade_->setCurrentCell(0, coluna);
    else if (botao == QLatin1String("nbPrior")) grade_->setCurrentCell(atual > 0 ? atual - 1 : 0, coluna);
    else if (botao == QLatin1String("nbNext")) grade_->setCurrentCell(atual + 1 < linhas ? atual + 1 : linhas - 1, coluna);
    else if (botao == QLatin1String("nbLast")) grade_->setCurrentCell(linhas - 1, coluna);
    else if (botao == QLatin1String("nbDelete") && atual >= 0 && AoExcluir &&
             ui::MessageDlg(QStringLiteral("Exclui o registro?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
      AoExcluir(atual);
  }
  AtualizaBotoes();
}

void TNavegadorGrade::AtualizaBotoes() {
  const int linhas = grade_->rowCount();
  const int atual = grade_->currentRow();
  for (QToolButton* b : botoes_) {
    const QString n = b->objectName();
    bool on = true;
    // Row -1 differs from 0 and from the last row, so with rows but no current one the four moves
    // stay enabled and deletion is off.
    if (n == QLatin1String("nbFirst") || n == QLatin1String("nbPrior")) on = linhas > 0 && atual != 0;
    else if (n == QLatin1String("nbNext") || n == QLatin1String("nbLast")) on = linhas > 0 && atual != linhas - 1;
    else if (n == QLatin1String("nbDelete")) on = linhas > 0 && atual >= 0 && grade_->isEnabled();
    b->setEnabled(on && isEnabled());
  }
}
