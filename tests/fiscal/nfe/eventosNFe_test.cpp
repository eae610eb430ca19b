// The correction letter of an approved NF-e against the simulated NF-e
// server (both engines): the refusals before anything is written, the
// event document and its numbering per note, the registered letter stored
// with its protocol, the refused and failed attempts kept with their
// occurrences; two sessions writing letters for one note at once.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/security/senha.h"
#include "fiscal/forms/frmEventosNFE.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "platform/ui/Dialogs.h"
#include "tests/fiscal/nfe/NotaNFeTest.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"

namespace eventosNFe_test {

using namespace nfetest;
using nfetest::U;

// Each test gets its own simulated server and XML folder as members. A letter goes from Nfe() to
// the server for signing and then for sending. The tests check both ends: the requests the server
// recorded and the rows left in TGFENFE, TGFAEV, TGFNFE and TGFLNF.
class NfeEventos : public NotaNFeTest {
 protected:
  // The base fixture must be set up first, because the parameter is written to its database and
  // Nfe() comes from it. The port is known only at run time, so IPSERVNFE is composed here. A
  // server that is not listening fails the ASSERT, and the test body is then not run.
  void SetUp() override {
    NotaNFeTest::SetUp();
    ASSERT_TRUE(servidor.Ouvindo());
    ParamTexto(QStringLiteral("IPSERVNFE"), QStringLiteral("127.0.0.1:%1").arg(servidor.Porta()));
    Nfe().PastaArquivosXML = pasta.path();
  }
  std::unique_ptr<TdmNFEFiscal> NovoNFe() override { return std::make_unique<TdmNFEFiscal>(nullptr); }
  // Filters the recorded requests by service name and keeps their order, so first() and last() in
  // the tests mean the earliest and the latest request of that service.
  QList<devices::TServidorNFeSimulado::Pedido> Pedidos(const char* servico) {
    QList<devices::TServidorNFeSimulado::Pedido> r;
    for (const auto& p : servidor.Pedidos())
      if (p.servico == QLatin1String(servico)) r << p;
    return r;
  }
  // Turns a refusal into text that can be compared. An empty result means f returned without
  // throwing an Exception; what f itself returned is dropped, and exceptions of other types pass
  // through to the test.
  QString Erro(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
  // The attempts of a note: "SEQ:PROCESSADO:occurrences".
  QStringList Eventos(qint64 nuNota) {
    // The occurrences are counted in a subquery rather than by a join, so an attempt without any
    // still gives its row. A registered first letter reads "1:S:0", a refused one with one
    // occurrence "1:N:1". Ordering by the first column puts the attempts in sequence order.
    QStringList r;
    for (const QVariantMap& l :
         conv::Linhas(dm->dba,
                      QStringLiteral("SELECT E.SEQEVENTO, E.PROCESSADO, (SELECT COUNT(*) FROM TGFAEV A WHERE A.NUNOTA = "
                                     "E.NUNOTA AND A.CODEVENTO = E.CODEVENTO AND A.SEQEVENTO = E.SEQEVENTO) AS OCOR "
                                     "FROM TGFENFE E WHERE E.NUNOTA = :NUNOTA AND E.CODEVENTO = 110110 ORDER BY 1"),
                      conv::Nota(nuNota)))
      r << QStringLiteral("%1:%2:%3")
               .arg(conv::Inteiro(l, "SEQEVENTO"))
               .arg(conv::Texto(l, "PROCESSADO"))
               .arg(conv::Inteiro(l, "OCOR"));
    return r;
  }
  // Joins the occurrence texts of all the note's attempts with '|'. The tests search this string
  // for a fragment, so they do not depend on the full wording of an occurrence.
  QString Ocorrencias(qint64 nuNota) {
    QStringList r;
    for (const QVariantMap& l : conv::Linhas(
             dm->dba, QStringLiteral("SELECT OCORRENCIA FROM TGFAEV WHERE NUNOTA = :NUNOTA ORDER BY SEQEVENTO"),
             conv::Nota(nuNota)))
      r << conv::Texto(l, "OCORRENCIA");
    return r.join(QLatin1Char('|'));
  }
  // A column name cannot be bound as a parameter, so it is put into the SQL text; the note number
  // is bound. These XML columns belong to TGFNFE, while the attempts are in TGFENFE.
  QString Xml(qint64 nuNota, const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFNFE WHERE NUNOTA = :N").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), conv::Int(nuNota)}})
        .toString();
  }
  // Cuts the text between the first <tag> and the first </tag>. In "<a>xy</a>" i is 0 and f is 5,
  // so mid(3, 2) gives "xy". A missing tag, or a closing tag found before the opening one, gives
  // an empty string. An opening tag with attributes is not found, since '>' must follow the name
  // directly.
  static QString Campo(const QString& xml, const char* tag) {
    const QString t = QString::fromLatin1(tag);
    const qsizetype i = xml.indexOf(QLatin1Char('<') + t + QLatin1Char('>'));
    const qsizetype f = xml.indexOf(QStringLiteral("</") + t + QLatin1Char('>'));
    return i < 0 || f < i ? QString() : xml.mid(i + t.size() + 2, f - i - t.size() - 2);
  }

  // Belongs to the fixture object, which GoogleTest builds anew for each test, so the request list
  // of one test does not carry over into the next.
  devices::TServidorNFeSimulado servidor;
  QTemporaryDir pasta;
  // Records the messages shown and supplies the answers queued with Push, so dialogs need no user.
  ui::ScopedScript script;
};

// Five calls are refused for five different reasons. The closing counts cover whole tables, so a
// row left by any one of them would fail the test.
TEST_P(NfeEventos, RecusasAntesDeQualquerGravacao) {
  // Common start of the refusal messages. The %1 stays open here and p.arg(n) fills it for each
  // note, leaving p itself unchanged.
  const QString p = U("Envio de Carta de Correção.\r\nNota de número único %1.\r\n");
  DuasCanetas(800, {{"STATUSNFE", "I"}});
  DuasCanetas(801, {{"STATUSNFE", "A"}, {"SERIENOTA", "01"}});
  // Approved and with the default series, so the open transaction further down is the only reason
  // left to refuse this note.
  DuasCanetas(802, {{"STATUSNFE", "A"}});
  // Note number 0 is answered with false and not with an exception; it is called without Erro, so
  // a throw would fail the test.
  EXPECT_FALSE(Nfe().EnviaCartaCorrecao(0, QStringLiteral("x")));
  EXPECT_EQ(Erro([&] { Nfe().EnviaCartaCorrecao(800, QStringLiteral("Corrige o endereço")); }),
            p.arg(800) + U("A nota deve estar com a situação igual a \"Aprovada\"."));
  EXPECT_EQ(Erro([&] { Nfe().EnviaCartaCorrecao(4711, QStringLiteral("x")); }),
            p.arg(4711) + U("A nota não existe no banco de dados ou não é uma NF-e."));
  EXPECT_TRUE(Erro([&] { Nfe().EnviaCartaCorrecao(801, QStringLiteral("x")); }).startsWith(p.arg(801) + U("Série")));
  {
    // The transaction is opened on the module's own connection, dm->dba, and has to be ended here
    // so that the counts below run outside it.
    db::Transaction t(dm->dba);
    EXPECT_EQ(Erro([&] { Nfe().EnviaCartaCorrecao(802, QStringLiteral("x")); }),
              p.arg(802) + U("O banco de dados não pode estar em transação."));
    t.Rollback();
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFENFE")).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFLNF")).toInt(), 0);
  EXPECT_TRUE(servidor.Pedidos().isEmpty());
}

// Follows one letter from the unsigned document to the stored protocol, then sends another to see
// the numbering move on.
TEST_P(NfeEventos, CartasRegistradasNumeradasPorNota) {
  DuasCanetas(810, {{"STATUSNFE", "A"}});
  // The accent, the ampersand and the angle brackets take different paths: the document must carry
  // them without accent and escaped, while TEXTOCORRECAO must keep the text as typed.
  const QString texto = QStringLiteral("Endereço: Rua A & B <fundos>");
  ASSERT_TRUE(Nfe().EnviaCartaCorrecao(810, texto));

  // The signing request carries the event document before it is signed, so this is where its
  // composition can be checked.
  const auto assinatura = Pedidos("assinarCartaCorrecao");
  ASSERT_EQ(assinatura.size(), 1);
  const QString doc = assinatura.first().xml;
  // The Id is "ID", the event type 110110, the note's key and the sequence number in two digits,
  // so the first letter ends in "01".
  const QString id = QStringLiteral("ID110110") + QLatin1String(kChave) + QStringLiteral("01");
  EXPECT_TRUE(doc.startsWith(QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
      "versao=\"1.00\"><idLote>")))
      << doc.left(200).toStdString();
  EXPECT_TRUE(doc.contains(QStringLiteral("</idLote><evento versao=\"1.00\"><infEvento Id=\"") + id +
                           QStringLiteral("\"><cOrgao>43</cOrgao><tpAmb>1</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>") +
                           QLatin1String(kChave) + QStringLiteral("</chNFe><dhEvento>")))
      << doc.toStdString();
  // The value comes from the clock, so only its form is checked: date, time with seconds and an
  // offset with a colon, such as 2026-12-05T10:11:12-03:00.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"))
                  .match(Campo(doc, "dhEvento"))
                  .hasMatch())
      << Campo(doc, "dhEvento").toStdString();
  EXPECT_TRUE(doc.contains(QStringLiteral(
      "</dhEvento><tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento "
      "versao=\"1.00\"><descEvento>Carta de Correcao</descEvento><xCorrecao>Endereco: Rua A &amp; B &lt;fundos&gt;"
      "</xCorrecao><xCondUso>A Carta de Correcao e disciplinada")))
      << doc.toStdString();
  EXPECT_TRUE(doc.endsWith(QStringLiteral("de emissao ou de saida.</xCondUso></detEvento></infEvento></evento></envEvento>\r\n")));

  const auto envio = Pedidos("recepcaoEvento");
  ASSERT_EQ(envio.size(), 1);
  // The batch number is assigned during the sending, so it is read back from the attempt. The
  // request's idLote, the document's idLote and the TGFLNF row must all agree with it.
  const QString lote = Valor(QStringLiteral("SELECT NULOTE FROM TGFENFE WHERE NUNOTA = 810")).toString();
  EXPECT_TRUE(envio.first().texto.startsWith(QStringLiteral("recepcaoEvento:uf=RS;cnpj=11222333000181;tipoAmbiente=1;"
                                                            "idLote=") +
                                             lote + QStringLiteral(";opcaoEnvio=1;xmlAssinado=true@")))
      << envio.first().texto.left(200).toStdString();
  EXPECT_TRUE(envio.first().xml.contains(QStringLiteral("<idLote>") + lote + QStringLiteral("</idLote><evento")));
  // What is sent has to be the signed document: the signature sits inside the evento element, just
  // before it closes.
  EXPECT_TRUE(envio.first().xml.contains(QStringLiteral("</Signature></evento></envEvento>")));

  EXPECT_EQ(Eventos(810), QStringList{QStringLiteral("1:S:0")});
  EXPECT_EQ(Valor(QStringLiteral("SELECT TEXTOCORRECAO FROM TGFENFE WHERE NUNOTA = 810")).toString(), texto);
  EXPECT_TRUE(Xml(810, "XMLENVCARTA").contains(QStringLiteral("</Signature></evento>")));
  EXPECT_TRUE(Xml(810, "XMLPROTAUTCARTA").startsWith(QStringLiteral("<retEvento versao=\"1.00\"><infEvento>")));
  // The copy with the registration must hold the stored signed event character for character,
  // because a change to signed content would invalidate its signature. The registration data comes
  // with it, hence dhRegEvento.
  const QString proc = Xml(810, "XMLENVCLICARTA");
  EXPECT_TRUE(proc.contains(Xml(810, "XMLENVCARTA"))) << proc.toStdString();
  EXPECT_TRUE(proc.contains(QStringLiteral("<nSeqEvento>1</nSeqEvento><dhRegEvento>"))) << proc.toStdString();
  // A successful sending also leaves an observation on the batch row, found by the same batch
  // number.
  EXPECT_FALSE(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFLNF WHERE NULOTE = ") + lote).toString().isEmpty());
  EXPECT_TRUE(script.script.shown.back().text.contains(U("Sequência do evento .........................: 1")));

  // The second letter of the note is number 2, in a batch of its own.
  ASSERT_TRUE(Nfe().EnviaCartaCorrecao(810, QStringLiteral("Outra correção")));
  EXPECT_EQ(Eventos(810), (QStringList{QStringLiteral("1:S:0"), QStringLiteral("2:S:0")}));
  const QString doc2 = Pedidos("assinarCartaCorrecao").last().xml;
  // The number is padded to "02" in the Id but written as plain "2" in nSeqEvento, so the two
  // places need different formatting.
  EXPECT_TRUE(doc2.contains(QStringLiteral("Id=\"ID110110") + QLatin1String(kChave) + QStringLiteral("02\"")));
  EXPECT_EQ(Campo(doc2, "nSeqEvento"), QStringLiteral("2"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(DISTINCT NULOTE) FROM TGFENFE WHERE NUNOTA = 810")).toInt(), 2);
}

// Each failure after the attempt is numbered keeps the attempt "N" with an
// occurrence; the next attempt takes the next number.
TEST_P(NfeEventos, TentativasRecusadasOuFalhasFicamComOcorrencia) {
  // One note goes through five attempts in a row. The canned answers are used up one by one, and a
  // request without one gets the simulator's ordinary answer, so the order of the steps below
  // matters.
  DuasCanetas(820, {{"STATUSNFE", "A"}});
  // Refused by the authority: duplicate event.
  servidor.RespostaUnica(
      QStringLiteral("recepcaoEvento"),
      QStringLiteral("retEnvEvento.cStat=128\r\nretEnvEvento.xMotivo=Lote de Evento Processado\r\n"
                     "retEnvEvento.retEvento.infEvento.cStat=573\r\n"
                     "retEnvEvento.retEvento.infEvento.xMotivo=Rejeicao: Duplicidade de Evento\r\n"
                     "retEnvEvento.retEvento.infEvento.dhRegEvento=2026-12-05T10:11:12-03:00"));
  // The batch itself was processed (128) but the event inside it was refused (573). The result has
  // to follow the event's status, not the batch's, so the call returns false.
  EXPECT_FALSE(Nfe().EnviaCartaCorrecao(820, QStringLiteral("Primeira")));
  EXPECT_EQ(Eventos(820), QStringList{QStringLiteral("1:N:1")});
  EXPECT_TRUE(Ocorrencias(820).contains(U("Descrição do status da resposta .............: Rejeicao: Duplicidade de Evento")));
  // The occurrence takes its time from dhRegEvento in the answer, 10:11:12 as written there, and
  // not from the moment the test runs.
  EXPECT_EQ(Valor(QStringLiteral("SELECT DHOCOR FROM TGFAEV WHERE NUNOTA = 820")).toDateTime(),
            QDateTime(QDate(2026, 12, 5), QTime(10, 11, 12)));
  // A refused letter must leave the protocol column empty, or the note would look as if it had a
  // registered letter.
  EXPECT_TRUE(Xml(820, "XMLPROTAUTCARTA").isEmpty());

  // A batch refused as a whole, a server error and a signing error.
  servidor.RespostaUnica(QStringLiteral("recepcaoEvento"),
                         QStringLiteral("retEnvEvento.cStat=215\r\nretEnvEvento.xMotivo=Falha no schema XML"));
  // This answer has no retEvento at all, so the reason for the occurrence can only come from the
  // batch's own xMotivo.
  EXPECT_FALSE(Nfe().EnviaCartaCorrecao(820, QStringLiteral("Segunda")));
  servidor.RespostaUnica(QStringLiteral("recepcaoEvento"), QStringLiteral("erro=Certificado vencido"));
  EXPECT_FALSE(Nfe().EnviaCartaCorrecao(820, QStringLiteral("Terceira")));
  servidor.RespostaUnica(QStringLiteral("assinarCartaCorrecao"), QStringLiteral("erro=Sem certificado"));
  // A signing failure comes out as an exception, while the refusals and the sending error above
  // return false. The attempt was numbered before signing, so it still remains as number 4 with
  // its occurrence.
  EXPECT_TRUE(Erro([&] { Nfe().EnviaCartaCorrecao(820, QStringLiteral("Quarta")); }).contains(QStringLiteral("Sem certificado")));
  EXPECT_EQ(Eventos(820), (QStringList{QStringLiteral("1:N:1"), QStringLiteral("2:N:1"), QStringLiteral("3:N:1"),
                                       QStringLiteral("4:N:1")}));
  const QString o = Ocorrencias(820);
  EXPECT_TRUE(o.contains(U("Falha no schema XML"))) << o.toStdString();
  EXPECT_TRUE(o.contains(U("Certificado vencido"))) << o.toStdString();
  EXPECT_TRUE(o.contains(U("Sem certificado"))) << o.toStdString();
  // Four attempts but three sendings: the fourth stopped at the signing and never reached
  // recepcaoEvento.
  EXPECT_EQ(Pedidos("recepcaoEvento").size(), 3);

  // Registered at last: number 5.
  EXPECT_TRUE(Nfe().EnviaCartaCorrecao(820, QStringLiteral("Quinta")));
  // Failed attempts keep their numbers, so the first registered letter of this note is number 5
  // and not 1.
  EXPECT_EQ(Eventos(820).last(), QStringLiteral("5:S:0"));
}

INSTANTIATE_TEST_SUITE_P(Engines, NfeEventos, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

// Two workstations sending letters for one note at once: the numbers 1
// and 2, each once.
class NfeEventosDuasEstacoes : public NfeEventos {};

TEST_P(NfeEventosDuasEstacoes, CartasDaMesmaNota) {
  DuasCanetas(1600, {{"STATUSNFE", "A"}});
  const QString senha = QStringLiteral("senha de teste");
  // The stations log in as a real user, so the row needs the digest made from this same name and
  // password.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FISCAL1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FISCAL1"), senha)}}});
  // Both stations get the same note and the port of the simulator running in this test, so their
  // letters meet at one server and one database.
  const QStringList args{QStringLiteral("1600"), QString::number(servidor.Porta())};
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("FISCAL1"), senha,
                                                 QStringLiteral("EnviaCartaCorrecao"), {args, args});
  ASSERT_EQ(r.size(), 2u);
  QStringList saidas;
  // Takes the output of a station that ended with code 0 and the error text of one that did not,
  // so a failed comparison shows the reason at once.
  for (const auto& e : r) saidas << (e.codigo == 0 ? e.saida.trimmed() : e.erro);
  EXPECT_EQ(saidas, (QStringList{QStringLiteral("ok"), QStringLiteral("ok")})) << saidas.join(QLatin1Char('|')).toStdString();
  // The stations' "ok" is not enough: the rows must show two registered letters with different
  // numbers and no failed attempt between them.
  EXPECT_EQ(Eventos(1600), (QStringList{QStringLiteral("1:S:0"), QStringLiteral("2:S:0")}));
}

DV_DB_TEST_SUITE_POSTGRES(NfeEventosDuasEstacoes);

}  // namespace eventosNFe_test

namespace eventosNFe_test {

// The two windows as the hub opens them through the module: a note not
// approved refused before any text, the letter's line breaks sent as
// blanks, the notice of a registered letter, and a refused letter opening
// the events with its occurrence.
// Every title of a grid fits the header the grid drew: a title broken over
// more lines than the header is tall shows cut off.
void TitulosCabem(TTovGrade& g) {
  QHeaderView* h = g.horizontalHeader();
  const QFontMetrics fm = h->fontMetrics();
  // Width the text cannot use: the header margin on both sides, the room for the sort mark and 4
  // pixels more. The mark is counted even when none is shown, which makes the check stricter.
  const int margens = 2 * g.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) +
                      g.style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h) + 4;
  for (int c = 0; c < g.model()->columnCount(); ++c) {
    const QString titulo = g.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // The rectangle is 10000 high so that the wrapped height is not limited. With a column of 80
    // and margins of 20 the title wraps within 60. The max keeps the width positive for a column
    // narrower than the margins.
    const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, g.columnWidth(c) - margens), 10000),
                                    Qt::AlignCenter | Qt::TextWordWrap, titulo);
    EXPECT_LE(r.height(), h->height()) << titulo.toStdString();
  }
}

// Adds the windows to the letter fixture. TEST_P ties tests to the fixture they name, so those of
// NfeEventos are not repeated here.
class NfeEventosTelas : public NfeEventos {
 protected:
  void SetUp() override {
    NfeEventos::SetUp();
    fiscalforms::RegistraEventosNFe();
  }
  // The window hooks are static members and outlive the fixture, so they are cleared or later
  // tests in the same process would still open windows.
  void TearDown() override {
    TdmNFEFiscal::JanelaCartaCorrecao = nullptr;
    TdmNFEFiscal::JanelaEventos = nullptr;
    NfeEventos::TearDown();
  }
};

// ExibeCartaCorrecao does not return while its modal window is open, so the windows are operated
// from a timer that fires inside their event loop. The checks on the database follow after each
// return.
TEST_P(NfeEventosTelas, CartaEEventosPelaNota) {
  const dvtest::PastaFotosGarantida fotos;
  DuasCanetas(830, {{"STATUSNFE", "I"}});
  // No timer is running yet, so this note must be refused by message alone; nothing here would
  // close a window.
  Nfe().ExibeCartaCorrecao(830);
  EXPECT_EQ(script.script.Last().text, U("Nota selecionada não está \"Aprovada\"."));
  Nfe().ExibeEventos(830, 110110);
  EXPECT_EQ(script.script.Last().text, U("Nota selecionada não está \"Aprovada\"."));

  DuasCanetas(831, {{"STATUSNFE", "A"}});
  // Counts the letter windows handled: 0 for the first opening, 1 for the second. The final value
  // 2 proves that both openings were reached.
  int passo = 0;
  QString aviso;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    // Null between windows; both casts below then give null and the tick does nothing.
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* carta = qobject_cast<TfrmCartaCorrecaoNFE*>(modal)) {
      if (passo == 0) {
        // Empty: refused, the window stays; then two lines, sent as one.
        carta->btnOK->click();
        carta->memTextoCorrecao->setPlainText(QStringLiteral("  Complemento do endereço:\nfundos\r\nsala 2  "));
        // The answer must be queued before the click, because the confirmation is asked while the
        // click is being handled.
        script.script.Push(ui::mrYes);
        dvtest::Foto(*carta, "nfe_carta_correcao.png");
        carta->btnOK->click();
      } else if (passo == 1) {
        // At the second opening the window announces the letter already sent and brings its text,
        // with the line breaks already turned into single blanks.
        aviso = carta->labJaEnviada->text();
        EXPECT_EQ(carta->memTextoCorrecao->toPlainText(), U("Complemento do endereço: fundos sala 2"));
        carta->memTextoCorrecao->setPlainText(QStringLiteral("Outra"));
        script.script.Push(ui::mrYes);
        // Refused by the authority: the events open, in a window of their
        // own (clicked after this handler returns, so the watch goes on).
        QTimer::singleShot(0, carta->btnOK, &QPushButton::click);
      }
      ++passo;
    } else if (auto* eventos = qobject_cast<TfrmAcompEventosNFE*>(modal)) {
      EXPECT_EQ(eventos->queTGFENFE->RecordCount(), 2);
      EXPECT_EQ(eventos->ediStatusNFe->text(), U("Aprovada"));
      // The occurrences follow the current attempt, so the cursor goes to the refused second one
      // before its single occurrence is counted. In the grid that attempt is row 1, counted from
      // 0.
      eventos->queTGFENFE->Last();
      EXPECT_EQ(eventos->griEventos->TextoCelula(eventos->griEventos->model()->index(1, 4)), U("Não"));
      EXPECT_EQ(eventos->queTGFAEV->RecordCount(), 1);
      dvtest::Foto(*eventos, "nfe_acomp_eventos.png");
      TitulosCabem(*eventos->griEventos);
      TitulosCabem(*eventos->griOcorrencias);
      // The events window is still used after this click to reach its parent, so closing must not
      // destroy it on the spot. The letter's window behind it must be closed too, or
      // ExibeCartaCorrecao would not return.
      eventos->btnCancela->click();
      // The letter's window is left as it was.
      if (auto* carta = qobject_cast<TfrmCartaCorrecaoNFE*>(eventos->parentWidget())) carta->btnCancela->click();
    }
  });
  // Must be running before the window opens, since the next call blocks until the window is
  // closed.
  vigia.start(20);
  Nfe().ExibeCartaCorrecao(831);
  EXPECT_EQ(Eventos(831), QStringList{QStringLiteral("1:S:0")});
  EXPECT_EQ(Valor(QStringLiteral("SELECT TEXTOCORRECAO FROM TGFENFE WHERE NUNOTA = 831 AND SEQEVENTO = 1")).toString(),
            U("Complemento do endereço: fundos sala 2"));
  EXPECT_TRUE(script.script.Texts().contains(U("Texto de Correção deve ser informado.")));
  EXPECT_TRUE(script.script.Texts().contains(U("Carta de Correção Eletrônica enviada com sucesso.")));

  servidor.RespostaUnica(QStringLiteral("recepcaoEvento"),
                         QStringLiteral("retEnvEvento.cStat=128\r\nretEnvEvento.retEvento.infEvento.cStat=573\r\n"
                                        "retEnvEvento.retEvento.infEvento.xMotivo=Rejeicao: Duplicidade de Evento"));
  Nfe().ExibeCartaCorrecao(831);
  vigia.stop();
  EXPECT_EQ(passo, 2);
  EXPECT_EQ(aviso, U("(Carta de Correção já enviada)"));
  // The refused second letter stays as attempt 2 with its occurrence, and the registered first one
  // is untouched.
  EXPECT_EQ(Eventos(831), (QStringList{QStringLiteral("1:S:0"), QStringLiteral("2:N:1")}));
}

INSTANTIATE_TEST_SUITE_P(Engines, NfeEventosTelas, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace eventosNFe_test
