// Note printing: the printer control codes by printer type, opening a note,
// the printer type of "REGISTER:" destinations, the conference variables,
// numbering-key models, the e-mail log and the origin of a note; and notes
// printed end to end through ImprimirNota and EnviarNotaEmail (files, the
// suite's SMTP server, chained templates, conference sheets).
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>

#include "base/dmEmail.h"
#include "base/servicos/IFrmModelosNota.h"
#include "platform/db/Query.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "tests/base/email_servidorSmtp.h"
#include "tests/print/ImpressaoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using Parametros = QList<QPair<QString, db::BoundValue>>;

class NotaImpressaoNotePrintE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (1, '2026-01-01 00:00:00', 'V', 'VENDA')");
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, NUMNOTA) "
         "VALUES (100, 1, 1, '2026-01-01 00:00:00', 'V', 55)");
  }
  void TearDown() override {
    for (const QString& nome : std::as_const(impressoras_))
      os::SettingsStore::DeleteValue(SecaoImpressora(), nome);
    ImpressaoTest::TearDown();
  }
  void Exec(const char* sql) { Db().ExecSQL(QString::fromUtf8(sql)); }
  void Exec(const QString& sql, const Parametros& p) { Db().ExecSQL(sql, p); }
  qint64 Conta(const QString& sql, const Parametros& p = {}) { return Db().SelectValue(sql, p).toLongLong(); }
  static QString SecaoImpressora() { return TfrmFuncoesImpressao::ChaveRegistro() + QStringLiteral("\\Impressora"); }
  // A "REGISTER:" destination whose printer is a file of the test folder
  // (the key carries the process id: other test processes share the store).
  QString Destino(const char* nome) {
    const QString chave = QLatin1String(nome) + QString::number(QCoreApplication::applicationPid());
    os::SettingsStore::WriteString(SecaoImpressora(), chave, Arquivo(nome));
    impressoras_ << chave;
    return QStringLiteral("REGISTER:") + chave;
  }
  QString Arquivo(const char* nome) { return pasta.filePath(QLatin1String(nome) + QStringLiteral(".prn")); }
  QString Saida(const char* nome) {
    QFile f(Arquivo(nome));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("#SEM ARQUIVO");
  }
  qint64 Impressoes(const char* nome) {
    return Conta(QStringLiteral("SELECT COUNT(*) FROM TSILRE WHERE IMPRESSORA = :P"),
                 {{QStringLiteral("P"), {Arquivo(nome), db::FieldType::String}}});
  }
  QStringList impressoras_;
  QString Var(const char* nome) {
    const expr::Resultado r = imp->Variaveis.Consulta(QLatin1String(nome));
    return r.erro.isEmpty() ? r.texto : QStringLiteral("#AUSENTE");
  }
  static QString Bytes(std::initializer_list<int> b) {
    QString s;
    for (int c : b) s.append(QChar(c));
    return s;
  }
};

TEST_P(NotaImpressaoNotePrintE2E, CodigosImpressoraPorTipo) {
  const char* nomes[] = {"cptrel", "cptre2", "dcprel", "dcpre2", "i05",    "i10",    "i7",     "id5",   "im",
                         "oitrel", "sexrel", "prirel", "grarel", "exprel", "dexrel", "pg1rel", "pg2rel"};
  auto codigos = [&](int tipo) {
    imp->TipoImpressora = tipo;
    imp->CarregaCodigosImpressora();
    QStringList v;
    for (const char* n : nomes) v << Var(n);
    return v;
  };
  const QStringList tipo2 = codigos(2);
  EXPECT_EQ(tipo2[0], Bytes({0x0F}));
  EXPECT_EQ(tipo2[11], QStringLiteral("?"));
  EXPECT_EQ(tipo2[12], Bytes({0x1B, 0x74, 0x31}));
  EXPECT_EQ(codigos(7), tipo2) << "types outside 1 to 6 print with type 2's codes";
  EXPECT_EQ(codigos(0), tipo2);
  EXPECT_EQ(Var("SaltaPagina"), Bytes({0x0C}));

  const QStringList tipo4 = codigos(4);
  EXPECT_EQ(tipo4[6], Bytes({0x1B, 0x5B, 0x37, 0x77, 0x1B, 0x5B, 0x30, 0x77}));
  EXPECT_EQ(tipo4[11], Bytes({0xDD}));
  EXPECT_EQ(codigos(6)[14], Bytes({0x1B, 0x28, 0x73, 0x30, 0x53, 0x20, 0x1B, 0x28, 0x73, 0x30, 0x42, 0x20}));
  EXPECT_EQ(codigos(3)[8], Bytes({0x1B, 0x5B, 0x32, 0x57}));

  // -1: the general TIPOIMP parameter.
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('TIPOIMP', 0, 'I', 1)");
  EXPECT_EQ(codigos(-1)[0], Bytes({0x1E, 0x34}));

  // The codes replace whatever the store held.
  imp->SetaVariavel(QStringLiteral("nomcli"), QStringLiteral("X"));
  codigos(2);
  EXPECT_EQ(Var("nomcli"), QStringLiteral("#AUSENTE"));
}

TEST_P(NotaImpressaoNotePrintE2E, AbreNotaENotaInexistente) {
  imp->TipoImpressora = 2;
  imp->AbreNota(100);
  EXPECT_EQ(imp->TGFCAB->FieldByName(QStringLiteral("NUMNOTA")).AsInteger(), 55);
  EXPECT_EQ(Var("cptrel"), Bytes({0x0F}));
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->AbreNota(999); }), QStringLiteral("Nota: 999 não encontrada."));
}

// The printer type of a "REGISTER:" destination is read before the note
// opens, so a missing note still shows which type was taken.
TEST_P(NotaImpressaoNotePrintE2E, TipoImpressoraDoRegistro) {
  ASSERT_EQ(&FuncoesImpressao(), imp.get());
  const QString modelo = Modelo(QStringLiteral("nota.txt"), {QStringLiteral("X")});
  const QString secao = TfrmFuncoesImpressao::ChaveRegistro() + QStringLiteral("\\TipoImpressora");
  os::SettingsStore::WriteInteger(secao, QStringLiteral("LASER"), 5);
  struct Caso {
    const char* destino;
    int esperado;
  } casos[] = {{"REGISTER:LASER", 5}, {"REGISTER:NENHUMA", 0}, {"lpt1:", 3}};
  for (const Caso& c : casos) {
    const QString msg = dvtest::MensagemDe([&] { ImprimirNota(modelo, QLatin1String(c.destino), 999, 3, false, false, -1); });
    EXPECT_EQ(msg, QStringLiteral("Nota: 999 não encontrada.")) << c.destino;
    EXPECT_EQ(imp->TipoImpressora, c.esperado) << c.destino;
    EXPECT_EQ(imp->Destino, QString::fromLatin1(c.destino).toUpper());
  }
  os::SettingsStore::DeleteValue(secao, QStringLiteral("LASER"));

  EXPECT_EQ(dvtest::MensagemDe([&] { ImprimirNota(modelo, QString(), 100, 2, false, false, -1); }),
            QStringLiteral("Impressora não informada."));
  const QString falta = pasta.filePath(QStringLiteral("falta.txt"));
  EXPECT_EQ(dvtest::MensagemDe([&] { ImprimirNota(falta, QStringLiteral("lpt1:"), 100, 2, false, false, -1); }),
            QStringLiteral("O arquivo de modelo \"%1\" não existe!!!").arg(falta));
}

TEST_P(NotaImpressaoNotePrintE2E, VariaveisConferencia) {
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (4, ' MARIA ', 'x')");
  Exec("INSERT INTO TGFCOL (NUCONF, CODUSU, DTALTER) VALUES (31, 4, '2026-03-05 14:07:09')");
  imp->NumeroConferencia = 31;
  imp->CarregaConferencia();
  EXPECT_EQ(Var("nuconf"), QStringLiteral("       31"));
  EXPECT_EQ(Var("datconf"), QStringLiteral("05/03/2026"));
  EXPECT_EQ(Var("horconf"), QStringLiteral("14:07:09"));
  EXPECT_TRUE(Var("usuconf").startsWith(QStringLiteral("MARIA")));
  EXPECT_EQ(Var("obsconf12"), QString(imp->LarguraObservacao, QLatin1Char(' ')));
}

// A numbering key without a row, or with AUTOMATICO "N", prints nothing, and
// the item query override is put back either way.
TEST_P(NotaImpressaoNotePrintE2E, ConferenciaSemImpressaoAutomatica) {
  const QString modelo = Modelo(QStringLiteral("conf.txt"), {QStringLiteral("X")});
  Exec("INSERT INTO TGFMON (CODMODNF, CAMINHO, TIPOIMPRESSORA) VALUES (8, 'x', 2)");
  Db().ExecSQL(QStringLiteral("UPDATE TGFMON SET CAMINHO = :C WHERE CODMODNF = 8"), {{QStringLiteral("C"), {modelo, db::FieldType::String}}});
  imp->SqlItensSubstituto = QStringList{QStringLiteral("SELECT 1")};
  imp->ImprimirConferencia(0, 100);  // no NOTCONF row
  Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, AUTOMATICO, IMPNOTA, MODNOTAFIS, TIPOIMPRESSORA) "
       "VALUES ('NOTCONF', 1, ' ', 'N', 'lpt1:', 8, 'X')");
  imp->ImprimirConferencia(31, 100);
  EXPECT_EQ(imp->SqlItensSubstituto, QStringList{QStringLiteral("SELECT 1")});
  EXPECT_EQ(imp->NumeroConferencia, -1);
  EXPECT_FALSE(imp->TGFCAB->Active()) << "the note was never opened";

  QString impressora, caminho;
  bool automatico = true;
  int tipo = 0;
  ASSERT_TRUE(imp->ModeloNumeracao(QStringLiteral("NOTCONF"), impressora, automatico, tipo, caminho));
  EXPECT_FALSE(automatico);
  EXPECT_EQ(impressora, QStringLiteral("lpt1:"));
  EXPECT_EQ(tipo, 1) << "a printer type that is not a number gives 1";
  EXPECT_EQ(caminho, modelo);
  EXPECT_FALSE(imp->ModeloNumeracao(QStringLiteral("OUTRA"), impressora, automatico, tipo, caminho));
}

TEST_P(NotaImpressaoNotePrintE2E, EnvioEmailEOrigem) {
  dm->CodUsuLogado = 6;
  imp->RegistraEnvioEmail(100, QStringLiteral("cliente@exemplo.com.br"));
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{QStringLiteral("SELECT NUNOTA, CODUSU, DHALTER, EMAIL FROM TGFENV")};
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 100);
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODUSU")).AsInteger(), 6);
  EXPECT_FALSE(q.FieldByName(QStringLiteral("DHALTER")).IsNull());
  EXPECT_EQ(q.FieldByName(QStringLiteral("EMAIL")).AsString(), QStringLiteral("cliente@exemplo.com.br"));

  EXPECT_EQ(imp->NotaOrigem(100), -1);
  Exec("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (100, 1, 77, 1)");
  EXPECT_EQ(imp->NotaOrigem(100), 77);

  // The e-mail subject: the movement text, or the TOP's description and
  // number under EMAILASSUNTTOP.
  imp->AbreNota(100);
  imp->DescricaoOperacao(100);
  EXPECT_FALSE(imp->DescricaoOperacaoEmail.isEmpty());
  imp->EmailAssuntoTOP = true;
  imp->DescricaoOperacao(100);
  EXPECT_EQ(imp->DescricaoOperacaoEmail, QStringLiteral("VENDA - (Nro: 55)"));
}

// ---- notes printed end to end ---------------------------------------------------------------

// The loader hands the template to the header fillers before they run: the
// CFOP prints only because the template names it. The print writes the
// file, and the caller's open transaction still holds its rows afterwards:
// rolling it back leaves nothing of the print's data behind.
TEST_P(NotaImpressaoNotePrintE2E, ImprimeNotaSemConfirmarTransacao) {
  const QString modelo = Modelo(QStringLiteral("nota.txt"), {QStringLiteral("*** NORUX ***"),
                                                             QStringLiteral("NOTA CFOP &codcfo FIM")});
  const QString destino = Destino("DVNOTA");
  db::Connection& c = dm->dba;
  const db::TransactionTicket t = c.StartTransaction();
  c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODCFO) VALUES (100, 1, 1, 1, 512)"));
  EXPECT_TRUE(ImprimirNota(modelo, destino, 100, 2, false, false, -1));
  EXPECT_TRUE(c.InTransaction()) << "printing never commits";
  EXPECT_EQ(Saida("DVNOTA"), QStringLiteral("NOTA CFOP  5-12 FIM\r\n"));
  EXPECT_TRUE(imp->ModeloNotaMaiusculo.contains(QLatin1String("CODCFO")));
  c.Rollback(t);
  EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 100")).toInt(), 0);

  // A template whose filter no item passes renders nothing and makes no file.
  const QString filtrado = Modelo(QStringLiteral("filtrado.txt"),
                                  {QStringLiteral("*** NORUX ***"), QStringLiteral("*** INICIO FILTRO ***"),
                                   QStringLiteral("AND I.CODPROD = 999"), QStringLiteral("*** FIM FILTRO ***"),
                                   QStringLiteral("NADA")});
  EXPECT_FALSE(ImprimirNota(filtrado, Destino("DVVAZIO"), 100, 2, false, false, -1));
  EXPECT_FALSE(QFileInfo::exists(Arquivo("DVVAZIO")));
}

// A template asking for no copy prints nothing and says so: the destination
// keeps what it held, and no print is logged.
TEST_P(NotaImpressaoNotePrintE2E, CopiasZeroNaoImprimeEAvisa) {
  const QString modelo = Modelo(QStringLiteral("zero.txt"), {QStringLiteral("*** NORUX *** COPIAS=0"),
                                                             QStringLiteral("NOTA &numnot")});
  const QString destino = Destino("DVZERO");
  {
    QFile f(Arquivo("DVZERO"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ANTERIOR\r\n");
  }
  EXPECT_EQ(dvtest::MensagemDe([&] { ImprimirNota(modelo, destino, 100, 2, false, false, -1); }),
            QStringLiteral("Nada foi impresso: o modelo \"%1\" pede COPIAS=0.").arg(modelo));
  EXPECT_EQ(Saida("DVZERO"), QStringLiteral("ANTERIOR\r\n"));
  EXPECT_EQ(Impressoes("DVZERO"), 0);
  // One copy is the template's default.
  const QString uma = Modelo(QStringLiteral("uma.txt"), {QStringLiteral("*** NORUX ***"), QStringLiteral("NOTA")});
  EXPECT_TRUE(ImprimirNota(uma, destino, 100, 2, false, false, -1));
  EXPECT_EQ(Saida("DVZERO"), QStringLiteral("NOTA\r\n"));
}

// A -> B -> A: A and B print once each, then the chain stops with the
// cycle message; a template that names itself is not chained at all.
TEST_P(NotaImpressaoNotePrintE2E, ModelosEncadeadosParamNoCiclo) {
  const QString a = pasta.filePath(QStringLiteral("a.txt"));
  const QString b = pasta.filePath(QStringLiteral("b.txt"));
  const QString destinoA = Destino("DVA"), destinoB = Destino("DVB");
  Modelo(QStringLiteral("a.txt"), {QStringLiteral("*** NORUX ***"), QStringLiteral("DOC A"),
                                   QStringLiteral("*** OUTRO MODELO ***") + b,
                                   QStringLiteral("*** OUTRA IMPRESSORA *** ") + destinoB});
  Modelo(QStringLiteral("b.txt"),
         {QStringLiteral("*** NORUX ***"), QStringLiteral("DOC B"), QStringLiteral("*** OUTRO MODELO ***") + a});
  EXPECT_EQ(dvtest::MensagemDe([&] { ImprimirNota(a, destinoA, 100, 2, false, false, -1); }),
            QStringLiteral("Modelos encadeados formam um ciclo: %1.").arg(a));
  EXPECT_EQ(Saida("DVA"), QStringLiteral("DOC A\r\n"));
  EXPECT_EQ(Saida("DVB"), QStringLiteral("DOC B\r\n"));
  EXPECT_EQ(Impressoes("DVA"), 1);
  EXPECT_EQ(Impressoes("DVB"), 1);
  // The stopped chain left nothing behind: the module prints again and its
  // note filler and e-mail address are the ones from before.
  EXPECT_TRUE(imp->EmailEndereco.isEmpty());

  const QString proprio = pasta.filePath(QStringLiteral("proprio.txt"));
  Modelo(QStringLiteral("proprio.txt"), {QStringLiteral("*** NORUX ***"), QStringLiteral("DOC C"),
                                         QStringLiteral("*** OUTRO MODELO ***") + proprio});
  EXPECT_TRUE(ImprimirNota(proprio, Destino("DVC"), 100, 2, false, false, -1));
  EXPECT_EQ(Impressoes("DVC"), 1);
}

// A file path destination is written where it says, capitals and small
// letters as given; the keywords still match in any case ("email" is the
// e-mail destination, "register:" reads the printer type of the store).
TEST_P(NotaImpressaoNotePrintE2E, DestinoArquivoMantemOCaminho) {
  const QString modelo = Modelo(QStringLiteral("nota.txt"), {QStringLiteral("*** NORUX ***"), QStringLiteral("DOC")});
  ASSERT_TRUE(QDir(pasta.path()).mkpath(QStringLiteral("Saida")));
  const QString caminho = pasta.filePath(QStringLiteral("Saida/Nota.txt"));
  EXPECT_TRUE(ImprimirNota(modelo, caminho, 100, 2, false, false, -1));
  EXPECT_EQ(imp->Destino, caminho);
  QFile f(caminho);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(caminho);
  EXPECT_EQ(QString::fromLatin1(f.readAll()), QStringLiteral("DOC\r\n"));

  EXPECT_FALSE(ImprimirNota(modelo, QStringLiteral("email"), 100, 2, false, false, -1))
      << "e-mail without an address prints nothing";
  EXPECT_EQ(imp->Destino, QStringLiteral("EMAIL"));

  const QString secao = TfrmFuncoesImpressao::ChaveRegistro() + QStringLiteral("\\TipoImpressora");
  os::SettingsStore::WriteInteger(secao, QStringLiteral("LASER"), 5);
  dvtest::MensagemDe([&] { ImprimirNota(modelo, QStringLiteral("register:LASER"), 999, 3, false, false, -1); });
  os::SettingsStore::DeleteValue(secao, QStringLiteral("LASER"));
  EXPECT_EQ(imp->TipoImpressora, 5);
  EXPECT_EQ(imp->Destino, QStringLiteral("REGISTER:LASER"));
}

// Conference sheets: the items are those of the conference (with the
// conferred quantity), every conference's with number 0, and the
// conference variables only for a number above 0.
TEST_P(NotaImpressaoNotePrintE2E, FolhaDeConferencia) {
  const QString modelo = Modelo(QStringLiteral("conf.txt"),
                                {QStringLiteral("*** NORUX ***"), QStringLiteral("CONF"),
                                 QStringLiteral("*** INICIO ITENS ***"),
                                 QStringLiteral("'SEQ ' + STR(TGFITE.SEQUENCIA) + ' QTD ' + STR(TGFITE.QTD__CONF)"),
                                 QStringLiteral("*** FIM ITENS ***")});
  const QString destino = Destino("DVCONF");
  Exec(QStringLiteral("INSERT INTO TGFMON (CODMODNF, CAMINHO, TIPOIMPRESSORA) VALUES (8, :C, 2)"),
       {{QStringLiteral("C"), {modelo, db::FieldType::String}}});
  Exec(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, AUTOMATICO, IMPNOTA, MODNOTAFIS, TIPOIMPRESSORA) "
                      "VALUES ('NOTCONF', 1, ' ', 'S', :D, 8, '2')"),
       {{QStringLiteral("D"), {destino, db::FieldType::String}}});
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (4, 'MARIA', 'x')");
  Exec("INSERT INTO TGFCOL (NUCONF, CODUSU, DTALTER) VALUES (31, 4, '2026-03-05 14:07:09')");
  Exec("INSERT INTO TGFCOL (NUCONF, CODUSU, DTALTER) VALUES (32, 4, '2026-03-06 09:00:00')");
  for (int seq : {1, 2, 3})
    Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG) "
                        "VALUES (100, %1, 1, %1, 'R', 10)").arg(seq), {});
  Exec("INSERT INTO TGFCOI (NUCONF, NUNOTAORIG, SEQUENCIAORIG, QTD) VALUES (31, 100, 1, 5)");
  Exec("INSERT INTO TGFCOI (NUCONF, NUNOTAORIG, SEQUENCIAORIG, QTD) VALUES (31, 100, 3, 7)");
  Exec("INSERT INTO TGFCOI (NUCONF, NUNOTAORIG, SEQUENCIAORIG, QTD) VALUES (32, 100, 2, 9)");

  auto linhas = [&] {
    QStringList l = Saida("DVCONF").split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    std::sort(l.begin(), l.end());
    return l;
  };
  imp->ImprimirConferencia(31, 100);
  EXPECT_EQ(linhas(), (QStringList{QStringLiteral("CONF"), QStringLiteral("SEQ 1 QTD 5"), QStringLiteral("SEQ 3 QTD 7")}));
  EXPECT_EQ(Var("nuconf"), QStringLiteral("       31"));
  EXPECT_EQ(imp->NumeroConferencia, -1);
  EXPECT_TRUE(imp->SqlItensSubstituto.isEmpty());

  imp->ImprimirConferencia(0, 100);
  EXPECT_EQ(linhas(), (QStringList{QStringLiteral("CONF"), QStringLiteral("SEQ 1 QTD 5"), QStringLiteral("SEQ 2 QTD 9"),
                                   QStringLiteral("SEQ 3 QTD 7")}));
  EXPECT_EQ(Var("nuconf"), QStringLiteral("#AUSENTE"));

  // AUTOMATICO "N": nothing printed.
  QFile::remove(Arquivo("DVCONF"));
  Exec("UPDATE TGFNUM SET AUTOMATICO = 'N' WHERE ARQUIVO = 'NOTCONF'");
  imp->ImprimirConferencia(31, 100);
  EXPECT_FALSE(QFileInfo::exists(Arquivo("DVCONF")));
}

// A numbering key whose model has no template file asks the note-model
// dialog; its choice prints, Cancel gives no template.
TEST_P(NotaImpressaoNotePrintE2E, ModeloNumeracaoPerguntaOModelo) {
  struct Escolha : TfrmModelosNota {
    explicit Escolha(QString c) : caminho(std::move(c)) {}
    bool Escolhe(QString& c) override {
      ++vezes;
      c = caminho;
      return !caminho.isEmpty();
    }
    QString caminho;
    int vezes = 0;
  };
  Exec("INSERT INTO TGFMON (CODMODNF, CAMINHO, TIPOIMPRESSORA) VALUES (9, ' ', 3)");
  Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, AUTOMATICO, IMPNOTA, MODNOTAFIS, TIPOIMPRESSORA) "
       "VALUES ('NOTCONF', 1, ' ', 'S', 'lpt1:', 9, '3')");
  for (const QString& escolhido : {QStringLiteral("/modelos/escolhido.txt"), QString()}) {
    auto* dialogo = new Escolha(escolhido);
    RegistroModelosNota::Registra([dialogo] { return dialogo; });
    QString impressora, caminho = QStringLiteral("x");
    bool automatico = false;
    int tipo = 0;
    ASSERT_TRUE(imp->ModeloNumeracao(QStringLiteral("NOTCONF"), impressora, automatico, tipo, caminho));
    EXPECT_EQ(dialogo->vezes, 1);
    EXPECT_EQ(caminho, escolhido);
    EXPECT_TRUE(automatico);
    EXPECT_EQ(tipo, 3);
  }
  RegistroModelosNota::Registra(nullptr);
}

// E-mail: the partner's address by the recipient rule, the ".HTM" twin of
// a ".TXT" template, the subject from the operation; EnviarNotaEmail logs
// the sending once in TGFENV. Destination "EMAIL" without an address, or
// with the e-mail list cancelled, prints nothing and returns false.
class NotaEmailNotePrintE2E : public NotaImpressaoNotePrintE2E {
 protected:
  void SetUp() override {
    NotaImpressaoNotePrintE2E::SetUp();
    TdmEmail& email = DmEmail(*dm);
    email.SMTP.ServidorSMTP = QStringLiteral("127.0.0.1");
    email.SMTP.PortaSMTP = servidor.Porta();
    email.SMTP.SegurancaSMTP = QStringLiteral("N");
    email.SMTP.TipoSMTP = QStringLiteral("N");
    email.TempoLimiteMs = 5000;
    email.MostraMensagens = false;
    dm->EmailUsuLogado = QStringLiteral("loja@empresa.com.br");
    dm->CodUsuLogado = 6;
    // A purchase order to a partner whose purchase e-mails go to his own
    // address.
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) "
         "VALUES (2, '2026-01-01 00:00:00', 'O', 'PEDIDO DE COMPRA')");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ECOMPRA, EMAIL) VALUES (7, 'FORNECEDOR', 'P', 'compras@fornecedor.com.br')");
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODPARC, CODTIPOPER, DHTIPOPER, TIPMOV, NUMNOTA) "
         "VALUES (200, 1, 7, 2, '2026-01-01 00:00:00', 'O', 77)");
    txt = Modelo(QStringLiteral("pedido.txt"), {QStringLiteral("*** NORUX ***"), QStringLiteral("MODELO TXT")});
    Modelo(QStringLiteral("pedido.HTM"), {QStringLiteral("*** NORUX ***"), QStringLiteral("MODELO HTM")});
    anterior = TfrmFuncoesImpressao::ExecutaListaEmail;
  }
  void TearDown() override {
    TfrmFuncoesImpressao::ExecutaListaEmail = anterior;
    NotaImpressaoNotePrintE2E::TearDown();
  }
  QString txt;
  std::function<int(QDialog&)> anterior;
  ServidorSmtpTeste servidor;
};

TEST_P(NotaEmailNotePrintE2E, EnviaComGemeoHTMERegistraOEnvio) {
  const QString semGemeo = Modelo(QStringLiteral("outro.txt"), {QStringLiteral("*** NORUX ***"), QStringLiteral("SO TXT")});
  struct Caso {
    QString modelo;
    const char* corpo;
    const char* ausente;
  } casos[] = {{txt, "MODELO HTM", "MODELO TXT"}, {semGemeo, "SO TXT", "MODELO HTM"}};
  int enviados = 0;
  for (const Caso& c : casos) {
    ASSERT_TRUE(EnviarNotaEmail(c.modelo, QStringLiteral("cliente@exemplo.com.br"), 200));
    ASSERT_EQ(servidor.Mensagens().size(), ++enviados);
    const auto msg = servidor.Mensagens().last();
    EXPECT_EQ(msg.destinatarios.value(0), QByteArray("<cliente@exemplo.com.br>"));
    EXPECT_TRUE(msg.dados.contains(c.corpo)) << c.corpo;
    EXPECT_FALSE(msg.dados.contains(c.ausente)) << c.ausente;
    EXPECT_TRUE(msg.dados.contains("Subject: " + imp->DescricaoOperacaoEmail.toLatin1() + "\r\n"));
  }
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFENV WHERE NUNOTA = 200 AND CODUSU = 6 "
                                 "AND EMAIL = 'cliente@exemplo.com.br'")),
            2) << "one row per e-mailed note";
  EXPECT_TRUE(imp->EmailEndereco.isEmpty()) << "no later document goes to this recipient";
  EXPECT_EQ(dvtest::MensagemDe([&] { EnviarNotaEmail(pasta.filePath(QStringLiteral("falta.txt")), QStringLiteral("a@b.c"), 200); }),
            QStringLiteral("Não encontramos o arquivo de modelo \"%1\"!").arg(pasta.filePath(QStringLiteral("falta.txt"))));

  // ImprimirNota with e-mail: the partner's address and the twin; the
  // subject flag sends it without the subject.
  EXPECT_TRUE(ImprimirNota(txt, QStringLiteral("EMAIL"), 200, 2, true, false, -1));
  auto msg = servidor.Mensagens().last();
  EXPECT_EQ(msg.destinatarios.value(0), QByteArray("<compras@fornecedor.com.br>"));
  EXPECT_TRUE(msg.dados.contains("MODELO HTM"));
  EXPECT_TRUE(msg.dados.contains(imp->DescricaoOperacaoEmail.toLatin1()));
  EXPECT_TRUE(ImprimirNota(txt, QStringLiteral("EMAIL"), 200, 2, true, true, -1));
  msg = servidor.Mensagens().last();
  EXPECT_FALSE(msg.dados.contains(imp->DescricaoOperacaoEmail.toLatin1()));
  EXPECT_FALSE(imp->AssuntoVazio);
}

TEST_P(NotaEmailNotePrintE2E, EmailSemEnderecoOuCanceladoNaoImprime) {
  Exec("UPDATE TGFPAR SET EMAIL = NULL WHERE CODPARC = 7");
  int abertas = 0;
  int resposta = ui::mrCancel;
  QString escolhida;
  TfrmFuncoesImpressao::ExecutaListaEmail = [&](QDialog&) {
    ++abertas;
    FuncoesImpressao().ListaEmail = escolhida;
    return resposta;
  };
  struct Caso {
    int resposta;
    const char* escolhida;
    bool comEmail;
    int abertas;
    bool impresso;
  } casos[] = {
      {ui::mrCancel, "", true, 1, false},                          // the list cancelled
      {ui::mrOk, "", true, 1, false},                              // OK with no address chosen
      {ui::mrOk, ";contato@fornecedor.com.br", true, 1, true},     // a contact chosen
      {ui::mrOk, "", false, 0, false},                             // "EMAIL" without e-mail asked
  };
  for (const Caso& c : casos) {
    abertas = 0;
    resposta = c.resposta;
    escolhida = QLatin1String(c.escolhida);
    const qsizetype antes = servidor.Mensagens().size();
    EXPECT_EQ(ImprimirNota(txt, QStringLiteral("EMAIL"), 200, 2, c.comEmail, false, -1), c.impresso) << c.escolhida;
    EXPECT_EQ(abertas, c.abertas);
    EXPECT_EQ(servidor.Mensagens().size(), antes + (c.impresso ? 1 : 0));
    EXPECT_EQ(TfrmFuncoesImpressao::Rastro().contains(QStringLiteral("ModeloToImpressao")), c.impresso)
        << "nothing rendered";
  }
  EXPECT_EQ(servidor.Mensagens().last().destinatarios.value(0), QByteArray("<contato@fornecedor.com.br>"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFENV")), 0);
}

}  // namespace

DV_DB_TEST_SUITE(NotaImpressaoNotePrintE2E);
DV_DB_TEST_SUITE(NotaEmailNotePrintE2E);
