// The automatic freight bill of confirmed purchases: one CTRC with its item,
// titles and link for a flagged supplier's listed purchase, none a second
// time, none when unconfigured or not applicable; the TOP list typed with
// stray commas; the settings dialog's refusals; two workstations confirming
// the same purchase at once make exactly one.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include "base/conversoes.h"
#include "base/security/modeloMenu.h"
#include "base/security/senha.h"
#include "commercial/purchasing/frmConfGerCtrc.h"
#include "finance/dmGeraFin.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"

namespace {

class FreightBill : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmGeraFin();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, GERCTRCAUTO) VALUES (7, 'FORNECEDOR', 'S'), (8, 'OUTRO', 'N'),"
         " (50, 'COMPRADORA', 'N'), (60, 'TRANSPORTADORA', 'N')");
    Exec("UPDATE TSIEMP SET CODPARC = 50 WHERE CODEMP = 1");
    Exec("INSERT INTO TSIEMP (CODEMP, RAZAOSOCIAL, CODPARC) VALUES (2, 'TRANSPORTES SA', 60)");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATIVO, ATUALFIN, TIPATUALFIN, ATUALEST, PENDENTE, CODMODDOC) VALUES"
         " (200, '2026-01-01 00:00:00', 'C', 'S', -1, 'I', 'E', 'N', 55),"
         " (201, '2026-01-01 00:00:00', 'C', 'S', -1, 'I', 'E', 'N', 55),"
         " (300, '2025-01-01 00:00:00', 'V', 'S', 1, 'I', 'N', 'N', 8),"
         " (300, '2026-01-01 00:00:00', 'V', 'S', 1, 'I', 'N', 'N', 8)");
    Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, ATIVO, SUBTIPOVENDA) VALUES (5, '2026-01-01 00:00:00', 'S', 0)");
    Exec("INSERT INTO TGFPPG (CODTIPVENDA, SEQUENCIA, PRAZO, PERCENTUAL) VALUES (5, 1, 30, 100)");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, USOPROD, PESOBRUTO) VALUES (900, 'FRETE', 'UN', 'S', 0),"
         " (10, 'SACO', 'UN', 'R', 2.5)");
    Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD, ULTNOTATALAO) VALUES ('TGFCAB', 0, 5000, 999999999),"
         " ('TGFFIN', 0, 100, 999999999)");
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, CODPARC, NUMNOTA, SERIENOTA, DTNEG,"
         " VLRNOTA, QTDVOL, PESOBRUTO) VALUES (1000, 1, 200, '2026-01-01 00:00:00', 'C', 'L', 7, 555, '1', '2026-03-02', 1000,"
         " 4, 0), (1001, 1, 201, '2026-01-01 00:00:00', 'C', 'L', 7, 556, '1', '2026-03-02', 1000, 4, 0),"
         " (1002, 1, 200, '2026-01-01 00:00:00', 'C', 'L', 8, 557, '1', '2026-03-02', 1000, 4, 0)");
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT) VALUES (1000, 1, 1, 10, 40, 25, 1000)");
  }
  void Configura(const char* tops = "200") {
    compras::TConfigCTRC c;
    c.CodEmp = 2;
    c.CodTipOper = 300;
    c.CodTpv = 5;
    c.CodProd = 900;
    c.Formula = QStringLiteral("QUETGFCAB.VLRNOTA *\n0.05");
    c.TopsCompra = QString::fromLatin1(tops);
    c.Salva(*dm);
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  QVariant Valor(const QString& sql) { return dm->dba.SelectValue(sql); }
  int CTRCs() { return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODEMP = 2")).toInt(); }
};

TEST_P(FreightBill, AFlaggedPurchaseGetsOneFreightBill) {
  Configura();
  const qint64 ctrc = compras::GeraCTRC(*dm, 1000);
  ASSERT_GT(ctrc, 5000);
  const QList<QVariantMap> cab = conv::Linhas(
      dm->dba, QStringLiteral("SELECT CODEMP, CODPARC, CODPARCREMETENTE, CODPARCDEST, CODPARCTRANSP, CODTIPOPER, CODTIPVENDA,"
                              " VLRNOTA, PESOBRUTO, DTNEG FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
      conv::Nota(ctrc));
  ASSERT_EQ(cab.size(), 1);
  EXPECT_EQ(conv::Inteiro(cab[0], "CODPARC"), 7);
  EXPECT_EQ(conv::Inteiro(cab[0], "CODPARCREMETENTE"), 7);
  EXPECT_EQ(conv::Inteiro(cab[0], "CODPARCDEST"), 50);
  EXPECT_EQ(conv::Inteiro(cab[0], "CODPARCTRANSP"), 60);
  EXPECT_EQ(conv::Inteiro(cab[0], "CODTIPVENDA"), 5);
  EXPECT_DOUBLE_EQ(conv::Numero(cab[0], "VLRNOTA"), 50);
  EXPECT_DOUBLE_EQ(conv::Numero(cab[0], "PESOBRUTO"), 100);  // 40 x 2.5: the purchase's own was 0
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = %1 AND CODPROD = 900").arg(ctrc)).toDouble(), 50);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMERO FROM TGFNCT WHERE NUNOTA = %1").arg(ctrc)).toInt(), 555);
  EXPECT_GT(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = %1 AND DESDOBDUPL = 'T'").arg(ctrc)).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = %1 AND DESDOBDUPL <> 'T'").arg(ctrc)).toInt(), 0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRFRETE FROM TGFCAB WHERE NUNOTA = 1000")).toDouble(), 50);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CIF_FOB FROM TGFCAB WHERE NUNOTA = 1000")).toString(), QStringLiteral("C"));
  // Confirmed again: no second one.
  EXPECT_EQ(compras::GeraCTRC(*dm, 1000), 0);
  EXPECT_EQ(CTRCs(), 1);
  EXPECT_FALSE(dm->dba.InTransaction());
}

// The formula's freight is rounded once, to cents, and stored so
// everywhere: the purchase's VLRFRETE, the bill's total and item, and its
// one title agree. 10.00496 is 10.00 (through four places first it would be
// 10.0050 and then 10.01); a half cent goes up.
TEST_P(FreightBill, FreightRoundedOnceToCentsBeforeItIsStored) {
  Configura();
  struct Caso {
    qint64 nuNota;
    const char* formula;
    const char* esperado;
  };
  const Caso casos[] = {{1000, "QUETGFCAB.VLRNOTA / 30", "33.3300"},
                        {1010, "QUETGFCAB.VLRNOTA * 0.01000496", "10.0000"},
                        {1011, "QUETGFCAB.VLRNOTA * 0.010005", "10.0100"}};
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.formula);
    if (k.nuNota != 1000) {
      const QString n = QString::number(k.nuNota);
      Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, CODPARC, NUMNOTA,"
                          " SERIENOTA, DTNEG, VLRNOTA, QTDVOL, PESOBRUTO) VALUES (%1, 1, 200, '2026-01-01 00:00:00', 'C',"
                          " 'L', 7, %1, '1', '2026-03-02', 1000, 4, 0)")
               .arg(n)
               .toUtf8()
               .constData());
      Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT) VALUES"
                          " (%1, 1, 1, 10, 40, 25, 1000)")
               .arg(n)
               .toUtf8()
               .constData());
    }
    compras::TConfigCTRC c = compras::TConfigCTRC::Carrega(*dm);
    c.Formula = QString::fromLatin1(k.formula);
    c.Salva(*dm);
    const qint64 ctrc = compras::GeraCTRC(*dm, k.nuNota);
    ASSERT_GT(ctrc, 5000);
    const auto valor = [&](const char* sql) {
      return conv::Quantia(Valor(QString::fromLatin1(sql)
                                     .replace(QStringLiteral(":CTRC"), QString::number(ctrc))
                                     .replace(QStringLiteral(":COMPRA"), QString::number(k.nuNota))))
          .Texto(4);
    };
    const QString esperado = QString::fromLatin1(k.esperado);
    EXPECT_EQ(valor("SELECT VLRFRETE FROM TGFCAB WHERE NUNOTA = :COMPRA"), esperado);
    EXPECT_EQ(valor("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = :CTRC"), esperado);
    EXPECT_EQ(valor("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = :CTRC"), esperado);
    EXPECT_EQ(valor("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = :CTRC"), esperado);
    EXPECT_EQ(valor("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = :CTRC"), esperado);
  }
}

TEST_P(FreightBill, NothingWhenUnconfiguredOrNotApplicable) {
  // Unconfigured: purchases confirm as before, through the service too.
  EXPECT_EQ(compras::GeraCTRC(*dm, 1000), 0);
  RegistraConfGerCtrc(ModeloMenu());
  RegistroFrmConfGerCtrc::Instancia().GeraCTRCNota(1000);
  EXPECT_EQ(CTRCs(), 0);
  Configura();
  EXPECT_EQ(compras::GeraCTRC(*dm, 1002), 0);  // supplier not flagged
  EXPECT_EQ(compras::GeraCTRC(*dm, 1001), 0);  // TOP not listed
  EXPECT_EQ(CTRCs(), 0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT COALESCE(VLRFRETE, 0) FROM TGFCAB WHERE NUNOTA = 1001")).toDouble(), 0);
  // A settings fault refuses with its text.
  Exec("UPDATE TGFPRO SET USOPROD = 'R' WHERE CODPROD = 900");
  EXPECT_EQ(dvtest::MensagemDe([&] { compras::GeraCTRC(*dm, 1000); }),
            QString::fromUtf8("Produto definido na tela \"Configuração para geração automática de CTRC\" não foi encontrado."));
  EXPECT_EQ(CTRCs(), 0);
  RegistroFrmConfGerCtrc::Registra(nullptr);
}

TEST_P(FreightBill, PurchaseTopListAndSettingsDialog) {
  struct Caso {
    const char* digitado;
    const char* guardado;
  };
  for (const Caso& c : {Caso{",200,201", "200,201"}, Caso{"200,201,", "200,201"}, Caso{" ,200, 201, ", "200,201"},
                        Caso{"200", "200"}})
    EXPECT_EQ(compras::ListaNormalizada(QString::fromLatin1(c.digitado)), QString::fromLatin1(c.guardado)) << c.digitado;
  EXPECT_THROW(compras::TopsDaLista(QStringLiteral("200,1) OR (1=1")), Exception);

  TfrmConfGerCtrcJanela f;
  dvtest::Foto(f, "frmConfGerCtrc.png");
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnOKClick(); }), QString::fromUtf8("A Empresa Transportadora  não foi definifa"));
  f.pesqEmpTransp->setText(QStringLiteral("2"));
  f.pesTOP->setText(QStringLiteral("300"));
  f.pesTPV->setText(QStringLiteral("5"));
  f.pesServico->setText(QStringLiteral("900"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnOKClick(); }), QString::fromUtf8("A Fórmula para Cálculo de Frete deve ser definifa"));
  f.memFormula->setPlainText(QStringLiteral("QUETGFCAB.VLRNOTA * 0.05"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnOKClick(); }), QStringLiteral("As TOPs de compra que geram CTRC devem ser informadas"));
  f.ediTopsCompra->setText(QStringLiteral(",200,201,"));
  f.btnOKClick();
  const compras::TConfigCTRC c = compras::TConfigCTRC::Carrega(*dm);
  EXPECT_EQ(c.TopsCompra, QStringLiteral("200,201"));
  EXPECT_EQ(c.CodEmp, 2);
  EXPECT_GT(compras::GeraCTRC(*dm, 1001), 0);  // 201 is listed now
  EXPECT_EQ(CTRCs(), 1);
  TfrmConfGerCtrcJanela g;
  EXPECT_EQ(g.ediTopsCompra->text(), QStringLiteral("200,201"));
  dvtest::Foto(g, "frmConfGerCtrc.png");
}

DV_DB_TEST_SUITE(FreightBill);

class FreightBillStations : public FreightBill {};

TEST_P(FreightBillStations, TwoConfirmationsOfThePurchaseAtOnceMakeOne) {
  Configura();
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'COMPRAS', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("COMPRAS"), QStringLiteral("frete-1"))}}});
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("COMPRAS"), QStringLiteral("frete-1"),
                                      QStringLiteral("GeraCTRCCompra"), {{"1000"}, {"1000"}}, 120000);
  ASSERT_EQ(r.size(), 2u);
  int feitos = 0;
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    if (e.saida.trimmed().toLongLong() > 0) ++feitos;
  }
  EXPECT_EQ(feitos, 1);
  EXPECT_EQ(CTRCs(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFNCT WHERE NUMERO = 555")).toInt(), 1);
}

DV_DB_TEST_SUITE_POSTGRES(FreightBillStations);

}  // namespace
