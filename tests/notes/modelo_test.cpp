/*
 * Tests which print template a note gets and how a note is sent by e-mail according to its TOP's
 * rows. MotorModeloTest seeds models and counters, replaces the template chooser with a scripted
 * one and turns refusals into text, so paths and errors compare alike. A counter must be
 * positioned before ModeloNota can fall back on the numbering's model. MotorEmailTest builds on
 * that fixture, adds a local SMTP server and a note whose possible recipients all have different
 * addresses, and checks who received a message.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>

#include "base/dmEmail.h"
#include "base/servicos/IFrmModelosNota.h"
#include "platform/db/Query.h"
#include "platform/os/SettingsStore.h"
#include "tests/base/email_servidorSmtp.h"
#include "tests/notes/MotorNotasTest.h"

namespace {

// The model chooser answers with the path it is given (empty: Cancel).
class MotorModeloEscolha : public TfrmModelosNota {
 public:
  using TfrmModelosNota::TfrmModelosNota;
  // The answer and the call count are static because the registered factory creates the chooser
  // when it is needed, so a test has no instance to set up. They outlive a test, which is why
  // SetUp resets both.
  static QString& Resposta() {
    static QString r;
    return r;
  }
  static int& Chamadas() {
    static int n = 0;
    return n;
  }
  // On Cancel the path is left untouched and the result is false; the call is counted either way.
  bool Escolhe(QString& caminho) override {
    ++Chamadas();
    if (Resposta().isEmpty()) return false;
    caminho = Resposta();
    return true;
  }
};

class MotorModeloTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    // The variable points to this test's own temporary folder, and the earlier value is kept for
    // TearDown. QTemporaryDir deletes the folder when the fixture is destroyed, which happens
    // after TearDown has put the old value back.
    configAnterior_ = qgetenv("DATAVARRO_CONFIG");
    qputenv("DATAVARRO_CONFIG", pasta_.path().toUtf8());
    MotorModeloEscolha::Resposta().clear();
    MotorModeloEscolha::Chamadas() = 0;
    RegistroModelosNota::Registra([] { return new MotorModeloEscolha(QCoreApplication::instance()); });
  }
  void TearDown() override {
    // Removes the scripted chooser, so later suites do not get answers left over from this one.
    RegistroModelosNota::Registra({});
    qputenv("DATAVARRO_CONFIG", configAnterior_);
    MotorNotasTest::TearDown();
  }
  void Modelo(int cod, const QString& caminho, int nuRfe = 0) {
    Insere(QStringLiteral("TGFMON"), {{"CODMODNF", cod}, {"CAMINHO", caminho}, {"NURFE", nuRfe}});
  }
  // A counter of company 1 with its default model, positioned as the
  // numbering leaves it.
  void Posiciona(int modNotaFis) {
    Contador(QStringLiteral("NOTA"), 1, 0, {{"MODNOTAFIS", modNotaFis}});
    // ModeloNota works from the row on which this shared query stands. The parameters must match
    // the key of the counter inserted above: company 1, blank series and document model 0.
    db::Query& q = *Motor().queTGFNUM;
    q.Close();
    q.ParamByName(QStringLiteral("ARQUIVO")).SetAsString(QStringLiteral("NOTA"));
    q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(1);
    q.ParamByName(QStringLiteral("SERIE")).SetAsString(QStringLiteral(" "));
    q.ParamByName(QStringLiteral("CODMODDOC")).SetAsInteger(0);
    q.Open();
  }
  // The path, or the refusal's text.
  QString Caminho(qint64 nuNota) {
    // Both outcomes become one string, so a table of cases can hold a path or a refusal in the
    // same column.
    try {
      QString c;
      Motor().ModeloNota(nuNota, c);
      return c;
    } catch (const Exception& e) {
      return QStringLiteral("ERRO: ") + e.Message();
    }
  }
  QTemporaryDir pasta_;
  QByteArray configAnterior_;
};

TEST_P(MotorModeloTest, ModeloNotaSemContadorPosicionadoRecusa) {
  // Posiciona has not been called, so there is no counter row to take a model from.
  EXPECT_EQ(Caminho(0), QStringLiteral("ERRO: Chamada inválida para o \"DMNumeracao.ModeloNota\"."));
}

// The TOP's model given to the numbering wins over the counter's; an empty
// path asks the chooser.
TEST_P(MotorModeloTest, ModeloNotaDoContadorOuDaTOP) {
  // Model 6 has blanks around its path, which must be trimmed. Model 7 exists with an empty path
  // and leads to the chooser, while model 9 is never inserted and must fail without asking.
  Modelo(5, QStringLiteral("/m/nota5.txt"));
  Modelo(6, QStringLiteral(" /m/top6.txt "));
  Modelo(7, QString());
  Posiciona(5);
  struct Caso {
    int codModNF;
    const char* escolha;
    const char* esperado;
    int chamadasEscolha;
  };
  // Code 0 falls back to the counter's model 5, and any other code replaces it. The last two cases
  // differ only in the chooser's answer: Cancel ends in an error, a chosen path is returned.
  for (const Caso& c : {
           Caso{0, "", "/m/nota5.txt", 0},
           Caso{6, "", "/m/top6.txt", 0},
           Caso{9, "", "ERRO: Não foi possível encontrar a entrada para o Modelo de Nota ( 9 ) na tabela de Modelos!", 0},
           Caso{7, "", "ERRO: Não foi possível encontrar o modelo 7 !", 1},
           Caso{7, "/m/escolhido.txt", "/m/escolhido.txt", 1},
       }) {
    SCOPED_TRACE(c.codModNF);
    MotorModeloEscolha::Resposta() = QString::fromUtf8(c.escolha);
    // The count is reset for each case, otherwise the last case would see 2 calls instead of 1.
    MotorModeloEscolha::Chamadas() = 0;
    Motor().CodModNFNumeracao = c.codModNF;
    EXPECT_EQ(Caminho(0), QString::fromUtf8(c.esperado));
    EXPECT_EQ(MotorModeloEscolha::Chamadas(), c.chamadasEscolha);
  }
}

// "REGISTER" (any case) reads the workstation's path and asks for it once
// when it is missing; a cancelled or blank answer finds no model.
TEST_P(MotorModeloTest, ModeloNoRegistroDaEstacao) {
  Modelo(8, QStringLiteral("Register"));
  Posiciona(8);
  const QString secao = QStringLiteral("\\SOFTWARE\\TOVRELA\\ESTOQUE\\NOTA");

  // The answer has blanks around it, but both the returned path and the stored value are expected
  // without them.
  script.script.PushText(QStringLiteral(" /m/posto.txt "));
  EXPECT_EQ(Caminho(0), QStringLiteral("/m/posto.txt"));
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().kind, QStringLiteral("InputQuery"));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Informe o caminho do modelo:"));
  EXPECT_EQ(script.script.Last().caption, QStringLiteral("Nota"));
  EXPECT_EQ(os::SettingsStore::ReadString(secao, QStringLiteral("Modelo")), QStringLiteral("/m/posto.txt"));

  EXPECT_EQ(Caminho(0), QStringLiteral("/m/posto.txt"));  // kept: no second question
  EXPECT_EQ(script.script.shown.size(), 1u);

  // Without this the stored path would be used and the question would not come up again.
  os::SettingsStore::DeleteValue(secao, QStringLiteral("Modelo"));
  script.script.PushText(QStringLiteral("   "));
  EXPECT_EQ(Caminho(0), QStringLiteral("ERRO: Não foi possível encontrar o modelo 8 !"));
  EXPECT_FALSE(os::SettingsStore::ValueExists(secao, QStringLiteral("Modelo")));
  // The blank answer stored nothing, so the next call asks once more and receives this Cancel.
  script.script.Push(ui::mrCancel);
  EXPECT_EQ(Caminho(0), QStringLiteral("ERRO: Não foi possível encontrar o modelo 8 !"));
}

// An NFS-e note prints with the TOP's NFS-e model when approved, else only
// as RPS (TPEMISNFSE 2) when the company marks notes as RPS.
TEST_P(MotorModeloTest, ModeloDeNotaNFSe) {
  Modelo(5, QStringLiteral("/m/nota.txt"));
  Modelo(11, QStringLiteral("/m/nfse.txt"));
  Modelo(12, QStringLiteral("/m/rps.txt"));
  TOP(10, QStringLiteral("V"), {{"NFSE", "N"}, {"CODMODNFSE", 11}, {"CODMODRPS", 12}});
  Posiciona(5);
  const QString recusa = QStringLiteral(
      "ERRO: Impressão de nota NFS-e somente se estiver \"APROVADA\" ou\r\nse o campo \"Marca Nota como RPS por "
      "Padrão\" das preferências da empresa estiver marcado.");
  struct Caso {
    const char* status;
    const char* tpEmis;
    const char* marcaRps;
    QString esperado;
  };
  // An approved note (A) takes model 11, or model 12 when its emission type is 2. A note in status
  // P with type 2 needs the company's mark. Type 3 prints with the NFS-e model even in status P
  // and without the mark, whereas types 0 and 1 are refused even with it.
  const QList<Caso> casos{
      {"A", "1", "N", QStringLiteral("/m/nfse.txt")},     {"A", "2", "N", QStringLiteral("/m/rps.txt")},
      {"P", "2", "S", QStringLiteral("/m/rps.txt")},      {"P", "2", "N", recusa},
      {"P", "0", "S", recusa},                            {"", "1", "S", recusa},
      {"P", "3", "N", QStringLiteral("/m/nfse.txt")},
  };
  qint64 nuNota = 500;
  for (const Caso& c : casos) {
    SCOPED_TRACE(nuNota);
    // MARCANOTRPS belongs to the company, so its row is replaced for each case. The notes stay and
    // take new numbers, from 500 to 506.
    Exec(QStringLiteral("DELETE FROM TGFEMP"));
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}, {"NFE", "N"}, {"NFSE", "1"}, {"MARCANOTRPS", c.marcaRps}});
    Nota(nuNota, 10, QStringLiteral("V"), {{"STATUSNFSE", c.status}, {"TPEMISNFSE", c.tpEmis}});
    EXPECT_EQ(Caminho(nuNota), c.esperado);
    ++nuNota;
  }
  // A company without NFS-e uses the numbering's model.
  Exec(QStringLiteral("UPDATE TGFEMP SET NFSE = 'N'"));
  // Note 500 is still approved and printed with /m/nfse.txt above. Only the company's setting has
  // changed, which now leads to the counter's model 5.
  EXPECT_EQ(Caminho(500), QStringLiteral("/m/nota.txt"));
}

// The additional note: the TOP's own counter, else the general one, under
// company 1 unless NOTAADICEMP; nothing without either.
TEST_P(MotorModeloTest, ModeloNotaAdicional) {
  struct Esperado {
    QString impressora, caminho;
    int tipo;
    bool automatico;
  };
  Modelo(5, QStringLiteral("/m/adic.txt"));
  Modelo(6, QStringLiteral("/m/geral.txt"));
  Modelo(7, QString());
  // The TOP's own counter is named ADIC plus the TOP code padded to six digits, so TOP 10 reads
  // ADIC000010. TOP 11 has no such counter and falls back to NOTADIC.
  Contador(QStringLiteral("ADIC000010"), 1, 0,
           {{"AUTOMATICO", "S"}, {"IMPNOTA", "lpt1"}, {"MODNOTAFIS", 5}, {"TIPOIMPRESSORA", "3"}});
  Contador(QStringLiteral("NOTADIC"), 1, 0,
           {{"AUTOMATICO", "N"}, {"IMPNOTA", "lpt2"}, {"MODNOTAFIS", 6}, {"TIPOIMPRESSORA", "x"}});
  Contador(QStringLiteral("NOTADIC"), 2, 0, {{"AUTOMATICO", "S"}, {"IMPNOTA", "lpt3"}, {"MODNOTAFIS", 7}});
  MotorModeloEscolha::Resposta() = QStringLiteral("/m/escolhido.txt");
  // The outputs start with values that differ from the expected ones, so one that the call forgets
  // to set shows up; automatico starts as true to catch a missing false.
  auto confere = [&](int top, int emp, const Esperado& e) {
    QString impressora = QStringLiteral("?"), caminho = QStringLiteral("?");
    int tipo = -1;
    bool automatico = true;
    Motor().ModeloNotaAdicional(impressora, caminho, tipo, automatico, top, emp);
    EXPECT_EQ(impressora, e.impressora);
    EXPECT_EQ(caminho, e.caminho);
    EXPECT_EQ(tipo, e.tipo);
    EXPECT_EQ(automatico, e.automatico);
  };
  {
    SCOPED_TRACE("empresa 1");
    // The call names company 2, but without NOTAADICEMP the counters of company 1 are used. In the
    // second call the printer type "x" is not a number and becomes 1.
    confere(10, 2, {QStringLiteral("lpt1"), QStringLiteral("/m/adic.txt"), 3, true});
    confere(11, 2, {QStringLiteral("lpt2"), QStringLiteral("/m/geral.txt"), 1, false});
  }
  {
    SCOPED_TRACE("empresa da nota");
    ParamLogico(QStringLiteral("NOTAADICEMP"), "S");
    // The parameter changes after the numbering has already been used, so the module is released
    // before the next lookup.
    RegistroDmNumeracao::Libera();
    // For company 2 there is no ADIC000010, so even TOP 10 gets the general counter. Its model 7
    // has an empty path, which brings in the chooser.
    confere(10, 2, {QStringLiteral("lpt3"), QStringLiteral("/m/escolhido.txt"), 1, true});
    MotorModeloEscolha::Resposta().clear();
    // Cancelling leaves the path empty without an error, unlike ModeloNota, and the printer data
    // are still returned. Company 3 has no counter, so its outputs come back empty, 0 and false.
    confere(10, 2, {QStringLiteral("lpt3"), QString(), 1, true});
    confere(10, 3, {QString(), QString(), 0, false});
  }
}

// Only an automatic additional note with a template prints.
TEST_P(MotorModeloTest, ImprimeNotaAdicionalSoAutomatica) {
  TOP(10, QStringLiteral("V"));
  Nota(500, 10, QStringLiteral("V"));
  Modelo(5, QStringLiteral("/nao/existe/adic.txt"));
  Contador(QStringLiteral("NOTADIC"), 1, 0, {{"AUTOMATICO", "N"}, {"IMPNOTA", "lpt1"}, {"MODNOTAFIS", 5}});
  // The template file does not exist, so the absence of an error shows that a counter that is not
  // automatic stops the printing before the file is looked for.
  EXPECT_NO_THROW(Motor().ImprimeNotaAdicional(500, 10, 1));
  Exec(QStringLiteral("UPDATE TGFNUM SET AUTOMATICO = 'S'"));
  try {
    // Now the error about the missing file is the wanted result: it proves that the printing was
    // attempted.
    Motor().ImprimeNotaAdicional(500, 10, 1);
    ADD_FAILURE() << "not printed";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("O arquivo de modelo \"/nao/existe/adic.txt\" não existe!!!"));
  }
}

DV_DB_TEST_SUITE(MotorModeloTest);

// ---- e-mail of a note ---------------------------------------------------------------------

class MotorEmailTest : public MotorModeloTest {
 protected:
  void SetUp() override {
    MotorModeloTest::SetUp();
    dm->NomeUsuLogado = QStringLiteral("ANA");
    dm->EmailUsuLogado = QStringLiteral("ana@empresa.com.br");
    TdmEmail& email = DmEmail(*dm);
    email.SMTP.ServidorSMTP = QStringLiteral("127.0.0.1");
    // The port comes from the running test server, so messages stay on this machine.
    email.SMTP.PortaSMTP = servidor_.Porta();
    email.SMTP.SegurancaSMTP = QStringLiteral("N");
    email.SMTP.TipoSMTP = QStringLiteral("N");
    email.TempoLimiteMs = 5000;
    // The note and everyone it can go to.
    TOP(10, QStringLiteral("V"));
    Modelo(5, QStringLiteral("/m/email.txt"));
    // The third argument fills NURFE, which marks model 6 as a formatter; rows that use it must
    // send nothing.
    Modelo(6, QStringLiteral("/m/formatador.txt"), 44);
    // Each recipient has an address of its own, so a wrong lookup shows in the result. Partner 100
    // is the note's partner and 110 its head office; 101 to 104 are the consignee, sender,
    // recipient and carrier referred to by the note below.
    Parceiro(100, {{"EMAIL", "p@x.com"}, {"CODPARCMATRIZ", 110}});
    Parceiro(110, {{"EMAIL", "m@x.com"}});
    Parceiro(101, {{"EMAIL", "c@x.com"}});
    Parceiro(102, {{"EMAIL", "e@x.com"}});
    Parceiro(103, {{"EMAIL", "d@x.com"}});
    Parceiro(104, {{"EMAIL", "t@x.com"}});
    Insere(QStringLiteral("TFPFUN"), {{"CODEMP", 1}, {"CODFUNC", 5}, {"NOMEFUNC", "FUNC"}, {"EMAIL", "n@x.com"}});
    Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 6}, {"EMAIL", "v@x.com"}});
    Insere(QStringLiteral("TSICUS"), {{"CODCENCUS", 7}, {"CODUSURESP", 8}});
    Usuario(8, "r@x.com");
    Usuario(9, "u@x.com");
    dm->CodUsuLogado = 9;
    Insere(QStringLiteral("TGFCTT"), {{"CODPARC", 100}, {"CODCONTATO", 1}, {"NOMECONTATO", "A"}, {"EMAIL", "o1@x.com"}});
    // A contact with a blank address between two good ones: it must be skipped without ending the
    // loop over the contacts.
    Insere(QStringLiteral("TGFCTT"), {{"CODPARC", 100}, {"CODCONTATO", 2}, {"NOMECONTATO", "B"}, {"EMAIL", " "}});
    Insere(QStringLiteral("TGFCTT"), {{"CODPARC", 100}, {"CODCONTATO", 3}, {"NOMECONTATO", "C"}, {"EMAIL", "o2@x.com"}});
    Nota(500, 10, QStringLiteral("V"),
         {{"CODPARC", 100}, {"CODPARCCONSIGNATARIO", 101}, {"CODPARCREMETENTE", 102}, {"CODPARCDEST", 103},
          {"CODPARCTRANSP", 104}, {"CODFUNC", 5}, {"CODVEND", 6}, {"CODCENCUS", 7}});
  }
  void Usuario(int codUsu, const char* email) {
    Insere(QStringLiteral("TSIUSU"), {{"CODUSU", codUsu}, {"NOMEUSU", QStringLiteral("U%1").arg(codUsu)},
                                      {"INTERNO", "x"}, {"EMAIL", email}});
  }
  // Numbers the rows so that several for TOP 10 have different SEQUENCIA values.
  int seq_ = 0;
  void Linha(const char* tipo, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODTIPOPER", 10}, {"SEQUENCIA", ++seq_}, {"TIPO", tipo}, {"MODELO", 5}, {"ATIVO", "S"}};
    c.insert(extra);
    Insere(QStringLiteral("TGFTEM"), c);
  }
  // The recipients of the messages sent since the last call.
  QStringList Enviados() {
    QStringList r;
    const auto msgs = servidor_.Mensagens();
    // Starts after the messages already read and strips the angle brackets around SMTP addresses,
    // so the result compares with plain text.
    for (qsizetype i = lidos_; i < msgs.size(); ++i)
      for (const QByteArray& d : msgs.at(i).destinatarios) r << QString::fromLatin1(d).remove('<').remove('>');
    lidos_ = msgs.size();
    return r;
  }
  void Envia(const TFiltroEmailNota& filtro = {}, bool avisar = false) {
    TInfoEmail info;
    info.Assunto = QStringLiteral("Nota");
    info.EmailRemetente = QStringLiteral("ana@empresa.com.br");
    info.Mensagem << QStringLiteral("corpo");
    Motor().EnviaEmailNota(500, &info, filtro, avisar);
    EXPECT_EQ(info.Mensagem, QStringList{QStringLiteral("corpo")});  // the caller's record stays as it was
  }
  ServidorSmtpTeste servidor_;
  qsizetype lidos_ = 0;
};

// Every recipient kind and where its address comes from.
TEST_P(MotorEmailTest, CadaTipoDeDestinatario) {
  // Every row gets an EMAIL value, but only type F may use it; the other types must look up their
  // own address. The blanks around it must be trimmed.
  for (const char* t : {"F", "N", "M", "C", "E", "D", "T", "P", "U", "V", "R", "O"})
    Linha(t, {{"EMAIL", " f@x.com "}});
  struct Caso {
    const char* tipo;
    QStringList esperado;
  };
  const QList<Caso> casos{
      {"F", {"f@x.com"}}, {"N", {"n@x.com"}}, {"M", {"m@x.com"}},  {"C", {"c@x.com"}},
      {"E", {"e@x.com"}}, {"D", {"d@x.com"}}, {"T", {"t@x.com"}},  {"P", {"p@x.com"}},
      {"U", {"u@x.com"}}, {"V", {"v@x.com"}}, {"R", {"r@x.com"}}, {"O", {"o1@x.com", "o2@x.com"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.tipo);
    Envia(TFiltroEmailNota{QString::fromLatin1(c.tipo), false});
    EXPECT_EQ(Enviados(), c.esperado);
  }
  // All rows at once: each address once.
  Envia();
  // Eleven types give one address each and type O gives two, which makes 13.
  EXPECT_EQ(Enviados().size(), 13);
}

// Two rows to one address send once; the row's text heads the message.
TEST_P(MotorEmailTest, MesmoEnderecoUmaVezComTextoNoTopo) {
  Exec(QStringLiteral("UPDATE TGFPAR SET CODPARCMATRIZ = 100 WHERE CODPARC = 100"));  // its own head office
  Linha("M", {{"TEXTO", "Segue a nota."}});
  Linha("P");
  Linha("F", {{"EMAIL", "P@X.COM"}});
  Envia({}, true);
  EXPECT_EQ(Enviados(), QStringList{QStringLiteral("p@x.com")});
  EXPECT_TRUE(servidor_.Mensagens().last().dados.contains("Segue a nota.\r\ncorpo"));
  EXPECT_EQ(script.script.Texts(), QStringList{QStringLiteral("E-Mail enviado com sucesso!!!")});
}

// Inactive rows, formatter models, blank addresses, partner 0 and the
// filters send nothing; a TOP without rows shows nothing either.
TEST_P(MotorEmailTest, LinhasQueNaoEnviam) {
  Linha("P", {{"ATIVO", "N"}});
  Linha("V", {{"MODELO", 6}});
  Linha("F", {{"EMAIL", "   "}});
  // The notice is requested, yet nothing may be shown because no message went out.
  Envia({}, true);
  EXPECT_TRUE(Enviados().isEmpty());
  EXPECT_TRUE(script.script.shown.empty());

  Linha("U", {{"DATACRITICA", "S"}});
  Linha("T");
  // The second filter field keeps only rows marked DATACRITICA, so the active T row is left out.
  Envia(TFiltroEmailNota{QString(), true});
  EXPECT_EQ(Enviados(), QStringList{QStringLiteral("u@x.com")});
  // The first filter field is a set of type letters. V matches it too, but its row uses the
  // formatter model 6, so only the carrier gets a message.
  Envia(TFiltroEmailNota{QStringLiteral("TV"), false});
  EXPECT_EQ(Enviados(), QStringList{QStringLiteral("t@x.com")});

  // The active T row now refers to carrier 0, which counts as no partner and gives no address.
  Exec(QStringLiteral("UPDATE TGFCAB SET CODPARC = 0, CODPARCTRANSP = 0"));
  Envia(TFiltroEmailNota{QStringLiteral("PMOT"), false});
  EXPECT_TRUE(Enviados().isEmpty());
}

// Without a record the note goes through the template printer's e-mail
// output, only for rows with a template, and no message is shown.
TEST_P(MotorEmailTest, SemRegistroImprimeParaEmail) {
  Modelo(7, QString());
  Linha("P", {{"MODELO", 7}});  // no template: skipped
  Linha("F", {{"EMAIL", ""}});  // no address: skipped
  // No error here means that neither row reached the printer.
  EXPECT_NO_THROW(Motor().EnviaEmailNota(500, nullptr, {}, true));
  // This row has both an address and a template path, so the printer is reached. Its error about
  // the missing file is the proof, since nothing arrives at the SMTP server.
  Linha("V");
  try {
    Motor().EnviaEmailNota(500, nullptr, {}, true);
    ADD_FAILURE() << "not printed";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Não encontramos o arquivo de modelo \"/m/email.txt\"!"));
  }
  EXPECT_TRUE(Enviados().isEmpty());
  EXPECT_TRUE(script.script.shown.empty());
}

DV_DB_TEST_SUITE(MotorEmailTest);

}  // namespace
