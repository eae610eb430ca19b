// Boleto grouping and trade bills: titles of several notes grouped into one
// bank number per partner and keys (written on the group's own titles only,
// the notes marked), the reprint of a grouped boleto, and trade bills with
// the notes behind renegotiated titles, settled amounts per title type, the
// protest office and the refusals.
#include <QFile>

#include "tests/support/Fixtures.h"
#include "base/servicos/IExtenso.h"
#include "finance/collection/bankslip/dmNossoNumero.h"
#include "platform/db/Query.h"
#include "tests/print/ImpressaoTest.h"
#include "base/security/senha.h"
#include "platform/num/Decimal.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"

namespace duplicatas_teste {

QString LeArquivo(const QString& caminho) {
  QFile f(caminho);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromLatin1(f.readAll());
}

class DuplicatasFinanceDocsE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    RegistraDmNossoNumero();
    // The bank of these boletos is taken as one whose layout is known.
    RegistraLeiauteBoletoBanco(341);
    // The words of an amount are the purchasing library's concern; the
    // amount asked for is this test's.
    RegistraServicoExtenso({[](const QString& v) { return QStringLiteral("VALOR DE ") + v; }, {}});
    boleto = pasta.filePath(QStringLiteral("boleto.txt"));
    duplicata = pasta.filePath(QStringLiteral("duplicata.txt"));
    Executa(QStringLiteral("UPDATE TSIEMP SET RAZAOSOCIAL = 'EMPRESA MODELO LTDA' WHERE CODEMP = 1"));
    Executa(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, AGRUPBOLEMPDIF) VALUES (50, 'CLIENTE AGRUPA', 'S')"));
    Executa(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, AGRUPBOLEMPDIF) VALUES (51, 'CLIENTE SEPARA', 'N')"));
    Executa(QStringLiteral("INSERT INTO TGFMON (CODMODNF, CAMINHO) VALUES (7, :CAMINHO)"),
            {{QStringLiteral("CAMINHO"), {(dvtest::PastaFixtures() + QStringLiteral("/print/boleto/boleto_modelo.txt")),
                                          db::FieldType::String}}});
    Executa(QStringLiteral("INSERT INTO TGFMON (CODMODNF, CAMINHO) VALUES (8, :CAMINHO)"),
            {{QStringLiteral("CAMINHO"), {(dvtest::PastaFixtures() + QStringLiteral("/print/duplicata/duplicata_modelo.txt")),
                                          db::FieldType::String}}});
    Executa(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, MODNOTAFIS, IMPNOTA) VALUES ('DUPLICATAS', 1, 8, :D)"),
            {{QStringLiteral("D"), {duplicata, db::FieldType::String}}});
    Conta(5, "'S', 7", "109", "12345");
    Conta(6, "'N', 0", "017", "99887-1");  // issues no boletos
    Executa(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'TAXBOLNOT' AND CODUSU = 0"));
  }
  void TearDown() override {
    imp.reset();
    RegistraFabricaNossoNumero({});
    RegistraLeiauteBoletoBanco(341, false);
    RegistraServicoExtenso({});
    ImpressaoTest::TearDown();
  }
  void Executa(const QString& sql, const QList<QPair<QString, db::BoundValue>>& p = {}) {
    ASSERT_GE(dm->dba.ExecSQL(sql, p), 0) << qPrintable(sql);
  }
  void Conta(int conta, const char* emiteModelo, const char* carteira, const char* contaBanco) {
    Executa(QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, CODBCO, CODAGE, CODCTABCO, CARTEIRA, CONVENIO, "
                           "EMITEBOLETA, MODBOLETA, IMPBOLETA) VALUES (%1, 1, 341, '1234', '%2', '%3', 0, %4, :D)")
                .arg(conta)
                .arg(QLatin1String(contaBanco), QLatin1String(carteira), QLatin1String(emiteModelo)),
            {{QStringLiteral("D"), {boleto, db::FieldType::String}}});
  }
  void Nota(int nunota, int numnota, const char* dtneg, double valor) {
    Executa(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODTIPVENDA, VLRNOTA, "
                           "DTNEG) VALUES (%1, %2, 1, 1, '2025-01-01 00:00:00', 3, %3, '%4')")
                .arg(nunota)
                .arg(numnota)
                .arg(valor)
                .arg(QLatin1String(dtneg)));
  }
  void Titulo(int nufin, int nunota, int codparc, const char* dtvenc, double valor, int conta = 5,
              const char* dtneg = "2025-01-02") {
    Executa(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, SERIENOTA, NUNOTA, DESDOBRAMENTO, RECDESP, "
                           "CODPARC, CODBCO, CODCTABCOINT, CODNAT, CODCENCUS, CODPROJ, DHMOV, DTNEG, DTVENC, "
                           "VLRDESDOB, VLRJURO, VLRDESC, TIPJURO) VALUES (%1, 1, %2, '1', %3, '1', 1, %4, 341, %5, "
                           "1010, 20, 0, '2025-01-02 00:00:00', '%6', '%7', %8, 0, 0, '1')")
                .arg(nufin)
                .arg(nunota * 10)
                .arg(nunota)
                .arg(codparc)
                .arg(conta)
                .arg(QLatin1String(dtneg), QLatin1String(dtvenc))
                .arg(valor));
  }
  QString Coluna(const QString& sql, qint64 chave) {
    return dm->dba.SelectValue(sql, {{QStringLiteral("K"), {chave, db::FieldType::Integer}}}).toString().trimmed();
  }
  QString Fin(int nufin, const char* coluna) {
    return Coluna(QStringLiteral("SELECT %1 FROM TGFFIN WHERE NUFIN = :K").arg(QLatin1String(coluna)), nufin);
  }
  QString Agrupamento(int nunota) { return Coluna(QStringLiteral("SELECT AGRUPBOL FROM TGFCAB WHERE NUNOTA = :K"), nunota); }
  QString V(const char* nome) { return imp->AvaliaLinha(QLatin1String(nome)); }
  QString boleto, duplicata;
};

// ---- grouping ----------------------------------------------------------------------------------

TEST_P(DuplicatasFinanceDocsE2E, AgrupaTitulosDoParceiroSoNosSeusTitulosEReimprimeASoma) {
  Nota(1, 10, "2025-01-02", 100.00);
  Nota(2, 20, "2025-01-02", 80.00);
  Titulo(10, 1, 50, "2025-03-10", 100.00);
  Titulo(11, 2, 50, "2025-03-10", 50.00);
  // Settled, with the same partner, keys and account: not part of the boleto.
  Titulo(12, 2, 50, "2025-03-10", 30.00);
  Executa(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = '2025-02-01 00:00:00', NOSSONUM = 'ANTIGO', "
                         "LINHADIGITAVEL = 'LINHA ANTIGA', CODIGOBARRA = 'CODIGO ANTIGO' WHERE NUFIN = 12"));

  imp->AgruparBoletosNotas({QStringLiteral("1"), QStringLiteral("2")});

  const QString numero = Fin(10, "NOSSONUM");
  ASSERT_FALSE(numero.isEmpty());
  EXPECT_EQ(Fin(11, "NOSSONUM"), numero);
  EXPECT_EQ(Fin(11, "LINHADIGITAVEL"), Fin(10, "LINHADIGITAVEL"));
  EXPECT_EQ(Fin(10, "CODIGOBARRA").mid(9, 10), QStringLiteral("0000015000"));
  EXPECT_EQ(Agrupamento(1), QStringLiteral("A"));
  EXPECT_EQ(Agrupamento(2), QStringLiteral("A"));
  EXPECT_EQ(Fin(12, "NOSSONUM"), QStringLiteral("ANTIGO"));
  EXPECT_EQ(Fin(12, "LINHADIGITAVEL"), QStringLiteral("LINHA ANTIGA"));
  EXPECT_EQ(Fin(12, "CODIGOBARRA"), QStringLiteral("CODIGO ANTIGO"));
  // Nothing printed.
  EXPECT_FALSE(QFile::exists(boleto));

  // The reprint of the bank number shows the group's sum, with the line
  // and bar code the grouping wrote.
  const QString codigo = Fin(10, "CODIGOBARRA");
  EXPECT_EQ(imp->ImprimirBoletoNossoNumero(numero, 5, QString()), 1);
  EXPECT_TRUE(V("extenso").startsWith(QStringLiteral("VALOR DE 150,00#")));
  EXPECT_EQ(V("nunota01"), QStringLiteral("        1"));
  EXPECT_EQ(V("nunota02"), QStringLiteral("        2"));
  EXPECT_EQ(Fin(11, "CODIGOBARRA"), codigo);
  EXPECT_TRUE(LeArquivo(boleto).contains(codigo));
}

TEST_P(DuplicatasFinanceDocsE2E, TitulosQueNaoSeAgrupam) {
  for (int nota = 3; nota <= 8; ++nota) Nota(nota, nota * 10, "2025-01-02", 10.00);
  // Partner 51 does not share boletos: same keys, one number each.
  Titulo(20, 3, 51, "2025-03-10", 10.00);
  Titulo(21, 4, 51, "2025-03-10", 20.00);
  // Partner 50 with another due date: a group of its own.
  Titulo(22, 5, 50, "2025-04-10", 30.00);
  // Due on its negotiation day, on an account without model, settled: no group.
  Titulo(23, 6, 50, "2025-01-02", 40.00);
  Titulo(24, 7, 50, "2025-03-10", 50.00, 6);
  Titulo(25, 8, 50, "2025-03-10", 60.00);
  Executa(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = '2025-02-01 00:00:00' WHERE NUFIN = 25"));

  imp->AgruparBoletosNotas({QStringLiteral("3"), QStringLiteral(" 4"), QStringLiteral("5"), QStringLiteral("6"),
                            QStringLiteral("7"), QStringLiteral("8")});

  const QStringList numeros{Fin(20, "NOSSONUM"), Fin(21, "NOSSONUM"), Fin(22, "NOSSONUM")};
  for (const QString& n : numeros) EXPECT_FALSE(n.isEmpty());
  EXPECT_NE(numeros[0], numeros[1]);
  EXPECT_NE(numeros[1], numeros[2]);
  EXPECT_EQ(Fin(21, "CODIGOBARRA").mid(9, 10), QStringLiteral("0000002000"));
  for (int nota : {3, 4, 5}) EXPECT_EQ(Agrupamento(nota), QStringLiteral("N")) << nota;
  for (int nufin : {23, 24, 25}) EXPECT_TRUE(Fin(nufin, "NOSSONUM").isEmpty()) << nufin;
  for (int nota : {6, 7, 8}) EXPECT_TRUE(Agrupamento(nota).isEmpty()) << nota;

  // A list that is not of integers changes nothing.
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->AgruparBoletosNotas({QStringLiteral("6"), QStringLiteral("6 OR 1=1")}); }),
            QStringLiteral("Nem todos os elementos da lista são números inteiros."));
}

TEST_P(DuplicatasFinanceDocsE2E, AgrupamentoDentroDaTransacaoDoChamadorNaoConfirma) {
  Nota(9, 90, "2025-01-02", 10.00);
  Titulo(30, 9, 50, "2025-03-10", 10.00);
  const db::TransactionTicket t = dm->dba.StartTransaction();
  imp->AgruparBoletosNotas({QStringLiteral("9")});
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_FALSE(Fin(30, "NOSSONUM").isEmpty());
  dm->dba.Rollback(t);
  EXPECT_TRUE(Fin(30, "NOSSONUM").isEmpty());
  EXPECT_TRUE(Agrupamento(9).isEmpty());
}

// ---- trade bills -------------------------------------------------------------------------------

TEST_P(DuplicatasFinanceDocsE2E, DuplicataListaAsNotasRenegociadasConfereComOArquivoEsperado) {
  Executa(QStringLiteral("INSERT INTO TSIUFS (CODUF, UF, DESCRICAO) VALUES (91, 'SP', 'Sao Paulo')"));
  Executa(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (901, 'Campinas', 91)"));
  Executa(QStringLiteral("INSERT INTO TSIEND (CODEND, NOMEEND, TIPO) VALUES (701, 'DAS FLORES', 'R')"));
  Executa(QStringLiteral("UPDATE TGFPAR SET CODCID = 901 WHERE CODPARC = 50"));
  Executa(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODCID, CODEND, NUMEND, COMPLEMENTO, TELEFONE, CEP) "
                         "VALUES (90, '1o Tabeliao de Protesto', 901, 701, '12', 'SALA 3', '01934561234', '13010000')"));
  Executa(QStringLiteral("INSERT INTO TSICAR (CODCARTORIO, CODPARC) VALUES (1, 90)"));
  Executa(QStringLiteral("INSERT INTO TSICCI (CODCID, CODCARTORIO) VALUES (901, 1)"));
  Executa(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT) VALUES (4, 'DUPLICATA MERCANTIL')"));

  // A boleto printed before leaves its typeable line in the module.
  Titulo(40, 40, 50, "2025-03-10", 70.00);
  imp->ImprimirBoletoTitulo(40, 0, true, QString(), false);
  ASSERT_FALSE(imp->LinhaDigitavel.isEmpty());

  // Title 50 comes from renegotiating titles of notes 100 and 200 (twice
  // of note 100, once with the negative number); title 51 is of a note
  // that no longer exists.
  Nota(100, 1000, "2025-01-10", 300.00);
  Nota(200, 2000, "2025-01-20", 150.50);
  Titulo(50, 0, 50, "2025-04-10", 250.00, 6, "2025-02-01");
  Titulo(51, 300, 50, "2025-05-10", 100.00, 6, "2025-02-01");
  Executa(QStringLiteral("UPDATE TGFFIN SET NURENEG = 7, NUMDUPL = 321, VLRJURO = 2.5, VLRMULTA = 1.25, VLRDESC = 3, "
                         "VLRBAIXA = 40, CODTIPTIT = 4 WHERE NUFIN = 50"));
  Titulo(60, 100, 50, "2025-02-10", 200.00);
  Titulo(61, 100, 50, "2025-03-10", 100.00);
  Titulo(62, 200, 50, "2025-02-10", 150.50);
  Executa(QStringLiteral("UPDATE TGFFIN SET RECDESP = 0, NURENEG = 7 WHERE NUFIN IN (60, 62)"));
  Executa(QStringLiteral("UPDATE TGFFIN SET RECDESP = 0, NURENEG = -7 WHERE NUFIN = 61"));

  imp->ImprimirDuplicatasTitulos(QStringLiteral("51, 50"));

  EXPECT_EQ(V("dnumnot01"), QStringLiteral("  1000"));
  EXPECT_EQ(V("dnumnot02"), QStringLiteral("  2000"));
  EXPECT_EQ(V("dnumnot03"), QStringLiteral("******"));
  EXPECT_EQ(V("dnumnot04"), QStringLiteral("      "));
  EXPECT_TRUE(V("lindig").isEmpty());
  EXPECT_TRUE(imp->DigitosCodigoBarras.isEmpty());
  EXPECT_TRUE(imp->TextoCodigoBarras.isEmpty());
  EXPECT_FALSE(imp->queTGFFIN->Active());
  const QString esperado = LeArquivo((dvtest::PastaFixtures() + QStringLiteral("/print/duplicata/duplicata_esperada.txt")));
  ASSERT_FALSE(esperado.isEmpty());
  EXPECT_EQ(LeArquivo(duplicata).toStdString(), esperado.toStdString());
}

TEST_P(DuplicatasFinanceDocsE2E, DuplicataRecusada) {
  Titulo(70, 70, 50, "2025-03-10", 10.00);
  Titulo(71, 71, 51, "2025-03-10", 10.00);
  Titulo(72, 72, 50, "2025-03-10", 10.00);
  Executa(QStringLiteral("UPDATE TGFFIN SET CODEMP = 2 WHERE NUFIN = 72"));
  const struct {
    const char* lista;
    const char* mensagem;
  } casos[] = {
      {"70,71", "Duplicata com títulos de parceiros ou empresas diferentes."},
      {"70,72", "Duplicata com títulos de parceiros ou empresas diferentes."},
      {"999", "O Financeiro não foi encontrado!"},
      {"70,0) OR (1=1", "Nem todos os elementos da lista são números inteiros."},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(dvtest::MensagemDe([&] { imp->ImprimirDuplicatasTitulos(QLatin1String(c.lista)); }),
              QString::fromUtf8(c.mensagem))
        << c.lista;
    EXPECT_FALSE(imp->queTGFFIN->Active()) << c.lista;
  }
  Executa(QStringLiteral("UPDATE TGFMON SET CAMINHO = '  ' WHERE CODMODNF = 8"));
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->ImprimirDuplicatasTitulos(QStringLiteral("70")); }),
            QStringLiteral("Modelo para impressão de Duplicatas não configurado em Avançado/Preferências/Empresa."));
  EXPECT_FALSE(QFile::exists(duplicata));
}

TEST_P(DuplicatasFinanceDocsE2E, CentoEUmTiposBaixadosGuardamTodosOsValores) {
  Nota(80, 800, "2025-01-02", 1010.00);
  QStringList lista;
  for (int i = 1; i <= 101; ++i) {
    Executa(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT) VALUES (%1, 'TIPO %1')").arg(i));
    Titulo(1000 + i, 80, 50, "2025-03-10", 10.00);
    Executa(QStringLiteral("UPDATE TGFFIN SET CODTIPTIT = %1, VLRBAIXA = %1 WHERE NUFIN = %2").arg(i).arg(1000 + i));
    lista << QString::number(1000 + i);
  }
  imp->ImprimirDuplicatasTitulos(lista.join(QLatin1Char(',')));
  EXPECT_EQ(V("tiptit99"), QStringLiteral("TIPO 99        "));
  EXPECT_EQ(V("tottiptit99"), QStringLiteral("         99,00"));
  // The 100th slot sums the 100th and 101st types.
  EXPECT_EQ(V("tiptit100"), QStringLiteral("TIPO 100       "));
  EXPECT_EQ(V("tottiptit100"), QStringLiteral("        201,00"));
  EXPECT_EQ(V("totbaixa"), QStringLiteral("      5.151,00"));
  EXPECT_TRUE(V("extensobaixa").startsWith(QStringLiteral("VALOR DE 5151,00#")));
  EXPECT_EQ(V("totdup"), QStringLiteral("      1.010,00"));
  // Every title is an instalment: no upper bound.
  EXPECT_EQ(V("vlrven101"), QStringLiteral("         10,00"));
  EXPECT_EQ(V("dnumnot01"), QStringLiteral("   800"));
}

DV_DB_TEST_SUITE(DuplicatasFinanceDocsE2E);

// Two users group the boletos of overlapping notes at once (notes 1 and 2,
// notes 2 and 3 of one partner who shares boletos), the first to lock the
// titles held between the grouping's read and its write while the other
// tries to read them: every title ends with one bank number, and each
// number's bar code holds the sum of exactly the titles that carry it.
class DuplicatasFinanceDocsE2EDuasEstacoes : public DuplicatasFinanceDocsE2E {};

TEST_P(DuplicatasFinanceDocsE2EDuasEstacoes, AgrupamentosSobreTitulosComuns) {
  const QString senha = QStringLiteral("senha de teste");
  Executa(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'COBRANCA', :I)"),
          {{QStringLiteral("I"), {DigestSenha(QStringLiteral("COBRANCA"), senha)}}});
  Nota(1, 10, "2025-01-02", 100.10);
  Nota(2, 20, "2025-01-02", 50.10);
  Nota(3, 30, "2025-01-02", 0.20);
  Titulo(10, 1, 50, "2025-03-10", 100.10);
  Titulo(11, 2, 50, "2025-03-10", 50.10);
  Titulo(12, 3, 50, "2025-03-10", 0.20);
  const auto r = dvtest::RodaEstacoesComBarreira(
      fresh_->Params(), QStringLiteral("COBRANCA"), senha, QStringLiteral("AgrupaBoletos"),
      {{QStringLiteral("341"), QStringLiteral("1"), QStringLiteral("2")}, {QStringLiteral("341"), QStringLiteral("2"), QStringLiteral("3")}},
      120000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  QMap<QString, num::Decimal> somas;
  for (int nufin : {10, 11, 12}) {
    const QString numero = Fin(nufin, "NOSSONUM");
    ASSERT_FALSE(numero.isEmpty()) << nufin;
    somas[numero] += num::Dec(Fin(nufin, "VLRDESDOB").toDouble());
  }
  for (int nufin : {10, 11, 12}) {
    const num::Decimal soma = somas.value(Fin(nufin, "NOSSONUM"));
    EXPECT_EQ(Fin(nufin, "CODIGOBARRA").mid(9, 10), QStringLiteral("%1").arg(soma.EmUnidades(2), 10, 10, QLatin1Char('0')))
        << nufin;
  }
  // Title 11 went to one of the two groups only: two numbers for three titles.
  EXPECT_EQ(somas.size(), 2);
}

DV_DB_TEST_SUITE(DuplicatasFinanceDocsE2EDuasEstacoes);

}  // namespace duplicatas_teste
