/*
 * Links the items of a note to items of other notes they are served from, as TGFVAR rows that hold
 * the quantity taken from each origin item. LigaItensPedidos searches for pending origins by
 * partner, company, product and place, while LigaItemNotaOrigem looks only inside notes already
 * linked; both hand their candidates to Aloca, which does the writing. ItensNota supplies what is
 * already linked per item, and VerificaAtendimento uses the same figures to report or refuse what
 * is still short. Quantities are compared at 6 decimals throughout, and a sequencia of 0 means the
 * whole note in the methods that read or check items.
 */
#include "commercial/notes/dmLigaNotaPedido.h"

#include <QRegularExpression>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "commercial/notes/consultaMotor.h"
#include "platform/Exception.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmLigaNotaPedido {

// Placeholder element of the SQL list in LigaItensPedidos, found there by exact text. When there
// is no TOP list it stays in the statement, where the database reads it as a plain comment.
const QString kMarcaTOP = QStringLiteral("/* TOP */");

// Quantities compared at 6 decimals (what floating sums leave behind does
// not count).
double LigQtd(double v) { return Arredonda(v, 6); }

// The TOP codes of a comma list parameter; anything but whole numbers is
// refused (the codes are bound, never pasted).
QList<qint64> ListaTOPs(const QString& chave, const QString& texto) {
  // Commas, semicolons and blanks all separate, and empty pieces are skipped: "100, 205;300" gives
  // 100, 205 and 300. A blank parameter gives an empty list, which LigaItensPedidos takes as no
  // TOP restriction.
  QList<qint64> tops;
  static const QRegularExpression separador(QStringLiteral("[,;\\s]+"));
  for (const QString& parte : texto.split(separador, Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 v = parte.toLongLong(&ok);
    if (!ok) throw Exception(QStringLiteral("Parâmetro %1 tem valores inválidos.").arg(chave));
    tops << v;
  }
  return tops;
}

// The movement-type letters of a type list ("*": none, meaning any); only
// single letters pass.
QStringList LetrasTipos(const QString& lista) {
  // The list may come quoted, as TiposOrigem writes it, or bare, as LigaItensPedidos passes it:
  // "'P', 'V'" gives P and V, and "P" gives P. Only "*" means any type; an empty text still splits
  // into one empty piece and raises.
  const QString t = lista.trimmed();
  if (t == QLatin1String("*")) return {};
  QStringList letras;
  for (QString parte : t.split(QLatin1Char(','))) {
    parte = parte.trimmed();
    if (parte.size() == 3 && parte.startsWith(QLatin1Char('\'')) && parte.endsWith(QLatin1Char('\'')))
      parte = parte.mid(1, 1);
    if (parte.size() != 1 || !parte.at(0).isLetter())
      throw Exception(QStringLiteral("Tipo de movimento inválido: %1").arg(lista));
    letras << parte.toUpper();
  }
  return letras;
}

// "AND <coluna> IN (:<prefixo>0, ...)" with its bound values.
QString CondicaoLista(const QString& coluna, const QString& prefixo, const QVariantList& valores, bool inteiros,
                      TBindsMotor& binds) {
  // The column and the prefix go into the SQL as text, so they must be constants of the code; only
  // the values are bound. The numbered names must not clash with binds the statement already has:
  // prefix TOP with two values adds TOP0 and TOP1. Callers skip the call for an empty list, since
  // "IN ( )" would not be valid SQL.
  QStringList marcas;
  for (int i = 0; i < valores.size(); ++i) {
    const QString nome = prefixo + QString::number(i);
    marcas << QLatin1Char(':') + nome;
    binds.append({nome, inteiros ? conv::Int(valores.at(i).toLongLong()) : conv::Txt(valores.at(i).toString())});
  }
  return QStringLiteral("AND %1 IN ( %2 )").arg(coluna, marcas.join(QStringLiteral(", ")));
}

// Pending quantity of an origin item and what this note item already takes
// of it (a second run adds to the same link instead of serving twice).
const QString kJaLigado = QStringLiteral(
    "COALESCE((SELECT SUM(V.QTDATENDIDA) FROM TGFVAR V WHERE V.NUNOTA = :NUNOTA AND V.SEQUENCIA = :SEQUENCIA"
    " AND V.NUNOTAORIG = I.NUNOTA AND V.SEQUENCIAORIG = I.SEQUENCIA), 0) AS JALIGADO");

}  // namespace dmLigaNotaPedido
}  // namespace

// The two consignment TOP lists are read once, so a later change of the parameters is not seen by
// this object. They are kept as raw text and parsed only by the movement that uses them, so an
// invalid list does not stop the creation.
TdmLigaNotaPedido::TdmLigaNotaPedido(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("dmLigaNotaPedido"));
  TopConsigV = dm_.ParamTexto(QStringLiteral("TOPCONSIGV"));
  TopConsigC = dm_.ParamTexto(QStringLiteral("TOPCONSIGC"));
}

// Origin types accepted for a movement type, in the quoted form that LetrasTipos parses. This is
// wider than what LigaItensPedidos links: for "D" it gives both P and V, while the linking looks
// for V alone.
QString TdmLigaNotaPedido::TiposOrigem(const QString& tipMov) {
  if (tipMov == QLatin1String("V") || tipMov == QLatin1String("D")) return QStringLiteral("'P', 'V'");
  if (tipMov == QLatin1String("C")) return QStringLiteral("'O', 'C'");
  if (tipMov == QLatin1String("E")) return QStringLiteral("'C'");
  return QStringLiteral("*");
}

// Reads the note's items with SOMA, the quantity already linked to other notes. The type condition
// sits inside the subquery, so it filters the links and not the items: an item with no link of
// those types still comes back, with SOMA 0. Links whose origin is the note itself are left out of
// the sum.
QList<QVariantMap> TdmLigaNotaPedido::ItensNota(qint64 nuNota, int sequencia, const QStringList& tipos) {
  TBindsMotor binds{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}};
  QString condTipo;
  if (!tipos.isEmpty()) {
    QVariantList v;
    for (const QString& t : tipos) v << t;
    condTipo = dmLigaNotaPedido::CondicaoLista(QStringLiteral("CAB.TIPMOV"), QStringLiteral("TIPMOV"), v, false, binds);
  }
  return LinhasConsulta(
      dm_,
      QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, ITE.CODEMP, ITE.CONTROLE, ITE.CODLOCALORIG, ITE.QTDNEG,"
                     " ITE.STATUSNOTA, PRO.DESCRPROD, PRO.CODVOL,"
                     " COALESCE((SELECT SUM(VAR.QTDATENDIDA) FROM TGFVAR VAR"
                     "  INNER JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTAORIG"
                     "  WHERE VAR.NUNOTA = ITE.NUNOTA AND VAR.SEQUENCIA = ITE.SEQUENCIA"
                     "  AND VAR.NUNOTAORIG <> ITE.NUNOTA ") +
          condTipo +
          QStringLiteral("), 0) AS SOMA"
                         " FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                         " WHERE ITE.NUNOTA = :NUNOTA AND (:SEQUENCIA = 0 OR ITE.SEQUENCIA = :SEQUENCIA)"
                         " ORDER BY ITE.SEQUENCIA"),
      binds);
}

// Takes from the candidates in the order given until `restante` is used up, so the ORDER BY of the
// caller's query decides which origin is served from first. With 10 to place and origins offering
// 4, 3 and 8, the links get 4, 3 and 3. Whatever the origins can't cover is left unlinked without
// an error. JALIGADO must have been read for this same note and item, and callers run this inside
// a transaction because it may write several rows.
void TdmLigaNotaPedido::Aloca(qint64 nuNota, int sequencia, double restante, const QList<QVariantMap>& pendentes,
                              const QString& statusNota) {
  const TBindsMotor chave{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}};
  for (const QVariantMap& p : pendentes) {
    if (dmLigaNotaPedido::LigQtd(restante) <= 0) break;
    const double jaLigado = conv::Numero(p, "JALIGADO");
    // What this item already took from the origin is no longer on offer to it: 4 pending with 1
    // already linked leaves 3.
    const double disponivel = dmLigaNotaPedido::LigQtd(conv::Numero(p, "RESTANTE") - jaLigado);
    if (disponivel <= 0) continue;
    const double atendida = std::min(disponivel, dmLigaNotaPedido::LigQtd(restante));
    TBindsMotor binds = chave;
    binds << qMakePair(QStringLiteral("NUNOTAORIG"), conv::Int(p.value(QStringLiteral("NUNOTA")).toLongLong()))
          << qMakePair(QStringLiteral("SEQUENCIAORIG"), conv::Int(p.value(QStringLiteral("SEQUENCIA")).toLongLong()))
          << qMakePair(QStringLiteral("QTDATENDIDA"), conv::Num(atendida));
    // A sum other than 0 proves that the link row exists, so the quantity is added to it; a second
    // row for the same pair would split the link.
    if (jaLigado != 0) {
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = COALESCE(QTDATENDIDA, 0) + :QTDATENDIDA"
                                     " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                                     " AND NUNOTAORIG = :NUNOTAORIG AND SEQUENCIAORIG = :SEQUENCIAORIG"),
                      binds);
    } else {
      // Bound only for the insert, since the update has no such parameter. A link that is
      // increased therefore keeps the STATUSNOTA it was created with.
      binds << qMakePair(QStringLiteral("STATUSNOTA"), conv::Txt(statusNota));
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA,"
                                     " CUSATEND, ORDEMPROD, STATUSNOTA)"
                                     " VALUES (:NUNOTA, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, :QTDATENDIDA,"
                                     " NULL, NULL, :STATUSNOTA)"),
                      binds);
    }
    restante -= atendida;
  }
}

// The movement type fixes the one origin type to search: V takes from P, C from O, Q from J and L
// from Q, while D and E take from V and C. `consignacao` matters only for V and C, where it turns
// the origin into V or C limited to the consignment TOPs; D and E use those TOP lists in either
// case.
void TdmLigaNotaPedido::LigaItensPedidos(qint64 nuNota, int sequencia, int codParc, const QString& tipMov,
                                         bool consignacao, bool mostraResultado) {
  QString origem;
  QList<qint64> tops;
  if (tipMov == QLatin1String("V")) {
    origem = consignacao ? QStringLiteral("V") : QStringLiteral("P");
    if (consignacao) tops = dmLigaNotaPedido::ListaTOPs(QStringLiteral("TOPCONSIGV"), TopConsigV);
  } else if (tipMov == QLatin1String("C")) {
    origem = consignacao ? QStringLiteral("C") : QStringLiteral("O");
    if (consignacao) tops = dmLigaNotaPedido::ListaTOPs(QStringLiteral("TOPCONSIGC"), TopConsigC);
  } else if (tipMov == QLatin1String("D")) {
    origem = QStringLiteral("V");
    tops = dmLigaNotaPedido::ListaTOPs(QStringLiteral("TOPCONSIGV"), TopConsigV);
  } else if (tipMov == QLatin1String("E")) {
    origem = QStringLiteral("C");
    tops = dmLigaNotaPedido::ListaTOPs(QStringLiteral("TOPCONSIGC"), TopConsigC);
  } else if (tipMov == QLatin1String("Q")) {
    origem = QStringLiteral("J");
  } else if (tipMov == QLatin1String("L")) {
    origem = QStringLiteral("Q");
  } else {
    // Other movement types have no origin to link, so nothing is written and no result is shown,
    // even with `mostraResultado`.
    return;
  }
  // For these three origins an item with a blank CONTROLE also matches, whatever the note item's
  // CONTROLE is. For the others the two must be equal.
  const bool aceitaSemControle =
      origem == QLatin1String("P") || origem == QLatin1String("O") || origem == QLatin1String("J");

  // The pending origin items; the marker line takes this call's TOP
  // condition only.
  QStringList sql{
      QStringLiteral("SELECT I.NUNOTA, I.SEQUENCIA, I.QTDNEG - COALESCE(I.QTDENTREGUE, 0) AS RESTANTE, ") + dmLigaNotaPedido::kJaLigado,
      QStringLiteral("FROM TGFITE I INNER JOIN TGFCAB C ON C.NUNOTA = I.NUNOTA"),
      QStringLiteral("WHERE C.CODPARC = :CODPARC AND C.CODEMP = :CODEMP AND C.TIPMOV = :TIPMOV AND C.NUNOTA <> :NUNOTA"),
      QStringLiteral("AND I.CODPROD = :CODPROD AND I.CODLOCALORIG = :CODLOCAL"),
      aceitaSemControle ? QStringLiteral("AND (I.CONTROLE = :CONTROLE OR I.CONTROLE = ' ')")
                        : QStringLiteral("AND I.CONTROLE = :CONTROLE"),
      QStringLiteral("AND C.PENDENTE = 'S' AND C.STATUSNOTA = 'L' AND I.PENDENTE = 'S'"),
      QStringLiteral("AND I.QTDNEG > COALESCE(I.QTDENTREGUE, 0)"),
      dmLigaNotaPedido::kMarcaTOP,
      QStringLiteral("ORDER BY C.DTNEG, C.NUNOTA, I.SEQUENCIA")};
  TBindsMotor bindsTOP;
  if (!tops.isEmpty()) {
    QVariantList v;
    for (qint64 t : tops) v << t;
    // The condition replaces the marker in place, so it stays before the ORDER BY. Its binds are
    // kept apart in bindsTOP because the text is built once but bound anew for each item.
    sql[sql.indexOf(dmLigaNotaPedido::kMarcaTOP)] = dmLigaNotaPedido::CondicaoLista(QStringLiteral("C.CODTIPOPER"), QStringLiteral("TOP"), v, true, bindsTOP);
  }
  const QString texto = sql.join(QLatin1Char(' '));

  // Only links to the origin type being searched count in SOMA: an item of 10 with 4 linked to
  // that type still looks for 6, whatever it has linked to other types.
  const QList<QVariantMap> itens = ItensNota(nuNota, sequencia, {origem});
  dm_.dba.InOwnTransaction([&] {
    for (const QVariantMap& it : itens) {
      const double restante = dmLigaNotaPedido::LigQtd(conv::Numero(it, "QTDNEG") - conv::Numero(it, "SOMA"));
      if (restante <= 0) continue;
      // The raw text is kept because the query compares it exactly. A null or blank value becomes
      // a single space, the form the query uses for "no control".
      const QString controle = conv::TextoBruto(it, "CONTROLE");
      const int seq = it.value(QStringLiteral("SEQUENCIA")).toInt();
      TBindsMotor binds{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                        {QStringLiteral("SEQUENCIA"), conv::Int(seq)},
                        {QStringLiteral("CODPARC"), conv::Int(codParc)},
                        {QStringLiteral("CODEMP"), conv::Int(it.value(QStringLiteral("CODEMP")).toLongLong())},
                        {QStringLiteral("TIPMOV"), conv::Txt(origem)},
                        {QStringLiteral("CODPROD"), conv::Int(it.value(QStringLiteral("CODPROD")).toLongLong())},
                        {QStringLiteral("CODLOCAL"), conv::Int(it.value(QStringLiteral("CODLOCALORIG")).toLongLong())},
                        {QStringLiteral("CONTROLE"),
                         conv::Txt(controle.trimmed().isEmpty() ? QStringLiteral(" ") : controle)}};
      binds << bindsTOP;
      Aloca(nuNota, seq, restante, LinhasConsulta(dm_, texto, binds), conv::TextoBruto(it, "STATUSNOTA"));
    }
  });
  // Runs after the links are written, so the figures include them. With `mostra` true it only
  // shows a message: a shortage neither raises nor undoes the links.
  if (mostraResultado) VerificaAtendimento(nuNota, sequencia, true, origem);
}

// Values the linked quantities at the origin's own prices: total less discount plus VLRIPI and
// VLRSUBST, in proportion to the quantity taken. An origin of 10 units with a net value of 200 and
// 4 taken adds 80. The type condition is in the outer WHERE here, so links to other types add
// nothing. The sum is exact decimal until the return, and is not rounded to cents.
double TdmLigaNotaPedido::ValorAtendido(qint64 nuNota, int sequencia, const QString& tiposOrigem) {
  TBindsMotor binds{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}};
  QString condTipo;
  const QStringList tipos = dmLigaNotaPedido::LetrasTipos(tiposOrigem);
  if (!tipos.isEmpty()) {
    QVariantList v;
    for (const QString& t : tipos) v << t;
    condTipo = dmLigaNotaPedido::CondicaoLista(QStringLiteral("CAB.TIPMOV"), QStringLiteral("TIPMOV"), v, false, binds);
  }
  num::Decimal total;
  for (const QVariantMap& r : LinhasConsulta(
           dm_,
           QStringLiteral("SELECT VAR.QTDATENDIDA, ORI.QTDNEG, ORI.VLRTOT, ORI.VLRDESC, ORI.VLRIPI, ORI.VLRSUBST"
                          " FROM TGFVAR VAR INNER JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTAORIG"
                          " INNER JOIN TGFITE ORI ON ORI.NUNOTA = VAR.NUNOTAORIG AND ORI.SEQUENCIA = VAR.SEQUENCIAORIG"
                          " WHERE VAR.NUNOTA = :NUNOTA AND (:SEQUENCIA = 0 OR VAR.SEQUENCIA = :SEQUENCIA)"
                          " AND VAR.NUNOTAORIG <> VAR.NUNOTA ") +
               condTipo,
           binds)) {
    const double atendida = conv::Numero(r, "QTDATENDIDA");
    const double qtdOrig = conv::Numero(r, "QTDNEG");
    // An origin without quantity serves nothing (no division by zero).
    const num::Decimal valor = num::Dec(conv::Numero(r, "VLRTOT")) - num::Dec(conv::Numero(r, "VLRDESC")) +
                               num::Dec(conv::Numero(r, "VLRIPI")) + num::Dec(conv::Numero(r, "VLRSUBST"));
    // An origin taken in full adds its whole value directly, with no multiplication and division
    // that could leave a rounding difference.
    if (dmLigaNotaPedido::LigQtd(atendida) == dmLigaNotaPedido::LigQtd(qtdOrig))
      total += valor;
    else
      total += valor.Vezes(num::Dec(atendida)).Dividido(num::Dec(qtdOrig));
  }
  return total.Valor();
}

// One check with two outcomes: with `mostra` it displays the result, complete or not, and returns;
// without it, it stays silent when all is linked and raises the list otherwise, so a caller can
// stop its operation.
void TdmLigaNotaPedido::VerificaAtendimento(qint64 nuNota, int sequencia, bool mostra, const QString& tiposOrigem) {
  QStringList linhas;
  for (const QVariantMap& it : ItensNota(nuNota, sequencia, dmLigaNotaPedido::LetrasTipos(tiposOrigem))) {
    const double falta = dmLigaNotaPedido::LigQtd(conv::Numero(it, "QTDNEG") - conv::Numero(it, "SOMA"));
    // Any difference is listed, not only a shortage: an item linked beyond its quantity shows a
    // negative number.
    if (falta == 0) continue;
    // Reached by the 21st item with a difference: the text stops at 20 products and the dots tell
    // that there are more. The heading is put in front after the loop, so it does not count
    // towards the 20.
    if (linhas.size() == 20) {
      linhas << QStringLiteral("...");
      break;
    }
    linhas << QStringLiteral("Produto: \"") + conv::TextoBruto(it, "DESCRPROD") + QStringLiteral("\" falta ligar ") +
                  os::FloatToStr(falta) + QLatin1Char(' ') + conv::TextoBruto(it, "CODVOL") + QLatin1Char('.');
  }
  if (!linhas.isEmpty()) linhas.prepend(QStringLiteral("A TOP Exige atendimento completo do pedido:"));
  const QString texto = linhas.join(QStringLiteral("\r\n"));
  if (mostra) {
    ui::ShowMessage(linhas.isEmpty() ? QStringLiteral("Todos os ítens estão ligados.") : texto);
    return;
  }
  if (!linhas.isEmpty()) throw Exception(texto);
}

// Serves `quantidade` of one product from the notes this note already has links to, through any of
// its items; with no such link there are no candidates and nothing is written. Unlike
// LigaItensPedidos it does not match partner, place or CONTROLE, and it does not subtract what the
// item has linked before, so the caller must pass only the quantity still to be placed. Within a
// note and CONTROLE, the smallest pending quantities are used up first.
void TdmLigaNotaPedido::LigaItemNotaOrigem(qint64 nuNota, int codProd, int sequencia, double quantidade,
                                           const QString& statusNota) {
  const QList<QVariantMap> pendentes = LinhasConsulta(
      dm_,
      QStringLiteral("SELECT I.NUNOTA, I.SEQUENCIA, I.QTDNEG - COALESCE(I.QTDENTREGUE, 0) AS RESTANTE, ") + dmLigaNotaPedido::kJaLigado +
          QStringLiteral(" FROM TGFITE I WHERE I.CODPROD = :CODPROD AND I.PENDENTE = 'S'"
                         " AND I.QTDNEG - COALESCE(I.QTDENTREGUE, 0) > 0"
                         " AND I.NUNOTA IN (SELECT L.NUNOTAORIG FROM TGFVAR L WHERE L.NUNOTA = :NUNOTA"
                         "  AND L.NUNOTAORIG <> :NUNOTA)"
                         " ORDER BY I.NUNOTA, I.CONTROLE, I.QTDNEG - COALESCE(I.QTDENTREGUE, 0), I.SEQUENCIA"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
       {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
       {QStringLiteral("CODPROD"), conv::Int(codProd)}});
  dm_.dba.InOwnTransaction([&] { Aloca(nuNota, sequencia, quantidade, pendentes, statusNota); });
}

// Any TGFVAR row of the item is enough, including one whose origin is in the same note, which
// ItensNota and ValorAtendido leave out. The quantity is not looked at.
bool TdmLigaNotaPedido::ItemTemLigacao(qint64 nuNota, int sequencia) {
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT 1 FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                   {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}})
      .isValid();
}
