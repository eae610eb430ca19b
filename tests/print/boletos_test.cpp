// Boletos printed from a template: the value with the title's interest, the
// bank number, typeable line and bar code written back on the title, the
// due factor's restart in 2025, nothing left of a previous boleto, titles
// that get no boleto, grouped reprints, duplicate numbers and the print
// queue; and the bank-document module's check digits and layout.
#include <QFile>

#include "tests/support/Fixtures.h"
#include "base/servicos/IExtenso.h"
#include "finance/collection/bankslip/dmNossoNumero.h"
#include "finance/collection/bankslip/regrasBoleto.h"
#include "finance/dmTGF.h"
#include "platform/db/Query.h"
#include "tests/print/ImpressaoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace boletos_teste {

QString LeArquivo(const QString& caminho) {
  QFile f(caminho);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromLatin1(f.readAll());
}

// The digit of a typeable-line field computed apart from the module: the
// field with its digit passes the modulo-10 check (weights 1, 2 from the
// right, products above 9 reduced by 9, sum a multiple of 10).
bool CampoConfere(const QString& campo) {
  QString d = campo;
  d.remove(QLatin1Char('.'));
  int soma = 0;
  for (int i = 0; i < d.size(); ++i) {
    int p = d.at(d.size() - 1 - i).digitValue() * (i % 2 == 0 ? 1 : 2);
    soma += p > 9 ? p - 9 : p;
  }
  return soma % 10 == 0;
}

class BoletosFinanceDocsE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    RegistraDmNossoNumero();
    // The bank of these boletos is taken as one whose layout is known.
    RegistraLeiauteBoletoBanco(341);
    // The words of an amount as the purchasing library writes them are
    // not this test's concern: the amount it is asked for is.
    RegistraServicoExtenso({[](const QString& v) { return QStringLiteral("VALOR DE ") + v; }, {}});
    saida = pasta.filePath(QStringLiteral("boleto.txt"));
    Executa(QStringLiteral("UPDATE TSIEMP SET RAZAOSOCIAL = 'EMPRESA MODELO LTDA' WHERE CODEMP = 1"));
    Executa(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (50, 'CLIENTE DO BOLETO')"));
    Executa(QStringLiteral("INSERT INTO TGFMON (CODMODNF, CAMINHO) VALUES (7, :CAMINHO)"),
            {{QStringLiteral("CAMINHO"), {(dvtest::PastaFixtures() + QStringLiteral("/print/boleto/boleto_modelo.txt")),
                                          db::FieldType::String}}});
    Conta(5, 0, saida);
    Executa(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'TAXBOLNOT' AND CODUSU = 0"));
    Executa(QStringLiteral("UPDATE TSIPAR SET NUMDEC = 2 WHERE CHAVE = 'PERCMULTA' AND CODUSU = 0"));
    Executa(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, NUMDEC) VALUES ('TAXAPERMAN', 0, 0.5)"));
  }
  void TearDown() override {
    imp.reset();
    RegistraFabricaNossoNumero({});
    RegistraLeiauteBoletoBanco(341, false);
    RegistraFabricaDmTGF({});
    RegistraServicoExtenso({});
    ImpressaoTest::TearDown();
  }
  void Executa(const QString& sql, const QList<QPair<QString, db::BoundValue>>& p = {}) {
    ASSERT_GE(dm->dba.ExecSQL(sql, p), 0) << qPrintable(sql);
  }
  void Conta(int conta, double convenio, const QString& destino) {
    Executa(QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, CODBCO, CODAGE, CODCTABCO, CARTEIRA, CONVENIO, "
                           "EMITEBOLETA, IMPBOLETA, MODBOLETA) VALUES (:CONTA, 1, 341, '1234', '12345', '109', "
                           ":CONVENIO, 'S', :DESTINO, 7)"),
            {{QStringLiteral("CONTA"), {conta, db::FieldType::Integer}},
             {QStringLiteral("CONVENIO"), {convenio, db::FieldType::Float}},
             {QStringLiteral("DESTINO"), {destino, db::FieldType::String}}});
  }
  void Titulo(int nufin, int nunota, const char* dtneg, const char* dtvenc, double valor, double juro = 0,
              const char* tipjuro = "1", int conta = 5) {
    Executa(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, SERIENOTA, NUNOTA, DESDOBRAMENTO, RECDESP, "
                           "CODPARC, CODBCO, CODCTABCOINT, DHMOV, DTNEG, DTVENC, VLRDESDOB, VLRJURO, VLRDESC, TIPJURO) "
                           "VALUES (%1, 1, 123, '1', %2, '1', 1, 50, 341, %3, '2025-01-02 00:00:00', '%4', '%5', %6, "
                           "%7, 0, '%8')")
                .arg(nufin)
                .arg(nunota)
                .arg(conta)
                .arg(QLatin1String(dtneg), QLatin1String(dtvenc))
                .arg(valor)
                .arg(juro)
                .arg(QLatin1String(tipjuro)));
  }
  QString Coluna(int nufin, const char* coluna) {
    return dm->dba
        .SelectValue(QStringLiteral("SELECT %1 FROM TGFFIN WHERE NUFIN = :NUFIN").arg(QLatin1String(coluna)),
                     {{QStringLiteral("NUFIN"), {nufin, db::FieldType::Integer}}})
        .toString()
        .trimmed();
  }
  QString V(const char* nome) { return imp->AvaliaLinha(QLatin1String(nome)); }
  QString saida;
};

// ---- the whole boleto --------------------------------------------------------------------------

TEST_P(BoletosFinanceDocsE2E, BoletoComJuroConfereComOArquivoEsperadoEGravaOTitulo) {
  Titulo(10, 1, "2025-01-02", "2025-03-10", 100.00, 5.00, "2");
  EXPECT_EQ(imp->ImprimirBoletoTitulo(10, 0, true, QString(), false), 1);

  const QString esperado = LeArquivo((dvtest::PastaFixtures() + QStringLiteral("/print/boleto/boleto_esperado.txt")));
  ASSERT_FALSE(esperado.isEmpty());
  EXPECT_EQ(LeArquivo(saida).toStdString(), esperado.toStdString());

  // 105,00 in the bar code's value field, in the words and on the title.
  const QString codigo = Coluna(10, "CODIGOBARRA");
  const QString linha = Coluna(10, "LINHADIGITAVEL");
  EXPECT_EQ(Coluna(10, "NOSSONUM"), QStringLiteral("109000000017"));
  EXPECT_EQ(codigo, QStringLiteral("34192101600000105001090000000171234012345000"));
  EXPECT_EQ(codigo.mid(9, 10), QStringLiteral("0000010500"));
  EXPECT_TRUE(V("extenso").startsWith(QStringLiteral("VALOR DE 105,00#")));
  EXPECT_EQ(V("extenso").size(), 250);
  // The line carries the bar code's data and each field's digit verifies.
  const QStringList campos = linha.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  ASSERT_EQ(campos.size(), 5) << qPrintable(linha);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(CampoConfere(campos[i])) << qPrintable(campos[i]);
  EXPECT_EQ(campos[3], codigo.mid(4, 1));
  EXPECT_EQ(campos[4], codigo.mid(5, 14));
  EXPECT_EQ(QString(campos[0]).remove(QLatin1Char('.')).left(9), codigo.left(4) + codigo.mid(19, 5));
  EXPECT_EQ(QString(campos[1]).remove(QLatin1Char('.')).left(10), codigo.mid(24, 10));
  EXPECT_EQ(QString(campos[2]).remove(QLatin1Char('.')).left(10), codigo.mid(34, 10));
}

TEST_P(BoletosFinanceDocsE2E, JuroSoEntraComTAXBOLNOTNeJuroSeparado) {
  const struct {
    const char* taxbolnot;
    const char* tipjuro;
    const char* valorCodigo;
  } casos[] = {{"N", "2", "0000010500"}, {"S", "2", "0000010000"}, {"N", "1", "0000010000"}};
  int nufin = 20;
  for (const auto& c : casos) {
    Executa(QStringLiteral("UPDATE TSIPAR SET LOGICO = '%1' WHERE CHAVE = 'TAXBOLNOT'").arg(QLatin1String(c.taxbolnot)));
    Titulo(nufin, 1, "2025-01-02", "2025-03-10", 100.00, 5.00, c.tipjuro);
    imp->ImprimirBoletoTitulo(nufin, 0, true, QString(), false);
    EXPECT_EQ(Coluna(nufin, "CODIGOBARRA").mid(9, 10), QLatin1String(c.valorCodigo)) << c.taxbolnot << c.tipjuro;
    ++nufin;
  }
}

TEST_P(BoletosFinanceDocsE2E, FatorDeVencimentoRecomecaEm1000) {
  const struct {
    int nufin;
    const char* vencimento;
    const char* fator;
  } casos[] = {{30, "2025-02-21", "9999"}, {31, "2025-02-22", "1000"}, {32, "2025-03-10", "1016"}};
  for (const auto& c : casos) {
    Titulo(c.nufin, 1, "2025-01-02", c.vencimento, 100.00);
    imp->ImprimirBoletoTitulo(c.nufin, 0, true, QString(), false);
    EXPECT_EQ(Coluna(c.nufin, "CODIGOBARRA").mid(5, 4), QLatin1String(c.fator)) << c.vencimento;
  }
  EXPECT_EQ(TDMNossoNumero::FatorVencimento(QDate(2000, 7, 3)), 1000);
  EXPECT_EQ(TDMNossoNumero::FatorVencimento(QDate(1997, 10, 7)), 0);
  // The second turn restarts at 1000 too.
  EXPECT_EQ(TDMNossoNumero::FatorVencimento(QDate(2025, 2, 22).addDays(9000)), 1000);
}

TEST_P(BoletosFinanceDocsE2E, BoletoSemNossoNumeroNaoHerdaCodigoDeBarras) {
  Titulo(40, 1, "2025-01-02", "2025-03-10", 100.00);
  Titulo(41, 1, "2025-01-02", "2025-04-10", 50.00);
  imp->ImprimirBoletoTitulo(40, 0, true, QString(), false);
  ASSERT_FALSE(Coluna(40, "CODIGOBARRA").isEmpty());
  // The second title is printed without making a number.
  imp->ImprimirBoletoTitulo(41, 0, false, QString(), false);
  EXPECT_TRUE(imp->LinhaDigitavel.isEmpty());
  EXPECT_TRUE(imp->DigitosCodigoBarras.isEmpty());
  EXPECT_TRUE(imp->TextoCodigoBarras.isEmpty());
  const QStringList linhas = LeArquivo(saida).split(QStringLiteral("\r\n"));
  ASSERT_GE(linhas.size(), 9);
  EXPECT_TRUE(linhas[5].trimmed().isEmpty()) << qPrintable(linhas[5]);  // &lindig
  EXPECT_TRUE(linhas[6].trimmed().isEmpty()) << qPrintable(linhas[6]);  // &codbarnro
  EXPECT_TRUE(linhas[7].trimmed().isEmpty()) << qPrintable(linhas[7]);  // [codbar]
  EXPECT_TRUE(Coluna(41, "CODIGOBARRA").isEmpty());
  EXPECT_TRUE(V("extenso").startsWith(QStringLiteral("VALOR DE 50,00#")));
}

TEST_P(BoletosFinanceDocsE2E, BOLETASEMIMPDescontaOsImpostosDeBaseMensal) {
  RegistraDmTGF();
  Executa(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('BOLETASEMIMP', 0, 'S')"));
  Executa(QStringLiteral("INSERT INTO TGFIMC (CODIMP, CALCBASEMENSAL) VALUES (7, 'S')"));
  Titulo(120, 1, "2025-01-02", "2025-03-10", 100.00);
  Executa(QStringLiteral("INSERT INTO TGFIMF (NUFIN, CODIMP, VALOR, TIPIMP) VALUES (120, 7, 4.65, -1)"));
  imp->ImprimirBoletoTitulo(120, 0, true, QString(), false);
  EXPECT_EQ(Coluna(120, "CODIGOBARRA").mid(9, 10), QStringLiteral("0000009535"));
  // More withheld than the value: nothing to pay, never a negative boleto.
  EXPECT_DOUBLE_EQ(imp->ValorSemImpostos(120, 3.00), 0.0);
}

// A bank whose boleto layout is not known gets no boleto: refused with the
// bank's code before any number is drawn, nothing written, for one title,
// a note's titles and a bank number alike.
TEST_P(BoletosFinanceDocsE2E, BancoSemLeiauteRecusaOBoleto) {
  RegistraLeiauteBoletoBanco(341, false);
  Titulo(10, 1, "2025-01-02", "2025-03-10", 100.00);
  const QString recusa = QStringLiteral("Não há leiaute de boleto para o banco 341: o boleto não foi impresso.");
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->ImprimirBoletoTitulo(10, 0, true, QString(), false); }), recusa);
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->ImprimirBoletosTitulosNota(1, QString()); }), recusa);
  Executa(QStringLiteral("UPDATE TGFFIN SET NOSSONUM = '123' WHERE NUFIN = 10"));
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->ImprimirBoletoNossoNumero(QStringLiteral("123"), 5, QString()); }), recusa);
  EXPECT_FALSE(QFile::exists(saida));
  EXPECT_EQ(Coluna(10, "NOSSONUM"), QStringLiteral("123"));
  EXPECT_TRUE(Coluna(10, "CODIGOBARRA").isEmpty());
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COALESCE(REMBCO, 0) FROM TSICTA WHERE CODCTABCOINT = 5")).toInt(), 0);
  // Once the bank's layout is known the same title prints.
  RegistraLeiauteBoletoBanco(341);
  Executa(QStringLiteral("UPDATE TGFFIN SET NOSSONUM = NULL WHERE NUFIN = 10"));
  EXPECT_EQ(imp->ImprimirBoletoTitulo(10, 0, true, QString(), false), 1);
  EXPECT_TRUE(QFile::exists(saida));
}

// ---- titles of a note ------------------------------------------------------------------------

TEST_P(BoletosFinanceDocsE2E, BoletosDaNotaPulamAVistaEBaixados) {
  // A note whose only title is due on its negotiation day: no boleto.
  Titulo(50, 1, "2025-01-02", "2025-01-02", 100.00);
  EXPECT_EQ(imp->ImprimirBoletosTitulosNota(1, QString()), 0);
  EXPECT_FALSE(QFile::exists(saida));
  EXPECT_TRUE(Coluna(50, "NOSSONUM").isEmpty());

  // A settled title and a title of an account without a model count no boleto.
  Executa(QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, CODBCO, EMITEBOLETA, MODBOLETA) "
                         "VALUES (6, 1, 1, 'N', 0)"));
  Titulo(60, 2, "2025-01-02", "2025-02-10", 10.00);
  Titulo(61, 2, "2025-01-02", "2025-03-10", 20.00);
  Titulo(62, 2, "2025-01-02", "2025-04-10", 30.00, 0, "1", 6);
  Titulo(63, 2, "2025-01-02", "2025-05-10", 40.00);
  Executa(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = '2025-02-10 00:00:00' WHERE NUFIN = 60"));
  EXPECT_EQ(imp->ImprimirBoletosTitulosNota(2, QString()), 2);
  EXPECT_TRUE(Coluna(60, "NOSSONUM").isEmpty());
  EXPECT_TRUE(Coluna(62, "NOSSONUM").isEmpty());
  EXPECT_EQ(Coluna(61, "NOSSONUM"), QStringLiteral("109000000017"));
  EXPECT_EQ(Coluna(63, "NOSSONUM"), QStringLiteral("109000000025"));

  EXPECT_EQ(dvtest::MensagemDe([&] { imp->ImprimirBoletosTitulosNota(99, QString()); }),
            QStringLiteral("O Financeiro não foi encontrado para imprimir boleto!"));
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->ImprimirBoletoTitulo(99, 0, true, QString(), false); }),
            QStringLiteral("O Financeiro não foi encontrado para imprimir boleto!"));
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->ImprimirBoletoNossoNumero(QStringLiteral("999"), 5, QString()); }),
            QStringLiteral("O Financeiro não foi encontrado para imprimir boleto!"));
}

TEST_P(BoletosFinanceDocsE2E, IMPBOLIMPDANFELevaOsBoletosDaNotaAoDestinoDoChamador) {
  Executa(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('IMPBOLIMPDANFE', 0, 'S')"));
  const QString danfe = pasta.filePath(QStringLiteral("danfe.txt"));
  Titulo(130, 7, "2025-01-02", "2025-03-10", 100.00);
  Titulo(131, 8, "2025-01-02", "2025-03-10", 100.00);
  EXPECT_EQ(imp->ImprimirBoletosTitulosNota(7, danfe), 1);
  EXPECT_TRUE(QFile::exists(danfe));
  EXPECT_FALSE(QFile::exists(saida));
  // A blank destination leaves the account's.
  EXPECT_EQ(imp->ImprimirBoletosTitulosNota(8, QStringLiteral("  ")), 1);
  EXPECT_TRUE(QFile::exists(saida));
  EXPECT_TRUE(imp->EmailAssunto.isEmpty());
}

TEST_P(BoletosFinanceDocsE2E, RENNOSSONUMFazNovoNumeroACadaImpressao) {
  Executa(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('RENNOSSONUM', 0, 'S')"));
  Titulo(70, 1, "2025-01-02", "2025-03-10", 100.00);
  imp->ImprimirBoletoTitulo(70, 0, true, QString(), false);
  const QString primeiro = Coluna(70, "NOSSONUM");
  const QString primeiraLinha = Coluna(70, "LINHADIGITAVEL");
  imp->ImprimirBoletoTitulo(70, 0, true, QString(), false);
  EXPECT_NE(Coluna(70, "NOSSONUM"), primeiro);
  EXPECT_NE(Coluna(70, "LINHADIGITAVEL"), primeiraLinha);
}

TEST_P(BoletosFinanceDocsE2E, ConvenioMenosUmNumeraDuplicataSemNossoNumero) {
  Conta(8, -1, saida);
  Titulo(80, 3, "2025-01-02", "2025-03-10", 100.00, 0, "1", 8);
  Titulo(81, 4, "2025-01-02", "2025-03-10", 100.00, 0, "1", 8);
  Executa(QStringLiteral("UPDATE TGFFIN SET NUMDUPL = 57 WHERE NUFIN = 81"));
  // No duplicate number yet: the company's counter starts at 1.
  imp->ImprimirBoletoTitulo(80, 0, true, QString(), false);
  EXPECT_EQ(Coluna(80, "NUMDUPL"), QStringLiteral("1"));
  EXPECT_EQ(V("numdup"), QStringLiteral("     1"));
  EXPECT_EQ(V("digito"), QStringLiteral("1"));
  EXPECT_TRUE(Coluna(80, "NOSSONUM").isEmpty());
  EXPECT_TRUE(V("lindig").isEmpty());
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'DUPLICATAS' AND CODEMP = 1"))
                .toInt(),
            1);
  // The title's own number stays, the counter is not touched, and nothing
  // of the previous boleto's duplicate shows.
  imp->ImprimirBoletoTitulo(81, 0, true, QString(), false);
  EXPECT_EQ(V("numdup"), QStringLiteral("    57"));
  EXPECT_EQ(V("digito"), QStringLiteral(" "));
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'DUPLICATAS' AND CODEMP = 1"))
                .toInt(),
            1);
}

// ---- grouped boletos --------------------------------------------------------------------------

TEST_P(BoletosFinanceDocsE2E, ReimpressaoPorNossoNumeroSomaOsTitulos) {
  Titulo(90, 11, "2025-01-02", "2025-03-10", 100.00);
  Titulo(91, 12, "2025-01-05", "2025-03-10", 50.00);
  Executa(QStringLiteral("UPDATE TGFFIN SET NOSSONUM = '00000000019', CODNAT = NUFIN WHERE NUFIN IN (90, 91)"));
  EXPECT_EQ(imp->ImprimirBoletoNossoNumero(QStringLiteral("00000000019"), 5, QString()), 1);
  EXPECT_EQ(V("nunota01"), QStringLiteral("       11"));
  EXPECT_EQ(V("nunota02"), QStringLiteral("       12"));
  EXPECT_EQ(V("nunota03"), QStringLiteral(" "));
  EXPECT_EQ(V("numdup"), QStringLiteral("     0"));
  EXPECT_EQ(V("dataneg"), QStringLiteral("05/01/2025"));
  // Both titles carry the line of the summed value.
  for (int nufin : {90, 91}) EXPECT_EQ(Coluna(nufin, "CODIGOBARRA").mid(9, 10), QStringLiteral("0000015000"));
  EXPECT_TRUE(V("extenso").startsWith(QStringLiteral("VALOR DE 150,00#")));

  Executa(QStringLiteral("UPDATE TGFFIN SET DTVENC = '2025-03-11' WHERE NUFIN = 91"));
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->ImprimirBoletoNossoNumero(QStringLiteral("00000000019"), 5, QString()); }),
            QStringLiteral("Títulos do boleto 00000000019 divergem em vencimento, conta ou banco."));
}

// ---- the print queue --------------------------------------------------------------------------

TEST_P(BoletosFinanceDocsE2E, FilaDoUsuarioMudaAContaEAImpressora) {
  const QString impressoraFila = pasta.filePath(QStringLiteral("fila.txt"));
  Conta(9, 0, pasta.filePath(QStringLiteral("conta9.txt")));
  Executa(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'FILABOLETA' AND CODUSU = 0"));
  Executa(QStringLiteral("INSERT INTO TSIFIL (NOMEFILA, CODCTABCOINT, IMPRESSORA, TIPOIMPRESSORA) "
                         "VALUES ('CAIXA1', 9, :IMP, 2)"),
          {{QStringLiteral("IMP"), {impressoraFila, db::FieldType::String}}});
  Executa(QStringLiteral("UPDATE TSIUSU SET NOMEFILA = 'CAIXA1' WHERE CODUSU = :U"),
          {{QStringLiteral("U"), {dm->CodUsuLogado, db::FieldType::Integer}}});
  if (dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIUSU WHERE NOMEFILA = 'CAIXA1'")).toInt() == 0)
    Executa(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, NOMEFILA) VALUES (:U, 'CAIXA', 'X', 'CAIXA1')"),
            {{QStringLiteral("U"), {dm->CodUsuLogado, db::FieldType::Integer}}});
  Titulo(100, 1, "2025-01-02", "2025-03-10", 100.00);
  Titulo(101, 1, "2025-01-02", "2025-04-10", 100.00);
  Executa(QStringLiteral("UPDATE TGFFIN SET NOSSONUM = '77' WHERE NUFIN = 101"));

  EXPECT_EQ(imp->ImprimirBoletosTitulosNota(1, QString()), 2);
  // The title without a bank number moves to the queue's account and
  // takes its number there; the numbered one stays where it was.
  EXPECT_EQ(Coluna(100, "CODCTABCOINT"), QStringLiteral("9"));
  EXPECT_EQ(Coluna(101, "CODCTABCOINT"), QStringLiteral("5"));
  EXPECT_TRUE(QFile::exists(impressoraFila));
  EXPECT_FALSE(QFile::exists(saida));

  // An exclusive account of another company refuses the move.
  Executa(QStringLiteral("UPDATE TSICTA SET EXCLUSIVA = 'S', CODEMP = 2 WHERE CODCTABCOINT = 9"));
  Titulo(102, 5, "2025-01-02", "2025-04-10", 100.00);
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->ImprimirBoletoTitulo(102, 0, true, QString(), false); }),
            QStringLiteral("Conta exclusiva de outra empresa."));
  EXPECT_EQ(Coluna(102, "CODCTABCOINT"), QStringLiteral("5"));
}

// ---- the bank-document module ------------------------------------------------------------------

TEST_P(BoletosFinanceDocsE2E, NossoNumeroUsadoERecusadoComFila) {
  Executa(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'FILABOLETA' AND CODUSU = 0"));
  Titulo(110, 1, "2025-01-02", "2025-03-10", 100.00);
  Titulo(111, 1, "2025-01-02", "2025-03-10", 100.00);
  TDMNossoNumeroFinanceiro m(*dm);
  m.GravaNossoNumero(110, 5, 12, QStringLiteral("ABC000000000019"));
  EXPECT_EQ(Coluna(110, "NOSSONUM"), QStringLiteral("000000000019"));
  EXPECT_EQ(dvtest::MensagemDe([&] { m.GravaNossoNumero(111, 5, 12, QStringLiteral("000000000019")); }),
            QStringLiteral("Já existe no financeiro um registro para a conta 5, Convênio 12,00 e Nosso Número "
                           "000000000019."));
  EXPECT_TRUE(Coluna(111, "NOSSONUM").isEmpty());
}

TEST(BoletosFinanceDocsE2EDigitos, DigitosELinhaDoCodigoDeBarras) {
  // The general digit: 11 - remainder (0 and 1 giving 1: the finance
  // tests' table).
  // Bank 0, nothing else: the currency's 9 is the 40th digit from the
  // right and weighs 9: 81, remainder 4, digit 7.
  EXPECT_EQ(boleto::DigitoGeral(0, 0, QString(), num::Decimal()), QStringLiteral("7"));
  EXPECT_EQ(boleto::Modulo10(QStringLiteral("341923450")), 9);
  // Two blanks between the fields, one before the value block.
  EXPECT_EQ(boleto::LinhaDigitavel(341, 1000, QStringLiteral("1"), QStringLiteral("2345000012345600000000019"),
                                   num::Decimal::Inteiro(100)),
            QStringLiteral("34192.34509  00012.345609  00000.000190  1 10000000010000"));
  EXPECT_EQ(boleto::ZerosEsquerda(42, 4), QStringLiteral("0042"));
  EXPECT_EQ(dvtest::MensagemDe([] {
              boleto::CodigoBarras(341, 1000, QStringLiteral("1"), QString(), num::Decimal::Inteiro(100000000));
            }),
            QStringLiteral("Valor \"10000000000\" maior que o número permitido (9999999999)."));
  // The pattern: 33 blanks, then bars and spaces, narrow 1 and wide 3.
  const QString padrao = boleto::PadraoBarras(QStringLiteral("00"));
  const QString b(QChar(0x00B3));
  EXPECT_EQ(padrao, QString(33, QLatin1Char(' ')) + b + QLatin1Char(' ') + b + QLatin1Char(' ') +  // start
                        b + QLatin1Char(' ') + b + QLatin1Char(' ') + b + b + b + QStringLiteral("   ") + b + b + b +
                        QStringLiteral("   ") + b + QLatin1Char(' ') +  // the pair 0, 0
                        b + b + b + QLatin1Char(' ') + b);                // stop
}

DV_DB_TEST_SUITE(BoletosFinanceDocsE2E);

// A bank-237 boleto printed to the text output: the page worked out by hand
// (tests/fixtures/boleto/pagina.py) with the bank's number, line, bar code
// and bar pattern.
class BoletosImpressao : public BoletosFinanceDocsE2E {};

TEST_P(BoletosImpressao, Banco237ConfereComAPaginaEsperada) {
  RegistraLeiauteBoletoBanco(237);
  Executa(QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, CODBCO, CODAGE, CODCTABCO, CARTEIRA, CONVENIO, "
                         "EMITEBOLETA, IMPBOLETA, MODBOLETA) VALUES (9, 1, 237, '12345', '12345', '9', 0, 'S', :D, 7)"),
          {{QStringLiteral("D"), {saida, db::FieldType::String}}});
  Titulo(10, 1, "2025-01-02", "2025-03-10", 105.00, 0, "1", 9);
  Executa(QStringLiteral("UPDATE TGFFIN SET CODBCO = 237 WHERE NUFIN = 10"));
  EXPECT_EQ(imp->ImprimirBoletoTitulo(10, 0, true, QString(), false), 1);
  RegistraLeiauteBoletoBanco(237, false);
  const QString esperado = LeArquivo(dvtest::PastaFixtures() + QStringLiteral("/print/boleto/boleto_237.txt"));
  ASSERT_FALSE(esperado.isEmpty());
  EXPECT_EQ(LeArquivo(saida).toStdString(), esperado.toStdString());
  EXPECT_EQ(Coluna(10, "NOSSONUM"), QStringLiteral("123400000015"));
}

DV_DB_TEST_SUITE(BoletosImpressao);

// A boleto asked with its renegotiation lists the titles the renegotiation
// replaced; without it the list is not filled.
TEST_P(BoletosFinanceDocsE2E, BoletoComRenegociacaoListaOsTitulosSubstituidos) {
  Titulo(60, 1, "2025-01-02", "2025-03-10", 100.00);
  Titulo(61, 1, "2024-12-02", "2024-12-20", 40.00);
  Executa(QStringLiteral("UPDATE TGFFIN SET NURENEG = 15 WHERE NUFIN = 60"));
  Executa(QStringLiteral("UPDATE TGFFIN SET NURENEG = -15, RECDESP = 0, NUMNOTA = 777 WHERE NUFIN = 61"));
  EXPECT_EQ(imp->ImprimirBoletoTitulo(60, 0, true, QString(), true), 1);
  EXPECT_EQ(V("bnumnot01").trimmed(), QStringLiteral("777"));
  EXPECT_EQ(V("bnumnot02").trimmed(), QString());
  // Templates reach the title itself by the table's name.
  EXPECT_TRUE(imp->Avaliador.DataSets.contains(imp->queTGFFIN));
  EXPECT_EQ(imp->queTGFFIN->objectName(), QStringLiteral("TGFFIN"));
}

}  // namespace boletos_teste

