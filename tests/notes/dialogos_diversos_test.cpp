// The header's weekly purchase limit, agronomic prescriptions and other
// small dialogs of the note header.
// With DV_SCREENSHOT_DIR set the dialogs are saved there.
#include <gtest/gtest.h>

#include <QDir>

#include "base/servicos/frmLimiteVodeDuzu.h"
#include "commercial/notes/dmDezi.h"
#include "platform/Exception.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Erros.h"

namespace dialogos_diversos_test {

QString Pasta() { return QString::fromLocal8Bit(qgetenv("DV_SCREENSHOT_DIR")); }

// ---- weekly limit ------------------------------------------------------------------------

TEST(HeaderDialogsSemana, ComecaNoDomingo) {
  // 06/12/2026 is a Sunday, 12/12/2026 the Saturday of the same week.
  const struct {
    QDate data, inicio;
  } casos[] = {{QDate(2026, 12, 6), QDate(2026, 12, 6)},
               {QDate(2026, 12, 9), QDate(2026, 12, 6)},
               {QDate(2026, 12, 12), QDate(2026, 12, 6)},
               {QDate(2026, 12, 13), QDate(2026, 12, 13)},
               {QDate(2027, 1, 1), QDate(2026, 12, 27)}};
  for (const auto& c : casos) EXPECT_EQ(TdmDezi::InicioSemana(c.data), c.inicio) << c.data.toString().toStdString();
}

// Records what the limit dialog was asked to show.
class LimiteGravado : public TfrmLimiteVodeDuzu {
 public:
  using TfrmLimiteVodeDuzu::TfrmLimiteVodeDuzu;
  void ExibeLimite(qint64 nuNota, int codParc, const QDate& data) override {
    chamadas << QStringLiteral("%1/%2/%3").arg(nuNota).arg(codParc).arg(data.toString(Qt::ISODate));
  }
  static inline QStringList chamadas;
};

class HeaderDialogsLimiteTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    LimiteGravado::chamadas.clear();
    RegistroLimiteVodeDuzu::Registra([] { return new LimiteGravado(QCoreApplication::instance()); });
    ParamInteiro(QStringLiteral("TABFUNCCOCA"), 5);
    Parceiro(1, {{"CODTAB", 5}, {"LIMCRED", 1000}});
    Parceiro(2, {{"CODTAB", 5}, {"LIMCRED", 999999999}});
    Parceiro(3, {{"CODTAB", 6}, {"LIMCRED", 1000}});
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 10}, {"DESCRGRUPOPROD", "REFRIGERANTES"}, {"LIMCURVA_C", 2}});
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 20}, {"DESCRGRUPOPROD", "OUTROS"}, {"LIMCURVA_C", 0}});
    Produto(100, {{"CODGRUPOPROD", 10}, {"ESTMAX", 12}});
    Produto(101, {{"CODGRUPOPROD", 10}, {"ESTMAX", 0}});
    Produto(200, {{"CODGRUPOPROD", 20}, {"ESTMAX", 1}});
    TOP(1, "V");
    TOP(2, "D");
    TOP(3, "V", {{"CUPOMFISCAL", "S"}});
  }
  void TearDown() override {
    RegistroLimiteVodeDuzu::Registra({});
    MotorNotasTest::TearDown();
  }
  // A note of one item of qtd units of a product on a day of December 2026.
  void Compra(qint64 nuNota, int dia, int codProd, double qtd, int codParc = 1, bool devolucao = false,
              const QVariantMap& extra = {}) {
    QVariantMap c{{"CODPARC", codParc}, {"DTNEG", Dt(2026, 12, dia)}};
    c.insert(extra);
    Nota(nuNota, devolucao ? 2 : 1, devolucao ? "D" : "V", c);
    Item(nuNota, 1, codProd, qtd, 1);
  }
  void Valida(qint64 nuNota) { TdmDezi(*dm).ValidaLimite(nuNota); }
};

TEST_P(HeaderDialogsLimiteTest, SemanaDeDomingoASabadoIgualdadePassa) {
  Compra(1, 6, 100, 12);   // Sunday: 1 unit of the limit
  Compra(2, 5, 100, 48);   // the Saturday before: another week
  Compra(3, 13, 100, 48);  // the Sunday after: another week
  Compra(4, 12, 100, 12);  // Saturday: 2 units, the limit itself
  Compra(5, 9, 101, 500);  // a product without ESTMAX does not count
  Compra(6, 9, 200, 500);  // a group without a limit does not count
  EXPECT_NO_THROW(Valida(4));
  EXPECT_NO_THROW(Valida(1));
  EXPECT_TRUE(LimiteGravado::chamadas.isEmpty());

  Compra(7, 9, 100, 6);  // half a unit more: 2.5
  EXPECT_EQ(dvtest::MensagemDe([&] { Valida(7); }), QStringLiteral("Limite de Zuvo excedido."));
  // Every note of the week's groups is refused now, and the dialog showed the week.
  EXPECT_EQ(dvtest::MensagemDe([&] { Valida(1); }), QStringLiteral("Limite de Zuvo excedido."));
  EXPECT_EQ(LimiteGravado::chamadas.value(0), QStringLiteral("7/1/2026-12-09"));
  const auto grupos = TdmDezi::ConsumoSemana(*dm, 1, QDate(2026, 12, 9));
  ASSERT_EQ(grupos.size(), 1);
  EXPECT_DOUBLE_EQ(grupos[0].consumo, 2.5);
  EXPECT_DOUBLE_EQ(grupos[0].limite, 2);

  // A return in the week brings it back to the limit; a return itself is never checked.
  Compra(8, 10, 100, 6, 1, true);
  EXPECT_NO_THROW(Valida(7));
  EXPECT_NO_THROW(Valida(8));
  // The group of another note is not checked by a note without it.
  Compra(9, 9, 100, 60);
  Compra(10, 9, 200, 5);
  EXPECT_NO_THROW(Valida(10));
  EXPECT_EQ(dvtest::MensagemDe([&] { Valida(9); }), QStringLiteral("Limite de Zuvo excedido."));
}

TEST_P(HeaderDialogsLimiteTest, ParceirosLiberacoesECupons) {
  Compra(1, 9, 100, 120, 2);  // LIMCRED 999999999: never limited
  Compra(2, 9, 100, 120, 3);  // another price table
  EXPECT_NO_THROW(Valida(1));
  EXPECT_NO_THROW(Valida(2));

  Compra(3, 9, 100, 120, 1);
  Insere(QStringLiteral("TGFLIB"), {{"NUNOTA", 3}, {"LIBERACOES", "Limit=S;"}});
  EXPECT_NO_THROW(Valida(3));
  // Revalidation drops the liberation; an approved note is checked again.
  TdmDezi(*dm).RevalidaLimite(3);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFLIB WHERE NUNOTA = 3")).toInt(), 0);
  EXPECT_NO_THROW(Valida(4));  // no such note
  Exec(QStringLiteral("UPDATE TGFCAB SET APROVADO = 'S' WHERE NUNOTA = 3"));
  EXPECT_EQ(dvtest::MensagemDe([&] { TdmDezi(*dm).RevalidaLimite(3); }), QStringLiteral("Limite de Zuvo excedido."));

  // The observation text alone exempts nothing; a note whose items come from
  // a fiscal coupon is exempt and left out of the week's consumption.
  Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 3"));
  Compra(5, 9, 100, 120, 1, false, {{"OBSERVACAO", "CUPOM FISCAL: 123"}});
  EXPECT_EQ(dvtest::MensagemDe([&] { Valida(5); }), QStringLiteral("Limite de Zuvo excedido."));
  Nota(6, 3, "V", {{"CODPARC", 1}, {"DTNEG", Dt(2026, 11, 1)}});
  Item(6, 1, 100, 120, 1);
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 5}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 6}, {"SEQUENCIAORIG", 1}});
  EXPECT_NO_THROW(Valida(5));
  Compra(7, 10, 100, 12, 1);
  EXPECT_NO_THROW(Valida(7));
}

DV_DB_TEST_SUITE(HeaderDialogsLimiteTest);

}  // namespace dialogos_diversos_test
