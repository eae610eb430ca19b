// The generations of the fiscal books (both engines): notes of a period
// with their NF-e conditions, passes, transfers, production, coupon
// substitutes, complements, freight and result lines; a run stopped or
// failing midway; two workstations generating one company at once.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/security/senha.h"
#include "fiscal/forms/frmEFD.h"
#include "fiscal/sintegra/Sintegra.h"
#include "tests/fiscal/books/LivrosTest.h"
#include "tests/support/Estacoes.h"

namespace geracao_test {

using namespace livros_teste;

class LivrosGeracao : public LivroFiscal {
 protected:
  void SetUp() override {
    LivroFiscal::SetUp();
    Exec(QStringLiteral("UPDATE TGFEMP SET GERARLIVROS = 'S'"));
  }
  livros::TArgsNotas Dezembro() {
    livros::TArgsNotas a;
    a.Empresa = 1;
    a.Inicio = Data(2026, 12, 1);
    a.Fim = Data(2026, 12, 31);
    return a;
  }
  void GeraNotas(const livros::TArgsNotas& a, const livros::TOpcoesEmpresa& o = {}) {
    G().Mensagens.clear();
    G().GeraNotas(a, o);
  }
  void Venda(qint64 nuNota, double valor, const QVariantMap& extra = {}) {
    QVariantMap c{{"VLRNOTA", valor}};
    c.insert(extra);
    NotaLivro(nuNota, 30, "V", 10, c);
    ItemLivro(nuNota, 1, valor);
  }
};

TEST_P(LivrosGeracao, DirecoesEResultados) {
  Venda(1, 100);
  Venda(2, 50);
  // No direction: the message, and nothing is deleted.
  Insere(QStringLiteral("TGFLIV"), {{"NUNOTA", 99}, {"SEQUENCIA", 1}, {"ORIGEM", "E"}, {"CODEMPORIG", 1},
                                    {"ENTSAI", "S"}, {"DTFILT", DtHr(2026, 12, 5)}, {"DIGITADO", "N"}});
  auto a = Dezembro();
  a.Entradas = a.Saidas = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { GeraNotas(a); }), U("Escolha Entradas, Saídas ou as duas."));
  EXPECT_EQ(Linhas(99), 1);
  // A run rewrites the period's generated rows; a row typed by hand stays.
  Insere(QStringLiteral("TGFLIV"), {{"NUNOTA", 98}, {"SEQUENCIA", 1}, {"ORIGEM", "E"}, {"CODEMPORIG", 1},
                                    {"ENTSAI", "S"}, {"DTFILT", DtHr(2026, 12, 5)}, {"DIGITADO", "S"}});
  GeraNotas(Dezembro());
  EXPECT_EQ(Linhas(99), 0);
  EXPECT_EQ(Linhas(98), 1);
  EXPECT_EQ(G().Mensagens.value(0), QStringLiteral(" 2 notas geradas."));
  EXPECT_TRUE(G().Mensagens.last().startsWith(QStringLiteral("Tempo:00:00:")));
  GeraNotas(Dezembro());
  EXPECT_EQ(Linhas(1), 1);
  // A typed row holding the key of a note's row: it stays as it is, and the
  // run goes on to the next note and commits (on PostgreSQL too).
  Exec(QStringLiteral("UPDATE TGFLIV SET DIGITADO = 'S', VLRCTB = 7 WHERE NUNOTA = 1"));
  Exec(QStringLiteral("DELETE FROM TGFLIV WHERE NUNOTA = 2"));
  GeraNotas(Dezembro());
  EXPECT_EQ(Linhas(1), 1);
  const auto ctb = [&](qint64 n) {
    return Valor(QStringLiteral("SELECT VLRCTB FROM TGFLIV WHERE NUNOTA = :N"), {{QStringLiteral("N"), {n}}}).toDouble();
  };
  EXPECT_EQ(ctb(1), 7.0);
  EXPECT_EQ(ctb(2), 50.0);
  // A company that keeps no books.
  Exec(QStringLiteral("UPDATE TGFEMP SET GERARLIVROS = 'N'"));
  EXPECT_EQ(dvtest::MensagemDe([&] { GeraNotas(Dezembro()); }), U("Empresa não está marcada para gerar livros."));
}

TEST_P(LivrosGeracao, NFePendenteEAprovada) {
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1'"));
  Exec(QStringLiteral("UPDATE TGFTOP SET NFE = 'N' WHERE CODTIPOPER = 30"));
  Venda(1, 100, {{"STATUSNFE", "A"}, {"TPAMBNFE", 1}});
  Venda(2, 100, {{"STATUSNFE", "R"}, {"TPAMBNFE", 1}});
  Venda(3, 100, {{"STATUSNFE", "I"}, {"TPAMBNFE", 1}, {"TPEMISNFE", 2}});
  // A pending note of the production environment stops the pass.
  EXPECT_EQ(dvtest::MensagemDe([&] { GeraNotas(Dezembro()); }),
            U("Geração interrompida porque existem notas nesse período com situação \"ENVIADA\", \"AGUARDANDO "
              "AUTORIZAÇÃO\" ou \"PENDENTE DE RETORNO\"."));
  // In homologation it does not, unless the point of sale is certified.
  Exec(QStringLiteral("UPDATE TGFCAB SET TPAMBNFE = 2 WHERE NUNOTA = 3"));
  GeraNotas(Dezembro());
  // Approved: booked; rejected: not; issued on a security form: booked
  // (only in production: note 3 is now a homologation note).
  EXPECT_EQ(Linhas(1), 1);
  EXPECT_EQ(Linhas(2), 0);
  EXPECT_EQ(Linhas(3), 0);
  G().CertificacaoPAF = true;
  EXPECT_THROW(GeraNotas(Dezembro()), Exception);
  G().CertificacaoPAF = false;
  Exec(QStringLiteral("UPDATE TGFCAB SET TPAMBNFE = 1, STATUSNFE = 'D' WHERE NUNOTA = 3"));
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNFE = NULL WHERE NUNOTA = 2"));
  GeraNotas(Dezembro());
  EXPECT_EQ(Linhas(3), 1);  // security form
}

TEST_P(LivrosGeracao, PassosPorDiaTransferenciasEProducao) {
  // Three days, one pass each; one note asked: one pass.
  ParamLogico(QStringLiteral("LIVDIAADIA"), "S");
  Venda(1, 100, {{"DTNEG", Dt(2026, 12, 2)}});
  auto a = Dezembro();
  a.Inicio = Data(2026, 12, 1);
  a.Fim = Data(2026, 12, 3);
  GeraNotas(a);
  EXPECT_EQ(G().PassosExecutados, 3);
  EXPECT_EQ(Linhas(1), 1);
  a.NuNota = 1;
  GeraNotas(a);
  EXPECT_EQ(G().PassosExecutados, 4);
  // A transfer: exits by DTNEG, entries by DTENTSAI.
  g_.reset();
  Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"RAZAOSOCIAL", "EMPRESA 2"}, {"NOMEFANTASIA", "EMPRESA 2"},
                                    {"RAZAOABREV", "EMPRESA 2"}, {"CODEMPMATRIZ", 1}, {"SIMPLES", "N"}, {"CODCID", 2}});
  Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}, {"GERARLIVROS", "S"}});
  TOP(50, QStringLiteral("T"), {{"ATUALLIVFIS", "A"}, {"TIPICMS", "1"}, {"TIPIPI", "1"}});
  for (int c : {6152, 2152}) Insere(QStringLiteral("TGFCFO"), {{"CODCFO", c}});
  NotaLivro(10, 50, "T", 0,
            {{"VLRNOTA", 100}, {"CODEMPNEGOC", 2}, {"DTNEG", Dt(2026, 11, 30)}, {"DTENTSAI", Dt(2026, 12, 2)}});
  ItemLivro(10, 1, 100, {{"CODCFO", 6152}});
  ItemLivro(10, -1, 100, {{"CODCFO", 2152}});
  GeraNotas(a = Dezembro());
  EXPECT_EQ(Linhas(10), 1);  // the exit was in November
  EXPECT_EQ(Liv(10, -1, "CODEMP").toInt(), 2);
  EXPECT_EQ(G().Mensagens.value(1), U(" 1 nota de transferência gerada."));
  a.Inicio = Data(2026, 11, 1);
  a.Saidas = false;
  GeraNotas(a);
  EXPECT_EQ(Linhas(10), 1);  // entries only
  a.Saidas = true;
  GeraNotas(a);
  EXPECT_EQ(Linhas(10), 2);
  // A production note only with the company's option.
  TOP(60, QStringLiteral("F"), {{"ATUALLIVFIS", "E"}, {"TIPICMS", "3"}});
  NotaLivro(20, 60, "F", 10, {{"VLRNOTA", 10}});
  ItemLivro(20, 1, 10, {{"CODCFO", 1949}});
  GeraNotas(Dezembro());
  EXPECT_EQ(Linhas(20), 0);
  livros::TOpcoesEmpresa producao;
  producao.GERARPRODLIVENT = true;
  GeraNotas(Dezembro(), producao);
  EXPECT_EQ(Linhas(20), 1);
}

TEST_P(LivrosGeracao, CupomComplementoEFrete) {
  // A note standing for coupons: one row without value, the TOP's CFOP.
  TOP(33, QStringLiteral("V"), {{"ATUALLIVFIS", "S"}, {"TIPICMS", "1"}, {"CODCFO_SAIDA", 5405}});
  NotaLivro(1, 33, "V", 10, {{"VLRNOTA", 300}, {"OBSERVACAO", "cupons 10 a 20\nde dezembro"}});
  ItemLivro(1, 1, 300);
  auto a = Dezembro();
  a.TOPCupom = 33;
  GeraNotas(a);
  EXPECT_EQ(LivT(1, 1, "OBSERVACAO"), QStringLiteral("NF REFERENTE A CUPONS 10 A 20"));
  EXPECT_EQ(Liv(1, 1, "CODCFO").toInt(), 5405);
  EXPECT_EQ(LivD(1, 1, "VLRCTB"), D("0"));
  // A complement note of one group: one row from its header (origin "A").
  TOP(34, QStringLiteral("V"), {{"ATUALLIVFIS", "S"}, {"TIPICMS", "1"}, {"COMPLEMENTO", "S"}, {"CODCFO_SAIDA", 5102}});
  NotaLivro(2, 34, "V", 10, {{"VLRNOTA", 10}, {"BASEICMS", 10}, {"VLRICMS", 1.8}});
  ItemLivro(2, 1, 10, {{"CODCFO", 5405}, {"BASEICMS", 10}, {"VLRICMS", 1.8}, {"ALIQICMS", 18}});
  GeraNotas(Dezembro());
  EXPECT_EQ(Liv(2, 1, "CODCFO", "A").toInt(), 5102);
  EXPECT_EQ(Decimal::De(Liv(2, 1, "ALIQICMS", "A").toDouble()), D("18"));
  EXPECT_TRUE(G().Mensagens.contains(U(" 1 nota de complemento gerada."))) << G().Mensagens.join(QLatin1Char('|')).toStdString();
  // With two groups it is written by groups.
  ItemLivro(2, 2, 0, {{"CODCFO", 5102}});
  Exec(QStringLiteral("UPDATE TGFITE SET VLRTOT = 5 WHERE NUNOTA = 2 AND SEQUENCIA = 2"));
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 15 WHERE NUNOTA = 2"));
  GeraNotas(Dezembro());
  EXPECT_EQ(Liv(2, 2, "CODCFO", "A").toInt(), 5102);
  EXPECT_EQ(Liv(2, 1, "CODCFO", "A").toInt(), 5405);
  // A note of freight only, exempt TOP: one row 9998.
  NotaLivro(3, 31, "V", 10, {{"VLRNOTA", 80}, {"VLRFRETE", 80}, {"TIPFRETE", "S"}});
  ItemLivro(3, 1, 0);
  GeraNotas(Dezembro());
  EXPECT_EQ(LivD(3, 9998, "ISENTASICMS"), D("80"));
  EXPECT_EQ(Linhas(3), 1);
}

TEST_P(LivrosGeracao, ParadaOuFalhaDeixaOLivroComoEstava) {
  for (int n = 1; n <= 4; ++n) Venda(n, 10 * n);
  GeraNotas(Dezembro());
  ASSERT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFLIV")).toInt(), 4);
  // A failure at the third note: the earlier rows stay as they were.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 999"));
  G().Progresso = [](int feitos) {
    if (feitos == 2) throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { GeraNotas(Dezembro()); }), U("Cancelado a pedido do usuário."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFLIV")).toInt(), 4);
  EXPECT_EQ(LivD(1, 1, "VLRCTB"), D("10"));
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(LivrosGeracao, CanceladasEDenegadas) {
  ParamTexto(QStringLiteral("UFORIGCANM168"), QStringLiteral("SP\r\nRJ"));
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1'"));
  Exec(QStringLiteral("UPDATE TGFTOP SET NFE = 'N' WHERE CODTIPOPER = 30"));
  g_.reset();
  auto cancela = [&](qint64 nuNota, qint64 numNota, const QVariantMap& extra = {}) {
    QVariantMap c{{"NUMNOTA", numNota},       {"CODEMP", 1},          {"SERIENOTA", "1"},
                  {"DTNEG", DtHr(2026, 12, 1)}, {"NUNOTA", nuNota},    {"DTMOV", DtHr(2026, 12, 2)},
                  {"MOTCANCEL", "ERRO DE DIGITACAO"}, {"ATUALLIVFIS", "S"}, {"CODPARC", 10},
                  {"CODMODDOC", 55},            {"CHAVENFE", "35261211222333000181550010000004561000004567"}};
    c.insert(extra);
    Insere(QStringLiteral("TGFCAN"), c);
  };
  cancela(0, 456);
  cancela(457, 457, {{"NUMPROTOCESPONT", "135260000001"}, {"DHPROTOCESPONT", DtHr(2026, 12, 3)}});
  // A denied NF-e, booked in its direction.
  NotaLivro(458, 30, "V", 10, {{"VLRNOTA", 10}, {"STATUSNFE", "D"}, {"DTMOV", Dt(2026, 12, 4)}, {"NUMNOTA", 458}});
  ItemLivro(458, 1, 10);
  livros::TArgsGeracao a;
  a.Empresa = 1;
  a.Inicio = Data(2026, 12, 1);
  a.Fim = Data(2026, 12, 31);
  G().Mensagens.clear();
  G().GeraCanceladas(a, {});
  EXPECT_EQ(G().Mensagens.value(0), QStringLiteral("3 cancelamentos gerados."));
  EXPECT_EQ(Liv(-456, 1, "OBSERVACAO", "C").toString(), QStringLiteral("NF CANCELADA ERRO DE DIGITACAO"));
  EXPECT_EQ(Liv(-456, 1, "UFORIGEM", "C").toString(), QStringLiteral("SP"));
  EXPECT_EQ(Liv(-456, 1, "CHAVENFE", "C").toString().size(), 44);
  EXPECT_EQ(Liv(-457, 1, "OBSERVACAO", "C").toString(),
            U("NF-e nº 457, chave de acesso nº 35261211222333000181550010000004561000004567, cancelada conforme "
              "Denúncia Espontânea de protocolo nº 135260000001, data 03/12/2026"));
  EXPECT_EQ(Liv(-458, 1, "OBSERVACAO", "C").toString().trimmed(), QStringLiteral("NF-e DENEGADA"));
  EXPECT_EQ(Liv(-458, 1, "ENTSAI", "C").toString(), QStringLiteral("S"));
  // Of a company in a state not listed: the plain observation.
  ParamTexto(QStringLiteral("UFORIGCANM168"), QStringLiteral("RJ"));
  g_.reset();
  G().GeraCanceladas(a, {});
  EXPECT_TRUE(Liv(-457, 1, "OBSERVACAO", "C").toString().startsWith(QStringLiteral("NF CANCELADA ")));
  // A cancelled number booked as a note of the same kind stops the run.
  Insere(QStringLiteral("TGFCAB_EXC"), {{"NUNOTA", 457}, {"TIPMOV", "V"}});
  Venda(500, 10, {{"NUMNOTA", 457}, {"DTNEG", Dt(2026, 12, 1)}, {"STATUSNFE", "A"}});
  // Both ways round: the note of a cancelled number, the cancellation of a
  // booked number.
  EXPECT_EQ(dvtest::MensagemDe([&] { GeraNotas(Dezembro()); }), U("Nota \"457\" já existe como Cancelada."));
  Exec(QStringLiteral("DELETE FROM TGFLIV WHERE ORIGEM = 'C'"));
  GeraNotas(Dezembro());
  EXPECT_EQ(dvtest::MensagemDe([&] { G().GeraCanceladas(a, {}); }),
            U("Nota \"457\" Cancelada já existe como não cancelada."));
}

TEST_P(LivrosGeracao, TitulosFinanceiros) {
  TOP(70, QStringLiteral("C"), {{"ATUALLIVFIS", "E"}, {"TIPICMS", "1"}, {"CODMODDOC", 0}, {"CODCFO_ENTRADA", 1253}});
  Insere(QStringLiteral("TGFCFO"), {{"CODCFO", 1253}});
  auto titulo = [&](qint64 nuFin, double valor, const QVariantMap& extra = {}) {
    QVariantMap c{{"NUFIN", nuFin},          {"CODEMP", 1},          {"NUMNOTA", 77},
                  {"RECDESP", -1},           {"PROVISAO", "N"},      {"CODPARC", 10},
                  {"DTNEG", Dt(2026, 12, 10)}, {"DTVENC", Dt(2027, 1, 10)}, {"DHMOV", DtHr(2026, 12, 10)},
                  {"VLRDESDOB", valor},      {"ORIGEM", "F"},        {"CODTIPOPER", 70},
                  {"DHTIPOPER", DtHr(2020, 1, 1)}, {"BASEICMS", valor}, {"ALIQICMS", 12}};
    c.insert(extra);
    Insere(QStringLiteral("TGFFIN"), c);
  };
  titulo(900, 100);
  titulo(901, 50);
  titulo(902, 30, {{"PROVISAO", "S"}});  // a provision stays out
  livros::TArgsGeracao a;
  a.Empresa = 1;
  a.Inicio = Data(2026, 12, 1);
  a.Fim = Data(2026, 12, 31);
  G().Mensagens.clear();
  G().GeraFinanceiro(a, {});
  EXPECT_TRUE(G().Mensagens.value(0).startsWith(QStringLiteral("1 financeiro gerado. Tempo:00:00:")));
  EXPECT_EQ(Liv(900, 1, "CODCFO", "F").toInt(), 1253);
  EXPECT_EQ(Liv(900, 1, "CODMODDOC", "F").toInt(), 6);
  auto v = [&](const char* c) { return Decimal::De(Liv(900, 1, c, "F").toDouble()).Arredonda(2); };
  EXPECT_EQ(v("BASEICMS"), D("150"));
  EXPECT_EQ(v("ALIQICMS"), D("12"));
  EXPECT_EQ(v("VLRICMS"), D("18"));
  EXPECT_EQ(v("VLRCTB"), D("150"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFLIV WHERE ORIGEM = 'F'")).toInt(), 1);
  EXPECT_EQ(TDmGeracao::ModeloPorCFOP(1301), 22);
  EXPECT_EQ(TDmGeracao::ModeloPorCFOP(2360), 8);
  EXPECT_EQ(TDmGeracao::ModeloPorCFOP(5102), 1);
}

TEST_P(LivrosGeracao, ReducoesZ) {
  Insere(QStringLiteral("TGFMAQ"), {{"CODMAQ", 7}, {"CODEMP", 1}});
  auto reducao = [&](qint64 nuEcf, int dia) {
    Insere(QStringLiteral("TGFECF"), {{"NUECF", nuEcf}, {"CODEMP", 1}, {"CODMAQ", 7}, {"CONTZ", nuEcf},
                                      {"DTMOV", DtHr(2026, 12, dia)}, {"CONTINI", 100 * nuEcf}, {"CONTFIM", 100 * nuEcf + 9},
                                      {"TOTFIM", 12345.67}});
  };
  auto totalizador = [&](qint64 nuEcf, int seq, const char* trib, double contabil, double acum = 0) {
    Insere(QStringLiteral("TGFIEC"), {{"NUECF", nuEcf}, {"SEQUENCIA", seq}, {"TRIBUTACAO", trib}, {"CFO", 1102},
                                      {"BASECALC", contabil}, {"VLRCONTAB", contabil}, {"VLRACUM", acum},
                                      {"VLRICMS", contabil * 0.18}});
  };
  reducao(1, 5);
  totalizador(1, 1, "1800", 100);
  totalizador(1, 2, "I1", 30);
  totalizador(1, 3, "F1", 20, 20);
  totalizador(1, 4, "CANC", 5);
  totalizador(1, 5, "NS1", 5);
  totalizador(1, 6, "0NS9", 5);  // a third character "S": left out
  livros::TArgsGeracao a;
  a.Empresa = 1;
  a.Inicio = Data(2026, 12, 1);
  a.Fim = Data(2026, 12, 31);
  G().Mensagens.clear();
  G().GeraReducaoZ(a, {});
  EXPECT_TRUE(G().Mensagens.value(0).startsWith(U("1 redução Z gerada. Tempo:00:00:")));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFLIV WHERE ORIGEM = 'Z'")).toInt(), 3);
  auto z = [&](int seq, const char* c) { return Liv(1, seq, c, "Z"); };
  EXPECT_EQ(z(1, "TIPICMS").toString(), QStringLiteral("1"));
  EXPECT_EQ(Decimal::De(z(1, "ALIQICMS").toDouble()), D("18"));
  EXPECT_EQ(z(1, "CODCFO").toInt(), 5102);
  EXPECT_EQ(z(1, "SERIENOTA").toString().trimmed(), QStringLiteral("CF"));
  EXPECT_EQ(z(1, "NUMNOTA2").toInt(), 109);
  EXPECT_EQ(z(1, "OBSERVACAO").toString(), QStringLiteral("G.T.=12.345,67"));
  EXPECT_EQ(z(2, "TIPICMS").toString(), QStringLiteral("2"));
  EXPECT_EQ(Decimal::De(z(2, "ISENTASICMS").toDouble()), D("30"));
  EXPECT_EQ(z(3, "TIPICMS").toString(), QStringLiteral("3"));
  EXPECT_EQ(Decimal::De(z(3, "OUTRASICMS").toDouble()), D("20"));
  // Three reductions; run again, the rows are rewritten.
  reducao(2, 6);
  totalizador(2, 1, "1800", 10);
  reducao(3, 7);
  totalizador(3, 1, "I1", 10);
  G().Mensagens.clear();
  G().GeraReducaoZ(a, {});
  EXPECT_TRUE(G().Mensagens.value(0).startsWith(U("3 reduções Z geradas. Tempo:")));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFLIV WHERE ORIGEM = 'Z'")).toInt(), 5);
}

TEST_P(LivrosGeracao, LogDeAlteracoesDeCadastro) {
  // A changed name and city leave their earlier values; an unchanged
  // write and other columns leave nothing.
  Exec(QStringLiteral("UPDATE TGFPAR SET RAZAOSOCIAL = 'ANTIGA LTDA' WHERE CODPARC = 10"));
  Exec(QStringLiteral("DELETE FROM TSIALT"));
  Exec(QStringLiteral("UPDATE TGFPAR SET RAZAOSOCIAL = 'NOVA LTDA', CODCID = 2 WHERE CODPARC = 10"));
  Exec(QStringLiteral("UPDATE TGFPAR SET RAZAOSOCIAL = 'NOVA LTDA', NOMEPARC = 'OUTRO' WHERE CODPARC = 10"));
  Exec(QStringLiteral("UPDATE TGFPRO SET DESCRPROD = 'PRODUTO NOVO' WHERE CODPROD = 1"));
  const QList<QVariantMap> l = conv::Linhas(
      dm->dba, QStringLiteral("SELECT NOMETAB, CHAVE, CAMPO, CONTEUDO, DHACAO FROM TSIALT ORDER BY NOMETAB, CAMPO"));
  ASSERT_EQ(l.size(), 3);
  EXPECT_EQ(conv::Texto(l[0], "CAMPO"), QStringLiteral("CODCID"));
  EXPECT_EQ(conv::Texto(l[0], "CONTEUDO"), QStringLiteral("1"));
  EXPECT_EQ(conv::Texto(l[1], "CAMPO"), QStringLiteral("RAZAOSOCIAL"));
  EXPECT_EQ(conv::Texto(l[1], "CONTEUDO"), QStringLiteral("ANTIGA LTDA"));
  EXPECT_EQ(conv::Texto(l[1], "CHAVE"), QStringLiteral("10"));
  EXPECT_EQ(conv::Texto(l[2], "NOMETAB"), QStringLiteral("TGFPRO"));
  EXPECT_EQ(conv::Texto(l[2], "CONTEUDO"), QStringLiteral("PRODUTO 1"));
  EXPECT_FALSE(conv::Nulo(l[2].value(QStringLiteral("DHACAO"))));
}

// The workstations log in as FISCAL1.
class LivrosGeracaoDuasEstacoes : public LivrosGeracao {
 protected:
  void SetUp() override {
    LivrosGeracao::SetUp();
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FISCAL1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FISCAL1"), senha)}}});
  }
  const QString senha = QStringLiteral("senha de teste");
};

// Two workstations regenerate the same company and month; between their
// reads of the notes, note 21 moves into January. The first has read it and
// writes its rows; the second, which no longer sees it, must delete them:
// the company's lock makes it wait for the first's commit before deleting,
// so the books are the second's reading. Without the lock the second's
// delete runs before the first commits, and note 21 stays in December's
// books.
TEST_P(LivrosGeracaoDuasEstacoes, GeramAMesmaEmpresaAoMesmoTempo) {
  for (int n = 1; n <= 21; ++n) {
    NotaLivro(n, 30, "V", 10, {{"VLRNOTA", 100}});
    ItemLivro(n, 1, 60);
    ItemLivro(n, 2, 40, {{"CODCFO", 5405}});
  }
  const QString momento = QStringLiteral("T=%1").arg(QDateTime::currentMSecsSinceEpoch() + 8000);
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("FISCAL1"), senha,
                                                 QStringLiteral("GeraLivrosNotas"),
                                                 {{QStringLiteral("primeira"), momento},
                                                  {QStringLiteral("segunda"), momento}});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(r[0].saida.trimmed(), QStringLiteral("21 notas geradas."));
  EXPECT_EQ(r[1].saida.trimmed(), QStringLiteral("20 notas geradas."));
  // The second run's rows: two per note of December, no more, none lost.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFLIV WHERE NUNOTA = 21")).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFLIV")).toInt(), 40);
  EXPECT_EQ(conv::Quantia(Valor(QStringLiteral("SELECT SUM(VLRCTB) FROM TGFLIV"))).Texto(2), QStringLiteral("2000.00"));
}

// One workstation regenerates the books of the month while the other
// writes the state file, held between its registers 50 and 54: the file is
// the old books' (read from one snapshot), never register 54 of a note the
// file's register 50 does not have.
TEST_P(LivrosGeracaoDuasEstacoes, ArquivoDoEstadoDuranteARegeracao) {
  Exec(QStringLiteral("UPDATE TSIEMP SET CGC = '12345678000195', INSCESTAD = '110042490114' WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFTOP SET CODMODDOC = 55"));
  for (int n = 1; n <= 3; ++n) Venda(n, 100);
  GeraNotas(Dezembro());
  // A note confirmed after the books: the regeneration adds it.
  Venda(4, 250);
  auto arquivo = [](const QString& pasta) {
    QFile f(pasta + QStringLiteral("/sint.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
  };
  auto gera = [&](const QString& pasta) {
    sintegra::TOpcoesSintegra o;
    o.Empresa = 1;
    o.Pasta = pasta;
    o.Arquivo = QStringLiteral("sint.txt");
    o.Inicio = Data(2026, 12, 1);
    o.Fim = Data(2026, 12, 31);
    o.Responsavel = QStringLiteral("FULANO");
    sintegra::TGeradorSintegra(*dm, o).Gera();
    return arquivo(pasta);
  };
  QTemporaryDir antes, estacao, depois;
  const QByteArray antigo = gera(antes.path());
  const QString momento = QStringLiteral("T=%1").arg(QDateTime::currentMSecsSinceEpoch() + 8000);
  const auto r = dvtest::RodaEstacoesComBarreira(
      fresh_->Params(), QStringLiteral("FISCAL1"), senha, QStringLiteral("ArquivoEntreLivros"),
      {{QStringLiteral("sintegra"), momento, estacao.path()}, {QStringLiteral("livros"), momento}});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  const QByteArray novo = gera(depois.path());
  ASSERT_NE(antigo, novo);
  EXPECT_EQ(arquivo(estacao.path()).toStdString(), antigo.toStdString());
}

// One workstation regenerates the books of the month, note 2 having moved
// into January, while the other writes the digital fiscal book file through
// its window, held at the first note of its C100 (the month's documents
// read, their items not yet): the file is the old books' (read from one
// snapshot), never note 2's C100 without its items.
TEST_P(LivrosGeracaoDuasEstacoes, ArquivoEFDDuranteARegeracao) {
  Exec(QStringLiteral("UPDATE TSIEMP SET CGC = '12345678000195', INSCESTAD = '110042490114' WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFEMP SET PERFILEFD = 'A', TIPOATIVIDADE = '1' WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFTOP SET CODMODDOC = 55"));
  for (const char* r : {"0000", "0001", "0150", "0190", "0200", "0990", "C001", "C100", "C170", "C190", "C990",
                        "9001", "9900", "9990", "9999"})
    Insere(QStringLiteral("TGFEFR"), {{"CODEMP", 1}, {"BLOCO", QString(QLatin1Char(r[0]))}, {"REGISTRO", r},
                                      {"TIPO", 0}, {"GERARREGISTRO", "S"}, {"GERARENTRADA", "S"}, {"GERARSAIDA", "S"}});
  for (const char* b : {"0", "C", "9"})
    Insere(QStringLiteral("TGFEFB"), {{"CODEMP", 1}, {"BLOCO", b}, {"TIPO", 0}, {"GERARBLOCO", "S"}});
  Venda(1, 100);
  Venda(2, 50);
  GeraNotas(Dezembro());
  auto gera = [&](const QString& pasta) {
    TfrmEFD j;
    j.pesEmpresa->SetText(QStringLiteral("1"));
    j.datIni->SetValue(os::EncodeDate(2026, 12, 1));
    j.datFim->SetValue(os::EncodeDate(2026, 12, 31));
    j.ediDiretorio->setText(pasta);
    j.ediArquivo->setText(QStringLiteral("efd.txt"));
    j.btnOKClick();
    QFile f(pasta + QStringLiteral("/efd.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
  };
  QTemporaryDir antes, estacao, depois;
  const QByteArray antigo = gera(antes.path());
  const QString momento = QStringLiteral("T=%1").arg(QDateTime::currentMSecsSinceEpoch() + 8000);
  const auto r = dvtest::RodaEstacoesComBarreira(
      fresh_->Params(), QStringLiteral("FISCAL1"), senha, QStringLiteral("EfdEntreLivros"),
      {{QStringLiteral("efd"), momento, estacao.path()}, {QStringLiteral("livros"), momento}});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_TRUE(r[0].saida.startsWith(U("Geração concluída com sucesso!"))) << r[0].saida.toStdString();
  const QByteArray novo = gera(depois.path());
  ASSERT_NE(antigo, novo);
  QFile f(estacao.filePath(QStringLiteral("efd.txt")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().toStdString(), antigo.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Engines, LivrosGeracao, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);
DV_DB_TEST_SUITE_POSTGRES(LivrosGeracaoDuasEstacoes);

}  // namespace geracao_test
