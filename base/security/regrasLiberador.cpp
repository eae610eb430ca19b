/*
 * Finds who must release a request, moves a released request on to the next level and words the
 * e-mails about it. The rules are read sorted by level with their liberators already resolved to
 * user codes, and both the first choice and the cascade rely on that order. The first choice works
 * on a list in memory, while the cascade reads the request row, writes new rows and gathers
 * addresses. The e-mail texts are built from one data record filled beforehand, so building them
 * needs no database.
 */
#include "base/security/regrasLiberador.h"

#include <cmath>
#include <memory>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/hierarquia.h"
#include "base/security/eventosLiberacao.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace {

using Parametros = QList<QPair<QString, db::BoundValue>>;

db::BoundValue ValorF(double v) { return {v, db::FieldType::Float}; }

// Binds each parameter by name with its explicit type and returns the query already open. The
// caller owns it, and it must not outlive dm, whose connection it uses.
std::unique_ptr<db::Query> Abre(TDmTSI& dm, const QString& sql, const Parametros& parametros) {
  auto q = std::make_unique<db::Query>(nullptr, &dm.dba);
  q->SQL << sql;
  for (const auto& p : parametros) {
    db::Param& par = q->ParamByName(p.first);
    par.SetValue(p.second.value);
    par.DataType = p.second.type;
  }
  q->Open();
  return q;
}

// Both ends belong to the range: a value of 100 fits a rule from 100 to 500.
bool NoIntervalo(const TRegraLiberador& r, double valor) { return r.VlrMin <= valor && valor <= r.VlrMax; }

}  // namespace

// An item request (TGFITE) is looked up in TGFCAB by NUNOTA, so its key must be the number of the
// note it belongs to.
TDocumentoLiberacao DocumentoLiberacao(TDmTSI& dm, const QString& tabela, qint64 nuChave) {
  TDocumentoLiberacao d;
  QString sql;
  if (tabela == QLatin1String("TGFCAB") || tabela == QLatin1String("TGFITE"))
    sql = QStringLiteral("SELECT CODTIPOPER, COALESCE(CODCENCUS, 0) AS CODCENCUS FROM TGFCAB WHERE NUNOTA = :CHAVE");
  else if (tabela == QLatin1String("TGFFIN"))
    sql = QStringLiteral("SELECT COALESCE(CODTIPOPER, 0) AS CODTIPOPER, COALESCE(CODCENCUS, 0) AS CODCENCUS FROM TGFFIN WHERE NUFIN = :CHAVE");
  else
    return d;
  // Set from the table alone, before the read: a document that is not found still has TemRegras
  // true, with operation type and cost centre 0.
  d.TemRegras = true;
  auto q = Abre(dm, sql, {{QStringLiteral("CHAVE"), conv::Int(nuChave)}});
  if (!q->IsEmpty()) {
    d.CodTipOper = static_cast<int>(q->Fields(0).AsInteger());
    d.CodCenCus = q->Fields(1).AsInteger();
  }
  return d;
}

// Integer division drops the deeper digits and the multiplication puts zeros in their place: with
// a divisor of 1000, 12345 becomes 12 and then 12000.
qint64 CentroResultadoNoNivel(const QString& mascara, qint64 codigo, int nivel) {
  if (ContaDigitosMascara(mascara) == 0) return codigo;
  QList<qint64> divisores;
  CalculaDivisoresMascara(mascara, divisores, 4);
  // A level beyond the divisors of the mask falls back to 1, which keeps the code whole. The test
  // that follows also keeps a zero divisor out of the division.
  const qint64 divisor = nivel < divisores.size() ? divisores.at(nivel) : 1;
  if (divisor <= 1) return codigo;
  return divisor * (codigo / divisor);
}

// With a negative acimaDaOrdem the value is ignored and rules of every range come back, which
// leaves the range checks to EscolheLiberador. CriaProximoNivel passes a level and gets its rules
// filtered by the database.
QList<TRegraLiberador> LeRegrasLiberador(TDmTSI& dm, int codTipOper, int evento, qint64 codCenCus, int acimaDaOrdem,
                                         double valor) {
  // The CASE resolves the liberator inside the query. The responsible user is looked up with a
  // different cost centre code for each level, hence four parameters. A rule that leads to no user
  // comes back with liberator 0 and is not dropped.
  QString sql = QStringLiteral(
      "SELECT LIC.ORDEM, LIC.TIPO, LIC.VLRMIN, LIC.VLRMAX, LIC.ENVIAREMAIL,"
      " COALESCE(CASE LIC.TIPO WHEN 'U' THEN LIC.CODUSULIB"
      " WHEN '1' THEN (SELECT CUS.CODUSURESP FROM TSICUS CUS WHERE CUS.CODCENCUS = :CODCENCUS1)"
      " WHEN '2' THEN (SELECT CUS.CODUSURESP FROM TSICUS CUS WHERE CUS.CODCENCUS = :CODCENCUS2)"
      " WHEN '3' THEN (SELECT CUS.CODUSURESP FROM TSICUS CUS WHERE CUS.CODCENCUS = :CODCENCUS3)"
      " WHEN '4' THEN (SELECT CUS.CODUSURESP FROM TSICUS CUS WHERE CUS.CODCENCUS = :CODCENCUS4)"
      " END, 0) AS LIBERADOR"
      " FROM TGFLIC LIC WHERE LIC.CODTIPOPER = :CODTIPOPER AND LIC.EVENTO = :EVENTO AND LIC.ORDEM >= 0");
  Parametros p{{QStringLiteral("CODTIPOPER"), conv::Int(codTipOper)}, {QStringLiteral("EVENTO"), conv::Int(evento)}};
  // Only the part of the mask before the first semicolon describes the digits used for the cut.
  const QString mascara = dm.HierCenCus.Mascara.section(QLatin1Char(';'), 0, 0);
  // All four codes are bound whatever types the rules have, because the SQL text names all four
  // parameters.
  for (int n = 1; n <= 4; ++n)
    p.append({QStringLiteral("CODCENCUS%1").arg(n), conv::Int(CentroResultadoNoNivel(mascara, codCenCus, n))});
  if (acimaDaOrdem >= 0) {
    sql += QStringLiteral(" AND LIC.ORDEM > :ORDEM AND LIC.VLRMIN <= :VALOR AND LIC.VLRMAX >= :VALOR");
    p.append({QStringLiteral("ORDEM"), conv::Int(acimaDaOrdem)});
    p.append({QStringLiteral("VALOR"), ValorF(valor)});
  }
  // Sorts by position: column 1 is ORDEM and column 6 the computed LIBERADOR. The callers take the
  // first rule as the lowest level and expect the rules of one level to stand together, so a
  // change to the column list must keep these positions right.
  sql += QStringLiteral(" ORDER BY 1, 6");
  auto q = Abre(dm, sql, p);
  QList<TRegraLiberador> regras;
  for (q->First(); !q->Eof(); q->Next()) {
    TRegraLiberador r;
    // Fields are read by position and must follow the order of the SELECT list.
    r.Ordem = static_cast<int>(q->Fields(0).AsInteger());
    r.Tipo = q->Fields(1).AsString();
    r.VlrMin = q->Fields(2).AsFloat();
    r.VlrMax = q->Fields(3).AsFloat();
    r.EnviaEmail = q->Fields(4).AsString();
    r.CodUsuLib = static_cast<int>(q->Fields(5).AsInteger());
    regras.append(r);
  }
  return regras;
}

// Counts under the same ORDEM >= 0 condition as LeRegrasLiberador, so true means that a read
// without a level filter finds rules.
bool ExistemRegras(TDmTSI& dm, int codTipOper, int evento) {
  const QVariant v = dm.dba.SelectValue(
      QStringLiteral("SELECT COUNT(*) FROM TGFLIC WHERE CODTIPOPER = :CODTIPOPER AND EVENTO = :EVENTO AND ORDEM >= 0"),
      {{QStringLiteral("CODTIPOPER"), conv::Int(codTipOper)}, {QStringLiteral("EVENTO"), conv::Int(evento)}});
  return v.toLongLong() > 0;
}

// Expects the rules sorted by level. The list is a copy that is narrowed step by step until only
// one level is left. For requester 5 and rules of user 5 at level 1, user 7 at level 2 and user 9
// at level 3, all holding the value, g stays 1, the rule of user 5 goes, and user 7 is chosen with
// level 2.
TEscolhaLiberador EscolheLiberador(QList<TRegraLiberador> regras, int solicitante, double vlrAtual) {
  TEscolhaLiberador e;
  // The starting level is that of the first rule, the lowest one, or 0 for an empty list.
  int g = regras.isEmpty() ? 0 : regras.first().Ordem;
  // The requester never releases his own request: his rules go, and the
  // level to start from becomes that of the last of them.
  if (solicitante != 0) {
    QList<TRegraLiberador> outras;
    for (const TRegraLiberador& r : regras) {
      // When the requester is himself a liberator at level 2, g becomes 2 and the rules of level 1
      // are dropped below, so his request starts no lower than his own level.
      if (r.CodUsuLib == solicitante)
        g = r.Ordem;
      else
        outras.append(r);
    }
    regras = outras;
  }
  // Lower levels go; the level g keeps the rules whose range holds the
  // value; higher levels are kept and counted when the value lies strictly
  // inside their range.
  int acima = 0;
  QList<TRegraLiberador> vale;
  for (const TRegraLiberador& r : regras) {
    if (r.Ordem < g) continue;
    if (r.Ordem == g) {
      if (NoIntervalo(r, vlrAtual)) vale.append(r);
      continue;
    }
    // The strict comparison differs from NoIntervalo: a value equal to a limit does not count
    // here, although the rule is kept either way.
    if (r.VlrMin < vlrAtual && vlrAtual < r.VlrMax) ++acima;
    vale.append(r);
  }
  regras = vale;
  if (!regras.isEmpty()) {
    // The higher levels are filtered by range only when level g has no rule left and at least one
    // higher rule was counted. With level 1 at 0 to 100, level 2 at 0 to 150, level 3 at 0 to 1000
    // and a value of 200, level 1 empties, acima is 1, level 2 is filtered out and level 3 is
    // chosen.
    if (acima > 0 && regras.first().Ordem > g) {
      QList<TRegraLiberador> dentro;
      for (const TRegraLiberador& r : regras)
        if (NoIntervalo(r, vlrAtual)) dentro.append(r);
      // A rule counted strictly inside its range also passes the inclusive test, so this filter
      // leaves at least one rule.
      regras = dentro;
    }
    if (!regras.isEmpty()) {
      // The lowest level still present wins and the rules of later levels are discarded, so
      // Restantes never mixes levels.
      g = regras.first().Ordem;
      QList<TRegraLiberador> nivel;
      for (const TRegraLiberador& r : regras)
        if (r.Ordem == g) nivel.append(r);
      regras = nivel;
    }
  }
  // The level is given even when no rule remains; CodUsuLib 0 is what tells the caller that nobody
  // was found.
  e.Ordem = g;
  if (!regras.isEmpty()) {
    e.CodUsuLib = regras.first().CodUsuLib;
    // Anything other than "N" asks for an e-mail, an empty flag included. CriaProximoNivel is
    // stricter and wants "S".
    e.EnviaEmail = regras.first().EnviaEmail != QLatin1String("N");
    // The chosen rule leaves the list so that Restantes holds just the other rules of the level.
    regras.removeFirst();
  }
  e.Restantes = regras;
  return e;
}

// The key names the released request, which serves as the template for the new rows. An unknown
// key, or a chain with no further level for the value, gives a result with Criadas 0 and writes
// nothing.
TProximoNivel CriaProximoNivel(TDmTSI& dm, const TChaveLiberacao& chave) {
  TProximoNivel resultado;
  // The order of these entries matters: the search for the highest SEQCASCATA below takes the
  // first four by position and leaves out the fifth.
  const Parametros pk{{QStringLiteral("NUCHAVE"), conv::Int(chave.NuChave)},
                      {QStringLiteral("TABELA"), conv::Txt(chave.Tabela)},
                      {QStringLiteral("EVENTO"), conv::Int(chave.Evento)},
                      {QStringLiteral("SEQUENCIA"), conv::Int(chave.Sequencia)},
                      {QStringLiteral("SEQCASCATA"), conv::Int(chave.SeqCascata)}};
  auto lib = Abre(dm,
                  QStringLiteral("SELECT CODTIPOPER, CODCENCUS, ORDEM, VLRATUAL, NUCLL FROM TSILIB"
                                 " WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO = :EVENTO"
                                 " AND SEQUENCIA = :SEQUENCIA AND SEQCASCATA = :SEQCASCATA"),
                  pk);
  if (lib->IsEmpty()) return resultado;
  const double vlrAtual = lib->FieldByName(QStringLiteral("VLRATUAL")).AsFloat();
  // The request's own ORDEM is the lower bound, so only levels above it come back, and only rules
  // whose range holds VLRATUAL.
  QList<TRegraLiberador> regras =
      LeRegrasLiberador(dm, static_cast<int>(lib->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger()), chave.Evento,
                        lib->FieldByName(QStringLiteral("CODCENCUS")).AsInteger(),
                        static_cast<int>(lib->FieldByName(QStringLiteral("ORDEM")).AsInteger()), vlrAtual);
  // A liberator releases a document only once: with LIBNOTAUNICAVEZ the
  // leading rules of liberators who already released it for the value go.
  if (dm.ParamLogico(QStringLiteral("LIBNOTAUNICAVEZ")) == QLatin1String("S")) {
    // Stops at the first liberator without such a release; rules behind him are not checked. If
    // user 7 alone forms level 2 and has already released the value, the cascade goes on at level
    // 3.
    while (!regras.isEmpty()) {
      // SEQUENCIA is not part of the condition, so a release under another sequence of the same
      // key and event counts too. The released value must cover the present one: 100 released does
      // not cover 150.
      const QVariant ja =
          dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA"
                                            " AND EVENTO = :EVENTO AND CODUSULIB = :CODUSULIB AND DHLIB IS NOT NULL"
                                            " AND VLRLIBERADO >= :VLRATUAL"),
                             {{QStringLiteral("NUCHAVE"), conv::Int(chave.NuChave)},
                              {QStringLiteral("TABELA"), conv::Txt(chave.Tabela)},
                              {QStringLiteral("EVENTO"), conv::Int(chave.Evento)},
                              {QStringLiteral("CODUSULIB"), conv::Int(regras.first().CodUsuLib)},
                              {QStringLiteral("VLRATUAL"), ValorF(vlrAtual)}});
      if (ja.toLongLong() == 0) break;
      regras.removeFirst();
    }
  }
  if (regras.isEmpty()) return resultado;
  // Fixed after the skipping above, so it is the level of the first rule that remains.
  const int ordem = regras.first().Ordem;
  // Read once, so that all requests of the level carry the same request time.
  const TDateTime agora = dm.DataHoraServidor();
  for (const TRegraLiberador& r : regras) {
    // The rules are sorted by level, so the first one of another level ends the work.
    if (r.Ordem != ordem) break;
    // Read again on each turn because the insert below raises it: with 3 as the highest, the first
    // liberator gets 4 and the second 5. Read once before the loop, it would give both the same
    // key.
    const QVariant maior = dm.dba.SelectValue(
        QStringLiteral("SELECT MAX(SEQCASCATA) FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA"
                       " AND EVENTO = :EVENTO AND SEQUENCIA = :SEQUENCIA"),
        {pk.at(0), pk.at(1), pk.at(2), pk.at(3)});
    // Keeps the key of the source row for the WHERE of the copy. SEQCASCATA still names the
    // released request, while NOVASEQ is the number of the new one.
    Parametros p = pk;
    p.append({QStringLiteral("NOVASEQ"), conv::Int(maior.toLongLong() + 1)});
    p.append({QStringLiteral("CODUSULIB"), conv::Int(r.CodUsuLib)});
    p.append({QStringLiteral("ORDEM"), conv::Int(r.Ordem)});
    p.append({QStringLiteral("DHSOLICIT"), {os::ToQDateTime(agora), db::FieldType::DateTime}});
    // The copy of the released request, as the next level's pending one.
    dm.dba.ExecSQL(
        QStringLiteral(
            "INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, SEQCASCATA, NUCLL, CODUSUSOLICIT, DHSOLICIT,"
            " VLRLIMITE, VLRATUAL, VLRLIBERADO, CODUSULIB, DHLIB, OBSERVACAO, OBSCOMPL, OBSLIB, PERCLIMITE, VLRTOTAL,"
            " VLRANTERIOR, PERCANTERIOR, REPROVADO, CODCENCUS, CODTIPOPER, ORDEM, NULBO, VLRDESDOB, SUPLEMENTO,"
            " ANTECIPACAO, TRANSF)"
            " SELECT NUCHAVE, TABELA, EVENTO, SEQUENCIA, :NOVASEQ, NUCLL, CODUSUSOLICIT, :DHSOLICIT,"
            " VLRLIMITE, VLRATUAL, 0, :CODUSULIB, NULL, OBSERVACAO, OBSCOMPL, NULL, PERCLIMITE, VLRTOTAL,"
            " VLRANTERIOR, PERCANTERIOR, 'N', CODCENCUS, CODTIPOPER, :ORDEM, NULBO, VLRDESDOB, SUPLEMENTO,"
            " ANTECIPACAO, TRANSF FROM TSILIB"
            " WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO = :EVENTO AND SEQUENCIA = :SEQUENCIA"
            " AND SEQCASCATA = :SEQCASCATA"),
        p);
    // Counted before the e-mail checks, so Criadas includes requests whose liberator is told
    // nothing.
    ++resultado.Criadas;
    if (r.EnviaEmail != QLatin1String("S")) continue;
    // The left join keeps the user when TSILIM has no row for the event. Of several rows the first
    // one is used, and the descending sort puts "S" ahead of "N".
    auto usu =
        Abre(dm,
             QStringLiteral("SELECT USU.EMAIL, USU.EMAILSOLLIB, LIM.ENVIAREMAIL FROM TSIUSU USU"
                            " LEFT JOIN TSILIM LIM ON LIM.CODUSU = USU.CODUSU AND LIM.EVENTO = :EVENTO"
                            " WHERE USU.CODUSU = :CODUSU ORDER BY 3 DESC"),
             {{QStringLiteral("EVENTO"), conv::Int(chave.Evento)}, {QStringLiteral("CODUSU"), conv::Int(r.CodUsuLib)}});
    // Besides the rule, the liberator's own TSILIM row for this event must say "S"; without such a
    // row no e-mail goes out.
    if (usu->IsEmpty() || usu->Fields(2).AsString() != QLatin1String("S")) continue;
    const QString endereco = usu->Fields(1).AsString().trimmed();
    if (endereco.isEmpty()) continue;
    // Addresses gather one by one, while Remetente is overwritten on each turn and ends with the
    // EMAIL of the last liberator added.
    resultado.Destinatarios.append(endereco);
    resultado.Remetente = usu->Fields(0).AsString().trimmed();
  }
  return resultado;
}

// Fills the record in two steps, the request first and then its document. Whatever is not found
// keeps its default, so the result can be partly filled and no error tells the caller so.
TDadosEmailLiberacao DadosEmailLiberacao(TDmTSI& dm, const TChaveLiberacao& chave, int nuCll) {
  TDadosEmailLiberacao d;
  d.NuChave = chave.NuChave;
  d.Tabela = chave.Tabela;
  d.Evento = chave.Evento;
  d.TextoEvento = TextoEventoLiberacao(chave.Evento);
  Parametros p{{QStringLiteral("NUCHAVE"), conv::Int(chave.NuChave)},
               {QStringLiteral("TABELA"), conv::Txt(chave.Tabela)},
               {QStringLiteral("EVENTO"), conv::Int(chave.Evento)},
               {QStringLiteral("SEQUENCIA"), conv::Int(chave.Sequencia)},
               {QStringLiteral("SEQCASCATA"), conv::Int(chave.SeqCascata)}};
  QString onde = QStringLiteral(" AND LIB.SEQCASCATA = :SEQCASCATA");
  // A negative nuCll means no filter; 0 is a real value and does filter.
  if (nuCll >= 0) {
    onde += QStringLiteral(" AND LIB.NUCLL = :NUCLL");
    p.append({QStringLiteral("NUCLL"), conv::Int(nuCll)});
  }
  // The left join keeps the request data when the requester has no user row; only his name is
  // missing then.
  auto lib = Abre(dm,
                  QStringLiteral("SELECT LIB.DHSOLICIT, LIB.VLRLIMITE, LIB.VLRATUAL, LIB.OBSERVACAO, USU.NOMEUSU"
                                 " FROM TSILIB LIB LEFT JOIN TSIUSU USU ON USU.CODUSU = LIB.CODUSUSOLICIT"
                                 " WHERE LIB.NUCHAVE = :NUCHAVE AND LIB.TABELA = :TABELA AND LIB.EVENTO = :EVENTO"
                                 " AND LIB.SEQUENCIA = :SEQUENCIA") +
                      onde,
                  p);
  if (!lib->IsEmpty()) {
    d.DhSolicit = lib->Fields(0).AsDateTime();
    d.VlrLimite = lib->Fields(1).AsFloat();
    d.VlrAtual = lib->Fields(2).AsFloat();
    d.Observacao = lib->Fields(3).AsString();
    d.NomeSolicitante = lib->Fields(4).AsString();
  }
  QString sql;
  // The three queries return the same eight columns in the same order, because the fields are read
  // by position below. The contract query therefore gives NULL for the operation description. In
  // the other two, DHALTER must equal the document's DHTIPOPER, which picks the description that
  // belongs to that date, and MAX keeps the subquery to one value.
  if (chave.Tabela == QLatin1String("TGFCAB") || chave.Tabela == QLatin1String("TGFITE"))
    sql = QStringLiteral(
        "SELECT (SELECT MAX(TPO.DESCROPER) FROM TGFTOP TPO WHERE TPO.CODTIPOPER = DOC.CODTIPOPER"
        " AND TPO.DHALTER = DOC.DHTIPOPER) AS DESCROPER, DOC.CODPARC, PAR.NOMEPARC, PAR.RAZAOSOCIAL,"
        " COALESCE(DOC.CODCENCUS, 0) AS CODCENCUS, CUS.DESCRCENCUS, COALESCE(DOC.CODNAT, 0) AS CODNAT, NAT.DESCRNAT"
        " FROM TGFCAB DOC LEFT JOIN TGFPAR PAR ON PAR.CODPARC = DOC.CODPARC"
        " LEFT JOIN TSICUS CUS ON CUS.CODCENCUS = DOC.CODCENCUS LEFT JOIN TGFNAT NAT ON NAT.CODNAT = DOC.CODNAT"
        " WHERE DOC.NUNOTA = :CHAVE");
  else if (chave.Tabela == QLatin1String("TGFFIN"))
    sql = QStringLiteral(
        "SELECT (SELECT MAX(TPO.DESCROPER) FROM TGFTOP TPO WHERE TPO.CODTIPOPER = DOC.CODTIPOPER"
        " AND TPO.DHALTER = DOC.DHTIPOPER) AS DESCROPER, DOC.CODPARC, PAR.NOMEPARC, PAR.RAZAOSOCIAL,"
        " COALESCE(DOC.CODCENCUS, 0) AS CODCENCUS, CUS.DESCRCENCUS, COALESCE(DOC.CODNAT, 0) AS CODNAT, NAT.DESCRNAT"
        " FROM TGFFIN DOC LEFT JOIN TGFPAR PAR ON PAR.CODPARC = DOC.CODPARC"
        " LEFT JOIN TSICUS CUS ON CUS.CODCENCUS = DOC.CODCENCUS LEFT JOIN TGFNAT NAT ON NAT.CODNAT = DOC.CODNAT"
        " WHERE DOC.NUFIN = :CHAVE");
  else if (chave.Tabela == QLatin1String("TCSCON"))
    sql = QStringLiteral(
        "SELECT NULL AS DESCROPER, DOC.CODPARC, PAR.NOMEPARC, PAR.RAZAOSOCIAL,"
        " COALESCE(DOC.CODCENCUS, 0) AS CODCENCUS, CUS.DESCRCENCUS, COALESCE(DOC.CODNAT, 0) AS CODNAT, NAT.DESCRNAT"
        " FROM TCSCON DOC LEFT JOIN TGFPAR PAR ON PAR.CODPARC = DOC.CODPARC"
        " LEFT JOIN TSICUS CUS ON CUS.CODCENCUS = DOC.CODCENCUS LEFT JOIN TGFNAT NAT ON NAT.CODNAT = DOC.CODNAT"
        " WHERE DOC.NUMCONTRATO = :CHAVE");
  // Requests of other tables have no document to read, so the record goes back with the request
  // data alone.
  if (sql.isEmpty()) return d;
  auto doc = Abre(dm, sql, {{QStringLiteral("CHAVE"), conv::Int(chave.NuChave)}});
  if (doc->IsEmpty()) return d;
  d.DescrOper = doc->Fields(0).AsString();
  d.CodParc = doc->Fields(1).AsInteger();
  d.NomeParc = doc->Fields(2).AsString();
  d.RazaoSocial = doc->Fields(3).AsString();
  d.CodCenCus = doc->Fields(4).AsInteger();
  d.DescrCenCus = doc->Fields(5).AsString();
  d.CodNat = doc->Fields(6).AsInteger();
  d.DescrNat = doc->Fields(7).AsString();
  return d;
}

// The table is tested before the event, so a TCSSD request keeps its own subject even with event
// 44. Event 44 leaves out the event text; other events give the event text and then the number.
QString AssuntoEmailLiberacao(const TDadosEmailLiberacao& d) {
  const QString numero = QString::number(d.NuChave);
  if (d.Tabela == QLatin1String("TCSSD")) return QStringLiteral("Solicitação de Desconto de Faturamento: ") + numero;
  if (d.Evento == 44) return QStringLiteral("Solicitação de Liberação - Número: ") + numero;
  return QStringLiteral("Solicitação de Liberação - ") + d.TextoEvento + QStringLiteral(" - Número: ") + numero;
}

namespace {
bool NotaOuItem(const QString& tabela) { return tabela == QLatin1String("TGFCAB") || tabela == QLatin1String("TGFITE"); }
// These are the tables for which DadosEmailLiberacao reads a document, so the partner fields can
// be filled. A table added there needs adding here for its partner to show in the message.
bool ComParceiro(const QString& tabela) {
  return NotaOuItem(tabela) || tabela == QLatin1String("TGFFIN") || tabela == QLatin1String("TCSCON");
}
}  // namespace

// Chooses the lines by the table of the request. A title or a contract gets the partner line but
// no result centre or nature, even when the record holds them.
QStringList MensagemEmailSolicitacao(const TDadosEmailLiberacao& d) {
  QStringList m;
  const QString numero = QString::number(d.NuChave);
  if (NotaOuItem(d.Tabela)) m << QStringLiteral(" ") + d.DescrOper + QStringLiteral(" Número: ") + numero;
  // In this format nn stands for the minutes, since mm is the month.
  m << QStringLiteral(" Data: ") + os::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), d.DhSolicit);
  // A limit of zero is left out instead of being shown as 0.00.
  if (d.VlrLimite != 0) m << QStringLiteral(" Limite: ") + os::FormatFloat(QStringLiteral("#0.00"), d.VlrLimite);
  m << QStringLiteral(" Valor Solicitado: ") + os::FormatFloat(QStringLiteral("#0.00"), d.VlrAtual);
  if (ComParceiro(d.Tabela)) {
    QString linha = QStringLiteral(" Parceiro: ") + QString::number(d.CodParc) + QStringLiteral("-") + d.NomeParc;
    // The second name is added only when it differs, so that the line does not show the same name
    // twice.
    if (!d.RazaoSocial.isEmpty() && d.RazaoSocial != d.NomeParc) linha += QStringLiteral(" ") + d.RazaoSocial;
    m << linha;
  }
  if (NotaOuItem(d.Tabela)) {
    if (d.CodCenCus > 0) m << QStringLiteral(" C.Resultado: ") + d.DescrCenCus;
    if (d.CodNat > 0) m << QStringLiteral(" Natureza: ") + d.DescrNat;
  }
  m << QStringLiteral(" Solicitante: ") + d.NomeSolicitante;
  // The heading and the text are two separate entries of the list.
  if (!d.Observacao.isEmpty()) m << QStringLiteral(" Observação:") << d.Observacao;
  return m;
}

// Chooses the lines by the data found, not by the table as MensagemEmailSolicitacao does, so a
// title or contract with a result centre or nature shows them here. Limit, second partner name and
// observation are not part of this message.
QStringList MensagemEmailCascata(const TDadosEmailLiberacao& d) {
  QStringList m;
  const QString numero = QString::number(d.NuChave);
  // A contract has no operation description, so its message has no line with the number; the
  // subject still carries it.
  if (!d.DescrOper.isEmpty()) m << d.DescrOper + QStringLiteral(" Número: ") + numero;
  m << QStringLiteral(" Data: ") + os::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), d.DhSolicit);
  // This format groups thousands, unlike the one in MensagemEmailSolicitacao: 1234.5 gets a
  // separator after the 1 here and none there.
  m << QStringLiteral(" Valor Solicitado: ") + os::FormatFloat(QStringLiteral("###,##0.00"), d.VlrAtual);
  if (d.CodParc != 0)
    m << QStringLiteral(" Parceiro: ") + QString::number(d.CodParc) + QStringLiteral("-") + d.NomeParc;
  if (d.CodCenCus > 0) m << QStringLiteral(" C.Resultado: ") + d.DescrCenCus;
  if (d.CodNat > 0) m << QStringLiteral(" Natureza: ") + d.DescrNat;
  m << QStringLiteral(" Solicitante: ") + d.NomeSolicitante;
  return m;
}
