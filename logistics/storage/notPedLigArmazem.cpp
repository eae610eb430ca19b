/*
 * Lists a note together with the notes linked to it through TGFVAR, and words movement types for
 * display. NotasLigadas runs up to three queries, for the note itself, the notes it came from and
 * the notes generated from it, and passes each result to Adiciona, which merges them into one list
 * without repeats. A position number given to each query then drives the final sort. Separately,
 * LeTops turns three parameters into sets of operation codes, which TextoTipMov uses to tell apart
 * the kinds of type "N" movement.
 */
#include "logistics/storage/notPedLigArmazem.h"

#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/db/Connection.h"

namespace notPedLigArmazem {

namespace {

// These columns must stay the same as those in kAgrupa: the queries add a SUM beside them, so a
// column added only here would be selected without being grouped. Adiciona reads them back by
// name.
const char* const kColunas =
    "CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, CAB.TIPMOV, CAB.CODTIPOPER, TOP.DESCROPER";
const char* const kAgrupa = " GROUP BY CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, CAB.TIPMOV, CAB.CODTIPOPER, TOP.DESCROPER";
// The join matches the operation type's code and its change timestamp, so the description comes
// from the version the note was recorded with. Being a LEFT JOIN, it keeps notes whose version is
// not found, with a null description.
const char* const kTop = " LEFT JOIN TGFTOP TOP ON TOP.CODTIPOPER = CAB.CODTIPOPER AND TOP.DHALTER = CAB.DHTIPOPER";

// Appends the rows whose note is not in the list yet, all with the same sort position. A repeated
// note is skipped whole, its quantity neither added nor replaced, so the order of the calls
// decides which figures are kept.
void Adiciona(QList<NotaLigadaArmazem>& lista, const QList<QVariantMap>& linhas, int ordem) {
  for (const QVariantMap& l : linhas) {
    const qint64 nuNota = conv::Inteiro(l, "NUNOTA");
    // The first occurrence of a note wins.
    if (std::any_of(lista.begin(), lista.end(), [&](const NotaLigadaArmazem& n) { return n.nuNota == nuNota; }))
      continue;
    NotaLigadaArmazem n;
    n.nuNota = nuNota;
    n.numNota = conv::Inteiro(l, "NUMNOTA");
    n.dtNeg = l.value(QStringLiteral("DTNEG")).toDateTime();
    n.tipMov = l.value(QStringLiteral("TIPMOV")).toString().trimmed();
    n.codTipOper = conv::Inteiro(l, "CODTIPOPER");
    n.descrOper = l.value(QStringLiteral("DESCROPER")).toString().trimmed();
    n.quantidade = conv::Quantia(l.value(QStringLiteral("QTD")));
    n.ordem = ordem;
    lista.append(n);
  }
}

}  // namespace

// Parses a comma-separated list into a set. Blanks around a code are accepted, while empty or
// non-numeric parts are dropped silently: "10, 20,,x" gives {10, 20}.
QSet<qint64> Codigos(const QString& lista) {
  QSet<qint64> codigos;
  for (const QString& parte : lista.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 c = parte.trimmed().toLongLong(&ok);
    if (ok) codigos.insert(c);
  }
  return codigos;
}

TopsArmazem LeTops(TDmTSI& dm) {
  TopsArmazem t;
  t.transporte = Codigos(dm.ListaTOPsParametro(QStringLiteral("TOPSNFTRANSP")));
  t.romaneio = Codigos(dm.ListaTOPsParametro(QStringLiteral("TOPROMANEIO")));
  t.impurezas = Codigos(dm.ListaTOPsParametro(QStringLiteral("TOPIMPUREZAE")));
  return t;
}

// Only the first character of the type counts. An empty type returns early because at(0) needs at
// least one character, and an unknown letter also gives an empty text.
QString TextoTipMov(const QString& tipMov, qint64 codTipOper, const TopsArmazem& tops) {
  if (tipMov.isEmpty()) return QString();
  switch (tipMov.at(0).unicode()) {
    case '1': return QString::fromUtf8("1-NF Depósito");
    case '2': return QStringLiteral("2-PD Devol. / Procuração / Warrant");
    case '3': return QString::fromUtf8("3-Saídas");
    case '4': return QStringLiteral("4-Faturamento");
    case '8': return QStringLiteral("8-RD8");
    case 'B': return QString::fromUtf8("B-Movimento bancário");
    case 'C': return QStringLiteral("C-Compra");
    case 'D': return QString::fromUtf8("D-Devolução de venda");
    case 'E': return QString::fromUtf8("E-Devolução de compra");
    case 'F': return QString::fromUtf8("F-Produção");
    case 'G': return QStringLiteral("G-Pagamento");
    case 'I': return QStringLiteral("I-Financeiro");
    case 'J': return QString::fromUtf8("J-Pedido de Requisição");
    case 'K': return QString::fromUtf8("K-Pedido de Transferência");
    case 'L': return QString::fromUtf8("L-Devolução de Requisição");
    case 'M': return QString::fromUtf8("M-Devolução de Transf.");
    case 'N':
      // The sets are tested in order, so a code present in both the transport and the romaneio
      // lists is shown as transport. A code in none of them falls through to the general entry
      // text.
      if (tops.transporte.contains(codTipOper)) return QStringLiteral("N-NF Transporte");
      if (tops.romaneio.contains(codTipOper)) return QStringLiteral("N-Romaneio Entrada");
      if (tops.impurezas.contains(codTipOper)) return QStringLiteral("N-Ent.Impurezas");
      return QStringLiteral("N-Entradas");
    case 'O': return QStringLiteral("O-Pedido de compra");
    case 'P': return QStringLiteral("P-Pedido de venda");
    case 'Q': return QString::fromUtf8("Q-Requisição");
    case 'R': return QStringLiteral("R-Recebimento");
    case 'T': return QString::fromUtf8("T-Transferência");
    case 'V': return QStringLiteral("V-Venda");
    default: return QString();
  }
}

QList<NotaLigadaArmazem> NotasLigadas(TDmTSI& dm, qint64 nuNota) {
  db::Connection& c = dm.dba;
  const conv::Binds nota = conv::Nota(nuNota);
  QList<NotaLigadaArmazem> lista;
  // The note itself goes in first, so its own row wins over any later one. The LEFT JOIN to the
  // items keeps a note without items in the list, with quantity 0.
  Adiciona(lista,
           conv::Linhas(c,
                        QStringLiteral("SELECT %1, SUM(COALESCE(ITE.QTDENTREGUE, 0) * COALESCE(ITE.ATUALESTOQUE, 0)) AS QTD"
                                       " FROM TGFCAB CAB LEFT JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA%2"
                                       " WHERE CAB.NUNOTA = :NUNOTA%3")
                            .arg(QLatin1String(kColunas), QLatin1String(kTop), QLatin1String(kAgrupa)),
                        nota),
           1);
  // The row with the lowest CODUSU supplies the setting. A null or non-numeric value converts to
  // 0, which selects both kinds of linked notes; 1 selects only origins, 2 only generated notes,
  // and any other number leaves just the note itself.
  const int exibe = static_cast<int>(
      c.SelectValue(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'EXIBENFPEDLIG' ORDER BY CODUSU")).toLongLong());
  // For origin notes the quantity is what the links to this note record as attended, not the
  // origin's full item quantity, multiplied by the origin item's ATUALESTOQUE. Two links of 30 and
  // 20 give 50 when that factor is 1 and -50 when it is -1. Links from the note to itself are left
  // out.
  if (exibe == 0 || exibe == 1)
    Adiciona(lista,
             conv::Linhas(c,
                          QStringLiteral("SELECT %1, SUM(COALESCE(VAR.QTDATENDIDA, 0) * COALESCE(ITE.ATUALESTOQUE, 0)) AS QTD"
                                         " FROM TGFVAR VAR JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTAORIG"
                                         " JOIN TGFITE ITE ON ITE.NUNOTA = VAR.NUNOTAORIG AND ITE.SEQUENCIA = VAR.SEQUENCIAORIG%2"
                                         " WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG <> VAR.NUNOTA%3 ORDER BY CAB.NUNOTA")
                              .arg(QLatin1String(kColunas), QLatin1String(kTop), QLatin1String(kAgrupa)),
                          nota),
             -1);
  // A note that is both origin and generated was already added by the previous query when the
  // setting is 0, so it keeps its origin position and quantity.
  if (exibe == 0 || exibe == 2)
    // Each generated item once, however many links it has to the note.
    Adiciona(lista,
             conv::Linhas(c,
                          QStringLiteral("SELECT %1, SUM(COALESCE(ITE.QTDENTREGUE, 0) * COALESCE(ITE.ATUALESTOQUE, 0)) AS QTD"
                                         " FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA%2"
                                         " WHERE CAB.NUNOTA <> :NUNOTA AND EXISTS (SELECT 1 FROM TGFVAR VAR"
                                         " WHERE VAR.NUNOTA = ITE.NUNOTA AND VAR.SEQUENCIA = ITE.SEQUENCIA"
                                         " AND VAR.NUNOTAORIG = :NUNOTA)%3 ORDER BY CAB.NUNOTA")
                              .arg(QLatin1String(kColunas), QLatin1String(kTop), QLatin1String(kAgrupa)),
                          nota),
             1001);
  // Positions -1, 1 and 1001 put origins first, then the note itself, then the generated notes.
  // The sort must be stable to preserve the NUNOTA order the queries gave within each group.
  std::stable_sort(lista.begin(), lista.end(),
                   [](const NotaLigadaArmazem& a, const NotaLigadaArmazem& b) { return a.ordem < b.ordem; });
  return lista;
}

}  // namespace notPedLigArmazem
