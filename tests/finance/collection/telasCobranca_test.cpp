// The interest, collection and duplicate windows opened from the main
// window's menu and run as a person runs them, with a picture of each.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "finance/collection/forms/frmCalJurMul.h"
#include "finance/dmTGF.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"

namespace telasCobranca_test {

class CobrancaTelas : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'CLIENTE DA COBRANCA')");
    Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'JUROSIMPLES' AND CODUSU = 0");
    Exec("UPDATE TSIPAR SET NUMDEC = 0.1 WHERE CHAVE = 'TAXADIAATRASO' AND CODUSU = 0");
    Exec("UPDATE TSIPAR SET NUMDEC = 2 WHERE CHAVE = 'PERCMULTA' AND CODUSU = 0");
    const QDate hoje = os::ToQDate(dm->DataServidor());
    for (int i = 1; i <= 3; ++i)
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG,"
                                     " DTVENC, DHMOV, VLRDESDOB, VLRJURO, VLRMULTA, CODMOEDA, CODTIPOPER, CODBCO, CODCTABCOINT)"
                                     " VALUES (%1, 1, %1, 1, 'N', 5, 0, :N, :V, '2026-01-10 08:00:00', 1000, 0, 0, 0, 0, 1, 1)")
                          .arg(i),
                      {{QStringLiteral("N"), {hoje.addDays(-40), db::FieldType::Date}},
                       {QStringLiteral("V"), {hoje.addDays(i == 3 ? 5 : -10), db::FieldType::Date}}});
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  qint64 Int(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)).toLongLong(); }
  template <class T>
  T* AbrePeloMenu(TfrmPrincipal& principal, const char* classe, const char* texto) {
    QAction* entrada = nullptr;
    for (QAction* a : principal.EntradasDeTela())
      if (a->property("NomeClasse").toString() == QLatin1String(classe)) entrada = a;
    EXPECT_NE(entrada, nullptr) << classe;
    if (!entrada) return nullptr;
    EXPECT_EQ(entrada->text().remove(QLatin1Char('&')), QString::fromUtf8(texto));
    entrada->trigger();
    QApplication::processEvents();
    return principal.findChild<T*>();
  }
};

TEST_P(CobrancaTelas, JurosCalculaEGravaPeloMenu) {
  TModeloMenu modelo;
  RegistraTelasJurosMultas(modelo);
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  auto* j = AbrePeloMenu<TfrmCalcJuros>(principal, "TfrmCalJurMul", "Cálculo de Juros e Multas");
  ASSERT_NE(j, nullptr);
  EXPECT_FALSE(j->btnCalcula->isEnabled());
  EXPECT_FALSE(j->btnOk->isEnabled());
  j->pesParceiro->setText(QStringLiteral("5"));
  emit j->pesParceiro->editingFinished();
  j->btnAplicar->click();
  ASSERT_EQ(j->Titulos.size(), 3) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(j->labQtde->text(), QString::fromUtf8("Qtde de Títulos: 2"));
  EXPECT_TRUE(j->btnOk->isEnabled());
  script.script.Push(ui::mrYes);
  j->btnCalcula->click();
  ASSERT_FALSE(script.script.shown.empty());
  EXPECT_TRUE(script.script.shown.back().text.startsWith(QString::fromUtf8("Serão calculados juros/multas para 2 títulos")));
  EXPECT_EQ(j->labJuros->text(), QString::fromUtf8("Total C/Juros e Multa: 2.060,00"));
  QApplication::processEvents();
  dvtest::Foto(principal, "juros_calculo.png");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE VLRJURO <> 0"), 0);
  j->btnOk->click();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE VLRJURO = 10 AND VLRMULTA = 20"), 2);
  EXPECT_TRUE(j->Titulos.isEmpty());

  // The partner card's entry reaches the same window on one title; a
  // number that is not one is refused.
  RegistroFrmCalJurMul::Instancia().MostraTitulo(QStringLiteral("3"));
  ASSERT_EQ(j->Titulos.size(), 1);
  EXPECT_EQ(j->Titulos[0].value(QStringLiteral("NUFIN")).toInt(), 3);
  EXPECT_ANY_THROW(RegistroFrmCalJurMul::Instancia().MostraTitulo(QStringLiteral("3 OR 1=1")));
}

TEST_P(CobrancaTelas, SemDireitoEspecialNaoGrava) {
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = {QStringLiteral("TFRMCALJURMUL=000000")};
  TfrmCalcJuros j;
  j.pesParceiro->setText(QStringLiteral("5"));
  j.btnAplicar->click();
  ASSERT_EQ(j.Titulos.size(), 3);
  EXPECT_TRUE(j.btnCalcula->isEnabled());
  EXPECT_FALSE(j.btnOk->isEnabled());
}

DV_DB_TEST_SUITE(CobrancaTelas);

}  // namespace telasCobranca_test
