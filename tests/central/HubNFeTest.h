/*
 * Seeds the rows an electronic invoice is built from, then replaces the shared NF-e module with
 * the fiscal one, pointed at a simulated server owned by the fixture. The rows depend on one
 * another: both notes use the partner, operation type, product and address codes inserted before
 * them. Teardown runs the other way, dropping the module and its factory before the base fixture
 * closes.
 */
#pragma once
// A selection hub with the NF-e module and the simulated NF-e server: the
// company and a partner with their addresses, TOP 60 numbering sales of
// series 1, and two confirmed sales (2001 and 2002) of one product with
// their taxes, ready to be sent.
#include <QString>
#include <QVariant>
#include <tuple>
#include <vector>

#include "commercial/central/frmCentral.h"
#include "commercial/purchasing/extenso.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "tests/central/HubTest.h"

class HubNFeTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    compras::RegistraExtenso();
    Insere(QStringLiteral("TSICID"), {{"CODCID", 10}, {"NOMECID", "PORTO ALEGRE"}, {"UF", 43}, {"CODMUNFIS", 4314902}});
    Insere(QStringLiteral("TSIEND"), {{"CODEND", 100}, {"NOMEEND", "DA PRAIA"}, {"TIPO", "R"}});
    Insere(QStringLiteral("TSIBAI"), {{"CODBAI", 5}, {"NOMEBAI", "CENTRO"}});
    Exec(QStringLiteral("UPDATE TSIEMP SET CGC = '11222333000181', RAZAOSOCIAL = 'ALFA COMERCIO LTDA', NOMEFANTASIA = "
                        "'ALFA', INSCESTAD = '0961234567', CODEND = 100, NUMEND = '10', CODBAI = 5, CODCID = 10, "
                        "CEP = '90010000', TELEFONE = '(51)3222-1234', CODREGTRIB = 3 WHERE CODEMP = 1"));
    Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1', VERSAONFE = 401 WHERE CODEMP = 1"));
    ParamInteiro(QStringLiteral("CODPAISBRASIL"), 1);
    // The port is known only at run time, so the address parameter is written from the running
    // server object.
    ParamTexto(QStringLiteral("IPSERVNFE"), QStringLiteral("127.0.0.1:%1").arg(servidor.Porta()));
    Parceiro(7, {{"RAZAOSOCIAL", "BETA COMERCIO SA"}, {"NOMEPARC", "BETA"}, {"TIPPESSOA", "J"},
                 {"CGC_CPF", "33444555000170"}, {"IDENTINSCESTAD", "0960000001"}, {"CODEND", 100}, {"NUMEND", "5"},
                 {"CODBAI", 5}, {"CODCID", 10}, {"CEP", "90010001"}, {"CLASSIFICMS", "C"}});
    // A 51xx code is for sales inside one state, which holds because company and partner both use
    // city 10.
    Insere(QStringLiteral("TGFCFO"), {{"CODCFO", 5102}, {"DESCRCFO", "VENDA DE MERCADORIA"}});
    TOP(60, QStringLiteral("V"), {{"NFE", "N"}, {"CODMODDOC", 55}, {"ATUALEST", "N"}, {"ATUALFIN", 0},
                                  {"NATOPERSPED", "VENDA DE MERCADORIA"}, {"BASENUMERACAO", "V"},
                                  {"TIPONUMERACAO", "S"}, {"VALIDADATA", "N"}, {"EMITENOTA", "N"}});
    // The counter stores the last number given, so the next one taken is 301.
    Contador(QStringLiteral("VENDA"), 1, 300, {{"SERIE", "1"}});
    Produto(31, {{"DESCRPROD", "CANETA AZUL"}, {"CODVOL", "UN"}, {"NCM", "96081000"}, {"ORIGPROD", "0"}});
    for (qint64 n : {2001, 2002}) {
      Nota(n, 60, QStringLiteral("V"),
           {{"CODPARC", 7}, {"STATUSNOTA", "L"}, {"SERIENOTA", "1"}, {"DTMOV", Dt(2026, 12, 1)}, {"BASEICMS", 15},
            {"VLRICMS", 2.55}, {"VLRNOTA", 15}});
      // 10 units at 1.50 make the 15.00 used as the note's total and ICMS base; change them
      // together.
      Item(n, 1, 31, 10, 1.5,
           {{"PRODUTONFE", "31"}, {"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 0}, {"CSTIPI", -1}, {"ALIQICMS", 17}});
      // Each value is the rate on 15.00, rounded to cents: 17% gives 2.55, 1.65% gives 0.2475,
      // stored as 0.25, and 7.6% gives 1.14.
      for (const auto& [imp, aliq, valor] : std::vector<std::tuple<int, double, double>>{{1, 17, 2.55}, {6, 1.65, 0.25}, {7, 7.6, 1.14}})
        Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", n}, {"SEQUENCIA", 1}, {"CODIMP", imp}, {"CODINC", 1}, {"BASE", 15},
                                          {"BASERED", 15}, {"ALIQUOTA", aliq}, {"VALOR", valor}, {"DIGITADO", "N"},
                                          {"CST", imp == 1 ? QVariant() : QVariant(1)}});
    }
    delete dmNFE.data();
    RegistraDmNFEFiscal();
    RegistraCentral();
  }
  void TearDown() override {
    // The module goes first, while the database and the server member still exist.
    delete dmNFE.data();
    RegistraFabricaDmNFE({});
    HubTest::TearDown();
  }
  // A null status reads as an empty string.
  QString Status(qint64 n) {
    return Valor(QStringLiteral("SELECT STATUSNFE FROM TGFCAB WHERE NUNOTA = :N"), {{QStringLiteral("N"), {n}}})
        .toString()
        .trimmed();
  }
  devices::TServidorNFeSimulado servidor;
};
