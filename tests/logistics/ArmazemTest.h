/*
 * Builds the database state in which the storage services of a contract can be charged and
 * settled, and gives tests short helpers to read the outcome. SetUp writes the master data, the
 * contract, the weighed transport note, the model notes and the parameters that name them by code.
 * A test then adjusts rows or parameters and calls Arm(), which starts the note engine and creates
 * the module on the fixture's connection. Titles come from a stub that the module layer obtains
 * through a registry, so the registration lasts from SetUp to TearDown.
 */
#pragma once
// A storage contract 10 of depositor 5 for soy (product 7) at company 1
// (partner 9), priced in currency 2 (quoted 5.0 yesterday) per 60 kg, with
// the kit brackets of table 1 (moisture up to 14: 1.5 % or 3.00; up to 18:
// 3 % or 6.00); company 2 (partner 8) may be the responsible company. The
// transport note 100 of 30,000 kg weighed 45,000 - 15,000 (weighing 1) with
// its classification (moisture 14, impurity 2 %). Model notes: 500 kit
// service (TOP 60, a sale that makes revenue), 501 mirror entry (TOP 61, a
// purchase that makes an expense). Titles are made by a small generator of
// one title per note.
#include <QCoreApplication>
#include <memory>

#include "base/servicos/IDmGeraFin.h"
#include "logistics/storage/dmArm.h"
#include "platform/Exception.h"
#include "tests/notes/MotorNotasTest.h"

// Stands in for the finance module: it copies the header of a note into a single title and leaves
// out instalments, taxes and settlement. It needs conexao set before the first call.
class TitulosArmazemTeste : public TDMGeraFin {
 public:
  // Static because the registered factory creates the stub without arguments. It does not own the
  // connection; SetUp points it at the database of the current test.
  static inline db::Connection* conexao = nullptr;
  void GeraFinanceiro(qint64 nuNota, int atualFin, int, const QString& provisao) override {
    // A note whose TOP has ATUALFIN 0 makes no title at all.
    if (atualFin == 0) return;
    // COALESCE makes the first title number 1 when the table is empty; after that it is the
    // highest plus one.
    const qint64 nuFin = conexao->SelectValue(QStringLiteral("SELECT COALESCE(MAX(NUFIN), 0) + 1 FROM TGFFIN")).toLongLong();
    // The amount stays positive and the direction goes into RECDESP: 1 for revenue, -1 for
    // expense. Due date and movement date both repeat the negotiation date. A note number that
    // doesn't exist selects no row and so inserts nothing.
    conexao->ExecSQL(
        QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, NUNOTA, RECDESP, PROVISAO, CODPARC, DTNEG, DTVENC,"
                       " DHMOV, VLRDESDOB) SELECT :NUFIN, CODEMP, NUMNOTA, NUNOTA, :RD, :PROV, CODPARC, DTNEG, DTNEG, DTNEG,"
                       " VLRNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
        {{QStringLiteral("NUFIN"), {nuFin}}, {QStringLiteral("RD"), {atualFin}},
         {QStringLiteral("PROV"), {provisao}}, {QStringLiteral("NUNOTA"), {nuNota}}});
  }
};

class ArmazemTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Parceiro(5);
    Parceiro(8);
    Parceiro(9);
    // Company 1 is updated, as its row must already exist by now, while company 2 is inserted in
    // full.
    Exec(QStringLiteral("UPDATE TSIEMP SET CODPARC = 9 WHERE CODEMP = 1"));
    Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"RAZAOSOCIAL", "EMPRESA 2"}, {"CODPARC", 8}, {"CODEMPMATRIZ", 0}});
    Produto(7, {{"CODVOL", "KG"}, {"DESCRPROD", "SOJA EM GRAOS"}, {"PERCQUEBRATEC", 0.25}});
    Produto(91, {{"USOPROD", "S"}, {"CODVOL", "UN"}, {"DESCRPROD", "KIT DE SERVICOS"}});
    Produto(92, {{"USOPROD", "S"}, {"CODVOL", "UN"}, {"DESCRPROD", "ARMAZENAGEM"}});
    Produto(93, {{"CODVOL", "KG"}, {"DESCRPROD", "IMPUREZAS"}});
    // Shared base of the TOPs below. Each one copies this map and adds its own stock and finance
    // settings, so a change here reaches TOPs 41, 42, 60 and 61 alike.
    const QVariantMap semFiscal{{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"CALCICMS", "N"}, {"ATUALLIVFIS", "N"},
                                {"PRECIFICA", "N"},     {"TRAVAFIMIMP", "N"},   {"CUPOMFISCAL", "N"}};
    TOP(40, QStringLiteral("C"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    QVariantMap kit = semFiscal;
    kit.insert({{"ATUALEST", "N"}, {"ATUALFIN", 1}, {"TIPATUALFIN", "N"}});
    TOP(60, QStringLiteral("V"), kit);
    QVariantMap espelho = semFiscal;
    // The sign is the difference from TOP 60: ATUALFIN -1 becomes RECDESP -1 in the stub, an
    // expense.
    espelho.insert({{"ATUALEST", "N"}, {"ATUALFIN", -1}, {"TIPATUALFIN", "N"}});
    TOP(61, QStringLiteral("C"), espelho);
    // Romaneio (41) and impurity (42) entries of raw material.
    QVariantMap entrada = semFiscal;
    entrada.insert({{"ATUALEST", "N"}, {"ATUALESTMP", 1}, {"ATUALFIN", 0}, {"PENDENTE", "S"}});
    TOP(41, QStringLiteral("N"), entrada);
    TOP(42, QStringLiteral("N"), entrada);
    TOP(70, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});  // settlement TOPs
    TOP(71, QStringLiteral("C"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    Contador(QStringLiteral("VENDA"), 1, 70);
    Contador(QStringLiteral("VENDA"), 2, 170);
    // Quotations are dated relative to today so that they don't age. Currency 2 has one from
    // yesterday; currency 3 has only one five days ahead, so on the day of the test it has no
    // current quotation.
    Insere(QStringLiteral("TSICOT"), {{"CODMOEDA", 2}, {"DTMOV", QDate::currentDate().addDays(-1)}, {"COTACAO", 5.0}});
    Insere(QStringLiteral("TSICOT"), {{"CODMOEDA", 3}, {"DTMOV", QDate::currentDate().addDays(5)}, {"COTACAO", 7.0}});
    Nota(600, 40, QStringLiteral("C"), {{"CODPARC", 5}, {"CODEMPNEGOC", 1}});  // the contract's note
    Insere(QStringLiteral("TCSCON"), {{"NUMCONTRATO", 10}, {"CODPARC", 5}, {"CODEMP", 1}, {"CODMOEDA", 2}, {"NUNOTA", 600},
                                      {"CODTDC", 1}, {"CODEMPRESP", 0}, {"ATIVO", "S"}, {"DTCONTRATO", Dt(2026, 1, 1)}});
    // With 60 kg per unit, the 30,000 kg of note 100 make 500 units.
    Insere(QStringLiteral("TCSPSC"), {{"NUMCONTRATO", 10}, {"CODPROD", 7}, {"KITSERVICOS", "S"}, {"TIPCOBKIT", "P"},
                                      {"UNIDCONVERSAO", 60}, {"RESPKITSERV", "D"}, {"RESPARMAZ", "D"}});
    // Only the first tuple is spelled out; the list takes its element type from it and the second
    // braces convert. VLROBTIDO is the upper limit of a bracket: a moisture of 14 still belongs to
    // the first row, 16 to the second.
    for (const auto& [obtido, preco, perc] : {std::tuple{14.0, 3.0, 1.5}, {18.0, 6.0, 3.0}})
      Insere(QStringLiteral("TGARDC"), {{"CODTDC", 1}, {"VLROBTIDO", obtido}, {"PRECO", preco}, {"PERCENTUAL", perc}});
    Nota(100, 40, QStringLiteral("C"), {{"CODPARC", 5}, {"NUMCONTRATO", 10}, {"NUMNOTA", 4711}, {"DTENTSAI", Dt(2026, 12, 1)}});
    Item(100, 1, 7, 30000, 1, {{"CODVOL", "KG"}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}, {"QTDCONFERIDA", 0}});
    // The weights must agree with each other and with the item of note 100: 45,000 - 15,000 =
    // 30,000.
    Insere(QStringLiteral("TGAPCA"), {{"NUPESAGEM", 1}, {"NUNOTA", 100}, {"PESOBRUTO", 45000}, {"TARA", 15000},
                                      {"PESOLIQ", 30000}, {"NUNOTADEST", 100}});
    Insere(QStringLiteral("TGACLL"), {{"NUCLL", 1}, {"NUNOTA", 100}, {"SEQUENCIA", 1}, {"CODPROD", 7}, {"STATUS", "L"},
                                      {"PESOBRUTO", 45000}, {"TARA", 15000}});
    Umidade(QStringLiteral("14"));
    // Sequence 2, because Umidade writes the moisture as sequence 1. Two percent of 30,000 kg is
    // 600 kg.
    Insere(QStringLiteral("TGACLR"), {{"NUCLL", 1}, {"SEQUENCIA", 2}, {"CODCLC", 2}, {"RESULTADO", "2"}, {"DESCONTAR", 2}});
    Nota(500, 60, QStringLiteral("V"), {{"CODPARC", 5}, {"CODVEND", 0}, {"CODTIPVENDA", 0}});
    Nota(501, 61, QStringLiteral("C"), {{"CODPARC", 9}, {"CODVEND", 0}, {"CODTIPVENDA", 0}});
    // The parameters point at codes inserted above, so both sides must change together: 1 and 2
    // are the CODCLC of the moisture and impurity results, 91 to 93 are products, 500 and 501 the
    // model notes.
    ParamInteiro(QStringLiteral("CODUMIDADE"), 1);
    ParamInteiro(QStringLiteral("CODKITSERVICO"), 91);
    ParamInteiro(QStringLiteral("CODSERVARM"), 92);
    ParamInteiro(QStringLiteral("NOTAMODKITSERV"), 500);
    ParamInteiro(QStringLiteral("NOTAENTKITSERV"), 501);
    ParamInteiro(QStringLiteral("TOPBAIRECSER"), 70);
    ParamInteiro(QStringLiteral("TOPBAIDESPSER"), 71);
    ParamInteiro(QStringLiteral("CONTABAIXASER"), 3);
    ParamInteiro(QStringLiteral("TOPROMANEIO"), 41);
    ParamInteiro(QStringLiteral("CODIMPUREZA"), 2);
    ParamInteiro(QStringLiteral("CODPRODIMPUREZA"), 93);
    ParamTexto(QStringLiteral("TOPIMPUREZAE"), QStringLiteral("42"));
    TitulosArmazemTeste::conexao = &dm->dba;
    RegistroDmGeraFin::Registra([] { return new TitulosArmazemTeste; });
  }
  void TearDown() override {
    // The module works on the fixture's data module, so it goes before the base class tears that
    // down. Emptying the registry keeps the stub out of later tests.
    arm_.reset();
    RegistroDmGeraFin::Registra({});
    MotorNotasTest::TearDown();
  }
  void Umidade(const QString& resultado) {
    // Deleting first lets a test call this again with another moisture without leaving two
    // results. The impurity row, CODCLC 2, is untouched.
    Exec(QStringLiteral("DELETE FROM TGACLR WHERE NUCLL = 1 AND CODCLC = 1"));
    Insere(QStringLiteral("TGACLR"), {{"NUCLL", 1}, {"SEQUENCIA", 1}, {"CODCLC", 1}, {"RESULTADO", resultado}});
  }
  // A deposit note (the romaneio of note 100) with its storage movement.
  void Deposito(qint64 nuNota, double qtd) {
    Nota(nuNota, 40, QStringLiteral("C"), {{"CODPARC", 5}, {"NUMCONTRATO", 10}, {"NURD8", 33}, {"NUMNOTA", 4712}});
    // The unit price is 5.0 / 60, the price of a 60 kg unit brought down to one kilogram; 30,000
    // kg come to about 2,500.
    Item(nuNota, 1, 7, qtd, 0.08333333, {{"CODVOL", "KG"}});
    // Ties the deposit to item 1 of transport note 100, which is how its origin can be found.
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", nuNota}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 100}, {"SEQUENCIAORIG", 1}});
    Insere(QStringLiteral("TGAMOV"), {{"NUNOTA", nuNota}, {"SEQUENCIA", 1}, {"TIPMOV", "1"}, {"NUMCONTRATO", 10},
                                      {"CODPROD", 7}, {"CODPARC", 5}, {"QTD", qtd}});
  }
  // The module, made after the test wrote its settings.
  TdmArmServicos& Arm() {
    Motor();
    // Later calls return the same object, so settings belong before the first call.
    if (!arm_) arm_ = std::make_unique<TdmArmServicos>(*dm);
    return *arm_;
  }
  // Answers the message of an Exception, or an empty string when f runs through. Exceptions of
  // other types pass on to the test framework.
  QString Erro(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
  QString Texto(const QString& sql) { return Valor(sql).toString().trimmed(); }
  // A missing row or a null reads as 0, so a test that expects 0 doesn't prove that the row
  // exists.
  double Num(const QString& sql) { return Valor(sql).toDouble(); }

  std::unique_ptr<TdmArmServicos> arm_;
};
