// The items of a commercial document built from the note's fiscal-book
// groups (operation, tax situation and rate), for the companies listed in
// EMPEFDVESTARIMO: the items of each group are looked up, the header
// discount spread over them, and at the group's last item the items are
// checked against the book (a small difference goes to the last item, a
// larger one to the error listing).
#include <array>
#include <optional>

#include "base/DmTSI.h"
#include "fiscal/books/ajusteTintas.h"
#include "fiscal/efd/documentos.h"
#include "fiscal/efd/linhaDocumento.h"
#include "platform/db/Connection.h"

namespace efd {

using namespace efd::linha;
using num::Decimal;

namespace itensAgrupados {

const char* kGrupos =
    "SELECT NUNOTA, CODCFO, CODTRIB, ALIQICMS, SUM(VLRCTB) * 1.0 AS VLRCTB, SUM(BASEICMS) * 1.0 AS BASEICMS, SUM(VLRICMS) * 1.0 AS VLRICMS, "
    "SUM(ISENTASICMS) * 1.0 AS ISENTASICMS, SUM(OUTRASICMS) * 1.0 AS OUTRASICMS, SUM(BASERETENCAO) * 1.0 AS BASERETENCAO, "
    "SUM(ICMSRETENCAO) * 1.0 AS ICMSRETENCAO, SUM(DIFICMS) * 1.0 AS DIFICMS, SUM(BASEIPI) * 1.0 AS BASEIPI, SUM(VLRIPI) * 1.0 AS VLRIPI, "
    "SUM(ISENTASIPI) * 1.0 AS ISENTASIPI, SUM(OUTRASIPI) * 1.0 AS OUTRASIPI, MAX(ALIQIPI) AS ALIQIPI, MAX(TIPICMS) AS TIPICMS "
    "FROM TGFLIV WHERE %1 AND ORIGEM IN ('E', 'A') GROUP BY NUNOTA, CODCFO, CODTRIB, ALIQICMS "
    "ORDER BY NUNOTA, CODCFO, CODTRIB, ALIQICMS";

// The items' columns and tables; the group query adds the book group's
// CFOP for an item without its own IPI tax code, the read ahead takes the
// item's code as stored.
const char* kColunasItens =
    "SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.QTDNEG, ITE.CODVOL, ITE.VLRTOT, ITE.VLRDESC, PRO.ORIGPROD, "
    "ITE.CODTRIB, ITE.CODCFO, ITE.BASEICMS, ITE.ALIQICMS, ITE.VLRICMS, ITE.BASESUBSTIT, ITE.ALIQICMSRED, "
    "ITE.VLRSUBST, ITE.BASEIPI, ITE.VLRIPI, ITE.ALIQIPI, PRO.TIPSUBST, PAR.CLASSIFICMS, ITE.USOPROD, "
    "ITE.ATUALESTOQUE, PRO.CODGRUPOPROD, PRO.CODVOL AS CODVOLPRO, PRO.COMPLDESC, %1, ITE.CONTROLE, IPI.VLRPAUTA, "
    "ITE.CODOBSPADRAO, ITE.OBSERVACAO, ITE.PRODUTONFE, ITE.CSOSN, ITE.SEQUENCIAFISCAL, PRO.REFERENCIA, "
    "PRO.CODGENERO, PRO.CODCPR, ITE.CODEMP, ITE.CODLOCALORIG "
    "FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER "
    "AND TPO.DHALTER = CAB.DHTIPOPER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD LEFT JOIN TGFIPI IPI ON "
    "IPI.CODIPI = PRO.CODIPI LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC "
    "WHERE %2 AND ITE.VLRTOT >= 0 AND COALESCE(TPO.ATUALLIVFIS, 'N') <> 'N'";
const QString kItensGrupo =
    QString::fromLatin1(kColunasItens)
        .arg(QLatin1String("COALESCE(ITE.CSTIPI, CASE WHEN :CFOPLIV < 5000 THEN 49 ELSE 99 END) AS CSTIPI"),
             QLatin1String("ITE.NUNOTA = :N"));
// Every item of the next documents in one statement ("%1" the condition on
// the notes), as the group query orders them within a note; where products
// carry a paint formula, FORATINTA 0 for an item the paint filter keeps.
QString ItensAdiante(bool tintas) {
  QString colunas = QStringLiteral("ITE.CSTIPI");
  if (tintas)
    colunas += QStringLiteral(", CASE WHEN NOT %1 THEN 0 ELSE 1 END AS FORATINTA").arg(QLatin1String(livros::kCondicaoTinta));
  return QString::fromLatin1(kColunasItens).arg(colunas, QLatin1String("%1")) +
         QStringLiteral(" ORDER BY ITE.NUNOTA, ITE.SEQUENCIAFISCAL, ITE.SEQUENCIA");
}

struct Restante {
  const char* campoLivro;
  const char* campoItem;
  const char* mensagem;
};
const std::array<Restante, 6> kRestantes{{
    {"BASEICMS", "VL_BC_ICMS", "Diferença na \"Base de ICMS\", ITENS: "},
    {"VLRICMS", "VL_ICMS", "Diferença no \"Valor de ICMS\", ITENS: "},
    {"BASERETENCAO", "VL_BC_ICMS_ST", "Diferença na \"Base ICMS ST\", ITENS: "},
    {"ICMSRETENCAO", "VL_ICMS_ST", "Diferença no \"Valor ICMS ST\", ITENS: "},
    {"BASEIPI", "VL_BC_IPI", "Diferença na \"Base IPI\", ITENS: "},
    {"VLRIPI", "VL_IPI", "Diferença no \"Valor IPI\", ITENS: "},
}};

// The CFOP an item may carry for a book group: the books turn an entry's
// 5xxx/6xxx into 1xxx/2xxx and an exit's 1xxx/2xxx into 5xxx/6xxx, so an
// interstate purchase of items under 6102 is booked under 2102.
int CFOPDoOutroLado(int cfopLivro, const QString& entsai) {
  if (entsai == QLatin1String("E") && cfopLivro > 1000 && cfopLivro < 3000) return cfopLivro + 4000;
  if (entsai == QLatin1String("S") && cfopLivro > 5000 && cfopLivro < 7000) return cfopLivro - 4000;
  return cfopLivro;
}

}  // namespace itensAgrupados

QString DocumentosEFD::FiltroItensGrupo() const {
  if (!temSuvinil_) return FiltroKit(QStringLiteral("ITE"));
  // Where products carry a paint formula, a tinted paint is written as its
  // raw materials: the paint itself is left out, bases and varnishes stay.
  return QStringLiteral(" AND NOT %1 AND COALESCE(ITE.USOPROD, '') <> '%2'")
      .arg(QLatin1String(livros::kCondicaoTinta), totais_.usoprod);
}

// The group's items from the note's items read ahead, under the
// conditions the group query states: the sequence's sign, the filter of
// FiltroItensGrupo (the paint filter, or the kit and use filter of
// FiltroKit), the group's CFOP (or the item's side of it), tax code (none
// as 0) and rate (an item without CFOP or rate matches no group); an item
// without its own IPI tax code takes the group's.
QList<DocumentosEFD::Linha> DocumentosEFD::DoGrupo(qint64 nunota, const Linha& g, int cfopItem, bool negativa) {
  using namespace itensAgrupados;
  const qint64 cfopGrupo = I(g, "CODCFO");
  const qint64 trib = I(g, "CODTRIB");
  const Decimal aliq = V(g, "ALIQICMS");
  const auto nulo = [](const Linha& l, const char* c) {
    const QVariant v = l.value(QLatin1String(c));
    return !v.isValid() || v.isNull();
  };
  QList<Linha> itens;
  for (const Linha& i : PorNota(itensAdiante_, nunota, ItensAdiante(temSuvinil_), QStringLiteral("ITE.NUNOTA"))) {
    const qint64 seq = I(i, "SEQUENCIA");
    if (negativa ? seq >= 0 : seq <= 0) continue;
    const QString uso = T(i, "USOPROD");
    const bool filtro = temSuvinil_ ? I(i, "FORATINTA") == 0
                        : totais_.fstembut == QLatin1String("S")
                            ? totais_.temkit == QLatin1String("N") || uso == QLatin1String("D")
                            : uso != QLatin1String("D");
    if (!filtro || uso == totais_.usoprod) continue;
    if (nulo(i, "CODCFO") || nulo(i, "ALIQICMS")) continue;
    const qint64 cfop = I(i, "CODCFO");
    if ((cfop != cfopGrupo && cfop != cfopItem) || I(i, "CODTRIB") != trib || V(i, "ALIQICMS") != aliq) continue;
    Linha item = i;
    item.remove(QStringLiteral("FORATINTA"));
    item.insert(QStringLiteral("NUNOTA"), nunota);
    if (nulo(i, "CSTIPI")) item.insert(QStringLiteral("CSTIPI"), qint64{cfopGrupo < 5000 ? 49 : 99});
    itens << std::move(item);
  }
  return itens;
}

void DocumentosEFD::GravaRegistroC170Agrupado(int& contador) {
  using namespace itensAgrupados;
  totalVlItem_ = totalBCSTGarantido_ = totalICMSSTGarantido_ = Decimal();
  const QString entsai = T(doc_, "ENTSAI");
  if (!w_.RegistroGerado(QStringLiteral("C170"), entsai)) return;
  w_.MostraRegistro(QStringLiteral("C170"));
  const qint64 nunota = I(doc_, "NUNOTA");
  const QString origem = T(doc_, "ORIGEM");
  const QList<QVariantMap> grupos =
      PorNota(gruposAdiante_, nunota, QString::fromLatin1(kGrupos), QStringLiteral("NUNOTA"));
  if (grupos.isEmpty()) return;
  const TabelaRegistro& c100 = w_.Tabela(QStringLiteral("C100"));
  const QString codMod = c100.TextoDe(0, "COD_MOD");
  const bool nfePropria = c100.TextoDe(0, "IND_EMIT") == QLatin1String("0") && codMod == QLatin1String("55");
  const QString tipmov = T(doc_, "TIPMOV");
  // The entry side of a transfer holds the items of negative sequence.
  const bool negativa = tipmov == QLatin1String("T") && T(doc_, "ATUALLIVFIS") == QLatin1String("A") &&
                        entsai == QLatin1String("E");
  // The note's item count matters only for a group no item matches: read
  // then, once.
  std::optional<qint64> itensNota;
  const auto umItem = [&] {
    if (!itensNota)
      itensNota = conv::Linha(c_, "SELECT COUNT(*) AS QTDE FROM TGFITE WHERE NUNOTA = :N",
                              {{QStringLiteral("N"), conv::Int(nunota)}})
                      .value("QTDE")
                      .toLongLong();
    return *itensNota == 1;
  };
  std::optional<bool> pelaSequencia;
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C170"));
  const Decimal descontoNota = V(doc_, "VLRDESCTOT");
  // The item filter's flags and the items' totals are the note's: made once
  // for all its groups.
  PreparaTotaisItens(nunota, codMod, T(doc_, "SERIENOTA"), T(doc_, "TIPOIMPKIT"));
  for (const QVariantMap& g : grupos) {
    // The items' totals only spread the header discount: without one they
    // change nothing, and are not read.
    const TotaisItens semDesconto{};
    const TotaisItens& tot = descontoNota.Zero() ? semDesconto : Totais();
    const int cfopItem = CFOPDoOutroLado(static_cast<int>(I(g, "CODCFO")), entsai);
    auto itensDoGrupo = [&](bool doGrupo) {
      QString sql = kItensGrupo +
                    (negativa ? QStringLiteral(" AND ITE.SEQUENCIA < 0") : QStringLiteral(" AND ITE.SEQUENCIA > 0")) +
                    FiltroItensGrupo();
      conv::Binds b{{QStringLiteral("N"), conv::Int(nunota)}, {QStringLiteral("CFOPLIV"), conv::Int(I(g, "CODCFO"))}};
      const QHash<qint64, QVariantMap>& tintas = AjusteTintas(nunota);
      if (doGrupo && tintas.isEmpty()) return DoGrupo(nunota, g, cfopItem, negativa);
      QList<QVariantMap> lidos = conv::Linhas(c_, sql + QStringLiteral(" ORDER BY ITE.SEQUENCIAFISCAL, ITE.SEQUENCIA"), b);
      if (tintas.isEmpty()) return lidos;
      // The raw materials of a tinted paint take its CFOP, tax code and
      // rate before the items are matched with the book's group.
      livros::AplicaAjusteTintas(tintas, lidos);
      if (!doGrupo) return lidos;
      QList<QVariantMap> doGrupoLidos;
      for (const QVariantMap& i : lidos)
        if ((I(i, "CODCFO") == I(g, "CODCFO") || I(i, "CODCFO") == cfopItem) && I(i, "CODTRIB") == I(g, "CODTRIB") &&
            V(i, "ALIQICMS") == V(g, "ALIQICMS"))
          doGrupoLidos << i;
      return doGrupoLidos;
    };
    QList<QVariantMap> itens = itensDoGrupo(true);
    if (itens.isEmpty()) {
      if (grupos.size() == 1 || umItem()) {
        itens = itensDoGrupo(false);
      } else {
        w_.GravaErro(nunota, 0, origem, QStringLiteral("C170"),
                     QStringLiteral("Linha encontrada na TGFLIV e não existe na TGFITE com a combinação CODCFO: %1"
                                    "   CODTRIB: %2   ALIQICMS: %3")
                         .arg(I(g, "CODCFO"))
                         .arg(I(g, "CODTRIB"))
                         .arg(V(g, "ALIQICMS").Texto()));
        continue;
      }
    }
    if (itens.isEmpty()) {
      // A book row whose note has no items left: the document goes without.
      w_.GravaErro(nunota, 0, origem, QStringLiteral("C170"),
                   QStringLiteral("Linha encontrada na TGFLIV e não existe na TGFITE"));
      continue;
    }
    if (!pelaSequencia) pelaSequencia = I(itens.first(), "SEQUENCIAFISCAL") != 0;
    const QString sufixoErro = QStringLiteral(" CODCFO: %1   CODTRIB: %2   ALIQICMS: %3")
                                   .arg(I(g, "CODCFO"))
                                   .arg(I(g, "CODTRIB"))
                                   .arg(V(g, "ALIQICMS").Texto());
    const int cfopGrupo = static_cast<int>(I(g, "CODCFO"));

    auto completa = [&](int l, const QVariantMap& item, const QString& cst, Decimal vlItem, Decimal redBase) {
      const Decimal ipi = t.Quantia(l, "VL_IPI");
      const Decimal base = t.Quantia(l, "VL_BC_ICMS");
      if (nfePropria) {
        AcumulaC190(cst, static_cast<int>(std::get<qint64>(*t.Valor(l, "CFOP"))), t.Quantia(l, "ALIQ_ICMS"), vlItem + ipi,
                    base, t.Quantia(l, "VL_ICMS"), t.Quantia(l, "VL_BC_ICMS_ST"), t.Quantia(l, "VL_ICMS_ST"), redBase, ipi);
        t.Remove(l);
        return;
      }
      const QString codItem = t.TextoDe(l, "COD_ITEM");
      w_.IncluiProduto(I(item, "CODPROD"), codItem);
      w_.IncluiUnidade(t.TextoDe(l, "UNID"));
      w_.IncluiNatureza(I(doc_, "CODTIPOPER"));
      GravaRegistroC110(I(item, "CODOBSPADRAO"), conv::TextoBruto(item, "OBSERVACAO"), 0);
      w_.MostraRegistro(QStringLiteral("C170"), QString::number(nunota) + QLatin1Char('/') + QString::number(contador));
      if (T(item, "USOPROD") == QLatin1String("S")) GravaRegistroC172(item, t, l);
      GravaRegistroC176(item, t, l, static_cast<int>(std::get<qint64>(*t.Valor(l, "CFOP"))));
      GravaRegistroC178(item, t, l);
      AcumulaC190(cst, static_cast<int>(std::get<qint64>(*t.Valor(l, "CFOP"))), t.Quantia(l, "ALIQ_ICMS"), vlItem + ipi,
                  base, t.Quantia(l, "VL_ICMS"), t.Quantia(l, "VL_BC_ICMS_ST"), t.Quantia(l, "VL_ICMS_ST"), redBase, ipi);
    };
    auto linhaBase = [&](const QVariantMap& item) {
      const int l = t.Acrescenta();
      t.Define(l, "NUNOTA", nunota);
      t.Define(l, "SEQUENCIA", I(item, "SEQUENCIA"));
      t.Define(l, "USOPROD", T(item, "USOPROD"));
      t.Define(l, "COD_ITEM", CodigoItem(QString(), I(item, "CODPROD"), static_cast<int>(I(item, "PRODUTONFE")),
                                         T(item, "REFERENCIA")));
      t.Define(l, "QTD", V(item, "QTDNEG"));
      t.Define(l, "UNID", T(item, "CODVOLPRO").left(2));
      t.Define(l, "IND_MOV", I(item, "ATUALESTOQUE") != 0 ? QStringLiteral("0") : QStringLiteral("1"));
      t.Define(l, "CODNAT", I(doc_, "CODTIPOPER"));
      t.Define(l, "COD_ENQ", QString());
      t.Define(l, "COD_CTA", QString());
      t.Define(l, "CHAVE", nunota);
      t.Define(l, "CODPROD", I(item, "CODPROD"));
      t.Define(l, "CODOBSPADRAO", I(item, "CODOBSPADRAO"));
      t.Define(l, "OBSERVACAO", conv::TextoBruto(item, "OBSERVACAO"));
      PisCofins pis, cofins;
      PISCOFINSItem(nunota, I(item, "SEQUENCIA"), pis, cofins);
      DefinePisCofins(t, l, pis, cofins, I(item, "SEQUENCIA"));
      return l;
    };

    if (origem == QLatin1String("A")) {
      // A complementary document: one row per group, from its first item.
      if (p_.faixaAno == 0) continue;
      const QVariantMap& item = itens.first();
      int cfop = static_cast<int>(I(item, "CODCFO"));
      if ((cfop == 1604 || cfop == 2604) && p_.faixaAno != 1) continue;
      if (cfop == 0) cfop = CFOPItem(item, nunota, tipmov, QString());
      ++contador;
      const int l = linhaBase(item);
      t.Define(l, "NUM_ITEM", static_cast<qint64>(1));
      t.Define(l, "DESCR_COMPL", QString());
      const Decimal vlItem = V(item, "VLRTOT");
      t.Define(l, "VL_ITEM", vlItem);
      totalVlItem_ += vlItem;
      t.Define(l, "VL_DESC", V(item, "VLRDESC"));
      const QString cst = CstIcms(T(item, "ORIGPROD"), T(item, "CODTRIB"), 0);
      t.Define(l, "CST_ICMS", cst);
      t.Define(l, "CFOP", static_cast<qint64>(cfop));
      t.Define(l, "VL_BC_ICMS", V(item, "BASEICMS"));
      t.Define(l, "ALIQ_ICMS",
               V(doc_, "VLRICMS").Vezes(Decimal::Inteiro(100)).Dividido(V(doc_, "BASEICMS")).Arredonda(2));
      t.Define(l, "VL_ICMS", V(item, "VLRICMS"));
      t.Define(l, "VL_BC_ICMS_ST", V(item, "BASESUBSTIT"));
      t.Define(l, "ALIQ_ST", Decimal());
      t.Define(l, "VL_ICMS_ST", V(item, "VLRSUBST"));
      t.Define(l, "CST_IPI", QStringLiteral("00"));
      t.Define(l, "VL_BC_IPI", V(item, "BASEIPI"));
      t.Define(l, "ALIQ_IPI", V(item, "ALIQIPI"));
      t.Define(l, "VL_IPI", V(item, "VLRIPI"));
      completa(l, item, cst, vlItem, Decimal());
      continue;
    }
    if (origem != QLatin1String("E")) continue;

    // The group's part of the header discount; its rounding goes to the
    // first item that can take it.
    Decimal totalGrupo;
    if (!tot.vlrtot.Zero())
      for (const QVariantMap& item : itens) totalGrupo += V(item, "VLRTOT").Vezes(descontoNota).Dividido(tot.vlrtot);
    Decimal resto = grupos.size() == 1 ? descontoNota - totalGrupo.Arredonda(2) : totalGrupo.Arredonda(2) - totalGrupo;
    std::array<Decimal, 6> restantes;
    for (size_t k = 0; k < kRestantes.size(); ++k) restantes[k] = V(g, kRestantes[k].campoLivro);
    const bool semICMS = !V(g, "OUTRASICMS").Zero() && V(g, "VLRICMS").Zero();
    for (int n = 0; n < itens.size(); ++n) {
      const QVariantMap& item = itens[n];
      ++contador;
      Decimal parte = tot.vlrtot.Zero() ? Decimal() : V(item, "VLRTOT").Vezes(descontoNota).Dividido(tot.vlrtot);
      if (!resto.Zero() && resto + parte > Decimal()) {
        parte += resto;
        resto = Decimal();
      }
      const Decimal stItem = V(item, "BASESUBSTIT");
      Decimal baseST = stItem;
      if (stItem > Decimal() && descontoNota > Decimal() && !tot.basesubst.Zero())
        baseST = stItem - (tot.basesubst - V(doc_, "BASESUBSTIT")).Vezes(stItem).Dividido(tot.basesubst);
      const int codtrib = static_cast<int>(I(item, "CODTRIB"));
      Decimal base, aliquota;
      if (semICMS) {
        aliquota = V(g, "ALIQICMS");
      } else if (codtrib != 60 && codtrib != 30) {
        base = V(item, "BASEICMS") - parte;
        aliquota = V(item, "ALIQICMS");
      }
      const int l = linhaBase(item);
      t.Define(l, "NUM_ITEM", *pelaSequencia ? I(item, "SEQUENCIAFISCAL") : static_cast<qint64>(contador));
      t.Define(l, "DESCR_COMPL", T(item, "COMPLDESC"));
      const Decimal vlItem = V(item, "VLRTOT");
      t.Define(l, "VL_ITEM", vlItem);
      totalVlItem_ += vlItem;
      t.Define(l, "VL_DESC", V(item, "VLRDESC"));
      QString cst = CstIcms(T(item, "ORIGPROD"), T(item, "CODTRIB"), I(item, "CSOSN"));
      if (cst == QLatin1String("000") && base.Zero() && aliquota.Zero())
        cst = CstIcms(T(item, "ORIGPROD"), QStringLiteral("30"), 0);
      t.Define(l, "CST_ICMS", cst);
      t.Define(l, "CFOP", static_cast<qint64>(cfopGrupo));
      t.Define(l, "VL_BC_ICMS", base);
      t.Define(l, "ALIQ_ICMS", aliquota);
      t.Define(l, "VL_ICMS", base.Zero() && cfopGrupo != 1604 ? Decimal() : V(item, "VLRICMS"));
      t.Define(l, "VL_BC_ICMS_ST", baseST);
      t.Define(l, "ALIQ_ST",
               stItem.Zero() ? Decimal() : V(item, "VLRSUBST").Vezes(Decimal::Inteiro(100)).Dividido(stItem));
      t.Define(l, "VL_ICMS_ST", V(item, "VLRSUBST"));
      if (p_.codObsGarantido > 0 && I(item, "CODOBSPADRAO") == p_.codObsGarantido) {
        totalBCSTGarantido_ += baseST;
        totalICMSSTGarantido_ += V(item, "VLRSUBST");
      }
      t.Define(l, "IND_APUR", p_.saldoLivQuinzIPI == QLatin1String("D") ? QStringLiteral("1") : QStringLiteral("0"));
      const qint64 cstIpi = I(item, "CSTIPI");
      t.Define(l, "CST_IPI", cstIpi == -1 ? QString() : Zeros(cstIpi, 2));
      t.Define(l, "VL_BC_IPI", V(g, "BASEIPI").Zero() ? Decimal() : V(item, "BASEIPI"));
      const Decimal ipi = V(g, "VLRIPI").Zero() ? Decimal() : V(item, "VLRIPI");
      t.Define(l, "VL_IPI", ipi);
      t.Define(l, "ALIQ_IPI", ipi.Zero() ? Decimal() : V(item, "ALIQIPI"));
      for (size_t k = 0; k < kRestantes.size(); ++k) restantes[k] -= t.Quantia(l, QString::fromLatin1(kRestantes[k].campoItem));
      if (n == itens.size() - 1) {
        // The items against the book: a difference below half a unit goes
        // to the last item (listed when above a cent per item of the group).
        const Decimal meio = Decimal::DeUnidades(5, 1);
        const Decimal centavos = Decimal::DeUnidades(itens.size(), 2);
        for (size_t k = 0; k < kRestantes.size(); ++k) {
          const Decimal r = restantes[k];
          if (r.Zero()) continue;
          const Decimal livro = V(g, kRestantes[k].campoLivro);
          const QString mensagem = QString::fromUtf8(kRestantes[k].mensagem) + FormataValor(livro - r, 2) +
                                   QStringLiteral(" LIVRO: ") + FormataValor(livro, 2) + sufixoErro;
          if (r.Abs() < meio) {
            t.Define(l, QString::fromLatin1(kRestantes[k].campoItem), t.Quantia(l, QString::fromLatin1(kRestantes[k].campoItem)) + r);
            if (r.Abs() > centavos)
              w_.GravaErro(nunota, 0, origem, QStringLiteral("C170"),
                           mensagem + QStringLiteral(" (diferença de %1 somada ao último item)").arg(FormataValor(r, 2)));
          } else {
            w_.GravaErro(nunota, 0, origem, QStringLiteral("C170"), mensagem);
          }
        }
      }
      const Decimal baseFinal = t.Quantia(l, "VL_BC_ICMS");
      const Decimal ipiFinal = t.Quantia(l, "VL_IPI");
      completa(l, item, cst, vlItem,
               ValorReducaoBase(nunota, I(item, "SEQUENCIA"), 1, codtrib, baseFinal != vlItem + ipiFinal));
    }
  }
}

}  // namespace efd
