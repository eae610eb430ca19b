// The header dataset's events and the header values, driven offscreen on
// both engines with the note engine registered: new-header defaults, the
// typed note value turned into discount or interest, the four discount
// modes, the freight ICMS, the edit checks, the CFOP handed to the items
// and the conditional recalculation.
#include <gtest/gtest.h>

#include <memory>

#include "base/TovQuery.h"
#include "base/rotinas.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace frmresumo_valores_test {

// Items of a tab that only record the CFOP they were given.
class ItensCFOP : public TfrmNotaItens {
 public:
  void DefineCFOP(int codCfo, bool interestadual) override {
    cfops << codCfo;
    interestaduais << interestadual;
  }
  QList<int> cfops;
  QList<bool> interestaduais;
};

// Item tabs that count their reloads and the discount checks asked of them.
class ItensRecarga : public TfrmNotaItens {
 public:
  void AtualizaItens() override { ++recargas; }
  void RevalidaDescontoMaximo(int evento) override { eventos << evento; }
  int recargas = 0;
  QList<int> eventos;
};

// Item tabs that only tell whether they are empty.
class ItensVazios : public TfrmNotaItens {
 public:
  explicit ItensVazios(bool vazio) : vazio_(vazio) {}
  bool EstaVazio() override { return vazio_; }

 private:
  bool vazio_;
};

// Company 1 in state 35; partner 100 in state 41, partner 101 in state 35;
// ICMS rate rows of both directions with a freight rate of 12 % over a base
// reduced by 20 %.
class ResumoValoresHeaderPosting : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    for (auto [cid, uf] : {std::pair{10, 35}, {20, 41}})
      Insere(QStringLiteral("TSICID"), {{"CODCID", cid}, {"NOMECID", QStringLiteral("CIDADE %1").arg(cid)}, {"UF", uf}});
    Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 10 WHERE CODEMP = 1"));
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
      Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}});
    Parceiro(100, {{"CODCID", 20}});
    Parceiro(101, {{"CODCID", 10}});
    Produto(1);
    Produto(2, {{"USOPROD", "S"}});
    Insere(QStringLiteral("TGFPRI"), {{"TIPRESTRICAO", "S"}, {"TIPRESTRICAO2", "S"}, {"PRIORIDADE", 99}});
    for (auto [orig, dest] : {std::pair{35, 41}, {41, 35}, {35, 35}})
      Insere(QStringLiteral("TGFICM"), {{"CODUFORIG", orig}, {"CODUFDEST", dest}, {"TIPRESTRICAO", "S"},
                                         {"CODRESTRICAO", 0}, {"TIPRESTRICAO2", "S"}, {"CODRESTRICAO2", 0},
                                         {"ALIQUOTA", 12}, {"ALIQFRETE", 12}, {"REDBASEFRETE", 20}});
  }
  // The header of a letter with the engine registered (after the settings).
  std::unique_ptr<TfrmResumo> Cabecalho(char letra) {
    Motor();
    return Cria(letra);
  }
  static double N(TfrmResumo& f, const char* campo) {
    return f.queTGFCAB->FieldByName(QLatin1String(campo)).AsFloat();
  }
  QString Msg(const std::function<void()>& f) { return dvtest::MensagemDe(f); }
};

// ---- new header ---------------------------------------------------------------------------

TEST_P(ResumoValoresHeaderPosting, PadroesDoNovoRegistro) {
  ParamInteiro("DIASVALPED", 15);
  auto p = Cabecalho('P');
  p->AbrirNota(0, QLatin1Char('P'));
  db::DataSet& cab = *p->queTGFCAB;
  ASSERT_EQ(cab.State(), db::DataSetState::Insert);
  const QDate hoje = p->Hoje;
  EXPECT_EQ(os::ToQDate(cab.FieldByName(QStringLiteral("DTVAL")).AsDateTime()), hoje.addDays(15));
  EXPECT_EQ(os::ToQDate(cab.FieldByName(QStringLiteral("DTMOV")).AsDateTime()), hoje);
  const QTime t = p->DataHoraCriacao.time();
  EXPECT_EQ(cab.FieldByName(QStringLiteral("HRMOV")).AsInteger(), t.hour() * 10000 + t.minute() * 100 + t.second());
  EXPECT_EQ(cab.FieldByName(QStringLiteral("STATUSNOTA")).AsString(), QStringLiteral("A"));
  EXPECT_EQ(cab.FieldByName(QStringLiteral("APROVADO")).AsString(), QStringLiteral("N"));
  EXPECT_EQ(cab.FieldByName(QStringLiteral("TIPMOV")).AsString(), QStringLiteral("P"));
  EXPECT_TRUE(cab.FieldByName(QStringLiteral("CODTIPVENDA")).IsNull());  // only J, L, Q, T, Z
  EXPECT_EQ(cab.FieldByName(QStringLiteral("PercDesc")).DisplayFormat, QStringLiteral("#0.00"));

  auto q = Cabecalho('Q');
  q->AbrirNota(0, QLatin1Char('Q'));
  EXPECT_EQ(q->queTGFCAB->FieldByName(QStringLiteral("CODTIPVENDA")).AsInteger(), 0);
  EXPECT_FALSE(q->queTGFCAB->FieldByName(QStringLiteral("CODTIPVENDA")).IsNull());
  EXPECT_EQ(os::ToQDateTime(q->queTGFCAB->FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime())
                .toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
            QStringLiteral("01/01/1998 00:00:00"));
  EXPECT_TRUE(q->queTGFCAB->FieldByName(QStringLiteral("DTVAL")).IsNull());  // no validity outside P
}

// ---- typed note value ----------------------------------------------------------------------

TEST_P(ResumoValoresHeaderPosting, ValorDaNotaDigitado) {
  TOP(10, "P");
  TOP(11, "P", {{"COMPLEMENTO", "S"}});
  const struct {
    const char* caso;
    int top;
    double digitado, desconto, perc, juro, valorNota, calculado;
  } casos[] = {
      {"abaixo do calculado: desconto", 10, 90, 10, 10, 0, 90, 90},
      {"acima do calculado: juro", 10, 105, 0, 0, 5, 105, 105},
      {"complemento: nada muda", 11, 105, 0, 0, 0, 105, 100},
      {"igual ao calculado", 10, 100, 0, 0, 0, 100, 100},
  };
  qint64 nu = 1;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Nota(nu, c.top, "P", {{"CODPARC", 101}, {"VLRNOTA", 100.0}});
    Item(nu, 1, 1, 1, 100);
    auto p = Cabecalho('P');
    p->AbrirNota(nu, QLatin1Char('P'));
    p->queTGFCAB->Edit();
    p->queTGFCAB->FieldByName(QStringLiteral("VLRNOTA")).SetAsFloat(c.digitado);
    EXPECT_DOUBLE_EQ(p->ValorNotaCalculado, c.calculado);
    EXPECT_DOUBLE_EQ(N(*p, "VLRDESCTOT"), c.desconto);
    EXPECT_DOUBLE_EQ(N(*p, "PercDesc"), c.perc);
    EXPECT_DOUBLE_EQ(N(*p, "VLRJURO"), c.juro);
    EXPECT_DOUBLE_EQ(N(*p, "VLRNOTA"), c.valorNota);
    // The detached handlers are back: a typed discount recomputes again.
    EXPECT_TRUE(static_cast<bool>(p->queTGFCAB->FieldByName(QStringLiteral("VLRDESCTOT")).OnChange));
    EXPECT_TRUE(static_cast<bool>(p->queTGFCAB->FieldByName(QStringLiteral("VLRNOTA")).OnChange));
    p->queTGFCAB->Cancel();
    ++nu;
  }
}

// ---- discount modes ------------------------------------------------------------------------

TEST_P(ResumoValoresHeaderPosting, ModosDeDesconto) {
  TOP(10, "P");
  // Plain mode: 5 % of 900.00 + 100.00 gives 50.00; the totals follow.
  Nota(1, 10, "P", {{"CODPARC", 101}, {"VLRNOTA", 900.0}, {"VLRDESCTOT", 100.0}});
  Item(1, 1, 1, 1, 1000);
  // Plain mode: 50.00 typed on 1,000.00 gives 5.00 %.
  Nota(2, 10, "P", {{"CODPARC", 101}, {"VLRNOTA", 1000.0}});
  Item(2, 1, 1, 1, 1000);
  auto p = Cabecalho('P');
  p->AbrirNota(1, QLatin1Char('P'));
  p->queTGFCAB->Edit();
  p->queTGFCAB->FieldByName(QStringLiteral("PercDesc")).SetText(QStringLiteral("5"));
  EXPECT_DOUBLE_EQ(N(*p, "VLRDESCTOT"), 50);
  EXPECT_DOUBLE_EQ(N(*p, "PercDesc"), 5);
  EXPECT_DOUBLE_EQ(N(*p, "VLRNOTA"), 950);
  EXPECT_FALSE(p->AplicandoPercentual || p->Recalculando);
  p->queTGFCAB->Cancel();

  p->AbrirNota(2, QLatin1Char('P'));
  p->queTGFCAB->Edit();
  p->queTGFCAB->FieldByName(QStringLiteral("VLRDESCTOT")).SetText(QStringLiteral("50,00"));
  EXPECT_DOUBLE_EQ(N(*p, "PercDesc"), 5);
  EXPECT_DOUBLE_EQ(N(*p, "VLRDESCTOT"), 50);
  EXPECT_DOUBLE_EQ(N(*p, "VLRNOTA"), 950);
  EXPECT_FALSE(p->AplicandoValorDesconto);
  p->queTGFCAB->Cancel();

  // A zero base gives no percentage (nothing divided); the discount would
  // make the value of a note with finance negative: refused, and the
  // header's marks are clear.
  Nota(3, 10, "P", {{"CODPARC", 101}, {"VLRNOTA", 0.0}});
  p->AbrirNota(3, QLatin1Char('P'));
  p->queTGFCAB->Edit();
  EXPECT_EQ(Msg([&] { p->queTGFCAB->FieldByName(QStringLiteral("VLRDESCTOT")).SetText(QStringLiteral("10")); }),
            QStringLiteral("Nota/Pedido com financeiro não pode ter valor negativo."));
  EXPECT_DOUBLE_EQ(N(*p, "PercDesc"), 0);
  EXPECT_FALSE(p->AplicandoValorDesconto || p->Recalculando);
  p->queTGFCAB->Cancel();
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRDESCTOT FROM TGFCAB WHERE NUNOTA = 3")).toDouble(), 0);
}

TEST_P(ResumoValoresHeaderPosting, DescontoAcimaDoLimiteESemBase) {
  Parametro(QStringLiteral("DESCBASEPENOTA"), {{QStringLiteral("NUMDEC"), 10.0}});
  TOP(10, "P");
  Nota(1, 10, "P", {{"CODPARC", 101}, {"VLRNOTA", 1000.0}});
  Item(1, 1, 1, 1, 1000);
  auto p = Cabecalho('P');
  p->AbrirNota(1, QLatin1Char('P'));
  p->queTGFCAB->Edit();
  // Above the limit: refused before anything changes.
  EXPECT_EQ(Msg([&] { p->queTGFCAB->FieldByName(QStringLiteral("PercDesc")).SetText(QStringLiteral("15")); }),
            QStringLiteral("% Desconto desprezado. Excedeu o limite permitido."));
  EXPECT_DOUBLE_EQ(N(*p, "PercDesc"), 0);
  EXPECT_DOUBLE_EQ(N(*p, "VLRDESCTOT"), 0);
  EXPECT_DOUBLE_EQ(N(*p, "VLRNOTA"), 1000);
  EXPECT_FALSE(p->AplicandoPercentual);
  p->queTGFCAB->Cancel();
}

TEST_P(ResumoValoresHeaderPosting, DescontoNoModoMateriaPrima) {
  ParamInteiro("EDITMPSOMPRECO", 1);
  TOP(10, "P");
  // Services only: the products' total is 0 while the note has items.
  Nota(1, 10, "P", {{"CODPARC", 101}, {"VLRNOTA", 100.0}});
  Item(1, 1, 2, 1, 100, {{"USOPROD", "S"}});
  auto p = Cabecalho('P');
  p->AbrirNota(1, QLatin1Char('P'));
  p->queTGFCAB->Edit();
  EXPECT_EQ(Msg([&] { p->queTGFCAB->FieldByName(QStringLiteral("PercDesc")).SetText(QStringLiteral("5")); }),
            QStringLiteral("Os produtos desta nota não permitem desconto. Zerando desconto."));
  EXPECT_DOUBLE_EQ(N(*p, "PercDesc"), 0);
  EXPECT_DOUBLE_EQ(N(*p, "VLRDESCTOT"), 0);
  // The value handler refuses a discount on a sale without products.
  EXPECT_EQ(Msg([&] { p->queTGFCAB->FieldByName(QStringLiteral("VLRDESCTOT")).SetText(QStringLiteral("5")); }),
            QStringLiteral("Valor da nota não pode ser alterado qdo possui apenas serviço."));
  EXPECT_DOUBLE_EQ(N(*p, "VLRDESCTOT"), 0);
  p->queTGFCAB->Cancel();
}

TEST_P(ResumoValoresHeaderPosting, DescontoPassaParaOsServicos) {
  TOP(10, "P");
  Nota(1, 10, "P", {{"CODPARC", 101}, {"VLRNOTA", 100.0}});
  Item(1, 1, 2, 1, 100, {{"USOPROD", "S"}});
  auto p = Cabecalho('P');
  p->ItensProdutos = new ItensVazios(true);
  p->ItensServicos = new ItensVazios(false);
  p->AbrirNota(1, QLatin1Char('P'));
  p->queTGFCAB->Edit();
  p->queTGFCAB->FieldByName(QStringLiteral("VLRDESCTOT")).SetText(QStringLiteral("30"));
  EXPECT_EQ(ui_.script.Last().text,
            QStringLiteral("Não foram informados Produtos p/ter desconto, passando o desconto para os serviços."));
  EXPECT_DOUBLE_EQ(N(*p, "VLRDESCSERV"), 30);
  EXPECT_DOUBLE_EQ(N(*p, "VLRDESCTOT"), 0);
  EXPECT_DOUBLE_EQ(N(*p, "PercDesc"), 0);
  p->queTGFCAB->Cancel();
}

// ---- freight ICMS ---------------------------------------------------------------------------

TEST_P(ResumoValoresHeaderPosting, ICMSDoFrete) {
  TOP(20, "C");
  TOP(30, "V");
  const struct {
    const char* caso;
    char letra;
    int top;
    double frete, base, icms;
  } casos[] = {
      {"compra", 'C', 20, 1000, 800, 96},
      {"venda", 'V', 30, 1000, 0, 0},
      {"compra sem frete", 'C', 20, 0, 0, 0},
  };
  qint64 nu = 1;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Nota(nu, c.top, QString(QLatin1Char(c.letra)),
         {{"CODPARC", 100}, {"TIPFRETE", "N"}, {"BASEICMSFRETE", 5.0}, {"ICMSFRETE", 1.0}});
    Item(nu, 1, 1, 1, 100);
    auto f = Cabecalho(c.letra);
    f->AbrirNota(nu, QLatin1Char(c.letra));
    f->queTGFCAB->Edit();
    f->queTGFCAB->FieldByName(QStringLiteral("VLRFRETE")).SetAsFloat(c.frete);
    EXPECT_DOUBLE_EQ(N(*f, "BASEICMSFRETE"), c.base);
    EXPECT_DOUBLE_EQ(N(*f, "ICMSFRETE"), c.icms);
    EXPECT_FALSE(f->Recalculando);
    f->queTGFCAB->Cancel();
    ++nu;
  }
}

// Insurance and packaging ICMS at the state's 12 %: the insurance handler
// computes only under ICMSPROPSEG "N"; the routine of both ignores it.
TEST_P(ResumoValoresHeaderPosting, ICMSDoSeguroEEmbalagem) {
  TOP(30, "V", {{"ICMSPROPSEG", "N"}});
  TOP(31, "V", {{"ICMSPROPSEG", "X"}});
  const struct {
    const char* caso;
    int top;
    const char* segIncICMS;
    double icmsSeguro, icmsRotina;
  } casos[] = {
      {"N com SEGINCICMS", 30, "S", 12, 12},
      {"N sem SEGINCICMS", 30, "N", 0, 1},
      {"outro ICMSPROPSEG: mantido", 31, "S", 1, 12},
  };
  qint64 nu = 1;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'SEGINCICMS'"));
    ParamLogico("SEGINCICMS", c.segIncICMS);
    Nota(nu, c.top, "V", {{"CODPARC", 101}, {"VLRICMSSEG", 1.0}});
    Item(nu, 1, 1, 1, 100);
    auto v = Cabecalho('V');
    v->AbrirNota(nu, QLatin1Char('V'));
    v->queTGFCAB->Edit();
    v->queTGFCAB->FieldByName(QStringLiteral("VLRSEG")).SetAsFloat(100);
    EXPECT_DOUBLE_EQ(N(*v, "VLRICMSSEG"), c.icmsSeguro);
    v->queTGFCAB->FieldByName(QStringLiteral("VLREMB")).SetAsFloat(50);
    EXPECT_DOUBLE_EQ(N(*v, "VLRICMSEMB"), 6);
    // Without SEGINCICMS the routine leaves the insurance ICMS as it is.
    v->queTGFCAB->FieldByName(QStringLiteral("VLRICMSSEG")).SetAsFloat(1);
    v->CalculaICMSSeguroEmbalagem();
    EXPECT_DOUBLE_EQ(N(*v, "VLRICMSSEG"), c.icmsRotina);
    // Both values 0: both ICMS values go.
    v->queTGFCAB->FieldByName(QStringLiteral("VLRSEG")).SetAsFloat(0);
    v->queTGFCAB->FieldByName(QStringLiteral("VLREMB")).SetAsFloat(0);
    v->queTGFCAB->FieldByName(QStringLiteral("VLRICMSSEG")).SetAsFloat(2);
    v->queTGFCAB->FieldByName(QStringLiteral("VLRICMSEMB")).SetAsFloat(3);
    v->CalculaICMSSeguroEmbalagem();
    EXPECT_DOUBLE_EQ(N(*v, "VLRICMSSEG"), 0);
    EXPECT_DOUBLE_EQ(N(*v, "VLRICMSEMB"), 0);
    v->queTGFCAB->Cancel();
    ++nu;
  }
}

// ---- edit checks ----------------------------------------------------------------------------

TEST_P(ResumoValoresHeaderPosting, ChecagensAntesDaEdicao) {
  TOP(10, "P", {{"ATUALEST", "B"}});
  Nota(5, 10, "P", {{"CODPARC", 101}, {"VLRNOTA", 10.0}});
  Insere("TGFVAR", {{"NUNOTA", 9}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 5}, {"SEQUENCIAORIG", 1}});
  Nota(6, 10, "P", {{"NUREM", 3}});
  Nota(7, 10, "P", {{"NROGAR", 4}});
  Insere("TGAGAR", {{"NROGAR", 4}, {"CONFIRMADA", "S"}});
  auto p = Cabecalho('P');
  p->AbrirNota(5, QLatin1Char('P'));
  // A billed order asks; No (the default) keeps the header as it was.
  ui_.script.Push(ui::mrNo);
  EXPECT_EQ(Msg([&] { p->queTGFCAB->Edit(); }), QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(ui_.script.Last().text,
            QStringLiteral("Este pedido já foi FATURADO.\nSuas alterações poderão AFETAR o ESTOQUE.\n\nContinua?"));
  EXPECT_EQ(p->queTGFCAB->State(), db::DataSetState::Browse);
  // Message 1056 runs the same checks without the question.
  const size_t mostradas = ui_.script.shown.size();
  p->MsgPodeAlterar();
  EXPECT_EQ(ui_.script.shown.size(), mostradas);
  EXPECT_DOUBLE_EQ(p->ValoresAnteriores.value(QStringLiteral("VLRNOTA")).toDouble(), 10);
  // Yes edits, with the snapshot taken and the changed fields cleared.
  p->CamposAlterados << QStringLiteral("X");
  ui_.script.Push(ui::mrYes);
  p->queTGFCAB->Edit();
  EXPECT_EQ(p->queTGFCAB->State(), db::DataSetState::Edit);
  EXPECT_TRUE(p->CamposAlterados.isEmpty());
  EXPECT_EQ(p->ValoresAnteriores.value(QStringLiteral("CODTIPOPER")).toInt(), 10);
  p->queTGFCAB->Cancel();

  // The change guard refuses a note tied to a remittance first, naming the
  // operation.
  p->AbrirNota(6, QLatin1Char('P'));
  const QString remessa = QStringLiteral("Alteração proibida. Nota Associada por Remessa, não pode ser alterada.");
  EXPECT_EQ(Msg([&] { p->queTGFCAB->Edit(); }), remessa);
  EXPECT_EQ(Msg([&] { p->MsgPodeAlterar(); }), remessa);
  p->AbrirNota(7, QLatin1Char('P'));
  EXPECT_EQ(Msg([&] { p->queTGFCAB->Edit(); }),
            QStringLiteral("Pedido associado a um Contrato de Garantia/CPR já confirmado, não pode ser alterado."));
}

// ---- a stored order stored again under another TOP ------------------------------------------

TEST_P(ResumoValoresHeaderPosting, TrocaDeTOPRecarregaItensERevalidaDescontos) {
  TOP(10, "P");
  TOP(11, "P");
  Nota(5, 10, "P", {{"CODPARC", 101}});
  auto p = Cabecalho('P');
  auto* produtos = new ItensRecarga;
  auto* servicos = new ItensRecarga;
  p->ItensProdutos = produtos;
  p->ItensServicos = servicos;
  p->AbrirNota(5, QLatin1Char('P'));
  db::DataSet& cab = *p->queTGFCAB;
  // The same TOP and negotiation type: no discount checked again, and only
  // the reloads any store makes (counted here).
  cab.Edit();
  cab.FieldByName(QStringLiteral("OBSERVACAO")).SetAsString(QStringLiteral("X"));
  int antes = produtos->recargas;
  EXPECT_EQ(Msg([&] { cab.Post(); }), QString());
  const int porGravacao = produtos->recargas - antes;
  EXPECT_TRUE(produtos->eventos.isEmpty());
  // A line still being typed in a tab refuses the new TOP.
  db::MemoryTable linha;
  linha.setParent(produtos);
  linha.FieldDefs = {{QStringLiteral("CODPROD"), db::FieldType::Integer, 0, false}};
  linha.Open();
  linha.Append();
  cab.Edit();
  cab.FieldByName(QStringLiteral("CODTIPOPER")).SetAsInteger(11);
  antes = produtos->recargas;
  EXPECT_EQ(Msg([&] { cab.Post(); }), QStringLiteral("Confirme ou cancele as informações primeiro."));
  EXPECT_EQ(produtos->recargas, antes);
  EXPECT_TRUE(produtos->eventos.isEmpty());
  linha.Cancel();
  linha.setParent(nullptr);
  // Once it is not: each tab reads its items again and the discounts of
  // products and services are checked again (event 27).
  antes = produtos->recargas;
  const int antesServicos = servicos->recargas;
  EXPECT_EQ(Msg([&] { cab.Post(); }), QString());
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = 5")).toInt(), 11);
  EXPECT_EQ(produtos->recargas - antes, porGravacao + 1);
  EXPECT_EQ(servicos->recargas - antesServicos, porGravacao + 1);
  EXPECT_EQ(produtos->eventos, QList<int>{27});
  EXPECT_EQ(servicos->eventos, QList<int>{27});
  EXPECT_FALSE(dm->dba.InTransaction());
}

// ---- TOP change and the items' CFOP ---------------------------------------------------------

TEST_P(ResumoValoresHeaderPosting, CFOPDaTOPParaOsItens) {
  TOP(20, "C", {{"ATUALLIVFIS", "E"}, {"CODCFO_ENTRADA", 1102}, {"CODCFO_ENTRADA_FORA", 2102},
                {"CODCFO_SAIDA", 5102}, {"CODCFO_SAIDA_FORA", 6102}});
  TOP(21, "C", {{"ATUALLIVFIS", "E"}, {"CODCFO_ENTRADA", 1202}, {"CODCFO_ENTRADA_FORA", 2202},
                {"COMPLEMENTO", "S"}});
  Nota(5, 20, "C", {{"CODPARC", 100}});
  auto c = Cabecalho('C');
  auto* itens = new ItensCFOP;
  auto* mps = new ItensCFOP;
  c->ItensProdutos = itens;
  c->ItensMateriasPrimas = mps;
  c->AbrirNota(5, QLatin1Char('C'));
  c->queTGFCAB->Edit();
  c->queTGFCAB->FieldByName(QStringLiteral("CODTIPOPER")).SetAsInteger(21);
  // Interstate partner, entry book: the TOP's CODCFO_ENTRADA_FORA, after 0.
  EXPECT_EQ(itens->cfops, (QList<int>{0, 2202}));
  EXPECT_EQ(mps->cfops, QList<int>{2202});
  EXPECT_TRUE(c->NotaInterestadual);
  EXPECT_TRUE(c->lblTitulo->text().endsWith(QStringLiteral("- Complemento ")));
  EXPECT_FALSE(c->TrocandoTOP || c->TOPValidada);
  EXPECT_TRUE(c->CamposAlterados.contains(QStringLiteral("CODTIPOPER")));
  c->queTGFCAB->Cancel();
}

// ---- dates ----------------------------------------------------------------------------------

TEST_P(ResumoValoresHeaderPosting, DataDoMovimentoEDataDoServidor) {
  TOP(10, "P");
  Nota(1, 10, "P", {{"CODPARC", 101}, {"DTMOV", Dt(2020, 3, 1)}, {"HRMOV", 10101}, {"DTNEG", Dt(2020, 3, 1)},
                    {"DTENTSAI", Dt(2020, 3, 1)}, {"DTFATUR", Dt(2020, 3, 1)}});
  Nota(2, 10, "P", {{"CODPARC", 101}, {"DTNEG", Dt(2020, 3, 1)}});
  auto p = Cabecalho('P');
  p->AbrirNota(1, QLatin1Char('P'));
  p->queTGFCAB->Edit();
  const QDate hoje = p->Hoje;
  // A movement date of today takes the time of the header's creation.
  p->queTGFCAB->FieldByName(QStringLiteral("DTMOV")).SetAsDateTime(os::EncodeDate(hoje.year(), hoje.month(), hoje.day()));
  const QTime t = p->DataHoraCriacao.time();
  EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("HRMOV")).AsInteger(),
            t.hour() * 10000 + t.minute() * 100 + t.second());
  EXPECT_TRUE(p->CamposAlterados.contains(QStringLiteral("DTMOV")));
  // The server's day for the negotiation, and for the later dates it passed.
  p->AplicaDataServidor();
  for (const char* c : {"DTNEG", "DTENTSAI", "DTFATUR"})
    EXPECT_EQ(os::ToQDate(p->queTGFCAB->FieldByName(QLatin1String(c)).AsDateTime()), hoje) << c;
  p->queTGFCAB->Cancel();
  // Without a billing date none is made up.
  p->AbrirNota(2, QLatin1Char('P'));
  p->AplicaDataServidor();
  EXPECT_EQ(p->queTGFCAB->State(), db::DataSetState::Edit);
  EXPECT_TRUE(p->queTGFCAB->FieldByName(QStringLiteral("DTFATUR")).IsNull());
  p->queTGFCAB->Cancel();
}

// ---- recalculation --------------------------------------------------------------------------

TEST_P(ResumoValoresHeaderPosting, RecalculoDaNota) {
  // Confirmed notes of the TOP may be changed (the recalculation stores
  // the header).
  TOP(10, "P", {{"CALCICMS", "G"}, {"ALTNFCONF", "S"}});
  Nota(1, 10, "P", {{"CODPARC", 101}, {"VLRNOTA", 0.0}});
  Item(1, 1, 1, 1, 100);
  Nota(2, 10, "P", {{"CODPARC", 101}, {"VLRNOTA", 0.0}, {"STATUSNOTA", "L"}});
  Item(2, 1, 1, 1, 100);
  auto p = Cabecalho('P');
  const QString vlr = QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = %1");
  // An open note of a CALCICMS "G" TOP is not recalculated.
  p->AbrirNota(1, QLatin1Char('P'));
  p->RecalcularNota(true, false);
  EXPECT_DOUBLE_EQ(Valor(vlr.arg(1)).toDouble(), 0);
  // A confirmed one is, and the value before the reload is kept.
  p->AbrirNota(2, QLatin1Char('P'));
  p->RecalcularNota(true, false);
  EXPECT_DOUBLE_EQ(Valor(vlr.arg(2)).toDouble(), 100);
  EXPECT_DOUBLE_EQ(N(*p, "VLRNOTA"), 100);
  EXPECT_DOUBLE_EQ(p->ValorNotaAnterior.Valor(), 0);
  EXPECT_FALSE(p->RecalculoNotaRodando);
  EXPECT_FALSE(dm->dba.InTransaction());
  // Suppressed: nothing.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 0 WHERE NUNOTA = 2"));
  p->RecalcularNota(true, true);
  EXPECT_DOUBLE_EQ(Valor(vlr.arg(2)).toDouble(), 0);

  // A recalculation of an open note that changes nothing cancels the edit
  // without a post.
  TOP(11, "P");
  Nota(3, 11, "P", {{"CODPARC", 101}, {"VLRNOTA", 0.0}});
  Item(3, 1, 1, 2, 50);
  p->AbrirNota(3, QLatin1Char('P'));
  p->RecalculaNota();
  EXPECT_DOUBLE_EQ(N(*p, "VLRNOTA"), 100);
  int posts = 0;
  const db::DataSetEvent antes = p->queTGFCAB->BeforePost;
  p->queTGFCAB->BeforePost = [&posts, antes](db::DataSet& d) {
    ++posts;
    if (antes) antes(d);
  };
  p->RecalculaNota();
  EXPECT_EQ(posts, 0);
  EXPECT_EQ(p->queTGFCAB->State(), db::DataSetState::Browse);
  EXPECT_FALSE(p->RegrasPostDesligadas || p->PosPostDesligado);
}

DV_DB_TEST_SUITE(ResumoValoresHeaderPosting);

}  // namespace frmresumo_valores_test
