// The header's commands on orders (transformation, links, multiplying,
// direct invoicing by two users at once), on discounts and interest, on
// freight and on the note's money side, run as a user runs them, on both
// engines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSet>
#include <QTabWidget>
#include <QToolButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/security/senha.h"
#include "base/servicos/ExibeFreteNota.h"
#include "base/servicos/IFilSimularCalcFrete.h"
#include "base/servicos/IFrmFCAcompNF.h"
#include "base/servicos/IFrmNotPedLigArmazem.h"
#include "base/forms/DBInsp.h"
#include "base/forms/frmMsg_F12.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "commercial/noteheader/frmDescontoProgressivo.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/dmFaturamento.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"

void RegistraNotaItens();

namespace note_header_commands_b_test {

// ---- texts and arithmetic ---------------------------------------------------------------------

TEST(NoteHeaderCommandsBTextos, TextosDoFreteEPercentualDoDesconto) {
  const struct {
    const char *tipFrete, *texto;
  } tipos[] = {{"N", "Extra nota"}, {"S", "Incluso"}, {"", "Incluso"}, {"X", "Incluso"}};
  for (const auto& c : tipos)
    EXPECT_EQ(TfrmResumo::TextoTipoFrete(QString::fromLatin1(c.tipFrete)), QString::fromUtf8(c.texto)) << c.tipFrete;
  // Typing "Extra nota" stores N; "Incluso" and any other text store S.
  EXPECT_EQ(TfrmResumo::CodigoTipoFrete(QStringLiteral("Extra nota")), QStringLiteral("N"));
  EXPECT_EQ(TfrmResumo::CodigoTipoFrete(QStringLiteral("Incluso")), QStringLiteral("S"));
  EXPECT_EQ(TfrmResumo::CodigoTipoFrete(QStringLiteral("qualquer")), QStringLiteral("S"));
  const struct {
    const char *cifFob, *texto;
  } cif[] = {{"C", "CIF"}, {"S", "SEM FRETE"}, {"T", "TERCEIROS"}, {"F", "FOB"}, {"", "FOB"}};
  for (const auto& c : cif)
    EXPECT_EQ(TfrmResumo::TextoCifFob(QString::fromLatin1(c.cifFob)), QString::fromUtf8(c.texto)) << c.cifFob;
  // The progressive discount as the header's percentage: 4 places, no
  // division by a zero gross value.
  const struct {
    double desconto, bruto, perc;
  } percs[] = {{15, 200, 7.5}, {1, 3, 33.3333}, {2, 3, 66.6667}, {10, 0, 0}};
  for (const auto& c : percs)
    EXPECT_DOUBLE_EQ(TfrmResumo::PercentualDesconto(c.desconto, c.bruto), c.perc) << c.desconto << "/" << c.bruto;
}

// ---- the header over stored notes --------------------------------------------------------------

class NoteHeaderCommandsB : public ItensNotaTest {
 protected:
  void SetUp() override {
    ItensNotaTest::SetUp();
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
    Parceiro(1);
    Parceiro(50);
  }
  void TearDown() override {
    FabricaNotaItens() = nullptr;
    RegistroExibeFreteNota::Registra({});
    TdmFaturamento::DialogosPreparo = true;
    ItensNotaTest::TearDown();
  }
  std::unique_ptr<TfrmResumo> Abre(char letra, qint64 nuNota) {
    Motor();
    auto f = Cria(letra);
    f->SetPodeIncluir(true);
    f->SetPodeAlterar(true);
    f->AbrirNota(nuNota, QLatin1Char(letra));
    return f;
  }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  QString Txt(const QString& sql) { return Valor(sql).toString().trimmed(); }
  // Order 3 (TOP 10, P) of partner 50: item 1 of product 1 (unit UN, two
  // decimals) 1.5 at 10.00 with 10 % off; item 2 of product 2 in boxes
  // while the product counts units, 0.333333333 at 3.00.
  void Pedido(const QVariantMap& cab = {}) {
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    Produto(1, {{"CODVOL", "UN"}, {"DECQTD", 2}, {"DECVLR", 2}});
    Produto(2, {{"CODVOL", "UN"}, {"DECQTD", 0}, {"DECVLR", 2}});
    QVariantMap c{{"CODPARC", 50}, {"VLRNOTA", 14.5}};
    c.insert(cab);
    Nota(3, 10, QStringLiteral("P"), c);
    Item(3, 1, 1, 1.5, 10, {{"PERCDESC", 10}, {"VLRDESC", 1.5}});
    Item(3, 2, 2, 0.333333333, 3, {{"CODVOL", "CX"}});
  }
};

TEST_P(NoteHeaderCommandsB, MultiplicarDuasVezesPartindoDaBase) {
  ParamLogico(QStringLiteral("SALVAMULTIP"), "S");
  Pedido();
  // Item 1 serves an earlier order: the link follows the new quantity.
  Ligacao(3, 1, 99, 1, 1.5);
  auto f = Abre('P', 3);
  f->MultiplicaQuantidades(3, 3);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 3 AND SEQUENCIA = 1")), 4.5);
  f->MultiplicaQuantidades(3, 2);
  EXPECT_FALSE(dm->dba.InTransaction());
  const struct {
    int seq;
    double base, qtd, total, desconto;
  } esperados[] = {
      // Twice the base, not six times; total and discount follow.
      {1, 1.5, 3, 30, 3},
      // Another unit than the product's keeps 9 places (the product has 0).
      {2, 0.333333333, 0.666666666, 2, 0},
  };
  for (const auto& e : esperados) {
    SCOPED_TRACE(e.seq);
    const QString onde = QStringLiteral(" FROM TGFITE WHERE NUNOTA = 3 AND SEQUENCIA = %1").arg(e.seq);
    EXPECT_NEAR(Num(QStringLiteral("SELECT QTDFORMULA") + onde), e.base, 1e-12);
    EXPECT_NEAR(Num(QStringLiteral("SELECT QTDNEG") + onde), e.qtd, 1e-12);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRTOT") + onde), e.total);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDESC") + onde), e.desconto);
  }
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 3 AND SEQUENCIA = 1")), 3);
  // A note without items is refused.
  Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 3"));
  f->AbrirNota(3, QLatin1Char('P'));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->MultiplicaQuantidades(3, 2); }),
            QStringLiteral("Não encontramos itens para Multiplicar. Cancelando a operação."));
}

TEST_P(NoteHeaderCommandsB, MultiplicarItemAItemDesfazTudoNaRecusa) {
  // With the stock checked per item, a refusal of the second item leaves
  // the first as it was: one unit of work.
  ParamLogico(QStringLiteral("SALVAMULTIP"), "S");
  ParamLogico(QStringLiteral("VALESTMULT"), "S");
  Pedido();
  Exec(QStringLiteral("UPDATE TGFITE SET ATUALESTTERC = 'S' WHERE NUNOTA = 3 AND SEQUENCIA = 2"));
  auto f = Abre('P', 3);
  EXPECT_EQ(dvtest::MensagemDe([&] { f->MultiplicaQuantidades(3, 2); }),
            QStringLiteral("Não preparado para multiplicar estoque de terceiros."));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 3 AND SEQUENCIA = 1")), 1.5);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT QTDFORMULA FROM TGFITE WHERE NUNOTA = 3 AND SEQUENCIA = 1")).isNull());
}

TEST_P(NoteHeaderCommandsB, MultiplicarPelosSitesDoProjeto) {
  // Sites 10, 20 and 30: this order takes 10, one copy each for 20 and 30.
  Pedido({{"CODPROJ", 7}});
  for (int site : {30, 10, 20}) Insere(QStringLiteral("TGFPSI"), {{"CODPROJ", 7}, {"CODSITE", site}});
  Insere(QStringLiteral("TGFPSI"), {{"CODPROJ", 7}, {"CODSITE", 0}});
  auto f = Abre('P', 3);
  f->popMultiplicarClick();
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 10")), 3);
  EXPECT_EQ(Num(QStringLiteral("SELECT CODSITE FROM TGFCAB WHERE NUNOTA = 3")), 10);
  EXPECT_EQ(Txt(QStringLiteral("SELECT MIN(CODSITE) || '-' || MAX(CODSITE) FROM TGFCAB WHERE NUNOTA <> 3")),
            QStringLiteral("20-30"));
  EXPECT_EQ(ui_.script.Texts().last(), QStringLiteral("2 pedido(s) incluído(s) e este pedido alterado."));
}

TEST_P(NoteHeaderCommandsB, DistribuicaoDoPercentualDoCabecalho) {
  // 8 % on item 1 and 98 % on item 2, 5 % on the header; product 100 allows
  // at most 10 %, product 200 100 %. Every spread clears the header's
  // discount.
  const struct {
    const char* caso;
    int modo;
    double cabecalho, item1, item2;
  } casos[] = {
      {"every item, at most 100", 0, 5, 13, 100},
      {"held to the product's maximum", 1, 5, 10, 100},
      {"held to the maximum, promotions too", 2, 5, 10, 100},
      {"no header percentage: nothing", 0, 0, 8, 98},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Recria();
    RegistraNotaItens();
    TOP(1, QStringLiteral("V"), {{"USARPRECOCUSTO", "T"}, {"ATUALFIN", 0}});
    Produto(100, {{"CODVOL", "UN"}, {"DECVLR", 2}, {"DECQTD", 2}, {"DESCMAX", 10}});
    Produto(200, {{"CODVOL", "UN"}, {"DECVLR", 2}, {"DECQTD", 2}, {"DESCMAX", 100}});
    Nota(10, 1, QStringLiteral("V"), {{"CODPARC", 50}, {"PERCDESC", c.cabecalho}, {"VLRNOTA", 20}});
    Item(10, 1, 100, 1, 10, {{"PERCDESC", 8}});
    Item(10, 2, 200, 1, 10, {{"PERCDESC", 98}});
    CarregarParamComerciais(true);
    auto f = Abre('V', 10);
    ASSERT_TRUE(f->ItensProdutos);
    if (c.modo == 0) f->popDistribuiDescontoentreosProdutosClick();
    if (c.modo == 1) f->popDistDescMaxClick();
    if (c.modo == 2) f->popDistDescMaxPromoClick();
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT PERCDESC FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 1")), c.item1);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT PERCDESC FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 2")), c.item2);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT PERCDESC FROM TGFCAB WHERE NUNOTA = 10")), 0);
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

TEST_P(NoteHeaderCommandsB, DescontoDoFreteAteABase) {
  // The base is the negotiated freight when it is above 0 and below the
  // gross one, else the gross freight.
  const struct {
    double negociado, base;
  } casos[] = {{0, 100}, {80, 80}, {120, 100}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.negociado);
    Recria();
    Pedido({{"FRETEVLRBRUTO", 100}, {"FRETEVLRNEGOC", c.negociado}, {"FRETEVLRJUR", 0}});
    auto f = Abre('P', 3);
    db::DataSet& cab = *f->queTGFCAB;
    cab.Edit();
    db::Field& desconto = cab.FieldByName(QStringLiteral("FRETEVLRDESC"));
    desconto.SetText(os::FloatToStr(c.base));
    EXPECT_DOUBLE_EQ(desconto.AsFloat(), c.base);
    EXPECT_DOUBLE_EQ(cab.FieldByName(QStringLiteral("FRETEPERCDESC")).AsFloat(), 100);
    // One cent more is refused and the discount cleared.
    EXPECT_EQ(dvtest::MensagemDe([&] { desconto.SetText(os::FloatToStr(c.base + 0.01)); }),
              QStringLiteral("Desconto do frete não pode ser maior que o valor base do frete."));
    EXPECT_DOUBLE_EQ(desconto.AsFloat(), 0);
    // A percentage gives the value over the base.
    cab.FieldByName(QStringLiteral("FRETEPERCDESC")).SetText(os::FloatToStr(12.5));
    EXPECT_DOUBLE_EQ(desconto.AsFloat(), c.base * 0.125);
    cab.Cancel();
  }
}

// The freight title window, answering as told and recording its calls.
class FreteRegistrado : public TExibeFreteNota {
 public:
  using TExibeFreteNota::TExibeFreteNota;
  bool ExibeFreteNota(const TFrete& frete) override {
    Chamadas() << frete.DtVenc;
    return true;
  }
  static QList<QDate>& Chamadas() {
    static QList<QDate> c;
    return c;
  }
};

TEST_P(NoteHeaderCommandsB, FinanceiroDoFreteExtraNota) {
  // An extra-note freight of 50.00 by carrier 1 on an order of 01/12/2026.
  const struct {
    const char* caso;
    QDate vencimento;
    bool multiplasNotas;
    const char* recusa;
  } casos[] = {
      {"exactly 30 days before", QDate(2026, 11, 1), false, ""},
      {"one day earlier", QDate(2026, 10, 31), false, "Vencimento do frete deve ser informado."},
      {"no due date", QDate(), false, "Vencimento do frete deve ser informado."},
      {"freight of several notes, first", QDate(2026, 11, 1), true,
       "Existe Frete lançado pela opção \"Frete para Multiplas notas\"."},
  };
  RegistroExibeFreteNota::Registra([] { return new FreteRegistrado(QCoreApplication::instance()); });
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Recria();
    RegistroExibeFreteNota::Registra([] { return new FreteRegistrado(QCoreApplication::instance()); });
    FreteRegistrado::Chamadas().clear();
    QVariantMap cab{{"TIPFRETE", "N"}, {"VLRFRETE", 50}, {"CODPARCTRANSP", 1}};
    if (c.vencimento.isValid()) cab.insert(QStringLiteral("VENCFRETE"), QVariant(c.vencimento));
    Pedido(cab);
    if (c.multiplasNotas) Insere(QStringLiteral("TGFFNF"), {{"NUNOTA", 3}, {"VLRFRETE", 50}});
    auto f = Abre('P', 3);
    EXPECT_EQ(dvtest::MensagemDe([&] { f->popFinanceiroFreteClick(nullptr); }), QString::fromUtf8(c.recusa));
    EXPECT_EQ(FreteRegistrado::Chamadas().size(), *c.recusa ? 0 : 1);
  }
}

TEST_P(NoteHeaderCommandsB, TransformarPedidoEmNotaEDeVolta) {
  ParamInteiro(QStringLiteral("TRANSFVENDATOP"), 20);
  ParamInteiro(QStringLiteral("TRANSFVENDAEMP"), 1);
  ParamInteiro(QStringLiteral("TRANSFPEDTOP"), 10);
  ParamInteiro(QStringLiteral("TRANSFPEDEMP"), 1);
  Pedido();
  TOP(20, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  {
    // A numbered order is refused before any field changes.
    Exec(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = 5 WHERE NUNOTA = 3"));
    auto f = Abre('P', 3);
    EXPECT_EQ(dvtest::MensagemDe([&] { f->popTransfNotaPedClick(); }),
              QStringLiteral("O Número da Nota já foi gerado, este documento não pode ser transformado!!"));
    EXPECT_EQ(f->queTGFCAB->State(), db::DataSetState::Browse);
    EXPECT_EQ(Txt(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = 3")), QStringLiteral("P"));
    Exec(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = 0 WHERE NUNOTA = 3"));
  }
  {
    auto f = Abre('P', 3);
    f->popTransfNotaPedClick();
    EXPECT_EQ(f->UltimaTransformacao, 2);
  }
  EXPECT_EQ(Txt(QStringLiteral("SELECT TIPMOV || '/' || CAST(CODTIPOPER AS VARCHAR(5)) FROM TGFCAB WHERE NUNOTA = 3")),
            QStringLiteral("V/20"));
  EXPECT_FALSE(dm->dba.InTransaction());
  {
    auto f = Abre('V', 3);
    f->popTransfNotaPedClick();
    EXPECT_EQ(f->UltimaTransformacao, 1);
  }
  EXPECT_EQ(Txt(QStringLiteral("SELECT TIPMOV || '/' || CAST(CODTIPOPER AS VARCHAR(5)) FROM TGFCAB WHERE NUNOTA = 3")),
            QStringLiteral("P/10"));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 3")), 2);
}

TEST_P(NoteHeaderCommandsB, LigarEDesligarDosPedidos) {
  // Sale 10 of partner 50 and its pending order 5 of the same product.
  TOP(1, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  Produto(100, {{"CODVOL", "UN"}, {"DECQTD", 2}});
  Nota(5, 10, QStringLiteral("P"), {{"CODPARC", 50}, {"STATUSNOTA", "L"}, {"DTNEG", Dt(2026, 11, 1)}});
  Item(5, 1, 100, 3, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
  Nota(10, 1, QStringLiteral("V"), {{"CODPARC", 50}});
  Item(10, 1, 100, 2, 10);
  auto f = Abre('V', 10);
  f->popLigaNotaPedidoClick();
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTA = 10 AND NUNOTAORIG = 5")), 2);
  // Unlinking gives the order back what the sale took.
  f->popDesligaNotaPedidoClick();
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 10")), 0);
  EXPECT_FALSE(dm->dba.InTransaction());
  // While the header is edited both are refused.
  f->queTGFCAB->Edit();
  EXPECT_EQ(dvtest::MensagemDe([&] { f->popDesligaNotaPedidoClick(); }),
            QStringLiteral("Confirme as alterações primeiro."));
  f->queTGFCAB->Cancel();
}

TEST_P(NoteHeaderCommandsB, PISCofinsNaOrdemDosCodigos) {
  Pedido();
  for (auto [codImp, base, valor] : {std::tuple{9, 100.0, 1.0}, {6, 1000.0, 16.5}, {7, 1000.0, 76.0}})
    Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", 3}, {"SEQUENCIA", 1}, {"CODIMP", codImp}, {"CODINC", 0},
                                      {"BASERED", base}, {"VALOR", valor}});
  auto f = Abre('P', 3);
  const QStringList linhas = f->TextoPISCofins(3).split(QLatin1Char('\n'));
  ASSERT_EQ(linhas.size(), 3);
  EXPECT_TRUE(linhas[0].startsWith(QStringLiteral("PIS Base: "))) << linhas[0].toStdString();
  EXPECT_TRUE(linhas[1].startsWith(QStringLiteral("COFINS Base: ")));
  EXPECT_TRUE(linhas[2].startsWith(QStringLiteral("CSSL Base: ")));
  EXPECT_EQ(linhas[0], QStringLiteral("PIS Base: ") + os::FormatFloat(QStringLiteral("###,###,##0.00"), 1000) +
                           QStringLiteral(" Valor: ") + os::FormatFloat(QStringLiteral("###,###,##0.00"), 16.5));
  Exec(QStringLiteral("DELETE FROM TGFDIN"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->popVerPISCofinsClick(); }), QStringLiteral("Não tem PIS/COFINS/CSSL calculado."));
}

DV_DB_TEST_SUITE(NoteHeaderCommandsB);

// ---- two users invoicing the same order directly ----------------------------------------------

class NoteHeaderCommandsBDuasEstacoes : public MotorNotasTest {
 protected:
  const QString kSenha = QStringLiteral("senha de teste");
};

// Both users press "Faturar Direto" on the same order at once: one note is
// made, the other user is refused, and the order's items are served once.
TEST_P(NoteHeaderCommandsBDuasEstacoes, FaturarDiretoOMesmoPedido) {
  TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"CODTIPOPERDESTINO", 20}});
  TOP(20, QStringLiteral("V"),
      {{"ATUALEST", "B"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"CALCICMS", "G"},
       {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"}, {"EMITENOTA", "N"}});
  Contador(QStringLiteral("VENDA"), 1, 41);
  Parceiro(5);
  Produto(100);
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 100}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"CODPARC", 0},
                                    {"STATUSLOTE", "N"}, {"ESTOQUE", 1000.0}, {"RESERVADO", 0.0}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
  Nota(10, 10, QStringLiteral("P"),
       {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 20.0}, {"CODNAT", 1}, {"CODCENCUS", 1}});
  Item(10, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
  const QStringList args{QStringLiteral("10")};
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                      QStringLiteral("FaturaDiretoCabecalho"), {args, args}, 120000);
  ASSERT_EQ(r.size(), 2u);
  // The loser is stopped by one of the billing's checks, depending on when
  // it read the order.
  const QSet<QString> recusas{
      QStringLiteral("Este Pedido/Nota foi alterado neste momento, outra pessoa pode estar faturando."),
      QStringLiteral("Este Pedido/Nota foi alterado neste segundo, outra pessoa pode estar faturando neste momento."),
      QStringLiteral("Não encontramos produtos. Cancelando a operação.")};
  int ok = 0;
  for (const auto& e : r) {
    if (e.codigo == 0) {
      ++ok;
      continue;
    }
    EXPECT_EQ(e.codigo, 1);
    EXPECT_TRUE(recusas.contains(e.erro.trimmed().split(QLatin1Char('\n')).last().trimmed())) << e.erro.toStdString();
  }
  EXPECT_EQ(ok, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 20")).toInt(), 1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTAORIG = 10")).toDouble(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 10 AND PENDENTE = 'S'")).toInt(), 0);
}

DV_DB_TEST_SUITE_POSTGRES(NoteHeaderCommandsBDuasEstacoes);

}  // namespace note_header_commands_b_test

namespace note_header_commands_b_test {

// The freight simulation, choosing carrier 1 at 77.00 and recording what it
// was asked.
class SimulacaoRegistrada : public TfilSimularCalcFrete {
 public:
  using TfilSimularCalcFrete::TfilSimularCalcFrete;
  bool Simula(int, qint64 destino, int, double volume, double peso, double) override {
    Pedidos() << QStringLiteral("%1 %2 %3").arg(destino).arg(peso).arg(volume);
    return true;
  }
  qint64 Transportadora() const override { return 1; }
  double ValorFrete() const override { return 77; }
  static QStringList& Pedidos() {
    static QStringList p;
    return p;
  }
};

TEST_P(NoteHeaderCommandsB, FreteCalculadoEEscolhaDaTransportadora) {
  Pedido({{"ORDEMCARGA", 4}, {"CODPARCDEST", 1}});
  Exec(QStringLiteral("UPDATE TGFPRO SET PESOBRUTO = 2, M3 = 0.5 WHERE CODPROD = 1"));
  Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", 4}, {"TIPCALCFRETE", 1}});
  auto f = Abre('P', 3);
  // The manual value needs a load order calculated by manual value.
  EXPECT_EQ(dvtest::MensagemDe([&] { f->popCalcularFreteClick(2); }),
            QStringLiteral("A ordem de carga não está configurada com o tipo de cálculo: \nValor Manual / Rateio por Peso."));
  Exec(QStringLiteral("UPDATE TGFORD SET TIPCALCFRETE = 6"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->popCalcularFreteClick(2); }), QString());
  Exec(QStringLiteral("UPDATE TGFCAB SET ORDEMCARGA = 0 WHERE NUNOTA = 3"));
  f->AbrirNota(3, QLatin1Char('P'));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->popCalcularFreteClick(2); }),
            QStringLiteral("A ordem de carga deve ser informada para\no cálculo de frete com valor manual."));
  // The simulation: the delivery partner, the items' weight (1.5 x 2) and
  // volume, or the weight typed on the header.
  RegistroFilSimularCalcFrete::Registra([] { return new SimulacaoRegistrada(); });
  const auto volta = qScopeGuard([] { RegistroFilSimularCalcFrete::Registra({}); });
  SimulacaoRegistrada::Pedidos().clear();
  f->popEscolherFreteClick();
  EXPECT_EQ(f->queTGFCAB->FieldByName(QStringLiteral("CODPARCTRANSP")).AsInteger(), 1);
  EXPECT_DOUBLE_EQ(f->queTGFCAB->FieldByName(QStringLiteral("VLRFRETE")).AsFloat(), 77);
  f->queTGFCAB->Cancel();
  Exec(QStringLiteral("UPDATE TGFCAB SET PESOBRUTO = 500 WHERE NUNOTA = 3"));
  f->AbrirNota(3, QLatin1Char('P'));
  f->popEscolherFreteClick();
  f->queTGFCAB->Cancel();
  EXPECT_EQ(SimulacaoRegistrada::Pedidos(), (QStringList{QStringLiteral("1 3 0.75"), QStringLiteral("1 500 0.75")}));
}

TEST_P(NoteHeaderCommandsB, DescontoProgressivoNoCabecalho) {
  // One step of 7.5 % over a gross value of 200.00 gives 15.00 off: the
  // header's "% Desconto" is 7.5.
  Pedido({{"VLRNOTA", 200}, {"VLRDESCTOT", 0}});
  auto f = Abre('P', 3);
  TfrmDescontoProgressivo::ExecutaModal = [](TfrmDescontoProgressivo& d) {
    d.queTGFIDA->Append();
    d.queTGFIDA->FieldByName(QStringLiteral("PERCENTUAL")).SetAsFloat(7.5);
    d.queTGFIDA->Post();
    d.btnOKClick();
    return d.result();
  };
  const auto volta = qScopeGuard([] { TfrmDescontoProgressivo::ExecutaModal = [](TfrmDescontoProgressivo& d) { return d.exec(); }; });
  f->popDescProgClick();
  EXPECT_DOUBLE_EQ(f->queTGFCAB->FieldByName(QStringLiteral("PercDesc")).AsFloat(), 7.5);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(NoteHeaderCommandsB, FaturarDiretoPedeConferenciaEAprovar) {
  // With the conference required, an order not approved is not invoiced.
  ParamLogico(QStringLiteral("EXIGECONFENT"), "S");
  Pedido({{"APROVADO", "N"}});
  TdmFaturamento::DialogosPreparo = false;
  auto f = Abre('P', 3);
  EXPECT_EQ(dvtest::MensagemDe([&] { f->popFaturamentoClick(); }), QStringLiteral("Pedido não aprovado por conferência."));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")), 1);
  // Approving: the order is marked and the screen emptied for the next one.
  f->btnAprovaClick();
  EXPECT_EQ(Txt(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 3")), QStringLiteral("S"));
  EXPECT_TRUE(f->queTGFCAB->IsEmpty());
  EXPECT_FALSE(dm->dba.InTransaction());
}

}  // namespace note_header_commands_b_test

namespace note_header_commands_b_test {

// The storage view of the linked notes, recording what it was asked.
class ArmazemRegistrado : public TfrmNotPedLigArmazem {
 public:
  using TfrmNotPedLigArmazem::TfrmNotPedLigArmazem;
  void Exibir(qint64 nuNota, qint64 numContrato, const QString& nomeParc, qint64 codParc, QWidget*) override {
    Pedidos() << QStringLiteral("%1 %2 %3 %4").arg(nuNota).arg(numContrato).arg(nomeParc).arg(codParc);
  }
  static QStringList& Pedidos() {
    static QStringList p;
    return p;
  }
};

TEST_P(NoteHeaderCommandsB, NotasLigadasNaVisaoDoArmazem) {
  // With the storage information shown, the linked notes open in the
  // storage view with the note's contract and partner.
  ParamLogico(QStringLiteral("MOSTRAINFCONCAC"), "S");
  Pedido({{"NUMCONTRATO", 12}});
  RegistroFrmNotPedLigArmazem::Registra([] { return new ArmazemRegistrado(); });
  const auto volta = qScopeGuard([] { RegistroFrmNotPedLigArmazem::Registra({}); });
  ArmazemRegistrado::Pedidos().clear();
  auto f = Abre('P', 3);
  EXPECT_TRUE(f->Entrada(QStringLiteral("Exibir Notas/Pedidos Ligados..."))->isEnabled());
  f->popExibNotPedLigadosClick();
  EXPECT_EQ(ArmazemRegistrado::Pedidos(), QStringList{QStringLiteral("3 12 PARCEIRO 50 50")});
}

}  // namespace note_header_commands_b_test

namespace note_header_commands_b_test {

// The financial sub-form, recording what the header asked of it.
class TitulosRegistrados : public TfrmNotaFinanceiro {
 public:
  void ExcluiFinanceiro() override { passos << QStringLiteral("exclui"); }
  void GeraFinanceiro() override { passos << QStringLiteral("gera"); }
  void GeraFinanceiroParcelado(num::Decimal, int parcelas, const QDate&) override {
    passos << QStringLiteral("parcelado %1").arg(parcelas);
  }
  QStringList passos;
};

TEST_P(NoteHeaderCommandsB, RefazerOFinanceiro) {
  // Value 0: nothing; a negotiation type of 3 instalments: the titles go and
  // come back by plan; without instalments the ordinary generation.
  const struct {
    double valor;
    int parcelas;
    QStringList passos;
  } casos[] = {{0, 3, {}},
               {100, 3, {QStringLiteral("exclui"), QStringLiteral("parcelado 3")}},
               {100, 0, {QStringLiteral("gera")}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.valor << " " << c.parcelas);
    Recria();
    Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 5}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "TPV 5"},
                                       {"ATIVO", "S"}, {"NROPARCELAS", c.parcelas}});
    Pedido({{"CODTIPVENDA", 5}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
    Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = :V WHERE NUNOTA = 3"), {{QStringLiteral("V"), db::BoundValue{c.valor}}});
    auto f = Abre('P', 3);
    TitulosRegistrados titulos;
    TfrmNotaFinanceiro* financeiro = f->NotaFinanceiro;
    f->NotaFinanceiro = &titulos;
    const auto volta = qScopeGuard([&] { f->NotaFinanceiro = financeiro; });
    f->popRefazoFinanceiroClick();
    // The header's own post before them may redo the titles as any post
    // does; the command's steps are the last ones.
    const QString feitos = titulos.passos.join(QLatin1Char(','));
    if (c.passos.isEmpty()) EXPECT_TRUE(titulos.passos.isEmpty()) << feitos.toStdString();
    else EXPECT_EQ(titulos.passos.mid(titulos.passos.size() - c.passos.size()), c.passos) << feitos.toStdString();
  }
}

TEST_P(NoteHeaderCommandsB, DescontoDosServicosSemServicosVaiParaOsProdutos) {
  // An order of products only: the services' discount moves to the note's
  // discount, with the message.
  Pedido();
  auto f = Abre('P', 3);
  db::DataSet& cab = *f->queTGFCAB;
  cab.Edit();
  ui_.script.shown.clear();
  dvtest::MensagemDe([&] { cab.FieldByName(QStringLiteral("VLRDESCSERV")).SetText(QStringLiteral("1")); });
  EXPECT_TRUE(ui_.script.Texts().contains(
      QStringLiteral("Não foram informados Serviços p/ter desconto, passando o desconto para os Produtos.")));
  EXPECT_DOUBLE_EQ(cab.FieldByName(QStringLiteral("VLRDESCSERV")).AsFloat(), 0);
  cab.Cancel();
}

}  // namespace note_header_commands_b_test

namespace note_header_commands_b_test {

// The follow-up view, recording the notes it was opened on.
class AcompanhamentoRegistrado : public TfrmFCAcompNF {
 public:
  using TfrmFCAcompNF::TfrmFCAcompNF;
  void AbrirAcompanhamento(qint64 nuNota, qint64 sequencia) override {
    Abertos() << QStringLiteral("%1/%2").arg(nuNota).arg(sequencia);
  }
  static QStringList& Abertos() {
    static QStringList a;
    return a;
  }
};

TEST_P(NoteHeaderCommandsB, ConfiguracaoICMSNoDialogo) {
  // The entry shows the note engine's description of the ICMS settings of
  // the note's items in the memo dialog.
  Pedido();
  auto f = Abre('P', 3);
  QString mostrado;
  TfrmResumo::ExecutaConfigICMS = [&](QDialog& d) {
    mostrado = d.findChild<QPlainTextEdit*>(QStringLiteral("memConfigICMS"))->toPlainText();
    d.show();
    QCoreApplication::processEvents();
    dvtest::Foto(d, "cabecalho_config_icms.png");
    d.hide();
    return int(QDialog::Accepted);
  };
  const auto volta = qScopeGuard([] { TfrmResumo::ExecutaConfigICMS = [](QDialog& d) { return d.exec(); }; });
  QAction* entrada = f->Entrada(QStringLiteral("Ver configurações para cálculo de ICMS..."));
  ASSERT_NE(entrada, nullptr);
  emit f->popProp->aboutToShow();
  ASSERT_TRUE(entrada->isEnabled());
  entrada->trigger();
  EXPECT_FALSE(mostrado.isEmpty());
  EXPECT_EQ(mostrado, Motor().DiagnosticoICMS(3, 0).join(QLatin1Char('\n')));
  ASSERT_NE(f->dlgConfigICMS, nullptr);
  EXPECT_EQ(f->dlgConfigICMS->objectName(), QStringLiteral("dlgConfigICMS"));
}

TEST_P(NoteHeaderCommandsB, AprovarConfirmaComAChaveDoModuloCentral) {
  // With the central data module's switch the approval confirms the order in
  // its own transaction; without it the order is only approved.
  for (const bool confirma : {false, true}) {
    SCOPED_TRACE(confirma);
    Recria();
    Pedido({{"APROVADO", "N"}});
    Exec(QStringLiteral("UPDATE TGFTOP SET BASENUMERACAO = 'V', TIPONUMERACAO = 'F', CALCICMS = 'G', ATUALLIVFIS = 'N',"
                        " PRECIFICA = 'N', TRAVAFIMIMP = 'N', CUPOMFISCAL = 'N', EMITENOTA = 'N' WHERE CODTIPOPER = 10"));
    Contador(QStringLiteral("VENDA"), 1, 41);
    dm->ConfirmaAposAprovar = confirma;
    const auto volta = qScopeGuard([this] { dm->ConfirmaAposAprovar = false; });
    auto f = Abre('P', 3);
    // The confirmation's error windows are read and closed.
    QStringList mensagensF12;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&mensagensF12] {
      if (auto* j = qobject_cast<TfrmMsg_F12*>(QApplication::activeModalWidget())) {
        mensagensF12 << j->lblMensagem->text();
        QKeyEvent tecla(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
        QCoreApplication::sendEvent(j, &tecla);
      }
    });
    vigia.start(20);
    f->btnAprovaClick();
    EXPECT_EQ(mensagensF12, QStringList());
    EXPECT_EQ(Txt(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 3")), QStringLiteral("S"));
    EXPECT_EQ(Txt(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 3")),
              confirma ? QStringLiteral("L") : QStringLiteral("A"));
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

TEST_P(NoteHeaderCommandsB, PedidosDeFreteDaTransportadora) {
  // The freight orders an extra-note freight may name: confirmed pending
  // purchase orders of a freight-order TOP, negotiated within DIASPEDFRET
  // days, with a pending freight service (SERVFRET).
  ParamInteiro(QStringLiteral("DIASPEDFRET"), 10);
  ParamTexto(QStringLiteral("SERVFRET"), QStringLiteral("7"));
  Pedido();
  TOP(20, QStringLiteral("O"), {{"PEDFRETE", "S"}});
  TOP(21, QStringLiteral("O"), {{"PEDFRETE", "N"}});
  Produto(7);
  Parceiro(60, {{"TIPPESSOA", "J"}, {"CGC_CPF", "12345678000195"}});
  Parceiro(61, {{"TIPPESSOA", "F"}, {"CGC_CPF", "12345678909"}});
  const QDateTime hoje(QDate::currentDate(), QTime(0, 0));
  const struct {
    qint64 nuNota;
    int top, parceiro, diasAtras;
    const char* pendente;
  } pedidos[] = {{20, 20, 60, 2, "S"},    // listed
                 {21, 20, 61, 1, "S"},    // listed, a person
                 {22, 21, 60, 1, "S"},    // TOP without freight orders
                 {23, 20, 60, 30, "S"},   // too old
                 {24, 20, 60, 1, "N"}};   // its service served
  for (const auto& p : pedidos) {
    Nota(p.nuNota, p.top, QStringLiteral("O"),
         {{"CODPARC", p.parceiro}, {"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"DTNEG", hoje.addDays(-p.diasAtras)},
          {"NUMNOTA", p.nuNota + 100}});
    Item(p.nuNota, 1, 7, 1, 50, {{"PENDENTE", QString::fromLatin1(p.pendente)}});
  }
  // The purchase of the freight (the field is on purchases' headers).
  TOP(12, QStringLiteral("C"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  Nota(4, 12, QStringLiteral("C"), {{"CODPARC", 50}});
  auto f = Abre('C', 4);
  TDBLine* linha = f->dbiCab->Lines().LinhaPorCampo(QStringLiteral("NUNOTAPEDFRET"));
  if (!linha) linha = f->dbiTransporte->Lines().LinhaPorCampo(QStringLiteral("NUNOTAPEDFRET"));
  ASSERT_NE(linha, nullptr);
  ASSERT_EQ(linha->ListTableDLG.data(), f->quePesqPedFrete);
  f->resize(900, 600);
  f->show();
  f->btnTransporteClick();
  QCoreApplication::processEvents();
  dvtest::Foto(*f, "cabecalho_transporte_pedido_frete.png");
  EXPECT_EQ(linha->LookupDisplay, QStringLiteral("NOMEPARC"));
  db::DataSet& lista = *f->quePesqPedFrete;
  lista.Open();
  QStringList linhas;
  for (lista.First(); !lista.Eof(); lista.Next())
    linhas << lista.FieldByName(QStringLiteral("NUNOTA")).AsString() + QLatin1Char(' ') +
                  lista.FieldByName(QStringLiteral("TIPMOV")).DisplayText() + QLatin1Char(' ') +
                  lista.FieldByName(QStringLiteral("STATUSNOTA")).DisplayText() + QLatin1Char(' ') +
                  lista.FieldByName(QStringLiteral("CGC_CPF")).DisplayText();
  EXPECT_EQ(linhas, (QStringList{QStringLiteral("20 O-Pedido de compra Sim 12.345.678/0001-95"),
                                 QStringLiteral("21 O-Pedido de compra Sim 123.456.789-09")}));
  // Choosing the list's current order makes its partner the carrier.
  lista.First();
  db::DataSet& cab = *f->queTGFCAB;
  cab.Edit();
  cab.FieldByName(QStringLiteral("NUNOTAPEDFRET")).SetAsInteger(20);
  EXPECT_EQ(cab.FieldByName(QStringLiteral("CODPARCTRANSP")).AsInteger(), 60);
  cab.Cancel();
  lista.Close();
  // Without freight services the list is refused.
  ParamTexto(QStringLiteral("SERVFRET"), QString());
  auto g = Abre('C', 4);
  EXPECT_EQ(dvtest::MensagemDe([&] { g->quePesqPedFrete->Open(); }),
            QStringLiteral("Parâmetro para serviços de frete [SERVFRET] deve ser preenchido."));
}

TEST_P(NoteHeaderCommandsB, AcompanhamentoDaNota) {
  Pedido();
  {
    // Without the partner card's view the entry says why it is off.
    auto f = Abre('P', 3);
    QAction* a = f->Entrada(QStringLiteral("Acompanhamento..."));
    ASSERT_NE(a, nullptr);
    emit f->popProp->aboutToShow();
    EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(a->toolTip(), QStringLiteral("Disponível quando o módulo de acompanhamento de notas existir"));
  }
  RegistroFrmFCAcompNF::Registra([] { return new AcompanhamentoRegistrado(); });
  const auto volta = qScopeGuard([] { RegistroFrmFCAcompNF::Registra({}); });
  AcompanhamentoRegistrado::Abertos().clear();
  auto f = Abre('P', 3);
  QAction* a = f->Entrada(QStringLiteral("Acompanhamento..."));
  emit f->popProp->aboutToShow();
  ASSERT_TRUE(a->isEnabled());
  a->trigger();
  EXPECT_EQ(AcompanhamentoRegistrado::Abertos(), QStringList{QStringLiteral("3/0")});
  // A new note has nothing to follow.
  f->AbrirNota(0, QLatin1Char('P'));
  emit f->popProp->aboutToShow();
  EXPECT_FALSE(a->isEnabled());
}

// The totals, transport and taxes buttons show their page with the cursor
// in it.
TEST_P(NoteHeaderCommandsB, BotoesDoDetalheFocamSuaPagina) {
  Pedido({});
  auto f = Abre('P', 3);
  f->resize(900, 600);
  f->show();
  QCoreApplication::processEvents();
  const std::pair<QAbstractButton*, QWidget*> casos[] = {
      {f->spbTransporte, f->pgcTransporte}, {f->btnImpostos, f->dbiImpostos}, {f->spbTotais, f->dbiTotais}};
  for (const auto& [botao, pagina] : casos) {
    SCOPED_TRACE(botao->objectName().toStdString());
    if (!botao->isVisible()) continue;
    botao->click();
    QCoreApplication::processEvents();
    QWidget* foco = f->focusWidget();
    EXPECT_TRUE(foco && (foco == pagina || pagina->isAncestorOf(foco)))
        << (foco ? foco->objectName().toStdString() : std::string("none"));
  }
}

TEST_P(NoteHeaderCommandsB, TipoIPIEmbalagemEmPalavras) {
  // The totals inspector shows the packaging IPI kind as words.
  for (const char* tipo : {"I", "N"}) {
    SCOPED_TRACE(tipo);
    Recria();
    Pedido({{"TIPIPIEMB", tipo}});
    auto f = Abre('P', 3);
    f->btnTotaisClick();
    TDBLine* linha = f->dbiTotais->Lines().LinhaPorCampo(QStringLiteral("TIPIPIEMB"));
    ASSERT_NE(linha, nullptr);
    f->resize(900, 600);
    f->show();
    QCoreApplication::processEvents();
    dvtest::Foto(*f, QStringLiteral("cabecalho_totais_ipi_embalagem_%1.png").arg(QLatin1String(tipo)));
    QString texto;
    if (auto* e = qobject_cast<QLineEdit*>(linha->Editor())) texto = e->text();
    else if (auto* c = qobject_cast<QComboBox*>(linha->Editor())) texto = c->currentText();
    EXPECT_EQ(texto, QString::fromLatin1(qstrcmp(tipo, "N") == 0 ? "Extra nota" : "Incluso"));
  }
}

}  // namespace note_header_commands_b_test
