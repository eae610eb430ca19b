#pragma once
// A framed group of mutually exclusive options laid out in columns, with the
// index of the chosen option (-1 for none). Choosing an option, by a click
// or by SetItemIndex, runs OnClick when the choice changes.
#include <QGroupBox>
#include <QStringList>
#include <functional>

class QRadioButton;

class TGrupoOpcoes : public QGroupBox {
  Q_OBJECT
 public:
  TGrupoOpcoes(const QString& titulo, const QStringList& itens, int colunas, QWidget* parent = nullptr);

  int ItemIndex() const;
  void SetItemIndex(int indice);
  int Count() const { return static_cast<int>(botoes_.size()); }
  QRadioButton* Botao(int indice) const { return botoes_.at(indice); }

  std::function<void()> OnClick;

 private:
  void Escolhido(int indice);
  QList<QRadioButton*> botoes_;
  int indice_ = -1;
};
