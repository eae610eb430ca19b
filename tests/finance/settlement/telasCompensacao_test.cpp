// The windows of compensation and cheques as a person uses them: the
// compensation window's lists, choice and run; the cheque return dialog;
// the cheque transfers; the interest preferences (their keys, right and
// one transaction); the partner titles list over the caller's dataset.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "base/componentes/CalculadoraEdit.h"
#include "base/conversoes.h"
#include "base/frmFiltros.h"
#include "base/componentes/TovGrade.h"
#include "finance/dmTGF.h"
#include "finance/settlement/filDevolucaoCheque.h"
#include "finance/settlement/filTransfCheques.h"
#include "finance/settlement/frmCompFDev.h"
#include "finance/settlement/frmPrefJuros.h"
#include "finance/settlement/frmTitDistParc.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"

namespace telasCompensacaoTest {

class CompensationChequesTelas : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (50, 'CLIENTE EXEMPLO')");
    Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD) VALUES ('TGFFIN', 0, 1000)");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (900, '2026-01-01 00:00:00', 'I', 'BAIXA RECEITA', 'S')");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (901, '2026-01-01 00:00:00', 'I', 'BAIXA DESPESA', 'S')");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALFIN) VALUES (11, '2026-01-01 00:00:00', 'D', 'DEVOLUCAO', 'S', -1)");
    Exec("UPDATE TSIPAR SET INTEIRO = 900 WHERE CHAVE = 'TOPBAIRECDEV'");
    Exec("UPDATE TSIPAR SET INTEIRO = 901 WHERE CHAVE = 'TOPBAIDESPDEV'");
  }
  void TearDown() override {
    TfrmCompensacao::ExecutaModal = [](TfrmCompensacao& j) { return j.exec(); };
    TfilTransfCheques::ExecutaModal = [](TfilTransfCheques& d) { return d.exec(); };
    TfrmTitDistParc::ExecutaModal = [](TfrmTitDistParc& d) { return d.exec(); };
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  int Conta(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)).toInt(); }
  void Titulo(int nuFin, int recDesp, double valor, const char* venc, const char* nuNota = "NULL") {
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, NUNOTA,"
                        " NUMNOTA, HISTORICO) VALUES (%1, 1, 50, %2, '2026-03-01', '%3', '2026-03-01 00:00:00', %4, %5, %1,"
                        " 'VENDA A PRAZO')")
             .arg(nuFin)
             .arg(recDesp)
             .arg(QLatin1String(venc))
             .arg(valor)
             .arg(QLatin1String(nuNota)));
  }
};

TEST_P(CompensationChequesTelas, JanelaDeCompensacaoDaDevolucao) {
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, VLRNOTA, DTNEG, STATUSNOTA, NUMNOTA)"
       " VALUES (10, 1, 11, '2026-01-01 00:00:00', 'D', 50, 80, '2026-03-01', 'L', 4512)");
  Titulo(1, -1, 80, "2026-03-05", "10");
  Titulo(2, 1, 50, "2026-03-10");
  Titulo(3, 1, 40, "2026-03-12");
  bool mostrou = false;
  TfrmCompensacao::ExecutaModal = [&](TfrmCompensacao& j) {
    mostrou = true;
    EXPECT_EQ(j.windowTitle(), QStringLiteral("Compensação do Financeiro de Devolução"));
    EXPECT_EQ(j.griDevolucoes->Modelo()->rowCount(), 1);
    EXPECT_EQ(j.griNotas->Modelo()->rowCount(), 2);
    EXPECT_TRUE(j.btnBaixar->isEnabled());
    EXPECT_TRUE(j.optSelecao[compensacao::kTodasNotas]->isChecked());
    EXPECT_TRUE(j.optCompensar[compensacao::kManual]->isChecked());
    QStringList titulos;
    for (int c = 0; c < j.griDevolucoes->Modelo()->columnCount(); ++c)
      titulos << j.griDevolucoes->Modelo()->headerData(c, Qt::Horizontal).toString();
    EXPECT_TRUE(titulos.contains(QStringLiteral("Valor Devolvido")));
    EXPECT_TRUE(titulos.contains(QStringLiteral("Confirmada")));
    EXPECT_FALSE(titulos.contains(QStringLiteral("VLRDESDOB")));
    j.show();
    dvtest::Foto(j, "compensacao_devolucao.png");
    // The person chooses the first title and writes the compensation off.
    j.griNotas->selectRow(0);
    EXPECT_EQ(j.Comp->Selecionados, QList<qint64>{2});
    script.script.Push(ui::mrYes);
    script.script.Push(ui::mrYes);
    j.btnBaixarClick();
    return 1;
  };
  TfrmCompFDevFinanceiro servico;
  servico.ExibeCompensacaoDevolucao(10, QStringLiteral("D"));
  EXPECT_TRUE(mostrou);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 2 AND DHBAIXA IS NOT NULL"), 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 3 AND DHBAIXA IS NULL"), 1);
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 1").toDouble(), 30);
}

TEST_P(CompensationChequesTelas, JanelaDeCompensacaoDoCredito) {
  Exec("UPDATE TSIPAR SET INTEIRO = 7 WHERE CHAVE = 'TIPTITCREDCLI'");
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALFIN) VALUES (10, '2026-01-01 00:00:00', 'V', 'VENDA', 'S', 1)");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, VLRNOTA, DTNEG, STATUSNOTA, NUMNOTA)"
       " VALUES (20, 1, 10, '2026-01-01 00:00:00', 'V', 50, 80, '2026-03-01', 'L', 4513)");
  Titulo(1, 1, 80, "2026-04-01", "20");
  Titulo(2, -1, 50, "2026-03-10");
  Exec("UPDATE TGFFIN SET CODTIPTIT = 7");
  TfrmCompensacao j(compensacao::kCreditoCliente, false);
  EXPECT_EQ(j.windowTitle(), QStringLiteral("Compensação do Financeiro"));
  EXPECT_FALSE(j.radSelecao->isEnabled());
  EXPECT_TRUE(j.optCompensar[compensacao::kProporcional]->isChecked());
  TfrmCompensacao::ExecutaModal = [](TfrmCompensacao& janela) {
    QStringList titulos;
    for (int c = 0; c < janela.griDevolucoes->Modelo()->columnCount(); ++c)
      titulos << janela.griDevolucoes->Modelo()->headerData(c, Qt::Horizontal).toString();
    EXPECT_TRUE(titulos.contains(QStringLiteral("Valor Crédito")));
    janela.show();
    dvtest::Foto(janela, "compensacao_credito.png");
    return 0;
  };
  j.ExibeCompensacao(20, QString(), QString());
  EXPECT_EQ(j.Comp->queSelDev->RecordCount(), 1);
  EXPECT_EQ(j.Comp->queFinan->RecordCount(), 1);
  // A substitution set-up changes the caption.
  TfrmCompensacao s(compensacao::kCreditoCliente, false);
  s.ConfiguraSubstituicao();
  EXPECT_EQ(s.windowTitle(), QStringLiteral("Compensação de Substituição de Nota"));
}

TEST_P(CompensationChequesTelas, DialogoDeDevolucaoDeCheque) {
  Exec("INSERT INTO TGFHBC (CODLANC, DESCRLANCBCO, TIPLANC) VALUES (2, 'CHEQUE DEVOLVIDO', -1)");
  Exec("INSERT INTO TGFADC (ALINEACHEQDEV, DESCALINEACHEQDEV) VALUES (11, 'INSUFICIENCIA DE FUNDOS')");
  Exec("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC) VALUES (70, 1, '2026-03-01 00:00:00', 1, 500)");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB,"
                                 " VLRBAIXA, DHBAIXA, NUBCO) VALUES (5, 1, 50, 1, '2026-02-01', '2026-02-20',"
                                 " '2026-02-01 00:00:00', 500, 500, :HOJE, 70)"),
                  {{QStringLiteral("HOJE"), conv::DataHora(dm->DataServidor())}});
  {
    TfilDevolucaoCheque d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Devolução de Cheque"));
    EXPECT_FALSE(d.btnOK->isVisible());
    EXPECT_FALSE(d.fraDev->btnIndividual->isEnabled());
    d.fraDev->PreparaDevolucaoIndividual(70, 5, num::Decimal::Inteiro(500));
    EXPECT_TRUE(d.fraDev->btnIndividual->isEnabled());
    EXPECT_EQ(d.fraDev->ediTotal->text(), QStringLiteral("500,00"));
    EXPECT_EQ(d.fraDev->ediHISTORICO->text(), QStringLiteral("DEVOLUCAO DE CHEQUES"));
    db::MemoryTable& t = *d.fraDev->tabDados;
    for (const auto& [campo, valor] : {std::pair{"CODNAT", 1}, {"CODTIPTIT", 4}, {"TOPBAIXA", 900}, {"TOPNOVA", 901},
                                       {"CODLANC", 2}, {"CODCTABCOINT", 1}, {"ALINEA", 11}})
      t.FieldByName(QLatin1String(campo)).SetAsInteger(valor);
    d.show();
    dvtest::Foto(d, "devolucao_cheque.png");
    // Straight to the processing (the lists of codes are the finance
    // module's; the checks are the routine's, tested on their own).
    d.fraDev->ProcessaDevolucao(70, 5);
    EXPECT_EQ(script.script.Last().text, QStringLiteral("Devolução concluída com Sucesso!!!"));
    d.done(ui::mrOk);
  }
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFMDC"), 1);
  // The choices are kept for the next return.
  QStringList linhas;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("DEVCHEQUE"), linhas);
  EXPECT_TRUE(linhas.contains(QStringLiteral("TGFTOP=900")));
  EXPECT_TRUE(linhas.contains(QStringLiteral("HISTOR=DEVOLUCAO DE CHEQUES")));
  TfilDevolucaoCheque outra;
  EXPECT_EQ(outra.fraDev->tabDados->FieldByName(QStringLiteral("TOPBAIXA")).AsInteger(), 900);
}

// The frame's selection lists: the deposits of the interval narrowed by the
// user's saved filter (and "Limpar Filtros" emptying it), the received and
// paid titles of the current deposit that can still be returned, and the
// lists' order and columns kept per user (names no list holds refused).
TEST_P(CompensationChequesTelas, ListasDeSelecaoDaDevolucao) {
  for (const char* mbc : {"(70, 1, '2026-03-02 10:00:00', 1, 800)", "(71, 1, '2026-03-10 00:00:00', 1, 90)",
                          "(72, 1, '2026-01-10 00:00:00', 1, 40)", "(73, 1, '2026-03-05 00:00:00', -1, 20)"})
    Exec(QStringLiteral("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC) VALUES ") + QLatin1String(mbc));
  // Received 5 and 9 and paid 7 can be returned; 6 was returned already, 8 is open.
  struct {
    int nuFin, recDesp, valor;
    const char *baixa, *nuDev;
    int numNota;
  } const titulos[] = {{5, 1, 300, "'2026-03-01 00:00:00'", "NULL", 15}, {9, 1, 500, "'2026-03-01 00:00:00'", "NULL", 12},
                       {6, 1, 100, "'2026-03-01 00:00:00'", "44", 10},   {7, -1, 20, "'2026-03-01 00:00:00'", "NULL", 11},
                       {8, 1, 50, "NULL", "NULL", 13}};
  for (const auto& t : titulos)
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, VLRBAIXA, DHBAIXA,"
                        " NUDEV, NUBCO, NUMNOTA) VALUES (%1, 1, 50, %2, '2026-02-01', '2026-02-20', '2026-02-01 00:00:00', %3,"
                        " %3, %4, %5, 70, %6)")
             .arg(t.nuFin)
             .arg(t.recDesp)
             .arg(t.valor)
             .arg(QLatin1String(t.baixa), QLatin1String(t.nuDev))
             .arg(t.numNota));
  auto nums = [](db::Query* q, const char* campo) {
    QList<qint64> v;
    for (q->First(); !q->Eof(); q->Next()) v << q->FieldByName(QLatin1String(campo)).AsInteger();
    q->First();
    return v;
  };
  QString rotulo;
  {
    TfraDevolucaoCheque f;
    f.FormCreate();
    EXPECT_EQ(f.popCtrl_W->text(), QStringLiteral("Limpar Filtros"));
    EXPECT_EQ(f.popCtrl_W->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_EQ(f.Filtros->windowTitle(), QStringLiteral("Filtros p/ Seleção"));
    f.calDtIni->setDate(QDate(2026, 3, 1));
    f.calDtFim->setDate(QDate(2026, 3, 10));
    f.Pesquisa();
    // Deposits only, the last day whole, by NUBCO.
    EXPECT_EQ(nums(f.queMBC, "NUBCO"), (QList<qint64>{70, 71}));
    EXPECT_EQ(nums(f.queFIN, "NUFIN"), (QList<qint64>{9, 5}));  // by NUMNOTA
    EXPECT_EQ(nums(f.quePAG, "NUFIN"), (QList<qint64>{7}));
    // The other deposit has no titles; a column sorts its list.
    f.queMBC->Last();
    EXPECT_TRUE(f.queFIN->IsEmpty());
    f.queMBC->First();
    f.Ordena(f.griFIN, QStringLiteral("VLRDESDOB"));
    EXPECT_EQ(nums(f.queFIN, "NUFIN"), (QList<qint64>{5, 9}));
    f.Ordena(f.griMBC, QStringLiteral("VLRLANC"));
    EXPECT_EQ(nums(f.queMBC, "NUBCO"), (QList<qint64>{71, 70}));
    rotulo = f.queMBC->FieldByName(QStringLiteral("NUBCO")).DisplayName();
    EXPECT_EQ(rotulo, QStringLiteral("Nro. Mov. Bancário"));
    f.queMBC->Last();
    EXPECT_EQ(nums(f.queFIN, "NUFIN"), (QList<qint64>{5, 9}));
    f.resize(980, 760);
    f.show();
    dvtest::Foto(f, "devolucao_cheque_listas.png");
    f.FormClose();
  }
  QStringList linhas;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("DEVCHEQUE"), linhas);
  for (const char* l : {"ORDEMMBC=VLRLANC", "ORDEMFIN=VLRDESDOB", "ORDEMPAG=NUMNOTA", "DTINI=01/03/2026", "DTFIM=10/03/2026",
                        "campo0=NUBCO", "campoF1=NUMNOTA", "campoP0=NUFIN"})
    EXPECT_TRUE(linhas.contains(QLatin1String(l))) << l;
  EXPECT_TRUE(std::any_of(linhas.begin(), linhas.end(), [](const QString& l) { return l.startsWith(QLatin1String("WcampoF0=")); }));

  // Stored names that are no column of their list: the default order, the
  // column skipped; the saved filter narrows the deposits.
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("DEVCHEQUE"),
                         {QStringLiteral("ORDEMMBC=NUBCO; DELETE FROM TGFMBC"), QStringLiteral("ORDEMFIN=HISTORICO"),
                          QStringLiteral("campo0=SENHA"), QStringLiteral("Wcampo0=30"), QStringLiteral("campo1=VLRLANC"),
                          QStringLiteral("Wcampo1=25"), QStringLiteral("DTINI=01/03/2026"), QStringLiteral("DTFIM=31/03/2026")});
  const QString chave = TfraDevolucaoCheque::ChaveFiltro(dm->CodUsuLogado);
  EXPECT_EQ(chave, QStringLiteral("devchq") + QStringLiteral("%1").arg(dm->CodUsuLogado, 4, 10, QLatin1Char('0')));
  Exec(QStringLiteral("UPDATE TSIIMP SET FILTROS = '( :%1: = 71)' WHERE TIPO = '%2'").arg(rotulo, chave.toUpper()));
  TfraDevolucaoCheque f;
  f.FormCreate();
  EXPECT_EQ(f.OrdemMBC, QStringLiteral("NUBCO"));
  EXPECT_EQ(f.OrdemFIN, QStringLiteral("NUMNOTA"));
  EXPECT_EQ(f.calDtFim->date(), QDate(2026, 3, 31));
  EXPECT_TRUE(f.Filtros->TemFiltro());
  f.Pesquisa();
  EXPECT_EQ(nums(f.queMBC, "NUBCO"), (QList<qint64>{71}));
  EXPECT_EQ(f.griMBC->Modelo()->FieldAt(0)->FieldName(), QStringLiteral("VLRLANC"));
  EXPECT_EQ(f.queMBC->FieldByName(QStringLiteral("VLRLANC")).DisplayWidth, 25);
  // "Limpar Filtros": the stored filter emptied, every deposit again.
  f.popCtrl_W->trigger();
  EXPECT_FALSE(f.Filtros->TemFiltro());
  EXPECT_EQ(nums(f.queMBC, "NUBCO"), (QList<qint64>{70, 71}));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFMBC"), 4);
  EXPECT_TRUE(
      dm->dba.SelectValue(QStringLiteral("SELECT COALESCE(FILTROS, '') FROM TSIIMP WHERE TIPO = '%1'").arg(chave.toUpper()))
          .toString()
          .trimmed()
          .isEmpty());
  // The dialog of one return shows only the data panel.
  TfilDevolucaoCheque d;
  EXPECT_TRUE(d.fraDev->pnlSelecao->isHidden());
}

// The lists of deposits, of their titles and of accounts and write-off TOPs
// show only what the logged user's company-visibility rules let him see: a
// rule forbidding account 2 hides its deposit, its titles and the account.
TEST_P(CompensationChequesTelas, ListasDaDevolucaoSeguemAVisibilidadeDoUsuario) {
  dm->CodUsuLogado = 5;
  Exec("INSERT INTO TSICTA (CODCTABCOINT, DESCRICAO) VALUES (1, 'CAIXA'), (2, 'BANCO RESTRITO')");
  Exec("INSERT INTO TGFREG (CODREGRA, TIPO, INSTPRINC, DESCRREGRA) VALUES (1, 'R', 'Conta Bancária', 'SEM BANCO 2')");
  Exec("INSERT INTO TGFITR (CODREGRA, SEQUENCIA, ATIVO, CODINSTPRINC, CODINSTPRINCFIN) VALUES (1, 1, 'S', 2, 2)");
  Exec("INSERT INTO TGFCER (TIPO, CHAVE, CODREGRA, ATIVO, FILTRAR) VALUES ('U', 5, 1, 'S', 'S')");
  for (const char* mbc : {"(80, 1, '2026-03-02 10:00:00', 1, 100)", "(81, 2, '2026-03-03 10:00:00', 1, 200)"})
    Exec(QStringLiteral("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC) VALUES ") + QLatin1String(mbc));
  // One deposit's titles: one through the visible account, one through the forbidden one.
  for (int conta : {1, 2})
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODCTABCOINT, RECDESP, CODEMP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB,"
                        " VLRBAIXA, DHBAIXA, NUBCO, NUMNOTA) VALUES (%1, %2, 1, 1, 50, '2026-02-01', '2026-02-20',"
                        " '2026-02-01 00:00:00', 10, 10, '2026-03-01 00:00:00', 80, %2)")
             .arg(29 + conta)
             .arg(conta));
  auto nums = [](db::Query* q, const char* campo) {
    QList<qint64> v;
    for (q->First(); !q->Eof(); q->Next()) v << q->FieldByName(QLatin1String(campo)).AsInteger();
    return v;
  };
  TfraDevolucaoCheque f;
  f.FormCreate();
  f.calDtIni->setDate(QDate(2026, 3, 1));
  f.calDtFim->setDate(QDate(2026, 3, 10));
  f.Pesquisa();
  EXPECT_EQ(nums(f.queMBC, "NUBCO"), (QList<qint64>{80}));
  EXPECT_EQ(nums(f.queFIN, "NUFIN"), (QList<qint64>{30}));
  EXPECT_EQ(nums(f.findChild<db::Query*>(QStringLiteral("queContas")), "CODCTABCOINT"), (QList<qint64>{1}));
  f.FormClose();
  // Without a logged user nothing is narrowed.
  dm->CodUsuLogado = 0;
  TfraDevolucaoCheque todos;
  todos.FormCreate();
  todos.calDtIni->setDate(QDate(2026, 3, 1));
  todos.calDtFim->setDate(QDate(2026, 3, 10));
  todos.Pesquisa();
  EXPECT_EQ(nums(todos.queMBC, "NUBCO"), (QList<qint64>{80, 81}));
  todos.FormClose();
}

TEST_P(CompensationChequesTelas, TransferenciasDeCheques) {
  Exec("INSERT INTO TSICTA (CODCTABCOINT, DESCRICAO, CODEMP) VALUES (1, 'CAIXA MATRIZ', 1)");
  Exec("INSERT INTO TSICTA (CODCTABCOINT, DESCRICAO, CODEMP) VALUES (2, 'BANCO FILIAL', 2)");
  for (int n : {71, 72, 73})
    Exec(QStringLiteral("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC) VALUES (%1, %2,"
                        " '2026-03-01 00:00:00', 1, 10)")
             .arg(n)
             .arg(n == 72 ? 2 : 1));
  Exec("INSERT INTO TGFTRC (NUFIN, NUBCOORIG, NUBCODEST, DTALTER) VALUES (5, 71, 72, '2026-03-02 10:00:00')");
  Exec("INSERT INTO TGFTRC (NUFIN, NUBCOORIG, NUBCODEST, DTALTER) VALUES (5, 72, 73, '2026-03-03 11:30:00')");
  Exec("INSERT INTO TGFTRC (NUFIN, NUBCOORIG, NUBCODEST, DTALTER) VALUES (5, 73, NULL, '2026-03-04 09:00:00')");
  struct Caso {
    int nuFin;
    int linhas;
  } casos[] = {{6, 0}, {5, 2}};
  for (const Caso& c : casos) {
    TfilTransfCheques d;
    TfilTransfCheques::ExecutaModal = [&](TfilTransfCheques& dlg) {
      EXPECT_EQ(dlg.griTRC->Modelo()->rowCount(), c.linhas);
      if (c.linhas) {
        dlg.show();
        dvtest::Foto(dlg, "transferencia_cheques.png");
        // The later move first, with its date and time.
        EXPECT_EQ(dlg.griTRC->TextoCelula(dlg.griTRC->Modelo()->index(0, 0)), QStringLiteral("03/03/2026 11:30:00"));
        EXPECT_EQ(dlg.griTRC->Modelo()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Conta Origem"));
      }
      return 1;
    };
    d.ExibeTransferencias(c.nuFin);
    EXPECT_EQ(d.btnOK->text(), QStringLiteral("Sai&r"));
  }
}

TEST_P(CompensationChequesTelas, PreferenciasDeJuros) {
  struct Caso {
    const char* nome;
    bool linhaCP;
    int escolha;
    const char* taxa;
    int itens;
    const char* rotulo;
  } casos[] = {
      {"composto sem a linha de modo", false, 1, "0,5", 2, "Percentual de Juro por dia de atraso:"},
      {"ambos com a linha de modo", true, 2, "3", 3, "Percentual de Juros ( mês ):"},
      {"taxa que não é número", false, 0, "abc", 2, "Percentual de Juro por dia de atraso:"},
  };
  // A user's own row of PERCMULTA is written too.
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, NUMDEC) VALUES ('PERCMULTA', 5, 'D', 1)");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec("DELETE FROM TSIPAR WHERE CHAVE = 'JUROSIMPLESCP'");
    if (c.linhaCP) Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('JUROSIMPLESCP', 0, 'I', 0)");
    dmTGF().CarregaParametrosFinanceiro();
    TfrmPrefJuros d;
    EXPECT_EQ(d.cboJuroS->count(), c.itens);
    d.cboJuroS->setCurrentIndex(c.escolha);
    EXPECT_EQ(d.lblTaxa->text(), QString::fromUtf8(c.rotulo));
    d.spiDias->setValue(4);
    d.calMulta->setText(QStringLiteral("2"));
    d.calTaxa->setText(QString::fromUtf8(c.taxa));
    d.show();
    if (c.linhaCP) dvtest::Foto(d, "preferencias_juros.png");
    d.btnOKClick();
    EXPECT_EQ(d.result(), ui::mrOk);
    EXPECT_EQ(Conta("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'DIASCARCALCJURO' AND CODUSU = 0"), 4);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIPAR WHERE CHAVE = 'PERCMULTA' AND NUMDEC = 2"), 2);
    const double taxa = dm->dba.SelectValue("SELECT NUMDEC FROM TSIPAR WHERE CHAVE = 'TAXADIAATRASO'").toDouble();
    EXPECT_DOUBLE_EQ(taxa, QString::fromUtf8(c.taxa) == QLatin1String("abc") ? 0 : QString::fromUtf8(c.taxa).replace(',', '.').toDouble());
    if (c.linhaCP)
      EXPECT_EQ(Conta("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'JUROSIMPLESCP'"), 2);
    else
      EXPECT_EQ(dm->dba.SelectValue("SELECT LOGICO FROM TSIPAR WHERE CHAVE = 'JUROSIMPLES'").toString(),
                c.escolha == 0 ? QStringLiteral("S") : QStringLiteral("N"));
  }
  // No PERCMULTA row: an empty percentage, and saving creates none.
  Exec("DELETE FROM TSIPAR WHERE CHAVE = 'PERCMULTA'");
  {
    TfrmPrefJuros d;
    EXPECT_TRUE(d.calMulta->text().isEmpty());
    d.btnOKClick();
  }
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIPAR WHERE CHAVE = 'PERCMULTA'"), 0);
}

TEST_P(CompensationChequesTelas, PreferenciasDeJurosDireitoETransacao) {
  prefJuros::TValores v;
  v.dias = 9;
  v.taxa = num::Decimal::Inteiro(7);
  // A user without the change right of the parameters: refused, unchanged.
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = {QStringLiteral("TFRMMANUTPARAMETROS=101111")};
  try {
    prefJuros::Grava(*dm, v, false);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), prefJuros::MsgProibido());
  }
  EXPECT_EQ(Conta("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'DIASCARCALCJURO'"), 0);
  // A failure at the last key leaves the first ones as they were.
  dm->ListaAcessos = {QStringLiteral("TFRMMANUTPARAMETROS=111111")};
  if (Pg()) {
    Exec("CREATE FUNCTION DV_FALHA_TAXA() RETURNS TRIGGER AS $$ BEGIN IF NEW.CHAVE = 'TAXADIAATRASO' THEN"
         " RAISE EXCEPTION 'falha'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
    Exec("CREATE TRIGGER DV_FALHA_TAXA BEFORE UPDATE ON TSIPAR FOR EACH ROW EXECUTE FUNCTION DV_FALHA_TAXA()");
  } else {
    Exec("CREATE TRIGGER DV_FALHA_TAXA BEFORE UPDATE ON TSIPAR WHEN NEW.CHAVE = 'TAXADIAATRASO'"
         " BEGIN SELECT RAISE(ABORT, 'falha'); END");
  }
  EXPECT_ANY_THROW(prefJuros::Grava(*dm, v, false));
  EXPECT_EQ(Conta("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'DIASCARCALCJURO'"), 0);
  Exec("DROP TRIGGER DV_FALHA_TAXA" + QString(Pg() ? QStringLiteral(" ON TSIPAR") : QString()));
  if (Pg()) Exec("DROP FUNCTION DV_FALHA_TAXA()");
}

TEST_P(CompensationChequesTelas, ListaDeTitulosDoParceiro) {
  Titulo(1, 1, 10, "2026-03-10");
  Titulo(2, 1, 20, "2026-03-11");
  Titulo(3, 1, 30, "2026-03-12");
  db::Query q(nullptr, &dm->dba);
  q.SQL = {QStringLiteral("SELECT NUFIN, DTVENC, VLRDESDOB FROM TGFFIN ORDER BY NUFIN")};
  // Closed: an empty grid, and "&Sair" closes.
  {
    TfrmTitDistParc d;
    d.AtribuiDataSet(&q);
    EXPECT_EQ(d.griTitulos->Modelo()->rowCount(), 0);
    EXPECT_EQ(d.btnCancela->text(), QStringLiteral("&Sair"));
    EXPECT_FALSE(d.btnOK->isVisible());
  }
  q.Open();
  // The caller's captions are the ones shown.
  q.FieldByName(QStringLiteral("NUFIN")).DisplayLabel = QStringLiteral("Nro Único Fin.");
  q.FieldByName(QStringLiteral("DTVENC")).DisplayLabel = QStringLiteral("Dt. Vencimento");
  q.FieldByName(QStringLiteral("VLRDESDOB")).DisplayLabel = QStringLiteral("Valor");
  q.Next();
  {
    TfrmTitDistParc d;
    d.AtribuiDataSet(&q);
    EXPECT_EQ(d.griTitulos->Modelo()->rowCount(), 3);
    EXPECT_EQ(d.griTitulos->Modelo()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Valor"));
    d.show();
    dvtest::Foto(d, "titulos_parceiro.png");
    d.btnCancela->click();
  }
  // The caller's dataset stays open where it was.
  EXPECT_TRUE(q.Active());
  EXPECT_EQ(q.FieldByName(QStringLiteral("NUFIN")).AsInteger(), 2);
}

DV_DB_TEST_SUITE(CompensationChequesTelas);

}  // namespace telasCompensacaoTest
