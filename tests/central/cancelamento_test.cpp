// Note cancellation end to end on both engines: an NF-e cancelled at the
// authority in two passes with its protocol recorded, the late road with
// its protocol dialog, a failure after the authority's reply and its
// retry, the checks that refuse, and packages.
#include <gtest/gtest.h>

#include <QDateTimeEdit>

#include "base/servicos/IDmAdmPedidos.h"
#include "commercial/central/dmAdmPedidos.h"
#include "base/security/senha.h"
#include "base/servicos/IDmTGF.h"
#include "commercial/notes/ports/armazemNota.h"
#include "commercial/central/dmOtica.h"
#include "tests/central/CancelamentoTest.h"
#include "tests/support/Estacoes.h"

namespace cancelamento_test {

class CancelNfeE2E : public CancelamentoTest {};

TEST_P(CancelNfeE2E, NFeCanceladaNaSefazComProtocolo) {
  ColunasIntegracao();
  Venda(100, {{"AD_PEDORIG", 77}});
  Venda(101, {{"SERIENOTA", ""}});
  ASSERT_EQ(Estoque(), 6);
  TdmCancelNotaCentral& c = Modulo();
  for (qint64 n : {100, 101}) {
    SCOPED_TRACE(n);
    c.DefineMotivo(QString());
    c.CancelaNota(n, true);
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = %1").arg(n)), 0);
    const QList<QVariantMap> can = conv::Linhas(
        dm->dba, QStringLiteral("SELECT SERIENOTA, NUMNOTA, NUMPROTOCCAN, DHPROTOCCAN, MOTCANCEL, NUMPROTOCNFE, CHAVENFE,"
                                " NUMPROTOCESPONT FROM TGFCAN WHERE NUNOTA = %1").arg(n));
    ASSERT_EQ(can.size(), 1);
    EXPECT_EQ(conv::TextoBruto(can.first(), "SERIENOTA"), n == 100 ? QStringLiteral("1") : QStringLiteral(" "));
    EXPECT_EQ(conv::Texto(can.first(), "NUMPROTOCCAN"), QStringLiteral("135%1").arg(n));
    EXPECT_EQ(can.first().value(QStringLiteral("DHPROTOCCAN")).toDateTime(),
              QDateTime(QDate(2026, 12, 10), QTime(10, 20, 30)));
    EXPECT_EQ(conv::Texto(can.first(), "MOTCANCEL"), QStringLiteral("Erro de digitação do preço"));
    EXPECT_EQ(conv::Texto(can.first(), "NUMPROTOCNFE"), QStringLiteral("135000%1").arg(n));
    EXPECT_TRUE(can.first().value(QStringLiteral("NUMPROTOCESPONT")).isNull());
  }
  // Tried in the database first, the note still in TGFCAB at the authority.
  ASSERT_EQ(NFeFalsa::chamadas.size(), 2);
  EXPECT_TRUE(NFeFalsa::chamadas.at(0).daTGFCAB);
  EXPECT_EQ(NFeFalsa::chamadas.at(0).motivo, QStringLiteral("Erro de digitação do preço"));
  // The stock routine once per note, in the pass that commits.
  EXPECT_EQ(tvlChamadas, 2);
  EXPECT_EQ(Estoque(), 10);
}

TEST_P(CancelNfeE2E, VendaCanceladaDevolveAoWis) {
  ParamTexto(QStringLiteral("EMPUSAWIS"), QStringLiteral("1"));
  ParamLogico(QStringLiteral("DV_MODWIS"), "S");
  dm->CarregaChavesDV();
  RegistroDmAdmPedidos::Registra([this] { return new TdmAdmPedidosCentral(*dm); });
  struct Volta {
    ~Volta() { RegistroDmAdmPedidos::Registra({}); }
  } volta;
  Venda(110);
  Modulo().CancelaNota(110, true);
  const QList<QVariantMap> cab = conv::Linhas(
      dm->dba, QStringLiteral("SELECT TP_NOTA, CD_SITUACAO, NU_NOTA_FISCAL, NU_SERIE_NF, CD_EMPRESA FROM WIS.INT_E_CAB_NOTA_FISCAL"));
  ASSERT_EQ(cab.size(), 1);
  EXPECT_EQ(conv::Texto(cab.first(), "TP_NOTA"), QStringLiteral("DEV"));
  EXPECT_EQ(conv::Inteiro(cab.first(), "CD_SITUACAO"), 3);
  EXPECT_EQ(conv::Texto(cab.first(), "NU_NOTA_FISCAL"), QStringLiteral("110"));
  EXPECT_EQ(conv::Texto(cab.first(), "NU_SERIE_NF"), QStringLiteral("U"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM WIS.INT_E_DET_NOTA_FISCAL WHERE QT_PRODUTO = 2")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAN WHERE NUNOTA = 110")), 1);
}

TEST_P(CancelNfeE2E, ProtocoloVencidoEEstadosDoParametro) {
  Venda(120, {}, true, 8);
  const QString prazo = QStringLiteral("Cancelamento de nota NF-e só pode ser feito até 168 horas da \"Dt.Protocolo NF-e\" "
                                       "da nota.\r\nVeja parâmetro DIASCANNOTA");
  EXPECT_EQ(dvtest::MensagemDe([&] { Modulo().CancelaNota(120, true); }), prazo);
  // Listing another state: refused by the list.
  ParamTexto(QStringLiteral("UFORIGCANM168"), QStringLiteral("rj\n"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Modulo().CancelaNota(120, true); }),
            QStringLiteral("O cancelamento de nota NF-e após 168 horas da \"Dt.Protocolo NF-e\" é permitido somete para "
                           "os estados de origem configurados no parâmetro \"UFORIGCANM168\"."));
  // The company's state: a late cancellation, its protocol asked; an empty
  // protocol keeps the dialog open.
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = :T WHERE CHAVE = 'UFORIGCANM168'"),
       {{QStringLiteral("T"), {QStringLiteral("RJ\nsp"), db::FieldType::String}}});
  QStringList recusas;
  QString titulo;
  TfrmProtcCanNfeM168::ExecutaModal = [&](TfrmProtcCanNfeM168& d) {
    titulo = d.windowTitle() + QLatin1Char('|') + d.labNfe->text();
    recusas << dvtest::MensagemDe([&] { d.btnOKClick(); });
    d.ediProtocoloCancNFeM168->setText(QStringLiteral("  PROT-123456789012345  "));
    d.edidatahoraprotoc->setDateTime(QDateTime(QDate(2026, 12, 11), QTime(9, 0, 0)));
    d.btnOKClick();
    return d.result();
  };
  TdmCancelNotaCentral& c = Modulo();
  c.CancelaNota(120, true);
  EXPECT_EQ(recusas, QStringList{QStringLiteral("Informe o protocolo de cancelamento.")});
  EXPECT_EQ(titulo, QStringLiteral("Protocolo de cancelamento de NF-e emitida a mais de 168 horas|NF-e número 620."));
  EXPECT_TRUE(NFeFalsa::chamadas.isEmpty());
  const QList<QVariantMap> can =
      conv::Linhas(dm->dba, QStringLiteral("SELECT NUMPROTOCESPONT, DHPROTOCESPONT, NUMPROTOCCAN FROM TGFCAN WHERE NUNOTA = 120"));
  ASSERT_EQ(can.size(), 1);
  EXPECT_EQ(conv::Texto(can.first(), "NUMPROTOCESPONT"), QStringLiteral("PROT-1234567890"));
  EXPECT_EQ(can.first().value(QStringLiteral("DHPROTOCESPONT")).toDateTime(), QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
  EXPECT_TRUE(can.first().value(QStringLiteral("NUMPROTOCCAN")).isNull());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 120")), 0);
}

// The authority cancelled the NF-e, then the note's own cancellation
// failed: the note stays, marked; the retry completes it from the reply
// without asking the authority again.
TEST_P(CancelNfeE2E, FalhaAposSefazMarcaERepete) {
  ColunasIntegracao();
  Venda(130);
  tvlErros << QStringLiteral("estoque bloqueado");
  TdmCancelNotaCentral& c = Modulo();
  EXPECT_EQ(dvtest::MensagemDe([&] { c.CancelaNota(130, true); }),
            QStringLiteral("A nota de número único 130 não foi cancelada na SEFAZ.\n\rFaça o cancelamento novamente.\n\r"
                           "Erro: Atenção! Nota de número único 130.,Procedure [TVL_PESTOQUE_PC] retornou erro estoque "
                           "bloqueado"));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 130")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAN")), 0);
  EXPECT_EQ(Estoque(), 8);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 130 AND OCORRENCIAS LIKE 'NF-E CANCELADA NA SEFAZ%'")),
            1);
  c.CompletaCancelamentoNFe(130);
  EXPECT_EQ(NFeFalsa::chamadas.size(), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 130")), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMPROTOCCAN FROM TGFCAN WHERE NUNOTA = 130")).toString(), QStringLiteral("135130"));
  EXPECT_EQ(Estoque(), 10);
}

DV_DB_TEST_SUITE(CancelNfeE2E);

class CancelamentoChecks : public CancelamentoTest {};

// Each row: a note with one condition and the refusal of its cancellation;
// nothing is written.
TEST_P(CancelamentoChecks, RecusasDoCancelamento) {
  struct Caso {
    const char* nome;
    QVariantMap nota;
    bool nfe;
    QVariantMap titulo;
    QString motivo;
    QString mensagem;
  };
  const QVariantMap baixado{{"DHBAIXA", DtHr(2026, 12, 5)}, {"VLRBAIXA", 20}};
  const QVariantMap renegociado{{"RECDESP", 0}, {"NURENEG", 9}};
  const QList<Caso> casos{
      {"baixado", {}, false, baixado, {}, QStringLiteral("Financeiro baixado, não pode ser cancelado/excluído.")},
      {"renegociado", {}, false, renegociado, {}, QStringLiteral("Financeiro renegociado, não pode ser cancelado/excluído.")},
      {"denegada", {{"STATUSNFE", "D"}}, true, {}, {}, QStringLiteral("Nota DENEGADA não pode ser Cancelada.")},
      {"nao aprovada", {{"STATUSNFE", "R"}}, true, {}, {}, QStringLiteral("Nota não está aprovada na SEFAZ, não pode ser cancelada.")},
      {"aberta", {{"STATUSNOTA", "A"}}, false, {}, {}, QStringLiteral("Não pode cancelar, não foi confirmada ainda.")},
      {"sem numero", {{"NUMNOTA", 0}}, false, {}, {}, QStringLiteral("Não pode cancelar com a numeração igual a ZERO.")},
      {"cupom", {{"SERIENOTA", "CF"}}, false, {}, {}, QStringLiteral("Cupom Fiscal só pode ser cancelado pelo Vendilo.")},
      {"motivo curto", {}, true, {}, QStringLiteral("12345678901234"),
       QStringLiteral("Nota de número único 140.\r\nMotivo do cancelamento de NF-e deve ter de 15 a 255 caracteres.")},
      {"motivo desistido", {}, false, {}, QStringLiteral(""), QStringLiteral("Cancelado a pedido do usuário.")},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const char* t : {"TGFCAB", "TGFITE", "TGFFIN", "TGFCAN"}) Exec(QStringLiteral("DELETE FROM ") + t);
    Exec(QStringLiteral("UPDATE TGFEST SET ESTOQUE = 10"));
    Venda(140, caso.nota, caso.nfe);
    if (!caso.titulo.isEmpty()) {
      QVariantMap t{{"NUFIN", 1}, {"NUNOTA", 140}, {"CODEMP", 1}, {"CODPARC", 1}, {"RECDESP", 1}, {"VLRDESDOB", 20},
                    {"DTNEG", Dt(2026, 12, 1)}, {"DTVENC", Dt(2027, 1, 10)}, {"PROVISAO", "N"}, {"DHMOV", DtHr(2026, 12, 1)}};
      t.insert(caso.titulo);
      Insere(QStringLiteral("TGFFIN"), t);
    }
    Motivo(caso.motivo.isNull() ? QStringLiteral("Erro de digitação do preço") : caso.motivo);
    TdmCancelNotaCentral& c = Modulo();
    EXPECT_EQ(dvtest::MensagemDe([&] { c.CancelaNota(140, true); }), caso.mensagem);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 140")), 1);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAN")), 0);
    EXPECT_EQ(Estoque(), 8);
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

// Deleting: an own fiscal note only by cancelling; an NF-e by its status.
TEST_P(CancelamentoChecks, ExclusaoDeNotaFiscal) {
  Venda(150, {}, false);
  TdmCancelNotaCentral& c = Modulo();
  EXPECT_EQ(dvtest::MensagemDe([&] { c.CancelaExcluiNota(150, false, true, false); }),
            QStringLiteral("Nota já foi confirmada e numerada.\r\nNão pode ser excluída, somente cancelada."));
  Venda(151, {{"STATUSNFE", "R"}, {"STATUSNOTA", "A"}});
  Venda(152, {{"STATUSNFE", "A"}, {"STATUSNOTA", "A"}});
  Venda(153, {{"TPEMISNFE", 2}});
  EXPECT_TRUE(c.ValidaExclusaoNFe(151, false));
  EXPECT_FALSE(c.ValidaExclusaoNFe(152, false));
  EXPECT_TRUE(dvtest::MensagemDe([&] { c.ValidaExclusaoNFe(152, true); })
                  .startsWith(QStringLiteral("Exclusão proibida. Nota NF-e está com \"Status NF-e\" ")));
  EXPECT_EQ(dvtest::MensagemDe([&] { c.ValidaExclusaoNFe(153, true); }),
            QStringLiteral("Exclusão proibida. Nota NF-e confirmada e marcada como Danfe de Segurança."));
  // A not yet confirmed NF-e rejected by the authority is deleted.
  c.CancelaExcluiNota(151, false, true, false);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 151")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAN")), 0);
}

// The warehouse module of a purchase return it generated: records the
// receiving data asked, the new receiving and the undoing of its note.
class WMSDevolucaoCompra : public TdmWMS {
 public:
  using TdmWMS::TdmWMS;
  static inline QStringList chamadas;
  bool NotaGeradaPeloWMS(qint64) override { return true; }
  void PedeDadosRecebimento() override { chamadas << QStringLiteral("dados"); }
  void GeraRecebimentoDevolucaoCompra(qint64 nuNota) override { chamadas << QStringLiteral("recebimento:%1").arg(nuNota); }
  void EstornaNotaGeradaWMS(qint64 nuNota) override { chamadas << QStringLiteral("estorno:%1").arg(nuNota); }
};

// A purchase return the warehouse generated: the question aborts on Yes
// with nothing done; on No the receiving data are asked, then the new
// receiving is made and the note undone in the warehouse, cancelled or
// deleted alike. Inside a transaction of the caller nothing is asked and
// no receiving is made.
TEST_P(CancelamentoChecks, DevolucaoDeCompraGeradaPeloWMS) {
  ParamLogico(QStringLiteral("DV_MODWMS"), "S");
  dm->CarregaChavesDV();
  RegistroDmWMS::Registra([] { return new WMSDevolucaoCompra(nullptr); });
  struct Volta {
    ~Volta() { RegistroDmWMS::Registra({}); }
  } volta;
  TOP(30, QStringLiteral("E"), {{"ATUALLIVFIS", "S"}, {"ATUALEST", "B"}});
  const QString pergunta = QStringLiteral(
      "Esta nota foi gerada por uma devolução de compra no WMS. \rAo cancelar/excluir esta devolução será gerado um novo "
      "recebimento no WMS, \rpara receber os itens que tinham sido devolvidos. Deseja abortar esta operação?");
  auto devolucao = [&](qint64 nuNota, const char* status) {
    Nota(nuNota, 30, QStringLiteral("E"), {{"STATUSNOTA", status}, {"NUMNOTA", nuNota + 500}, {"SERIENOTA", "1"},
                                           {"VLRNOTA", 20}, {"CODPARC", 1}, {"DTMOV", Dt(2026, 12, 1)}});
    Item(nuNota, 1, 1, 2, 10, {{"ATUALESTOQUE", -1}, {"STATUSNOTA", status}});
  };
  struct Caso {
    const char* nome;
    qint64 nuNota;
    bool cancelar, aborta, transacaoDoChamador;
    QStringList chamadas;
  };
  const Caso casos[] = {
      {"aborta", 160, true, true, false, {}},
      {"cancela", 161, true, false, false, {"dados", "recebimento:161", "estorno:161"}},
      {"exclui", 162, false, false, false, {"dados", "recebimento:162", "estorno:162"}},
      {"transacao do chamador", 163, false, false, true, {"estorno:163"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    WMSDevolucaoCompra::chamadas.clear();
    devolucao(c.nuNota, c.cancelar ? "L" : "A");
    TdmCancelNotaCentral& m = Modulo();
    const size_t perguntas = script.script.shown.size();
    if (!c.transacaoDoChamador) script.script.Push(c.aborta ? ui::mrYes : ui::mrNo);
    QString erro;
    if (c.transacaoDoChamador) {
      db::Transaction t(dm->dba);
      m.CancelaExcluiNota(c.nuNota, false, true, false);
      t.Commit();
    } else if (c.cancelar) {
      erro = dvtest::MensagemDe([&] { m.CancelaNota(c.nuNota, true); });
    } else {
      erro = dvtest::MensagemDe([&] { m.CancelaExcluiNota(c.nuNota, false, true, false); });
    }
    EXPECT_EQ(erro, c.aborta ? QStringLiteral("Cancelado a pedido do usuário.") : QString());
    EXPECT_EQ(script.script.shown.size() - perguntas, c.transacaoDoChamador ? 0u : 1u);
    script.script.answers.clear();
    if (!c.transacaoDoChamador) EXPECT_EQ(script.script.Last().text, pergunta);
    EXPECT_EQ(WMSDevolucaoCompra::chamadas, c.chamadas);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = %1").arg(c.nuNota)), c.aborta ? 1 : 0);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAN WHERE NUNOTA = %1").arg(c.nuNota)),
              c.cancelar && !c.aborta ? 1 : 0);
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

TEST_P(CancelamentoChecks, ProtocoloDaSefaz) {
  QString p;
  QDateTime dh;
  TdmCancelNotaCentral::LeProtocoloCancelamento(
      QStringLiteral("<retCancNFe><infCanc><nProt>135</nProt><dhRecbto>2026-02-28T23:59:59</dhRecbto></infCanc></retCancNFe>"),
      p, dh);
  EXPECT_EQ(p, QStringLiteral("135"));
  EXPECT_EQ(dh, QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59)));
  const QList<QPair<QString, QString>> ruins{
      {QStringLiteral("<retCancNFeX/>"), QStringLiteral("Tag <retCancNFe> não foi encontrada no XML do protocolo de cancelamento da NF-e.")},
      {QStringLiteral("<retCancNFe><infCanc><dhRecbto>2026-02-28T23:59:59</dhRecbto></infCanc></retCancNFe>"),
       QStringLiteral("Tag <nProt> não foi encontrada no XML do protocolo de cancelamento da NF-e.")},
      {QStringLiteral("<retCancNFe><nProt>1</nProt><infCanc><nProt>1</nProt></infCanc></retCancNFe>"),
       QStringLiteral("Tag <dhRecbto> não foi encontrada no XML do protocolo de cancelamento da NF-e.")},
      {QStringLiteral("<retCancNFe><infCanc><nProt>1</nProt><dhRecbto>2026-02-30T10:00:00</dhRecbto></infCanc></retCancNFe>"),
       QStringLiteral("Tag <dhRecbto> com conteúdo inválido no XML do protocolo de cancelamento da NF-e.")}};
  for (const auto& [xml, msg] : ruins)
    EXPECT_EQ(dvtest::MensagemDe([&, xml = xml] { TdmCancelNotaCentral::LeProtocoloCancelamento(xml, p, dh); }), msg) << xml.toStdString();
}

// A number already recorded (reused by a later note) keeps its record,
// and the reason still goes with the note.
TEST_P(CancelamentoChecks, NumeroJaCanceladoEReasonList) {
  Venda(160, {}, false);
  Insere(QStringLiteral("TGFCAN"), {{"NUMNOTA", 660}, {"CODEMP", 1}, {"SERIENOTA", "1"}, {"DTNEG", Dt(2026, 12, 1)},
                                    {"NUNOTA", 9160}, {"MOTCANCEL", "antigo"}});
  TdmCancelNotaCentral& c = Modulo();
  c.CancelaNota(160, true);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 160")), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT MOTCANCEL FROM TGFCAN")).toString(), QStringLiteral("antigo"));
  EXPECT_EQ(c.ListaMotivos.value(160), QStringLiteral("Erro de digitação do preço"));
}

DV_DB_TEST_SUITE(CancelamentoChecks);

class CancelamentoPacotes : public CancelamentoTest {};

TEST_P(CancelamentoPacotes, TransferenciaComTituloBaixadoNadaExclui) {
  for (qint64 n : {170, 171, 172}) Venda(n, {{"NUTRANSF", 9}}, false);
  Exec(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = 0 WHERE NUNOTA = 172"));
  Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 1}, {"NUNOTA", 171}, {"CODEMP", 1}, {"CODPARC", 1}, {"RECDESP", 1},
                                    {"VLRDESDOB", 20}, {"DTNEG", Dt(2026, 12, 1)}, {"DTVENC", Dt(2027, 1, 10)},
                                    {"PROVISAO", "N"}, {"DHBAIXA", DtHr(2026, 12, 5)}, {"DHMOV", DtHr(2026, 12, 1)}});
  TdmCancelNotaCentral& c = Modulo();
  EXPECT_EQ(dvtest::MensagemDe([&] { c.ExcluiPacoteTransferencia(170, false); }),
            QStringLiteral("Financeiro baixado, não pode ser cancelado/excluído."));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUTRANSF = 9")), 3);
  Exec(QStringLiteral("DELETE FROM TGFFIN"));
  // Two own fiscal notes get records; all three headers go; the stock of
  // the three comes back.
  c.ExcluiPacoteTransferencia(170, false);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUTRANSF = 9")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAN")), 2);
  EXPECT_EQ(Estoque(), 10);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(CancelamentoPacotes, RemessaColetadaDeQualquerNota) {
  Venda(180, {{"NUREM", 181}}, false);
  Venda(181, {{"NUREM", 182}}, false);
  Nota(182, 21, QStringLiteral("V"), {{"NUREM", 0}});
  TdmCancelNotaCentral& c = Modulo();
  for (qint64 n : {180, 181, 182}) {
    QStringList coletadas = c.ListaNotasRemessa(n).split(QLatin1Char(','), Qt::SkipEmptyParts);
    coletadas.sort();
    EXPECT_EQ(coletadas.join(QLatin1Char(',')), QStringLiteral("180,181,182")) << n;
    ASSERT_EQ(c.memRemessa.size(), 3);
    EXPECT_EQ(conv::Inteiro(c.memRemessa.first(), "NUNOTA"), 182);
  }
  // Declining the question changes nothing.
  script.script.Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { c.CancelaPacoteRemessa(180, true); }), QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA IN (180, 181, 182)")), 3);
  c.CancelaNota(180, true);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA IN (180, 181, 182)")), 0);
  // The open note leaves no record; the confirmed ones keep their links.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAN")), 2);
  EXPECT_EQ(Conta(QStringLiteral("SELECT NUREM FROM TGFCAN WHERE NUNOTA = 180")), 181);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA IN (180, 181, 182)")), 0);
  EXPECT_EQ(Estoque(), 10);
}

DV_DB_TEST_SUITE(CancelamentoPacotes);

}  // namespace cancelamento_test

namespace cancelamento_test {

// Two users cancel the SAME confirmed note at once: one record, the stock
// given back once, the other user refused.
class CancelamentoDuasEstacoes : public CancelamentoTest {};

TEST_P(CancelamentoDuasEstacoes, UmaSoCancela) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  Venda(190, {}, false);
  ASSERT_EQ(Estoque(), 8);
  const QStringList args{QStringLiteral("T=%1").arg(QDateTime::currentMSecsSinceEpoch() + 6000), QStringLiteral("190")};
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                      QStringLiteral("CancelaNotaValidada"), {args, args}, 120000);
  ASSERT_EQ(r.size(), 2u);
  QStringList respostas;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    respostas << e.saida.trimmed();
  }
  respostas.sort();
  ASSERT_EQ(respostas.size(), 2);
  // The loser finds the note gone: under its lock ("Nota 190 não encontrada.")
  // or, when the winner committed before its first read, in the validation.
  const QStringList recusas{QStringLiteral("190!Nota 190 não encontrada."),
                            QStringLiteral("190!Nota não encontrada, Alguém alterou enquanto você digitava.")};
  EXPECT_TRUE(recusas.contains(respostas.at(0))) << respostas.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(respostas.at(1), QStringLiteral("190=0"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAN WHERE NUNOTA = 190")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 190")), 0);
  EXPECT_EQ(Estoque(), 10);
}

DV_DB_TEST_SUITE_POSTGRES(CancelamentoDuasEstacoes);

}  // namespace cancelamento_test

namespace cancelamento_test {

class CancelamentoRegras : public CancelamentoTest {};

// A cash register's finance module: the note has a cash movement.
class CaixaComMovimento : public TdmTGF {
 public:
  bool TemMovimentoCaixa(const QString& origem, qint64 nroUnico) override {
    return origem == QLatin1String("E") && nroUnico == 210;
  }
};

TEST_P(CancelamentoRegras, CaixaReceituarioENFSe) {
  // Cash movements: the logged user who is not a stock manager is refused;
  // a stock manager passes.
  RegistraFabricaDmTGF([] { return new CaixaComMovimento(); });
  struct Volta {
    ~Volta() { RegistraFabricaDmTGF({}); }
  } volta;
  Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, CONTACESSO, INTERNO) VALUES (7, 'VENDEDOR', 'AB', 'x')"));
  Venda(210, {}, false);
  dm->CodUsuLogado = 7;
  EXPECT_EQ(dvtest::MensagemDe([&] { Modulo().CancelaNota(210, true); }),
            QStringLiteral("A nota 210 possui movimentações de caixa.\rPode ser excluída somente pelo gerente."));
  Exec(QStringLiteral("UPDATE TSIUSU SET CONTACESSO = 'ABE' WHERE CODUSU = 7"));
  Modulo().CancelaNota(210, true);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 210")), 0);
  dm->CodUsuLogado = 0;

  // A note of a prescription order that is not its last movement.
  ParamLogico(QStringLiteral("DV_MODOTICA"), "S");
  dm->CarregaChavesDV();
  RegistroDmOtica::Registra([this] { return new TdmOticaCentral(*dm); });
  TOP(1, QStringLiteral("P"));
  Nota(50, 1, QStringLiteral("P"), {{"STATUSNOTA", "L"}});
  Insere(QStringLiteral("TOTREC"), {{"NUNOTA", 50}});
  for (qint64 g : {211, 212}) {
    Venda(g, {}, false);
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", g}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 50}, {"SEQUENCIAORIG", 1}});
  }
  EXPECT_TRUE(dvtest::MensagemDe([&] { Modulo().CancelaNota(211, true); })
                  .startsWith(QStringLiteral("Esta é uma nota gerada a partir de um pedido com receituário.")));
  Modulo().CancelaNota(212, true);
  RegistroDmOtica::Registra({});

  // NFS-e: cancelled only at the municipality; without its confirmation the
  // note stays.
  Exec(QStringLiteral("UPDATE TGFEMP SET NFSE = '1' WHERE CODEMP = 1"));
  TOP(22, QStringLiteral("V"), {{"NFSE", "N"}, {"ATUALLIVISS", "S"}});
  Nota(213, 22, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"NUMNOTA", 713}, {"STATUSNFSE", "A"}});
  Motivo(QString(QLatin1Char('x')).repeated(170));
  EXPECT_EQ(dvtest::MensagemDe([&] { Modulo().CancelaNota(213, true); }),
            QStringLiteral("Nota de número único 213.\r\nNão foi possível cancelar a nota NFS-e na Prefeitura.\r\nVeja o erro "
                           "na tela de acompanhamento de Pedido/Nota."));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 213")), 1);
  // The reason the municipality gets is not cut to 4 characters.
  EXPECT_EQ(m->Motivo().size(), 170);
}

// The flexible-price balance the deletion would take from the seller or the
// partner, both sums read whatever the parameters.
TEST_P(CancelamentoRegras, SaldoFlexivel) {
  ParamLogico(QStringLiteral("DESCFLEXPENOTA"), "S");
  ParamLogico(QStringLiteral("SALDOFLEXPEDIDO"), "S");
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALACDC = 'S' WHERE CODTIPOPER = 21"));
  Exec(QStringLiteral("INSERT INTO TGFVEN (CODVEND, APELIDO, SALDODISP, GRUPORETENCAO) VALUES (3, 'V', 5, 'VENDEDOR')"));
  Exec(QStringLiteral("INSERT INTO TGFVEN (CODVEND, APELIDO, SALDODISP, GRUPORETENCAO) VALUES (4, 'P', 100, 'PARCEIRO')"));
  Exec(QStringLiteral("UPDATE TGFPAR SET SALDODISP = 1 WHERE CODPARC = 1"));
  const struct {
    int vendedor;
    double acrescimo;
    const char* tipMov;
    QString mensagem;
  } casos[] = {
      {3, 6, "V", QStringLiteral("A exclusão deixará o Saldo Disponível do Vendedor negativo.")},
      {3, 5, "V", QString()},
      {4, 2, "V", QStringLiteral("A exclusão deixará o Saldo Disponível do Parceiro negativo.")},
      {3, 50, "D", QString()},  // a return with RETDESCDEV "N": zero minus its surcharges
  };
  qint64 n = 220;
  for (const auto& c : casos) {
    SCOPED_TRACE(n);
    ++n;
    Venda(n, {{"CODVEND", c.vendedor}, {"TIPMOV", QLatin1String(c.tipMov)}}, false);
    Exec(QStringLiteral("UPDATE TGFITE SET VLRACRESCDESC = :V WHERE NUNOTA = :N"),
         {{QStringLiteral("V"), {c.acrescimo, db::FieldType::Float}}, {QStringLiteral("N"), {n, db::FieldType::Integer}}});
    EXPECT_EQ(dvtest::MensagemDe([&] { Modulo().CancelaNota(n, true); }), c.mensagem);
  }
}

// Intercompany: the exit note takes its entry note with it through the
// same checks; the entry note alone is refused.
TEST_P(CancelamentoRegras, IntercompanyEGraos) {
  ParamTexto(QStringLiteral("TOPSINTERCOMP"), QStringLiteral("21\n30"));
  TOP(30, QStringLiteral("C"), {{"ATUALEST", "E"}});
  Venda(230, {}, false);
  Nota(231, 30, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"NUMNOTA", 731}});
  Item(231, 1, 1, 2, 10, {{"ATUALESTOQUE", 1}, {"STATUSNOTA", "L"}});
  MovimentaEstoqueNota(dm->dba, 231);
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 230}, {"SEQUENCIA", 0}, {"NUNOTAORIG", 231}, {"SEQUENCIAORIG", 0}});
  ASSERT_EQ(Estoque(), 10);
  EXPECT_EQ(dvtest::MensagemDe([&] { Modulo().CancelaNota(231, true); }),
            QStringLiteral("O Cancelamento/Exclusão de MOVIMENTO INTERCOMPANY deve ser feito pela nota de saída."));
  Modulo().CancelaNota(230, true);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA IN (230, 231)")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA IN (230, 231)")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAN")), 2);
  EXPECT_EQ(Estoque(), 10);

  // The grain links of a return of the TOPNFDEVOLAGR go with it; with the
  // header's mark every step runs but the header row stays.
  ParamInteiro(QStringLiteral("TOPNFDEVOLAGR"), 21);
  Venda(232, {{"NUTRANSF", 0}}, false);
  Exec(QStringLiteral("INSERT INTO TGANGI (NUNOTA, NUTRANSFCAB, CODNGR) VALUES (232, 0, 1)"));
  TdmCancelNotaCentral& c = Modulo();
  c.NaoExcluiCabecalho = true;
  c.CancelaExcluiNota(232, true, false, false);
  c.NaoExcluiCabecalho = false;
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGANGI")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 232")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 232")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAN WHERE NUNOTA = 232")), 1);
}

DV_DB_TEST_SUITE(CancelamentoRegras);

}  // namespace cancelamento_test

namespace cancelamento_test {

// A fiscal coupon: refused by the central's cancellation; cancelled by the
// module's core (the point of sale's road), its titles' settlements undone
// with their bank and cash movements, unless its cash register is closed.
TEST_P(CancelamentoRegras, CupomFiscal) {
  dm->CaixaAberto = 3;
  Exec(QStringLiteral("INSERT INTO TGFCAI (NUCAIXA, DTABERTURA, CODUSU) VALUES (3, :D, 0)"),
       {{QStringLiteral("D"), {DtHr(2026, 12, 1), db::FieldType::DateTime}}});
  Exec(QStringLiteral("INSERT INTO TGFCAI (NUCAIXA, DTABERTURA, CODUSU, DTFECHAMENTO) VALUES (4, :D, 0, :D)"),
       {{QStringLiteral("D"), {DtHr(2026, 12, 1), db::FieldType::DateTime}}});
  for (qint64 n : {240, 241}) {
    Venda(n, {{"SERIENOTA", "CF"}}, false);
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", n}, {"NUNOTA", n}, {"CODEMP", 1}, {"CODPARC", 1}, {"RECDESP", 1},
                                      {"VLRDESDOB", 20}, {"DTNEG", Dt(2026, 12, 1)}, {"DTVENC", Dt(2026, 12, 1)},
                                      {"PROVISAO", "N"}, {"DHMOV", DtHr(2026, 12, 1)}, {"DHBAIXA", DtHr(2026, 12, 1)},
                                      {"VLRBAIXA", 20}, {"NUBCO", n}});
    Insere(QStringLiteral("TGFMBC"), {{"NUBCO", n}, {"CODCTABCOINT", 1}, {"DTLANC", Dt(2026, 12, 1)}, {"RECDESP", 1},
                                      {"VLRLANC", 20}});
    Insere(QStringLiteral("TGFMCX"), {{"NUCAIXA", n == 240 ? 3 : 4}, {"SEQUENCIA", 1}, {"ORIGEM", "F"}, {"NROUNICO", n},
                                      {"VALOR", 20}});
  }
  TdmCancelNotaCentral& c = Modulo();
  EXPECT_EQ(dvtest::MensagemDe([&] { c.CancelaNota(240, true); }),
            QStringLiteral("Cupom Fiscal só pode ser cancelado pelo Vendilo."));
  c.DefineMotivo(QStringLiteral("cupom errado"));
  c.CancelaExcluiNota(240, true, false, false);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 240")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMBC WHERE NUBCO = 240")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE NROUNICO = 240")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAN WHERE NUNOTA = 240")), 1);
  EXPECT_EQ(dvtest::MensagemDe([&] { c.CancelaExcluiNota(241, true, false, false); }),
            QStringLiteral("Cancelamento não permitido, Motivo: \n Caixa 4 deste cupom já está fechado."));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMBC WHERE NUBCO = 241")), 1);
  EXPECT_FALSE(dm->dba.InTransaction());
}

}  // namespace cancelamento_test
