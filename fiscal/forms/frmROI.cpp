// The ROI file window and the transfer of its files.
#include "fiscal/forms/frmROI.h"

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>

#include "base/DmTSI.h"
#include "base/ftp.h"
#include "base/security/modeloMenu.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ClassRegistry.h"

TfrmROI::TfrmROI(QWidget* parent) : TfrmSintegra(parent) {
  mnuTransferirArquivo = new QAction(QStringLiteral("&Trasferir arquivo..."), this);
  mnuTransferirArquivo->setObjectName(QStringLiteral("mnuTransferirArquivo"));
  mnuTransferirArquivo->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
  addAction(mnuTransferirArquivo);
  popOpcoes->addAction(mnuTransferirArquivo);
  AjustaROI();
  connect(mnuTransferirArquivo, &QAction::triggered, this, [this] {
    try {
      mnuTransferirArquivoClick();
    } catch (const Exception& e) {
      ui::MessageDlg(e.Message(), ui::MsgDlgType::Error, ui::mbOK);
    }
  });
}

void TfrmROI::FormCreate() {
  TfrmSintegra::FormCreate();
  AjustaROI();
}

void TfrmROI::AjustaROI() {
  setWindowTitle(QStringLiteral("Geração de arquivos - ROI"));
  // The purposes of a ROI file, from "Normal".
  static const char* const finalidades[] = {"Normal", "Retificação", "Cancelamento"};
  const QList<QAbstractButton*> botoes = grpFinalidade->buttons();
  if (botoes.size() != 3 || botoes[2]->text() != QString::fromUtf8(finalidades[2])) {
    for (QAbstractButton* b : botoes) {
      grpFinalidade->removeButton(b);
      delete b;
    }
    auto* grade = qobject_cast<QGridLayout*>(radFinalidade->layout());
    for (int i = 0; i < 3; ++i) {
      auto* r = new QRadioButton(QString::fromUtf8(finalidades[i]), radFinalidade);
      grpFinalidade->addButton(r, i);
      grade->addWidget(r, i, 0);
    }
  }
  grpFinalidade->button(0)->setChecked(true);
  // Exits only; the filters, the nature of the operations, the optional
  // registers and the file name are not asked.
  chkEntrada->setChecked(false);
  chkSaida->setChecked(true);
  for (QCheckBox* c : {chkSubsTrib, chkImpFiscal, chkReg74}) c->setChecked(false);
  for (const char* nome : {"chk88RestituicaoIcmsSt", "chk88sp2", "chk88SP5"})
    findChild<QCheckBox*>(QLatin1String(nome))->setChecked(false);
  for (const char* nome : {"grpFiltros", "labArqEntrada"}) findChild<QWidget*>(QLatin1String(nome))->setVisible(false);
  radIdentNatureza->setVisible(false);
  grpOpcionais->setVisible(false);
  ediArqEntrada->setVisible(false);
  mnuCustoInventario->menuAction()->setVisible(false);
  // The period takes the filters' place; the purpose goes under it, above
  // the contact and the folder.
  if (auto* raiz = qobject_cast<QBoxLayout*>(layout()))
    for (int i = 0; i < raiz->count(); ++i) {
      QLayout* l = raiz->itemAt(i)->layout();
      if (l && l->indexOf(radFinalidade) >= 0) {
        l->removeWidget(radFinalidade);
        raiz->insertWidget(i + 1, radFinalidade);
        break;
      }
    }
}

sintegra::TOpcoesSintegra TfrmROI::PreparaConsultas() {
  sintegra::TOpcoesSintegra o = TfrmSintegra::PreparaConsultas();
  const sintegra::TOpcoesSintegra padrao;
  const TDateTime inicio = o.Inicio, fim = o.Fim;
  const int empresa = o.Empresa, finalidade = o.Finalidade;
  const QString pasta = o.Pasta, responsavel = o.Responsavel, uf = o.UF;
  const bool semIss = o.TirarISS, zeros = o.CodigoProdutoZeros;
  o = padrao;
  o.Empresa = empresa;
  o.Inicio = inicio;
  o.Fim = fim;
  o.Finalidade = finalidade;
  o.Pasta = pasta;
  o.Responsavel = responsavel;
  o.UF = uf;
  o.TirarISS = semIss;
  o.CodigoProdutoZeros = zeros;
  o.ModoROI = true;
  o.Entradas = false;
  o.Saidas = true;
  o.Reg71 = false;
  return o;
}

QString TfrmROI::GeraRegistros(const sintegra::TOpcoesSintegra& o) {
  sintegra::TOpcoesSintegra roi = o;
  roi.ModoROI = true;
  return TfrmSintegra::GeraRegistros(roi);
}

void TfrmROI::AposGeracao(const QString& arquivo) {
  if (!Silencioso && ui::PerguntaSimNao(QStringLiteral("Deseja transferir o arquivo agora?"))) TransfereArquivo(arquivo);
}

void TfrmROI::mnuTransferirArquivoClick() {
  QString arquivo;
  if (!ui::Ui().OpenFileName(QStringLiteral("Trasferir arquivo"), QStringLiteral("Arquivos ROI (ROI*.txt)"),
                             dirEntrada->text(), arquivo))
    return;
  TransfereArquivo(arquivo);
}

bool TfrmROI::TransfereArquivo(const QString& arquivo) {
  TdmFTP ftp;
  return sintegra::TransfereArquivoROI(DmTSI(), ftp, arquivo);
}

namespace fiscal {
void RegistraTelaROI(TModeloMenu& modelo) {
  modelo.RegistraTela(17, 17123, {QStringLiteral("Fiscal"), QStringLiteral("ROI...")}, QStringLiteral("TfrmROI"));
  ui::RegistraClasse(QStringLiteral("TfrmROI"), [](QWidget* p) -> QWidget* { return new TfrmROI(p); });
}
}  // namespace fiscal
