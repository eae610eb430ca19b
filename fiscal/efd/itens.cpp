// The items of a commercial document (C170) with their complements: service
// tax (C172, with the document's C130), medicine batches (C173), the last
// entry of a product taxed by substitution (C176) and the IPI per unit
// (C178); every item also adds to the document's C190.
#include <QSet>

#include "base/DmTSI.h"
#include "base/sqltexto.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "fiscal/books/ajusteTintas.h"
#include "fiscal/efd/documentos.h"
#include "fiscal/efd/linhaDocumento.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/os/DateTime.h"

namespace efd {

using namespace efd::linha;
using num::Decimal;

namespace itens {

// The item query of a note's book rows joined with its items and products.
const char* kItens =
    "SELECT LIV.NUNOTA, LIV.SEQUENCIA, ITE.CODPROD, ITE.QTDNEG, ITE.CODVOL, ITE.VLRTOT, ITE.VLRDESC, PRO.ORIGPROD, "
    "LIV.CODTRIB, LIV.CODCFO, ITE.BASEICMS, ITE.ALIQICMS, ITE.VLRICMS, ITE.BASESUBSTIT, ITE.ALIQICMSRED, LIV.BASEIPI, "
    "ITE.VLRIPI, ITE.ALIQIPI, PRO.TIPSUBST, ITE.USOPROD, ITE.ATUALESTOQUE, PRO.CODGRUPOPROD, LIV.TIPICMS, "
    "PRO.CODVOL AS CODVOLPRO, PRO.COMPLDESC, COALESCE(ITE.CSTIPI, CASE WHEN LIV.CODCFO < 5000 THEN 49 ELSE 99 END) "
    "AS CSTIPI, ITE.CONTROLE, IPI.VLRPAUTA, ITE.CODOBSPADRAO, ITE.OBSERVACAO, LIV.BASERETENCAO, LIV.ICMSRETENCAO, "
    "LIV.BASEICMS AS BASEICMS_LIV, LIV.VLRICMS AS VLRICMS_LIV, LIV.ALIQICMS AS ALIQICMS_LIV, LIV.VLRCTB, "
    "ITE.PRODUTONFE, ITE.CSOSN, ITE.CODEMP, ITE.CODLOCALORIG, ITE.VLRREPRED, ITE.SEQUENCIAFISCAL, ITE.VLRJUROS, "
    "PRO.REFERENCIA, PRO.CODGENERO, PRO.CODCPR, PAR.CLASSIFICMS "
    "FROM TGFLIV LIV JOIN TGFITE ITE ON ITE.NUNOTA = LIV.NUNOTA AND ITE.SEQUENCIA = LIV.SEQUENCIA "
    "JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD LEFT JOIN TGFIPI IPI ON IPI.CODIPI = PRO.CODIPI "
    "LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = LIV.NUNOTA LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC "
    "WHERE LIV.NUNOTA = :N AND LIV.ORIGEM IN ('E', 'A') AND LIV.CODEMP = :E AND LIV.ENTSAI = :ES "
    "ORDER BY ITE.SEQUENCIAFISCAL, ITE.SEQUENCIA";


}  // namespace itens

void DocumentosEFD::PreparaTotaisItens(qint64 nunota, const QString& codMod, const QString& serie,
                                       const QString& tipoImpKit) {
  totais_ = TotaisItens();
  totais_.nunota = nunota;
  if (!TDmTSI::TipoImpKitPadrao(tipoImpKit)) {
    if (serie == QLatin1String("CF") && tipoImpKit == QLatin1String("T"))
      throw Exception(QStringLiteral("Nota de número único: %1.\n\rTOP de Cupom Fiscal não pode estar configurada "
                                     "para imprimir Kit e Componentes.")
                          .arg(nunota));
    if (tipoImpKit == QLatin1String("K")) {
      totais_.fstembut = QStringLiteral("N");
      totais_.temkit = QStringLiteral("N");
    } else if (tipoImpKit == QLatin1String("C")) {
      totais_.fstembut = QStringLiteral("S");
      totais_.temkit = QStringLiteral("S");
    } else {
      totais_.fstembut = QStringLiteral("S");
      totais_.temkit = QStringLiteral("N");
    }
  } else if (codMod != QLatin1String("55")) {
    totais_.fstembut = p_.incluirMPGerLiv || p_.stEmbut ? QStringLiteral("S") : QStringLiteral("N");
    totais_.temkit = p_.incluirMPGerLiv ? QStringLiteral("N") : QStringLiteral("S");
  } else {
    totais_.fstembut = p_.impItensNFE == 0 ? QStringLiteral("N") : QStringLiteral("S");
    totais_.temkit = p_.impItensNFE == 1 ? QStringLiteral("S") : QStringLiteral("N");
  }
  if (totais_.temkit == QLatin1String("S") &&
      conv::Linha(c_, "SELECT COUNT(*) AS N FROM TGFITE WHERE NUNOTA = :N AND USOPROD = 'D'",
                  {{QStringLiteral("N"), conv::Int(nunota)}})
              .value("N")
              .toLongLong() == 0)
    totais_.temkit = QStringLiteral("N");
  totais_.usoprod = p_.tirarISS ? QStringLiteral("S") : QStringLiteral("*");
}

QString DocumentosEFD::FiltroKit(const QString& alias) const {
  // Built from the flags' fixed letters only.
  const QString uso = QStringLiteral("COALESCE(%1.USOPROD, '')").arg(alias);
  QString f;
  if (totais_.fstembut == QLatin1String("S"))
    f = totais_.temkit == QLatin1String("N") ? QStringLiteral("1 = 1") : uso + QStringLiteral(" = 'D'");
  else
    f = uso + QStringLiteral(" <> 'D'");
  return QStringLiteral(" AND (%1) AND %2 <> '%3'").arg(f, uso, totais_.usoprod);
}

const QHash<qint64, QVariantMap>& DocumentosEFD::AjusteTintas(qint64 nunota) {
  if (nunota != tintasNunota_) {
    tintasNunota_ = nunota;
    ajusteTintas_ = tintas_ ? livros::AjusteTintasNota(c_, nunota) : QHash<qint64, QVariantMap>();
  }
  return ajusteTintas_;
}

const DocumentosEFD::TotaisItens& DocumentosEFD::Totais() {
  if (totais_.aberto) return totais_;
  if (!AjusteTintas(totais_.nunota).isEmpty()) {
    // The raw materials of a tinted paint count with the paint's values.
    QList<QVariantMap> itens = conv::Linhas(
        c_,
        "SELECT SEQUENCIA, VLRTOT, VLRDESC, BASESUBSTIT, BASEICMS, VLRICMS FROM TGFITE ITE WHERE NUNOTA = :N AND "
        "SEQUENCIA > 0 AND VLRTOT > 0" +
            FiltroKit(QStringLiteral("ITE")),
        {{QStringLiteral("N"), conv::Int(totais_.nunota)}});
    livros::AplicaAjusteTintas(ajusteTintas_, itens);
    for (const QVariantMap& i : itens) {
      totais_.vlrtot += V(i, "VLRTOT");
      totais_.basesubst += V(i, "BASESUBSTIT");
      totais_.baseicms += V(i, "BASEICMS");
      totais_.vlricms += V(i, "VLRICMS");
      totais_.vlrcontabil += V(i, "VLRTOT") - V(i, "VLRDESC");
    }
    totais_.aberto = true;
    return totais_;
  }
  const QVariantMap t = conv::Linha(
      c_,
      "SELECT SUM(VLRTOT) * 1.0 AS VLRTOT, SUM(BASESUBSTIT) * 1.0 AS BASESUBST, SUM(BASEICMS) * 1.0 AS BASEICMS, SUM(VLRICMS) * 1.0 AS "
      "VLRICMS, SUM(VLRTOT - VLRDESC) * 1.0 AS VLRCONTABIL FROM TGFITE ITE WHERE NUNOTA = :N AND SEQUENCIA > 0 AND "
      "VLRTOT > 0" +
          FiltroKit(QStringLiteral("ITE")),
      {{QStringLiteral("N"), conv::Int(totais_.nunota)}});
  totais_.vlrtot = V(t, "VLRTOT");
  totais_.basesubst = V(t, "BASESUBST");
  totais_.baseicms = V(t, "BASEICMS");
  totais_.vlricms = V(t, "VLRICMS");
  totais_.vlrcontabil = V(t, "VLRCONTABIL");
  totais_.aberto = true;
  return totais_;
}

int DocumentosEFD::CFOPItem(const QVariantMap& item, qint64 nunota, const QString& tipmov, const QString& entsai) {
  int cfop = static_cast<int>(I(item, "CODCFO"));
  if (cfop == 0)
    cfop = dm_.AjustaCFOP(T(item, "TIPSUBST"), T(item, "CLASSIFICMS"), false, false, 0,
                          dm_.ValorGrupoProduto(static_cast<int>(I(item, "CODGRUPOPROD"))), dm_.CFOPDaTOP(nunota),
                          static_cast<int>(I(item, "CODTRIB")), V(item, "BASEICMS").Valor(),
                          V(item, "BASESUBSTIT").Valor(), tipmov, T(item, "USOPROD"));
  return entsai == QLatin1String("E") ? CFOPEntrada(cfop) : cfop;
}

const QList<QVariantMap>& DocumentosEFD::ImpostosNota(qint64 nunota) {
  if (nunota == impostosNunota_) return impostosNota_;
  impostosNunota_ = nunota;
  impostosNota_ = PorNota(
      impostosAdiante_, nunota,
      QStringLiteral("SELECT NUNOTA, SEQUENCIA, CODIMP, ALIQUOTA, PERCVLR, CST, SUM(BASERED) * 1.0 AS BASERED, "
                     "SUM(VALOR) * 1.0 AS VALOR, SUM(CASE WHEN COALESCE(VLRCRED, 0) <> 0 THEN VLRCRED ELSE VALOR END) "
                     "* 1.0 AS VALORIMPOSTO FROM TGFDIN WHERE %1 AND CODIMP IN (6, 7) GROUP BY NUNOTA, SEQUENCIA, "
                     "CODIMP, ALIQUOTA, PERCVLR, CST ORDER BY NUNOTA, SEQUENCIA, CODIMP, CST, ALIQUOTA"),
      QStringLiteral("NUNOTA"));
  return impostosNota_;
}

QList<DocumentosEFD::Linha> DocumentosEFD::PorNota(LidosAdiante& lidos, qint64 nunota, const QString& sql,
                                                   const QString& coluna) {
  const auto semNota = [](QList<Linha> linhas) {
    for (Linha& l : linhas) l.remove(QStringLiteral("NUNOTA"));
    return linhas;
  };
  const auto pos = posicaoAdiante_.constFind(nunota);
  if (pos == posicaoAdiante_.cend())
    return semNota(conv::Linhas(c_, sql.arg(coluna + QStringLiteral(" = :N")), {{QStringLiteral("N"), conv::Int(nunota)}}));
  if (!lidos.porNota.contains(nunota)) {
    constexpr qsizetype kGrupo = 900;
    const QList<qint64> grupo = notasAdiante_.mid(*pos, kGrupo);
    lidos.porNota.clear();
    for (qint64 n : grupo) lidos.porNota.insert(n, {});
    const TCondicaoCodigos cond = CondicaoListaCodigos(coluna, grupo);
    for (Linha& l : conv::Linhas(c_, sql.arg(cond.Texto), ValoresCodigos(cond)))
      lidos.porNota[I(l, "NUNOTA")].append(std::move(l));
  }
  return semNota(lidos.porNota.value(nunota));
}

void DocumentosEFD::PISCOFINSItem(qint64 nunota, qint64 sequencia, PisCofins& pis, PisCofins& cofins) {
  pis = PisCofins();
  cofins = PisCofins();
  for (const QVariantMap& r : ImpostosNota(nunota)) {
    if (I(r, "SEQUENCIA") != sequencia) continue;
    PisCofins& p = I(r, "CODIMP") == 6 ? pis : cofins;
    const QString cst = T(r, "CST").rightJustified(2, QLatin1Char('0'));
    if (p.csts == 0 || cst != p.cst) ++p.csts;
    p.cst = cst;
    p.valor += V(r, "VALORIMPOSTO").Arredonda(2);
    p.base += V(r, "BASERED").Arredonda(2);
    Decimal& taxa = T(r, "PERCVLR") == QLatin1String("V") ? p.aliqValor : p.aliqPerc;
    if (V(r, "ALIQUOTA") > taxa) taxa = V(r, "ALIQUOTA");
  }
}

void DocumentosEFD::DefinePisCofins(TabelaRegistro& t, int l, PisCofins pis, PisCofins cofins, qint64 sequencia) {
  auto define = [&](const PisCofins& p, const QString& s, const char* nome) {
    if (p.csts > 1)
      w_.GravaErro(I(doc_, "NUNOTA"), static_cast<int>(sequencia), T(doc_, "ORIGEM"), QStringLiteral("C170"),
                   QStringLiteral("Item com mais de um CST de %1: escrito o último (%2).")
                       .arg(QString::fromLatin1(nome), p.cst));
    t.Define(l, "CST_" + s, p.cst);
    t.Define(l, "VL_" + s, p.valor);
    t.Define(l, "ALIQ_" + s + "_P", p.aliqPerc);
    t.Define(l, "ALIQ_" + s + "_V", p.aliqValor);
    if (!p.cst.isEmpty() && p.cst.toInt() == 3) {
      t.Define(l, "QUANT_BC_" + s, p.base);
      t.Define(l, "VL_BC_" + s, Decimal());
    } else {
      t.Define(l, "VL_BC_" + s, p.base);
    }
  };
  define(pis, QStringLiteral("PIS"), "PIS");
  define(cofins, QStringLiteral("COFINS"), "COFINS");
}

void DocumentosEFD::ZeraICMSRegimeEspecial(TabelaRegistro& t, int l) {
  const TabelaRegistro& c100 = w_.Tabela(QStringLiteral("C100"));
  const qint64 cfop = I(doc_, "CODCFO");
  if (c100.TextoDe(0, "COD_SIT") != QLatin1String("08") || (cfop != 5929 && cfop != 6929)) return;
  for (const char* c : {"ALIQ_ICMS", "VL_BC_ICMS", "VL_ICMS", "VL_BC_ICMS_ST", "VL_ICMS_ST"})
    t.Define(l, QString::fromLatin1(c), Decimal());
}

void DocumentosEFD::RemoveSTEntrada(TabelaRegistro& t, int l, int cfop) {
  const Decimal st = t.Quantia(l, "VL_ICMS_ST");
  if (p_.creditaICMSSTEntrada || st <= Decimal()) return;
  const bool entrada = cfop >= 1000 && cfop <= 3999 && !CFOPDevolucaoST(cfop);
  if (!entrada && cfop != 5411 && cfop != 6411) return;
  const Decimal base = t.Quantia(l, "VL_BC_ICMS_ST");
  TabelaRegistro& c100 = w_.Tabela(QStringLiteral("C100"));
  auto valor = [&](const char* c) {
    const auto v = c100.Valor(0, QString::fromLatin1(c));
    const Decimal* d = v ? std::get_if<Decimal>(&*v) : nullptr;
    return d ? *d : Decimal();
  };
  Decimal novaBase = valor("VL_BC_ICMS_ST") - base, novoST = valor("VL_ICMS_ST") - st;
  if (novaBase < Decimal() || novoST < Decimal()) novaBase = novoST = Decimal();
  c100.Define(0, "VL_BC_ICMS_ST", novaBase);
  c100.Define(0, "VL_ICMS_ST", novoST);
  t.Define(l, "VL_BC_ICMS_ST", Decimal());
  t.Define(l, "VL_ICMS_ST", Decimal());
}

void DocumentosEFD::GravaRegistroC170(int& contador) {
  totalVlItem_ = Decimal();
  const QString entsai = T(doc_, "ENTSAI");
  if (!w_.RegistroGerado(QStringLiteral("C170"), entsai)) return;
  const qint64 nunota = I(doc_, "NUNOTA");
  const QString origem = T(doc_, "ORIGEM");
  w_.MostraRegistro(QStringLiteral("C170"), QString::number(nunota));
  const QString codMod = w_.Tabela(QStringLiteral("C100")).TextoDe(0, "COD_MOD");
  PreparaTotaisItens(nunota, codMod, T(doc_, "SERIENOTA"), T(doc_, "TIPOIMPKIT"));
  QList<QVariantMap> linhas = conv::Linhas(c_, QString::fromLatin1(itens::kItens),
                                           {{QStringLiteral("N"), conv::Int(nunota)},
                                            {QStringLiteral("E"), conv::Int(codemp_)},
                                            {QStringLiteral("ES"), conv::Txt(entsai)}});
  // A tinted paint's raw materials take its values in the item columns; the
  // book row's own columns (CFOP, tax code, IPI base) stay.
  livros::AplicaAjusteTintas(AjusteTintas(nunota), linhas,
                             {QStringLiteral("BASEICMS"), QStringLiteral("ALIQICMS"), QStringLiteral("VLRICMS"),
                              QStringLiteral("BASESUBSTIT"), QStringLiteral("VLRIPI"), QStringLiteral("ALIQIPI"),
                              QStringLiteral("VLRDESC")});
  if (linhas.isEmpty()) {
    w_.GravaErro(nunota, 0, origem, QStringLiteral("C170"),
                 QStringLiteral("Linha encontrada na TGFLIV e não existe na TGFITE"));
    return;
  }
  if (origem != QLatin1String("E") && (origem != QLatin1String("A") || p_.faixaAno == 0)) return;
  const bool complemento = origem == QLatin1String("A");
  const bool pelaSequencia = I(linhas.first(), "SEQUENCIAFISCAL") != 0;
  const QString tipmov = T(doc_, "TIPMOV");
  const QString indEmit = w_.Tabela(QStringLiteral("C100")).TextoDe(0, "IND_EMIT");
  const bool nfePropria = indEmit == QLatin1String("0") && codMod == QLatin1String("55");
  const bool liquido =
      TDmTSI::UsaVlrLiqItemNFe(QString::number(I(doc_, "CODMODDOC")), p_.vlrLiqItemNFeEmpresa, T(doc_, "VLRLIQITEMNFE"));
  const Decimal descontoNota = V(doc_, "VLRDESCTOT");
  Decimal resto;
  if (!complemento) {
    QVector<Decimal> valores;
    for (const QVariantMap& it : linhas) valores << V(it, "VLRTOT");
    resto = descontoNota > Decimal() ? RestoDescontoRateio(valores, Totais().vlrtot, descontoNota) : descontoNota;
  }
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C170"));
  for (const QVariantMap& item : linhas) {
    ++contador;
    const qint64 seq = I(item, "SEQUENCIA");
    const int cfopItem = CFOPItem(item, nunota, tipmov, entsai);
    ValoresCalculados vc;
    if (!complemento) {
      vc = ValoresItem(ValoresDaLinha(item), grandeCarga_, liquido, descontoNota,
                       descontoNota > Decimal() ? Totais().vlrtot : Decimal(), resto);
    } else {
      const Decimal aliq = V(item, "ALIQICMS");
      vc.aliquota = !aliq.Zero() ? aliq.Arredonda(2)
                                 : V(item, "VLRICMS").Vezes(Decimal::Inteiro(100)).Dividido(V(item, "BASEICMS")).Arredonda(2);
      const Decimal desc = V(item, "VLRDESC") + V(item, "VLRREPRED");
      if (grandeCarga_) {
        vc.valor = V(item, "VLRTOT") + V(item, "VLRJUROS");
        vc.desconto = desc + V(item, "VLRJUROS");
      } else if (liquido) {
        vc.valor = V(item, "VLRTOT") - desc;
      } else {
        vc.valor = V(item, "VLRTOT");
        vc.desconto = desc;
      }
      vc.base = V(item, "BASEICMS_LIV");
    }
    const int l = t.Acrescenta();
    t.Define(l, "NUNOTA", nunota);
    t.Define(l, "SEQUENCIA", seq);
    t.Define(l, "USOPROD", T(item, "USOPROD"));
    t.Define(l, "NUM_ITEM", pelaSequencia ? I(item, "SEQUENCIAFISCAL") : static_cast<qint64>(contador));
    const QString codItem =
        CodigoItem(QString(), I(item, "CODPROD"), static_cast<int>(I(item, "PRODUTONFE")), T(item, "REFERENCIA"));
    t.Define(l, "COD_ITEM", codItem);
    t.Define(l, "DESCR_COMPL", complemento ? QString() : T(item, "COMPLDESC"));
    t.Define(l, "QTD", V(item, "QTDNEG"));
    t.Define(l, "UNID", T(item, "CODVOLPRO").left(2));
    t.Define(l, "VL_ITEM", vc.valor);
    totalVlItem_ += vc.valor;
    t.Define(l, "VL_DESC", vc.desconto + vc.parte);
    t.Define(l, "IND_MOV", I(item, "ATUALESTOQUE") != 0 ? QStringLiteral("0") : QStringLiteral("1"));
    const QString cst = complemento ? CstIcms(T(item, "ORIGPROD"), T(item, "CODTRIB"), 0)
                                    : CstIcms(T(item, "ORIGPROD"), T(item, "CODTRIB"), I(item, "CSOSN"));
    t.Define(l, "CST_ICMS", cst);
    t.Define(l, "CFOP", static_cast<qint64>(cfopItem));
    t.Define(l, "CODNAT", I(doc_, "CODTIPOPER"));
    t.Define(l, "VL_BC_ICMS", vc.base);
    t.Define(l, "ALIQ_ICMS", vc.aliquota);
    Decimal icms = V(item, "VLRICMS_LIV");
    static const QSet<int> semZerar{1601, 1602, 1603, 1604, 1949};
    if (!complemento && vc.base.Zero() && !semZerar.contains(cfopItem)) icms = Decimal();
    t.Define(l, "VL_ICMS", icms);
    t.Define(l, "VL_BC_ICMS_ST", V(item, "BASERETENCAO"));
    t.Define(l, "VL_ICMS_ST", V(item, "ICMSRETENCAO"));
    RemoveSTEntrada(t, l, cfopItem);
    const Decimal baseST = t.Quantia(l, "VL_BC_ICMS_ST");
    const Decimal st = t.Quantia(l, "VL_ICMS_ST");
    t.Define(l, "ALIQ_ST",
             baseST.Zero() ? Decimal() : st.Vezes(Decimal::Inteiro(100)).Dividido(baseST).Arredonda(2));
    const qint64 cstIpi = I(item, "CSTIPI");
    if (complemento) {
      t.Define(l, "CST_IPI", QStringLiteral("00"));
    } else {
      t.Define(l, "IND_APUR", p_.saldoLivQuinzIPI == QLatin1String("D") ? QStringLiteral("1") : QStringLiteral("0"));
      t.Define(l, "CST_IPI", cstIpi == -1 ? QString() : Zeros(cstIpi, 2));
    }
    t.Define(l, "COD_ENQ", QString());
    t.Define(l, "VL_BC_IPI", V(item, "BASEIPI"));
    const Decimal ipi = V(item, "VLRIPI");
    t.Define(l, "VL_IPI", ipi);
    t.Define(l, "ALIQ_IPI", complemento || !ipi.Zero() ? V(item, "ALIQIPI") : Decimal());
    PisCofins pis, cofins;
    PISCOFINSItem(nunota, seq, pis, cofins);
    DefinePisCofins(t, l, pis, cofins, seq);
    t.Define(l, "COD_CTA", QString());
    t.Define(l, "CHAVE", nunota);
    t.Define(l, "CODPROD", I(item, "CODPROD"));
    t.Define(l, "CODOBSPADRAO", I(item, "CODOBSPADRAO"));
    t.Define(l, "OBSERVACAO", conv::TextoBruto(item, "OBSERVACAO"));
    ZeraICMSRegimeEspecial(t, l);
    const int cfopC176 = cfopItem;
    const qint64 codprodItem = I(item, "CODPROD");
    t.Define(l, "CFOP", modelo_->CFOPItem(cfopItem, [&] { return CodigoExportacao(codprodItem); }));
    w_.MostraRegistro(QStringLiteral("C170"), QString::number(nunota) + QLatin1Char('/') + QString::number(contador));
    const bool lote = GravaRegistroC173(item, t, l, indEmit);
    const bool ressarcimento = GravaRegistroC176(item, t, l, cfopC176);
    if (ressarcimento || !nfePropria) {
      if (T(item, "USOPROD") == QLatin1String("S")) GravaRegistroC172(item, t, l);
      GravaRegistroC178(item, t, l);
    }
    const Decimal baseC170 = t.Quantia(l, "VL_BC_ICMS");
    const Decimal vlrctb = V(item, "VLRCTB");
    AcumulaC190(cst, static_cast<int>(std::get<qint64>(*t.Valor(l, "CFOP"))),
                t.Quantia(l, "ALIQ_ICMS"), vlrctb, baseC170,
                t.Quantia(l, "VL_ICMS"), t.Quantia(l, "VL_BC_ICMS_ST"),
                t.Quantia(l, "VL_ICMS_ST"),
                complemento ? Decimal()
                            : ValorReducaoBase(nunota, seq, 1, static_cast<int>(I(item, "CODTRIB")), baseC170 != vlrctb),
                ipi);
    // An own NF-e lists only the items the authority cannot read in it.
    if (nfePropria && !lote && !ressarcimento) t.Remove(l);
  }
}

qint64 DocumentosEFD::CodigoExportacao(qint64 codprod) {
  if (!c_.Catalog().ColumnExists(QStringLiteral("TGFPRO"), QStringLiteral("AD_CODKOVALT"))) return 0;
  return I(conv::Linha(c_, "SELECT AD_CODKOVALT FROM TGFPRO WHERE CODPROD = :P",
                       {{QStringLiteral("P"), conv::Int(codprod)}}),
           "AD_CODKOVALT");
}

void DocumentosEFD::GravaRegistroC172(const QVariantMap& item, const TabelaRegistro& c170, int linha) {
  if (T(doc_, "ENTSAI") == QLatin1String("E") || I(doc_, "CODMODDOC") != 1 ||
      !w_.RegistroGerado(QStringLiteral("C172")))
    return;
  TabelaRegistro& c130 = w_.Tabela(QStringLiteral("C130"));
  if (c130.Linhas() == 0 && w_.RegistroGerado(QStringLiteral("C130"))) {
    const int l = c130.Acrescenta();
    for (const char* c : {"VL_SERV_NT", "VL_BC_ISSQN", "VL_ISSQN", "VL_BC_IRRF"})
      c130.Define(l, QString::fromLatin1(c), Decimal());
    c130.Define(l, "VL_IRRF", V(doc_, "VLRIRF"));
    c130.Define(l, "VL_BC_PREV", V(doc_, "BASEINSS"));
    c130.Define(l, "VL_PREV", V(doc_, "VLRINSS"));
  }
  const qint64 seq = I(item, "SEQUENCIA");
  w_.MostraRegistro(QStringLiteral("C172"), QString::number(I(doc_, "NUNOTA")) + QLatin1Char('-') + QString::number(seq));
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C172"));
  for (const QVariantMap& r :
       conv::Linhas(c_, "SELECT BASEISS, VLRISS, ALIQISS FROM TGFLIS WHERE NUNOTA = :N AND SEQUENCIA = :S",
                    {{QStringLiteral("N"), conv::Int(I(doc_, "NUNOTA"))}, {QStringLiteral("S"), conv::Int(seq)}})) {
    const int l = t.Acrescenta();
    t.Define(l, "VL_BC_ISSQN", V(r, "BASEISS"));
    t.Define(l, "VL_ISSQN", V(r, "VLRISS"));
    t.Define(l, "ALIQ_ISSQN", V(r, "ALIQISS"));
    t.Define(l, "CHAVE", I(doc_, "NUNOTA"));
    t.Define(l, "NUM_ITEM", c170.TextoDe(linha, "NUM_ITEM"));
    t.Define(l, "NUNOTA", c170.TextoDe(linha, "NUNOTA"));
    t.Define(l, "SEQUENCIA", c170.TextoDe(linha, "SEQUENCIA"));
    if (c130.Linhas() > 0) {
      auto soma = [&](const char* c, Decimal mais) {
        c130.Define(0, QString::fromLatin1(c), c130.Quantia(0, QString::fromLatin1(c)) + mais);
      };
      soma(V(r, "VLRISS").Zero() ? "VL_SERV_NT" : "VL_BC_ISSQN", V(r, "BASEISS"));
      soma("VL_ISSQN", V(r, "VLRISS"));
      if (V(doc_, "VLRIRF") > Decimal()) soma("VL_BC_IRRF", V(r, "BASEISS"));
    }
  }
}

bool DocumentosEFD::GravaRegistroC173(const QVariantMap& item, const TabelaRegistro& c170, int linha,
                                      const QString& indEmit) {
  const qint64 modelo = I(doc_, "CODMODDOC");
  if ((modelo != 1 && modelo != 55) || !w_.RegistroGerado(QStringLiteral("C173")) ||
      (indEmit == QLatin1String("0") && modelo == 55) || p_.codTabPMC == 0 || I(item, "CODGENERO") != 30)
    return false;
  const qint64 nunota = I(doc_, "NUNOTA"), codprod = I(item, "CODPROD"), codemp = I(item, "CODEMP"),
               local = I(item, "CODLOCALORIG");
  const QString controle = conv::TextoBruto(item, "CONTROLE");
  w_.MostraRegistro(QStringLiteral("C173"), QString::number(nunota) + QLatin1Char('-') + T(item, "SEQUENCIA"));
  const conv::Binds chave{{QStringLiteral("P"), conv::Int(codprod)},
                          {QStringLiteral("E"), conv::Int(codemp)},
                          {QStringLiteral("L"), conv::Int(local)},
                          {QStringLiteral("C"), conv::Txt(controle)}};
  // The batch is kept at the item's location only where stock is
  // controlled by location; otherwise at location 0.
  conv::Binds chaveLote = chave;
  chaveLote[2].second = conv::Int(p_.utilizaLocal ? local : 0);
  const QString cabecalho = QStringLiteral("Nota de número único: %1.\n\rEmpresa: %2 Produto: %3 Local: %4 Controle: \"%5\",\n\r")
                                .arg(nunota)
                                .arg(codemp)
                                .arg(codprod)
                                .arg(local)
                                .arg(controle);
  const QDate fabricacao = Dia(conv::Linha(c_,
                                           "SELECT DATA FROM TGFLOT WHERE CODPROD = :P AND CODEMP = :E AND "
                                           "CODLOCAL = :L AND CONTROLE = :C AND DATA IS NOT NULL",
                                           chaveLote),
                               "DATA");
  if (!fabricacao.isValid())
    throw Exception(cabecalho + QStringLiteral("Data de fabricação do medicamento não foi encontrada."));
  const QDate validade = Dia(conv::Linha(c_,
                                         "SELECT DTVAL FROM TGFEST WHERE CODPROD = :P AND CODEMP = :E AND "
                                         "CODLOCAL = :L AND CONTROLE = :C AND DTVAL IS NOT NULL",
                                         chave),
                             "DTVAL");
  if (!validade.isValid())
    throw Exception(cabecalho + QStringLiteral("Data de validade do medicamento não foi encontrada."));
  const QDateTime dtneg = doc_.value("DTNEG").toDateTime();
  const QVariantMap tabela = conv::Linha(
      c_,
      "SELECT NUTAB, CODTABORIG FROM TGFTAB WHERE CODTAB = :T AND DTVIGOR = (SELECT MAX(DTVIGOR) FROM TGFTAB "
      "WHERE CODTAB = :T2 AND DTVIGOR <= :D)",
      {{QStringLiteral("T"), conv::Int(p_.codTabPMC)},
       {QStringLiteral("T2"), conv::Int(p_.codTabPMC)},
       {QStringLiteral("D"), conv::DataHora(dtneg)}});
  if (tabela.isEmpty())
    throw Exception(QStringLiteral("Nota de número único: %1.\n\rParâmetro CODTABPMC: %2 Data Negoc.: %3,\n\rTabela de "
                                   "preço não encontrada.")
                        .arg(nunota)
                        .arg(p_.codTabPMC)
                        .arg(dtneg.date().toString(QStringLiteral("dd/MM/yyyy"))));
  const Decimal preco = Decimal::De(RegistroDmEst::Instancia().ObtemPreco(static_cast<int>(I(tabela, "NUTAB")),
                                                                         static_cast<int>(codprod), controle,
                                                                         os::FromQDateTime(dtneg),
                                                                         static_cast<int>(local)))
                            .Arredonda(4);
  if (preco.Zero())
    throw Exception(QStringLiteral("Nota de número único: %1.\n\rParâmetro CODTABPMC: %2 Produto: %3 Local: %4 "
                                   "Controle: \"%5\",\n\rValor do preço máximo não foi encontrado.")
                        .arg(nunota)
                        .arg(p_.codTabPMC)
                        .arg(codprod)
                        .arg(local)
                        .arg(controle));
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C173"));
  const int l = t.Acrescenta();
  t.Define(l, "LOTE_MED", controle);
  t.Define(l, "QTD_ITEM", V(item, "QTDNEG"));
  t.Define(l, "DT_FAB", Ddmmyyyy(fabricacao));
  t.Define(l, "DT_VAL", Ddmmyyyy(validade));
  t.Define(l, "IND_MED", QStringLiteral("0"));
  const QString cpr = T(item, "CODCPR");
  t.Define(l, "TP_PROD", cpr.size() == 1 && cpr[0].isDigit() ? cpr : QStringLiteral(" "));
  t.Define(l, "VL_TAB_MAX", preco);
  t.Define(l, "CHAVE", nunota);
  t.Define(l, "NUM_ITEM", c170.TextoDe(linha, "NUM_ITEM"));
  t.Define(l, "NUNOTA", c170.TextoDe(linha, "NUNOTA"));
  t.Define(l, "SEQUENCIA", c170.TextoDe(linha, "SEQUENCIA"));
  return true;
}

bool DocumentosEFD::GravaRegistroC176(const QVariantMap& item, const TabelaRegistro& c170, int linha, int cfop) {
  const bool resultado = modelo_->Ativo();
  const qint64 modelo = I(doc_, "CODMODDOC");
  const auto icms = c170.Valor(linha, QStringLiteral("VL_ICMS"));
  if (cfop <= 5999 || (modelo != 1 && modelo != 55) || !w_.RegistroGerado(QStringLiteral("C176")) ||
      !(icms && std::get<Decimal>(*icms) > Decimal()))
    return resultado;
  const qint64 codprod = I(item, "CODPROD");
  const QString tipo = ImpostosProdutoEmpresa().TipoSubstProduto(codemp_, static_cast<int>(codprod));
  if (tipo == QLatin1String("N") || tipo == QLatin1String("P")) return resultado;
  const QDate dia = Dia(doc_, "DTDOC");
  const conv::Binds busca{{QStringLiteral("E"), conv::Int(codemp_)}, {QStringLiteral("P"), conv::Int(codprod)}};
  const QString entradas = QStringLiteral(
      "FROM TGFLIV LIV JOIN TGFITE ITE ON ITE.NUNOTA = LIV.NUNOTA AND ITE.SEQUENCIA = LIV.SEQUENCIA JOIN TGFCAB CAB "
      "ON CAB.NUNOTA = LIV.NUNOTA WHERE LIV.ENTSAI = 'E' AND LIV.CODEMP = :E AND LIV.EMPPARC = 'P' AND "
      "LIV.ORIGEM IN ('E', 'A') AND LIV.CODCFO NOT IN (1915, 1916, 1925, 2915, 2916, 2925, 5929, 6929) AND "
      "ITE.CODPROD = :P AND ITE.ATUALESTOQUE <> 0 AND ITE.QTDNEG <> 0 AND CAB.TIPMOV <> 'D' AND LIV.DHMOV < :D");
  auto it = c176_.find(codprod);
  // What was found is kept while no newer entry of the product comes
  // before the document's date.
  if (it != c176_.end() && it->ate < dia) {
    conv::Binds b = busca;
    b.append({QStringLiteral("D"), Inicio(dia)});
    b.append({QStringLiteral("A"), Inicio(it->ate)});
    if (conv::Linha(c_, "SELECT COUNT(*) AS N " + entradas + " AND LIV.DHMOV >= :A", b).value("N").toLongLong() > 0)
      it = c176_.end();
  }
  if (it == c176_.end()) {
    w_.MostraRegistro(QStringLiteral("C176"), QStringLiteral("Abre Entrada"));
    conv::Binds b = busca;
    b.append({QStringLiteral("D"), Inicio(dia)});
    const QList<QVariantMap> l = conv::Linhas(
        c_,
        "SELECT LIV.DHMOV, LIV.CODMODDOC, LIV.NUMNOTA, LIV.SERIENOTA, LIV.CODPARC, ITE.QTDNEG, LIV.VLRCTB, "
        "LIV.BASERETENCAO " +
            entradas + " ORDER BY LIV.DHMOV DESC, LIV.NUNOTA DESC",
        b, true);
    UltimaEntrada u;
    u.ate = dia;
    if (!l.isEmpty()) u.entrada = l.first();
    it = c176_.insert(codprod, u);
  }
  if (!it->entrada) return resultado;
  const QVariantMap& e = *it->entrada;
  const Decimal qtd = V(e, "QTDNEG");
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C176"));
  const int l = t.Acrescenta();
  t.Define(l, "COD_MOD_ULT_E", Zeros(I(e, "CODMODDOC"), 2));
  t.Define(l, "NUM_DOC_ULT_E", I(e, "NUMNOTA"));
  t.Define(l, "SER_ULT_E", T(e, "SERIENOTA"));
  t.Define(l, "DT_ULT_E", Ddmmyyyy(Dia(e, "DHMOV")));
  t.Define(l, "COD_PART_ULT_E", Zeros(I(e, "CODPARC"), 9));
  w_.IncluiParticipante(I(e, "CODPARC"));
  t.Define(l, "QUANT_ULT_E", qtd);
  t.Define(l, "VL_UNIT_ULT_E", V(e, "VLRCTB").Dividido(qtd).Arredonda(2));
  t.Define(l, "VL_UNIT_BC_ST", V(e, "BASERETENCAO").Dividido(qtd).Arredonda(2));
  t.Define(l, "CODPROD", codprod);
  t.Define(l, "SEQUENCIA", c170.TextoDe(linha, "SEQUENCIA"));
  return true;
}

void DocumentosEFD::GravaRegistroC178(const QVariantMap& item, const TabelaRegistro& c170, int linha) {
  if (T(doc_, "ENTSAI") == QLatin1String("E") || !w_.RegistroGerado(QStringLiteral("C178")) ||
      V(item, "VLRIPI").Zero() || V(item, "VLRPAUTA").Zero())
    return;
  w_.MostraRegistro(QStringLiteral("C178"));
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C178"));
  const int l = t.Acrescenta();
  t.Define(l, "CL_ENQ", QString());
  t.Define(l, "VL_UNID", V(item, "VLRPAUTA"));
  t.Define(l, "QUANT_PAD", V(item, "QTDNEG"));
  t.Define(l, "CODPROD", I(item, "CODPROD"));
  t.Define(l, "SEQUENCIA", c170.TextoDe(linha, "SEQUENCIA"));
}

}  // namespace efd
