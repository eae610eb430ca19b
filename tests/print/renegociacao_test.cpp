// Renegotiation and financial-movement documents, a boleto's
// renegotiated-title list and the refusal to print fiscal coupons.
#include <QCoreApplication>
#include <QFile>

#include "base/servicos/IExtenso.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "tests/print/ImpressaoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace renegociacao_teste {

// Checks the renegotiation and financial-movement documents and the boleto's renegotiated-title
// list against a seeded database, then the coupon refusal. The first fixture stores titles,
// template paths and output paths, and writes the renegotiation template. Its tests print through
// the shared imp and compare the output file line by line, or evaluate single template items. They
// also check what a print leaves behind: page lines, open queries and the active filler must not
// carry over to the next document. The second fixture has no printing module and compares database
// and module counts before and after the refusal. Expected texts with accents are decoded from
// UTF-8.
QString U(const char* texto) { return QString::fromUtf8(texto); }

class RenegociacaoFinanceDocsE2E : public ImpressaoTest {
 protected:
  // The base SetUp must run first, since dm and pasta are used right after it. The user name is 8
  // letters in a field of 10, which is why the expected header ends in two spaces.
  void SetUp() override {
    ImpressaoTest::SetUp();
    dm->NomeUsuLogado = QStringLiteral("OPERADOR");
    dm->TamanhoNomeUsu = 10;
    saidaReneg = pasta.filePath(QStringLiteral("reneg.txt"));
    saidaMovimento = pasta.filePath(QStringLiteral("movimento.txt"));
    // Each document finds its files through two rows: TGFNUM maps the document key to a model code
    // and an output path, and TGFMON maps that code to the template path. FalhasDosDocumentos
    // breaks one link of each chain.
    Executa({QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (50, 'CLIENTE')"),
             QStringLiteral("UPDATE TSIPAR SET NUMDEC = 2 WHERE CHAVE = 'PERCMULTA' AND CODUSU = 0"),
             QStringLiteral("INSERT INTO TGFMON (CODMODNF, CAMINHO) VALUES (7, '%1')")
                 .arg(pasta.filePath(QStringLiteral("reneg_modelo.txt"))),
             QStringLiteral("INSERT INTO TGFMON (CODMODNF, CAMINHO) VALUES (8, '%1')")
                 .arg(pasta.filePath(QStringLiteral("movimento_modelo.txt"))),
             QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, MODNOTAFIS, IMPNOTA) VALUES ('IMPRENEG', 1, 7, '%1')")
                 .arg(saidaReneg),
             QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, MODNOTAFIS, IMPNOTA) VALUES ('IMPMVFIN', 1, 8, '%1')")
                 .arg(saidaMovimento)});
    // Renegotiation 15 replaced titles 1 (stored as -15) and 2 and created
    // 3 and 4; renegotiation 16 later replaced 4 and created 5. Title 6
    // was never renegotiated.
    Titulo(1, -15, 0, 100, "2024-01-10", "2024-02-10", "100.00", "'000123'");
    // Titles 2 and 3 both hold NURENEG 15 and differ in RECDESP: 0 on the replaced title, 1 on the
    // created one.
    Titulo(2, 15, 0, 200, "2024-01-20", "2024-02-20", "50.50", "'000124'");
    Titulo(3, 15, 1, 300, "2024-03-01", "2024-04-01", "80.00", "NULL");
    Titulo(4, -16, 0, 400, "2024-04-01", "2024-05-01", "70.00", "NULL");
    Titulo(5, 16, 1, 500, "2024-05-01", "2024-06-01", "70.00", "NULL");
    Titulo(6, 0, 0, 600, "2024-06-01", "2024-07-01", "9.00", "NULL");
    // Title 4 itself now holds -16, so this row is the only data that still ties it to
    // renegotiation 15.
    Executa({QStringLiteral("INSERT INTO TGFREN (NUFIN, NURENEG, NURENEGORIG, CODUSU, DHALTER) "
                            "VALUES (4, 16, -15, 0, '2024-04-01 00:00:00')")});
    // The lines between INICIO and FIM are repeated for each title, and the marker lines do not
    // reach the output. &totvlrven stands after both blocks and must give the sum of the block
    // just ended.
    Modelo(QStringLiteral("reneg_modelo.txt"),
           {QStringLiteral("*** NORUX ***"), QStringLiteral("R &nomcli &nomusu"),
            QStringLiteral("*** INICIO RENEG ORIGEM ***"),
            QStringLiteral("O &numnot &sernot &dataneg &vlrven01 &nosnum"),
            QStringLiteral("*** FIM RENEG ORIGEM ***"), QStringLiteral("TO &totvlrven"),
            QStringLiteral("*** INICIO RENEG DESTINO ***"), QStringLiteral("D &numnot &dataneg &vlrven01 &datvct01"),
            QStringLiteral("*** FIM RENEG DESTINO ***"), QStringLiteral("TD &totvlrven")});
  }
  // A failed ASSERT leaves only this function, so the caller carries on with its next statement.
  // The failing SQL is added to the message.
  void Executa(const QStringList& sqls) {
    for (const QString& s : sqls) ASSERT_GE(dm->dba.ExecSQL(s), 0) << qPrintable(s);
  }
  void Titulo(int nufin, int nureneg, int recdesp, int numnota, const char* dtneg, const char* dtvenc,
              const char* valor, const char* nossonum) {
    // The arg calls follow the placeholder numbers, not the parameter order: NURENEG is %7 and
    // comes after the dates and the value. %1 occurs twice, so DESDOBRAMENTO equals NUFIN. %8 has
    // no quotes in the SQL, so callers pass either NULL or a text with its own quotes.
    Executa({QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, SERIENOTA, DESDOBRAMENTO, RECDESP, CODPARC, "
                            "DTNEG, DTVENC, VLRDESDOB, VLRJURO, VLRMULTA, VLRDESC, VLRBAIXA, NURENEG, NOSSONUM, DHMOV) "
                            "VALUES (%1, 1, %2, '1', '%1', %3, 50, '%4', '%5', %6, 0, 0, 0, 0, %7, %8, "
                            "'2024-01-01 00:00:00')")
                 .arg(nufin)
                 .arg(numnota)
                 .arg(recdesp)
                 .arg(QLatin1String(dtneg), QLatin1String(dtvenc), QLatin1String(valor))
                 .arg(nureneg)
                 .arg(QLatin1String(nossonum))});
  }
  // A missing file gives one marker line, so a comparison fails with a readable difference. The
  // final CRLF would add an empty last element, which is dropped; blank lines elsewhere are kept.
  static QStringList Le(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<sem arquivo>")};
    QStringList linhas = os::FromCp1252(f.readAll()).split(QStringLiteral("\r\n"));
    if (!linhas.isEmpty() && linhas.last().isEmpty()) linhas.removeLast();
    return linhas;
  }
  // Evaluates one item by its name, without the & that templates put before it.
  QString V(const char* nome) { return imp->AvaliaLinha(QLatin1String(nome)); }
  QString saidaReneg, saidaMovimento;
};

// Origin titles 1 and 2 add up to 100,00 + 50,50 = 150,50, and created titles 3 and 4 to 80,00 +
// 70,00 = 150,00. The second total shows that the sum restarts between the blocks.
TEST_P(RenegociacaoFinanceDocsE2E, DocumentoListaOrigemEDestinoComSomasQualquerQueSejaOSinal) {
  const QStringList esperado{
      QStringLiteral("R ") + QStringLiteral("CLIENTE").leftJustified(36) + QStringLiteral(" OPERADOR  "),
      QStringLiteral("O    100 1  10/01/2024         100,00 000123"),
      QStringLiteral("O    200 1  20/01/2024          50,50 000124"),
      QStringLiteral("TO         150,50"),
      QStringLiteral("D    300 01/03/2024          80,00 01/04/24"),
      // Title 4 was renegotiated again by 16: it still shows among 15's.
      QStringLiteral("D    400 01/04/2024          70,00 01/05/24"),
      QStringLiteral("TD         150,00")};
  for (qint64 numero : {-15, 15}) {
    // Without this, the file from the -15 pass could satisfy the comparison for 15.
    QFile::remove(saidaReneg);
    imp->ImprimirRenegociacao(numero);
    EXPECT_EQ(Le(saidaReneg), esperado) << numero;
    // The created titles show the number printed, also the one that a later
    // renegotiation replaced.
    QList<double> numeros;
    for (imp->queRenegDestino->First(); !imp->queRenegDestino->Eof(); imp->queRenegDestino->Next())
      numeros << imp->queRenegDestino->FieldByName(QStringLiteral("NURENEG")).AsFloat();
    // The rows are titles 3 and 4. Title 4 stores -16, so the 15 seen here is not its stored
    // value, and printing -15 must also give a positive 15.
    EXPECT_EQ(numeros, (QList<double>{15, 15})) << numero;
    EXPECT_TRUE(imp->LinhasPagina.isEmpty());
  }
  // The next document on the same module shows its own number.
  imp->ImprimirRenegociacao(16);
  // The file from renegotiation 15 is still there, so index 1 would hold title 1 if the new
  // document were appended. Title 4 has a NULL NOSSONUM, which leaves only the template's space at
  // the end.
  EXPECT_EQ(Le(saidaReneg)[1], QStringLiteral("O    400 1  01/04/2024          70,00 "));
  imp->queRenegDestino->First();
  EXPECT_EQ(imp->queRenegDestino->FieldByName(QStringLiteral("NUFIN")).AsInteger(), 5);
  EXPECT_EQ(imp->queRenegDestino->FieldByName(QStringLiteral("NURENEG")).AsFloat(), 16.0);
}

// The database changes made by the last two cases stay in place, but each affects only the
// document its own case prints. A missing TGFNUM row and a NULL path must end in the same message,
// with an empty file name.
TEST_P(RenegociacaoFinanceDocsE2E, FalhasDosDocumentos) {
  const QString semModelo = U("O arquivo de modelo \"\" não existe!!!");
  const struct {
    const char* caso;
    std::function<void()> imprime;
    QString mensagem;
  } casos[] = {
      {"renegociação sem títulos de origem", [&] { imp->ImprimirRenegociacao(99); },
       U("Título originai da renegociação não foi encontrado!")},
      {"título inexistente", [&] { imp->ImprimirMovimentoFinanceiro(99); },
       U("O Financeiro não foi encontrado para imprimir!")},
      {"renegociação sem modelo",
       [&] {
         Executa({QStringLiteral("DELETE FROM TGFNUM WHERE ARQUIVO = 'IMPRENEG'")});
         imp->ImprimirRenegociacao(15);
       },
       semModelo},
      {"movimento sem modelo",
       [&] {
         Executa({QStringLiteral("UPDATE TGFMON SET CAMINHO = NULL WHERE CODMODNF = 8")});
         imp->ImprimirMovimentoFinanceiro(3);
       },
       semModelo},
  };
  // Kept to compare by address: after a failure the module must hold this same filler, not one set
  // up for the failed document.
  TPreenchedorImpressao* plano = imp->Preenchedor();
  for (const auto& c : casos) {
    // Leftover text is planted before each case, so an empty list afterwards proves that the
    // failure path clears it.
    imp->LinhasPagina = QStringList{QStringLiteral("restos")};
    EXPECT_EQ(dvtest::MensagemDe(c.imprime), c.mensagem) << c.caso;
    // Nothing of the failed document is left in the module.
    EXPECT_EQ(imp->Preenchedor(), plano) << c.caso;
    EXPECT_TRUE(imp->LinhasPagina.isEmpty()) << c.caso;
  }
  EXPECT_FALSE(imp->queTGFFIN->Active());
  // No case prints successfully, so a file at either path would mean that output began before the
  // error was raised.
  EXPECT_FALSE(QFile::exists(saidaReneg));
  EXPECT_FALSE(QFile::exists(saidaMovimento));
}

TEST_P(RenegociacaoFinanceDocsE2E, ListaDeTitulosRenegociadosDoBoleto) {
  // The title is opened before the list is loaded because a title without origins is described
  // from its own row. The number is passed separately and need not match the row's NURENEG, as in
  // boleto(5, 99).
  auto boleto = [&](int nufin, qint64 nureneg) {
    imp->queTGFFIN->Close();
    imp->queTGFFIN->SQL = QStringList{QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :NUFIN")};
    imp->queTGFFIN->ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nufin);
    imp->queTGFFIN->Open();
    imp->CarregaOrigemRenegociacao(nureneg);
  };
  const QString branco = QStringLiteral("%1%2%3%4").arg(QString(6, QLatin1Char(' ')), QString(14, QLatin1Char(' ')),
                                                        QString(8, QLatin1Char(' ')), QString(2, QLatin1Char(' ')));
  // Joins number, value, date and instalment without separators, in widths 6 + 14 + 8 + 2 = 30. An
  // unused entry must still give 30 spaces, as in branco.
  auto item = [&](const char* nn) {
    return V((std::string("bnumnot") + nn).c_str()) + V((std::string("bvlrven") + nn).c_str()) +
           V((std::string("bdatneg") + nn).c_str()) + V((std::string("bdesdob") + nn).c_str());
  };
  // A title from no renegotiation describes itself; number 0 must not list
  // the titles never renegotiated (6 and 7).
  Titulo(7, 0, 0, 700, "2024-06-02", "2024-07-02", "1.00", "NULL");
  boleto(6, 0);
  EXPECT_EQ(item("01"), QStringLiteral("   600          9,0001/06/246 "));
  EXPECT_EQ(item("02"), branco);
  // A title created by renegotiation 15 lists the titles it replaced,
  // whichever sign they carry.
  boleto(3, 15);
  EXPECT_EQ(item("01"), QStringLiteral("   100        100,0010/01/241 "));
  EXPECT_EQ(item("02"), QStringLiteral("   200         50,5020/01/242 "));
  EXPECT_EQ(item("03"), branco);
  // Three replaced titles fill three entries; a later list is not mixed
  // with the earlier one.
  Executa({QStringLiteral("UPDATE TGFFIN SET NURENEG = -15 WHERE NUFIN = 6")});
  boleto(3, -15);
  EXPECT_EQ(item("03"), QStringLiteral("   600          9,0001/06/246 "));
  // No title belongs to 99, so title 5 describes itself. The previous list had three entries, so a
  // blank second one shows that they were cleared.
  boleto(5, 99);
  EXPECT_EQ(item("01"), QStringLiteral("   500         70,0001/05/245 "));
  EXPECT_EQ(item("02"), branco);
}

// The fine of 2,10 is 2% of 105,00, taken from the PERCMULTA parameter set in SetUp, as the
// title's own VLRMULTA is 0.
TEST_P(RenegociacaoFinanceDocsE2E, MovimentoFinanceiroImprimeOTituloComValorPorExtenso) {
  Executa({QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODPARC, CODTIPOPER, DHTIPOPER, TIPMOV, VLRNOTA) "
                          "VALUES (9, 300, 1, 50, 900, '2024-01-01 00:00:00', 'V', 105)"),
           QStringLiteral("INSERT INTO TGFVEN (CODVEND, APELIDO) VALUES (4, 'JOAO')"),
           QStringLiteral("UPDATE TGFFIN SET NUNOTA = 9, CODVEND = 4, VLRDESDOB = 105 WHERE NUFIN = 3")});
  Modelo(QStringLiteral("movimento_modelo.txt"),
         {QStringLiteral("*** NORUX ***"), QStringLiteral("M &nunota &numnot &sernot3 &dataneg"),
          QStringLiteral("&vlrven01 &multa01 &apelid &razsoc"), QStringLiteral("&extensoL1"),
          QStringLiteral("&extensoL2")});
  // The replacement service writes to the local pedido, so the earlier service is kept here and
  // put back right after the print.
  const TServicoExtenso anterior = servicos_extenso::Servico();
  QString pedido;
  RegistraServicoExtenso({[&](const QString& valor) {
                            pedido = valor;
                            return QStringLiteral("CENTO E CINCO REAIS");
                          },
                          {}});
  imp->ImprimirMovimentoFinanceiro(3);
  RegistraServicoExtenso(anterior);
  EXPECT_EQ(pedido, QStringLiteral("105,00"));
  // The 19 letters are padded with # to 250. L1 takes the first 65 characters, the text plus 46 #,
  // and L2 the next 70, all #.
  const QString extenso = QStringLiteral("CENTO E CINCO REAIS").leftJustified(250, QLatin1Char('#'));
  EXPECT_EQ(Le(saidaMovimento),
            (QStringList{QStringLiteral("M         9    300 1   01/03/2024"),
                         QStringLiteral("        105,00           2,10 ") + QStringLiteral("JOAO").leftJustified(15) +
                             QLatin1Char(' ') + QStringLiteral("EMPRESA 1").leftJustified(36),
                         extenso.left(65), extenso.mid(65, 70)}));
  EXPECT_EQ(V("extenso"), extenso);
  EXPECT_FALSE(imp->queTGFFIN->Active());
  EXPECT_TRUE(imp->LinhasPagina.isEmpty());
}

DV_DB_TEST_SUITE(RenegociacaoFinanceDocsE2E);

// The coupon refusal needs no template printer: none is made.
class CupomFiscalFinanceDocsE2E : public DmTSITest {};

// Only note 1 exists, yet 0, 2 and -1 must get the same message, so the refusal does not depend on
// finding the note.
TEST_P(CupomFiscalFinanceDocsE2E, RecusaQualquerNotaSemMudarNada) {
  ASSERT_GE(dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, "
                                           "TIPMOV, STATUSNOTA) VALUES (1, 0, 1, 900, '2024-01-01 00:00:00', 'V', 'A')")),
            0);
  // Joins the number of notes and the status of note 1, so an added or removed row or a changed
  // status shows up in one comparison.
  auto retrato = [&] {
    return dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")).toString() + QLatin1Char('/') +
           dm->dba.SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 1")).toString();
  };
  const QString antes = retrato();
  // Counts the printing modules owned by the application, directly or through a child. One created
  // for the refusal and left there would raise the number.
  const qsizetype modulos = QCoreApplication::instance()->findChildren<TfrmFuncoesImpressao*>().size();
  for (qint64 nota : {0, 1, 2, -1}) {
    EXPECT_EQ(dvtest::MensagemDe([&] { RecusaImpressaoCupom(nota, nullptr); }),
              U("Cupom Fiscal só pode ser impresso pelo Vendilo."))
        << nota;
  }
  EXPECT_EQ(retrato(), antes);
  EXPECT_EQ(QCoreApplication::instance()->findChildren<TfrmFuncoesImpressao*>().size(), modulos);
}

DV_DB_TEST_SUITE(CupomFiscalFinanceDocsE2E);

}  // namespace renegociacao_teste
