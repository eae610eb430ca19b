/*
 * A product lookup window that lists active products with stock and price and sends the chosen
 * product code to the object that asked for one. The constructor builds the widgets and queries
 * and ends in FormCreate, which reads the price table, restores the saved choices and may open the
 * list. Prices are not part of the SQL: pesTabelaExit loads them into precos_, and the calculated
 * fields read them together with Fator, so a change to either shows only after Recalcula reopens
 * the query. OffLine decides whether the grid works on queProduto or on a local SQLite copy, and
 * Lista gives the dataset in use.
 */
#include "commercial/purchasing/frmConsProd.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/frmFiltros.h"
#include "base/mascaras.h"
#include "base/hierarquia.h"
#include "base/rotinas.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IFrmConsProd.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/sqltexto.h"
#include "pricing/dmEstComercial.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/Regional.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/JanelaPrincipal.h"
#include "platform/ui/Mensagens.h"

namespace compras {

namespace {
namespace frmConsProd_cpp {

const QString kChave = QStringLiteral("estCPro");
const QString kOrdemPadrao = QStringLiteral("DESCRPROD, REFERENCIA");
const QString kSemOrdem = QStringLiteral("Esta coluna não pode ser usada para ordenação.");

// The columns a sort may name (the list's data columns), and those the
// local table can sort by.
const QStringList& ColunasOrdenaveis() {
  // Both calculated prices and ESTOQUE are absent, so a click on their titles is refused. Names
  // are in upper case because callers convert their text before looking it up here.
  static const QStringList c{QStringLiteral("DESCRPROD"),   QStringLiteral("REFERENCIA"), QStringLiteral("CODPROD"),
                             QStringLiteral("MARCA"),       QStringLiteral("COMPLDESC"),  QStringLiteral("LOCALIZACAO"),
                             QStringLiteral("CODVOL"),      QStringLiteral("REFFORN"),    QStringLiteral("CODGRUPOPROD"),
                             QStringLiteral("DESCRGRUPOPROD")};
  return c;
}
const QStringList& ColunasLocais() {
  static const QStringList c{QStringLiteral("DESCRPROD"), QStringLiteral("REFERENCIA"), QStringLiteral("CODPROD"),
                             QStringLiteral("MARCA")};
  return c;
}

// A saved sort text kept only when every part names a sortable column
// (optionally followed by DESC); otherwise the default.
QString OrdemValida(const QString& texto) {
  // The accepted text becomes an ORDER BY, so it is rebuilt from known column names instead of
  // being passed through. One bad part rejects the whole text with an empty result, and the caller
  // then puts in the default. For example, "marca desc; codprod" becomes "MARCA DESC, CODPROD",
  // while "MARCA ASC" is refused because DESC is the only second word accepted.
  QStringList partes;
  for (QString p : QString(texto).replace(QLatin1Char(';'), QLatin1Char(',')).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    QStringList palavras = p.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (palavras.isEmpty() || palavras.size() > 2) return QString();
    const QString col = palavras[0].toUpper();
    if (!ColunasOrdenaveis().contains(col)) return QString();
    if (palavras.size() == 2 && palavras[1].toUpper() != QLatin1String("DESC")) return QString();
    partes << (palavras.size() == 2 ? col + QStringLiteral(" DESC") : col);
  }
  return partes.join(QStringLiteral(", "));
}

// Reads one setting from name=value lines: with "OrdProd=MARCA" in the list, OrdProd gives
// "MARCA". The name matches in any letter case and the first match wins. A missing name and an
// empty value both give an empty string.
QString Valor(const QStringList& linhas, const QString& nome) {
  const QString prefixo = nome + QLatin1Char('=');
  for (const QString& l : linhas)
    if (l.startsWith(prefixo, Qt::CaseInsensitive)) return l.mid(prefixo.size());
  return QString();
}

// Holds the one open window without owning it. The reference lets the constructor, closeEvent and
// the destructor write the same pointer that Instancia reads.
TfrmConsProd*& Aberta() {
  static TfrmConsProd* j = nullptr;
  return j;
}

}  // namespace frmConsProd_cpp
}  // namespace

using namespace frmConsProd_cpp;

// Stock is summed per product in a subselect so that several stock rows do not repeat the product:
// rows of 10 less 2 reserved and 5 less 0 give a single line with 13. The left joins keep products
// without a group or stock row. The text must end inside the WHERE clause and carry no ORDER BY,
// because AbreLista adds the filters at its end and then the order.
QStringList TfrmConsProd::SQLProdutos() {
  return {QStringLiteral("SELECT PRO.DESCRPROD, PRO.REFERENCIA, PRO.CODPROD, EST.ESTOQUE, PRO.MARCA, PRO.COMPLDESC,"),
          QStringLiteral("  PRO.LOCALIZACAO, PRO.DECVLR, PRO.DECQTD, PRO.CODVOL, PRO.REFFORN, PRO.CODGRUPOPROD,"),
          QStringLiteral("  GRU.DESCRGRUPOPROD"),
          QStringLiteral("FROM TGFPRO PRO"),
          QStringLiteral("LEFT JOIN TGFGRU GRU ON GRU.CODGRUPOPROD = PRO.CODGRUPOPROD"),
          QStringLiteral("LEFT JOIN (SELECT CODPROD, SUM(ESTOQUE - RESERVADO) AS ESTOQUE FROM TGFEST"),
          QStringLiteral("           WHERE ATIVO = 'S' GROUP BY CODPROD) EST ON EST.CODPROD = PRO.CODPROD"),
          QStringLiteral("WHERE PRO.ATIVO = 'S' AND PRO.USOPROD <> 'S'")};
}

TfrmConsProd* TfrmConsProd::Instancia() { return Aberta(); }

TfrmConsProd::TfrmConsProd(QWidget* parent) : TfTovr1(parent) {
  setObjectName(QStringLiteral("frmConsProd"));
  setWindowTitle(QStringLiteral("Consulta de produtos"));
  // Closing destroys the window, so code elsewhere must fetch it through Instancia and not keep a
  // plain pointer to it.
  setAttribute(Qt::WA_DeleteOnClose);
  setProperty("HelpContext", 1017);
  Aberta() = this;
  TDmTSI& dm = DmTSI();
  auto* l = new QVBoxLayout(this);
  auto* topo = new QHBoxLayout;
  auto rotulo = [this](const QString& t, QWidget* alvo) {
    auto* r = new QLabel(t, this);
    r->setBuddy(alvo);
    return r;
  };
  pesProduto = new QLineEdit(this);
  pesProduto->setObjectName(QStringLiteral("pesProduto"));
  pesTabela = new QLineEdit(QStringLiteral("0"), this);
  pesTabela->setObjectName(QStringLiteral("pesTabela"));
  pesTabela->setMaximumWidth(80);
  ediDesc = new QLineEdit(QStringLiteral("0"), this);
  ediDesc->setObjectName(QStringLiteral("ediDesc"));
  ediDesc->setMaximumWidth(60);
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnFiltros = new QPushButton(QStringLiteral("&Filtros"), this);
  btnFiltros->setObjectName(QStringLiteral("btnFiltros"));
  btnCalc = new QPushButton(QStringLiteral("Ca&lcular"), this);
  btnCalc->setObjectName(QStringLiteral("btnCalc"));
  topo->addWidget(rotulo(QStringLiteral("Pr&oduto:"), pesProduto));
  topo->addWidget(pesProduto, 1);
  topo->addWidget(rotulo(QStringLiteral("Tabela:"), pesTabela));
  topo->addWidget(pesTabela);
  topo->addWidget(rotulo(QStringLiteral("% Desc.:"), ediDesc));
  topo->addWidget(ediDesc);
  topo->addWidget(btnCalc);
  topo->addWidget(btnAplicar);
  topo->addWidget(btnFiltros);
  l->addLayout(topo);
  DBGrid1 = new TTovGrade(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  l->addWidget(DBGrid1, 1);

  setContextMenuPolicy(Qt::ActionsContextMenu);
  popAdicionarFavoritos1 = new QAction(QStringLiteral("Adicionar a Favoritos"), this);
  popAdicionarFavoritos1->setObjectName(QStringLiteral("popAdicionarFavoritos1"));
  popPula = new QAction(QStringLiteral("Grid/Produto"), this);
  popPula->setObjectName(QStringLiteral("popPula"));
  popPula->setShortcut(Qt::Key_F6);
  popPula->setVisible(false);
  popLocal = new QAction(QStringLiteral("Trabalhar Off-Line"), this);
  popLocal->setObjectName(QStringLiteral("popLocal"));
  popLocal->setCheckable(true);
  popLocal->setVisible(false);
  popAtualizarOffLIne = new QAction(QStringLiteral("Atualizar Off-Line"), this);
  popAtualizarOffLIne->setObjectName(QStringLiteral("popAtualizarOffLIne"));
  popAtualizarOffLIne->setVisible(false);
  popAtualizarOffLIne->setEnabled(false);
  addActions({popAdicionarFavoritos1, popPula, popLocal, popAtualizarOffLIne});

  queProduto = new TTovQuery(this, &dm.dba);
  queProduto->setObjectName(QStringLiteral("queProduto"));
  // The fields must exist before the calculation handler below can write Preco and PrecoDesc.
  DefineCampos();
  // Runs for a row when its calculated fields are needed and uses the prices and Fator of that
  // moment. An unknown price clears both fields, so the grid shows blanks, whereas a price of zero
  // is written as a number.
  queProduto->OnCalcFields = [this](db::DataSet& ds) {
    const int prod = static_cast<int>(ds.FieldByName(QStringLiteral("CODPROD")).AsInteger());
    const std::optional<num::Decimal> p = Preco(prod);
    if (p) {
      ds.FieldByName(QStringLiteral("Preco")).SetAsFloat(p->Valor());
      ds.FieldByName(QStringLiteral("PrecoDesc")).SetAsFloat(p->Vezes(Fator).Valor());
    } else {
      ds.FieldByName(QStringLiteral("Preco")).Clear();
      ds.FieldByName(QStringLiteral("PrecoDesc")).Clear();
    }
  };
  queTabela = new db::Query(this, &dm.dba);
  queTabela->setObjectName(QStringLiteral("queTabela"));
  // Picks for each active table the version in force: the newest DTVIGOR that is not after HOJE.
  // With versions starting on days 1 and 60 and HOJE on day 40, the version of day 1 is returned.
  // A table whose versions all start later gives no row.
  queTabela->SQL = QStringList{
      QStringLiteral("SELECT NTA.CODTAB, NTA.NOMETAB, TAB.DTVIGOR, TAB.DTALTER, TAB.PERCENTUAL, TAB.CODTABORIG, TAB.NUTAB"),
      QStringLiteral("FROM TGFNTA NTA, TGFTAB TAB"),
      QStringLiteral("WHERE NTA.ATIVO = 'S' AND TAB.CODTAB = NTA.CODTAB"),
      QStringLiteral("  AND TAB.DTVIGOR = (SELECT MAX(T2.DTVIGOR) FROM TGFTAB T2 WHERE T2.CODTAB = NTA.CODTAB"),
      QStringLiteral("                     AND T2.DTVIGOR <= :HOJE)"),
      QStringLiteral("ORDER BY NTA.CODTAB")};
  quePreco = new db::Query(this, &dm.dba);
  quePreco->setObjectName(QStringLiteral("quePreco"));
  // When two versions of the table start on the same day, the descending order puts the higher
  // NUTAB first, and pesTabelaExit reads only the first row.
  quePreco->SQL = QStringList{QStringLiteral("SELECT NUTAB FROM TGFTAB WHERE CODTAB = :CODTAB AND DTVIGOR ="),
                              QStringLiteral(" (SELECT MAX(DTVIGOR) FROM TGFTAB WHERE CODTAB = :CODTAB AND DTVIGOR <= :HOJE)"),
                              QStringLiteral("ORDER BY NUTAB DESC")};
  Filtros = new TforFiltros(this);
  Filtros->Query1 = queProduto;

  // Handlers such as pesTabelaExit and DBGrid1TitleButtonClick report problems by throwing, and Qt
  // does not support exceptions leaving a slot, which is why these calls go through Protegido.
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnFiltros, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrosClick(); }); });
  connect(btnCalc, &QPushButton::clicked, this, [this] { Protegido([this] { btnCalcClick(); }); });
  connect(pesTabela, &QLineEdit::editingFinished, this, [this] { Protegido([this] { pesTabelaExit(); }); });
  // textEdited fires only for the user's typing, so the clear() calls in FormShow and
  // DBGrid1TitleButtonClick do not start a search.
  connect(pesProduto, &QLineEdit::textEdited, this, [this](const QString& t) { pesProdutoChange(t); });
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { DBGrid1DblClick(); }); });
  // The header reports a column position, which is turned into a field name before sorting. A
  // position without a field is ignored.
  connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    Protegido([this, coluna] {
      if (db::Field* f = DBGrid1->CampoDaColuna(coluna)) DBGrid1TitleButtonClick(f->FieldName());
    });
  });
  connect(popAdicionarFavoritos1, &QAction::triggered, this, [this] { popAdicionarFavoritos1Click(); });
  connect(popPula, &QAction::triggered, this, [this] {
    if (pesProduto->hasFocus())
      DBGrid1->setFocus();
    else
      pesProduto->setFocus();
  });
  connect(popLocal, &QAction::triggered, this, [this] { Protegido([this] { popLocalClick(); }); });
  connect(popAtualizarOffLIne, &QAction::triggered, this, [this] { Protegido([this] { popAtualizarOffLIneClick(); }); });
  for (QWidget* w : {static_cast<QWidget*>(pesProduto), static_cast<QWidget*>(ediDesc), static_cast<QWidget*>(DBGrid1)})
    w->installEventFilter(this);
  resize(900, 560);
  // Has to come last, since it uses the queries, the filter window and the edit boxes created
  // above.
  FormCreate();
}

// The list's columns in the window's order: the query's own columns and
// the two calculated prices between the code and the stock. Prices show the
// product's value decimals, the stock its quantity decimals (empty without
// a stock row), the group code through the product-group mask.
void TfrmConsProd::DefineCampos() {
  TDmTSI& dm = DmTSI();
  // A caption set in the system parameters replaces the built-in one, and a blank parameter keeps
  // the default.
  auto legenda = [&dm](const char* chave, const QString& padrao) {
    const QString t = dm.ParamTexto(QLatin1String(chave)).trimmed();
    return t.isEmpty() ? padrao : t;
  };
  struct Coluna {
    const char* nome;
    QString rotulo;
    int largura;
  };
  const QList<Coluna> colunas{{"DESCRPROD", QStringLiteral("Descrição"), 40},
                              {"REFERENCIA", legenda("DESCRREF", QStringLiteral("Referência")), 15},
                              {"CODPROD", QStringLiteral("Código"), 0},
                              {"Preco", QStringLiteral("Preço"), 0},
                              {"PrecoDesc", QStringLiteral("Preço-Desc."), 0},
                              {"ESTOQUE", QStringLiteral("Estoque"), 0},
                              {"MARCA", legenda("DESCRMARCA", QStringLiteral("Marca")), 10},
                              {"COMPLDESC", QStringLiteral("Complemento"), 40},
                              {"LOCALIZACAO", QStringLiteral("Localização"), 15},
                              {"DECVLR", QString(), 0},
                              {"DECQTD", QString(), 0},
                              {"CODVOL", QStringLiteral("Unidade"), 0},
                              {"REFFORN", QStringLiteral("Ref.Fornecedor"), 30},
                              {"CODGRUPOPROD", QStringLiteral("Cód.Grupo"), 0},
                              {"DESCRGRUPOPROD", QStringLiteral("Grupo"), 30}};
  for (const Coluna& c : colunas) {
    const QString nome = QLatin1String(c.nome);
    const bool calculada = nome == QLatin1String("Preco") || nome == QLatin1String("PrecoDesc");
    db::Field& f = calculada ? queProduto->AddCalcField(nome, db::FieldType::Float)
                             : queProduto->AddField(nome, db::FieldType::Unknown);
    f.DisplayLabel = c.rotulo;
    if (c.largura > 0) f.DisplayWidth = c.largura;
    f.ReadOnly = true;
    f.Visible = !c.rotulo.isEmpty();
  }
  // Builds a formatter that takes its decimals from another field of the same record, so each
  // product can show a different number of them. The lambda keeps only the pointer to the name,
  // which is valid because callers pass string literals.
  auto decimais = [](const char* campo) {
    return [campo](const db::Field& f, QString& t, bool) {
      if (f.IsNull()) {
        t.clear();
        return;
      }
      const int casas = static_cast<int>(f.Owner().FieldByName(QLatin1String(campo)).AsInteger());
      t = os::FormatFloat(MascaraDecimais(casas), f.AsFloat());
    };
  };
  for (const char* preco : {"Preco", "PrecoDesc"}) queProduto->FieldByName(QLatin1String(preco)).OnGetText = decimais("DECVLR");
  queProduto->FieldByName(QStringLiteral("ESTOQUE")).OnGetText = decimais("DECQTD");
  queProduto->FieldByName(QStringLiteral("CODGRUPOPROD")).OnGetText = [](const db::Field& f, QString& t, bool) {
    const TDmTSI::TMascaraHierarquia& h = DmTSI().HierGrupoProd;
    // Without a value or a configured mask the code is shown as it is.
    t = f.IsNull() || h.Mascara.trimmed().isEmpty() ? f.AsString()
                                                    : FormataCodigoHierarquico(f.AsInteger(), h.Largura, h.Mascara);
  };
}

TfrmConsProd::~TfrmConsProd() {
  // Another window may have registered itself after this one was closed, so the pointer is cleared
  // only if it still refers to this object.
  if (Aberta() == this) Aberta() = nullptr;
}

void TfrmConsProd::FormCreate() {
  TfTovr1::FormCreate();
  TDmTSI& dm = DmTSI();
  queProduto->CodUsuario = dm.CodUsuLogado;
  // The key comes from the object name, so renaming the window in the constructor changes the key
  // under which the query works.
  queProduto->SetChave(objectName().toUpper());
  queProduto->Salva = true;
  Filtros->Inicializa(QStringLiteral("estPr1") + IntToStrZero(dm.CodUsuLogado, 4), windowTitle(), btnFiltros);
  // The server's date, not the workstation's, decides which table version is in force. It must be
  // set before queTabela opens and before pesTabelaExit passes it to quePreco.
  Hoje = dm.DataServidor();
  queTabela->ParamByName(QStringLiteral("HOJE")).SetAsDate(Hoje);
  queTabela->Open();
  // A table without a version is told and leaves the prices at 0.
  try {
    pesTabelaExit();
  } catch (const Exception& e) {
    ui::ShowMessage(QString::fromUtf8(e.what()));
  }
  CarregaConfiguracao();
  // The list opens at once only when no filter text holds a question mark. Otherwise opening is
  // left to FormShow, which tests the opposite condition, so the two do not both load the list on
  // start.
  if (!OffLine && !Filtros->PegaFiltros().contains(QLatin1Char('?'))) btnAplicarClick();
}

void TfrmConsProd::CarregaConfiguracao() {
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, kChave, linhas);
  // An empty result covers both a missing setting and one that OrdemValida refused. Any order that
  // mentions DESCRPROD is also reduced to the default, so a saved "DESCRPROD DESC" comes back
  // ascending.
  Ordem = OrdemValida(Valor(linhas, QStringLiteral("OrdProd")));
  if (Ordem.isEmpty() || Ordem.contains(QLatin1String("DESCRPROD"))) {
    Ordem = kOrdemPadrao;
    CampoBusca = QStringLiteral("DESCRPROD");
  } else {
    // The search runs on the first sort column without its direction: "MARCA DESC, CODPROD" gives
    // MARCA.
    CampoBusca = Ordem.section(QLatin1Char(','), 0, 0).section(QLatin1Char(' '), 0, 0);
  }
  localSalvo_ = Valor(linhas, QStringLiteral("Local")) == QLatin1String("S");
  // popLocalClick flips the mode, so it is called only when the saved choice was to work offline.
  if (localSalvo_) popLocalClick();
}

void TfrmConsProd::GravaConfiguracao() {
  // The window can close while the program is shutting down, and DmTSI must not be used once the
  // data module is gone.
  if (!DmTSIExiste()) return;
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, kChave, linhas);
  QStringList novas{QStringLiteral("OrdProd=") + QString(Ordem).replace(QLatin1Char(';'), QLatin1Char(','))};
  novas << QStringLiteral("Local=") + (OffLine ? QStringLiteral("S") : QStringLiteral("N"));
  dm.SalvarConfiguracao(dm.CodUsuLogado, kChave, novas);
}

void TfrmConsProd::FormShow() {
  pesProduto->clear();
  TDmEst& est = RegistroDmEst::Instancia();
  // The cost parameters are loaded before they are tested. When prices vary by location or
  // control, the user is told that this window does not show that detail, since its prices are
  // looked up by product code alone.
  est.CarregarParamCusto();
  if (est.ParamCusto.PrecoPorLoc || est.ParamCusto.PrecoPorCont) {
    QString local = DmTSI().ParamTexto(QStringLiteral("DESCRLOCAL")).trimmed();
    if (local.isEmpty()) local = QStringLiteral("Local");
    ui::ShowMessage(QStringLiteral("Esta tela não exibe preços por \"%1\" ou por \"CONTROLE\".").arg(local.toUpper()));
  }
  if (!OffLine && Filtros->PegaFiltros().contains(QLatin1Char('?'))) btnAplicarClick();
}

void TfrmConsProd::FormClose() {
  Ignora("TfrmConsProd", "as escolhas do usuário são só uma comodidade", [this] {
    GravaConfiguracao();
    queProduto->SalvarLista();
  });
}

void TfrmConsProd::closeEvent(QCloseEvent* e) {
  // Deletion after closing is deferred, so the pointer is released here already. A request
  // arriving in between then gets a new window instead of the one about to disappear.
  if (Aberta() == this) Aberta() = nullptr;
  TfTovr1::closeEvent(e);
}

void TfrmConsProd::pesTabelaExit() {
  const QString t = pesTabela->text().trimmed();
  // Empty text means table 0, "12" means table 12, and text that is not a whole number becomes -1,
  // which is still looked up like any other code.
  bool ok = t.isEmpty();
  const int codigo = t.isEmpty() ? 0 : t.toInt(&ok);
  CodTab = ok ? codigo : -1;
  // The old prices are dropped before the lookup, so a failure further on cannot leave the
  // previous table's prices on show under the new code.
  precos_.clear();
  precosLidos_ = false;
  NuTab.reset();
  quePreco->Close();
  quePreco->ParamByName(QStringLiteral("CODTAB")).SetAsInteger(CodTab);
  quePreco->ParamByName(QStringLiteral("HOJE")).SetAsDate(Hoje);
  quePreco->Open();
  if (!quePreco->Eof()) NuTab = quePreco->FieldByName(QStringLiteral("NUTAB")).AsInteger();
  quePreco->Close();
  if (NuTab) {
    // The whole version in one read, under the price routine's rule.
    try {
      precos_ = DmEst().ObtemPrecosVersao(static_cast<int>(*NuTab));
      // Set only after the read succeeded. Preco relies on it to tell a failed read, shown as
      // blank, from a product that has no price in the version, shown as 0.
      precosLidos_ = true;
    } catch (const std::exception& e) {
      // The failure shows, and the prices stay empty (not 0).
      const QString m = QString::fromUtf8(e.what());
      if (!m.contains(QLatin1String("more than"))) ui::ShowMessage(m);
    }
  }
  // The list is refreshed before the exception is thrown, so the grid already shows zero prices
  // when the user is told that the table was not found.
  Recalcula();
  if (!NuTab) throw Exception(QStringLiteral("Tabela não existe ou inativa."));
}

// There are three outcomes: no table version gives 0, a version whose prices could not be read
// gives no value, and a loaded version gives the product's price, or 0 if the product is not in
// it.
std::optional<num::Decimal> TfrmConsProd::Preco(int codProd) {
  if (!NuTab) return num::Decimal();
  if (!precosLidos_) return std::nullopt;
  return num::Decimal::De(precos_.value(codProd, 0.0));
}

std::optional<num::Decimal> TfrmConsProd::PrecoDesc(int codProd) {
  const std::optional<num::Decimal> p = Preco(codProd);
  if (!p) return std::nullopt;
  return p->Vezes(Fator);
}

void TfrmConsProd::Recalcula() {
  // The calculated prices again, on the same row (a reopening: the list's
  // statement and parameters are unchanged).
  if (!queProduto->Active()) return;
  // The position is a row number, not a product. It is restored only if the reopened list is still
  // long enough, as other users may have changed the data meanwhile.
  const int linha = queProduto->RecNo();
  queProduto->Close();
  queProduto->Open();
  if (linha > 0 && linha <= queProduto->RecordCount()) queProduto->SetRecNo(linha);
}

// Falls back to queProduto while the local query has not been created, so callers always receive a
// dataset but must check Active() themselves.
db::DataSet& TfrmConsProd::Lista() { return OffLine && tabProduto ? static_cast<db::DataSet&>(*tabProduto) : *queProduto; }

void TfrmConsProd::AbreLista() {
  queProduto->Close();
  // The statement is rebuilt from the base text on each opening, so filters and orders from
  // earlier openings do not pile up. The line count passed next, 8 for the base text, points the
  // filter to the end of the WHERE clause.
  queProduto->SQL = SQLProdutos();
  Filtros->AplicaFiltroQuery(*queProduto, static_cast<int>(queProduto->SQL.size()));
  Filtros->SetaDatas(*queProduto);
  SetaOrderBy(queProduto->SQL, Ordem);
  queProduto->Open();
  DBGrid1->SetDataSet(queProduto);
}

void TfrmConsProd::btnAplicarClick() {
  if (OffLine) return;
  // When MontaFiltro returns false, the list already on screen stays as it was.
  if (!Filtros->MontaFiltro()) return;
  AbreLista();
}

void TfrmConsProd::btnFiltrosClick() {
  if (OffLine) return;
  if (Filtros->exec() == ui::mrOk) btnAplicarClick();
}

void TfrmConsProd::btnCalcClick() {
  bool ok = false;
  const QString t = ediDesc->text().trimmed();
  const std::optional<num::Decimal> d = num::Decimal::DeTextoRegional(t);
  ok = d.has_value();
  // Turns the discount into a multiplier: 10 gives 1 - 10/100 = 0.9, so a price of 50 shows 45 as
  // PrecoDesc. A negative value raises the price, and text that is not a number gives 1, meaning
  // no discount. Decimal arithmetic avoids binary rounding in the factor.
  Fator = ok ? num::Decimal::Inteiro(1) - d->Dividido(num::Decimal::Inteiro(100)) : num::Decimal::Inteiro(1);
  Recalcula();
}

void TfrmConsProd::DBGrid1TitleButtonClick(const QString& campo) {
  const QString nome = campo.trimmed().toUpper();
  const QStringList& permitidas = OffLine ? ColunasLocais() : ColunasOrdenaveis();
  // Checked before Ordem and CampoBusca change, so a refused click leaves the current order and
  // search column intact.
  if (!permitidas.contains(nome)) throw Exception(kSemOrdem);
  Ordem = nome == QLatin1String("DESCRPROD") ? kOrdemPadrao : nome;
  CampoBusca = nome;
  // Offline the local query is reopened. Online the list is reopened only if it was open;
  // otherwise the new order waits for the next AbreLista.
  if (OffLine)
    AbreLocal();
  else if (queProduto->Active())
    AbreLista();
  pesProduto->clear();
  pesProduto->setFocus();
}

void TfrmConsProd::pesProdutoChange(const QString& texto) {
  db::DataSet& ds = Lista();
  if (!ds.Active() || texto.isEmpty()) return;
  // Searches the sort column by the start of the text in any letter case. With MARCA as the order,
  // typing "bo" looks for a brand beginning with those letters.
  ds.Locate({CampoBusca}, {texto}, db::loCaseInsensitive | db::loPartialKey);
  if (DBGrid1->model() && ds.CurrentRow() >= 0) DBGrid1->selectRow(ds.CurrentRow());
}

void TfrmConsProd::DBGrid1DblClick() {
  // FormDestino is set by DefineSolicitante. When the window was opened just for browsing there is
  // no receiver, and choosing a row does nothing.
  QObject* destino = FormDestino.data();
  if (!destino) return;
  db::DataSet& ds = Lista();
  if (!ds.Active() || ds.IsEmpty()) return;
  // The grid's selection can differ from the dataset's current record, so the record is moved to
  // the selected row before the code is read. Grid rows count from 0 and records from 1, hence the
  // added 1.
  if (DBGrid1->currentIndex().isValid() && DBGrid1->currentIndex().row() != ds.CurrentRow())
    ds.SetRecNo(DBGrid1->currentIndex().row() + 1);
  const qint64 codProd = ds.FieldByName(QStringLiteral("CODPROD")).AsInteger();
  // The requester's window is brought forward before the message goes out, so anything the
  // receiver displays appears over a visible window.
  if (FormRetorno) {
    FormRetorno->show();
    FormRetorno->raise();
  }
  try {
    // The message is tried first, and a false result leads to the same code being sent as a Qt
    // event. sendEvent delivers at once and does not take ownership, so the event can live on the
    // stack.
    if (!ui::EnviaMensagem(destino, ui::MSG_ESCOLHE_PRODUTO, 0, codProd, this)) {
      TEventoMensagemItens e(ui::MSG_ESCOLHE_PRODUTO);
      e.Parametro = codProd;
      QCoreApplication::sendEvent(destino, &e);
    }
  } catch (...) {
    // A receiver that throws is forgotten, so later choices do nothing until a new requester is
    // set.
    FormDestino = nullptr;
  }
}

void TfrmConsProd::AbreLocal() {
  TDmEstComercial& est = DmEst();
  if (est.PastaOffLine.isEmpty()) est.PastaOffLine = QDir(os::ProgramFolder()).filePath(QStringLiteral("offline"));
  QDir().mkpath(est.PastaOffLine);
  // The connection and the query are created once and reused by later calls. The query holds a
  // plain pointer to the connection, so local_ must not be replaced while tabProduto exists.
  if (!local_) {
    local_ = std::make_unique<db::Connection>(QStringLiteral("DV_CONSPROD_LOCAL"));
    db::ConnectionParams p;
    p.engine = db::Engine::SQLite;
    p.database = QDir(est.PastaOffLine).filePath(QStringLiteral("TGFPRO.db"));
    local_->Open(p);
  }
  if (!tabProduto) {
    tabProduto = new db::Query(this, local_.get());
    tabProduto->setObjectName(QStringLiteral("tabProduto"));
    // The local query does not go through DefineCampos, so its read-only flags and captions are
    // set here from the fields the statement returns.
    tabProduto->OnFieldsDefined = [](db::DataSet& ds) {
      for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
      ds.FieldByName(QStringLiteral("Preco")).DisplayLabel = QStringLiteral("Preço");
      ds.FieldByName(QStringLiteral("DESCRPROD")).DisplayLabel = QStringLiteral("Descrição");
      ds.FieldByName(QStringLiteral("CODPROD")).DisplayLabel = QStringLiteral("Código");
    };
  }
  tabProduto->Close();
  tabProduto->SQL = QStringList{
      QStringLiteral("SELECT DESCRPROD, REFERENCIA, CODPROD, PRECO AS Preco, MARCA, COMPLDESC, LOCALIZACAO, DECVLR, DECQTD"),
      QStringLiteral("FROM TGFPRO")};
  QString ordem = Ordem;
  SetaOrderBy(tabProduto->SQL, ordem.replace(QLatin1Char(';'), QLatin1Char(',')));
  tabProduto->Open();
  DBGrid1->SetDataSet(tabProduto);
}

void TfrmConsProd::popLocalClick() {
  // The flag changes first because the controls, Lista and the opening methods all depend on it.
  OffLine = !OffLine;
  popLocal->setChecked(OffLine);
  pesTabela->setEnabled(!OffLine);
  btnFiltros->setEnabled(!OffLine);
  btnAplicar->setEnabled(!OffLine);
  popAtualizarOffLIne->setEnabled(OffLine);
  if (OffLine) {
    pesTabela->setText(QStringLiteral("0"));
    // The local table sorts by fewer columns. The whole order text is compared, so CODGRUPOPROD
    // and also "MARCA DESC" go back to the default, while MARCA is kept.
    if (!Ordem.contains(QLatin1String("DESCRPROD")) && !ColunasLocais().contains(Ordem)) Ordem = kOrdemPadrao;
    TDmEstComercial& est = DmEst();
    if (est.PastaOffLine.isEmpty()) est.PastaOffLine = QDir(os::ProgramFolder()).filePath(QStringLiteral("offline"));
    QDir().mkpath(est.PastaOffLine);
    // The local file is refreshed before AbreLocal reads it, and popAtualizarOffLIneClick keeps
    // the same order.
    est.AtualizaProdutosOffLine(true, false);
    AbreLocal();
  } else {
    if (tabProduto) tabProduto->Close();
    AbreLista();
  }
}

void TfrmConsProd::popAtualizarOffLIneClick() {
  if (!OffLine) return;
  const int linha = tabProduto ? tabProduto->RecNo() : 0;
  DmEst().AtualizaProdutosOffLine(true, false);
  AbreLocal();
  // AbreLocal has created tabProduto by now, so it needs no null check here, unlike the read of
  // the position above.
  if (linha > 0 && linha <= tabProduto->RecordCount()) tabProduto->SetRecNo(linha);
}

void TfrmConsProd::popAdicionarFavoritos1Click() { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, this); }

bool TfrmConsProd::eventFilter(QObject* alvo, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return TfTovr1::eventFilter(alvo, e);
  auto* k = static_cast<QKeyEvent*>(e);
  db::DataSet& ds = Lista();
  // The arrow and page keys move through the list while the focus stays in the edit box, so the
  // user can type and browse without switching controls.
  if (alvo == pesProduto || alvo == ediDesc) {
    int passo = 0;
    switch (k->key()) {
      case Qt::Key_PageUp: passo = -10; break;
      case Qt::Key_PageDown: passo = 10; break;
      case Qt::Key_Up: passo = -1; break;
      case Qt::Key_Down: passo = 1; break;
      case Qt::Key_Return:
      case Qt::Key_Enter: Protegido([this] { DBGrid1DblClick(); }); return true;
      default: break;
    }
    // The emptiness test is also needed by std::clamp, whose upper limit must not be below 1. From
    // record 5, Page Up gives -5 and stops at 1; from record 95 of 100, Page Down gives 105 and
    // stops at 100.
    if (passo != 0 && ds.Active() && !ds.IsEmpty()) {
      const int alvoLinha = std::clamp(ds.RecNo() + passo, 1, ds.RecordCount());
      ds.SetRecNo(alvoLinha);
      DBGrid1->selectRow(alvoLinha - 1);
      return true;
    }
  } else if (alvo == DBGrid1 && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space)) {
    Protegido([this] { DBGrid1DblClick(); });
    return true;
  }
  return TfTovr1::eventFilter(alvo, e);
}

// Handles an Enter that no child control consumed, so it chooses the current product from
// elsewhere in the window too.
void TfrmConsProd::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    Protegido([this] { DBGrid1DblClick(); });
    return;
  }
  TfTovr1::keyPressEvent(e);
}

namespace {
namespace frmConsProd_cpp {

// The picker of the note items: the one open window, or a new one.
class TConsProdServico : public ::TfrmConsProd {
 public:
  using ::TfrmConsProd::TfrmConsProd;
  compras::TfrmConsProd& Janela() {
    // Looks for the open window first, then asks the main window to open one by class name, and
    // creates a window without a parent as a last resort. That last one is freed by its
    // delete-on-close attribute.
    if (compras::TfrmConsProd* j = compras::TfrmConsProd::Instancia()) return *j;
    if (ui::TJanelaPrincipal* p = ui::JanelaPrincipal())
      if (auto* j = qobject_cast<compras::TfrmConsProd*>(p->AbreTelaPorClasse(QStringLiteral("TfrmConsProd")))) return *j;
    return *new compras::TfrmConsProd(nullptr);
  }
  void DefineSolicitante(QObject* subForm) override {
    compras::TfrmConsProd& j = Janela();
    j.FormDestino = subForm;
    // A requester may be a plain object instead of a widget; then there is no window to return to
    // and only the message is sent.
    j.FormRetorno = qobject_cast<QWidget*>(subForm) ? qobject_cast<QWidget*>(subForm)->window() : nullptr;
  }
  void Exibe() override {
    compras::TfrmConsProd& j = Janela();
    j.show();
    j.raise();
    j.FormShow();
  }
};

}  // namespace frmConsProd_cpp
}  // namespace

void RegistraConsProd(TModeloMenu& modelo) {
  modelo.RegistraTela(11, kCodigoTelaConsProd,
                      {QStringLiteral("Comercial"), QStringLiteral("Consultas"), QStringLiteral("Consulta de produtos")},
                      QStringLiteral("TfrmConsProd"));
  // Hands back the open window instead of building a second one. The class name must stay equal to
  // the one used in RegistraTela above and in Janela, since the window is found by this text.
  ui::RegistraClasse(QStringLiteral("TfrmConsProd"), [](QWidget* p) -> QWidget* {
    if (TfrmConsProd* j = TfrmConsProd::Instancia()) return j;
    return new TfrmConsProd(p);
  });
  RegistroFrmConsProd::Registra([] { return new TConsProdServico(QCoreApplication::instance()); });
}

}  // namespace compras
