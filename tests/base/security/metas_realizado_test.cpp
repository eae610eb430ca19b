// The realised value of a budget key: titles without apportionment, titles
// of apportioned notes and titles with their own apportionment each count
// once; notes of operation types without finance; commitments; the gross
// value; the due date at the end of the month.
#include "base/security/metasSQL.h"
#include "tests/base/security/MetasTest.h"

namespace {

class MetasRealizado : public MetasTest {
 protected:
  double Realizado(int codMeta, qint64 codCenCus, qint64 nuFinSobCheck = 999, qint64 nuNota = 0) {
    M().ConfigAtual = M().LeConfiguracao(codMeta);
    M().ChaveAtual = TChaveMeta();
    M().ChaveAtual.CODCENCUS = codCenCus;
    M().DtRefAtual = os::EncodeDate(2026, 3, 1);
    return M().ValorRealizado(nuNota, nuFinSobCheck, codMeta);
  }
};

TEST_P(MetasRealizado, CadaTituloContaUmaVezPelaSuaPassagem) {
  Meta(1);
  Titulo(501, QDate(2026, 3, 2), 100, 100);                    // pass A
  NotaM(800, QDate(2026, 3, 3), 1000, 0);
  Rateio(QStringLiteral("E"), 800, 100, 30);
  Rateio(QStringLiteral("E"), 800, 200, 70);
  Titulo(502, QDate(2026, 3, 3), 1000, 0, {{"NUNOTA", I(800)}});  // pass B: 30 %
  Titulo(503, QDate(2026, 3, 4), 400, 100);
  Rateio(QStringLiteral("F"), 503, 100, 50);
  Rateio(QStringLiteral("F"), 503, 300, 50);                   // pass C: 50 %, never in pass A
  // Left out: provisional, receivable, another month, another centre, the title under check.
  Titulo(504, QDate(2026, 3, 5), 1, 100, {{"PROVISAO", S("S")}});
  Titulo(505, QDate(2026, 3, 5), 2, 100, {{"RECDESP", I(1)}});
  Titulo(506, QDate(2026, 4, 1), 4, 100);
  Titulo(507, QDate(2026, 3, 5), 8, 200);
  Titulo(999, QDate(2026, 3, 5), 16, 100);
  EXPECT_DOUBLE_EQ(Realizado(1, 100), 100 + 300 + 200);
  EXPECT_EQ(M().TextosRealizado.size(), 3);
  EXPECT_DOUBLE_EQ(Realizado(1, 200), 8 + 700);

  // A commitment of the key from another title counts; the title's own not.
  Insere("TGMTRA", {{"NUMTRANSF", I(1)}, {"SEQUENCIA", I(1)}, {"CODMETA", I(1)}, {"DTREF", D(QDate(2026, 3, 1))},
                    {"CODCENCUS", I(100)}, {"NUFIN", I(600)}, {"TIPO", S("C")}, {"STATUS", S("A")}, {"VALOR", F(40)}});
  Insere("TGMTRA", {{"NUMTRANSF", I(2)}, {"SEQUENCIA", I(1)}, {"CODMETA", I(1)}, {"DTREF", D(QDate(2026, 3, 1))},
                    {"CODCENCUS", I(100)}, {"NUFIN", I(999)}, {"TIPO", S("C")}, {"STATUS", S("A")}, {"VALOR", F(80)}});
  EXPECT_DOUBLE_EQ(Realizado(1, 100), 640);
}

TEST_P(MetasRealizado, NotasDeTOPSemFinanceiroEntramComOSinalDoVinculo) {
  Meta(1);
  Top(30, QStringLiteral("REQUISICAO"));
  Db().ExecSQL("UPDATE TGFTOP SET ATUALFIN = 0 WHERE CODTIPOPER = 30");
  Insere("TGMTME", {{"CODMETA", I(1)}, {"CODTIPOPER", I(30)}, {"RECDESP", I(-1)}});
  Top(31, QStringLiteral("DEVOLUCAO"));
  Db().ExecSQL("UPDATE TGFTOP SET ATUALFIN = 0 WHERE CODTIPOPER = 31");
  Insere("TGMTME", {{"CODMETA", I(1)}, {"CODTIPOPER", I(31)}, {"RECDESP", I(1)}});
  NotaM(810, QDate(2026, 3, 6), 50, 100, {{"CODTIPOPER", I(30)}});
  NotaM(811, QDate(2026, 3, 6), 20, 100, {{"CODTIPOPER", I(31)}});
  NotaM(812, QDate(2026, 3, 6), 7, 100, {{"CODTIPOPER", I(30)}, {"STATUSNOTA", S("A")}});
  NotaM(813, QDate(2026, 3, 6), 9, 100, {{"CODTIPOPER", I(30)}});
  Insere("TGMTRA", {{"NUMTRANSF", I(1)}, {"SEQUENCIA", I(1)}, {"CODMETA", I(2)}, {"NUNOTA", I(813)},
                    {"TIPO", S("C")}, {"STATUS", S("A")}, {"VALOR", F(9)}});
  EXPECT_DOUBLE_EQ(Realizado(1, 100, 999, 0), 50 - 20);
  // The note under check is never part of it.
  EXPECT_DOUBLE_EQ(Realizado(1, 100, 0, 810), -20);
}

TEST_P(MetasRealizado, VencimentoNoUltimoDiaDoMesAs2359ContaNoMes) {
  Meta(1, {{"TIPODATA", S("V")}});
  Titulo(501, QDate(2026, 3, 1), 10, 100, {{"DTVENC", DH(QDateTime(QDate(2026, 3, 31), QTime(23, 59)))}});
  Titulo(502, QDate(2026, 3, 1), 20, 100, {{"DTVENC", D(QDate(2026, 4, 1))}});
  Titulo(503, QDate(2026, 3, 1), 40, 100, {{"DTVENC", D(QDate(2026, 3, 1))}});
  EXPECT_DOUBLE_EQ(Realizado(1, 100), 50);
}

TEST_P(MetasRealizado, ValorBrutoSomaOsImpostosRetidos) {
  Meta(1, {{"VALORBRUTO", S("S")}});
  NotaM(800, QDate(2026, 3, 3), 90, 0, {{"VLRIRF", F(10)}});
  Titulo(501, QDate(2026, 3, 3), 90, 100, {{"NUNOTA", I(800)}});
  Insere("TGFIMF", {{"NUFIN", I(501)}, {"CODIMP", I(1)}, {"VALOR", F(5)}, {"TIPIMP", I(-1)}});
  NotaM(801, QDate(2026, 3, 3), 0, 0);
  Titulo(502, QDate(2026, 3, 3), 30, 100, {{"NUNOTA", I(801)}});
  EXPECT_NEAR(Realizado(1, 100), 105, 1e-9);
}

DV_DB_TEST_SUITE(MetasRealizado);

}  // namespace
