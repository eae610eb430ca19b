// Output of rendered pages: destinations, copies, terminal bytes, HTML pages,
// bar-code pictures, the note-number guard and the print log, e-mail, the
// e-mail recipient of a note, the boleto model of an account and the printer
// list.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QTimer>

#include "base/dmEmail.h"
#include "base/forms/frmMsg_F12.h"
#include "base/forms/frmPrn.h"
#include "base/rotinas.h"
#include "platform/os/SettingsStore.h"
#include "print/codigoBarras.h"
#include "print/dmImpressoraImpressao.h"
#include "print/saidaHTML.h"
#include "tests/base/email_servidorSmtp.h"
#include "tests/print/ImpressaoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/LeitorBarras.h"
#include "tests/support/Modal.h"

namespace {

// Records what the HTML output is asked.
class SaidaGravaHTML : public TSaidaHTML {
 public:
  explicit SaidaGravaHTML(QStringList& chamadas) : chamadas_(chamadas) {}
  void Mostra(const QString& arquivo) override { chamadas_ << QStringLiteral("Mostra ") + arquivo; }
  void Imprime(const QString& arquivo, int tamanho, bool semDialogo) override {
    chamadas_ << QStringLiteral("Imprime %1 %2 %3").arg(arquivo).arg(tamanho).arg(semDialogo);
  }
  void ImprimeTudo(const QString& arquivo, int tamanho) override {
    chamadas_ << QStringLiteral("ImprimeTudo %1 %2").arg(arquivo).arg(tamanho);
  }

 private:
  QStringList& chamadas_;
};

// Answers every printer dialog that shows: chooses `nome`, or cancels when
// it is empty; counts the dialogs.
class SaidaRespondeImpressoras {
 public:
  explicit SaidaRespondeImpressoras(const QString& nome) : nome_(nome) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dlg = qobject_cast<TfrmPrn*>(QApplication::activeModalWidget());
      if (!dlg || dlg == ultimo_) return;
      ultimo_ = dlg;
      ++vezes;
      if (nome_.isEmpty()) {
        dlg->reject();
      } else {
        dlg->cbxImpressora->setEditText(nome_);
        dlg->btnOKClick();
      }
      QTimer::singleShot(0, [this] { ultimo_ = nullptr; });
    });
    timer_.start(5);
  }
  int vezes = 0;

 private:
  QString nome_;
  QTimer timer_;
  TfrmPrn* ultimo_ = nullptr;
};

class SaidaAmbiente {
 public:
  SaidaAmbiente(const char* nome, const QByteArray& valor) : nome_(nome), antes_(qgetenv(nome)), tinha_(qEnvironmentVariableIsSet(nome)) {
    if (valor.isNull())
      qunsetenv(nome);
    else
      qputenv(nome, valor);
  }
  ~SaidaAmbiente() {
    if (tinha_)
      qputenv(nome_, antes_);
    else
      qunsetenv(nome_);
  }

 private:
  const char* nome_;
  QByteArray antes_;
  bool tinha_;
};

QByteArray SaidaLe(const QString& caminho) {
  QFile f(caminho);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class SaidaTemplatePrinterE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    config_ = std::make_unique<SaidaAmbiente>("DATAVARRO_CONFIG", pasta.filePath(QStringLiteral("config")).toUtf8());
    cliente_ = std::make_unique<SaidaAmbiente>("CLIENTNAME", QByteArray());
    // Paths of the printer list: this workstation's port, another's share,
    // a printer with a path, and the default printer.
    os::SettingsStore::WriteString(TdmImpressoraImpressao::SecaoCaminhos(), QStringLiteral("lpt1:"), Arq("porta"));
    os::SettingsStore::WriteString(TdmImpressoraImpressao::SecaoCaminhos(), QStringLiteral("\\\\OUTRO\\EPSON"),
                                   Arq("compartilhada"));
    os::SettingsStore::WriteString(TdmImpressoraImpressao::SecaoCaminhos(), QStringLiteral("Matricial"), Arq("matricial"));
    os::SettingsStore::WriteString(TdmImpressoraImpressao::SecaoCaminhos(), QStringLiteral("Laser"), Arq("laser"));
    InstalaDmImpressora(std::make_unique<TdmImpressoraImpressao>(
        QStringList{QStringLiteral("Matricial"), QStringLiteral("Laser")}, QStringLiteral("Laser")));
    InstalaSaidaHTML(std::make_unique<SaidaGravaHTML>(html));
    imp->PastaTrabalho = pasta.path();
    imp->LinhasPagina = QStringList{QStringLiteral("PEDIDO 1"), QStringLiteral("Total: 10,00")};
    TfrmFuncoesImpressao::Rastro().clear();
  }
  void TearDown() override {
    InstalaSaidaHTML(nullptr);
    InstalaDmImpressora(nullptr);
    cliente_.reset();
    config_.reset();
    ImpressaoTest::TearDown();
  }
  QString Arq(const char* nome) const { return pasta.filePath(QLatin1String(nome)); }
  void Sql(const QString& sql) { dm->dba.ExecSQL(sql); }
  // A note (NUNOTA 100) on the header query.
  void AbreNota(int numNota, const char* tipMov = "V", const char* status = "L") {
    Sql(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, NUMNOTA, TIPMOV, STATUSNOTA, "
                       "CODPARC, CODCONTATO, CODVEND) VALUES (100, 1, 1, '2026-01-02 00:00:00', %1, '%2', '%3', 7, 1, 3)")
            .arg(numNota)
            .arg(QLatin1String(tipMov), QLatin1String(status)));
    if (imp->TGFCAB->SQL.isEmpty())
      imp->TGFCAB->SQL = QStringList{QStringLiteral("SELECT * FROM TGFCAB"), QStringLiteral("WHERE NUNOTA = :NUNOTA")};
    imp->TGFCAB->Close();
    imp->TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(100);
    imp->TGFCAB->Open();
  }
  static QByteArray Pagina() { return "PEDIDO 1\r\nTotal: 10,00\r\n"; }
  QStringList html;

 private:
  std::unique_ptr<SaidaAmbiente> config_, cliente_;
};

TEST_P(SaidaTemplatePrinterE2E, DestinosLevamAPaginaAoCaminhoCerto) {
  struct Caso {
    QString destino, arquivo, rastro;
  };
  const QString esta = QStringLiteral("\\\\") + NomeComputador().toLower() + QStringLiteral("\\EPSON");
  const QList<Caso> casos{
      {esta, Arq("porta"), QStringLiteral("lpt1:")},
      {QStringLiteral("\\\\OUTRO\\EPSON"), Arq("compartilhada"), QStringLiteral("\\\\OUTRO\\EPSON")},
      {QStringLiteral("lpt1:"), Arq("porta"), QStringLiteral("lpt1:")},
      {QStringLiteral("Matricial"), Arq("matricial"), QStringLiteral("Matricial")},
      {QStringLiteral("PADRAO"), Arq("laser"), Arq("laser")},
      {Arq("arquivo.txt"), Arq("arquivo.txt"), Arq("arquivo.txt")},
  };
  for (const Caso& c : casos) {
    QDir(pasta.path()).remove(c.arquivo);
    TfrmFuncoesImpressao::Rastro().clear();
    imp->Imprime(c.destino, false);
    EXPECT_EQ(SaidaLe(c.arquivo), Pagina()) << c.destino.toStdString();
    EXPECT_EQ(TfrmFuncoesImpressao::Rastro(), QStringList{QStringLiteral("Abrindo arquivo: ") + c.rastro});
    for (const char* outro : {"porta", "compartilhada", "matricial", "laser"})
      if (Arq(outro) != c.arquivo) EXPECT_FALSE(QFile::exists(Arq(outro))) << c.destino.toStdString() << " " << outro;
    for (const Caso& d : casos) QFile::remove(d.arquivo);
  }
  // The page goes out as Windows-1252 text; a page already written is
  // overwritten by the next one.
  imp->LinhasPagina = QStringList{QStringLiteral("Ação"), QStringLiteral("\x1b" "E")};
  imp->Imprime(Arq("arquivo.txt"), false);
  EXPECT_EQ(SaidaLe(Arq("arquivo.txt")), QByteArray("A\xe7\xe3o\r\n\x1b" "E\r\n"));

  for (const QString& vazio : {QString(), QStringLiteral("   ")})
    EXPECT_EQ(dvtest::MensagemDe([&] { imp->Imprime(vazio, false); }),
              QStringLiteral("Impressora não foi informada. Impressão cancelada."));
  // Pages the rendering collected for e-mail and formatter pages are not written.
  imp->Imprime(QStringLiteral("EMAIL"), false);
  imp->LinhasPagina = QStringList{QStringLiteral("#formatador")};
  imp->Imprime(Arq("formatador.txt"), false);
  EXPECT_FALSE(QFile::exists(Arq("formatador.txt")));
}

TEST_P(SaidaTemplatePrinterE2E, TipoDoRegistroPerguntadoUmaVezEGuardado) {
  for (const char* cliente : {"", " ts01 "}) {
    SaidaAmbiente env("CLIENTNAME", QByteArray(cliente));
    // The key is taken when the module is made.
    imp = std::make_unique<TfrmFuncoesImpressao>(*dm);
    imp->PastaTrabalho = pasta.path();
    imp->LinhasPagina = QStringList{QStringLiteral("PEDIDO 1"), QStringLiteral("Total: 10,00")};
    const QString secao = TfrmFuncoesImpressao::ChaveRegistro() + QStringLiteral("\\Impressora");
    EXPECT_EQ(secao, *cliente ? QStringLiteral("\\SOFTWARE\\TOVRELA\\ESTOQUE\\TS01\\Impressora")
                              : QStringLiteral("\\SOFTWARE\\TOVRELA\\ESTOQUE\\Impressora"));
    script.script.shown.clear();
    script.script.PushText(Arq("tipo2"));
    imp->Imprime(QStringLiteral("REGISTER:NOTA2"), false);
    ASSERT_EQ(script.script.shown.size(), 1u);
    EXPECT_EQ(script.script.Last().kind, QStringLiteral("InputQuery"));
    EXPECT_EQ(script.script.Last().caption, QStringLiteral("Impressora"));
    EXPECT_EQ(script.script.Last().text, QStringLiteral("Informe o caminho para impressao:"));
    EXPECT_EQ(os::SettingsStore::ReadString(secao, QStringLiteral("NOTA2")), Arq("tipo2"));
    QFile::remove(Arq("tipo2"));
    imp->Imprime(QStringLiteral("REGISTER:NOTA2"), false);  // no question this time
    EXPECT_EQ(script.script.shown.size(), 1u);
    EXPECT_EQ(SaidaLe(Arq("tipo2")), Pagina());
    os::SettingsStore::DeleteValue(secao, QStringLiteral("NOTA2"));
  }
  // A cancelled or blank answer stops the print and stores nothing.
  script.script.Push(ui::mrCancel);
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->Imprime(QStringLiteral("REGISTER:BOLETO"), false); }),
            QStringLiteral("Impressora não foi informada. Impressão cancelada."));
  script.script.PushText(QStringLiteral("  "));
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->Imprime(QStringLiteral("REGISTER:BOLETO"), false); }),
            QStringLiteral("Impressora não foi informada. Impressão cancelada."));
  EXPECT_FALSE(os::SettingsStore::ValueExists(TfrmFuncoesImpressao::ChaveRegistro() + QStringLiteral("\\Impressora"),
                                              QStringLiteral("BOLETO")));
}

TEST_P(SaidaTemplatePrinterE2E, EscolhaDaImpressoraMantidaAteReiniciar) {
  {
    SaidaRespondeImpressoras resposta(QStringLiteral("Matricial"));
    imp->ReiniciaEscolhaImpressora(true);
    imp->Imprime(QStringLiteral("?"), false);
    imp->Imprime(QStringLiteral("?"), false);
    EXPECT_EQ(resposta.vezes, 1);
    EXPECT_EQ(imp->ImpressoraEscolhida, QStringLiteral("Matricial"));
    EXPECT_EQ(SaidaLe(Arq("matricial")), Pagina());
    imp->ReiniciaEscolhaImpressora(true);
    EXPECT_TRUE(imp->ImpressoraEscolhida.isEmpty());
    imp->Imprime(QStringLiteral("?"), false);
    EXPECT_EQ(resposta.vezes, 2);
    // Without keeping the choice every page asks.
    imp->ReiniciaEscolhaImpressora(false);
    imp->Imprime(QStringLiteral("?"), false);
    imp->Imprime(QStringLiteral("?"), false);
    EXPECT_EQ(resposta.vezes, 4);
  }
  SaidaRespondeImpressoras cancela{QString()};
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->Imprime(QStringLiteral("?"), false); }),
            QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(cancela.vezes, 1);
}

TEST_P(SaidaTemplatePrinterE2E, CopiasETraducaoDeTerminal) {
  imp->Copias = 3;
  imp->Imprime(QStringLiteral("lpt1:"), false);
  EXPECT_EQ(SaidaLe(Arq("porta")), Pagina() + Pagina() + Pagina());

  imp->Copias = 1;
  imp->FonteTerminal = true;
  imp->LinhasPagina = QStringList{QStringLiteral("ÀÉçãº Ä1")};
  imp->Imprime(QStringLiteral("lpt1:"), false);
  EXPECT_EQ(SaidaLe(Arq("porta")), QByteArray("\xb7\x90\x87\x84\xa7 \xc4" "1\r\n"));

  // The whole table; bytes outside it pass unchanged.
  const QByteArray de("\xC0\xC1\xC2\xC3\xC8\xC9\xCA\xCC\xCD\xD2\xD3\xD4\xD5\xD9\xDA\xDB\xDC\xE0\xE1"
                      "\xE2\xE3\xE8\xE9\xEA\xEC\xED\xF2\xF3\xF4\xF5\xF9\xFA\xFB\xFC\xC7\xE7\xAA\xBA");
  const QByteArray para("\xB7\xB5\xB6\xC7\xD4\x90\xD2\xDE\xD6\xE3\xE0\xE2\xE5\xEB\xE9\xEA\x9A\x85\xA0"
                        "\x83\x84\x8A\x82\x88\x8D\xA1\x95\xA2\x93\x92\xEB\xA3\x96\x81\x80\x87\xA6\xA7");
  EXPECT_EQ(TfrmFuncoesImpressao::TraduzTerminal(de), para);
  EXPECT_EQ(TfrmFuncoesImpressao::TraduzTerminal(QByteArray("AZaz09\x1b\xc4\xff")), QByteArray("AZaz09\x1b\xc4\xff"));
}

TEST_P(SaidaTemplatePrinterE2E, PaginasDeUmDocumentoSeguemNoMesmoArquivo) {
  const QString arquivo = pasta.filePath(QStringLiteral("documento.txt"));
  auto pagina = [&](int numero, const char* texto) {
    imp->PaginaAtual = numero;
    imp->LinhasPagina = QStringList{QString::fromLatin1(texto)};
    imp->Imprime(arquivo, false);
  };
  pagina(1, "um");
  pagina(2, "dois");
  EXPECT_EQ(SaidaLe(arquivo), QByteArray("um\r\ndois\r\n"));
  pagina(1, "novo");  // the next document starts the file again
  EXPECT_EQ(SaidaLe(arquivo), QByteArray("novo\r\n"));
}

TEST_P(SaidaTemplatePrinterE2E, PaginaHTMLViraArquivoDaPastaDeTrabalho) {
  imp->LinhasPagina = QStringList{QStringLiteral("<html><body>"), QStringLiteral("O&#39;BRIEN &lt;b&gt;"),
                                  QStringLiteral("</body></html>")};
  imp->TamanhoFonteHTML = 3;
  imp->Imprime(QStringLiteral("lpt1:"), false);
  const QString semNota = QDir(pasta.path()).filePath(QStringLiteral("notahtml000000000.html"));
  EXPECT_EQ(SaidaLe(semNota), QByteArray("<html><body>\r\nO&#39;BRIEN &lt;b&gt;\r\n</body></html>\r\n"));
  EXPECT_FALSE(QFile::exists(Arq("porta")));
  EXPECT_EQ(html, QStringList{QStringLiteral("Imprime %1 3 0").arg(semNota)});

  // With a note open the file takes its NUNOTA; PRINTALL() prints without a
  // dialog; a destination that is itself an .html file is written as it is.
  AbreNota(15);
  html.clear();
  imp->ImprimeDireto = true;
  imp->Imprime(QStringLiteral("lpt1:"), false);
  imp->LinhasPagina << QStringLiteral("<script>PRINTALL()</script>");
  imp->Imprime(QStringLiteral("lpt1:"), false);
  const QString daNota = QDir(pasta.path()).filePath(QStringLiteral("notahtml100.html"));
  EXPECT_EQ(html, (QStringList{QStringLiteral("Imprime %1 3 1").arg(daNota), QStringLiteral("ImprimeTudo %1 3").arg(daNota)}));
  html.clear();
  imp->Imprime(Arq("pagina.html"), false);
  EXPECT_TRUE(QFile::exists(Arq("pagina.html")));
  EXPECT_TRUE(html.isEmpty());
  // Viewing shows the file in place of printing it.
  imp->VerHTML = true;
  imp->Imprime(QStringLiteral("lpt1:"), false);
  EXPECT_EQ(html, QStringList{QStringLiteral("Mostra ") + daNota});
}

TEST_P(SaidaTemplatePrinterE2E, FiguraDoCodigoDeBarras) {
  const QString digitos = QStringLiteral("23791234500000100004444445555555555566666666");
  ASSERT_EQ(digitos.size(), 44);
  imp->LinhasPagina = QStringList{QStringLiteral("<HTML><img src=\"codbar.bmp\"><img src=\"CODBAR.BMP\"></HTML>")};
  imp->DigitosCodigoBarras = digitos;
  imp->NuFinAtual = 321;
  imp->Imprime(QStringLiteral("lpt1:"), false);
  const QString figura = QDir(pasta.path()).filePath(QStringLiteral("codbar321.bmp"));
  QImageReader leitor(figura);
  const QImage img = leitor.read();
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.width(), 405);
  EXPECT_EQ(img.height(), 49);
  const QByteArray bmp = SaidaLe(figura);
  ASSERT_GE(bmp.size(), 30);
  EXPECT_EQ(bmp.left(2), QByteArray("BM"));
  EXPECT_EQ(static_cast<int>(bmp.at(28)), 1);  // bits per pixel
  // Start 1010, 22 pairs of 18 modules, stop 11101; every row alike.
  const QString modulos = codbar::ModulosI2de5(digitos);
  EXPECT_EQ(modulos.size(), 4 + 22 * 18 + 5);
  EXPECT_TRUE(modulos.startsWith(QLatin1String("1010")));
  EXPECT_TRUE(modulos.endsWith(QLatin1String("11101")));
  for (int x = 0; x < img.width(); ++x)
    for (int y : {0, 48}) ASSERT_EQ(qGray(img.pixel(x, y)) < 128, modulos.at(x) == QLatin1Char('1')) << x << "," << y;
  // The picture as the page prints it (its pixels at 96 per inch) on paper
  // at 300 dpi, with the white of the page around it: a scanner reads the
  // digits back.
  {
    const double escala = 300.0 / 96.0;
    QImage papel(static_cast<int>((img.width() + 40) * escala), static_cast<int>((img.height() + 40) * escala),
                 QImage::Format_RGB32);
    papel.fill(Qt::white);
    QPainter p(&papel);
    p.scale(escala, escala);
    p.drawImage(QPoint(20, 20), img);
    p.end();
    EXPECT_EQ(dvtest::LeCodigosBarras(papel), QStringList{QStringLiteral("I2/5:") + digitos});
  }
  const QString pagina = QDir(pasta.path()).filePath(QStringLiteral("notahtml321.html"));
  EXPECT_EQ(SaidaLe(pagina), QByteArray("<HTML><img src=\"codbar321.bmp\"><img src=\"codbar321.bmp\"></HTML>\r\n"));

  // By bank number; 43 digits make no picture but the page still names it.
  imp->LinhasPagina = QStringList{QStringLiteral("<HTML><img src=\"codbar.bmp\"></HTML>")};
  imp->DigitosCodigoBarras = digitos.left(43);
  imp->NossoNumeroAtual = QStringLiteral(" 0012345 ");
  imp->Imprime(QStringLiteral("lpt1:"), true);
  EXPECT_FALSE(QFile::exists(QDir(pasta.path()).filePath(QStringLiteral("codbar0012345.bmp"))));
  EXPECT_EQ(SaidaLe(QDir(pasta.path()).filePath(QStringLiteral("notahtml0012345.html"))),
            QByteArray("<HTML><img src=\"codbar0012345.bmp\"></HTML>\r\n"));

  // The elements of a pair: bars of the first digit, spaces of the second.
  EXPECT_EQ(codbar::ElementosI2de5(QStringLiteral("12")), QStringLiteral("nnnnwnnwnnnnwwwnn"));
  EXPECT_EQ(codbar::ElementosI2de5(QStringLiteral("012")), codbar::ElementosI2de5(QStringLiteral("0012")));
  EXPECT_TRUE(codbar::ElementosI2de5(QStringLiteral("12a4")).isEmpty());
  EXPECT_TRUE(codbar::ImagemI2de5(QString()).isNull());
}

TEST_P(SaidaTemplatePrinterE2E, NotaSemNumeroMostraAvisoEInterrompe) {
  AbreNota(0);
  QString mensagem;
  auto fecha = dvtest::QuandoModal<TfrmMsg_F12>([&](TfrmMsg_F12& j) {
    mensagem = (j.Memo1->toPlainText().isEmpty() ? j.lblMensagem->text() : j.Memo1->toPlainText())
                   .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    j.mnuFecharClick();
  });
  bool abortou = false;
  try {
    imp->Imprime(QStringLiteral("lpt1:"), false);
  } catch (const EAbort&) {
    abortou = true;
  }
  EXPECT_TRUE(abortou);
  EXPECT_EQ(mensagem.split(QLatin1Char('\n')),
            (QStringList{QStringLiteral("Nota sem número. NUNOTA: 100"), QStringLiteral("Entre em contato com o suporte do sistema"),
                         QStringLiteral("antes de prosseguir no seu trabalho."),
                         QStringLiteral("Local do diagnóstico: Imprime() antes da abertura.")}));
  EXPECT_FALSE(QFile::exists(Arq("porta")));

  // Switched off, or on a note that is not a released sale, the page prints.
  imp->GuardaNumeroNota = false;
  imp->Imprime(QStringLiteral("lpt1:"), false);
  EXPECT_EQ(SaidaLe(Arq("porta")), Pagina());
}

TEST_P(SaidaTemplatePrinterE2E, NumeroPerdidoAposAAberturaTambemInterrompe) {
  AbreNota(15);
  // Another workstation takes the note's number away while the output opens.
  int aberturas = 0;
  imp->TGFCAB->BeforeOpen = [&](db::DataSet&) {
    if (++aberturas == 1) Outra()->ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = 0 WHERE NUNOTA = 100"));
  };
  QString mensagem;
  auto fecha = dvtest::QuandoModal<TfrmMsg_F12>([&](TfrmMsg_F12& j) {
    mensagem = (j.Memo1->toPlainText().isEmpty() ? j.lblMensagem->text() : j.Memo1->toPlainText())
                   .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    j.mnuFecharClick();
  });
  EXPECT_THROW(imp->Imprime(QStringLiteral("lpt1:"), false), EAbort);
  EXPECT_TRUE(mensagem.endsWith(QStringLiteral("\nDeveria ter recebido o Número: 15.\nLocal do diagnóstico: Imprime() após a abertura.")))
      << mensagem.toStdString();
  EXPECT_EQ(SaidaLe(Arq("porta")), QByteArray());
}

TEST_P(SaidaTemplatePrinterE2E, ImpressaoDaNotaGravaLogENaoConfirmaATransacao) {
  AbreNota(15);
  const db::TransactionTicket t = dm->dba.StartTransaction();
  Sql(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (55, 'PENDENTE')"));
  imp->CommitAposImprimir = true;
  imp->Imprime(QStringLiteral("Matricial"), false);
  EXPECT_EQ(SaidaLe(Arq("matricial")), Pagina());
  EXPECT_TRUE(dm->dba.InTransaction());
  dm->Rollback(t);
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{QStringLiteral("SELECT COUNT(*) FROM TGFPAR WHERE CODPARC = 55")};
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 0);

  imp->Imprime(QStringLiteral("Matricial"), false);
  q.Close();
  q.SQL = QStringList{QStringLiteral("SELECT NUREL, CLASSNAME, TIPO, CONSULTA, IMPRESSORA FROM TSILRE")};
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName(QStringLiteral("NUREL")).AsInteger(), 100);
  EXPECT_EQ(q.FieldByName(QStringLiteral("CLASSNAME")).AsString(), QStringLiteral("TfrmFuncoesImpressao"));
  EXPECT_EQ(q.FieldByName(QStringLiteral("TIPO")).AsString(), QStringLiteral("I"));
  EXPECT_EQ(q.FieldByName(QStringLiteral("CONSULTA")).AsString(), QStringLiteral("Nro da Nota: 15, Nro Unico: 100"));
  EXPECT_EQ(q.FieldByName(QStringLiteral("IMPRESSORA")).AsString(), QStringLiteral("Matricial"));

  // A destination that cannot be opened names itself and the reason.
  const QString mensagem = dvtest::MensagemDe([&] { imp->Imprime(Arq("nao/existe/x.txt"), false); });
  EXPECT_TRUE(mensagem.startsWith(QStringLiteral("ERRO NO DESTINO DE IMPRESSÃO!\r\nDestino informado: ") +
                                  Arq("nao/existe/x.txt") + QStringLiteral("\r\nMensagem de erro: ")))
      << mensagem.toStdString();
}

TEST_P(SaidaTemplatePrinterE2E, DestinatarioDoEmailDaNota) {
  Sql(QStringLiteral("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, EMAIL) VALUES (7, 1, 'ANA', 'ana@cliente.com')"));
  Sql(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, EMAIL) VALUES (7, 'CLIENTE', 'compras@cliente.com')"));
  AbreNota(15);
  struct Caso {
    const char *tipMov, *ecompra, *evenda, *emailParc;
    bool vai;
    const char* endereco;
  };
  const Caso casos[] = {
      {"C", "P", "N", "compras@cliente.com", true, "compras@cliente.com"},
      {"O", "C", "N", "compras@cliente.com", true, "ana@cliente.com"},
      {" ", "P", "N", "compras@cliente.com", true, "compras@cliente.com"},
      {"P", "N", "P", "compras@cliente.com", true, "compras@cliente.com"},
      {"P", "P", "C", "compras@cliente.com", true, "ana@cliente.com"},
      {"P", "P", "N", "compras@cliente.com", false, ""},
      {"V", "P", "P", "compras@cliente.com", false, ""},
      {"C", "P", "N", "compras.cliente.com", false, ""},
  };
  for (const Caso& c : casos) {
    Sql(QStringLiteral("UPDATE TGFCAB SET TIPMOV = '%1' WHERE NUNOTA = 100").arg(QLatin1String(c.tipMov)));
    Sql(QStringLiteral("UPDATE TGFPAR SET ECOMPRA = '%1', EVENDA = '%2', EMAIL = '%3' WHERE CODPARC = 7")
            .arg(QLatin1String(c.ecompra), QLatin1String(c.evenda), QLatin1String(c.emailParc)));
    imp->TGFCAB->Close();
    imp->TGFCAB->Open();
    QString endereco = QStringLiteral("antigo");
    EXPECT_EQ(imp->DestinoEmailNota(endereco), c.vai) << c.tipMov << c.ecompra << c.evenda;
    EXPECT_EQ(endereco, QLatin1String(c.endereco)) << c.tipMov << c.ecompra << c.evenda;
  }
}

TEST_P(SaidaTemplatePrinterE2E, ModeloDeBoletoDaConta) {
  Sql(QStringLiteral("INSERT INTO TGFMON (CODMODNF, CAMINHO, TIPOIMPRESSORA) VALUES (5, '/modelos/boleto.txt', 3)"));
  Sql(QStringLiteral("INSERT INTO TGFMON (CODMODNF, CAMINHO, TIPOIMPRESSORA) VALUES (6, '', 4)"));
  const QString conta = QStringLiteral(
      "INSERT INTO TSICTA (CODCTABCOINT, CODEMP, CODBCO, CTADEFEMIBOL, EMITEBOLETA, IMPBOLETA, MODBOLETA, "
      "TIPOIMPRESSORA) VALUES (%1, 1, %2, '%3', '%4', '%5', %6, %7)");
  Sql(conta.arg(1).arg(237).arg(QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("LASER")).arg(5).arg(QStringLiteral("NULL")));
  Sql(conta.arg(2).arg(237).arg(QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("MATRICIAL")).arg(5).arg(2));
  Sql(conta.arg(3).arg(1).arg(QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("X")).arg(5).arg(1));
  Sql(conta.arg(4).arg(1).arg(QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("Y")).arg(0).arg(QStringLiteral("NULL")));
  Sql(conta.arg(5).arg(1).arg(QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("Z")).arg(6).arg(QStringLiteral("NULL")));
  struct Caso {
    int banco, conta;
    bool resultado;
    const char *comNota, *caminho;
    int tipo;
  };
  const Caso casos[] = {
      {237, 0, true, "LASER", "/modelos/boleto.txt", 3},       // the bank's default account, the model's type
      {237, 2, true, "MATRICIAL", "/modelos/boleto.txt", 2},   // the account asked for, its own type
      {0, 3, false, "X", "", 1},                               // does not issue boletos
      {0, 4, true, "Y", "", -1},                               // issues them without a model
      {0, 5, false, "Z", "", 4},                               // a model without a file
      {0, 9, false, "", "", -1},                               // no such account
  };
  for (const Caso& c : casos) {
    QString comNota = QStringLiteral("?"), caminho = QStringLiteral("?");
    EXPECT_EQ(imp->ModeloBoletoConta(c.banco, c.conta, comNota, caminho), c.resultado) << c.conta;
    EXPECT_EQ(comNota, QLatin1String(c.comNota)) << c.conta;
    EXPECT_EQ(caminho, QLatin1String(c.caminho)) << c.conta;
    EXPECT_EQ(imp->TipoImpressoraBoleto, c.tipo) << c.conta;
  }
}

TEST_P(SaidaTemplatePrinterE2E, EmailChegaAoServidor) {
  ServidorSmtpTeste servidor;
  dm->ConfigSMTP.ServidorSMTP = QStringLiteral("127.0.0.1");
  dm->ConfigSMTP.PortaSMTP = servidor.Porta();
  dm->ConfigSMTP.SegurancaSMTP = QStringLiteral("N");
  dm->ConfigSMTP.TipoSMTP = QStringLiteral("N");
  DmEmail(*dm).TempoLimiteMs = 5000;
  DmEmail(*dm).MostraMensagens = false;
  dm->EmailUsuLogado = QStringLiteral("usuario@empresa.com");
  Sql(QStringLiteral("UPDATE TSIEMP SET EMAIL = 'empresa@empresa.com' WHERE CODEMP = 1"));
  Sql(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, EMAIL) VALUES (30, 'VENDEDOR', 'vendedor@empresa.com')"));
  Sql(QStringLiteral("INSERT INTO TGFVEN (CODVEND, CODPARC) VALUES (3, 30)"));
  AbreNota(15);
  imp->DocumentoEmail = QStringList{QStringLiteral("PEDIDO 15"), QStringLiteral("Total: 10,00")};

  struct Caso {
    int emailPed, emailPedCop;
    const char* remetente;
    QList<QByteArray> destinatarios;
  };
  const QList<Caso> casos{
      {0, 1, "<empresa@empresa.com>", {"<cliente@x.com>", "<vendedor@empresa.com>"}},
      {1, 2, "<vendedor@empresa.com>", {"<cliente@x.com>", "<usuario@empresa.com>"}},
      {2, 0, "<usuario@empresa.com>", {"<cliente@x.com>", "<empresa@empresa.com>"}},
      {0, 3, "<empresa@empresa.com>", {"<cliente@x.com>"}},
  };
  for (const Caso& c : casos) {
    imp->Param.EmailPed = c.emailPed;
    imp->Param.EmailPedCop = c.emailPedCop;
    imp->EnviaEmail(QStringLiteral("cliente@x.com"));
    const auto msg = servidor.Mensagens().last();
    EXPECT_EQ(msg.remetente, QByteArray(c.remetente)) << c.emailPed;
    EXPECT_EQ(msg.destinatarios, c.destinatarios) << c.emailPedCop;
    EXPECT_TRUE(msg.dados.contains("Subject: Pedido\r\n"));
    EXPECT_TRUE(msg.dados.contains("PEDIDO 15\r\nTotal: 10,00"));
  }
  // The sender set for the print wins; the subject given, or none at all.
  imp->EmailRemetente = QStringLiteral("loja@empresa.com");
  imp->EmailAssunto = QStringLiteral("Pedido 15");
  imp->EnviaEmail(QStringLiteral("cliente@x.com"));
  EXPECT_EQ(servidor.Mensagens().last().remetente, QByteArray("<loja@empresa.com>"));
  EXPECT_TRUE(servidor.Mensagens().last().dados.contains("Subject: Pedido 15\r\n"));
  imp->AssuntoVazio = true;
  imp->EnviaEmail(QStringLiteral("cliente@x.com"));
  EXPECT_FALSE(servidor.Mensagens().last().dados.contains("Subject: Pedido"));
  EXPECT_FALSE(imp->AssuntoVazio);
  EXPECT_EQ(servidor.Mensagens().size(), 6);

  // No address: the message, then a silent stop.
  script.script.shown.clear();
  EXPECT_THROW(imp->EnviaEmail(QString()), EAbort);
  EXPECT_EQ(script.script.Texts(), QStringList{QStringLiteral("Destino do email não informado.")});
  EXPECT_EQ(servidor.Mensagens().size(), 6);
}

TEST_P(SaidaTemplatePrinterE2E, ListaDeImpressoras) {
  const TdmImpressoraImpressao lista(QStringList{QStringLiteral("Matricial"), QStringLiteral("Jato")},
                                     QStringLiteral("Jato"));
  EXPECT_EQ(lista.CaminhoImpressora(QStringLiteral("Matricial")), Arq("matricial"));
  EXPECT_EQ(lista.CaminhoImpressora(QStringLiteral("Jato")), QStringLiteral("Jato"));  // printed through Qt
  EXPECT_EQ(lista.CaminhoImpressora(QStringLiteral("lpt1:")), Arq("porta"));
  EXPECT_EQ(lista.CaminhoImpressora(QStringLiteral("matricial")), QStringLiteral("matricial"));  // names match exactly
  EXPECT_EQ(lista.CaminhoImpressora(QStringLiteral("Desconhecida")), QStringLiteral("Desconhecida"));
  EXPECT_EQ(lista.CaminhoPadrao(), QStringLiteral("Jato"));
  QStringList nomes;
  for (const auto& i : lista.Impressoras()) nomes << i.Nome;
  EXPECT_TRUE(nomes.contains(QStringLiteral("FILE")));
  EXPECT_TRUE(nomes.contains(QStringLiteral("\\\\OUTRO\\EPSON")));
  EXPECT_EQ(TdmImpressoraImpressao(QStringList(), QString()).CaminhoPadrao(), QString());

  // The text of a printer without a path: a form feed starts a page.
  QPrinter pdf(QPrinter::HighResolution);
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setOutputFileName(Arq("texto.pdf"));
  ASSERT_TRUE(ImprimeTextoImpressora(pdf, QStringList{QStringLiteral("PAGINA 1"), QStringLiteral("\fPAGINA 2")}));
  const QByteArray bytes = SaidaLe(Arq("texto.pdf"));
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 2)
      << bytes.left(2000).toStdString();
}

DV_DB_TEST_SUITE(SaidaTemplatePrinterE2E);
