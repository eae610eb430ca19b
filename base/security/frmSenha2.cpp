#include "base/security/frmSenha2.h"

#include "base/security/permissoes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "base/DmTSI.h"
#include "base/security/controleAcesso.h"
#include "base/security/senha.h"
#include "platform/Exception.h"
#include "platform/db/Aliases.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"

std::function<void()> TfrmSenha2::TerminaAplicacao = [] {
  QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
};

TfrmSenha2::TfrmSenha2(QWidget* parent) : TfrmSenha2(parent, true) {}

TfrmSenha2::TfrmSenha2(QWidget* parent, bool criar) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmSenha2"));
  setWindowTitle(QStringLiteral("Acesso ao "));

  pnlUsuario = new QFrame(pnlCentro);
  pnlUsuario->setObjectName(QStringLiteral("pnlUsuario"));
  ediNomeUsu = new QLineEdit(pnlUsuario);
  ediNomeUsu->setObjectName(QStringLiteral("ediNomeUsu"));
  ediSenha = new QLineEdit(pnlUsuario);
  ediSenha->setObjectName(QStringLiteral("ediSenha"));
  ediSenha->setEchoMode(QLineEdit::Password);
  auto* formUsuario = new QFormLayout(pnlUsuario);
  formUsuario->addRow(QStringLiteral("Usuário:"), ediNomeUsu);
  formUsuario->addRow(QStringLiteral("Senha:"), ediSenha);

  pnlAlias = new QFrame(pnlCentro);
  pnlAlias->setObjectName(QStringLiteral("pnlAlias"));
  labBD = new QLabel(QStringLiteral("Banco de Dados:"), pnlAlias);
  labBD->setObjectName(QStringLiteral("labBD"));
  lisAlias = new QComboBox(pnlAlias);
  lisAlias->setObjectName(QStringLiteral("lisAlias"));
  auto* formAlias = new QFormLayout(pnlAlias);
  formAlias->addRow(labBD, lisAlias);

  auto* centro = new QVBoxLayout(pnlCentro);
  centro->setContentsMargins(4, 4, 4, 4);
  centro->addWidget(pnlUsuario);
  centro->addWidget(pnlAlias);
  centro->addStretch(1);
  resize(300, 190);

  NomeUsuarioEmMaiusculas(ediNomeUsu);
  connect(lisAlias, &QComboBox::currentIndexChanged, this, [this] { lisAliasChange(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

  queSenha = new db::Query(this, &DmTSI().dba);
  queSenha->setObjectName(QStringLiteral("queSenha"));
  queSenha->SQL << QStringLiteral("SELECT CODUSU, DTLIMACESSO, CONTACESSO, INTERNO, CODFUNC FROM TSIUSU WHERE NOMEUSU = :NOME");

  if (criar) FormCreate();
}

void TfrmSenha2::FormCreate() {
  setWindowTitle(windowTitle() + QLatin1Char(' ') + QStringLiteral("Datavarro"));
  TfTovOkCan::FormCreate();
  const QStringList aliases = FiltraAliases(db::AliasNames(), {QStringLiteral("VEX"), QStringLiteral("PELVA"),
                                                               QStringLiteral("VELU"), QStringLiteral("TOVRELANORUX")});
  Tentativas = 0;
  TerminaAoFechar = true;
  MostraEscolhasDoLogin(lisAlias, ediNomeUsu, aliases);
  lisAliasChange();
}

void TfrmSenha2::lisAliasChange() {
  if (Tag != 0) return;
  // Only remembered here: the connection changes at OK.
  aliasEscolhido_ = lisAlias->currentText();
}

void TfrmSenha2::MostraAlias(bool visivel) {
  if (pnlAlias->isVisibleTo(this) == visivel) return;
  // The row's height with its label and list shown (a hidden row's hint
  // counts neither).
  labBD->setVisible(true);
  lisAlias->setVisible(true);
  const int altura = pnlAlias->sizeHint().height();
  const int alvo = height() + (visivel ? altura : -altura);
  labBD->setVisible(visivel);
  lisAlias->setVisible(visivel);
  pnlAlias->setVisible(visivel);
  // The layout must know the row is gone before the dialog may get smaller
  // than it was.
  if (layout()) layout()->activate();
  resize(width(), alvo);
}

void TfrmSenha2::ConectaAliasEscolhido() {
  TDmTSI& dm = DmTSI();
  if (aliasEscolhido_.isEmpty()) {
    if (!dm.dba.Connected()) throw db::EDatabaseError(QStringLiteral("Banco de dados não conectado."));
    return;
  }
  const db::ConnectionParams p = db::AliasParams(aliasEscolhido_);
  const db::ConnectionParams& atual = dm.dba.Params();
  const bool mesmo = dm.dba.Connected() && p.engine == atual.engine && p.database == atual.database &&
                     p.host == atual.host && p.port == atual.port && p.schema == atual.schema;
  if (!mesmo) dm.ConectaAlias(aliasEscolhido_);
}

QString TfrmSenha2::MensagemSenhaInvalida() const {
  return QStringLiteral("Usuário/Senha \"%1\" com senha inválida!").arg(ediNomeUsu->text());
}

void TfrmSenha2::VerificaSenha() {
  TDmTSI& dm = DmTSI();
  TControleAcesso controle(dm);
  controle.Usuario = ediNomeUsu->text();
  controle.HostName = dm.HostName;
  controle.IP = dm.IP;
  controle.LeParametros();
  if (controle.EstaBloqueado()) throw Exception(controle.AvisoBloqueio());
  queSenha->Close();
  queSenha->ParamByName(QStringLiteral("NOME")).SetAsString(ediNomeUsu->text());
  queSenha->Open();
  // An unknown name gets the answer of a wrong password: nobody learns
  // which names exist.
  if (queSenha->IsEmpty() || !SenhaConfere(queSenha->FieldByName(QStringLiteral("INTERNO")).AsString(),
                                           ediNomeUsu->text(), ediSenha->text())) {
    controle.RegistraFalha();
    throw Exception(MensagemSenhaInvalida());
  }
}

void TfrmSenha2::VerificaDataLimite() {
  db::Field& limite = queSenha->FieldByName(QStringLiteral("DTLIMACESSO"));
  if (!limite.IsNull() && DmTSI().DataServidor() > std::floor(limite.AsDateTime()))
    throw Exception(QStringLiteral("Data Limite de acesso expirada!"));
}

void TfrmSenha2::btnOKClick() {
  if (ExcedeuTentativas(Tentativas)) {
    done(ui::mrCancel);
    return;
  }
  ConectaAliasEscolhido();
  VerificaSenha();
  VerificaDataLimite();
  TDmTSI& dm = DmTSI();
  const int codUsu = static_cast<int>(queSenha->FieldByName(QStringLiteral("CODUSU")).AsInteger());
  queSenha->Close();
  const int codGrupo = dm.dba
                           .SelectValue(QStringLiteral("SELECT CODGRUPO FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                        {{QStringLiteral("CODUSU"), {codUsu, db::FieldType::Integer}}})
                           .toInt();
  dm.ListaAcessos = MontaListaAcessos(dm, codUsu, codGrupo);
  dm.SetaUsuarioLogado(codUsu);
  dm.SetaUsuarioSMTP();
  dm.SenhaUsuLogado = AparaSenha(ediSenha->text());
  TerminaAoFechar = false;
  accept();
}

void TfrmSenha2::FormClose() {
  if (TerminaAoFechar && TerminaAplicacao) TerminaAplicacao();
  os::SettingsStore::WriteString(QLatin1String(kSecaoLogin), QLatin1String(kValorUsuario), ediNomeUsu->text());
  os::SettingsStore::WriteString(QLatin1String(kSecaoLogin), QLatin1String(kValorBanco), lisAlias->currentText());
}

void TfrmSenha2::done(int r) {
  FormClose();
  TfTovOkCan::done(r);
}
