// The ROI file window and the transfer of its files.
#include "fiscal/forms/frmROI.h"

#include <QAction>
#include <QCheckBox>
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
  // Exits only; the optional registers and the file name are not asked.
  chkEntrada->setChecked(false);
  chkSaida->setChecked(true);
  chkEntrada->setEnabled(false);
  chkSaida->setEnabled(false);
  grpOpcionais->setVisible(false);
  ediArqEntrada->setVisible(false);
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
  const QString caminho = TfrmSintegra::GeraRegistros(o);
  if (!Silencioso && ui::PerguntaSimNao(QStringLiteral("Deseja transferir o arquivo agora?"))) TransfereArquivo(caminho);
  return caminho;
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
