// The shared finance module: settings, title values and the split of other
// taxes at a partial write-off, the authentication setting, releases, cash
// and bank movements, exchange variation, the cash conference, collection
// calls and the copy of an apportionment; and the title record's computed
// columns.
#include <gtest/gtest.h>

#include "base/servicos/ValidaCaixaComEcf.h"
#include "base/servicos/dmTGF.h"
#include "finance/dmTGF.h"
#include "finance/titles/CopiarRateio.h"
#include "finance/titles/registroTitulo.h"
#include "platform/db/MemoryTable.h"
#include "platform/devices/EcfSimulado.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Application.h"
#include "tests/base/DmTSITest.h"

namespace {

using num::Decimal;

// Parses the expected amounts from text, so 13.33 is compared as a decimal and not as a rounded
// double. The result is dereferenced unchecked: pass only text that DeTexto accepts.
Decimal D(const char* v) { return *Decimal::DeTexto(QLatin1String(v)); }
// The format is fixed to date and time. A text with the date alone gives an invalid QDateTime, so
// midnight has to be written out as 00:00:00.
QDateTime Dh(const char* v) { return QDateTime::fromString(QLatin1String(v), QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Needs no database: the static helpers of registroTitulo get their input as arguments. That is
// why this is a plain TEST and not one of the fixture's TEST_P cases.
TEST(FinanceCoreRegistro, DiasDeAtrasoIcmsETextos) {
  const QDateTime venc = Dh("2026-03-10 00:00:00");
  const QDateTime agora = Dh("2026-03-10 11:00:00");
  // One row of the delay table. A settled title is measured from the due instant to the write-off
  // in fractions of a day and then rounded; an open title counts calendar days and does not go
  // below zero.
  struct Caso {
    const char* baixa;  // empty: open title
    // Empty takes the shared agora, 11:00 on the due day.
    const char* agora;
    // Negative when the title was settled before it fell due.
    int dias;
  } casos[] = {
      {"2026-03-08 09:00:00", "", -2},  // two days early in the morning: -1.625
      {"2026-03-08 15:00:00", "", -1},  // in the afternoon: -1.375
      {"2026-03-08 12:00:00", "", -2},  // -1.5: halves to the even day
      {"2026-03-11 12:00:00", "", 2},   // 1.5
      {"2026-03-12 12:00:00", "", 2},   // 2.5
      {"", "2026-03-10 11:00:00", 0},   // open, due today
      {"", "2026-03-09 23:00:00", 0},   // open, not yet due
      {"", "2026-03-13 08:00:00", 3},   // open, whole days to today
  };
  for (const Caso& c : casos) {
    // The empty text becomes a null QDateTime, which is how DiasAtraso is told that the title is
    // still open.
    const QDateTime baixa = *c.baixa ? Dh(c.baixa) : QDateTime();
    const QDateTime hoje = *c.agora ? Dh(c.agora) : agora;
    // Both texts are streamed into the failure message, because the loop would otherwise not show
    // which row broke.
    EXPECT_EQ(registroTitulo::DiasAtraso(venc, baixa, hoje), c.dias) << c.baixa << c.agora;
  }
  // The rate is a percentage: 12 % of 1000 is 120. The next case checks the rounding to cents.
  EXPECT_EQ(registroTitulo::ValorIcms(D("12"), D("1000")), D("120"));
  EXPECT_EQ(registroTitulo::ValorIcms(D("17"), D("10.05")), D("1.71"));  // 1.7085
  EXPECT_EQ(registroTitulo::TextoRecDesp(1), QStringLiteral("Receita"));
  EXPECT_EQ(registroTitulo::TextoRecDesp(-1), QStringLiteral("Despesa"));
  // A code without a text of its own comes back as its digits, so an unexpected value stays
  // visible on screen.
  EXPECT_EQ(registroTitulo::TextoRecDesp(0), QStringLiteral("0"));
  // The way back from text to code minds the case: "receita" is not taken for "Receita" and gives
  // 0 instead of 1.
  EXPECT_EQ(registroTitulo::RecDespDoTexto(QStringLiteral("receita")), 0);
  EXPECT_EQ(registroTitulo::TextoTipMultaJuro(QStringLiteral("2")), QStringLiteral("Extra Nota"));
  EXPECT_EQ(registroTitulo::TextoTipMarcCheq(QStringLiteral("K")), QStringLiteral("Agrupar nominal à empresa"));
  // Unlike TextoRecDesp, an unknown mark gives an empty text here and not the mark itself.
  EXPECT_EQ(registroTitulo::TextoTipMarcCheq(QStringLiteral("L")), QString());
}

// Common ground of the database cases: the finance module is registered as the one dmTGF() returns
// and user 4 is logged in. The helpers keep the SQL short; rows that depend on the user are
// written for user 4 or, as a counter-example, for another one.
class FinanceCore : public DmTSITest {
 protected:
  // User 4 is what the cases below rely on: the user's rows in TSIPAR and TSILIM, the registers in
  // TGFCAI and the CODUSU of a copied apportionment.
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    dm->CodUsuLogado = 4;
  }
  // Undoes the registrations before the base class tears down. The cash callbacks capture locals
  // of a test by reference, so a registration that outlived its test would point at dead
  // variables.
  void TearDown() override {
    RegistraServicoCaixaEcf({});
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
  // Reaches what the base type does not offer, such as Conferencia, CodHistChamada and the
  // lookups. The cast is unchecked and holds only while RegistraDmTGF's module is the registered
  // one.
  TdmTGFFinanceiro& Fin() { return static_cast<TdmTGFFinanceiro&>(dmTGF()); }
  void Exec(const QString& sql) { Db().ExecSQL(sql); }
  QVariant Valor(const QString& sql) { return Db().SelectValue(sql); }
  // Goes through double, and a null or missing value turns into 0. A check with Zero() therefore
  // cannot tell an absent row from a stored zero.
  Decimal Dec(const QString& sql) { return Decimal::De(Valor(sql).toDouble()); }
  // Inserts a title of company 1 and partner 5, due on 10 March 2026. Further columns go in extra
  // and their values in valores; both must start with a comma and list the same number of items in
  // the same order.
  void Titulo(int nuFin, int recDesp, double valor, const char* extra = "", const char* valores = "") {
    // The markers are filled in number order: %1 the extra columns, %2 to %4 number, sign and
    // value, %5 the extra values. A percent sign followed by a digit inside extra would be taken
    // for a marker by the later arg calls.
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB%1)"
                        " VALUES (%2, 1, 0, %3, 5, '2026-03-01', '2026-03-10', '2026-03-01 00:00:00', %4%5)")
             .arg(QLatin1String(extra)).arg(nuFin).arg(recDesp).arg(valor).arg(QLatin1String(valores)));
  }
};

// Loads the settings three times: with the seeded rows, with the case's own and after a change to
// one row. Each load must show the table as it is at that moment.
TEST_P(FinanceCore, ParametrosLidosACadaChamada) {
  Fin().CarregaParametrosFinanceiro();
  // A reference into the module, so the later loads show through p without fetching it again.
  const auto& p = dmTGF().ParametrosFinanceiro;
  EXPECT_FALSE(p.UsaJuroSimplesCP);
  // -1 stands for no setting at all. It has to differ from 0, since the row inserted below with 0
  // is a real value and switches UsaJuroSimplesCP on.
  EXPECT_EQ(p.JuroSimplesCP, -1);
  EXPECT_FALSE(p.JuroSimples);
  EXPECT_TRUE(p.PercMulta.Zero());
  EXPECT_TRUE(p.DescontoObrigatorio.isEmpty());
  // The seeded general rows give way to the case's own.
  Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CODUSU = 0 AND CHAVE IN ('DIASRETROACAO', 'DIASFUTURO', 'QTDDIACALCJS',"
                      " 'DIASCARCALCJURO', 'JUROOBRIG', 'JUROSIMPLES', 'BXINTEGRAL', 'HISTFIN', 'PERCMULTA', 'DESCOBRIG')"));
  // DIASRETROACAO has a general row (3) and one of user 4 (9), DIASFUTURO just the general one,
  // which serves as fallback. JUROSIMPLESCP belongs to user 7, who is not logged in.
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('DIASRETROACAO', 0, 'I', 3),"
                      " ('DIASRETROACAO', 4, 'I', 9), ('DIASFUTURO', 0, 'I', 2), ('JUROSIMPLESCP', 7, 'I', 0),"
                      " ('QTDDIACALCJS', 0, 'I', 30), ('DIASCARCALCJURO', 0, 'I', 5)"));
  // HISTFIN holds a lower-case s on purpose, to show that the comparison minds the case.
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO, INTEIRO) VALUES ('JUROOBRIG', 0, 'L', 'S', 0),"
                      " ('JUROSIMPLES', 0, 'L', 'N', 0), ('BXINTEGRAL', 0, 'L', 'S', 0), ('HISTFIN', 0, 'L', 's', 0)"));
  // Five decimals, one more than is kept: the value is expected back as 2.1235.
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, NUMDEC) VALUES ('PERCMULTA', 0, 'D', 2.12345)"));
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES ('DESCOBRIG', 0, 'T', 'SELECT 1')"));
  Fin().CarregaParametrosFinanceiro();
  EXPECT_EQ(p.DiasRetroacao, 9);  // the user's row wins
  EXPECT_EQ(p.DiasFuturo, 2);
  EXPECT_TRUE(p.UsaJuroSimplesCP);  // some user's row is enough
  EXPECT_EQ(p.JuroSimplesCP, 0);
  // On although the JUROSIMPLES row holds N, so this flag must not be read as a plain S/N switch
  // like BaixaIntegral.
  EXPECT_TRUE(p.JuroSimples);
  EXPECT_EQ(p.QtdDiaCalcJS, 30);
  EXPECT_EQ(p.DiasCarenciaJuro, 5);
  EXPECT_TRUE(p.JuroObrigatorio);
  // Comes from the INTEIRO column of the same JUROOBRIG row: 0 together with S makes the interest
  // wholly mandatory, while the 1 set further down leaves only JuroObrigatorio on.
  EXPECT_TRUE(p.JuroObrigatorioTotal);
  EXPECT_TRUE(p.BaixaIntegral);
  EXPECT_FALSE(p.HistoricoFinanceiro);  // only "S" turns a setting on
  EXPECT_EQ(p.PercMulta, D("2.1235"));
  EXPECT_EQ(p.DescontoObrigatorio, QStringLiteral("SELECT 1"));
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 1 WHERE CHAVE = 'JUROOBRIG'"));
  Fin().CarregaParametrosFinanceiro();
  EXPECT_TRUE(p.JuroObrigatorio);
  EXPECT_FALSE(p.JuroObrigatorioTotal);
}

// Other taxes of title 20 at a write-off of `parcial` out of 300.00.
class ImpostosBaixa {
 public:
  // Builds in memory the table that TotalOutrosImpostos reads its input from and fills with one
  // row for each tax considered. The columns are defined before Open, and FieldByName finds them
  // by these names, so a renamed one breaks the exchange with the module.
  ImpostosBaixa() {
    for (const char* c : {"VLRBAIXAPARCIAL", "VLRBAIXATOTAL", "VALOR", "VLRPENDENTE", "ALIQUOTA", "BASE"})
      t.FieldDefs.push_back({QLatin1String(c), db::FieldType::Float});
    for (const char* c : {"CODIMP", "TIPIMP", "NUFIN"}) t.FieldDefs.push_back({QLatin1String(c), db::FieldType::Integer});
    for (const char* c : {"IMPBAIXAPARCIAL", "DIGITADO"}) t.FieldDefs.push_back({QLatin1String(c), db::FieldType::String, 1});
    t.Open();
  }
  // Hands over the write-off in a single row and returns the module's total. On return the table
  // holds the tax rows instead of that input row; with no taxes it is empty. Clearing it first
  // lets one object serve several calls.
  Decimal Total(qint64 nuFin, double parcial) {
    t.EmptyTable();
    t.Append();
    t.FieldByName(QStringLiteral("VLRBAIXAPARCIAL")).SetAsFloat(parcial);
    // Fixed at 300 so that the shares are easy to follow: 100 is 33.33 % of the title, 300 the
    // whole.
    t.FieldByName(QStringLiteral("VLRBAIXATOTAL")).SetAsFloat(300);
    t.Post();
    return dmTGF().TotalOutrosImpostos(nuFin, &t);
  }
  // IMPBAIXAPARCIAL, VALOR and VLRPENDENTE of the tax.
  QString Linha(int codImp) {
    // A tax that was left out has no row and reads as "-". Locate also moves the table to the row
    // found, which the reads below depend on.
    if (!t.Locate({QStringLiteral("CODIMP")}, {codImp})) return QStringLiteral("-");
    // Gives for instance "P 3.33 6.67": proportional, 3.33 taken now and 6.67 still pending.
    return t.FieldByName(QStringLiteral("IMPBAIXAPARCIAL")).AsString() + QLatin1Char(' ') +
           Decimal::De(t.FieldByName(QStringLiteral("VALOR")).AsFloat()).Texto(2) + QLatin1Char(' ') +
           Decimal::De(t.FieldByName(QStringLiteral("VLRPENDENTE")).AsFloat()).Texto(2);
  }
  // Public, since the case also checks the number of rows left in it.
  db::MemoryTable t;
};

// Runs the same taxes through a partial and a full write-off, then tries the lower bound for a tax
// that is taken whole.
TEST_P(FinanceCore, ImpostosNaBaixaParcial) {
  // One tax for each way of treating a partial write-off: P in proportion, D deferred, B whole,
  // and X as a mark without a rule of its own. Tax 4 is marked B as well but has a monthly base.
  Exec(QStringLiteral("INSERT INTO TGFIMC (CODIMP, DESCRICAO, IMPBAIXAPARCIAL, CALCBASEMENSAL) VALUES"
                      " (1, 'PROPORCIONAL', 'P', 'N'), (2, 'DIFERIDO', 'D', 'N'), (3, 'INTEGRAL', 'B', 'N'),"
                      " (4, 'MENSAL', 'B', 'S'), (5, 'OUTRA', 'X', 'N')"));
  // Title 20 carries taxes 1, 2 and 5 that take part and two that do not: tax 4 for its monthly
  // base, tax 3 because DIGITADO is N. Title 21 has tax 3 typed in, so there it counts.
  Exec(QStringLiteral("INSERT INTO TGFIMF (NUFIN, CODIMP, VALOR, TIPIMP, DIGITADO) VALUES (20, 1, 10, 1, 'S'),"
                      " (20, 2, 10, 1, 'S'), (20, 4, 7, -1, 'S'), (20, 5, 4, 1, 'S'), (20, 3, 2, 1, 'N'),"
                      " (21, 3, 50, 1, 'S')"));
  ImpostosBaixa b;
  // A third of the title: 33.33 % of the proportional tax, the deferred
  // one whole in the result but left pending on its row.
  EXPECT_EQ(b.Total(20, 100), D("13.33"));
  EXPECT_EQ(b.Linha(1), QStringLiteral("P 3.33 6.67"));
  EXPECT_EQ(b.Linha(2), QStringLiteral("D 0.00 10.00"));
  EXPECT_EQ(b.Linha(5), QStringLiteral("X 4.00 0.00"));  // another mark: unchanged, not counted
  EXPECT_EQ(b.Linha(4), QStringLiteral("-"));            // monthly base and untyped taxes stay out
  EXPECT_EQ(b.Linha(3), QStringLiteral("-"));
  // These totals belong to the last TotalOutrosImpostos call, so they have to be read before the
  // next one.
  const auto totais = dmTGF().TotaisImpostosBaixaParcial();
  // Zero because title 20 has no tax marked B that takes part: 3 and 4 were left out.
  EXPECT_TRUE(totais.Baixados.Zero());
  EXPECT_EQ(totais.Diferidos, D("10"));
  EXPECT_EQ(totais.PendentesProporcionais, D("6.67"));
  EXPECT_EQ(totais.TotalProporcionais, D("10"));
  // The whole value takes every tax whole.
  EXPECT_EQ(b.Total(20, 300), D("24"));
  EXPECT_EQ(b.Linha(1), QStringLiteral("B 10.00 0.00"));
  EXPECT_EQ(dmTGF().TotaisImpostosBaixaParcial().Baixados, D("24"));
  // A tax taken whole needs a write-off of at least its value.
  try {
    b.Total(21, 40);
    // FAIL returns from the test and throws nothing, so the catch below does not swallow it.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("O valor da baixa não pode ser menor que o valor de outros impostos."));
  }
  // Exactly the tax's value is enough; the limit itself is allowed.
  EXPECT_EQ(b.Total(21, 50), D("50"));
  EXPECT_TRUE(b.Total(22, 50).Zero());  // no taxes
  EXPECT_EQ(b.t.RecordCount(), 0);
}

// The result is a user code with two special values: -1 for no authentication and 0 when the
// general row grants it. A row of the logged user comes before the general one.
TEST_P(FinanceCore, UsuarioQueAutentica) {
  EXPECT_EQ(dmTGF().UsuarioAutenticacao(), -1);
  // Read after the first call, which must leave a general row with N, its tab and its description
  // in TSIPAR. The columns are joined so that one comparison covers them.
  EXPECT_EQ(Valor(QStringLiteral("SELECT LOGICO || '/' || TIPO || '/' || ABA || '/' || DESCRICAO FROM TSIPAR"
                                 " WHERE CHAVE = 'AUTENTICA' AND CODUSU = 0")).toString(),
            QStringLiteral("N/L/Financeiro/Autentica documento após ser baixado?"));
  EXPECT_EQ(dmTGF().UsuarioAutenticacao(), -1);  // the row says no
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'AUTENTICA'"));
  EXPECT_EQ(dmTGF().UsuarioAutenticacao(), 0);
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('AUTENTICA', 4, 'L', 'S')"));
  EXPECT_EQ(dmTGF().UsuarioAutenticacao(), 4);
  // User 6 has no row of its own, so the answer falls back to the general row, which was switched
  // on above.
  dm->CodUsuLogado = 6;
  EXPECT_EQ(dmTGF().UsuarioAutenticacao(), 0);
}

TEST_P(FinanceCore, PequenosServicos) {
  EXPECT_EQ(dmTGF().RotuloDespCartorio(), QStringLiteral("Desp.Cartório"));
  EXPECT_EQ(dmTGF().TamanhoHistoricoBancario(), 45);
  // Only V counts as a variable currency. Code 0 has no row and must give false rather than an
  // error.
  Exec(QStringLiteral("INSERT INTO TSIMOE (CODMOEDA, TIPMOEDA) VALUES (1, 'V'), (2, 'F')"));
  EXPECT_TRUE(dmTGF().MoedaVariavel(1));
  EXPECT_FALSE(dmTGF().MoedaVariavel(2));
  EXPECT_FALSE(dmTGF().MoedaVariavel(0));
  // Entry 1 has a single posting of origin 1. Entry 2 has a further one of origin 2, which cancels
  // the first; entry 3 has none.
  Exec(QStringLiteral("INSERT INTO TCBINT (NUNICO, CODEMP, REFERENCIA, NUMLANC, TIPLANC, ORIGEM) VALUES"
                      " (1, 1, '2026-03-01', 1, 'D', '1'), (2, 1, '2026-03-01', 2, 'D', '1'), (2, 1, '2026-03-01', 3, 'D', '2')"));
  EXPECT_TRUE(dmTGF().TituloContabilizado(1));
  EXPECT_FALSE(dmTGF().TituloContabilizado(2));  // reversed in accounting
  EXPECT_FALSE(dmTGF().TituloContabilizado(3));
  // The rows sit on the edges of the period: one before it, one at its first instant, one in the
  // last second of its last day and one at the following midnight. The fifth belongs to another
  // account.
  Exec(QStringLiteral("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC) VALUES"
                      " (1, 3, '2026-02-28 10:00:00', 1, 0.1), (2, 3, '2026-03-01 00:00:00', 1, 0.2),"
                      " (3, 3, '2026-03-05 23:59:59', -1, 0.05), (4, 3, '2026-03-06 00:00:00', 1, 99),"
                      " (5, 4, '2026-03-02 00:00:00', 1, 99)"));
  // 0.2 - 0.05 = 0.15. The earlier 0.1 is not carried in, and the end counts as a whole day: the
  // movement at 23:59:59 is included although the limit passed is 12:00.
  EXPECT_EQ(dmTGF().SaldoRealConta(3, Dh("2026-03-01 00:00:00"), Dh("2026-03-05 12:00:00")), D("0.15"));
  // The provision mark, in the caller's transaction when one is open.
  Titulo(30, 1, 10);
  {
    // Left without a commit, so the block's end rolls back. The mark disappears with it, which
    // shows that AtualizaPDD joined this transaction and did not commit on its own.
    db::Transaction t(dm->dba);
    dmTGF().AtualizaPDD(30, QStringLiteral("S"));
  }
  EXPECT_NE(Valor(QStringLiteral("SELECT PDD FROM TGFFIN WHERE NUFIN = 30")).toString(), QStringLiteral("S"));
  // With no transaction open the method has to make its change permanent by itself.
  dmTGF().AtualizaPDD(30, QStringLiteral("S"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT PDD FROM TGFFIN WHERE NUFIN = 30")).toString(), QStringLiteral("S"));
  // A number already given stays; 0 is numbered.
  db::MemoryTable tit;
  tit.FieldDefs.push_back({QStringLiteral("NUFIN"), db::FieldType::Integer});
  tit.Open();
  tit.Append();
  // The record is still being edited: NumeraTitulo works on the current field values, with no Post
  // before it.
  tit.FieldByName(QStringLiteral("NUFIN")).SetAsInteger(77);
  EXPECT_EQ(registroTitulo::NumeraTitulo(tit), 77);
  tit.FieldByName(QStringLiteral("NUFIN")).SetAsInteger(0);
  const qint64 novo = registroTitulo::NumeraTitulo(tit);
  EXPECT_GT(novo, 0);
  // The new number is written to the record as well as returned; the two must agree.
  EXPECT_EQ(tit.FieldByName(QStringLiteral("NUFIN")).AsInteger(), novo);
}

// First the user's limit for an event, then the approval of a value above it. VerificaLiberacao
// also writes: a value beyond what was approved turns into a new request on the same TSILIB row.
TEST_P(FinanceCore, LimitesELiberacoes) {
  // Starts with a foreign value to prove that BuscaLimite overwrites it with V when there is no
  // row.
  QString tipo = QStringLiteral("x");
  EXPECT_TRUE(dmTGF().BuscaLimite(32, tipo).Zero());
  EXPECT_EQ(tipo, QStringLiteral("V"));
  // Two decoys for event 29: user 4 under group 2, and another user under group 0.
  Exec(QStringLiteral("INSERT INTO TSILIM (CODUSU, CODGRU, EVENTO, LIMITE, TIPOEVENTO) VALUES (4, 0, 32, 12.5, 'P'),"
                      " (4, 2, 29, 99, 'V'), (5, 0, 29, 99, 'V')"));
  EXPECT_EQ(dmTGF().BuscaLimite(32, tipo), D("12.5"));
  EXPECT_EQ(tipo, QStringLiteral("P"));
  EXPECT_TRUE(dmTGF().BuscaLimite(29, tipo).Zero());  // only the user's own row of group 0

  Titulo(40, 1, 500);
  // An approval of 50 for event 32 of title 40: DHLIB is filled and REPROVADO is N.
  Exec(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, VLRLIBERADO, DHLIB, REPROVADO, VLRATUAL)"
                      " VALUES (40, 'TGFFIN', 32, 0, 50, '2026-03-01 10:00:00', 'N', 50)"));
  Decimal limite;
  EXPECT_TRUE(dmTGF().VerificaLiberacao(40, 32, limite, D("40"), D("500"), false));
  // The approved 50 comes back through limite, not the 40 asked for.
  EXPECT_EQ(limite, D("50"));
  // Cleared between the calls because limite goes in as well as out; the 50 of the last call would
  // otherwise remain in it.
  limite = {};
  EXPECT_FALSE(dmTGF().VerificaLiberacao(40, 32, limite, D("60"), D("500"), false));
  // 60 exceeds the approved 50, so the answer is no and limite returns the value now requested.
  EXPECT_EQ(limite, D("60"));
  // The approved request asks again for the new value (the approved one
  // kept as the previous value by the request routine).
  EXPECT_EQ(Dec(QStringLiteral("SELECT VLRATUAL FROM TSILIB WHERE NUCHAVE = 40 AND EVENTO = 32")), D("60"));
  EXPECT_EQ(Dec(QStringLiteral("SELECT VLRANTERIOR FROM TSILIB WHERE NUCHAVE = 40 AND EVENTO = 32")), D("50"));
  EXPECT_EQ(Dec(QStringLiteral("SELECT VLRTOTAL FROM TSILIB WHERE NUCHAVE = 40 AND EVENTO = 32")), D("500"));
  // A pending request releases nothing; a refused one raises.
  Exec(QStringLiteral("UPDATE TSILIB SET DHLIB = NULL"));
  limite = {};
  // Without DHLIB the request is undecided, and even a value of 0 is not released.
  EXPECT_FALSE(dmTGF().VerificaLiberacao(40, 32, limite, D("0"), D("500"), false));
  Exec(QStringLiteral("UPDATE TSILIB SET REPROVADO = 'S', DHLIB = '2026-03-02 10:00:00'"));
  try {
    // A limit of 1000 against a value of 1 would be ample; the refusal must raise all the same.
    limite = D("1000");
    dmTGF().VerificaLiberacao(40, 32, limite, D("1"), D("500"), false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Solicitação de Liberação reprovada.\r\nNúmero Único: 40"));
  }
}

// Follows the states of a register: none, closed elsewhere, open, and open with another printer
// setting. A closed register ends the session, while a printer mismatch raises an ordinary
// exception that lets the user go on.
TEST_P(FinanceCore, CaixaFechadoEncerraASessao) {
  // CaixaAberto has not been set yet, and having no register does not count as having a closed
  // one.
  EXPECT_FALSE(dmTGF().CaixaFechado());  // no register
  dm->CaixaAberto = 7;
  // Register 7 already has a closing time; 8 and 9 are open. Which one is in use is chosen through
  // dm->CaixaAberto.
  Exec(QStringLiteral("INSERT INTO TGFCAI (NUCAIXA, CODUSU, DTABERTURA, DTFECHAMENTO) VALUES"
                      " (7, 4, '2026-03-01 08:00:00', '2026-03-01 18:00:00'),"
                      " (8, 4, '2026-03-01 08:00:00', NULL), (9, 4, '2026-03-01 08:00:00', NULL)"));
  // CODMAQ marks register 9 as opened with fiscal printer 2.
  Exec(QStringLiteral("UPDATE TGFCAI SET CODMAQ = 2 WHERE NUCAIXA = 9"));
  EXPECT_TRUE(dmTGF().CaixaFechado());
  {
    // The caller's writes go with the operation.
    db::Transaction t(Db());
    Titulo(50, 1, 10);
    // The exception is caught inside the block, so t is destroyed without a commit at its end and
    // takes title 50 with it. Both counts below are therefore 0.
    EXPECT_THROW(dmTGF().RegistraMovimentoCaixa(50, 1, 0, QStringLiteral("F"), num::Decimal::Inteiro(10)), ESessaoEncerrada);
  }
  EXPECT_EQ(script.script.Last().text, QStringLiteral("O Caixa Número 7 foi fechado em uma outra operação."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMCX")).toInt(), 0);
  // The shell tells the user and closes.
  ui::ShowException(ESessaoEncerrada());
  EXPECT_EQ(script.script.Last().text, QStringLiteral("O sistema será encerrado."));
  EXPECT_EQ(script.script.Last().kind, QStringLiteral("ShowMessage"));

  dm->CaixaAberto = 8;
  // Open and without a CODMAQ, which fits a session that uses no printer.
  EXPECT_FALSE(dmTGF().CaixaFechado());
  // Opened with a fiscal printer, used without one.
  dm->CaixaAberto = 9;
  try {
    dmTGF().CaixaFechado();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("O caixa foi aberto para este usuário com um ECF\n"
                                          "É preciso fechar o caixa aberto para utilizar sem ECF"));
  }
  // With the printer, the point of sale checks the register against it.
  dm->UsaECF = true;
  TdmEcfVex ecf;
  ecf.CodMaquina = 3;
  // Records the argument of each check, to show later that the callback really ran and how it was
  // called.
  QList<bool> chamadas;
  // The first callback is the register check, the second the conference window, left empty here.
  // The check compares the printer in use with the CODMAQ of register 9 and throws when they
  // differ.
  RegistraServicoCaixaEcf({[&](bool levanta) {
                             chamadas << levanta;
                             if (ecf.CodMaquina != Valor(QStringLiteral("SELECT CODMAQ FROM TGFCAI WHERE NUCAIXA = 9")).toInt())
                               throw Exception(QStringLiteral("Já existe caixa aberto para este usuário com outro ECF"));
                           },
                           {}});
  // Printer 3 against the 2 stored on the register: the check throws before any movement is
  // written.
  EXPECT_THROW(dmTGF().RegistraMovimentoCaixa(50, 1, 0, QStringLiteral("F"), num::Decimal::Inteiro(10)), Exception);
  ecf.CodMaquina = 2;
  dmTGF().RegistraMovimentoCaixa(50, 1, 0, QStringLiteral("F"), num::Decimal::Inteiro(10));
  // One check for each RegistraMovimentoCaixa call, the failed one included, each asking the
  // callback to raise.
  EXPECT_EQ(chamadas, (QList<bool>{true, true}));
  // Just the movement of the second call; the rejected one left nothing behind.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE NUCAIXA = 9")).toInt(), 1);
}

// Reverses cash movements by bank movement and by cheque return, then totals a register by title
// type. Note and title numbers overlap on purpose, so that confusing the two would change the
// totals.
TEST_P(FinanceCore, EstornoDeCaixaEConferencia) {
  dm->CaixaAberto = 8;
  Exec(QStringLiteral("INSERT INTO TGFCAI (NUCAIXA, CODUSU, DTABERTURA, SALDOINICIAL) VALUES"
                      " (8, 4, '2026-03-01 08:00:00', 25)"));
  Exec(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT) VALUES (1, 'DINHEIRO'), (2, 'CARTAO')"));
  // Titles 1 and 2 written off by bank movement 5; title 3 by another.
  Titulo(1, 1, 30, ", NUBCO, VLRBAIXA, CODTIPTIT, NUNOTA", ", 5, 30, 1, 100");
  // An expense, so that the reversal is checked in both directions.
  Titulo(2, -1, 12.5, ", NUBCO, VLRBAIXA, CODTIPTIT", ", 5, 12.5, 2");
  // Settled by bank movement 6 and therefore outside the reversal of 5. Its note number 7 comes
  // back in the conference below.
  Titulo(3, 1, 99, ", NUBCO, VLRBAIXA, CODTIPTIT, NUNOTA", ", 6, 99, 1, 7");
  // Title number 100 equals the note number of title 1, but its type is 2. A conference that mixed
  // up notes and titles would add it to the wrong sum.
  Titulo(100, 1, 20, ", CODTIPTIT", ", 2");
  // Must pass without an exception, since register 8 is open.
  dmTGF().ValidaEstornoCaixa(5);
  dmTGF().RegistraEstornoCaixa(5, 6);  // another number: nothing
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMCX")).toInt(), 0);
  dmTGF().RegistraEstornoCaixa(5, 5);
  // The sign is turned round: the receipt of 30 goes back as -1 and the expense of 12.5 as 1.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE NUBCO = 5 AND ORIGEM = 'F'"
                                 " AND ((NROUNICO = 1 AND RECDESP = -1 AND VALOR = 30)"
                                 " OR (NROUNICO = 2 AND RECDESP = 1 AND VALOR = 12.5))")).toInt(), 2);
  // By cheque return: the titles of the return number.
  Titulo(4, 1, 8, ", NUDEV, VLRBAIXA", ", 44, 8");
  // The second argument switches the meaning of the number from a bank movement to a cheque
  // return.
  dmTGF().ValidaEstornoCaixa(44, false);
  // Titles are found by return number 44, while the movement is recorded under the new bank
  // movement 9.
  dmTGF().RegistraEstornoCaixa(9, 44);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE NUBCO = 9 AND NROUNICO = 4 AND RECDESP = -1")).toInt(), 1);

  // The conference: the note 100's movement counts its titles, the title
  // 100's movement counts that title only; title 3 (note 7) is no note of
  // the register although a title numbered 7 moved cash.
  Exec(QStringLiteral("DELETE FROM TGFMCX"));
  // Origin E means the number is a note, F that it is a title. 100 is used both ways, for 30 and
  // for 20.
  dmTGF().RegistraMovimentoCaixa(100, 1, 0, QStringLiteral("E"), num::Decimal::Inteiro(30));
  dmTGF().RegistraMovimentoCaixa(100, 1, 0, QStringLiteral("F"), num::Decimal::Inteiro(20));
  // No title 7 exists here. Were the 7 taken for a note, title 3 would add 99 to type 1.
  dmTGF().RegistraMovimentoCaixa(7, 1, 0, QStringLiteral("F"), num::Decimal::Inteiro(1));
  QStringList janelas;
  // Only the second callback is given; it stands in for the conference window and counts its
  // openings.
  RegistraServicoCaixaEcf({{}, [&] { janelas << QStringLiteral("conferencia"); }});
  dmTGF().ConfereCaixa();
  EXPECT_EQ(janelas.size(), 1);
  const auto& c = Fin().Conferencia;
  EXPECT_EQ(c.TotaisPorTipo.size(), 2);
  // Title 1 of note 100. Title 3 would have made it 129.
  EXPECT_EQ(c.TotaisPorTipo.value(1), D("30"));
  EXPECT_EQ(c.TotaisPorTipo.value(2), D("20"));
  EXPECT_EQ(c.SaldoInicial, D("25"));
  // Already conferred: the user may stop.
  Exec(QStringLiteral("UPDATE TGFCAI SET CONFERIDO = 'S'"));
  // The answer has to be queued before the call, because the question is asked inside
  // ConfereCaixa.
  script.script.Push(ui::mrNo);
  EXPECT_THROW(dmTGF().ConfereCaixa(), EAbort);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Já existe uma conferência para o caixa atual!\nDeseja Continuar?"));
  Exec(QStringLiteral("DELETE FROM TGFMCX"));
  // The register is still marked as conferred, yet the question about missing movements is the one
  // put, so it comes first. The No ends the call before the other.
  script.script.Push(ui::mrNo);
  EXPECT_THROW(dmTGF().ConfereCaixa(), EAbort);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Nenhuma Movimentação encontrada.\nDeseja Continuar?"));
  // Still the one opening from the first conference: both refusals stop before the window.
  EXPECT_EQ(janelas.size(), 1);
}

// A payment in foreign currency uses up earlier receipts of the same account, oldest first. Each
// portion is recorded in TGFMBS with its gain from the difference in rates, and deleting the
// payment has to undo both steps.
TEST_P(FinanceCore, VariacaoCambialConsomeOSaldoDosRecebimentos) {
  Exec(QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, DESCRICAO, CODMOEDA) VALUES (3, 1, 'DOLAR', 2)"));
  // Receipts 1 and 2 can be used, with 110 between them. The two of 80 would alter the split if
  // they were taken by mistake. Movements 10 and 11 are the payments.
  Exec(QStringLiteral("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC, CONCILIADO, SALDO, VLRMOEDA)"
                      " VALUES (1, 3, '2026-03-01 09:00:00', 1, 60, 'S', 60, 5),"
                      " (2, 3, '2026-03-02 09:00:00', 1, 50, 'S', 50, 5.2),"
                      " (3, 3, '2026-03-02 10:00:00', 1, 80, 'N', 80, 5),"     // not reconciled
                      " (4, 3, '2026-03-04 09:00:00', 1, 80, 'S', 80, 5),"     // after the payment's day
                      " (10, 3, '2026-03-03 09:00:00', -1, 100, 'N', 0, 5.5),"
                      " (11, 3, '2026-03-03 09:00:00', -1, 20, 'N', 0, 5.5)"));
  // 60 come from receipt 1: 60 x (5.5 - 5) = 30. The missing 40 come from receipt 2: 40 x (5.5 -
  // 5.2) = 12, which leaves 10 of its 50.
  dmTGF().ApuraVariacaoCambial(10, 3, D("100"), D("5.5"), Dh("2026-03-03 09:00:00"));
  db::Query q(nullptr, &Db());
  q.SQL = {QStringLiteral("SELECT NUBCOREC, VALOR, VLRVARCAMBIAL FROM TGFMBS WHERE NUBCODESP = 10 ORDER BY NUBCOREC")};
  q.Open();
  // An ASSERT, since the reads below make no sense without both rows.
  ASSERT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.FieldByName(QStringLiteral("NUBCOREC")).AsInteger(), 1);
  EXPECT_EQ(Decimal::De(q.FieldByName(QStringLiteral("VALOR")).AsFloat()), D("60"));
  EXPECT_EQ(Decimal::De(q.FieldByName(QStringLiteral("VLRVARCAMBIAL")).AsFloat()), D("30"));
  q.Next();
  EXPECT_EQ(Decimal::De(q.FieldByName(QStringLiteral("VALOR")).AsFloat()), D("40"));
  EXPECT_EQ(Decimal::De(q.FieldByName(QStringLiteral("VLRVARCAMBIAL")).AsFloat()), D("12"));
  EXPECT_TRUE(Dec(QStringLiteral("SELECT SALDO FROM TGFMBC WHERE NUBCO = 1")).Zero());
  EXPECT_EQ(Dec(QStringLiteral("SELECT SALDO FROM TGFMBC WHERE NUBCO = 2")), D("10"));
  // A payment beyond what is left records nothing.
  try {
    // 20 against the remaining 10. The portion that could be covered must not be kept either, as
    // the two checks after the catch show.
    dmTGF().ApuraVariacaoCambial(11, 3, D("20"), D("5.5"), Dh("2026-03-03 09:00:00"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Não encontramos saldo, em lançamentos, suficiente p/apuração da Variação Cambial.\n"
                                          "Seu lançamento foi eliminado."));
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMBS WHERE NUBCODESP = 11")).toInt(), 0);
  EXPECT_EQ(Dec(QStringLiteral("SELECT SALDO FROM TGFMBC WHERE NUBCO = 2")), D("10"));
  // Removing the payment gives the receipts their balance back.
  dmTGF().ExcluiMovimentoBancario(10);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMBC WHERE NUBCO = 10")).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMBS")).toInt(), 0);
  // Restored from the portions in TGFMBS: 0 + 60 here and 10 + 40 on receipt 2.
  EXPECT_EQ(Dec(QStringLiteral("SELECT SALDO FROM TGFMBC WHERE NUBCO = 1")), D("60"));
  EXPECT_EQ(Dec(QStringLiteral("SELECT SALDO FROM TGFMBC WHERE NUBCO = 2")), D("50"));
  dmTGF().ExcluiMovimentoBancario(1);
  // Six movements were inserted and 10 and 1 deleted, which leaves 2, 3, 4 and 11.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")).toInt(), 4);
}

// Records two calls under a crowded clock and then passes them on to the titles that replace the
// old ones. The timing depends on the server's clock, so the expectations are written relative to
// the stored instants.
TEST_P(FinanceCore, ChamadasDeCobranca) {
  Exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'CLIENTE'), (6, 'OUTRO')"));
  // Set on the module and expected in CODHIST of the new calls.
  Fin().CodHistChamada = 12;
  // Instants around now already taken by the partner's calls: each new call
  // moves on by 0.00002 of a day until it finds a free one.
  const QDateTime agora = os::ToQDateTime(dm->DataHoraServidor());
  // Blocks six whole seconds, from one before to four after the reading, so that the calls still
  // collide if the clock moves on a little before they run.
  for (int s = -1; s <= 4; ++s)
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFTEL (NUREL, CODPARC, CODPROD, SITUACAO, DHCHAMADA) VALUES (:N, 5, 0, 'P', :D)"),
                 {{QStringLiteral("N"), {900 + s, db::FieldType::Integer}},
                  {QStringLiteral("D"), {agora.addSecs(s), db::FieldType::DateTime}}});
  dmTGF().RegistraChamada(1, 5, 9, QStringLiteral("S"), QStringLiteral("ligar"), QStringLiteral("amanha"));
  dmTGF().RegistraChamada(2, 5, 9, QStringLiteral("S"), QString(), QString());
  db::Query q(nullptr, &Db());
  // The join with TGFREF keeps only calls tied to a title; the blocking rows have no such link.
  // Sorting by NUFIN puts the call of title 1 first.
  q.SQL = {QStringLiteral("SELECT T.*, R.NUFIN FROM TGFTEL T, TGFREF R WHERE R.NUREL = T.NUREL ORDER BY R.NUFIN")};
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  const QDateTime primeira = os::ToQDateTime(q.FieldByName(QStringLiteral("DHCHAMADA")).AsDateTime());
  const QDateTime alteracao1 = os::ToQDateTime(q.FieldByName(QStringLiteral("DTALTER")).AsDateTime());
  // One step of 0.00002 of a day is 1.728 s. From a taken whole second it lands on .728, which no
  // blocking row uses.
  EXPECT_EQ(primeira.time().msec(), 728);
  EXPECT_EQ(q.FieldByName(QStringLiteral("TIPCHAM")).AsString(), QStringLiteral("A"));
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODHIST")).AsInteger(), 12);
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODUSU")).AsInteger(), 9);
  EXPECT_EQ(q.FieldByName(QStringLiteral("COMENTARIOS2")).AsString(), QStringLiteral("amanha"));
  EXPECT_EQ(os::ToQDateTime(q.FieldByName(QStringLiteral("DHPROXCHAM")).AsDateTime()), alteracao1);
  q.Next();
  const QDateTime segunda = os::ToQDateTime(q.FieldByName(QStringLiteral("DHCHAMADA")).AsDateTime());
  const QDateTime alteracao2 = os::ToQDateTime(q.FieldByName(QStringLiteral("DTALTER")).AsDateTime());
  // In the same second the second call lands about 1.7 s after the first.
  EXPECT_EQ(primeira.msecsTo(segunda), alteracao1 == alteracao2 ? 1728 : 1000 * alteracao1.secsTo(alteracao2));

  // Titles 1 and 2 replaced by 3 and 4; title 7 (no calls) by 8.
  Titulo(3, 1, 10);
  Titulo(4, 1, 10);
  // Written out because Titulo fixes partner 5, and this title needs partner 6 to show where the
  // partner of the empty call comes from.
  Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB)"
                      " VALUES (8, 1, 0, 1, 6, '2026-03-01', '2026-03-10', '2026-03-01 00:00:00', 5)"));
  db::MemoryTable pares;
  pares.FieldDefs = {{QStringLiteral("NUFINORIG"), db::FieldType::Integer}, {QStringLiteral("NUFIN"), db::FieldType::Integer}};
  pares.Open();
  // Either side may be 0: 1 is replaced with no new title on its row, 4 is new with no old one.
  // The last pair names an old title that has no calls.
  for (auto [orig, novo] : {std::pair{1, 0}, {2, 3}, {0, 4}, {7, 8}}) {
    pares.Append();
    pares.FieldByName(QStringLiteral("NUFINORIG")).SetAsInteger(orig);
    pares.FieldByName(QStringLiteral("NUFIN")).SetAsInteger(novo);
    pares.Post();
  }
  // Works on the whole set of pairs, since a new title can get its call from an old one that
  // stands on another row.
  dmTGF().AtualizaChamadasBaixa(pares);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFTEL WHERE NUREL < 900 AND PENDENTE = 'S'")).toInt(), 0);
  // 3 and 4 take title 2's last call; 8 gets an empty one.
  for (int nuFin : {3, 4}) {
    // User 9 made the calls for the old titles, so finding 9 here shows that the data were carried
    // over.
    EXPECT_EQ(Valor(QStringLiteral("SELECT T.CODUSU FROM TGFTEL T, TGFREF R WHERE R.NUREL = T.NUREL AND R.NUFIN = %1")
                        .arg(nuFin)).toInt(), 9) << nuFin;
  }
  // User 0, the title's own partner 6, not pending. COALESCE is needed because a null comment
  // would make the whole joined text null.
  EXPECT_EQ(Valor(QStringLiteral("SELECT T.CODUSU || '/' || T.CODPARC || '/' || T.PENDENTE || '/' || COALESCE(T.COMENTARIOS, '')"
                                 " FROM TGFTEL T, TGFREF R WHERE R.NUREL = T.NUREL AND R.NUFIN = 8")).toString(),
            QStringLiteral("0/6/N/"));
}

// Copies the apportionment of title 1 to title 2 and tries two calls that must change nothing.
// Titles 2 and 3 start with RATEADO N, so the flag shows which copy took effect.
TEST_P(FinanceCore, CopiaDoRateio) {
  Titulo(1, -1, 100);
  Titulo(2, -1, 100, ", RATEADO", ", 'N'");
  Titulo(3, -1, 100, ", RATEADO", ", 'N'");
  // Two rows of origin F belong to title 1. The third has the same number but origin E, so it is
  // something else and must stay behind. The nulls are there to check that they survive the copy.
  Exec(QStringLiteral("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO, CODCTACTB, NUMCONTRATO,"
                      " CODSITE, DIGITADO, CODUSU) VALUES ('F', 1, 10, 20, 0, 33.33, 5, NULL, NULL, 'S', 1),"
                      " ('F', 1, 11, 21, 7, 66.67, NULL, 3, 2, NULL, 1), ('E', 1, 99, 99, 0, 100, 0, 0, 0, 'N', 1)"));
  QObject dono;
  TCopiarRateio copia;
  copia.Copia(1, 1, &dono);  // itself: nothing
  copia.Copia(1, 2, &dono);
  copia.Copia(9, 3, &dono);  // a source without rows
  // Still three: copying a title onto itself neither doubled nor removed its rows.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFRAT WHERE NUFIN = 1")).toInt(), 3);
  EXPECT_EQ(Valor(QStringLiteral("SELECT RATEADO FROM TGFFIN WHERE NUFIN = 2")).toString(), QStringLiteral("S"));
  // A source without rows must not mark the target as apportioned.
  EXPECT_EQ(Valor(QStringLiteral("SELECT RATEADO FROM TGFFIN WHERE NUFIN = 3")).toString(), QStringLiteral("N"));
  db::Query q(nullptr, &Db());
  q.SQL = {QStringLiteral("SELECT * FROM TGFRAT WHERE NUFIN = 2 ORDER BY CODNAT")};
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.FieldByName(QStringLiteral("ORIGEM")).AsString(), QStringLiteral("F"));
  EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("PERCRATEIO")).AsFloat(), 33.33);
  // Null stays null and does not become 0.
  EXPECT_TRUE(q.FieldByName(QStringLiteral("NUMCONTRATO")).IsNull());
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODCTACTB")).AsInteger(), 5);
  // The logged user, not the 1 of the source rows; DTALTER is likewise filled in anew.
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODUSU")).AsInteger(), 4);
  EXPECT_FALSE(q.FieldByName(QStringLiteral("DTALTER")).IsNull());
  q.Next();
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODPROJ")).AsInteger(), 7);
  EXPECT_TRUE(q.FieldByName(QStringLiteral("DIGITADO")).IsNull());
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODSITE")).AsInteger(), 2);
}

// The module's lookups: active rows only, each code's text as shown.
TEST_P(FinanceCore, ListasETextosDeExibicao) {
  // Nature 3 is inactive and must be missing from the list.
  Exec(QStringLiteral("INSERT INTO TGFNAT (CODNAT, DESCRNAT, ANALITICA, ATIVA) VALUES (1, 'RECEITAS', 'N', 'S'),"
                      " (2, 'VENDAS', 'S', 'S'), (3, 'ANTIGA', 'S', 'N')"));
  // The executant list takes the active rows of type E and also code 0, whose type is V. ANA has
  // the wrong type and RUI is inactive.
  Exec(QStringLiteral("INSERT INTO TGFVEN (CODVEND, APELIDO, TIPVEND, ATIVO) VALUES (0, 'NINGUEM', 'V', 'S'),"
                      " (1, 'JOSE', 'E', 'S'), (2, 'ANA', 'V', 'S'), (3, 'RUI', 'E', 'N')"));
  Exec(QStringLiteral("INSERT INTO TGFHBC (CODLANC, DESCRLANCBCO, TIPLANC) VALUES (1, 'SAQUE', 1), (2, 'DEPOSITO', 2)"));
  // Operation 9 has two versions told apart by DHALTER. The list shows the latest one and leaves
  // out code 0; queMaxTOP picks the version by date.
  Exec(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATUALEST, TIPATUALFIN, ATUALFIN) VALUES"
                      " (9, '2020-01-01 00:00:00', 'V', 'VENDA 2020', 'B', 'I', 1),"
                      " (9, '2021-01-01 00:00:00', 'V', 'VENDA 2021', 'R', 'P', -1), (0, '2020-01-01 00:00:00', 'V', 'ZERO', 'N', 'I', 0)"));
  Exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, TELEFONE, ATIVO) VALUES (5, 'ZECA', '0031987654321', 'S'),"
                      " (6, 'LIA', '     32221111', 'N'), (-1, 'INTERNO', NULL, 'S')"));
  // Reads the text as a grid would show it; the stored code would come from AsString.
  auto texto = [](db::DataSet& ds, const char* campo) { return ds.FieldByName(QLatin1String(campo)).DisplayText(); };
  TdmTGFFinanceiro& m = Fin();
  db::DataSet& nat = m.quelTGFNat();
  ASSERT_EQ(nat.RecordCount(), 2);
  EXPECT_EQ(texto(nat, "LOONOME"), QStringLiteral("RECEITAS"));
  EXPECT_EQ(texto(nat, "ANALITICA"), QStringLiteral("Sintética"));
  db::DataSet& exec = m.queeTGFVen();
  ASSERT_EQ(exec.RecordCount(), 2);
  ASSERT_TRUE(exec.Locate({QStringLiteral("CODVEND")}, {0}));
  // The wording replaces the stored NINGUEM for code 0.
  EXPECT_EQ(texto(exec, "LOONOME"), QStringLiteral("<sem executante>"));
  db::DataSet& hist = m.quelTGFHiBa();
  ASSERT_TRUE(hist.Locate({QStringLiteral("CODLANC")}, {1}));
  EXPECT_EQ(texto(hist, "TIPLANC"), QStringLiteral("Débito"));
  ASSERT_TRUE(hist.Locate({QStringLiteral("CODLANC")}, {2}));
  EXPECT_EQ(texto(hist, "TIPLANC"), QStringLiteral("Crédito"));
  db::DataSet& top = m.quelTGFTop();
  ASSERT_EQ(top.RecordCount(), 1);
  EXPECT_EQ(texto(top, "LOONOME"), QStringLiteral("VENDA 2021"));
  EXPECT_EQ(texto(top, "ATIVO"), QStringLiteral("Sim"));
  db::Query& versao = m.queMaxTOP();
  versao.ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(9);
  // Falls between the two versions, so the one of 2020 is in force although a newer one exists.
  versao.ParamByName(QStringLiteral("DTREF")).SetAsDateTime(os::FromQDateTime(Dh("2020-06-01 00:00:00")));
  versao.Open();
  ASSERT_EQ(versao.RecordCount(), 1);
  EXPECT_EQ(texto(versao, "DESCROPER"), QStringLiteral("VENDA 2020"));
  EXPECT_EQ(texto(versao, "ATUALEST"), QStringLiteral("Baixa"));
  EXPECT_EQ(texto(versao, "TIPATUALFIN"), QStringLiteral("Inclui"));
  EXPECT_EQ(texto(versao, "ATUALFIN"), QStringLiteral("Receitas"));
  // Marks without a text come back unchanged.
  EXPECT_EQ(registroTitulo::TextoAtualEstoque(QStringLiteral("X")), QStringLiteral("X"));
  EXPECT_EQ(registroTitulo::TextoAtualFinanceiro(QStringLiteral("7")), QStringLiteral("7"));
  db::DataSet& par = m.quelTGFPar();
  // Partner -1 is left out, but the inactive partner 6 stays and is shown as Não.
  ASSERT_EQ(par.RecordCount(), 2);
  ASSERT_TRUE(par.Locate({QStringLiteral("CODPARC")}, {5}));
  // Four digits of area code, then the number split before its last four: 0031, 98765, 4321.
  EXPECT_EQ(texto(par, "TELEFONE"), QStringLiteral("0031-98765-4321"));
  ASSERT_TRUE(par.Locate({QStringLiteral("CODPARC")}, {6}));
  // The leading blanks are kept, so numbers with and without an area code line up.
  EXPECT_EQ(texto(par, "TELEFONE"), QStringLiteral("      3222-1111"));
  EXPECT_EQ(texto(par, "ATIVO"), QStringLiteral("Não"));
  db::MemoryTable t;
  t.FieldDefs.push_back({QStringLiteral("RECDESP"), db::FieldType::Integer});
  t.Open();
  t.Append();
  // The getter takes the field itself, so a one-column table is enough to try it; 0 has no text
  // and shows its digits.
  for (auto [v, txt] : {std::pair{1, "Receita"}, {-1, "Despesa"}, {0, "0"}}) {
    t.FieldByName(QStringLiteral("RECDESP")).SetAsInteger(v);
    EXPECT_EQ(TdmTGFFinanceiro::quedTGFFINRECDESPGetText(t.FieldByName(QStringLiteral("RECDESP"))), QLatin1String(txt));
  }
  // The titles of a note written off at once: real, open, of a marked
  // instalment (by its absolute sequence).
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, DHTIPVENDA, TIPMOV, CODPARC, CODTIPVENDA, NUMNOTA, DTNEG,"
                      " STATUSNOTA) VALUES (60, 1, 9, '2021-01-01 00:00:00', '2021-01-01 00:00:00', 'V', 5, 3, 1, '2026-03-01', 'L')"));
  // Instalments 1 and 3 are marked for write-off, 2 is not.
  Exec(QStringLiteral("INSERT INTO TGFPPG (CODTIPVENDA, SEQUENCIA, PRAZO, PERCENTUAL, BAIXA) VALUES (3, 1, 0, 25, 'S'),"
                      " (3, 2, 30, 25, 'N'), (3, 3, 60, 50, 'S')"));
  Titulo(61, 1, 25, ", NUNOTA, SEQUENCIA, PROVISAO", ", 60, 1, 'N'");
  Titulo(62, 1, 25, ", NUNOTA, SEQUENCIA, PROVISAO", ", 60, 2, 'N'");
  // A negative sequence still belongs to instalment 3, which is marked.
  Titulo(63, 1, 50, ", NUNOTA, SEQUENCIA, PROVISAO", ", 60, -3, 'N'");
  // Together with the next title this covers the other exclusions: 64 is only a provision and 65
  // has already been written off.
  Titulo(64, 1, 50, ", NUNOTA, SEQUENCIA, PROVISAO", ", 60, 1, 'S'");
  Titulo(65, 1, 50, ", NUNOTA, SEQUENCIA, PROVISAO, DHBAIXA", ", 60, 1, 'N', '2026-03-02 00:00:00'");
  db::Query& baixa = m.queBaixaNota();
  baixa.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(60);
  baixa.Open();
  QList<qint64> titulos;
  for (; !baixa.Eof(); baixa.Next()) titulos << baixa.FieldByName(QStringLiteral("NUFIN")).AsInteger();
  EXPECT_EQ(titulos, (QList<qint64>{61, 63}));
  // A fresh module reads the executant wording again.
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 1 WHERE CHAVE = 'PAREXECASSESSOR' AND CODUSU = 0"));
  // Registering again makes Fin() deliver a new module. Use the one fetched below, not m or the
  // datasets taken from it.
  RegistraDmTGF();
  db::DataSet& assessor = Fin().queeTGFVen();
  ASSERT_TRUE(assessor.Locate({QStringLiteral("CODVEND")}, {0}));
  EXPECT_EQ(texto(assessor, "LOONOME"), QStringLiteral("<sem assessor>"));
}

// The tree columns and texts of the remaining lookups: active title types
// with their float and card-terminal captions, active partner profiles in
// the profile mask, cheque-return reasons, the seller's commission formula
// and the companies' launch codes.
TEST_P(FinanceCore, ListasDeTiposPerfisEMotivos) {
  Exec(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, ESPDOC, CARENCIA, FISCAL, ATIVO) VALUES"
                      " (1, 'BOLETO', 'DM', 5, 'N', 'S'), (2, 'CARTAO', 'CC', 0, 'S', 'S'), (3, 'VELHO', 'X', 1, 'N', 'N')"));
  // The codes carry the hierarchy in their digits: 10200 is the second level under 10000. 20000 is
  // inactive and must not be listed.
  Exec(QStringLiteral("INSERT INTO TGFTPP (CODTIPPARC, DESCRTIPPARC, GRAU, CODTIPPARCPAI, ANALITICO, ATIVO) VALUES"
                      " (10000, 'CLIENTES', 1, 0, 'N', 'S'), (10200, 'VAREJO', 2, 10000, 'S', 'S'), (20000, 'INATIVOS', 1, 0, 'S', 'N')"));
  Exec(QStringLiteral("INSERT INTO TGFADC (ALINEACHEQDEV, DESCALINEACHEQDEV, REAPRESENTCHEQDEV) VALUES"
                      " (11, 'SEM FUNDOS', 'S'), (21, 'SUSTADO', 'N')"));
  Exec(QStringLiteral("INSERT INTO TGFVEN (CODVEND, APELIDO, TIPVEND, ATIVO, CODFORM) VALUES (1, 'JOSE', 'V', 'S', 3)"));
  Exec(QStringLiteral("UPDATE TGFEMP SET ATIVO = 'S', CODCTABCOIPAD = 7, CODLANCBCOREC = 1, CODLANCBCOPAG = 2,"
                      " SERIENFDES = 'U', MODELONFDES = 'A' WHERE CODEMP = 1"));
  Exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODTIPPARC, ATIVO) VALUES (5, 'ZECA', 10200, 'S')"));
  // Five digits shown as 9.99.99. It is set before the lookups are opened, because their texts
  // depend on it.
  dm->HierTipoParc = {QStringLiteral("9.99.99;0"), 5};
  auto texto = [](db::DataSet& ds, const char* campo) { return ds.FieldByName(QLatin1String(campo)).DisplayText(); };
  TdmTGFFinanceiro& m = Fin();
  db::DataSet& tit = m.quelTGFTit();
  ASSERT_EQ(tit.RecordCount(), 2);
  EXPECT_EQ(texto(tit, "LOONOME"), QStringLiteral("BOLETO"));
  EXPECT_EQ(texto(tit, "ESPDOC"), QStringLiteral("DM"));
  // Shown with two digits, while the stored value is 5.
  EXPECT_EQ(texto(tit, "CARENCIA"), QStringLiteral("05"));
  EXPECT_EQ(tit.FieldByName(QStringLiteral("CARENCIA")).DisplayLabel, QStringLiteral("Float"));
  EXPECT_EQ(tit.FieldByName(QStringLiteral("FISCAL")).DisplayLabel, QStringLiteral("TEF"));
  db::DataSet& perfis = m.quelTGFTipP();
  ASSERT_EQ(perfis.RecordCount(), 2);
  ASSERT_TRUE(perfis.Locate({QStringLiteral("CODTIPPARC")}, {10200}));
  // 10200 reads as 1.02.00, and the empty last level is dropped. By the same rule 10000 shows as
  // 1.
  EXPECT_EQ(texto(perfis, "CODTIPPARC"), QStringLiteral("1.02"));
  EXPECT_EQ(perfis.FieldByName(QStringLiteral("CODTIPPARCPAI")).AsInteger(), 10000);
  EXPECT_EQ(perfis.FieldByName(QStringLiteral("GRAU")).AsInteger(), 2);
  EXPECT_EQ(texto(perfis, "ANALITICO"), QStringLiteral("Analítico"));
  ASSERT_TRUE(perfis.Locate({QStringLiteral("CODTIPPARC")}, {10000}));
  EXPECT_EQ(texto(perfis, "CODTIPPARC"), QStringLiteral("1"));
  EXPECT_EQ(texto(perfis, "ANALITICO"), QStringLiteral("Sintético"));
  db::DataSet& par = m.quedTGFPar();
  ASSERT_TRUE(par.Locate({QStringLiteral("CODPARC")}, {5}));
  // The partner list formats its profile column with the same mask as the profile list.
  EXPECT_EQ(texto(par, "CODTIPPARC"), QStringLiteral("1.02"));
  db::DataSet& motivos = m.quelTGFADC();
  ASSERT_EQ(motivos.RecordCount(), 2);
  EXPECT_EQ(texto(motivos, "LOONOME"), QStringLiteral("SEM FUNDOS"));
  EXPECT_EQ(texto(motivos, "REAPRESENTCHEQDEV"), QStringLiteral("Sim"));
  EXPECT_EQ(motivos.FieldByName(QStringLiteral("REAPRESENTCHEQDEV")).DisplayLabel, QStringLiteral("Pode Reapresentar?"));
  // Relies on the list's order: reason 11 comes first, then 21.
  motivos.Next();
  EXPECT_EQ(texto(motivos, "REAPRESENTCHEQDEV"), QStringLiteral("Não"));
  db::DataSet& vend = m.quedTGFVen();
  ASSERT_TRUE(vend.Locate({QStringLiteral("CODVEND")}, {1}));
  EXPECT_EQ(vend.FieldByName(QStringLiteral("CODFORM")).AsInteger(), 3);
  EXPECT_EQ(vend.FieldByName(QStringLiteral("CODFORM")).DisplayLabel, QStringLiteral("Fórmula de Comissão"));
  db::DataSet& emp = m.quelTGFEmp();
  ASSERT_TRUE(emp.Locate({QStringLiteral("CODEMP")}, {1}));
  EXPECT_EQ(emp.FieldByName(QStringLiteral("CODCTABCOIPAD")).AsInteger(), 7);
  EXPECT_EQ(emp.FieldByName(QStringLiteral("CODLANCBCOPAG")).AsInteger(), 2);
  EXPECT_EQ(emp.FieldByName(QStringLiteral("SERIENFDES")).AsString(), QStringLiteral("U"));
  // Takes the mask back out of dm, which this case changed.
  dm->HierTipoParc = {};
}

}  // namespace

// Instantiates the TEST_P cases of FinanceCore, which googletest does not run without an
// instantiation. The plain TEST at the top does not need it.
DV_DB_TEST_SUITE(FinanceCore);
