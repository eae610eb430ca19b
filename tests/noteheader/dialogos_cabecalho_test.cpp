// The header's small dialogs and helpers: the date dialog and its checks by
// caption, the origin orders of an item (candidates, link rules, saving in
// one transaction) and the stock reservation of a note's items.
// With DV_SCREENSHOT_DIR set the date dialog (period) and the origin-orders
// dialog are saved there (datsaldo.png, pedidos.png).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <set>

#include "base/TovQuery.h"
#include "base/componentes/CalendarioEdit.h"
#include "commercial/noteheader/filDatSaldoEstJanela.h"
#include "commercial/noteheader/frmPedidos.h"
#include "commercial/noteheader/reservarEstoque.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace dialogos_cabecalho_test {


// ---- date dialog -------------------------------------------------------------------------

class DatSaldoEstTest : public MotorNotasTest {
 protected:
  // The hooks and the registry are static and would outlive the test, so they go back to their
  // defaults here. That matters because several hooks capture locals of a test body by reference,
  // and calling one after that body has ended would read dead objects.
  void TearDown() override {
    TfrmDatSaldoEst::Hoje = [] { return os::Date(); };
    TfrmDatSaldoEst::ExecutaModal = [](TfrmDatSaldoEst& d) { return d.exec(); };
    RegistroFilDatSaldoEst::Registra({});
    MotorNotasTest::TearDown();
  }
};

// Only the year of today's date counts: 1 January 2024 and 31 December 2024 both give 31 December
// 2023. The two ends of the year are there to catch a result based on subtracting days or months.
TEST_P(DatSaldoEstTest, DataPadraoEhFimDoAnoAnterior) {
  struct Caso {
    TDateTime hoje, esperado;
  };
  const Caso casos[] = {{Data(2024, 3, 15), Data(2023, 12, 31)},
                        {Data(2024, 1, 1), Data(2023, 12, 31)},
                        {Data(2024, 12, 31), Data(2023, 12, 31)}};
  for (const Caso& c : casos) {
    // The hook must be in place before the dialog is built, since the pre-filled date is read
    // right after construction. It refers to an element of casos, which lives until the end of the
    // test body; TearDown then replaces the hook.
    TfrmDatSaldoEst::Hoje = [&c] { return c.hoje; };
    TfrmDatSaldoEst d(*dm);
    EXPECT_EQ(d.Data(), c.esperado);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Saldo de estoque"));
    EXPECT_FALSE(d.datFim->isVisibleTo(&d));
  }
}

TEST_P(DatSaldoEstTest, OkConfereAData_PeloTitulo) {
  // The base date comes from the server, with the time cut off, so that adding or subtracting
  // whole numbers moves it by whole days and today itself falls exactly on the accepted edge.
  const TDateTime hoje = os::DateOf(dm->DataServidor());
  const QString promocao = QString::fromUtf8("Data Final da Promoção");
  const QString erroPromocao = QString::fromUtf8("A data final da promoção não pode ser menor que a data corrente.");
  struct Caso {
    QString titulo;
    TDateTime data;
    QString erro;  // empty: closes with OK
  };
  // A date of 0 means not filled in. Under the promotion caption it gets the same message as
  // yesterday, because it is also below today. Under the validity caption only emptiness is
  // refused, so a date 400 days back passes. Under the stock-balance caption even an empty date is
  // accepted.
  const Caso casos[] = {
      {promocao, hoje, {}},
      {promocao, hoje + 30, {}},
      {promocao, hoje - 1, erroPromocao},
      {promocao, 0, erroPromocao},
      {QStringLiteral("Data de Validade"), 0, QStringLiteral("Data de Validade deve ser informada.")},
      {QStringLiteral("Data de Validade"), hoje - 400, {}},
      {QStringLiteral("Saldo de estoque"), 0, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE((c.titulo + QLatin1Char(' ') + QString::number(c.data - hoje)).toStdString());
    TfrmDatSaldoEst d(*dm);
    d.setWindowTitle(c.titulo);
    d.dat->SetValue(c.data);
    // 0 is also QDialog::Rejected, so starting from it makes the later check plain: the value
    // changes to Accepted only if the click really closed the dialog with OK.
    d.setResult(0);
    // MensagemDe gives back the text of the error raised by the click, or an empty string when
    // none was raised, so one comparison covers both the accepted and the refused cases.
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), c.erro);
    EXPECT_EQ(d.result(), c.erro.isEmpty() ? QDialog::Accepted : 0);
  }
}

TEST_P(DatSaldoEstTest, ValidadeSoFechaPeloOk) {
  TfrmDatSaldoEst d(*dm);
  d.setWindowTitle(QStringLiteral("Data de Validade"));
  d.show();
  // Closing the window and pressing Esc take different routes in Qt, so both are tried. Each is
  // refused and shows its own message, which is why two messages are expected below.
  EXPECT_FALSE(d.close());
  d.reject();  // Esc
  EXPECT_TRUE(d.isVisible());
  ASSERT_EQ(script.script.shown.size(), 2u);
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Informe a Data de Validade e clique no botão Ok."));
  // OK goes through without typing anything because the constructor has already filled in a date,
  // and this caption refuses only an empty one.
  d.btnOKClick();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);

  // Any other caption closes freely.
  TfrmDatSaldoEst outro(*dm);
  outro.show();
  EXPECT_TRUE(outro.close());
  // The count is still the two messages of the first dialog, so closing this one asked nothing.
  EXPECT_EQ(script.script.shown.size(), 2u);
}

TEST_P(DatSaldoEstTest, ServicoRegistradoPerguntaPeriodoEData) {
  RegistraFilDatSaldoEst(*dm);
  TfilDatSaldoEst& servico = RegistroFilDatSaldoEst::Instancia();
  int vezes = 0;
  // This hook takes the place of exec(), so no modal loop runs: it inspects the dialog, acts as
  // the user would and returns the result. The counter tells the period question (first call) from
  // the single-date question (second call).
  TfrmDatSaldoEst::ExecutaModal = [&](TfrmDatSaldoEst& d) {
    ++vezes;
    if (vezes == 1) {
      EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Período Negociação"));
      EXPECT_EQ(d.labDatIni->text(), QString::fromUtf8("Início:"));
      EXPECT_TRUE(d.datFim->isVisibleTo(&d) && d.labDatFim->isVisibleTo(&d));
      EXPECT_EQ(d.height(), 164);
      EXPECT_EQ(d.Data(), Data(2026, 11, 1)) << "pre-filled by the caller";
      // The end date set here is what must come back through fim, while the start date is left as
      // the caller gave it.
      d.datFim->SetValue(Data(2026, 11, 20));
      if (!dvtest::PastaFotos().isEmpty()) {
        d.show();
        // The events are processed so that the dialog is laid out and painted before the picture
        // is taken; the hook would otherwise return without an event loop having run.
        QCoreApplication::processEvents();
        EXPECT_TRUE(dvtest::Foto(d, "datsaldo.png"));
        d.hide();
      }
    } else {
      // Back to one date under the stock-balance caption.
      EXPECT_EQ(d.windowTitle(), QStringLiteral("Saldo de estoque"));
      EXPECT_EQ(d.labDatIni->text(), QStringLiteral("Data:"));
      EXPECT_FALSE(d.datFim->isVisibleTo(&d));
    }
    return int(QDialog::Accepted);
  };
  TDateTime inicio = Data(2026, 11, 1), fim = 0;
  servico.PerguntaPeriodo(inicio, fim);
  EXPECT_EQ(inicio, Data(2026, 11, 1));
  EXPECT_EQ(fim, Data(2026, 11, 20));
  // The hook changes nothing on this second call, so the date returned is the suggested one
  // passing through the dialog unchanged.
  EXPECT_EQ(servico.PerguntaData(Data(2025, 6, 30)), Data(2025, 6, 30));
  EXPECT_EQ(vezes, 2);
}

DV_DB_TEST_SUITE(DatSaldoEstTest);

// ---- origin orders of an item --------------------------------------------------------------

// Product 1 at location 0. Sales orders (TOP 10) with items of control L1,
// blank, L2, L1 but no longer pending, and L1 at another location; sale 200
// (TOP 20) whose item 1 (control L1) serves order 100 and is served by
// return 500; purchases 300 (pending) and 301 (settled) and the purchase
// return 400 (TOP 40).
class PedidosTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Produto(1);
    TOP(10, QStringLiteral("P"));
    TOP(20, QStringLiteral("V"));
    TOP(30, QStringLiteral("C"));
    TOP(40, QStringLiteral("E"));
    TOP(50, QStringLiteral("D"));
    // Orders 100 and 101 both suit a sale of L1 but belong to partners 7 and 8, so the partner
    // filter can tell them apart. Each of the next three orders fails on a single condition:
    // control, pending flag or location.
    Pedido(100, QStringLiteral("L1"), "S", 0, 7);
    Pedido(101, QStringLiteral(" "), "S", 0, 8);
    Pedido(102, QStringLiteral("L2"), "S");
    Pedido(103, QStringLiteral("L1"), "N");
    Pedido(104, QStringLiteral("L1"), "S", 5);
    Nota(200, 20, QStringLiteral("V"), {{"NUMNOTA", 2000}});
    Item(200, 1, 1, 3, 10, {{"CONTROLE", "L1"}});
    Item(200, 2, 1, 1, 10, {{"CONTROLE", "L1"}});
    Liga(200, 1, 100, 1, 3);
    Liga(200, 2, 200, 1, 1);  // a link inside the note: not shown
    Nota(500, 50, QStringLiteral("D"), {{"NUMNOTA", 5000}});
    Item(500, 1, 1, 1, 10, {{"CONTROLE", "L1"}});
    Liga(500, 1, 200, 1, 1);
    for (auto [nu, pend] : {std::pair{300, "S"}, std::pair{301, "N"}}) {
      Nota(nu, 30, QStringLiteral("C"), {{"NUMNOTA", nu * 10}});
      Item(nu, 1, 1, 5, 10, {{"PENDENTE", pend}});
    }
    Nota(400, 40, QStringLiteral("E"));
    Item(400, 1, 1, 1, 10);
  }
  void TearDown() override {
    TfrmPedidos::ExecutaModal = [](QDialog& d) { return d.exec(); };
    MotorNotasTest::TearDown();
  }
  // The note number is the key times ten (order 100 has NUMNOTA 1000), so a test that mixes up the
  // two columns fails. The item has 10 units, 4 of them already delivered.
  void Pedido(qint64 nu, const QString& controle, const char* pendente, int local = 0, int parc = 0) {
    Nota(nu, 10, QStringLiteral("P"), {{"NUMNOTA", nu * 10}, {"CODPARC", parc}});
    Item(nu, 1, 1, 10, 10, {{"CONTROLE", controle}, {"PENDENTE", pendente}, {"CODLOCALORIG", local},
                           {"QTDENTREGUE", 4}});
  }
  // Writes a link row straight to the table, past the dialog and its cache: item nu/seq is served
  // by item orig/seqOrig. Besides preparing data, it plays the part of another user in the failure
  // test.
  void Liga(qint64 nu, int seq, qint64 orig, int seqOrig, double qtd) {
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", nu}, {"SEQUENCIA", seq}, {"NUNOTAORIG", orig},
                                      {"SEQUENCIAORIG", seqOrig}, {"QTDATENDIDA", qtd}, {"STATUSNOTA", "A"}});
  }
  // Collects one column as a set, so row order does not matter and repeated values would go
  // unnoticed. The walk leaves the dataset at its end; the tests that read a field afterwards do
  // so on a set of one row.
  std::set<qint64> Notas(db::DataSet& q, const char* campo = "NUNOTA") {
    std::set<qint64> r;
    for (q.First(); !q.Eof(); q.Next()) r.insert(q.FieldByName(QLatin1String(campo)).AsInteger());
    return r;
  }
  // The dialog on the sale item 200/1, editable.
  std::unique_ptr<TfrmPedidos> Venda(bool memorando = false) {
    auto f = std::make_unique<TfrmPedidos>(*dm, memorando);
    f->Prepara(200, 1, true, QStringLiteral("V"), QStringLiteral("A"), QStringLiteral("PRODUTO 1"),
               QStringLiteral("L1"), 0, 1, 7);
    return f;
  }
  // Reads the flag from the database and not from the dialog's dataset, so a change that is still
  // only cached does not show here.
  QString Pendente(qint64 nu) {
    return Valor(QStringLiteral("SELECT PENDENTE FROM TGFITE WHERE NUNOTA = :N AND SEQUENCIA = 1"),
                 {{QStringLiteral("N"), {nu, db::FieldType::Integer}}})
        .toString();
  }
  // Counts every link of the note, including the one inside it. After SetUp note 200 therefore has
  // 2: item 1 to order 100, and item 2 to item 1 of the same note.
  int Ligacoes(qint64 nu) {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = :N"),
                 {{QStringLiteral("N"), {nu, db::FieldType::Integer}}})
        .toInt();
  }
};

// The asterisk stands for a type with no origin; the candidate search for such a type comes back
// empty, as the "tipo sem origem" case of a later test shows.
TEST_P(PedidosTest, OrigemPorTipoDeMovimento) {
  const std::pair<const char*, const char*> tabela[] = {{"V", "P"}, {"C", "O"}, {"Q", "J"}, {"D", "V"},
                                                       {"E", "C"}, {"L", "Q"}, {"T", "*"}, {" ", "*"}};
  for (auto [nota, origem] : tabela)
    EXPECT_EQ(TfrmPedidos::TipoOrigem(QLatin1String(nota)), QLatin1String(origem)) << nota;
}

TEST_P(PedidosTest, GradesECaptionDoItem) {
  auto f = Venda();
  EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Ligações para o produto: PRODUTO 1-L1"));
  EXPECT_EQ(Notas(*f->queOrigem, "NUNOTAORIG"), (std::set<qint64>{100}));
  EXPECT_EQ(f->queOrigem->FieldByName(QStringLiteral("NUMNOTA")).AsInteger(), 1000);
  EXPECT_EQ(f->queOrigem->FieldByName(QStringLiteral("PENDENTE")).AsString(), QStringLiteral("S"));
  // Item 2 of note 200 also draws on item 1, but that link stays inside the note, so only the
  // return is listed.
  EXPECT_EQ(Notas(*f->queDestino), (std::set<qint64>{500}));
  EXPECT_FALSE(f->queOrigem->FieldByName(QStringLiteral("NROMEMORANDO")).Visible);
  EXPECT_EQ(f->queDestino->FieldByName(QStringLiteral("STATUSNOTA")).DisplayText(), QStringLiteral("Pendente"));

  // Not editable: every origin field read-only, no cache.
  f->Prepara(200, 1, false, QStringLiteral("V"), QStringLiteral("A"), QStringLiteral("PRODUTO 1"),
             QStringLiteral("L1"), 0, 1, 7);
  EXPECT_FALSE(f->queOrigem->CachedUpdates());
  EXPECT_TRUE(f->queOrigem->FieldByName(QStringLiteral("QTDATENDIDA")).ReadOnly);

  if (!dvtest::PastaFotos().isEmpty()) {
    // The dialog above was just prepared as read-only, so a fresh editable one is built for the
    // picture.
    f = Venda();
    f->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(*f, "pedidos.png"));
  }
}

TEST_P(PedidosTest, CandidatosPorControleLocalPendenciaEParceiro) {
  struct Caso {
    const char* nome;
    qint64 nuNota;
    QString tipMov, controle;
    bool memorando, soParceiro;
    std::set<qint64> esperado;
  };
  // A blank control is not a wildcard on the sale's side: an item of L1 accepts orders of L1 or
  // blank, while an item without control gets only blank order 101. With the memorando option the
  // pending condition falls away, so settled purchase 301 joins 300.
  const Caso casos[] = {
      // L1 or blank orders; not L2, not settled, not another location.
      {"venda L1", 200, "V", "L1", false, false, {100, 101}},
      {"venda sem controle", 200, "V", " ", false, false, {101}},
      {"venda L1 do parceiro 7", 200, "V", "L1", false, true, {100}},
      {"devolucao de compra", 400, "E", " ", false, false, {300}},
      {"devolucao de compra com memorando", 400, "E", " ", true, false, {300, 301}},
      {"tipo sem origem", 400, "T", " ", false, false, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TfrmPedidos f(*dm, c.memorando);
    f.Prepara(c.nuNota, 1, true, c.tipMov, QStringLiteral("A"), QStringLiteral("PRODUTO 1"), c.controle, 0, 1, 7);
    // click() toggles the box and also fires its handler, as a user would. It comes after Prepara,
    // so the list already loaded has to be narrowed from {100, 101} to {100}.
    if (c.soParceiro) f.chkParceiro->click();
    EXPECT_EQ(Notas(*f.quePedido), c.esperado);
  }
}

TEST_P(PedidosTest, RegrasDaLinhaDeOrigem) {
  const QString negativa = QString::fromUtf8(
      "A TOP não permite informar \"Qtde\" negativa. Verifique a marcação:\n"
      "\"Ligar com a Origem da Origem com quantidade negativa?\".");
  const QString memo = QString::fromUtf8("Nro Memorando só pode ser informado qdo a origem é Compra.");
  struct Caso {
    const char* nome;
    const char* ligOrigOrig;
    bool memorando;
    qint64 origem;
    double qtd;
    int nroMemo;
    QString erro;
  };
  // The negative quantity depends on the flag of the operation type, and the memorando number on
  // the origin: 5 is refused against order 101 but taken against purchase 300. A number of 0
  // counts as not given, so it passes with an order too.
  const Caso casos[] = {
      {"negativa sem permissao", "N", false, 101, -1, 0, negativa},
      {"negativa com permissao", "S", false, 101, -1, 0, {}},
      {"memorando com origem pedido", "N", true, 101, 1, 5, memo},
      {"memorando com origem compra", "N", true, 300, 1, 5, {}},
      {"memorando zero", "N", true, 101, 1, 0, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The flag is changed on type 20, the one of sale 200, and before the dialog is created, so
    // that each case starts from a dialog that sees its own setting.
    Exec(QStringLiteral("UPDATE TGFTOP SET LIGORIGORIG = :L WHERE CODTIPOPER = 20"),
         {{QStringLiteral("L"), {QString::fromLatin1(c.ligOrigOrig), db::FieldType::String}}});
    auto f = Venda(c.memorando);
    EXPECT_EQ(f->PermiteQtdNegativa(), QLatin1String(c.ligOrigOrig) == QLatin1String("S"));
    db::DataSet& o = *f->queOrigem;
    o.Append();
    // Appending already fills in the note and its status from what Prepara received; the test
    // supplies only the origin and the amounts.
    EXPECT_EQ(o.FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 200);
    EXPECT_EQ(o.FieldByName(QStringLiteral("STATUSNOTA")).AsString(), QStringLiteral("A"));
    o.FieldByName(QStringLiteral("NUNOTAORIG")).SetAsInteger(c.origem);
    o.FieldByName(QStringLiteral("SEQUENCIAORIG")).SetAsInteger(1);
    o.FieldByName(QStringLiteral("QTDATENDIDA")).SetAsFloat(c.qtd);
    o.FieldByName(QStringLiteral("NROMEMORANDO")).SetAsInteger(c.nroMemo);
    // The rules are applied when the row is posted to the cache, before anything reaches the
    // database. A refused row needs no clean-up, as it goes away with the dialog at the end of the
    // pass.
    EXPECT_EQ(dvtest::MensagemDe([&] { o.Post(); }), c.erro);
    if (!c.erro.isEmpty()) continue;
    f->btnOKClick();
    EXPECT_EQ(Valor(QStringLiteral("SELECT COALESCE(NROMEMORANDO, 0) FROM TGFVAR WHERE NUNOTA = 200 AND "
                                   "NUNOTAORIG = :O"),
                    {{QStringLiteral("O"), {c.origem, db::FieldType::Integer}}})
                  .toInt(),
              c.nroMemo);
    // Several cases link the same item to order 101. Without this delete, the row saved by one
    // case would break the key for the next. The link to order 100 is not touched.
    Exec(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = 200 AND NUNOTAORIG = :O"),
         {{QStringLiteral("O"), {c.origem, db::FieldType::Integer}}});
  }
}

TEST_P(PedidosTest, OkGravaLigacoesEPendencia) {
  auto f = Venda();
  int modal = 0;
  // The search opened by EscolheOrigem is accepted at once without being shown; the counter proves
  // that it was asked for exactly once.
  TfrmPedidos::ExecutaModal = [&](QDialog&) {
    ++modal;
    return int(QDialog::Accepted);
  };
  // Untick "Pendente" of order 100; link order 101 chosen in the search.
  db::DataSet& o = *f->queOrigem;
  o.Edit();
  o.FieldByName(QStringLiteral("PENDENTE")).SetAsString(QStringLiteral("N"));
  o.FieldByName(QStringLiteral("QTDATENDIDA")).SetAsFloat(2);
  o.Post();
  // The search takes the row on which the candidate list stands, so the cursor is placed on order
  // 101 first. The origin row must also be open, hence the Append before EscolheOrigem.
  ASSERT_TRUE(f->quePedido->Locate({QStringLiteral("NUNOTA")}, {101}));
  o.Append();
  f->EscolheOrigem();
  EXPECT_EQ(modal, 1);
  EXPECT_EQ(o.FieldByName(QStringLiteral("NUNOTAORIG")).AsInteger(), 101);
  EXPECT_EQ(o.FieldByName(QStringLiteral("NUMNOTA")).AsInteger(), 1010);
  o.FieldByName(QStringLiteral("QTDATENDIDA")).SetAsFloat(1);
  // Still the 2 links from SetUp: the edit of order 100 has been posted, but only to the cache,
  // and the new row is not even posted yet.
  EXPECT_EQ(Ligacoes(200), 2) << "nothing written before OK";

  // The open row asks first: Cancel stays, Yes posts and saves.
  script.script.Push(ui::mrCancel);
  f->btnOKClick();
  EXPECT_EQ(f->result(), 0);
  EXPECT_EQ(Ligacoes(200), 2);
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Deseja gravar as alterações ?"));
  script.script.Push(ui::mrYes);
  f->btnOKClick();
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_FALSE(dm->dba.InTransaction());
  // The unticked box ends up on the item of the order itself, not on the link. Order 101 was
  // linked without touching the box and stays pending.
  EXPECT_EQ(Pendente(100), QStringLiteral("N"));
  EXPECT_EQ(Pendente(101), QStringLiteral("S"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 200 AND NUNOTAORIG = 100")).toDouble(),
            2);
  // Checks the columns the test never filled in: the status comes from the note and the other two
  // must be stored as 0. The casts drop the decimals so that the joined text compares exactly.
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA || '/' || CAST(CUSATEND AS INTEGER) || '/' || "
                                 "CAST(ORDEMPROD AS INTEGER) FROM TGFVAR WHERE NUNOTA = 200 AND NUNOTAORIG = 101"))
                .toString(),
            QStringLiteral("A/0/0"));

  // Deleting a link on a new visit removes it; "No" drops an open edit.
  f = Venda();
  ASSERT_TRUE(f->queOrigem->Locate({QStringLiteral("NUNOTAORIG")}, {101}));
  f->queOrigem->Delete();
  // After the delete the cursor falls on the one row left, the link to order 100. Answering No
  // drops only this open edit; the delete was already in the cache and is still saved. So the
  // links go from 3 to 2 and the quantity stays 2, not 9.
  f->queOrigem->Edit();
  f->queOrigem->FieldByName(QStringLiteral("QTDATENDIDA")).SetAsFloat(9);
  script.script.Push(ui::mrNo);
  f->btnOKClick();
  EXPECT_EQ(Ligacoes(200), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 200 AND NUNOTAORIG = 100")).toDouble(),
            2);
}

TEST_P(PedidosTest, FalhaDeUmComandoNaoDeixaNada) {
  auto f = Venda();
  db::DataSet& o = *f->queOrigem;
  o.Edit();
  o.FieldByName(QStringLiteral("PENDENTE")).SetAsString(QStringLiteral("N"));
  o.Post();
  o.Append();
  o.FieldByName(QStringLiteral("NUNOTAORIG")).SetAsInteger(101);
  o.FieldByName(QStringLiteral("SEQUENCIAORIG")).SetAsInteger(1);
  o.FieldByName(QStringLiteral("QTDATENDIDA")).SetAsFloat(1);
  o.Post();
  // Meanwhile someone else links the item to the same origin: the insert
  // breaks the key.
  Liga(200, 1, 101, 1, 5);
  // Saving has two things to write, the flag of order 100 and the new link, and the link clashes
  // with the row just inserted. Order 100 must still read S afterwards, which shows that both are
  // undone together.
  EXPECT_FALSE(dvtest::MensagemDe([&] { f->btnOKClick(); }).isEmpty());
  EXPECT_EQ(f->result(), 0) << "the dialog stays open";
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Pendente(100), QStringLiteral("S"));
  // 5 is the quantity of the other user's link; the 1 from this dialog must not have replaced it.
  EXPECT_EQ(Valor(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 200 AND NUNOTAORIG = 101")).toDouble(),
            5);

  // The cache is intact: once the other link is gone, OK goes through.
  ASSERT_TRUE(f->queOrigem->UpdatesPending());
  Exec(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = 200 AND NUNOTAORIG = 101"));
  f->btnOKClick();
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_EQ(Pendente(100), QStringLiteral("N"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 200 AND NUNOTAORIG = 101")).toDouble(),
            1);
}

DV_DB_TEST_SUITE(PedidosTest);

// ---- stock reservation -------------------------------------------------------------------

// Product 1 has stock (its check passes); product 2 has no stock row at all,
// so any check of it raises: an item of product 2 that goes through shows
// that it was not checked.
class ReservarEstoqueTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Produto(1);
    Produto(2);
    // 100 units in stock with none reserved leave ample room for the items of these tests, which
    // take 2 each.
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 100.0}, {"RESERVADO", 0.0}});
    TOP(10, QStringLiteral("P"));
    Nota(100, 10, QStringLiteral("P"));
  }
  // The pair reserva and atual describes the state of an item: S with 1 is reserved, N with 0 is
  // neither reserved nor out, and -1 is stock going out.
  struct It {
    int codProd;
    const char* usoProd;
    const char* reserva;
    int atual;
  };
  // Items are numbered from 1 in list order and each has quantity 2, which Flags relies on.
  void Itens(const std::vector<It>& itens) {
    int s = 0;
    for (const It& i : itens)
      Item(100, ++s, i.codProd, 2, 10, {{"USOPROD", i.usoProd}, {"RESERVA", i.reserva}, {"ATUALESTOQUE", i.atual}});
  }
  // Turns each item into a short text such as "S1" or "N-1", in sequence order so that it lines up
  // with the list given to Itens. A quantity other than 2 adds "!", so any comparison also fails
  // if the call changed QTDNEG.
  QStringList Flags() {
    QStringList r;
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT RESERVA, ATUALESTOQUE, QTDNEG FROM TGFITE WHERE NUNOTA = 100 "
                                       "ORDER BY SEQUENCIA")};
    q.Open();
    for (; !q.Eof(); q.Next())
      r << q.Fields(0).AsString().trimmed() + QString::number(q.Fields(1).AsInteger()) +
               (q.Fields(2).AsFloat() == 2 ? QString() : QStringLiteral("!"));
    return r;
  }
  static QString SemEstoque() { return QStringLiteral("Inativo ou inexistente na tabela de Estoque."); }
};

TEST_P(ReservarEstoqueTest, Reservar) {
  TReservarEstoque r(*dm);
  // All reserved: nothing checked (product 2) nor written.
  Itens({{2, "R", "S", 1}, {2, "R", "S", 1}});
  r.Reservar(100, false, false);
  EXPECT_EQ(Flags(), (QStringList{"S1", "S1"}));

  // Taking stock out: reserved without a check; the others are checked.
  Exec(QStringLiteral("DELETE FROM TGFITE"));
  Itens({{2, "R", "N", -1}, {1, "M", "N", 0}, {1, "R", "S", 0}});
  // The item of product 2 can only get through unchecked, which its -1 allows. The last item has
  // the flag S but ATUALESTOQUE 0, so it does not count as reserved yet and is brought to 1.
  r.Reservar(100, false, false);
  EXPECT_EQ(Flags(), (QStringList{"S1", "S1", "S1"}));
  EXPECT_FALSE(r.queItens->Active());

  // A refused check stops the walk; the items before it keep their flags.
  Exec(QStringLiteral("DELETE FROM TGFITE"));
  Itens({{1, "R", "N", 0}, {2, "R", "N", 0}, {1, "R", "N", 0}});
  EXPECT_TRUE(dvtest::MensagemDe([&] { r.Reservar(100, false, false); }).startsWith(SemEstoque()));
  // The first item stays reserved because the walk does not undo finished items, and the third is
  // never reached although its product has stock.
  EXPECT_EQ(Flags(), (QStringList{"S1", "N0", "N0"}));
  // The query must be closed on the error path too, not just after a normal walk.
  EXPECT_FALSE(r.queItens->Active());
}

TEST_P(ReservarEstoqueTest, BaixarPeloFiltroDeMateriaPrima) {
  struct Caso {
    bool materiasPrimas;
    QStringList esperado;
  };
  // Item 1: raw material, checked; 2: resale, checked; 3: resale of product
  // 2 reserved, not checked; 4: product 2 already out, untouched.
  const Caso casos[] = {{true, {"N-1", "N0", "S1", "S-1"}}, {false, {"N0", "N-1", "N-1", "S-1"}}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.materiasPrimas);
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Itens({{1, "M", "N", 0}, {1, "R", "N", 0}, {2, "R", "S", 1}, {2, "R", "S", -1}});
    TReservarEstoque r(*dm);
    // With true only item 1 is handled and goes from N0 to N-1. With false items 2 and 3 are
    // handled, and the reserved one goes from S1 to N-1: its reservation is released as the stock
    // goes out.
    r.Baixar(100, false, false, c.materiasPrimas);
    EXPECT_EQ(Flags(), c.esperado);
  }
  // A resale item of product 2 not reserved is checked and refused.
  Exec(QStringLiteral("DELETE FROM TGFITE"));
  // Same product and use as item 3 above; the missing reservation is the only difference, and it
  // alone brings the check back.
  Itens({{2, "R", "N", 0}});
  TReservarEstoque r(*dm);
  EXPECT_TRUE(dvtest::MensagemDe([&] { r.Baixar(100, false, false, false); }).startsWith(SemEstoque()));
  EXPECT_EQ(Flags(), (QStringList{"N0"}));
}

TEST_P(ReservarEstoqueTest, VerificarEstoqueSoConfereENadaGrava) {
  struct Caso {
    const char* nome;
    It item;
    bool servicosMovimentam, materiasPrimas;
    bool confere;
  };
  // Each case puts one item of product 2 after a normal one, so a stock error means that this item
  // was checked. Services are checked only when they move stock, and items already reserved or
  // going out are skipped. The last flag selects raw materials or everything else, so revenda is
  // checked with false and left out with true.
  const Caso casos[] = {
      {"servico sem ATUALESTSERV", {2, "S", "N", 0}, false, false, false},
      {"servico com ATUALESTSERV", {2, "S", "N", 0}, true, false, true},
      {"revenda", {2, "R", "N", 0}, false, false, true},
      {"reservado", {2, "R", "S", 1}, false, false, false},
      {"saindo", {2, "R", "N", -1}, false, false, false},
      {"materia-prima fora do filtro", {2, "M", "N", 0}, false, false, false},
      {"materia-prima no filtro", {2, "M", "N", 0}, false, true, true},
      {"revenda fora do filtro", {2, "R", "N", 0}, false, true, false},
  };
  // One object serves all the cases, so it also has to work again after a call that ended in an
  // error.
  TReservarEstoque r(*dm);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Itens({{1, "R", "N", 0}, c.item});
    const QStringList antes = Flags();
    const QString erro = dvtest::MensagemDe([&] { r.VerificarEstoque(100, c.servicosMovimentam, false, false, c.materiasPrimas); });
    EXPECT_EQ(erro.startsWith(SemEstoque()), c.confere) << erro.toStdString();
    // The flags must be the same whether the check passed or raised, since this call is meant to
    // look and not to write.
    EXPECT_EQ(Flags(), antes);
  }
}

DV_DB_TEST_SUITE(ReservarEstoqueTest);

}  // namespace dialogos_cabecalho_test
