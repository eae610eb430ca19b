#include "pos/cash/forms/frmFechaCaixa.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmEcfVex.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace frmFechaCaixa {
constexpr int kCodigoTela = 20125;
}

TfrmFechaCaixa::TfrmFechaCaixa(QWidget* parent) : TfTovOkCan(parent), Fechamento(DmTSI()) {
  setObjectName(QStringLiteral("frmFechaCaixa"));
  setWindowTitle(QStringLiteral("Fechamento de caixa"));
  HelpContext = 1501;
  auto* campos = new QFormLayout(pnlCentro);
  lblAbertura = new QLabel(pnlCentro);
  lblAbertura->setObjectName(QStringLiteral("lblAbertura"));
  lblConta = new QLabel(pnlCentro);
  lblConta->setObjectName(QStringLiteral("lblConta"));
  campos->addRow(QStringLiteral("Data de Abertura:"), lblAbertura);
  campos->addRow(QStringLiteral("Conta:"), lblConta);
  btnOK->setText(QStringLiteral("&Fechar o caixa"));
  btnOK->setMinimumWidth(btnOK->fontMetrics().horizontalAdvance(btnOK->text()) + 24);
  btnCancela->setText(QStringLiteral("Sai&r"));
  Fechamento.PerguntaReducaoZ = [] {
    return ui::Ui().MessageBox(QStringLiteral("Deseja emitir redução Z?"), QStringLiteral("A T E N Ç Ã O ! ! !"),
                               ui::MB_YESNO | ui::MB_ICONWARNING | ui::MB_DEFBUTTON2) == ui::IDYES;
  };
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  TDmTSI& dm = DmTSI();
  btnOK->setVisible(Fechamento.PodeFechar());
  if (dm.ParamLogico(QStringLiteral("VORDALINE")) == QLatin1String("S")) btnOK->setDefault(false);
}

void TfrmFechaCaixa::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  if (Fechamento.Carrega()) {
    lblAbertura->setText(Fechamento.Abertura.toString(QStringLiteral("dd/MM/yyyy")));
    lblConta->setText(QString::number(Fechamento.Conta));
  }
  if (DmTSI().ParamLogico(QStringLiteral("VORDALINE")) == QLatin1String("S")) btnCancela->setFocus();
}

void TfrmFechaCaixa::btnOKClick() {
  TDmTSI& dm = DmTSI();
  int resultado = ui::mrOk;
  try {
    TdmEcfVex* ecf = dm.UsaECF ? dm.PegaDmEcf() : nullptr;
    Fechamento.Fecha(ecf);
  } catch (const EAbort&) {
    resultado = ui::mrCancel;
  } catch (const Exception& e) {
    ui::MessageDlg(e.Message(), ui::MsgDlgType::Error, ui::mbOK);
    resultado = ui::mrCancel;
  }
  dm.CaixaAberto = 0;
  done(resultado);
}

void RegistraFechamentoCaixa(TModeloMenu& modelo) {
  modelo.RegistraTela(20, frmFechaCaixa::kCodigoTela, {QStringLiteral("Ponto de Venda"), QStringLiteral("Fechamento de Caixa")},
                      QStringLiteral("TfrmFechaCaixa"));
  ui::RegistraClasse(QStringLiteral("TfrmFechaCaixa"), [](QWidget* p) -> QWidget* { return new TfrmFechaCaixa(p); });
}
