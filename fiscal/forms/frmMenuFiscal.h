#pragma once
// The point of sale's fiscal menu: fifteen buttons for the readings, files
// and listings a fiscal application must offer. Each button acts and the
// menu closes; Esc closes it without action. The windows of the point of
// sale are opened by class name, and a button whose window this
// installation lacks stays disabled with a tooltip.
#include <QDialog>

class QPushButton;
class QWidget;
class TModeloMenu;

class TfrmMenuFiscal : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMenuFiscal(QWidget* parent = nullptr);

  QWidget* pnlBotoes = nullptr;
  QPushButton *btnLeituraX = nullptr, *btnMemoriaFiscalC = nullptr, *btnMemoriaFiscalS = nullptr,
              *btnEspelhoMFD = nullptr, *btnArquivoMFD = nullptr, *btnTabelaProdutos = nullptr,
              *btnEstoque = nullptr, *btnMovimentoEcf = nullptr, *btnMeiosPagto = nullptr,
              *btnDavEmitidos = nullptr, *btnIdentificacaoPAF = nullptr, *btnVendasPeriodo = nullptr,
              *btnIndiceProducao = nullptr, *btnParamConf = nullptr, *btnTrocoCartao = nullptr;

  void FormCreate();
  void btnMemoriaFiscalCClick(bool completa);
  void btnIdentificacaoPAFClick();
  void btnParamConfClick();
  void btnIndiceProducaoClick();
  void btnVendasPeriodoClick();
  void btnTrocoCartaoClick();
  // Opens a registered window of the point of sale by its class name.
  static void AbreFormPorNome(const QString& classe);
};

namespace fiscal {
// Registers the menu and its two dialogs by class name, and the card-change
// report the point of sale writes after a Z reduction.
void RegistraTelasMenuFiscal();
}  // namespace fiscal
