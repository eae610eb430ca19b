/*
 * Builds the query set of the commercial stock module: code lists with display texts, one-row
 * detail queries, parameterised sums for other modules and one stored procedure. The constructor
 * registers the routines, creates the queries and only then calls DmEstCreate, which records the
 * SQL line that each detail query will have rewritten. AbreParceiro, AbreProduto and AbreServico
 * replace that line with a bound code and reopen the query, unless it already shows the row.
 * DmEst() hands out the module through the registry and registers this class first when the
 * registry's instance is of another one. Parameters such as the location name come from the shared
 * ParamComerciais, loaded before each use here.
 */
#include "pricing/dmEstComercial.h"

#include <functional>
#include <utility>
#include <vector>

#include "base/DmTSI.h"
#include "base/hierarquia.h"
#include "base/listas.h"
#include "base/listasfiscais.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmTPVTaxas.h"
#include "pricing/paramComerciais.h"
#include "pricing/rotinasComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"

namespace {
namespace dmEstComercial {

using GetText = std::function<void(const db::Field&, QString&, bool)>;
using SetText = std::function<void(db::Field&, const QString&)>;

// A display handler (and optionally an entry handler) for one column.
struct TextoCampo {
  // Column name as the query returns it, alias included. Only the pointer is kept, so it has to be
  // a string literal or other text that outlives the query.
  const char* campo;
  // An empty handler (nullptr) means that the field keeps its own behaviour for that direction.
  GetText get;
  SetText set;
};

// Gives the columns of the query their display texts each time it opens
// (the fields are made at opening).
void AnexaTextos(db::Query* q, std::vector<TextoCampo> textos) {
  // The list is moved into the closure, so the handlers live as long as the event itself. All
  // columns of a query go in one call, because the event is assigned and not added to.
  q->AfterOpen = [textos = std::move(textos)](db::DataSet& ds) {
    for (const TextoCampo& t : textos) {
      db::Field* f = ds.FindField(QLatin1String(t.campo));
      // A column that the SELECT does not return is skipped without an error, so a misspelt name
      // in a list shows up only as a missing display text.
      if (!f) continue;
      if (t.get) f->OnGetText = t.get;
      if (t.set) f->OnSetText = t.set;
    }
  };
}

// This factory and the ones after it adapt the shared text functions to the handler signature and
// drop the bool argument. They hold no state, so one query may use the same handler for several
// columns.
GetText SimNao() {
  return [](const db::Field& f, QString& t, bool) { t = TextoSimNao(f); };
}
// Entry side of SimNao: GravaSimNao receives the field and the typed text and does the storing, so
// the handler itself checks nothing.
SetText GravaSN() {
  return [](db::Field& f, const QString& t) { GravaSimNao(f, t); };
}
GetText FisicaJuridica() {
  return [](const db::Field& f, QString& t, bool) { t = TextoFisicaJuridica(f); };
}
GetText Conceito() {
  return [](const db::Field& f, QString& t, bool) { t = TextoConceito(f); };
}
GetText Analitico() {
  return [](const db::Field& f, QString& t, bool) { t = TextoAnaliticoSintetico(f); };
}
SetText GravaAnalitico() {
  return [](db::Field& f, const QString& t) { GravaAnaliticoSintetico(f, t); };
}
GetText TipContEst() {
  return [](const db::Field& f, QString& t, bool) { TipContEstGetText(f, t); };
}
SetText GravaTipContEst() {
  return [](db::Field& f, const QString& t) { TipContEstSetText(f, t); };
}
// The mask is captured by reference, not copied. The argument must therefore outlive the query,
// which holds for the members of dm_ passed here, and a mask changed later is used the next time a
// text is asked for.
GetText Hierarquico(const TDmTSI::TMascaraHierarquia& tipo) {
  return [&tipo](const db::Field& f, QString& t, bool) {
    // A null code shows as empty text; without the test it would go to the formatter as a number
    // and could look like a real code.
    t = f.IsNull() ? QString() : FormataCodigoHierarquico(f.AsInteger(), tipo.Largura, tipo.Mascara);
  };
}

// The line of the detail query that selects its one row: searched from the
// last line backwards; 0 when none holds the text.
int LinhaCodigo(const QStringList& sql, const QString& texto) {
  // Going backwards finds the closing condition even if an earlier line, such as the column list,
  // holds the same text. In quedCli, with seven lines, "CODPARC =" is found at index 6.
  for (int i = sql.size() - 1; i >= 0; --i)
    if (sql[i].contains(texto, Qt::CaseInsensitive)) return i;
  // Callers depend on the text being present, since 0 is also a real index, that of the SELECT
  // line.
  return 0;
}

// Rewrites the recorded line with the code bound as a parameter and opens
// the query again. A code that is not an integer is bound as typed: the
// database answers it as it answers any other value of the wrong kind.
void PosicionaDetalhe(db::Query& q, int linha, const QString& coluna, const QString& codigo) {
  // The query is closed before its SQL changes, and the parameter is bound only after the new line
  // has brought it into the text.
  q.Close();
  // Both marks receive the column, so CODPARC gives "AND CODPARC = :CODPARC". The new line still
  // sits at the same index, so the recorded position serves the next call too.
  q.SQL[linha] = QStringLiteral("AND %1 = :%1").arg(coluna);
  bool ok = false;
  // The whole text has to be a number: "15" is bound as the integer 15 and "007" as 7, while "15A"
  // sets ok to false and goes on as text.
  const qint64 n = codigo.toLongLong(&ok);
  if (ok)
    q.ParamByName(coluna).SetAsInteger(n);
  else
    q.ParamByName(coluna).SetAsString(codigo);
  // A code without a row still leaves the query open, only empty; callers have to test IsEmpty
  // before reading fields.
  q.Open();
}

// Tells whether the open detail already stands on the code. The comparison is by text: "007" does
// not match a row showing 7, so such a code runs the query again. A closed or empty query gives
// false.
bool MostraCodigo(const db::Query& q, const QString& coluna, const QString& codigo) {
  if (!q.Active()) return false;
  const db::Field* f = q.FindField(coluna);
  return f && !q.IsEmpty() && f->AsString().trimmed() == codigo;
}

}  // namespace dmEstComercial
}  // namespace

// ---- code lists ----------------------------------------------------------------------

QString DescrAtualEstTerc(const QString& codigo) {
  // The letters work in pairs: P adds to and R subtracts from own stock held by third parties, T
  // adds to and D subtracts from third-party stock held by the company. N touches neither, and a
  // code outside the list comes back unchanged.
  if (codigo == QLatin1String("N")) return QStringLiteral("Não controla");
  if (codigo == QLatin1String("P")) return QStringLiteral("Somar ao estoque próprio em poder de terceiros");
  if (codigo == QLatin1String("R")) return QStringLiteral("Subtrair do estoque próprio em poder de terceiros");
  if (codigo == QLatin1String("T")) return QStringLiteral("Somar ao Estoque de terceiros em poder da empresa");
  if (codigo == QLatin1String("D")) return QStringLiteral("Subtrair do Estoque de terceiros em poder da empresa");
  return codigo;
}

// The table is built on the first call and kept. An unlisted code is returned as it came, and
// DescrUsoProdGetText uses exactly that to recognise it, so a text equal to its own code must not
// be added here.
QString DescrUsoProd(const QString& codigo) {
  static const QHash<QString, QString> textos = {
      {QStringLiteral("1"), QStringLiteral("Subproduto")},
      {QStringLiteral("2"), QStringLiteral("Prod.Intermediário")},
      {QStringLiteral("B"), QStringLiteral("Brinde")},
      {QStringLiteral("C"), QStringLiteral("Consumo")},
      {QStringLiteral("D"), QStringLiteral("Revenda (por Fórmula)")},
      {QStringLiteral("E"), QStringLiteral("Embalagem")},
      {QStringLiteral("F"), QStringLiteral("Brinde (NF)")},
      {QStringLiteral("I"), QStringLiteral("Imobilizado")},
      {QStringLiteral("M"), QStringLiteral("Matéria Prima")},
      {QStringLiteral("O"), QStringLiteral("Outros insumos")},
      {QStringLiteral("P"), QStringLiteral("Em Processo")},
      {QStringLiteral("R"), QStringLiteral("Revenda")},
      {QStringLiteral("S"), QStringLiteral("Serviço")},
      {QStringLiteral("T"), QStringLiteral("Terceiros")},
      {QStringLiteral("V"), QStringLiteral("Venda (Fabricação Própria)")},
  };
  return textos.value(codigo, codigo);
}

// Turns the letter of BASENUMERACAO into the numbering key, for example "V" into VENDA. The
// comparison is exact, so a lower-case letter or one with blanks around it is not found.
QString ChaveNumeracao(const QString& letra) {
  static const QHash<QString, QString> chaves = {
      {QStringLiteral("P"), QStringLiteral("PEDVEN")},     {QStringLiteral("V"), QStringLiteral("VENDA")},
      {QStringLiteral("T"), QStringLiteral("TOP")},        {QStringLiteral("Q"), QStringLiteral("REQUIS")},
      {QStringLiteral("D"), QStringLiteral("DEVVEN")},     {QStringLiteral("L"), QStringLiteral("LOTEPRODUC")},
      {QStringLiteral("O"), QStringLiteral("PEDCOM")},     {QStringLiteral("C"), QStringLiteral("COMPRA")},
      {QStringLiteral("E"), QStringLiteral("DEVCOM")},     {QStringLiteral("S"), QStringLiteral("SEMNUM")},
      {QStringLiteral("I"), QStringLiteral("IMP-")},       {QStringLiteral("A"), QStringLiteral("DAV")},
  };
  const auto it = chaves.constFind(letra);
  // Unlike the description lists, an unknown or empty letter raises here: returning the letter
  // itself would hand the caller a key that is not in the table. A new letter needs its entry
  // above.
  if (it == chaves.constEnd())
    throw Exception(QStringLiteral("Base de numeração: \"%1\" não prevista na aplicação.\r\n"
                                   "Corrija a coluna BASENUMERACAO da tabela TGFTOP (tipos de operação) e importe-a de novo.")
                        .arg(letra));
  return it.value();
}

// Codes outside the lists leave the text as it was.
void DescrUsoProdGetText(const db::Field& campo, QString& texto, bool) {
  const QString c = campo.AsString();
  // A null or empty column leaves the text that was passed in, just as an unlisted code does.
  if (c.isEmpty()) return;
  const QString d = DescrUsoProd(c);
  if (d != c) texto = d;
}

// Null is treated as 0, and every number outside 1 to 7 clears the text. This differs from
// DescrUsoProdGetText, where an unknown code leaves the text alone.
void TDmEstComercial::queLTGFTPVSUBTIPOVENDAGetText(const db::Field& campo, QString& texto, bool) {
  switch (campo.IsNull() ? 0 : campo.AsInteger()) {
    case 1: texto = QStringLiteral("A vista"); break;
    case 2: texto = QStringLiteral("A prazo"); break;
    case 3: texto = QStringLiteral("Parcelada"); break;
    case 4: texto = QStringLiteral("Cheque pré-datado"); break;
    case 5: texto = QStringLiteral("Crediário"); break;
    case 6: texto = QStringLiteral("Financeira"); break;
    case 7: texto = QStringLiteral("Cartão de Crédito"); break;
    default: texto.clear();
  }
}

// Describes at which level the stock of a product group is validated. Empty and unlisted letters
// leave the text as it was. Only the letter L needs loaded parameters.
void TDmEstComercial::quelTGFGRUVALESTGetText(const db::Field& campo, QString& texto, bool) {
  const QString c = campo.AsString();
  if (c.isEmpty()) return;
  if (c == QLatin1String("A")) texto = QStringLiteral("Pela EMPRESA, mas aceita");
  else if (c == QLatin1String("E")) texto = QStringLiteral("Pela EMPRESA");
  else if (c == QLatin1String("G")) texto = QStringLiteral("Pela soma de TODAS AS EMPRESAS");
  else if (c == QLatin1String("L")) {
    // DescrLocal is the name this installation gives to a stock location, so the parameters have
    // to be loaded before the text is put together.
    CarregarParamComerciais();
    texto = QStringLiteral("Pela EMPRESA/%1").arg(ParamComerciais.DescrLocal);
  } else if (c == QLatin1String("N")) texto = QStringLiteral("Não valida");
  else if (c == QLatin1String("S")) texto = QStringLiteral("Pelo GRUPO DE EMPRESAS");
}

// Only 1 and -1 have a meaning of their own; null and any other number show as neutral.
void TDmEstComercial::quelTSIEVESINALGetText(const db::Field& campo, QString& texto, bool) {
  const qint64 sinal = campo.IsNull() ? 0 : campo.AsInteger();
  texto = sinal == 1 ? QStringLiteral("1-Receita") : sinal == -1 ? QStringLiteral("-1-Despesa")
                                                                 : QStringLiteral("0-Neutro");
}

// Turns the chosen label back into its stored letter, for example "Bom" into B. The match includes
// case and accents, and a text outside the five labels leaves the field unchanged instead of
// clearing it.
void TDmEstComercial::quelMotoristaSITUACAOSetText(db::Field& campo, const QString& texto) {
  static const QHash<QString, QString> letras = {
      {QStringLiteral("Péssimo"), QStringLiteral("P")}, {QStringLiteral("Regular"), QStringLiteral("R")},
      {QStringLiteral("Bom"), QStringLiteral("B")},     {QStringLiteral("Ótimo"), QStringLiteral("O")},
      {QStringLiteral("Excelente"), QStringLiteral("E")}};
  const auto it = letras.constFind(texto);
  if (it != letras.constEnd()) campo.SetAsString(it.value());
}

// Everything but F counts as a company here, a null column included.
void TDmEstComercial::quelMotoristaTIPPESSOAGetText(const db::Field& campo, QString& texto, bool) {
  texto = campo.AsString() == QLatin1String("F") ? QStringLiteral("Física") : QStringLiteral("Jurídica");
}

// ---- creation ------------------------------------------------------------------------

TDmEstComercial::TDmEstComercial(TDmTSI& dm, QObject* dono) : TDmEst(dono), dm_(dm) {
  // The steps of the constructor depend on their order: DmEstCreate reads the SQL of the detail
  // queries and passes the finished module to the certification, so it has to run after all the
  // queries exist.
  RegistraRotinasPreco();
  RegistraRotinasEstoque();
  CriaConsultasCadastro();
  CriaConsultasPrecos();
  CriaConsultasEstoque();
  DmEstCreate();
}

TDmEstComercial::~TDmEstComercial() { DmEstDestroy(); }

// Creates the register lists, the one-row details and the queries that other modules open with
// parameters. The SQL is kept as separate lines on purpose: the detail methods replace a line by
// its index and the certification markers need lines of their own.
void TDmEstComercial::CriaConsultasCadastro() {
  TDmTSI& dm = dm_;
  // Gives every query below the same owner and the same database module, so that only the name and
  // the SQL differ.
  auto nova = [this, &dm](const char* nome, const QStringList& sql) { return NovaConsultaComercial(this, dm, nome, sql); };

  // CODPARC has two meanings in this table. With PROPRIO = 'S' it is a company code and the name
  // comes from TSIEMP, otherwise a partner code read in TGFPAR. A vehicle with PROPRIO 'S' and
  // CODPARC 3 thus shows company 3 even if a partner 3 exists. The left joins keep vehicles whose
  // owner is not found.
  quelTGFVEI = nova("quelTGFVEI",
                    {QStringLiteral("SELECT VEI.PLACA AS LOONOME, VEI.MARCAMODELO, VEI.COR, VEI.CODVEICULO,"),
                     QStringLiteral("  VEI.ANOFABRIC, VEI.PESOMAX, VEI.PROPRIO, VEI.M3MAX, VEI.CODPARC,"),
                     QStringLiteral("  CASE WHEN VEI.PROPRIO = 'S' THEN EMP.NOMEFANTASIA ELSE PAR.NOMEPARC END"
                                    " AS NOMEPROPRIETARIO,"),
                     QStringLiteral("  VEI.ATIVO, VEI.CODMOTORISTA"),
                     QStringLiteral("FROM TGFVEI VEI"),
                     QStringLiteral("LEFT JOIN TSIEMP EMP ON EMP.CODEMP = VEI.CODPARC"),
                     QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = VEI.CODPARC"),
                     QStringLiteral("WHERE COALESCE(VEI.ATIVO, 'S') <> 'N'"),
                     QStringLiteral("ORDER BY VEI.PLACA")});
  dmEstComercial::AnexaTextos(quelTGFVEI, {{"PROPRIO", dmEstComercial::SimNao(), nullptr}, {"ATIVO", dmEstComercial::SimNao(), nullptr}});
  // The left join keeps load orders that have no vehicle yet; their LOONOME is then null.
  quelTGFORD = nova("quelTGFORD", {QStringLiteral("SELECT ORD.ORDEMCARGA, ORD.CODEMP, ORD.CODVEICULO, VEI.PLACA AS LOONOME"),
                                   QStringLiteral("FROM TGFORD ORD"),
                                   QStringLiteral("LEFT JOIN TGFVEI VEI ON VEI.CODVEICULO = ORD.CODVEICULO"),
                                   QStringLiteral("ORDER BY ORD.CODEMP, ORD.ORDEMCARGA")});
  quelTGFVOL = nova("quelTGFVOL", {QStringLiteral("SELECT DESCRVOL AS LOONOME, CODVOL FROM TGFVOL ORDER BY CODVOL")});
  quelTGFOBS = nova("quelTGFOBS", {QStringLiteral("SELECT OBSERVACAO AS LOONOME, CODOBSPADRAO, QTDLINHAS FROM TGFOBS"),
                                   QStringLiteral("ORDER BY CODOBSPADRAO")});
  // The text column of this list is the percentage and not the description, which comes separately
  // as DESCRICAO.
  quelTGFIPI = nova("quelTGFIPI",
                    {QStringLiteral("SELECT PERCENTUAL AS LOONOME, CODIPI, CODFISIPI, DESCRICAO, VLRPAUTA FROM TGFIPI"),
                     QStringLiteral("ORDER BY CODIPI")});
  // This list and the next split one table at code 8000: 5102 appears here, 8001 in quelTGFCFPS,
  // and code 0 in both. The two conditions have to change together.
  quelTGFCFO = nova("quelTGFCFO", {QStringLiteral("SELECT DESCRCFO AS LOONOME, CODCFO FROM TGFCFO"),
                                   QStringLiteral("WHERE CODCFO < 8000"), QStringLiteral("ORDER BY CODCFO")});
  // CODCFO is returned under the name CODCFPS, so code that reads this list has to ask for that
  // column name.
  quelTGFCFPS = nova("quelTGFCFPS", {QStringLiteral("SELECT DESCRCFO AS LOONOME, CODCFO AS CODCFPS FROM TGFCFO"),
                                     QStringLiteral("WHERE CODCFO = 0 OR CODCFO >= 8000"), QStringLiteral("ORDER BY CODCFO")});
  // The two marker comments have to stay whole lines between the WHERE and the ORDER BY, because
  // the visibility conditions of the user are put between them. A null ATIVO counts as active.
  quelTGFLOC = nova("quelTGFLOC",
                    {QStringLiteral("SELECT TGFLOC.DESCRLOCAL AS LOONOME, TGFLOC.CODLOCAL, TGFLOC.INCSOBREIRF,"),
                     QStringLiteral("  TGFLOC.ANALITICO, TGFLOC.GRAU, TGFLOC.CODLOCALPAI"),
                     QStringLiteral("FROM TGFLOC"),
                     QStringLiteral("WHERE COALESCE(TGFLOC.ATIVO, 'S') = 'S'"),
                     QStringLiteral("/* INICIO CERTIFICACAO TGFLOC=TGFLOC */"),
                     QStringLiteral("/* FIM CERTIFICACAO */"),
                     QStringLiteral("ORDER BY TGFLOC.CODLOCAL")});
  dmEstComercial::AnexaTextos(quelTGFLOC, {{"CODLOCAL", dmEstComercial::Hierarquico(dm_.HierLocal), nullptr},
                           {"ANALITICO", dmEstComercial::Analitico(), nullptr}});
  // There is no filter on ATIVO, so inactive products are listed as well. WHERE 1 = 1 excludes
  // nothing; it is there so that a condition placed between the markers has a WHERE to extend.
  quelTGFPRO = nova("quelTGFPRO",
                    {QStringLiteral("SELECT TGFPRO.DESCRPROD AS LOONOME, TGFPRO.CODPROD, TGFPRO.REFERENCIA,"),
                     QStringLiteral("  TGFPRO.CODVOL, TGFPRO.MARCA, TGFPRO.COMPLDESC, TGFPRO.USOPROD,"),
                     QStringLiteral("  TGFPRO.LOCALIZACAO, TGFPRO.QTDEMB, TGFPRO.TIPCONTEST, TGFPRO.TITCONTEST,"),
                     QStringLiteral("  TGFPRO.LISCONTEST, TGFPRO.ORIGPROD, TGFPRO.REFFORN, TGFPRO.CODGRUPOPROD"),
                     QStringLiteral("FROM TGFPRO"),
                     QStringLiteral("WHERE 1 = 1"),
                     QStringLiteral("/* INICIO CERTIFICACAO TGFPRO=TGFPRO */"),
                     QStringLiteral("/* FIM CERTIFICACAO */"),
                     QStringLiteral("ORDER BY TGFPRO.DESCRPROD")});
  dmEstComercial::AnexaTextos(quelTGFPRO, {{"USOPROD", DescrUsoProdGetText, nullptr}, {"TIPCONTEST", dmEstComercial::TipContEst(), nullptr}});
  // Shared by two lists of product groups, so a change to the columns or the filter reaches both.
  // Group 0 is left out.
  const QStringList sqlGrupos = {QStringLiteral("SELECT TGFGRU.DESCRGRUPOPROD AS LOONOME, TGFGRU.CODGRUPOPROD,"),
                                 QStringLiteral("  TGFGRU.VALEST, TGFGRU.ANALITICO, TGFGRU.CODGRUPAI, TGFGRU.GRAU"),
                                 QStringLiteral("FROM TGFGRU"),
                                 QStringLiteral("WHERE COALESCE(TGFGRU.ATIVO, 'S') = 'S' AND TGFGRU.CODGRUPOPROD <> 0")};
  quelTGFGRU = nova("quelTGFGRU", sqlGrupos + QStringList{QStringLiteral("/* INICIO CERTIFICACAO TGFGRU=TGFGRU */"),
                                                          QStringLiteral("/* FIM CERTIFICACAO */"),
                                                          QStringLiteral("ORDER BY TGFGRU.CODGRUPOPROD")});
  // Same groups as quelTGFGRU but without the markers, so the certification has no place to add
  // the visibility rules and the list is not narrowed by user.
  quelTGFGRUsint = nova("quelTGFGRUsint", sqlGrupos + QStringList{QStringLiteral("ORDER BY TGFGRU.CODGRUPOPROD")});
  // The VALEST handler is wrapped in a lambda with this because its text may need the loaded
  // parameters; the module therefore has to outlive both queries.
  for (db::Query* q : {quelTGFGRU, quelTGFGRUsint})
    dmEstComercial::AnexaTextos(q, {{"CODGRUPOPROD", dmEstComercial::Hierarquico(dm_.HierGrupoProd), nullptr},
                    {"VALEST", [this](const db::Field& f, QString& t, bool e) { quelTGFGRUVALESTGetText(f, t, e); },
                     nullptr},
                    {"ANALITICO", dmEstComercial::Analitico(), nullptr}});
  // The table keeps several versions of a negotiation type, told apart by DHALTER, and only the
  // latest of each is listed: with versions of January and March, the March row alone appears.
  // Inactive types stay in the list and show their state in ATIVO.
  quelTGFTPV = nova("quelTGFTPV",
                    {QStringLiteral("SELECT TPV.DESCRTIPVENDA AS LOONOME, TPV.CODTIPVENDA, TPV.DHALTER,"),
                     QStringLiteral("  TPV.SUBTIPOVENDA, TPV.ATIVO"),
                     QStringLiteral("FROM TGFTPV TPV"),
                     QStringLiteral("WHERE TPV.CODTIPVENDA <> 0"),
                     QStringLiteral("AND TPV.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTPV T2"
                                    " WHERE T2.CODTIPVENDA = TPV.CODTIPVENDA)"),
                     QStringLiteral("ORDER BY TPV.CODTIPVENDA")});
  dmEstComercial::AnexaTextos(quelTGFTPV, {{"SUBTIPOVENDA", queLTGFTPVSUBTIPOVENDAGetText, nullptr}, {"ATIVO", dmEstComercial::SimNao(), nullptr}});
  quelTGFFOR = nova("quelTGFFOR", {QStringLiteral("SELECT DESCRFORM AS LOONOME, CODFORMPREC FROM TGFFOR"),
                                   QStringLiteral("ORDER BY CODFORMPREC")});
  // Two queries share this text so that each has its own cursor: moving or closing one does not
  // disturb whoever reads the other.
  const QStringList sqlServicos = {
      QStringLiteral("SELECT DESCRPROD AS LOONOME, CODPROD, CODVOL, TIPCONTEST, CODGRUPOPROD FROM TGFPRO"),
      QStringLiteral("WHERE USOPROD = 'S' AND COALESCE(ATIVO, 'S') = 'S'"), QStringLiteral("ORDER BY DESCRPROD")};
  quedTGFServ = nova("quedTGFServ", sqlServicos);
  quelTGFServ = nova("quelTGFServ", sqlServicos);
  for (db::Query* q : {quedTGFServ, quelTGFServ}) dmEstComercial::AnexaTextos(q, {{"TIPCONTEST", dmEstComercial::TipContEst(), nullptr}});
  quelTGFTransp = nova("quelTGFTransp",
                       {QStringLiteral("SELECT PAR.NOMEPARC AS LOONOME, PAR.CODPARC, PAR.RAZAOSOCIAL, PAR.TIPPESSOA,"),
                        QStringLiteral("  PAR.CGC_CPF, PAR.CODEND, PAR.NUMEND, PAR.COMPLEMENTO, PAR.CODBAI, PAR.CEP,"),
                        QStringLiteral("  PAR.CODCID, CID.NOMECID, CID.UF, PAR.CLIENTE, PAR.FORNECEDOR,"),
                        QStringLiteral("  PAR.TRANSPORTADORA, PAR.VENDEDOR, PAR.SITUACAO"),
                        QStringLiteral("FROM TGFPAR PAR"),
                        QStringLiteral("LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID"),
                        QStringLiteral("WHERE PAR.TRANSPORTADORA = 'S' AND COALESCE(PAR.ATIVO, 'S') = 'S'"),
                        QStringLiteral("ORDER BY PAR.NOMEPARC")});
  dmEstComercial::AnexaTextos(quelTGFTransp, {{"TIPPESSOA", dmEstComercial::FisicaJuridica(), nullptr},
                              {"CLIENTE", dmEstComercial::SimNao(), nullptr},
                              {"FORNECEDOR", dmEstComercial::SimNao(), nullptr},
                              {"TRANSPORTADORA", dmEstComercial::SimNao(), nullptr},
                              {"VENDEDOR", dmEstComercial::SimNao(), nullptr},
                              {"SITUACAO", dmEstComercial::Conceito(), nullptr}});
  quedTGFHCO = nova("quedTGFHCO", {QStringLiteral("SELECT DESCRHIST AS LOONOME, CODHIST FROM TGFHCO ORDER BY CODHIST")});
  quedTGFHTE = nova("quedTGFHTE",
                    {QStringLiteral("SELECT DESCRHIST AS LOONOME, CODHIST, COBRANCA FROM TGFHTE ORDER BY CODHIST")});
  // DESCREVENTO is selected twice, so it can be read both as LOONOME and under its own name.
  quelTSIEVE = nova("quelTSIEVE", {QStringLiteral("SELECT DESCREVENTO AS LOONOME, CODEVENTO, DESCREVENTO, GRUPO, SINAL"),
                                   QStringLiteral("FROM TSIEVE ORDER BY CODEVENTO")});
  dmEstComercial::AnexaTextos(quelTSIEVE, {{"SINAL", quelTSIEVESINALGetText, nullptr}});
  // As with the services, one text feeds two independent queries over the active routes.
  const QStringList sqlRotas = {QStringLiteral("SELECT DESCRROTA AS LOONOME, CODROTA, DISTANCIA FROM TGFROT"),
                                QStringLiteral("WHERE COALESCE(ATIVO, 'S') = 'S'"), QStringLiteral("ORDER BY CODROTA")};
  quelTGFROT = nova("quelTGFROT", sqlRotas);
  quedTGFROTA = nova("quedTGFROTA", sqlRotas);
  quelPlanos = nova("quelPlanos", {QStringLiteral("SELECT NOMEPLANO AS LOONOME, CODPLANO FROM TGFPLA ORDER BY CODPLANO")});
  // Lists the products whose code occurs as CODGAR. EXISTS returns a product once even when
  // several TGFGAR rows point to it, where a join would repeat it.
  quelExtensaoGarantia =
      nova("quelExtensaoGarantia",
           {QStringLiteral("SELECT PRO.DESCRPROD AS LOONOME, PRO.CODPROD FROM TGFPRO PRO"),
            QStringLiteral("WHERE EXISTS (SELECT 1 FROM TGFGAR GAR WHERE GAR.CODGAR = PRO.CODPROD)"),
            QStringLiteral("ORDER BY PRO.DESCRPROD")});
  // The test on ATIVO has no COALESCE here, so a row with a null ATIVO is left out, while lists
  // such as quelTGFROT would keep it.
  quelTGFTCF = nova("quelTGFTCF",
                    {QStringLiteral("SELECT NOMETAB AS LOONOME, CODTCF, CODPARC, VLRTAC, VLRBOL, VLRSEG, TAXAJUR"),
                     QStringLiteral("FROM TGFTCF WHERE ATIVO = 'S'"), QStringLiteral("ORDER BY CODTCF")});
  quelTGFGENERO = nova("quelTGFGENERO", {QStringLiteral("SELECT DESCRICAO AS LOONOME, CODIGO FROM TGFSTG"),
                                         QStringLiteral("WHERE CHAVE = 1"), QStringLiteral("ORDER BY CODIGO")});
  quelTGFLST = nova("quelTGFLST", {QStringLiteral("SELECT DESCRLST AS LOONOME, CODLST, CODLSTPAI, GRAU, ANALITICO"),
                                   QStringLiteral("FROM TGFLST WHERE COALESCE(ATIVO, 'S') = 'S'"),
                                   QStringLiteral("ORDER BY CODLST")});
  dmEstComercial::AnexaTextos(quelTGFLST, {{"CODLST", dmEstComercial::Hierarquico(dm_.HierListaServico), nullptr},
                                           {"ANALITICO", dmEstComercial::Analitico(), nullptr}});
  quelTGFCAV = nova("quelTGFCAV", {QStringLiteral("SELECT DESCRCAV AS LOONOME, CODCAV, CODCAVPAI, GRAU, ANALITICO"),
                                   QStringLiteral("FROM TGFCAV WHERE COALESCE(ATIVO, 'S') = 'S'"),
                                   QStringLiteral("ORDER BY CODCAV")});
  // The codes of this list are formatted with the mask of the stock locations, so a change to
  // HierLocal alters both displays.
  dmEstComercial::AnexaTextos(quelTGFCAV, {{"CODCAV", dmEstComercial::Hierarquico(dm_.HierLocal), nullptr}, {"ANALITICO", dmEstComercial::Analitico(), nullptr}});
  quelTGAMTP = nova("quelTGAMTP",
                    {QStringLiteral("SELECT DESCRMOTIVO AS LOONOME, CODMOTIVO, CODMOTIVOPAI, GRAU, ANALITICO, ATIVO"),
                     QStringLiteral("FROM TGAMTP WHERE COALESCE(ATIVO, 'S') = 'S'"), QStringLiteral("ORDER BY CODMOTIVO")});
  // Unlike most lists here, this one also receives entry handlers, which turn the text typed for
  // ANALITICO and ATIVO back into stored letters.
  dmEstComercial::AnexaTextos(quelTGAMTP, {{"ANALITICO", dmEstComercial::Analitico(), dmEstComercial::GravaAnalitico()}, {"ATIVO", dmEstComercial::SimNao(), dmEstComercial::GravaSN()}});
  quelimo = nova("quelimo", {QStringLiteral("SELECT DESCRMOTIVO AS LOONOME, CODMOTIVO FROM TGFIMO ORDER BY CODMOTIVO")});
  quelTPQQU1 = nova("quelTPQQU1",
                    {QStringLiteral("SELECT DESCRQUEST AS LOONOME, CODQUEST, ATIVO, PODEFECHARORDCARG, PODEOBS"),
                     QStringLiteral("FROM TPQQU1 ORDER BY CODQUEST")});
  dmEstComercial::AnexaTextos(quelTPQQU1, {{"ATIVO", dmEstComercial::SimNao(), nullptr},
                           {"PODEFECHARORDCARG", dmEstComercial::SimNao(), nullptr},
                           {"PODEOBS", dmEstComercial::SimNao(), nullptr}});
  quelCanal = nova("quelCanal", {QStringLiteral("SELECT DESCRCANAL AS LOONONE, CODCANAL, PRIORIDADE FROM TGFCCV"),
                                 QStringLiteral("ORDER BY PRIORIDADE, CODCANAL")});
  quelMotorista = nova("quelMotorista",
                       {QStringLiteral("SELECT PAR.NOMEPARC AS LOONOME, PAR.CODPARC, PAR.TIPPESSOA, PAR.CGC_CPF,"),
                        QStringLiteral("  PAR.ATIVO, PAR.SITUACAO"),
                        QStringLiteral("FROM TGFPAR PAR"),
                        QStringLiteral("WHERE PAR.MOTORISTA = 'S' AND COALESCE(PAR.ATIVO, 'S') = 'S'"),
                        QStringLiteral("ORDER BY PAR.NOMEPARC")});
  dmEstComercial::AnexaTextos(quelMotorista, {{"TIPPESSOA", quelMotoristaTIPPESSOAGetText,
                               [](db::Field& f, const QString& t) { f.SetAsString(t); }},
                              {"ATIVO", dmEstComercial::SimNao(), dmEstComercial::GravaSN()},
                              {"SITUACAO", dmEstComercial::Conceito(), quelMotoristaSITUACAOSetText}});
  quelTGFTDP = nova("quelTGFTDP",
                    {QStringLiteral("SELECT DESCRICAO AS LOONOME, CODTIPDESC, DESCRICAO, ATIVO, ORDEM, PERCDESCMIN,"),
                     QStringLiteral("  PERCDESCMAX FROM TGFTDP"), QStringLiteral("WHERE ATIVO = 'S'"),
                     QStringLiteral("ORDER BY CODTIPDESC")});
  dmEstComercial::AnexaTextos(quelTGFTDP, {{"ATIVO", dmEstComercial::SimNao(), nullptr}});

  // Detail of one partner, product or service: the last line is the one
  // AbreParceiro / AbreProduto / AbreServico rewrite.
  quedCli = nova("quedCli",
                 {QStringLiteral("SELECT CODPARC, NOMEPARC, RAZAOSOCIAL, TIPPESSOA, CGC_CPF, IDENTINSCESTAD, CODCID,"),
                  QStringLiteral("  CODEND, NUMEND, COMPLEMENTO, CODBAI, CEP, TELEFONE, EMAIL, CODTIPPARC, CODVEND,"),
                  QStringLiteral("  CODTAB, CLIENTE, FORNECEDOR, TRANSPORTADORA, VENDEDOR, MOTORISTA, ATIVO,"),
                  QStringLiteral("  BLOQUEAR, SIMPLES, SITUACAO, LIMCRED, PRAZOPAG"),
                  QStringLiteral("FROM TGFPAR"),
                  QStringLiteral("WHERE 1 = 1"),
                  QStringLiteral("AND CODPARC = 0")});
  dmEstComercial::AnexaTextos(quedCli, {{"TIPPESSOA", dmEstComercial::FisicaJuridica(), nullptr},
                        {"CLIENTE", dmEstComercial::SimNao(), nullptr},
                        {"FORNECEDOR", dmEstComercial::SimNao(), nullptr},
                        {"TRANSPORTADORA", dmEstComercial::SimNao(), nullptr},
                        {"VENDEDOR", dmEstComercial::SimNao(), nullptr},
                        {"MOTORISTA", dmEstComercial::SimNao(), nullptr},
                        {"ATIVO", dmEstComercial::SimNao(), nullptr},
                        {"BLOQUEAR", dmEstComercial::SimNao(), nullptr}});
  // As with the partner, code 0 in the last line only holds the place until AbreProduto replaces
  // it. Any new condition belongs above that line.
  quedPro = nova("quedPro",
                 {QStringLiteral("SELECT CODPROD, DESCRPROD, COMPLDESC, REFERENCIA, MARCA, CODVOL, CODGRUPOPROD, USOPROD,"),
                  QStringLiteral("  TIPCONTEST, TITCONTEST, USALOCAL, BALANCA, DECQTD, DECVLR, PESOBRUTO, PESOLIQ,"),
                  QStringLiteral("  QTDEMB, ATIVO"),
                  QStringLiteral("FROM TGFPRO"),
                  QStringLiteral("WHERE 1 = 1"),
                  QStringLiteral("AND CODPROD = 0")});
  dmEstComercial::AnexaTextos(quedPro, {{"USALOCAL", dmEstComercial::SimNao(), nullptr}, {"BALANCA", dmEstComercial::SimNao(), nullptr}});
  // The condition USOPROD = 'S' stays when the last line is rewritten, so the code of a product
  // that is not a service opens an empty result.
  quedServ = nova("quedServ",
                  {QStringLiteral("SELECT CODPROD, DESCRPROD, COMPLDESC, CODVOL, CODGRUPOPROD, USOPROD, TIPCONTEST,"),
                   QStringLiteral("  TITCONTEST, ATIVO"),
                   QStringLiteral("FROM TGFPRO"),
                   QStringLiteral("WHERE USOPROD = 'S'"),
                   QStringLiteral("AND CODPROD = 0")});
  dmEstComercial::AnexaTextos(quedServ, {{"TIPCONTEST", dmEstComercial::TipContEst(), dmEstComercial::GravaTipContEst()}});

  // Form settings of the logged user. The events do the work: the user is bound before each
  // opening, new rows receive that user, and each post is written to the database at once. Code
  // that uses this query does not set CODUSU itself.
  queDBI = nova("queDBI", {QStringLiteral("SELECT CODUSU, FORM, CONF FROM TSICONF WHERE CODUSU = :CODUSU")});
  queDBI->RequestLive = true;
  // Changes are held in a cache until ApplyUpdates, so without the AfterPost handler a post would
  // stay in memory only.
  queDBI->SetCachedUpdates(true);
  queDBI->OnNewRecord = [this](db::DataSet& ds) { queDBINewRecord(ds); };
  queDBI->BeforeOpen = [this](db::DataSet& ds) { queDBIBeforeOpen(ds); };
  queDBI->AfterPost = [this](db::DataSet& ds) { queDBIAfterPost(ds); };

  // Queries that other modules open with their own parameters.
  queSomaIte = nova(
      "queSomaIte",
      {QStringLiteral("SELECT"),
       QStringLiteral("  SUM(ITE.VLRTOT + COALESCE(ITE.VLRIPI, 0) - COALESCE(ITE.VLRDESC, 0) - COALESCE(ITE.VLRREPRED, 0))"
                      " AS SOMA,"),
       QStringLiteral("  SUM(COALESCE(ITE.BASESUBSTIT, 0)) AS SOMABASESUBSTIT,"),
       QStringLiteral("  SUM(COALESCE(ITE.BASESUBSTIT, 0) + COALESCE(ITE.VLRREPRED, 0)) AS SOMABASESUBSTITSEMRED,"),
       QStringLiteral("  SUM(COALESCE(ITE.VLRSUBST, 0)) AS SOMAVLRSUBST,"),
       QStringLiteral("  SUM(CASE WHEN ITE.USOPROD = 'D' THEN 0 ELSE COALESCE(ITE.VLRDESC, 0) END) AS SOMADESCONTO,"),
       QStringLiteral("  SUM(COALESCE(ITE.BASEIPI, 0)) AS SOMABASEIPI,"),
       QStringLiteral("  SUM(COALESCE(ITE.VLRIPI, 0)) AS SOMAVLRIPI,"),
       QStringLiteral("  SUM(COALESCE(ITE.BASEICMS, 0)) AS SOMABASEICMS,"),
       QStringLiteral("  SUM(COALESCE(ITE.VLRICMS, 0)) AS SOMAVLRICMS,"),
       QStringLiteral("  SUM(CASE WHEN COALESCE(ITE.VLRCUS, 0) = 0 THEN ITE.VLRTOT ELSE ITE.VLRCUS * ITE.QTDNEG END"
                      " + COALESCE(ITE.VLRIPI, 0)) AS SOMAPRECO,"),
       QStringLiteral("  SUM(CASE WHEN ITE.USOPROD = 'D' THEN ITE.VLRTOT + COALESCE(ITE.VLRIPI, 0)"
                      " - COALESCE(ITE.VLRDESC, 0) - COALESCE(ITE.VLRREPRED, 0) ELSE 0 END) AS SOMAMP,"),
       QStringLiteral("  SUM(CASE WHEN ITE.USOPROD = 'D' THEN 0 ELSE COALESCE(ITE.VLRREPRED, 0) END) AS SOMADESCONTORED,"),
       QStringLiteral("  SUM(CASE WHEN COALESCE(ITE.VLRSUBST, 0) = 0 THEN COALESCE(ITE.BASEICMS, 0)"
                      " + COALESCE(ITE.VLRIPI, 0) ELSE 0 END) AS SOMASEMST,"),
       QStringLiteral("  SUM(CASE WHEN COALESCE(ITE.VLRSUBST, 0) = 0 THEN COALESCE(ITE.VLRICMS, 0) ELSE 0 END)"
                      " AS SOMAICMSSEMST,"),
       QStringLiteral("  SUM(CASE WHEN ITE.USOPROD = 'S' THEN COALESCE(ITE.CUSTO, 0) * ITE.QTDNEG ELSE 0 END)"
                      " AS SOMACUSTOSERV,"),
       QStringLiteral("  SUM(CASE WHEN ITE.USOPROD IN ('S', 'D') THEN 0 ELSE COALESCE(ITE.CUSTO, 0) * ITE.QTDNEG END)"
                      " AS SOMACUSTOPROD,"),
       QStringLiteral("  SUM(CASE WHEN ITE.USOPROD = 'S' THEN ITE.VLRTOT + COALESCE(ITE.VLRIPI, 0)"
                      " - COALESCE(ITE.VLRDESC, 0) - COALESCE(ITE.VLRREPRED, 0) ELSE 0 END) AS SOMASERVICO,"),
       QStringLiteral("  MIN(ITE.CODCFO) AS MINCODCFO,"),
       QStringLiteral("  MAX(ITE.CODCFO) AS MAXCODCFO,"),
       QStringLiteral("  /* não pode encostar o fecha parenteses no end */"),
       QStringLiteral("  SUM(CASE WHEN ITE.USOPROD = 'D' THEN COALESCE(ITE.BASEICMS, 0) ELSE 0 END ) AS SOMABASEICMSMP,"),
       QStringLiteral("  SUM(CASE WHEN ITE.USOPROD = 'D' THEN COALESCE(ITE.VLRICMS, 0) ELSE 0 END ) AS SOMAVLRICMSMP,"),
       QStringLiteral("  SUM(CASE WHEN ITE.USOPROD = 'D' THEN COALESCE(ITE.BASESUBSTIT, 0) ELSE 0 END )"
                      " AS SOMABASESUBSTITMP,"),
       QStringLiteral("  SUM(CASE WHEN ITE.USOPROD = 'D' THEN COALESCE(ITE.VLRSUBST, 0) ELSE 0 END ) AS SOMAVLRSUBSTMP"),
       QStringLiteral("FROM TGFITE ITE"),
       QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0")});
  // Sums of a note with three optional filters. APENASDESCPERMITIDO 'S' keeps products with
  // DESCMAX above 0, COMPROMOCAO 'N' drops promotional items, and COMKIT 'N' drops items that
  // TGFVAR ties to another line of the same note. Any other letter switches a filter off, while a
  // null parameter leaves it on, since the comparison is then unknown. For SOMAPRECO, VLRCUS 12
  // with QTDNEG 10 and VLRIPI 10 gives 130.
  queSomaITEDesc = nova(
      "queSomaITEDesc",
      {QStringLiteral("SELECT"),
       QStringLiteral("  SUM(ITE.VLRTOT + COALESCE(ITE.VLRIPI, 0) - COALESCE(ITE.VLRDESC, 0) - COALESCE(ITE.VLRREPRED, 0))"
                      " AS SOMA,"),
       QStringLiteral("  SUM(CASE WHEN COALESCE(ITE.VLRCUS, 0) = 0 THEN ITE.VLRTOT ELSE ITE.VLRCUS * ITE.QTDNEG END"
                      " + COALESCE(ITE.VLRIPI, 0)) AS SOMAPRECO"),
       QStringLiteral("FROM TGFITE ITE"),
       QStringLiteral("INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
       QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0"),
       QStringLiteral("AND (:APENASDESCPERMITIDO <> 'S' OR COALESCE(PRO.DESCMAX, 0) > 0)"),
       QStringLiteral("AND (:COMPROMOCAO <> 'N' OR (ITE.NUPROMOCAO IS NULL AND ITE.CODPROMO IS NULL"
                      " AND COALESCE(PRO.PROMOCAO, 'N') = 'N'))"),
       QStringLiteral("AND (:COMKIT <> 'N' OR NOT EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA"
                      " AND VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIA = ITE.SEQUENCIA"
                      " AND VAR.SEQUENCIAORIG <> ITE.SEQUENCIA))")});
  // The tax is rounded per row before adding, so it matches the values of the items and not the
  // tax on the total: two bases of 10.03 at 18% give 1.81 each, 3.62 together, while 20.06 at once
  // would give 3.61. The columns ending in MP repeat the sums for items with USOPROD 'D'.
  queSomaDIN = nova(
      "queSomaDIN",
      {QStringLiteral("SELECT"),
       QStringLiteral("  SUM(DIN.BASERED) AS BASEICMS,"),
       QStringLiteral("  SUM(ROUND(CAST(DIN.BASERED * DIN.ALIQUOTANORMAL / 100 AS NUMERIC(18, 6)), 2)) AS VLRICMS,"),
       QStringLiteral("  SUM(CASE WHEN ITE.USOPROD = 'D' THEN DIN.BASERED ELSE 0 END) AS BASEICMSMP,"),
       QStringLiteral("  SUM(CASE WHEN ITE.USOPROD = 'D'"
                      " THEN ROUND(CAST(DIN.BASERED * DIN.ALIQUOTANORMAL / 100 AS NUMERIC(18, 6)), 2)"
                      " ELSE 0 END) AS VLRICMSMP"),
       QStringLiteral("FROM TGFDIN DIN"),
       QStringLiteral("INNER JOIN TGFITE ITE ON ITE.NUNOTA = DIN.NUNOTA AND ITE.SEQUENCIA = DIN.SEQUENCIA"),
       QStringLiteral("WHERE DIN.NUNOTA = :NUNOTA AND DIN.CODIMP = 1 AND DIN.CODINC < 3")});
  // Average unit value per negotiation day, newest day first, so the first row is the latest one.
  // The average is weighted by quantity: 10 units at 5 and 30 at 7, without discount or taxes and
  // with INDITENS 1, give 260 / 40 = 6.5. CODTIPOPER 0 accepts every operation type, and the
  // HAVING keeps days with a zero quantity out of the division.
  queUltVlr = nova(
      "queUltVlr",
      {QStringLiteral("SELECT CAB.DTNEG,"),
       QStringLiteral("  SUM((ITE.QTDNEG * ITE.VLRUNIT - COALESCE(ITE.VLRDESC, 0) + COALESCE(ITE.VLRIPI, 0)"
                      " + COALESCE(ITE.VLRSUBST, 0)) * VCA.INDITENS) / SUM(ITE.QTDNEG) AS VLRUNIT"),
       QStringLiteral("FROM TGFITE ITE"),
       QStringLiteral("INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
       QStringLiteral("INNER JOIN VGFCAB VCA ON VCA.NUNOTA = CAB.NUNOTA"),
       QStringLiteral("WHERE ITE.CODPROD = :CODPROD AND CAB.TIPMOV = :TIPMOV"),
       QStringLiteral("AND (:CODTIPOPER = 0 OR CAB.CODTIPOPER = :CODTIPOPER)"),
       QStringLiteral("GROUP BY CAB.DTNEG"),
       QStringLiteral("HAVING SUM(ITE.QTDNEG) <> 0"),
       QStringLiteral("ORDER BY CAB.DTNEG DESC")});
  queTGFVOA = nova("queTGFVOA",
                   {QStringLiteral("SELECT DIVIDEMULTIPLICA, QUANTIDADE, CODVOL, M3, CODBARRA FROM TGFVOA"),
                    QStringLiteral("WHERE CODPROD = :CODPROD"), QStringLiteral("ORDER BY DIVIDEMULTIPLICA, CODVOL")});
  queUnidCad = nova("queUnidCad", {QStringLiteral("SELECT CODVOL FROM TGFPRO WHERE CODPROD = :CODPROD")});
  // The answer lies in whether a row comes back: a partner that does not exist and one that is not
  // a carrier both give an empty result.
  queValTransp = nova("queValTransp", {QStringLiteral("SELECT TRANSPORTADORA FROM TGFPAR"),
                                       QStringLiteral("WHERE CODPARC = :CODPARC AND TRANSPORTADORA = 'S'")});
  // Adds the line counts of the given observation and of those used by the note's items. Each
  // observation counts once however many items carry it: one with 2 lines used by three items adds
  // 2, not 6. When nothing matches, the sum is null and not 0.
  queCountObs = nova(
      "queCountObs",
      {QStringLiteral("SELECT SUM(QTDLINHAS) * 1.00 AS QTDLINHAS FROM TGFOBS"),
       QStringLiteral("WHERE CODOBSPADRAO = :CODOBS"),
       QStringLiteral("OR CODOBSPADRAO IN (SELECT ITE.CODOBSPADRAO FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA)")});
  queTGFIPI = nova("queTGFIPI", {QStringLiteral("SELECT PERCENTUAL FROM TGFIPI WHERE CODIPI = :CODIPI")});
  queTGFEMP = nova("queTGFEMP", {QStringLiteral("SELECT CODTAB, CODTABCALC, CODFORMPREC FROM TGFEMP WHERE CODEMP = :CODEMP")});
  // Finds the version of price table 0 in force on the day given in HOJE, the one with the latest
  // DTVIGOR not after it. With versions of 1 March and 1 May, 15 April finds the March one; a day
  // before the first version finds none.
  quePreco = nova("quePreco", {QStringLiteral("SELECT T1.NUTAB, T1.DTVIGOR FROM TGFTAB T1"),
                               QStringLiteral("WHERE T1.CODTAB = 0"),
                               QStringLiteral("AND T1.DTVIGOR = (SELECT MAX(T2.DTVIGOR) FROM TGFTAB T2"
                                              " WHERE T2.CODTAB = 0 AND T2.DTVIGOR <= :HOJE)")});
  // Several products may share a reference. The order by code makes the first row predictable, and
  // a second row tells the caller that the reference is ambiguous.
  queReferencia = nova("queReferencia", {QStringLiteral("SELECT CODPROD, DESCRPROD FROM TGFPRO"),
                                         QStringLiteral("WHERE REFERENCIA = :REFERENCIA"),
                                         QStringLiteral("ORDER BY CODPROD")});
  // Created by hand because the helper above makes queries only. Both parameters are declared here
  // as integers, so the caller just fills in the note and the sequence before running it.
  stpExplodirSerieLote = new db::StoredProc(this, &dm_.dba);
  stpExplodirSerieLote->setObjectName(QStringLiteral("stpExplodirSerieLote"));
  stpExplodirSerieLote->StoredProcName = QStringLiteral("STP_EXPLODIRSERIELOTE");
  stpExplodirSerieLote->Params.CreateParam(QStringLiteral("P_NUNOTA"), db::FieldType::Integer);
  stpExplodirSerieLote->Params.CreateParam(QStringLiteral("P_SEQUENCIA"), db::FieldType::Integer);
}

// Puts the module in its starting state. It needs the queries already created, since it searches
// their SQL and passes the whole module to the certification.
void TDmEstComercial::DmEstCreate() {
  campoCustoMetas_.clear();
  campoCustoMetasLido_ = false;
  // With the present SQL the three positions are 6, 5 and 4. They are read once, so inserting or
  // removing lines above them later would make the Abre methods overwrite the wrong line.
  linhaParceiro_ = dmEstComercial::LinhaCodigo(quedCli->SQL, QStringLiteral("CODPARC ="));
  linhaProduto_ = dmEstComercial::LinhaCodigo(quedPro->SQL, QStringLiteral("CODPROD ="));
  linhaServico_ = dmEstComercial::LinhaCodigo(quedServ->SQL, QStringLiteral("CODPROD ="));
  // The rates module receives this module as its owner and is not deleted by hand.
  taxas_ = new TdmTPVTaxas(dm_, this);
  errProvado_ = false;
  inicioContEst_ = -1;
  // The company-visibility rules of the user go between the markers.
  dm_.CertificaDataModule(this);
}

void TDmEstComercial::DmEstDestroy() {
  // The shared reference is a guarded pointer: it clears itself when the
  // module goes; the rates module goes with its owner.
  taxas_ = nullptr;
}

// ---- detail positioning --------------------------------------------------------------

void TDmEstComercial::AbreParceiro(const QString& codParc) {
  // Blanks around the code are dropped before it is compared or bound. An empty code returns with
  // the query untouched, so the partner shown before remains.
  const QString codigo = codParc.trimmed();
  if (codigo.isEmpty()) return;
  // Keeps the open row when it is already that partner, which saves a query but also means that
  // changes made in the database since then are not seen. An empty result compares as empty text,
  // never equal to the code, so a partner not found is searched again on each call.
  if (quedCli->Active() && quedCli->FindField(QStringLiteral("CODPARC")) &&
      (quedCli->IsEmpty() ? QString() : quedCli->FieldByName(QStringLiteral("CODPARC")).AsString().trimmed()) == codigo)
    return;
  dmEstComercial::PosicionaDetalhe(*quedCli, linhaParceiro_, QStringLiteral("CODPARC"), codigo);
}

// Works as AbreParceiro does, on quedPro and its recorded line: blank codes are ignored, the
// product already shown is kept, and a code without a row leaves the query open and empty.
void TDmEstComercial::AbreProduto(const QString& codProd) {
  const QString codigo = codProd.trimmed();
  if (codigo.isEmpty()) return;
  if (quedPro->Active() && quedPro->FindField(QStringLiteral("CODPROD")) &&
      (quedPro->IsEmpty() ? QString() : quedPro->FieldByName(QStringLiteral("CODPROD")).AsString().trimmed()) == codigo)
    return;
  dmEstComercial::PosicionaDetalhe(*quedPro, linhaProduto_, QStringLiteral("CODPROD"), codigo);
}

// Same course as the other two, with the test made by MostraCodigo. Only services can be found,
// because the fixed condition of quedServ stays in force.
void TDmEstComercial::AbreServico(const QString& codServ) {
  const QString codigo = codServ.trimmed();
  if (codigo.isEmpty()) return;
  if (dmEstComercial::MostraCodigo(*quedServ, QStringLiteral("CODPROD"), codigo)) return;
  dmEstComercial::PosicionaDetalhe(*quedServ, linhaServico_, QStringLiteral("CODPROD"), codigo);
}

// The right works by exclusion: a letter C in CONTACESSO takes the permission away. The user is
// read from the database on every call, so a change takes effect without a new login.
bool TDmEstComercial::PodeCancelar() {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :CODUSU")};
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
  q.Open();
  // A user without a row, or with an empty column, yields no letters and may therefore cancel.
  const QString letras = q.Eof() ? QString() : q.Fields(0).AsString();
  // The comparison is case-sensitive, so only a capital C forbids.
  return !letras.contains(QLatin1Char('C'));
}

// Fills the key of a new settings row, so that the row belongs to the logged user and is found
// again by the filter of queDBI.
void TDmEstComercial::queDBINewRecord(db::DataSet& ds) {
  ds.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
}

// Binding at each opening, and not once at creation, makes the query follow the user logged at
// that moment. The cast holds because this handler is attached only to queDBI, which is a
// db::Query.
void TDmEstComercial::queDBIBeforeOpen(db::DataSet& ds) {
  static_cast<db::Query&>(ds).ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
}

void TDmEstComercial::queDBIAfterPost(db::DataSet& ds) {
  auto& q = static_cast<db::Query&>(ds);
  // The pending change is sent to the database first; CommitUpdates then empties the cache, so the
  // same row is not sent again after the next post.
  q.ApplyUpdates();
  q.CommitUpdates();
}

// ---- the interface of the earlier subsystems -----------------------------------------

void TDmEstComercial::CarregarParamCusto() {
  // The load has to come before the copy, which hands the cost parameters to the member that users
  // of the base class read.
  CarregarParamCustoComerciais();
  ParamCusto = ParamComerciais.Custo;
}

// Builds a new list on each call, ordered by name. ATIVO is not tested, so inactive customers are
// included.
QList<TDmEst::TItemLista> TDmEstComercial::ListaClientes() {
  QList<TItemLista> lista;
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CODPARC, NOMEPARC FROM TGFPAR WHERE CLIENTE = 'S' ORDER BY NOMEPARC")};
  q.Open();
  // Fields are read by position, so the code must stay first and the name second in the SELECT.
  for (q.First(); !q.Eof(); q.Next()) lista.append({q.Fields(0).AsInteger(), q.Fields(1).AsString()});
  return lista;
}

// There is no condition on USOPROD or ATIVO: products, services and inactive entries all come in
// one list, ordered by description. The whole table is read on each call.
QList<TDmEst::TItemLista> TDmEstComercial::ListaProdutosServicos() {
  QList<TItemLista> lista;
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CODPROD, DESCRPROD FROM TGFPRO ORDER BY DESCRPROD")};
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) lista.append({q.Fields(0).AsInteger(), q.Fields(1).AsString()});
  return lista;
}

bool TDmEstComercial::UsaLocalEstoque() {
  // Callers need not load the parameters themselves; the answer is read only after this call.
  CarregarParamComerciais();
  return ParamComerciais.UtilizaLocal;
}

int TDmEstComercial::CustoDec() {
  // Loaded here for the same reason as in UsaLocalEstoque, so the number of cost decimals does not
  // depend on which method was called before.
  CarregarParamComerciais();
  return ParamComerciais.CustoDec;
}

TDmEstComercial& DmEst() {
  // The registry returns the base type, and its instance may come from another factory. The
  // checked cast gives null in that case instead of a wrong pointer.
  auto* est = dynamic_cast<TDmEstComercial*>(&RegistroDmEst::Instancia());
  if (!est) {
    RegistraDmEstComercial();
    // This cast is not checked: it relies on the registry building its instance from the factory
    // registered just before.
    est = static_cast<TDmEstComercial*>(&RegistroDmEst::Instancia());
  }
  return *est;
}

void RegistraDmEstComercial() {
  // Registers only the factory; the module is created when that function runs. DmTSI() serves both
  // as the database module and as the owner, so the module does not outlive it.
  RegistroDmEst::Registra([] { return new TDmEstComercial(DmTSI(), &DmTSI()); });
}
