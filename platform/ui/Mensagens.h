#pragma once
// The window messages screens and the main window exchange: a screen asks
// the main window to add it to the favourites or reports a grid double-click
// its grid did not take; the main window asks the active screen to print or
// to preview. A window that takes messages implements TReceptorMensagens.
class QObject;
class QWidget;

namespace ui {

constexpr int WM_USER = 1024;
// Main window to screen: print (1029) and preview (1031).
constexpr int MSG_IMPRIMIR = WM_USER + 5;
constexpr int MSG_VISUALIZAR = WM_USER + 7;
// Screen to main window: add the active screen to the favourites (1035), a
// grid double-click that the grid did not handle (1048).
constexpr int MSG_ADICIONA_FAVORITOS = WM_USER + 11;
constexpr int MSG_DUPLO_CLIQUE_GRADE = WM_USER + 24;

class TReceptorMensagens {
 public:
  virtual ~TReceptorMensagens() = default;
  // True when the window took the message. origem: the window that sent it
  // (may be nullptr).
  virtual bool RecebeMensagem(int mensagem, QWidget* origem) = 0;
};

// Sends a message to a window; false when the window takes no messages or
// did not take this one.
bool EnviaMensagem(QObject* destino, int mensagem, QWidget* origem = nullptr);
// Sends a message to the process's main window (ui::JanelaPrincipal());
// false when there is none or it did not take the message.
bool EnviaMensagemPrincipal(int mensagem, QWidget* origem = nullptr);

}  // namespace ui
