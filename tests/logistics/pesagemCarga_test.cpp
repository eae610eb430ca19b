// Weighing of load orders: the phase count, the status machine, the
// reading decisions, the scale frames of the reading dialog, the deviation
// and its release request, the expected weight of an incoming truck, the
// conference rows and the checks before a reading, and the deletions.
#include <gtest/gtest.h>

#include "logistics/weighing/balanca.h"
#include "tests/logistics/PesagemCargaTest.h"

namespace pesagemCarga_test {

using num::Decimal;
using pescarga::Decisao;
using pescarga::Liberacao;
using pescarga::Linha;

// Test weights are written as double literals but compared as Decimal, so 15100.01 less 5000 must
// equal 10100.01 exactly, not within a margin.
Decimal D(double v) { return Decimal::De(v); }
// Builds a row with the null flags derived from the weights: a 0 means the reading was never
// taken, so L(1, 5000, 0) has a tare and a null gross. A row that holds a real zero reading cannot
// be built with this helper.
Linha L(int seq, double tara, double bruto, Liberacao lib = Liberacao::Nenhuma) {
  Linha l;
  l.sequencia = seq;
  l.tara = D(tara);
  l.bruto = D(bruto);
  l.taraNula = tara == 0;
  l.brutoNula = bruto == 0;
  l.liberacao = lib;
  return l;
}

// Phases as the table fixes them: 0 nothing to count, 3 only a tare on the row that decides, 4
// only a gross, 1 one complete row, 2 two complete rows. An incomplete later row outweighs a
// complete earlier one, so a full row 1 with a gross on row 2 gives 4, not 1. The last two cases
// show that the null flag alone does not decide: a tare of 0.00001 is not null, yet counts as no
// reading, while 0.0001 counts.
TEST(LoadOrderWeighingRegras, ContaPesagens) {
  const struct {
    QList<Linha> linhas;
    int fase;
  } casos[] = {
      {{}, 0},
      {{L(1, 5000, 0)}, 3},
      {{L(1, 0, 15000)}, 4},
      {{L(1, 5000, 15000)}, 1},
      {{L(1, 5000, 15000), L(2, 0, 14000)}, 4},
      {{L(1, 5000, 15000), L(2, 5100, 14000)}, 2},
      // A release decides whatever the row holds.
      {{L(1, 0, 0, Liberacao::Aprovada)}, 1},
      {{L(1, 5000, 15000, Liberacao::Pendente)}, 0},
      {{L(1, 5000, 15000, Liberacao::Reprovada), L(2, 5000, 0)}, 3},
      // A row without readings is passed over.
      {{L(1, 0, 0), L(2, 0.00001, 0)}, 0},
      {{L(1, 0, 0), L(2, 0.0001, 0)}, 3},
  };
  // The row count printed on failure only narrows down the case, since several cases have the same
  // number of rows.
  for (const auto& c : casos) EXPECT_EQ(pescarga::ContaPesagens(c.linhas), c.fase) << c.linhas.size();
}

// Maps type, phase, pending release and number of complete rows to the status letter. One complete
// row finishes S and E but leaves A at E, because A needs a second row before F. A pending release
// gives A even where the phase alone would give F.
TEST(LoadOrderWeighingRegras, StatusDaFase) {
  const struct {
    char tipo;
    int fase;
    bool pendente;
    int completas;
    // An empty optional means that the inputs name no status: phase 7 is unknown, and A in phase 1
    // with two complete rows is a combination that has no letter.
    std::optional<QChar> status;
  } casos[] = {
      {'S', 0, false, 0, u'S'}, {'S', 3, false, 0, u'C'}, {'S', 1, false, 1, u'F'}, {'E', 4, false, 0, u'D'},
      {'E', 1, false, 1, u'F'}, {'A', 3, false, 0, u'C'}, {'A', 1, false, 1, u'E'}, {'A', 1, false, 2, std::nullopt},
      {'A', 4, false, 1, u'D'}, {'A', 2, false, 2, u'F'}, {'S', 1, true, 1, u'A'},  {'A', 7, false, 0, std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(pescarga::StatusDaFase(QChar::fromLatin1(c.tipo), c.fase, c.pendente, c.completas), c.status)
        << c.tipo << c.fase << c.pendente;
}

// The three flags of a decision are, in order, tare rather than gross, a new row rather than the
// current one, and whether a reading can be taken at all. An empty S weighing gives true, true,
// true, a tare in a new row; once that tare is there it gives false, false, true, a gross in the
// same row.
TEST(LoadOrderWeighingRegras, DecisoesDaLeitura) {
  using pescarga::EstadoLeituras;
  // Saída and Entrada: rejected x no reading.
  const struct {
    // A rejection swaps tare and gross and leaves the other two flags alone, so E without a
    // reading goes from a gross in a new row to a tare in a new row.
    char tipo;
    bool rejeitado, semLeitura;
    Decisao d;
  } simples[] = {
      {'S', false, true, {true, true, true}},  {'S', false, false, {false, false, true}},
      {'S', true, true, {false, true, true}},  {'S', true, false, {true, false, true}},
      {'E', false, true, {false, true, true}}, {'E', false, false, {true, false, true}},
      {'E', true, true, {true, true, true}},   {'E', true, false, {false, false, true}},
  };
  for (const auto& c : simples) {
    // Only the two flags that S and E are tested on are set; the others keep their defaults.
    EstadoLeituras e;
    e.rejeitado = c.rejeitado;
    e.semLeitura = c.semLeitura;
    EXPECT_EQ(pescarga::DefineLeitura(QChar::fromLatin1(c.tipo), e), c.d) << c.tipo << c.rejeitado << c.semLeitura;
  }
  // Ambas: the first state that matches.
  const struct {
    // The states are tried in order and the first that holds wins, which is why the first entry
    // has every later flag set too and still starts a new row with a tare. With no state at all
    // the third flag is false, and a rejection does not change that.
    EstadoLeituras e;
    Decisao normal, rejeitada;
  } ambas[] = {
      {{false, true, true, true, true}, {true, true, true}, {false, true, true}},
      {{false, false, true, true, false}, {false, false, true}, {true, false, true}},
      {{false, false, false, true, true}, {false, true, true}, {true, true, true}},
      {{false, false, false, false, true}, {true, false, true}, {false, false, true}},
      {{false, false, false, false, false}, {false, false, false}, {false, false, false}},
  };
  for (const auto& c : ambas) {
    // A copy, because the table is const and the same state is judged a second time with the
    // rejection set.
    EstadoLeituras e = c.e;
    EXPECT_EQ(pescarga::DefineLeitura(u'A', e), c.normal);
    e.rejeitado = true;
    EXPECT_EQ(pescarga::DefineLeitura(u'A', e), c.rejeitada);
  }
}

// Checks the step before DefineLeitura: how stored rows are reduced to the flags it decides on.
// The two later cases feed the result straight into DefineLeitura, so both functions have to agree
// on what the flags mean.
TEST(LoadOrderWeighingRegras, EstadoDasLinhas) {
  // No rows: one empty row, no reading.
  auto e = pescarga::Estado(u'S', {});
  EXPECT_TRUE(e.semLeitura);
  EXPECT_FALSE(e.soTara);
  e = pescarga::Estado(u'S', {L(1, 5000, 0)});
  EXPECT_FALSE(e.semLeitura);
  EXPECT_TRUE(e.soTara);
  // A rejected row 1 of an incoming truck: the rows are an empty row and
  // the extra empty one, so a new tare row starts.
  e = pescarga::Estado(u'E', {L(1, 5000, 15000, Liberacao::Reprovada)});
  // The rejected row held both weights, yet the state says there is no reading: a rejected row is
  // blanked before it is judged. Without that, its old weights would make the decision continue
  // the rejected row instead of opening a new one.
  EXPECT_TRUE(e.rejeitado);
  EXPECT_TRUE(e.semLeitura);
  EXPECT_EQ(pescarga::DefineLeitura(u'E', e), (Decisao{true, true, true}));
  // Ambas judges the last row: complete row 1, then a gross on row 2.
  e = pescarga::Estado(u'A', {L(1, 5000, 15000), L(2, 0, 14000)});
  EXPECT_FALSE(e.semLeitura);
  EXPECT_TRUE(e.ultimoSoBruto);
  EXPECT_EQ(pescarga::DefineLeitura(u'A', e), (Decisao{true, false, true}));
}

// The stage picks the weight that is set against the expected one. For T it is the gross, 15000 -
// 10500 = 4500; for Q the tare, 5000 - 10500 = -5500; for a blank stage the net, 15000 - 5000 -
// 10500 = -500.
TEST(LoadOrderWeighingRegras, DiferencaPorEstagio) {
  EXPECT_EQ(pescarga::Estagio(1, false, false), u'T');
  EXPECT_EQ(pescarga::Estagio(2, false, true), u'Q');
  EXPECT_EQ(pescarga::Estagio(2, false, false), u' ');
  EXPECT_EQ(pescarga::Diferenca(u' ', D(15000), D(5000), D(10500)), D(-500));
  EXPECT_EQ(pescarga::Diferenca(u'T', D(15000), D(5000), D(10500)), D(4500));
  EXPECT_EQ(pescarga::Diferenca(u'Q', D(15000), D(5000), D(10500)), D(-5500));
  // A net needs both weights, so a zero tare gives no difference at all instead of one computed
  // from the gross.
  EXPECT_EQ(pescarga::Diferenca(u' ', D(15000), D(0), D(10500)), std::nullopt);
}

// The tolerance is a percentage of the expected weight: 1 % of 10000 is 100. The net of 15100 -
// 5000 = 10100 lies exactly on the limit and does not exceed it; one hundredth more does. The
// lower side behaves alike, with 14900 on the limit and 14899.99 beyond it.
TEST(LoadOrderWeighingRegras, DesvioDeSaida) {
  auto d = pescarga::CalculaDesvio(D(15100), D(5000), D(10000), D(1));
  EXPECT_EQ(d.tolerancia, D(100));
  EXPECT_FALSE(d.excede);
  d = pescarga::CalculaDesvio(D(15100.01), D(5000), D(10000), D(1));
  EXPECT_TRUE(d.excede);
  EXPECT_EQ(d.liquido, D(10100.01));
  d = pescarga::CalculaDesvio(D(14900), D(5000), D(10000), D(1));
  EXPECT_FALSE(d.excede);
  EXPECT_TRUE(pescarga::CalculaDesvio(D(14899.99), D(5000), D(10000), D(1)).excede);
  // The text is compared with its CR LF breaks and with a point for thousands and a comma for
  // decimals, so a change of locale or line ending shows up here. The wording turns from "a maior"
  // to "a menor" when the net is below the expected weight.
  const QString m = pescarga::MensagemDesvio(7, D(10100.01), D(10000), D(1));
  EXPECT_TRUE(m.startsWith(QStringLiteral("Diferença de pesagem a maior na pesagem Nro 7\r\n"))) << m.toStdString();
  EXPECT_TRUE(m.contains(
      QStringLiteral("Peso de balança 10.100,01\r\nPeso das Notas 10.000,00\r\n% de desvio máximo 1,00\r\n")))
      << m.toStdString();
  EXPECT_TRUE(pescarga::MensagemDesvio(7, D(9000), D(10000), D(1)).contains(QStringLiteral("a menor")));
}

// A ticket needs both weights, a released row and a type that prints: status C, release A or R, a
// print setting of N, or a missing tare or gross each turn it off on their own.
TEST(LoadOrderWeighingRegras, TicketEDemaisTextos) {
  const struct {
    double tara, bruto;
    char status, liberacao;
    const char* imprime;
    bool habilitado;
  } casos[] = {
      {5000, 15000, 'F', 'L', "S", true},  {5000, 15000, 'D', 'L', "O", true},  {5000, 15000, 'E', 'L', "S", true},
      {5000, 15000, 'C', 'L', "S", false}, {5000, 15000, 'F', 'A', "S", false}, {5000, 15000, 'F', 'R', "S", false},
      {5000, 15000, 'F', 'L', "N", false}, {0, 15000, 'F', 'L', "S", false},    {5000, 0, 'D', 'L', "S", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(pescarga::TicketHabilitado(D(c.tara), D(c.bruto), QChar::fromLatin1(c.status),
                                         QChar::fromLatin1(c.liberacao), QString::fromLatin1(c.imprime)),
              c.habilitado)
        << c.status << c.liberacao << c.imprime;
  // An empty setting falls back to sales, V, and A widens to P and V. With the second argument
  // false the list is empty whatever the setting asks for, as the A case shows.
  EXPECT_EQ(pescarga::TiposMovimento(QString(), true), QStringList{QStringLiteral("V")});
  EXPECT_EQ(pescarga::TiposMovimento(QStringLiteral("A"), true),
            (QStringList{QStringLiteral("P"), QStringLiteral("V")}));
  EXPECT_EQ(pescarga::TiposMovimento(QStringLiteral("P"), true), QStringList{QStringLiteral("P")});
  EXPECT_TRUE(pescarga::TiposMovimento(QStringLiteral("A"), false).isEmpty());
  // A row without a release is not taken as released while its gross is missing: it reads as P,
  // and only the approved one here reads as L.
  EXPECT_EQ(pescarga::LiberacaoDaLinha(L(1, 5000, 0)), u'P');
  EXPECT_EQ(pescarga::LiberacaoDaLinha(L(1, 5000, 9000, Liberacao::Aprovada)), u'L');
  EXPECT_EQ(pescarga::TextoLiberacao(u'A'), QStringLiteral("Aguardando liberação"));
  // A status letter outside the known set is shown as not weighed rather than as an error. The
  // reverse lookup goes from the displayed text back to the letter, so the texts are part of the
  // contract and not only captions.
  EXPECT_EQ(pescarga::TextoStatus(u'X'), QStringLiteral("Sem pesagem"));
  EXPECT_EQ(pescarga::StatusDoTexto(QStringLiteral("Liberada")), u'L');
  // A partial deletion: equal times clear the gross; a missing time is
  // the earliest.
  const QDateTime t(QDate(2026, 12, 18), QTime(9, 0));
  // The result is true when the first time is not earlier than the second. A null QDateTime counts
  // as before everything, so a missing first time gives false and a missing second one gives true.
  EXPECT_TRUE(pescarga::ParcialLimpaBruto(t, t));
  EXPECT_FALSE(pescarga::ParcialLimpaBruto(t, t.addSecs(60)));
  EXPECT_FALSE(pescarga::ParcialLimpaBruto(QDateTime(), t));
  EXPECT_TRUE(pescarga::ParcialLimpaBruto(t, QDateTime()));
}

// The statements differ only in the function that replaces a null. Adding 1 to the largest SEQ
// needs that replacement, because MAX over no rows is null and the first row would otherwise get
// no number.
TEST(LoadOrderWeighingRegras, ConsultasPorBanco) {
  using pescarga::Dialeto;
  EXPECT_EQ(pescarga::SqlProximoSeq(Dialeto::SQLServer),
            QStringLiteral("SELECT ISNULL(MAX(SEQ), 0) + 1 AS SEQ FROM TGFPED WHERE NUPESAGEM = :NUPESAGEM"));
  EXPECT_EQ(pescarga::SqlProximoSeq(Dialeto::Oracle),
            QStringLiteral("SELECT NVL(MAX(SEQ), 0) + 1 AS SEQ FROM TGFPED WHERE NUPESAGEM = :NUPESAGEM"));
  EXPECT_EQ(pescarga::SqlProximoSeq(Dialeto::Nosso),
            QStringLiteral("SELECT COALESCE(MAX(SEQ), 0) + 1 AS SEQ FROM TGFPED WHERE NUPESAGEM = :NUPESAGEM"));
  // The column asked for follows the type: the tare of row 1 for E, the gross of row 1 for A. The
  // replacement by 0 lets the caller read a missing weight as a number.
  EXPECT_EQ(
      pescarga::SqlHabilitarOC(Dialeto::Oracle, u'E'),
      QStringLiteral("SELECT NVL(TARA, 0) AS PODEEDITAR FROM TGFPEI WHERE NUPESAGEM = :NUPESAGEM AND SEQUENCIA = 1"));
  EXPECT_EQ(pescarga::SqlHabilitarOC(Dialeto::SQLServer, u'A'),
            QStringLiteral(
                "SELECT ISNULL(BRUTO, 0) AS PODEEDITAR FROM TGFPEI WHERE NUPESAGEM = :NUPESAGEM AND SEQUENCIA = 1"));
}

// The same serial text is read by different rules depending on which flags are set, and a frame
// that does not fit its layout yields Nada instead of a partial weight.
TEST(LoadOrderWeighingRegras, QuadrosDaBalancaPorModelo) {
  using balanca::Leitura;
  balanca::RegrasSerial padrao, sbr, saturno, sp;
  sbr.sbr140 = true;
  // Both flags are needed for the layout with a date, whose frame is refused when the date is
  // absent even though it starts with the same seven digits.
  saturno.saturno = saturno.saturnoComData = true;
  sp.sp2600r = true;
  // In the default frame the weight is the first six digits after P, so 012345 gives 12345 and the
  // six digits behind it are ignored. The sp frame takes seven digits, 0123456, but wants eleven
  // in all: with ten it is refused, not read short.
  const struct {
    balanca::RegrasSerial* regras;
    const char* quadro;
    Leitura::Tipo tipo;
    qint64 peso;
  } casos[] = {
      {&padrao, "P012345678901\r\n", Leitura::Peso, 12345},
      {&padrao, "P12345\r\n", Leitura::Nada, 0},
      {&sbr, "ST,GS 004560 kg", Leitura::Peso, 4560},
      {&sp, "D 01234567890 X", Leitura::Peso, 123456},
      {&sp, "D 0123456789 X", Leitura::Nada, 0},
      {&saturno, "00123451234/05/202617:1234", Leitura::Peso, 12345},
      {&saturno, "0012345 sem data", Leitura::Nada, 0},
  };
  for (const auto& c : casos) {
    const Leitura l = balanca::LeQuadroSerial(QString::fromLatin1(c.quadro), *c.regras);
    EXPECT_EQ(l.tipo, c.tipo) << c.quadro;
    // The weight is compared only for frames that carry one; for Nada the table's 0 is just a
    // filler.
    if (c.tipo == Leitura::Peso) EXPECT_EQ(l.peso, Decimal::Inteiro(c.peso)) << c.quadro;
  }
}

// ---- on the database ---------------------------------------------------------------

class LoadOrderWeighing : public PesagemCargaTest {};

// Walks the three types through the database with Pesa, reading the stored status after each
// weight. The three weighings follow each other on the default vehicle, so each has to reach F
// before the next is created.
TEST_P(LoadOrderWeighing, SaidaEntradaEAmbasSeguemOStatus) {
  const qint64 s = NovaPesagem(5);
  EXPECT_EQ(Status(s), QStringLiteral("S"));
  // The type's letter, as the liberator's approval reads it.
  EXPECT_EQ(Valor(QStringLiteral("SELECT TIPOPESAGEM FROM TGFPEC WHERE NUPESAGEM = :N"), {{QStringLiteral("N"), {s}}})
                .toString()
                .trimmed(),
            QStringLiteral("S"));
  EXPECT_EQ(Pesa(s, 5000), (Decisao{true, true, true}));
  EXPECT_EQ(Status(s), QStringLiteral("C"));
  EXPECT_EQ(Pesa(s, 15000), (Decisao{false, false, true}));
  EXPECT_EQ(Status(s), QStringLiteral("F"));
  // The try block is used instead of EXPECT_THROW because the message itself is compared. FAIL is
  // reached only when nothing was thrown.
  try {
    P().VerificaAntesDePesar(s, true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Esta pesagem já foi finalizada e não pode ser modificada."));
  }
  // A vehicle of a finished weighing can be used again.
  Exec(QStringLiteral("UPDATE TGFTPE SET TIPOVINC = 'S', CONFEREENTRADA = 'N' WHERE CODTIPOPESAGEM = 2"));
  const qint64 e = NovaPesagem(2);
  EXPECT_EQ(Pesa(e, 15000), (Decisao{false, true, true}));
  EXPECT_EQ(Status(e), QStringLiteral("D"));
  Pesa(e, 5000);
  EXPECT_EQ(Status(e), QStringLiteral("F"));
  Exec(QStringLiteral("UPDATE TGFTPE SET TIPOVINC = 'S' WHERE CODTIPOPESAGEM = 3"));
  const qint64 a = NovaPesagem(3);
  QStringList vistos;
  // Tare 5000 gives C, gross 15000 completes row 1 and gives E, gross 14000 opens row 2 and gives
  // D, and tare 5100 completes it and gives F. The second row is weighed in the opposite order to
  // the first, gross before tare.
  for (double v : {5000.0, 15000.0, 14000.0, 5100.0}) {
    Pesa(a, v);
    vistos << Status(a);
  }
  EXPECT_EQ(vistos, (QStringList{"C", "E", "D", "F"}));
  EXPECT_EQ(
      Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPEI WHERE NUPESAGEM = :N"), {{QStringLiteral("N"), {a}}}).toInt(),
      2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT TARA FROM TGFPEI WHERE NUPESAGEM = :N AND SEQUENCIA = 2"),
                  {{QStringLiteral("N"), {a}}})
                .toDouble(),
            5100.0);
}

// The first weighing is left open on purpose: an unfinished weighing blocks its vehicle, and the
// message names the weighing that holds it. The same call with vehicle 4 passes, so the block
// belongs to the vehicle and not to the type.
TEST_P(LoadOrderWeighing, VeiculoEmUsoEMotoristaDoVeiculo) {
  const qint64 a = NovaPesagem(5);
  try {
    NovaPesagem(5);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Veículo informado já está em uso na pesagem [%1]").arg(a));
  }
  EXPECT_NO_THROW(NovaPesagem(5, 0, 0, 4));
}

// The release of the exit deviation: none asks one and holds the weighing,
// pending and rejected stop the cycle, approved lets it pass.
TEST_P(LoadOrderWeighing, LiberacaoDoDesvioDeSaida) {
  const qint64 n = NovaPesagem(1, 50);
  Pesa(n, 5000);
  EXPECT_EQ(Status(n), QStringLiteral("C"));
  // Exit conference rows of the load order's sales notes.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPED WHERE NUPESAGEM = :N AND TIPO = 'S'"),
                  {{QStringLiteral("N"), {n}}})
                .toInt(),
            2);
  // The conference rows appear with the first reading but are unticked, so the closing reading is
  // refused until every one of them is set to 'S'.
  try {
    Pesa(n, 15200);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("As conferências na saída são necessárias."));
  }
  Exec(QStringLiteral("UPDATE TGFPED SET CONFERIDOSAI = 'S' WHERE NUPESAGEM = :N"), {{QStringLiteral("N"), {n}}});
  // 10,200 against 10,000 at 1 %.
  Pesa(n, 15200);
  EXPECT_EQ(SolicitacaoPesagemTeste::vezes, 1);
  EXPECT_TRUE(
      SolicitacaoPesagemTeste::observacao.startsWith(QStringLiteral("Diferença de pesagem a maior na pesagem Nro ")));
  EXPECT_EQ(Status(n), QStringLiteral("A"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :N AND TABELA = 'TGFPEI' AND EVENTO = 47"
                                 " AND SEQUENCIA = 1"),
                  {{QStringLiteral("N"), {n}}})
                .toInt(),
            1);
  // Calls the release step directly with the figures of the reading above: 1 %, tolerance 100,
  // expected 10000 and net 10200. It returns the message of the exception, or an empty string when
  // the call goes through.
  auto falha = [&] {
    try {
      P().SolicitaLiberacaoDesvio(n, 1, P().Tipo(1), D(1), D(100), D(10000), D(10200));
      return QString();
    } catch (const Exception& e) {
      return e.Message();
    }
  };
  EXPECT_EQ(falha(), QStringLiteral("Aguardando Liberação."));
  try {
    P().VerificaAntesDePesar(n, true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Pesagem aguardando liberação."));
  }
  Reprova(n, 1);
  EXPECT_EQ(falha(), QStringLiteral("Solicitação de Liberação reprovada."));
  // The rejection mark has to be removed before the approval, since both are kept on the same
  // request.
  Exec(QStringLiteral("UPDATE TSILIB SET REPROVADO = 'N'"));
  Aprova(n, 1);
  EXPECT_TRUE(P().SolicitaLiberacaoDesvio(n, 1, P().Tipo(1), D(1), D(100), D(10000), D(10200)));
  // Still one request after the pending, rejected and approved calls: a request that is already
  // registered is looked up and not asked again.
  EXPECT_EQ(SolicitacaoPesagemTeste::vezes, 1);
  // Approving changes only the release, so the status stays at A until it is recomputed from the
  // rows.
  EXPECT_EQ(P().AtualizaStatus(n), u'F');
}

// Without a request registered (the dialog cancelled) the later reading is
// cleared; a type that asks no release only tells.
TEST_P(LoadOrderWeighing, PedidoCanceladoLimpaALeitura) {
  Exec(QStringLiteral("UPDATE TGFTPE SET CONFERESAIDA = 'N' WHERE CODTIPOPESAGEM = 1"));
  const qint64 n = NovaPesagem(1, 50);
  Pesa(n, 5000);
  // Makes the test double act as a user who closes the release dialog. The net of 14000 - 5000 =
  // 9000 is 1000 short, well past the tolerance, so the dialog is reached.
  SolicitacaoPesagemTeste::cancela = true;
  try {
    Pesa(n, 14000);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Cancelado a pedido do usuário."));
  }
  // Only the gross is taken back. The tare stays, which is why the status returns to C and the
  // same row can be weighed again.
  EXPECT_TRUE(
      Valor(QStringLiteral("SELECT BRUTO FROM TGFPEI WHERE NUPESAGEM = :N"), {{QStringLiteral("N"), {n}}}).isNull());
  EXPECT_EQ(Status(n), QStringLiteral("C"));
  Exec(QStringLiteral("UPDATE TGFTPE SET SOLICITALIB = 'N' WHERE CODTIPOPESAGEM = 1"));
  // The same short weight is now kept and the weighing finishes, because with SOLICITALIB 'N' the
  // deviation ends in a message and no request is needed.
  Pesa(n, 14000);
  EXPECT_EQ(Status(n), QStringLiteral("F"));
  EXPECT_TRUE(script.script.Texts().join(QLatin1Char('|')).contains(QStringLiteral("Diferença de pesagem a menor")));
}

// An incoming truck: the other-entry items of 5 and 2 units of a product
// of 10.00 a unit make 70.00; a box is 12 units (the alternative unit
// multiplies).
TEST_P(LoadOrderWeighing, PesoEsperadoDeEntrada) {
  const qint64 n = NovaPesagem(2, 0, 310);
  P().IncluiOutraEntrada(n, 310, u'I', 1, D(5), QStringLiteral("UN"));
  P().IncluiOutraEntrada(n, 310, u'I', 2, D(2), QStringLiteral("UN"));
  const pescarga::Cabecalho c = P().LeCabecalho(n);
  // Held in a local variable so that the entry conference can be switched off for the calculation
  // alone, without touching the stored type.
  pescarga::TipoPesagem t = P().Tipo(2);
  t.confereEntrada = QStringLiteral("N");
  // Not conferred yet: nothing counts.
  EXPECT_EQ(P().PesoEsperadoEntrada(c, t), Decimal());
  Exec(QStringLiteral("UPDATE TGFPED SET CONFERIDOENT = 'S' WHERE NUPESAGEM = :N"), {{QStringLiteral("N"), {n}}});
  EXPECT_EQ(P().PesoEsperadoEntrada(c, t), D(70));
  Exec(QStringLiteral("UPDATE TGFPED SET CODVOL = 'CX' WHERE NUPESAGEM = :N AND SEQUENCIA = 2"),
       {{QStringLiteral("N"), {n}}});
  // The second item is now 2 boxes: 2 x 12 x 10.00 = 240, on top of 5 x 10.00 = 50 for the first.
  EXPECT_EQ(P().PesoEsperadoEntrada(c, t), D(50 + 240));
  EXPECT_EQ(P().ConverteUnidade(D(2), 20, QStringLiteral("CX"), QStringLiteral(" ")), D(24));
  EXPECT_EQ(P().ConverteUnidade(D(2), 20, QStringLiteral("UN"), QStringLiteral(" ")), D(2));
  // Turns the conversion round: the factor of 12 now divides, so 24 boxes become 2 where 2 boxes
  // became 24 before. The data module has to be registered anew afterwards, or the unit read
  // earlier would still be used.
  Exec(QStringLiteral("UPDATE TGFVOA SET DIVIDEMULTIPLICA = 'M'"));
  RegistroDmEst::Registra([this] { return new TDmEstComercial(*dm, nullptr); });  // reads the unit afresh
  EXPECT_EQ(P().ConverteUnidade(D(24), 20, QStringLiteral("CX"), QStringLiteral(" ")), D(2));
}

// Conference rows by type, switches and status, and the three checks.
TEST_P(LoadOrderWeighing, ConferenciasEChecagens) {
  // Ambas over a load order with both conferences: exit rows first (sales
  // and the purchase order), entry rows at a later generation.
  const qint64 a = NovaPesagem(3, 50);
  EXPECT_EQ(
      Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPED WHERE NUPESAGEM = :N"), {{QStringLiteral("N"), {a}}}).toInt(),
      0);
  Pesa(a, 5000);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPED WHERE NUPESAGEM = :N AND TIPO = 'S'"),
                  {{QStringLiteral("N"), {a}}})
                .toInt(),
            3);
  // The exit rows are already there, so this second call adds the entry rows. SEQ runs on across
  // both kinds, 1 to 3 and then 4 to 6, which the MAX below confirms.
  P().GeraConferencias(a);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPED WHERE NUPESAGEM = :N AND TIPO = 'E'"),
                  {{QStringLiteral("N"), {a}}})
                .toInt(),
            3);
  EXPECT_EQ(
      Valor(QStringLiteral("SELECT MAX(SEQ) FROM TGFPED WHERE NUPESAGEM = :N"), {{QStringLiteral("N"), {a}}}).toInt(),
      6);
  // Entry checks on a gross-first incoming truck of note 310.
  Exec(QStringLiteral("UPDATE TGFTPE SET TIPOVINC = 'N' WHERE CODTIPOPESAGEM = 2"));
  // Uses vehicle 4 because the weighing above was left open and still holds the default one.
  const qint64 e = NovaPesagem(2, 0, 310, 4);
  Pesa(e, 15000);
  EXPECT_EQ(Status(e), QStringLiteral("D"));
  auto checa = [&] {
    try {
      P().ValidaConferencias(e);
      return QString();
    } catch (const Exception& x) {
      return x.Message();
    }
  };
  EXPECT_EQ(checa(), QStringLiteral("As conferências na entrada são necessárias."));
  // Conferred as an other entry (added unconferred, then ticked) it passes.
  P().IncluiOutraEntrada(e, 310, u'N');
  // Conferring the note among the other entries also settles its ordinary entry conference, but
  // only once it is ticked: the check fails before the update and passes after it.
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONFERIDOENT FROM TGFPED WHERE NUPESAGEM = :N AND TIPO = 'N'"),
                  {{QStringLiteral("N"), {e}}})
                .toString(),
            QStringLiteral("N"));
  EXPECT_EQ(checa(), QStringLiteral("As conferências na entrada são necessárias."));
  Exec(QStringLiteral("UPDATE TGFPED SET CONFERIDOENT = 'S' WHERE NUPESAGEM = :N AND TIPO = 'N'"),
       {{QStringLiteral("N"), {e}}});
  EXPECT_EQ(checa(), QString());
  // The second note is unticked, and the message now speaks of other entries: the entry check is
  // passed and the separate check of the other entries is the one that stops.
  P().IncluiOutraEntrada(e, 300, u'N');
  EXPECT_EQ(checa(), QStringLiteral("As conferências em outras entradas são necessárias."));
  try {
    // An item needs a sequence, a quantity and a unit together; here only the quantity is missing,
    // as a zero Decimal, and that is enough to refuse it.
    P().VerificaOutraEntrada(e, 310, QStringLiteral("I"), QStringLiteral("N"), 1, Decimal(), QStringLiteral("UN"));
    FAIL();
  } catch (const Exception& x) {
    EXPECT_EQ(x.Message(), QStringLiteral("Para o tipo item devem ser informadas a sequência, quantidade, e unidade."));
  }
  try {
    P().VerificaEntrada(e, 310, QStringLiteral("S"));
    FAIL();
  } catch (const Exception& x) {
    EXPECT_EQ(x.Message(), QStringLiteral("A nota 310 já está registrada em outras entradas."));
  }
  // A changed link deletes the rows and generates those of the new one.
  pescarga::Cabecalho c = P().LeCabecalho(e);
  // The link moves from note 310 to 301 while the weighing is at D. The ticked rows are lost along
  // with the unticked ones, so the conference starts over for the new note.
  c.nuNota = 301;
  P().AlteraCabecalho(c);
  EXPECT_EQ(
      Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPED WHERE NUPESAGEM = :N"), {{QStringLiteral("N"), {e}}}).toInt(),
      1);
  EXPECT_EQ(
      Valor(QStringLiteral("SELECT NUNOTA FROM TGFPED WHERE NUPESAGEM = :N"), {{QStringLiteral("N"), {e}}}).toInt(),
      301);
}

// A rejected incoming row is weighed again in a new row: a new tare with
// the rejected gross.
TEST_P(LoadOrderWeighing, LinhaReprovadaPesadaDeNovo) {
  Exec(QStringLiteral("UPDATE TGFTPE SET CONFEREENTRADA = 'N' WHERE CODTIPOPESAGEM = 2"));
  const qint64 n = NovaPesagem(2, 0, 310);
  Pesa(n, 15000);
  Pesa(n, 5000);  // 10,000 against nothing returned: a release is asked
  EXPECT_EQ(Status(n), QStringLiteral("A"));
  Reprova(n, 1);
  // The decision is taken after the rejection, so it already points to sequence 2 and carries the
  // gross of 15000 over from row 1. GravaLeitura must get this same object, since the row and the
  // carried gross come from it.
  const pescarga::Leitura l = P().DefineLeitura(n);
  EXPECT_EQ(l.decisao, (Decisao{true, true, true}));
  EXPECT_EQ(l.sequencia, 2);
  EXPECT_EQ(l.brutoMostrado, D(15000));
  P().VerificaAntesDePesar(n, true);
  // Saved as a manual reading from scale 2. Both facts end up beside the tare, and the gross of
  // the new row is written in the same step although it was not weighed again.
  P().GravaLeitura(l, D(14200), 2, QStringLiteral("S"));
  const QVariantMap r = conv::Linha(dm->dba,
                                    QStringLiteral("SELECT TARA, BRUTO, BALANCATARA, PESMANUAL FROM TGFPEI"
                                                   " WHERE NUPESAGEM = :N AND SEQUENCIA = 2"),
                                    {{QStringLiteral("N"), conv::Int(n)}});
  EXPECT_EQ(r.value(QStringLiteral("TARA")).toDouble(), 14200.0);
  EXPECT_EQ(r.value(QStringLiteral("BRUTO")).toDouble(), 15000.0);
  EXPECT_EQ(r.value(QStringLiteral("BALANCATARA")).toInt(), 2);
  EXPECT_EQ(r.value(QStringLiteral("PESMANUAL")).toString(), QStringLiteral("S"));
}

// Deleting: only the last row, a finished weighing only with the special
// right, the row's release kept and its number never reused; a partial
// deletion recomputes the status.
TEST_P(LoadOrderWeighing, Exclusoes) {
  Exec(QStringLiteral("UPDATE TGFTPE SET CONFERESAIDA = 'N' WHERE CODTIPOPESAGEM = 1"));
  const qint64 n = NovaPesagem(1, 50);
  Pesa(n, 5000);
  Pesa(n, 15200);
  Aprova(n, 1);
  EXPECT_EQ(P().AtualizaStatus(n), u'F');
  auto falha = [&](auto f) {
    try {
      f();
      return QString();
    } catch (const Exception& e) {
      return e.Message();
    }
  };
  // The right to delete is checked before the state: without it the answer is the access message
  // even though the special right is given. With it but without the special right, the finished
  // state is what refuses.
  EXPECT_EQ(falha([&] { P().ExcluiUltima(n, 1, false, true); }),
            QStringLiteral("Exclusão proibida pelo controle de acesso."));
  EXPECT_EQ(falha([&] { P().ExcluiUltima(n, 1, true, false); }),
            QStringLiteral("Esta pesagem já foi finalizada e não pode ser modificada."));
  EXPECT_TRUE(P().ExcluiUltima(n, 1, true, true));
  EXPECT_EQ(Status(n), QStringLiteral("S"));
  EXPECT_EQ(
      Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :N"), {{QStringLiteral("N"), {n}}}).toInt(), 1);
  // The weighing is empty again, yet the new row gets sequence 2. The approved release is still
  // stored under sequence 1, and a new row with that number would inherit the approval.
  Pesa(n, 5000);
  EXPECT_EQ(
      Valor(QStringLiteral("SELECT SEQUENCIA FROM TGFPEI WHERE NUPESAGEM = :N"), {{QStringLiteral("N"), {n}}}).toInt(),
      2);
  EXPECT_EQ(Status(n), QStringLiteral("C"));
  EXPECT_EQ(falha([&] { P().ExclusaoParcial(n, 1, true); }),
            QStringLiteral("Só é permitido excluir pesagem parcial da última pesagem realizada."));
  // Row 2 held only its tare, so the status falls back to S. Unlike ExcluiUltima this leaves the
  // sequence open, and the check before a reading asks for it to be finished first.
  P().ExclusaoParcial(n, 2, true);
  EXPECT_EQ(Status(n), QStringLiteral("S"));
  EXPECT_EQ(falha([&] { P().VerificaAntesDePesar(n, true); }),
            QStringLiteral("Primeiro finalize a pesagem de sequência 2."));
}

// A note link that writes the net weight into the note and asks the ticket.
TEST_P(LoadOrderWeighing, PesoNaNota) {
  const qint64 n = NovaPesagem(4, 0, 310);
  Pesa(n, 5000);
  // With a tare alone there is no net weight, so nothing is written into the note and the call
  // returns false.
  EXPECT_FALSE(P().AtualizaPesoNota(n));
  P().VerificaAntesDePesar(n, true);
  const pescarga::Leitura l = P().DefineLeitura(n);
  const QChar antes = P().GravaLeitura(l, D(5800.25), 1, QString());
  // The value returned by GravaLeitura is passed on to the follow-up, which returns true when a
  // ticket is due. The note then holds 5800.25 - 5000 = 800.25.
  EXPECT_TRUE(P().AposLeitura(n, antes));
  EXPECT_EQ(Valor(QStringLiteral("SELECT PESOBRUTO FROM TGFCAB WHERE NUNOTA = 310")).toDouble(), 800.25);
  EXPECT_EQ(Status(n), QStringLiteral("F"));
}

// Conference rows by type, switches, status and rows already there.
TEST_P(LoadOrderWeighing, GeracaoDeConferencias) {
  const struct {
    int tipo;
    qint64 ordem, nota;
    const char* status;
    const char* ajuste;
    int saidas, entradas;
  } casos[] = {
      {1, 50, 0, "C", "", 2, 0},  // exit rows of the load order's sales notes
      {1, 50, 0, "S", "", 0, 0},  // nothing before the first reading
      {1, 50, 0, "F", "", 0, 0},
      {1, 50, 0, "C", "CONFERESAIDA = 'N'", 0, 0},
      {1, 50, 0, "C", "PEDIDONOTA = 'A'", 3, 0},  // sales and purchase orders
      {1, 50, 0, "C", "TIPOVINC = 'S'", 0, 0},
      {2, 0, 310, "D", "", 0, 1},
      {2, 0, 310, "C", "", 0, 1},  // C or D, whatever the type
      {2, 0, 310, "D", "CONFEREENTRADA = 'N'", 0, 0},
      {3, 50, 0, "C", "PEDIDONOTA = NULL", 2, 0},  // both due: exit rows first
  };
  // Each case gets a vehicle of its own, from 101 up, so that no case is refused because of a
  // weighing from another one.
  int veiculo = 100;
  for (const auto& c : casos) {
    // The work type 9 of the previous case is removed first, then copied afresh from the base
    // type, so an adjustment never carries over into the next case.
    Exec(QStringLiteral("DELETE FROM TGFTPE WHERE CODTIPOPESAGEM = 9"));
    Exec(QStringLiteral(
             "INSERT INTO TGFTPE (CODTIPOPESAGEM, DESCRTIPOPESAGEM, TIPOPESAGEM, TIPOVINC, PEDIDONOTA, SOLICITALIB,"
             " ATUALIZANOTA, IMPRIMETICKET, CONFEREENTRADA, CONFERESAIDA, PERMITEDEVOL, PERCDIVENTRADA, PERCDIVSAIDA)"
             " SELECT 9, DESCRTIPOPESAGEM, TIPOPESAGEM, TIPOVINC, PEDIDONOTA, SOLICITALIB, ATUALIZANOTA, IMPRIMETICKET,"
             " CONFEREENTRADA, CONFERESAIDA, PERMITEDEVOL, PERCDIVENTRADA, PERCDIVSAIDA FROM TGFTPE"
             " WHERE CODTIPOPESAGEM = :T"),
         {{QStringLiteral("T"), {c.tipo}}});
    if (*c.ajuste) Exec(QStringLiteral("UPDATE TGFTPE SET %1 WHERE CODTIPOPESAGEM = 9").arg(QLatin1String(c.ajuste)));
    Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", ++veiculo}});
    const qint64 n = NovaPesagem(9, c.ordem, c.nota, veiculo);
    // The status is written directly, without readings, so each case tests the generation for that
    // status alone.
    Exec(QStringLiteral("UPDATE TGFPEC SET STATUS = :S WHERE NUPESAGEM = :N"),
         {{QStringLiteral("S"), {QString::fromLatin1(c.status)}}, {QStringLiteral("N"), {n}}});
    P().GeraConferencias(n);
    // Again with the same link: nothing is deleted; an "Ambas" type now adds its entry rows.
    P().GeraConferencias(n, c.ordem + c.nota);
    auto conta = [&](const char* tipo) {
      return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPED WHERE NUPESAGEM = :N AND TIPO = :T"),
                   {{QStringLiteral("N"), {n}}, {QStringLiteral("T"), {QString::fromLatin1(tipo)}}})
          .toInt();
    };
    const int saidas = conta("S");
    EXPECT_EQ(saidas, c.saidas) << c.tipo << c.status << c.ajuste;
    // For type 3 the second call adds as many entry rows as there are exit rows, here 2, on top of
    // the 0 in the table. The other types gain nothing from the second call.
    EXPECT_EQ(conta("E"), c.entradas + (c.tipo == 3 ? c.saidas : 0)) << c.tipo << c.status << c.ajuste;
    Exec(QStringLiteral("UPDATE TGFPEC SET STATUS = 'F' WHERE NUPESAGEM = :N"), {{QStringLiteral("N"), {n}}});
  }
}

// The lists a link is chosen from: open load orders of the company with
// notes of the type's movements; notes of the last DIASNOTAPESAGEM days.
TEST_P(LoadOrderWeighing, ListasDoVinculo) {
  // Validates a header that is filled in memory and never saved. An empty result means the link
  // was accepted; the case with neither load order nor note shows that no link is accepted too.
  auto falha = [&](qint64 ordem, qint64 nota, int tipo) {
    pescarga::Cabecalho c;
    c.codEmp = 1;
    c.codTipoPesagem = tipo;
    c.ordemCarga = ordem;
    c.nuNota = nota;
    try {
      P().ValidaVinculo(c);
      return QString();
    } catch (const Exception& e) {
      return e.Message();
    }
  };
  EXPECT_EQ(falha(50, 0, 1), QString());
  EXPECT_EQ(falha(51, 0, 1), QStringLiteral("Linha não encontrada!"));
  EXPECT_EQ(falha(0, 0, 1), QString());
  const pescarga::TPesagemCarga::Lista l = P().ListaOrdensCarga(2, P().Tipo(1));
  EXPECT_TRUE(conv::Linhas(dm->dba, l.sql, l.binds).isEmpty());  // another company
  Exec(QStringLiteral("UPDATE TGFORD SET SITUACAO = 'F'"));
  EXPECT_EQ(falha(50, 0, 1), QStringLiteral("Linha não encontrada!"));
  // The limit includes its last day: a note 30 days old is still listed and one of 31 days is not.
  // The dates are counted from today so that the test does not age.
  Exec(QStringLiteral("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 310"),
       {{QStringLiteral("D"), {QDate::currentDate().addDays(-30)}}});
  EXPECT_EQ(falha(0, 310, 2), QString());
  Exec(QStringLiteral("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 310"),
       {{QStringLiteral("D"), {QDate::currentDate().addDays(-31)}}});
  EXPECT_EQ(falha(0, 310, 2), QStringLiteral("Linha não encontrada!"));
}

// The link freezes once row 1 holds its closing reading: the gross of an
// outgoing truck, the tare of an incoming one.
TEST_P(LoadOrderWeighing, VinculoCongelado) {
  // There is no WHERE, so every type is changed. With the conferences off, the closing readings
  // are not refused for unticked rows.
  Exec(QStringLiteral(
      "UPDATE TGFTPE SET CONFERESAIDA = 'N', CONFEREENTRADA = 'N', PERCDIVSAIDA = 0, PERCDIVENTRADA = 0"));
  const qint64 s = NovaPesagem(1, 50);
  Pesa(s, 5000);
  EXPECT_FALSE(P().VinculoCongelado(s));
  Pesa(s, 15000);
  EXPECT_TRUE(P().VinculoCongelado(s));
  const qint64 e = NovaPesagem(2, 0, 310, 4);
  Pesa(e, 15000);
  EXPECT_FALSE(P().VinculoCongelado(e));
  Pesa(e, 5000);
  EXPECT_TRUE(P().VinculoCongelado(e));
}

// gtest runs TEST_P cases only for an instantiated suite, so the name given here has to be that of
// the fixture, or the database tests above would not run.
DV_DB_TEST_SUITE(LoadOrderWeighing);

}  // namespace pesagemCarga_test
