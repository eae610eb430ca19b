/*
 * Runs the short partner registration as a modal dialog with an identification page, a delivery
 * address page, an NF-e page and an optional page of mandatory profiles. The constructor builds
 * the queries, then the bound controls, then reads rights and parameters; AbrirCadastro binds a
 * partner code, or appends a new row for code 0, and shows the dialog. OK leads to Grava, which
 * posts the partner first, then its companion row and profiles, in one transaction; the BeforePost
 * handlers validate and fill keys on the way. The flags mostrando_ and restaurando_ keep display
 * and recovery from being taken for user input. The service at the end keeps one dialog and reuses
 * it between calls.
 */
#include "commercial/partners/frmParceiro.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QGroupBox>
#include <QScopeGuard>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/componentes/TovEdit.h"
#include "base/inscricao.h"
#include "base/listas.h"
#include "base/parametrosDV.h"
#include "base/rotinas.h"
#include "base/servicos/IDmTGF.h"
#include "commercial/partners/DBFone.h"
#include "commercial/partners/frmCep.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmParceiro {

// Key under which the access rights are looked up. It differs from the object name "frmParceiro",
// which is the key of the stored configuration, so the two must not be swapped.
const char* const kChaveForm = "TfrmPar";

// Txt, Int and Poe are shorthands for reading and writing a field of the current row by name. Poe
// goes through SetValue, so a write to CGC_CPF or TIPPESSOA also reaches the OnChange handlers set
// in the constructor.
QString Txt(db::DataSet& ds, const char* campo) { return ds.FieldByName(QString::fromLatin1(campo)).AsString(); }
qint64 Int(db::DataSet& ds, const char* campo) { return ds.FieldByName(QString::fromLatin1(campo)).AsInteger(); }
void Poe(db::DataSet& ds, const char* campo, const QVariant& v) { ds.FieldByName(QString::fromLatin1(campo)).SetValue(v); }

// Builds a lookup query owned by dono but leaves it closed. AbrirCadastro opens these lists, and
// reopens them for each partner so that entries registered since the last opening appear.
db::Query* Lista(QObject* dono, const char* nome, const char* sql) {
  auto* q = new db::Query(dono, &DmTSI().dba);
  q->setObjectName(QLatin1String(nome));
  q->SQL = {QString::fromLatin1(sql)};
  return q;
}

// The mandatory profiles: the range of profile codes, the label and the
// field name of the refusal, in the order they are checked.
struct PerfilObrigatorio {
  // query, lista and combo become the object names of the group's editable query, its choice list
  // and its combo box.
  const char* query;
  const char* lista;
  const char* combo;
  // Both ends belong to the range, since the SQL uses BETWEEN: 13100 and 19999 are both codes of
  // the first group.
  int de, ate;
  const char* rotulo;
  const char* nome;
};
// The position in this table ties everything together: quePMB[i], quelPMB[i] and looPMB[i] all
// belong to kPerfis[i]. A new group needs an entry here and a matching kPerfisObrigatorios,
// because the loops count by that constant.
const PerfilObrigatorio kPerfis[] = {
    {"quePMBTipoE", "quelPMBTipoE", "looPMBTipoE", 13100, 19999, "Tipo de Estabelecimento(*):", "Tipo de Estabelecimento"},
    {"quePMBClassM", "quelPMBClassM", "looPMBClassM", 20001, 29999, "Class de Merchandising(*):", "Class de Merchandising"},
    {"quePMBPotCli", "quelPMBPotCli", "looPMBPotCli", 30001, 39999, "Potencial do Cliente(*):", "Potencial do Cliente"},
    {"quePMBClassC", "quelPMBClassC", "looPMBClassC", 90001, 99999, "Class Contratual(*):", "Class Contratual"}};

}  // namespace frmParceiro
}  // namespace

using namespace frmParceiro;

// The way the dialog is run is a replaceable function, so a caller can answer for the user without
// a modal loop. Its return value becomes the result of AbrirCadastro.
std::function<int(TfrmParceiroJanela&)> TfrmParceiroJanela::Executa = [](TfrmParceiroJanela& d) { return d.exec(); };

// Letter and caption of each ICMS class. The order is the order of the radio buttons, and the
// captions are also keys: LetraClassificacao finds the letter again from the button's text.
const QList<QPair<QString, QString>>& TfrmParceiroJanela::Classificacoes() {
  static const QList<QPair<QString, QString>> lista = {
      {QStringLiteral("T"), QStringLiteral("Usar a da TOP")},  {QStringLiteral("C"), QStringLiteral("Consumidor Final")},
      {QStringLiteral("R"), QStringLiteral("Revendedor")},     {QStringLiteral("P"), QStringLiteral("Produtor rural")},
      {QStringLiteral("I"), QStringLiteral("Isento de ICMS")}, {QStringLiteral("X"), QStringLiteral("Cons.Contribuinte")}};
  return lista;
}

// Turns a caption back into its letter: "Revendedor" gives "R", "Produtor rural" gives "P".
// "Consumidor Final" and any text not in the list fall through to "C", so the result is never
// empty.
QString TfrmParceiroJanela::LetraClassificacao(const QString& texto) {
  for (const auto& [letra, t] : Classificacoes())
    if (t == texto && letra != QLatin1String("C")) return letra;
  return QStringLiteral("C");
}

// The order matters here. The queries must exist before CriaControles binds controls to them, and
// the label lblCgcCpf, the action popIsento and the tab widget must exist before the parameters
// below change them. FormCreate runs last, on a complete form.
TfrmParceiroJanela::TfrmParceiroJanela(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmParceiro"));
  setWindowTitle(QStringLiteral("Cadastro resumido de parceiros"));
  HelpContext = 1200;
  TDmTSI& dm = DmTSI();

  quePar = new db::Query(this, &dm.dba);
  quePar->setObjectName(QStringLiteral("quePar"));
  quePar->SQL = {QStringLiteral("SELECT * FROM TGFPAR WHERE CODPARC = :CODPARC")};
  quePar->RequestLive = true;
  queTGFCPL = new db::Query(this, &dm.dba);
  queTGFCPL->setObjectName(QStringLiteral("queTGFCPL"));
  queTGFCPL->SQL = {QStringLiteral("SELECT * FROM TGFCPL WHERE CODPARC = :CODPARC")};
  queTGFCPL->RequestLive = true;
  // These four lists fill the address and main profile combos. The delivery page shares the
  // street, neighbourhood and city lists with the first page.
  queCidades = Lista(this, "queCidades", "SELECT CODCID, NOMECID FROM TSICID ORDER BY NOMECID");
  queBairros = Lista(this, "queBairros", "SELECT CODBAI, NOMEBAI FROM TSIBAI ORDER BY NOMEBAI");
  queRuas = Lista(this, "queRuas", "SELECT CODEND, NOMEEND FROM TSIEND ORDER BY NOMEEND");
  quePerfis = Lista(this, "quePerfis", "SELECT CODTIPPARC, DESCRTIPPARC AS LOONOME FROM TGFTPP ORDER BY DESCRTIPPARC");
  for (int i = 0; i < kPerfisObrigatorios; ++i) {
    const PerfilObrigatorio& p = kPerfis[i];
    quePMB[i] = new db::Query(this, &dm.dba);
    quePMB[i]->setObjectName(QLatin1String(p.query));
    // The range in the text makes each query see just the partner's profile of its own group, so
    // four queries can edit different rows of TGFPPA for the same partner.
    quePMB[i]->SQL = {QStringLiteral("SELECT CODPARC, CODTIPPARC, CODCONTATO FROM TGFPPA WHERE CODPARC = :CODPARC"
                                     " AND CODCONTATO = 0 AND CODTIPPARC BETWEEN %1 AND %2")
                          .arg(p.de)
                          .arg(p.ate)};
    quePMB[i]->RequestLive = true;
    // The select keeps rows with CODCONTATO = 0 only, so a new row must carry 0 too or it would
    // not be found again at the next opening.
    quePMB[i]->OnNewRecord = [](db::DataSet& ds) { Poe(ds, "CODCONTATO", 0); };
    quePMB[i]->BeforePost = [this](db::DataSet& ds) { PMBBeforePost(ds); };
    quelPMB[i] = new db::Query(this, &dm.dba);
    quelPMB[i]->setObjectName(QLatin1String(p.lista));
    // The choice list offers active profiles only. ValidaPerfisObrigatorios repeats the ATIVO test
    // on save, since a profile stored earlier may have been deactivated meanwhile.
    quelPMB[i]->SQL = {QStringLiteral("SELECT DESCRTIPPARC AS LOONOME, CODTIPPARC, GRAU, CODTIPPARCPAI, ANALITICO FROM TGFTPP"
                                      " WHERE ATIVO = 'S' AND CODTIPPARC BETWEEN %1 AND %2 ORDER BY DESCRTIPPARC")
                           .arg(p.de)
                           .arg(p.ate)};
  }

  // Field reactions: a CNPJ (more than 13 characters) makes a legal
  // entity; a new partner's person kind chooses its ICMS class.
  quePar->OnFieldsDefined = [this](db::DataSet& ds) {
    if (db::Field* f = ds.FindField(QStringLiteral("NOMEPARC"))) f->DisplayLabel = QStringLiteral("Nome");
    // The width of the address complement comes from the TGF service; a result of zero or less
    // leaves the field's own size.
    const int largura = dmTGF().TamanhoComplemento();
    if (largura > 0)
      if (db::Field* f = ds.FindField(QStringLiteral("COMPLEMENTO"))) f->SetSize(largura);
    if (db::Field* f = ds.FindField(QStringLiteral("CGC_CPF")))
      f->OnChange = [this](db::Field& c) {
        db::DataSet& d = c.Owner();
        // Two cases are left alone: values being put back after a failed save, which must return
        // exactly as typed, and changes outside an edit, where writing another field would not be
        // valid.
        if (restaurando_ || !conv::EmEdicao(d)) return;
        // The length alone decides: 14 characters give "J", while 11, 13 or an empty document give
        // "F". In a new partner this write goes on to the TIPPESSOA handler and so also picks the
        // ICMS class.
        Poe(d, "TIPPESSOA", c.AsString().size() > 13 ? QStringLiteral("J") : QStringLiteral("F"));
      };
    if (db::Field* f = ds.FindField(QStringLiteral("TIPPESSOA")))
      f->OnChange = [this](db::Field& c) {
        db::DataSet& d = c.Owner();
        // Only a new partner has its class derived. On an existing one a corrected document may
        // change the person kind, but the class stays as stored.
        if (restaurando_ || d.State() != db::DataSetState::Insert) return;
        // "F" gives "C"; every other kind gives "R". Typing a 14-character document into a new
        // partner therefore ends with TIPPESSOA "J" and CLASSIFICMS "R".
        Poe(d, "CLASSIFICMS", c.AsString() == QLatin1String("F") ? QStringLiteral("C") : QStringLiteral("R"));
      };
  };
  quePar->OnNewRecord = [this](db::DataSet& ds) { ParNewRecord(ds); };
  quePar->BeforeEdit = [this](db::DataSet& ds) { ParBeforeEdit(ds); };
  quePar->BeforePost = [this](db::DataSet& ds) { ParBeforePost(ds); };
  // Defaults of a new companion row. The address, currency and work codes start at 0 rather than
  // null; the key CODPARC is not set here because a new partner has no code yet, and CplBeforePost
  // fills it.
  queTGFCPL->OnNewRecord = [](db::DataSet& ds) {
    Poe(ds, "TIPMORADIA", QStringLiteral("P"));
    for (const char* c : {"CODBAIENTREGA", "CODBAIRECEB", "CODENDENTREGA", "CODENDRECEB", "CODENDTRAB", "CODMOEDALIM",
                          "CODBAITRAB"})
      Poe(ds, c, 0);
  };
  queTGFCPL->BeforePost = [this](db::DataSet& ds) { CplBeforePost(ds); };

  CriaControles();

  // Rights, the own partner, the block default and the acceptance flags.
  dm.PegaAcessoForm(QString::fromLatin1(kChaveForm), PodeIncluir, PodeAlterar, PodeExcluir, PodeProp, PodeEspeciais);
  // When this is 0, the document check of ParBeforePost also covers changes to existing partners;
  // with another value it covers inclusions only.
  ParceiroProprio = dm.ParamInteiroUsuario(QStringLiteral("PARCF2"));
  // Blocking is the default: just an explicit "N" turns it off, and a parameter with any other
  // value counts as "S". ParNewRecord applies it.
  BloqueioPadrao = dm.ParamLogico(QStringLiteral("BLOQUEAR")) == QLatin1String("N") ? QStringLiteral("N")
                                                                                      : QStringLiteral("S");
  AceitaCGCRepetido = dm.ParamLogico(QStringLiteral("ACEITACGCREPF2")) == QLatin1String("S");
  AceitaIERepetida = dm.ParamLogico(QStringLiteral("ACEITAIEREPF2")) == QLatin1String("S");
  CGCRepetidoEntreConsumidores = dm.ParamLogico(QStringLiteral("ACEITAPRREPET")) == QLatin1String("S");
  AceitaCGCBranco = dm.ParamLogicoUsuario(QStringLiteral("ACEITACGCBRANF2")) == QLatin1String("S");
  AceitaIEBranco = dm.ParamLogicoUsuario(QStringLiteral("ACEITAIEBRANF2")) == QLatin1String("S");
  // The asterisk marks the document as mandatory; the same flag is handed to ValidaParceiro, which
  // applies the rule on save.
  if (!AceitaCGCBranco) lblCgcCpf->setText(QStringLiteral("CNPJ/CPF (*):"));
  // Only customers of the user's group company column may be opened; the
  // value is bound, never pasted into the text.
  if (dm.ParamLogico(QStringLiteral("REZIVOD")) == QLatin1String("S")) {
    textoGrupo_ = dm.dba
                      .SelectValue(QStringLiteral("SELECT AD_EMPPARC FROM TSIGRU WHERE CODGRUPO = :CODGRUPO"),
                                   {{QStringLiteral("CODGRUPO"), {dm.CodGrupoUsu}}})
                      .toString()
                      .trimmed();
    // The extra condition brings the parameter EMPPARC into the query, so AbrirCadastro must bind
    // it before each opening, under this same test on textoGrupo_. With an empty group text the
    // query keeps its single parameter.
    if (!textoGrupo_.isEmpty()) quePar->SQL << QStringLiteral("AND (CLIENTE = 'S' AND AD_EMPPARC = :EMPPARC)");
  }
  // The "Isento de ICMS" option, shared by all users (stored under user 0).
  QStringList conf;
  dm.CarregarConfiguracao(0, objectName(), conf);
  // Each stored line is a name and value; mid(7) skips the seven characters of "ISENTO=", so
  // "ISENTO=S" checks the action. Without such a line the action stays unchecked and the class "I"
  // is refused on save.
  for (const QString& l : conf)
    if (l.startsWith(QLatin1String("ISENTO="))) popIsento->setChecked(l.mid(7) == QLatin1String("S"));
  // The permission applies to everybody, so only user 0 may change it; the others still have its
  // state read in ParBeforePost.
  popIsento->setEnabled(dm.CodUsuLogado == 0);
  PesquisaCep = new TfrmCep(this);
  // Neighbourhoods and cities typed outside their lists are registered
  // under the user's rights on their own forms.
  dm.AjustaEdicaoEnderecos();
  // The user-defined extra columns of TGFPAR: their tabs follow the others.
  if (DmCamposAdicionais().TemCamposAdicionais(QStringLiteral("TGFPAR"))) {
    // The tab count before and after tells whether a tab was really added. The menu entry is
    // enabled only then, as its handler has nothing to show otherwise.
    const int antes = pagDBN1->count();
    DmCamposAdicionais().CriaAbasCampos(QStringLiteral("TGFPAR"), pagDBN1, QString(), nullptr, nullptr, quePar);
    popCamposAdicionais->setEnabled(pagDBN1->count() > antes);
  }
  FormCreate();
}

TfrmParceiroJanela::~TfrmParceiroJanela() = default;

// Creates every control bound to quePar, queTGFCPL or the lists and connects its events. Most
// handlers run inside Protegido, so an exception thrown by a check is dealt with there and does
// not escape into the Qt event loop.
void TfrmParceiroJanela::CriaControles() {
  pagDBN1 = new QTabWidget(pnlCentro);
  pagDBN1->setObjectName(QStringLiteral("pagDBN1"));
  auto* v = new QVBoxLayout(pnlCentro);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(pagDBN1);
  auto* ident = new QWidget;
  auto* entrega = new QWidget;
  auto* nfe = new QWidget;
  pagDBN1->addTab(ident, QStringLiteral("Identificação"));
  pagDBN1->addTab(entrega, QStringLiteral("Endereço Entrega"));
  pagDBN1->addTab(nfe, QStringLiteral("NF-e"));
  tabObrigatorios = new QWidget;
  tabObrigatorios->setObjectName(QStringLiteral("tabObrigatorios"));
  pagDBN1->addTab(tabObrigatorios, QString::fromUtf8("Campos Obrigatórios"));
  // Hidden until AbrirCadastro reads the parameter PARCPMB. The page is built regardless, so its
  // controls exist and can be found whether or not the parameter is on.
  pagDBN1->setTabVisible(pagDBN1->indexOf(tabObrigatorios), false);

  auto edit = [](QWidget* pai, db::DataSet* ds, const char* nome, const char* campo) {
    auto* e = new TTovDBEdit(pai);
    e->setObjectName(QLatin1String(nome));
    e->SetDataSet(ds);
    e->SetDataField(QLatin1String(campo));
    return e;
  };
  auto lookup = [](QWidget* pai, db::DataSet* ds, const char* nome, const char* campo, db::DataSet* lista,
                   const char* chave, const char* texto) {
    auto* c = new TDBLookupCombo(pai);
    c->setObjectName(QLatin1String(nome));
    c->SetListSource(lista);
    c->SetKeyField(QLatin1String(chave));
    c->SetListField(QLatin1String(texto));
    c->SetDataSet(ds);
    c->SetDataField(QLatin1String(campo));
    return c;
  };
  auto rotulo = [](QWidget* pai, const char* texto) { return new QLabel(QString::fromUtf8(texto), pai); };

  auto* g = new QGridLayout(ident);
  // r is the current grid row: the last control of a row is added with r++, and the ones before it
  // use plain r. Inserting a control means keeping that increment on the last one, or two rows
  // would overlap.
  int r = 0;
  ediCodParc = edit(ident, quePar, "ediCodParc", "CODPARC");
  // The code is not typed: ParBeforePost takes it from the server when a new partner is posted.
  ediCodParc->setReadOnly(true);
  g->addWidget(rotulo(ident, "Código (*):"), r, 0);
  g->addWidget(ediCodParc, r++, 1);
  ediNome = edit(ident, quePar, "ediNome", "NOMEPARC");
  g->addWidget(rotulo(ident, "Nome (*):"), r, 0);
  g->addWidget(ediNome, r++, 1, 1, 3);
  ediCgcCpf = edit(ident, quePar, "ediCgcCpf", "CGC_CPF");
  lblCgcCpf = rotulo(ident, "CNPJ/CPF:");
  g->addWidget(lblCgcCpf, r, 0);
  g->addWidget(ediCgcCpf, r, 1);
  ediIE = edit(ident, quePar, "ediIE", "IDENTINSCESTAD");
  g->addWidget(rotulo(ident, "Identid./Insc. Est.:"), r, 2);
  g->addWidget(ediIE, r++, 3);
  looRua = lookup(ident, quePar, "looRua", "CODEND", queRuas, "CODEND", "NOMEEND");
  g->addWidget(rotulo(ident, "Endereço:"), r, 0);
  g->addWidget(looRua, r, 1);
  ediNumero = edit(ident, quePar, "ediNumero", "NUMEND");
  g->addWidget(rotulo(ident, "Número:"), r, 2);
  g->addWidget(ediNumero, r++, 3);
  ediCompl = edit(ident, quePar, "ediCompl", "COMPLEMENTO");
  g->addWidget(rotulo(ident, "Compl.:"), r, 0);
  g->addWidget(ediCompl, r, 1);
  looBairro = lookup(ident, quePar, "looBairro", "CODBAI", queBairros, "CODBAI", "NOMEBAI");
  g->addWidget(rotulo(ident, "Bairro:"), r, 2);
  g->addWidget(looBairro, r++, 3);
  looCidade = lookup(ident, quePar, "looCidade", "CODCID", queCidades, "CODCID", "NOMECID");
  g->addWidget(rotulo(ident, "Cidade (*):"), r, 0);
  g->addWidget(looCidade, r, 1);
  ediCep = new TDBCep(ident);
  ediCep->setObjectName(QStringLiteral("ediCep"));
  ediCep->SetDataSet(quePar);
  ediCep->SetDataField(QStringLiteral("CEP"));
  ediCep->OnBtnClick = [this] { btnCepClick(); };
  g->addWidget(rotulo(ident, "CEP:"), r, 2);
  g->addWidget(ediCep, r++, 3);
  fonTelefone = new TDBFone(ident);
  fonTelefone->setObjectName(QStringLiteral("fonTelefone"));
  fonTelefone->SetDataSet(quePar);
  fonTelefone->SetDataField(QStringLiteral("TELEFONE"));
  g->addWidget(rotulo(ident, "Fone:"), r, 0);
  g->addWidget(fonTelefone, r, 1);
  fonFax = new TDBFone(ident);
  fonFax->setObjectName(QStringLiteral("fonFax"));
  fonFax->SetDataSet(quePar);
  fonFax->SetDataField(QStringLiteral("FAX"));
  g->addWidget(rotulo(ident, "Celular/Fax:"), r, 2);
  g->addWidget(fonFax, r++, 3);
  ediRamal = edit(ident, quePar, "ediRamal", "RAMAL");
  g->addWidget(rotulo(ident, "Ramal:"), r, 0);
  g->addWidget(ediRamal, r, 1);
  ediCodVend = edit(ident, quePar, "ediCodVend", "CODVEND");
  g->addWidget(rotulo(ident, "Vendedor:"), r, 2);
  g->addWidget(ediCodVend, r++, 3);
  ediCodTab = edit(ident, quePar, "ediCodTab", "CODTAB");
  lblCodTab = rotulo(ident, "Tabela de preço:");
  g->addWidget(lblCodTab, r, 0);
  g->addWidget(ediCodTab, r, 1);
  looPerfil = lookup(ident, quePar, "looPerfil", "CODTIPPARC", quePerfis, "CODTIPPARC", "LOONOME");
  g->addWidget(rotulo(ident, "Perfil principal:"), r, 2);
  g->addWidget(looPerfil, r++, 3);
  // The price table shows only with APRESTABF2 and the selection mode 4.
  const bool tabela = DmTSI().ParamLogico(QStringLiteral("APRESTABF2")) == QLatin1String("S") &&
                      DmTSI().ParamInteiro(QString::fromLatin1(dv::kModoSelecaoTabela)) == 4;
  // The controls are created and bound even when hidden, so code that walks the edits need not
  // test for them; label and edit must be hidden together.
  lblCodTab->setVisible(tabela);
  ediCodTab->setVisible(tabela);

  auto* grupo = new QWidget(ident);
  auto* gl = new QGridLayout(grupo);
  rgClassificICMS = new QButtonGroup(this);
  rgClassificICMS->setObjectName(QStringLiteral("rgClassificICMS"));
  const bool consContrib = DmTSI().ParamLogico(QStringLiteral("USACONSCONT")) == QLatin1String("S");
  int i = 0;
  for (const auto& [letra, texto] : Classificacoes()) {
    if (!consContrib && (letra == QLatin1String("T") || letra == QLatin1String("X"))) continue;
    auto* b = new QRadioButton(texto, grupo);
    b->setObjectName(QStringLiteral("rb") + letra);
    rgClassificICMS->addButton(b);
    gl->addWidget(b, i / 3, i % 3);
    ++i;
  }
  g->addWidget(rotulo(ident, "Classificação ICMS:"), r, 0);
  g->addWidget(grupo, r++, 1, 1, 3);
  connect(rgClassificICMS, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
    Protegido([&] {
      // MostraMarcas raises this flag while it sets the controls, so showing a record is not taken
      // for a choice of the user.
      if (mostrando_) return;
      if (quePar->State() == db::DataSetState::Insert)
        Poe(*quePar, "CLASSIFICMS", LetraClassificacao(b->text()));
      MostraMarcas();  // an existing partner keeps its class
    });
  });
  auto marca = [&](const char* nome, const char* texto) {
    auto* c = new QCheckBox(QString::fromUtf8(texto), ident);
    c->setObjectName(QLatin1String(nome));
    return c;
  };
  chkTransportadora = marca("chkTransportadora", "Transportadora: ");
  chkFornecedor = marca("chkFornecedor", "Fornecedor:");
  chkCliente = marca("chkCliente", "Cliente:");
  chkMedico = marca("chkMedico", "Médico:");
  chkMEIRJ = marca("chkMEIRJ", "Micro Empresário Individual (RJ)");
  auto* marcas = new QHBoxLayout;
  for (QCheckBox* c : {chkTransportadora, chkFornecedor, chkCliente, chkMedico, chkMEIRJ}) marcas->addWidget(c);
  g->addLayout(marcas, r++, 0, 1, 4);
  ediCodRududo = edit(ident, quePar, "ediCodRududo", "CODRUDUDO");
  g->addWidget(rotulo(ident, "Código Rududo:"), r, 0);
  g->addWidget(ediCodRududo, r, 1);
  // This combo is not bound to a field. AbrirCadastro fills its list with the letters already in
  // use, and AtualizaEdicoes carries the typed letter to SELECIONADO before saving.
  cmbSelecionado = new QComboBox(ident);
  cmbSelecionado->setObjectName(QStringLiteral("cmbSelecionado"));
  cmbSelecionado->setEditable(true);
  cmbSelecionado->lineEdit()->setMaxLength(1);
  g->addWidget(rotulo(ident, "Seleção:"), r, 2);
  g->addWidget(cmbSelecionado, r++, 3);
  // Must come after the five check boxes are created, because it connects to them through the
  // member pointers.
  LigaMarcas();

  auto* ge = new QGridLayout(entrega);
  r = 0;
  ediEmail = edit(entrega, quePar, "ediEmail", "EMAIL");
  ge->addWidget(rotulo(entrega, "E-Mail:"), r, 0);
  ge->addWidget(ediEmail, r++, 1, 1, 3);
  ge->addWidget(rotulo(entrega, " Endereço para Entregas: "), r++, 0, 1, 4);
  looRuaEntrega = lookup(entrega, queTGFCPL, "looRuaEntrega", "CODENDENTREGA", queRuas, "CODEND", "NOMEEND");
  ge->addWidget(rotulo(entrega, "Endereço:"), r, 0);
  ge->addWidget(looRuaEntrega, r, 1);
  ediNumEntrega = edit(entrega, queTGFCPL, "ediNumEntrega", "NUMENTREGA");
  ge->addWidget(rotulo(entrega, "Número:"), r, 2);
  ge->addWidget(ediNumEntrega, r++, 3);
  ediComplEntrega = edit(entrega, queTGFCPL, "ediComplEntrega", "COMPLENTREGA");
  ge->addWidget(rotulo(entrega, "Complemento:"), r, 0);
  ge->addWidget(ediComplEntrega, r, 1);
  looBairroEntrega = lookup(entrega, queTGFCPL, "looBairroEntrega", "CODBAIENTREGA", queBairros, "CODBAI", "NOMEBAI");
  ge->addWidget(rotulo(entrega, "Bairro:"), r, 2);
  ge->addWidget(looBairroEntrega, r++, 3);
  looCidadeEntrega = lookup(entrega, queTGFCPL, "looCidadeEntrega", "CODCIDENTREGA", queCidades, "CODCID", "NOMECID");
  ge->addWidget(rotulo(entrega, "Cidade:"), r, 0);
  ge->addWidget(looCidadeEntrega, r, 1);
  ediCepEntrega = new TDBCep(entrega);
  ediCepEntrega->setObjectName(QStringLiteral("ediCepEntrega"));
  ediCepEntrega->SetDataSet(queTGFCPL);
  ediCepEntrega->SetDataField(QStringLiteral("CEPENTREGA"));
  ediCepEntrega->OnBtnClick = [this] { btnCepEntregaClick(); };
  ge->addWidget(rotulo(entrega, "CEP:"), r, 2);
  ge->addWidget(ediCepEntrega, r++, 3);
  auto* copiar = new QPushButton(QStringLiteral("Copiar Endereço Principal"), entrega);
  copiar->setObjectName(QStringLiteral("btnCopiarEndereco"));
  connect(copiar, &QPushButton::clicked, this, [this] { Protegido([this] { btnCopiarEnderecoClick(); }); });
  ge->addWidget(copiar, r++, 0, 1, 2);
  ge->setRowStretch(r, 1);
  // Also creates ediSugTipNeg, which CplBeforePost focuses when the negotiation type is missing.
  CriaPerfisObrigatorios(tabObrigatorios);

  auto* gn = new QGridLayout(nfe);
  ediEmailNFe = edit(nfe, quePar, "ediEmailNFe", "EMAILNFE");
  gn->addWidget(rotulo(nfe, "E-Mail(s) p/ envio do XML da NFe:"), 0, 0);
  gn->addWidget(ediEmailNFe, 0, 1);
  cmbTipAnexoNFe = new QComboBox(nfe);
  cmbTipAnexoNFe->setObjectName(QStringLiteral("cmbTipAnexoNFe"));
  // The position counts: MostraMarcas selects index 0 for the letter "X" and index 1 for "Z", so
  // these items must keep their order.
  cmbTipAnexoNFe->addItems({QStringLiteral("Arquivo normal (extensão XML)"), QStringLiteral("Arquivo compactado (extensão ZIP)")});
  gn->addWidget(rotulo(nfe, " Tipo de arquivo a ser anexado no e-mail: "), 1, 0);
  gn->addWidget(cmbTipAnexoNFe, 1, 1);
  gn->setRowStretch(2, 1);
  connect(cmbTipAnexoNFe, &QComboBox::activated, this, [this](int) {
    Protegido([this] {
      if (mostrando_ || !quePar->Active()) return;
      if (!conv::EmEdicao(*quePar)) quePar->Edit();
      Poe(*quePar, "TIPANEXONFE",
          cmbTipAnexoNFe->currentText() == QLatin1String("Arquivo normal (extensão XML)") ? QStringLiteral("X")
                                                                                           : QStringLiteral("Z"));
    });
  });

  popIsento = new QAction(QStringLiteral("Pode incluir Classificacão ICMS Isento"), this);
  popIsento->setCheckable(true);
  connect(popIsento, &QAction::triggered, this, [this] { Protegido([this] { popIsentoClick(); }); });
  popCamposAdicionais = new QAction(QStringLiteral("Campos Adicionais..."), this);
  popCamposAdicionais->setEnabled(false);
  popPaginaAnterior = new QAction(QStringLiteral("Página anterior"), this);
  popPaginaAnterior->setShortcut(Qt::Key_F6);
  // The index is held at 0 here and at the last tab in the F7 action, so the keys stop at the ends
  // and do not wrap around.
  connect(popPaginaAnterior, &QAction::triggered, this,
          [this] { pagDBN1->setCurrentIndex(qMax(0, pagDBN1->currentIndex() - 1)); });
  popProximaPagina = new QAction(QStringLiteral("Próxima página"), this);
  popProximaPagina->setShortcut(Qt::Key_F7);
  connect(popCamposAdicionais, &QAction::triggered, this, [this] { popCamposAdicionaisClick(); });
  connect(popProximaPagina, &QAction::triggered, this,
          [this] { pagDBN1->setCurrentIndex(qMin(pagDBN1->count() - 1, pagDBN1->currentIndex() + 1)); });
  setContextMenuPolicy(Qt::ActionsContextMenu);
  // Adding the actions to the dialog serves two ends: they form its context menu, and their F6 and
  // F7 shortcuts work while it has the focus.
  addActions({popIsento, popCamposAdicionais, popPaginaAnterior, popProximaPagina});

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // Drops the connections already made from Cancel to this form, so that the button runs
  // btnCancelaClick alone. Otherwise the dialog could close before the pending edits are
  // cancelled.
  disconnect(btnCancela, nullptr, this, nullptr);
  connect(btnCancela, &QPushButton::clicked, this, [this] { Protegido([this] { btnCancelaClick(); }); });
  looBairro->OnExit = [this] { Protegido([this] { looBairroExit(); }); };
  looCidade->OnExit = [this] { Protegido([this] { looCidadeExit(); }); };
  looBairroEntrega->OnExit = [this] { Protegido([this] { looBairroEntregaExit(); }); };
  looCidadeEntrega->OnExit = [this] { Protegido([this] { looCidadeEntregaExit(); }); };
  // The user may type a neighbourhood or city that is not in the list. NoInsert keeps the combo
  // from adding the text by itself; the exit handlers pass it to RegistraEnderecoDigitado instead.
  for (TDBLookupCombo* c : {looBairro, looCidade, looBairroEntrega, looCidadeEntrega}) {
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
  }
  connect(ediCep, &QLineEdit::editingFinished, this, [this] { Protegido([this] { ediCepExit(); }); });
  connect(ediCepEntrega, &QLineEdit::editingFinished, this, [this] { Protegido([this] { ediCepEntregaExit(); }); });
  // Check boxes, radio buttons and the attachment combo are not bound to the data, so they are
  // redrawn whenever the row, the edit state or the whole result changes in either dataset.
  for (db::DataSet* ds : {static_cast<db::DataSet*>(quePar), static_cast<db::DataSet*>(queTGFCPL)}) {
    connect(ds, &db::DataSet::RowChanged, this, [this] { MostraMarcas(); });
    connect(ds, &db::DataSet::StateChanged, this, [this] { MostraMarcas(); });
    connect(ds, &db::DataSet::ModelReset, this, [this] { MostraMarcas(); });
  }
  resize(640, 460);
}

// Connects to clicked, which Qt emits for the user's action but not for setChecked, so redrawing
// the marks does not write to the record.
void TfrmParceiroJanela::LigaMarcas() {
  const std::pair<QCheckBox*, const char*> marcas[] = {{chkTransportadora, "TRANSPORTADORA"},
                                                      {chkFornecedor, "FORNECEDOR"},
                                                      {chkCliente, "CLIENTE"},
                                                      {chkMedico, "MEDICO"},
                                                      {chkMEIRJ, "MEIRJ"}};
  for (const auto& [c, campo] : marcas) {
    // The array lives only during this call, so the lambda captures the pointer by value. It
    // points to a string literal, which exists for the whole program.
    const char* nome = campo;
    connect(c, &QCheckBox::clicked, this, [this, nome](bool marcado) { Protegido([&] { MarcaCampo(nome, marcado); }); });
  }
}

// Puts the partner in edit first if needed. That runs ParBeforeEdit, so without the change right
// the exception comes before anything is written.
void TfrmParceiroJanela::MarcaCampo(const char* campo, bool marcado) {
  if (mostrando_ || !quePar->Active()) return;
  if (!conv::EmEdicao(*quePar)) quePar->Edit();
  GravaSimNao(quePar->FieldByName(QLatin1String(campo)), marcado ? QStringLiteral("Sim") : QStringLiteral("Não"));
}

// Copies the partner's yes/no fields, ICMS class and attachment kind to the unbound controls. It
// does nothing while the query is closed or has no row, except during an insert, when the new row
// may not be counted yet.
void TfrmParceiroJanela::MostraMarcas() {
  if (!quePar->Active() || (quePar->RecordCount() == 0 && quePar->State() != db::DataSetState::Insert)) return;
  // While this is up the handlers of the controls return at once.
  mostrando_ = true;
  const std::pair<QCheckBox*, const char*> marcas[] = {{chkTransportadora, "TRANSPORTADORA"},
                                                      {chkFornecedor, "FORNECEDOR"},
                                                      {chkCliente, "CLIENTE"},
                                                      {chkMedico, "MEDICO"},
                                                      {chkMEIRJ, "MEIRJ"}};
  for (const auto& [c, campo] : marcas)
    c->setChecked(TextoSimNao(quePar->FieldByName(QLatin1String(campo))) == QLatin1String("Sim"));
  const QString classe = Txt(*quePar, "CLASSIFICMS");
  for (QAbstractButton* b : rgClassificICMS->buttons()) {
    b->setChecked(LetraClassificacao(b->text()) == classe ||
                  (classe == QLatin1String("C") && b->text() == QLatin1String("Consumidor Final")));
    // The class can be chosen only while the partner is being included; after posting, the state
    // change brings this method back and the buttons are disabled.
    b->setEnabled(quePar->State() == db::DataSetState::Insert);
  }
  const QString anexo = Txt(*quePar, "TIPANEXONFE");
  // A value other than the two letters, such as null, leaves the combo with nothing selected
  // instead of suggesting a kind the record does not hold.
  cmbTipAnexoNFe->setCurrentIndex(anexo == QLatin1String("X") ? 0 : anexo == QLatin1String("Z") ? 1 : -1);
  mostrando_ = false;
}

// Loads one partner, or prepares a new one for code 0, and runs the dialog, returning its result.
// Parameters and lists are read again at each call because the same window serves many partners.
int TfrmParceiroJanela::AbrirCadastro(qint64 codParc) {
  TDmTSI& dm = DmTSI();
  // The inclusion right is tested before any query is touched. The change right is tested later,
  // in ParBeforeEdit, so a user without it can still open and read a partner.
  if (codParc == 0 && !PodeIncluir) throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
  CodParc = codParc;
  for (db::Query* q : {quePar, queTGFCPL}) q->Close();
  for (db::Query* q : {queCidades, queBairros, queRuas, quePerfis}) {
    q->Close();
    q->Open();
  }
  quePar->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  // The parameter exists in the SQL only when the constructor added the group condition.
  if (!textoGrupo_.isEmpty()) quePar->ParamByName(QStringLiteral("EMPPARC")).SetAsString(textoGrupo_);
  quePar->Open();
  queTGFCPL->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  queTGFCPL->Open();
  PerfisObrigatorios = dm.ParamLogico(QStringLiteral("PARCPMB")) == QLatin1String("S");
  pagDBN1->setTabVisible(pagDBN1->indexOf(tabObrigatorios), PerfisObrigatorios);
  for (int i = 0; i < kPerfisObrigatorios; ++i) {
    quePMB[i]->Close();
    quelPMB[i]->Close();
    // The queries are closed above even when the profiles are no longer required, so rows of the
    // partner shown before do not stay open.
    if (!PerfisObrigatorios) continue;
    quelPMB[i]->Open();
    quePMB[i]->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
    quePMB[i]->Open();
  }
  cmbSelecionado->clear();
  cmbSelecionado->addItems([&] {
    QStringList letras;
    for (const QVariant& v :
         dm.dba.SelectColumn(QStringLiteral("SELECT DISTINCT SELECIONADO FROM TGFPAR WHERE SELECIONADO IS NOT NULL")))
      letras << v.toString();
    return letras;
  }());
  const bool novo = codParc == 0;
  // The main profile can be chosen only for a new partner; Grava then also writes it to TGFPPA.
  looPerfil->setEnabled(novo);
  // A new partner takes any seller; changing the seller of an existing one needs the special
  // right.
  ediCodVend->setReadOnly(!novo && !PodeEspeciais);
  UFAbertura.clear();
  if (!novo) {
    // With the group condition active, a partner that exists but is outside the group also ends
    // here, with the same message.
    if (quePar->Eof()) throw Exception(QStringLiteral("Parceiro não encontrado."));
    // The state at opening is kept so that ParBeforePost can refuse a city of another state: a
    // partner opened in MG may move to another city of MG, but not to one in SP. For a new partner
    // it stays empty and is not compared.
    UFAbertura = dmTGF().UFDaCidade(Int(*quePar, "CODCID"));
  } else {
    // Append runs ParNewRecord, so the defaults are in place before the marks are shown below.
    quePar->Append();
  }
  // A partner without a companion row gets one with its next save.
  if (queTGFCPL->Eof()) queTGFCPL->Append();
  // A mandatory profile the partner lacks is asked for with its next save.
  if (PerfisObrigatorios)
    for (db::Query* q : quePMB)
      if (q->Eof()) q->Append();
  MostraMarcas();
  pagDBN1->setCurrentIndex(0);
  ediNome->setFocus();
  return Executa(*this);
}

// Fills a new partner's defaults. FornecedorPadrao and ClientePadrao must be set before
// AbrirCadastro, as the service does, because they are read at this moment. The code itself is
// left for the save.
void TfrmParceiroJanela::ParNewRecord(db::DataSet& ds) {
  TDmTSI& dm = DmTSI();
  Poe(ds, "DTCAD", os::ToQDateTime(dm.DataHoraServidor()));
  Poe(ds, "FORNECEDOR", FornecedorPadrao);
  for (const char* c : {"MEDICO", "TRANSPORTADORA", "VENDEDOR", "AGENCIA", "IPIINCICMS"}) Poe(ds, c, QStringLiteral("N"));
  Poe(ds, "CLIENTE", ClientePadrao);
  Poe(ds, "ATIVO", QStringLiteral("S"));
  // The block default is applied only when the new partner is not proposed as a supplier;
  // otherwise BLOQUEAR is not set here.
  if (FornecedorPadrao == QLatin1String("N")) Poe(ds, "BLOQUEAR", BloqueioPadrao);
  Poe(ds, "CODBAI", 0);
  Poe(ds, "CODEND", 0);
  Poe(ds, "TIPPESSOA", QStringLiteral("F"));
  Poe(ds, "CLASSIFICMS", QStringLiteral("C"));
  Poe(ds, "CGC_CPF", QStringLiteral("00000000000"));
  Poe(ds, "TIPANEXONFE", QStringLiteral("X"));
}

void TfrmParceiroJanela::ParBeforeEdit(db::DataSet& ds) {
  // Changing a partner always needs the change right, the user's own
  // partner included.
  if (!PodeAlterar) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  // Compared before the user changes anything, because afterwards it could no longer be told
  // whether the two names were equal. If both were "ACME", renaming the partner renames the
  // corporate name too; if they differed, the corporate name stays.
  NomeERazao = Txt(ds, "RAZAOSOCIAL").trimmed() == Txt(ds, "NOMEPARC").trimmed();
}

// Reads the city from the row as it is being edited, so during a post it gives the state of the
// new city, not of the stored one.
QString TfrmParceiroJanela::UFDaCidadeAtual() { return dmTGF().UFDaCidade(Int(*quePar, "CODCID")); }

// Checks and completes the partner just before it is written. Each refusal is an exception, which
// stops the post and makes Grava roll back. The cheap checks come before the code is drawn, so a
// refused partner does not take a number.
void TfrmParceiroJanela::ParBeforePost(db::DataSet& ds) {
  TDmTSI& dm = DmTSI();
  TdmTGF& tgf = dmTGF();
  // Remembered in a member because the companion and profile handlers run after this row was
  // posted, when its state no longer tells that it was new. Grava clears it.
  Incluindo = ds.State() == db::DataSetState::Insert;
  if (Txt(ds, "NOMEPARC").trimmed().isEmpty())
    throw Exception(ds.FieldByName(QStringLiteral("NOMEPARC")).DisplayLabel + QStringLiteral(" deve ser informado."));
  // Null and 0 both count as no city. The checks below depend on it, since the state and the
  // domestic test come from this code.
  if (ds.FieldByName(QStringLiteral("CODCID")).IsNull() || Int(ds, "CODCID") == 0)
    throw Exception(QStringLiteral("Cidade deve ser informado."));
  // 1. E-mail addresses.
  Poe(ds, "EMAIL", Txt(ds, "EMAIL").trimmed().toLower());
  // Runs on the value already trimmed and lowered, which is the one to be stored.
  ValidaListaEmails(Txt(ds, "EMAIL"));
  // 2. The state of an existing partner stays.
  if (!Incluindo && UFDaCidadeAtual() != UFAbertura)
    throw Exception(QStringLiteral("O Estado do parceiro não pode ser alterado."));
  // 3. "Isento de ICMS" only where user 0 allowed it.
  if (!popIsento->isChecked() && Txt(ds, "CLASSIFICMS") == QLatin1String("I"))
    throw Exception(QStringLiteral("Classificação ICMS \"Isento de ICMS\" está proíbida!\nConsulte seu Gerente!"));
  // 4. The corporate name follows the name.
  if (Incluindo || NomeERazao) Poe(ds, "RAZAOSOCIAL", Txt(ds, "NOMEPARC"));
  // 5. Document length by person kind.
  const QString cgc = Txt(ds, "CGC_CPF").trimmed();
  // An empty document passes here; whether it may be empty is left to the document check below.
  // Person kind "F" needs 11 characters and any other kind 14, so a 12-character document, which
  // the field reaction classes as "F", is refused.
  if (!cgc.isEmpty() && cgc.size() != (Txt(ds, "TIPPESSOA") == QLatin1String("F") ? 11 : 14))
    throw Exception(QStringLiteral("Tamanho do CPF/CNPJ inválido."));
  // 6. State registration of a domestic partner.
  const bool nacional = tgf.CidadeNacional(Int(ds, "CODCID"));
  // For a partner in a foreign city, neither the state registration nor the comparison with other
  // partners' documents is made.
  if (nacional)
    ValidaInscricaoEstadual(Txt(ds, "IDENTINSCESTAD"), UFDaCidadeAtual(), Txt(ds, "TIPPESSOA"),
                            static_cast<int>(dm.ParamInteiro(QStringLiteral("CRITICAIEF2"))), true, nacional,
                            Txt(ds, "CLASSIFICMS"));
  // 7. Individual micro-entrepreneur of Rio de Janeiro.
  if (Txt(ds, "MEIRJ") == QLatin1String("S")) {
    // Both conditions belong together: the class must be "R" and the registration empty. This is
    // also why a marked MEIRJ counts as permission for a blank registration in the next check.
    if (Txt(ds, "CLASSIFICMS") != QLatin1String("R"))
      throw Exception(QStringLiteral("Quando MEI(RJ) marcado a Classificação de ICMS deve ser REVENDEDOR."));
    if (!Txt(ds, "IDENTINSCESTAD").trimmed().isEmpty())
      throw Exception(QStringLiteral("Quando MEI(RJ) marcado a Identidade/Insc. Est. NÃO deve ser informada."));
  }
  // 8. Documents against the other partners.
  if ((Incluindo || ParceiroProprio == 0) && nacional)
    tgf.ValidaParceiro(ds, AceitaCGCBranco, CGCRepetidoEntreConsumidores, AceitaIERepetida,
                       AceitaIEBranco || Txt(ds, "MEIRJ") == QLatin1String("S"), AceitaCGCRepetido);
  // 9. A new partner's code, inside the transaction Grava began.
  if (Incluindo) {
    const qint64 codigo = dm.PegaCodigo(QStringLiteral("TGFPAR"), QStringLiteral("CODPARC"), 1, 0);
    if (codigo == -1) throw Exception(QStringLiteral("Não conseguimos um código novo para realizar a inclusão."));
    // The code goes to the row and to CodParc: the row value is copied below as the head office of
    // a partner without one, and CodParc is used by Grava's insert and by the handlers of the
    // dependent rows.
    Poe(ds, "CODPARC", codigo);
    CodParc = codigo;
    if (Txt(ds, "BLOQUEAR") == QLatin1String("S")) Poe(ds, "MOTBLOQ", QStringLiteral("Cadastro Resumido"));
  }
  // 10. Head office, change stamp and user.
  if (ds.FieldByName(QStringLiteral("CODPARCMATRIZ")).IsNull() || Int(ds, "CODPARCMATRIZ") == 0)
    Poe(ds, "CODPARCMATRIZ", Int(ds, "CODPARC"));
  // The time comes from the server, not from the workstation, so stamps made on different machines
  // can be compared.
  Poe(ds, "DTALTER", os::ToQDateTime(dm.DataHoraServidor()));
  Poe(ds, "CODUSU", dm.CodUsuLogado);
}

// Runs after the partner was posted in the same transaction. An exception here therefore undoes
// the partner too.
void TfrmParceiroJanela::CplBeforePost(db::DataSet& ds) {
  if (Incluindo && CodParc == 0)
    throw Exception(QStringLiteral("O Cód.Parceiro deve ser informado, para inclusão de dados complementares."));
  // The key is taken from the posted partner row. This covers a new partner as well as an existing
  // one that had no companion row until now.
  if (Incluindo || ds.State() == db::DataSetState::Insert) Poe(ds, "CODPARC", Int(*quePar, "CODPARC"));
  // Only nulls are replaced; a sequence already stored is kept.
  for (const char* c : {"SEQENTREGA", "SEQVISITA"})
    if (ds.FieldByName(QLatin1String(c)).IsNull()) Poe(ds, c, 0);
  if (PerfisObrigatorios && Int(ds, "SUGTIPNEGSAID") == 0) {
    // The page is brought forward first, because a control on a page not in view cannot show the
    // focus.
    pagDBN1->setCurrentWidget(tabObrigatorios);
    ediSugTipNeg->setFocus();
    throw Exception(QString::fromUtf8("Campo 'Sugestão para Tipo de negociação (Saída)', deve ter um valor"));
  }
}

// Brings what is still only in the controls into the records. The edit with the focus may not have
// been left when a save starts, so without this its last typing would be missing.
void TfrmParceiroJanela::AtualizaEdicoes() {
  for (TTovDBEdit* e : findChildren<TTovDBEdit*>()) e->Link()->UpdateRecord();
  TDBFone::AtualizaFones(this);
  if (quePar->Active() && conv::EmEdicao(*quePar)) {
    const QString letra = cmbSelecionado->currentText().trimmed().toUpper();
    // The letter is compared after trimming and raising to upper case, so " a " is stored as "A".
    // An empty text is stored as null, which keeps it out of the list of letters in use. It is
    // taken only while the partner row is in edit.
    if (letra != Txt(*quePar, "SELECIONADO")) Poe(*quePar, "SELECIONADO", letra.isEmpty() ? QVariant() : QVariant(letra));
  }
}

// The rows a save or a cancel deals with, partner first. The profile queries join only when they
// are required, because otherwise they are closed.
QList<db::Query*> TfrmParceiroJanela::Gravaveis() const {
  QList<db::Query*> l{quePar, queTGFCPL};
  if (PerfisObrigatorios)
    for (db::Query* q : quePMB) l << q;
  return l;
}

// Saves everything as one unit: either the partner, its companion row and its profiles are all
// stored, or none is and the typed values are offered again.
void TfrmParceiroJanela::Grava() {
  TDmTSI& dm = DmTSI();
  AtualizaEdicoes();
  // Read before posting, since Post leaves the insert state and the later steps still need to
  // know.
  const bool inserindo = quePar->State() == db::DataSetState::Insert;
  const bool parceiroEditado = conv::EmEdicao(*quePar);
  // Only an untouched row is dropped. For a new partner the companion row is kept even when
  // untouched, as it is written together with the partner.
  if (!inserindo && queTGFCPL->Active() && queTGFCPL->State() == db::DataSetState::Insert && !queTGFCPL->Modified())
    queTGFCPL->Cancel();  // the empty companion row offered was not used
  bool outroEditado = queTGFCPL->Active() && conv::EmEdicao(*queTGFCPL);
  if (PerfisObrigatorios)
    for (db::Query* q : quePMB) outroEditado = outroEditado || (q->Active() && conv::EmEdicao(*q));
  // With nothing in edit, OK just closes the dialog: no transaction is opened and no change stamp
  // is written.
  if (!parceiroEditado && !outroEditado) return;
  // A companion or profile change is a change of the partner: its checks
  // run too.
  if (!parceiroEditado) quePar->Edit();
  // A new partner is written in a transaction of the dialog's own: it never
  // ends (nor joins) a transaction its caller left open.
  if (inserindo && dm.dba.InTransaction())
    throw Exception(QStringLiteral("Cadastro resumido não pode ser gravado\r\nporque o banco de dados está em transação."));
  // What was typed into every row this save writes: when the save fails
  // after some of them were posted, the transaction took them back, and
  // each is offered again as it was typed.
  QList<Digitado> digitado;
  // Taken before the first post, because posting completes fields such as the code and a
  // successful post ends the edit state that marks which rows belong here.
  for (db::Query* q : Gravaveis()) {
    if (!q->Active() || !conv::EmEdicao(*q)) continue;
    Digitado d{q, q->State() == db::DataSetState::Insert, {}};
    for (int i = 0; i < q->FieldCount(); ++i) d.valores << qMakePair(q->Fields(i).FieldName(), q->Fields(i).Value());
    digitado << d;
  }
  try {
    // Ends without Commit when an exception leaves this block, and that takes back the rows
    // already posted.
    db::Transaction t(dm.dba);
    // The partner goes first: its BeforePost draws the code that the insert below and the
    // dependent rows use as their key.
    quePar->Post();
    // The main profile of a new partner is also recorded as a profile row under contact 0.
    // Existing partners skip this, as their main profile cannot be changed here.
    if (inserindo)
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFPPA (CODPARC, CODTIPPARC, CODCONTATO) VALUES (:CODPARC, :CODTIPPARC, 0)"),
                     {{QStringLiteral("CODPARC"), {CodParc}},
                      {QStringLiteral("CODTIPPARC"), {Int(*quePar, "CODTIPPARC")}}});
    if (queTGFCPL->Active()) {
      // Makes sure that a new partner's companion row is posted, so that CplBeforePost runs and
      // gives it the new code.
      if (!conv::EmEdicao(*queTGFCPL) && inserindo) queTGFCPL->Edit();
      if (conv::EmEdicao(*queTGFCPL)) queTGFCPL->Post();
    }
    if (PerfisObrigatorios)
      for (db::Query* q : quePMB)
        if (q->Active() && conv::EmEdicao(*q)) q->Post();
    t.Commit();
  } catch (...) {
    // When this handler starts, the transaction object is already destroyed, so the rollback has
    // happened before the rows are read again below.
    Incluindo = false;
    RestauraDigitado(digitado);
    // Passed on so that btnOKClick does not go on to close the dialog and the user gets the
    // message.
    throw;
  }
  Incluindo = false;
}

// Puts the rows back as they were before the failed save. A posted row is closed and read again,
// returned to insert or edit, and refilled from the saved values; a row whose post never happened
// is left as it is.
void TfrmParceiroJanela::RestauraDigitado(const QList<Digitado>& digitado) {
  // Keeps the field reactions quiet while values return. Without it, putting back the document
  // could change a person kind, and through it an ICMS class, that the user had chosen by hand.
  restaurando_ = true;
  // Lowers the flag on every way out, also when reopening a query throws; otherwise the reactions
  // would stay off for later typing.
  const auto fim = qScopeGuard([this] { restaurando_ = false; });
  for (const Digitado& d : digitado) {
    db::Query* q = d.query;
    // A row still being typed kept its values; a posted one shows what the
    // rolled-back transaction no longer holds.
    if (q->Active() && conv::EmEdicao(*q)) continue;
    q->Close();
    // The parameter goes back to 0, the value used for a new partner at opening, before a fresh
    // row is appended.
    if (d.inserindo && q == quePar) q->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(0);
    q->Open();
    // A row that was being inserted, or one no longer found, is appended again; an existing one
    // returns to edit, which runs ParBeforeEdit once more for the partner.
    if (d.inserindo || q->Eof())
      q->Append();
    else
      q->Edit();
    // Only values that differ are written, so fields that already match are not touched. A saved
    // field the reopened query lacks is skipped.
    for (const auto& [campo, valor] : d.valores)
      if (db::Field* f = q->FindField(campo); f && f->Value() != valor) f->SetValue(valor);
  }
  // A failed insert gives its code back with the rolled-back transaction.
  if (quePar->Active() && quePar->State() == db::DataSetState::Insert) {
    Poe(*quePar, "CODPARC", QVariant());
    CodParc = 0;
  }
  MostraMarcas();
}

// An exception from Grava leaves before the queries are closed, so after a refusal the dialog
// stays open with the data. CodParc keeps the new code for the caller.
void TfrmParceiroJanela::btnOKClick() {
  Grava();
  for (db::Query* q : Gravaveis()) q->Close();
  for (db::Query* q : quelPMB) q->Close();
  done(ui::mrOk);
}

// Edits are cancelled before closing, so no pending row is left for the close to deal with.
void TfrmParceiroJanela::btnCancelaClick() {
  for (db::Query* q : Gravaveis()) {
    if (q->Active() && conv::EmEdicao(*q)) q->Cancel();
    q->Close();
  }
  for (db::Query* q : quelPMB) q->Close();
  done(ui::mrCancel);
}

// The configuration is read, changed and written whole, so other lines stored under the same form
// survive. Old ISENTO lines are removed first, which leaves exactly one.
void TfrmParceiroJanela::popIsentoClick() {
  QStringList conf;
  DmTSI().CarregarConfiguracao(0, objectName(), conf);
  conf.erase(std::remove_if(conf.begin(), conf.end(), [](const QString& l) { return l.startsWith(QLatin1String("ISENTO=")); }),
             conf.end());
  conf << (popIsento->isChecked() ? QStringLiteral("ISENTO=S") : QStringLiteral("ISENTO=N"));
  DmTSI().SalvarConfiguracao(0, objectName(), conf);
}

// Writes the result of a CEP search to either address, the field names telling which. A code of 0
// means the search gave none and leaves the field as it was, while the CEP itself is written in
// every case.
void TfrmParceiroJanela::AplicaCep(db::DataSet& ds, const char* rua, const char* bairro, const char* cidade,
                                   const char* cep, qint64 codEnd, qint64 codBai, qint64 codCid, const QString& valorCep) {
  if (!conv::EmEdicao(ds)) ds.Edit();
  if (codEnd != 0) Poe(ds, rua, codEnd);
  if (codBai != 0) Poe(ds, bairro, codBai);
  if (codCid != 0) Poe(ds, cidade, codCid);
  Poe(ds, cep, valorCep);
}

// The current codes go in as starting values and the same variables bring the choice back. Note
// the order: the CEP stands before the city code in the call. If the search returns false, the
// record is not touched.
void TfrmParceiroJanela::btnCepClick() {
  qint64 e = Int(*quePar, "CODEND"), b = Int(*quePar, "CODBAI"), c = Int(*quePar, "CODCID");
  QString cep = Txt(*quePar, "CEP");
  if (PesquisaCep->PesquisaCEP(e, b, cep, c)) AplicaCep(*quePar, "CODEND", "CODBAI", "CODCID", "CEP", e, b, c, cep);
}

void TfrmParceiroJanela::btnCepEntregaClick() {
  qint64 e = Int(*queTGFCPL, "CODENDENTREGA"), b = Int(*queTGFCPL, "CODBAIENTREGA"), c = Int(*queTGFCPL, "CODCIDENTREGA");
  QString cep = Txt(*queTGFCPL, "CEPENTREGA");
  if (PesquisaCep->PesquisaCEP(e, b, cep, c))
    AplicaCep(*queTGFCPL, "CODENDENTREGA", "CODBAIENTREGA", "CODCIDENTREGA", "CEPENTREGA", e, b, c, cep);
}

// Checks a typed CEP against the address. An empty one is accepted without a search; a CEP that
// fits no combination raises an exception, so the codes are left as they were.
void TfrmParceiroJanela::ediCepExit() {
  // The handler may run before the edit has passed its text on, so the field is brought up to date
  // before being read.
  ediCep->Link()->UpdateRecord();
  QString cep = Txt(*quePar, "CEP").trimmed();
  if (cep.isEmpty()) return;
  // An emptied combo counts as code 0 even if the field still holds the old code, so a
  // neighbourhood or city the user has just cleared does not restrict the search.
  qint64 e = Int(*quePar, "CODEND"), b = looBairro->currentText().isEmpty() ? 0 : Int(*quePar, "CODBAI"),
         c = looCidade->currentText().isEmpty() ? 0 : Int(*quePar, "CODCID");
  if (!TfrmCep::LocalizaCEP(e, b, cep, c))
    throw Exception(QStringLiteral("CEP não encontrado com esta combinação de Endereço/Bairro/Cidade."));
  AplicaCep(*quePar, "CODEND", "CODBAI", "CODCID", "CEP", e, b, c, cep);
}

void TfrmParceiroJanela::ediCepEntregaExit() {
  ediCepEntrega->Link()->UpdateRecord();
  QString cep = Txt(*queTGFCPL, "CEPENTREGA").trimmed();
  if (cep.isEmpty()) return;
  // Here the neighbourhood comes from the combo's own key, which gives 0 when it holds no number;
  // the city follows the same rule as on the first page.
  qint64 e = Int(*queTGFCPL, "CODENDENTREGA"), b = looBairroEntrega->KeyValue().toLongLong(),
         c = looCidadeEntrega->currentText().isEmpty() ? 0 : Int(*queTGFCPL, "CODCIDENTREGA");
  if (!TfrmCep::LocalizaCEP(e, b, cep, c))
    throw Exception(QStringLiteral("CEP não encontrado com esta combinação de Endereço/Bairro/Cidade."));
  AplicaCep(*queTGFCPL, "CODENDENTREGA", "CODBAIENTREGA", "CODCIDENTREGA", "CEPENTREGA", e, b, c, cep);
}

// The typed text is registered first, because the region lookup below needs the neighbourhood's
// code in the record.
void TfrmParceiroJanela::looBairroExit() {
  if (!quePar->Active()) return;
  RegistraEnderecoDigitado(looBairro, queBairros, true);
  if (looBairro->currentText().trimmed().isEmpty()) {
    // Tested so that just passing through an empty combo does not put the partner in edit and so
    // does not demand the change right.
    if (Int(*quePar, "CODBAI") != 0) {
      if (!conv::EmEdicao(*quePar)) quePar->Edit();
      Poe(*quePar, "CODBAI", 0);
    }
    return;
  }
  // The neighbourhood proposes a region only for a new partner that has none yet, so a region
  // already set is respected.
  if (quePar->State() == db::DataSetState::Insert && Int(*quePar, "CODBAI") != 0 && Int(*quePar, "CODREG") == 0) {
    const qint64 reg = DmTSI().dba.SelectValue(QStringLiteral("SELECT CODREG FROM TSIBAI WHERE CODBAI = :CODBAI"),
                                               {{QStringLiteral("CODBAI"), {Int(*quePar, "CODBAI")}}}).toLongLong();
    if (reg != 0) Poe(*quePar, "CODREG", reg);
  }
}

// Unlike the neighbourhood, the city replaces a region already set. With region 5 from the
// neighbourhood and 7 from the city, the partner gets 7; if the city has no region, 5 stays.
void TfrmParceiroJanela::looCidadeExit() {
  if (quePar->Active()) RegistraEnderecoDigitado(looCidade, queCidades, false);
  if (!quePar->Active() || quePar->State() != db::DataSetState::Insert || Int(*quePar, "CODCID") == 0) return;
  const qint64 reg = DmTSI().dba.SelectValue(QStringLiteral("SELECT CODREG FROM TSICID WHERE CODCID = :CODCID"),
                                             {{QStringLiteral("CODCID"), {Int(*quePar, "CODCID")}}}).toLongLong();
  if (reg != 0) Poe(*quePar, "CODREG", reg);
}

// Copies the main address to the delivery address, replacing everything there. Values are passed
// as they are, so an empty main field also clears its delivery counterpart.
void TfrmParceiroJanela::btnCopiarEnderecoClick() {
  if (!queTGFCPL->Active()) return;
  if (!conv::EmEdicao(*queTGFCPL)) queTGFCPL->Edit();
  // Each pair is destination first, then source.
  const std::pair<const char*, const char*> pares[] = {{"CODENDENTREGA", "CODEND"}, {"COMPLENTREGA", "COMPLEMENTO"},
                                                      {"NUMENTREGA", "NUMEND"},    {"CODBAIENTREGA", "CODBAI"},
                                                      {"CODCIDENTREGA", "CODCID"}, {"CEPENTREGA", "CEP"}};
  for (const auto& [destino, origem] : pares) Poe(*queTGFCPL, destino, quePar->FieldByName(QLatin1String(origem)).Value());
}

// Builds one combo per entry of kPerfis, its list from quelPMB and its value in quePMB, both
// created earlier by the constructor. The negotiation type below them belongs to the companion
// row, not to a profile.
void TfrmParceiroJanela::CriaPerfisObrigatorios(QWidget* aba) {
  auto* g = new QGridLayout(aba);
  int r = 0;
  for (int i = 0; i < kPerfisObrigatorios; ++i) {
    const PerfilObrigatorio& p = kPerfis[i];
    auto* c = new TDBLookupCombo(aba);
    c->setObjectName(QLatin1String(p.combo));
    c->SetListSource(quelPMB[i]);
    c->SetKeyField(QStringLiteral("CODTIPPARC"));
    c->SetListField(QStringLiteral("LOONOME"));
    c->SetDataSet(quePMB[i]);
    c->SetDataField(QStringLiteral("CODTIPPARC"));
    c->setMinimumContentsLength(30);
    // Kept at the same index as the table so that a failed check can focus the right combo.
    looPMB[i] = c;
    g->addWidget(new QLabel(QString::fromUtf8(p.rotulo), aba), r, 0);
    g->addWidget(c, r++, 1);
  }
  auto* grupo = new QGroupBox(QString::fromUtf8(" Sugestão para Tipo de negociação: "), aba);
  auto* gg = new QHBoxLayout(grupo);
  ediSugTipNeg = new TTovDBEdit(grupo);
  ediSugTipNeg->setObjectName(QStringLiteral("ediSugTipNeg"));
  ediSugTipNeg->SetDataSet(queTGFCPL);
  ediSugTipNeg->SetDataField(QStringLiteral("SUGTIPNEGSAID"));
  gg->addWidget(new QLabel(QString::fromUtf8("Saída:"), grupo));
  gg->addWidget(ediSugTipNeg, 1);
  g->addWidget(grupo, r++, 0, 1, 2);
  g->setRowStretch(r, 1);
  g->setColumnStretch(1, 1);
}

// Completes the key as CplBeforePost does, then checks all the groups and not just the row being
// posted. The first profile post therefore already refuses a save in which a later group is
// missing.
void TfrmParceiroJanela::PMBBeforePost(db::DataSet& ds) {
  if (Incluindo && CodParc == 0)
    throw Exception(QString::fromUtf8("O Cód.Parceiro deve ser informado, para inclusão de 'Campos Obrigatórios'."));
  if (Incluindo || ds.State() == db::DataSetState::Insert) Poe(ds, "CODPARC", Int(*quePar, "CODPARC"));
  ValidaPerfisObrigatorios();
}

// Looks at the groups in table order and stops at the first one without a valid profile, showing
// its page and focusing its combo.
void TfrmParceiroJanela::ValidaPerfisObrigatorios() {
  for (int i = 0; i < kPerfisObrigatorios; ++i) {
    const PerfilObrigatorio& p = kPerfis[i];
    db::Query* q = quePMB[i];
    bool valido = false;
    // The insert state is accepted beside the row count because an appended row that was not
    // posted yet may not be counted.
    if (q->Active() && (q->RecordCount() > 0 || q->State() == db::DataSetState::Insert) &&
        !q->FieldByName(QStringLiteral("CODTIPPARC")).IsNull())
      valido = DmTSI()
                   .dba
                   .SelectValue(QStringLiteral("SELECT 1 FROM TGFTPP WHERE ATIVO = 'S' AND CODTIPPARC = :CODTIPPARC"
                                               " AND CODTIPPARC BETWEEN %1 AND %2")
                                    .arg(p.de)
                                    .arg(p.ate),
                                {{QStringLiteral("CODTIPPARC"), {Int(*q, "CODTIPPARC")}}})
                   .isValid();
    if (valido) continue;
    pagDBN1->setCurrentWidget(tabObrigatorios);
    looPMB[i]->setFocus();
    throw Exception(QStringLiteral("Campo '") + QString::fromUtf8(p.nome) + QString::fromUtf8("', deve ter um valor válido!"));
  }
}

// The delivery fields only register what was typed; the partner's region follows the main address
// alone.
void TfrmParceiroJanela::looBairroEntregaExit() { RegistraEnderecoDigitado(looBairroEntrega, queBairros, true); }
void TfrmParceiroJanela::looCidadeEntregaExit() { RegistraEnderecoDigitado(looCidadeEntrega, queCidades, false); }

// Searches from the last tab backwards and shows the first one found with Tag 7. A page without
// that property reads as 0 and is passed over; if none matches, the current page stays.
void TfrmParceiroJanela::popCamposAdicionaisClick() {
  for (int i = pagDBN1->count() - 1; i >= 0; --i)
    if (pagDBN1->widget(i)->property("Tag").toInt() == 7) {
      pagDBN1->setCurrentIndex(i);
      return;
    }
}

// ---- the service -------------------------------------------------------------------------------

bool TfrmParceiroServico::AbrirCadastro(qint64 codParc) {
  // Created at the first use and kept, so the constructor's parameters and rights are read once
  // for this window, while AbrirCadastro refreshes the data at each call.
  if (!janela_) janela_ = new TfrmParceiroJanela(nullptr);
  // Copied before opening, because ParNewRecord reads both while the new row is being appended.
  janela_->FornecedorPadrao = FornecedorPadrao;
  janela_->ClientePadrao = ClientePadrao;
  const int resultado = janela_->AbrirCadastro(codParc);
  // Taken over whatever the answer was, so a caller must look at the returned value before
  // trusting the code: after a cancelled inclusion it is still 0.
  CodParc = janela_->CodParc;
  return resultado == ui::mrOk;
}

// Registers two ways in: the service, for callers that ask for a registration, and the window by
// class name. The service is owned by the application object, which must exist by the time the
// factory runs.
void RegistraFrmParceiro() {
  RegistroFrmParceiro::Registra([] { return new TfrmParceiroServico(QCoreApplication::instance()); });
  ui::RegistraClasse(QStringLiteral("TfrmParceiro"), [](QWidget* p) -> QWidget* { return new TfrmParceiroJanela(p); });
}
