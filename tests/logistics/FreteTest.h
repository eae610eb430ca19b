/*
 * Sets up one load order with its notes, vehicle, freight formula and distances, so that freight
 * calculation can be tested without dialogs or real tax work. Frete() creates the calculation
 * module on first use. Two stubs are registered in SetUp: one records which notes were sent to tax
 * recomputation, the other answers requests for an unknown distance. Both keep their state in
 * static members, because the factories create the objects out of the test's reach, and SetUp
 * therefore resets that state for each test.
 */
#pragma once
// A load order of company 1 (origin partner 10 in city 1) with three sale
// notes of equal item weight to partners 21 (city 2), 22 and 23 (city 3),
// the vehicle 7 whose freight formula the test writes, and a distance
// register 1-2: 10, 2-3: 20.02, 3-1: 30 km (by city pair).
#include <memory>

#include "base/servicos/IDmNumeracao.h"
#include "logistics/freight/dmOrdemCargaFrete.h"
#include "tests/notes/MotorNotasTest.h"

// The note engine's tax recomputation, recorded.
class MotorFreteTeste : public TdmNumeracao {
 public:
  using TdmNumeracao::TdmNumeracao;
  static inline QList<qint64> recalculadas;
  // Records the note and computes nothing. The list keeps call order and repeats, so a note
  // recomputed twice appears twice.
  void CalculaICMS(qint64 nuNota, int) override { recalculadas << nuNota; }
};

// The distance assistant of the tests: registers the distance the test
// chose, or cancels.
class PedeDistanciaTeste : public TPedeDistancia {
 public:
  using TPedeDistancia::TPedeDistancia;
  // The test sets the distance to be answered; SetUp puts it back to 0, so a request is cancelled
  // unless the test says otherwise.
  static inline double distancia = 0;  // 0: cancelled
  static inline int vezes = 0;
  static inline TDmTSI* dm = nullptr;
  // The destination city comes before the origin city here, the reverse of the Distancia helper
  // below. Swapping them would register the distance for the opposite direction.
  bool PedeDistancia(qint64 po, qint64 pd, int cd, int co) override {
    // Counted before the cancel check, so cancelled requests count too.
    ++vezes;
    if (distancia == 0) return false;
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIDIS (CODPARCORIG, CODPARCDEST, CODCIDORIG, CODCIDDEST, DISTANCIA) "
                                   "VALUES (:PO, :PD, :CO, :CD, :D)"),
                    {{QStringLiteral("PO"), db::BoundValue{po}},
                     {QStringLiteral("PD"), db::BoundValue{pd}},
                     {QStringLiteral("CO"), db::BoundValue{co}},
                     {QStringLiteral("CD"), db::BoundValue{cd}},
                     {QStringLiteral("D"), db::BoundValue{distancia}}});
    return true;
  }
};

class FreteTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    // The row is replaced so that company 1 starts from partner 10 and city 1.
    Exec(QStringLiteral("DELETE FROM TSIEMP WHERE CODEMP = 1"));
    Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 1}, {"RAZAOSOCIAL", "EMPRESA"}, {"CODPARC", 10}, {"CODCID", 1}});
    Cidade(1, "ORIGEM ");
    Cidade(2, "CAMPINAS");
    Cidade(3, "SANTOS");
    Parceiro(10, {{"CODCID", 1}});
    Parceiro(21, {{"CODCID", 2}});
    Parceiro(22, {{"CODCID", 3}});
    Parceiro(23, {{"CODCID", 3}});
    TOP(50, QStringLiteral("V"));
    Produto(1, {{"PESOBRUTO", 10}});
    // Going 1-2-3-1 over the registered distances makes 10 + 20.02 + 30 = 60.02 km, which this
    // formula turns into 30.01.
    Insere(QStringLiteral("TSIFOR"), {{"CODFORM", 1}, {"FORMULA", "DISTANCIA * 0.5"}, {"TIPDIST", "C"}, {"TIPFORM", "F"}});
    Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", 7}, {"PLACA", "ABC1234"}, {"CODFORMFRETE", 1}});
    Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", 900}, {"CODVEICULO", 7}, {"CODPARCORIG", 10},
                                      {"KMINIC", 1000}, {"FRETECALC", "N"}, {"RATABSPESOVLR", "N"},
                                      {"TIPCALCFRETE", 0}, {"VLRFRETE", 0}});
    // Partner codes 0 leave only the city pair to identify a distance. Each pair is entered in one
    // direction, and there is no row from city 3 to itself although partners 22 and 23 are both
    // there.
    Distancia(0, 0, 1, 2, 10);
    Distancia(0, 0, 2, 3, 20.02);
    Distancia(0, 0, 3, 1, 30);
    int seq = 1;
    // The comma raises seq after the call, giving notes 101, 102 and 103 for partners 21, 22 and
    // 23 in load sequence 1 to 3.
    for (int parc : {21, 22, 23}) NotaDaCarga(100 + seq, parc, seq, 100), ++seq;
    RegistroDmNumeracao::Registra([] { return new MotorFreteTeste(nullptr); });
    MotorFreteTeste::recalculadas.clear();
    RegistroPedeDistancia::Registra([] { return new PedeDistanciaTeste(nullptr); });
    PedeDistanciaTeste::distancia = 0;
    PedeDistanciaTeste::vezes = 0;
    // Borrowed pointer; the stub writes its distance through the same connection as the fixture.
    PedeDistanciaTeste::dm = dm.get();
  }
  void TearDown() override {
    // The module refers to the fixture's data module and has to be gone before the base class
    // releases it.
    frete_.reset();
    RegistroPedeDistancia::Registra({});
    MotorNotasTest::TearDown();
  }

 public:
  using MotorNotasTest::Exec;
  using MotorNotasTest::Insere;
  TdmOrdemCargaFrete& Frete() {
    // Created on the first call and kept, so a test should finish its settings before that.
    if (!frete_) frete_ = std::make_unique<TdmOrdemCargaFrete>(*dm);
    return *frete_;
  }
  void Cidade(int codCid, const char* nome) {
    Insere(QStringLiteral("TSICID"), {{"CODCID", codCid}, {"NOMECID", QString::fromLatin1(nome)}, {"UF", 1}});
  }
  void Distancia(int po, int pd, int co, int cd, double km) {
    Insere(QStringLiteral("TSIDIS"),
           {{"CODPARCORIG", po}, {"CODPARCDEST", pd}, {"CODCIDORIG", co}, {"CODCIDDEST", cd}, {"DISTANCIA", km}});
  }
  // A sale note of the load order with one item of `qtd` units of 10 kg.
  void NotaDaCarga(qint64 nuNota, int codParc, int seqCarga, double valor, double qtd = 1, qint64 ordem = 900) {
    // The weight assumes the 10 kg gross weight of product 1. With valor 100 and qtd 4 the note
    // weighs 40 and its item costs 25 a unit; qtd must not be 0.
    Nota(nuNota, 50, QStringLiteral("V"),
         {{"CODPARC", codParc}, {"ORDEMCARGA", ordem}, {"SEQCARGA", seqCarga}, {"CODVEICULO", 7},
          {"VLRNOTA", valor}, {"PESO", qtd * 10}, {"TIPFRETE", "N"}, {"VLRFRETE", 0}, {"VLRFRETECPL", 0}});
    Item(nuNota, 1, 1, qtd, valor / qtd);
  }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  // Trims the text, so the city stored as "ORIGEM " reads back as "ORIGEM".
  QString Txt(const QString& sql) { return Valor(sql).toString().trimmed(); }
  std::unique_ptr<TdmOrdemCargaFrete> frete_;
};
