/*
 * Prepares a month of storage charging on top of the storage contract and reads back the notes a
 * run generates. SetUp adds balances, prices and the two model notes; Marco supplies the period
 * and Run() a fresh charging object. That object can obtain the storage service module through a
 * registry, which Run() fills with a factory bound to this fixture. Geradas then lists the storage
 * and loss notes as text lines that a test can compare directly.
 */
#pragma once
// The storage contract 10 of ArmazemTest with a second product 8 (both
// with 0.25 % technical loss), balances of 30,000 kg (product 7) and
// 10,000 kg (product 8) since the reference 16 February 2026, the storage
// price 0.60 per 60 kg of both, a confirmed deposit note 700 of 30,000 kg of
// product 7 on 20 February, the storage model note 502 (TOP 62, movement
// "4") and the loss model note 503 (TOP 63, movement "3").
#include "base/conversoes.h"
#include "logistics/storage/cobrancaArmazenagem.h"
#include "tests/logistics/ArmazemTest.h"

class CobrancaTest : public ArmazemTest {
 protected:
  void SetUp() override {
    // Must come first: it creates contract 10, partner 5, service product 92 and the parameters
    // that the rows below refer to.
    ArmazemTest::SetUp();
    Produto(8, {{"CODVOL", "KG"}, {"DESCRPROD", "MILHO EM GRAOS"}, {"PERCQUEBRATEC", 0.25}});
    Insere(QStringLiteral("TCSPSC"), {{"NUMCONTRATO", 10}, {"CODPROD", 8}, {"KITSERVICOS", "N"}, {"UNIDCONVERSAO", 60},
                                      {"RESPARMAZ", "D"}});
    // The balances give easy figures: 0.25 % of 30,000 kg is 75 kg and of 10,000 kg is 25 kg.
    for (const auto& [produto, saldo] : {std::pair{7, 30000}, {8, 10000}}) {
      Insere(QStringLiteral("TGASAL"), {{"NUMCONTRATO", 10}, {"CODPROD", produto}, {"CODPARC", 5}, {"CODLOCAL", 0},
                                        {"REFERENCIA", Dt(2026, 2, 16)}, {"SALDO", saldo}});
      // The price dates from 1 January, before the balance reference, so it already applies when
      // charging starts. At 0.60 per 60 kg, 30,000 kg cost 300.00 and 10,000 kg cost 100.00.
      Insere(QStringLiteral("TCSPRE"), {{"NUMCONTRATO", 10}, {"CODPROD", produto}, {"CODSERV", 92},
                                        {"REFERENCIA", Dt(2026, 1, 1)}, {"VALOR", 0.6}});
    }
    // ATUALFIN 0 sits in the shared map here, so neither of the two TOPs asks for a title.
    const QVariantMap semFiscal{{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"CALCICMS", "N"}, {"ATUALLIVFIS", "N"},
                                {"PRECIFICA", "N"},     {"TRAVAFIMIMP", "N"},   {"CUPOMFISCAL", "N"}, {"ATUALFIN", 0}};
    QVariantMap armaz = semFiscal;
    armaz.insert(QStringLiteral("ATUALEST"), QStringLiteral("N"));
    TOP(62, QStringLiteral("4"), armaz);
    QVariantMap quebra = semFiscal;
    quebra.insert(QStringLiteral("ATUALEST"), QStringLiteral("N"));
    TOP(63, QStringLiteral("3"), quebra);
    Nota(502, 62, QStringLiteral("4"), {{"CODPARC", 5}});
    Nota(503, 63, QStringLiteral("3"), {{"CODPARC", 5}});
    Nota(700, 40, QStringLiteral("1"), {{"CODPARC", 5}, {"NUMCONTRATO", 10}, {"STATUSNOTA", "L"}, {"PENDENTE", "S"},
                                        {"DTNEG", Dt(2026, 2, 20)}, {"NUMNOTA", 55}});
    Item(700, 1, 7, 30000, 0.5, {{"CODVOL", "KG"}});
    ParamInteiro(QStringLiteral("NOTAMODARMAZ"), 502);
    ParamInteiro(QStringLiteral("NOTAMODQUEBRA"), 503);
  }
  static TFiltroCobranca Marco() {
    TFiltroCobranca f;
    f.Inicio = QDate(2026, 3, 1);
    f.Fim = QDate(2026, 3, 31);
    return f;
  }
  // One run made after the test wrote its settings.
  TCobrancaArmazenagem& Run() {
    Motor();
    // The factory captures this fixture and builds on its data module, so it must not outlive the
    // test; TearDown clears it.
    RegistroDmArm::Registra([this] { return new TdmArmServicos(*dm); });
    // Each call replaces the previous run, and a reference kept from an earlier call is then no
    // longer valid.
    run_ = std::make_unique<TCobrancaArmazenagem>(*dm);
    return *run_;
  }
  void TearDown() override {
    // Released in reverse order of dependence: the run, then the factory, then the module and data
    // of the parent fixture.
    run_.reset();
    RegistroDmArm::Registra({});
    ArmazemTest::TearDown();
  }
  // "CODTIPOPER yyyy-MM-dd QTDNEG" of the generated notes.
  QStringList Geradas() {
    // Each line holds six values: TOP, date, product, quantity, total and status. The model notes
    // 502 and 503 share the TOPs of the generated notes, so the query leaves them out by number.
    // The sort is by TOP, date and quantity; rows equal in all three have no fixed order.
    QStringList l;
    for (const QVariantMap& r :
         conv::Linhas(dm->dba, QStringLiteral("SELECT CAB.CODTIPOPER, CAB.DTNEG, ITE.CODPROD, ITE.QTDNEG, ITE.VLRTOT, CAB.STATUSNOTA"
                                              " FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
                                              " WHERE CAB.CODTIPOPER IN (62, 63) AND CAB.NUNOTA NOT IN (502, 503)"
                                              " ORDER BY CAB.CODTIPOPER, CAB.DTNEG, ITE.QTDNEG")))
      l << QStringLiteral("%1 %2 %3 %4 %5 %6")
               .arg(conv::Inteiro(r, "CODTIPOPER"))
               .arg(conv::DiaDe(r.value(QStringLiteral("DTNEG"))).toString(Qt::ISODate))
               .arg(conv::Inteiro(r, "CODPROD"))
               .arg(conv::Numero(r, "QTDNEG"))
               .arg(conv::Numero(r, "VLRTOT"))
               .arg(conv::Texto(r, "STATUSNOTA"));
    return l;
  }
  std::unique_ptr<TCobrancaArmazenagem> run_;
};
