// The detail groups at the end of an item's prod element: the import
// declarations with their additions, the customer order, the new vehicle,
// the medicine and the fuel. Each reads the current item (the first item
// of a merged group) and writes every text escaped once.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmEst.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {
namespace gruposItem {


QDate Dia(const QVariant& v) {
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
  if (v.typeId() == QMetaType::QDate) return v.toDate();
  return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}
QString DiaXML(const QVariant& v) { return Dia(v).toString(QStringLiteral("yyyy-MM-dd")); }
// A stored value written escaped (numbers and texts alike).
QString Valor(const QVariantMap& l, const char* coluna) { return TdmNFEFiscal::EscapaXML(nfexml::Txt(l, coluna)); }

}  // namespace gruposItem
}  // namespace

QString TEscritorXMLNFe::GeraDI() {
  using namespace gruposItem;
  if (!Contexto.TemDI) return QString();
  const QVariantMap& item = ItemAtual.Linha;
  const qint64 nuNota = Contexto.NuNota, seq = nfexml::Int(item, "SEQUENCIA");
  const QList<QVariantMap> dis = LinhasXML(
      QStringLiteral("declaracoesItem"),
      QStringLiteral("SELECT IDI.SEQDI, IDI.NRODOCUMENTO, IDI.DTREGISTRO, IDI.LOCDESEMBARACO, IDI.DTDESEMBARACO, "
                     "IDI.CODEXPORTADOR, UFS.UF FROM TGFIDI IDI LEFT JOIN TSIUFS UFS ON UFS.CODUF = IDI.CODUFDESEMB "
                     "WHERE IDI.NUNOTA = :NUNOTA AND IDI.SEQUENCIA = :SEQUENCIA ORDER BY IDI.SEQDI"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(seq)}});
  QString xml;
  for (const QVariantMap& di : dis) {
    xml += QStringLiteral("<DI>") + nfexml::Tag("nDI", Valor(di, "NRODOCUMENTO")) +
           nfexml::Tag("dDI", DiaXML(di.value(QStringLiteral("DTREGISTRO")))) + nfexml::Tag("xLocDesemb", Valor(di, "LOCDESEMBARACO")) +
           nfexml::Tag("UFDesemb", Valor(di, "UF")) + nfexml::Tag("dDesemb", DiaXML(di.value(QStringLiteral("DTDESEMBARACO")))) +
           nfexml::Tag("cExportador", Valor(di, "CODEXPORTADOR"));
    const QList<QVariantMap> adis = LinhasXML(
        QStringLiteral("adicoesItem"),
        QStringLiteral("SELECT SEQAD, NROADICAO, CODFABRICANTE, VLRDESC FROM TGFIAD WHERE NUNOTA = :NUNOTA AND "
                       "SEQUENCIA = :SEQUENCIA AND SEQDI = :SEQDI ORDER BY SEQAD"),
        {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
         {QStringLiteral("SEQUENCIA"), conv::Int(seq)},
         {QStringLiteral("SEQDI"), conv::Int(nfexml::Int(di, "SEQDI"))}});
    for (const QVariantMap& a : adis)
      xml += QStringLiteral("<adi>") + nfexml::Tag("nAdicao", QString::number(nfexml::Int(a, "NROADICAO"))) +
             nfexml::Tag("nSeqAdic", QString::number(nfexml::Int(a, "SEQAD"))) + nfexml::Tag("cFabricante", Valor(a, "CODFABRICANTE")) +
             nfexml::TagD2Opcional("vDescDI", nfexml::Dec(a, "VLRDESC")) + QStringLiteral("</adi>");
    xml += QStringLiteral("</DI>");
  }
  return xml;
}

void TEscritorXMLNFe::EscolhePedido(qint64 numPedidoCab, const QString& numPedido2Cab, qint64 numPedidoIte,
                                    qint64 seqPedidoIte, const QString& numPedido2Ite, const QString& seqPedido2Ite,
                                    QString& pedido, QString& itemPedido) {
  pedido.clear();
  itemPedido.clear();
  if (!numPedido2Ite.trimmed().isEmpty()) {
    pedido = numPedido2Ite.trimmed();
    itemPedido = seqPedido2Ite.trimmed();
  } else if (numPedidoIte > 0) {
    pedido = QString::number(numPedidoIte);
    itemPedido = QString::number(seqPedidoIte);
  } else if (!numPedido2Cab.trimmed().isEmpty()) {
    pedido = numPedido2Cab.trimmed();
    itemPedido = seqPedido2Ite.trimmed();
  } else if (numPedidoCab > 0) {
    pedido = QString::number(numPedidoCab);
    itemPedido = QString::number(seqPedidoIte);
  }
}

void TEscritorXMLNFe::PedidoDoItem(QString& pedido, QString& itemPedido) {
  const QVariantMap& i = ItemAtual.Linha;
  const db::Query& cab = *nfe_.queTGFCAB;
  EscolhePedido(conv::Inteiro(cab, "NUMPEDIDO"), conv::Texto(cab, "NUMPEDIDO2"), nfexml::Int(i, "NUMPEDIDO"),
                nfexml::Int(i, "SEQPEDIDO"), nfexml::Txt(i, "NUMPEDIDO2"), nfexml::Txt(i, "SEQPEDIDO2"), pedido, itemPedido);
  if (!pedido.isEmpty()) return;
  const QList<QVariantMap> origens = LinhasXML(
      QStringLiteral("pedidoItem"),
      QStringLiteral("SELECT CAB.NUMNOTA, CAB.NUMPEDIDO AS NUMPEDIDOCAB, CAB.NUMPEDIDO2 AS NUMPEDIDO2CAB, "
                     "ITE.NUMPEDIDO, ITE.NUMPEDIDO2, ITE.SEQPEDIDO, ITE.SEQPEDIDO2, VAR.SEQUENCIAORIG FROM TGFVAR VAR "
                     "JOIN TGFITE ITE ON ITE.NUNOTA = VAR.NUNOTAORIG AND ITE.SEQUENCIA = VAR.SEQUENCIAORIG "
                     "JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTAORIG WHERE VAR.NUNOTA = :NUNOTA AND "
                     "VAR.SEQUENCIA = :SEQUENCIA AND VAR.NUNOTAORIG <> VAR.NUNOTA AND COALESCE(ITE.USOPROD, ' ') <> 'S' "
                     "ORDER BY VAR.NUNOTAORIG, VAR.SEQUENCIAORIG"),
      {{QStringLiteral("NUNOTA"), conv::Int(Contexto.NuNota)},
       {QStringLiteral("SEQUENCIA"), conv::Int(nfexml::Int(i, "SEQUENCIA"))}});
  if (origens.isEmpty()) return;
  const QVariantMap& o = origens.first();
  EscolhePedido(nfexml::Int(o, "NUMPEDIDOCAB"), nfexml::Txt(o, "NUMPEDIDO2CAB"), nfexml::Int(o, "NUMPEDIDO"), nfexml::Int(o, "SEQPEDIDO"),
                nfexml::Txt(o, "NUMPEDIDO2"), nfexml::Txt(o, "SEQPEDIDO2"), pedido, itemPedido);
  if (pedido.isEmpty() && nfexml::Int(o, "NUMNOTA") > 0) {
    pedido = QString::number(nfexml::Int(o, "NUMNOTA"));
    itemPedido = QString::number(nfexml::Int(o, "SEQUENCIAORIG"));
  }
}

QString TEscritorXMLNFe::GeraPedidoItem() {
  if (!nfe_.Leiaute2()) return QString();
  QString pedido, item;
  PedidoDoItem(pedido, item);
  const QString xPed = TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<xPed>%s</xPed>"), pedido);
  if (xPed.isEmpty()) return QString();
  return xPed + TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<nItemPed>%s</nItemPed>"), item);
}

QList<QVariantMap> TEscritorXMLNFe::VeiculosProduto(qint64 codProd) {
  return LinhasXML(QStringLiteral("veiculoProduto"),
                   QStringLiteral("SELECT VEI.* FROM TGFVEI VEI WHERE VEI.CODPROD = :CODPROD ORDER BY VEI.CODVEICULO"),
                   {{QStringLiteral("CODPROD"), conv::Int(codProd)}});
}

QStringList TEscritorXMLNFe::GruposEspecificosItem(const QVariantMap& item) {
  const qint64 codProd = nfexml::Int(item, "CODPROD");
  const QVariantMap& produto = Contexto.Produtos.value(codProd);
  QStringList grupos;
  if (conv::Texto(*nfe_.queTGFTOP, "GERARTAGJNFE") == QLatin1String("S") && !VeiculosProduto(codProd).isEmpty())
    grupos << QStringLiteral("veicProd");
  if (ProdutoEhMedicamento(produto)) grupos << QStringLiteral("med");
  if (nfexml::Int(produto, "CODANP") != 0) grupos << QStringLiteral("comb");
  return grupos;
}

QString TEscritorXMLNFe::GeraVeicProd() {
  using namespace gruposItem;
  if (conv::Texto(*nfe_.queTGFTOP, "GERARTAGJNFE") != QLatin1String("S")) return QString();
  const QVariantMap& i = ItemAtual.Linha;
  const QList<QVariantMap> veiculos = VeiculosProduto(nfexml::Int(i, "CODPROD"));
  if (veiculos.isEmpty()) return QString();
  const QVariantMap& v = veiculos.first();
  const QVariantMap& produto = Contexto.Produtos.value(nfexml::Int(i, "CODPROD"));
  const bool l2 = nfe_.Leiaute2();
  QString xml = QStringLiteral("<veicProd>") +
                nfexml::Tag("tpOp", TdmNFEFiscal::EscapaXML(conv::Texto(*nfe_.queTGFCAB, "TIPOPTAGJNFE"))) +
                nfexml::Tag("chassi", Valor(v, "CHASSIS")) +
                nfexml::Tag("cCor", TdmNFEFiscal::EscapaXML(nfexml::Txt(v, "CORFAB").left(4))) +
                nfexml::Tag("xCor", Valor(v, "COR")) + nfexml::Tag("pot", Valor(v, "CAPPOTCIL")) +
                nfexml::Tag(l2 ? "cilin" : "CM3", Valor(v, "POTENCIA")) +
                nfexml::Tag("pesoL", nfexml::Dec(produto, "PESOLIQ").Arredonda(3).Texto(3)) +
                nfexml::Tag("pesoB", nfexml::Dec(produto, "PESOBRUTO").Arredonda(3).Texto(3)) +
                nfexml::Tag("nSerie", Valor(v, "SERIAL")) +
                nfexml::Tag("tpComb", l2 ? IntToStrZero(nfexml::Int(v, "TIPOCOMBUST"), 2) : Valor(v, "COMBUSTIVEL")) +
                nfexml::Tag("nMotor", Valor(v, "NUMMOTOR")) + nfexml::Tag(l2 ? "CMT" : "CMKG", Valor(v, "CMKG")) +
                nfexml::Tag("dist", Valor(v, "DISTEIXOS"));
  if (!l2) xml += TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<RENAVAM>%s</RENAVAM>"), nfexml::Txt(v, "RENAVAM"));
  xml += nfexml::Tag("anoMod", Valor(v, "ANOMOD")) + nfexml::Tag("anoFab", Valor(v, "ANOFABRIC")) + nfexml::Tag("tpPint", Valor(v, "TIPINT")) +
         nfexml::Tag("tpVeic", Valor(v, "TIPVEI")) + nfexml::Tag("espVeic", Valor(v, "ESPVEI")) + nfexml::Tag("VIN", Valor(v, "CONDVIN")) +
         nfexml::Tag("condVeic", Valor(v, "CONDVEI")) + nfexml::Tag("cMod", Valor(v, "CODMARCAMOD"));
  if (l2)
    xml += nfexml::Tag("cCorDENATRAN", IntToStrZero(nfexml::Int(v, "CORDENATRAN"), 2)) + nfexml::Tag("lota", Valor(v, "MAXLOTACAO")) +
           nfexml::Tag("tpRest", Valor(v, "RESTRICAO"));
  return xml + QStringLiteral("</veicProd>");
}

QDate TEscritorXMLNFe::DataEstoqueLote(qint64 codEmp, qint64 codProd, const QString& coluna, const QString& controle,
                                       qint64 codLocal) {
  using namespace gruposItem;
  // Only the stock row's date columns are read.
  if (coluna != QLatin1String("DTVAL") && coluna != QLatin1String("DTFABRICACAO")) return QDate();
  const QList<QVariantMap> l = LinhasXML(
      QStringLiteral("estoqueLote") + coluna,
      QStringLiteral("SELECT %1 AS DATA FROM TGFEST WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD AND CODLOCAL = "
                     ":CODLOCAL AND CONTROLE = :CONTROLE AND %1 IS NOT NULL")
          .arg(coluna),
      {{QStringLiteral("CODEMP"), conv::Int(codEmp)},
       {QStringLiteral("CODPROD"), conv::Int(codProd)},
       {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
       {QStringLiteral("CONTROLE"), conv::Txt(controle)}});
  return l.isEmpty() ? QDate() : Dia(l.first().value(QStringLiteral("DATA")));
}

QDate TEscritorXMLNFe::DataFabricacaoLote(qint64 codProd, qint64 codEmp, const QString& controle, qint64 codLocal) {
  using namespace gruposItem;
  const QList<QVariantMap> l = LinhasXML(
      QStringLiteral("fabricacaoLote"),
      QStringLiteral("SELECT DATA FROM TGFLOT WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL "
                     "AND CONTROLE = :CONTROLE AND DATA IS NOT NULL ORDER BY TITULO"),
      {{QStringLiteral("CODPROD"), conv::Int(codProd)},
       {QStringLiteral("CODEMP"), conv::Int(codEmp)},
       {QStringLiteral("CODLOCAL"), conv::Int(LotePorLocal ? codLocal : 0)},
       {QStringLiteral("CONTROLE"), conv::Txt(controle)}});
  const QDate d = l.isEmpty() ? QDate() : Dia(l.first().value(QStringLiteral("DATA")));
  if (d.isValid()) return d;
  return DataEstoqueLote(codEmp, codProd, QStringLiteral("DTFABRICACAO"), controle, codLocal);
}

QString TEscritorXMLNFe::GeraMed() {
  using namespace gruposItem;
  if (!ProdutoMedicamento()) return QString();
  const QVariantMap& i = ItemAtual.Linha;
  const qint64 codProd = nfexml::Int(i, "CODPROD"), codEmp = conv::Inteiro(*nfe_.queTGFCAB, "CODEMP");
  const qint64 codLocal = nfexml::Int(i, "CODLOCALORIG");
  const QString controle = i.value(QStringLiteral("CONTROLE")).toString();
  // A batch without its dates is refused: no made-up date on the document.
  auto data = [&](const QDate& d, const QString& qual) {
    if (!d.isValid())
      throw Exception(QStringLiteral("Produto %1, lote \"%2\": o lote não tem data de %3 para a NF-e.")
                          .arg(codProd)
                          .arg(controle.trimmed(), qual));
    return d.toString(QStringLiteral("yyyy-MM-dd"));
  };
  const QString dFab = data(DataFabricacaoLote(codProd, codEmp, controle, codLocal), QStringLiteral("fabricação"));
  const QString dVal =
      data(DataEstoqueLote(codEmp, codProd, QStringLiteral("DTVAL"), controle, codLocal), QStringLiteral("validade"));
  const TDateTime dtNeg = nfe_.queTGFCAB->FieldByName(QStringLiteral("DTNEG")).AsDateTime();
  const QList<QVariantMap> versao = LinhasXML(
      QStringLiteral("tabelaPMC"),
      QStringLiteral("SELECT T1.NUTAB, T1.CODTABORIG FROM TGFTAB T1 WHERE T1.CODTAB = :CODTAB AND T1.DTVIGOR = "
                     "(SELECT MAX(T2.DTVIGOR) FROM TGFTAB T2 WHERE T2.CODTAB = :CODTAB AND T2.DTVIGOR <= :DTVIGOR)"),
      {{QStringLiteral("CODTAB"), conv::Int(nfe_.Config.CodTabPMC)},
       {QStringLiteral("DTVIGOR"), conv::DataHora(dtNeg)}});
  nfexml::Decimal pmc;
  if (!versao.isEmpty())
    pmc = nfexml::Decimal::De(RegistroDmEst::Instancia().ObtemPreco(static_cast<int>(nfexml::Int(versao.first(), "NUTAB")),
                                                             static_cast<int>(codProd), controle, dtNeg,
                                                             static_cast<int>(codLocal)))
              .Arredonda(4);
  return QStringLiteral("<med>") + nfexml::Tag("nLote", TdmNFEFiscal::EscapaXML(controle)) +
         nfexml::Tag("qLote", ItemAtual.Quantidade.Trunca(3).Texto(3)) + nfexml::Tag("dFab", dFab) +
         nfexml::Tag("dVal", dVal) + nfexml::Tag("vPMC", nfexml::D2(pmc)) + QStringLiteral("</med>");
}

QString TEscritorXMLNFe::GeraComb() {
  const QVariantMap& i = ItemAtual.Linha;
  const QVariantMap& produto = Contexto.Produtos.value(nfexml::Int(i, "CODPROD"));
  const qint64 anp = nfexml::Int(produto, "CODANP");
  if (anp == 0) return QString();
  QString xml =
      QStringLiteral("<comb>") + nfexml::Tag("cProdANP", IntToStrZero(anp, 9)) +
      TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<CODIF>%s</CODIF>"), nfexml::Txt(produto, "CODAUTCODIF"));
  if (!ItemAtual.QtdFat.Zero()) xml += nfexml::Tag("qTemp", nfexml::D4(ItemAtual.QtdFat));
  const qint64 seq = nfexml::Int(i, "SEQUENCIA");
  if (nfe_.Leiaute2()) {
    xml += nfexml::Tag("UFCons", TdmNFEFiscal::EscapaXML(nfexml::Txt(Contexto.Parceiro, "ESTADO")));
  } else {
    const nfexml::TImpostoItem icms = AbreImpostosItem(seq, 1, 0, false);
    const nfexml::TImpostoItem st = AbreImpostosItem(seq, 2, 0, false);
    xml += QStringLiteral("<ICMSComb>") + nfexml::Tag("vBCICMS", nfexml::D2(icms.BaseRed)) + nfexml::Tag("vICMS", nfexml::D2(icms.Valor)) +
           nfexml::Tag("vBCICMSST", nfexml::D2(st.BaseRed)) + nfexml::Tag("vICMSST", nfexml::D2(st.Valor)) +
           QStringLiteral("</ICMSComb><ICMSInter>") + nfexml::Tag("vBCICMSSTDest", nfexml::D2(ItemAtual.BaseSTUFDest)) +
           nfexml::Tag("vICMSSTDest", nfexml::D2(ItemAtual.ICMSUFDest)) + QStringLiteral("</ICMSInter>");
  }
  return xml + QStringLiteral("</comb>");
}
