#pragma once
// The preference dialogs of the partner card's financial sheet:
// "Preferências" (TfrmAgenFinPr) edits the row colours and display options
// of a key, its variant "Pref. Ficha Parc. - Financeiro"
// (TfrmFCFinanceiroPrefer) those of the sheet, which may borrow the
// financial agenda's; "Preferências - Ficha de Parceiros - Financeiro"
// (TfrmPrefESTCFCFI) edits the sheet's default due-date interval.
#include <functional>
#include <optional>

#include "base/TovOkCan.h"
#include "platform/ui/CoresVcl.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TAgendaFinPref;

class TfrmAgenFinPr : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmAgenFinPr(QWidget* parent = nullptr, const QString& chave = QLatin1String("FRMAGENFINPR"));

  QString Chave;
  QCheckBox *chkExibeProvisao = nullptr, *chkFloat = nullptr, *chk3D = nullptr, *chkMarcas = nullptr,
            *chkEscalaDeMil = nullptr, *chkNaoMostrarDecResult = nullptr, *chkUsarCoresAgenFinan = nullptr;
  // The four samples and the three two-part settlement samples.
  QLabel *pnlAPagar = nullptr, *pnlAReceber = nullptr, *pnlPagos = nullptr, *pnlRecebidos = nullptr;
  QLabel *pnlAtrasadas = nullptr, *pnlAtrasadasE = nullptr, *pnlAtrasadasD = nullptr;
  QLabel *pnlAntecipadas = nullptr, *pnlAntecipadasE = nullptr, *pnlAntecipadasD = nullptr;
  QLabel *pnlFuturas = nullptr, *pnlFuturasE = nullptr, *pnlFuturasD = nullptr;
  QPushButton* btnPadrao = nullptr;

  // The colours on screen.
  struct TCoresTela {
    ui::TCor APagarFundo, APagarFonte, AReceberFundo, AReceberFonte, PagosFundo, PagosFonte, RecebidosFundo,
        RecebidosFonte, AtrasadasFonte, AntecipadasFonte, BaixaFuturaFonte;
  } Cores{};

  // Shows the colours and options stored under the key.
  void MostraPreferencias();
  // With "Usar as Cores da Agenda Financeira?" ticked: the agenda's colours
  // and options, the sheet's key, the chart and grid boxes cleared.
  void AplicaCoresAgenda();
  void btnPadraoClick();
  // A colour button: the sample (0 A Pagar, 1 A Receber, 2 Pagos, 3
  // Recebidos, 4 late, 5 early, 6 future settlements) and background or font.
  void CorClick(int amostra, bool fundo);
  // Stores the eleven colours and seven flags of the screen under the key.
  void btnOKClick();

  // The colour chooser (tests answer without a person): the chosen colour,
  // or nothing when cancelled.
  static std::function<std::optional<ui::TCor>(ui::TCor inicial)> EscolheCor;
  // How the dialog is shown (tests answer without a person).
  static std::function<int(TfrmAgenFinPr&)> ExecutaModal;

 protected:
  void PintaAmostras();
  void Le(const TAgendaFinPref& p);
};

class TfrmFCFinanceiroPrefer : public TfrmAgenFinPr {
  Q_OBJECT
 public:
  explicit TfrmFCFinanceiroPrefer(QWidget* parent = nullptr);
};

class TfrmPrefESTCFCFI : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmPrefESTCFCFI(QWidget* parent = nullptr);

  QString Chave;
  QComboBox* cmbTipoVencto = nullptr;
  QGroupBox* grpPersonalizado = nullptr;
  QSpinBox *edtUltimos = nullptr, *edtProximos = nullptr;

  void FormShow();
  void cmbTipoVenctoChange();
  void btnOKClick();
  // Shows the dialog for the key; true when it ended with OK.
  bool Executa(const QString& chave);
  // How the dialog is shown (tests answer without a person).
  static std::function<int(TfrmPrefESTCFCFI&)> ExecutaModal;
};
