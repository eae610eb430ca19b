// The confirm button of the note header, driven offscreen on both engines:
// an open sale is confirmed through the engine in one transaction (number,
// stock, cash movement), printed once, mailed once and the host told its
// number; a note confirmed meanwhile by another user is only refreshed; a
// failing step rolls everything back and leaves the note open; refusals
// before the transaction write nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/dmEmail.h"
#include "base/forms/frmMsg_F12.h"
#include "base/servicos/dmNFE.h"
#include "commercial/notes/dmFaturamento.h"
#include "finance/dmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Mensagens.h"
#include "print/frmFuncoesImpressao.h"
#include "tests/support/Fotos.h"
#include "tests/notes/OutroUsuario.h"
#include "tests/base/email_servidorSmtp.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/notes/VendaConfirmavelTest.h"

namespace frmresumo_confirma_test {

// The window hosting the header: records message 1044 and the number.
class Anfitriao : public QWidget, public ui::TReceptorMensagens {
 public:
  bool RecebeMensagem(int mensagem, QWidget* origem) override {
    if (mensagem != ui::MSG_NUMERO_NOTA) return false;
    if (auto* r = qobject_cast<TfrmResumo*>(origem)) numeros << r->NumeroAvisado;
    return true;
  }
  QList<qint64> numeros;
};

// A cash module that refuses to record.
class CaixaQueFalha : public TdmTGFFinanceiro {
 public:
  using TdmTGFFinanceiro::TdmTGFFinanceiro;
  void RegistraMovimentoCaixa(qint64, int, qint64, const QString&, num::Decimal) override {
    throw Exception(QStringLiteral("caixa fechado"));
  }
};

// An NF-e module for which every note is an NF-e: records the lots sent and
// the DANFEs printed.
class NFeDuasPartes : public TdmNFE {
 public:
  using TdmNFE::TdmNFE;
  bool UsaNFe(qint64) override { return true; }
  void EnviaLoteNFe(const QList<qint64>& notas) override {
    lotes << notas;
    if (aoEnviar) aoEnviar();
  }
  void ImprimeDANFE(qint64) override { ++danfes; }
  QList<QList<qint64>> lotes;
  int danfes = 0;
  std::function<void()> aoEnviar;
};

class HeaderConfirm : public VendaConfirmavelTest<ResumoTest> {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    PreparaVenda(QStringLiteral("DVRESUMOCONFIRMA"), {{"UTILIZAWMS", "N"}});
  }
  // The note confirmed by another user is shown as it is, and this header
  // did nothing: no number, counter, stock, cash or print.
  void SoRecarregada() {
    EXPECT_EQ(Campo("STATUSNOTA"), QStringLiteral("L"));
    EXPECT_EQ(Int(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 1000")), 0);
    EXPECT_EQ(Int(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA' AND CODEMP = 1")), 41);
    EXPECT_DOUBLE_EQ(Estoque(1), 10);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE NROUNICO = 1000")), 0);
    EXPECT_EQ(Impressoes(), 0);
  }
  void TearDown() override {
    resumo.reset();
    host.reset();
    DesfazVenda();
    ResumoTest::TearDown();
  }
  int Impressoes() const {
    QFile f(Saida());
    return f.open(QIODevice::ReadOnly) ? static_cast<int>(f.readAll().count("NOTA DE VENDA")) : 0;
  }
  qint64 Int(const QString& sql) { return Outra()->SelectValue(sql).toLongLong(); }
  QString StatusGravado() {
    return Outra()->SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 1000")).toString();
  }
  double Estoque(int prod) {
    return Outra()
        ->SelectValue(QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = %1 AND CODPARC = 0").arg(prod))
        .toDouble();
  }

  // The header of the sale, docked in a host that takes messages.
  TfrmResumo& Abre() {
    Motor();
    resumo.reset();  // the host owns the header it holds
    host = std::make_unique<Anfitriao>();
    resumo = Cria('V');
    resumo->setParent(host.get());
    resumo->SetPodeIncluir(true);
    resumo->SetPodeAlterar(true);
    resumo->LigaConfirmacao();
    resumo->AbrirNota(1000, QLatin1Char('V'));
    return *resumo;
  }
  // Clicks the confirm button; the F12 windows it shows are read and closed.
  void Confirma() {
    ClicaLendoF12(resumo->btnConfirmar, mensagensF12);
  }
  QString Campo(const char* nome) { return resumo->queTGFCAB->FieldByName(QLatin1String(nome)).AsString(); }

  std::unique_ptr<Anfitriao> host;
  std::unique_ptr<TfrmResumo> resumo;
  QStringList mensagensF12;
};

TEST_P(HeaderConfirm, VendaAbertaConfirmadaPeloBotao) {
  TfrmResumo& f = Abre();
  ASSERT_TRUE(f.btnConfirmar->isEnabled());
  const qsizetype emails = servidor.Mensagens().size();
  Confirma();

  EXPECT_TRUE(mensagensF12.isEmpty()) << mensagensF12.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(dm->dba.InTransaction());
  // Committed: another connection sees the confirmed, numbered note with its
  // stock out and its cash movement.
  EXPECT_EQ(StatusGravado(), QStringLiteral("L"));
  EXPECT_EQ(Int(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 1000")), 42);
  EXPECT_EQ(Int(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA' AND CODEMP = 1")), 42);
  EXPECT_DOUBLE_EQ(Estoque(1), 7);
  EXPECT_DOUBLE_EQ(Estoque(2), 16);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE NUCAIXA = 3 AND NROUNICO = 1000")), 1);
  // One print, one e-mail to the TOP's address.
  EXPECT_EQ(Impressoes(), 1);
  ASSERT_EQ(servidor.Mensagens().size(), emails + 1);
  EXPECT_EQ(servidor.Mensagens().last().destinatarios.value(0), QByteArray("<cliente@x.com.br>"));
  // The header shows it, the button is off, the host has the number, the
  // header is unlocked.
  EXPECT_EQ(Campo("STATUSNOTA"), QStringLiteral("L"));
  EXPECT_EQ(Campo("NUMNOTA"), QStringLiteral("42"));
  EXPECT_FALSE(f.btnConfirmar->isEnabled());
  EXPECT_FALSE(f.Confirmando);
  EXPECT_EQ(host->numeros, QList<qint64>{42});

  // A second click on the confirmed note does nothing.
  Confirma();
  EXPECT_EQ(Impressoes(), 1);
  EXPECT_EQ(servidor.Mensagens().size(), emails + 1);

  const QString pastaImagens = QString::fromLocal8Bit(qgetenv("DV_SCREENSHOT_DIR"));
  if (!pastaImagens.isEmpty()) {
    f.resize(1000, 420);
    EXPECT_TRUE(dvtest::Foto(f, QStringLiteral("resumo_confirmada.png")));
  }
}

// A note without volumes gets its count inside the confirmation (the items'
// quantities, 3 + 4); with "Inclusão contínua" ticked a new header follows.
TEST_P(HeaderConfirm, VolumesContadosEInclusaoContinua) {
  Exec(QStringLiteral("UPDATE TGFCAB SET QTDVOL = 0 WHERE NUNOTA = 1000"));
  TfrmResumo& f = Abre();
  f.popInclusaoContinua->setChecked(true);
  Confirma();
  EXPECT_TRUE(mensagensF12.isEmpty()) << mensagensF12.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(StatusGravado(), QStringLiteral("L"));
  EXPECT_DOUBLE_EQ(Outra()->SelectValue(QStringLiteral("SELECT QTDVOL FROM TGFCAB WHERE NUNOTA = 1000")).toDouble(), 7);
  EXPECT_EQ(f.queTGFCAB->State(), db::DataSetState::Insert);
  f.queTGFCAB->Cancel();
}

// A sale above the partner's credit limit waits for its release: the
// confirmation stops with the waiting message and a request of event 3;
// once the release covers the value, the next confirmation passes.
TEST_P(HeaderConfirm, LimiteDeCreditoEsperaALiberacao) {
  ParamInteiro(QStringLiteral("VALLIMCRED"), 1);
  CarregarParamComerciais(true);
  Exec(QStringLiteral("UPDATE TGFPAR SET LIMCRED = 10 WHERE CODPARC = 7"));
  TfrmResumo& f = Abre();
  QList<TSolicitacaoLiberacao> pedidos;
  Motor().SolicitaLiberacao = [&pedidos](const TSolicitacaoLiberacao& s, const QString&, bool) { pedidos << s; };
  ui_.script.shown.clear();
  Confirma();
  EXPECT_TRUE(ui_.script.Texts().contains(QStringLiteral("Aguardando Liberação de Limites.")))
      << ui_.script.Texts().join(QLatin1Char('|')).toStdString();
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].Evento, 3);
  EXPECT_EQ(pedidos[0].NuChave, 1000);
  EXPECT_EQ(StatusGravado(), QStringLiteral("A"));
  EXPECT_FALSE(dm->dba.InTransaction());

  // The liberator releases the value: the confirmation goes through.
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 1000}, {"TABELA", "TGFCAB"}, {"EVENTO", 3}, {"SEQCASCATA", 0},
                                    {"VLRLIMITE", 10.0}, {"VLRATUAL", 50.0}, {"VLRLIBERADO", 50.0},
                                    {"CODUSULIB", 1}, {"DHLIB", DtHr(2026, 12, 1)}, {"REPROVADO", "N"}});
  pedidos.clear();
  ui_.script.shown.clear();
  f.AbrirNota(1000, QLatin1Char('V'));
  Confirma();
  EXPECT_TRUE(pedidos.isEmpty());
  EXPECT_EQ(StatusGravado(), QStringLiteral("L"));
}

TEST_P(HeaderConfirm, ConfirmadaPorOutroUsuarioSoRecarrega) {
  TfrmResumo& f = Abre();
  Outra()->ExecSQL(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 1000"));
  ASSERT_EQ(Campo("STATUSNOTA"), QStringLiteral("A"));
  const qsizetype emails = servidor.Mensagens().size();
  ui_.script.shown.clear();
  f.btnConfirmaClick(f.btnConfirmar);

  SoRecarregada();
  EXPECT_EQ(servidor.Mensagens().size(), emails);
  EXPECT_TRUE(host->numeros.isEmpty());
  EXPECT_TRUE(ui_.script.shown.empty());
  EXPECT_FALSE(dm->dba.InTransaction());
}

// Confirmed by another user after the header's own check and before its
// transaction: found under the note's lock, the header is refreshed and
// nothing else happens (no number taken, no stock moved).
TEST_P(HeaderConfirm, ConfirmadaPorOutroUsuarioDuranteAConfirmacaoSoRecarrega) {
  Exec(QStringLiteral("UPDATE TGFTOP SET EMITENOTA = 'O' WHERE CODTIPOPER = 100"));
  TfrmResumo& f = Abre();
  PerguntaComOutroUsuario outro;
  outro.aoPerguntar = [this] {
    Outra()->ExecSQL(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 1000"));
  };
  outro.Push(ui::mrNo);
  ui::SetUi(&outro);
  struct Volta {
    ui::ScriptedInteraction* s;
    ~Volta() { ui::SetUi(s); }
  } volta{&ui_.script};
  f.btnConfirmaClick(f.btnConfirmar);

  EXPECT_EQ(outro.Texts().last(), QStringLiteral("Deseja imprimir?"));
  SoRecarregada();
  EXPECT_TRUE(host->numeros.isEmpty());
  EXPECT_FALSE(f.Confirmando);
  EXPECT_FALSE(dm->dba.InTransaction());
}

// A failing step inside the transaction: everything is rolled back (number,
// counter, stock, cash), the note stays open and the failure names the step,
// with the number once there is one (a fiscal-coupon TOP takes none).
TEST_P(HeaderConfirm, PassoQueFalhaDesfazTudo) {
  const struct {
    const char* nome;
    bool cupom;
    QString mensagem;
  } casos[] = {
      {"numerada", false,
       QStringLiteral(" Erro durante a confirmação: 42\r Local: Gravar Movimento Caixa\r caixa fechado")},
      {"cupom fiscal", true, QStringLiteral(" Erro durante a confirmação: Gravar Movimento Caixa\r caixa fechado")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("UPDATE TGFTOP SET CUPOMFISCAL = :C WHERE CODTIPOPER = 100"),
         {{QStringLiteral("C"), db::BoundValue{c.cupom ? QStringLiteral("S") : QStringLiteral("N")}}});
    // A coupon TOP moves its stock before the confirmation.
    if (c.cupom) Exec(QStringLiteral("UPDATE TGFTOP SET ADIARATUALEST = 'N' WHERE CODTIPOPER = 100"));
    RegistraFabricaDmTGF([]() -> TdmTGF* { return new CaixaQueFalha(&DmTSI()); });
    TfrmResumo& f = Abre();
    // A coupon header is stored only while an order is being approved.
    f.AprovandoPedido = c.cupom;
    mensagensF12.clear();
    Confirma();

    ASSERT_EQ(mensagensF12.size(), 1);
    EXPECT_EQ(mensagensF12[0], c.mensagem);
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_EQ(StatusGravado(), QStringLiteral("A"));
    EXPECT_EQ(Int(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 1000")), 0);
    EXPECT_EQ(Int(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA' AND CODEMP = 1")), 41);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1000 AND STATUSNOTA = 'L'")), 0);
    EXPECT_DOUBLE_EQ(Estoque(1), 10);
    EXPECT_DOUBLE_EQ(Estoque(2), 20);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE NROUNICO = 1000")), 0);
    EXPECT_EQ(Impressoes(), 0);
    EXPECT_EQ(Campo("NUMNOTA"), QStringLiteral("0"));
    EXPECT_EQ(Campo("STATUSNOTA"), QStringLiteral("A"));
    EXPECT_TRUE(f.btnConfirmar->isEnabled());
    EXPECT_FALSE(f.Confirmando);
    EXPECT_TRUE(host->numeros.isEmpty());
  }
}

// A print that fails: with TRAVAFIMIMP "S" the transaction was held for it
// and the confirmation is undone; without it the note was committed before
// printing and stays confirmed.
TEST_P(HeaderConfirm, ImpressaoQueFalha) {
  QFile modelo(pasta.filePath(QStringLiteral("venda.txt")));
  ASSERT_TRUE(modelo.open(QIODevice::WriteOnly | QIODevice::Truncate));
  modelo.write("NOTA DE VENDA\r\n");  // a template the printer refuses
  modelo.close();
  for (const bool trava : {true, false}) {
    SCOPED_TRACE(trava);
    Exec(QStringLiteral("UPDATE TGFTOP SET TRAVAFIMIMP = :T WHERE CODTIPOPER = 100"),
         {{QStringLiteral("T"), db::BoundValue{trava ? QStringLiteral("S") : QStringLiteral("N")}}});
    Abre();
    mensagensF12.clear();
    Confirma();

    ASSERT_EQ(mensagensF12.size(), 1);
    EXPECT_TRUE(mensagensF12[0].startsWith(QStringLiteral(" Erro durante a confirmação: 42\r Local: Imprimindo\r ")))
        << mensagensF12[0].toStdString();
    EXPECT_FALSE(dm->dba.InTransaction());
    const QString status = trava ? QStringLiteral("A") : QStringLiteral("L");
    EXPECT_EQ(StatusGravado(), status);
    EXPECT_EQ(Campo("STATUSNOTA"), status);
    EXPECT_EQ(Int(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 1000")), trava ? 0 : 42);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE NROUNICO = 1000")), trava ? 0 : 1);
    EXPECT_DOUBLE_EQ(Estoque(1), trava ? 10 : 7);
  }
}

// An NF-e in two parts: confirmed by the engine's two calls, committed before
// its lot is sent even when the TOP holds the transaction until printing,
// and left to the lot for its number, its DANFE and its e-mail.
TEST_P(HeaderConfirm, NFeEmDuasPartesEfetivaAntesDoLote) {
  Exec(QStringLiteral("UPDATE TGFTOP SET TRAVAFIMIMP = 'S' WHERE CODTIPOPER = 100"));
  auto* nfe = new NFeDuasPartes(qApp);
  dmNFE = nfe;
  QString statusNoEnvio;
  bool transacaoNoEnvio = true;
  nfe->aoEnviar = [&] {
    statusNoEnvio = StatusGravado();
    transacaoNoEnvio = dm->dba.InTransaction();
  };
  Abre();
  const qsizetype emails = servidor.Mensagens().size();
  Confirma();

  EXPECT_TRUE(mensagensF12.isEmpty()) << mensagensF12.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(nfe->lotes, (QList<QList<qint64>>{{1000}}));
  EXPECT_EQ(statusNoEnvio, QStringLiteral("L"));
  EXPECT_FALSE(transacaoNoEnvio);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(StatusGravado(), QStringLiteral("L"));
  EXPECT_EQ(Int(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 1000")), 0);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE NROUNICO = 1000")), 1);
  EXPECT_EQ(nfe->danfes, 0);
  EXPECT_EQ(Impressoes(), 0);
  EXPECT_EQ(servidor.Mensagens().size(), emails);
}

// A TOP with a shipment TOP: once the note is committed the program pauses
// 1000 ms (the billing module's injectable pause) before the shipment note.
TEST_P(HeaderConfirm, RemessaDepoisDaPausa) {
  TOP(40, QStringLiteral("V"), {{"GERARPARCDEST", "S"}});
  Exec(QStringLiteral("UPDATE TGFTOP SET CODTIPOPERREM = 40 WHERE CODTIPOPER = 100"));
  // The shared billing module is made on this test's database, and freed.
  delete &DmFaturamento(*dm);
  TdmFaturamento& fat = DmFaturamento(*dm);
  QList<int> pausas;
  QString statusNaPausa;
  fat.Espera = [&](int ms) {
    pausas << ms;
    statusNaPausa = StatusGravado();
  };
  Abre();
  Confirma();
  delete &fat;

  EXPECT_TRUE(mensagensF12.isEmpty()) << mensagensF12.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(pausas, QList<int>{1000});
  EXPECT_EQ(statusNaPausa, QStringLiteral("L"));
  EXPECT_EQ(Campo("STATUSNOTA"), QStringLiteral("L"));
}

// Refusals before the transaction: the message, and nothing written.
TEST_P(HeaderConfirm, RecusasAntesDaTransacao) {
  const struct {
    const char* nome;
    QStringList sql;
    QString mensagem;
    bool excecao;
  } casos[] = {
      {"data de saída", {QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('DTCALCVENC', 0, 2)")},
       QStringLiteral("O campo Data de Ent./Saída é de preenchimento obrigatório."), true},
      {"numeração manual", {QStringLiteral("UPDATE TGFTOP SET BASENUMERACAO = 'S' WHERE CODTIPOPER = 100")},
       QStringLiteral("Base de Numeração da TOP marcada para Manual e o número não foi informado."), true},
      {"digital", {QStringLiteral("UPDATE TGFTOP SET AUTDIGITAL = 'S' WHERE CODTIPOPER = 100")},
       QStringLiteral("A confirmação da nota, exige uma digital válida!"), false},
      {"transferência não conferida",
       {QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('EXIGECONFTRANSF', 0, 'S')"),
        QStringLiteral("UPDATE TGFTOP SET EXIGECONF = 'S' WHERE CODTIPOPER = 100"),
        QStringLiteral("UPDATE TGFCAB SET APROVADO = 'N' WHERE NUNOTA = 1000")},
       QStringLiteral("Transferência não conferida."), true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const QString& sql : c.sql) Exec(sql);
    TfrmResumo& f = Abre();
    ui_.script.shown.clear();
    if (c.excecao) {
      try {
        f.btnConfirmaClick(f.btnConfirmar);
        ADD_FAILURE() << "sem recusa";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.mensagem);
      }
    } else {
      f.btnConfirmaClick(f.btnConfirmar);
      ASSERT_FALSE(ui_.script.shown.empty());
      EXPECT_EQ(ui_.script.Last().text, c.mensagem);
    }
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_EQ(StatusGravado(), QStringLiteral("A"));
    EXPECT_EQ(Int(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA' AND CODEMP = 1")), 41);
    EXPECT_FALSE(f.Confirmando);
    // Back to the plain sale for the next case.
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE IN ('DTCALCVENC', 'EXIGECONFTRANSF')"));
    Exec(QStringLiteral("UPDATE TGFTOP SET BASENUMERACAO = 'V', AUTDIGITAL = 'N', EXIGECONF = 'N' "
                        "WHERE CODTIPOPER = 100"));
  }
}

DV_DB_TEST_SUITE(HeaderConfirm);

// TOP lists of settings hold integer codes: a code matches only itself.
TEST(HeaderConfirmListas, CodigoNaListaExato) {
  const struct {
    const char* lista;
    qint64 codigo;
    bool esperado;
  } casos[] = {{"12", 1, false},     {"12", 123, false},   {"123", 12, false}, {"1,123", 12, false},
               {" 12 , 5", 12, true}, {"5,12", 12, true},   {"12x,abc", 12, false}, {"", 0, false}};
  for (const auto& c : casos)
    EXPECT_EQ(TfrmResumo::CodigoNaLista(QString::fromLatin1(c.lista), c.codigo), c.esperado)
        << c.lista << " / " << c.codigo;
}

}  // namespace frmresumo_confirma_test
