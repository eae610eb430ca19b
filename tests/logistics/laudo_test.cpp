// The analysis reports of stored grain: results with their standard and
// discount, the weight to discount, the release of an out-of-standard
// quantity, the return note of a rejected one, the transgenic service note,
// the approval rules, the discount formulas and the seed-lot checks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "base/servicos/IDmNumeracao.h"
#include "logistics/storage/forms/frmLaudoAnalise.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "logistics/storage/dmArmAval.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"
#include "tests/logistics/LaudoTest.h"

namespace laudo_test {

num::Decimal D(const char* t) { return *NumeroResultado(QString::fromLatin1(t)); }

QString Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

class StorageLaudoE2E : public LaudoTest {};

// 10,000 kg with UMIDADE 16 (2 %) and IMPUREZA 3 (1 %): 300 simple, 298
// cascading; 500 kg out of standard asks event 38 once; the note misses its
// release until the liberator decides; a rejection returns the 500 kg; the
// transgenic finding makes the analysis service note, confirmed.
TEST_P(StorageLaudoE2E, ResultadosDescontosLiberacaoDevolucaoETransgenico) {
  ParamInteiro(QStringLiteral("NOTAMODTRANSG"), 500);
  Motor();
  // The results typed in the window, as its grid types them.
  TfrmLaudoAnalise janela(nullptr, false);
  janela.edtNota->setText(QStringLiteral("100"));
  janela.btnAplicarClick();
  janela.NovoLaudo();
  const qint64 nuCll = janela.NuCllAtual();
  ASSERT_GT(nuCll, 0);
  for (const auto& [clc, v] : {std::pair{1, 16}, {2, 3}, {3, 500}, {4, -500}, {5, 1}}) {
    ASSERT_TRUE(janela.queTGACLR->Locate(QStringLiteral("CODCLC"), {clc}));
    janela.queTGACLR->Edit();
    janela.queTGACLR->FieldByName(QStringLiteral("RESULTADO")).SetAsFloat(v);
    janela.queTGACLR->Post();
    QApplication::processEvents();
  }
  EXPECT_EQ(Texto(QStringLiteral("SELECT CAST(CODCLT AS VARCHAR(5)) FROM TGACLR WHERE CODCLC = 1")), QStringLiteral("2"));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT DESCONTAR FROM TGACLR WHERE CODCLC = 1")), 2);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT DESCONTAR FROM TGACLR WHERE CODCLC = 2")), 1);
  // The report takes the standard of highest rank among its results.
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODCLT FROM TGACLL WHERE NUCLL = %1").arg(nuCll)).toInt(), 2);

  EXPECT_EQ(Laudo().PesoDescontar(100, num::Decimal::Inteiro(10000)), num::Decimal::Inteiro(300));
  Laudo().DescontoCascata = true;
  EXPECT_EQ(Laudo().PesoDescontar(100, num::Decimal::Inteiro(10000)), num::Decimal::Inteiro(298));
  Laudo().DescontoCascata = false;

  ui::ScopedScript roteiro;
  // Confirmed, the report waits for the release it asked.
  EXPECT_EQ(Mensagem([&] { Laudo().ConfirmaLaudo(nuCll); }), QStringLiteral("Existe liberação de laudo pendente."));
  EXPECT_EQ(SolicitacaoLaudoTeste::vezes, 1);
  EXPECT_TRUE(roteiro.script.Texts().join(QLatin1Char('|')).contains(
      QStringLiteral("Aguardando Liberação de Características de Análises de Laudo.")));
  EXPECT_EQ(Texto(QStringLiteral("SELECT STATUS FROM TGACLL WHERE NUCLL = %1").arg(nuCll)), QStringLiteral("L"));
  EXPECT_EQ(Texto(QStringLiteral("SELECT OBSERVACAO FROM TSILIB WHERE EVENTO = 38")), QStringLiteral("500 - ARDIDOS"));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRATUAL FROM TSILIB WHERE EVENTO = 38 AND SEQUENCIA = 1 AND NUCHAVE = 100")),
                   500);
  EXPECT_TRUE(Laudo().ExigeLiberacao(100));
  EXPECT_TRUE(Laudo().FaltaLiberacao(100));
  EXPECT_EQ(Mensagem([&] { Laudo().GeraDevolucaoLaudo(100); }), QStringLiteral("Existe liberação de laudo pendente."));
  // Released: nothing is missing and the reports are approved.
  Exec(QStringLiteral("UPDATE TSILIB SET DHLIB = CURRENT_TIMESTAMP, VLRLIBERADO = 500, CODUSULIB = 1"));
  EXPECT_FALSE(Laudo().FaltaLiberacao(100));
  EXPECT_TRUE(Laudo().LaudosAprovados(100));
  EXPECT_EQ(Laudo().GeraDevolucaoLaudo(100), 0);
  // Too little released.
  Exec(QStringLiteral("UPDATE TSILIB SET VLRLIBERADO = 400"));
  EXPECT_TRUE(Laudo().FaltaLiberacao(100));
  EXPECT_EQ(Mensagem([&] { Laudo().LaudosAprovados(100); }),
            QStringLiteral("Produto [ 7 ] está com uma liberação insuficiente."));
  // Rejected: the 500 kg go back in a return note linked to the item.
  Exec(QStringLiteral("UPDATE TSILIB SET REPROVADO = 'S', VLRLIBERADO = 0"));
  EXPECT_TRUE(Laudo().FaltaLiberacao(100));
  EXPECT_TRUE(Laudo().LaudosAprovados(100));
  qint64 devolucao = 0;
  dm->dba.InOwnTransaction([&] { devolucao = Laudo().GeraDevolucaoLaudo(100); });
  ASSERT_GT(devolucao, 0);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDCONFERIDA FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 1")), 9500);
  EXPECT_EQ(Texto(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = %1").arg(devolucao)), QStringLiteral("E"));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA = %1 AND CODPROD = 7").arg(devolucao)),
                   500);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTA = %1 AND NUNOTAORIG = 100"
                                      " AND SEQUENCIAORIG = 1")
                           .arg(devolucao)),
                   500);
  EXPECT_TRUE(roteiro.script.Texts().join(QLatin1Char('|')).contains(
      QStringLiteral("gerou a \"Nota de Devolução\" com número único igual a %1").arg(devolucao)));

  // The transgenic finding: the item's group and the service note of the
  // model, confirmed by the note engine.
  EXPECT_EQ(Valor(QStringLiteral("SELECT GRUPOTRANSG FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 1")).toInt(), 1);
  const qint64 servico =
      Valor(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE CODTIPOPER = 60 AND NUNOTA <> 500")).toLongLong();
  ASSERT_GT(servico, 0);
  EXPECT_EQ(Texto(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(servico)), QStringLiteral("L"));
  EXPECT_GT(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(servico)).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODPROD FROM TGFITE WHERE NUNOTA = %1").arg(servico)).toInt(), 90);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODPARC FROM TGFCAB WHERE NUNOTA = %1").arg(servico)).toInt(), 5);
  // The weights of the weighing go on the note's latest report.
  Laudo().GravaPesosClassificacao(100, 77, num::Decimal::Inteiro(30000), num::Decimal::Inteiro(20000));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT PESOBRUTO FROM TGACLL WHERE NUCLL = %1").arg(nuCll)), 30000);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOTAROMANEIO FROM TGACLL WHERE NUCLL = %1").arg(nuCll)).toInt(), 77);
}

// An item already declared transgenic gets no second service note; a
// confirmed report cannot be confirmed again.
TEST_P(StorageLaudoE2E, TransgenicoJaDeclaradoEConfirmacaoRepetida) {
  ParamInteiro(QStringLiteral("NOTAMODTRANSG"), 500);
  Exec(QStringLiteral("UPDATE TGFITE SET GRUPOTRANSG = 2 WHERE NUNOTA = 100 AND SEQUENCIA = 1"));
  const qint64 nuCll = Resultados({{1, "10"}, {2, "0.5"}, {4, "0"}, {5, "1"}});
  Laudo().ConfirmaLaudo(nuCll);
  EXPECT_EQ(Valor(QStringLiteral("SELECT GRUPOTRANSG FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 1")).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 60")).toInt(), 1);
  EXPECT_EQ(Texto(QStringLiteral("SELECT APROVADO FROM TGACLL WHERE NUCLL = %1").arg(nuCll)), QStringLiteral("S"));
  EXPECT_EQ(SolicitacaoLaudoTeste::vezes, 0);
  EXPECT_EQ(Mensagem([&] { Laudo().ConfirmaLaudo(nuCll); }), QStringLiteral("Este Laudo já está confirmado."));
}

// The transgenic service's model must be a sale that moves no stock, makes
// revenue and provisions nothing: each refusal in its order.
TEST_P(StorageLaudoE2E, ModeloDoServicoTransgenico) {
  ParamInteiro(QStringLiteral("NOTAMODTRANSG"), 500);
  const qint64 nuCll = Resultados({{1, "10"}, {2, "0.5"}, {4, "0"}, {5, "1"}});
  const struct {
    const char* mudanca;
    const char* mensagem;
  } casos[] = {
      {"TIPMOV = 'C'", "O modelo p/geração de Serv.Anál.Transg.não está com TOP do tipo Venda."},
      {"ATUALEST = 'B'", "A TOP do modelo p/geração de Serv.Anál.Transg.não deve atualizar estoque."},
      {"ATUALFIN = 0", "A TOP do modelo p/geração de Serv.Anál.Transg.deve atualizar Receita."},
      {"TIPATUALFIN = 'P'", "A TOP do modelo p/geração de Serv.Anál.Transg.não deve provisionar financeiro."},
  };
  for (const auto& c : casos) {
    Exec(QStringLiteral("UPDATE TGFTOP SET TIPMOV = 'V', ATUALEST = 'N', ATUALFIN = 1, TIPATUALFIN = 'N' WHERE CODTIPOPER = 60"));
    Exec(QStringLiteral("UPDATE TGFTOP SET %1 WHERE CODTIPOPER = 60").arg(QLatin1String(c.mudanca)));
    EXPECT_EQ(Mensagem([&] { Laudo().ConfirmaLaudo(nuCll); }), QString::fromUtf8(c.mensagem)) << c.mudanca;
    // The refusal leaves the report open and the item undeclared.
    EXPECT_EQ(Texto(QStringLiteral("SELECT STATUS FROM TGACLL WHERE NUCLL = %1").arg(nuCll)), QStringLiteral("A"));
    EXPECT_TRUE(Valor(QStringLiteral("SELECT GRUPOTRANSG FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 1")).isNull());
  }
}

// The release asked at confirmation: one characteristic asks it, the
// out-of-standard shares are typed negative and add up to it; the check of
// every result comes first.
TEST_P(StorageLaudoE2E, RecusasDaSolicitacaoDeLiberacao) {
  const struct {
    std::initializer_list<std::pair<int, const char*>> valores;
    const char* mensagem;
  } casos[] = {
      {{{1, "10"}, {2, "0.5"}, {3, "500"}, {4, "-500"}}, "Todas as características devem ter resultados."},
      {{{1, "10"}, {2, "0.5"}, {3, "500"}, {4, "0"}, {5, "0"}},
       "Não foi digitado os valores negativos para as características fora dos padrões."},
      {{{1, "10"}, {2, "0.5"}, {3, "500"}, {4, "-499.9994"}, {5, "0"}},
       "Soma dos valores desaprovados nas características não confere com o valor total informado."},
  };
  for (const auto& c : casos) {
    const qint64 nuCll = Laudo().NovoLaudo(100, 1);
    for (const auto& [clc, v] : c.valores) Laudo().GravaResultado(nuCll, clc, NumeroResultado(QString::fromLatin1(v)));
    EXPECT_EQ(Mensagem([&] { Laudo().ConfirmaLaudo(nuCll); }), QString::fromUtf8(c.mensagem));
    EXPECT_EQ(Texto(QStringLiteral("SELECT STATUS FROM TGACLL WHERE NUCLL = %1").arg(nuCll)), QStringLiteral("A"));
  }
  EXPECT_EQ(SolicitacaoLaudoTeste::vezes, 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB")).toInt(), 0);
  // 499.99996 rounds to 500 at four places: asked.
  const qint64 nuCll = Resultados({{1, "10"}, {2, "0.5"}, {3, "500"}, {4, "-499.99996"}, {5, "0"}});
  ui::ScopedScript roteiro;
  EXPECT_EQ(Mensagem([&] { Laudo().ConfirmaLaudo(nuCll); }), QStringLiteral("Existe liberação de laudo pendente."));
  EXPECT_EQ(SolicitacaoLaudoTeste::vezes, 1);
}

// Approval of a report against the limit rows of its results' standards
// (the limits changed after typing, or a standard without a row).
TEST_P(StorageLaudoE2E, AprovacaoPelosLimites) {
  const struct {
    const char* caso;
    std::initializer_list<std::pair<int, const char*>> valores;
    const char* ajuste;
    bool aprovado;
  } casos[] = {
      {"iguais aos limites", {{1, "14"}, {2, "0"}}, nullptr, true},
      {"limites abertos", {{3, "99999"}, {4, "-7"}}, nullptr, true},
      {"minimo acima", {{1, "16"}}, "UPDATE TGACLI SET MINIMO = 17 WHERE CODCLT = 2 AND CODCLC = 1", false},
      {"maximo abaixo", {{1, "16"}}, "UPDATE TGACLI SET MAXIMO = 15 WHERE CODCLT = 2 AND CODCLC = 1", false},
      {"sem linha de limite", {{3, "5"}}, "UPDATE TGACLR SET CODCLT = 2 WHERE CODCLC = 3", false},
      {"sem resultados", {}, nullptr, false},
  };
  for (const auto& c : casos) {
    Exec(QStringLiteral("UPDATE TGACLI SET MINIMO = 14.01, MAXIMO = 20 WHERE CODCLT = 2 AND CODCLC = 1"));
    const qint64 nuCll = Laudo().NovoLaudo(100, 1);
    for (const auto& [clc, v] : c.valores) Laudo().GravaResultado(nuCll, clc, NumeroResultado(QString::fromLatin1(v)));
    // Only the results with a value count: the empty rows go.
    Exec(QStringLiteral("DELETE FROM TGACLR WHERE NUCLL = %1 AND RESULTADO IS NULL").arg(nuCll));
    if (c.ajuste) Exec(QString::fromLatin1(c.ajuste));
    EXPECT_EQ(Laudo().LaudoAprovado(nuCll), c.aprovado) << c.caso;
    EXPECT_EQ(Texto(QStringLiteral("SELECT APROVADO FROM TGACLL WHERE NUCLL = %1").arg(nuCll)),
              QLatin1String(c.aprovado ? "S" : "N"))
        << c.caso;
  }
  EXPECT_EQ(Mensagem([&] { Laudo().LaudoAprovado(999); }), QStringLiteral("Laudo não encontrado."));
}

// A result that fits no limit row: standard 0, discount 0; a parent
// characteristic is the sum of its linked ones; a confirmed note refuses
// new reports unless CONFSEMLAUDO.
TEST_P(StorageLaudoE2E, PadraoDosResultadosEVinculadas) {
  const qint64 nuCll = Resultados({{1, "30"}});
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODCLT FROM TGACLR WHERE NUCLL = %1 AND CODCLC = 1").arg(nuCll)).toInt(), 0);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT DESCONTAR FROM TGACLR WHERE NUCLL = %1 AND CODCLC = 1").arg(nuCll)), 0);
  // IMPUREZA becomes the sum of ARDIDOS and TRANSGENICO.
  Exec(QStringLiteral("UPDATE TGACLC SET CODVINC = 2 WHERE CODCLC IN (4, 5)"));
  Laudo().GravaResultado(nuCll, 4, D("1.5"));
  Laudo().GravaResultado(nuCll, 5, D("1"));
  EXPECT_EQ(NumeroResultado(Valor(QStringLiteral("SELECT RESULTADO FROM TGACLR WHERE NUCLL = %1 AND CODCLC = 2").arg(nuCll))),
            D("2.5"));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT DESCONTAR FROM TGACLR WHERE NUCLL = %1 AND CODCLC = 2").arg(nuCll)), 1);
  // The weight discount counts the parent once, not its linked rows.
  Exec(QStringLiteral("UPDATE TGACLR SET DESCONTAR = 5, CODCLT = 1 WHERE NUCLL = %1 AND CODCLC IN (4, 5)").arg(nuCll));
  EXPECT_EQ(Laudo().PesoDescontar(100, num::Decimal::Inteiro(10000)), num::Decimal::Inteiro(100));
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 100"));
  EXPECT_EQ(Mensagem([&] { Laudo().NovoLaudo(100, 1); }), QStringLiteral("Não é permitido alterar Laudo de nota confirmada."));
  EXPECT_EQ(Mensagem([&] { Laudo().GravaResultado(nuCll, 1, D("1")); }),
            QStringLiteral("Não é permitido alterar Laudo de nota confirmada."));
  ParamLogico(QStringLiteral("CONFSEMLAUDO"), "S");
  laudo_.reset();
  EXPECT_GT(Laudo().NovoLaudo(100, 1), nuCll);
}

// CONFSEMLAUDO: without it an item with no confirmed report is refused by
// name; with it a note without reports passes and one with a report is
// still checked.
TEST_P(StorageLaudoE2E, ConfirmacaoSemLaudo) {
  EXPECT_EQ(Mensagem([&] { Laudo().LaudosAprovados(100); }),
            QStringLiteral("Produto [ 7 ] não tem um laudo ou o laudo não está confirmado."));
  EXPECT_EQ(Mensagem([&] { Laudo().FaltaLiberacao(100); }),
            QStringLiteral("Produto [ 7 ] não tem um laudo ou o laudo não está confirmado."));
  ParamLogico(QStringLiteral("CONFSEMLAUDO"), "S");
  laudo_.reset();
  EXPECT_TRUE(Laudo().LaudosAprovados(100));
  EXPECT_FALSE(Laudo().ExigeLiberacao(100));
  EXPECT_FALSE(Laudo().FaltaLiberacao(100));
  // Every result outside the limits: no standard, not positive.
  const qint64 nuCll = Resultados({{1, "25"}, {2, "9"}, {4, "5"}, {5, "9"}});
  EXPECT_EQ(Mensagem([&] { Laudo().ConfirmaLaudo(nuCll); }), QStringLiteral("O último Laudo informado não está positivo."));
  EXPECT_FALSE(Laudo().LaudosAprovados(100));
  // Approved by hand: stamped with the user and the time.
  Laudo().AprovaLaudo(nuCll);
  EXPECT_TRUE(Laudo().LaudosAprovados(100));
  EXPECT_FALSE(Valor(QStringLiteral("SELECT DHAPROV FROM TGACLL WHERE NUCLL = %1").arg(nuCll)).isNull());
  EXPECT_EQ(Mensagem([&] { Laudo().AprovaLaudo(nuCll); }), QStringLiteral("Este Laudo já está aprovado."));
  // A note without an item that takes a report.
  Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 1"));
  ParamLogico(QStringLiteral("CONFSEMLAUDO"), "N");
  laudo_.reset();
  EXPECT_FALSE(Laudo().LaudosAprovados(100));
  EXPECT_FALSE(Laudo().FaltaLiberacao(100));
}

// Manual approval: only the last report, confirmed.
TEST_P(StorageLaudoE2E, AprovacaoManual) {
  const qint64 primeiro = Resultados({{1, "16"}});
  const qint64 segundo = Resultados({{1, "16"}});
  EXPECT_EQ(Mensagem([&] { Laudo().AprovaLaudo(primeiro); }), QStringLiteral("Somente o último Laudo pode ser aprovado."));
  EXPECT_EQ(Mensagem([&] { Laudo().AprovaLaudo(segundo); }), QStringLiteral("Confirme o Laudo primeiro."));
  EXPECT_EQ(Texto(QStringLiteral("SELECT APROVADO FROM TGACLL WHERE NUCLL = %1").arg(segundo)), QStringLiteral("N"));
}

// Discount formulas of the limit rows.
TEST_P(StorageLaudoE2E, FormulaDeDesconto) {
  TdmArmAval aval(*dm);
  aval.RegistraDatasets();
  aval.IniciaVariaveis();
  aval.DefineVariavel(QStringLiteral("RESULTADO"), 1.5);
  const struct {
    const char* formula;
    double valor;
  } casos[] = {{"RESULTADO * 2", 3}, {"resultado\r\n * 2 &", 3}, {"'12.5'", 12.5}, {"PESOBRUTO + 1", 1}};
  for (const auto& c : casos) EXPECT_DOUBLE_EQ(aval.AvaliaFormula(QString::fromLatin1(c.formula)), c.valor) << c.formula;
  EXPECT_DOUBLE_EQ(aval.AvaliaFormula(QString()), 0);
  EXPECT_EQ(Mensagem([&] { aval.AvaliaFormula(QStringLiteral("RESULTADO +")); }).left(40),
            QStringLiteral("Erro na avaliação da fórmula:\nRESULTADO +\n\n").left(40));
  EXPECT_TRUE(Mensagem([&] { aval.AvaliaFormula(QStringLiteral("'ABC'")); })
                  .startsWith(QStringLiteral("Erro na avaliação da fórmula:\n'ABC'\n\n")));
  EXPECT_TRUE(Mensagem([&] { aval.AvaliaFormula(QStringLiteral("NADA(1)")); })
                  .startsWith(QStringLiteral("Erro na avaliação da fórmula:\nNADA(1)\n\n")));

  // Through a result: the limit's formula over the report's other
  // discounts and the weights; a missing limit row keeps 0.
  Exec(QStringLiteral("UPDATE TGACLI SET FORMULADESC = 'RESULTADO * 2 + QUEDESCONTAR.TOTAL + PESOLIQ / 1000'"
                      " WHERE CODCLT = 2 AND CODCLC = 2"));
  const qint64 nuCll = Resultados({{1, "16"}});
  Exec(QStringLiteral("UPDATE TGACLL SET PESOBRUTO = 10000, TARA = 12000 WHERE NUCLL = %1").arg(nuCll));
  Laudo().GravaResultado(nuCll, 2, D("1.5"));
  // 1.5 * 2 + 2 (UMIDADE) + 2000 / 1000
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT DESCONTAR FROM TGACLR WHERE NUCLL = %1 AND CODCLC = 2").arg(nuCll)), 7);
  EXPECT_DOUBLE_EQ(aval.CalculaFormulaDesconto(nuCll, 1, 3, QStringLiteral("99")), 99);
  EXPECT_DOUBLE_EQ(aval.CalculaFormulaDesconto(nuCll, 2, 3, QStringLiteral("99")), 0);
  // The lab-result table of the note's contract.
  Exec(QStringLiteral("UPDATE TGACLI SET FORMULADESC = 'PesoDescontar' WHERE CODCLT = 2 AND CODCLC = 2"));
  Insere(QStringLiteral("TCSCON"), {{"NUMCONTRATO", 9}, {"CODSAF", 1}, {"CODTDC", 3}});
  Exec(QStringLiteral("UPDATE TGFCAB SET NUMCONTRATO = 9 WHERE NUNOTA = 100"));
  Insere(QStringLiteral("TGARDC"), {{"CODTDC", 3}, {"VLROBTIDO", 2}, {"DESCONTAR", 0.8}});
  Laudo().GravaResultado(nuCll, 2, D("1.5"));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT DESCONTAR FROM TGACLR WHERE NUCLL = %1 AND CODCLC = 2").arg(nuCll)), 0.8);
  EXPECT_EQ(TdmLaudoArmazem::PreparaFormulaPesoDescontar(QStringLiteral("PesoDescontar * 2"), 3, D("1.5")),
            QStringLiteral("PesoDescontar(3,1.5) * 2"));
}

// Seed lots: conformity of the field reports and purity and germination of
// a weighing note.
TEST_P(StorageLaudoE2E, LotesDeSementes) {
  EXPECT_FALSE(Laudo().LaudoItemConforme(100, -1));
  auto lote = [this](qint64 nota, int seq, int nuLaudo, const char* tipo, const char* status, double pureza, double germ) {
    Insere(QStringLiteral("TGFLSE"), {{"NUNOTA", nota}, {"SEQUENCIA", seq}, {"NULAUDO", nuLaudo}, {"TIPO", tipo},
                                      {"STATUS", status}, {"PERCPUREZA", pureza}, {"PERCGERMIN", germ}});
  };
  lote(100, 1, 1, "C", "S", 98, 90);
  EXPECT_TRUE(Laudo().LaudoItemConforme(100, -1));
  lote(100, 2, 2, "C", "N", 90, 80);
  EXPECT_FALSE(Laudo().LaudoItemConforme(100, -1));
  EXPECT_TRUE(Laudo().LaudoItemConforme(100, 1));
  // Weighing note 200 item 1 comes from note 100 item 1.
  Nota(200, 30, QStringLiteral("C"));
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 200}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 100}, {"SEQUENCIAORIG", 1},
                                    {"QTDATENDIDA", 1}, {"STATUSNOTA", "L"}});
  double pureza = 0, germinacao = 0;
  EXPECT_EQ(Mensagem([&] { Laudo().PurezaGerminacao(200, pureza, germinacao); }),
            QStringLiteral("Não encontrado laudo INTERNO conforme para o romaneio 200"));
  lote(200, 1, 3, "I", "S", 96, 86);
  Laudo().PurezaGerminacao(200, pureza, germinacao);
  EXPECT_DOUBLE_EQ(pureza, 97);
  EXPECT_DOUBLE_EQ(germinacao, 88);
  lote(200, 1, 4, "P", "S", 99.5, 95);
  Laudo().PurezaGerminacao(200, pureza, germinacao);
  EXPECT_DOUBLE_EQ(pureza, 99.5);
  EXPECT_EQ(Mensagem([&] { Laudo().PurezaGerminacao(300, pureza, germinacao); }),
            QStringLiteral("Não encontrado laudos para o romaneio 300"));
}

DV_DB_TEST_SUITE(StorageLaudoE2E);

// ---- pure rules ---------------------------------------------------------------------------

TEST(StorageLaudoRegras, CodigoGrupoGrau1) {
  EXPECT_EQ(CodigoGrupoGrau1(QStringLiteral("01.02.003"), 6), 10000);
  EXPECT_EQ(CodigoGrupoGrau1(QStringLiteral("7"), 6), 700000);
  EXPECT_EQ(CodigoGrupoGrau1(QStringLiteral("12.3"), 4), 1200);
}

TEST(StorageLaudoRegras, ValidadePeloPrazo) {
  const struct {
    QDate conclusao;
    int prazo;
    QDate validade;
  } casos[] = {
      {{2024, 1, 31}, 1, {2024, 2, 29}},   // leap year
      {{2023, 1, 15}, 1, {2023, 2, 28}},
      {{2024, 8, 31}, 6, {2025, 2, 28}},
      {{2024, 12, 1}, 0, {2024, 12, 31}},
      {{2024, 11, 30}, 3, {2025, 2, 28}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(os::ToQDate(ValidadeLaudo(os::FromQDate(c.conclusao), c.prazo)), c.validade)
        << c.conclusao.toString(Qt::ISODate).toStdString();
}

TEST(StorageLaudoRegras, PesosDoLaudoImpresso) {
  const num::Decimal b = num::Decimal::Inteiro(30000), t = num::Decimal::Inteiro(10000);
  EXPECT_EQ(PesoSemImpureza(b, t, D("2")), num::Decimal::Inteiro(19600));
  // Without an impurity discount the net weight itself.
  EXPECT_EQ(PesoSemImpureza(b, t, std::nullopt), num::Decimal::Inteiro(20000));
  EXPECT_EQ(PesoSemImpureza(b, t, num::Decimal()), num::Decimal::Inteiro(20000));
  EXPECT_EQ(PesoKGResultado(b, t, D("3"), false, D("2")), num::Decimal::Inteiro(588));
  EXPECT_EQ(PesoKGResultado(b, t, D("2"), true, D("2")), num::Decimal::Inteiro(400));
  EXPECT_EQ(PesoKGResultado(t, b, D("3"), false, D("2")), num::Decimal());
}

}  // namespace laudo_test
