/*
 * Lays radio buttons out in a grid and keeps the single choice itself; clicks and SetItemIndex
 * both end in Escolhido, which updates the buttons before running OnClick.
 */
#include "app/GrupoOpcoes.h"

#include <QGridLayout>
#include <QRadioButton>

#include "platform/ui/Application.h"

TGrupoOpcoes::TGrupoOpcoes(const QString& titulo, const QStringList& itens, int colunas, QWidget* parent)
    : QGroupBox(titulo, parent) {
  auto* grade = new QGridLayout(this);
  grade->setContentsMargins(8, 4, 8, 4);
  if (colunas < 1) colunas = 1;
  // Rounded up, and filled column by column: 5 options in 2 columns make 3 rows, with option 3 at
  // the top of the second column.
  const int linhas = (static_cast<int>(itens.size()) + colunas - 1) / colunas;
  for (int i = 0; i < itens.size(); ++i) {
    auto* b = new QRadioButton(itens[i], this);
    b->setAutoExclusive(false);  // exclusivity is kept here, so that "none" exists
    grade->addWidget(b, i % linhas, i / linhas);
    botoes_ << b;
    connect(b, &QRadioButton::clicked, this, [this, i](bool) {
      try {
        Escolhido(i);
      } catch (const std::exception& e) {
        ui::ShowException(e);
      }
    });
  }
}

int TGrupoOpcoes::ItemIndex() const { return indice_; }

void TGrupoOpcoes::SetItemIndex(int indice) {
  // An index out of range clears the choice.
  if (indice < -1 || indice >= botoes_.size()) indice = -1;
  if (indice == indice_) return;
  Escolhido(indice);
}

void TGrupoOpcoes::Escolhido(int indice) {
  // Done before the comparison, because a click on the chosen button has just unchecked it.
  for (int i = 0; i < botoes_.size(); ++i) botoes_[i]->setChecked(i == indice);
  if (indice == indice_) return;
  indice_ = indice;
  if (OnClick) OnClick();
}
