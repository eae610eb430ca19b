// Card payment by file exchange against the simulated manager: request files
// byte for byte, the reply and status rules, and a transaction's files from
// approval through confirmation, a crash and the recovery at the next start.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/devices/GerenciadorTEFSimulado.h"
#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "pos/tef/tef.h"
#include "pos/tef/transacoesTEF.h"
#include "tests/support/Fixtures.h"

namespace {
namespace tef_test {

using dispositivos::TGerenciadorTEFSimulado;
using num::Decimal;

Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// The waits' clock: each pause advances it and lets the simulated manager
// work, so that no test really waits.
class RelogioTeste : public tef::IRelogioTEF {
 public:
  qint64 agora = 0;
  std::function<void()> aoPausar;
  qint64 AgoraMs() override { return agora; }
  void Pausa(int ms) override {
    agora += ms;
    if (aoPausar) aoPausar();
  }
};

// A wait window that the operator cancels after `pausas` looks.
class JanelaTeste : public tef::IJanelaRespostaTEF {
 public:
  explicit JanelaTeste(int* pausas, QString* texto) : pausas_(pausas), texto_(texto) {}
  void Mostra(const QString& texto) override { *texto_ = texto; }
  bool Cancelado() override { return --*pausas_ < 0; }
  void Fecha() override {}

 private:
  int* pausas_;
  QString* texto_;
};

QByteArray Bytes(const QString& caminho) {
  QFile f(caminho);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class TefBase : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    for (const char* p : {"prog", "tecban/req", "tecban/resp", "visa/req", "visa/resp"}) QDir().mkpath(Pasta(p));
    for (const char* v : {"Sequencial", "PastaReqCopia", "PastaCopiaReq", "TempoMaximoResposta"})
      os::SettingsStore::DeleteValue(tef::kSecao, QString::fromLatin1(v));
    os::SettingsStore::DeleteValue(QStringLiteral("REDECARD"), QStringLiteral("CAMPO"));
    ui::SetUi(&dialogos);
    gerenciador.Redes = {{Pasta("tecban/req"), Pasta("tecban/resp"), QStringLiteral("TECBAN")},
                         {Pasta("visa/req"), Pasta("visa/resp"), QStringLiteral("DIAL")}};
    relogio = std::make_shared<RelogioTeste>();
    relogio->aoPausar = [this] { gerenciador.Atende(); };
  }
  void TearDown() override {
    ui::SetUi(nullptr);
    tef::RegistraJanelaRespostaTEF(nullptr);
  }
  QString Pasta(const char* p) const { return tmp.filePath(QString::fromLatin1(p)); }
  QString Tef(const QString& arq) const { return QDir(Pasta("prog")).filePath(QStringLiteral("TEF/") + arq); }
  std::unique_ptr<TTEFDiscado> Componente() {
    auto t = std::make_unique<TTEFDiscado>();
    t->SetDiretorioPrograma(Pasta("prog"));
    t->SetRelogio(relogio);
    t->SetCaminhoReqTECBAN(Pasta("tecban/req"));
    t->SetCaminhoRespTECBAN(Pasta("tecban/resp"));
    t->SetCaminhoReqVISANET(Pasta("visa/req"));
    t->SetCaminhoRespVISANET(Pasta("visa/resp"));
    return t;
  }
  void EscreveResposta(const QStringList& linhas) {
    os::WriteTextLines(QDir(Pasta("tecban/resp")).filePath(QStringLiteral("INTPOS.001")), linhas);
  }

  QTemporaryDir tmp;
  TGerenciadorTEFSimulado gerenciador;
  std::shared_ptr<RelogioTeste> relogio;
  ui::ScriptedInteraction dialogos;
};

// ---- the whole life of card sales ----
class TefCiclo : public TefBase {};

TEST_F(TefCiclo, VendaConfirmacaoQuedaERecuperacao) {
  os::SettingsStore::WriteString(QStringLiteral("REDECARD"), QStringLiteral("CAMPO"), QStringLiteral("900-001 = LOJA 12"));
  auto tef = Componente();
  tef->SetTecban(true);
  tef->IndicePendente = 1;
  tef->PagamentoTotal = D("10.50");
  tef->VendaCartao();
  ASSERT_EQ(gerenciador.RequisicoesBrutas.size(), 1);
  EXPECT_EQ(gerenciador.RequisicoesBrutas[0], Bytes(QDir(dvtest::PastaFixtures()).filePath(QStringLiteral("tef/crt_1050_linha_extra.txt"))));
  EXPECT_TRUE(tef->Aprovada);
  EXPECT_EQ(tef->PagamentoTotal, D("10.50"));
  EXPECT_EQ(tef->NomeRede, QStringLiteral("TECBAN"));
  EXPECT_EQ(tef->SubtipoVenda, QStringLiteral("7"));
  EXPECT_EQ(os::ReadTextLines(Tef(QStringLiteral("COMPROVANTE.001"))),
            (QStringList{QStringLiteral("COMPROVANTE TEF SIMULADO"), QStringLiteral("VIA CLIENTE")}));
  EXPECT_EQ(os::ReadTextLines(Tef(QStringLiteral("TRANSACAO_TEMP.001"))),
            (QStringList{QStringLiteral("VlrPago=10,5"), QStringLiteral("NomeRede=TECBAN"), QStringLiteral("NroTransacao=1"),
                         QStringLiteral("DataTransacao=") + QDate::currentDate().toString(QStringLiteral("ddMMyyyy")),
                         QStringLiteral("HoraTransacao=120000")}));
  // The reply and its copy stay until the confirmation.
  EXPECT_TRUE(tef::ExisteArquivoNaPasta(Pasta("tecban/resp"), QStringLiteral("intPos.001")));
  EXPECT_TRUE(QFileInfo::exists(Tef(QStringLiteral("TECBAN_INTPOS.001"))));

  tef->Confirma();  // ATV (2), CNF (3)
  ASSERT_EQ(gerenciador.RequisicoesBrutas.size(), 3);
  EXPECT_EQ(gerenciador.RequisicoesBrutas[2].toStdString(),
            Bytes(QDir(dvtest::PastaFixtures()).filePath(QStringLiteral("tef/cnf_tecban.txt"))).toStdString());
  EXPECT_TRUE(QFileInfo::exists(Tef(QStringLiteral("TRANSACAO.001"))));
  EXPECT_FALSE(QFileInfo::exists(Tef(QStringLiteral("TRANSACAO_TEMP.001"))));
  EXPECT_FALSE(tef::ExisteArquivoNaPasta(Pasta("tecban/resp"), QStringLiteral("intPos.001")));
  EXPECT_FALSE(QFileInfo::exists(Tef(QStringLiteral("TECBAN_INTPOS.001"))));

  // A second payment, on the other network, approved; then the program
  // stops before its confirmation (payment 21: beyond the first twenty).
  tef->SetTecban(false);
  tef->SetVisanet(true);
  tef->IndicePendente = 21;
  tef->PagamentoTotal = D("5");
  tef->VendaCartao();
  ASSERT_TRUE(tef->Aprovada);
  const QString nsu = tef->NroTransacao;
  tef.reset();
  // Only the TEF folder's copy of the reply survived.
  QFile::remove(tef::ArquivoNaPasta(Pasta("visa/resp"), QStringLiteral("intPos.001")));
  ASSERT_TRUE(QFileInfo::exists(Tef(QStringLiteral("DIAL_INTPOS.001"))));

  auto reinicio = Componente();
  dialogos.shown.clear();
  const int antes = gerenciador.Requisicoes.size();
  reinicio->RecuperaPendente();
  // ATV and NCN, both to the network whose folder held the reply.
  ASSERT_EQ(gerenciador.Requisicoes.size(), antes + 3);
  const QStringList ncn = gerenciador.Requisicoes.last();
  EXPECT_EQ(ncn.value(0), QStringLiteral("000-000 = NCN"));
  EXPECT_TRUE(ncn.contains(QStringLiteral("010-000 = DIAL")));
  EXPECT_TRUE(ncn.contains(QStringLiteral("012-000 = ") + nsu));
  EXPECT_EQ(dialogos.Texts(), (QStringList{QStringLiteral("A última transação TEF não foi confirmada.\r\n\r\nRede: DIAL\r\n"
                                                          "NSU/Cod.: ") + nsu + QStringLiteral("\r\nValor: R$ 5,00")}));
  EXPECT_FALSE(QFileInfo::exists(Tef(QStringLiteral("TRANSACAO_TEMP.021"))));
  EXPECT_FALSE(QFileInfo::exists(Tef(QStringLiteral("COMPROVANTE.021"))));
  EXPECT_FALSE(tef::ExisteArquivoNaPasta(Pasta("visa/resp"), QStringLiteral("intPos.001")));
  EXPECT_FALSE(QFileInfo::exists(Tef(QStringLiteral("DIAL_INTPOS.001"))));
  // The confirmed sale of the first payment is left for the coupon's fate.
  EXPECT_TRUE(QFileInfo::exists(Tef(QStringLiteral("TRANSACAO.001"))));
}

TEST_F(TefCiclo, CancelamentoPedeRedeEDataDaTransacao) {
  auto tef = Componente();
  tef->SetVisanet(true);
  tef->NroTransacao = QStringLiteral("777");
  tef->SetDataTransacao(QStringLiteral("05/07/2000"));
  tef->SetHoraTransacao(QStringLiteral("10:20:30"));
  tef->PagamentoTotal = D("0.05");
  tef->CancelaTransacao();
  ASSERT_EQ(gerenciador.RequisicoesBrutas.size(), 1);
  EXPECT_EQ(gerenciador.RequisicoesBrutas[0], Bytes(QDir(dvtest::PastaFixtures()).filePath(QStringLiteral("tef/cnc_dial.txt"))));
  EXPECT_TRUE(tef->Aprovada);

  // Without a network name nothing reaches the manager.
  tef->NomeRede.clear();
  tef->Visanet = false;
  tef->Tecban = true;
  tef->NomeRede.clear();
  try {
    tef->Executa(TOperacaoTEF::CNF);
    FAIL();
  } catch (const TEFException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Nome da Rede não foi informado."));
  }
  EXPECT_FALSE(tef::ExisteArquivoNaPasta(Pasta("tecban/req"), QStringLiteral("IntPos.001")));
  EXPECT_TRUE(os::ReadTextLines(QDir(Pasta("prog")).filePath(QStringLiteral("LogErroTEF.TXT")))
                  .contains(QStringLiteral("Nome da Rede não foi informado.")));

  for (const char* data : {"5/7/2000", "31/02/2001"}) {
    EXPECT_THROW(tef->SetDataTransacao(QString::fromLatin1(data)), EConvertError) << data;
  }
}

// The manager's refusals and silences end the transaction unapproved.
TEST_F(TefCiclo, RespostasRecusadasEEsperasEsgotadas) {
  auto tef = Componente();
  tef->SetTecban(true);
  tef->PagamentoTotal = D("1");
  const auto venda = [&](TGerenciadorTEFSimulado::Resposta r) {
    gerenciador.Roteiros = {{r}};
    tef->VendaCartao();
    return tef->Aprovada;
  };
  EXPECT_FALSE(venda(TGerenciadorTEFSimulado::Resposta::Nega));
  EXPECT_FALSE(tef::ExisteArquivoNaPasta(Pasta("tecban/resp"), QStringLiteral("intPos.001")));
  // A reply with receipt lines that reads faulty approves nothing, and stays
  // for the undoing.
  EXPECT_FALSE(venda(TGerenciadorTEFSimulado::Resposta::Sem999));
  EXPECT_TRUE(tef->LogOperacao.contains(QStringLiteral("Chave 999-999 não existe no final do arquivo.")));
  EXPECT_TRUE(tef::ExisteArquivoNaPasta(Pasta("tecban/resp"), QStringLiteral("intPos.001")));

  // A reply of another sequence is thrown away and the wait goes on until
  // its time-out, which gives the transaction up.
  os::SettingsStore::WriteInteger(tef::kSecao, QStringLiteral("TempoMaximoResposta"), 30);
  auto curta = Componente();
  curta->SetTecban(true);
  curta->PagamentoTotal = D("1");
  gerenciador.Roteiros = {{TGerenciadorTEFSimulado::Resposta::SequenciaErrada}};
  try {
    curta->VendaCartao();
    FAIL();
  } catch (const TEFException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Tempo de espera da resposta TEF esgotado."));
  }
  EXPECT_FALSE(curta->Aprovada);
  EXPECT_FALSE(tef::ExisteArquivoNaPasta(Pasta("tecban/resp"), QStringLiteral("intPos.001")));
  EXPECT_GE(relogio->agora, 30000);

  // The operator's "Cancelar" in the wait window ends it too.
  int pausas = 3;
  QString texto;
  tef::RegistraJanelaRespostaTEF([&] { return std::make_unique<JanelaTeste>(&pausas, &texto); });
  gerenciador.Roteiros = {{TGerenciadorTEFSimulado::Resposta::Silencio}};
  EXPECT_THROW(curta->VendaCartao(), TEFException);
  EXPECT_EQ(texto, QStringLiteral("Aguarde realização da operação TEF...\r\n Valor: R$ 1,00"));
  EXPECT_EQ(curta->MensagemOperador, QStringLiteral("Operação TEF cancelada pelo operador."));

  // A status file of another request is no acknowledgement.
  gerenciador.StatusErrado = true;
  EXPECT_THROW(curta->VerificaGerenciador(), TEFException);
  gerenciador.StatusErrado = false;
  // A manager that does not answer at all.
  gerenciador.Ativo = false;
  try {
    curta->VerificaGerenciador();
    FAIL();
  } catch (const TEFException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("O Gerenciador Padrão não está ativo."));
  }
}

// The confirmation waits for the manager while the operator asks, and may be
// left pending for the next start.
TEST_F(TefCiclo, ConfirmacaoPodeFicarPendente) {
  auto tef = Componente();
  tef->SetTecban(true);
  tef->IndicePendente = 3;
  tef->PagamentoTotal = D("2");
  tef->VendaCartao();
  ASSERT_TRUE(tef->Aprovada);
  gerenciador.Ativo = false;
  dialogos.Push(ui::mrOk);
  dialogos.Push(ui::mrCancel);
  EXPECT_THROW(tef->Confirma(), TEFException);
  EXPECT_EQ(dialogos.shown.size(), 2u);
  // Still recoverable: the reply and the pending file stay.
  EXPECT_TRUE(tef::ExisteArquivoNaPasta(Pasta("tecban/resp"), QStringLiteral("intPos.001")));
  EXPECT_TRUE(QFileInfo::exists(Tef(QStringLiteral("TRANSACAO_TEMP.003"))));

  // A pending file that cannot become the confirmed one stops the coupon.
  gerenciador.Ativo = true;
  QFile::remove(Tef(QStringLiteral("TRANSACAO_TEMP.003")));
  EXPECT_THROW(tef->Confirma(), TEFException);
}

// The extra request copy of a configured folder; its failure stops the
// request before it reaches the manager.
TEST_F(TefCiclo, CopiaExtraDaRequisicao) {
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("PastaReqCopia"), Pasta("tecban/req"));
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("PastaCopiaReq"), Pasta("copia/1/req"));
  auto tef = Componente();
  tef->SetTecban(true);
  tef->VerificaGerenciador();
  EXPECT_EQ(os::ReadTextLines(QDir(Pasta("copia/1/req")).filePath(QStringLiteral("IntPos.001"))),
            (QStringList{QStringLiteral("000-000 = ATV"), QStringLiteral("001-000 = 1"), QStringLiteral("999-999 = 0")}));

  os::WriteTextLines(Pasta("bloqueio"), {QStringLiteral("x")});
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("PastaCopiaReq"), Pasta("bloqueio/req"));
  EXPECT_THROW(tef->VerificaGerenciador(), TEFException);
  EXPECT_EQ(gerenciador.Requisicoes.size(), 1);
}

// The station's simulator: the component gets folders of its own and the
// run's simulated manager answers it during the real waits.
TEST_F(TefCiclo, SimuladorDaEstacao) {
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("Simulador"), QStringLiteral("S"));
  TGerenciadorTEFSimulado::Padrao().Limpa();
  TTEFDiscado t;
  t.SetDiretorioPrograma(Pasta("prog"));
  tef::LigaSimuladorTEF(t);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("Simulador"), QStringLiteral("N"));
  EXPECT_EQ(t.CaminhoReqTECBAN(), QDir(Pasta("prog")).filePath(QStringLiteral("tef-simulado/req")));
  t.SetTecban(true);
  t.IndicePendente = 1;
  t.PagamentoTotal = D("3");
  t.VendaCartao();
  EXPECT_TRUE(t.Aprovada);
  t.Confirma();
  EXPECT_TRUE(QFileInfo::exists(Tef(QStringLiteral("TRANSACAO.001"))));
  EXPECT_EQ(TGerenciadorTEFSimulado::Padrao().Requisicoes.size(), 3);
  TGerenciadorTEFSimulado::Padrao().Limpa();
}

// ---- rules of the texts ----
class TefRegras : public TefBase {};

TEST_F(TefRegras, ValoresEStatus) {
  EXPECT_EQ(tef::FormataValorTEF(2, D("10.50")), QStringLiteral("1050"));
  EXPECT_EQ(tef::FormataValorTEF(2, D("0.05")), QStringLiteral("005"));
  EXPECT_EQ(tef::FormataValorTEF(2, D("7.5")), QStringLiteral("750"));
  EXPECT_EQ(tef::FormataValorTEF(0, D("7")), QStringLiteral("07"));
  EXPECT_EQ(tef::FormataValorTEF(0, D("123")), QStringLiteral("123"));
  const std::pair<const char*, const char*> valores[] = {{"5", "0.05"}, {"50", "0.5"}, {"1050", "10.5"}, {"150", "1.5"}};
  for (const auto& [t, v] : valores) EXPECT_EQ(tef::ValorRespostaTEF(QString::fromLatin1(t)), D(v)) << t;
  EXPECT_THROW(tef::ValorRespostaTEF(QStringLiteral("1,5")), EConvertError);
  for (const char* s : {"0", "00", "P1", "p1"}) EXPECT_TRUE(tef::StatusAprovaTEF(QString::fromLatin1(s))) << s;
  for (const char* s : {"P2", "R0", "05", "0A"}) EXPECT_FALSE(tef::StatusAprovaTEF(QString::fromLatin1(s))) << s;
  EXPECT_THROW(tef::StatusAprovaTEF(QStringLiteral("XYZ")), EConvertError);
  EXPECT_EQ(tef::CompletaDireita(QStringLiteral("AB"), 4, QLatin1Char('0')), QStringLiteral("AB00"));
  EXPECT_EQ(tef::CompletaDireita(QStringLiteral("ABCDE"), 4, QLatin1Char('0')), QStringLiteral("ABCD"));
}

// Replies read straight from the folder.
TEST_F(TefRegras, LeituraDaResposta) {
  auto tef = Componente();
  tef->SetTecban(true);
  tef->IndicePendente = 4;
  tef->Sequencial = QStringLiteral("9");
  struct Caso {
    const char* nome;
    TOperacaoTEF op;
    QStringList linhas;
    bool leu, aprovada;
  };
  const QString fim = QStringLiteral("999-999 = 0");
  const Caso casos[] = {
      {"cartao sem comprovante", TOperacaoTEF::CRT, {"000-000 = CRT", "001-000 = 9", "009-000 = 0", fim}, true, false},
      {"cartao com 028 zero", TOperacaoTEF::CRT, {"000-000 = CRT", "001-000 = 9", "009-000 = 0", "028-000 = 0", fim}, true, false},
      {"cheque sem comprovante", TOperacaoTEF::CHQ, {"000-000 = CHQ", "001-000 = 9", "009-000 = 0", fim}, true, true},
      {"outra sequencia", TOperacaoTEF::CHQ, {"000-000 = CHQ", "001-000 = 8", "009-000 = 0", fim}, false, false},
      {"sem sequencia", TOperacaoTEF::CHQ, {"000-000 = CHQ", "009-000 = 0", fim}, false, false},
      {"sem 999-999 no fim", TOperacaoTEF::CHQ, {"000-000 = CHQ", "001-000 = 9", fim, "009-000 = 0"}, false, false},
      {"negada", TOperacaoTEF::CHQ, {"000-000 = CHQ", "001-000 = 9", "009-000 = R0", fim}, true, false},
      // Approved and with its receipt, but cut inside the final record.
      {"cortada no registro final", TOperacaoTEF::CRT,
       {"000-000 = CRT", "001-000 = 9", "009-000 = 0", "028-000 = 1", "029-001 = \"VIA\"", "999-999 ="}, false, false},
      {"cortada na chave final", TOperacaoTEF::CRT,
       {"000-000 = CRT", "001-000 = 9", "009-000 = 0", "028-000 = 1", "029-001 = \"VIA\"", "999-9"}, false, false},
  };
  for (const Caso& c : casos) {
    tef->SetOperacao(TTEFDiscado::CodigoDe(c.op));
    tef->Aprovada = false;
    EscreveResposta(c.linhas);
    EXPECT_EQ(tef->LeResposta(), c.leu) << c.nome;
    EXPECT_EQ(tef->Aprovada, c.aprovada) << c.nome;
  }

  // Receipt lines: the text between the quotes, or the value as it is.
  tef->SetOperacao(QStringLiteral("CRT"));
  tef->Comprovante.clear();
  EscreveResposta({"000-000 = CRT", "001-000 = 9", "003-000 = 5", "009-000 = P1", "028-000 = 3", "029-001 = \"LOJA \"X\"",
                   "029-002 = \"  VALOR", "029-003 = SEM ASPAS", fim});
  EXPECT_TRUE(tef->LeResposta());
  EXPECT_TRUE(tef->Aprovada);
  EXPECT_EQ(tef->PagamentoTotal, D("0.05"));
  EXPECT_EQ(tef->Comprovante, (QStringList{QStringLiteral("LOJA "), QStringLiteral("  VALOR"), QStringLiteral(" SEM ASPAS")}));
  EXPECT_TRUE(QFileInfo::exists(Tef(QStringLiteral("COMPROVANTE.004"))));

  EscreveResposta({"000-000 = CHQ", "001-000 = 9", fim});
  EXPECT_THROW(tef->LeResposta(), TEFException);
  EscreveResposta({"000-000 = CRT", "001-000 = 9", "009-000 = XYZ", fim});
  EXPECT_THROW(tef->LeResposta(), EConvertError);
}

// Status files that acknowledge nothing: each is deleted, and the wait ends
// with "ERRO" (no file at all: "TEMPO_ESPERA").
TEST_F(TefRegras, ArquivosDeStatusRecusados) {
  auto tef = Componente();
  tef->SetTecban(true);
  tef->SetTempoEspera(5);
  tef->CodigoOperacao = QStringLiteral("ATV");
  tef->Sequencial = QStringLiteral("7");
  const QString fim = QStringLiteral("999-999 = 0");
  const QStringList casos[] = {
      {"000-000 = CRT", "001-000 = 7", fim},
      {"000-000 = ATV", "001-000 = 6", fim},
      {"000-000 = ATV", fim},
      {"001-000 = 7", fim},
      {"000-000 = ATV", "001-000 = 7", "002-000 = 1", fim},
      {"000-000 = ATV", "001-000 = 7", "999-999 = 1"},
      {"000-000 = ATV", fim, "001-000 = 7"},
  };
  const QString sts = QDir(Pasta("tecban/resp")).filePath(QStringLiteral("IntPos.STS"));
  for (const QStringList& c : casos) {
    os::WriteTextLines(sts, c);
    EXPECT_EQ(tef->AguardaArquivo(), QStringLiteral("ERRO")) << c.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(sts));
  }
  EXPECT_EQ(tef->AguardaArquivo(), QStringLiteral("TEMPO_ESPERA"));
  os::WriteTextLines(sts, {QStringLiteral("000-000 = ATV"), QStringLiteral("001-000 = 7"), QStringLiteral("002-000 = 0"), fim});
  EXPECT_EQ(tef->AguardaArquivo(), QString());
}

TEST_F(TefRegras, PropriedadesEPendentes) {
  TTEFDiscado tef;
  tef.SetDiretorioPrograma(Pasta("prog"));
  tef.SetNumeroCupomFiscal(QStringLiteral("7"));
  EXPECT_EQ(tef.NumeroCupomFiscal(), QStringLiteral("07"));
  EXPECT_THROW(tef.SetNumeroCupomFiscal(QStringLiteral("7a")), Exception);
  try {
    tef.SetCaminhoReqHIPERCARD(Pasta("nao/existe"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Não foi possível acessar o diretório de Requisição (HIPERCARD) do TEF."));
  }
  tef.SetVisanet(true);
  EXPECT_EQ(tef.NomeRede, QStringLiteral("DIAL"));
  tef.SetVisanet(false);
  EXPECT_EQ(tef.NomeRede, QStringLiteral("DIAL"));
  EXPECT_EQ(tef.IndiceTransacaoPendente(), -1);
  QDir().mkpath(Tef(QString()));
  for (const char* n : {"TRANSACAO_TEMP.035", "TRANSACAO_TEMP.021", "TRANSACAO.002"}) os::WriteTextLines(Tef(QString::fromLatin1(n)), {});
  EXPECT_EQ(tef.IndiceTransacaoPendente(), 21);
}

// ---- the list of confirmed transactions of an unfinished coupon ----
TEST_F(TefRegras, ListaDeTransacoesConfirmadas) {
  QDir().mkpath(Tef(QString()));
  os::WriteTextLines(Tef(QStringLiteral("TRANSACAO.010")), {"VlrPago=10,5", "NomeRede=TECBAN", "NroTransacao=10",
                                                            "DataTransacao=01022026", "HoraTransacao=101010"});
  os::WriteTextLines(Tef(QStringLiteral("TRANSACAO.002")), {"VlrPago=", "NomeRede=DIAL", "NroTransacao=2"});
  os::WriteTextLines(Tef(QStringLiteral("TRANSACAO_TEMP.001")), {"VlrPago=1", "NomeRede=DIAL", "NroTransacao=1"});
  os::WriteTextLines(Tef(QStringLiteral("TRANSACAO.005")), {"VlrPago=3,25", "NroTransacao=55"});
  TListaTransacoesTEF lista(Tef(QString()));
  ASSERT_TRUE(lista.ExisteTransacao());
  ASSERT_EQ(lista.Transacoes.size(), 2);
  EXPECT_EQ(lista.Transacoes[0].NROTRANSACAO, QStringLiteral("2"));
  EXPECT_FALSE(lista.Transacoes[0].TemValor);
  EXPECT_TRUE(lista.Transacoes[0].VLRPAGO.Zero());
  EXPECT_EQ(lista.Transacoes[1].ORDEM, 10);
  EXPECT_EQ(lista.Transacoes[1].VLRPAGO, D("10.5"));
  // The sale without a network is told to the operator, not dropped.
  EXPECT_EQ(lista.AvisoRedeDesconhecida(),
            QStringLiteral("Transações TEF confirmadas de rede desconhecida não puderam ser canceladas automaticamente.\r\n"
                           "Verifique-as com o Gerenciador Padrão:\r\nTRANSACAO.005 - NSU: 55 - Valor: 3,25"));
  lista.ApagaTransacao();
  EXPECT_FALSE(QFileInfo::exists(Tef(QStringLiteral("TRANSACAO.002"))));
  ASSERT_TRUE(lista.ExisteTransacao());
  EXPECT_EQ(lista.Atual()->ORDEM, 10);
  QFile::remove(Tef(QStringLiteral("TRANSACAO.010")));
  lista.ApagaTransacao();  // already gone: no error
}

}  // namespace tef_test
}  // namespace
