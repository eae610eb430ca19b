#include "base/security/TSIUsu.h"

#include "base/security/controleAcesso.h"
#include "base/report/relCab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/dadosforms.h"
#include "base/dmEmail.h"
#include "base/f1DBSD.h"
#include "base/listas.h"
#include "base/rotinas.h"
#include "base/security/copiaUsuarios.h"
#include "base/security/dmSE.h"
#include "base/security/frmAcesso.h"
#include "base/security/frmCopiarPersonalizacao.h"
#include "base/security/frmImpAcesso.h"
#include "base/security/frmLimite.h"
#include "base/security/senha.h"
#include "base/security/usuarios.h"
#include "base/servicos/IDmEst.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace {

QString TxtUsu(const char* s) { return QString::fromUtf8(s); }

const char* const kFiltroAtivosUsu = "WHERE DTLIMACESSO IS NULL OR DTLIMACESSO >= :DTLIMACESSO";
const char* const kConfirmeInclusaoUsu = "Confirme a inclusão primeiro";

// The quick listing of the users ("Usuários"), without the password digest,
// the group code and the SMTP password.
void ImprimeListaUsuarios(db::DataSet& dados, bool visualizar) {
  QList<QPair<db::Field*, bool>> escondidos;
  for (const char* c : {"INTERNO", "CODGRUPO", "SENHASMTP"})
    if (db::Field* f = dados.FindField(QLatin1String(c))) {
      escondidos.append({f, f->Visible});
      f->Visible = false;
    }
  struct Volta {
    QList<QPair<db::Field*, bool>>& campos;
    ~Volta() {
      for (auto& [f, visivel] : campos) f->Visible = visivel;
    }
  } volta{escondidos};
  TrelCadBa listagem;
  listagem.ImprimeDataSet(QStringLiteral("Usuários"), dados, !visualizar);
}

TTovDBEdit* EditUsu(QWidget* pai, QFormLayout* f, const char* nome, const char* rotulo, db::DataSet* ds,
                 const char* campo) {
  auto* e = new TTovDBEdit(pai);
  e->setObjectName(QLatin1String(nome));
  e->SetDataSet(ds);
  e->SetDataField(QLatin1String(campo));
  f->addRow(TxtUsu(rotulo), e);
  return e;
}

QPushButton* BotaoUsu(QWidget* pai, QLayout* l, const char* nome, const char* texto) {
  auto* b = new QPushButton(TxtUsu(texto), pai);
  b->setObjectName(QLatin1String(nome));
  l->addWidget(b);
  return b;
}

bool EditandoUsu(const db::DataSet* ds) {
  return ds && (ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert);
}

// Shows or hides an edit of the record together with its label.
void MostraComRotuloUsu(QWidget* edit, bool visivel) {
  edit->setVisible(visivel);
  if (QWidget* pai = edit->parentWidget())
    for (QLabel* l : pai->findChildren<QLabel*>())
      if (l->buddy() == edit) l->setVisible(visivel);
}

}  // namespace

// ---- creation -------------------------------------------------------------------------------

TfTSIUsu::TfTSIUsu(QWidget* parent, const TModeloMenu* modelo) : Tf1DBN(parent), modelo_(modelo) {
  setObjectName(QStringLiteral("fTSIUsu"));
  setWindowTitle(QStringLiteral("Usuários"));
  // The active-users filter puts its condition between these two lines (a
  // comment there would keep the query from writing back to TSIUSU).
  dsetSingle->SQL = QStringList{QStringLiteral("SELECT * FROM TSIUSU"), QStringLiteral("ORDER BY NOMEUSU")};
  dsetSingle->RequestLive = true;
  Tabela = QStringLiteral("TSIUSU");
  OrdemAtual = QStringLiteral("NOMEUSU");
  pagDBN1->setTabText(0, QStringLiteral("Usuário"));
  CriaRegistro();
  CriaFichas();
  LigaFichas();

  dsetSingle->OnNewRecord = [this](db::DataSet&) { dsetSingleNewRecord(); };
  dsetSingle->AfterScroll = [this](db::DataSet&) { dsetSingleAfterScroll(); };
  dsetSingle->OnFieldsDefined = [this](db::DataSet& ds) {
    if (db::Field* f = ds.FindField(QStringLiteral("NOMEUSU"))) {
      f->OnSetText = [](db::Field& c, const QString& t) { c.SetAsString(t.toUpper()); };
      if (DmTSIExiste()) DmTSI().AjustaTamanhoNomeUsu(*f);
    }
    if (db::Field* f = ds.FindField(QStringLiteral("INTERNO"))) {
      f->Visible = false;
      f->Required = false;
    }
    if (db::Field* f = ds.FindField(QStringLiteral("SENHASMTP"))) f->Visible = false;
    if (db::Field* f = ds.FindField(QStringLiteral("CPF")))
      f->OnSetText = [](db::Field& c, const QString& t) {
        QString d;
        for (QChar ch : t)
          if (ch.isDigit()) d += ch;
        c.SetAsString(d);
      };
    if (db::Field* f = ds.FindField(QStringLiteral("TIPOSMTP"))) {
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = usuarios::TextoTipoSMTP(c.AsString()); };
      f->OnSetText = [](db::Field& c, const QString& t) { c.SetAsString(usuarios::LetraTipoSMTP(t)); };
    }
    if (db::Field* f = ds.FindField(QStringLiteral("SEGURANCASMTP"))) {
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = usuarios::TextoSegurancaSMTP(c.AsString()); };
      f->OnSetText = [](db::Field& c, const QString& t) { c.SetAsString(usuarios::LetraSegurancaSMTP(t)); };
    }
    for (const char* sn : {"ALTORDCFECH", "EXIBIRVALANALRENT", "IMPNFCENTRAL"})
      if (db::Field* f = ds.FindField(QLatin1String(sn))) {
        f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoSimNao(c); };
        f->OnSetText = [](db::Field& c, const QString& t) { GravaSimNao(c, t); };
      }
  };

  auto* popup = popProp;
  popup->addSeparator();
  popImprimirAcessos = basesForm::ItemMenu(popup, "popImprimirAcessos", "Imprimir acessos...");
  popFiltrarAtivos = basesForm::ItemMenu(popup, "popFiltrarAtivos", "Filtrar Usuários Ativos", true);
  connect(popImprimirAcessos, &QAction::triggered, this, [this] { Protegido([this] { popImprimirAcessosClick(); }); });
  connect(popFiltrarAtivos, &QAction::triggered, this, [this] { Protegido([this] { popFiltrarAtivosClick(); }); });
  // The duplicate takes the letters of the user on screen.
  connect(mnuDuplicar, &QAction::triggered, this, [this] { Protegido([this] { MostraLetras(); }); });

  FormCreate();
  CamposChave[0] = QStringLiteral("CODUSU");
  ControlesChave[0] = pesChave;
  PrimeiroControle = ediNomeUsu;
  UsaNumeracao = true;
}

TfTSIUsu::~TfTSIUsu() = default;

void TfTSIUsu::CriaRegistro() {
  auto* pagina = new QHBoxLayout(tbs001);
  auto* esquerda = new QVBoxLayout;
  auto* f = new QFormLayout;
  pesChave = EditUsu(tbs001, f, "pesChave", "Código (*):", dsetSingle, "CODUSU");
  ediNomeUsu = EditUsu(tbs001, f, "ediNomeUsu", "Nome (*):", dsetSingle, "NOMEUSU");
  ediNomeUsuCplt = EditUsu(tbs001, f, "ediNomeUsuCplt", "Nome Completo:", dsetSingle, "NOMEUSUCPLT");
  ediInterno = new QLineEdit(tbs001);
  ediInterno->setObjectName(QStringLiteral("ediInterno"));
  ediInterno->setMaxLength(10);
  ediInterno->setEchoMode(QLineEdit::Password);
  f->addRow(QStringLiteral("Senha:"), ediInterno);
  connect(ediInterno, &QLineEdit::editingFinished, this, [this] {
    if (ediInterno->isModified()) Protegido([this] { dsetSingleINTERNOSetText(ediInterno->text()); });
    ediInterno->setModified(false);
  });
  chkAlterarSenha = new QCheckBox(QStringLiteral("O usuário deve trocar a senha no próximo logon"), tbs001);
  chkAlterarSenha->setObjectName(QStringLiteral("chkAlterarSenha"));
  chkExpira = new QCheckBox(QStringLiteral("A senha nunca expira"), tbs001);
  chkExpira->setObjectName(QStringLiteral("chkExpira"));
  f->addRow(chkAlterarSenha);
  f->addRow(chkExpira);
  connect(chkAlterarSenha, &QCheckBox::clicked, this, [this] { Protegido([this] { chkAlterarSenhaClick(); }); });
  connect(chkExpira, &QCheckBox::clicked, this, [this] { Protegido([this] { chkExpiraClick(); }); });
  ediDtLimAcesso = EditUsu(tbs001, f, "ediDtLimAcesso", "Limite de Acesso:", dsetSingle, "DTLIMACESSO");
  ediDtLimAcesso->SetMascaraPropria(QStringLiteral("!99/99/9999;1;_"));
  ediGrupo = EditUsu(tbs001, f, "ediGrupo", "Grupo (*):", dsetSingle, "CODGRUPO");
  ediParceiro = EditUsu(tbs001, f, "ediParceiro", "Parceiro:", dsetSingle, "CODPARC");
  ediParceiro->OnExit = [this] {
    if (auto* dm = &RegistroDmEst::Instancia()) dm->AbreParceiro(pesParc->text().trimmed());
  };
  ediEmail = EditUsu(tbs001, f, "ediEmail", "E-Mail:", dsetSingle, "EMAIL");
  ediEmailSolLib =
      EditUsu(tbs001, f, "ediEmailSolLib", "E-Mail p/Solicitação de Liberação:", dsetSingle, "EMAILSOLLIB");
  ediTopReceita = EditUsu(tbs001, f, "ediTopReceita", "TOP Baixa Receita:", dsetSingle, "TOPBAIXARECEITA");
  ediTopDespesa = EditUsu(tbs001, f, "ediTopDespesa", "TOP Baixa Despesa:", dsetSingle, "TOPBAIXADESPESA");
  ediNomeFila = EditUsu(tbs001, f, "ediNomeFila", "Nome da Fila p/Num.Boleto:", dsetSingle, "NOMEFILA");
  ediRenDiasValJur = EditUsu(tbs001, f, "ediRenDiasValJur", "Dias Tol. Juros Reneg.:", dsetSingle, "RENDIASVALJUR");
  ediEtapa = EditUsu(tbs001, f, "ediEtapa", "Responsável pela Etapa:", dsetSingle, "CODETAPA");
  esquerda->addLayout(f);

  // Personal parameters.
  auto* fp = new QFormLayout;
  auto spin = [&](const char* nome, QLabel*& rotulo) {
    auto* s = new QSpinBox(tbs001);
    s->setObjectName(QLatin1String(nome));
    s->setRange(0, 999999);
    rotulo = new QLabel(tbs001);
    fp->addRow(rotulo, s);
    return s;
  };
  spiFuturo = spin("spiFuturo", labFuturo);
  spiRetroacao = spin("spiRetroacao", labRetroacao);
  pesParc = new TPesqEdit(tbs001);
  pesParc->setObjectName(QStringLiteral("pesParc"));
  labParc = new QLabel(tbs001);
  fp->addRow(labParc, pesParc);
  pesParc->OnExit = [this] { RegistroDmEst::Instancia().AbreParceiro(pesParc->text().trimmed()); };
  spiLocal = spin("spiLocal", labLocal);
  esquerda->addLayout(fp);
  for (QSpinBox* s : {spiFuturo, spiRetroacao, spiLocal}) {
    connect(s, &QSpinBox::valueChanged, this, [this, s] {
      if (carregando_) return;
      parametrosTocados_[s == spiFuturo ? 0 : s == spiRetroacao ? 1 : 3] = true;
      Protegido([this] { MarcaEdicao(); });
    });
  }
  connect(pesParc, &QLineEdit::textEdited, this, [this] {
    parametrosTocados_[2] = true;
    Protegido([this] { MarcaEdicao(); });
  });

  auto* botoes = new QGridLayout;
  auto* bl = new QVBoxLayout;
  btnAcessos = BotaoUsu(tbs001, bl, "btnAcessos", "A&cessos");
  btnCopiar = BotaoUsu(tbs001, bl, "btnCopiar", "Copiar &Personalizações");
  btnCopiarAc = BotaoUsu(tbs001, bl, "btnCopiarAc", "C&opiar Acessos");
  btnCopiarAcRel = BotaoUsu(tbs001, bl, "btnCopiarAcRel", "Cop&iar Acessos a Rel.");
  btnCopiarRestTop = BotaoUsu(tbs001, bl, "btnCopiarRestTop", "Copiar Restrições de TOP´s");
  btnLimites = BotaoUsu(tbs001, bl, "btnLimites", "&Limites para Liberação");
  btnLiberarBloqueio = BotaoUsu(tbs001, bl, "btnLiberarBloqueio", "Liberar &Bloqueio");
  btnLiberarBloqueio->setToolTip(
      QStringLiteral("Libera o acesso do usuário bloqueado por tentativas de senha errada ou por ausência."));
  // Two columns of buttons, so that the page fits a 1366×768 screen.
  {
    QList<QPushButton*> lista{btnAcessos, btnCopiar, btnCopiarAc, btnCopiarAcRel, btnCopiarRestTop, btnLimites,
                              btnLiberarBloqueio};
    for (int k = 0; k < lista.size(); ++k) {
      bl->removeWidget(lista[k]);
      botoes->addWidget(lista[k], k / 2, k % 2);
    }
    delete bl;
  }
  esquerda->addLayout(botoes);
  connect(btnAcessos, &QPushButton::clicked, this, [this] { Protegido([this] { btnAcessosClick(); }); });
  connect(btnCopiar, &QPushButton::clicked, this, [this] { Protegido([this] { btnCopiarClick(); }); });
  connect(btnCopiarAc, &QPushButton::clicked, this, [this] { Protegido([this] { btnCopiarAcClick(); }); });
  connect(btnCopiarAcRel, &QPushButton::clicked, this, [this] { Protegido([this] { btnCopiarAcRelClick(); }); });
  connect(btnCopiarRestTop, &QPushButton::clicked, this, [this] { Protegido([this] { btnCopiarRestTopClick(); }); });
  connect(btnLimites, &QPushButton::clicked, this, [this] { Protegido([this] { btnLimitesClick(); }); });
  connect(btnLiberarBloqueio, &QPushButton::clicked, this,
          [this] { Protegido([this] { btnLiberarBloqueioClick(); }); });
  pagina->addLayout(esquerda, 1);

  // Letters and SMTP.
  auto* direita = new QVBoxLayout;
  auto* grpAcessos = new QGroupBox(QStringLiteral(" Controles: "), tbs001);
  grpAcessos->setObjectName(QStringLiteral("grpAcessos"));
  auto* ga = new QGridLayout(grpAcessos);
  ga->setVerticalSpacing(0);
  int i = 0;
  for (const usuarios::TLetra& l : usuarios::LetrasAcesso()) {
    auto* c = new QCheckBox(l.Texto, grpAcessos);
    c->setObjectName(QStringLiteral("chkAcesso") + l.Letra);
    ga->addWidget(c, i / 2, i % 2);
    ++i;
    chkAcessos << c;
    connect(c, &QCheckBox::toggled, this, [this] { Protegido([this] { MarcaEdicao(); }); });
  }
  CaixaAcesso(QLatin1Char('5'))->setVisible(false);  // its letter keeps its state through edits
  direita->addWidget(grpAcessos);
  auto* grpKep = new QGroupBox(QStringLiteral(" Controles do Gerente On-Line: "), tbs001);
  grpKep->setObjectName(QStringLiteral("grpKep"));
  auto* gk = new QGridLayout(grpKep);
  gk->setVerticalSpacing(0);
  i = 0;
  for (const usuarios::TLetra& l : usuarios::LetrasGerenteOnLine()) {
    auto* c = new QCheckBox(l.Texto, grpKep);
    c->setObjectName(QStringLiteral("chkKep") + l.Letra);
    gk->addWidget(c, i / 2, i % 2);
    ++i;
    chkKep << c;
    connect(c, &QCheckBox::toggled, this, [this] { Protegido([this] { MarcaEdicao(); }); });
  }
  direita->addWidget(grpKep);

  auto* grpSMTP = new QGroupBox(QStringLiteral(" SMTP "), tbs001);
  auto* fs = new QFormLayout(grpSMTP);
  ediServidorSMTP = EditUsu(grpSMTP, fs, "ediServidorSMTP", "Servidor SMTP:", dsetSingle, "SERVIDORSMTP");
  ediUsuarioSMTP = EditUsu(grpSMTP, fs, "ediUsuarioSMTP", "Usuário:", dsetSingle, "USUARIOSMTP");
  edtSenha = new QLineEdit(grpSMTP);
  edtSenha->setObjectName(QStringLiteral("edtSenha"));
  edtSenha->setMaxLength(15);
  edtSenha->setEchoMode(QLineEdit::Password);
  labSenhaSMTPGravada = new QLabel(grpSMTP);
  labSenhaSMTPGravada->setObjectName(QStringLiteral("labSenhaSMTPGravada"));
  auto* ls = new QHBoxLayout;
  ls->addWidget(edtSenha);
  ls->addWidget(labSenhaSMTPGravada);
  fs->addRow(QStringLiteral("Senha:"), ls);
  connect(edtSenha, &QLineEdit::textEdited, this, [this] {
    senhaSMTPDigitada_ = true;
    Protegido([this] { MarcaEdicao(); });
  });
  cbxTipoSMTP = new QComboBox(grpSMTP);
  cbxTipoSMTP->setObjectName(QStringLiteral("cbxTipoSMTP"));
  cbxTipoSMTP->addItems(usuarios::TextosTipoSMTP());
  fs->addRow(QStringLiteral("Autenticação:"), cbxTipoSMTP);
  cbxSegurancaSMTP = new QComboBox(grpSMTP);
  cbxSegurancaSMTP->setObjectName(QStringLiteral("cbxSegurancaSMTP"));
  cbxSegurancaSMTP->addItems(usuarios::TextosSegurancaSMTP());
  fs->addRow(QStringLiteral("Conexão Segura:"), cbxSegurancaSMTP);
  ediPortaSMTP = EditUsu(grpSMTP, fs, "ediPortaSMTP", "Porta:", dsetSingle, "PORTASMTP");
  auto liga = [this](QComboBox* c, const char* campo) {
    connect(c, &QComboBox::currentTextChanged, this, [this, campo](const QString& texto) {
      if (carregando_) return;
      Protegido([&] {
        MarcaEdicao();
        if (EditandoUsu(dsetSingle)) dsetSingle->FieldByName(QLatin1String(campo)).SetText(texto);
      });
    });
  };
  liga(cbxTipoSMTP, "TIPOSMTP");
  liga(cbxSegurancaSMTP, "SEGURANCASMTP");
  direita->addWidget(grpSMTP);
  direita->addStretch(1);
  pagina->addLayout(direita, 1);
}

QCheckBox* TfTSIUsu::CaixaAcesso(QChar letra) const {
  for (QCheckBox* c : chkAcessos)
    if (c->objectName().endsWith(letra)) return c;
  return nullptr;
}

QCheckBox* TfTSIUsu::CaixaKep(QChar letra) const {
  for (QCheckBox* c : chkKep)
    if (c->objectName().endsWith(letra)) return c;
  return nullptr;
}

void TfTSIUsu::FormCreate() {
  Tf1DBN::FormCreate();
  TDmTSI* dm = DmTSIExiste() ? &DmTSI() : nullptr;
  auto logico = [dm](const char* chave) { return dm && dm->ParamLogico(QLatin1String(chave)) == QLatin1String("S"); };
  CaixaAcesso(QLatin1Char('4'))->setVisible(logico("UTILIZACONTROLE"));
  CaixaAcesso(QLatin1Char('B'))->setVisible(logico("LIBCASC"));
  CaixaAcesso(QLatin1Char('1'))->setVisible(dm && dm->ParamInteiro(QStringLiteral("EDITMPSOMPRECO")) == 1);
  auto visivelAba = [this](QWidget* aba, bool visivel) {
    const int i = pagDBN1->indexOf(aba);
    if (i >= 0) pagDBN1->setTabVisible(i, visivel);
  };
  visivelAba(tbsProcesso, logico("INDUSTVID"));
  MostraComRotuloUsu(ediEtapa, logico("INDUSTVID"));
  visivelAba(tbsFilas, logico("USARFILIMPNF"));
  if (!logico("SERVINTWEB")) {
    pagDBN1->removeTab(pagDBN1->indexOf(tbsWeb));
    tbsWeb->hide();
  }
  MostraComRotuloUsu(ediNomeFila, logico("FILABOLETA"));
  const bool local = RegistroDmEst::Instancia().UsaLocalEstoque();
  spiLocal->setVisible(local);
  labLocal->setVisible(local);
  MostraComRotuloUsu(ediRenDiasValJur, !local);
  parametrosVisiveis_[3] = local;
  visivelAba(tbsWMS, false);
  CobrancaPorParceiro = dm && usuarios::CobrancaPorParceiro(*dm);
  if (dm) {
    const auto& ps = usuarios::ParametrosPessoais();
    QLabel* rotulos[4] = {labFuturo, labRetroacao, labParc, labLocal};
    for (int i = 0; i < 4; ++i) rotulos[i]->setText(usuarios::RotuloParametro(*dm, ps[static_cast<size_t>(i)]));
    // The choice list of the web pairs.
    memProdutos->EmptyTable();
    if (!memProdutos->Active()) memProdutos->Open();
    for (const auto& item : RegistroDmEst::Instancia().ListaProdutosServicos()) {
      memProdutos->Append();
      memProdutos->FieldByName(QStringLiteral("CODPROD")).SetAsInteger(item.Codigo);
      memProdutos->FieldByName(QStringLiteral("DESCRPROD")).SetAsString(item.Descricao);
      memProdutos->Post();
    }
  }
  sqlValidacoes_ = queTGFCER->SQL.join(QLatin1Char('\n'));
  sqlQtdParc_ = queTGFQPR->SQL.join(QLatin1Char('\n'));
  pagDBN1->setCurrentIndex(0);
  if (dm) dsetSingle->Open();
}

void TfTSIUsu::FormClose() {
  Tf1DBN::FormClose();
  RegistroDmEst::Instancia().AbreParceiro(QStringLiteral("0"));
}

int TfTSIUsu::CodUsu() const {
  db::Field* f = dsetSingle->Active() ? dsetSingle->FindField(QStringLiteral("CODUSU")) : nullptr;
  return f ? static_cast<int>(f->AsInteger()) : 0;
}

// ---- showing a user ---------------------------------------------------------------------------

void TfTSIUsu::MostraLetras() {
  const bool antes = carregando_;
  carregando_ = true;
  const bool ativo = dsetSingle->Active() && !dsetSingle->IsEmpty();
  const QString acesso = ativo ? dsetSingle->FieldByName(QStringLiteral("CONTACESSO")).AsString() : QString();
  const QString kep = ativo ? dsetSingle->FieldByName(QStringLiteral("CONTAKEP")).AsString() : QString();
  for (const usuarios::TLetra& l : usuarios::LetrasAcesso()) CaixaAcesso(l.Letra)->setChecked(acesso.contains(l.Letra));
  for (const usuarios::TLetra& l : usuarios::LetrasGerenteOnLine()) CaixaKep(l.Letra)->setChecked(!kep.contains(l.Letra));
  carregando_ = antes;
}

void TfTSIUsu::MostraSMTP() {
  const bool antes = carregando_;
  carregando_ = true;
  const bool ativo = dsetSingle->Active() && !dsetSingle->IsEmpty();
  edtSenha->clear();
  senhaSMTPDigitada_ = false;
  const bool guardada = ativo && !dsetSingle->FieldByName(QStringLiteral("SENHASMTP")).AsString().trimmed().isEmpty();
  const QString senhaGravada = ativo ? dsetSingle->FieldByName(QStringLiteral("SENHASMTP")).AsString() : QString();
  labSenhaSMTPGravada->setText(!guardada                        ? QStringLiteral("Sem senha")
                               : SenhaSMTPLegivel(senhaGravada) ? QStringLiteral("Senha gravada")
                                                                : QStringLiteral("Senha gravada em outra instalação: digite-a novamente"));
  cbxTipoSMTP->setCurrentText(
      usuarios::TextoTipoSMTP(ativo ? dsetSingle->FieldByName(QStringLiteral("TIPOSMTP")).AsString() : QString()));
  cbxSegurancaSMTP->setCurrentText(usuarios::TextoSegurancaSMTP(
      ativo ? dsetSingle->FieldByName(QStringLiteral("SEGURANCASMTP")).AsString() : QStringLiteral("N")));
  carregando_ = antes;
}

void TfTSIUsu::MostraParametros() {
  const bool antes = carregando_;
  carregando_ = true;
  for (bool& t : parametrosTocados_) t = false;
  const int cod = CodUsu();
  const bool inserindo = dsetSingle->State() == db::DataSetState::Insert;
  auto valor = [&](const QString& chave) -> qint64 {
    if (inserindo || !DmTSIExiste()) return 0;
    return DmTSI()
        .dba
        .SelectValue(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = :CHAVE AND CODUSU = :CODUSU"),
                     {{QStringLiteral("CHAVE"), {chave, db::FieldType::String}},
                      {QStringLiteral("CODUSU"), {cod, db::FieldType::Integer}}})
        .toLongLong();
  };
  spiFuturo->setValue(static_cast<int>(valor(QStringLiteral("DIASFUTURO"))));
  spiRetroacao->setValue(static_cast<int>(valor(QStringLiteral("DIASRETROACAO"))));
  const qint64 parc = valor(QStringLiteral("PARCF2"));
  pesParc->setText(parc ? QString::number(parc) : QString());
  spiLocal->setValue(static_cast<int>(valor(QStringLiteral("LOCALPADRAO"))));
  carregando_ = antes;
}

void TfTSIUsu::dsetSingleAfterScroll() {
  if (dsetSingle->State() != db::DataSetState::Browse) return;
  MostraLetras();
  MostraSMTP();
  MostraParametros();
  senhaDigitada_.clear();
  temSenhaDigitada_ = false;
  ediInterno->clear();
  const bool ativo = !dsetSingle->IsEmpty();
  RegistroDmEst::Instancia().AbreParceiro(
      ativo ? dsetSingle->FieldByName(QStringLiteral("CODPARC")).AsString() : QStringLiteral("0"));
  AbreFichas();
  AtualizaControles();
}

void TfTSIUsu::AtualizaControles() {
  const bool ativo = dsetSingle->Active() && !dsetSingle->IsEmpty();
  const bool inserindo = dsetSingle->State() == db::DataSetState::Insert;
  // The partner control: editable while the user's partner is 0 or unmarked.
  bool parceiroLivre = true;
  if (ativo && DmTSIExiste()) {
    const int parc = static_cast<int>(dsetSingle->FieldByName(QStringLiteral("CODPARC")).AsInteger());
    parceiroLivre = parc == 0 || inserindo || !usuarios::ParceiroMarcado(DmTSI(), parc);
  }
  ediParceiro->setReadOnly(!parceiroLivre);
  ediParceiro->setEnabled(parceiroLivre);
  // Password boxes.
  const bool antes = carregando_;
  carregando_ = true;
  const bool nunca = ativo && dsetSingle->FieldByName(QStringLiteral("SENHANUNCAEXPIRA")).AsString() == QLatin1String("S");
  chkExpira->setChecked(nunca);
  chkAlterarSenha->setChecked(ativo && dsetSingle->FieldByName(QStringLiteral("DTULTIMASENHA")).IsNull());
  chkAlterarSenha->setEnabled(!nunca);
  carregando_ = antes;
  // Buttons: a list with rows and no insertion pending.
  const bool pode = ativo && !inserindo;
  for (QPushButton* b : {btnAcessos, btnCopiar, btnCopiarAc, btnCopiarAcRel, btnCopiarRestTop, btnLimites})
    b->setEnabled(pode);
  // Lifting a block changes the user's access: for whoever may alter users.
  btnLiberarBloqueio->setEnabled(pode && PodeAlterar());
}

void TfTSIUsu::MarcaEdicao() {
  if (carregando_ || !dsetSingle->Active()) return;
  if (dsetSingle->State() == db::DataSetState::Browse && !dsetSingle->IsEmpty()) dsetSingle->Edit();
}

// ---- new, edit, post --------------------------------------------------------------------------

void TfTSIUsu::dsetSingleNewRecord() {
  db::DataSet& d = *dsetSingle;
  for (const char* n : {"EXCLIBORC", "CAIXA", "TIPOSMTP", "VERCABPROPRIA", "ALTORDCFECH", "BAIXAREC", "BAIXADESP"})
    d.FieldByName(QLatin1String(n)).SetAsString(QStringLiteral("N"));
  for (const char* s : {"EXIBIRVALANALRENT", "IMPNFCENTRAL", "VERIMPCURS"})
    d.FieldByName(QLatin1String(s)).SetAsString(QStringLiteral("S"));
  d.FieldByName(QStringLiteral("SENHANUNCAEXPIRA")).SetAsString(QStringLiteral("N"));
  d.FieldByName(QStringLiteral("MINUTOSFIN")).SetAsInteger(0);
  d.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(0);
  d.FieldByName(QStringLiteral("CONTACESSO")).SetAsString(QLatin1String(usuarios::kLetrasNovoUsuario));
}

void TfTSIUsu::dsetSingleAfterInsert() {
  // A new user never touches the partner mark of the user shown before.
  parceiroAoEditar_ = -1;
  eraCobrador_ = false;
  nomeAoEditar_.clear();
  senhaDigitada_.clear();
  temSenhaDigitada_ = false;
  ediInterno->clear();
  MostraLetras();
  MostraSMTP();
  MostraParametros();
  AtualizaControles();
  Tf1DBN::dsetSingleAfterInsert();
}

void TfTSIUsu::dsetSingleBeforeEdit() {
  Tf1DBN::dsetSingleBeforeEdit();
  parceiroAoEditar_ = static_cast<int>(dsetSingle->FieldByName(QStringLiteral("CODPARC")).AsInteger());
  nomeAoEditar_ = dsetSingle->FieldByName(QStringLiteral("NOMEUSU")).AsString().trimmed().toUpper();
  eraCobrador_ =
      CobrancaPorParceiro && dsetSingle->FieldByName(QStringLiteral("CONTACESSO")).AsString().contains(QLatin1Char('H'));
}

void TfTSIUsu::dsetSingleINTERNOSetText(const QString& texto) {
  if (texto.trimmed().isEmpty()) throw Exception(QStringLiteral("A Senha deve ser informada."));
  db::DataSet& d = *dsetSingle;
  const QString nome = d.FieldByName(QStringLiteral("NOMEUSU")).AsString().trimmed();
  TdmSE(this).ValidaSenha(texto, nome, d.FieldByName(QStringLiteral("NOMEUSUCPLT")).AsString().trimmed());
  MarcaEdicao();
  if (!EditandoUsu(&d)) return;
  d.FieldByName(QStringLiteral("DTULTIMASENHA")).SetAsDateTime(DmTSI().DataHoraServidor());
  d.FieldByName(QStringLiteral("INTERNO")).SetAsString(DigestSenha(nome, texto));
  senhaDigitada_ = texto;
  temSenhaDigitada_ = true;
}

void TfTSIUsu::chkAlterarSenhaClick() {
  if (carregando_) return;
  MarcaEdicao();
  if (!EditandoUsu(dsetSingle)) return;
  db::Field& f = dsetSingle->FieldByName(QStringLiteral("DTULTIMASENHA"));
  if (chkAlterarSenha->isChecked()) f.Clear();
  else f.SetAsDateTime(DmTSI().DataHoraServidor());
}

void TfTSIUsu::chkExpiraClick() {
  if (carregando_) return;
  MarcaEdicao();
  if (!EditandoUsu(dsetSingle)) return;
  dsetSingle->FieldByName(QStringLiteral("SENHANUNCAEXPIRA")).SetAsString(BoolToSN(chkExpira->isChecked()));
  chkAlterarSenha->setEnabled(!chkExpira->isChecked());
}

void TfTSIUsu::ValidaExiste(const QString& sql, const QString& param, qint64 valor) {
  if (valor == 0) return;
  if (!DmTSI().dba.SelectValue(sql, {{param, {valor, db::FieldType::Integer}}}).isValid())
    throw Exception(QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!"));
}

void TfTSIUsu::dsetSingleBeforePost() {
  TDmTSI& dm = DmTSI();
  db::DataSet& d = *dsetSingle;
  const bool inserindo = d.State() == db::DataSetState::Insert;
  // 1. When the record changed.
  d.FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(dm.DataHoraServidor());
  // 2. The automatic code.
  Tf1DBN::dsetSingleBeforePost();
  // 3. Name and group.
  const QString nome = d.FieldByName(QStringLiteral("NOMEUSU")).AsString().trimmed().toUpper();
  if (nome.isEmpty()) throw Exception(QStringLiteral("Nome deve ser informado !"));
  if (d.FieldByName(QStringLiteral("CODGRUPO")).IsNull())
    throw Exception(QStringLiteral("Grupo deve ser informado !"));
  d.FieldByName(QStringLiteral("NOMEUSU")).SetAsString(nome);
  const bool renomeado = !inserindo && nome != nomeAoEditar_;
  if ((inserindo || renomeado) && nome == QLatin1String(usuarios::kNomeReservado) && dm.CodUsuLogado != 0)
    throw Exception(QStringLiteral("Somente o usuário zero pode dar a um usuário o nome TOVRELA."));
  // The stored password is made with the name: a new user and a renamed one
  // need a password typed in this edit, and it is stored with the final name.
  if (!temSenhaDigitada_) {
    if (inserindo) throw Exception(QStringLiteral("A Senha deve ser informada."));
    if (renomeado) throw Exception(QStringLiteral("Ao alterar o nome do usuário, informe uma nova senha."));
  } else {
    TdmSE(this).ValidaSenha(senhaDigitada_, nome, d.FieldByName(QStringLiteral("NOMEUSUCPLT")).AsString().trimmed());
    d.FieldByName(QStringLiteral("INTERNO")).SetAsString(DigestSenha(nome, senhaDigitada_));
  }
  const int cod = static_cast<int>(d.FieldByName(QStringLiteral("CODUSU")).AsInteger());
  // 4. User 0 releases no limits.
  if (cod == 0 && !d.FieldByName(QStringLiteral("EMAILSOLLIB")).AsString().trimmed().isEmpty())
    throw Exception(QStringLiteral("Usuário zero não pode liberar limites, então não pode preencher "
                                   "\"E-Mail p/Solicitação de Liberação\"."));
  // 5. E-mail lists.
  for (const char* c : {"EMAIL", "EMAILSOLLIB"}) {
    db::Field& f = d.FieldByName(QLatin1String(c));
    const QString v = f.AsString().trimmed().toLower();
    if (!f.IsNull()) f.SetAsString(v);
    if (!v.isEmpty()) ValidaListaEmails(v);
  }
  // 6. Letters from the boxes.
  QString acesso;
  for (const usuarios::TLetra& l : usuarios::LetrasAcesso())
    if (CaixaAcesso(l.Letra)->isChecked()) acesso += l.Letra;
  d.FieldByName(QStringLiteral("CONTACESSO")).SetAsString(acesso);
  // 7. A collector who stops being one while his partners have open titles.
  if (CobrancaPorParceiro && eraCobrador_ && !acesso.contains(QLatin1Char('H'))) {
    const int n = usuarios::ParceirosDoCobrador(dm, cod);
    if (n > 0)
      throw Exception(QStringLiteral("Existem ") + QString::number(n) +
                      QStringLiteral(" parceiros associados a este usuário como cobrador."));
  }
  // 8. Collector rules.
  if (cod == 0 && acesso.contains(QLatin1Char('H'))) throw Exception(QStringLiteral("Usuário zero não pode ser Cobrador."));
  if (acesso.contains(QLatin1Char('J')) && !acesso.contains(QLatin1Char('H')))
    throw Exception(QStringLiteral("Apenas usuário cobrador pode aceitar novos títulos na distribuição p/Cobrança."));
  // 9. Manager views and the SMTP password (only when one was typed).
  QString kep;
  for (const usuarios::TLetra& l : usuarios::LetrasGerenteOnLine())
    if (!CaixaKep(l.Letra)->isChecked()) kep += l.Letra;
  d.FieldByName(QStringLiteral("CONTAKEP")).SetAsString(kep);
  if (senhaSMTPDigitada_) {
    db::Field& s = d.FieldByName(QStringLiteral("SENHASMTP"));
    if (edtSenha->text().isEmpty()) s.Clear();
    else s.SetAsString(EmbaralhaSenhaSMTP(edtSenha->text()));
  } else if (!d.FieldByName(QStringLiteral("SENHASMTP")).IsNull()) {
    // A password kept in the scrambled form of earlier versions is stored
    // encrypted from this save on.
    db::Field& s = d.FieldByName(QStringLiteral("SENHASMTP"));
    const QString migrada = MigraSenhaSMTP(s.AsString());
    if (migrada != s.AsString()) s.SetAsString(migrada);
  }
  // 10. A password that never expires.
  if (chkExpira->isChecked()) d.FieldByName(QStringLiteral("DTULTIMASENHA")).SetAsDateTime(os::EncodeDate(1900, 1, 1));
  d.FieldByName(QStringLiteral("SENHANUNCAEXPIRA")).SetAsString(BoolToSN(chkExpira->isChecked()));
  // 11. Codes that must exist.
  ValidaExiste(QStringLiteral("SELECT CODGRUPO FROM TSIGRU WHERE CODGRUPO = :C"), QStringLiteral("C"),
               d.FieldByName(QStringLiteral("CODGRUPO")).AsInteger());
  ValidaExiste(QStringLiteral("SELECT CODTIPOPER FROM TGFTOP WHERE CODTIPOPER = :C AND TIPMOV = 'R'"),
               QStringLiteral("C"), d.FieldByName(QStringLiteral("TOPBAIXARECEITA")).AsInteger());
  ValidaExiste(QStringLiteral("SELECT CODTIPOPER FROM TGFTOP WHERE CODTIPOPER = :C AND TIPMOV = 'G'"),
               QStringLiteral("C"), d.FieldByName(QStringLiteral("TOPBAIXADESPESA")).AsInteger());
  db::Field& fila = d.FieldByName(QStringLiteral("NOMEFILA"));
  if (fila.AsString().trimmed().isEmpty()) fila.Clear();
  if (parametrosVisiveis_[3] && spiLocal->value() != 0) {
    pagDBN1->setCurrentIndex(0);
    ValidaExiste(QStringLiteral("SELECT CODLOCAL FROM TGFLOC WHERE CODLOCAL = :C"), QStringLiteral("C"),
                 spiLocal->value());
  }
  eraInsercao_ = inserindo;
}

void TfTSIUsu::GravaParametros(int codUsu, bool novo) {
  TDmTSI& dm = DmTSI();
  const auto& ps = usuarios::ParametrosPessoais();
  const QVariant valores[4] = {spiFuturo->value(), spiRetroacao->value(),
                               pesParc->text().trimmed().isEmpty() ? QVariant() : QVariant(pesParc->text().toLongLong()),
                               spiLocal->value()};
  for (int i = 0; i < 4; ++i) {
    if (!parametrosVisiveis_[i]) continue;
    const auto& p = ps[static_cast<size_t>(i)];
    if (!novo && !parametrosTocados_[i]) continue;
    // Untouched rows of a new user start without a value.
    const db::BoundValue v{parametrosTocados_[i] ? valores[i] : QVariant(), db::FieldType::Integer};
    const QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("CHAVE"), {p.Chave, db::FieldType::String}},
                                                      {QStringLiteral("CODUSU"), {codUsu, db::FieldType::Integer}}};
    if (dm.dba.SelectValue(QStringLiteral("SELECT 1 FROM TSIPAR WHERE CHAVE = :CHAVE AND CODUSU = :CODUSU"), chave)
            .isValid()) {
      dm.dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = :INTEIRO WHERE CHAVE = :CHAVE AND CODUSU = :CODUSU"),
                     chave + QList<QPair<QString, db::BoundValue>>{{QStringLiteral("INTEIRO"), v}});
    } else {
      // A row another session made since the look above takes the value.
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, ABA, TIPO, MODULO, CLASSE, INTEIRO) "
                                    "VALUES (:CHAVE, :CODUSU, :DESCRICAO, :ABA, :TIPO, :MODULO, :CLASSE, :INTEIRO)"
                                    " ON CONFLICT (CHAVE, CODUSU) DO UPDATE SET INTEIRO = excluded.INTEIRO"),
                     chave + QList<QPair<QString, db::BoundValue>>{
                                 {QStringLiteral("DESCRICAO"), {p.Descricao, db::FieldType::String}},
                                 {QStringLiteral("ABA"), {p.Aba, db::FieldType::String}},
                                 {QStringLiteral("TIPO"), {p.Tipo, db::FieldType::String}},
                                 {QStringLiteral("MODULO"), {p.Modulo, db::FieldType::String}},
                                 {QStringLiteral("CLASSE"), {p.Classe, db::FieldType::String}},
                                 {QStringLiteral("INTEIRO"), v}});
    }
  }
}

void TfTSIUsu::dsetSingleAfterPost() {
  TDmTSI& dm = DmTSI();
  const int cod = CodUsu();
  const int parceiro = static_cast<int>(dsetSingle->FieldByName(QStringLiteral("CODPARC")).AsInteger());
  try {
    // Inside the form's transaction of the post (its own when none is open).
    db::Transaction t(dm.dba);
    GravaParametros(cod, eraInsercao_);
    // Only an edit moves a partner mark: a new user never touches another's.
    if (!eraInsercao_ && parceiroAoEditar_ > 0 && parceiroAoEditar_ != parceiro)
      usuarios::MarcaParceiro(dm, parceiroAoEditar_, false);
    usuarios::MarcaParceiro(dm, parceiro, true);
    t.Commit();
  } catch (...) {
    // The whole post is undone by the form that began it.
    TfTovr1DB::dsetSingleAfterCancel();
    throw;
  }
  senhaDigitada_.clear();
  temSenhaDigitada_ = false;
  ediInterno->clear();
  parceiroAoEditar_ = -1;
  Tf1DBN::dsetSingleAfterPost();
  if (dsetSingle->State() == db::DataSetState::Browse) {
    MostraSMTP();
    MostraParametros();
    AtualizaControles();
  }
}

void TfTSIUsu::dsetSingleAfterCancel() {
  Tf1DBN::dsetSingleAfterCancel();
  senhaDigitada_.clear();
  temSenhaDigitada_ = false;
  parceiroAoEditar_ = -1;
  dsetSingleAfterScroll();
}

// ---- delete ------------------------------------------------------------------------------------

void TfTSIUsu::dsetSingleBeforeDelete() {
  TDmTSI& dm = DmTSI();
  const int cod = CodUsu();
  if (cod == dm.CodUsuLogado) throw Exception(QStringLiteral("Usuário logado não pode ser excluído."));
  Tf1DBN::dsetSingleBeforeDelete();
  parceiroExcluido_ = static_cast<int>(dsetSingle->FieldByName(QStringLiteral("CODPARC")).AsInteger());
  try {
    db::Transaction t(dm.dba);
    usuarios::ExcluiDadosUsuario(dm, cod);
    t.Commit();
  } catch (...) {
    TfTovr1DB::dsetSingleAfterCancel();
    throw;
  }
}

void TfTSIUsu::dsetSingleAfterDelete() {
  TDmTSI& dm = DmTSI();
  try {
    db::Transaction t(dm.dba);
    usuarios::MarcaParceiro(dm, parceiroExcluido_, false);
    t.Commit();
  } catch (...) {
    TfTovr1DB::dsetSingleAfterCancel();
    throw;
  }
  parceiroExcluido_ = 0;
  Tf1DBN::dsetSingleAfterDelete();
  AtualizaControles();
}

// ---- buttons and menu -------------------------------------------------------------------------

void TfTSIUsu::btnAcessosClick() {
  if (dsetSingle->State() == db::DataSetState::Insert) throw Exception(TxtUsu(kConfirmeInclusaoUsu));
  if (CodUsu() == 0) throw Exception(QStringLiteral("Usuário zero tem acesso total."));
  if (!frmAcesso_) frmAcesso_ = new TfrmAcesso(this, modelo_);
  frmAcesso_->CarregaPermissoes(static_cast<int>(dsetSingle->FieldByName(QStringLiteral("CODGRUPO")).AsInteger()),
                                CodUsu(), PodeIncluir() || PodeAlterar(),
                                dsetSingle->FieldByName(QStringLiteral("NOMEUSU")).AsString());
}

void TfTSIUsu::popImprimirAcessosClick() {
  if (dsetSingle->State() == db::DataSetState::Insert) throw Exception(TxtUsu(kConfirmeInclusaoUsu));
  if (CodUsu() == 0) throw Exception(QStringLiteral("Usuário zero tem acesso total."));
  TfrmImpAcesso dlg(this, static_cast<int>(dsetSingle->FieldByName(QStringLiteral("CODGRUPO")).AsInteger()), CodUsu());
  dlg.exec();
}

void TfTSIUsu::btnLimitesClick() {
  if (CodUsu() == 0) throw Exception(QStringLiteral("Usuário zero não pode ser limitado."));
  TfrmLimite limites(this);
  limites.ExibeLimites(0, CodUsu(), dsetSingle->FieldByName(QStringLiteral("NOMEUSU")).AsString());
}

void TfTSIUsu::btnLiberarBloqueioClick() {
  if (!PodeAlterar()) throw Exception(QStringLiteral("Usuário sem permissão para liberar o bloqueio de outro usuário."));
  if (dsetSingle->State() == db::DataSetState::Insert) throw Exception(TxtUsu(kConfirmeInclusaoUsu));
  const QString nome = dsetSingle->FieldByName(QStringLiteral("NOMEUSU")).AsString().trimmed();
  if (nome.isEmpty()) return;
  if (TControleAcesso::LiberaBloqueio(DmTSI(), nome) == 0)
    ui::ShowMessage(QStringLiteral("O usuário %1 não está bloqueado.").arg(nome));
  else
    ui::ShowMessage(QStringLiteral("Bloqueio do usuário %1 liberado.").arg(nome));
}

void TfTSIUsu::CopiaComDialogo(TfrmCopiarPersonalizacao& dlg, const std::function<void(int)>& copia,
                               bool exigeUsuario) {
  const int resultado = MostraDialogoCopia ? MostraDialogoCopia(dlg) : dlg.exec();
  if (resultado != ui::mrOk) throw Exception(QStringLiteral("Operação cancelada pelo usuário."));
  bool ok = false;
  const int origem = dlg.PesUSU->Text().trimmed().toInt(&ok);
  if (!ok) throw Exception(QStringLiteral("Usuário informado inválido."));
  {
    ui::Ampulheta ampulheta;
    copia(origem);
  }
  if (exigeUsuario) ui::ShowMessage(QStringLiteral("Cópia concluída com sucesso."));
}

void TfTSIUsu::btnCopiarClick() {
  if (dsetSingle->State() == db::DataSetState::Insert) throw Exception(QStringLiteral("Confirme a inclusão primeiro."));
  const int destino = CodUsu();
  TfrmCopiarPersonalizacao dlg(this, dsetSingle->FieldByName(QStringLiteral("NOMEUSU")).AsString());
  CopiaComDialogo(dlg, [&](int origem) { copiausuarios::CopiaPersonalizacoes(DmTSI(), origem, destino); }, true);
}

void TfTSIUsu::btnCopiarAcClick() {
  if (dsetSingle->State() == db::DataSetState::Insert) throw Exception(QStringLiteral("Confirme a inclusão primeiro."));
  const int destino = CodUsu();
  TfrmCopiarAcessos dlg(this, dsetSingle->FieldByName(QStringLiteral("NOMEUSU")).AsString());
  CopiaComDialogo(dlg, [&](int origem) { copiausuarios::CopiaAcessos(DmTSI(), origem, destino); }, true);
}

void TfTSIUsu::btnCopiarAcRelClick() {
  if (dsetSingle->State() == db::DataSetState::Insert) throw Exception(QStringLiteral("Confirme a inclusão primeiro."));
  const int destino = CodUsu();
  TfrmCopiarAcessosRel dlg(this, dsetSingle->FieldByName(QStringLiteral("NOMEUSU")).AsString());
  CopiaComDialogo(dlg, [&](int origem) { copiausuarios::CopiaAcessosRelatorios(DmTSI(), origem, destino); }, true);
}

void TfTSIUsu::btnCopiarRestTopClick() {
  if (dsetSingle->State() == db::DataSetState::Insert) throw Exception(QStringLiteral("Confirme a inclusão primeiro."));
  const int destino = CodUsu();
  TfrmCopiarRestricoesTop dlg(this, dsetSingle->FieldByName(QStringLiteral("NOMEUSU")).AsString());
  CopiaComDialogo(dlg, [&](int origem) { copiausuarios::CopiaRestricoesTop(DmTSI(), origem, destino); }, true);
}

void TfTSIUsu::btnCopiarServicosClick() {
  const int destino = CodUsu();
  TfrmCopiarPersonalizacao dlg(this, dsetSingle->FieldByName(QStringLiteral("NOMEUSU")).AsString());
  dlg.setWindowTitle(QStringLiteral("Copiar Serviços"));
  CopiaComDialogo(
      dlg,
      [&](int origem) {
        copiausuarios::CopiaServicosWeb(DmTSI(), origem, destino);
        queTGFSEU->Close();
        queTGFSEU->Open();
      },
      false);
}

void TfTSIUsu::popFiltrarAtivosClick() {
  const bool ligado = popFiltrarAtivos->isChecked();
  if (EmEdicao(dsetSingle)) dsetSingle->Post();
  dsetSingle->Close();
  QStringList sql = dsetSingle->SQL;
  sql.removeAll(QLatin1String(kFiltroAtivosUsu));
  if (ligado) sql.insert(1, QLatin1String(kFiltroAtivosUsu));
  dsetSingle->SQL = sql;
  if (ligado) dsetSingle->ParamByName(QStringLiteral("DTLIMACESSO")).SetAsDate(os::Date());
  dsetSingle->Open();
}

void TfTSIUsu::Imprime(bool visualizar) {
  if (EmEdicao(dsetSingle)) {
    if (ui::MessageDlg(QStringLiteral("Confirma as alterações pendentes?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) !=
        ui::mrYes)
      throw Exception(QStringLiteral("Impressão cancelada."));
    dsetSingle->Post();
  }
  if (ImprimeLista) ImprimeLista(visualizar);
  else ImprimeListaUsuarios(*dsetSingle, visualizar);
}

bool TfTSIUsu::RecebeMensagem(int mensagem, QWidget* origem) {
  Q_UNUSED(origem);
  if (mensagem != ui::MSG_IMPRIMIR && mensagem != ui::MSG_VISUALIZAR) return false;
  Protegido([&] { Imprime(mensagem == ui::MSG_VISUALIZAR); });
  return true;
}

bool TfTSIUsu::eventFilter(QObject* obj, QEvent* e) { return Tf1DBN::eventFilter(obj, e); }
