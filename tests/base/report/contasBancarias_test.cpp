// The bank-account selection page of the bank-movement and finance editors.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include "base/report/contasBancarias.h"
#include "tests/base/DmTSITest.h"

namespace {

TEST(ContasBancariasChaves, KeysEntriesAndCodes) {
  EXPECT_EQ(TfraContasBancarias::ChaveFlags(QStringLiteral("TrelFormCadastroMovBanc")),
            QStringLiteral("RELFORMCADASTROMOV_A"));
  EXPECT_EQ(TfraContasBancarias::ChaveContas(QStringLiteral("TrelFormCadastroMovBanc")),
            QStringLiteral("RELFORMCADASTROMOVBA"));
  EXPECT_EQ(TfraContasBancarias::ChaveFlags(QStringLiteral("TrelFormCadastroFinanceiro")),
            QStringLiteral("RELFORMCADASTROFIN_A"));
  EXPECT_EQ(TfraContasBancarias::ChaveContas(QStringLiteral("TrelFormCadastroFinanceiro")),
            QStringLiteral("RELFORMCADASTROFINAN"));
  const QString e = TfraContasBancarias::EntradaConta(QStringLiteral("Banco 12"), 305);
  EXPECT_EQ(e, QStringLiteral("Banco 12") + QString(32 + 35, QLatin1Char(' ')) + QStringLiteral("@305"));
  EXPECT_EQ(TfraContasBancarias::CodigoDaEntrada(e), 305);
  EXPECT_EQ(TfraContasBancarias::EntradaConta(QString(45, QLatin1Char('x')), 1).size(), 40 + 35 + 2);
  EXPECT_EQ(TfraContasBancarias::CodigoDaEntrada(QStringLiteral("sem codigo@")), -1);
}

class ContasBancarias : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    Conta(10, "0001", "111", "Conta Movimento", "S");
    Conta(20, "0001", "222", "Conta Antiga", "N");
    Conta(30, "0002", "100", "Aplicação", "S");
    dm->CodUsuLogado = 3;
  }
  void Conta(int cod, const char* age, const char* cta, const char* descricao, const char* ativa) {
    db::Query q(nullptr, &dm->dba);
    q.SQL << QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, CODAGE, CODCTABCO, DESCRICAO, ATIVA) "
                            "VALUES (:COD, 1, :AGE, :CTA, :DESCR, :ATIVA)");
    q.ParamByName(QStringLiteral("COD")).SetAsInteger(cod);
    q.ParamByName(QStringLiteral("AGE")).SetAsString(QLatin1String(age));
    q.ParamByName(QStringLiteral("CTA")).SetAsString(QLatin1String(cta));
    q.ParamByName(QStringLiteral("DESCR")).SetAsString(QString::fromUtf8(descricao));
    q.ParamByName(QStringLiteral("ATIVA")).SetAsString(QLatin1String(ativa));
    q.ExecSQL();
  }
  QStringList Guardado(int usuario, const QString& chave) {
    QStringList l;
    dm->CarregarConfiguracao(usuario, chave, l);
    return l;
  }
  static QStringList Codigos(const QListWidget* l) {
    QStringList r;
    for (int i = 0; i < l->count(); ++i) r << QString::number(TfraContasBancarias::CodigoDaEntrada(l->item(i)->text()));
    return r;
  }
  const QString classe = QStringLiteral("TrelFormCadastroMovBanc");
};

TEST_P(ContasBancarias, SavedSelectionIsReconciledAndStoredOnEveryChange) {
  dm->SalvarConfiguracao(3, QStringLiteral("RELFORMCADASTROMOVBA"), {"30", "99", "20"});
  TfraContasBancarias p(classe);
  p.Carrega();
  // The missing account 99 is dropped; the others keep their saved order.
  EXPECT_EQ(Codigos(p.lstSelecionadas), (QStringList{"30", "20"}));
  EXPECT_EQ(Codigos(p.lstDisponiveis), QStringList{"10"});
  EXPECT_EQ(ListaContasSelecionadas(), (QStringList{"30", "20"}));
  EXPECT_TRUE(p.btnExclui->isEnabled());
  EXPECT_TRUE(p.TemContas());

  // A move is stored at once, so a run from the open editor sees it.
  p.lstDisponiveis->item(0)->setSelected(true);
  p.btnIncluiClick();
  EXPECT_EQ(Guardado(3, QStringLiteral("RELFORMCADASTROMOVBA")), (QStringList{"30", "20", "10"}));
  EXPECT_EQ(ListaContasSelecionadas(), (QStringList{"30", "20", "10"}));
  EXPECT_FALSE(p.btnInclui->isEnabled());
  EXPECT_TRUE(p.btnExcluiTodos->isEnabled());

  // Only active accounts: the inactive one leaves the selection and does not
  // come back when the box is unticked.
  p.chkApenasAtivas->setChecked(true);
  p.chkApenasAtivasClick();
  EXPECT_EQ(Codigos(p.lstSelecionadas), (QStringList{"30", "10"}));
  EXPECT_EQ(Guardado(3, QStringLiteral("RELFORMCADASTROMOV_A")), QStringList{"ContaAtiva=S"});
  p.chkApenasAtivas->setChecked(false);
  p.chkApenasAtivasClick();
  EXPECT_EQ(Codigos(p.lstSelecionadas), (QStringList{"30", "10"}));
  EXPECT_EQ(Codigos(p.lstDisponiveis), QStringList{"20"});

  p.btnExcluiTodosClick();
  EXPECT_TRUE(Guardado(3, QStringLiteral("RELFORMCADASTROMOVBA")).isEmpty());
  EXPECT_TRUE(p.btnIncluiTodos->isEnabled());
  EXPECT_FALSE(p.btnExclui->isEnabled());
}

TEST_P(ContasBancarias, TickReadFromTheFlagsAndUsersKeepTheirOwnSelection) {
  dm->SalvarConfiguracao(3, QStringLiteral("RELFORMCADASTROFIN_A"), {"ContaAtiva=Sim"});
  dm->SalvarConfiguracao(3, QStringLiteral("RELFORMCADASTROFINAN"), {"20", "10"});
  dm->SalvarConfiguracao(4, QStringLiteral("RELFORMCADASTROFINAN"), {"30"});
  {
    TfraContasBancarias p(QStringLiteral("TrelFormCadastroFinanceiro"));
    p.Carrega();
    EXPECT_TRUE(p.chkApenasAtivas->isChecked());
    EXPECT_EQ(Codigos(p.lstSelecionadas), QStringList{"10"});  // 20 is inactive
  }
  dm->CodUsuLogado = 4;
  TfraContasBancarias p(QStringLiteral("TrelFormCadastroFinanceiro"));
  p.Carrega();
  EXPECT_FALSE(p.chkApenasAtivas->isChecked());
  EXPECT_EQ(Codigos(p.lstSelecionadas), QStringList{"30"});
  p.Salva();
  EXPECT_EQ(Guardado(4, QStringLiteral("RELFORMCADASTROFIN_A")), QStringList{"ContaAtiva=N"});
  EXPECT_EQ(Guardado(3, QStringLiteral("RELFORMCADASTROFINAN")), (QStringList{"20", "10"}));
}

TEST_P(ContasBancarias, NoAccountsNoPage) {
  dm->ExecutaSQL(QStringLiteral("DELETE FROM TSICTA"));
  TfraContasBancarias p(classe);
  p.Carrega();
  EXPECT_FALSE(p.TemContas());
  EXPECT_FALSE(p.btnInclui->isEnabled());
  EXPECT_FALSE(p.btnExclui->isEnabled());
}

DV_DB_TEST_SUITE(ContasBancarias);

}  // namespace
