// The NFe element of a note: its head, the identification with the
// referenced notes, the issuer, the recipient and the delivery place; the
// items and the tail are appended by their own builders. Written as text,
// each free text escaped once, no white space between elements.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "fiscal/nfe/chaveAcesso.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "fiscal/nfe/regrasNotaNFe.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {
namespace identificacao {

using nfexml::Tag;
using nfexml::Txt;
using nfexml::Int;

const char* const kCNPJHomologacao = "99999999000191";
const char* const kNomeHomologacao = "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";

QDate Dia(const QVariantMap& l, const char* coluna) {
  const QVariant v = l.value(QString::fromLatin1(coluna));
  return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

// The street, number, complement, district and city tags of an address
// row (street kind and name, codes of street, district and city).
QString Logradouro(const QVariantMap& e) {
  return Tag("xLgr", TdmNFEFiscal::LimpaTextoCodigo(Int(e, "CODEND"), Txt(e, "TIPO") + QLatin1Char(' ') +
                                                                          Txt(e, "NOMEEND"))) +
         Tag("nro", TdmNFEFiscal::EscapaXML(Txt(e, "NUMEND"))) +
         TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<xCpl>%s</xCpl>"), Txt(e, "COMPLEMENTO")) +
         Tag("xBairro", TdmNFEFiscal::LimpaTextoCodigo(Int(e, "CODBAI"), Txt(e, "NOMEBAI")));
}
QString Cidade(const QVariantMap& e) { return TdmNFEFiscal::LimpaTextoCodigo(Int(e, "CODCID"), Txt(e, "NOMECID")); }
QString Pais(const QVariantMap& e) {
  return Tag("cPais", IntToStrZero(Int(e, "CODPAISFIS"), 4)) + Tag("xPais", TdmNFEFiscal::EscapaXML(Txt(e, "PAIS")));
}
// The width of the phone columns of companies and partners.
constexpr int kLarguraTelefone = 13;

}  // namespace identificacao
}  // namespace

void TEscritorXMLNFe::ZeraTotais() {
  Totais = nfexml::TTotaisNFe();
  nfe_.LarguraExtra = 0;
}

void TEscritorXMLNFe::GeraXMLNFe(bool validaChave, const QString& chaveDada, QString& resultado, int tpEmisDado,
                                 qint64 numAleatorioDado, qint64 numNotaDado) {
  const qint64 nuNota = conv::Inteiro(*nfe_.queTGFCAB, "NUNOTA");
  const QString chave = chaveDada.isEmpty() ? conv::Texto(*nfe_.queTGFCAB, "CHAVENFE") : chaveDada;
  if (validaChave && chave.isEmpty())
    throw Exception(QStringLiteral("Nota não possui a Chave da NFE. Número Único: %1").arg(nuNota));
  // The document takes its check digit from the key: a key that is not a
  // valid one would be refused by the authority.
  if (!chave.isEmpty() && !ChaveNFeValida(chave)) throw Exception(TextoChaveInvalida(nuNota, chave));
  const int tpEmis = tpEmisDado != 0 ? tpEmisDado : static_cast<int>(conv::Inteiro(*nfe_.queTGFCAB, "TPEMISNFE"));
  const qint64 numAleatorio = numAleatorioDado != 0 ? numAleatorioDado : conv::Inteiro(*nfe_.queTGFCAB, "NUMALEATORIO");
  const qint64 numNota = numNotaDado != 0 ? numNotaDado : conv::Inteiro(*nfe_.queTGFCAB, "NUMNOTA");
  CarregaContextoXML();
  if (nfe_.VersaoLeiaute(QStringLiteral("enviNFe")).isEmpty() || nfe_.VersaoLeiaute(QStringLiteral("NFe")).isEmpty())
    throw Exception(QStringLiteral("Erro na busca da versão de Layouts: \"enviNFe\" e \"NFe\".\nNro.Único: \"%1\"\n"
                                   "Número da nota: \"%2\"\nTSIEMP Aberta: \"%3\"\nVersão NFE: \"%4\"\n"
                                   "Tipo emissão NFE: \"%5\"\nChave NFE: \"%6\"\nTam.Num.Aleat: \"%7\"\n"
                                   "Número Aleatório: \"%8\"\nlisVersaoLayout.Count: \"%9\"\nValidarChaveNFE: \"%10\"")
                        .arg(nuNota)
                        .arg(numNotaDado)
                        .arg(BoolToSN(nfe_.queTSIEmp->Active()))
                        .arg(nfe_.VersaoNFe())
                        .arg(tpEmisDado)
                        .arg(chave)
                        .arg(nfe_.Leiaute2() ? 8 : 9)
                        .arg(numAleatorioDado)
                        .arg(nfe_.Versoes.size())
                        .arg(BoolToSN(validaChave)));
  ZeraTotais();
  memAgrupaITE.clear();
  ItensAgrupados = false;
  if (MarcaAgrupamento) {
    AgrupaItens();
    ZeraTotais();
  }
  QString xml = QStringLiteral("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" ><infNFe versao=\"") +
                nfe_.VersaoLeiaute(QStringLiteral("NFe")) + QStringLiteral("\" Id=\"NFe") + chave +
                QStringLiteral("\">");
  xml += GeraIde(chave, numNota, tpEmis, numAleatorio) + GeraEmit() + GeraDest() + GeraEntrega();
  if (ItensAgrupados) {
    for (const nfexml::TGrupoItens& g : memAgrupaITE) {
      const QVariantMap* linha = nullptr;
      for (const QVariantMap& l : Contexto.Itens)
        if (conv::Inteiro(l, "SEQUENCIA") == g.Sequencia) linha = &l;
      if (!linha)
        throw Exception(QStringLiteral("Nro.Único: \"%1\". Sequencia: %2. Erro no agrupamento de produtos da NF-e (XML).")
                            .arg(nuNota)
                            .arg(g.Sequencia));
      ItemAtual.Linha = *linha;
      ItemAtual.Grupo = &g;
      GeraDet(xml);
    }
  } else {
    for (const QVariantMap& l : Contexto.Itens) {
      ItemAtual.Linha = l;
      ItemAtual.Grupo = nullptr;
      GeraDet(xml);
    }
  }
  xml += GeraTotal() + GeraTransp() + GeraCobr() + GeraInfAdic() + GeraExporta() + QStringLiteral("</infNFe></NFe>");
  resultado = xml;
}

QString TEscritorXMLNFe::GeraIde(const QString& chave, qint64 numNota, int tpEmisDado, qint64 numAleatorio) {
  using namespace identificacao;
  const QVariantMap& emp = Contexto.Empresa;
  const int serie = nfe_.ValidaSerieNFe(conv::Texto(*nfe_.queTGFCAB, "SERIENOTA"), QString());
  QString dSaiEnt, hSaiEnt;
  DataHoraSaida(QStringLiteral("yyyy-MM-dd"), dSaiEnt, hSaiEnt);
  int tpEmis = tpEmisDado;
  if (!nfe_.Leiaute2()) {
    hSaiEnt.clear();
    if (tpEmis == 3) tpEmis = 2;
  }
  const QDate dtNeg = os::ToQDateTime(nfe_.queTGFCAB->FieldByName(QStringLiteral("DTNEG")).AsDateTime()).date();
  QString ide =
      QStringLiteral("<ide>") + Tag("cUF", Txt(emp, "CODIBGE")) +
      Tag("cNF", IntToStrZero(numAleatorio, nfe_.Leiaute2() ? 8 : 9)) +
      Tag("natOp", TdmNFEFiscal::EscapaXML(NaturezaOperacao(conv::Texto(*nfe_.queTGFTOP, "NATOPERSPED"),
                                                            Txt(Contexto.MinCFO, "DESCRCFO")))) +
      Tag("indPag", TdmNFEFiscal::IndicadorPagamento(static_cast<int>(Int(Contexto.TipoNegociacao, "SUBTIPOVENDA")))) +
      Tag("mod", dm_.CodModDocGov(static_cast<int>(conv::Inteiro(*nfe_.queTGFTOP, "CODMODDOC")))) +
      Tag("serie", QString::number(serie)) + Tag("nNF", QString::number(numNota)) +
      Tag("dEmi", dtNeg.toString(QStringLiteral("yyyy-MM-dd"))) +
      TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<dSaiEnt>%s</dSaiEnt>"), dSaiEnt) +
      TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<hSaiEnt>%s</hSaiEnt>"), hSaiEnt) +
      Tag("tpNF", conv::Texto(*nfe_.queTGFTOP, "ATUALLIVFIS") == QLatin1String("E") ? QStringLiteral("0")
                                                                                    : QStringLiteral("1")) +
      Tag("cMunFG", Txt(emp, "CODMUNFIS")) + GeraNFRef() +
      Tag("tpImp", Txt(emp, "TIPODANFE") == QLatin1String("P") ? QStringLiteral("2") : QStringLiteral("1")) +
      Tag("tpEmis", QString::number(tpEmis)) + Tag("cDV", chave.right(1)) + Tag("tpAmb", Txt(emp, "NFE")) +
      Tag("finNFe", TdmNFEFiscal::FinalidadeNFe(conv::Texto(*nfe_.queTGFTOP, "NFE"))) +
      Tag("procEmi", QStringLiteral("0")) + Tag("verProc", TdmNFEFiscal::VersaoPrograma());
  if (nfe_.Leiaute2() && tpEmis >= 2 && tpEmis <= 4) {
    const qint64 nuNota = conv::Inteiro(*nfe_.queTGFCAB, "NUNOTA");
    nfexml::TContingenciaNFe c = nfe_.ContingenciaDaNota(nuNota, tpEmis);
    if (c.Abertura == 0 && tpEmis == 3) {
      const int codEmp = static_cast<int>(conv::Inteiro(*nfe_.queTGFCAB, "CODEMP"));
      c = nfe_.ContingenciaAberta(codEmp, 3, QStringLiteral("M"));
      if (c.Abertura == 0) c = nfe_.ContingenciaAberta(codEmp, 3, QStringLiteral("A"));
    }
    if (c.Abertura != 0)
      ide += Tag("dhCont", os::ToQDateTime(c.Abertura).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))) +
             Tag("xJust", TdmNFEFiscal::EscapaXML(c.Justificativa));
  }
  return ide + QStringLiteral("</ide>");
}

QString TEscritorXMLNFe::GeraNFRef() {
  using namespace identificacao;
  if (conv::Texto(*nfe_.queTGFTOP, "REFNFE") != QLatin1String("S")) return QString();
  const qint64 nuNota = conv::Inteiro(*nfe_.queTGFCAB, "NUNOTA");
  QString refs;
  // Each origin note is read into records of its own: the note's header,
  // company, operation type and partner stay as they are.
  const QList<QVariantMap> origens = LinhasXML(
      QStringLiteral("origens"),
      QStringLiteral("SELECT DISTINCT VAR.NUNOTAORIG FROM TGFVAR VAR, TGFCAB CABO WHERE VAR.NUNOTA = :NUNOTA AND "
                     "VAR.NUNOTA <> VAR.NUNOTAORIG AND CABO.NUNOTA = VAR.NUNOTAORIG AND CABO.STATUSNOTA = 'L' "
                     "ORDER BY VAR.NUNOTAORIG"),
      conv::Nota(nuNota));
  for (const QVariantMap& o : origens) {
    const QList<QVariantMap> cabs = LinhasXML(
        QStringLiteral("origemCab"),
        QStringLiteral("SELECT CAB.*, TOP.NFE AS NFETOP, TOP.CODMODDOC AS CODMODDOCTOP, TOP.CLASSIFICMS AS CLASSIFICMSTOP "
                       "FROM TGFCAB CAB LEFT JOIN TGFTOP TOP ON TOP.CODTIPOPER = CAB.CODTIPOPER AND "
                       "TOP.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
        conv::Nota(Int(o, "NUNOTAORIG")));
    if (cabs.isEmpty()) continue;
    const QVariantMap& cab = cabs.first();
    const qint64 nuOrigem = Int(cab, "NUNOTA");
    const QVariantMap emp = EmpresaXML(Int(cab, "CODEMP"));
    const QVariantMap par = ParceiroXML(Int(cab, "CODPARC"));
    const QString modelo = dm_.CodModDocGov(static_cast<int>(Int(cab, "CODMODDOCTOP")));
    const QString aamm = Dia(cab, "DTNEG").toString(QStringLiteral("yyMM"));
    bool okSerie = false;
    int serie = Txt(cab, "SERIENOTA").toInt(&okSerie);
    if (!okSerie) serie = 0;
    const bool leiaute2Origem = Int(emp, "VERSAONFE") > 400;
    QString classif = Txt(par, "CLASSIFICMS");
    if (classif == QLatin1String("T") && Txt(cab, "CLASSIFICMSTOP") != QLatin1String("A"))
      classif = Txt(cab, "CLASSIFICMSTOP");
    QString ref;
    if (!Txt(cab, "CHAVENFE").isEmpty() && (TDmTSI::TOPUsaNFe(Txt(cab, "NFETOP")) || dm_.NotaEhNFeTerceiro(nuOrigem))) {
      ref = Tag("refNFe", Txt(cab, "CHAVENFE"));
    } else if (leiaute2Origem && classif == QLatin1String("P") &&
               (modelo == QLatin1String("04") || modelo == QLatin1String("1B"))) {
      const QString doc = PaisEstrangeiro(Int(par, "CODPAIS")) ? QString() : Txt(par, "CGC_CPF");
      ref = QStringLiteral("<refNFP>") + Tag("cUF", Txt(par, "CODIBGE")) + Tag("AAMM", aamm) +
            (Txt(par, "TIPPESSOA") == QLatin1String("F") ? Tag("CPF", doc) : Tag("CNPJ", doc)) +
            Tag("IE", TdmNFEFiscal::FormataIE(Txt(par, "IDENTINSCESTAD"), QStringLiteral("EMIT"))) +
            Tag("mod", modelo == QLatin1String("1B") ? QStringLiteral("01") : QStringLiteral("04")) +
            Tag("serie", QString::number(serie)) + Tag("nNF", QString::number(Int(cab, "NUMNOTA"))) +
            QStringLiteral("</refNFP>");
    } else if (leiaute2Origem && Txt(cab, "SERIENOTA") == QLatin1String("CF") && Int(cab, "NROREDZ") != 0 &&
               Int(cab, "CODMAQ") != 0) {
      const QList<QVariantMap> ecf = LinhasXML(
          QStringLiteral("ecf"),
          QStringLiteral("SELECT MAQ.MODDOC, MAQ.NROSERIE, MAQ.MODELO, MAQ.NROCAIXA FROM TGFECF ECF JOIN TGFMAQ MAQ "
                         "ON MAQ.CODMAQ = ECF.CODMAQ WHERE ECF.CONTZ = :CONTZ AND ECF.CODEMP = :CODEMP AND "
                         "ECF.CODMAQ = :CODMAQ AND ECF.DTEMISSAO = :DTEMISSAO"),
          {{QStringLiteral("CONTZ"), conv::Int(Int(cab, "NROREDZ"))},
           {QStringLiteral("CODEMP"), conv::Int(Int(cab, "CODEMP"))},
           {QStringLiteral("CODMAQ"), conv::Int(Int(cab, "CODMAQ"))},
           {QStringLiteral("DTEMISSAO"), conv::Dia(Dia(cab, "DTNEG"))}});
      if (!ecf.isEmpty())
        ref = QStringLiteral("<refECF>") + Tag("mod", TdmNFEFiscal::EscapaXML(Txt(ecf.first(), "MODDOC"))) +
              Tag("nECF", QString::number(Int(cab, "NROCAIXA"))) + Tag("nCOO", QString::number(Int(cab, "NUMNOTA"))) +
              QStringLiteral("</refECF>");
    } else {
      ref = QStringLiteral("<refNF>") + Tag("cUF", Txt(emp, "CODIBGE")) + Tag("AAMM", aamm) +
            Tag("CNPJ", Txt(emp, "CGC")) + Tag("mod", modelo) + Tag("serie", QString::number(serie)) +
            Tag("nNF", QString::number(Int(cab, "NUMNOTA"))) + QStringLiteral("</refNF>");
    }
    if (!ref.isEmpty()) refs += QStringLiteral("<NFref>") + ref + QStringLiteral("</NFref>");
  }
  return refs;
}

QString TEscritorXMLNFe::GeraEmit() {
  using namespace identificacao;
  const QVariantMap& e = Contexto.Empresa;
  QString emissor = QStringLiteral("<emit>") + Tag("CNPJ", Txt(e, "CGC")) +
                    Tag("xNome", TdmNFEFiscal::EscapaXML(Txt(e, "RAZAOSOCIAL"))) +
                    Tag("xFant", TdmNFEFiscal::EscapaXML(Txt(e, "NOMEFANTASIA"))) + QStringLiteral("<enderEmit>") +
                    Logradouro(e) + Tag("cMun", Txt(e, "CODMUNFIS")) + Tag("xMun", Cidade(e)) +
                    Tag("UF", Txt(e, "ESTADO")) + Tag("CEP", TdmNFEFiscal::SoDigitos(Txt(e, "CEP"))) + Pais(e) +
                    TdmNFEFiscal::TagTextoOpcional(
                        QStringLiteral("<fone>%s</fone>"),
                        FormataTelefone(conv::TextoBruto(e, "TELEFONE"), false, kLarguraTelefone, nfe_.Leiaute2())) +
                    QStringLiteral("</enderEmit>") +
                    Tag("IE", TdmNFEFiscal::FormataIE(Txt(e, "INSCESTAD"), QStringLiteral("EMIT"))) +
                    TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<IEST>%s</IEST>"), InscricaoEstadualST());
  const bool servicos = !conv::Quantia(Contexto.TotIte.value(QStringLiteral("VLRTOTLIQ_SERV"))).Zero() &&
                        !conv::Quantia(nfe_.queTGFCAB->FieldByName(QStringLiteral("VLRISS")).Value()).Zero();
  if (servicos) {
    const QString cnae = TdmNFEFiscal::SoDigitos(Txt(e, "ATIVECON"));
    emissor += Tag("IM", TdmNFEFiscal::EscapaXML(Txt(e, "INSCMUN").left(15))) +
               Tag("CNAE", CopiaDireita(QString(7, QLatin1Char('0')) + cnae, 7));
  }
  if (nfe_.Leiaute2()) {
    const qint64 crt = Int(e, "CODREGTRIB");
    emissor += Tag("CRT", QString::number(crt == 0 ? 3 : crt % 10));
  }
  return emissor + QStringLiteral("</emit>");
}

TEscritorXMLNFe::TNomeDestinatario TEscritorXMLNFe::NomeDestinatario() {
  using namespace identificacao;
  TNomeDestinatario r;
  r.Homologacao = nfe_.Leiaute2() && Txt(Contexto.Empresa, "NFE") == QLatin1String("2");
  if (r.Homologacao) {
    r.Nome = QString::fromLatin1(kNomeHomologacao);
    return r;
  }
  const int tipo = nfe_.Config.NomeDestinatario;
  // The columns of the corporate and the other name, and their values.
  QString razao, outro, colunaRazao = QStringLiteral("RAZAOSOCIAL"), colunaOutro;
  const QVariantMap& p = Contexto.Parceiro;
  if (conv::Texto(*nfe_.queTGFCAB, "TIPMOV") == QLatin1String("T") && conv::Inteiro(*nfe_.queTGFCAB, "CODPARC") == 0 &&
      conv::Inteiro(*nfe_.queTGFCAB, "CODEMPNEGOC") != 0) {
    const QVariantMap e = EmpresaXML(conv::Inteiro(*nfe_.queTGFCAB, "CODEMPNEGOC"));
    r.Empresa = true;
    r.Codigo = conv::Inteiro(*nfe_.queTGFCAB, "CODEMPNEGOC");
    razao = Txt(e, "RAZAOSOCIAL");
    outro = Txt(e, "NOMEFANTASIA");
    colunaOutro = QStringLiteral("NOMEFANTASIA");
  } else {
    r.Codigo = conv::Inteiro(*nfe_.queTGFCAB, "CODPARC");
    outro = Txt(p, "NOMEPARC");
    colunaOutro = QStringLiteral("NOMEPARC");
    // An integration operation type names the issuing company as the
    // recipient, with the partner's own name.
    if (nfe_.TOPsIntegracaoNFe().contains(conv::Inteiro(*nfe_.queTGFCAB, "CODTIPOPER"))) {
      razao = Txt(Contexto.Empresa, "RAZAOSOCIAL");
      if (tipo != 1) {
        r.Empresa = true;
        r.Codigo = conv::Inteiro(*nfe_.queTGFCAB, "CODEMP");
      }
    } else {
      razao = Txt(p, "RAZAOSOCIAL");
    }
  }
  r.Nome = EscolheNome(tipo, razao, outro);
  if (tipo == 1)
    r.Campo = colunaOutro;
  else if (tipo == 2)
    r.Campo = colunaRazao + QStringLiteral(" e ") + colunaOutro;
  else
    r.Campo = colunaRazao;
  // The corporate name and the other one joined: empty when both are.
  if (tipo == 2 && razao.trimmed().isEmpty() && outro.trimmed().isEmpty()) r.Nome.clear();
  return r;
}

QString TEscritorXMLNFe::GeraDest() {
  using namespace identificacao;
  // The issuing company's environment decides the homologation substitutes,
  // whoever the recipient is.
  const bool homologacao = nfe_.Leiaute2() && Txt(Contexto.Empresa, "NFE") == QLatin1String("2");
  const QString fone = QStringLiteral("<fone>%s</fone>");
  QString dest = QStringLiteral("<dest>");
  if (conv::Texto(*nfe_.queTGFCAB, "TIPMOV") == QLatin1String("T") && conv::Inteiro(*nfe_.queTGFCAB, "CODPARC") == 0 &&
      conv::Inteiro(*nfe_.queTGFCAB, "CODEMPNEGOC") != 0) {
    const QVariantMap e = EmpresaXML(conv::Inteiro(*nfe_.queTGFCAB, "CODEMPNEGOC"));
    const bool estrangeiro = PaisEstrangeiro(Int(e, "CODPAIS"));
    dest += Tag("CNPJ", estrangeiro ? QString() : homologacao ? QString::fromLatin1(kCNPJHomologacao) : Txt(e, "CGC"));
    QString ie;
    if (homologacao) {
      dest += Tag("xNome", QString::fromLatin1(kNomeHomologacao));
    } else {
      dest += Tag("xNome", TdmNFEFiscal::EscapaXML(NomeDestinatario().Nome.left(60)));
      ie = TdmNFEFiscal::FormataIE(Txt(e, "INSCESTAD"), QStringLiteral("DEST"));
    }
    dest += QStringLiteral("<enderDest>") + Logradouro(e) + Tag("cMun", Txt(e, "CODMUNFIS")) +
            Tag("xMun", estrangeiro ? QStringLiteral("EXTERIOR") : Cidade(e)) + Tag("UF", Txt(e, "ESTADO")) +
            Tag("CEP", TdmNFEFiscal::SoDigitos(Txt(e, "CEP"))) + Pais(e) +
            TdmNFEFiscal::TagTextoOpcional(
                fone, FormataTelefone(conv::TextoBruto(e, "TELEFONE"), false, kLarguraTelefone, nfe_.Leiaute2())) +
            QStringLiteral("</enderDest>") + Tag("IE", ie);
    return dest + QStringLiteral("</dest>");
  }
  const QVariantMap& p = Contexto.Parceiro;
  const bool estrangeiro = PaisEstrangeiro(Int(p, "CODPAIS"));
  const bool pessoa = Txt(p, "TIPPESSOA") == QLatin1String("F");
  QString documento, nome, ie;
  if (estrangeiro)
    documento = Tag("CNPJ", QString());
  else if (pessoa)
    documento = Tag("CPF", Txt(p, "CGC_CPF"));
  else
    documento = Tag("CNPJ", homologacao ? QString::fromLatin1(kCNPJHomologacao) : Txt(p, "CGC_CPF"));
  if (homologacao) {
    nome = QString::fromLatin1(kNomeHomologacao);
  } else {
    nome = TdmNFEFiscal::EscapaXML(NomeDestinatario().Nome.left(60));
    ie = AjustaIEDestinatario(QStringLiteral("DEST"),
                              TdmNFEFiscal::FormataIE(Txt(p, "IDENTINSCESTAD"), QStringLiteral("DEST")));
    // An integration operation type names the issuing company itself as
    // the recipient; the address stays the partner's.
    if (nfe_.TOPsIntegracaoNFe().contains(conv::Inteiro(*nfe_.queTGFCAB, "CODTIPOPER"))) {
      const QVariantMap& e = Contexto.Empresa;
      documento = Tag("CNPJ", Txt(e, "CGC"));
      ie = TdmNFEFiscal::FormataIE(Txt(e, "INSCESTAD"), QStringLiteral("DEST"));
    }
  }
  dest += documento + Tag("xNome", nome) + QStringLiteral("<enderDest>") + Logradouro(p) +
          Tag("cMun", Txt(p, "CODMUNFIS")) + Tag("xMun", estrangeiro ? QStringLiteral("EXTERIOR") : Cidade(p)) +
          Tag("UF", Txt(p, "ESTADO")) +
          TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<CEP>%s</CEP>"), TdmNFEFiscal::SoDigitos(Txt(p, "CEP"))) +
          Pais(p) +
          TdmNFEFiscal::TagTextoOpcional(
              fone, FormataTelefone(conv::TextoBruto(p, "TELEFONE"), false, kLarguraTelefone, nfe_.Leiaute2())) +
          QStringLiteral("</enderDest>") + Tag("IE", ie) +
          TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<ISUF>%s</ISUF>"), Txt(Contexto.Complemento, "CODSUFRAMA"));
  if (nfe_.Leiaute2()) {
    QString emails = Txt(p, "EMAILNFE");
    emails.remove(QLatin1Char(' ')).replace(QLatin1Char(';'), QLatin1Char(','));
    const QStringList lista = emails.split(QLatin1Char(','), Qt::SkipEmptyParts);
    dest += TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<email>%s</email>"),
                                           lista.isEmpty() ? QString() : lista.first());
  }
  return dest + QStringLiteral("</dest>");
}

QString TEscritorXMLNFe::GeraEntrega() {
  using namespace identificacao;
  const QVariantMap& p = Contexto.Parceiro;
  const QVariantMap& c = Contexto.Complemento;
  if (!nfe_.Config.EnderecoEntregaXML || !Contexto.TemComplemento || Int(c, "CODEND") == 0) return QString();
  const bool pessoa = Txt(p, "TIPPESSOA") == QLatin1String("F");
  const bool outraRua = Int(c, "CODEND") != Int(p, "CODEND");
  if (nfe_.Leiaute2() ? !(outraRua || conv::Texto(*nfe_.queTGFCAB, "TIPOPTAGJNFE") == QLatin1String("2"))
                      : (pessoa || !outraRua))
    return QString();
  return QStringLiteral("<entrega>") + (pessoa ? Tag("CPF", Txt(p, "CGC_CPF")) : Tag("CNPJ", Txt(p, "CGC_CPF"))) +
         Logradouro(c) + Tag("cMun", Txt(c, "CODMUNFIS")) +
         Tag("xMun", PaisEstrangeiro(Int(p, "CODPAIS")) ? QStringLiteral("EXTERIOR") : Cidade(c)) +
         Tag("UF", Txt(c, "ESTADO")) + QStringLiteral("</entrega>");
}

// ---- shared routines ------------------------------------------------------------------------

QString TEscritorXMLNFe::InscricaoEstadualST() {
  if (!(conv::Quantia(nfe_.queTGFCAB->FieldByName(QStringLiteral("VLRSUBST")).Value()) > num::Decimal()) ||
      conv::Texto(*nfe_.queTGFTOP, "GERAGNRE") != QLatin1String("S") ||
      conv::Texto(Contexto.Empresa, "GERAGNRE") != QLatin1String("S"))
    return QString();
  const QList<QVariantMap> l = LinhasXML(
      QStringLiteral("iuf"), QStringLiteral("SELECT INSCRICAO FROM TSIIUF WHERE CODEMP = :CODEMP AND CODUF = :CODUF"),
      {{QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(*nfe_.queTGFCAB, "CODEMP"))},
       {QStringLiteral("CODUF"), conv::Int(conv::Inteiro(Contexto.Parceiro, "CODUF"))}});
  return l.isEmpty() ? QString() : TdmNFEFiscal::FormataIE(conv::Texto(l.first(), "INSCRICAO"), QStringLiteral("ST"));
}

QString TEscritorXMLNFe::FormataTelefone(const QString& fone, bool formatado, int largura, bool leiaute2) {
  if (TdmNFEFiscal::SoDigitos(fone).isEmpty()) return QString();
  const QString area = TdmNFEFiscal::SoDigitos(fone.mid(0, 4));
  QString prefixo, linha;
  if (largura == 13 && fone.size() == 13) {
    prefixo = TdmNFEFiscal::SoDigitos(fone.mid(4, 5));
    linha = TdmNFEFiscal::SoDigitos(fone.mid(9, 4));
  } else {
    prefixo = TdmNFEFiscal::SoDigitos(fone.mid(4, 4));
    linha = TdmNFEFiscal::SoDigitos(fone.mid(8, 4));
  }
  if (leiaute2) return formatado ? area + QLatin1Char('-') + prefixo + QLatin1Char('-') + linha : area + prefixo + linha;
  // The older layouts hold at most ten digits: the area's digits go in from
  // its right end while there is room.
  QString digitos = prefixo + linha;
  QString areaUsada;
  for (qsizetype i = area.size() - 1; i >= 0 && digitos.size() <= 9; --i) {
    digitos.prepend(area.at(i));
    areaUsada.prepend(area.at(i));
  }
  if (!formatado) return digitos;
  QString r = !prefixo.isEmpty() && !linha.isEmpty() ? prefixo + QLatin1Char('-') + linha
                                                     : (prefixo.isEmpty() ? linha : prefixo);
  if (!areaUsada.isEmpty()) r.prepend(QLatin1Char('-')).prepend(areaUsada);
  return r;
}

QString TEscritorXMLNFe::EscolheNome(int tipo, const QString& razao, const QString& fantasia) {
  if (tipo == 2) return razao + QLatin1Char('/') + fantasia;
  if (tipo == 1) return fantasia;
  return razao;
}

QString TEscritorXMLNFe::AjustaIEDestinatario(const QString& tipo, const QString& inscricao) const {
  if (tipo != QLatin1String("DEST")) return inscricao;
  const QString classif = ClassificacaoICMS();
  if (conv::Texto(Contexto.Parceiro, "TIPPESSOA") == QLatin1String("F") &&
      (classif.startsWith(QLatin1Char('C')) || classif.startsWith(QLatin1Char('I')) ||
       classif.startsWith(QLatin1Char('X'))))
    return QString();
  return inscricao;
}

bool TEscritorXMLNFe::PaisEstrangeiro(qint64 codPais) const {
  return nfe_.Config.CodPaisBrasil != 0 && codPais != nfe_.Config.CodPaisBrasil;
}

void TEscritorXMLNFe::DataHoraSaida(const QString& formato, QString& data, QString& hora) {
  data.clear();
  hora.clear();
  if (conv::Texto(*nfe_.queTGFTOP, "NFESEMDTENTSAI") != QLatin1String("N")) return;
  const db::Field& dt = nfe_.queTGFCAB->FieldByName(QStringLiteral("DTENTSAI"));
  if (dt.IsNull() || dt.AsDateTime() == 0) return;
  data = os::ToQDateTime(dt.AsDateTime()).date().toString(formato);
  if (!nfe_.Config.HoraSaidaDanfe) return;
  const db::Field& hr = nfe_.queTGFCAB->FieldByName(QStringLiteral("HRENTSAI"));
  TDateTime momento = hr.IsNull() ? 0 : hr.AsDateTime();
  if (HoraToInt(momento) == 0 && !nfe_.Leiaute2()) momento = dm_.DataHoraServidor();
  if (HoraToInt(momento) != 0) hora = os::ToQDateTime(momento).time().toString(QStringLiteral("HH:mm:ss"));
}

QString TEscritorXMLNFe::NaturezaOperacao(const QString& natureza, const QString& descrCFOP) {
  return natureza.trimmed().isEmpty() ? descrCFOP : natureza;
}
