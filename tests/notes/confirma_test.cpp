// Confirmation of a note: the database routine, the confirmation sequence
// (numbering branches, fiscal documents, commits, compensation, pending
// liberations), serials, components and resale formulas.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <optional>

#include "base/servicos/IDmCriterioRateio.h"
#include "base/servicos/IDmGeraFin.h"
#include "base/servicos/IDmNFE.h"
#include "base/servicos/IDmTGF.h"
#include "commercial/notes/ports/armazemNota.h"
#include "base/servicos/IFrmAvaliador2.h"
#include "base/servicos/IFrmCompFDev.h"
#include "base/servicos/IFrmSerieProduto.h"
#include "commercial/notes/rotinasNotas.h"
#include "platform/db/StoredProc.h"
#include "platform/db/WriteEpochs.h"
#include "platform/db/Query.h"
#include "tests/notes/OutroUsuario.h"
#include "tests/notes/MotorNotasTest.h"

namespace {

// ---- scripted neighbours ------------------------------------------------------------
class ConfirmaNFeFalso : public TdmNFE {
 public:
  explicit ConfirmaNFeFalso(QObject* dono) : TdmNFE(dono) {}
  bool usaNFe = true;
  bool retornoCTRC = false;
  QList<QList<qint64>> lotesNFe, lotesNFSe;
  QList<qint64> arquivosCTRC;
  QStringList consultas;
  std::function<void(qint64)> aoEnviar;  // what the sending does to the note
  bool UsaNFe(qint64) override { return usaNFe; }
  void EnviaLoteNFe(const QList<qint64>& notas) override {
    lotesNFe << notas;
    if (aoEnviar) aoEnviar(notas.value(0));
  }
  std::function<void(qint64)> aoEnviarNFSe;
  void EnviaLoteNFSe(const QList<qint64>& notas) override {
    lotesNFSe << notas;
    if (aoEnviarNFSe) aoEnviarNFSe(notas.value(0));
  }
  void ConsultaRetornoLote(qint64 nuLote, const QString& numReceb, const QStringList& notas,
                           const QString& modo) override {
    consultas << QStringLiteral("%1|%2|%3|%4").arg(nuLote).arg(numReceb, notas.join(QLatin1Char(';')), modo);
  }
  void GeraArquivoCTRC(qint64 nuNota) override { arquivosCTRC << nuNota; }
  bool LeRetornoCTRC(qint64) override { return retornoCTRC; }
};

class ConfirmaAvaliadorFalso : public TfrmAvaliador2 {
 public:
  using TfrmAvaliador2::TfrmAvaliador2;
  QStringList chamadas;
  void CalculaComissaoNota(qint64 nuNota, const QString& notas, bool provisorio, bool liberado) override {
    chamadas << QStringLiteral("%1 %2 %3 %4").arg(nuNota).arg(notas).arg(provisorio).arg(liberado);
  }
};

class ConfirmaCompFDevFalso : public TfrmCompFDev {
 public:
  using TfrmCompFDev::TfrmCompFDev;
  QStringList compensadas;
  bool BuscaTituloCompensacao(qint64, QString& nossoNum) override {
    nossoNum = QStringLiteral("NN1");
    return true;
  }
  void CompensaAutomaticamente(qint64 nuNota, const QString& nossoNum) override {
    compensadas << QStringLiteral("%1 %2").arg(nuNota).arg(nossoNum);
  }
};

class ConfirmaGeraFinFalso : public TDMGeraFin {
 public:
  using TDMGeraFin::TDMGeraFin;
  // Every instance writes here: each caller makes its own generator.
  static inline QStringList geracoes;
  void GeraFinanceiro(qint64 nuNota, int atualFin, int reservado, const QString& provisao) override {
    geracoes << QStringLiteral("%1 %2 %3 %4").arg(nuNota).arg(atualFin).arg(reservado).arg(provisao);
  }
};

class ConfirmaSerieFalsa : public TfrmSerieProduto {
 public:
  using TfrmSerieProduto::TfrmSerieProduto;
  int resposta = 0;
  int chamadas = 0;
  int sinal = 0;
  int InformarSeries(qint64, int, int, int, int, int, int, int s, const QString&, const QString&, const QString&,
                     double, TDateTime, bool, bool, bool) override {
    ++chamadas;
    sinal = s;
    return resposta;
  }
};

class ConfirmaRateioFalso : public TdmCriterioRateio {
 public:
  using TdmCriterioRateio::TdmCriterioRateio;
  QList<qint64> notas;
  bool RateiaPorProdutoGrupo(qint64 nuNota) override {
    notas << nuNota;
    return true;
  }
};

class ConfirmaCaixaFalso : public TdmTGF {
 public:
  ConfirmaCaixaFalso() : TdmTGF(QCoreApplication::instance()) {}
  static QStringList& Movimentos() {
    static QStringList m;
    return m;
  }
  void RegistraMovimentoCaixa(qint64 nroUnico, int recDesp, qint64 nuBco, const QString& origem,
                              num::Decimal valor) override {
    Movimentos() << QStringLiteral("%1 %2 %3 %4 %5").arg(nroUnico).arg(recDesp).arg(nuBco).arg(origem).arg(valor.Valor());
  }
};

// A WMS check that stands for any check raising a pending liberation: it
// writes a mark (in a transaction of its own when asked) and raises.
class ConfirmaWMSLiberacao : public TdmWMS {
 public:
  ConfirmaWMSLiberacao(TDmTSI& dm, bool abreTransacao)
      : TdmWMS(QCoreApplication::instance()), dm_(dm), abre_(abreTransacao) {}
  bool EmpresaUtilizaWMS(int) override {
    // Its own transaction, undone as the refusal leaves it.
    std::optional<db::Transaction> t;
    if (abre_) t.emplace(dm_.dba);
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TEXTO) VALUES ('MARCA_CHECK', 0, 'X')"));
    TSolicitacaoLiberacao s;
    s.NuChave = 700;
    s.Evento = 10;
    s.Tabela = QStringLiteral("TGFCAB");
    throw ELiberacaoPendente(QStringLiteral("Desconto aguardando liberação."), {s});
  }

 private:
  TDmTSI& dm_;
  bool abre_;
};

// ---- fixture -------------------------------------------------------------------------
class ConfirmaTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Contador(QStringLiteral("VENDA"), 1, 0);
    Contador(QStringLiteral("COMPRA"), 1, 0);
    Contador(ChaveNumeracao(QStringLiteral("S")), 1, 0);
    Produto(1);
    Produto(2);
    Produto(3);
    Produto(4);
  }
  void TearDown() override {
    delete dmNFE.data();
    RegistroFrmAvaliador2::Registra({});
    RegistroFrmCompFDev::Registra({});
    RegistroDmGeraFin::Registra({});
    RegistroFrmSerieProduto::Registra({});
    RegistroDmWMS::Registra({});
    RegistroDmCriterioRateio::Registra({});
    RegistraFabricaDmTGF({});
    MotorNotasTest::TearDown();
  }
  // A TOP that reaches no printing, stock, finance or tax step unless told.
  void TopSimples(int cod, const QString& tipMov, const QVariantMap& extra = {}) {
    QVariantMap c{{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"EMITENOTA", "N"}, {"ATUALEST", "N"},
                  {"ATUALFIN", 0},        {"CUPOMFISCAL", "N"},   {"PRECIFICA", "N"}, {"CALCICMS", "G"},
                  {"TRAVAFIMIMP", "N"},   {"ATUALCOM", "N"}};
    c.insert(extra);
    TOP(cod, tipMov, c);
  }
  ConfirmaNFeFalso& NFeFalsa() {
    auto* f = new ConfirmaNFeFalso(QCoreApplication::instance());
    dmNFE = f;
    return *f;
  }
  QString Txt(const QString& sql) { return Valor(sql).toString().trimmed(); }
  qint64 Int(const QString& sql) { return Valor(sql).toLongLong(); }
  double Estoque(int codProd, const char* coluna = "ESTOQUE") {
    return Valor(QStringLiteral("SELECT %1 FROM TGFEST WHERE CODEMP = 1 AND CODPROD = %2 AND CODPARC = 0")
                     .arg(QLatin1String(coluna))
                     .arg(codProd))
        .toDouble();
  }
  void LinhaEstoque(int codProd, double estoque, double reservado = 0) {
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1},
                                      {"CODPROD", codProd},
                                      {"CODLOCAL", 0},
                                      {"CONTROLE", " "},
                                      {"CODPARC", 0},
                                      {"STATUSLOTE", "N"},
                                      {"ESTOQUE", estoque},
                                      {"RESERVADO", reservado}});
  }
  void Titulo(qint64 nuFin, qint64 nuNota) {
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin},
                                      {"CODEMP", 1},
                                      {"NUNOTA", nuNota},
                                      {"RECDESP", 0},
                                      {"PROVISAO", "N"},
                                      {"CODPARC", 0},
                                      {"DTNEG", Dt(2026, 12, 1)},
                                      {"DTVENC", Dt(2026, 12, 31)},
                                      {"DHMOV", DtHr(2026, 12, 1)},
                                      {"VLRDESDOB", 10.0}});
  }
  void Rotina(qint64 nuNota, const QString& provisao, int recDesp) {
    RegistraRotinasNotas();
    db::StoredProc sp(nullptr, &dm->dba);
    sp.StoredProcName = QStringLiteral("STP_CONFIRMANOTA2");
    sp.Params.CreateParam(QStringLiteral("P_NUNOTA"), db::FieldType::Integer).SetAsInteger(nuNota);
    sp.Params.CreateParam(QStringLiteral("P_PROVISAO"), db::FieldType::String).SetAsString(provisao);
    sp.Params.CreateParam(QStringLiteral("P_RECDESP"), db::FieldType::Integer).SetAsInteger(recDesp);
    sp.ExecProc();
  }
  // Confirmation without the checks before it.
  void ConfirmaSemChecar(qint64 nuNota, bool imprimir = false, bool naoTransmitir = false) {
    Motor().VerificaAntes = false;
    TRestauraFlagsNumeracao restaura(Motor());
    Motor().ConfirmaNotaOpcoes(nuNota, imprimir, false, naoTransmitir, false);
  }
  QString Mensagem(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
};

// ---- STP_CONFIRMANOTA2 -----------------------------------------------------------------

// Stock moves by each item's sign: out, in, into the reserve, and not at
// all; a missing stock row is made. Header and items become "L".
TEST_P(ConfirmaTest, RotinaMoveEstoquePorSinalEConfirma) {
  TopSimples(10, QStringLiteral("V"));
  Nota(600, 10, QStringLiteral("V"));
  LinhaEstoque(1, 10);
  LinhaEstoque(3, 10, 1);
  LinhaEstoque(4, 10);
  Item(600, 1, 1, 3, 5, {{"ATUALESTOQUE", -1}});
  Item(600, 2, 2, 2, 5, {{"ATUALESTOQUE", 1}});
  Item(600, 3, 3, 4, 5, {{"ATUALESTOQUE", 1}, {"RESERVA", "S"}});
  Item(600, 4, 4, 5, 5, {{"ATUALESTOQUE", 0}});
  db::Transaction t(dm->dba);
  Rotina(600, QStringLiteral("N"), 0);
  t.Commit();
  EXPECT_DOUBLE_EQ(Estoque(1), 7);
  EXPECT_DOUBLE_EQ(Estoque(2), 2);
  EXPECT_DOUBLE_EQ(Estoque(3), 10);
  EXPECT_DOUBLE_EQ(Estoque(3, "RESERVADO"), 5);
  EXPECT_DOUBLE_EQ(Estoque(4), 10);
  EXPECT_EQ(Txt(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 600")), QStringLiteral("L"));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 600 AND STATUSNOTA = 'L'")), 4);
}

// Titles take the provision flag and the sign; a note without titles gets
// them generated only when it has a financial sign.
TEST_P(ConfirmaTest, RotinaTitulosDaNota) {
  RegistroDmGeraFin::Registra([] { return new ConfirmaGeraFinFalso(QCoreApplication::instance()); });
  ConfirmaGeraFinFalso::geracoes.clear();
  TopSimples(10, QStringLiteral("C"));
  Nota(601, 10, QStringLiteral("C"));
  Nota(602, 10, QStringLiteral("C"));
  Nota(603, 10, QStringLiteral("C"));
  Titulo(1, 601);
  Rotina(601, QStringLiteral("S"), -1);
  Rotina(602, QStringLiteral("N"), -1);
  Rotina(603, QStringLiteral("N"), 0);
  EXPECT_EQ(Txt(QStringLiteral("SELECT PROVISAO FROM TGFFIN WHERE NUFIN = 1")), QStringLiteral("S"));
  EXPECT_EQ(Int(QStringLiteral("SELECT RECDESP FROM TGFFIN WHERE NUFIN = 1")), -1);
  EXPECT_EQ(ConfirmaGeraFinFalso::geracoes, QStringList{QStringLiteral("602 -1 0 N")});
}

// A note that is not there, and one already confirmed (by another user
// meanwhile): refused, nothing moved.
TEST_P(ConfirmaTest, RotinaRecusaNotaInexistenteOuJaConfirmada) {
  EXPECT_EQ(Mensagem([&] { Rotina(999, QStringLiteral("N"), 0); }), QStringLiteral("Nota 999 não encontrada."));
  TopSimples(10, QStringLiteral("V"));
  Nota(605, 10, QStringLiteral("V"), {{"STATUSNOTA", "L"}});
  LinhaEstoque(1, 10);
  Item(605, 1, 1, 3, 5, {{"ATUALESTOQUE", -1}});
  db::Transaction t(dm->dba);
  EXPECT_EQ(Mensagem([&] { Rotina(605, QStringLiteral("N"), 0); }), kNotaConfirmadaEnquantoDigitava);
  t.Commit();
  EXPECT_DOUBLE_EQ(Estoque(1), 10);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 605 AND STATUSNOTA = 'L'")), 0);
}

// ---- numbering branches ------------------------------------------------------------------

// A numbered note keeps its number, a fiscal-coupon TOP never gets one, an
// order of a manual-numbering TOP with a project takes the project's code.
TEST_P(ConfirmaTest, NumeroNosCasosQueNaoUsamContador) {
  struct Caso {
    const char* nome;
    QString tipMov;
    QVariantMap top, cab;
    qint64 numero;
    bool imprimir;
  };
  const QList<Caso> casos{
      {"numerada", QStringLiteral("V"), {}, {{"NUMNOTA", 77}}, 77, false},
      {"cupom", QStringLiteral("V"), {{"CUPOMFISCAL", "S"}, {"EMITENOTA", "S"}}, {}, 0, true},
      {"projeto", QStringLiteral("P"), {{"BASENUMERACAO", "S"}}, {{"CODPROJ", 900}}, 900, false},
  };
  int n = 610;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TopSimples(n, c.tipMov, c.top);
    Nota(n, n, c.tipMov, c.cab);
    ConfirmaSemChecar(n, c.imprimir);
    EXPECT_EQ(Int(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(n)), c.numero);
    EXPECT_EQ(Txt(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(n)), QStringLiteral("L"));
    ++n;
  }
  EXPECT_TRUE(script.script.shown.empty());  // the coupon never prints, never asks
}

// An NF-e in normal emission is numbered by the NF-e module: its lot goes
// at confirmation and its result is fetched (inside the caller's
// transaction when FazCommit is false); with NaoTransmitir it is only
// confirmed.
TEST_P(ConfirmaTest, NFeEmissaoNormal) {
  TopSimples(20, QStringLiteral("V"));
  Nota(620, 20, QStringLiteral("V"));
  Nota(621, 20, QStringLiteral("V"));
  ConfirmaNFeFalso& nfe = NFeFalsa();
  nfe.aoEnviar = [this](qint64 nuNota) {
    Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNFE = 'E', NUMRECEB = 'R1', NULOTENFE = 5, CHAVENFE = 'K1' "
                        "WHERE NUNOTA = :N"),
         {{QStringLiteral("N"), {nuNota, db::FieldType::Integer}}});
  };

  ConfirmaSemChecar(621, false, true);
  EXPECT_TRUE(nfe.lotesNFe.isEmpty());
  EXPECT_EQ(Txt(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 621")), QStringLiteral("L"));

  db::Transaction chamador(dm->dba);
  Motor().FazCommit = false;
  ConfirmaSemChecar(620);
  EXPECT_EQ(nfe.lotesNFe, (QList<QList<qint64>>{{620}}));
  EXPECT_EQ(nfe.consultas, QStringList{QStringLiteral("5|R1|K1=620|1")});
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(Int(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 620")), 0);
  auto outra = Outra();
  EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 620")).toString(),
            QStringLiteral("A"));
}

// Confirmed by another user between the engine's loading and its
// transaction: refused with the message, no number taken, no stock moved.
// Inside the caller's transaction the engine undoes only its own work and
// the caller's transaction stays open with what the caller wrote.
TEST_P(ConfirmaTest, ConfirmadaPorOutroUsuarioNoMeioERecusada) {
  TopSimples(36, QStringLiteral("V"), {{"EMITENOTA", "O"}, {"ATUALEST", "B"}});
  Nota(636, 36, QStringLiteral("V"));
  Item(636, 1, 1, 2, 5, {{"ATUALESTOQUE", -1}});
  LinhaEstoque(1, 10);
  const QString ultCod = QStringLiteral("SELECT MAX(ULTCOD) FROM TGFNUM");
  const qint64 contador = Int(ultCod);
  PerguntaComOutroUsuario outro;
  ui::SetUi(&outro);
  struct Volta {
    ui::ScriptedInteraction* s;
    ~Volta() { ui::SetUi(s); }
  } volta{&script.script};
  const QString confirma = QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 636");
  auto confere = [&] {
    EXPECT_EQ(Int(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 636")), 0);
    EXPECT_EQ(Int(ultCod), contador);
    EXPECT_DOUBLE_EQ(Estoque(1), 10);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 636 AND STATUSNOTA = 'L'")), 0);
  };

  {
    auto segunda = Outra();
    outro.aoPerguntar = [&] { segunda->ExecSQL(confirma); };
    outro.Push(ui::mrNo);
    EXPECT_EQ(Mensagem([&] { ConfirmaSemChecar(636); }), kNotaConfirmadaEnquantoDigitava);
    EXPECT_FALSE(dm->dba.InTransaction());
    confere();
  }

  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'A' WHERE NUNOTA = 636"));
  db::Transaction chamador(dm->dba);
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TEXTO) VALUES ('DO_CHAMADOR', 0, 'X')"));
  outro.aoPerguntar = [&] { dm->dba.ExecSQL(confirma); };
  outro.Push(ui::mrNo);
  Motor().FazCommit = false;
  EXPECT_EQ(Mensagem([&] { ConfirmaSemChecar(636); }), kNotaConfirmadaEnquantoDigitava);
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(dm->dba.TransactionDepth(), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TSIPAR WHERE CHAVE = 'DO_CHAMADOR'")), 1);
  confere();
  chamador.Rollback();
}

// The printing decision: "O" asks, "N" does not print, "S" or the caller's
// flag print (the printing itself is the end-to-end test's).
TEST_P(ConfirmaTest, EmiteNotaPerguntaQuandoOpcional) {
  TopSimples(30, QStringLiteral("V"), {{"EMITENOTA", "O"}});
  TopSimples(31, QStringLiteral("V"), {{"EMITENOTA", "N"}});
  Nota(630, 30, QStringLiteral("V"), {{"NUMNOTA", 1}});
  Nota(631, 31, QStringLiteral("V"), {{"NUMNOTA", 2}});
  script.script.Push(ui::mrNo);
  ConfirmaSemChecar(630);
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Deseja imprimir?"));
  EXPECT_EQ(script.script.Last().buttons, ui::mbYesNo);
  ConfirmaSemChecar(631);
  EXPECT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE STATUSNOTA = 'L'")), 2);
}

// A CT-e without its random number ends after writing its file, the note
// unconfirmed; committed only when FazCommit is on. With the number, a
// missing return file refuses.
TEST_P(ConfirmaTest, CTeSemNumeroAleatorioTerminaNoArquivo) {
  TopSimples(40, QStringLiteral("V"), {{"CODMODDOC", 57}});
  for (qint64 n : {640, 641}) Nota(n, 40, QStringLiteral("V"));
  Nota(642, 40, QStringLiteral("V"), {{"NUMALEATORIO", 12345}, {"NUMNOTA", 5}});
  ConfirmaNFeFalso& nfe = NFeFalsa();
  nfe.usaNFe = false;
  auto outra = Outra();

  ConfirmaSemChecar(640);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_FALSE(outra->SelectValue(QStringLiteral("SELECT DTALTER FROM TGFCAB WHERE NUNOTA = 640")).isNull());

  db::Transaction chamador(dm->dba);
  Motor().FazCommit = false;
  ConfirmaSemChecar(641);
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_TRUE(outra->SelectValue(QStringLiteral("SELECT DTALTER FROM TGFCAB WHERE NUNOTA = 641")).isNull());
  chamador.Rollback();

  EXPECT_EQ(nfe.arquivosCTRC, (QList<qint64>{640, 641}));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE STATUSNOTA = 'A'")), 3);
  EXPECT_EQ(Mensagem([&] { ConfirmaSemChecar(642); }), QStringLiteral("Arquivo de Retorno e-CTRC não localizado"));
}

// A note confirmed already gets the stamp and commissions, never the
// database routine again (its stock stays).
TEST_P(ConfirmaTest, NotaJaConfirmadaSoCarimboEComissao) {
  RegistroFrmAvaliador2::Registra([] { return new ConfirmaAvaliadorFalso(QCoreApplication::instance()); });
  auto& avaliador = static_cast<ConfirmaAvaliadorFalso&>(RegistroFrmAvaliador2::Instancia());
  TopSimples(50, QStringLiteral("V"), {{"ATUALCOM", "L"}, {"ATUALEST", "B"}});
  Nota(650, 50, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"NUMNOTA", 3}});
  Item(650, 1, 1, 2, 5, {{"ATUALESTOQUE", -1}, {"STATUSNOTA", "L"}});
  LinhaEstoque(1, 10);
  ConfirmaSemChecar(650);
  EXPECT_DOUBLE_EQ(Estoque(1), 10);
  EXPECT_FALSE(Valor(QStringLiteral("SELECT DTALTER FROM TGFCAB WHERE NUNOTA = 650")).isNull());
  EXPECT_EQ(avaliador.chamadas, QStringList{QStringLiteral("650 (650) 0 1")});
}

// Compensation without the window: only with the side's setting on and a
// TOP whose finance matches the side.
TEST_P(ConfirmaTest, CompensacaoAutomatica) {
  RegistroFrmCompFDev::Registra([] { return new ConfirmaCompFDevFalso(QCoreApplication::instance()); });
  auto& comp = static_cast<ConfirmaCompFDevFalso&>(RegistroFrmCompFDev::Instancia());
  TopSimples(60, QStringLiteral("V"), {{"ATUALFIN", 1}});
  TopSimples(61, QStringLiteral("V"), {{"ATUALFIN", 1}, {"TIPATUALFIN", "P"}});
  TopSimples(62, QStringLiteral("V"), {{"ATUALFIN", -1}});
  Nota(660, 60, QStringLiteral("V"), {{"NUMNOTA", 1}});
  Nota(661, 61, QStringLiteral("V"), {{"NUMNOTA", 2}});
  Nota(662, 62, QStringLiteral("V"), {{"NUMNOTA", 3}});
  Nota(663, 60, QStringLiteral("V"), {{"NUMNOTA", 4}});
  Motor().Param.AvisarCredCli = true;
  for (qint64 n : {660, 661, 662}) ConfirmaSemChecar(n);
  Motor().Param.AvisarCredCli = false;
  ConfirmaSemChecar(663);
  EXPECT_EQ(comp.compensadas, QStringList{QStringLiteral("660 NN1")});
}

// The routine call: the database routine, then commissions and the
// apportionment of the confirmed note.
TEST_P(ConfirmaTest, ExecutaConfirmacaoChamaRotinaEPosConfirmacao) {
  RegistroDmCriterioRateio::Registra([] { return new ConfirmaRateioFalso(QCoreApplication::instance()); });
  RegistroFrmAvaliador2::Registra([] { return new ConfirmaAvaliadorFalso(QCoreApplication::instance()); });
  auto& rateio = static_cast<ConfirmaRateioFalso&>(RegistroDmCriterioRateio::Instancia());
  auto& avaliador = static_cast<ConfirmaAvaliadorFalso&>(RegistroFrmAvaliador2::Instancia());
  TopSimples(15, QStringLiteral("V"), {{"ATUALCOM", "P"}});
  Nota(615, 15, QStringLiteral("V"));
  Motor().ExecutaConfirmacaoNota(615, 0, QStringLiteral("N"));
  EXPECT_EQ(Txt(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 615")), QStringLiteral("L"));
  EXPECT_EQ(rateio.notas, QList<qint64>{615});
  EXPECT_EQ(avaliador.chamadas, QStringList{QStringLiteral("615 (615) 1 0")});
}

// Several items of distinct stock rows move in one go on PostgreSQL: that
// write counts for the stock rows alone, so the header's status write is the
// last write to TGFCAB the routine leaves (what keeps a loaded header).
TEST_P(ConfirmaTest, RotinaEstoqueNaoContaComoEscritaDoCabecalho) {
  TopSimples(10, QStringLiteral("V"));
  Nota(601, 10, QStringLiteral("V"));
  for (int p = 1; p <= 3; ++p) {
    LinhaEstoque(p, 10);
    Item(601, p, p, p, 5, {{"ATUALESTOQUE", -1}});
  }
  db::Transaction t(dm->dba);
  const quint64 estoqueAntes = db::TableRowsEpoch(QStringLiteral("TGFEST"));
  Rotina(601, QStringLiteral("N"), 0);
  const TStatusConfirmado status = UltimoStatusConfirmado();
  EXPECT_EQ(status.nuNota, 601);
  EXPECT_GT(status.epocaDepois, status.epocaAntes);
  EXPECT_EQ(db::TableRowsEpoch(QStringLiteral("TGFCAB")), status.epocaDepois);
  EXPECT_GT(db::TableRowsEpoch(QStringLiteral("TGFEST")), estoqueAntes);
  t.Commit();
  for (int p = 1; p <= 3; ++p) EXPECT_DOUBLE_EQ(Estoque(p), 10 - p);
}

// Inside one operation the header the engine loaded takes the stamp and the
// status the confirmation wrote outside it, as a fresh read gives them, and
// is not read again for the steps after.
TEST_P(ConfirmaTest, CabecalhoCarregadoRecebeCarimboEStatus) {
  TopSimples(16, QStringLiteral("V"));
  Nota(616, 16, QStringLiteral("V"));
  TContextoNota contexto(Motor());
  db::Transaction t(dm->dba);
  Motor().CarregaNota(616);
  Motor().ExecutaConfirmacaoNota(616, 0, QStringLiteral("N"));
  const quint64 comandos = dm->dba.StatementCount();
  Motor().CarregaNota(616);
  EXPECT_EQ(dm->dba.StatementCount(), comandos);  // kept, not read again
  db::Query lido(nullptr, &dm->dba);
  lido.SQL = QStringList{QStringLiteral("SELECT STATUSNOTA, CODUSU, DTALTER FROM TGFCAB WHERE NUNOTA = 616")};
  lido.Open();
  for (const char* campo : {"STATUSNOTA", "CODUSU", "DTALTER"}) {
    const QString c = QString::fromLatin1(campo);
    EXPECT_EQ(Motor().queTGFCAB->FieldByName(c).Value(), lido.FieldByName(c).Value()) << campo;
  }
  EXPECT_EQ(Motor().queTGFCAB->FieldByName(QStringLiteral("STATUSNOTA")).AsString().trimmed(), QStringLiteral("L"));
  t.Commit();
}

// The open cash register records sales, orders and returns by their sign
// (the cash module keeps one row per note); other movements record nothing.
TEST_P(ConfirmaTest, CaixaPorTipoDeMovimento) {
  RegistraFabricaDmTGF([] { return new ConfirmaCaixaFalso(); });
  ConfirmaCaixaFalso::Movimentos().clear();
  dm->CaixaAberto = 1;
  const QList<QPair<QString, int>> casos{{QStringLiteral("V"), 1}, {QStringLiteral("D"), -1}, {QStringLiteral("J"), 0}};
  qint64 n = 670;
  for (const auto& [tipMov, sinal] : casos) {
    TopSimples(static_cast<int>(n), tipMov);
    Nota(n, static_cast<int>(n), tipMov, {{"NUMNOTA", 1}, {"VLRNOTA", 12.5}});
    ConfirmaSemChecar(n);
    const QString esperado = QStringLiteral("%1 %2 0 E 12.5").arg(n).arg(sinal);
    EXPECT_EQ(ConfirmaCaixaFalso::Movimentos().count(esperado), sinal == 0 ? 0 : 2) << tipMov.toStdString();
    ++n;
  }
  EXPECT_EQ(ConfirmaCaixaFalso::Movimentos().size(), 4);
}

// Production records lose their number unless the caller keeps it or the
// partner is a producer without notes of his own.
TEST_P(ConfirmaTest, RegistroDeProducaoSemNumero) {
  Parceiro(8, {{"PRODUTORTEMNF", "N"}});
  TopSimples(75, QStringLiteral("C"));
  struct Caso {
    int codParc;
    bool manter;
    qint64 numero;
  };
  const QList<Caso> casos{{0, false, 0}, {0, true, 55}, {8, false, 55}};
  Motor().Param.TopRomaneio = 75;
  qint64 n = 750;
  for (const Caso& c : casos) {
    SCOPED_TRACE(n);
    Nota(n, 75, QStringLiteral("C"), {{"NUMNOTA", 55}, {"CODPARC", c.codParc}});
    Motor().VerificaAntes = false;
    Motor().ConfirmaNotaOpcoes(n, false, c.manter, false, false);
    EXPECT_EQ(Int(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(n)), c.numero);
    ++n;
  }
}

// An NFS-e lot goes after the header with its number and stamps is posted.
TEST_P(ConfirmaTest, NFSeEnviadaDepoisDoCabecalhoGravado) {
  Exec(QStringLiteral("UPDATE TGFEMP SET NFSE = '1' WHERE CODEMP = 1"));
  if (Int(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")) == 0)
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}, {"NFE", "N"}, {"NFSE", "1"}});
  TopSimples(80, QStringLiteral("V"), {{"NFSE", "N"}});
  Nota(780, 80, QStringLiteral("V"));
  ConfirmaNFeFalso& nfe = NFeFalsa();
  nfe.usaNFe = false;
  QVariant carimbo;
  TDmTSI* d = dm.get();
  nfe.aoEnviarNFSe = [d, &carimbo](qint64 nuNota) {
    carimbo = d->dba.SelectValue(QStringLiteral("SELECT DTALTER FROM TGFCAB WHERE NUNOTA = :N"),
                                 {{QStringLiteral("N"), {nuNota, db::FieldType::Integer}}});
  };
  ConfirmaSemChecar(780);
  EXPECT_EQ(nfe.lotesNFSe, (QList<QList<qint64>>{{780}}));
  EXPECT_TRUE(carimbo.isValid() && !carimbo.isNull());
  EXPECT_EQ(Txt(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 780")), QStringLiteral("L"));
}

// Inside a caller's transaction the NFS-e is confirmed and numbered but not
// sent: the lot commits its work before the web services see it.
TEST_P(ConfirmaTest, NFSeNaoEnviadaNaTransacaoDoChamador) {
  Exec(QStringLiteral("UPDATE TGFEMP SET NFSE = '1' WHERE CODEMP = 1"));
  if (Int(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")) == 0)
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}, {"NFE", "N"}, {"NFSE", "1"}});
  TopSimples(80, QStringLiteral("V"), {{"NFSE", "N"}});
  Nota(781, 80, QStringLiteral("V"));
  ConfirmaNFeFalso& nfe = NFeFalsa();
  nfe.usaNFe = false;
  const db::TransactionTicket t = dm->dba.Begin();
  ConfirmaSemChecar(781);
  EXPECT_TRUE(nfe.lotesNFSe.isEmpty());
  EXPECT_NE(Int(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 781")), 0);
  dm->dba.Commit(t);
  EXPECT_EQ(Txt(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 781")), QStringLiteral("L"));
}

// Fixed assets follow the confirmation once, with the note's number: a
// purchase ("C" or "1") writes it as the purchase note, "B" as the
// write-off note; a note confirmed already is left alone.
TEST_P(ConfirmaTest, BensComONumeroDaNota) {
  struct Caso {
    const char* atualBem;
    const char* coluna;
    const char* chave;
  };
  const QList<Caso> casos{{"C", "NUMNOTA", "NUNOTA"}, {"1", "NUMNOTA", "NUNOTA"}, {"B", "NUMNOTABAIXA", "NUNOTABAIXA"}};
  qint64 n = 850;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.atualBem);
    TopSimples(static_cast<int>(n), QStringLiteral("C"), {{"ATUALBEM", c.atualBem}});
    Nota(n, static_cast<int>(n), QStringLiteral("C"), {{"NUMNOTA", n - 800}, {"DTENTSAI", Dt(2026, 12, 2)}});
    Insere(QStringLiteral("TCIBEM"), {{"CODPROD", 1}, {"CODBEM", QString::number(n)}, {QLatin1String(c.chave), n}});
    ConfirmaSemChecar(n);
    EXPECT_EQ(Int(QStringLiteral("SELECT %1 FROM TCIBEM WHERE CODBEM = '%2'").arg(QLatin1String(c.coluna)).arg(n)),
              n - 800);
    ++n;
  }
  Exec(QStringLiteral("UPDATE TCIBEM SET NUMNOTA = 0 WHERE CODBEM = '850'"));
  ConfirmaSemChecar(850);
  EXPECT_EQ(Int(QStringLiteral("SELECT NUMNOTA FROM TCIBEM WHERE CODBEM = '850'")), 0);
}

// ---- pending liberations -----------------------------------------------------------------

// Without a transaction of the caller the work is undone, the requests are
// filed and a plain refusal goes on; with one the typed refusal reaches the
// caller, whose transaction stays as it was.
TEST_P(ConfirmaTest, LiberacaoPendenteConformeDonoDaTransacao) {
  TopSimples(70, QStringLiteral("V"), {{"UTILIZAWMS", "S"}, {"ENVIARWMSCONF", "S"}});
  Nota(700, 70, QStringLiteral("V"));
  TDmTSI* d = dm.get();
  const QString marca = QStringLiteral("SELECT COUNT(*) FROM TSIPAR WHERE CHAVE = 'MARCA_CHECK'");

  // The requests filed, each in a transaction of its own after the rollback.
  QList<bool> arquivadaEmTransacao;
  QList<qint64> arquivadas;
  Motor().SolicitaLiberacao = [&](const TSolicitacaoLiberacao& s, const QString&, bool) {
    arquivadas << s.NuChave;
    arquivadaEmTransacao << d->dba.InTransaction();
  };
  RegistroDmWMS::Registra([d] { return new ConfirmaWMSLiberacao(*d, true); });
  try {
    Motor().ConfirmaNota(700);
    ADD_FAILURE() << "sem recusa";
  } catch (const ELiberacaoPendente&) {
    ADD_FAILURE() << "recusa tipada sem transação do chamador";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Desconto aguardando liberação."));
  }
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Int(marca), 0);
  EXPECT_EQ(arquivadas, QList<qint64>{700});
  EXPECT_EQ(arquivadaEmTransacao, QList<bool>{true});

  RegistroDmWMS::Registra([d] { return new ConfirmaWMSLiberacao(*d, false); });
  db::Transaction chamador(dm->dba);
  try {
    Motor().ConfirmaNota(700);
    ADD_FAILURE() << "sem recusa";
  } catch (const ELiberacaoPendente& e) {
    ASSERT_EQ(e.Solicitacoes.size(), 1);
    EXPECT_EQ(e.Solicitacoes.first().NuChave, 700);
  }
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(Int(marca), 1);
  EXPECT_EQ(arquivadas.size(), 1);  // the caller files them after its rollback
}

// ---- checks before confirming ---------------------------------------------------------

// The first checks refuse with their own texts; VerificaAntes false skips
// them all.
TEST_P(ConfirmaTest, ChecagensIniciais) {
  struct Caso {
    QString tipMov;
    QVariantMap top, cab;
    std::function<void(TParamNumeracao&)> param;
    QString mensagem;
  };
  const QList<Caso> casos{
      {QStringLiteral("C"), {{"PRECIFICA", "S"}}, {}, {}, QStringLiteral("Calculo de preço não preparado.")},
      {QStringLiteral("C"),
       {{"PRECIFICA", "M"}},
       {},
       [](TParamNumeracao& p) { p.CalcCustoMedCAF = true; },
       QStringLiteral("Parâmetro \"Calc.Custo Médio na C.A.Forn.na Confirmação?\" não preparado.")},
      {QStringLiteral("C"),
       {},
       {},
       [](TParamNumeracao& p) { p.VendaCasada = true; },
       QStringLiteral("Venda casada não preparada.")},
      {QStringLiteral("V"),
       {{"EXIGEPEDFRET", "S"}},
       {{"TIPFRETE", "N"}, {"VLRFRETE", 10.0}},
       {},
       QStringLiteral("Faturamento do Pedido de Frete não preparado.")},
      {QStringLiteral("T"),
       {{"EXIGECONF", "S"}},
       {{"APROVADO", "N"}},
       [](TParamNumeracao& p) { p.ExigeConfTransf = true; },
       QStringLiteral("Transferência não conferida.")},
      {QStringLiteral("V"),
       {{"CUPOMFISCAL", "S"}},
       {{"APROVADO", "S"}, {"DTNEG", Dt(2020, 1, 2)}},
       {},
       QStringLiteral("A data do Cupom deve ser ajustada antes de confirmar a nota.")},
  };
  qint64 n = 800;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensagem.toStdString());
    TopSimples(static_cast<int>(n), c.tipMov, c.top);
    Nota(n, static_cast<int>(n), c.tipMov, c.cab);
    TParamNumeracao antes = Motor().Param;
    if (c.param) c.param(Motor().Param);
    EXPECT_EQ(Mensagem([&] { Motor().ConfirmaNota(n); }), c.mensagem);
    EXPECT_FALSE(dm->dba.InTransaction());
    if (c.tipMov != QLatin1String("C")) {
      ConfirmaSemChecar(n);
      EXPECT_EQ(Txt(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(n)), QStringLiteral("L"));
    }
    Motor().Param = antes;
    ++n;
  }
  // IgnoraPrecificacao lets the pricing refusal pass.
  Motor().IgnoraPrecificacao = true;
  EXPECT_NE(Mensagem([&] { Motor().VerificaAntesConfirmar(800); }), QStringLiteral("Calculo de preço não preparado."));
}

// An NF-e with a header discount under a layout above 400 needs the
// discount spread over the items: refused unless the setting spreads it.
TEST_P(ConfirmaTest, DescontoDoCabecalhoNaNFe) {
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1', VERSAONFE = 401 WHERE CODEMP = 1"));
  if (Int(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")) == 0)
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}, {"NFE", "1"}, {"NFSE", "N"}, {"VERSAONFE", 401}});
  TopSimples(88, QStringLiteral("V"), {{"NFE", "N"}, {"CODMODDOC", 55}});
  Nota(880, 88, QStringLiteral("V"), {{"VLRDESCTOT", 10.0}});
  Item(880, 1, 1, 1, 100);
  ASSERT_TRUE(Motor().SemLiberacaoPendente(880)) << "a note without liberations must have none pending";
  const QString recusa = QStringLiteral(
      "NFE 2.0 exige que o desconto do pé da nota seja distribuído entre os itens.\nExiste um parâmetro "
      "(DISTJDCONF ou DISTDESCNFE) que automatiza esta distribuição.");
  EXPECT_EQ(Mensagem([&] { Motor().VerificaAntesConfirmar(880); }), recusa);
  Motor().Param.DistDescNFe = true;
  EXPECT_NE(Mensagem([&] { Motor().VerificaAntesConfirmar(880); }), recusa);
}

// Serials: the count and the product of the serial rows are checked for
// serial-controlled products; an open note outside a transaction opens the
// serial dialog; rows of other products are only recorded by the check and
// deleted inside the confirmation's transaction.
TEST_P(ConfirmaTest, SeriesDaNota) {
  RegistroFrmSerieProduto::Registra([] { return new ConfirmaSerieFalsa(QCoreApplication::instance()); });
  auto& dialogo = static_cast<ConfirmaSerieFalsa&>(RegistroFrmSerieProduto::Instancia());
  Produto(20, {{"TIPCONTEST", "E"}});
  TopSimples(90, QStringLiteral("V"), {{"ATUALEST", "B"}});
  Nota(900, 90, QStringLiteral("V"), {{"NUMNOTA", 1}});
  Item(900, 1, 20, 2, 1);
  Insere(QStringLiteral("TGFSER"), {{"NUNOTA", 900}, {"SEQUENCIA", 1}, {"SERIE", "A1"}, {"CODPROD", 20}});
  const QString falta = QStringLiteral("Produto: 20\rDiferença na quantidade e séries digitadas!");

  EXPECT_EQ(Mensagem([&] { Motor().ValidaSeriesNota(900); }), QStringLiteral("Operação cancelada pelo usuário."));
  EXPECT_EQ(script.script.Last().text, falta + QStringLiteral("\rConclua o lançamento para continuar."));
  EXPECT_EQ(dialogo.sinal, -1);
  dialogo.resposta = ui::mrOk;
  EXPECT_EQ(Mensagem([&] { Motor().ValidaSeriesNota(900); }), QString());
  {
    db::Transaction chamador(dm->dba);
    EXPECT_EQ(Mensagem([&] { Motor().ValidaSeriesNota(900); }), falta);
  }
  EXPECT_EQ(dialogo.chamadas, 2);

  Insere(QStringLiteral("TGFSER"), {{"NUNOTA", 900}, {"SEQUENCIA", 1}, {"SERIE", "A2"}, {"CODPROD", 21}});
  EXPECT_EQ(Mensagem([&] { Motor().ValidaSeriesNota(900); }),
            QStringLiteral("Produto: 20\rProduto diferente na série!"));
  ParamInteiro(QStringLiteral("DV_DATAVEICUL"), 1);
  EXPECT_EQ(Mensagem([&] { Motor().ValidaSeriesNota(900); }),
            QStringLiteral("Produto: 20\rProduto diferente na Data de Veiculação!"));
  Exec(QStringLiteral("DELETE FROM TGFSER WHERE SERIE = 'A2'"));
  EXPECT_EQ(Mensagem([&] { Motor().ValidaSeriesNota(900); }),
            QStringLiteral("Produto: 20\rDiferença na quantidade e Data(s) de Veiculação(ões) digitada(s)!"));
  Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'DV_DATAVEICUL'"));

  // Rows of a product without serial control.
  Nota(901, 90, QStringLiteral("V"), {{"NUMNOTA", 2}});
  Item(901, 1, 1, 1, 1);
  Insere(QStringLiteral("TGFSER"), {{"NUNOTA", 901}, {"SEQUENCIA", 1}, {"SERIE", "B1"}, {"CODPROD", 1}});
  const QString series = QStringLiteral("SELECT COUNT(*) FROM TGFSER WHERE NUNOTA = 901");
  Motor().ValidaSeriesNota(901);
  EXPECT_EQ(Int(series), 1);
  db::Transaction chamador(dm->dba);
  Motor().FazCommit = false;
  ConfirmaSemChecar(901);
  EXPECT_EQ(Int(series), 0);
  EXPECT_EQ(Outra()->SelectValue(series).toLongLong(), 1);
  chamador.Rollback();
  EXPECT_EQ(Int(series), 1);
}

// Components of a product whose composition is mandatory: missing,
// below the mixture and (exact mode) different; an alternative product
// counts for its component.
TEST_P(ConfirmaTest, ComponentesObrigatorios) {
  Produto(30, {{"COMPONOBRIG", "S"}});
  Produto(31, {{"COMPONOBRIG", "I"}});
  Produto(32, {{"DESCRPROD", "TINTA BASE"}});
  Produto(33);
  auto composicao = [this](int prod) {
    Insere(QStringLiteral("TGFICP"), {{"CODPROD", prod},
                                      {"CODLOCAL", 0},
                                      {"CONTROLE", " "},
                                      {"VARIACAO", 30000},
                                      {"CODMATPRIMA", 32},
                                      {"QTDMISTURA", 2.0}});
  };
  composicao(30);
  composicao(31);
  TopSimples(95, QStringLiteral("V"));
  struct Caso {
    int produto;
    int componente;  // 0: no component item
    double qtd;
    QString fim;  // empty: accepted
  };
  const QList<Caso> casos{
      {30, 0, 0, QStringLiteral(" deve ser informada a quantidade.")},
      {30, 32, 3, QStringLiteral(" deve ser maior ou igual a     4,00.")},
      {30, 32, 5, QString()},
      {31, 32, 5, QStringLiteral(" deve ser     4,00.")},
      {31, 32, 4, QString()},
      {30, 33, 4, QString()},  // alternative product of the component
  };
  Insere(QStringLiteral("TGFPAL"), {{"CODPROD", 32}, {"CODPRODALT", 33}});
  qint64 n = 950;
  for (const Caso& c : casos) {
    SCOPED_TRACE(n);
    Nota(n, 95, QStringLiteral("V"));
    Item(n, 1, c.produto, 2, 1);
    if (c.componente) Item(n, 2, c.componente, c.qtd, 1);
    const QString esperado = c.fim.isEmpty() ? QString() : QStringLiteral("Site \"32\" \"TINTA BASE\"") + c.fim;
    EXPECT_EQ(Mensagem([&] { Motor().ValidaComponentes(n, 0); }), esperado);
    ++n;
  }
}

// A resale-by-formula product needs its raw materials linked to it.
TEST_P(ConfirmaTest, FormulaRevendaExigeMateriasPrimas) {
  Produto(40, {{"USOPROD", "D"}});
  TopSimples(96, QStringLiteral("V"));
  Nota(960, 96, QStringLiteral("V"));
  Item(960, 1, 40, 1, 1);
  Item(960, 2, 1, 1, 1);
  EXPECT_EQ(Mensagem([&] { Motor().ValidaFormulaRevenda(960); }),
            QStringLiteral("Existe Produto de Revenda com Fórmula sem digitação das Mat.Primas."));
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 960}, {"SEQUENCIA", 2}, {"NUNOTAORIG", 960}, {"SEQUENCIAORIG", 1}});
  EXPECT_EQ(Mensagem([&] { Motor().ValidaFormulaRevenda(960); }), QString());
}

DV_DB_TEST_SUITE(ConfirmaTest);

}  // namespace
