// The rows of one note that its NF-e document is written from, read once
// per note through queries the module prepares once, and the taxes of an
// item summed from the note's tax rows in memory.
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/paramComerciais.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/db/Query.h"

namespace {
namespace contextoXML {

using nfexml::Decimal;
using nfexml::Dec;
using nfexml::Nulo;


// The street, district, city, state and country of an address whose codes
// stand in the columns of the alias given.
QString Endereco(const char* alias, const char* codEnd, const char* codBai, const char* codCid) {
  // Each join is a LEFT JOIN, so a missing street, district or city leaves null columns instead of
  // dropping the main row. The state is reached through the city and the country through the
  // state, so an address without a city has neither. The joined aliases are fixed, which allows
  // one address per statement.
  return QStringLiteral(
             " LEFT JOIN TSIEND ENDR ON ENDR.CODEND = %1.%2 LEFT JOIN TSIBAI BAI ON BAI.CODBAI = %1.%3"
             " LEFT JOIN TSICID CID ON CID.CODCID = %1.%4 LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF"
             " LEFT JOIN TSIPAI PAI ON PAI.CODPAIS = UFS.CODPAIS")
      .arg(QLatin1String(alias), QLatin1String(codEnd), QLatin1String(codBai), QLatin1String(codCid));
}
// The item columns the document reads.
const char* const kColunasItem[] = {
    "NUNOTA", "SEQUENCIA", "CODPROD", "CODVOL", "CONTROLE", "QTDNEG", "QTDFAT", "VLRUNIT", "VLRTOT", "VLRDESC",
    "VLRREPRED", "VLRREPRED_DIN", "VLRJUROS", "BASESTUFDEST", "VLRICMSUFDEST", "BASESTANT", "CODTRIB", "CSTIPI",
    "CODTRIBISS", "BASICMMOD", "BASICMSTMOD", "CODCFO", "USOPROD", "ALIQICMS", "ALIQIPI", "PRODUTONFE", "GTINNFE",
    "GTINTRIBNFE", "SEQUENCIAFISCAL", "CODOBSPADRAO", "NUMPEDIDO", "NUMPEDIDO2", "SEQPEDIDO", "SEQPEDIDO2",
    "CODLOCALORIG", "DESCRLOCAL"};
// These columns name the aliases that Endereco joins, so a statement that selects them must also
// append its text. UFS.UF comes out as ESTADO, while the city's own UF column holds the code
// matched against CODUF.
const char* const kColunasEndereco =
    "ENDR.NOMEEND, ENDR.TIPO, BAI.NOMEBAI, CID.NOMECID, CID.CODMUNFIS, UFS.CODUF, UFS.UF AS ESTADO, UFS.CODIBGE, "
    "UFS.CODPAIS, PAI.DESCRICAO AS PAIS, PAI.CODPAISFIS";

}  // namespace contextoXML
}  // namespace

TEscritorXMLNFe::TEscritorXMLNFe(TdmNFEFiscal& nfe) : nfe_(nfe), dm_(DmTSI()) {}

// Defaulted here, where Query.h is included, because destroying the unique_ptrs of consultasXML_
// needs the complete db::Query type.
TEscritorXMLNFe::~TEscritorXMLNFe() = default;

// Runs a named statement and copies its whole result into memory, so callers hold no open cursor.
// The name is the cache key and the SQL text is taken on the first call only: a later call with
// the same name and another text would still run the first one. Text that can vary must therefore
// be part of the name.
QList<QVariantMap> TEscritorXMLNFe::LinhasXML(const QString& nome, const QString& sql,
                                              const QList<QPair<QString, db::BoundValue>>& binds) {
  std::unique_ptr<db::Query>& q = consultasXML_[nome];
  if (!q) {
    q = std::make_unique<db::Query>(nullptr, &dm_.dba);
    q->SQL = QStringList{sql};
  }
  // The cached query may have run before, so it is closed before its parameters take the values of
  // this call.
  q->Close();
  for (const auto& b : binds) {
    q->ParamByName(b.first).Value = b.second.value;
    q->ParamByName(b.first).DataType = b.second.type;
  }
  q->Open();
  // Counted once per execution, also when the statement returns no rows.
  ++Contexto.Comandos;
  QList<QVariantMap> linhas;
  for (q->First(); !q->Eof(); q->Next()) {
    QVariantMap linha;
    // Keys are upper-cased because the row helpers look columns up by upper-case name. When two
    // selected columns share a name, as can happen with EMP.* beside the address columns, the
    // later one replaces the earlier.
    for (int i = 0; i < q->FieldCount(); ++i) linha.insert(q->Fields(i).FieldName().toUpper(), q->Fields(i).Value());
    linhas.append(linha);
  }
  q->Close();
  return linhas;
}

// The join with TGFEMP is an inner one, so a company without a row there gives an empty map, just
// as an unknown code does.
QVariantMap TEscritorXMLNFe::EmpresaXML(qint64 codEmp) {
  using namespace contextoXML;
  const QList<QVariantMap> l = LinhasXML(
      QStringLiteral("empresa"),
      QStringLiteral("SELECT EMP.*, %1, GEMP.NFE, GEMP.GERAGNRE, GEMP.VERSAONFE, CAST(GEMP.TIPODANFE AS VARCHAR(10)) AS TIPODANFE, GEMP.VLRLIQITEMNFE "
                     "FROM TSIEMP EMP JOIN TGFEMP GEMP ON GEMP.CODEMP = EMP.CODEMP")
              .arg(QLatin1String(kColunasEndereco)) +
          Endereco("EMP", "CODEND", "CODBAI", "CODCID") + QStringLiteral(" WHERE EMP.CODEMP = :CODEMP"),
      {{QStringLiteral("CODEMP"), conv::Int(codEmp)}});
  return l.isEmpty() ? QVariantMap() : l.first();
}

// An unknown partner code gives an empty map, whose columns the row helpers then read as null,
// zero or empty text.
QVariantMap TEscritorXMLNFe::ParceiroXML(qint64 codParc) {
  using namespace contextoXML;
  const QList<QVariantMap> l = LinhasXML(
      QStringLiteral("parceiro"),
      QStringLiteral("SELECT PAR.*, %1 FROM TGFPAR PAR").arg(QLatin1String(kColunasEndereco)) +
          Endereco("PAR", "CODEND", "CODBAI", "CODCID") + QStringLiteral(" WHERE PAR.CODPARC = :CODPARC"),
      {{QStringLiteral("CODPARC"), conv::Int(codParc)}});
  return l.isEmpty() ? QVariantMap() : l.first();
}

// Fills Contexto and the marks for the note on which queTGFCAB stands; queTGFITE must already hold
// that note's items. It has to run before AbreImpostosItem, which reads only the memory filled
// here. The marks come last because they depend on the totals loaded earlier.
void TEscritorXMLNFe::CarregaContextoXML() {
  using namespace contextoXML;
  nfexml::TContextoXML c;
  // Replacing the whole context drops the previous note's rows, which the inserts and appends
  // below would otherwise add to. It also sets Comandos back to zero and empties TipoNegociacao,
  // so the negotiation type is read again for this note.
  Contexto = c;
  const qint64 nuNota = conv::Inteiro(*nfe_.queTGFCAB, "NUNOTA");
  Contexto.NuNota = nuNota;
  UsaSafra = dm_.ModoSafra;
  const auto nota = conv::Nota(nuNota);
  auto primeira = [](const QList<QVariantMap>& l) { return l.isEmpty() ? QVariantMap() : l.first(); };
  Contexto.Empresa = EmpresaXML(conv::Inteiro(*nfe_.queTGFCAB, "CODEMP"));
  Contexto.Parceiro = ParceiroXML(conv::Inteiro(*nfe_.queTGFCAB, "CODPARC"));
  const QList<QPair<QString, db::BoundValue>> parc{
      {QStringLiteral("CODPARC"), conv::Int(conv::Inteiro(*nfe_.queTGFCAB, "CODPARC"))}};
  // The ENTREGA columns are selected under the plain names CODEND, NUMEND, CODBAI and so on, the
  // names other address rows use. The joins still need the real column names, since a select alias
  // cannot be used in a JOIN condition.
  const QList<QVariantMap> cpl = LinhasXML(
      QStringLiteral("complemento"),
      QStringLiteral("SELECT CPL.CODPARC, CPL.CODENDENTREGA AS CODEND, CPL.NUMENTREGA AS NUMEND, "
                     "CPL.COMPLENTREGA AS COMPLEMENTO, CPL.CODBAIENTREGA AS CODBAI, CPL.CODCIDENTREGA AS CODCID, "
                     "CPL.CODSUFRAMA, %1 FROM TGFCPL CPL")
              .arg(QLatin1String(kColunasEndereco)) +
          Endereco("CPL", "CODENDENTREGA", "CODBAIENTREGA", "CODCIDENTREGA") +
          QStringLiteral(" WHERE CPL.CODPARC = :CODPARC"),
      parc);
  Contexto.TemComplemento = !cpl.isEmpty();
  Contexto.Complemento = primeira(cpl);
  // An aggregate without GROUP BY returns one row even for a note without items; its sums are then
  // null and Dec reads them as zero. An item with USOPROD 'S', CODTRIB 41, VLRTOT 100 and VLRDESC
  // 10 adds 90 to VLRTOTLIQ_SERV; other items add 0.
  Contexto.TotIte = primeira(LinhasXML(
      QStringLiteral("totIte"),
      QStringLiteral("SELECT SUM(CASE WHEN USOPROD = 'S' AND CODTRIB = 41 THEN COALESCE(VLRTOT, 0) - "
                     "COALESCE(VLRDESC, 0) ELSE 0 END) AS VLRTOTLIQ_SERV, SUM(COALESCE(VLRJUROS, 0)) AS VLRTOTJUROS "
                     "FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"),
      nota));
  // The ascending order makes the first row the lowest code: a note with 5102 and 6102 keeps 5102
  // and its description. Items with a zero or null CODCFO do not take part.
  Contexto.MinCFO = primeira(LinhasXML(
      QStringLiteral("minCFO"),
      QStringLiteral("SELECT DISTINCT ITE.CODCFO, CFO.DESCRCFO FROM TGFITE ITE LEFT JOIN TGFCFO CFO ON "
                     "CFO.CODCFO = ITE.CODCFO WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 AND ITE.CODCFO > 0 "
                     "ORDER BY ITE.CODCFO"),
      nota));
  // The products, their IPI rows and tributary units, of every item at once.
  const QString produtosDaNota =
      QStringLiteral("(SELECT ITE.CODPROD FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0)");
  // The product columns of the document and those the item complement
  // names (columns of the table only).
  QString colunasProduto = QStringLiteral(
      "PRO.CODPROD, PRO.DESCRPROD, PRO.CODVOL, PRO.DECVLR, PRO.PESOBRUTO, PRO.PESOLIQ, PRO.NCM, PRO.CODIPI, "
      "PRO.CODEXNCM, PRO.CODGENERO, PRO.USOPROD, PRO.ORIGPROD, PRO.CODLST, PRO.CODANP, PRO.CODAUTCODIF, "
      "PRO.TIPCONTEST, PRO.MARCA, PRO.COMPLDESC, PRO.CARACTERISTICAS");
  // Adds a column only if it is not yet listed. The comma in the search stops a name from matching
  // a longer one that starts with it, so PRO.COD would not be found in PRO.CODPROD; the last
  // column has no comma, hence the separate test of the ending.
  for (const QString& c : ColunasProdutoDoComplemento())
    if (!colunasProduto.contains(QStringLiteral("PRO.") + c + QLatin1Char(',')) &&
        !colunasProduto.endsWith(QStringLiteral("PRO.") + c))
      colunasProduto += QStringLiteral(", PRO.") + c;
  // The column list is part of the query name, so a different list gets its own cached query
  // instead of rerunning the old text. A product used by several items comes back once, because
  // the items only feed the IN condition.
  for (const QVariantMap& p :
       LinhasXML(QStringLiteral("produtos ") + colunasProduto,
                 QStringLiteral("SELECT %1 FROM TGFPRO PRO WHERE PRO.CODPROD IN ").arg(colunasProduto) + produtosDaNota,
                 nota))
    Contexto.Produtos.insert(conv::Inteiro(p, "CODPROD"), p);
  for (const QVariantMap& p :
       LinhasXML(QStringLiteral("ipis"),
                 QStringLiteral("SELECT IPI.* FROM TGFIPI IPI WHERE IPI.CODIPI IN (SELECT PRO.CODIPI FROM TGFPRO PRO "
                                "WHERE PRO.CODPROD IN ") +
                     produtosDaNota + QLatin1Char(')'),
                 nota))
    Contexto.IPIs.insert(conv::Inteiro(p, "CODIPI"), p);
  // A product may have several rows with UNIDTRIB 'S'. Only the first is kept, and the order by
  // CODVOL makes that choice stable: with CX and UN, CX stays.
  for (const QVariantMap& p :
       LinhasXML(QStringLiteral("unidTrib"),
                 QStringLiteral("SELECT VOA.CODPROD, VOA.CODVOL, VOA.QUANTIDADE, VOA.DIVIDEMULTIPLICA FROM TGFVOA VOA "
                                "WHERE VOA.UNIDTRIB = 'S' AND VOA.CODPROD IN ") +
                     produtosDaNota + QStringLiteral(" ORDER BY VOA.CODPROD, VOA.CODVOL"),
                 nota))
    if (!Contexto.UnidadesTributarias.contains(conv::Inteiro(p, "CODPROD")))
      Contexto.UnidadesTributarias.insert(conv::Inteiro(p, "CODPROD"), p);
  // The tax rows of every item, with the standard observation of the item
  // (the ST rows of items that carry the guaranteed one are left out).
  const QList<QVariantMap> impostos = LinhasXML(
      QStringLiteral("impostos"),
      QStringLiteral("SELECT DIN.SEQUENCIA, DIN.CODIMP, DIN.CODINC, DIN.ALIQUOTA, DIN.COMIVA, DIN.IVA, DIN.CST, "
                     "DIN.PERCVLR, DIN.BASE, DIN.BASERED, DIN.VLRREPRED, DIN.PAUTA, DIN.VALOR, DIN.VLRCRED, "
                     "DIN.PERCREDBASE, DIN.CODLST, ITE.CODOBSPADRAO FROM TGFDIN DIN LEFT JOIN TGFITE ITE ON "
                     "ITE.NUNOTA = DIN.NUNOTA AND ITE.SEQUENCIA = DIN.SEQUENCIA WHERE DIN.NUNOTA = :NUNOTA AND "
                     "DIN.SEQUENCIA > 0 ORDER BY DIN.SEQUENCIA, DIN.CODIMP, DIN.CODINC"),
      nota);
  // The order of the query is kept in Impostos, and AbreImpostosItem relies on it to decide which
  // row comes first. All rows are stored here, including those of CODIMP 2 that it later skips. A
  // tax row without a matching item has a null CODOBSPADRAO, read as 0.
  for (const QVariantMap& l : impostos) {
    nfexml::TLinhaImposto r;
    r.Sequencia = nfexml::Int(l, "SEQUENCIA");
    r.CodImp = nfexml::Int(l, "CODIMP");
    r.CodInc = nfexml::Int(l, "CODINC");
    r.CodObsPadrao = nfexml::Int(l, "CODOBSPADRAO");
    r.Aliquota = Dec(l, "ALIQUOTA");
    r.IVA = Dec(l, "IVA");
    r.Base = Dec(l, "BASE");
    r.BaseRed = Dec(l, "BASERED");
    r.VlrRepRed = Dec(l, "VLRREPRED");
    r.Pauta = Dec(l, "PAUTA");
    r.Valor = Dec(l, "VALOR");
    r.VlrCred = Dec(l, "VLRCRED");
    // Dec and Int turn null into zero, so the null state of VLRCRED, CST and CODLST is kept in
    // separate flags.
    r.VlrCredNulo = Nulo(l, "VLRCRED");
    r.PercRedBase = Dec(l, "PERCREDBASE");
    r.ComIVA = nfexml::Txt(l, "COMIVA");
    r.PercVlr = nfexml::Txt(l, "PERCVLR");
    r.CSTNulo = Nulo(l, "CST");
    r.CST = nfexml::Int(l, "CST");
    r.CodLstNulo = Nulo(l, "CODLST");
    r.CodLst = nfexml::Int(l, "CODLST");
    Contexto.Impostos.append(r);
  }
  Contexto.Importacao =
      LinhasXML(QStringLiteral("importacao"),
                QStringLiteral("SELECT * FROM TGFIII WHERE NUNOTA = :NUNOTA ORDER BY SEQUENCIA, CODIMP"), nota);
  Contexto.Declaracoes =
      LinhasXML(QStringLiteral("declaracoes"),
                QStringLiteral("SELECT SEQUENCIA, SEQDI, VLRPISIMP, VLRCOFINSIMP FROM TGFIDI WHERE NUNOTA = :NUNOTA "
                               "ORDER BY SEQUENCIA, SEQDI"),
                nota);
  Contexto.TemDI = !Contexto.Declaracoes.isEmpty();
  Contexto.TemIII = !Contexto.Importacao.isEmpty();
  // Collects the item sequences that rows of this same note name as their origin; the set makes
  // the later test a plain lookup.
  for (const QVariantMap& v :
       LinhasXML(QStringLiteral("componentes"),
                 QStringLiteral("SELECT DISTINCT SEQUENCIAORIG FROM TGFVAR WHERE NUNOTA = :NUNOTA AND "
                                "NUNOTAORIG = :NUNOTA"),
                 nota))
    Contexto.ItensComComponentes.insert(conv::Inteiro(v, "SEQUENCIAORIG"));
  // The items, as the note loading ordered them.
  QList<db::Field*> campos;
  QStringList colunasItem;
  for (const char* c : kColunasItem) colunasItem << QString::fromLatin1(c);
  for (const QString& c : ColunasItemDoComplemento())
    if (!colunasItem.contains(c)) colunasItem << c;
  // Fields are resolved once, before the loop. A column the dataset lacks is skipped, and its
  // missing key then reads as null through the row helpers.
  for (const QString& c : colunasItem)
    if (db::Field* f = nfe_.queTGFITE->FindField(c)) campos << f;
  // This moves the shared queTGFITE and leaves it at its end, so code that needs a current item
  // afterwards must position it again.
  for (nfe_.queTGFITE->First(); !nfe_.queTGFITE->Eof(); nfe_.queTGFITE->Next()) {
    QVariantMap linha;
    for (db::Field* f : campos) linha.insert(f->FieldName().toUpper(), f->Value());
    Contexto.Itens.append(linha);
  }
  AbreTipoNegociacao(static_cast<int>(conv::Inteiro(*nfe_.queTGFCAB, "CODTIPVENDA")),
                     nfe_.queTGFCAB->FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime());
  // The marks of the note that follow from these rows.
  auto* motor = dynamic_cast<TdmNumeracaoMotor*>(&RegistroDmNumeracao::Instancia());
  const int codEmp = static_cast<int>(conv::Inteiro(*nfe_.queTGFCAB, "CODEMP"));
  MarcaSimplesNacional = nfe_.Leiaute2() && motor && motor->EmpresaSimplesNacional(codEmp);
  CarregarParamComerciais();
  // ParamComerciais has to be loaded by the line above first. The confirmation is asked for only
  // when the parameter is on and the interest total is above zero.
  MarcaJurosItens = ParamComerciais.UsaDescGrdCar && Dec(Contexto.TotIte, "VLRTOTJUROS") > Decimal() &&
                    RegistroDmNumeracao::Instancia().GrandeCargaConfirmada(nuNota);
}

// Keeps a single negotiation type in Contexto, identified by code and change time together, as one
// code can have several versions. A pair that is not found leaves an empty map.
void TEscritorXMLNFe::AbreTipoNegociacao(int codTipVenda, TDateTime versao) {
  const QDateTime dh = os::ToQDateTime(versao);
  // The same code and time as the row already held needs no statement. An empty map never counts
  // as a match, so a pair that was not found is queried again.
  if (!Contexto.TipoNegociacao.isEmpty() && conv::Inteiro(Contexto.TipoNegociacao, "CODTIPVENDA") == codTipVenda &&
      Contexto.TipoNegociacao.value(QStringLiteral("DHALTER")).toDateTime() == dh)
    return;
  const QList<QVariantMap> l = LinhasXML(
      QStringLiteral("tipoNegociacao"),
      QStringLiteral("SELECT CODTIPVENDA, DHALTER, DESCRTIPVENDA, SUBTIPOVENDA, EMITEBOLETA FROM TGFTPV "
                     "WHERE CODTIPVENDA = :CODTIPVENDA AND DHALTER = :DHALTER"),
      {{QStringLiteral("CODTIPVENDA"), conv::Int(codTipVenda)}, {QStringLiteral("DHALTER"), conv::DataHora(versao)}});
  Contexto.TipoNegociacao = l.isEmpty() ? QVariantMap() : l.first();
}

// Sums one tax from the rows in memory, without touching the database. A sequencia of 0 takes the
// rows of all items and a codInc of 0 takes any CodInc. When no row matches, Existe stays false
// and the amounts are zero.
nfexml::TImpostoItem TEscritorXMLNFe::AbreImpostosItem(qint64 sequencia, int codImp, int codInc,
                                                       bool simplesNacional) const {
  using namespace contextoXML;
  // The caller's request counts only if the company mark set by CarregaContextoXML agrees.
  const bool simples = simplesNacional && MarcaSimplesNacional;
  // The rows of the whole group when the item stands for merged items.
  QList<qint64> sequencias;
  if (sequencia != 0) {
    // SequenciasAgrup is empty for a group of one item, which then goes the single-item way. A
    // merged group must have its Sequencias filled, because an empty list means no filter below
    // and would sum the whole note.
    if (ItensAgrupados && ItemAtual.Grupo && !ItemAtual.Grupo->SequenciasAgrup.isEmpty() &&
        ItemAtual.Grupo->Sequencia == sequencia)
      sequencias = ItemAtual.Grupo->Sequencias;
    else
      sequencias = {sequencia};
  }
  const int codObsGarantido = ParamComerciais.CodObsGarantido;
  nfexml::TImpostoItem r;
  Decimal vlrCred;
  Decimal percRed;
  bool primeiro = true;
  for (const nfexml::TLinhaImposto& l : Contexto.Impostos) {
    if (l.CodImp != codImp) continue;
    if (!sequencias.isEmpty() && !sequencias.contains(l.Sequencia)) continue;
    if (codInc != 0 && l.CodInc != codInc) continue;
    // A null CST and a CST of 0 both count as having none.
    const bool comCST = !l.CSTNulo && l.CST != 0;
    // For tax 1 the rows with a CST and those without are alternatives: simples takes the former,
    // otherwise the latter, so the two are never added together.
    if (codImp == 1 && comCST != simples) continue;
    // With CodObsGarantido at 0 this exclusion is off; otherwise rows without an observation would
    // match it.
    if (codImp == 2 && codObsGarantido != 0 && l.CodObsPadrao == codObsGarantido) continue;
    // Only the first group of rate, factor, CST and value kind counts.
    if (primeiro) {
      r.Existe = true;
      r.Aliquota = l.Aliquota;
      r.IVA = l.IVA;
      r.ComIVA = l.ComIVA;
      r.PercVlr = l.PercVlr;
      r.CSTNulo = l.CSTNulo;
      r.CST = l.CST;
      // Starts from the first row's value, since a minimum taken from the initial zero could not
      // rise to a positive percentage.
      percRed = l.PercRedBase;
      r.CodLstNulo = l.CodLstNulo;
      r.CodLst = l.CodLst;
      primeiro = false;
    } else if (l.Aliquota != r.Aliquota || l.IVA != r.IVA || l.ComIVA != r.ComIVA || l.PercVlr != r.PercVlr ||
               l.CSTNulo != r.CSTNulo || l.CST != r.CST) {
      // Rows of another group are dropped, not summed apart. With rates 18, 12 and 18 and values
      // 10, 5 and 7, Valor becomes 17 and the 5 is not in the result.
      continue;
    }
    r.Base += l.Base;
    r.BaseRed += l.BaseRed;
    r.VlrRepRed += l.VlrRepRed;
    r.Pauta += l.Pauta;
    r.Valor += l.Valor;
    // A credit value that is null or zero falls back to the tax value. Two rows of Valor 10, one
    // with VlrCred 7 and one with null, give a ValorImposto of 17 beside a Valor of 20.
    vlrCred += !l.VlrCredNulo && !l.VlrCred.Zero() ? l.VlrCred : l.Valor;
    percRed = std::min(percRed, l.PercRedBase);
    // CodLst is not part of the group comparison; the lowest code that is not null wins.
    if (!l.CodLstNulo && (r.CodLstNulo || l.CodLst < r.CodLst)) {
      r.CodLst = l.CodLst;
      r.CodLstNulo = false;
    }
  }
  // Rounding comes after the sum so that fractions of a cent are not lost row by row: three bases
  // of 0.004 give 0.012 and then 0.01, where rounding each first would give 0.
  r.Base = r.Base.Arredonda(2);
  r.BaseRed = r.BaseRed.Arredonda(2);
  r.VlrRepRed = r.VlrRepRed.Arredonda(2);
  r.Pauta = r.Pauta.Arredonda(2);
  r.Valor = r.Valor.Arredonda(2);
  r.ValorImposto = vlrCred.Arredonda(2);
  r.PercRedBase = percRed;
  return r;
}
