/*
 * Turns the collection desk's filters into SQL text plus a separate list of bound values, and runs
 * the few statements the desk needs itself. CarregaModo reads the parameters and the user's rights
 * into a TModo, and the builders consult it to narrow what that user sees. The grouped list and
 * the renegotiation link share one FROM and WHERE body, so the titles handed on obey the same
 * conditions as the totals on screen. A condition and its values are added together; adding one
 * without the other leaves a marker unbound or a value unused.
 */
#include "finance/collection/cobranca.h"

#include <QStringList>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"

namespace cobrancaLocal {

inline QString S(const char* t) { return QString::fromUtf8(t); }

// Stored letter first, shown text second; both lookups below read this table. Q has a text, so
// stored calls of that type can be displayed, but OpcoesTipoChamada does not offer it.
const char* const kTipos[][2] = {
    {"A", "Ativa"},          {"B", "Receptiva"},          {"C", "Ativa a cobrar"},        {"D", "Receptiva a cobrar"},
    {"E", "DDD Ativa"},      {"F", "DDD Receptiva"},      {"G", "DDD Ativa a cobrar"},    {"H", "DDD Receptiva a cobrar"},
    {"I", "DDI Ativa"},      {"J", "DDI Receptiva"},      {"K", "DDI Ativa a cobrar"},    {"L", "DDI Receptiva a cobrar"},
    {"M", "Contato Direto"}, {"N", "EMAIL Ativa"},        {"O", "EMAIL Receptiva"},       {"P", "Nenhum"},
    {"Q", "Distribuição"},
};

// The grouped list's columns that may order it.
const char* const kOrdemAgrupado[][2] = {
    {"CODPARC", "FIN.CODPARC"},   {"NOMEPARC", "PAR.NOMEPARC"}, {"TOT_JUR", "TOT_JUR"},
    {"TOT_MULTA", "TOT_MULTA"},   {"TOT_DESD", "TOT_DESD"},     {"TOT_DESPCART", "TOT_DESPCART"},
    {"TOT_DJM", "TOT_DJM"},       {"TOT_QTDTIT", "TOT_QTDTIT"}, {"MINVENC", "MINVENC"},
};
// A column name cannot be a bound value, so the requested order is matched against this list and
// the text from the list, not the caller's, goes into ORDER BY.
const char* const kOrdemChamadas[] = {"NUREL",       "PENDENTE",   "TIPCHAM", "DHCHAMADA",    "DHPROXCHAM",
                                      "COMENTARIOS", "COMENTARIOS2", "CODCONTATO", "CODHIST", "CODATENDENTE",
                                      "CODUSU",      "CODPARC"};

QVariant Inteiro(qint64 v) { return QVariant(static_cast<qlonglong>(v)); }

// FROM and WHERE of the grouped list, shared by the list and the link.
QString CorpoAgrupado(const cobranca::TFiltroAgrupado& f, const cobranca::TModo& m, cobranca::TParametrosConsulta& ps) {
  // The fixed conditions come first so that each optional piece can simply start with AND.
  // TitulosDoParceiro also appends its own AND after this text, so nothing such as GROUP BY may be
  // added at the end here.
  QStringList l;
  l << QStringLiteral("FROM TGFFIN FIN INNER JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC");
  l << QStringLiteral("WHERE FIN.DHBAIXA IS NULL AND FIN.PROVISAO = 'N' AND FIN.RECDESP = :RECDESP");
  // Negative values become -1 and all others, 0 included, become 1, so one list holds either
  // payables or receivables and does not mix them.
  ps << qMakePair(QStringLiteral("RECDESP"), Inteiro(f.RecDesp < 0 ? -1 : 1));
  l << QStringLiteral("/* INICIO CERTIFICACAO TGFFIN=FIN */ /* FIM CERTIFICACAO */");
  const qint64 parceiro = renegociacao::CodigoDigitado(f.Parceiro, S("Parceiro"));
  // Code 0 stands for no partner typed and adds no condition.
  if (parceiro != 0) {
    l << QStringLiteral("AND FIN.CODPARC = :CODPARC");
    ps << qMakePair(QStringLiteral("CODPARC"), Inteiro(parceiro));
  }
  if (m.Cobrador) {
    l << QStringLiteral("AND PAR.CODUSUCOBR = :CODUSUCOBR");
    ps << qMakePair(QStringLiteral("CODUSUCOBR"), Inteiro(m.CodUsu));
  }
  // In this mode the period bounds the next contact of a pending call. The bounds sit inside the
  // EXISTS so that one and the same call must be pending and fall in the period. A plain join
  // would repeat a title for each of its calls: with three pending calls its value would be summed
  // three times.
  if (f.ProximoContato) {
    l << QStringLiteral("AND EXISTS (SELECT 1 FROM TGFREF REF INNER JOIN TGFTEL TEL ON TEL.NUREL = REF.NUREL"
                        " WHERE REF.NUFIN = FIN.NUFIN AND TEL.PENDENTE = 'S'");
    if (f.Inicio.isValid()) {
      l << QStringLiteral("AND TEL.DHPROXCHAM >= :DATAINI");
      ps << qMakePair(QStringLiteral("DATAINI"), QVariant(QDateTime(f.Inicio, QTime(0, 0))));
    }
    if (f.Fim.isValid()) {
      l << QStringLiteral("AND TEL.DHPROXCHAM < :DATAFIN");
      // The end is exclusive at the following midnight, so with an end on day 10 a contact at
      // 23:59 of that day is still listed and one at 00:00 on day 11 is not.
      ps << qMakePair(QStringLiteral("DATAFIN"), QVariant(QDateTime(f.Fim.addDays(1), QTime(0, 0))));
    }
    l << QStringLiteral(")");
  } else {
    if (f.Inicio.isValid()) {
      l << QStringLiteral("AND FIN.DTVENC >= :DATAINI");
      ps << qMakePair(QStringLiteral("DATAINI"), QVariant(f.Inicio));
    }
    if (f.Fim.isValid()) {
      l << QStringLiteral("AND FIN.DTVENC < :DATAFIN");
      ps << qMakePair(QStringLiteral("DATAFIN"), QVariant(f.Fim.addDays(1)));
    }
  }
  // The parentheses keep an OR inside the saved condition from undoing the other conditions. A
  // cancelled filter drops the text and its values together.
  if (!f.FiltroCancelado && !f.CondicaoFiltro.trimmed().isEmpty()) {
    l << QStringLiteral("AND (") + f.CondicaoFiltro + QStringLiteral(")");
    ps << f.ParametrosFiltro;
  }
  // Without the switch, a title with interest or a fine stored is left out. So is one where either
  // column is null, because a comparison with null does not hold.
  if (!f.ComJurosCalculados) l << QStringLiteral("AND FIN.VLRJURO = 0 AND FIN.VLRMULTA = 0");
  if (!f.CondicaoExtra.trimmed().isEmpty()) {
    l << QStringLiteral("AND (") + f.CondicaoExtra + QStringLiteral(")");
    ps << f.ParametrosExtra;
  }
  return l.join(QLatin1Char('\n'));
}

}  // namespace cobrancaLocal

namespace cobranca {

using namespace cobrancaLocal;

// Surrounding blanks are ignored, and an empty or unknown letter falls back to the text of P.
QString TextoTipoChamada(const QString& letra) {
  const QString l = letra.trimmed();
  for (const auto& t : kTipos)
    if (l == QLatin1String(t[0])) return S(t[1]);
  return S("Nenhum");
}

QString LetraTipoChamada(const QString& texto) {
  // The comparison is exact, so a difference in case or a stray blank yields P: "ativa" gives P
  // while "Ativa" gives A.
  for (const auto& t : kTipos)
    if (texto == S(t[1])) return QLatin1String(t[0]);
  return QStringLiteral("P");
}

QList<QPair<QString, QString>> OpcoesTipoChamada() {
  QList<QPair<QString, QString>> r;
  // The pairs come out with the text first and the letter second, the reverse of kTipos.
  for (const auto& t : kTipos)
    if (QLatin1String(t[0]) != QLatin1String("Q")) r << qMakePair(S(t[1]), QLatin1String(t[0]));
  return r;
}

QDate FimPadrao(const QDate& fim, bool proximoContato, const QDate& hoje) {
  // With today on day 10 an absent end becomes day 9. In the next-contact mode it stays invalid,
  // which CorpoAgrupado reads as no upper bound.
  if (!fim.isValid() && !proximoContato) return hoje.addDays(-1);
  return fim;
}

void ConfereFim(const QDate& fim, bool filtrada, bool proximoContato, const QDate& hoje) {
  // With today on day 10, day 9 is accepted and day 10 refused. An absent end passes, so FimPadrao
  // has to be applied first for the limit to hold.
  if (filtrada && !proximoContato && fim.isValid() && fim > hoje.addDays(-1))
    throw Exception(S("O período de vencimento não pode ultrapassar a data de ontem."));
}

TModo CarregaModo(TDmTSI& dm, bool chaveCobrador) {
  TModo m;
  m.CodUsu = dm.CodUsuLogado;
  m.Filtrada = dm.ParamLogico(QStringLiteral("FILTGERCOB")).trimmed() == QLatin1String("S");
  // The collector switch counts only on a filtered desk, so Cobrador implies Filtrada; the
  // conditions below rely on it.
  m.Cobrador = m.Filtrada && chaveCobrador;
  m.VisualizaHistoricos = dm.ParamLogico(QStringLiteral("VISUALTELHISTGB")).trimmed() == QLatin1String("S");
  m.UsuarioCobrador =
      dm.dba
          .SelectValue(QStringLiteral("SELECT 1 FROM TSIUSU WHERE CODUSU = :CODUSU AND CONTACESSO LIKE '%H%'"),
                       {{QStringLiteral("CODUSU"), conv::Int(m.CodUsu)}})
          .isValid();
  return m;
}

QString CondicaoTitulosCobrador(const TModo& m, TParametrosConsulta& parametros) {
  // With the collector switch on, CorpoAgrupado already limits the list by the partner's
  // collector, so this condition is left out and no value is added. The text refers to the alias
  // FIN and only fits a query that gives TGFFIN that name.
  if (!m.Filtrada || !m.UsuarioCobrador || m.Cobrador) return QString();
  parametros << qMakePair(QStringLiteral("CODUSUTEL"), Inteiro(m.CodUsu));
  return QStringLiteral("EXISTS (SELECT 1 FROM TGFREF REF INNER JOIN TGFTEL TEL ON TEL.NUREL = REF.NUREL"
                        " WHERE REF.NUFIN = FIN.NUFIN AND TEL.PENDENTE = 'S' AND TEL.CODUSU = :CODUSUTEL)");
}

TConsulta MontaAgrupado(const TFiltroAgrupado& f, const TModo& m) {
  QString ordem;
  for (const auto& o : kOrdemAgrupado)
    if (f.Ordem.trimmed().toUpper() == QLatin1String(o[0])) ordem = QLatin1String(o[1]);
  // An empty or unlisted field raises instead of falling back to a default order.
  if (ordem.isEmpty()) throw Exception(S("Impossível ordenar por este campo !"));
  TConsulta q;
  QStringList l;
  // DESPCART may be null, and null plus a number is null. Without COALESCE, SUM would skip such a
  // title's whole amount in TOT_DJM.
  l << QStringLiteral(
      "SELECT FIN.CODPARC, PAR.NOMEPARC, FIN.RECDESP, SUM(FIN.VLRJURO) AS TOT_JUR, SUM(FIN.VLRMULTA) AS TOT_MULTA,"
      " SUM(FIN.VLRDESDOB) AS TOT_DESD, SUM(COALESCE(FIN.DESPCART, 0)) AS TOT_DESPCART,"
      " SUM(FIN.VLRDESDOB + FIN.VLRJURO + FIN.VLRMULTA + COALESCE(FIN.DESPCART, 0)) AS TOT_DJM,"
      " COUNT(FIN.NUFIN) AS TOT_QTDTIT, MIN(FIN.DTVENC) AS MINVENC");
  l << CorpoAgrupado(f, m, q.Parametros);
  l << QStringLiteral("GROUP BY FIN.CODPARC, PAR.NOMEPARC, FIN.RECDESP");
  l << QStringLiteral("ORDER BY ") + ordem + (f.Descendente ? QStringLiteral(" DESC") : QString());
  q.Sql = l.join(QLatin1Char('\n'));
  return q;
}

TTotaisAgrupados TotaisAgrupados(const QList<QVariantMap>& linhas) {
  TTotaisAgrupados t;
  for (const QVariantMap& l : linhas) {
    // One row equals one partner because the list is grouped by partner and CorpoAgrupado admits a
    // single RECDESP.
    ++t.Parceiros;
    t.Total += conv::Quantia4(l.value(QStringLiteral("TOT_DESD")));
    t.ComJuros += conv::Quantia4(l.value(QStringLiteral("TOT_DJM")));
  }
  return t;
}

QString CondicaoParceiros(const QList<qint64>& parceiros, TParametrosConsulta& parametros) {
  // An empty IN list is not valid SQL, so no selection is refused here. Partners 7 and 12 give
  // "FIN.CODPARC IN (:PARCSEL0, :PARCSEL1)" with 7 and 12 bound in that order.
  if (parceiros.isEmpty()) throw Exception(S("Selecione ao menos um parceiro."));
  QStringList marcas;
  for (int i = 0; i < parceiros.size(); ++i) {
    marcas << QStringLiteral(":PARCSEL%1").arg(i);
    parametros << qMakePair(QStringLiteral("PARCSEL%1").arg(i), Inteiro(parceiros[i]));
  }
  return QStringLiteral("FIN.CODPARC IN (") + marcas.join(QStringLiteral(", ")) + QStringLiteral(")");
}

TConsulta MontaChamadas(const TFiltroChamadas& f, const TModo& m) {
  // Unlike the grouped list, which carries on unfiltered, a cancelled filter stops the calls list
  // before anything is built.
  if (f.FiltroCancelado) throw Exception(S("Cancelado a pedido do usuário."));
  QString ordem;
  for (const char* o : kOrdemChamadas)
    if (f.Ordem.trimmed().toUpper() == QLatin1String(o)) ordem = QStringLiteral("TEL.") + QLatin1String(o);
  // NOMEP is an alias of the joined partner name and not a column of TGFTEL, so it cannot take the
  // TEL prefix given to the others.
  if (f.Ordem.trimmed().toUpper() == QLatin1String("NOMEP")) ordem = QStringLiteral("PAR.NOMEPARC");
  if (ordem.isEmpty()) throw Exception(S("Impossível ordenar por este campo !"));
  TConsulta q;
  QStringList l;
  l << QStringLiteral(
      "SELECT TEL.NUREL, TEL.CODPARC, TEL.DHCHAMADA, TEL.TIPCHAM, TEL.CODCONTATO, TEL.CODHIST, TEL.COMENTARIOS,"
      " TEL.COMENTARIOS2, TEL.DHPROXCHAM, TEL.PENDENTE, TEL.CODATENDENTE, TEL.CODUSU, TEL.CODPROD, TEL.DTALTER,"
      " PAR.NOMEPARC AS NOMEP, USU.NOMEUSU AS NOMEUSUARIO, CTT.NOMECONTATO, HIS.DESCRHIST AS DESCHIST");
  l << QStringLiteral("FROM TGFTEL TEL INNER JOIN TGFPAR PAR ON PAR.CODPARC = TEL.CODPARC");
  // The names of the executing user, the contact and the history.
  l << QStringLiteral("LEFT JOIN TSIUSU USU ON USU.CODUSU = TEL.CODUSU");
  // Contacts are matched by partner and code together, since the code alone could match another
  // partner's contact. The outer join keeps calls that have no contact.
  l << QStringLiteral("LEFT JOIN TGFCTT CTT ON CTT.CODPARC = TEL.CODPARC AND CTT.CODCONTATO = TEL.CODCONTATO");
  l << QStringLiteral("LEFT JOIN TGFHTE HIS ON HIS.CODHIST = TEL.CODHIST");
  l << QStringLiteral("WHERE 1 = 1");
  // Calls of a history kept out of collection are hidden (a call without
  // history, 0 as the table defaults it, is shown).
  if (!m.VisualizaHistoricos)
    l << QStringLiteral("AND (TEL.CODHIST IS NULL OR TEL.CODHIST = 0 OR EXISTS (SELECT 1 FROM TGFHTE HTE WHERE TEL.CODHIST = HTE.CODHIST"
                        " AND (HTE.COBRANCA IS NULL OR HTE.COBRANCA <> 'N')))");
  // A collecting user on the filtered desk sees only calls tied to at least one title, unless the
  // collector switch is on.
  if (m.Filtrada && m.UsuarioCobrador && !m.Cobrador)
    l << QStringLiteral("AND EXISTS (SELECT 1 FROM TGFREF REF WHERE REF.NUREL = TEL.NUREL)");
  // When the period bounds the next contact, a call without one disappears as soon as either date
  // is given, as null fails the comparison.
  const QString coluna = f.PorAtendimento ? QStringLiteral("TEL.DHCHAMADA") : QStringLiteral("TEL.DHPROXCHAM");
  if (f.Inicio.isValid()) {
    l << QStringLiteral("AND ") + coluna + QStringLiteral(" >= :DATINI");
    q.Parametros << qMakePair(QStringLiteral("DATINI"), QVariant(QDateTime(f.Inicio, QTime(0, 0))));
  }
  if (f.Fim.isValid()) {
    // Any hour of the end day counts; the next midnight does not.
    l << QStringLiteral("AND ") + coluna + QStringLiteral(" < :DATFIM");
    q.Parametros << qMakePair(QStringLiteral("DATFIM"), QVariant(QDateTime(f.Fim.addDays(1), QTime(0, 0))));
  }
  // Both boxes on admit only 'S' and 'N'. Both off add no condition, so calls in any other state
  // appear too.
  if (f.Pendentes && f.Resolvidos) l << QStringLiteral("AND TEL.PENDENTE IN ('S', 'N')");
  else if (f.Pendentes) l << QStringLiteral("AND TEL.PENDENTE = 'S'");
  else if (f.Resolvidos) l << QStringLiteral("AND TEL.PENDENTE = 'N'");
  if (m.Cobrador && m.CodUsu != 0) l << QStringLiteral("AND TEL.TIPCHAM <> 'Q'");
  if (!f.CondicaoFiltro.trimmed().isEmpty()) {
    l << QStringLiteral("AND (") + f.CondicaoFiltro + QStringLiteral(")");
    q.Parametros << f.ParametrosFiltro;
  }
  // With LigaParceiro on, a partner of 0 is searched for literally; listing every partner requires
  // switching it off.
  if (f.LigaParceiro) {
    l << QStringLiteral("AND TEL.CODPARC = :CODPARC");
    q.Parametros << qMakePair(QStringLiteral("CODPARC"), Inteiro(f.Parceiro));
  }
  l << QStringLiteral("ORDER BY ") + ordem + (f.Descendente ? QStringLiteral(" DESC") : QString()) +
           QStringLiteral(", TEL.NUREL");
  q.Sql = l.join(QLatin1Char('\n'));
  return q;
}

void ExcluiChamada(TDmTSI& dm, qint64 nuRel) {
  // Leaving before Commit undoes the deletion.
  db::Transaction t(dm.dba);
  dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFTEL WHERE NUREL = :NUREL"), {{QStringLiteral("NUREL"), conv::Int(nuRel)}});
  t.Commit();
}

QList<qint64> TitulosDoParceiro(db::Connection& c, const TFiltroAgrupado& f, const TModo& m, qint64 parceiro) {
  // The marker PARCLINK differs from CODPARC because the shared body may already bind a typed
  // partner under that name. If the two partners differ, both conditions apply and the result is
  // empty.
  TConsulta q;
  q.Sql = QStringLiteral("SELECT FIN.NUFIN\n") + CorpoAgrupado(f, m, q.Parametros) +
          QStringLiteral("\nAND FIN.CODPARC = :PARCLINK\nORDER BY FIN.NUFIN");
  q.Parametros << qMakePair(QStringLiteral("PARCLINK"), Inteiro(parceiro));
  QList<qint64> r;
  for (const QVariantMap& l : renegociacao::Le(c, q)) r << l.value(QStringLiteral("NUFIN")).toLongLong();
  return r;
}

renegociacao::TFiltro FiltroRenegociacao(const QList<qint64>& nufins) {
  renegociacao::TFiltro f;
  // An empty list gives a filter without any title condition, not one that matches nothing, so
  // callers need to check for titles first.
  if (nufins.isEmpty()) return f;
  QStringList marcas;
  for (int i = 0; i < nufins.size(); ++i) {
    marcas << QStringLiteral(":NUFINCOB%1").arg(i);
    f.ParametrosFiltroSalvo << qMakePair(QStringLiteral("NUFINCOB%1").arg(i), Inteiro(nufins[i]));
  }
  // The condition names the table TGFFIN itself, not the alias FIN of the queries above, so it is
  // not interchangeable with the conditions made for the grouped list.
  f.CondicaoFiltroSalvo = QStringLiteral("TGFFIN.NUFIN IN (") + marcas.join(QStringLiteral(", ")) + QStringLiteral(")");
  f.Receitas = true;
  f.Despesas = false;
  return f;
}

}  // namespace cobranca
