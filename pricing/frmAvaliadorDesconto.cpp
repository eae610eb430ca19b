// Maximum-discount, supplier, answer, item and note formulas of the formula
// evaluator: each kind registers its own sources with the evaluator and
// evaluates through AvaliaFormula.
#include <QScopeGuard>

#include "base/DmTSI.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/dmProd.h"
#include "pricing/frmAvaliador.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/expr/Avaliador.h"
#include "platform/os/Regional.h"

namespace {
namespace frmAvaliadorDesconto {

// DeclaraVariaveisDesconto declares every name here with 0. VariaveisItemDesconto later overwrites
// MIN, CPROV, CPROG, TAB and LIQ for the item in hand, before its formula is evaluated.
const char* const kVariaveisDesconto[] = {"CTIP", "CPROV", "CPROG", "CVGP", "MIN", "TAB", "LIQ"};

// Results of the discount formulas are currency amounts: four places.
double MoedaDesconto(double v) { return impostos::ArredondaDec(v, 4); }

// An empty list gives an empty QStringList, which is how queResposta is created with no SQL of its
// own.
QStringList LinhasDesconto(std::initializer_list<const char*> linhas) {
  QStringList l;
  for (const char* s : linhas) l << QString::fromLatin1(s);
  return l;
}

}  // namespace frmAvaliadorDesconto
}  // namespace

// Creates the extra queries on first use. queRegiao doubles as the mark that the set exists, so
// each public calculation can call this first and repeated calls return at once.
void TfrmAvaliador::CriaFontesDesconto() {
  if (queRegiao) return;
  auto nova = [this](const char* nome, std::initializer_list<const char*> sql) {
    return NovaConsultaComercial(this, dm_, nome, frmAvaliadorDesconto::LinhasDesconto(sql));
  };
  queRegiao = nova("queRegiao", {"SELECT * FROM TSIREG WHERE CODREG = :CODREG"});
  queCidade = nova("queCidade", {"SELECT * FROM TSICID WHERE CODCID = :CODCID"});
  queVendDM = nova("queVendDM", {"SELECT COMVENDA, COMGER, CODGER, TIPVEND, CODEMP", "FROM TGFVEN",
                                 "WHERE CODVEND = :CODVEND"});
  queParcDM = nova("queParcDM", {"SELECT * FROM TGFPAR WHERE CODPARC = :CODPARC"});
  // A negotiation type is found by its code together with its change time, so both keys must come
  // from the same note.
  queTipNeg = nova("queTipNeg", {"SELECT * FROM TGFTPV", "WHERE CODTIPVENDA = :CODTIPVENDA AND DHALTER = :DHALTER"});
  // A partner that is not flagged FORNECEDOR = 'S' gives an empty row set, even if its code
  // exists.
  queFornecedor = nova("queFornecedor", {"SELECT * FROM TGFPAR", "WHERE CODPARC = :CODPARC AND FORNECEDOR = 'S'"});
  // Left without SQL because AvaliaFormulaResposta writes the text on each call, according to the
  // keys it receives.
  queResposta = nova("queResposta", {});
  queFormDesc_ = nova("queFormDesc", {"SELECT FORMULA FROM TGFFDM WHERE CODFORM = :CODFORM"});
  // Newest first, so the first row is the version in force on the date. With versions from 1
  // January and 1 March, a note of 15 February gets the January one. Versions with the same start
  // date are settled by the higher NUTAB.
  queVersaoMin_ = nova("queVersaoMin", {"SELECT NUTAB FROM TGFTAB", "WHERE CODTAB = :CODTAB AND DTVIGOR <= :DTNEG",
                                        "ORDER BY DTVIGOR DESC, NUTAB DESC"});
}

// Undoes the extra condition that AvaliaFormulaItem appends to queItens. The original text is
// saved on the first call, so this has to run before anything changes that SQL.
void TfrmAvaliador::ItensProjetados() {
  db::Query& itens = *queItens;
  if (sqlItensProjetado_.isEmpty()) sqlItensProjetado_ = itens.SQL.join(QLatin1Char('\n'));
  const QStringList projetado = sqlItensProjetado_.split(QLatin1Char('\n'));
  // With the SQL unchanged the query is left alone, and stays open if it was open.
  if (itens.SQL == projetado) return;
  itens.Close();
  itens.SQL = projetado;
}

// The variables are declared once per calculation and then only reassigned for each item. The
// zeros also clear what an earlier calculation left in them.
void TfrmAvaliador::DeclaraVariaveisDesconto() {
  LimpaAmbiente();
  for (const char* nome : frmAvaliadorDesconto::kVariaveisDesconto) DeclaraVariavel(QString::fromLatin1(nome), QStringLiteral("0"));
  PreparaAmbiente();
}

// Opens the note and the sources that hang from it, then returns the text of the formula whose
// code is in colunaFormula of the note's negotiation type. The text is empty when the type is not
// found, the code is 0 or the formula has no row.
QString TfrmAvaliador::AbreFontesNotaDesconto(int nuNota, const QString& colunaFormula) {
  db::Query& cab = *queCab;
  // The note comes first because the keys of the following queries are read from its row.
  AbreCom(cab, nuNota);
  auto campo = [&cab](const char* nome) -> db::Field& { return cab.FieldByName(QString::fromLatin1(nome)); };
  AbreCom(*queEmp, campo("CODEMP").AsInteger());
  AbreCom(*queUsuario, campo("CODUSU").AsInteger());
  AbreCom(*queParcDM, campo("CODPARC").AsInteger());
  AbreCom(*queVendDM, campo("CODVEND").AsInteger());
  queTipNeg->Close();
  queTipNeg->ParamByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(campo("CODTIPVENDA").AsInteger());
  db::Param& dh = queTipNeg->ParamByName(QStringLiteral("DHALTER"));
  // A note without DHTIPVENDA binds a typed null. An SQL equality with null matches no row, so the
  // type comes back empty and so does the formula.
  if (campo("DHTIPVENDA").IsNull()) {
    dh.Clear();
    dh.DataType = db::FieldType::DateTime;
  } else {
    dh.SetAsDateTime(campo("DHTIPVENDA").AsDateTime());
  }
  queTipNeg->Open();
  QString formula;
  const int codForm = queTipNeg->Eof() ? 0 : static_cast<int>(queTipNeg->FieldByName(colunaFormula).AsInteger());
  if (codForm != 0) {
    queFormDesc_->Close();
    queFormDesc_->ParamByName(QStringLiteral("CODFORM")).SetAsInteger(codForm);
    queFormDesc_->Open();
    if (!queFormDesc_->Eof()) formula = queFormDesc_->FieldByName(QStringLiteral("FORMULA")).AsString();
    queFormDesc_->Close();
  }
  // Region and city are keys of the partner's row, so queParcDM must already be open.
  AbreCom(*queRegiao, queParcDM->FieldByName(QStringLiteral("CODREG")).AsInteger());
  AbreCom(*queCidade, queParcDM->FieldByName(QStringLiteral("CODCID")).AsInteger());
  return formula;
}

// Finds the version of the region's minimum price table in force on the note's date. It reads
// queCab and queRegiao, so AbreFontesNotaDesconto must have run. 0 means there is no minimum
// table, and MIN then stays 0.
int TfrmAvaliador::VersaoTabelaMinima() {
  db::Query& cab = *queCab;
  if (cab.Eof() || queRegiao->Eof()) return 0;
  const qint64 codTabMin = queRegiao->FieldByName(QStringLiteral("CODTABMIN")).AsInteger();
  const db::Field& dtNeg = cab.FieldByName(QStringLiteral("DTNEG"));
  if (codTabMin == 0 || dtNeg.IsNull()) return 0;
  queVersaoMin_->Close();
  queVersaoMin_->ParamByName(QStringLiteral("CODTAB")).SetAsInteger(codTabMin);
  queVersaoMin_->ParamByName(QStringLiteral("DTNEG")).SetAsDate(dtNeg.AsDateTime());
  queVersaoMin_->Open();
  const int nuTab = queVersaoMin_->Eof() ? 0 : static_cast<int>(queVersaoMin_->Fields(0).AsInteger());
  queVersaoMin_->Close();
  return nuTab;
}

// Brings the product, its group and the variables in line with the item's current row. queCab must
// be open, since the negotiation date and the note totals come from it.
void TfrmAvaliador::VariaveisItemDesconto(db::DataSet& item, int nuTabMin) {
  auto valor = [&item](const char* nome) { return item.FieldByName(QString::fromLatin1(nome)).AsFloat(); };
  const int codProd = static_cast<int>(item.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  db::Query& prod = *queProd;
  AbreCom(prod, codProd);
  // The group code is read from the product just opened, so these two calls cannot change places.
  AbreCom(*queGrupo, prod.FieldByName(QStringLiteral("CODGRUPOPROD")).AsInteger());

  double minimo = 0;
  if (nuTabMin != 0) {
    const QString controle = item.FieldByName(QStringLiteral("CONTROLE")).AsString();
    const int codLocal = static_cast<int>(item.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger());
    const TDateTime dtNeg = queCab->FieldByName(QStringLiteral("DTNEG")).AsDateTime();
    minimo = frmAvaliadorDesconto::MoedaDesconto(DmEst().ObtemPreco(nuTabMin, codProd, controle, dtNeg, codLocal));
  }
  // The net value of the item, with the note's own discount shared out by
  // value among the items.
  double liquido = valor("VLRTOT") + valor("VLRIPI") + valor("VLRSUBST") - valor("VLRDESC");
  const double descTot = queCab->FieldByName(QStringLiteral("VLRDESCTOT")).AsFloat();
  const double vlrNota = queCab->FieldByName(QStringLiteral("VLRNOTA")).AsFloat();
  // With a note discount of 10 and VLRNOTA of 90 the factor is 1 - 10/100 = 0.9, so an item worth
  // 50 counts as 45. The test also keeps a note of zero value from dividing by zero.
  if (descTot + vlrNota > 0) liquido *= 1 - descTot / (descTot + vlrNota);

  AtribuiVariavel(QStringLiteral("MIN"), minimo);
  AtribuiVariavel(QStringLiteral("CPROV"), prod.FieldByName(QStringLiteral("COMVEND")).AsFloat());
  AtribuiVariavel(QStringLiteral("CPROG"), prod.FieldByName(QStringLiteral("COMGER")).AsFloat());
  // TAB comes from the item's own VLRCUS, while CPROV and CPROG come from the product's row.
  AtribuiVariavel(QStringLiteral("TAB"), valor("VLRCUS"));
  AtribuiVariavel(QStringLiteral("LIQ"), liquido);
}

// Evaluates the CODFORMDESCMAX formula once for each item that takes part and adds up the results.
// total is overwritten, not added to, and a note without items gives 0.
void TfrmAvaliador::CalculaDescontoMaximo(int nuNota, double& total) {
  CriaFontesDesconto();
  ItensProjetados();
  db::Query& cab = *queCab;
  db::Query& itens = *queItens;
  RegistraFontes({&cab, &itens, queRegiao, queCidade, queVendDM, queParcDM, queProd, queGrupo, queTipNeg, queUsuario,
                  queEmp, queTOP, queCFO});
  DeclaraVariaveisDesconto();
  // The note and its items are read afresh on the next call, also after a
  // failure.
  auto fecha = qScopeGuard([&] {
    itens.Close();
    cab.Close();
  });
  // Closed at the start as well, because other evaluations, such as AvaliaFormulaNota, leave these
  // queries open.
  itens.Close();
  cab.Close();
  const QString formula = AbreFontesNotaDesconto(nuNota, QStringLiteral("CODFORMDESCMAX"));
  total = 0;
  // The version depends only on the region and the note's date, so one lookup serves all items.
  const int nuTabMin = VersaoTabelaMinima();
  CarregarParamComerciais();
  // With VALDESCMAX 3 promotional items do not take part in the discount.
  const bool semPromocionais = ParamComerciais.ValDescMax == 3;
  TdmProd& produtos = CriarDmProd();
  AbreCom(itens, nuNota);
  for (itens.First(); !itens.Eof(); itens.Next()) {
    // Any one of the three marks excludes the item. EmPromocao is asked only when both codes on
    // the item are 0.
    if (semPromocionais &&
        (itens.FieldByName(QStringLiteral("CODPROMO")).AsInteger() != 0 ||
         itens.FieldByName(QStringLiteral("NUPROMOCAO")).AsInteger() != 0 ||
         produtos.EmPromocao(static_cast<int>(itens.FieldByName(QStringLiteral("CODPROD")).AsInteger()))))
      continue;
    AbreCom(*queCFO, itens.FieldByName(QStringLiteral("CODCFO")).AsInteger());
    VariaveisItemDesconto(itens, nuTabMin);
    // Each item's maximum in the currency's four places, summed exactly.
    total = (impostos::Dec(total) + impostos::Dec(AvaliaFormula(formula)).Arredonda(4)).Valor();
  }
}

// Works on the current row of the caller's set, without moving it, and uses the
// CODFORMDESCMAXITENS formula.
void TfrmAvaliador::CalculaDescontoMaximoItem(db::DataSet& itens, double& valor) {
  CriaFontesDesconto();
  // The caller's items stand in for queItens during the call and get their
  // own name back afterwards, also when the formula fails.
  const QString nomeProprio = itens.objectName();
  // Renamed before RegistraFontes, so the set already carries the name queItens when it is
  // registered.
  itens.setObjectName(QStringLiteral("queItens"));
  auto devolveNome = qScopeGuard([&] { itens.setObjectName(nomeProprio); });
  db::Query& cab = *queCab;
  RegistraFontes({&itens, &cab, queRegiao, queCidade, queVendDM, queParcDM, queProd, queGrupo, queTipNeg, queUsuario,
                  queEmp});
  DeclaraVariaveisDesconto();
  // Guards run in reverse order of declaration, so the note is closed first and the caller's set
  // gets its name back last.
  auto fecha = qScopeGuard([&] { cab.Close(); });
  cab.Close();
  const QString formula =
      AbreFontesNotaDesconto(static_cast<int>(itens.FieldByName(QStringLiteral("NUNOTA")).AsInteger()),
                             QStringLiteral("CODFORMDESCMAXITENS"));
  valor = 0;
  // An item with a promotion code yields 0 here whatever ValDescMax says, unlike in
  // CalculaDescontoMaximo.
  if (itens.FieldByName(QStringLiteral("CODPROMO")).AsInteger() != 0) return;
  VariaveisItemDesconto(itens, VersaoTabelaMinima());
  valor = frmAvaliadorDesconto::MoedaDesconto(AvaliaFormula(formula));
}

// Positions the sources by their keys and evaluates. A key of 0 leaves its query untouched. The
// caller must already have registered the sources and restored the SQL of queItens.
double TfrmAvaliador::AvaliaComChavesFornecedor(int codParc, int nuNota, int codProd, const QString& formula) {
  if (codParc != 0) AbreCom(*queFornecedor, codParc);
  if (nuNota != 0) {
    AbreCom(*queCab, nuNota);
    AbreCom(*queItens, nuNota);
  }
  if (codProd != 0) AbreCom(*queProd, codProd);
  return AvaliaFormula(formula);
}

double TfrmAvaliador::AvaliaFormulaFornecedor(int codParc, int nuNota, const QString& formula, int codProd) {
  CriaFontesDesconto();
  ItensProjetados();
  RegistraFontes({queCab, queItens, queProd, queFornecedor});
  return AvaliaComChavesFornecedor(codParc, nuNota, codProd, formula);
}

// Evaluates the formula against the latest answer that matches the keys. Without such an answer
// the result is 0 and the formula is not evaluated.
double TfrmAvaliador::AvaliaFormulaResposta(int codPerg, const QString& formula, int numCotacao, int codProd,
                                            int codParc, int nuNota) {
  CriaFontesDesconto();
  ItensProjetados();
  RegistraFontes({queCab, queItens, queProd, queFornecedor, queResposta});
  // A question or partner 0 takes any; a note, product or quotation 0 takes
  // only answers without one.
  QStringList filtro;
  if (codPerg != 0) filtro << QStringLiteral("AND R.CODPERG = :CODPERG");
  if (codParc != 0) filtro << QStringLiteral("AND R.CODPARC = :CODPARC");
  filtro << QStringLiteral("AND COALESCE(R.NUNOTA, 0) = :NUNOTA")
         << QStringLiteral("AND COALESCE(R.CODPROD, 0) = :CODPROD")
         << QStringLiteral("AND COALESCE(R.NUMCOTACAO, 0) = :NUMCOTACAO");
  QStringList sql{QStringLiteral("SELECT R.NURES, R.CODPERG, R.CODPARC, R.CODPROD, R.DHALTER, R.NUNOTA, "
                                 "R.NUMCOTACAO, R.RESPOSTA, R.CODUSU, R.DHRES"),
                  QStringLiteral("FROM TGVRES R"), QStringLiteral("WHERE R.DHRES = (SELECT MAX(R.DHRES) FROM TGVRES R"),
                  QStringLiteral("WHERE 1 = 1")};
  // The filter goes both inside and outside the subquery. Inside, it picks the latest time among
  // matching answers; outside, it keeps out other answers given at that same time.
  sql << filtro << QStringLiteral(")") << filtro;
  queResposta->Close();
  queResposta->SQL = sql;
  auto chave = [this](const char* nome, int valor) {
    // CODPERG and CODPARC are missing from the SQL when their key is 0, hence the test for a
    // parameter that is not found.
    if (db::Param* p = queResposta->Params().FindParam(QString::fromLatin1(nome))) p->SetAsInteger(valor);
  };
  chave("CODPERG", codPerg);
  chave("CODPARC", codParc);
  chave("NUNOTA", nuNota);
  chave("CODPROD", codProd);
  chave("NUMCOTACAO", numCotacao);
  queResposta->Open();
  if (queResposta->Eof()) return 0;
  return AvaliaComChavesFornecedor(codParc, nuNota, codProd, formula);
}

// With sequencia 0 the formula is evaluated without reopening queItens; otherwise queItens is
// narrowed to that one item.
double TfrmAvaliador::AvaliaFormulaItem(int nuNota, int sequencia, const QString& formula) {
  CriaFontesDesconto();
  ItensProjetados();
  db::Query& itens = *queItens;
  RegistraFontes({queCab, &itens});
  if (nuNota != 0) AbreCom(*queCab, nuNota);
  if (sequencia == 0) return AvaliaFormula(formula);
  // The formula sees that one item; every other use of queItens puts its
  // designed SQL back first.
  itens.Close();
  // The condition is added at the end, so the designed SQL must finish inside its WHERE clause. A
  // trailing ORDER BY would break it.
  itens.SQL << QStringLiteral("AND SEQUENCIA = :SEQUENCIA");
  // Set by position, so the note number must remain the first parameter of the designed SQL.
  itens.Params()[0].SetAsInteger(nuNota);
  itens.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  itens.Open();
  return AvaliaFormula(formula);
}

double TfrmAvaliador::AvaliaFormulaNota(int nuNota, const QString& formula) {
  CriaFontesDesconto();
  ItensProjetados();
  RegistraFontes({queCab, queItens});
  // A blank formula is worth 0, and neither query is opened for it.
  if (formula.trimmed().isEmpty()) return 0;
  if (nuNota != 0) {
    AbreCom(*queCab, nuNota);
    AbreCom(*queItens, nuNota);
  }
  return AvaliaFormula(formula);
}
