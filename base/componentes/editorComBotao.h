#pragma once
// The text editor of a grid cell with a button at its end, for cells that
// are typed or filled by a search or a chooser.
#include <QStyle>
#include <QStyledItemDelegate>
#include <functional>

class QLineEdit;

// The editor; its button (object name "btnCelula") stores what was typed,
// closes the editor and runs `acao`, which may then write the cell's field
// itself. Errors of `acao` are shown, not raised.
QLineEdit* EditorComBotao(QAbstractItemDelegate& delegado, QWidget* pai, std::function<void()> acao,
                          QStyle::StandardPixmap icone = QStyle::SP_FileDialogContentsView);

// A delegate for one column of a grid whose editor is EditorComBotao.
class TDelegadoBotao : public QStyledItemDelegate {
 public:
  TDelegadoBotao(QObject* pai, std::function<void()> acao,
                 QStyle::StandardPixmap icone = QStyle::SP_FileDialogContentsView)
      : QStyledItemDelegate(pai), acao_(std::move(acao)), icone_(icone) {}
  QWidget* createEditor(QWidget* pai, const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override;

 private:
  std::function<void()> acao_;
  QStyle::StandardPixmap icone_;
};
