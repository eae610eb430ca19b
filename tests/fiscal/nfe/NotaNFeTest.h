#pragma once
// The database of the NF-e document tests: a company set up for NF-e, three
// partners (home, person, abroad), an operation type, two products and a
// note of two items with their tax rows; the module made on first use.
#include <gtest/gtest.h>

#include "base/servicos/IDmEst.h"
#include "pricing/dmEstComercial.h"
#include "fiscal/nfe/chaveAcesso.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "tests/notes/MotorNotasTest.h"

namespace nfetest {

inline QString U(const char* t) { return QString::fromUtf8(t); }

// The element of that name (its first occurrence), tags included, as
// UTF-8 (so that a difference shows as text).
inline std::string Elemento(const QString& xml, const char* nome) {
  const QString n = QString::fromLatin1(nome);
  const qsizetype i = xml.indexOf(QLatin1Char('<') + n + QLatin1Char('>'));
  const QString fim = QStringLiteral("</") + n + QLatin1Char('>');
  const qsizetype j = xml.indexOf(fim, i);
  return i < 0 || j < 0 ? std::string() : xml.mid(i, j + fim.size() - i).toStdString();
}
// The det element of that number.
inline std::string Det(const QString& xml, int n) {
  const qsizetype i = xml.indexOf(QStringLiteral("<det nItem=\"%1\">").arg(n));
  const qsizetype j = xml.indexOf(QStringLiteral("</det>"), i);
  return i < 0 || j < 0 ? std::string() : xml.mid(i, j + 6 - i).toStdString();
}

const char* const kChave = "43261211222333000181550010000001231000000071";
// The same note's key in the 1.x layouts (no emission type, nine-digit code).
const char* const kChave110 = "43261211222333000181550010000001230000000073";

// A module whose contingency records answer an opening.
class NFeComContingencia : public TdmNFEFiscal {
 public:
  using TdmNFEFiscal::TdmNFEFiscal;
  nfexml::TContingenciaNFe ContingenciaDaNota(qint64, int tpEmis) override {
    if (tpEmis != 3) return {};
    return {os::EncodeDate(2026, 12, 1) + (8 * 3600 + 5 * 60 + 9) / 86400.0, QStringLiteral("Falha & conexao")};
  }
};

class NotaNFeTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    RegistraDmEstComercial();
    Insere(QStringLiteral("TSICID"), {{"CODCID", 10}, {"NOMECID", "PORTO ALEGRE"}, {"UF", 43}, {"CODMUNFIS", 4314902}});
    Insere(QStringLiteral("TSICID"), {{"CODCID", 20}, {"NOMECID", U("SÃO PAULO")}, {"UF", 35}, {"CODMUNFIS", 3550308}});
    Insere(QStringLiteral("TSIPAI"), {{"CODPAIS", 2}, {"DESCRICAO", "ARGENTINA"}, {"CODPAISFIS", 639}});
    Insere(QStringLiteral("TSIUFS"), {{"CODUF", 99}, {"UF", "EX"}, {"DESCRICAO", "EXTERIOR"}, {"CODPAIS", 2}, {"CODIBGE", 99}});
    Insere(QStringLiteral("TSICID"), {{"CODCID", 30}, {"NOMECID", "BUENOS AIRES"}, {"UF", 99}, {"CODMUNFIS", 9999999}});
    Insere(QStringLiteral("TSIEND"), {{"CODEND", 100}, {"NOMEEND", "DA PRAIA"}, {"TIPO", "R"}});
    Insere(QStringLiteral("TSIEND"), {{"CODEND", 200}, {"NOMEEND", "PAULISTA"}, {"TIPO", "AV"}});
    Insere(QStringLiteral("TSIEND"), {{"CODEND", 300}, {"NOMEEND", "DAS FLORES"}, {"TIPO", "R"}});
    Insere(QStringLiteral("TSIBAI"), {{"CODBAI", 5}, {"NOMEBAI", "CENTRO"}});
    Exec(QStringLiteral("UPDATE TSIEMP SET CGC = '11222333000181', RAZAOSOCIAL = 'ALFA & CIA LTDA', NOMEFANTASIA = "
                        "'ALFA', INSCESTAD = '096/1234567', CODEND = 100, NUMEND = '10', CODBAI = 5, CODCID = 10, "
                        "CEP = '90010000', TELEFONE = '(51)3222-1234', CODREGTRIB = 3, ATIVECON = '4711-3/02', "
                        "INSCMUN = '12345' WHERE CODEMP = 1"));
    Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1', VERSAONFE = 401 WHERE CODEMP = 1"));
    ParamInteiro(QStringLiteral("CODPAISBRASIL"), 1);
    ParamLogico("IMPHRSAIDADANFE", "S");
    Parceiro(7, {{"RAZAOSOCIAL", "BETA COMERCIO <SA>"}, {"NOMEPARC", "BETA"}, {"TIPPESSOA", "J"},
                 {"CGC_CPF", "33444555000170"}, {"IDENTINSCESTAD", "123.456.789.012"}, {"CODEND", 200},
                 {"NUMEND", "500"}, {"COMPLEMENTO", "SALA 2"}, {"CODBAI", 5}, {"CODCID", 20}, {"CEP", "01310100"},
                 {"EMAILNFE", "nfe@beta.com.br; outro@beta.com.br"}, {"CLASSIFICMS", "C"}});
    Parceiro(8, {{"RAZAOSOCIAL", "JOAO DA SILVA"}, {"NOMEPARC", "JOAO DA SILVA"}, {"TIPPESSOA", "F"}, {"CGC_CPF", "12345678909"}, {"CODEND", 100},
                 {"NUMEND", "20"}, {"CODBAI", 5}, {"CODCID", 10}, {"CEP", "90010001"}, {"CLASSIFICMS", "C"}});
    Parceiro(9, {{"RAZAOSOCIAL", "GAMA SA"}, {"NOMEPARC", "GAMA SA"}, {"TIPPESSOA", "J"}, {"CGC_CPF", ""}, {"CODEND", 300}, {"NUMEND", "1"},
                 {"CODBAI", 5}, {"CODCID", 30}, {"CLASSIFICMS", "X"}});
    Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 1}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "A VISTA"},
                                       {"SUBTIPOVENDA", 1}});
    Insere(QStringLiteral("TGFCFO"), {{"CODCFO", 5102}, {"DESCRCFO", "VENDA DE MERCADORIA ADQUIRIDA"}});
    TOP(20, QStringLiteral("V"), {{"NFE", "N"}, {"CODMODDOC", 55}, {"ATUALLIVFIS", "S"}, {"NFESEMDTENTSAI", "N"},
                                  {"NATOPERSPED", "VENDA DE MERCADORIA"}, {"AGRUPAPRODNFE", "N"},
                                  {"DIGINFIMPORTA", "N"}});
    Produto(1, {{"DESCRPROD", "CANETA AZUL"}, {"CODVOL", "UN"}, {"NCM", "96081000"}, {"ORIGPROD", "0"},
                {"DECVLR", 2}, {"PESOBRUTO", 0.5}, {"PESOLIQ", 0.4}});
    Produto(2, {{"DESCRPROD", "CADERNO & CIA"}, {"CODVOL", "UN"}, {"NCM", "48202000"}, {"ORIGPROD", "0"},
                {"DECVLR", 2}});
  }
  void TearDown() override {
    nfe_.reset();
    RegistroDmEst::Registra({});
    MotorNotasTest::TearDown();
  }
  TdmNFEFiscal& Nfe() {
    if (!nfe_) {
      Motor();
      nfe_ = NovoNFe();
    }
    return *nfe_;
  }
  void NovoModulo() { nfe_.reset(); }
  virtual std::unique_ptr<TdmNFEFiscal> NovoNFe() { return std::make_unique<NFeComContingencia>(nullptr); }
  // A note of series 1, number 123, random code 7, to partner 7.
  void NotaBase(qint64 nuNota, const QVariantMap& extra = {}) {
    QVariantMap c{{"SERIENOTA", "1"}, {"STATUSNOTA", "L"}, {"TPEMISNFE", 1}, {"NUMNOTA", 123},
                  {"NUMALEATORIO", 7}, {"CODPARC", 7}, {"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)},
                  {"DTENTSAI", Dt(2026, 12, 2)}, {"HRENTSAI", QDateTime(QDate(2026, 12, 2), QTime(14, 30))},
                  {"CHAVENFE", kChave}};
    c.insert(extra);
    Nota(nuNota, 20, QStringLiteral("V"), c);
  }
  void Din(qint64 nuNota, int seq, int codImp, int codInc, double base, double aliq, double valor,
           const QVariantMap& extra = {}) {
    QVariantMap c{{"NUNOTA", nuNota}, {"SEQUENCIA", seq}, {"CODIMP", codImp}, {"CODINC", codInc},
                  {"BASE", base},     {"BASERED", base}, {"ALIQUOTA", aliq}, {"VALOR", valor}, {"DIGITADO", "N"}};
    c.insert(extra);
    Insere(QStringLiteral("TGFDIN"), c);
  }
  // PIS and COFINS exempt (CST 07) for the items: the groups every item
  // of the document carries, without values.
  void PisCofinsIsentos(qint64 nuNota, std::initializer_list<int> seqs) {
    for (int seq : seqs)
      for (int codImp : {6, 7}) Din(nuNota, seq, codImp, 1, 0, 0, 0, {{"CST", 7}});
  }
  // Two items: 10 pens at 1.50 and 2 notebooks at 7.25 with 0.50 off and
  // freight 5.00, both ICMS 00 at 17 % and PIS/COFINS CST 01.
  void DuasCanetas(qint64 nuNota, const QVariantMap& extra = {}) {
    NotaBase(nuNota, extra);
    const QVariantMap comum{{"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 0}, {"CSTIPI", -1}, {"ALIQICMS", 17}};
    QVariantMap i1 = comum, i2 = comum;
    i1.insert({{"PRODUTONFE", "1"}});
    i2.insert({{"PRODUTONFE", "2"}, {"VLRDESC", 0.50}});
    Item(nuNota, 1, 1, 10, 1.50, i1);
    Item(nuNota, 2, 2, 2, 7.25, i2);
    Din(nuNota, 1, 1, 1, 15, 17, 2.55);
    Din(nuNota, 1, 6, 1, 15, 1.65, 0.25, {{"CST", 1}});
    Din(nuNota, 1, 7, 1, 15, 7.6, 1.14, {{"CST", 1}});
    Din(nuNota, 2, 1, 1, 14, 17, 2.38);
    Din(nuNota, 2, 6, 1, 14, 1.65, 0.23, {{"CST", 1}});
    Din(nuNota, 2, 6, 3, 5, 1.65, 0.08, {{"CST", 1}});
    Din(nuNota, 2, 7, 1, 14, 7.6, 1.06, {{"CST", 1}});
  }
  QString Gera(qint64 nuNota, int tpEmis = 0) {
    EXPECT_TRUE(Nfe().CarregaNota(nuNota));
    QString xml;
    Nfe().GeraXMLNFe(true, QString(), xml, tpEmis);
    return xml;
  }
  QString Versao() const { return TdmNFEFiscal::VersaoPrograma(); }
  std::unique_ptr<TdmNFEFiscal> nfe_;
};

}  // namespace nfetest
