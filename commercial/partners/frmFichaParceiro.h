#pragma once
// "Ficha de Parceiros": the partner card. The user types a partner code and
// presses one of the numbered sheet buttons; the card validates the
// partner (its access letters included), creates each sheet once through
// the sheet registry, docks it, hands it the partner and forwards print and
// preview to the sheet on view. The window is registered by the class name
// "TfrmFichaParceiro"; earlier screens reach it through the service of
// base/servicos/IFrmFichaParceiro.h.
#include <QDateTime>
#include <QPointer>
#include <array>
#include <functional>

#include "base/forms/tovr1DB.h"
#include "base/servicos/IFrmFichaParceiro.h"
#include "platform/ui/Mensagens.h"

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QToolButton;
class TFolhaFicha;
class TPesqEdit;
class TModeloMenu;
namespace db {
class Query;
}

class TfrmFichaParceiroJanela : public TfTovr1DB, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  // How a sheet button behaves with an empty code, and how the sheet takes
  // the partner.
  enum class Vazio { Validacao, SoFoco, FocoErro, Nada };
  enum class Carga { Padrao, SemFlag, CodigoDigitado, Nenhuma };
  enum class Direitos { Nenhum, Permite, Recusa };
  struct TLinhaFicha {
    const char* botao;    // the button's component name
    const char* legenda;  // its caption
    const char* folha;    // the sheet's name in the registry (empty: no sheet)
    const char* sufixo;   // the caption's suffix (empty: unchanged)
    Vazio vazio;
    Carga carga;
    Direitos direitos;
    bool recarregaAoSair;  // reloaded when the code edit is left
  };
  // The dispatch table, in the buttons' order.
  static const std::array<TLinhaFicha, 14>& TabelaFichas();

  explicit TfrmFichaParceiroJanela(QWidget* parent = nullptr);
  ~TfrmFichaParceiroJanela() override;

  QWidget* pnlTree = nullptr;
  QGroupBox* gruParceiro = nullptr;
  TPesqEdit* pesParceiro = nullptr;
  QLabel* labParceiro = nullptr;
  std::array<QToolButton*, 14> Botoes{};
  QButtonGroup* grpBotoes = nullptr;
  QWidget *scbALL = nullptr, *scbInvisivel = nullptr;
  QAction *popExibirPorMatriz = nullptr, *popProdParc = nullptr;
  db::Query* quedCli = nullptr;
  std::array<QPointer<TFolhaFicha>, 14> Folhas;

  bool FichaAtiva = false;
  bool UsaRazaoSocial = false;
  int LinhaCodParc = -1;
  Qt::WindowStates EstadoJanela;
  QString TituloBase = QStringLiteral("Ficha de Parceiros");
  QString TopConsigVenda, TopConsigCompra;

  void FormCreate() override;
  void FormClose() override;
  void AbreFichaParceiro(qint64 codParc);
  // False when the code is no visible partner (the label says why).
  bool ValidaParceiro(const QString& texto);
  // The click of the sheet button of index i of the table.
  void spdClick(int i);
  void MostraFicha(TFolhaFicha* folha);
  void pesParceiroExit();
  void popExibirPorMatrizClick();
  // "Produtos do Parceiro...": the products linked to the typed partner.
  void popProdParcClick();
  // How that dialog is shown (tests answer without a person).
  static std::function<int(class TfrmProdPParc&)> ExecutaProdPParc;
  void WMImprimir();
  void WMVisualizar();
  void CarregaPreferencias();
  void SalvaPreferencias();
  bool RecebeMensagem(int mensagem, QWidget* origem) override;
  // WM_USER + 21 from the agenda: the call's partner, its telemarketing
  // sheet and the call (wParam = NUREL).
  bool RecebeMensagemParametros(int mensagem, QWidget* origem, qint64 wParam, qint64 lParam) override;
  void AbreChamada(qint64 codParc, qint64 nuRel, const QDateTime& dhChamada);
  // The index of the button that is down (-1: none).
  int BotaoAbaixado() const;
  TFolhaFicha* FolhaEmVista() const;

 private:
  void Encaminha(bool imprimir);
};

// The card's service: the open card, or a new one, shows the partner; the
// sheets the service central hosts are made by name.
class TFichaParceiroServico : public TfrmFichaParceiro {
 public:
  using TfrmFichaParceiro::TfrmFichaParceiro;
  void MostraParceiro(qint64 codParc) override;
  QWidget* CriaFolha(const QString& folha, QWidget* pai, qint64 codParc) override;
  bool TemFolhas() const override;
  bool TemFolha(const QString& folha) const override;
  void DireitosFolha(const QString& folha, QWidget* feita, bool& incluir, bool& excluir) const override;
  // The card other subsystems find open (cleared when it closes).
  static QPointer<TfrmFichaParceiroJanela>& Aberta();
};

// Registers the card by class name, its service and its menu entry
// (program start).
void RegistraFichaParceiro(TModeloMenu& modelo);
