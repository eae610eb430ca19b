/*
 * Shows one partner's record as a sheet of tabs, from identification and credit to visits,
 * branches and logistics. The constructor creates the queries first, then the widgets bound to
 * them, and no partner is read until CarregaParceiro runs. That method copies the main rows into
 * parc_, cpl_ and receb_, and MontaEnderecos turns those copies into label text. The home page and
 * the visits are read when their tab comes to the front, in pgControlChange. Branches appear as a
 * sortable grid or, with FILHIERARQUIA on, as a tree built through a memory table.
 */
#include "commercial/partners/frmFCParceiro.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/f1DBSD.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/forms/tovr1DB.h"
#include "base/fraWeb.h"
#include "base/mascaras.h"
#include "base/report/funcoesRelatorio.h"
#include "base/rotinas.h"
#include "base/componentes/corTituloOrdem.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace frmFCParceiro {

// May return null; callers test it and carry on without parameters or lookups.
TDmTSI* DmCadastro() { return basesForm::Modulo(); }

// These three read a row copied by Linha. A column that is missing or null gives an empty text, 0
// or false, so a misspelled name raises no error and just shows as blank.
QString T(const QVariantMap& m, const char* c) { return m.value(QLatin1String(c)).toString().trimmed(); }
qint64 I(const QVariantMap& m, const char* c) { return m.value(QLatin1String(c)).toLongLong(); }
bool S(const QVariantMap& m, const char* c) { return T(m, c) == QLatin1String("S"); }

// Copies the current row into a map, so the labels can be built without depending on the dataset's
// cursor or on it staying open. A closed or empty dataset gives an empty map, which callers test
// with isEmpty to mean "no such row".
QVariantMap Linha(const db::DataSet& d) {
  QVariantMap m;
  if (!d.Active() || d.IsEmpty()) return m;
  for (int i = 0; i < d.FieldCount(); ++i) m.insert(d.Fields(i).FieldName(), d.Fields(i).Value());
  return m;
}

// An unknown or blank code gives an empty text, since value() returns a default string for a
// missing key.
QString Situacao(const QString& s) {
  static const QHash<QString, QString> t{{"E", "Excelente"}, {"O", "Ótimo"}, {"B", "Bom"}, {"R", "Regular"}, {"P", "Péssimo"}};
  return t.value(s);
}

QString ClassificacaoICMS(const QString& s) {
  static const QHash<QString, QString> t{{"I", "Isento"}, {"P", "Produtor rural"}, {"R", "Revendedor"}, {"C", "Consumidor"}};
  return t.value(s);
}

// A navigator over the dataset with only the named buttons.
TDBNavegador* Navegador(QWidget* pai, const char* nome, db::DataSet* d, const QStringList& botoes) {
  auto* n = new TDBNavegador(pai);
  n->setObjectName(QLatin1String(nome));
  n->SetDataSet(d);
  // Buttons are chosen by object name, so the names passed in must match those the navigator gives
  // its buttons; one that is not listed is hidden, not removed.
  for (QToolButton* b : n->findChildren<QToolButton*>()) b->setVisible(botoes.contains(b->objectName()));
  // Both signals are needed: a state change covers opening, editing and posting, and a row change
  // covers reaching the first or last row.
  QObject::connect(d, &db::DataSet::StateChanged, n, &TDBNavegador::AtualizaBotoes);
  QObject::connect(d, &db::DataSet::CurrentRowChanged, n, &TDBNavegador::AtualizaBotoes);
  return n;
}

// The city and state of an address line: the trimmed city name, "-" and the
// state's abbreviation when the state is known.
QString Cidade(const QString& nome, qint64 uf, const QHash<qint64, QString>& ufs) {
  QString r = nome.trimmed();
  if (ufs.contains(uf)) r += QLatin1Char('-') + ufs.value(uf);
  return r;
}

// The width of TSICID.NOMECID in the connected database, read from an empty
// row set.
int LarguraNomeCid(db::Connection& con) {
  db::Query q(nullptr, &con);
  q.setObjectName(QStringLiteral("queNomeCidTamanho"));
  q.SQL = {QStringLiteral("SELECT NOMECID FROM TSICID WHERE CODCID = 0 AND 1 = 0")};
  q.Open();
  // The query returns no rows by design (1 = 0); only the column's declared size is wanted, and
  // that is known once the query is open.
  const int largura = q.Fields(0).Size();
  q.Close();
  return largura;
}

}  // namespace frmFCParceiro

// A replaceable maker for the web frame. If it is empty, returns null or throws, the constructor
// keeps the plain address panel, so later code must test fraWeb before using it. It has to be
// replaced before a sheet is built, because the constructor calls it only once.
std::function<TfrmWeb*(QWidget*)> TfrmFCParceiro::CriaFrameWeb = [](QWidget* aba) { return new TfrmWeb(aba); };

using frmFCParceiro::I;
using frmFCParceiro::S;
using frmFCParceiro::T;

// The order of the build matters: queries, then widgets that bind to them, then signals, then the
// extra-field tabs, and FormCreate at the end. Without a data module the connection is null and
// the parameter-driven parts stay off.
TfrmFCParceiro::TfrmFCParceiro(QWidget* dono) : TFolhaFicha(dono) {
  setObjectName(QStringLiteral("frmFCParceiro"));
  setWindowTitle(QStringLiteral("Ficha de Parceiros"));
  TDmTSI* dm = frmFCParceiro::DmCadastro();
  db::Connection* con = dm ? &dm->dba : nullptr;
  // Creates a query named after its member and owned by the sheet. Nothing is opened here; the
  // CODPARC parameter gets its value when the data is loaded.
  auto consulta = [this, con](const char* nome, QStringList sql) {
    auto* q = new db::Query(this, con);
    q->setObjectName(QLatin1String(nome));
    q->SQL = std::move(sql);
    return q;
  };
  // Outer joins: a partner without street, neighbourhood, city or region
  // still shows.
  queParc = consulta("queParc",
                     {QStringLiteral("SELECT PAR.*, CID.NOMECID, CID.UF, BAI.NOMEBAI, E.TIPO, E.NOMEEND, REG.NOMEREG,"),
                      QStringLiteral("BCO.NOMEBCO, VEN.APELIDO AS NOMEVEND, TPP.DESCRTIPPARC AS NOMETIPPARC, CTA.DESCRICAO AS NOMECTABCOINT"),
                      QStringLiteral("FROM TGFPAR PAR"),
                      QStringLiteral("LEFT JOIN TSICID CID ON (PAR.CODCID = CID.CODCID)"),
                      QStringLiteral("LEFT JOIN TSIEND E ON (PAR.CODEND = E.CODEND)"),
                      QStringLiteral("LEFT JOIN TSIBAI BAI ON (PAR.CODBAI = BAI.CODBAI)"),
                      QStringLiteral("LEFT JOIN TSIREG REG ON (PAR.CODREG = REG.CODREG)"),
                      QStringLiteral("LEFT JOIN TSIBCO BCO ON (PAR.CODBCO = BCO.CODBCO)"),
                      QStringLiteral("LEFT JOIN TGFVEN VEN ON (PAR.CODVEND = VEN.CODVEND)"),
                      QStringLiteral("LEFT JOIN TGFTPP TPP ON (PAR.CODTIPPARC = TPP.CODTIPPARC)"),
                      QStringLiteral("LEFT JOIN TSICTA CTA ON (PAR.CODCTABCOINT = CTA.CODCTABCOINT)"),
                      QStringLiteral("WHERE PAR.CODPARC = :CODPARC")});
  // The city names take the database's width.
  if (con) TamanhoNomeCid = frmFCParceiro::LarguraNomeCid(*con);
  // Runs when the fields are defined, so the width must already have been read above. The field is
  // looked up with FindField and tested, and a width of 0 leaves the declared size alone.
  queParc->OnFieldsDefined = [this](db::DataSet& d) {
    if (db::Field* f = d.FindField(QStringLiteral("NOMECID")); f && TamanhoNomeCid > 0) f->SetSize(TamanhoNomeCid);
  };
  // Reads TGFPAR alone, without the joins of queParc, because this is the row set handed to the
  // extra-field tabs and made editable through RequestLive.
  queParcAdic = consulta("queParcAdic", {QStringLiteral("SELECT * FROM TGFPAR WHERE CODPARC = :CODPARC")});
  // Keeps just the profiles of the partner itself: a CODCONTATO of null and one of 0 both count as
  // "no contact", and rows tied to a contact are left out.
  quePerfil = consulta("quePerfil", {QStringLiteral("SELECT TPP.DESCRTIPPARC FROM TGFPPA PPA, TGFTPP TPP"),
                                     QStringLiteral("WHERE PPA.CODTIPPARC = TPP.CODTIPPARC AND PPA.CODPARC = :CODPARC"),
                                     QStringLiteral("AND COALESCE(PPA.CODCONTATO, 0) = 0 ORDER BY TPP.DESCRTIPPARC")});
  // Builds the same query for either address kept in TGFCPL. With "ENTREGA" the joins go through
  // CODENDENTREGA, CODBAIENTREGA and CODCIDENTREGA; with "RECEB" through the columns ending in
  // RECEB. The joined names (TIPO, NOMEEND, NOMEBAI, NOMECID, UF) come out without a suffix in
  // both, which TextoEnderecoComplemento relies on.
  auto complemento = [](const char* suf) {
    const QString s = QLatin1String(suf);
    return QStringList{QStringLiteral("SELECT CPL.*, E.TIPO, E.NOMEEND, BAI.NOMEBAI, CID.NOMECID, CID.UF FROM TGFCPL CPL"),
                       QStringLiteral("LEFT JOIN TSIEND E ON (CPL.CODEND%1 = E.CODEND)").arg(s),
                       QStringLiteral("LEFT JOIN TSIBAI BAI ON (CPL.CODBAI%1 = BAI.CODBAI)").arg(s),
                       QStringLiteral("LEFT JOIN TSICID CID ON (CPL.CODCID%1 = CID.CODCID)").arg(s),
                       QStringLiteral("WHERE CPL.CODPARC = :CODPARC")};
  };
  queTGFCPL = consulta("queTGFCPL", complemento("ENTREGA"));
  queEndReceb = consulta("queEndReceb", complemento("RECEB"));
  // Both address queries also bring NOMECID, so they share the width handler; this line has to
  // come after queParc has received it.
  queTGFCPL->OnFieldsDefined = queEndReceb->OnFieldsDefined = queParc->OnFieldsDefined;
  queParcHomePage = consulta("queParcHomePage", {QStringLiteral("SELECT HOMEPAGE FROM TGFPAR P WHERE CODPARC = :CODPARC")});
  // Row 0 of SEQVISITA is filtered out. The column is selected for the ordering and hidden from
  // the grid further down.
  queTGFVIS = consulta("queTGFVIS", {QStringLiteral("SELECT VEN.APELIDO, VIS.TIPO, VIS.VALOR, VIS.SEQVISITA"),
                                     QStringLiteral("FROM TGFVIS VIS LEFT JOIN TGFVEN VEN ON (VIS.CODVEND = VEN.CODVEND)"),
                                     QStringLiteral("WHERE VIS.CODPARC = :CODPARC AND VIS.SEQVISITA <> 0"),
                                     QStringLiteral("ORDER BY VIS.SEQVISITA")});
  queTGFVIS->OnFieldsDefined = [](db::DataSet& d) {
    d.FieldByName(QStringLiteral("APELIDO")).DisplayLabel = QStringLiteral("Vendedor");
    db::Field& tipo = d.FieldByName(QStringLiteral("TIPO"));
    tipo.DisplayLabel = QStringLiteral("Tipo");
    // Changes the shown text only; the field keeps its code. A code outside the table, blank
    // included, shows as "Indefinido".
    tipo.OnGetText = [](const db::Field& f, QString& t, bool) {
      static const QHash<QString, QString> m{{"P", "Semana 1"}, {"E", "Semana 2"}, {"3", "Semana 3"}, {"4", "Semana 4"},
                                             {"5", "Semana 5"}, {"S", "Semanal"},  {"Q", "Quinzenal"}, {"M", "Mensal"}};
      t = m.value(f.AsString().trimmed(), QStringLiteral("Indefinido"));
    };
    db::Field& valor = d.FieldByName(QStringLiteral("VALOR"));
    valor.DisplayLabel = QStringLiteral("Dia");
    valor.OnGetText = [](const db::Field& f, QString& t, bool) {
      static const char* dias[] = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
      const qint64 v = f.AsInteger();
      // VALOR counts days from 1 while the array starts at 0: 1 gives dias[0], "Domingo", and 7
      // gives dias[6], "Sábado". The range test also keeps values such as 0 or 8 from reading
      // outside the array.
      t = v >= 1 && v <= 7 ? QString::fromUtf8(dias[v - 1]) : QStringLiteral("Indefinido");
    };
    d.FieldByName(QStringLiteral("SEQVISITA")).Visible = false;
  };
  queFiliais = new TTovQuery(this, con);
  queFiliais->setObjectName(QStringLiteral("queFiliais"));
  queFiliais->SQL = {QStringLiteral("SELECT CODPARC, NOMEPARC, RAZAOSOCIAL FROM TGFPAR"),
                     QStringLiteral("WHERE CODPARCMATRIZ = :CODPARC"), QStringLiteral("ORDER BY CODPARC")};
  queFiliais->OnFieldsDefined = [](db::DataSet& d) {
    d.FieldByName(QStringLiteral("CODPARC")).DisplayLabel = QStringLiteral("Parceiro");
    d.FieldByName(QStringLiteral("NOMEPARC")).DisplayLabel = QStringLiteral("Nome");
    d.FieldByName(QStringLiteral("RAZAOSOCIAL")).DisplayLabel = QStringLiteral("Razão Social");
    // Besides blocking edits, ReadOnly is what the grid's CellStyle tests to paint the cells in
    // the button colour.
    for (int i = 0; i < d.FieldCount(); ++i) d.Fields(i).ReadOnly = true;
  };
  queParcHi = consulta("queParcHi", {QStringLiteral("SELECT CODPARC, NOMEPARC FROM TGFPAR WHERE CODPARCMATRIZ = :CODPARC ORDER BY CODPARC")});
  // A flat list of child, name and parent. MontaHierarquia uses it twice: as the queue of partners
  // still to expand and then as the source of the tree nodes.
  memHierarquia = new db::MemoryTable(this);
  memHierarquia->setObjectName(QStringLiteral("memHierarquia"));
  memHierarquia->FieldDefs = {{QStringLiteral("CODPARC"), db::FieldType::Integer, 0},
                              {QStringLiteral("NOMEPARC"), db::FieldType::String, 40},
                              {QStringLiteral("CODPARCMATRIZ"), db::FieldType::Integer, 0}};

  // The screen.
  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(2, 2, 2, 2);
  // The label starts as a child of the sheet; adding it to a tab's form layout later moves it to
  // that tab, since a layout reparents its widgets. The text can be selected with the mouse for
  // copying.
  auto rotulo = [this](const char* nome) {
    auto* l = new QLabel(this);
    l->setObjectName(QLatin1String(nome));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
  };
  auto* cabecalho = new QFormLayout;
  labParceiro = rotulo("labParceiro");
  labRazao = rotulo("labRazao");
  labSituacao = rotulo("labSituacao");
  labPessoa = rotulo("labPessoa");
  // Kept in a member so that AjustaPessoa can hide the caption together with its value.
  labSexoTitulo = new QLabel(QStringLiteral("Sexo:"), this);
  labSexo = rotulo("labSexo");
  labUltContato = rotulo("labUltContato");
  labBloquear = rotulo("labBloquear");
  cabecalho->addRow(QStringLiteral("Parceiro:"), labParceiro);
  cabecalho->addRow(QStringLiteral("Razão Social:"), labRazao);
  cabecalho->addRow(QStringLiteral("Situação:"), labSituacao);
  cabecalho->addRow(QStringLiteral("Pessoa:"), labPessoa);
  cabecalho->addRow(labSexoTitulo, labSexo);
  cabecalho->addRow(QStringLiteral("Último contato:"), labUltContato);
  cabecalho->addRow(QStringLiteral("Bloquear venda a prazo:"), labBloquear);
  raiz->addLayout(cabecalho);
  pgControl = new QTabWidget(this);
  pgControl->setObjectName(QStringLiteral("pgControl"));
  auto aba = [this](const char* nome, const char* titulo) {
    auto* w = new QWidget(pgControl);
    w->setObjectName(QLatin1String(nome));
    pgControl->addTab(w, QString::fromUtf8(titulo));
    return w;
  };
  tabIdentificacao = aba("tabIdentificacao", "Identificação");
  tabCredito = aba("tabCredito", "Crédito");
  tabObservacao = aba("tabObservacao", "Observação");
  tabHomePage = aba("tabHomePage", "Home Page");
  tabVisitas = aba("tabVisitas", "Visitas");
  tabFiliais = aba("tabFiliais", "Filiais");
  tabLogistica = aba("tabLogistica", "Logística");
  raiz->addWidget(pgControl, 1);
  {
    auto* f = new QFormLayout(tabIdentificacao);
    for (const char* r : {"Perfil Principal:", "Matriz:", "Vendedor:", "Banco:", "Cód/Agência bancária:",
                          "Conta bancária Parceiro:", "Conta bancária Empresa:", "CNPJ/CPF:", "Telefone:",
                          "Celular/Fax:", "Identidade/Insc. Estadual:", "Insc. Estadual na UF:",
                          "Data nascimento/fundação:", "Cadastramento:", "Últ.Atualização:", "Código Rududo:"}) {
      auto* l = new QLabel(tabIdentificacao);
      // The caption doubles as the object name, and MontaEnderecos finds the label by the same
      // text. A caption changed here must be changed there too, or the row stays blank without any
      // error.
      l->setObjectName(QStringLiteral("id_") + QString::fromUtf8(r));
      f->addRow(QString::fromUtf8(r), l);
    }
    labEmail = new QLabel(tabIdentificacao);
    labEmail->setObjectName(QStringLiteral("labEmail"));
    labEmail->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so eventFilter watches for the mouse release and calls
    // labEmailClick.
    labEmail->installEventFilter(this);
    f->addRow(QStringLiteral("E-mail:"), labEmail);
    labEndereco = rotulo("labEndereco");
    labEntrega = rotulo("labEntrega");
    labRecebimento = rotulo("labRecebimento");
    labCaracteristicas = rotulo("labCaracteristicas");
    labPerfil = rotulo("labPerfil");
    // These two captions must match the list above to the letter: MontaEnderecos writes through
    // both pointers directly, without the null test its lookup by caption has.
    labCgcCpf = tabIdentificacao->findChild<QLabel*>(QStringLiteral("id_CNPJ/CPF:"));
    labMatriz = tabIdentificacao->findChild<QLabel*>(QStringLiteral("id_Matriz:"));
    f->addRow(QStringLiteral("Endereço principal:"), labEndereco);
    f->addRow(QStringLiteral("Endereço para Entregas:"), labEntrega);
    f->addRow(QStringLiteral("Endereço para Recebimento:"), labRecebimento);
    f->addRow(QStringLiteral("Características:"), labCaracteristicas);
    f->addRow(QStringLiteral("Perfil:"), labPerfil);
  }
  {
    auto* f = new QFormLayout(tabCredito);
    for (const char* r : {"Região:", "Prazo para contato:", "Prazo pagamento:", "Tolerância p/ inadimplência:",
                          "Tabela de preço:", "Grupos de autorização:", "Dia para pagamento:", "Informações adicionais:",
                          "Renda mensal:", "Moeda p/ renda:", "Classificação ICMS:", "Código SUFRAMA:",
                          "Limite de Crédito:", "Saldo Flex Disp.:", "Provisão Flex:", "Motivo do bloqueio:"}) {
      auto* l = new QLabel(tabCredito);
      // Same scheme as the identification tab, with the prefix "cr_" so that the two sets of names
      // stay apart.
      l->setObjectName(QStringLiteral("cr_") + QString::fromUtf8(r));
      f->addRow(QString::fromUtf8(r), l);
    }
    labFiscal = rotulo("labFiscal");
    labFiscal->setParent(tabCredito);
    f->addRow(QStringLiteral("Informações Fiscais:"), labFiscal);
  }
  memObservacao = new QPlainTextEdit(tabObservacao);
  memObservacao->setObjectName(QStringLiteral("memObservacao"));
  memObservacao->setReadOnly(true);
  (new QVBoxLayout(tabObservacao))->addWidget(memObservacao);
  {
    // The address panel stays only when the web frame cannot be made; the
    // frame's errors are not the sheet's.
    auto* lh = new QVBoxLayout(tabHomePage);
    pnEndereco = new QWidget(tabHomePage);
    pnEndereco->setObjectName(QStringLiteral("pnEndereco"));
    auto* le = new QHBoxLayout(pnEndereco);
    le->setContentsMargins(2, 2, 2, 2);
    le->addWidget(new QLabel(QStringLiteral("  Endereço:"), pnEndereco));
    labHomePage = new QLabel(pnEndereco);
    labHomePage->setObjectName(QStringLiteral("labHomePage"));
    labHomePage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    le->addWidget(labHomePage, 1);
    btnExibir = new QPushButton(QStringLiteral("Exibir"), pnEndereco);
    btnExibir->setObjectName(QStringLiteral("btnExibir"));
    le->addWidget(btnExibir);
    lh->addWidget(pnEndereco);
    lh->addStretch(1);
    connect(btnExibir, &QPushButton::clicked, this, [this] { Protegido([this] { btnExibirClick(); }); });
    try {
      fraWeb = CriaFrameWeb ? CriaFrameWeb(tabHomePage) : nullptr;
    } catch (...) {
      fraWeb = nullptr;
    }
    if (fraWeb) {
      fraWeb->setObjectName(QStringLiteral("fraWeb"));
      // Deleting the panel also destroys its label and button, hence the null pointers:
      // btnExibirClick tests labHomePage, and pgControlChange tests fraWeb before it touches the
      // label. The panel's item leaves the layout with it, so item 0 is then the stretch, which
      // takeAt hands over for us to delete.
      delete pnEndereco;
      pnEndereco = nullptr;
      labHomePage = nullptr;
      btnExibir = nullptr;
      delete lh->takeAt(0);  // the stretch
      lh->addWidget(fraWeb);
    }
  }
  griVisitas = new TTovGrade(tabVisitas);
  griVisitas->setObjectName(QStringLiteral("griVisitas"));
  // Bound while the query is still closed; pgControlChange opens it when the tab is shown and
  // closes it afterwards.
  griVisitas->SetDataSet(queTGFVIS);
  griVisitas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dbnVisitas = frmFCParceiro::Navegador(tabVisitas, "dbnVisitas", queTGFVIS,
                                        {QStringLiteral("nbFirst"), QStringLiteral("nbPrior"), QStringLiteral("nbNext"),
                                         QStringLiteral("nbLast")});
  {
    auto* lv = new QVBoxLayout(tabVisitas);
    lv->addWidget(dbnVisitas, 0, Qt::AlignLeft);
    lv->addWidget(griVisitas);
  }
  auto* lf = new QVBoxLayout(tabFiliais);
  griFiliais = new TTovGrade(tabFiliais);
  griFiliais->setObjectName(QStringLiteral("griFiliais"));
  griFiliais->SetDataSet(queFiliais);
  griFiliais->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Read-only cells in the button-face colour.
  if (griFiliais->Modelo())
    griFiliais->Modelo()->CellStyle = [this](const db::Field& f, int, int papel) -> QVariant {
      // An empty variant means "no opinion", so roles other than the background, and cells that
      // can be edited, keep their normal look.
      if (papel != Qt::BackgroundRole || !f.ReadOnly) return {};
      return griFiliais->palette().color(QPalette::Button);
    };
  connect(griFiliais->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int secao) {
    // A section with no field behind it is ignored instead of being sorted.
    if (db::Field* campo = griFiliais->CampoDaColuna(secao)) Protegido([&] { griFiliaisTitleClick(*campo); });
  });
  // Colours the title of the sorted column, using the result of griFiliaisCorTitulo; -1 stands for
  // a column that is not the sorted one, and also for a section without a field.
  new TCorTituloOrdem(griFiliais->horizontalHeader(), [this](int secao) {
    const db::Field* campo = griFiliais->CampoDaColuna(secao);
    return campo ? griFiliaisCorTitulo(*campo) : -1;
  });
  tvwFiliais = new QTreeWidget(tabFiliais);
  tvwFiliais->setObjectName(QStringLiteral("tvwFiliais"));
  tvwFiliais->setHeaderHidden(true);
  lf->addWidget(griFiliais);
  lf->addWidget(tvwFiliais);
  memLogistica = new QPlainTextEdit(tabLogistica);
  memLogistica->setObjectName(QStringLiteral("memLogistica"));
  memLogistica->setReadOnly(true);
  (new QVBoxLayout(tabLogistica))->addWidget(memLogistica);
  // Connected once the fixed pages are in place: adding the first page makes it current, which
  // would otherwise fire the signal in the middle of the build.
  connect(pgControl, &QTabWidget::currentChanged, this, [this] { Protegido([this] { pgControlChange(); }); });

  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto acao = [this](const char* nome, const char* texto) {
    auto* a = new QAction(QString::fromUtf8(texto), this);
    a->setObjectName(QLatin1String(nome));
    addAction(a);
    return a;
  };
  popRecarregar = acao("popRecarregar", "Recarregar");
  popCamposAdicionais = acao("popCamposAdicionais", "Campos Adicionais...");
  popPaginaAnterior = acao("popPaginaAnterior", "Página anterior");
  popPaginaAnterior->setShortcut(QKeySequence(Qt::Key_F6));
  popProximaPagina = acao("popProximaPagina", "Próxima página");
  popProximaPagina->setShortcut(QKeySequence(Qt::Key_F7));
  connect(popRecarregar, &QAction::triggered, this, [this] { Protegido([this] { popRecarregarClick(); }); });
  // Both actions wrap around. With 7 pages, going back from page 0 gives (0 + 7 - 1) % 7 = 6, and
  // going forward from 6 gives 7 % 7 = 0. Adding the count first keeps the left side from becoming
  // -1, whose remainder would be negative.
  connect(popPaginaAnterior, &QAction::triggered, this,
          [this] { pgControl->setCurrentIndex((pgControl->currentIndex() + pgControl->count() - 1) % pgControl->count()); });
  connect(popProximaPagina, &QAction::triggered, this,
          [this] { pgControl->setCurrentIndex((pgControl->currentIndex() + 1) % pgControl->count()); });

  // Extra columns of TGFPAR, editable only with PERMALTADIFIPAR.
  bool abasExtras = false;
  if (dm && DmCamposAdicionais().TemCamposAdicionais(QStringLiteral("TGFPAR"))) {
    // The count before the call separates the fixed pages from the added ones; a larger count
    // afterwards is the sign that extra pages were really created.
    const int antes = pgControl->count();
    DmCamposAdicionais().CriaAbasCampos(QStringLiteral("TGFPAR"), pgControl, QString(), nullptr, nullptr, queParcAdic);
    abasExtras = pgControl->count() > antes;
    const bool pode = dm->ParamLogico(QStringLiteral("PERMALTADIFIPAR")) == QLatin1String("S");
    for (int i = antes; i < pgControl->count(); ++i) {
      // Among the added pages, only the one with this title gets the navigator and the permission;
      // the loop stops at the first match.
      if (pgControl->tabText(i) != QLatin1String("Campos Adicionais")) continue;
      QWidget* aba = pgControl->widget(i);
      // Without the permission the page can still be looked at, but its controls do not respond.
      aba->setEnabled(pode);
      // Edit, post and cancel only: the row belongs to the partner on display, so there are no
      // buttons to insert, delete or move.
      dbnCamposAdicionais = frmFCParceiro::Navegador(
          aba, "dbnCamposAdicionais", queParcAdic,
          {QStringLiteral("nbEdit"), QStringLiteral("nbPost"), QStringLiteral("nbCancel")});
      if (auto* l = qobject_cast<QBoxLayout*>(aba->layout())) l->insertWidget(0, dbnCamposAdicionais, 0, Qt::AlignLeft);
      break;
    }
    // Set while the query is still closed, so that it is in force when CarregaParceiro opens it.
    queParcAdic->RequestLive = pode;
  }
  popCamposAdicionais->setEnabled(abasExtras);
  // The page to jump to is recognised by a "Tag" property of 7. The loop does not stop at a match,
  // so if several pages carry it the last one ends up in front.
  connect(popCamposAdicionais, &QAction::triggered, this, [this] {
    for (int i = 0; i < pgControl->count(); ++i)
      if (pgControl->widget(i)->property("Tag").toInt() == 7) pgControl->setCurrentIndex(i);
  });
  // Decides once, for the life of the sheet, between tree and grid; exactly one of the two is left
  // visible in the branches tab. CarregaParceiro reads the same flag to know whether the tree has
  // to be built.
  MostraHierarquia = dm && dm->ParamLogico(QStringLiteral("FILHIERARQUIA")) == QLatin1String("S");
  tvwFiliais->setVisible(MostraHierarquia);
  griFiliais->setVisible(!MostraHierarquia);
  pgControl->setCurrentWidget(tabIdentificacao);
  FormCreate();
}

// The first argument is ignored: both of its values load the sheet in the same way.
void TfrmFCParceiro::CarregaDados(bool, qint64 matriz, qint64 parceiro) { CarregaParceiro(matriz, parceiro); }

// Does the full load only when the partner or its head office differs from the last call. The
// steps depend on each other: states and rows are read first, then copied to the maps, and only
// then are the labels built from them.
void TfrmFCParceiro::CarregaParceiro(qint64 matriz, qint64 parceiro) {
  TDmTSI* dm = frmFCParceiro::DmCadastro();
  if (parceiro != CodParc || matriz != CodParcMatriz) {
    CodParc = parceiro;
    CodParcMatriz = matriz;
    // The state abbreviations are read again for each new partner. If there is no data module the
    // table stays empty and cities are written without the state.
    ufs_.clear();
    if (dm)
      for (const QVariantMap& u : conv::Linhas(dm->dba, QStringLiteral("SELECT CODUF, UF FROM TSIUFS")))
        ufs_.insert(conv::Inteiro(u, "CODUF"), conv::Texto(u, "UF"));
    for (db::Query* q : {queParc, queParcAdic, queTGFCPL, queEndReceb}) {
      // Closed before the parameter changes, since an open query would go on showing the previous
      // partner's rows.
      q->Close();
      q->ParamByName(QStringLiteral("CODPARC")).SetValue(parceiro);
      q->Open();
    }
    parc_ = frmFCParceiro::Linha(*queParc);
    cpl_ = frmFCParceiro::Linha(*queTGFCPL);
    receb_ = frmFCParceiro::Linha(*queEndReceb);
    AjustaPessoa();
    // With the home page already in front, changing partner fires no tab signal, so the handler is
    // called by hand to load the new address.
    if (pgControl->currentWidget() == tabHomePage) pgControlChange();
    QStringList perfis;
    quePerfil->Close();
    quePerfil->ParamByName(QStringLiteral("CODPARC")).SetValue(parceiro);
    quePerfil->Open();
    for (quePerfil->First(); !quePerfil->Eof(); quePerfil->Next())
      perfis << quePerfil->FieldByName(QStringLiteral("DESCRTIPPARC")).AsString().trimmed();
    quePerfil->Close();
    // One profile per line; a partner without profiles gets an empty label, which also clears the
    // previous partner's list.
    labPerfil->setText(perfis.join(QLatin1Char('\n')));
    MontaEnderecos();
    queFiliais->Close();
    // Asks first for the branches of the head office and, when there are none, for those of the
    // partner. For partner 20 under head office 10, the grid lists the partners whose
    // CODPARCMATRIZ is 10, which includes 20 and its siblings; only if that came back empty would
    // it list those under 20.
    queFiliais->ParamByName(QStringLiteral("CODPARC")).SetValue(matriz);
    queFiliais->Open();
    if (queFiliais->IsEmpty()) {
      queFiliais->Close();
      queFiliais->ParamByName(QStringLiteral("CODPARC")).SetValue(parceiro);
      queFiliais->Open();
    }
  }
  // Outside the test above, so the tree is rebuilt on each call, even for the same partner. Its
  // root is the partner, not the head office used for the grid.
  if (MostraHierarquia) MontaHierarquia(parceiro);
}

void TfrmFCParceiro::popRecarregarClick() {
  // The codes are saved before the members are cleared. Zeroing the members makes them differ from
  // the saved codes, which is what gets CarregaParceiro past its "same partner" test.
  const qint64 matriz = CodParcMatriz, parceiro = CodParc;
  CodParc = CodParcMatriz = 0;
  CarregaParceiro(matriz, parceiro);
}

QString TfrmFCParceiro::MascaraCgcCpf(const QString& cgcCpf, const QString& tipPessoa) {
  // The leading :: picks the global function; without it the method would call itself without end.
  return ::MascaraCgcCpf(cgcCpf, tipPessoa);
}

// Reads parc_, so the row has to be copied first. Any TIPPESSOA other than "F", a blank one
// included, is shown as "Jurídica", and the sex row is hidden in that case.
void TfrmFCParceiro::AjustaPessoa() {
  const bool fisica = T(parc_, "TIPPESSOA") == QLatin1String("F");
  labPessoa->setText(fisica ? QStringLiteral("Física") : QStringLiteral("Jurídica"));
  labSexoTitulo->setVisible(fisica);
  labSexo->setVisible(fisica);
  const QString sexo = T(parc_, "SEXO");
  labSexo->setText(sexo == QLatin1String("M") ? QStringLiteral("Masculino") : sexo == QLatin1String("F") ? QStringLiteral("Feminino") : QString());
}

// Lists the roles flagged "S", one per line, in the order of the table below and not in that of
// the columns in the record.
QString TfrmFCParceiro::TextoCaracteristicas(const QVariantMap& p) {
  QStringList r;
  const struct {
    const char* col;
    const char* texto;
  } papeis[] = {{"FORNECEDOR", "Fornecedor"}, {"TRANSPORTADORA", "Transportadora"}, {"VENDEDOR", "Vendedor"},
                {"CLIENTE", "Cliente"},       {"AGENCIA", "Agência"}};
  for (const auto& x : papeis)
    if (S(p, x.col)) r << QString::fromUtf8(x.texto);
  return r.join(QLatin1Char('\n'));
}

// Builds up to three lines: street, district with postal data and city, and phones. For example,
// TIPO "Rua", NOMEEND "Sete", NUMEND "10" and COMPLEMENTO "Sala 2" give "Rua Sete, 10  Sala 2" as
// the first line. Each piece is added only when its column has a value.
QString TfrmFCParceiro::TextoEndereco(const QVariantMap& p, const QHash<qint64, QString>& ufs) {
  QString l1;
  if (!T(p, "NOMEEND").isEmpty()) l1 = T(p, "TIPO") + QLatin1Char(' ') + T(p, "NOMEEND");
  if (!T(p, "NUMEND").isEmpty()) l1 += QStringLiteral(", ") + T(p, "NUMEND");
  if (!T(p, "COMPLEMENTO").isEmpty()) l1 += QStringLiteral("  ") + T(p, "COMPLEMENTO");
  QString l2;
  // Here the code decides, not the name: a CODBAI of 0 or null means no district, and the city
  // below follows the same rule.
  if (I(p, "CODBAI") != 0) l2 += QStringLiteral("Bairro: ") + T(p, "NOMEBAI") + QStringLiteral("  ");
  if (!T(p, "CAIXAPOSTAL").isEmpty()) l2 += QStringLiteral("Cx.Postal: ") + T(p, "CAIXAPOSTAL") + QStringLiteral("  ");
  if (!T(p, "CEP").isEmpty()) l2 += QStringLiteral("CEP: ") + T(p, "CEP") + QStringLiteral("  ");
  if (I(p, "CODCID") != 0) l2 += frmFCParceiro::Cidade(T(p, "NOMECID"), I(p, "UF"), ufs);
  QString l3;
  if (!T(p, "TELEFONE").isEmpty()) l3 += QStringLiteral("Telefone: ") + T(p, "TELEFONE") + QStringLiteral("    ");
  if (!T(p, "FAX").isEmpty()) l3 += QStringLiteral("Fax: ") + T(p, "FAX") + QStringLiteral("    ");
  // The extension is left out when it is 0, and also when it is not a number, because I() turns
  // such a text into 0.
  if (!T(p, "RAMAL").isEmpty() && I(p, "RAMAL") != 0) l3 += QStringLiteral("Ramal: ") + T(p, "RAMAL");
  QString r = l1;
  // The second and third lines bring their own line break, so an empty one leaves no gap between
  // the others.
  for (const QString& l : {l2, l3})
    if (!l.isEmpty()) r += QLatin1Char('\n') + l;
  return r;
}

// Mixes two kinds of column. The lambdas t and i add the suffix, so t("CEP") with "ENTREGA" reads
// CEPENTREGA, while the street, district, city and state names come from the joins and are read by
// their plain names. The suffix must therefore be the one the row's query was built with. A
// partner with no row in TGFCPL gives an empty text.
QString TfrmFCParceiro::TextoEnderecoComplemento(const QVariantMap& c, const char* sufixo, const QHash<qint64, QString>& ufs) {
  if (c.isEmpty()) return {};
  const QString s = QLatin1String(sufixo);
  auto t = [&](const char* base) { return c.value(QLatin1String(base) + s).toString().trimmed(); };
  auto i = [&](const char* base) { return c.value(QLatin1String(base) + s).toLongLong(); };
  QString l1;
  if (i("CODEND") != 0) l1 = T(c, "TIPO") + QLatin1Char(' ') + T(c, "NOMEEND");
  const QString num = t("NUM");
  if (!num.isEmpty()) l1 += QStringLiteral(", ") + num;
  if (!t("COMPL").isEmpty()) l1 += QStringLiteral("   ") + t("COMPL");
  QString l2;
  if (i("CODBAI") != 0) l2 += QStringLiteral("Bairro: ") + T(c, "NOMEBAI") + QStringLiteral("  ");
  if (!t("CEP").isEmpty()) l2 += QStringLiteral("CEP: ") + t("CEP") + QStringLiteral("  ");
  if (i("CODCID") != 0) l2 += frmFCParceiro::Cidade(T(c, "NOMECID"), I(c, "UF"), ufs);
  return l2.isEmpty() ? l1 : l1 + QLatin1Char('\n') + l2;
}

// Works like TextoCaracteristicas: the texts of the flags set to "S", one per line, and an empty
// result when none is.
QString TfrmFCParceiro::TextoFiscal(const QVariantMap& p) {
  QStringList r;
  const struct {
    const char* col;
    const char* texto;
  } flags[] = {{"IPIINCICMS", "IPI incide no cálculo do ICMS"}, {"TARE", "Tare"}, {"RETEMINSS", "Calcula IRF"},
               {"RETEMISS", "Retém ISS"}, {"TEMIPI", "Tem IPI"}};
  for (const auto& x : flags)
    if (S(p, x.col)) r << QString::fromUtf8(x.texto);
  return r.join(QLatin1Char('\n'));
}

// Writes the header, identification, credit, observation and logistics texts from parc_, cpl_,
// receb_ and ufs_, which must already belong to the same partner. Each label is set even when its
// source is empty, so nothing of the previous partner remains on the screen.
void TfrmFCParceiro::MontaEnderecos() {
  const QVariantMap& p = parc_;
  labParceiro->setText(p.isEmpty() ? QString() : T(p, "CODPARC") + QStringLiteral(" - ") + T(p, "NOMEPARC"));
  labRazao->setText(T(p, "RAZAOSOCIAL"));
  labSituacao->setText(frmFCParceiro::Situacao(T(p, "SITUACAO")) + QStringLiteral("  ") +
                       (p.isEmpty() ? QString() : S(p, "ATIVO") ? QStringLiteral("Ativo") : QStringLiteral("Inativo")));
  // A null date becomes an invalid QDate, whose text is empty, so the label is blank and not a
  // false date. The data lambda below works the same way.
  labUltContato->setText(p.value(QStringLiteral("DTULTCONTATO")).toDate().toString(QStringLiteral("dd/MM/yyyy")));
  labBloquear->setText(S(p, "BLOQUEAR") ? QStringLiteral("Sim") : QStringLiteral("Não"));
  labCaracteristicas->setText(TextoCaracteristicas(p));
  labEndereco->setText(TextoEndereco(p, ufs_));
  labEmail->setText(T(p, "EMAIL"));
  labEntrega->setText(TextoEnderecoComplemento(cpl_, "ENTREGA", ufs_));
  labRecebimento->setText(TextoEnderecoComplemento(receb_, "RECEB", ufs_));
  labFiscal->setText(TextoFiscal(p));
  labCgcCpf->setText(MascaraCgcCpf(T(p, "CGC_CPF"), T(p, "TIPPESSOA")));
  // The head office's name, or the partner's own when it is its own head
  // office (or has none).
  QString matriz = T(p, "NOMEPARC");
  const qint64 codMatriz = I(p, "CODPARCMATRIZ");
  // The lookup runs only if the code points to another partner. With no data module, the partner's
  // own name set above stays.
  if (codMatriz != 0 && codMatriz != I(p, "CODPARC"))
    if (TDmTSI* dm = frmFCParceiro::DmCadastro())
      matriz = dm->dba.SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :C"),
                                   {{QStringLiteral("C"), conv::Int(codMatriz)}}).toString().trimmed();
  labMatriz->setText(matriz);
  // Finds the label by the caption it was created with. If no label has that name the value is
  // dropped silently, so the captions here must match those in the constructor, accents and
  // punctuation included.
  auto id = [this](const char* r, const QString& v) {
    if (auto* l = tabIdentificacao->findChild<QLabel*>(QStringLiteral("id_") + QString::fromUtf8(r))) l->setText(v);
  };
  // A blank number gives a blank label and is never passed to the mask.
  auto fone = [](const QString& v) { return v.trimmed().isEmpty() ? QString() : MascaraTexto(v.trimmed(), QStringLiteral("!!!!-!!!!!-!!!!")).trimmed(); };
  auto data = [&p](const char* c) { return p.value(QLatin1String(c)).toDate().toString(QStringLiteral("dd/MM/yyyy")); };
  id("Perfil Principal:", T(p, "NOMETIPPARC"));
  id("Vendedor:", T(p, "NOMEVEND"));
  id("Banco:", T(p, "NOMEBCO"));
  // Trimmed as a whole, so a missing branch code or name leaves no stray space at either end.
  id("Cód/Agência bancária:", (T(p, "CODAGE") + QLatin1Char(' ') + T(p, "NOMEAGE")).trimmed());
  id("Conta bancária Parceiro:", T(p, "CODCTABCO"));
  id("Conta bancária Empresa:", T(p, "NOMECTABCOINT"));
  id("Telefone:", fone(T(p, "TELEFONE")));
  id("Celular/Fax:", fone(T(p, "FAX")));
  id("Identidade/Insc. Estadual:", T(p, "IDENTINSCESTAD"));
  id("Insc. Estadual na UF:", T(p, "INSCESTADNAUF"));
  id("Data nascimento/fundação:", data("DTNASC"));
  id("Cadastramento:", data("DTCAD"));
  id("Últ.Atualização:", data("DTALTER"));
  id("Código Rududo:", T(p, "CODRUDUDO"));
  auto cr = [this](const char* r, const QString& v) {
    if (auto* l = tabCredito->findChild<QLabel*>(QStringLiteral("cr_") + QString::fromUtf8(r))) l->setText(v);
  };
  // A null amount counts as 0 and is shown as a formatted zero, unlike the monthly income below,
  // which stays blank when the partner has no TGFCPL row.
  auto valor = [&p](const char* c) { return os::FormatFloat(QStringLiteral("#,##0.00"), p.value(QLatin1String(c)).toDouble()); };
  cr("Região:", T(p, "NOMEREG"));
  cr("Prazo para contato:", T(p, "PRAZOCONTATO"));
  cr("Prazo pagamento:", T(p, "PRAZOPAG"));
  cr("Tolerância p/ inadimplência:", T(p, "TOLERINADIMP"));
  cr("Tabela de preço:", T(p, "CODTAB"));
  cr("Grupos de autorização:", T(p, "GRUPOAUTOR"));
  // Comes from cpl_, not from the partner's row. The delivery query selects CPL.*, so that map
  // also holds the columns of TGFCPL that have nothing to do with addresses, such as CODSUFRAMA,
  // RENDAMENSAL and LOGISTICA.
  cr("Dia para pagamento:", T(cpl_, "DIAPAG"));
  cr("Informações adicionais:", T(p, "CONTACESSO"));
  cr("Renda mensal:", cpl_.isEmpty() ? QString() : os::FormatFloat(QStringLiteral("#,##0.00"), cpl_.value(QStringLiteral("RENDAMENSAL")).toDouble()));
  // The currency of the income, by its name in the currency list.
  QString moedaRenda;
  // Null is tested apart because I() would turn it into 0 and the query would then look for a
  // currency with code 0.
  if (!cpl_.isEmpty() && !cpl_.value(QStringLiteral("CODMOEDARENDA")).isNull())
    if (TDmTSI* dm = frmFCParceiro::DmCadastro())
      moedaRenda = dm->dba.SelectValue(QStringLiteral("SELECT NOMEMOEDA FROM TSIMOE WHERE CODMOEDA = :C"),
                                       {{QStringLiteral("C"), conv::Int(I(cpl_, "CODMOEDARENDA"))}})
                       .toString()
                       .trimmed();
  cr("Moeda p/ renda:", moedaRenda);
  cr("Classificação ICMS:", frmFCParceiro::ClassificacaoICMS(T(p, "CLASSIFICMS")));
  cr("Código SUFRAMA:", T(cpl_, "CODSUFRAMA"));
  cr("Limite de Crédito:", valor("LIMCRED"));
  cr("Saldo Flex Disp.:", valor("SALDODISP"));
  cr("Provisão Flex:", valor("PROVACRESC"));
  cr("Motivo do bloqueio:", T(p, "MOTBLOQ"));
  // Taken without T(), so blank lines and spaces at the ends of the stored text are kept.
  memObservacao->setPlainText(p.value(QStringLiteral("OBSERVACOES")).toString());
  memLogistica->setPlainText(T(cpl_, "LOGISTICA"));
}

// Adds the direct branches of one partner to memHierarquia, a single level per call. The rows are
// copied out and queParcHi is closed before returning, so the same query can serve the next
// partner in the queue.
void TfrmFCParceiro::AdicionaFiliais(qint64 codigo) {
  queParcHi->Close();
  queParcHi->ParamByName(QStringLiteral("CODPARC")).SetValue(codigo);
  queParcHi->Open();
  for (queParcHi->First(); !queParcHi->Eof(); queParcHi->Next()) {
    memHierarquia->Append();
    memHierarquia->FieldByName(QStringLiteral("CODPARC")).SetValue(queParcHi->FieldByName(QStringLiteral("CODPARC")).Value());
    memHierarquia->FieldByName(QStringLiteral("NOMEPARC")).SetValue(queParcHi->FieldByName(QStringLiteral("NOMEPARC")).Value());
    // The parent recorded is the code searched for, which is the key MontaHierarquia uses to hang
    // each node.
    memHierarquia->FieldByName(QStringLiteral("CODPARCMATRIZ")).SetValue(codigo);
    memHierarquia->Post();
  }
  queParcHi->Close();
}

// Works in two passes: the first fills the memory table level by level, the second turns its rows
// into tree items. The table is closed and reopened so that it starts without the previous
// partner's rows.
void TfrmFCParceiro::MontaHierarquia(qint64 raiz) {
  tvwFiliais->clear();
  if (memHierarquia->Active()) memHierarquia->Close();
  memHierarquia->Open();
  AdicionaFiliais(raiz);
  // Breadth first: each row's branches are appended at the end; the root's
  // rows are never expanded again, so a head office naming itself ends it.
  for (int i = 1; i <= memHierarquia->RecordCount(); ++i) {
    // The position has to be set on each turn, because appending branches moves the table's
    // cursor. Record numbers start at 1, and RecordCount is read again each time, so rows added
    // inside the loop are visited too.
    memHierarquia->SetRecNo(i);
    const qint64 cod = memHierarquia->FieldByName(QStringLiteral("CODPARC")).AsInteger();
    // Say partner 1 heads 1 and 2, and partner 2 heads 3. The table starts with rows 1 and 2; row
    // 1 is the root and is skipped, row 2 appends 3, and row 3 finds no branches, so the loop ends
    // after three rows.
    if (cod > 0 && cod != raiz) AdicionaFiliais(cod);
  }
  QHash<qint64, QTreeWidgetItem*> nos;
  for (memHierarquia->First(); !memHierarquia->Eof(); memHierarquia->Next()) {
    const qint64 cod = memHierarquia->FieldByName(QStringLiteral("CODPARC")).AsInteger();
    const qint64 pai = memHierarquia->FieldByName(QStringLiteral("CODPARCMATRIZ")).AsInteger();
    const QString texto = QString::number(cod) + QLatin1Char('-') +
                          memHierarquia->FieldByName(QStringLiteral("NOMEPARC")).AsString().trimmed();
    // Parents come before their children in the table, so the parent's item normally exists by
    // now. Direct branches of the root go to the top level, since the root has no item of its own
    // above them; a parent not found also puts the row there. In the example above, 1 and 2 are
    // top items and 3 hangs under 2.
    QTreeWidgetItem* no = pai == raiz || !nos.contains(pai) ? new QTreeWidgetItem(tvwFiliais, {texto})
                                                            : new QTreeWidgetItem(nos.value(pai), {texto});
    no->setData(0, Qt::UserRole, cod);
    // The first item made for a code remains the one its children are attached to.
    if (!nos.contains(cod)) nos.insert(cod, no);
  }
  tvwFiliais->expandAll();
}

// Sorts first and repaints after, because the title colours depend on OrdemFiliais and
// OrdemAscendente, which are handed to the sort. The alteradas flag is required by the call and
// not used here.
void TfrmFCParceiro::griFiliaisTitleClick(db::Field& campo) {
  bool alteradas = false;
  basesForm::OrdenaPorTitulo(*queFiliais, campo, OrdemFiliais, OrdemAscendente, alteradas);
  griFiliais->horizontalHeader()->viewport()->update();
}

// Gives 1 for the sorted column in ascending order, 0 for descending and -1 for the other columns.
// Case is ignored when the names are compared.
int TfrmFCParceiro::griFiliaisCorTitulo(const db::Field& campo) const {
  if (campo.FieldName().compare(OrdemFiliais, Qt::CaseInsensitive) != 0) return -1;
  return OrdemAscendente ? 1 : 0;
}

// Loads the tabs that are read on demand. It uses CodParc, so CarregaParceiro sets that member
// before calling it.
void TfrmFCParceiro::pgControlChange() {
  QWidget* atual = pgControl->currentWidget();
  if (atual == tabHomePage) {
    queParcHomePage->Close();
    queParcHomePage->ParamByName(QStringLiteral("CODPARC")).SetValue(CodParc);
    queParcHomePage->Open();
    if (fraWeb) {
      // The frame is bound to the query again at each visit and its page is cleared, so a page
      // opened for another partner does not stay on the screen.
      fraWeb->HomePage->SetDataSet(queParcHomePage);
      fraWeb->HomePage->SetDataField(QStringLiteral("HOMEPAGE"));
      fraWeb->LimpaPagina();
    } else {
      labHomePage->setText(queParcHomePage->IsEmpty() ? QString()
                                                      : queParcHomePage->FieldByName(QStringLiteral("HOMEPAGE")).AsString().trimmed());
    }
  }
  // The visits query is open only while its tab is in front; moving to another tab closes it, and
  // returning reads the rows again.
  if (atual == tabVisitas) {
    queTGFVIS->Close();
    queTGFVIS->ParamByName(QStringLiteral("CODPARC")).SetValue(CodParc);
    queTGFVIS->Open();
  } else if (queTGFVIS->Active()) {
    queTGFVIS->Close();
  }
}

void TfrmFCParceiro::labEmailClick() {
  const QString email = labEmail->text().trimmed();
  if (email.isEmpty()) return;
  // Only a valid address reaches the mail program.
  ValidaListaEmails(email);
  // A false result is taken to mean that no mail program answered, and the user is told to set one
  // up.
  if (!ui::Ui().OpenDocument(QStringLiteral("mailto:") + email))
    ui::ShowMessage(QStringLiteral("Configure seu E-Mail padrão e tente novamente."));
}

void TfrmFCParceiro::btnExibirClick() {
  // The label is null when the web frame took the panel's place, so the pointer is tested before
  // its text is read.
  const QString endereco = labHomePage ? labHomePage->text().trimmed() : QString();
  if (endereco.isEmpty()) return;
  // Only web addresses reach the desktop; anything else could run a program.
  if (!EnderecoWebValido(endereco)) throw Exception(QStringLiteral("Endereço da página inválido: %1").arg(endereco));
  // fromUserInput completes an address typed without a scheme, such as one starting with "www",
  // and FullyEncoded escapes spaces and accents before the text leaves the program.
  ui::Ui().OpenDocument(QUrl::fromUserInput(endereco).toString(QUrl::FullyEncoded));
}

// Acts on the release of a mouse button over the e-mail label and returns true to stop that event
// there. Other events, and those of other objects, go on to the base class.
bool TfrmFCParceiro::eventFilter(QObject* o, QEvent* e) {
  if (o == labEmail && e->type() == QEvent::MouseButtonRelease) {
    Protegido([this] { labEmailClick(); });
    return true;
  }
  return TFolhaFicha::eventFilter(o, e);
}

// Prints the sheet as a picture of what is on the screen, so only the tab in front appears on
// paper. Called with false, it does nothing.
void TfrmFCParceiro::Imprime(bool imprimir) {
  if (!imprimir) return;
  // The sheet's own image, on the printer the user chooses (cancelling
  // prints nothing).
  QString nome;
  if (!ui::Ui().ChoosePrinter(nome)) return;
  QPrinter impressora;
  // An empty name leaves QPrinter with the printer it chose by default.
  if (!nome.isEmpty()) impressora.setPrinterName(nome);
  // The hook runs after the name is set, so it can still override it, and before begin(), since
  // most printer settings have to be in place before painting starts.
  if (PreparaImpressora) PreparaImpressora(impressora);
  QPainter p;
  if (!p.begin(&impressora)) throw Exception(QStringLiteral("Não foi possível imprimir na impressora escolhida."));
  const QPixmap imagem = grab();
  const QRect area = p.viewport();
  // Scales to the largest size that fits the page without distortion. An 800 x 600 image on a 4000
  // x 6000 area becomes 4000 x 3000: the width is the limit, and the rest of the page stays empty
  // below it.
  const QSize tamanho = imagem.size().scaled(area.size(), Qt::KeepAspectRatio);
  p.drawPixmap(QRect(area.topLeft(), tamanho), imagem);
  // Ends the painting explicitly, which is what completes the print job.
  p.end();
}

void RegistraFolhaCadastro() {
  // Stores a maker and not a sheet: each call builds a new TfrmFCParceiro under the owner it is
  // given. The name is the key the sheet is registered under.
  RegistraFolha(QStringLiteral("Cadastro"), [](QWidget* dono) -> TFolhaFicha* { return new TfrmFCParceiro(dono); });
}
