// The header's weekly purchase limit, agronomic prescriptions and other
// small dialogs of the note header.
// With DV_SCREENSHOT_DIR set the dialogs are saved there.
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <QLineEdit>

#include "base/servicos/IFrmLimiteVodeDuzu.h"
#include "commercial/notes/dmDezi.h"
#include "commercial/noteheader/filRecAgron.h"
#include "commercial/noteheader/frmModImpNota.h"
#include "platform/os/SettingsStore.h"
#include "print/frmFuncoesImpressao.h"
#include "platform/ui/ClassRegistry.h"
#include <QCheckBox>
#include <QComboBox>
#include <QTemporaryDir>
#include <memory>
#include "commercial/noteheader/filConsSaldAcresc.h"
#include "commercial/noteheader/frmConvenioRududo.h"
#include <QPlainTextEdit>
#include "base/componentes/PesqEdit.h"
#include "commercial/noteheader/frmConsultaProcessoAlmoxarifado.h"
#include <QPushButton>
#include <QTableWidget>
#include "platform/ui/Dialogs.h"
#include "base/security/frmSenhaGerenteEstoque.h"
#include "platform/Exception.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/noteheader/ReceitaTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace dialogos_diversos_test {


// ---- weekly limit ------------------------------------------------------------------------

TEST(HeaderDialogsSemana, ComecaNoDomingo) {
  // 06/12/2026 is a Sunday, 12/12/2026 the Saturday of the same week.
  const struct {
    // Each case pairs a date with the Sunday on or before it. A Sunday maps to itself, the
    // Saturday six days later still maps back to it, and 13/12/2026 opens a new week. The last
    // case crosses the year: 01/01/2027 is a Friday, so its week began on 27/12/2026.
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
  // Replaces the window with a log entry of note, partner and ISO date, such as "7/1/2026-12-09",
  // so a refused note can be checked without anything opening on the screen.
  void ExibeLimite(qint64 nuNota, int codParc, const QDate& data) override {
    chamadas << QStringLiteral("%1/%2/%3").arg(nuNota).arg(codParc).arg(data.toString(Qt::ISODate));
  }
  // Static because the instances are created inside the registered factory and the test never
  // holds a pointer to one. It therefore survives from test to test, and SetUp has to clear it.
  static inline QStringList chamadas;
};

// Fixture of the weekly limit. Consumption is counted per product group as quantity divided by the
// product's ESTMAX, summed over the partner's notes of the week, and compared with the group's
// LIMCURVA_C. With ESTMAX 12 and a limit of 2, the partner may buy 24 units of product 100 in a
// week.
class HeaderDialogsLimiteTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    LimiteGravado::chamadas.clear();
    // The factory is global state. TearDown registers an empty one in its place, so that tests
    // running later do not get this recording dialog.
    RegistroLimiteVodeDuzu::Registra([] { return new LimiteGravado(QCoreApplication::instance()); });
    // The limit applies to partners whose CODTAB equals this parameter. Partners 1 and 2 match it
    // with 5, while partner 3 has 6 and stays outside the rule.
    ParamInteiro(QStringLiteral("TABFUNCCOCA"), 5);
    Parceiro(1, {{"CODTAB", 5}, {"LIMCRED", 1000}});
    Parceiro(2, {{"CODTAB", 5}, {"LIMCRED", 999999999}});
    Parceiro(3, {{"CODTAB", 6}, {"LIMCRED", 1000}});
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 10}, {"DESCRGRUPOPROD", "REFRIGERANTES"}, {"LIMCURVA_C", 2}});
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 20}, {"DESCRGRUPOPROD", "OUTROS"}, {"LIMCURVA_C", 0}});
    // ESTMAX is the divisor of the consumption: 12 units of product 100 make 1 unit of the limit.
    // Product 101 belongs to the same group but has ESTMAX 0, so it must be skipped rather than
    // divided by. Product 200 would consume a lot with ESTMAX 1, but its group has limit 0, which
    // means no limit.
    Produto(100, {{"CODGRUPOPROD", 10}, {"ESTMAX", 12}});
    Produto(101, {{"CODGRUPOPROD", 10}, {"ESTMAX", 0}});
    Produto(200, {{"CODGRUPOPROD", 20}, {"ESTMAX", 1}});
    TOP(1, "V");
    TOP(2, "D");
    // Only the fiscal coupon test uses this operation type; its CUPOMFISCAL flag is what marks
    // note 6 there as a coupon.
    TOP(3, "V", {{"CUPOMFISCAL", "S"}});
  }
  void TearDown() override {
    RegistroLimiteVodeDuzu::Registra({});
    MotorNotasTest::TearDown();
  }
  // A note of one item of qtd units of a product on a day of December 2026.
  void Compra(qint64 nuNota, int dia, int codProd, double qtd, int codParc = 1, bool devolucao = false,
              const QVariantMap& extra = {}) {
    // The partner and the date are defaults. The entries of extra are inserted afterwards and
    // replace a default with the same key.
    QVariantMap c{{"CODPARC", codParc}, {"DTNEG", Dt(2026, 12, dia)}};
    c.insert(extra);
    Nota(nuNota, devolucao ? 2 : 1, devolucao ? "D" : "V", c);
    Item(nuNota, 1, codProd, qtd, 1);
  }
  // A new TdmDezi is made for each call, so no check can lean on something an earlier one kept in
  // the object; the result depends on the database alone.
  void Valida(qint64 nuNota) { TdmDezi(*dm).ValidaLimite(nuNota); }
};

TEST_P(HeaderDialogsLimiteTest, SemanaDeDomingoASabadoIgualdadePassa) {
  // The purchases outside the week are large on purpose: 48 units are 4 units of the limit, so
  // counting either neighbouring day by mistake would already break the limit of 2.
  Compra(1, 6, 100, 12);   // Sunday: 1 unit of the limit
  Compra(2, 5, 100, 48);   // the Saturday before: another week
  Compra(3, 13, 100, 48);  // the Sunday after: another week
  Compra(4, 12, 100, 12);  // Saturday: 2 units, the limit itself
  Compra(5, 9, 101, 500);  // a product without ESTMAX does not count
  Compra(6, 9, 200, 500);  // a group without a limit does not count
  // The week holds 12 + 12 = 24 units, and 24 / 12 = 2 equals the limit. Reaching it is accepted;
  // only going above it is refused.
  EXPECT_NO_THROW(Valida(4));
  EXPECT_NO_THROW(Valida(1));
  // The dialog is shown only for a refusal, so two accepted notes must leave the log empty.
  EXPECT_TRUE(LimiteGravado::chamadas.isEmpty());

  Compra(7, 9, 100, 6);  // half a unit more: 2.5
  EXPECT_EQ(dvtest::MensagemDe([&] { Valida(7); }), QStringLiteral("Limite de Zuvo excedido."));
  // Every note of the week's groups is refused now, and the dialog showed the week.
  EXPECT_EQ(dvtest::MensagemDe([&] { Valida(1); }), QStringLiteral("Limite de Zuvo excedido."));
  // The first entry comes from note 7 and carries the note's own date, not the Sunday on which the
  // week starts.
  EXPECT_EQ(LimiteGravado::chamadas.value(0), QStringLiteral("7/1/2026-12-09"));
  // The same sum, read directly: (12 + 12 + 6) / 12 = 2.5 against 2. Just one group comes back,
  // because group 20 has no limit and is left out although it had 500 units in the week.
  const auto grupos = TdmDezi::ConsumoSemana(*dm, 1, QDate(2026, 12, 9));
  ASSERT_EQ(grupos.size(), 1);
  EXPECT_DOUBLE_EQ(grupos[0].consumo, 2.5);
  EXPECT_DOUBLE_EQ(grupos[0].limite, 2);

  // A return in the week brings it back to the limit; a return itself is never checked.
  Compra(8, 10, 100, 6, 1, true);
  // The 6 returned units count as minus 0.5, so the week falls from 2.5 back to 2 and note 7,
  // refused before, is accepted without having been changed.
  EXPECT_NO_THROW(Valida(7));
  EXPECT_NO_THROW(Valida(8));
  // The group of another note is not checked by a note without it.
  Compra(9, 9, 100, 60);
  Compra(10, 9, 200, 5);
  // Note 9 takes group 10 to 7 units, far over its limit, yet note 10 passes because its only item
  // is of group 20. Note 9 itself is still refused, so the check follows the groups found on the
  // note being validated.
  EXPECT_NO_THROW(Valida(10));
  EXPECT_EQ(dvtest::MensagemDe([&] { Valida(9); }), QStringLiteral("Limite de Zuvo excedido."));
}

TEST_P(HeaderDialogsLimiteTest, ParceirosLiberacoesECupons) {
  // Every large purchase in this test is 120 units, which is 120 / 12 = 10 against a limit of 2. A
  // note that passes therefore does so because of an exemption and not because of its quantity.
  Compra(1, 9, 100, 120, 2);  // LIMCRED 999999999: never limited
  Compra(2, 9, 100, 120, 3);  // another price table
  EXPECT_NO_THROW(Valida(1));
  EXPECT_NO_THROW(Valida(2));

  Compra(3, 9, 100, 120, 1);
  // The liberation is stored per note as text in LIBERACOES; the entry "Limit=S;" is enough to let
  // note 3 through with 10 units.
  Insere(QStringLiteral("TGFLIB"), {{"NUNOTA", 3}, {"LIBERACOES", "Limit=S;"}});
  EXPECT_NO_THROW(Valida(3));
  // Revalidation drops the liberation; an approved note is checked again.
  TdmDezi(*dm).RevalidaLimite(3);
  // The call just above did not throw although note 3 is over the limit: for a note that is not
  // approved, revalidating only removes the liberation. The check itself runs again once APROVADO
  // is 'S', as the next steps show.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFLIB WHERE NUNOTA = 3")).toInt(), 0);
  EXPECT_NO_THROW(Valida(4));  // no such note
  Exec(QStringLiteral("UPDATE TGFCAB SET APROVADO = 'S' WHERE NUNOTA = 3"));
  EXPECT_EQ(dvtest::MensagemDe([&] { TdmDezi(*dm).RevalidaLimite(3); }), QStringLiteral("Limite de Zuvo excedido."));

  // The observation text alone exempts nothing; a note whose items come from
  // a fiscal coupon is exempt and left out of the week's consumption.
  Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 3"));
  // Note 3 still belongs to the same partner and week, so its items had to be deleted first;
  // otherwise its 10 units would refuse note 5 whatever the observation said.
  Compra(5, 9, 100, 120, 1, false, {{"OBSERVACAO", "CUPOM FISCAL: 123"}});
  EXPECT_EQ(dvtest::MensagemDe([&] { Valida(5); }), QStringLiteral("Limite de Zuvo excedido."));
  // The coupon is dated in November, outside the week under test, so its own 120 units cannot
  // disturb the sum. What matters is its operation type 3.
  Nota(6, 3, "V", {{"CODPARC", 1}, {"DTNEG", Dt(2026, 11, 1)}});
  Item(6, 1, 100, 120, 1);
  // Links item 1 of note 5 to item 1 of the coupon as its origin. This link, and not the
  // observation, is what exempts note 5.
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 5}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 6}, {"SEQUENCIAORIG", 1}});
  EXPECT_NO_THROW(Valida(5));
  // A further 12 units add 1 to the week. The note passes only because the 10 units of note 5 are
  // left out; counted together they would give 11.
  Compra(7, 10, 100, 12, 1);
  EXPECT_NO_THROW(Valida(7));
}

DV_DB_TEST_SUITE(HeaderDialogsLimiteTest);

// ---- agronomic prescriptions -----------------------------------------------------------

TEST(HeaderDialogsAreaTratada, QuantidadeSobreDosagem) {
  // The area is quantity / dosage * por, then divided by the factor, or multiplied by it when
  // divide is true: 10 / 2 / 5 = 1, but 10 / 2 * 5 = 25. The result is rounded to two decimals at
  // the end: 10 / 3 * 2 gives 6.67, where rounding the quotient first would give 6.66.
  const struct {
    double qtd, dosagem, por, fator;
    bool divide;
    double area;
  } casos[] = {{10, 2, 1, 1, false, 5},     {10, 3, 1, 1, false, 3.33},  {10, 3, 2, 1, false, 6.67},
               {10, 2, 1, 5, false, 1},     {10, 2, 1, 5, true, 25},     {0, 2, 1, 1, false, 0}};
  for (const auto& c : casos)
    EXPECT_DOUBLE_EQ(TfilRecAgron::AreaTratadaPadrao(c.qtd, c.dosagem, c.por, c.fator, c.divide), c.area)
        << c.qtd << " " << c.dosagem << " " << c.fator;
  // A zero dosage and a zero factor are both refused with the same message, while a zero quantity
  // is valid and yields area 0.
  EXPECT_EQ(dvtest::MensagemDe([] { TfilRecAgron::AreaTratadaPadrao(10, 0, 1); }), QStringLiteral("Quantidade zero."));
  EXPECT_EQ(dvtest::MensagemDe([] { TfilRecAgron::AreaTratadaPadrao(10, 2, 1, 0); }), QStringLiteral("Quantidade zero."));
}

// Fixture of the prescription dialog. It drives the dialog through its public fields and handlers
// instead of running it modally, and reads the outcome back from TGAART, which holds the ARTs, and
// TGAARTS, which holds one row per prescribed item.
class HeaderDialogsReceitaTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    // Any modal run started by the code under test returns 0 at once instead of waiting for a
    // user. The hook is static, so TearDown has to put the real exec() back.
    TfilRecAgron::ExecutaModal = [](TfilRecAgron&) { return 0; };
    Parceiro(50, {{"AGRONOMO", "S"}});
    Parceiro(51, {{"AGRONOMO", "S"}, {"ARTPRECAD", "S"}});
    // Partner 52 exists but has no AGRONOMO flag, which makes it a valid partner code and still an
    // invalid agronomist.
    Parceiro(52);
    for (int p : {300, 301, 302})
      Produto(p, {{"RECEITUARIO", "S"}, {"DOSAGEM", 2}, {"VOLDOSAGEM", "L"}, {"DOSAGEMPOR", 1}, {"CARENCIA", "7 dias"}});
    Produto(100);
    Produto(900, {{"CULTURA", "SOJA"}});
    Insere(QStringLiteral("TGADIG"), {{"NUDIG", 7}, {"TIPO", "D"}, {"DESCRDIG", "FERRUGEM"}});
    // Diagnosis 8 exists in the table but, unlike 7, is linked to none of the products, so it
    // serves to test the refusal of a diagnosis that does not belong to the item.
    Insere(QStringLiteral("TGADIG"), {{"NUDIG", 8}, {"TIPO", "D"}, {"DESCRDIG", "LAGARTA"}});
    for (int p : {300, 301, 302}) Insere(QStringLiteral("TGADPR"), {{"CODPROD", p}, {"NUDIG", 7}, {"TIPO", "D"}});
    TOP(1, "V");
    // Starts the ART numbering at 700, so the first ART a test creates is 701 and the next one
    // 702.
    Contador(QStringLiteral("TGAART"), 0, 700);
  }
  void TearDown() override {
    TfilRecAgron::ExecutaModal = [](TfilRecAgron& d) { return d.exec(); };
    MotorNotasTest::TearDown();
  }
  // A sale with n prescription items (products 300..) and one other item.
  void NotaReceita(qint64 nuNota, int n) {
    // Item s gets product 299 + s, so n may be at most 3, as only products 300 to 302 are
    // registered with a prescription. The extra item n + 1 uses product 100, which needs none and
    // must not show up in the dialog.
    Nota(nuNota, 1, "V");
    for (int s = 1; s <= n; ++s) Item(nuNota, s, 299 + s, 20, 1, {{"CODVOL", "UN"}});
    Item(nuNota, n + 1, 100, 1, 1);
  }
  // An ART of the agronomist with prescriptions 1..seqs on another note.
  void Art(qint64 nuArt, int agronomo, int seqs, const QVariantMap& extra = {}) {
    // ULTSEQ has to agree with the rows inserted below, since new prescriptions continue from it.
    // The rows are booked on note 99 so that they never appear among those of the note being
    // tested.
    QVariantMap c{{"NUART", nuArt}, {"AGRONOMO", agronomo}, {"ULTSEQ", seqs}};
    c.insert(extra);
    Insere(QStringLiteral("TGAART"), c);
    for (int s = 1; s <= seqs; ++s)
      Insere(QStringLiteral("TGAARTS"), {{"NUART", nuArt}, {"SEQART", s}, {"NUNOTA", 99}, {"SEQUENCIA", s}, {"PRIMEIRO", "S"}});
  }
  // Opens the dialog of the note, fills every item and presses OK.
  std::unique_ptr<TfilRecAgron> Salva(qint64 nuNota, int agronomo) {
    // AbreReceituario must come first because it fills itens, which the loop then completes. For
    // the 20 units of NotaReceita the area is 20 / 2 * 1 = 10. Exceptions raised by the OK handler
    // are not caught here, so tests can check a refusal around the whole call.
    auto d = std::make_unique<TfilRecAgron>(*dm);
    d->AbreReceituario(nuNota);
    d->edtAgronomo->setText(QString::number(agronomo));
    for (int l = 0; l < d->itens.size(); ++l) {
      d->DefineDiagnostico(l, 7);
      d->DefineCultura(l, 900);
      d->itens[l].areaTratada = TfilRecAgron::AreaTratadaPadrao(d->itens[l].qtdNeg, 2, 1);
      d->ValidaLinha(l);
    }
    d->btnOKClick();
    return d;
  }
  // Returns one "ART/sequence/PRIMEIRO" group per item, separated by blanks. In "500/5/S 500/5/N"
  // two items share prescription 5, and the S marks the first of them.
  QString Receitas(qint64 nuNota) { return receita::ReceitasDaNota(*dm, nuNota); }
  ui::ScopedScript ui_;
};

TEST_P(HeaderDialogsReceitaTest, DoisItensPorReceitaNaUltimaArt) {
  Art(500, 50, 4);
  NotaReceita(1, 3);
  auto d = Salva(1, 50);
  EXPECT_EQ(d->result(), QDialog::Accepted);
  // Four prescriptions are already used, so numbering goes on at 5. Three items at two per
  // prescription fill 5 and open 6, whose single item is again a first one. ULTSEQ must move to 6
  // as well, or the next note would reuse the numbers.
  EXPECT_EQ(Receitas(1), QStringLiteral("500/5/S 500/5/N 500/6/S"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTSEQ FROM TGAART WHERE NUART = 500")).toInt(), 6);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAARTS WHERE NUNOTA = 1 AND NUDIG = 7 AND CODCULTURA = 900 "
                                 "AND AREATRATADA = 10 AND QTDADQUIRIR = 20 AND VOLQTDADQUIRIR = 'UN' AND TIPO = 'D' "
                                 "AND CARENCIA = '7 dias' AND DTEMISSAO IS NOT NULL"))
                .toInt(),
            3);
  // Reopened, the note keeps its ART: the agronomist is fixed and a second
  // save edits the rows without new sequences.
  TfilRecAgron d2(*dm);
  d2.AbreReceituario(1);
  EXPECT_FALSE(d2.edtAgronomo->isEnabled());
  EXPECT_EQ(d2.edtAgronomo->text(), QStringLiteral("50"));
  // Only the first item is changed. Unchanged sequences together with the new area show that the
  // existing rows were updated instead of inserted again.
  d2.itens[0].areaTratada = 3;
  d2.btnOKClick();
  EXPECT_EQ(Receitas(1), QStringLiteral("500/5/S 500/5/N 500/6/S"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT AREATRATADA FROM TGAARTS WHERE NUNOTA = 1 AND SEQUENCIA = 1")).toDouble(), 3);
  dvtest::Foto(d2, "recagron.png");
}

TEST_P(HeaderDialogsReceitaTest, ArtCheiaAbreOutraESemArtTambem) {
  // An ART with 30 prescriptions takes no more. The new one gets number 701 and starts at sequence
  // 1 for the same agronomist, and the full one keeps its ULTSEQ of 30.
  Art(600, 50, 30);
  NotaReceita(1, 1);
  Salva(1, 50);
  EXPECT_EQ(Receitas(1), QStringLiteral("701/1/S"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT AGRONOMO FROM TGAART WHERE NUART = 701")).toInt(), 50);
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTSEQ FROM TGAART WHERE NUART = 701")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTSEQ FROM TGAART WHERE NUART = 600")).toInt(), 30);
  // An agronomist without any ART gets a new one.
  Parceiro(53, {{"AGRONOMO", "S"}});
  NotaReceita(2, 2);
  Salva(2, 53);
  EXPECT_EQ(Receitas(2), QStringLiteral("702/1/S 702/1/N"));
}

TEST_P(HeaderDialogsReceitaTest, ArtPreCadastradaAvisaQuantasRestam) {
  ParamInteiro(QStringLiteral("QTDVINCARTAVIS"), 2);
  // Of the 10 prescriptions this ART allows, 8 are used. A pre-registered ART is not followed by
  // an automatically created one when it runs short: the save fails, and no item of the note is
  // written.
  Art(800, 51, 8, {{"ARTPRECAD", "S"}, {"QTDREC", 10}, {"ARTCREA", "CREA123"}});
  NotaReceita(1, 3);
  EXPECT_EQ(dvtest::MensagemDe([&] { Salva(1, 51); }),
            QStringLiteral("Não existe ART pré-cadastrado o suficiente para este Agrônomo."));
  EXPECT_EQ(Receitas(1), QString());
  NotaReceita(2, 1);
  Salva(2, 51);
  EXPECT_EQ(Receitas(2), QStringLiteral("800/9/S"));
  // The second note takes sequence 9, which leaves 10 - 9 = 1. That number goes into the warning,
  // along with the ARTCREA text, which is also copied to the saved row.
  EXPECT_EQ(ui_.script.Texts().value(0), QStringLiteral("Restam 1 receitas disponíveis para o ART CREA123"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT ARTCREA FROM TGAARTS WHERE NUNOTA = 2")).toString(), QStringLiteral("CREA123"));
}

TEST_P(HeaderDialogsReceitaTest, RecusasNaoGravamNada) {
  NotaReceita(1, 1);
  TfilRecAgron d(*dm);
  d.AbreReceituario(1);
  ASSERT_EQ(d.itens.size(), 1);
  EXPECT_EQ(TfilRecAgron::ContaItensReceituario(*dm, 1), 1);
  // Each press of OK reports just the first problem it finds, in the order agronomist, diagnosis,
  // crop, area. The test mends one field at a time, so every later message also proves that the
  // earlier checks now pass.
  auto msg = [&] { return dvtest::MensagemDe([&] { d.btnOKClick(); }); };
  EXPECT_EQ(msg(), QStringLiteral("Agrônomo deve ser informado."));
  d.edtAgronomo->setText(QStringLiteral("52"));  // not an agronomist
  EXPECT_EQ(msg(), QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!"));
  d.edtAgronomo->setText(QStringLiteral("50"));
  EXPECT_EQ(msg(), QStringLiteral("Cód.Diagnóstico deve ser informado."));
  // Setting a diagnosis or crop does not raise an error by itself; ValidaLinha looks the code up
  // and refuses it. After a valid code, the description is already filled in.
  d.DefineDiagnostico(0, 8);  // not a diagnosis of the product
  EXPECT_EQ(dvtest::MensagemDe([&] { d.ValidaLinha(0); }),
            QStringLiteral("Cód.Diagnóstico não encontrado no banco de dados."));
  d.DefineDiagnostico(0, 7);
  EXPECT_EQ(d.itens[0].descrDig, QStringLiteral("FERRUGEM"));
  EXPECT_EQ(msg(), QStringLiteral("Cód.Cultura deve ser informado."));
  d.DefineCultura(0, 100);  // not a crop
  EXPECT_EQ(dvtest::MensagemDe([&] { d.ValidaLinha(0); }), QStringLiteral("Cód.Cultura não encontrado no banco de dados."));
  d.DefineCultura(0, 900);
  EXPECT_EQ(d.itens[0].cultura, QStringLiteral("PRODUTO 900"));
  EXPECT_EQ(msg(), QStringLiteral("Área tratada deve ser maior que zero."));
  // The two checks differ at zero: the row validation words its rule as zero or more, while OK
  // demands more than zero, as the untouched area showed just before.
  d.itens[0].areaTratada = -1;
  EXPECT_EQ(dvtest::MensagemDe([&] { d.ValidaLinha(0); }), QStringLiteral("Área tratada deve ser maior ou igual a zero."));
  // Both tables are counted, since a refused save must not leave behind an ART created for it
  // either.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAARTS")).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAART")).toInt(), 0);
  EXPECT_NE(d.result(), QDialog::Accepted);
  // A note without prescription items shows nothing.
  Nota(2, 1, "V");
  Item(2, 1, 100, 1, 1);
  TfilRecAgron vazio(*dm);
  EXPECT_EQ(vazio.AbreReceituario(2), 0);
  EXPECT_EQ(TfilRecAgron::ContaItensReceituario(*dm, 2), 0);
}

DV_DB_TEST_SUITE(HeaderDialogsReceitaTest);

// ---- stock-room process query ----------------------------------------------------------

TEST(HeaderDialogsSituacao, PorStatusPendenciaEEntrega) {
  // Status "A" decides on its own, even with everything delivered. Otherwise the pending flag and
  // the delivered share choose the text: 4 of 10 is partial, 10 of 10 total. Movements D and E
  // speak of returning instead of attending. With nothing delivered and nothing pending, J and P
  // are cancelled but C is normal.
  const struct {
    const char *status, *tipMov;
    bool pendente;
    double qtd, entregue;
    const char* situacao;
  } casos[] = {{"A", "O", false, 10, 10, "Não Confirmado"},
               {"L", "O", false, 10, 4, "Parcialmente Atendido/Cancelado"},
               {"L", "O", false, 10, 10, "Totalmente Atendido"},
               {"L", "D", false, 10, 10, "Totalmente Devolvido"},
               {"L", "E", false, 10, 3, "Parcialmente Devolvido/Cancelado"},
               {"L", "J", false, 10, 0, "Cancelado"},
               {"L", "P", false, 10, 0, "Cancelado"},
               {"L", "C", false, 10, 0, "Normal"},
               {"L", "O", true, 10, 4, "Parcialmente Atendido"},
               {"L", "O", true, 10, 0, "Pendente"}};
  for (const auto& c : casos)
    EXPECT_EQ(TfrmConsultaProcessoAlmoxarifado::Situacao(QString::fromUtf8(c.status), QString::fromUtf8(c.tipMov),
                                                         c.pendente, c.qtd, c.entregue),
              QString::fromUtf8(c.situacao))
        << c.status << c.tipMov << c.pendente << c.entregue;
}

class HeaderDialogsProcessoTest : public MotorNotasTest {
 protected:
  // Operation types 1 to 5 each stand for one movement letter. Doc takes both the type and the
  // letter, so its callers have to keep the two in agreement with this list.
  void SetUp() override {
    MotorNotasTest::SetUp();
    for (auto [top, mov] : {std::pair{1, "J"}, {2, "O"}, {3, "C"}, {4, "E"}, {5, "Q"}}) TOP(top, mov);
    Produto(100);
  }
  // A note of one movement with items 1..itens (10 units, delivered as given).
  void Doc(qint64 nuNota, int top, const char* mov, const char* status, int itens, const char* pendente = "S",
           double entregue = 0, const QVariantMap& extra = {}) {
    // The date is relative to today because the pick list of the window looks back a number of
    // days; a fixed date would drop out of it as time passes. Notes that need another age pass
    // DTNEG in extra, which replaces this value.
    QVariantMap c{{"STATUSNOTA", status}, {"DTNEG", QVariant(QDate::currentDate().addDays(-10))}};
    c.insert(extra);
    Nota(nuNota, top, mov, c);
    for (int s = 1; s <= itens; ++s)
      Item(nuNota, s, 100, 10, 1, {{"PENDENTE", pendente}, {"QTDENTREGUE", entregue}, {"STATUSNOTA", status}});
  }
  // Records that item seqDest of note dest came from item seqOrig of note orig. Links are between
  // items, not whole notes, so two items of one note can have quite different histories.
  void Liga(qint64 orig, int seqOrig, qint64 dest, int seqDest) {
    Insere(QStringLiteral("TGFVAR"),
           {{"NUNOTA", dest}, {"SEQUENCIA", seqDest}, {"NUNOTAORIG", orig}, {"SEQUENCIAORIG", seqOrig}});
  }
  // A requisition (1) whose item became an order (2, through both its
  // items), a purchase (3) and a purchase return (5) that link in a cycle;
  // backwards a pending origin (6) in a cycle with 7; the order's quotation
  // (30) with its own note 8 and 8's destination 9; a report on 3.
  void Grafo() {
    Doc(1, 1, "J", "L", 2, "S", 0,
        {{"CODFUNC", 5}, {"CODEMPFUNC", 0}, {"CODUSUCOMPRADOR", 3}, {"DTPREVENT", QVariant(QDate(2026, 12, 24))}});
    Doc(2, 2, "O", "L", 3, "N", 10, {{"NUMCOTACAO", 30}});
    Doc(3, 3, "C", "A", 1);
    Doc(5, 4, "E", "L", 1, "N", 10);
    Doc(6, 5, "Q", "L", 1);
    Doc(7, 5, "Q", "L", 1);
    Doc(8, 2, "O", "L", 1, "S", 0, {{"NUMCOTACAO", 30}});
    Doc(9, 3, "C", "L", 1, "N", 0);
    // Both items of order 2 come from the same requisition item and both lead on to purchase 3.
    // The purchase is thus reached by two routes, and the walk has to notice this to list it just
    // once.
    Liga(1, 1, 2, 1);
    Liga(1, 1, 2, 2);
    Liga(2, 1, 3, 1);
    Liga(2, 2, 3, 1);
    Liga(3, 1, 5, 1);
    Liga(5, 1, 3, 1);  // cycle 3 -> 5 -> 3
    Liga(6, 1, 1, 1);
    Liga(7, 1, 6, 1);
    Liga(6, 1, 7, 1);  // cycle 6 <-> 7
    Liga(8, 1, 9, 1);
    Insere(QStringLiteral("TGFCOT"),
           {{"NUMCOTACAO", 30}, {"SITUACAO", "A"}, {"DHINIC", DtHr(2026, 1, 2)}, {"CODUSURESP", 3}});
    Insere(QStringLiteral("TSIUSU"), {{"CODUSU", 3}, {"NOMEUSU", "COMPRADOR"}, {"INTERNO", "x"}});
    Insere(QStringLiteral("TFPFUN"), {{"CODEMP", 1}, {"CODFUNC", 5}, {"NOMEFUNC", "JOAO"}});
    // An origin of the quotation's own note: reached only when the note
    // consulted is reached backwards from it.
    Doc(12, 5, "Q", "L", 1);
    Liga(12, 1, 8, 1);
    Insere(QStringLiteral("TGACLL"), {{"NUCLL", 40}, {"NUNOTA", 3}, {"APROVADO", "S"}, {"DHANALISE", DtHr(2026, 1, 3)}});
  }
  // Reduces the rows to text and sorts them, so comparisons do not depend on the order of the
  // walk. The sort is alphabetical, which puts "30" before "5". Quotations and reports also carry
  // their type, because their numbers are not note numbers.
  static QStringList Resumo(const QList<TfrmConsultaProcessoAlmoxarifado::Linha>& l) {
    QStringList r;
    for (const auto& x : l)
      r << QStringLiteral("%1 %2").arg(x.nuNota).arg(x.tipo == QStringLiteral("Cotação") || x.tipo == QStringLiteral("Laudo")
                                                          ? x.tipo + QLatin1Char(' ') + x.situacao
                                                          : x.situacao);
    r.sort();
    return r;
  }
};

TEST_P(HeaderDialogsProcessoTest, CaminhoComCiclosTerminaECadaNotaUmaVez) {
  Grafo();
  // The consulted note 1 is not in its own list. Note 12 is missing as well: it is an origin of
  // note 8, and note 8 was reached through the quotation, from which only destinations are
  // followed.
  const QStringList esperado{"2 Totalmente Atendido", "3 Não Confirmado", "30 Cotação Aberta", "40 Laudo Aprovado",
                             "5 Totalmente Devolvido", "6 Pendente",       "7 Pendente",        "8 Pendente",
                             "9 Normal"};
  EXPECT_EQ(Resumo(TfrmConsultaProcessoAlmoxarifado::MontaProcesso(*dm, 1, 1)), esperado);
  // The items of the consulted note's quotation are walked forwards only.
  const QStringList pedido = Resumo(TfrmConsultaProcessoAlmoxarifado::MontaProcesso(*dm, 2, 1));
  EXPECT_TRUE(pedido.contains(QStringLiteral("9 Normal"))) << pedido.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(pedido.contains(QStringLiteral("12 Pendente")));
  // The second item has no links of its own.
  EXPECT_TRUE(TfrmConsultaProcessoAlmoxarifado::MontaProcesso(*dm, 1, 2).isEmpty());
  // Consulting the purchase: the order and the requisition backwards, the return forwards.
  const QStringList compra = Resumo(TfrmConsultaProcessoAlmoxarifado::MontaProcesso(*dm, 3, 1));
  EXPECT_TRUE(compra.contains(QStringLiteral("1 Pendente"))) << compra.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(compra.contains(QStringLiteral("5 Totalmente Devolvido")));
  // Purchase 3 is part of the cycle with return 5, so the walk comes back to it; the consulted
  // note must still stay out of the result.
  EXPECT_FALSE(compra.contains(QStringLiteral("3 Não Confirmado")));
}

TEST_P(HeaderDialogsProcessoTest, JanelaCarregaOrdenaERecusa) {
  Grafo();
  TfrmConsultaProcessoAlmoxarifado j(*dm);
  // Given a note from outside, the window is a plain viewer: the number cannot be changed and
  // there is nothing to apply. Window k further down is left without a number and works in pick
  // mode instead.
  j.ConsultaNota(1);
  EXPECT_FALSE(j.edtNuNota->isEnabled());
  // The window is never shown here, so isVisible() would be false for every child. isHidden()
  // tells whether the button itself was hidden.
  EXPECT_TRUE(j.btnAplicar->isHidden());
  EXPECT_FALSE(j.pnlCabecalho->isEnabled());
  EXPECT_FALSE(j.ModoEscolha());
  // The header: the employee of the note's company when CODEMPFUNC is 0.
  EXPECT_EQ(j.lblTop->text(), QStringLiteral("1 - TOP 1"));
  EXPECT_EQ(j.lblDtPrevEnt->text(), QStringLiteral("24/12/2026"));
  EXPECT_EQ(j.lblComprador->text(), QStringLiteral("3 - COMPRADOR"));
  EXPECT_EQ(j.lblEmpresa->text(), QStringLiteral("1 - EMPRESA 1"));
  // The requisition has CODEMPFUNC 0 and the employee is registered in company 1, so the name can
  // only be found by falling back to the company of the note.
  EXPECT_EQ(j.lblFuncionario->text(), QStringLiteral("5 - JOAO"));
  EXPECT_EQ(j.grdItens->rowCount(), 2);
  ASSERT_EQ(j.grdProcesso->rowCount(), 9);
  // Sorted by the last change, latest first; the quotation with its
  // responsible user's name.
  EXPECT_EQ(j.ColunaOrdem(), 4);
  EXPECT_TRUE(j.OrdemDescendente());
  const auto cotacao = std::find_if(j.processo.cbegin(), j.processo.cend(),
                                    [](const auto& l) { return l.tipo == QStringLiteral("Cotação"); });
  // Stops the test here when there is no quotation row, as the next line dereferences the
  // iterator.
  ASSERT_NE(cotacao, j.processo.cend());
  EXPECT_EQ(cotacao->nomeUsuResp, QStringLiteral("COMPRADOR"));
  // Sorted by number: descending first, a second click ascending.
  j.OrdenaPor(5);
  // Quotation and report rows sort by their own numbers together with the notes, so report 40
  // leads in descending order and note 2 in ascending order.
  EXPECT_EQ(j.processo.first().nuNota, 40);
  j.OrdenaPor(5);
  EXPECT_EQ(j.processo.first().nuNota, 2);
  dvtest::Foto(j, "processoalmox.png");

  // With a range of 30 days, note 10 at 40 days is too old, while the default age of 10 days keeps
  // the other notes inside.
  ParamInteiro(QStringLiteral("NRODIASNOTA"), 30);
  Doc(10, 1, "J", "L", 1, "S", 0, {{"DTNEG", QVariant(QDate::currentDate().addDays(-40))}});
  Doc(11, 1, "J", "L", 0);
  TfrmConsultaProcessoAlmoxarifado k(*dm);
  // Types a number and applies it, returning the error message, or an empty string when the note
  // was accepted.
  auto aplica = [&](const QString& t) {
    k.edtNuNota->setText(t);
    return dvtest::MensagemDe([&] { k.btnAplicarClick(); });
  };
  EXPECT_EQ(aplica(QString()), QStringLiteral("Informe o Número Único."));
  // Not in the pick list: too old, or an order and no requisition.
  EXPECT_EQ(aplica(QStringLiteral("10")), QStringLiteral("Campo deve estar preenchido!"));
  EXPECT_EQ(aplica(QStringLiteral("2")), QStringLiteral("Campo deve estar preenchido!"));
  EXPECT_EQ(aplica(QStringLiteral("11")),
            QStringLiteral("O Número informado para a \"Consulta Processo do Almoxarifado\" não possui itens."));
  // Loading directly bypasses the pick list, whose check would otherwise refuse number 99 first
  // with its own message.
  EXPECT_EQ(dvtest::MensagemDe([&] { k.CarregaNota(99); }),
            QStringLiteral("O Número informado para a \"Consulta Processo do Almoxarifado\" não foi encontrado."));
  EXPECT_EQ(aplica(QStringLiteral("1")), QString());
  EXPECT_EQ(k.processo.size(), 9);
  EXPECT_TRUE(k.pnlCabecalho->isEnabled());
  EXPECT_EQ(k.lblFuncionario->text(), QStringLiteral("5 - JOAO"));
  // Entering the number again empties the items and the process.
  k.edtNuNotaEnter();
  EXPECT_EQ(k.grdItens->rowCount(), 0);
  EXPECT_EQ(k.grdProcesso->rowCount(), 0);
}

DV_DB_TEST_SUITE(HeaderDialogsProcessoTest);

// ---- health-plan agreement and seller balance -------------------------------------------

TEST(HeaderDialogsTrilha, CodigoDepoisDoPontoEVirgula) {
  // The code is the text between ";" and the "=" after it; whatever comes before the ";" is
  // ignored, and line breaks inside the code are removed. The tail matters only for the length: 1
  // + 17 + 1 + 35 = 54 characters are not yet a full track, and one more makes 55, which is
  // accepted.
  const QString codigo = QStringLiteral("12345678901234567");
  const QString cauda(40, QLatin1Char('9'));
  const struct {
    QString trilha, codigo;
  } casos[] = {
      {QLatin1Char(';') + codigo + QLatin1Char('=') + cauda, codigo},
      {QStringLiteral("%B99^NOME^;") + codigo + QLatin1Char('=') + cauda, codigo},
      {QStringLiteral(";1234567890\r\n1234567=") + cauda, codigo},
      {QLatin1Char(';') + codigo + QLatin1Char('=') + cauda.left(35), QString()},  // 54 characters
      {QLatin1Char(';') + codigo + QLatin1Char('=') + cauda.left(36), codigo},     // 55 characters
      {QLatin1Char(';') + codigo + QLatin1Char('-') + cauda, QString()},           // no "="
      {QStringLiteral("=") + cauda + QLatin1Char(';') + codigo, QString()},        // ";" after "="
      {codigo + QLatin1Char('=') + cauda, QString()}};                             // no ";"
  for (const auto& c : casos)
    EXPECT_EQ(TfrmConvenioRududo::CodigoDaTrilha(c.trilha), c.codigo) << c.trilha.toStdString();
}

class HeaderDialogsConvenioTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    // Both codes have 17 digits, the length at which typing triggers the lookup. The second
    // partner is found too, but is inactive.
    Parceiro(10, {{"CODRUDUDO", "12345678901234567"}});
    Parceiro(11, {{"CODRUDUDO", "76543210987654321"}, {"ATIVO", "N"}});
  }
  ui::ScopedScript ui_;
};

TEST_P(HeaderDialogsConvenioTest, CartaoECodigoDigitado) {
  TfrmConvenioRududo d(*dm);
  // Sixteen characters typed: nothing checked yet.
  d.edtCodigo->setText(QStringLiteral("1234567890123456"));
  EXPECT_TRUE(ui_.script.shown.empty());
  EXPECT_TRUE(d.memLeitura->isEnabled());
  // OK looks the code up whatever its length. The failed lookup also empties the field, which is
  // why the next button complains about a missing code and not about an unknown one.
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }),
            QStringLiteral("Código Rududo não encontrado no cadastro de parceiros."));
  EXPECT_EQ(d.edtCodigo->text(), QString());
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnSemConvenioClick(); }), QStringLiteral("Código Rududo deve ser informado."));
  // A swiped card fills the code, which is checked and locks the memo.
  d.memLeitura->setPlainText(QStringLiteral(";12345678901234567=") + QString(40, QLatin1Char('0')));
  // The memo text passes through CodigoDaTrilha into the code field, and filling that field
  // triggers the same check as typing, so a swipe and a typed code end in the same state.
  EXPECT_EQ(d.edtCodigo->text(), QStringLiteral("12345678901234567"));
  EXPECT_FALSE(d.memLeitura->isEnabled());
  EXPECT_TRUE(d.memLeitura->isReadOnly());
  dvtest::Foto(d, "convenio.png");
  d.btnOKClick();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.CodParc, 10);
  EXPECT_TRUE(d.Convenio);

  TfrmConvenioRududo o(*dm);
  o.edtCodigo->setText(QStringLiteral("12345678901234567"));
  o.btnSemConvenioClick();
  EXPECT_EQ(o.CodParc, 10);
  // Both buttons accept the partner; Convenio is the result that tells the caller which of them
  // was pressed.
  EXPECT_FALSE(o.Convenio);
  // An inactive partner is refused and the reading starts again.
  TfrmConvenioRududo i(*dm);
  // Text without a code stays in the memo and changes nothing else. It is there so that the later
  // check for an empty memo proves the reset.
  i.memLeitura->setPlainText(QStringLiteral("lixo"));
  {
    // Without the blocker, setting 17 characters would already run the lookup inside setText. The
    // inner scope ends the blocking before the click, so the handler works with live signals
    // again.
    const QSignalBlocker semAviso(i.edtCodigo);  // checked by the button, not by the typing
    i.edtCodigo->setText(QStringLiteral("76543210987654321"));
  }
  EXPECT_EQ(dvtest::MensagemDe([&] { i.btnOKClick(); }),
            QStringLiteral("Parceiro encontrado não está Ativo. Código Parceiro: 11"));
  EXPECT_EQ(i.CodParc, 0);
  EXPECT_EQ(i.memLeitura->toPlainText(), QString());
  EXPECT_NE(i.result(), QDialog::Accepted);
}

TEST_P(HeaderDialogsConvenioTest, SaldoDoVendedor) {
  Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 5}, {"APELIDO", "JOAO"}, {"SALDODISP", 1234.5}, {"PROVACRESC", 10},
                                    {"DESCMAX", 7.5}, {"ACRESCMAX", 3}});
  struct Caso {
    // The identified seller decides the outcome: -1 ends quietly without showing the window, 0
    // raises an error, a seller without a TGFVEN row is shown with empty fields, and a known one
    // fills the fields and the title.
    int vendedor;
    bool mostra;
    QString erro, saldo, titulo;
  };
  for (const Caso& c : {Caso{-1, false, QString(), QString(), QString()},
                        Caso{0, false, QStringLiteral("Usuário não é vendedor."), QString(), QString()},
                        Caso{6, true, QString(), QString(), QString()},
                        Caso{5, true, QString(), QStringLiteral("1234,50"), QStringLiteral("JOAO")}}) {
    // The hook is static and captures the loop's case by reference, so it must not outlive the
    // loop; the assignment after the loop restores the normal identification.
    TfilConsSaldAcresc::IdentificaVendedor = [&] { return c.vendedor; };
    TfilConsSaldAcresc d(*dm);
    // Starts as false because Prepara throws for seller 0 and then never assigns a value.
    bool mostra = false;
    EXPECT_EQ(dvtest::MensagemDe([&] { mostra = d.Prepara(); }), c.erro) << c.vendedor;
    EXPECT_EQ(mostra, c.mostra) << c.vendedor;
    EXPECT_EQ(d.edtSaldoDisp->text(), c.saldo) << c.vendedor;
    EXPECT_EQ(d.windowTitle(), c.titulo) << c.vendedor;
    if (c.vendedor == 5) {
      EXPECT_EQ(d.edtProvAcresc->text(), QStringLiteral("10,00"));
      // Money and percentages are formatted differently: amounts always get two decimals, as in
      // "10,00", while the maximum percentages keep just the digits they need, as in "7,5" and
      // "3". Both use a decimal comma.
      EXPECT_EQ(d.edtDescMax->text(), QStringLiteral("7,5"));
      EXPECT_EQ(d.edtAcrescMax->text(), QStringLiteral("3"));
      dvtest::Foto(d, "saldovendedor.png");
    }
  }
  TfilConsSaldAcresc::IdentificaVendedor = [] { return AutorizaVendedor(); };
}

DV_DB_TEST_SUITE(HeaderDialogsConvenioTest);

// ---- print model and printer per document kind -----------------------------------------

class HeaderDialogsModImpTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    // The previous value has to be read before it is replaced. Pointing the configuration at a
    // temporary directory keeps the settings written by these tests away from the real ones of the
    // machine.
    antes_ = qgetenv("DATAVARRO_CONFIG");
    qputenv("DATAVARRO_CONFIG", pasta_.path().toUtf8());
    Insere(QStringLiteral("TGFMON"), {{"CODMODNF", 3}, {"DESCRICAO", "MODELO TRES"}});
  }
  void TearDown() override {
    // An unset and an empty variable both read back as empty, so either is restored by removing
    // it.
    if (antes_.isEmpty())
      qunsetenv("DATAVARRO_CONFIG");
    else
      qputenv("DATAVARRO_CONFIG", antes_);
    TfilRegisterImpressora::ExecutaModal = [](TfilRegisterImpressora& d) { return d.exec(); };
    MotorNotasTest::TearDown();
  }
  QTemporaryDir pasta_;
  QByteArray antes_;
  ui::ScopedScript ui_;
};

TEST_P(HeaderDialogsModImpTest, CadaTipoCriaSuaLinhaDeContador) {
  // The classes are created by name from a registry that outlasts the test, while this
  // registration is tied to the test's own dm. That is why they are all removed again at the end.
  RegistraModelosImpressao(*dm);
  const struct {
    const char *classe, *chave, *nome, *titulo;
    bool automatico;
  } casos[] = {
      {"TfrmModImpNota", "NOTADIC", "Nota adicional", "Modelo e Impressora para Nota", true},
      {"TfrmModImpNotaConferencia", "NOTCONF", "Nota de conferência", "Modelo e Impressora para Nota", true},
      {"TfrmModImpAdiantamentoEmprestimo", "ADIANTEMP", "Adiantam/Empréstimo",
       "Modelo e Impressora para Adiantamento/Empréstimo", true},
      {"TfrmModImpRenegociacao", "IMPRENEG", "Imp Renegociação", "Modelo e Impressora para Renegociação", false},
      {"TfrmModImpReceituario", "IMPRECEIT", "Imp Receituário", "Modelo e Impressora para Receituário Agronômico",
       true},
      {"TfrmModImpMovFin", "IMPMVFIN", "Imp Movimentação Financeira",
       "Modelo e Impressora para Movimentação Financeira", false}};
  for (const auto& c : casos) {
    std::unique_ptr<QWidget> w(ui::CriaPorNome(QLatin1String(c.classe)));
    // The registry returns a plain QWidget. The cast only gives access to the dialog's members; w
    // stays the owner and deletes it at the end of each round.
    auto* d = dynamic_cast<TfrmModImpNota*>(w.get());
    ASSERT_NE(d, nullptr) << c.classe;
    EXPECT_EQ(d->ChaveModelo(), QString::fromUtf8(c.chave));
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8(c.titulo)) << c.classe;
    EXPECT_EQ(!d->chkAutomatico->isHidden(), c.automatico) << c.classe;
    // No row exists for the key yet, so the dialog starts as new, and OK must insert one with
    // default values although no field was touched. The query puts those defaults in its WHERE
    // clause, so a wrong default shows up as an empty name.
    EXPECT_TRUE(d->Novo());
    d->btnOKClick();
    EXPECT_EQ(Valor(QStringLiteral("SELECT NOMEARQ FROM TGFNUM WHERE ARQUIVO = :A AND CODEMP = 1 AND SERIE = ' ' "
                                   "AND ULTCOD = 0 AND ULTNOTATALAO = 32700 AND AUTOMATICO = 'N'"),
                    {{QStringLiteral("A"), {QString::fromUtf8(c.chave), db::FieldType::String}}})
                  .toString(),
              QString::fromUtf8(c.nome))
        << c.classe;
  }
  TfrmModImpNotaTOP top(*dm);
  // The operation type becomes part of the key, padded to six digits: 12 gives ADIC000012. It has
  // to be set before the fields are filled, as it determines which row the dialog works on.
  top.SetCodTipOper(12);
  // The model is selected by its description, since its position in the list need not match its
  // code. The row must then hold code 3, whereas for the printer type the position 2 itself is
  // stored.
  top.cmbModelo->setCurrentIndex(top.cmbModelo->findText(QStringLiteral("MODELO TRES")));
  top.cmbTipoImpressora->setCurrentIndex(2);  // EPSON
  top.chkAutomatico->setChecked(true);
  top.btnOKClick();
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOMEARQ || '/' || CAST(MODNOTAFIS AS VARCHAR(5)) || '/' || TIPOIMPRESSORA || "
                                 "'/' || AUTOMATICO FROM TGFNUM WHERE ARQUIVO = 'ADIC000012'"))
                .toString(),
            QStringLiteral("Nota adic - 000012/3/2/S"));
  // Reopened, the row is read back and not written again.
  TfrmModImpNotaTOP de_novo(*dm);
  de_novo.SetCodTipOper(12);
  EXPECT_FALSE(de_novo.Novo());
  EXPECT_EQ(de_novo.cmbTipoImpressora->currentText(), QStringLiteral("EPSON"));
  EXPECT_EQ(de_novo.cmbModelo->currentText(), QStringLiteral("MODELO TRES"));
  EXPECT_TRUE(de_novo.chkAutomatico->isChecked());
  // Covers TfrmModImpNotaTOP too, which is registered with the others although the table above
  // does not create it by name.
  for (const char* c : {"TfrmModImpNota", "TfrmModImpNotaConferencia", "TfrmModImpNotaTOP",
                        "TfrmModImpAdiantamentoEmprestimo", "TfrmModImpRenegociacao", "TfrmModImpReceituario",
                        "TfrmModImpMovFin"})
    ui::RemoveClasse(QLatin1String(c));
}

TEST_P(HeaderDialogsModImpTest, ImpressoraNoRegisterEFechamentoPendente) {
  TfrmModImpReceituario d(*dm);
  // Saves the untouched dialog first, so the row IMPRECEIT exists and the later steps deal with
  // changes to an existing row.
  d.btnOKClick();
  for (const auto& [texto, habilita] : {std::pair{"register:Caixa1 ", true}, {"REGISTER:X", true},
                                        {"REGISTE:X", false}, {"LPT1", false}}) {
    d.edtImpNota->setText(QLatin1String(texto));
    // Whether the entry can be used is decided each time the menu opens. The text must start with
    // "register:" in any letter case; a misspelled prefix or a plain port such as LPT1 disables
    // it.
    d.popPropPopup();
    EXPECT_EQ(d.popEditarRegister->isEnabled(), habilita) << texto;
  }
  // The values live where printing reads them: below the workstation's key.
  const QString tipo = TfrmFuncoesImpressao::ChaveRegistro() + QStringLiteral("\\TipoImpressora");
  const QString impressora = TfrmFuncoesImpressao::ChaveRegistro() + QStringLiteral("\\Impressora");
  // The part after "register:" names the value under both keys, once trimmed: the field holds a
  // trailing blank, yet "Caixa1" is found.
  os::SettingsStore::WriteInteger(tipo, QStringLiteral("Caixa1"), 2);
  os::SettingsStore::WriteString(impressora, QStringLiteral("Caixa1"), QStringLiteral("hp sala"));
  d.edtImpNota->setText(QStringLiteral("register:Caixa1 "));
  // Runs in place of the modal editor while popEditarRegisterClick is executing. It first checks
  // what was loaded, then acts as the user. Returning Accepted is what makes the caller write the
  // new values back.
  TfilRegisterImpressora::ExecutaModal = [&](TfilRegisterImpressora& r) {
    EXPECT_EQ(r.cmbTipo->currentText(), QStringLiteral("EPSON"));
    EXPECT_EQ(r.edtNome->text(), QStringLiteral("HP SALA"));
    dvtest::Foto(r, "registerimpressora.png");
    r.cmbTipo->setCurrentIndex(7);
    r.edtNome->setText(QStringLiteral(" laser 2 "));
    return static_cast<int>(QDialog::Accepted);
  };
  d.popEditarRegisterClick();
  EXPECT_EQ(os::SettingsStore::ReadInteger(tipo, QStringLiteral("Caixa1")), 7);
  // Names are trimmed and turned to upper case on saving, just as "hp sala" was shown as "HP SALA"
  // on loading.
  EXPECT_EQ(os::SettingsStore::ReadString(impressora, QStringLiteral("Caixa1")), QStringLiteral("LASER 2"));
  EXPECT_TRUE(tipo.startsWith(QStringLiteral("\\SOFTWARE\\TOVRELA\\ESTOQUE")));
  dvtest::Foto(d, "modimpnota.png");

  // A pending change: Cancel keeps it, No drops it, Yes saves it.
  d.chkAutomatico->setChecked(true);
  // The answer must be queued before the question is asked. FormCloseQuery returns whether the
  // window may close: false for Cancel, true for No and Yes.
  ui_.script.Push(ui::mrCancel);
  EXPECT_FALSE(d.FormCloseQuery());
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Deseja gravar as alterações ?"));
  EXPECT_TRUE(d.chkAutomatico->isChecked());
  EXPECT_TRUE(d.Alterado());
  ui_.script.Push(ui::mrNo);
  EXPECT_TRUE(d.FormCloseQuery());
  EXPECT_FALSE(d.chkAutomatico->isChecked());
  d.chkAutomatico->setChecked(true);
  ui_.script.Push(ui::mrYes);
  EXPECT_TRUE(d.FormCloseQuery());
  EXPECT_EQ(Valor(QStringLiteral("SELECT AUTOMATICO FROM TGFNUM WHERE ARQUIVO = 'IMPRECEIT'")).toString(),
            QStringLiteral("S"));
  // Cancel drops the pending change and writes nothing.
  d.edtImpNota->setText(QStringLiteral("LPT2"));
  d.chkAutomatico->setChecked(false);
  d.btnCancelaClick();
  // The box returns to the state saved by the last Yes, not to the unchecked state the dialog was
  // first opened with. The printer text typed just before must not reach the table either.
  EXPECT_TRUE(d.chkAutomatico->isChecked());
  EXPECT_EQ(Valor(QStringLiteral("SELECT IMPNOTA FROM TGFNUM WHERE ARQUIVO = 'IMPRECEIT'")).toString(), QString());
}

DV_DB_TEST_SUITE(HeaderDialogsModImpTest);

}  // namespace dialogos_diversos_test
