/*
 * The window copies a supplier's electronic invoice into a note that is not yet confirmed.
 * AbreNota checks the note and keeps pointers to its datasets; ediArqAfterDialog loads and
 * validates a file, and ImportCab fills the header from it. Once supplier and company are known,
 * btnImportItensClick fills the in-memory lists of items, instalments and orders and offers
 * "Gravar". Differences from the registered partners and company are listed in memErros without
 * stopping the import, while broken preconditions raise exceptions. A registered service creates
 * the window for a note.
 */
#include "commercial/purchasing/frmImportXML.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <tuple>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/parametrosDV.h"
#include "base/servicos/ImportaParaNota.h"
#include "base/servicos/IDmEst.h"
#include "pricing/dmProd.h"
#include "pricing/unidadesAlternativas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmImportXML {

using num::Decimal;


// Single route by which the XML's decimal amounts reach the header fields, so the callers need not
// convert them.
void PoeDec(db::DataSet& ds, const char* nome, Decimal v) { SetaValorCampo(conv::Campo(ds, nome), v.Valor()); }

db::FieldDef Def(const char* nome, db::FieldType tipo, int tamanho = 0) {
  return db::FieldDef{QString::fromLatin1(nome), tipo, tamanho, false};
}

}  // namespace frmImportXML
}  // namespace

using namespace frmImportXML;

// Empty until something is assigned. Calling an empty std::function throws, so it has to be tested
// before use.
std::function<void(int)> TfrmImportXML::AntesDeGravarItem;

// Zero, a negative parameter or an absent data module all lead to the reader's default limit; a
// parameter of 5000 is returned as it is.
qint64 TfrmImportXML::TamanhoMaximo() {
  const qint64 v = DmTSIExiste() ? DmTSI().ParamInteiro(QString::fromLatin1(dv::kTamanhoMaximoXmlNFe)) : 0;
  return v > 0 ? v : nfe::kTamanhoMaximoPadrao;
}

// Builds the tables first, then the controls that show them, then the connections, and opens the
// tables last. The grid models need the tables to exist, and the table callbacks must be in place
// before the opening to take part in it.
TfrmImportXML::TfrmImportXML(QWidget* parent) : TfTovr1(parent), dm_(DmTSI()) {
  setObjectName(QStringLiteral("frmImportXML"));
  setWindowTitle(QStringLiteral("Importação de XML"));
  // A window created directly belongs to its creator and survives being closed; the service below
  // turns the attribute on for its own windows.
  setAttribute(Qt::WA_DeleteOnClose, false);

  // ---- in-memory lists -------------------------------------------------------------------
  memTGFITE = new db::MemoryTable(this);
  memTGFITE->setObjectName(QStringLiteral("memTGFITE"));
  using T = db::FieldType;
  memTGFITE->FieldDefs = {Def("SEQUENCIA", T::Integer),      Def("CODPROD", T::Integer),
                          Def("PRODUTO", T::String, 40),     Def("QTDNEG", T::Float),
                          Def("CODVOL", T::String, 2),       Def("UNIDADE", T::String, 20),
                          Def("VLRUNIT", T::Float),          Def("VLRTOT", T::Float),
                          Def("VLRDESC", T::Float),          Def("CODCFO", T::Integer),
                          Def("PRODUTONFE", T::String, 60),  Def("GTINNFE", T::String, 14),
                          Def("CSTIPI", T::Integer),         Def("BASEIPI", T::Float),
                          Def("VLRIPI", T::Float),           Def("ALIQIPI", T::Float),
                          Def("CODTRIB", T::Integer),        Def("BASEICMS", T::Float),
                          Def("VLRICMS", T::Float),          Def("ALIQICMS", T::Float),
                          Def("BASESUBSTIT", T::Float),      Def("VLRSUBST", T::Float),
                          Def("OBSERVACAO", T::Memo),        Def("GCOD", T::Boolean),
                          Def("QTDPED", T::Float),           Def("CODVOLPRO", T::String, 2),
                          Def("QTDNEGPRO", T::Float),        Def("VLRUNITPRO", T::Float),
                          Def("USOPROD", T::String, 1),      Def("CODLOCAL", T::Integer),
                          Def("CONTLOTE", T::Integer),       Def("QTDUNDPADRAO", T::Float),
                          Def("CONTROLE", T::String, 30)};
  // Column captions and visibility are properties of the fields, so they are set here, once the
  // fields have been defined, and not beside the definitions above.
  memTGFITE->OnFieldsDefined = [this](db::DataSet& ds) {
    conv::Campo(ds, "CODVOL").DisplayLabel = QStringLiteral("Cód.Unidade");
    conv::Campo(ds, "QTDPED").DisplayLabel = QStringLiteral("Qtd.do Pedido");
    conv::Campo(ds, "CODLOCAL").DisplayLabel = QStringLiteral("Local");
    conv::Campo(ds, "CONTROLE").DisplayLabel = QStringLiteral("Controle");
    for (const char* oculto : {"GCOD", "CODVOLPRO", "CONTLOTE", "QTDUNDPADRAO", "OBSERVACAO"}) conv::Campo(ds, oculto).Visible = false;
    dm_.AjustaTamanhoControle(conv::Campo(ds, "CONTROLE"));
  };
  // Each Post on the items passes through this handler, including those made by the unit and
  // control boxes further down, so a rule placed there covers them all.
  memTGFITE->BeforePost = [this](db::DataSet&) { memTGFITEBeforePost(); };
  memTGFITE->AfterScroll = [this](db::DataSet&) { memTGFITEAfterScroll(); };
  // Items are never deleted: a deletion is abandoned silently.
  memTGFITE->BeforeDelete = [](db::DataSet&) { throw EAbort(); };

  memLotes = new db::MemoryTable(this);
  memLotes->setObjectName(QStringLiteral("memLotes"));
  memLotes->FieldDefs = {Def("SEQUENCIA", T::Integer), Def("LOTE", T::String, 11), Def("QTD", T::Float),
                         Def("DTVAL", T::Date), Def("DTFAB", T::Date)};
  memLotes->OnFieldsDefined = [](db::DataSet& ds) {
    conv::Campo(ds, "SEQUENCIA").Visible = false;
    conv::Campo(ds, "LOTE").DisplayLabel = QStringLiteral("Lote");
    conv::Campo(ds, "QTD").DisplayLabel = QStringLiteral("Qtd");
    conv::Campo(ds, "DTVAL").DisplayLabel = QStringLiteral("Dt.Validade");
    conv::Campo(ds, "DTFAB").DisplayLabel = QStringLiteral("Dt.Fabricacao");
  };
  quePedidos = new db::MemoryTable(this);
  quePedidos->setObjectName(QStringLiteral("quePedidos"));
  quePedidos->FieldDefs = {Def("NUMNOTA", T::Integer),     Def("DTNEG", T::Date),    Def("QTDATENDIDA", T::Float),
                           Def("NUNOTAORIG", T::Integer), Def("SEQUENCIAORIG", T::Integer), Def("SEQUENCIA", T::Integer)};
  quePedidos->OnFieldsDefined = [](db::DataSet& ds) {
    conv::Campo(ds, "NUMNOTA").DisplayLabel = QStringLiteral("Nro.Pedido");
    conv::Campo(ds, "DTNEG").DisplayLabel = QStringLiteral("Dt.Pedido");
    conv::Campo(ds, "QTDATENDIDA").DisplayLabel = QStringLiteral("Qtd.");
    for (const char* oculto : {"NUNOTAORIG", "SEQUENCIAORIG", "SEQUENCIA"}) conv::Campo(ds, oculto).Visible = false;
  };
  memTGFFIN = new db::MemoryTable(this);
  memTGFFIN->setObjectName(QStringLiteral("memTGFFIN"));
  memTGFFIN->FieldDefs = {Def("DESDOB", T::String, 2), Def("DTVENC", T::Date), Def("VALOR", T::Float),
                          Def("DUP", T::String, 60)};
  memTGFFIN->OnFieldsDefined = [](db::DataSet& ds) {
    conv::Campo(ds, "DESDOB").DisplayLabel = QStringLiteral("Desdob.");
    conv::Campo(ds, "DTVENC").DisplayLabel = QStringLiteral("Vencto");
    conv::Campo(ds, "VALOR").DisplayLabel = QStringLiteral("Valor");
    conv::Campo(ds, "DUP").Visible = false;
  };

  // ---- controls ------------------------------------------------------------------------------
  auto* corpo = new QVBoxLayout(this);
  auto* topo = new QHBoxLayout;
  topo->addWidget(new QLabel(QStringLiteral("XML do Fornecedor:"), this));
  ediArq = new QLineEdit(this);
  ediArq->setObjectName(QStringLiteral("ediArq"));
  btnArq = new QPushButton(QStringLiteral("..."), this);
  btnArq->setObjectName(QStringLiteral("btnArq"));
  btnImportItens = new QPushButton(QStringLiteral("Importar Itens"), this);
  btnImportItens->setObjectName(QStringLiteral("btnImportItens"));
  btnGravar = new QPushButton(QStringLiteral("Gravar"), this);
  btnGravar->setObjectName(QStringLiteral("btnGravar"));
  // Both buttons start hidden because there is nothing to import yet. ImportCab shows the first
  // when a supplier or company is still missing, and btnImportItensClick exchanges it for the
  // second.
  btnImportItens->hide();
  btnGravar->hide();
  topo->addWidget(ediArq, 1);
  topo->addWidget(btnArq);
  topo->addWidget(btnImportItens);
  topo->addWidget(btnGravar);
  corpo->addLayout(topo);
  pgcPrincipal = new QTabWidget(this);
  pgcPrincipal->setObjectName(QStringLiteral("pgcPrincipal"));
  corpo->addWidget(pgcPrincipal, 1);
  auto memo = [](QWidget* pai, const char* nome) {
    auto* m = new QPlainTextEdit(pai);
    m->setObjectName(QString::fromLatin1(nome));
    m->setReadOnly(true);
    return m;
  };
  // The grids cannot be typed into. Items change through the product, unit and control boxes below
  // the grid, which edit and post the current record themselves.
  auto grade = [](QWidget* pai, const char* nome, db::GridModel* modelo) {
    auto* g = new QTableView(pai);
    g->setObjectName(QString::fromLatin1(nome));
    g->setModel(modelo);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
  };
  // "Cabeçalho".
  auto* cab = new QWidget;
  auto* gl = new QGridLayout(cab);
  memFornec = memo(cab, "memFornec");
  memEmp = memo(cab, "memEmp");
  memTransp = memo(cab, "memTransp");
  pesForn = new QLineEdit(cab);
  pesForn->setObjectName(QStringLiteral("pesForn"));
  pesEmp = new QLineEdit(cab);
  pesEmp->setObjectName(QStringLiteral("pesEmp"));
  pesTransp = new QLineEdit(cab);
  pesTransp->setObjectName(QStringLiteral("pesTransp"));
  // The row counter outlives the loop: after the three parties it is 3, the grid row where the
  // errors are placed.
  int linha = 0;
  for (auto [rotulo, m, p] : {std::tuple{"Fornecedor:", memFornec, pesForn}, std::tuple{"Empresa:", memEmp, pesEmp},
                              std::tuple{"Transportadora:", memTransp, pesTransp}}) {
    gl->addWidget(new QLabel(QString::fromUtf8(rotulo), cab), linha, 0);
    gl->addWidget(m, linha, 1);
    // The code with its name beside it.
    auto* escolha = new QVBoxLayout;
    auto* nome = new QLabel(cab);
    nome->setObjectName(p->objectName() + QStringLiteral("Nome"));
    escolha->addWidget(p);
    escolha->addWidget(nome);
    escolha->addStretch();
    gl->addLayout(escolha, linha, 2);
    // Supplier and carrier are both partners in TGFPAR; only the company is looked up in TSIEMP.
    const QString consulta = p == pesEmp ? QStringLiteral("SELECT RAZAOSOCIAL FROM TSIEMP WHERE CODEMP = :C")
                                         : QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :C");
    // textChanged also fires when the code sets the text, so the codes filled in by ImportCab get
    // their names too. "12" runs the query, while "0" or "abc" just blanks the label.
    connect(p, &QLineEdit::textChanged, nome, [this, nome, consulta](const QString& t) {
      bool ok = false;
      const qint64 v = t.trimmed().toLongLong(&ok);
      nome->setText(ok && v != 0 ? dm_.dba.SelectValue(consulta, {{QStringLiteral("C"), conv::Int(v)}}).toString() : QString());
    });
    ++linha;
  }
  auto* lblErros = new QLabel(QStringLiteral("Erros:"), cab);
  lblErros->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
  memErros = memo(cab, "memErros");
  gl->addWidget(lblErros, linha, 0, Qt::AlignTop);
  gl->addWidget(memErros, linha, 1, 1, 2);
  pgcPrincipal->addTab(cab, QString::fromUtf8("Cabeçalho"));
  // A supplier, company or carrier chosen by code goes to the header.
  auto escolhe = [this](QLineEdit* e, const char* campo) {
    connect(e, &QLineEdit::editingFinished, this, [this, e, campo] {
      Protegido([&] {
        if (!Cabecalho || e->text().trimmed().isEmpty()) return;
        // The header may have been posted since it was opened, and a field can be set only while
        // the record is being edited.
        if (!conv::EmEdicao(*Cabecalho)) Cabecalho->Edit();
        SetaValorCampo(conv::Campo(*Cabecalho, campo), e->text().trimmed().toLongLong());
      });
    });
  };
  escolhe(pesForn, "CODPARC");
  escolhe(pesEmp, "CODEMP");
  escolhe(pesTransp, "CODPARCTRANSP");
  // "Itens".
  auto* itens = new QWidget;
  auto* vi = new QVBoxLayout(itens);
  auto* linhaItens = new QHBoxLayout;
  modItens = new db::GridModel(memTGFITE, this);
  griItens = grade(itens, "griItens", modItens);
  memErrosItens = memo(itens, "memErrosItens");
  auto* diverg = new QVBoxLayout;
  diverg->addWidget(new QLabel(QString::fromUtf8("Divergências"), itens));
  diverg->addWidget(memErrosItens);
  auto* ladoItens = new QVBoxLayout;
  ladoItens->addWidget(new QLabel(QStringLiteral("Itens"), itens));
  ladoItens->addWidget(griItens);
  linhaItens->addLayout(ladoItens, 3);
  linhaItens->addLayout(diverg, 1);
  vi->addLayout(linhaItens, 2);
  auto* edicao = new QHBoxLayout;
  looProd = new QLineEdit(itens);
  looProd->setObjectName(QStringLiteral("looProd"));
  btnLooProd = new QPushButton(QStringLiteral("..."), itens);
  btnLooProd->setObjectName(QStringLiteral("btnLooProd"));
  looVolume = new QComboBox(itens);
  looVolume->setObjectName(QStringLiteral("looVolume"));
  btnRegistrarCodProdFornec = new QPushButton(QString::fromUtf8("Registrar Cód.Prod.do Fornec."), itens);
  btnRegistrarCodProdFornec->setObjectName(QStringLiteral("btnRegistrarCodProdFornec"));
  lblLISTA = new QLabel(QStringLiteral("Controle:"), itens);
  cbLISTA = new QComboBox(itens);
  cbLISTA->setObjectName(QStringLiteral("cbLISTA"));
  edicao->addWidget(new QLabel(QStringLiteral("Produto:"), itens));
  edicao->addWidget(looProd);
  edicao->addWidget(btnLooProd);
  edicao->addWidget(new QLabel(QStringLiteral("Unidade:"), itens));
  edicao->addWidget(looVolume);
  edicao->addWidget(btnRegistrarCodProdFornec);
  edicao->addWidget(lblLISTA);
  edicao->addWidget(cbLISTA);
  edicao->addStretch();
  vi->addLayout(edicao);
  auto* baixo = new QHBoxLayout;
  modPedidos = new db::GridModel(quePedidos, this);
  modLotes = new db::GridModel(memLotes, this);
  griPedidos = grade(itens, "griPedidos", modPedidos);
  griLotes = grade(itens, "griLotes", modLotes);
  auto* bp = new QVBoxLayout;
  bp->addWidget(new QLabel(QStringLiteral("Pedidos de Origem"), itens));
  bp->addWidget(griPedidos);
  auto* bl = new QVBoxLayout;
  bl->addWidget(new QLabel(QString::fromUtf8("Informações Adicionais dos Itens"), itens));
  bl->addWidget(griLotes);
  baixo->addLayout(bp);
  baixo->addLayout(bl);
  vi->addLayout(baixo, 1);
  pgcPrincipal->addTab(itens, QStringLiteral("Itens"));
  // "Financeiro".
  auto* fin = new QWidget;
  auto* hf = new QHBoxLayout(fin);
  modFin = new db::GridModel(memTGFFIN, this);
  griFin = grade(fin, "griFin", modFin);
  memDivergFinan = memo(fin, "memDivergFinan");
  hf->addWidget(griFin, 2);
  auto* df = new QVBoxLayout;
  df->addWidget(new QLabel(QString::fromUtf8("Divergências"), fin));
  df->addWidget(memDivergFinan);
  hf->addLayout(df, 1);
  pgcPrincipal->addTab(fin, QStringLiteral("Financeiro"));
  pgcPrincipal->setCurrentIndex(0);

  connect(btnArq, &QPushButton::clicked, this, [this] { Protegido([this] { btnArqClick(); }); });
  connect(ediArq, &QLineEdit::returnPressed, this, [this] { Protegido([this] { ediArqAfterDialog(ediArq->text()); }); });
  connect(ediArq, &QLineEdit::textEdited, this, [this] { ediArqEnter(); });
  connect(btnImportItens, &QPushButton::clicked, this, [this] { Protegido([this] { btnImportItensClick(); }); });
  connect(btnGravar, &QPushButton::clicked, this, [this] { Protegido([this] { btnGravarClick(); }); });
  connect(btnRegistrarCodProdFornec, &QPushButton::clicked, this,
          [this] { Protegido([this] { btnRegistrarCodProdFornecClick(); }); });
  connect(btnLooProd, &QPushButton::clicked, this, [this] { Protegido([this] { looProdCustomDlg(); }); });
  connect(looProd, &QLineEdit::editingFinished, this, [this] {
    Protegido([this] {
      bool ok = false;
      const qint64 cod = looProd->text().trimmed().toLongLong(&ok);
      // editingFinished also fires when the box merely loses focus. Comparing with the item's
      // current product keeps an unchanged code from being processed again.
      if (ok && memTGFITE->Active() && memTGFITE->RecordCount() > 0 && cod != conv::Campo(*memTGFITE, "CODPROD").AsInteger())
        ProdutoEscolhido(cod);
    });
  });
  // activated comes only from a choice made by the user, so filling the box from code does not
  // alter an item. The unit's code is kept in the item data, because the visible text may differ
  // from it.
  connect(looVolume, &QComboBox::activated, this, [this](int i) {
    Protegido([&] {
      if (i < 0 || !memTGFITE->Active() || memTGFITE->RecordCount() == 0) return;
      if (!conv::EmEdicao(*memTGFITE)) memTGFITE->Edit();
      conv::Campo(*memTGFITE, "CODVOL").SetAsString(looVolume->itemData(i).toString());
      memTGFITE->Post();
    });
  });
  // Works like the unit box, except that the visible text is itself the value stored.
  connect(cbLISTA, &QComboBox::activated, this, [this](int i) {
    Protegido([&] {
      if (i < 0 || !memTGFITE->Active() || memTGFITE->RecordCount() == 0) return;
      if (!conv::EmEdicao(*memTGFITE)) memTGFITE->Edit();
      conv::Campo(*memTGFITE, "CONTROLE").SetAsString(cbLISTA->itemText(i));
      memTGFITE->Post();
    });
  });
  // Keeps the table's current record on the row selected in the grid. Rows count from 0 and
  // records from 1: selecting row 4 while on record 2 moves by 4 + 1 - 2 = 3, to record 5. A
  // record being edited is not left this way. The connection must follow setModel, which creates
  // the selection model.
  connect(griItens->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    Protegido([&] {
      if (i.isValid() && memTGFITE->Active() && !conv::EmEdicao(*memTGFITE) && memTGFITE->RecNo() != i.row() + 1)
        memTGFITE->MoveBy(i.row() + 1 - memTGFITE->RecNo());
    });
  });

  // Creation: the user's own default location (no general row) and the
  // decimals of quantities in the standard unit.
  LocalPadrao = static_cast<int>(
      dm_.dba
          .SelectValue(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CODUSU = :CODUSU AND CHAVE = 'LOCALPADRAO'"),
                       {{QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)}})
          .toLongLong());
  DecVlrVolAlt = static_cast<int>(dm_.ParamInteiro(QStringLiteral("DECVLRVOLALT")));
  memTGFITE->Open();
  memLotes->Open();
  quePedidos->Open();
  memTGFFIN->Open();
  resize(900, 640);
  // Runs last, when the controls exist and the four tables are open.
  FormCreate();
}

TfrmImportXML::~TfrmImportXML() = default;

// ---- opening ----------------------------------------------------------------------------------

void TfrmImportXML::AbreNota(db::DataSet* cabecalho, db::DataSet* itensProdutos, db::DataSet* itensServicos) {
  // A note still being inserted has no stored record yet, so an empty dataset is accepted in that
  // state only. The checks from here on raise before the header is put in edit mode or its pointer
  // is kept.
  if (!cabecalho || !cabecalho->Active() ||
      (cabecalho->RecordCount() == 0 && cabecalho->State() != db::DataSetState::Insert))
    throw Exception(QStringLiteral("Nota não existe."));
  db::DataSet& c = *cabecalho;
  if (conv::Texto(c, "STATUSNOTA") == QLatin1String("L"))
    throw Exception(QString::fromUtf8("Importador de XML de NFe não atua sobre nota confirmada."));
  if (conv::Inteiro(c, "CODTIPOPER") == 0) throw Exception(QStringLiteral("TOP deve estar preenchida."));
  const qint64 nuNota = conv::Inteiro(c, "NUNOTA");
  // Stays 0 when the note has no items or they come from no other note; otherwise it becomes the
  // one source order.
  NuNotaOrig = 0;
  const bool temItens =
      dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota)).toLongLong() > 0;
  if (temItens) {
    // Rows that point at the note itself are left out, so only other notes count as origins. One
    // origin is accepted; with two the window closes and the import is refused.
    const QList<QVariantMap> orig = conv::Linhas(
        dm_.dba,
        QStringLiteral("SELECT DISTINCT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = :NUNOTA AND NUNOTA <> NUNOTAORIG ORDER BY NUNOTAORIG"),
        conv::Nota(nuNota));
    if (!orig.isEmpty()) NuNotaOrig = conv::Inteiro(orig.first(), "NUNOTAORIG");
    if (orig.size() > 1) {
      close();
      throw Exception(QString::fromUtf8("Não é permitido importar XML em nota originada de mais de um pedido."));
    }
  }
  // Operation types are kept in versions, and the note names its own by code and DHTIPOPER. Both
  // are needed to read the settings the note was made with and not those of another version.
  const QList<QVariantMap> top = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT EXIGECOTACAO, CALCICMS, TIPATUALFIN FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER = :DHALTER"),
      {{QStringLiteral("CODTIPOPER"), conv::Int(conv::Inteiro(c, "CODTIPOPER"))},
       {QStringLiteral("DHALTER"), {conv::Campo(c, "DHTIPOPER").Value(), db::FieldType::DateTime}}});
  // A version that is not found leaves these texts empty. It passes the two tax checks but fails
  // the TIPATUALFIN one, because an empty text is not "I", so such a note is refused as well.
  CalcICMS = top.isEmpty() ? QString() : conv::Texto(top.first(), "CALCICMS");
  ExigeCotacao = top.isEmpty() ? QString() : conv::Texto(top.first(), "EXIGECOTACAO");
  if (CalcICMS == QLatin1String("G"))
    throw Exception(QString::fromUtf8("Importador de XML de NFe não atua sobre TOP configurada para calc.imposto na confirmação."));
  if (CalcICMS == QLatin1String("C"))
    throw Exception(QString::fromUtf8(
        "Importador de XML de NFe não atua sobre TOP configurada para calc.imposto do tipo \"Calcula e Não Digita\"."));
  if ((top.isEmpty() ? QString() : conv::Texto(top.first(), "TIPATUALFIN")) != QLatin1String("I"))
    throw Exception(QString::fromUtf8("Importador de XML de NFe não atua sobre TOP que não inclua o financeiro."));
  if (!conv::EmEdicao(c)) c.Edit();
  // The datasets are borrowed, not owned: they must stay alive as long as this window uses them.
  // The two item datasets may be null.
  Cabecalho = cabecalho;
  ItensProdutos = itensProdutos;
  ItensServicos = itensServicos;
  // The location and control columns follow the products tab's.
  auto visivel = [itensProdutos](const char* campo) {
    db::Field* f = itensProdutos ? itensProdutos->FindField(QString::fromLatin1(campo)) : nullptr;
    return f && f->Visible;
  };
  conv::Campo(*memTGFITE, "CODLOCAL").Visible = visivel("CODLOCALORIG");
  conv::Campo(*memTGFITE, "CONTROLE").Visible = visivel("CONTROLE");
  cbLISTA->setVisible(visivel("CONTROLE"));
  lblLISTA->setVisible(visivel("CONTROLE"));
}

void TfrmImportXML::btnArqClick() {
  QString arquivo = ediArq->text();
  // Cancelling the dialog changes nothing; choosing a file imports it at once, just as pressing
  // Enter in the box does.
  if (ui::Ui().OpenFileName(QStringLiteral("XML do Fornecedor"), QStringLiteral("XML|*.xml|Todos Arquivos (*.*)|*.*"),
                            QString(), arquivo))
    ediArqAfterDialog(arquivo);
}

// Once the user types in the path, the data loaded no longer belong to the file named there, so
// neither importing nor saving is offered until a file is read again. Setting the text from code
// does not trigger this.
void TfrmImportXML::ediArqEnter() {
  btnImportItens->hide();
  btnGravar->hide();
}

// Closing and reopening empties the in-memory tables. Lotes and Pedidos are cleared along with
// them, so that nothing from the previous file is attached to the items of the next.
void TfrmImportXML::LimpaListas() {
  memTGFITE->Close();
  memTGFITE->Open();
  memLotes->Close();
  memLotes->Open();
  quePedidos->Close();
  quePedidos->Open();
  memTGFFIN->Close();
  memTGFFIN->Open();
  Lotes.clear();
  Pedidos.clear();
}

// Empties the lists and text boxes before reading, so a refused file does not leave the previous
// file's contents on display beside its name. A blank path is ignored and leaves everything as it
// was.
void TfrmImportXML::ediArqAfterDialog(const QString& arquivo) {
  if (arquivo.trimmed().isEmpty()) return;
  ediArq->setText(arquivo);
  LimpaListas();
  memErros->clear();
  memFornec->clear();
  memEmp->clear();
  memTransp->clear();
  // The pointer leads into the reader's own tree, so it is dropped before the reader is replaced.
  // It is set again only after validation; until then TextoNFe returns empty texts.
  InfNFe = nullptr;
  Leitor = nfe::TLeitorNFe(TamanhoMaximo());
  Leitor.CarregaArquivo(arquivo);
  // Every value of the file is checked before anything of it reaches the
  // note: a refused file leaves the note as it was.
  nfe::ValidaNFe(*Leitor.InfNFe());
  // Whether the note had items when the file was read: "Gravar" refuses
  // when another user wrote them meanwhile.
  ItensAoLer = Cabecalho ? dm_.dba
                               .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA"),
                                            conv::Nota(conv::Inteiro(*Cabecalho, "NUNOTA")))
                               .toLongLong()
                         : 0;
  InfNFe = Leitor.InfNFe();
  ImportCab();
}

// Paths are relative to the InfNFe element, with "/" between the levels, as in "emit/CNPJ".
QString TfrmImportXML::TextoNFe(const QString& caminho) const { return InfNFe ? InfNFe->TextoDe(caminho) : QString(); }

Decimal TfrmImportXML::ValorNFe(const QString& caminho) const { return nfe::Numero(TextoNFe(caminho)); }

// Fills the header in a fixed order. LeDestinatario comes first because it puts the dataset in
// edit mode, which LeEmitente relies on, and because it finds the company by which
// RecusaChaveUsada narrows its search.
void TfrmImportXML::ImportCab() {
  db::DataSet& c = *Cabecalho;
  const QString chave = Leitor.Chave();
  const QString atual = conv::Campo(c, "CHAVENFE").AsString().trimmed();
  // A note that already carries this same key may be read again, and the search for other uses of
  // the key is then skipped; a different key is refused before any header field is changed.
  if (!atual.isEmpty() && atual != chave) throw Exception(QString::fromUtf8("Esta nota já possui outra chave."));
  LeDestinatario();
  if (atual.isEmpty()) RecusaChaveUsada(chave);
  LeEmitente();
  LeTransporte();
  LeIdentificacao();
  // A code that was found, or that the note already had, is locked; only one still at 0 is left
  // for the user to fill in.
  pesForn->setEnabled(conv::Inteiro(c, "CODPARC") == 0);
  pesEmp->setEnabled(conv::Inteiro(c, "CODEMP") == 0);
  pesForn->setText(QString::number(conv::Inteiro(c, "CODPARC")));
  pesEmp->setText(QString::number(conv::Inteiro(c, "CODEMP")));
  pesTransp->setText(QString::number(conv::Inteiro(c, "CODPARCTRANSP")));
  // With both codes known the header is posted and the items follow without another click.
  // Otherwise the header stays in edit mode and waits for the user's choice.
  if (conv::Inteiro(c, "CODPARC") != 0 && conv::Inteiro(c, "CODEMP") != 0) {
    if (conv::EmEdicao(c)) c.Post();
    btnImportItensClick();
  } else {
    btnImportItens->show();
    ui::ShowMessage(QString::fromUtf8("Escolha um Fornecedor e uma Empresa, depois clique em \"Importar Itens\"."));
  }
}

// Refuses a key held by another note, naming the first one by NUNOTA. The current note may appear
// in the result and is passed over.
void TfrmImportXML::RecusaChaveUsada(const QString& chave) {
  db::DataSet& c = *Cabecalho;
  // A company of 0 is sent as -1, which switches the company condition off: the key is then
  // searched in all companies, whereas company 5 searches only its own notes.
  const qint64 emp = conv::Inteiro(c, "CODEMP");
  const QList<QVariantMap> usadas = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT NUNOTA, CODPARC, CODEMP, STATUSNOTA FROM TGFCAB WHERE CHAVENFE = :CHAVENFE"
                     " AND (:CODEMP = -1 OR CODEMP = :CODEMP) ORDER BY NUNOTA"),
      {{QStringLiteral("CHAVENFE"), conv::Txt(chave)}, {QStringLiteral("CODEMP"), conv::Int(emp == 0 ? -1 : emp)}});
  for (const QVariantMap& u : usadas)
    if (conv::Inteiro(u, "NUNOTA") != conv::Inteiro(c, "NUNOTA"))
      throw Exception(QString::fromUtf8("Esta chave já foi usada em outra nota. Nro Único: ") +
                      QString::number(conv::Inteiro(u, "NUNOTA")));
}

// Looks the company up by the file's CNPJ. Exactly one match sets CODEMP even when its data
// differ, and the differences are only listed. With no match or several, CODEMP keeps its value,
// so a company already on the note stays.
void TfrmImportXML::LeDestinatario() {
  db::DataSet& c = *Cabecalho;
  if (!conv::EmEdicao(c)) c.Edit();
  const QString cnpj = TextoNFe(QStringLiteral("dest/CNPJ")), ie = TextoNFe(QStringLiteral("dest/IE"));
  const QString nome = TextoNFe(QStringLiteral("dest/xNome"));
  const QString mun = TextoNFe(QStringLiteral("dest/enderDest/xMun")), uf = TextoNFe(QStringLiteral("dest/enderDest/UF"));
  memEmp->setPlainText(QStringLiteral("CNPJ: ") + cnpj + QStringLiteral(" IE: ") + ie + QStringLiteral("\nNome: ") + nome +
                       QLatin1Char('\n') + mun + QLatin1Char('-') + uf);
  // The outer joins keep a company that has no city or no TGFEMP row. Its missing city then shows
  // up as a difference, and a missing ATIVO does not count as inactive, since only "N" does.
  const QList<QVariantMap> emp = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT EMP.CODEMP, EMP.RAZAOSOCIAL, EMP.NOMEFANTASIA, EMP.CGC, EMP.INSCESTAD, CID.NOMECID,"
                     " UFS.UF AS ESTADO, GEMP.ATIVO FROM TSIEMP EMP"
                     " LEFT JOIN TGFEMP GEMP ON GEMP.CODEMP = EMP.CODEMP"
                     " LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID"
                     " LEFT JOIN TSIUFS UFS ON CID.UF = UFS.CODUF WHERE EMP.CGC = :CGC"),
      {{QStringLiteral("CGC"), conv::Txt(cnpj)}});
  QStringList erros;
  if (emp.isEmpty()) {
    erros << QString::fromUtf8("Empresa não encontrada.");
  } else if (emp.size() == 1) {
    const QVariantMap& e = emp.first();
    if (conv::TextoBruto(e, "INSCESTAD") != ie)
      erros << QString::fromUtf8("Inscrição da Empresa diferente.") + conv::TextoBruto(e, "INSCESTAD");
    // Matching either the legal or the trade name is enough, regardless of case; the message
    // appears only when both differ.
    if (nome.toUpper() != conv::TextoBruto(e, "RAZAOSOCIAL").toUpper() &&
        nome.toUpper() != conv::TextoBruto(e, "NOMEFANTASIA").toUpper())
      erros << QStringLiteral("Nome da Empresa diferente.");
    if (conv::TextoBruto(e, "NOMECID").toUpper() != mun.toUpper())
      erros << QStringLiteral("Cidade da Empresa diferente.") + conv::TextoBruto(e, "NOMECID");
    if (conv::TextoBruto(e, "ESTADO").toUpper() != uf.toUpper())
      erros << QStringLiteral("Estado do Empresa diferente.") + conv::TextoBruto(e, "ESTADO");
    if (conv::Texto(e, "ATIVO") == QLatin1String("N")) erros << QStringLiteral("Empresa INATIVA.");
    SetaValorCampo(conv::Campo(c, "CODEMP"), conv::Inteiro(e, "CODEMP"));
  } else {
    erros << QString::fromUtf8("Várias Empresas com o mesmo CNPJ.");
  }
  for (const QString& e : erros) memErros->appendPlainText(e);
}

// Finds the supplier the way LeDestinatario finds the company, but can also choose among several
// partners sharing a CNPJ. It does not call Edit itself, so the header must already be in edit
// mode.
void TfrmImportXML::LeEmitente() {
  db::DataSet& c = *Cabecalho;
  const QString cnpj = TextoNFe(QStringLiteral("emit/CNPJ")), ie = TextoNFe(QStringLiteral("emit/IE"));
  const QString fant = TextoNFe(QStringLiteral("emit/xFant")), nome = TextoNFe(QStringLiteral("emit/xNome"));
  const QString mun = TextoNFe(QStringLiteral("emit/enderEmit/xMun")), uf = TextoNFe(QStringLiteral("emit/enderEmit/UF"));
  const QString cep = TextoNFe(QStringLiteral("emit/enderEmit/CEP"));
  memFornec->setPlainText(QStringLiteral("CNPJ: ") + cnpj + QStringLiteral(" IE: ") + ie + QStringLiteral("\nNome: ") + fant +
                          QString::fromUtf8("\nRazão: ") + nome + QLatin1Char('\n') + mun + QLatin1Char('-') + uf +
                          QLatin1Char(' ') + cep);
  const QList<QVariantMap> par = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT PAR.CODPARC, PAR.RAZAOSOCIAL, PAR.NOMEPARC, PAR.CGC_CPF, PAR.TELEFONE, PAR.CEP, CID.NOMECID,"
                     " UFS.UF AS ESTADO, PAR.INSCESTADNAUF, PAR.IDENTINSCESTAD, PAR.FORNECEDOR, PAR.ATIVO FROM TGFPAR PAR"
                     " LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID LEFT JOIN TSIUFS UFS ON CID.UF = UFS.CODUF"
                     " WHERE PAR.CGC_CPF = :CGC_CPF ORDER BY PAR.CODPARC"),
      {{QStringLiteral("CGC_CPF"), conv::Txt(cnpj)}});
  QStringList erros;
  // Shared by the single match and the match chosen among several, so both report an inactive
  // partner or one not marked as supplier.
  auto marcas = [&erros](const QVariantMap& p) {
    if (conv::Texto(p, "ATIVO") == QLatin1String("N")) erros << QStringLiteral("Fornecedor INATIVO.");
    if (conv::Texto(p, "FORNECEDOR") == QLatin1String("N")) erros << QString::fromUtf8("Parceiro não marcado como Fornecedor.");
  };
  if (par.isEmpty()) {
    erros << QString::fromUtf8("Fornecedor não encontrado.");
  } else if (par.size() == 1) {
    const QVariantMap& p = par.first();
    if (conv::TextoBruto(p, "IDENTINSCESTAD") != ie)
      erros << QString::fromUtf8("Inscrição do Fornecedor diferente.") + conv::TextoBruto(p, "IDENTINSCESTAD");
    if (conv::TextoBruto(p, "RAZAOSOCIAL").toUpper() != nome.toUpper())
      erros << QString::fromUtf8("Razão Social do Fornecedor diferente.") + conv::TextoBruto(p, "RAZAOSOCIAL");
    if (conv::TextoBruto(p, "NOMEPARC").toUpper() != fant.toUpper())
      erros << QStringLiteral("Nome do Fornecedor diferente.") + conv::TextoBruto(p, "NOMEPARC");
    if (conv::TextoBruto(p, "NOMECID").toUpper() != mun.toUpper())
      erros << QStringLiteral("Cidade do Fornecedor diferente.") + conv::TextoBruto(p, "NOMECID");
    if (conv::TextoBruto(p, "ESTADO").toUpper() != uf.toUpper())
      erros << QStringLiteral("Estado do Fornecedor diferente.") + conv::TextoBruto(p, "ESTADO");
    if (conv::TextoBruto(p, "CEP") != cep) erros << QStringLiteral("CEP do Fornecedor diferente.") + conv::TextoBruto(p, "CEP");
    marcas(p);
    SetaValorCampo(conv::Campo(c, "CODPARC"), conv::Inteiro(p, "CODPARC"));
  } else {
    erros << QString::fromUtf8("Vários Fornecedores com o mesmo CNPJ.");
    // The first partner whose legal name, name, city and state all agree with the file is taken,
    // and the ordering by CODPARC makes that the lowest code: if 10 and 25 both agree, 10 is used.
    // If none agrees, CODPARC is left alone. The message about several suppliers stays in either
    // case.
    for (const QVariantMap& p : par) {
      if (conv::TextoBruto(p, "RAZAOSOCIAL").toUpper() == nome.toUpper() &&
          conv::TextoBruto(p, "NOMEPARC").toUpper() == fant.toUpper() &&
          conv::TextoBruto(p, "NOMECID").toUpper() == mun.toUpper() && conv::TextoBruto(p, "ESTADO").toUpper() == uf.toUpper()) {
        marcas(p);
        SetaValorCampo(conv::Campo(c, "CODPARC"), conv::Inteiro(p, "CODPARC"));
        break;
      }
    }
  }
  for (const QString& e : erros) memErros->appendPlainText(e);
  // Separates the messages so far, the company's included, from those LeTransporte adds next.
  if (!memErros->toPlainText().isEmpty()) memErros->appendPlainText(QString());
}

void TfrmImportXML::LeTransporte() {
  db::DataSet& c = *Cabecalho;
  if (!conv::EmEdicao(c)) c.Edit();
  SetaValorCampo(conv::Campo(c, "CIF_FOB"), TextoNFe(QStringLiteral("transp/modFrete")) == QLatin1String("1") ? QStringLiteral("F")
                                                                                                        : QStringLiteral("C"));
  // Without this group in the file, the retained freight amounts are not touched here; writing
  // them anyway would replace the header's values with ones the file never gave. The volumes below
  // follow the same rule.
  if (InfNFe->Descendente(QStringLiteral("transp/retTransp"))) {
    PoeDec(c, "VLRFRETE", ValorNFe(QStringLiteral("transp/retTransp/vServ")));
    PoeDec(c, "BASEICMSFRETE", ValorNFe(QStringLiteral("transp/retTransp/vBCRet")));
    PoeDec(c, "ICMSFRETE", ValorNFe(QStringLiteral("transp/retTransp/vICMSRet")));
  }
  if (InfNFe->Descendente(QStringLiteral("transp/vol"))) {
    PoeDec(c, "QTDVOL", ValorNFe(QStringLiteral("transp/vol/qVol")));
    PoeDec(c, "PESO", ValorNFe(QStringLiteral("transp/vol/pesoL")));
    PoeDec(c, "PESOBRUTO", ValorNFe(QStringLiteral("transp/vol/pesoB")));
    SetaValorCampo(conv::Campo(c, "VOLUME"), TextoNFe(QStringLiteral("transp/vol/esp")));
    SetaValorCampo(conv::Campo(c, "MARCA"), TextoNFe(QStringLiteral("transp/vol/marca")));
    SetaValorCampo(conv::Campo(c, "NUMERACAOVOLUMES"), TextoNFe(QStringLiteral("transp/vol/nVol")));
    // The seals' numbers (one nLacre each), one after the other.
    QStringList lacres;
    // Seals "A1" and "A2" give "A1 A2". An element without nLacre children contributes its own
    // text instead.
    if (const nfe::TElementoNFe* l = InfNFe->Descendente(QStringLiteral("transp/vol/lacres"))) {
      for (const nfe::TElementoNFe* n : l->FilhosChamados(QStringLiteral("nLacre"))) lacres << n->Texto;
      if (lacres.isEmpty()) lacres << l->Texto;
    }
    SetaValorCampo(conv::Campo(c, "LACRES"), lacres.join(QLatin1Char(' ')));
  }
  const nfe::TElementoNFe* transporta = InfNFe->Descendente(QStringLiteral("transp/transporta"));
  // A file without a carrier, or whose carrier has neither CNPJ nor CPF, leaves the note's carrier
  // as it is and the carrier box empty.
  if (!transporta) return;
  const bool temCnpj = transporta->Filho(QStringLiteral("CNPJ")) != nullptr;
  if (!temCnpj && !transporta->Filho(QStringLiteral("CPF"))) return;
  const QString numero = transporta->TextoDe(temCnpj ? QStringLiteral("CNPJ") : QStringLiteral("CPF"));
  const QString nome = transporta->TextoDe(QStringLiteral("xNome"));
  const QString mun = transporta->TextoDe(QStringLiteral("xMun")), uf = transporta->TextoDe(QStringLiteral("UF"));
  memTransp->setPlainText((temCnpj ? QStringLiteral("CNPJ: ") : QStringLiteral("CPF: ")) + numero +
                          QStringLiteral("\nNome: ") + nome + QLatin1Char('\n') + mun + QLatin1Char('-') + uf);
  const QList<QVariantMap> par = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT PAR.CODPARC, PAR.RAZAOSOCIAL, PAR.NOMEPARC, CID.NOMECID, UFS.UF AS ESTADO, PAR.TRANSPORTADORA,"
                     " PAR.ATIVO FROM TGFPAR PAR LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID"
                     " LEFT JOIN TSIUFS UFS ON CID.UF = UFS.CODUF WHERE PAR.CGC_CPF = :CGC_CPF ORDER BY PAR.CODPARC"),
      {{QStringLiteral("CGC_CPF"), conv::Txt(numero)}});
  QStringList erros;
  // Only a single match sets the carrier. Several partners with the same number are reported and
  // none is picked, unlike the supplier, so the user enters the code.
  if (par.isEmpty()) {
    erros << QString::fromUtf8("Transportadora não encontrada.");
  } else if (par.size() == 1) {
    const QVariantMap& p = par.first();
    if (nome.toUpper() != conv::TextoBruto(p, "RAZAOSOCIAL").toUpper() && nome.toUpper() != conv::TextoBruto(p, "NOMEPARC").toUpper())
      erros << QStringLiteral("Nome da Transportadora diferente.");
    if (conv::TextoBruto(p, "NOMECID").toUpper() != mun.toUpper())
      erros << QStringLiteral("Cidade da Transportadora diferente.") + conv::TextoBruto(p, "NOMECID");
    if (conv::TextoBruto(p, "ESTADO").toUpper() != uf.toUpper())
      erros << QStringLiteral("Estado do Transportadora diferente.") + conv::TextoBruto(p, "ESTADO");
    if (conv::Texto(p, "ATIVO") == QLatin1String("N")) erros << QStringLiteral("Transportadora INATIVA.");
    if (conv::Texto(p, "TRANSPORTADORA") == QLatin1String("N"))
      erros << QString::fromUtf8("Parceiro não marcado como Transportadora.");
    SetaValorCampo(conv::Campo(c, "CODPARCTRANSP"), conv::Inteiro(p, "CODPARC"));
  } else {
    erros << QString::fromUtf8("Várias Transportadoras com o mesmo CNPJ/CPF.");
  }
  for (const QString& e : erros) memErros->appendPlainText(e);
}

// Copies the note's own identification, observations and totals. Like LeEmitente it expects the
// header to be in edit mode already.
void TfrmImportXML::LeIdentificacao() {
  db::DataSet& c = *Cabecalho;
  // A date that cannot be read leaves the note's DTNEG unchanged.
  if (const std::optional<QDate> d = nfe::Data(TextoNFe(QStringLiteral("ide/dEmi")))) SetaValorCampo(conv::Campo(c, "DTNEG"), *d);
  SetaValorCampo(conv::Campo(c, "SERIENOTA"), TextoNFe(QStringLiteral("ide/serie")));
  // Stored as numbers, so leading zeros disappear: "00012345" becomes 12345.
  SetaValorCampo(conv::Campo(c, "NUMNOTA"), TextoNFe(QStringLiteral("ide/nNF")).toLongLong());
  SetaValorCampo(conv::Campo(c, "NUMALEATORIO"), TextoNFe(QStringLiteral("ide/cNF")).toLongLong());
  SetaValorCampo(conv::Campo(c, "CHAVENFE"), Leitor.Chave());
  // The observations: each trimmed, joined by one line feed, blanks
  // collapsed, at most 4000 characters.
  QStringList partes;
  for (const char* caminho : {"infAdic/infCpl", "infAdic/infAdFisco"}) {
    const QString t = TextoNFe(QString::fromLatin1(caminho)).trimmed();
    if (!t.isEmpty()) partes << t;
  }
  // One pass of replacing is not enough: four blanks become two in the first pass and one in the
  // second, so it repeats until no pair is left. The cut comes afterwards, so that repeated blanks
  // do not use up the 4000 characters.
  QString obs = partes.join(QLatin1Char('\n'));
  while (obs.contains(QStringLiteral("  "))) obs.replace(QStringLiteral("  "), QStringLiteral(" "));
  obs = obs.left(4000);
  // With no observations in the file the field is cleared, so an earlier text does not remain.
  if (obs.isEmpty())
    conv::Campo(c, "OBSERVACAO").Clear();
  else
    SetaValorCampo(conv::Campo(c, "OBSERVACAO"), obs);
  PoeDec(c, "VLRFRETE", ValorNFe(QStringLiteral("total/ICMSTot/vFrete")));
  PoeDec(c, "VLRSEG", ValorNFe(QStringLiteral("total/ICMSTot/vSeg")));
  PoeDec(c, "VLRIPI", ValorNFe(QStringLiteral("total/ICMSTot/vIPI")));
  PoeDec(c, "VLRDESTAQUE", ValorNFe(QStringLiteral("total/ICMSTot/vOutro")));
}

// Reached from the button or directly from ImportCab. "Gravar" appears only after items and
// instalments were read without an exception, so a failed reading does not offer it. The orders
// are loaded last, when the items are already in the table.
void TfrmImportXML::btnImportItensClick() {
  if (!Cabecalho) return;
  if (conv::Inteiro(*Cabecalho, "CODPARC") == 0) throw Exception(QString::fromUtf8("Informe um Fornecedor válido."));
  if (conv::Inteiro(*Cabecalho, "CODEMP") == 0) throw Exception(QString::fromUtf8("Informe uma Empresa válida."));
  LeItens();
  LeDuplicatas();
  btnImportItens->hide();
  btnGravar->show();
  CarregaPedidos();
}

// Rebuilds the instalments from nothing, so importing twice does not double them. A file without a
// cobr group leaves the list empty.
void TfrmImportXML::LeDuplicatas() {
  memTGFFIN->Close();
  memTGFFIN->Open();
  const nfe::TElementoNFe* cobr = InfNFe ? InfNFe->Filho(QStringLiteral("cobr")) : nullptr;
  if (!cobr) return;
  int n = 0;
  for (const nfe::TElementoNFe* dup : cobr->FilhosChamados(QStringLiteral("dup"))) {
    ++n;
    memTGFFIN->Append();
    // Instalments are numbered by their position in the file, padded to two digits: the first is
    // "01" and the twelfth "12". The supplier's own number is kept apart in DUP.
    conv::Campo(*memTGFFIN, "DESDOB").SetAsString(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
    conv::Campo(*memTGFFIN, "DUP").SetAsString(dup->TextoDe(QStringLiteral("nDup")));
    // A missing or unreadable due date leaves the field empty; the instalment is still listed with
    // its value.
    if (const std::optional<QDate> d = nfe::Data(dup->TextoDe(QStringLiteral("dVenc")))) conv::Campo(*memTGFFIN, "DTVENC").SetValue(*d);
    conv::Campo(*memTGFFIN, "VALOR").SetValue(nfe::Numero(dup->TextoDe(QStringLiteral("vDup"))).Valor());
    memTGFFIN->Post();
  }
  memTGFFIN->First();
}

// ---- the service -----------------------------------------------------------------------------------

namespace {
namespace frmImportXML {

// Opens the import window for a note. The window is not modal: the call returns while it is still
// open, so the header and item datasets passed in have to outlive it.
class TImportaParaNotaXML : public TImportaParaNota {
 public:
  using TImportaParaNota::TImportaParaNota;
  void ImportaParaNota(db::DataSet& cabecalho, TfrmNotaItens* produtos, TfrmNotaItens* servicos, QWidget* parent) override {
    auto* janela = new TfrmImportXML(parent);
    // Nobody keeps a pointer to the window after this call, so it must delete itself when closed.
    janela->setAttribute(Qt::WA_DeleteOnClose, true);
    janela->AbaProdutos = produtos;
    try {
      janela->AbreNota(&cabecalho, produtos ? produtos->Itens() : nullptr, servicos ? servicos->Itens() : nullptr);
    } catch (...) {
      // The window has not been shown, so the user could never close it and it would linger until
      // its parent died. AbreNota may already have called close(), which schedules deletion too;
      // deleteLater may be called twice, which a plain delete here would not allow for. The
      // exception goes on to the caller.
      janela->deleteLater();
      throw;
    }
    janela->show();
    MaximizaJanela(*janela);
  }
};

}  // namespace frmImportXML
}  // namespace

// Registers a factory and not an object: a service is created each time the factory runs, with the
// application object passed to its constructor.
void RegistraImportXML() {
  RegistroImportaParaNota::Registra([] { return new TImportaParaNotaXML(QCoreApplication::instance()); });
}
