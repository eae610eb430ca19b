// Rendering of loaded templates: the variable store, line evaluation, page
// breaks, group lines, page sums, positional texts and the hand-off of each
// page to the output or to the e-mail document.
#include <QFile>
#include <functional>

#include "tests/support/Fixtures.h"
#include "base/dmEmail.h"
#include "base/mascaras.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/base/email_servidorSmtp.h"
#include "tests/print/ImpressaoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace render_teste {

// A document filler as the note fillers are: item variables from the current
// row, blanked before each row, and the note total at the end of each item
// section.
class PreenchedorTeste : public TPreenchedorImpressao {
 public:
  // Only a reference is kept: the printing object must outlive the filler.
  explicit PreenchedorTeste(TfrmFuncoesImpressao& m) : m_(m) {}

  // The blanks have the widths that PreencheItem writes (5, 20, 8 and 10), so the columns after
  // them keep their place on a row without data. The observation has no fixed width and becomes
  // empty.
  void ResetaVariaveisItem() override {
    m_.DeclaraVariavel(QStringLiteral("codpro01"), QString(5, QLatin1Char(' ')));
    m_.DeclaraVariavel(QStringLiteral("despro01"), QString(20, QLatin1Char(' ')));
    m_.DeclaraVariavel(QStringLiteral("qtdneg01"), QString(8, QLatin1Char(' ')));
    m_.DeclaraVariavel(QStringLiteral("vlrtot01"), QString(10, QLatin1Char(' ')));
    m_.DeclaraVariavel(QStringLiteral("obsite01"), QString());
  }
  // The section and the flag are ignored, because sold, service and excluded items all print
  // through the same variables. The row can therefore come from different queries, and a field it
  // lacks counts as empty text or zero instead of raising an error.
  void PreencheItem(db::DataSet& linha, TSecaoImpressao, bool) override {
    auto texto = [&linha](const char* campo) {
      const db::Field* f = linha.FindField(QLatin1String(campo));
      return f ? f->AsString().trimmed() : QString();
    };
    auto numero = [&linha](const char* campo) {
      const db::Field* f = linha.FindField(QLatin1String(campo));
      return f ? f->AsFloat() : 0.0;
    };
    QString descricao = texto("DESCRPROD");
    // A row that brings no description has it looked up by product code. The excluded items depend
    // on this when their query does not return DESCRPROD.
    if (descricao.isEmpty())
      descricao = m_.Dm().dba.SelectValue(QStringLiteral("SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                          {{QStringLiteral("CODPROD"),
                                            {linha.FieldByName(QStringLiteral("CODPROD")).Value(),
                                             db::FieldType::Integer}}})
                      .toString();
    // The code is padded but not cut, so one longer than five digits would widen the column; the
    // description is both cut and padded to exactly 20.
    m_.SetaVariavel(QStringLiteral("codpro01"), texto("CODPROD").rightJustified(5));
    m_.SetaVariavel(QStringLiteral("despro01"), descricao.left(20).leftJustified(20));
    m_.SetaVariavel(QStringLiteral("qtdneg01"), FormataNumeroLargura(QStringLiteral("####0.00"), numero("QTDNEG")));
    m_.SetaVariavel(QStringLiteral("vlrtot01"), FormataNumeroLargura(QStringLiteral("###,##0.00"), numero("VLRTOT")));
    // Left without padding, so an item without an observation gives an empty text, which the
    // template can treat as a blank line.
    m_.SetaVariavel(QStringLiteral("obsite01"), texto("OBSERVACAO"));
  }
  void PreencheTotaisPagina() override {
    // Templates are also rendered without a note (number 0), so the total is read only when the
    // header query is open and has a row; otherwise it prints as zero.
    const double total = m_.TGFCAB->Active() && !m_.TGFCAB->IsEmpty()
                             ? m_.TGFCAB->FieldByName(QStringLiteral("VLRNOTA")).AsFloat()
                             : 0.0;
    const QString texto = FormataNumeroLargura(QStringLiteral("###,###,##0.00"), total);
    // Both names receive the same text. One is the beginning of the other, so a template using
    // either checks that the whole name is matched.
    m_.SetaVariavel(QStringLiteral("vlrnota"), texto);
    m_.SetaVariavel(QStringLiteral("vlrnot"), texto);
  }
  void PreencheRateio(db::DataSet& linha) override {
    m_.SetaVariavel(QStringLiteral("ratnat"), linha.FieldByName(QStringLiteral("DESCRNAT")).AsString());
  }
  // The letter in front tells the two sections apart in the output: title 1 prints as O1 in the
  // origin section and as D1 in the destination section.
  void PreencheReneg(db::DataSet& linha, bool origem) override {
    m_.SetaVariavel(QStringLiteral("rennuf"), (origem ? QStringLiteral("O") : QStringLiteral("D")) +
                                                  linha.FieldByName(QStringLiteral("NUFIN")).AsString());
  }
  // Called by the renderer while a print is under way, which gives a test a place to run code or
  // throw in the middle of it. An empty std::function throws when called, hence the check.
  void LigaDados(const QString&) override {
    if (aoLigar) aoLigar();
  }
  // Empty unless a test assigns it. A lambda that captures locals of the test by reference must
  // not be called after that test's scope ends.
  std::function<void()> aoLigar;

 private:
  TfrmFuncoesImpressao& m_;
};

// Gives one character per byte, so the comparison is exact. A file that cannot be opened yields an
// empty text, which then differs from any page the tests expect.
inline QString LeArquivo1252(const QString& caminho) {
  QFile f(caminho);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromLatin1(f.readAll());
}

}  // namespace render_teste

using render_teste::LeArquivo1252;
using render_teste::PreenchedorTeste;

// Joins the printing object, a known filler and an SMTP server of its own. Most documents are
// rendered to e-mail because that output stays in memory as a list of lines, which the tests
// compare directly.
class RenderTemplatePrinterE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    preenchedor = std::make_unique<PreenchedorTeste>(*imp);
    // imp receives a plain pointer, while ownership stays with the fixture's unique_ptr.
    imp->DefinePreenchedor(preenchedor.get());
    // The trace is reached through the class and not through imp, so entries of an earlier test
    // could still be in it when a test looks at the last one.
    TfrmFuncoesImpressao::Rastro().clear();
    // The operation type of every note of these tests.
    Executa({QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV) VALUES (900, '2024-01-01 00:00:00', 'P')")});
  }
  void TearDown() override {
    // Detached before it is destroyed, and before the base class tears down, so that imp never
    // holds a pointer to a deleted filler.
    imp->DefinePreenchedor(nullptr);
    preenchedor.reset();
    ImpressaoTest::TearDown();
  }
  // The row count may be zero; only a negative result fails. The assertion leaves this helper
  // alone, so the test continues after a failed statement.
  void Executa(const QStringList& sqls) {
    for (const QString& s : sqls) ASSERT_GE(dm->dba.ExecSQL(s), 0) << qPrintable(s);
  }
  // The fixture note: seven items in two stock places, one of them with an
  // observation, quantities with fractions.
  void NotaFixa() {
    // The expected file of the two-page test was written for exactly these rows: another item,
    // quantity or total changes its lines or its page break.
    Executa({QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, VLRNOTA) "
                            "VALUES (1, 1, 900, '2024-01-01 00:00:00', 'P', 1234.56)")});
    // local goes to the product as its stock place, by which a template can group the items. A
    // null obs becomes SQL NULL.
    struct Item {
      int cod;
      const char* descr;
      const char* local;
      double qtd, vlr;
      const char* obs;
    };
    const Item itens[] = {{10, "PARAFUSO", "A1", 2.5, 10, nullptr}, {11, "PORCA", "A1", 0.25, 3.5, "ENTREGAR CEDO"},
                          {12, "ARRUELA", "A1", 1, 0.1, nullptr},   {20, "CABO", "B2", 3, 45.9, nullptr},
                          {21, "TOMADA", "B2", 2, 12, nullptr},     {22, "PLUG", "B2", 1, 7.25, nullptr},
                          {23, "FITA", "B2", 4, 2, nullptr}};
    int seq = 0;
    for (const Item& i : itens) {
      ++seq;
      // The three item texts are pasted between quotes, so they must contain no apostrophe. The
      // later arg calls fill the lowest place marker still left, so their order has to follow the
      // numbering %1 to %6. The unit price is the total over the quantity, 3.5 / 0.25 = 14 for
      // item 11, which means that no quantity may be zero.
      Executa({QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, LOCALIZACAO) VALUES (%1, '%2', '%3')")
                   .arg(i.cod)
                   .arg(QLatin1String(i.descr), QLatin1String(i.local)),
               QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, QTDENTREGUE, "
                              "VLRUNIT, VLRTOT, VLRDESC, VLRIPI, VLRSUBST, VLRCUS, OBSERVACAO) "
                              "VALUES (1, %1, 1, %2, 'R', %3, 0, %4, %5, 0, 0, 0, 0, %6)")
                   .arg(seq)
                   .arg(i.cod)
                   .arg(i.qtd)
                   .arg(i.vlr / i.qtd)
                   .arg(i.vlr)
                   .arg(i.obs ? QStringLiteral("'%1'").arg(QLatin1String(i.obs)) : QStringLiteral("NULL"))});
    }
  }
  // Loads the template and renders it into the e-mail document (the output
  // that keeps every page), sent to the suite's SMTP server.
  QStringList RenderizaPorEmail(const QString& arquivo, qint64 nuNota = 1) {
    // The settings are those of the e-mail module of dm, the same one the renderer sends through,
    // so they must be in place before ModeloToImpressao runs.
    TdmEmail& email = DmEmail(*dm);
    email.SMTP.ServidorSMTP = QStringLiteral("127.0.0.1");
    email.SMTP.PortaSMTP = servidor.Porta();
    email.SMTP.SegurancaSMTP = QStringLiteral("N");
    email.SMTP.TipoSMTP = QStringLiteral("N");
    QStringList linhas;
    // Loading comes first, since it fills linhas and binds the note; rendering then works on that
    // list. Number 0 loads a template without a note.
    imp->CarregarModelo(arquivo, linhas, -1, nuNota);
    // With an address set, the pages go to the e-mail document instead of a file or printer.
    imp->EmailEndereco = QStringLiteral("cliente@exemplo.com.br");
    imp->EmailRemetente = QStringLiteral("loja@exemplo.com.br");
    imp->ModeloToImpressao(linhas, false);
    // Cleared so that a later render on the same imp is not mailed as well.
    imp->EmailEndereco.clear();
    // The finished document is still in imp after sending, with all its pages in one list.
    return imp->DocumentoEmail;
  }
  // The pages of a rendered document whose first line starts with "PAG".
  static QList<QStringList> Paginas(const QStringList& documento) {
    // Page breaks leave no mark in the document, so the templates print a first line starting with
    // "PAG". No item text may start that way, or it would be taken for a new page.
    QList<QStringList> paginas;
    for (const QString& l : documento) {
      // The isEmpty test gives lines before the first header a page of their own, so that last()
      // always has an element.
      if (l.startsWith(QLatin1String("PAG")) || paginas.isEmpty()) paginas.append(QStringList());
      paginas.last().append(l);
    }
    return paginas;
  }
  // Each test has its own server, so the count of received messages starts at zero.
  ServidorSmtpTeste servidor;
  std::unique_ptr<PreenchedorTeste> preenchedor;
};

// ---- the variable store and line evaluation -------------------------------------------------

TEST_P(RenderTemplatePrinterE2E, VariaveisGuardamTextoSemCompilar) {
  // A value that would be code if it were pasted into an expression prints
  // as typed, by either way of setting it.
  const QString hostil = QStringLiteral("O'BRIEN' + BUSCATSIPAR('X') + '");
  // The quote after the O would end a text literal, and the rest would then be read as a
  // concatenation with a function call.
  imp->SetaVariavel(QStringLiteral("nomcli"), hostil);
  EXPECT_EQ(imp->AvaliaLinha(QStringLiteral("'Cliente: ' + nomcli")), QStringLiteral("Cliente: ") + hostil);
  // This value would even form a valid expression if it were pasted in: the quotes would close and
  // the plus would join two empty parts. The bar shows that nothing after it was swallowed.
  imp->DeclaraVariavel(QStringLiteral("nomcli"), QStringLiteral("'+'"));
  EXPECT_EQ(imp->AvaliaLinha(QStringLiteral("nomcli + '|'")), QStringLiteral("'+'|"));
}

TEST_P(RenderTemplatePrinterE2E, SoUltimaPaginaMascaraNomesInteiros) {
  // The names are separated by "#" and listed in mixed case, since the comparison must ignore
  // case.
  imp->ListaUltimaPagina = QStringLiteral("vlrnota#OBSNOTA#");
  imp->CaracterUltimaPagina = QLatin1Char('-');
  // With two pages in total, page 1 is not the last and masks the listed names, while page 2 shows
  // them.
  imp->Paginas = 2;
  struct Caso {
    int pagina;
    const char* nome;
    const char* esperado;
  };
  // The mask keeps the width of the value, five dashes for the five characters of "12,50", so the
  // columns do not move. Names shorter and longer than a listed one are tried to rule out a match
  // on part of a name.
  const Caso casos[] = {
      {1, "vlrnota", "-----"}, {1, "VLRNOTA", "-----"}, {1, "obsnota", "-----"},
      {1, "vlrnot", "12,50"},  // part of a listed name: not masked
      {1, "vlrnotas", "12,50"}, {2, "vlrnota", "12,50"},
  };
  for (const Caso& c : casos) {
    // The page is chosen before the value is set, the order a render follows. The checks run once
    // for each way of setting a variable, as both must mask.
    imp->PaginaAtual = c.pagina;
    imp->SetaVariavel(QLatin1String(c.nome), QStringLiteral("12,50"));
    EXPECT_EQ(imp->AvaliaLinha(QLatin1String(c.nome)), QLatin1String(c.esperado)) << c.nome << " " << c.pagina;
    imp->DeclaraVariavel(QLatin1String(c.nome), QStringLiteral("12,50"));
    EXPECT_EQ(imp->AvaliaLinha(QLatin1String(c.nome)), QLatin1String(c.esperado)) << c.nome << " " << c.pagina;
  }
}

TEST_P(RenderTemplatePrinterE2E, AvaliaLinha) {
  // These two are members of imp and not variables of the store, and they are put into a line in
  // place of [codbar] and &lindig.
  imp->TextoCodigoBarras = QStringLiteral("||| ||");
  imp->LinhaDigitavel = QStringLiteral("34191.79001");
  imp->SetaVariavel(QStringLiteral("nomcli"), QStringLiteral("ANA"));
  struct Caso {
    QString linha, esperado;
  };
  // The cases fall into two groups. A line that evaluates to text or a number prints its result;
  // any other prints as written, with only the bar code and its digits replaced, so &nomcli and
  // &nbsp; stay. The escape literal is split in two because E is a hexadecimal digit and would
  // otherwise be read as part of the \x1b code.
  const Caso casos[] = {
      {QStringLiteral("10/5"), QStringLiteral("2")},
      {QStringLiteral("7 + 1"), QStringLiteral("8")},
      {QStringLiteral("'Nome: ' + nomcli"), QStringLiteral("Nome: ANA")},
      {QStringLiteral("[codbar] &nomcli"), QStringLiteral("||| || &nomcli")},
      {QStringLiteral("Linha:&nbsp;&lindig"), QStringLiteral("Linha:&nbsp;34191.79001")},
      {QStringLiteral("\x1b" "E&lindig"), QStringLiteral("\x1b" "E34191.79001")},
      {QStringLiteral("NOTA FISCAL"), QStringLiteral("NOTA FISCAL")},   // not an expression
      {QStringLiteral("'a' = 'a'"), QStringLiteral("'a' = 'a'")},       // a logical result
      {QString(), QString()},
  };
  for (const Caso& c : casos) EXPECT_EQ(imp->AvaliaLinha(c.linha), c.esperado) << qPrintable(c.linha);
}

TEST_P(RenderTemplatePrinterE2E, LinhaQueNaoAvaliaVaiAoRastroComAMensagem) {
  // A faulty line does not stop the document: its own text is printed, and the reason is kept in
  // the trace.
  EXPECT_EQ(imp->AvaliaLinha(QStringLiteral("'Total: ' + naoexiste")), QStringLiteral("'Total: ' + naoexiste"));
  const QStringList& rastro = TfrmFuncoesImpressao::Rastro();
  ASSERT_FALSE(rastro.isEmpty());
  EXPECT_TRUE(rastro.last().contains(QLatin1String("'Total: ' + naoexiste"))) << qPrintable(rastro.last());
  // The full stop after the name is not part of the line, so this match can only come from the
  // evaluator's message.
  EXPECT_TRUE(rastro.last().contains(QLatin1String("naoexiste."))) << qPrintable(rastro.last());
}

// The list is filled up to the given count. One space stands for an empty line in plain text and
// "<BR>" does so in HTML, which is recognised from the lines already in the list.
TEST_P(RenderTemplatePrinterE2E, CompletaLinhas) {
  QStringList texto{QStringLiteral("A")};
  imp->CompletaLinhas(3, texto);
  EXPECT_EQ(texto, (QStringList{QStringLiteral("A"), QStringLiteral(" "), QStringLiteral(" ")}));
  QStringList html{QStringLiteral("<html><body>")};
  imp->CompletaLinhas(2, html);
  EXPECT_EQ(html.last(), QStringLiteral("<BR>"));
  QStringList vazia;
  imp->CompletaLinhas(1, vazia);
  EXPECT_EQ(vazia, QStringList{QStringLiteral(" ")});
  // A list already longer than the count is left alone and not cut.
  QStringList cheia{QStringLiteral("A"), QStringLiteral("B")};
  imp->CompletaLinhas(1, cheia);
  EXPECT_EQ(cheia.size(), 2);
}

TEST_P(RenderTemplatePrinterE2E, RegiaoEProjeto) {
  Executa({QStringLiteral("INSERT INTO TSIREG (CODREG, NOMEREG) VALUES (7, 'SUL')"),
           QStringLiteral("INSERT INTO TCSPRJ (CODPROJ, IDENTIFICACAO) VALUES (1020000, 'OBRA CENTRO')")});
  // The code is right-aligned in 9 places and the name padded to 20; the bars make the trailing
  // blanks visible.
  imp->VariaveisRegiao(7);
  EXPECT_EQ(imp->AvaliaLinha(QStringLiteral("codreg + '|' + regcli + '|'")),
            QStringLiteral("        7|SUL                 |"));
  // Region 0 means none. Running it after region 7 shows that the earlier name is replaced by
  // blanks and does not stay in the store.
  imp->VariaveisRegiao(0);
  EXPECT_EQ(imp->AvaliaLinha(QStringLiteral("codreg + '|' + regcli + '|'")),
            QStringLiteral("        0|                    |"));

  // The mask splits the seven digits of 1020000 into 1, 02 and 0000. The last group is all zeros
  // and is dropped, which leaves "1.02", padded to 15.
  dm->HierProjeto.Mascara = QStringLiteral("9.99.9999");
  dm->HierProjeto.Largura = 7;
  QString codigo, nome;
  imp->TextoProjeto(1020000, codigo, nome);
  EXPECT_EQ(codigo, QStringLiteral("1.02           "));
  EXPECT_EQ(nome, QStringLiteral("OBRA CENTRO").leftJustified(40));
  // Without a project both results still come back at full width, overwriting the texts of the
  // call before.
  imp->TextoProjeto(0, codigo, nome);
  EXPECT_EQ(codigo, QString(15, QLatin1Char(' ')));
  EXPECT_EQ(nome, QString(40, QLatin1Char(' ')));
}

TEST_P(RenderTemplatePrinterE2E, ConsultasDoRenderAbremNosDoisBancos) {
  // The queries are found by object name among the children of imp, so renaming one or giving it
  // another owner fails the assertion below.
  for (const char* nome : {"TGFITC", "TGFCLL", "queRateioNota", "queRenegOrigem", "queRenegDestino",
                           "queAgruControle", "TGFITEEXC", "queVerificaDav", "TSIREG", "queParametros",
                           "queDescrGrupo", "queDescrLocal", "queGradeProduto", "queProjeto"}) {
    auto* q = imp->findChild<db::Query*>(QLatin1String(nome));
    ASSERT_NE(q, nullptr) << nome;
    // The values need not match any row: opening only has to show that the database accepts the
    // SQL and the parameter types. CHAVE takes text, the others accept an integer.
    for (int i = 0; i < q->Params().Count(); ++i) {
      db::Param& p = q->Params()[i];
      if (p.Name == QLatin1String("CHAVE")) p.SetAsString(QStringLiteral("X"));
      else p.SetAsInteger(1);
    }
    // MensagemDe returns an empty text when nothing is thrown, so a failure shows the database's
    // own message.
    EXPECT_EQ(dvtest::MensagemDe([&] { q->Open(); }), QString()) << nome;
    q->Close();
  }
}

TEST_P(RenderTemplatePrinterE2E, ImpressaoEmAndamentoERecusada) {
  const QString arquivo = Modelo(QStringLiteral("simples.txt"), {QStringLiteral("*** NORUX ***"),
                                                                 QStringLiteral("Cliente: &nomcli")});
  QStringList linhas;
  imp->CarregarModelo(arquivo, linhas, -1, 0);
  QString aninhada;
  // The filler's LigaDados is called inside the render, so the nested call meets a print that has
  // not finished.
  preenchedor->aoLigar = [&] {
    // The nested attempt gets its own copy of the template, so the list of the outer render is not
    // touched.
    QStringList outras = linhas;
    aninhada = dvtest::MensagemDe([&] { imp->ModeloToImpressao(outras, false); });
    // Ends the outer render by an exception, which prepares the second half: the mark of a running
    // print has to be taken back on this path too.
    throw Exception(QStringLiteral("parada do teste"));
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->ModeloToImpressao(linhas, false); }), QStringLiteral("parada do teste"));
  EXPECT_EQ(aninhada, QStringLiteral("Impressão em andamento."));
  // The refusal holds only while a render runs.
  preenchedor->aoLigar = [] { throw Exception(QStringLiteral("segunda")); };
  // If the first print had left its mark behind, the message here would be the refusal and the
  // hook would never run.
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->ModeloToImpressao(linhas, false); }), QStringLiteral("segunda"));
}

// ---- whole documents -------------------------------------------------------------------------

TEST_P(RenderTemplatePrinterE2E, NotaDeDuasPaginasConfereComOArquivoEsperado) {
  NotaFixa();
  const QString fixtures = (dvtest::PastaFixtures() + QStringLiteral("/print"));
  // Set before the template is loaded: loading must keep variables that the caller has already
  // filled.
  imp->SetaVariavel(QStringLiteral("nomcli"), QStringLiteral("JOSE DA SILVA"));
  const QStringList documento = RenderizaPorEmail(fixtures + QStringLiteral("/pedido_modelo.txt"));
  // split leaves an empty piece after the final line end, one entry more than the document has
  // lines.
  QStringList esperado =
      LeArquivo1252(fixtures + QStringLiteral("/pedido_esperado.txt")).split(QStringLiteral("\r\n"));
  esperado.removeLast();  // after the last line end
  EXPECT_EQ(imp->Paginas, 2);
  // A fatal check, because the loop below reads both lists with the same index.
  ASSERT_EQ(documento.size(), esperado.size()) << qPrintable(documento.join(QLatin1Char('\n')));
  for (qsizetype i = 0; i < documento.size(); ++i)
    EXPECT_EQ(documento[i].toStdString(), esperado[i].toStdString()) << "line " << i + 1;
  // Two pages but one message: the document is sent once, after its last page.
  ASSERT_EQ(servidor.Mensagens().size(), 1);
  EXPECT_TRUE(servidor.Mensagens().first().dados.contains("PARAFUSO"));
}

TEST_P(RenderTemplatePrinterE2E, PaginaEmArquivoComTresCopiasEValorComoDigitado) {
  // The copies are asked for on the template's first line, which is itself not printed.
  const QString arquivo = Modelo(QStringLiteral("copias.txt"), {QStringLiteral("*** NORUX *** COPIAS=3"),
                                                                QStringLiteral("Cliente: &nomcli"),
                                                                QStringLiteral("FIM")});
  const QString hostil = QStringLiteral("O'BRIEN' + BUSCATSIPAR('X') + '");
  imp->SetaVariavel(QStringLiteral("nomcli"), hostil);
  QStringList linhas;
  imp->CarregarModelo(arquivo, linhas, -1, 0);
  // No e-mail address is set in this test, so the pages go to the file named here.
  imp->Destino = pasta.filePath(QStringLiteral("saida.txt"));
  imp->ModeloToImpressao(linhas, false);
  // Each copy is the complete page, one after the other in the same file, with every line closed
  // by CR LF, the last one included.
  const QString pagina = QStringLiteral("Cliente: ") + hostil + QStringLiteral("\r\nFIM\r\n");
  EXPECT_EQ(LeArquivo1252(imp->Destino), pagina + pagina + pagina);
}

TEST_P(RenderTemplatePrinterE2E, FlexivelPorQuantidadeEItemMaiorQueAPagina) {
  // Line budget 4: an item of six lines prints alone on a page of its own,
  // the next item moves on, and a quantity below one still prints once.
  Executa({QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, VLRNOTA) "
                          "VALUES (2, 1, 900, '2024-01-01 00:00:00', 'P', 0)")});
  // Under POR QTD an item prints one line per unit, so 1, 6, 0.4 and 2 give 1, 6, 1 and 2 lines.
  const struct {
    int cod;
    double qtd;
  } itens[] = {{1, 1}, {2, 6}, {3, 0.4}, {4, 2}};
  // The product code also serves as sequence and description, which ties each printed "P" line to
  // its item.
  for (const auto& i : itens)
    Executa({QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (%1, 'P%1')").arg(i.cod),
             QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRTOT) "
                            "VALUES (2, %1, 1, %1, 'R', %2, 1)")
                 .arg(i.cod)
                 .arg(i.qtd)});
  const QString arquivo = Modelo(QStringLiteral("flexivel.txt"), {QStringLiteral("*** NORUX *** FLEXIVEL"),
                                                                  QStringLiteral("PAG &pagatu DE &nropag &ultpag"),
                                                                  QStringLiteral("*** INICIO ITENS *** POR QTD ITEMAXBR=09"),
                                                                  QStringLiteral("&despro01"),
                                                                  QStringLiteral("*** FIM ITENS ***    4"),
                                                                  QStringLiteral("    DESPREZARLINHABRANCO")});
  const QList<QStringList> paginas = Paginas(RenderizaPorEmail(arquivo, 2));
  // Puts the page header in front of the item lines, so that whole pages can be compared, blank
  // filling included.
  auto pag = [](const char* cab, QStringList linhas) {
    linhas.prepend(QLatin1String(cab));
    return linhas;
  };
  auto p = [](int cod) { return QStringLiteral("P%1").arg(cod).leftJustified(20); };
  ASSERT_EQ(paginas.size(), 3);
  // A page header shows the page count known when the page began.
  EXPECT_EQ(paginas[0], pag("PAG   1 DE   1 S", {p(1), QStringLiteral(" "), QStringLiteral(" ")}));
  // The page passes its limit because an item is never divided: six lines fit on no page, so it
  // gets one to itself instead of moving on forever.
  EXPECT_EQ(paginas[1], pag("PAG   2 DE   2 S", {p(2), p(2), p(2), p(2), p(2), p(2)}));
  // Together with its header this page comes to exactly four lines. Page 1 had two free lines
  // left, too few for item 2, and was filled with blanks.
  EXPECT_EQ(paginas[2], pag("PAG   3 DE   3 S", {p(3), p(4), p(4)}));
  EXPECT_EQ(imp->Paginas, 3);
}

TEST_P(RenderTemplatePrinterE2E, ServicoQueNaoCabeNaUltimaPaginaGanhaOutra) {
  Executa({QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, VLRNOTA) "
                          "VALUES (3, 1, 900, '2024-01-01 00:00:00', 'P', 0)")});
  // Three services against a limit of 3, which the header line shares, leave room for two per
  // page; the third forces a second page.
  for (int s = 1; s <= 3; ++s)
    Executa({QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (%1, 'SERV%1')").arg(s),
             QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRTOT) "
                            "VALUES (3, %1, 1, %1, 'S', 1, 10)")
                 .arg(s)});
  const QString arquivo = Modelo(QStringLiteral("servicos.txt"), {QStringLiteral("*** NORUX ***"),
                                                                  QStringLiteral("PAG &pagatu DE &nropag"),
                                                                  QStringLiteral("*** INICIO SERVICOS ***"),
                                                                  QStringLiteral("&despro01"),
                                                                  QStringLiteral("*** FIM SERVICOS ***    3"),
                                                                  QStringLiteral("TOTAL &svtot")});
  const QList<QStringList> paginas = Paginas(RenderizaPorEmail(arquivo, 3));
  ASSERT_EQ(paginas.size(), 2);
  // Only the first lines of each page are compared, as the test is about where the third service
  // goes and not about the filling or the total line. Page 1 says "DE 1" because the second page
  // was not yet known when it began.
  EXPECT_EQ(paginas[0].mid(0, 3), (QStringList{QStringLiteral("PAG   1 DE   1"), QStringLiteral("SERV1").leftJustified(20),
                                               QStringLiteral("SERV2").leftJustified(20)}));
  EXPECT_EQ(paginas[1].mid(0, 2),
            (QStringList{QStringLiteral("PAG   2 DE   2"), QStringLiteral("SERV3").leftJustified(20)}));
}

TEST_P(RenderTemplatePrinterE2E, PaginaHtmlEscapaOsValores) {
  // The template has its own tags and a variable on the same line, to show that only the value is
  // escaped and the markup stays.
  const QString arquivo = Modelo(QStringLiteral("pagina.htm"), {QStringLiteral("*** NORUX ***"),
                                                                QStringLiteral("<HTML><BODY>"),
                                                                QStringLiteral("<b>Cliente:</b> &nomcli"),
                                                                QStringLiteral("*** INICIO ITENS *** ITEMAXBR=02"),
                                                                QStringLiteral("&despro01"),
                                                                QStringLiteral("*** FIM ITENS ***"),
                                                                QStringLiteral("</BODY></HTML>")});
  imp->SetaVariavel(QStringLiteral("nomcli"), QStringLiteral("<script>x()</script> A&B"));
  // Note 0 brings no items, so both lines of the item section are filling.
  const QStringList documento = RenderizaPorEmail(arquivo, 0);
  // The item rows of an HTML page are filled up to ITEMAXBR with "<BR>".
  EXPECT_EQ(documento, (QStringList{QStringLiteral("<HTML><BODY>"),
                                    QStringLiteral("<b>Cliente:</b> &lt;script&gt;x()&lt;/script&gt; A&amp;B"),
                                    QStringLiteral("<BR>"), QStringLiteral("<BR>"), QStringLiteral("</BODY></HTML>")}))
      << qPrintable(documento.join(QLatin1Char('\n')));
  // Outside HTML pages the value prints as it is.
  EXPECT_EQ(imp->AvaliaLinha(QStringLiteral("nomcli")), QStringLiteral("<script>x()</script> A&B"));
}

TEST_P(RenderTemplatePrinterE2E, PosicionalAbaixoDeUmVaiParaLinhaEColunaUmEFonteTerminal) {
  const QString arquivo = Modelo(QStringLiteral("posicional.txt"), {QStringLiteral("*** NORUX ***"),
                                                                    QStringLiteral("<fonte=terminal>"),
                                                                    QStringLiteral("*** INICIO POSICIONAL ***"),
                                                                    QStringLiteral(" 00 000 X"),
                                                                    QStringLiteral(" 02 003 Y"),
                                                                    QStringLiteral("*** FIM POSICIONAL ***"),
                                                                    QStringLiteral("ABCDEF")});
  const QStringList documento = RenderizaPorEmail(arquivo, 0);
  EXPECT_EQ(documento, (QStringList{QStringLiteral("XABCDEF"), QStringLiteral("  Y")}));
  // The terminal-font line is not printed and switches the terminal font on.
  EXPECT_TRUE(imp->FonteTerminal);
}

TEST_P(RenderTemplatePrinterE2E, GradeDeTamanhosDoItemAgrupado) {
  // Two rows of the same product that differ only in CONTROLE; AGRUPA=C brings them together in
  // one grid.
  Executa({QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, VLRNOTA) "
                          "VALUES (4, 1, 900, '2024-01-01 00:00:00', 'P', 0)"),
           QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CONTROLE, USOPROD, QTDNEG, VLRUNIT, "
                          "VLRTOT) VALUES (4, 1, 1, 5, 'P', 'R', 2, 10, 20)"),
           QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CONTROLE, USOPROD, QTDNEG, VLRUNIT, "
                          "VLRTOT) VALUES (4, 2, 1, 5, 'GG', 'R', 1, 10, 10)")});
  // The options are stored one per line, so the list is passed as a parameter instead of being
  // written into the statement.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, TIPCONTEST, TITCONTEST, LISCONTEST) "
                                 "VALUES (5, 'CAMISA', 'S', 'TAMANHO', :L)"),
                  {{QStringLiteral("L"), {QStringLiteral("P\r\nM\r\nGG"), db::FieldType::String}}});
  const QString arquivo = Modelo(QStringLiteral("grade.txt"), {QStringLiteral("*** NORUX *** AGRUPA=C"),
                                                               QStringLiteral("*** INICIO ITENS ***"),
                                                               QStringLiteral("&vtitcont01 |"),
                                                               QStringLiteral("&vqtdcont01 |"),
                                                               QStringLiteral("*** FIM ITENS ***")});
  const QStringList documento = RenderizaPorEmail(arquivo, 4);
  // Each option takes a cell of four characters, and the ten possible cells give the width of 40
  // before the bar.
  const QString titulos = QStringLiteral("  P   M  GG ").leftJustified(40) + QStringLiteral(" |");
  ASSERT_EQ(documento.size(), 4) << qPrintable(documento.join(QLatin1Char('\n')));
  EXPECT_EQ(documento[0], titulos);
  // The quantities of the product's batches, under their titles.
  EXPECT_EQ(documento[1].left(4), QStringLiteral("  2 ")) << qPrintable(documento[1]);
  // GG is the third option, so its cell starts at 2 x 4 = 8. Its quantity must appear there
  // although M, the option before it, was not sold.
  EXPECT_EQ(documento[1].mid(8, 4), QStringLiteral("  1 ")) << qPrintable(documento[1]);
  // The block of two lines prints twice, and the grid shows the totals of the group both times,
  // not those of a single row.
  EXPECT_EQ(documento[3], documento[1]);

  // More than ten options stop the render.
  QString onze;
  // One option more than the grid has cells. A plain line feed separates them here, where the
  // first list used CR LF, so both forms are read.
  for (int i = 1; i <= 11; ++i) onze += QStringLiteral("T%1\n").arg(i);
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFPRO SET LISCONTEST = :L WHERE CODPROD = 5"),
                  {{QStringLiteral("L"), {onze, db::FieldType::String}}});
  // The message names the grid by the product's TITCONTEST, so the user can tell which list is too
  // long.
  EXPECT_EQ(dvtest::MensagemDe([&] { RenderizaPorEmail(arquivo, 4); }),
            QStringLiteral("Agrupamento de TAMANHO preparado para no máximo 10 opções."));
}

TEST_P(RenderTemplatePrinterE2E, ItensExcluidosDaPreVendaDepoisDosItens) {
  // This note needs an operation of its own, with BASENUMERACAO 'A', and its DHTIPOPER repeats the
  // DHALTER of that row down to the minute. The removed item is in TGFITE_EXC alone, so it can
  // only come from the query for excluded items.
  Executa({QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, BASENUMERACAO) "
                          "VALUES (901, '2024-02-01 10:30:00', 'P', 'A')"),
           QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, VLRNOTA) "
                          "VALUES (5, 1, 901, '2024-02-01 10:30:00', 'P', 0)"),
           QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (1, 'VENDIDO')"),
           QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (2, 'RETIRADO')"),
           QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRTOT) "
                          "VALUES (5, 1, 1, 1, 'R', 1, 1)"),
           QStringLiteral("INSERT INTO TGFITE_EXC (NUNOTA, SEQUENCIA, CODPROD, USOPROD, QTDNEG, VLRTOT) "
                          "VALUES (5, 2, 2, 'R', 1, 1)")});
  const QString arquivo = Modelo(QStringLiteral("dav.txt"), {QStringLiteral("*** NORUX ***"),
                                                             QStringLiteral("*** INICIO ITENS ***"),
                                                             QStringLiteral("&despro01"),
                                                             QStringLiteral("*** FIM ITENS ***")});
  // The removed item follows the sold one and uses the same lines of the template; no section of
  // its own is needed.
  EXPECT_EQ(RenderizaPorEmail(arquivo, 5), (QStringList{QStringLiteral("VENDIDO").leftJustified(20),
                                                        QStringLiteral("RETIRADO").leftJustified(20)}));
  // The expedition prints leave them out.
  imp->PulaItensExcluidos = true;
  EXPECT_EQ(RenderizaPorEmail(arquivo, 5), QStringList{QStringLiteral("VENDIDO").leftJustified(20)});
}

TEST_P(RenderTemplatePrinterE2E, RateioDaNotaERenegociacaoComSomas) {
  // NUFIN holds the note number when ORIGEM is 'E'. The 'F' row has the same number but another
  // origin; if it were picked up, a third line would replace one of the blanks expected below.
  Executa({QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, VLRNOTA) "
                          "VALUES (6, 1, 900, '2024-01-01 00:00:00', 'P', 100)"),
           QStringLiteral("INSERT INTO TGFNAT (CODNAT, DESCRNAT) VALUES (10, 'VENDAS')"),
           QStringLiteral("INSERT INTO TGFNAT (CODNAT, DESCRNAT) VALUES (20, 'FRETES')"),
           QStringLiteral("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, PERCRATEIO) VALUES ('E', 6, 10, 60)"),
           QStringLiteral("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, PERCRATEIO) VALUES ('E', 6, 20, 40)"),
           QStringLiteral("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, PERCRATEIO) VALUES ('F', 6, 30, 100)"),
           QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (1, 'CLIENTE')")});
  // The two titles share renegotiation 77. Their sums are 100.10 + 50.05 = 150.15, interest 2 x
  // 1.50 = 3.00 and fine 2 x 0.25 = 0.50.
  for (int t = 1; t <= 2; ++t)
    Executa({QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, CODPARC, DTNEG, DTVENC, VLRDESDOB, "
                            "VLRJURO, VLRMULTA, VLRDESC, VLRBAIXA, NURENEG, DHMOV) VALUES (%1, 1, 0, 0, 1, '2024-01-01', "
                            "'2024-02-0%1', %2, 1.5, 0.25, 0, 0, 77, '2024-01-01 00:00:00')")
                 .arg(t)
                 .arg(t == 1 ? QStringLiteral("100.10") : QStringLiteral("50.05"))});
  db::Query& origem = *imp->queRenegOrigem;
  // The test opens this query itself, with the number in both signs, before the render: the
  // section prints the rows of the open query.
  origem.ParamByName(QStringLiteral("NURENEG1")).SetAsInteger(77);
  origem.ParamByName(QStringLiteral("NURENEG2")).SetAsInteger(-77);
  origem.Open();
  const QString arquivo = Modelo(QStringLiteral("outras.txt"), {QStringLiteral("*** NORUX ***"),
                                                                QStringLiteral("*** INICIO RATEIO ***"),
                                                                QStringLiteral("&ratnat"),
                                                                QStringLiteral("*** FIM RATEIO ***    4"),
                                                                QStringLiteral("*** INICIO RENEG ORIGEM ***"),
                                                                QStringLiteral("&rennuf"),
                                                                QStringLiteral("*** FIM RENEG ORIGEM ***x"),
                                                                QStringLiteral("&totvlrven &totjuro &totmulta")});
  EXPECT_EQ(RenderizaPorEmail(arquivo, 6),
            (QStringList{QStringLiteral("VENDAS"), QStringLiteral("FRETES"), QStringLiteral(" "), QStringLiteral(" "),
                         QStringLiteral("O1"), QStringLiteral("O2"),
                         QStringLiteral("        150,15           3,00           0,50")}));
}

TEST_P(RenderTemplatePrinterE2E, FlexivelLevaOCabecalhoDoGrupoComOItem) {
  Executa({QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, VLRNOTA) "
                          "VALUES (7, 1, 900, '2024-01-01 00:00:00', 'P', 0)"),
           QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, LOCALIZACAO) VALUES (1, 'X', 'A1')"),
           QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, LOCALIZACAO) VALUES (2, 'Y', 'B2')"),
           QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRTOT) "
                          "VALUES (7, 1, 1, 1, 'R', 1, 1)"),
           QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRTOT) "
                          "VALUES (7, 2, 1, 2, 'R', 1, 1)")});
  // With a limit of 3, the page header, a group header and one item fill a page. The second group
  // must start on page 2 with its header; a header left alone at the foot of page 1 would be the
  // error.
  const QString arquivo = Modelo(QStringLiteral("grupo.txt"), {QStringLiteral("*** NORUX *** FLEXIVEL ORDEM=2"),
                                                               QStringLiteral("PAG &pagatu"),
                                                               QStringLiteral("*** INICIO CAB GRUPO ***"),
                                                               QStringLiteral("LOC &vloc01"),
                                                               QStringLiteral("*** FIM CAB GRUPO ***"),
                                                               QStringLiteral("*** INICIO ITENS ***"),
                                                               QStringLiteral("&despro01"),
                                                               QStringLiteral("*** FIM ITENS ***    3")});
  const QList<QStringList> paginas = Paginas(RenderizaPorEmail(arquivo, 7));
  ASSERT_EQ(paginas.size(), 2);
  // The place is padded to 15 characters, which with "LOC " makes the 19 expected here.
  EXPECT_EQ(paginas[0], (QStringList{QStringLiteral("PAG   1"), QStringLiteral("LOC A1").leftJustified(19),
                                     QStringLiteral("X").leftJustified(20)}));
  EXPECT_EQ(paginas[1], (QStringList{QStringLiteral("PAG   2"), QStringLiteral("LOC B2").leftJustified(19),
                                     QStringLiteral("Y").leftJustified(20)}));
}

DV_DB_TEST_SUITE(RenderTemplatePrinterE2E);
