#include "base/security/frmSenha.h"
#include "base/security/permissoes.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "base/DmTSI.h"
#include "base/servicos/AberturaCaixaLogin.h"
#include "base/servicos/ArquivosPAF.h"
#include "base/rotinas.h"
#include "base/security/controleAcesso.h"
#include "base/security/dmSE.h"
#include "base/security/senha.h"
#include "platform/Exception.h"
#include "platform/db/Aliases.h"
#include "platform/db/Query.h"
#include "platform/os/Host.h"
#include "platform/os/Regional.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "platform/Erros.h"

namespace {

const QString kProduto = QStringLiteral("Datavarro");
const QString kInvalidos = QStringLiteral("Usuário/Senha inválidos!");

// The engine's login box for aliases that ask for the database login.
bool LoginBancoPadrao(QString& usuario, QString& senha) {
  QDialog dlg;
  dlg.setWindowTitle(QStringLiteral("Login do banco de dados"));
  auto* ediUsuario = new QLineEdit(usuario, &dlg);
  auto* ediSenhaBanco = new QLineEdit(&dlg);
  ediSenhaBanco->setEchoMode(QLineEdit::Password);
  auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  auto* form = new QFormLayout(&dlg);
  form->addRow(QStringLiteral("Usuário:"), ediUsuario);
  form->addRow(QStringLiteral("Senha:"), ediSenhaBanco);
  form->addRow(botoes);
  QObject::connect(botoes, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(botoes, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  if (usuario.isEmpty()) ediUsuario->setFocus();
  else ediSenhaBanco->setFocus();
  if (dlg.exec() != QDialog::Accepted) return false;
  usuario = ediUsuario->text();
  senha = ediSenhaBanco->text();
  return true;
}

}  // namespace

std::function<bool(QString&, QString&)> TfrmSenha::PedeLoginBanco = LoginBancoPadrao;

TfrmSenha::TfrmSenha(QWidget* parent) : TfTovOkCan(parent), controle_(std::make_unique<TControleAcesso>(DmTSI())) {
  setObjectName(QStringLiteral("frmSenha"));
  setWindowTitle(QStringLiteral("Acesso ao "));

  pnlImagem = new QWidget(pnlCentro);
  pnlImagem->setObjectName(QStringLiteral("pnlImagem"));
  pnlImagem->hide();

  auto* pnlDireita = new QWidget(pnlCentro);
  pnlDireita->setObjectName(QStringLiteral("pnlDireita"));
  ediNomeUsu = new QLineEdit(pnlDireita);
  ediNomeUsu->setObjectName(QStringLiteral("ediNomeUsu"));
  ediSenha = new QLineEdit(pnlDireita);
  ediSenha->setObjectName(QStringLiteral("ediSenha"));
  ediSenha->setEchoMode(QLineEdit::Password);
  labConfirmaSenha = new QLabel(QStringLiteral("Confirmação:"), pnlDireita);
  labConfirmaSenha->setObjectName(QStringLiteral("labConfirmaSenha"));
  ediConfirmaSenha = new QLineEdit(pnlDireita);
  ediConfirmaSenha->setObjectName(QStringLiteral("ediConfirmaSenha"));
  ediConfirmaSenha->setEchoMode(QLineEdit::Password);
  lisAlias = new QComboBox(pnlDireita);
  lisAlias->setObjectName(QStringLiteral("lisAlias"));
  labData = new QLabel(pnlDireita);
  labData->setObjectName(QStringLiteral("labData"));
  labHost = new QLabel(pnlDireita);
  labHost->setObjectName(QStringLiteral("labHost"));
  labIP = new QLabel(pnlDireita);
  labIP->setObjectName(QStringLiteral("labIP"));
  VersionLabel1 = new QLabel(pnlDireita);
  VersionLabel1->setObjectName(QStringLiteral("VersionLabel1"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Usuário:"), ediNomeUsu);
  form->addRow(QStringLiteral("Senha:"), ediSenha);
  form->addRow(labConfirmaSenha, ediConfirmaSenha);
  form->addRow(QStringLiteral("Banco de Dados:"), lisAlias);
  labConfirmaSenha->hide();
  ediConfirmaSenha->hide();
  auto* direita = new QVBoxLayout(pnlDireita);
  direita->setContentsMargins(8, 8, 8, 8);
  direita->addLayout(form);
  direita->addSpacing(6);
  direita->addWidget(labData);
  direita->addWidget(labHost);
  direita->addWidget(labIP);
  direita->addWidget(VersionLabel1);
  direita->addStretch(1);
  auto* centro = new QGridLayout(pnlCentro);
  centro->setContentsMargins(0, 0, 0, 0);
  centro->addWidget(pnlImagem, 0, 0);
  centro->addWidget(pnlDireita, 0, 1);
  resize(340, 260);

  // The user name is typed in upper case.
  NomeUsuarioEmMaiusculas(ediNomeUsu);
  connect(lisAlias, &QComboBox::currentIndexChanged, this, [this] { lisAliasChange(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

  queSenha = new db::Query(this, &DmTSI().dba);
  queSenha->setObjectName(QStringLiteral("queSenha"));
  queSenha->SQL << QStringLiteral("SELECT * FROM TSIUSU WHERE NOMEUSU = :NOME");

  FormCreate();
}

TfrmSenha::~TfrmSenha() = default;

void TfrmSenha::FormCreate() {
  TfTovOkCan::FormCreate();
  const QFileInfo exe(QCoreApplication::applicationFilePath());
  // The program file's date (when this version was built), not the
  // clock's: said on the label's hint, as it reads like the current time.
  labData->setText(QStringLiteral("Data: ") + os::DateTimeToStr(os::FromQDateTime(exe.lastModified())));
  labData->setToolTip(QStringLiteral("Data e hora do arquivo do programa (da versão instalada), não a hora atual."));
  VersionLabel1->setText(QStringLiteral("Versão:") + VersaoArquivo(exe.filePath()));
  pnlImagem->hide();

  const QStringList aliases = CarregaAliases();
  Tentativas = 0;
  TerminaAoFechar = true;
  setWindowTitle(windowTitle() + kProduto);
  MostraEscolhasDoLogin(lisAlias, ediNomeUsu, aliases);
  lisAliasChange();

  QString erro;
  if (!PegaHostIP(HostName, IP, erro)) {
    HostName.clear();
    IP.clear();
    ui::MessageDlg(erro, ui::MsgDlgType::Error, ui::mbOK);
  } else {
    labHost->setText(HostName);
    labIP->setText(IP.isEmpty() ? QString() : QStringLiteral("IP: ") + IP);
  }
  // A remembered user only needs the password.
  if (ediNomeUsu->text().trimmed().isEmpty()) ediNomeUsu->setFocus();
  else ediSenha->setFocus();
}

QStringList TfrmSenha::CarregaAliases() {
  return FiltraAliases(db::AliasNames(), {QStringLiteral("VEX"), QStringLiteral("PELVA"), QStringLiteral("VELU"),
                                          QStringLiteral("TOVRELA")});
}

bool TfrmSenha::PegaHostIP(QString& host, QString& ip, QString& erro) {
  host = os::HostName();
  if (host.isEmpty()) {
    ip.clear();
    erro = QStringLiteral("Problema na leitura do IP: Erro desconhecido.");
    return false;
  }
  ip = os::FirstIPv4();
  return true;
}

void TfrmSenha::lisAliasChange() {
  if (Tag != 0) return;
  DmTSI().dba.Close();
  const QString alias = lisAlias->currentText();
  const QString usuario = db::AliasParam(alias, QStringLiteral("USER NAME")).trimmed();
  UsuarioAlias = usuario.toUpper();
  senhaBanco_.clear();
  if (!UsuarioAlias.startsWith(QLatin1Char('$'))) {
    // No password travels from here: the engine's own password file holds it.
    UsuarioConexao.clear();
    PedeLogin = false;
  } else {
    // The role name as the alias spells it (the server tells case apart).
    UsuarioConexao = usuario.mid(1);
    PedeLogin = true;
  }
}

void TfrmSenha::AbreConexao() {
  db::ConnectionParams p = db::AliasParams(lisAlias->currentText());
  if (PedeLogin) {
    // The database user is whoever the engine's login box names.
    QString usuario = UsuarioConexao, senha;
    if (!PedeLoginBanco || !PedeLoginBanco(usuario, senha)) throw EAbort();
    UsuarioConexao = usuario;
    senhaBanco_ = senha;
    p.user = usuario;
  } else if (!UsuarioConexao.isEmpty()) {
    p.user = UsuarioConexao;
  }
  p.password = senhaBanco_;
  DmTSI().Conecta(p);
}

void TfrmSenha::TrocaUsuarioBanco(const QString& usuario) {
  const QString anterior = UsuarioConexao;
  UsuarioConexao = usuario;
  try {
    AbreConexao();
  } catch (...) {
    // The next OK connects again as before.
    UsuarioConexao = anterior;
    DmTSI().dba.Close();
    throw;
  }
}

TDateTime TfrmSenha::DataHoraBanco() { return DmTSI().DataHoraServidor(); }

void TfrmSenha::PreparaControle() {
  TControleAcesso& c = *controle_;
  c.Usuario = ediNomeUsu->text();
  c.HostName = HostName;
  c.IP = IP;
  c.LeParametros();
}

bool TfrmSenha::EstaBloqueado() {
  if (!controle_->EstaBloqueado()) return false;
  // The error log keeps the refusal; the person also learns until when the
  // block lasts and who may lift it.
  controle_->RegistraErro(controle_->MensagemBloqueio());
  ui::MessageDlg(controle_->AvisoBloqueio(), ui::MsgDlgType::Error, ui::mbOK);
  return true;
}

void TfrmSenha::RegistraFalha() { controle_->RegistraFalha(); }
void TfrmSenha::Bloqueia(int dias) { controle_->Bloqueia(dias); }
void TfrmSenha::EnviaEmailBloqueio(const QString& destinatario, int dias) {
  controle_->EnviaEmailBloqueio(destinatario, dias);
}
void TfrmSenha::queTSILACNewRecord(db::DataSet& ds) { controle_->queTSILACNewRecord(ds); }

void TfrmSenha::RegistraErro(const QString& mensagem) {
  controle_->RegistraErro(mensagem);
  ui::MessageDlg(mensagem, ui::MsgDlgType::Error, ui::mbOK);
}

void TfrmSenha::Recusa(const QString& mensagem) {
  RegistraErro(mensagem);
  throw EAbort();
}

void TfrmSenha::GravaAcesso() { controle_->GravaAcesso(kProduto); }

qint64 TfrmSenha::NumeroVersao(const QString& versao) {
  const QStringList partes = versao.trimmed().split(QLatin1Char('.'));
  qint64 n[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && i < partes.size(); ++i) n[i] = partes[i].trimmed().toLongLong();
  return (QString::number(n[0]) + IntToStrZero(n[1], 2) + IntToStrZero(n[2], 2) + IntToStrZero(n[3], 2)).toLongLong();
}

QString TfrmSenha::VersaoFormatada(qint64 numero) {
  // The digit places of the mask are filled from the right.
  QString mascara = QStringLiteral("0.00.00.00");
  const QString digitos = QString::number(numero);
  int d = static_cast<int>(digitos.size()) - 1;
  for (int i = static_cast<int>(mascara.size()) - 1; i >= 0 && d >= 0; --i)
    if (mascara[i] == QLatin1Char('0')) mascara[i] = digitos[d--];
  return mascara;
}

bool TfrmSenha::ValidaVersao() {
  TDmTSI& dm = DmTSI();
  const qint64 exe = NumeroVersao(VersaoArquivo(QCoreApplication::applicationFilePath()));
  const qint64 banco = dm.ParamInteiro(QStringLiteral("VERSAOATUALDB"));
  if (banco >= exe) return true;
  const QString versaoExe = VersaoFormatada(exe);
  const QString versaoBanco = VersaoFormatada(banco);
  const QStringList linhas{
      QString(25, QLatin1Char(' ')) + QStringLiteral("* * * A T E N Ç Ã O ! ! !  * * *"),
      QStringLiteral("A versão do sistema é MAIOR que a versão do banco de dados"),
      QStringLiteral("Versão do Sistema...............: %1").arg(versaoExe),
      QStringLiteral("Versão do Banco de Dados: %1").arg(versaoBanco),
      QStringLiteral("Se o sistema for executado nestas condições pode resultar em ERROS de compatibilidade"),
      QStringLiteral("Tem certeza que deseja executar o sistema nestas condições?")};
  const int resposta = ui::Ui().MessageBox(linhas.join(QLatin1Char('\n')), QStringLiteral("Atenção"),
                                           ui::MB_OKCANCEL | ui::MB_ICONWARNING | ui::MB_DEFBUTTON2);
  if (resposta != ui::IDOK) return false;
  controle_->GravaAcesso(QStringLiteral("VERSAO BD INCOMPATIVEL Datavarro EXE: ") + versaoExe + QLatin1Char(' ') +
                         QStringLiteral("BD: ") + versaoBanco);
  return true;
}

void TfrmSenha::btnOKClick() {
  try {
    Login();
  } catch (const EAbort&) {
    // The refusal was shown; the dialog stays open.
    RegistraIgnorado("TfrmSenha::btnOKClick", "the refusal was shown and the dialog stays open", QStringLiteral("login refused"));
  }
}

void TfrmSenha::Login() {
  TDmTSI& dm = DmTSI();
  // 1. Three tries per dialog; every click counts.
  if (ExcedeuTentativas(Tentativas)) {
    done(ui::mrCancel);
    return;
  }
  // 2. The connection under the chosen alias; 3. it sets the database-kind
  // flags, none of which names our engines.
  if (!dm.dba.Connected()) AbreConexao();
  const QString alias = lisAlias->currentText();
  // 4.
  if (dm.BancoInterbase && db::AliasParam(alias, QStringLiteral("LANGDRIVER")) != QLatin1String("BLLT1PT0")) {
    dm.UsuarioBanco = db::AliasParam(alias, QStringLiteral("USER NAME"));
    dm.dba.Close();
    throw Exception(QStringLiteral("O parâmetro 'LANGDRIVER' no alias do\r\nBDE deve ser 'Borland PTG Latin-1'."));
  }
  // 5. What the error log records as the computer.
  QString computador = HostName;
  if (computador.isEmpty()) computador = db::AliasParam(alias, QStringLiteral("HOST NAME"));
  if (computador.isEmpty()) computador = QStringLiteral("-");
  controle_->Computador = computador;
  dm.UsuarioBanco = db::AliasParam(alias, QStringLiteral("USER NAME"));
  // 6.
  if (dm.BancoSQLServer) dm.ExecutaSQL(QStringLiteral("SET LANGUAGE BRAZILIAN"));
  // 7. Absence; 8. today; 9. blocks.
  PreparaControle();
  controle_->VerificaAusencia();
  Hoje = std::floor(DataHoraBanco());
  controle_->Hoje = Hoje;
  if (EstaBloqueado()) {
    Terminar = true;
    done(ui::mrCancel);
    return;
  }
  // 10. The user, and the idle close he is given.
  queSenha->Close();
  queSenha->ParamByName(QStringLiteral("NOME")).SetAsString(ediNomeUsu->text());
  queSenha->Open();
  if (queSenha->IsEmpty() &&
      dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIUSU")).toLongLong() == 0) {
    CriaPrimeiroUsuario();
    controle_->Usuario = ediNomeUsu->text();
    queSenha->Close();
    queSenha->ParamByName(QStringLiteral("NOME")).SetAsString(ediNomeUsu->text());
    queSenha->Open();
  }
  if (db::Field* minutos = queSenha->FindField(QStringLiteral("MINUTOSFIN"))) {
    const qint64 intervalo = queSenha->IsEmpty() ? 0 : std::clamp<qint64>(minutos->AsInteger() * 60000, 0, INT_MAX);
    dm.TimerFinalizaApp->setInterval(static_cast<int>(intervalo));
    if (intervalo > 0) dm.TimerFinalizaApp->start();
    else dm.TimerFinalizaApp->stop();
  }
  // 12. and 13. The password is checked before anything about the user is
  // told, so that nobody learns which names exist.
  if (queSenha->IsEmpty()) {
    RegistraFalha();
    Recusa(kInvalidos);
  }
  if (!SenhaConfere(queSenha->FieldByName(QStringLiteral("INTERNO")).AsString(),
                    queSenha->FieldByName(QStringLiteral("NOMEUSU")).AsString(), ediSenha->text())) {
    RegistraFalha();
    // The wrong password goes, ready to be typed again.
    ediSenha->clear();
    ediSenha->setFocus();
    Recusa(kInvalidos);
  }
  // 11. Access date: the last day is still allowed.
  db::Field& limite = queSenha->FieldByName(QStringLiteral("DTLIMACESSO"));
  if (!limite.IsNull() && std::floor(limite.AsDateTime()) < Hoje)
    Recusa(QStringLiteral("Usuário \"%1\" com data limite de acesso expirada!").arg(ediNomeUsu->text()));

  // 14. The user becomes current. His rights list starts empty (no rights
  // are inherited from an earlier user of this program).
  const int codUsu = static_cast<int>(queSenha->FieldByName(QStringLiteral("CODUSU")).AsInteger());
  const qint64 nivel = queSenha->FieldByName(QStringLiteral("NIVEL")).AsInteger();
  const qint64 codGrupo = queSenha->FieldByName(QStringLiteral("CODGRUPO")).AsInteger();
  db::Field* userName = queSenha->FindField(QStringLiteral("USER_NAME"));
  const QString usuarioDoUsuario = userName ? userName->AsString().trimmed() : QString();
  queSenha->Close();
  dm.ListaAcessos = MontaListaAcessos(dm, codUsu, static_cast<int>(codGrupo));
  dm.SetaUsuarioLogado(codUsu);
  dm.SetaUsuarioSMTP();
  dm.SenhaUsuLogado = AparaSenha(ediSenha->text());

  // 15. Level 101 works as the database user the alias names for it (the
  // test one on a connection whose user contains "_TESTE"); an alias that
  // names none leaves the connection as it is.
  bool trocou = false;
  auto usuarioEfetivo = [&] { return UsuarioConexao.isEmpty() ? dm.UsuarioBanco : UsuarioConexao; };
  const QString efetivo = usuarioEfetivo().toUpper();
  const QString usuarioSistema = db::AliasParam(alias, QLatin1String(db::kAliasUsuarioSistema)).trimmed();
  const QString usuarioTeste = db::AliasParam(alias, QLatin1String(db::kAliasUsuarioTeste)).trimmed();
  const QString alvo = efetivo.contains(QLatin1String("_TESTE")) ? usuarioTeste : usuarioSistema;
  const bool jaEhDoSistema = (!usuarioSistema.isEmpty() && efetivo == usuarioSistema.toUpper()) ||
                             (!usuarioTeste.isEmpty() && efetivo == usuarioTeste.toUpper());
  if (!PedeLogin && nivel == 101 && !alvo.isEmpty() && !jaEhDoSistema) {
    TrocaUsuarioBanco(alvo);
    trocou = true;
  }
  // 16. The database user of the user's group, else of the user.
  QString usuarioBanco;
  try {
    usuarioBanco = dm.dba
                       .SelectValue(QStringLiteral("SELECT USER_NAME FROM TSIGRU WHERE CODGRUPO = :CODGRUPO"),
                                    {{QStringLiteral("CODGRUPO"), {QVariant(codGrupo), db::FieldType::Integer}}})
                       .toString()
                       .trimmed();
  } catch (const std::exception&) {
    usuarioBanco.clear();
  }
  if (usuarioBanco.isEmpty() && codUsu != 0) usuarioBanco = usuarioDoUsuario;
  if (!usuarioBanco.isEmpty() && usuarioBanco != usuarioEfetivo()) {
    TrocaUsuarioBanco(usuarioBanco);
    trocou = true;
  }
  // A new connection is a new database session: it learns the user again.
  if (trocou) dm.SetaUsuarioLogado(codUsu);

  // 17. to 21.
  GravaAcesso();
  if (!ValidaVersao()) {
    Terminar = true;
    done(ui::mrCancel);
    return;
  }
  try {
    dm.NoDataSync = dm.ParamTextoTSDPAR(QStringLiteral("DATASYNCNOMENO"));
  } catch (const std::exception&) {
    dm.NoDataSync.clear();
  }
  dm.CaixaAberto = 0;
  dm.ContaCaixa = 0;
  // A station whose settings name a fiscal printer is a point of sale.
  dm.UsaECF = servicos::EstacaoUsaEcf();
  // The cashier's register opens at login where the installation asks for
  // it; a register that was not opened keeps the login open.
  if (AberturaCaixaLogin() &&
      dm.dba.SelectValue(QStringLiteral("SELECT 1 FROM TSIPER WHERE CODGRUPO = 0 AND CODUSU = 0 AND PERMISSAO = '405850'"))
          .isValid() &&
      !AberturaCaixaLogin()(codUsu))
    return;
  TerminaAoFechar = false;
  sucesso_ = true;
  if (!UsuarioConexao.isEmpty()) dm.UsuarioBanco = UsuarioConexao;
  accept();
}

void TfrmSenha::CriaPrimeiroUsuario() {
  if (!CadastroPrimeiroUsuario) {
    CadastroPrimeiroUsuario = true;
    labConfirmaSenha->show();
    ediConfirmaSenha->show();
    ui::MessageDlg(QStringLiteral("Nenhum usuário cadastrado neste banco de dados.\n"
                                  "Confirme a senha para cadastrar o primeiro usuário."),
                   ui::MsgDlgType::Information, ui::mbOK);
    ediConfirmaSenha->setFocus();
    throw EAbort();
  }
  TDmTSI& dm = DmTSI();
  const QString nome = AparaSenha(ediNomeUsu->text()).toUpper().left(30);
  if (nome.isEmpty()) {
    ediNomeUsu->setFocus();
    throw Exception(QStringLiteral("Informe o nome do usuário."));
  }
  const QString senha = AparaSenha(ediSenha->text());
  if (AparaSenha(ediConfirmaSenha->text()) != senha) {
    ediConfirmaSenha->clear();
    ediConfirmaSenha->setFocus();
    throw Exception(QStringLiteral("A sua confirmação está incorreta."));
  }
  TdmSE(this).ValidaSenha(ediSenha->text(), nome, QString());
  // User 0: the system user, who holds every right (the write-off of
  // receivables and payables among them, which a user's own row decides).
  dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, NOMEUSUCPLT, INTERNO, DTULTIMASENHA, CODGRUPO, "
                                "BAIXAREC, BAIXADESP) VALUES (0, :NOMEUSU, :NOMEUSUCPLT, :INTERNO, :DTULTIMASENHA, 0, 'S', 'S')"),
                 {{QStringLiteral("NOMEUSU"), {nome, db::FieldType::String}},
                  {QStringLiteral("NOMEUSUCPLT"), {nome, db::FieldType::String}},
                  {QStringLiteral("INTERNO"), {DigestSenha(nome, senha), db::FieldType::String}},
                  {QStringLiteral("DTULTIMASENHA"), {os::ToQDateTime(dm.DataHoraServidor()), db::FieldType::DateTime}}});
  ediNomeUsu->setText(nome);
  CadastroPrimeiroUsuario = false;
  labConfirmaSenha->hide();
  ediConfirmaSenha->hide();
  ediConfirmaSenha->clear();
}

bool TfrmSenha::FormCloseQuery() { return btnCancela->isEnabled() || sucesso_; }

void TfrmSenha::FormClose() {
  if (TerminaAoFechar) Terminar = true;
  os::SettingsStore::WriteString(QLatin1String(kSecaoLogin), QLatin1String(kValorUsuario), ediNomeUsu->text());
  os::SettingsStore::WriteString(QLatin1String(kSecaoLogin), QLatin1String(kValorBanco), lisAlias->currentText());
}

void TfrmSenha::done(int r) {
  FormClose();
  TfTovOkCan::done(r);
}

void TfrmSenha::closeEvent(QCloseEvent* e) {
  if (!FormCloseQuery()) {
    e->ignore();
    return;
  }
  TfTovOkCan::closeEvent(e);
}
