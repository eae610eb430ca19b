/*
 * Finds open financial titles and works out, then stores, late interest and fine on the overdue
 * ones. MontaLista turns a filter into a parameterised query; its rows travel as column-name maps
 * through Calcula, which fills in the amounts and marks each row it valued with CALCULADO. Grava
 * writes only the marked rows, so it has to follow Calcula and receive the same base date and
 * parameters. The helpers for grace, days late, calculation base, fine and interest are shared by
 * both steps. Titles in a fixed currency go through TdmCalcJuroMensal instead of the formulas
 * here.
 */
#include "finance/collection/jurosMultas.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "finance/settlement/dmCalcJuroMensal.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/os/DateTime.h"

namespace jurosMultasLocal {

inline QString S(const char* t) { return QString::fromUtf8(t); }
num::Decimal Valor(const QVariantMap& t, const char* coluna) { return conv::Quantia4(t.value(QLatin1String(coluna))); }
qint64 Int(const QVariantMap& t, const char* coluna) { return t.value(QLatin1String(coluna)).toLongLong(); }
QString Txt(const QVariantMap& t, const char* coluna) { return t.value(QLatin1String(coluna)).toString().trimmed(); }
// A missing or unreadable date comes back invalid, which Vencido and DiasAtraso treat as not
// overdue.
QDate Dia(const QVariantMap& t, const char* coluna) {
  const QVariant v = t.value(QLatin1String(coluna));
  return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}
bool Sim(const QVariantMap& t, const char* coluna) { return Txt(t, coluna) == QLatin1String("S"); }
// "#,##0.00" in the Brazilian form.
QString Moeda(const num::Decimal& v) {
  // Rounding happens in Decimal, before the change to double, so the formatter gets a value
  // already settled at two places.
  return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(v.Arredonda(2).Valor(), 'f', 2);
}

// The columns of the list and where each comes from.
const char* const kColunas[][2] = {
    {"NOMEPARC", "PAR.NOMEPARC"},     {"TELEFONE", "PAR.TELEFONE"},       {"FAX", "PAR.FAX"},
    {"RAMAL", "PAR.RAMAL"},           {"TELTRAB", "CPL.TELTRAB"},         {"RAMAL_TRAB", "CPL.RAMAL"},
    {"DTVENC", "FIN.DTVENC"},         {"VLRDESDOB", "FIN.VLRDESDOB"},     {"VLRJURO", "FIN.VLRJURO"},
    {"VLRMULTA", "FIN.VLRMULTA"},     {"DESPCART", "FIN.DESPCART"},       {"CODPARC", "FIN.CODPARC"},
    {"NUFIN", "FIN.NUFIN"},           {"TIPJURO", "FIN.TIPJURO"},         {"TIPMULTA", "FIN.TIPMULTA"},
    {"CODEMP", "FIN.CODEMP"},         {"NUMNOTA", "FIN.NUMNOTA"},         {"SERIENOTA", "FIN.SERIENOTA"},
    {"DTNEG", "FIN.DTNEG"},           {"DESDOBRAMENTO", "FIN.DESDOBRAMENTO"}, {"DHMOV", "FIN.DHMOV"},
    {"CODTIPOPER", "FIN.CODTIPOPER"}, {"CODBCO", "FIN.CODBCO"},           {"CODCTABCOINT", "FIN.CODCTABCOINT"},
    {"CODNAT", "FIN.CODNAT"},         {"CODCENCUS", "FIN.CODCENCUS"},     {"CODTIPTIT", "FIN.CODTIPTIT"},
    {"VLRVENDOR", "FIN.VLRVENDOR"},   {"VLRIRF", "FIN.VLRIRF"},           {"VLRISS", "FIN.VLRISS"},
    {"VLRDESC", "FIN.VLRDESC"},       {"VLRINSS", "FIN.VLRINSS"},         {"RECDESP", "FIN.RECDESP"},
    {"ORIGEM", "FIN.ORIGEM"},         {"ISSRETIDO", "FIN.ISSRETIDO"},     {"HISTORICO", "FIN.HISTORICO"},
    {"CODPROJ", "FIN.CODPROJ"},       {"NOSSONUM", "FIN.NOSSONUM"},       {"DESCNAT", "NAT.DESCRNAT"},
    {"DESCCENCUS", "CUS.DESCRCENCUS"}, {"IDENTPROJ", "PRJ.IDENTIFICACAO"}, {"DESCTOP", "TPO.DESCROPER"},
    {"DESCTIPTIT", "TIT.DESCRTIPTIT"}, {"CODMOEDA", "FIN.CODMOEDA"},      {"PDD", "FIN.PDD"},
    {"VLRMULTANEGOC", "FIN.VLRMULTANEGOC"}, {"VLRJURONEGOC", "FIN.VLRJURONEGOC"}, {"IRFRETIDO", "FIN.IRFRETIDO"},
    {"INSSRETIDO", "FIN.INSSRETIDO"}, {"CARTAODESC", "FIN.CARTAODESC"},
};

}  // namespace jurosMultasLocal

namespace jurosMultas {

using namespace jurosMultasLocal;

// The load must run before the field is read, because the parameters are kept in the shared
// dmTGF() object and not in dm.
TParametros CarregaParametros(TDmTSI& dm) {
  Q_UNUSED(dm);
  dmTGF().CarregaParametrosFinanceiro();
  return dmTGF().ParametrosFinanceiro;
}

// Returns a number above zero or throws. Zero is refused here, while MontaLista takes a zero
// partner code as "no filter".
qint64 NumeroTitulo(const QString& texto) {
  const qint64 n = renegociacao::CodigoDigitado(texto, S("Nro Único"));
  if (n <= 0) throw Exception(S("Valor inválido em Nro Único: %1").arg(texto.trimmed().left(40)));
  return n;
}

// Maps a list column to its qualified source, ignoring case and outer spaces. Since kColunas is
// the only source of the result, no free text from the caller can reach ORDER BY.
QString OrigemOrdem(const QString& campo) {
  const QString c = campo.trimmed().toUpper();
  for (const auto& par : kColunas)
    if (c == QLatin1String(par[0])) return QLatin1String(par[1]);
  throw Exception(S("Impossível ordenar por este campo !"));
}

// Builds SQL and parameters side by side: each optional condition adds its placeholder and its
// value in the same branch, so the two cannot drift apart.
TConsulta MontaLista(const TFiltro& f) {
  TConsulta q;
  QStringList campos;
  for (const auto& par : kColunas) {
    const QString nome = QLatin1String(par[0]), origem = QLatin1String(par[1]);
    // The alias is left out only when the source column already has the list name: PAR.RAMAL stays
    // as it is, while CPL.RAMAL becomes "CPL.RAMAL AS RAMAL_TRAB". The dot in the test stops a
    // name that is merely the tail of a longer one from matching.
    campos << (origem.endsWith(QLatin1Char('.') + nome) ? origem : origem + QStringLiteral(" AS ") + nome);
  }
  QStringList l;
  l << QStringLiteral("SELECT ") + campos.join(QStringLiteral(", "));
  l << QStringLiteral("FROM TGFFIN FIN");
  l << QStringLiteral("INNER JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC");
  l << QStringLiteral("LEFT JOIN TGFCPL CPL ON CPL.CODPARC = PAR.CODPARC");
  l << QStringLiteral("LEFT JOIN TGFNAT NAT ON NAT.CODNAT = FIN.CODNAT");
  l << QStringLiteral("LEFT JOIN TSICUS CUS ON CUS.CODCENCUS = FIN.CODCENCUS");
  l << QStringLiteral("LEFT JOIN TCSPRJ PRJ ON PRJ.CODPROJ = FIN.CODPROJ");
  // Operation types are matched by code and by change time, so the title shows the description of
  // the version it was recorded with.
  l << QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = FIN.CODTIPOPER AND TPO.DHALTER = FIN.DHTIPOPER");
  l << QStringLiteral("LEFT JOIN TGFTIT TIT ON TIT.CODTIPTIT = FIN.CODTIPTIT");
  l << QStringLiteral("WHERE FIN.DHBAIXA IS NULL AND FIN.PROVISAO = 'N' AND FIN.RECDESP = :RECDESP");
  // Any negative value selects -1; everything else, zero included, selects 1.
  q.Parametros << qMakePair(QStringLiteral("RECDESP"), QVariant(static_cast<qlonglong>(f.RecDesp < 0 ? -1 : 1)));
  l << QStringLiteral("/* INICIO CERTIFICACAO TGFFIN=FIN */ /* FIM CERTIFICACAO */");
  const qint64 parceiro = renegociacao::CodigoDigitado(f.Parceiro, S("Parceiro"));
  if (parceiro != 0) {
    l << QStringLiteral("AND FIN.CODPARC = :CODPARC");
    q.Parametros << qMakePair(QStringLiteral("CODPARC"), QVariant(static_cast<qlonglong>(parceiro)));
  }
  if (f.NuFin != 0) {
    l << QStringLiteral("AND FIN.NUFIN = :NUFIN");
    q.Parametros << qMakePair(QStringLiteral("NUFIN"), QVariant(static_cast<qlonglong>(f.NuFin)));
  }
  // EXISTS keeps a title with several pending calls to a single row, where a join would repeat it.
  // The period conditions added below belong inside the subquery, which stays open until its
  // closing parenthesis is appended.
  if (f.ProximoContato) {
    // Only titles with a pending call; the period bounds its next contact.
    l << QStringLiteral("AND EXISTS (SELECT 1 FROM TGFREF REF INNER JOIN TGFTEL TEL ON TEL.NUREL = REF.NUREL"
                        " WHERE REF.NUFIN = FIN.NUFIN AND TEL.PENDENTE = 'S'");
    if (f.Inicio.isValid()) {
      l << QStringLiteral("AND TEL.DHPROXCHAM >= :DATAINI");
      q.Parametros << qMakePair(QStringLiteral("DATAINI"), QVariant(QDateTime(f.Inicio, QTime(0, 0))));
    }
    if (f.Fim.isValid()) {
      // The whole end day: a call at any hour of it counts.
      l << QStringLiteral("AND TEL.DHPROXCHAM < :DATAFIN");
      // An end date of 10 March becomes "before 11 March 00:00".
      q.Parametros << qMakePair(QStringLiteral("DATAFIN"), QVariant(QDateTime(f.Fim.addDays(1), QTime(0, 0))));
    }
    l << QStringLiteral(")");
  } else {
    if (f.Inicio.isValid()) {
      l << QStringLiteral("AND FIN.DTVENC >= :DATAINI");
      q.Parametros << qMakePair(QStringLiteral("DATAINI"), QVariant(f.Inicio));
    }
    if (f.Fim.isValid()) {
      l << QStringLiteral("AND FIN.DTVENC <= :DATAFIN");
      q.Parametros << qMakePair(QStringLiteral("DATAFIN"), QVariant(f.Fim));
    }
  }
  // Both amounts must be zero; a title with either one already filled is left out.
  if (!f.ComJurosCalculados) l << QStringLiteral("AND FIN.VLRJURO = 0 AND FIN.VLRMULTA = 0");
  if (!f.CondicaoExtra.trimmed().isEmpty()) {
    // The extra condition enters as SQL text, so its values belong in ParametrosExtra. The
    // parentheses keep an OR inside it from undoing the conditions above.
    l << QStringLiteral("AND (") + f.CondicaoExtra + QStringLiteral(")");
    q.Parametros << f.ParametrosExtra;
  }
  // The title number breaks ties so that equal keys keep a fixed order; it is not added when it is
  // already the sort column. DESC applies to the chosen column only.
  l << QStringLiteral("ORDER BY ") + OrigemOrdem(f.Ordem) + (f.Descendente ? QStringLiteral(" DESC") : QString()) +
           (OrigemOrdem(f.Ordem) == QLatin1String("FIN.NUFIN") ? QString() : QStringLiteral(", FIN.NUFIN"));
  q.Sql = l.join(QLatin1Char('\n'));
  return q;
}

// The delay must exceed the grace. With a base of 10 March and 3 days of grace, a title due on 6
// March is overdue and one due on 7 March is not.
bool Vencido(const QDate& vencimento, const QDate& base, qint64 carencia) {
  return vencimento.isValid() && base.isValid() && vencimento < base.addDays(-carencia);
}

// Counts from the due date itself: grace decides whether a title is charged but does not shorten
// the days charged.
int DiasAtraso(const QDate& vencimento, const QDate& base) {
  if (!vencimento.isValid() || !base.isValid() || base <= vencimento) return 0;
  return static_cast<int>(vencimento.daysTo(base));
}

Decimal ValorComJuros(const TTitulo& t) {
  return Valor(t, "VLRDESDOB") + Valor(t, "VLRJURO") + Valor(t, "VLRMULTA") + Valor(t, "DESPCART");
}

// Uses the same Vencido test as Calcula, so the count and sum shown for confirmation cover exactly
// the titles that will be valued.
TTotais Totais(const QList<TTitulo>& lista, const QDate& base, qint64 carencia) {
  TTotais r;
  for (const TTitulo& t : lista) {
    if (!Vencido(Dia(t, "DTVENC"), base, carencia)) continue;
    ++r.Qtde;
    r.Total += Valor(t, "VLRDESDOB");
    r.ComJuros += ValorComJuros(t);
  }
  return r;
}

QString Confirmacao(const TTotais& t) {
  const bool um = t.Qtde == 1;
  return (um ? S("Será calculado juro/multa para ") : S("Serão calculados juros/multas para ")) + QString::number(t.Qtde) +
         (um ? S(" título") : S(" títulos")) + S(" no valor total de R$ ") + Moeda(t.Total) + S(".\t\r\rConfirma?");
}

// Withheld taxes reduce the base only when their flag is "S". For example, 1000 with a discount of
// 50 and a withheld VLRIRF of 15 gives 935; without the flag it gives 950.
Decimal BaseCalculo(const TTitulo& t, const Decimal& outrosImpostos, const Decimal& impostosMensais) {
  Decimal b = Valor(t, "VLRDESDOB") + Valor(t, "DESPCART") + Valor(t, "VLRVENDOR") + outrosImpostos + impostosMensais +
              Valor(t, "VLRMULTANEGOC") + Valor(t, "VLRJURONEGOC") - Valor(t, "VLRDESC");
  if (Sim(t, "IRFRETIDO")) b -= Valor(t, "VLRIRF");
  if (Sim(t, "ISSRETIDO")) b -= Valor(t, "VLRISS");
  if (Sim(t, "INSSRETIDO")) b -= Valor(t, "VLRINSS");
  return b - Valor(t, "CARTAODESC");
}

Decimal Multa(const Decimal& b, const TParametros& p) { return (b * p.PercMulta / Decimal::Inteiro(100)).Arredonda(2); }

// Interest on base b for d days, rounded to two places; zero when nothing is late.
Decimal Juro(const Decimal& b, int d, const TParametros& p) {
  if (d <= 0) return Decimal();
  const Decimal cem = Decimal::Inteiro(100);
  const Decimal r = p.TaxaDiaAtraso;
  // The rate is per day here: 10 days at 0.1 on 1000 give 10.00.
  if (p.JuroSimples) return (Decimal::Inteiro(d) * r / cem * b).Arredonda(2);
  const bool modo2 = p.UsaJuroSimplesCP && p.QtdDiaCalcJS != 0 && p.JuroSimplesCP == 2;
  // In this mode the rate covers 30 days, and delays up to QtdDiaCalcJS are charged in proportion:
  // 15 days at 2 on 1000 give 10.00.
  if (modo2 && d <= p.QtdDiaCalcJS) return (Decimal::Inteiro(d) / Decimal::Inteiro(30) * r / cem * b).Arredonda(2);
  const double taxa = (Decimal::Inteiro(1) + r / cem).Valor();
  // Compound interest from here on. Past the limit of the 30-day mode, 45 days give an exponent of
  // 1.5; otherwise the rate compounds once per day.
  const double expoente = modo2 ? d / 30.0 : static_cast<double>(d);
  return (b * (Decimal::De(std::pow(taxa, expoente)) - Decimal::Inteiro(1))).Arredonda(2);
}

namespace {
// Chooses the monthly calculation. Calcula and Grava must agree on it, otherwise a title could be
// valued one way and stored another.
bool Mensal(const TTitulo& t, const QDate& base) {
  const int moeda = static_cast<int>(Int(t, "CODMOEDA"));
  return moeda != 0 && !dmTGF().MoedaVariavel(moeda) && base > Dia(t, "DTVENC");
}
}  // namespace

bool Calcula(TDmTSI& dm, QList<TTitulo>& lista, const QDate& base, const TParametros& p, const Pergunta& pergunta,
             Decimal* totalComJuros, const Progresso& progresso) {
  const TTotais tot = Totais(lista, base, p.DiasCarenciaJuro);
  if (tot.Qtde == 0) throw Exception(S("Nenhum título para calcular!"));
  // Without a question callback the calculation goes ahead; a refusal returns false before
  // anything has changed.
  if (pergunta && !pergunta(Confirmacao(tot))) return false;
  // The months of fixed-currency titles are worked out as if their
  // unaccounted later months were gone; the transaction is undone, so the
  // stored months stay as they are until the write.
  db::Transaction ensaio(dm.dba);
  TdmCalcJuroMensal jm(dm, p);
  Decimal total;
  // Results go to a copy: a stopped calculation leaves the list as it was.
  QList<TTitulo> calculada = lista;
  int feito = 0;
  for (TTitulo& t : calculada) {
    // The callback gets the zero-based position over the whole list, including titles that turn
    // out not to be overdue.
    if (progresso && !progresso(feito++, calculada.size())) throw Exception(S("Cancelado a pedido do usuário."));
    const QDate venc = Dia(t, "DTVENC");
    if (Vencido(venc, base, p.DiasCarenciaJuro)) {
      const int d = DiasAtraso(venc, base);
      Decimal juro, multa;
      // A negative grace can let in a title that is not yet late; it then gets zero interest and
      // fine.
      if (d > 0) {
        const qint64 nuFin = Int(t, "NUFIN");
        if (Mensal(t, base)) {
          jm.ExcluiJuroMensalNaoContabilizado(nuFin, os::FromQDate(base));
          jm.ConfereJuroMensalPosterior(nuFin, os::FromQDate(base));
          jm.CalculaJuroMensal(nuFin, static_cast<int>(Int(t, "CODMOEDA")), Valor(t, "VLRDESDOB"), Valor(t, "VLRVENDOR"),
                               os::FromQDate(venc), os::FromQDate(base), juro, multa);
        } else {
          const Decimal b =
              BaseCalculo(t, dmTGF().TotalOutrosImpostos(nuFin), dmTGF().TotalImpostosMensais(nuFin));
          multa = Multa(b, p);
          juro = Juro(b, d, p);
        }
      }
      // The new amounts must be in the row before ValorComJuros reads it for the total.
      t[QStringLiteral("VLRJURO")] = conv::ComoQuantia(juro.Arredonda(4));
      t[QStringLiteral("VLRMULTA")] = conv::ComoQuantia(multa.Arredonda(4));
      t[QStringLiteral("DIASATRASO")] = d;
      t[QStringLiteral("CALCULADO")] = true;
      total += ValorComJuros(t);
    }
  }
  lista = calculada;
  if (totalComJuros) *totalComJuros = total;
  return true;
}

QList<qint64> Grava(TDmTSI& dm, const QList<TTitulo>& lista, const QDate& base, const TParametros& p,
                    const Progresso& progresso) {
  QList<qint64> baixados;
  db::Transaction t(dm.dba);
  TdmCalcJuroMensal jm(dm, p);
  int feito = 0;
  for (const TTitulo& l : lista) {
    // Stopping undoes the transaction: nothing of the write stays.
    if (progresso && !progresso(feito++, lista.size())) throw Exception(S("Cancelado a pedido do usuário."));
    if (!l.value(QStringLiteral("CALCULADO")).toBool()) continue;
    const qint64 nuFin = Int(l, "NUFIN");
    // A title settled since it was read keeps its amounts.
    const int n = dm.dba.ExecSQL(
        QStringLiteral("UPDATE TGFFIN SET VLRJURO = :VLRJURO, VLRMULTA = :VLRMULTA WHERE NUFIN = :NUFIN AND DHBAIXA IS NULL"),
        {{QStringLiteral("VLRJURO"), conv::NumDe(Valor(l, "VLRJURO"))},
         {QStringLiteral("VLRMULTA"), conv::NumDe(Valor(l, "VLRMULTA"))},
         {QStringLiteral("NUFIN"), conv::Int(nuFin)}});
    // No row updated means the title is reported back to the caller, and its monthly interest is
    // left alone too.
    if (n == 0) {
      baixados << nuFin;
      continue;
    }
    if (DiasAtraso(Dia(l, "DTVENC"), base) > 0 && Mensal(l, base)) {
      // The unaccounted later months go and the months up to the base date
      // are written with the title, in this transaction.
      Decimal juro, multa;
      jm.ExcluiJuroMensalNaoContabilizado(nuFin, os::FromQDate(base));
      jm.ConfereJuroMensalPosterior(nuFin, os::FromQDate(base));
      jm.CalculaJuroMensal(nuFin, static_cast<int>(Int(l, "CODMOEDA")), Valor(l, "VLRDESDOB"), Valor(l, "VLRVENDOR"),
                           os::FromQDate(Dia(l, "DTVENC")), os::FromQDate(base), juro, multa);
    }
  }
  // Must come before the commit so that titles and their months are stored together or not at all.
  jm.GravaJuroMensal();
  t.Commit();
  return baixados;
}

// Expects the numbers returned by Grava; an empty list would give a sentence with no titles in it,
// so call it only when there are some.
QString AvisoBaixados(const QList<qint64>& nufins) {
  QStringList n;
  for (qint64 x : nufins) n << QString::number(x);
  return S("Os títulos %1 foram baixados por outro usuário e não foram alterados.").arg(n.join(QStringLiteral(", ")));
}

}  // namespace jurosMultas
