#pragma once
// "Pesagem e Conferência": the weighings of trucks at the gate, one header
// per record, with the pages of its readings and of the conferences of its
// notes; the reading dialog ("Pesagem") that reads one weight from the
// serial scale or by hand; and the choice of other entries ("Seleção para
// outras entradas"). The rules are those of logistics/weighing/pesagemCarga.
#include <memory>

#include "base/TovOkCan.h"
#include "base/forms/f1DBN.h"
#include "logistics/weighing/pesagemCarga.h"
#include "platform/ui/Mensagens.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TModeloMenu;
class TTovDBEdit;
class TTovGrade;
class TTovQuery;
namespace balanca {
class TConexaoBalanca;
struct Leitura;
}  // namespace balanca
namespace pescarga {
class TTicketPesagem;
}

inline constexpr int kCodigoTelaPesConfOC = 22500;

// The reading dialog of one weighing.
class TfrmGetPeso : public TfTovOkCan {
  Q_OBJECT
 public:
  TfrmGetPeso(pescarga::TPesagemCarga& pesagem, qint64 nuPesagem, QWidget* parent = nullptr);
  ~TfrmGetPeso() override;

  // Decides the reading, shows the rows' weights and the expected weight,
  // and starts the reading (the scale, or by hand when ticked).
  void FormShow();
  void LeituraAutomatica();
  void LeituraManual();
  void chkPesagemManualClick(bool marcado);
  // Shows a reading of the scale in the edit of the reading due.
  void MostraPeso(const balanca::Leitura& leitura);
  void ediPesoBrutoChange();
  // Stores the reading; the dialog closes with OK only when it was stored.
  void btnOKClick();
  void btnCancelaClick();
  balanca::TConexaoBalanca* Conexao() const { return conexao_.get(); }

  QLabel *ediNroPesagem = nullptr, *lblSequencia = nullptr;
  QLineEdit *ediPesoBruto = nullptr, *ediTara = nullptr, *ediPesoLiq = nullptr, *ediPrevisto = nullptr,
            *ediDiferenca = nullptr;
  QRadioButton *radBalanca1 = nullptr, *radBalanca2 = nullptr;
  QCheckBox* chkPesagemManual = nullptr;
  QPushButton* btnSair = nullptr;

  pescarga::Leitura Leitura;
  std::optional<num::Decimal> Previsto;
  QString Manual;  // 'S' ticked, 'N' unticked, empty before
  QChar StatusAntes = u'S';

 private:
  QLineEdit* EditDevido() const;
  pescarga::TPesagemCarga& pesagem_;
  std::unique_ptr<balanca::TConexaoBalanca> conexao_;
};

// The choice of a note or one of its items that came back on the truck.
class TfrmPesqNotaPes : public TfTovOkCan {
  Q_OBJECT
 public:
  TfrmPesqNotaPes(pescarga::TPesagemCarga& pesagem, qint64 nuPesagem, int codEmp, QWidget* parent = nullptr);
  void btnAplicarClick();
  void griPesagensDblClick();
  void wwDBGrid1DblClick();

  QLineEdit* pesChave = nullptr;
  QPushButton* btnAplicar = nullptr;
  TTovGrade *griNotas = nullptr, *griItens = nullptr;
  TTovQuery *queNotas = nullptr, *queItens = nullptr;
  bool Incluiu = false;

 private:
  void AbreItens();
  pescarga::TPesagemCarga& pesagem_;
  qint64 nuPesagem_;
  int codEmp_;
};

class TfrmPesConfOC : public Tf1DBN, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  explicit TfrmPesConfOC(QWidget* parent = nullptr);
  ~TfrmPesConfOC() override;

  void FormCreate() override;
  void FormClose() override;
  void dsetSingleBeforeEdit() override;
  void dsetSingleBeforePost() override;
  void dsetSingleAfterPost() override;
  // The header follows its type: which link is typed, which pages show;
  // the type is frozen once the weighing has rows, the link once row 1
  // holds its closing reading.
  void AjustaTipoPesagem();
  // The vehicle's default driver when none is typed.
  void PreencheMotorista();
  // The status written by the weighing itself (a finished header too).
  void GravaStatus(QChar status);
  // The list of weighings printed or previewed ("Pesagens e Conferências").
  void ImprimeLista(bool imprimir);
  bool RecebeMensagem(int mensagem, QWidget* origem) override;
  // The search windows of the header's codes: the chosen row's code goes
  // into the header (put in edit state when it is not).
  void looVeiculoCustomDlg();
  void looMotoristaCustomDlg();
  void looEmpresaCustomDlg();
  void looTipPesagemCustomDlg();
  void looVincCustomDlg();
  // The ticket's items of the properties menu.
  void mnuModeloClick();
  void mnuModificarClick();
  void btnAplicarClick();
  void btnFiltrarClick();
  // The reading cycle (the insert of the readings grid).
  void Pesar();
  void ExcluiUltima();
  void mnuExclusaoParcialClick();
  void IncluiOutraEntrada();
  void AbreDetalhes();
  // The header read again after the weighing changed it.
  void RecarregaCabecalho();
  void AtualizaTicket();
  // "Visualizar Ticket..." / "Imprimir Ticket..." and the button.
  void ImprimeTicket(bool imprimir);

  QPushButton *btnAplicar = nullptr, *btnFiltrar = nullptr, *btnPesar = nullptr, *btnExcluir = nullptr,
              *btnParcial = nullptr, *btnTicket = nullptr, *btnIncluirOutra = nullptr;
  QLabel* lblStatus = nullptr;
  TTovDBEdit *pesVeiculo = nullptr, *pesMotorista = nullptr, *pesTipoPesagem = nullptr, *pesOC = nullptr,
             *pesNota = nullptr;
  QAction *mnuModelo = nullptr, *mnuModificar = nullptr, *mnuVerTicket = nullptr, *mnuImpTicket = nullptr;
  TTovQuery *queTGFPEI = nullptr, *queEntrada = nullptr, *queSaidas = nullptr, *queOutrasEnt = nullptr;
  TTovGrade *griPesagens = nullptr, *griEntradas = nullptr, *griSaidas = nullptr, *griDev = nullptr;
  QWidget *tbsPesagens = nullptr, *tbsEntrada = nullptr, *tbsSaida = nullptr, *tbsOutras = nullptr;
  std::unique_ptr<pescarga::TPesagemCarga> Pesagem;
  std::unique_ptr<pescarga::TTicketPesagem> Ticket;
  // The dialog's hook (tests drive the dialog before it runs modally).
  std::function<int(TfrmGetPeso&)> MostraLeitura;

 private:
  qint64 NuPesagem() const;
  QStringList sqlOriginal_;
  std::optional<qint64> vinculoAnterior_;
  bool gravandoStatus_ = false;
  QWidget *rotuloOC_ = nullptr, *rotuloNota_ = nullptr;
  void Procura(const char* campo, const QString& sql, const QList<QPair<QString, db::BoundValue>>& binds,
               const QString& titulo, const char* coluna);
};

// Registers the window in the menu model and the class registry.
void RegistraTelaPesConfOC(TModeloMenu& modelo);
