// The automatic write-off of many titles: the list (what is selected, its
// totals, the releases shown, the handed list of titles), the grouped and
// the separate runs (movements, title updates, a title taken meanwhile by
// another user) and the write-off by seller (compensation per partner).
#include <gtest/gtest.h>

#include "finance/dmTGF.h"
#include "finance/settlement/antecipacaoBaixa.h"
#include "finance/settlement/frmBaixaAutMotor.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Erros.h"

namespace baixaAutomaticaTest {

using baixaAut::TBaixaAut;
using baixaAut::TBaixaVend;
using num::Decimal;

// Each test drives a run object through the same path: titles are inserted with Titulo, Janela
// builds the run with its accounts and operation types, flags and the title list are set,
// Seleciona reads the titles into queTGFFIN, and Baixa writes them off. The results are then read
// back with plain SQL from TGFFIN and TGFMBC, joined by NUBCO. Seleciona must come before Baixa,
// since several tests change rows between the two to see what the run does with a list that has
// become stale.
class WriteoffBatch : public DmTSITest {
 protected:
  // The rows written here fit the codes that Janela sets: 900 and 901 are its operation types for
  // receipts and payments, and account 1 is its default account.
  void SetUp() override {
    DmTSITest::SetUp();
    // Paired with RegistraFabricaDmTGF(nullptr) in TearDown, which clears the registration before
    // the base fixture ends.
    RegistraDmTGF();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (50, 'CLIENTE', 'CLIENTE LTDA')");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (51, 'OUTRO', 'OUTRO LTDA')");
    // Starts the numbering of TGFFIN at 10000, so a title created by a run stands apart from those
    // the tests number from 1. The seller test finds the split remainder by NUFIN > 10000.
    Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD) VALUES ('TGFFIN', 0, 10000)");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (900, '2026-01-01 00:00:00', 'R', 'BAIXA REC', 'S')");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (901, '2026-01-01 00:00:00', 'G', 'BAIXA DESP', 'S')");
    Exec("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, DESCRICAO, ATIVA, EXCLUSIVA, CODBCO) VALUES (1, 1, 'CAIXA', 'S', 'N', 341)");
    // Unlike account 1, this one is exclusive to company 2; ContaExclusivaENotaEletronicaPendente
    // uses it to narrow the list by company.
    Exec("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, DESCRICAO, ATIVA, EXCLUSIVA, CODBCO) VALUES (2, 2, 'EXCLUSIVA', 'S', 'S', 1)");
  }
  void TearDown() override {
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  // String literals match this overload exactly; it decodes them as UTF-8 and hands them to the
  // QString one.
  void Exec(const char* sql) { Exec(QString::fromUtf8(sql)); }
  // Inserts a title with no DHBAIXA, so it starts open. Further columns go in `extra` and their
  // values in `valores`, both beginning with a comma because they are pasted after the fixed ones:
  // ", VLRDESC" with ", 15" adds a discount of 15.
  void Titulo(int nuFin, int recDesp, double valor, int parc = 50, int emp = 1, const QString& extra = QString(),
              const QString& valores = QString()) {
    // Each arg call fills the lowest marker still left, so the calls must keep the order of %1 to
    // %7. %2 stands twice, which makes NUMNOTA equal to NUFIN; the document number test counts on
    // that.
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, NUMNOTA%1)"
                        " VALUES (%2, %3, %4, %5, '2026-03-01', '2026-04-01', '2026-03-01 00:00:00', %6, %2%7)")
             .arg(extra)
             .arg(nuFin)
             .arg(emp)
             .arg(parc)
             .arg(recDesp)
             .arg(valor)
             .arg(valores));
  }
  // Gives a run ready for Seleciona except for its choice of titles. The seller variant is held
  // through the base pointer, so tests run both kinds with the same code.
  std::unique_ptr<TBaixaAut> Janela(bool vendedor = false) {
    std::unique_ptr<TBaixaAut> b = vendedor ? std::make_unique<TBaixaVend>(*dm) : std::make_unique<TBaixaAut>(*dm);
    b->CodConta = 1;
    b->TopRec = 900;
    b->LancRec = 1;
    b->TopDesp = 901;
    b->LancDesp = 2;
    // Ordering by NUFIN fixes which title is handled first. The tests that stop midway and expect
    // an exact number of finished titles depend on it.
    b->ColunaOrdem = QStringLiteral("NUFIN");
    return b;
  }
  QVariant Valor(const QString& sql) { return dm->dba.SelectValue(sql); }
  // A NULL result turns into 0 here and in Conta, so a test for NULL has to call Valor and ask
  // isNull.
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  int Conta(const QString& sql) { return Valor(sql).toInt(); }
  // Walks the whole dataset and leaves its cursor at the end; a caller that reads fields
  // afterwards must position it again.
  QList<qint64> Listados(TBaixaAut& b) {
    QList<qint64> l;
    // A selection that finds nothing can leave the query closed, and that counts as an empty list.
    if (!b.queTGFFIN->Active()) return l;
    for (b.queTGFFIN->First(); !b.queTGFFIN->Eof(); b.queTGFFIN->Next())
      l << b.queTGFFIN->FieldByName(QStringLiteral("NUFIN")).AsInteger();
    return l;
  }
};

// Spaces around a number are accepted, but one bad item refuses the whole text: "1,,2" throws
// instead of giving 1 and 2, and "7 OR 1=1" throws although it begins with a number.
TEST(WriteoffBatchLista, ListaDeTitulosSoAceitaNumerosInteiros) {
  EXPECT_EQ(baixaAut::LeListaNufin(QStringLiteral("12, 15,20")), (QList<qint64>{12, 15, 20}));
  for (const char* ruim : {"", "1,,2", "1;2", "-3", "1.5", "7 OR 1=1", "1)"})
    EXPECT_THROW(baixaAut::LeListaNufin(QString::fromLatin1(ruim)), Exception) << ruim;
}

// The separator appears only when both parts are present, and the result is cut at 45 characters:
// fifty H come back as 45.
TEST(WriteoffBatchLista, HistoricoDoMovimentoTem45Caracteres) {
  EXPECT_EQ(baixaAut::HistoricoMovimento(QStringLiteral("PGTO"), QStringLiteral("CLIENTE")), QStringLiteral("PGTO - CLIENTE"));
  EXPECT_EQ(baixaAut::HistoricoMovimento(QString(), QStringLiteral("CLIENTE")), QStringLiteral("CLIENTE"));
  EXPECT_EQ(baixaAut::HistoricoMovimento(QString(50, QLatin1Char('H')), QString()).size(), 45);
}

// The movement holds the absolute difference and its sign chooses the side. 100 against 30 gives
// 70 as a receipt under 900, 30 against 100 gives 70 as a payment under 901, and an even 50
// against 50 still writes a movement of 0, on the payment side.
TEST_P(WriteoffBatch, AgrupadaUmMovimentoComOSaldo) {
  struct Caso {
    double rec, desp, movimento;
    int recDesp, top;
  } casos[] = {{100, 30, 70, 1, 900}, {30, 100, 70, -1, 901}, {50, 50, 0, -1, 901}};
  int nuFin = 1;
  for (const Caso& c : casos) {
    // The numbers run on from case to case (1 and 2, then 3 and 4, then 5 and 6), so rows of
    // earlier cases stay and do not collide.
    const int r = nuFin++, d = nuFin++;
    Titulo(r, 1, c.rec);
    Titulo(d, -1, c.desp);
    auto b = Janela();
    b->Separada = false;
    b->PorLista = true;
    b->ListaNUFIN = {r, d};
    b->Seleciona();
    ASSERT_EQ(b->Qtde, 2);
    b->Baixa();
    // The movement's number is not known beforehand, so it is looked up through the receivable;
    // the checks below reuse this subselect.
    const QString nubco = QStringLiteral("(SELECT NUBCO FROM TGFFIN WHERE NUFIN = %1)").arg(r);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRLANC FROM TGFMBC WHERE NUBCO = ") + nubco), c.movimento);
    EXPECT_EQ(Conta(QStringLiteral("SELECT RECDESP FROM TGFMBC WHERE NUBCO = ") + nubco), c.recDesp);
    EXPECT_EQ(Conta(QStringLiteral("SELECT CODTIPOPER FROM TGFMBC WHERE NUBCO = ") + nubco), c.top);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN IN (%1, %2) AND NUBCO = %3 AND TIPMARCCHEQ = 'D'"
                                   " AND DHBAIXA IS NOT NULL").arg(r).arg(d).arg(nubco)),
              2);
    // Only the movement is netted. The title keeps its own full value, so in the first case the
    // payable is written off at 30 although the movement says 70.
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = %1").arg(d)), c.desp);
  }
  // The three cases share the database, hence one movement for each.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 3);
}

// A user allowed to write off receivables only: a bulk run holding a
// payable is refused at that payable before anything is written, separate,
// grouped or by seller; with the right of both kinds it runs.
TEST_P(WriteoffBatch, DireitoDeBaixaDeCadaTituloAntesDeGravar) {
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, BAIXAREC, BAIXADESP) VALUES (5, 'SO RECEITAS', 'X', 'S', 'N')");
  // Makes partner 50 a seller; otherwise the seller run would not list the two titles.
  Exec("INSERT INTO TGFVEN (CODVEND, CODPARC) VALUES (1, 50)");
  dm->CodUsuLogado = 5;
  Titulo(1, 1, 100);
  Titulo(2, -1, 30);
  struct Caso {
    const char* nome;
    bool vendedor, separada;
  } casos[] = {{"separada", false, true}, {"agrupada", false, false}, {"por vendedor", true, false}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    auto b = Janela(c.vendedor);
    b->Separada = c.separada;
    b->PorLista = true;
    b->ListaNUFIN = {1, 2};
    b->Seleciona();
    // The selection still lists the payable, so the refusal below comes from Baixa and not from
    // the list.
    ASSERT_EQ(b->Qtde, 2);
    try {
      b->Baixa();
      ADD_FAILURE() << "a payable written off without the right";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Usuário sem acesso a baixas de despesas (Nro Único 2)."));
    }
    // Title 1 comes first and the user may write it off. Finding it still open, even in the
    // separate run, shows that the rights of the whole list are checked before the first write.
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL")), 0);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
  }
  // Receivables only: the run goes.
  auto r = Janela();
  r->PorLista = true;
  r->ListaNUFIN = {1};
  r->Seleciona();
  r->Baixa();
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL")), 1);
  // The user's receivable right taken away refuses the other kind too.
  Exec("UPDATE TSIUSU SET BAIXAREC = 'N', BAIXADESP = 'S' WHERE CODUSU = 5");
  Titulo(3, 1, 10);
  auto d = Janela();
  d->PorLista = true;
  // Title 1 is already written off, so a fresh receivable takes its place. The payable 2 is now
  // allowed and passes; the refusal has to name title 3.
  d->ListaNUFIN = {2, 3};
  d->Seleciona();
  try {
    d->Baixa();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Usuário sem acesso a baixas de receitas (Nro Único 3)."));
  }
  // The one title still counted is number 1, from the run that succeeded.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL")), 1);
}

// A separate run finishes title by title. With the third of four titles taken, the first two stay
// written off, the run stops at the third and the fourth is not reached.
TEST_P(WriteoffBatch, SeparadaParaNoTituloBaixadoPorOutroUsuario) {
  for (int n = 1; n <= 4; ++n) Titulo(n, -1, 10 * n);
  auto b = Janela();
  b->Despesas = true;
  b->Receitas = false;
  b->PorLista = true;
  b->ListaNUFIN = {1, 2, 3, 4};
  b->Seleciona();
  ASSERT_EQ(b->Qtde, 4);
  // Another user writes the third title off after the list was read.
  auto outra = Outra();
  // The update goes through a second connection after Seleciona, so the run's own list still shows
  // title 3 as open. Only a check at the moment of writing can notice it.
  outra->ExecSQL(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = '2026-03-02', VLRBAIXA = 30 WHERE NUFIN = 3"));
  try {
    b->Baixa();
    FAIL() << "a run over a title taken meanwhile must stop";
  } catch (const Exception& e) {
    // The number in the message is the count of titles finished before the stop: 2, for titles 1
    // and 2.
    EXPECT_TRUE(e.Message().startsWith(baixaAut::MsgInterrompido(2))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(baixaAut::MsgJaBaixado()));
  }
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN IN (1, 2) AND NUBCO IS NOT NULL")), 2);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 2);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT NUBCO FROM TGFFIN WHERE NUFIN = 3")).isNull());
  // Title 4 was free to be written off; it stays open because the run ends at the conflict instead
  // of skipping over it.
  EXPECT_TRUE(Valor(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 4")).isNull());
  // The list stays as it was, for another try.
  EXPECT_EQ(Listados(*b).size(), 4);
}

// The title is still open here, but its value went from 100 to 150 after it was listed. The run
// must refuse it instead of paying either the old value or one that the list never showed.
TEST_P(WriteoffBatch, SeparadaRecusaTituloAlteradoDepoisDeListado) {
  Titulo(1, -1, 100);
  auto b = Janela();
  b->PorLista = true;
  b->ListaNUFIN = {1};
  b->Seleciona();
  Outra()->ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 150 WHERE NUFIN = 1"));
  EXPECT_THROW(b->Baixa(), Exception);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 1")).isNull());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
}

TEST_P(WriteoffBatch, SeparadaDataHistoricoEDocumento) {
  // NUMDOC: the typed number; else NOSSONUM when preferred and numeric;
  // else NUMDUPL; else NUMNOTA.
  Titulo(1, 1, 10, 50, 1, QStringLiteral(", NOSSONUM, NUMDUPL"), QStringLiteral(", '777', 55"));
  // "X9" is not numeric, so NOSSONUM is passed over and NUMDUPL gives the document number, 66.
  Titulo(2, 1, 10, 50, 1, QStringLiteral(", NOSSONUM, NUMDUPL"), QStringLiteral(", 'X9', 66"));
  // An empty NOSSONUM and a NUMDUPL of 0 both count as missing, which leaves NUMNOTA; Titulo set
  // that to the title's own number, 3.
  Titulo(3, 1, 10, 50, 1, QStringLiteral(", NOSSONUM, NUMDUPL"), QStringLiteral(", NULL, 0"));
  auto b = Janela();
  b->Separada = true;
  b->Receitas = true;
  b->PreferirNossoNum = true;
  // Not a whole number, so it cannot serve as NUMDOC and the other sources decide. It is still
  // used as text to fill an empty NOSSONUM.
  b->Documento = QStringLiteral("12A");
  b->Historico = QString(50, QLatin1Char('H'));
  b->PorLista = true;
  b->ListaNUFIN = {1, 2, 3};
  b->Seleciona();
  ASSERT_EQ(b->Qtde, 3);
  b->Baixa();
  const auto doc = [&](int n) {
    return Conta(QStringLiteral("SELECT M.NUMDOC FROM TGFMBC M, TGFFIN F WHERE M.NUBCO = F.NUBCO AND F.NUFIN = %1").arg(n));
  };
  EXPECT_EQ(doc(1), 777);
  EXPECT_EQ(doc(2), 66);
  EXPECT_EQ(doc(3), 3);
  // "12A" replaces only an empty NOSSONUM.
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOSSONUM FROM TGFFIN WHERE NUFIN = 1")).toString(), QStringLiteral("777"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOSSONUM FROM TGFFIN WHERE NUFIN = 3")).toString(), QStringLiteral("12A"));
  // The typed text alone is longer than the 45 characters kept, so nothing but H remains in the
  // movement.
  EXPECT_EQ(Valor(QStringLiteral("SELECT HISTORICO FROM TGFMBC WHERE NUBCO = (SELECT NUBCO FROM TGFFIN WHERE NUFIN = 1)"))
                .toString(),
            QString(45, QLatin1Char('H')));
  // Today: the movement keeps the server's time, the title only the day.
  const QDateTime dtLanc = Valor(QStringLiteral("SELECT DTLANC FROM TGFMBC WHERE NUBCO = (SELECT NUBCO FROM TGFFIN WHERE NUFIN = 1)")).toDateTime();
  const QDateTime dhBaixa = Valor(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 1")).toDateTime();
  // Read from the server and not from the local clock, because the run's dates are compared with
  // the server's. The check below allows 120 seconds for the time between the write and this
  // reading.
  const QDateTime agora = os::ToQDateTime(dm->DataHoraServidor());
  EXPECT_EQ(dtLanc.date(), agora.date());
  EXPECT_LE(qAbs(dtLanc.secsTo(agora)), 120);
  EXPECT_EQ(dhBaixa.date(), agora.date());
  // The title's date carries no time of day, unlike DTLANC of the same write-off.
  EXPECT_EQ(dhBaixa.time(), QTime(0, 0));
}

// The ban on using the due date concerns payables of a company that has a monthly tax. It is found
// when the run reaches such a title, so the receivable listed before it is already written off and
// stays so.
TEST_P(WriteoffBatch, VencimentoComoDataRecusadoComImpostoMensal) {
  Exec("INSERT INTO TGFIMC (CODIMP, DESCRICAO, ATIVO, REGRA, VLRMIN, CALCBASEMENSAL) VALUES (10, 'MENSAL', 'S', 'S', 0, 'S')");
  Exec("INSERT INTO TGFIMA (CODIMP, TIPO, CODIGO, CALCULAR) VALUES (10, 'E', 1, 'S')");
  const QString hoje = os::ToQDate(dm->DataServidor()).toString(Qt::ISODate);
  Titulo(1, 1, 10);   // a receivable goes through
  Titulo(2, -1, 10);  // a payable of a company with monthly taxes does not
  // Gives both titles the server's current day as their due date, so they differ only in being
  // receivable or payable.
  Exec(QStringLiteral("UPDATE TGFFIN SET DTVENC = '%1'").arg(hoje));
  auto b = Janela();
  b->UsarVencimento = true;
  b->PorLista = true;
  b->ListaNUFIN = {1, 2};
  b->Seleciona();
  try {
    b->Baixa();
    FAIL();
  } catch (const Exception& e) {
    // The whole text is compared: the notice that one title was finished, a line break, then the
    // reason.
    EXPECT_EQ(e.Message(), baixaAut::MsgInterrompido(1) +
                               QStringLiteral("\r\nNão é permitido utilizar a data do vencimento como data da baixa\r\n"
                                              "quando houver cálculo de imposto mensal."));
  }
  EXPECT_FALSE(Valor(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 1")).isNull());
  EXPECT_TRUE(Valor(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 2")).isNull());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 1);
}

// Monthly-based withholding of company 1: 1.5 % once the partner's month
// reaches 250.00.
class WriteoffBatchMensal : public WriteoffBatch {
 protected:
  // Neither title reaches the minimum alone: 100 and 200 are both under 250. Together they make
  // 300, and 1.5 % of that is 4.50, withheld on the second title. The tests below build on these
  // numbers.
  void SetUp() override {
    WriteoffBatch::SetUp();
    Exec("INSERT INTO TGFIMC (CODIMP, DESCRICAO, ATIVO, REGRA, VLRMIN, CALCBASEMENSAL) VALUES (10, 'MENSAL', 'S', 'S', 250, 'S')");
    Exec("INSERT INTO TGFIMA (CODIMP, TIPO, CODIGO, CALCULAR, ALIQUOTA, TIPIMP) VALUES (10, 'E', 1, 'S', 1.5, -1)");
    Titulo(1, -1, 100);
    Titulo(2, -1, 200);
  }
  // Returns the run with both payables already selected, so a test can change the rows afterwards
  // and call Baixa on a stale list.
  std::unique_ptr<TBaixaAut> Lista(bool separada) {
    auto b = Janela();
    b->Receitas = false;
    b->Separada = separada;
    b->PorLista = true;
    b->ListaNUFIN = {1, 2};
    b->Seleciona();
    return b;
  }
  // Reads the net value from the listed rows, not from the table. It moves the cursor to the
  // title, and a title that is not listed fails the test.
  double Liquido(TBaixaAut& b, int nuFin) {
    EXPECT_TRUE(b.queTGFFIN->Locate(QStringLiteral("NUFIN"), QVariantList{nuFin}));
    return b.queTGFFIN->FieldByName(QStringLiteral("VALORLIQ")).AsFloat();
  }
  int LinhasMensais() { return Conta(QStringLiteral("SELECT COUNT(*) FROM TGFIMF")); }
};

TEST_P(WriteoffBatchMensal, CalculadosNaListaSemGravarERefeitosAoRemover) {
  auto b = Lista(true);
  // The month reaches 300.00 with the second title: it withholds 4.50.
  EXPECT_DOUBLE_EQ(Liquido(*b, 2), 195.5);
  EXPECT_DOUBLE_EQ(Liquido(*b, 1), 100);
  // The total follows the net values: 100 + 195.50.
  EXPECT_EQ(b->Total, Decimal::De(295.5));
  EXPECT_EQ(LinhasMensais(), 0) << "the list records nothing";
  // Without the first title the month stays under 250.00.
  b->RemoveTitulos({1});
  EXPECT_EQ(b->Qtde, 1);
  EXPECT_DOUBLE_EQ(Liquido(*b, 2), 200);
  // Removing a title computes the others again: 200 alone is below the minimum, so the 4.50 goes
  // away and the full 200 is left.
  EXPECT_EQ(b->Total, Decimal::Inteiro(200));
  b->FechaLista();
  // Closing the list must leave the tax table as empty as selecting did.
  EXPECT_EQ(LinhasMensais(), 0);
}

TEST_P(WriteoffBatchMensal, GravadosNaBaixaSeparadaEAgrupada) {
  for (bool separada : {true, false}) {
    SCOPED_TRACE(separada ? "separate" : "grouped");
    auto b = Lista(separada);
    b->Baixa();
    // VALOR holds the amount without a sign and TIPIMP the direction, -1 for a withholding, so the
    // product is -4.50.
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VALOR * TIPIMP FROM TGFIMF WHERE NUFIN = 2 AND CODIMP = 10")), -4.5);
    // The tax of the month sits wholly on the second title; the first gets no row.
    EXPECT_EQ(LinhasMensais(), 1);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 2")), 195.5);
    // The sum suits both kinds of run: two movements of 100 and 195.50 when separate, a single one
    // of 295.50 when grouped.
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(VLRLANC) FROM TGFMBC")), 295.5);
    // Open the titles again for the other kind of run.
    Exec("DELETE FROM TGFIMF");
    // The movements and taxes of the first round have to go before the second, or they would be
    // counted again in the sum and in the number of tax rows.
    Exec("DELETE FROM TGFMBC");
    Exec("UPDATE TGFFIN SET DHBAIXA = NULL, VLRBAIXA = 0, NUBCO = NULL, DTALTER = NULL, TIPMARCCHEQ = NULL");
  }
}

// In a grouped run the taxes stand or fall with the write-off: when Baixa fails, neither tax rows
// nor a movement may remain.
TEST_P(WriteoffBatchMensal, BaixaAgrupadaDesfeitaNaoDeixaImpostos) {
  auto b = Lista(false);
  // The change is made to title 1, while the tax belongs to title 2; one stale title has to undo
  // what the run did for the others too.
  Outra()->ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 150 WHERE NUFIN = 1"));
  EXPECT_THROW(b->Baixa(), Exception);
  EXPECT_EQ(LinhasMensais(), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
  // The list keeps showing what it showed.
  EXPECT_DOUBLE_EQ(Liquido(*b, 2), 195.5);
}

// With CALCMENSALREC at 'S' receivables take part in the monthly taxes too, and a list that mixes
// them with payables is refused. At 'N' the same three titles are listed normally.
TEST_P(WriteoffBatchMensal, ReceitaEDespesaComRetencaoRecusadas) {
  Titulo(3, 1, 400);
  struct Caso {
    bool receitasMensais;
    int qtde;
  } casos[] = {{false, 3}, {true, 0}};
  for (const Caso& c : casos) {
    // The loop inserts this key once for each case, so the row of the previous case is removed
    // first.
    Exec("DELETE FROM TSIPAR WHERE CHAVE = 'CALCMENSALREC'");
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('CALCMENSALREC', 0, '%1')")
             .arg(c.receitasMensais ? QLatin1Char('S') : QLatin1Char('N')));
    auto b = Janela();
    b->PorLista = true;
    b->ListaNUFIN = {1, 2, 3};
    if (c.receitasMensais) {
      EXPECT_EQ(dvtest::MensagemDe([&] { b->Seleciona(); }), baixaAut::MsgMensaisMistos());
      // Baixa gives the same refusal when called after the failed selection, so ignoring the first
      // message does not let the run through.
      EXPECT_EQ(dvtest::MensagemDe([&] { b->Baixa(); }), baixaAut::MsgMensaisMistos());
    } else {
      b->Seleciona();
    }
    // A refused selection leaves no titles counted, against three when it is accepted.
    EXPECT_EQ(b->Qtde, c.qtde);
    EXPECT_EQ(LinhasMensais(), 0);
    EXPECT_TRUE(Valor(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 2")).isNull());
  }
}

TEST_P(WriteoffBatch, ListaTotaisEFiltros) {
  Titulo(1, 1, 500);
  Titulo(2, -1, 200);
  Titulo(3, -1, 15, 50, 1, QStringLiteral(", VLRDESC"), QStringLiteral(", 15"));  // net 0
  auto b = Janela();
  b->PorLista = true;
  b->ListaNUFIN = {1, 2, 3};
  b->Seleciona();
  // Title 3 has a discount equal to its value, 15 - 15 = 0, and is left out until BaixaZero asks
  // for such titles.
  EXPECT_EQ(Listados(*b), (QList<qint64>{1, 2}));
  // With both kinds listed, payables count against receivables: 500 - 200.
  EXPECT_EQ(b->Total, Decimal::Inteiro(300));
  b->BaixaZero = true;
  b->Seleciona();
  EXPECT_EQ(Listados(*b), (QList<qint64>{1, 2, 3}));
  // Payables only: no receivable, the plain sum.
  b->Receitas = false;
  b->Seleciona();
  EXPECT_EQ(Listados(*b), (QList<qint64>{2, 3}));
  // With payables alone the total is positive: 200 plus the 0 of title 3, which BaixaZero still
  // keeps in the list.
  EXPECT_EQ(b->Total, Decimal::Inteiro(200));
  b->Receitas = true;
  // Asking for neither kind is an error, not an empty list.
  EXPECT_THROW(([&] { b->Receitas = b->Despesas = false; b->Seleciona(); })(), Exception);
}

// A release with a date replaces the discount in the list, 15 by 10, while one without a date
// changes nothing. The title's row takes the released value only when Baixa runs, so opening and
// closing the list leaves the table as it was.
TEST_P(WriteoffBatch, LiberacaoMostradaNaListaEGravadaSoNaBaixa) {
  Titulo(1, -1, 100, 50, 1, QStringLiteral(", VLRDESC"), QStringLiteral(", 15"));
  Titulo(2, -1, 100, 50, 1, QStringLiteral(", VLRDESC"), QStringLiteral(", 15"));
  Exec("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, VLRLIBERADO, DHLIB, REPROVADO) VALUES (1, 'TGFFIN', 29, 10, '2026-03-01 00:00:00', 'N')");
  Exec("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, VLRLIBERADO, DHLIB, REPROVADO) VALUES (2, 'TGFFIN', 29, 10, NULL, 'N')");
  auto b = Janela();
  b->PorLista = true;
  b->ListaNUFIN = {1, 2};
  b->Seleciona();
  b->queTGFFIN->First();
  // The table still holds 15 at this point; the 10 exists only in the listed row.
  EXPECT_DOUBLE_EQ(b->queTGFFIN->FieldByName(QStringLiteral("VLRDESC")).AsFloat(), 10);
  b->queTGFFIN->Next();
  EXPECT_DOUBLE_EQ(b->queTGFFIN->FieldByName(QStringLiteral("VLRDESC")).AsFloat(), 15);  // pending: unchanged
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDESC FROM TGFFIN WHERE NUFIN = 1")), 15);
  b->FechaLista();
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDESC FROM TGFFIN WHERE NUFIN = 1")), 15);
  // The list was closed just above, so it has to be read again before the write-off.
  b->Seleciona();
  b->Baixa();
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDESC FROM TGFFIN WHERE NUFIN = 1")), 10);
  // The released discount decides the value paid: 100 - 10 = 90. Title 2, its release still
  // pending, keeps the 15 and is paid at 85.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 1")), 90);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 2")), 85);
}

TEST_P(WriteoffBatch, ContaExclusivaENotaEletronicaPendente) {
  Exec("INSERT INTO TGFEMP (CODEMP, NFE, NFSE) VALUES (2, '1', 'N')");
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, NFE) VALUES (10, '2026-01-01 00:00:00', 'V', 'VENDA', 'S', 'N')");
  // Titles 1 and 2 have no note behind them, so the state of electronic invoices does not hold
  // them back.
  Titulo(1, 1, 10, 50, 1);
  Titulo(2, 1, 10, 50, 2);
  // Electronic invoices of company 2: waiting (not listed), authorised,
  // issued in contingency.
  struct {
    int nuFin;
    const char* status;
    int tpEmis;
  } notas[] = {{3, "P", 1}, {4, "A", 1}, {5, "P", 2}};
  for (const auto& n : notas) {
    Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, DTNEG, STATUSNOTA, NUMNOTA,"
                        " STATUSNFE, TPEMISNFE) VALUES (%1, 2, 10, '2026-01-01 00:00:00', 'V', 50, '2026-03-01', 'L', %1, '%2', %3)")
             .arg(n.nuFin)
             .arg(QLatin1String(n.status))
             .arg(n.tpEmis));
    // NUNOTA ties the title to the note inserted just before, which carries the same number.
    Titulo(n.nuFin, 1, 10, 50, 2, QStringLiteral(", NUNOTA"), QStringLiteral(", %1").arg(n.nuFin));
  }
  auto b = Janela();
  b->PorLista = true;
  b->ListaNUFIN = {1, 2, 3, 4, 5};
  b->Seleciona();
  // Only title 3 is missing: its note has status P with TPEMISNFE 1. Title 5 has the same status
  // but TPEMISNFE 2, and is listed.
  EXPECT_EQ(Listados(*b), (QList<qint64>{1, 2, 4, 5}));
  // An exclusive account lists only its company's titles.
  b->CodConta = 2;
  b->Seleciona();
  EXPECT_EQ(Listados(*b), (QList<qint64>{2, 4, 5}));
  b->CodEmp = 1;
  // Company 1 contradicts the account, which is exclusive to company 2; the selection is refused
  // instead of coming back empty.
  EXPECT_THROW(b->Seleciona(), Exception);
}

// Checks a list of thousands of numbers. The 100 numbers without a title are passed over without
// an error, and the count and total cover only the 2500 titles of 1.00 that exist.
TEST_P(WriteoffBatch, SelecaoGrandeDaJanelaDeMovimentacao) {
  // One transaction for the 2500 inserts spares a commit for each row; it has to be committed
  // before the selection.
  db::Transaction t(dm->dba);
  for (int n = 1; n <= 2500; ++n) Titulo(n, -1, 1);
  t.Commit();
  auto b = Janela();
  b->Receitas = false;
  b->PorLista = true;
  for (int n = 1; n <= 2600; n += 1) b->ListaNUFIN << n;  // some no longer exist
  b->Seleciona();
  EXPECT_EQ(b->Qtde, 2500);
  EXPECT_EQ(b->Total, Decimal::Inteiro(2500));
  b->RemoveTitulos({5, 6});
  EXPECT_EQ(b->Qtde, 2498);
}

// A seller's payables are credit against which the receivables of the same partner are settled.
// 100 against 30 + 50 leaves 20 to pay. 100 against 80 + 50 uses up the credit: 80 is settled
// whole, the last title only for 20, and 30 stays owed.
TEST_P(WriteoffBatch, PorVendedorCompensaAsReceitasDoProprioParceiro) {
  Exec("INSERT INTO TGFVEN (CODVEND, CODPARC) VALUES (1, 50)");
  Exec("INSERT INTO TGFVEN (CODVEND, CODPARC) VALUES (2, 50)");  // the same partner twice
  Exec("INSERT INTO TGFVEN (CODVEND, CODPARC) VALUES (3, 51)");
  struct Caso {
    QList<double> pagar, receber;
    double total, movimento;
    int recDesp;
    double restante;
  } casos[] = {{{100}, {30, 50}, 20, 20, -1, 0}, {{100}, {80, 50}, 0, 0, 1, 30}};
  int nuFin = 1;
  for (const Caso& c : casos) {
    // Keeps the first number of this case. It is always a payable, is used to find the movement,
    // and starts the range of titles checked.
    const int primeiro = nuFin;
    for (double v : c.pagar) Titulo(nuFin++, -1, v);
    for (double v : c.receber) Titulo(nuFin++, 1, v);
    auto b = Janela(true);
    b->Separada = false;
    b->PorLista = true;
    for (int n = primeiro; n < nuFin; ++n) b->ListaNUFIN << n;
    b->Seleciona();
    EXPECT_EQ(b->Total, Decimal::De(c.total));
    EXPECT_EQ(b->NaoCompensadas, Decimal::De(c.restante));
    // Partner 50 belongs to two sellers, yet each of its titles must be counted once.
    EXPECT_EQ(b->Qtde, nuFin - primeiro);
    b->Baixa();
    const QString nubco = QStringLiteral("(SELECT NUBCO FROM TGFFIN WHERE NUFIN = %1)").arg(primeiro);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRLANC FROM TGFMBC WHERE NUBCO = ") + nubco), c.movimento);
    EXPECT_EQ(Conta(QStringLiteral("SELECT RECDESP FROM TGFMBC WHERE NUBCO = ") + nubco), c.recDesp);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN >= %1 AND NUFIN < %2 AND DHBAIXA IS NOT NULL")
                        .arg(primeiro)
                        .arg(nuFin)),
              nuFin - primeiro);
    // The last receivable of 50 is split: the title itself shrinks to the 20 that was settled, and
    // the other 30 becomes a new open title.
    if (c.restante > 0) {
      EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = %1").arg(nuFin - 1)), 20);
      EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = %1").arg(nuFin - 1)), 20);
      // The remainder takes its number from the TGFNUM counter, hence above 10000, and keeps the
      // partner and the receivable side of the title it came from.
      EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN > 10000 AND DHBAIXA IS NULL AND VLRDESDOB = 30"
                                     " AND RECDESP = 1 AND CODPARC = 50")),
                1);
    }
  }
}

TEST_P(WriteoffBatch, PorVendedorParceirosNaoSeMisturam) {
  Exec("INSERT INTO TGFVEN (CODVEND, CODPARC) VALUES (1, 50)");
  Exec("INSERT INTO TGFVEN (CODVEND, CODPARC) VALUES (3, 51)");
  Titulo(1, -1, 100, 50);
  Titulo(2, 1, 40, 51);  // the other partner has no credit
  // The expression gives 50, so this receivable belongs to the partner who has the credit of 100.
  Titulo(3, 1, 40, 52 - 2);
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (60, 'NAO VENDEDOR')");
  // Partner 60 has no row in TGFVEN, so its payable is left out although the handed list names it.
  Titulo(4, -1, 100, 60);
  auto b = Janela(true);
  b->Separada = false;
  b->PorLista = true;
  b->ListaNUFIN = {1, 2, 3, 4};
  b->Seleciona();
  EXPECT_EQ(Listados(*b), (QList<qint64>{1, 3}));
  // 100 of credit less the 40 of the same partner. The 40 of partner 51 plays no part.
  EXPECT_EQ(b->Total, Decimal::Inteiro(60));
  // Receivables only: nothing left.
  b->ListaNUFIN = {2};
  b->Seleciona();
  // When no title is left the query stays closed instead of open and empty, so a caller must ask
  // Active before reading it.
  EXPECT_FALSE(b->queTGFFIN->Active());
}

// Value, discount and the difference, 3000 - 25 = 2975, are filled with dots so that each line is
// 45 wide and the amounts end in the same column.
TEST(WriteoffBatchLista, LinhasDeValoresDoReciboTem45Colunas) {
  const QStringList l = antecipacao::LinhasValores(Decimal::Inteiro(3000), Decimal::Inteiro(25));
  ASSERT_EQ(l.size(), 3);
  for (const QString& x : l) EXPECT_EQ(x.size(), 45) << x.toStdString();
  EXPECT_TRUE(l[0].startsWith(QStringLiteral("Valor ....")));
  EXPECT_TRUE(l[0].endsWith(QStringLiteral(".3.000,00")));
  EXPECT_TRUE(l[1].endsWith(QStringLiteral("..25,00")));
  EXPECT_TRUE(l[2].endsWith(QStringLiteral(".2.975,00")));
}

// Early settlement: a group of three payables of 1000.00 with fees of
// 10.00, 0.00 and 15.00.
class WriteoffBatchAntecipacao : public WriteoffBatch {
 protected:
  // A group run needs the parameter switched on, the saved preferences and the TGFABF rows. The
  // preferences name 950 for the fee titles and 900 for their write-off, codes that the tests look
  // for later.
  void SetUp() override {
    WriteoffBatch::SetUp();
    // An UPDATE, so it depends on the base data already having this parameter.
    Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'USAANTECIPBAIX'");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (950, '2026-01-01 00:00:00', 'I', 'TAXA', 'S')");
    dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("FINUPANT"),
                           {QStringLiteral("Top=950"), QStringLiteral("TipTit=4"), QStringLiteral("Natureza=10"),
                            QStringLiteral("CenCus=0"), QStringLiteral("ContaBaixa=1"), QStringLiteral("TopBaixa=900"),
                            QStringLiteral("LancBaixa=1"), QStringLiteral("HistBaixa="), QStringLiteral("Impressora=RECIBOS")});
    const double taxas[] = {10, 0, 15};
    for (int n = 1; n <= 3; ++n) {
      Titulo(n, -1, 1000);
      Exec(QStringLiteral("INSERT INTO TGFABF (NUANTECIPA, NUFIN, VLRTAXA) VALUES (7, %1, %2)").arg(n).arg(taxas[n - 1]));
    }
  }
  // Selects by group number and not by a list of titles. The separate run turns receivables off
  // and the grouped one leaves them on.
  std::unique_ptr<TBaixaAut> Grupo(bool separada) {
    auto b = Janela();
    b->Separada = separada;
    b->Receitas = !separada;
    b->NuAntecipa = 7;
    b->Seleciona();
    return b;
  }
};

TEST_P(WriteoffBatchAntecipacao, SeparadaTaxasViramReceitasBaixadasEReciboContaTudo) {
  auto b = Grupo(true);
  ASSERT_TRUE(b->ModoAntecipacao);
  ASSERT_EQ(b->Qtde, 3);
  b->Baixa();
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMBC WHERE RECDESP = -1 AND VLRLANC = 1000")), 3);
  // Two movements for three titles, because the fee of 0.00 creates neither a receivable nor a
  // movement.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMBC WHERE RECDESP = 1 AND CODTIPOPER = 900")), 2);
  // Each fee receivable is written off with its own movement of its value.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN F, TGFMBC M WHERE F.RECDESP = 1 AND F.DHBAIXA IS NOT NULL"
                                 " AND F.CODTIPOPER = 950 AND F.NUBCO = M.NUBCO AND M.VLRLANC = F.VLRDESDOB"
                                 " AND F.VLRBAIXA = F.VLRDESDOB AND F.VLRDESDOB IN (10, 15)")),
            2);
  // The two fees give four link rows, all under a single NUACERTO.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE TIPACERTO = 'N'")), 4);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(DISTINCT NUACERTO) FROM TGFFRE WHERE TIPACERTO = 'N'")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFRE F, TGFFIN T WHERE F.NUFINORIG IN (1, 3) AND F.NUFIN = T.NUFIN"
                                 " AND T.RECDESP = 1")),
            2);
  // The group is paid in full, so none of its rows remain.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFABF")), 0);
  EXPECT_EQ(b->UltimoRecibo.tipo, QStringLiteral("A ANTECIPAÇÃO DE TÍTULOS"));
  EXPECT_EQ(b->UltimoRecibo.valor, Decimal::Inteiro(3000));
  // The fees 10 + 0 + 15 show as the receipt's discount on the value of 3 x 1000.
  EXPECT_EQ(b->UltimoRecibo.desconto, Decimal::Inteiro(25));
}

// Titles are not picked out of a group; a title of the group that is not
// listed (provisional) is not paid: its fee is not charged, the receipt
// counts the two paid titles and their 10.00 of fees, and its group row
// stays for a later run.
TEST_P(WriteoffBatchAntecipacao, GrupoPagoComoListadoEReciboDoQueFoiPago) {
  auto b = Grupo(true);
  ASSERT_EQ(b->Qtde, 3);
  try {
    b->RemoveTitulos({3});
    ADD_FAILURE() << "a title removed from the group";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Antecipação de Baixa não permite selecionar títulos."));
  }
  EXPECT_EQ(b->Qtde, 3);
  // A refused removal must not have taken the title out of the list halfway.
  EXPECT_EQ(Listados(*b), (QList<qint64>{1, 2, 3}));
  for (bool separada : {true, false}) {
    SCOPED_TRACE(separada ? "separada" : "agrupada");
    Exec("DELETE FROM TGFFRE");
    Exec("DELETE FROM TGFMBC");
    // Removes the fee receivables of the previous round, which were numbered above the three
    // payables of the group.
    Exec("DELETE FROM TGFFIN WHERE NUFIN > 3");
    Exec("DELETE FROM TGFABF");
    Exec("UPDATE TGFFIN SET DHBAIXA = NULL, VLRBAIXA = 0, VLRDESDOB = 1000, NUBCO = NULL, PROVISAO = 'N', DTALTER = NULL");
    const double taxas[] = {10, 0, 15};
    for (int n = 1; n <= 3; ++n)
      Exec(QStringLiteral("INSERT INTO TGFABF (NUANTECIPA, NUFIN, VLRTAXA) VALUES (7, %1, %2)").arg(n).arg(taxas[n - 1]));
    // Has to come after the reset above, which sets PROVISAO back to 'N' on all titles.
    Exec("UPDATE TGFFIN SET PROVISAO = 'S' WHERE NUFIN = 3");
    auto g = Grupo(separada);
    ASSERT_EQ(Listados(*g), (QList<qint64>{1, 2}));
    g->Baixa();
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN IN (1, 2) AND DHBAIXA IS NOT NULL")), 2);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 3 AND DHBAIXA IS NULL")), 1);
    // One fee receivable, of 10.00; no fee of the unpaid title.
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 1")), 1);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE RECDESP = 1")), 10);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(VLRLANC) FROM TGFMBC WHERE RECDESP = 1")), 10);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFABF WHERE NUANTECIPA = 7 AND NUFIN = 3")), 1);
    // The rows of the two paid titles are gone, and only that of title 3 is left.
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFABF")), 1);
    EXPECT_EQ(g->UltimoRecibo.valor, Decimal::Inteiro(2000));
    EXPECT_EQ(g->UltimoRecibo.desconto, Decimal::Inteiro(10));
  }
}

// The grouped run makes one payment movement of 3000 and one receipt movement for the fees, 10 +
// 15 = 25. The fees are not netted against the payment.
TEST_P(WriteoffBatchAntecipacao, AgrupadaUmMovimentoDasTaxas) {
  auto b = Grupo(false);
  b->Baixa();
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 2);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRLANC FROM TGFMBC WHERE RECDESP = -1")), 3000);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRLANC FROM TGFMBC WHERE RECDESP = 1")), 25);
  // Both fee receivables point to that same receipt movement.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN F, TGFMBC M WHERE F.RECDESP = 1 AND F.NUBCO = M.NUBCO"
                                 " AND M.RECDESP = 1")),
            2);
}

TEST_P(WriteoffBatchAntecipacao, RecusasDoGrupo) {
  // Chosen by partner only: listed, but not paid.
  auto b = Janela();
  b->ParceiroAntecipa = 50;
  b->Seleciona();
  EXPECT_EQ(b->Qtde, 3);
  // A partner alone is enough to list the group's titles, but not to pay them: the run has no
  // group number set.
  EXPECT_THROW(b->Baixa(), Exception);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL")), 0);
  // An ordinary run refuses a title of the group.
  auto o = Janela();
  o->PorLista = true;
  o->ListaNUFIN = {1};
  o->Seleciona();
  try {
    o->Baixa();
    FAIL();
  } catch (const Exception& e) {
    // The message names the group the title belongs to, so the user knows where it has to be paid.
    EXPECT_TRUE(e.Message().contains(QStringLiteral("Esse título pertence a Antecipação de Baixa número 7"))) << e.Message().toStdString();
  }
  // Incomplete preferences refuse the run, nothing written.
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("FINUPANT"), {QStringLiteral("Top=950")});
  auto g = Grupo(true);
  // Listing worked with only the Top preference left; the missing ones are noticed in Baixa,
  // before any movement is written.
  EXPECT_THROW(g->Baixa(), Exception);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
  // A group with a title written off can no longer be listed.
  Exec("UPDATE TGFFIN SET DHBAIXA = '2026-03-02' WHERE NUFIN = 2");
  // The exception comes from the Seleciona call inside Grupo. This step is last because it spoils
  // the group for any further run.
  EXPECT_THROW(Grupo(true), Exception);
}

// gtest ties parameters to one fixture class and a derived class does not inherit them, so each of
// the three fixtures needs its own line. The WriteoffBatchLista tests are plain TEST cases and
// need none.
DV_DB_TEST_SUITE(WriteoffBatch);
DV_DB_TEST_SUITE(WriteoffBatchAntecipacao);
DV_DB_TEST_SUITE(WriteoffBatchMensal);

}  // namespace baixaAutomaticaTest
