// The HTML print form and "Lista Email".
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QPrinter>
#include <QTextBrowser>

#include "base/componentes/TovEdit.h"
#include "base/componentes/TovGrade.h"
#include "platform/db/Field.h"
#include "platform/os/Codec.h"
#include "base/servicos/IDmImpressora.h"
#include "print/frmHTML.h"
#include "print/saidaHTML.h"
#include "print/frmListaEmail.h"
#include "tests/print/ImpressaoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace {
// Whether the action is refused (a silent abort included).
bool FmRecusado(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

// A picture of the window, through the tests' shared helper (DV_SCREENSHOT_DIR).
void FmSalvaTela(QWidget& w, const char* nome) { dvtest::Foto(w, nome); }
}  // namespace

// ---- the HTML print form -------------------------------------------------------------

class HtmlTemplatePrinterE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    script.script.shown.clear();  // what the module's creation showed
  }
  // An HTML page as the output step writes it (Windows-1252, CR LF), with a
  // partner value already escaped and a script that must never run.
  QString Pagina(const QString& nome, const QString& extra = QString()) {
    return Modelo(nome, {QStringLiteral("<HTML><BODY>"),
                         QStringLiteral("<H3>Pedido 123</H3>"),
                         QStringLiteral("<P>Cliente: O&#39;BRIEN&#39; + BUSCATSIPAR(&#39;X&#39;) + &#39; &lt;b&gt;</P>"),
                         QStringLiteral("<P>Endereço: Rua São João, 10</P>"),
                         QStringLiteral("<SCRIPT>document.write('EXECUTOU');</SCRIPT>") + extra,
                         QStringLiteral("</BODY></HTML>")});
  }
  // The form sends what it prints to a PDF file.
  QString DesviaParaPdf(TfrmHTML& f, const QString& nome) {
    const QString pdf = pasta.filePath(nome);
    f.PreparaImpressora = [pdf](QPrinter& p) {
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(pdf);
    };
    return pdf;
  }
  static QByteArray Conteudo(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_P(HtmlTemplatePrinterE2E, AtrasoDeEspera) {
  const std::pair<qint64, int> casos[] = {{0, 200}, {150, 150}, {60000, 60000}, {60001, 60000}, {900000, 60000}};
  for (const auto& [parametro, atraso] : casos) EXPECT_EQ(TfrmHTML::AtrasoDoParametro(parametro), atraso) << parametro;
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('IMPHTMLDELAY', 0, 'I', 70000)"));
  TfrmHTML f(*dm);
  EXPECT_EQ(f.Atraso, 60000);
  // Without the parameter the form waits 200 ms (and never for a page that
  // was not asked for).
  Db().ExecSQL(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'IMPHTMLDELAY'"));
  TfrmHTML g(*dm);
  ASSERT_EQ(g.Atraso, 200);
  QElapsedTimer relogio;
  relogio.start();
  g.Wait();
  EXPECT_GE(relogio.elapsed(), 195);
}

TEST_P(HtmlTemplatePrinterE2E, PaginaImpressaEmPdfSemScript) {
  TfrmHTML f(*dm);
  f.Atraso = 0;
  const QString pdf = DesviaParaPdf(f, QStringLiteral("nota.pdf"));
  f.Print(Pagina(QStringLiteral("notahtml1.html")), 2, true);  // direct: no dialog
  EXPECT_TRUE(script.script.shown.empty());
  const QString texto = f.WebBrowser->toPlainText();
  EXPECT_TRUE(texto.contains(QStringLiteral("Cliente: O'BRIEN' + BUSCATSIPAR('X') + ' <b>"))) << texto.toStdString();
  EXPECT_TRUE(texto.contains(QStringLiteral("Rua São João")));
  EXPECT_FALSE(texto.contains(QStringLiteral("EXECUTOU")));
  EXPECT_TRUE(Conteudo(pdf).startsWith("%PDF"));
}

TEST_P(HtmlTemplatePrinterE2E, ImpressaoComEscolhaOuPaginaQueSeImprime) {
  TfrmHTML f(*dm);
  f.Atraso = 0;
  // Printing through the printer choice: cancelled, nothing printed.
  const QString pdf = DesviaParaPdf(f, QStringLiteral("escolha.pdf"));
  script.script.Push(ui::mrCancel);
  f.Print(Pagina(QStringLiteral("notahtml2.html")), 1, false);
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().kind, QStringLiteral("ChoosePrinter"));
  EXPECT_FALSE(QFile::exists(pdf));
  // Chosen: printed.
  script.script.Push(ui::mrOk, QStringLiteral("Laser"));
  f.Print(Pagina(QStringLiteral("notahtml2.html")), 1, false);
  EXPECT_TRUE(Conteudo(pdf).startsWith("%PDF"));

  // A page that asks to be printed whole prints without any dialog.
  script.script.shown.clear();
  const QString todo = DesviaParaPdf(f, QStringLiteral("todo.pdf"));
  f.Print(Pagina(QStringLiteral("notahtml3.html"), QStringLiteral("<SCRIPT>PRINTALL();</SCRIPT>")), 2, false);
  EXPECT_TRUE(script.script.shown.empty());
  EXPECT_TRUE(Conteudo(todo).startsWith("%PDF"));
  QFile::remove(todo);
  f.PrintAll(Pagina(QStringLiteral("notahtml4.html")), 4);
  EXPECT_TRUE(script.script.shown.empty());
  EXPECT_TRUE(Conteudo(todo).startsWith("%PDF"));
  EXPECT_FALSE(f.ImpressaoDireta);  // PrintAll leaves the direct flag as it was
}

TEST_P(HtmlTemplatePrinterE2E, ArquivoSemPaginaEVisualizacao) {
  TfrmHTML f(*dm);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.Print(pasta.filePath(QStringLiteral("falta.html")), 2, true); }),
            QStringLiteral("Não conseguimos abrir o navegador."));
  // The view shows the page (and plain text files as they are).
  f.Show(Pagina(QStringLiteral("notahtml5.html")));
  EXPECT_TRUE(f.isVisible());
  EXPECT_TRUE(f.WebBrowser->toPlainText().contains(QStringLiteral("Pedido 123")));
  f.resize(640, 360);
  FmSalvaTela(f, "frmHTML.png");
  f.Show(Modelo(QStringLiteral("nota.txt"), {QStringLiteral("<b>texto</b>")}));
  EXPECT_EQ(f.WebBrowser->toPlainText().trimmed(), QStringLiteral("<b>texto</b>"));
}

TEST_P(HtmlTemplatePrinterE2E, PaginaDoModeloParaLpt1ImpressaPeloFormulario) {
  // At program start the printer's HTML output is this form.
  RegistraImpressaoModelos();
  TfrmHTML& f = TfrmHTML::Instancia();
  const QString pdf = DesviaParaPdf(f, QStringLiteral("lpt1.pdf"));
  imp->PastaTrabalho = pasta.path();
  imp->ImprimeDireto = true;
  imp->LinhasPagina = QStringList{QStringLiteral("<HTML><BODY>"),
                                  QStringLiteral("<P>Cliente: O&#39;BRIEN&#39; + BUSCATSIPAR(&#39;X&#39;) + &#39;</P>"),
                                  QStringLiteral("</BODY></HTML>")};
  imp->Imprime(QStringLiteral("lpt1:"), false);
  const QStringList paginas = QDir(pasta.path()).entryList({QStringLiteral("notahtml*.html")});
  ASSERT_EQ(paginas.size(), 1);
  EXPECT_TRUE(Conteudo(pasta.filePath(paginas.first())).contains("O&#39;BRIEN&#39; + BUSCATSIPAR(&#39;X&#39;)"));
  EXPECT_EQ(f.Arquivo, pasta.filePath(paginas.first()));
  EXPECT_TRUE(f.WebBrowser->toPlainText().contains(QStringLiteral("Cliente: O'BRIEN' + BUSCATSIPAR('X') + '")));
  EXPECT_TRUE(Conteudo(pdf).startsWith("%PDF"));
  delete &f;
  DefineFabricaSaidaHTML({});
  InstalaDmImpressora(nullptr);
}

// ---- "Lista Email" -------------------------------------------------------------------

class ListaEmailTemplatePrinterE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, EMAIL) VALUES (50, 'Sem Email Ltda', NULL)"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, EMAIL) VALUES (51, 'Com Email Ltda', 'compras@cliente.com.br')"));
    const char* const contatos[] = {
        "(50, 1, 'Ana', 'ana@cliente.com.br', 'S')", "(50, 2, 'Bia', ' bia@cliente.com.br ', 'S')",
        "(50, 3, 'Caio', 'caio@cliente.com.br', 'N')", "(50, 4, 'Dora', NULL, 'S')",
        "(51, 1, 'Ana', 'ana@cliente.com.br', 'S')",  // same name and e-mail at another partner
    };
    for (const char* c : contatos)
      Db().ExecSQL(QStringLiteral("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, EMAIL, ATIVO) VALUES ") +
                   QLatin1String(c));
    dm->CodUsuLogado = 5;
  }
  std::unique_ptr<TfrmListaEmail> Abre(const char* direitos, qint64 codParc) {
    dm->ListaAcessos = {QStringLiteral("TFRMFICHAPARCEIRO=") + QLatin1String(direitos)};
    auto f = std::make_unique<TfrmListaEmail>(*dm, *imp);
    f->AbreParceiro(codParc);
    return f;
  }
  static void Escolhe(TfrmListaEmail& f, std::initializer_list<int> linhas) {
    QItemSelectionModel* s = f.griContato->selectionModel();
    s->clearSelection();
    for (int l : linhas)
      s->select(f.griContato->model()->index(l, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  QString EmailParceiro(int codParc) {
    return Db().SelectValue(QStringLiteral("SELECT EMAIL FROM TGFPAR WHERE CODPARC = %1").arg(codParc)).toString();
  }
  int Contatos(int codParc) {
    return Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCTT WHERE CODPARC = %1").arg(codParc)).toInt();
  }
};

TEST_P(ListaEmailTemplatePrinterE2E, ListaEscolhida) {
  auto f = Abre("1", 50);
  EXPECT_EQ(f->windowTitle(), QStringLiteral("Lista Email"));
  ASSERT_EQ(f->queContato->RecordCount(), 3);  // the active contacts only
  Escolhe(*f, {0, 1, 2});
  // No partner e-mail: the list begins with ";"; the contact without e-mail
  // adds nothing.
  EXPECT_EQ(f->ListaEscolhida(), QStringLiteral(";ana@cliente.com.br;bia@cliente.com.br"));
  f->resize(560, 420);
  FmSalvaTela(*f, "frmListaEmail.png");
  f->btnOKClick();
  EXPECT_EQ(imp->ListaEmail, QStringLiteral(";ana@cliente.com.br;bia@cliente.com.br"));
  EXPECT_EQ(f->result(), QDialog::Accepted);

  auto g = Abre("1", 51);
  Escolhe(*g, {0});
  EXPECT_EQ(g->ListaEscolhida(), QStringLiteral("compras@cliente.com.br;ana@cliente.com.br"));
  Escolhe(*g, {});
  EXPECT_EQ(g->ListaEscolhida(), QStringLiteral("compras@cliente.com.br"));
}

TEST_P(ListaEmailTemplatePrinterE2E, EdicaoDeEmailPeloDireitoDeAlterar) {
  struct Caso {
    const char* direitos;
    bool grava;
  };
  const Caso casos[] = {{"110111", true}, {"101111", false}, {"0000000", false}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.direitos);
    Db().ExecSQL(QStringLiteral("UPDATE TGFPAR SET EMAIL = NULL WHERE CODPARC = 50"));
    auto f = Abre(c.direitos, 50);
    EXPECT_EQ(f->ediEmail->isReadOnly(), !c.grava);
    f->ediEmailClick();
    EXPECT_EQ(f->queParceiro->State() == db::DataSetState::Edit, c.grava);
    if (c.grava) f->queParceiro->FieldByName(QStringLiteral("EMAIL")).SetAsString(QStringLiteral("  Novo@Cliente.com.BR "));
    EXPECT_EQ(FmRecusado([&] { f->queContato->Edit(); }), !c.grava);
    Escolhe(*f, {0});
    f->btnOKClick();
    // Choosing works either way; only the right writes, trimmed and in lower case.
    EXPECT_EQ(EmailParceiro(50), c.grava ? QStringLiteral("novo@cliente.com.br") : QString());
    EXPECT_TRUE(imp->ListaEmail.endsWith(QStringLiteral(";ana@cliente.com.br")));
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

TEST_P(ListaEmailTemplatePrinterE2E, EmailInvalidoNaoGrava) {
  auto f = Abre("1", 50);
  f->ediEmailClick();
  f->queParceiro->FieldByName(QStringLiteral("EMAIL")).SetAsString(QStringLiteral("sem arroba"));
  EXPECT_FALSE(dvtest::MensagemDe([&] { f->btnOKClick(); }).isEmpty());
  EXPECT_NE(f->result(), QDialog::Accepted);
  EXPECT_TRUE(EmailParceiro(50).isEmpty());
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(ListaEmailTemplatePrinterE2E, ExclusaoDeContatoPeloDireitoDeExcluir) {
  struct Caso {
    const char* direitos;
    bool exclui;
  };
  const Caso casos[] = {{"101111", true}, {"110111", false}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.direitos);
    auto f = Abre(c.direitos, 50);
    const int antes = Contatos(50);
    Escolhe(*f, {0});  // Ana of partner 50
    script.script.Push(ui::mrYes);
    f->ExcluiContatos();
    EXPECT_EQ(FmRecusado([&] { f->queContato->Delete(); }), !c.exclui);
    f->btnOKClick();
    EXPECT_EQ(Contatos(50), c.exclui ? antes - 2 : antes);
    EXPECT_EQ(Contatos(51), 1);  // the same contact at another partner stays
    script.script.answers.clear();
  }
}

DV_DB_TEST_SUITE(HtmlTemplatePrinterE2E);
DV_DB_TEST_SUITE(ListaEmailTemplatePrinterE2E);
