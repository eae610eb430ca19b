// The business functions of report expressions, on both engines, with a
// test commercial module and a test date dialog.
#include <gtest/gtest.h>

#include <QTimeZone>
#include <cmath>
#include <map>

#include "base/report/dmTCB.h"
#include "base/report/dmTqrEval.h"
#include "base/report/funcoesNegocio.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IFilDatSaldoEst.h"
#include "platform/expr/Avaliador.h"
#include "tests/base/DmTSITest.h"
#include "tests/base/report/MostraResultado.h"

namespace funcoes_negocio_test {

using expr::Resultado;
using expr::TipoResultado;

QString Mostra(const Resultado& r) { return MostraResultado(r); }

TDateTime D(int a, int m, int d) { return os::EncodeDate(a, m, d); }

// The commercial module: units of three products, price-table versions, and
// what the stock calls were given.
class DmEstTeste : public TDmEst {
 public:
  using TDmEst::TDmEst;
  std::optional<int> VersaoTabelaPreco(int codTab, TDateTime data) override {
    ++versoesLidas;
    if (codTab == 9) return std::nullopt;
    return codTab * 100 + (data >= D(2024, 6, 1) ? 2 : 1);
  }
  double ObtemPreco(int nuTab, int codProd, const QString& controle, TDateTime, int codLocal) override {
    chamada = QStringLiteral("%1;%2;[%3];%4").arg(nuTab).arg(codProd).arg(controle).arg(codLocal);
    return nuTab + codProd / 1000.0;
  }
  qint64 SaldoEstoqueData(int codEmp, int codLocal, const QString& status, const QString& controle, int codParc,
                          int codProd) override {
    chamada = QStringLiteral("%1;%2;%3;%4;%5;%6;%7%8")
                  .arg(codEmp).arg(codLocal).arg(status, controle).arg(codParc).arg(codProd)
                  .arg(ConsideraReservado ? "R" : "").arg(ConsideraEstoque ? "E" : "");
    return 123456;  // 12.3456
  }
  double MovimentoEstoquePeriodo(int codEmp, int codLocal, const QString& tipMovs, const QString& controle,
                                 const QString& tipo, int codParc, int codProd) override {
    chamada = QStringLiteral("%1;%2;%3;[%4];%5;%6;%7")
                  .arg(codEmp).arg(codLocal).arg(tipMovs, controle, tipo).arg(codParc).arg(codProd);
    return tipo == QLatin1String("S") ? 4 : 7;
  }
  qint64 ValorImpostoNota(int codImp, const QString& letra) override {
    chamada = QStringLiteral("%1;%2;%3").arg(NuNotaImposto).arg(codImp).arg(letra);
    return 125000;
  }
  QString UnidadeProduto(int codProd) override {
    return std::map<int, QString>{{10, "CX"}, {11, "UN"}, {12, "KG"}, {13, "PC"}}[codProd];
  }
  std::optional<TVolumeAlternativo> PrimeiroVolumeAlternativo(int codProd) override {
    if (codProd == 10) return TVolumeAlternativo{"UN", 12, "D"};
    if (codProd == 11) return TVolumeAlternativo{"CX", 12, "M"};
    if (codProd == 13) return TVolumeAlternativo{"PC", 10, "D"};  // the same unit
    return std::nullopt;
  }
  int versoesLidas = 0;
  QString chamada;
};

// The date dialog: answers the dates set and keeps what it was pre-filled with.
class FilDatTeste : public TfilDatSaldoEst {
 public:
  using TfilDatSaldoEst::TfilDatSaldoEst;
  TDateTime PerguntaData(TDateTime data) override {
    perguntas << QStringLiteral("data:%1").arg(data);
    return resposta;
  }
  void PerguntaPeriodo(TDateTime& inicio, TDateTime& fim) override {
    perguntas << QStringLiteral("periodo:%1-%2").arg(inicio).arg(fim);
    inicio = respostaIni;
    fim = respostaFim;
  }
  QStringList perguntas;
  TDateTime resposta = 0, respostaIni = 0, respostaFim = 0;
};

class FuncoesNegocio : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistroDmEst::Registra([] { return new DmEstTeste(QCoreApplication::instance()); });
    RegistroFilDatSaldoEst::Registra([] { return new FilDatTeste(QCoreApplication::instance()); });
    EstadoFuncoesNegocio() = {};
    AnaliseCredito() = {};
    dmTqrEval();
  }
  void TearDown() override {
    DefineContasBancarias(nullptr, {});
    RegistroDmEst::Registra({});
    RegistroFilDatSaldoEst::Registra({});
    AnaliseCredito() = {};
    DmTSITest::TearDown();
  }
  static DmEstTeste& Est() { return static_cast<DmEstTeste&>(RegistroDmEst::Instancia()); }
  static FilDatTeste& Fil() { return static_cast<FilDatTeste&>(RegistroFilDatSaldoEst::Instancia()); }
  QString Av(const char* e) {
    expr::Avaliador av;
    return Mostra(av.Avalia(QString::fromUtf8(e)));
  }
  // Runs the statement with :P0, :P1 ... bound to the values in turn.
  void Exec(const char* sql, const QVariantList& valores) {
    QList<QPair<QString, db::BoundValue>> p;
    for (int i = 0; i < valores.size(); ++i) {
      const QVariant& v = valores[i];
      db::FieldType t = db::FieldType::String;
      if (v.typeId() == QMetaType::Int) t = db::FieldType::Integer;
      else if (v.typeId() == QMetaType::Double) t = db::FieldType::Float;
      else if (v.typeId() == QMetaType::QDate) t = db::FieldType::Date;
      else if (v.typeId() == QMetaType::QDateTime) t = db::FieldType::DateTime;
      p.append({QStringLiteral("P%1").arg(i), {v, t}});
    }
    Db().ExecSQL(QString::fromUtf8(sql), p);
  }
  static QDate Dia(int a, int m, int d) { return QDate(a, m, d); }
  static QDateTime Momento(int a, int m, int d, int h) { return QDateTime(QDate(a, m, d), QTime(h, 0), QTimeZone::utc()); }
  void SaldoBanco(int conta, QDate ref, double real, double bco) {
    Exec("INSERT INTO TGFSBC (CODCTABCOINT, REFERENCIA, SALDOREAL, SALDOBCO) VALUES (:P0, :P1, :P2, :P3)",
         {conta, ref, real, bco});
  }
  void Lanc(int nubco, int conta, QDateTime quando, int recDesp, double valor, const char* conciliado = "N",
            QVariant conciliacao = QVariant()) {
    Exec("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC, CONCILIADO, DHCONCILIACAO) "
         "VALUES (:P0, :P1, :P2, :P3, :P4, :P5, :P6)",
         {nubco, conta, quando, recDesp, valor, QString::fromLatin1(conciliado),
          conciliacao.isValid() ? conciliacao : QVariant(QMetaType(QMetaType::QDateTime))});
  }
  void Nota(int nunota, const char* tipMov, int top, QDate dtneg, int numnota = 0) {
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, DTNEG, NUMNOTA) "
         "VALUES (:P0, 1, :P1, :P2, :P3, :P4, :P5)",
         {nunota, top, Momento(2024, 1, 1, 0), QString::fromLatin1(tipMov), dtneg, numnota});
  }
  void Item(int nunota, int seq, int prod, double qtd, double vlrTot, double desc = 0, double ipi = 0,
            double subst = 0) {
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT, VLRDESC, VLRIPI, "
         "VLRSUBST) VALUES (:P0, :P1, 1, :P2, :P3, 0, :P4, :P5, :P6, :P7)",
         {nunota, seq, prod, qtd, vlrTot, desc, ipi, subst});
  }
};

TEST_P(FuncoesNegocio, RegistradasComAjudaECodigoDeArgumentos) {
  const expr::DefinicaoFuncao* f = expr::Funcao(QStringLiteral("MovtoEst"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ajuda, QStringLiteral("MovtoEst(<i>,<i>,<i>[,<E/S/A>][,<s>][,<s>][,<i>])|CodEmp, CodLocal, CodProd, "
                                     "AtuEst, Controle, TipMovs, CodParc"));
  EXPECT_EQ(f->argumentos, QStringLiteral("7NNNSSSN"));
  EXPECT_EQ(f->grupo, QStringLiteral("Outra"));
  for (const char* nome : {"Pedidos", "Saldo", "SaldoBco", "SaldoCta", "AcumuladoCta", "UltVlr", "Preco", "SaldoEst",
                           "UNIDADES", "PesoDescontar", "ValorNatureza", "IMPOSTONOTA", "Cred", "DescProgressValor",
                           "DescProgressPerc", "DescProgressBase"})
    EXPECT_NE(expr::Funcao(QLatin1String(nome)), nullptr) << nome;
  EXPECT_EQ(expr::Funcao(QStringLiteral("Cred"))->ajuda, QStringLiteral("Cred(<Chave>)|Chave configurada p/calc.lim.créd."));
}

// Argument checks and the answers that come from the commercial module alone.
TEST_P(FuncoesNegocio, ArgumentosEUnidades) {
  struct {
    const char* expressao;
    const char* esperado;
  } const casos[] = {
      {"UNIDADES(10, 2.5)", "T:   2 CX e    6 UN"},      // divides: whole boxes and units of the fraction
      {"UNIDADES(11, 30.0)", "T:   2 CX e    6 UN"},     // multiplies: 30 units are 2 boxes of 12 and 6
      {"UNIDADES(12, 2.5)", "T:  2,50 KG        "},     // no alternative unit; padded to 17
      {"UNIDADES(10, 3.0)", "T:  3,00 CX        "},     // no fraction to split
      {"UNIDADES(13, 2.5)", "T:  2,50 PC        "},     // the alternative is the product's own unit
      {"UNIDADES(10, 3)", "E:Erro na Expressão!"},      // an integer quantity is refused
      {"UNIDADES(10)", "E:Erro na Expressão!"},
      {"SaldoEst(1, 2)", "E:Qtd de parâmetros inválida."},
      {"SaldoEst('a', 2, 3)", "E:Tipo do parâmetro Cód.Empresa inválido."},
      {"SaldoEst(1, 'b', 3)", "E:Tipo do parâmetro Cód.Local inválido."},
      {"SaldoEst(1, 2, 3.5)", "E:Tipo do parâmetro Cód.Produto inválido."},
      {"SaldoEst(1, 2, 3, 1)", "E:Tipo dos argumentos inválido."},
      {"SaldoEst(1, 2, 3, 'B', '*', 'x')", "E:Tipo do parâmetro Cód.Parceiro inválido."},
      {"MovtoEst(1, 2, 3, 'E', '')", "E:Qtd de parâmetros inválida."},
      {"MovtoEst(1, 2, 3, 'E', '', 5)", "E:Tipo do parâmetro inválido."},
      {"MovtoEst(1, 2, 3, 'E', '', '', 1)", "E:Tipo do parâmetro inválido."},
      {"MovtoEst(1, 2, 3, 'E', '', '', 'B', 'x')", "E:Tipo do parâmetro Cód.Parceiro inválido."},
      {"AcumuladoCta(10)", "E:Erro na função ACUMULADOCTA."},
      {"SaldoCta(1, 'xx')", "E:Erro na função SALDOCTA."},
      {"SaldoCta(1)", "E:Erro na função SALDOCTA."},
      {"PesoDescontar(1)", "E:ERRO: Erro na quantidade ou no tipo dos argumentos."},
      {"PesoDescontar(1, '2')", "E:ERRO: Erro na quantidade ou no tipo dos argumentos."},
      {"DescProgressValor(1, 2)", "E:DescProgressValor: Erro na quantidade ou no tipo dos argumentos."},
      {"DescProgressPerc('a', 1, 1)", "E:DescProgressPerc: Erro na quantidade ou no tipo dos argumentos."},
      {"DescProgressBase(5, 'x', 1)", "E:DescProgressBase: Erro na quantidade ou no tipo dos argumentos."},
      {"DescProgressBase(0, 0, 0)", "N:0"},
      {"DescProgressValor(-3, 0, 0)", "N:0"},
      {"Cred(1)", "E:Parâmetro inválido."},
      {"Cred('LIM')", "E:Erro de programação, o Configurações p/Análise de Crédito não foi inicializado."},
      {"IMPOSTONOTA(0, 5)", "E:Erro na função IMPOSTONOTA."},
      {"IMPOSTONOTA(3, 'x')", "E:Erro na função IMPOSTONOTA."},
      {"IMPOSTONOTA(3, 77.9)", "N:12.5"},
      {"ValorNatureza('a')", "E:Erro na função VALORNATUREZA."},
      {"Preco(1)", "E:Erro na função PRECO."},
      {"Preco(1, 2, 5)", "E:Erro na função PRECO."},
      {"Preco(9, 2)", "N:0"},  // the table has no version
      {"Preco(1, 'x')", "E:Erro na função PRECO."},
      {"UltVlr(1)", "E:Erro na função ULTVLR."},
      {"UltVlr(1, 2)", "E:Erro na função ULTVLR."},
      {"Pedidos()", "T:                              "},
      {"Pedidos('x', 5)", "T:                              "},
      {"Saldo('x', '05/01/2024')", "E:Erro na função SALDO."},
      {"Saldo(5)", "N:0"},                 // no date
      {"Saldo(5, 'ontem')", "N:0"},        // unreadable date
  };
  for (const auto& c : casos) EXPECT_EQ(Av(c.expressao).toStdString(), std::string(c.esperado)) << c.expressao;
  EXPECT_EQ(Est().NuNotaImposto, 77);
  EXPECT_EQ(Est().chamada, QStringLiteral("77;3;V"));
}

TEST_P(FuncoesNegocio, SaldoDeContaBancariaUmaVezPorContaETotalDaLista) {
  SaldoBanco(5, Dia(2024, 1, 1), 1000, 900);
  SaldoBanco(5, Dia(2024, 2, 1), 5000, 5000);  // after the date: not used
  SaldoBanco(6, Dia(2023, 12, 1), 10, 10);
  Lanc(1, 5, Momento(2024, 1, 3, 9), 1, 100, "S", Momento(2024, 1, 4, 9));
  Lanc(2, 5, Momento(2024, 1, 5, 18), -1, 25, "S", Momento(2024, 1, 6, 9));  // the whole day counts
  Lanc(3, 5, Momento(2024, 1, 6, 0), 1, 999);                                 // the next day does not
  Lanc(4, 5, Momento(2023, 12, 31, 12), 1, 777);                              // before the reference
  Lanc(5, 6, Momento(2024, 1, 2, 8), 1, 5);
  Lanc(6, 7, Momento(2024, 1, 2, 8), 1, 3);  // an account without balance rows: movements only

  // While the engine has no account list, Saldo answers 0.
  EXPECT_EQ(Av("Saldo(5, '05/01/2024')"), QStringLiteral("N:0"));
  QObject engine;
  DefineContasBancarias(&engine, [] { return QStringList{"5", "6"}; });
  EXPECT_EQ(Av("Saldo(5, '05/01/2024')"), QStringLiteral("N:1075"));
  EXPECT_EQ(Av("Saldo(5, '05/01/2024 10:30')"), QStringLiteral("N:0"));  // the same account again
  EXPECT_EQ(Av("Saldo(6, '05/01/2024')"), QStringLiteral("N:15"));
  EXPECT_EQ(Av("Saldo(5, '05/01/2024')"), QStringLiteral("N:1075"));
  EXPECT_EQ(Av("Saldo(7, '05/01/2024')"), QStringLiteral("N:3"));
  EXPECT_EQ(Av("Saldo(0, '05/01/2024')"), QStringLiteral("N:1090"));  // every account of the list
  EXPECT_EQ(Av("Saldo(0, '05/01/2024')"), QStringLiteral("N:1090"));  // account 0 is never a repeat
  // A new preparation forgets the last account.
  EXPECT_EQ(Av("Saldo(5, '05/01/2024')"), QStringLiteral("N:1075"));
  PreparaFuncoesNegocio();
  EXPECT_EQ(Av("Saldo(5, '05/01/2024')"), QStringLiteral("N:1075"));

  // Statement balance: reconciled movements by reconciliation moment; the
  // remembered account starts at 0, so account 0 answers 0.
  EXPECT_EQ(Av("SaldoBco(0, '05/01/2024')"), QStringLiteral("N:0"));
  EXPECT_EQ(Av("SaldoBco(5, '05/01/2024')"), QStringLiteral("N:1000"));
  EXPECT_EQ(Av("SaldoBco(5, '06/01/2024')"), QStringLiteral("N:0"));
  PreparaFuncoesNegocio();
  EXPECT_EQ(Av("SaldoBco(5, '06/01/2024')"), QStringLiteral("N:975"));
}

TEST_P(FuncoesNegocio, SaldoDeContaContabilEAcumulado) {
  DmTCB().CodEmp = 1;
  Exec("INSERT INTO TCBSAL (CODEMP, CODCTACTB, CODCENCUS, REFERENCIA, SALDOINICMES) VALUES (1, 100, 3, :P0, :P1)",
       {Dia(2024, 1, 1), 1000.0});
  Exec("INSERT INTO TCBLAN (CODEMP, CODCTACTB, CODCENCUS, DTMOV, TIPLANC, VLRLANC, LIBERADO) "
       "VALUES (1, 100, 3, :P0, 'D', 10.25, 'S')",
       {Dia(2024, 1, 10)});
  EXPECT_EQ(Av("AcumuladoCta(5.5)"), QStringLiteral("N:5.5"));  // without SaldoCta: from 0
  EXPECT_EQ(Av("SaldoCta(100, '15/01/2024')"), QStringLiteral("N:1010.25"));
  EXPECT_EQ(Av("AcumuladoCta(1.5)"), QStringLiteral("N:1011.75"));
  EXPECT_EQ(Av("AcumuladoCta(-11.75)"), QStringLiteral("N:1000"));
  EXPECT_EQ(Av("AcumuladoCta(0.00001)"), QStringLiteral("N:1000"));  // four decimals
  EXPECT_EQ(Av("SaldoCta(100, '01/01/2024')"), QStringLiteral("N:1000"));
  EXPECT_EQ(Av("SaldoCta(100, 'x')"), QStringLiteral("E:Erro na função SALDOCTA."));
  EXPECT_EQ(Av("AcumuladoCta(2.0)"), QStringLiteral("N:2"));  // a failed SaldoCta starts the total again
}

// The accumulated value is kept in ten-thousandths; a half of the fourth
// place goes away from zero, also where binary floating point stores the
// value a hair below the half (0.00015 x 10000 = 1.4999999999999998).
TEST_P(FuncoesNegocio, AcumuladoArredondaMeioDoQuartoDecimal) {
  const struct {
    const char* valor;
    const char* esperado;
  } casos[] = {{"0.00015", "N:0.0002"}, {"-0.00015", "N:-0.0002"}, {"0.00145", "N:0.0015"},
               {"1.00005", "N:1.0001"}, {"2.00005", "N:2.0001"},  {"0.00014", "N:0.0001"}};
  for (const auto& c : casos) {
    Av("SaldoCta(100, 'x')");  // starts the total again from 0
    const QByteArray chamada = QByteArray("AcumuladoCta(") + c.valor + ')';
    EXPECT_EQ(Av(chamada.constData()), QLatin1String(c.esperado)) << c.valor;
  }
}

TEST_P(FuncoesNegocio, UltimoValorDoProduto) {
  Nota(1, "C", 10, Dia(2024, 1, 5));
  Item(1, 1, 50, 2, 100, 10, 4, 6);  // (100 - 10 + 4 + 6) / 2
  Nota(2, "C", 11, Dia(2024, 2, 5));
  Item(2, 1, 50, 4, 80);
  Item(2, 2, 50, 1, 20);  // same date: summed
  Item(2, 3, 51, 1, 999);  // another product
  Nota(3, "V", 20, Dia(2024, 3, 5));
  Item(3, 1, 50, 1, 70);
  Nota(4, "C", 10, Dia(2024, 4, 5));  // a return cancels the quantity: 0, no division
  Item(4, 1, 60, 1, 30);
  Item(4, 2, 60, -1, -20);
  Nota(5, "C", 10, Dia(2024, 1, 1));
  Item(5, 1, 60, 1, 8);
  struct {
    const char* expressao;
    const char* esperado;
  } const casos[] = {
      {"UltVlr(50, 'C')", "N:20"},        // the latest purchase date
      {"UltVlr(50, 'V')", "N:70"},
      {"UltVlr(50, 10, 'C')", "N:50"},    // purchases of operation type 10
      {"UltVlr(50, 0, '''C''')", "N:20"}, // a longer type brings its own quotes
      {"UltVlr(50, '10,20')", "N:70"},    // a list of operation types
      {"UltVlr(50, ' 10 ')", "N:50"},
      {"UltVlr(60, 'C')", "N:0"},         // quantities add up to 0
      {"UltVlr(99, 'C')", "N:0"},         // no row
  };
  for (const auto& c : casos) EXPECT_EQ(Av(c.expressao).toStdString(), std::string(c.esperado)) << c.expressao;
  // The list is made of bound codes: anything else is refused.
  EXPECT_EQ(Av("UltVlr(50, '10) OR (1=1')").left(2), QStringLiteral("E:"));
}

TEST_P(FuncoesNegocio, PesoNaturezaDescontosEPedidos) {
  Exec("INSERT INTO TGARDC (CODTDC, VLROBTIDO, DESCONTAR) VALUES (3, 10, 1.5), (3, 20, 2.5), (4, 5, 9)", {});
  EXPECT_EQ(Av("PesoDescontar(3, 7)"), QStringLiteral("N:1.5"));
  EXPECT_EQ(Av("PesoDescontar(3, 10.5)"), QStringLiteral("N:2.5"));
  EXPECT_EQ(Av("PesoDescontar(3, 20.5)"),
            QStringLiteral("E:Tabela 3 com valor obtido 20,50 não tem cadastro de peso a descontar."));

  Exec("INSERT INTO TCACPI (NUCURSO, CODNAT, PRECOTOTAL) VALUES (0, 5, 350.5), (1, 6, 1)", {});
  EXPECT_EQ(Av("ValorNatureza(5)"), QStringLiteral("N:350.5"));
  EXPECT_EQ(Av("ValorNatureza(6)"), QStringLiteral("N:0"));  // course 0 while no analysis runs

  Exec("INSERT INTO TGFNDP (NUNOTA, SEQUENCIA, CODTIPDESC, ORDEM, VLRDESC, PERCDESC, BASEDESC) VALUES "
       "(9, 1, 1, 2, 10.123456, 5, 200), (9, 1, 1, 1, 20, 10, 222.22226), (9, 2, 2, 3, 1, 2.5, 50), "
       "(8, 1, 1, 1, 7, 7, 7)",
       {});
  struct {
    const char* expressao;
    const char* esperado;
  } const casos[] = {
      {"DescProgressValor(9, 0, 0)", "N:31.1235"},  // every item and kind, four decimals
      {"DescProgressValor(9, 1, 0)", "N:30.1235"},
      {"DescProgressValor(9, 0, 2)", "N:1"},
      {"DescProgressValor(7, 0, 0)", "N:0"},
      {"DescProgressPerc(9, 2, 2)", "N:2.5"},
      {"DescProgressPerc(9, 2, 1)", "N:0"},
      {"DescProgressBase(9, 0, 0)", "N:222.2223"},  // the first step by ORDEM
      {"DescProgressBase(9, 2, 0)", "N:50"},
  };
  for (const auto& c : casos) EXPECT_EQ(Av(c.expressao).toStdString(), std::string(c.esperado)) << c.expressao;

  // Note 100 comes from three orders (and names itself, which is left out).
  for (int i = 1; i <= 3; ++i) Nota(i, "P", 1, Dia(2024, 1, 1), 1000 * i + i);
  Nota(100, "V", 2, Dia(2024, 1, 2), 77);
  Exec("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (100, 1, 3, 1), (100, 2, 1, 1), "
       "(100, 3, 2, 1), (100, 4, 2, 2), (100, 5, 100, 1)",
       {});
  EXPECT_EQ(Av("Pedidos(100, 8)"), QStringLiteral("T:1001,..."));
  EXPECT_EQ(Av("Pedidos(100)"), QStringLiteral("T:") + QStringLiteral("1001, 2002, 3003").leftJustified(30));
  EXPECT_EQ(Av("Pedidos(100, 15)"), QStringLiteral("T:1001, 2002, ..."));
  EXPECT_EQ(Av("Pedidos(100, 16)"), QStringLiteral("T:1001, 2002, 3003"));  // fits: not cut
  EXPECT_EQ(Av("Pedidos(5, 3)"), QStringLiteral("T:   "));
}

TEST_P(FuncoesNegocio, EstoquePerguntaADataUmaVez) {
  Fil().resposta = D(2024, 3, 31);
  EXPECT_EQ(Av("SaldoEst(1, 2, 3)"), QStringLiteral("N:12.3456"));
  EXPECT_EQ(Est().chamada, QStringLiteral("1;2;N;*;0;3;E"));  // all lots, own stock, stock only
  EXPECT_EQ(Est().DataSaldo, D(2024, 3, 31));
  Av("SaldoEst(1, 2, 3, 'R', 'L1', 8)");
  EXPECT_EQ(Est().chamada, QStringLiteral("1;2;N;L1;8;3;R"));
  Av("SaldoEst(1, 2, 3, 'A')");
  EXPECT_EQ(Est().chamada, QStringLiteral("1;2;N;*;0;3;RE"));
  EXPECT_EQ(Fil().perguntas, QStringList{"data:0"});
  // The engine clears the date: asked again, pre-filled with the last one.
  Est().DataSaldo = 0;
  Fil().resposta = D(2024, 4, 30);
  Av("SaldoEst(1, 2, 3)");
  EXPECT_EQ(Fil().perguntas.last(), QStringLiteral("data:%1").arg(D(2024, 3, 31)));
  EXPECT_EQ(Est().DataSaldo, D(2024, 4, 30));

  // The period: first the last 30 days up to the server date, then the remembered one.
  Fil().respostaIni = D(2024, 1, 1);
  Fil().respostaFim = D(2024, 1, 31);
  EXPECT_EQ(Av("MovtoEst(1, 2, 3, 'S', '', '''V'',''C''')"), QStringLiteral("N:4"));
  EXPECT_EQ(Est().chamada, QStringLiteral("1;2;'V','C';[];S;0;3"));
  const TDateTime hoje = std::trunc(dm->DataServidor());
  EXPECT_EQ(Fil().perguntas.last(), QStringLiteral("periodo:%1-%2").arg(hoje - 30).arg(hoje));
  EXPECT_EQ(Est().DataIniMov, D(2024, 1, 1));
  EXPECT_EQ(Est().DataFimMov, D(2024, 1, 31));
  EXPECT_EQ(Av("MovtoEst(1, 2, 3, 'E', 'L2', '', 'R', 9)"), QStringLiteral("N:7"));
  EXPECT_EQ(Est().chamada, QStringLiteral("1;2;;[L2];E;9;3"));
  EXPECT_TRUE(Est().ConsideraReservado);
  EXPECT_FALSE(Est().ConsideraEstoque);
  EXPECT_EQ(Fil().perguntas.size(), 3);
  Est().DataIniMov = 0;
  Av("MovtoEst(1, 2, 3, 'A', '', '')");
  EXPECT_EQ(Fil().perguntas.last(), QStringLiteral("periodo:%1-%2").arg(D(2024, 1, 1)).arg(D(2024, 1, 31)));

  // The default dialog answers no date.
  RegistroFilDatSaldoEst::Registra({});
  Est().DataSaldo = 0;
  Av("SaldoEst(1, 2, 3)");
  EXPECT_EQ(Est().DataSaldo, 0);
}

TEST_P(FuncoesNegocio, PrecoReusaAVersaoDaTabela) {
  EXPECT_EQ(Av("Preco(1, 2, '10/05/2024')"), QStringLiteral("N:101.002"));
  EXPECT_EQ(Est().chamada, QStringLiteral("101;2;[ ];0"));  // lot: one blank; location 0
  EXPECT_EQ(Av("Preco(1, 3, '10/05/2024', 4, 'L1')"), QStringLiteral("N:101.003"));
  EXPECT_EQ(Est().chamada, QStringLiteral("101;3;[L1];4"));
  EXPECT_EQ(Est().versoesLidas, 1);  // same table and date
  EXPECT_EQ(Av("Preco(1, 2, '10/06/2024')"), QStringLiteral("N:102.002"));
  EXPECT_EQ(Av("Preco(2, 2, '10/06/2024', 0, '')"), QStringLiteral("N:202.002"));
  EXPECT_EQ(Est().chamada, QStringLiteral("202;2;[ ];0"));
  EXPECT_EQ(Est().versoesLidas, 3);
  EXPECT_EQ(Av("Preco(1, 2)").left(2), QStringLiteral("N:"));  // the server date
  EXPECT_EQ(Av("Preco(1, 2, 'amanhã')").left(2), QStringLiteral("E:"));  // raises
}

TEST_P(FuncoesNegocio, ChaveDeCreditoCalculadaNaDataDaAnalise) {
  Exec("INSERT INTO TGCINF (CODCRED, CHAVE, TIPO, FORMULA) VALUES (1, 'LIM', 'Calc', '2 * &3'), "
       "(1, 'OBS', 'L', ''), (1, 'VAL', 'V', ''), (1, 'ZZZ', 'Q', ''), (1, 'ERR', 'C', 'NAOEXISTE(1)')",
       {});
  Exec("INSERT INTO TGCCAL (CODCRED, CODPARC, CHAVE, DTCALC, VALOR, FORMULA, DIGITADO) VALUES "
       "(1, 7, 'LIM', :P0, 50, '', 'N'), (1, 7, 'OBS', :P0, 0, 'bom pagador', 'S'), "
       "(1, 7, 'VAL', :P0, 12.5, '', 'S'), (1, 7, 'ZZZ', :P0, 3, '', 'S'), (1, 7, 'ERR', :P0, 1, '', 'N')",
       {Dia(2024, 1, 1)});
  TAnaliseCredito& a = AnaliseCredito();
  a.Ativa = true;
  a.CodCred = 1;
  a.CodParc = 7;
  a.Data = D(2024, 1, 1);
  EXPECT_EQ(Av("Cred(' LIM ')"), QStringLiteral("N:50"));  // calculated on the analysis date
  EXPECT_EQ(Av("Cred('OBS')"), QStringLiteral("T:bom pagador"));
  EXPECT_EQ(Av("Cred('VAL')"), QStringLiteral("N:12.5"));
  EXPECT_EQ(Av("Cred('ZZZ')"), QStringLiteral("N:0"));  // a type of no meaning

  // Another analysis date: the formula is resolved and its row appended once.
  dm->CodUsuLogado = 4;
  a.Data = D(2024, 2, 1);
  EXPECT_EQ(Av("Cred('LIM')").toStdString(), "N:6");
  db::Query q(nullptr, &Db());
  q.SQL << QStringLiteral("SELECT VALOR, FORMULA, CODUSU, DIGITADO FROM TGCCAL WHERE CHAVE = 'LIM' ORDER BY DTCALC");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  q.Last();
  EXPECT_EQ(q.FieldByName("VALOR").AsFloat(), 6);
  EXPECT_EQ(q.FieldByName("FORMULA").AsString(), QStringLiteral("2 * &3"));
  EXPECT_EQ(q.FieldByName("CODUSU").AsInteger(), 4);
  EXPECT_EQ(q.FieldByName("DIGITADO").AsString(), QStringLiteral("N"));
  q.Close();
  Exec("UPDATE TGCCAL SET VALOR = 8 WHERE CHAVE = 'LIM' AND DTCALC = :P0", {Dia(2024, 2, 1)});
  EXPECT_EQ(Av("Cred('LIM')"), QStringLiteral("N:8"));  // the row of the date is read back
  EXPECT_TRUE(Av("Cred('ERR')").startsWith(QStringLiteral("E:ERRO NA RESOLUÇÃO DA FÓRMULA: ")));
  EXPECT_TRUE(Av("Cred('ERR')").endsWith(QStringLiteral("\rNAOEXISTE(1)")));
}

DV_DB_TEST_SUITE(FuncoesNegocio);

}  // namespace funcoes_negocio_test
