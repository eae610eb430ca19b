// Protective equipment handed to employees: the rule an item falls under,
// the releases asked for a piece handed out too early or without the old
// one returned, the movements a note leaves, and their rewrite in one
// transaction.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QTimer>

#include "base/security/frmSolicitLibLimite.h"
#include "tests/pricing/ModuloComercialTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using EpiBinds = QList<QPair<QString, db::BoundValue>>;
db::BoundValue EpiI(qint64 v) { return {v, db::FieldType::Integer}; }
db::BoundValue EpiS(const char* v) { return {QString::fromUtf8(v), db::FieldType::String}; }
db::BoundValue EpiD(const QDate& d) { return {d, db::FieldType::Date}; }
const QDateTime kEpiDhTop(QDate(2020, 1, 1), QTime(0, 0));
const QString kEpiAntes = QStringLiteral("Requisição de novo EPI antes do Vencimento exige liberação.");
const QString kEpiSemDev = QStringLiteral("Requisição de novo EPI sem Devolução exige liberação.");
const QString kEpiSufixo = QStringLiteral("Alteração da Requisição não será efetivada.");

// Employee 5 of company 1 holds position 30, whose function is 7; employee
// 6 holds position 40 (function 8, which has no equipment). Product 100 is
// equipment of function 7 for notes without a cost centre and for the
// centres 1010000 to 1019999 (30 days); product 101 must be returned before
// a new piece (60 days); product 200 is no equipment.
class EPINoteChecksE2E : public ModuloComercialTest {
 protected:
  void SetUp() override {
    ModuloComercialTest::SetUp();
    Exec("INSERT INTO TFPFCA (CODCARGO, CODFUNCAO) VALUES (30, 7)");
    Exec("INSERT INTO TFPFCA (CODCARGO, CODFUNCAO) VALUES (40, 8)");
    Exec("INSERT INTO TFPFUN (CODEMP, CODFUNC, CODCARGO) VALUES (1, 5, 30)");
    Exec("INSERT INTO TFPFUN (CODEMP, CODFUNC, CODCARGO) VALUES (1, 6, 40)");
    Regra(100, 0, 0, "N", 30);
    Regra(100, 1010000, 1019999, "N", 30);
    Regra(101, 0, 0, "S", 60);
    Top(500, "J", "B");
    Top(510, "L", "E");
    Top(520, "J", "N");
    dm->HierCenCus = {QStringLiteral("9.99.9999;0"), 7};
  }
  void Exec(const char* sql, const EpiBinds& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  QVariant Valor(const char* sql, const EpiBinds& p = {}) { return dm->dba.SelectValue(QString::fromUtf8(sql), p); }
  void Regra(int codProd, int inicio, int fim, const char* exige, int dias, int codFuncao = 7) {
    Exec("INSERT INTO TGFEPI (CODEMP, CODPROD, CODFUNCAO, CODCENCUSINICIAL, CODCENCUSFINAL, EXIGEDEVOLUCAO, "
         "DIASVALIDADE) VALUES (1, :P, :F, :I, :FIM, :E, :D)",
         {{"P", EpiI(codProd)}, {"F", EpiI(codFuncao)}, {"I", EpiI(inicio)}, {"FIM", EpiI(fim)}, {"E", EpiS(exige)},
          {"D", EpiI(dias)}});
  }
  void Top(int codTop, const char* tipMov, const char* atualEst) {
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATUALEST) VALUES (:T, :D, :M, :A)",
         {{"T", EpiI(codTop)}, {"D", {kEpiDhTop, db::FieldType::DateTime}}, {"M", EpiS(tipMov)}, {"A", EpiS(atualEst)}});
  }
  // A note of the TOP for the employee with one item per product given.
  void Nota(qint64 nuNota, int codTop, QDate dtNeg, std::initializer_list<int> produtos, int codFunc = 5,
            int codCenCus = 0) {
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODEMPFUNC, CODFUNC, CODCENCUS, CODTIPOPER, DHTIPOPER, TIPMOV, DTNEG) "
         "SELECT :N, 1, 1, :F, :C, CODTIPOPER, DHALTER, TIPMOV, :DN FROM TGFTOP WHERE CODTIPOPER = :T",
         {{"N", EpiI(nuNota)}, {"F", EpiI(codFunc)}, {"C", EpiI(codCenCus)}, {"T", EpiI(codTop)}, {"DN", EpiD(dtNeg)}});
    int seq = 0;
    for (int p : produtos)
      Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG) VALUES (:N, :S, 1, :P, 2)",
           {{"N", EpiI(nuNota)}, {"S", EpiI(++seq)}, {"P", EpiI(p)}});
  }
  // Rebuilds the note's movements, answering OK to every release request
  // that comes up; returns the error raised ("" when none).
  QString Atualiza(qint64 nuNota, bool estrito) {
    QTimer ok;
    QObject::connect(&ok, &QTimer::timeout, [this] {
      auto* d = qobject_cast<TfrmSolicitLibLimite*>(QApplication::activeModalWidget());
      if (d && d->isVisible()) {
        ++pedidos;
        d->btnOKClick();
      }
    });
    ok.start(10);
    return dvtest::MensagemDe([&] { est->AtualizaMovimentoEPI(nuNota, estrito); });
  }
  int pedidos = 0;  // release request dialogs answered
  // The release events asked on the note (item table rows), in order.
  QList<int> Eventos(qint64 nuNota) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT EVENTO, TABELA FROM TSILIB WHERE NUCHAVE = :N ORDER BY EVENTO")};
    q.ParamByName(QStringLiteral("N")).SetAsInteger(nuNota);
    q.Open();
    QList<int> r;
    for (q.First(); !q.Eof(); q.Next()) {
      EXPECT_EQ(q.FieldByName(QStringLiteral("TABELA")).AsString().trimmed(), QStringLiteral("TGFITE"));
      r << static_cast<int>(q.FieldByName(QStringLiteral("EVENTO")).AsInteger());
    }
    return r;
  }
  QDate Validade(qint64 nuNota, int seq = 1) {
    return Valor("SELECT DTVALIDADE FROM TGFMEPI WHERE NUNOTA = :N AND SEQUENCIA = :S",
                 {{"N", EpiI(nuNota)}, {"S", EpiI(seq)}})
        .toDate();
  }
  int Movimentos(qint64 nuNota) {
    return Valor("SELECT COUNT(*) FROM TGFMEPI WHERE NUNOTA = :N", {{"N", EpiI(nuNota)}}).toInt();
  }
  QStringList Mostradas() const { return script.script.Texts(); }
};

TEST_P(EPINoteChecksE2E, NewPieceBeforeTheOldOneExpiredAsksRelease36) {
  // The first requisition asks nothing and is valid for 30 days.
  Nota(1, 500, QDate(2024, 5, 1), {100});
  EXPECT_EQ(Atualiza(1, true), QString());
  EXPECT_EQ(Validade(1), QDate(2024, 5, 31));
  EXPECT_EQ(Valor("SELECT CODEMP FROM TGFMEPI WHERE NUNOTA = 1").toInt(), 1);
  EXPECT_EQ(Valor("SELECT CODFUNC FROM TGFMEPI WHERE NUNOTA = 1").toInt(), 5);
  EXPECT_EQ(Valor("SELECT CODPROD FROM TGFMEPI WHERE NUNOTA = 1").toInt(), 100);
  EXPECT_TRUE(Eventos(1).isEmpty());

  // On the day the piece expires a new one is free.
  Nota(2, 500, QDate(2024, 5, 31), {100});
  EXPECT_EQ(Atualiza(2, true), QString());
  EXPECT_TRUE(Eventos(2).isEmpty());
  EXPECT_EQ(Validade(2), QDate(2024, 6, 30));

  // One day before it expires the item asks release 36 for its quantity;
  // not strict, the message is shown and the movement still recorded.
  Nota(3, 500, QDate(2024, 6, 29), {100});
  EXPECT_EQ(Atualiza(3, false), QString());
  EXPECT_EQ(Eventos(3), QList<int>{36});
  EXPECT_EQ(Valor("SELECT SEQUENCIA FROM TSILIB WHERE NUCHAVE = 3").toInt(), 1);
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRATUAL FROM TSILIB WHERE NUCHAVE = 3").toDouble(), 2);
  EXPECT_EQ(Valor("SELECT OBSERVACAO FROM TSILIB WHERE NUCHAVE = 3").toString(), QStringLiteral("Produto: 100"));
  EXPECT_EQ(Mostradas(), QStringList{kEpiAntes});
  EXPECT_EQ(pedidos, 1);
  EXPECT_EQ(Validade(3), QDate(2024, 7, 29));

  // A return of a piece still valid asks the same release; the return
  // itself is valid on its own day only.
  Nota(4, 510, QDate(2024, 7, 1), {100});
  EXPECT_EQ(Atualiza(4, true), kEpiAntes);
  EXPECT_EQ(Eventos(4), QList<int>{36});
  EXPECT_EQ(Atualiza(4, false), QString());
  EXPECT_EQ(Validade(4), QDate(2024, 7, 1));
}

TEST_P(EPINoteChecksE2E, RequiredReturnAsksRelease37UntilTheOldPieceComesBack) {
  Nota(1, 500, QDate(2024, 1, 10), {101});
  EXPECT_EQ(Atualiza(1, false), QString());
  EXPECT_TRUE(Eventos(1).isEmpty()) << "the first piece needs no return";

  // Expired but never returned: only 37.
  Nota(2, 500, QDate(2024, 6, 1), {101});
  EXPECT_EQ(Atualiza(2, false), QString());
  EXPECT_EQ(Eventos(2), QList<int>{37});
  EXPECT_EQ(Mostradas(), QStringList{kEpiSemDev});

  // A return after the piece expired is valid on its own day only, and the
  // next requisition asks nothing.
  Nota(3, 510, QDate(2024, 8, 1), {101});
  EXPECT_EQ(Atualiza(3, true), QString());
  EXPECT_EQ(Validade(3), QDate(2024, 8, 1));
  Nota(4, 500, QDate(2024, 8, 2), {101});
  EXPECT_EQ(Atualiza(4, true), QString());
  EXPECT_TRUE(Eventos(3).isEmpty());
  EXPECT_TRUE(Eventos(4).isEmpty());
  EXPECT_EQ(Mostradas().size(), 1);
}

TEST_P(EPINoteChecksE2E, OnlyEquipmentOfRequisitionsAndReturnsThatMoveStockIsRecorded) {
  Nota(1, 500, QDate(2024, 5, 1), {100, 200, 101});
  EXPECT_EQ(Atualiza(1, true), QString());
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFMEPI WHERE NUNOTA = 1 AND SEQUENCIA = 2").toInt(), 0)
      << "product 200 is no equipment";
  EXPECT_EQ(Movimentos(1), 2);
  // A requisition whose TOP does not take the stock out records nothing.
  Nota(2, 520, QDate(2024, 5, 2), {100});
  EXPECT_EQ(Atualiza(2, true), QString());
  EXPECT_EQ(Movimentos(2), 0);
}

TEST_P(EPINoteChecksE2E, RuleOfTheCostCentre) {
  // Product 102: several ranges of function 7; a rule requiring a return
  // wins, then the highest range start, whose smallest validity counts.
  Regra(102, 0, 0, "N", 30);
  Regra(102, 1000000, 1999999, "N", 20);
  Regra(102, 1010000, 1019999, "N", 10);
  Regra(102, 1010000, 1012000, "N", 5);
  Regra(102, 1500000, 1599999, "S", 45);
  Regra(102, 1500000, 1509999, "N", 1);
  const struct {
    int cenCus;
    bool exige;
    int dias;
  } casos[] = {{0, false, 30}, {1011000, false, 5}, {1018000, false, 10}, {1200000, false, 20},
               {1505000, true, 45}, {1999999, false, 20}};
  for (const auto& c : casos) {
    bool exige = !c.exige;
    int dias = -1;
    est->DadosEPI(1, 102, QString(), exige, dias, 0, c.cenCus, 5);
    EXPECT_EQ(exige, c.exige) << c.cenCus;
    EXPECT_EQ(dias, c.dias) << c.cenCus;
  }
}

TEST_P(EPINoteChecksE2E, UnregisteredFunctionOrCostCentreIsRefused) {
  const QString centro =
      QStringLiteral("E.P.I: 100 não foi cadastrado para o Centro de Resultado: 2.01. ");
  const QString funcao = QStringLiteral("E.P.I: 100 não foi cadastrado para a função do funcionário: 6. ");
  // The header check takes the note's future company, centre and employee.
  Nota(1, 500, QDate(2024, 5, 1), {200, 100});
  EXPECT_EQ(dvtest::MensagemDe([&] { est->ValidaEPIRequisicao(1, 1, QStringLiteral("B"), 2010000, 5); }),
            centro + kEpiSufixo);
  EXPECT_EQ(dvtest::MensagemDe([&] { est->ValidaEPIRequisicao(1, 1, QStringLiteral("B"), 0, 6); }),
            funcao + kEpiSufixo);
  EXPECT_EQ(dvtest::MensagemDe([&] { est->ValidaEPIRequisicao(1, 1, QStringLiteral("B"), 1015000, 5); }), QString());
  EXPECT_EQ(dvtest::MensagemDe([&] { est->ValidaEPIRequisicao(1, 1, QStringLiteral("E"), 2010000, 5); }), QString())
      << "a stock entry checks returns only";

  // The rewrite of the movements: strict without the suffix.
  Nota(2, 500, QDate(2024, 5, 1), {100}, 5, 2010000);
  EXPECT_EQ(Atualiza(2, true), centro);
  EXPECT_EQ(Atualiza(2, false), centro + kEpiSufixo);
  Nota(3, 500, QDate(2024, 5, 1), {100}, 6);
  EXPECT_EQ(Atualiza(3, true), funcao);
}

TEST_P(EPINoteChecksE2E, StrictRefusalRaisesAndKeepsTheEarlierMovements) {
  Nota(1, 500, QDate(2024, 5, 1), {100});
  ASSERT_EQ(Atualiza(1, true), QString());
  // Inside the caller's transaction nothing is committed.
  Exec("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 1", {{"D", EpiD(QDate(2024, 5, 2))}});
  const db::TransactionTicket tChamador = dm->dba.StartTransaction();
  EXPECT_EQ(Atualiza(1, true), QString());
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(Validade(1), QDate(2024, 6, 1));
  dm->dba.Rollback(tChamador);
  EXPECT_EQ(Validade(1), QDate(2024, 5, 31));

  Nota(2, 500, QDate(2024, 5, 10), {100, 200, 100});
  // Not strict: both early pieces are shown and recorded.
  EXPECT_EQ(Atualiza(2, false), QString());
  EXPECT_EQ(Mostradas(), (QStringList{kEpiAntes, kEpiAntes}));
  EXPECT_EQ(Movimentos(2), 2);

  // Strict: the refusal raises and the movements written before stay.
  Exec("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 2", {{"D", EpiD(QDate(2024, 5, 12))}});
  EXPECT_EQ(Atualiza(2, true), kEpiAntes);
  EXPECT_EQ(pedidos, 3) << "the first item's request is asked again";
  EXPECT_EQ(Eventos(2), (QList<int>{36, 36}));
  EXPECT_EQ(Movimentos(2), 2);
  EXPECT_EQ(Validade(2), QDate(2024, 6, 9)) << "the earlier rows, not the new date";
  EXPECT_FALSE(dm->dba.InTransaction());

  // Once both items are released for their quantity the note goes on.
  Exec("UPDATE TSILIB SET VLRLIBERADO = 2, DHLIB = :D, CODUSULIB = 1 WHERE NUCHAVE = 2",
       {{"D", {QDateTime(QDate(2024, 5, 12), QTime(9, 0)), db::FieldType::DateTime}}});
  EXPECT_EQ(Atualiza(2, true), QString());
  EXPECT_EQ(Validade(2), QDate(2024, 6, 11));
}

}  // namespace

DV_DB_TEST_SUITE(EPINoteChecksE2E);
