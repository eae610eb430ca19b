/*
 * Keeps the single floating message as one shared state and passes it to the registered window
 * after each change. Showing creates state and window on demand, the timed routine sets its
 * options and then goes through the plain one, and closing puts everything back to the defaults.
 */
#include "pos/tef/mensagemTEF.h"

#include <QCoreApplication>

#include "platform/Exception.h"

namespace tef {

namespace {
namespace mensagemTEF_cpp {
EstadoMensagemTEF& Estado() {
  static EstadoMensagemTEF e;
  return e;
}
std::function<IJanelaMensagemTEF*()>& Fabrica() {
  static std::function<IJanelaMensagemTEF*()> f;
  return f;
}
IJanelaMensagemTEF*& Janela() {
  static IJanelaMensagemTEF* j = nullptr;
  return j;
}
// Creates the window when none exists: the design settings.
void Cria() {
  EstadoMensagemTEF& e = Estado();
  if (e.Existe) return;
  e = EstadoMensagemTEF();
  e.Existe = true;
  // Without a factory the pointer stays null, and the state and the record still work.
  if (Fabrica()) Janela() = Fabrica()();
}
void Atualiza() {
  if (Janela()) Janela()->Mostra(Estado());
}
}  // namespace mensagemTEF_cpp
}  // namespace

void RegistraJanelaMensagemTEF(std::function<IJanelaMensagemTEF*()> fabrica) {
  mensagemTEF_cpp::Fabrica() = std::move(fabrica);
}

const EstadoMensagemTEF& EstadoMensagem() { return mensagemTEF_cpp::Estado(); }

QStringList& RegistroMensagemTEF() {
  static QStringList r;
  return r;
}

void MostraMensagemTEF(const QString& texto) {
  if (texto.isEmpty()) return;
  mensagemTEF_cpp::Cria();
  EstadoMensagemTEF& e = mensagemTEF_cpp::Estado();
  e.Texto = texto;
  e.Visivel = true;
  // A message shown while the timer runs replaces the text but keeps the current deadline.
  if (!e.TimerAtivo) {
    e.TimerAtivo = true;
    ++e.Contagens;
  }
  RegistroMensagemTEF() << QStringLiteral("mostra:") + texto;
  mensagemTEF_cpp::Atualiza();
  QCoreApplication::processEvents();
}

void MostraMensagemTEFTempo(const QString& texto, int segundos, int largura) {
  // Refused before the state is touched, so a message already on screen stays as it was.
  if (segundos < 1) throw Exception(QStringLiteral("Informe o tempo em segundos e sendo maior que ZERO."));
  mensagemTEF_cpp::Cria();
  EstadoMensagemTEF& e = mensagemTEF_cpp::Estado();
  e.Temporizada = true;
  e.Largura = largura;
  if (e.IntervaloMs != segundos * 1000) {
    e.IntervaloMs = segundos * 1000;
    // Going from 25000 to 10000 ms with the timer on raises the count from 1 to 2, and the window
    // restarts. With the timer off, MostraMensagemTEF does the counting.
    if (e.TimerAtivo) ++e.Contagens;  // a changed interval counts anew
  }
  RegistroMensagemTEF() << QStringLiteral("tempo:%1:%2").arg(segundos).arg(largura);
  MostraMensagemTEF(texto);
}

void FechaMensagemTEF() {
  EstadoMensagemTEF& e = mensagemTEF_cpp::Estado();
  if (!e.Existe) return;
  RegistroMensagemTEF() << QStringLiteral("fecha");
  // The timer being on, closing destroys the window.
  e = EstadoMensagemTEF();
  // State and pointer are cleared before Destroi, so a nested close finds nothing to do and a new
  // message gets a new window.
  if (IJanelaMensagemTEF* j = mensagemTEF_cpp::Janela()) {
    mensagemTEF_cpp::Janela() = nullptr;
    j->Destroi();
  }
}

}  // namespace tef
