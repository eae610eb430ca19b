#pragma once
// The message closed by F12 ("Mensagem Erro - Leia com atenção") and its
// warning form ("AVISO"), as the engines ask for them: the text stays on
// screen until the person closes it. The program's windows
// (RegistraJanelasDmTSI) register the window; the default, with nobody to
// read it, shows nothing.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TServicoMsg_F12 : public QObject {
 public:
  explicit TServicoMsg_F12(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmMsg_F12")); }
  // Shows the text modally until F12, Enter or Esc.
  virtual void MostraMensagem(const QString& texto) { Q_UNUSED(texto); }
  // The same as a warning.
  virtual void MostraAviso(const QString& texto) { Q_UNUSED(texto); }
};
using RegistroMsg_F12 = TRegistroServico<TServicoMsg_F12>;

// The registered message service (the default until one is).
inline TServicoMsg_F12& Msg_F12() { return RegistroMsg_F12::Instancia(); }
