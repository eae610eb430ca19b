// The NF-e module on a database (both engines): settings and their bounds,
// loading and the layout versions of the company, the numbering of a
// confirmed note with its random code and key, the series rules, the
// checks before sending and the occurrence log, a status request against
// the simulated server, and two workstations numbering at once.
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include "base/security/senha.h"
#include "base/servicos/IDmAtraso.h"
#include "fiscal/nfe/chaveAcesso.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/servidorNFe.h"
#include "platform/db/MemoryTable.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fixtures.h"

namespace {

// Reads the literal as UTF-8, so expected messages with accents compare equal to the module's
// text.
QString U(const char* t) { return QString::fromUtf8(t); }

// Fixture with one NF-e company in a city of UF 43, operation type 20 on model 55, a counter for
// series 1 and one product. A test adds its notes and settings first and then calls Nfe(); after
// changing the company's rows or a parameter it drops the module with NovoModulo().
class NfeCore : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Insere(QStringLiteral("TSICID"), {{"CODCID", 10}, {"NOMECID", "PORTO ALEGRE"}, {"UF", 43}});
    // The CNPJ has valid check digits, which the emitter check needs, and it fills positions 6 to
    // 19 of the expected keys. City 10 supplies the 43 they start with.
    Exec(QStringLiteral("UPDATE TSIEMP SET CGC = '11222333000181', CODCID = 10 WHERE CODEMP = 1"));
    // NFE '2' comes back as TPAMBNFE 2 on the notes and as tipoAmbiente=2 in the requests.
    // VERSAONFE 401 selects layout 2.00; tests that need another layout overwrite it.
    Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '2', VERSAONFE = 401 WHERE CODEMP = 1"));
    // Numbers by series (TIPONUMERACAO "S").
    TOP(20, QStringLiteral("V"),
        {{"NFE", "N"}, {"CODMODDOC", 55}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "S"}, {"VALIDADATA", "N"}});
    // The counter stores the last number used, so the first note numbered in series 1 gets 123.
    Contador(QStringLiteral("VENDA"), 1, 122, {{"SERIE", "1"}});
    Produto(1);
  }
  void TearDown() override {
    // The module works on the database of the base fixture, so it is destroyed before that fixture
    // is taken down.
    nfe_.reset();
    MotorNotasTest::TearDown();
  }
  // The module, made once the test wrote its settings.
  TdmNFEFiscal& Nfe() {
    // Built on first use rather than in SetUp, because the settings are read from the database and
    // a test must be able to write them beforehand.
    if (!nfe_) {
      Motor();
      nfe_ = std::make_unique<TdmNFEFiscal>(nullptr);
      // The module reads the time through this function. It captures the fixture and not a value,
      // so a test that moves agora changes the module's clock at once.
      nfe_->Relogio = [this] { return agora; };
    }
    return *nfe_;
  }
  // The next Nfe() call builds a new module, which reads parameters and company again; without
  // this the old values would still be in use.
  void NovoModulo() { nfe_.reset(); }
  // A confirmed sale of series 1 with one item.
  void NotaNFe(qint64 nuNota, const QVariantMap& extra = {}) {
    QVariantMap c{{"SERIENOTA", "1"}, {"STATUSNOTA", "L"}, {"TPEMISNFE", 1}, {"DTMOV", Dt(2026, 12, 1)}};
    // Values in extra replace the defaults of the same column, so {"SERIENOTA", "901"} gives a
    // note of series 901 and not of series 1.
    c.insert(extra);
    Nota(nuNota, 20, QStringLiteral("V"), c);
    Item(nuNota, 1, 1, 1, 10);
  }
  // Reads one column of the note's header straight from the database, so the tests see what was
  // written and not what the module holds in memory.
  QVariant Cab(qint64 nuNota, const char* coluna) {
    // A column name cannot be a bound parameter, so it is joined into the text; callers pass
    // literals. The note number is bound.
    return Valor(QStringLiteral("SELECT %1 FROM TGFCAB WHERE NUNOTA = :N").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), {nuNota}}});
  }
  // 10:20:30 as a fraction of a day: 37230 seconds of 86400. The module stores it in HRMOV and
  // HRACT as the integer 102030.
  TDateTime agora = os::EncodeDate(2026, 12, 1) + (10 * 3600 + 20 * 60 + 30) / 86400.0;
  std::unique_ptr<TdmNFEFiscal> nfe_;
};

// Bad values never raise an error here. The timeout has a floor, the font size is clamped at both
// ends, and the coded options fall back to 0 when out of range.
TEST_P(NfeCore, LimitesDosParametros) {
  const struct {
    const char* chave;
    qint64 valor;
    // A pointer to member lets a single table check different fields of the configuration; the
    // loop applies it to the structure just read.
    int TConfigNFe::*campo;
    // The parameter is in seconds and the field in milliseconds, with a floor of 600 seconds: 30
    // gives 600000, while 700 is above the floor and gives 700000.
    int esperado;
  } casos[] = {{"TOUTSEGSERVNFE", 0, &TConfigNFe::TempoLimiteMs, 600000},
               {"TOUTSEGSERVNFE", 30, &TConfigNFe::TempoLimiteMs, 600000},
               {"TOUTSEGSERVNFE", 700, &TConfigNFe::TempoLimiteMs, 700000},
               {"TAMASSINATNFE", 0, &TConfigNFe::TamanhoAssinatura, 3000},
               {"TAMASSINATNFE", 4500, &TConfigNFe::TamanhoAssinatura, 4500},
               {"DANFEFONTIA", 3, &TConfigNFe::FonteItensDanfe, 5},
               {"DANFEFONTIA", 20, &TConfigNFe::FonteItensDanfe, 12},
               {"DANFEFONTIA", 8, &TConfigNFe::FonteItensDanfe, 8},
               {"VALIDAXMLNFE", 3, &TConfigNFe::ValidaXML, 0},
               {"VALIDAXMLNFE", 2, &TConfigNFe::ValidaXML, 2},
               {"ORDITENS", 10, &TConfigNFe::OrdemItens, 0},
               {"RAZDESTINADANFE", -1, &TConfigNFe::NomeDestinatario, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.chave) + " " + std::to_string(c.valor));
    // The parameter is written and read back through a static function, so no module has to be
    // built for each case.
    ParamInteiro(QString::fromLatin1(c.chave), c.valor);
    EXPECT_EQ(TdmNFEFiscal::LeConfiguracao(*dm).*(c.campo), c.esperado);
  }
  // The loop left this parameter at 700. Zero brings the limit back to the floor, which is then
  // expected on the server connection too.
  ParamInteiro(QStringLiteral("TOUTSEGSERVNFE"), 0);
  ParamTexto(QStringLiteral("IPSERVNFE"), QStringLiteral("  "));
  // The empty line between the two pairs must be dropped and not become an entry of the list.
  ParamTexto(QStringLiteral("SERIENFESCAN"), QStringLiteral("1=900\r\n\r\n2=901\r\n"));
  ParamTexto(QStringLiteral("NATTITNAONOT"), QStringLiteral("10,20"));
  // The text is not a list of numbers. It is refused when the list is asked for and not when the
  // module is built, so the other settings can still be checked below.
  ParamTexto(QStringLiteral("TOPNFEINTEGR"), QStringLiteral("5 OR 1=1"));
  NfeCore::Nfe();
  EXPECT_EQ(Nfe().Config.Servidores, QStringLiteral("localhost"));
  EXPECT_EQ(Nfe().Servidor().Ligacao.TempoLimiteMs, 600000);
  EXPECT_EQ(Nfe().Config.SeriesSCAN, (QStringList{QStringLiteral("1=900"), QStringLiteral("2=901")}));
  EXPECT_EQ(Nfe().NaturezasTitulosForaNota(), (QList<qint64>{10, 20}));
  EXPECT_EQ(dvtest::MensagemDe([&] { Nfe().TOPsIntegracaoNFe(); }),
            U("Parâmetro TOPNFEINTEGR deve ser uma lista de códigos numéricos separados por vírgula."));
  // The most notes of a batch, by company.
  for (const auto& [valor, esperado] : std::vector<std::pair<int, int>>{{0, 50}, {80, 50}, {20, 20}}) {
    // 0 and 80 both end at 50, so zero means the maximum and a larger value is cut to it; 20 lies
    // within the limit and is kept.
    Exec(QStringLiteral("UPDATE TGFEMP SET MAXNOTASLOTENFE = :V"), {{QStringLiteral("V"), {valor}}});
    NovoModulo();
    // The limit belongs to the company, so it is read after the company is opened.
    Nfe().AbreEmpresa(1);
    EXPECT_EQ(Nfe().MaximoNotasLote, esperado) << valor;
  }
}

// UsaNFe needs a note that exists and has items, an operation type that issues NF-e and a company
// that does. Each refusal below removes one of these conditions.
TEST_P(NfeCore, UsaNFeEVersoesDaEmpresa) {
  NotaNFe(500);
  // This call also loads the note and opens its company, which is why the layout version can be
  // asked for next without AbreEmpresa.
  EXPECT_TRUE(Nfe().UsaNFe(500));
  EXPECT_EQ(Nfe().VersaoLeiaute(QStringLiteral("NFe")), QStringLiteral("2.00"));
  // Eight digits on layout 2.00, where the key gives one position to the emission type; layout
  // 1.10 further down allows nine.
  EXPECT_EQ(Nfe().LimiteNumeroAleatorio(), 99999999);
  EXPECT_EQ(Nfe().TextoEntradaSaida1, QStringLiteral("0 - ENTRADA"));
  // Zero and a number with no note answer false instead of raising an error.
  EXPECT_FALSE(Nfe().UsaNFe(0));
  EXPECT_FALSE(Nfe().UsaNFe(999));
  Nota(501, 20, QStringLiteral("V"));  // no items
  EXPECT_FALSE(Nfe().UsaNFe(501));
  TOP(21, QStringLiteral("V"), {{"NFE", "T"}});
  Nota(502, 21, QStringLiteral("V"));
  // The item rules out the refusal just tested for note 501, leaving the operation type as the
  // reason: its NFE is "T" where type 20 has "N".
  Item(502, 1, 1, 1, 1);
  EXPECT_FALSE(Nfe().UsaNFe(502));
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = 'N', VERSAONFE = 203"));
  NovoModulo();
  EXPECT_FALSE(Nfe().UsaNFe(500));
  EXPECT_EQ(Nfe().TextoEntradaSaida1, U("1 - SAÍDA"));
  EXPECT_EQ(Nfe().VersaoLeiaute(QStringLiteral("NFe")), QStringLiteral("1.10"));
  EXPECT_EQ(Nfe().LimiteNumeroAleatorio(), 999999999);
  // consSitNFe follows the note loaded when the company was opened.
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1', VERSAONFE = 401"));
  // The date is set once for both cases that follow. With the note unchanged, NFE '1' gives
  // version 2.00 and NFE '2' gives 2.01.
  Exec(QStringLiteral("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 500"), {{QStringLiteral("D"), {QDate(2012, 10, 15), db::FieldType::Date}}});
  NovoModulo();
  EXPECT_TRUE(Nfe().UsaNFe(500));
  EXPECT_EQ(Nfe().VersaoLeiaute(QStringLiteral("consSitNFe")), QStringLiteral("2.00"));
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '2'"));
  NovoModulo();
  EXPECT_TRUE(Nfe().UsaNFe(500));
  EXPECT_EQ(Nfe().VersaoLeiaute(QStringLiteral("consSitNFe")), QStringLiteral("2.01"));
  // The emitter's CNPJ.
  EXPECT_NO_THROW(Nfe().ValidaCNPJEmitente());
  // Changing the ending from 81 to 91 breaks the first check digit while the length stays right,
  // so the refusal comes from the digits.
  Exec(QStringLiteral("UPDATE TSIEMP SET CGC = '11222333000191'"));
  NovoModulo();
  Nfe().AbreEmpresa(1);
  EXPECT_EQ(dvtest::MensagemDe([&] { Nfe().ValidaCNPJEmitente(); }),
            U("CNPJ da empresa emitente da nota está inválido."));
}

// A confirmed note of series 1 on version 401: the counter's number, an
// eight-digit random code and a key that checks, with the emission type at
// position 35; its titles made before the number take it (one numbered of
// its own keeps its number); a second call changes nothing.
TEST_P(NfeCore, NumeraNotaConfirmada) {
  NotaNFe(500);
  // The first title still has number 0 and must receive the note's; the second already has 777 and
  // must keep it.
  for (const auto& [nuFin, numNota] : {std::pair{9001, 0}, std::pair{9002, 777}})
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin}, {"NUNOTA", 500}, {"CODEMP", 1}, {"NUMNOTA", numNota},
                                      {"RECDESP", 1}, {"CODPARC", 7}, {"VLRDESDOB", 10}, {"DTNEG", Dt(2026, 12, 1)},
                                      {"DTVENC", Dt(2026, 12, 31)}, {"DHMOV", DtHr(2026, 12, 1)}});
  // The second argument is the emission type. Everything below reads what this call wrote, so the
  // test stops if it fails.
  ASSERT_TRUE(Nfe().NumeraNotaNFe(500, 1));
  EXPECT_EQ(Cab(500, "NUMNOTA").toLongLong(), 123);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFFIN WHERE NUFIN = 9001")).toLongLong(), 123);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFFIN WHERE NUFIN = 9002")).toLongLong(), 777);
  // The code is random, so its range is checked here and the stored value is used below to find it
  // again in the key.
  const qint64 cNF = Cab(500, "NUMALEATORIO").toLongLong();
  EXPECT_GE(cNF, 1);
  EXPECT_LT(cNF, 100000000);
  const QString chave = Cab(500, "CHAVENFE").toString();
  // The length comes first because the checks below cut by position: UF 2, year and month 4, CNPJ
  // 14, model 2, series 3, number 9, emission type 1, code 8 and check digit 1 make 44.
  ASSERT_EQ(chave.size(), 44);
  EXPECT_TRUE(ChaveNFeValida(chave));
  EXPECT_EQ(chave.left(2), QStringLiteral("43"));
  EXPECT_EQ(chave.mid(2, 4), QStringLiteral("2612"));
  EXPECT_EQ(chave.mid(6, 14), QStringLiteral("11222333000181"));
  EXPECT_EQ(chave.mid(20, 2), QStringLiteral("55"));
  EXPECT_EQ(chave.mid(22, 3), QStringLiteral("001"));
  EXPECT_EQ(chave.mid(25, 9), QStringLiteral("000000123"));
  EXPECT_EQ(chave.mid(34, 1), QStringLiteral("1"));
  // The code is padded with zeros to eight digits; without that a small code would move the check
  // digit out of place.
  EXPECT_EQ(chave.mid(35, 8), QStringLiteral("%1").arg(cNF, 8, 10, QLatin1Char('0')));
  EXPECT_EQ(Cab(500, "TPAMBNFE").toString().trimmed(), QStringLiteral("2"));
  // The note's DTMOV is the same day as the test clock, so the time is stored as well.
  EXPECT_EQ(Cab(500, "HRMOV").toLongLong(), 102030);  // moved today
  // Numbered and keyed: nothing more.
  EXPECT_FALSE(Nfe().NumeraNotaNFe(500, 1));
  EXPECT_EQ(Cab(500, "CHAVENFE").toString(), chave);
  // The refused second call drew nothing: the counter is still at the number of the first.
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA'")).toLongLong(), 123);
  // The key of a note that has one, and of a note without a number, is
  // refused.
  Nfe().CarregaNota(500);
  EXPECT_EQ(dvtest::MensagemDe([&] { Nfe().GeraChaveNFe(500, 7); }),
            U("A Chave da NFE já existe para a nota de número único = 500."));
  NotaNFe(501);
  // NotaNFe sets no NUMNOTA, so this note's number is zero. It is loaded before the key is
  // requested.
  Nfe().CarregaNota(501);
  EXPECT_EQ(dvtest::MensagemDe([&] { Nfe().GeraChaveNFe(501, 7); }),
            U("Não é possível gerar a \"Chave da NFE\" para uma nota com número zero."));
  // Both are filled in by the call. The provisional key accepts the unnumbered note just refused,
  // by using number 1 in place of its zero.
  qint64 numero = 0, codigo = 0;
  const QString provisoria = Nfe().GeraChaveValidacao(numero, codigo);
  EXPECT_EQ(numero, 1);
  EXPECT_TRUE(ChaveNFeValida(provisoria));
  EXPECT_EQ(provisoria.mid(34, 1), QStringLiteral("1"));
}

// The key of a note numbered 123 with random code 7, on versions 401 and
// 400 (the 400 key has no emission type and a nine-digit code).
TEST_P(NfeCore, ChaveDaNotaPorVersao) {
  // Number and code are both fixed, so the whole key can be compared, check digit included.
  NotaNFe(500, {{"NUMNOTA", 123}, {"TPEMISNFE", 1}});
  Nfe().CarregaNota(500);
  // In parts: 43, 2612, 11222333000181, 55, 001, 000000123, emission type 1, code 00000007, check
  // digit 1.
  EXPECT_EQ(Nfe().GeraChaveNFe(500, 7), QStringLiteral("43261211222333000181550010000001231000000071"));
  Exec(QStringLiteral("UPDATE TGFEMP SET VERSAONFE = 400"));
  NovoModulo();
  Nfe().CarregaNota(500);
  // The same parts up to the number, then code 000000007 and check digit 3. The ninth digit of the
  // code takes the place of the emission type, so the length stays 44.
  EXPECT_EQ(Nfe().GeraChaveNFe(500, 7), QStringLiteral("43261211222333000181550010000001230000000073"));
}

// The number is written in the caller's transaction, which numbering never
// ends: its rollback gives the number back.
TEST_P(NfeCore, NumeracaoNaTransacaoDoChamador) {
  NotaNFe(500);
  // The test plays the caller here: it opens the transaction and keeps the ticket with which it
  // must end it.
  const db::TransactionTicket t = dm->dba.StartTransaction();
  EXPECT_TRUE(Nfe().NumeraNotaNFe(500, 1));
  EXPECT_TRUE(dm->dba.InTransaction());
  // Depth 1 shows that numbering left no level of its own open and did not close the caller's.
  EXPECT_EQ(dm->dba.TransactionDepth(), 1);
  dm->Rollback(t);
  EXPECT_EQ(Cab(500, "NUMNOTA").toLongLong(), 0);
  // An empty key counts as no key, whether it is read back as null or as an empty text.
  EXPECT_TRUE(Cab(500, "CHAVENFE").isNull() || Cab(500, "CHAVENFE").toString().isEmpty());
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA'")).toLongLong(), 122);
  // A refusal leaves nothing behind.
  Exec(QStringLiteral("UPDATE TGFCAB SET SERIENOTA = '01' WHERE NUNOTA = 500"));
  EXPECT_FALSE(dvtest::MensagemDe([&] { Nfe().NumeraNotaNFe(500, 1); }).isEmpty());
  // With no caller to clean up, a transaction still open here would be one that the refused call
  // had left behind.
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Cab(500, "NUMNOTA").toLongLong(), 0);
}

// An operation type without a document model: refused before a number is
// drawn, by the sending's numbering and by the confirmation's check, the
// counter untouched; a model without a government code is refused alike.
TEST_P(NfeCore, TOPSemModeloDeDocumentoRecusadaAntesDoNumero) {
  NotaNFe(500);
  const QString recusa = U("A TOP 20 da nota NF-e não tem modelo de documento fiscal (CODMODDOC) com código da SEFAZ.");
  // 0 stands for no model at all and 77 for a model without a government code; both must give the
  // same message.
  for (const char* modelo : {"0", "77"}) {
    SCOPED_TRACE(modelo);
    Exec(QStringLiteral("UPDATE TGFTOP SET CODMODDOC = %1 WHERE CODTIPOPER = 20").arg(QLatin1String(modelo)));
    NovoModulo();
    EXPECT_EQ(dvtest::MensagemDe([&] { Nfe().NumeraNotaNFe(500, 1); }), recusa);
    EXPECT_EQ(dvtest::MensagemDe([&] { Motor().ValidaModeloDocumentoNFe(500); }), recusa);
    // The items check passes for the same note: the missing model is reported by its own check and
    // not by this one.
    EXPECT_NO_THROW(Motor().ValidaItensNFe(500));
    EXPECT_EQ(Cab(500, "NUMNOTA").toLongLong(), 0);
    EXPECT_TRUE(Cab(500, "CHAVENFE").toString().isEmpty());
    EXPECT_EQ(Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA'")).toLongLong(), 122);
  }
  Exec(QStringLiteral("UPDATE TGFTOP SET CODMODDOC = 55 WHERE CODTIPOPER = 20"));
  NovoModulo();
  // The same note is numbered once the model is back, so the earlier refusals left no state that
  // blocks it.
  EXPECT_TRUE(Nfe().NumeraNotaNFe(500, 1));
  EXPECT_EQ(Cab(500, "CHAVENFE").toString().mid(20, 2), QStringLiteral("55"));
}

// The series is judged as text and not by its value: "01" and " 1" would both read as 1 and are
// refused, and "0" is valid while an empty series is not. The company is opened first because the
// allowed range depends on its layout.
TEST_P(NfeCore, SeriesDaNFe) {
  Nfe().AbreEmpresa(1);
  const QString primeira =
      U("Série de Nota NFe deve ser de 0 a 999, não pode ter zero a esquerda e não pode ter espaço em branco.");
  const struct {
    const char* serie;
    int numero;  // -1: refused with erro
    QString erro;
  } casos[] = {{"1", 1, {}},       {"0", 0, {}},        {"999", 999, {}},    {"01", -1, primeira},
               {" 1", -1, primeira}, {"1000", -1, primeira}, {"-1", -1, primeira}, {"", -1, primeira},
               {"895", -1, U("Série de Nota NFe não pode estar entre 890 e 899.")}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.serie);
    // A valid series is returned as a number. A refused one raises the message with the caller's
    // prefix in front, which is how callers name the note or parameter at fault.
    if (c.numero >= 0)
      EXPECT_EQ(Nfe().ValidaSerieNFe(U(c.serie), QString()), c.numero);
    else
      EXPECT_EQ(dvtest::MensagemDe([&] { Nfe().ValidaSerieNFe(U(c.serie), QStringLiteral("P: ")); }),
                QStringLiteral("P: ") + c.erro);
  }
  // 895 is a series of layout 1.x companies.
  Exec(QStringLiteral("UPDATE TGFEMP SET VERSAONFE = 400"));
  NovoModulo();
  Nfe().AbreEmpresa(1);
  EXPECT_EQ(Nfe().ValidaSerieNFe(QStringLiteral("895"), QString()), 895);
}

TEST_P(NfeCore, SerieAlternativaDoSCAN) {
  // Type 20 numbers by series, so a note moved to series 900 needs a counter for that series as
  // well as the one for series 1.
  Contador(QStringLiteral("VENDA"), 1, 40, {{"SERIE", "900"}});
  const QString prefixo = QStringLiteral("Numerar Nota NFe. Nota de número único = 500. Série = 1. ");
  // The pair is read in both directions: "1=900" and "900=1" each take series 1 to 900. Emission
  // type 1 ignores the parameter, and type 3 refuses a missing pair, a partner outside the SCAN
  // series or a malformed one.
  const struct {
    const char* parametro;
    int tipo;
    const char* serie;  // null: refused
    QString erro;
  } casos[] = {
      {"1=900", 3, "900", {}},
      {"900=1", 3, "900", {}},
      {"1=900", 1, "1", {}},
      {"1=2", 3, nullptr, prefixo + U("Série alternativa no parâmetro SERIENFESCAN é da SEFAZ e deveria ser dp SCAN.")},
      {"", 3, nullptr, prefixo + U("Não encontrada a série alternativa no parâmetro SERIENFESCAN.")},
      {"1=01", 3, nullptr,
       U("Parâmetro SERIENFESCAN. Série de Nota NFe deve ser de 0 a 999, não pode ter zero a esquerda e não pode ter "
         "espaço em branco.")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.parametro) + " " + std::to_string(c.tipo));
    // A numbered note keeps its new series, number and key, so each case starts from a note made
    // afresh.
    Exec(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = 500"));
    Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 500"));
    NotaNFe(500);
    ParamTexto(QStringLiteral("SERIENFESCAN"), U(c.parametro));
    // The parameter was written just above; a module kept from the previous case would still hold
    // the old pair.
    NovoModulo();
    if (c.serie) {
      EXPECT_TRUE(Nfe().NumeraNotaNFe(500, c.tipo));
      EXPECT_EQ(Cab(500, "SERIENOTA").toString(), U(c.serie));
      EXPECT_EQ(Cab(500, "TPEMISNFE").toInt(), c.tipo);
      // The key carries the series in three digits, so series 1 appears as 001.
      EXPECT_EQ(Cab(500, "CHAVENFE").toString().mid(22, 3), U(c.serie).rightJustified(3, QLatin1Char('0')));
    } else {
      EXPECT_EQ(dvtest::MensagemDe([&] { Nfe().NumeraNotaNFe(500, c.tipo); }), c.erro);
      // A refused series must leave the note without a number.
      EXPECT_EQ(Cab(500, "NUMNOTA").toLongLong(), 0);
    }
  }
  // A numbered note without an emission type in a SCAN series gets type 3,
  // whatever the mode; HRMOV only when it moved on the server's day.
  NotaNFe(510, {{"NUMNOTA", 77}, {"SERIENOTA", "901"}, {"TPEMISNFE", 0}, {"DTMOV", Dt(2026, 11, 30)}});
  // True although the number stays 77: the note had no key yet, and this call adds it. No counter
  // is drawn from, and none was set up for series 901.
  EXPECT_TRUE(Nfe().NumeraNotaNFe(510, 1));
  EXPECT_EQ(Cab(510, "TPEMISNFE").toInt(), 3);
  EXPECT_EQ(Cab(510, "NUMNOTA").toLongLong(), 77);
  EXPECT_TRUE(Cab(510, "HRMOV").isNull() || Cab(510, "HRMOV").toLongLong() == 0);
  EXPECT_EQ(Cab(510, "CHAVENFE").toString().mid(34, 1), QStringLiteral("3"));
}

TEST_P(NfeCore, VeiculoEObservacao) {
  // The vehicle has a city and no state of its own; city 10 is in UF 43, from which the expected
  // "RS" follows.
  Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", 9}, {"PLACA", "ABC1234"}, {"ANTT", "777"}, {"CODCID", 10}});
  NotaNFe(500, {{"CODVEICULO", 9}});
  Nfe().CarregaNota(500);
  QString uf, placa, antt;
  Nfe().DadosVeiculo(uf, placa, antt);
  EXPECT_EQ(uf, QStringLiteral("RS"));
  EXPECT_EQ(placa, QStringLiteral("ABC1234"));
  EXPECT_EQ(antt, QStringLiteral("777"));
  // This note has a plate typed on it and no vehicle record, so nothing supplies the state, and
  // the call refuses instead of returning an empty one.
  NotaNFe(501, {{"PLACA", " XYZ9876 "}, {"NUMNOTA", 15}});
  Nfe().CarregaNota(501);
  EXPECT_EQ(dvtest::MensagemDe([&] { Nfe().DadosVeiculo(uf, placa, antt); }),
            U("Informe o UF do veículo para a Nota 15 (número único 501)."));
  Insere(QStringLiteral("TGFOBS"), {{"CODOBSPADRAO", 4}, {"OBSERVACAO", "GARANTIA"}});
  EXPECT_TRUE(Nfe().ExisteObservacao(4));
  EXPECT_FALSE(Nfe().ExisteObservacao(5));
}

// Three occurrences of one note in one second: sequences 0, -1, -2; the
// memo gets the rows between lines of "="; STATUSNFE becomes "V".
TEST_P(NfeCore, OcorrenciasNoMesmoSegundo) {
  // The two notes start with different statuses, "R" and none set, and both must end as "V".
  NotaNFe(500, {{"STATUSNFE", "R"}});
  NotaNFe(501);
  Nfe().AdicionaOcorrencia(500, QStringLiteral("primeira"));
  Nfe().AdicionaOcorrencia(500, QStringLiteral("segunda"));
  // The other note is placed between two occurrences of note 500, to show that sequences are
  // counted for each note and not over the whole buffer.
  Nfe().AdicionaOcorrencia(501, QStringLiteral("outra nota"));
  Nfe().AdicionaOcorrencia(500, QStringLiteral("terceira"));
  QStringList memo;
  Nfe().GravaOcorrencias(&memo, true);
  const QString linha(54, QLatin1Char('='));
  // Four occurrences of three lines each (rule, heading, text) and one closing rule: 4 x 3 + 1 =
  // 13.
  EXPECT_EQ(memo.size(), 13);
  EXPECT_EQ(memo.first(), linha);
  EXPECT_EQ(memo.at(1), U("ERRO NA VALIDAÇÃO. Número Único: 500"));
  EXPECT_EQ(memo.at(2), QStringLiteral("primeira"));
  EXPECT_EQ(memo.last(), linha);
  // Finds a row by its text, which is different for every occurrence in this test.
  const auto seq = [&](const char* texto) {
    return Valor(QStringLiteral("SELECT SEQUENCIA FROM TGFACT WHERE OCORRENCIAS = :T"),
                 {{QStringLiteral("T"), {QString::fromLatin1(texto)}}})
        .toInt();
  };
  // Sequences count down from 0 within one note and second, which keeps rows with the same time
  // apart.
  EXPECT_EQ(seq("primeira"), 0);
  EXPECT_EQ(seq("segunda"), -1);
  EXPECT_EQ(seq("terceira"), -2);
  EXPECT_EQ(seq("outra nota"), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT HRACT FROM TGFACT WHERE OCORRENCIAS = 'terceira'")).toInt(), 102030);
  EXPECT_EQ(Cab(500, "STATUSNFE").toString(), QStringLiteral("V"));
  EXPECT_EQ(Cab(501, "STATUSNFE").toString(), QStringLiteral("V"));
  // The buffer stays; a second later the sequences start again at 0.
  EXPECT_EQ(Nfe().memTGFACT->RecordCount(), 4);
  // Writing does not clear the buffer, so the caller empties it; otherwise the four old rows would
  // be there again at the next write.
  Nfe().memTGFACT->EmptyTable();
  // One second is 1/86400 of a day. The module sees the change at its next reading of the clock.
  agora += 1.0 / 86400;
  Nfe().AdicionaOcorrencia(500, QStringLiteral("depois"));
  // Without a memo nothing is shown and the rows are still written.
  Nfe().GravaOcorrencias(nullptr, false);
  EXPECT_EQ(seq("depois"), 0);
  // Four rows from the first write and one from the second.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFACT")).toInt(), 5);
}

TEST_P(NfeCore, OcorrenciaSemMemoMarcaErroDeValidacao) {
  NotaNFe(500);
  Nfe().AdicionaOcorrencia(500, QStringLiteral("recusada"));
  Nfe().GravaOcorrencias(nullptr, true);
  EXPECT_EQ(Cab(500, "STATUSNFE").toString(), QStringLiteral("V"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 500")).toInt(), 1);
  // No dialog was opened: without a memo the error goes to the log and the note's status alone.
  EXPECT_TRUE(script.script.shown.empty());
}

TEST_P(NfeCore, DevolucaoDeNotaNaoAprovada) {
  // Status "E" is not an approval. Note 600 points to this one through TGFVAR, and that link is
  // how the check finds the origin.
  NotaNFe(500, {{"NUMNOTA", 40}, {"STATUSNFE", "E"}});
  TOP(30, QStringLiteral("D"), {{"NFE", "N"}});
  Nota(600, 30, QStringLiteral("D"), {{"SERIENOTA", "1"}});
  Item(600, 1, 1, 1, 10);
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 600}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 500}, {"SEQUENCIAORIG", 1}});
  // The refusal is returned as false with its text in the occurrence buffer; no exception is
  // raised.
  EXPECT_FALSE(Nfe().ValidaDevolucao(600, QStringLiteral("D")));
  ASSERT_EQ(Nfe().memTGFACT->RecordCount(), 1);
  Nfe().memTGFACT->First();
  EXPECT_EQ(Nfe().memTGFACT->FieldByName(QStringLiteral("OCORRENCIAS")).AsString(),
            U("Validar devolução: Nota de Devolução não pode ser enviada para a Sefaz porque a nota de origem é uma "
              "NF-e e não está \"APROVADA\".\rNúmero Único de Origem: 500. Número da Nota de Origem: 40"));
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNFE = 'A' WHERE NUNOTA = 500"));
  // Emptied so that the count of 0 at the end shows that the two accepted checks added nothing.
  Nfe().memTGFACT->EmptyTable();
  EXPECT_TRUE(Nfe().ValidaDevolucao(600, QStringLiteral("D")));
  EXPECT_TRUE(Nfe().ValidaDevolucao(600, QStringLiteral("V")));  // no return
  EXPECT_EQ(Nfe().memTGFACT->RecordCount(), 0);
}

// Stands in for the late-payment check and answers with a single warning, leaving the other two
// lists empty, so the tests can see how warnings alone are treated.
class AtrasoSoAvisos : public TdmAtraso {
 public:
  using TdmAtraso::TdmAtraso;
  void ValidarNota(qint64, QStringList& avisos, QStringList&, QStringList&) override {
    avisos << QStringLiteral("  Aviso: limite perto do fim");
  }
};

TEST_P(NfeCore, ValidarSilenciosoComAvisos) {
  // The module gets its check from this registry, so the stub needs no change in the module. No
  // note 500 exists in this test; the stub ignores the number.
  RegistroDmAtraso::Registra([] { return new AtrasoSoAvisos(nullptr); });
  // With the warnings dialog: shown, and the note passes.
  EXPECT_TRUE(Nfe().ValidarSilencioso(500, true));
  EXPECT_EQ(script.script.Last().text,
            U("Validar silencioso:  Nro Único: 500\n\r  Aviso: limite perto do fim"));
  // A warning that was shown is not logged as well.
  EXPECT_EQ(Nfe().memTGFACT->RecordCount(), 0);
  // Without it the same note is refused and logged.
  EXPECT_FALSE(Nfe().ValidarSilencioso(500, false));
  ASSERT_EQ(Nfe().memTGFACT->RecordCount(), 1);
  Nfe().memTGFACT->First();
  EXPECT_EQ(Nfe().memTGFACT->FieldByName(QStringLiteral("OCORRENCIAS")).AsString(),
            U("Validar silencioso:  Nro Único: 500\n\r  Aviso: limite perto do fim"));
  // The registry outlives the test, so the stub is taken out again. With nothing registered the
  // note passes.
  RegistroDmAtraso::Registra({});
  EXPECT_TRUE(Nfe().ValidarSilencioso(500, false));
}

// The header's tax totals against the note's tax rows, as the note engine
// checks them; a refusal is one occurrence with the engine's text.
TEST_P(NfeCore, ValidaTGFDINDaNota) {
  // The header states ICMS of 1.80 on a base of 10, the figures that the tax rows must add up to.
  NotaNFe(500, {{"BASEICMS", 10}, {"VLRICMS", 1.80}});
  const QString cabecalho = U("Validar TGFDIN: Validação da TGFDIN. Nota Nro.Único: 500.\n\r");
  // Returns the text of the one expected occurrence and empties the buffer, so the next check
  // starts counting from zero.
  auto ocorrencia = [&] {
    EXPECT_EQ(Nfe().memTGFACT->RecordCount(), 1);
    Nfe().memTGFACT->First();
    const QString texto = Nfe().memTGFACT->FieldByName(QStringLiteral("OCORRENCIAS")).AsString();
    Nfe().memTGFACT->EmptyTable();
    return texto;
  };
  // No tax rows at all.
  EXPECT_FALSE(Nfe().ValidaTGFDIN(500));
  EXPECT_EQ(ocorrencia(), cabecalho + U("Os itens da nota não têm impostos calculados (ICMS, PIS e COFINS em TGFDIN): "
                                        "confira as regras de impostos dos produtos e do tipo de operação."));
  // Adds a tax row for item 1; codes 1, 6 and 7 are ICMS, PIS and COFINS. The rate is 18 in all of
  // them, even where the value does not match it, and the check still passes at the end.
  auto din = [&](int codImp, double base, double valor) {
    Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", codImp}, {"CODINC", 1},
                                      {"BASE", base}, {"BASERED", base}, {"VALOR", valor}, {"ALIQUOTA", 18},
                                      {"DIGITADO", "N"}});
  };
  // ICMS rows of 1.70 against a header of 1.80, PIS present, COFINS missing.
  din(1, 10, 1.70);
  din(6, 10, 0.17);
  EXPECT_FALSE(Nfe().ValidaTGFDIN(500));
  EXPECT_EQ(ocorrencia(), cabecalho + U(" Problemas no cálculo dos seguintes Impostos: VALOR ICMS, COFINS.\n\r"
                                        " Procure o administrador do sistema."));
  // Agreement: nothing written.
  Exec(QStringLiteral("UPDATE TGFDIN SET VALOR = 1.80 WHERE NUNOTA = 500 AND CODIMP = 1"));
  // COFINS was the last tax missing. With this row and ICMS corrected to 1.80, both problems of
  // the previous message are gone.
  din(7, 10, 0.76);
  EXPECT_TRUE(Nfe().ValidaTGFDIN(500));
  EXPECT_EQ(Nfe().memTGFACT->RecordCount(), 0);
}

// The status request's bytes on the wire, against a file written by hand;
// signing; a server that never answers.
TEST_P(NfeCore, PedidoDeStatusAoServidor) {
  devices::TServidorNFeSimulado servidor;
  ASSERT_TRUE(servidor.Ouvindo());
  // The setting takes a port after the address, which lets the test reach the simulated server. It
  // is written before the first Nfe() call, when settings are read.
  ParamTexto(QStringLiteral("IPSERVNFE"), QStringLiteral("127.0.0.1:%1").arg(servidor.Porta()));
  NotaNFe(500);
  // Besides answering, this loads the note and its company, from which the request takes its UF,
  // CNPJ and environment.
  ASSERT_TRUE(Nfe().UsaNFe(500));
  const QStringList linhas = Nfe().Servidor().ChamaServico(QStringLiteral("nfeStatusServicoNF"),
                                                           Nfe().Servidor().PedidoStatusServico(true), true);
  EXPECT_EQ(ClasseStatus(ValorResposta(linhas, QStringLiteral("retConsStatServ.cStat"))), 8);
  QFile golden(dvtest::PastaFixtures() + QStringLiteral("/nfe/servidor/status_servico.bin"));
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  // Exactly one request may have arrived; the bytes compared next are those of the first.
  ASSERT_EQ(servidor.Pedidos().size(), 1);
  EXPECT_EQ(servidor.Pedidos().first().bruto, golden.readAll());
  // SCAN routing of layout 2.00: the company's UF with option 3.
  EXPECT_TRUE(Nfe().Servidor().PedidoStatusServico(false).startsWith(
      QStringLiteral("nfeStatusServicoNF:uf=RS;cnpj=11222333000181;tipoAmbiente=2;opcaoEnvio=3@")));
  // Signing: the server's signed element.
  const QString nfe = QStringLiteral("<NFe><infNFe Id=\"NFe%1\"></infNFe></NFe>").arg(QString(44, QLatin1Char('1')));
  // The lot number 1 passed here appears as idLote=1 in the request checked below.
  const QString assinado = Nfe().Servidor().AssinaXML(1, nfe, QStringLiteral("assinarXml"),
                                                      QStringLiteral("NFe") + QString(44, QLatin1Char('1')),
                                                      QStringLiteral("1"), QStringLiteral("RS"));
  EXPECT_TRUE(assinado.contains(QStringLiteral("</Signature>")));
  // The result starts at the element itself, so the wrapping of the server's reply has been taken
  // off.
  EXPECT_TRUE(assinado.startsWith(QStringLiteral("<NFe>")));
  EXPECT_TRUE(servidor.Pedidos().last().texto.startsWith(
      QStringLiteral("assinarXml:uf=RS;cnpj=11222333000181;tipoAmbiente=2;idLote=1;opcaoEnvio=1@")));
  // This answer is used once. Its _CRLF_ mark becomes a line break in the message, so "x_CRLF_y"
  // is expected as x and y on separate lines.
  servidor.RespostaUnica(QStringLiteral("assinarCartaCorrecao"), QStringLiteral("erro=x_CRLF_y"));
  EXPECT_EQ(dvtest::MensagemDe([&] {
              Nfe().Servidor().AssinaXML(0, QStringLiteral("<evento/>"), QStringLiteral("assinarCartaCorrecao"),
                                         QString(), QStringLiteral("1"), QStringLiteral("RS"));
            }),
            U("Resposta do serviço assinarCartaCorrecao\n\r\n\rErros encontrados:\n\rx\n\ry"));
  // Silence: reported within the test's bound.
  servidor.DefineModo(devices::TServidorNFeSimulado::Modo::Silencio);
  // Set on the live connection and not through a parameter, so the module with its loaded note can
  // be kept.
  Nfe().Servidor().Ligacao.PassoMs = 20;
  EXPECT_EQ(dvtest::MensagemDe([&] {
              Nfe().Servidor().ChamaServico(QStringLiteral("nfeStatusServicoNF"),
                                            Nfe().Servidor().PedidoStatusServico(true), true);
            }),
            U("Servidor de Nota Fiscal Eletrônica não respondeu. \"nfeStatusServicoNF\""));
}

// Two workstations number two notes of one series at the same moment, both
// having read their notes before either asks the counter: two numbers, two
// keys. (SQLite lets one connection write at a time: only the server can
// hold both at the barrier.)
class NfeCoreDuasEstacoes : public NfeCore {};

TEST_P(NfeCoreDuasEstacoes, NumeramAoMesmoTempo) {
  const QString senha = QStringLiteral("senha de teste");
  // The stations log in as this user, so the stored digest must be made from the same name and
  // password that are passed to them below.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FATURA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FATURA1"), senha)}}});
  NotaNFe(700);
  NotaNFe(701);
  // Both stations run the same action, each with its own note number as argument.
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("FATURA1"), senha,
                                                 QStringLiteral("NumeraNFe"), {{QStringLiteral("700")}, {QStringLiteral("701")}});
  ASSERT_EQ(r.size(), 2u);
  QSet<QString> numeros, chaves;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    // A station prints its number and key with a colon between them.
    const QStringList partes = e.saida.trimmed().split(QLatin1Char(':'));
    ASSERT_EQ(partes.size(), 2) << e.saida.toStdString();
    numeros.insert(partes.at(0));
    chaves.insert(partes.at(1));
    EXPECT_TRUE(ChaveNFeValida(partes.at(1))) << partes.at(1).toStdString();
  }
  // Compared as a set, since either station may be served first and get 123.
  EXPECT_EQ(numeros, (QSet<QString>{QStringLiteral("123"), QStringLiteral("124")}));
  // Equal keys would collapse into one entry, so a size of 2 proves that they differ.
  EXPECT_EQ(chaves.size(), 2);
  // The counter moved by exactly two from 122: no number was lost or skipped.
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA'")).toLongLong(), 124);
}

// Runs every test of the fixture once for each engine in the list.
INSTANTIATE_TEST_SUITE_P(Engines, NfeCore, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);
DV_DB_TEST_SUITE_POSTGRES(NfeCoreDuasEstacoes);

}  // namespace
