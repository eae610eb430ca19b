// Compensation of a partner's titles against each other: the three
// distributions of a return, the vendor part of a partial piece, the
// compensation of a note's titles against the partner's credits (and its
// one run per note), the note's compensation titles made from the balance,
// the balances and the bar-code checks.
#include <gtest/gtest.h>

#include "finance/dmTGF.h"
#include "finance/settlement/compensacao.h"
#include "tests/base/DmTSITest.h"

namespace compensacaoTest {

using compensacao::TCompensacao;
using num::Decimal;

Decimal D(const char* t) { return *Decimal::DeTexto(QLatin1String(t)); }

class CompensationChequesCompensacao : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (50, 'CLIENTE')");
    // New titles are numbered after the fixtures' own.
    Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD) VALUES ('TGFFIN', 0, 1000)");
    Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'AVISARCREDCLI'");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (900, '2026-01-01 00:00:00', 'I', 'BAIXA REC', 'S')");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (901, '2026-01-01 00:00:00', 'I', 'BAIXA DESP', 'S')");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALFIN) VALUES (10, '2026-01-01 00:00:00', 'V', 'VENDA', 'S', 1)");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALFIN) VALUES (11, '2026-01-01 00:00:00', 'D', 'DEVOLUCAO', 'S', -1)");
    Exec("UPDATE TSIPAR SET INTEIRO = 900 WHERE CHAVE = 'TOPBAIRECDEV'");
    Exec("UPDATE TSIPAR SET INTEIRO = 901 WHERE CHAVE = 'TOPBAIDESPDEV'");
    Exec("UPDATE TSIPAR SET INTEIRO = 7 WHERE CHAVE = 'TIPTITCREDCLI'");
  }
  void TearDown() override {
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  void Exec(const char* sql) { Exec(QString::fromUtf8(sql)); }
  void Nota(int nuNota, int top, const char* tipMov, double vlrNota) {
    Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, VLRNOTA, DTNEG,"
                        " STATUSNOTA, NUMNOTA) VALUES (%1, 1, %2, '2026-01-01 00:00:00', '%3', 50, %4, '2026-03-01', 'L', %1)")
             .arg(nuNota)
             .arg(top)
             .arg(QLatin1String(tipMov))
             .arg(vlrNota));
  }
  void Titulo(int nuFin, int recDesp, double valor, const char* venc, int nuNota = 0, int tipTit = 0,
              double vendor = 0) {
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, NUNOTA,"
                        " CODTIPTIT, VLRVENDOR) VALUES (%1, 1, 50, %2, '2026-03-01', '%3', '2026-03-01 00:00:00', %4, %5, %6, %7)")
             .arg(nuFin)
             .arg(recDesp)
             .arg(QLatin1String(venc))
             .arg(valor)
             .arg(nuNota ? QString::number(nuNota) : QStringLiteral("NULL"))
             .arg(tipTit)
             .arg(vendor));
  }
  double Num(const QString& sql) { return dm->dba.SelectValue(sql).toDouble(); }
  double Campo(int nuFin, const char* col) {
    return Num(QStringLiteral("SELECT %1 FROM TGFFIN WHERE NUFIN = %2").arg(QLatin1String(col)).arg(nuFin));
  }
  bool Baixado(int nuFin) {
    return !dm->dba.SelectValue(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = %1").arg(nuFin)).isNull();
  }
  // The written-off pieces of a title (copies with its due date and partner).
  QList<double> Pecas(int nuFin) {
    QList<double> v;
    for (const QVariant& x : dm->dba.SelectColumn(
             QStringLiteral("SELECT P.VLRBAIXA FROM TGFFIN P, TGFFIN T WHERE T.NUFIN = %1 AND P.NUFIN <> T.NUFIN AND"
                            " P.DTVENC = T.DTVENC AND P.RECDESP = T.RECDESP AND P.DHBAIXA IS NOT NULL ORDER BY P.NUFIN")
                 .arg(nuFin)))
      v << x.toDouble();
    return v;
  }
  std::unique_ptr<TCompensacao> Devolucao(int distribuicao) {
    auto c = std::make_unique<TCompensacao>(*dm);
    c->CarregaParametros();
    c->DistribuicaoAtual = distribuicao;
    c->CarregaListas(10, QStringLiteral("D"), QString());
    return c;
  }
};

TEST_P(CompensationChequesCompensacao, DevolucaoPorProporcaoEVencimento) {
  // A return of 100.00 against titles of 60.00 (due first) and 70.00.
  struct Caso {
    int distribuicao;
    double aberto2, aberto3;
    QList<double> pecas2, pecas3;
    bool baixado2;
  } casos[] = {
      {compensacao::kProporcional, 13.85, 16.15, {46.15}, {53.85}, false},
      {compensacao::kVencimento, 60.00, 30.00, {}, {40.00}, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.distribuicao);
    Exec("DELETE FROM TGFFIN");
    Exec("DELETE FROM TGFCAB");
    Nota(10, 11, "D", 100);
    Titulo(1, -1, 100, "2026-03-05", 10);
    Titulo(2, 1, 60, "2026-03-10");
    Titulo(3, 1, 70, "2026-03-20");
    auto comp = Devolucao(c.distribuicao);
    ASSERT_EQ(comp->queFinan->RecordCount(), 2);
    script.script.Push(ui::mrYes);
    ASSERT_TRUE(comp->CompensaDevolucao());
    EXPECT_EQ(comp->ValorCompensar, D("100"));
    EXPECT_TRUE(Baixado(1));
    EXPECT_DOUBLE_EQ(Campo(1, "VLRBAIXA"), 100);
    EXPECT_EQ(Baixado(2), c.baixado2);
    EXPECT_DOUBLE_EQ(c.baixado2 ? Campo(2, "VLRBAIXA") : Campo(2, "VLRDESDOB"), c.aberto2);
    EXPECT_FALSE(Baixado(3));
    EXPECT_DOUBLE_EQ(Campo(3, "VLRDESDOB"), c.aberto3);
    EXPECT_EQ(Pecas(2), c.pecas2);
    EXPECT_EQ(Pecas(3), c.pecas3);
    // One number ties every write-off of the run; the open titles have none.
    EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(DISTINCT NUDEV) FROM TGFFIN WHERE DHBAIXA IS NOT NULL").toInt(), 1);
    EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NULL AND NUDEV IS NOT NULL").toInt(), 0);
    EXPECT_NE(script.script.Texts().join('|').indexOf("Compensação concluída !"), -1);
  }
}

TEST_P(CompensationChequesCompensacao, DevolucaoManual) {
  Nota(10, 11, "D", 80);
  Titulo(1, -1, 80, "2026-03-05", 10);
  Titulo(2, 1, 50, "2026-03-10");
  Titulo(3, 1, 40, "2026-03-12");
  auto comp = Devolucao(compensacao::kManual);
  // None chosen: refused, nothing written.
  try {
    comp->CompensaDevolucao();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), compensacao::MsgSelecioneNota());
  }
  EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL").toInt(), 0);
  // The 50.00 title chosen: the question of one row, then the run.
  comp->Selecionados = {2};
  script.script.Push(ui::mrYes);
  script.script.Push(ui::mrYes);
  ASSERT_TRUE(comp->CompensaDevolucao());
  const QStringList t = script.script.Texts();
  EXPECT_TRUE(t.contains(QStringLiteral("O valor da nota selecionada é inferior ao valor da nota de devolução.\nConfirma?")));
  EXPECT_TRUE(Baixado(2));
  EXPECT_DOUBLE_EQ(Campo(2, "VLRBAIXA"), 50);
  EXPECT_FALSE(Baixado(3));
  EXPECT_FALSE(Baixado(1));
  EXPECT_DOUBLE_EQ(Campo(1, "VLRDESDOB"), 30);
  EXPECT_TRUE(dm->dba.SelectValue("SELECT NUDEV FROM TGFFIN WHERE NUFIN = 1").isNull());
  EXPECT_EQ(Pecas(1), QList<double>{50});
}

TEST_P(CompensationChequesCompensacao, ExcluidoDaListaNaoParticipaEFalhaDesfazTudo) {
  Nota(10, 11, "D", 100);
  Titulo(1, -1, 100, "2026-03-05", 10);
  Titulo(2, 1, 60, "2026-03-10");
  Titulo(3, 1, 70, "2026-03-20");
  auto comp = Devolucao(compensacao::kProporcional);
  comp->Selecionados = {3};
  comp->ExcluiSelecionados();
  EXPECT_EQ(comp->queFinan->RecordCount(), 1);
  EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TGFFIN").toInt(), 3);
  // A write-off TOP that does not exist: the message and nothing written.
  Exec("UPDATE TSIPAR SET INTEIRO = 999 WHERE CHAVE = 'TOPBAIRECDEV'");
  comp->CarregaParametros();
  script.script.Push(ui::mrYes);
  try {
    comp->CompensaDevolucao();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TOP 999 referenciada no parâmetro TOPBAIRECDEV não encontrada."));
  }
  EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TGFFIN").toInt(), 3);
  EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL").toInt(), 0);
  EXPECT_TRUE(script.script.Texts().contains(QStringLiteral("Compensação cancelada !")));
}

TEST_P(CompensationChequesCompensacao, PecaLevaParteDoVendor) {
  Titulo(1, 1, 90, "2026-03-10", 0, 0, 10);
  TCompensacao comp(*dm);
  comp.CarregaParametros();
  comp.NuDev = 77;
  comp.BaixaParte(1, 1, 0, D("100"), D("50"));
  const int peca = dm->dba.SelectValue("SELECT NUFIN FROM TGFFIN WHERE NUFIN <> 1").toInt();
  EXPECT_DOUBLE_EQ(Campo(peca, "VLRVENDOR"), 5);
  EXPECT_DOUBLE_EQ(Campo(peca, "VLRDESDOB"), 45);
  EXPECT_DOUBLE_EQ(Campo(peca, "VLRBAIXA"), 50);
  EXPECT_DOUBLE_EQ(Campo(peca, "NUDEV"), 77);
  EXPECT_DOUBLE_EQ(Campo(1, "VLRVENDOR"), 5);
  EXPECT_DOUBLE_EQ(Campo(1, "VLRDESDOB"), 45);
  // A title written off meanwhile is refused, and a zero VLRDESDOB never
  // divides.
  Exec("UPDATE TGFFIN SET DHBAIXA = '2026-03-02 00:00:00' WHERE NUFIN = 1");
  EXPECT_THROW(comp.BaixaTitulo(1, 1, 0, D("50")), Exception);
  Titulo(5, 1, 0, "2026-03-10", 0, 0, 30);
  const TCompensacao::TPeca p = comp.BaixaParcial(5, D("10"));
  EXPECT_EQ(p.vendor, D("10"));
}

class CompensationChequesNota : public CompensationChequesCompensacao {
 protected:
  std::unique_ptr<TCompensacao> Credito() {
    auto c = std::make_unique<TCompensacao>(*dm);
    c->ConfiguraCompensacao(compensacao::kCreditoCliente, false);
    return c;
  }
};

TEST_P(CompensationChequesNota, NotaContraCreditosDoParceiro) {
  Nota(20, 10, "V", 80);
  Titulo(1, 1, 80, "2026-04-01", 20, 7);
  // No credit of the partner yet: nothing loaded, written or shown.
  Credito()->CompensaAutomaticamente(20, QString());
  EXPECT_TRUE(script.script.shown.empty());
  EXPECT_FALSE(Baixado(1));
  Titulo(2, -1, 50, "2026-03-10", 0, 7);
  Titulo(3, -1, 60, "2026-03-20", 0, 7);
  auto comp = Credito();
  comp->Automatico = true;
  comp->CompensaAutomaticamente(20, QString());
  EXPECT_TRUE(Baixado(1));
  EXPECT_DOUBLE_EQ(Campo(1, "VLRBAIXA"), 80);
  EXPECT_TRUE(Baixado(2));
  EXPECT_DOUBLE_EQ(Campo(2, "VLRBAIXA"), 50);
  EXPECT_FALSE(Baixado(3));
  EXPECT_DOUBLE_EQ(Campo(3, "VLRDESDOB"), 30);
  EXPECT_EQ(Pecas(3), QList<double>{30});
  EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TGFFIN WHERE NUDEV = -20").toInt(), 3);
  // A second run of the note is refused: two never share a number.
  Titulo(4, 1, 10, "2026-04-02", 20, 7);
  try {
    comp->CompensaAutomaticamente(20, QString());
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), compensacao::MsgCompensacaoRegistrada());
  }
  EXPECT_FALSE(Baixado(4));
}

TEST_P(CompensationChequesNota, SaldoInsuficienteAvisaENaoGrava) {
  Nota(20, 10, "V", 300);
  Titulo(1, 1, 300, "2026-04-01", 20, 7);
  Titulo(2, -1, 250, "2026-03-10", 0, 7);
  auto comp = Credito();
  comp->CarregaListas(20, QString(), QString());
  EXPECT_FALSE(comp->CompensaFinanceiro());
  EXPECT_EQ(script.script.Last().text,
            QStringLiteral("O valor registrado para compensação é maior que o valor do crédito.\nA compensação não será efetuada."));
  EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL OR NUDEV IS NOT NULL").toInt(), 0);
}

TEST_P(CompensationChequesNota, TitulosDeCompensacaoDoSaldo) {
  struct Caso {
    const char* nome;
    QList<double> nota, creditos;
    double vlrNota;
    QList<double> restantes;    // the note's other titles after
    QList<double> compensacao;  // the new titles, by due date
  } casos[] = {
      {"parte", {50, 50}, {30, 50}, 100, {10, 10}, {30, 50}},
      {"a nota inteira", {40, 40}, {30, 50}, 80, {}, {30, 50}},
      {"diferença ao primeiro", {50, 50, 50}, {50}, 150, {33.34, 33.33, 33.33}, {50}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec("DELETE FROM TGFFIN");
    Exec("DELETE FROM TGFCAB");
    Nota(20, 10, "V", c.vlrNota);
    int n = 1;
    for (double v : c.nota) Titulo(n++, 1, v, "2026-02-01", 20, 1);
    int dia = 10;
    for (double v : c.creditos) {
      Titulo(100 + n++, -1, v, QStringLiteral("2026-03-%1").arg(dia).toLatin1().constData(), 0, 7);
      dia += 10;
    }
    auto comp = Credito();
    script.script.Push(ui::mrYes);
    ASSERT_TRUE(comp->CompensaNota(20));
    QList<double> restantes, novos;
    for (const QVariant& v :
         dm->dba.SelectColumn("SELECT VLRDESDOB FROM TGFFIN WHERE NUNOTA = 20 AND CODTIPTIT = 1 ORDER BY NUFIN"))
      restantes << v.toDouble();
    for (const QVariant& v :
         dm->dba.SelectColumn("SELECT VLRDESDOB FROM TGFFIN WHERE NUNOTA = 20 AND CODTIPTIT = 7 ORDER BY DTVENC"))
      novos << v.toDouble();
    EXPECT_EQ(restantes, c.restantes);
    EXPECT_EQ(novos, c.compensacao);
    // Each new title is due on its credit's date.
    EXPECT_EQ(dm->dba.SelectValue("SELECT MIN(DTVENC) FROM TGFFIN WHERE NUNOTA = 20 AND CODTIPTIT = 7").toDate(),
              QDate(2026, 3, 10));
  }
}

// A note of 100.00 whose second title of 50.00 was written off at its
// confirmation, against a credit of 30.00: only the open title gives the
// 30.00 (50.00 - 30.00 = 20.00 stays); the written-off one keeps its 50.00.
TEST_P(CompensationChequesNota, TituloBaixadoDaNotaFicaIntacto) {
  Nota(20, 10, "V", 100);
  Titulo(1, 1, 50, "2026-02-01", 20, 1);
  Titulo(2, 1, 50, "2026-02-01", 20, 1);
  Exec("UPDATE TGFFIN SET DHBAIXA = '2026-03-01 00:00:00', VLRBAIXA = 50 WHERE NUFIN = 2");
  Titulo(101, -1, 30, "2026-03-10", 0, 7);
  auto comp = Credito();
  script.script.Push(ui::mrYes);
  ASSERT_TRUE(comp->CompensaNota(20));
  EXPECT_DOUBLE_EQ(Campo(1, "VLRDESDOB"), 20);
  EXPECT_DOUBLE_EQ(Campo(2, "VLRDESDOB"), 50);
  EXPECT_DOUBLE_EQ(Campo(2, "VLRBAIXA"), 50);
  EXPECT_TRUE(Baixado(2));
  EXPECT_DOUBLE_EQ(Num("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = 20 AND CODTIPTIT = 7"), 30);
  // With every title of the note written off there is nothing to rewrite.
  Exec("UPDATE TGFFIN SET DHBAIXA = '2026-03-01 00:00:00' WHERE NUNOTA = 20");
  script.script.Push(ui::mrYes);
  EXPECT_THROW(comp->CompensaNota(20), Exception);
  EXPECT_DOUBLE_EQ(Campo(2, "VLRDESDOB"), 50);
}

// Answers like the script and runs `antes` when a confirmation is asked: what
// another user does while this one reads the question.
class PerguntaComAcao : public ui::ScriptedInteraction {
 public:
  std::function<void()> antes;
  int MessageDlg(const QString& m, ui::MsgDlgType t, int b, int d) override {
    if (antes && t == ui::MsgDlgType::Confirmation) antes();
    return ui::ScriptedInteraction::MessageDlg(m, t, b, d);
  }
};

// A note of 100.00 with a title of 50.00 open and one of 50.00 written off
// (already, or by another user while the question is on the screen), and a
// credit of 80.00: only the 50.00 still open can be offset. The open title
// goes (0.00 is deleted), the compensation title holds 50.00 and no title
// is ever negative.
TEST_P(CompensationChequesNota, CompensacaoLimitadaAosTitulosAbertos) {
  struct Caso {
    const char* nome;
    bool durantePergunta;
    const char* pergunta;
  } casos[] = {
      {"baixado antes", false, "É possível compensar R$ 50,00."},
      {"baixado por outro durante a pergunta", true, "É possível compensar R$ 80,00."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec("DELETE FROM TGFFIN");
    Exec("DELETE FROM TGFCAB");
    Nota(20, 10, "V", 100);
    Titulo(1, 1, 50, "2026-02-01", 20, 1);
    Titulo(2, 1, 50, "2026-02-01", 20, 1);
    Titulo(101, -1, 80, "2026-03-10", 0, 7);
    const char* baixa = "UPDATE TGFFIN SET DHBAIXA = '2026-03-01 00:00:00', VLRBAIXA = 50 WHERE NUFIN = 2";
    if (!c.durantePergunta) Exec(baixa);
    PerguntaComAcao ui;
    if (c.durantePergunta) ui.antes = [&] { Exec(baixa); };
    ui.Push(ui::mrYes);
    ui::SetUi(&ui);
    const bool ok = Credito()->CompensaNota(20);
    ui::SetUi(&script.script);
    ASSERT_TRUE(ok);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_NE(ui.shown.back().text.indexOf(QString::fromUtf8(c.pergunta)), -1) << ui.shown.back().text.toStdString();
    EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 1"), 0);
    EXPECT_DOUBLE_EQ(Campo(2, "VLRDESDOB"), 50);
    EXPECT_TRUE(Baixado(2));
    EXPECT_DOUBLE_EQ(Num("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = 20 AND CODTIPTIT = 7"), 50);
    EXPECT_DOUBLE_EQ(Num("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = 20"), 100);
    EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFFIN WHERE VLRDESDOB < 0"), 0);
  }
}

TEST_P(CompensationChequesNota, SaldosECodigoDeBarras) {
  struct Caso {
    const char* nome;
    QList<std::pair<int, double>> titulos;  // RECDESP, value
    int atualFin;
    Decimal saldo;
  } casos[] = {
      {"os dois sinais", {{1, 40}, {-1, 70}}, 1, {}},
      {"venda com receitas", {{1, 40}}, 1, {}},
      {"venda com despesas", {{-1, 70}}, 1, D("70")},
      {"compra com receitas", {{1, 40}}, -1, D("40")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec("DELETE FROM TGFFIN");
    int n = 1;
    for (const auto& [rd, v] : c.titulos) Titulo(n++, rd, v, "2026-03-10", 0, 7);
    EXPECT_EQ(Credito()->SaldoCompensavel(50, c.atualFin, 1), c.saldo);
  }
  auto comp = Credito();
  for (const char* codigo : {"", "1234567890123"}) {
    try {
      comp->ValidaCodigoBarras(QString::fromLatin1(codigo), 0);
      ADD_FAILURE() << codigo;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), compensacao::MsgCodigoBarrasInvalido());
    }
  }
  // An open receivable with the code refuses it for a customer credit.
  Exec("DELETE FROM TGFFIN");
  Titulo(9, 1, 10, "2026-03-10");
  Exec("UPDATE TGFFIN SET NOSSONUM = 'ABC123' WHERE NUFIN = 9");
  try {
    comp->ValidaCodigoBarras(QStringLiteral("ABC123"), 0);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Já existe título de \"Receita\" em aberto no financeiro com esse código de barras."));
  }
  // Asked of the user: a cancelled answer is an invalid code.
  script.script.Push(0);
  EXPECT_THROW(comp->LeCodigoBarras(0), Exception);
  // Typed compensation titles above the note's value.
  Exec("DELETE FROM TGFFIN");
  Nota(20, 10, "V", 100);
  Titulo(1, 1, 120, "2026-04-01", 20, 7);
  Titulo(2, -1, 150, "2026-03-10", 0, 7);
  try {
    Credito()->VerificaCompensacao(20);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Valor informado no financeiro para compensação maior que o valor da nota."));
  }
}

DV_DB_TEST_SUITE(CompensationChequesCompensacao);
DV_DB_TEST_SUITE(CompensationChequesNota);

}  // namespace compensacaoTest
