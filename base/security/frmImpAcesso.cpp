/*
 * Lets the user choose what a rights listing covers and opens its preview. The constructor builds
 * the options in the centre panel of the base form and puts a preview button where OK was. A click
 * packs the options, with the Grupo and Usuario given to the constructor, into one structure,
 * builds the lines from it, turns them into a report and shows it. Nothing in the click closes the
 * form, so another choice can follow.
 */
#include "base/security/frmImpAcesso.h"

#include "base/report/qrPrev.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "base/security/relAcessos.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

TfrmImpAcesso::TfrmImpAcesso(QWidget* parent, int grupo, int usuario)
    : TfTovOkCan(parent), Grupo(grupo), Usuario(usuario) {
  setObjectName(QStringLiteral("frmImpAcesso"));
  setWindowTitle(QStringLiteral("Permissões de acessos"));
  HelpContext = 1265;
  // User 0 stands for a group listing. Here it changes just the captions; the listing gets the
  // number itself through the options.
  const bool grupos = usuario == 0;

  rgpImprimir = new QGroupBox(QStringLiteral(" Imprimir: "), pnlCentro);
  rgpImprimir->setObjectName(QStringLiteral("rgpImprimir"));
  rbtAtual = new QRadioButton(grupos ? QStringLiteral("Grupo atual") : QStringLiteral("Usuário atual"), rgpImprimir);
  rbtAtual->setObjectName(QStringLiteral("rbtAtual"));
  rbtAtual->setChecked(true);
  rbtTodos = new QRadioButton(grupos ? QStringLiteral("Todos os grupos") : QStringLiteral("Todos os usuários"),
                              rgpImprimir);
  rbtTodos->setObjectName(QStringLiteral("rbtTodos"));
  auto* radios = new QVBoxLayout(rgpImprimir);
  radios->addWidget(rbtAtual);
  radios->addWidget(rbtTodos);
  chkAutorizados = new QCheckBox(QStringLiteral("Imprimir somente os autorizados"), pnlCentro);
  chkAutorizados->setObjectName(QStringLiteral("chkAutorizados"));
  auto* labOpcao = new QLabel(QStringLiteral("Opção a ser Impressa:"), pnlCentro);
  labOpcao->setObjectName(QStringLiteral("labOpcao"));
  ediOpcao = new QLineEdit(pnlCentro);
  ediOpcao->setObjectName(QStringLiteral("ediOpcao"));
  labOpcao->setBuddy(ediOpcao);
  auto* layout = new QVBoxLayout(pnlCentro);
  layout->addWidget(rgpImprimir);
  layout->addWidget(chkAutorizados);
  layout->addWidget(labOpcao);
  layout->addWidget(ediOpcao);
  layout->addStretch(1);

  // The preview takes the place of OK on the button bar.
  btnVisualizar = new QPushButton(QStringLiteral("&Visualizar"), pnlBotoes);
  btnVisualizar->setObjectName(QStringLiteral("btnVisualizar"));
  btnVisualizar->setFixedSize(btnOK->size());
  // The cast is unchecked: the bar's layout must stay a QBoxLayout. Index 0 puts the button first.
  static_cast<QBoxLayout*>(pnlBotoes->layout())->insertWidget(0, btnVisualizar);
  btnOK->hide();
  // With OK hidden, Enter has to reach the preview button instead.
  btnVisualizar->setDefault(true);
  connect(btnVisualizar, &QPushButton::clicked, this, [this] { Protegido([this] { btnVisualizarClick(); }); });
  resize(330, 240);
  FormCreate();
  btnVisualizar->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView, nullptr, this));
}

void TfrmImpAcesso::btnVisualizarClick() {
  TOpcoesRelAcessos opcoes;
  opcoes.Grupo = Grupo;
  opcoes.Usuario = Usuario;
  opcoes.Opcao = ediOpcao->text().trimmed();
  opcoes.SomenteAutorizados = chkAutorizados->isChecked();
  opcoes.Todos = rbtTodos->isChecked();
  TrelAcessos relatorio(LinhasRelAcessos(opcoes));
  // Kept in the form because relatorio is local and ends with this method.
  Linhas = relatorio.Linhas;
  TQRStandardPreview::Exibe(relatorio.Relatorio(), this);
}
