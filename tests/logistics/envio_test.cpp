// Sending notes to the warehouse (both engines): a confirmed purchase
// becomes one receiving at a reserved dock with its items, carrier and
// vehicle; the note's items are not offered again; the dock stays in use;
// an open purchase passes the note engine's checks before it is received;
// the release guards read the receiving's state.
#include <gtest/gtest.h>

#include "commercial/notes/confirmacaoNota.h"
#include "logistics/wms/dmWMSEnvio.h"
#include "tests/logistics/WmsTest.h"

namespace envio_test {

QString U(const char* t) { return QString::fromUtf8(t); }

class WmsEnvio : public WmsTest {};

TEST_P(WmsEnvio, RecebeNotaConfirmadaNaDocaReservada) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'WMSVALENTSAIPEN'"));
  Compra(500);
  ASSERT_TRUE(Wms().ItensParaEnviarWMS(500));
  Wms().EnviaSelecaoRecebimento({500});

  const QVariantMap rec = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGWREC"));
  ASSERT_FALSE(rec.isEmpty());
  const qint64 nuRec = conv::Inteiro(rec, "NURECEBIMENTO");
  EXPECT_EQ(conv::Inteiro(rec, "NUNOTA"), 500);
  EXPECT_EQ(conv::Inteiro(rec, "SITUACAO"), 0);
  EXPECT_EQ(conv::Inteiro(rec, "CODDOCA"), 1);
  EXPECT_EQ(conv::Inteiro(rec, "CODENDDOCA"), 101);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWRXN WHERE NURECEBIMENTO = :R AND NUNOTA = 500"),
                  {{QStringLiteral("R"), conv::Int(nuRec)}}),
            1);
  // Only the warehouse product is an item of the receiving.
  const QList<QVariantMap> itens = conv::Linhas(dm->dba, QStringLiteral("SELECT * FROM TGWITER"));
  ASSERT_EQ(itens.size(), 1);
  EXPECT_EQ(conv::Inteiro(itens.first(), "SEQUENCIA"), 1);
  EXPECT_EQ(conv::Inteiro(itens.first(), "SEQNOTA"), 1);
  EXPECT_DOUBLE_EQ(conv::Numero(itens.first(), "QTDWMS"), 10.0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 1")).toString(), QStringLiteral("R"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT CODVEICULO FROM TGFCAB WHERE NUNOTA = 500")), 7);
  EXPECT_EQ(Conta(QStringLiteral("SELECT CODPARCTRANSP FROM TGFCAB WHERE NUNOTA = 500")), 5);

  // The note went to the warehouse and has nothing left to send.
  EXPECT_TRUE(Wms().NotaEnviadaWMS(500, QStringLiteral("E")));
  EXPECT_FALSE(Wms().NotaEnviadaWMS(500, QStringLiteral("B")));
  EXPECT_FALSE(Wms().NotaEnviadaWMS(500, QStringLiteral("N")));
  EXPECT_FALSE(Wms().ItensParaEnviarWMS(500));
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoRecebimento({500}); }),
            U("Não existem itens controlados no WMS pendentes de envio nesta seleção."));

  // The dock holds the receiving: another note cannot use it.
  Compra(501);
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoRecebimento({501}); }),
            U("Doca: 1 selecionada já está em uso.\rRecebimento: %1\r").arg(nuRec));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWREC")), 1);
  // A cancelled dialog sends nothing.
  DadosDocaTeste::cancela = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoRecebimento({501}); }), U("Cancelado a pedido do usuário."));
  // Two marked notes are refused.
  Compra(502);
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoRecebimento({501, 502}); }),
            U("Não é permitido selecionar mais de uma Nota p/Recebimento. Cada Nota deve ser recebida separadamente."));
}

// The pending stock must agree with the open task items: a pending entry
// without its task item stops the send and writes nothing.
TEST_P(WmsEnvio, PendenteSemTarefaDesfazOEnvio) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'WMSVALENTSAIPEN'"));
  Estoque(300, 1, "UN", 0, {{"ENTRADASPEND", 4}, {"ENTRPENDVOLPAD", 4}});
  Compra(500);
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoRecebimento({500}); }),
            U("Cancelando operação. Este procedimento está gerando entradas pendentes inconsistentes no Estoque do WMS. "
              "Entre em contato com a TOVRELA."));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWREC")), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 1")).toString(), QStringLiteral("L"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COALESCE(QTDWMS, 0) FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 1")), 0);
}

// An open purchase is checked by the note engine before it is received; the
// engine's own refusal of a TOP that sends at confirmation does not apply to
// the warehouse's send.
TEST_P(WmsEnvio, NotaAbertaPassaPelasVerificacoesDoMotor) {
  Exec(QStringLiteral("UPDATE TGFTOP SET ENVIARWMSCONF = 'S' WHERE CODTIPOPER = 30"));
  Compra(500, {{"STATUSNOTA", "A"}, {"NUMNOTA", 77}});
  Motor();
  EXPECT_EQ(dvtest::MensagemDe([&] { DmNumeracao().VerificaAntesConfirmar(500); }), U("Enviar para o WMS não preparado."));
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().Envio().ValidaEnvioRecebimento({500}); }), QString());
  EXPECT_FALSE(DmNumeracao().VerificacaoPeloWMS);
  // A note numbered by its TOP needs its number first.
  Exec(QStringLiteral("UPDATE TGFTOP SET BASENUMERACAO = 'S' WHERE CODTIPOPER = 30"));
  Exec(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = 0 WHERE NUNOTA = 500"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().Envio().ValidaEnvioRecebimento({500}); }),
            U("Número de nota deve ser diferente de zero. Nota Nro único: 500"));
}

// A TOP that hands the note over at confirmation: from the header the dock
// dialog is shown and the confirmed purchase becomes a receiving at the
// chosen dock; a cancelled dialog refuses before anything is written; the
// engine's other roads keep their refusal.
TEST_P(WmsEnvio, EnviadaNaConfirmacaoPeloCabecalho) {
  // Numbered by hand: the counter is not the point here.
  Exec(QStringLiteral("UPDATE TGFTOP SET ENVIARWMSCONF = 'S', BASENUMERACAO = 'S' WHERE CODTIPOPER = 30"));
  Insere(QStringLiteral("TGFNUM"),
         {{"ARQUIVO", "SEMNUM"}, {"CODEMP", 1}, {"SERIE", " "}, {"CODMODDOC", 0}, {"ULTCOD", 0}});
  Compra(500, {{"STATUSNOTA", "A"}, {"NUMNOTA", 77}});
  Compra(501, {{"STATUSNOTA", "A"}, {"NUMNOTA", 78}});
  const confirmacaoNota::TPedidoConfirmacao pelaCabecalho{.NuNota = 500,
                                                          .OrdemPassos = confirmacaoNota::Ordem::Cabecalho,
                                                          .Letra = QLatin1Char('C'),
                                                          .Seguimento = {.Cabecalho = true}};
  DadosDocaTeste::cancela = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { confirmacaoNota::Confirma(Motor(), pelaCabecalho); }).toStdString(),
            "Nota deve ser enviada para o WMS.");
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 500")).toString(), QStringLiteral("A"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWREC")), 0);
  DadosDocaTeste::cancela = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { confirmacaoNota::Confirma(Motor(), pelaCabecalho); }).toStdString(), "");
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 500")).toString(), QStringLiteral("L"));
  const QVariantMap rec = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGWREC"));
  EXPECT_EQ(conv::Inteiro(rec, "NUNOTA"), 500);
  EXPECT_EQ(conv::Inteiro(rec, "CODDOCA"), 1);
  EXPECT_FALSE(Wms().ItensParaEnviarWMS(500));
  EXPECT_EQ(dvtest::MensagemDe([&] { confirmacaoNota::Confirma(Motor(), {.NuNota = 501}); }).toStdString(),
            "Enviar para o WMS não preparado.");
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 501")).toString(), QStringLiteral("A"));
}

// The guards of invoicing and confirmation read the state of the note's
// receiving.
TEST_P(WmsEnvio, GuardasLeemOEstadoDoRecebimento) {
  Compra(500);
  Wms().EnviaSelecaoRecebimento({500});
  const qint64 r = Conta(QStringLiteral("SELECT NURECEBIMENTO FROM TGWREC"));
  const QString n = QString::number(r);
  const struct {
    int situacao, statusConf;
    QString faturamento, confirmacao;
  } casos[] = {
      {0, 0, U("Recebimento: %1 no WMS aguardando conferência."),
       U("Nota não pode ser confirmada. Recebimento: %1 ainda não passou pelo processo de conferência.")},
      {1, 0, U("Recebimento: %1 no WMS em processo de conferência."),
       U("Nota não pode ser confirmada. Recebimento: %1 está em processo de conferência.")},
      {2, 3, U("Recebimento: %1 no WMS aguardando recontagem."),
       U("Nota não pode ser confirmada. Processo de conferência do Recebimento: %1 com divergências.")},
      {2, 1, U("Conferência do Recebimento: %1 no WMS com divergências."),
       U("Nota não pode ser confirmada. Processo de conferência do Recebimento: %1 com divergências.")},
      {3, 0, U("Recebimento: %1 no WMS aguardando armazenagem."), QString()},
      {4, 0, U("Recebimento: %1. Armazenagem das mercadorias no WMS ainda não foi concluído."), QString()},
      {6, 0, QString(), QString()},
  };
  for (const auto& c : casos) {
    Exec(QStringLiteral("UPDATE TGWREC SET SITUACAO = %1, STATUSCONF = %2").arg(c.situacao).arg(c.statusConf));
    ASSERT_TRUE(Wms().NotaEnviadaWMS(500, QStringLiteral("E")));
    const QString prefixo = U("Pedido nro único: 500 não está liberado para faturamento. ");
    EXPECT_EQ(dvtest::MensagemDe([&] { Wms().ValidaLiberacaoWMS(500, QStringLiteral("P"), QStringLiteral("E")); }),
              c.faturamento.isEmpty() ? QString() : prefixo + c.faturamento.arg(n))
        << c.situacao;
    EXPECT_EQ(dvtest::MensagemDe([&] { Wms().ValidaConfirmacaoRecebimento(500); }),
              c.confirmacao.isEmpty() ? QString() : c.confirmacao.arg(n))
        << c.situacao;
  }
  // A letter without a prefix.
  Exec(QStringLiteral("UPDATE TGWREC SET SITUACAO = 0"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().ValidaLiberacaoWMS(500, QStringLiteral("X"), QStringLiteral("E")); }),
            U("Recebimento: %1 no WMS aguardando conferência.").arg(n));
}

// Deleting a received note: refused once the receiving started, otherwise
// the receiving goes and the dock is free again.
TEST_P(WmsEnvio, ExclusaoDaNotaRecebida) {
  Compra(500);
  Wms().EnviaSelecaoRecebimento({500});
  const qint64 r = Conta(QStringLiteral("SELECT NURECEBIMENTO FROM TGWREC"));
  Exec(QStringLiteral("UPDATE TGWREC SET SITUACAO = 1"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().ValidaExclusaoNota(500, QStringLiteral("E")); }),
            U("Nota/Pedido utilizado no WMS, não pode ser excluído. Recebimento: %1.").arg(r));
  Exec(QStringLiteral("UPDATE TGWREC SET SITUACAO = 0"));
  Wms().ValidaExclusaoNota(500, QStringLiteral("E"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWREC")) + Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITER")) +
                Conta(QStringLiteral("SELECT COUNT(*) FROM TGWRXN")),
            0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 1")).toString(), QStringLiteral("L"));
  // Cancelling: the same rule, with the cancellation's refusal.
  Compra(501);
  Wms().EnviaSelecaoRecebimento({501});
  Exec(QStringLiteral("UPDATE TGWREC SET SITUACAO = 3"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().CancelaRecebimentosNota(501); }),
            U("Não preparado para cancelamento de Notas/Pedidos configurados para entrar no WMS. Faça nota de "
              "devolução."));
  Exec(QStringLiteral("UPDATE TGWREC SET SITUACAO = 0"));
  Wms().CancelaRecebimentosNota(501);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWREC")), 0);
}

DV_DB_TEST_SUITE(WmsEnvio);

}  // namespace envio_test
