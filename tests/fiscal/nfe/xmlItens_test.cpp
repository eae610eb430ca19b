// The NF-e document of small notes on a database (both engines): the
// identification with its references, the issuer, the recipient and the
// delivery place, the items with their order, merging, units and values,
// and the item taxes. Each fragment below was worked out by hand from the
// note's rows and the public layout.
#include <gtest/gtest.h>

#include "base/servicos/IDmEst.h"
#include "pricing/dmEstComercial.h"
#include "commercial/purchasing/leitorNFe.h"
#include "fiscal/nfe/chaveAcesso.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/db/MemoryTable.h"
#include "tests/fiscal/nfe/NotaNFeTest.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace xmlItens_test {

using namespace nfetest;
using nfetest::U;

// The fixture adds nothing of its own: the notes, the module and the fragment readers come from
// NotaNFeTest, and the INSTANTIATE line at the end runs each test once per engine. The tests share
// one pattern: write rows, build with Gera, then compare an element as exact text, so tag order,
// decimals and escaping all count. After a parameter, company or product row changes between
// builds, the tests call NovoModulo; a change to the note's own header or item rows is picked up
// by the next Gera without it.
class NfeXmlItens : public NotaNFeTest {};

// ---- head and parties ------------------------------------------------------------------------

TEST_P(NfeXmlItens, VendaLeiaute200) {
  DuasCanetas(500);
  const QString xml = Gera(500);
  // The Id is "NFe" plus the 44-digit key, which holds the note's identity in fixed places: state
  // 43, year and month 2612, CNPJ 11222333000181, model 55, series 001, number 000000123, emission
  // type 1, code 00000007 and check digit 1. The ide group checked next must show the same values,
  // so a change to the note's series, number or date here needs a change to the key as well.
  EXPECT_TRUE(xml.startsWith(U("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" ><infNFe versao=\"2.00\" "
                               "Id=\"NFe43261211222333000181550010000001231000000071\"><ide>")));
  EXPECT_TRUE(xml.endsWith(QStringLiteral("</transp></infNFe></NFe>")));
  EXPECT_EQ(Elemento(xml, "ide"),
            U("<ide><cUF>43</cUF><cNF>00000007</cNF><natOp>VENDA DE MERCADORIA</natOp><indPag>0</indPag>"
              "<mod>55</mod><serie>1</serie><nNF>123</nNF><dEmi>2026-12-01</dEmi><dSaiEnt>2026-12-02</dSaiEnt>"
              "<hSaiEnt>14:30:00</hSaiEnt><tpNF>1</tpNF><cMunFG>4314902</cMunFG><tpImp>1</tpImp><tpEmis>1</tpEmis>"
              "<cDV>1</cDV><tpAmb>1</tpAmb><finNFe>1</finNFe><procEmi>0</procEmi><verProc>%1</verProc></ide>")
                .arg(Versao())
                .toStdString());
  // The & of the company name must come out as an entity, and the phone and state registration as
  // bare digits. This issuer has neither IM nor CNAE here because the note has no service item;
  // the service test further down expects both.
  EXPECT_EQ(Elemento(xml, "emit"),
            std::string("<emit><CNPJ>11222333000181</CNPJ><xNome>ALFA &amp; CIA LTDA</xNome><xFant>ALFA</xFant><enderEmit>"
              "<xLgr>R DA PRAIA</xLgr><nro>10</nro><xBairro>CENTRO</xBairro><cMun>4314902</cMun>"
              "<xMun>PORTO ALEGRE</xMun><UF>RS</UF><CEP>90010000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais>"
              "<fone>5132221234</fone></enderEmit><IE>0961234567</IE><CRT>3</CRT></emit>"));
  EXPECT_EQ(Elemento(xml, "dest"),
            std::string("<dest><CNPJ>33444555000170</CNPJ><xNome>BETA COMERCIO &lt;SA&gt;</xNome><enderDest>"
              "<xLgr>AV PAULISTA</xLgr><nro>500</nro><xCpl>SALA 2</xCpl><xBairro>CENTRO</xBairro>"
              "<cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01310100</CEP><cPais>1058</cPais>"
              "<xPais>BRASIL</xPais></enderDest><IE>123456789012</IE><email>nfe@beta.com.br</email></dest>"));
  EXPECT_EQ(Elemento(xml, "entrega"), "");
  // 10 x 1.50 = 15.00, which is the base of the three taxes: ICMS at 17% gives 2.55, PIS at 1.65%
  // gives 0.2475, written 0.25, and COFINS at 7.6% gives 1.14. The empty cEAN and cEANTrib stay in
  // the text as empty tags, while freight and discount, absent from this item, leave no tag at
  // all.
  EXPECT_EQ(Det(xml, 1),
            std::string("<det nItem=\"1\"><prod><cProd>1</cProd><cEAN></cEAN><xProd>CANETA AZUL</xProd><NCM>96081000</NCM>"
              "<EXTIPI>00</EXTIPI><CFOP>5102</CFOP><uCom>UN</uCom><qCom>10</qCom><vUnCom>1.5</vUnCom>"
              "<vProd>15.00</vProd><cEANTrib></cEANTrib><uTrib>UN</uTrib><qTrib>10</qTrib><vUnTrib>1.5</vUnTrib>"
              "<indTot>1</indTot></prod><imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC>"
              "<vBC>15.00</vBC><pICMS>17.00</pICMS><vICMS>2.55</vICMS></ICMS00></ICMS><PIS><PISAliq><CST>01</CST>"
              "<vBC>15.00</vBC><pPIS>1.65</pPIS><vPIS>0.25</vPIS></PISAliq></PIS><COFINS><COFINSAliq><CST>01</CST>"
              "<vBC>15.00</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>1.14</vCOFINS></COFINSAliq></COFINS></imposto></det>"));
  // The second item has freight and discount, so its bases part: 2 x 7.25 = 14.50, less 0.50 is
  // 14.00 for ICMS and COFINS, while the PIS base adds the 5.00 of freight and is 19.00. With
  // different bases, a mix-up between the PIS and COFINS rows would show. The taxes are 2.38,
  // 0.3135 written 0.31, and 1.064 written 1.06.
  EXPECT_EQ(Det(xml, 2),
            std::string("<det nItem=\"2\"><prod><cProd>2</cProd><cEAN></cEAN><xProd>CADERNO &amp; CIA</xProd>"
              "<NCM>48202000</NCM><EXTIPI>00</EXTIPI><CFOP>5102</CFOP><uCom>UN</uCom><qCom>2</qCom>"
              "<vUnCom>7.25</vUnCom><vProd>14.50</vProd><cEANTrib></cEANTrib><uTrib>UN</uTrib><qTrib>2</qTrib>"
              "<vUnTrib>7.25</vUnTrib><vFrete>5.00</vFrete><vDesc>0.50</vDesc><indTot>1</indTot></prod><imposto>"
              "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>14.00</vBC><pICMS>17.00</pICMS>"
              "<vICMS>2.38</vICMS></ICMS00></ICMS><PIS><PISAliq><CST>01</CST><vBC>19.00</vBC><pPIS>1.65</pPIS>"
              "<vPIS>0.31</vPIS></PISAliq></PIS><COFINS><COFINSAliq><CST>01</CST><vBC>14.00</vBC>"
              "<pCOFINS>7.60</pCOFINS><vCOFINS>1.06</vCOFINS></COFINSAliq></COFINS></imposto></det>"));
  // Det gives an empty text for an item number that is not in the document, so this proves that
  // the note ends at the second item.
  EXPECT_EQ(Det(xml, 3), "");
  // The running totals: sums of the values as written.
  const nfexml::TTotaisNFe& t = Nfe().XML().Totais;
  // The totals belong to the XML object and are read after the build that filled them. They follow
  // from the two dets: 15.00 + 14.50 = 29.50 of products before the 0.50 of discount, 15.00 +
  // 14.00 = 29.00 of ICMS base, 0.25 + 0.31 = 0.56 of PIS and 10 + 2 = 12 of quantity.
  EXPECT_EQ(t.ContadorItens, 2);
  EXPECT_EQ(t.Produtos.Texto(2), QStringLiteral("29.50"));
  EXPECT_EQ(t.DescontoProdutos.Texto(2), QStringLiteral("0.50"));
  EXPECT_EQ(t.BaseICMS.Texto(2), QStringLiteral("29.00"));
  EXPECT_EQ(t.ICMS.Texto(2), QStringLiteral("4.93"));
  EXPECT_EQ(t.PIS.Texto(2), QStringLiteral("0.56"));
  EXPECT_EQ(t.COFINS.Texto(2), QStringLiteral("2.20"));
  EXPECT_EQ(t.PesoBruto.Texto(2), QStringLiteral("5.00"));
  EXPECT_EQ(t.Quantidade.Texto(4), QStringLiteral("12.0000"));
  // Without a key the build is refused.
  Exec(QStringLiteral("UPDATE TGFCAB SET CHAVENFE = NULL WHERE NUNOTA = 500"));
  // The same note was built without trouble above, so the cleared key is the only possible cause
  // of the refusal. MensagemDe runs the build and hands back the text of the error, which must
  // name the note for the user.
  EXPECT_EQ(dvtest::MensagemDe([&] { Gera(500); }), U("Nota não possui a Chave da NFE. Número Único: 500"));
}

// Layout 1.10 and emission type 3: a 9-digit code, tpEmis 2, no departure
// time, no CRT or e-mail, four-decimal quantities, genero, and the taxes
// closing with PIS and COFINS.
TEST_P(NfeXmlItens, VendaLeiaute110) {
  // Version code 203 selects layout 1.10; the tests of layout 2.00 use 401. It is set before the
  // first build, so no new module is needed here.
  Exec(QStringLiteral("UPDATE TGFEMP SET VERSAONFE = 203"));
  Exec(QStringLiteral("UPDATE TGFPRO SET CODGENERO = 96 WHERE CODPROD = 1"));
  DuasCanetas(500, {{"TPEMISNFE", 3}});
  const QString xml = Gera(500);
  EXPECT_TRUE(xml.startsWith(U("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" ><infNFe versao=\"1.10\" Id=\"NFe")));
  // The code that was 00000007 in layout 2.00 gains a ninth digit at the front. The emission type
  // 3 of the row becomes 2 only in this layout: the contingency test below expects 3 to be written
  // as it is in 2.00.
  EXPECT_EQ(Elemento(xml, "ide"),
            U("<ide><cUF>43</cUF><cNF>000000007</cNF><natOp>VENDA DE MERCADORIA</natOp><indPag>0</indPag>"
              "<mod>55</mod><serie>1</serie><nNF>123</nNF><dEmi>2026-12-01</dEmi><dSaiEnt>2026-12-02</dSaiEnt>"
              "<tpNF>1</tpNF><cMunFG>4314902</cMunFG><tpImp>1</tpImp><tpEmis>2</tpEmis><cDV>1</cDV><tpAmb>1</tpAmb>"
              "<finNFe>1</finNFe><procEmi>0</procEmi><verProc>%1</verProc></ide>")
                .arg(Versao())
                .toStdString());
  // The closing tags are part of the searched text on purpose: IE followed at once by the end of
  // emit proves that no CRT was written. The check on dest does the same for the e-mail.
  EXPECT_NE(Elemento(xml, "emit").find("<fone>5132221234</fone></enderEmit><IE>0961234567</IE></emit>"),
            std::string::npos);
  EXPECT_NE(Elemento(xml, "dest").find("</enderDest><IE>123456789012</IE></dest>"), std::string::npos);
  // The values and taxes equal those of layout 2.00, and what changes is the form: 10.0000 and
  // 1.5000 instead of 10 and 1.5, genero between EXTIPI and CFOP, and no indTot after the unit
  // price.
  EXPECT_EQ(Det(xml, 1),
            std::string("<det nItem=\"1\"><prod><cProd>1</cProd><cEAN></cEAN><xProd>CANETA AZUL</xProd>"
                        "<NCM>96081000</NCM><EXTIPI>00</EXTIPI><genero>96</genero><CFOP>5102</CFOP><uCom>UN</uCom>"
                        "<qCom>10.0000</qCom><vUnCom>1.5000</vUnCom><vProd>15.00</vProd><cEANTrib></cEANTrib>"
                        "<uTrib>UN</uTrib><qTrib>10.0000</qTrib><vUnTrib>1.5000</vUnTrib></prod><imposto><ICMS><ICMS00>"
                        "<orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>15.00</vBC><pICMS>17.00</pICMS>"
                        "<vICMS>2.55</vICMS></ICMS00></ICMS><PIS><PISAliq><CST>01</CST><vBC>15.00</vBC>"
                        "<pPIS>1.65</pPIS><vPIS>0.25</vPIS></PISAliq></PIS><COFINS><COFINSAliq><CST>01</CST>"
                        "<vBC>15.00</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>1.14</vCOFINS></COFINSAliq></COFINS>"
                        "</imposto></det>"));
}

// Homologation: a company partner gets the substitutes, a person keeps the
// CPF; a transfer to a group company follows the issuer's environment.
TEST_P(NfeXmlItens, HomologacaoETransferencia) {
  // A second company under head office 1, which will be the recipient of the transfer. Its
  // registration has a slash, and the document must show 0967654321, digits only.
  Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"RAZAOSOCIAL", "FILIAL DOIS"}, {"NOMEFANTASIA", "DOIS"},
                                    {"CGC", "55666777000188"}, {"INSCESTAD", "096/7654321"}, {"CODEND", 300},
                                    {"NUMEND", "99"}, {"CODBAI", 5}, {"CODCID", 10}, {"CEP", "90020000"},
                                    {"CODEMPMATRIZ", 1}, {"SIMPLES", "N"}});
  // NFE holds the company's environment: the document says tpAmb 2 once company 1 has "2". The two
  // companies start in different environments, so the test can tell whose setting decides.
  Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}, {"NFE", "2"}, {"VERSAONFE", 401}});
  TOP(21, QStringLiteral("T"), {{"NFE", "N"}, {"CODMODDOC", 55}, {"ATUALLIVFIS", "S"}});
  const QString homologacao = QStringLiteral("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
  // A production note to a group company in homologation: the real data.
  Nota(700, 21, QStringLiteral("T"), {{"SERIENOTA", "1"}, {"CODPARC", 0}, {"CODEMPNEGOC", 2}, {"CHAVENFE", kChave}});
  // Code 41 is used in many of these tests because it gives an ICMS group without values, so the
  // item needs no ICMS row. PIS and COFINS rows are still needed: an item without either one is
  // refused.
  Item(700, 1, 1, 1, 1, {{"CODCFO", 5152}, {"CODTRIB", 41}});
  PisCofinsIsentos(700, {1});
  const std::string filial =
      "<enderDest><xLgr>R DAS FLORES</xLgr><nro>99</nro><xBairro>CENTRO</xBairro><cMun>4314902</cMun>"
      "<xMun>PORTO ALEGRE</xMun><UF>RS</UF><CEP>90020000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderDest>";
  // The recipient is company 2, taken from CODEMPNEGOC, not partner 0. Company 2 is in
  // homologation, yet its real CNPJ, name and registration are written, because the issuer is in
  // production.
  EXPECT_EQ(Elemento(Gera(700), "dest"),
            "<dest><CNPJ>55666777000188</CNPJ><xNome>FILIAL DOIS</xNome>" + filial + "<IE>0967654321</IE></dest>");
  // The environments are swapped, so now the issuer is the one in homologation. The new module is
  // needed for the changed company rows to count.
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '2' WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1' WHERE CODEMP = 2"));
  NovoModulo();
  // Only the identity is replaced: the CNPJ, the name and the registration, whose tag stays but is
  // empty. The address is still the real one of company 2.
  EXPECT_EQ(Elemento(Gera(700), "dest"), "<dest><CNPJ>99999999000191</CNPJ><xNome>" + homologacao.toStdString() +
                                             "</xNome>" + filial + "<IE></IE></dest>");
  DuasCanetas(500);
  const QString xml = Gera(500);
  EXPECT_NE(Elemento(xml, "ide").find("<tpAmb>2</tpAmb>"), std::string::npos);
  // The substitutes hold for a common partner as well. The address and the e-mail stay real, so a
  // mail sent from this document would still have the partner's own address.
  EXPECT_EQ(Elemento(xml, "dest"),
            "<dest><CNPJ>99999999000191</CNPJ><xNome>" + homologacao.toStdString() +
                "</xNome><enderDest><xLgr>AV PAULISTA</xLgr><nro>500</nro><xCpl>SALA 2</xCpl><xBairro>CENTRO"
                "</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01310100</CEP><cPais>1058"
                "</cPais><xPais>BRASIL</xPais></enderDest><IE></IE><email>nfe@beta.com.br</email></dest>");
  // Partner 8 is a person. The name and the empty registration are replaced as for a company, but
  // the CPF stays his own, since the substitute number is a CNPJ.
  Exec(QStringLiteral("UPDATE TGFCAB SET CODPARC = 8 WHERE NUNOTA = 500"));
  EXPECT_EQ(Elemento(Gera(500), "dest"),
            "<dest><CPF>12345678909</CPF><xNome>" + homologacao.toStdString() +
                "</xNome><enderDest><xLgr>R DA PRAIA</xLgr><nro>20</nro><xBairro>CENTRO</xBairro><cMun>4314902"
                "</cMun><xMun>PORTO ALEGRE</xMun><UF>RS</UF><CEP>90010001</CEP><cPais>1058</cPais><xPais>BRASIL"
                "</xPais></enderDest><IE></IE></dest>");
}

// A foreign partner: empty CNPJ and "EXTERIOR", its own city code, state
// and country.
TEST_P(NfeXmlItens, ParceiroEstrangeiro) {
  Exec(QStringLiteral("UPDATE TGFPAR SET RAZAOSOCIAL = 'GAMA SA' WHERE CODPARC = 9"));
  DuasCanetas(500, {{"CODPARC", 9}});
  // The CNPJ and IE tags are kept empty, but CEP is left out altogether. The country code is
  // written with four digits, 0639, so its leading zero must survive.
  EXPECT_EQ(Elemento(Gera(500), "dest"),
            "<dest><CNPJ></CNPJ><xNome>GAMA SA</xNome><enderDest><xLgr>R DAS FLORES</xLgr><nro>1</nro>"
            "<xBairro>CENTRO</xBairro><cMun>9999999</cMun><xMun>EXTERIOR</xMun><UF>EX</UF><cPais>0639</cPais>"
            "<xPais>ARGENTINA</xPais></enderDest><IE></IE></dest>");
}

// Four confirmed origin notes give references of their own kinds in the
// origin query's order; an unconfirmed one gives none.
TEST_P(NfeXmlItens, ReferenciasDasNotasDeOrigem) {
  // The note itself must have REFNFE "S". NotaBase gives it another operation type, which is why
  // the row is moved to type 22 further down, before the build.
  TOP(22, QStringLiteral("V"), {{"NFE", "N"}, {"CODMODDOC", 55}, {"ATUALLIVFIS", "S"}, {"REFNFE", "S"}});
  // The model of the origin's operation type picks the group: model 4 gives refNFP and model 1
  // gives refNF. The document writes them with two digits, 04 and 01.
  TOP(23, QStringLiteral("C"), {{"NFE", "T"}, {"CODMODDOC", 4}});
  TOP(24, QStringLiteral("C"), {{"NFE", "T"}, {"CODMODDOC", 1}});
  // The producer of the refNFP group is a person, so the reference has a CPF where refNF has a
  // CNPJ. His registration loses its slash and becomes 1234567890.
  Parceiro(10, {{"NOMEPARC", "PRODUTOR"}, {"TIPPESSOA", "F"}, {"CGC_CPF", "98765432100"},
                {"IDENTINSCESTAD", "123/4567890"}, {"CODCID", 10}, {"CLASSIFICMS", "P"}});
  // The series "U" is not a number, and the reference writes it as 0. The date 5 October 2026
  // becomes the AAMM 2610.
  Nota(603, 24, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"SERIENOTA", "U"}, {"NUMNOTA", 88}, {"CODPARC", 7},
                                      {"DTNEG", Dt(2026, 10, 5)}});
  // This origin has a key of its own, so its reference is the key alone, without state, date,
  // series or number.
  Nota(601, 20, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"SERIENOTA", "1"}, {"NUMNOTA", 45}, {"CODPARC", 7},
                                      {"CHAVENFE", "43261111222333000181550010000000451000000012"}});
  Nota(602, 23, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"SERIENOTA", "2"}, {"NUMNOTA", 77}, {"CODPARC", 10},
                                      {"DTNEG", Dt(2026, 11, 15)}});
  Nota(604, 24, QStringLiteral("C"), {{"STATUSNOTA", "A"}, {"NUMNOTA", 99}, {"CODPARC", 7}});
  // A coupon of Z reduction 12 of machine 3.
  Nota(605, 24, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"SERIENOTA", "CF"}, {"NUMNOTA", 555}, {"CODPARC", 7},
                                      {"NROREDZ", 12}, {"CODMAQ", 3}, {"NROCAIXA", 2}, {"DTNEG", Dt(2026, 11, 20)}});
  // The coupon is tied together by machine 3 and reduction 12: NROREDZ and CODMAQ of the note
  // match CONTZ and CODMAQ in TGFECF, and TGFMAQ supplies the model 2D. Its operation type is the
  // same as that of note 603, so the type alone does not make it a refECF.
  Insere(QStringLiteral("TGFMAQ"), {{"CODMAQ", 3}, {"CODEMP", 1}, {"MODDOC", "2D"}, {"NROCAIXA", 2}});
  Insere(QStringLiteral("TGFECF"), {{"NUECF", 1}, {"CODEMP", 1}, {"CODMAQ", 3}, {"CONTZ", 12},
                                    {"DTEMISSAO", Dt(2026, 11, 20)}});
  NotaBase(500);
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPOPER = 22 WHERE NUNOTA = 500"));
  Item(500, 1, 1, 10, 1.50, {{"CODCFO", 5102}, {"CODTRIB", 41}});
  PisCofinsIsentos(500, {1});
  // The rows go in on purpose in an order other than the expected one, which is 601, 602, 603,
  // 605. Kept in the order of insertion, the references would fail the comparison below.
  for (int origem : {603, 605, 601, 602, 604})
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"NUNOTAORIG", origem}, {"SEQUENCIAORIG", 1}});
  const std::string ide = Elemento(Gera(500), "ide");
  // The text runs from cMunFG to tpImp, so it fixes the place of the references in ide and leaves
  // no room for a fifth one from note 604, whose status is "A".
  EXPECT_NE(ide.find("<cMunFG>4314902</cMunFG>"
                     "<NFref><refNFe>43261111222333000181550010000000451000000012</refNFe></NFref>"
                     "<NFref><refNFP><cUF>43</cUF><AAMM>2611</AAMM><CPF>98765432100</CPF><IE>1234567890</IE>"
                     "<mod>04</mod><serie>2</serie><nNF>77</nNF></refNFP></NFref>"
                     "<NFref><refNF><cUF>43</cUF><AAMM>2610</AAMM><CNPJ>11222333000181</CNPJ><mod>01</mod>"
                     "<serie>0</serie><nNF>88</nNF></refNF></NFref>"
                     "<NFref><refECF><mod>2D</mod><nECF>2</nECF><nCOO>555</nCOO></refECF></NFref><tpImp>1</tpImp>"),
            std::string::npos)
      << ide;
  // The note's own rows stay as they were.
  EXPECT_EQ(Nfe().queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 500);
  // Reading the origins must not leave an origin's header or operation type current: the rest of
  // the build reads these datasets as those of note 500. Type 22 is the note's own, while the
  // origins have 20, 23 and 24.
  EXPECT_EQ(Nfe().queTGFTOP->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger(), 22);
}

// The delivery place: not for the main street (unless TIPOPTAGJNFE is
// "2"), yes for another street, never with ENDENTREGAXML "N"; and the
// contingency opening of an emission type 3 note in layout 2.00.
TEST_P(NfeXmlItens, EntregaEContingencia) {
  // Street 200 is the partner's main street, AV PAULISTA. The number and the city differ from his
  // main address, 5 against 500 and Porto Alegre against Sao Paulo, and the first build still
  // writes no entrega: the street decides.
  Insere(QStringLiteral("TGFCPL"), {{"CODPARC", 7}, {"CODENDENTREGA", 200}, {"NUMENTREGA", "5"},
                                    {"CODBAIENTREGA", 5}, {"CODCIDENTREGA", 10}});
  DuasCanetas(500);
  EXPECT_EQ(Elemento(Gera(500), "entrega"), "");
  const std::string praia =
      "<xBairro>CENTRO</xBairro><cMun>4314902</cMun><xMun>PORTO ALEGRE</xMun><UF>RS</UF></entrega>";
  Exec(QStringLiteral("UPDATE TGFCAB SET TIPOPTAGJNFE = '2' WHERE NUNOTA = 500"));
  EXPECT_EQ(Elemento(Gera(500), "entrega"),
            "<entrega><CNPJ>33444555000170</CNPJ><xLgr>AV PAULISTA</xLgr><nro>5</nro>" + praia);
  // The option goes back to empty before the street changes, so that the entrega of the next build
  // can come only from the new street.
  Exec(QStringLiteral("UPDATE TGFCAB SET TIPOPTAGJNFE = NULL WHERE NUNOTA = 500"));
  Exec(QStringLiteral("UPDATE TGFCPL SET CODENDENTREGA = 300 WHERE CODPARC = 7"));
  // The second argument asks for emission type 3 in the call, where the layout 1.10 test put it in
  // the note's row.
  const QString xml = Gera(500, 3);
  EXPECT_EQ(Elemento(xml, "entrega"), "<entrega><CNPJ>33444555000170</CNPJ><xLgr>R DAS FLORES</xLgr><nro>5</nro>" + praia);
  // In layout 2.00 the contingency adds its start time and its reason at the end of ide, after
  // verProc. The reason is free text, so its & must be escaped like the names.
  EXPECT_NE(Elemento(xml, "ide").find("<tpEmis>3</tpEmis><cDV>1</cDV><tpAmb>1</tpAmb><finNFe>1</finNFe><procEmi>0"
                                      "</procEmi><verProc>" + Versao().toStdString() +
                                      "</verProc><dhCont>2026-12-01T08:05:09</dhCont><xJust>Falha &amp; conexao"
                                      "</xJust></ide>"),
            std::string::npos);
  EXPECT_EQ(Elemento(xml, "dest").find("<dest><CNPJ>33444555000170</CNPJ>"), 0u);
  // The row keeps street 300, which gave an entrega just above, so the empty result now comes from
  // the parameter alone.
  ParamLogico("ENDENTREGAXML", "N");
  NovoModulo();
  EXPECT_EQ(Elemento(Gera(500), "entrega"), "");
}

// ---- items ----------------------------------------------------------------------------------

// Merging: like neighbours become one det with summed values and taxes;
// like items apart in the order, and medicines, stay apart; a group of
// 1001 items selects its rows in two lists.
TEST_P(NfeXmlItens, AgrupamentoDeItens) {
  TOP(25, QStringLiteral("V"), {{"NFE", "N"}, {"CODMODDOC", 55}, {"ATUALLIVFIS", "S"}, {"AGRUPAPRODNFE", "S"},
                                {"DIGINFIMPORTA", "N"}});
  NotaBase(500);
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPOPER = 25 WHERE NUNOTA = 500"));
  // The columns shared by the three rows. Rows 1 and 2 then differ only in sequence, quantity and
  // what follows from it, which lets them merge; row 3 has another product.
  const QVariantMap comum{{"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 0}, {"CSTIPI", -1}, {"ALIQICMS", 17}};
  Item(500, 1, 1, 2, 1.50, comum);
  Item(500, 2, 1, 3, 1.50, comum);
  Item(500, 3, 2, 1, 7.25, comum);
  // The arguments after the note and the sequence are the tax, the incidence, the base, the rate
  // and the value. The bases are 2 x 1.50 = 3.00, 3 x 1.50 = 4.50 and 7.25, and 17% of each gives
  // 0.51, 0.765 written 0.77, and 1.2325 written 1.23.
  Din(500, 1, 1, 1, 3, 17, 0.51);
  Din(500, 2, 1, 1, 4.50, 17, 0.77);
  Din(500, 3, 1, 1, 7.25, 17, 1.23);
  PisCofinsIsentos(500, {1, 2, 3});
  QString xml = Gera(500);
  // By description: the notebook first, then the two pens as one det.
  EXPECT_NE(Det(xml, 1).find("<xProd>CADERNO &amp; CIA</xProd>"), std::string::npos);
  // The merged det adds up its rows: 2 + 3 = 5 pens, 3.00 + 4.50 = 7.50, and 0.51 + 0.77 = 1.28 of
  // ICMS. The unit price stays 1.5, as it was the same in both rows.
  EXPECT_NE(Det(xml, 2).find("<xProd>CANETA AZUL</xProd><NCM>96081000</NCM><EXTIPI>00</EXTIPI><CFOP>5102</CFOP>"
                             "<uCom>UN</uCom><qCom>5</qCom><vUnCom>1.5</vUnCom><vProd>7.50</vProd>"),
            std::string::npos);
  EXPECT_NE(Det(xml, 2).find("<vBC>7.50</vBC><pICMS>17.00</pICMS><vICMS>1.28</vICMS>"), std::string::npos);
  EXPECT_EQ(Det(xml, 3), "");
  ASSERT_EQ(Nfe().XML().memAgrupaITE.size(), 2);
  // An item that stands alone has an empty condition. Only a merged one lists its sequences, since
  // more than one row has to be selected for its taxes.
  EXPECT_EQ(Nfe().XML().memAgrupaITE.at(0).SequenciasAgrup, QString());
  EXPECT_EQ(Nfe().XML().memAgrupaITE.at(1).SequenciasAgrup, QStringLiteral("( SEQUENCIA IN (1,2) )"));
  // The total is 1.28 + 1.23 = 2.51: merging changes the number of dets, not the sums of the note.
  EXPECT_EQ(Nfe().XML().Totais.ICMS.Texto(2), QStringLiteral("2.51"));
  // The pens apart in the stored order are not merged.
  Exec(QStringLiteral("UPDATE TGFITE SET SEQUENCIAFISCAL = CASE SEQUENCIA WHEN 1 THEN 1 WHEN 3 THEN 2 ELSE 3 END "
                      "WHERE NUNOTA = 500"));
  // The pens now have the numbers 1 and 3 with the notebook at 2, and this stored order replaces
  // the one by description. The second pen is therefore det 3 with its own quantity, and
  // ItensAgrupados must fall back to false after the merged build before it.
  xml = Gera(500);
  EXPECT_NE(Det(xml, 3).find("<qCom>3</qCom>"), std::string::npos);
  EXPECT_FALSE(Nfe().XML().ItensAgrupados);
  // Medicines never merge.
  Exec(QStringLiteral("UPDATE TGFITE SET SEQUENCIAFISCAL = NULL WHERE NUNOTA = 500"));
  // With the numbering cleared, the pens are neighbours again and would merge as at first. Genus
  // 30 together with the price table parameter set next is what makes product 1 a medicine, so
  // only that keeps them apart.
  Exec(QStringLiteral("UPDATE TGFPRO SET CODGENERO = 30 WHERE CODPROD = 1"));
  ParamInteiro(QStringLiteral("CODTABPMC"), 1);
  // (A medicine's batch needs its dates.)
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                     {"DTFABRICACAO", Dt(2026, 1, 1)}, {"DTVAL", Dt(2028, 1, 1)}});
  NovoModulo();
  xml = Gera(500);
  EXPECT_NE(Det(xml, 3).find("<qCom>3</qCom>"), std::string::npos);
  // 1001 like items: one group whose condition holds two lists.
  Exec(QStringLiteral("UPDATE TGFPRO SET CODGENERO = NULL WHERE CODPROD = 1"));
  NovoModulo();
  // The steps of a build are called one by one here, because the item list has to be replaced
  // after it is loaded and before it is grouped. This spares the database 1001 rows.
  ASSERT_TRUE(Nfe().CarregaNota(500));
  Nfe().XML().CarregaContextoXML();
  // The pattern is copied out of the list before the list is replaced. The clones differ only in
  // SEQUENCIA, so nothing keeps them from being one group.
  const QVariantMap modelo = Nfe().XML().Contexto.Itens.at(1);
  QList<QVariantMap> muitos;
  for (int i = 1; i <= 1001; ++i) {
    QVariantMap l = modelo;
    l.insert(QStringLiteral("SEQUENCIA"), i);
    muitos << l;
  }
  Nfe().XML().Contexto.Itens = muitos;
  Nfe().XML().AgrupaItens();
  ASSERT_EQ(Nfe().XML().memAgrupaITE.size(), 1);
  // A list takes at most 1000 sequences, as some databases refuse longer ones. Sequences 1 to 1000
  // fill the first and 1001 goes alone into the second; the outer brackets keep the OR together
  // when the condition is joined to others by AND.
  const QString condicao = Nfe().XML().memAgrupaITE.first().SequenciasAgrup;
  EXPECT_TRUE(condicao.startsWith(QStringLiteral("( SEQUENCIA IN (1,2,3,")));
  EXPECT_TRUE(condicao.endsWith(QStringLiteral(",999,1000) OR SEQUENCIA IN (1001) )")));
  EXPECT_EQ(condicao.count(QStringLiteral("IN (")), 2);
}

// The item order of the settings, and the numbering kept in
// SEQUENCIAFISCAL while notes are built for sending.
TEST_P(NfeXmlItens, OrdemDosItens) {
  // The two products are set to differ in several ways at once: CADERNO sorts before CANETA, group
  // 10100 before 20100, and 5 before 10 in DESCMAX. An order that uses one of these has a definite
  // first item, and a tie cannot hide a wrong setting.
  Exec(QStringLiteral("UPDATE TGFPRO SET CODGRUPOPROD = 20100, DESCMAX = 5 WHERE CODPROD = 1"));
  Exec(QStringLiteral("UPDATE TGFPRO SET CODGRUPOPROD = 10100, DESCMAX = 10 WHERE CODPROD = 2"));
  DuasCanetas(500);
  // Each setting is paired with the item that must come first. With two items, the first one
  // settles the whole order.
  const struct {
    int ordem;
    const char* primeiro;
  } casos[] = {{0, "CANETA AZUL"}, {1, "CADERNO &amp; CIA"}, {3, "CANETA AZUL"}, {4, "CADERNO &amp; CIA"},
               {8, "CANETA AZUL"}, {9, "CADERNO &amp; CIA"}};
  // The group codes differ already in their first digit, 2 against 1, so they stay distinct when a
  // single digit is compared.
  ParamInteiro(QStringLiteral("QTDDIGORDGRUPRO"), 1);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ordem);
    ParamInteiro(QStringLiteral("ORDITENS"), c.ordem);
    NovoModulo();
    EXPECT_NE(Det(Gera(500), 1).find(std::string("<xProd>") + c.primeiro + "</xProd>"), std::string::npos);
  }
  // Sending by description: the numbering written is stored, and a later
  // build keeps it whatever the order setting.
  Nfe().XML().GerandoLote = true;
  // The loop leaves setting 9 in force, which puts the notebook first. The build therefore stores
  // 1 for sequence 2 and 2 for sequence 1, the reverse of the typed order.
  Gera(500);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SEQUENCIAFISCAL FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 2")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SEQUENCIAFISCAL FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 1")).toInt(), 2);
  // Setting 0 gave the pen first in the table above. The notebook first in this build can only
  // come from the stored numbers, so a note once numbered for sending keeps its item numbers.
  ParamInteiro(QStringLiteral("ORDITENS"), 0);
  NovoModulo();
  EXPECT_NE(Det(Gera(500), 1).find("<xProd>CADERNO &amp; CIA</xProd>"), std::string::npos);
}

// Units and unit prices: a box of 12, the exact unit price, a zero price
// in a sale and in a purchase, and a kit line.
TEST_P(NfeXmlItens, UnidadesEPrecos) {
  Produto(4, {{"DESCRPROD", "PAPEL A4"}, {"CODVOL", "UN"}, {"DECVLR", 2}});
  // The item stores its quantity in the base unit: 24 units in boxes of 12 are written as 2 CX,
  // and the price grows by the same factor, 2.50 x 12 = 30. The value is 60.00 either way.
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 4}, {"CODVOL", "CX"}, {"CONTROLE", " "}, {"QUANTIDADE", 12},
                                    {"DIVIDEMULTIPLICA", "M"}, {"ATIVO", "S"}});
  NotaBase(510);
  Item(510, 1, 4, 24, 2.50, {{"CODVOL", "CX"}, {"CODCFO", 5102}, {"CODTRIB", 41}});
  PisCofinsIsentos(510, {1});
  EXPECT_NE(Det(Gera(510), 1).find("<uCom>CX</uCom><qCom>2</qCom><vUnCom>30</vUnCom><vProd>60.00</vProd>"
                                   "<cEANTrib></cEANTrib><uTrib>CX</uTrib><qTrib>2</qTrib><vUnTrib>30</vUnTrib>"),
            std::string::npos);
  // The unit price gets decimals until quantity x price is the value.
  ParamLogico("DIVTOTQTDNFE", "S");
  NovoModulo();
  NotaBase(511);
  // VLRTOT is given by hand, so that value and price can disagree. The second row stores the price
  // 33.3 and the det must show 33.33, which is 100.00 / 3 with two decimals: with this parameter
  // the written price comes from the value, not from the stored price.
  Item(511, 1, 1, 3, 3.33, {{"VLRTOT", 10.00}, {"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 41}});
  Item(511, 2, 2, 3, 33.3, {{"VLRTOT", 100.00}, {"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 41}});
  PisCofinsIsentos(511, {1, 2});
  QString xml = Gera(511);
  EXPECT_NE(Det(xml, 1).find("<vUnCom>3.33</vUnCom><vProd>10.00</vProd><cEANTrib></cEANTrib><uTrib>UN</uTrib>"
                             "<qTrib>3</qTrib><vUnTrib>3.33</vUnTrib>"),
            std::string::npos);
  EXPECT_NE(Det(xml, 2).find("<vUnCom>33.33</vUnCom><vProd>100.00</vProd><cEANTrib></cEANTrib><uTrib>UN</uTrib>"
                             "<qTrib>3</qTrib><vUnTrib>33.33</vUnTrib>"),
            std::string::npos);
  // A zero price: refused in a sale, accepted in a purchase.
  ParamLogico("ACEITARUNITZERO", "N");
  NovoModulo();
  NotaBase(512);
  Item(512, 1, 1, 3, 0, {{"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 41}});
  PisCofinsIsentos(512, {1});
  EXPECT_EQ(dvtest::MensagemDe([&] { Gera(512); }), U("Nota de Nro.Único 512, produto 1, preço de venda não pode ser zero."));
  // Only the movement changes, from sale to purchase, while the parameter that refuses zero prices
  // stays on. The refusal thus belongs to sales.
  Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'C' WHERE NUNOTA = 512"));
  EXPECT_NE(Det(Gera(512), 1).find("<vUnCom>0</vUnCom><vProd>0.00</vProd>"), std::string::npos);
  // A kit line (no kit condition, the item has components): all zeros.
  ParamInteiro(QStringLiteral("IMPITENSNFE"), 2);
  NovoModulo();
  NotaBase(514);
  // The discount is there to be dropped: a zeroed line must not carry it, which is why the
  // expected text has indTot right after vUnTrib, with no vDesc between.
  Item(514, 1, 1, 2, 5, {{"VLRDESC", 1}, {"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 41}});
  Item(514, 2, 2, 2, 1, {{"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 41}});
  PisCofinsIsentos(514, {1, 2});
  // The note is its own origin: this row says that sequence 2 comes from sequence 1 of the same
  // note. It makes item 1 the one with components, and item 2, the component, keeps its values and
  // counts in the total with indTot 1.
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 514}, {"SEQUENCIA", 2}, {"NUNOTAORIG", 514}, {"SEQUENCIAORIG", 1}});
  xml = Gera(514);
  EXPECT_NE(Det(xml, 1).find("<uCom>UN</uCom><qCom>0</qCom><vUnCom>0</vUnCom><vProd>0.00</vProd><cEANTrib></cEANTrib>"
                             "<uTrib>UN</uTrib><qTrib>0</qTrib><vUnTrib>0</vUnTrib><indTot>0</indTot></prod>"),
            std::string::npos);
  EXPECT_NE(Det(xml, 2).find("<indTot>1</indTot>"), std::string::npos);
}

// A service item of layout 2.00: ISSQN, PIS, COFINS and the service
// totals; the city of the tax with the ISS withheld; the issuer's IM and
// CNAE. Without a code for the NF-e the item's cProd is its product's
// number (the layout wants 1 to 60 characters).
TEST_P(NfeXmlItens, ItemDeServico) {
  Produto(5, {{"DESCRPROD", "SERVICO DE MONTAGEM"}, {"CODVOL", "UN"}, {"USOPROD", "S"}, {"CODLST", 107}, {"DECVLR", 2}});
  NotaBase(515, {{"VLRISS", 5.00}});
  Item(515, 1, 5, 1, 100, {{"CODVOL", "UN"}, {"USOPROD", "S"}, {"CODCFO", 5933}, {"CODTRIB", 41}, {"CODTRIBISS", 1}});
  // The tax numbers used in these rows are 1 for ICMS, 2 for ICMS by substitution, 3 for IPI, 4
  // for ISS, 6 for PIS and 7 for COFINS. PIS and COFINS also need their CST, which picks the group
  // they are written in.
  Din(515, 1, 4, 1, 100, 5, 5);
  Din(515, 1, 6, 1, 100, 1.65, 1.65, {{"CST", 1}});
  Din(515, 1, 7, 1, 100, 7.6, 7.60, {{"CST", 1}});
  const QString pisCofins =
      QStringLiteral("<PIS><PISAliq><CST>01</CST><vBC>100.00</vBC><pPIS>1.65</pPIS><vPIS>1.65</vPIS></PISAliq></PIS>"
                     "<COFINS><COFINSAliq><CST>01</CST><vBC>100.00</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>7.60"
                     "</vCOFINS></COFINSAliq></COFINS></imposto></det>");
  QString xml = Gera(515);
  // In layout 2.00 ISSQN stands where a product has its ICMS, although the item has CODTRIB 41.
  // The product part changes too: NCM is 99, EXTIPI is missing and indTot is 0, so the value stays
  // out of the products total.
  EXPECT_EQ(Det(xml, 1),
            "<det nItem=\"1\"><prod><cProd>5</cProd><cEAN></cEAN><xProd>SERVICO DE MONTAGEM</xProd><NCM>99</NCM>"
            "<CFOP>5933</CFOP><uCom>UN</uCom><qCom>1</qCom><vUnCom>100</vUnCom><vProd>100.00</vProd><cEANTrib>"
            "</cEANTrib><uTrib>UN</uTrib><qTrib>1</qTrib><vUnTrib>100</vUnTrib><indTot>0</indTot></prod><imposto>"
            "<ISSQN><vBC>100.00</vBC><vAliq>5.00</vAliq><vISSQN>5.00</vISSQN><cMunFG>4314902</cMunFG><cListServ>107"
            "</cListServ><cSitTrib>R</cSitTrib></ISSQN>" + pisCofins.toStdString());
  EXPECT_NE(Elemento(xml, "emit").find("</IE><IM>12345</IM><CNAE>4711302</CNAE><CRT>3</CRT></emit>"),
            std::string::npos);
  const nfexml::TTotaisNFe& t = Nfe().XML().Totais;
  // Services are added up apart from products: the 100.00 and its PIS and COFINS go to the service
  // totals, and the product totals stay at zero. An amount added to both would be counted twice in
  // the note.
  EXPECT_EQ(t.Servicos.Texto(2), QStringLiteral("100.00"));
  EXPECT_EQ(t.Produtos.Texto(2), QStringLiteral("0.00"));
  EXPECT_EQ(t.PISServicos.Texto(2), QStringLiteral("1.65"));
  EXPECT_EQ(t.COFINSServicos.Texto(2), QStringLiteral("7.60"));
  EXPECT_EQ(t.PIS.Texto(2), QStringLiteral("0.00"));
  // ISS withheld on a sale, no city on the note: the partner's city.
  Exec(QStringLiteral("UPDATE TGFCAB SET ISSRETIDO = 'S' WHERE NUNOTA = 515"));
  // The city moves from the issuer's, 4314902, to the partner's, 3550308. The withholding is the
  // only thing changed.
  EXPECT_NE(Det(Gera(515), 1).find("<cMunFG>3550308</cMunFG>"), std::string::npos);
  // Layout 1.10: no ISSQN item; ICMS and the service group at the end.
  Exec(QStringLiteral("UPDATE TGFEMP SET VERSAONFE = 203"));
  NovoModulo();
  xml = Gera(515);
  // The same item now takes an ICMS group with an empty origin, and ISSQN moves behind COFINS and
  // loses cSitTrib. The city is still the partner's because the note still has its ISS withheld.
  EXPECT_NE(Det(xml, 1).find("<imposto><ICMS><ICMS40><orig></orig><CST>41</CST></ICMS40></ICMS><PIS>"),
            std::string::npos);
  EXPECT_NE(Det(xml, 1).find("</COFINS><ISSQN><vBC>100.00</vBC><vAliq>5.00</vAliq><vISSQN>5.00</vISSQN><cMunFG>"
                             "3550308</cMunFG><cListServ>107</cListServ></ISSQN></imposto>"),
            std::string::npos);
}

// An import note: the first det's other expenses take the note's
// difference; a difference of 1.00 or more is refused; one II group per
// import row.
TEST_P(NfeXmlItens, NotaDeImportacao) {
  ParamLogico("VOUTITEMSEMICMS", "S");
  TOP(26, QStringLiteral("C"), {{"NFE", "N"}, {"CODMODDOC", 55}, {"ATUALLIVFIS", "E"}, {"DIGINFIMPORTA", "S"}});
  // The items bring 60 + 30 + 10 = 100.00 of customs expenses, so the note's 100.50 leaves a
  // difference of 0.50. The 9.99 of ICMS must take no part in vOutro, and would spoil the sums if
  // it did.
  NotaBase(516, {{"VLRDESTAQUE", 100.50}, {"VLRICMS", 9.99}});
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPOPER = 26, TIPMOV = 'C' WHERE NUNOTA = 516"));
  Item(516, 1, 1, 10, 1.50, {{"CODVOL", "UN"}, {"CODCFO", 3102}, {"CODTRIB", 0}});
  Item(516, 2, 2, 1, 7.25, {{"CODVOL", "UN"}, {"CODCFO", 3102}, {"CODTRIB", 0}});
  PisCofinsIsentos(516, {1, 2});
  Insere(QStringLiteral("TGFIII"), {{"NUNOTA", 516}, {"SEQUENCIA", 1}, {"CODIMP", 1}, {"BASEIMPOSTO", 1000},
                                    {"VLRDESPADUA", 60}, {"VLRIMPOSTO", 60}, {"VLRIOF", 0}});
  Insere(QStringLiteral("TGFIII"), {{"NUNOTA", 516}, {"SEQUENCIA", 1}, {"CODIMP", 2}, {"BASEIMPOSTO", 500},
                                    {"VLRDESPADUA", 30}, {"VLRIMPOSTO", 25.5}, {"VLRIOF", 1.25}});
  Insere(QStringLiteral("TGFIII"), {{"NUNOTA", 516}, {"SEQUENCIA", 2}, {"CODIMP", 1}, {"BASEIMPOSTO", 100},
                                    {"VLRDESPADUA", 10}, {"VLRIMPOSTO", 6}, {"VLRIOF", 0}});
  const QString xml = Gera(516);
  EXPECT_NE(Elemento(xml, "ide").find("<tpNF>0</tpNF>"), std::string::npos);
  // The first item has two import rows, 60 + 30 = 90.00, and takes the whole difference of 0.50 as
  // well. The second keeps its own 10.00, so the dets add up to the note's 100.50.
  EXPECT_NE(Det(xml, 1).find("<vUnTrib>1.5</vUnTrib><vOutro>90.50</vOutro><indTot>1</indTot></prod>"),
            std::string::npos);
  EXPECT_NE(Det(xml, 1).find("<II><vBC>1000.00</vBC><vDespAdu>60.00</vDespAdu><vII>60.00</vII><vIOF>0.00</vIOF>"
                             "</II><II><vBC>500.00</vBC><vDespAdu>30.00</vDespAdu><vII>25.50</vII><vIOF>1.25</vIOF>"
                             "</II>"),
            std::string::npos);
  EXPECT_NE(Det(xml, 2).find("<vOutro>10.00</vOutro>"), std::string::npos);
  // The sum of the three import rows over both items: 60.00 + 25.50 + 6.00 = 91.50.
  EXPECT_EQ(Nfe().XML().Totais.II.Texto(2), QStringLiteral("91.50"));
  // 101.00 - 100.00 is exactly 1.00, the smallest difference that is refused. A limit tested with
  // "greater than" would let this note through.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRDESTAQUE = 101.00 WHERE NUNOTA = 516"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Gera(516); }),
            U("Nota de importação: o <vOutro> da nota está MAIOR que a soma do <vOutro> dos itens."));
}

// Net item values for a SUFRAMA partner without PIS and COFINS: each unit
// price is the value over its own quantity; the ICMS is written as zero
// except for CFOP 6109.
TEST_P(NfeXmlItens, SuframaSemPISComUnidadeTributaria) {
  Exec(QStringLiteral("UPDATE TGFEMP SET VLRLIQITEMNFE = 'S' WHERE CODEMP = 1"));
  ParamLogico("VLRPRODSEMPIS", "S");
  Insere(QStringLiteral("TGFCPL"), {{"CODPARC", 7}, {"CODSUFRAMA", "123456789"}});
  Produto(6, {{"DESCRPROD", "ARROZ"}, {"CODVOL", "UN"}, {"DECVLR", 2}, {"ORIGPROD", "0"}});
  // A second unit for the same product, marked as the one for taxes: the 24 units sold are 2 dozen
  // in uTrib and qTrib, while uCom and qCom keep the unit of sale.
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 6}, {"CODVOL", "DZ"}, {"CONTROLE", " "}, {"QUANTIDADE", 12},
                                    {"DIVIDEMULTIPLICA", "D"}, {"ATIVO", "S"}, {"UNIDTRIB", "S"}});
  NotaBase(517);
  Item(517, 1, 6, 24, 2.50, {{"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 0}});
  Din(517, 1, 1, 1, 60, 17, 10.20);
  Din(517, 1, 6, 1, 60, 1.65, 0.99, {{"CST", 1}});
  Din(517, 1, 7, 1, 60, 7.6, 4.56, {{"CST", 1}});
  QString xml = Gera(517);
  // The net value is 60.00 - 0.99 - 4.56 = 54.45. Over 24 units it is 2.26875 and over 2 dozen
  // 27.225, and both are cut to two decimals, giving 2.26 and 27.22; rounding would give 2.27.
  // Deriving one price from the other would miss as well: 2.26 x 12 = 27.12.
  EXPECT_NE(Det(xml, 1).find("<uCom>UN</uCom><qCom>24</qCom><vUnCom>2.26</vUnCom><vProd>54.45</vProd><cEANTrib>"
                             "</cEANTrib><uTrib>DZ</uTrib><qTrib>2</qTrib><vUnTrib>27.22</vUnTrib><indTot>1</indTot>"),
            std::string::npos);
  // Base and value are zero although the tax row holds 60.00 and 10.20, and the rate of 17.00
  // stays. With CFOP 6109, checked below, the row's own figures come back.
  EXPECT_NE(Det(xml, 1).find("<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>0.00</vBC><pICMS>17.00"
                             "</pICMS><vICMS>0.00</vICMS></ICMS00>"),
            std::string::npos);
  EXPECT_NE(Elemento(xml, "dest").find("<ISUF>123456789</ISUF>"), std::string::npos);
  Exec(QStringLiteral("UPDATE TGFITE SET CODCFO = 6109 WHERE NUNOTA = 517"));
  EXPECT_NE(Det(Gera(517), 1).find("<vBC>60.00</vBC><pICMS>17.00</pICMS><vICMS>10.20</vICMS>"), std::string::npos);
}

// ---- item taxes -----------------------------------------------------------------------------

// The imposto group of one item, case by case: the company's regime and
// layout, the item's codes and its tax rows.
TEST_P(NfeXmlItens, ImpostosDoItem) {
  Produto(5, {{"DESCRPROD", "SERVICO"}, {"CODVOL", "UN"}, {"USOPROD", "S"}, {"DECVLR", 2}});
  NotaBase(520);
  using Linhas = QList<QVariantMap>;
  // Tax rows: tax, base, rate, value and further columns.
  auto din = [](int codImp, double base, double aliq, double valor, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODIMP", codImp}, {"BASE", base}, {"BASERED", base}, {"ALIQUOTA", aliq}, {"VALOR", valor}};
    c.insert(extra);
    return c;
  };
  // A substitution row with a reduced base and a margin. 150 of 200 leaves a reduction of 25.00%,
  // and the factor 1.40 stands for a margin of 40.00%, which is what pRedBCST and pMVAST must
  // show. The CST 30 case takes a copy with IVA 0, and pMVAST then disappears.
  const QVariantMap st{{"CODIMP", 2}, {"BASE", 200}, {"BASERED", 150}, {"ALIQUOTA", 18}, {"VALOR", 10}, {"IVA", 1.40}};
  const std::string icms41 = "<ICMS><ICMS40><orig>0</orig><CST>41</CST></ICMS40></ICMS>";
  // Each case is one item of quantity 10 at 1.50 with its own company settings. In the first, a
  // base of 100 reduced to 58.825 is written as 58.83, and the reduction of 41.175 as 41.17, so
  // that the two still add up to 100.00.
  const struct {
    const char* caso;
    // The layout matters for CST 60, whose two zero values are named vBCSTRet and vICMSSTRet in
    // 2.00 but vBCST and vICMSST in 1.10.
    int versao;
    const char* simples;  // TSIEMP.SIMPLES and CODREGTRIB
    // This and SIMPLES act together. With "S" and regime 3 the item keeps the common groups, but
    // code 00 is written as 41 without values, while 60 stays 60. With "S" and regime 1 the groups
    // are those of CSOSN.
    int codRegTrib;
    // Product 5 is the service. In the Simples Nacional it gets CSOSN 400 with an empty origin
    // even without a tax row, whereas a product without one is refused, as the last check of the
    // next test shows.
    int codProd;
    QVariantMap item;
    // The rows decide the form of a group. A PAUTA gives IPI by unit, 2.00 over 10 units = 0.2000.
    // PIS with CST 3 goes by quantity, 10 x 0.1234 = 1.23. COFINS with CST 49 writes the credit of
    // 1.00 instead of the value 1.14. CSOSN 101 gives 1.25% of 15 = 0.1875, written 0.19.
    Linhas dins;
    // The expected text holds ICMS, then IPI if there is one, and PIS and COFINS only where the
    // case brings their rows; the loop appends the exempt groups for the others.
    std::string imposto;
  } casos[] = {
      {"20 com base reduzida", 401, "N", 3, 1, {{"CODTRIB", 20}}, {din(1, 100, 17, 10, {{"BASERED", 58.825}})},
       "<ICMS><ICMS20><orig>0</orig><CST>20</CST><modBC>3</modBC><pRedBC>41.17</pRedBC><vBC>58.83</vBC>"
       "<pICMS>17.00</pICMS><vICMS>10.00</vICMS></ICMS20></ICMS>"},
      {"10 com ST reduzida e IVA", 401, "N", 3, 1, {{"CODTRIB", 10}}, {din(1, 100, 17, 17), st},
       "<ICMS><ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>17.00</pICMS>"
       "<vICMS>17.00</vICMS><modBCST>4</modBCST><pMVAST>40.00</pMVAST><pRedBCST>25.00</pRedBCST>"
       "<vBCST>150.00</vBCST><pICMSST>18.00</pICMSST><vICMSST>10.00</vICMSST></ICMS10></ICMS>"},
      {"30 sem reducao nem IVA", 401, "N", 3, 1, {{"CODTRIB", 30}, {"BASICMSTMOD", 6}},
       {[&] { QVariantMap c = st; c.insert(QStringLiteral("IVA"), 0); return c; }()},
       "<ICMS><ICMS30><orig>0</orig><CST>30</CST><modBCST>6</modBCST><vBCST>150.00</vBCST><pICMSST>18.00</pICMSST>"
       "<vICMSST>10.00</vICMSST></ICMS30></ICMS>"},
      {"60 em 2.00", 401, "N", 3, 1, {{"CODTRIB", 60}}, {},
       "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>0.00</vBCSTRet><vICMSSTRet>0.00</vICMSSTRet></ICMS60></ICMS>"},
      {"60 em 1.10", 203, "N", 3, 1, {{"CODTRIB", 60}}, {},
       "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCST>0.00</vBCST><vICMSST>0.00</vICMSST></ICMS60></ICMS>"},
      {"empresa do Simples com 00", 401, "S", 3, 1, {{"CODTRIB", 0}}, {din(1, 15, 17, 2.55)}, icms41},
      {"empresa do Simples com 60", 401, "S", 3, 1, {{"CODTRIB", 60}}, {},
       "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>0.00</vBCSTRet><vICMSSTRet>0.00</vICMSSTRet></ICMS60></ICMS>"},
      {"IPI 52 fora da tributacao", 401, "N", 3, 1, {{"CODTRIB", 41}, {"CSTIPI", 52}}, {},
       icms41 + "<IPI><cEnq>999</cEnq><IPINT><CST>52</CST></IPINT></IPI>"},
      {"IPI 50 por pauta", 401, "N", 3, 1, {{"CODTRIB", 41}, {"CSTIPI", 50}},
       {din(3, 0, 0, 2, {{"PAUTA", 1}})},
       icms41 + "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><qUnid>10.0000</qUnid><vUnid>0.2000</vUnid>"
                "<vIPI>2.00</vIPI></IPITrib></IPI>"},
      {"IPI 50 por aliquota", 401, "N", 3, 1, {{"CODTRIB", 41}, {"CSTIPI", 50}}, {din(3, 15, 10, 1.50)},
       icms41 + "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>15.00</vBC><pIPI>10.00</pIPI><vIPI>1.50</vIPI>"
                "</IPITrib></IPI>"},
      {"PIS por quantidade, COFINS outras com credito", 401, "N", 3, 1, {{"CODTRIB", 41}},
       {din(6, 10, 0.1234, 1.23, {{"CST", 3}}), din(7, 15, 7.6, 1.14, {{"CST", 49}, {"VLRCRED", 1.00}})},
       icms41 + "<PIS><PISQtde><CST>03</CST><qBCProd>10.0000</qBCProd><vAliqProd>0.1234</vAliqProd><vPIS>1.23</vPIS>"
                "</PISQtde></PIS><COFINS><COFINSOutr><CST>49</CST><vBC>15.00</vBC><pCOFINS>7.60</pCOFINS>"
                "<vCOFINS>1.00</vCOFINS></COFINSOutr></COFINS>"},
      {"PIS nao tributado", 401, "N", 3, 1, {{"CODTRIB", 41}}, {din(6, 0, 0, 0, {{"CST", 8}})},
       icms41 + "<PIS><PISNT><CST>08</CST></PISNT></PIS>"},
      {"Simples Nacional, servico sem linhas", 401, "S", 1, 5, {{"CODTRIB", 0}, {"USOPROD", "S"}}, {},
       "<ICMS><ICMSSN102><orig></orig><CSOSN>400</CSOSN></ICMSSN102></ICMS>"},
      {"Simples Nacional, CSOSN 900 sem valor", 401, "S", 1, 1, {{"CODTRIB", 0}}, {din(1, 0, 0, 0, {{"CST", 900}})},
       "<ICMS><ICMSSN900><orig>0</orig><CSOSN>900</CSOSN></ICMSSN900></ICMS>"},
      {"Simples Nacional, CSOSN 101", 401, "S", 1, 1, {{"CODTRIB", 0}}, {din(1, 15, 1.25, 0.19, {{"CST", 101}})},
       "<ICMS><ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>1.25</pCredSN><vCredICMSSN>0.19</vCredICMSSN>"
       "</ICMSSN101></ICMS>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // The cases reuse one note, so the item and its tax rows are removed first. A tax row left
    // from the case before would change the groups of the next one.
    Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 520"));
    Exec(QStringLiteral("DELETE FROM TGFDIN WHERE NUNOTA = 520"));
    Exec(QStringLiteral("UPDATE TSIEMP SET SIMPLES = :S, CODREGTRIB = :R WHERE CODEMP = 1"),
         {{QStringLiteral("S"), {QString::fromLatin1(c.simples)}}, {QStringLiteral("R"), {c.codRegTrib}}});
    Exec(QStringLiteral("UPDATE TGFEMP SET VERSAONFE = :V WHERE CODEMP = 1"), {{QStringLiteral("V"), {c.versao}}});
    // With CSTIPI -1 the item has no IPI group. The case's columns are inserted last, so a case
    // can replace this default, as the IPI cases do with 50 and 52.
    QVariantMap item{{"CODVOL", "UN"}, {"CODCFO", 5102}, {"CSTIPI", -1}};
    item.insert(c.item);
    Item(520, 1, c.codProd, 10, 1.50, item);
    bool temPIS = false, temCOFINS = false;
    for (const QVariantMap& d : c.dins) {
      QVariantMap linha = d;
      linha.insert(QStringLiteral("NUNOTA"), 520);
      linha.insert(QStringLiteral("SEQUENCIA"), 1);
      linha.insert(QStringLiteral("CODINC"), 1);
      Insere(QStringLiteral("TGFDIN"), linha);
      temPIS = temPIS || d.value(QStringLiteral("CODIMP")).toInt() == 6;
      temCOFINS = temCOFINS || d.value(QStringLiteral("CODIMP")).toInt() == 7;
    }
    // A case without PIS or COFINS rows gets them exempt: every item
    // carries both groups.
    std::string imposto = c.imposto;
    // PIS is appended before COFINS because the document has them in that order. A new case may
    // therefore bring PIS alone or both, but not COFINS alone, as the expected PIS would then land
    // behind it.
    if (!temPIS) {
      Din(520, 1, 6, 1, 0, 0, 0, {{"CST", 7}});
      imposto += "<PIS><PISNT><CST>07</CST></PISNT></PIS>";
    }
    if (!temCOFINS) {
      Din(520, 1, 7, 1, 0, 0, 0, {{"CST", 7}});
      imposto += "<COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>";
    }
    // The case changed the company's regime and layout, so the build needs a new module to see
    // them.
    NovoModulo();
    EXPECT_EQ(Elemento(Gera(520), "imposto"), "<imposto>" + imposto + "</imposto>");
  }
}

// Refusals of the item taxes: an ICMS code without a group (also written
// as an occurrence), PIS CST 05, an item without its PIS or its COFINS rows
// (also an occurrence), and a Simples Nacional item without its rows.
TEST_P(NfeXmlItens, RecusasDosImpostos) {
  NotaBase(520);
  Item(520, 1, 1, 10, 1.50, {{"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 80}});
  PisCofinsIsentos(520, {1});
  EXPECT_EQ(dvtest::MensagemDe([&] { Gera(520); }),
            U("Nota de Nro.Único 520, item 1, produto 1: situação tributária do ICMS \"80\" não possui grupo na NF-e."));
  // The refusal also leaves a record that outlives the error. The check stops the test if the
  // count is wrong, before the later refusals are tried.
  ASSERT_EQ(Nfe().memTGFACT->RecordCount(), 1);
  // The ICMS code is put right first, as otherwise the earlier refusal would come up again and
  // hide the one for PIS.
  Exec(QStringLiteral("UPDATE TGFITE SET CODTRIB = 41 WHERE NUNOTA = 520"));
  Exec(QStringLiteral("UPDATE TGFDIN SET CST = 5 WHERE NUNOTA = 520 AND CODIMP = 6"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Gera(520); }),
            U("Código de situação tributária (CST) para \"PIS\" está incorreto no cadastro da aliquota de \"PIS\": \"5\""));
  for (const char* imposto : {"PIS", "COFINS"}) {
    // The rows are rebuilt in full and then one tax is taken away, so each round lacks exactly one
    // and the message must name that one. This also removes the CST 5 left by the check above.
    Exec(QStringLiteral("DELETE FROM TGFDIN WHERE NUNOTA = 520"));
    PisCofinsIsentos(520, {1});
    Exec(QStringLiteral("DELETE FROM TGFDIN WHERE NUNOTA = 520 AND CODIMP = %1").arg(imposto[0] == 'P' ? 6 : 7));
    NovoModulo();
    EXPECT_EQ(dvtest::MensagemDe([&] { Gera(520); }),
              U("Nota de Nro.Único 520, item 1, produto 1: o item não possui os valores de %1; a NF-e exige os grupos "
                "PIS e COFINS em todo item.")
                  .arg(QLatin1String(imposto)));
    EXPECT_EQ(Nfe().memTGFACT->RecordCount(), 1);
  }
  // Both exempt taxes are restored, which leaves only the missing ICMS row to refuse the item once
  // the company is in the Simples Nacional.
  Exec(QStringLiteral("DELETE FROM TGFDIN WHERE NUNOTA = 520"));
  PisCofinsIsentos(520, {1});
  Exec(QStringLiteral("UPDATE TSIEMP SET SIMPLES = 'S', CODREGTRIB = 1 WHERE CODEMP = 1"));
  NovoModulo();
  EXPECT_EQ(dvtest::MensagemDe([&] { Gera(520); }),
            U("Nota de número único 520 não possui os valores de ICMS para SIMPLES NACIONAL."));
}

// ---- the whole document ---------------------------------------------------------------------

// A 2.00 document (its tail still empty) is well formed and the purchase
// import's reader reads back the same parties, items and values.
TEST_P(NfeXmlItens, DocumentoLidoPeloLeitorDeCompras) {
  // The first 43 digits of the key; the last is worked out from them. With weights 2 to 9 repeated
  // from the right the sum is 351, which leaves 10 over 11, and 11 - 10 = 1. Working it out keeps
  // the key valid if someone changes a digit here.
  const QString semDigito = QStringLiteral("4326121122233300018155001000000123100000007");
  const QString chave = semDigito + QString::number(DigitoModulo11(semDigito));
  DuasCanetas(500, {{"CHAVENFE", chave}});
  const QString xml = Gera(500);
  // The reader must live to the end of the test: inf and the pointers in dets refer to elements
  // inside it.
  nfe::TLeitorNFe leitor;
  leitor.Carrega(xml.toUtf8());
  const nfe::TElementoNFe& inf = *leitor.InfNFe();
  EXPECT_NO_THROW(nfe::ValidaNFe(inf));
  EXPECT_EQ(leitor.Chave(), chave);
  // The reader gives back & and < as plain characters, so escaping in the writer and unescaping in
  // the reader must cancel out exactly.
  EXPECT_EQ(inf.TextoDe(QStringLiteral("emit/xNome")), QStringLiteral("ALFA & CIA LTDA"));
  EXPECT_EQ(inf.TextoDe(QStringLiteral("dest/CNPJ")), QStringLiteral("33444555000170"));
  EXPECT_EQ(inf.TextoDe(QStringLiteral("dest/xNome")), QStringLiteral("BETA COMERCIO <SA>"));
  const QList<const nfe::TElementoNFe*> dets = inf.FilhosChamados(QStringLiteral("det"));
  // This stops the test if an item is missing, because the loop below takes both by position.
  ASSERT_EQ(dets.size(), 2);
  // The same figures as in the first test, but without entities: the text has been through the
  // reader.
  const struct {
    const char* xProd;
    const char* qCom;
    const char* vProd;
    const char* vBC;
    const char* vICMS;
  } esperados[] = {{"CANETA AZUL", "10", "15.00", "15.00", "2.55"}, {"CADERNO & CIA", "2", "14.50", "14.00", "2.38"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i + 1);
    const nfe::TElementoNFe& det = *dets.at(i);
    EXPECT_EQ(det.Atributo(QStringLiteral("nItem")), QString::number(i + 1));
    EXPECT_EQ(det.TextoDe(QStringLiteral("prod/xProd")), QString::fromLatin1(esperados[i].xProd));
    // Quantities and values are compared as parsed decimals, because the purchase import works
    // with numbers and not with the text.
    EXPECT_EQ(nfe::Numero(det.TextoDe(QStringLiteral("prod/qCom"))), num::Decimal::DeTexto(QString::fromLatin1(esperados[i].qCom)));
    EXPECT_EQ(nfe::Numero(det.TextoDe(QStringLiteral("prod/vProd"))), num::Decimal::DeTexto(QString::fromLatin1(esperados[i].vProd)));
    const nfe::TICMSItem icms = nfe::LeICMS(det);
    EXPECT_EQ(icms.Grupo, QStringLiteral("ICMS00"));
    EXPECT_EQ(icms.CST, QStringLiteral("00"));
    // Base and value may be absent in an ICMS group without values, so both are checked before
    // they are dereferenced.
    ASSERT_TRUE(icms.Base && icms.Valor);
    EXPECT_EQ(*icms.Base, num::Decimal::DeTexto(QString::fromLatin1(esperados[i].vBC)));
    EXPECT_EQ(*icms.Valor, num::Decimal::DeTexto(QString::fromLatin1(esperados[i].vICMS)));
  }
}

// Without this line the parameterized tests above would have no engine to run on. EngineName puts
// the engine into each test's name, so a failure shows which one it belongs to.
INSTANTIATE_TEST_SUITE_P(Engines, NfeXmlItens, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace xmlItens_test
