/*
 * Shows sale prices by price table and validity date in a read-only grid, with the price that
 * applied before each one. The constructor sets the base SELECT, its fields and two helper
 * queries, then runs FormCreate, which notes where the base text ends, loads the commercial
 * parameters and restores the saved sort and interval. Applying the filter cuts the SQL back to
 * that base, appends conditions, grouping and order, and opens it. The calculated fields then look
 * up the earlier price through the shared queAnterior. Coluna and Ascendente carry the sort choice
 * between title clicks and the ORDER BY text.
 */
#include "pricing/frmVarPreProduto.h"

#include <QCoreApplication>
#include <QLabel>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/intervalos.h"
#include "base/rotinas.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Application.h"

namespace {
namespace frmVarPreProduto {

// One key serves both the grid layout and the saved sort and interval, so changing it leaves what
// users have already stored under it unread.
const char* const kVarPreProdutoChave = "estfvpve";

QString VarPreProdutoChave() { return QString::fromLatin1(kVarPreProdutoChave); }

}  // namespace frmVarPreProduto
}  // namespace

TfrmVarPreProduto::TfrmVarPreProduto(QWidget* parent) : TfrmVariacao(parent) {
  setObjectName(QStringLiteral("frmVarPreProduto"));
  setWindowTitle(QStringLiteral("Variação de Preços de Produtos"));
  setProperty("HelpContext", 480);
  // Qt deletes the object once the close is accepted, so a caller must not use its pointer after
  // that.
  setAttribute(Qt::WA_DeleteOnClose);
  // With no main data module the helper queries get a null connection; FormCreate opens queTabelas
  // only when the module exists and is connected.
  db::Connection* c = DmTSIExiste() ? &DmTSI().dba : nullptr;
  // The text stops inside the WHERE so that btnAplicarClick can append conditions beginning with
  // AND. MIN needs the GROUP BY added there, so this base cannot run alone. DTVIGOR is itself a
  // grouping column, so PRIMDTNEG equals the row's own date and serves as the cut-off for finding
  // the earlier price.
  dsetSingle->SQL = QStringList{
      QStringLiteral("SELECT TGFTAB.CODTAB, TGFEXC.CODPROD, TGFPRO.DESCRPROD, TGFTAB.DTVIGOR, TGFEXC.VLRVENDA,"),
      QStringLiteral("  TGFEXC.CODLOCAL, TGFEXC.CONTROLE, MIN(TGFTAB.DTVIGOR) AS PRIMDTNEG, TGFPRO.COMPLDESC"),
      QStringLiteral("FROM TGFEXC"),
      QStringLiteral("INNER JOIN TGFPRO ON TGFPRO.CODPROD = TGFEXC.CODPROD"),
      QStringLiteral("INNER JOIN TGFTAB ON TGFTAB.NUTAB = TGFEXC.NUTAB"),
      QStringLiteral("WHERE TGFEXC.TIPO = 'V'"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFPRO=TGFPRO */"),
      QStringLiteral("/* FIM CERTIFICACAO */")};
  // Inside the constructor this local type hides the inherited sort field of the same name.
  struct Coluna {
    const char* nome;
    db::FieldType tipo;
    int tamanho;
    const char* titulo;
    const char* origem;  // empty for calculated fields
  };
  const Coluna colunas[] = {
      {"CODPROD", db::FieldType::Integer, 0, "Cód.Produto", "TGFEXC.CODPROD"},
      {"DESCRPROD", db::FieldType::String, 40, "Produto", "TGFPRO.DESCRPROD"},
      {"CODTAB", db::FieldType::Integer, 0, "Tabela", "TGFTAB.CODTAB"},
      {"DTVIGOR", db::FieldType::Date, 0, "Dt.Vigor", "TGFTAB.DTVIGOR"},
      {"VLRVENDA", db::FieldType::Float, 0, "Preço", "TGFEXC.VLRVENDA"},
      {"VARIACAO", db::FieldType::Float, 0, "Variação %", ""},
      {"PRIMDTNEG", db::FieldType::Date, 0, "Primeiro Vigor", ""},
      {"CODLOCAL", db::FieldType::Integer, 0, "Cód. Local", "TGFEXC.CODLOCAL"},
      {"CONTROLE", db::FieldType::String, 11, "Controle", "TGFEXC.CONTROLE"},
      {"VLRANTERIOR", db::FieldType::Float, 0, "Preço anterior", ""},
      {"VARIACAOVLR", db::FieldType::Float, 0, "Variação do preço", ""},
      {"COMPLDESC", db::FieldType::String, 40, "Complemento", "TGFPRO.COMPLDESC"},
  };
  for (const Coluna& col : colunas) {
    const QString nome = QLatin1String(col.nome);
    // An empty origin cannot replace this test: PRIMDTNEG has none either, yet its value comes
    // from the query.
    const bool calculado = nome == QLatin1String("VARIACAO") || nome == QLatin1String("VLRANTERIOR") ||
                           nome == QLatin1String("VARIACAOVLR");
    db::Field& f = calculado ? dsetSingle->AddCalcField(nome, col.tipo)
                             : dsetSingle->AddField(nome, col.tipo, col.tamanho);
    // Titles carry accents and are decoded as UTF-8; names and origins are plain ASCII, for which
    // Latin-1 is enough.
    f.DisplayLabel = QString::fromUtf8(col.titulo);
    f.Origin = QLatin1String(col.origem);
    f.ReadOnly = true;
    // No display width: the grid sizes each column to its title and values.
  }
  // Hidden from the user but still needed in the row, because dsetSingleCalcFields passes it to
  // queAnterior.
  dsetSingle->FieldByName(QStringLiteral("PRIMDTNEG")).Visible = false;
  dsetSingle->FieldByName(QStringLiteral("VLRVENDA")).DisplayFormat = QStringLiteral("###,###,##0.00");
  dsetSingle->FieldByName(QStringLiteral("VLRVENDA")).OnGetText = &TfrmVarPreProduto::dsetSingleVLRVENDAGetText;
  for (const char* n : {"VARIACAO", "VLRANTERIOR", "VARIACAOVLR"})
    dsetSingle->FieldByName(QLatin1String(n)).DisplayFormat = QStringLiteral("###,###,##0.00");
  dsetSingle->OnCalcFields = [this](db::DataSet& ds) { dsetSingleCalcFields(ds); };

  queTabelas = new db::Query(this, c);
  queTabelas->setObjectName(QStringLiteral("queTabelas"));
  // TGFTAB can hold several NUTAB rows for one CODTAB, so the grouping gives the lookup one line
  // per code, with MAX settling on a single name.
  queTabelas->SQL = QStringList{QStringLiteral("SELECT MAX(NOMETAB) AS LOONOME, CODTAB FROM TGFTAB"),
                                QStringLiteral("GROUP BY CODTAB ORDER BY CODTAB")};
  queAnterior = new db::Query(this, c);
  queAnterior->setObjectName(QStringLiteral("queAnterior"));
  // The subquery finds the newest date before the row's own on which this table had a sale price
  // for the product, and the outer query reads the price of that date. With prices valid from days
  // 1, 10 and 20, the row of day 20 gets the price of day 10. If several NUTAB share that date,
  // the highest comes first and is the one read.
  queAnterior->SQL = QStringList{
      QStringLiteral("SELECT TGFEXC.VLRVENDA AS VLRANT FROM TGFEXC"),
      QStringLiteral("INNER JOIN TGFTAB ON TGFTAB.NUTAB = TGFEXC.NUTAB"),
      QStringLiteral("WHERE TGFEXC.TIPO = 'V' AND TGFEXC.CODPROD = :CODPROD AND TGFTAB.CODTAB = :CODTAB"),
      QStringLiteral("  AND TGFTAB.DTVIGOR = (SELECT MAX(T2.DTVIGOR) FROM TGFTAB T2"),
      QStringLiteral("    INNER JOIN TGFEXC E2 ON E2.NUTAB = T2.NUTAB"),
      QStringLiteral("    WHERE E2.TIPO = 'V' AND E2.CODPROD = :CODPROD AND T2.CODTAB = :CODTAB"),
      QStringLiteral("      AND T2.DTVIGOR < :PRIMDTNEG)"),
      QStringLiteral("ORDER BY TGFTAB.NUTAB DESC")};
  // Comes last because it uses the fields and queries built above. Called from a constructor, it
  // runs this class's version even if a further derived class overrides it.
  FormCreate();
}

void TfrmVarPreProduto::FormCreate() {
  // The base version counts the lines of dsetSingle->SQL into LinhasBase, so the base text must be
  // complete by now.
  TfrmVariacao::FormCreate();
  // The grid's layout is kept with the screen's settings.
  dsetSingle->SetChave(frmVarPreProduto::VarPreProdutoChave());
  // The second lookup picks price tables.
  labSegundo->setText(QStringLiteral("Tabela:"));
  pesSegundo->LookupField = QStringLiteral("CODTAB");
  pesSegundo->SetListTableDLG(queTabelas);
  if (DmTSIExiste() && DmTSI().dba.Connected()) {
    CriarDmProd();
    // Returns at once if the parameters are already loaded, and must precede the lines below that
    // read ParamComerciais.
    CarregarParamComerciais();
    dsetSingle->FieldByName(QStringLiteral("CODLOCAL")).Visible = ParamComerciais.Custo.PrecoPorLoc;
    dsetSingle->FieldByName(QStringLiteral("CONTROLE")).Visible = ParamComerciais.Custo.PrecoPorCont;
    db::Field& complemento = dsetSingle->FieldByName(QStringLiteral("COMPLDESC"));
    if (!ParamComerciais.DescrCompl.isEmpty()) complemento.DisplayLabel = ParamComerciais.DescrCompl;
    DmTSI().AdaptaCamposDataSet(*dsetSingle);
    pesProduto->SetListTableDLG(DmEst().quelTGFPRO);
    if (DmEst().quelTGFPRO && !DmEst().quelTGFPRO->Active()) DmEst().quelTGFPRO->Open();
    // Fills Coluna and the interval, so the check of Coluna further down has to come after it.
    CarregaPreferencias(frmVarPreProduto::VarPreProdutoChave());
    queTabelas->Open();
  }
  Ascendente = true;
  // A saved column survives only if it is still a field of this query. CODPROD in any letter case
  // is rewritten in capitals because TermoOrdem compares it exactly.
  if (Coluna.isEmpty() || Coluna.compare(QLatin1String("CODPROD"), Qt::CaseInsensitive) == 0 ||
      !dsetSingle->FindField(Coluna))
    Coluna = QStringLiteral("CODPROD");
  pesProduto->setFocus();
}

// Returns the order without its keyword. Sorting by CODPROD keeps the newest validity first within
// a product in both directions: descending gives "TGFEXC.CODPROD Desc, TGFTAB.DTVIGOR DESC". Other
// columns use their table-qualified origin when they have one, so VLRVENDA ascending gives
// "TGFEXC.VLRVENDA".
QString TfrmVarPreProduto::TermoOrdem(bool ascendente) const {
  if (Coluna.isEmpty() || Coluna == QLatin1String("CODPROD"))
    return QStringLiteral("TGFEXC.CODPROD") + (ascendente ? QString() : QStringLiteral(" Desc")) +
           QStringLiteral(", TGFTAB.DTVIGOR DESC");
  const db::Field* campo = dsetSingle->FindField(Coluna);
  const QString termo = campo && !campo->Origin.isEmpty() ? campo->Origin : Coluna;
  return termo + (ascendente ? QString() : QStringLiteral(" Desc"));
}

void TfrmVarPreProduto::btnAplicarClick() {
  TfrmVariacao::btnAplicarClick();
  TituloRelatorio = QStringLiteral("Variação de Preços de Produtos");
  ui::Ampulheta ampulheta;
  // An empty box gives an invalid QVariant, meaning no filter. Text such as "12a" raises while the
  // query is still untouched, so the rows on screen stay.
  auto codigo = [](const TPesqEdit* p, const char* oQue) -> QVariant {
    const QString t = p->text().trimmed();
    if (t.isEmpty()) return QVariant();
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok) throw Exception(QStringLiteral("Código inválido: %1 (%2).").arg(t, QString::fromUtf8(oQue)));
    return n;
  };
  const QVariant produto = codigo(pesProduto, "produto");
  const QVariant tabela = codigo(pesSegundo, "tabela");
  const TDateTime ini = gbIntervalo->Inicio();
  const TDateTime fim = gbIntervalo->Fim();

  // Cutting back to the base lines lets the filter be applied again and again without piling up
  // old conditions.
  dsetSingle->Close();
  while (dsetSingle->SQL.size() > LinhasBase) dsetSingle->SQL.removeLast();
  // A zero date means an open end. The condition is then left out, and the binding below repeats
  // the same test so that no parameter is set that the text lacks.
  if (ini != 0) dsetSingle->SQL << QStringLiteral("AND (TGFTAB.DTVIGOR >= :DATAINI )");
  if (fim != 0) dsetSingle->SQL << QStringLiteral("AND (TGFTAB.DTVIGOR <= :DATAFIM )");
  // Product and table codes are bound.
  if (produto.isValid()) dsetSingle->SQL << QStringLiteral("AND (TGFEXC.CODPROD = :CODPROD)");
  if (tabela.isValid()) dsetSingle->SQL << QStringLiteral("AND (TGFTAB.CODTAB = :CODTAB)");
  // SQL requires the plain columns of the SELECT here beside MIN, so a column added to the base
  // text must be added to this list too.
  dsetSingle->SQL << QStringLiteral(
      "GROUP BY TGFTAB.CODTAB,TGFEXC.CODPROD,TGFPRO.DESCRPROD,TGFTAB.DTVIGOR,TGFEXC.VLRVENDA,TGFEXC.CODLOCAL,"
      "TGFEXC.CONTROLE,TGFPRO.COMPLDESC");
  // Applying starts in ascending order, and Ascendente is set to match below, so the next click on
  // the same title turns it descending.
  dsetSingle->SQL << QStringLiteral(" ORDER BY ") + TermoOrdem(true);
  if (DmTSIExiste() && DmTSI().CodUsuLogado != 0) DmTSI().CertificaQuery(*dsetSingle, DmTSI().CodUsuLogado);
  if (ini != 0) dsetSingle->ParamByName(QStringLiteral("DATAINI")).SetAsDate(ini);
  if (fim != 0) dsetSingle->ParamByName(QStringLiteral("DATAFIM")).SetAsDate(fim);
  if (produto.isValid()) dsetSingle->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(produto.toLongLong());
  if (tabela.isValid()) dsetSingle->ParamByName(QStringLiteral("CODTAB")).SetAsInteger(tabela.toLongLong());
  Ascendente = true;

  // When both ends fall on the same day the rows would all repeat that date, so the column is
  // hidden; an interval with one open end shows it.
  if (ini != 0 || fim != 0)
    dsetSingle->FieldByName(QStringLiteral("DTVIGOR")).Visible = !(ini != 0 && fim != 0 && os::DateOf(ini) == os::DateOf(fim));
  // Columns pinned to one value by a filter are hidden, but the calculated fields still read them.
  dsetSingle->FieldByName(QStringLiteral("CODPROD")).Visible = !produto.isValid();
  dsetSingle->FieldByName(QStringLiteral("DESCRPROD")).Visible = !produto.isValid();
  dsetSingle->FieldByName(QStringLiteral("CODTAB")).Visible = !tabela.isValid();
  dsetSingle->Open();
}

// Runs queAnterior for the row being calculated, so a large result means as many extra queries. A
// price of 110 after 100 gives 100 as the earlier price, 10 as the difference and 10.00 as the
// percentage.
void TfrmVarPreProduto::dsetSingleCalcFields(db::DataSet& ds) {
  queAnterior->Close();
  queAnterior->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(ds.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  queAnterior->ParamByName(QStringLiteral("CODTAB")).SetAsInteger(ds.FieldByName(QStringLiteral("CODTAB")).AsInteger());
  queAnterior->ParamByName(QStringLiteral("PRIMDTNEG")).SetAsDate(ds.FieldByName(QStringLiteral("PRIMDTNEG")).AsDateTime());
  queAnterior->Open();
  const double anterior = queAnterior->IsEmpty() ? 0 : queAnterior->FieldByName(QStringLiteral("VLRANT")).AsFloat();
  queAnterior->Close();
  const double preco = ds.FieldByName(QStringLiteral("VLRVENDA")).AsFloat();
  db::Field& variacao = ds.FieldByName(QStringLiteral("VARIACAO"));
  // Zero stands both for no earlier price and for an earlier price of zero. The percentage is then
  // left null, avoiding a division by zero, while the difference equals the full price.
  if (anterior != 0)
    variacao.SetAsFloat(Arredonda((preco / anterior - 1) * 100, 2));
  else
    variacao.Clear();
  ds.FieldByName(QStringLiteral("VLRANTERIOR")).SetAsFloat(anterior);
  ds.FieldByName(QStringLiteral("VARIACAOVLR")).SetAsFloat(preco - anterior);
}

// Refuses columns the database cannot order by, such as calculated fields, which do not exist in
// the SQL. The refusal comes before Coluna changes, so the former sort stays in force.
void TfrmVarPreProduto::griDetalheTitleButtonClick(db::Field& campo) {
  const db::FieldType t = campo.DataType();
  if (campo.IsCalculated() || t == db::FieldType::Blob || t == db::FieldType::Memo)
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  if (campo.FieldName().compare(Coluna, Qt::CaseInsensitive) != 0)
    Ascendente = true;
  else
    Ascendente = !Ascendente;
  Coluna = campo.FieldName().toUpper();
  Reordena(TermoOrdem(Ascendente));
}

// Being static, it reaches the row's product through the field's owner. A null price shows as
// blank rather than zero, and the field's own format is used when the product gives no mask.
void TfrmVarPreProduto::dsetSingleVLRVENDAGetText(const db::Field& campo, QString& texto, bool) {
  if (campo.IsNull()) {
    texto.clear();
    return;
  }
  QString mascara;
  if (DmTSIExiste())
    mascara = CriarDmProd().MascDecVlr(static_cast<int>(campo.Owner().FieldByName(QStringLiteral("CODPROD")).AsInteger()));
  if (mascara.isEmpty()) mascara = campo.DisplayFormat;
  texto = os::FormatFloat(mascara, campo.AsFloat());
}

void TfrmVarPreProduto::FormClose() {
  TfrmVariacao::FormClose();
  // Nothing is saved once the application object is being destroyed. Otherwise the interval is
  // taken from the boxes as they stand, applied or not.
  if (!QCoreApplication::closingDown())
    Ignora("TfrmVarPreProduto::FormClose", "the user's sort and interval are a convenience; the screen closes anyway",
           [this] { SalvaPreferencias(frmVarPreProduto::VarPreProdutoChave()); });
}
