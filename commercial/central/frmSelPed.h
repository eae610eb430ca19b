#pragma once
// The order selection ("Seleção de Pedido"): the selection hub for sales
// orders (P) and purchase orders (O). Besides the hub's invoicing it offers
// direct invoicing through `btnFaturamento` after the pre-invoicing checks
// (partner block, overdue payments and titles with their release of event
// 22, invoicing kind, freight apportionment of the load orders, pending
// releases, purchase permission, currency value), marking orders not
// pending, and the validation of the marked orders into a text log with the
// confirmation of the clean ones.
//
// Sources: frmSelPed.cpp (creation, menu state, marking not pending,
// validation), frmSelPedFaturamento.cpp (the checks and invoicing entries).
// The rules without widgets are in pedidosRegras.h.
#include <QVariantMap>
#include <functional>

#include "commercial/central/frmSelecao.h"
#include "platform/num/Decimal.h"

class QCheckBox;
class QColor;
class QPushButton;
class TTovQuery;
namespace db {
class Field;
class UpdateSQL;
}  // namespace db
class TfrmNomeArqTexto;
class TfrmVendaCasadaPedidos;
class TfrmSituacaoPedidoOtica;
class TfrmCabGerGarantia;

class TfrmSelPed : public TfrmSelecao {
  Q_OBJECT
 public:
  TfrmSelPed(QWidget* dono, QChar letra, QScrollArea* host = nullptr);

  // ---- state read at creation --------------------------------------------------------
  bool ValPedAtraso = false;     // VALPEDATRASO
  bool ExibMotBloq = false;      // EXIBMOTBLOQ (only without VALPEDATRASO)
  bool ValQtdTitVenc = false;    // VALQTDTITVENC
  bool TravaFatRatFre = false;   // TRAVAFATRATFRE
  bool FatEstoque = false;       // sales orders with FATEST-RESERV = "N"
  bool LiberacaoLimites = false;  // the limit-release option
  QString DirLog, ArquivoLog;    // the validation log's folder and file (user settings)

  // ---- controls ----------------------------------------------------------------------
  QPushButton* btnFaturamento = nullptr;  // "Fat.Diret&o"
  // "Vinc.Caixas": the box-linking dialog of the current order, offered with
  // "Vincular Caixas a Pedidos..." and enabled for an order not confirmed.
  QPushButton* btnFatPorCaixa = nullptr;
  void btnFatPorCaixaClick();
  QAction *mnuMarcacomonopendente = nullptr, *popFaturamento = nullptr, *popFaturarPedido = nullptr,
          *popValidarSilencioso = nullptr, *popVendasCasadas = nullptr, *VerStatusPedidoOtica = nullptr,
          *popFatEmEstoque = nullptr, *popFatAgrupParcDiv = nullptr, *popFatServTotal = nullptr,
          *popGerarGarantia = nullptr;

  // ---- menu state --------------------------------------------------------------------
  // The enabling of the order pop-up's entries for the current order.
  void popItemPopup();
  // The direct-invoicing entry and button after the list opens or moves and
  // after every invoicing.
  void AtualizaBotoesFaturamento();

  // ---- marking not pending -----------------------------------------------------------
  void mnuMarcacomonopendenteClick();

  // ---- invoicing (frmSelPedFaturamento.cpp) ------------------------------------------
  // The checks before any invoicing of the marked orders; each refusal
  // raises with its message.
  void ValidaFaturamento();
  void ValidaTitulosVencidos(const QList<qint64>& notas);
  void ValidaTipoFaturamento(const QList<qint64>& notas);
  void ValidaRateioFrete(const QList<qint64>& notas);
  // Direct invoicing ("Faturar &Direto (com emissão da nota)...") and the
  // button that runs it.
  void popFaturamentoClick();
  void btnFaturamentoClick();
  // "Faturar pelo Estoque...": the billing module's stock mode for the run.
  void popFatEmEstoqueClick();
  // "Faturar p/empresa/matriz Diversos ": grouped by branch partner.
  void popFatAgrupParcDivClick();
  // "Faturar Serviços marcados p/Faturar Total": one order, every pending
  // item cut but the services invoiced whole, then invoiced and opened.
  void popFatServTotalClick();
  // "Faturar com Corte..." runs direct invoicing. "Faturar Destinatário...":
  // the recipient checks, then the checks and the invoicing with the
  // destination dialog; offered when TOPFATCPAVDA lists TOPs, enabled when
  // every marked order's TOP is among them.
  QAction *popFaturarComCorte = nullptr, *popFaturarDestinatario = nullptr;
  void popFaturarDestinatarioClick();
  // "Faturar pelo Estoque deixando pendente...": the billing module's stock
  // and leave-pending modes; refused for an order whose TOP marks orders not
  // pending when invoiced with cut. Confirms the notes with FATESTPENDCONF
  // (not with FATESTPENDDIR), otherwise opens the generated note.
  void popFatEmEstoqueDeixandoPendenteClick();
  // "Faturar &Direto agrupando Boleto...": direct invoicing in the billing
  // module's grouped-boleto mode (each order billed by itself).
  void popFaturarAgrupandoBoletoClick();
  // "Fat.Direto como DANFE de Segurança...": the button's invoicing with the
  // hub's security-DANFE flag on for its duration; offered while the button
  // is visible and enabled, captioned after it.
  void popFaturarDiretoComoDanfeSegurancaClick();
  bool FatEstPendConf = false;
  // Entries whose billing modes are not built yet: shown disabled.
  QAction *popFatEmEstoqueDeixandoPendente = nullptr, *popFaturarAgrupandoBoleto = nullptr,
          *popFaturarDiretoComoDanfeSeguranca = nullptr;
  QString TOPsFatDestinatario;  // TOPFATCPAVDA
  // "Faturar..." and the hub's button: the checks, then the hub's invoicing.
  void btnFaturarClick() override;
  // The pending-releases window over a key list; true when it found some
  // (tests answer it).
  std::function<bool(const QString& chaves)> ExibePendentes;
  // The release request of event 22 for an order over its overdue-titles
  // limit (tests answer it; by default the request dialog).
  std::function<void(qint64 nuNota, num::Decimal limite, num::Decimal vencidos)> SolicitaLiberacao;

  // ---- validation --------------------------------------------------------------------
  void popValidarSilenciosoClick() { ValidarPedidosSelecionados(); }
  // Validates the marked orders, confirms those without problems and writes
  // the log; answers the log's path.
  QString ValidarPedidosSelecionados();
  std::function<bool(TfrmNomeArqTexto&)> MostraNomeArquivo;  // tests answer it

  // ---- service capacity ------------------------------------------------------------
  // "Exibir capacidade de atendimento...": the linked-sales window over the
  // marked orders.
  void popVendasCasadasClick();
  std::function<void(TfrmVendaCasadaPedidos&)> MostraVendasCasadas;  // tests answer it

  // "Ver Situação do Pedido (Ótica/Lab.)..." (F12): the lab steps of the
  // current order, and its cancellation.
  void VerStatusPedidoOticaClick();
  std::function<int(TfrmSituacaoPedidoOtica&)> MostraSituacaoOtica;  // tests answer it

  // "Gerar Garantia...": the marked orders of one partner and exchange
  // product, confirmed on an indexing TOP and without a guarantee, into one
  // guarantee (the dialog shown by MostraGarantia in tests).
  void popGerarGarantiaClick();
  std::function<bool(TfrmCabGerGarantia&)> MostraGarantia;

  // ---- item panel and cutting (frmSelPedItens.cpp) -----------------------------------
  // Cutting is allowed with the crop or grain-storage option or the insert
  // right on "TfrmCortePedidos": the item grid takes cuts (QTDCONFERIDA) and
  // the "Fica Pendente" flag (FATURAR), written through updCorte.
  bool PermiteCorte = false, OpcaoSafra = false;
  db::UpdateSQL* updCorte = nullptr;
  QAction *popFicaPendente = nullptr, *popVerObs = nullptr;
  void CriaCorte();
  void CriaPainelItens();
  void queGriBeforeEdit();
  void queGriAfterEdit();
  // The checks of a cut typed in QTDCONFERIDA (a refusal keeps the old value).
  void queGriQTDCONFERIDAValida(db::Field& campo);
  QString queGriQTDCONFERIDAGetText(const db::Field& campo) const;
  void queGriBeforePost();
  // The cut applied in one transaction and passed to the kit components.
  void queGriAfterPost();
  void popCortePopup();
  void popFicaPendenteClick();
  void popVerObsClick();
  void griAPKeyPress(int tecla);
  // The items of several marked orders grouped by product ("Agrupar
  // Produtos", ticked by default), read-only; one order at a time otherwise.
  QCheckBox* chkAgrupar = nullptr;
  TTovQuery* queGriAgrupado = nullptr;
  QStringList SQLGriAgrupado;  // the grouped query's text as defined
  bool Agrupado = false;       // the grid shows the grouped items
  // Rebuilds the item panel (after the list opens, on "Agrupar Produtos",
  // on a click in the order grid while grouping and on "Ver Produtos").
  void MontaGradeItens();
  void chkAgruparClick();
  void griSelMouseUp();
  // The title of the item grid's sort column while the items are not
  // grouped: the active-caption background ascending, the button shadow
  // descending, the caption-text font; false for any other title.
  bool griAPCalcTitleAttributes(const QString& campo, QColor& fundo, QColor& fonte) const;
  // "Ver Produtos" (in place of the hub's): the item panel shown and
  // rebuilt, or hidden with its items closed.
  void popVerProdutosClick();
  // Estoque (the available stock) and Saldo of an item row of either query;
  // Quantidade shown "0" for items not pending.
  void CalculaEstoqueSaldo(db::DataSet& ds);
  // The control column of the item grids after the current item's product:
  // its caption by the product's control kind, hidden without UTILIZACONTROLE.
  void queGriProdutoChange(db::DataSet& ds);
  // The item grid's colours (in place of the hub's): the button face where
  // nothing can be typed, red for inactive products.
  void AplicaCoresItens();

  // ---- storage entries (frmSelPedArmazem.cpp) -----------------------------------------
  // "Excluir Pesagem...": offered with the crop option on the entries'
  // selection (tag 9), enabled for an order whose TOP is in TOPROMANEIO;
  // one note at a time, through the weighing module.
  QAction* mnuExcluirPesagem = nullptr;
  void mnuExcluirPesagemClick();
  // "Gravar Observação Notas": one observation for every marked note, and
  // their confirmation when asked, in one transaction.
  QAction* mnuGravarObsNotasTransf = nullptr;
  void mnuGravarObsNotasTransfClick();
  // "Gerar Sub-Procuração...": one power of attorney invoiced on its own
  // TOP, the note generated opened in the central.
  QAction* mnuGerarSubProcuracao = nullptr;
  void mnuGerarSubProcuracaoClick();
  void CriaAcoesArmazem();
  // The entries the screen keeps hidden when shown, and the weighing entry
  // by the crop option and the tag.
  void FormShowPedidos();
  // "Excluir Pesagem..." after each move: the order's TOP in TOPROMANEIO.
  void AtualizaAcoesArmazem();

  // ---- order list columns ------------------------------------------------------------
  // "Exibir Peso/M3" (ticked by default): the orders' gross weight ("Peso
  // Digitado") and volume ("Metros Cúbicos"); "Exibir % Faturado": the share
  // of the order's value already delivered. Each toggle reapplies the filters;
  // both are kept in the user's settings (ExibePesoM3, ExibPercFat).
  QAction *popExPeM3 = nullptr, *popExibPercFaturado = nullptr;
  void popExPeM3Click();
  void popExibPercFaturadoClick();
  // The computed columns put in the list before it opens.
  void queSelBeforeOpen(db::DataSet& ds);
  // Weight and volume titles sort by NUNOTA.
  void griSelTitleButtonClick(const QString& campo) override;
  // The sort expressions of the computed columns as they stand.
  void AjustaOrigensColunas();

  // ---- settings ----------------------------------------------------------------------
  void CarregaConfiguracaoPedidos();
  void SalvaConfiguracaoPedidos();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // The order row the actions decide on, read again from the database:
  // header, partner and TOP version columns.
  QVariantMap DadosPedido(qint64 nuNota) const;
  // The marked orders' NUNOTAs (the current row marked first when none is).
  QList<qint64> NotasMarcadas();
  // Runs an invoicing entry with btnFaturamento disabled, and refreshes the
  // buttons afterwards whatever happens.
  void ComBotaoFaturamento(const std::function<void()>& acao);
};

// The hub of a letter as the central makes it: the order selection for P
// and O, the note selection for V and C, the plain hub for the others.
TfrmSelecao* CriaSelecaoPedidos(QWidget* dono, QChar letra, QScrollArea* host);
