// The cash register's opening (the account rules and the login's step) and
// the opening and closing windows as a cashier opens them from the main
// window's menu, with their pictures.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/forms/frmPrincipal.h"
#include "base/componentes/PesqEdit.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/AberturaCaixaLogin.h"
#include "base/servicos/ValidaCaixaComEcf.h"
#include "finance/dmTGF.h"
#include "platform/ui/ClassRegistry.h"
#include "pos/cash/abreCaixa.h"
#include "pos/cash/forms/frmAbreCaixa.h"
#include "pos/cash/forms/frmConfereCaixa.h"
#include "pos/cash/forms/frmFechaCaixa.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"
#include "tests/support/Menu.h"
#include "tests/support/Modal.h"

namespace telasCaixa_test {

using dvtest::MensagemDe;

class TelasCaixa : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    dm->Janelas.MostraCaixa = nullptr;
    for (const char* sql :
         {"INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CAIXA) VALUES (5, 'CAIXA1', 'x', 'S'), (6, 'CAIXA2', 'x', 'S'), "
          "(7, 'GERENTE', 'x', 'N')",
          "INSERT INTO TSICTA (CODCTABCOINT, CODEMP, DESCRICAO, CLASSE, CODOPEREXCL) VALUES (10, 1, 'CAIXA LIVRE', 'Z', 0), "
          "(11, 1, 'CAIXA DO CAIXA2', 'Z', 6), (12, 1, 'BANCO', 'B', 0), (13, 1, 'OUTRO CAIXA', 'Z', NULL)",
          "UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'ABRIRCAIXARETAG' AND CODUSU = 0"})
      dm->dba.ExecSQL(QString::fromUtf8(sql));
    dm->CodUsuLogado = 5;
  }
  void TearDown() override {
    RegistraFabricaDmTGF(nullptr);
    AberturaCaixaLogin() = nullptr;
    DmTSITest::TearDown();
  }
  QVariant Valor(const QString& s) { return dm->dba.SelectValue(s); }
  int Abertos() { return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAI WHERE DTFECHAMENTO IS NULL")).toInt(); }
};

TEST_P(TelasCaixa, RegrasDaAbertura) {
  TAbreCaixa abre(*dm);
  int dialogos = 0;
  auto escolhe = [&] {
    ++dialogos;
    abre.AbreConta(5, QStringLiteral("10"));
    return true;
  };
  // Not a cashier: nothing asked, nothing opened (messages off); with
  // messages, refused.
  EXPECT_TRUE(abre.AbreCaixaUsuario(7, false, escolhe));
  EXPECT_EQ(MensagemDe([&] { abre.AbreCaixaUsuario(7, true, escolhe); }), QStringLiteral("Usuário logado não é caixa."));
  EXPECT_EQ(dialogos, 0);
  // A cashier without an account of his own chooses one; the second time
  // his open register is used again.
  EXPECT_TRUE(abre.AbreCaixaUsuario(5, false, escolhe));
  EXPECT_EQ(dialogos, 1);
  const int caixa = dm->CaixaAberto;
  EXPECT_EQ(dm->ContaCaixa, 10);
  dm->CaixaAberto = 0;
  EXPECT_TRUE(abre.AbreCaixaUsuario(5, false, escolhe));
  EXPECT_EQ(dialogos, 1);
  EXPECT_EQ(dm->CaixaAberto, caixa);
  EXPECT_EQ(Abertos(), 1);
  EXPECT_EQ(abre.CaixaAberto(5), caixa);
  EXPECT_FALSE(abre.ContaLivre(10));
  // Accounts that cannot be chosen: in use, exclusive, not a cash account,
  // not a number.
  for (const char* conta : {"10", "11", "12", "99"})
    EXPECT_EQ(MensagemDe([&] { abre.AbreConta(6, QString::fromLatin1(conta)); }),
              QStringLiteral("Conta não cadastrada ou não disponível!"))
        << conta;
  EXPECT_EQ(MensagemDe([&] { abre.AbreConta(6, QStringLiteral("abc")); }), QStringLiteral("Informe uma conta válida!"));
  // The exclusive account opens without the dialog; taken by another user's
  // register it is refused by that user's name.
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFCAI SET CODCTABCOINT = 11"));
  EXPECT_EQ(MensagemDe([&] { abre.AbreCaixaUsuario(6, false, escolhe); }), QStringLiteral("Caixa já está aberto para CAIXA1."));
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFCAI SET DTFECHAMENTO = '2026-01-01 18:00:00'"));
  EXPECT_TRUE(abre.AbreCaixaUsuario(6, false, [] { return false; }));
  EXPECT_EQ(dm->ContaCaixa, 11);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODUSU FROM TGFCAI WHERE DTFECHAMENTO IS NULL")).toInt(), 6);
  // Leaving the dialog: false, the login stays.
  EXPECT_FALSE(abre.AbreCaixaUsuario(5, false, [] { return false; }));
}

TEST_P(TelasCaixa, AberturaEFechamentoPeloMenu) {
  dvtest::PastaFotosGarantida fotos;
  TModeloMenu modelo;
  RegistraAberturaCaixa(modelo);
  RegistraFechamentoCaixa(modelo);
  {
    // Only its menu entry: the finance's hook it sets stays as it was.
    const TServicoCaixaEcf servico = servicos_caixaecf::Servico();
    RegistraConfereCaixa(modelo);
    RegistraServicoCaixaEcf(servico);
  }
  EXPECT_EQ(modelo.ClassesDoCodigo(20121), QStringList{QStringLiteral("TFRMABRECAIXA")});
  EXPECT_EQ(modelo.ClassesDoCodigo(20125), QStringList{QStringLiteral("TFRMFECHACAIXA")});
  ASSERT_TRUE(AberturaCaixaLogin());

  // The cashier may open and close a register, not confer it: the menu lists
  // the two screens his rights open.
  dm->ListaAcessos = {QStringLiteral("TFRMABRECAIXA=000100"), QStringLiteral("TFRMFECHACAIXA=000100")};
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  QStringList entradas;
  for (QAction* a : principal.EntradasDeTela()) entradas << a->property("NomeClasse").toString();
  EXPECT_EQ(entradas, (QStringList{QStringLiteral("TfrmAbreCaixa"), QStringLiteral("TfrmFechaCaixa")}));

  auto* abre = qobject_cast<TfrmAbreCaixa*>(dvtest::AbreDoMenu(principal, QStringLiteral("TfrmAbreCaixa")));
  ASSERT_NE(abre, nullptr);
  EXPECT_EQ(abre->windowTitle(), QStringLiteral("Abertura de caixa"));
  EXPECT_EQ(abre->btnOK->text(), QStringLiteral("&Abrir o caixa"));
  // The free cash accounts only.
  EXPECT_EQ(abre->queContas->RecordCount(), 2);
  abre->pesConta->SetText(QStringLiteral("13"));
  QApplication::processEvents();
  EXPECT_TRUE(dvtest::Foto(principal, "abertura_caixa.png"));
  abre->btnOKClick();
  EXPECT_EQ(Abertos(), 1);
  EXPECT_EQ(dm->ContaCaixa, 13);
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();

  // Given the conference's right, the cashier finds it beside the two and
  // it opens on his register.
  dm->ListaAcessos << QStringLiteral("TFRMCONFERECAIXA=000100");
  principal.MontaMenus();
  auto* confere = qobject_cast<TfrmConfereCaixa*>(dvtest::AbreDoMenu(principal, QStringLiteral("TfrmConfereCaixa")));
  ASSERT_NE(confere, nullptr);
  EXPECT_EQ(confere->windowTitle(), QString::fromUtf8("Conferência de Caixa"));
  EXPECT_EQ(confere->lblNroCaixa->text(), QString::number(dm->CaixaAberto));
  EXPECT_TRUE(dvtest::Foto(principal, "conferencia_caixa_menu.png"));
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();

  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'GERSANGSALDOCX'"));
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 12 WHERE CHAVE = 'CTASANGSUPRI'"));
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 40 WHERE CHAVE = 'TOPSANGRIA'"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES "
                                 "(40, '2020-01-01 00:00:00', 'T', 'SANGRIA', 'S')"));
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFCAI SET SALDOINICIAL = 40"));
  auto* fecha = qobject_cast<TfrmFechaCaixa*>(dvtest::AbreDoMenu(principal, QStringLiteral("TfrmFechaCaixa")));
  ASSERT_NE(fecha, nullptr);
  EXPECT_EQ(fecha->windowTitle(), QStringLiteral("Fechamento de caixa"));
  EXPECT_EQ(fecha->lblConta->text(), QStringLiteral("13"));
  EXPECT_TRUE(dvtest::Foto(principal, "fechamento_caixa.png"));
  fecha->btnOKClick();
  EXPECT_EQ(Abertos(), 0);
  EXPECT_EQ(dm->CaixaAberto, 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMBC WHERE HISTORICO = 'Sangria'")).toInt(), 2);
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
  for (const char* c : {"TfrmAbreCaixa", "TfrmFechaCaixa", "TfrmConfereCaixa"}) ui::RemoveClasse(QString::fromLatin1(c));
}

TEST_P(TelasCaixa, FecharOCaixaSoParaOGerenteDeCaixa) {
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'FECHACXGERENTE'"));
  TfrmFechaCaixa semDireito;
  EXPECT_TRUE(semDireito.btnOK->isHidden());
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIUSU SET CONTACESSO = 'XY' WHERE CODUSU = 5"));
  TfrmFechaCaixa gerente;
  EXPECT_FALSE(gerente.btnOK->isHidden());
}

DV_DB_TEST_SUITE(TelasCaixa);

}  // namespace telasCaixa_test
