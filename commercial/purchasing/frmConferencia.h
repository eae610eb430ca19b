#pragma once
// "Conferência": the check of the pending items of one note or order, or of
// several, by reading bar codes; OK records it (see conferenciaPedidos.h).
// The window only wires the checking rules to its controls.
#include <QString>
#include <functional>
#include <memory>

#include "base/TovOkCan.h"
#include "base/servicos/IFrmConferencia.h"
#include "commercial/purchasing/conferenciaPedidos.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class TNavegadorGrade;

// The sound of a reading's warning: played from the configured file, never
// changing the system volume. Tests put a silent one in place.
class TSomConferencia {
 public:
  virtual ~TSomConferencia() = default;
  virtual void Toca(const QString& arquivo);
  static TSomConferencia& Atual();
  static void Define(std::unique_ptr<TSomConferencia> som);
};

class TfrmConferenciaJanela : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmConferenciaJanela(QWidget* parent = nullptr);

  confbarras::TConferenciaPedidos Conf;

  QLineEdit* ediCodBarra;
  QPushButton* btnIncluir;
  QTableWidget* gri1;
  TNavegadorGrade* navConf;
  QLabel* labTotal;
  QLabel* labRestante;
  QLabel* pnlImagem;
  QMenu* popProdutos;
  QAction *mnuZerarTodos, *mnuZerarProduto, *mnuSubtrair, *mnuCortar, *mnuCancelarCorte;
  bool ColunasPedido = false;

  // One note: the caption, the earlier check (cleared by OK after the
  // question under ZERARCONF) and its lines.
  void PreparaNota(qint64 nuNota, const QString& numNota, QChar tipMov);
  // Several notes: their pending products.
  void PreparaNotas(const QList<qint64>& notas, const QString& numero);
  // A reading of the bar-code field (Enter, "Incluir", or the configured
  // length arrived).
  void LeCodigoBarra();
  void ediCodBarraChange(const QString& texto);
  // The grid's "Conferido" tick and typed quantity.
  void MarcaConferido(int linha, bool marcado);
  void DigitaQuantidade(int linha, const QString& texto);
  void btnOKClick();
  // "Nota não aprovada." / "Pedido não aprovado." after an unapproved check.
  void AvisaNaoAprovada();
  // After OK on the one-note road: an order left unapproved has its missing
  // products listed in the price and stock query, then the warning.
  void AposOk();
  // Under ZERARCONF: whether the note's earlier check is to be cleared (asked
  // when there is one; always with CONFCORTEPREVIO).
  static bool LimparAnterior(confbarras::TConferenciaPedidos& c, qint64 nuNota);
  void Atualiza();

 private:
  void AvisoErro(const QString& texto);
  void MostraImagem();
  bool preenchendo_ = false;
};

// The service the selection hub and the note header call.
class TfrmConferenciaServico : public TfrmConferencia {
 public:
  using TfrmConferencia::TfrmConferencia;
  void GravarConferencia(qint64 nuNota) override;
  bool ConferirPedidos(const QList<qint64>& notas, const QString& numero, bool regraConferencia) override;
  void ConferirNota(qint64 nuNota, const QString& numNota, QChar tipMov) override;
};

// Registers the checking service and the window's class name.
void RegistraConferencia();
