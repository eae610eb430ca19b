/*
 * Builds the dialog that shows the library check as two lists of ticked files, with a text of the
 * failures below. There are two ways in. Opened from the menu, the first showEvent runs the
 * station's check and passes its result to Mostra. Opened by the registered window function, it
 * gets a finished result through Mostra before exec. Both ways share mostrado_, which stops
 * showEvent from running the check a second time.
 */
#include "pos/module/forms/frmValidaDll.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/security/modeloMenu.h"
#include "platform/Erros.h"
#include "platform/ui/ClassRegistry.h"

TfrmValidaDll::TfrmValidaDll(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmValidaDll"));
  setWindowTitle(QStringLiteral("Validação das DLLs"));
  auto* raiz = new QVBoxLayout(pnlCentro);
  raiz->setContentsMargins(8, 8, 8, 8);
  lblAguarde = new QLabel(
      QStringLiteral("Aguarde, validando as versões das dlls e verificando se há atualizações necessárias ..."), pnlCentro);
  lblAguarde->setWordWrap(true);
  raiz->addWidget(lblAguarde);
  auto* grupos = new QHBoxLayout;
  const auto lista = [this, grupos](const QString& titulo, const char* nome) {
    auto* g = new QGroupBox(titulo, pnlCentro);
    auto* l = new QListWidget(g);
    l->setObjectName(QString::fromLatin1(nome));
    (new QVBoxLayout(g))->addWidget(l);
    grupos->addWidget(g);
    return l;
  };
  cklVerificaDlls = lista(QStringLiteral("Dlls Gerais"), "cklVerificaDlls");
  cklVerificaDllEcf = lista(QStringLiteral("Dlls ECF"), "cklVerificaDllEcf");
  raiz->addLayout(grupos, 1);
  memFaltas = new QPlainTextEdit(pnlCentro);
  memFaltas->setObjectName(QStringLiteral("memFaltas"));
  memFaltas->setReadOnly(true);
  memFaltas->setMaximumHeight(170);
  memFaltas->hide();
  raiz->addWidget(memFaltas);
  lblVersao = new QLabel(QStringLiteral("Versão:") + QCoreApplication::applicationVersion(), pnlBotoes);
  lblVersao->hide();
  btnCancela->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  resize(640, 460);
  FormCreate();
}

void TfrmValidaDll::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  if (mostrado_) return;
  // Set before the check runs, so a check that throws is not repeated when the window is shown
  // again.
  mostrado_ = true;
  // The station's check throws when the printer was never configured, and Qt does not support
  // exceptions leaving an event handler.
  Protegido([this] { ValidaDlls(); });
}

void TfrmValidaDll::ValidaDlls() { Mostra(TValidaDll::VerificaEstacao()); }

void TfrmValidaDll::Mostra(const TResultadoValidaDll& r) {
  // A result handed in before exec counts as the first showing; without this, showEvent would run
  // the check again and replace it.
  mostrado_ = true;
  cklVerificaDlls->clear();
  cklVerificaDllEcf->clear();
  for (const TArquivoVerificado& a : r.arquivos) {
    auto* item = new QListWidgetItem(a.ok ? a.nome : a.nome + QStringLiteral(" - ") + a.motivo);
    // The flags leave out ItemIsEnabled, so the tick reports the outcome and the operator cannot
    // change it.
    item->setFlags(Qt::ItemIsUserCheckable);
    item->setCheckState(a.ok ? Qt::Checked : Qt::Unchecked);
    (a.geral ? cklVerificaDlls : cklVerificaDllEcf)->addItem(item);
  }
  cklVerificaDlls->setEnabled(false);
  cklVerificaDllEcf->setEnabled(false);
  const QString faltas = r.Texto(QCoreApplication::applicationVersion());
  // Texto separates its lines with carriage returns; as line feeds, the pair between two groups
  // becomes one blank line.
  memFaltas->setPlainText(QString(faltas).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  memFaltas->setVisible(!faltas.isEmpty());
  lblAguarde->setText(faltas.isEmpty() ? QStringLiteral("Todas as dlls foram validadas.")
                                       : QStringLiteral("A impressora fiscal não será usada até que os arquivos "
                                                        "abaixo sejam instalados."));
}

namespace pos {
void RegistraTelaValidaDll(TModeloMenu& modelo) {
  modelo.RegistraTela(20, 20109, {QStringLiteral("Ponto de Venda"), QStringLiteral("Validação das DLLs")},
                      QStringLiteral("TfrmValidaDll"));
  ui::RegistraClasse(QStringLiteral("TfrmValidaDll"), [](QWidget* p) -> QWidget* { return new TfrmValidaDll(p); });
  // The dialog lives on the stack and exec blocks, so the reference to the result stays valid for
  // as long as the window is open.
  RegistraJanelaValidaDll([](const TResultadoValidaDll& r) {
    TfrmValidaDll janela;
    janela.Mostra(r);
    janela.exec();
  });
}
}  // namespace pos
