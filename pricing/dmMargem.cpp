/*
 * Writes the SQL that measures the result of a sale and runs it for single notes. Construction
 * reads settings and probes the database; Preparar then turns settings into SQL fragments kept in
 * the instance, and the Sql methods assemble these into select items, so it has to run before
 * them. LucroNota, MargemContribNota and AjustarQuery call it themselves when it has not run yet.
 * Fragments are mostly written with NVL, put into the database's form by Adapta, and then passed
 * through the other-value rule. That rule and the expense formula are shared by all instances, and
 * the last one made decides them.
 */
#include "pricing/dmMargem.h"

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace {
namespace dmMargem {

// Settings of the unit, read again by every instance made: the formula of
// the prorated expenses (1 with EXTRAGASTVAR "S", else 2) and the
// other-value rule (VORDALINE "S").
int g_formulaDespesas = 2;
// These two live at file level because plain functions read them with no instance at hand. Making
// another instance therefore also changes what the earlier ones build from then on.
bool g_regraVlrOutros = false;

// Net item value with ST and IPI, the same times the note's index, and the
// factor that takes bonus goods out of the revenue.
const char* const kV = "(ITE.VLRTOT - ITE.VLRDESC - ITE.VLRREPRED + ITE.VLRSUBST + ITE.VLRIPI)";
// The outer parentheses let the product stand in larger expressions. The literal VCA.INDITENS has
// to stay in the text, since the other-value rule looks for it to put 1 in its place.
const char* const kVI = "((ITE.VLRTOT - ITE.VLRDESC - ITE.VLRREPRED + ITE.VLRSUBST + ITE.VLRIPI) * VCA.INDITENS)";
// In the profit and margin items this multiplies the revenue alone, so a bonus note still carries
// its costs and comes out negative.
const char* const kNB = "CASE WHEN TGFTOP.BONIFICACAO = 'S' THEN 0 ELSE 1 END";

// What an item value becomes under the other-value rule: released items and
// sales add the item's other value; items sold at cost without a discount
// whose product allows at least DESCMAX lose the note's discount.
const char* const kVlrTotOutros =
    "ITE.VLRTOT + CASE WHEN ITE.STATUSNOTA = 'L' OR TGFCAB.TIPMOV = 'V' THEN ITE.AD_VLROUTROS "
    "WHEN PRO.DESCMAX >= :DESCMAX AND ITE.VLRDESC = 0 AND ITE.VLRUNIT = ITE.VLRCUS "
    "THEN ITE.VLRTOT * TGFCAB.PERCDESC / -100 ELSE 0 END";

// Fills each "%s" of the format, in order, with the next text as it is.
QString Formata(const QString& formato, const QStringList& textos) {
  QString r;
  // A guess at the final size, to spare reallocations; a longer result still grows as needed.
  r.reserve(formato.size() + 256 * textos.size());
  int proximo = 0;
  for (int i = 0; i < formato.size(); ++i) {
    if (formato[i] == QLatin1Char('%') && i + 1 < formato.size() && formato[i + 1] == QLatin1Char('s')) {
      // A filled text is not scanned again, so a "%" inside it stays as it is. With too few texts
      // the remaining marks become empty: "a %s b %s" with only X gives "a X b ".
      r += proximo < textos.size() ? textos[proximo] : QString();
      ++proximo;
      ++i;
    } else {
      r += formato[i];
    }
  }
  return r;
}

// A number with a point as the decimal separator and no exponent, with as
// many places as it needs.
QString NumeroPonto(double v) {
  // Twelve places are the limit before trimming: 0.125 becomes "0.125000000000" and then "0.125",
  // while 3 loses its zeros and then the bare point. The point test keeps zeros of a whole number
  // from being cut.
  QString s = QString::number(v, 'f', 12);
  if (s.contains(QLatin1Char('.'))) {
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  }
  // A tiny negative value rounds to "-0.000000000000" and is trimmed to "-0", which would be an
  // odd factor in SQL.
  return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// A column that may be empty, taken as 0, written for the database.
QString ZeroSeNulo(const QString& coluna, TBancoMargem banco) {
  switch (banco) {
    case TBancoMargem::Firebird: return QStringLiteral("ABS(%1)").arg(coluna);
    case TBancoMargem::SQLServer: return QStringLiteral("ISNULL(%1,0)").arg(coluna);
    case TBancoMargem::Oracle: return QStringLiteral("NVL(%1,0)").arg(coluna);
    case TBancoMargem::Nossos: break;
  }
  return QStringLiteral("COALESCE(%1,0)").arg(coluna);
}

}  // namespace dmMargem
}  // namespace

// ---- plain functions ---------------------------------------------------------

void AdaptarSqlBanco(QString& sql, TBancoMargem banco) {
  // Percentages switched off are the literal 0, so ParteVariavel writes "+ NVL(0,0)" for them.
  // This has to come before the rewrites below, after which the text would no longer match.
  sql.remove(QStringLiteral("+ NVL(0,0)"));
  switch (banco) {
    case TBancoMargem::Firebird:
      sql.replace(QStringLiteral("NVL"), QStringLiteral("ABS"));
      // ABS takes one argument, so "NVL(X,0)" goes through "ABS(X,0)" to "ABS(X)". Every ",0" in
      // the text disappears, so a fragment meant for Firebird must not need one elsewhere.
      sql.remove(QStringLiteral(",0"));
      break;
    case TBancoMargem::SQLServer: sql.replace(QStringLiteral("NVL"), QStringLiteral("ISNULL")); break;
    case TBancoMargem::Oracle: break;
    // The parenthesis belongs to the match, so a name that merely contains NVL is left alone.
    case TBancoMargem::Nossos: sql.replace(QStringLiteral("NVL("), QStringLiteral("COALESCE(")); break;
  }
}

// The text starts with its own operator and is meant to be appended to a finished factor. A sum
// has to be put in parentheses first, or only its last term gets the sign.
QString SqlSinalDevolucao(TBancoMargem banco) {
  switch (banco) {
    case TBancoMargem::Oracle: return QStringLiteral(" * DECODE(TGFCAB.TIPMOV,'D',-1,1)");
    case TBancoMargem::Firebird: return QStringLiteral(" * TVL_DEVOLUCAO(TGFCAB.TIPMOV)");
    case TBancoMargem::SQLServer:
    case TBancoMargem::Nossos: break;
  }
  return QStringLiteral(" * CASE WHEN TGFCAB.TIPMOV = 'D' THEN -1 ELSE 1 END");
}

QString SqlDespesasRateadas() {
  // Both formulas spread the note's expenses by item value: an item of 200 in a VLRITENS of 1000
  // takes 10 of expenses of 50. Formula 1 counts VLREMB and IPIEMB in all cases, takes VLRICMSEMB
  // off unless TIPIPIEMB is 'I', and gives 0 when VLRITENS is 0. Formula 2 counts those three only
  // with TIPIPIEMB 'I' and takes ICMSFRETE off in a second term, scaled by the note's value.
  QString r = dmMargem::g_formulaDespesas == 1
                  ? QString::fromUtf8("((ITE.VLRTOT - ITE.VLRDESC - ITE.VLRREPRED + ITE.VLRSUBST + ITE.VLRIPI) * CASE WHEN "
                      "VCA.VLRITENS = 0 THEN 0 ELSE ( VLREMB + IPIEMB - CASE WHEN TIPIPIEMB = 'I' THEN 0 ELSE "
                      "VLRICMSEMB END + VLRDESTAQUE + CASE WHEN TIPFRETE =  'S' THEN VLRFRETE WHEN CIF_FOB = 'C' "
                      "THEN VLRFRETE - ICMSFRETE ELSE 0 END ) / VCA.VLRITENS END )")
                  : QString::fromUtf8("(((ITE.VLRTOT - ITE.VLRDESC - ITE.VLRREPRED + ITE.VLRSUBST + ITE.VLRIPI) * (CASE WHEN "
                      "TIPIPIEMB = 'I' THEN VLREMB + IPIEMB + VLRICMSEMB ELSE 0 END + VLRDESTAQUE + CASE WHEN "
                      "TIPFRETE =  'S' OR CIF_FOB = 'C' THEN VLRFRETE ELSE 0 END)/ CASE WHEN VCA.VLRITENS = 0 THEN 1 "
                      "ELSE VCA.VLRITENS END) +  ((ITE.VLRTOT - ITE.VLRDESC - ITE.VLRREPRED + ITE.VLRSUBST + "
                      "ITE.VLRIPI) * (CASE WHEN VCA.VLRITENS <> 0 AND TIPFRETE =  'N' AND CIF_FOB = 'C' THEN "
                      "ICMSFRETE * -1 ELSE 0 END)  / CASE WHEN VCA.VLRITENS = 0 THEN 1 ELSE VCA.VLRITENS END  * "
                      "CASE WHEN (VLRNOTA - VLRJURO + VLRDESCTOT - VLRDESTAQUE) = 0 THEN 1 ELSE (VLRNOTA / (VLRNOTA "
                      "- VLRJURO + VLRDESCTOT - VLRDESTAQUE)) END ) )");
  // Neither formula contains NVL, so the text needs no adapting to the database, only this rule.
  AplicarRegraVlrOutros(r);
  return r;
}

// The codes must stay in step with DescrTipoCusto: Preparar looks up column and caption with the
// same KEP-TIPOCUSTO, and a mismatch would title one cost with the name of another.
QString CampoTipoCusto(int tipo) {
  switch (tipo) {
    case 0: return QStringLiteral("CUS.CUSREP");
    case 1: return QStringLiteral("CUS.CUSGER");
    case 2: return QStringLiteral("CUS.CUSVARIAVEL");
    case 3: return QStringLiteral("CUS.CUSSEMICM");
    case 4: return QStringLiteral("CUS.CUSMEDICM");
    case 5: return QStringLiteral("CUS.ENTRADASEMICMS");
    case 6: return QStringLiteral("CUS.ENTRADACOMICMS");
    default: return QString();
  }
}

QString DescrTipoCusto(int tipo) {
  switch (tipo) {
    case 0: return QStringLiteral("Custo Reposição");
    case 1: return QStringLiteral("Custo Gerencial");
    case 2: return QStringLiteral("Custo Variável");
    case 3: return QStringLiteral("Médio s/ICMS");
    case 4: return QStringLiteral("Médio c/ICMS");
    case 5: return QStringLiteral("Custo s/ICMS");
    case 6: return QStringLiteral("Custo c/ICMS");
    default: return QString();
  }
}

void AplicarRegraVlrOutros(QString& sql) {
  if (!dmMargem::g_regraVlrOutros) return;
  // The longer name goes first. Replacing VCA.INDITENS first would turn VCA.INDITENS2 into "12", a
  // factor of twelve instead of one.
  sql.replace(QStringLiteral("VCA.INDITENS2"), QStringLiteral("1"));
  sql.replace(QStringLiteral("VCA.INDITENS"), QStringLiteral("1"));
  // One pass from left to right: an item value that already carries the
  // rule is copied whole, so that its own ITE.VLRTOT are not replaced again.
  const QString vlrTot = QStringLiteral("ITE.VLRTOT");
  const QString troca = QString::fromUtf8(dmMargem::kVlrTotOutros);
  QString r;
  r.reserve(sql.size() * 2);
  int i = 0;
  while (i < sql.size()) {
    // The replacement itself begins with ITE.VLRTOT, so the whole text has to be tested before the
    // bare column. This is what lets the rule run several times over nested fragments with the
    // same result as running once.
    if (QStringView(sql).mid(i).startsWith(troca)) {
      r += troca;
      i += troca.size();
    } else if (QStringView(sql).mid(i).startsWith(vlrTot)) {
      // The replacement is a sum without parentheses. ITE.VLRTOT must therefore stand as a term of
      // a sum, as it does in kV, and not as a direct factor of a product.
      r += troca;
      i += vlrTot.size();
    } else {
      r += sql[i++];
    }
  }
  sql = r;
}

// ---- the module ----------------------------------------------------------------

TdmMargem::TdmMargem(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm), banco_(TBancoMargem::Nossos) {
  // Our connections are SQLite or PostgreSQL, both written in portable SQL.
  Cria();
}

// The kind given here decides the SQL that is written; the probes and settings in Cria still go
// through the connection of dm.
TdmMargem::TdmMargem(TDmTSI& dm, TBancoMargem banco, QObject* dono) : QObject(dono), dm_(dm), banco_(banco) {
  Cria();
}

TdmMargem::~TdmMargem() = default;

void TdmMargem::Cria() {
  setObjectName(QStringLiteral("dmMargem"));
  queMargem = new db::Query(this, &dm_.dba);
  queMargem->setObjectName(QStringLiteral("queMargem"));
  queMargem->SQL = QStringList{
      QStringLiteral("SELECT"),
      QStringLiteral("// não mexer 1"),
      QStringLiteral("FROM TGFCAB"),
      QStringLiteral(", TGFITE ITE"),
      QStringLiteral(", TGFCUS CUS"),
      QStringLiteral(", VGFCAB VCA"),
      QStringLiteral(", TGFEMP EMP"),
      QStringLiteral(", TGFTPV"),
      QStringLiteral(", TGFVEN"),
      QStringLiteral(", TGFPRO PRO"),
      QStringLiteral(", TGFTOP"),
      QStringLiteral("WHERE TGFCAB.NUNOTA = :NUNOTA"),
      QStringLiteral("AND TGFCAB.NUNOTA = ITE.NUNOTA"),
      QStringLiteral("AND TGFCAB.NUNOTA = VCA.NUNOTA"),
      QStringLiteral("AND TGFCAB.CODEMP = EMP.CODEMP"),
      QStringLiteral("AND ITE.CODPROD = CUS.CODPROD"),
      QStringLiteral("AND ITE.CONTROLE = CUS.CONTROLE"),
      QStringLiteral("AND ITE.CODLOCALORIG = CUS.CODLOCAL"),
      QStringLiteral("AND ITE.CODEMP = CUS.CODEMP"),
      QStringLiteral("AND CUS.DTATUAL = (SELECT MAX(CN.DTATUAL) FROM TGFCUS CN WHERE"),
      QStringLiteral("CN.CODPROD = ITE.CODPROD"),
      // Days compared as days: SQLite keeps dates and moments as texts, where
      // a cost row at midnight of the note's day sorts after the bare date.
      QStringLiteral("AND DATE(CN.DTATUAL) <= DATE(TGFCAB.DTNEG)"),
      QStringLiteral("AND CN.CONTROLE = ITE.CONTROLE"),
      QStringLiteral("AND CN.CODLOCAL = ITE.CODLOCALORIG"),
      QStringLiteral("AND CN.CODEMP = ITE.CODEMP"),
      QStringLiteral(")"),
      QStringLiteral("AND TGFCAB.CODTIPVENDA = TGFTPV.CODTIPVENDA"),
      QStringLiteral("AND TGFCAB.DHTIPVENDA = TGFTPV.DHALTER"),
      QStringLiteral("AND TGFCAB.CODTIPOPER = TGFTOP.CODTIPOPER"),
      QStringLiteral("AND TGFCAB.DHTIPOPER = TGFTOP.DHALTER"),
      QStringLiteral("AND TGFCAB.CODVEND = TGFVEN.CODVEND"),
      QStringLiteral("AND ITE.CODPROD = PRO.CODPROD"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=TGFCAB */"),
      QStringLiteral("/* FIM CERTIFICACAO */"),
  };
  if (dm_.CodUsuLogado != 0) dm_.CertificaDataModule(this);

  preparado_ = false;
  // A literal 0 lets the select items subtract the credit without asking which database they are
  // for.
  creditoSubst_ = QStringLiteral("0");
  if (banco_ == TBancoMargem::Oracle) {
    // The ST paid on the product's last purchase, at most the item's ICMS,
    // when the database offers the view of last purchases.
    Ignora("TdmMargem::Cria", "without the view of last purchases there is no substitution credit", [&] {
      db::Query queTesta(nullptr, &dm_.dba);
      queTesta.SQL = QStringList{QStringLiteral("SELECT 1 FROM VGFULTCPASUBST WHERE CODPROD = 0")};
      // What counts is whether the statement runs, not what it returns. If Open throws, the
      // assignment below is not reached and the credit stays 0.
      queTesta.Open();
      // With VLRSUBSTUNIT 3 and a quantity of 10 the credit is 30 for an item with ICMS 40, but 18
      // for one with ICMS 18. An item without ICMS gets none.
      creditoSubst_ = QStringLiteral(
          "CASE WHEN ITE.VLRICMS > 0 THEN NVL((SELECT CASE WHEN VLRSUBSTUNIT * ITE.QTDNEG > ITE.VLRICMS THEN "
          "ITE.VLRICMS ELSE VLRSUBSTUNIT * ITE.QTDNEG END FROM VGFULTCPASUBST VS WHERE "
          "VS.CODPROD=ITE.CODPROD),0) ELSE 0 END");
    });
  }
  // The second index of the note view, when the view has it. On our engines
  // the catalogue answers, so that no failing statement disturbs a
  // transaction the caller has open.
  sufixoIndice_.clear();
  if (banco_ == TBancoMargem::Nossos) {
    Ignora("TdmMargem::Cria", "a view whose columns cannot be read has no second index", [&] {
      // The suffix completes "VCA.INDITENS%s" in ParteVariavel and SqlImpostosCustoVar. The sale
      // value, built from kVI, keeps the first index in either case.
      if (dm_.dba.Catalog().ColumnExists(QStringLiteral("VGFCAB"), QStringLiteral("INDITENS2")))
        sufixoIndice_ = QStringLiteral("2");
    });
  } else {
    Ignora("TdmMargem::Cria", "a view without INDITENS2 leaves the first index in use", [&] {
      db::Query queTesta(nullptr, &dm_.dba);
      queTesta.SQL = QStringList{QStringLiteral("SELECT INDITENS2 FROM VGFCAB WHERE NUNOTA = 0")};
      queTesta.Open();
      sufixoIndice_ = QStringLiteral("2");
    });
  }

  CarregarParamCustoVar();
  // This setting and the ones below are read only here, so a change to them needs a new instance,
  // whereas those read in Preparar are refreshed by each call to it.
  DescBasePeNota = dm_.ParamDecimal(QStringLiteral("DESCBASEPENOTA"));
  // When CALCIE is on and KEP-CVCALCIE is not, an item whose product has a GRUPOICMS and whose
  // CODCFO is 6000 or more falls to the ELSE 0 of the ICMS expression. The text opens with AND
  // because it extends a WHEN condition.
  restricaoICMS_ = dm_.ParamLogico(QStringLiteral("CALCIE")) == QLatin1String("S") &&
                           dm_.ParamLogico(QStringLiteral("KEP-CVCALCIE")) != QLatin1String("S")
                       ? QStringLiteral(" AND (PRO.GRUPOICMS IS NULL OR ITE.CODCFO < 6000) ")
                       : QString();
  dmMargem::g_formulaDespesas = dm_.ParamLogico(QStringLiteral("EXTRAGASTVAR")) == QLatin1String("S") ? 1 : 2;
  dmMargem::g_regraVlrOutros = dm_.ParamLogico(QStringLiteral("VORDALINE")) == QLatin1String("S");
}

// Each source of variable cost ends up as a percentage in SQL. For title types, 600 at 2 and 400
// at 5 on a note of 1000 give (1200 + 2000) / 1000 = 3.2. VLRCUSVAR is an amount, so it is
// multiplied by 100 to survive the later division: 10 on that note becomes 1 percent, which is 10
// again.
void TdmMargem::CarregarParamCustoVar() {
  auto ligado = [&](const char* chave) { return dm_.ParamLogico(QString::fromUtf8(chave)) == QLatin1String("S"); };
  cvTit_ = ligado("KEP-CVTIT");
  cvVend_ = ligado("KEP-CVVEND");
  cvParc_ = ligado("KEP-CVPARC");
  cvReg_ = ligado("KEP-CVREG");
  regiaoVend_ = ligado("REGIAOVEND");
  // Unlike the switches above, this one is turned on by "N"; any other value leads to the per-item
  // tax rows, except on SQL Server.
  pisCofinsPorEmpresa_ = dm_.ParamLogico(QStringLiteral("KEP-PISCOFINS")) == QLatin1String("N");

  // The title types' percentage is spread over the note's value; on our
  // engines a note of value 0 gives no percentage instead of a division
  // error (PostgreSQL raises where SQLite gives NULL).
  cvTitulo_ = cvTit_ ? QString::fromUtf8("(SELECT SUM((NVL(TIT.PERCCUSVAR,0) * FIN.VLRDESDOB) + (NVL(TIT.VLRCUSVAR,0) * 100)) "
                         "FROM TGFFIN FIN, TGFTIT TIT WHERE FIN.NUNOTA = TGFCAB.NUNOTA AND FIN.CODTIPTIT = "
                         "TIT.CODTIPTIT) / ") +
                           (banco_ == TBancoMargem::Nossos ? QString::fromUtf8("NULLIF(TGFCAB.VLRNOTA, 0)") : QString::fromUtf8("TGFCAB.VLRNOTA"))
                     : QStringLiteral("0");
  // A source switched off must be exactly "0", since AdaptarSqlBanco recognizes it by the text "+
  // NVL(0,0)".
  cvVendedor_ = cvVend_ ? QStringLiteral("TGFVEN.PERCCUSVAR") : QStringLiteral("0");
  cvParceiro_ = QStringLiteral("0");
  cvRegiao_ = QStringLiteral("0");
  // Under REGIAOVEND the region is the seller's and has its own subselect. Otherwise one subselect
  // brings the partner's and the region's percentages together and cvRegiao_ stays 0, so the
  // region is not counted twice.
  if (!cvReg_ || regiaoVend_) {
    if (cvParc_) cvParceiro_ = QStringLiteral("(SELECT PERCCUSVAR FROM TGFPAR WHERE CODPARC = TGFCAB.CODPARC)");
    if (cvReg_) cvRegiao_ = QStringLiteral("(SELECT PERCCUSVAR FROM TSIREG WHERE CODREG = TGFVEN.CODREG)");
  } else {
    // The region is the partner's: both come from the partner's row.
    cvParceiro_ = cvParc_ ? QString::fromUtf8("(SELECT NVL(PAR.PERCCUSVAR,0) + NVL(REG.PERCCUSVAR,0) FROM TGFPAR PAR, TSIREG REG "
                              "WHERE PAR.CODPARC = TGFCAB.CODPARC AND PAR.CODREG = REG.CODREG)")
                          : QString::fromUtf8("(SELECT NVL(REG.PERCCUSVAR,0) FROM TGFPAR PAR, TSIREG REG WHERE PAR.CODPARC = "
                              "TGFCAB.CODPARC AND PAR.CODREG = REG.CODREG)");
  }
}

QString TdmMargem::Adapta(QString sql) const {
  AdaptarSqlBanco(sql, banco_);
  return sql;
}

// The order matters: settings first, then the fragments, then the select item made from them, and
// last the fitting of the finished query text.
void TdmMargem::Preparar(bool lucro) {
  // Fixed-cost share: the company's general share plus the share of the
  // item's kind (services, own manufacture, others).
  const double parteFixa = dm_.ParamDecimal(QStringLiteral("PERCCUSFIXO")) / 100.0;
  // The result is a fraction, not a percentage. PERCCUSFIXO 12.5 gives 0.1250 and a company share
  // of 3 gives 0.03, so 0.155 of the item's value goes to fixed cost. Four places keep two places
  // of the percentage.
  custoFixo_ = Adapta(dmMargem::Formata(QStringLiteral(" (%s + %s) "),
                              {QString::number(parteFixa, 'f', 4),
                               QString::fromUtf8("(NVL(CASE WHEN ITE.USOPROD = 'S' THEN EMP.PERCCFSERVICO WHEN ITE.USOPROD = 'V' "
                                 "THEN EMP.PERCCFFAB ELSE EMP.PERCCFOUTROS END,0) / 100)")}));

  tipoCusto_ = static_cast<int>(dm_.ParamInteiro(QStringLiteral("KEP-TIPOCUSTO")));
  tipoCusto2_ = static_cast<int>(dm_.ParamInteiro(QStringLiteral("KEP-TIPOCUSTO2")));
  temComissao_ = dm_.ParamInteiro(QStringLiteral("KEP-TEMCOMISSAO")) > 0;
  if (temComissao_) {
    fonteComissao_ = static_cast<int>(dm_.ParamInteiro(QStringLiteral("KEP-COMISSAO")));
    percComissao_ = dm_.ParamDecimal(QStringLiteral("PERCCOMISSAO"));
  } else {
    // Source 0 reads no table. A source 2 or 4 left over from an earlier call would make
    // DispensaVendedor or AjustarQuery keep a join that nothing uses.
    fonteComissao_ = 0;
    percComissao_ = 0;
  }

  // Unit cost times quantity. The first cost type goes into the items without a number in their
  // name, the second into those ending in 2.
  custo1_ = QStringLiteral("(") + CampoTipoCusto(tipoCusto_) + QStringLiteral("* ITE.QTDNEG)");
  custo2_ = QStringLiteral("(") + CampoTipoCusto(tipoCusto2_) + QStringLiteral("* ITE.QTDNEG)");
  DescrCusto = DescrTipoCusto(tipoCusto_);

  // Managerial ICMS: none without ICMS on the note or for a company that
  // does not count it; a share of the ICMS base of own-manufactured goods
  // of company 1; else the item's ICMS grossed up to the note's.
  QString icms = QStringLiteral("(CASE WHEN TGFCAB.VLRICMS = 0 OR EMP.ICMSGERENCIA = 'N' THEN 0");
  // A setting of 2.5 becomes the factor 0.025, so an ICMS base of 1000 counts as 25.00. At 0 the
  // branch is left out, and such goods follow the general rule below.
  const double fabricacao = dm_.ParamDecimal(QStringLiteral("KEP-PERCFABPROP")) / 100.0;
  if (fabricacao != 0) {
    // PostgreSQL rounds only exact numbers to places.
    icms += banco_ == TBancoMargem::Nossos
                ? QStringLiteral(" WHEN TGFCAB.CODEMP = 1 AND PRO.USOPROD = 'V' THEN ROUND(CAST(ITE.BASEICMS * ") +
                      dmMargem::NumeroPonto(fabricacao) + QStringLiteral(" AS NUMERIC),2)")
                : QStringLiteral(" WHEN TGFCAB.CODEMP = 1 AND PRO.USOPROD = 'V' THEN ROUND(ITE.BASEICMS * ") +
                      dmMargem::NumeroPonto(fabricacao) + QStringLiteral(",2)");
  }
  // CASE takes the first condition that holds, so this is reached only when the note has ICMS and
  // the company counts it. The parentheses around the OR make the restriction apply to both of its
  // sides.
  icms += QStringLiteral(" WHEN (EMP.ICMSGERENCIA = 'S' OR PRO.ICMSGERENCIA = 'S') ") + restricaoICMS_;
  // SQL Server scales the item's ICMS by the note's value before and after interest, discount and
  // VLRDESTAQUE. The others scale it by ICMS totals: with 180 on the note and 150 over its items,
  // an item's 30 becomes 36. When the items sum to 0 or NULL the divisor is the note's own ICMS,
  // which the first condition has already shown not to be 0.
  if (banco_ == TBancoMargem::SQLServer)
    icms += QString::fromUtf8(" THEN ITE.VLRICMS * CASE WHEN (VLRNOTA - VLRJURO + VLRDESCTOT - VLRDESTAQUE)=0 THEN 1 ELSE VLRNOTA / "
              "(VLRNOTA - VLRJURO + VLRDESCTOT - VLRDESTAQUE) END");
  else
    icms += QString::fromUtf8(" THEN ITE.VLRICMS * TGFCAB.VLRICMS / NVL((SELECT CASE WHEN SUM(VLRICMS) = 0 THEN TGFCAB.VLRICMS ELSE "
              "SUM(VLRICMS) END FROM TGFITE WHERE NUNOTA = TGFCAB.NUNOTA AND SEQUENCIA > 0), TGFCAB.VLRICMS)");
  icms += QStringLiteral(" ELSE 0 END)");
  // With ICMSREA the whole expression becomes the last argument of a database function, next to
  // the item's value, so that function has to exist in the database.
  if (dm_.ChavesDV.ICMSREA)
    icms = QString::fromUtf8("TVL_getVlrREA(ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.CODCFO, EMP.TEMREAICMS, ") + QString::fromUtf8(dmMargem::kVI) +
           QStringLiteral(",") + icms + QStringLiteral(")");
  icmsGerencial_ = Adapta(icms);

  // Has to come before PoeItemMargem, whose item is built from these percentages.
  CarregarParamCustoVar();

  queMargem->Close();
  // Forgetting the item forces PoeItemMargem to write it again. Otherwise a repeated call for the
  // same item would keep SQL made from the earlier settings.
  itemMargem_ = -1;
  PoeItemMargem(lucro);
  QStringList sql = queMargem->SQL;
  AjustarFiltrosCusto(sql);
  if (DispensaVendedor()) {
    for (QString& linha : sql) {
      linha.replace(QStringLiteral(", TGFVEN"), QStringLiteral(" "));
      linha.replace(QStringLiteral("AND TGFCAB.CODVEND = TGFVEN.CODVEND"), QStringLiteral(" "));
    }
  }
  queMargem->SQL = sql;
  // From here on the note methods reuse the fragments; settings changed later take effect with the
  // next explicit call of Preparar.
  preparado_ = true;
}

// ---- building blocks -------------------------------------------------------------

QString TdmMargem::ParteVariavel() const {
  // The product is still a hundred times too large: a value of 1000 with percentages adding up to
  // 6 gives 6000, and the callers divide by 100.0000 to get 60. NVL is left in place because they
  // also adapt the finished text.
  return dmMargem::Formata(QString::fromUtf8("(%s * VCA.INDITENS%s * (NVL(EMP.PERCCUSVAR,0) + NVL(EMP.PERCMARGEM,0) + NVL(%s,0) + NVL(%s,0) + "
                   "NVL(%s,0) + NVL(%s,0)))"),
                 {QString::fromUtf8(dmMargem::kV), sufixoIndice_, cvVendedor_, cvParceiro_, cvRegiao_, cvTitulo_});
}

QString TdmMargem::SqlImpostosCustoVar() {
  QString pis, csl, cofins, itens;
  // Here the company's rates apply to every item whose operation type has the tax, and detail rows
  // in TGFDIN are not looked at.
  if (banco_ == TBancoMargem::SQLServer || pisCofinsPorEmpresa_) {
    pis = QStringLiteral("CASE WHEN TGFTOP.TEMPIS = 'S' THEN NVL(EMP.PERCPIS,0) ELSE 0 END");
    csl = QStringLiteral("CASE WHEN TGFTOP.TEMCSL = 'S' THEN NVL(EMP.PERCCSL,0) ELSE 0 END");
    cofins = QStringLiteral("CASE WHEN TGFTOP.TEMCOFINS = 'S' THEN NVL(EMP.PERCCOFINS,0) ELSE 0 END");
    itens = QStringLiteral("0");
  } else {
    // An item with its own detail row of a tax takes that row's value
    // instead of the company's rate.
    auto termo = [](int codImp, const char* tem, const char* perc) {
      return QStringLiteral(
                 "CASE WHEN NVL((SELECT COUNT(*) FROM TGFDIN WHERE NUNOTA = ITE.NUNOTA AND SEQUENCIA = "
                 "ITE.SEQUENCIA AND CODIMP = %1),0) > 0 THEN 0 WHEN TGFTOP.%2 = 'S' THEN NVL(EMP.%3,0) ELSE 0 END")
          .arg(codImp)
          .arg(QLatin1String(tem), QLatin1String(perc));
    };
    pis = termo(6, "TEMPIS", "PERCPIS");
    csl = termo(9, "TEMCSL", "PERCCSL");
    cofins = termo(7, "TEMCOFINS", "PERCCOFINS");
    // The sum takes in codes 4, 5 and 8 besides the three tested above; those have no company rate
    // in this expression and count only through their rows.
    itens = QStringLiteral(
        "NVL((SELECT SUM(VALOR) FROM TGFDIN WHERE NUNOTA = ITE.NUNOTA AND SEQUENCIA = ITE.SEQUENCIA AND CODIMP IN "
        "(4,5,8,6,7,9)),0)");
  }
  // The tax base leaves out ST and IPI, which the base of ParteVariavel includes.
  const QString a = dmMargem::Formata(QStringLiteral("((ITE.VLRTOT - ITE.VLRDESC - ITE.VLRREPRED) * VCA.INDITENS%s * (%s + %s + %s))"),
                            {sufixoIndice_, pis, csl, cofins});
  // Only the percentage parts are divided by 100. ST, IPI and the detail rows are amounts already
  // and are added whole.
  QString r = Adapta(dmMargem::Formata(QStringLiteral("( ((%s + %s) / 100.0000) + ITE.VLRSUBST + ITE.VLRIPI + %s)"),
                             {a, ParteVariavel(), itens}));
  AplicarRegraVlrOutros(r);
  return r;
}

// The same percentages as in SqlImpostosCustoVar, but without the tax rates and the separate ST
// and IPI amounts.
QString TdmMargem::SqlPercCustoVar() {
  QString r = Adapta(QStringLiteral("(") + ParteVariavel() + QStringLiteral("/ 100.0000)"));
  AplicarRegraVlrOutros(r);
  return r;
}

QString TdmMargem::SqlComissao() {
  if (!temComissao_) return QStringLiteral("0");
  QString termo;
  // The percentage comes from the PERCCOMISSAO setting (0), the note (1), the seller (2), the
  // product (3) or the sales type (4). Sources 2 and 4 are the ones that need TGFVEN and TGFTPV
  // joined.
  switch (fonteComissao_) {
    case 0: termo = QStringLiteral("(") + QString::number(percComissao_, 'f', 2) + QStringLiteral(")"); break;
    case 1:
      // ZeroSeNulo already writes the form of the database, so the commission does not go through
      // Adapta.
      termo = QStringLiteral("(%1 + %2)").arg(dmMargem::ZeroSeNulo(QStringLiteral("TGFCAB.COMISSAO"), banco_),
                                               dmMargem::ZeroSeNulo(QStringLiteral("TGFCAB.COMGER"), banco_));
      break;
    case 2: termo = QStringLiteral("(%1)").arg(dmMargem::ZeroSeNulo(QStringLiteral("TGFVEN.COMVENDA"), banco_)); break;
    case 3:
      termo = QStringLiteral("(%1 + %2)").arg(dmMargem::ZeroSeNulo(QStringLiteral("PRO.COMVEND"), banco_),
                                               dmMargem::ZeroSeNulo(QStringLiteral("PRO.COMGER"), banco_));
      break;
    case 4: termo = QStringLiteral("(%1)").arg(dmMargem::ZeroSeNulo(QStringLiteral("TGFTPV.COMISSAO"), banco_)); break;
    default: break;
  }
  // An item value of 500 at 3 percent gives 15.
  QString r = QStringLiteral("((") + QString::fromUtf8(dmMargem::kVI) + QStringLiteral(" * ") + termo + QStringLiteral(") / 100)");
  AplicarRegraVlrOutros(r);
  return r;
}

// ---- select items -------------------------------------------------------------------

namespace {
namespace dmMargem {
// Parts that already carry the rule may pass through here again, since AplicarRegraVlrOutros
// copies them unchanged.
QString ComRegra(QString s) {
  AplicarRegraVlrOutros(s);
  return s;
}
}  // namespace dmMargem
}  // namespace

// The leading comma, found in all these items but the two of variable cost, means that the text
// must follow another column in the select list.
QString TdmMargem::SqlValorVenda() {
  return dmMargem::ComRegra(dmMargem::Formata(QStringLiteral(",SUM( %s * %s * TGFTOP.KEPDEV ) AS VALORVENDA"), {QString::fromUtf8(dmMargem::kVI), QString::fromUtf8(dmMargem::kNB)}));
}

// Has no leading comma, so it goes first in a select list. Taxes and percentages 60, ICMS 36,
// credit 10, expenses 10 and commission 15 give 60 + 36 - 10 + 10 + 15 = 111.
QString TdmMargem::SqlCustoVariavel() {
  return dmMargem::Formata(QStringLiteral("SUM( (%s + %s - %s + %s + %s) * TGFTOP.KEPDEV ) AS CUSTOVARIAVEL"),
                 {SqlImpostosCustoVar(), icmsGerencial_, creditoSubst_, SqlDespesasRateadas(), SqlComissao()});
}

// The simpler variant leaves out managerial ICMS, the substitution credit and the tax rates, and
// adds ST and IPI itself because SqlPercCustoVar does not bring them.
QString TdmMargem::SqlCustoVariavel2() {
  return dmMargem::Formata(QStringLiteral("SUM( (%s + %s + %s + ITE.VLRSUBST + ITE.VLRIPI) * TGFTOP.KEPDEV ) AS CUSTOVARIAVEL"),
                 {SqlPercCustoVar(), SqlDespesasRateadas(), SqlComissao()});
}

QString TdmMargem::SqlCustoGerencial() {
  return dmMargem::Formata(QStringLiteral(",SUM( %s * TGFTOP.KEPDEV ) AS CUSTOGERENCIAL"), {custo1_});
}

QString TdmMargem::SqlCustoGerencial2() {
  return dmMargem::Formata(QStringLiteral(",SUM( %s * TGFTOP.KEPDEV ) AS CUSTOGERENCIAL"), {custo2_});
}

QString TdmMargem::SqlParteCustoFixo() {
  return dmMargem::ComRegra(
      dmMargem::Formata(QStringLiteral(",SUM( %s * %s * %s * TGFTOP.KEPDEV ) AS PARTCUSTOFIXO"), {QString::fromUtf8(dmMargem::kVI), custoFixo_, QString::fromUtf8(dmMargem::kNB)}));
}

// With revenue 1000, variable cost 111, goods at 600 and a fixed share of 0.155, the profit is
// 1000 - 111 - 600 - 155 = 134. For bonus goods the revenue is 0 and the same costs give -866.
QString TdmMargem::SqlLucro() {
  return dmMargem::ComRegra(dmMargem::Formata(
      QStringLiteral(",SUM( ((%s * %s) - (%s + %s - %s + %s + %s + %s) - (%s * %s)) * TGFTOP.KEPDEV ) AS LUCRO"),
      {QString::fromUtf8(dmMargem::kVI), QString::fromUtf8(dmMargem::kNB), SqlImpostosCustoVar(), icmsGerencial_, creditoSubst_, SqlDespesasRateadas(), custo1_,
       SqlComissao(), QString::fromUtf8(dmMargem::kVI), custoFixo_}));
}

// Takes the second cost type and the percentage-only variable cost, with no managerial ICMS or
// credit.
QString TdmMargem::SqlLucro2() {
  return dmMargem::ComRegra(
      dmMargem::Formata(QStringLiteral(",SUM( ((%s * %s) - (%s + %s + %s + %s) - (%s * %s)) * TGFTOP.KEPDEV ) AS LUCRO"),
              {QString::fromUtf8(dmMargem::kVI), QString::fromUtf8(dmMargem::kNB), SqlPercCustoVar(), SqlDespesasRateadas(), custo2_, SqlComissao(), QString::fromUtf8(dmMargem::kVI), custoFixo_}));
}

// The profit before the fixed share: with the figures used for SqlLucro, 1000 - 111 - 600 = 289.
QString TdmMargem::SqlMargemContrib() {
  return dmMargem::ComRegra(dmMargem::Formata(
      QStringLiteral(",SUM( ((%s * %s) - (%s + %s - %s + %s + %s) - %s) * TGFTOP.KEPDEV ) AS MARGEMCONTRIB"),
      {QString::fromUtf8(dmMargem::kVI), QString::fromUtf8(dmMargem::kNB), SqlImpostosCustoVar(), icmsGerencial_, creditoSubst_, SqlDespesasRateadas(), SqlComissao(),
       custo1_}));
}

QString TdmMargem::SqlMargemContrib2() {
  return dmMargem::ComRegra(dmMargem::Formata(QStringLiteral(",SUM( ((%s * %s) - (%s + %s + %s) - %s) * TGFTOP.KEPDEV ) AS MARGEMCONTRIB"),
                          {QString::fromUtf8(dmMargem::kVI), QString::fromUtf8(dmMargem::kNB), SqlPercCustoVar(), SqlDespesasRateadas(), SqlComissao(), custo2_}));
}

// ---- queries ------------------------------------------------------------------------------

void TdmMargem::PoeItemMargem(bool lucro) {
  const int item = lucro ? 1 : 0;
  // Skipping the rebuild relies on Preparar resetting itemMargem_ whenever the fragments change.
  if (itemMargem_ == item) return;
  queMargem->Close();
  QString texto = lucro ? SqlLucro() : SqlMargemContrib();
  // The item is the first column after SELECT here, where its leading comma would be a syntax
  // error.
  if (texto.startsWith(QLatin1Char(','))) texto[0] = QLatin1Char(' ');
  QStringList sql = queMargem->SQL;
  sql[1] = texto;
  queMargem->SQL = sql;
  itemMargem_ = item;
}

namespace {
namespace dmMargem {
double ValorDaNota(db::Query& q, int nuNota) {
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  // A sum over no rows gives one row holding NULL and not an empty result, so both cases are
  // tested and count as 0.
  const double v = q.Eof() || q.Fields(0).IsNull() ? 0.0 : q.Fields(0).AsFloat();
  q.Close();
  return Arredonda(v, 4);
}
}  // namespace dmMargem
}  // namespace

double TdmMargem::LucroNota(int nuNota) {
  if (!preparado_) Preparar(true);
  PoeItemMargem(true);
  // Follows the placing of the item, because :DESCMAX is in the text only when the other-value
  // rule put it there.
  SetaDescMax(*queMargem);
  return dmMargem::ValorDaNota(*queMargem, nuNota);
}

double TdmMargem::MargemContribNota(int nuNota) {
  if (!preparado_) Preparar(false);
  // After a call of LucroNota this swaps the select item in the same query, with no new reading of
  // settings.
  PoeItemMargem(false);
  SetaDescMax(*queMargem);
  return dmMargem::ValorDaNota(*queMargem, nuNota);
}

void TdmMargem::AjustarQuery(db::Query& q) {
  // The commission source is known only after Preparar, and the choice of joins to drop depends on
  // it.
  if (!preparado_) Preparar(true);
  QStringList sql = q.SQL;
  auto tira = [&](std::initializer_list<const char*> textos) {
    // Matches are by exact text, so a join spelled in another way stays in the query.
    for (QString& linha : sql)
      for (const char* t : textos) linha.replace(QString::fromUtf8(t), QStringLiteral(" "));
  };
  // The spellings with the alias come first; removing ", TGFVEN" before them would leave a stray
  // VEN behind. The caller's own columns must not read TGFVEN when no expression does.
  if (DispensaVendedor())
    tira({",TGFVEN VEN", ", TGFVEN VEN", ", TGFVEN", "AND TGFCAB.CODVEND = VEN.CODVEND",
          "AND TGFCAB.CODVEND = TGFVEN.CODVEND", "AND ITE.CODVEND = TGFVEN.CODVEND"});
  // Source 4 is the one expression that reads TGFTPV, so for the others a query that uses its
  // columns itself should not be passed here.
  if (fonteComissao_ != 4)
    tira({",TGFTPV", ", TGFTPV", "AND TGFCAB.CODTIPVENDA = TGFTPV.CODTIPVENDA",
          "AND TGFCAB.DHTIPVENDA = TGFTPV.DHALTER"});
  if (dmMargem::g_regraVlrOutros) {
    QString todo = sql.join(QLatin1Char('\n'));
    // Finding AD_VLROUTROS means the caller's items came with the rule applied. Its item values
    // are then left as they are, and only the indexes are set to 1 below.
    if (!todo.contains(QLatin1String("AD_VLROUTROS"))) {
      AplicarRegraVlrOutros(todo);
      sql = todo.split(QLatin1Char('\n'));
    }
    for (QString& linha : sql) {
      // Here too the longer name has to go first, or "VCA.INDITENS2" would end as "12".
      linha.replace(QStringLiteral("VCA.INDITENS2"), QStringLiteral("1"));
      linha.replace(QStringLiteral("VCA.INDITENS"), QStringLiteral("1"));
    }
  }
  if (sql != q.SQL) q.SQL = sql;
  // Comes last, since the rule above may just have brought :DESCMAX into the text.
  SetaDescMax(q);
}

void TdmMargem::AjustarFiltrosCusto(QStringList& sql) {
  CarregarParamComerciais();
  AjustarSqlCusto(sql);
}

// Before Preparar the commission source is still 0, so the answer misses a commission taken from
// the seller. Region percentages keep the join even when the region is the partner's.
bool TdmMargem::DispensaVendedor() const { return fonteComissao_ != 2 && !cvVend_ && !cvReg_; }

void TdmMargem::SetaDescMax(db::Query& q) {
  // A query without the other-value rule has no such parameter, so its absence is normal and
  // leaves the query as it is.
  if (db::Param* p = q.Params().FindParam(QStringLiteral("DESCMAX"))) p->SetAsFloat(DescBasePeNota);
}
