// The load-order freight: route and distances, the vehicle formula,
// apportionment over the notes, the load order's mark, and the events the
// formulas reach.
#include <gtest/gtest.h>

#include "base/conversoes.h"
#include "base/servicos/IFrmConhecFrete.h"
#include "logistics/freight/custoFrete.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/expr/Avaliador.h"
#include "tests/logistics/FreteTest.h"

namespace frete_test {

class FreightE2E : public FreteTest {};

TEST_P(FreightE2E, CargaDeTresNotasPelaFormulaDaDistancia) {
  Frete().CalculaFreteNota(102, 0, 1);
  // 10 + 20.02 + 0 (same city) + 30 back = 60.02 km; half of it is 30.01.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT KMFIN FROM TGFORD WHERE ORDEMCARGA = 900")), 1060.02);
  EXPECT_EQ(Txt(QStringLiteral("SELECT ROTEIRO FROM TGFORD WHERE ORDEMCARGA = 900")),
            QStringLiteral("ORIGEM, CAMPINAS, SANTOS"));
  EXPECT_EQ(Txt(QStringLiteral("SELECT FRETECALC FROM TGFORD WHERE ORDEMCARGA = 900")), QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFORD WHERE ORDEMCARGA = 900")), 30.01);
  const QList<QVariantMap> l = conv::Linhas(
      dm->dba, QStringLiteral("SELECT NUNOTA, VLRFRETE, VLRFRETECPL, TIPFRETE FROM TGFCAB ORDER BY NUNOTA"));
  ASSERT_EQ(l.size(), 3);
  const double frete[] = {10.01, 10.00, 10.00}, complemento[] = {0, 10.00, 10.00};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(conv::Numero(l[i], "VLRFRETE"), frete[i]) << i;
    // The previous note's share, the residue given once.
    EXPECT_DOUBLE_EQ(conv::Numero(l[i], "VLRFRETECPL"), complemento[i]) << i;
    EXPECT_EQ(conv::Texto(l[i], "TIPFRETE"), QStringLiteral("N"));
  }
  // Every note whose freight changed had its taxes recomputed.
  EXPECT_EQ(MotorFreteTeste::recalculadas, (QList<qint64>{101, 102, 103}));
  // Computed once: a second run is refused and changes nothing.
  try {
    Frete().CalculaFreteNota(101, 0, 1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Frete já foi calculado para esta ordem de carga."));
  }
  // A user who may recalculate freight (letter U) computes it again, the
  // same shares, unless the note's freight titles were generated.
  struct Volta {
    TDmTSI* dm;
    ~Volta() { dm->RecalculaFrete = false; }
  } volta{dm.get()};
  dm->RecalculaFrete = true;
  Frete().CalculaFreteNota(101, 0, 1);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(VLRFRETE) FROM TGFCAB")), 30.01);
  Insere(QStringLiteral("TGFFRE"), {{"NUFRE", 1}, {"NUNOTA", 101}, {"NUFIN", 1}});
  try {
    Frete().CalculaFreteNota(101, 0, 1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              QString::fromUtf8("Frete não pode ser alterado, pois já foi gerado financeiro do frete desta nota/pedido."));
  }
}

// With RECALCCUSTOFRET the costs of the notes whose freight changed are
// computed again once the freight is written; only confirmed notes whose
// operation type prices its items have costs to compute.
TEST_P(FreightE2E, CustosDepoisDoFrete) {
  QList<QList<qint64>> chamadas;
  Frete().RecalculaCustos = [&](const QList<qint64>& notas) {
    // Called after the commit: another session sees the freight.
    EXPECT_FALSE(dm->dba.InTransaction());
    chamadas << notas;
  };
  Frete().RecalcCustoFrete = true;
  Frete().CalculaFreteNota(102, 0, 1);
  EXPECT_EQ(chamadas, (QList<QList<qint64>>{{101, 102, 103}}));
  chamadas.clear();
  Exec(QStringLiteral("UPDATE TGFORD SET FRETECALC = 'N'"));
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRFRETE = 0"));
  Frete().RecalcCustoFrete = false;
  Frete().CalculaFreteNota(102, 0, 1);
  EXPECT_TRUE(chamadas.isEmpty());

  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA IN (101, 102)"));
  for (const auto& [precifica, esperadas] : {std::pair{"S", QList<qint64>{101, 102}}, std::pair{"N", QList<qint64>{}},
                                            std::pair{"A", QList<qint64>{}}}) {
    Exec(QStringLiteral("UPDATE TGFTOP SET PRECIFICA = '%1'").arg(QLatin1String(precifica)));
    EXPECT_EQ(custoFrete::NotasComCusto(*dm, {101, 102, 103}), esperadas) << precifica;
  }
  // The real computation over notes without cost rows runs through.
  Exec(QStringLiteral("UPDATE TGFTOP SET PRECIFICA = 'S'"));
  EXPECT_NO_THROW(custoFrete::RecalculaCustos(*dm, {101, 102, 103}));
}

class FreteRota : public FreteTest {};

// Route and distance rules, one load order each.
TEST_P(FreteRota, RegrasDeDistancia) {
  struct Caso {
    const char* nome;
    std::function<void(FreteRota&)> prepara;
    double km;
    const char* rota;
  } casos[] = {
      {"par de parceiros vale mais que o de cidades",
       [](FreteRota& t) {
         t.Exec(QStringLiteral("UPDATE TSIFOR SET TIPDIST = 'A'"));
         t.Distancia(10, 21, 0, 0, 50);
       },
       1100.02, "ORIGEM, CAMPINAS, SANTOS"},
      {"retorno lido no sentido inverso",
       [](FreteRota& t) {
         t.Exec(QStringLiteral("DELETE FROM TSIDIS WHERE CODCIDORIG = 3"));
         t.Distancia(0, 0, 1, 3, 40);
       },
       1070.02, "ORIGEM, CAMPINAS, SANTOS"},
      {"rateio absoluto não conta quilômetros",
       [](FreteRota& t) { t.Exec(QStringLiteral("UPDATE TGFORD SET RATABSPESOVLR = 'S'")); }, 1000,
       "ORIGEM, CAMPINAS, SANTOS"},
      {"rota da ordem nos tipos 4 e 5",
       [](FreteRota& t) {
         t.Insere(QStringLiteral("TGFROT"), {{"CODROTA", 3}, {"DISTANCIA", 77}});
         t.Exec(QStringLiteral("UPDATE TGFORD SET TIPCALCFRETE = 4, CODROTA = 3"));
       },
       1077, "ORIGEM, CAMPINAS, SANTOS"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    c.prepara(*this);
    frete_.reset();
    Frete().CalculaFrete(101, 0, 1);
    EXPECT_NEAR(Num(QStringLiteral("SELECT KMFIN FROM TGFORD WHERE ORDEMCARGA = 900")), c.km, 1e-9);
    EXPECT_EQ(Txt(QStringLiteral("SELECT ROTEIRO FROM TGFORD WHERE ORDEMCARGA = 900")), QString::fromUtf8(c.rota));
    // Back to the fixture's state for the next case.
    Exec(QStringLiteral("UPDATE TGFORD SET FRETECALC = 'N', KMFIN = 0, ROTEIRO = NULL, RATABSPESOVLR = 'N', "
                        "TIPCALCFRETE = 0, CODROTA = NULL, VLRFRETE = 0"));
    Exec(QStringLiteral("UPDATE TGFCAB SET VLRFRETE = 0, VLRFRETECPL = 0"));
    Exec(QStringLiteral("UPDATE TSIFOR SET TIPDIST = 'C'"));
  }
}

TEST_P(FreteRota, DistanciaQueFaltaPedidaAoUsuario) {
  Exec(QStringLiteral("DELETE FROM TSIDIS WHERE CODCIDORIG = 2"));
  // Cancelled: nothing changed.
  try {
    Frete().CalculaFrete(101, 0, 1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("O frete não será calculado por falta de cadastro de distância!"));
  }
  EXPECT_EQ(PedeDistanciaTeste::vezes, 1);
  EXPECT_EQ(Txt(QStringLiteral("SELECT FRETECALC FROM TGFORD WHERE ORDEMCARGA = 900")), QStringLiteral("N"));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT KMFIN FROM TGFORD WHERE ORDEMCARGA = 900")), 0);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(VLRFRETE) FROM TGFCAB")), 0);
  // Registered by the assistant (a city pair): the lookup finds it.
  PedeDistanciaTeste::distancia = 20.02;
  Frete().CalculaFrete(101, 0, 1);
  EXPECT_EQ(PedeDistanciaTeste::vezes, 2);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT KMFIN FROM TGFORD WHERE ORDEMCARGA = 900")), 1060.02);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIDIS WHERE CODPARCORIG = 0 AND CODCIDORIG = 2 AND "
                                 "CODCIDDEST = 3")).toLongLong(), 1);
}

class FreteRecusas : public FreteTest {};

// Refusals leave the notes and the load order as they were.
TEST_P(FreteRecusas, NadaMudaNaRecusa) {
  struct Caso {
    const char* nome;
    const char* prepara;
    const char* mensagem;
  } casos[] = {
      {"tipo 8", "UPDATE TGFORD SET TIPCALCFRETE = 8",
       "Não é permitido calcular frete do tipo \"Valor Fixo Mensal Tabela\" nesta opção."},
      {"frete na nota", "UPDATE TGFCAB SET VLRFRETE = 5 WHERE NUNOTA = 101", "Frete já foi calculado para esta nota/pedido."},
      {"sem origem", "UPDATE TGFORD SET CODPARCORIG = 0",
       "O parceiro p/origem da rota não foi informado na ordem de carga."},
      {"sem peso", "UPDATE TGFPRO SET PESOBRUTO = 0", "Não há peso nem valor nas notas para ratear o frete."},
      {"frete incluso", "UPDATE TGFCAB SET TIPFRETE = 'S', VLRFRETE = 3 WHERE NUNOTA = 103",
       "Esta nota/pedido tem frete incluso, tem que ser alterada na central."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QString::fromUtf8(c.prepara));
    try {
      Frete().CalculaFrete(101, 0, 1);
      ADD_FAILURE() << "not refused";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensagem));
    }
    EXPECT_EQ(Txt(QStringLiteral("SELECT FRETECALC FROM TGFORD WHERE ORDEMCARGA = 900")), QStringLiteral("N"));
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT KMFIN FROM TGFORD WHERE ORDEMCARGA = 900")), 0);
    EXPECT_TRUE(Valor(QStringLiteral("SELECT ROTEIRO FROM TGFORD WHERE ORDEMCARGA = 900")).isNull());
    Exec(QStringLiteral("UPDATE TGFORD SET TIPCALCFRETE = 0, CODPARCORIG = 10"));
    Exec(QStringLiteral("UPDATE TGFCAB SET VLRFRETE = 0, TIPFRETE = 'N'"));
    Exec(QStringLiteral("UPDATE TGFPRO SET PESOBRUTO = 10"));
  }
  EXPECT_TRUE(MotorFreteTeste::recalculadas.isEmpty());
}

class FreteRateio : public FreteTest {};

TEST_P(FreteRateio, PorValorManualENotaSemCarga) {
  // Manual value of the load order apportioned by note value: 100 over
  // 100/200/100 -> 25/50/25.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 200 WHERE NUNOTA = 102"));
  Exec(QStringLiteral("UPDATE TGFORD SET TIPCALCFRETE = 6, VLRFRETE = 100, TIPDIST = 'N'"));
  Frete().CalculaFrete(101, 1, 3);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFCAB WHERE NUNOTA = 101")), 25);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFCAB WHERE NUNOTA = 102")), 50);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFCAB WHERE NUNOTA = 103")), 25);
  // Distance kind "N" of a manual load order counts no kilometres.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT KMFIN FROM TGFORD WHERE ORDEMCARGA = 900")), 1000);

  // A note without load order: origin the company, there and back.
  NotaDaCarga(200, 21, 0, 50, 2, 0);
  Frete().CalculaFrete(200, 0, 1);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFCAB WHERE NUNOTA = 200")), 10);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETECPL FROM TGFCAB WHERE NUNOTA = 200")), 0);
}

TEST_P(FreteRateio, PorFormulaDeCadaNota) {
  // Each note alone, there and back: 2 x 10 and twice 2 x 30 km; the trip's
  // 60.02 spread in those proportions, the cent left to the first largest.
  Exec(QStringLiteral("UPDATE TSIFOR SET FORMULA = 'DISTANCIA'"));
  Frete().CalculaFrete(101, 2, 1);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFCAB WHERE NUNOTA = 101")), 8.57);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFCAB WHERE NUNOTA = 102")), 25.73);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFCAB WHERE NUNOTA = 103")), 25.72);
  // The trip totals are back for the load order.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFORD WHERE ORDEMCARGA = 900")), 60.02);
}

class FreteEventos : public FreteTest {
 protected:
  // An event table as the simulation builds it.
  void Tabela(db::MemoryTable& t, const QList<QPair<int, QString>>& eventos) {
    t.setObjectName(QStringLiteral("Eventos"));
    t.FieldDefs = {{QStringLiteral("CODEVENTO"), db::FieldType::Integer},
                   {QStringLiteral("FORMULA"), db::FieldType::String, 200},
                   {QStringLiteral("VLRCALCULADO"), db::FieldType::Float},
                   {QStringLiteral("PESO"), db::FieldType::Float}};
    t.Open();
    for (const auto& [cod, formula] : eventos) {
      t.Append();
      t.FieldByName(QStringLiteral("CODEVENTO")).SetValue(cod);
      t.FieldByName(QStringLiteral("FORMULA")).SetValue(formula);
      t.FieldByName(QStringLiteral("VLRCALCULADO")).SetAsFloat(0);
      t.FieldByName(QStringLiteral("PESO")).SetAsFloat(4);
      t.Post();
    }
  }
  double Calculado(db::MemoryTable& t, int cod) {
    t.Locate(QStringLiteral("CODEVENTO"), {cod});
    return t.FieldByName(QStringLiteral("VLRCALCULADO")).AsFloat();
  }
};

TEST_P(FreteEventos, EventosDoVeiculoPelaValidadeDoMes) {
  // Valid from the 10th: used for a note of the 1st (the month's end is the
  // reference); the one of the next month is not.
  Insere(QStringLiteral("TGFEVEVEI"), {{"CODVEICULO", 7}, {"CODEVENTO", 1}, {"DTREF", Dt(2026, 12, 10)}, {"VALOR", 2}});
  Insere(QStringLiteral("TGFEVEVEI"), {{"CODVEICULO", 7}, {"CODEVENTO", 1}, {"DTREF", Dt(2027, 1, 1)}, {"VALOR", 9}});
  Insere(QStringLiteral("TGFEVEVEI"),
         {{"CODVEICULO", 7}, {"CODEVENTO", 2}, {"DTREF", Dt(2026, 1, 1)}, {"FORMULA", "OCEvento(1) * DISTANCIA"}});
  Exec(QStringLiteral("UPDATE TSIFOR SET FORMULA = 'OCEvento(2) + OCEvento(5)'"));
  Frete().CalculaFrete(101, 0, 1);
  // 2 x 60.02 + 0 (no event 5) = 120.04.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFORD WHERE ORDEMCARGA = 900")), 120.04);
}

TEST_P(FreteEventos, TotaisDoVeiculoNoMesDaNota) {
  // Another load order of the vehicle leaving in the note's month counts;
  // one of the month before does not.
  Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", 901}, {"CODVEICULO", 7}, {"KMINIC", 50},
                                    {"KMFIN", 150}, {"DTPREVSAIDA", DtHr(2026, 12, 20)}});
  Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", 902}, {"CODVEICULO", 7}, {"KMINIC", 0},
                                    {"KMFIN", 900}, {"DTPREVSAIDA", DtHr(2026, 11, 30)}});
  NotaDaCarga(301, 21, 1, 10, 1, 901);
  NotaDaCarga(302, 21, 1, 10, 1, 902);
  Exec(QStringLiteral("UPDATE TSIFOR SET FORMULA = 'TotaisVeiculo.KM + 0.5'"));
  Frete().CalculaFrete(101, 0, 1);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFORD WHERE ORDEMCARGA = 900")), 100.5);
}

TEST_P(FreteEventos, CicloDeEventosDoVeiculoRecusado) {
  Insere(QStringLiteral("TGFEVEVEI"),
         {{"CODVEICULO", 7}, {"CODEVENTO", 1}, {"DTREF", Dt(2026, 1, 1)}, {"FORMULA", "OCEvento(2) + 1"}});
  Insere(QStringLiteral("TGFEVEVEI"),
         {{"CODVEICULO", 7}, {"CODEVENTO", 2}, {"DTREF", Dt(2026, 1, 1)}, {"FORMULA", "OCEvento(1) + 1"}});
  Exec(QStringLiteral("UPDATE TSIFOR SET FORMULA = 'OCEvento(1)'"));
  try {
    Frete().CalculaFrete(101, 0, 1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8("Erro na avaliação da fórmula:\nOCEvento(1)\n\n")))
        << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(QString::fromUtf8("Referência circular no evento 1."))) << e.Message().toStdString();
  }
  EXPECT_EQ(Txt(QStringLiteral("SELECT FRETECALC FROM TGFORD WHERE ORDEMCARGA = 900")), QStringLiteral("N"));
}

TEST_P(FreteEventos, TabelaDeEventosComReferenciaAdiante) {
  db::MemoryTable t;
  // Event 1 refers to event 3 placed after it; 3 reads its own row's PESO.
  Tabela(t, {{1, QStringLiteral("CalcEvento(3) + 1")}, {2, QStringLiteral("CalcEvento(1) * 2")},
             {3, QStringLiteral("PESO * 10")}});
  Frete().CalculaEventos(t);
  EXPECT_DOUBLE_EQ(Calculado(t, 3), 40);
  EXPECT_DOUBLE_EQ(Calculado(t, 1), 41);
  EXPECT_DOUBLE_EQ(Calculado(t, 2), 82);

  db::MemoryTable ciclo;
  Tabela(ciclo, {{1, QStringLiteral("CalcEvento(2)")}, {2, QStringLiteral("CalcEvento(1)")}});
  try {
    Frete().CalculaEventos(ciclo);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QString::fromUtf8("Referência circular no evento 1."))) << e.Message().toStdString();
  }
  db::MemoryTable falta;
  Tabela(falta, {{1, QStringLiteral("CalcEvento(9)")}});
  try {
    Frete().CalculaEventos(falta);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QString::fromUtf8("Evento 9 informado na fórmula não encontrado.")))
        << e.Message().toStdString();
  }
  // The functions live as long as the module.
  EXPECT_NE(expr::Funcao(QStringLiteral("OCEvento")), nullptr);
  frete_.reset();
  EXPECT_EQ(expr::Funcao(QStringLiteral("CalcEvento")), nullptr);
}

DV_DB_TEST_SUITE(FreightE2E);
DV_DB_TEST_SUITE(FreteRota);
DV_DB_TEST_SUITE(FreteRecusas);
DV_DB_TEST_SUITE(FreteRateio);
DV_DB_TEST_SUITE(FreteEventos);

}  // namespace frete_test

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "logistics/freight/forms/filSimularCalcFrete.h"
#include "logistics/freight/forms/frmDistanciaOC.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Fotos.h"

namespace frete_test {

class FreteTelaDistancia : public FreteTest {
 protected:
  void TearDown() override {
    RegistroFilSimularCalcFrete::Registra({});
    RegistroFrmConhecFrete::Registra({});
    TfrmDistanciaOCDialogo::ExecutaModal = [](TfrmDistanciaOCDialogo& d) { return d.exec(); };
    FreteTest::TearDown();
  }
};

// The assistant the calculation opens for a missing city pair: the city
// registration straight away, a distance required, the row stored.
TEST_P(FreteTelaDistancia, AssistenteCadastraDistancia) {
  dvtest::PastaFotosGarantida pasta;
  Exec(QStringLiteral("DELETE FROM TSIDIS WHERE CODCIDORIG = 2"));
  RegistraJanelasFrete();
  QString recusa;
  TfrmDistanciaOCDialogo::ExecutaModal = [&](TfrmDistanciaOCDialogo& d) {
    EXPECT_EQ(d.pagDistancia->currentWidget(), d.tbsCadastro);
    EXPECT_TRUE(d.panParceiro->isHidden());
    {
      ui::ScopedScript s;
      d.btnOK->click();
      if (!s.script.shown.empty()) recusa = s.script.Last().text;
    }
    d.calDESCMAX->setText(QStringLiteral("20,02"));
    EXPECT_TRUE(dvtest::Foto(d, "frete_distancia.png"));
    d.btnOK->click();
    return d.result();
  };
  Frete().CalculaFrete(101, 0, 1);
  EXPECT_EQ(recusa, QString::fromUtf8("Distância deve ser informada."));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT KMFIN FROM TGFORD WHERE ORDEMCARGA = 900")), 1060.02);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIDIS WHERE CODPARCORIG = 0 AND CODPARCDEST = 0 AND "
                                 "CODCIDORIG = 2 AND CODCIDDEST = 3")).toLongLong(), 1);
}

DV_DB_TEST_SUITE(FreteTelaDistancia);

}  // namespace frete_test
