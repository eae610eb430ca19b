// Cuts of what the stock cannot serve: the quantity to cut is spread over
// a product's order lines by the warehouse's cut policy (smallest or
// largest lines first, whole, or in proportion to each line's open
// quantity), and each line's cut is written on the order item
// (QTDCONFERIDA of an outbound item: the quantity the warehouse will not
// deliver), on the separation's item and in the cut report.
#include "logistics/wms/dmWMSCorte.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSUnidades.h"
#include "platform/ui/Dialogs.h"

namespace dmWMSCorte {

// Stands where the ORDER BY goes in both queries below and is the key by which it is replaced, so
// the three texts must stay identical. Being an SQL comment, it leaves a valid, merely unordered
// statement if nothing takes its place.
const char* const kMarcaTipoCorte = "/* TIPO CORTE */";

// The order lines of one product in a list of notes, for the notes whose
// operation type uses the warehouse, whatever the item's control.
const char* const kPedidosCorte =
    "SELECT CAB.DTNEG, ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.CODVOL, ITE.CONTROLE, ITE.QTDNEG,\n"
    "  ISNULL(ITE.QTDCONFERIDA, 0) AS QTDCONFERIDA, TPO.VALIDAAGRUPMIN\n"
    "FROM TGFITE ITE\n"
    "JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA\n"
    "LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER\n"
    "WHERE ITE.NUNOTA IN (/*LISTA DE NOTAS*/) AND ITE.CODPROD = :CODPROD AND ITE.SEQUENCIA > 0\n"
    "  AND ISNULL(TPO.UTILIZAWMS, 'N') <> 'N'\n"
    "/* TIPO CORTE */";

// The same for the notes of one separation.
const char* const kPedidosCorteSeparacao =
    "SELECT CAB.DTNEG, ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.CODVOL, ITE.CONTROLE, ITE.QTDNEG,\n"
    "  ISNULL(ITE.QTDCONFERIDA, 0) AS QTDCONFERIDA, TPO.VALIDAAGRUPMIN\n"
    "FROM TGWSXN SXN\n"
    "JOIN TGFITE ITE ON ITE.NUNOTA = SXN.NUNOTA\n"
    "JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA\n"
    "LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER\n"
    "WHERE SXN.NUSEPARACAO = :NUSEPARACAO AND ITE.CODPROD = :CODPROD AND ITE.SEQUENCIA > 0\n"
    "/* TIPO CORTE */";

}  // namespace dmWMSCorte

// Registers both queries under the names by which the two AbrePedidosCorte methods ask for them; a
// name changed here must change there too.
TCorteWMS::TCorteWMS(TdmWMSArmazem& w) : TParteWMS(w) {
  sql_.Define(QStringLiteral("quePedidosCorte"), QString::fromLatin1(dmWMSCorte::kPedidosCorte));
  sql_.Define(QStringLiteral("queCortePedSep"), QString::fromLatin1(dmWMSCorte::kPedidosCorteSeparacao));
}

// The comparison is exact, including upper and lower case. OrdemCorte and DistribuiCorte test the
// same three texts, so a new policy has to be added in all of them.
bool TCorteWMS::TipoCorteValido(const QString& tipo) {
  return tipo == QLatin1String("Menor Qtde") || tipo == QLatin1String("Maior Qtde") ||
         tipo == QLatin1String("Proporcionalizado");
}

// The order decides who is cut first in a sequential cut, and it goes by the ordered quantity, not
// by what is still open. In the proportional cut it only settles which line comes last and absorbs
// the rounding. An unknown policy gives an empty text, hence no ordering.
QString TCorteWMS::OrdemCorte(const QString& tipo) {
  if (tipo == QLatin1String("Menor Qtde")) return QStringLiteral("ORDER BY ITE.QTDNEG, ITE.NUNOTA, CAB.DTNEG");
  if (tipo == QLatin1String("Maior Qtde")) return QStringLiteral("ORDER BY ITE.QTDNEG DESC, ITE.NUNOTA, CAB.DTNEG");
  if (tipo == QLatin1String("Proporcionalizado")) return QStringLiteral("ORDER BY ITE.NUNOTA, CAB.DTNEG");
  return {};
}

namespace dmWMSCorte {

QList<TLinhaCorte> Linhas(db::Connection& c, const QString& sql, const conv::Binds& b) {
  QList<TLinhaCorte> r;
  for (const QVariantMap& l : conv::Linhas(c, sql, b)) {
    TLinhaCorte x;
    x.NuNota = conv::Inteiro(l, "NUNOTA");
    x.Sequencia = static_cast<int>(conv::Inteiro(l, "SEQUENCIA"));
    x.CodProd = static_cast<int>(conv::Inteiro(l, "CODPROD"));
    x.CodVol = conv::Texto(l, "CODVOL");
    x.Controle = conv::Texto(l, "CONTROLE");
    x.QtdNeg = conv::Quantia(l.value(QStringLiteral("QTDNEG")));
    x.QtdConferida = conv::Quantia(l.value(QStringLiteral("QTDCONFERIDA")));
    // Only an explicit 'S' turns the grouping on. A note whose operation type is not found by the
    // outer join brings null here and counts as no.
    x.AgrupMin = conv::Texto(l, "VALIDAAGRUPMIN") == QLatin1String("S");
    r << x;
  }
  return r;
}

}  // namespace dmWMSCorte

// The parameters are loaded first because the cut policy among them chooses the ORDER BY. The
// lines must reach DistribuiCorte in this order, since it does not sort them again.
QList<TLinhaCorte> TCorteWMS::AbrePedidosCorte(const QList<qint64>& notas, int codProd) {
  w_.CarregaParametros();
  return dmWMSCorte::Linhas(
      C(),
      sql_.Texto(QStringLiteral("quePedidosCorte"),
                 {{QString::fromLatin1(wms::kListaNotas), wms::ListaNotas(notas)},
                  {QString::fromLatin1(dmWMSCorte::kMarcaTipoCorte), OrdemCorte(par_.TipoCorte)}}),
      {{QStringLiteral("CODPROD"), conv::Int(codProd)}});
}

// Takes the notes from the separation itself instead of a list, and the policy's order in the same
// way as AbrePedidosCorte.
QList<TLinhaCorte> TCorteWMS::AbrePedidosCorteSeparacao(qint64 nuSeparacao, int codProd) {
  w_.CarregaParametros();
  return dmWMSCorte::Linhas(
      C(),
      sql_.Texto(QStringLiteral("queCortePedSep"),
                 {{QString::fromLatin1(dmWMSCorte::kMarcaTipoCorte), OrdemCorte(par_.TipoCorte)}}),
      {{QStringLiteral("NUSEPARACAO"), conv::Int(nuSeparacao)}, {QStringLiteral("CODPROD"), conv::Int(codProd)}});
}

// Rounds up to the product's minimum grouping. With a grouping of 12, 25 gives k = 2, and as 24 is
// below 25, k becomes 3 and the result 36; 24 stays 24. Zero, a note type without the check and a
// product without a positive grouping return x unchanged. The result may exceed the quantity
// asked, so the caller has to cap it.
num::Decimal TCorteWMS::ArredondaAgrupMin(int codProd, bool agrupMin, num::Decimal x) {
  if (x.Zero() || !agrupMin) return x;
  const num::Decimal m =
      conv::Quantia(C().SelectValue(QStringLiteral("SELECT AGRUPMIN FROM TGFPRO WHERE CODPROD = :P"),
                                    {{QStringLiteral("P"), conv::Int(codProd)}}));
  if (m <= num::Decimal()) return x;
  // The first multiple of the grouping at or above x; it ends for any
  // fraction of either.
  num::Decimal k = x.Dividido(m).Trunca(0);
  if (k * m < x) k += num::Decimal::Inteiro(1);
  return k * m;
}

// A line in an alternative unit found for the product rounds to that unit's decimals; a line in
// the standard unit, without a unit, or in one not found uses the product's own.
int TCorteWMS::DecimaisLinhaCorte(const TLinhaCorte& l) {
  if (!l.CodVol.isEmpty() && l.CodVol != w_.Unidades().CodVolPadrao(l.CodProd) &&
      w_.Unidades().AbreVolumeAlternativo(l.CodProd, l.CodVol))
    return w_.Unidades().DecimaisUnidadeAlternativa;
  return w_.Unidades().DecQtd(l.CodProd);
}

// Nothing happens without lines or with a quantity of zero or less, so callers may pass a cut that
// came out negative. A policy other than the three known ones also cuts nothing.
void TCorteWMS::DistribuiCorte(const QList<TLinhaCorte>& linhas, qint64 nuSeparacao, num::Decimal x) {
  if (linhas.isEmpty() || x <= num::Decimal()) return;
  if (par_.TipoCorte == QLatin1String("Menor Qtde") || par_.TipoCorte == QLatin1String("Maior Qtde"))
    CorteSequencial(linhas, nuSeparacao, x);
  else if (par_.TipoCorte == QLatin1String("Proporcionalizado"))
    CorteProporcional(linhas, nuSeparacao, x);
}

// Takes each line's whole open quantity until x is used up. With x = 10 and open quantities of 4,
// 3 and 8, the cuts are 4, 3 and 3. If the lines have less open than x, the remainder is left
// uncut.
void TCorteWMS::CorteSequencial(const QList<TLinhaCorte>& linhas, qint64 nuSeparacao, num::Decimal x) {
  for (const TLinhaCorte& l : linhas) {
    if (x <= num::Decimal()) break;
    // QtdConferida holds what was cut before, so a line can lose only what earlier cuts left of
    // it, and one already cut in full is skipped.
    const num::Decimal aberto = l.QtdNeg - l.QtdConferida;
    if (aberto <= num::Decimal()) continue;
    const num::Decimal corte = x <= aberto ? x : aberto;
    GravaCorte(l.NuNota, l.Sequencia, nuSeparacao, l.CodProd, corte);
    x -= corte;
  }
}

void TCorteWMS::CorteProporcional(const QList<TLinhaCorte>& linhas, qint64 nuSeparacao, num::Decimal x) {
  // Each line in proportion to its own open quantity; every line gets its
  // share (a share rounding to zero is skipped, not an end), and the last
  // line takes what the rounding left so that the cuts add up to x.
  num::Decimal total;
  // The open quantities are rounded exactly as in the second loop, so that the shares and the
  // total they are divided by rest on the same figures.
  for (const TLinhaCorte& l : linhas) {
    const num::Decimal aberto = (l.QtdNeg - l.QtdConferida).Arredonda(DecimaisLinhaCorte(l));
    if (aberto > num::Decimal()) total += aberto;
  }
  // With nothing open there is nothing to cut, and the division below would have a zero divisor.
  if (total <= num::Decimal()) return;
  // With x held to the total, no line's computed share can be larger than its open quantity.
  if (x > total) x = total;
  num::Decimal soma;
  const TLinhaCorte* ultima = nullptr;
  for (const TLinhaCorte& l : linhas) {
    const int casas = DecimaisLinhaCorte(l);
    const num::Decimal aberto = (l.QtdNeg - l.QtdConferida).Arredonda(casas);
    if (aberto <= num::Decimal()) continue;
    // Noted before the share is tested for zero, so that a line whose share rounds away can still
    // take the remainder. The pointer refers into linhas, which stays unchanged during the call.
    ultima = &l;
    // Multiplies before dividing, so that the error of an inexact quotient is not magnified. With
    // x = 10 and three lines of 5 without decimals, each share is 50 / 15, rounded to 3.
    const num::Decimal parte = (aberto * x).Dividido(total).Arredonda(casas);
    if (parte.Zero()) continue;
    GravaCorte(l.NuNota, l.Sequencia, nuSeparacao, l.CodProd, parte);
    soma += parte;
  }
  // In that example the shares add up to 9 and the last line gets a second cut of 1. The rest can
  // also be negative: x = 2 over three lines of 1 gives 1 each, and a correction of -1 brings the
  // last line back to 0.
  if (ultima && soma != x) {
    const num::Decimal resto = (x - soma).Arredonda(DecimaisLinhaCorte(*ultima));
    if (!resto.Zero()) GravaCorte(ultima->NuNota, ultima->Sequencia, nuSeparacao, ultima->CodProd, resto);
  }
}

// Records one cut everywhere it is kept. The quantities are added to what is stored, not put in
// its place, so two calls for the same line add up, as the proportional cut relies on; repeating a
// call by mistake would cut twice.
void TCorteWMS::GravaCorte(qint64 nuNota, int sequencia, qint64 nuSeparacao, int codProd, num::Decimal q) {
  const conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                      {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
                      {QStringLiteral("CODPROD"), conv::Int(codProd)},
                      {QStringLiteral("Q"), conv::NumDe(q)}};
  // The COALESCE is needed for the first cut of an item: null plus a number stays null, and the
  // cut would be lost.
  C().ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = COALESCE(QTDCONFERIDA, 0) + :Q WHERE NUNOTA = :NUNOTA AND "
                             "SEQUENCIA = :SEQUENCIA AND CODPROD = :CODPROD"),
              b);
  // A separation number of 0 means that the order is being cut outside a separation, as
  // CortaFaltasEstoque does; then only the order item and the report change.
  if (nuSeparacao != 0) {
    const conv::Binds s{{QStringLiteral("S"), conv::Int(nuSeparacao)},
                        {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                        {QStringLiteral("SEQ"), conv::Int(sequencia)},
                        {QStringLiteral("Q"), conv::NumDe(q)}};
    C().ExecSQL(QStringLiteral("UPDATE TGWITE SET QTDWMS = QTDWMS - :Q WHERE NUSEPARACAO = :S AND NUNOTA = :NUNOTA AND "
                               "SEQNOTA = :SEQ"),
                s);
    if (par_.ImpEtiqSepOC && par_.ImpEtqVol == 1) {
      // As many of the line's newest labels as whole units were cut.
      const qint64 n = q.Trunca(0).EmUnidades(0);
      // The first three binds of s are reused by position, leaving out the quantity, which this
      // query does not have. Their order in s therefore matters. The newest labels come first and
      // are the ones deleted.
      const QList<QVariant> ids = C().SelectColumn(
          QStringLiteral("SELECT IDREV FROM TGWREV WHERE NUSEPARACAO = :S AND NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ "
                         "ORDER BY IDREV DESC"),
          {s.at(0), s.at(1), s.at(2)});
      // A cut of 2.7 removes 2 labels and one of 0.5 none. If the line has fewer labels than that,
      // the loop ends with the last one.
      for (int i = 0; i < ids.size() && i < n; ++i)
        C().ExecSQL(QStringLiteral("DELETE FROM TGWREV WHERE IDREV = :I"),
                    {{QStringLiteral("I"), conv::Int(ids.at(i).toLongLong())}});
      // Counts the labels of the whole note, over all its lines and separations, because the
      // volume quantity updated below belongs to the note.
      const qint64 restantes =
          C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWREV WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
              .toLongLong();
      // When no label is left, the note keeps the volume quantity it had instead of getting 0.
      if (restantes != 0)
        C().ExecSQL(QStringLiteral("UPDATE TGFCAB SET QTDVOL = :V WHERE NUNOTA = :NUNOTA"),
                    {{QStringLiteral("V"), conv::Int(restantes)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    }
  }
  // The report grows with each cut and is not cleared here, so one run over many products gathers
  // all its lines.
  relatorioCorte_ += QStringLiteral("Nro único: ") + QString::number(nuNota) + QStringLiteral(" Seq: ") +
                     QString::number(sequencia) + QStringLiteral(" / Produto: ") + QString::number(codProd) +
                     QStringLiteral(" - Quantidade Cortada: ") + q.Texto() + w_.Unidades().CodVolPadrao(codProd) +
                     QStringLiteral(".\r");
}

QList<TFaltaEstoque> TCorteWMS::AbreFaltasEstoque(const QList<qint64>& notas, bool balcao) {
  w_.CarregaParametros();
  // What the orders still want per warehouse company, root address,
  // product and control, in the standard unit.
  QMap<QString, TFaltaEstoque> faltas;
  // The map sorts by the key's text, which would put product 10 before product 9. This list keeps
  // the order in which the query first brings each key.
  QStringList ordem;
  // Open quantity of each line: ordered, less delivered (only for movements C and V), less already
  // cut, less already with the warehouse. 100 ordered, 20 delivered, 10 cut and 30 in the
  // warehouse leave 40. Earlier cuts are thus not asked for again.
  for (const QVariantMap& l : conv::Linhas(
           C(), QStringLiteral("SELECT ITE.CODEMP, ITE.CODPROD, PRO.DESCRPROD, CASE WHEN COALESCE(PRO.TIPCONTESTWMS, "
                               "'N') = 'S' THEN ITE.CONTROLE ELSE ' ' END AS CONTROLE, ITE.QTDNEG - CASE WHEN "
                               "CAB.TIPMOV IN ('C', 'V') THEN COALESCE(ITE.QTDENTREGUE, 0) ELSE 0 END - "
                               "COALESCE(ITE.QTDCONFERIDA, 0) - COALESCE(ITE.QTDWMS, 0) AS QTDE FROM TGFITE ITE JOIN "
                               "TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE "
                               "ITE.NUNOTA IN (") +
                    wms::ListaNotas(notas) +
                    QStringLiteral(") AND ITE.SEQUENCIA > 0 AND PRO.UTILIZAWMS = 'S' ORDER BY ITE.CODPROD, "
                                   "ITE.NUNOTA, ITE.SEQUENCIA"))) {
    TFaltaEstoque f;
    f.CodEmpWMS = w_.EmpresaWMS(static_cast<int>(conv::Inteiro(l, "CODEMP")));
    f.CodEndWMS = w_.EnderecoRaizEmpresa(f.CodEmpWMS);
    f.CodProd = static_cast<int>(conv::Inteiro(l, "CODPROD"));
    f.Controle = conv::OuEspaco(conv::TextoBruto(l, "CONTROLE"));
    const QString chave = QStringLiteral("%1|%2|%3|%4").arg(f.CodEmpWMS).arg(f.CodEndWMS).arg(f.CodProd).arg(f.Controle);
    // The description and unit are looked up only for the first line of a key. Its quantity is not
    // set here; the addition after this block serves the first line and the later ones alike.
    if (!faltas.contains(chave)) {
      f.DescrProd = conv::Texto(l, "DESCRPROD");
      f.CodVol = w_.Unidades().CodVolPadrao(f.CodProd);
      faltas.insert(chave, f);
      ordem << chave;
    }
    faltas[chave].Qtde += conv::Quantia(l.value(QStringLiteral("QTDE")));
  }
  // Counter sales have a parameter of their own for whether pending entries count as available
  // stock.
  const bool contaEntradas = balcao ? par_.EntPendBalcao : par_.ConsEntrPend;
  QList<TFaltaEstoque> r;
  for (const QString& chave : ordem) {
    TFaltaEstoque f = faltas.value(chave);
    if (f.Qtde <= num::Decimal()) continue;
    conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.CodEmpWMS)},
                  {QStringLiteral("CODPROD"), conv::Int(f.CodProd)},
                  {QStringLiteral("CONTROLE"), conv::Txt(f.Controle)},
                  {QStringLiteral("RAIZ"), conv::Int(f.CodEndWMS)}};
    // The bind is added under the same condition that puts :GARANTIA into the statement below; the
    // two must change together.
    if (w_.ModoGarantia()) b << qMakePair(QStringLiteral("GARANTIA"), conv::Int(par_.CodEndGarantia));
    // Stock free for shipping at active addresses, in the standard unit like the demand. A root
    // address limits the search to addresses whose code begins with its own; 0 searches them all.
    // In guarantee mode only the one guarantee address counts, and it must be a blocked one.
    const QVariantMap e = conv::Linha(
        C(),
        QStringLiteral("SELECT SUM(EST.ESTOQUEVOLPAD - EST.SAIDPENDVOLPAD) AS DISP, SUM(EST.ENTRPENDVOLPAD) AS "
                       "ENTR FROM TGWEST EST JOIN TGWEND E ON E.CODEND = EST.CODEND WHERE EST.CODEMP = :CODEMP AND "
                       "EST.CODLOCAL = 0 AND EST.CODPROD = :CODPROD AND EST.CONTROLE = :CONTROLE AND E.ATIVO = 'S' "
                       "AND E.EXPEDICAO = 'S' AND (:RAIZ = 0 OR E.ENDERECO LIKE (SELECT R.ENDERECO FROM TGWEND R "
                       "WHERE R.CODEND = :RAIZ) || '%') AND ") +
            (w_.ModoGarantia() ? QStringLiteral("E.BLOQUEADO = 'S' AND EST.CODEND = :GARANTIA")
                               : QStringLiteral("E.BLOQUEADO = 'N'")),
        b);
    f.EntradasPend = conv::Quantia(e.value(QStringLiteral("ENTR")));
    f.EstoqueDisp = conv::Quantia(e.value(QStringLiteral("DISP")));
    // The pending entries go into the available figure itself, so the message to the user shows
    // them in it too. With 40 wanted, 30 free and 15 to come, the product is a shortage only when
    // entries are not counted.
    if (contaEntradas) f.EstoqueDisp += f.EntradasPend;
    if (f.Qtde > f.EstoqueDisp) r << f;
  }
  return r;
}

// Returns when there is no shortage or the person agrees to cut; otherwise it throws, which stops
// the sending. It cuts nothing itself: that is left to CortaFaltasEstoque. ValidaEstoque is tested
// before AbreFaltasEstoque loads the parameters, so they must already be loaded.
void TCorteWMS::ValidaEstoqueEnvio(const QList<qint64>& notas, bool balcao) {
  if (!par_.ValidaEstoque) return;
  const QList<TFaltaEstoque> faltas = AbreFaltasEstoque(notas, balcao);
  if (faltas.isEmpty()) return;
  QString texto = QStringLiteral("Empresa: ") + QString::number(faltas.last().CodEmpWMS) + QStringLiteral("\r");
  texto += w_.ModoGarantia() ? QStringLiteral("Não existe estoque suficiente no endereço do WMS: ") +
                                   QString::number(par_.CodEndGarantia) +
                                   QStringLiteral(" conf. p/Remessa de Garantia dos produtos:\r\r")
                             : QStringLiteral("Não existe estoque suficiente para Separação (WMS) dos produtos:\r\r");
  for (const TFaltaEstoque& f : faltas)
    texto += QString::number(f.CodProd) + QStringLiteral(" - ") + f.DescrProd + QStringLiteral("\rA Separar: ") +
             f.Qtde.Texto() + QLatin1Char(' ') + f.CodVol + QStringLiteral(" Estoque Atual: ") + f.EstoqueDisp.Texto() +
             QLatin1Char(' ') + f.CodVol + QStringLiteral(" Entradas Pendentes: ") + f.EntradasPend.Texto() +
             QLatin1Char(' ') + f.CodVol + QStringLiteral(".\r\r");
  // The list is shown before the decision, so the person sees the shortages both when the process
  // stops and when asked about cutting.
  w_.MostraErros(texto);
  if (!par_.CorteFalta) throw Exception(QStringLiteral("Processo de envio para o WMS abortado."));
  if (!ui::PerguntaSimNao(QStringLiteral("Cortar itens em falta no WMS ?")))
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
}

// Walks the free stock and returns what it cannot serve. With 50 asked, 20 free at a first
// address, 40 at one that cannot be broken into and 10 at a third, x goes 50, 30, 30, 20. Grouped
// by 12, the cut becomes 24.
num::Decimal TCorteWMS::QuantidadeCorte(int codEmp, int codEndWMS, bool agrupMin, num::Decimal qtd,
                                        const QString& controle, int codProd) {
  num::Decimal x = qtd;
  // Picking addresses are used up first, then the others by address and receiving date. The order
  // matters because an unbreakable address is judged against what is still missing when its turn
  // comes.
  for (const QVariantMap& e : conv::Linhas(
           C(), QStringLiteral("SELECT EST.CODVOL, EST.ESTOQUE - EST.SAIDASPEND AS LIVRE, E.FRAGMENTAEST FROM TGWEST EST "
                               "JOIN TGWEND E ON E.CODEND = EST.CODEND WHERE EST.CODEMP = :CODEMP AND EST.CODLOCAL = 0 AND "
                               "EST.CODPROD = :CODPROD AND EST.CONTROLE = :CONTROLE AND EST.ESTOQUE - EST.SAIDASPEND > 0 "
                               "AND E.FLOWRACK <> 'S' AND E.ATIVO = 'S' AND E.EXPEDICAO = 'S' AND E.BLOQUEADO = 'N' AND "
                               "(:RAIZ = 0 OR E.ENDERECO LIKE (SELECT R.ENDERECO FROM TGWEND R WHERE R.CODEND = :RAIZ) "
                               "|| '%') ORDER BY CASE WHEN E.PICKING = 'S' THEN 0 ELSE 1 END, E.ENDERECO, EST.DTREC"),
           {{QStringLiteral("CODEMP"), conv::Int(codEmp)},
            {QStringLiteral("CODPROD"), conv::Int(codProd)},
            {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(controle))},
            {QStringLiteral("RAIZ"), conv::Int(codEndWMS)}})) {
    if (x <= num::Decimal()) break;
    // The free quantity is in the stock row's own unit and has to be converted before it is
    // compared with x, which is in the standard unit.
    num::Decimal d = w_.Unidades().ConverteParaVolPadrao(codProd, conv::Texto(e, "CODVOL"),
                                                         conv::Quantia(e.value(QStringLiteral("LIVRE"))));
    // An address that cannot be broken into is taken whole or not at all.
    if (conv::Texto(e, "FRAGMENTAEST") == QLatin1String("N") && x < d) d = num::Decimal();
    // x may end below zero when the last address holds more than was missing: 10 less 25 gives
    // -15. DistribuiCorte takes that as nothing to cut.
    x -= d;
  }
  return ArredondaAgrupMin(codProd, agrupMin, x);
}

// Runs only when cutting shortages is enabled and TrataOC is off. The cuts raise QTDCONFERIDA, so
// a later run of AbreFaltasEstoque finds that much less wanted.
void TCorteWMS::CortaFaltasEstoque(const QList<qint64>& notas, bool balcao) {
  if (!par_.CorteFalta || par_.TrataOC) return;
  for (const TFaltaEstoque& f : AbreFaltasEstoque(notas, balcao)) {
    const QList<TLinhaCorte> linhas = AbrePedidosCorte(notas, f.CodProd);
    if (linhas.isEmpty()) continue;
    // The grouping flag of the first line decides for the product as a whole, since the quantity
    // is rounded once, before it is spread over the lines.
    num::Decimal corte = QuantidadeCorte(f.CodEmpWMS, f.CodEndWMS, linhas.first().AgrupMin, f.Qtde, f.Controle, f.CodProd);
    // Never more than was asked, whatever the grouping rounded to.
    if (f.Qtde < corte) corte = f.Qtde;
    DistribuiCorte(linhas, 0, corte);
  }
}
