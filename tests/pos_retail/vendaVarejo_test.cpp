// A retail note sold on the simulated fiscal printer with a scripted card
// manager (both engines): the coupon's header values on the note, the card
// title's network, fee, NSU and instalments, the printer documents, the
// confirmation and the printed coupon against a coupon written by hand.
#include <gtest/gtest.h>

#include <QDir>
#include <QScopeGuard>
#include <QTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "base/rotinas.h"
#include "base/servicos/IDmEcfVex.h"
#include "base/servicos/ValidaCaixaComEcf.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "platform/os/Codec.h"
#include "platform/os/IniFile.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "pos/module/dmEcfPonto.h"
#include "base/security/senha.h"
#include "base/servicos/IDmCancelNota.h"
#include "finance/dmTGF.h"
#include "pos/retail/dmNotas.h"
#include "print/frmFuncoesImpressao.h"
#include "platform/db/MemoryTable.h"
#include "pos/cash/fechaCaixa.h"
#include "pos/cash/forms/frmConfereCaixa.h"
#include "pos/cash/financeiroCupom.h"
#include "pos/cash/forms/frmFinanceiro.h"
#include "finance/listasPesquisa.h"
#include "base/frmPesq.h"
#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QLabel>
#include "platform/devices/GerenciadorTEFSimulado.h"
#include "pos/module/cartaoSiTEF.h"
#include "pos/module/cartaoTEFDiscado.h"
#include "platform/devices/SiTEFSimulado.h"
#include "pos/sitef/sitef.h"
#include "pos/module/dmEcfVexPDV.h"
#include "pos/module/forms/frmCupomNota.h"
#include "pos/module/forms/frmChaveAplicativo.h"
#include "pos/cash/forms/frmAbreCaixa.h"
#include "pos/cash/forms/frmFechaCaixa.h"
#include "pos/paf/registrosMovimento.h"
#include "fiscal/books/DmGeracao.h"
#include "fiscal/efd/documentos.h"
#include "fiscal/efd/escritorEFD.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/frmPrincipal.h"
#include "base/frmFinalizaApp.h"
#include "base/security/modeloMenu.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/support/Menu.h"
#include "base/servicos/NotaAtualCentral.h"
#include "base/servicos/ArquivosPAF.h"
#include "pos/tef/tef.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/pos/PdvTeste.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace vendaVarejo_test {

using dvtest::MensagemDe;
using dvtest_pdv::EstacaoPdv;

dispositivos::TEcfSimulado& Simulador() { return dispositivos::TEcfSimulado::Padrao(); }

// A card manager that approves every transaction on the network REDECARD,
// credit, in three monthly instalments, and leaves its receipt.
class CartaoRoteiro : public ICartaoPdv {
 public:
  explicit CartaoRoteiro(QString pasta) : pasta_(std::move(pasta)) {}
  bool Transacao(TEcfPagamento& p, QStringList&) override {
    if (!aprova) return false;
    p.TipoTitulo = QStringLiteral("REDECARD");
    p.SubTipoVenda = QStringLiteral("7");
    p.Parcelas = parcelas;
    p.ParcelasMensais = true;
    p.PrimeiraParcelaNoDia = false;
    os::WriteTextLines(pasta_ + QStringLiteral("/COMPROVANTE.") + IntToStrZero(p.Sequencia, 3),
                       {QStringLiteral("REDECARD CREDITO"), QStringLiteral("NSU 123456789012345")});
    return true;
  }
  QString NumeroTransacao() const override { return QStringLiteral("123456789012345"); }
  void Confirma() override { ++confirmadas; }
  void Desfaz() override { ++desfeitas; }
  int parcelas = 3, confirmadas = 0, desfeitas = 0;
  bool aprova = true;

 private:
  QString pasta_;
};

class VendaVarejo : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    ASSERT_TRUE(pasta.isValid());
    estacao = std::make_unique<EstacaoPdv>(pasta.path());
    // A printer with memory of fiscal documents: it counts linked receipts.
    QDir().mkpath(pasta.filePath(QStringLiteral("ecf")));
    os::IniMemory ini(pasta.filePath(QStringLiteral("ecf/BEMAFI32.INI")));
    ini.WriteString(QStringLiteral("MFD"), QStringLiteral("Impressora"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("Sistema"), QStringLiteral("Path"), pasta.filePath(QStringLiteral("ecf")));
    ini.Save();
    Simulador().Aliquotas = {QStringLiteral("T1800")};
    Simulador().Formas = {{QStringLiteral("Dinheiro"), false, {}}, {QStringLiteral("Cartao"), true, {}}};
    pos::RegistraModuloEcf();
    dm->UsaECF = true;
    EstacaoPdv::Cadastra(dm->dba);
    Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'IMPFISCALTRUNCA'"));
    // The sale: TOP 100 prints coupons and confirms without finance of its
    // own; a cash title of 150.00 and a card title of 100.00.
    TOP(100, QStringLiteral("V"),
        {{"CUPOMFISCAL", "S"}, {"ATUALEST", "N"}, {"ATUALFIN", 0}, {"EMITENOTA", "N"}, {"BASENUMERACAO", "V"},
         {"TIPONUMERACAO", "M"}, {"CALCICMS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}});
    Parceiro(5, {{"TIPPESSOA", "F"}, {"CGC_CPF", "12345678909"}, {"NOMEPARC", "MARIA DA SILVA"}});
    Produto(1, {{"DESCRPROD", "ARROZ 5KG"}, {"CODVOL", "UN"}});
    Exec(QStringLiteral("INSERT INTO TGFVEN (CODVEND, APELIDO) VALUES (7, 'JOAO')"));
    Exec(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, FISCAL, SUBTIPOVENDA, CARTAOTAXA) VALUES "
                        "(1, 'DINHEIRO', '', '1', 0), (2, 'CARTAO CREDITO', 'REDECARD', '7', 2.5), "
                        "(3, 'CARTAO', 'VISANET', '7', 3)"));
    Nota(700, 100, QStringLiteral("V"),
         {{"CODPARC", 5}, {"CODVEND", 7}, {"VLRNOTA", 250.0}, {"SERIENOTA", "CF"}, {"DTNEG", Dt(2026, 12, 1)}});
    Item(700, 1, 1, 2, 125, {{"CODVOL", "UN"}, {"ALIQICMS", 18.0}});
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, CODPARC, CODTIPTIT, RECDESP, DESDOBRAMENTO, DTNEG, DTVENC, "
                        "VLRDESDOB, VLRCHEQUE, VLRVENDOR, DHMOV) VALUES "
                        "(9001, 700, 1, 5, 1, 1, '1', '2026-12-01', '2026-12-01', 150, 150, 0, '2026-12-01 10:00:00'), "
                        "(9002, 700, 1, 5, 3, 1, '2', '2026-12-01', '2026-12-01', 100, 0, 0, '2026-12-01 10:00:00')"));
    Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 3 WHERE CHAVE = 'CODOBSCUPOM'"));
    Contador(QStringLiteral("VENDA"), 1, 500);
    RegistraDmTGF();
    RegistraDmNumeracaoMotor(*dm);
  }
  void TearDown() override {
    RegistraDmEcfVex({});
    RegistroDmPAF::Registra({});
    RegistraServicoCaixaEcf({});
    RegistraFabricaDmTGF(nullptr);
    estacao.reset();
    MotorNotasTest::TearDown();
  }
  // The cashier's register 8 on the printer, 10.00 to start with, and the
  // sale's cash title of 150.00 settled into it.
  void AbreCaixaDoDia() {
    dm->CodUsuLogado = 4;
    Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, TOPBAIXARECEITA, TOPBAIXADESPESA) VALUES "
                        "(4, 'CAIXA1', 'x', 31, 32)"));
    Exec(QStringLiteral("INSERT INTO TGFCAI (NUCAIXA, CODUSU, DTABERTURA, SALDOINICIAL, CODCTABCOINT, CONFERIDO, CODMAQ) "
                        "VALUES (8, 4, '2026-12-01 08:00:00', 10, 5, 'N', 1)"));
    Exec(QStringLiteral("UPDATE TGFTIT SET VENDILOUSA = 'S', CONFERENCIA = 'S' WHERE CODTIPTIT = 1"));
    Exec(QStringLiteral("INSERT INTO TGFMCX (NUCAIXA, SEQUENCIA, ORIGEM, NROUNICO, DTALTER, VALOR, RECDESP, CODUSU) VALUES "
                        "(8, 1, 'F', 9001, '2026-12-01 10:00:00', 150, 1, 4)"));
    for (const char* sql :
         {"INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (21, '2020-01-01 00:00:00', 'F', 'SOBRA'), "
          "(22, '2020-01-01 00:00:00', 'F', 'FALTA'), (31, '2020-01-01 00:00:00', 'F', 'BAIXA REC'), "
          "(32, '2020-01-01 00:00:00', 'F', 'BAIXA DESP')",
          "INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (40, '2020-01-01 00:00:00', 'T', 'SANGRIA', 'S')",
          "INSERT INTO TGFNAT (CODNAT, DESCRNAT, ANALITICA, ATIVA) VALUES (10, 'DIFERENCAS', 'S', 'S')",
          "INSERT INTO TGFHBC (CODLANC, DESCRLANCBCO, TIPLANC) VALUES (1, 'SOBRA DE CAIXA', 1), (2, 'FALTA DE CAIXA', -1)",
          "UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'GERSANGSALDOCX' AND CODUSU = 0",
          "UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'EXIGECONFCAIXA' AND CODUSU = 0",
          "UPDATE TSIPAR SET INTEIRO = 9 WHERE CHAVE = 'CTASANGSUPRI' AND CODUSU = 0",
          "UPDATE TSIPAR SET INTEIRO = 2 WHERE CHAVE = 'CODLANCSANGRIA' AND CODUSU = 0",
          "UPDATE TSIPAR SET INTEIRO = 40 WHERE CHAVE = 'TOPSANGRIA' AND CODUSU = 0"})
      Exec(QString::fromUtf8(sql));
    dm->CaixaAberto = 8;
  }
  static void PreferenciasDaConferencia(TfrmConfereCaixa& f) {
    db::MemoryTable& p = *f.rxmPreferencias;
    if (p.State() == db::DataSetState::Browse) p.Edit();
    for (const auto& [campo, valor] : {std::pair{"EMPRESA", 1}, {"PARCEIRO", 5}, {"TOPRECEITA", 21}, {"TOPDESPESA", 22},
                                       {"CODLANCEREC", 1}, {"CODLANCEDESP", 2}, {"NATUREZA", 10}})
      p.FieldByName(QLatin1String(campo)).SetAsInteger(valor);
  }
  void FechaCaixaDoDia(TdmEcfVexPDV& ecf) {
    dm->CaixaAberto = 8;
    TFechaCaixa fecha(*dm);
    fecha.Fecha(&ecf);
  }
  // The Z's totalisers as "TRIBUTACAO=cents", by name.
  QStringList TotalizadoresZ() {
    QStringList t;
    for (const QVariant& v : dm->dba.SelectColumn(QStringLiteral(
             "SELECT TRIBUTACAO || '=' || CAST(CAST(ROUND(VLRACUM * 100) AS INTEGER) AS VARCHAR(12)) FROM TGFIEC "
             "ORDER BY TRIBUTACAO")))
      t << v.toString();
    return t;
  }
  // Prints note 700's coupon (its card through the scripted manager) and
  // gives the tax argument each item went to the printer with.
  QStringList TributosDoCupom() {
    TdmEcfVexPDV& ecf = Ecf();
    ecf.Cartao.reset(new CartaoRoteiro(ecf.PastaTEF));
    Simulador().Chamadas.clear();
    EXPECT_EQ(MensagemDe([&] { ecf.ImprimeCupomNota(700); }), QString())
        << script.script.Texts().join(QLatin1Char('|')).toStdString();
    QStringList tributos;
    for (const auto& c : Simulador().Chamadas)
      if (c.funcao.endsWith(QLatin1String("VendeItemDepartamento"))) tributos << c.textos.value(2);
    return tributos;
  }
  TdmEcfVexPDV& Ecf() {
    auto* ecf = dynamic_cast<TdmEcfVexPDV*>(dm->PegaDmEcf());
    if (!ecf) throw Exception(script.script.Texts().join(QLatin1Char('|')));
    return *ecf;
  }
  QTemporaryDir pasta;
  std::unique_ptr<EstacaoPdv> estacao;
};

TEST_P(VendaVarejo, CupomDaNotaComDinheiroECartaoEmTresParcelas) {
  TdmEcfVexPDV& ecf = Ecf();
  auto* cartao = new CartaoRoteiro(ecf.PastaTEF);
  ecf.Cartao.reset(cartao);
  ecf.TipoTEF = 1;
  const int cooAntes = Simulador().COO;
  Simulador().Impressao.clear();
  ASSERT_NO_THROW(ecf.ImprimeCupomNota(700)) << script.script.Texts().join(QLatin1Char('|')).toStdString();

  // The header values of the coupon.
  const int coo = cooAntes + 1;
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 700")).toInt(), coo);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMCF FROM TGFCAB WHERE NUNOTA = 700")).toInt(), Simulador().CCF);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NROREDZ FROM TGFCAB WHERE NUNOTA = 700")).toInt(), Simulador().CRZ + 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODMAQ FROM TGFCAB WHERE NUNOTA = 700")).toInt(), 1);
  EXPECT_GT(Valor(QStringLiteral("SELECT HRMOV FROM TGFCAB WHERE NUNOTA = 700")).toInt(), 0);
  EXPECT_FALSE(Valor(QStringLiteral("SELECT MD5PAF FROM TGFCAB WHERE NUNOTA = 700")).toString().isEmpty());
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 700")).toString(), QStringLiteral("L"));

  // The card title became the network's type, split in three with its fee
  // and the NSU's first ten characters; the cash title stays.
  QStringList parcelas;
  for (const QVariant& v : dm->dba.SelectColumn(QStringLiteral(
           "SELECT DESDOBRAMENTO || ':' || CAST(CODTIPTIT AS VARCHAR(5)) || ':' || CAST(CAST(VLRDESDOB * 100 AS INTEGER) AS VARCHAR(10)) "
           "|| ':' || CAST(CAST(CARTAODESC * 100 AS INTEGER) AS VARCHAR(10)) || ':' || NRODOCTEF FROM TGFFIN "
           "WHERE NUNOTA = 700 AND NUFIN <> 9001 ORDER BY DESDOBRAMENTO")))
    parcelas << v.toString();
  EXPECT_EQ(parcelas, (QStringList{QStringLiteral("1:2:3333:83:1234567890"), QStringLiteral("2:2:3333:83:1234567890"),
                                   QStringLiteral("3:2:3334:83:1234567890")}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 9002")).toInt(), 0);
  QStringList vencimentos;
  for (const QVariant& v : dm->dba.SelectColumn(
           QStringLiteral("SELECT DTVENC FROM TGFFIN WHERE NUNOTA = 700 AND NUFIN <> 9001 ORDER BY DESDOBRAMENTO")))
    vencimentos << v.toDate().toString(Qt::ISODate);
  EXPECT_EQ(vencimentos, (QStringList{QStringLiteral("2027-01-01"), QStringLiteral("2027-02-01"), QStringLiteral("2027-03-01")}));
  EXPECT_EQ(cartao->confirmadas, 1);

  // The documents the printer issued for the note, with their digests.
  QStringList tipos;
  for (const QVariant& v :
       dm->dba.SelectColumn(QStringLiteral("SELECT TIPDOC FROM TGFDEE WHERE NUNOTA = 700 ORDER BY NUDOCECF")))
    tipos << v.toString();
  EXPECT_EQ(tipos, (QStringList{QStringLiteral("MP"), QStringLiteral("MP"), QStringLiteral("RV")}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDEE WHERE TIPDOC = 'CC'")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDEE WHERE MD5PAF IS NULL OR MD5PAF = ''")).toInt(), 0);

  // The coupon as printed, against the coupon worked out by hand.
  QStringList esperado = os::ReadTextLines(dvtest_pdv::Fixture("cupom_nota_700.txt"));
  const QString md5 = Valor(QStringLiteral("SELECT MD5TXT FROM TGFPAF")).toString();
  for (QString& l : esperado)
    l.replace(QStringLiteral("{COO}"), IntToStrZero(coo, 6))
        .replace(QStringLiteral("{CCF}"), IntToStrZero(Simulador().CCF, 6))
        .replace(QStringLiteral("{MD5}"), md5)
        .replace(QStringLiteral("{NUMNOTA}"), QString::number(coo));
  EXPECT_EQ(Simulador().Impressao.mid(0, esperado.size()), esperado) << Simulador().Impressao.join(QLatin1Char('\n')).toStdString();

  // The register's day: the sale's cash as the settlement of its title
  // records it, a conference that counts 10.00 less, and the closing.
  AbreCaixaDoDia();
  TfrmConfereCaixa conferencia;
  conferencia.Carrega();
  ASSERT_EQ(conferencia.rxmFormas->RecordCount(), 1);
  db::MemoryTable& formas = *conferencia.rxmFormas;
  formas.Edit();
  formas.FieldByName(QStringLiteral("CONFERENCIA")).SetValue(140.0);
  formas.Post();
  PreferenciasDaConferencia(conferencia);
  conferencia.btnGerarDivergenciasClick();
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONFERIDO FROM TGFCAI WHERE NUCAIXA = 8")).toString(), QStringLiteral("S"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN FIN JOIN TGFMBC MBC ON MBC.NUBCO = FIN.NUBCO WHERE "
                                 "FIN.RECDESP = -1 AND FIN.VLRDESDOB = 10 AND MBC.VLRLANC = 10 AND EXISTS (SELECT 1 FROM "
                                 "TGFMCX MCX WHERE MCX.NUCAIXA = 8 AND MCX.NROUNICO = FIN.NUFIN AND MCX.RECDESP = -1)"))
                .toInt(),
            1);
  FechaCaixaDoDia(ecf);
  EXPECT_FALSE(Valor(QStringLiteral("SELECT DTFECHAMENTO FROM TGFCAI WHERE NUCAIXA = 8")).isNull());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMBC WHERE HISTORICO = 'Sangria' AND VLRLANC = 150")).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(DISTINCT NUMTRANSF) FROM TGFMBC WHERE HISTORICO = 'Sangria'")).toInt(), 1);
  EXPECT_EQ(Simulador().TotalSangria, num::Decimal::Inteiro(150));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SANGRIAPENDENTE FROM TGFCAI WHERE NUCAIXA = 8")).toDouble(), 0);
}

// The same sale's card payment through the card manager's file exchange,
// answered by the simulated manager: the network it names, three
// instalments, its transaction number, and the confirmation after the
// receipt.
TEST_P(VendaVarejo, CartaoPeloGerenciadorTEFSimulado) {
  const QString req = pasta.filePath(QStringLiteral("visa/req")), resp = pasta.filePath(QStringLiteral("visa/resp"));
  QDir().mkpath(req);
  QDir().mkpath(resp);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("DirReqVisa"), req);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("DirRespVisa"), resp);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("Simulador"), QStringLiteral("S"));
  auto& gerenciador = dispositivos::TGerenciadorTEFSimulado::Padrao();
  gerenciador.Limpa();
  dispositivos::TGerenciadorTEFSimulado::Roteiro roteiro;
  roteiro.parcelas = 3;
  roteiro.nsu = QStringLiteral("778899001122");
  gerenciador.Roteiros = {roteiro};
  Exec(QStringLiteral("UPDATE TGFTIT SET FISCAL = 'DIAL' WHERE CODTIPTIT = 2"));
  TdmEcfVexPDV& ecf = Ecf();
  const bool temCartao = dynamic_cast<TCartaoTEFDiscado*>(ecf.Cartao.get()) != nullptr;
  const bool tef = ecf.TipoTEF == 1;
  const QString vendeu = MensagemDe([&] { ecf.ImprimeCupomNota(700); });
  for (const char* v : {"DirReqVisa", "DirRespVisa", "Simulador"}) os::SettingsStore::DeleteValue(tef::kSecao, QLatin1String(v));
  ASSERT_TRUE(temCartao);
  ASSERT_TRUE(tef);
  ASSERT_EQ(vendeu, QString()) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  QStringList parcelas;
  for (const QVariant& v : dm->dba.SelectColumn(QStringLiteral(
           "SELECT CAST(CODTIPTIT AS VARCHAR(5)) || ':' || CAST(CAST(VLRDESDOB * 100 AS INTEGER) AS VARCHAR(10)) || ':' || "
           "NRODOCTEF FROM TGFFIN WHERE NUNOTA = 700 AND NUFIN <> 9001 ORDER BY DESDOBRAMENTO")))
    parcelas << v.toString();
  EXPECT_EQ(parcelas, (QStringList{QStringLiteral("2:3333:7788990011"), QStringLiteral("2:3333:7788990011"),
                                   QStringLiteral("2:3334:7788990011")}));
  // The transaction was confirmed after its receipt was printed.
  QStringList operacoes;
  for (const QStringList& r : gerenciador.Requisicoes) operacoes << r.value(0).section(QLatin1Char('='), 1).trimmed();
  EXPECT_EQ(operacoes.last(), QStringLiteral("CNF")) << operacoes.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(operacoes.contains(QStringLiteral("CRT")));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDEE WHERE TIPDOC = 'CC'")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 700")).toString(), QStringLiteral("L"));
  gerenciador.Limpa();
}

// The same sale's card payment through the card-client library, answered
// by the simulated library: the network, instalments and transaction number
// on the title, the receipts as linked receipts, the confirmation after
// them, and the supervisor's password checked by the login's check.
TEST_P(VendaVarejo, CartaoPelaBibliotecaSiTEFSimulada) {
  const QString dlls = pasta.filePath(QStringLiteral("dlls"));
  QDir().mkpath(dlls);
  const QList<std::pair<const char*, QString>> ajustes{{"EnderecoIP", QStringLiteral("sitef.loja.local")},
                                                       {"IDLoja", QStringLiteral("00000001")},
                                                       {"IDTerminal", QStringLiteral("QV000007")},
                                                       {"PathDLLs", dlls},
                                                       {"Simulador", QStringLiteral("S")}};
  for (const auto& [chave, valor] : ajustes) os::SettingsStore::WriteString(tef::kSecao, QLatin1String(chave), valor);
  auto& simulado = dispositivos::TSiTEFSimulado::Padrao();
  simulado.Limpa();
  simulado.Roteiro = dispositivos::TSiTEFSimulado::VendaAprovada();
  simulado.Roteiro[5].buffer = QStringLiteral("98765432101234");  // the host's NSU, longer than the title keeps
  simulado.Roteiro.insert(6, {0, 505, 0, 0, QStringLiteral("3")});
  simulado.Roteiro.insert(7, {0, 509, 0, 0, QStringLiteral("0")});
  Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CONTACESSO) VALUES (8, 'SUPERVISOR', :I, 'XY')"),
       {{QStringLiteral("I"), {DigestSenha(QStringLiteral("SUPERVISOR"), QStringLiteral("segredo"))}}});
  TdmEcfVexPDV& ecf = Ecf();
  ecf.TipoTEF = 2;
  ecf.Cartao = pos::CriaCartaoPdv(2);
  auto* cartao = dynamic_cast<TCartaoSiTEF*>(ecf.Cartao.get());
  Simulador().Impressao.clear();
  const QString vendeu = cartao ? MensagemDe([&] { ecf.ImprimeCupomNota(700); }) : QString();
  for (const auto& [chave, valor] : ajustes) os::SettingsStore::DeleteValue(tef::kSecao, QLatin1String(chave));
  ASSERT_NE(cartao, nullptr);
  ASSERT_EQ(vendeu, QString()) << script.script.Texts().join(QLatin1Char('|')).toStdString();

  QStringList parcelas;
  for (const QVariant& v : dm->dba.SelectColumn(QStringLiteral(
           "SELECT CAST(CODTIPTIT AS VARCHAR(5)) || ':' || CAST(CAST(VLRDESDOB * 100 AS INTEGER) AS VARCHAR(10)) || ':' || "
           "NRODOCTEF FROM TGFFIN WHERE NUNOTA = 700 AND NUFIN <> 9001 ORDER BY DESDOBRAMENTO")))
    parcelas << v.toString();
  EXPECT_EQ(parcelas, (QStringList{QStringLiteral("3:3333:9876543210"), QStringLiteral("3:3333:9876543210"),
                                   QStringLiteral("3:3334:9876543210")}));
  // The transaction ran on the coupon's number and was confirmed after the
  // receipt, printed as a linked receipt.
  const int coo = Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 700")).toInt();
  const QStringList inicia = simulado.Chamadas.filter(QStringLiteral("IniciaFuncaoSiTefInterativo("));
  ASSERT_EQ(inicia.size(), 1);
  EXPECT_TRUE(inicia.first().startsWith(QStringLiteral("IniciaFuncaoSiTefInterativo(0|100,00|%1|").arg(IntToStrZero(coo, 6))))
      << inicia.first().toStdString();
  EXPECT_TRUE(simulado.Chamadas.last().startsWith(QStringLiteral("FinalizaTransacaoSiTefInterativo(1|%1|").arg(IntToStrZero(coo, 6))))
      << simulado.Chamadas.join(QLatin1Char(' ')).toStdString();
  QStringList impresso;
  for (const QString& l : Simulador().Impressao) impresso << l.trimmed();
  EXPECT_TRUE(impresso.contains(QStringLiteral("VIA CLIENTE"))) << impresso.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDEE WHERE TIPDOC = 'CC'")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 700")).toString(), QStringLiteral("L"));
  EXPECT_TRUE(QDir(ecf.PastaTEF).entryList({QStringLiteral("TRANSACAO*"), QStringLiteral("COMPROVANTE*")}, QDir::Files).isEmpty());
  // The library's supervisor check is the login's.
  ASSERT_TRUE(cartao->Componente().OnValidarSenha);
  EXPECT_TRUE(cartao->Componente().OnValidarSenha(QStringLiteral("SUPERVISOR"), QStringLiteral("segredo")));
  EXPECT_FALSE(cartao->Componente().OnValidarSenha(QStringLiteral("SUPERVISOR"), QStringLiteral("errada")));
  simulado.Limpa();
}

// Two card payments, the first confirmed at once; the printer then stops
// and the operator gives up: the second is undone and the note is not
// confirmed. The first is cancelled with the manager, but its receipt
// cannot print while the coupon stays open: the cancellation is undone and
// the sale kept, and a later clearing, once the coupon can be cancelled,
// cancels it with its receipt.
TEST_P(VendaVarejo, CartoesDesfeitosQuandoOCupomNaoFecha) {
  const QString req = pasta.filePath(QStringLiteral("visa/req")), resp = pasta.filePath(QStringLiteral("visa/resp"));
  QDir().mkpath(req);
  QDir().mkpath(resp);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("DirReqVisa"), req);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("DirRespVisa"), resp);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("Simulador"), QStringLiteral("S"));
  auto& gerenciador = dispositivos::TGerenciadorTEFSimulado::Padrao();
  gerenciador.Limpa();
  Exec(QStringLiteral("UPDATE TGFTIT SET FISCAL = 'DIAL' WHERE CODTIPTIT = 2"));
  Exec(QStringLiteral("UPDATE TGFFIN SET CODTIPTIT = 3, VLRCHEQUE = 0 WHERE NUFIN = 9001"));
  TdmEcfVexPDV& ecf = Ecf();
  Simulador().Programa(QStringLiteral("IniciaFechamentoCupomMFD"), -6);
  script.script.Push(ui::mrNo);  // the operator gives up on the printer
  EXPECT_THROW(ecf.ImprimeCupomNota(700), EAbort);
  const auto operacoes = [&] {
    QStringList o;
    for (const QStringList& r : gerenciador.Requisicoes)
      if (const QString c = r.value(0).section(QLatin1Char('='), 1).trimmed(); c != QLatin1String("ATV")) o << c;
    return o;
  };
  EXPECT_EQ(operacoes().count(QStringLiteral("CRT")), 2) << operacoes().join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(operacoes().contains(QStringLiteral("NCN"))) << operacoes().join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(operacoes().contains(QStringLiteral("CNC"))) << operacoes().join(QLatin1Char(' ')).toStdString();
  EXPECT_FALSE(operacoes().contains(QStringLiteral("CNF")) && operacoes().lastIndexOf(QStringLiteral("CNF")) >
                                                                   operacoes().indexOf(QStringLiteral("CNC")));
  EXPECT_EQ(QDir(ecf.PastaTEF).entryList({QStringLiteral("TRANSACAO*")}, QDir::Files), QStringList{QStringLiteral("TRANSACAO.001")});
  EXPECT_NE(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 700")).toString(), QStringLiteral("L"));

  // The cashier may cancel the coupon left open and the printer allows it.
  dm->CodUsuLogado = 4;
  Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (4, 'CAIXA1', 'x')"));
  Simulador().PodeCancelar = true;
  gerenciador.Requisicoes.clear();
  ecf.FinalizaPendencias();
  for (const char* v : {"DirReqVisa", "DirRespVisa", "Simulador"}) os::SettingsStore::DeleteValue(tef::kSecao, QLatin1String(v));
  EXPECT_EQ(operacoes().mid(operacoes().indexOf(QStringLiteral("CNC"))), (QStringList{QStringLiteral("CNC"), QStringLiteral("CNF")}))
      << operacoes().join(QLatin1Char(' ')).toStdString();
  QStringList impresso;
  for (const QString& l : Simulador().Impressao) impresso << l.trimmed();
  EXPECT_TRUE(impresso.contains(QStringLiteral("COMPROVANTE TEF SIMULADO"))) << impresso.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(QDir(ecf.PastaTEF).entryList({QStringLiteral("TRANSACAO*")}, QDir::Files).isEmpty());
  gerenciador.Limpa();
}

// A confirmed card transaction of a coupon that did not close is cancelled
// with the manager: its cancellation receipt is printed before the
// cancellation is confirmed; one that does not print undoes the
// cancellation and the operator is told.
TEST_P(VendaVarejo, CancelamentoDoCartaoImprimeSeuComprovante) {
  const QString req = pasta.filePath(QStringLiteral("visa/req")), resp = pasta.filePath(QStringLiteral("visa/resp"));
  QDir().mkpath(req);
  QDir().mkpath(resp);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("DirReqVisa"), req);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("DirRespVisa"), resp);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("Simulador"), QStringLiteral("S"));
  auto& gerenciador = dispositivos::TGerenciadorTEFSimulado::Padrao();
  const QString pastaTEF = pasta.filePath(QStringLiteral("cartao/TEF"));
  QDir().mkpath(pastaTEF);
  for (const bool imprime : {true, false}) {
    SCOPED_TRACE(imprime ? "printed" : "not printed");
    gerenciador.Limpa();
    script.script.shown.clear();
    const QString registro = pastaTEF + QStringLiteral("/TRANSACAO.001");
    os::WriteTextLines(registro, {QStringLiteral("VlrPago=150,00"), QStringLiteral("NomeRede=DIAL"),
                                  QStringLiteral("NroTransacao=1"), QStringLiteral("DataTransacao=01122026"),
                                  QStringLiteral("HoraTransacao=100000")});
    TCartaoTEFDiscado cartao(pastaTEF);
    QList<QStringList> impressos;
    cartao.ImprimeComprovanteCancelamento = [&](const QStringList& linhas) {
      impressos << linhas;
      return imprime;
    };
    cartao.Desfaz();
    QStringList operacoes;
    for (const QStringList& r : gerenciador.Requisicoes) operacoes << r.value(0).section(QLatin1Char('='), 1).trimmed();
    EXPECT_EQ(operacoes.mid(operacoes.indexOf(QStringLiteral("CNC"))).filter(QRegularExpression(QStringLiteral("^(?!ATV)"))),
              (QStringList{QStringLiteral("CNC"), imprime ? QStringLiteral("CNF") : QStringLiteral("NCN")}))
        << operacoes.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(impressos, (QList<QStringList>{{QStringLiteral("COMPROVANTE TEF SIMULADO"), QStringLiteral("VIA CLIENTE")}}));
    EXPECT_EQ(QFileInfo::exists(registro), !imprime);
    EXPECT_TRUE(QDir(pastaTEF).entryList({QStringLiteral("COMPROVANTE.*")}, QDir::Files).isEmpty());
    EXPECT_EQ(script.script.Texts().join(QLatin1Char('|')).contains(QStringLiteral("DIAL 1 (150,00)")), !imprime)
        << script.script.Texts().join(QLatin1Char('|')).toStdString();
  }
  for (const char* v : {"DirReqVisa", "DirRespVisa", "Simulador"}) os::SettingsStore::DeleteValue(tef::kSecao, QLatin1String(v));
  gerenciador.Limpa();

  // The module prints such a receipt as a management report once no coupon
  // is open.
  class CartaoCancela : public CartaoRoteiro {
   public:
    using CartaoRoteiro::CartaoRoteiro;
    void Desfaz() override {
      if (ImprimeComprovanteCancelamento)
        impresso = ImprimeComprovanteCancelamento({QStringLiteral("CANCELAMENTO DIAL 1"), QStringLiteral("VIA CLIENTE")});
    }
    bool impresso = false;
  };
  TdmEcfVexPDV& ecf = Ecf();
  auto* cancela = new CartaoCancela(ecf.PastaTEF);
  ecf.Cartao.reset(cancela);
  ecf.TipoTEF = 1;
  Simulador().Impressao.clear();
  ecf.FinalizaPendencias();
  EXPECT_TRUE(cancela->impresso) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  QStringList impresso;
  for (const QString& l : Simulador().Impressao) impresso << l.trimmed();
  EXPECT_TRUE(impresso.contains(QStringLiteral("CANCELAMENTO DIAL 1"))) << impresso.join(QLatin1Char('\n')).toStdString();
}

// The printer stops while the balance is bled: the register is closed in
// the database with the bleed left to issue, and the closing reports it.
TEST_P(VendaVarejo, ImpressoraParaNaSangriaDoFechamento) {
  TdmEcfVexPDV& ecf = Ecf();
  AbreCaixaDoDia();
  Exec(QStringLiteral("UPDATE TGFCAI SET CONFERIDO = 'S' WHERE NUCAIXA = 8"));
  // The bleed's call finds the printer silent, and the operator gives up.
  Simulador().Programa(QStringLiteral("Sangria"), -6);
  script.script.Push(ui::mrNo);
  dm->CaixaAberto = 8;
  TFechaCaixa fecha(*dm);
  const QString erro = MensagemDe([&] { fecha.Fecha(&ecf); });
  EXPECT_TRUE(erro.startsWith(QStringLiteral("O caixa 8 foi fechado, mas a sangria de 160,00 não foi emitida na impressora "
                                             "fiscal: emita-a antes da redução Z.")))
      << erro.toStdString();
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SANGRIAPENDENTE FROM TGFCAI WHERE NUCAIXA = 8")).toDouble(), 160);
  EXPECT_FALSE(Valor(QStringLiteral("SELECT DTFECHAMENTO FROM TGFCAI WHERE NUCAIXA = 8")).isNull());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMBC WHERE HISTORICO = 'Sangria'")).toInt(), 2);
}

// The coupon's note is confirmed without the engine's checks before
// confirming, and the engine has them back afterwards.
TEST_P(VendaVarejo, CupomConfirmaSemAsVerificacoesDoMotor) {
  TdmEcfVexPDV& ecf = Ecf();
  ecf.Cartao.reset(new CartaoRoteiro(ecf.PastaTEF));
  QList<bool> verificaDurante;
  Motor().AoConfirmar = [&](qint64) { verificaDurante << Motor().VerificaAntes; };
  ASSERT_NO_THROW(ecf.ImprimeCupomNota(700)) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  Motor().AoConfirmar = nullptr;
  EXPECT_EQ(verificaDurante, QList<bool>{false});
  EXPECT_TRUE(Motor().VerificaAntes);
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 700")).toString(), QStringLiteral("L"));
}

// A price with three places goes to the printer with them, the line cut to
// cents as the printer cuts it, and the header's discount less its
// accessory values closes the coupon as its adjustment: the printer's total
// is what the titles pay. A header that does not add up to the titles is
// refused before the printer is addressed.
TEST_P(VendaVarejo, PrecoComTresCasasEAjusteDoCabecalho) {
  TdmEcfVexPDV& ecf = Ecf();
  // A printer with detail-tape memory cuts its lines, and the station's
  // coupon notes then cut their item totals as it does: 1 x 9.999 is 9.99
  // on the note as on paper.
  ASSERT_TRUE(ecf.Trunca);
  EXPECT_TRUE(dm->ChavesDV.TruncaTotalItem);
  EXPECT_DOUBLE_EQ(est->CalculaValorTotal(true, 1, 9.999), 9.99);
  Simulador().Trunca = true;
  ecf.Cartao.reset(new CartaoRoteiro(ecf.PastaTEF));
  // 3 x 83.333 = 249.999, cut to 249.99; discount 6.00, interest 1.01.
  Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 3, VLRUNIT = 83.333, VLRTOT = 249.99 WHERE NUNOTA = 700"));
  Exec(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 145, VLRCHEQUE = 145 WHERE NUFIN = 9001"));
  // A discount of 5.00 leaves 244.99 against titles of 245.00: refused,
  // and nothing reaches the printer.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRDESCTOT = 5, VLRJURO = 0, VLRNOTA = 245 WHERE NUNOTA = 700"));
  const int cooAntes = Simulador().COO;
  Simulador().Chamadas.clear();
  EXPECT_EQ(MensagemDe([&] { ecf.ImprimeCupomNota(700); }),
            QStringLiteral("O total do cupom (244,99) difere do financeiro da nota (245,00)."));
  EXPECT_EQ(Simulador().COO, cooAntes);
  EXPECT_TRUE(Simulador().NomesChamados().filter(QStringLiteral("AbreCupom")).isEmpty());

  // Discount 6.00 less interest 1.01: a discount of 4.99 on the coupon.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRDESCTOT = 6, VLRJURO = 1.01 WHERE NUNOTA = 700"));
  Simulador().Impressao.clear();
  ASSERT_EQ(MensagemDe([&] { ecf.ImprimeCupomNota(700); }), QString())
      << script.script.Texts().join(QLatin1Char('|')).toStdString();
  QStringList item, inicia;
  for (const auto& c : Simulador().Chamadas) {
    if (c.funcao.endsWith(QLatin1String("VendeItemDepartamento"))) item = c.textos;
    if (c.funcao.contains(QLatin1String("IniciaFechamentoCupom"))) inicia = c.textos;
  }
  ASSERT_EQ(item.size(), 9);
  EXPECT_EQ(item[3], QStringLiteral("83333"));
  EXPECT_EQ(item[4], QStringLiteral("3000"));
  ASSERT_GE(inicia.size(), 3);
  EXPECT_EQ(inicia.mid(0, 3), (QStringList{QStringLiteral("D"), QStringLiteral("$"), QStringLiteral("4,99")}));
  EXPECT_TRUE(Simulador().Impressao.contains(QStringLiteral("TOTAL R$ 245.00")))
      << Simulador().Impressao.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 700")).toString(), QStringLiteral("L"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = 700")).toDouble(), 245.0);
}

// "Ponto de Venda" > "Cupom Fiscal da Nota": the note of the central's
// header is offered, the checks of the note come first, a station without
// its point-of-sale module is refused, and the coupon is printed through it.
TEST_P(VendaVarejo, CupomFiscalDaNotaPelaJanela) {
  TOP(101, QStringLiteral("V"), {{"CUPOMFISCAL", "N"}});
  Nota(701, 101, QStringLiteral("V"), {{"CODPARC", 5}, {"VLRNOTA", 10.0}});
  const struct {
    qint64 nota;
    const char* mensagem;
  } recusas[] = {{0, "Informe o número único da nota."},
                 {999, "Nota não encontrada."},
                 {701, "A TOP da nota não é de cupom fiscal."}};
  for (const auto& r : recusas)
    EXPECT_EQ(MensagemDe([&] { TfrmCupomNota::ValidaNotaCupom(*dm, r.nota); }), QString::fromUtf8(r.mensagem)) << r.nota;

  servicos::NotaAtualCentral() = [] { return qint64(700); };
  TfrmCupomNota janela;
  servicos::NotaAtualCentral() = nullptr;
  EXPECT_EQ(janela.windowTitle(), QStringLiteral("Cupom Fiscal da Nota"));
  // The station of the simulated printer is a point of sale at login.
  EXPECT_TRUE(servicos::EstacaoUsaEcf());
  EXPECT_EQ(janela.edtNuNota->text(), QStringLiteral("700"));
  EXPECT_EQ(janela.lblNota->text(), QStringLiteral("MARIA DA SILVA - Valor: 250,00"));
  janela.resize(480, 160);
  dvtest::Foto(janela, "pdv_cupom_fiscal_da_nota.png");

  // A station that does not use the fiscal printer prints no coupon.
  dm->UsaECF = false;
  dm->MostraErroECF = true;
  EXPECT_EQ(MensagemDe([&] { janela.btnOKClick(); }), QStringLiteral("Cupom Fiscal só pode ser impresso pelo Vendilo."));
  dm->UsaECF = true;

  TdmEcfVexPDV& ecf = Ecf();
  ecf.Cartao.reset(new CartaoRoteiro(ecf.PastaTEF));
  ASSERT_EQ(MensagemDe([&] { janela.btnOKClick(); }), QString()) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  const int coo = Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 700")).toInt();
  EXPECT_GT(coo, 0);
  EXPECT_EQ(script.script.Texts().last(), QStringLiteral("Cupom fiscal %1 impresso.").arg(coo));
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 700")).toString(), QStringLiteral("L"));
  EXPECT_TRUE(janela.edtNuNota->text().isEmpty());
  // Printed once: the confirmed note is refused.
  janela.edtNuNota->setText(QStringLiteral("700"));
  EXPECT_EQ(MensagemDe([&] { janela.btnOKClick(); }),
            QStringLiteral("Nota já confirmada: o cupom fiscal desta nota já foi impresso."));
}

// A whole day on the simulated printer: two coupons (one with a price of
// three places, an exempt item and a header discount, paid partly by card;
// one at another rate), the Z reduction captured from the records the
// printer writes of that day. Worked out by hand: coupon 700 is 250.00 at
// 18 % and 9.99 exempt (1 x 9.999 cut), less 4.99 spread by rate (0.19 on
// the exempt share, 4.80 on the rest): 245.20 and 9.80; coupon 702 is 30.00
// at 7 %. The Z's totalisers add up to the day's titles, 285.00.
TEST_P(VendaVarejo, DiaInteiroNaImpressoraSimulada) {
  Simulador().Aliquotas = {QStringLiteral("T1800"), QStringLiteral("T0700")};
  Simulador().Trunca = true;
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'GRAVARDADOSRZ'"));
  Produto(2, {{"DESCRPROD", "SAL 1KG"}, {"CODVOL", "UN"}});
  Produto(3, {{"DESCRPROD", "FEIJAO 1KG"}, {"CODVOL", "UN"}});
  Item(700, 2, 2, 1, 9.999, {{"CODVOL", "UN"}, {"ALIQICMS", 0.0}, {"VLRTOT", 9.99}, {"CODTRIB", 40}});
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRDESCTOT = 4.99, VLRNOTA = 255 WHERE NUNOTA = 700"));
  Exec(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 155, VLRCHEQUE = 155 WHERE NUFIN = 9001"));
  Nota(702, 100, QStringLiteral("V"), {{"CODPARC", 5}, {"CODVEND", 7}, {"VLRNOTA", 30.0}, {"SERIENOTA", "CF"}});
  Item(702, 1, 3, 3, 10, {{"CODVOL", "UN"}, {"ALIQICMS", 7.0}});
  Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, CODPARC, CODTIPTIT, RECDESP, DESDOBRAMENTO, DTNEG, DTVENC, "
                      "VLRDESDOB, VLRCHEQUE, VLRVENDOR, DHMOV) VALUES (9003, 702, 1, 5, 1, 1, '1', '2026-12-01', "
                      "'2026-12-01', 30, 30, 0, '2026-12-01 10:00:00')"));
  TdmEcfVexPDV& ecf = Ecf();
  ecf.Cartao.reset(new CartaoRoteiro(ecf.PastaTEF));
  for (qint64 nota : {700, 702})
    ASSERT_EQ(MensagemDe([&] { ecf.ImprimeCupomNota(nota); }), QString())
        << nota << script.script.Texts().join(QLatin1Char('|')).toStdString();
  script.script.Push(ui::mrOk);
  ecf.ReducaoZ();

  EXPECT_EQ(TotalizadoresZ(), (QStringList{QStringLiteral("01T1800=24520"), QStringLiteral("02T0700=3000"),
                                        QStringLiteral("DT=499"), QStringLiteral("I1=980")}))
      << script.script.Texts().join(QLatin1Char('|')).toStdString();
  const double porAliquota = Valor(QStringLiteral("SELECT SUM(VLRACUM) FROM TGFIEC WHERE TRIBUTACAO <> 'DT'")).toDouble();
  EXPECT_NEAR(porAliquota, Valor(QStringLiteral("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA IN (700, 702)")).toDouble(),
              0.001);
  EXPECT_NEAR(porAliquota, 285.0, 0.001);
  // The day's gross sale between the grand totals, and its counters.
  EXPECT_NEAR(Valor(QStringLiteral("SELECT TOTFIM - TOTINI FROM TGFECF")).toDouble(), 289.99, 0.001);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONTZ FROM TGFECF")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONTFIM FROM TGFECF")).toInt(), Simulador().COO);
}

// A day at the counter from the main window, on a database where the point
// of sale never ran: its first start makes the signing key under the
// passphrase typed in its window, the register is opened from the menu, two
// coupons are printed from "Cupom Fiscal da Nota" (three items, one with a
// price of three places, and a header discount, paid in cash; one paid by
// card on the simulated card manager) and "Fechamento de Caixa" closes the
// register with the Z reduction, captured, its movement file written and
// signed; then the day's fiscal books and the digital fiscal book's
// printer registers. Worked out by hand (the printer cuts its lines): coupon 700 is
// 2 x 125.00 at 18 %, 1 x 9.999 = 9.99 exempt and 3 x 10.00 at 7 %: 289.99
// less 4.99, which is 1.72 % (cut) of it: by ascending rate value the exempt
// 9.99 takes 0.17, 7 % 0.51 (0.516 cut), 18 % 4.30 and the last, 18 %, the
// cent left, 4.31; so 9.82, 29.49 and 245.69 = 285.00. The confirmation puts
// the same shares on the items. Coupon 702 is 4 x 12.50 = 50.00 at 18 %.
// The Z: 295.69 at 18 %, 29.49 at 7 %, 9.82 exempt and 4.99 of discounts;
// its rates add up to the day's titles, 335.00.
TEST_P(VendaVarejo, DiaNoCaixaPeloMenuNumBancoNovo) {
  Exec(QStringLiteral("DELETE FROM TGFPAF"));
  QFile::remove(pasta.filePath(QStringLiteral("paf-chave.txt")));
  // The printer's record as the shop loads it: a fiscal coupon printer (2D).
  Exec(QStringLiteral("UPDATE TGFMAQ SET MODDOC = '2D' WHERE CODMAQ = 1"));
  // The station's simulated card manager on the file exchange.
  const QString req = pasta.filePath(QStringLiteral("visa/req")), resp = pasta.filePath(QStringLiteral("visa/resp"));
  QDir().mkpath(req);
  QDir().mkpath(resp);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("DirReqVisa"), req);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("DirRespVisa"), resp);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("Simulador"), QStringLiteral("S"));
  const auto limpaTef = qScopeGuard([] {
    for (const char* v : {"DirReqVisa", "DirRespVisa", "Simulador"})
      os::SettingsStore::DeleteValue(tef::kSecao, QLatin1String(v));
    dispositivos::TGerenciadorTEFSimulado::Padrao().Limpa();
    TdmEcfVexPDV::PedeSenhaChave() = {};
  });
  auto& gerenciador = dispositivos::TGerenciadorTEFSimulado::Padrao();
  gerenciador.Limpa();
  dispositivos::TGerenciadorTEFSimulado::Roteiro roteiro;
  roteiro.parcelas = 1;
  roteiro.nsu = QStringLiteral("445566778899");
  gerenciador.Roteiros = {roteiro};
  Exec(QStringLiteral("UPDATE TGFTIT SET FISCAL = 'DIAL' WHERE CODTIPTIT = 2"));
  Simulador().Aliquotas = {QStringLiteral("T1800"), QStringLiteral("T0700")};
  Simulador().Trunca = true;
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE IN ('GRAVARDADOSRZ', 'ABRIRCAIXARETAG') AND CODUSU = 0"));

  // The day's two notes, typed in the central before they are printed.
  const QString hoje = QDate::currentDate().toString(Qt::ISODate);
  Produto(2, {{"DESCRPROD", "SAL 1KG"}, {"CODVOL", "UN"}});
  Produto(3, {{"DESCRPROD", "FEIJAO 1KG"}, {"CODVOL", "UN"}});
  Item(700, 2, 2, 1, 9.999, {{"CODVOL", "UN"}, {"ALIQICMS", 0.0}, {"VLRTOT", 9.99}, {"CODTRIB", 40}});
  Item(700, 3, 3, 3, 10, {{"CODVOL", "UN"}, {"ALIQICMS", 7.0}});
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRDESCTOT = 4.99, VLRNOTA = 285, DTNEG = '%1' WHERE NUNOTA = 700").arg(hoje));
  Exec(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = 9002"));
  Exec(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 285, VLRCHEQUE = 285 WHERE NUFIN = 9001"));
  Nota(702, 100, QStringLiteral("V"), {{"CODPARC", 5}, {"CODVEND", 7}, {"VLRNOTA", 50.0}, {"SERIENOTA", "CF"}});
  Exec(QStringLiteral("UPDATE TGFCAB SET DTNEG = '%1' WHERE NUNOTA = 702").arg(hoje));
  Item(702, 1, 1, 4, 12.5, {{"CODVOL", "UN"}, {"ALIQICMS", 18.0}});
  Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, CODPARC, CODTIPTIT, RECDESP, DESDOBRAMENTO, DTNEG, DTVENC, "
                      "VLRDESDOB, VLRCHEQUE, VLRVENDOR, DHMOV) VALUES (9003, 702, 1, 5, 3, 1, '1', '%1', '%1', 50, 0, 0, "
                      "'%1 10:00:00')")
           .arg(hoje));
  // The developer's data file the installation puts in the point of
  // sale's folder, scrambled with the installation's numbers.
  QStringList desenvolvedora;
  for (const char* t : {"33444555000166", "987654", "4321", "DESENVOLVEDORA DE TESTE LTDA", "DATAVARRO PDV", "1.0",
                        "0123456789abcdef0123456789abcdef"})
    desenvolvedora << EmbaralhaTexto(QString::fromLatin1(t), 24719, 52845, 11719) << QStringLiteral(" ");
  os::WriteTextLines(pasta.filePath(QStringLiteral("ArqDesenvolvedora.txt")), desenvolvedora);
  // The cashier and the register's account.
  Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CAIXA) VALUES (4, 'CAIXA1', 'x', 'S')"));
  Exec(QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, DESCRICAO, CLASSE, CODOPEREXCL) VALUES "
                      "(2, 1, 'CAIXA PDV', 'Z', 0)"));
  dm->CodUsuLogado = 4;

  // The main window of the cashier with the point of sale's three screens.
  TModeloMenu modelo;
  RegistraAberturaCaixa(modelo);
  RegistraFechamentoCaixa(modelo);
  pos::RegistraTelaCupomNota(modelo);
  pos::RegistraJanelaChaveAplicativo();
  dm->ListaAcessos = {QStringLiteral("TFRMABRECAIXA=000100"), QStringLiteral("TFRMFECHACAIXA=000100"),
                      QStringLiteral("TFRMCUPOMNOTA=000100")};
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  QApplication::processEvents();
  dvtest::Foto(principal, "dia_caixa_00_menu.png");

  // 1. The first start of the point of sale asks for the new key's
  // passphrase (whichever screen starts it).
  int chaves = 0;
  auto chave = dvtest::QuandoModal<TfrmChaveAplicativo>([&](TfrmChaveAplicativo& j) {
    ++chaves;
    j.ediSenha->setText(QStringLiteral("senha do caixa 1"));
    j.ediConfirma->setText(QStringLiteral("senha do caixa 1"));
    dvtest::Foto(j, "dia_caixa_01_chave_do_aplicativo.png");
    j.btnOKClick();
  });

  // The opening shows the new register's data.
  int informacoes = 0;
  auto informaCaixa = dvtest::QuandoModal<TfrmMostrarCaixa>([&](TfrmMostrarCaixa& j) {
    ++informacoes;
    dvtest::Foto(j, "dia_caixa_02_informacoes_do_caixa.png");
    j.btnOK->click();
  });
  // 2. The cash opening.
  auto* abre = qobject_cast<TfrmAbreCaixa*>(dvtest::AbreDoMenu(principal, QStringLiteral("TfrmAbreCaixa")));
  ASSERT_NE(abre, nullptr);
  abre->pesConta->SetText(QStringLiteral("2"));
  QApplication::processEvents();
  dvtest::Foto(principal, "dia_caixa_02_abertura.png");
  ASSERT_EQ(MensagemDe([&] { abre->btnOKClick(); }), QString()) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  ASSERT_GT(dm->CaixaAberto, 0);
  const int caixa = dm->CaixaAberto;
  EXPECT_EQ(informacoes, 1);
  informaCaixa.reset();
  // The register is the printer's.
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODMAQ FROM TGFCAI WHERE NUCAIXA = %1").arg(dm->CaixaAberto)).toInt(), 1);
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();

  // 3. The two coupons.
  auto* cupom = qobject_cast<TfrmCupomNota*>(dvtest::AbreDoMenu(principal, QStringLiteral("TfrmCupomNota")));
  ASSERT_NE(cupom, nullptr);
  QList<int> coos;
  for (qint64 nota : {700, 702}) {
    cupom->edtNuNota->setText(QString::number(nota));
    cupom->MostraNota();
    QApplication::processEvents();
    dvtest::Foto(principal, qPrintable(QStringLiteral("dia_caixa_03_cupom_%1.png").arg(nota)));
    ASSERT_EQ(MensagemDe([&] { cupom->btnOKClick(); }), QString())
        << nota << script.script.Texts().join(QLatin1Char('|')).toStdString();
    coos << Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(nota)).toInt();
    EXPECT_EQ(script.script.Texts().last(), QStringLiteral("Cupom fiscal %1 impresso.").arg(coos.last()));
  }
  EXPECT_EQ(chaves, 1);
  chave.reset();
  EXPECT_EQ(os::ReadTextLines(pasta.filePath(QStringLiteral("paf-chave.txt"))), QStringList{QStringLiteral("senha do caixa 1")});
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA IN (700, 702) AND STATUSNOTA = 'L'")).toInt(), 2);
  // The card title carries the manager's transaction.
  EXPECT_EQ(Valor(QStringLiteral("SELECT NRODOCTEF FROM TGFFIN WHERE NUNOTA = 702 AND CODTIPTIT = 2")).toString(),
            QStringLiteral("4455667788"));
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();

  // 4. The closing, with the Z reduction.
  auto* fecha = qobject_cast<TfrmFechaCaixa*>(dvtest::AbreDoMenu(principal, QStringLiteral("TfrmFechaCaixa")));
  ASSERT_NE(fecha, nullptr);
  QApplication::processEvents();
  dvtest::Foto(principal, "dia_caixa_04_fechamento.png");
  script.script.Push(ui::IDYES);
  fecha->btnOKClick();
  QApplication::processEvents();
  ASSERT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFECF")).toInt(), 1)
      << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(Valor(QStringLiteral("SELECT DTFECHAMENTO FROM TGFCAI WHERE NUCAIXA = %1").arg(caixa)).isNull());

  // The Z per rate is the coupons per rate; its rates are the day's titles.
  EXPECT_EQ(TotalizadoresZ(), (QStringList{QStringLiteral("01T1800=29569"), QStringLiteral("02T0700=2949"),
                                        QStringLiteral("DT=499"), QStringLiteral("I1=982")}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT CAST(ROUND(SUM(VLRDESDOB) * 100) AS INTEGER) FROM TGFFIN WHERE NUNOTA IN (700, 702)"))
                .toInt(),
            33500);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CAST(ROUND((TOTFIM - TOTINI) * 100) AS INTEGER) FROM TGFECF")).toInt(), 33999);

  // The day's movement file: the reduction, its totalisers and the two
  // coupons as the printer closed them; then the signature line.
  const QString arquivo = pasta.filePath(paf::NomeArquivoMovimento(
      QString(), EstacaoPdv::kSerie, Valor(QStringLiteral("SELECT DTMOV FROM TGFECF")).toDate()));
  ASSERT_TRUE(QFileInfo::exists(arquivo)) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  const QStringList linhas = os::ReadTextLines(arquivo);
  ASSERT_FALSE(linhas.isEmpty());
  EXPECT_TRUE(linhas.last().startsWith(QStringLiteral("EAD")));
  // R03 (the Z's totalisers), R04 (each coupon: COO, subtotal, discount,
  // total) and R05 (each item: its totaliser and net value). The
  // confirmation moved coupon 700's header discount onto its items, so its
  // R04 has none and its items carry it.
  QMap<QString, qint64> r03, r05;
  QStringList r04;
  for (const QString& l : linhas) {
    if (l.startsWith(QLatin1String("R03"))) r03[l.mid(52, 7).trimmed()] += l.mid(59, 13).toLongLong();
    if (l.startsWith(QLatin1String("R04")))
      r04 << l.mid(52, 6) + QLatin1Char(' ') + l.mid(66, 14) + QLatin1Char(' ') + l.mid(80, 13) + QLatin1Char(' ') +
                 l.mid(108, 14);
    if (l.startsWith(QLatin1String("R05"))) r05[l.mid(223, 7).trimmed()] += l.mid(209, 14).toLongLong();
  }
  EXPECT_EQ(r03, (QMap<QString, qint64>{{QStringLiteral("01T1800"), 29569}, {QStringLiteral("02T0700"), 2949},
                                        {QStringLiteral("DT"), 499}, {QStringLiteral("I1"), 982}}));
  EXPECT_EQ(r04.join(QLatin1Char('|')).toStdString(),
            QStringLiteral("%1 00000000028500 0000000000000 00000000028500|%2 00000000005000 0000000000000 00000000005000")
                .arg(coos[0], 6, 10, QLatin1Char('0'))
                .arg(coos[1], 6, 10, QLatin1Char('0'))
                .toStdString());
  // The items per totaliser are the Z per rate, to the cent.
  r03.remove(QStringLiteral("DT"));
  EXPECT_EQ(r05, r03);

  // The day in the digital fiscal book: the fiscal books take the Z, and
  // block C's printer registers agree with the Z and with the coupons, to
  // the cent: each C420 is its totaliser; the reduction's gross (C405) is
  // the grand total's growth, the sales and the discount; the coupons
  // (C460) and the summary by tax situation (C490) add up to the sales, and
  // the summary's rates are the Z's rates.
  const QDate dia = Valor(QStringLiteral("SELECT DTMOV FROM TGFECF")).toDate();
  Exec(QStringLiteral("INSERT INTO TGFCFO (CODCFO, DESCRCFO) VALUES (5102, 'VENDA DE MERCADORIA')"));
  {
    livros::TDmGeracao geracao(*dm);
    livros::TArgsGeracao a;
    a.Empresa = 1;
    a.Inicio = a.Fim = os::FromQDate(dia);
    geracao.GeraReducaoZ(a, {});
  }
  efd::ConfiguracaoEFD configuracao;
  configuracao.Configura({"C400", "C405", "C420", "C460", "C470", "C490"});
  efd::EscritorEFD escritor(configuracao, 5);
  efd::DocumentosEFD(*dm, dm->dba, escritor, 1, dia, dia, QStringLiteral(" TODAS"), {}).GeraBloco(QStringLiteral("C"));
  auto centavos = [](const QString& v) { return QString(v).remove(QLatin1Char(',')).toLongLong(); };
  QMap<QString, qint64> c420, c490;
  qint64 c405 = -1, c460 = 0;
  for (const QString& l : escritor.Linhas()) {
    const QStringList f = l.split(QLatin1Char('|'));
    if (f.value(1) == QLatin1String("C420")) c420[f.value(2)] += centavos(f.value(3));
    if (f.value(1) == QLatin1String("C405")) c405 = centavos(f.value(7));
    if (f.value(1) == QLatin1String("C460")) c460 += centavos(f.value(6));
    if (f.value(1) == QLatin1String("C490")) c490[f.value(4)] += centavos(f.value(5));
  }
  EXPECT_EQ(c420, (QMap<QString, qint64>{{QStringLiteral("01T1800"), 29569}, {QStringLiteral("02T0700"), 2949},
                                         {QStringLiteral("DT"), 499}, {QStringLiteral("I1"), 982}}))
      << escritor.Linhas().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(c405, 33999);
  EXPECT_EQ(c460, 33500);
  EXPECT_EQ(c490, (QMap<QString, qint64>{{QStringLiteral("0"), 982}, {QStringLiteral("18"), 29569},
                                         {QStringLiteral("7"), 2949}}))
      << escritor.Linhas().join(QLatin1Char('\n')).toStdString();
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
  for (const char* c : {"TfrmAbreCaixa", "TfrmFechaCaixa", "TfrmCupomNota"}) ui::RemoveClasse(QString::fromLatin1(c));
}

// Each line goes to the printer under the totaliser the fiscal files give
// it: by its CODTRIB when it has no rate, or when its code fixes the kind
// even with a rate (substitution); so the Z holds them apart.
TEST_P(VendaVarejo, TributacaoDosItensComoNosArquivosFiscais) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'GRAVARDADOSRZ'"));
  const struct {
    int produto;
    double aliquota;
    int codTrib;
  } linhas[] = {{2, 0, 60}, {3, 18, 60}, {4, 0, 41}, {5, 0, 40}};
  int sequencia = 2;
  for (const auto& l : linhas) {
    Produto(l.produto, {{"DESCRPROD", "PRODUTO"}, {"CODVOL", "UN"}});
    Item(700, sequencia++, l.produto, 1, 10, {{"CODVOL", "UN"}, {"ALIQICMS", l.aliquota}, {"CODTRIB", l.codTrib}});
  }
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 290 WHERE NUNOTA = 700"));
  Exec(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 190, VLRCHEQUE = 190 WHERE NUFIN = 9001"));
  TdmEcfVexPDV& ecf = Ecf();
  const QStringList tributos = TributosDoCupom();
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(tributos, (QStringList{QStringLiteral("01"), QStringLiteral("FF"), QStringLiteral("FF"), QStringLiteral("NN"),
                                   QStringLiteral("II")}));
  script.script.Push(ui::mrOk);
  ecf.ReducaoZ();
  EXPECT_EQ(TotalizadoresZ(), (QStringList{QStringLiteral("01T1800=25000"), QStringLiteral("F1=2000"),
                                        QStringLiteral("I1=1000"), QStringLiteral("N1=1000")}))
      << script.script.Texts().join(QLatin1Char('|')).toStdString();
}

// A service (USOPROD "S") goes to the printer as a service: under the
// printer's ISS rate by its ALIQISS, exempt ("SI") by CODTRIBISS 6 without a
// rate; the coupon closes with the titles and the Z keeps the services
// apart from the products' ICMS totaliser.
TEST_P(VendaVarejo, ServicosNoTotalizadorDoIss) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'GRAVARDADOSRZ'"));
  Simulador().Aliquotas = {QStringLiteral("T1800"), QStringLiteral("S0500")};
  Produto(2, {{"DESCRPROD", "INSTALACAO"}, {"CODVOL", "UN"}, {"USOPROD", "S"}});
  Produto(3, {{"DESCRPROD", "ENTREGA"}, {"CODVOL", "UN"}, {"USOPROD", "S"}});
  Item(700, 2, 2, 1, 40, {{"CODVOL", "UN"}, {"USOPROD", "S"}, {"ALIQISS", 5.0}, {"CODTRIBISS", 0}});
  Item(700, 3, 3, 1, 10, {{"CODVOL", "UN"}, {"USOPROD", "S"}, {"ALIQISS", 0.0}, {"CODTRIBISS", 6}});
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 300 WHERE NUNOTA = 700"));
  Exec(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 200, VLRCHEQUE = 200 WHERE NUFIN = 9001"));
  TdmEcfVexPDV& ecf = Ecf();
  const QStringList tributos = TributosDoCupom();
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(tributos, (QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("SI")}));
  const auto cupom = Simulador().UltimoCupomTotalizadores;
  EXPECT_EQ(cupom.value(QStringLiteral("T1800")), num::Decimal::Inteiro(250));
  EXPECT_EQ(cupom.value(QStringLiteral("S0500")), num::Decimal::Inteiro(40));
  EXPECT_EQ(cupom.value(QStringLiteral("IS")), num::Decimal::Inteiro(10));
  num::Decimal totalCupom;
  for (const num::Decimal v : cupom) totalCupom += v;
  EXPECT_EQ(totalCupom, num::Decimal::De(Valor(QStringLiteral("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = 700")).toDouble()));
  script.script.Push(ui::mrOk);
  ecf.ReducaoZ();
  EXPECT_EQ(TotalizadoresZ(), (QStringList{QStringLiteral("01S0500=4000"), QStringLiteral("01T1800=25000"),
                                        QStringLiteral("IS1=1000")}))
      << script.script.Texts().join(QLatin1Char('|')).toStdString();
}

// A printer without detail-tape memory keeps a money balance of its own:
// the closing withdraws it, waits 3 s for the printer and then closes the
// message.
TEST_P(VendaVarejo, FechamentoZeraOSaldoDaImpressora) {
  TdmEcfVexPDV& ecf = Ecf();
  AbreCaixaDoDia();
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'GERSANGSALDOCX' AND CODUSU = 0"));
  Exec(QStringLiteral("UPDATE TGFCAI SET CONFERIDO = 'S' WHERE NUCAIXA = 8"));
  ecf.Driver().Mfd = false;
  Simulador().Formas[0].valor = num::Decimal::Inteiro(80);
  Simulador().TotalSangria = num::Decimal();
  QStringList passos;
  ecf.MostraMensagem = [&](const QString& t) { passos << t; };
  ecf.FechaMensagem = [&] { passos << QStringLiteral("fecha"); };
  dm->CaixaAberto = 8;
  TFechaCaixa fecha(*dm);
  fecha.Espera = [&](int ms) { passos << QString::number(ms); };
  ASSERT_EQ(MensagemDe([&] { fecha.Fecha(&ecf); }), QString());
  EXPECT_EQ(Simulador().TotalSangria, num::Decimal::Inteiro(80));
  EXPECT_EQ(passos, (QStringList{QStringLiteral("Emitindo Sangria para zerar saldo no ECF.\r\nAguarde..."),
                                 QStringLiteral("3000"), QStringLiteral("fecha")}));
  EXPECT_FALSE(Valor(QStringLiteral("SELECT DTFECHAMENTO FROM TGFCAI WHERE NUCAIXA = 8")).isNull());
}

TEST_P(VendaVarejo, PagamentosTextosEParcelas) {
  TdmEcfVexPDV& ecf = Ecf();
  // Titles of card kind and plain kind interleaved: the plain ones first,
  // each worth its paid amount when it has one.
  Exec(QStringLiteral("UPDATE TGFFIN SET CODTIPTIT = 3 WHERE NUFIN = 9001"));
  Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, CODPARC, CODTIPTIT, RECDESP, DESDOBRAMENTO, DTNEG, DTVENC, "
                      "VLRDESDOB, VLRCHEQUE, VLRVENDOR, DHMOV) VALUES (9003, 700, 1, 5, 1, 1, '3', '2026-12-01', "
                      "'2026-12-01', 20, 50, 0, '2026-12-01 10:00:00')"));
  TEcfPagamentos p = ecf.PagamentosNota(700);
  ASSERT_EQ(p.Quantidade(), 3);
  EXPECT_EQ(dynamic_cast<TVexPagamento&>(p.Pagamento(0)).NUFIN, 9003);
  EXPECT_EQ(p.Pagamento(0).Valor, num::Decimal::Inteiro(50));
  EXPECT_EQ(p.Pagamento(0).Sequencia, 1);
  EXPECT_EQ(dynamic_cast<TVexPagamento&>(p.Pagamento(1)).NUFIN, 9001);
  EXPECT_EQ(p.Pagamento(1).Valor, num::Decimal::Inteiro(150));
  EXPECT_EQ(dynamic_cast<TVexPagamento&>(p.Pagamento(2)).NUFIN, 9002);
  EXPECT_EQ(p.Pagamento(2).Valor, num::Decimal::Inteiro(100));
  EXPECT_EQ(p.Pagamento(2).Sequencia, 3);

  // CODOBSCUPOM 0: the digest line alone; the standard message of 100
  // characters on a text of 6 lines adds two pieces of 48 and drops the rest.
  ecf.NuNotaAtual = 700;
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 0 WHERE CHAVE = 'CODOBSCUPOM'"));
  ecf.CodObsCupom = 0;
  EXPECT_EQ(ecf.TextosCupom().size(), 1);
  const QString mensagem = QString(48, QLatin1Char('A')) + QString(48, QLatin1Char('B')) + QStringLiteral("CCCC");
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = :T WHERE CHAVE = 'MENSPADRAOCUPOM'"), {{QStringLiteral("T"), {mensagem}}});
  Exec(QStringLiteral("UPDATE TGFCAB SET OBSERVACAO = :O WHERE NUNOTA = 700"),
       {{QStringLiteral("O"), {QStringLiteral("L1\r\nL2\r\nL3\r\nL4\r\nL5")}}});
  ecf.CodObsCupom = 8192 | 16384;
  const QStringList textos = ecf.TextosCupom();
  ASSERT_EQ(textos.size(), 8);
  EXPECT_EQ(textos.at(6), QString(48, QLatin1Char('A')));
  EXPECT_EQ(textos.at(7), QString(48, QLatin1Char('B')));

  // Instalments: a count of 0 is one; the first on the sale date is "0".
  struct Caso {
    int parcelas;
    bool noDia;
    QStringList esperado;
  };
  const QList<Caso> casos{{0, false, {QStringLiteral("1:2027-01-01:10000")}},
                          {3, true,
                           {QStringLiteral("0:2026-12-01:3333"), QStringLiteral("1:2027-01-01:3333"),
                            QStringLiteral("2:2027-02-01:3334")}}};
  for (const Caso& c : casos) {
    db::Transaction t(dm->dba);
    TVexPagamento pag;
    pag.NUFIN = 9002;
    pag.Parcelas = c.parcelas;
    pag.PrimeiraParcelaNoDia = c.noDia;
    pag.ParcelasMensais = true;
    ecf.AjustaParcela(pag);
    EXPECT_EQ(pag.Parcelas, c.parcelas == 0 ? 1 : c.parcelas);
    QStringList obtido;
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT DESDOBRAMENTO, DTVENC, VLRDESDOB FROM TGFFIN WHERE NUNOTA = 700 AND NUFIN NOT IN (9001, 9002, 9003) "
                                       "ORDER BY DTVENC")};
    q.Open();
    for (; !q.Eof(); q.Next())
      obtido << q.FieldByName(QStringLiteral("DESDOBRAMENTO")).AsString().trimmed() + QLatin1Char(':') +
                    os::ToQDate(q.FieldByName(QStringLiteral("DTVENC")).AsDateTime()).toString(Qt::ISODate) + QLatin1Char(':') +
                    QString::number(qRound(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat() * 100));
    EXPECT_EQ(obtido, c.esperado) << c.parcelas;
    t.Rollback();
  }
}

// The note's cancellation as the point of sale hands it over.
class CancelaRoteiro : public TdmCancelNota {
 public:
  using TdmCancelNota::TdmCancelNota;
  void CancelaNota(qint64 nuNota, bool) override {
    canceladas << nuNota;
    if (recusa) throw Exception(QStringLiteral("Nota em uso."));
  }
  static inline QList<qint64> canceladas;
  static inline bool recusa = false;
};

TEST_P(VendaVarejo, AberturaConsumidorEProgramaEstadual) {
  TdmEcfVexPDV& ecf = Ecf();
  EXPECT_EQ(MensagemDe([&] { ecf.AbreCupomNota(999, QString()); }), QStringLiteral("Nota não encontrada."));
  Nota(701, 100, QStringLiteral("V"), {{"CODEMP", 2}, {"CODPARC", 5}});
  EXPECT_EQ(MensagemDe([&] { ecf.AbreCupomNota(701, QString()); }),
            QStringLiteral("Impressora fiscal não pertence a essa empresa."));
  // The customer on the coupon: the partner's name and address, none for the
  // anonymous consumer, the typed document and name when typed.
  Exec(QStringLiteral("INSERT INTO TSIEND (CODEND, NOMEEND, TIPO) VALUES (3, 'DAS FLORES', 'RUA')"));
  Exec(QStringLiteral("UPDATE TGFPAR SET CODEND = 3, NUMEND = '10', CEP = '88000100' WHERE CODPARC = 5"));
  struct Caso {
    const char* cgc;
    const char* documento;
    const char* nome;
    QStringList esperado;
  };
  const QList<Caso> casos{
      {"12345678909", "", "", {QString(), QStringLiteral("MARIA DA SILVA"), QStringLiteral("RUA DAS FLORES, 10   - Cep: 88.000-100")}},
      {"99999999999", "", "", {QString(), QString(), QString()}},
      {"99999999999", "11122233396", "", {QStringLiteral("11122233396"), QString(), QString()}}};
  // The address filled to the width TAMENDCLI, then the postcode.
  ecf.TamEndCli = 20;
  for (const Caso& c : casos) {
    Exec(QStringLiteral("UPDATE TGFPAR SET CGC_CPF = '%1' WHERE CODPARC = 5").arg(QLatin1String(c.cgc)));
    ecf.DocumentoCliente = QLatin1String(c.documento);
    ecf.NomeCliente = QLatin1String(c.nome);
    ecf.AbreCupomNota(700, QString());
    QStringList argumentos;
    for (const auto& chamada : Simulador().Chamadas)
      if (chamada.funcao.endsWith(QLatin1String("AbreCupomMFD"))) {
        argumentos.clear();
        for (const QString& t : chamada.textos) argumentos << t.trimmed();
      }
    EXPECT_EQ(argumentos, c.esperado) << c.cgc << c.documento;
    EXPECT_EQ(Valor(QStringLiteral("SELECT CPFCNPJADQUIRENTE FROM TGFCAB WHERE NUNOTA = 700")).toString(),
              QLatin1String(c.documento));
    Simulador().CupomAberto = false;
  }
  ecf.DocumentoCliente.clear();
  // The state's line: Minas Gerais takes the note's value in cents.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 10.29 WHERE NUNOTA = 700"));
  ecf.NuNotaAtual = 700;
  ecf.UFEmpresa = QStringLiteral("MG");
  EXPECT_TRUE(ecf.ProgramaEstadual().endsWith(QStringLiteral(" 1029"))) << ecf.ProgramaEstadual().toStdString();
  ecf.UFEmpresa = QStringLiteral("SP");
  EXPECT_EQ(ecf.ProgramaEstadual(), QString());
}

TEST_P(VendaVarejo, DescricoesRedeSemTipoESupervisor) {
  TdmEcfVexPDV& ecf = Ecf();
  // The card payment's description: the title type's when the printer has
  // that method, else the printer's card method; cheques.
  struct Caso {
    bool chequeHomologacao;
    int tipo;
    const char* formaExtra;
    const char* esperado;
  };
  for (const Caso& c : QList<Caso>{{false, 4, "", "CHEQUE"}, {false, 3, "", "CARTAO"}, {false, 3, "CARTAO CREDITO", "CARTAO CREDITO"},
                                   {true, 3, "CARTAO CREDITO", "CARTAO"}, {true, 2, "", "CHEQUE"}}) {
    if (*c.formaExtra) Simulador().Formas.append({QLatin1String(c.formaExtra), true, {}});
    ecf.DescricaoCheque = c.chequeHomologacao;
    ecf.NuFinDescricao = 9002;
    Exec(QStringLiteral("UPDATE TGFFIN SET CODTIPTIT = 2 WHERE NUFIN = 9002"));
    EXPECT_EQ(ecf.DescricaoPagamentoTEF(c.tipo, QStringLiteral("REDECARD")), QLatin1String(c.esperado)) << c.formaExtra;
  }
  // A network no title type names: refused while no default type is set,
  // then the default type; the NSU's first ten characters as text.
  TVexPagamento p;
  p.NUFIN = 9002;
  p.TipoTEF = 3;
  ecf.UltimaDescricaoTEF = QStringLiteral("CARTAO");
  EXPECT_TRUE(MensagemDe([&] { ecf.RedeTefAlterada(p, QStringLiteral("ELO"), QStringLiteral("8"), QStringLiteral("1")); })
                  .startsWith(QStringLiteral("Não foi encontrado nenhum tipo de título configurado com a REDE TEF : ELO, "
                                             "Subtipo: Cartão de débito.")));
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 3 WHERE CHAVE = 'DV_TITTEFPADRAO'"));
  ecf.RedeTefAlterada(p, QStringLiteral("ELO"), QStringLiteral("8"), QStringLiteral("ABC98765432109"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODTIPTIT FROM TGFFIN WHERE NUFIN = 9002")).toInt(), 3);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NRODOCTEF FROM TGFFIN WHERE NUFIN = 9002")).toString(), QStringLiteral("ABC9876543"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT CARTAODESC FROM TGFFIN WHERE NUFIN = 9002")).toDouble(), 3);
  // The supervisor: the login's check, one text for a wrong password and an
  // unknown user; a cash manager answers true.
  Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CONTACESSO) VALUES (8, 'SUPERVISOR', :I, 'XY')"),
       {{QStringLiteral("I"), {DigestSenha(QStringLiteral("SUPERVISOR"), QStringLiteral("segredo"))}}});
  EXPECT_TRUE(ecf.ValidaSenha(QStringLiteral("SUPERVISOR"), QStringLiteral("segredo")));
  EXPECT_EQ(MensagemDe([&] { ecf.ValidaSenha(QStringLiteral("SUPERVISOR"), QStringLiteral("errada")); }),
            QStringLiteral("Usuário/Senha inválidos!"));
  EXPECT_EQ(MensagemDe([&] { ecf.ValidaSenha(QStringLiteral("NINGUEM"), QStringLiteral("errada")); }),
            QStringLiteral("Usuário/Senha inválidos!"));
}

// A credit sale of the negotiation types that print a receipt: one receipt
// per payment, each with its own title's due date.
TEST_P(VendaVarejo, VendaAPrazoImprimeUmComprovantePorPagamento) {
  TdmEcfVexPDV& ecf = Ecf();
  ecf.TipNegEmitComp = QStringLiteral(" 5, 3 ");
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPVENDA = 3 WHERE NUNOTA = 700"));
  Exec(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = 9002"));
  Exec(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 50, VLRCHEQUE = 0 WHERE NUFIN = 9001"));
  Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, CODPARC, CODTIPTIT, RECDESP, DESDOBRAMENTO, DTNEG, DTVENC, "
                      "VLRDESDOB, VLRCHEQUE, VLRVENDOR, DHMOV) VALUES "
                      "(9003, 700, 1, 5, 1, 1, '2', '2026-12-01', '2027-01-01', 100, 0, 0, '2026-12-01 10:00:00'), "
                      "(9004, 700, 1, 5, 1, 1, '3', '2026-12-01', '2027-02-01', 100, 0, 0, '2026-12-01 10:00:00')"));
  Simulador().Impressao.clear();
  ASSERT_NO_THROW(ecf.ImprimeCupomNota(700)) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  // The printer takes the report's lines in blocks of its width.
  const QString impresso = Simulador().Impressao.join(QString());
  const QString rotulo = QStringLiteral("Vencimento:").leftJustified(30, QLatin1Char(' '));
  qsizetype desde = 0;
  for (const char* data : {"01/12/2026", "01/01/2027", "01/02/2027"}) {
    const qsizetype i = impresso.indexOf(rotulo + QLatin1String(data), desde);
    EXPECT_GT(i, desde) << data;
    desde = i;
  }
  EXPECT_EQ(impresso.count(QStringLiteral("NÃO É DOCUMENTO FISCAL")), 3);
}

// The last coupon closed but its note not cancelled: found by its number
// also when it was sold yesterday, cancelled on the printer and through the
// note cancellation; a cancellation that fails is reported and the start
// goes on.
TEST_P(VendaVarejo, UltimoCupomNaoCanceladoECupomDeOntem) {
  TdmEcfVexPDV& ecf = Ecf();
  Exec(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = 9002"));
  Exec(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 250, VLRCHEQUE = 250 WHERE NUFIN = 9001"));
  ASSERT_NO_THROW(ecf.ImprimeCupomNota(700)) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  // Through the document printing: the started module prints; without one,
  // the refusal.
  EXPECT_EQ(MensagemDe([&] { ImprimeCupomFiscal(700, nullptr); }), QStringLiteral("Cupom Fiscal só pode ser impresso pelo Vendilo."));
  const QDate ontem = os::ToQDate(dm->DataServidor()).addDays(-1);
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'A', DTNEG = :D WHERE NUNOTA = 700"),
       {{QStringLiteral("D"), {QDateTime(ontem, QTime(0, 0)), db::FieldType::Date}}});
  EXPECT_EQ(ecf.NotaDoCupomAtual(), 700);
  RegistroDmCancelNota::Registra([] { return new CancelaRoteiro(nullptr); });
  CancelaRoteiro::canceladas.clear();
  CancelaRoteiro::recusa = true;
  script.script.shown.clear();
  ecf.VerificaUltimoCupom();
  EXPECT_EQ(CancelaRoteiro::canceladas, QList<qint64>{700});
  EXPECT_TRUE(script.script.Texts().contains(QStringLiteral("Nota em uso.")));
  EXPECT_EQ(Simulador().Impressao.last(), QStringLiteral("CUPOM FISCAL CANCELADO"));
  // Two days ago it is no longer the current coupon's note.
  Exec(QStringLiteral("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 700"),
       {{QStringLiteral("D"), {QDateTime(ontem.addDays(-1), QTime(0, 0)), db::FieldType::Date}}});
  EXPECT_EQ(ecf.NotaDoCupomAtual(), -1);
  EXPECT_EQ(MensagemDe([&] { ecf.CancelaUltimoCupom(); }), QStringLiteral("Só é permitido cancelar o último cupom fiscal."));
  RegistroDmCancelNota::Registra({});
}

// A coupon left open on the printer: nothing while the cashier went back
// to the items; else cancelled on the printer with its note, or, without a
// note of its number, cancelled alone.
TEST_P(VendaVarejo, CupomAbertoCanceladoComSuaNota) {
  TdmEcfVexPDV& ecf = Ecf();
  RegistroDmCancelNota::Registra([] { return new CancelaRoteiro(nullptr); });
  CancelaRoteiro::canceladas.clear();
  CancelaRoteiro::recusa = false;
  dm->CodUsuLogado = 4;
  ecf.AbreCupomNota(700, QString());
  ecf.VoltarNosItens = true;
  ecf.CancelaCupomAbertoBD();
  EXPECT_TRUE(Simulador().CupomAberto);
  ecf.VoltarNosItens = false;
  // The printer allows the open coupon's cancellation (its fiscal flag).
  Simulador().PodeCancelar = true;
  script.script.shown.clear();
  ecf.CancelaCupomAbertoBD();
  EXPECT_FALSE(Simulador().CupomAberto);
  EXPECT_EQ(CancelaRoteiro::canceladas, QList<qint64>{700});
  EXPECT_EQ(script.script.Texts().value(0), QStringLiteral("Foi iniciada a impressão de um cupom e não foi concluída.\r\n"
                                                           "Este cupom será fechado e cancelado em sequência."));
  EXPECT_EQ(Simulador().Impressao.last(), QStringLiteral("CUPOM FISCAL CANCELADO"));
  // A coupon whose number no note carries.
  ecf.Driver().AbreCupom(QString(), QString(), QString());
  Simulador().PodeCancelar = true;
  CancelaRoteiro::canceladas.clear();
  ecf.CancelaCupomAbertoBD();
  EXPECT_FALSE(Simulador().CupomAberto);
  EXPECT_TRUE(CancelaRoteiro::canceladas.isEmpty());
  RegistroDmCancelNota::Registra({});
}

DV_DB_TEST_SUITE(VendaVarejo);

// The coupon's payment screen over the same sale: the title rules, the
// tiles and their keys, the edit guard, and the screen a failed card opens.
class FinanceiroCupom : public VendaVarejo {
 protected:
  void SetUp() override {
    VendaVarejo::SetUp();
    Exec(QStringLiteral("UPDATE TGFTIT SET VENDILOUSA = 'S'"));
    // The screen reads the operation type's latest version.
    TOP(100, QStringLiteral("V"), {{"DHALTER", DtHr(2026, 1, 1)}, {"ATUALFIN", 1}, {"CUPOMFISCAL", "S"}});
  }
  TFinanceiroCupom Novo(qint64 nuFin) {
    TFinanceiroCupom f(*dm);
    f.DefineCabecalho(700);
    f.NuFin = nuFin;
    f.AbreTiles(0);
    return f;
  }
  QVariant Titulo(const char* coluna, qint64 nuFin) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFFIN WHERE NUFIN = %2").arg(QLatin1String(coluna)).arg(nuFin));
  }
};

TEST_P(FinanceiroCupom, RegrasDoTitulo) {
  Exec(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = 9002"));
  Exec(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 30, VLRCHEQUE = 0 WHERE NUFIN = 9001"));
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 30 WHERE NUNOTA = 700"));
  TFinanceiroCupom f = Novo(9001);
  // The tiles in description order with their keys; lower case selects
  // nothing.
  ASSERT_EQ(f.Tiles.size(), 3);
  EXPECT_EQ(f.Tiles.at(0).descricao, QStringLiteral("0 - CARTAO"));
  EXPECT_EQ(f.Tiles.at(2).descricao, QStringLiteral("2 - DINHEIRO"));
  EXPECT_EQ(f.TileDaTecla(QLatin1Char('2')), 2);
  EXPECT_EQ(f.TileDaTecla(QLatin1Char('a')), -1);
  // Cash: 50.00 given for 30.00, 20.00 of change.
  EXPECT_FALSE(f.EscolheTile(2));
  f.InformaValor(num::Decimal::Inteiro(50), true);
  EXPECT_DOUBLE_EQ(Titulo("VLRCHEQUE", 9001).toDouble(), 50);
  EXPECT_EQ(Titulo("CODUSU", 9001).toInt(), dm->CodUsuLogado);
  EXPECT_EQ(f.Troco, num::Decimal::Inteiro(20));
  EXPECT_EQ(f.TotalFinanceiro, num::Decimal::Inteiro(30));
  // Less than the title is worth is refused and nothing is paid; zero too.
  f.EscolheTile(2);
  EXPECT_EQ(MensagemDe([&] { f.InformaValor(num::Decimal::Inteiro(20), true); }),
            QStringLiteral("O valor informado (20,00) é menor que o valor do título (30,00)."));
  EXPECT_DOUBLE_EQ(Titulo("VLRCHEQUE", 9001).toDouble(), 50);
  EXPECT_EQ(MensagemDe([&] { f.InformaValor(num::Decimal(), true); }),
            QStringLiteral("Não é permitido financeiro com valor ZERO ou NEGATIVO."));
  EXPECT_EQ(MensagemDe([&] { f.InformaValor(num::Decimal(), false); }), QString());
  // Change on a card network: refused at the field and at the post alike,
  // unless the change-on-card rule allows that change.
  struct Caso {
    const char* uf;
    int valor;
    bool aceito;
  };
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'TROCOEMCARTAO'"));
  for (const Caso& c : QList<Caso>{{"SP", 45, false}, {"SC", 40, false}, {"SC", 45, true}}) {
    TdmNotas::Instancia().UFEmpresa = QLatin1String(c.uf);
    f.EscolheTile(0);
    EXPECT_EQ(MensagemDe([&] { f.InformaValor(num::Decimal::Inteiro(c.valor), true); }).isEmpty(), c.aceito) << c.uf << c.valor;
    EXPECT_EQ(MensagemDe([&] { f.PostaTitulo(9001, 3, num::Decimal::Inteiro(c.valor)); }).isEmpty(), c.aceito)
        << c.uf << c.valor;
  }
  TdmNotas::Instancia().UFEmpresa.clear();
  // Typed in the grid: a term sets the due date from the coupon's date; a
  // new value carries the paid amount; a value of zero is refused.
  Exec(QStringLiteral("UPDATE TGFFIN SET CODTIPTIT = 1, VLRCHEQUE = 30 WHERE NUFIN = 9001"));
  f.AlteraTitulo(QStringLiteral("PRAZO"), QStringLiteral("10"));
  EXPECT_EQ(os::ToQDate(os::FromQDateTime(Titulo("DTVENC", 9001).toDateTime())), QDate(2026, 12, 11));
  f.AlteraTitulo(QStringLiteral("VLRDESDOB"), QStringLiteral("80,00"));
  EXPECT_DOUBLE_EQ(Titulo("VLRDESDOB", 9001).toDouble(), 80);
  EXPECT_DOUBLE_EQ(Titulo("VLRCHEQUE", 9001).toDouble(), 80);
  EXPECT_EQ(MensagemDe([&] { f.AlteraTitulo(QStringLiteral("VLRDESDOB"), QStringLiteral("0")); }),
            QStringLiteral("Não é permitido financeiro com valor ZERO ou NEGATIVO."));
  EXPECT_DOUBLE_EQ(Titulo("VLRDESDOB", 9001).toDouble(), 80);
  // A confirmed coupon: every choice refused.
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 700"));
  for (int i = 0; i < f.Tiles.size(); ++i)
    EXPECT_EQ(MensagemDe([&] { f.EscolheTile(i); }), QStringLiteral("Cupom confirmado não pode ser alterado."));
}

TEST_P(FinanceiroCupom, TeclasGuardaDeUsuarioERecusas) {
  // Exactly 36 tiles take the keys 0-9 and A-Z; a 37th fails the opening.
  for (int i = 10; i < 43; ++i)
    Exec(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, VENDILOUSA) VALUES (%1, 'TIPO %1', 'S')").arg(i));
  TFinanceiroCupom f(*dm);
  f.DefineCabecalho(700);
  EXPECT_EQ(f.AbreTiles(0).last().chave, QStringLiteral("Z"));
  Exec(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, VENDILOUSA) VALUES (99, 'ZZ', 'S')"));
  EXPECT_EQ(MensagemDe([&] { f.AbreTiles(0); }), QStringLiteral("Excesso de tipos de títulos."));
  Exec(QStringLiteral("DELETE FROM TGFTIT WHERE CODTIPTIT >= 10"));
  // Groups of more than one marked type are tiles of their own.
  Exec(QStringLiteral("INSERT INTO TGFGTT (CODGRUPOTIPTIT, DESCRGRUPOTIPTIT) VALUES (1, 'CARTOES')"));
  Exec(QStringLiteral("UPDATE TGFTIT SET CODGRUPOTIPTIT = 1 WHERE CODTIPTIT IN (2, 3)"));
  f.AbreTiles(0);
  ASSERT_EQ(f.Tiles.size(), 2);
  EXPECT_EQ(f.Tiles.at(0).tipo, QLatin1Char('G'));
  EXPECT_TRUE(f.EscolheTile(0));
  EXPECT_EQ(f.Tiles.size(), 2);
  EXPECT_EQ(f.GrupoAtual, 1);
  // A title another user wrote, without the right to change it.
  Exec(QStringLiteral("UPDATE TGFFIN SET CODUSU = 99 WHERE NUFIN = 9001"));
  f.NuFin = 9001;
  f.AlteraOutroUsuario = false;
  EXPECT_EQ(MensagemDe([&] { f.VerificaAlteracao(); }),
            QStringLiteral("Usuário logado não tem permissão para alterar este financeiro."));
  // A note of value 0 or an operation type that keeps no finance.
  f.AlteraOutroUsuario = true;
  f.AbreTiles(0);
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 0 WHERE NUNOTA = 700"));
  EXPECT_EQ(MensagemDe([&] { f.EscolheTile(1); }), QStringLiteral("Não é possível gerar financeiro com valor da nota igual a ZERO."));
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 250 WHERE NUNOTA = 700"));
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALFIN = 0"));
  EXPECT_EQ(MensagemDe([&] { f.EscolheTile(1); }),
            QStringLiteral("Não é possível gerar financeiro com TOP que não atualiza financeiro."));
}

// A card the manager refuses: the payment screen opens for its title, the
// cashier pays it in cash, and the coupon closes with that payment.
TEST_P(FinanceiroCupom, CartaoRecusadoAbreOFinanceiroDoCupom) {
  dvtest::PastaFotosGarantida fotos;
  RegistraFinanceiroCupom();
  TdmEcfVexPDV& ecf = Ecf();
  auto* cartao = new CartaoRoteiro(ecf.PastaTEF);
  cartao->aprova = false;
  ecf.Cartao.reset(cartao);
  ecf.TipoTEF = 1;
  auto resposta = dvtest::QuandoModal<TfrmFinanceiro>([](TfrmFinanceiro& j) {
    j.resize(760, 520);
    dvtest::Foto(j, "financeiro_cupom.png");
    const int dinheiro = j.Financeiro.TileDaTecla(QLatin1Char('2'));
    j.EscolheTile(dinheiro);
    j.edtValor->setText(QStringLiteral("100,00"));
    j.SaiValor();
    j.done(ui::mrOk);
  });
  ASSERT_NO_THROW(ecf.ImprimeCupomNota(700)) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Titulo("CODTIPTIT", 9002).toInt(), 1);
  EXPECT_DOUBLE_EQ(Titulo("VLRCHEQUE", 9002).toDouble(), 100);
  EXPECT_TRUE(Simulador().Impressao.contains(QStringLiteral("Dinheiro 100.00")))
      << Simulador().Impressao.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 700")).toString(), QStringLiteral("L"));
  TdmEcfVexPDV::ExibeFinanceiro() = nullptr;
}

// The screen in the point of sale's colours, and the bank of the title
// chosen through the search button of the bank cell.
TEST_P(FinanceiroCupom, CoresEPesquisaDeBanco) {
  dvtest::PastaFotosGarantida fotos;
  ParamTexto(QStringLiteral("CORFUNDO"), QStringLiteral("Azul"));
  ParamTexto(QStringLiteral("CORFRENTE"), QStringLiteral("Branco"));
  Exec(QStringLiteral("INSERT INTO TSIBCO (CODBCO, NOMEBCO) VALUES (1, 'BANCO UM'), (341, 'BANCO TRES')"));
  TfrmFinanceiro j;
  j.DefineCabecalho(700);
  j.Prepara(9002);
  EXPECT_EQ(j.lstTiles->palette().color(QPalette::Base), QColor(0, 0, 255));
  EXPECT_EQ(j.lblTotalCupom->palette().color(QPalette::Window), QColor(0, 0, 255));
  EXPECT_EQ(j.lblTotalCupom->palette().color(QPalette::WindowText), QColor(255, 255, 255));

  const auto mostra = TListasPesquisa::MostraPesquisa;
  QStringList oferecidos;
  TListasPesquisa::MostraPesquisa = [&](TfrmPesq& p) {
    db::DataSet* l = p.Lista();
    oferecidos.clear();
    for (l->First(); !l->Eof(); l->Next()) oferecidos << l->FieldByName(QStringLiteral("CODBCO")).AsString().trimmed();
    for (l->First(); !l->Eof() && l->FieldByName(QStringLiteral("CODBCO")).AsInteger() != 341;) l->Next();
    return static_cast<int>(ui::mrOk);
  };
  QTableWidgetItem* banco = j.grdTitulos->item(0, 7);
  ASSERT_NE(banco, nullptr);
  j.grdTitulos->setCurrentItem(banco);
  j.grdTitulos->editItem(banco);
  auto* editor = j.grdTitulos->findChild<QLineEdit*>(QStringLiteral("edtBanco"));
  ASSERT_NE(editor, nullptr);
  auto* pesquisa = editor->findChild<QAction*>(QStringLiteral("actPesquisaBanco"));
  ASSERT_NE(pesquisa, nullptr);
  j.resize(760, 520);
  EXPECT_TRUE(dvtest::Foto(j, "financeiro_cupom_cores_banco.png"));
  pesquisa->trigger();
  TListasPesquisa::MostraPesquisa = mostra;
  EXPECT_EQ(oferecidos, (QStringList{QStringLiteral("341"), QStringLiteral("1")}));
  EXPECT_EQ(editor->text(), QStringLiteral("341"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(editor, &enter);
  QCoreApplication::processEvents();  // the grid takes the typed cell queued
  EXPECT_EQ(Titulo("CODBCO", 9002).toInt(), 341);
}

DV_DB_TEST_SUITE(FinanceiroCupom);

}  // namespace vendaVarejo_test
