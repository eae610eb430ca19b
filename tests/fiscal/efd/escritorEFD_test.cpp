// The digital fiscal book file's writer: field forms, line buffers, block
// counters, opening and closing records, the 9900 table, block 9 and the
// file written under a temporary name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fiscal/efd/escritorEFD.h"
#include "platform/Exception.h"
#include "platform/os/Codec.h"
#include "tests/support/Fixtures.h"

namespace escritorEFD_test {

using efd::Campo;
using efd::EscritorEFD;
using efd::Forma;
using efd::TabelaRegistro;
using num::Decimal;

Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

QByteArray Le(const QString& caminho) {
  QFile f(caminho);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
}

TabelaRegistro TabelaC100() {
  return TabelaRegistro(QStringLiteral("C100"), {{"IND_OPER", Forma::Texto, 1},
                                                 {"COD_PART", Forma::Texto, 60},
                                                 {"VL_DOC", Forma::Valor, 2},
                                                 {"DT_DOC", Forma::Data},
                                                 {"NUM_ITEM", Forma::Codigo, 3},
                                                 {"QTD", Forma::Valor, 5},
                                                 {"OBS", Forma::Texto, 10},
                                                 {"CHAVE", Forma::Inteiro},
                                                 {"NUNOTA", Forma::Inteiro, 0, false}});
}

// A company with blocks 0, C and 9: two C100 documents (one with a bar and a
// tab in a text, one negative half-cent amount), block 0 holding 0000 and
// 0001, then block 9.
void GeraExemplo(EscritorEFD& w, bool comDocumentos = true) {
  w.IniciaBloco("C");
  w.GravaAbertura("C001", true);
  TabelaRegistro c100 = TabelaC100();
  c100.Acrescenta();
  c100.Define("IND_OPER", QStringLiteral("1"));
  c100.Define("COD_PART", QStringLiteral("A|B\tC"));
  c100.Define("VL_DOC", D("1234.5"));
  c100.Define("DT_DOC", QDate(2012, 7, 15));
  c100.Define("NUM_ITEM", qint64(1));
  c100.Define("OBS", QStringLiteral("abcdefghijklm"));
  c100.Define("CHAVE", qint64(55));
  c100.Define("NUNOTA", qint64(77));
  c100.Acrescenta();
  c100.Define("IND_OPER", QStringLiteral("0"));
  c100.Define("COD_PART", QString());
  c100.Define("VL_DOC", D("-0.005"));
  c100.Define("DT_DOC", QDate(2012, 7, 31));
  c100.Define("NUM_ITEM", qint64(12));
  c100.Define("QTD", D("2.5"));
  c100.Define("OBS", QStringLiteral("Ação"));
  if (!comDocumentos) c100.Esvazia();
  w.Conta("C100", w.GravaRegistros(c100));
  w.IncluiTotal9900("C100", w.Contador("C100"));
  w.FechaBloco("C");

  w.IniciaBloco("0");
  w.GravaLinhaBloco0(QStringLiteral("|0000|teste|"));
  w.Conta("0000", 1);
  w.IncluiTotal9900("0000", 1);
  w.GravaAbertura("0001", true);
  w.FechaBloco("0");
  w.GeraBloco9();
}

efd::ConfiguracaoEFD Configuracao(const QStringList& regs) {
  efd::ConfiguracaoEFD c;
  c.Configura(regs);
  return c;
}

const QStringList kTodos{"0000", "0001", "0990", "C001", "C100", "C990", "9001", "9900", "9990", "9999"};

TEST(EfdCore, FileMatchesGoldenInMemoryAndThroughTemporaryFile) {
  for (const bool temporario : {false, true}) {
    SCOPED_TRACE(temporario);
    QTemporaryDir pasta;
    EscritorEFD w(Configuracao(kTodos));
    QStringList progresso;
    w.DefineProgresso([&](const QString& r, const QString& id) { progresso << r + "/" + id; });
    if (temporario) w.UsaArquivoTemporario(pasta.path());
    GeraExemplo(w);
    w.GravaErro(12, 0, QString(), "0150", "Parceiro 5 sem cidade.");
    w.GravaErro(12, 3, "TGFITE", "C170", "Produto sem unidade.\r\n");
    const QString caminho = pasta.filePath("efd007.txt");
    w.GravaArquivo(caminho);
    const QString golden = dvtest::PastaFixtures() + "/efd/blocoC_bloco9.txt";
    EXPECT_EQ(Le(caminho), Le(golden));
    EXPECT_EQ(Le(caminho + ".erro"), Le(golden + ".erro"));
    // 9999 is the number of lines of the file.
    EXPECT_EQ(w.Linhas().size(), 20);
    EXPECT_TRUE(progresso.contains("C100/55"));
    w.Linhas();  // reading the lines back leaves the file as it is
  }
}

TEST(EfdCore, Block9Counts) {
  struct Caso {
    const char* nome;
    QStringList regs;
    QStringList esperado;
    bool comDocumentos = true;
  };
  const Caso casos[] = {
      // Only 0000, 0001, 0990 counted: their three lines then 9900's own.
      {"so 9900",
       {"0000", "0001", "0990", "9900"},
       {"|0000|teste|", "|0001|0|", "|0990|3|", "|9900|0000|1|", "|9900|0001|1|", "|9900|0990|1|",
        "|9900|9900|4|"},
       false},
      // 9900 not configured: no 9900 line, and 9990 counts none of them.
      {"sem 9900",
       {"0000", "0990", "C001", "9001", "9990", "9999"},
       {"|0000|teste|", "|0990|2|", "|C001|0|", "|C100|1|A B C|1234,50|15072012|001||abcdefghij|",
        "|C100|0||-0,01|31072012|012|2,50000|Ação|", "|9001|0|", "|9990|3|", "|9999|8|"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    efd::ConfiguracaoEFD cfg = Configuracao(c.regs);
    cfg.blocos.insert("9");
    EscritorEFD w(cfg);
    GeraExemplo(w, c.comDocumentos);
    EXPECT_EQ(w.Linhas(), c.esperado);
  }
}

TEST(EfdCore, OpeningAndClosingRecords) {
  // Block 0 with its rows goes to the block-0 buffer, written first even
  // when its lines come last; a block without data opens with IND_MOV 1.
  EscritorEFD w(Configuracao({"0990", "C001", "C990", "D001", "D990", "9001", "9999", "9990"}));
  w.IniciaBloco("C");
  w.GravaAbertura("C001", false);
  w.FechaBloco("C");
  w.IniciaBloco("D");
  w.GravaAbertura("D001", false);
  w.FechaBloco("D");
  TabelaRegistro r0150(QStringLiteral("0150"), {{"COD_PART", Forma::Texto, 60}, {"COD_PAIS", Forma::Codigo, 5}});
  r0150.Acrescenta();
  r0150.Define("COD_PART", QStringLiteral("7"));
  r0150.Define("COD_PAIS", qint64(1058));
  w.IniciaBloco("0");
  w.GravaLinha(r0150, 0);
  w.Conta("0150", 1);
  w.FechaBloco("0");
  w.GeraBloco9();
  EXPECT_EQ(w.Linhas(), QStringList({"|0150|7|01058|", "|0990|2|", "|C001|1|", "|C990|2|", "|D001|1|", "|D990|2|",
                                     "|9001|0|", "|9990|3|", "|9999|9|"}));
  EXPECT_EQ(w.TotalBloco("C"), 2);
  EXPECT_EQ(w.TotalBloco("9"), 3);
}

TEST(EfdCore, ConfiguredRecordByDirection) {
  efd::ConfiguracaoEFD cfg;
  cfg.registros.insert("C100", {true, false});
  cfg.blocos.insert("C");
  EscritorEFD w(cfg);
  EXPECT_TRUE(w.RegistroGerado("C100"));
  EXPECT_TRUE(w.RegistroGerado("C100", "E"));
  EXPECT_FALSE(w.RegistroGerado("C100", "S"));
  EXPECT_FALSE(w.RegistroGerado("C100", "X"));
  EXPECT_FALSE(w.RegistroGerado("C170"));
  EXPECT_TRUE(w.BlocoGerado("C"));
  EXPECT_FALSE(w.BlocoGerado("D"));
  // A record that is not configured writes nothing.
  w.GravaAbertura("C001", true);
  w.GravaRegistroEncerramento("C990", 4);
  EXPECT_TRUE(w.Linhas().isEmpty());
}

TEST(EfdCore, FieldForms) {
  struct Caso {
    Campo campo;
    efd::ValorCampo valor;
    const char* esperado;
  };
  const Caso casos[] = {
      {{"V", Forma::Valor, 2}, D("1234.5"), "1234,50"},
      {{"V", Forma::Valor, 2}, D("1234567.125"), "1234567,13"},
      {{"V", Forma::Valor, 2}, D("-0.125"), "-0,13"},
      {{"V", Forma::Valor, 2}, D("0"), "0,00"},
      {{"V", Forma::Valor, 8}, D("0.123456789"), "0,12345679"},
      {{"V", Forma::Valor, 3}, qint64(7), "7,000"},
      {{"C", Forma::Codigo, 7}, qint64(3550308), "3550308"},
      {{"C", Forma::Codigo, 2}, qint64(1), "01"},
      {{"I", Forma::Inteiro}, qint64(12), "12"},
      {{"D", Forma::Data}, QDate(2012, 1, 5), "05012012"},
      {{"T", Forma::Texto, 5}, QStringLiteral("abc|def"), "abc d"},
      {{"T", Forma::Texto, 0}, QStringLiteral("a\rb\nc\x01"), "a b c "},
      {{"M", Forma::Memo, 3}, QString(400, 'x'), nullptr},
  };
  for (const Caso& c : casos) {
    const QString r = efd::FormataCampo(c.campo, c.valor);
    if (c.esperado)
      EXPECT_EQ(r, QString::fromUtf8(c.esperado));
    else
      EXPECT_EQ(r.size(), 400);  // lines are never cut
  }
  EXPECT_EQ(efd::FormataNumeroGeral(D("1500.10")), "1500,1");
  EXPECT_EQ(efd::FormataNumeroGeral(D("0")), "0");
  EXPECT_EQ(efd::RemoveQuebrasLinha("a\r\nb\nc"), "abc");
  EXPECT_EQ(efd::SoNumeros("(11) 3234-5678"), "1132345678");
}

TEST(EfdCore, DocumentWritersPutChildrenUnderTheirParent) {
  EscritorEFD w(Configuracao(kTodos));
  auto tabela = [&](const char* reg, QVector<Campo> campos) { w.DefineTabela(TabelaRegistro(reg, campos)); };
  auto linha = [&](const char* reg, QVector<QPair<const char*, efd::ValorCampo>> valores) {
    TabelaRegistro& t = w.Tabela(reg);
    t.Acrescenta();
    for (const auto& [c, v] : valores) t.Define(c, v);
  };
  const Campo chave{"CHAVE", Forma::Inteiro}, nunota{"NUNOTA", Forma::Inteiro, 0, false},
      seq{"SEQUENCIA", Forma::Inteiro, 0, false};
  tabela("C100", {{"NUM_DOC", Forma::Texto, 9}, chave});
  tabela("C110", {{"COD_INF", Forma::Texto, 6}});
  tabela("C111", {{"NUM_PROC", Forma::Texto, 15}});
  tabela("C170", {{"NUM_ITEM", Forma::Codigo, 3}, chave, nunota, seq, {"USOPROD", Forma::Texto, 1, false}});
  tabela("C172", {{"VL_BC_ISSQN", Forma::Valor, 2}, nunota, seq});
  tabela("C176", {{"NUM_DOC_ULT_E", Forma::Texto, 9}, seq});
  tabela("C190", {{"CST_ICMS", Forma::Texto, 3}});
  tabela("C195", {{"COD_OBS", Forma::Texto, 6}});
  tabela("C197", {{"COD_AJ", Forma::Texto, 10}});
  linha("C100", {{"NUM_DOC", QStringLiteral("123")}, {"CHAVE", qint64(9)}});
  linha("C110", {{"COD_INF", QStringLiteral("1")}});
  linha("C111", {{"NUM_PROC", QStringLiteral("P1")}});
  linha("C111", {{"NUM_PROC", QStringLiteral("P2")}});
  linha("C170", {{"NUM_ITEM", qint64(1)}, {"NUNOTA", qint64(9)}, {"SEQUENCIA", qint64(1)}, {"USOPROD", QStringLiteral("S")}});
  linha("C170", {{"NUM_ITEM", qint64(2)}, {"NUNOTA", qint64(9)}, {"SEQUENCIA", qint64(2)}, {"USOPROD", QStringLiteral("R")}});
  // Out of order, and one under an item that is not a service.
  linha("C172", {{"VL_BC_ISSQN", D("2")}, {"NUNOTA", qint64(9)}, {"SEQUENCIA", qint64(2)}});
  linha("C172", {{"VL_BC_ISSQN", D("1")}, {"NUNOTA", qint64(9)}, {"SEQUENCIA", qint64(1)}});
  linha("C176", {{"NUM_DOC_ULT_E", QStringLiteral("77")}, {"SEQUENCIA", qint64(2)}});
  linha("C190", {{"CST_ICMS", QStringLiteral("000")}});
  linha("C195", {{"COD_OBS", QStringLiteral("1")}});
  linha("C197", {{"COD_AJ", QStringLiteral("SP1")}});
  linha("C197", {{"COD_AJ", QStringLiteral("SP2")}});
  // The C197 step's own filter leaves SP2 out.
  w.DefineFiltro("C197", [](const TabelaRegistro& t, int i) { return t.TextoDe(i, "COD_AJ") != "SP2"; });
  EXPECT_EQ(w.EscreveC100(), 1);
  EXPECT_EQ(w.Linhas(), QStringList({"|C100|123|", "|C110|1|", "|C111|P1|", "|C111|P2|", "|C170|001|",
                                     "|C172|1,00|", "|C170|002|", "|C176|77|", "|C190|000|", "|C195|1|",
                                     "|C197|SP1|"}));
  EXPECT_EQ(w.Contador("C111"), 2);
  EXPECT_EQ(w.Contador("C170"), 2);
  EXPECT_EQ(w.Contador("C172"), 1);
  EXPECT_EQ(w.Contador("C197"), 1);

  // Several E110 rows add up their E115 and E116 lines; the tables are
  // emptied afterwards.
  tabela("E100", {{"DT_INI", Forma::Data}});
  tabela("E110", {{"VL_TOT_DEBITOS", Forma::Valor, 2}});
  tabela("E115", {{"COD_INF_ADIC", Forma::Texto, 8}});
  tabela("E116", {{"COD_OR", Forma::Texto, 3}});
  linha("E100", {{"DT_INI", QDate(2012, 7, 1)}});
  linha("E110", {{"VL_TOT_DEBITOS", D("1")}});
  linha("E110", {{"VL_TOT_DEBITOS", D("2")}});
  linha("E115", {{"COD_INF_ADIC", QStringLiteral("SP01")}});
  linha("E116", {{"COD_OR", QStringLiteral("000")}});
  EXPECT_EQ(w.EscreveE100(), 1);
  EXPECT_EQ(w.Contador("E110"), 2);
  EXPECT_EQ(w.Contador("E115"), 2);
  EXPECT_EQ(w.Contador("E116"), 2);
  EXPECT_EQ(w.Tabela("E110").Linhas(), 0);
}

TEST(EfdCore, InventoryUnitCostCutAtSixPlaces) {
  EXPECT_EQ(efd::CustoInventario(D("10"), D("3")), D("3.333333"));
  EXPECT_EQ(efd::CustoInventario(D("2"), D("3")), D("0.666666"));  // cut, not rounded
  EXPECT_EQ(efd::CustoInventario(D("1.23456789"), D("1")), D("1.234567"));
  EXPECT_EQ(efd::CustoInventario(D("10"), D("0")), D("0"));
  EXPECT_EQ(efd::CustoInventario(D("10"), D("-1")), D("0"));
}

TEST(EfdCore, PhoneForms) {
  struct Caso {
    const char* texto;
    int tamanho;
    int versao;
    const char* esperado;
  };
  // Layout 006 (index 5): area code and number, at most 11 digits, from any
  // stored form; no phone, no digits.
  const Caso casos[] = {
      {"", 13, 4, ""},
      {"", 13, 5, ""},
      {"0000000000000", 13, 5, ""},
      {"001132345678", 13, 4, "1132345678"},
      {"001132345678", 13, 5, "1132345678"},
      {"1133334444", 13, 5, "1133334444"},
      {"(11)3234-5678", 13, 5, "1132345678"},
      {"(011) 3234-5678", 13, 5, "1132345678"},
      {"0011987654321", 13, 5, "11987654321"},
      {"(11)98765-4321", 13, 5, "11987654321"},
      {"+55 11 98765-4321", 20, 5, "11987654321"},
      {"0011987654321", 13, 4, "1987654321"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(efd::FormataTelefone(c.texto, c.tamanho, c.versao), c.esperado) << c.texto << " " << c.versao;
}

TEST(EfdCore, LayoutVersionByFirstDay) {
  struct Caso {
    QDate dia;
    int indice;
    int codigo;
  };
  const Caso casos[] = {{QDate(2008, 12, 1), 0, 1}, {QDate(2009, 1, 1), 1, 2}, {QDate(2010, 12, 1), 2, 3},
                        {QDate(2011, 1, 1), 3, 4},  {QDate(2012, 6, 1), 4, 5}, {QDate(2012, 7, 1), 5, 6}};
  for (const Caso& c : casos) {
    EXPECT_EQ(efd::IndiceVersao(c.dia), c.indice) << c.dia.toString().toStdString();
    EXPECT_EQ(efd::CodigoVersao(c.indice), c.codigo);
  }
}

TEST(EfdCore, ListsOfBlock0) {
  EscritorEFD w(Configuracao(kTodos));
  w.IncluiProduto(10, "A1");
  w.IncluiProduto(11, "A1");  // same item code: listed once, with the first product
  w.IncluiProduto(0, "Z");
  w.IncluiProduto(12, "B2");
  ASSERT_EQ(w.Produtos().size(), 2);
  EXPECT_EQ(w.Produtos()[0].codprod, 10);
  EXPECT_EQ(w.Produtos()[1].codigoItem, "B2");
  EXPECT_TRUE(w.IncluiObservacao(10));
  EXPECT_TRUE(w.IncluiObservacao(9));
  EXPECT_FALSE(w.IncluiObservacao(10));
  EXPECT_FALSE(w.IncluiInformacao(0));
  EXPECT_EQ(w.Observacoes(), QVector<qint64>({10, 9}));
  w.IncluiParticipante(0);
  w.IncluiParticipante(5);
  w.IncluiParticipante(5);
  w.IncluiUnidade("");
  w.IncluiUnidade("UN");
  w.IncluiUnidade("UN");
  w.IncluiCentroCusto(0);
  EXPECT_EQ(w.Participantes(), QVector<qint64>({5}));
  EXPECT_EQ(w.Unidades(), QStringList({"UN"}));
  EXPECT_TRUE(w.CentrosCusto().isEmpty());
  const QDate dia(2012, 7, 3);
  w.AcumulaICMSSTUF("SP", 5405, dia, D("1.10"));
  w.AcumulaICMSSTUF("SP", 5405, dia, D("2.20"));
  w.AcumulaICMSSTUF("EX", 7102, dia, D("5"));
  w.AcumulaICMSSTUF("MG", 6405, dia, D("0"));
  ASSERT_EQ(w.ICMSSTPorUF().size(), 1);
  EXPECT_EQ(w.ICMSSTPorUF()[0].valor, D("3.3"));
}

TEST(EfdCore, FailedWriteLeavesNoFile) {
  QTemporaryDir pasta;
  EscritorEFD w(Configuracao(kTodos));
  GeraExemplo(w);
  // The target is a folder: the rename fails and nothing is left behind.
  QDir(pasta.path()).mkdir("efd001.txt");
  EXPECT_THROW(w.GravaArquivo(pasta.filePath("efd001.txt")), Exception);
  EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  // Without errors no listing is written and an old one is removed.
  const QString caminho = pasta.filePath("efd002.txt");
  os::WriteTextLines(caminho + ".erro", {"antigo"});
  w.GravaArquivo(caminho);
  EXPECT_FALSE(QFile::exists(caminho + ".erro"));
  EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"efd002.txt"}));
}

}  // namespace escritorEFD_test
