// The note discounts dialog on stored notes: freight and its interest at
// confirmation, the spread over items with promotions (and again after a
// refused confirmation), failures that leave nothing written, the saved
// instalments read back, the refusals of a save, the consulting and the
// order-association views, and the progressive grid typed by hand. With
// DV_SCREENSHOT_DIR set the consulting view is saved there
// (descontos_consulta.png).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "base/forms/frmMsg_F12.h"
#include "base/servicos/IDmAtraso.h"
#include "commercial/noteheader/frmDescGrandeCarga.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Fotos.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace descontos_dialogo2_test {

using Binds = QList<QPair<QString, db::BoundValue>>;

// Shared setup for the tests on stored notes. Each test builds its own note 100, because several
// of them need header values or items that differ from the standard ones.
class HeaderDialogsDescontos2Db : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    RegistroDmAtraso::Registra({});  // no note checks unless a test brings its own
    TOP(10, QStringLiteral("P"), {{"BASENUMERACAO", "A"}});
    Parceiro(1);
    Produto(1);
    Insere(QStringLiteral("TGFTDP"), {{"CODTIPDESC", 1}, {"DESCRICAO", "VOLUME"}, {"ATIVO", "S"}, {"ORDEM", 1},
                                      {"PERCDESCMAX", 20.0}});
    // Type 2 has the lower ceiling, 6 %, so a percentage that type 1 accepts, such as 10, is
    // refused here.
    Insere(QStringLiteral("TGFTDP"), {{"CODTIPDESC", 2}, {"DESCRICAO", "PONTUALIDADE"}, {"ATIVO", "S"},
                                      {"ORDEM", 2}, {"PERCDESCMAX", 6.0}});
    Parametro(QStringLiteral("JUROSDENTROPM"), {{"NUMDEC", 2.0}});
    Parametro(QStringLiteral("JUROSFORAPM"), {{"NUMDEC", 3.0}});
    // Average terms up to 60 days take the inside rate of 2 %; a longer one would take the 3 % of
    // JUROSFORAPM.
    ParamInteiro(QStringLiteral("DIASPRAZOMEDIO"), 60);
  }
  void TearDown() override {
    RegistroDmAtraso::Registra({});
    MotorNotasTest::TearDown();
  }
  // Note 100 of 1,000.00 with items of 600.00 and 400.00.
  void NotaPadrao(const QVariantMap& extra = {}) {
    QVariantMap c{{"VLRNOTA", 1000.0}, {"CODPARC", 1}, {"CODTIPVENDA", 0}};
    // Keys given in extra replace the defaults, so a test can raise VLRNOTA to 1,100.00 without
    // repeating the other columns.
    c.insert(extra);
    Nota(100, 10, QStringLiteral("P"), c);
    Item(100, 1, 1, 10, 60);
    Item(100, 2, 1, 10, 40);
  }
  // The negotiation date is fixed at 1 December 2026, and the terms in days asserted by the tests
  // count from it: a title due on 15 January 2027 has 45 days.
  void Titulo(qint64 nuFin, double valor, const QVariant& venc) {
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin}, {"NUNOTA", 100}, {"CODEMP", 1}, {"CODPARC", 1},
                                      {"RECDESP", 1}, {"VLRDESDOB", valor}, {"DTNEG", Dt(2026, 12, 1)},
                                      {"DTVENC", venc}, {"DHMOV", DtHr(2026, 12, 1)}, {"PROVISAO", "N"},
                                      {"DESDOBRAMENTO", QString::number(nuFin)}});
  }
  // The table name is pasted into the text because an SQL parameter cannot stand for an
  // identifier.
  int Conta(const char* tabela) {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NUNOTA = 100").arg(QLatin1String(tabela))).toInt();
  }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  // A NULL column reads as 0 here, so a test that must tell NULL from zero calls Valor and checks
  // isNull instead.
  double DoItem(int seq, const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = :S").arg(QLatin1String(coluna)),
                 {{QStringLiteral("S"), {seq, db::FieldType::Integer}}})
        .toDouble();
  }
  // Loads the dialog without showing it. The stored note is read in Carrega, so a test that
  // changes the tables afterwards has to call this again to see the change.
  std::unique_ptr<TfrmDescGrandeCarga> Abre() {
    auto f = std::make_unique<TfrmDescGrandeCarga>();
    f->Carrega(100, 0);
    return f;
  }
  // Records the messages the dialog shows instead of throwing; a test reads them through
  // script.shown and script.Last().
  ui::ScopedScript ui_;
};

// The products part and the freight earn interest separately and meet again in the final value:
// 1,030.20 + 103.02 = 1,133.22. Confirmation writes the freight with its interest to the header
// and the whole sum to the title.
TEST_P(HeaderDialogsDescontos2Db, FreteEntraSoComFOBEJurosDoFreteVaiParaANota) {
  // Only a freight of type 'S' is taken from the note value.
  NotaPadrao({{"VLRNOTA", 1100.0}, {"VLRFRETE", 100.0}, {"TIPFRETE", "N"}});
  // The temporary dialog is gone at the end of this statement; the change of TIPFRETE below is
  // seen by the second one, opened after it.
  EXPECT_EQ(Abre()->frete, num::Dec(0));
  Exec(QStringLiteral("UPDATE TGFCAB SET TIPFRETE = 'S' WHERE NUNOTA = 100"));
  Titulo(1, 1100, Dt(2027, 1, 15));  // 45 days at 2 % a month
  auto f = Abre();
  EXPECT_EQ(f->ediVlrNotaSemFrete->text(), QStringLiteral("1.000,00"));
  EXPECT_EQ(f->ediValorFrete1->text(), QStringLiteral("100,00"));
  EXPECT_EQ(f->ediProdutoFrete->text(), QStringLiteral("1.100,00"));
  // 1000.00 -> 1010.00 -> 1030.20; 100.00 -> 101.00 -> 103.02.
  EXPECT_EQ(f->juroProdutos, num::Dec(30.20));
  EXPECT_EQ(f->juroFrete, num::Dec(3.02));
  EXPECT_EQ(f->ediValorFinal->text(), QStringLiteral("1.133,22"));
  f->btnOKClick();
  ASSERT_EQ(f->result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFCAB WHERE NUNOTA = 100")), 103.02);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 1")), 1133.22);
  // The instalment saved for the next opening holds the products part only.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDESDOB FROM TGFNFI WHERE NUNOTA = 100")), 1000.00);
}

// Confirms twice with the same dialog. The first attempt is refused by a validation error and must
// leave the items as they were; the second must reach the same discounts as if the first had not
// happened.
TEST_P(HeaderDialogsDescontos2Db, PromocoesEDescontoNosItensRefeitosAposConfirmacaoRecusada) {
  NotaPadrao();
  Item(100, 3, 1, 1, 50, {{"USOPROD", "D"}, {"VLRDESC", 7.0}});  // resale by formula takes no part
  // A discount the item already carries at opening. It has to survive in the result: 5.00 + 16.00
  // of promotion + 38.40 of share = 59.40.
  Exec(QStringLiteral("UPDATE TGFITE SET VLRDESC = 5 WHERE NUNOTA = 100 AND SEQUENCIA = 2"));
  Insere(QStringLiteral("TGFDES"), {{"DTINICIAL", Dt(2026, 12, 1)}, {"DTFINAL", Dt(2026, 12, 31)}, {"CODPROD", 1},
                                    {"NUPROMOCAO", 9}, {"PERCENTUAL", 4.0}});
  // Stands in for the general validations and reports one error, which is enough to refuse the
  // confirmation.
  class AtrasoErro : public TdmAtraso {
   public:
    using TdmAtraso::TdmAtraso;
    void ValidarNota(qint64, QStringList&, QStringList&, QStringList& erros) override { erros << QStringLiteral("x"); }
  };
  RegistroDmAtraso::Registra([] { return new AtrasoErro(QCoreApplication::instance()); });
  auto f = Abre();
  EXPECT_EQ(f->limitePromocional, num::Dec(40.00));  // 4 % of 600.00 and of 400.00
  f->DefinePercDesc(num::Dec(10));                          // 10 % of 960.00
  EXPECT_EQ(f->dgc.vlrDesc, num::Dec(96.00));
  // The refusal leaves btnOKClick as an error whose text joins the step, the note number and the
  // reported lines, while the dialog keeps its values for the next attempt.
  EXPECT_EQ(dvtest::MensagemDe([&] { f->btnOKClick(); }),
            QStringLiteral("Realizando validações gerais.\r\n Nro Único: 100\r\nx"));
  // The promotion number is checked besides the discount, since a spread left behind by the
  // refused attempt would show in either column.
  EXPECT_DOUBLE_EQ(DoItem(1, "VLRDESC"), 0);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT NUPROMOCAO FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 1")).isNull());

  // Accepted on the second attempt: each item's discount is rebuilt from the
  // one read at opening (never added twice): original + promotion + share.
  RegistroDmAtraso::Registra({});
  f->btnOKClick();
  ASSERT_EQ(f->result(), QDialog::Accepted);
  // The 96.00 is shared by item value over the two items that take part: 96 x 600 / 1000 = 57.60
  // and 96 x 400 / 1000 = 38.40. No title is stored, so no interest enters the figures.
  struct Caso {
    int seq;
    double vlrDesc;
  } casos[] = {{1, 0 + 24.00 + 57.60}, {2, 5 + 16.00 + 38.40}, {3, 7.0}};
  for (const auto& c : casos) EXPECT_NEAR(DoItem(c.seq, "VLRDESC"), c.vlrDesc, 1e-9) << c.seq;
  // The promotion's number and percentage are stamped on the items it was applied to; the formula
  // item keeps its 7.00 and gets no promotion number.
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUPROMOCAO FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 2")).toInt(), 9);
  EXPECT_DOUBLE_EQ(DoItem(2, "PERCDESCPROM"), 4);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT NUPROMOCAO FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 3")).isNull());
}

// Warnings, unlike errors, do not stop the confirmation: the note ends confirmed and the lines are
// shown joined by a line break.
TEST_P(HeaderDialogsDescontos2Db, AvisosDasValidacoesGeraisMostradosAposConfirmar) {
  NotaPadrao();
  class AtrasoAviso : public TdmAtraso {
   public:
    using TdmAtraso::TdmAtraso;
    void ValidarNota(qint64, QStringList& avisos, QStringList&, QStringList&) override {
      avisos << QStringLiteral("aviso 1") << QStringLiteral("aviso 2");
    }
  };
  RegistroDmAtraso::Registra([] { return new AtrasoAviso(QCoreApplication::instance()); });
  auto f = Abre();
  QString mostrado;
  QTimer fecha;  // closes the warning window once it is up
  // btnOKClick does not return while the warning window is open, so the window has to be closed
  // from a timer that was started beforehand. The timer repeats until it finds the window visible;
  // if it never does, mostrado stays empty and the comparison below fails.
  QObject::connect(&fecha, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<TfrmMsg_F12*>(w); m && m->isVisible()) {
        mostrado = m->lblMensagem->text();
        // Stopped before the window is closed, so that no further tick handles the same window
        // again.
        fecha.stop();
        m->mnuFecharClick();  // F12: the only way out of the window
      }
  });
  fecha.start(10);
  f->btnOKClick();
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_EQ(mostrado, QStringLiteral("aviso 1\r\naviso 2"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONFIRMADO FROM TGFDGC WHERE NUNOTA = 100")).toString(), QStringLiteral("S"));
}

// A confirmation that fails while spreading the discount must undo everything written for the
// note, and the dialog must remain usable for a plain save.
TEST_P(HeaderDialogsDescontos2Db, DescontoMaiorQueOItemNaoDeixaNadaGravado) {
  // The note is worth more than its items (1,000.00 against 100.00): 20 % of
  // the note spread by the items' values exceeds the first item.
  Nota(100, 10, QStringLiteral("P"), {{"VLRNOTA", 1000.0}, {"CODPARC", 1}, {"CODTIPVENDA", 0}});
  Item(100, 1, 1, 1, 60);
  Item(100, 2, 1, 1, 40);
  // Due on the negotiation date, so the term is 0 days and no interest mixes with the discount.
  Titulo(1, 1000, Dt(2026, 12, 1));
  auto f = Abre();
  // 20 % of 1,000.00 is 200.00; the first item's share is 200 x 60 / 100 = 120.00, more than its
  // 60.00.
  f->DefinePercDesc(num::Dec(20));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->btnOKClick(); }), QStringLiteral("Desconto maior que o valor do item 1."));
  EXPECT_NE(f->result(), QDialog::Accepted);
  // The failed confirmation has to close its own transaction, otherwise the save below would run
  // inside a broken one.
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Conta("TGFDGC"), 0);
  EXPECT_EQ(Conta("TGFNFI"), 0);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 1")), 1000.00);
  // Saving without confirming spreads nothing over the items: it is written.
  f->btnSalvarSairClick();
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDESC FROM TGFDGC WHERE NUNOTA = 100")), 200.00);
}

// Saves edited instalments without confirming and reads them back in a new dialog. They are tied
// to the note's CODTIPVENDA: once that changes, the dialog starts again from the titles.
TEST_P(HeaderDialogsDescontos2Db, ParcelasSalvasVoltamNaReaberturaSoComOMesmoTipoDeNegociacao) {
  NotaPadrao();
  Titulo(1, 300, Dt(2026, 12, 31));
  Titulo(2, 300, Dt(2027, 1, 30));
  Titulo(3, 400, Dt(2027, 3, 1));
  {
    auto f = Abre();
    f->DefinePriParFixa(true);
    // With the first fixed at 100.00 the other two share the remaining 900.00 equally, 450.00
    // each, whatever their own values were.
    f->DefineVlrParcela(0, num::Dec(100.00));
    f->DefineDtVenc(2, QDate(2027, 3, 10));
    ASSERT_TRUE(f->Gravar(false));
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT PRIPARFIXA FROM TGFDGC WHERE NUNOTA = 100")).toString(), QStringLiteral("S"));
  // Instalments are numbered from 1 in SEQUENCIA but from 0 in fin and in the calls above, so this
  // is fin[2].
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDESDOB FROM TGFNFI WHERE NUNOTA = 100 AND SEQUENCIA = 3")), 450.00);
  // The titles themselves change only at confirmation.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 3")), 400.00);

  auto g = Abre();
  EXPECT_EQ(g->fin[0].p.vlrDesdob, num::Dec(100.00));
  EXPECT_EQ(g->fin[1].p.vlrDesdob, num::Dec(450.00));
  EXPECT_EQ(g->fin[2].p.dtVenc, QDate(2027, 3, 10));
  // The stored PRIPARFIXA 'S' opens the products value of the first instalment, column 4, for
  // typing again.
  EXPECT_TRUE(g->grdTGFFIN->item(0, 4)->flags() & Qt::ItemIsEditable);

  // Another negotiation type: the saved instalments are ignored.
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPVENDA = 7 WHERE NUNOTA = 100"));
  auto h = Abre();
  EXPECT_EQ(h->fin[2].p.dtVenc, QDate(2027, 3, 1));
  EXPECT_EQ(h->fin[0].p.vlrDesdob, num::Dec(300.00));  // the fixed first keeps the title's value
  // PRIPARFIXA still holds after the change of type, so 1,000.00 - 300.00 leaves 700.00 for two
  // instalments.
  EXPECT_EQ(h->fin[1].p.vlrDesdob, num::Dec(350.00));
}

// Each case leads the dialog into one state that must not be saved and expects the message for it.
// The three tables are counted after each refusal, so a save that wrote one of them before failing
// would be noticed.
TEST_P(HeaderDialogsDescontos2Db, GravarRecusadoNadaEscreve) {
  NotaPadrao();
  Titulo(1, 1000, Dt(2027, 1, 15));
  struct Caso {
    const char* nome;
    std::function<void(TfrmDescGrandeCarga&)> prepara;
    const char* msg;
  } casos[] = {
      {"VP1 negativo", [](TfrmDescGrandeCarga& f) { f.DefinePercDesc(num::Dec(150)); },
       "\"Valor Produtos 1\" não pode ser negativo."},
      {"VP1 zero com progressivos",
       [](TfrmDescGrandeCarga& f) {
         // The progressive row goes in while there is still a value to discount; the 100 % that
         // follows brings its base down to zero.
         f.IncluiProgressivo(1, num::Dec(10));
         f.DefinePercDesc(num::Dec(100));
       },
       "\"Valor Produtos 1\" igual a zero não pode ter descontos progressivos informados."},
      {"VP3 negativo",
       [](TfrmDescGrandeCarga& f) {
         // The extra percentage works on what the progressives leave: 900.00 less 150 % gives
         // -450.00. The progressive row is needed, because an extra without one is refused for
         // another reason, as the next case shows.
         f.IncluiProgressivo(1, num::Dec(10));
         f.DefinePercDescProgExt(num::Dec(150));
       },
       "\"Valor Produtos 2\" não pode ser negativo."},
      {"extra sem progressivo", [](TfrmDescGrandeCarga& f) { f.DefinePercDescProgExt(num::Dec(1)); },
       "\"Perc.Desc.Prog.Extra\", não pode ser informado, \"Desconto progressivo\" não ultrapassou o limite."},
      {"linha em inclusão", [](TfrmDescGrandeCarga& f) { f.EscolheTipoDesc(2); },
       "\"Desconto progressivo\", confirme ou cancele as informações primeiro."},
  };
  for (const auto& c : casos) {
    // A new dialog for each case, so that the entries of one do not change the message of the
    // next.
    auto f = Abre();
    c.prepara(*f);
    EXPECT_EQ(dvtest::MensagemDe([&] { f->btnSalvarSairClick(); }), QString::fromUtf8(c.msg)) << c.nome;
    EXPECT_NE(f->result(), QDialog::Accepted) << c.nome;
    EXPECT_EQ(Conta("TGFDGC") + Conta("TGFNDP") + Conta("TGFNFI"), 0) << c.nome;
  }
  // The row being inserted dropped (Esc), the save goes through.
  auto f = Abre();
  f->EscolheTipoDesc(2);
  f->CancelaProgressivo();
  EXPECT_EQ(f->grdTGFNDP->rowCount(), 0);
  EXPECT_TRUE(f->Gravar(false));
}

// A note has at most one big-load row. Excluding it in the dialog clears the discount from the
// values at once, but saving empties the stored row rather than deleting it.
TEST_P(HeaderDialogsDescontos2Db, LinhaDeGrandeCargaUnicaExcluidaEIncluidaDeNovo) {
  NotaPadrao();
  Insere(QStringLiteral("TGFDES"), {{"DTINICIAL", Dt(2026, 12, 1)}, {"DTFINAL", Dt(2026, 12, 31)}, {"CODPROD", 1},
                                    {"NUPROMOCAO", 9}, {"PERCENTUAL", 4.0}});
  Insere(QStringLiteral("TGFDGC"), {{"NUNOTA", 100}, {"SEQUENCIA", 0}, {"CONFIRMADO", "N"}, {"PERCDESC", 10.0},
                                    {"VLRDESCPROM", 40.0}, {"PRIPARFIXA", "S"}});
  auto f = Abre();
  EXPECT_EQ(dvtest::MensagemDe([&] { f->IncluiGrandeCarga(); }),
            QStringLiteral("Só é permitido um desconto de grande carga por nota."));
  EXPECT_EQ(f->ediValorProdutos1->text(), QStringLiteral("864,00"));  // 960.00 less 10 %
  f->ExcluiGrandeCarga();
  EXPECT_EQ(f->ediValorProdutos1->text(), QStringLiteral("1.000,00"));
  // The field is blank, not 0,00, while the dialog holds no big-load row.
  EXPECT_EQ(f->ediVLRDESCPROM->text(), QString());
  ASSERT_TRUE(f->Gravar(false));
  // The stored row is emptied: no discount, the first instalment not fixed.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDGC WHERE NUNOTA = 100 AND VLRDESCPROM = 0 AND VLRDESC = 0"
                                 " AND PERCDESC = 0 AND PRIPARFIXA = 'N'"))
                .toInt(),
            1);
  // The popup entry appends the row again with the whole limit.
  auto g = Abre();
  // The emptied row is loaded again at reopening, so it is excluded first; only then does the
  // popup entry have to append one.
  g->ExcluiGrandeCarga();
  g->ColocaValorIntegral();
  EXPECT_FALSE(g->dgcVazio);
  EXPECT_EQ(g->dgc.vlrDescProm, num::Dec(40.00));
  EXPECT_EQ(g->ediValorProdutos1->text(), QStringLiteral("960,00"));
}

// Text set on a grid cell takes the same path as typing, so the checks and the recalculation run
// from the cell change. A refusal here is shown as a message, and the cell goes back to the stored
// value.
TEST_P(HeaderDialogsDescontos2Db, GradeProgressivaDigitadaAMao) {
  NotaPadrao();
  auto f = Abre();
  f->IncluiProgressivo(1, num::Dec(10));
  f->IncluiProgressivo(2, num::Dec(5));
  // Another type typed over a row: its checks apply, a refused one changes nothing.
  f->grdTGFNDP->item(0, 1)->setText(QStringLiteral("2"));  // 10 % above type 2's 6 %
  ASSERT_FALSE(ui_.script.shown.empty());
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("% Desconto não pode ser maior que o valor definido no cadastro."));
  EXPECT_EQ(f->ndp[0].codTipDesc, 1);
  EXPECT_EQ(f->grdTGFNDP->item(0, 1)->text(), QStringLiteral("1"));
  // A value typed is kept through the checks: 0.001 gives a percentage of
  // 0.0001 and passes, the cascade then cuts it.
  f->DefineVlrProgressivo(1, num::Dec(0.001));
  ASSERT_EQ(f->ndp.size(), 2);
  EXPECT_EQ(f->ndp[1].percDesc, num::Dec(0.0001));
  EXPECT_EQ(f->ndp[1].vlrDesc, num::Dec(0));
  // The base column shows each row's base in the cascade.
  EXPECT_EQ(f->grdTGFNDP->item(1, 5)->text(), QStringLiteral("900,00"));
  EXPECT_FALSE(f->grdTGFNDP->item(1, 5)->flags() & Qt::ItemIsEditable);
  // The remaining row moves up to the base of 1,000.00, where 0.0001 % is 0.001 and is still cut
  // to zero.
  f->ExcluiProgressivo(0);
  EXPECT_EQ(f->ndp.size(), 1);
  EXPECT_EQ(f->ediTotalValorDescProg->text(), QStringLiteral("0,00"));
}

// STATUSNOTA 'L' alone makes the dialog read only, although the discount row says CONFIRMADO 'N'.
// The stored values are shown as they are: no promotion rule exists here, and the 30.00 is
// accepted without being held against a limit.
TEST_P(HeaderDialogsDescontos2Db, ConsultaDeNotaConfirmadaUsaOPromocionalGravado) {
  NotaPadrao({{"STATUSNOTA", "L"}, {"VLRFRETE", 100.0}, {"TIPFRETE", "S"}});
  Insere(QStringLiteral("TGFDGC"), {{"NUNOTA", 100}, {"SEQUENCIA", 0}, {"CONFIRMADO", "N"}, {"VLRDESC", 50.0},
                                    {"VLRDESCPROM", 30.0}, {"PRIPARFIXA", "S"}});
  Titulo(1, 400, Dt(2026, 12, 31));
  Titulo(2, 600, Dt(2027, 1, 30));
  Insere(QStringLiteral("TGFNFI"), {{"NUNOTA", 100}, {"SEQUENCIA", 1}, {"CODTIPVENDA", 0}, {"VLRDESDOB", 1.0}});
  auto f = Abre();
  ASSERT_TRUE(f->somenteLeitura);
  // In this view the freight is not taken out of the note value, even with type 'S'.
  EXPECT_EQ(f->frete, num::Dec(0));
  // The promotional total adds both stored discounts, 30.00 + 50.00.
  EXPECT_EQ(f->ediTotalDescProm->text(), QStringLiteral("80,00"));
  EXPECT_EQ(f->ediValorProdutos1->text(), QStringLiteral("920,00"));  // 1000 - 30 - 50
  EXPECT_EQ(f->fin[0].p.vlrDesdob, num::Dec(400.00));                   // the stored title, not the saved instalment
  EXPECT_EQ(f->ediValorProdutos4->text(), QStringLiteral("1.000,00"));
  EXPECT_FALSE(f->grdTGFFIN->item(0, 4)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(f->grdTGFFIN->item(0, 2)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(f->grdTGFFIN->isColumnHidden(10));
  // isHidden is used because the dialog has not been shown: isVisible would be false for every
  // label, hidden or not.
  for (QLabel* l : f->findChildren<QLabel*>())
    if (l->text() == QStringLiteral("Valor Final:") || l->text() == QStringLiteral("Vlr.Nota - Frete:"))
      EXPECT_TRUE(l->isHidden()) << l->text().toStdString();
  if (!qEnvironmentVariableIsEmpty("DV_SCREENSHOT_DIR") && !Pg()) {
    f->resize(1100, 600);
    f->show();
    // Lets Qt lay out and paint the window before the picture is taken.
    QCoreApplication::processEvents();
    dvtest::Foto(*f, QStringLiteral("descontos_consulta.png"));
  }
}

// A TGFADG row for the note closes both discount panels and the due dates, but not the
// confirmation.
TEST_P(HeaderDialogsDescontos2Db, AssociacaoDePedidosBloqueiaOsDescontos) {
  NotaPadrao();
  Titulo(1, 1000, Dt(2027, 1, 15));
  Insere(QStringLiteral("TGFADG"), {{"NUNOTA", 100}, {"NUASSOC", 1}});
  auto f = Abre();
  // The panels are found by object name, so these names must stay the same in the dialog.
  EXPECT_FALSE(f->findChild<QWidget*>(QStringLiteral("pnlPromocional"))->isEnabled());
  EXPECT_FALSE(f->findChild<QWidget*>(QStringLiteral("pnlProgressivo"))->isEnabled());
  EXPECT_FALSE(f->grdTGFFIN->item(0, 2)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(f->btnOK->isEnabled());  // the note may still be saved and confirmed
}

// Drives the instalments grid by the names of the navigator buttons. An open cell editor counts as
// a pending change: it blocks the save until it is posted or cancelled.
TEST_P(HeaderDialogsDescontos2Db, NavegadorDasParcelasEditaGravaECancela) {
  NotaPadrao();
  Titulo(1, 500, Dt(2026, 12, 31));
  Titulo(2, 500, Dt(2027, 1, 30));
  auto f = Abre();
  f->NavegaParcelas(QStringLiteral("nbLast"));
  EXPECT_EQ(f->grdTGFFIN->currentRow(), 1);
  f->NavegaParcelas(QStringLiteral("nbPrior"));
  EXPECT_EQ(f->grdTGFFIN->currentRow(), 0);
  f->NavegaParcelas(QStringLiteral("nbPrior"));  // stays on the first
  EXPECT_EQ(f->grdTGFFIN->currentRow(), 0);
  f->grdTGFFIN->setCurrentCell(1, 2);
  // A due date typed and posted redistributes; one being typed blocks the save.
  auto digita = [&](const QString& texto) {
    f->NavegaParcelas(QStringLiteral("nbEdit"));
    auto* e = f->grdTGFFIN->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(e, nullptr);
    e->setText(texto);
  };
  digita(QStringLiteral("01/03/2027"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->Gravar(false); }),
            QStringLiteral("\"Financeiro\", confirme ou cancele as informações primeiro."));
  f->NavegaParcelas(QStringLiteral("nbPost"));
  EXPECT_EQ(f->fin[1].p.dtVenc, QDate(2027, 3, 1));
  // From 1 December 2026 to 1 March 2027: 31 + 31 + 28 = 90 days.
  EXPECT_EQ(f->fin[1].p.prazo, 90);
  digita(QStringLiteral("01/04/2027"));
  f->NavegaParcelas(QStringLiteral("nbCancel"));
  // The cancelled date is dropped and the one posted before it stays.
  EXPECT_EQ(f->fin[1].p.dtVenc, QDate(2027, 3, 1));
  // Pending events of the closed editor run first, since a cell still in edition would make the
  // save refuse.
  QCoreApplication::processEvents();
  EXPECT_TRUE(f->Gravar(false));
}

DV_DB_TEST_SUITE(HeaderDialogsDescontos2Db);

}  // namespace descontos_dialogo2_test
