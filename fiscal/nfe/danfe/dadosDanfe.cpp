// The variables of the DANFE layouts (issuer, recipient, key, protocol,
// totals, carrier, invoice, additional information) and the control code of
// a security DANFE. Texts for printing: not escaped, amounts with the
// regional separator.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IExtenso.h"
#include "fiscal/nfe/chaveAcesso.h"
#include "fiscal/nfe/danfe/danfeNFe.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace {
namespace dadosDanfe {

// The characters of the text put in the picture's "!" places; the other
// characters of the picture are kept.
QString MascaraTexto(const QString& texto, const QString& figura) {
  // i walks the text while the loop walks the picture. "12345678" with "!!.!!!-!!!" gives
  // "12.345-678". Text longer than the picture's places loses its tail, and an empty text gives an
  // empty result.
  QString r;
  int i = 0;
  for (const QChar c : figura) {
    if (c == QLatin1Char('!')) {
      if (i >= texto.size()) break;
      r += texto.at(i++);
    } else {
      // A fixed character is added only while text remains, so a short value ends without a
      // dangling separator: "12345" in the same picture gives "12.345", not "12.345-".
      if (i >= texto.size()) break;
      r += c;
    }
  }
  return r;
}

// Expects the 14 bare digits; punctuation already in the text would take up places in the picture.
QString CNPJ(const QString& numero) { return MascaraTexto(numero, QStringLiteral("!!.!!!.!!!/!!!!-!!")); }
QString CPF(const QString& numero) { return MascaraTexto(numero, QStringLiteral("!!!.!!!.!!!-!!")); }
// Two overloads because the XML totals are Decimal while the fields of the note's header are read
// as double; both print alike, for example 1234.5 as "1.234,50" under a Brazilian locale.
QString Dinheiro(const nfexml::Decimal& v) { return os::FormatFloat(QStringLiteral("#,##0.00"), v.Valor()); }
QString Dinheiro(double v) { return os::FormatFloat(QStringLiteral("#,##0.00"), v); }
// Works for a partner's and for a company's map, since both are read here with the same address
// keys. The complement is added only when filled, so no stray comma ends the line.
QString Endereco(const QVariantMap& m) {
  QString r = conv::Texto(m, "TIPO") + QLatin1Char(' ') +
              TdmNFEFiscal::LimpaTextoCodigo(conv::Inteiro(m, "CODEND"), conv::Texto(m, "NOMEEND")) +
              QStringLiteral(" N. ") + conv::Texto(m, "NUMEND");
  if (!conv::Texto(m, "COMPLEMENTO").isEmpty()) r += QStringLiteral(", ") + conv::Texto(m, "COMPLEMENTO");
  return r;
}
// A null or unreadable date prints as nothing instead of failing.
QString Dia(const QVariant& v, const QString& formato) {
  const QDate d = conv::DiaDe(v);
  return d.isValid() ? d.toString(formato) : QString();
}

}  // namespace dadosDanfe
}  // namespace

// Joins state (2), the fixed "2", recipient's document (14), note value in cents (14), one mark
// each for ICMS and ST (1 with a base, 2 without) and the day (2), 35 digits in all, and closes
// them with a check digit. 1234.56 gives "00000000123456". Rounding matters: 0.29 * 100 is
// slightly under 29 in a double and would be cut to 28. TotaisDanfe must be filled before the
// call.
QString TDanfeNFe::CodigoControleContingencia() {
  const db::Query& cab = *nfe_.queTGFCAB;
  const QVariantMap& par = nfe_.XML().Contexto.Parceiro;
  QString codigo = QStringLiteral("%1").arg(conv::Inteiro(par, "CODIBGE"), 2, 10, QLatin1Char('0')) +
                   QLatin1Char('2') + conv::Texto(par, "CGC_CPF").rightJustified(14, QLatin1Char('0')) +
                   QStringLiteral("%1").arg(qRound64(conv::Numero(cab, "VLRNOTA") * 100), 14, 10, QLatin1Char('0')) +
                   (TotaisDanfe.BaseICMS.Zero() ? QLatin1Char('2') : QLatin1Char('1')) +
                   (TotaisDanfe.BaseST.Zero() ? QLatin1Char('2') : QLatin1Char('1')) +
                   QStringLiteral("%1").arg(conv::DiaDe(cab.FieldByName(QStringLiteral("DTNEG")).Value()).day(), 2, 10,
                                            QLatin1Char('0'));
  return codigo + QString::number(DigitoModulo11(codigo));
}

// Answers the layout's request for a name from the table PreparaDadosDanfe filled. An unknown name
// sets processado to false and leaves valor as it was.
void TDanfeNFe::DanfeUnknownVariable(const QString& nome, bool& processado, QString& valor) const {
  const auto it = VariaveisDanfe.constFind(nome.toUpper());
  processado = it != VariaveisDanfe.cend();
  if (processado) valor = *it;
}

// Empties the table and fills it again for the loaded note, so no value of an earlier DANFE
// survives. The note's queries, the XML context and totals, and TotaisDanfe are read as they stand
// and must be ready; only the weights are worked out on the way.
void TDanfeNFe::PreparaDadosDanfe() {
  using namespace dadosDanfe;
  using nfexml::Decimal;
  QHash<QString, QString>& v = VariaveisDanfe;
  v.clear();
  // Names are stored in capitals because the lookup turns the requested name to capitals. An entry
  // put in any other way has to be written in capitals already, as the VFATURA ones are.
  auto poe = [&](const char* nome, const QString& texto) { v.insert(QString::fromLatin1(nome).toUpper(), texto); };
  const db::Query& cab = *nfe_.queTGFCAB;
  const db::Query& top = *nfe_.queTGFTOP;
  const QVariantMap& emp = nfe_.XML().Contexto.Empresa;
  const QVariantMap& par = nfe_.XML().Contexto.Parceiro;
  const qint64 tpEmis = conv::Inteiro(cab, "TPEMISNFE");
  const QString chave = conv::Texto(cab, "CHAVENFE");
  const QString serie = conv::Texto(cab, "SERIENOTA");
  nfe_.ValidaSerieNFe(serie, QString());
  // Needs both the second layout and the company's "2". The "SEM VALOR FISCAL" text further down
  // looks at the company's setting alone, so it can be printed while the recipient's data stays
  // real.
  const bool homologacao = nfe_.Leiaute2() && conv::Texto(*nfe_.queTSIEmp, "NFE") == QLatin1String("2");
  // Without a valid date the result is the number followed by a blank.
  auto protocoloTexto = [](const QString& numero, const QVariant& dh) {
    const QDateTime d = dh.toDateTime();
    return numero + QLatin1Char(' ') + (d.isValid() ? d.toString(QStringLiteral("dd/MM/yy HH:mm:ss")) : QString());
  };

  // An entry with empty text is not the same as no entry: the layout gets a blank for it, while a
  // name that isn't in the table is reported as not processed.
  poe("vDATAREC", QString());
  poe("vCONTROLEFISCO", chave);
  // Eleven groups of four places take the 44 digits; a note without a key prints a blank.
  poe("vCHAVEACESSO", MascaraTexto(chave, QStringLiteral("!!!! !!!! !!!! !!!! !!!! !!!! !!!! !!!! !!!! !!!! !!!!")));
  QString controle;
  // Stays empty for the other emission types, which also blanks the contingency bar code below.
  if (tpEmis == 2) controle = CodigoControleContingencia();
  // Each of the three branches sets the same four variables, so the layout finds them whatever the
  // emission type. A new variable added to one branch belongs in the others too.
  if (tpEmis == 4) {
    poe("vPROTOCOLO", protocoloTexto(conv::Texto(cab, "NUMREGDPEC"), cab.FieldByName(QStringLiteral("DHREGDPEC")).Value()));
    poe("vDADOSNFE", QStringLiteral("REGISTRO DA DPEC"));
    poe("vMSGDANFE", QStringLiteral("DANFE impresso em contingência - DPEC regularmente recebida pela Rec.Fed. do Brasil"));
    poe("vDANFESEGURANCA", QString());
  } else if (tpEmis == 2) {
    // The control code takes the protocol's place; its 36 digits fill the nine groups of four
    // exactly.
    poe("vPROTOCOLO", MascaraTexto(controle, QStringLiteral("!!!! !!!! !!!! !!!! !!!! !!!! !!!! !!!! !!!!")));
    poe("vDADOSNFE", QStringLiteral("DADOS DA NF-e"));
    poe("vMSGDANFE", QStringLiteral("DANFE em contingência, impresso em decorrência de problemas técnicos."));
    poe("vDANFESEGURANCA", QString());
  } else {
    poe("vPROTOCOLO", protocoloTexto(conv::Texto(cab, "NUMPROTOC"), cab.FieldByName(QStringLiteral("DHPROTOC")).Value()));
    poe("vDADOSNFE", QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO"));
    poe("vMSGDANFE", QString());
    poe("vDANFESEGURANCA", QStringLiteral("Consulta de autenticidade no portal nacional da NF-e ") +
                               TdmNFEFiscal::PortalNacionalNFe + QStringLiteral(" ou no site da Sefaz Autorizadora"));
  }
  poe("vCODBARRACONTIGENCIA", controle);
  poe("vSEMVALORFISCAL",
      conv::Texto(*nfe_.queTSIEmp, "NFE") == QLatin1String("2") ? QStringLiteral("SEM VALOR FISCAL") : QString());
  poe("vNATUREZA", nfe_.XML().NaturezaOperacao(conv::Texto(top, "NATOPERSPED"),
                                               conv::Texto(nfe_.XML().Contexto.MinCFO, "DESCRCFO")));
  // One chosen name serves two variables, so both show the same text wherever a layout uses them.
  const QString razaoEmitente = nfe_.XML().EscolheNome(nfe_.Config.NomeEmitenteDanfe, conv::Texto(emp, "RAZAOSOCIAL"),
                                                       conv::Texto(emp, "NOMEFANTASIA"));
  poe("vREMRAZAOSOCIAL", razaoEmitente);
  poe("vRAZAOSOCIAL", razaoEmitente);
  poe("vINSCEST", TdmNFEFiscal::FormataIE(conv::Texto(emp, "INSCESTAD"), QStringLiteral("EMIT")));
  poe("vINSCESTSUBTRIB", nfe_.XML().InscricaoEstadualST());
  const QString cgc = conv::Texto(emp, "CGC");
  // The length decides here, not a person type: 11 characters are printed as a CPF and anything
  // else as a CNPJ.
  poe("vCNPJ", cgc.size() == 11 ? CPF(cgc) : CNPJ(cgc));
  poe("vENDERECO", Endereco(emp));
  poe("vBAIRROCIDADEUF", QStringLiteral("Bairro ") + conv::Texto(emp, "NOMEBAI") + QStringLiteral(", ") +
                             conv::Texto(emp, "NOMECID") + QStringLiteral(", ") + conv::Texto(emp, "ESTADO"));
  poe("vFONECEP", QStringLiteral("Fone: ") +
                      nfe_.XML().FormataTelefone(conv::TextoBruto(emp, "TELEFONE"), true, 13, nfe_.Leiaute2()) +
                      QStringLiteral(", CEP: ") + TdmNFEFiscal::SoDigitos(conv::Texto(emp, "CEP")));
  // The picture groups thousands, so 12345 prints as "12.345" where the regional grouping mark is
  // a point.
  poe("vNUMERO", os::FormatFloat(QStringLiteral("#,##0"), static_cast<double>(conv::Inteiro(cab, "NUMNOTA"))));
  poe("vSERIE", cab.FieldByName(QStringLiteral("SERIENOTA")).AsString());
  // The numbering of the two directions depends on the version: below 204 it is 1 for outgoing and
  // 2 for incoming, from 204 on 0 for incoming and 1 for outgoing. The two captions and the
  // printed digit must switch together.
  const bool antiga = nfe_.VersaoNFe() < 204;
  poe("vENTSAITEXTO1", antiga ? QStringLiteral("1 - SAÍDA") : QStringLiteral("0 - ENTRADA"));
  poe("vENTSAITEXTO2", antiga ? QStringLiteral("2 - ENTRADA") : QStringLiteral("1 - SAÍDA"));
  // Only "E" in ATUALLIVFIS means incoming. Outgoing is "1" in both numberings, so the version
  // matters just for the incoming digit.
  poe("vENTSAINUM", conv::Texto(top, "ATUALLIVFIS") != QLatin1String("E") ? QStringLiteral("1")
                    : antiga                                               ? QStringLiteral("2")
                                                                           : QStringLiteral("0"));
  // The recipient: the partner; a group company a transfer goes to; for an
  // integration TOP the issuing company's name and registrations with the
  // partner's address.
  QVariantMap dest = par;
  // A transfer has no partner of its own: CODPARC is 0 and the receiving company is in
  // CODEMPNEGOC. All three conditions are needed, since a transfer with a partner prints that
  // partner.
  const bool grupo = conv::Texto(cab, "TIPMOV") == QLatin1String("T") && conv::Inteiro(cab, "CODPARC") == 0 &&
                     conv::Inteiro(cab, "CODEMPNEGOC") != 0;
  // Excluding grupo keeps the two special cases apart, so the choices below can test them in
  // either order.
  const bool integracao = !grupo && nfe_.TOPsIntegracaoNFe().contains(conv::Inteiro(cab, "CODTIPOPER"));
  // From here dest may be a company's map, which holds its document and registration under CGC and
  // INSCESTAD instead of CGC_CPF and IDENTINSCESTAD. Read those by case, as below; the address
  // keys are used for both kinds.
  if (grupo) dest = nfe_.XML().EmpresaXML(conv::Inteiro(cab, "CODEMPNEGOC"));
  QString nomeDest;
  if (grupo)
    nomeDest = nfe_.XML().EscolheNome(nfe_.Config.NomeDestinatario, conv::Texto(dest, "RAZAOSOCIAL"),
                                      conv::Texto(dest, "NOMEFANTASIA"));
  else if (integracao)
    nomeDest = nfe_.XML().EscolheNome(nfe_.Config.NomeDestinatario, conv::Texto(emp, "RAZAOSOCIAL"),
                                      conv::Texto(par, "NOMEPARC"));
  else
    nomeDest = nfe_.XML().EscolheNome(nfe_.Config.NomeDestinatario, conv::Texto(par, "RAZAOSOCIAL"),
                                      conv::Texto(par, "NOMEPARC"));
  // In the test environment the name, the document and the state registration are replaced or
  // blanked, while the address, telephone and code are still those of the real recipient.
  poe("vDESTRAZAOSOCIAL",
      homologacao ? QStringLiteral("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL") : nomeDest);
  poe("vDESTCODIGO", grupo ? QString::number(conv::Inteiro(dest, "CODEMP"))
                           : QString::number(conv::Inteiro(par, "CODPARC")));
  // The region belongs to the partner, so it stays blank for a group company and for a partner
  // without a region code.
  poe("VDESTNOMEREG", !grupo && conv::Inteiro(par, "CODREG") != 0 ? conv::Texto(par, "NOMEREG") : QString());
  const QString doc = conv::Texto(par, "CGC_CPF");
  QString docDest, ieDest;
  if (grupo) {
    docDest = CNPJ(conv::Texto(dest, "CGC"));
    ieDest = TdmNFEFiscal::FormataIE(conv::Texto(dest, "INSCESTAD"), QStringLiteral("DEST"));
  } else if (integracao) {
    docDest = CNPJ(conv::Texto(emp, "CGC"));
    ieDest = TdmNFEFiscal::FormataIE(conv::Texto(emp, "INSCESTAD"), QStringLiteral("DEST"));
  } else {
    // Only "F" gives the CPF picture; an empty person type is printed as a CNPJ.
    docDest = conv::Texto(par, "TIPPESSOA") != QLatin1String("F") ? CNPJ(doc) : CPF(doc);
    // The adjustment applies to an ordinary partner only; companies' registrations are printed as
    // FormataIE returns them.
    ieDest = nfe_.XML().AjustaIEDestinatario(
        QStringLiteral("DEST"), TdmNFEFiscal::FormataIE(conv::Texto(par, "IDENTINSCESTAD"), QStringLiteral("DEST")));
  }
  poe("vREMCNPJCPF", homologacao ? QStringLiteral("99.999.999/0001-91") : docDest);
  poe("vREMINSCESTADUAL", homologacao ? QString() : ieDest);
  poe("vREMENDERECO", Endereco(dest));
  poe("vREMBAIRRO", TdmNFEFiscal::LimpaTextoCodigo(conv::Inteiro(dest, "CODBAI"), conv::Texto(dest, "NOMEBAI")));
  poe("vREMMUNICIPIO", TdmNFEFiscal::LimpaTextoCodigo(conv::Inteiro(dest, "CODCID"), conv::Texto(dest, "NOMECID")));
  // Eight digits such as "12345678" print as "12.345-678".
  poe("vREMCEP", MascaraTexto(conv::Texto(dest, "CEP"), QStringLiteral("!!.!!!-!!!")));
  poe("vREMFONE", nfe_.XML().FormataTelefone(conv::TextoBruto(dest, "TELEFONE"), true, 13, nfe_.Leiaute2()));
  poe("vREMUF", conv::Texto(dest, "ESTADO"));
  poe("vREMDATAEMISSAO", Dia(cab.FieldByName(QStringLiteral("DTNEG")).Value(), QStringLiteral("dd-MM-yyyy")));
  QString dataSaida, horaSaida;
  // Fills both texts through its reference arguments, with the date in the format given.
  nfe_.XML().DataHoraSaida(QStringLiteral("dd-MM-yyyy"), dataSaida, horaSaida);
  poe("vREMDATAENTRADA", dataSaida);
  poe("vREMHORASAIDA", horaSaida);
  // Negotiation and titles.
  QString negociacao;
  // DHALTER is matched along with the code so that the description is that of the negotiation
  // type's version recorded in the note, not of a later one.
  try {
    negociacao = dm_.dba
                     .SelectValue(QStringLiteral("SELECT DESCRTIPVENDA_DANFE FROM VGFTPV_DANFE WHERE CODTIPVENDA = "
                                                 ":CODTIPVENDA AND DHALTER = :DHALTER"),
                                  {{QStringLiteral("CODTIPVENDA"), conv::Int(conv::Inteiro(cab, "CODTIPVENDA"))},
                                   {QStringLiteral("DHALTER"),
                                    conv::DataHora(cab.FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime())}})
                     .toString()
                     .trimmed();
  } catch (const std::exception&) {
    // A failing query doesn't stop the printing: the description is emptied and the line below
    // takes the one from the XML context, just as it does when the view returns nothing.
    negociacao.clear();
  }
  if (negociacao.isEmpty()) negociacao = conv::Texto(nfe_.XML().Contexto.TipoNegociacao, "DESCRTIPVENDA");
  QString fatura = negociacao;
  // All ten names are set first, so that a note with three titles prints blanks in the other seven
  // places and doesn't leave them unknown to the layout.
  for (int n = 1; n <= 10; ++n) v.insert(QStringLiteral("VFATURA%1").arg(n, 2, 10, QLatin1Char('0')), QString());
  // With DetalhaDuplicatas on, the titles are left out here: the ten places stay blank and vFATURA
  // holds just the negotiation.
  if (!nfe_.Config.DetalhaDuplicatas) {
    // The order matters, as the titles are numbered in the sequence they arrive; TGFTIT is joined
    // for that order alone. DESDOBDUPL needs its own null test because NOT IN is never true for a
    // null, and those titles would vanish.
    const QList<QVariantMap> titulos = conv::Linhas(
        dm_.dba,
        QStringLiteral("SELECT FIN.VLRDESDOB, FIN.DTVENC FROM TGFFIN FIN LEFT JOIN TGFTIT TIT ON TIT.CODTIPTIT = "
                       "FIN.CODTIPTIT WHERE FIN.NUNOTA = :NUNOTA AND FIN.CODEMP = :CODEMP AND (FIN.DESDOBDUPL IS "
                       "NULL OR FIN.DESDOBDUPL NOT IN ('F', 'K')) AND FIN.VLRDESDOB > 0 ORDER BY TIT.INDTIT, "
                       "FIN.DTVENC, FIN.NUFIN"),
        {{QStringLiteral("NUNOTA"), conv::Int(conv::Inteiro(cab, "NUNOTA"))},
         {QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(cab, "CODEMP"))}});
    int n = 0;
    for (const QVariantMap& t : titulos) {
      ++n;
      // The number is the note's in nine places plus the running count in two: the second title of
      // note 1234 is "000001234-02".
      const QString nDup = QStringLiteral("%1-%2")
                               .arg(conv::Inteiro(cab, "NUMNOTA"), 9, 10, QLatin1Char('0'))
                               .arg(n, 2, 10, QLatin1Char('0'));
      const QString venc = Dia(t.value(QStringLiteral("DTVENC")), QStringLiteral("dd-MM-yyyy"));
      const QString valor = os::FormatFloat(QStringLiteral("#0.00"), conv::Numero(t, "VLRDESDOB"));
      fatura += QStringLiteral(" | Dup=") + nDup + QStringLiteral(" Venc=") + venc + QStringLiteral(" Valor=") + valor;
      // Only ten places exist in the table, but the text for vFATURA above goes on with the
      // eleventh title and beyond.
      if (n <= 10)
        v.insert(QStringLiteral("VFATURA%1").arg(n, 2, 10, QLatin1Char('0')),
                 nDup + QStringLiteral("   ") + venc + QStringLiteral("   ") + valor);
    }
  }
  poe("vFATURA", fatura);
  // The short form has the negotiation without the titles, whatever the settings.
  poe("vFATURAABREV", negociacao);
  // Totals.
  poe("vCALCBASEICMS", Dinheiro(TotaisDanfe.BaseICMS));
  poe("vCALCVALORICMS", Dinheiro(TotaisDanfe.ICMS));
  poe("vCALCBASESUBTRIB", Dinheiro(TotaisDanfe.BaseST));
  poe("vCALCVALSUBSTITUICAO", Dinheiro(TotaisDanfe.ST));
  poe("vCALCVALTOTALPROD", Dinheiro(nfe_.XML().Totais.Produtos));
  // A note marked "N" prints a blank for freight, whereas a freight of zero with another mark
  // prints as a zero amount.
  poe("vCALCVALFRETE", conv::Texto(cab, "TIPFRETE") == QLatin1String("N") ? QString()
                                                                          : Dinheiro(conv::Numero(cab, "VLRFRETE")));
  poe("vCALCVALSEGURO", Dinheiro(conv::Numero(cab, "VLRSEG")));
  poe("vCALCDESCONTO", Dinheiro(nfe_.XML().Totais.DescontoProdutos));
  // Three header amounts are printed as one figure, so none of them can be told apart on the
  // DANFE.
  poe("vCALCOUTRASDESPACESS",
      Dinheiro(conv::Numero(cab, "VLRDESTAQUE") + conv::Numero(cab, "VLRJURO") + conv::Numero(cab, "VLREMB")));
  poe("vCALVALIPI", Dinheiro(conv::Numero(cab, "VLRIPI")));
  poe("vCALCVALTOTNOTA", Dinheiro(conv::Numero(cab, "VLRNOTA")));
  // The value is passed on with two decimals and without thousands marks.
  poe("vVALOREXTENSO", ValorPorExtenso(os::FormatFloat(QStringLiteral("#######0.00"), conv::Numero(cab, "VLRNOTA"))));
  // Carrier and volumes.
  const int modalidade = nfe_.XML().ModalidadeFrete(conv::Texto(cab, "CIF_FOB"));
  // Any value other than 0, 2 and 9 is printed as "1 - Dest/Rem".
  poe("vTRANSFRETE", modalidade == 0   ? QStringLiteral("0 - Emitente")
                     : modalidade == 2 ? QStringLiteral("2 - Terceiros")
                     : modalidade == 9 ? QStringLiteral("9 - Sem Frete")
                                       : QStringLiteral("1 - Dest/Rem"));
  const qint64 codTransp = conv::Inteiro(cab, "CODPARCTRANSP");
  // Code 0 means no carrier and skips the lookup. A code whose partner isn't found gives an empty
  // map as well, and both cases blank all the carrier's variables through temTransp.
  const QVariantMap transp = codTransp != 0 ? nfe_.XML().ParceiroXML(codTransp) : QVariantMap();
  const bool temTransp = !transp.isEmpty();
  const QString docTransp = conv::Texto(transp, "CGC_CPF");
  poe("vTRANSRAZAOSOCIAL", temTransp ? conv::Texto(transp, "RAZAOSOCIAL") : QString());
  // As for the issuer, the length of the document picks the picture, while the recipient's goes by
  // person type.
  poe("vTRANSCNPJCPF", !temTransp ? QString() : docTransp.size() == 11 ? CPF(docTransp) : CNPJ(docTransp));
  poe("vTRANSENDERECO", temTransp ? Endereco(transp) : QString());
  poe("vTRANSMUNICIPIO",
      temTransp ? TdmNFEFiscal::LimpaTextoCodigo(conv::Inteiro(transp, "CODCID"), conv::Texto(transp, "NOMECID"))
                : QString());
  poe("vTRANSUF", temTransp ? conv::Texto(transp, "ESTADO") : QString());
  poe("vTRANSINSCESTADUAL",
      temTransp ? TdmNFEFiscal::FormataIE(conv::Texto(transp, "IDENTINSCESTAD"), QStringLiteral("TRANSP")) : QString());
  QString ufVeiculo, placa, antt;
  // The vehicle's state and its ANTT code are printed only along with a plate, even when this call
  // fills them.
  nfe_.DadosVeiculo(ufVeiculo, placa, antt);
  poe("vTRANSPLACA", placa);
  poe("vTRANSUFV", placa.isEmpty() ? QString() : ufVeiculo);
  poe("vTRANSCODANTT", placa.isEmpty() ? QString() : antt);
  QString quantidade;
  // With a package unit set, the quantity is the XML total with two decimals; otherwise it is the
  // whole number in QTDVOL. Either way zero gives an empty text, and the volume rule below relies
  // on that.
  if (!nfe_.Config.UnidadePacote.isEmpty())
    quantidade = nfe_.XML().Totais.Quantidade.Zero() ? QString() : Dinheiro(nfe_.XML().Totais.Quantidade);
  else if (conv::Inteiro(cab, "QTDVOL") != 0)
    quantidade = QString::number(conv::Inteiro(cab, "QTDVOL"));
  poe("vTRANSQUANTIDADE", quantidade);
  // Must run before peso is applied, since it is what fills PesoBrutoNota and PesoLiquidoNota.
  nfe_.XML().CalculaPesos();
  auto peso = [](const Decimal& p) {
    return p.Zero() ? QString() : os::FormatFloat(QStringLiteral("#0.000"), p.Valor()) + QStringLiteral(" kg");
  };
  QString especie = conv::Texto(cab, "VOLUME"), marca = conv::Texto(cab, "MARCA"),
          numeracao = conv::Texto(cab, "NUMERACAOVOLUMES"), bruto = peso(nfe_.XML().PesoBrutoNota),
          liquido = peso(nfe_.XML().PesoLiquidoNota);
  const QDate dtNeg = conv::DiaDe(cab.FieldByName(QStringLiteral("DTNEG")).Value());
  // From the start day on, a note without a quantity prints no kind, brand, numbering or weight
  // either. Companies whose NFE is "1" start a month later than the others, so for a note dated
  // between the two days the setting decides whether the volume data appears.
  if (quantidade.isEmpty() && dtNeg >= QDate(2012, 10, 1) &&
      (conv::Texto(*nfe_.queTSIEmp, "NFE") != QLatin1String("1") || dtNeg >= QDate(2012, 11, 1))) {
    especie.clear();
    marca.clear();
    numeracao.clear();
    bruto.clear();
    liquido.clear();
  }
  poe("vTRANSESPECIE", especie);
  poe("vTRANSMARCA", marca);
  poe("vTRANSNUMERACAO", numeracao);
  poe("vTRANSPESOBRUTO", bruto);
  poe("vTRANSPESOLIQ", liquido);
  // Services.
  poe("vISSQNINSCMUNICIPAL", QString());
  // Both are needed: services in the totals and an ISS amount in the header. When either is zero
  // the three service variables are blank, not "0,00".
  const bool servicos = !nfe_.XML().Totais.Servicos.Zero() && conv::Numero(cab, "VLRISS") != 0;
  poe("vISSQNVALTOTSERV", servicos ? Dinheiro(nfe_.XML().Totais.Servicos) : QString());
  poe("vISSQNBASECALCULO", servicos ? Dinheiro(conv::Numero(cab, "BASEISS")) : QString());
  poe("vISSQNVALOR", servicos ? Dinheiro(conv::Numero(cab, "VLRISS")) : QString());
  // Additional information.
  const QString& sep = nfe_.Config.SeparadorInformacoes;
  // The text grows in a fixed order: packages, standard remarks, the note's own remark, the
  // document model and the ST amounts. Most pieces bring their own separator at the end, so a
  // piece left out leaves no gap.
  QString info;
  if (nfe_.XML().Totais.Pacotes > Decimal())
    info += QStringLiteral("(Totalizando ") + Dinheiro(nfe_.XML().Totais.Pacotes) + QStringLiteral(" Pacotes).") + sep;
  info += nfe_.XML().ObservacoesPadrao().trimmed();
  // The note's remark appears only when the setting asks for it and there is text, which avoids a
  // lone separator.
  if (nfe_.Config.ObservacaoNota && !conv::Texto(cab, "OBSERVACAO").isEmpty())
    info += conv::Texto(cab, "OBSERVACAO") + sep;
  info += nfe_.TextoModeloDocumento();
  const bool transferencia = conv::Texto(cab, "TIPMOV") == QLatin1String("T");
  // The same totals are worded differently for a transfer. Outside transfers each amount that
  // isn't zero gets its own sentence, and a zero one is not mentioned.
  if (!transferencia) {
    if (!nfe_.XML().Totais.BaseSTAnterior.Zero())
      info += QStringLiteral("Base ST Operação Anterior ") + Dinheiro(nfe_.XML().Totais.BaseSTAnterior) + sep;
    if (!nfe_.XML().Totais.BaseSTUFDestino.Zero())
      info += QStringLiteral("Base ST em Favor da UF de Destino ") + Dinheiro(nfe_.XML().Totais.BaseSTUFDestino) + sep;
    if (!nfe_.XML().Totais.ICMSUFDestino.Zero())
      info += QStringLiteral("ICMS Devido na UF de Destino ") + Dinheiro(nfe_.XML().Totais.ICMSUFDestino) + sep;
  } else {
    if (!nfe_.XML().Totais.BaseSTAnterior.Zero())
      info += QStringLiteral("Base ICMS ST ") + Dinheiro(nfe_.XML().Totais.BaseSTAnterior) + sep;
    if (!nfe_.XML().Totais.BaseSTUFDestino.Zero()) info += sep;
    if (!nfe_.XML().Totais.ICMSUFDestino.Zero())
      info += QStringLiteral("Valor ICMS ") + Dinheiro(nfe_.XML().Totais.ICMSUFDestino) + sep;
  }
  poe("vINFOCOMPL1", info);
}
