// Stock of the commercial module: the stock check of an item under its
// product's rule, the stock effect and lot status of an item, stock at a date
// and movement in a period, lens lots, the release lookup, the note helpers
// and the local product table.
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include "base/security/frmSolicitLibLimite.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/StoredProc.h"
#include "platform/os/DateTime.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Modal.h"

namespace {

using EstBinds = QList<QPair<QString, db::BoundValue>>;
// Bound values carry their field type next to the value, which also lets a null be bound with a
// definite type, as Nota does.
db::BoundValue EstI(qint64 v) { return {v, db::FieldType::Integer}; }
db::BoundValue EstS(const QString& v) { return {v, db::FieldType::String}; }
db::BoundValue EstD(const QDate& d) { return {d, db::FieldType::Date}; }
// Top writes this moment as DHALTER and Nota writes it as DHTIPOPER. The two must stay equal, or a
// note would no longer point at its operation row.
const QDateTime kEstDhTop(QDate(2020, 1, 1), QTime(0, 0));

// Base data for the stock tests: location 3, group 10 and product 5 belonging to that group. The
// helpers below fix product 5, so a test varies only company, location, lot, partner and
// quantities. No stock row is created here, because some tests depend on its absence.
class EstoqueBase : public DmTSITest {
 protected:
  // The base SetUp comes first since Exec needs dm, and est is created last, on top of that same
  // dm and with the base rows already in place.
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TGFLOC (CODLOCAL, DESCRLOCAL) VALUES (3, 'DEPOSITO')");
    Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, VALEST) VALUES (10, 'FERRAGENS', 'E')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, ATIVO) VALUES (5, 'PARAFUSO', 10, 'S')");
    est = std::make_unique<TDmEstComercial>(*dm);
  }
  // The module was built on *dm, so it is released before the base class takes dm down.
  void TearDown() override {
    est.reset();
    DmTSITest::TearDown();
  }
  void Exec(const char* sql, const EstBinds& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  QVariant Valor(const char* sql, const EstBinds& p = {}) { return dm->dba.SelectValue(QString::fromUtf8(sql), p); }
  // The stock rule belongs to the product group. Changing it for group 10 changes how product 5 is
  // checked from then on, until the next Regra call.
  void Regra(const char* valEst) {
    Exec("UPDATE TGFGRU SET VALEST = :V WHERE CODGRUPOPROD = 10", {{"V", EstS(QString::fromLatin1(valEst))}});
  }
  // Adds one stock row of product 5. What counts as available is estoque minus reservado, so
  // Estoque(1, 12, 2) leaves 10. The blank lot is stored as one space, and a codParc other than 0
  // marks goods held for that partner.
  void Estoque(int codEmp, double estoque, double reservado = 0, int codLocal = 3, const char* controle = " ",
               int codParc = 0) {
    Exec("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO) "
         "VALUES (:E, 5, :L, :C, :P, :Q, :R)",
         {{"E", EstI(codEmp)}, {"L", EstI(codLocal)}, {"C", EstS(QString::fromLatin1(controle))}, {"P", EstI(codParc)},
          {"Q", {estoque, db::FieldType::Float}}, {"R", {reservado, db::FieldType::Float}}});
  }
  // Creates an operation with just its code, date and movement type. Tests that need another
  // column set it with an UPDATE afterwards.
  void Top(int codTop, const char* tipMov) {
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV) VALUES (:T, :D, :M)",
         {{"T", EstI(codTop)}, {"D", {kEstDhTop, db::FieldType::DateTime}}, {"M", EstS(QString::fromLatin1(tipMov))}});
  }
  // The operation must have been created by Top with the same code. A codEmpNegoc of 0 and an
  // invalid dtEntSai are stored as NULL, so the default note has neither a second company nor an
  // entry or exit date.
  void Nota(qint64 nuNota, int codTop, const char* tipMov, int codEmp = 1, int codEmpNegoc = 0, int codParc = 0,
            QDate dtNeg = QDate(2024, 5, 10), QDate dtEntSai = QDate()) {
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODEMPNEGOC, CODPARC, CODTIPOPER, DHTIPOPER, TIPMOV, DTNEG, DTENTSAI) "
         "VALUES (:N, :E, :EN, :P, :T, :D, :M, :DN, :DE)",
         {{"N", EstI(nuNota)}, {"E", EstI(codEmp)}, {"EN", codEmpNegoc ? EstI(codEmpNegoc) : db::BoundValue{QVariant(), db::FieldType::Integer}},
          {"P", EstI(codParc)}, {"T", EstI(codTop)}, {"D", {kEstDhTop, db::FieldType::DateTime}},
          {"M", EstS(QString::fromLatin1(tipMov))}, {"DN", EstD(dtNeg)},
          {"DE", dtEntSai.isValid() ? EstD(dtEntSai) : db::BoundValue{QVariant(), db::FieldType::Date}}});
  }
  // The insert selects from TGFCAB, so the item takes its company from the note. Without that note
  // the SELECT finds nothing and no item is written, with no error, so call Nota first.
  void Item(qint64 nuNota, int seq, double qtd, int atualEstoque = 0, const char* reserva = "N", int codLocal = 3,
            const char* controle = " ", const char* terceiros = "N", const char* atualEstTerc = "N") {
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, ATUALESTOQUE, "
         "RESERVA, TERCEIROS, ATUALESTTERC) SELECT NUNOTA, :S, CODEMP, 5, :L, :C, :Q, :A, :R, :T, :AT FROM TGFCAB "
         "WHERE NUNOTA = :N",
         {{"N", EstI(nuNota)}, {"S", EstI(seq)}, {"L", EstI(codLocal)}, {"C", EstS(QString::fromLatin1(controle))},
          {"Q", {qtd, db::FieldType::Float}}, {"A", EstI(atualEstoque)}, {"R", EstS(QString::fromLatin1(reserva))},
          {"T", EstS(QString::fromLatin1(terceiros))}, {"AT", EstS(QString::fromLatin1(atualEstTerc))}});
  }
  // An open title of the note.
  void Titulo(int nuFin, qint64 nuNota) {
    // The title is written without settlement, renegotiation or bank number, the things a test
    // sets later when it wants a title that blocks deletion.
    Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, NUNOTA, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB) "
         "VALUES (:F, 1, :N, 1, 0, :D, :D, :DH, 10)",
         {{"F", EstI(nuFin)}, {"N", EstI(nuNota)}, {"D", EstD(QDate(2024, 5, 10))},
          {"DH", {QDateTime(QDate(2024, 5, 10), QTime(8, 0)), db::FieldType::DateTime}}});
  }
  // The message of the stock check of 5 (company 1, location 3) on the note.
  QString Valida(qint64 nuNota, double qtd, const QString& controle = QString(), bool pede = false,
                 bool segunda = false, int seq = 1, int codLocal = 3) {
    // Company 1 and product 5 are fixed. The result is the text of the error raised, or an empty
    // string when the check accepts, which is why tests compare with QString() for success.
    return dvtest::MensagemDe(
        [&] { est->ValidaEstoque(nuNota, seq, 1, 5, codLocal, controle, QString(), qtd, pede, segunda); });
  }
  std::unique_ptr<TDmEstComercial> est;
};

// The common tail of the refusal texts, with bare carriage returns as line breaks. It fits only
// checks of company 1, product 5 and location 3.
const QString kEstDetalhe = QStringLiteral("\rEmpresa: 1\rProduto: 5-PARAFUSO\rLocal: 3\r");

// ---- the stock check --------------------------------------------------------------------

class EstoquePricingE2E : public EstoqueBase {
 protected:
  // Note 1000, of type "V", is the ordinary sale that most tests below check against.
  void SetUp() override {
    EstoqueBase::SetUp();
    Top(100, "V");
    Nota(1000, 100, "V");
  }
};

// One stock situation is checked under the different group rules. The quantities lie exactly on
// and just beyond the 10 available, so a wrong comparison sign shows up.
TEST_P(EstoquePricingE2E, StockRuleDecisionTable) {
  Estoque(1, 12, 2);  // 10 available
  struct Caso {
    const char* regra;
    double qtd;
    const char* erro;  // "" when accepted
  };
  const Caso casos[] = {
      {"N", 1000, ""},
      {"E", 10, ""},   // exactly what is available
      {"E", -10, ""},  // a return is compared by its size
      {"E", 10.5, "Estoque insuficiente."},
      {"E", -10.5, "Estoque insuficiente."},
      {"L", 10, ""},
      {"A", 11, ""},  // a release is not asked for: accepted
      {"S", 11, "Estoque insuficiente."},  // not a transfer
      {"G", 11, "Estoque insuficiente."},
  };
  // The rule is stored anew before each check on the same est, so a rule remembered from the
  // previous case would show as a wrong result.
  for (const Caso& c : casos) {
    Regra(c.regra);
    // An accepted case must give an empty text, so the detail is appended only when an error is
    // expected.
    const QString esperado = *c.erro ? QString::fromUtf8(c.erro) + kEstDetalhe : QString();
    EXPECT_EQ(Valida(1000, c.qtd), esperado) << c.regra << " " << c.qtd;
  }
  // The lot line joins the detail when the item has a lot.
  Regra("E");
  // One piece is asked and 10 are available, but those are in the blank lot. Lot L7 has none, so
  // the check refuses and names the lot.
  EXPECT_EQ(Valida(1000, 1, QStringLiteral("L7")),
            QStringLiteral("Estoque insuficiente.") + kEstDetalhe + QStringLiteral("Controle: L7\r"));
}

// The quantity is 0 and the rule is "N", which accepts even 1000 pieces elsewhere. A refusal here
// can therefore come only from the missing stock row or from the inactive product.
TEST_P(EstoquePricingE2E, InactiveOrStocklessProductIsRefusedEvenForZero) {
  const QString esperado = QStringLiteral("Inativo ou inexistente na tabela de Estoque.") + kEstDetalhe;
  Regra("N");
  EXPECT_EQ(Valida(1000, 0), esperado) << "no stock row at all";
  // With a stock row present the same call passes, which shows that the first refusal was about
  // the row and not about the quantity.
  Estoque(1, 50);
  EXPECT_EQ(Valida(1000, 0), QString());
  Exec("UPDATE TGFPRO SET ATIVO = 'N' WHERE CODPROD = 5");
  EXPECT_EQ(Valida(1000, 0), esperado);
  EXPECT_EQ(dvtest::MensagemDe([&] { est->ValidaEstoque(1000, 1, 1, 5, 0, QString(), QString(), 0, false, true); }),
            QStringLiteral("Inativo ou inexistente na tabela de Estoque.\rEmpresa: 1\rProduto: 5-PARAFUSO\r"))
      << "no location line for location 0";
}

// One shortage is followed through its states: request written, request not kept, released,
// rejected. The TSILIB row written by the first check is reused by the later steps, so they must
// run in this order.
TEST_P(EstoquePricingE2E, ShortageUnderReleaseRuleAsksEventTenAndWaits) {
  Estoque(1, 4);
  Regra("A");
  // The dialog is modal and blocks the check, so the code that presses OK has to be in place
  // before the check is called.
  auto ok = dvtest::QuandoModal<TfrmSolicitLibLimite>([](TfrmSolicitLibLimite& d) { d.btnOKClick(); });
  EXPECT_EQ(Valida(1000, 10, QString(), true), QStringLiteral("Aguardando liberação.") + kEstDetalhe);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TSILIB").toInt(), 1);
  // The request is expected with event 10 and for table TGFCAB, the note rather than the item
  // table.
  EXPECT_EQ(Valor("SELECT EVENTO FROM TSILIB").toInt(), 10);
  EXPECT_EQ(Valor("SELECT TABELA FROM TSILIB").toString(), QStringLiteral("TGFCAB"));
  // 10 pieces are asked and 4 are in stock, so the request is for 6 and not for 10.
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRATUAL FROM TSILIB").toDouble(), 6) << "the missing quantity";

  // Without releases kept in TSILIB the same shortage is plainly refused.
  dm->ChavesDV.LiberacaoEmTSILIB = false;
  auto ok2 = dvtest::QuandoModal<TfrmSolicitLibLimite>([](TfrmSolicitLibLimite& d) { d.btnOKClick(); });
  EXPECT_EQ(Valida(1000, 10, QString(), true), QStringLiteral("Estoque insuficiente.") + kEstDetalhe);

  // Once released for the missing quantity the item passes.
  Exec("UPDATE TSILIB SET VLRLIBERADO = 6, DHLIB = :D, CODUSULIB = 1", {{"D", {QDateTime::currentDateTime(), db::FieldType::DateTime}}});
  // A release of 6 covers the missing 6. LiberacaoEmTSILIB is still false from the step before,
  // and the released row is honoured all the same.
  EXPECT_EQ(Valida(1000, 10, QString(), true), QString());

  // The invoicing variant stops silently, a rejected request included.
  Exec("UPDATE TSILIB SET REPROVADO = 'S'");
  // The two calls differ in the last argument: with true the rejection ends in an EAbort, with
  // false it gives a message for the user.
  EXPECT_THROW(est->ValidaEstoque(1000, 1, 1, 5, 3, QString(), QString(), 10, true, true), EAbort);
  EXPECT_EQ(Valida(1000, 10, QString(), true), QStringLiteral("Solicitação de Liberação reprovada."));
}

TEST_P(EstoquePricingE2E, TransferInsideSummingGroupPassesWhereSaleFails) {
  // EMPSOMA decides which companies sum their stock: company 2 joins group 1, while company 3 has
  // a group of its own.
  Exec("INSERT INTO TGFEMP (CODEMP, EMPSOMA) VALUES (2, 1)");
  Exec("INSERT INTO TGFEMP (CODEMP, EMPSOMA) VALUES (3, 3)");
  Estoque(1, 2);
  Regra("S");
  Top(200, "T");
  Nota(2000, 200, "T", 1, 2);
  // A transfer is stored as a pair of rows with opposite sequences, 1 and -1. The check compares
  // their locations further down.
  Item(2000, 1, 5);
  Item(2000, -1, 5);
  // Only 2 pieces are in stock and 5 are asked. The transfer passes because the goods stay within
  // the companies whose stock is summed.
  EXPECT_EQ(Valida(2000, 5), QString());
  EXPECT_EQ(Valida(1000, 5), QStringLiteral("Estoque insuficiente.") + kEstDetalhe) << "a sale of the same stock";
  // The pair of the item leaves from two locations.
  Exec("UPDATE TGFITE SET CODLOCALORIG = 4 WHERE NUNOTA = 2000 AND SEQUENCIA = -1");
  EXPECT_EQ(Valida(2000, 5), QStringLiteral("Estoque insuficiente.") + kEstDetalhe);
  // A transfer to a company of another group.
  Nota(2001, 200, "T", 1, 3);
  Item(2001, 1, 5);
  EXPECT_EQ(Valida(2001, 5), QStringLiteral("Estoque insuficiente.") + kEstDetalhe);
  // Every company: only a location that is not kept apart.
  Regra("G");
  // Under "G" the same transfer to company 3 passes, since the group no longer matters.
  EXPECT_EQ(Valida(2001, 5), QString());
  // VALESTINDEP = 'S' on the location takes that exemption away, and the shortage counts again.
  Exec("UPDATE TGFLOC SET VALESTINDEP = 'S' WHERE CODLOCAL = 3");
  EXPECT_EQ(Valida(2001, 5), QStringLiteral("Estoque insuficiente.") + kEstDetalhe);
}

TEST_P(EstoquePricingE2E, InvoicingVariantAcceptsAllCompaniesRuleWhateverTheStock) {
  // A row with zero stock is still needed: with no row at all the check would refuse the product
  // as missing from stock.
  Estoque(1, 0);
  Regra("G");
  // 100 pieces pass against a stock of 0 because the last argument selects the invoicing variant
  // and the rule is "G". With rule "E" the same call below still compares quantities.
  EXPECT_EQ(Valida(1000, 100, QString(), false, true), QString());
  Regra("E");
  EXPECT_EQ(Valida(1000, 100, QString(), false, true), QStringLiteral("Estoque insuficiente.") + kEstDetalhe);
}

TEST_P(EstoquePricingE2E, BlankLotChecksEveryLotWhenTheOperationReservesWithoutLot) {
  // The 10 pieces are in lot L1 and the blank lot has none, so the result depends on whether a
  // blank lot stands for itself or for the lots together.
  Estoque(1, 10, 0, 3, "L1");
  Top(300, "V");
  Exec("UPDATE TGFTOP SET RESERVASEMLOTE = 'S' WHERE CODTIPOPER = 300");
  Nota(3000, 300, "V");
  // Note 3000 is of operation 300, which has RESERVASEMLOTE = 'S', so the 10 pieces of L1 cover
  // the 5 asked.
  EXPECT_EQ(Valida(3000, 5), QString());
  EXPECT_EQ(Valida(1000, 5), QStringLiteral("Estoque insuficiente.") + kEstDetalhe) << "only the blank lot counts";
}

// The stored procedure is called directly here, without ValidaEstoque, so the quantity each rule
// counts can be seen as a number instead of only as accepted or refused.
TEST_P(EstoquePricingE2E, AvailableQuantityByRule) {
  Exec("INSERT INTO TGFEMP (CODEMP, EMPSOMA) VALUES (2, 1)");
  Exec("INSERT INTO TGFEMP (CODEMP) VALUES (4)");
  Estoque(1, 10, 1);        // company 1, location 3
  Estoque(1, 5, 0, 8);      // company 1, location 8
  Estoque(2, 7);            // same summing group
  Estoque(4, 20);           // another company
  Estoque(1, 100, 0, 3, " ", 77);  // held for a partner: never counted
  // Calls the procedure for company 1, product 5 and location 3, and returns the available
  // quantity. The optional pointer also receives the rule the procedure found for the product.
  auto disponivel = [&](const char* controle, const char* statusLote, QString* regra = nullptr) {
    db::StoredProc stp(nullptr, &dm->dba);
    stp.StoredProcName = QStringLiteral("STP_VALIDA_ESTOQUE312");
    stp.Params.CreateParam(QStringLiteral("P_CODEMP")).SetAsInteger(1);
    stp.Params.CreateParam(QStringLiteral("P_CODPROD")).SetAsInteger(5);
    stp.Params.CreateParam(QStringLiteral("P_CODLOCALORIG")).SetAsInteger(3);
    stp.Params.CreateParam(QStringLiteral("P_CONTROLE")).SetAsString(QString::fromLatin1(controle));
    stp.Params.CreateParam(QStringLiteral("P_STATUSLOTE")).SetAsString(QString::fromLatin1(statusLote));
    stp.ExecProc();
    // P_VALEST and P_QUANTEST are not created above as inputs; they are results and can be read
    // only after ExecProc.
    if (regra) *regra = stp.ParamByName(QStringLiteral("P_VALEST")).AsString();
    return stp.ParamByName(QStringLiteral("P_QUANTEST")).AsFloat();
  };
  // Rule "L" counts location 3 alone: 10 - 1 = 9. "E", "A" and "N" add the 5 of location 8, giving
  // 14. "S" adds the 7 of company 2, giving 21, and "G" also the 20 of company 4, giving 41.
  const QList<QPair<const char*, double>> casos{{"E", 14}, {"A", 14}, {"N", 14}, {"L", 9}, {"S", 21}, {"G", 41}};
  for (const auto& c : casos) {
    Regra(c.first);
    QString regra;
    EXPECT_DOUBLE_EQ(disponivel("[TODOS]", "N", &regra), c.second) << c.first;
    EXPECT_EQ(regra, QString::fromLatin1(c.first));
  }
  // By lot and by lot status.
  Regra("L");
  Exec("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, STATUSLOTE, ESTOQUE, RESERVADO) "
       "VALUES (1, 5, 3, 'L1', 0, 'Q', 6, 0)");
  // Lot L1 adds its 6 to the 9 of the blank lot, giving 15. Status "N" therefore does not filter,
  // while "Q" on the next line leaves only the 6.
  EXPECT_DOUBLE_EQ(disponivel("[TODOS]", "N"), 15);
  EXPECT_DOUBLE_EQ(disponivel("[TODOS]", "Q"), 6);
  EXPECT_DOUBLE_EQ(disponivel(" ", "N"), 9);
  EXPECT_DOUBLE_EQ(disponivel("L1", "N"), 6);
}

// ---- releases ---------------------------------------------------------------------------

TEST_P(EstoquePricingE2E, ComplementaryNoteIsReleasedWithoutReadingRequests) {
  Top(400, "V");
  // COMPLEMENTO = 'S' on the operation is what makes note 4000 complementary; the note itself
  // carries no mark.
  Exec("UPDATE TGFTOP SET COMPLEMENTO = 'S' WHERE CODTIPOPER = 400");
  Nota(4000, 400, "V");
  // A rejected request of the note would raise if it were read.
  Exec("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, REPROVADO, VLRLIBERADO) "
       "VALUES (4000, 'TGFCAB', 10, 1, 'S', 0)");
  // The released value comes back through this argument. It is expected to be the 250 asked,
  // although the stored request has 0 released.
  double liberado = 0;
  EXPECT_TRUE(est->VerificaLiberacao(4000, 10, liberado, 250, 0, QStringLiteral("Est"), 1, QString(), true));
  EXPECT_DOUBLE_EQ(liberado, 250);
}

TEST_P(EstoquePricingE2E, OrderReleaseObservationCountsOnlyOnAnApprovedRow) {
  // The row carries the observation but neither DHLIB nor CODUSULIB, so nobody has approved it
  // yet.
  Exec("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, VLRLIBERADO, OBSERVACAO, REPROVADO) "
       "VALUES (1000, 'TGFITE', 27, 1, 0, 'VORDALINE - LIBERADO NO PEDIDO', 'N')");
  // The counter separates the two calls: the first must open the request dialog once, the second
  // must not open it again.
  int dialogos = 0;
  auto ok = dvtest::QuandoModal<TfrmSolicitLibLimite>([&](TfrmSolicitLibLimite& d) {
    ++dialogos;
    d.btnOKClick();
  });
  double liberado = 0;
  EXPECT_FALSE(est->VerificaLiberacao(1000, 27, liberado, 80, 50, QStringLiteral("Desc"), 1, QString(), true));
  EXPECT_EQ(dialogos, 1) << "the observation alone releases nothing: the request is asked";

  Exec("UPDATE TSILIB SET DHLIB = :D, CODUSULIB = 1", {{"D", {QDateTime::currentDateTime(), db::FieldType::DateTime}}});
  // Reset so that the 80 checked below must come from the second call.
  liberado = 0;
  EXPECT_TRUE(est->VerificaLiberacao(1000, 27, liberado, 80, 50, QStringLiteral("Desc"), 1, QString(), true));
  // VLRLIBERADO in the row is still 0. The 80 is the amount asked for, granted because an approved
  // row carries the observation.
  EXPECT_DOUBLE_EQ(liberado, 80);
  EXPECT_EQ(dialogos, 1);
}

// ---- note helpers ------------------------------------------------------------------------

TEST_P(EstoquePricingE2E, NoteWithMovedTitleKeepsEveryRow) {
  Item(1000, 1, 2);
  // Each assignment alone makes a title count as moved: a settlement date, a settled value, a
  // renegotiation number or a bank number.
  const char* movidos[] = {"DHBAIXA = '2024-05-11 10:00:00'", "VLRBAIXA = 10", "NURENEG = 9", "NOSSONUM = '123'"};
  for (const char* m : movidos) {
    // Each round starts with two new open titles, so that the change of the round before cannot
    // cause the refusal. Only title 2 is changed: one moved title is enough to protect the whole
    // note.
    Exec("DELETE FROM TGFFIN");
    Titulo(1, 1000);
    Titulo(2, 1000);
    Exec(QStringLiteral("UPDATE TGFFIN SET %1 WHERE NUFIN = 2").arg(QLatin1String(m)).toUtf8().constData());
    EXPECT_EQ(dvtest::MensagemDe([&] { est->ExcluiItensFinanceiro(1000); }),
              QStringLiteral("Nota possui títulos baixados, renegociados ou com boleto."))
        << m;
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 2) << m;
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE").toInt(), 1) << m;
    // DTALTER must still be empty: a refused deletion leaves no trace on the note either.
    EXPECT_TRUE(Valor("SELECT DTALTER FROM TGFCAB WHERE NUNOTA = 1000").isNull()) << m;
  }
  // Open titles go with the items, and the note is marked as changed.
  Exec("UPDATE TGFFIN SET DHBAIXA = NULL, VLRBAIXA = 0, NURENEG = NULL, NOSSONUM = NULL");
  // The titles from the last round are reset and not recreated, so this call succeeds on the very
  // rows that were refused before.
  est->ExcluiItensFinanceiro(1000);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE").toInt(), 0);
  EXPECT_FALSE(Valor("SELECT DTALTER FROM TGFCAB WHERE NUNOTA = 1000").isNull());
}

// The deletion must work inside a transaction that is already open and leave its end to the
// caller. The rollback brings both rows back, which would fail if the method had committed by
// itself.
TEST_P(EstoquePricingE2E, NoteDeletionJoinsTheCallersTransaction) {
  Item(1000, 1, 2);
  Titulo(1, 1000);
  const db::TransactionTicket tChamador = dm->dba.StartTransaction();
  est->ExcluiItensFinanceiro(1000);
  EXPECT_TRUE(dm->dba.InTransaction()) << "the caller's transaction stays open";
  dm->dba.Rollback(tChamador);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 1);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE").toInt(), 1);
}

TEST_P(EstoquePricingE2E, FreightInvoiceOfOrderIsDeletedWholeOrRefused) {
  Top(500, "C");
  Nota(5000, 500, "C");
  Item(5000, 1, 1);
  // This row ties item 1 of note 5000 to item 1 of order 1000. The deletion below is given the
  // order, not note 5000, so the link is its way to the invoice.
  Exec("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (5000, 1, 1000, 1)");
  // Number 77, value 150.50 and the issue date are what the later calls pass to identify the
  // invoice.
  Exec("INSERT INTO TGFNCT (NUNOTA, NUMERO, SERIE, DTEMISSAO, VLRNOTA) VALUES (5000, 77, '1', :D, 150.5)",
       {{"D", EstD(QDate(2024, 5, 9))}});
  Titulo(1, 5000);
  // The bank number blocks the title, so the whole invoice must survive the first attempt.
  Exec("UPDATE TGFFIN SET NOSSONUM = '999' WHERE NUFIN = 1");
  const TDateTime emissao = os::EncodeDate(2024, 5, 9);
  EXPECT_EQ(dvtest::MensagemDe([&] { est->ExcluiFaturaFrete(1000, 77, 150.5, emissao); }),
            QStringLiteral("Nota possui títulos baixados, renegociados ou com boleto."));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 5000").toInt(), 1);
  Exec("UPDATE TGFFIN SET NOSSONUM = NULL");
  // Number 78 matches no invoice of the order. The call returns without an error and deletes
  // nothing, so a caller cannot tell this from a deletion.
  est->ExcluiFaturaFrete(1000, 78, 150.5, emissao);  // another invoice number: nothing
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 5000").toInt(), 1);
  est->ExcluiFaturaFrete(1000, 77, 150.5, emissao);
  // The invoice has to vanish from the five tables, links and invoice data included, so that no
  // row of note 5000 is left behind.
  for (const char* t : {"TGFCAB", "TGFITE", "TGFFIN", "TGFVAR", "TGFNCT"})
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NUNOTA = 5000").arg(QLatin1String(t)).toUtf8().constData())
                  .toInt(),
              0)
        << t;
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 1000").toInt(), 1) << "the order stays";
}

TEST_P(EstoquePricingE2E, NoteTaxValuesByKind) {
  // The method takes only the tax and the kind; the note is read from this property, which must be
  // set first.
  est->NotaImpostos = 1000;
  struct Caso {
    const char* tipo;
    qint64 esperado;
  };
  EXPECT_EQ(est->ValorImpostoNota(7, QStringLiteral("V")), 0) << "no rows";
  // A value of 5 over a base of 0 would mean dividing by zero when the rate is asked, and the
  // expected answer is 0.
  Exec("INSERT INTO TGFIMN (NUNOTA, SEQUENCIA, CODIMP, BASE, VALOR) VALUES (1000, 1, 7, 0, 5)");
  EXPECT_EQ(est->ValorImpostoNota(7, QStringLiteral("A")), 0) << "a rate over a zero base";
  Exec("INSERT INTO TGFIMN (NUNOTA, SEQUENCIA, CODIMP, BASE, VALOR) VALUES (1000, 2, 7, 300, 10)");
  // Tax 8 has large values, so if its row were summed by mistake the results would differ clearly.
  Exec("INSERT INTO TGFIMN (NUNOTA, SEQUENCIA, CODIMP, BASE, VALOR) VALUES (1000, 3, 8, 999, 99)");
  // Results are integers scaled by 10000. The base is 0 + 300, giving 3000000, and the value 5 +
  // 10 = 15, giving 150000. The rate is 15 / 300 = 5 percent, giving 50000. An unknown kind gives
  // 0.
  for (const Caso& c : {Caso{"B", 3000000}, Caso{"V", 150000}, Caso{"A", 50000}, Caso{"X", 0}})
    EXPECT_EQ(est->ValorImpostoNota(7, QString::fromLatin1(c.tipo)), c.esperado) << c.tipo;
}

TEST_P(EstoquePricingE2E, ItemTotalRoundsOrTruncates) {
  // 3 x 1.335 is 4.005, exactly between two cents, so rounding gives 4.01 and truncating 4.00. A
  // value like this has no exact binary form, which makes it a good probe for the rounding method.
  EXPECT_DOUBLE_EQ(est->CalculaValorTotal(true, 3, 1.335), 4.01);
  dm->ChavesDV.TruncaTotalItem = true;
  EXPECT_DOUBLE_EQ(est->CalculaValorTotal(true, 3, 1.335), 4.0);
  // With false as the first argument the total is rounded even though TruncaTotalItem is on, so
  // truncation needs both.
  EXPECT_DOUBLE_EQ(est->CalculaValorTotal(false, 3, 1.335), 4.01);
}

TEST_P(EstoquePricingE2E, OpticalStepIsRecordedOncePerOrder) {
  // The calls pass the sequence 2, while TGFSTA stores the step code 4 found through SEQOTICA.
  Exec("INSERT INTO TGFETA (CODETAPA, DESCRETAPA, SEQOTICA) VALUES (4, 'SURFACAGEM', 2)");
  est->RegistraEtapaOtica(1000, 1001, 2);
  // Same order and same step with another note: no second row is added, and the check below shows
  // that the first note, 1001, is kept.
  est->RegistraEtapaOtica(1000, 1002, 2);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFSTA").toInt(), 1);
  EXPECT_EQ(Valor("SELECT NUNOTA FROM TGFSTA WHERE NUNOTAORIG = 1000 AND CODETAPA = 4").toInt(), 1001);
  est->RegistraEtapaOtica(1000, 1003, 9);  // no step for the sequence: step 0
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFSTA WHERE CODETAPA = 0").toInt(), 1);
}

TEST_P(EstoquePricingE2E, ReleasesAskedByParameterOrProductGroup) {
  // Neither source is set yet. The test then switches on the group, switches it off and sets the
  // parameter, so each source is seen to be sufficient alone.
  EXPECT_FALSE(est->PedeLiberacao());
  Exec("UPDATE TGFGRU SET PEDIRLIB = 'S' WHERE CODGRUPOPROD = 10");
  EXPECT_TRUE(est->PedeLiberacao());
  // The group mark is removed first; otherwise the last check would pass without the parameter.
  Exec("UPDATE TGFGRU SET PEDIRLIB = 'N'");
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('ACEITACSENHA', 0, 'L', 'S')");
  EXPECT_TRUE(est->PedeLiberacao());
}

TEST_P(EstoquePricingE2E, SmallNoteHelpers) {
  Exec("INSERT INTO TGFITE_EXC (NUNOTA, SEQUENCIA, CODPROD) VALUES (1000, 2, 5)");
  // Sequence 3 is the control row: marking sequence 2 must not put the user on it.
  Exec("INSERT INTO TGFITE_EXC (NUNOTA, SEQUENCIA, CODPROD) VALUES (1000, 3, 5)");
  dm->CodUsuLogado = 7;
  est->MarcaUsuarioItemExcluido(1000, 2);
  EXPECT_EQ(Valor("SELECT CODUSU FROM TGFITE_EXC WHERE SEQUENCIA = 2").toInt(), 7);
  EXPECT_TRUE(Valor("SELECT CODUSU FROM TGFITE_EXC WHERE SEQUENCIA = 3").isNull());

  Item(1000, 1, 2);
  EXPECT_FALSE(est->TemEntrega(1000, 1));
  // The first delivery row has quantity 0 and the second quantity 1, so the item counts as
  // delivered even though one of its rows delivered nothing.
  Exec("INSERT INTO TGFDTP (NUNOTA, SEQUENCIA, SEQENTREGA, QTDENTREGUE) VALUES (1000, 1, 1, 0)");
  Exec("INSERT INTO TGFDTP (NUNOTA, SEQUENCIA, SEQENTREGA, QTDENTREGUE) VALUES (1000, 1, 2, 1)");
  EXPECT_TRUE(est->TemEntrega(1000, 1));
  EXPECT_FALSE(est->TemCaixas(1000, 0));
  Exec("INSERT INTO TGFICX (NUNOTA, SEQUENCIA, NROCAIXA, PESO) VALUES (1000, 2, 1, 3.5)");
  EXPECT_FALSE(est->TemCaixas(1000, 0)) << "the open query is kept while the keys do not change";
  // Changing the sequence from 0 to 2 makes the query run again, and only now is the box inserted
  // above seen. Code that adds boxes cannot count on a repeated call with the same keys.
  EXPECT_TRUE(est->TemCaixas(1000, 2));
  EXPECT_FALSE(est->TemCaixas(1000, 1));
  // Sequence 0 asks about the whole note, so the box of item 2 is found although item 1 has none.
  EXPECT_TRUE(est->TemCaixas(1000, 0));
  EXPECT_FALSE(est->EhNFComplementar(1000));
  EXPECT_FALSE(est->UsaTabelasErr());
}

// ---- stock effect and lot status of an item ------------------------------------------------

TEST_P(EstoquePricingE2E, StockEffectOfItemFromItsOperation) {
  // The method works on the current records of three datasets, so in-memory tables are enough for
  // operation, item and note header. The database is still needed for the stock held at the
  // partner.
  db::MemoryTable top, item, cab;
  top.FieldDefs = {{QStringLiteral("ATUALEST"), db::FieldType::String},
                   {QStringLiteral("ADIARATUALEST"), db::FieldType::String},
                   {QStringLiteral("ATUALESTMP"), db::FieldType::Integer},
                   {QStringLiteral("ATUALESTTERC"), db::FieldType::String}};
  item.FieldDefs = {{QStringLiteral("RESERVA"), db::FieldType::String},
                    {QStringLiteral("ATUALESTOQUE"), db::FieldType::Integer},
                    {QStringLiteral("TERCEIROS"), db::FieldType::String},
                    {QStringLiteral("ATUALESTTERC"), db::FieldType::String},
                    {QStringLiteral("STATUSNOTA"), db::FieldType::String},
                    {QStringLiteral("USOPROD"), db::FieldType::String},
                    {QStringLiteral("CODPROD"), db::FieldType::Integer},
                    {QStringLiteral("CODEMP"), db::FieldType::Integer},
                    {QStringLiteral("CODLOCALORIG"), db::FieldType::Integer},
                    {QStringLiteral("CONTROLE"), db::FieldType::String}};
  cab.FieldDefs = {{QStringLiteral("CODPARC"), db::FieldType::Integer}};
  top.Open();
  item.Open();
  cab.Open();
  // Each table needs a current record in edit state before its fields can be set; the cases below
  // overwrite this same record.
  top.Append();
  item.Append();
  cab.Append();
  cab.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(77);
  // The blank lot is stored as one space while the item below has an empty CONTROLE. Case "R"
  // expects the two to match.
  Estoque(1, 3, 0, 3, " ", 77);  // stock held at partner 77
  struct Caso {
    const char *atualEst, *adiar, *terc, *statusNota, *usoProd;
    int atualEstMp;
    int estoqueAntes;
    // The four item fields after the call, joined by slashes, so that one comparison covers them
    // together.
    const char* esperado;  // RESERVA/ATUALESTOQUE/TERCEIROS/ATUALESTTERC
  };
  const Caso casos[] = {
      {"R", "N", "N", "A", "R", 0, 9, "S/1/N/N"},
      {"B", "N", "N", "A", "R", 0, 9, "N/-1/N/N"},
      {"E", "S", "N", "P", "R", 0, 9, "N/0/N/N"},  // stock effect put off for a pending item
      {"R", "S", "N", "P", "R", 0, 9, "S/1/N/N"},  // a reservation is not put off
      {"B", "N", "N", "A", "M", -1, 9, "N/-1/N/N"},  // raw material takes the operation's own effect
      {"B", "N", "N", "A", "M", 0, 9, "N/0/N/N"},
      {"X", "N", "N", "A", "R", 0, 9, "N/9/N/N"},  // an unknown letter leaves the effect
      {"B", "N", "T", "A", "R", 0, 9, "N/-1/S/T"},
      {"B", "N", "P", "A", "S", 0, 9, "N/-1/N/N"},  // services never touch stock of others
      {"B", "N", "R", "A", "R", 0, 9, "N/-1/S/R"},  // a stock row held at the partner
  };
  for (const Caso& c : casos) {
    top.FieldByName(QStringLiteral("ATUALEST")).SetAsString(QString::fromLatin1(c.atualEst));
    top.FieldByName(QStringLiteral("ADIARATUALEST")).SetAsString(QString::fromLatin1(c.adiar));
    top.FieldByName(QStringLiteral("ATUALESTMP")).SetAsInteger(c.atualEstMp);
    top.FieldByName(QStringLiteral("ATUALESTTERC")).SetAsString(QString::fromLatin1(c.terc));
    // The starting value 9 is no effect the operation can give, so a 9 in the result shows that
    // the field was left alone and 0 that it was set.
    item.FieldByName(QStringLiteral("ATUALESTOQUE")).SetAsInteger(c.estoqueAntes);
    item.FieldByName(QStringLiteral("STATUSNOTA")).SetAsString(QString::fromLatin1(c.statusNota));
    item.FieldByName(QStringLiteral("USOPROD")).SetAsString(QString::fromLatin1(c.usoProd));
    item.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(5);
    item.FieldByName(QStringLiteral("CODEMP")).SetAsInteger(1);
    item.FieldByName(QStringLiteral("CODLOCALORIG")).SetAsInteger(3);
    item.FieldByName(QStringLiteral("CONTROLE")).SetAsString(QString());
    est->DefineAtualEstoque(top, item, cab);
    const QString r = QStringLiteral("%1/%2/%3/%4")
                          .arg(item.FieldByName(QStringLiteral("RESERVA")).AsString())
                          .arg(item.FieldByName(QStringLiteral("ATUALESTOQUE")).AsInteger())
                          .arg(item.FieldByName(QStringLiteral("TERCEIROS")).AsString(),
                               item.FieldByName(QStringLiteral("ATUALESTTERC")).AsString());
    EXPECT_EQ(r, QString::fromLatin1(c.esperado)) << c.atualEst << c.adiar << c.terc << c.statusNota << c.usoProd;
  }
  // Other parties' fields are assigned only when their value changes.
  int mudancas = 0;
  // The handler is attached after the table of cases, so it counts only changes from here on. The
  // item still holds "S" in TERCEIROS from the last case, and repeating the call must not assign
  // it again.
  item.FieldByName(QStringLiteral("TERCEIROS")).OnChange = [&mudancas](db::Field&) { ++mudancas; };
  est->DefineAtualEstoque(top, item, cab);
  EXPECT_EQ(mudancas, 0);
  // Without a stock row at the partner the goods are the company's own.
  cab.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(78);
  est->DefineAtualEstoque(top, item, cab);
  EXPECT_EQ(item.FieldByName(QStringLiteral("TERCEIROS")).AsString(), QStringLiteral("N"));
  EXPECT_EQ(item.FieldByName(QStringLiteral("ATUALESTTERC")).AsString(), QStringLiteral("N"));
  // TERCEIROS went from "S" to "N", exactly one change.
  EXPECT_EQ(mudancas, 1);
}

// The conditions are switched on one at a time, so each "N" can be put down to the one still
// missing: first the general control, then the product's own setting.
TEST_P(EstoquePricingE2E, LotStatusOfAMovement) {
  // This letter is the result expected for type "V" at the end, once control is on for system and
  // product.
  Exec("UPDATE TGFTOP SET STATUSBAIXAEST = 'L' WHERE CODTIPOPER = 100");
  EXPECT_EQ(dvtest::MensagemDe([&] { est->getStatusLote(QString(), 1000, 5, -1, QStringLiteral("N")); }),
            QStringLiteral("TipMov passado vazio ao método TDmEst.getStatusLote"));
  EXPECT_EQ(est->getStatusLote(QStringLiteral("V"), 1000, 5, -1, QStringLiteral("N")), QStringLiteral("N"))
      << "lot status control off";
  dm->ChavesDV.ControlaStatusLote = true;
  EXPECT_EQ(est->getStatusLote(QStringLiteral("V"), 1000, 5, -1, QStringLiteral("N")), QStringLiteral("N"))
      << "the product does not use lot status";
  Exec("UPDATE TGFPRO SET USASTATUSLOTE = 'S' WHERE CODPROD = 5");
  CriarDmProd().LimparCache();  // the product cache keeps what it read until emptied
  struct Caso {
    const char* tipMov;
    int atualEstoque;
    const char* reserva;
    const char* esperado;
  };
  // Types "C", "O" and "D" give "Q" with exit, reservation or entry alike, while "V" takes the "L"
  // of its operation. Stock effect and reservation do not alter the result in these cases.
  for (const Caso& c : {Caso{"C", -1, "N", "Q"}, Caso{"O", 0, "S", "Q"}, Caso{"D", 1, "N", "Q"},
                        Caso{"V", -1, "N", "L"}, Caso{"V", 1, "S", "L"}})
    EXPECT_EQ(est->getStatusLote(QString::fromLatin1(c.tipMov), 1000, 5, c.atualEstoque, QString::fromLatin1(c.reserva)),
              QString::fromLatin1(c.esperado))
        << c.tipMov << c.atualEstoque << c.reserva;
}

// ---- stock at a date and movement in a period ------------------------------------------------

TEST_P(EstoquePricingE2E, StockAtDateUndoesMovementsOfTheLast120Days) {
  // The method starts from today's stock, 100 with 30 reserved, and takes back what happened after
  // the date asked. The notes below decide what is taken back.
  Estoque(1, 100, 30);
  // Exits after the date, one negotiated inside the window, one before it.
  Nota(6001, 100, "V", 1, 0, 0, QDate(2024, 5, 1), QDate(2024, 6, 2));
  // This exit of 10 took place on 2 June, after the date, so the 10 pieces were still there: 100 +
  // 10 = 110.
  Item(6001, 1, 10, -1);
  Nota(6002, 100, "V", 1, 0, 0, QDate(2023, 12, 1), QDate(2024, 6, 2));  // 153 days before
  // This exit is also after the date, but the note was negotiated more than 120 days earlier. Its
  // 40 pieces are not added back, or the result would be 150.
  Item(6002, 1, 40, -1);
  Nota(6003, 100, "V", 1, 0, 0, QDate(2024, 5, 20));  // on the date: already counted in it
  Item(6003, 1, 7, -1);
  Nota(6004, 100, "V", 1, 0, 0, QDate(2024, 5, 25));  // a reservation after the date
  // This reservation did not exist on 20 May, so it comes off the reserved quantity: 30 - 4 = 26.
  // It does not touch the physical stock.
  Item(6004, 1, 4, 1, "S");
  est->DataEstoque = os::EncodeDate(2024, 5, 20);
  // The two switches choose which balance is returned. They are properties of the module and stay
  // set until changed, so set both before each kind of query.
  est->SomaEstoque = true;
  est->SomaReservado = false;
  EXPECT_DOUBLE_EQ(est->EstoqueNaData(1, 3, 5, 0, QStringLiteral("*"), QStringLiteral("N")), 110);
  // This method returns an integer scaled by 10000: 110 becomes 1100000. The zeros for company and
  // location mean no restriction.
  EXPECT_EQ(est->SaldoEstoqueData(0, 0, QStringLiteral("N"), QStringLiteral("*"), 0, 5), 1100000) << "all companies";
  est->SomaEstoque = false;
  est->SomaReservado = true;
  EXPECT_DOUBLE_EQ(est->EstoqueNaData(1, 3, 5, 0, QStringLiteral("*"), QStringLiteral("N")), 26);
  // Notes before the stock count start are left out.
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('INICIOCONTEST', 0, 'I', 6002)");
  // A new module is created after the parameter is written. With counting starting at note 6002,
  // the exit of note 6001 is no longer undone, and the result is the plain 100.
  TDmEstComercial outro(*dm);
  outro.DataEstoque = est->DataEstoque;
  EXPECT_DOUBLE_EQ(outro.EstoqueNaData(1, 3, 5, 0, QStringLiteral("*"), QStringLiteral("N")), 100);
}

TEST_P(EstoquePricingE2E, StockAtDateForPartnerCountsItsOwnMovements) {
  Estoque(1, 20, 0, 3, " ", 77);
  Nota(7001, 100, "V", 1, 0, 77, QDate(2024, 5, 21));
  // For stock at a partner the direction is reversed: goods leaving the company raise the
  // partner's balance. These 5 arrived after the date and are taken off again.
  Item(7001, 1, 5, -1, "N", 3, " ", "S", "T");  // sent to the partner
  Nota(7002, 100, "V", 1, 0, 77, QDate(2024, 5, 22));
  Item(7002, 1, 2, 1, "N", 3, " ", "S", "D");   // given back
  Nota(7003, 100, "V", 1, 0, 88, QDate(2024, 5, 22));
  Item(7003, 1, 9, 1, "N", 3, " ", "S", "T");   // another partner
  est->DataEstoque = os::EncodeDate(2024, 5, 20);
  // The partner holds 20 now. Without the 5 sent later and with the 2 given back later, it held 20
  // - 5 + 2 = 17 on the date. Partner 88 plays no part.
  EXPECT_DOUBLE_EQ(est->EstoqueNaData(1, 0, 5, 77, QStringLiteral("*"), QStringLiteral("N")), 17);
}

TEST_P(EstoquePricingE2E, MovementInPeriodDoesNotKeepAnEarlierTypeList) {
  Top(800, "C");
  Nota(8001, 800, "C", 1, 0, 0, QDate(2024, 5, 5));
  // The purchase is dated 5 May, the first day of the period, and must be counted.
  Item(8001, 1, 10, 1);
  Nota(8002, 100, "V", 1, 0, 0, QDate(2024, 5, 6));
  Item(8002, 1, 4, -1);
  Item(8002, 2, 3, 1, "S");  // a reservation is no movement
  Nota(8003, 100, "V", 1, 0, 0, QDate(2024, 6, 1));  // out of the period
  Item(8003, 1, 50, -1);
  est->DataIniMovto = os::EncodeDate(2024, 5, 5);
  est->DataFimMovto = os::EncodeDate(2024, 5, 31);
  // The call with a type list comes first on purpose: if "V" stayed in the query, the next call
  // with an empty list would give -4 again instead of 6.
  EXPECT_DOUBLE_EQ(est->MovimentoPeriodo(1, 3, 5, 0, QStringLiteral("A"), QString(), QStringLiteral("'V'")), -4);
  // Without a list both types count: 10 in and 4 out give 6.
  EXPECT_DOUBLE_EQ(est->MovimentoPeriodo(1, 3, 5, 0, QStringLiteral("A"), QString(), QString()), 6);
  // "S" returns the exits as a positive quantity, unlike the signed -4 that "A" gave above.
  EXPECT_DOUBLE_EQ(est->MovimentoPeriodo(1, 3, 5, 0, QStringLiteral("S"), QString(), QString()), 4);
  // The list may be written with or without quotes. "E" counts entries alone, so the exits of type
  // "V" do not lower the 10.
  EXPECT_DOUBLE_EQ(est->MovimentoPeriodo(0, 0, 5, 0, QStringLiteral("E"), QString(), QStringLiteral("V,C")), 10);
  // The same movement asked through the sister method, which takes its arguments in another order:
  // type list before kind, partner and product last.
  EXPECT_DOUBLE_EQ(est->MovimentoEstoquePeriodo(1, 3, QStringLiteral("C"), QString(), QStringLiteral("A"), 0, 5), 10);
  // A list that is not made of letters is refused, never written into the text.
  EXPECT_FALSE(dvtest::MensagemDe([&] {
                 est->MovimentoPeriodo(1, 3, 5, 0, QStringLiteral("A"), QString(), QStringLiteral("'V') OR (1=1"));
               }).isEmpty());
}

// ---- lens lots ------------------------------------------------------------------------------

TEST_P(EstoquePricingE2E, LensLotTexts) {
  // The lens group chooses the layout of the text. The same lot K1 is therefore read three times
  // below while only GRUPOLENTE changes.
  Exec("INSERT INTO TOTLEN (CODPROD, GRUPOLENTE) VALUES (5, 'A')");
  Exec("INSERT INTO TOTCON (CODPROD, CONTROLE, DIAMETRO, BASE, ADICAO, OLHO) VALUES (5, 'K1', 65, 4, 2, 'OD')");
  Exec("INSERT INTO TOTCON (CODPROD, CONTROLE, DIAMETRO, BASE, ADICAO, OLHO) VALUES (5, 'K2', 70, -2.5, 1.75, 'OE')");
  // Base and addition are written in hundredths with four digits: 4 becomes 0400 and 2 becomes
  // 0200.
  EXPECT_EQ(est->DescrControleLente(5, QStringLiteral("K1")), QStringLiteral("D65 B0400 A0200 OD"));
  EXPECT_EQ(est->DescrControleLente(5, QStringLiteral("K9")), QStringLiteral("K9")) << "no lens data of the lot";
  EXPECT_EQ(est->DescrControleLente(6, QStringLiteral("K1")), QStringLiteral("K1")) << "not a lens";
  Exec("UPDATE TOTLEN SET GRUPOLENTE = 'B'");
  // Group B uses five places for the first value and three for the second: 4 becomes 00400 and 2
  // becomes 200.
  EXPECT_EQ(est->DescrControleLente(5, QStringLiteral("K1")), QStringLiteral("D65 E00400 C200 OD"));
  // A minus sign takes one of the five places, so -2.5 becomes -0250, and 1.75 becomes 175.
  EXPECT_EQ(est->DescrControleLente(5, QStringLiteral("K2")), QStringLiteral("D70 E-0250 C175 OE"));
  Exec("UPDATE TOTLEN SET GRUPOLENTE = 'C'");
  // Group C starts with "E" like group B but keeps the four-digit values and the "A" of group A.
  EXPECT_EQ(est->DescrControleLente(5, QStringLiteral("K1")), QStringLiteral("D65 E0400 A0200 OD"));

  // The lot code uses the same digits as the display text but without letters or blanks: 65, 0400,
  // 0200 and OD joined together.
  EXPECT_EQ(TDmEstComercial::MontaControleLente(QStringLiteral("OD"), QStringLiteral("A"), 65, 4, 2),
            QStringLiteral("6504000200OD"));
  EXPECT_EQ(TDmEstComercial::MontaControleLente(QStringLiteral("OD"), QStringLiteral("B"), 65, 4, 2),
            QStringLiteral("6500400200OD"));
  // The second value is passed as -1.75 and written as 175, so its sign is dropped, while the sign
  // of the base -2.5 is kept.
  EXPECT_EQ(TDmEstComercial::MontaControleLente(QStringLiteral("OE"), QStringLiteral("B"), 70, -2.5, -1.75),
            QStringLiteral("70-0250175OE"));
}

// ---- the local product table -----------------------------------------------------------------

TEST_P(EstoquePricingE2E, OfflineProductTableFollowsChangesAndKeepsProductDates) {
  // The local table is written into a temporary folder that is removed with the object, so nothing
  // remains for the next run.
  QTemporaryDir pasta;
  ASSERT_TRUE(pasta.isValid());
  Exec("INSERT INTO TGFIPI (CODIPI, CODFISIPI) VALUES (1, '7318.15.00')");
  Exec("UPDATE TGFPRO SET CODIPI = 1, REFERENCIA = 'PRF-1', DTALTER = :D WHERE CODPROD = 5",
       {{"D", {QDateTime(QDate(2024, 1, 10), QTime(9, 0)), db::FieldType::DateTime}}});
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, ATIVO, DTALTER) VALUES (6, 'PORCA', 10, 'S', :D)",
       {{"D", {QDateTime(QDate(2024, 1, 11), QTime(9, 0)), db::FieldType::DateTime}}});
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, ATIVO, DTALTER) VALUES (7, 'ARRUELA', 10, 'N', :D)",
       {{"D", {QDateTime(QDate(2024, 1, 11), QTime(9, 0)), db::FieldType::DateTime}}});
  Exec("INSERT INTO TGFTAB (NUTAB, CODTAB, DTVIGOR) VALUES (40, 0, :D)", {{"D", EstD(QDate(2024, 1, 1))}});
  // Five decimals are stored on purpose: the local price is expected with four, 1.2346.
  Exec("INSERT INTO TGFEXC (NUTAB, CODPROD, CODLOCAL, CONTROLE, VLRVENDA) VALUES (40, 5, 0, ' ', 1.23456)");
  Exec("INSERT INTO TGFEXC (NUTAB, CODPROD, CODLOCAL, CONTROLE, VLRVENDA) VALUES (40, 6, 0, ' ', 2)");
  TDmEstComercial modulo(*dm);
  modulo.PastaOffLine = pasta.path();
  // With false as the second argument the refresh goes by the products' change dates; true, used
  // at the end, takes every product again.
  modulo.AtualizaProdutosOffLine(true, false);

  // Opens the local file through a connection of its own and returns the first row of the result,
  // or an empty list when there is none.
  auto local = [&](const QString& sql) {
    QVariantList linha;
    {
      // Connection and query live in this inner block because Qt requires both to be gone before
      // removeDatabase is called with the connection name.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("est_offline_teste"));
      db.setDatabaseName(QDir(pasta.path()).filePath(QStringLiteral("TGFPRO.db")));
      EXPECT_TRUE(db.open());
      QSqlQuery q(db);
      EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
      // Only the first row is read, which is enough for the counts and single products asked here.
      if (q.next())
        for (int i = 0; i < q.record().count(); ++i) linha << q.value(i);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("est_offline_teste"));
    return linha;
  };
  EXPECT_EQ(local(QStringLiteral("SELECT COUNT(*) FROM TGFPRO")).value(0).toInt(), 2) << "inactive products stay out";
  EXPECT_EQ(local(QStringLiteral("SELECT DESCRPROD, DESCRGRUPOPROD, CODFISIPI, PRECO FROM TGFPRO WHERE CODPROD = 5")),
            (QVariantList{QStringLiteral("PARAFUSO"), QStringLiteral("FERRAGENS"), QStringLiteral("7318.15.00"), 1.2346}));
  // The index names are looked up in SQLite's own catalogue, so an index that was not created
  // shows as a count below 3.
  EXPECT_EQ(local(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                                 "('iDESCREF', 'iREF', 'iMARCA')"))
                .value(0)
                .toInt(),
            3);

  // Changed after the first refresh: renamed, deactivated, new price.
  const QDateTime depois = os::ToQDateTime(dm->DataHoraServidor());
  Exec("UPDATE TGFPRO SET DESCRPROD = 'PARAFUSO M6', DTALTER = :D WHERE CODPROD = 5",
       {{"D", {depois, db::FieldType::DateTime}}});
  // Product 6 was copied by the first refresh. Now inactive, it must be removed from the local
  // table and not merely be skipped, so the count falls from 2 to 1.
  Exec("UPDATE TGFPRO SET ATIVO = 'N', DTALTER = :D WHERE CODPROD = 6", {{"D", {depois, db::FieldType::DateTime}}});
  // The price row has no change date here. The new 1.5 gets through because product 5 itself was
  // changed at the same time.
  Exec("UPDATE TGFEXC SET VLRVENDA = 1.5 WHERE NUTAB = 40 AND CODPROD = 5");
  modulo.AtualizaProdutosOffLine(true, false);
  EXPECT_EQ(local(QStringLiteral("SELECT COUNT(*) FROM TGFPRO")).value(0).toInt(), 1);
  const QVariantList p5 = local(QStringLiteral("SELECT DESCRPROD, PRECO, DTALTER FROM TGFPRO WHERE CODPROD = 5"));
  // The fatal form stops before the list is indexed, in case the product is missing from the local
  // table.
  ASSERT_EQ(p5.size(), 3);
  EXPECT_EQ(p5.at(0).toString(), QStringLiteral("PARAFUSO M6"));
  EXPECT_DOUBLE_EQ(p5.at(1).toDouble(), 1.5);
  EXPECT_EQ(p5.at(2).toString(), depois.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
      << "the local date stays the product's after a price change";

  // A price changed alone is picked up by a refresh of every product.
  Exec("UPDATE TGFEXC SET VLRVENDA = 1.75 WHERE NUTAB = 40 AND CODPROD = 5");
  // DTALTER of product 5 is not touched this time, so a refresh by change date has nothing to go
  // by; the second argument asks for all products.
  modulo.AtualizaProdutosOffLine(true, true);
  EXPECT_DOUBLE_EQ(local(QStringLiteral("SELECT PRECO FROM TGFPRO WHERE CODPROD = 5")).value(0).toDouble(), 1.75);
}

// As with other TEST_P suites, these tests run only once they are instantiated here. EstoqueBase
// has no tests of its own and needs no such line.
DV_DB_TEST_SUITE(EstoquePricingE2E);

}  // namespace
