// The tail of the NF-e document (totals, transport, billing, additional
// information, export) and the item's detail groups and additional
// information, on both engines. Each fragment was worked out by hand from
// the note's rows and the public layout.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "fiscal/nfe/xml/camposComplemento.h"
#include "platform/Exception.h"
#include "tests/fiscal/nfe/NotaNFeTest.h"
#include "tests/fiscal/nfe/RegrasDocumentoNFe.h"
#include "tests/support/Fixtures.h"

namespace xmlDocumento_test {

using namespace nfetest;
using nfetest::U;

// A module whose laboratory results answer from a table of the test.
class NFeComLaboratorio : public NFeComContingencia {
 public:
  using NFeComContingencia::NFeComContingencia;
  // Keyed by the number passed as the second argument of ResultadoAnaliseLote. A number missing
  // from the table gives a default-constructed result, so a test fills in just the analyses it
  // needs.
  QHash<int, TResultadoLaboratorio> Resultados;
  // A null string leaves the real model text in place. An empty but non-null string would replace
  // it with nothing, because the test below is isNull and not isEmpty.
  QString Modelo;
  QString TextoModeloDocumento() override {
    return Modelo.isNull() ? TdmNFEFiscal::TextoModeloDocumento() : Modelo;
  }
  // The batch id and the last argument are ignored: the answer depends on the analysis number
  // alone.
  TResultadoLaboratorio ResultadoAnaliseLote(qint64, int c, const QString&) override { return Resultados.value(c); }
};

// Fixture for the tests that need a database. It swaps the fiscal module for the one above and
// adds small helpers: one for the usual note, one for the complement list, one that cuts out an
// item's complement and one that captures a refusal. A test normally sets rows and parameters,
// generates the XML and compares one element of it. Once a document has been generated, the tests
// call NovoModulo after changing a parameter, a company or an operation type, but not after
// changing a note's row.
class NfeXmlDocumento : public NotaNFeTest {
 protected:
  // The two fields are copied into the module when it is built. A test must therefore fill them
  // before that moment; a later change does not reach a module that already exists.
  std::unique_ptr<TdmNFEFiscal> NovoNFe() override {
    auto m = std::make_unique<NFeComLaboratorio>(nullptr);
    m->Resultados = resultados_;
    m->Modelo = modelo_;
    return m;
  }
  // The note of two items with its header values: 34.50 with freight 5.00.
  void Nota500(const QVariantMap& extra = {}) {
    // QMap::insert replaces the value of a key that is already there, so a test can override these
    // defaults as well as add columns. DocumentoInteiroVenda200, for one, turns TIPFRETE into "C"
    // this way.
    QVariantMap c{{"VLRNOTA", 34.50}, {"VLRFRETE", 5.0}, {"TIPFRETE", "S"}};
    c.insert(extra);
    DuasCanetas(500, c);
  }
  // The item complement list of company 1.
  void Lista(const QStringList& l) { dm->SalvarConfiguracao(0, QStringLiteral("FINUPREF_CPIT_001"), l); }
  // Returns the text between the tags, still escaped as in the XML. The 11 is the length of the
  // opening tag "<infAdProd>". A missing element and an empty one both give an empty string, so a
  // test that must tell them apart searches Det itself, as ComplementoDoItem does.
  std::string InfAdProd(const QString& xml, int item) {
    const std::string det = Det(xml, item);
    const size_t i = det.find("<infAdProd>"), j = det.find("</infAdProd>");
    return i == std::string::npos ? std::string() : det.substr(i + 11, j - i - 11);
  }
  // Returns the message of the refusal, or an empty string when the document is generated. Only
  // the project's Exception is caught; an exception of another type still fails the test.
  QString Erro(qint64 nuNota) {
    try {
      Gera(nuNota);
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
  // Copied into each new module by NovoNFe. Laboratorio fills it before its first NovoModulo.
  QHash<int, TdmNFEFiscal::TResultadoLaboratorio> resultados_;
  QString modelo_;
};

// ---- totals ----------------------------------------------------------------------------------

TEST_P(NfeXmlDocumento, TotaisDaNota) {
  // The same freight of 5.00 is written as 0.00 or as 5.00 depending on TIPFRETE alone.
  struct Caso {
    const char* tipFrete;
    const char* vFrete;
  } casos[] = {{"N", "0.00"}, {"S", "5.00"}};
  // Each case inserts its own note: 500 with TIPFRETE "N" and 501 with "S". Note 501 is used again
  // after the loop.
  qint64 nuNota = 500;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.tipFrete);
    // VLRJURO and VLREMB have no element of their own here: 0.50 and 0.25 come out together as
    // vOutro 0.75.
    DuasCanetas(nuNota, {{"VLRNOTA", 34.50}, {"VLRFRETE", 5.0}, {"TIPFRETE", c.tipFrete}, {"VLRSEG", 1.25},
                         {"VLRJURO", 0.5}, {"VLREMB", 0.25}, {"VLRIPI", 0}});
    const QString xml = Gera(nuNota++);
    // The base is the products less the discount, 29.50 - 0.50 = 29.00, and 17% of it gives the
    // ICMS of 4.93. vNF follows VLRNOTA, so it stays at 34.50 in both cases although vFrete
    // changes.
    EXPECT_EQ(Elemento(xml, "total"),
              std::string("<total><ICMSTot><vBC>29.00</vBC><vICMS>4.93</vICMS><vBCST>0.00</vBCST><vST>0.00</vST>"
                          "<vProd>29.50</vProd><vFrete>") +
                  c.vFrete +
                  "</vFrete><vSeg>1.25</vSeg><vDesc>0.50</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vPIS>0.56</vPIS>"
                  "<vCOFINS>2.20</vCOFINS><vOutro>0.75</vOutro><vNF>34.50</vNF></ICMSTot></total>");
  }
  // Items of products only: no ISSQNtot even with an ISS value.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRISS = 3 WHERE NUNOTA = 501"));
  // An absent element is compared with an empty string, here and in the other tests that use
  // Elemento.
  EXPECT_EQ(Elemento(Gera(501), "ISSQNtot"), "");
}

// ---- transport ---------------------------------------------------------------------------------

TEST_P(NfeXmlDocumento, TransportadorVeiculoEVolumes) {
  // The two names differ on purpose: the expected xName comes from RAZAOSOCIAL, not from NOMEPARC.
  // The slash in IDENTINSCESTAD shows that IE keeps the digits alone, 123/456 becoming 123456.
  Parceiro(10, {{"RAZAOSOCIAL", "TRANS & CIA"}, {"NOMEPARC", "TRANS"}, {"TIPPESSOA", "J"},
                {"CGC_CPF", "55666777000199"}, {"IDENTINSCESTAD", "123/456"}, {"CODEND", 300}, {"NUMEND", "5"},
                {"CODBAI", 5}, {"CODCID", 10}});
  // UFVEICULO holds the numeric state code and the XML needs the letters, so 43 must come out as
  // RS. CIF_FOB "C" is expected as modFrete 0.
  Nota500({{"CIF_FOB", "C"}, {"CODPARCTRANSP", 10}, {"PLACA", "ABC1234"}, {"UFVEICULO", 43}, {"ANTT", "RNTC1"},
           {"QTDVOL", 3}, {"VOLUME", "CX"}, {"MARCA", "ALFA"}, {"NUMERACAOVOLUMES", "1 A 3"}, {"LACRES", "L1"}});
  // The ampersand of the name must be escaped. The weights are not among the columns set here;
  // they come from the rows of the usual note and have three decimals.
  EXPECT_EQ(Elemento(Gera(500), "transp"),
            std::string("<transp><modFrete>0</modFrete><transporta><CNPJ>55666777000199</CNPJ><xNome>TRANS &amp; CIA"
                        "</xNome><IE>123456</IE><xEnder>R DAS FLORES N. 5</xEnder><xMun>PORTO ALEGRE</xMun><UF>RS</UF>"
                        "</transporta><veicTransp><placa>ABC1234</placa><UF>RS</UF><RNTC>RNTC1</RNTC></veicTransp>"
                        "<vol><qVol>3</qVol><esp>CX</esp><marca>ALFA</marca><nVol>1 A 3</nVol><pesoL>4.000</pesoL>"
                        "<pesoB>5.000</pesoB><lacres><nLacre>L1</nLacre></lacres></vol></transp>"));
  // A person carrier: CPF, no IE, no UF.
  Exec(QStringLiteral("UPDATE TGFCAB SET CODPARCTRANSP = 8, CIF_FOB = 'T', PLACA = NULL WHERE NUNOTA = 500"));
  // With a legal name set, xNome must show it for a person as well. The document number now goes
  // into CPF instead of CNPJ, because partner 8 is a person.
  Exec(QStringLiteral("UPDATE TGFPAR SET RAZAOSOCIAL = 'JOAO DA SILVA' WHERE CODPARC = 8"));
  EXPECT_EQ(Elemento(Gera(500), "transporta"),
            std::string("<transporta><CPF>12345678909</CPF><xNome>JOAO DA SILVA</xNome><xEnder>R DA PRAIA N. 20"
                        "</xEnder><xMun>PORTO ALEGRE</xMun></transporta>"));
}

// The rule has two cut-off dates, so the cases sit on both sides of each: the last day before the
// first, a day between them for each environment, and the very day of the second.
TEST_P(NfeXmlDocumento, VolumesSemContagemPelaData) {
  // No count: from 1 Oct 2012 only production notes keep their volume group,
  // and from 1 Nov 2012 none.
  struct Caso {
    QDate dtNeg;
    // Goes into TGFEMP.NFE: "1" is production and "2" is homologation, the same value that
    // DocumentoInteiroHomologacao sets.
    const char* nfe;
    bool vol;
  } casos[] = {{QDate(2012, 9, 30), "2", true},
               {QDate(2012, 10, 15), "1", true},
               {QDate(2012, 10, 15), "2", false},
               {QDate(2012, 11, 1), "1", false}};
  // A zero count stands for no count. The note keeps its weights, so a group that is written still
  // has something to show.
  Nota500({{"QTDVOL", 0}});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.dtNeg.toString().toStdString() + c.nfe);
    // The date is passed as a bound parameter, so the statement holds no date literal that the two
    // engines might read differently.
    Exec(QStringLiteral("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 500"), {{QStringLiteral("D"), conv::Dia(c.dtNeg)}});
    Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '%1' WHERE CODEMP = 1").arg(QLatin1String(c.nfe)));
    // The company row has changed since the last document, so the next one must come from a fresh
    // module; otherwise a case could be judged with the environment of the case before it.
    NovoModulo();
    // A group that is kept holds the two weights alone: no qVol is written for a count of zero.
    EXPECT_EQ(Elemento(Gera(500), "vol"), c.vol ? "<vol><pesoL>4.000</pesoL><pesoB>5.000</pesoB></vol>" : "");
  }
}

// ---- billing -----------------------------------------------------------------------------------

TEST_P(NfeXmlDocumento, CobrancaComDuplicatas) {
  // INDTIT gives each kind its place in the order, so the slips of kind 1 come before the cheque
  // of kind 2 whatever their due dates.
  Insere(QStringLiteral("TGFTIT"), {{"CODTIPTIT", 1}, {"DESCRTIPTIT", "BOLETO"}, {"INDTIT", 1}});
  Insere(QStringLiteral("TGFTIT"), {{"CODTIPTIT", 2}, {"DESCRTIPTIT", "CHEQUE"}, {"INDTIT", 2}});
  Nota500();
  // Inserts one receivable of note 500. A null dupl leaves DESDOBDUPL out of the insert, which is
  // how the test makes a title without that mark; such a title is billed, like one marked "D".
  auto titulo = [&](int nuFin, int tipo, QDate venc, double valor, const char* dupl) {
    QVariantMap c{{"NUFIN", nuFin}, {"CODEMP", 1}, {"NUNOTA", 500}, {"NUMNOTA", 123}, {"RECDESP", 1},
                  {"CODPARC", 7}, {"CODTIPTIT", tipo}, {"DTNEG", Dt(2026, 12, 1)}, {"DTVENC", conv::Dia(venc).value},
                  {"DHMOV", DtHr(2026, 12, 1)}, {"VLRDESDOB", valor}, {"DESDOBRAMENTO", QString::number(nuFin)}};
    if (dupl) c.insert(QStringLiteral("DESDOBDUPL"), dupl);
    Insere(QStringLiteral("TGFFIN"), c);
  };
  // By kind first, then by due date; an "F" title and a zero title are left out.
  titulo(1, 2, QDate(2027, 1, 1), 10.0, nullptr);
  // Titles 2 and 3 have the same kind and value, and the later due date is inserted first. Only
  // sorting by date can put title 3 ahead of it.
  titulo(2, 1, QDate(2027, 2, 1), 12.25, nullptr);
  titulo(3, 1, QDate(2027, 1, 15), 12.25, "D");
  titulo(4, 1, QDate(2027, 1, 20), 99.0, "F");
  titulo(5, 1, QDate(2027, 1, 21), 0.0, nullptr);
  // The resulting order is title 3, then 2, then 1: the cheque comes last although it falls due
  // first. nDup is the note number padded to nine digits plus a running position, so the two
  // titles left out cause no gap. The three values, 12.25 + 12.25 + 10.00, add up to the 34.50 of
  // the note.
  EXPECT_EQ(Elemento(Gera(500), "cobr"),
            std::string("<cobr><fat><nFat>123</nFat><vOrig>34.50</vOrig><vLiq>34.50</vLiq></fat>"
                        "<dup><nDup>000000123-01</nDup><dVenc>2027-01-15</dVenc><vDup>12.25</vDup></dup>"
                        "<dup><nDup>000000123-02</nDup><dVenc>2027-02-01</dVenc><vDup>12.25</vDup></dup>"
                        "<dup><nDup>000000123-03</nDup><dVenc>2027-01-01</dVenc><vDup>10.00</vDup></dup></cobr>"));
  // ESCDETDUPLNFE hides the dup entries but leaves fat. The titles still matter, because without
  // them the whole cobr disappears, as the last check shows.
  ParamLogico("ESCDETDUPLNFE", "S");
  NovoModulo();
  EXPECT_EQ(Elemento(Gera(500), "cobr"),
            "<cobr><fat><nFat>123</nFat><vOrig>34.50</vOrig><vLiq>34.50</vLiq></fat></cobr>");
  // No titles: no cobr.
  Exec(QStringLiteral("DELETE FROM TGFFIN"));
  EXPECT_EQ(Elemento(Gera(500), "cobr"), "");
}

// ---- additional information ------------------------------------------------------------------

TEST_P(NfeXmlDocumento, InformacoesAdicionais) {
  Insere(QStringLiteral("TGFOBS"), {{"CODOBSPADRAO", 1}, {"OBSERVACAO", "OBS UM"}});
  // The line break makes two lines of one standard text, and each line gets its own separator. The
  // angle brackets check the escaping.
  Insere(QStringLiteral("TGFOBS"), {{"CODOBSPADRAO", 2}, {"OBSERVACAO", "LINHA A\nLINHA <B>"}});
  ParamLogico("ENVOBSPADNFE", "S");
  ParamLogico("ENVOBSNFE", "S");
  // The header carries both a standard text, through its code, and a free text. They end in
  // different elements as long as CPLADFISCONFE is not on.
  Nota500({{"CODOBSPADRAO", 1}, {"OBSERVACAO", "ENTREGAR & CONFERIR"}});
  Exec(QStringLiteral("UPDATE TGFITE SET CODOBSPADRAO = 2, BASESTANT = 1234.5 WHERE NUNOTA = 500 AND SEQUENCIA = 2"));
  // The header's standard text comes before the item's. The separator after the last line loses
  // its final blank, so the element ends in " |". The item's BASESTANT of 1234.5 becomes an
  // obsCont in the Brazilian number format.
  EXPECT_EQ(Elemento(Gera(500), "infAdic"),
            std::string("<infAdic><infAdFisco>OBS UM | LINHA A | LINHA &lt;B&gt; |</infAdFisco>"
                        "<infCpl>ENTREGAR &amp; CONFERIR |</infCpl><obsCont xCampo=\"BASESTANT\">"
                        "<xTexto>1.234,50</xTexto></obsCont></infAdic>"));
  // Together in infAdFisco: the last standard line has no separator.
  ParamLogico("CPLADFISCONFE", "S");
  // Replaces the default " | " in both the standard lines and the note's text.
  ParamTexto(QStringLiteral("SEPINFORMDANFE"), QStringLiteral(";"));
  NovoModulo();
  EXPECT_EQ(Elemento(Gera(500), "infAdFisco"),
            std::string("<infAdFisco>OBS UM;LINHA A;LINHA &lt;B&gt;ENTREGAR &amp; CONFERIR;</infAdFisco>"));
}

// The limit counts escaped characters, not those of the original text, so the cut has to respect
// entities. The first part of the test calls the splitting function directly; the second checks
// the same limit in a generated document.
TEST_P(NfeXmlDocumento, DivisaoEm2000Caracteres) {
  // 2500 characters: 2000 and 500; an entity across the cut goes whole to
  // infCpl.
  struct Caso {
    QString texto;
    // Expected length of the first part, after escaping.
    int fisco;
    QString inicioCpl;
  } casos[] = {{QString(2500, QLatin1Char('A')), 2000, QStringLiteral("AAA")},
               {QString(1998, QLatin1Char('A')) + QStringLiteral("&BBB"), 1998, QStringLiteral("&amp;BBB")},
               {QString(1995, QLatin1Char('A')) + QStringLiteral("&BBB"), 2000, QStringLiteral("BBB")}};
  for (const Caso& c : casos) {
    // The text is escaped before it is split. Splitting first and escaping afterwards could push
    // the first part over 2000 characters.
    const auto partes = TEscritorXMLNFe::DivideInformacoes(TdmNFEFiscal::EscapaXML(c.texto));
    EXPECT_EQ(partes.first.size(), c.fisco);
    EXPECT_TRUE(partes.second.startsWith(c.inicioCpl)) << partes.second.left(10).toStdString();
    // Both parts joined must give back the whole text: moving the cut must neither drop nor repeat
    // a character.
    EXPECT_EQ(partes.first + partes.second, TdmNFEFiscal::EscapaXML(c.texto));
  }
  // Through the document: the note's text, its separator and a print-model
  // text, 2500 characters in all.
  ParamLogico("ENVOBSNFE", "S");
  ParamLogico("CPLADFISCONFE", "S");
  // "ENTREGAR" has 8 characters and its separator 3, so 2489 more make 2500. This must be set
  // before the module is built, because NovoNFe copies it.
  modelo_ = QString(2489, QLatin1Char('B'));
  Nota500({{"OBSERVACAO", "ENTREGAR"}});
  const QString xml = Gera(500);
  // The first 11 characters are the note's text and separator, which leaves 2000 - 11 = 1989 of
  // the model text. The other 500 overflow into infCpl.
  EXPECT_EQ(Elemento(xml, "infAdFisco"), "<infAdFisco>ENTREGAR | " + std::string(1989, 'B') + "</infAdFisco>");
  EXPECT_EQ(Elemento(xml, "infCpl"), "<infCpl>" + std::string(500, 'B') + "</infCpl>");
}

// The real printing is replaced by a function that notes its arguments and writes a small file.
// The test then follows the text from that file into infCpl.
TEST_P(NfeXmlDocumento, TextoDoModeloDeImpressao) {
  ParamLogico("CPLADFISCONFE", "N");
  Nota500();
  Insere(QStringLiteral("TGFMON"), {{"CODMODNF", 3}, {"CAMINHO", "/modelos/dados.txt"}, {"TIPOIMPRESSORA", 2}});
  QString impresso;
  // ImprimeModelo is a static member, so this replacement applies to each module until it is taken
  // away again. It holds a reference to the local variable impresso.
  TdmNFEFiscal::ImprimeModelo = [&](const QString& modelo, const QString& arquivo, qint64 nuNota, int tipo) {
    impresso = QStringLiteral("%1 %2 %3").arg(modelo).arg(nuNota).arg(tipo);
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Outer blanks, an empty line and a line of blanks are there to be removed. The remaining
    // lines are joined by one blank and escaped.
    f.write("  LINHA UM  \n\n   \nLINHA & DOIS\n");
  };
  // No model in the operation type: nothing printed.
  EXPECT_EQ(Elemento(Gera(500), "infCpl"), "");
  // The recorder is still empty, so the printing function was not called at all, rather than
  // called and its text dropped.
  EXPECT_EQ(impresso, QString());
  Exec(QStringLiteral("UPDATE TGFTOP SET CODMODDAD = 3"));
  NovoModulo();
  // This is a field of the module object, so it is set after NovoModulo; a value given to the
  // previous module would be lost with it. The folder must be writable, since the function above
  // creates its file at the path it receives.
  Nfe().PastaArquivosXML = QDir::tempPath();
  EXPECT_EQ(Elemento(Gera(500), "infCpl"), "<infCpl>LINHA UM LINHA &amp; DOIS</infCpl>");
  // The path and the type 2 come from the TGFMON row that CODMODDAD points to.
  EXPECT_EQ(impresso, QStringLiteral("/modelos/dados.txt 500 2"));
  // Must be cleared before the test ends: the function refers to a local variable, and a later
  // test that printed a model would use it after it is gone.
  TdmNFEFiscal::ImprimeModelo = nullptr;
}

// ---- export ------------------------------------------------------------------------------------

TEST_P(NfeXmlDocumento, ExportacaoSoParaOExterior) {
  // The shipping columns are already filled here, so the missing group can be explained only by
  // the partner.
  Nota500({{"UFEMBARQ", "RS"}, {"LOCEMBARQ", "PORTO & CAIS"}});
  EXPECT_EQ(Elemento(Gera(500), "exporta"), "");
  Exec(QStringLiteral("UPDATE TGFCAB SET CODPARC = 9 WHERE NUNOTA = 500"));
  EXPECT_EQ(Elemento(Gera(500), "exporta"),
            "<exporta><UFEmbarq>RS</UFEmbarq><xLocEmbarq>PORTO &amp; CAIS</xLocEmbarq></exporta>");
  // The partner stays abroad. With a null state and a place of nothing but a blank there is
  // nothing to write, and no empty group may appear.
  Exec(QStringLiteral("UPDATE TGFCAB SET UFEMBARQ = NULL, LOCEMBARQ = ' ' WHERE NUNOTA = 500"));
  EXPECT_EQ(Elemento(Gera(500), "exporta"), "");
}

// ---- item detail groups ----------------------------------------------------------------------

TEST_P(NfeXmlDocumento, DeclaracoesDeImportacao) {
  Nota500();
  // Inserts a declaration for item 1. Apart from sequence and number the declarations are alike,
  // so the expected text can share one block.
  auto di = [&](int seqDi, const char* numero) {
    Insere(QStringLiteral("TGFIDI"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"SEQDI", seqDi}, {"NRODOCUMENTO", numero},
                                      {"DTREGISTRO", Dt(2026, 11, 1)}, {"LOCDESEMBARACO", "SANTOS"},
                                      {"CODUFDESEMB", 35}, {"DTDESEMBARACO", Dt(2026, 11, 5)},
                                      {"CODEXPORTADOR", "EXP&1"}});
  };
  // Inserts an addition under declaration seqDi. NROADICAO goes into nAdicao and SEQAD into
  // nSeqAdic, and the numbers differ so that an exchange of the two would show.
  auto adi = [&](int seqDi, int seqAd, int numero, double desc) {
    Insere(QStringLiteral("TGFIAD"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"SEQDI", seqDi}, {"SEQAD", seqAd},
                                      {"NROADICAO", numero}, {"CODFABRICANTE", "FAB"}, {"VLRDESC", desc}});
  };
  // Declarations and additions are inserted in the wrong order on purpose. The XML must follow
  // SEQDI and SEQAD, not the order of insertion.
  di(2, "DI-2");
  di(1, "DI-1");
  adi(1, 2, 7, 1.5);
  adi(1, 1, 6, 0);
  adi(2, 1, 8, 0);
  const std::string det = Det(Gera(500), 1);
  const std::string cab = "<dDI>2026-11-01</dDI><xLocDesemb>SANTOS</xLocDesemb><UFDesemb>SP</UFDesemb>"
                          "<dDesemb>2026-11-05</dDesemb><cExportador>EXP&amp;1</cExportador>";
  // The search text begins at indTot and ends at the closing prod, so it also fixes the position
  // of the groups. The addition without a discount has no vDescDI.
  EXPECT_NE(det.find("<indTot>1</indTot><DI><nDI>DI-1</nDI>" + cab +
                     "<adi><nAdicao>6</nAdicao><nSeqAdic>1</nSeqAdic><cFabricante>FAB</cFabricante></adi>"
                     "<adi><nAdicao>7</nAdicao><nSeqAdic>2</nSeqAdic><cFabricante>FAB</cFabricante>"
                     "<vDescDI>1.50</vDescDI></adi></DI><DI><nDI>DI-2</nDI>" + cab +
                     "<adi><nAdicao>8</nAdicao><nSeqAdic>1</nSeqAdic><cFabricante>FAB</cFabricante></adi></DI></prod>"),
            std::string::npos)
      << det;
  // The declarations belong to item 1 and must not leak into the other item of the same note.
  EXPECT_EQ(Det(Gera(500), 2).find("<DI>"), std::string::npos);
}

TEST_P(NfeXmlDocumento, MedicamentoComLote) {
  // Genus 30 is what makes the product a medicine for this test; the whole export document uses
  // the same setting.
  Exec(QStringLiteral("UPDATE TGFPRO SET CODGENERO = 30 WHERE CODPROD = 1"));
  ParamInteiro(QStringLiteral("CODTABPMC"), 1);
  Nota500();
  // The quantity has more decimals than qLote can show. The expected 12.345 proves that the rest
  // is cut off; rounding would give 12.346.
  Exec(QStringLiteral("UPDATE TGFITE SET CONTROLE = 'L1', QTDNEG = 12.34567 WHERE NUNOTA = 500 AND SEQUENCIA = 1"));
  // A batch without dates is refused, naming product and batch.
  EXPECT_EQ(Erro(500), nfetest::U("Produto 1, lote \"L1\": o lote não tem data de fabricação para a NF-e."));
  // Only the fabrication date is given, so the next refusal moves on to the expiry date. The two
  // checks also fix the order in which the dates are examined.
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", "L1"},
                                     {"DTFABRICACAO", Dt(2026, 1, 2)}});
  EXPECT_EQ(Erro(500), nfetest::U("Produto 1, lote \"L1\": o lote não tem data de validade para a NF-e."));
  Exec(QStringLiteral("UPDATE TGFEST SET DTVAL = :D WHERE CODPROD = 1"), {{QStringLiteral("D"), conv::Dia(QDate(2028, 1, 2))}});
  EXPECT_NE(Det(Gera(500), 1).find("<med><nLote>L1</nLote><qLote>12.345</qLote><dFab>2026-01-02</dFab>"
                                   "<dVal>2028-01-02</dVal><vPMC>0.00</vPMC></med></prod>"),
            std::string::npos);
  // The batch's own fabrication date comes first.
  Insere(QStringLiteral("TGFLOT"), {{"CODPROD", 1}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", "L1"},
                                     {"TITULO", "FABRICACAO"}, {"DATA", DtHr(2025, 12, 31)}});
  // TGFEST still says 2026-01-02, so the new date can only come from the TGFLOT row titled
  // FABRICACAO.
  EXPECT_NE(Det(Gera(500), 1).find("<dFab>2025-12-31</dFab>"), std::string::npos);
}

TEST_P(NfeXmlDocumento, CombustivelPorLeiaute) {
  // A five-digit code is used to show the padding: cProdANP has nine digits, 12345 becoming
  // 000012345.
  Exec(QStringLiteral("UPDATE TGFPRO SET CODANP = 12345 WHERE CODPROD = 2"));
  Nota500();
  // CODIF and qTemp are optional and are missing here, as the product has no CODAUTCODIF and the
  // item no QTDFAT.
  EXPECT_NE(Det(Gera(500), 2).find("<comb><cProdANP>000012345</cProdANP><UFCons>SP</UFCons></comb></prod>"),
            std::string::npos);
  Exec(QStringLiteral("UPDATE TGFPRO SET CODAUTCODIF = 'C1' WHERE CODPROD = 2"));
  // Sets the destination state's values as well. The check that follows shows they are not written
  // in this layout; they appear once the company is moved to 110.
  Exec(QStringLiteral("UPDATE TGFITE SET QTDFAT = 3.5, BASESTUFDEST = 10, VLRICMSUFDEST = 1.2 WHERE SEQUENCIA = 2"));
  EXPECT_NE(Det(Gera(500), 2).find("<comb><cProdANP>000012345</cProdANP><CODIF>C1</CODIF><qTemp>3.5000</qTemp>"
                                   "<UFCons>SP</UFCons></comb>"),
            std::string::npos);
  Exec(QStringLiteral("UPDATE TGFEMP SET VERSAONFE = 110 WHERE CODEMP = 1"));
  NovoModulo();
  // The older layout adds the tax groups. The base is 2 x 7.25 less the 0.50 discount, 14.00, and
  // 17% of it is 2.38. ICMSInter takes the two destination values set on the item.
  EXPECT_NE(Det(Gera(500), 2).find("<qTemp>3.5000</qTemp><ICMSComb><vBCICMS>14.00</vBCICMS><vICMS>2.38</vICMS>"
                                   "<vBCICMSST>0.00</vBCICMSST><vICMSST>0.00</vICMSST></ICMSComb><ICMSInter>"
                                   "<vBCICMSSTDest>10.00</vBCICMSSTDest><vICMSSTDest>1.20</vICMSSTDest></ICMSInter>"
                                   "</comb>"),
            std::string::npos);
}

TEST_P(NfeXmlDocumento, VeiculoNovoPorLeiaute) {
  // Several columns feed elements whose names suggest something else: CAPPOTCIL goes into pot and
  // POTENCIA into cilin. The row also gives the fuel twice, as a number and as a letter, because
  // each layout takes a different one.
  Insere(QStringLiteral("TGFVEI"),
         {{"CODVEICULO", 1}, {"CODPROD", 2}, {"CHASSIS", "9BWHE21JX24060960"}, {"CORFAB", "12345"}, {"COR", "AZUL & BRANCO"},
          {"CAPPOTCIL", "100"}, {"POTENCIA", "1600"}, {"SERIAL", "S1"}, {"TIPOCOMBUST", 2}, {"COMBUSTIVEL", "G"},
          {"NUMMOTOR", "M1"}, {"CMKG", "500"}, {"DISTEIXOS", "2500"}, {"RENAVAM", "R1"}, {"ANOMOD", 2026},
          {"ANOFABRIC", 2025}, {"TIPINT", "M"}, {"TIPVEI", "06"}, {"ESPVEI", "1"}, {"CONDVIN", "N"}, {"CONDVEI", "1"},
          {"CODMARCAMOD", "123456"}, {"CORDENATRAN", 4}, {"MAXLOTACAO", 5}, {"RESTRICAO", 0}});
  // TIPOPTAGJNFE of the header becomes tpOp, the first element of the group.
  Nota500({{"TIPOPTAGJNFE", "1"}});
  // The colour code is cut to four characters, 12345 becoming 1234. Fuel 2 and DENATRAN colour 4
  // are padded to two digits, 02 and 04.
  EXPECT_NE(Det(Gera(500), 2).find(
                "<veicProd><tpOp>1</tpOp><chassi>9BWHE21JX24060960</chassi><cCor>1234</cCor><xCor>AZUL &amp; BRANCO</xCor>"
                "<pot>100</pot><cilin>1600</cilin><pesoL>0.000</pesoL><pesoB>0.000</pesoB><nSerie>S1</nSerie>"
                "<tpComb>02</tpComb><nMotor>M1</nMotor><CMT>500</CMT><dist>2500</dist><anoMod>2026</anoMod>"
                "<anoFab>2025</anoFab><tpPint>M</tpPint><tpVeic>06</tpVeic><espVeic>1</espVeic><VIN>N</VIN>"
                "<condVeic>1</condVeic><cMod>123456</cMod><cCorDENATRAN>04</cCorDENATRAN><lota>5</lota>"
                "<tpRest>0</tpRest></veicProd></prod>"),
            std::string::npos)
      << Det(Gera(500), 2);
  Exec(QStringLiteral("UPDATE TGFEMP SET VERSAONFE = 110 WHERE CODEMP = 1"));
  NovoModulo();
  // The older layout has CM3 where the newer has cilin and CMKG where it has CMT. It takes the
  // fuel letter instead of the number and adds RENAVAM.
  EXPECT_NE(Det(Gera(500), 2).find("<pot>100</pot><CM3>1600</CM3><pesoL>0.000</pesoL><pesoB>0.000</pesoB>"
                                   "<nSerie>S1</nSerie><tpComb>G</tpComb><nMotor>M1</nMotor><CMKG>500</CMKG>"
                                   "<dist>2500</dist><RENAVAM>R1</RENAVAM><anoMod>2026</anoMod>"),
            std::string::npos);
  EXPECT_EQ(Det(Gera(500), 2).find("cCorDENATRAN"), std::string::npos);
  // Off in the operation type: no group.
  Exec(QStringLiteral("UPDATE TGFTOP SET GERARTAGJNFE = 'N'"));
  NovoModulo();
  EXPECT_EQ(Det(Gera(500), 2).find("<veicProd>"), std::string::npos);
}

// Calls the selection function on its own, so it needs no database and runs once instead of once
// per engine.
TEST(NfeXmlPedido, EscolhaDoPedido) {
  struct Caso {
    qint64 cab;
    // An empty text, like a zero number, means that this source has no order.
    const char* cab2;
    qint64 ite, seq;
    const char *ite2, *seq2, *pedido, *item;
  } casos[] = {
      {10, "C-1", 20, 2, "A-17", "3", "A-17", "3"},  // the item's text order first
      {10, "C-1", 20, 2, "", "3", "20", "2"},        // then the item's number
      {10, "C-1", 0, 2, "", "3", "C-1", "3"},        // the header's text with the item's text sequence
      {10, "", 0, 2, "", "3", "10", "2"},            // the header's number with the item's sequence
      {0, "", 0, 2, "", "3", "", ""},
  };
  // The order and the item sequence are chosen as a pair: a text order takes the text sequence "3"
  // and a numeric one takes the number 2. When no source has an order, the sequence is dropped
  // too, as the last case shows.
  for (const Caso& c : casos) {
    QString pedido, item;
    TEscritorXMLNFe::EscolhePedido(c.cab, QString::fromLatin1(c.cab2), c.ite, c.seq, QString::fromLatin1(c.ite2),
                                   QString::fromLatin1(c.seq2), pedido, item);
    EXPECT_EQ(pedido.toStdString(), c.pedido);
    EXPECT_EQ(item.toStdString(), c.item);
  }
}

TEST_P(NfeXmlDocumento, PedidoDoItem) {
  Nota500();
  // NUMPEDIDO is also filled, with 9, to show that the text order wins over it. Item 2 gets no
  // order of its own.
  Exec(QStringLiteral("UPDATE TGFITE SET NUMPEDIDO2 = 'A-17', SEQPEDIDO2 = '3', NUMPEDIDO = 9 WHERE SEQUENCIA = 1"));
  // From the note the item came from: its number and item.
  NotaBase(400, {{"NUMNOTA", 1234}, {"CHAVENFE", ""}});
  Item(400, 5, 2, 2, 7.25);
  // Links item 2 of note 500 to item 5 of note 400. The expected xPed is 1234, the NUMNOTA of that
  // note, and not its key 400.
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 500}, {"SEQUENCIA", 2}, {"NUNOTAORIG", 400}, {"SEQUENCIAORIG", 5}});
  const QString xml = Gera(500);
  EXPECT_NE(Det(xml, 1).find("<indTot>1</indTot><xPed>A-17</xPed><nItemPed>3</nItemPed></prod>"), std::string::npos);
  EXPECT_NE(Det(xml, 2).find("<indTot>1</indTot><xPed>1234</xPed><nItemPed>5</nItemPed></prod>"), std::string::npos);
  // Under the 1.x layouts, never.
  Exec(QStringLiteral("UPDATE TGFEMP SET VERSAONFE = 110 WHERE CODEMP = 1"));
  NovoModulo();
  // Searches the whole document, so neither the item's own order nor the one from the source note
  // may appear.
  EXPECT_EQ(Gera(500).indexOf(QStringLiteral("<xPed>")), -1);
}

// ---- the item's additional information -------------------------------------------------------

TEST_P(NfeXmlDocumento, ComplementoDoItem) {
  // TIPCONTEST "L" makes the batch entry include the dates. Further down it is changed to "N" and
  // the same entry gives the bare batch.
  Exec(QStringLiteral("UPDATE TGFPRO SET MARCA = 'BIC', COMPLDESC = 'PONTA FINA', TIPCONTEST = 'L' WHERE CODPROD = 1"));
  Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", 4}, {"DESCRLOCAL", "DEPOSITO 4"}});
  Nota500();
  Exec(QStringLiteral("UPDATE TGFITE SET CONTROLE = 'L1', CODLOCALORIG = 4, NUMPEDIDO = 77 WHERE SEQUENCIA = 1"));
  // The batch dates are stored for the same company, product, location and batch as the item.
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 1}, {"CODLOCAL", 4}, {"CONTROLE", "L1"},
                                     {"DTFABRICACAO", Dt(2026, 1, 2)}, {"DTVAL", Dt(2028, 1, 2)}});
  // Inserted as B then A, while the expected text reads "A, B": the series are sorted.
  Insere(QStringLiteral("TGFSER"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"SERIE", "B"}});
  Insere(QStringLiteral("TGFSER"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"SERIE", "A"}});
  // A plain entry is a bare label; a layout entry has a suffix such as _VARS, _TGFPRO or _TGFITE.
  // Labels that match nothing, such as "Nada", are skipped without an error and leave no empty
  // separator.
  struct Caso {
    QStringList lista;
    const char* texto;
  } casos[] = {
      {{"Marca", "Complemento"}, "BIC | PONTA FINA |"},
      {{"Controle", "Local", "Nada"}, "Lote: L1 D.Fab: 02/01/26 D.Val: 02/01/28 | DEPOSITO 4 |"},
      // One layout entry makes a layout list: plain entries give nothing.
      {{"Marca", nfetest::U("Série_VARS")}, "Serie(s): A, B |"},
      {{"Marca_TGFPRO", nfetest::U("Cód.Local_TGFITE"), "Controle_TGFITE", nfetest::U("Rótulo de ninguém_TGFPRO")},
       "BIC | DEPOSITO 4 | Lote: L1 D.Fab: 02/01/26 D.Val: 02/01/28 |"},
      // Orders by the note's movement (a sale).
      {{nfetest::U("Número do Pedido_VARS"), "Nro. Pedido Venda_VARS", "Nro. Pedido Compra_VARS"}, "Ped: 77 | Ped: 77 |"},
      {{nfetest::U("Número do Pedido"), "Nro. Pedido Compra"}, "Ped: 77 |"},
  };
  // The list and the module are renewed for each case, while the rows of the note stay the same,
  // so the differences between the texts come from the list alone.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.lista.join(QLatin1Char(',')).toStdString());
    Lista(c.lista);
    NovoModulo();
    const QString xml = Gera(500);
    EXPECT_EQ(InfAdProd(xml, 1), c.texto);
    // The second item has nothing: no element.
    EXPECT_EQ(Det(xml, 2).find("infAdProd"), std::string::npos);
  }
  // Not batch-controlled: the batch alone; the columns of the settings after a
  // plain list, numbers with the mask.
  Exec(QStringLiteral("UPDATE TGFPRO SET TIPCONTEST = 'N' WHERE CODPROD = 1"));
  Lista({QStringLiteral("Controle")});
  // The plain list comes first, then these item columns, then the product columns. That is why L1
  // appears twice in the result: once for the entry "Controle" and once for the column CONTROLE.
  ParamTexto(QStringLiteral("CPLITENSDANFE"), QStringLiteral("QTDNEG, CONTROLE"));
  ParamTexto(QStringLiteral("CPLPRODDANFE"), QStringLiteral("MARCA"));
  NovoModulo();
  EXPECT_EQ(InfAdProd(Gera(500), 1), "L1 | 10,0000 | L1 | BIC |");
  // The second item has no batch and its product no brand. Empty columns add neither text nor
  // separator.
  EXPECT_EQ(InfAdProd(Gera(500), 2), "2,0000 |");
}

// The limit is checked on the text with its separator, including the final blank that the XML no
// longer shows. Each separator counts three characters.
TEST_P(NfeXmlDocumento, LimiteDe500Caracteres) {
  Nota500();
  Lista({QStringLiteral("Caracteristicas")});
  // 497 characters and the separator: 500, accepted.
  Exec(QStringLiteral("UPDATE TGFPRO SET CARACTERISTICAS = :T WHERE CODPROD = 1"),
       {{QStringLiteral("T"), conv::Txt(QString(497, QLatin1Char('X')))}});
  EXPECT_EQ(InfAdProd(Gera(500), 1), std::string(497, 'X') + " |");
  // 501 refused, showing the text.
  Exec(QStringLiteral("UPDATE TGFPRO SET CARACTERISTICAS = :T WHERE CODPROD = 1"),
       {{QStringLiteral("T"), conv::Txt(QString(498, QLatin1Char('X')))}});
  NovoModulo();
  // The message shows the first 600 characters, so this text of 501 appears whole. Its final blank
  // is still there, because the message quotes the text as it was measured.
  const QString esperado = nfetest::U("O complemento do item com código \"1\" ultrapassou o limite permitido de 500 caracteres!"
                             "\r\nVeja a documentação da TAG \"infAdProd\" no manual da SEFAZ.\r\n\r\nVeja os primeiros "
                             "600 caracteres do complemento do item:\r\n\r\n") +
                           QString(498, QLatin1Char('X')) + QStringLiteral(" | ");
  EXPECT_EQ(Erro(500), esperado);
  // 500 with the package text after it: refused as well.
  Exec(QStringLiteral("UPDATE TGFPRO SET CARACTERISTICAS = :T WHERE CODPROD = 1"),
       {{QStringLiteral("T"), conv::Txt(QString(497, QLatin1Char('X')))}});
  // "D" divides the quantity: 10 / 5 = 2,00 packages. The characteristics alone would again fit
  // exactly, so it is the package text that goes over the limit.
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 1}, {"CODVOL", "PC"}, {"QUANTIDADE", 5}, {"DIVIDEMULTIPLICA", "D"}});
  ParamTexto(QStringLiteral("UNIPACITEDANFE"), QStringLiteral("PC"));
  NovoModulo();
  // Both blanks before 2,00 are visible, because the message quotes the text before it is escaped.
  EXPECT_TRUE(Erro(500).endsWith(QStringLiteral(" | (  2,00Pct) | ")));
}

TEST_P(NfeXmlDocumento, Embalagens) {
  Nota500();
  // One quantity serves the three conversions: 24 / 12 = 2, 24 x 51.4375 = 1234.5 and 24 x 514.375
  // = 12345.
  Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 24 WHERE SEQUENCIA = 1"));
  ParamTexto(QStringLiteral("UNIPACITEDANFE"), QStringLiteral("PC"));
  struct Caso {
    double quantidade;
    // "D" divides the item's quantity by the conversion and "M" multiplies it.
    const char* divide;
    const char* texto;
    const char* total;
  } casos[] = {// (The escaping of the text leaves one of the two blanks.)
               {12, "D", "( 2,00Pct)", "2,00"},
               {51.4375, "M", "(1234,50Pct)", "1.234,50"},
               {514.375, "M", "(12345,00Pct)", "12.345,00"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    // Removes the conversion of the case before, so the product has a single one for this unit.
    Exec(QStringLiteral("DELETE FROM TGFVOA"));
    Insere(QStringLiteral("TGFVOA"),
           {{"CODPROD", 1}, {"CODVOL", "PC"}, {"QUANTIDADE", c.quantidade}, {"DIVIDEMULTIPLICA", c.divide}});
    NovoModulo();
    const QString xml = Gera(500);
    EXPECT_EQ(InfAdProd(xml, 1), c.texto);
    // The note's total has a thousands separator, which the item's text lacks. It counts item 1
    // alone, since product 2 has no conversion to packages. The closing infAdic in the search text
    // makes it the last entry.
    EXPECT_TRUE(xml.contains(QStringLiteral("<obsCont xCampo=\"TOTALPAC\"><xTexto>(Totalizando %1 Pacotes)</xTexto>"
                                            "</obsCont></infAdic>").arg(QLatin1String(c.total))));
  }
  // The package unit equal to the item's unit: no package text.
  ParamTexto(QStringLiteral("UNIPACITEDANFE"), QStringLiteral("UN"));
  NovoModulo();
  EXPECT_EQ(InfAdProd(Gera(500), 1), "");
}

TEST_P(NfeXmlDocumento, Laboratorio) {
  // AD_LAYOUTNF is an additional column that the test schema lacks, so it is created before any
  // row uses it.
  Exec(QStringLiteral("ALTER TABLE TGFTOP ADD COLUMN AD_LAYOUTNF VARCHAR(20)"));
  Nota500();
  // The letters around the digits are there to be cut: the expected batch is 12345, the seventh to
  // the eleventh characters.
  Exec(QStringLiteral("UPDATE TGFITE SET CONTROLE = 'ABCDEF12345XY' WHERE SEQUENCIA = 1"));
  Lista({QStringLiteral("TOP_LAYOUTNF")});
  // Analysis 108 supplies both the %Germ. value and the term T77. Analysis 104 supplies the %Pur.
  // value and has no term, so T77 must come from the other one.
  resultados_.insert(108, {QStringLiteral("95"), QStringLiteral("T77")});
  resultados_.insert(104, {QStringLiteral("99.5"), QString()});
  // The empty layout gives the full text, CREDITO_ICMS leaves out the two percentages, and
  // COMPRA_MP leaves out the batch as well.
  struct Caso {
    const char* layout;
    const char* texto;
  } casos[] = {{"", "Lote 12345 %Germ. 95 Termo Conf. T77 %Pur. 99.5 |"},
               {"CREDITO_ICMS", "Lote 12345 Termo Conf. T77 |"},
               {"COMPRA_MP", "Termo Conf. T77 |"}};
  for (const Caso& c : casos) {
    Exec(QStringLiteral("UPDATE TGFTOP SET AD_LAYOUTNF = '%1'").arg(QLatin1String(c.layout)));
    NovoModulo();
    EXPECT_EQ(InfAdProd(Gera(500), 1), c.texto);
  }
}

TEST(NfeXmlComplemento, NomesEMascaras) {
  // The later field with the label wins; additional columns by their name.
  EXPECT_EQ(complemento::NomeCampo(QStringLiteral("Unidade_TGFITE"), {}, {}), QStringLiteral("CODVOL"));
  EXPECT_EQ(complemento::NomeCampo(QStringLiteral("AD_COR_TGFPRO"), {}, {QStringLiteral("AD_COR")}),
            QStringLiteral("AD_COR"));
  // Without a table suffix the label names no column, and the result is an empty name.
  EXPECT_EQ(complemento::NomeCampo(QStringLiteral("Unidade"), {}, {}), QString());
  // Cuts the decimals down to the limit, ten zeros becoming four. A mask with fewer decimals, or
  // with no decimal point, is returned unchanged, as the next two checks show.
  EXPECT_EQ(TEscritorXMLNFe::LimitaDecimaisMascara(QStringLiteral("#,##0.0000000000"), 4),
            QStringLiteral("#,##0.0000"));
  EXPECT_EQ(TEscritorXMLNFe::LimitaDecimaisMascara(QStringLiteral("#,##0."), 4), QStringLiteral("#,##0."));
  EXPECT_EQ(TEscritorXMLNFe::LimitaDecimaisMascara(QStringLiteral("#0"), 4), QStringLiteral("#0"));
}

// ---- whole documents ---------------------------------------------------------------------------

// A golden document of tests/fixtures/nfe/documentos: its line breaks stand
// between elements only; %VERPROC% stands for the program's version.
QString Dourado(const char* nome) {
  // If the file cannot be opened, the check fails but the function goes on and returns an empty
  // text, so the comparison in ConfereDourado fails as well.
  QFile f(QDir(dvtest::PastaFixtures()).filePath(QStringLiteral("nfe/documentos/") + QLatin1String(nome)));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << nome;
  // The version is filled in when the file is read, so a new program version does not require
  // changing the golden files.
  return QString::fromUtf8(f.readAll())
      .remove(QLatin1Char('\n'))
      .replace(QStringLiteral("%VERPROC%"), TdmNFEFiscal::VersaoPrograma());
}

// The document is the golden one, and the golden one keeps the layout's rules.
void ConfereDourado(const QString& xml, const char* nome) {
  const QString dourado = Dourado(nome);
  EXPECT_EQ(xml.toStdString(), dourado.toStdString());
  // The rules are applied to the golden text and not to the generated one. A golden file replaced
  // by a faulty output would therefore still be caught.
  regrasDocumentoNFe::RegrasDoDocumento(dourado);
}

TEST_P(NfeXmlDocumento, DocumentoInteiroVenda200) {
  ParamLogico("ENVOBSNFE", "S");
  // Brings a brand into the complement of item 1. Product 2 gets none, so the document shows an
  // item with infAdProd and one without.
  Lista({QStringLiteral("Marca")});
  Exec(QStringLiteral("UPDATE TGFPRO SET MARCA = 'BIC' WHERE CODPROD = 1"));
  Insere(QStringLiteral("TGFTIT"), {{"CODTIPTIT", 1}, {"DESCRTIPTIT", "BOLETO"}, {"INDTIT", 1}});
  Nota500({{"TIPFRETE", "C"}, {"CIF_FOB", "C"}, {"QTDVOL", 3}, {"VOLUME", "CX"}, {"MARCA", "ALFA"},
           {"NUMPEDIDO2", "PED-9"}, {"OBSERVACAO", "ENTREGAR NO CAIS"}});
  // Writes each item's own sequence as text. The items have no order number, so the header's PED-9
  // is paired with this text sequence, the third case of EscolhaDoPedido.
  Exec(QStringLiteral("UPDATE TGFITE SET SEQPEDIDO2 = CAST(SEQUENCIA AS VARCHAR(6)) WHERE NUNOTA = 500"));
  Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 1}, {"CODEMP", 1}, {"NUNOTA", 500}, {"NUMNOTA", 123}, {"RECDESP", 1},
                                    {"CODPARC", 7}, {"CODTIPTIT", 1}, {"DTNEG", Dt(2026, 12, 1)},
                                    {"DTVENC", Dt(2027, 1, 1)}, {"DHMOV", DtHr(2026, 12, 1)}, {"VLRDESDOB", 34.50}});
  ConfereDourado(Gera(500), "venda_200.xml");
}

// Abroad, with the item detail groups: an import declaration and a medicine
// on the first item, a new vehicle on the second.
TEST_P(NfeXmlDocumento, DocumentoInteiroExportacaoComDetalhes) {
  Exec(QStringLiteral("UPDATE TGFPAR SET RAZAOSOCIAL = 'GAMA SA' WHERE CODPARC = 9"));
  Exec(QStringLiteral("UPDATE TGFPRO SET CODGENERO = 30 WHERE CODPROD = 1"));
  ParamInteiro(QStringLiteral("CODTABPMC"), 1);
  Nota500({{"CODPARC", 9}, {"UFEMBARQ", "RS"}, {"LOCEMBARQ", "PORTO & CAIS"}, {"TIPOPTAGJNFE", "1"}});
  Exec(QStringLiteral("UPDATE TGFITE SET CONTROLE = 'L1' WHERE NUNOTA = 500 AND SEQUENCIA = 1"));
  // Both dates are needed: a medicine whose batch lacks one is refused, as MedicamentoComLote
  // shows.
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", "L1"},
                                     {"DTFABRICACAO", Dt(2026, 1, 2)}, {"DTVAL", Dt(2028, 1, 2)}});
  Insere(QStringLiteral("TGFIDI"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"SEQDI", 1}, {"NRODOCUMENTO", "DI-1"},
                                    {"DTREGISTRO", Dt(2026, 11, 1)}, {"LOCDESEMBARACO", "SANTOS"}, {"CODUFDESEMB", 35},
                                    {"DTDESEMBARACO", Dt(2026, 11, 5)}, {"CODEXPORTADOR", "EXP&1"}});
  Insere(QStringLiteral("TGFIAD"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"SEQDI", 1}, {"SEQAD", 1}, {"NROADICAO", 6},
                                    {"CODFABRICANTE", "FAB"}, {"VLRDESC", 0}});
  Insere(QStringLiteral("TGFVEI"),
         {{"CODVEICULO", 1}, {"CODPROD", 2}, {"CHASSIS", "9BWHE21JX24060960"}, {"CORFAB", "12345"}, {"COR", "AZUL & BRANCO"},
          {"CAPPOTCIL", "100"}, {"POTENCIA", "1600"}, {"SERIAL", "S1"}, {"TIPOCOMBUST", 2}, {"COMBUSTIVEL", "G"},
          {"NUMMOTOR", "M1"}, {"CMKG", "500"}, {"DISTEIXOS", "2500"}, {"RENAVAM", "123456789"}, {"ANOMOD", 2026},
          {"ANOFABRIC", 2025}, {"TIPINT", "M"}, {"TIPVEI", "06"}, {"ESPVEI", "1"}, {"CONDVIN", "N"}, {"CONDVEI", "1"},
          {"CODMARCAMOD", "123456"}, {"CORDENATRAN", 4}, {"MAXLOTACAO", 5}, {"RESTRICAO", 0}});
  ConfereDourado(Gera(500), "exportacao_detalhes_200.xml");
}

// A company of the Simples Nacional: CSOSN 101 with its credit and 900
// without a value, neither in the ICMS totals.
TEST_P(NfeXmlDocumento, DocumentoInteiroSimplesNacional) {
  Exec(QStringLiteral("UPDATE TSIEMP SET SIMPLES = 'S', CODREGTRIB = 1 WHERE CODEMP = 1"));
  // The note is built item by item instead of through Nota500, because its ICMS rows need codes of
  // the Simples Nacional.
  NotaBase(500, {{"VLRNOTA", 34.50}, {"VLRFRETE", 5.0}, {"TIPFRETE", "S"}});
  const QVariantMap comum{{"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 0}, {"CSTIPI", -1}, {"ALIQICMS", 17}};
  QVariantMap i1 = comum, i2 = comum;
  i1.insert({{"PRODUTONFE", "1"}});
  i2.insert({{"PRODUTONFE", "2"}, {"VLRDESC", 0.50}});
  Item(500, 1, 1, 10, 1.50, i1);
  Item(500, 2, 2, 2, 7.25, i2);
  // The credit is 1.25% of 15.00, 0.1875, rounded to 0.19. The base is 10 x 1.50.
  Din(500, 1, 1, 1, 15, 1.25, 0.19, {{"CST", 101}});
  Din(500, 1, 6, 1, 15, 1.65, 0.25, {{"CST", 1}});
  Din(500, 1, 7, 1, 15, 7.6, 1.14, {{"CST", 1}});
  // The row exists but its base, rate and value are zero, which is how the test expresses 900
  // without a value.
  Din(500, 2, 1, 1, 0, 0, 0, {{"CST", 900}});
  Din(500, 2, 6, 1, 14, 1.65, 0.23, {{"CST", 1}});
  // Item 2 has two rows of tax 6, on bases of 14.00 and 5.00: 0.23 and 0.08. They differ in the
  // fourth argument.
  Din(500, 2, 6, 3, 5, 1.65, 0.08, {{"CST", 1}});
  Din(500, 2, 7, 1, 14, 7.6, 1.06, {{"CST", 1}});
  ConfereDourado(Gera(500), "simples_200.xml");
}

// Layout 1.10 in SCAN: the older forms of the fuel group (first item) and
// of the vehicle group (second item), with the key of the 1.x layouts.
TEST_P(NfeXmlDocumento, DocumentoInteiroVenda110) {
  Exec(QStringLiteral("UPDATE TGFEMP SET VERSAONFE = 203"));
  Exec(QStringLiteral("UPDATE TGFPRO SET CODGENERO = 96, CODANP = 320102001 WHERE CODPROD = 1"));
  Insere(QStringLiteral("TGFVEI"),
         {{"CODVEICULO", 1}, {"CODPROD", 2}, {"CHASSIS", "9BWHE21JX24060960"}, {"CORFAB", "12345"}, {"COR", "AZUL & BRANCO"},
          {"CAPPOTCIL", "100"}, {"POTENCIA", "1600"}, {"SERIAL", "S1"}, {"TIPOCOMBUST", 2}, {"COMBUSTIVEL", "G"},
          {"NUMMOTOR", "M1"}, {"CMKG", "500"}, {"DISTEIXOS", "2500"}, {"RENAVAM", "123456789"}, {"ANOMOD", 2026},
          {"ANOFABRIC", 2025}, {"TIPINT", "M"}, {"TIPVEI", "06"}, {"ESPVEI", "1"}, {"CONDVIN", "N"}, {"CONDVEI", "1"},
          {"CODMARCAMOD", "123456"}, {"CORDENATRAN", 4}, {"MAXLOTACAO", 5}, {"RESTRICAO", 0}});
  // The emission type and the key are set on the note itself. The key must be one of the older
  // form, hence the constant kChave110.
  Nota500({{"TPEMISNFE", 3}, {"TIPOPTAGJNFE", "1"}, {"CHAVENFE", kChave110}});
  ConfereDourado(Gera(500), "venda_110.xml");
}

// An imported item with two declarations, the first with two additions (the
// addition without a discount writes no vDescDI).
TEST_P(NfeXmlDocumento, DocumentoInteiroImportacao) {
  Nota500();
  for (int seqDi : {1, 2})
    Insere(QStringLiteral("TGFIDI"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"SEQDI", seqDi},
                                      {"NRODOCUMENTO", QStringLiteral("DI-%1").arg(seqDi)},
                                      {"DTREGISTRO", Dt(2026, 11, 1)}, {"LOCDESEMBARACO", "SANTOS"},
                                      {"CODUFDESEMB", 35}, {"DTDESEMBARACO", Dt(2026, 11, 5)},
                                      {"CODEXPORTADOR", "EXP&1"}});
  // The first two entries belong to declaration 1 and the third to declaration 2, where SEQAD
  // starts again at 1.
  const struct {
    int seqDi, seqAd, numero;
    double desconto;
  } adicoes[] = {{1, 1, 6, 0}, {1, 2, 7, 1.5}, {2, 1, 8, 0}};
  for (const auto& a : adicoes)
    Insere(QStringLiteral("TGFIAD"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"SEQDI", a.seqDi}, {"SEQAD", a.seqAd},
                                      {"NROADICAO", a.numero}, {"CODFABRICANTE", "FAB"}, {"VLRDESC", a.desconto}});
  ConfereDourado(Gera(500), "importacao_200.xml");
}

// Like items merged into one det: the group's series in its complement.
TEST_P(NfeXmlDocumento, DocumentoInteiroItensAgrupados) {
  // AGRUPAPRODNFE "S" switches the merging on. A separate operation type is used, so the type of
  // the usual note stays unmerged.
  TOP(25, QStringLiteral("V"), {{"NFE", "N"}, {"CODMODDOC", 55}, {"ATUALLIVFIS", "S"}, {"AGRUPAPRODNFE", "S"},
                                {"DIGINFIMPORTA", "N"}, {"NATOPERSPED", "VENDA DE MERCADORIA"}});
  NotaBase(500);
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPOPER = 25 WHERE NUNOTA = 500"));
  const QVariantMap comum{{"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 0}, {"CSTIPI", -1}, {"ALIQICMS", 17}};
  QVariantMap caneta = comum, caderno = comum;
  caneta.insert(QStringLiteral("PRODUTONFE"), QStringLiteral("1"));
  caderno.insert(QStringLiteral("PRODUTONFE"), QStringLiteral("2"));
  // Items 1 and 2 have the same product, price and codes, so they merge into 2 + 3 = 5 units. Item
  // 3 is another product and stays apart.
  Item(500, 1, 1, 2, 1.50, caneta);
  Item(500, 2, 1, 3, 1.50, caneta);
  Item(500, 3, 2, 1, 7.25, caderno);
  // The ICMS of the merged det adds up the rounded rows: 0.51 + 0.77 = 1.28 on a base of 3.00 +
  // 4.50 = 7.50.
  Din(500, 1, 1, 1, 3, 17, 0.51);
  Din(500, 2, 1, 1, 4.50, 17, 0.77);
  Din(500, 3, 1, 1, 7.25, 17, 1.23);
  // PIS and COFINS of each item; a merged det sums its items' rows.
  Din(500, 1, 6, 1, 3, 1.65, 0.05, {{"CST", 1}});
  Din(500, 2, 6, 1, 4.50, 1.65, 0.07, {{"CST", 1}});
  Din(500, 3, 6, 1, 7.25, 1.65, 0.12, {{"CST", 1}});
  Din(500, 1, 7, 1, 3, 7.6, 0.23, {{"CST", 1}});
  Din(500, 2, 7, 1, 4.50, 7.6, 0.34, {{"CST", 1}});
  Din(500, 3, 7, 1, 7.25, 7.6, 0.55, {{"CST", 1}});
  // The series are spread over both merged items, so the complement is complete only if it looks
  // at each item of the group and not just the first.
  Insere(QStringLiteral("TGFSER"), {{"NUNOTA", 500}, {"SEQUENCIA", 2}, {"SERIE", "B"}});
  Insere(QStringLiteral("TGFSER"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"SERIE", "A"}});
  Lista({nfetest::U("Série_VARS")});
  ConfereDourado(Gera(500), "agrupados_200.xml");
}

// Homologation: the recipient's substitutes and tpAmb 2.
TEST_P(NfeXmlDocumento, DocumentoInteiroHomologacao) {
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '2' WHERE CODEMP = 1"));
  Nota500();
  ConfereDourado(Gera(500), "homologacao_200.xml");
}

// The harvest of the note's contract (with the harvest mode on) and the
// batch's attributes (UTILIZACONTROLE and LOTEINFO) by their kinds.
TEST_P(NfeXmlDocumento, SafraEAtributosDoLote) {
  // The blanks around the description must not reach the text.
  Insere(QStringLiteral("TGASAF"), {{"CODSAF", 3}, {"DESCRICAO", " SAFRA 26/27 "}});
  Insere(QStringLiteral("TCSCON"), {{"NUMCONTRATO", 40}, {"CODPARC", 7}, {"CODSAF", 3}});
  // The contract lists product 1, so of the two items of the note it is the first that the harvest
  // is checked on.
  Insere(QStringLiteral("TCSPSC"), {{"NUMCONTRATO", 40}, {"CODPROD", 1}});
  for (const auto& [titulo, tipo] : {std::pair{"GERMINACAO", "N"}, std::pair{"TRATADO", "L"}, std::pair{"PENEIRA", "I"},
                                     std::pair{"COR", "T"}, std::pair{"VAZIO", "T"}})
    Insere(QStringLiteral("TCIEST"), {{"CODPROD", 1}, {"TITULO", titulo}, {"TIPO", tipo}});
  auto atributo = [&](const char* titulo, const QVariantMap& valor) {
    QVariantMap c{{"CODPROD", 1}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", "L1"}, {"TITULO", titulo}};
    c.insert(valor);
    Insere(QStringLiteral("TGFLOT"), c);
  };
  atributo("GERMINACAO", {{"NUMERO", 1234.5}});
  atributo("TRATADO", {{"LOGICO", "N"}});
  atributo("PENEIRA", {{"INTEIRO", 6}});
  atributo("COR", {{"TEXTO", "AMARELA"}});
  // A value of nothing but a blank counts as missing, so the title VAZIO must not appear in the
  // text.
  atributo("VAZIO", {{"TEXTO", " "}});
  Nota500({{"NUMCONTRATO", 40}});
  Exec(QStringLiteral("UPDATE TGFITE SET CONTROLE = 'L1' WHERE SEQUENCIA = 1"));
  Lista({QStringLiteral("Safra_VARS"), QStringLiteral("LoteInfo_VARS")});
  // Both off: nothing.
  EXPECT_EQ(InfAdProd(Gera(500), 1), "");
  // The mode is a field of dm and not a parameter, so it is set directly, before the module that
  // will use it is built.
  dm->ModoSafra = true;
  ParamLogico("UTILIZACONTROLE", "S");
  ParamLogico("LOTEINFO", "S");
  NovoModulo();
  // The attributes are sorted by title and not by order of insertion. Each kind has its own
  // format: 1234.5 becomes 1.234,50 and the logical "N" becomes "Nao".
  EXPECT_EQ(InfAdProd(Gera(500), 1),
            "Safra: SAFRA 26/27 | COR: AMARELA GERMINACAO: 1.234,50 PENEIRA: 6 TRATADO: Nao |");
  // Put back so that anything that uses dm after this does not find the harvest mode on.
  dm->ModoSafra = false;
}

// Runs each TEST_P above once for each engine. Tests written with plain TEST are not affected. A
// new TEST_P of this fixture is picked up here without further registration.
INSTANTIATE_TEST_SUITE_P(Engines, NfeXmlDocumento, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace xmlDocumento_test
