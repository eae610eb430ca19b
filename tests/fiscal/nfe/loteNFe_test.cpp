// NF-e batches against the simulated server (both engines): three notes
// sent in one batch and their return applied (approved, denied, rejected),
// the actions after approval in their order and once, and the cases around
// them (series, batch size, a refused batch, batch-level answers, the
// denial TOP, notes left out by signing, validation and size, settled
// titles of a denied note, the steps of an NFS-e).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/security/senha.h"
#include "base/security/modeloMenu.h"
#include "fiscal/forms/frmExportacaoNFE.h"
#include "fiscal/nfe/aposAprovacao.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/loteNFe.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "platform/ui/Dialogs.h"
#include "tests/fiscal/nfe/NotaNFeTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"

namespace loteNFe_test {

using namespace nfetest;

// The neighbours heard in order ("step:NUNOTA"); a step named in falha raises.
class VizinhosGravados : public TVizinhosNFe {
 public:
  explicit VizinhosGravados(QStringList& ouvidos, QString& falha) : o_(ouvidos), falha_(falha) {}
  void Ouve(const char* passo, qint64 n) {
    o_ << QStringLiteral("%1:%2").arg(QLatin1String(passo)).arg(n);
    if (falha_ == QLatin1String(passo)) throw Exception(QStringLiteral("Sem pasta de EDI na TOP."));
  }
  void ZeraICMS(int, qint64 n, int, const QString&, const QString&, bool) override { Ouve("ZeraICMS", n); }
  void GeraEDINota(qint64 n) override { Ouve("EDI", n); }
  bool ImprimeDANFE(TdmNFEFiscal&, qint64 n) override {
    Ouve("DANFE", n);
    return true;
  }
  void ImprimeNotaTXT(qint64 n, const QString&, const QString&, const QString&, const QString&, int, int,
                      int) override {
    Ouve("NotaTXT", n);
  }
  bool AgrupandoBoletos() override { return false; }
  void ImprimeBoletosNota(qint64 n, const QString&) override { Ouve("Boletos", n); }
  void EnviaEmailNota(qint64 n) override { Ouve("Email", n); }
  void BaixaTitulosNota(qint64 n, bool) override { Ouve("Baixa", n); }
  void ImprimeNotaAdicional(qint64 n, int, int) override { Ouve("NotaAdicional", n); }
  void ImprimeReceituario(qint64 n, bool) override { Ouve("Receituario", n); }
  QString ChamaProcedureIntegracao(int, double, TDateTime, int, qint64 n, qint64) override {
    Ouve("Integracao", n);
    return QString();
  }
  qint64 GeraSolicitacaoCompra(qint64 n) override {
    Ouve("SolicitacaoCompra", n);
    return 0;
  }
  void FaturaProdutosComEstoque(qint64 n, int) override { Ouve("Fatura", n); }
  void GeraRemessa(qint64 n, int) override { Ouve("Remessa", n); }
  void EnviaEmailXML(TdmNFEFiscal&, qint64 n) override { Ouve("EmailXML", n); }

 private:
  QStringList& o_;
  QString& falha_;
};

class NfeLote : public NotaNFeTest {
 protected:
  void SetUp() override {
    NotaNFeTest::SetUp();
    ASSERT_TRUE(servidor.Ouvindo());
    ParamTexto(QStringLiteral("IPSERVNFE"), QStringLiteral("127.0.0.1:%1").arg(servidor.Porta()));
    Exec(QStringLiteral("UPDATE TGFTOP SET BASENUMERACAO = 'V', TIPONUMERACAO = 'S', VALIDADATA = 'N', "
                        "EMITENOTA = 'S', EMITEBOLETA = 'S', ATUALFIN = 1, IMPNOTAADICIONAL = 'S', SOLCOMPRA = 'S', "
                        "FATESTCONF = 'S', CODTIPOPERREM = 31, CODTIPOPERDESTINO = 32, CODTIPOPERDENEG = 30 "
                        "WHERE CODTIPOPER = 20"));
    Exec(QStringLiteral("UPDATE TGFTPV SET EMITEBOLETA = 'S'"));
    TOP(30, QStringLiteral("V"), {{"NFE", "N"}, {"ATUALEST", "N"}, {"ATUALESTMP", 0}, {"ATUALFIN", 0}});
    Contador(QStringLiteral("VENDA"), 1, 122, {{"SERIE", "1"}});
  }
  std::unique_ptr<TdmNFEFiscal> NovoNFe() override {
    auto n = std::make_unique<TdmNFEFiscal>(nullptr);
    n->DefineVizinhos(std::make_unique<VizinhosGravados>(ouvidos, falha));
    return n;
  }
  // A confirmed note of one item (10 pens at 1.50, ICMS 17 %), not numbered.
  void NotaLote(qint64 nuNota, const QVariantMap& extra = {}) {
    QVariantMap c{{"NUMNOTA", 0}, {"CHAVENFE", QVariant()}, {"NUMALEATORIO", 0}, {"BASEICMS", 15},
                  {"VLRICMS", 2.55}, {"VLRNOTA", 15}};
    c.insert(extra);
    NotaBase(nuNota, c);
    Item(nuNota, 1, 1, 10, 1.50,
         {{"PRODUTONFE", "1"}, {"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 0}, {"CSTIPI", -1},
          {"ALIQICMS", 17}, {"ATUALESTOQUE", -1}});
    Din(nuNota, 1, 1, 1, 15, 17, 2.55);
    Din(nuNota, 1, 6, 1, 15, 1.65, 0.25, {{"CST", 1}});
    Din(nuNota, 1, 7, 1, 15, 7.6, 1.14, {{"CST", 1}});
  }
  // A receivable title of the note (open unless extra says otherwise).
  void Titulo(qint64 nuFin, qint64 nuNota, const QVariantMap& extra = {}) {
    QVariantMap c{{"NUFIN", nuFin}, {"NUNOTA", nuNota}, {"CODEMP", 1}, {"VLRDESDOB", 15}, {"RECDESP", 1},
                  {"CODPARC", 7}, {"DTNEG", Dt(2026, 12, 1)}, {"DHMOV", DtHr(2026, 12, 1)}, {"DTVENC", Dt(2027, 1, 1)}};
    c.insert(extra);
    Insere(QStringLiteral("TGFFIN"), c);
  }
  QVariant Cab(qint64 nuNota, const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFCAB WHERE NUNOTA = :N").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), {nuNota}}});
  }
  QString Status(qint64 nuNota) { return Cab(nuNota, "STATUSNFE").toString().trimmed(); }
  qint64 Conta(const QString& sql) { return Valor(sql).toLongLong(); }
  // Sends inside a transaction of the test (as the hub does): no fetch.
  void EnviaSemRetorno(QStringList notas, bool confirmar = false, QStringList* memo = nullptr) {
    QString r;
    db::Transaction t(dm->dba);
    Nfe().Lotes().EnviaLoteNFe(notas, memo, r, false, confirmar);
    t.Commit();
  }
  QStringList Pares(const QList<qint64>& notas) {
    QStringList p;
    for (qint64 n : notas) p << Cab(n, "CHAVENFE").toString().trimmed() + QLatin1Char('=') + QString::number(n);
    return p;
  }
  QStringList Ouvidos(qint64 nuNota) const { return ouvidos.filter(QStringLiteral(":%1").arg(nuNota)); }

  devices::TServidorNFeSimulado servidor;
  ui::ScopedScript script;
  QStringList ouvidos;
  QString falha;
};

// Three notes in one batch; the return answers 100, 110 and 539.
TEST_P(NfeLote, TresNotasUmLoteERetorno) {
  for (qint64 n : {501, 502, 503}) NotaLote(n);
  // The denied note's item serves an order item; its titles are open.
  Nota(400, 20, QStringLiteral("P"), {{"STATUSNOTA", "L"}});
  Item(400, 1, 1, 10, 1.50, {{"QTDENTREGUE", 10}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 502}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 400}, {"SEQUENCIAORIG", 1},
                                    {"QTDATENDIDA", 10}});
  Titulo(9001, 502);
  servidor.DefineStatusNumero(124, 110);
  servidor.DefineStatusNumero(125, 539);

  EnviaSemRetorno({QStringLiteral("501"), QStringLiteral("502"), QStringLiteral("503")});
  ASSERT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFLNF")), 1);
  const qint64 lote = Valor(QStringLiteral("SELECT NULOTE FROM TGFLNF")).toLongLong();
  EXPECT_FALSE(Valor(QStringLiteral("SELECT NUMRECEB FROM TGFLNF")).toString().trimmed().isEmpty());
  for (qint64 n : {501, 502, 503}) {
    EXPECT_EQ(Status(n), QStringLiteral("E")) << n;
    EXPECT_EQ(Cab(n, "NULOTENFE").toLongLong(), lote);
    EXPECT_EQ(Cab(n, "NUMNOTA").toLongLong(), n - 501 + 123);
  }
  const auto lotes = servidor.Pedidos();
  EXPECT_EQ(std::count_if(lotes.begin(), lotes.end(),
                          [](const auto& p) { return p.servico == QLatin1String("nfeRecepcaoLote"); }),
            1);

  Nfe().Lotes().ConsultaRetornoLote(lote, QString(), nullptr, Pares({501, 502, 503}), QString());
  EXPECT_EQ(Status(501), QStringLiteral("A"));
  // The authority's first protocol (1 and a 14-digit count); the denied
  // 502 gets the second.
  EXPECT_EQ(Cab(501, "NUMPROTOC").toString().trimmed(), QStringLiteral("100000000000001"));
  EXPECT_EQ(Cab(502, "NUMPROTOC").toString().trimmed(), QStringLiteral("100000000000002"));
  EXPECT_EQ(Cab(501, "DANFE").toLongLong(), 123);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFNFE WHERE NUNOTA = 501 AND XMLPROTAUTNOT IS NOT NULL "
                                 "AND XMLENVCLI IS NOT NULL")),
            1);
  EXPECT_EQ(Status(502), QStringLiteral("D"));
  EXPECT_EQ(Cab(502, "CODTIPOPER").toLongLong(), 30);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 502 AND ATUALESTOQUE <> 0")), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 502")).toDouble(), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 502")), 0);
  EXPECT_EQ(Status(503), QStringLiteral("R"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 503")), 1);
  const auto& r = Nfe().Lotes().ResumoRetorno;
  EXPECT_TRUE(r.Janela.contains(QStringLiteral("Total de Notas Autorizadas: 1")));
  EXPECT_TRUE(r.Janela.contains(QStringLiteral("Total de Notas Rejeitadas: 1")));
  EXPECT_TRUE(r.Janela.contains(QStringLiteral("Total de Notas Denegadas: 1")));
  EXPECT_TRUE(r.Vermelho);
  EXPECT_EQ(Ouvidos(501), (QStringList{"ZeraICMS:501", "EDI:501", "DANFE:501", "Boletos:501", "Email:501",
                                       "Baixa:501", "NotaAdicional:501", "Receituario:501", "SolicitacaoCompra:501",
                                       "Fatura:501", "Remessa:501", "EmailXML:501"}));
  EXPECT_EQ(Ouvidos(502), (QStringList{"ZeraICMS:502"}));
  EXPECT_TRUE(Ouvidos(503).isEmpty());

  // A second fetch of the same batch repeats nothing.
  ouvidos.clear();
  Nfe().Lotes().ConsultaRetornoLote(lote, QString(), nullptr, Pares({501, 502, 503}), QString());
  EXPECT_TRUE(ouvidos.isEmpty()) << ouvidos.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(Nfe().Lotes().ResumoRetorno.Aprovadas, 0);
}

// Sent outside any transaction: the run commits per phase and fetches the
// return itself; series 950 skipped, a refused batch, batch-level answers.
TEST_P(NfeLote, EnvioComRetornoEDesvios) {
  NotaLote(601);
  NotaLote(602, {{"SERIENOTA", "950"}, {"NUMNOTA", 77}});  // numbered in a SCAN series: not in mode 1
  QStringList notas{QStringLiteral("601"), QStringLiteral("602")};
  QString r;
  Nfe().Lotes().EnviaLoteNFe(notas, nullptr, r, false, false);
  EXPECT_EQ(notas, QStringList{QStringLiteral("601")});
  EXPECT_EQ(Status(601), QStringLiteral("A"));
  EXPECT_TRUE(Status(602).isEmpty());
  EXPECT_EQ(Cab(602, "NULOTENFE").toLongLong(), 0);

  // Not numbered in a SCAN series: numbered in its alternative series.
  ParamTexto(QStringLiteral("SERIENFESCAN"), QStringLiteral("1=950"));
  NovoModulo();
  NotaLote(604, {{"SERIENOTA", "950"}});
  notas = QStringList{QStringLiteral("604")};
  Nfe().Lotes().EnviaLoteNFe(notas, nullptr, r, false, false);
  EXPECT_EQ(Cab(604, "SERIENOTA").toString().trimmed(), QStringLiteral("1"));
  EXPECT_EQ(Cab(604, "NUMNOTA").toLongLong(), 124);
  EXPECT_EQ(Status(604), QStringLiteral("A"));

  // A refused batch: the note stays "I" with its batch and no receipt.
  NotaLote(603);
  servidor.RespostaUnica(QStringLiteral("nfeRecepcaoLote"),
                         QStringLiteral("retEnviNFe.cStat=215\r\nretEnviNFe.xMotivo=Rejeicao: Falha no schema XML"));
  notas = QStringList{QStringLiteral("603")};
  EXPECT_EQ(dvtest::MensagemDe([&] {
              Nfe().Lotes().EnviaLoteNFe(notas, nullptr, r, false, false);
            }).startsWith(U("Erro(s) no serviço de Envio do Lote.")),
            true);
  EXPECT_EQ(Status(603), QStringLiteral("I"));
  const qint64 recusado = Cab(603, "NULOTENFE").toLongLong();
  EXPECT_NE(recusado, 0);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT NUMRECEB FROM TGFLNF WHERE NULOTE = :L"), {{QStringLiteral("L"), {recusado}}})
                  .isNull());
  EXPECT_EQ(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFLNF WHERE NULOTE = :L"), {{QStringLiteral("L"), {recusado}}})
                .toString(),
            QStringLiteral("215-Rejeicao: Falha no schema XML"));
  // Sent again (the authority does not know it) it takes a new batch
  // number; a batch-level answer without the notes' own marks them rejected.
  servidor.RespostaUnica(QStringLiteral("nfeConsultaNF"), QStringLiteral("retConsSitNFe.cStat=217"));
  servidor.RespostaUnica(QStringLiteral("nfeRetRecepcao"),
                         QStringLiteral("cStat=225\r\nxMotivo=Rejeicao: Falha no Schema XML do lote"));
  notas = QStringList{QStringLiteral("603")};
  Nfe().Lotes().EnviaLoteNFe(notas, nullptr, r, false, false);
  EXPECT_NE(Cab(603, "NULOTENFE").toLongLong(), recusado);
  EXPECT_EQ(Status(603), QStringLiteral("R"));
}

// 51 notes with MAXNOTASLOTENFE 50: two batches with two numbers.
TEST_P(NfeLote, CinquentaEUmaNotasDoisLotes) {
  Exec(QStringLiteral("UPDATE TGFEMP SET MAXNOTASLOTENFE = 50"));
  QStringList notas;
  for (int n = 1000; n < 1051; ++n) {
    NotaLote(n);
    notas << QString::number(n);
  }
  EnviaSemRetorno(notas);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(DISTINCT NULOTENFE) FROM TGFCAB WHERE STATUSNFE = 'E'")), 2);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFLNF WHERE NUMRECEB IS NOT NULL")), 2);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE STATUSNFE = 'E' AND NULOTENFE = "
                                 "(SELECT MIN(NULOTE) FROM TGFLNF)")),
            50);
}

// Notes left out: an unsigned XML, a validation reply, a note too large.
// Each gets an occurrence and a memo line; a note kept out by the
// validation is not confirmed.
TEST_P(NfeLote, NotasDeixadasDeFora) {
  // Unsigned: the server gives back no signature.
  NotaLote(701);
  servidor.RespostaUnica(QStringLiteral("assinarXml"), QStringLiteral("erro=Certificado vencido"));
  QStringList memo;
  EnviaSemRetorno({QStringLiteral("701")}, false, &memo);
  EXPECT_NE(Status(701), QStringLiteral("E"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 701")), 1);
  EXPECT_FALSE(memo.filter(QStringLiteral("Nota de número único 701.")).isEmpty());

  // Too large alone: refused, never sent.
  NotaLote(702);
  const QString grande = QStringLiteral("<NFe>") + QString(499850, QLatin1Char('x')) +
                         QStringLiteral("<Signature></Signature></NFe>");
  EnviaSemRetorno({QStringLiteral("702")});  // numbered and keyed first
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNFE = NULL, NULOTENFE = 0 WHERE NUNOTA = 702"));
  servidor.RespostaUnica(QStringLiteral("assinarXml"),
                         QStringLiteral("NFe") + Cab(702, "CHAVENFE").toString().trimmed() +
                             QStringLiteral(".xmlassinado=") + grande);
  const int pedidosAntes = static_cast<int>(servidor.Pedidos().size());
  memo.clear();
  EnviaSemRetorno({QStringLiteral("702")}, false, &memo);
  EXPECT_TRUE(Status(702).isEmpty());
  EXPECT_FALSE(memo.filter(U("está muito grande")).isEmpty());
  for (const auto& p : servidor.Pedidos().mid(pedidosAntes))
    EXPECT_NE(p.servico, QStringLiteral("nfeRecepcaoLote"));

  // Validation before numbering (VALIDAXMLNFE 1) answering neither nothing
  // nor an error: out, told, and not confirmed.
  ParamInteiro(QStringLiteral("VALIDAXMLNFE"), 1);
  NovoModulo();
  NotaLote(703, {{"STATUSNOTA", "A"}});
  servidor.RespostaUnica(QStringLiteral("validarNota"), QStringLiteral("situacao=indefinida"));
  memo.clear();
  EnviaSemRetorno({QStringLiteral("703")}, true, &memo);
  EXPECT_EQ(Cab(703, "STATUSNOTA").toString().trimmed(), QStringLiteral("A"));
  EXPECT_EQ(Cab(703, "NUMNOTA").toLongLong(), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 703")), 1);
  EXPECT_FALSE(memo.filter(QStringLiteral("Nota de número único 703.")).isEmpty());
}

// The rules of the note before it is sent: an item without PIS, an item
// with a vehicle and a fuel, a partner without a corporate name and a
// stored key with a wrong check digit each keep their note out with an
// occurrence naming the item, the partner or the key; the sound note of the
// same run is sent.
TEST_P(NfeLote, RegrasDaNotaAntesDoEnvio) {
  Produto(3, {{"DESCRPROD", "MOTO"}, {"CODVOL", "UN"}, {"NCM", "87112010"}, {"ORIGPROD", "0"}, {"DECVLR", 2},
              {"CODANP", 320102001}});
  Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", 1}, {"CODPROD", 3}, {"CHASSIS", "9BWHE21JX24060960"}});
  Exec(QStringLiteral("UPDATE TGFTOP SET GERARTAGJNFE = 'S' WHERE CODTIPOPER = 20"));
  Parceiro(11, {{"NOMEPARC", "DELTA"}, {"TIPPESSOA", "J"}, {"CGC_CPF", "33444555000170"}, {"CODEND", 200},
                {"NUMEND", "1"}, {"CODBAI", 5}, {"CODCID", 20}, {"CLASSIFICMS", "C"}});
  QString chaveErrada = QString::fromLatin1(kChave);
  chaveErrada.replace(43, 1, QLatin1Char('8'));
  const struct {
    qint64 nuNota;
    const char* texto;
  } casos[] = {
      {801, "Nota de Nro.Único 801, item 1, produto 1: o item não possui os valores de PIS; a NF-e exige os grupos "
            "PIS e COFINS em todo item."},
      {802, "Nota de Nro.Único 802, item 1, produto 3: o item teria os grupos \"veicProd\" e \"comb\"; a NF-e aceita "
            "um só grupo específico do produto (veículo, medicamento, armamento ou combustível) por item."},
      {803, "Nota de Nro.Único 803: o parceiro 11 está sem RAZAOSOCIAL, o nome do destinatário na NF-e (xNome); "
            "complete o cadastro."},
      {804, "Nota de Nro.Único 804: a chave de acesso \"43261211222333000181550010000001231000000078\" não é válida "
            "(a NF-e exige 44 dígitos, o último o dígito verificador dos outros)."},
  };
  for (qint64 n : {801, 802, 803, 805}) NotaLote(n);
  NotaLote(804, {{"NUMNOTA", 123}, {"NUMALEATORIO", 7}, {"CHAVENFE", chaveErrada}});
  // Note 801's second item has its PIS and COFINS, its first no PIS.
  Item(801, 2, 2, 1, 0, {{"PRODUTONFE", "2"}, {"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 41}, {"CSTIPI", -1},
                         {"ATUALESTOQUE", -1}});
  PisCofinsIsentos(801, {2});
  Exec(QStringLiteral("DELETE FROM TGFDIN WHERE NUNOTA = 801 AND SEQUENCIA = 1 AND CODIMP = 6"));
  Exec(QStringLiteral("UPDATE TGFITE SET CODPROD = 3 WHERE NUNOTA = 802"));
  Exec(QStringLiteral("UPDATE TGFCAB SET CODPARC = 11 WHERE NUNOTA = 803"));
  EnviaSemRetorno({QStringLiteral("801"), QStringLiteral("802"), QStringLiteral("803"), QStringLiteral("804"),
                   QStringLiteral("805")});
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nuNota);
    EXPECT_EQ(Valor(QStringLiteral("SELECT OCORRENCIAS FROM TGFACT WHERE NUNOTA = :N"), {{QStringLiteral("N"), {c.nuNota}}})
                  .toString(),
              QStringLiteral("Validar NF-e: ") + U(c.texto));
    EXPECT_EQ(Status(c.nuNota), QStringLiteral("V"));
    EXPECT_EQ(Cab(c.nuNota, "NULOTENFE").toLongLong(), 0);
  }
  EXPECT_EQ(Cab(801, "NUMNOTA").toLongLong(), 0);
  EXPECT_EQ(Status(805), QStringLiteral("E"));
  // Written as it stands the document would carry the wrong digit: the
  // writer refuses the key too.
  ASSERT_TRUE(Nfe().CarregaNota(804));
  EXPECT_EQ(dvtest::MensagemDe([&] {
              QString xml;
              Nfe().GeraXMLNFe(true, QString(), xml);
            }),
            U(casos[3].texto));
}

// The denial: a missing denial TOP and a settled title each stop the note
// (interrupted, with an occurrence) and leave it as it was.
TEST_P(NfeLote, DenegadaRecusada) {
  NotaLote(801);
  NotaLote(802);
  Exec(QStringLiteral("UPDATE TGFTOP SET CODTIPOPERDENEG = 0 WHERE CODTIPOPER = 20"));
  Titulo(9101, 802, {{"DHBAIXA", DtHr(2026, 12, 5)}, {"VLRBAIXA", 15}});
  Titulo(9102, 802, {{"DTVENC", Dt(2027, 2, 1)}});
  servidor.DefineStatusNumero(123, 110);
  servidor.DefineStatusNumero(124, 110);
  EnviaSemRetorno({QStringLiteral("801"), QStringLiteral("802")});
  const qint64 lote = Cab(801, "NULOTENFE").toLongLong();
  // 802 has a denial TOP by the setting, but a settled title.
  ParamInteiro(QStringLiteral("TOPNFEDENEG"), 0);
  Nfe().Lotes().ConsultaRetornoLote(lote, QString(), nullptr, Pares({801}), QString());
  EXPECT_EQ(Status(801), QStringLiteral("E"));
  EXPECT_EQ(Nfe().Lotes().ResumoRetorno.Interrompidas, 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT OCORRENCIAS FROM TGFACT WHERE NUNOTA = 801")).toString(),
            U("Erro ao buscar autorização de NF-e. Motivo: Nota Denegada. Cadastro da TOP 20 deve ter uma TOP "
              "informada."));
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 30 WHERE CHAVE = 'TOPNFEDENEG'"));
  Nfe().Lotes().ConsultaRetornoLote(lote, QString(), nullptr, Pares({802}), QString());
  EXPECT_EQ(Status(802), QStringLiteral("E"));
  EXPECT_EQ(Cab(802, "CODTIPOPER").toLongLong(), 20);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 802")), 2);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 802")), 1);
  // Without the settled title it goes through, deleting only open titles.
  Exec(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = 9101"));
  Nfe().Lotes().ConsultaRetornoLote(lote, QString(), nullptr, Pares({801, 802}), QString());
  EXPECT_EQ(Status(801), QStringLiteral("D"));
  EXPECT_EQ(Status(802), QStringLiteral("D"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 802")), 0);
}

// Returns that say "authorised" without being the authority's word for this
// note: no protocol, a garbled or overlong protocol, another note's key, a
// reply cut right after the status code. Each leaves the note awaiting its
// return (STATUSNFE "E", no protocol stored), counted as not foreseen and
// logged with the reason; the well-formed return then authorises it.
TEST_P(NfeLote, RetornoSoAutorizaComAChaveEOProtocoloDaNota) {
  NotaLote(1701);
  EnviaSemRetorno({QStringLiteral("1701")});
  const qint64 lote = Cab(1701, "NULOTENFE").toLongLong();
  const QString ch = Cab(1701, "CHAVENFE").toString().trimmed();
  ASSERT_EQ(ch.size(), 44);
  const QString outra = ch.left(43) + (ch.endsWith(QLatin1Char('1')) ? QStringLiteral("2") : QStringLiteral("1"));
  const QString lote104 = QStringLiteral("cStat=104\r\nxMotivo=Lote processado\r\n");
  const QString aprovada = ch + QStringLiteral(".cStat=100\r\n") + ch + QStringLiteral(".xMotivo=Autorizado o uso da NF-e\r\n");
  const struct {
    const char* nome;
    QString resposta;
    const char* motivo;
  } casos[] = {
      {"sem protocolo", aprovada + ch + QStringLiteral(".chNFe=") + ch, "número de protocolo inválido ()"},
      {"protocolo truncado", aprovada + ch + QStringLiteral(".chNFe=") + ch + QStringLiteral("\r\n") + ch + QStringLiteral(".nProt=14300000"),
       "número de protocolo inválido (14300000)"},
      {"protocolo de 300 caracteres",
       aprovada + ch + QStringLiteral(".chNFe=") + ch + QStringLiteral("\r\n") + ch + QStringLiteral(".nProt=") + QString(300, QLatin1Char('1')),
       "número de protocolo inválido (11111111111111111111)"},
      {"chave de outra nota",
       aprovada + ch + QStringLiteral(".chNFe=") + outra + QStringLiteral("\r\n") + ch + QStringLiteral(".nProt=143000000000321"),
       "a chave de acesso do retorno"},
      {"corte depois do código", ch + QStringLiteral(".cStat=100"), "a chave de acesso do retorno ()"},
  };
  qint64 ocorrencias = Conta(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 1701"));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    servidor.RespostaUnica(QStringLiteral("nfeRetRecepcao"), lote104 + c.resposta);
    Nfe().Lotes().ConsultaRetornoLote(lote, QString(), nullptr, Pares({1701}), QString());
    EXPECT_EQ(Status(1701), QStringLiteral("E"));
    EXPECT_TRUE(Cab(1701, "NUMPROTOC").toString().trimmed().isEmpty());
    EXPECT_EQ(Nfe().Lotes().ResumoRetorno.Aprovadas, 0);
    EXPECT_EQ(Nfe().Lotes().ResumoRetorno.Imprevistas, 1);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 1701")), ++ocorrencias);
    QStringList textos;
    for (const QVariant& t : dm->dba.SelectColumn(QStringLiteral("SELECT OCORRENCIAS FROM TGFACT WHERE NUNOTA = 1701")))
      textos << t.toString();
    EXPECT_EQ(textos.filter(U("Retorno não aceito: ") + U(c.motivo)).size(), 1) << textos.join(QLatin1Char('|')).toStdString();
  }
  servidor.RespostaUnica(QStringLiteral("nfeRetRecepcao"),
                         lote104 + aprovada + ch + QStringLiteral(".chNFe=") + ch + QStringLiteral("\r\n") + ch +
                             QStringLiteral(".nProt=143000000000321\r\n") + ch + QStringLiteral(".dhRecbto=2026-12-02T10:00:00"));
  Nfe().Lotes().ConsultaRetornoLote(lote, QString(), nullptr, Pares({1701}), QString());
  EXPECT_EQ(Status(1701), QStringLiteral("A"));
  EXPECT_EQ(Cab(1701, "NUMPROTOC").toString().trimmed(), QStringLiteral("143000000000321"));
}

// Fetching with a memo: the report in the memo under the totals and the
// summary shown; a reply with errors fills the memo, or raises without one;
// a batch without receipt number is refused before any request.
TEST_P(NfeLote, RetornoComMemoEErros) {
  NotaLote(1601);
  EnviaSemRetorno({QStringLiteral("1601")});
  const qint64 lote = Cab(1601, "NULOTENFE").toLongLong();
  int mostrados = 0;
  Nfe().Lotes().MostraResumoRetorno = [&](const TLotesNFe::TResumoRetorno&) { ++mostrados; };
  servidor.RespostaUnica(QStringLiteral("nfeRetRecepcao"), QStringLiteral("erro=Servico paralisado momentaneamente"));
  QStringList memo{QStringLiteral("antes")};
  Nfe().Lotes().ConsultaRetornoLote(lote, QString(), &memo, Pares({1601}), QString());
  EXPECT_FALSE(memo.contains(QStringLiteral("antes")));
  EXPECT_FALSE(memo.filter(QStringLiteral("Servico paralisado")).isEmpty());
  EXPECT_EQ(Status(1601), QStringLiteral("E"));
  servidor.RespostaUnica(QStringLiteral("nfeRetRecepcao"), QStringLiteral("erro=Servico paralisado momentaneamente"));
  EXPECT_TRUE(dvtest::MensagemDe([&] {
                Nfe().Lotes().ConsultaRetornoLote(lote, QString(), nullptr, Pares({1601}), QString());
              }).startsWith(U("Erro(s) no serviço de Consulta Recebimento de Nota.")));
  EXPECT_EQ(mostrados, 0);

  Nfe().Lotes().ConsultaRetornoLote(lote, QString(), &memo, Pares({1601}), QString());
  EXPECT_EQ(Status(1601), QStringLiteral("A"));
  ASSERT_FALSE(memo.isEmpty());
  EXPECT_EQ(memo.mid(0, 3), (QStringList{QStringLiteral("Retorno do Processamento de Notas por Lote"),
                                         QStringLiteral("Total de Notas Autorizadas: 1"),
                                         QStringLiteral("Total de Notas Rejeitadas: 0")}));
  EXPECT_TRUE(memo.contains(U("Resposta do serviço de Consulta Processamento de Lote")));
  EXPECT_EQ(mostrados, 1);
  // The requests as the server reads them: the batch with its header and
  // root, and the return with the batch, its receipt and mean time "1".
  const auto pedidos = servidor.Pedidos();
  const QString recibo = Valor(QStringLiteral("SELECT NUMRECEB FROM TGFLNF WHERE NULOTE = :L"), {{QStringLiteral("L"), {lote}}})
                             .toString()
                             .trimmed();
  const QString raiz = QStringLiteral("@<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  const QString ns = QStringLiteral(" xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\">");
  const auto envio = std::find_if(pedidos.begin(), pedidos.end(),
                                  [](const auto& p) { return p.servico == QLatin1String("nfeRecepcaoLote"); });
  ASSERT_NE(envio, pedidos.end());
  EXPECT_TRUE(envio->texto.startsWith(
      QStringLiteral("nfeRecepcaoLote:uf=RS;cnpj=11222333000181;tipoAmbiente=1;idLote=%1;opcaoEnvio=1;"
                     "xmlAssinado=true")
          .arg(lote) +
      raiz + QStringLiteral("<enviNFe") + ns + QStringLiteral("<idLote>%1</idLote><NFe").arg(lote)))
      << envio->texto.left(300).toStdString();
  EXPECT_TRUE(envio->texto.endsWith(QStringLiteral("</Signature></NFe></enviNFe>\r\n")));
  EXPECT_EQ(pedidos.last().texto,
            QStringLiteral("nfeRetRecepcao:uf=RS;cnpj=11222333000181;tipoAmbiente=1;idLote=%1;nRec=%2;tMed=1;"
                           "opcaoEnvio=1")
                    .arg(lote)
                    .arg(recibo) +
                raiz + QStringLiteral("<consReciNFe") + ns +
                QStringLiteral("<tpAmb>1</tpAmb><nRec>%1</nRec></consReciNFe>\r\n").arg(recibo));

  Insere(QStringLiteral("TGFLNF"), {{"NULOTE", 99999}});
  const int antes = static_cast<int>(servidor.Pedidos().size());
  EXPECT_EQ(dvtest::MensagemDe(
                [&] { Nfe().Lotes().ConsultaRetornoLote(99999, QString(), nullptr, Pares({1601}), QString()); }),
            U("Retorno do Processamento de Notas por Lote: \"nfeRetRecepcao\".\n\rLote não possui o número do "
              "recebimento."));
  EXPECT_EQ(servidor.Pedidos().size(), antes);
}

// Duplicity (204): the situation query decides; while it cannot tell, the
// note is rejected with the reason.
class NFeSituacao : public TdmNFEFiscal {
 public:
  using TdmNFEFiscal::TdmNFEFiscal;
  bool ConsultaSituacaoNFe(qint64 nuNota, QStringList*, bool) override {
    if (!aprova) return false;
    DmTSI().dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET STATUSNFE = 'A' WHERE NUNOTA = :N"),
                        {{QStringLiteral("N"), {nuNota, db::FieldType::Integer}}});
    return true;
  }
  static inline bool aprova = false;
};

class NfeLoteDuplicidade : public NfeLote {
 protected:
  std::unique_ptr<TdmNFEFiscal> NovoNFe() override {
    auto n = std::make_unique<NFeSituacao>(nullptr);
    n->DefineVizinhos(std::make_unique<VizinhosGravados>(ouvidos, falha));
    return n;
  }
};

TEST_P(NfeLoteDuplicidade, ConsultaDeSituacaoDecide) {
  NotaLote(1501);
  NotaLote(1502);
  servidor.DefineStatusNumero(123, 204);
  servidor.DefineStatusNumero(124, 204);
  EnviaSemRetorno({QStringLiteral("1501"), QStringLiteral("1502")});
  const qint64 lote = Cab(1501, "NULOTENFE").toLongLong();
  NFeSituacao::aprova = false;
  Nfe().Lotes().ConsultaRetornoLote(lote, QString(), nullptr, Pares({1501}), QString());
  EXPECT_EQ(Status(1501), QStringLiteral("R"));
  EXPECT_TRUE(Valor(QStringLiteral("SELECT OCORRENCIAS FROM TGFACT WHERE NUNOTA = 1501"))
                  .toString()
                  .endsWith(U("Falha na tentativa de consultar na SEFAZ a nota rejeitada por Duplicidade de NF-e.")));
  NFeSituacao::aprova = true;
  Nfe().Lotes().ConsultaRetornoLote(lote, QString(), nullptr, Pares({1502}), QString());
  EXPECT_EQ(Status(1502), QStringLiteral("A"));
  EXPECT_EQ(Nfe().Lotes().ResumoRetorno.Aprovadas, 1);
  EXPECT_TRUE(Ouvidos(1502).contains(QStringLiteral("EDI:1502")));
  NFeSituacao::aprova = false;
}

// The situation query answered by the simulated server: a duplicity (204)
// is settled as approved, and a note awaiting authorisation that the
// authority approved is not sent again.
class NfeServicosLote : public NfeLote {};

TEST_P(NfeServicosLote, SituacaoResolveDuplicidadeENaoReenvia) {
  NotaLote(1601);
  servidor.DefineStatusNumero(123, 204);
  EnviaSemRetorno({QStringLiteral("1601")});
  Nfe().Lotes().ConsultaRetornoLote(Cab(1601, "NULOTENFE").toLongLong(), QString(), nullptr, Pares({1601}), QString());
  EXPECT_EQ(Status(1601), QStringLiteral("A"));
  EXPECT_EQ(Cab(1601, "NUMPROTOC").toString().trimmed(), QStringLiteral("100000000000001"));

  NotaLote(1602, {{"STATUSNFE", "I"}, {"NUMNOTA", 500}, {"CHAVENFE", kChave}});
  servidor.LimpaPedidos();
  QStringList notas{QStringLiteral("1602")};
  QString r;
  Nfe().Lotes().EnviaLoteNFe(notas, nullptr, r, false, false);
  EXPECT_EQ(Status(1602), QStringLiteral("A"));
  for (const auto& p : servidor.Pedidos()) EXPECT_NE(p.servico, QStringLiteral("nfeRecepcaoLote"));
  // The actions after approval ran for it.
  EXPECT_TRUE(Ouvidos(1602).contains(QStringLiteral("EDI:1602")));
}

// The steps after approval: EMITENOTA "N" leaves out printing only; a
// failing EDI step leaves one row and the next steps run; the NFS-e order.
TEST_P(NfeLote, PassosAposAprovacao) {
  NotaLote(901, {{"STATUSNFE", "A"}, {"NUMNOTA", 123}, {"NUMPROTOC", "1"}});
  ASSERT_TRUE(Nfe().UsaNFe(901));
  Exec(QStringLiteral("UPDATE TGFTOP SET EMITENOTA = 'N' WHERE CODTIPOPER = 20"));
  NovoModulo();
  ASSERT_TRUE(Nfe().UsaNFe(901));
  Nfe().ProcessosAposAprovacao(901);
  EXPECT_EQ(ouvidos, (QStringList{"ZeraICMS:901", "EDI:901", "Boletos:901", "Email:901", "Baixa:901",
                                  "SolicitacaoCompra:901", "Fatura:901", "Remessa:901"}));

  Exec(QStringLiteral("UPDATE TGFTOP SET EMITENOTA = 'S' WHERE CODTIPOPER = 20"));
  NovoModulo();
  ouvidos.clear();
  falha = QStringLiteral("EDI");
  ASSERT_TRUE(Nfe().UsaNFe(901));
  Nfe().memTGFACT->EmptyTable();
  Nfe().ProcessosAposAprovacao(901);
  EXPECT_TRUE(ouvidos.contains(QStringLiteral("DANFE:901")));
  ASSERT_EQ(Nfe().memTGFACT->RecordCount(), 1);
  Nfe().memTGFACT->First();
  EXPECT_EQ(Nfe().memTGFACT->FieldByName(QStringLiteral("OCORRENCIAS")).AsString(),
            QStringLiteral("Gerar EDI Nota: Sem pasta de EDI na TOP."));
  Nfe().MostraErrosProcessos();
  EXPECT_TRUE(script.script.Last().text.startsWith(U("Erros nos processos após a aprovação de notas NF-e")));

  // NFS-e: an approved note runs the steps in their own order; a note
  // marked RPS runs none.
  falha.clear();
  ouvidos.clear();
  Exec(QStringLiteral("UPDATE TGFEMP SET NFSE = '1' WHERE CODEMP = 1"));
  TOP(40, QStringLiteral("V"), {{"NFE", "S"}, {"NFSE", "N"}, {"EMITENOTA", "S"}, {"EMITEBOLETA", "S"}, {"ATUALFIN", 1},
                               {"IMPNOTAADICIONAL", "S"}, {"SOLCOMPRA", "S"}, {"FATESTCONF", "S"},
                               {"CODTIPOPERREM", 31}});
  Nota(950, 40, QStringLiteral("V"), {{"STATUSNFSE", "A"}, {"NUMNOTA", 5}, {"CODTIPVENDA", 1},
                                      {"DHTIPVENDA", DtHr(2020, 1, 1)}, {"CODPARC", 7}});
  Nota(951, 40, QStringLiteral("V"), {{"STATUSNFSE", "A"}, {"TPEMISNFSE", 2}, {"NUMNOTA", 6}});
  QString r;
  Nfe().ProcessosAposAprovacaoNFSe({QStringLiteral("950"), QStringLiteral("951")}, r);
  EXPECT_EQ(ouvidos, (QStringList{"ZeraICMS:950", "EDI:950", "NotaTXT:950", "Boletos:950", "Baixa:950",
                                  "Email:950", "NotaAdicional:950", "Receituario:950", "Remessa:950", "Fatura:950",
                                  "SolicitacaoCompra:950"}));
}

// Sending per company: the first company's notes only through one batch
// call, both through the sending per company, which shows its progress,
// stops between batches and refuses to run inside a transaction.
TEST_P(NfeLote, EnvioPorEmpresa) {
  for (const char* t : {"TSIEMP", "TGFEMP"}) {
    QVariantMap e = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM %1 WHERE CODEMP = 1").arg(QLatin1String(t)));
    e.insert(QStringLiteral("CODEMP"), 2);
    Insere(QString::fromLatin1(t), e);
  }
  Contador(QStringLiteral("VENDA"), 2, 500, {{"SERIE", "1"}});
  NotaLote(1301);
  NotaLote(1302, {{"CODEMP", 2}});
  NotaLote(1303);
  QStringList notas{QStringLiteral("1301"), QStringLiteral("1302"), QStringLiteral("1303")};
  QString r;
  QStringList lista = notas;
  Nfe().Lotes().EnviaLoteNFe(lista, nullptr, r, false, false);
  EXPECT_EQ(Status(1301), QStringLiteral("A"));
  EXPECT_EQ(Status(1303), QStringLiteral("A"));
  EXPECT_TRUE(Status(1302).isEmpty());

  NotaLote(1304, {{"CODEMP", 2}});
  {
    db::Transaction t(dm->dba);
    EXPECT_EQ(dvtest::MensagemDe([&] { Nfe().EnviaNotasEmLote({QStringLiteral("1302")}, false, false); }),
              U("O banco de dados não pode estar em transação."));
  }
  // One note a batch for the second company: a stop after the first batch
  // leaves the next one unsent.
  Exec(QStringLiteral("UPDATE TGFEMP SET MAXNOTASLOTENFE = 1 WHERE CODEMP = 2"));
  QList<int> ouvidas;
  Nfe().Lotes().ProgressoLotes = [&](int feitas, int total) {
    ouvidas << feitas << total;
    return feitas == 0;
  };
  Nfe().EnviaNotasEmLote({QStringLiteral("1302"), QStringLiteral("1304")}, false, false);
  EXPECT_EQ(Status(1302), QStringLiteral("A"));
  EXPECT_TRUE(Status(1304).isEmpty());
  EXPECT_EQ(ouvidas, (QList<int>{0, 2, 1, 2}));
  Nfe().Lotes().ProgressoLotes = nullptr;
  Nfe().EnviaNotasEmLote({QStringLiteral("1302"), QStringLiteral("1304")}, false, false);
  EXPECT_EQ(Status(1302), QStringLiteral("A"));
  EXPECT_EQ(Status(1304), QStringLiteral("A"));
  EXPECT_EQ(Cab(1302, "NUMNOTA").toLongLong(), 501);
}

// A note awaiting authorisation moved to a pending-return copy, and the XML
// of a note written for checking into the work folder.
TEST_P(NfeLote, PendenteDeRetornoEArquivoXML) {
  Exec(QStringLiteral("UPDATE TGFTOP SET CODTIPOPERPENRET = 30 WHERE CODTIPOPER = 20"));
  Contador(QStringLiteral("TGFCAB"), 1, 5000);
  NotaLote(1401);
  EnviaSemRetorno({QStringLiteral("1401")});
  const QString chave = Cab(1401, "CHAVENFE").toString().trimmed();
  const qint64 lote = Cab(1401, "NULOTENFE").toLongLong();
  Nfe().MarcaPendenteRetorno(QList<qint64>{1401});
  const qint64 copia =
      Valor(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE STATUSNFE = 'P' AND NUNOTA <> 1401")).toLongLong();
  ASSERT_NE(copia, 0);
  EXPECT_EQ(Cab(copia, "CHAVENFE").toString().trimmed(), chave);
  EXPECT_EQ(Cab(copia, "NULOTENFE").toLongLong(), lote);
  EXPECT_EQ(Cab(copia, "CODTIPOPER").toLongLong(), 30);
  EXPECT_EQ(Valor(QStringLiteral("SELECT ATUALESTOQUE FROM TGFITE WHERE NUNOTA = :N"), {{QStringLiteral("N"), {copia}}})
                .toLongLong(),
            0);
  EXPECT_EQ(Cab(1401, "NUMNOTA").toLongLong(), 0);
  EXPECT_EQ(Cab(1401, "STATUSNOTA").toString().trimmed(), QStringLiteral("A"));
  EXPECT_TRUE(Status(1401).isEmpty());
  EXPECT_TRUE(Cab(1401, "CHAVENFE").isNull());

  QTemporaryDir pasta;
  Nfe().PastaArquivosXML = pasta.path();
  NotaLote(1402, {{"NUMNOTA", 123}, {"CHAVENFE", kChave}});
  ASSERT_TRUE(Nfe().UsaNFe(1402));
  const QString arquivo = Nfe().GeraXMLNotaArquivo(1402);
  EXPECT_EQ(arquivo, QDir(pasta.path()).filePath(QStringLiteral("NotaNFE_001402.xml")));
  QFile f(arquivo);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString texto = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(texto.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><enviNFe xmlns=")));
  EXPECT_TRUE(texto.contains(QStringLiteral("<idLote>0</idLote><NFe")));
  EXPECT_TRUE(texto.endsWith(QStringLiteral("</enviNFe>\r\n")));
  EXPECT_TRUE(script.script.Last().text.endsWith(arquivo));
}

// Two workstations on the server with the same notes, held together once
// each has read what it decides on: each note goes in one batch only, and
// one return fetched twice at once runs the actions once per note.
class NfeLoteDuasEstacoes : public NfeLote {
 protected:
  std::vector<dvtest::ResultadoEstacao> Estacoes(const QString& cenario, const std::vector<QStringList>& args) {
    const QString senha = QStringLiteral("senha de teste");
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FATURA1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FATURA1"), senha)}}});
    return dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("FATURA1"), senha, cenario, args);
  }
};

TEST_P(NfeLoteDuasEstacoes, EnviamAsMesmasNotas) {
  const QStringList notas{QStringLiteral("1101"), QStringLiteral("1102"), QStringLiteral("1103")};
  for (const QString& n : notas) NotaLote(n.toLongLong());
  const auto r = Estacoes(QStringLiteral("EnviaNFe"), {notas, notas});
  ASSERT_EQ(r.size(), 2u);
  QStringList todas;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    if (!e.saida.trimmed().isEmpty()) todas << e.saida.trimmed().split(QLatin1Char(','));
  }
  // Every note sent once, in one batch.
  EXPECT_EQ(todas.size(), 3) << todas.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(QSet<QString>(todas.begin(), todas.end()).size(), 3);
  for (const QString& n : notas) {
    EXPECT_EQ(Status(n.toLongLong()), QStringLiteral("A")) << n.toStdString();
    EXPECT_TRUE(todas.contains(Cab(n.toLongLong(), "CHAVENFE").toString().trimmed()));
  }
}

TEST_P(NfeLoteDuasEstacoes, BuscamOMesmoRetorno) {
  for (qint64 n : {1201, 1202}) NotaLote(n);
  EnviaSemRetorno({QStringLiteral("1201"), QStringLiteral("1202")});
  const QString lote = QString::number(Cab(1201, "NULOTENFE").toLongLong());
  const QStringList args = QStringList{lote} + Pares({1201, 1202});
  const auto r = Estacoes(QStringLiteral("BuscaRetornoNFe"), {args, args});
  ASSERT_EQ(r.size(), 2u);
  int acoes = 0;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    acoes += e.saida.trimmed().toInt();
  }
  EXPECT_EQ(acoes, 2);
  EXPECT_EQ(Status(1201), QStringLiteral("A"));
  EXPECT_EQ(Status(1202), QStringLiteral("A"));
}

// The program's progress window of the sending per company: shown with
// "Cancelar" while batches go, gone at the end; cancelled, it stops the run.
TEST(NfeLoteJanela, ProgressoDoEnvio) {
  TModeloMenu modelo;
  fiscalforms::RegistraTelasNFe(modelo);
  ASSERT_TRUE(TLotesNFe::ProgressoLotesPrograma);
  auto janela = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible()) return p;
    return static_cast<QProgressDialog*>(nullptr);
  };
  EXPECT_TRUE(TLotesNFe::ProgressoLotesPrograma(0, 3));
  QProgressDialog* p = janela();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->labelText(), U("Enviando as notas fiscais para a SEFAZ..."));
  dvtest::Foto(*p, "nfe_progresso_lotes.png");
  p->cancel();
  EXPECT_FALSE(TLotesNFe::ProgressoLotesPrograma(1, 3));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(janela(), nullptr);
  EXPECT_TRUE(TLotesNFe::ProgressoLotesPrograma(0, 2));
  EXPECT_TRUE(TLotesNFe::ProgressoLotesPrograma(2, 2));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(janela(), nullptr);
  TLotesNFe::ProgressoLotesPrograma = nullptr;
  TdmNFEFiscal::JanelaServicos = nullptr;
  TdmNFEFiscal::JanelaMensagens = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Engines, NfeLoteDuplicidade, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, NfeServicosLote, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, NfeLote, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

DV_DB_TEST_SUITE_POSTGRES(NfeLoteDuasEstacoes);

}  // namespace loteNFe_test
