// Cash and point-of-sale rules: the Z-reduction rule of Minas Gerais, the
// cash register's own account, opening a cash register, card networks and
// the record of order prints.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/db/Query.h"
#include "platform/devices/EcfSimulado.h"
#include "pos/module/dmEcfPonto.h"
#include "platform/os/SettingsStore.h"
#include "tests/base/DmTSITest.h"
#include "tests/pos/PdvTeste.h"
#include "base/servicos/ValidaCaixaComEcf.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

// Exercises the cash rules of the data module against a database and a simulated fiscal printer.
// The fixture registers the point-of-sale module and a station, and each test then switches the
// printer on with UsaECF only when its case needs one. Rows are written with Sql, the rule is
// called, and the outcome is read back from the tables, the scripted dialogs, the printer's log or
// the error text caught by MensagemDe. The printer and the registrations outlive a single test, so
// TearDown must undo them. The TEF tests need no database and stand outside the fixture.
QString U(const char* s) { return QString::fromUtf8(s); }

class RegrasCaixa : public DmTSITest {
 protected:
  // The base SetUp runs first because the lines after it already use dm.
  void SetUp() override {
    DmTSITest::SetUp();
    dm->MensagemSemECF = QStringLiteral("Use o PDV.");
    // Collects the register numbers in a list instead of opening a window, so a test can check
    // which one was shown and how often.
    dm->Janelas.MostraCaixa = [this](int n) { mostrados << n; };
    // The point of sale of the program over the simulated printer.
    pos::RegistraModuloEcf();
    // The station is built on this path, so SetUp stops here if the folder could not be made.
    ASSERT_TRUE(pastaEcf.isValid());
    estacao = std::make_unique<dvtest_pdv::EstacaoPdv>(pastaEcf.path());
    dvtest_pdv::EstacaoPdv::Cadastra(dm->dba);
  }
  // The registrations are replaced by empty ones and the shared printer is cleared, or a test that
  // set UsaECF, a Z reduction or a switched-off printer would leave its state to the next. The
  // station goes only after the base has been torn down.
  void TearDown() override {
    DmTSITest::TearDown();
    estacao.reset();
    RegistraDmEcfVex({});
    RegistroDmPAF::Registra({});
    RegistraServicoCaixaEcf({});
    Ecf().Limpa();
  }
  static dispositivos::TEcfSimulado& Ecf() { return dispositivos::TEcfSimulado::Padrao(); }
  // An ASSERT inside a helper ends only the helper: the test is marked as failed but goes on with
  // its next line. Zero affected rows pass, only a negative result fails.
  void Sql(const QString& s) { ASSERT_GE(dm->dba.ExecSQL(s), 0) << s.toStdString(); }
  // Gives the first column of the first row. No row and a NULL column both come back as a null
  // value, and toInt turns either into 0.
  QVariant Valor(const QString& s) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{s};
    q.Open();
    return q.Eof() ? QVariant() : q.Fields(0).Value();
  }
  // This is an UPDATE, so it counts on the parameter row for user 0 being there already; without
  // it nothing changes and AbreCaixa goes on refusing.
  void PermiteAbrir() {
    Sql(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'ABRIRCAIXARETAG' AND CODUSU = 0"));
  }
  QList<int> mostrados;
  QTemporaryDir pastaEcf;
  std::unique_ptr<dvtest_pdv::EstacaoPdv> estacao;
};

TEST_P(RegrasCaixa, CupomAposReducaoZ) {
  Sql(QStringLiteral("DELETE FROM TSICID WHERE CODCID IN (901, 902)"));
  // The state is stored in lower case on purpose: company 61 reaches it through city 901 and must
  // still be treated as Minas Gerais.
  Sql(QStringLiteral("INSERT INTO TSIUFS (CODUF, UF) VALUES (90, 'mg')"));
  Sql(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (901, 'UBERABA', 90)"));
  Sql(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (902, 'SANTOS', 35)"));
  Sql(QStringLiteral("INSERT INTO TSIEMP (CODEMP, CODCID) VALUES (61, 901)"));
  Sql(QStringLiteral("INSERT INTO TSIEMP (CODEMP, CODCID) VALUES (62, 902)"));
  // Without a city there is no path to a state, which is the case of the first message below.
  Sql(QStringLiteral("INSERT INTO TSIEMP (CODEMP, CODCID) VALUES (63, NULL)"));
  EXPECT_EQ(MensagemDe([&] { dm->ValidaCupomAposReducaoZ(63); }),
            U("Não foi possível obter a UF da empresa 63. Verifique as configurações da empresa."));
  // An empty text stands for a call that raised no error. Company 62 is in another state, so it
  // passes even with no printer in use.
  EXPECT_EQ(MensagemDe([&] { dm->ValidaCupomAposReducaoZ(62); }), QString());
  // No fiscal printer in this program: Minas Gerais is refused with its text.
  EXPECT_EQ(MensagemDe([&] { dm->ValidaCupomAposReducaoZ(61); }), QStringLiteral("Use o PDV."));
  // With the simulated printer: only after a Z reduction today.
  dm->UsaECF = true;
  EXPECT_EQ(MensagemDe([&] { dm->ValidaCupomAposReducaoZ(61); }), QString());
  // This flag alone turns the call just accepted for company 61 into a refusal.
  Ecf().ReducaoZHoje = true;
  EXPECT_EQ(MensagemDe([&] { dm->ValidaCupomAposReducaoZ(61); }),
            U("Só será permitido gerar nota de venda como CUPOM FISCAL amanhã\rMOTIVO: Já houve redução Z hoje."));
}

TEST_P(RegrasCaixa, PegaDmEcf) {
  EXPECT_EQ(MensagemDe([&] { dm->PegaDmEcf(); }), QStringLiteral("Use o PDV."));
  // With this flag set the missing printer gives a null pointer instead of an error. The call
  // clears the flag again, so it covers one call and the next failure raises as before.
  dm->MostraErroECF = true;
  EXPECT_EQ(dm->PegaDmEcf(), nullptr);
  EXPECT_FALSE(dm->MostraErroECF);
  dm->UsaECF = true;
  TdmEcfVex* ecf = dm->PegaDmEcf();
  ASSERT_NE(ecf, nullptr);
  EXPECT_TRUE(ecf->Inicializado);
  // The module is created once and handed out again, so values set on it, such as CodMaquina,
  // still hold when AbreCaixa asks for it.
  EXPECT_EQ(dm->PegaDmEcf(), ecf);
}

TEST_P(RegrasCaixa, ContaDoCaixaPelaMarcaDoUsuario) {
  Sql(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (12, 'CAIXA', 'X')"));
  dm->CodUsuLogado = 12;
  // Account 5 is the register's own account for the logged user 12; the calls below pass the
  // account to check and then the operator who owns it, 0 for none.
  dm->ContaCaixa = 5;
  // A user without the cashier mark: any account.
  EXPECT_EQ(MensagemDe([&] { dm->ValidaContaDoCaixa(7, 3); }), QString());
  // The mark is changed straight in the table and the very next call obeys it, with no new login.
  Sql(QStringLiteral("UPDATE TSIUSU SET CAIXA = 'S' WHERE CODUSU = 12"));
  EXPECT_EQ(MensagemDe([&] { dm->ValidaContaDoCaixa(7, 3); }), U("Conta Exclusiva do operador: 3."));
  EXPECT_TRUE(dm->UsaCaixa);
  EXPECT_EQ(MensagemDe([&] { dm->ValidaContaDoCaixa(5, 12); }), QString());
  // With no owner given, the account is compared with ContaCaixa: 7 against 5 is refused, and 5
  // against 5 passes just below.
  EXPECT_EQ(MensagemDe([&] { dm->ValidaContaDoCaixa(7, 0); }), U("Conta bancária inválida! Deve ser a Conta do Caixa."));
  EXPECT_EQ(MensagemDe([&] { dm->ValidaContaDoCaixa(5, 0); }), QString());
  dm->ContaCaixa = 0;
  // A ContaCaixa of 0 means that no account is set, so account 7, refused a moment ago, is
  // accepted.
  EXPECT_EQ(MensagemDe([&] { dm->ValidaContaDoCaixa(7, 0); }), QString());
}

TEST_P(RegrasCaixa, AbreCaixa) {
  EXPECT_EQ(MensagemDe([&] { dm->AbreCaixa(1, 5, false, false); }), U("So é permitido abrir o caixa pelo modulo Vendilo."));
  // Also from the opening dialog: no register, no going on.
  dm->AbrindoCaixa = true;
  EXPECT_EQ(MensagemDe([&] { dm->AbreCaixa(1, 5, false, false); }), U("So é permitido abrir o caixa pelo modulo Vendilo."));
  dm->AbrindoCaixa = false;
  PermiteAbrir();
  // The dates come from the server's clock and not from fixed values, so the balance and the
  // entries fall in the current month whenever the test runs.
  const QDate hoje = os::ToQDate(dm->DataHoraServidor());
  const QDate inicio(hoje.year(), hoje.month(), 1);
  auto data = [](const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); };
  Sql(QStringLiteral("INSERT INTO TGFSBC (CODCTABCOINT, REFERENCIA, SALDOREAL) VALUES (5, '%1', 100)").arg(data(inicio)));
  // A balance of next month must not be picked, or the register would open with 999 as its base.
  Sql(QStringLiteral("INSERT INTO TGFSBC (CODCTABCOINT, REFERENCIA, SALDOREAL) VALUES (5, '%1', 999)")
          .arg(data(inicio.addMonths(1))));
  Sql(QStringLiteral("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC) VALUES (1, 5, '%1 10:00:00', 1, 30)")
          .arg(data(hoje)));
  Sql(QStringLiteral("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC) VALUES (2, 5, '%1 10:00:00', -1, 5)")
          .arg(data(inicio)));
  // Dated the next day: not part of today's balance.
  Sql(QStringLiteral("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC) VALUES (3, 5, '%1 08:00:00', 1, 1000)")
          .arg(data(hoje.addDays(1))));

  // The arguments after the account ask for a new register with zero balance and for a search
  // limited to that account; both are off here.
  ASSERT_TRUE(dm->AbreCaixa(1, 5, false, false));
  const int primeiro = dm->CaixaAberto;
  EXPECT_GT(primeiro, 0);
  EXPECT_EQ(mostrados, QList<int>{primeiro});
  // The month's balance of 100, plus the receipt of 30, less the expense of 5, gives 125. RECDESP
  // carries the sign of each entry.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SALDOINICIAL FROM TGFCAI WHERE NUCAIXA = %1").arg(primeiro)).toDouble(), 125);
  // No printer is in use here, so the register is stored without a machine.
  EXPECT_TRUE(Valor(QStringLiteral("SELECT CODMAQ FROM TGFCAI WHERE NUCAIXA = %1").arg(primeiro)).isNull());
  EXPECT_FALSE(dm->dba.InTransaction());

  // An open register is found again; a new one with zero balance is asked apart.
  dm->CaixaAberto = 0;
  // CaixaAberto was set to 0 just before, so getting the first number back proves that it was
  // looked up in the table.
  ASSERT_TRUE(dm->AbreCaixa(1, 5, false, true));
  EXPECT_EQ(dm->CaixaAberto, primeiro);
  // A second open register on the account is refused by name while the
  // first is open; once it is closed, a new one with zero balance opens.
  script.script.shown.clear();
  EXPECT_FALSE(dm->AbreCaixa(1, 5, true, false));
  EXPECT_TRUE(script.script.Texts().join(QLatin1Char('|')).contains(U("Caixa já está aberto para ")));
  // A filled DTFECHAMENTO is what makes the register count as closed.
  Sql(QStringLiteral("UPDATE TGFCAI SET DTFECHAMENTO = '2026-01-01 18:00:00' WHERE NUCAIXA = %1").arg(primeiro));
  ASSERT_TRUE(dm->AbreCaixa(1, 5, true, false));
  EXPECT_NE(dm->CaixaAberto, primeiro);
  EXPECT_DOUBLE_EQ(
      Valor(QStringLiteral("SELECT SALDOINICIAL FROM TGFCAI WHERE NUCAIXA = %1").arg(dm->CaixaAberto)).toDouble(), 0);
  // Two rows only: neither finding the open register again nor the refused opening wrote one.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAI")).toInt(), 2);
  // Filtered by another account: none open there, a third one.
  ASSERT_TRUE(dm->AbreCaixa(1, 6, false, true));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAI")).toInt(), 3);
}

TEST_P(RegrasCaixa, AbreCaixaFalhaEReportaSemTocarATransacaoDoChamador) {
  db::TransactionTicket tx;
  PermiteAbrir();
  // A stale number, put here to show that a failed opening resets it to 0.
  dm->CaixaAberto = 9;
  tx = dm->dba.StartTransaction();
  // This row belongs to the caller's transaction. If AbreCaixa committed, it would survive the
  // Rollback below; if AbreCaixa rolled back, InTransaction would already be false.
  Sql(QStringLiteral("INSERT INTO TGFOBS (CODOBSPADRAO) VALUES (1)"));
  EXPECT_FALSE(dm->AbreCaixa(1, 5, false, false));
  EXPECT_EQ(dm->CaixaAberto, 0);
  ASSERT_TRUE(dm->dba.InTransaction());
  dm->dba.Rollback(tx);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFOBS")).toInt(), 0);
  ASSERT_FALSE(script.script.shown.empty());
  EXPECT_TRUE(script.script.Last().text.startsWith(
      U("Não foi possível efetuar a abertura do caixa.\n\rVocê deve sair do sistema e entrar novamente.\n\r")));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAI")).toInt(), 0);

  // A printer that does not answer: nothing written, failure reported.
  dm->UsaECF = true;
  // The module is obtained while the printer still answers, so the failure that follows comes from
  // the opening itself.
  ASSERT_NE(dm->PegaDmEcf(), nullptr);
  Ecf().Ligada = false;
  script.script.Push(ui::mrNo);  // the operator gives up on the printer
  EXPECT_FALSE(dm->AbreCaixa(1, 5, false, false));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAI")).toInt(), 0);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(RegrasCaixa, AbreCaixaComImpressoraSimulada) {
  PermiteAbrir();
  dm->UsaECF = true;
  TdmEcfVex* ecf = dm->PegaDmEcf();
  ecf->CodMaquina = 4;
  // The reference is many years old, yet its 80 is used: without a balance for the current month,
  // an earlier one serves as the base.
  Sql(QStringLiteral("INSERT INTO TGFSBC (CODCTABCOINT, REFERENCIA, SALDOREAL) VALUES (5, '2000-01-01', 80)"));
  ASSERT_TRUE(dm->AbreCaixa(1, 5, false, false));
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODMAQ FROM TGFCAI WHERE NUCAIXA = %1").arg(dm->CaixaAberto)).toInt(), 4);
  // The log is compared in order: the X reading is printed before the supply, whose value is the
  // opening balance.
  EXPECT_EQ(Ecf().Impressao, (QStringList{QStringLiteral("LEITURA X"), QStringLiteral("SUPRIMENTO 80,00 Dinheiro")}));
}

TEST(RegrasTEF, TipoTEFRede) {
  struct Caso {
    const char* rede;
    int tipo;
  } casos[] = {{"TecBan", 1}, {"BANRISUL Cheque", 2}, {"HiperCard", 5}, {"RedeCard", 3}, {"Amex", 3},
               {"dial", 3},   {"VisaNet cheque", 4}, {"Cielo", 6},       {"", 6}};
  for (const auto& c : casos) {
    EXPECT_EQ(TDmTSI::TipoTEFRede(QString::fromLatin1(c.rede)), c.tipo) << c.rede;
    // Type 6 is the answer for a name that matches no known network, including the empty one, so
    // EhRedeTEF must be false exactly there.
    EXPECT_EQ(TDmTSI::EhRedeTEF(QString::fromLatin1(c.rede)), c.tipo != 6) << c.rede;
  }
  QStringList lista;
  TDmTSI::AdicionaNaLista(QStringLiteral(" a "), lista);
  TDmTSI::AdicionaNaLista(QStringLiteral("a"), lista);
  TDmTSI::AdicionaNaLista(QStringLiteral("  "), lista);
  TDmTSI::AdicionaNaLista(QStringLiteral("b"), lista);
  // Names are trimmed before they are compared, so " a " and "a" make one entry, and a text of
  // blanks adds none.
  EXPECT_EQ(lista, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// Any one of the card-terminal folders or the library path of the "TEF"
// settings is enough; an empty value is none.
TEST(RegrasTEF, TEFConfigurado) {
  QTemporaryDir pasta;
  // The environment belongs to the whole process, so the old value is kept and put back at the
  // end.
  const QByteArray antes = qgetenv("DATAVARRO_CONFIG");
  qputenv("DATAVARRO_CONFIG", pasta.path().toUtf8());
  {
    // The inner block destroys the module before the settings folder is switched back.
    TDmTSI dm;
    EXPECT_FALSE(dm.TEFConfigurado());
    os::SettingsStore::WriteString(QStringLiteral("TEF"), QStringLiteral("DirRespVisa"), QString());
    os::SettingsStore::WriteString(QStringLiteral("TEF"), QStringLiteral("Outra"), QStringLiteral("C:/tef"));
    // Neither a known name with an empty value nor an unknown name with a value counts.
    EXPECT_FALSE(dm.TEFConfigurado());
    for (const char* nome : {"DirRespTecBan", "DirRespVisa", "DirRespHiper", "PathDLLs"}) {
      os::SettingsStore::WriteString(QStringLiteral("TEF"), QString::fromLatin1(nome), QStringLiteral("C:/tef"));
      EXPECT_TRUE(dm.TEFConfigurado()) << nome;
      // Removed on each turn so that the next name has to be enough on its own.
      os::SettingsStore::DeleteValue(QStringLiteral("TEF"), QString::fromLatin1(nome));
    }
  }
  // qgetenv gives an empty array for a variable that is unset and for one that is empty; both end
  // up unset here.
  if (antes.isEmpty()) qunsetenv("DATAVARRO_CONFIG");
  else qputenv("DATAVARRO_CONFIG", antes);
  os::ResetRegional();  // the module sets its own date-text names
}

TEST_P(RegrasCaixa, RegistraImpressaoPedido) {
  dm->CodUsuLogado = 0;
  Sql(QStringLiteral("INSERT INTO TGFACT (NUNOTA, SEQUENCIA, OCORRENCIAS) VALUES (50, 1, 'OUTRA')"));
  dm->RegistraImpressaoPedido(50, true);
  // The print takes the next free sequence of the order, 2 after the 1 already used by another
  // event.
  EXPECT_EQ(Valor(QStringLiteral("SELECT SEQUENCIA FROM TGFACT WHERE NUNOTA = 50 AND OCORRENCIAS LIKE 'IMPRESS%'")).toInt(), 2);
  EXPECT_EQ(MensagemDe([&] { dm->RegistraImpressaoPedido(50, true); }),
            U("A reimpressão de DAV é vedada, conforme determinação da SEF."));
  // With false as the second argument a reprint is possible, but only after a Yes; the No raises
  // the cancel text and leaves the recorded print as it was.
  script.script.Push(ui::mrNo);
  EXPECT_EQ(MensagemDe([&] { dm->RegistraImpressaoPedido(50, false); }), U("Cancelado a pedido do usuário."));
  EXPECT_EQ(script.script.Last().text, U("Pedido já foi impresso.\nDeseja REIMPRIMIR ?"));
  Sql(QStringLiteral("INSERT INTO TGFACT (NUNOTA, SEQUENCIA, OCORRENCIAS) VALUES (50, 3, 'OUTRA')"));
  script.script.Push(ui::mrYes);
  dm->RegistraImpressaoPedido(50, false);
  // Three rows and not four: the reprint replaces the print row, so sequence 2 goes away and 4,
  // the next after 3, comes in beside 1 and 3.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 50")).toInt(), 3);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SEQUENCIA FROM TGFACT WHERE NUNOTA = 50 AND OCORRENCIAS LIKE 'IMPRESS%'")).toInt(), 4);
  const int hr = Valor(QStringLiteral("SELECT HRACT FROM TGFACT WHERE NUNOTA = 50 AND SEQUENCIA = 4")).toInt();
  EXPECT_GE(hr, 0);
  EXPECT_LT(hr, 240000);
}

DV_DB_TEST_SUITE(RegrasCaixa);

}  // namespace
