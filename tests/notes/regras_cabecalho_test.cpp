// The budget release of a note as the engine's and the header's
// confirmations both check it, each with its own texts: a reproved or
// running request refuses, an approved one passes untouched, and without
// one the note's movements are rebuilt and a budget overrun waits for its
// release.
#include "commercial/notes/dmNumeracao.h"
#include "tests/base/security/MetasTest.h"

namespace {

using Textos = TdmNumeracaoMotor::TTextosLiberacaoOrcamento;

// The texts each confirmation gives.
Textos TextosCabecalho() {
  return {QStringLiteral("Solicitação de Liberação de Orçamento está em andamento, nota não pode ser alterada.\r"
                         "Aguardando: "),
          QStringLiteral("Aguardando \"%1\" liberar Limite p/Orçamento."), true};
}
Textos TextosMotor() {
  return {QStringLiteral("Solicitação de Liberação de Orçamento está em andamento.\rAguardando: "),
          QStringLiteral("Aguardando Liberação de Limites p/Metas."), false};
}

class RegrasCabecalhoOrcamento : public MetasTest {
 protected:
  void SetUp() override {
    MetasTest::SetUp();
    RegistraDmNumeracaoMotor(*dm);
    Centro(100, 3);
    NotaM(900, QDate(2026, 3, 20), 400, 100, {{"STATUSNOTA", S("A")}});
  }
  void TearDown() override {
    RegistroDmNumeracao::Registra({});
    MetasTest::TearDown();
  }
  // A release movement of note 900 (CAIO answers it).
  void Movimento(int seq, const char* status) {
    Insere(QStringLiteral("TGMTRA"), {{"NUMTRANSF", I(1)}, {"SEQUENCIA", I(seq)}, {"CODMETA", I(1)},
                                      {"NUNOTA", I(900)}, {"TIPO", S("I")}, {"STATUS", S(status)}, {"SINAL", I(1)},
                                      {"CODUSULIB", I(3)}, {"VALOR", F(100)}});
  }
  // The refusal of the check with those texts; empty when it passes.
  QString Recusa(const Textos& t) {
    try {
      DmNumeracao().ValidaLiberacaoOrcamento(900, t);
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
};

TEST_P(RegrasCabecalhoOrcamento, PedidoReprovadoOuEmAndamentoRecusaComOTextoDeCadaConfirmacao) {
  Movimento(1, "R");
  const QString reprovada = QStringLiteral("Solicitação de Liberação de Orçamento foi reprovada por CAIO.");
  EXPECT_EQ(Recusa(TextosCabecalho()), reprovada);
  EXPECT_EQ(Recusa(TextosMotor()), reprovada);

  // A waiting movement beside an answered one: the request is under way.
  Db().ExecSQL(QStringLiteral("DELETE FROM TGMTRA"));
  Movimento(1, "P");
  Movimento(2, "A");
  EXPECT_EQ(Recusa(TextosCabecalho()),
            QStringLiteral("Solicitação de Liberação de Orçamento está em andamento, nota não pode ser alterada.\r"
                           "Aguardando: CAIO"));
  EXPECT_EQ(Recusa(TextosMotor()),
            QStringLiteral("Solicitação de Liberação de Orçamento está em andamento.\rAguardando: CAIO"));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA"), 2);
  EXPECT_EQ(dialogos, 0);
}

TEST_P(RegrasCabecalhoOrcamento, AprovadaPassaSemTocarNosMovimentos) {
  Movimento(1, "A");
  for (const Textos& t : {TextosCabecalho(), TextosMotor()}) EXPECT_EQ(Recusa(t), QString());
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA WHERE NUNOTA = 900 AND STATUS = 'A'"), 1);
  EXPECT_EQ(dialogos, 0);
}

TEST_P(RegrasCabecalhoOrcamento, SemPedidoRefazOsMovimentosEEsperaALiberacaoDoEstouro) {
  // A waiting request whose budget is gone: the movement goes, nothing is asked.
  Movimento(1, "P");
  for (const Textos& t : {TextosCabecalho(), TextosMotor()}) EXPECT_EQ(Recusa(t), QString());
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA"), 0);
  EXPECT_EQ(dialogos, 0);

  // Over the month's budget (700 + 400 over 1,000): the release is asked of
  // the centre's responsible, and each confirmation waits with its text.
  Meta(1);
  Previsao(1, QDate(2026, 3, 1), 1000, {{"CODCENCUS", I(100)}});
  Titulo(500, QDate(2026, 3, 5), 700, 100);
  EXPECT_EQ(Recusa(TextosCabecalho()), QStringLiteral("Aguardando \"CAIO\" liberar Limite p/Orçamento."));
  EXPECT_EQ(Recusa(TextosMotor()), QStringLiteral("Aguardando Liberação de Limites p/Metas."));
  EXPECT_EQ(dialogos, 2);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA WHERE NUNOTA = 900 AND STATUS = 'P'"), 1);
}

DV_DB_TEST_SUITE(RegrasCabecalhoOrcamento);

}  // namespace
