/*
 * Selects open titles, cuts the list into groups and forms one duplicata for each group,
 * optionally replacing the group with a single renegotiation title. MontaLista builds the query,
 * Agrupa cuts its rows, Totais and Confirmacao describe the outcome, Forma writes it, and
 * Impressoes derives what to print. Agrupa joins only neighbouring rows, so the ORDER BY of
 * MontaLista and the key of Chave must agree and both need the same filter. Groups hold indexes
 * into the list, which therefore must not change or be reordered before Forma has run. Each group
 * has its own transaction: a failure undoes that group and leaves earlier ones formed.
 */
#include "finance/collection/formacaoDup.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "finance/dmCriterioRateio.h"
#include "finance/collection/bankslip/dmNossoNumero.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"

namespace formacaoDupLocal {

inline QString S(const char* t) { return QString::fromUtf8(t); }
num::Decimal Valor(const QVariantMap& t, const char* coluna) { return conv::Quantia4(t.value(QLatin1String(coluna))); }
qint64 Int(const QVariantMap& t, const char* coluna) { return t.value(QLatin1String(coluna)).toLongLong(); }
QDate Dia(const QVariantMap& t, const char* coluna) {
  const QVariant v = t.value(QLatin1String(coluna));
  return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}
QString Zeros(qint64 v, int casas) { return QStringLiteral("%1").arg(v, casas, 10, QLatin1Char('0')); }
QString Moeda(const num::Decimal& v) {
  return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(v.Arredonda(2).Valor(), 'f', 2);
}
const QString kAplicar = QStringLiteral("\n\r") + S("Voce deve clicar no botão Aplicar para ler novamente o banco de dados.");
// VLRDESDOB must stay first: Forma reads index 0 as the net value that decides whether the group
// is formed and whether the new title is receivable or payable.
const char* const kSomados[] = {"VLRDESDOB", "VLRDESC", "VLRJURO", "VLRMULTA", "VLRISS",
                                "VLRIRF",    "VLRVENDOR", "VLRINSS", "DESPCART"};

// Inserts the title with the columns of TGFFIN it has a value for.
void InsereTituloNovo(db::Connection& c, const QVariantMap& linha) {
  // A query that returns no rows supplies the names and types of the table's columns. Keys of the
  // map that are not columns are thereby ignored.
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT * FROM TGFFIN WHERE 1 = 0")};
  q.Open();
  QStringList nomes, marcas;
  conv::Binds b;
  for (int k = 0; k < q.FieldCount(); ++k) {
    const QString nome = q.Fields(k).FieldName().toUpper();
    const QVariant v = linha.value(nome);
    // Null columns are left out of the INSERT, so the table's own defaults apply to them. Removing
    // a key from the map has the same effect.
    if (conv::Nulo(v)) continue;
    nomes << nome;
    marcas << QStringLiteral(":") + nome;
    // The value is bound with the column's own type, whatever type the map holds.
    b << qMakePair(nome, db::BoundValue{v, q.Fields(k).DataType()});
  }
  c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (%1) VALUES (%2)").arg(nomes.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
            b);
}

// Receivables and payables that both carry other taxes cannot be joined:
// the taxes of one kind would be netted against the other's.
void ConfereMisturaImpostos(db::Connection& c, const QList<QVariantMap>& titulos) {
  bool receitaComImposto = false, despesaComImposto = false;
  QStringList vistos;
  for (const QVariantMap& t : titulos) {
    const qint64 nuFin = Int(t, "NUFIN");
    vistos << QString::number(nuFin);
    if (!c.SelectValue(QStringLiteral("SELECT 1 FROM TGFIMF WHERE NUFIN = :NUFIN"), {{QStringLiteral("NUFIN"), conv::Int(nuFin)}})
             .isValid())
      continue;
    (Int(t, "RECDESP") < 0 ? despesaComImposto : receitaComImposto) = true;
  }
  // The message lists every title of the group, not only those that have taxes.
  if (receitaComImposto && despesaComImposto)
    throw Exception(S("Não é possivel renegociar receitas com despesas que possuam outros impostos.") + QStringLiteral("\n\r") +
                    S("Titulos: ") + vistos.join(QStringLiteral(", ")));
}

// The other taxes of the titles a renegotiation title replaced, summed per
// tax with their signs, go to the new title when value and base are both
// positive.
void TransfereOutrosImpostos(db::Connection& c, qint64 nuReneg, qint64 novoNufin) {
  // The replaced titles are found through what Forma has just written to them: RECDESP 0 and the
  // renegotiation number, negative for payables, hence the ABS. The new title shares the number
  // but has RECDESP 1 or -1, so it is not summed.
  for (const QVariantMap& imp : conv::Linhas(
           c,
           QStringLiteral("SELECT I.CODIMP, SUM(I.BASE * I.TIPIMP) AS BASE, SUM(I.VALOR * I.TIPIMP) AS VALOR"
                          " FROM TGFIMF I INNER JOIN TGFFIN F ON F.NUFIN = I.NUFIN"
                          " WHERE ABS(F.NURENEG) = :NURENEG AND F.RECDESP = 0 GROUP BY I.CODIMP ORDER BY I.CODIMP"),
           {{QStringLiteral("NURENEG"), conv::Int(nuReneg)}})) {
    const num::Decimal base = conv::Quantia4(imp.value(QStringLiteral("BASE")));
    const num::Decimal valor = conv::Quantia4(imp.value(QStringLiteral("VALOR")));
    if (!(base > num::Decimal()) || !(valor > num::Decimal())) continue;
    // The rate is recomputed from the net amounts, since the originals may have differed: a value
    // of 30 over a base of 2000 gives 1.5.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, DIGITADO)"
                             " VALUES (:NUFIN, :CODIMP, :BASE, :VALOR, :ALIQUOTA, 1, 'N')"),
              {{QStringLiteral("NUFIN"), conv::Int(novoNufin)},
               {QStringLiteral("CODIMP"), conv::Int(imp.value(QStringLiteral("CODIMP")).toLongLong())},
               {QStringLiteral("BASE"), conv::NumDe(base)},
               {QStringLiteral("VALOR"), conv::NumDe(valor)},
               {QStringLiteral("ALIQUOTA"), conv::NumDe((valor / base * num::Decimal::Inteiro(100)).Arredonda(4))}});
  }
}

}  // namespace formacaoDupLocal

namespace formacaoDup {

using namespace formacaoDupLocal;

// Unknown values fall back to the due date. The two-character prefix "F." is part of the result,
// and Chave cuts it off to find the column in a row.
QString ColunaData(int campo) {
  switch (campo) {
    case Negociacao: return QStringLiteral("F.DTNEG");
    case Movimento: return QStringLiteral("F.DHMOV");
    default: return QStringLiteral("F.DTVENC");
  }
}

namespace {
// OrigemOrdem splits this text at its commas to find each column, so an expression containing a
// comma must not be written here. %1 holds the place of the head-office expression.
const QString& ColunasSelecionadas() {
  static const QString c = QStringLiteral(
      "F.CODPARC, P.NOMEPARC, F.NUMNOTA, F.VLRDESDOB, F.DTVENC, F.DTNEG, F.DHMOV, %1 AS CODPARCMATRIZ,"
      " F.DESDOBRAMENTO, F.SERIENOTA, F.CODBCO, F.CODEMP, F.PROVISAO, F.CODTIPOPER, F.DHTIPOPER, F.CODVEND,"
      " F.CODMOEDA, F.CODTIPTIT, T.DESCRTIPTIT, F.NUMDUPL, F.DESDOBDUPL, F.NOSSONUM, F.VLRDESC, F.VLRMULTA,"
      " F.VLRJURO, F.VLRINSS, F.HISTORICO, F.CODCTABCOINT, F.DESPCART, F.ORIGEM, F.NUFIN, F.ISSRETIDO,"
      " F.RECDESP, F.VLRIRF, F.VLRISS, F.VLRVENDOR, F.NUNOTA, F.NURENEG, F.CODNAT, F.CODPROJ, F.CODCENCUS,"
      " F.DHBAIXA, F.ORDEMCARGA, F.M2, MAT.NOMEPARC AS NOMEPARCMATRIZ, F.BASEICMS, F.ALIQICMS, F.RATEADO, F.AUTORIZADO,"
      " F.NUMCONTRATO");
  return c;
}
// A partner without a head office, null or 0, counts as its own, so the inner join to MAT keeps it
// in the list.
const QString& ExpressaoMatriz() {
  static const QString m =
      QStringLiteral("CASE WHEN P.CODPARCMATRIZ IS NULL OR P.CODPARCMATRIZ = 0 THEN F.CODPARC ELSE P.CODPARCMATRIZ END");
  return m;
}
}  // namespace

QString OrigemOrdem(const QString& campo) {
  // The field is looked up by the name it has in the result, and its source expression is returned
  // for ORDER BY: VLRDESC gives F.VLRDESC, NOMEPARCMATRIZ gives MAT.NOMEPARC, and CODPARCMATRIZ
  // gives the CASE expression. Only selected columns can be matched, so no caller text reaches the
  // SQL.
  const QString c = campo.trimmed().toUpper();
  for (const QString& item : ColunasSelecionadas().split(QLatin1Char(','))) {
    const QString t = item.trimmed();
    const int as = t.indexOf(QStringLiteral(" AS "));
    const QString nome = as >= 0 ? t.mid(as + 4).trimmed() : t.mid(t.indexOf(QLatin1Char('.')) + 1);
    if (nome != c || c.isEmpty()) continue;
    const QString origem = as >= 0 ? t.left(as).trimmed() : t;
    return origem == QLatin1String("%1") ? ExpressaoMatriz() : origem;
  }
  throw Exception(S("Impossível ordenar por este campo !"));
}

TConsulta MontaLista(const TFiltro& f) {
  if (f.PreservaDesdobDupl && !f.Renegociar)
    throw Exception(S("A opção \"Preservar o campo 'Desdobramento de Duplicata'\" só pode ser usado com renegociação marcada."));
  if (f.Reimpressao) {
    if (f.DuplicataInicio == 0 || f.DuplicataFim == 0) throw Exception(S("Informe o intervalo de duplicatas para reimpressão !"));
    if (f.DuplicataFim < f.DuplicataInicio) throw Exception(S("O intervalo informado é inválido !"));
  } else if (f.Notas.isEmpty()) {
    if (!f.Inicio.isValid()) throw Exception(S("A data inicial deve ser informada !"));
    if (!f.Fim.isValid()) throw Exception(S("A data final deve ser informada !"));
    if (f.Inicio > f.Fim) throw Exception(S("O período informado é inválido !"));
  }
  const QString& matriz = ExpressaoMatriz();
  // Grouping fixes its own order and ignores the requested column. NUFIN also leaves this empty,
  // which leads to the default order by partner name, date and title number.
  const QString ordemTitulos = f.Agrupar || f.Ordem.trimmed().toUpper() == QLatin1String("NUFIN") ? QString() : OrigemOrdem(f.Ordem);
  TConsulta q;
  QStringList l;
  l << QStringLiteral("SELECT ") + ColunasSelecionadas().arg(matriz);
  l << QStringLiteral("FROM TGFFIN F INNER JOIN TGFPAR P ON P.CODPARC = F.CODPARC");
  l << QStringLiteral("INNER JOIN TGFPAR MAT ON MAT.CODPARC = ") + matriz;
  l << QStringLiteral("LEFT JOIN TGFTIT T ON T.CODTIPTIT = F.CODTIPTIT");
  // RECDESP <> 0 keeps out titles already replaced by a renegotiation, which Forma marks with 0.
  l << QStringLiteral("WHERE F.DHBAIXA IS NULL AND F.PROVISAO = 'N' AND F.CODMOEDA = 0 AND F.RECDESP <> 0");
  // The null test is needed because NOT IN gives no true result for a null, and titles without a
  // value here would vanish from the list.
  if (!f.PreservaDesdobDupl) l << QStringLiteral("AND (F.DESDOBDUPL IS NULL OR F.DESDOBDUPL NOT IN ('F','K'))");
  l << QStringLiteral("/* INICIO CERTIFICACAO TGFFIN=F */ /* FIM CERTIFICACAO */");
  if (!f.CondicaoFiltroSalvo.trimmed().isEmpty()) {
    l << QStringLiteral("AND (") + f.CondicaoFiltroSalvo + QStringLiteral(")");
    q.Parametros << f.ParametrosFiltroSalvo;
  }
  // Chosen invoices take the place of the period, the reprint range and the choice of receivables
  // or payables, so the query is finished here. Each number gets its own marker: two invoices give
  // :NOTA0 and :NOTA1.
  if (!f.Notas.isEmpty()) {
    QStringList marcas;
    for (int i = 0; i < f.Notas.size(); ++i) {
      marcas << QStringLiteral(":NOTA%1").arg(i);
      q.Parametros << qMakePair(QStringLiteral("NOTA%1").arg(i), QVariant(static_cast<qlonglong>(f.Notas[i])));
    }
    l << QStringLiteral("AND F.NUMDUPL IS NULL AND F.RECDESP = 1 AND F.NUNOTA IN (") + marcas.join(QStringLiteral(", ")) +
             QStringLiteral(")");
    l << QStringLiteral("ORDER BY P.NOMEPARC, F.CODPARC, F.DTVENC, F.NUFIN");
    q.Sql = l.join(QLatin1Char('\n'));
    return q;
  }
  // Both switches on, or both off, add no condition and list both kinds.
  if (f.Receitas != f.Despesas) l << (f.Receitas ? QStringLiteral("AND F.RECDESP = 1") : QStringLiteral("AND F.RECDESP = -1"));
  if (f.Reimpressao) {
    l << QStringLiteral("AND F.NUMDUPL >= :NUMDUPLINI AND F.NUMDUPL <= :NUMDUPLFIM");
    q.Parametros << qMakePair(QStringLiteral("NUMDUPLINI"), QVariant(static_cast<qlonglong>(f.DuplicataInicio)))
                 << qMakePair(QStringLiteral("NUMDUPLFIM"), QVariant(static_cast<qlonglong>(f.DuplicataFim)));
    // ListasReimpressao compares each number only with the one before it, so the rows of a
    // duplicata have to come together.
    l << QStringLiteral("ORDER BY F.NUMDUPL, F.NUFIN");
    q.Sql = l.join(QLatin1Char('\n'));
    return q;
  }
  // Titles that already have a duplicata are left out, so a second run does not pick them up
  // again.
  l << QStringLiteral("AND F.NUMDUPL IS NULL");
  const QString data = ColunaData(f.Campo);
  if (f.Campo == Movimento) {
    // A moment column: the whole end day.
    l << QStringLiteral("AND F.DHMOV >= :DTINICIAL AND F.DHMOV < :DTFINAL");
    q.Parametros << qMakePair(QStringLiteral("DTINICIAL"), QVariant(QDateTime(f.Inicio, QTime(0, 0))))
                 << qMakePair(QStringLiteral("DTFINAL"), QVariant(QDateTime(f.Fim.addDays(1), QTime(0, 0))));
  } else {
    l << QStringLiteral("AND ") + data + QStringLiteral(" BETWEEN :DTINICIAL AND :DTFINAL");
    q.Parametros << qMakePair(QStringLiteral("DTINICIAL"), QVariant(f.Inicio))
                 << qMakePair(QStringLiteral("DTFINAL"), QVariant(f.Fim));
  }
  // Partners are ordered by name and kept apart by code.
  QStringList ordem;
  // These fields follow the sequence of Chave: partner or head office, company, bank, account,
  // then the date. A field added to the key must be added here too; otherwise rows of one key may
  // be separated and Agrupa makes several groups of them.
  if (f.Agrupar) {
    ordem << (f.PorMatriz ? QStringLiteral("MAT.NOMEPARC, MAT.CODPARC") : QStringLiteral("P.NOMEPARC, F.CODPARC"));
    if (f.PorEmpresa) ordem << QStringLiteral("F.CODEMP");
    if (f.PorBanco) ordem << QStringLiteral("F.CODBCO");
    if (f.PorConta) ordem << QStringLiteral("F.CODCTABCOINT");
    ordem << data << QStringLiteral("F.NUFIN");
  } else if (!ordemTitulos.isEmpty()) {
    ordem << ordemTitulos + (f.Descendente ? QStringLiteral(" DESC") : QString()) << QStringLiteral("F.NUFIN");
  } else {
    ordem << QStringLiteral("P.NOMEPARC") << data << QStringLiteral("F.NUFIN");
  }
  l << QStringLiteral("ORDER BY ") + ordem.join(QStringLiteral(", "));
  q.Sql = l.join(QLatin1Char('\n'));
  return q;
}

QString Chave(const TTitulo& t, const TFiltro& f) {
  // The date is the one the period filters on, without its time, so movements at different hours
  // of a day share a key.
  const QString dataFiltro = [&] {
    const QString c = ColunaData(f.Campo).mid(2);
    return Dia(t, c.toLatin1().constData()).toString(Qt::ISODate);
  }();
  if (!f.Notas.isEmpty()) return QString::number(Int(t, "CODPARC")) + QLatin1Char('|') + dataFiltro;
  // The title number is unique, so without grouping each title forms its own group.
  if (!f.Agrupar) return QString::number(Int(t, "NUFIN"));
  // The separator keeps neighbouring codes apart. Partner 15 with company 2 and bank 7, both
  // switches on, gives "15|002|007".
  QString k = QString::number(f.PorMatriz ? Int(t, "CODPARCMATRIZ") : Int(t, "CODPARC"));
  if (f.PorEmpresa) k += QLatin1Char('|') + Zeros(Int(t, "CODEMP"), 3);
  if (f.PorBanco) k += QLatin1Char('|') + Zeros(Int(t, "CODBCO"), 3);
  if (f.PorConta) k += QLatin1Char('|') + Zeros(Int(t, "CODCTABCOINT"), 10);
  if (f.PelaDataFiltro) k += QLatin1Char('|') + dataFiltro;
  return k;
}

QDate VencimentoDoGrupo(const QList<TTitulo>& titulos, const TOpcoes& o, const QDate& hoje) {
  if (titulos.isEmpty()) return {};
  // Without grouping the title keeps its own due date and the adjustment is ignored.
  if (!o.Agrupar) return Dia(titulos.first(), "DTVENC");
  QDate menor, maior;
  qint64 soma = 0;
  for (const TTitulo& t : titulos) {
    const QDate v = Dia(t, "DTVENC");
    if (!menor.isValid() || v < menor) menor = v;
    if (!maior.isValid() || v > maior) maior = v;
    // Days overdue count as positive and days still to run as negative, so the average can fall on
    // either side of today.
    soma += v.daysTo(hoje);
  }
  switch (o.Ajuste) {
    case Ultimo: return maior;
    case Media: {
      // Titles 10 and 5 days overdue average 7.5, which rounds to 8, and the result is 8 days
      // before today. An average of 8.5 also gives 8, as halves go to the even number.
      const double media = static_cast<double>(soma) / titulos.size();
      return hoje.addDays(-static_cast<qint64>(std::nearbyint(media)));  // halves to the even day
    }
    case Fixo: return o.DataFixa;
    default: return menor;
  }
}

QList<TGrupo> Agrupa(const QList<TTitulo>& lista, const TFiltro& f, const TOpcoes& o, const QDate& hoje) {
  QList<TGrupo> r;
  // A limit below 1 is replaced by 500; a step of 0 would keep the inner loop from ever advancing.
  const int n = o.TitulosPorDuplicata < 1 ? 500 : o.TitulosPorDuplicata;
  for (int i = 0; i < lista.size();) {
    const QString chave = Chave(lista[i], f);
    int fim = i + 1;
    while (fim < lista.size() && Chave(lista[fim], f) == chave) ++fim;
    // A run of equal keys is cut into pieces of at most n titles. Seven titles with n = 3 give
    // groups of 3, 3 and 1, and the last one counts as single, so SoVarios leaves it out.
    for (int ini = i; ini < fim; ini += n) {
      TGrupo g;
      QList<TTitulo> ts;
      for (int k = ini; k < std::min(fim, ini + n); ++k) {
        g.Linhas << k;
        ts << lista[k];
      }
      g.Unico = g.Linhas.size() == 1;
      // The due date comes from this piece's titles alone, so two pieces with the same key can
      // have different dates.
      g.Vencimento = VencimentoDoGrupo(ts, o, hoje);
      r << g;
    }
    i = fim;
  }
  return r;
}

TTotais Totais(const QList<TTitulo>& lista, const QList<TGrupo>& grupos, const TOpcoes& o) {
  TTotais t;
  Decimal assinado;
  for (const TTitulo& l : lista) {
    const Decimal v = Valor(l, "VLRDESDOB");
    if (Int(l, "RECDESP") > 0) {
      ++t.QtdReceitas;
      t.TotalReceitas += v;
    } else {
      ++t.QtdDespesas;
      t.TotalDespesas += v;
    }
    // RECDESP supplies the sign: a receivable of 1000 and a payable of 300 leave 700. The total
    // shown below drops the sign, so the reverse case also shows 700.
    assinado += v * Decimal::Inteiro(Int(l, "RECDESP"));
  }
  if (o.SoVarios) {
    for (const TGrupo& g : grupos) {
      if (g.Unico) continue;
      ++t.QtdDuplicatas;
      t.QtdTitulos += g.Linhas.size();
      for (int k : g.Linhas) t.TotalDuplicatas += Valor(lista[k], "VLRDESDOB");
    }
    // A group that is not single has at least two titles, so this is reached only when no such
    // group exists.
    if (t.QtdTitulos <= 1) throw Exception(S("Não foi encontrado mais de um título para atender o agrupamento!"));
  } else {
    t.QtdTitulos = lista.size();
    t.QtdDuplicatas = grupos.size();
    t.TotalDuplicatas = assinado < Decimal() ? Decimal() - assinado : assinado;
    if (t.QtdTitulos == 0) throw Exception(S("Não foi encontrado nenhum título para gerar duplicata!"));
  }
  return t;
}

QString Confirmacao(const TTotais& t) {
  return (t.QtdTitulos == 1 ? S("Será utilizado ") : S("Serão utilizados ")) + QString::number(t.QtdTitulos) +
         (t.QtdTitulos == 1 ? S(" título") : S(" títulos")) + S(" para formar ") + QString::number(t.QtdDuplicatas) +
         (t.QtdDuplicatas == 1 ? S(" duplicata") : S(" duplicatas")) + S(" no valor total de ") + Moeda(t.TotalDuplicatas) +
         S(".\rConfirma?");
}

// True as soon as one title has no internal account or differs from the first in bank or account.
// False means that all of them share one account.
bool PedeContaBancaria(const QList<TTitulo>& lista) {
  if (lista.isEmpty()) return false;
  const qint64 banco = Int(lista.first(), "CODBCO"), conta = Int(lista.first(), "CODCTABCOINT");
  for (const TTitulo& t : lista)
    if (Int(t, "CODCTABCOINT") == 0 || Int(t, "CODBCO") != banco || Int(t, "CODCTABCOINT") != conta) return true;
  return false;
}

TResultado Forma(TDmTSI& dm, const QList<TTitulo>& lista, const QList<TGrupo>& grupos, const TOpcoes& o,
                 const std::function<bool(int, int)>& progresso) {
  // Works in two passes. The first checks the commission of every title that will take part,
  // before anything is written, so a refusal there leaves no duplicata formed. The second locks,
  // checks and writes group by group, committing each before it starts the next.
  db::Connection& c = dm.dba;
  TResultado r;
  // A title whose commission came from the finance cannot be formed.
  for (const TGrupo& g : grupos) {
    if (g.Unico && o.SoVarios) continue;
    for (int k : g.Linhas) {
      const qint64 nuFin = Int(lista[k], "NUFIN");
      if (c.SelectValue(QStringLiteral("SELECT 1 FROM TGFCOM COM WHERE COM.NUFINORIG = :NUFINORIG AND COM.NUNOTAORIG = 0"),
                        {{QStringLiteral("NUFINORIG"), conv::Int(nuFin)}})
              .isValid())
        throw Exception(S("Não é possível Formar Duplicata para o título %1 porque existe comissão com origem no financeiro.")
                            .arg(nuFin));
    }
  }
  // The server's clock is read once, so all rows written in this run carry the same moment.
  const QDateTime agora = os::ToQDateTime(dm.DataHoraServidor());
  TDMNossoNumeroFinanceiro numeracao(dm);
  int feitos = 0;
  for (const TGrupo& g : grupos) {
    // The caller is asked before the group's transaction opens, so cancelling keeps the groups
    // already committed. The count is in titles and includes those of skipped groups, so it can be
    // set against the size of the list.
    if (progresso && !progresso(feitos, lista.size())) throw Exception(S("Cancelado a pedido do usuário."));
    feitos += g.Linhas.size();
    if (g.Unico && o.SoVarios) continue;
    const TTitulo& primeiro = lista[g.Linhas.first()];
    db::Transaction t(c);
    // The group's titles are locked and read again: one settled or given a
    // duplicate by another user since the list was read stops the run.
    for (int k : g.Linhas) {
      const qint64 nuFin = Int(lista[k], "NUFIN");
      const QVariantMap atual =
          conv::Linha(c, QStringLiteral("SELECT NUMDUPL, DHBAIXA FROM TGFFIN WHERE NUFIN = :NUFIN") + c.GetDialect().RowLockSql(),
                      {{QStringLiteral("NUFIN"), conv::Int(nuFin)}});
      // An empty row means that the title no longer exists, and it stops the run in the same way.
      if (atual.isEmpty() || !conv::Nulo(atual.value(QStringLiteral("DHBAIXA"))) ||
          atual.value(QStringLiteral("NUMDUPL")).toLongLong() != 0)
        throw Exception(S("O título de número %1 foi baixado ou recebeu duplicata de outro usuário.").arg(nuFin) + kAplicar);
    }
    // Called once per group formed or examined, with its titles locked and nothing yet written for
    // it.
    if (o.TitulosLidos) o.TitulosLidos();
    // A single title is not renegotiated even with the option on; it just receives the number on
    // its own row.
    const bool reneg = o.Renegociar && !g.Unico;
    // The net of a renegotiated group; a zero net stores nothing.
    Decimal somas[std::size(kSomados)];
    QStringList notas;
    if (reneg) {
      for (int k : g.Linhas) {
        const TTitulo& l = lista[k];
        const qint64 nuFin = Int(l, "NUFIN");
        if (Valor(l, "M2") != Decimal()) throw Exception(S("Não pode formar Duplicata com campo M2 diferente de zero."));
        const QVariant ja = c.SelectValue(QStringLiteral("SELECT NURENEG FROM TGFREN WHERE NUFIN = :NUFIN"),
                                          {{QStringLiteral("NUFIN"), conv::Int(nuFin)}});
        if (ja.isValid())
          throw Exception(S("O título de número %1 já pertence a renegociação %2.").arg(nuFin).arg(ja.toLongLong()) + kAplicar);
        // Receivables add and payables subtract in every summed column: 1000 receivable and 300
        // payable leave 700 in the first sum.
        for (size_t s = 0; s < std::size(kSomados); ++s) somas[s] += Valor(l, kSomados[s]) * Decimal::Inteiro(Int(l, "RECDESP"));
        notas << QString::number(Int(l, "NUMNOTA"));
      }
      // Tested before any number is requested, so a group that nets to zero uses up neither a
      // duplicata number nor a renegotiation number.
      if (somas[0] == Decimal()) {
        r.Avisos << S("A duplicata do parceiro %1 (títulos de valor líquido zero) não foi formada.").arg(Int(primeiro, "CODPARC"));
        continue;  // the transaction is undone with nothing in it
      }
    }
    qint64 numero = 0;
    // The typed number applies only when the group's first title is a payable. The counter belongs
    // to the caller and advances at once; undoing the transaction does not move it back.
    const bool manual = o.NumeroManual && *o.NumeroManual > 0 && Int(primeiro, "RECDESP") < 0;
    if (manual) {
      numero = (*o.NumeroManual)++;
    } else {
      // The company's counter, claimed in this transaction.
      numero = numeracao.DefineNumeroDuplicata(0, Int(primeiro, "NUFIN"), static_cast<int>(Int(primeiro, "CODEMP")));
      if (numero <= 0) throw Exception(S("Ocorreu algum erro ao obter\ro próximo número da duplicata !"));
    }
    qint64 novoReneg = 0, novoNufin = 0;
    if (reneg) {
      // Both numbers are needed before the loop below, because the replaced titles and their
      // TGFREN rows store the renegotiation number.
      novoReneg = renegociacao::NovoNumeroRenegociacao(dm);
      novoNufin = dm.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 1, 0);
    }
    QList<qint64> nufins;
    for (int k : g.Linhas) {
      const TTitulo& l = lista[k];
      const qint64 nuFin = Int(l, "NUFIN");
      const qint64 recDesp = Int(l, "RECDESP");
      nufins << nuFin;
      QString sql = QStringLiteral("UPDATE TGFFIN SET CODTIPTIT = :CODTIPTIT, NUMDUPL = :NUMDUPL");
      if (!o.PreservaDesdobDupl) sql += QStringLiteral(", DESDOBDUPL = ''");
      sql += QStringLiteral(", DTVENC = :DTVENC, NURENEG = :NURENEG, RECDESP = :RECDESP, CODBCO = :CODBCO,"
                            " CODCTABCOINT = :CODCTABCOINT, DTALTER = :DTALTER WHERE NUFIN = :NUFIN AND DHBAIXA IS NULL");
      // In the options, 0 for the title type and a negative bank or account mean keep the title's
      // own value; bank or account 0 is a real choice. A replaced title gets RECDESP 0, so its
      // former sign moves into NURENEG: renegotiation 45 is stored as -45 on a payable. Without
      // renegotiation both columns are written back as they were read.
      const conv::Binds b = {
          {QStringLiteral("CODTIPTIT"), conv::Int(o.TipoTitulo != 0 ? o.TipoTitulo : Int(l, "CODTIPTIT"))},
          {QStringLiteral("NUMDUPL"), conv::Int(numero)},
          {QStringLiteral("DTVENC"), conv::Dia(g.Vencimento)},
          {QStringLiteral("NURENEG"), reneg ? conv::Int(novoReneg * recDesp)
                                            : db::BoundValue{l.value(QStringLiteral("NURENEG")), db::FieldType::Integer}},
          {QStringLiteral("RECDESP"), conv::Int(reneg ? 0 : recDesp)},
          {QStringLiteral("CODBCO"), conv::Int(o.CodBco >= 0 ? o.CodBco : Int(l, "CODBCO"))},
          {QStringLiteral("CODCTABCOINT"), conv::Int(o.CodCtaBcoInt >= 0 ? o.CodCtaBcoInt : Int(l, "CODCTABCOINT"))},
          {QStringLiteral("DTALTER"), {agora, db::FieldType::DateTime}},
          {QStringLiteral("NUFIN"), conv::Int(nuFin)}};
      // The update demands an open title, so no affected row means it was settled or removed, and
      // the exception undoes the whole group.
      if (c.ExecSQL(sql, b) == 0)
        throw Exception(S("Erro na hora de registar o número da renegociação do título = %1").arg(nuFin));
      // NURENEGORIG takes the earlier number from the list read at the start, as the update has
      // just overwritten that column on the title.
      if (reneg)
        c.ExecSQL(QStringLiteral("INSERT INTO TGFREN (NURENEG, NUFIN, NURENEGORIG, CODUSU, DHALTER)"
                                 " VALUES (:NURENEG, :NUFIN, :NURENEGORIG, :CODUSU, :DHALTER)"),
                  {{QStringLiteral("NURENEG"), conv::Int(novoReneg * recDesp)},
                   {QStringLiteral("NUFIN"), conv::Int(nuFin)},
                   {QStringLiteral("NURENEGORIG"), {l.value(QStringLiteral("NURENEG")), db::FieldType::Integer}},
                   {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
                   {QStringLiteral("DHALTER"), {agora, db::FieldType::DateTime}}});
    }
    if (reneg) {
      // The new title starts as a copy of the group's first one, read after the update. It
      // therefore arrives with RECDESP 0 and the signed NURENEG of a replaced title, and both must
      // be set again below.
      QVariantMap novo = conv::Linha(c, QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :NUFIN"),
                                     {{QStringLiteral("NUFIN"), conv::Int(Int(primeiro, "NUFIN"))}});
      QVariantMap n;
      // InsereTituloNovo looks values up by upper-case column names, so the keys are converted
      // whatever case the driver returns.
      for (auto it = novo.cbegin(); it != novo.cend(); ++it) n[it.key().toUpper()] = it.value();
      n[QStringLiteral("NUFIN")] = novoNufin;
      if (o.CodBco >= 0) n[QStringLiteral("CODBCO")] = o.CodBco;
      if (o.CodCtaBcoInt >= 0) n[QStringLiteral("CODCTABCOINT")] = o.CodCtaBcoInt;
      if (o.PorMatriz) n[QStringLiteral("CODPARC")] = Int(primeiro, "CODPARCMATRIZ");
      // The new title covers several invoices, so it is not tied to the first title's one;
      // HISTORICO lists their numbers instead.
      n.remove(QStringLiteral("NUNOTA"));
      n[QStringLiteral("DHMOV")] = agora;
      if (!o.NaoAlteraDtNeg) {
        n[QStringLiteral("DTNEG")] = agora.date();
        n[QStringLiteral("DTENTSAI")] = agora.date();
      }
      n[QStringLiteral("CODTIPTIT")] = o.TipoTitulo != 0 ? o.TipoTitulo : Int(primeiro, "CODTIPTIT");
      n[QStringLiteral("NUMDUPL")] = numero;
      if (!o.PreservaDesdobDupl) n.remove(QStringLiteral("DESDOBDUPL"));
      n[QStringLiteral("DTVENC")] = g.Vencimento;
      n[QStringLiteral("NURENEG")] = novoReneg;
      // The net decides the kind, and the amounts are then stored without sign: a net of -700
      // becomes a payable of 700. A net of zero has already left the loop.
      n[QStringLiteral("RECDESP")] = somas[0] > Decimal() ? 1 : -1;
      for (size_t s = 0; s < std::size(kSomados); ++s) {
        const Decimal v = somas[s] < Decimal() ? Decimal() - somas[s] : somas[s];
        n[QLatin1String(kSomados[s])] = v.Arredonda(4).Valor();
      }
      n[QStringLiteral("HISTORICO")] = S("Notas: ") + notas.join(QStringLiteral(", "));
      n[QStringLiteral("DTALTER")] = agora;
      QList<QVariantMap> doGrupo;
      for (int k : g.Linhas) doGrupo << lista[k];
      // The rows from the list are used because they keep the original RECDESP; in the database it
      // is already 0. A refusal here still undoes the updates above.
      ConfereMisturaImpostos(c, doGrupo);
      InsereTituloNovo(c, n);
      // Must follow the updates, which mark the titles it sums, and the insert, which creates the
      // title the taxes are attached to.
      TransfereOutrosImpostos(c, novoReneg, novoNufin);
      TdmCriterioRateioFinanceiro().RateiaTitulosPelaOrigem(nufins, {novoNufin});
      r.NovosTitulos << novoNufin;
    }
    t.Commit();
    // Recorded only after the commit, so the result does not name a group that was undone.
    r.Duplicatas << numero;
    // A renegotiated group is printed through its one new title, any other through its own titles.
    // Both lists of the result stay in step, one entry per duplicata.
    r.Titulos << (reneg ? QList<qint64>{novoNufin} : nufins);
  }
  r.Mensagem = r.Duplicatas.size() == 1
                   ? S("Foi formada 1 duplicata com o número %1.").arg(r.Duplicatas.first())
                   : S("Foram formadas %1 duplicatas.").arg(r.Duplicatas.size());
  return r;
}

QList<TImpressao> Impressoes(db::Connection& c, const TResultado& r, bool nossoNumero) {
  QList<TImpressao> l;
  for (const QList<qint64>& nufins : r.Titulos) {
    if (!nossoNumero) {
      l << TImpressao{false, nufins, 0};
      continue;
    }
    // The print by bank number takes one receivable at a time: a group that kept several titles,
    // or a payable, gives no entry.
    if (nufins.size() != 1) continue;
    // The account is read again because Forma may have changed it on the title.
    const QVariantMap t = conv::Linha(c, QStringLiteral("SELECT RECDESP, CODCTABCOINT FROM TGFFIN WHERE NUFIN = :N"),
                                      {{QStringLiteral("N"), conv::Int(nufins.first())}});
    if (t.value(QStringLiteral("RECDESP")).toInt() != 1) continue;
    l << TImpressao{true, nufins, t.value(QStringLiteral("CODCTABCOINT")).toInt()};
  }
  return l;
}

QList<QPair<qint64, QList<qint64>>> ListasReimpressao(db::Connection& c, const QList<TTitulo>& lista) {
  QList<QPair<qint64, QList<qint64>>> r;
  for (const TTitulo& t : lista) {
    const qint64 numero = Int(t, "NUMDUPL");
    // Only the last number is compared, so the list must arrive in the order of the reprint query;
    // a number that came back later would open a second entry.
    if (r.isEmpty() || r.last().first != numero) r << qMakePair(numero, QList<qint64>());
    QList<qint64>& nufins = r.last().second;
    const qint64 nuReneg = Int(t, "NURENEG");
    if (nuReneg == 0) {
      if (!nufins.contains(Int(t, "NUFIN"))) nufins << Int(t, "NUFIN");
      continue;
    }
    // For a title born of a renegotiation, the titles it replaced are listed in its place. If
    // fewer than two are found, the title itself is listed.
    QList<qint64> daReneg;
    for (const QVariantMap& l : conv::Linhas(c, QStringLiteral("SELECT NUFIN FROM TGFREN WHERE NURENEG = :N ORDER BY NUFIN"),
                                             {{QStringLiteral("N"), conv::Int(nuReneg)}}))
      daReneg << l.value(QStringLiteral("NUFIN")).toLongLong();
    if (daReneg.size() < 2) {
      nufins = {Int(t, "NUFIN")};
    } else {
      nufins = daReneg;
    }
  }
  return r;
}

}  // namespace formacaoDup
