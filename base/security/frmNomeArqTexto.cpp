#include "base/security/frmNomeArqTexto.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "base/DmTSI.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace {

QString PastaComSeparador(const QString& pasta) {
  QString p = QDir::toNativeSeparators(pasta);
  if (!p.isEmpty() && !p.endsWith(QDir::separator())) p += QDir::separator();
  return p;
}

}  // namespace

TfrmNomeArqTexto::TfrmNomeArqTexto(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmNomeArqTexto"));
  setWindowTitle(QStringLiteral("Informações de Nome de Arquivo"));

  ediDiretorio = new QLineEdit(pnlCentro);
  ediDiretorio->setObjectName(QStringLiteral("ediDiretorio"));
  ediDiretorio->setToolTip(QStringLiteral("O campo 'Diretório de Destino' precisa ser preenchido."));
  btnDiretorio = new QToolButton(pnlCentro);
  btnDiretorio->setObjectName(QStringLiteral("btnDiretorio"));
  btnDiretorio->setText(QStringLiteral("..."));
  ediArquivo = new QLineEdit(pnlCentro);
  ediArquivo->setObjectName(QStringLiteral("ediArquivo"));
  auto* linhaPasta = new QHBoxLayout;
  linhaPasta->addWidget(ediDiretorio, 1);
  linhaPasta->addWidget(btnDiretorio);
  auto* form = new QFormLayout(pnlCentro);
  form->addRow(QStringLiteral("Diretório (*):"), linhaPasta);
  form->addRow(QStringLiteral("Arquivo:"), ediArquivo);
  resize(460, 130);

  SetDiretorio(DmTSI().DiretorioTemporario());

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnDiretorio, &QToolButton::clicked, this, [this] { Protegido([this] { btnDiretorioClick(); }); });
  FormCreate();
}

QString TfrmNomeArqTexto::Diretorio() const { return ediDiretorio->text(); }
void TfrmNomeArqTexto::SetDiretorio(const QString& pasta) { ediDiretorio->setText(PastaComSeparador(pasta)); }
QString TfrmNomeArqTexto::Arquivo() const { return ediArquivo->text(); }
void TfrmNomeArqTexto::SetArquivo(const QString& nome) { ediArquivo->setText(nome); }

void TfrmNomeArqTexto::btnOKClick() {
  if (ediDiretorio->text().trimmed().isEmpty()) throw Exception(QStringLiteral("Informe o Diretório corretamente."));
  if (ediArquivo->text().trimmed().isEmpty())
    throw Exception(QStringLiteral("Informe o Nome do Arquivo corretamente."));
  if (!ediDiretorio->text().endsWith(QDir::separator())) ediDiretorio->setText(ediDiretorio->text() + QDir::separator());
  accept();
}

void TfrmNomeArqTexto::btnDiretorioClick() {
  QString pasta = ediDiretorio->text();
  if (ui::Ui().SelectDirectory(QStringLiteral("Diretório (*):"), pasta)) SetDiretorio(pasta);
}
