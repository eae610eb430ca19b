#pragma once
// The point of sale's floating message: a small window that shows a short
// text while the printer or the card payment works, takes no focus and
// closes by itself after its timer (25 s unless the timed routine changes
// it). At most one exists. Its state lives here; the window that paints it
// is registered by the screens, and without one a headless double records
// what would be shown (tests read it).
#include <QString>
#include <QStringList>
#include <functional>

namespace tef {

struct EstadoMensagemTEF {
  bool Existe = false, Visivel = false, TimerAtivo = false;
  QString Texto;
  int IntervaloMs = 25000;
  // The timed routine's settings, kept until the window is destroyed: stay
  // on top centred on the desktop, a 10-point label aligned left, a width.
  bool Temporizada = false;
  int Largura = 442;
  // Counts the times the timer started counting anew (a show while it runs
  // with the same interval does not restart it).
  int Contagens = 0;
};

// The window of the program: shows the state, and calls FechaMensagemTEF
// when its timer fires.
class IJanelaMensagemTEF {
 public:
  virtual ~IJanelaMensagemTEF() = default;
  virtual void Mostra(const EstadoMensagemTEF& estado) = 0;
  virtual void Destroi() = 0;
};
void RegistraJanelaMensagemTEF(std::function<IJanelaMensagemTEF*()> fabrica);

void MostraMensagemTEF(const QString& texto);
void MostraMensagemTEFTempo(const QString& texto, int segundos, int largura);
void FechaMensagemTEF();

const EstadoMensagemTEF& EstadoMensagem();
// What the headless double recorded: "mostra:<texto>", "tempo:<s>:<largura>",
// "fecha".
QStringList& RegistroMensagemTEF();

}  // namespace tef
