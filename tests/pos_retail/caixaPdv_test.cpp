// The cash register's day without the printer (both engines) and with two
// stations at once (PostgreSQL): one open register per account, the
// closing's bleed of the balance and its refusals, one closing of two.
#include <gtest/gtest.h>

#include "base/DmTSI.h"
#include "base/security/senha.h"
#include "finance/dmTGF.h"
#include "pos/cash/fechaCaixa.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/UmaEstacaoGrava.h"
#include "platform/os/Codec.h"
#include <QTemporaryDir>

namespace caixaPdv_test {

using dvtest::MensagemDe;

// Tests the opening and closing of a cash register on a seeded database, by the state of the
// tables afterwards. SetUp makes user 5, the open register 8 with a balance of 150.00 and the
// parameters that let its closing bleed that balance to another account. The first tests close or
// open in this process through dm, which holds the logged user and the open register. The derived
// fixture runs two stations against the same database, released together by a barrier, and accepts
// whichever order they finish in as long as the rows agree.
class CaixaPdv : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // The stored digest is made from the user name and kSenha together. The stations log in later
    // with the same pair, so both must stay in step with this row.
    Sql(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CAIXA) VALUES (5, 'CAIXA1', :I, 'S')"),
        {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
    Sql(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'ABRIRCAIXARETAG' AND CODUSU = 0"));
    // A register of 100.00 with 80.00 received and 30.00 paid: 150.00.
    Sql(QStringLiteral("INSERT INTO TGFCAI (NUCAIXA, CODUSU, DTABERTURA, SALDOINICIAL, CODCTABCOINT, CONFERIDO) "
                       "VALUES (8, 5, '2026-03-01 08:00:00', 100, 5, 'N')"));
    // The third movement, of origin E, must stay out of the balance: 100 + 80 - 30 = 150, while
    // counting its 999 would give 1149.
    Sql(QStringLiteral("INSERT INTO TGFMCX (NUCAIXA, SEQUENCIA, ORIGEM, NROUNICO, VALOR, RECDESP, CODUSU) VALUES "
                       "(8, 1, 'F', 11, 80, 1, 5), (8, 2, 'B', 12, 30, -1, 5), (8, 3, 'E', 13, 999, 1, 5)"));
    Sql(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'GERSANGSALDOCX' AND CODUSU = 0"));
    // The bleed's target account must differ from the register's own account 5, or the closing is
    // refused, as a case below shows.
    Sql(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 9 WHERE CHAVE = 'CTASANGSUPRI' AND CODUSU = 0"));
    Sql(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 44 WHERE CHAVE = 'CODLANCSANGRIA' AND CODUSU = 0"));
    Sql(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 40 WHERE CHAVE = 'TOPSANGRIA' AND CODUSU = 0"));
    // The operation type named by TOPSANGRIA needs an active version for the bleed to be written.
    Sql(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES "
                       "(40, '2020-01-01 00:00:00', 'T', 'SANGRIA', 'S')"));
    // Set after the rows exist, so that dm acts as the cashier who owns register 8.
    dm->CodUsuLogado = 5;
    RegistraDmTGF();
  }
  void Sql(const QString& s, const QList<QPair<QString, db::BoundValue>>& p = {}) { dm->dba.ExecSQL(s, p); }
  QVariant Valor(const QString& s) { return dm->dba.SelectValue(s); }
  const QString kSenha = QStringLiteral("senha de teste");
};

TEST_P(CaixaPdv, FechamentoSangraOSaldoEmDoisLancamentosDeUmaTransferencia) {
  // The closing takes its register from dm, and sets this field back to 0 when it is done.
  dm->CaixaAberto = 8;
  TFechaCaixa fecha(*dm);
  fecha.Fecha(nullptr);
  EXPECT_EQ(dm->CaixaAberto, 0);
  EXPECT_FALSE(Valor(QStringLiteral("SELECT DTFECHAMENTO FROM TGFCAI WHERE NUCAIXA = 8")).isNull());
  QStringList linhas;
  // Each row becomes one string, with the amount in whole cents, so that both engines give the
  // same text: 150.00 reads as 15000. Ordering by NUBCO puts the outgoing entry of account 5
  // before the incoming one of account 9.
  for (const QVariant& v : dm->dba.SelectColumn(QStringLiteral(
           "SELECT CAST(CODCTABCOINT AS VARCHAR(5)) || ':' || CAST(RECDESP AS VARCHAR(5)) || ':' || "
           "CAST(CAST(VLRLANC * 100 AS INTEGER) AS VARCHAR(10)) || ':' || HISTORICO || ':' || CAST(CODLANC AS VARCHAR(5)) "
           "|| ':' || ORIGMOV FROM TGFMBC ORDER BY NUBCO")))
    linhas << v.toString();
  EXPECT_EQ(linhas, (QStringList{QStringLiteral("5:-1:15000:Sangria:44:T"), QStringLiteral("9:1:15000:Sangria:44:T")}));
  // One transfer number and one document number over both rows are what tie the two entries
  // together.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(DISTINCT NUMTRANSF) FROM TGFMBC")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(DISTINCT NUMDOC) FROM TGFMBC")).toInt(), 1);
  // The seed already has a B movement of 30.00 going out, so the amount is needed to find the one
  // the bleed added.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE ORIGEM = 'B' AND RECDESP = -1 AND VALOR = 150")).toInt(), 1);
}

TEST_P(CaixaPdv, RecusasDoFechamentoNaoGravamNada) {
  struct Caso {
    const char* preparo;
    const char* mensagem;
  };
  // Each case spoils one thing in the good state left by SetUp. In the first the target becomes 5,
  // the register's own account; in the last, operation type 40 loses its only active version.
  const QList<Caso> casos{
      {"UPDATE TSIPAR SET INTEIRO = 5 WHERE CHAVE = 'CTASANGSUPRI'",
       "A conta de lançamento origem esta igual a conta destino\rFavor verificar a conta destino no parâmetro 'CTASANGSUPRI'."},
      {"UPDATE TSIPAR SET INTEIRO = 0 WHERE CHAVE = 'CTASANGSUPRI'",
       "A conta de lançamento destino deve ser informada\rFavor informar a conta no parâmetro 'CTASANGSUPRI'."},
      {"UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'EXIGECONFCAIXA'", "É preciso conferir o caixa antes de fechar."},
      {"UPDATE TGFCAI SET CODMAQ = 3", "O caixa foi aberto para este usuário com um ECF\r\nÉ preciso fechar o caixa comunicando com ECF [ 3 ]"},
      {"UPDATE TGFCAI SET DTFECHAMENTO = '2026-03-01 18:00:00'", "O Caixa Número 8 foi fechado em uma outra operação."},
      {"UPDATE TGFTOP SET ATIVO = 'N' WHERE CODTIPOPER = 40", "A TOP de sangria 40 (parâmetro 'TOPSANGRIA') não tem versão ativa."},
  };
  for (const Caso& c : casos) {
    // Holds the case's change and whatever the closing does, so that the next case starts again
    // from the seeded rows.
    db::Transaction t(dm->dba);
    Sql(QString::fromUtf8(c.preparo));
    // Set for every case, since a rollback restores the tables but not this field in memory.
    dm->CaixaAberto = 8;
    TFechaCaixa fecha(*dm);
    EXPECT_EQ(MensagemDe([&] { fecha.Fecha(nullptr); }), QString::fromUtf8(c.mensagem)) << c.preparo;
    // Counted before the rollback, which would otherwise hide any entry the refused closing had
    // written.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")).toInt(), 0) << c.preparo;
    t.Rollback();
  }
  // A conferred register closes under the conference rule.
  Sql(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'EXIGECONFCAIXA'"));
  // SetUp leaves the register as not conferred, the state refused in the third case. With S the
  // same closing goes through, and the empty message means that no exception came.
  Sql(QStringLiteral("UPDATE TGFCAI SET CONFERIDO = 'S'"));
  dm->CaixaAberto = 8;
  TFechaCaixa fecha(*dm);
  EXPECT_EQ(MensagemDe([&] { fecha.Fecha(nullptr); }), QString());
}

TEST_P(CaixaPdv, AberturaRecusadaSemOParametro) {
  Sql(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'ABRIRCAIXARETAG'"));
  dm->AbrindoCaixa = true;
  EXPECT_EQ(MensagemDe([&] { dm->AbreCaixa(5, 6, false, false); }), QStringLiteral("So é permitido abrir o caixa pelo modulo Vendilo."));
  // The one register counted is the seeded one, so the refused opening added none.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAI")).toInt(), 1);
}

DV_DB_TEST_SUITE(CaixaPdv);

// Adds nothing to the fixture; a separate type lets these tests be instantiated for PostgreSQL
// alone while keeping the same seed.
class CaixaPdvEstacoes : public CaixaPdv {};

TEST_P(CaixaPdvEstacoes, OMesmoCaixaAbertoDuasVezesEUmSo) {
  // The movements go before the registers they refer to. With both tables empty, each station
  // finds no open register and tries to open one.
  Sql(QStringLiteral("DELETE FROM TGFMCX"));
  Sql(QStringLiteral("DELETE FROM TGFCAI"));
  // The outer list has one entry per station, holding that station's arguments, and the results
  // come back in the same order.
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                                 QStringLiteral("AbreCaixaPdv"), {{QStringLiteral("5")}, {QStringLiteral("5")}});
  ASSERT_EQ(r.size(), 2u);
  // Neither station may fail: the one that comes second must end normally with the register
  // already opened, which the equal outputs below confirm.
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAI WHERE DTFECHAMENTO IS NULL")).toInt(), 1);
  EXPECT_EQ(r[0].saida.trimmed(), r[1].saida.trimmed());
}

// Two stations start the point of sale at once on a database without the
// application record, each having looked and found none: one record is
// written (the insert of the other fails on its key), and the other takes
// that record's key with the passphrase typed; both keep it in their file.
TEST_P(CaixaPdvEstacoes, DuasEstacoesFazemOAplicativoUmaVez) {
  Sql(QStringLiteral("DELETE FROM TGFPAF"));
  QTemporaryDir a, b;
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                                 QStringLiteral("CriaAplicativoPdv"), {{a.path()}, {b.path()}});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPAF")).toInt(), 1);
  QStringList saidas{r[0].saida.trimmed(), r[1].saida.trimmed()};
  // Either station may be the one that writes, so the outputs are sorted before the comparison.
  saidas.sort();
  EXPECT_EQ(saidas, (QStringList{QStringLiteral("gravou"), QStringLiteral("senha")}));
  // Each station has its own folder, and both files must hold the same passphrase, whichever
  // station wrote the record.
  for (const QTemporaryDir* d : {&a, &b})
    EXPECT_EQ(os::ReadTextLines(d->filePath(QStringLiteral("paf-chave.txt"))), QStringList{QStringLiteral("senha do caixa 1")});
}

TEST_P(CaixaPdvEstacoes, DoisFechamentosDoMesmoCaixaSangramUmaVez) {
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                                 QStringLiteral("FechaCaixaPdv"), {{QStringLiteral("8")}, {QStringLiteral("8")}});
  dvtest::UmaEstacaoGravaAsOutrasRecusadas(r, QStringLiteral("O Caixa Número 8 foi fechado em uma outra operação."));
  // Two rows are the two sides of a single transfer; a second bleed would make four.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")).toInt(), 2);
}

// The network a card reported and the split into the card's instalments,
// on the same title at once: either the split carries the network's type,
// or the network is refused because the title is gone; never a network
// written to nothing while the instalments keep the old type.
TEST_P(CaixaPdvEstacoes, RedeEParcelasDoMesmoTituloNaoSePerdem) {
  Sql(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, FISCAL, SUBTIPOVENDA, CARTAOTAXA) VALUES "
                     "(2, 'CARTAO CREDITO', 'REDECARD', '7', 2.5), (3, 'CARTAO', 'VISANET', '7', 3)"));
  // The title starts as type 3 with a value of 100.00, so the type found at the end tells whether
  // the network's change to type 2 got in before the split.
  Sql(QStringLiteral("INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, CODPARC, CODTIPTIT, RECDESP, DESDOBRAMENTO, DTNEG, DTVENC, "
                     "VLRDESDOB, VLRCHEQUE, VLRVENDOR, DHMOV) VALUES (9002, 700, 1, 5, 3, 1, '1', '2026-12-01', "
                     "'2026-12-01', 100, 0, 0, '2026-12-01 10:00:00')"));
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha, QStringLiteral("TituloCupom"),
                                                 {{QStringLiteral("rede"), QStringLiteral("9002")},
                                                  {QStringLiteral("parcelas"), QStringLiteral("9002")}});
  ASSERT_EQ(r.size(), 2u);
  // Only the split has to succeed in both orders. The first station, which brings the network, may
  // be refused, so its code is examined further down.
  ASSERT_EQ(r[1].codigo, 0) << r[1].erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 700")).toInt(), 2);
  // The lowest and the highest type being equal proves that the two instalments did not end up
  // with different types.
  const int tipo = Valor(QStringLiteral("SELECT MIN(CODTIPTIT) FROM TGFFIN WHERE NUNOTA = 700")).toInt();
  EXPECT_EQ(tipo, Valor(QStringLiteral("SELECT MAX(CODTIPTIT) FROM TGFFIN WHERE NUNOTA = 700")).toInt());
  // Each instalment's fee at its type's rate: 2.5 % or 3 % of 50.00.
  const double taxa = tipo == 2 ? 1.25 : 1.5;
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 700 AND CARTAODESC = %1").arg(taxa)).toInt(), 2);
  // If the network came first, both instalments must carry its type 2 and its document number.
  // Otherwise the split had already replaced title 9002, so the network gets the not found message
  // and the type stays 3.
  if (r[0].codigo == 0) {
    EXPECT_EQ(tipo, 2);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 700 AND NRODOCTEF = 'NSU0001'")).toInt(), 2);
  } else {
    EXPECT_TRUE(r[0].erro.contains(QStringLiteral("Título 9002 do cupom não encontrado."))) << r[0].erro.toStdString();
    EXPECT_EQ(tipo, 3);
  }
}

// These tests need two sessions writing at the same time, so they are instantiated for PostgreSQL
// only.
DV_DB_TEST_SUITE_POSTGRES(CaixaPdvEstacoes);

}  // namespace caixaPdv_test
