#pragma once
// The read-only displays of the note dialogs: an edit showing a value the
// dialog computes, out of the tab order unless asked otherwise.
#include <QLineEdit>

inline QLineEdit* Visor(QWidget* pai, const char* nome, Qt::Alignment alinhamento = {}, bool recebeFoco = false) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(QLatin1String(nome));
  e->setReadOnly(true);
  if (!recebeFoco) e->setFocusPolicy(Qt::NoFocus);
  if (alinhamento) e->setAlignment(alinhamento);
  return e;
}
