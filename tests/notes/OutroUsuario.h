#pragma once
// The printing question of a confirmation comes after the note is loaded
// and before the confirmation's transaction: a hook there plays another
// user who changes the note meanwhile.
#include <QString>
#include <functional>

#include "platform/ui/Dialogs.h"

class PerguntaComOutroUsuario : public ui::ScriptedInteraction {
 public:
  std::function<void()> aoPerguntar;
  int MessageDlg(const QString& m, ui::MsgDlgType t, int b, int d) override {
    if (aoPerguntar && m == QLatin1String("Deseja imprimir?")) aoPerguntar();
    return ui::ScriptedInteraction::MessageDlg(m, t, b, d);
  }
};
