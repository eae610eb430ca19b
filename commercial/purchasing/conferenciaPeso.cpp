/*
 * Checks the goods of one order by bar code and weight label, then records the result and rewrites
 * the order's items to match. Prepara picks the order and fills the lines; LeCodigoBarra adds or
 * subtracts readings on Linhas, the state that the rest works from. MontaResumo folds those lines
 * into one Resumo row per product, and ValidaResumo throws when that summary cannot be accepted.
 * Confirma runs both, then repeats them inside a transaction with the order locked before it
 * writes, so Prepara must have accepted the order first.
 */
#include "commercial/purchasing/conferenciaPeso.h"

#include <QMap>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmGeraFin.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/purchasing/conferenciaBarras.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"

namespace confbarras {

using num::Decimal;

namespace {
namespace conferenciaPeso {

// Null columns, such as a SUM over no rows, come back as a default Decimal, which callers treat as
// zero. They can therefore test for "nothing pending" without a separate null check.
Decimal Dc(const QVariantMap& m, const char* c) {
  const QVariant v = m.value(QString::fromLatin1(c));
  return v.isNull() ? Decimal() : Decimal::De(v.toDouble());
}

// The order's pending items that checking looks at.
const char* const kItensPendentes =
    " AND ITE.SEQUENCIA > 0 AND ITE.PENDENTE = 'S' AND ITE.USOPROD NOT IN ('S', 'D', 'M')";

}  // namespace conferenciaPeso
}  // namespace

using namespace conferenciaPeso;

// A CODBARCONF of 1 makes readings match the product reference; other values match the stock bar
// code. A TAMCODBARRA of 0 is read as 15.
TConferenciaPeso::TConferenciaPeso(TDmTSI& dm) : dm_(dm) {
  CodBarConf = static_cast<int>(dm.ParamInteiro(QStringLiteral("CODBARCONF")));
  TamCodBarra = static_cast<int>(dm.ParamInteiro(QStringLiteral("TAMCODBARRA")));
  if (TamCodBarra == 0) TamCodBarra = 15;
}

// Answers the message to show, or empty when the order can be checked. A product may stand on one
// item only, because Confirma works on the first pending item of each product and updates
// QTDCONFERIDA by product. Grouping and ordering by product makes the first row the lowest
// repeated code, which is the one named in the message.
QString TConferenciaPeso::Prepara(qint64 nuNota) {
  NuNota = nuNota;
  // Components linked inside the order (TGFVAR) are not repeats.
  const QVariant repetido = dm_.dba.SelectValue(
      QStringLiteral("SELECT MIN(ITE.CODPROD) FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0"
                     " AND NOT EXISTS (SELECT 1 FROM TGFVAR V WHERE V.NUNOTA = ITE.NUNOTA AND V.NUNOTAORIG = ITE.NUNOTA"
                     " AND V.SEQUENCIA = ITE.SEQUENCIA AND V.SEQUENCIAORIG <> ITE.SEQUENCIA)"
                     " GROUP BY ITE.CODPROD HAVING COUNT(*) > 1 ORDER BY 1"),
      conv::Nota(nuNota));
  if (!repetido.isNull() && repetido.isValid())
    return QString::fromUtf8("Produto %1 está repetido na nota e esta conferência não permite.").arg(repetido.toLongLong());
  Reinicia();
  return QString();
}

// Drops all readings, the summary and the permission to cut, then loads again the products that
// need no reading. Those start as fully counted (Qtd equals QtdPedido), so the summary includes
// them without any action by the clerk.
void TConferenciaPeso::Reinicia() {
  Linhas.clear();
  Resumo.clear();
  Cortar = false;
  const QList<QVariantMap> r = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT SUM(ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0)) AS QTD, ITE.CODPROD, ITE.CODEMP, PRO.DESCRPROD,"
                     " PRO.CONFERE FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE ITE.NUNOTA = :NUNOTA") +
          QString::fromLatin1(kItensPendentes) +
          QStringLiteral(" AND PRO.CONFERE = 'N' GROUP BY ITE.CODPROD, ITE.CODEMP, PRO.DESCRPROD, PRO.CONFERE ORDER BY ITE.CODPROD"),
      conv::Nota(NuNota));
  for (const QVariantMap& p : r) {
    TLinhaPeso l;
    // The blank code keeps these lines apart from scanned ones: a reading is trimmed and refused
    // when empty, so its text is never a single space.
    l.CodBarra = QStringLiteral(" ");
    l.Qtd = Dc(p, "QTD");
    l.QtdPedido = Dc(p, "QTD");
    l.CodEmp = static_cast<int>(conv::Inteiro(p, "CODEMP"));
    l.CodProd = static_cast<int>(conv::Inteiro(p, "CODPROD"));
    l.DescrProd = conv::Texto(p, "DESCRPROD");
    l.Confere = QStringLiteral("N");
    Linhas.append(l);
  }
}

// The product of a stock bar code (or reference) or of an alternative unit
// among the order's pending items; empty when found.
QString TConferenciaPeso::ConsultaPendente(const QString& codigo, TLinhaPeso& l) {
  // Reference mode compares only the first 15 characters of the reading, while stock bar codes are
  // compared whole.
  const bool referencia = CodBarConf == 1;
  conv::Binds b = conv::Nota(NuNota);
  b.append({QStringLiteral("CODBARRA"), conv::Txt(referencia ? codigo.left(15) : codigo)});
  // The stock row must agree with the item in company, location and lot as well as product. Items
  // marked TERCEIROS look for the stock kept under the order's partner; the others use partner 0.
  const QString condicao =
      referencia ? QStringLiteral(" AND PRO.REFERENCIA = :CODBARRA")
                 : QStringLiteral(" AND EXISTS (SELECT 1 FROM TGFEST EST JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"
                                  " WHERE ITE.CODPROD = EST.CODPROD AND ITE.CODEMP = EST.CODEMP AND ITE.CODLOCALORIG = EST.CODLOCAL"
                                  " AND ITE.CONTROLE = EST.CONTROLE AND CASE WHEN ITE.TERCEIROS = 'S' THEN CAB.CODPARC ELSE 0 END"
                                  " = EST.CODPARC AND EST.CODBARRA = :CODBARRA)");
  QList<QVariantMap> r = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT SUM(ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0)) AS QTD, ITE.CODPROD, MIN(ITE.CODEMP) AS CODEMP,"
                     " PRO.DESCRPROD, PRO.CONFERE FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " WHERE ITE.NUNOTA = :NUNOTA") +
          QString::fromLatin1(kItensPendentes) + condicao + QStringLiteral(" GROUP BY ITE.CODPROD, PRO.DESCRPROD, PRO.CONFERE"),
      b);
  Decimal fator = Decimal::Inteiro(1);
  QString chave = codigo;
  // A product found with nothing left pending counts as not found, and the same code is then tried
  // as the bar code of an alternative unit.
  if (r.isEmpty() || Dc(r.first(), "QTD").Zero()) {
    conv::Binds bv = conv::Nota(NuNota);
    bv.append({QStringLiteral("CODBARRA"), conv::Txt(codigo)});
    r = conv::Linhas(dm_.dba,
                     QStringLiteral("SELECT SUM(ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0)) AS QTD, ITE.CODPROD, MIN(ITE.CODEMP) AS CODEMP,"
                                    " PRO.DESCRPROD, PRO.CONFERE, PRO.CODVOL AS CODVOLPRO, PRO.REFERENCIA,"
                                    " MIN(VOA.CODVOL) AS CODVOL, MIN(VOA.QUANTIDADE) AS QUANTIDADE,"
                                    " MIN(VOA.DIVIDEMULTIPLICA) AS DIVIDEMULTIPLICA"
                                    " FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                    " JOIN TGFVOA VOA ON VOA.CODPROD = ITE.CODPROD AND (VOA.CONTROLE = ' ' OR VOA.CONTROLE = ITE.CONTROLE)"
                                    " WHERE ITE.NUNOTA = :NUNOTA") +
                         QString::fromLatin1(kItensPendentes) +
                         QStringLiteral(" AND VOA.CODBARRA = :CODBARRA GROUP BY ITE.CODPROD, PRO.DESCRPROD, PRO.CONFERE, PRO.CODVOL,"
                                        " PRO.REFERENCIA"),
                     bv);
    // The dash is only a non-empty signal. LeCodigoBarra does not show it; it goes on to try the
    // code as a weight label.
    if (r.isEmpty() || Dc(r.first(), "QTD").Zero()) return QStringLiteral("-");
    const QVariantMap& u = r.first();
    // One reading of an alternative unit counts for as many stock units as this factor gives, so
    // the line's quantity stays comparable with the pending one.
    fator = FatorUnidade(conv::Texto(u, "CODVOLPRO"), conv::Texto(u, "CODVOL"), Dc(u, "QUANTIDADE"), conv::Texto(u, "DIVIDEMULTIPLICA"));
    // The line is keyed by the product's own reference or stock code instead of the unit's code.
    // Reading the larger unit and then the single piece thus adds to one line; the code read
    // remains the key when nothing better is registered.
    if (referencia && !conv::Texto(u, "REFERENCIA").isEmpty()) chave = conv::Texto(u, "REFERENCIA");
    if (!referencia) {
      const QString est = dm_.dba
                              .SelectValue(QStringLiteral("SELECT MIN(EST.CODBARRA) FROM TGFITE ITE JOIN TGFEST EST ON ITE.CODPROD = EST.CODPROD"
                                                          " AND ITE.CODEMP = EST.CODEMP AND ITE.CODLOCALORIG = EST.CODLOCAL"
                                                          " AND ITE.CONTROLE = EST.CONTROLE WHERE ITE.NUNOTA = :NUNOTA AND ITE.CODPROD = :CODPROD"),
                                           {{QStringLiteral("NUNOTA"), conv::Int(NuNota)},
                                            {QStringLiteral("CODPROD"), conv::Int(conv::Inteiro(u, "CODPROD"))}})
                              .toString()
                              .trimmed();
      if (!est.isEmpty()) chave = est;
    }
  }
  const QVariantMap& p = r.first();
  l.CodBarra = chave;
  l.QtdPedido = Dc(p, "QTD");
  l.CodEmp = static_cast<int>(conv::Inteiro(p, "CODEMP"));
  l.CodProd = static_cast<int>(conv::Inteiro(p, "CODPROD"));
  l.DescrProd = conv::Texto(p, "DESCRPROD");
  l.Confere = conv::Texto(p, "CONFERE");
  l.TemFLV = QStringLiteral("N");
  l.Qtd = fator;  // the reading's quantity, added below
  return QString();
}

// Tries the code as a stock code or reference, then as an alternative unit, and last as a weight
// label. Empty means counted, or that the field was blank; any other answer is a warning for the
// clerk, and the reading was not counted.
QString TConferenciaPeso::LeCodigoBarra(const QString& campo) {
  const QString codigo = campo.trimmed();
  if (codigo.isEmpty()) return QString();
  TLinhaPeso achada;
  Decimal fator;
  if (ConsultaPendente(codigo, achada).isEmpty()) {
    fator = achada.Qtd;
  } else {
    // A weight label.
    TEtiquetaPeso e;
    // A code that cannot be read as a label raises an exception, which becomes an ordinary warning
    // so that the clerk can carry on reading.
    try {
      e = EtiquetaPeso(codigo);
    } catch (const Exception& ex) {
      return QString::fromUtf8(ex.what());
    }
    // Items no longer pending are also accepted here; pending ones are required only in Confirma.
    // When there are several items, the lowest sequence supplies the data.
    const QList<QVariantMap> item = conv::Linhas(
        dm_.dba,
        QStringLiteral("SELECT ITE.QTDNEG, PRO.DESCRPROD, PRO.CONFERE, PRO.CODGRUPOPROD, PRO.PERCQUEBRATEC, GRU.TEMFLV"
                       " FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                       " LEFT JOIN TGFGRU GRU ON GRU.CODGRUPOPROD = PRO.CODGRUPOPROD"
                       " WHERE ITE.NUNOTA = :NUNOTA AND ITE.CODPROD = :CODPROD ORDER BY ITE.SEQUENCIA"),
        {{QStringLiteral("NUNOTA"), conv::Int(NuNota)}, {QStringLiteral("CODPROD"), conv::Int(e.CodProd)}});
    if (item.isEmpty()) return QString::fromUtf8("Código de barras para produto com peso não foi encontrado na nota.");
    if (conv::Texto(item.first(), "TEMFLV") != QLatin1String("S")) return QString::fromUtf8("Produto não previsto nos pedidos.");
    achada.CodBarra = e.Chave;
    achada.CodEmp = e.CodEmp;
    achada.CodProd = e.CodProd;
    achada.Controle = e.Controle;
    achada.DescrProd = conv::Texto(item.first(), "DESCRPROD");
    achada.Confere = conv::Texto(item.first(), "CONFERE");
    achada.TemFLV = QStringLiteral("S");
    // A weighed line is measured against the ordered quantity of that first item, not against what
    // is still to be delivered. RelePedido repeats this choice.
    achada.QtdPedido = Dc(item.first(), "QTDNEG");
    achada.PercQuebraTec = Dc(item.first(), "PERCQUEBRATEC");
    fator = e.Peso;
  }
  int linha = -1;
  for (int i = 0; i < Linhas.size(); ++i)
    if (Linhas.at(i).CodBarra == achada.CodBarra) linha = i;
  // A new line starts at zero and takes the reading through the same sum as an existing one. The
  // quantity left in achada.Qtd by ConsultaPendente was the factor, already saved in fator, and
  // would otherwise be counted twice.
  if (linha < 0) {
    achada.Qtd = Decimal();
    Linhas.append(achada);
    linha = static_cast<int>(Linhas.size()) - 1;
  }
  TLinhaPeso& l = Linhas[linha];
  const Decimal nova = Subtrai ? l.Qtd - fator : l.Qtd + fator;
  // Subtracting may not go below zero: 3 taken from a line with 2 is refused and the line stays at
  // 2. If the line stood at zero it is removed, which also discards one just added for this
  // reading. The message is built first because the reference l no longer holds after the removal.
  if (Subtrai && nova < Decimal()) {
    const QString m = QString::fromUtf8("Quantidade inválida (%1 - %2)").arg(l.CodProd).arg(l.DescrProd);
    if (l.Qtd.Zero()) Linhas.removeAt(linha);
    return m;
  }
  l.Qtd = nova;
  // Sorting moves the lines, so neither l nor linha may be used after it. Blank-coded lines come
  // before those with ordinary printable codes, and equal keys keep their order.
  std::stable_sort(Linhas.begin(), Linhas.end(), [](const TLinhaPeso& a, const TLinhaPeso& b) { return a.CodBarra < b.CodBarra; });
  return QString();
}

// Zeroes the lines not checked by reading too; only Reinicia fills those again. The lines
// themselves stay in the list and still reach the summary.
void TConferenciaPeso::ZeraTodos() {
  for (TLinhaPeso& l : Linhas) l.Qtd = Decimal();
}

// An index outside the list is ignored.
void TConferenciaPeso::ZeraLinha(int linha) {
  if (linha >= 0 && linha < Linhas.size()) Linhas[linha].Qtd = Decimal();
}

// Works on a copy sorted by product, which puts a product's lines side by side for grouping while
// Linhas keeps its own order.
void TConferenciaPeso::MontaResumo() {
  Resumo.clear();
  QList<TLinhaPeso> porProduto = Linhas;
  std::stable_sort(porProduto.begin(), porProduto.end(), [](const TLinhaPeso& a, const TLinhaPeso& b) { return a.CodProd < b.CodProd; });
  for (const TLinhaPeso& l : porProduto) {
    if (Resumo.isEmpty() || Resumo.last().CodProd != l.CodProd) {
      TResumoProduto r;
      r.CodProd = l.CodProd;
      r.DescrProd = l.DescrProd;
      r.TemFLV = l.TemFLV;
      r.Confere = l.Confere;
      // The ordered quantity comes from the product's first line and is not added up, since each
      // line already carries the product's figure. Two labels of 1.25 and 0.75 against an order of
      // 2 give Qtd 2 and QtdPedido 2, not 4.
      r.QtdPedido = l.QtdPedido;
      r.PercQuebraTec = l.PercQuebraTec;
      Resumo.append(r);
    }
    Resumo.last().Qtd += l.Qtd;
  }
  for (TResumoProduto& r : Resumo) {
    // The counted sum is rounded to 4 places before the comparison, so digits beyond that cannot
    // make a difference by themselves.
    const TResumoPeso p = ResumoPeso(r.Qtd.Arredonda(4), r.QtdPedido, r.PercQuebraTec, r.TemFLV == QLatin1String("S"),
                                     r.Confere == QLatin1String("S"));
    r.QtdDif = p.QtdDif;
    r.Situacao = p.Situacao;
  }
}

// An excess is refused in every case, a shortage only while Cortar is off. The situations are
// recognised by their exact text, so the wording here must stay equal to what ResumoPeso returns.
void TConferenciaPeso::ValidaResumo() {
  for (const TResumoProduto& r : Resumo)
    if (r.Situacao == QLatin1String("Quantidade a maior"))
      throw Exception(QString::fromUtf8("Existe produto com diferença a maior, verifique o campo Situação."));
  if (!Cortar)
    for (const TResumoProduto& r : Resumo)
      if (r.Situacao == QLatin1String("Quantidade a menor"))
        throw Exception(
            QString::fromUtf8("Existe produto com diferença a menor e não está marcado para cortar, verifique o campo Situação."));
  // A product never read has no line and so no situation for the tests above to catch; it is found
  // by comparing the pending items with the summary. A line set to zero still counts as present
  // here and is judged by its situation alone.
  const QList<QVariantMap> pendentes = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT DISTINCT ITE.CODPROD FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " WHERE ITE.NUNOTA = :NUNOTA") +
          QString::fromLatin1(kItensPendentes) +
          QStringLiteral(" AND ITE.QTDNEG > COALESCE(ITE.QTDENTREGUE, 0) AND PRO.CONFERE = 'S' ORDER BY ITE.CODPROD"),
      conv::Nota(NuNota));
  for (const QVariantMap& p : pendentes) {
    const int prod = static_cast<int>(conv::Inteiro(p, "CODPROD"));
    bool noResumo = false;
    for (const TResumoProduto& r : Resumo) noResumo = noResumo || r.CodProd == prod;
    if (!noResumo) throw Exception(QString::fromUtf8("Produto %1 está no pedido e não foi conferido.").arg(prod));
  }
}

void TConferenciaPeso::RelePedido() {
  QMap<int, Decimal> pedido;  // per product, pending or (weighed) ordered
  for (TLinhaPeso& l : Linhas) {
    // Weighed and ordinary lines of one product are measured by different quantities, so they are
    // cached apart: product 10 uses key -10 when weighed and 10 otherwise.
    const int chave = l.TemFLV == QLatin1String("S") ? -l.CodProd : l.CodProd;
    if (!pedido.contains(chave)) {
      const conv::Binds b = {{QStringLiteral("NUNOTA"), conv::Int(NuNota)}, {QStringLiteral("CODPROD"), conv::Int(l.CodProd)}};
      // As a reading finds them: the first item of a weighed product, the
      // pending quantity of any other.
      const QList<QVariantMap> r =
          l.TemFLV == QLatin1String("S")
              ? conv::Linhas(dm_.dba,
                             QStringLiteral("SELECT ITE.QTDNEG AS QTD FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA"
                                            " AND ITE.CODPROD = :CODPROD ORDER BY ITE.SEQUENCIA"),
                             b)
              : conv::Linhas(dm_.dba,
                             QStringLiteral("SELECT SUM(ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0)) AS QTD FROM TGFITE ITE"
                                            " WHERE ITE.NUNOTA = :NUNOTA AND ITE.CODPROD = :CODPROD") +
                                 QString::fromLatin1(kItensPendentes),
                             b);
      // If the items are gone or no longer pending the quantity becomes zero, and the summary is
      // then judged against that zero.
      pedido.insert(chave, r.isEmpty() ? Decimal() : Dc(r.first(), "QTD"));
    }
    l.QtdPedido = pedido.value(chave);
  }
}

void TConferenciaPeso::Confirma() {
  // This first pass refuses an unacceptable count before the transaction opens and the order is
  // locked.
  MontaResumo();
  ValidaResumo();
  db::Transaction t(dm_.dba);
  // The order is locked and what the check decides on is read again under
  // the lock: a second clerk confirming the same order waits here and is
  // refused by the summary against what the first one left.
  dm_.dba.SelectColumn(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + dm_.dba.GetDialect().RowLockSql(),
                       conv::Nota(NuNota));
  RelePedido();
  MontaResumo();
  ValidaResumo();
  const qint64 nuConf = dm_.PegaCodigo(QStringLiteral("TGFCON"), QStringLiteral("NUCONF"), 0, 0);
  if (nuConf <= 0) throw Exception(QString::fromUtf8("TGFCON.\nNão conseguimos um código novo para realizar a inclusão."));
  // Copied items are numbered upwards from the highest sequence in the order. It is read under the
  // lock, so another confirmation of this order cannot take the same numbers.
  int seqMax = static_cast<int>(
      dm_.dba.SelectValue(QStringLiteral("SELECT MAX(SEQUENCIA) AS SEQ FROM TGFITE WHERE NUNOTA = :NUNOTA"), conv::Nota(NuNota)).toLongLong());
  int seqLeitura = 0;
  // The copy below names its columns from the catalogue, so a column added to TGFITE is carried
  // over without a change here.
  QStringList colunas;
  for (const db::ColumnInfo& c : dm_.dba.Catalog().Columns(QStringLiteral("TGFITE"))) colunas << c.name;
  for (const TResumoProduto& r : Resumo) {
    const conv::Binds chave = {{QStringLiteral("NUNOTA"), conv::Int(NuNota)}, {QStringLiteral("CODPROD"), conv::Int(r.CodProd)}};
    const QList<QVariantMap> itens = conv::Linhas(
        dm_.dba,
        QStringLiteral("SELECT ITE.SEQUENCIA, ITE.VLRUNIT FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND ITE.CODPROD = :CODPROD") +
            QString::fromLatin1(kItensPendentes) + QStringLiteral(" AND ITE.QTDNEG > COALESCE(ITE.QTDENTREGUE, 0) ORDER BY ITE.SEQUENCIA"),
        chave);
    if (itens.isEmpty()) throw Exception(QString::fromUtf8("Produto %1 não foi encontrado como pendente no pedido.").arg(r.CodProd));
    const int primeiro = static_cast<int>(conv::Inteiro(itens.first(), "SEQUENCIA"));
    const Decimal vlrUnit = Dc(itens.first(), "VLRUNIT");
    const bool pesado = r.TemFLV == QLatin1String("S");
    // For goods not weighed the items keep their quantity. Only a negative difference is noted, as
    // a positive number: -3 stores 3 in QTDCONFERIDA.
    if (!pesado) {
      if (r.QtdDif < Decimal())
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = :QTDCONFERIDA WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD"),
                        conv::Binds(chave) << qMakePair(QStringLiteral("QTDCONFERIDA"), conv::Num(r.QtdDif.Abs().Valor())));
    } else {
      // The in-natura item the first pending item was made from goes.
      const QList<QVariantMap> natura = conv::Linhas(
          dm_.dba,
          QStringLiteral("SELECT V.SEQUENCIAORIG FROM TGFVAR V JOIN TGFITE I ON I.NUNOTA = V.NUNOTAORIG AND I.SEQUENCIA = V.SEQUENCIAORIG"
                         " JOIN TGFPRO P ON P.CODPROD = :CODPROD WHERE V.NUNOTA = :NUNOTA AND V.NUNOTAORIG = :NUNOTA"
                         " AND V.SEQUENCIA = :SEQUENCIA AND P.CODPRODINNATURA <> 0 AND I.CODPROD = P.CODPRODINNATURA"),
          {{QStringLiteral("NUNOTA"), conv::Int(NuNota)},
           {QStringLiteral("CODPROD"), conv::Int(r.CodProd)},
           {QStringLiteral("SEQUENCIA"), conv::Int(primeiro)}});
      for (const QVariantMap& n : natura)
        dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                        {{QStringLiteral("NUNOTA"), conv::Int(NuNota)},
                         {QStringLiteral("SEQUENCIA"), conv::Int(conv::Inteiro(n, "SEQUENCIAORIG"))}});
      // When weighed goods fall short, the first item keeps the missing part and stops being
      // pending, and each label gets an item of its own. With labels of 4 and 3 and a difference
      // of -3, the item becomes 3 with PENDENTE 'N' and two pending copies of 4 and 3 are added.
      if (r.QtdDif < Decimal())
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDNEG = :QTDNEG, VLRTOT = :VLRTOT, PENDENTE = 'N'"
                                       " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                        {{QStringLiteral("QTDNEG"), conv::Num(r.QtdDif.Abs().Valor())},
                         {QStringLiteral("VLRTOT"), conv::Num((r.QtdDif.Abs() * vlrUnit).Arredonda(2).Valor())},
                         {QStringLiteral("NUNOTA"), conv::Int(NuNota)},
                         {QStringLiteral("SEQUENCIA"), conv::Int(primeiro)}});
    }
    bool primeiraLinha = true;
    for (const TLinhaPeso& l : Linhas) {
      if (l.CodProd != r.CodProd) continue;
      // The numbering runs on across products, because all lines share one NUCONF.
      ++seqLeitura;
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCON (NUCONF, SEQUENCIA, CODBARRA, QTD, CODUSU, CODPROD, NUNOTA)"
                                     " VALUES (:NUCONF, :SEQUENCIA, :CODBARRA, :QTD, :CODUSU, :CODPROD, :NUNOTA)"),
                      {{QStringLiteral("NUCONF"), conv::Int(nuConf)},
                       {QStringLiteral("SEQUENCIA"), conv::Int(seqLeitura)},
                       {QStringLiteral("CODBARRA"), conv::Txt(l.CodBarra)},
                       {QStringLiteral("QTD"), conv::Num(l.Qtd.Valor())},
                       {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
                       {QStringLiteral("CODPROD"), conv::Int(l.CodProd)},
                       {QStringLiteral("NUNOTA"), conv::Int(NuNota)}});
      if (!pesado) continue;
      // Each label is valued at the unit price of the first item: 2.5 at 4.10 gives 10.25.
      const conv::Binds valores = {{QStringLiteral("QTDNEG"), conv::Num(l.Qtd.Valor())},
                                   {QStringLiteral("VLRTOT"), conv::Num((l.Qtd * vlrUnit).Arredonda(2).Valor())},
                                   {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(l.Controle))},
                                   {QStringLiteral("CODEMP"), conv::Int(l.CodEmp)},
                                   {QStringLiteral("NUNOTA"), conv::Int(NuNota)},
                                   {QStringLiteral("SEQUENCIA"), conv::Int(primeiro)}};
      // Without a shortage the first label takes over the existing item and only the others become
      // copies: labels of 4 and 6 with no difference leave the item with 4 and add one with 6.
      if (primeiraLinha && r.QtdDif >= Decimal()) {
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDNEG = :QTDNEG, VLRTOT = :VLRTOT, CONTROLE = :CONTROLE, PENDENTE = 'S',"
                                       " CODEMP = :CODEMP WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                        valores);
      } else {
        // A copy of the first item for this label line.
        ++seqMax;
        QStringList valoresCopia;
        // The source row may already have been changed above, so the columns that belong to the
        // label are replaced, PENDENTE is set back to 'S' and the delivered and checked quantities
        // restart at 0. The remaining columns are selected as they are.
        for (const QString& c : colunas) {
          if (c == QLatin1String("SEQUENCIA")) valoresCopia << QStringLiteral(":NOVA");
          else if (c == QLatin1String("QTDNEG")) valoresCopia << QStringLiteral(":QTDNEG");
          else if (c == QLatin1String("VLRTOT")) valoresCopia << QStringLiteral(":VLRTOT");
          else if (c == QLatin1String("CONTROLE")) valoresCopia << QStringLiteral(":CONTROLE");
          else if (c == QLatin1String("CODEMP")) valoresCopia << QStringLiteral(":CODEMP");
          else if (c == QLatin1String("PENDENTE")) valoresCopia << QStringLiteral("'S'");
          else if (c == QLatin1String("QTDENTREGUE") || c == QLatin1String("QTDCONFERIDA")) valoresCopia << QStringLiteral("0");
          else valoresCopia << c;
        }
        conv::Binds b = valores;
        // The new number needs its own bind name because :SEQUENCIA already selects the row being
        // copied.
        b.append({QStringLiteral("NOVA"), conv::Int(seqMax)});
        dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (") + colunas.join(QStringLiteral(", ")) + QStringLiteral(") SELECT ") +
                            valoresCopia.join(QStringLiteral(", ")) +
                            QStringLiteral(" FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                        b);
      }
      primeiraLinha = false;
    }
  }
  // Rows already approved are left alone; the explicit null test is needed because a null never
  // satisfies <>.
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET APROVADO = 'S' WHERE NUNOTA = :NUNOTA AND (APROVADO IS NULL OR APROVADO <> 'S')"),
                  conv::Nota(NuNota));
  // Taxes are calculated after the item quantities and values are final, and before the financial
  // entries are generated.
  RegistroDmNumeracao::Instancia().CalculaICMS(NuNota, 1);
  // The operation type is read in the version the order was made with, matched by date and time.
  // An ATUALFIN of 0 means that no financial entries are generated.
  const QList<QVariantMap> top = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT T.ATUALFIN, T.TIPATUALFIN FROM TGFCAB C JOIN TGFTOP T ON T.CODTIPOPER = C.CODTIPOPER"
                     " AND T.DHALTER = C.DHTIPOPER WHERE C.NUNOTA = :NUNOTA"),
      conv::Nota(NuNota));
  if (!top.isEmpty() && conv::Inteiro(top.first(), "ATUALFIN") != 0)
    RegistroDmGeraFin::Nova()->GeraFinanceiro(NuNota, static_cast<int>(conv::Inteiro(top.first(), "ATUALFIN")), 0,
                                              conv::Texto(top.first(), "TIPATUALFIN") == QLatin1String("P") ? QStringLiteral("S")
                                                                                                            : QStringLiteral("N"));
  t.Commit();
  // Set only after the commit, so a confirmation that throws leaves the previous number in place.
  NuConf = nuConf;
}

}  // namespace confbarras
