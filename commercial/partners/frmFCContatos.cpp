#include "commercial/partners/frmFCContatos.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <tuple>

#include "base/DmTSI.h"
#include "base/frmPesq.h"
#include "base/hierarquia.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/forms/tovr1DB.h"
#include "base/rotinas.h"
#include "base/componentes/corTituloOrdem.h"
#include "base/conversoes.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/listas.h"
#include "base/servicos/ConfereCNPJCPF.h"
#include "base/servicos/IDmTGF.h"
#include "commercial/partners/DBFone.h"
#include "commercial/partners/frmCep.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmFCContatos {


const char* const kColunas =
    "SELECT CTT.CODPARC, CTT.CODCONTATO, CTT.ATIVO, CTT.NOMECONTATO, CTT.APELIDO, CTT.CARGO, CTT.TELRESID,"
    " CTT.TELEFONE, CTT.FAX, CTT.CELULAR, CTT.RAMAL, CTT.CODEND, CTT.NUMEND, CTT.COMPLEMENTO, CTT.CODBAI,"
    " CTT.CODCID, CTT.CEP, CTT.EMAIL, CTT.DTNASC, CTT.DTCAD, CTT.CPF, CTT.CNPJ, CTT.PRIORIDADE, CTT.POSSUIACESSOBT,"
    " CTT.NIVELCOB";

}  // namespace frmFCContatos
}  // namespace

using namespace frmFCContatos;

std::function<int(TfrmCadCtt&)> TfrmFCContatos::ExecutaCadCtt = [](TfrmCadCtt& d) { return d.exec(); };
std::function<int(TfrmPesq&)> TfrmFCContatos::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };

TfrmFCContatos::TfrmFCContatos(QWidget* dono) : TFolhaFicha(dono) {
  setObjectName(QStringLiteral("frmFCContatos"));
  setWindowTitle(QStringLiteral("Contatos"));
  TDmTSI& dm = DmTSI();
  // The sheet's own rights (the card grants nothing by itself).
  bool prop = false, especiais = false;
  dm.PegaAcessoForm(QStringLiteral("TfrmFCContatos"), PodeIncluir, PodeAlterar, PodeExcluir, prop, especiais);

  // By head office the partner condition reads every branch of the head
  // office; the query stays over the one table, so its rows are written
  // directly in either mode.
  sqlContatos_ = {QString::fromLatin1(kColunas), QStringLiteral("FROM TGFCTT CTT"),
                  QStringLiteral("WHERE CTT.CODPARC = :CODPARC"), QStringLiteral("ORDER BY NOMECONTATO")};
  sqlPerfis_ = {QStringLiteral("SELECT PPA.CODPARC, PPA.CODTIPPARC, PPA.CODCONTATO FROM TGFPPA PPA"),
                QStringLiteral("WHERE PPA.CODPARC = :CODPARC AND PPA.CODCONTATO = :CODCONTATO"),
                QStringLiteral("AND PPA.CODCONTATO <> 0 AND PPA.CODTIPPARC <> 0")};
  queContatos = new db::Query(this, &dm.dba);
  queContatos->setObjectName(QStringLiteral("queContatos"));
  queContatos->RequestLive = true;
  queContatos->SQL = sqlContatos_;
  // The user-defined extra columns of TGFCTT join the list.
  if (DmCamposAdicionais().TemCamposAdicionais(QStringLiteral("TGFCTT"))) {
    DmCamposAdicionais().AdicionaCampos(QStringLiteral("TGFCTT"), QString(), nullptr, *queContatos);
    sqlContatos_ = queContatos->SQL;
  }
  // The remembered sort column.
  {
    QStringList conf;
    dm.CarregarConfiguracao(static_cast<int>(dm.CodUsuLogado), objectName(), conf);
    for (const QString& l : conf)
      if (l.startsWith(QLatin1String("Ordem="), Qt::CaseInsensitive) && !l.mid(6).trimmed().isEmpty())
        Ordem = l.mid(6).trimmed().toUpper();
    // Only a column of the list is pasted into the ORDER BY.
    static const QRegularExpression nome(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    if (!nome.match(Ordem).hasMatch() || !sqlContatos_.join(QLatin1Char(' ')).contains(QStringLiteral("CTT.") + Ordem))
      Ordem = QStringLiteral("NOMECONTATO");
    ordemLida_ = Ordem;
  }
  quePerfilContatos = new db::Query(this, &dm.dba);
  quePerfilContatos->setObjectName(QStringLiteral("quePerfilContatos"));
  quePerfilContatos->RequestLive = true;
  quePerfilContatos->SQL = sqlPerfis_;

  queContatos->OnFieldsDefined = [](db::DataSet& ds) {
    const std::pair<const char*, const char*> titulos[] = {
        {"CODPARC", "Cód.Parceiro"}, {"CODCONTATO", "Cód. Contato"}, {"ATIVO", "Ativo"},
        {"NOMECONTATO", "Nome do Contato"}, {"APELIDO", "Apelido"}, {"CARGO", "Cargo"},
        {"TELRESID", "Telefone Residencial"}, {"TELEFONE", "Telefone"}, {"CELULAR", "Celular"}, {"RAMAL", "Ramal"},
        {"EMAIL", "E-mail"}, {"DTNASC", "Data Nascimento"}, {"DTCAD", "Data Cadastro"}, {"PRIORIDADE", "Prioridade"},
        {"POSSUIACESSOBT", "Possui acesso Banco Talentos"}, {"NIVELCOB", "Nível de Cobrança"}};
    for (const auto& [c, t] : titulos)
      if (db::Field* f = ds.FindField(QLatin1String(c))) f->DisplayLabel = QString::fromUtf8(t);
    if (db::Field* f = ds.FindField(QStringLiteral("ATIVO"))) {
      f->Required = true;
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoSimNao(c); };
      f->OnSetText = [](db::Field& c, const QString& t) { GravaSimNao(c, t); };
    }
    if (db::Field* f = ds.FindField(QStringLiteral("NOMECONTATO"))) f->Required = true;
    if (db::Field* f = ds.FindField(QStringLiteral("POSSUIACESSOBT")))
      f->Visible = DmTSI().ParamLogico(QStringLiteral("FPUTILIZASITEBT")) == QLatin1String("S");
  };
  queContatos->BeforeInsert = [this](db::DataSet&) {
    if (!PodeIncluir) throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
    if (!DialogoAberto) {
      AtualizaContatos(true);
      throw EAbort();
    }
  };
  queContatos->BeforeEdit = [this](db::DataSet&) {
    if (!PodeAlterar) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
    if (!DialogoAberto) {
      AtualizaContatos(false);
      throw EAbort();
    }
  };
  queContatos->BeforeDelete = [this](db::DataSet&) {
    if (!PodeExcluir) throw Exception(QStringLiteral("Exclusão proibida pelo controle de acesso."));
  };
  queContatos->OnNewRecord = [this](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(CodParcDono());
    ds.FieldByName(QStringLiteral("CODCONTATO")).SetAsInteger(0);
    ds.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("S"));
    ds.FieldByName(QStringLiteral("POSSUIACESSOBT")).SetAsString(QStringLiteral("N"));
  };
  queContatos->BeforePost = [this](db::DataSet& ds) {
    const QString cpf = ds.FieldByName(QStringLiteral("CPF")).AsString().trimmed();
    if (!cpf.isEmpty() && !ConfereCNPJCPF(cpf)) throw Exception(QStringLiteral("CPF inválido!"));
    const QString cnpj = ds.FieldByName(QStringLiteral("CNPJ")).AsString().trimmed();
    if (!cnpj.isEmpty() && !ConfereCNPJCPF(cnpj)) throw Exception(QStringLiteral("CNPJ inválido!"));
    TDmTSI& d = DmTSI();
    transacao_ = d.dba.Begin();
    // The code is claimed under the partner's row lock, held until the
    // row is committed: two users adding contacts at once get distinct codes.
    if (ds.FieldByName(QStringLiteral("CODCONTATO")).AsInteger() == 0)
      ds.FieldByName(QStringLiteral("CODCONTATO"))
          .SetAsInteger(d.UltimoCodContato(ds.FieldByName(QStringLiteral("CODPARC")).AsInteger()));
  };
  auto termina = [this](bool ok) {
    if (!transacao_.Valid()) return;
    const db::TransactionTicket t = transacao_;
    transacao_ = db::TransactionTicket();
    if (ok)
      DmTSI().Commit(t);
    else
      DmTSI().Rollback(t);
  };
  queContatos->AfterPost = [termina](db::DataSet&) { termina(true); };
  queContatos->OnPostError = [termina](db::DataSet&, const std::exception&) { termina(false); };
  queContatos->AfterDelete = [](db::DataSet&) {};
  queContatos->AfterScroll = [this](db::DataSet&) { AbrePerfis(); };
  // The profile rows follow the sheet's rights.
  quePerfilContatos->BeforeInsert = [this](db::DataSet&) {
    if (!PodeIncluir) throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
  };
  quePerfilContatos->BeforeEdit = [this](db::DataSet&) {
    if (!PodeAlterar) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  };
  quePerfilContatos->BeforeDelete = [this](db::DataSet&) {
    if (!PodeExcluir) throw Exception(QStringLiteral("Exclusão proibida pelo controle de acesso."));
  };
  quePerfilContatos->OnNewRecord = [this](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(queContatos->FieldByName(QStringLiteral("CODPARC")).AsInteger());
    ds.FieldByName(QStringLiteral("CODCONTATO"))
        .SetAsInteger(queContatos->FieldByName(QStringLiteral("CODCONTATO")).AsInteger());
  };
  quePerfilContatos->OnFieldsDefined = [m = &dm.HierTipoParc](db::DataSet& ds) {
    if (db::Field* f = ds.FindField(QStringLiteral("CODTIPPARC"))) {
      f->DisplayLabel = QStringLiteral("Perfil");
      // The profile code through the profiles' hierarchy mask.
      f->OnGetText = [m](const db::Field& c, QString& t, bool) {
        t = c.IsNull() ? QString() : FormataCodigoHierarquico(c.AsInteger(), m->Largura, m->Mascara);
      };
    }
    for (const char* c : {"CODPARC", "CODCONTATO"})
      if (db::Field* f = ds.FindField(QLatin1String(c))) f->Visible = false;
  };

  griContatos = new TTovGrade(this);
  griContatos->setObjectName(QStringLiteral("griContatos"));
  griContatos->SetDataSet(queContatos);
  griPerfis = new TTovGrade(this);
  griPerfis->setObjectName(QStringLiteral("griPerfis"));
  griPerfis->SetDataSet(quePerfilContatos);
  btnPesqPerfil = new QPushButton(QStringLiteral("..."), this);
  btnPesqPerfil->setObjectName(QStringLiteral("btnPesqPerfil"));
  btnPesqPerfil->setToolTip(QStringLiteral("Pesquisa"));
  btnPesqPerfil->setFixedWidth(btnPesqPerfil->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
  auto* v = new QVBoxLayout(this);
  v->addWidget(griContatos, 3);
  auto* tituloPerfis = new QHBoxLayout;
  tituloPerfis->addWidget(new QLabel(QStringLiteral("Perfis do contato"), this));
  tituloPerfis->addWidget(btnPesqPerfil);
  tituloPerfis->addStretch();
  v->addLayout(tituloPerfis);
  v->addWidget(griPerfis, 1);
  connect(btnPesqPerfil, &QPushButton::clicked, this, [this] { Protegido([this] { PesquisaPerfil(); }); });
  new TCorTituloOrdem(griContatos->horizontalHeader(), [this](int secao) {
    const db::Field* f = griContatos->CampoDaColuna(secao);
    if (!f || f->FieldName().compare(Ordem, Qt::CaseInsensitive) != 0) return -1;
    return OrdemAscendente ? 1 : 0;
  });
  connect(griContatos->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int secao) {
    Protegido([this, secao] {
      if (db::Field* f = griContatos->CampoDaColuna(secao)) griContatosTitleClick(f->FieldName());
    });
  });
  connect(griContatos, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { AtualizaContatos(false); }); });
}

TfrmFCContatos::~TfrmFCContatos() {
  // The sort column is stored only when it changed.
  if (Ordem == ordemLida_) return;
  try {
    TDmTSI& dm = DmTSI();
    QStringList conf;
    dm.CarregarConfiguracao(static_cast<int>(dm.CodUsuLogado), objectName(), conf);
    conf.erase(std::remove_if(conf.begin(), conf.end(),
                              [](const QString& l) { return l.startsWith(QLatin1String("Ordem="), Qt::CaseInsensitive); }),
               conf.end());
    conf << QStringLiteral("Ordem=") + Ordem;
    dm.SalvarConfiguracao(static_cast<int>(dm.CodUsuLogado), objectName(), conf);
  } catch (const std::exception& e) {
    ReportException(e);
  }
}

void TfrmFCContatos::griContatosTitleClick(const QString& campo) {
  db::Field* f = queContatos->FindField(campo);
  if (!f || f->IsCalculated() || f->IsLookup() || f->DataType() == db::FieldType::Memo ||
      f->DataType() == db::FieldType::Blob)
    throw Exception(QString::fromUtf8(textosForm::kImpossivelOrdenar));
  OrdemAscendente = Ordem.compare(campo, Qt::CaseInsensitive) == 0 ? !OrdemAscendente : true;
  Ordem = campo.toUpper();
  if (queContatos->Active()) {
    queContatos->Close();
    queContatos->SQL.last() = QStringLiteral("ORDER BY ") + Ordem + (OrdemAscendente ? QString() : QStringLiteral(" Desc"));
    queContatos->Open();
    AbrePerfis();
  }
  griContatos->horizontalHeader()->viewport()->update();
}

void TfrmFCContatos::PesquisaPerfil() {
  if (!queContatos->Active() || queContatos->RecordCount() == 0) return;
  db::DataSet& perfis = dmTGF().quelTGFTipP();
  if (!perfis.Active()) perfis.Open();
  TfrmPesq pesquisa(this);
  pesquisa.SetaDataSet(&perfis);
  if (MostraPesquisa(pesquisa) != ui::mrOk || perfis.IsEmpty()) return;
  if (!quePerfilContatos->Active()) AbrePerfis();
  if (!conv::EmEdicao(*quePerfilContatos)) {
    if (quePerfilContatos->RecordCount() == 0)
      quePerfilContatos->Append();
    else
      quePerfilContatos->Edit();
  }
  quePerfilContatos->FieldByName(QStringLiteral("CODTIPPARC")).SetAsInteger(perfis.FieldByName(QStringLiteral("CODTIPPARC")).AsInteger());
}

db::DataSet* TfrmFCContatos::FonteDados() { return queContatos; }
QString TfrmFCContatos::TituloListagem() const { return QStringLiteral("Contatos ") + SufixoTitulo; }

qint64 TfrmFCContatos::CodParcDono() const { return PorMatriz() ? Matriz() : Parceiro(); }

void TfrmFCContatos::CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) {
  const qint64 dono = porMatriz ? (matriz == 0 ? parceiro : matriz) : parceiro;
  SufixoTitulo = DescricaoDono(porMatriz, matriz, parceiro);
  queContatos->Close();
  QStringList sql = sqlContatos_;
  if (porMatriz)
    for (QString& l : sql)
      if (l == QLatin1String("WHERE CTT.CODPARC = :CODPARC"))
        l = QStringLiteral("WHERE CTT.CODPARC IN (SELECT PAR.CODPARC FROM TGFPAR PAR WHERE PAR.CODPARCMATRIZ = :CODPARC)");
  sql.last() = QStringLiteral("ORDER BY ") + Ordem + (OrdemAscendente ? QString() : QStringLiteral(" Desc"));
  queContatos->SQL = sql;
  queContatos->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(dono);
  queContatos->Open();
  if (db::Field* f = queContatos->FindField(QStringLiteral("CODPARC"))) f->Visible = porMatriz;
  griContatos->Modelo()->SetColumnOrder({});
  griContatos->AplicaLayout();
  AbrePerfis();
}

void TfrmFCContatos::AbrePerfis() {
  quePerfilContatos->Close();
  if (!queContatos->Active()) return;
  quePerfilContatos->ParamByName(QStringLiteral("CODPARC"))
      .SetAsInteger(queContatos->Eof() && queContatos->Bof() ? 0 : queContatos->FieldByName(QStringLiteral("CODPARC")).AsInteger());
  quePerfilContatos->ParamByName(QStringLiteral("CODCONTATO"))
      .SetAsInteger(queContatos->RecordCount() == 0 ? 0 : queContatos->FieldByName(QStringLiteral("CODCONTATO")).AsInteger());
  quePerfilContatos->Open();
}

void TfrmFCContatos::Recarregar() {
  const bool m = PorMatriz();
  const qint64 a = Matriz(), b = Parceiro();
  Esquece();
  Carrega(m, a, b);
}

void TfrmFCContatos::AtualizaContatos(bool incluir) {
  if (DialogoAberto) return;
  DialogoAberto = true;
  try {
    AbreCadastroContato(*this, CodParcTitulo, NomeParcTitulo, incluir);
  } catch (...) {
    DialogoAberto = false;
    throw;
  }
  DialogoAberto = false;
}

bool AbreCadastroContato(TfrmFCContatos& folha, qint64 codParc, const QString& nomeParc, bool incluir) {
  TfrmCadCtt d(*folha.queContatos, &folha);
  d.lblCodParc->setText(QString::number(codParc));
  d.lblNomeParc->setText(nomeParc);
  if (incluir)
    d.Incluir();
  else if (folha.queContatos->RecordCount() > 0)
    d.Editar();
  TfrmFCContatos::ExecutaCadCtt(d);
  return true;
}

// ---- the contact dialog ---------------------------------------------------------------------

TfrmCadCtt::TfrmCadCtt(db::Query& contatos, QWidget* parent) : TfTovr1Mod(parent), contatos_(contatos) {
  setObjectName(QStringLiteral("frmCadCtt"));
  setWindowTitle(QStringLiteral("Contatos de Parceiros - Cadastro"));
  TDmTSI& dm = DmTSI();
  queCidades_ = new db::Query(this, &dm.dba);
  queCidades_->SQL = {QStringLiteral("SELECT CODCID, NOMECID FROM TSICID ORDER BY NOMECID")};
  queCidades_->Open();
  queBairros_ = new db::Query(this, &dm.dba);
  queBairros_->SQL = {QStringLiteral("SELECT CODBAI, NOMEBAI FROM TSIBAI ORDER BY NOMEBAI")};
  queBairros_->Open();

  auto edit = [this](const char* nome, const char* campo) {
    auto* e = new TTovDBEdit(this);
    e->setObjectName(QLatin1String(nome));
    e->SetDataSet(&contatos_);
    e->SetDataField(QLatin1String(campo));
    return e;
  };
  auto fone = [this](const char* nome, const char* campo) {
    auto* f = new TDBFone(this);
    f->setObjectName(QLatin1String(nome));
    f->SetDataSet(&contatos_);
    f->SetDataField(QLatin1String(campo));
    return f;
  };
  auto lookup = [this](const char* nome, const char* campo, db::DataSet* lista, const char* chave, const char* texto) {
    auto* c = new TDBLookupCombo(this);
    c->setObjectName(QLatin1String(nome));
    c->SetListSource(lista);
    c->SetKeyField(QLatin1String(chave));
    c->SetListField(QLatin1String(texto));
    c->SetDataSet(&contatos_);
    c->SetDataField(QLatin1String(campo));
    return c;
  };
  lblCodParc = new QLabel(this);
  lblNomeParc = new QLabel(this);
  ediCodigo = edit("ediCodigo", "CODCONTATO");
  ediCodigo->setReadOnly(true);
  ediNome = edit("ediNome", "NOMECONTATO");
  ediApelido = edit("ediApelido", "APELIDO");
  cmbCargo = new QComboBox(this);
  cmbCargo->setObjectName(QStringLiteral("cmbCargo"));
  cmbCargo->setEditable(true);
  for (const QVariant& v : dm.dba.SelectColumn(QStringLiteral("SELECT DISTINCT CARGO FROM TGFCTT WHERE CARGO IS NOT NULL")))
    cmbCargo->addItem(v.toString());
  ediCodEnd = edit("ediCodEnd", "CODEND");
  ediNumero = edit("ediNumero", "NUMEND");
  ediComplemento = edit("ediComplemento", "COMPLEMENTO");
  looBairro = lookup("looBairro", "CODBAI", queBairros_, "CODBAI", "NOMEBAI");
  looCidade = lookup("looCidade", "CODCID", queCidades_, "CODCID", "NOMECID");
  // A neighbourhood or city typed outside its list is registered on the
  // spot.
  DmTSI().AjustaEdicaoEnderecos();
  for (auto [combo, lista, bairro] : {std::tuple{looBairro, queBairros_, true}, std::tuple{looCidade, queCidades_, false}}) {
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->OnExit = [this, combo = combo, lista = lista, bairro = bairro] {
      Protegido([&] { if (contatos_.Active()) RegistraEnderecoDigitado(combo, lista, bairro); });
    };
  }
  ediCep = new TDBCep(this);
  ediCep->setObjectName(QStringLiteral("ediCep"));
  ediCep->SetDataSet(&contatos_);
  ediCep->SetDataField(QStringLiteral("CEP"));
  ediCep->OnBtnClick = [this] { btnCepClick(); };
  fonTelefone = fone("fonTelefone", "TELEFONE");
  fonTelResid = fone("fonTelResid", "TELRESID");
  fonCelular = fone("fonCelular", "CELULAR");
  fonFax = fone("fonFax", "FAX");
  ediRamal = edit("ediRamal", "RAMAL");
  ediEmail = edit("ediEmail", "EMAIL");
  ediCPF = edit("ediCPF", "CPF");
  lblDocumento = new QLabel(QStringLiteral("CPF:"), this);
  ediPrioridade = edit("ediPrioridade", "PRIORIDADE");
  ediNivelCob = edit("ediNivelCob", "NIVELCOB");
  chkAtivo = new QCheckBox(QStringLiteral("Ativo"), this);
  chkAtivo->setObjectName(QStringLiteral("chkAtivo"));
  chkAcessoBT = new QCheckBox(QStringLiteral("Possui acesso ao Banco de Talentos"), this);
  chkAcessoBT->setObjectName(QStringLiteral("chkAcessoBT"));
  chkAcessoBT->setVisible(dm.ParamLogico(QStringLiteral("FPUTILIZASITEBT")) == QLatin1String("S"));

  auto* g = new QGridLayout;
  int r = 0;
  auto linha = [&](const char* rotulo, QWidget* w, int coluna = 0, int largura = 1) {
    g->addWidget(new QLabel(QString::fromUtf8(rotulo), this), r, coluna);
    g->addWidget(w, r, coluna + 1, 1, largura);
  };
  g->addWidget(new QLabel(QStringLiteral("Parceiro"), this), r, 0);
  g->addWidget(lblCodParc, r, 1);
  g->addWidget(lblNomeParc, r++, 2, 1, 2);
  auto* tipo = new QGroupBox(QStringLiteral(" Tipo de Pessoa: "), this);
  tipo->setObjectName(QStringLiteral("grpTipoPessoa"));
  grpTipoPessoa = tipo;
  rbFisica = new QRadioButton(QString::fromUtf8("Física"), tipo);
  rbFisica->setObjectName(QStringLiteral("rbFisica"));
  rbJuridica = new QRadioButton(QString::fromUtf8("Jurídica"), tipo);
  rbJuridica->setObjectName(QStringLiteral("rbJuridica"));
  auto* tl = new QHBoxLayout(tipo);
  tl->addWidget(rbFisica);
  tl->addWidget(rbJuridica);
  tl->addStretch();
  g->addWidget(tipo, r++, 0, 1, 4);
  // PERMCNPJCONTATO offers the person kind; without it the document is the
  // CPF.
  PermiteCNPJ = dm.ParamLogico(QStringLiteral("PERMCNPJCONTATO")) == QLatin1String("S");
  tipo->setVisible(PermiteCNPJ);
  if (!PermiteCNPJ) rbFisica->setChecked(true);
  connect(rbFisica, &QRadioButton::clicked, this, [this] { Protegido([this] { EscolheTipoPessoa(false); }); });
  connect(rbJuridica, &QRadioButton::clicked, this, [this] { Protegido([this] { EscolheTipoPessoa(true); }); });
  linha("Código (*):", ediCodigo);
  linha("Nome (*):", ediNome, 2);
  ++r;
  linha("Apelido:", ediApelido);
  linha("Cargo:", cmbCargo, 2);
  ++r;
  linha("Endereço:", ediCodEnd);
  linha("Número:", ediNumero, 2);
  ++r;
  linha("Complemento:", ediComplemento);
  linha("Bairro:", looBairro, 2);
  ++r;
  linha("Cidade:", looCidade);
  linha("CEP:", ediCep, 2);
  ++r;
  linha("Telefone:", fonTelefone);
  linha("Telefone Residencial:", fonTelResid, 2);
  ++r;
  linha("Celular:", fonCelular);
  linha("Fax:", fonFax, 2);
  ++r;
  linha("Ramal:", ediRamal);
  linha("E-Mail:", ediEmail, 2);
  ++r;
  g->addWidget(lblDocumento, r, 0);
  g->addWidget(ediCPF, r, 1);
  linha("Prioridade:", ediPrioridade, 2);
  ++r;
  linha("Nível de Cobrança:", ediNivelCob);
  g->addWidget(chkAtivo, r, 2);
  g->addWidget(chkAcessoBT, r++, 3);

  auto botao = [this](const char* nome, const char* texto) {
    auto* b = new QPushButton(QString::fromUtf8(texto), this);
    b->setObjectName(QLatin1String(nome));
    return b;
  };
  btnIncluir = botao("btnIncluir", "Incluir");
  btnExcluir = botao("btnExcluir", "Excluir");
  btnEditar = botao("btnEditar", "Alterar");
  btnGravar = botao("btnGravar", "Gravar");
  btnCancelar = botao("btnCancelar", "Cancelar");
  auto* nav = new QHBoxLayout;
  for (QPushButton* b : {btnIncluir, btnExcluir, btnEditar, btnGravar, btnCancelar}) nav->addWidget(b);
  auto* v = new QVBoxLayout(this);
  v->addLayout(nav);
  pagContatos = new QTabWidget(this);
  pagContatos->setObjectName(QStringLiteral("pagContatos"));
  auto* abaContatos = new QWidget;
  abaContatos->setLayout(g);
  pagContatos->addTab(abaContatos, QStringLiteral("Contatos"));
  v->addWidget(pagContatos);
  // The user-defined extra columns of TGFCTT, a tab per group.
  if (DmCamposAdicionais().TemCamposAdicionais(QStringLiteral("TGFCTT")))
    DmCamposAdicionais().CriaAbasCampos(QStringLiteral("TGFCTT"), pagContatos, QString(), nullptr, nullptr, &contatos_);
  auto* anterior = new QAction(QString::fromUtf8("Página anterior"), this);
  anterior->setShortcut(Qt::Key_F6);
  auto* proxima = new QAction(QString::fromUtf8("Próxima página"), this);
  proxima->setShortcut(Qt::Key_F7);
  connect(anterior, &QAction::triggered, this,
          [this] { pagContatos->setCurrentIndex(qMax(0, pagContatos->currentIndex() - 1)); });
  connect(proxima, &QAction::triggered, this,
          [this] { pagContatos->setCurrentIndex(qMin(pagContatos->count() - 1, pagContatos->currentIndex() + 1)); });
  addActions({anterior, proxima});
  setContextMenuPolicy(Qt::ActionsContextMenu);
  ediCPF->installEventFilter(this);
  connect(btnIncluir, &QPushButton::clicked, this, [this] { Protegido([this] { Incluir(); }); });
  connect(btnExcluir, &QPushButton::clicked, this, [this] { Protegido([this] { Excluir(); }); });
  connect(btnEditar, &QPushButton::clicked, this, [this] { Protegido([this] { Editar(); }); });
  connect(btnGravar, &QPushButton::clicked, this, [this] { Protegido([this] { Gravar(); }); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { Protegido([this] { Cancelar(); }); });
  connect(chkAtivo, &QCheckBox::clicked, this, [this](bool m) {
    Protegido([&] {
      if (mostrando_) return;
      if (!conv::EmEdicao(contatos_)) contatos_.Edit();
      contatos_.FieldByName(QStringLiteral("ATIVO")).SetAsString(m ? QStringLiteral("S") : QStringLiteral("N"));
    });
  });
  connect(chkAcessoBT, &QCheckBox::clicked, this, [this](bool m) {
    Protegido([&] {
      if (mostrando_) return;
      if (!conv::EmEdicao(contatos_)) contatos_.Edit();
      contatos_.FieldByName(QStringLiteral("POSSUIACESSOBT")).SetAsString(m ? QStringLiteral("S") : QStringLiteral("N"));
    });
  });
  connect(cmbCargo, &QComboBox::activated, this, [this](int) {
    Protegido([this] {
      if (!conv::EmEdicao(contatos_)) contatos_.Edit();
      contatos_.FieldByName(QStringLiteral("CARGO")).SetAsString(cmbCargo->currentText());
    });
  });
  connect(cmbCargo->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    Protegido([this] {
      const QString cargo = cmbCargo->currentText().trimmed();
      if (cargo.isEmpty() || !contatos_.Active() || cargo == contatos_.FieldByName(QStringLiteral("CARGO")).AsString()) return;
      if (cmbCargo->findText(cargo) < 0) ui::ShowMessage(QStringLiteral("Este cargo é novo na lista!"));
      if (!conv::EmEdicao(contatos_)) contatos_.Edit();
      contatos_.FieldByName(QStringLiteral("CARGO")).SetAsString(cargo);
    });
  });
  connect(ediCep, &QLineEdit::editingFinished, this, [this] { Protegido([this] { ediCepExit(); }); });
  connect(&contatos_, &db::DataSet::RowChanged, this, [this] { MostraMarcas(); });
  connect(&contatos_, &db::DataSet::StateChanged, this, [this] { MostraMarcas(); });
  connect(&contatos_, &db::DataSet::CurrentRowChanged, this, [this] { MostraMarcas(); });
  MostraMarcas();
  FormCreate();
}

void TfrmCadCtt::MostraMarcas() {
  if (!contatos_.Active() || (contatos_.RecordCount() == 0 && contatos_.State() != db::DataSetState::Insert)) return;
  mostrando_ = true;
  chkAtivo->setChecked(contatos_.FieldByName(QStringLiteral("ATIVO")).AsString() == QLatin1String("S"));
  chkAcessoBT->setChecked(contatos_.FieldByName(QStringLiteral("POSSUIACESSOBT")).AsString() == QLatin1String("S"));
  cmbCargo->setEditText(contatos_.FieldByName(QStringLiteral("CARGO")).AsString());
  mostrando_ = false;
}

void TfrmCadCtt::EscolheTipoPessoa(bool juridica) {
  (juridica ? rbJuridica : rbFisica)->setChecked(true);
  lblDocumento->setText(juridica ? QStringLiteral("CNPJ:") : QStringLiteral("CPF:"));
  ediCPF->SetDataField(juridica ? QStringLiteral("CNPJ") : QStringLiteral("CPF"));
}

bool TfrmCadCtt::eventFilter(QObject* o, QEvent* e) {
  // The document box asks for the person kind first.
  if (o == ediCPF && e->type() == QEvent::FocusIn && PermiteCNPJ && !rbFisica->isChecked() && !rbJuridica->isChecked()) {
    QMetaObject::invokeMethod(this, [this] {
      Protegido([] { throw Exception(QStringLiteral("Escolha o Tipo de Pessoa do contato.")); });
    }, Qt::QueuedConnection);
  }
  return TfTovr1Mod::eventFilter(o, e);
}

void TfrmCadCtt::Incluir() { contatos_.Append(); }
void TfrmCadCtt::Editar() {
  if (!conv::EmEdicao(contatos_)) contatos_.Edit();
  // The kind of an existing contact follows its documents.
  if (PermiteCNPJ) {
    const bool cpf = contatos_.FieldByName(QStringLiteral("CPF")).AsString().toLongLong() != 0;
    const bool cnpj = contatos_.FieldByName(QStringLiteral("CNPJ")).AsString().toLongLong() > 0;
    EscolheTipoPessoa(!cpf && cnpj);
  }
}
void TfrmCadCtt::Gravar() {
  for (TTovDBEdit* e : findChildren<TTovDBEdit*>()) e->Link()->UpdateRecord();
  TDBFone::AtualizaFones(this);
  if (conv::EmEdicao(contatos_)) contatos_.Post();
}
void TfrmCadCtt::Cancelar() {
  if (conv::EmEdicao(contatos_)) contatos_.Cancel();
}
void TfrmCadCtt::Excluir() {
  if (contatos_.RecordCount() == 0) return;
  if (ui::MessageDlg(QStringLiteral("Confirma a exclusão do registro?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) ==
      ui::mrYes) {
    db::Transaction t(DmTSI().dba);
    contatos_.Delete();
    t.Commit();
  }
}

void TfrmCadCtt::btnCepClick() {
  qint64 e = contatos_.FieldByName(QStringLiteral("CODEND")).AsInteger(),
         b = contatos_.FieldByName(QStringLiteral("CODBAI")).AsInteger(),
         c = contatos_.FieldByName(QStringLiteral("CODCID")).AsInteger();
  QString cep = contatos_.FieldByName(QStringLiteral("CEP")).AsString();
  TfrmCep pesquisa(this);
  if (!pesquisa.PesquisaCEP(e, b, cep, c)) return;
  if (!conv::EmEdicao(contatos_)) contatos_.Edit();
  if (e != 0) contatos_.FieldByName(QStringLiteral("CODEND")).SetAsInteger(e);
  if (b != 0) contatos_.FieldByName(QStringLiteral("CODBAI")).SetAsInteger(b);
  if (c != 0) contatos_.FieldByName(QStringLiteral("CODCID")).SetAsInteger(c);
  contatos_.FieldByName(QStringLiteral("CEP")).SetAsString(cep);
}

void TfrmCadCtt::ediCepExit() {
  ediCep->Link()->UpdateRecord();
  QString cep = contatos_.FieldByName(QStringLiteral("CEP")).AsString().trimmed();
  if (cep.isEmpty()) return;
  qint64 e = contatos_.FieldByName(QStringLiteral("CODEND")).AsInteger(),
         b = contatos_.FieldByName(QStringLiteral("CODBAI")).AsInteger(),
         c = contatos_.FieldByName(QStringLiteral("CODCID")).AsInteger();
  if (!TfrmCep::LocalizaCEP(e, b, cep, c))
    throw Exception(QStringLiteral("CEP não encontrado com esta combinação de Endereço/Bairro/Cidade."));
  if (!conv::EmEdicao(contatos_)) contatos_.Edit();
  if (e != 0) contatos_.FieldByName(QStringLiteral("CODEND")).SetAsInteger(e);
  if (b != 0) contatos_.FieldByName(QStringLiteral("CODBAI")).SetAsInteger(b);
  if (c != 0) contatos_.FieldByName(QStringLiteral("CODCID")).SetAsInteger(c);
  contatos_.FieldByName(QStringLiteral("CEP")).SetAsString(cep);
}

void TfrmCadCtt::Fecha() {
  if (conv::EmEdicao(contatos_)) {
    if (ui::MessageDlg(QStringLiteral("Existem registros abertos, confirma?"), ui::MsgDlgType::Confirmation,
                       ui::mbYesNo) == ui::mrYes)
      Gravar();
    else
      contatos_.Cancel();
  }
}

void TfrmCadCtt::closeEvent(QCloseEvent* e) {
  try {
    Fecha();
  } catch (const std::exception& erro) {
    ReportException(erro);
    e->ignore();
    return;
  }
  TfTovr1Mod::closeEvent(e);
}

void RegistraFolhaContatos() {
  RegistraFolha(QStringLiteral("Contatos"), [](QWidget* dono) -> TFolhaFicha* { return new TfrmFCContatos(dono); });
}
