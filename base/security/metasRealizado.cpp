// Realised values of a budget key and the commitments of a financial title.
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/periodos.h"
#include "base/rotinas.h"
#include "base/security/metasInterno.h"
#include "base/security/metasSQL.h"
#include "base/security/metdreal.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/num/Decimal.h"

using namespace metas;

namespace {

// The alias each table has in the budget queries.
const QList<QPair<QString, QString>>& AliasTabelas() {
  // TGFRAT stands here under two names because the passes of ValorRealizado join it as RAT, while
  // the share query of AtualizaOrcamentoFinanceiro reads it without an alias.
  static const QList<QPair<QString, QString>> a{{QStringLiteral("FIN"), QStringLiteral("TGFFIN")},
                                                {QStringLiteral("PAR"), QStringLiteral("TGFPAR")},
                                                {QStringLiteral("CID"), QStringLiteral("TSICID")},
                                                {QStringLiteral("UFS"), QStringLiteral("TSIUFS")},
                                                {QStringLiteral("TGFVEN"), QStringLiteral("TGFVEN")},
                                                {QStringLiteral("RAT"), QStringLiteral("TGFRAT")},
                                                {QStringLiteral("TME"), QStringLiteral("TGMTME")},
                                                {QStringLiteral("TGFRAT"), QStringLiteral("TGFRAT")}};
  return a;
}

// Any kind other than V and L falls through to the DTNEG column, so a new date kind needs its own
// line here.
QString ColunaData(const TConfigMeta& cfg) {
  if (cfg.TIPODATA == QLatin1String("V")) return QStringLiteral("FIN.DTVENC");
  if (cfg.TIPODATA == QLatin1String("L")) return QStringLiteral("FIN.DHMOV");
  return QStringLiteral("FIN.DTNEG");
}

// UF and PAIS count here although neither is a column of TGFPAR: the city is reached through
// PAR.CODCID, and the state and country through the city.
bool UsaParceiro(const TConfigMeta& c) {
  return c.Usa(QStringLiteral("REGIAO")) || c.Usa(QStringLiteral("CIDADE")) || c.Usa(QStringLiteral("UF")) ||
         c.Usa(QStringLiteral("PAIS")) || c.Usa(QStringLiteral("PERFIL"));
}
bool UsaCidade(const TConfigMeta& c) { return c.Usa(QStringLiteral("UF")) || c.Usa(QStringLiteral("PAIS")); }

// The joined tables of the budget queries and their join conditions.
void Juncoes(const TConfigMeta& cfg, bool comVendedor, QStringList& tabelas, QStringList& condicoes) {
  // The joins form a chain, PAR to CID to UFS, and the two helper tests keep it whole: a budget by
  // PAIS passes all three conditions, one by UF the first two. These are inner joins, so a title
  // whose partner, city or state row is missing drops out of the sum.
  if (UsaParceiro(cfg)) {
    tabelas << QStringLiteral(" , TGFPAR PAR");
    condicoes << QStringLiteral("AND FIN.CODPARC = PAR.CODPARC");
  }
  if (UsaCidade(cfg)) {
    tabelas << QStringLiteral(" , TSICID CID");
    condicoes << QStringLiteral("AND PAR.CODCID = CID.CODCID");
  }
  if (cfg.Usa(QStringLiteral("PAIS"))) {
    tabelas << QStringLiteral(" , TSIUFS UFS");
    condicoes << QStringLiteral("AND CID.UF = UFS.CODUF");
  }
  // VENDEDOR alone needs no join, since FIN.CODVEND is on the title; CODGER is read from the
  // seller's row.
  if (cfg.Usa(QStringLiteral("CODGER")) || comVendedor) {
    tabelas << QStringLiteral(" , TGFVEN");
    condicoes << QStringLiteral("AND FIN.CODVEND = TGFVEN.CODVEND");
  }
}

}  // namespace

// A substitute column enters the SQL text only when it names a column of one
// of the query's tables (an alias and a point before it, or a bare name).
QString TdmMetasONLine::ColunaValidada(const QString& coluna, const QStringList& tabelas) {
  // The pattern takes the whole trimmed text: one identifier, or two with a point between them.
  // Blanks inside, brackets, quotes or a second point make it fail and lead to the exception.
  static const QRegularExpression forma(QStringLiteral("^(?:([A-Za-z_][A-Za-z0-9_]*)\\.)?([A-Za-z_][A-Za-z0-9_]*)$"));
  const QString texto = coluna.trimmed();
  const QRegularExpressionMatch m = forma.match(texto);
  if (m.hasMatch()) {
    const QString alias = m.captured(1).toUpper();
    const QString nome = m.captured(2).toUpper();
    // Three things must hold at once: the table is in the caller's list, the alias (when given) is
    // that table's, and the catalogue knows the column. With TGFFIN in the list, " fin.codproj "
    // comes back as "FIN.CODPROJ" if the column exists, and a bare "codproj" as "CODPROJ".
    for (const auto& [a, tabela] : AliasTabelas())
      if (tabelas.contains(tabela) && (alias.isEmpty() || alias == a) && dba_.Catalog().ColumnExists(tabela, nome))
        return alias.isEmpty() ? nome : alias + QLatin1Char('.') + nome;
  }
  throw Exception(QStringLiteral("Campo substituto \"%1\" do Orçamento %2 não é uma coluna válida.")
                      .arg(texto)
                      .arg(ConfigAtual.CODMETA));
}

// A substitution changes only the column, not the parameter: the key value of the original
// dimension is then compared with the substitute column.
QString TdmMetasONLine::FiltroDimensao(const QString& codCampo, const QString& coluna, const QString& parametro,
                                       const QStringList& tabelas) {
  if (const TSubstituicaoMeta* s = ConfigAtual.Substituicao(codCampo))
    return QStringLiteral("AND ") + ColunaValidada(s->CAMPOSUBSTITUTO, tabelas) + QStringLiteral(" = :") + parametro;
  return QStringLiteral("AND ") + coluna + QStringLiteral(" = :") + parametro;
}

// The text is recorded before the query runs, so TextosRealizado also holds the text of a query
// that fails.
double TdmMetasONLine::SomaTexto(const QStringList& texto, const Parametros& params) {
  TextosRealizado.append(texto);
  auto q = Abre(dba_, texto, params);
  return q->IsEmpty() ? 0 : q->Fields(0).AsFloat();
}

// Builds one SELECT as a list of lines and runs it in three forms by editing those lines in place,
// so the order of the passes matters. DtRefAtual and ChaveAtual must already hold the period start
// and the key. The title nuFin is left out of the title sums and the note nuNota out of the note
// sums, so the document being checked does not count against itself.
double TdmMetasONLine::ValorRealizado(qint64 nuNota, qint64 nuFin, int codMeta) {
  // The configuration is read again only when the budget code changes; a change saved to the
  // budget already loaded is not picked up here.
  if (ConfigAtual.CODMETA != codMeta) ConfigAtual = LeConfiguracao(codMeta);
  const TConfigMeta& cfg = ConfigAtual;
  TextosRealizado.clear();
  // True when at least one operation type of the budget has a TGFTOP row with ATUALFIN = 0. Notes
  // of such types are then summed directly by ValorRealizadoNotas, besides the titles.
  const bool semFinanceiro =
      dba_.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFTOP T WHERE T.ATUALFIN = 0 AND T.CODTIPOPER IN"
                                      " (SELECT TME.CODTIPOPER FROM TGMTME TME WHERE TME.CODMETA = :CODMETA)"),
                       {{QStringLiteral("CODMETA"), Int(codMeta)}})
          .toLongLong() > 0;

  QStringList t;
  if (cfg.VALORBRUTO == QLatin1String("S"))
    t << QStringLiteral("SELECT SUM(") + ValorBrutoSQL() + QStringLiteral(") AS VALOR");
  else
    t << QStringLiteral("SELECT SUM(") + ValorTituloSQL() + QStringLiteral(") AS VALOR");
  t << QStringLiteral("FROM  TGFFIN FIN ") << QStringLiteral(", TGFTME TME");
  if (cfg.PERIODO == 10) t << QStringLiteral(", TGMCFGI MI");
  QStringList juncoes;
  // Juncoes appends its tables straight to the text, so it has to run while the FROM list is still
  // open; its conditions wait in a list of their own until the WHERE lines are in place.
  Juncoes(cfg, false, t, juncoes);
  const QString data = ColunaData(cfg);
  Parametros p{{QStringLiteral("DATINI"), Dia(DtRefAtual)},
               {QStringLiteral("CODMETA"), Int(codMeta)},
               {QStringLiteral("NUFIN"), Int(nuFin)},
               {QStringLiteral("NUNOTA"), Int(nuNota)}};
  // Kind 10 has no computed end: the interval's last day comes from the joined TGMCFGI row. A 0 in
  // that row's company, partner, centre or project matches any title. The FIN.CODCENCUS and
  // FIN.CODPROJ written here are also turned into RAT columns for the apportioned passes.
  if (cfg.PERIODO == 10) {
    t << QStringLiteral("WHERE %1 >= :DATINI").arg(data) << QStringLiteral("AND MI.CODMETA = :CODMETA")
      << QStringLiteral("AND MI.CODEMP IN (0, FIN.CODEMP)") << QStringLiteral("AND MI.CODPARC IN (0, FIN.CODPARC)")
      << QStringLiteral("AND MI.CODCENCUS IN (0, FIN.CODCENCUS)") << QStringLiteral("AND MI.CODPROJ IN (0, FIN.CODPROJ)")
      << QStringLiteral("AND %1 <= MI.DTFIM").arg(data);
  } else {
    t << QStringLiteral("WHERE %1 BETWEEN :DATINI AND :DATFIM").arg(data);
    // FimPeriodoMeta gives a day without time, and 0.999999 of a day moves it to 23:59:59 of that
    // day. A title dated 31 March at 15:00 thus still falls in a monthly period that ends on 31
    // March.
    p.append({QStringLiteral("DATFIM"), DataHora(FimPeriodoMeta(cfg.PERIODO, DtRefAtual) + 0.999999)});
  }
  t << QStringLiteral("AND FIN.CODTIPOPER = TME.CODTIPOPER") << QStringLiteral("AND TME.CODMETA = :CODMETA");
  t << juncoes;

  // The tables a substitute column may belong to, built with the same tests as the joins so that
  // an accepted column is one the query can reach. TGFRAT stays out because the same filter lines
  // serve the first pass, which does not join it.
  QStringList tabelas{QStringLiteral("TGFFIN"), QStringLiteral("TGMTME")};
  if (UsaParceiro(cfg)) tabelas << QStringLiteral("TGFPAR");
  if (UsaCidade(cfg)) tabelas << QStringLiteral("TSICID");
  if (cfg.Usa(QStringLiteral("PAIS"))) tabelas << QStringLiteral("TSIUFS");
  if (cfg.Usa(QStringLiteral("CODGER"))) tabelas << QStringLiteral("TGFVEN");
  // Dimension, column in the query and column of the key. The last two can differ: UF is read from
  // CID.UF but its value sits in the key under CODUF.
  static const QList<std::tuple<const char*, const char*, const char*>> filtros{
      {"EMPRESA", "FIN.CODEMP", "CODEMP"},        {"NATUREZA", "FIN.CODNAT", "CODNAT"},
      {"CENTRORESULTADO", "FIN.CODCENCUS", "CODCENCUS"}, {"PROJETO", "FIN.CODPROJ", "CODPROJ"},
      {"CODGER", "TGFVEN.CODGER", "CODGER"},      {"VENDEDOR", "FIN.CODVEND", "CODVEND"},
      {"CODPARC", "FIN.CODPARC", "CODPARC"},      {"CIDADE", "PAR.CODCID", "CODCID"},
      {"UF", "CID.UF", "CODUF"},                  {"PAIS", "UFS.CODPAIS", "CODPAIS"},
      {"PERFIL", "PAR.CODTIPPARC", "CODTIPPARC"}, {"REGIAO", "PAR.CODREG", "CODREG"}};
  for (const auto& [dim, coluna, chave] : filtros) {
    if (!cfg.Usa(QLatin1String(dim))) continue;
    // The prefix keeps the key's parameters apart from the others. The later text replacements
    // look for names such as FIN.CODNAT with the alias, so :K_CODNAT comes through them unchanged.
    const QString parametro = QStringLiteral("K_") + QLatin1String(chave);
    t << FiltroDimensao(QLatin1String(dim), QLatin1String(coluna), parametro, tabelas);
    p.append({parametro, Int(ChaveAtual[QLatin1String(chave)])});
  }
  // The SoFin mark is read by ValorRealizadoNotas, which drops each line that carries it. A
  // condition that makes sense only for titles needs the mark, or it ends up in the query on
  // notes.
  t << QStringLiteral("/* SoFin */ AND FIN.NUFIN <> :NUFIN") << QStringLiteral("/* SoFin */ AND FIN.RECDESP = -1")
    << QStringLiteral("/* SoFin */ AND FIN.PROVISAO = 'N'");
  // Passes B and C overwrite two lines by index. No line may be inserted ahead of them once these
  // positions are taken.
  const int linhaRateioTitulo = t.size();
  t << QStringLiteral("AND NOT EXISTS (SELECT R1.NUFIN FROM TGFRAT R1 WHERE R1.ORIGEM = 'F' AND R1.NUFIN = FIN.NUFIN)");
  const int linhaRateioNota = t.size();
  // The NULL test is needed because NULL NOT IN (...) is unknown in SQL and would drop titles
  // without a note. In rows of origin 'E' the NUFIN column of TGFRAT holds a note number, which is
  // why it is compared with NUNOTA.
  t << QStringLiteral("AND (FIN.NUNOTA IS NULL OR FIN.NUNOTA NOT IN (SELECT R2.NUFIN FROM TGFRAT R2 WHERE R2.ORIGEM = 'E'))");

  // Pass A: titles without any apportionment.
  // The passes' sums add up as decimals, at four places.
  auto soma = [](num::Decimal total, double parcela) { return (total + num::Decimal::De(parcela)).Arredonda(4); };
  num::Decimal total = soma({}, SomaTexto(t, p));
  // Commitments have a query of their own with no apportionment, so they are added once and not
  // again in the later passes.
  total = soma(total, SomaCompromissos(nuNota, nuFin));
  // Must run before the text is turned into the apportioned form: here the notes are those without
  // shares.
  if (semFinanceiro) total = soma(total, ValorRealizadoNotas(t, nuNota, codMeta));

  // The apportioned form: each title counts by its shares.
  conv::TrocaNasLinhas(t, QStringLiteral("SUM("), QStringLiteral("SUM (RAT.PERCRATEIO/100.00* "));
  // In the apportioned form these three codes come from the share, so one title can count for
  // several keys. A title valued 1000 with a share of 30 for the key's CODNAT adds 300.
  conv::TrocaNasLinhas(t, QStringLiteral("FIN.CODNAT"), QStringLiteral("RAT.CODNAT"));
  conv::TrocaNasLinhas(t, QStringLiteral("FIN.CODCENCUS"), QStringLiteral("RAT.CODCENCUS"));
  conv::TrocaNasLinhas(t, QStringLiteral("FIN.CODPROJ"), QStringLiteral("RAT.CODPROJ"));
  // The text searched for has two blanks after FROM and one at the end, exactly as the line was
  // built above. If either side changes alone, RAT is never joined.
  conv::TrocaNasLinhas(t, QStringLiteral("FROM  TGFFIN FIN "), QStringLiteral("FROM TGFFIN FIN, TGFRAT RAT "));
  // Pass B: titles of apportioned notes.
  t[linhaRateioNota] = QStringLiteral("AND (RAT.ORIGEM = 'E' AND FIN.NUNOTA = RAT.NUFIN)");
  total = soma(total, SomaTexto(t, p));
  // Pass C: titles with their own apportionment.
  t[linhaRateioNota].clear();
  t[linhaRateioTitulo] = QStringLiteral("AND (RAT.ORIGEM = 'F' AND FIN.NUFIN = RAT.NUFIN)");
  total = soma(total, SomaTexto(t, p));
  // One call covers all apportioned notes: the rewriting turns origin 'F' into 'E' and NUFIN into
  // NUNOTA, so the join of pass C becomes the join of a note with its shares. For that reason pass
  // B has no such call.
  if (semFinanceiro) total = soma(total, ValorRealizadoNotas(t, nuNota, codMeta));
  return total.Valor();
}

// Turns the title query into one on notes by text replacement. The alias FIN is kept although the
// table becomes TGFCAB, so joins and key filters go on working unchanged.
double TdmMetasONLine::ValorRealizadoNotas(const QStringList& texto, qint64 nuNota, int codMeta) {
  QStringList t;
  for (const QString& l : texto)
    if (!l.contains(QLatin1String("/* SoFin */"))) t << l;
  conv::TrocaNasLinhas(t, QStringLiteral("TGFFIN"), QStringLiteral("TGFCAB"));
  // The note's value gets its sign from RECDESP, or from TIPMOV when RECDESP is neither 1 nor -1,
  // and is then negated. A note of 500 counts 500 with RECDESP -1 and -500 with 1; with RECDESP 0
  // it counts -500 for 'L', 500 for 'Q' and 0 for other movements.
  conv::TrocaNasLinhas(
      t, ValorTituloSQL(),
      QStringLiteral("VLRNOTA * CASE WHEN TME.RECDESP = 1 OR TME.RECDESP = -1 THEN TME.RECDESP WHEN FIN.TIPMOV = 'L'"
                     " THEN 1 WHEN FIN.TIPMOV = 'Q' THEN -1 ELSE 0 END * -1"));
  conv::TrocaNasLinhas(t, QStringLiteral("FIN.NUFIN"), QStringLiteral("FIN.NUNOTA"));
  // For notes both other date columns become DTNEG, so a budget by due date counts its notes by
  // DTNEG.
  conv::TrocaNasLinhas(t, QStringLiteral("FIN.DHMOV"), QStringLiteral("FIN.DTNEG"));
  conv::TrocaNasLinhas(t, QStringLiteral("FIN.DTVENC"), QStringLiteral("FIN.DTNEG"));
  conv::TrocaNasLinhas(t, QStringLiteral("ORIGEM = 'F'"), QStringLiteral("ORIGEM = 'E'"));
  // These lines pick which notes count. The operation type is tested in the version the note was
  // made with (DHALTER = DHTIPOPER), not in whichever is current. Notes with a non-zero commitment
  // are left out, as commitments enter the total through SomaCompromissos.
  t << QStringLiteral("AND FIN.NUNOTA <> :NUNOTA")
    << QStringLiteral("AND EXISTS (SELECT 1 FROM TGFTOP T WHERE T.CODTIPOPER = FIN.CODTIPOPER AND T.DHALTER = "
                      "FIN.DHTIPOPER AND T.ATUALFIN = 0)")
    << QStringLiteral("AND FIN.STATUSNOTA = 'L'")
    << QStringLiteral("AND (FIN.PENDENTE = 'S' OR FIN.TIPMOV <> 'J' OR (TME.RECDESP <> 0 AND TME.COMPROMISSO = 'N'))")
    << QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGMTRA TRA WHERE TRA.NUNOTA = FIN.NUNOTA AND TRA.STATUS <> 'R' "
                      "AND TRA.TIPO = 'C' AND TRA.VALOR <> 0)");
  // The list is built afresh, without NUFIN, because the line that used it was dropped with the
  // SoFin mark.
  Parametros p{{QStringLiteral("DATINI"), Dia(DtRefAtual)},
               {QStringLiteral("CODMETA"), Int(codMeta)},
               {QStringLiteral("NUNOTA"), Int(nuNota)}};
  if (ConfigAtual.PERIODO != 10)
    p.append({QStringLiteral("DATFIM"), DataHora(FimPeriodoMeta(ConfigAtual.PERIODO, DtRefAtual) + 0.999999)});
  // Every key column gets a value, also those the budget does not use, so the list can hold
  // parameters the text does not name.
  for (const QString& c : TChaveMeta::Colunas()) p.append({QStringLiteral("K_") + c, Int(ChaveAtual[c])});
  return SomaTexto(t, p);
}

// Budget and date come as arguments but the key is taken from ChaveAtual, which must be set first.
// VALOR is multiplied by SINAL, so entries of opposite sign offset each other.
double TdmMetasONLine::SomaPendentes(int codMeta, qint64 nuNota, TDateTime dtRef, qint64 nuFin) {
  QStringList sql{QStringLiteral("SELECT SUM(VALOR * SINAL) FROM TGMTRA WHERE CODMETA = :CODMETA AND DTREF = :DTREF"),
                  QStringLiteral("AND STATUS = 'P' AND TIPO IN ('I', 'S', 'A', 'T')")};
  Parametros p{{QStringLiteral("CODMETA"), Int(codMeta)}, {QStringLiteral("DTREF"), Dia(dtRef)}};
  // All key columns are compared, not only those the budget uses, so a row counts only when its
  // whole key is equal.
  for (const QString& c : TChaveMeta::Colunas()) {
    sql << QStringLiteral("AND %1 = :%1").arg(c);
    p.append({c, Int(ChaveAtual[c])});
  }
  // The two exclusions are independent: with both numbers given, a row must differ from both. A
  // zero number adds no condition.
  if (nuFin != 0) {
    sql << QStringLiteral("AND NUFIN <> :NUFIN");
    p.append({QStringLiteral("NUFIN"), Int(nuFin)});
  }
  if (nuNota != 0) {
    sql << QStringLiteral("AND NUNOTA <> :NUNOTA");
    p.append({QStringLiteral("NUNOTA"), Int(nuNota)});
  }
  auto q = Abre(dba_, sql, p);
  return Arredonda(q->IsEmpty() ? 0 : q->Fields(0).AsFloat(), 2);
}

// Unlike SomaPendentes it reads budget and date from the current state, and SINAL only decides
// whether a row counts; VALOR is summed as stored. The result is not rounded here.
double TdmMetasONLine::SomaCompromissos(qint64 nuNota, qint64 nuFin) {
  QStringList sql{QStringLiteral("SELECT SUM(TRA.VALOR) FROM TGMTRA TRA"),
                  QStringLiteral("WHERE TRA.CODMETA = :CODMETA AND TRA.DTREF = :DTREF"),
                  QStringLiteral("AND TRA.STATUS <> 'R' AND TRA.TIPO = 'C' AND TRA.SINAL <> 0")};
  Parametros p{{QStringLiteral("CODMETA"), Int(ConfigAtual.CODMETA)}, {QStringLiteral("DTREF"), Dia(DtRefAtual)}};
  for (const QString& c : TChaveMeta::Colunas()) {
    sql << QStringLiteral("AND TRA.%1 = :%1").arg(c);
    p.append({c, Int(ChaveAtual[c])});
  }
  // A note number takes precedence: when it is given, the title number is not looked at.
  if (nuNota != 0) {
    sql << QStringLiteral("AND TRA.NUNOTA <> :NUMERO");
    p.append({QStringLiteral("NUMERO"), Int(nuNota)});
  } else {
    sql << QStringLiteral("AND TRA.NUFIN <> :NUMERO");
    p.append({QStringLiteral("NUMERO"), Int(nuFin)});
  }
  auto q = Abre(dba_, sql, p);
  return q->IsEmpty() ? 0 : q->Fields(0).AsFloat();
}

// ---- commitments of a title ----------------------------------------------------------------------

void TdmMetasONLine::AtualizaOrcamentoFinanceiro(qint64 nuFin, int codTipOper, qint64 codNat, qint64 codCenCus,
                                                 qint64 codProj) {
  // The old rows are deleted before the budgets are checked, and those checks can throw. Keep both
  // inside the one transaction block.
  EmTransacao(dba_, [&] {
    // Goes by title alone, whatever the budget, so calling again replaces the commitments instead
    // of adding to them. An operation type without a fitting budget just leaves the title with
    // none.
    dba_.ExecSQL(QStringLiteral("DELETE FROM TGMTRA WHERE NUFIN = :NUFIN AND TIPO = 'C'"),
                 {{QStringLiteral("NUFIN"), Int(nuFin)}});
    // Takes only budgets that use at least one of the three dimensions a title can be apportioned
    // by; the GROUP BY further down needs at least one column. The fixed order makes the sequence
    // numbers repeatable.
    auto metas = Abre(
        dba_,
        {QStringLiteral("SELECT CFG.CODMETA FROM TGMTME TME, TGMCFG CFG"),
         QStringLiteral("WHERE TME.CODTIPOPER = :TOP AND CFG.CODMETA = TME.CODMETA AND CFG.ATIVO = 'S'"),
         QStringLiteral("AND (CFG.NATUREZA <> 0 OR CFG.CENTRORESULTADO <> 0 OR CFG.PROJETO <> 0)"),
         QStringLiteral("AND CFG.PRODUTO = 0 AND CFG.CONTROLE = 0 AND CFG.GRUPO = 0 AND CFG.LOCAL = 0 AND CFG.MARCA = 0"),
         QStringLiteral("AND CFG.TIPOMSG IN ('L', 'S')"), QStringLiteral("ORDER BY CFG.CODMETA")},
        {{QStringLiteral("TOP"), Int(codTipOper)}});
    // Runs on across all budgets and shares of the title, being passed by reference to
    // GeraCompromissosTitulo.
    int contador = 0;
    for (metas->First(); !metas->Eof(); metas->Next()) {
      const TConfigMeta cfg = LeConfiguracao(static_cast<int>(metas->Fields(0).AsInteger()));
      // Budgets of one single interval have no periods to commit to.
      if (cfg.PERIODO == 10) continue;
      // ColunaValidada takes the budget code for its message from ConfigAtual, so this comes
      // before the columns are checked. After the call ConfigAtual stays on the last budget
      // handled.
      ConfigAtual = cfg;
      // From here on each unsupported setting ends the work for the whole title, not just for this
      // budget. Without this first check ColunaData would quietly use DTNEG.
      if (cfg.TIPODATA == QLatin1String("B"))
        throw Exception(QStringLiteral("Não preparado para Orçamento por data da Baixa."));
      if (cfg.TIPVLR == QLatin1String("M") || cfg.TIPVLR == QLatin1String("L") || cfg.TIPQTD == QLatin1String("P"))
        throw Exception(QStringLiteral("Não preparado para Lucro, Margem ou Peso em Orçamento Financeiro."));
      if (cfg.Usa(QStringLiteral("CONTROLE")))
        throw Exception(QStringLiteral("Não pode usar o campo Controle em Orçamento Financeiro."));
      if (cfg.Usa(QStringLiteral("LOCAL"))) throw Exception(QStringLiteral("Não pode usar o campo Local em Orçamento Financeiro."));
      if (cfg.Usa(QStringLiteral("PRODUTO")))
        throw Exception(QStringLiteral("Não pode usar o campo Produto em Orçamento Financeiro."));
      if (cfg.Usa(QStringLiteral("GRUPO")))
        throw Exception(QStringLiteral("Não pode usar o campo Grupo de Produtos em Orçamento Financeiro."));
      if (cfg.Usa(QStringLiteral("MARCA"))) throw Exception(QStringLiteral("Não pode usar o campo Marca em Orçamento Financeiro."));

      // The order is fixed by the loop at the end, which reads the codes as fields 0, 1 and 2 and
      // the percentage as field 3. An unused dimension therefore still gets a column, the constant
      // 0.
      static const QList<std::tuple<const char*, const char*>> dims{
          {"NATUREZA", "CODNAT"}, {"CENTRORESULTADO", "CODCENCUS"}, {"PROJETO", "CODPROJ"}};
      QString select = QStringLiteral("SELECT ");
      QStringList grupo;
      for (const auto& [dim, coluna] : dims) {
        if (!cfg.Usa(QLatin1String(dim))) {
          select += QStringLiteral("0 as %1,").arg(QLatin1String(coluna));
          continue;
        }
        QString c = QLatin1String(coluna);
        if (const TSubstituicaoMeta* s = cfg.Substituicao(QLatin1String(dim)))
          c = ColunaValidada(s->CAMPOSUBSTITUTO, {QStringLiteral("TGFRAT")});
        select += c + QStringLiteral(" AS %1,").arg(QLatin1String(coluna));
        // Only used dimensions are grouped, so shares that differ just in an unused one are added
        // up. For a budget by CODNAT, two rows of 40 and 60 with the same CODNAT and different
        // centres give one row of 100.
        grupo << c;
      }
      auto rateio = Abre(dba_,
                         {select + QStringLiteral(" SUM(PERCRATEIO) AS PERCRATEIO"), QStringLiteral("FROM TGFRAT"),
                          QStringLiteral("WHERE ORIGEM = 'F'"), QStringLiteral("AND NUFIN = :NUFIN"),
                          QStringLiteral("GROUP BY ") + grupo.join(QStringLiteral(", "))},
                         {{QStringLiteral("NUFIN"), Int(nuFin)}});
      // A title without shares counts whole under its own codes, after CortaNivel has adjusted
      // them to the budget. Unused dimensions are passed as 0, matching the constants of the share
      // query. The loop below then has no rows to visit.
      if (rateio->IsEmpty()) {
        TChaveMeta k;
        k.CODCENCUS = codCenCus;
        k.CODNAT = codNat;
        k.CODPROJ = codProj;
        CortaNivel(k, cfg);
        GeraCompromissosTitulo(nuFin, cfg, cfg.Usa(QStringLiteral("NATUREZA")) ? k.CODNAT : 0,
                               cfg.Usa(QStringLiteral("CENTRORESULTADO")) ? k.CODCENCUS : 0,
                               cfg.Usa(QStringLiteral("PROJETO")) ? k.CODPROJ : 0, contador, 100);
      }
      for (rateio->First(); !rateio->Eof(); rateio->Next())
        GeraCompromissosTitulo(nuFin, cfg, rateio->Fields(0).AsInteger(), rateio->Fields(1).AsInteger(),
                               rateio->Fields(2).AsInteger(), contador, rateio->Fields(3).AsFloat());
    }
  });
}

// Writes the commitments of one title for one budget and one share. The three apportionable codes
// come as arguments; the other key columns are read from the title and its joined tables.
void TdmMetasONLine::GeraCompromissosTitulo(qint64 nuFin, const TConfigMeta& cfg, qint64 codNat, qint64 codCenCus,
                                            qint64 codProj, int& contador, double percentual) {
  static const QList<std::tuple<const char*, const char*>> ordem{
      {"VENDEDOR", "FIN.CODVEND"}, {"CODPARC", "FIN.CODPARC"}, {"CODGER", "TGFVEN.CODGER"},
      {"REGIAO", "PAR.CODREG"},    {"CIDADE", "PAR.CODCID"},   {"UF", "CID.UF"},
      {"PAIS", "UFS.CODPAIS"},     {"PERFIL", "PAR.CODTIPPARC"}, {"EMPRESA", "FIN.CODEMP"}};
  // The position Dim gives each dimension sets the order of the columns; slot 0 stays empty and
  // positions outside 1 to 18 are ignored. With VENDEDOR at 1 and CODPARC at 3 the list becomes
  // FIN.CODVEND, FIN.CODPARC.
  QString vagas[19];
  for (const auto& [dim, coluna] : ordem) {
    const int n = cfg.Dim(QLatin1String(dim));
    if (n >= 1 && n <= 18) vagas[n] = QLatin1String(coluna);
  }
  QStringList colunas;
  for (int i = 1; i <= 18; ++i)
    if (!vagas[i].isEmpty()) colunas << vagas[i];
  // The expression comes with a leading comma and blank, cut off here because the lists below add
  // their own. The same text goes into SELECT and GROUP BY, as grouping requires.
  const QString periodo = ExpressaoInicioPeriodo(cfg.PERIODO, ColunaData(cfg), dba_.GetEngine()).mid(2);
  const bool bruto = cfg.VALORBRUTO == QLatin1String("S");
  // The dimension columns come first, so field i of the result belongs to colunas[i]. The gross
  // value is worked out from TGFFIN columns, the net one is VLRLIQUIDO of VGFFIN.
  QStringList t{QStringLiteral("SELECT ") + QStringList(colunas + QStringList{periodo + QStringLiteral(" as Data"),
                                                                              QStringLiteral("SUM(") +
                                                                                  (bruto ? ValorBrutoSQL()
                                                                                         : QStringLiteral("VLRLIQUIDO")) +
                                                                                  QStringLiteral(") AS VALOR")})
                                                    .join(QStringLiteral(", ")),
                bruto ? QStringLiteral("FROM TGFFIN FIN") : QStringLiteral("FROM VGFFIN FIN")};
  QStringList juncoes;
  Juncoes(cfg, cfg.TIPVLR == QLatin1String("L") || cfg.TIPVLR == QLatin1String("M"), t, juncoes);
  t << QStringLiteral("WHERE FIN.NUFIN = :NUFIN") << juncoes;
  t << QStringLiteral("GROUP BY ") + QStringList(QStringList{periodo} + colunas).join(QStringLiteral(", "));
  auto q = Abre(dba_, t, {{QStringLiteral("NUFIN"), Int(nuFin)}});

  agora_ = dm_.DataHoraServidor();
  // All rows of one call share this number; SEQUENCIA tells them apart.
  const qint64 numTransf = dm_.PegaCodigo(QStringLiteral("TGMTRA"), QStringLiteral("NUMTRANSF"), 0, 0);
  for (q->First(); !q->Eof(); q->Next()) {
    TChaveMeta k;
    k.CODNAT = codNat;
    k.CODCENCUS = codCenCus;
    k.CODPROJ = codProj;
    for (int i = 0; i < colunas.size(); ++i) {
      // The key is addressed by the column name after the point, as in FIN.CODVEND to CODVEND.
      // CID.UF is the exception, its key column being CODUF.
      QString destino = colunas[i].section(QLatin1Char('.'), 1);
      if (destino == QLatin1String("UF")) destino = QStringLiteral("CODUF");
      k[destino] = q->Fields(i).AsInteger();
    }
    const TDateTime data = q->FieldByName(QStringLiteral("Data")).AsDateTime();
    QString cols = QStringLiteral("NUMTRANSF, SEQUENCIA, CODMETA, DTREF, VALOR, VALOR_ORIG, SINAL, TIPO, CODUSU, CODUSULIB,"
                                  " STATUS, DTALTER, NUFIN, NUNOTA, SEQUENCIAITE");
    // NUNOTA is stored as 0 rather than NULL, so that the test TRA.NUNOTA <> :NUMERO in
    // SomaCompromissos still keeps these rows; with NULL it would drop them.
    QString vals = QStringLiteral(":NUMTRANSF, :SEQUENCIA, :CODMETA, :DTREF, :VALOR, :VALOR, 1, 'C', :CODUSU, 0, 'A',"
                                  " :DTALTER, :NUFIN, 0, 0");
    // DTREF is cut to the start of the period without time, because the sums find rows by equality
    // on it. The value is the share of the title in two places: 1000.00 at 33.333 percent gives
    // 333.33.
    Parametros p{{QStringLiteral("NUMTRANSF"), Int(numTransf)},
                 {QStringLiteral("SEQUENCIA"), Int(++contador)},
                 {QStringLiteral("CODMETA"), Int(cfg.CODMETA)},
                 {QStringLiteral("DTREF"), Dia(os::DateOf(InicioPeriodo(cfg.PERIODO, data)))},
                 {QStringLiteral("VALOR"), Num(Arredonda(q->FieldByName(QStringLiteral("VALOR")).AsFloat() * percentual / 100, 2))},
                 {QStringLiteral("CODUSU"), Int(dm_.CodUsuLogado)},
                 {QStringLiteral("DTALTER"), DataHora(agora_)},
                 {QStringLiteral("NUFIN"), Int(nuFin)}};
    // Names, placeholders and parameters grow together from one column list, so the INSERT follows
    // any change to the key.
    for (const QString& c : TChaveMeta::Colunas()) {
      cols += QStringLiteral(", ") + c;
      vals += QStringLiteral(", :") + c;
      p.append({c, Int(k[c])});
    }
    dba_.ExecSQL(QStringLiteral("INSERT INTO TGMTRA (%1) VALUES (%2)").arg(cols, vals), p);
  }
}
