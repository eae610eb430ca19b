#pragma once
// The window messages screens and the main window exchange: a screen asks
// the main window to add it to the favourites or reports a grid double-click
// its grid did not take; the main window asks the active screen to print or
// to preview. A window that takes messages implements TReceptorMensagens.
#include <QtGlobal>

class QObject;
class QWidget;

namespace ui {

constexpr int WM_USER = 1024;
// Query windows and the header to an item sub-form: a product chosen in
// the price window's product grid (1025) or stock grid (1026), both with the
// product code; a product the header passes on (1027).
constexpr int MSG_ESCOLHE_PRODUTO = WM_USER + 1;
constexpr int MSG_ESCOLHE_PRODUTO_ESTOQUE = WM_USER + 2;
constexpr int MSG_INCLUI_PRODUTO = WM_USER + 3;
// Main window to screen: print (1029) and preview (1031).
constexpr int MSG_IMPRIMIR = WM_USER + 5;
constexpr int MSG_VISUALIZAR = WM_USER + 7;
// Screen to main window: add the active screen to the favourites (1035), a
// grid double-click that the grid did not handle (1048).
constexpr int MSG_ADICIONA_FAVORITOS = WM_USER + 11;
constexpr int MSG_DUPLO_CLIQUE_GRADE = WM_USER + 24;

// The service central and the screens it hosts (selection hubs, headers,
// partner-card sheets, the price query). These travel with two numbers:
// the entry code of the central (first) and usually a NUNOTA (second).
// Price query to a note screen: a product was picked (1025) or the picking
// ended (1026).
constexpr int MSG_PRODUTO_ESCOLHIDO = WM_USER + 1;
constexpr int MSG_FIM_ESCOLHA_PRODUTO = WM_USER + 2;
// Hub or header to central: show the note just generated (1038) and open a
// note in the header of the entry (1039).
constexpr int MSG_MOSTRA_NOTA_GERADA = WM_USER + 14;
constexpr int MSG_ABRE_NOTA = WM_USER + 15;
// Agenda sheet to central: telemarketing of the agenda's partner and call
// (1045).
constexpr int MSG_TELEMARKETING = WM_USER + 21;
// Partner-card sheets to central: show the "Lançamento" of the entry (1051).
constexpr int MSG_MOSTRA_LANCAMENTO = WM_USER + 27;
// A title double-clicked in a partner-card sheet: first to the main window
// (1062), then, when the financial movement window is open, to it: show the
// title whose NUFIN the message carries (1053).
constexpr int MSG_EXIBE_TITULO = WM_USER + 29;
constexpr int MSG_TITULO_DUPLO_CLIQUE = WM_USER + 38;

// The note header and its detail sub-forms (items, transport documents,
// collection), and the header and its host (the service central).
// Sub-form to header: items were posted or deleted (1041, handled by
// MsgItensAlterados: totals recomputed, a confirmed note re-validated).
constexpr int MSG_ITENS_ALTERADOS = WM_USER + 17;
// Sub-form to header: cancel the pending item edits while the header is
// being inserted (1042, MsgAtualizaItens).
constexpr int MSG_ATUALIZA_ITENS = WM_USER + 18;
// Header to host: the number (NUMNOTA) of the note just stored (1044,
// sent by AvisaNumeroNota).
constexpr int MSG_NUMERO_NOTA = WM_USER + 20;
// Header to host: the partner has pending orders (1046) or has none (1047)
// (sent by AvisaPedidosPendentes).
constexpr int MSG_PEDIDOS_PENDENTES = WM_USER + 22;
constexpr int MSG_SEM_PEDIDOS_PENDENTES = WM_USER + 23;
// Sub-form to header: the item count, 0 meaning "count them yourself"
// (1055, MsgContagemItens).
constexpr int MSG_CONTAGEM_ITENS = WM_USER + 31;
// Sub-form to header, before a detail row is inserted, edited or deleted:
// the header runs its edit checks and may refuse (1056, MsgPodeAlterar).
constexpr int MSG_PODE_ALTERAR = WM_USER + 32;

class TReceptorMensagens {
 public:
  virtual ~TReceptorMensagens() = default;
  // True when the window took the message. origem: the window that sent it
  // (may be nullptr).
  virtual bool RecebeMensagem(int mensagem, QWidget* origem) = 0;
  // The same with the message's two numbers (entry code and NUNOTA for the
  // central's messages); a window that reads no numbers takes it as the
  // message alone.
  virtual bool RecebeMensagemParametros(int mensagem, QWidget* origem, qint64 wParam, qint64 lParam) {
    (void)wParam;
    (void)lParam;
    return RecebeMensagem(mensagem, origem);
  }
};

// Sends a message to a window; false when the window takes no messages or
// did not take this one.
bool EnviaMensagem(QObject* destino, int mensagem, QWidget* origem = nullptr);
// Sends a message with its two numbers (see RecebeMensagemParametros).
bool EnviaMensagem(QObject* destino, int mensagem, qint64 wParam, qint64 lParam, QWidget* origem = nullptr);
// Sends a message to the process's main window (ui::JanelaPrincipal());
// false when there is none or it did not take the message.
bool EnviaMensagemPrincipal(int mensagem, QWidget* origem = nullptr);

}  // namespace ui
