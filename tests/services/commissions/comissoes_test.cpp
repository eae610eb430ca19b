// Commissions of a note on both engines: a sale confirmed through the note
// engine gives its seller and his manager their commissions from their
// formulas, once; the formula texts and the period datasets' roles by
// tables; and two computations of the same note at once on the server.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "base/forms/dmCamposAdicionais.h"
#include "base/security/senha.h"
#include "platform/db/Catalogue.h"
#include "platform/Exception.h"
#include "services/commissions/comissoes.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"

namespace comissoes_test {

using namespace comissoes;

TEST(CommissionsRules, NormalizaFormula) {
  struct Caso {
    const char *de, *para;
  } casos[] = {{" quetgfite.vlrtot * 0.05 ", "queItens.VLRTOT * 0.05"},
               {"quetgfcab.vlrnota & * 0.01", "QUECAB.VLRNOTA  * 0.01"},
               {"quetgfpro.comvend\r\n* liq\\", "QUEPROD.COMVEND* LIQ"},
               {"   ", ""}};
  for (const Caso& c : casos) EXPECT_EQ(NormalizaFormula(QString::fromUtf8(c.de)), QString::fromUtf8(c.para)) << c.de;
}

TEST(CommissionsRules, ListaDeNotas) {
  EXPECT_EQ(NotasDaLista(QStringLiteral("(12)")), (QList<qint64>{12}));
  EXPECT_EQ(NotasDaLista(QStringLiteral(" (1, 2,3) ")), (QList<qint64>{1, 2, 3}));
  for (const char* ruim : {"12", "(1) OR 1=1", "(1; DELETE FROM TGFCOM)", "(a)"})
    EXPECT_THROW(NotasDaLista(QString::fromUtf8(ruim)), Exception) << ruim;
}

// Which roles may read which period datasets.
TEST(CommissionsRules, PapeisDasConsultasDePeriodo) {
  struct Caso {
    const char* formula;
    char papel;
    const char* erro;  // null: allowed
  } casos[] = {
      {"QUEMIX.QTD * 2", 'N', nullptr},
      {"QUEMIX.QTD * 2", 'V', "Calculo de Comissão preparado para avaliar Mix apenas de Vendedores das Notas."},
      {"QUETOTALVENDASITEM.VALOR", 'I', nullptr},
      {"QUETOTALVENDASITEM.VALOR", 'N',
       "Calculo de Comissão preparado para avaliar Total Vendas apenas de Vendedores/Executantes dos Itens."},
      {"QUEABERTOGER.TOTAL", 'A', "Calculo de Comissão preparado para avaliar Títulos em Aberto apenas de Vendedores das Notas."},
      {"QUERECEBIDO.EMDIA", 'E', "Calculo de Comissão preparado para avaliar Recebimento apenas de Vendedores das Notas."},
      {"LIQ * 0.05", 'C', nullptr},
  };
  for (const Caso& c : casos) {
    try {
      ConsultasPeriodo(QString::fromUtf8(c.formula), QString(), QLatin1Char(c.papel));
      EXPECT_EQ(c.erro, nullptr) << c.formula << " " << c.papel;
    } catch (const Exception& e) {
      ASSERT_NE(c.erro, nullptr) << e.Message().toStdString();
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.erro));
    }
  }
  // The total of the items is not the total of the notes.
  EXPECT_EQ(ConsultasPeriodo(QStringLiteral("QUETOTALVENDASITEM.VALOR"), QString(), kItem),
            QStringList{QStringLiteral("QUETOTALVENDASITEM")});
}

// ---- on the database --------------------------------------------------------------------

class CommissionsGoalsE2E : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Contador(QStringLiteral("VENDA"), 1, 0);
    Produto(1, {{"COMVEND", 3}});
    Produto(2);
    Parceiro(10);
    TOP(10, QStringLiteral("V"),
        {{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"EMITENOTA", "N"}, {"ATUALEST", "N"}, {"ATUALFIN", 0},
         {"CUPOMFISCAL", "N"}, {"PRECIFICA", "N"}, {"CALCICMS", "G"}, {"TRAVAFIMIMP", "N"}, {"ATUALCOM", "L"}});
    Formula(1, "LIQ * 0.05");
    Formula(2, "LIQ * 0.01");
    Vendedor(1, 1, 2);
    Vendedor(2, 2, 0);
    Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'ATUALCOMITE' AND CODUSU = 0");
  }
  void TearDown() override {
    RegistroFrmAvaliador2::Registra({});
    LiberaCamposAdicionais();  // the extra columns read belong to this database
    MotorNotasTest::TearDown();
  }
  void Formula(int cod, const char* texto) {
    Insere(QStringLiteral("TGFFOC"), {{"CODFORM", cod}, {"VENDAREGPROP", QString::fromUtf8(texto)}});
  }
  void Vendedor(int cod, int form, int ger, const char* tipCalc = "V") {
    Insere(QStringLiteral("TGFVEN"), {{"CODVEND", cod}, {"CODFORM", form}, {"CODGER", ger}, {"TIPCALC", tipCalc},
                                      {"APELIDO", QStringLiteral("VEND %1").arg(cod)}, {"ATIVO", "S"}});
  }
  // A sale of two items (2 x 50.00 and 1 x 200.00) by seller 1.
  void Venda(qint64 nuNota, int codVend = 1) {
    Nota(nuNota, 10, QStringLiteral("V"), {{"CODVEND", codVend}, {"CODPARC", 10}, {"VLRNOTA", 300}});
    Item(nuNota, 1, 1, 2, 50);
    Item(nuNota, 2, 2, 1, 200);
  }
  void Confirma(qint64 nuNota) {
    Motor().VerificaAntes = false;
    TRestauraFlagsNumeracao restaura(Motor());
    Motor().ConfirmaNotaOpcoes(nuNota, false, false, false, false);
  }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  qint64 Int(const QString& sql) { return Valor(sql).toLongLong(); }
};

TEST_P(CommissionsGoalsE2E, VendaConfirmadaDaComissaoUmaVez) {
  RegistraAvaliadorComissoes(*dm);
  Venda(100);
  Confirma(100);
  ASSERT_EQ(Valor("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 100").toString(), QStringLiteral("L"));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCOM WHERE NUNOTAORIG = 100"), 2);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFCOM WHERE NUNOTAORIG = 100 AND CODVEND = 1 AND CODFORM = 1 AND TIPO = 'O'"), 15);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFCOM WHERE NUNOTAORIG = 100 AND CODVEND = 2 AND CODFORM = 2"), 3);
  EXPECT_DOUBLE_EQ(Num("SELECT COMISSAO FROM TGFCAB WHERE NUNOTA = 100"), 5);
  EXPECT_DOUBLE_EQ(Num("SELECT COMGER FROM TGFCAB WHERE NUNOTA = 100"), 1);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 1"), 5);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 2"), 10);
  EXPECT_DOUBLE_EQ(Num("SELECT PERCCOM FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 2"), 5);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOMGER FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 2"), 2);
  EXPECT_DOUBLE_EQ(Num("SELECT PERCCOMGER FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 1"), 1);
  // Confirmed again: the recorded sellers are not computed again.
  Exec("UPDATE TGFITE SET VLRCOM = 0 WHERE NUNOTA = 100");
  Motor().CalculaComissaoNota(100);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCOM WHERE NUNOTAORIG = 100"), 2);
  EXPECT_DOUBLE_EQ(Num("SELECT SUM(VLRCOM) FROM TGFCOM WHERE NUNOTAORIG = 100"), 18);
  EXPECT_DOUBLE_EQ(Num("SELECT SUM(VLRCOM) FROM TGFITE WHERE NUNOTA = 100"), 0);
}

// The manager of two sellers of the same note gets one row with both
// amounts; a seller whose TIPCALC is 'N' is recorded with 0; the note's
// total discount is shared out over the items; variables of one item are
// not seen by the next.
TEST_P(CommissionsGoalsE2E, GerenteDeDoisVendedoresEDescontoDaNota) {
  Formula(3, "PERCDESC");
  Vendedor(3, 1, 2);
  Vendedor(4, 3, 0, "N");
  Exec("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'ATUALCOMITE' AND CODUSU = 0");
  // 300.00 of items less a total discount of 30.00: a note of 270.00.
  Nota(200, 10, QStringLiteral("V"), {{"CODVEND", 1}, {"CODPARC", 10}, {"VLRNOTA", 270}, {"VLRDESCTOT", 30}});
  Item(200, 1, 1, 2, 50, {{"CODVEND", 1}, {"VLRCUS", 0}});
  Item(200, 2, 2, 1, 200, {{"CODVEND", 3}});
  Item(200, 3, 2, 0, 5, {{"CODVEND", 4}});
  TCalculoComissao calculo(*dm);
  TPedidoComissao p;
  p.nuNota = 200;
  p.vendedoresItens = true;
  p.notas = QStringLiteral("(200)");
  const TTotaisComissao t = calculo.CalculaComissaoNota(p);
  // Item 1: LIQ 100 x (1 - 30 / 300) = 90.00, 4.50 to seller 1, 0.90 to the
  // manager; item 2: LIQ 180.00, 9.00 to seller 3, 1.80 to the manager.
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFCOM WHERE NUNOTAORIG = 200 AND CODVEND = 1"), 4.5);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFCOM WHERE NUNOTAORIG = 200 AND CODVEND = 3"), 9);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCOM WHERE NUNOTAORIG = 200 AND CODVEND = 2"), 1);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFCOM WHERE NUNOTAORIG = 200 AND CODVEND = 2"), 2.7);
  // Seller 4's only item has no quantity: PERCDESC is 0, not the 10 of
  // item 2 computed just before.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCOM WHERE NUNOTAORIG = 200 AND CODVEND = 4 AND VLRCOM = 0"), 1);
  EXPECT_EQ(t.vendedores, num::Decimal::De(13.5));
  EXPECT_EQ(t.gerentes, num::Decimal::De(2.7));
  EXPECT_DOUBLE_EQ(Num("SELECT COMISSAO FROM TGFCAB WHERE NUNOTA = 200"), 5);
  EXPECT_DOUBLE_EQ(Num("SELECT COMGER FROM TGFCAB WHERE NUNOTA = 200"), 1);
}

// A formula that cannot be evaluated stops the computation with the
// seller's code, nothing written; a role reading a dataset not prepared
// for it is refused.
TEST_P(CommissionsGoalsE2E, FormulaComErroEPapelErrado) {
  Formula(5, "LIQ * NAOEXISTE");
  Formula(6, "QUEMIX.QTD * 1");
  Vendedor(5, 5, 0);
  Vendedor(6, 6, 0);
  Venda(300, 5);
  Exec("UPDATE TGFPAR SET CODVEND = 6 WHERE CODPARC = 10");
  TCalculoComissao calculo(*dm);
  TPedidoComissao p;
  p.nuNota = 300;
  p.vendedorNota = true;
  try {
    calculo.CalculaComissaoNota(p);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("ERRO NA RESOLUÇÃO DA FÓRMULA: "))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\rLIQ * NAOEXISTE\rCód.Vendedor: 5"))) << e.Message().toStdString();
  }
  p.vendedorNota = false;
  p.vendedorParceiro = true;
  try {
    calculo.CalculaComissaoNota(p);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Calculo de Comissão preparado para avaliar Mix apenas de Vendedores das Notas."));
  }
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCOM"), 0);
  // The same dataset for the note's own seller counts the note's products.
  Exec("UPDATE TGFVEN SET CODFORM = 6 WHERE CODVEND = 5");
  p.vendedorNota = true;
  p.vendedorParceiro = false;
  calculo.CalculaComissaoNota(p);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFCOM WHERE CODVEND = 5"), 4);  // 2 products x 2 items
}

// Commission formulas reach the price formulas' functions only: one that
// writes, reads a setting or any table, or asks a person is refused with the
// seller's code before it runs (nothing written, nothing shown), and a
// result no amount column holds is refused too; the datasets and variables
// stay readable.
TEST_P(CommissionsGoalsE2E, FormulasHostisRecusadas) {
  Vendedor(7, 7, 0);
  Venda(400, 7);
  struct Caso {
    const char* formula;
    const char* erro;  // nullptr: evaluated, the seller's amount
    double valor;
  } casos[] = {
      {"BUSCATSIPAR('SEGREDO')", "Função não permitida: BUSCATSIPAR.", 0},
      {"PDES('TEXTO', 'TSIPAR', 'CHAVE = ''SEGREDO''')", "Função não permitida: PDES.", 0},
      {"BDGETVAR('CONF', 'X', 0)", "Função não permitida: BDGETVAR.", 0},
      {"BDSETVAR('CONF', 'X')", "Função não permitida: BDSETVAR.", 0},
      {"MEMEDTVAR('X', '1')", "Função não permitida: MEMEDTVAR.", 0},
      {"LIQ * 100000000000000000000 * 100000000000000000000", "Erro na fórmula: resultado fora do intervalo dos valores",
       0},
      {"ROUND(MAX(LIQ, 0) * QUEVEND.CODVEND / 100, 2)", nullptr, 21},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.formula);
    Exec("DELETE FROM TGFCOM");
    Exec("DELETE FROM TGFFOC WHERE CODFORM = 7");
    Formula(7, c.formula);
    TCalculoComissao calculo(*dm);
    TPedidoComissao p;
    p.nuNota = 400;
    p.vendedorNota = true;
    p.notas = QStringLiteral("(400)");
    const QString erro = dvtest::MensagemDe([&] { calculo.CalculaComissaoNota(p); });
    if (c.erro) {
      EXPECT_NE(erro.indexOf(QString::fromUtf8(c.erro)), -1) << erro.toStdString();
      EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCOM"), 0);
    } else {
      EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
      EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFCOM WHERE CODVEND = 7"), c.valor);
    }
  }
  EXPECT_TRUE(script.script.shown.empty());
}

// The partner's seller for a TOP that asks for it; a row the check finds
// without TIPO or with formula 0 is the row that grows; the multiple
// commission adds its amounts to the note's stored percentages.
TEST_P(CommissionsGoalsE2E, VendedorDoParceiroLinhaExistenteEComissaoMultipla) {
  RegistraAvaliadorComissoes(*dm);
  Exec("UPDATE TGFTOP SET ATUALCOM = 'P' WHERE CODTIPOPER = 10");
  Exec("UPDATE TGFPAR SET CODVEND = 2 WHERE CODPARC = 10");
  Formula(7, "LIQ * 0.02");
  Vendedor(7, 7, 0);
  Venda(500, 7);  // the note's own seller is not computed for 'P'
  Exec("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 500");
  // A row of seller 2 left without TIPO and formula.
  Exec("INSERT INTO TGFCOM (NUFIN, CODVEND, CODFORM, NUNOTAORIG, VLRCOM, TIPO) VALUES (0, 2, 0, 500, 1, NULL)");
  Motor().CalculaComissaoNota(500);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCOM WHERE NUNOTAORIG = 500 AND CODVEND = 7"), 0);
  // Seller 2 was found registered: nothing computed for him.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCOM WHERE NUNOTAORIG = 500"), 1);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFCOM WHERE NUNOTAORIG = 500"), 1);

  // The multiple commission: seller 7 is registered under TIPO 'M'; the
  // manager 2's row without TIPO is the row that grows.
  Exec("UPDATE TGFVEN SET CODGER = 2 WHERE CODVEND = 7");
  Exec("UPDATE TGFCAB SET COMISSAO = 1, COMGER = 0 WHERE NUNOTA = 500");
  Exec("INSERT INTO TGFCCM (NUNOTA, SEQUENCIA, CODVEND, PERCCOM) VALUES (500, 1, 7, 2)");
  TCalculoComissao calculo(*dm);
  TPedidoComissao p;
  p.nuNota = 500;
  p.multipla = true;
  const TTotaisComissao t = calculo.CalculaComissaoNota(p);
  EXPECT_EQ(t.vendedores, num::Decimal::Inteiro(6));
  EXPECT_EQ(t.gerentes, num::Decimal::Inteiro(3));
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFCOM WHERE NUNOTAORIG = 500 AND CODVEND = 7 AND TIPO = 'M'"), 6);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFCOM WHERE NUNOTAORIG = 500 AND CODVEND = 2"), 4);  // 1 + 3
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCOM WHERE NUNOTAORIG = 500 AND CODVEND = 2"), 1);
  // 1 % of 300.00 is 3.00; with 6.00 more the note's commission is 3 %.
  EXPECT_DOUBLE_EQ(Num("SELECT COMISSAO FROM TGFCAB WHERE NUNOTA = 500"), 3);
  EXPECT_DOUBLE_EQ(Num("SELECT COMGER FROM TGFCAB WHERE NUNOTA = 500"), 1);
}

// The receivable datasets cover the note's month: open titles due by its
// end (overdue past the partner's tolerance) and titles settled within it.
TEST_P(CommissionsGoalsE2E, TitulosDoMesDaNota) {
  Formula(8, "QUEABERTO.ATRASADO + QUERECEBIDO.TOTAL * 10");
  Vendedor(8, 8, 0);
  Venda(600, 8);  // 01/12/2026
  int nuFin = 0;
  for (const auto& [venc, baixa, valor] : {std::tuple<QDate, QDate, double>{QDate(2026, 12, 5), QDate(), 100},
                                           {QDate(2026, 12, 20), QDate(2026, 12, 10), 30},
                                           {QDate(2027, 1, 10), QDate(), 999}}) {
    QVariantMap t{{"NUFIN", ++nuFin}, {"CODEMP", 1}, {"NUMNOTA", 0}, {"RECDESP", 1}, {"PROVISAO", "N"}, {"CODPARC", 10},
                  {"CODVEND", 8}, {"DTNEG", Dt(2026, 11, 1)}, {"DTVENC", venc}, {"DHMOV", DtHr(2026, 11, 1)},
                  {"VLRDESDOB", valor}};
    if (baixa.isValid()) t.insert(QStringLiteral("DHBAIXA"), QDateTime(baixa, QTime(9, 0)));
    Insere(QStringLiteral("TGFFIN"), t);
  }
  TCalculoComissao calculo(*dm);
  TPedidoComissao p;
  p.nuNota = 600;
  p.vendedorNota = true;
  calculo.CalculaComissaoNota(p);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFCOM WHERE NUNOTAORIG = 600"), 800);  // (100 + 300) x 2 items
  // Thirty days of tolerance: the title of the 5th is not overdue yet.
  Exec("DELETE FROM TGFCOM");
  Exec("UPDATE TGFPAR SET TOLERINADIMP = 30 WHERE CODPARC = 10");
  calculo.CalculaComissaoNota(p);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFCOM WHERE NUNOTAORIG = 600"), 600);
}

// The margins of the note and of the item, through the company's margin
// settings: on a note of one item both percentages are the same.
TEST_P(CommissionsGoalsE2E, MargensDaNotaEDoItem) {
  Formula(9, "PNMARGCONTRIB");
  Formula(10, "PIMARGCONTRIB + PILUCRO * 0");
  Vendedor(9, 9, 0);
  Vendedor(10, 10, 0);
  Exec("UPDATE TGFTOP SET KEPDEV = 1 WHERE CODTIPOPER = 10");
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 10}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "A VISTA"}});
  Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 1}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                    {"DTATUAL", DtHr(2026, 1, 1)}, {"CUSGER", 30}, {"CUSREP", 30}});
  Nota(700, 10, QStringLiteral("V"), {{"CODVEND", 9}, {"CODPARC", 10}, {"VLRNOTA", 100}, {"CODTIPVENDA", 10},
                                      {"DHTIPVENDA", DtHr(2020, 1, 1)}});
  Item(700, 1, 1, 1, 100, {{"CODVEND", 10}});
  TCalculoComissao calculo(*dm);
  TPedidoComissao p;
  p.nuNota = 700;
  p.vendedorNota = true;
  p.vendedoresItens = true;
  calculo.CalculaComissaoNota(p);
  const double nota = Num("SELECT VLRCOM FROM TGFCOM WHERE NUNOTAORIG = 700 AND CODVEND = 9");
  EXPECT_GT(nota, 0);
  EXPECT_LE(nota, 100);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFCOM WHERE NUNOTAORIG = 700 AND CODVEND = 10"), nota);
}

// An extra column of the sellers is read by a formula through its dataset.
TEST_P(CommissionsGoalsE2E, ColunaAdicionalDoVendedor) {
  Exec("ALTER TABLE TGFVEN ADD COLUMN AD_META FLOAT");
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (901, 'TGFVEN', 'Vendedores')");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, ALINHAMENTO, OBRIGATORIO, MASCARA, GRUPO, "
       "ORDEM) VALUES (901, 'AD_META', 'Meta', 0, 'F', NULL, 'N', '', '', 1)");
  dm->dba.Catalog().Invalidate();
  Formula(11, "LIQ * QUEVEND.VAD_META");
  Vendedor(11, 11, 0);
  Exec("UPDATE TGFVEN SET AD_META = 0.1 WHERE CODVEND = 11");
  Venda(800, 11);
  TCalculoComissao calculo(*dm);
  TPedidoComissao p;
  p.nuNota = 800;
  p.vendedorNota = true;
  calculo.CalculaComissaoNota(p);
  EXPECT_DOUBLE_EQ(Num("SELECT VLRCOM FROM TGFCOM WHERE NUNOTAORIG = 800"), 30);
}

DV_DB_TEST_SUITE(CommissionsGoalsE2E);

// ---- two computations of the same note at once on the server ---------------------------

class CommissionsGoalsE2EDuasEstacoes : public CommissionsGoalsE2E {
 protected:
  std::vector<dvtest::ResultadoEstacao> Roda(const char* cenario, const std::vector<QStringList>& args) {
    const QString senha = QStringLiteral("senha de teste");
    if (Int("SELECT COUNT(*) FROM TSIUSU WHERE CODUSU = 5") == 0)
      Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'COMISSOES1', :I)"),
           {{QStringLiteral("I"), {DigestSenha(QStringLiteral("COMISSOES1"), senha)}}});
    return dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("COMISSOES1"), senha, QString::fromUtf8(cenario), args);
  }
};

TEST_P(CommissionsGoalsE2EDuasEstacoes, MesmaNotaDuasVezesUmaLinhaPorVendedor) {
  Venda(400);
  Exec("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 400");
  const auto r = Roda("ComissaoNota", {{QStringLiteral("400")}, {QStringLiteral("400")}});
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCOM WHERE NUNOTAORIG = 400 AND CODVEND = 1"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCOM WHERE NUNOTAORIG = 400 AND CODVEND = 2"), 1);
  EXPECT_DOUBLE_EQ(Num("SELECT SUM(VLRCOM) FROM TGFCOM WHERE NUNOTAORIG = 400"), 18);
  EXPECT_DOUBLE_EQ(Num("SELECT SUM(VLRCOM) FROM TGFITE WHERE NUNOTA = 400"), 15);
}

DV_DB_TEST_SUITE_POSTGRES(CommissionsGoalsE2EDuasEstacoes);

}  // namespace comissoes_test
