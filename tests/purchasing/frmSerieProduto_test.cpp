// The serial numbers of a note item: rows started and posted under the
// quantity and the rights, checked against the serial stock of the company
// and location, mirrored for transfers, generated from a number or an
// interval, removed per item in one transaction; and two sales that take
// the same serial at once (both engines).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QThread>
#include <atomic>
#include <thread>

#include "commercial/purchasing/frmSerieProduto.h"
#include "commercial/purchasing/seriesProduto.h"
#include "base/componentes/TovGrade.h"
#include "base/frmPesq.h"
#include "platform/ui/Dialogs.h"
#include "pricing/dmProd.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace {
namespace frmSerieProduto_test {

using seriesProduto::TItemSerie;

TEST(SeriesProdutoRegras, GenerationFromANumberAndAnInterval) {
  EXPECT_EQ(seriesProduto::GeraAPartirDe(QStringLiteral("0098"), 4),
            (QStringList{"0098", "0099", "0100", "0101"}));
  EXPECT_EQ(seriesProduto::GeraIntervalo(QStringLiteral("AB"), QStringLiteral("X"), 7, 9, 3),
            (QStringList{"AB007X", "AB008X", "AB009X"}));
  const struct {
    std::function<void()> f;
    const char* mensagem;
  } recusas[] = {
      {[] { seriesProduto::GeraAPartirDe(QStringLiteral("  "), 2); }, "Série inicial não informada."},
      {[] { seriesProduto::GeraAPartirDe(QStringLiteral("12A"), 2); }, "Série inicial inválida."},
      {[] { seriesProduto::GeraIntervalo(QString(), QString(), 7, 100, 2); },
       "Impossível converter o número final para a quantidade de dígitos."},
      {[] { seriesProduto::GeraIntervalo(QString(), QString(), 9, 7, 3); },
       "Número inicial DEVE ser menor que número final."},
  };
  for (const auto& r : recusas) EXPECT_EQ(dvtest::MensagemDe(r.f), QString::fromUtf8(r.mensagem));
}

class SeriesProduto : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TGFEMP (CODEMP) VALUES (2)");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, ATIVO) VALUES (123, 'TELEVISOR', 'UN', 'S')");
    for (const char* e : {"(1, 1)", "(1, 2)", "(2, 2)"})
      Exec(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODLOCAL, CODPROD, CONTROLE, CODPARC, ESTOQUE, RESERVADO, ATIVO,"
                          " TIPO) VALUES %1")
               .arg(QString::fromLatin1(e).replace(QStringLiteral(")"), QStringLiteral(", 123, ' ', 0, 5, 0, 'S', 'P')")))
               .toUtf8()
               .constData());
    // Bought into company 1: S1 and S2 at location 1, S3 at location 2.
    Nota(90, 1, "C");
    Item(90, 1, 1, 1, 1, 2);
    Item(90, 2, 1, 2, 1, 1);
    for (const auto& [seq, serie] : {std::pair{1, "S1"}, std::pair{1, "S2"}, std::pair{2, "S3"}})
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE, CODPROD, ATUALESTOQUE)"
                                     " VALUES (90, :Q, :S, 123, 1)"),
                      {{QStringLiteral("Q"), {seq}}, {QStringLiteral("S"), {QString::fromLatin1(serie)}}});
  }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  void Nota(int nunota, int emp, const char* tipmov, const char* status = "A") {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODEMPNEGOC, CODTIPOPER, DHTIPOPER, TIPMOV,"
                                   " STATUSNOTA) VALUES (:N, :E, 2, 10, '2024-01-01', :T, :S)"),
                    {{QStringLiteral("N"), {nunota}},
                     {QStringLiteral("E"), {emp}},
                     {QStringLiteral("T"), {QString::fromLatin1(tipmov)}},
                     {QStringLiteral("S"), {QString::fromLatin1(status)}}});
  }
  void Item(int nunota, int seq, int emp, int local, int atualiza, double qtd) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE,"
                                   " QTDNEG, VLRUNIT, VLRTOT, ATUALESTOQUE) VALUES (:N, :Q, :E, 123, :L, ' ', :QTD, 1, 1, :A)"),
                    {{QStringLiteral("N"), {nunota}},
                     {QStringLiteral("Q"), {seq}},
                     {QStringLiteral("E"), {emp}},
                     {QStringLiteral("L"), {local}},
                     {QStringLiteral("QTD"), {qtd}},
                     {QStringLiteral("A"), {atualiza}}});
  }
  static TItemSerie Venda(int nunota, int local, double qtd, const char* status = "A") {
    TItemSerie i;
    i.NuNota = nunota;
    i.Sequencia = 1;
    i.CodEmp = 1;
    i.CodEmpNegoc = 1;
    i.CodLocalOrig = local;
    i.CodProd = 123;
    i.AtualEstoque = -1;
    i.StatusNota = QString::fromLatin1(status);
    i.TipMov = QStringLiteral("V");
    i.Quantidade = qtd;
    return i;
  }
  int Linhas(const QString& onde) {
    return dm->dba.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFSER WHERE ") + onde).toInt();
  }
};

// Rows are started while the quantity is not complete; OK wants no row in
// entry and every serial; a confirmed note allows only what the flags grant.
TEST_P(SeriesProduto, EntryQuantityAndRights) {
  Nota(91, 1, "C");
  Item(91, 1, 1, 1, 1, 3.7);  // the quantity is cut to 3
  TItemSerie compra;
  compra.NuNota = 91;
  compra.Sequencia = 1;
  compra.CodEmp = compra.CodEmpNegoc = 1;
  compra.CodLocalOrig = 1;
  compra.CodProd = 123;
  compra.AtualEstoque = 1;
  compra.StatusNota = QStringLiteral("A");
  compra.TipMov = QStringLiteral("C");
  compra.Quantidade = 3.7;
  {
    compras::TfrmSerieProduto d;
    d.Prepara(compra, QStringLiteral("TELEVISOR"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Produto: TELEVISOR"));
    EXPECT_EQ(d.labQtdNota->text(), QStringLiteral("3 "));
    EXPECT_TRUE(d.EmInclusao());  // an empty list starts a row
    for (const char* s : {"N1", "N2"}) {
      d.ediSerie->setText(QLatin1String(s));
      d.PostaLinha();
    }
    EXPECT_EQ(d.labQtdSeries->text(), QStringLiteral("2 "));
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QStringLiteral("Confirme ou cancele as informações primeiro."));
    d.CancelaLinha();
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QStringLiteral("Deve(m) ser informada(s) 3 série(s)."));
    dvtest::Foto(d, "series_produto.png");
  }
  {
    compras::TfrmSerieProduto d;
    d.Prepara(compra, QStringLiteral("TELEVISOR"));
    EXPECT_FALSE(d.EmInclusao());  // 2 of 3: no row started
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QStringLiteral("Deve(m) ser informada(s) 3 série(s)."));
    script.script.PushText(QStringLiteral("0098"));
    d.mnuGerarSeriesClick();  // one row missing
    EXPECT_EQ(d.Series().Series(), (QStringList{"0098", "N1", "N2"}));
    EXPECT_EQ(dvtest::MensagemDe([&] { d.NovaLinha(); }), QStringLiteral("Deve(m) ser informada(s) somente 3 série(s)."));
    d.btnOKClick();
    EXPECT_EQ(d.result(), ui::mrOk);
  }
  // Confirmed: only the flags grant.
  Exec("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 91");
  compra.StatusNota = QStringLiteral("L");
  compra.Quantidade = 5;
  seriesProduto::TSeries s(dm->dba, QStringLiteral("TGFSER"), 0, false);
  s.Define(compra, 0);
  EXPECT_EQ(dvtest::MensagemDe([&] { s.Inclui(QStringLiteral("N9")); }), QStringLiteral("Inclusão proibida pelo controle de acesso."));
  EXPECT_EQ(dvtest::MensagemDe([&] { s.Exclui(QStringLiteral("N1")); }), QStringLiteral("Exclusão proibida pelo controle de acesso."));
  EXPECT_EQ(dvtest::MensagemDe([&] { s.ChecaAlteracao(); }), QStringLiteral("Alteração proibida pelo controle de acesso."));
  compra.PodeIncluir = true;
  s.Define(compra, 0);
  s.Inclui(QStringLiteral("N9"));
  EXPECT_EQ(s.Contagem(), 4);
}

// The selected serials go, or all but them; each through the deletion
// rules, and a new row is started for what is missing.
TEST_P(SeriesProduto, RemoveSelectedOrTheOthers) {
  Nota(93, 1, "C");
  Item(93, 1, 1, 1, 1, 3);
  TItemSerie compra = Venda(93, 1, 3);
  compra.AtualEstoque = 1;
  compra.TipMov = QStringLiteral("C");
  compras::TfrmSerieProduto d;
  d.Prepara(compra, QStringLiteral("TELEVISOR"));
  for (const char* s : {"R1", "R2", "R3"}) {
    d.ediSerie->setText(QLatin1String(s));
    d.PostaLinha();
  }
  EXPECT_FALSE(d.EmInclusao());
  d.griSeries->selectRow(0);
  d.mnuRemoverNaoSelecionadosClick();
  EXPECT_EQ(d.Series().Series(), QStringList{QStringLiteral("R1")});
  EXPECT_TRUE(d.EmInclusao());
  d.griSeries->selectRow(0);
  d.mnuRemoverSelecionadosClick();
  EXPECT_EQ(d.Series().Contagem(), 0);
}

// An exit takes a serial in stock at the company and its location; a
// generated interval stops at the first refused serial.
TEST_P(SeriesProduto, StockOfTheSerial) {
  Nota(100, 1, "V");
  Item(100, 1, 1, 1, -1, 3);
  const struct {
    const char* serie;
    int local;
    bool copiar;
    const char* mensagem;  // nullptr: accepted
  } casos[] = {
      {"S9", 1, false, "Não existe esta série no estoque por Empresa."},
      {"S3", 1, false, "Não existe esta série no estoque por Empresa/Local."},
      {"S3", 1, true, nullptr},  // COPIARSERIES: the company is enough
      {"S1", 1, false, nullptr},
      {"S1", 1, false, "Não existe esta série no estoque por Empresa."},  // already sold
  };
  for (const auto& c : casos) {
    seriesProduto::TSeries s(dm->dba, QStringLiteral("TGFSER"), 0, c.copiar);
    s.Define(Venda(100, c.local, 3), 0);
    const QString m = dvtest::MensagemDe([&] { s.Inclui(QLatin1String(c.serie)); });
    EXPECT_EQ(m, c.mensagem ? QString::fromUtf8(c.mensagem) : QString()) << c.serie << c.copiar;
  }
  EXPECT_EQ(Linhas(QStringLiteral("NUNOTA = 100")), 2);
}

// A transfer writes each serial twice: the exit at the origin and, with the
// sequence and stock effect negated, the entry at the receiving side; both
// go together.
TEST_P(SeriesProduto, TransferMirrorRows) {
  Nota(110, 1, "T");
  Item(110, 1, 1, 1, -1, 2);
  Item(110, -1, 2, 2, 1, 2);
  TItemSerie t = Venda(110, 1, 2);
  t.TipMov = QStringLiteral("T");
  t.CodEmpNegoc = 2;
  t.CodLocalDest = 2;
  seriesProduto::TSeries s(dm->dba, QStringLiteral("TGFSER"), 7, false);
  s.Define(t, 0);
  s.Inclui(QStringLiteral("S1"));
  EXPECT_EQ(Linhas(QStringLiteral("NUNOTA = 110 AND SEQUENCIA = 1 AND ATUALESTOQUE = -1 AND SERIE = 'S1'")), 1);
  EXPECT_EQ(Linhas(QStringLiteral("NUNOTA = 110 AND SEQUENCIA = -1 AND ATUALESTOQUE = 1 AND SERIE = 'S1' AND CODUSU = 7")), 1);
  EXPECT_EQ(s.Series(), QStringList{QStringLiteral("S1")});  // the item's own rows
  s.Exclui(QStringLiteral("S1"));
  EXPECT_EQ(Linhas(QStringLiteral("NUNOTA = 110")), 0);
}

// "Remover Todas" takes the item's serials only, each checked, all or none.
TEST_P(SeriesProduto, RemoveAllOfTheItemInOneTransaction) {
  Nota(92, 1, "C");
  Item(92, 1, 1, 1, 1, 2);
  Item(92, 2, 1, 1, 1, 1);
  TItemSerie compra = Venda(92, 1, 2);
  compra.AtualEstoque = 1;
  compra.TipMov = QStringLiteral("C");
  seriesProduto::TSeries s(dm->dba, QStringLiteral("TGFSER"), 0, false);
  s.Define(compra, 0);
  s.Inclui(QStringLiteral("P1"));
  s.Inclui(QStringLiteral("P2"));
  Exec("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE, CODPROD, ATUALESTOQUE) VALUES (92, 2, 'P3', 123, 1)");
  // P2 left again through a sale: its entry cannot go, so neither can P1.
  Nota(101, 1, "V");
  Item(101, 1, 1, 1, -1, 1);
  Exec("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE, CODPROD, ATUALESTOQUE) VALUES (101, 1, 'P2', 123, -1)");
  EXPECT_EQ(dvtest::MensagemDe([&] { s.ExcluiTodas(); }), QStringLiteral("Não existe esta série no estoque por Empresa."));
  EXPECT_EQ(Linhas(QStringLiteral("NUNOTA = 92")), 3);
  Exec("DELETE FROM TGFSER WHERE NUNOTA = 101");
  s.ExcluiTodas();
  EXPECT_EQ(Linhas(QStringLiteral("NUNOTA = 92 AND SEQUENCIA = 1")), 0);
  EXPECT_EQ(Linhas(QStringLiteral("NUNOTA = 92 AND SEQUENCIA = 2")), 1);  // another item's serial stays
}

// Two sales take the same serial at once: the second waits for the first
// one's stock lock and then finds the serial gone.
TEST_P(SeriesProduto, TwoSalesTakeTheSameSerial) {
  Nota(120, 1, "V");
  Item(120, 1, 1, 1, -1, 1);
  Nota(121, 1, "V");
  Item(121, 1, 1, 1, -1, 1);
  const db::ConnectionParams params = fresh_->Params();
  std::atomic<int> passo{0};
  QString erroOutra;
  std::thread t([&] {
    try {
      auto outra = std::make_unique<db::Connection>(QStringLiteral("OUTRA"));
      outra->Open(params);
      const db::TransactionTicket seu = outra->StartTransaction();
      seriesProduto::TSeries s(*outra, QStringLiteral("TGFSER"), 0, false);
      s.Define(Venda(120, 1, 1), 0);
      s.Inclui(QStringLiteral("S1"));
      passo = 1;
      QThread::msleep(400);
      // Set before the commit: the waiting session cannot go on earlier.
      passo = 2;
      outra->Commit(seu);
    } catch (const std::exception& e) {
      erroOutra = QString::fromUtf8(e.what());
      passo = -1;
    }
  });
  while (passo.load() == 0) QThread::msleep(5);
  seriesProduto::TSeries s(dm->dba, QStringLiteral("TGFSER"), 0, false);
  s.Define(Venda(121, 1, 1), 0);
  const QString m = dvtest::MensagemDe([&] { s.Inclui(QStringLiteral("S1")); });
  const int depois = passo.load();
  t.join();
  EXPECT_EQ(erroOutra, QString());
  EXPECT_EQ(depois, 2);  // it waited for the first sale's commit
  EXPECT_EQ(m, QStringLiteral("Não existe esta série no estoque por Empresa."));
  EXPECT_EQ(Linhas(QStringLiteral("SERIE = 'S1' AND ATUALESTOQUE = -1")), 1);
}

// Smart cards: with the option, products of control "E" that use them carry
// the card; a sale takes it from the stock, a purchase types it; one card
// belongs to one serial.
TEST_P(SeriesProduto, SmartCards) {
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('DV_SMARTCARD', 0, 'S')");
  Exec("UPDATE TGFPRO SET UTILSMARTCARD = 'S', TIPCONTEST = 'E' WHERE CODPROD = 123");
  Exec("UPDATE TGFSER SET SMARTCARD = 'C1' WHERE SERIE = 'S1'");
  Nota(130, 1, "V");
  Item(130, 1, 1, 1, -1, 2);
  {
    compras::TfrmSerieProduto d;
    d.Prepara(Venda(130, 1, 2), QStringLiteral("TELEVISOR"));
    EXPECT_TRUE(d.Series().SmartCard());
    EXPECT_TRUE(d.ediSmartCard->isVisibleTo(&d));
    EXPECT_TRUE(d.ediSmartCard->isReadOnly());  // a sale takes the card from the stock
    d.ediSerie->setText(QStringLiteral("S2"));  // in stock without a card
    EXPECT_EQ(dvtest::MensagemDe([&] { d.PostaLinha(); }), QStringLiteral("Informe o Nro. do SmartCard."));
    d.ediSerie->setText(QStringLiteral("S1"));
    EXPECT_EQ(d.ediSmartCard->text(), QStringLiteral("C1"));
    d.PostaLinha();
  }
  EXPECT_EQ(Linhas(QStringLiteral("NUNOTA = 130 AND SERIE = 'S1' AND SMARTCARD = 'C1'")), 1);
  // A purchase types the card: one held by another serial is refused, the
  // same serial with its own card is taken.
  Nota(131, 1, "C");
  Item(131, 1, 1, 1, 1, 3);
  TItemSerie compra = Venda(131, 1, 3);
  compra.AtualEstoque = 1;
  compra.TipMov = QStringLiteral("C");
  seriesProduto::TSeries s(dm->dba, QStringLiteral("TGFSER"), 0, false);
  s.Define(compra, 0);
  s.DefineModos(true, 0);
  EXPECT_EQ(dvtest::MensagemDe([&] { s.Inclui(QStringLiteral("S7"), QStringLiteral("C1")); }),
            QStringLiteral("Este SmartCart já está cadastrado para outra Série e não poderá ser usado."));
  s.Inclui(QStringLiteral("S1"), QStringLiteral("C1"));
  s.Inclui(QStringLiteral("S7"), QStringLiteral("C7"));
  // Control by batch: no card at all.
  Exec("UPDATE TGFPRO SET TIPCONTEST = 'L' WHERE CODPROD = 123");
  dmProd->LimparCache();
  compras::TfrmSerieProduto d;
  d.Prepara(Venda(130, 1, 2), QStringLiteral("TELEVISOR"));
  EXPECT_FALSE(d.Series().SmartCard());
  EXPECT_FALSE(d.ediSmartCard->isVisibleTo(&d));
}

// The button of the serial edit lists the product's serials in stock at the
// item's company and location, with their cards; the one chosen goes to
// the row in entry. A confirmed note without rights refuses the list, and a
// user whose access letters hold "4" only types serials.
TEST_P(SeriesProduto, SerialPickedFromStock) {
  Exec("UPDATE TGFSER SET SMARTCARD = 'C2' WHERE SERIE = 'S2'");
  Nota(150, 1, "V");
  Item(150, 1, 1, 1, -1, 1);
  QStringList listadas;
  compras::TfrmSerieProduto::MostraSeriesEstoque = [&](TfrmPesq& p) {
    db::DataSet* l = p.Lista();
    for (l->First(); !l->Eof(); l->Next())
      listadas << l->FieldByName(QStringLiteral("SERIE")).AsString() + QLatin1Char('/') +
                      l->FieldByName(QStringLiteral("SMARTCARD")).AsString();
    for (l->First(); !l->Eof() && l->FieldByName(QStringLiteral("SERIE")).AsString() != QLatin1String("S2");) l->Next();
    if (listadas.size() == 2) {  // the first list, with both serials
      p.show();
      dvtest::Foto(p, "series_escolha_estoque.png");
      p.hide();
    }
    return static_cast<int>(ui::mrOk);
  };
  {
    compras::TfrmSerieProduto d;
    d.Prepara(Venda(150, 1, 1), QStringLiteral("TELEVISOR"));
    ASSERT_NE(d.looSerieDlg, nullptr);
    d.looSerieDlgCustomDlg();
    EXPECT_EQ(listadas, (QStringList{"S1/", "S2/C2"}));  // S3 lies at location 2
    EXPECT_EQ(d.ediSerie->text(), QStringLiteral("S2"));
    EXPECT_EQ(d.ediSmartCard->text(), QStringLiteral("C2"));
    d.PostaLinha();
  }
  EXPECT_EQ(Linhas(QStringLiteral("NUNOTA = 150 AND SERIE = 'S2'")), 1);
  // S2 went out: it is no longer offered.
  listadas.clear();
  Nota(151, 1, "V");
  Item(151, 1, 1, 1, -1, 1);
  {
    compras::TfrmSerieProduto d;
    d.Prepara(Venda(151, 1, 1), QStringLiteral("TELEVISOR"));
    d.looSerieDlgCustomDlg();
    EXPECT_EQ(listadas, (QStringList{"S1/"}));
  }
  {
    compras::TfrmSerieProduto d;
    d.Prepara(Venda(150, 1, 1, "L"), QStringLiteral("TELEVISOR"));
    EXPECT_EQ(dvtest::MensagemDe([&] { d.looSerieDlgCustomDlg(); }),
              QStringLiteral("Situação da nota não permite modificações."));
  }
  compras::TfrmSerieProduto::MostraSeriesEstoque = [](TfrmPesq& p) { return p.exec(); };
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CONTACESSO) VALUES (77, 'DIGITA', 'x', 'A4')"));
  const int antes = dm->CodUsuLogado;
  dm->CodUsuLogado = 77;
  {
    compras::TfrmSerieProduto d;
    EXPECT_EQ(d.looSerieDlg, nullptr);
  }
  dm->CodUsuLogado = antes;
}

TEST(SeriesProdutoRegras, BroadcastDatesAreWorkingDays) {
  const auto semana = [](const QDate& d) { return d.dayOfWeek() < 6; };
  const QDate sexta(2026, 12, 18);
  ASSERT_EQ(sexta.dayOfWeek(), 5);
  EXPECT_EQ(seriesProduto::DatasVeiculacao(semana, sexta, 5),
            (QList<QDate>{sexta, sexta.addDays(3), sexta.addDays(4), sexta.addDays(5), sexta.addDays(6)}));
  EXPECT_EQ(dvtest::MensagemDe([&] { seriesProduto::DatasVeiculacao([](const QDate&) { return false; }, sexta, 1); }),
            QStringLiteral("Não há dias úteis suficientes."));
}

// The broadcast-date mode: the working days from the negotiation date are
// offered; OK wants as many marked as the quantity and replaces the item's
// rows by them; opening again shows them marked.
TEST_P(SeriesProduto, BroadcastDates) {
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('DV_DATAVEICUL', 0, 5)");
  Nota(140, 1, "V");
  Item(140, 1, 1, 1, -1, 2);
  Exec("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE, CODPROD, ATUALESTOQUE) VALUES (140, 1, 'VELHA', 123, -1)");
  const QDate sexta(2026, 12, 18);
  auto abre = [&](compras::TfrmSerieProduto& d) { d.Prepara(Venda(140, 1, 2), QStringLiteral("ANUNCIO"), sexta); };
  {
    compras::TfrmSerieProduto d;
    abre(d);
    EXPECT_FALSE(d.EmInclusao());
    ASSERT_EQ(d.rxmTGFSER->RecordCount(), 5);
    QList<QDate> oferecidas;
    for (d.rxmTGFSER->First(); !d.rxmTGFSER->Eof(); d.rxmTGFSER->Next())
      oferecidas << os::ToQDateTime(d.rxmTGFSER->FieldByName(QStringLiteral("DTVEICULA")).AsDateTime()).date();
    EXPECT_EQ(oferecidas, (QList<QDate>{sexta, sexta.addDays(3), sexta.addDays(4), sexta.addDays(5), sexta.addDays(6)}));
    EXPECT_EQ(d.labQtdSeries->text(), QStringLiteral("0 "));
    for (const QList<int>& marcas : {QList<int>{0}, QList<int>{0, 1, 2}}) {
      for (int i = 0; i < 5; ++i) d.MarcaData(i, marcas.contains(i));
      EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }),
                QStringLiteral("Deve(m) ser informada(s) 2 Data(s) de Veiculação(ões)."));
    }
    EXPECT_EQ(Linhas(QStringLiteral("NUNOTA = 140")), 1);  // a refused OK keeps the stored rows
    d.MarcaData(0, false);
    EXPECT_EQ(d.labQtdSeries->text(), QStringLiteral("2 "));
    dvtest::Foto(d, "series_datas_veiculacao.png");
    d.btnOKClick();
    EXPECT_EQ(d.result(), ui::mrOk);
  }
  EXPECT_EQ(Linhas(QStringLiteral("NUNOTA = 140")), 2);
  EXPECT_EQ(Linhas(QStringLiteral("NUNOTA = 140 AND SERIE = '22/12/2026'")), 1);
  compras::TfrmSerieProduto d;
  abre(d);
  EXPECT_EQ(d.QtdDatasMarcadas(), 2);
  d.btnOKClick();  // the same dates again
  EXPECT_EQ(Linhas(QStringLiteral("NUNOTA = 140")), 2);
}

INSTANTIATE_TEST_SUITE_P(Motores, SeriesProduto, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace frmSerieProduto_test
}  // namespace
