// The formula evaluator's creation, its named sources, its variables and the
// evaluation of one formula text. The cost and price work is in
// frmAvaliadorCusto.cpp, the discount, supplier and note formulas in
// frmAvaliadorDesconto.cpp.
#include "pricing/frmAvaliador.h"

#include <QSet>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmProd.h"
#include "pricing/funcoesFormula.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/expr/Avaliador.h"
#include "platform/os/Regional.h"

namespace {
namespace frmAvaliador {

// The product columns that formulas may read (those the database has), in
// this order.
const char* const kColunasProdutoAval[] = {
    "CODPROD", "DESCRPROD", "COMPLDESC", "CARACTERISTICAS", "REFERENCIA", "CODGRUPOPROD", "CODVOL", "MARCA",
    "LOCALIZACAO", "CODIPI", "CLASSUBTRIB", "CODFORMPREC", "MARGLUCRO", "MULTIPVENDA", "DECCUSTO", "DECVLR",
    "DECQTD", "COMGER", "COMVEND", "DESCMAX", "PESOBRUTO", "PESOLIQ", "MEDAUX", "PRAZOVAL", "AGRUPMIN", "QTDEMB",
    "ALERTAESTMIN", "PROMOCAO", "TEMICMS", "TEMISS", "TEMIPIVENDA", "TEMIPICOMPRA", "TEMIRF", "PERCIRF", "TEMINSS",
    "PERCINSS", "REDBASEINSS", "USOPROD", "ORIGPROD", "TIPSUBST", "CODICMSFAST", "TIPLANCNOTA", "TIPCONTEST",
    "CODTAB", "CODCTACTB", "ATIVO", "ESTMAX", "ESTMIN", "APRESDETALHE", "SELECIONADO", "TITCONTEST", "LISCONTEST",
    "CODMOEDA", "GRUPOICMS", "PERCAUMENTCUSTO", "LOCAL", "DTALTER", "USALOCAL", "HOMEPAGE", "CODCTACTB2",
    "CODCTACTB3", "TEMPOSERV", "ENDIMAGEM", "CODUSU", "CODPARCFORN", "CODVOLCOMPRA", "CODPRODROI",
    "GRUPODESCPROD", "REFFORN", "HRDOBRADA", "ICMSGERENCIA", "CODNAT", "CODCENCUS", "CODPROJ", "M3", "TEMCIAP",
    "IMPLAUDOLOTE", "CODGAR", "DIMENSOES", "PERCQUEBRATEC", "CODFILTRO", "CODCTACTB4", "CODGENERO", "CODLST",
    "ENDMODROTULO", "CNAE", "NATUREZAOPERDES", "SOLCOMPRA", "PADRAO", "MOTIVOINCEXC", "CONFERE", "REMETER",
    "ARREDPRECO", "TEMCOMISSAO", "COMPONOBRIG", "FATTOTAL", "CALCULOGIRO", "NOMETAB", "REDBASEIRF", "ALTURA",
    "LARGURA", "ESPESSURA", "UNIDADE", "AP1RCTEGO", "CODFORMAPONTA", "CONFCEGAPESO", "REGRAWMS", "CSTIPISAI",
    "CSTIPIENT", "ORDCALCCUSTPROD", "GRUPOPIS", "GRUPOCOFINS", "GRUPOCSSL", "DESCMAXFLEX", "ACRESCMAX", "FLEX"};

// The user-defined extra columns (AD_) of a table that the database has,
// secret ones left out, as select items under the alias.
QStringList ColunasAdicionaisAval(db::Catalogue& cat, const QString& tabela, const QString& alias) {
  // Only user-defined columns that really exist are returned. With alias V, a column AD_X becomes
  // V.AD_X; with an empty alias it stays AD_X. The list may come back empty, so callers that
  // append it to a fixed column list must add the separating comma only when there is something to
  // append.
  QStringList itens;
  for (const db::ColumnInfo& c : cat.Columns(tabela)) {
    if (!c.name.startsWith(QLatin1String("AD_")) || TTovQuery::ColunaSecreta(c.name)) continue;
    itens << (alias.isEmpty() ? c.name : alias + QLatin1Char('.') + c.name);
  }
  return itens;
}

// The tax-detail sources, in CODIMP order 1 to 9.
const char* const kImpostosDINAval[] = {"ICMS", "ST", "IPI", "ISS", "INSS", "PIS", "COFINS", "IRF", "CSSL"};

// The quantity-weighted origin cost of a column, as the origin-cost sources
// give it.
QString MediaOrigemAval(const char* coluna, const char* nome) {
  // Each origin line is rounded to two decimals before the sum, so the average follows the rounded
  // line totals. Costs 10.00 for quantity 3 and 12.00 for quantity 1 give (30.00 + 12.00) / 4 =
  // 10.50. The factor 1.0 keeps the division from being done in integers. The divisor may not be
  // zero, which the HAVING clause added by the constructor takes care of.
  return QStringLiteral("  SUM(ROUND(CAST(CUS.%1 * VAR.QTDATENDIDA AS DECIMAL(18, 6)), 2)) * 1.0 / "
                        "SUM(VAR.QTDATENDIDA) AS %2")
      .arg(QLatin1String(coluna), QLatin1String(nome));
}

QStringList MediasOrigemAval() {
  // The items are lines of one SELECT: all but the last carry a trailing comma, because FROM
  // follows directly. A new average goes before the last one, or moves the missing comma to
  // itself.
  return {MediaOrigemAval("CUSREP", "CUSREP_ORIG") + QLatin1Char(','),
          MediaOrigemAval("CUSGER", "CUSGER_ORIG") + QLatin1Char(','),
          MediaOrigemAval("CUSVARIAVEL", "CUSVARIAVEL_ORIG") + QLatin1Char(','),
          MediaOrigemAval("CUSMED", "CUSMED_ORIG") + QLatin1Char(','),
          MediaOrigemAval("ENTRADASEMICMS", "ENTRADASEMICMS_ORIG") + QLatin1Char(','),
          MediaOrigemAval("ENTRADACOMICMS", "ENTRADACOMICMS_ORIG") + QLatin1Char(','),
          MediaOrigemAval("CUSMEDICM", "CUSCOMICM_ORIG") + QLatin1Char(','),
          MediaOrigemAval("CUSSEMICM", "CUSSEMICM_ORIG")};
}

}  // namespace frmAvaliador
}  // namespace

// Builds the SQL of the shared and cost sources but sets no keys; rows are read later, once a key
// is known. The column lists come from the catalogue, so a column added to the database afterwards
// shows up only in an evaluator created after that.
TfrmAvaliador::TfrmAvaliador(TDmTSI& dm, QObject* dono)
    : QObject(dono), dm_(dm), avaliador_(new expr::Avaliador), ambiente_(new expr::Ambiente) {
  setObjectName(QStringLiteral("frmAvaliador"));
  // The commercial parameters must be loaded before the flags at the end of the constructor, which
  // read DtpAtuCust from them, and before IniciaVariaveis, which reads CustoDec.
  CarregarParamComerciais();
  CriarDmProd();
  db::Catalogue& cat = dm_.dba.Catalog();

  // Sources shared by every kind of formula; each one's key is its first
  // parameter (AbreCom).
  queCab = NovaConsultaComercial(
      this, dm_, "queCab",
      {QStringLiteral("SELECT TGFCAB.*, PAR.CODTIPPARC, TPO.TEMPIS, TPO.TEMCOFINS"), QStringLiteral("FROM TGFCAB"),
       QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = TGFCAB.CODPARC"),
       QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = TGFCAB.CODTIPOPER AND TPO.DHALTER = TGFCAB.DHTIPOPER"),
       QStringLiteral("WHERE TGFCAB.NUNOTA = :NUNOTA")});
  queItens = NovaConsultaComercial(this, dm_, "queItens",
                                   {QStringLiteral("SELECT TGFITE.* FROM TGFITE"),
                                    QStringLiteral("WHERE TGFITE.NUNOTA = :NUNOTA")});
  // The list is filtered by the catalogue because one missing column would make the whole SELECT
  // fail. A formula that names a product column the database lacks therefore fails alone, without
  // taking queProd down with it.
  QStringList colunasProd;
  for (const char* c : frmAvaliador::kColunasProdutoAval)
    if (cat.ColumnExists(QStringLiteral("TGFPRO"), QLatin1String(c))) colunasProd << QLatin1String(c);
  colunasProd << frmAvaliador::ColunasAdicionaisAval(cat, QStringLiteral("TGFPRO"), QString());
  queProd = NovaConsultaComercial(this, dm_, "queProd",
                                  {QStringLiteral("SELECT ") + colunasProd.join(QStringLiteral(", ")),
                                   QStringLiteral("FROM TGFPRO WHERE CODPROD = :CODPROD")});
  queGrupo = NovaConsultaComercial(
      this, dm_, "queGrupo",
      {QStringLiteral("SELECT CODGRUPOPROD, CODGRUPAI, LIMCURVA_B, LIMCURVA_C, COMCURVA_A, COMCURVA_B, COMCURVA_C,"),
       QStringLiteral("  AREAOCUPUNID, QTDEXPOSICAO"), QStringLiteral("FROM TGFGRU WHERE CODGRUPOPROD = :CODGRUPOPROD")});
  queEmp = NovaConsultaComercial(
      this, dm_, "queEmp",
      {QStringLiteral("SELECT CODEMP, PERCPIS, PERCCSL, PERCCOFINS, PERCCUSVAR, PERCMARGEM, PERCCFSERVICO, PERCCFFAB,"),
       QStringLiteral("  PERCCFOUTROS, DTINICIOKARDEX, CODFORMPREC"), QStringLiteral("FROM TGFEMP WHERE CODEMP = :CODEMP")});
  // This source has two parameters, and AbreCom sets only the first. DHALTER picks the version of
  // the operation type and has to be set before the query is opened.
  queTOP = NovaConsultaComercial(
      this, dm_, "queTOP",
      {QStringLiteral("SELECT CODTIPOPER, DHALTER, SOMASUBST, BONIFICACAO, COMPLEMENTO, TIPMOV, CALCDIFICMS"),
       QStringLiteral("FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER = :DHALTER")});
  queCFO = NovaConsultaComercial(this, dm_, "queCFO",
                                 {QStringLiteral("SELECT CODCFO, CALCDIFICMS FROM TGFCFO WHERE CODCFO = :CODCFO")});
  queParc = NovaConsultaComercial(
      this, dm_, "queParc",
      QStringList{QStringLiteral("SELECT P.CODPARC, REG.CODTABMIN, P.CODREG, P.CODTIPPARC AS PERFIL") +
                      [&] {
                        const QStringList ad = frmAvaliador::ColunasAdicionaisAval(cat, QStringLiteral("TGFPAR"), QStringLiteral("P"));
                        // The comma belongs to the extras: without any AD_ column the text must
                        // end at PERFIL, or FROM would follow a dangling comma.
                        return ad.isEmpty() ? QString() : QStringLiteral(", ") + ad.join(QStringLiteral(", "));
                      }(),
                  QStringLiteral("FROM TGFPAR P LEFT JOIN TSIREG REG ON REG.CODREG = P.CODREG"),
                  QStringLiteral("WHERE P.CODPARC = :CODPARC")});
  // The user source never holds the secret columns (stored passwords).
  QStringList colunasUsu;
  for (const db::ColumnInfo& c : cat.Columns(QStringLiteral("TSIUSU")))
    if (!TTovQuery::ColunaSecreta(c.name)) colunasUsu << c.name;
  queUsuario = NovaConsultaComercial(this, dm_, "queUsuario",
                                     {QStringLiteral("SELECT ") + colunasUsu.join(QStringLiteral(", ")),
                                      QStringLiteral("FROM TSIUSU WHERE CODUSU = :CODUSU")});

  // Sources of the cost formulas only.
  const QStringList adVen = frmAvaliador::ColunasAdicionaisAval(cat, QStringLiteral("TGFVEN"), QStringLiteral("V"));
  const QString extrasVen = adVen.isEmpty() ? QString() : QStringLiteral(", ") + adVen.join(QStringLiteral(", "));
  queVend = NovaConsultaComercial(
      this, dm_, "queVend",
      {QStringLiteral("SELECT V.CODVEND, V.VENDAREGPROP, V.COMVENDA, V.COMGER, V.CODGER, V.TIPVEND, V.CODEMP") +
           extrasVen,
       QStringLiteral("FROM TGFVEN V WHERE V.CODVEND = :CODVEND")});
  // Same SELECT as queVend but a query of its own, so that two TGFVEN rows can be open side by
  // side and a formula can read both.
  queGer = NovaConsultaComercial(
      this, dm_, "queGer",
      {QStringLiteral("SELECT V.CODVEND, V.VENDAREGPROP, V.COMVENDA, V.COMGER, V.CODGER, V.TIPVEND, V.CODEMP") +
           extrasVen,
       QStringLiteral("FROM TGFVEN V WHERE V.CODVEND = :CODVEND")});
  queFormula = NovaConsultaComercial(this, dm_, "queFormula",
                                     {QStringLiteral("SELECT * FROM TGFFOR WHERE CODFORMPREC = :CODFORMPREC")});
  quePesoNota = NovaConsultaComercial(
      this, dm_, "quePesoNota",
      {QStringLiteral("SELECT SUM(PRO.PESOBRUTO * ITE.QTDNEG) AS PESOBRUTO, SUM(PRO.PESOLIQ * ITE.QTDNEG) AS PESOLIQ"),
       QStringLiteral("FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
       QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0")});
  QStringList sqlOrigem{QStringLiteral("SELECT")};
  // Both origin-cost sources share the averages and joins up to the key of the cost row. They
  // differ only in which TGFCUS row is matched: the one written by the origin note itself, or the
  // one in force at that note's date.
  sqlOrigem << frmAvaliador::MediasOrigemAval()
            << QStringLiteral("FROM TGFVAR VAR")
            << QStringLiteral("INNER JOIN TGFITE ITE ON ITE.NUNOTA = VAR.NUNOTAORIG AND ITE.SEQUENCIA = VAR.SEQUENCIAORIG")
            << QStringLiteral("INNER JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTAORIG")
            << QStringLiteral("INNER JOIN TGFCUS CUS ON CUS.CODPROD = :CODPROD AND CUS.CODEMP = :CODEMP")
            << QStringLiteral("  AND CUS.CODLOCAL = :CODLOCAL AND CUS.CONTROLE = :CONTROLE");
  // The copy has to be taken before the next line. Taken after it, the dated lookup would also be
  // tied to the cost row of the origin note and would find nothing when that note wrote no cost.
  QStringList sqlDev = sqlOrigem;
  sqlOrigem << QStringLiteral("  AND CUS.NUNOTA = VAR.NUNOTAORIG");
  // The cost row in force at the origin note's date (not before the start
  // of the kardex). Days are compared as days: SQLite keeps dates and
  // moments as texts, where a row at midnight of the day sorts after the
  // bare date.
  sqlDev << QStringLiteral("  AND CUS.DTATUAL = (SELECT MAX(C2.DTATUAL) FROM TGFCUS C2")
         << QStringLiteral("    WHERE C2.CODPROD = CUS.CODPROD AND C2.CODEMP = CUS.CODEMP AND C2.CODLOCAL = CUS.CODLOCAL")
         << QStringLiteral("    AND C2.CONTROLE = CUS.CONTROLE")
         << QStringLiteral("    AND DATE(C2.DTATUAL) <= DATE(CASE WHEN DATE(CAB.DTNEG) < DATE(:DTINICIOKARDEX)"
                           " THEN :DTINICIOKARDEX ELSE CAB.DTNEG END))");
  // HAVING without GROUP BY treats the whole result as one group. When no line qualifies, the sum
  // is null and the condition drops the row, so the source is empty instead of holding one row of
  // nulls. It also drops the row when positive and negative quantities cancel out, which would
  // divide by zero. Lines whose origin is the note itself are left out.
  const QStringList filtroVar{QStringLiteral("WHERE VAR.NUNOTA = :NUNOTA AND VAR.SEQUENCIA = :SEQUENCIA"),
                              QStringLiteral("  AND VAR.QTDATENDIDA <> 0 AND VAR.NUNOTAORIG <> VAR.NUNOTA"),
                              QStringLiteral("HAVING SUM(VAR.QTDATENDIDA) <> 0")};
  queCustoOrigem = NovaConsultaComercial(this, dm_, "queCustoOrigem", sqlOrigem + filtroVar);
  queCustoDev = NovaConsultaComercial(this, dm_, "queCustoDev", sqlDev + filtroVar);
  // The position in the name table defines the tax code: index 0 is ICMS with CODIMP 1, index 2 is
  // IPI with CODIMP 3, index 8 is CSSL with CODIMP 9. Reordering the table would make the sources
  // read another tax's rows, and the loop limit must stay equal to the table's length.
  for (int i = 0; i < 9; ++i) {
    const QByteArray nome = QByteArray("queTGFDIN") + frmAvaliador::kImpostosDINAval[i];
    QStringList sql{
        QStringLiteral("SELECT NUNOTA, SEQUENCIA, CODIMP, MIN(CODINC) * 1.0 AS CODINC, SUM(BASE) AS BASE,"),
        QStringLiteral("  SUM(BASERED) AS BASERED, SUM(VLRREPRED) AS VLRREPRED, SUM(PAUTA) AS PAUTA,"),
        QStringLiteral("  MIN(ALIQUOTA) AS ALIQUOTA, SUM(VALOR) AS VALOR, MIN(TIPO) * 1.0 AS TIPO,"),
        QStringLiteral("  SUM(VLRCRED) AS VLRCRED, MIN(CST) * 1.0 AS CST, MIN(RETEMFIN) AS RETEMFIN,"),
        QStringLiteral("  MIN(PERCVLR) AS PERCVLR, MIN(COMIVA) AS COMIVA, MIN(IVA) AS IVA, MIN(DIGITADO) AS DIGITADO"),
        QStringLiteral("FROM TGFDIN WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND CODIMP = %1").arg(i + 1)};
    // ICMS under the simplified national regime (a CST) is left out.
    if (i == 0) sql << QStringLiteral("  AND COALESCE(CST, 0) = 0");
    // The grouping comes last because the ICMS condition above still belongs to WHERE. It folds
    // several rows of one tax into one: bases 100 and 50 at rates 18 and 12 give BASE 150 and
    // ALIQUOTA 12. An item without the tax yields no row at all.
    sql << QStringLiteral("GROUP BY NUNOTA, SEQUENCIA, CODIMP");
    fontesDIN_ << NovaConsultaComercial(this, dm_, nome.constData(), sql);
  }
  // The date limit is strict, so a cost row at exactly the given moment does not count as
  // previous. The descending order puts the latest row first, with note and sequence deciding
  // between equal moments; that first row is the one to read.
  queCustoAnt = NovaConsultaComercial(
      this, dm_, "queCustoAnt",
      {QStringLiteral("SELECT ENTRADACOMICMS, ENTRADASEMICMS, CUSVARIAVEL, CUSREP, CUSGER, CUSMED, CUSMEDICM, CUSSEMICM"),
       QStringLiteral("FROM TGFCUS"),
       QStringLiteral("WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE"),
       QStringLiteral("  AND DTATUAL < :DTATUAL"),
       QStringLiteral("ORDER BY DTATUAL DESC, NUNOTA DESC, SEQUENCIA DESC")});

  // Parameters read once.
  custoAnt_ = dm_.ParamLogico(QStringLiteral("CUSTANT")) == QLatin1String("S");
  naoDiminuiPreco_ = dm_.ParamLogico(QStringLiteral("DIMINUIPRECO")) == QLatin1String("N");
  // Both conditions are needed: with DtpAtuCust other than 1, CUSTOCOMHORA has no effect on this
  // flag.
  porNota_ = ParamComerciais.DtpAtuCust == 1 && dm_.ParamLogico(QStringLiteral("CUSTOCOMHORA")) == QLatin1String("S");
  atualCusRep_ = dm_.ParamLogico(QStringLiteral("ATUALCUSREP")) != QLatin1String("N");
  DefineTabelaPreco(0);
  formulaEmp_ = dm_.ParamLogico(QStringLiteral("CUSTOFORMEMP")) == QLatin1String("S");
  // The designed text is kept while queItens still has it, so the query can be restored after its
  // SQL has been replaced.
  sqlItensProjetado_ = queItens->SQL.join(QLatin1Char('\n'));
  avaliador_->Variaveis = ambiente_.get();
}

// Defined here and not in the header because the header only forward-declares the evaluator and
// environment classes, and unique_ptr needs the complete types to delete them.
TfrmAvaliador::~TfrmAvaliador() = default;

// ---- variables -----------------------------------------------------------------------

void TfrmAvaliador::IniciaVariaveis() {
  // Clearing comes first, so values from an earlier note or item do not survive. A name missing
  // from the declarations below cannot be set later, since AtribuiVariavel skips it; a new cost
  // variable must be added here.
  LimpaAmbiente();
  static const char* const kZero[] = {
      "TotItens", "IndFre", "IndDes", "IndExtraComICM", "IndExtraSemICM", "TotalComICM", "TotalSemICM", "VlrPro",
      "VlrICM", "PrazoMedio", "TaxaJuro", "CustoFixo", "VlrIte", "QtdIte", "VlrXQtd", "VlrSub", "VlrIPI",
      "VlrDesc", "CusSemICM", "CusComICM", "CusVar", "CusRep", "CusGer", "CusMed", "CusMedComICM",
      "CusMedSemICM", "AliqICM", "AliqVenda", "AntCusComICM", "AntCusSemICM", "AntCusVar", "AntCusRep",
      "AntCusGer", "AntCusMed", "AntCusMedComICM", "AntCusMedSemICM"};
  DeclaraVariavel(QStringLiteral("IndTot"), QStringLiteral("1"));
  DeclaraVariavel(QStringLiteral("IndICMS"), QStringLiteral("1"));
  for (const char* nome : kZero) DeclaraVariavel(QLatin1String(nome), QStringLiteral("0"));
  DeclaraVariavel(QStringLiteral("CasasDecimais"), QString::number(ParamComerciais.CustoDec));
  // Price formulas evaluated after an item cost read the cost sources.
  RegistraFontesCusto();
  // Must stay last: the refresh works on the declared variables and on the source list that was
  // registered just above.
  PreparaAmbiente();
}

void TfrmAvaliador::AtribuiVariavel(const QString& nome, const QVariant& valor) {
  // An invalid value leaves the variable as it was. A null that still carries a type is valid and
  // goes through, so a null double is stored as 0.
  if (!ambiente_->Existe(nome) || !valor.isValid()) return;
  // The type held by the variant decides the type the formula sees: an integer 5 stays an integer,
  // 5.0 becomes a decimal, and whatever is not a number or a boolean, dates included, is stored as
  // text.
  switch (valor.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      ambiente_->Substitui(nome, expr::Resultado::DeInteiro(valor.toLongLong()));
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      ambiente_->Substitui(nome, expr::Resultado::DeDecimal(valor.toDouble()));
      break;
    case QMetaType::Bool:
      ambiente_->Substitui(nome, expr::Resultado::DeLogico(valor.toBool()));
      break;
    default:
      ambiente_->Substitui(nome, expr::Resultado::DeTexto(valor.toString()));
      break;
  }
}

// The value is wrapped as a double, so it enters the environment as a decimal even when it is
// whole: 3 is stored as 3.0. Use AtribuiVariavel with an integer when the formula must see an
// integer.
void TfrmAvaliador::SetaNumero(const QString& nome, double valor) { AtribuiVariavel(nome, QVariant(valor)); }

QVariant TfrmAvaliador::Variavel(const QString& nome) const {
  if (!ambiente_->Existe(nome)) return {};
  const expr::Resultado r = ambiente_->Consulta(nome);
  // An error result gives the same invalid QVariant as an undeclared name, so the caller cannot
  // tell the two apart from the return value.
  switch (r.tipo) {
    case expr::TipoResultado::Inteiro: return QVariant(static_cast<qlonglong>(r.inteiro));
    case expr::TipoResultado::Decimal: return QVariant(r.decimal);
    case expr::TipoResultado::Texto: return QVariant(r.texto);
    case expr::TipoResultado::Logico: return QVariant(r.logico);
    case expr::TipoResultado::Erro: break;
  }
  return {};
}

db::Query* TfrmAvaliador::Fonte(const QString& nome) const {
  // The search runs over the queries owned directly by this object and not over the registered
  // list, so it can also return a source that formulas of the current kind may not read. Case is
  // ignored: QUEITENS finds queItens.
  for (db::Query* q : findChildren<db::Query*>(QString(), Qt::FindDirectChildrenOnly))
    if (q->objectName().compare(nome, Qt::CaseInsensitive) == 0) return q;
  return nullptr;
}

// ---- shared helpers ----------------------------------------------------------------------

void TfrmAvaliador::RegistraFontes(const QList<db::DataSet*>& fontes) { fontes_ = fontes; }

void TfrmAvaliador::LimpaAmbiente() { ambiente_->Limpa(); }

void TfrmAvaliador::DeclaraVariavel(const QString& nome, const QString& textoPadrao) {
  ambiente_->Define(nome, textoPadrao);
}

void TfrmAvaliador::PreparaAmbiente() {
  ambiente_->Atualiza(fontes_);
}

void TfrmAvaliador::AbreCom(db::Query& q, const QVariant& valor) {
  db::Param& p = q.Params()[0];
  // An open query with an equal key keeps its rows and its position, which saves a read per item.
  // Only the first parameter is compared; when another parameter or the underlying data has
  // changed, the query must be closed first.
  if (q.Active() && p.Value == valor) return;
  q.Close();
  // Integers and doubles are bound with their numeric type; texts, dates and nulls go in as they
  // are.
  switch (valor.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
      p.SetAsInteger(valor.toLongLong());
      break;
    case QMetaType::Double: p.SetAsFloat(valor.toDouble()); break;
    default: p.SetValue(valor); break;
  }
  q.Open();
}

void TfrmAvaliador::RegistraFontesCusto() {
  // This list replaces the one registered before, and AvaliaFormula hands it to the evaluator.
  // queFormula, queCustoAnt and queUsuario are not in it, so cost formulas cannot read their
  // fields. A new source for cost formulas must be added here as well as in the constructor.
  QList<db::DataSet*> fontes{queCab, queItens, queProd, queGrupo, queEmp, queTOP, queCFO,
                             quePesoNota, queCustoOrigem, queCustoDev};
  for (db::Query* q : fontesDIN_) fontes << q;
  fontes << queVend << queGer << queParc;
  RegistraFontes(fontes);
}

// ---- one formula -------------------------------------------------------------------------

void TfrmAvaliador::AbreFontesCitadas(const QString& texto) {
  // These sources are reopened unconditionally because their keys have several parameters: moving
  // to the next item of the same note changes only SEQUENCIA, which a comparison of the first
  // parameter could miss.
  auto reabre = [](db::Query& q) {
    q.Close();
    q.Open();
  };
  // The names are looked for as plain upper-case substrings, so the text must already be in upper
  // case. Sources that the formula does not mention are not queried, which keeps simple formulas
  // cheap. The note weight also needs an open header row to take its key from.
  if (texto.contains(QLatin1String("PESONOTA")) && queCab->Active() && !queCab->IsEmpty())
    AbreCom(*quePesoNota, queCab->FieldByName(QStringLiteral("NUNOTA")).AsInteger());
  if (texto.contains(QLatin1String("CUSTOORIGEM"))) reabre(*queCustoOrigem);
  if (texto.contains(QLatin1String("CUSTODEV"))) {
    // The kardex start is the earliest date used for the cost lookup: for an origin note of the
    // 3rd and a start on the 10th, costs up to the 10th count. While the parameter is null, the
    // CASE in the query falls to its ELSE and takes the note's own date.
    if (queEmp->Active() && !queEmp->IsEmpty() && !queEmp->FieldByName(QStringLiteral("DTINICIOKARDEX")).IsNull())
      queCustoDev->ParamByName(QStringLiteral("DTINICIOKARDEX"))
          .SetAsDateTime(queEmp->FieldByName(QStringLiteral("DTINICIOKARDEX")).AsDateTime());
    reabre(*queCustoDev);
  }
  // The first test avoids the loop for formulas without tax details. Dropping the three letters of
  // the prefix turns queTGFDINICMS into TGFDINICMS, which is then sought in the text, so only the
  // taxes cited are read again.
  if (texto.contains(QLatin1String("TGFDIN")))
    for (db::Query* q : fontesDIN_)
      if (texto.contains(q->objectName().mid(3).toUpper())) reabre(*q);
}


double TfrmAvaliador::AvaliaFormula(const QString& formula) {
  // The text is put in upper case before the prefixes are replaced, because the patterns are in
  // upper case. A formula that is empty after trimming returns 0 before any source is opened.
  QString texto = formula.trimmed().toUpper();
  if (texto.isEmpty()) return 0;
  texto.replace(QLatin1String("QUETGFITE."), QLatin1String("queItens."));
  texto.replace(QLatin1String("QUETGFCAB."), QLatin1String("QUECAB."));
  texto.replace(QLatin1String("QUETGFPRO."), QLatin1String("QUEPROD."));
  for (const char* c : {"&", "\n", "\r", "\\"}) texto.remove(QLatin1String(c));
  // Has to run before the evaluation, so that the cited sources hold the rows of the current item
  // and not those of the previous one.
  AbreFontesCitadas(texto);
  avaliador_->Variaveis = ambiente_.get();
  // The list is handed over on each call because RegistraFontes may have replaced it since the
  // last formula.
  avaliador_->DataSets = fontes_;
  avaliador_->FuncoesPermitidas = &formulas::FuncoesPermitidas();
  const expr::Resultado r = avaliador_->Avalia(texto);
  // Numbers pass through NoIntervalo before they are returned, and a text result is first read as
  // a number. A logical result, such as that of a bare comparison, gives 0; a condition has to
  // choose between numbers to have an effect.
  switch (r.tipo) {
    case expr::TipoResultado::Erro: throw Exception(QStringLiteral("Erro na fórmula: ") + r.erro);
    case expr::TipoResultado::Texto: return formulas::NoIntervalo(os::StrToFloat(r.texto.trimmed()));
    case expr::TipoResultado::Inteiro: return formulas::NoIntervalo(static_cast<double>(r.inteiro));
    case expr::TipoResultado::Decimal: return formulas::NoIntervalo(r.decimal);
    case expr::TipoResultado::Logico: break;
  }
  return 0;
}

double TfrmAvaliador::AvaliaFormulaParceiro(const QString& formula, db::DataSet& item,
                                            const QList<QPair<QString, QVariant>>& variaveis) {
  // Function names are compared with an upper-cased formula, so entries are written in upper case.
  // The set is static because the evaluator receives only its address.
  static const QSet<QString> permitidas{QStringLiteral("ROUND"), QStringLiteral("ABS"), QStringLiteral("INT"),
                                        QStringLiteral("FRAC"),  QStringLiteral("DIV"), QStringLiteral("MAX"),
                                        QStringLiteral("MIN"),   QStringLiteral("IF"),  QStringLiteral("SQRT")};
  QString texto = formula.trimmed().toUpper();
  if (texto.isEmpty()) return 0;
  texto.replace(QStringLiteral("QUEITENS."), QStringLiteral("DSETSINGLE."));
  texto.remove(QLatin1Char('\n'));
  texto.remove(QLatin1Char('\r'));
  // Environment and evaluator are local: the method is static, shares nothing with an instance,
  // and leaves no variable behind for the next formula.
  expr::Ambiente ambiente;
  for (const auto& v : variaveis) {
    ambiente.Define(v.first, QStringLiteral("0"));
    // This flag hides the formula text of the same name inside the loop. Only strings stay text;
    // integers and booleans are turned into decimals, unlike in AtribuiVariavel, so 1 becomes 1.0.
    const bool texto = v.second.typeId() == QMetaType::QString;
    ambiente.Substitui(v.first, texto ? expr::Resultado::DeTexto(v.second.toString())
                                      : expr::Resultado::DeDecimal(v.second.toDouble()));
  }
  expr::Avaliador avaliador;
  avaliador.Variaveis = &ambiente;
  // The item is the only dataset given, so the formula can reach its current row and the variables
  // above, and none of the instance's sources.
  avaliador.DataSets = {&item};
  avaliador.FuncoesPermitidas = &permitidas;
  const expr::Resultado r = avaliador.Avalia(texto);
  switch (r.tipo) {
    case expr::TipoResultado::Erro: throw Exception(QString::fromUtf8("Erro na fórmula: ") + r.erro);
    case expr::TipoResultado::Inteiro: return formulas::NoIntervalo(static_cast<double>(r.inteiro));
    case expr::TipoResultado::Decimal: return formulas::NoIntervalo(r.decimal);
    case expr::TipoResultado::Texto: {
      double v = 0;
      // A text that is not a number raises the same kind of message as a failed evaluation, with
      // the text itself in place of the evaluator's explanation.
      if (!os::TryStrToFloat(r.texto.trimmed(), v)) throw Exception(QString::fromUtf8("Erro na fórmula: ") + r.texto);
      return formulas::NoIntervalo(v);
    }
    // What remains here is a logical result, which counts as 0 just as in AvaliaFormula.
    default: return 0;
  }
}
