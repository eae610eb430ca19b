// The selection hub's NF-e and NFS-e actions on both engines
// (HubActionsNFe): which marked notes each action keeps and hands to the NF-e
// module, the questions it asks for the others, and the XML e-mail's
// per-note failures.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/servicos/IDmNFE.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/central/selecaoRegras.h"
#include "platform/db/Field.h"
#include "tests/central/HubTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace selecaoNFe_test {

// The NF-e module as the hub sees it: records what each operation got.
class NFeRegistra : public TdmNFE {
 public:
  using TdmNFE::TdmNFE;
  static inline QStringList chamadas;
  static inline QSet<qint64> falhaEmail;
  static void Anota(const char* op, const QList<qint64>& notas) {
    QStringList n;
    for (qint64 x : notas) n << QString::number(x);
    chamadas << QString::fromLatin1(op) + QLatin1Char(':') + n.join(QLatin1Char(','));
  }
  void ConsultaRetornoLote(qint64 nuLote, const QString& numReceb, const QStringList& notas, const QString&) override {
    chamadas << QStringLiteral("retorno:%1/%2:").arg(nuLote).arg(numReceb) + notas.join(QLatin1Char(';'));
  }
  void MarcaPendenteRetorno(const QList<qint64>& n) override { Anota("pendente", n); }
  void MarcaDanfeSeguranca(const QList<qint64>& n, int) override { Anota("seguranca", n); }
  void DesmarcaDanfeSeguranca(const QList<qint64>& n) override { Anota("semseguranca", n); }
  void MarcaDPEC(const QList<qint64>& n) override { Anota("dpec", n); }
  void EnviaDPEC(const QList<qint64>& n) override { Anota("enviadpec", n); }
  void GravaXMLAssinadoNotas(const QList<qint64>& n) override { Anota("xml", n); }
  void EnviaEmailXML(qint64 nuNota) override {
    if (falhaEmail.contains(nuNota)) throw Exception(QStringLiteral("E-mail do parceiro não informado."));
    Anota("email", {nuNota});
  }
  void EnviaLoteNFSe(const QList<qint64>& n) override { Anota("lotenfse", n); }
  void BuscaAutorizacaoNFSe(const QList<qint64>& n) override { Anota("autnfse", n); }
  void MarcaRPS(const QList<qint64>& n) override { Anota("rps", n); }
};

class HubActionsNFe : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    TOP(80, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"NFE", "N"}, {"NFSE", "N"}});
    TOP(81, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"NFE", "T"}, {"NFSE", "M"}});
    Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1', NFSE = '1'"));
    NFeRegistra::chamadas.clear();
    NFeRegistra::falhaEmail.clear();
    delete dmNFE.data();
    RegistraFabricaDmNFE([](QObject* dono) -> TdmNFE* { return new NFeRegistra(dono); });
  }
  void TearDown() override {
    delete dmNFE.data();
    RegistraFabricaDmNFE({});
    HubTest::TearDown();
  }
  void NotaV(qint64 n, const QVariantMap& extra = {}, int top = 80) {
    QVariantMap c{{"STATUSNOTA", "L"}, {"NUMNOTA", n}, {"DTMOV", Dt(2026, 12, 1)}};
    c.insert(extra);
    Nota(n, top, QStringLiteral("V"), c);
  }
  std::unique_ptr<TfrmSelecao> HubV() {
    CarregarParamComerciais(true);
    dm->CarregaChavesDV();
    dm->ChavesDV.Modulos.NFe = dm->ChavesDV.Modulos.NFSe = true;
    auto h = std::make_unique<TfrmSelecao>(nullptr, QLatin1Char('V'));
    h->btnAplicarClick();
    h->griSelTitleButtonClick(QStringLiteral("NUNOTA"));
    return h;
  }
  QStringList Perguntas() {
    QStringList r;
    for (const auto& s : ui_.script.shown)
      if (s.kind == QLatin1String("MessageDlg")) r << s.text;
    return r;
  }
};

// Fetching authorisation: notes awaiting it with a receipt number, of the
// first note's lot only, handed over as CHAVENFE=NUNOTA pairs; the pending
// mark takes only notes awaiting authorisation. No note fitting refuses.
TEST_P(HubActionsNFe, AutorizacaoEPendenteDoPrimeiroLote) {
  Insere(QStringLiteral("TGFLNF"), {{"NULOTE", 7}, {"NUMRECEB", "R7"}});
  Insere(QStringLiteral("TGFLNF"), {{"NULOTE", 8}, {"NUMRECEB", "R8"}});
  Insere(QStringLiteral("TGFLNF"), {{"NULOTE", 9}});
  NotaV(1, {{"STATUSNFE", "E"}, {"NULOTENFE", 7}, {"CHAVENFE", "K1"}});
  NotaV(2, {{"STATUSNFE", "P"}, {"NULOTENFE", 7}, {"CHAVENFE", "K2"}});
  NotaV(3, {{"STATUSNFE", "E"}, {"NULOTENFE", 8}, {"CHAVENFE", "K3"}});
  NotaV(4, {{"STATUSNFE", "A"}, {"NULOTENFE", 7}, {"CHAVENFE", "K4"}});
  NotaV(5, {{"STATUSNFE", "E"}, {"NULOTENFE", 9}, {"CHAVENFE", "K5"}});  // lot without receipt
  auto h = HubV();
  Marca(*h, {5, 1, 3, 2, 4});
  h->BuscarAutorizacaoNotasLoteClick();
  Marca(*h, {5, 1, 3, 2, 4});
  h->popMarcarNotasComoPendenteDeRetornoClick();
  EXPECT_EQ(NFeRegistra::chamadas,
            (QStringList{QStringLiteral("retorno:7/R7:K1=1;K2=2"), QStringLiteral("pendente:1")}));
  EXPECT_TRUE(h->Marcadas().isEmpty());
  Marca(*h, {4, 5});
  EXPECT_EQ(dvtest::MensagemDe([&] { h->BuscarAutorizacaoNotasLoteClick(); }),
            QStringLiteral("Notas selecionadas devem estar Aguardando Autoriz. ou Pendente de Retorno\n\re devem ter "
                           "Número de Recebimento do Lote"));
  EXPECT_TRUE(h->Marcadas().isEmpty());
}

// The emission-type marks keep the notes not sent, awaiting correction or
// with validation errors whose emission type fits; an approved note is not
// kept, and alone it gives the refusal.
TEST_P(HubActionsNFe, MarcasDeEmissao) {
  NotaV(1, {{"TPEMISNFE", 1}});
  NotaV(2, {{"STATUSNFE", "R"}, {"TPEMISNFE", 2}});
  NotaV(3, {{"STATUSNFE", "V"}, {"TPEMISNFE", 4}});
  NotaV(4, {{"STATUSNFE", "A"}, {"TPEMISNFE", 2}});
  auto h = HubV();
  const struct {
    void (TfrmSelecao::*acao)();
    const char* esperado;
  } casos[] = {{&TfrmSelecao::popMarcarNotasDANFESegurancaClick, "seguranca:1,3"},
               {&TfrmSelecao::popDesmarcarNotasDANFESegurancaClick, "semseguranca:2"},
               {&TfrmSelecao::popMarcarComoDPECClick, "dpec:1,2"},
               {&TfrmSelecao::popGerarXMLAssinadoNoBDClick, "xml:4"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.esperado);
    NFeRegistra::chamadas.clear();
    Marca(*h, {1, 2, 3, 4});
    (h.get()->*c.acao)();
    EXPECT_EQ(NFeRegistra::chamadas, QStringList{QString::fromLatin1(c.esperado)});
  }
  Marca(*h, {4});
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popDesmarcarNotasDANFESegurancaClick(); }),
            QStringLiteral("As Notas devem estar como \"Não enviada\" ou \"Aguardando Correção\" ou \"Com erro de "
                           "Validação\"\n\re estarem marcadas como DANFE Segurança."));
}

// The DPEC send asks about a note not marked DPEC and about each approved
// one; a No ends it before anything is sent.
TEST_P(HubActionsNFe, EnvioDPECPergunta) {
  NotaV(1, {{"TPEMISNFE", 4}});
  NotaV(2, {{"TPEMISNFE", 1}});
  NotaV(3, {{"TPEMISNFE", 4}, {"STATUSNFE", "A"}});
  NotaV(4, {{"TPEMISNFE", 4}, {"STATUSNFE", "R"}});
  auto h = HubV();
  Marca(*h, {1, 2, 3, 4});
  ui_.script.Push(ui::mrYes);
  ui_.script.Push(ui::mrYes);
  h->popEnviarDPECClick();
  EXPECT_EQ(NFeRegistra::chamadas, QStringList{QStringLiteral("enviadpec:1,4")});
  ASSERT_EQ(Perguntas().size(), 2);
  EXPECT_TRUE(Perguntas()[0].startsWith(QStringLiteral("Nota não marcada como DPEC")));
  EXPECT_TRUE(Perguntas()[1].startsWith(QStringLiteral("Nota ENVIADA ou AGUARDANDO")));
  NFeRegistra::chamadas.clear();
  Marca(*h, {2, 1});
  ui_.script.Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popEnviarDPECClick(); }), QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_TRUE(NFeRegistra::chamadas.isEmpty());
}

// The XML e-mail where the second of three notes fails: the other two are
// sent, one occurrence is written for the second (a second failure of the
// same note adds another), the message names it.
TEST_P(HubActionsNFe, EmailXMLRegistraFalhaPorNota) {
  for (qint64 n : {1, 2, 3}) NotaV(n, {{"STATUSNFE", "A"}});
  NFeRegistra::falhaEmail = {2};
  auto h = HubV();
  for (int vez = 1; vez <= 2; ++vez) {
    ui_.script.shown.clear();
    Marca(*h, {1, 2, 3});
    h->GerarXMLdaNFeEnviarEmailClick();
    ASSERT_EQ(ui_.script.shown.size(), 1u);
    EXPECT_EQ(ui_.script.shown.front().text,
              QStringLiteral("Erro no envio de email do XML para as notas de número único abaixo.\n\rVeja os erros pela "
                             "opção \"Acompanhamento de Pedido/Nota\".\n\r2"));
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 2")).toInt(), vez);
  }
  EXPECT_EQ(NFeRegistra::chamadas.filter(QStringLiteral("email")).size(), 4);
  EXPECT_EQ(Valor(QStringLiteral("SELECT OCORRENCIAS FROM TGFACT WHERE NUNOTA = 2 AND SEQUENCIA = 0")).toString(),
            QStringLiteral("Erro no envio de email do XML. Motivo: E-mail do parceiro não informado."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA <> 2")).toInt(), 0);
  ui_.script.shown.clear();
  Marca(*h, {1});
  h->GerarXMLdaNFeEnviarEmailClick();
  EXPECT_EQ(ui_.script.shown.front().text, QStringLiteral("E-Mail(s) enviado(s) com sucesso!!!"));
}

// NFS-e: a lot of 80 notes of one company is taken whole; a sent note is
// asked about by the lot and taken by the authorisation fetch; a TOP without
// NFS-e is asked once. RPS: a note pending return does not fit.
TEST_P(HubActionsNFe, LoteEAutorizacaoNFSe) {
  for (int i = 1; i <= 80; ++i) NotaV(i);
  NotaV(81, {{"STATUSNFSE", "I"}});
  NotaV(82, {}, 81);
  NotaV(83, {}, 81);
  auto h = HubV();
  h->mnuSelecTodosClick();
  ui_.script.Push(ui::mrYes);  // the sent note
  ui_.script.Push(ui::mrYes);  // TOP 81, once
  h->popEnviarNFSeClick();
  ASSERT_EQ(NFeRegistra::chamadas.size(), 1);
  EXPECT_EQ(NFeRegistra::chamadas[0].split(QLatin1Char(',')).size(), 80);
  EXPECT_EQ(Perguntas(),
            (QStringList{QStringLiteral("Nota Enviada não pode ser usada p/gerar Lotes.\r\nIgnora esta nota e continua a "
                                        "montagem do lote?"),
                         QStringLiteral("TOP 81 não configurada como NFS-e não pode ser usada p/gerar Lotes.\r\nIgnora "
                                        "esta nota e continua a montagem do lote?")}));
  NFeRegistra::chamadas.clear();
  Marca(*h, {81});
  h->popConsultarNFSeClick();
  EXPECT_EQ(NFeRegistra::chamadas, QStringList{QStringLiteral("autnfse:81")});
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNFSE = 'P' WHERE NUNOTA = 1"));
  Marca(*h, {1});
  EXPECT_TRUE(dvtest::MensagemDe([&] { h->popMarcaraComoRPSClick(); })
                  .endsWith(QStringLiteral("\n\re não estar marcada como R.P.S.")));
}

// The list shows the emission types as texts, with the NF-e option only.
TEST_P(HubActionsNFe, TextosDoEstadoNaLista) {
  NotaV(1, {{"TPEMISNFE", 4}, {"TPEMISNFSE", "2"}});
  auto h = HubV();
  h->queSel->Close();
  h->queSel->Open();
  h->queSel->First();
  db::Field& f = h->queSel->FieldByName(QStringLiteral("TPEMISNFE"));
  EXPECT_EQ(f.DisplayText(), QStringLiteral("DPEC"));
  EXPECT_EQ(f.DisplayLabel, QStringLiteral("Tipo de Emissão NF-e"));
  EXPECT_EQ(h->queSel->FieldByName(QStringLiteral("TPEMISNFSE")).DisplayText(), QStringLiteral("RPS - Rec.Prov.Serviço"));
  const struct {
    const char* v;
    const char* nfe;
  } casos[] = {{"1", "Sec. da Faz."}, {"2", "Danfe de Segurança"}, {"3", "S.C.Amb.Nac."}, {"4", "DPEC"}, {"9", ""}, {"", ""}};
  for (const auto& c : casos)
    EXPECT_EQ(selecao::TextoTpEmisNFe(QString::fromLatin1(c.v)), QString::fromUtf8(c.nfe)) << c.v;
  EXPECT_EQ(selecao::TextoTpEmisNFSe(QStringLiteral("1")), QStringLiteral("Sec.Munic. da Faz."));
  EXPECT_TRUE(selecao::TextoTpEmisNFSe(QStringLiteral("3")).isEmpty());
}

DV_DB_TEST_SUITE(HubActionsNFe);

}  // namespace selecaoNFe_test
