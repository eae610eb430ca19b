/*
 * Builds a cell editor whose button commits and closes the cell before the action runs, so the
 * action's own write is not overwritten by the typed text.
 */
#include "base/componentes/editorComBotao.h"

#include <QAction>
#include <QLineEdit>

#include "platform/Erros.h"

QLineEdit* EditorComBotao(QAbstractItemDelegate& delegado, QWidget* pai, std::function<void()> acao,
                          QStyle::StandardPixmap icone) {
  auto* editor = new QLineEdit(pai);
  editor->setFrame(false);
  QAction* botao = editor->addAction(editor->style()->standardIcon(icone), QLineEdit::TrailingPosition);
  botao->setObjectName(QStringLiteral("btnCelula"));
  // The delegate is captured by reference, so it must outlive the editor, whose destruction drops
  // the connection.
  QObject::connect(botao, &QAction::triggered, editor, [&delegado, editor, acao] {
    emit delegado.commitData(editor);
    emit delegado.closeEditor(editor, QAbstractItemDelegate::NoHint);
    Protegido([&] { acao(); });
  });
  return editor;
}

QWidget* TDelegadoBotao::createEditor(QWidget* pai, const QStyleOptionViewItem&, const QModelIndex&) const {
  // Emitting the delegate's signals needs a non-const object.
  return EditorComBotao(*const_cast<TDelegadoBotao*>(this), pai, acao_, icone_);
}
