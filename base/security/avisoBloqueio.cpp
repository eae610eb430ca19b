/*
 * Records each block notice in a short in-memory list, then tries to e-mail it through the shared
 * module. The record comes first, so the notice is in the list even when there is no connection or
 * server, or when sending throws.
 */
#include "base/security/avisoBloqueio.h"

#include "base/DmTSI.h"
#include "base/dmEmail.h"

void TEnvioAvisoMemoria::EnviaAvisoBloqueio(const TAvisoBloqueio& aviso) {
  avisos_.append(aviso);
  while (avisos_.size() > Maximo) avisos_.removeFirst();
  if (!EnviaPorEmail || !DmTSIExiste()) return;
  TDmTSI& dm = DmTSI();
  if (!dm.dba.Connected()) return;
  // The settings of the user at hand, read again now.
  dm.SetaUsuarioSMTP();
  TdmEmail& email = DmEmail(dm);
  email.ServidorPadrao = dm.ParamTexto(QStringLiteral("EMAILSERVSMTP"));
  if (email.SMTP.ServidorSMTP.trimmed().isEmpty() && email.ServidorPadrao.trimmed().isEmpty()) return;
  TInfoEmail info;
  info.Assunto = aviso.Assunto;
  info.EmailRemetente = aviso.Remetente;
  info.Destinatario = aviso.Destinatario;
  info.Mensagem = aviso.Linhas;
  // The shared module's MostraMensagens is off only during this send and is put back on both ways
  // out.
  const bool mostra = email.MostraMensagens;
  email.MostraMensagens = false;
  try {
    email.EnviaEmail(info);
  } catch (...) {
    email.MostraMensagens = mostra;
    throw;
  }
  email.MostraMensagens = mostra;
}

TEnvioAvisoMemoria& EnvioAvisoMemoria() {
  static TEnvioAvisoMemoria padrao;
  return padrao;
}

IEnvioAvisoBloqueio& EnvioAvisoBloqueio() { return EnvioAvisoMemoria(); }
