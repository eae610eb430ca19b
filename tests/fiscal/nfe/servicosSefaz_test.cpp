// The single services of the tax authority against the simulated NF-e
// server (both engines): cancellation, voiding of numbers, the situation of
// a note and the status of the service; two sessions cancelling one note,
// or voiding one range, on the server.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dmEmail.h"
#include "base/security/senha.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/servidorNFe.h"
#include "platform/Exception.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "platform/ui/Dialogs.h"
#include "tests/fiscal/nfe/NotaNFeTest.h"
#include "tests/support/Estacoes.h"

namespace servicosSefaz_test {

using namespace nfetest;
using nfetest::U;

// Fixture for tests that check both ends of a service call: the rows the module writes and the
// requests the simulated server recorded. Each test gets its own server, folder and module, so
// protocol numbers start again at 1 and may be compared literally.
class NfeServicos : public NotaNFeTest {
 protected:
  void SetUp() override {
    NotaNFeTest::SetUp();
    // A fatal failure here ends the set-up and gtest skips the test body, so no test runs against
    // a port nobody listens on. The server is a member and is therefore already constructed at
    // this point.
    ASSERT_TRUE(servidor.Ouvindo());
    // The port is known only at run time, so the address has to be written to the parameter for
    // each test, before the module makes its first call.
    ParamTexto(QStringLiteral("IPSERVNFE"), QStringLiteral("127.0.0.1:%1").arg(servidor.Porta()));
    Nfe().PastaArquivosXML = pasta.path();
  }
  void TearDown() override {
    // The mail module is reached through a global pointer and was built on dm, so it is released
    // before the base tears its modules down. Setting it to null keeps the next test from seeing a
    // dangling pointer.
    if (dmEmail) {
      delete dmEmail;
      dmEmail = nullptr;
    }
    NotaNFeTest::TearDown();
  }
  std::unique_ptr<TdmNFEFiscal> NovoNFe() override { return std::make_unique<TdmNFEFiscal>(nullptr); }
  // The cancelled-note record of an approved note (its number is nuNota).
  void Cancelada(qint64 nuNota, const QVariantMap& extra = {}) {
    // NUNOTA and NUMNOTA get the same value, and the key and authorisation protocol are the same
    // in each record. Tests that create several of these must tell them apart by NUNOTA, not by
    // key.
    QVariantMap c{{"NUNOTA", nuNota},         {"NUMNOTA", nuNota},     {"CODEMP", 1},
                  {"SERIENOTA", "1"},         {"DTNEG", DtHr(2026, 12, 1)}, {"CODPARC", 7},
                  {"CHAVENFE", kChave},       {"NUMPROTOCNFE", "143260000000001"}};
    // Inserting one map into another replaces the values of equal keys, so extra can override a
    // default as well as add a column.
    c.insert(extra);
    Insere(QStringLiteral("TGFCAN"), c);
    Insere(QStringLiteral("TGFCAB_EXC"),
           {{"NUNOTA", nuNota}, {"TIPMOV", "V"}, {"CODTIPOPER", 20}, {"DHTIPOPER", DtHr(2020, 1, 1)}});
  }
  // A column name cannot be bound as a parameter, so it is pasted into the SQL and must be a
  // literal from the test. Trimming removes the padding of fixed-width columns, and a NULL comes
  // back as an empty string, which the tests read as "not cancelled".
  QString Can(qint64 nuNota, const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFCAN WHERE NUNOTA = :N").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), conv::Int(nuNota)}})
        .toString()
        .trimmed();
  }
  // Not trimmed, unlike Can and Cab: the stored XML is compared character by character, and stray
  // blanks or line breaks should show.
  QString Xml(qint64 nuNota, const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFNFE WHERE NUNOTA = :N").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), conv::Int(nuNota)}})
        .toString();
  }
  QString Cab(qint64 nuNota, const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFCAB WHERE NUNOTA = :N").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), conv::Int(nuNota)}})
        .toString()
        .trimmed();
  }
  // Returns a copy of the requests recorded so far for one service, so it must be called after the
  // action under test. Requests from other processes that use the same port are counted too.
  QList<devices::TServidorNFeSimulado::Pedido> Pedidos(const char* servico) {
    QList<devices::TServidorNFeSimulado::Pedido> r;
    for (const auto& p : servidor.Pedidos())
      if (p.servico == QLatin1String(servico)) r << p;
    return r;
  }
  // An empty result means that f finished without an Exception. Exceptions of other types pass
  // through and fail the test. Callers should compare the exact text where they can, since a mere
  // non-empty check would accept the wrong refusal.
  QString Erro(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
  qint64 Conta(const QString& sql) { return Valor(sql).toLongLong(); }

  // As members, the server and the folder outlive TearDown, so the modules are released while both
  // still exist. The folder is deleted with the fixture.
  devices::TServidorNFeSimulado servidor;
  QTemporaryDir pasta;
  ui::ScopedScript script;
};

TEST_P(NfeServicos, CancelamentoHomologadoGuardaProtocoloEEnviaEmail) {
  // Gives the company an address so that the mail step can succeed. Without it the cancellation
  // still goes through but leaves an occurrence in TGFACT, as the test of the reason's length
  // shows.
  Exec(QStringLiteral("UPDATE TSIEMP SET EMAIL = 'nfe@alfa.com.br' WHERE CODEMP = 1"));
  TdmEmail& correio = DmEmail(*dm);
  correio.PastaEml = pasta.path();
  correio.SMTP.MailOutlookPad = QStringLiteral("S");
  script.script.Push(1);
  Cancelada(700);
  QStringList memo;
  // Called on Servidor() because this entry takes a memo for the report; the shorter
  // Nfe().CancelaNFe used further down has no such argument here.
  Nfe().Servidor().CancelaNFe(700, QStringLiteral("Venda desfeita & devolvida"), false, &memo);

  const auto canc = Pedidos("nfeCancelamentoNF");
  ASSERT_EQ(canc.size(), 1);
  // Only the part up to the @ is compared, so the options must keep this order. xmlAssinado=true
  // appears because the signing reply contained a Signature.
  EXPECT_TRUE(canc.first().texto.startsWith(QStringLiteral(
      "nfeCancelamentoNF:uf=RS;cnpj=11222333000181;tipoAmbiente=1;opcaoEnvio=1;xmlAssinado=true@")))
      << canc.first().texto.left(200).toStdString();
  // The document as signed: the reason escaped once.
  const auto assinatura = Pedidos("assinarXmlCancelamento");
  ASSERT_EQ(assinatura.size(), 1);
  // The Id is the letters ID followed by the access key, and the closing line break belongs to the
  // text handed to the signer. Any change of spacing or element order changes what is signed and
  // fails here.
  EXPECT_EQ(assinatura.first().xml,
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><cancNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                           "versao=\"2.00\"><infCanc Id=\"ID") +
                QLatin1String(kChave) +
                QStringLiteral("\"><tpAmb>1</tpAmb><xServ>CANCELAR</xServ><chNFe>") + QLatin1String(kChave) +
                QStringLiteral("</chNFe><nProt>143260000000001</nProt><xJust>Venda desfeita &amp; devolvida</xJust>"
                               "</infCanc></cancNFe>\r\n"));
  // The simulated authority numbers its protocols 1 followed by a 14-digit
  // count from its start.
  EXPECT_EQ(Can(700, "NUMPROTOCCAN"), QStringLiteral("100000000000001"));
  EXPECT_FALSE(Can(700, "DHPROTOCCAN").isEmpty());
  // Two columns are filled: XMLCANC with the signed request and XMLPROTCANC with the authority's
  // answer. Status 101 in the answer is what makes the cancellation count as done.
  EXPECT_TRUE(Xml(700, "XMLCANC").contains(QStringLiteral("</Signature>")));
  EXPECT_TRUE(Xml(700, "XMLPROTCANC").startsWith(QStringLiteral("<retCancNFe versao=\"2.00\"><infCanc><cStat>101")));
  EXPECT_TRUE(Xml(700, "XMLPROTCANC").contains(QStringLiteral("</infCanc>\r\n</retCancNFe>")));
  EXPECT_EQ(memo.value(0), QStringLiteral("Resposta do serviço de Cancelamento de Nota"));
  EXPECT_TRUE(memo.contains(U("Código do status da resposta ................: 101")));
  EXPECT_FALSE(correio.UltimoEml.isEmpty());
  // No occurrence row, because the e-mail was produced. A failed mail would be recorded here and
  // not raised as an error.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 700")), 0);

  // Cancelled already: refused before any request.
  servidor.LimpaPedidos();
  EXPECT_EQ(Erro([&] { Nfe().CancelaNFe(700, QStringLiteral("Venda desfeita de novo"), false); }),
            U("Nota já está cancelada."));
  EXPECT_TRUE(servidor.Pedidos().isEmpty());
}

// Tests both sides of each limit: 14 and 256 characters are refused, 15 and 255 accepted.
TEST_P(NfeServicos, MotivoDeQuinzeADuzentosECinquentaECincoCaracteres) {
  struct Caso {
    int tamanho;
    bool aceito;
  };
  qint64 n = 710;
  for (const Caso c : {Caso{14, false}, Caso{15, true}, Caso{255, true}, Caso{256, false}}) {
    // The increment comes first, so the four cases use notes 711 to 714, and 712 and 713 are the
    // accepted ones.
    Cancelada(++n);
    const QString erro = Erro([&] { Nfe().CancelaNFe(n, QString(c.tamanho, QLatin1Char('m')), false); });
    if (c.aceito) {
      // The e-mail fails here (no address): an occurrence, the cancellation done.
      EXPECT_TRUE(erro.isEmpty()) << c.tamanho << erro.toStdString();
      // The second and third reasons are the authority's first and second
      // cancellations.
      EXPECT_EQ(Can(n, "NUMPROTOCCAN"), QStringLiteral("10000000000000%1").arg(n - 711)) << c.tamanho;
      EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = %1 AND OCORRENCIAS LIKE 'Erro no envio de "
                                     "e-mail do cancelamento%'")
                          .arg(n)),
                1);
    } else {
      EXPECT_EQ(erro, QStringLiteral("Nota de número único %1.\r\nMotivo do cancelamento de NF-e deve ter de 15 a 255 "
                                     "caracteres.")
                          .arg(n));
    }
  }
}

TEST_P(NfeServicos, CancelamentoSemAssinaturaEJaCanceladaNaSefaz) {
  // The signing answered without a Signature: the plain document goes.
  servidor.RespostaUnica(QStringLiteral("assinarXmlCancelamento"), QStringLiteral("xmlassinado=<cancNFe/>"));
  Cancelada(720);
  Nfe().CancelaNFe(720, QStringLiteral("Motivo suficiente longo"), false);
  auto canc = Pedidos("nfeCancelamentoNF");
  ASSERT_EQ(canc.size(), 1);
  EXPECT_FALSE(canc.first().texto.contains(QStringLiteral(";xmlAssinado=true")));
  // The signer answered with a bare cancNFe element that has no xServ. Finding xServ in the
  // request proves that the module sent its own document and not the signer's reply.
  EXPECT_TRUE(canc.first().xml.contains(QStringLiteral("<xServ>CANCELAR</xServ>")));
  EXPECT_TRUE(Xml(720, "XMLCANC").isEmpty());

  // 420: the situation shows the cancellation, whose protocol is stored.
  Cancelada(721);
  // Two replies are prepared because a 420 leads to a second request: the cancellation is refused
  // as already made, then the situation of the note is asked for to learn its protocol.
  servidor.RespostaUnica(QStringLiteral("nfeCancelamentoNF"),
                         QStringLiteral("retCancNFe.infCanc.cStat=420\r\nretCancNFe.infCanc.xMotivo=Ja cancelada"));
  servidor.RespostaUnica(
      QStringLiteral("nfeConsultaNF"),
      QStringLiteral("retConsSitNFe.versao=2.01\r\nretConsSitNFe.cStat=101\r\nretConsSitNFe.cUF=43\r\n"
                     "retConsSitNFe.retCancNFe.infCanc.cStat=101\r\nretConsSitNFe.retCancNFe.infCanc.chNFe=") +
          QLatin1String(kChave) +
          QStringLiteral("\r\nretConsSitNFe.retCancNFe.infCanc.nProt=143260000000099\r\n"
                         "retConsSitNFe.retCancNFe.infCanc.dhRecbto=2026-12-03T09:10:11"));
  QStringList memo;
  Nfe().Servidor().CancelaNFe(721, QStringLiteral("Motivo suficiente longo"), false, &memo);
  // The number ends in 099, which the simulator's own count could not have produced here, so it
  // must come from the situation reply.
  EXPECT_EQ(Can(721, "NUMPROTOCCAN"), QStringLiteral("143260000000099"));
  // Fields absent from the reply's infCanc become empty elements instead of being dropped. cUF
  // stays empty although the outer reply has 43, because values are taken from the cancellation
  // block alone.
  EXPECT_EQ(Xml(721, "XMLPROTCANC"),
            QStringLiteral("<retCancNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.01\"><infCanc><tpAmb>"
                           "</tpAmb><verAplic></verAplic><cStat>101</cStat><xMotivo></xMotivo><cUF></cUF><chNFe>") +
                QLatin1String(kChave) +
                QStringLiteral("</chNFe><dhRecbto>2026-12-03T09:10:11</dhRecbto><nProt>143260000000099</nProt>"
                               "</infCanc></retCancNFe>"));
  EXPECT_EQ(memo.value(0), U("Resposta da Consulta da Situação Atual da Nota"));

  // Another answer is a failure, its report in the message.
  Cancelada(722);
  servidor.RespostaUnica(QStringLiteral("nfeCancelamentoNF"),
                         QStringLiteral("retCancNFe.infCanc.cStat=501\r\nretCancNFe.infCanc.xMotivo=Prazo vencido"));
  const QString erro = Erro([&] { Nfe().CancelaNFe(722, QStringLiteral("Motivo suficiente longo"), false); });
  EXPECT_TRUE(erro.startsWith(U("Erro(s) no serviço de Cancelamento de Nota.\n\r\n\rResposta do serviço de "
                                "Cancelamento de Nota")))
      << erro.toStdString();
  EXPECT_TRUE(erro.contains(QStringLiteral("Prazo vencido")));
  // With no protocol stored the note does not count as cancelled, so a later attempt is not
  // blocked by the "já está cancelada" check.
  EXPECT_TRUE(Can(722, "NUMPROTOCCAN").isEmpty());
  // The signed request stays stored.
  EXPECT_TRUE(Xml(722, "XMLCANC").contains(QStringLiteral("</Signature>")));
}

TEST_P(NfeServicos, InutilizacaoDeNumeros) {
  Nfe().UsaNFe(0);
  QString xml;
  QStringList memo;
  const TDateTime dia = os::EncodeDate(2026, 12, 5);
  // The last number is passed before the first: 12, 10 voids 10 to 12. Swapping them raises the
  // "menor ou igual" refusal tested below.
  Nfe().Servidor().InutilizaNumeracao(1, 55, xml, &memo, dia, QStringLiteral("Numeros pulados <falha>"),
                                      QStringLiteral("1"), 12, 10);
  // The Id joins state 43, year 26 from the date, the CNPJ, model 55, the series padded to 001 and
  // both numbers padded to nine digits. The elements carry the same values without padding.
  EXPECT_EQ(xml, QStringLiteral("<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><infInut "
                                "Id=\"ID43261122233300018155001000000010000000012\"><tpAmb>1</tpAmb><xServ>INUTILIZAR"
                                "</xServ><cUF>43</cUF><ano>26</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1"
                                "</serie><nNFIni>10</nNFIni><nNFFin>12</nNFFin><xJust>Numeros pulados &lt;falha&gt;"
                                "</xJust></infInut></inutNFe>"));
  // One row per number, so 10, 11 and 12 give three. A single request covers the whole range,
  // which is why all three share one protocol.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFINU WHERE CODEMP = 1 AND SERIENOTA = '1' AND CODMODDOC = 55")), 3);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(DISTINCT NUMPROTOC) FROM TGFINU")), 1);
  // The reason is stored as typed, while the XML above holds it escaped. Writing the escaped text
  // to the table would show &lt; to the user.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFINU WHERE MOTIVO = 'Numeros pulados <falha>' AND TPAMBNFE = '1'")), 3);
  EXPECT_EQ(memo.value(0), U("Resposta do serviço de Inutilização de Numeração"));

  // Again on another date: refused naming the first voided number.
  servidor.LimpaPedidos();
  // The range 9 to 11 overlaps the voided one at 10 and 11, and the message names the lower. The
  // date, three days later, makes no difference to the check.
  EXPECT_EQ(Erro([&] {
              Nfe().Servidor().InutilizaNumeracao(
                  1, 55, xml, nullptr, dia + 3, QStringLiteral("Numeros pulados de novo"), QStringLiteral("1"), 11, 9);
            }),
            U("O número de nota 10 já está inutilizado e pertence ao intervalo de numeração informado."));
  // A number used by a note (123) is refused too.
  NotaBase(800);
  EXPECT_EQ(Erro([&] {
              Nfe().Servidor().InutilizaNumeracao(1, 55, xml, nullptr, dia, QStringLiteral("Numeros pulados de novo"),
                                                  QStringLiteral("1"), 125, 120);
            }),
            U("O número de nota 123 já foi usado por uma nota e pertence ao intervalo de numeração informado."));
  // The list was cleared before the two refusals, so this proves that both were decided from the
  // database alone, before anything was sent.
  EXPECT_TRUE(servidor.Pedidos().isEmpty());
  struct Recusa {
    const char* justificativa;
    qint64 primeiro, ultimo;
    const char* erro;
  };
  // The first text has 14 characters, one short of the minimum; the second range runs backwards,
  // from 5 to 4.
  for (const Recusa& r : {Recusa{"curta demais..", 1, 2, "Justificativa deve ter pelo menos 15 caracteres."},
                          Recusa{"Numeros pulados de novo", 5, 4, "Nota Inicial deve ser menor ou igual à Nota Final."}})
    EXPECT_EQ(Erro([&] {
                Nfe().Servidor().InutilizaNumeracao(1, 55, xml, nullptr, dia, QString::fromUtf8(r.justificativa),
                                                    QStringLiteral("1"), r.ultimo, r.primeiro);
              }),
              U(r.erro));

  // A failure while writing leaves no row and names the protocol.
  Nfe().Servidor().AntesDeGravarInutilizacao = [this] {
    Exec(QStringLiteral("INSERT INTO TGFINU (CODEMP, SERIENOTA, NUMNOTA, DTMOV, CODMODDOC) VALUES (1, '1', 31, "
                        "'2026-12-05', 55)"));
    throw Exception(QStringLiteral("disco cheio"));
  };
  const QString erro = Erro([&] {
    Nfe().Servidor().InutilizaNumeracao(1, 55, xml, nullptr, dia, QStringLiteral("Numeros pulados de novo"),
                                        QStringLiteral("1"), 32, 30);
  });
  // The authority has already voided the numbers by then, so the message must carry the protocol:
  // it is the only trace left once the rows are undone.
  EXPECT_TRUE(erro.contains(QStringLiteral("com o protocolo 1")) && erro.contains(QStringLiteral("disco cheio")))
      << erro.toStdString();
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFINU WHERE NUMNOTA >= 30")), 0);
  EXPECT_TRUE(xml.isEmpty());
}

TEST_P(NfeServicos, SituacaoAplicadaANota) {
  // Awaiting authorisation, approved at the authority (layout 2.00).
  DuasCanetas(900, {{"STATUSNFE", "I"}});
  QStringList memo{QStringLiteral("antes")};
  EXPECT_TRUE(Nfe().ConsultaSituacaoNFe(900, &memo, false)) << memo.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Cab(900, "STATUSNFE"), QStringLiteral("A"));
  EXPECT_EQ(Cab(900, "NUMPROTOC"), QStringLiteral("100000000000001"));
  EXPECT_TRUE(Xml(900, "XMLPROTAUTNOT").startsWith(QStringLiteral(
      "<protNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.01\"><infProt><tpAmb>1</tpAmb>")));
  EXPECT_EQ(memo.value(0), QStringLiteral("antes"));
  EXPECT_TRUE(memo.contains(U("Situação da nota na SEFAZ: \"Aprovada\".")));
  EXPECT_TRUE(memo.contains(U("Atualização do XML da nota realizada com sucesso.")));

  // 217 (not found) changes nothing.
  DuasCanetas(901, {{"STATUSNFE", "I"}, {"NUMNOTA", 124}});
  // The status is given at both levels of the reply, the outer one and that of protNFe. The call
  // returns false without raising an error, and a null memo is accepted.
  servidor.RespostaUnica(QStringLiteral("nfeConsultaNF"),
                         QStringLiteral("retConsSitNFe.cStat=217\r\nretConsSitNFe.protNFe.infProt.cStat=217"));
  EXPECT_FALSE(Nfe().ConsultaSituacaoNFe(901, nullptr, false));
  EXPECT_EQ(Cab(901, "STATUSNFE"), QStringLiteral("I"));

  // Layout 1.10: the reply under infProt, a denial.
  Exec(QStringLiteral("UPDATE TGFEMP SET VERSAONFE = 110 WHERE CODEMP = 1"));
  TOP(30, QStringLiteral("V"), {{"NFE", "N"}, {"ATUALEST", "N"}, {"ATUALESTMP", 0}, {"ATUALFIN", 0}});
  Exec(QStringLiteral("UPDATE TGFTOP SET CODTIPOPERDENEG = 30 WHERE CODTIPOPER = 20"));
  // A new module is needed for the changed layout version and denial operation to take effect. The
  // folder was set on the previous module, so it has to be set again.
  NovoModulo();
  Nfe().PastaArquivosXML = pasta.path();
  DuasCanetas(902, {{"STATUSNFE", "I"}, {"NUMNOTA", 125}});
  // In this layout infProt hangs directly from retConsSitNFe, with no protNFe between them, so the
  // fields are read from a different path than in layout 2.00.
  const QString resposta =
      QStringLiteral("retConsSitNFe.versao=1.07\r\nretConsSitNFe.infProt.cStat=110\r\nretConsSitNFe.infProt.cUF=43\r\n"
                     "retConsSitNFe.infProt.nProt=143000000000777\r\nretConsSitNFe.infProt.chNFe=") +
      QLatin1String(kChave) + QStringLiteral("\r\nretConsSitNFe.infProt.dhRecbto=2026-12-04T08:00:00");
  servidor.RespostaUnica(QStringLiteral("nfeConsultaNF"), resposta);
  memo.clear();
  QString lida;
  Nfe().Servidor().ConsultaSituacao(902, false, lida, &memo);
  EXPECT_TRUE(memo.contains(U("Código da UF que atendeu a solicitação ......: 43")));
  EXPECT_TRUE(memo.contains(U("Data e hora de recebimento ..................: 04/12/2026 08:00:00")));
  EXPECT_TRUE(Nfe().Servidor().AplicaSituacaoNFe(902, 110, &memo, false, lida));
  EXPECT_EQ(Cab(902, "STATUSNFE"), QStringLiteral("D"));
  EXPECT_EQ(Cab(902, "NUMPROTOC"), QStringLiteral("143000000000777"));
  // Without a reply to read there is nothing to apply, and the result is false even for a status
  // that was accepted a moment ago.
  EXPECT_FALSE(Nfe().Servidor().AplicaSituacaoNFe(902, 110, nullptr, false, QString()));
}

TEST_P(NfeServicos, StatusDoServico) {
  DuasCanetas(950);
  EXPECT_EQ(Nfe().Servidor().StatusServico(950, 1), 8);
  EXPECT_EQ(Nfe().Servidor().StatusServico(950, 2), 0);
  EXPECT_EQ(Nfe().Servidor().StatusServico(0, 1), 0);
  // Of the three calls above only the first reached the server. A second argument of 2 and a note
  // number of 0 both return 0 without a request.
  EXPECT_EQ(Pedidos("nfeStatusServicoNF").size(), 1);
  servidor.RespostaUnica(QStringLiteral("nfeStatusServicoNF"), QStringLiteral("erro=Sem acesso"));
  EXPECT_EQ(Nfe().Servidor().StatusServico(950, 3), 0);
  // A plain erro is taken as the service being unreachable and yields 0. The extra key marking the
  // state as invalid turns the same kind of reply into an exception.
  servidor.RespostaUnica(QStringLiteral("nfeStatusServicoNF"),
                         QStringLiteral("erro=UF desconhecida\r\nerro.interno.uf.invalida=true"));
  EXPECT_TRUE(Erro([&] {
                Nfe().Servidor().StatusServico(950, 1);
              }).startsWith(U("Erro no Serviço \"Consulta do Status do Serviço\".")));
  QStringList memo;
  QString xml;
  Nfe().Servidor().ConsultaStatusServico(950, &memo, xml);
  EXPECT_EQ(xml, QStringLiteral("<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><tpAmb>1"
                                "</tpAmb><cUF>43</cUF><xServ>STATUS</xServ></consStatServ>"));
  EXPECT_TRUE(memo.contains(U("Tempo médio de resposta .....................: 1 seg.")));
  servidor.RespostaUnica(QStringLiteral("nfeStatusServicoNF"), QStringLiteral("erro=Sem acesso"));
  Nfe().Servidor().ConsultaStatusServico(950, &memo, xml);
  // The memo went in with the previous report and the message is expected at index 2, so this call
  // starts the memo afresh, unlike ConsultaSituacaoNFe, which appends.
  EXPECT_EQ(memo.value(2), U("Nenhum site de Nota Fiscal Eletrônica está disponível."));
}

// Signed XML asked for approved or denied notes without a stored XML row,
// once per key.
TEST_P(NfeServicos, PedidoDeXMLAssinado) {
  DuasCanetas(960, {{"STATUSNFE", "A"}});
  // Note 961 gets a key that differs in one digit, so its missing row can only be due to its
  // status R and not to a key already present. The 0 in the list below must be ignored.
  DuasCanetas(961, {{"STATUSNFE", "R"}, {"CHAVENFE", QString::fromLatin1(kChave).replace(30, 1, QLatin1Char('9'))}});
  Nfe().GravaXMLAssinadoNotas({960, 961, 0});
  // The second request for the same note finds its key already in TGELNF and adds nothing, which
  // keeps the count at 1 and lets the next query read a single row.
  Nfe().GravaXMLAssinadoNotas({960});
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGELNF")), 1);
  const QVariantMap l = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGELNF"));
  EXPECT_EQ(conv::Texto(l, "CHAVENFE"), QLatin1String(kChave));
  EXPECT_TRUE(conv::TextoBruto(l, "XMLENVIO").startsWith(QStringLiteral("<NFe xmlns=")));
  EXPECT_EQ(conv::TextoBruto(l, "XMLENVCONSULTA"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><consSitNFe xmlns=\"http://www.portalfiscal.inf.br/"
                           "nfe\" versao=\"2.01\"><tpAmb>1</tpAmb><xServ>CONSULTAR</xServ><chNFe>") +
                QLatin1String(kChave) + QStringLiteral("</chNFe></consSitNFe>"));
  EXPECT_EQ(conv::Texto(l, "UF"), QStringLiteral("RS"));
  EXPECT_EQ(conv::Texto(l, "CNPJ"), QStringLiteral("11222333000181"));
}

// Runs each test of NfeServicos once per engine. The derived suite below inherits the fixture but
// not these tests, and needs its own instantiation.
INSTANTIATE_TEST_SUITE_P(Engines, NfeServicos, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

// Two workstations cancelling one note at once on the server: one request
// reaches the authority, the other finds the note cancelled.
class NfeServicosDuasEstacoes : public NfeServicos {};

TEST_P(NfeServicosDuasEstacoes, CancelamUmaNota) {
  Cancelada(1500);
  const QString senha = QStringLiteral("senha de teste");
  // The stations log on as a real user, so the row must hold the digest made from this same name
  // and password. Changing either in one place only would make both logons fail.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FISCAL1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FISCAL1"), senha)}}});
  // Both stations get the port of this process's simulator, so their requests end up in one list
  // and can be counted together.
  const QStringList args{QStringLiteral("1500"), QString::number(servidor.Porta())};
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("FISCAL1"), senha,
                                                 QStringLiteral("CancelaNFe"), {args, args});
  ASSERT_EQ(r.size(), 2u);
  QStringList saidas;
  // Each station gives one entry, its output on success or its error text otherwise. Which one
  // wins is not fixed, so the checks below look for both outcomes in any order.
  for (const auto& e : r) saidas << (e.codigo == 0 ? e.saida.trimmed() : e.erro);
  EXPECT_EQ(Pedidos("nfeCancelamentoNF").size(), 1) << saidas.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(saidas.contains(QStringLiteral("ok")));
  EXPECT_TRUE(saidas.filter(U("Nota já está cancelada.")).size() == 1) << saidas.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Can(1500, "NUMPROTOCCAN"), QStringLiteral("100000000000001"));
}

// Two workstations voiding the same range at once, both past the checks
// and answered by the authority before either writes: one set of rows, and
// neither told that its voiding was not recorded.
TEST_P(NfeServicosDuasEstacoes, InutilizamOMesmoIntervalo) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FISCAL1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FISCAL1"), senha)}}});
  // Only the port is passed; the range 10 to 12 counted below is the one the station routine uses,
  // and the two must agree.
  const QStringList args{QString::number(servidor.Porta())};
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("FISCAL1"), senha,
                                                 QStringLiteral("InutilizaNumeracao"), {args, args});
  ASSERT_EQ(r.size(), 2u);
  QStringList saidas;
  for (const auto& e : r) saidas << (e.codigo == 0 ? e.saida.trimmed() : e.erro);
  // Both must report ok: the station that writes second has to accept the rows already there
  // instead of failing on them.
  EXPECT_EQ(saidas, (QStringList{QStringLiteral("ok"), QStringLiteral("ok")}));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFINU WHERE CODEMP = 1 AND SERIENOTA = '1' AND NUMNOTA "
                                 "BETWEEN 10 AND 12")),
            3);
  // The authority may have answered both stations, but the rows must all carry the protocol of one
  // answer, never a mixture of two.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(DISTINCT NUMPROTOC) FROM TGFINU")), 1);
}

// NfeServicosDuasEstacoes is instantiated apart from NfeServicos because its tests need a database
// that several processes can open at once.
DV_DB_TEST_SUITE_POSTGRES(NfeServicosDuasEstacoes);

}  // namespace servicosSefaz_test
