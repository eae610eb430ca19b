// The supplier NF-e import into a purchase note: the header from a file
// with a byte-order mark and an nfeProc root, products matched (supplier
// code before GTIN, an empty GTIN), the spread over pending orders, and
// "Gravar": lots split into items, order links, titles adjusted to the
// instalments, tax differences recorded as follow-up entries, and a failure
// that leaves the note as it was.
#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "base/conversoes.h"
#include "commercial/purchasing/frmImportXML.h"
#include "finance/dmGeraFin.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Fotos.h"

namespace {

using num::Decimal;

QString ArquivoImportacao(const char* nome) { return dvtest::PastaFixtures() + QStringLiteral("/nfe/") + QString::fromLatin1(nome); }

class SupplierNfeImport : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (1, 'SÃO PAULO', 35), (2, 'BELO HORIZONTE', 31), (3, 'CAMPINAS', 35)");
    Exec("UPDATE TSIEMP SET RAZAOSOCIAL = 'COMERCIAL DESTINO SA', NOMEFANTASIA = 'DESTINO', CGC = '98765432000155',"
         " INSCESTAD = '0620001', CODCID = 2 WHERE CODEMP = 1");
    Exec("UPDATE TGFEMP SET ATIVO = 'S' WHERE CODEMP = 1");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CGC_CPF, IDENTINSCESTAD, CODCID, CEP, FORNECEDOR, ATIVO)"
         " VALUES (7, 'AÇAÍ', 'DISTRIBUIDORA AÇAÍ LTDA', '12345678000199', '111222333444', 1, '01001000', 'S', 'S')");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CGC_CPF, CODCID, TRANSPORTADORA, ATIVO)"
         " VALUES (8, 'RAPIDOS', 'TRANSPORTES RÁPIDOS', '55666777000188', 3, 'S', 'S')");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, CALCICMS, TIPATUALFIN, EXIGECOTACAO)"
         " VALUES (100, '2026-01-01 00:00:00', 'C', 'D', 'I', 'S')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, REFERENCIA, CODVOL, USOPROD) VALUES"
         " (100, 'REMEDIO', '7891000000017', 'CX', 'R'), (101, 'Produto Sem Gtin', NULL, 'UN', 'R'),"
         " (102, 'OUTRO REMEDIO', NULL, 'CX', 'R')");
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, CODPARC) VALUES"
         " (500, 0, 100, '2026-01-01 00:00:00', 'C', 'A', 0)");
    Exec("INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, DESDOBRAMENTO, RECDESP, DTNEG, DHMOV, DTVENC, VLRDESDOB, CODPARC) VALUES"
         " (1, 500, 1, '1', -1, '2011-02-15', '2011-02-15 10:00:00', '2011-03-20', 75, 7), (2, 500, 1, '2', -1, '2011-02-15', '2011-02-15 10:00:00', '2011-04-20', 75, 7)");
    Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD, ULTNOTATALAO) VALUES ('TGFFIN', 0, 100, 999999999)");
    // Two pending purchase orders of the first product: 6 (older) and 8.
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, PENDENTE, CODPARC, NUMNOTA, DTNEG)"
         " VALUES (900, 1, 100, '2026-01-01 00:00:00', 'O', 'L', 'S', 7, 11, '2011-01-05'),"
         " (901, 1, 100, '2026-01-01 00:00:00', 'O', 'L', 'S', 7, 12, '2011-01-09')");
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, QTDENTREGUE, PENDENTE) VALUES"
         " (900, 1, 1, 100, 6, 0, 'S'), (901, 1, 1, 100, 8, 0, 'S')");
    cab = std::make_unique<db::Query>(nullptr, &dm->dba);
    cab->SQL = {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = 500")};
    cab->RequestLive = true;
    cab->Open();
    // The products tab's items with the rules a typed value runs: the item
    // total follows quantity and unit price.
    itens = std::make_unique<db::Query>(nullptr, &dm->dba);
    itens->SQL = {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 500 ORDER BY SEQUENCIA")};
    itens->RequestLive = true;
    itens->OnFieldsDefined = [](db::DataSet& ds) {
      auto total = [&ds] {
        const double t = Decimal::De(ds.FieldByName(QStringLiteral("QTDNEG")).AsFloat() *
                                     ds.FieldByName(QStringLiteral("VLRUNIT")).AsFloat())
                             .Arredonda(2)
                             .Valor();
        ds.FieldByName(QStringLiteral("VLRTOT")).SetValue(t);
      };
      for (const char* c : {"QTDNEG", "VLRUNIT"})
        ds.FieldByName(QString::fromLatin1(c)).OnSetText = [total](db::Field& f, const QString& t) {
          f.SetValue(Decimal::DeTextoRegional(t)->Valor());
          total();
        };
      ds.FieldByName(QStringLiteral("VLRTOT")).OnSetText = [](db::Field& f, const QString& t) {
        f.SetValue(Decimal::DeTextoRegional(t)->Valor());
      };
    };
    itens->OnNewRecord = [](db::DataSet& ds) {
      ds.FieldByName(QStringLiteral("NUNOTA")).SetValue(500);
      ds.FieldByName(QStringLiteral("CODEMP")).SetValue(1);
      ds.FieldByName(QStringLiteral("STATUSNOTA")).SetAsString(QStringLiteral("A"));
    };
    itens->Open();
  }
  void TearDown() override {
    TfrmImportXML::AntesDeGravarItem = nullptr;
    frm.reset();
    itens.reset();
    cab.reset();
    DmTSITest::TearDown();
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  QVariant Valor(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)); }
  TfrmImportXML& Abre(const char* fixture = "nfe_proc_bom.xml") {
    frm = std::make_unique<TfrmImportXML>();
    frm->AbreNota(cab.get(), itens.get(), nullptr);
    frm->ediArqAfterDialog(ArquivoImportacao(fixture));
    return *frm;
  }
  QString Cab(const char* campo) { return cab->FieldByName(QString::fromLatin1(campo)).AsString(); }
  std::unique_ptr<db::Query> cab, itens;
  std::unique_ptr<TfrmImportXML> frm;
};

TEST_P(SupplierNfeImport, HeaderFromAProcessedFileWithAByteOrderMark) {
  TfrmImportXML& f = Abre();
  EXPECT_EQ(Cab("CHAVENFE"), QStringLiteral("35110212345678000199550010000012341000012347"));
  EXPECT_EQ(Cab("CIF_FOB"), QStringLiteral("F"));
  EXPECT_EQ(Cab("OBSERVACAO"), QStringLiteral("Pedido 12 do cliente\nFisco"));
  EXPECT_EQ(cab->FieldByName(QStringLiteral("CODPARC")).AsInteger(), 7);
  EXPECT_EQ(cab->FieldByName(QStringLiteral("CODEMP")).AsInteger(), 1);
  EXPECT_EQ(cab->FieldByName(QStringLiteral("CODPARCTRANSP")).AsInteger(), 8);
  EXPECT_EQ(cab->FieldByName(QStringLiteral("NUMNOTA")).AsInteger(), 1234);
  EXPECT_DOUBLE_EQ(cab->FieldByName(QStringLiteral("VLRFRETE")).AsFloat(), 7.5);  // vFrete over vServ
  EXPECT_DOUBLE_EQ(cab->FieldByName(QStringLiteral("PESOBRUTO")).AsFloat(), 13.75);
  EXPECT_EQ(os::ToQDate(cab->FieldByName(QStringLiteral("DTNEG")).AsDateTime()), QDate(2011, 2, 15));
  // Accented names compared upper-cased after decoding: no difference.
  EXPECT_FALSE(f.memErros->toPlainText().contains(QStringLiteral("diferente")));
  // The header was posted and the items read at once.
  EXPECT_EQ(Valor("SELECT CHAVENFE FROM TGFCAB WHERE NUNOTA = 500").toString().size(), 44);
  EXPECT_TRUE(f.btnImportItens->isHidden());
  EXPECT_FALSE(f.btnGravar->isHidden());
  ASSERT_EQ(f.memTGFITE->RecordCount(), 2);
  f.memTGFITE->First();
  EXPECT_EQ(f.memTGFITE->FieldByName(QStringLiteral("CODPROD")).AsInteger(), 100);  // by GTIN
  EXPECT_EQ(f.memTGFITE->FieldByName(QStringLiteral("CODVOL")).AsString(), QStringLiteral("CX"));
  EXPECT_EQ(f.memLotes->RecordCount(), 2);
  EXPECT_TRUE(f.VariosLotes);
  // The spread over the pending orders, oldest first: 6 + 4 of 10.
  ASSERT_EQ(f.quePedidos->RecordCount(), 2);
  f.quePedidos->First();
  EXPECT_DOUBLE_EQ(f.quePedidos->FieldByName(QStringLiteral("QTDATENDIDA")).AsFloat(), 6);
  f.quePedidos->Next();
  EXPECT_DOUBLE_EQ(f.quePedidos->FieldByName(QStringLiteral("QTDATENDIDA")).AsFloat(), 4);
  EXPECT_DOUBLE_EQ(f.memTGFITE->FieldByName(QStringLiteral("QTDPED")).AsFloat(), 10);
  // The empty GTIN left the description search to find the second item;
  // it has no order (the TOP asks for them).
  f.memTGFITE->Next();
  EXPECT_EQ(f.memTGFITE->FieldByName(QStringLiteral("CODPROD")).AsInteger(), 101);
  EXPECT_TRUE(f.memErros->toPlainText().contains(QStringLiteral("Produto Produto Sem Gtin sem pedido.")));
  EXPECT_EQ(f.memTGFFIN->RecordCount(), 3);
  f.resize(1100, 700);
  dvtest::Foto(f, "frmImportXML.png");
}

TEST_P(SupplierNfeImport, SupplierCodeWinsOverGtinAndRefusals) {
  Exec("INSERT INTO TGFPAP (CODPARC, CODPROD, CODPROPARC) VALUES (7, 102, 'FX-10')");
  TfrmImportXML& f = Abre();
  f.memTGFITE->First();
  EXPECT_EQ(f.memTGFITE->FieldByName(QStringLiteral("CODPROD")).AsInteger(), 102);
  // "SEM GTIN" searches no GTIN either.
  EXPECT_EQ(f.ProcuraProduto(QStringLiteral("X"), QStringLiteral("SEM GTIN"), QStringLiteral("Produto Sem Gtin")), 101);
  // A GTIN that two products share finds none, and nothing else is tried.
  Exec("UPDATE TGFPRO SET REFERENCIA = '7891000000017' WHERE CODPROD = 101");
  EXPECT_EQ(f.ProcuraProduto(QStringLiteral("X"), QStringLiteral("7891000000017"), QStringLiteral("Produto Sem Gtin")), 0);

  // Another key on the note, a confirmed note.
  Exec("UPDATE TGFCAB SET CHAVENFE = '1' WHERE NUNOTA = 500");
  cab->Close();
  cab->Open();
  TfrmImportXML g;
  g.AbreNota(cab.get(), itens.get(), nullptr);
  EXPECT_EQ(dvtest::MensagemDe([&] { g.ediArqAfterDialog(ArquivoImportacao("nfe_proc_bom.xml")); }),
            QString::fromUtf8("Esta nota já possui outra chave."));
  cab->Cancel();
  Exec("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 500");
  cab->Close();
  cab->Open();
  EXPECT_EQ(dvtest::MensagemDe([&] { g.AbreNota(cab.get(), itens.get(), nullptr); }),
            QString::fromUtf8("Importador de XML de NFe não atua sobre nota confirmada."));
}

TEST_P(SupplierNfeImport, GravarWritesLotsLinksTitlesAndDivergences) {
  TfrmImportXML& f = Abre();
  script.script.Push(ui::mrOk);
  f.btnGravarClick();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Gravação realizada com divergências."));
  // The item of 10 with lots 3 and 7 and VLRTOT 100: two items of 30.00 and
  // 70.00, the second at the next free sequence with the second lot.
  const QList<QVariantMap> l = conv::Linhas(
      dm->dba, QStringLiteral("SELECT SEQUENCIA, CODPROD, QTDNEG, VLRTOT, CONTROLE, BASEICMS FROM TGFITE WHERE NUNOTA = 500"
                              " ORDER BY SEQUENCIA"));
  ASSERT_EQ(l.size(), 3);
  EXPECT_EQ(conv::Inteiro(l[0], "CODPROD"), 100);
  EXPECT_DOUBLE_EQ(conv::Numero(l[0], "QTDNEG"), 3);
  EXPECT_DOUBLE_EQ(conv::Numero(l[0], "VLRTOT"), 30);
  EXPECT_EQ(conv::Texto(l[0], "CONTROLE"), QStringLiteral("L-A"));
  EXPECT_DOUBLE_EQ(conv::Numero(l[0], "BASEICMS"), 30);
  EXPECT_EQ(conv::Inteiro(l[1], "CODPROD"), 101);
  EXPECT_EQ(conv::Inteiro(l[2], "SEQUENCIA"), 3);
  EXPECT_DOUBLE_EQ(conv::Numero(l[2], "QTDNEG"), 7);
  EXPECT_DOUBLE_EQ(conv::Numero(l[2], "VLRTOT"), 70);
  EXPECT_EQ(conv::Texto(l[2], "CONTROLE"), QStringLiteral("L-B"));
  EXPECT_DOUBLE_EQ(conv::Numero(l[2], "BASEICMS"), 70);
  // Stock rows of both lots with their dates.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFEST WHERE CODPROD = 100 AND CONTROLE IN ('L-A', 'L-B') AND DTVAL IS NOT NULL").toInt(), 2);
  // Links: no order item gives more than it has pending (6 and 8).
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTA = 500 AND NUNOTAORIG = 900").toDouble(), 6);
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTA = 500 AND NUNOTAORIG = 901").toDouble(), 4);
  // Three instalments against two titles: a third one copied, values and
  // dates of the file; only the first title's differences listed.
  const QList<QVariantMap> t = conv::Linhas(
      dm->dba, QStringLiteral("SELECT NUFIN, DESDOBRAMENTO, VLRDESDOB, DTVENC, HISTORICO FROM TGFFIN WHERE NUNOTA = 500 ORDER BY DTVENC"));
  ASSERT_EQ(t.size(), 3);
  EXPECT_EQ(conv::Texto(t[2], "DESDOBRAMENTO"), QStringLiteral("3"));
  EXPECT_GT(conv::Inteiro(t[2], "NUFIN"), 100);
  for (const QVariantMap& r : t) EXPECT_DOUBLE_EQ(conv::Numero(r, "VLRDESDOB"), 50);
  EXPECT_EQ(conv::Texto(t[0], "HISTORICO"), QStringLiteral("1234/1"));
  EXPECT_EQ(f.memDivergFinan->toPlainText(),
            QString::fromUtf8("Diferenças na gravação do financeiro:\n  - XML com 1 parcelas a mais;\n"
                              "  - Parcela 1 com vencimento menor que a gerada pelo tipo de negociação.\n"
                              "  - Parcela 1 do XML com valor diferente da gerada pelo tipo de negociação."));
  // Tax differences above the tolerance are the items' follow-up entries;
  // the totals go to the last item's.
  const QString ocorr1 = Valor("SELECT OCORRENCIAS FROM TGFACT WHERE NUNOTA = 500 AND SEQUENCIA = 1").toString();
  EXPECT_TRUE(ocorr1.contains(QStringLiteral("Remedio Lote Base ICMS calc:0 Base ICMS XML:100"))) << ocorr1.toStdString();
  EXPECT_TRUE(Valor("SELECT OCORRENCIAS FROM TGFACT WHERE NUNOTA = 500 AND SEQUENCIA = 2")
                  .toString()
                  .contains(QStringLiteral("Valor total Nota: 0 diferente do XML: 150")));
  EXPECT_EQ(Valor("SELECT REFERENCIA FROM TGFACT WHERE NUNOTA = 500 AND SEQUENCIA = 1").toString(), QStringLiteral("R"));
}

TEST_P(SupplierNfeImport, AFailureAtTheSecondItemLeavesTheNoteAsItWas) {
  TfrmImportXML& f = Abre();
  TfrmImportXML::AntesDeGravarItem = [](int seq) {
    if (seq == 2) throw Exception(QStringLiteral("falha no segundo item"));
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnGravarClick(); }), QStringLiteral("falha no segundo item"));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 500").toInt(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 500").toInt(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 500").toInt(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFEST").toInt(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 500 AND VLRDESDOB = 75").toInt(), 2);
  EXPECT_EQ(itens->RecordCount(), 0);
  EXPECT_FALSE(dm->dba.InTransaction());
}

// A note takes an origin order from the items it holds when the window binds
// to it; emptied by another user before the file is read, it is written (the
// writing's origin-order check reads the note's items, and it has none), and
// the new items link to that order alone: its 6 pending of the first
// product, nothing of the other order, and no link for the second product,
// which the order holds already delivered.
TEST_P(SupplierNfeImport, AnEmptiedNoteOfAnOriginOrderLinksOnlyToThatOrder) {
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, QTDENTREGUE, PENDENTE) VALUES"
       " (900, 2, 1, 101, 1, 1, 'N'), (500, 1, 1, 100, 6, 0, 'S')");
  Exec("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, STATUSNOTA) VALUES (500, 1, 900, 1, 6, 'A')");
  frm = std::make_unique<TfrmImportXML>();
  frm->AbreNota(cab.get(), itens.get(), nullptr);
  Exec("DELETE FROM TGFVAR WHERE NUNOTA = 500");
  Exec("DELETE FROM TGFITE WHERE NUNOTA = 500");
  frm->ediArqAfterDialog(ArquivoImportacao("nfe_proc_bom.xml"));
  script.script.Push(ui::mrOk);
  frm->btnGravarClick();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Gravação realizada com divergências."));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 500").toInt(), 3);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 500 AND NUNOTAORIG <> 900").toInt(), 0);
  EXPECT_EQ(conv::Quantia(Valor("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTA = 500")), Decimal::Inteiro(6));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 500 AND SEQUENCIA = 2").toInt(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 2 AND CODPROD = 101").toInt(), 1);
}

TEST_P(SupplierNfeImport, CheckModeReportsWhatDiffers) {
  // A note that already has items is checked, not written.
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, BASEICMS, ALIQICMS, VLRICMS) VALUES"
       " (500, 1, 1, 100, 10, 100.4, 18.04, 18), (500, 2, 1, 102, 1, 0, 0, 0)");
  // The user's own entry and an earlier import's entry on the first item:
  // divergences of that item would join the latter only.
  Exec("INSERT INTO TGFACT (NUNOTA, SEQUENCIA, REFERENCIA, OCORRENCIAS) VALUES (500, 1, 'N', 'Do usuario'),"
       " (500, 1, 'R', 'Anterior')");
  TfrmImportXML& f = Abre();
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnGravarClick(); }), QString::fromUtf8("Conferência realizada com divergências."));
  const QString d = f.memErrosItens->toPlainText();
  EXPECT_TRUE(d.contains(QString::fromUtf8("Produto: 101 não localizado na nota."))) << d.toStdString();
  EXPECT_TRUE(d.contains(QString::fromUtf8("102 existe na nota e não existe no XML."))) << d.toStdString();
  // 100.40 against 100 and 18.04 against 18: replaced without a message.
  EXPECT_FALSE(d.contains(QStringLiteral("Base ICMS calc"))) << d.toStdString();
  EXPECT_FALSE(d.contains(QString::fromUtf8("Alíquota ICMS calc"))) << d.toStdString();
  // Nothing of the items written; titles and follow-up entries are.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 500").toInt(), 2);
  EXPECT_DOUBLE_EQ(Valor("SELECT BASEICMS FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 1").toDouble(), 100.4);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 500").toInt(), 3);
  EXPECT_GT(Valor("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 500").toInt(), 2);
  EXPECT_EQ(Valor("SELECT OCORRENCIAS FROM TGFACT WHERE NUNOTA = 500 AND REFERENCIA = 'N'").toString(), QStringLiteral("Do usuario"));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 500 AND SEQUENCIA = 1 AND REFERENCIA = 'R'").toInt(), 1);
  EXPECT_TRUE(Valor("SELECT OCORRENCIAS FROM TGFACT WHERE NUNOTA = 500 AND SEQUENCIA = 1 AND REFERENCIA = 'R'")
                  .toString()
                  .startsWith(QStringLiteral("Anterior")));
}

TEST_P(SupplierNfeImport, Latin1FileAndFreightByTheSender) {
  TfrmImportXML& f = Abre("nfe_latin1.xml");
  EXPECT_EQ(Cab("CIF_FOB"), QStringLiteral("C"));
  EXPECT_FALSE(f.memErros->toPlainText().contains(QStringLiteral("Cidade do Fornecedor diferente")));
  EXPECT_TRUE(f.memTGFFIN->RecordCount() == 0);
}

// The titles are adjusted by the title generator's rule of deletion: a
// commission title of the note (a special split) is neither counted as an
// instalment nor touched, and a settled title refuses the whole writing
// with the finance module's message, keeping it and writing nothing.
TEST_P(SupplierNfeImport, TitleAdjustmentKeepsCommissionAndSettledTitles) {
  RegistraDmGeraFin();
  struct Limpa {
    ~Limpa() { RegistroDmGeraFin::Registra({}); }
  } limpa;
  Exec("INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, DESDOBRAMENTO, DESDOBDUPL, RECDESP, DTNEG, DHMOV, DTVENC, VLRDESDOB,"
       " CODPARC) VALUES (3, 500, 1, '3', 'V', -1, '2011-02-15', '2011-02-15 10:00:00', '2011-12-31', 9.5, 7)");
  TfrmImportXML& f = Abre();
  script.script.Push(ui::mrOk);
  f.btnGravarClick();
  // The file's three instalments against the two generated titles: one
  // added; the commission title as it was.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 500 AND DESDOBDUPL IS NULL").toInt(), 3);
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 3").toDouble(), 9.5);
  EXPECT_EQ(Valor("SELECT DESDOBRAMENTO FROM TGFFIN WHERE NUFIN = 3").toString(), QStringLiteral("3"));
  EXPECT_TRUE(f.memDivergFinan->toPlainText().contains(QStringLiteral("XML com 1 parcelas a mais;")));

  // A settled title: refused, and nothing of the writing stays.
  Exec("DELETE FROM TGFITE WHERE NUNOTA = 500");
  Exec("DELETE FROM TGFACT WHERE NUNOTA = 500");
  Exec("DELETE FROM TGFVAR WHERE NUNOTA = 500");
  Exec("DELETE FROM TGFFIN WHERE NUNOTA = 500 AND NUFIN > 3");
  Exec("UPDATE TGFFIN SET DHBAIXA = '2011-03-01 00:00:00', VLRBAIXA = 60, VLRDESDOB = 60, DTVENC = '2011-03-01'"
       " WHERE NUFIN = 1");
  cab->Close();
  cab->Open();
  itens->Close();
  itens->Open();
  TfrmImportXML& g = Abre();
  EXPECT_EQ(dvtest::MensagemDe([&] { g.btnGravarClick(); }), QString::fromUtf8("Já possui parcela baixada."));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 500").toInt(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 500").toInt(), 3);
  EXPECT_FALSE(Valor("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 1").isNull());
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 1").toDouble(), 60);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 500").toInt(), 0);
}

// Every table the import writes, as text, in key order.
QString Retrato(db::Connection& c) {
  QString r;
  for (const char* sql : {"SELECT * FROM TGFCAB ORDER BY NUNOTA", "SELECT * FROM TGFITE ORDER BY NUNOTA, SEQUENCIA",
                          "SELECT * FROM TGFFIN ORDER BY NUFIN", "SELECT * FROM TGFVAR ORDER BY NUNOTA, SEQUENCIA",
                          "SELECT * FROM TGFACT", "SELECT * FROM TGFEST"}) {
    db::Query q(nullptr, &c);
    q.SQL = {QString::fromLatin1(sql)};
    q.Open();
    for (; !q.Eof(); q.Next()) {
      for (const QString& n : q.FieldNames()) r += q.FieldByName(n).AsString() + QLatin1Char('|');
      r += QLatin1Char('\n');
    }
  }
  return r;
}

// Hostile files, each a change of the good file: refused before anything
// is written, with a message naming the field, the database as it was.
TEST_P(SupplierNfeImport, HostileFilesAreRefusedAndNothingIsWritten) {
  QFile f(ArquivoImportacao("nfe_proc_bom.xml"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bom = f.readAll();
  const QByteArray chave = "35110212345678000199550010000012341000012347";
  // 200,000 elements nested inside the invoice (1.4 MB, under the size limit).
  QByteArray fundo = QByteArray("<a>").repeated(200000) + QByteArray("</a>").repeated(200000);
  struct Caso {
    const char* nome;
    QByteArray de, para;
    QString mensagem;
  };
  const std::vector<Caso> casos = {
      {"aninhamento", "<total>", fundo + "<total>",
       QString::fromUtf8("O arquivo XML tem elementos aninhados além de 64 níveis, o que não é aceito.")},
      {"quantidade negativa", "<qCom>10.0000</qCom>", "<qCom>-10.0000</qCom>",
       QString::fromUtf8("XML inválido: campo qCom do item 1 (\"-10.0000\") não pode ser negativo.")},
      {"total negativo", "<vProd>100.00</vProd>", "<vProd>-70.00</vProd>",
       QString::fromUtf8("XML inválido: campo vProd do item 1 (\"-70.00\") não pode ser negativo.")},
      {"chave curta", "Id=\"NFe" + chave + "\"", "Id=\"NFe123\"",
       QString::fromUtf8("XML inválido: chave de acesso (atributo Id de infNFe, \"NFe123\") deve ser \"NFe\" seguido "
                         "de 44 dígitos com o dígito verificador correto.")},
      {"chave de letras", "Id=\"NFe" + chave + "\"", "Id=\"NFe" + QByteArray(44, 'A') + "\"",
       QString::fromUtf8("XML inválido: chave de acesso (atributo Id de infNFe, \"NFe") + QString(44, QLatin1Char('A')) +
           QString::fromUtf8("\") deve ser \"NFe\" seguido de 44 dígitos com o dígito verificador correto.")},
      {"chave de 50 dígitos", "Id=\"NFe" + chave + "\"", "Id=\"NFe" + chave + "123456\"",
       QString::fromUtf8("XML inválido: chave de acesso (atributo Id de infNFe, \"NFe") + QString::fromLatin1(chave) +
           QString::fromUtf8("123456\") deve ser \"NFe\" seguido de 44 dígitos com o dígito verificador correto.")},
      {"dígito verificador", "Id=\"NFe" + chave + "\"", "Id=\"NFe" + chave.left(43) + "5\"",
       QString::fromUtf8("XML inválido: chave de acesso (atributo Id de infNFe, \"NFe") + QString::fromLatin1(chave.left(43)) +
           QString::fromUtf8("5\") deve ser \"NFe\" seguido de 44 dígitos com o dígito verificador correto.")},
      {"número com letras", "<nNF>1234</nNF>", "<nNF>12A4</nNF>",
       QString::fromUtf8("XML inválido: campo ide/nNF (número da nota, \"12A4\") deve ter só dígitos, de 1 a 9.")},
      {"valor de 30 dígitos", "<vFrete>7.50</vFrete>", "<vFrete>123456789012345678901234567890</vFrete>",
       QString::fromUtf8("XML inválido: campo total/ICMSTot/vFrete (\"123456789012345678901234567890\") tem mais "
                         "dígitos do que o campo comporta (13 inteiros e 2 decimais).")},
  };
  QTemporaryDir pasta;
  const QString antes = Retrato(dm->dba);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_TRUE(bom.contains(c.de));
    QByteArray conteudo = bom;
    conteudo.replace(c.de, c.para);
    const QString caminho = pasta.filePath(QString::fromLatin1(c.nome).replace(QLatin1Char(' '), QLatin1Char('_')) +
                                           QStringLiteral(".xml"));
    QFile g(caminho);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(conteudo);
    g.close();
    frm = std::make_unique<TfrmImportXML>();
    frm->AbreNota(cab.get(), itens.get(), nullptr);
    EXPECT_EQ(dvtest::MensagemDe([&] { frm->ediArqAfterDialog(caminho); }), c.mensagem);
    EXPECT_TRUE(frm->btnGravar->isHidden());
    frm.reset();
    if (conv::EmEdicao(*cab)) cab->Cancel();
    EXPECT_EQ(Retrato(dm->dba), antes);
  }
  // The good file still goes through.
  Abre();
  EXPECT_EQ(Cab("CHAVENFE"), QString::fromLatin1(chave));
}

DV_DB_TEST_SUITE(SupplierNfeImport);

}  // namespace
