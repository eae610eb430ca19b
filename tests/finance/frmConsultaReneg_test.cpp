// The renegotiation query: the origin and result of a renegotiation with
// their totals, the walk along a chain of two renegotiations, the refusal
// of a title never renegotiated, and interest charged outside the note.
// Both engines.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "finance/frmConsultaReneg.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace {

#define EXPECT_THROW_MSG(acao, msg) EXPECT_EQ(dvtest::MensagemDe([&] { acao; }), QString::fromUtf8(msg))

class FinancialTabReneg : public DmTSITest {
 protected:
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  // A title: its renegotiation number (0 none), sign, value and interest.
  void Titulo(qint64 nuFin, qint64 nuReneg, int recDesp, double valor, double juro = 0, const char* tipJuro = "1") {
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUNOTA, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB,"
                        " VLRJURO, TIPJURO, VLRMULTA, TIPMULTA, VLRDESC, NURENEG) VALUES (%1, 1, 0, %2, 0, '2026-01-01',"
                        " '2026-02-01', '2026-01-01 00:00:00', %3, %4, '%5', 0, '1', 0, %6)")
             .arg(nuFin).arg(recDesp).arg(valor).arg(juro).arg(QLatin1String(tipJuro)).arg(nuReneg));
  }
  void Reneg(qint64 nuFin, qint64 nuReneg, qint64 origem) {
    Exec(QStringLiteral("INSERT INTO TGFREN (NUFIN, NURENEG, NURENEGORIG, CODUSU, DHALTER) VALUES (%1, %2, %3, 0,"
                        " '2026-01-05 10:00:00')").arg(nuFin).arg(nuReneg).arg(origem));
  }
};

// Renegotiation 10 takes titles 1 and 2 and gives 3 and 4; renegotiation
// 20 takes title 4 and gives 5. From the middle one, the chain is walked
// back and forth.
TEST_P(FinancialTabReneg, CadeiaDeRenegociacoes) {
  Titulo(1, 10, 0, 100);
  Titulo(2, 10, 0, 50, 5, "2");
  Titulo(3, 10, 1, 80);
  Titulo(4, 20, 0, 80);
  Titulo(5, 20, 1, 81, 1, "1");
  Reneg(4, 20, 10);  // came out of 10, went into 20
  Titulo(9, 0, 1, 10);
  TfrmConsultaReneg j;
  EXPECT_THROW_MSG(j.Prepara(9), "Título informado não está renegociado.");
  EXPECT_THROW_MSG(j.Prepara(99), "Título informado não está renegociado.");

  j.Prepara(3);
  EXPECT_EQ(j.edtNufin->text(), QStringLiteral("3"));
  EXPECT_EQ(j.queOrigem->RecordCount(), 2);
  EXPECT_EQ(j.queResultado->RecordCount(), 2) << "title 3, and title 4 renegotiated again later";
  // Interest outside the note stays out of the total.
  EXPECT_EQ(j.TotalOriginal, num::Decimal::Inteiro(150));
  EXPECT_EQ(j.edtTotalOriginal->text(), QStringLiteral("150,00"));
  ASSERT_TRUE(j.queOrigem->Locate("NUFIN", {2}));
  EXPECT_EQ(j.queOrigem->FieldByName("TIPJURO").DisplayText(), QStringLiteral("Extra Nota"));
  EXPECT_EQ(j.queOrigem->FieldByName("TIPO").AsString(), QStringLiteral("Renegoc."));
  EXPECT_EQ(j.queResultado->FieldByName("NURENEG").AsInteger(), 10);

  // Forward: title 4 went into renegotiation 20.
  ASSERT_TRUE(j.queResultado->Locate("NUFIN", {4}));
  j.griResultadoDblClick();
  EXPECT_EQ(j.edtNufin->text(), QStringLiteral("4"));
  ASSERT_EQ(j.queOrigem->RecordCount(), 1);
  EXPECT_EQ(j.queOrigem->FieldByName("NURENEGANT").AsInteger(), 10);
  ASSERT_EQ(j.queResultado->RecordCount(), 1);
  EXPECT_EQ(j.TotalRenegociado, num::Decimal::Inteiro(82));
  // Back again.
  j.griOrigemDblClick();
  EXPECT_EQ(j.queOrigem->RecordCount(), 2);
  EXPECT_EQ(j.queResultado->FieldByName("NURENEG").AsInteger(), 10);
  j.show();
  dvtest::Foto(j, "consulta_renegociacao.png");
}

// A payable renegotiation (negative numbers) shows its rows subtracted.
TEST_P(FinancialTabReneg, RenegociacaoAPagar) {
  Titulo(1, -30, 0, 100);
  Titulo(2, -30, -1, 100);
  TfrmConsultaReneg j;
  j.Prepara(2);
  EXPECT_EQ(j.TotalOriginal, num::Decimal::Inteiro(-100));
  EXPECT_EQ(j.TotalRenegociado, num::Decimal::Inteiro(-100));
  ASSERT_TRUE(j.queOrigem->Locate("NUFIN", {1}));
  EXPECT_EQ(TfrmConsultaReneg::CorLinha(*j.queOrigem, true), QColor(Qt::red));
  // The grids paint it.
  QAbstractItemModel* m = j.griOrigem->model();
  EXPECT_EQ(m->data(m->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  QAbstractItemModel* r = j.griResultado->model();
  EXPECT_EQ(r->data(r->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
}

DV_DB_TEST_SUITE(FinancialTabReneg);

}  // namespace
