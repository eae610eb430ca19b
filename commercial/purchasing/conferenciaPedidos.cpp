/*
 * Counts bar-code readings against the pending quantities of one or several notes and records the
 * result as a check. Preparing the notes builds the lines in memory; readings, typed quantities,
 * ticks and cuts then change those lines, and saving spreads them over the note items in one
 * transaction. NuNota tells the two modes apart: it holds the note when one is checked and 0 when
 * several are, and this changes what counts as pending, the order in which items are served and
 * whether the note is approved. The last code read, its line and its unit factor are kept between
 * readings so that a repeated code needs no new search. The SQL pieces are shared between queries
 * and rely on the aliases ITE, PRO and CAB.
 */
#include "commercial/purchasing/conferenciaPedidos.h"

#include <QSet>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/sqltexto.h"
#include "pricing/dmEstComercial.h"
#include "commercial/purchasing/conferenciaBarras.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"

namespace confbarras {

using num::Decimal;

namespace {
namespace conferenciaPedidos {

// Null counts as zero, so sums over no rows and empty columns can be used in arithmetic without a
// test.
Decimal Dec(const QVariant& v) { return v.isNull() ? Decimal() : Decimal::De(v.toDouble()); }
Decimal Dec(const QVariantMap& m, const char* c) { return Dec(m.value(QString::fromLatin1(c))); }

// Anything but "S", an unset parameter included, reads as false. Parameters that are on by default
// are compared with "N" instead, in TParamConferencia::Le.
bool Logico(TDmTSI& dm, const char* chave) {
  return dm.ParamLogico(QString::fromLatin1(chave)).trimmed().toUpper() == QLatin1String("S");
}

conv::Binds Valores(const QList<QPair<QString, qint64>>& v) {
  conv::Binds b;
  for (const auto& p : v) b.append({p.first, conv::Int(p.second)});
  return b;
}

// The item columns read as not null.
const char* const kPendente = "(ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0))";
// The item's stock row (several rows of one lot status each may exist: they
// are looked at, never joined, so that no quantity counts twice).
const char* const kEstoqueDoItem =
    "ITE.CODPROD = EST.CODPROD AND ITE.CODEMP = EST.CODEMP AND ITE.CODLOCALORIG = EST.CODLOCAL"
    " AND ITE.CONTROLE = EST.CONTROLE AND CASE WHEN ITE.TERCEIROS = 'S' THEN CAB.CODPARC ELSE 0 END = EST.CODPARC";

// The pending items of a condition, each with its code (the stock row's
// bar code, or the product's reference).
QList<QVariantMap> ItensComCodigo(TDmTSI& dm, bool referencia, const QString& cond, const conv::Binds& b,
                                  const QString& mais = QString()) {
  // A subquery instead of a join keeps one row per item when it has several stock rows. An item
  // without a stock row gets a null code, which later shows as a blank one.
  const QString codigo = referencia ? QStringLiteral("PRO.REFERENCIA")
                                    : QStringLiteral("(SELECT MIN(EST.CODBARRA) FROM TGFEST EST WHERE ") +
                                          QString::fromLatin1(kEstoqueDoItem) + QLatin1Char(')');
  // The extra text must begin with AND or be empty. The order by note and sequence makes the first
  // item of a group, whose description and code the line takes, the same on each load.
  return conv::Linhas(
      dm.dba,
      QStringLiteral("SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.CONTROLE, ITE.QTDNEG, COALESCE(ITE.QTDENTREGUE, 0) AS QTDENTREGUE,"
                     " COALESCE(ITE.QTDCONFERIDA, 0) AS QTDCONFERIDA, PRO.DESCRPROD, PRO.CONFERE, PRO.REFERENCIA AS REFPROD, ") +
          codigo +
          QStringLiteral(" AS CODBARRA FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                         " JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA WHERE ") +
          cond + QStringLiteral(" AND ITE.PENDENTE = 'S'") + mais + QStringLiteral(" ORDER BY ITE.NUNOTA, ITE.SEQUENCIA"),
      b);
}

}  // namespace conferenciaPedidos
}  // namespace

using namespace conferenciaPedidos;

// An optional hook that Grava calls inside its transaction, once the links are written and before
// the partial check and the approval. An exception from it keeps the check from being committed.
std::function<void()> TConferenciaPedidos::AposLigacoes;

// Reads the parameters and settles those that exclude each other. CONFCORTEPREVIO comes first
// because SemCorte depends on it.
TParamConferencia TParamConferencia::Le(TDmTSI& dm) {
  TParamConferencia p;
  p.CortePrevio = Logico(dm, "CONFCORTEPREVIO");
  p.SemCorteOriginal = Logico(dm, "CONFSEMCORTE");
  // Partial checks are forbidden by an explicit "N" alone; an unset parameter allows them.
  p.ProibeParcial = dm.ParamLogico(QStringLiteral("CONFCORTECB")).trimmed().toUpper() == QLatin1String("N");
  p.SemCorte = p.SemCorteOriginal && !p.CortePrevio;
  // Working without cuts cannot go together with forbidding partial checks, so the ban wins.
  // SemCorteDesligado keeps the fact that the setting was on and had to be switched off, while
  // SemCorteOriginal keeps what was configured.
  if (p.SemCorte && p.ProibeParcial) {
    p.SemCorte = false;
    p.SemCorteDesligado = true;
  }
  p.ZerarConf = Logico(dm, "ZERARCONF");
  p.CarregaConfAnt = Logico(dm, "CONFCARRCONFANT");
  // On unless the parameter says "N", so an unset parameter shows only items an earlier check
  // reached.
  p.ExibConf = dm.ParamLogico(QStringLiteral("EXIBCONF")).trimmed().toUpper() != QLatin1String("N");
  p.CBComposto = Logico(dm, "CONFCBCOMPOSTO");
  p.CodBarNumerico = Logico(dm, "CODBARNUMERICO");
  p.ExibeFoto = Logico(dm, "EXIBEFOTOCONFER");
  p.TamCodBarra = static_cast<int>(dm.ParamInteiro(QStringLiteral("TAMCODBARRA")));
  if (p.TamCodBarra == 0) p.TamCodBarra = 15;
  p.CodBarConf = static_cast<int>(dm.ParamInteiro(QStringLiteral("CODBARCONF")));
  p.TamFonte = static_cast<int>(dm.ParamInteiro(QStringLiteral("CONFCODBARRATAM")));
  p.QtdMinConfBar = Decimal::De(dm.ParamDecimal(QStringLiteral("QTDMINCONFBAR")));
  p.SomErro = dm.ParamTexto(QStringLiteral("SOMERROCONF")).trimmed();
  return p;
}

TConferenciaPedidos::TConferenciaPedidos(TDmTSI& dm) : dm_(dm) { Param = TParamConferencia::Le(dm); }

// The text and the values belong together: the values bind the placeholders the text contains, so
// a query built from one must be given the other. Earlier contents of `valores` are replaced.
QString TConferenciaPedidos::CondicaoNotas(const QString& coluna, QList<QPair<QString, qint64>>& valores) const {
  const TCondicaoCodigos c = CondicaoListaCodigos(coluna, Notas, QStringLiteral("NUNOTA"), 900);
  valores = c.Valores;
  return c.Texto;
}

// What the pending quantity leaves out: the unconfirmed part carried over
// (one note, CONFCARRCONFANT) or cut before (several, CONFCORTEPREVIO).
QString TConferenciaPedidos::SubtraiConferida() const {
  // The result starts with its own minus sign, so it can follow the pending expression directly.
  // With 10 ordered, 4 delivered and 2 in QTDCONFERIDA, the pending quantity is 4 when it is
  // subtracted and 6 when it is not.
  const bool subtrai = NuNota != 0 ? Param.CarregaConfAnt : Param.CortePrevio;
  return subtrai ? QStringLiteral(" - COALESCE(ITE.QTDCONFERIDA, 0)") : QString();
}

bool TConferenciaPedidos::TemConferenciaAnterior(qint64 nuNota) {
  return dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCOI WHERE NUNOTAORIG = :NUNOTA"), conv::Nota(nuNota))
             .toLongLong() > 0;
}

// Loads one note. The request to clear earlier checks is only remembered here; Grava carries it
// out in its transaction, so leaving without saving loses nothing.
void TConferenciaPedidos::PreparaNota(qint64 nuNota, bool limpar) {
  NuNota = nuNota;
  Notas = {nuNota};
  LimparAnterior = limpar;
  Linhas.clear();
  Compostos.clear();
  Atual = -1;
  // A zero factor means there is no last reading to repeat, so LeCodigoBarra searches again.
  fator_ = Decimal();
  TipMov = dm_.dba.SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
               .toString()
               .trimmed();
  // The note's pending items grouped by code, product and control; with
  // EXIBCONF only items an earlier check reached.
  const QString mais =
      Param.ExibConf ? QStringLiteral(" AND EXISTS (SELECT 1 FROM TGFCOI COI WHERE COI.NUNOTAORIG = ITE.NUNOTA"
                                      " AND COI.SEQUENCIAORIG = ITE.SEQUENCIA)")
                     : QString();
  struct TGrupo {
    QVariantMap Primeiro;
    Decimal QtdNeg, QtdEntregue, QtdConferida;
    int Sequencia = 0;
  };
  QList<QString> ordem;
  QMap<QString, TGrupo> grupos;
  const QString cond = QStringLiteral("ITE.NUNOTA = :NUNOTA");
  for (const QVariantMap& it : ItensComCodigo(dm_, Param.CodBarConf == 1, cond, conv::Nota(nuNota), mais)) {
    // The separator keeps the three parts from running together: without it, code 12 with product
    // 3 and code 1 with product 23 would give the same key.
    const QString chave = conv::Texto(it, "CODBARRA") + QLatin1Char('\x1f') + QString::number(conv::Inteiro(it, "CODPROD")) +
                          QLatin1Char('\x1f') + conv::TextoBruto(it, "CONTROLE");
    if (!grupos.contains(chave)) {
      ordem.append(chave);
      grupos[chave].Primeiro = it;
      grupos[chave].Sequencia = static_cast<int>(conv::Inteiro(it, "SEQUENCIA"));
    }
    TGrupo& g = grupos[chave];
    g.QtdNeg += Dec(it, "QTDNEG");
    g.QtdEntregue += Dec(it, "QTDENTREGUE");
    g.QtdConferida += Dec(it, "QTDCONFERIDA");
    // Keeps the lowest sequence of the group, whose links are read below for the quantity already
    // checked.
    g.Sequencia = std::min(g.Sequencia, static_cast<int>(conv::Inteiro(it, "SEQUENCIA")));
  }
  std::sort(ordem.begin(), ordem.end());
  for (const QString& chave : ordem) {
    const TGrupo& g = grupos.value(chave);
    TLinhaConf l;
    // A line without a code holds a single space. Readings are trimmed, so a blank reading cannot
    // land on it.
    l.CodBarra = conv::Texto(g.Primeiro, "CODBARRA").isEmpty() ? QStringLiteral(" ") : conv::Texto(g.Primeiro, "CODBARRA");
    l.QtdPedido = g.QtdNeg - g.QtdEntregue;
    if (Param.CarregaConfAnt) l.QtdPedido -= g.QtdConferida;
    // Links that Grava is going to delete must not count as checked, so QtdConf stays zero when
    // the earlier checks are to be cleared.
    if (!limpar) {
      const Decimal ligado = Dec(dm_.dba.SelectValue(
          QStringLiteral("SELECT SUM(QTD) FROM TGFCOI WHERE NUNOTAORIG = :NUNOTA AND SEQUENCIAORIG = :SEQUENCIA"),
          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(g.Sequencia)}}));
      // The links cover what was already delivered too, so that part is taken off: 7 linked with 4
      // delivered leaves 3 checked. Fewer links than deliveries give zero, not a negative
      // quantity.
      l.QtdConf = ligado - g.QtdEntregue;
      if (l.QtdConf < Decimal()) l.QtdConf = Decimal();
    }
    l.CodProd = static_cast<int>(conv::Inteiro(g.Primeiro, "CODPROD"));
    l.DescrProd = conv::Texto(g.Primeiro, "DESCRPROD");
    l.Confere = conv::Texto(g.Primeiro, "CONFERE");
    l.Referencia = conv::Texto(g.Primeiro, "REFPROD");
    // A product not checked by reading starts ticked when an earlier check already took some of
    // it.
    l.Conferido = l.Confere == QLatin1String("N") && !l.QtdConf.Zero() ? QStringLiteral("S") : QStringLiteral("N");
    Linhas.append(l);
  }
  // Happens for instance when EXIBCONF limits the list to items of earlier checks and there are
  // none. The general load then lists the note without that limit.
  if (Linhas.isEmpty()) PreparaNotas({nuNota});
  NuNota = nuNota;
}

void TConferenciaPedidos::PreparaNotas(const QList<qint64>& notas) {
  // With a single note NuNota is left as it is, because PreparaNota sets it before falling back on
  // this method. The choice of what to subtract below depends on it.
  if (notas.size() != 1) NuNota = 0;
  Notas = notas;
  Linhas.clear();
  Atual = -1;
  fator_ = Decimal();
  QList<QPair<QString, qint64>> v;
  const QString cond = CondicaoNotas(QStringLiteral("ITE.NUNOTA"), v);
  // Per product (and per code when earlier cuts count): the pending
  // quantity; products not checked by reading are listed from the start,
  // and every pending code with CONFCORTEPREVIO.
  QList<QString> ordem;
  QMap<QString, TLinhaConf> porChave;
  const bool subtrai = NuNota != 0 ? Param.CarregaConfAnt : Param.CortePrevio;
  for (const QVariantMap& it : ItensComCodigo(dm_, Param.CodBarConf == 1, cond, Valores(v))) {
    const QString confere = conv::Texto(it, "CONFERE");
    // Without CONFCORTEPREVIO, products checked by reading are left out here. Their lines are
    // added by LeCodigoBarra at the first reading.
    if (!Param.CortePrevio && confere != QLatin1String("N")) continue;
    Decimal pendente = Dec(it, "QTDNEG") - Dec(it, "QTDENTREGUE");
    if (subtrai) pendente -= Dec(it, "QTDCONFERIDA");
    // An item whose pending quantity was cut before or fully delivered has nothing to list. With
    // 10 ordered, 4 delivered and 6 in QTDCONFERIDA, the rest is 0 and the item is skipped.
    if (Param.CortePrevio && pendente <= Decimal()) continue;
    const QString codigo = Param.CortePrevio ? conv::Texto(it, "CODBARRA") : QString();
    // The product number is padded to 12 digits so that sorting the keys as text gives numeric
    // order: 000000000009 comes before 000000000010. The code part is empty without
    // CONFCORTEPREVIO, which gives one line per product.
    const QString chave = QStringLiteral("%1").arg(conv::Inteiro(it, "CODPROD"), 12, 10, QLatin1Char('0')) + QLatin1Char('\x1f') + codigo;
    if (!porChave.contains(chave)) {
      ordem.append(chave);
      TLinhaConf l;
      l.CodBarra = codigo.isEmpty() ? QStringLiteral(" ") : codigo;
      l.CodProd = static_cast<int>(conv::Inteiro(it, "CODPROD"));
      l.DescrProd = conv::Texto(it, "DESCRPROD");
      l.Confere = confere;
      l.Referencia = conv::Texto(it, "REFPROD");
      porChave.insert(chave, l);
    }
    porChave[chave].QtdPedido += pendente;
  }
  std::sort(ordem.begin(), ordem.end());
  for (const QString& chave : ordem) Linhas.append(porChave.value(chave));
}

// Tries the code as the product's own code, then as an alternative unit, then as a further bar
// code, and stops at the first that matches. The order matters when one code exists in more than
// one place. False means none matched; a composite code with a wrong lot throws instead, so the
// search does not go on to the next place.
bool TConferenciaPedidos::Procura(const QString& codigoLido, bool composto, qint64 lote, TAchado& a) {
  QList<QPair<QString, qint64>> v;
  const QString cond = CondicaoNotas(QStringLiteral("ITE.NUNOTA"), v);
  const bool referencia = Param.CodBarConf == 1;
  const QString pendente = QStringLiteral("SUM(%1%2) AS QTD").arg(QString::fromLatin1(kPendente), SubtraiConferida());
  const QString base = QStringLiteral(" FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA");
  conv::Binds b = Valores(v);
  a = TAchado();
  // One reading counts one product unit unless the code belongs to an alternative unit.
  a.Fator = Decimal::Inteiro(1);
  a.Codigo = codigoLido;
  // The product's own code (its reference, or its stock row's bar code):
  // readings of its alternative units and further bar codes count on that
  // line, within the same pending quantity.
  auto codigoProprio = [&](const TAchado& achado) {
    if (referencia) return achado.Referencia;
    // Takes the lowest stock code, as ItensComCodigo does, so the reading finds the line already
    // listed under that code instead of opening a second line for the same product.
    conv::Binds bc = b;
    bc.append({QStringLiteral("CODPROD"), conv::Int(achado.CodProd)});
    return dm_.dba
        .SelectValue(QStringLiteral("SELECT MIN(EST.CODBARRA) FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"
                                    " JOIN TGFEST EST ON ") +
                         QString::fromLatin1(kEstoqueDoItem) + QStringLiteral(" WHERE ") + cond +
                         QStringLiteral(" AND ITE.CODPROD = :CODPROD AND ITE.PENDENTE = 'S'"),
                     bc)
        .toString()
        .trimmed();
  };
  // The stock bar code (or the reference, its first 15 characters).
  {
    // The reference is compared, and kept as the line's code, in this cut form. ItensDaLinha
    // applies the same cut when the check is saved, so both find the same items.
    const QString codigo = referencia ? codigoLido.left(15) : codigoLido;
    conv::Binds bb = b;
    bb.append({QStringLiteral("CODBARRA"), conv::Txt(codigo)});
    const QString sql = QStringLiteral("SELECT ") + pendente + QStringLiteral(", ITE.CODPROD, PRO.DESCRPROD, PRO.CONFERE, PRO.REFERENCIA") + base +
                        QStringLiteral(" WHERE ") + cond + QStringLiteral(" AND ITE.PENDENTE = 'S' AND ") +
                        (referencia ? QStringLiteral("PRO.REFERENCIA = :CODBARRA")
                                    : QStringLiteral("EXISTS (SELECT 1 FROM TGFEST EST WHERE ") + QString::fromLatin1(kEstoqueDoItem) +
                                          QStringLiteral(" AND EST.CODBARRA = :CODBARRA)")) +
                        QStringLiteral(" GROUP BY ITE.CODPROD, PRO.DESCRPROD, PRO.CONFERE, PRO.REFERENCIA");
    const QList<QVariantMap> r = conv::Linhas(dm_.dba, sql, bb);
    // A match with nothing pending does not end the search: the same code may still be found as an
    // alternative unit or a further bar code. Only the first product row is used.
    if (!r.isEmpty() && !Dec(r.first(), "QTD").Zero()) {
      a.Qtd = Dec(r.first(), "QTD");
      a.CodProd = static_cast<int>(conv::Inteiro(r.first(), "CODPROD"));
      a.DescrProd = conv::Texto(r.first(), "DESCRPROD");
      a.Confere = conv::Texto(r.first(), "CONFERE");
      a.Referencia = conv::Texto(r.first(), "REFERENCIA");
      a.Codigo = codigo;
      if (composto) VerificaLote(a.CodProd, lote);
      return true;
    }
  }
  // An alternative unit: its reading counts in the product's unit, on the
  // line of the product's own code.
  {
    conv::Binds bb = b;
    bb.append({QStringLiteral("CODBARRA"), conv::Txt(codigoLido)});
    // EXISTS instead of a join keeps each item counted once in the sum when several unit rows
    // carry the code. A unit row with a blank control fits items of any control.
    const QString sql =
        QStringLiteral("SELECT ") + pendente + QStringLiteral(", ITE.CODPROD, PRO.DESCRPROD, PRO.CODVOL AS CODVOLPRO, PRO.CONFERE, PRO.REFERENCIA") +
        base + QStringLiteral(" WHERE ") + cond +
        QStringLiteral(" AND ITE.PENDENTE = 'S' AND EXISTS (SELECT 1 FROM TGFVOA VOA WHERE VOA.CODPROD = ITE.CODPROD"
                       " AND (VOA.CONTROLE = ' ' OR VOA.CONTROLE = ITE.CONTROLE) AND VOA.CODBARRA = :CODBARRA)"
                       " GROUP BY ITE.CODPROD, PRO.DESCRPROD, PRO.CODVOL, PRO.CONFERE, PRO.REFERENCIA");
    const QList<QVariantMap> r = conv::Linhas(dm_.dba, sql, bb);
    if (!r.isEmpty() && Dec(r.first(), "QTD") > Decimal()) {
      const QVariantMap& u = r.first();
      a.Qtd = Dec(u, "QTD");
      a.CodProd = static_cast<int>(conv::Inteiro(u, "CODPROD"));
      a.DescrProd = conv::Texto(u, "DESCRPROD");
      a.Confere = conv::Texto(u, "CONFERE");
      a.Referencia = conv::Texto(u, "REFERENCIA");
      const conv::Binds bp = {{QStringLiteral("CODPROD"), conv::Int(a.CodProd)}, {QStringLiteral("CODBARRA"), conv::Txt(codigoLido)}};
      // Descending order puts a row with its own control before the blank one, and the first row
      // gives the factor.
      const QList<QVariantMap> voa = conv::Linhas(
          dm_.dba,
          QStringLiteral("SELECT CODVOL, QUANTIDADE, DIVIDEMULTIPLICA FROM TGFVOA WHERE CODPROD = :CODPROD AND CODBARRA = :CODBARRA"
                         " ORDER BY CONTROLE DESC"),
          bp);
      if (!voa.isEmpty())
        a.Fator = FatorUnidade(conv::Texto(u, "CODVOLPRO"), conv::Texto(voa.first(), "CODVOL"), Dec(voa.first(), "QUANTIDADE"),
                               conv::Texto(voa.first(), "DIVIDEMULTIPLICA"));
      const QString proprio = codigoProprio(a);
      // Without a code of its own, the product keeps the code that was read, and the line is
      // opened under it.
      if (!proprio.isEmpty()) a.Codigo = proprio;
      if (composto) VerificaLote(a.CodProd, lote);
      return true;
    }
  }
  // A further bar code of the product.
  {
    conv::Binds bb = b;
    bb.append({QStringLiteral("CODBARRA"), conv::Txt(codigoLido)});
    const QString sql = QStringLiteral("SELECT ") + pendente + QStringLiteral(", ITE.CODPROD, PRO.DESCRPROD, PRO.CONFERE, PRO.REFERENCIA") +
                        base + QStringLiteral(" JOIN TGFBAR BAR ON BAR.CODPROD = ITE.CODPROD WHERE ") + cond +
                        QStringLiteral(" AND ITE.PENDENTE = 'S' AND BAR.CODBARRA = :CODBARRA"
                                       " GROUP BY ITE.CODPROD, PRO.DESCRPROD, PRO.CONFERE, PRO.REFERENCIA");
    const QList<QVariantMap> r = conv::Linhas(dm_.dba, sql, bb);
    // Here a product is found even when its pending quantity is zero, unlike in the two searches
    // above. The limit test in LeCodigoBarra then decides about the quantity.
    if (r.isEmpty()) return false;
    a.Qtd = Dec(r.first(), "QTD");
    a.CodProd = static_cast<int>(conv::Inteiro(r.first(), "CODPROD"));
    a.DescrProd = conv::Texto(r.first(), "DESCRPROD");
    a.Confere = conv::Texto(r.first(), "CONFERE");
    a.Referencia = conv::Texto(r.first(), "REFERENCIA");
    const QString proprio = codigoProprio(a);
    if (!proprio.isEmpty()) a.Codigo = proprio;
    if (composto) VerificaLote(a.CodProd, lote);
    return true;
  }
}

// The lot of a composite code must be pending for the product.
void TConferenciaPedidos::VerificaLote(int codProd, qint64 lote) {
  // Looks through the notes being checked, not through the lines, so it also works for a product
  // that has no line yet.
  QList<QPair<QString, qint64>> v;
  const QString cond = CondicaoNotas(QStringLiteral("ITE.NUNOTA"), v);
  conv::Binds b = Valores(v);
  b.append({QStringLiteral("CODPROD"), conv::Int(codProd)});
  // The lot is compared as plain decimal text: lot 123 matches an item whose CONTROLE is "123".
  b.append({QStringLiteral("CONTROLE"), conv::Txt(QString::number(lote))});
  const qint64 n = dm_.dba
                       .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE ITE WHERE ") + cond +
                                        QStringLiteral(" AND ITE.CODPROD = :CODPROD AND ITE.CONTROLE = :CONTROLE AND ITE.PENDENTE = 'S'"),
                                    b)
                       .toLongLong();
  if (n == 0) throw Exception(QString::fromUtf8("Lote não previsto nos pedidos."));
}

// PreparaNota can list one code on several lines, for instance one per control. Readings then go
// to the first of them.
int TConferenciaPedidos::LinhaDoCodigo(const QString& codigo) const {
  for (int i = 0; i < Linhas.size(); ++i)
    if (Linhas.at(i).CodBarra == codigo) return i;
  return -1;
}

QString TConferenciaPedidos::Aviso(const TLinhaConf& l) const {
  return QString::fromUtf8("Quantidade inválida (") + l.Referencia + QStringLiteral(" - ") + l.DescrProd + QStringLiteral(").");
}

// Turns a reading into a change of one line. The code is resolved to a line and a factor, or taken
// from the last reading, then the limit is tested and only then does the quantity change. Refusals
// by quantity or unknown product come back as text, while lot and composite errors are thrown. An
// empty field is ignored.
QString TConferenciaPedidos::LeCodigoBarra(const QString& campo) {
  const QString lido = campo.trimmed();
  if (lido.isEmpty()) return QString();
  QString codigo = lido;
  std::optional<TCodigoComposto> composto;
  if (Param.CBComposto) composto = CodigoComposto(lido);
  // The search uses the code inside the composite, while the whole text as read identifies the
  // single package in Compostos.
  if (composto) codigo = composto->Codigo;
  // Repeating the last code on the current line skips the database search. A factor of zero, left
  // by a refusal, a new load or a removed line, forces the search again.
  const bool mesmo = Atual >= 0 && Atual < Linhas.size() && ultimoCodigo_ == codigo && !fator_.Zero();
  int linha = Atual;
  if (!mesmo) {
    TAchado a;
    if (!Procura(codigo, composto.has_value(), composto ? composto->Lote : 0, a)) {
      fator_ = Decimal();
      return QString::fromUtf8("Produto não previsto nos pedidos.");
    }
    fator_ = a.Fator;
    linha = LinhaDoCodigo(a.Codigo);
    // The first reading of a product not listed from the start opens its line, with the pending
    // quantity the search returned.
    if (linha < 0) {
      TLinhaConf l;
      l.CodBarra = a.Codigo;
      l.QtdPedido = a.Qtd;
      l.CodProd = a.CodProd;
      l.DescrProd = a.DescrProd;
      l.Confere = a.Confere;
      l.Referencia = a.Referencia;
      Linhas.append(l);
      linha = static_cast<int>(Linhas.size()) - 1;
    }
    ultimoCodigo_ = codigo;
  } else if (composto) {
    // The search that normally tests the lot was skipped, and the same product code can come with
    // another lot, so the lot is tested here.
    VerificaLote(Linhas.at(linha).CodProd, composto->Lote);
  }
  Atual = linha;
  // The reference is taken after the possible append, since adding to the list may move its
  // elements.
  TLinhaConf& l = Linhas[linha];
  // Composite codes are counted one by one.
  if (composto) {
    int achado = -1;
    for (int i = 0; i < Compostos.size(); ++i)
      if (Compostos.at(i).CodBarComp == lido) achado = i;
    // When adding, a package already read is refused; when subtracting, it must have been read
    // before. Both tests come before the quantity changes, so an exception leaves the line as it
    // was.
    if (!Subtrai) {
      if (achado >= 0) throw Exception(QString::fromUtf8("Item já Conferido."));
    } else if (achado < 0) {
      throw Exception(QString::fromUtf8("Item não encontrado."));
    }
  }
  // The factor is in product units: with a factor of 12 and 24 counted, a reading gives 36, or 12
  // when subtracting.
  const Decimal nova = Subtrai ? l.Qtd - fator_ : l.Qtd + fator_;
  if (!DentroDoPendente(l.QtdPedido, l.QtdConf, nova)) {
    // Clearing the factor makes the next reading search again, even for the same code.
    fator_ = Decimal();
    return Aviso(l);
  }
  l.Qtd = nova;
  if (composto) {
    if (!Subtrai) {
      // The zeros are filled in while saving: Grava gives the check sequence, and Distribui the
      // note and item.
      Compostos.append({lido, 0, 0, 0});
    } else {
      for (int i = 0; i < Compostos.size(); ++i)
        if (Compostos.at(i).CodBarComp == lido) {
          Compostos.removeAt(i);
          break;
        }
    }
  }
  return QString();
}

void TConferenciaPedidos::MarcaConferido(int linha, bool marcado) {
  if (linha < 0 || linha >= Linhas.size()) return;
  TLinhaConf& l = Linhas[linha];
  // Products checked by reading cannot be ticked; their quantity comes from readings or typing.
  if (l.Confere != QLatin1String("N")) return;
  l.Conferido = marcado ? QStringLiteral("S") : QStringLiteral("N");
  if (marcado) {
    // The tick takes what earlier checks left: with 6 ordered and 2 checked before, it counts 4
    // now.
    l.Qtd = l.QtdPedido - l.QtdConf;
  } else if (!Param.CortePrevio) {
    // Unticking also drops the quantity of earlier checks from the line. With CONFCORTEPREVIO both
    // quantities stay as they are.
    l.Qtd = Decimal();
    l.QtdConf = Decimal();
  }
}

// The quantity replaces the one counted so far, it is not added to it. When false is returned, the
// line is unchanged.
bool TConferenciaPedidos::DefineQuantidade(int linha, Decimal qtd) {
  if (linha < 0 || linha >= Linhas.size()) return false;
  TLinhaConf& l = Linhas[linha];
  if (!DentroDoPendente(l.QtdPedido, l.QtdConf, qtd)) return false;
  l.Qtd = qtd;
  return true;
}

void TConferenciaPedidos::ZeraTodos() {
  // Only the quantities of this check are cleared. Cuts and what earlier checks took stay on the
  // lines.
  for (TLinhaConf& l : Linhas) l.Qtd = Decimal();
}

void TConferenciaPedidos::ZeraLinha(int linha) {
  if (linha >= 0 && linha < Linhas.size()) Linhas[linha].Qtd = Decimal();
}

void TConferenciaPedidos::ExcluiLinha(int linha) {
  if (linha < 0 || linha >= Linhas.size()) return;
  const QString codigo = Linhas.at(linha).CodBarra;
  // Composite codes belong to a line through their first 13 characters, as in Grava. Going
  // backwards keeps the indexes still to be visited valid after a removal.
  for (int i = static_cast<int>(Compostos.size()) - 1; i >= 0; --i)
    if (Compostos.at(i).CodBarComp.left(13) == codigo) Compostos.removeAt(i);
  Linhas.removeAt(linha);
  // Removal shifts the lines after it, so the current index is kept within the list, becoming -1
  // when it is empty, and the last reading is forgotten.
  if (Atual >= Linhas.size()) Atual = static_cast<int>(Linhas.size()) - 1;
  ultimoCodigo_.clear();
  fator_ = Decimal();
}

// True when the line's ordered quantity reaches the minimum: with 50, a line of 60 qualifies and
// one of 40 does not. A minimum of zero or less switches this off for all lines.
bool TConferenciaPedidos::Digita(int linha) const {
  return Param.QtdMinConfBar > Decimal() && linha >= 0 && linha < Linhas.size() &&
         Linhas.at(linha).QtdPedido >= Param.QtdMinConfBar;
}

QString TConferenciaPedidos::CortaRestante(int linha) {
  if (linha < 0 || linha >= Linhas.size()) return QString();
  TLinhaConf& l = Linhas[linha];
  // With 10 ordered and 7 counted, the first call cuts 3. A second call finds 7 plus 3 already
  // covering the 10 and is refused.
  if (l.QtdPedido <= l.Qtd + l.QtdCorte) return QString::fromUtf8("Você não possui saldo no pedido para cortar");
  l.QtdCorte = l.QtdPedido - l.Qtd;
  return QString();
}

void TConferenciaPedidos::CancelaCorte(int linha) {
  if (linha >= 0 && linha < Linhas.size()) Linhas[linha].QtdCorte = Decimal();
}

qint64 TConferenciaPedidos::Total() const {
  Decimal t;
  for (const TLinhaConf& l : Linhas) t += l.Qtd;
  // Rounding comes after the sum, so fractions add up first: two lines of 2.4 make 4.8, which
  // counts as 5, not 4.
  return t.Arredonda(0).EmUnidades(0);
}

QString TConferenciaPedidos::TextoRestante() const {
  Decimal total, falta;
  for (const TLinhaConf& l : Linhas) {
    total += l.QtdPedido;
    // Cut quantities and those of earlier checks count as settled. With 10 ordered, 5 counted, 2
    // cut and 1 checked before, 2 are missing, while the text shows 5 as checked because Total
    // covers this check alone.
    falta += l.QtdPedido - (l.Qtd + l.QtdCorte + l.QtdConf);
  }
  return QStringLiteral("Total: %1      Conferido: %2       Falta: %3")
      .arg(total.TextoRegional(2), QString::number(Total()), falta.TextoRegional(2));
}

// The pending items a line may serve: its product's items whose code is the
// line's (stock bar code or reference, alternative unit, further bar
// code), every item of the product for a line not checked by reading; the
// richest note first when several are checked.
QList<TConferenciaPedidos::TItemBase> TConferenciaPedidos::ItensDaLinha(const TLinhaConf& l) {
  QList<QPair<QString, qint64>> v;
  const QString cond = CondicaoNotas(QStringLiteral("ITE.NUNOTA"), v);
  conv::Binds b = Valores(v);
  const bool referencia = Param.CodBarConf == 1;
  // The mark "*" makes the code condition true for every item of the product. With CONFCORTEPREVIO
  // the lines are kept per code, so the code must match even for products not checked by reading.
  const bool todos = !Param.CortePrevio && l.Confere == QLatin1String("N");
  const QString codigo = referencia ? l.CodBarra.left(15) : l.CodBarra;
  b.append({QStringLiteral("CODPROD"), conv::Int(l.CodProd)});
  b.append({QStringLiteral("CODBARRA"), conv::Txt(todos ? QStringLiteral("*") : codigo)});
  // QTDCONFERIDA is subtracted only when one note is checked with CONFCARRCONFANT. In the other
  // cases the full undelivered quantity is returned.
  QString sql = QStringLiteral("SELECT ITE.NUNOTA, ITE.SEQUENCIA, CAB.TIPMOV, %1%2 AS QTD FROM TGFITE ITE")
                    .arg(QString::fromLatin1(kPendente), NuNota != 0 && Param.CarregaConfAnt ? SubtraiConferida() : QString());
  sql += QStringLiteral(" JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA");
  sql += QStringLiteral(" WHERE ") + cond + QStringLiteral(" AND ITE.CODPROD = :CODPROD AND ITE.PENDENTE = 'S'");
  sql += QStringLiteral(" AND (:CODBARRA = '*' OR ");
  if (referencia)
    sql += QStringLiteral("PRO.REFERENCIA = :CODBARRA");
  else
    sql += QStringLiteral("EXISTS (SELECT 1 FROM TGFEST EST WHERE ITE.CODPROD = EST.CODPROD AND ITE.CODEMP = EST.CODEMP"
                          " AND ITE.CODLOCALORIG = EST.CODLOCAL AND ITE.CONTROLE = EST.CONTROLE"
                          " AND CASE WHEN ITE.TERCEIROS = 'S' THEN CAB.CODPARC ELSE 0 END = EST.CODPARC AND EST.CODBARRA = :CODBARRA)");
  sql += QStringLiteral(" OR EXISTS (SELECT 1 FROM TGFVOA VOA WHERE VOA.CODPROD = ITE.CODPROD AND (VOA.CONTROLE = ' '"
                        " OR VOA.CONTROLE = ITE.CONTROLE) AND VOA.CODBARRA = :CODBARRA)"
                        " OR EXISTS (SELECT 1 FROM TGFBAR BAR WHERE BAR.CODPROD = ITE.CODPROD AND BAR.CODBARRA = :CODBARRA))");
  // This filter looks at the undelivered quantity alone, so an item can come back with a quantity
  // of zero after the subtraction above.
  sql += QStringLiteral(" AND ") + QString::fromLatin1(kPendente) + QStringLiteral(" > 0");
  sql += NuNota != 0 ? QStringLiteral(" ORDER BY ITE.SEQUENCIA") : QStringLiteral(" ORDER BY CAB.VLRNOTA DESC, ITE.NUNOTA, ITE.SEQUENCIA");
  QList<TItemBase> itens;
  for (const QVariantMap& r : conv::Linhas(dm_.dba, sql, b))
    itens.append({conv::Inteiro(r, "NUNOTA"), static_cast<int>(conv::Inteiro(r, "SEQUENCIA")), conv::Texto(r, "TIPMOV"),
                  Dec(r, "QTD")});
  return itens;
}

void TConferenciaPedidos::LimpaConferenciaAnterior(qint64 nuNota) {
  const conv::Binds b = conv::Nota(nuNota);
  if (Param.CBComposto) dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFCBC WHERE NUNOTA = :NUNOTA"), b);
  // Must come before the links are deleted: the checks of the note are found through TGFCOI, and
  // without those rows nothing would be removed from TGFCON.
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFCON WHERE NUCONF IN (SELECT NUCONF FROM TGFCOI WHERE NUNOTAORIG = :NUNOTA)"), b);
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFCOI WHERE NUNOTAORIG = :NUNOTA"), b);
}

// The spread of every line over the items; true when an item of a sales
// order was matched. Each link is one row per check and item (the line's
// sequence of its first line), quantities added when the row exists.
bool TConferenciaPedidos::Distribui(qint64 nuConf, bool zerar) {
  QList<QPair<QString, qint64>> v;
  const QString cond = CondicaoNotas(QStringLiteral("NUNOTA"), v);
  // Starts with the whole undelivered quantity as unconfirmed: 10 ordered and 4 delivered gives 6.
  // The spread then overwrites the items it visits, so an item no line reaches stays fully
  // unconfirmed. With CONFCORTEPREVIO the column holds the cuts and must not be overwritten.
  if (zerar && !Param.CortePrevio)
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = QTDNEG - COALESCE(QTDENTREGUE, 0) WHERE ") + cond, Valores(v));
  bool vendas = false;
  // The state of each item is shared by the lines. Two lines of one product can serve the same
  // item, and the second must see what the first already took from it.
  QMap<QPair<qint64, int>, TItemPendente> estado;
  QMap<QPair<qint64, int>, QPair<int, Decimal>> ligacoes;  // item: line sequence, quantity
  QMap<QPair<qint64, int>, int> ordem;
  QList<QPair<qint64, int>> ordemLigacoes;
  for (TLinhaConf& l : Linhas) {
    const QList<TItemBase> base = ItensDaLinha(l);
    QList<TItemPendente> itens;
    for (const TItemBase& ib : base) {
      if (!vendas && ib.TipMov == QLatin1String("P")) vendas = true;
      const QPair<qint64, int> chave{ib.NuNota, ib.Sequencia};
      if (!estado.contains(chave)) {
        TItemPendente p;
        p.NuNota = ib.NuNota;
        p.Sequencia = ib.Sequencia;
        p.Pendente = ib.Pendente;
        // Earlier links are read once, when an item first appears. Later lines use the copy in
        // `estado`, since the links of this check are written only after the loop.
        p.JaLigado = Dec(dm_.dba.SelectValue(
            QStringLiteral("SELECT SUM(QTD) FROM TGFCOI WHERE NUNOTAORIG = :NUNOTA AND SEQUENCIAORIG = :SEQUENCIA"),
            {{QStringLiteral("NUNOTA"), conv::Int(ib.NuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(ib.Sequencia)}}));
        estado.insert(chave, p);
      }
      itens.append(estado.value(chave));
    }
    const Decimal qtd = l.Qtd;
    // The qualified name calls the free function that does the arithmetic, not this method. The
    // items it updated are put back into `estado` before the next line is spread.
    const TDistribuicao d = confbarras::Distribui(qtd, itens, Param.SemCorte, Param.SemCorte);
    for (const TItemPendente& p : itens) estado[{p.NuNota, p.Sequencia}] = p;
    // With CONFCARRCONFANT the column keeps the unconfirmed part carried over from before, so the
    // visits do not write to it.
    if (!Param.CarregaConfAnt)
      for (const TVisita& vi : d.Visitas) {
        const TItemPendente& p = itens.at(vi.Item);
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = :QTD WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                        {{QStringLiteral("QTD"), conv::Num(vi.NaoConferida.Valor())},
                         {QStringLiteral("NUNOTA"), conv::Int(p.NuNota)},
                         {QStringLiteral("SEQUENCIA"), conv::Int(p.Sequencia)}});
      }
    // A line with nothing counted still goes through the spread, because its items need their
    // unconfirmed quantity settled. It just makes no links.
    if (qtd.Zero()) continue;
    for (const TLigacao& lg : d.Ligacoes) {
      const TItemPendente& p = itens.at(lg.Item);
      const QPair<qint64, int> chave{p.NuNota, p.Sequencia};
      // An item served by several lines keeps the sequence of the first and adds up the
      // quantities: 3 from one line and 2 from another make one link of 5.
      if (!ligacoes.contains(chave)) {
        ligacoes.insert(chave, {l.Sequencia, Decimal()});
        ordemLigacoes.append(chave);
      }
      ligacoes[chave].second += lg.Qtd;
      // The line's composite codes go with the first item it served.
      for (TCompostoLido& c : Compostos)
        if (c.NuNota == 0 && c.Sequencia == 0 && c.SeqConf == l.Sequencia && nuConf != 0) {
          c.NuNota = p.NuNota;
          c.Sequencia = p.Sequencia;
        }
    }
  }
  for (const QPair<qint64, int>& chave : ordemLigacoes) {
    const QPair<int, Decimal>& lg = ligacoes.value(chave);
    const conv::Binds b = {{QStringLiteral("NUCONF"), conv::Int(nuConf)},
                           {QStringLiteral("SEQUENCIA"), conv::Int(lg.first)},
                           {QStringLiteral("NUNOTAORIG"), conv::Int(chave.first)},
                           {QStringLiteral("SEQUENCIAORIG"), conv::Int(chave.second)},
                           {QStringLiteral("QTD"), conv::Num(lg.second.Valor())}};
    // The update is tried first, and its count of changed rows tells whether the link must be
    // inserted.
    const int feitas = dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCOI SET QTD = COALESCE(QTD, 0) + :QTD WHERE NUCONF = :NUCONF"
                                                      " AND NUNOTAORIG = :NUNOTAORIG AND SEQUENCIAORIG = :SEQUENCIAORIG"),
                                       b);
    if (feitas == 0)
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCOI (NUCONF, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTD)"
                                     " VALUES (:NUCONF, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, :QTD)"),
                      b);
  }
  return vendas;
}

// The cut of a sales order's check: nothing may stay unconfirmed.
void TConferenciaPedidos::ValidaCorte() {
  QList<QPair<QString, qint64>> v;
  const QString cond = CondicaoNotas(QStringLiteral("I.NUNOTA"), v);
  // With CONFCORTEPREVIO the links must equal the undelivered quantity less the cuts: 10
  // undelivered with 2 cut needs exactly 8 linked. Otherwise Distribui has already written what
  // stayed unconfirmed, and that must be zero on every item.
  const QString sql =
      Param.CortePrevio
          ? QStringLiteral("SELECT COUNT(*) FROM TGFITE I WHERE ") + cond +
                QStringLiteral(" AND ((I.QTDNEG - COALESCE(I.QTDENTREGUE, 0) - COALESCE(I.QTDCONFERIDA, 0)) <>"
                               " (SELECT COALESCE(SUM(QTD), 0) FROM TGFCOI C WHERE C.NUNOTAORIG = I.NUNOTA"
                               " AND C.SEQUENCIAORIG = I.SEQUENCIA))")
          : QStringLiteral("SELECT COUNT(*) FROM TGFITE I WHERE ") + cond + QStringLiteral(" AND COALESCE(I.QTDCONFERIDA, 0) <> 0");
  // The exception leaves Grava before its commit, so a partial check is not recorded.
  if (dm_.dba.SelectValue(sql, Valores(v)).toLongLong() > 0)
    throw Exception(QString::fromUtf8("Não é permitido conferência parcial. (Param: CONFCORTECB)"));
}

void TConferenciaPedidos::AplicaCortes() {
  for (const TLinhaConf& l : Linhas) {
    Decimal corte = l.QtdCorte;
    if (corte <= Decimal()) continue;
    for (const TItemBase& it : ItensDaLinha(l)) {
      if (corte <= Decimal()) break;
      // The cut is used up item by item, in the order ItensDaLinha gives: a cut of 5 over items
      // with 3 and 4 pending puts 3 on the first and 2 on the second.
      const Decimal parte = corte < it.Pendente ? corte : it.Pendente;
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = COALESCE(QTDCONFERIDA, 0) + :CORTE"
                                     " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                      {{QStringLiteral("CORTE"), conv::Num(parte.Valor())},
                       {QStringLiteral("NUNOTA"), conv::Int(it.NuNota)},
                       {QStringLiteral("SEQUENCIA"), conv::Int(it.Sequencia)}});
      corte -= parte;
    }
  }
}

void TConferenciaPedidos::AprovaNota(qint64 nuNota) {
  Faltantes.clear();
  // Starts as approved and is withdrawn by the first item that differs, so a note with no item
  // left to compare is approved.
  Aprovado = QStringLiteral("S");
  const QList<QVariantMap> itens = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, ITE.QTDNEG, COALESCE(ITE.QTDCONFERIDA, 0) AS QTDCONFERIDA,"
                     " (SELECT SUM(COI.QTD) FROM TGFCOI COI WHERE COI.NUNOTAORIG = ITE.NUNOTA"
                     " AND COI.SEQUENCIAORIG = ITE.SEQUENCIA) AS LIGADO"
                     " FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND ITE.PENDENTE = 'S' AND ITE.USOPROD <> 'S'"
                     " AND ITE.QTDNEG > COALESCE(ITE.QTDENTREGUE, 0) ORDER BY ITE.SEQUENCIA"),
      conv::Nota(nuNota));
  for (const QVariantMap& it : itens) {
    // The links are compared with the whole ordered quantity, since they add up over all checks of
    // the item. With CONFCARRCONFANT the unconfirmed part is taken off: 10 ordered with 2 in
    // QTDCONFERIDA expects 8 linked. An item without links counts as 0.
    const Decimal esperado = Param.CarregaConfAnt ? Dec(it, "QTDNEG") - Dec(it, "QTDCONFERIDA") : Dec(it, "QTDNEG");
    if (!Iguais(Dec(it, "LIGADO"), esperado)) {
      Aprovado = QStringLiteral("N");
      const int prod = static_cast<int>(conv::Inteiro(it, "CODPROD"));
      // Each product is listed once, even when several of its items differ.
      if (!Faltantes.contains(prod)) Faltantes.append(prod);
    }
  }
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET APROVADO = :APROVADO WHERE NUNOTA = :NUNOTA"
                                 " AND (APROVADO IS NULL OR APROVADO <> :APROVADO)"),
                  {{QStringLiteral("APROVADO"), conv::Txt(Aprovado)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  // TipMov comes from PreparaNota, so the note must have been prepared by it for this step to run.
  if (TipMov == QLatin1String("P") && Aprovado == QLatin1String("S")) DmEst().RegistraEtapaOtica(nuNota, nuNota, 3);
}

// Records the check in a fixed order: lock, clear, cut, check rows, links, composite codes, hook,
// partial check, approval. Each step reads what the earlier ones wrote, and an exception before
// the commit drops them together.
bool TConferenciaPedidos::Grava() {
  if (Linhas.isEmpty()) return false;
  db::Transaction t(dm_.dba);
  // The notes are locked and what was linked to them is read again inside
  // the transaction: a check recorded meanwhile by another workstation is
  // taken into account, never counted twice.
  QList<QPair<QString, qint64>> v;
  const QString cond = CondicaoNotas(QStringLiteral("NUNOTA"), v);
  // Ordering by note makes two checks with notes in common ask for the locks in the same order,
  // which lowers the risk of each waiting for the other.
  dm_.dba.SelectColumn(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE ") + cond + QStringLiteral(" ORDER BY NUNOTA") +
                           dm_.dba.GetDialect().RowLockSql(),
                       Valores(v));
  // Done under the lock and before the spread, which would otherwise count the old links as
  // already taken.
  if (LimparAnterior && NuNota != 0) LimpaConferenciaAnterior(NuNota);
  if (Param.ModoCorte()) AplicaCortes();
  const qint64 nuConf = dm_.PegaCodigo(QStringLiteral("TGFCON"), QStringLiteral("NUCONF"), 0, 0);
  if (nuConf <= 0) throw Exception(QString::fromUtf8("Não conseguimos um código novo para realizar a inclusão."));
  int seq = 0;
  for (TLinhaConf& l : Linhas) {
    // Lines with nothing counted get no check row and sequence 0, but stay in the list because
    // Distribui still has to settle their items.
    if (l.Qtd.Zero()) {
      l.Sequencia = 0;
      continue;
    }
    l.Sequencia = ++seq;
    // The row carries note 0 because one check can cover several notes. The notes it served are
    // found through the TGFCOI links.
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCON (NUCONF, SEQUENCIA, NUNOTA, CODBARRA, QTD, CODUSU, CODPROD)"
                                   " VALUES (:NUCONF, :SEQUENCIA, 0, :CODBARRA, :QTD, :CODUSU, :CODPROD)"),
                    {{QStringLiteral("NUCONF"), conv::Int(nuConf)},
                     {QStringLiteral("SEQUENCIA"), conv::Int(l.Sequencia)},
                     {QStringLiteral("CODBARRA"), conv::Txt(l.CodBarra)},
                     {QStringLiteral("QTD"), conv::Num(l.Qtd.Valor())},
                     {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
                     {QStringLiteral("CODPROD"), conv::Int(l.CodProd)}});
    // Ties each composite code to the first matching line through its first 13 characters.
    // Distribui then uses this sequence to find the codes of the line.
    for (TCompostoLido& c : Compostos)
      if (c.SeqConf == 0 && c.CodBarComp.left(13) == l.CodBarra) c.SeqConf = l.Sequencia;
  }
  const bool vendas = Distribui(nuConf, !Param.SemCorte);
  // Written after Distribui, which fills in the note and item that each code goes to.
  if (Param.CBComposto)
    for (const TCompostoLido& c : Compostos)
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCBC (CODBARCOMP, NUNOTA, SEQUENCIA, NUCONF, SEQCONF)"
                                     " VALUES (:CODBARCOMP, :NUNOTA, :SEQUENCIA, :NUCONF, :SEQCONF)"),
                      {{QStringLiteral("CODBARCOMP"), conv::Txt(c.CodBarComp)},
                       {QStringLiteral("NUNOTA"), conv::Int(c.NuNota)},
                       {QStringLiteral("SEQUENCIA"), conv::Int(c.Sequencia)},
                       {QStringLiteral("NUCONF"), conv::Int(nuConf)},
                       {QStringLiteral("SEQCONF"), conv::Int(c.SeqConf)}});
  if (AposLigacoes) AposLigacoes();
  if (Param.ProibeParcial && vendas) ValidaCorte();
  // Approval applies when a single note is checked. It needs the links written above, since it
  // sums them from the table.
  if (NuNota != 0) AprovaNota(NuNota);
  t.Commit();
  // Set after the commit, so the number of a check that failed to save is never shown as recorded.
  NuConf = nuConf;
  // The list then shows just what was recorded. Going backwards keeps the remaining indexes valid
  // while lines are removed.
  for (int i = static_cast<int>(Linhas.size()) - 1; i >= 0; --i)
    if (Linhas.at(i).Qtd.Zero()) Linhas.removeAt(i);
  return true;
}

bool TConferenciaPedidos::GravaSemJanela(qint64 nuNota, bool limpar) {
  db::Transaction t(dm_.dba);
  // The clearing comes first because PreparaNota reads the existing links. It is then told not to
  // clear, as that work is already done and a later Grava must not repeat it.
  if (limpar) LimpaConferenciaAnterior(nuNota);
  PreparaNota(nuNota, false);
  // Nothing is counted here: the spread only settles QTDCONFERIDA.
  const bool vendas = Distribui(0, !Param.SemCorte);
  t.Commit();
  return vendas;
}

}  // namespace confbarras
