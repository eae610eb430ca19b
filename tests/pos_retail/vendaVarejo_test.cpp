// A retail note sold on the simulated fiscal printer with a scripted card
// manager (both engines): the coupon's header values on the note, the card
// title's network, fee, NSU and instalments, the printer documents, the
// confirmation and the printed coupon against a coupon written by hand.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "base/rotinas.h"
#include "base/servicos/IDmEcfVex.h"
#include "base/servicos/ValidaCaixaComEcf.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "platform/os/Codec.h"
#include "platform/os/IniFile.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "pos/module/dmEcfPonto.h"
#include "pos/module/dmEcfVexPDV.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/pos/PdvTeste.h"
#include "tests/support/ErrosDoTeste.h"

namespace vendaVarejo_test {

using dvtest_pdv::EstacaoPdv;

dispositivos::TEcfSimulado& Simulador() { return dispositivos::TEcfSimulado::Padrao(); }

// A card manager that approves every transaction on the network REDECARD,
// credit, in three monthly instalments, and leaves its receipt.
class CartaoRoteiro : public ICartaoPdv {
 public:
  explicit CartaoRoteiro(QString pasta) : pasta_(std::move(pasta)) {}
  bool Transacao(TEcfPagamento& p, QStringList&) override {
    p.TipoTitulo = QStringLiteral("REDECARD");
    p.SubTipoVenda = QStringLiteral("7");
    p.Parcelas = parcelas;
    p.ParcelasMensais = true;
    p.PrimeiraParcelaNoDia = false;
    os::WriteTextLines(pasta_ + QStringLiteral("/COMPROVANTE.") + IntToStrZero(p.Sequencia, 3),
                       {QStringLiteral("REDECARD CREDITO"), QStringLiteral("NSU 123456789012345")});
    return true;
  }
  QString NumeroTransacao() const override { return QStringLiteral("123456789012345"); }
  void Confirma() override { ++confirmadas; }
  void Desfaz() override { ++desfeitas; }
  int parcelas = 3, confirmadas = 0, desfeitas = 0;

 private:
  QString pasta_;
};

class VendaVarejo : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    ASSERT_TRUE(pasta.isValid());
    estacao = std::make_unique<EstacaoPdv>(pasta.path());
    // A printer with memory of fiscal documents: it counts linked receipts.
    QDir().mkpath(pasta.filePath(QStringLiteral("ecf")));
    os::IniMemory ini(pasta.filePath(QStringLiteral("ecf/BEMAFI32.INI")));
    ini.WriteString(QStringLiteral("MFD"), QStringLiteral("Impressora"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("Sistema"), QStringLiteral("Path"), pasta.filePath(QStringLiteral("ecf")));
    ini.Save();
    Simulador().Aliquotas = {QStringLiteral("T1800")};
    Simulador().Formas = {{QStringLiteral("Dinheiro"), false, {}}, {QStringLiteral("Cartao"), true, {}}};
    pos::RegistraModuloEcf();
    dm->UsaECF = true;
    EstacaoPdv::Cadastra(dm->dba);
    Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'IMPFISCALTRUNCA'"));
    // The sale: TOP 100 prints coupons and confirms without finance of its
    // own; a cash title of 150.00 and a card title of 100.00.
    TOP(100, QStringLiteral("V"),
        {{"CUPOMFISCAL", "S"}, {"ATUALEST", "N"}, {"ATUALFIN", 0}, {"EMITENOTA", "N"}, {"BASENUMERACAO", "V"},
         {"TIPONUMERACAO", "M"}, {"CALCICMS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}});
    Parceiro(5, {{"TIPPESSOA", "F"}, {"CGC_CPF", "12345678909"}, {"NOMEPARC", "MARIA DA SILVA"}});
    Produto(1, {{"DESCRPROD", "ARROZ 5KG"}, {"CODVOL", "UN"}});
    Exec(QStringLiteral("INSERT INTO TGFVEN (CODVEND, APELIDO) VALUES (7, 'JOAO')"));
    Exec(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, FISCAL, SUBTIPOVENDA, CARTAOTAXA) VALUES "
                        "(1, 'DINHEIRO', '', '1', 0), (2, 'CARTAO CREDITO', 'REDECARD', '7', 2.5), "
                        "(3, 'CARTAO', 'VISANET', '7', 3)"));
    Nota(700, 100, QStringLiteral("V"),
         {{"CODPARC", 5}, {"CODVEND", 7}, {"VLRNOTA", 250.0}, {"SERIENOTA", "CF"}, {"DTNEG", Dt(2026, 12, 1)}});
    Item(700, 1, 1, 2, 125, {{"CODVOL", "UN"}, {"ALIQICMS", 18.0}});
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, CODPARC, CODTIPTIT, RECDESP, DESDOBRAMENTO, DTNEG, DTVENC, "
                        "VLRDESDOB, VLRCHEQUE, VLRVENDOR, DHMOV) VALUES "
                        "(9001, 700, 1, 5, 1, 1, '1', '2026-12-01', '2026-12-01', 150, 150, 0, '2026-12-01 10:00:00'), "
                        "(9002, 700, 1, 5, 3, 1, '2', '2026-12-01', '2026-12-01', 100, 0, 0, '2026-12-01 10:00:00')"));
    Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 3 WHERE CHAVE = 'CODOBSCUPOM'"));
    Contador(QStringLiteral("VENDA"), 1, 500);
    RegistraDmNumeracaoMotor(*dm);
  }
  void TearDown() override {
    RegistraDmEcfVex({});
    RegistroDmPAF::Registra({});
    RegistraServicoCaixaEcf({});
    estacao.reset();
    MotorNotasTest::TearDown();
  }
  TdmEcfVexPDV& Ecf() {
    auto* ecf = dynamic_cast<TdmEcfVexPDV*>(dm->PegaDmEcf());
    if (!ecf) throw Exception(script.script.Texts().join(QLatin1Char('|')));
    return *ecf;
  }
  QTemporaryDir pasta;
  std::unique_ptr<EstacaoPdv> estacao;
};

TEST_P(VendaVarejo, CupomDaNotaComDinheiroECartaoEmTresParcelas) {
  TdmEcfVexPDV& ecf = Ecf();
  auto* cartao = new CartaoRoteiro(ecf.PastaTEF);
  ecf.Cartao.reset(cartao);
  ecf.TipoTEF = 1;
  const int cooAntes = Simulador().COO;
  Simulador().Impressao.clear();
  ASSERT_NO_THROW(ecf.ImprimeCupomNota(700)) << script.script.Texts().join(QLatin1Char('|')).toStdString();

  // The header values of the coupon.
  const int coo = cooAntes + 1;
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 700")).toInt(), coo);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMCF FROM TGFCAB WHERE NUNOTA = 700")).toInt(), Simulador().CCF);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NROREDZ FROM TGFCAB WHERE NUNOTA = 700")).toInt(), Simulador().CRZ + 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODMAQ FROM TGFCAB WHERE NUNOTA = 700")).toInt(), 1);
  EXPECT_GT(Valor(QStringLiteral("SELECT HRMOV FROM TGFCAB WHERE NUNOTA = 700")).toInt(), 0);
  EXPECT_FALSE(Valor(QStringLiteral("SELECT MD5PAF FROM TGFCAB WHERE NUNOTA = 700")).toString().isEmpty());
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 700")).toString(), QStringLiteral("L"));

  // The card title became the network's type, split in three with its fee
  // and the NSU's first ten characters; the cash title stays.
  QStringList parcelas;
  for (const QVariant& v : dm->dba.SelectColumn(QStringLiteral(
           "SELECT DESDOBRAMENTO || ':' || CAST(CODTIPTIT AS VARCHAR(5)) || ':' || CAST(CAST(VLRDESDOB * 100 AS INTEGER) AS VARCHAR(10)) "
           "|| ':' || CAST(CAST(CARTAODESC * 100 AS INTEGER) AS VARCHAR(10)) || ':' || NRODOCTEF FROM TGFFIN "
           "WHERE NUNOTA = 700 AND NUFIN <> 9001 ORDER BY DESDOBRAMENTO")))
    parcelas << v.toString();
  EXPECT_EQ(parcelas, (QStringList{QStringLiteral("1:2:3333:83:1234567890"), QStringLiteral("2:2:3333:83:1234567890"),
                                   QStringLiteral("3:2:3334:83:1234567890")}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 9002")).toInt(), 0);
  QStringList vencimentos;
  for (const QVariant& v : dm->dba.SelectColumn(
           QStringLiteral("SELECT DTVENC FROM TGFFIN WHERE NUNOTA = 700 AND NUFIN <> 9001 ORDER BY DESDOBRAMENTO")))
    vencimentos << v.toDate().toString(Qt::ISODate);
  EXPECT_EQ(vencimentos, (QStringList{QStringLiteral("2027-01-01"), QStringLiteral("2027-02-01"), QStringLiteral("2027-03-01")}));
  EXPECT_EQ(cartao->confirmadas, 1);

  // The documents the printer issued for the note, with their digests.
  QStringList tipos;
  for (const QVariant& v :
       dm->dba.SelectColumn(QStringLiteral("SELECT TIPDOC FROM TGFDEE WHERE NUNOTA = 700 ORDER BY NUDOCECF")))
    tipos << v.toString();
  EXPECT_EQ(tipos, (QStringList{QStringLiteral("MP"), QStringLiteral("MP"), QStringLiteral("RV")}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDEE WHERE TIPDOC = 'CC'")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDEE WHERE MD5PAF IS NULL OR MD5PAF = ''")).toInt(), 0);

  // The coupon as printed, against the coupon worked out by hand.
  QStringList esperado = os::ReadTextLines(dvtest_pdv::Fixture("cupom_nota_700.txt"));
  const QString md5 = Valor(QStringLiteral("SELECT MD5TXT FROM TGFPAF")).toString();
  for (QString& l : esperado)
    l.replace(QStringLiteral("{COO}"), IntToStrZero(coo, 6))
        .replace(QStringLiteral("{CCF}"), IntToStrZero(Simulador().CCF, 6))
        .replace(QStringLiteral("{MD5}"), md5)
        .replace(QStringLiteral("{NUMNOTA}"), QString::number(coo));
  EXPECT_EQ(Simulador().Impressao.mid(0, esperado.size()), esperado) << Simulador().Impressao.join(QLatin1Char('\n')).toStdString();
}

TEST_P(VendaVarejo, PagamentosTextosEParcelas) {
  TdmEcfVexPDV& ecf = Ecf();
  // Titles of card kind and plain kind interleaved: the plain ones first,
  // each worth its paid amount when it has one.
  Exec(QStringLiteral("UPDATE TGFFIN SET CODTIPTIT = 3 WHERE NUFIN = 9001"));
  Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, CODPARC, CODTIPTIT, RECDESP, DESDOBRAMENTO, DTNEG, DTVENC, "
                      "VLRDESDOB, VLRCHEQUE, VLRVENDOR, DHMOV) VALUES (9003, 700, 1, 5, 1, 1, '3', '2026-12-01', "
                      "'2026-12-01', 20, 50, 0, '2026-12-01 10:00:00')"));
  TEcfPagamentos p = ecf.PagamentosNota(700);
  ASSERT_EQ(p.Quantidade(), 3);
  EXPECT_EQ(dynamic_cast<TVexPagamento&>(p.Pagamento(0)).NUFIN, 9003);
  EXPECT_EQ(p.Pagamento(0).Valor, num::Decimal::Inteiro(50));
  EXPECT_EQ(p.Pagamento(0).Sequencia, 1);
  EXPECT_EQ(dynamic_cast<TVexPagamento&>(p.Pagamento(1)).NUFIN, 9001);
  EXPECT_EQ(p.Pagamento(1).Valor, num::Decimal::Inteiro(150));
  EXPECT_EQ(dynamic_cast<TVexPagamento&>(p.Pagamento(2)).NUFIN, 9002);
  EXPECT_EQ(p.Pagamento(2).Valor, num::Decimal::Inteiro(100));
  EXPECT_EQ(p.Pagamento(2).Sequencia, 3);

  // CODOBSCUPOM 0: the digest line alone; the standard message of 100
  // characters on a text of 6 lines adds two pieces of 48 and drops the rest.
  ecf.NuNotaAtual = 700;
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 0 WHERE CHAVE = 'CODOBSCUPOM'"));
  ecf.CodObsCupom = 0;
  EXPECT_EQ(ecf.TextosCupom().size(), 1);
  const QString mensagem = QString(48, QLatin1Char('A')) + QString(48, QLatin1Char('B')) + QStringLiteral("CCCC");
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = :T WHERE CHAVE = 'MENSPADRAOCUPOM'"), {{QStringLiteral("T"), {mensagem}}});
  Exec(QStringLiteral("UPDATE TGFCAB SET OBSERVACAO = :O WHERE NUNOTA = 700"),
       {{QStringLiteral("O"), {QStringLiteral("L1\r\nL2\r\nL3\r\nL4\r\nL5")}}});
  ecf.CodObsCupom = 8192 | 16384;
  const QStringList textos = ecf.TextosCupom();
  ASSERT_EQ(textos.size(), 8);
  EXPECT_EQ(textos.at(6), QString(48, QLatin1Char('A')));
  EXPECT_EQ(textos.at(7), QString(48, QLatin1Char('B')));

  // Instalments: a count of 0 is one; the first on the sale date is "0".
  struct Caso {
    int parcelas;
    bool noDia;
    QStringList esperado;
  };
  const QList<Caso> casos{{0, false, {QStringLiteral("1:2027-01-01:10000")}},
                          {3, true,
                           {QStringLiteral("0:2026-12-01:3333"), QStringLiteral("1:2027-01-01:3333"),
                            QStringLiteral("2:2027-02-01:3334")}}};
  for (const Caso& c : casos) {
    db::Transaction t(dm->dba);
    TVexPagamento pag;
    pag.NUFIN = 9002;
    pag.Parcelas = c.parcelas;
    pag.PrimeiraParcelaNoDia = c.noDia;
    pag.ParcelasMensais = true;
    ecf.AjustaParcela(pag);
    EXPECT_EQ(pag.Parcelas, c.parcelas == 0 ? 1 : c.parcelas);
    QStringList obtido;
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT DESDOBRAMENTO, DTVENC, VLRDESDOB FROM TGFFIN WHERE NUNOTA = 700 AND NUFIN NOT IN (9001, 9002, 9003) "
                                       "ORDER BY DTVENC")};
    q.Open();
    for (; !q.Eof(); q.Next())
      obtido << q.FieldByName(QStringLiteral("DESDOBRAMENTO")).AsString().trimmed() + QLatin1Char(':') +
                    os::ToQDate(q.FieldByName(QStringLiteral("DTVENC")).AsDateTime()).toString(Qt::ISODate) + QLatin1Char(':') +
                    QString::number(qRound(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat() * 100));
    EXPECT_EQ(obtido, c.esperado) << c.parcelas;
    t.Rollback();
  }
}

DV_DB_TEST_SUITE(VendaVarejo);

}  // namespace vendaVarejo_test
