// The note preparation dialogs: the TOP list a preparation offers, the
// checks of OK and what it hands to the billing module, the road the billing
// module takes with and without a person, and the destination location.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/noteheader/filLocal.h"
#include "commercial/noteheader/frmPrepNota.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"
#include "tests/notes/FaturamentoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Sales TOPs 30 (CALCICMS S), 31 and 32 (CALCICMS N; 32 numbers raw
// material by lot), order TOPs 20 (numbered as orders) and 21 (numbered as
// DAV), transfer TOP 40, an inactive sales TOP 50, purchase TOPs 60 and 61.
class PrepNotaTest : public FaturamentoBaseTest {
 protected:
  // Every TOP starts from the same defaults, so a call below names only what sets its TOP apart.
  // The tests rely on the descriptions too: the expected lists follow them in order.
  void SetUp() override {
    FaturamentoBaseTest::SetUp();
    auto top = [this](int cod, const char* tipMov, const char* descr, const QVariantMap& extra = {}) {
      QVariantMap c{{"DESCROPER", QString::fromLatin1(descr)}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"},
                    {"MPNUMAUTLOTE", "N"}, {"CALCICMS", "N"}};
      // Inserting a whole map replaces the keys already there, so TOP 30 ends with CALCICMS "S"
      // instead of the default "N". The defaults must therefore be in the map first.
      c.insert(extra);
      TOP(cod, QString::fromLatin1(tipMov), c);
    };
    top(20, "P", "PEDIDO BALCAO", {{"BASENUMERACAO", "P"}});
    top(21, "P", "PEDIDO DAV", {{"BASENUMERACAO", "A"}});
    top(30, "V", "VENDA A", {{"CALCICMS", "S"}});
    top(31, "V", "VENDA B");
    top(32, "V", "VENDA C", {{"MPNUMAUTLOTE", "S"}});
    top(40, "T", "TRANSFERENCIA");
    top(50, "V", "VENDA INATIVA", {{"ATIVO", "N"}});
    top(60, "C", "COMPRA SEMENTE");
    top(61, "C", "COMPRA COMUM");
  }
  // These members are static and outlive the test. The lambdas that tests put in ExecutaModal
  // capture local variables by reference, so one left in place would use variables that no longer
  // exist. Both go back to the real exec().
  void TearDown() override {
    TdmFaturamento::DialogosPreparo = false;
    TfrmPrepNotaDlg::ExecutaModal = [](TfrmPrepNotaDlg& d) { return d.exec(); };
    TfilLocal::ExecutaModal = [](TfilLocal& d) { return d.exec(); };
    FaturamentoBaseTest::TearDown();
  }
  void Restricao(int top, const char* restricao, int destino) {
    Insere(QStringLiteral("TGFREP"), {{"CODTIPOPER", top}, {"RESTRICAO", restricao}, {"TIPREST", "D"},
                                      {"CODCOLREST", destino}, {"SERIE", ""}});
  }
  // Returns the codes in the order of the query, so comparing with a QList checks the sorting as
  // well as the content. The cursor is left past the last row.
  static QList<int> Codigos(db::Query& q) {
    QList<int> r;
    for (q.First(); !q.Eof(); q.Next()) r << static_cast<int>(q.FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
    return r;
  }
};
DV_DB_TEST_SUITE(PrepNotaTest);

TEST_P(PrepNotaTest, ChecksOfOkAndWhatItHandsOver) {
  ParamLogico(QStringLiteral("IMPHRSAIDADANFE"), "S");
  const TDateTime hoje = os::DateOf(dm->DataServidor());
  struct Caso {
    const char* nome;
    const char* letra;
    const char* serie;
    QString top;  // typed in the lookup
    int diasData;  // exit date relative to today (999: empty)
    const char* hora;
    bool duplicando;
    QString mensagem;
  };
  const QString cf = QStringLiteral("Série \"CF\" só é permitida para TOP com base de numeração \"DAV\"");
  const QList<Caso> casos{
      {"CF under an order TOP numbered as orders", "P", "CF", "20", 999, "00:00", false, cf},
      {"CF under an order TOP numbered as DAV", "P", "CF", "21", 0, "14:30", false, QString()},
      {"exit time of 25 hours", "V", "1", "31", 0, "25:00", false, QStringLiteral("Hora Saída inválida.")},
      {"exit time of 61 minutes", "V", "1", "31", 0, "10:61", false, QStringLiteral("Hora Saída inválida.")},
      {"exit date before today", "V", "1", "31", -1, "00:00", false,
       QStringLiteral("Data deve ser maior ou igual a %1 ou vazia.").arg(os::DateToStr(hoje))},
      {"TOP that is not in the list", "V", "1", "50", 999, "00:00", false,
       QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!")},
      {"duplicating to a TOP numbering raw material by lot", "V", "1", "32", 999, "00:00", true,
       QStringLiteral("Não é permitido duplicar para uma TOP configurada para numerar automaticamente MP por lote.")},
      {"the same TOP when not duplicating", "V", "1", "32", 999, "00:00", false, QString()},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TdmFaturamento& f = Fat();
    f.DuplicandoNotas = c.duplicando;
    f.DefineHoraSaida(os::EncodeTime(9, 0, 0));
    TfrmPrepNotaDlg dlg(*dm, f);
    dlg.PreparaDialogo(QString::fromLatin1(c.letra), QString::fromLatin1(c.serie));
    dlg.PreparaPainelTOP(QString::fromLatin1(c.letra), 0, 0);
    // Preparing the panel can put a TOP of its own in pesTOP, so the typed one has to come
    // afterwards.
    dlg.pesTOP->SetText(c.top);
    // The value 999 becomes 0, the empty date, which is accepted; -1 becomes yesterday, which is
    // refused with today's date in the message.
    dlg.edtDataSaida->SetValue(c.diasData == 999 ? 0 : hoje + c.diasData);
    dlg.edtHoraSaida->setText(QString::fromLatin1(c.hora));
    EXPECT_EQ(dvtest::MensagemDe([&] { dlg.btnOKClick(); }), c.mensagem);
    // A new dialog has result 0, and a refused OK must leave it so, because any other result would
    // count as an answer.
    EXPECT_EQ(dlg.result(), c.mensagem.isEmpty() ? ui::mrOk : 0);
  }
  // The accepted DAV order handed over its series, date and time.
  TdmFaturamento& f = Fat();
  f.DuplicandoNotas = false;
  TfrmPrepNotaDlg dlg(*dm, f);
  dlg.PreparaDialogo(QStringLiteral("P"), QStringLiteral("CF"));
  dlg.PreparaPainelTOP(QStringLiteral("P"), 0, 0);
  dlg.pesTOP->SetText(QStringLiteral("21"));
  dlg.edtDataSaida->SetValue(hoje);
  dlg.edtHoraSaida->setText(QStringLiteral("14:30"));
  dlg.btnOKClick();
  EXPECT_EQ(f.SerieDestino(), QStringLiteral("CF"));
  EXPECT_EQ(f.DataSaida(), hoje);
  // HoraSaida carries the exit date together with the time, so 14:30 comes back as today at 14:30.
  // Comparing text to the second avoids comparing binary fractions of a day.
  EXPECT_EQ(os::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), f.HoraSaida()),
            os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), hoje) + QStringLiteral(" 14:30:00"));
  // Without an exit date there is no exit time.
  dlg.edtDataSaida->SetValue(0);
  dlg.btnOKClick();
  EXPECT_EQ(f.HoraSaida(), 0);
}

TEST_P(PrepNotaTest, CaptionsSeriesAndExitTimeFollowTheLetterAndSettings) {
  ParamTexto(QStringLiteral("SERIEVNDPADRAO"), QStringLiteral(" 2 "));
  TfrmPrepNotaDlg dlg(*dm, Fat());
  const QList<QPair<const char*, const char*>> legendas{
      {"V", "Data Saída:"}, {"E", "Data Saída:"}, {"P", "Data Saída:"}, {"C", "Data Entrada:"},
      {"D", "Data Entrada:"}, {"O", "Data Entrada:"}, {"J", "Data Ent/Saída:"}};
  for (const auto& l : legendas) {
    dlg.PreparaDialogo(QString::fromLatin1(l.first), QStringLiteral("7"));
    EXPECT_EQ(dlg.lblDataSaida->text(), QString::fromUtf8(l.second)) << l.first;
  }
  EXPECT_EQ(dlg.edtSerie->text(), QStringLiteral("7"));
  // Typed first so that the reset shows: if PreparaDialogo left the field alone, it would still
  // read 10:15 below.
  dlg.edtHoraSaida->setText(QStringLiteral("10:15"));
  dlg.PreparaDialogo(QStringLiteral("V"), QString());
  EXPECT_EQ(dlg.edtSerie->text(), QStringLiteral("2"));
  // The exit time is hidden and zeroed unless IMPHRSAIDADANFE is "S".
  EXPECT_TRUE(dlg.edtHoraSaida->isHidden());
  EXPECT_EQ(dlg.edtHoraSaida->text(), QStringLiteral("00:00"));
  // The panel stays hidden because this test does not call PreparaPainelTOP. isHidden() is the
  // right question for a dialog that is not on screen, where isVisible() would be false for every
  // child.
  EXPECT_TRUE(dlg.pnlTOP->isHidden());
}

TEST_P(PrepNotaTest, TopListFollowsTheOriginRestrictionsAndTheDestination) {
  TdmFaturamento& f = Fat();
  TfrmPrepNotaDlg dlg(*dm, f);
  // "S": only the listed TOPs, whatever their movement, on the first sale.
  Restricao(31, "S", 20);
  Restricao(31, "S", 30);
  dlg.PreparaDialogo(QStringLiteral("V"), QString());
  dlg.PreparaPainelTOP(QStringLiteral("V"), 31, 0);
  EXPECT_EQ(Codigos(*dlg.queTOP), (QList<int>{20, 30}));
  // Codigos has moved the list to its end, so the panel is prepared again before the proposal is
  // read. It is 30 and not the first row, 20, because 20 is an order TOP and the letter asks for a
  // sale.
  dlg.PreparaPainelTOP(QStringLiteral("V"), 31, 0);
  EXPECT_EQ(dlg.pesTOP->Text(), QStringLiteral("30"));
  EXPECT_FALSE(dlg.chkAtualizaPreco->isHidden());
  EXPECT_FALSE(f.TOPDestinoFixa);

  // "N": all sales TOPs but the listed ones; the origin found in the list
  // keeps only the TOPs that compute ICMS as it does.
  Restricao(30, "N", 31);
  // The "N" row removes 31, and 50 is inactive, which leaves 30 and 32. Origin 30 is itself in
  // that list and has CALCICMS "S", so 32 with "N" drops out.
  dlg.PreparaPainelTOP(QStringLiteral("V"), 30, 0);
  EXPECT_EQ(Codigos(*dlg.queTOP), (QList<int>{30}));
  // Duplicating lifts the ICMS condition, so 32 comes back, while the "N" row still keeps 31 out.
  f.DuplicandoNotas = true;
  dlg.PreparaPainelTOP(QStringLiteral("V"), 30, 0);
  EXPECT_EQ(Codigos(*dlg.queTOP), (QList<int>{30, 32}));
  f.DuplicandoNotas = false;

  // A destination TOP without an origin: shown, fixed and greyed; transfer
  // TOPs join the list of a sale with a destination.
  dlg.PreparaPainelTOP(QStringLiteral("V"), 0, 40);
  // Orders and purchases stay out. TRANSFERENCIA stands before the sales because the order follows
  // the descriptions, not the codes.
  EXPECT_EQ(Codigos(*dlg.queTOP), (QList<int>{40, 30, 31, 32}));
  EXPECT_EQ(dlg.pesTOP->Text(), QStringLiteral("40"));
  EXPECT_FALSE(dlg.pesTOP->isEnabled());
  EXPECT_TRUE(f.TOPDestinoFixa);
  EXPECT_TRUE(dlg.chkAtualizaPreco->isHidden());
  // TOP 50 is in the database but inactive, so it is absent from the list and counts as not found.
  EXPECT_EQ(dvtest::MensagemDe([&] { dlg.PreparaPainelTOP(QStringLiteral("V"), 0, 50); }),
            QStringLiteral("TOP de Destino não encontrada."));
  // With neither origin nor destination, the lock set by the earlier call must be undone both in
  // the dialog and in the module.
  dlg.PreparaPainelTOP(QStringLiteral("V"), 0, 0);
  EXPECT_TRUE(dlg.pesTOP->isEnabled());
  EXPECT_FALSE(f.TOPDestinoFixa);
}

TEST_P(PrepNotaTest, PriceUpdateIsOfferedOnlyWithAnOriginTop) {
  ParamLogico(QStringLiteral("ATUALPRECOCPVEN"), "S");
  TdmFaturamento& f = Fat();
  f.PedeAtualizarPreco = true;
  TfrmPrepNotaDlg dlg(*dm, f);
  dlg.PreparaDialogo(QStringLiteral("V"), QStringLiteral("1"));
  dlg.PreparaPainelTOP(QStringLiteral("V"), 31, 0);
  EXPECT_TRUE(dlg.chkAtualizaPreco->isChecked());
  dlg.btnOKClick();
  EXPECT_TRUE(f.AtualizarPreco);
  // The same dialog now gets 31 as destination and no origin. The box must lose its check, and OK
  // must write false over the true handed over before.
  dlg.PreparaPainelTOP(QStringLiteral("V"), 0, 31);
  EXPECT_FALSE(dlg.chkAtualizaPreco->isChecked());
  dlg.btnOKClick();
  EXPECT_FALSE(f.AtualizarPreco);
}

TEST_P(PrepNotaTest, PurchasesListTheSeedTopsOfTheirParameterBoundAsCodes) {
  TfrmPrepNotaDlg dlg(*dm, Fat());
  dlg.PreparaDialogo(QStringLiteral("C"), QString());
  dlg.PreparaPainelTOP(QStringLiteral("C"), 0, 0);
  // COMPRA COMUM sorts before COMPRA SEMENTE, hence 61 before 60.
  EXPECT_EQ(Codigos(*dlg.queTOP), (QList<int>{61, 60}));  // no parameter: no restriction
  ParamTexto(QStringLiteral("TOPSCPASEMENTE"), QStringLiteral("60"));
  dlg.PreparaPainelTOP(QStringLiteral("C"), 0, 0);
  EXPECT_EQ(Codigos(*dlg.queTOP), (QList<int>{60}));
  // A list that is not made of codes never reaches the SQL.
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = :T WHERE CHAVE = 'TOPSCPASEMENTE'"),
       {{QStringLiteral("T"), {QStringLiteral("60) OR (1 = 1"), db::FieldType::String}}});
  EXPECT_FALSE(dvtest::MensagemDe([&] { dlg.PreparaPainelTOP(QStringLiteral("C"), 0, 0); }).isEmpty());
}

// The numbering base is the first argument and the numbering type the second. An unknown type
// appears as its own letter and an unknown base adds nothing, so "X" with "Z" ends in the blank
// after "para".
TEST_P(PrepNotaTest, NumberingTextsOfTheTopList) {
  EXPECT_EQ(TfrmPrepNotaDlg::TextoBaseNumeracao(QStringLiteral("A"), QStringLiteral("U")),
            QStringLiteral("Numeração Única para DAV cupom fiscal"));
  EXPECT_EQ(TfrmPrepNotaDlg::TextoBaseNumeracao(QStringLiteral("S"), QStringLiteral("S")),
            QStringLiteral("Numeração por Empresa/Série Manual, informada pelo usuário"));
  EXPECT_EQ(TfrmPrepNotaDlg::TextoBaseNumeracao(QStringLiteral("X"), QStringLiteral("Z")),
            QStringLiteral("Numeração por Z para "));
}

TEST_P(PrepNotaTest, ModuleShowsTheDialogOnlyWhenAPersonIsAsked) {
  TdmFaturamento& f = Fat();
  // No person: the prepared answers.
  f.RespostasPreparo.Ok = false;
  // With DialogosPreparo off the module takes its answers from RespostasPreparo. Ok = false counts
  // as a cancel: the long call raises the message and the short one returns false.
  EXPECT_EQ(dvtest::MensagemDe([&] { f.PrepararNota(QStringLiteral("V"), QString(), 0, 31); }),
            QStringLiteral("Operação cancelada pelo usuário."));
  EXPECT_FALSE(f.PrepararNota(31));

  RegistraFrmPrepNota();
  TdmFaturamento::DialogosPreparo = true;
  QStringList mostrados;
  std::function<void(TfrmPrepNotaDlg&)> pessoa = [](TfrmPrepNotaDlg& d) { d.btnOKClick(); };
  // Stands in for exec(), so no event loop waits for input. It notes what the dialog offered, lets
  // pessoa act and returns the result. Since pessoa is captured by reference, assigning it a new
  // function below changes the answer without replacing this lambda.
  TfrmPrepNotaDlg::ExecutaModal = [&](TfrmPrepNotaDlg& d) {
    mostrados << (d.pnlTOP->isHidden() ? QStringLiteral("sem TOP") : QStringLiteral("TOP ") + d.pesTOP->Text());
    pessoa(d);
    return d.result();
  };
  f.PrepararNota(QStringLiteral("V"), QStringLiteral("3"), 0, 31);
  EXPECT_EQ(mostrados, QStringList{QStringLiteral("TOP 31")});
  EXPECT_EQ(f.TOPDestino(), 31);
  EXPECT_EQ(f.SerieDestino(), QStringLiteral("3"));

  // The interactive mode off: only the date part is still shown.
  dm->Interativo = false;
  mostrados.clear();
  f.PrepararNota(QStringLiteral("V"), QString(), 0, 40);
  EXPECT_TRUE(mostrados.isEmpty());
  EXPECT_EQ(f.TOPDestino(), 40);
  // Passing -1 as the destination brings up the dialog without its TOP panel, and TOPDestino keeps
  // the 40 of the call before.
  f.PrepararNota(QStringLiteral("V"), QString(), 0, -1);
  EXPECT_EQ(mostrados, QStringList{QStringLiteral("sem TOP")});
  EXPECT_EQ(f.TOPDestino(), 40);
  dm->Interativo = true;

  // Cancel, and a TOP typed that is no number.
  pessoa = [](TfrmPrepNotaDlg& d) { d.reject(); };
  EXPECT_EQ(dvtest::MensagemDe([&] { f.PrepararNota(QStringLiteral("V"), QString(), 31, 0); }),
            QStringLiteral("Operação cancelada pelo usuário."));
  EXPECT_FALSE(f.PrepararNota(31));
  // accept() goes past the checks of btnOKClick, so the text "3x" reaches the module, which must
  // refuse it by itself.
  pessoa = [](TfrmPrepNotaDlg& d) {
    d.pesTOP->SetText(QStringLiteral("3x"));
    d.accept();
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { f.PrepararNota(QStringLiteral("V"), QString(), 31, 0); }),
            QStringLiteral("Tipo de Operação informada inválida."));

  // The recipient variant asks the seller instead of the TOP.
  Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 7}, {"APELIDO", "ANA"}, {"TIPVEND", "V"}});
  Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 8}, {"APELIDO", "BIA"}, {"TIPVEND", "V"}, {"ATIVO", "N"}});
  QStringList recusas;
  pessoa = [&](TfrmPrepNotaDlg& d) {
    // The cast is valid only because ExibirPreparacaoNota, called below, opens the recipient
    // dialog; with another dialog type it would be undefined behaviour.
    auto& v = static_cast<TfrmPrepNotaDestinatDlg&>(d);
    // One open dialog gets no seller, the inactive 8 and the active 7 in turn. Each refusal must
    // leave it usable for the next try; the third click adds an empty text, meaning no error.
    for (const char* vendedor : {"", "8", "7"}) {
      v.pesVendedor->SetText(QString::fromLatin1(vendedor));
      recusas << dvtest::MensagemDe([&] { v.btnOKClick(); });
    }
  };
  f.ExibirPreparacaoNota(QStringLiteral("V"), QString(), 0, true, false, 31);
  EXPECT_EQ(recusas, (QStringList{QStringLiteral("O Vendedor deve ser informado."),
                                  QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!"),
                                  QString()}));
  EXPECT_EQ(f.Vendedor(), 7);
  EXPECT_EQ(f.TOPDestino(), 31);
}

TEST_P(PrepNotaTest, DestinationLocationStartsAtTheLowestOriginOfTheItems) {
  for (int l : {3, 5, 9})
    Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", l}, {"DESCRLOCAL", QStringLiteral("LOCAL %1").arg(l)}});
  Nota(70, 31, QStringLiteral("V"));
  // The lowest location sits on the second item, so a proposal taken from the first item would be
  // 5 and fail the test.
  Item(70, 1, 100, 1, 1, {{"CODLOCALORIG", 5}});
  Item(70, 2, 101, 1, 1, {{"CODLOCALORIG", 3}});
  TdmFaturamento& f = Fat();
  EXPECT_EQ(f.PerguntaLocalDestino(70), 3);  // no person: the proposal

  RegistraFrmPrepNota();
  TdmFaturamento::DialogosPreparo = true;
  QString origem, destinoProposto;
  std::function<int(TfilLocal&)> pessoa = [&](TfilLocal& d) {
    origem = d.edtOrigem->text();
    destinoProposto = d.pesDestino->Text();
    d.pesDestino->SetText(QStringLiteral("9"));
    d.btnOKClick();
    return d.result();
  };
  TfilLocal::ExecutaModal = [&](TfilLocal& d) { return pessoa(d); };
  EXPECT_EQ(f.PerguntaLocalDestino(70), 9);
  EXPECT_EQ(origem, QStringLiteral("3"));
  EXPECT_EQ(destinoProposto, QStringLiteral("3"));

  // A location that does not exist keeps the dialog open; closing it cancels.
  QString recusa;
  // Location 4 was not inserted above, so OK is refused and its message kept in recusa. reject()
  // then closes the dialog, and the module turns that into its own cancel message.
  pessoa = [&](TfilLocal& d) {
    d.pesDestino->SetText(QStringLiteral("4"));
    recusa = dvtest::MensagemDe([&] { d.btnOKClick(); });
    d.reject();
    return d.result();
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { f.PerguntaLocalDestino(70); }), QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(recusa, QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!"));
}

}  // namespace
