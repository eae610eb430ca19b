/*
 * Shows a partner's products in an upper grid and, for the selected product, its components in a
 * lower one, for viewing only. CarregaProdutos opens the product query for a partner code; each
 * scroll in it reopens the component query through AbreComponentes. Two static column tables feed
 * both the SELECT lists and the sorting, so a header click can only sort by a column found there.
 * Sorting rewrites the last SQL line and reopens the query, so the database does the ordering. The
 * chosen sort columns and the grids' layouts are stored per user when the dialog is destroyed.
 */
#include "commercial/partners/frmProdPParc.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/corTituloOrdem.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/tovr1DB.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/ClassRegistry.h"

namespace frmProdPParc {

using TColunas = QList<QPair<QString, QString>>;

// Pairs each result column name with its qualified SQL expression. Select emits the expressions
// without aliases, so the name must equal the part after the dot, or labels, sorting and the saved
// column stop matching the fields.
const TColunas& Produtos() {
  static const TColunas c{{QStringLiteral("CODPROD"), QStringLiteral("PAP.CODPROD")},
                          {QStringLiteral("DESCRPROD"), QStringLiteral("PRO.DESCRPROD")},
                          {QStringLiteral("CODGRUPOPROD"), QStringLiteral("PRO.CODGRUPOPROD")},
                          {QStringLiteral("DESCRGRUPOPROD"), QStringLiteral("GRU.DESCRGRUPOPROD")},
                          {QStringLiteral("CODVOL"), QStringLiteral("PRO.CODVOL")},
                          {QStringLiteral("CODPARCFORN"), QStringLiteral("PRO.CODPARCFORN")},
                          {QStringLiteral("NOMEPARC"), QStringLiteral("PAR.NOMEPARC")}};
  return c;
}

// CODVOL comes from the component row (ICP) here but from the product (PRO) in Produtos, so the
// same column name maps to different expressions in the two tables.
const TColunas& Componentes() {
  static const TColunas c{{QStringLiteral("CODMATPRIMA"), QStringLiteral("ICP.CODMATPRIMA")},
                          {QStringLiteral("DESCRPROD"), QStringLiteral("PRO.DESCRPROD")},
                          {QStringLiteral("CODGRUPOPROD"), QStringLiteral("PRO.CODGRUPOPROD")},
                          {QStringLiteral("DESCRGRUPOPROD"), QStringLiteral("GRU.DESCRGRUPOPROD")},
                          {QStringLiteral("CODVOL"), QStringLiteral("ICP.CODVOL")},
                          {QStringLiteral("CODLOCAL"), QStringLiteral("ICP.CODLOCAL")},
                          {QStringLiteral("DESCRLOCAL"), QStringLiteral("LOC.DESCRLOCAL")},
                          {QStringLiteral("CONTROLE"), QStringLiteral("ICP.CONTROLE")},
                          {QStringLiteral("CODETAPA"), QStringLiteral("ICP.CODETAPA")},
                          {QStringLiteral("NOMEETAPA"), QStringLiteral("ETA.NOMEETAPA")},
                          {QStringLiteral("VARIACAO"), QStringLiteral("ICP.VARIACAO")},
                          {QStringLiteral("CODPARCFORN"), QStringLiteral("PRO.CODPARCFORN")},
                          {QStringLiteral("NOMEPARC"), QStringLiteral("PAR.NOMEPARC")}};
  return c;
}

// Trims and uppercases the name before the search, so " codvol " finds "PRO.CODVOL" in Produtos.
// An empty result means the column is unknown; callers use that as their test before any text
// reaches an ORDER BY.
QString Expressao(const TColunas& c, const QString& coluna) {
  for (const auto& p : c)
    if (p.first == coluna.trimmed().toUpper()) return p.second;
  return QString();
}

QString Select(const TColunas& c) {
  QStringList l;
  for (const auto& p : c) l << p.second;
  return QStringLiteral("SELECT ") + l.join(QStringLiteral(", "));
}

// Works on the fields of an already defined dataset, so it is called from OnFieldsDefined. Every
// field becomes read-only, labelled or not; a label whose field is absent is skipped.
void Rotula(db::DataSet& ds, const QList<QPair<const char*, const char*>>& rotulos) {
  for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).ReadOnly = true;
  for (const auto& r : rotulos)
    if (db::Field* f = ds.FindField(QLatin1String(r.first))) f->DisplayLabel = QString::fromUtf8(r.second);
}

// Product groups and locations in their hierarchical form.
void Hierarquicos(db::DataSet& ds) {
  // The handlers keep this raw pointer, so the module must outlive the datasets. Without a module
  // the two codes keep their default text.
  TDmTSI* dm = basesForm::Modulo();
  if (!dm) return;
  if (db::Field* f = ds.FindField(QStringLiteral("CODGRUPOPROD")))
    f->OnGetText = [dm](const db::Field& c, QString& t, bool e) { dm->CODGRUPOPRODGetText(c, t, e); };
  if (db::Field* f = ds.FindField(QStringLiteral("CODLOCAL")))
    f->OnGetText = [dm](const db::Field& c, QString& t, bool e) { dm->CODLocGetText(c, t, e); };
}

// Replaces the sort instead of stacking a second one, which works only while ORDER BY is the last
// SQL line and starts that line. Anything appended after it would make the next call add another
// ORDER BY. With "PAP.CODPROD" and asc false the line becomes "ORDER BY PAP.CODPROD DESC".
void Ordena(db::Query& q, const QString& expressao, bool asc) {
  if (!q.SQL.isEmpty() && q.SQL.last().startsWith(QLatin1String("ORDER BY"))) q.SQL.removeLast();
  q.SQL << QStringLiteral("ORDER BY ") + expressao + (asc ? QString() : QStringLiteral(" DESC"));
}

}  // namespace frmProdPParc

TfrmProdPParc::TfrmProdPParc(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmProdPParc"));
  setWindowTitle(QStringLiteral("Produtos por parceiro"));
  TDmTSI* dm = basesForm::Modulo();
  queProd = new TTovQuery(this, dm ? &dm->dba : nullptr);
  queProd->setObjectName(QStringLiteral("queProd"));
  // The LEFT JOIN keeps products that have no supplier; a product without a matching group drops
  // out through the INNER JOIN.
  queProd->SQL = {frmProdPParc::Select(frmProdPParc::Produtos()), QStringLiteral("FROM TGFPAP PAP"),
                  QStringLiteral("INNER JOIN TGFPRO PRO ON PAP.CODPROD = PRO.CODPROD"),
                  QStringLiteral("INNER JOIN TGFGRU GRU ON GRU.CODGRUPOPROD = PRO.CODGRUPOPROD"),
                  QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = PRO.CODPARCFORN"),
                  QStringLiteral("WHERE PAP.CODPARC = :CODPARC")};
  queComp = new TTovQuery(this, dm ? &dm->dba : nullptr);
  queComp->setObjectName(QStringLiteral("queComp"));
  // A component row appears only if its product, location, stage and group all exist; only the
  // supplier may be missing.
  queComp->SQL = {frmProdPParc::Select(frmProdPParc::Componentes()), QStringLiteral("FROM TGFICP ICP"),
                  QStringLiteral("INNER JOIN TGFPRO PRO ON ICP.CODMATPRIMA = PRO.CODPROD"),
                  QStringLiteral("INNER JOIN TGFLOC LOC ON ICP.CODLOCAL = LOC.CODLOCAL"),
                  QStringLiteral("INNER JOIN TGFETA ETA ON ICP.CODETAPA = ETA.CODETAPA"),
                  QStringLiteral("INNER JOIN TGFGRU GRU ON GRU.CODGRUPOPROD = PRO.CODGRUPOPROD"),
                  QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = PRO.CODPARCFORN"),
                  QStringLiteral("WHERE ICP.CODPROD = :CODPROD")};
  // Each list keeps the user's column order and widths.
  for (const auto& [q, chave] : {std::pair{queProd, "fprpp"}, std::pair{queComp, "fprcp"}}) {
    // Without a module there is no user to save for, so saving is off. The separate keys keep the
    // two layouts apart.
    q->Salva = dm != nullptr;
    q->CodUsuario = dm ? dm->CodUsuLogado : 0;
    q->SetChave(QLatin1String(chave));
  }
  queProd->OnFieldsDefined = [](db::DataSet& ds) {
    frmProdPParc::Hierarquicos(ds);
    frmProdPParc::Rotula(ds, {{"CODPROD", "Cód.Produto"}, {"DESCRPROD", "Produto"}, {"CODGRUPOPROD", "Cód.Gupo"},
                              {"DESCRGRUPOPROD", "Grupo"}, {"CODVOL", "Unidade"}, {"CODPARCFORN", "Cód.Ref.Fornecedor"},
                              {"NOMEPARC", "Fornecedor"}});
  };
  queComp->OnFieldsDefined = [](db::DataSet& ds) {
    frmProdPParc::Hierarquicos(ds);
    frmProdPParc::Rotula(ds, {{"CODMATPRIMA", "Cód.Componente"}, {"DESCRPROD", "Componente"}, {"CODGRUPOPROD", "Cód.Grupo"},
                              {"DESCRGRUPOPROD", "Grupo"}, {"CODVOL", "Unidade"}, {"CODLOCAL", "Cód.Local"},
                              {"DESCRLOCAL", "Local"}, {"CONTROLE", "Controle"}, {"CODETAPA", "Cód.Etapa"},
                              {"NOMEETAPA", "Etapa"}, {"VARIACAO", "Variação"}, {"CODPARCFORN", "Cód.Ref.Fornecedor"},
                              {"NOMEPARC", "Fornecedor"}});
  };
  // Keeps the lower list in step with the selected product.
  queProd->AfterScroll = [this](db::DataSet&) { AbreComponentes(); };

  auto* raiz = new QVBoxLayout(pnlCentro);
  auto* divisor = new QSplitter(Qt::Vertical, pnlCentro);
  // Takes the grid pointer by reference because it fills in the member itself; the header code
  // below needs both grids to exist. A widget created with the splitter as parent is inserted into
  // it, so the call order sets top and bottom.
  auto painel = [divisor](const char* titulo, TTovGrade*& grade, const char* nome, db::Query* q) {
    auto* w = new QWidget(divisor);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(QString::fromUtf8(titulo), w));
    grade = new TTovGrade(w);
    grade->setObjectName(QLatin1String(nome));
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade->SetDataSet(q);
    l->addWidget(grade);
  };
  painel("  Produtos", griProd, "griProd", queProd);
  painel("  Componentes do Produto", griComp, "griComp", queComp);
  raiz->addWidget(divisor);
  btnOK->hide();
  btnCancela->setText(QStringLiteral("&Sair"));
  // The callback reads the sort column and direction when it is called, so a sort change needs
  // only a header repaint. It gives -1 for a header without a field.
  new TCorTituloOrdem(griProd->horizontalHeader(), [this](int secao) {
    const db::Field* f = griProd->CampoDaColuna(secao);
    return f ? CorTitulo(*f, ColunaProd, AscProd) : -1;
  });
  new TCorTituloOrdem(griComp->horizontalHeader(), [this](int secao) {
    const db::Field* f = griComp->CampoDaColuna(secao);
    return f ? CorTitulo(*f, ColunaComp, AscComp) : -1;
  });
  // griProdTitleClick throws for a column that can't be sorted, and Qt does not support exceptions
  // leaving a slot, hence the Protegido wrapper.
  connect(griProd->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
    Protegido([this, s] {
      if (db::Field* f = griProd->CampoDaColuna(s)) griProdTitleClick(f->FieldName());
    });
  });
  connect(griComp->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
    Protegido([this, s] {
      if (db::Field* f = griComp->CampoDaColuna(s)) griCompTitleClick(f->FieldName());
    });
  });
  FormCreate();
  // The saved sort columns, when they are columns of the lists.
  if (dm) {
    // Both names live in one settings entry, "frmcprc". A missing or unknown name leaves the
    // member's initial value in place.
    QStringList l;
    dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("frmcprc"), l);
    const QString p = basesForm::Preferencia(l, QStringLiteral("colunap")).trimmed().toUpper();
    const QString c = basesForm::Preferencia(l, QStringLiteral("colunac")).trimmed().toUpper();
    if (!frmProdPParc::Expressao(frmProdPParc::Produtos(), p).isEmpty()) ColunaProd = p;
    if (!frmProdPParc::Expressao(frmProdPParc::Componentes(), c).isEmpty()) ColunaComp = c;
  }
  // Only the column is stored, not the direction, so the lists start ascending. This adds the
  // first ORDER BY line before either query is opened.
  frmProdPParc::Ordena(*queProd, ExpressaoProd(ColunaProd), true);
  frmProdPParc::Ordena(*queComp, ExpressaoComp(ColunaComp), true);
}

// An exception leaving a destructor would end the program, so a failed save is dropped here.
TfrmProdPParc::~TfrmProdPParc() {
  try {
    SalvaConfiguracao();
  } catch (...) {
  }
}

// Falls back to the product code, so the ORDER BY always gets a valid expression.
QString TfrmProdPParc::ExpressaoProd(const QString& coluna) {
  const QString e = frmProdPParc::Expressao(frmProdPParc::Produtos(), coluna);
  return e.isEmpty() ? QStringLiteral("PAP.CODPROD") : e;
}

QString TfrmProdPParc::ExpressaoComp(const QString& coluna) {
  const QString e = frmProdPParc::Expressao(frmProdPParc::Componentes(), coluna);
  return e.isEmpty() ? QStringLiteral("ICP.CODMATPRIMA") : e;
}

// Remembers the code so that a header click can reload the same partner. The closing
// AbreComponentes call refreshes the lower list without relying on a scroll event from Open, for
// example when the partner has no products.
void TfrmProdPParc::CarregaProdutos(qint64 codParc) {
  codParc_ = codParc;
  queProd->Close();
  queProd->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  queProd->Open();
  AbreComponentes();
}

// With no current product the query runs for code -1, which replaces the previous product's
// components instead of leaving them on screen.
void TfrmProdPParc::AbreComponentes() {
  queComp->Close();
  queComp->ParamByName(QStringLiteral("CODPROD"))
      .SetAsInteger(queProd->Active() && !queProd->IsEmpty() ? queProd->FieldByName(QStringLiteral("CODPROD")).AsInteger()
                                                             : -1);
  queComp->Open();
}

// A click on the current sort column flips the direction; another column starts ascending. From
// CODPROD ascending, a click on CODPROD gives "ORDER BY PAP.CODPROD DESC", then one on DESCRPROD
// gives "ORDER BY PRO.DESCRPROD". An unknown column throws before any state changes.
void TfrmProdPParc::griProdTitleClick(const QString& coluna) {
  if (frmProdPParc::Expressao(frmProdPParc::Produtos(), coluna).isEmpty())
    throw Exception(QString::fromUtf8(textosForm::kImpossivelOrdenar));
  // Must run before ColunaProd is overwritten, or every click would look like a repeat.
  AscProd = ColunaProd == coluna ? !AscProd : true;
  ColunaProd = coluna;
  frmProdPParc::Ordena(*queProd, ExpressaoProd(coluna), AscProd);
  // The new order takes effect only by reopening. A list not yet opened just keeps the changed SQL
  // for its first load.
  if (queProd->Active()) CarregaProdutos(codParc_);
  griProd->horizontalHeader()->viewport()->update();
}

// Same rules as griProdTitleClick, but reopens only the components of the current product, leaving
// the upper list and its position alone.
void TfrmProdPParc::griCompTitleClick(const QString& coluna) {
  if (frmProdPParc::Expressao(frmProdPParc::Componentes(), coluna).isEmpty())
    throw Exception(QString::fromUtf8(textosForm::kImpossivelOrdenar));
  AscComp = ColunaComp == coluna ? !AscComp : true;
  ColunaComp = coluna;
  frmProdPParc::Ordena(*queComp, ExpressaoComp(coluna), AscComp);
  if (queComp->Active()) AbreComponentes();
  griComp->horizontalHeader()->viewport()->update();
}

// Returns -1 for a column that is not the sort column, 1 for ascending and 0 for descending.
int TfrmProdPParc::CorTitulo(const db::Field& campo, const QString& coluna, bool ascendente) const {
  if (campo.FieldName().compare(coluna, Qt::CaseInsensitive) != 0) return -1;
  return ascendente ? 1 : 0;
}

void TfrmProdPParc::SalvaConfiguracao() {
  // The flag is set before the work, so the settings are written at most once per dialog and a
  // failed attempt is not repeated.
  if (salvo_) return;
  salvo_ = true;
  TDmTSI* dm = basesForm::Modulo();
  // The dialog may be destroyed after the connection has closed; nothing is saved then.
  if (!dm || !dm->dba.Connected()) return;
  QStringList l;
  // Reads the stored entry again and changes just the two sort names, so other lines in it are
  // written back too.
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("frmcprc"), l);
  basesForm::GravaPreferencia(l, QStringLiteral("colunac"), ColunaComp);
  basesForm::GravaPreferencia(l, QStringLiteral("colunap"), ColunaProd);
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("frmcprc"), l);
  queProd->SalvarLista();
  queComp->SalvarLista();
}

// Must run before the dialog is requested by its class name. The widget passed in becomes the
// parent and so, under Qt's ownership rules, deletes the dialog.
void RegistraProdPParc() {
  ui::RegistraClasse(QStringLiteral("TfrmProdPParc"), [](QWidget* p) -> QWidget* { return new TfrmProdPParc(p); });
}
