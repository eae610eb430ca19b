// The groups after the items of the NFe element: the totals, the transport
// with carrier, vehicle and volumes, the billing, the additional
// information and the export. They read the loaded note, its company,
// operation type and partner, and the running totals of the items.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/db/Query.h"

namespace {
namespace totaisTransporte {


// The header's amount of that column (zero when empty).
nfexml::Decimal Cab(const db::Query& cab, const char* coluna) { return conv::Quantia(cab, coluna); }
// A header text column that may be missing from the table.
QString TextoOpcional(const db::Query& cab, const char* coluna) {
  // FindField returns null for a column the table lacks, which gives an empty text here. Callers
  // can therefore treat a missing column and a blank one alike.
  const db::Field* f = cab.FindField(QString::fromLatin1(coluna));
  return f ? f->AsString().trimmed() : QString();
}
// "#,##0.00" with a comma as the decimal separator and points in thousands.
QString NumeroBR(nfexml::Decimal v) {
  // Formatting with two fixed decimals guarantees the decimal point that the lines below search
  // for. As an example, -1234567.891 becomes -1.234.567,89; the sign is set aside first so that it
  // does not count as a digit.
  const QString t = v.Arredonda(2).Texto(2);
  const bool negativo = t.startsWith(QLatin1Char('-'));
  QString inteiro = t.mid(negativo ? 1 : 0, t.indexOf(QLatin1Char('.')) - (negativo ? 1 : 0));
  const QString casas = t.mid(t.indexOf(QLatin1Char('.')) + 1);
  // Works from right to left, so an inserted point does not shift the positions still to come:
  // 1234567 gets points at 4 and then at 1. Stopping above 0 avoids a leading point in a number
  // such as 123.
  for (qsizetype i = inteiro.size() - 3; i > 0; i -= 3) inteiro.insert(i, QLatin1Char('.'));
  return (negativo ? QStringLiteral("-") : QString()) + inteiro + QLatin1Char(',') + casas;
}
// The 2000 characters of infAdFisco.
constexpr int kLimiteFisco = 2000;

}  // namespace totaisTransporte
}  // namespace

// Must run after all det elements, because both groups read the running totals that the items have
// filled.
QString TEscritorXMLNFe::GeraTotal() {
  return QStringLiteral("<total>") + GeraICMSTot() + GeraISSQNTot() + QStringLiteral("</total>");
}

// Combines two sources: products and most taxes come from the running totals of the items, while
// freight, insurance, IPI, other expenses and the note value come from the header. The note value
// is copied, not calculated from the other amounts.
QString TEscritorXMLNFe::GeraICMSTot() {
  using namespace totaisTransporte;
  const db::Query& cab = *nfe_.queTGFCAB;
  nfexml::Decimal vProd, vDesc;
  const nfexml::Decimal descNota = Cab(cab, "VLRDESCTOT");
  // Joins the discounts given on the header, for products and services, with those accumulated
  // item by item.
  const nfexml::Decimal descontos = descNota + Cab(cab, "VLRDESCSERV") + Totais.DescontoProdutos + Totais.DescontoServicos;
  // These three cases follow the ones in GeraProd and must be chosen by the same tests, otherwise
  // the totals would not agree with the items. Here the interest is already inside both the
  // product value and the item discounts.
  if (MarcaJurosItens) {
    vProd = Totais.Produtos;
    vDesc = descontos;
  } else if (TDmTSI::UsaVlrLiqItemNFe(dm_.CodModDocGov(static_cast<int>(conv::Inteiro(*nfe_.queTGFTOP, "CODMODDOC"))),
                                      nfexml::Txt(Contexto.Empresa, "VLRLIQITEMNFE"),
                                      conv::Texto(cab, "VLRLIQITEMNFE"))) {
    vProd = Totais.Produtos - Totais.DescontoProdutos;
    // In net mode the item values already have their own discounts taken off, so only the discount
    // of the header remains to be shown.
    vDesc = descNota;
  } else {
    vProd = Totais.Produtos;
    vDesc = descontos;
  }
  // With TIPFRETE equal to N the freight is written as zero, even when the header holds an amount.
  const nfexml::Decimal vFrete = conv::Texto(cab, "TIPFRETE") == QLatin1String("N") ? nfexml::Decimal() : Cab(cab, "VLRFRETE");
  const nfexml::Decimal vOutro = Cab(cab, "VLRDESTAQUE") + Cab(cab, "VLRJURO") + Cab(cab, "VLREMB");
  auto d2 = [](nfexml::Decimal v) { return nfexml::D2(v.Arredonda(4)); };
  return QStringLiteral("<ICMSTot>") + nfexml::Tag("vBC", d2(Totais.BaseICMS)) + nfexml::Tag("vICMS", d2(Totais.ICMS)) +
         nfexml::Tag("vBCST", d2(Totais.BaseST)) + nfexml::Tag("vST", d2(Totais.ST)) + nfexml::Tag("vProd", d2(vProd)) +
         nfexml::Tag("vFrete", d2(vFrete)) + nfexml::Tag("vSeg", d2(Cab(cab, "VLRSEG"))) + nfexml::Tag("vDesc", d2(vDesc)) +
         nfexml::Tag("vII", d2(Totais.II)) + nfexml::Tag("vIPI", d2(Cab(cab, "VLRIPI"))) + nfexml::Tag("vPIS", d2(Totais.PIS)) +
         nfexml::Tag("vCOFINS", d2(Totais.COFINS)) + nfexml::Tag("vOutro", d2(vOutro)) + nfexml::Tag("vNF", d2(Cab(cab, "VLRNOTA"))) +
         QStringLiteral("</ICMSTot>");
}

// Leaves the group out when the note has no net service value or no ISS. The base and the tax come
// from the header; PIS and COFINS of services come from the running totals.
QString TEscritorXMLNFe::GeraISSQNTot() {
  using namespace totaisTransporte;
  const db::Query& cab = *nfe_.queTGFCAB;
  const nfexml::Decimal servicos = nfexml::Dec(Contexto.TotIte, "VLRTOTLIQ_SERV");
  if (servicos.Zero() || Cab(cab, "VLRISS").Zero()) return QString();
  nfexml::Decimal vServ = Totais.Servicos;
  // In net mode vServ loses both the item discounts and the service discount of the header: 1000
  // of services with 50 and 30 of discount gives 920. With interest in the items the gross value
  // is kept.
  if (!MarcaJurosItens &&
      TDmTSI::UsaVlrLiqItemNFe(dm_.CodModDocGov(static_cast<int>(conv::Inteiro(*nfe_.queTGFTOP, "CODMODDOC"))),
                               nfexml::Txt(Contexto.Empresa, "VLRLIQITEMNFE"), conv::Texto(cab, "VLRLIQITEMNFE")))
    vServ = Totais.Servicos - Totais.DescontoServicos - Cab(cab, "VLRDESCSERV");
  return QStringLiteral("<ISSQNtot>") + nfexml::Tag("vServ", nfexml::D2(vServ.Arredonda(4))) +
         nfexml::Tag("vBC", nfexml::D2(Cab(cab, "BASEISS"))) + nfexml::Tag("vISS", nfexml::D2(Cab(cab, "VLRISS"))) +
         nfexml::TagD2Opcional("vPIS", Totais.PISServicos) + nfexml::TagD2Opcional("vCOFINS", Totais.COFINSServicos) +
         QStringLiteral("</ISSQNtot>");
}

// Translates the freight letter of the header into the NF-e code: 0 for the sender's account, 2
// for third parties, 9 for no freight. Anything else, an empty field included, becomes 1, the
// recipient's account.
int TEscritorXMLNFe::ModalidadeFrete(const QString& cifFob) {
  const QString c = cifFob.trimmed();
  if (c == QLatin1String("C")) return 0;
  if (c == QLatin1String("T")) return 2;
  if (c == QLatin1String("S")) return 9;
  return 1;
}

// modFrete is written for every note; the carrier, vehicle and volume groups after it can each
// come back empty.
QString TEscritorXMLNFe::GeraTransp() {
  return QStringLiteral("<transp>") +
         QStringLiteral("<modFrete>%1</modFrete>").arg(ModalidadeFrete(conv::Texto(*nfe_.queTGFCAB, "CIF_FOB"))) +
         GeraTransporta() + GeraVeicTransp() + GeraVol() + QStringLiteral("</transp>");
}

// Returns nothing when the note names no carrier or the partner's row is not found, so the
// transport group can exist without one.
QString TEscritorXMLNFe::GeraTransporta() {
  const qint64 codParc = conv::Inteiro(*nfe_.queTGFCAB, "CODPARCTRANSP");
  if (codParc == 0) return QString();
  const QVariantMap t = ParceiroXML(codParc);
  if (t.isEmpty()) return QString();
  QString xml = QStringLiteral("<transporta>");
  // Stays empty for an individual, which later suppresses both the IE and the UF tag.
  QString ie;
  if (nfexml::Txt(t, "TIPPESSOA") == QLatin1String("F")) {
    xml += nfexml::Tag("CPF", TdmNFEFiscal::EscapaXML(nfexml::Txt(t, "CGC_CPF")));
  } else {
    xml += nfexml::Tag("CNPJ", TdmNFEFiscal::EscapaXML(nfexml::Txt(t, "CGC_CPF")));
    ie = TdmNFEFiscal::FormataIE(nfexml::Txt(t, "IDENTINSCESTAD"), QStringLiteral("TRANSP"));
  }
  xml += nfexml::Tag("xNome", TdmNFEFiscal::EscapaXML(nfexml::Txt(t, "RAZAOSOCIAL")));
  xml += TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<IE>%s</IE>"), ie);
  // Builds street type, street name and number in one line, such as RUA DAS FLORES N. 10. The trim
  // at the end removes the leading blank left by an empty street type.
  QString endereco = nfexml::Txt(t, "TIPO") + QLatin1Char(' ') +
                     TdmNFEFiscal::LimpaTextoCodigo(nfexml::Int(t, "CODEND"), nfexml::Txt(t, "NOMEEND")) +
                     QStringLiteral(" N. ") + TdmNFEFiscal::EscapaXML(nfexml::Txt(t, "NUMEND"));
  // The complement only when there is one: no blank at the end of the tag.
  const QString complemento = TdmNFEFiscal::EscapaXML(nfexml::Txt(t, "COMPLEMENTO"));
  if (!complemento.isEmpty()) endereco += QLatin1Char(' ') + complemento;
  xml += nfexml::Tag("xEnder", endereco.trimmed());
  xml += nfexml::Tag("xMun", TdmNFEFiscal::LimpaTextoCodigo(nfexml::Int(t, "CODCID"), nfexml::Txt(t, "NOMECID")));
  // The state is written only together with the state registration.
  if (!ie.isEmpty()) xml += nfexml::Tag("UF", TdmNFEFiscal::EscapaXML(nfexml::Txt(t, "ESTADO")));
  return xml + QStringLiteral("</transporta>");
}

// The plate decides: without it the whole vehicle group is omitted, even if a state or an RNTC was
// found.
QString TEscritorXMLNFe::GeraVeicTransp() {
  QString uf, placa, antt;
  nfe_.DadosVeiculo(uf, placa, antt);
  if (placa.isEmpty()) return QString();
  return QStringLiteral("<veicTransp>") + nfexml::Tag("placa", TdmNFEFiscal::EscapaXML(placa)) +
         nfexml::Tag("UF", TdmNFEFiscal::EscapaXML(uf)) +
         TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<RNTC>%s</RNTC>"), antt) + QStringLiteral("</veicTransp>");
}

// A weight typed on the header wins; a zero one is replaced by the sum from the items. Gross and
// net are decided separately, so one may be typed and the other calculated.
void TEscritorXMLNFe::CalculaPesos() {
  using namespace totaisTransporte;
  PesoBrutoNota = Cab(*nfe_.queTGFCAB, "PESOBRUTO");
  if (PesoBrutoNota.Zero()) PesoBrutoNota = Totais.PesoBruto;
  PesoLiquidoNota = Cab(*nfe_.queTGFCAB, "PESO");
  if (PesoLiquidoNota.Zero()) PesoLiquidoNota = Totais.PesoLiquido;
}

// Calculates the weights first, as the tags below read them from the members that CalculaPesos
// fills.
QString TEscritorXMLNFe::GeraVol() {
  using namespace totaisTransporte;
  const db::Query& cab = *nfe_.queTGFCAB;
  CalculaPesos();
  // With a package unit configured, the quantities of the items are counted instead of the
  // header's volumes.
  const nfexml::Decimal contagem = nfe_.Config.UnidadePacote.isEmpty() ? Cab(cab, "QTDVOL") : Totais.Quantidade;
  // The zero test is made on the rounded number, so a count of 0.4 produces no tag rather than a
  // zero.
  const QString qVol = contagem.Arredonda(0).Zero() ? QString() : nfexml::Tag("qVol", contagem.Arredonda(0).Texto(0));
  // Without a volume count the outcome depends on the negotiation date. From the cut-off on, the
  // whole group is dropped, including species, brand, weights and seals; a company in production
  // reaches that cut-off one month later. Earlier notes still get the group with whatever tags
  // remain.
  if (qVol.isEmpty()) {
    const QDate dtNeg = os::ToQDateTime(cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime()).date();
    const bool producao = nfexml::Txt(Contexto.Empresa, "NFE") == QLatin1String("1");
    if (dtNeg >= QDate(2012, 10, 1) && (!producao || dtNeg >= QDate(2012, 11, 1))) return QString();
  }
  QString vol =
      qVol + TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<esp>%s</esp>"), TextoOpcional(cab, "VOLUME")) +
      TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<marca>%s</marca>"), TextoOpcional(cab, "MARCA")) +
      TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<nVol>%s</nVol>"), TextoOpcional(cab, "NUMERACAOVOLUMES"));
  // Rounding to three decimals before the test keeps a weight such as 0.0004 from being written as
  // 0.000.
  if (!PesoLiquidoNota.Arredonda(3).Zero()) vol += nfexml::Tag("pesoL", PesoLiquidoNota.Arredonda(3).Texto(3));
  if (!PesoBrutoNota.Arredonda(3).Zero()) vol += nfexml::Tag("pesoB", PesoBrutoNota.Arredonda(3).Texto(3));
  const QString lacres = TdmNFEFiscal::EscapaXML(TextoOpcional(cab, "LACRES"));
  if (!lacres.isEmpty()) vol += QStringLiteral("<lacres>") + nfexml::Tag("nLacre", lacres) + QStringLiteral("</lacres>");
  return vol.isEmpty() ? QString() : QStringLiteral("<vol>") + vol + QStringLiteral("</vol>");
}

// Writes the invoice and its instalments from the financial titles of the note. No title means no
// billing group at all.
QString TEscritorXMLNFe::GeraCobr() {
  const db::Query& cab = *nfe_.queTGFCAB;
  QString naturezas;
  const QList<qint64> fora = nfe_.NaturezasTitulosForaNota();
  // The condition is added only for a non-empty list, as NOT IN with empty parentheses is invalid
  // SQL. Once it applies, titles with a null CODNAT are left out too, because the comparison is
  // then unknown.
  if (!fora.isEmpty()) {
    QStringList l;
    for (qint64 n : fora) l << QString::number(n);
    naturezas = QStringLiteral(" AND FIN.CODNAT NOT IN (%1)").arg(l.join(QLatin1Char(',')));
  }
  // The name given to the query includes the excluded natures, so queries with different filters
  // do not share a name. The explicit null test on DESDOBDUPL is needed, since NOT IN alone would
  // reject null values.
  const QList<QVariantMap> titulos = LinhasXML(
      QStringLiteral("titulos") + naturezas,
      QStringLiteral("SELECT TIT.INDTIT, FIN.NUFIN, FIN.DESDOBRAMENTO, FIN.VLRDESDOB, FIN.DTVENC FROM TGFFIN FIN, "
                     "TGFTIT TIT WHERE FIN.NUNOTA = :NUNOTA AND FIN.CODEMP = :CODEMP AND FIN.CODTIPTIT = "
                     "TIT.CODTIPTIT AND (FIN.DESDOBDUPL IS NULL OR FIN.DESDOBDUPL NOT IN ('F', 'K')) AND "
                     "FIN.VLRDESDOB > 0") +
          naturezas + QStringLiteral(" ORDER BY TIT.INDTIT, FIN.DTVENC, FIN.NUFIN"),
      {{QStringLiteral("NUNOTA"), conv::Int(conv::Inteiro(cab, "NUNOTA"))},
       {QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(cab, "CODEMP"))}});
  if (titulos.isEmpty()) return QString();
  const qint64 numNota = conv::Inteiro(cab, "NUMNOTA");
  const nfexml::Decimal vlrNota = conv::Quantia(cab, "VLRNOTA");
  QString xml = QStringLiteral("<cobr><fat>") + nfexml::Tag("nFat", QString::number(numNota)) +
                nfexml::TagD2Opcional("vOrig", vlrNota) + nfexml::TagD2Opcional("vLiq", vlrNota) +
                QStringLiteral("</fat>");
  // The instalments are written only while DetalhaDuplicatas is off; with it on, the group
  // consists of the invoice alone.
  if (!nfe_.Config.DetalhaDuplicatas) {
    int posicao = 0;
    for (const QVariantMap& t : titulos) {
      const QVariant venc = t.value(QStringLiteral("DTVENC"));
      const QDate d = venc.typeId() == QMetaType::QDateTime ? venc.toDateTime().date() : venc.toDate();
      // The number joins the note, padded to nine digits, and the position of the title: the
      // second title of note 1234 is 000001234-02. Positions follow the ORDER BY of the query, so
      // the same titles receive the same numbers again.
      xml += QStringLiteral("<dup>") + nfexml::Tag("nDup", IntToStrZero(numNota, 9) + QLatin1Char('-') + IntToStrZero(++posicao, 2)) +
             nfexml::Tag("dVenc", d.toString(QStringLiteral("yyyy-MM-dd"))) + nfexml::Tag("vDup", nfexml::D2(nfexml::Dec(t, "VLRDESDOB"))) +
             QStringLiteral("</dup>");
    }
  }
  return xml + QStringLiteral("</cobr>");
}

// Collects the standard observation of the header and then those of the items, with line breaks
// replaced by the configured separator. The text is returned unescaped; GeraInfAdic escapes it.
QString TEscritorXMLNFe::ObservacoesPadrao() {
  if (!nfe_.Config.ObservacaoPadrao) return QString();
  const QString& sep = nfe_.Config.SeparadorInformacoes;
  QString texto;
  const qint64 codObs = conv::Inteiro(*nfe_.queTGFCAB, "CODOBSPADRAO");
  if (codObs != 0 && nfe_.ExisteObservacao(codObs)) {
    const QString obs = dm_.dba
                            .SelectValue(QStringLiteral("SELECT OBSERVACAO FROM TGFOBS WHERE CODOBSPADRAO = :CODOBS"),
                                         {{QStringLiteral("CODOBS"), conv::Int(codObs)}})
                            .toString();
    // The pattern tries the two-character break first, so it counts as one break and leaves no
    // empty line in between. Here every line is followed by the separator, the last one too.
    for (const QString& linha : obs.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) texto += linha + sep;
  }
  // Selecting from TGFOBS with the codes in a subquery returns each observation once, however many
  // items refer to it.
  const QList<QVariantMap> itens = LinhasXML(
      QStringLiteral("observacoesItens"),
      QStringLiteral("SELECT OBS.CODOBSPADRAO, OBS.OBSERVACAO FROM TGFOBS OBS WHERE OBS.CODOBSPADRAO <> 0 AND "
                     "OBS.CODOBSPADRAO IN (SELECT DISTINCT CODOBSPADRAO FROM TGFITE WHERE NUNOTA = :NUNOTA) "
                     "ORDER BY OBS.CODOBSPADRAO"),
      conv::Nota(conv::Inteiro(*nfe_.queTGFCAB, "NUNOTA")));
  QStringList linhas;
  for (const QVariantMap& o : itens)
    linhas << o.value(QStringLiteral("OBSERVACAO")).toString().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  for (int i = 0; i < linhas.size(); ++i) {
    texto += linhas[i];
    // When the complement shares the tax field, the last line gets no separator: lines A and B
    // with a semicolon give A;B instead of A;B; as otherwise.
    if (!(nfe_.Config.ComplementoFisco && i == linhas.size() - 1)) texto += sep;
  }
  return texto;
}

// Splits the text into what fits the tax field and the rest for the complementary field; nothing
// is lost. The text must already be escaped, because the limit is applied to the characters as
// they will be written.
QPair<QString, QString> TEscritorXMLNFe::DivideInformacoes(const QString& texto) {
  using namespace totaisTransporte;
  if (texto.size() <= kLimiteFisco) return {texto, QString()};
  qsizetype corte = kLimiteFisco;
  // An entity that starts before the cut and ends after it goes whole to
  // the second part.
  const qsizetype e = texto.lastIndexOf(QLatin1Char('&'), kLimiteFisco - 1);
  if (e >= 0) {
    const qsizetype fim = texto.indexOf(QLatin1Char(';'), e);
    // An entity &amp; that starts at position 1998 ends at 2002, beyond the limit, so the cut
    // moves back to 1998. One that ends at 1999 fits, and the cut stays at 2000. When no semicolon
    // follows, the search gives -1 and the cut does not move.
    if (fim >= kLimiteFisco) corte = e;
  }
  return {texto.left(corte), texto.mid(corte)};
}

// Gathers the standard observations, the note's own observation and the text of the document
// model, and adds the extra fields for packages and the previous ST base. Each part is escaped
// before the split, as DivideInformacoes requires.
QString TEscritorXMLNFe::GeraInfAdic() {
  using namespace totaisTransporte;
  const QString fisco = TdmNFEFiscal::EscapaXML(ObservacoesPadrao().trimmed());
  QString complemento;
  const QString obsNota = conv::Texto(*nfe_.queTGFCAB, "OBSERVACAO");
  if (nfe_.Config.ObservacaoNota && !obsNota.isEmpty())
    complemento = TdmNFEFiscal::EscapaXML(obsNota) + nfe_.Config.SeparadorInformacoes;
  complemento = (complemento + TdmNFEFiscal::EscapaXML(nfe_.TextoModeloDocumento())).trimmed();
  QString infAdFisco, infCpl;
  // With ComplementoFisco on, both texts fill the tax field first and only the excess goes to
  // infCpl. With it off, each text has its own field and no cut is made.
  if (nfe_.Config.ComplementoFisco) {
    const auto partes = DivideInformacoes(fisco + complemento);
    infAdFisco = partes.first;
    infCpl = partes.second;
  } else {
    infAdFisco = fisco;
    infCpl = complemento;
  }
  QString xml;
  // Text made only of blanks counts as empty and writes no tag.
  if (!infAdFisco.trimmed().isEmpty()) xml += nfexml::Tag("infAdFisco", infAdFisco);
  if (!infCpl.trimmed().isEmpty()) xml += nfexml::Tag("infCpl", infCpl);
  if (Totais.Pacotes > nfexml::Decimal())
    xml += QStringLiteral("<obsCont xCampo=\"TOTALPAC\"><xTexto>(Totalizando ") + NumeroBR(Totais.Pacotes) +
           QStringLiteral(" Pacotes)</xTexto></obsCont>");
  if (!Totais.BaseSTAnterior.Zero())
    xml += QStringLiteral("<obsCont xCampo=\"BASESTANT\"><xTexto>") + NumeroBR(Totais.BaseSTAnterior) +
           QStringLiteral("</xTexto></obsCont>");
  return xml.isEmpty() ? QString() : QStringLiteral("<infAdic>") + xml + QStringLiteral("</infAdic>");
}

// Applies only when the partner's country is foreign. The standard columns for state and place of
// shipment come first, and the AD_ columns are a fallback; both may be missing from the table,
// which is why they are read with TextoOpcional. If state and place are both empty, no group is
// written.
QString TEscritorXMLNFe::GeraExporta() {
  using namespace totaisTransporte;
  if (!PaisEstrangeiro(nfexml::Int(Contexto.Parceiro, "CODPAIS"))) return QString();
  const db::Query& cab = *nfe_.queTGFCAB;
  QString uf = TextoOpcional(cab, "UFEMBARQ");
  if (uf.isEmpty()) uf = TextoOpcional(cab, "AD_UFEMBARQ");
  QString local = TextoOpcional(cab, "LOCEMBARQ");
  if (local.isEmpty()) local = TextoOpcional(cab, "AD_LOEMBARQ");
  const QString xml = TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<UFEmbarq>%s</UFEmbarq>"), uf) +
                      TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<xLocEmbarq>%s</xLocEmbarq>"), local);
  return xml.isEmpty() ? QString() : QStringLiteral("<exporta>") + xml + QStringLiteral("</exporta>");
}
