// The selection hub on both engines: the list built from the filter panel
// with every typed value bound, the refusals of the pre-billing checks, the
// item grid's values, the release filter, the user's note restriction, and
// the invoicing of marked orders end to end (HubInvoiceE2E): two orders of
// one partner among 1,500 others, billed into one sale through the billing
// module, the central told with message 1038.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>

#include "platform/db/Catalogue.h"
#include "platform/db/MemoryTable.h"

#include "base/componentes/CalendarioEdit.h"
#include "base/TovQuery.h"
#include "base/parametrosDV.h"
#include "base/servicos/IFrmPrepNota.h"
#include "commercial/central/frmCentral.h"
#include "commercial/central/frmFatMultiplos.h"
#include "base/conversoes.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/servicos/IDmAdmPedidos.h"
#include "base/TovQuery.h"
#include "base/servicos/IDmCancelNota.h"
#include "commercial/central/frmFiltroPorProduto.h"
#include "commercial/central/frmLocaliza.h"
#include "commercial/central/frmSelecaoConta.h"
#include "commercial/central/frmValorReajuste.h"
#include "base/servicos/ValorReajuste.h"
#include "base/componentes/PesqEdit.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/db/Query.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/central/CentralGravada.h"
#include "tests/support/ErrosDoTeste.h"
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
  // The billing module's real pause, where an order is billed twice in a
  // row (it refuses an order changed within the same second).
  // Items of the orders that no generated note took.
  qint64 Restantes(const QString& notas) {
    return Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE I WHERE I.NUNOTA IN (%1) AND NOT EXISTS (SELECT 1"
                              " FROM TGFVAR V WHERE V.NUNOTAORIG = I.NUNOTA AND V.SEQUENCIAORIG = I.SEQUENCIA)")
                   .arg(notas));
  }
  void Pausa() {
    DmFaturamento(*dm).Espera = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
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
  // The logged user's row (user 0) with the settings of the case.
  void Usuario(const QVariantMap& extra = {}) {
    Exec(QStringLiteral("DELETE FROM TSIUSU WHERE CODUSU = 0"));
    QVariantMap u{{"CODUSU", 0}, {"NOMEUSU", "SUP"}, {"INTERNO", "x"}};
    u.insert(extra);
    Insere(QStringLiteral("TSIUSU"), u);
  }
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

// The user-defined columns of the header show in the note list with their
// labels (the returns' own column only in the returns' hub), those of the
// items read-only in the item grid; an option column is a choice of the
// filter editor.
TEST_P(SelecaoTest, ColunasDoUsuarioNoHub) {
  Exec(QStringLiteral("ALTER TABLE TGFCAB ADD COLUMN AD_CANAL VARCHAR(20)"));
  Exec(QStringLiteral("ALTER TABLE TGFCAB ADD COLUMN AD_RETORNO VARCHAR(20)"));
  Exec(QStringLiteral("ALTER TABLE TGFITE ADD COLUMN AD_LOTEFORN VARCHAR(20)"));
  Exec(QStringLiteral("DELETE FROM TSITAB WHERE CODTABELA IN ('TGFCAB', 'TGFITE')"));
  Exec(QStringLiteral("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (901, 'TGFCAB', 'Cabeçalho')"));
  Exec(QStringLiteral("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (902, 'TGFITE', 'Itens')"));
  const struct {
    int tabela;
    const char *coluna, *nome, *tipo;
  } colunas[] = {{901, "AD_CANAL", "Canal", "M"}, {901, "AD_RETORNO", "Retorno", "T"}, {902, "AD_LOTEFORN", "Lote do Fornecedor", "T"}};
  for (const auto& c : colunas)
    Exec(QStringLiteral("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, OBRIGATORIO, ORDEM)"
                        " VALUES (:T, :C, :N, 20, :TP, 'N', 1)"),
         {{QStringLiteral("T"), conv::Int(c.tabela)},
          {QStringLiteral("C"), {QString::fromLatin1(c.coluna), db::FieldType::String}},
          {QStringLiteral("N"), {QString::fromUtf8(c.nome), db::FieldType::String}},
          {QStringLiteral("TP"), {QString::fromLatin1(c.tipo), db::FieldType::String}}});
  Exec(QStringLiteral("UPDATE TSICOL SET OPCOESCOMBO = 'Loja' WHERE CODCOLUNA = 'AD_CANAL'"));
  dm->dba.Catalog().Invalidate();
  LiberaCamposAdicionais();
  struct Libera {
    ~Libera() { LiberaCamposAdicionais(); }
  } libera;
  Pedido(10, 5, Dt(2026, 12, 1), {{"AD_CANAL", "Loja"}});
  Exec(QStringLiteral("UPDATE TGFITE SET AD_LOTEFORN = 'F-9' WHERE NUNOTA = 10"));
  auto h = Hub();
  h->btnAplicarClick();
  ASSERT_EQ(h->queSel->RecordCount(), 1);
  db::Field& canal = h->queSel->FieldByName(QStringLiteral("CABAD_CANAL"));
  EXPECT_TRUE(canal.Visible);
  EXPECT_EQ(canal.DisplayName(), QStringLiteral("Canal"));
  EXPECT_EQ(canal.AsString(), QStringLiteral("Loja"));
  EXPECT_FALSE(h->queSel->FieldByName(QStringLiteral("CABAD_RETORNO")).Visible);
  db::Field& lote = h->queGri->FieldByName(QStringLiteral("IAD_LOTEFORN"));
  EXPECT_TRUE(lote.Visible);
  EXPECT_TRUE(lote.ReadOnly);
  EXPECT_EQ(lote.AsString(), QStringLiteral("F-9"));
  // Sorting by the extra column goes through its own column.
  h->griSelTitleButtonClick(QStringLiteral("CABAD_CANAL"));
  EXPECT_EQ(h->queSel->RecordCount(), 1);
  auto d = Hub('D');
  d->btnAplicarClick();
  ASSERT_NE(d->queSel->FindField(QStringLiteral("CABAD_RETORNO")), nullptr);
  EXPECT_TRUE(d->queSel->FieldByName(QStringLiteral("CABAD_RETORNO")).Visible);
}

// The billing module's own refusals and the hub's checks before it: the
// outside warehouse's release, the guarantee, the sales channel and the
// choice of accounts that the user gives up.
class WisRetido : public TdmAdmPedidos {
 public:
  using TdmAdmPedidos::TdmAdmPedidos;
  bool LiberadoFaturamentoWis(int codEmp, qint64 ordemCarga) override {
    Pedidos.append({codEmp, ordemCarga});
    return false;
  }
  static inline QList<QPair<int, qint64>> Pedidos;
};

TEST_P(SelecaoTest, RecusasDoHubAntesDoModuloDeFaturamento) {
  Pedido(10, 5, Dt(2026, 12, 1), {{"ORDEMCARGA", 77}, {"NROGAR", 1}});
  Pedido(11, 5, Dt(2026, 12, 1), {{"NROGAR", 2}});
  Pedido(12, 5, Dt(2026, 12, 1), {{"NROGAR", 1}});
  auto h = Hub();
  Motores();
  h->btnAplicarClick();
  ASSERT_EQ(h->queSel->RecordCount(), 3);
  auto marca = [&](std::initializer_list<qint64> notas) {
    h->mnuDesmarcarTodosClick();
    for (qint64 n : notas)
      for (int i = 0; i < h->queSel->RecordCount(); ++i)
        if (h->NuNotaDaLinha(i) == n) h->MarcaLinha(i);
  };
  auto fatura = [&] { return dvtest::MensagemDe([&] { h->Faturar(false, false, false, 0); }); };
  auto semVenda = [&] { EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 0); };

  // The outside warehouse holds the load order of the first marked row.
  RegistroDmAdmPedidos::Registra([] { return new WisRetido; });
  dm->ChavesDV.Modulos.Wis = true;
  marca({10});
  EXPECT_EQ(fatura(), QStringLiteral("O pedido não está liberado pelo Wis para faturamento."));
  EXPECT_EQ(WisRetido::Pedidos.value(0), (QPair<int, qint64>{1, 77}));
  RegistroDmAdmPedidos::Registra({});
  dm->ChavesDV.Modulos.Wis = false;
  semVenda();

  // One guarantee for every order billed together.
  dm->ChavesDV.Modulos.Garantia = true;
  h->btnAplicarClick();
  marca({10, 11});
  EXPECT_EQ(fatura(), QStringLiteral("Para Faturamento todos os Pedidos devem estar ligados a mesma Garantia."));
  dm->ChavesDV.Modulos.Garantia = false;

  // The sales channel: an order with a batch-controlled item still without
  // its batch must be of a project and not yet at its critical date.
  Exec(QStringLiteral("UPDATE TGFPRO SET TIPCONTEST = 'L' WHERE CODPROD = 100"));
  h->UsaCanalVenda = true;
  const struct {
    const char* sql;
    const char* mensagem;
  } canal[] = {{"UPDATE TGFCAB SET CODPROJ = 0, RETDATACRITICA = 'S' WHERE NUNOTA = 12",
                "O pedido 12 já está marcado com data crítica."},
               {"UPDATE TGFCAB SET CODPROJ = 0, RETDATACRITICA = 'N' WHERE NUNOTA = 12",
                "O pedido 12 não está vinculado a um projeto."}};
  for (const auto& c : canal) {
    SCOPED_TRACE(c.mensagem);
    Exec(QString::fromLatin1(c.sql));
    h->btnAplicarClick();
    marca({12});
    EXPECT_EQ(fatura(), QString::fromUtf8(c.mensagem));
  }
  h->UsaCanalVenda = false;

  // A destination TOP that requires checking by bar code: without the
  // checking done, nothing is billed.
  Exec(QStringLiteral("UPDATE TGFTOP SET EXIGECONF = 'S' WHERE CODTIPOPER = 20"));
  h->btnAplicarClick();
  marca({12});
  EXPECT_EQ(fatura(), QStringLiteral("Cancelado a pedido do usuário."));
  semVenda();
  Exec(QStringLiteral("UPDATE TGFTOP SET EXIGECONF = 'N' WHERE CODTIPOPER = 20"));

  // A user who chooses the titles' accounts and gives the choice up.
  h->AltCtaFat = true;
  bool perguntou = false;
  h->MostraSelecaoConta = [&](TfrmSelecaoContaJanela&) {
    perguntou = true;
    return false;
  };
  h->btnAplicarClick();
  marca({12});
  EXPECT_EQ(fatura(), QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_TRUE(perguntou);
  semVenda();
  EXPECT_EQ(DmFaturamento(*dm).ContaTitulos500, 0);
  EXPECT_FALSE(dm->dba.InTransaction());
}

// A storage document (RD-8) is invoiced alone and while open; with the
// grain-storage option it needs pending items.
TEST_P(SelecaoTest, DocumentoRD8SozinhoEAberto) {
  TOP(80, QStringLiteral("8"));
  for (const auto& [n, pendente] : std::vector<std::pair<int, const char*>>{{30, "S"}, {31, "N"}})
    Nota(n, 80, QStringLiteral("8"), {{"DTMOV", Dt(2026, 12, 1)}, {"DTNEG", Dt(2026, 12, 1)}, {"PENDENTE", pendente},
                                      {"STATUSNOTA", "L"}});
  auto h = Hub('8');
  h->btnAplicarClick();
  ASSERT_EQ(h->queSel->RecordCount(), 2);
  auto linha = [&](qint64 n) {
    for (int i = 0; i < h->queSel->RecordCount(); ++i)
      if (h->NuNotaDaLinha(i) == n) return i;
    return -1;
  };
  auto fatura = [&] { return dvtest::MensagemDe([&] { h->Faturar(false, false, false, 0); }); };
  h->MarcaLinha(linha(30));
  h->MarcaLinha(linha(31));
  EXPECT_EQ(fatura(), QStringLiteral("Não é permitido gerar nota com origem de mais de um RD-8"));
  h->mnuDesmarcarTodosClick();
  h->MarcaLinha(linha(31));
  EXPECT_EQ(fatura(), QStringLiteral("RD-8 origem já está fechado."));
  h->btnAplicarClick();
  dm->ChavesDV.Modulos.Armazem = true;
  h->MarcaLinha(linha(31));
  EXPECT_EQ(fatura(), QStringLiteral("Para gerar Nota devem haver itens pendentes."));
  dm->ChavesDV.Modulos.Armazem = false;
}

// The storage letters list the TOPs of their ticked crop boxes, read from
// the parameters as integers and bound; each group keeps one box ticked.
TEST_P(SelecaoTest, CaixasDeSafraListamTOPsVinculadas) {
  TOP(60, QStringLiteral("N"));
  TOP(61, QStringLiteral("N"));
  ParamTexto(QStringLiteral("TOPSNFTRANSP"), QStringLiteral("61"));
  ParamInteiro(QStringLiteral("TOPROMANEIO"), 60);
  ParamInteiro(QStringLiteral("TOPIMPUREZAE"), 60);
  Nota(20, 60, QStringLiteral("N"), {{"DTMOV", Dt(2026, 12, 1)}, {"DTNEG", Dt(2026, 12, 1)}});
  Nota(21, 61, QStringLiteral("N"), {{"DTMOV", Dt(2026, 12, 1)}, {"DTNEG", Dt(2026, 12, 1)}});
  auto h = Hub('N');
  EXPECT_TRUE(h->grpEntradas->isVisibleTo(h.get()));
  EXPECT_FALSE(h->grpSaidas->isVisibleTo(h.get()));
  h->btnAplicarClick();
  EXPECT_EQ(h->queSel->RecordCount(), 2);
  // Only NF Transporte: the TOP of that parameter, bound (never in the text).
  h->chkRomaneio->setChecked(false);
  h->chkImpurezaE->setChecked(false);
  EXPECT_EQ(h->ListaTOPsFiltros(), (QList<qint64>{61}));
  h->btnAplicarClick();
  ASSERT_EQ(h->queSel->RecordCount(), 1);
  EXPECT_EQ(h->queSel->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 21);
  EXPECT_FALSE(h->queSel->SQL.join(QLatin1Char(' ')).contains(QStringLiteral("61")));
  // The group's rule: NF Transporte, the last one, brings Romaneio back;
  // any other box brings NF Transporte back.
  h->chkNFTransp->setChecked(false);
  h->chkGrupoClick(h->chkNFTransp);
  EXPECT_TRUE(h->chkRomaneio->isChecked());
  h->chkRomaneio->setChecked(false);
  h->chkGrupoClick(h->chkRomaneio);
  EXPECT_TRUE(h->chkNFTransp->isChecked());
  // A parameter with anything but codes is refused with its own message,
  // before the list is touched.
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '61 OR 1=1' WHERE CHAVE = 'TOPSNFTRANSP'"));
  EXPECT_FALSE(dvtest::MensagemDe([&] { h->btnAplicarClick(); }).isEmpty());
  // No box ticked lists nothing (never the notes of TOP 0).
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '61' WHERE CHAVE = 'TOPSNFTRANSP'"));
  TOP(0, QStringLiteral("N"));
  Nota(22, 0, QStringLiteral("N"), {{"DTMOV", Dt(2026, 12, 1)}, {"DTNEG", Dt(2026, 12, 1)}});
  for (QCheckBox* c : {h->chkRomaneio, h->chkNFTransp, h->chkImpurezaE}) c->setChecked(false);
  EXPECT_TRUE(h->ListaTOPsFiltros().isEmpty());
  h->btnAplicarClick();
  EXPECT_EQ(h->queSel->RecordCount(), 0);
  if (!dvtest::PastaFotos().isEmpty()) {
    for (QCheckBox* c : {h->chkRomaneio, h->chkNFTransp}) c->setChecked(true);
    h->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(*h->panFiltro, "hub_n_safra.png"));
  }
}

// The fiscal-coupon search: a bar code that is not a number fails before
// the filter changes; one that finds no coupon stops with its message; the
// coupon found is listed alone and invoiced.
TEST_P(SelecaoTest, LocalizaCupomFiscal) {
  Pedido(10, 5, Dt(2026, 12, 3), {{"SERIENOTA", "CF"}, {"NUMNOTA", 555}});
  Pedido(11, 5, Dt(2026, 12, 3));
  auto h = Hub();
  Motores();
  h->pesParceiroIni->setText(QStringLiteral("5"));
  Ui().PushText(QStringLiteral("12a"));
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popLocalizaCupomFiscalClick(); }),
            QStringLiteral("'12a' não é um número inteiro válido."));
  EXPECT_EQ(h->pesParceiroIni->text(), QStringLiteral("5"));
  Ui().PushText(QStringLiteral("11"));  // a note, not a coupon
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popLocalizaCupomFiscalClick(); }), QStringLiteral("Cupom não encontrado."));
  EXPECT_EQ(h->pesPedidoIni->text(), QString());
  Ui().PushText(QStringLiteral("10"));
  h->popLocalizaCupomFiscalClick();
  EXPECT_EQ(h->pesPedidoIni->text(), QStringLiteral("555"));
  EXPECT_EQ(h->pesParceiroIni->text(), QString());
  EXPECT_EQ(h->intDtNegIni->Value(), Data(2026, 12, 3));
  // Listed alone, invoiced at once.
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 1);
}

// The budget releases of a note go after the user agrees, in one
// transaction; the count is shown.
TEST_P(SelecaoTest, ExcluiLiberacoesOrcamentarias) {
  Usuario({{"EXCLIBORC", "S"}});
  Pedido(10, 5, Dt(2026, 12, 1));
  for (int t : {1, 2}) Insere(QStringLiteral("TGMTRA"), {{"NUMTRANSF", t}, {"SEQUENCIA", 1}, {"NUNOTA", 10}});
  Insere(QStringLiteral("TGMTRA"), {{"NUMTRANSF", 3}, {"SEQUENCIA", 1}, {"NUNOTA", 99}});
  auto h = Hub();
  EXPECT_TRUE(h->popExcLibOrc->isVisible());
  h->btnAplicarClick();
  Ui().Push(ui::mrNo);
  h->popExcLibOrcClick();
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGMTRA")), 3);
  Ui().Push(ui::mrYes);
  h->popExcLibOrcClick();
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGMTRA")), 1);
  EXPECT_EQ(Ui().Last().text, QStringLiteral("2 Liberações/Negações excluídas."));
  EXPECT_FALSE(dm->dba.InTransaction());
}

// Orders of the TOPs listed in TOPSPDSEMPFAT are billed once per company
// of their items: order A has items of company 1, order B of companies 1
// and 2. The list is a set of integers: "1" or "100" never take TOP 10.
TEST_P(SelecaoTest, PedidosSeparadosPorEmpresaDosItens) {
  Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}, {"NFE", "N"}, {"NFSE", "N"}});
  Contador(QStringLiteral("VENDA"), 2, 81);
  for (int p : {100, 101})
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", 2}, {"CODPROD", p}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 100000.0},
                                      {"RESERVADO", 0.0}});
  // The hub's approval check is on: an order's approval goes only once
  // every company of the run was billed.
  ParamLogico(QStringLiteral("EXIGECONFENT"), "S");
  // The order stays pending while items of another company are left.
  Exec(QStringLiteral("UPDATE TGFTOP SET CODTIPOPERDESTINO = 20, MARCARNAOPENDENTE = 'N' WHERE CODTIPOPER = 10"));
  struct Caso {
    const char* lista;
    bool umaPorPedido;               // Yes to "Uma nota para cada?"
    QList<qint64> empresasDasVendas;  // CODEMP of the sales made, in NUNOTA order
  };
  const QList<Caso> casos{
      {"", false, {1}},
      {"10", false, {1, 2}},
      {"1", false, {1}},
      {"1\r\n100", false, {1}},
      {" 5 \n10\n", false, {1, 2}},
      {"", true, {1, 1}},
      {"10", true, {1, 1, 2}},
  };
  qint64 n = 200;
  for (int i = 0; i < casos.size(); ++i) {
    const Caso& c = casos.at(i);
    SCOPED_TRACE(QStringLiteral("lista \"%1\", uma por pedido %2").arg(QString::fromLatin1(c.lista)).arg(c.umaPorPedido).toStdString());
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'TOPSPDSEMPFAT'"));
    if (*c.lista) ParamTexto(QStringLiteral("TOPSPDSEMPFAT"), QString::fromLatin1(c.lista));
    const QVariant dia = Dt(2026, 10, 1 + i);
    const qint64 a = ++n, b = ++n;
    Pedido(a, 5, dia);
    Nota(b, 10, QStringLiteral("P"),
         {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 40.0}, {"DTNEG", dia}, {"DTMOV", dia},
          {"NUMNOTA", b}, {"APROVADO", "S"}});
    Item(b, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
    Item(b, 2, 101, 1, 20, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"CODEMP", 2}});
    const qint64 antes = Num(QStringLiteral("SELECT COALESCE(MAX(NUNOTA), 0) FROM TGFCAB WHERE TIPMOV = 'V'"));
    auto h = Hub();
    Motores();
    Pausa();
    Periodo(*h, Data(2026, 10, 1 + i), Data(2026, 10, 1 + i));
    h->btnAplicarClick();
    ASSERT_EQ(h->queSel->RecordCount(), 2);
    h->MarcaLinha(0);
    h->MarcaLinha(1);
    Ui().Push(c.umaPorPedido ? ui::mrYes : ui::mrNo);
    h->btnFaturarClick();
    QList<qint64> empresas;
    for (const QVariant& e :
         dm->dba.SelectColumn(QStringLiteral("SELECT CODEMP FROM TGFCAB WHERE TIPMOV = 'V' AND NUNOTA > :N ORDER BY NUNOTA"),
                              {{QStringLiteral("N"), conv::Int(antes)}}))
      empresas << e.toLongLong();
    EXPECT_EQ(empresas, c.empresasDasVendas);
    EXPECT_EQ(Restantes(QStringLiteral("%1, %2").arg(a).arg(b)), 0);
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE APROVADO = 'S' AND NUNOTA IN (%1, %2)").arg(a).arg(b)),
              0);
    EXPECT_EQ(DmFaturamento(*dm).CodEmpFaturamento, 0);
    EXPECT_TRUE(h->Marcadas().isEmpty());
    EXPECT_FALSE(dm->dba.InTransaction());
  }
  // A line that is not a number names the parameter; nothing is billed.
  Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'TOPSPDSEMPFAT'"));
  ParamTexto(QStringLiteral("TOPSPDSEMPFAT"), QStringLiteral("10\n10 OR 1=1"));
  Pedido(++n, 5, Dt(2026, 10, 20));
  const qint64 vendas = Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'"));
  auto h = Hub();
  Motores();
  Periodo(*h, Data(2026, 10, 20), Data(2026, 10, 20));
  h->btnAplicarClick();
  ASSERT_EQ(h->queSel->RecordCount(), 1);
  EXPECT_EQ(dvtest::MensagemDe([&] { h->btnFaturarClick(); }),
            QStringLiteral("Verifique as informações do parâmetro \"TOPSPDSEMPFAT\", pois nem todas são números inteiros."));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), vendas);
}

// Fruit-and-vegetable orders (HABFLV with TOPSPEDFATFLV) are billed per
// company of their items with the approval check forced on during their
// loop, even where the hub's own rule is off.
TEST_P(SelecaoTest, PedidosFLVComConferenciaForcada) {
  Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}, {"NFE", "N"}, {"NFSE", "N"}});
  Contador(QStringLiteral("VENDA"), 2, 81);
  for (int p : {100, 101})
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", 2}, {"CODPROD", p}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 100000.0},
                                      {"RESERVADO", 0.0}});
  ParamTexto(QStringLiteral("TOPSPEDFATFLV"), QStringLiteral("10"));
  Exec(QStringLiteral("UPDATE TGFTOP SET MARCARNAOPENDENTE = 'N' WHERE CODTIPOPER = 10"));
  Pedido(30, 5, Dt(2026, 12, 1), {{"APROVADO", "N"}});
  Nota(31, 10, QStringLiteral("P"),
       {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 40.0}, {"DTNEG", Dt(2026, 12, 1)},
        {"DTMOV", Dt(2026, 12, 1)}, {"NUMNOTA", 31}, {"APROVADO", "S"}});
  Item(31, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
  Item(31, 2, 101, 1, 20, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"CODEMP", 2}});
  auto fatura = [&](const char* habFlv) -> QString {
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'HABFLV'"));
    ParamLogico(QStringLiteral("HABFLV"), habFlv);
    auto h = Hub();
    Motores();
    Pausa();
    EXPECT_FALSE(h->RegraConferencia);
    h->btnAplicarClick();
    EXPECT_EQ(h->queSel->RecordCount(), 2);
    h->MarcaLinha(0);
    h->MarcaLinha(1);
    Ui().Push(ui::mrYes);  // "Uma nota para cada?"
    const QString m = dvtest::MensagemDe([&] { h->btnFaturarClick(); });
    EXPECT_FALSE(h->RegraConferencia);
    return m;
  };
  // The unapproved order stops the fruit-and-vegetable loop.
  EXPECT_EQ(fatura("S"), QStringLiteral("Pedido não aprovado por conferência."));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 0);
  EXPECT_EQ(DmFaturamento(*dm).CodEmpFaturamento, 0);
  // Approved: company 1 bills both orders, company 2 the second.
  Exec(QStringLiteral("UPDATE TGFCAB SET APROVADO = 'S' WHERE NUNOTA = 30"));
  EXPECT_EQ(fatura("S"), QString());
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V' AND CODEMP = 1")), 2);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V' AND CODEMP = 2")), 1);
  EXPECT_EQ(Restantes(QStringLiteral("30, 31")), 0);
  // Their approval went once both companies were billed.
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE APROVADO = 'S' AND NUNOTA IN (30, 31)")), 0);
}

// Without HABFLV the list is not used: the unapproved order is billed as
// the hub's own rule (off) allows.
TEST_P(SelecaoTest, ListaFLVSemHabilitacaoNaoSeparaNemConfere) {
  ParamTexto(QStringLiteral("TOPSPEDFATFLV"), QStringLiteral("10"));
  ParamLogico(QStringLiteral("HABFLV"), "N");
  Pedido(30, 5, Dt(2026, 12, 1), {{"APROVADO", "N"}});
  Pedido(31, 5, Dt(2026, 12, 1));
  auto h = Hub();
  Motores();
  h->btnAplicarClick();
  ASSERT_EQ(h->queSel->RecordCount(), 2);
  h->MarcaLinha(0);
  h->MarcaLinha(1);
  Ui().Push(ui::mrYes);
  h->btnFaturarClick();
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 2);
}

// Reprinting: one note at a time; the renumbering and the print go
// through together, or neither stays.
class RenumeraSempre : public TdmCancelNota {
 public:
  using TdmCancelNota::TdmCancelNota;
  bool CancelaNumeroAnterior(qint64 nuNota) override {
    DmTSI().dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = NUMNOTA + 1000 WHERE NUNOTA = :N"),
                        {{QStringLiteral("N"), {nuNota, db::FieldType::Integer}}});
    return true;
  }
};

TEST_P(SelecaoTest, ReimpressaoRenumeraSoComImpressao) {
  Pedido(10, 5, Dt(2026, 12, 1));
  Pedido(11, 5, Dt(2026, 12, 1));
  RegistroDmCancelNota::Registra([] { return new RenumeraSempre; });
  struct Volta {
    ~Volta() { RegistroDmCancelNota::Registra({}); }
  } volta;
  auto h = Hub();
  h->btnAplicarClick();
  h->MarcaLinha(0);
  h->MarcaLinha(1);
  EXPECT_EQ(dvtest::MensagemDe([&] { h->mnuReimprimirNotaClick(); }),
            QStringLiteral("A reimpressão deve ser feita nota a nota."));
  h->mnuDesmarcarTodosClick();
  const qint64 atual = h->queSel->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  // The print fails: the new number is not kept.
  h->ImprimeNota = [](qint64) { throw Exception(QStringLiteral("Impressora indisponível.")); };
  EXPECT_EQ(dvtest::MensagemDe([&] { h->mnuReimprimirNotaClick(); }), QStringLiteral("Impressora indisponível."));
  EXPECT_EQ(Num(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(atual)), atual);
  EXPECT_FALSE(dm->dba.InTransaction());
  qint64 impressa = 0;
  h->ImprimeNota = [&](qint64 n) { impressa = n; };
  h->mnuReimprimirNotaClick();
  EXPECT_EQ(impressa, atual);
  EXPECT_EQ(Num(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(atual)), atual + 1000);
}

// The product filter: with nothing typed, the notes with some item; with a
// product and a control holding a quote, both bound.
TEST_P(SelecaoTest, FiltroPorProdutoVinculado) {
  Pedido(10, 5, Dt(2026, 12, 1));
  Pedido(11, 5, Dt(2026, 12, 1));
  Exec(QStringLiteral("UPDATE TGFITE SET CONTROLE = 'O''B' WHERE NUNOTA = 11 AND CODPROD = 101"));
  Nota(12, 10, QStringLiteral("P"), {{"CODPARC", 5}, {"DTMOV", Dt(2026, 12, 1)}, {"STATUSNOTA", "L"}});
  auto h = Hub();
  TfrmFiltroPorProduto* dialogo = nullptr;
  std::function<void(TfrmFiltroPorProduto&)> preenche = [](TfrmFiltroPorProduto&) {};
  h->MostraFiltroPorProduto = [&](TfrmFiltroPorProduto& d) {
    dialogo = &d;
    preenche(d);
    d.btnOKClick();
    return true;
  };
  h->mnuFiltroPorProdutoClick();
  EXPECT_EQ(h->FiltroItens, QStringLiteral("AND EXISTS (SELECT 1 FROM TGFITE WHERE NUNOTA = CAB.NUNOTA\n)"));
  h->btnAplicarClick();
  EXPECT_EQ(h->queSel->RecordCount(), 2);  // 12 has no item
  preenche = [](TfrmFiltroPorProduto& d) {
    d.pesProduto->SetText(QStringLiteral("101"));
    d.ediCONTROLE->setText(QStringLiteral("O'B"));
  };
  h->mnuFiltroPorProdutoClick();
  h->btnAplicarClick();
  ASSERT_EQ(h->queSel->RecordCount(), 1);
  EXPECT_EQ(h->queSel->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 11);
  EXPECT_FALSE(h->queSel->SQL.join(QLatin1Char(' ')).contains(QStringLiteral("O'B")));
  // Given up, the filter goes.
  h->MostraFiltroPorProduto = [](TfrmFiltroPorProduto&) { return false; };
  h->mnuFiltroPorProdutoClick();
  EXPECT_TRUE(h->FiltroItens.isEmpty());
  if (!dvtest::PastaFotos().isEmpty()) {
    dialogo->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(*dialogo, "hub_filtro_produto.png"));
  }
}

// The accounts dialog lists the accounts of no operator or of this one;
// OK writes the choice as the user's default.
TEST_P(SelecaoTest, SelecaoDeContasGravaPadraoDoUsuario) {
  Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 1}, {"CODEMP", 1}, {"DESCRICAO", "CAIXA GERAL"}, {"ATIVA", "S"}});
  Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 2}, {"CODEMP", 1}, {"DESCRICAO", "BANCO DO OPERADOR"},
                                    {"ATIVA", "S"}, {"CODOPEREXCL", 0}});
  Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 3}, {"CODEMP", 1}, {"DESCRICAO", "CONTA DE OUTRO"},
                                    {"ATIVA", "S"}, {"CODOPEREXCL", 42}});
  Usuario();
  TfrmSelecaoContaJanela d;
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Seleção de Contas Bancárias"));
  EXPECT_EQ(d.quelTSICta->RecordCount(), 2);
  d.EditaUsuario();
  d.queTSIUSU->FieldByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(3);  // another operator's
  d.queTSIUSU->FieldByName(QStringLiteral("CODCTABCOINT2")).SetAsInteger(2);
  d.pesConta1->SetText(QStringLiteral("3"));
  EXPECT_FALSE(dvtest::MensagemDe([&] { d.btnOKClick(); }).isEmpty());
  d.queTSIUSU->FieldByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(1);
  d.pesConta1->SetText(QStringLiteral("1"));
  d.pesConta2->SetText(QStringLiteral("2"));
  d.btnOKClick();
  EXPECT_EQ(d.Conta1, 1);
  EXPECT_EQ(d.Conta2, 2);
  EXPECT_EQ(Num(QStringLiteral("SELECT CODCTABCOINT2 FROM TSIUSU WHERE CODUSU = 0")), 2);
  if (!dvtest::PastaFotos().isEmpty()) {
    d.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(d, "hub_contas.png"));
  }
}

// The billing's currency value service, once the central registered its
// dialog: the value typed in the dialog captioned with the currency's name,
// and false when the user cancels.
TEST(ValorReajuste, ServicoDoFaturamentoPeloDialogo) {
  RegistraValorReajuste();
  auto responde = [](const char* texto, bool ok) {
    QTimer::singleShot(0, [=] {
      auto* d = qobject_cast<TfrmValorReajuste*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->windowTitle(), QStringLiteral("DOLAR"));
      d->calIndice->setText(QString::fromLatin1(texto));
      if (ok) d->btnOK->click();
      else d->reject();
    });
  };
  double valor = 0;
  responde("5,2500", true);
  EXPECT_TRUE(RegistroValorReajuste::Instancia().PedeValor(QStringLiteral("DOLAR"), valor));
  EXPECT_DOUBLE_EQ(valor, 5.25);
  responde("5,2500", false);
  EXPECT_FALSE(RegistroValorReajuste::Instancia().PedeValor(QStringLiteral("DOLAR"), valor));
  EXPECT_EQ(valor, 0);
  RegistroValorReajuste::Registra({});
}

// "Valor do Reajuste" asked through PedeValor refuses 0 and takes the
// smallest amount; shown any other way OK closes at once.
TEST(ValorReajuste, RecusaZeroEAceitaMenorValor) {
  TfrmValorReajuste d;
  QStringList recusas;
  d.Mostra = [&](TfrmValorReajuste& v) {
    for (const char* t : {"0", "", "0,0001"}) {
      v.calIndice->setText(QString::fromLatin1(t));
      const QString m = dvtest::MensagemDe([&] { v.btnOKClick(); });
      if (!m.isEmpty()) recusas << m;
    }
    return v.result() == QDialog::Accepted;
  };
  EXPECT_EQ(d.PedeValor(QStringLiteral("Cotação")), num::Decimal::DeUnidades(1, 4));
  EXPECT_EQ(recusas, (QStringList{QStringLiteral("Valor deve ser maior que zero."),
                                  QStringLiteral("Valor deve ser maior que zero.")}));
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Cotação"));
  d.Mostra = [](TfrmValorReajuste&) { return false; };
  EXPECT_EQ(dvtest::MensagemDe([&] { d.PedeValor(QStringLiteral("x")); }),
            QStringLiteral("Cancelado a pedido do usuário."));
  // Without PedeValor the rule is off.
  d.setResult(QDialog::Rejected);
  d.calIndice->setText(QStringLiteral("0"));
  d.btnOKClick();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  if (!dvtest::PastaFotos().isEmpty()) {
    d.calIndice->setText(QStringLiteral("1,2500"));
    d.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(d, "valor_reajuste.png"));
  }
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
