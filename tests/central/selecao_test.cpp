// The selection hub on both engines: the list built from the filter panel
// with every typed value bound, the refusals of the pre-billing checks, the
// item grid's values, the release filter, the user's note restriction, and
// the invoicing of marked orders end to end (HubInvoiceE2E): two orders of
// one partner among 1,500 others, billed into one sale through the billing
// module, the central told with message 1038.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <cmath>

#include "platform/db/MemoryTable.h"

#include "base/componentes/CalendarioEdit.h"
#include "base/parametrosDV.h"
#include "base/servicos/frmPrepNota.h"
#include "commercial/central/frmCentral.h"
#include "commercial/central/frmFatMultiplos.h"
#include "commercial/central/frmLocaliza.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/db/Query.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/Erros.h"
#include "tests/support/Fotos.h"

namespace selecao_test {

// The preparation dialog as a person who confirms the destination TOP 20.
class PrepConfirma : public TfrmPrepNota {
 public:
  bool Prepara(TdmFaturamento& fat, const QString&, const QString&, int, bool, bool, int) override {
    fat.DefineTOPDestino(20);
    ++Vezes;
    return true;
  }
  static inline int Vezes = 0;
};

// A central that records the messages with numbers it receives.
class CentralGravada : public TfrmCentral {
 public:
  using TfrmCentral::TfrmCentral;
  bool RecebeMensagemParametros(int m, QWidget* o, qint64 w, qint64 l) override {
    Recebidas.append({m, w, l});
    return TfrmCentral::RecebeMensagemParametros(m, o, w, l);
  }
  QList<std::tuple<int, qint64, qint64>> Recebidas;
};

class SelecaoTest : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    dm->CodUsuLogado = 0;
    ParamInteiro(QStringLiteral("NRODIASNOTA"), 3650);
    delete &DmFaturamento(*dm);  // none made on an earlier test's database
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"MARCARNAOPENDENTE", "S"}});
    TOP(20, QStringLiteral("V"),
        {{"ATUALEST", "B"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"CALCICMS", "G"},
         {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"}, {"EMITENOTA", "N"}});
    Contador(QStringLiteral("VENDA"), 1, 41);
    Parceiro(5);
    Parceiro(6);
    Produto(100);
    Produto(101);
    for (int p : {100, 101})
      Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", p}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                        {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 100000.0},
                                        {"RESERVADO", 0.0}});
    RegistroPrepNota::Registra([] { return new PrepConfirma; });
    PrepConfirma::Vezes = 0;
  }
  // The shared billing module and note engine, made on this test's
  // database once its settings are written.
  void Motores() {
    Motor();
    delete &DmFaturamento(*dm);
    DmFaturamento(*dm).Espera = [](int) {};
  }
  void TearDown() override {
    delete &DmFaturamento(*dm);
    RegistroPrepNota::Registra({});
    ResumoTest::TearDown();
  }
  // A confirmed, pending, approved sales order of a partner with two items
  // (2 of product 100 at 10.00, 1 of product 101 at 20.00).
  void Pedido(qint64 n, int parceiro, const QVariant& dtNeg, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODPARC", parceiro}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 40.0},
                  {"DTNEG", dtNeg},       {"DTMOV", dtNeg},    {"NUMNOTA", n},      {"APROVADO", "S"}};
    c.insert(extra);
    Nota(n, 10, QStringLiteral("P"), c);
    Item(n, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
    Item(n, 2, 101, 1, 20, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
  }
  std::unique_ptr<TfrmSelecao> Hub(char letra = 'P') {
    CarregarParamComerciais(true);
    dm->CarregaChavesDV();
    auto h = std::make_unique<TfrmSelecao>(nullptr, QLatin1Char(letra));
    h->resize(1100, 700);
    return h;
  }
  static void Periodo(TfrmSelecao& h, TDateTime ini, TDateTime fim) {
    h.intDtNegIni->SetValue(ini);
    h.intDtNegFim->SetValue(fim);
  }
  qint64 Num(const QString& sql) { return Valor(sql).toLongLong(); }
  ui::ScriptedInteraction& Ui() { return ui_.script; }
};

TEST_P(SelecaoTest, ListaFiltradaComValoresVinculados) {
  Pedido(10, 5, Dt(2026, 12, 1));
  Pedido(11, 5, Dt(2026, 12, 2));
  Pedido(12, 6, Dt(2026, 12, 1), {{"PENDENTE", "N"}});
  auto h = Hub();
  EXPECT_EQ(h->LetraGerada, QLatin1Char('V'));
  h->btnAplicarClick();
  EXPECT_EQ(h->queSel->RecordCount(), 3);
  // Dates as bound parameters: only the lower bound when the end is unset.
  Periodo(*h, Data(2026, 12, 2), 0);
  h->btnAplicarClick();
  ASSERT_EQ(h->queSel->RecordCount(), 1);
  EXPECT_EQ(h->queSel->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 11);
  // Partner 6 from 6 up; only the pending ones ("Sim" alone).
  Periodo(*h, 0, 0);
  h->pesParceiroIni->setText(QStringLiteral("6"));
  h->btnAplicarClick();
  EXPECT_EQ(h->queSel->RecordCount(), 1);
  h->chkNaoPendentes->setChecked(false);
  Ui().shown.clear();
  h->btnAplicarClick();
  EXPECT_EQ(h->queSel->RecordCount(), 0);
  EXPECT_EQ(Ui().Last().text, QStringLiteral("Não encontramos dados que atendam sua solicitação."));
  // Refusals before the list is touched: a quote in a code, an inverted
  // interval; the list stays closed.
  const struct {
    const char *ini, *fim, *erro;
  } recusas[] = {{"5' OR '1'='1", "", "Parceiro inválido."}, {"10", "9", "Parceiro inválido."}};
  for (const auto& r : recusas) {
    SCOPED_TRACE(r.ini);
    h->pesParceiroIni->setText(QString::fromUtf8(r.ini));
    h->pesParceiroFim->setText(QString::fromUtf8(r.fim));
    EXPECT_EQ(dvtest::MensagemDe([&] { h->btnAplicarClick(); }), QString::fromUtf8(r.erro));
  }
  h->pesParceiroIni->clear();
  h->pesParceiroFim->clear();
  h->pesPedidoIni->setText(QStringLiteral("x"));
  EXPECT_EQ(dvtest::MensagemDe([&] { h->btnAplicarClick(); }), QStringLiteral("\" Número do Pedido: \" inválido."));
  Periodo(*h, Data(2026, 12, 2), Data(2026, 12, 1));
  h->pesPedidoIni->clear();
  EXPECT_EQ(dvtest::MensagemDe([&] { h->btnAplicarClick(); }), QStringLiteral("Data da Negociação inválida."));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")), 3);
}

TEST_P(SelecaoTest, OrdenacaoEPesquisa) {
  Pedido(10, 5, Dt(2026, 12, 2));
  Pedido(11, 6, Dt(2026, 12, 1));
  auto h = Hub();
  h->btnAplicarClick();
  EXPECT_EQ(h->queSel->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 11);  // DTNEG ascending
  h->griSelTitleButtonClick(QStringLiteral("DTNEG"));
  h->queSel->First();
  EXPECT_EQ(h->queSel->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 10);
  EXPECT_EQ(dvtest::MensagemDe([&] { h->griSelTitleButtonClick(QStringLiteral("LIBERACAO")); }),
            QStringLiteral("Impossível ordenar por este campo !"));
  EXPECT_EQ(dvtest::MensagemDe([&] { h->griAPTitleButtonClick(QStringLiteral("VLRLIQ")); }),
            QStringLiteral("Impossível ordenar por este campo !"));
  // The search box over a date column: a text that is no date, a miss, a hit.
  TfrmLocaliza l(h.get(), QStringLiteral("DTNEG"), h->queSel);
  EXPECT_EQ(l.Editor(), TfrmLocaliza::TEditor::Data);
  EXPECT_EQ(l.windowTitle(), QStringLiteral("Localizar \"Dt. Negociação\""));
  h->queSel->First();
  l.edtData->setText(QStringLiteral("99/99/9999"));
  EXPECT_FALSE(l.btnLocalizarClick());
  EXPECT_EQ(Ui().Last().text, QStringLiteral("Data inválida."));
  EXPECT_EQ(h->queSel->RecNo(), 1);
  l.edtData->SetValue(Data(2026, 12, 5));
  EXPECT_FALSE(l.btnLocalizarClick());
  EXPECT_EQ(Ui().Last().text, QStringLiteral("Data não localizada."));
  EXPECT_EQ(h->queSel->RecNo(), 1);
  l.edtData->SetValue(Data(2026, 12, 1));
  EXPECT_TRUE(l.btnLocalizarClick());
  EXPECT_EQ(h->queSel->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 11);
}

TEST_P(SelecaoTest, RecusasAntesDeFaturar) {
  ParamLogico(QStringLiteral("EXIGECONFENT"), "S");
  Pedido(10, 5, Dt(2026, 12, 1), {{"APROVADO", "N"}});
  Pedido(11, 5, Dt(2026, 12, 1));
  Pedido(12, 5, Dt(2026, 12, 1), {{"PENDENTE", "N"}});
  Pedido(13, 6, Dt(2026, 12, 1), {{"CODTIPOPER", 10}});
  Exec(QStringLiteral("UPDATE TGFTOP SET CODTIPOPERDESTINO = 20 WHERE CODTIPOPER = 10"));
  auto h = Hub();
  Motores();
  h->btnAplicarClick();
  ASSERT_EQ(h->queSel->RecordCount(), 4);
  auto marca = [&](std::initializer_list<qint64> notas) {
    h->mnuDesmarcarTodosClick();
    for (qint64 n : notas)
      for (int i = 0; i < h->queSel->RecordCount(); ++i)
        if (h->NuNotaDaLinha(i) == n) h->MarcaLinha(i);
  };
  // Not approved by the check; not pending (the billing module's own check).
  marca({10});
  EXPECT_EQ(dvtest::MensagemDe([&] { h->Faturar(false, false, false, 0); }),
            QStringLiteral("Pedido não aprovado por conferência."));
  h->btnAplicarClick();
  marca({12});
  EXPECT_EQ(dvtest::MensagemDe([&] { h->Faturar(false, false, false, 0); }),
            QStringLiteral("Para faturar, o pedido deve estar pendente."));
  // Different partners are shown for confirmation; giving up stops.
  h->btnAplicarClick();
  marca({11, 13});
  Ui().Push(ui::mrNo);  // "Uma nota para cada?"
  bool mostrou = false;
  h->MostraFatMultiplos = [&](TfrmFatMultiplos& d) {
    mostrou = true;
    EXPECT_EQ(d.queParcMultiplos->RecordCount(), 2);
    return false;
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { h->Faturar(false, false, false, 0); }),
            QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_TRUE(mostrou);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 0);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(SelecaoTest, DataDeFaturamentoEPadraoDeVendas) {
  ParamLogico(QStringLiteral("DATAVNDPADRAO"), "S");
  const TDateTime hoje = dm->DataServidor();
  Nota(900, 20, QStringLiteral("V"), {{"DTFATUR", QVariant(os::ToQDateTime(std::floor(hoje) + 0.5))}});
  auto h = Hub();
  QList<TDateTime> respostas{std::floor(hoje) - 3, std::floor(hoje) + 1};
  h->DialogoData = [&](TDateTime& d) {
    d = respostas.takeFirst();
    return true;
  };
  // A past date with a later invoice is refused and asked again; the date
  // accepted becomes the general row's default (bound, no text surgery).
  const TDateTime d = h->PedeDataFaturamento(QStringLiteral("btnFaturar"));
  EXPECT_EQ(d, std::floor(hoje) + 1);
  EXPECT_EQ(Ui().Texts().filter(QStringLiteral("Existe faturamento posterior a esta data!")).size(), 1);
  EXPECT_EQ(os::FromQDateTime(
                Valor(QStringLiteral("SELECT DATA FROM TSIPAR WHERE CHAVE = 'DATAVNDPADRAO' AND CODUSU = 0")).toDateTime()),
            std::floor(hoje) + 1);
  h->DialogoData = [](TDateTime&) { return false; };
  EXPECT_EQ(dvtest::MensagemDe([&] { h->PedeDataFaturamento(QStringLiteral("btnFaturar")); }),
            QStringLiteral("Cancelado pelo usuário."));
}

TEST_P(SelecaoTest, ItensValoresEEstoquePorValidacao) {
  Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 7}, {"DESCRGRUPOPROD", "CAIXAS"}, {"VALEST", "E"}});
  Produto(300, {{"CODGRUPOPROD", 7}, {"CODVOL", "UN"}});
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 300}, {"CODVOL", "CX"}, {"QUANTIDADE", 12.0},
                                    {"DIVIDEMULTIPLICA", "M"}, {"ATIVO", "S"}});
  // Companies 1 and 2 sum their stock together; company 3 apart.
  for (const auto& [emp, soma] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 3}}) {
    Exec(QStringLiteral("DELETE FROM TGFEMP WHERE CODEMP = %1").arg(emp));
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", emp}, {"EMPSOMA", soma}});
  }
  for (const auto& [emp, local, controle, qtd] : std::vector<std::tuple<int, int, const char*, double>>{
           {1, 0, " ", 10}, {1, 5, " ", 4}, {2, 0, " ", 7}, {1, 0, "L1", 3}, {3, 0, " ", 5}})
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", emp}, {"CODPROD", 300}, {"CODLOCAL", local}, {"CONTROLE", controle},
                                      {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", qtd}, {"RESERVADO", 1.0}});
  Nota(10, 10, QStringLiteral("P"), {{"CODPARC", 5}, {"DTMOV", Dt(2026, 12, 1)}});
  Item(10, 1, 300, 24, 5, {{"CODVOL", "CX"}, {"VLRDESC", 6.0}, {"CODLOCALORIG", 5}});
  auto h = Hub();
  h->btnAplicarClick();
  db::Query& g = *h->queGri;
  ASSERT_EQ(g.RecordCount(), 1);
  // 24 units negotiated in boxes of 12 show 2; net (120 - 6) / 24.
  EXPECT_DOUBLE_EQ(g.FieldByName(QStringLiteral("QTDNEGUA")).AsFloat(), 2);
  EXPECT_DOUBLE_EQ(g.FieldByName(QStringLiteral("VLRLIQ")).AsFloat(), 4.75);
  // Typing a cut of 3 boxes stores 36 units (on a row of the grid's
  // columns: the hub's own grid is read-only).
  db::MemoryTable corte;
  corte.FieldDefs = {{"CODPROD", db::FieldType::Integer, 0, false}, {"CODVOL", db::FieldType::String, 6, false},
                     {"CODVOLITE", db::FieldType::String, 6, false}, {"CONTROLE", db::FieldType::String, 10, false},
                     {"QTDCONFERIDA", db::FieldType::Float, 0, false}, {"QTDCONFERIDAUA", db::FieldType::Float, 0, false}};
  corte.Open();
  corte.Append();
  corte.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(300);
  corte.FieldByName(QStringLiteral("CODVOL")).SetAsString(QStringLiteral("UN"));
  corte.FieldByName(QStringLiteral("CODVOLITE")).SetAsString(QStringLiteral("CX"));
  h->queGriQTDCONFERIDAUASetText(corte.FieldByName(QStringLiteral("QTDCONFERIDAUA")), QStringLiteral("3"));
  EXPECT_DOUBLE_EQ(corte.FieldByName(QStringLiteral("QTDCONFERIDA")).AsFloat(), 36);
  EXPECT_EQ(dvtest::MensagemDe([&] {
              h->queGriQTDCONFERIDAUASetText(corte.FieldByName(QStringLiteral("QTDCONFERIDAUA")), QString());
            }),
            QStringLiteral("Valor não foi informado."));
  EXPECT_EQ(dvtest::MensagemDe([&] { g.Edit(); }).isEmpty(), false);
  // Available stock by the group's validation mode (stock minus reserved).
  const struct {
    const char* valest;
    const char* controle;
    double esperado;
  } casos[] = {{"E", " ", 14}, {"A", " ", 14}, {"L", " ", 11}, {"S", " ", 20}, {"G", " ", 24}, {"N", " ", 24},
               {"E", "L1", 2}, {"", " ", 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valest);
    db::MemoryTable linha;
    linha.FieldDefs = {{"CODEMP", db::FieldType::Integer, 0, false}, {"CODPROD", db::FieldType::Integer, 0, false},
                       {"CONTROLE", db::FieldType::String, 10, false}, {"CODLOCAL", db::FieldType::Integer, 0, false},
                       {"VALEST", db::FieldType::String, 1, false}};
    linha.Open();
    linha.Append();
    linha.FieldByName(QStringLiteral("CODEMP")).SetAsInteger(1);
    linha.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(300);
    linha.FieldByName(QStringLiteral("CONTROLE")).SetAsString(QString::fromLatin1(c.controle));
    linha.FieldByName(QStringLiteral("CODLOCAL")).SetAsInteger(0);
    linha.FieldByName(QStringLiteral("VALEST")).SetAsString(QString::fromLatin1(c.valest));
    linha.Post();
    EXPECT_DOUBLE_EQ(h->EstoqueDisponivel(linha), c.esperado);
  }
}

TEST_P(SelecaoTest, FiltroDeLiberacoesERestricaoDoUsuario) {
  Pedido(10, 5, Dt(2026, 12, 1));
  Pedido(11, 5, Dt(2026, 12, 1));
  Pedido(12, 6, Dt(2026, 12, 1));
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 11}, {"TABELA", "TGFCAB"}, {"EVENTO", 1}, {"SEQUENCIA", 0}});
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 12}, {"TABELA", "TGFCAB"}, {"EVENTO", 1}, {"SEQUENCIA", 0},
                                    {"REPROVADO", "S"}, {"DHLIB", DtHr(2026, 12, 1)}});
  auto h = Hub();
  for (QCheckBox* c : {h->chkLibSemPendencia, h->chkLibReprovado, h->chkLibAprovado}) c->setChecked(false);
  h->btnAplicarClick();
  ASSERT_EQ(h->queSel->RecordCount(), 1);
  EXPECT_EQ(h->queSel->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 11);
  EXPECT_EQ(h->queSel->FieldByName(QStringLiteral("LIBERACAO")).AsString(), QStringLiteral("PENDENTE"));
  for (QCheckBox* c : {h->chkLibSemPendencia, h->chkLibReprovado, h->chkLibAprovado}) c->setChecked(true);

  // The user's restriction (an administrator's line, checked at login):
  // a valid one narrows the list; one that fails its check refuses it.
  Parametro(QString::fromLatin1(dv::kRestricaoNotas), {{QStringLiteral("TEXTO"), QStringLiteral("CAB.CODPARC = 5")}});
  dm->CarregaRestricaoNotas();
  h->btnAplicarClick();
  EXPECT_EQ(h->queSel->RecordCount(), 2);
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = 'CAB.NAOEXISTE = 1' WHERE CHAVE = :C"),
       {{QStringLiteral("C"), db::BoundValue{QString::fromLatin1(dv::kRestricaoNotas)}}});
  dm->CarregaRestricaoNotas();
  EXPECT_TRUE(dm->RestricaoNotas.isEmpty());
  EXPECT_TRUE(dvtest::MensagemDe([&] { h->btnAplicarClick(); })
                  .startsWith(QStringLiteral("A restrição de notas do usuário não é válida: ")));
  EXPECT_FALSE(h->queSel->Active());
}

// Two confirmed pending orders of partner 5 among 1,500 others: the hub of
// P filtered by bound dates lists the two; marked and invoiced with No to
// "Uma nota para cada?" they become one sale through the billing module,
// both orders no longer pending, their approval reset, the central told
// with 1038 and the new NUNOTA. All 1,502 marked give a condition of two
// IN groups of 1,000 and 502.
class HubInvoiceE2E : public SelecaoTest {};

TEST_P(HubInvoiceE2E, DoisPedidosUmaVendaEMilEQuinhentosOutros) {
  ParamLogico(QStringLiteral("EXIGECONFENT"), "S");
  Exec(QStringLiteral("UPDATE TGFTOP SET CODTIPOPERDESTINO = 20 WHERE CODTIPOPER = 10"));
  Pedido(10, 5, Dt(2026, 11, 10));
  Pedido(11, 5, Dt(2026, 11, 10));
  {
    db::Transaction t(dm->dba);
    for (qint64 n = 1000; n < 2500; ++n) {
      Nota(n, 10, QStringLiteral("P"),
           {{"CODPARC", 6}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 10.0}, {"DTNEG", Dt(2026, 11, 20)},
            {"DTMOV", Dt(2026, 11, 20)}, {"NUMNOTA", n}, {"APROVADO", "S"}});
      Item(n, 1, 100, 1, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
    }
    t.Commit();
  }
  CarregarParamComerciais(true);
  Motores();
  CentralGravada central(nullptr, QLatin1Char('P'));
  ASSERT_TRUE(central.SelecionaNo(QStringLiteral("Seleção (Ctrl+F3)"), QLatin1Char('P')));
  TfrmSelecao* h = central.Selecoes.value(QLatin1Char('P'));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Tag, 1);
  h->DireitoFaturar = true;

  Periodo(*h, Data(2026, 11, 10), Data(2026, 11, 10));
  h->btnAplicarClick();
  ASSERT_EQ(h->queSel->RecordCount(), 2);
  EXPECT_TRUE(h->btnFaturar->isEnabled());
  h->MarcaLinha(0);
  h->MarcaLinha(1);
  Ui().Push(ui::mrNo);  // "Uma nota para cada?"
  h->btnFaturarClick();
  EXPECT_TRUE(Ui().Texts().contains(QStringLiteral("Uma nota para cada?")));
  EXPECT_EQ(PrepConfirma::Vezes, 1);
  ASSERT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 1);
  const qint64 venda = Num(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE TIPMOV = 'V'"));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = ") + QString::number(venda)), 4);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE PENDENTE = 'S' AND NUNOTA IN (10, 11)")), 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE APROVADO = 'N' AND NUNOTA IN (10, 11)")), 2);
  EXPECT_FALSE(dm->dba.InTransaction());
  ASSERT_FALSE(central.Recebidas.isEmpty());
  const auto [msg, codigo, nunota] = central.Recebidas.last();
  EXPECT_EQ(msg, ui::MSG_MOSTRA_NOTA_GERADA);
  EXPECT_EQ(codigo, 2);  // the sales note's entry
  EXPECT_EQ(nunota, venda);
  EXPECT_EQ(central.Resumo->Letra(), QLatin1Char('V'));
  EXPECT_EQ(central.Resumo->queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), venda);
  EXPECT_TRUE(h->Marcadas().isEmpty());

  // Every order of the list marked: the group condition holds two IN groups
  // of 1,000 and 502 bound codes (the partners differ: the confirmation is
  // asked and refused here).
  Periodo(*h, 0, 0);
  h->chkNaoPendentes->setChecked(true);
  Exec(QStringLiteral("UPDATE TGFCAB SET PENDENTE = 'S', APROVADO = 'S' WHERE NUNOTA IN (10, 11)"));
  Exec(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'S' WHERE NUNOTA IN (10, 11)"));
  h->btnAplicarClick();
  ASSERT_EQ(h->queSel->RecordCount(), 1502);
  h->mnuSelecTodosClick();
  EXPECT_EQ(h->Marcadas().size(), 1502);
  Ui().Push(ui::mrNo);
  h->MostraFatMultiplos = [](TfrmFatMultiplos&) { return false; };
  EXPECT_EQ(dvtest::MensagemDe([&] { h->Faturar(false, false, false, 0); }),
            QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(h->CondicaoGrupo.Grupos, 2);
  EXPECT_EQ(h->CondicaoGrupo.Valores.size(), 1502);
  EXPECT_EQ(h->CondicaoGrupo.Texto.count(QStringLiteral("TGFITE.NUNOTA IN (")), 2);
  EXPECT_EQ(h->CondicaoGrupo.Texto.section(QStringLiteral(" OR "), 0, 0).count(QLatin1Char(':')), 1000);
  EXPECT_EQ(h->CondicaoGrupo.Texto.section(QStringLiteral(" OR "), 1, 1).count(QLatin1Char(':')), 502);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 1);

  if (!dvtest::PastaFotos().isEmpty()) {
    h->btnAplicarClick();
    Periodo(*h, Data(2026, 11, 10), Data(2026, 11, 10));
    h->btnAplicarClick();
    central.show();
    central.SelecionaNo(QStringLiteral("Seleção (Ctrl+F3)"), QLatin1Char('P'));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(central, "central_hub.png"));
    EXPECT_TRUE(dvtest::Foto(*h, "hub_p_itens.png"));
    EXPECT_TRUE(dvtest::Foto(*h->panFiltro, "hub_filtros.png"));
    TfrmLocaliza l(h, QStringLiteral("DTNEG"), h->queSel);
    l.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(l, "hub_localizar.png"));
  }
}

DV_DB_TEST_SUITE(SelecaoTest);
DV_DB_TEST_SUITE(HubInvoiceE2E);

}  // namespace selecao_test
