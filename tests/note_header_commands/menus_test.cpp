// The header's and the item grid's pop-up menus: their layout and keys, the
// rule that enables them as the note's state changes, the header's change
// guard, the generic item commands (the multiplier, the dialogs opened with
// the item's keys) and the print gates of the header.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QApplication>
#include <QMenu>
#include <QTabWidget>

#include "base/report/dmRelatImpressao.h"
#include "base/security/frmSenhaGerenteEstoque.h"
#include "base/servicos/frmSerieProduto.h"
#include "commercial/noteheader/frmItensLocal.h"
#include "commercial/noteheader/frmMultiplicador.h"
#include "commercial/noteheader/frmPedidos.h"
#include "commercial/noteheader/frmProvEntrega.h"
#include "commercial/noteheader/resumoMenu.h"
#include "commercial/noteitems/menuItens.h"
#include "commercial/purchasing/frmRespPgtFornec.h"
#include "base/forms/dualList.h"
#include "platform/db/Field.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/Erros.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace menus_test {

// ---- the header's rule as a state table -------------------------------------------------

// An open, stored order of a TOP without special marks.
TEstadoMenuResumo Aberta(char tipMov = 'P') {
  // The starting point of most rows of the tables: a row changes a few fields of this state, so
  // its result can be put down to them. CodTipOper 1 matters to the rows with TOP lists, and
  // NuNota 7 makes the note a stored one, as zero stands for none. NumNota is left unset.
  TEstadoMenuResumo e;
  e.TipMov = QLatin1Char(tipMov);
  e.Aberto = true;
  e.StatusNota = QStringLiteral("A");
  e.Pendente = QStringLiteral("S");
  e.NuNota = 7;
  e.CodTipOper = 1;
  e.TemItens = true;
  e.TopAberto = true;
  return e;
}

// Differs from the open note in status and number alone. Pendente stays "S", so the invoicing row
// needs no further change, and the row that wants a note no longer pending sets "N" itself.
TEstadoMenuResumo Confirmada(char tipMov = 'P') {
  TEstadoMenuResumo e = Aberta(tipMov);
  e.StatusNota = QStringLiteral("L");
  e.NumNota = 55;
  return e;
}

// The rules are keyed by the caption as designed, so the text must match to the letter, with its
// "&" and dots. An empty result means that the rule leaves the entry as it is, which is not the
// same as false, which disables it.
std::optional<bool> Habilitado(const TEstadoMenuResumo& e, const char* entrada) {
  return RegrasMenuResumo(e).value(QString::fromUtf8(entrada)).Habilitado;
}

// The state is given as a function, so it is built inside the loop, after the row's name has been
// put in the trace. Rows are filled by position, so a new field belongs at the end or every row
// must change.
struct CasoCabecalho {
  const char* nome;
  std::function<TEstadoMenuResumo()> estado;
  const char* entrada;
  std::optional<bool> habilitado;
};

// Rows often come in pairs that differ in one field, so that the field under test decides.
// Interest of 5 alone does not enable the distribution, and the same 5 with DistJuro does; a
// discount of 5 needs no such mark. Keep the pair together when a rule changes.
TEST(NoteHeaderCommandsRegras, TabelaDeEstados) {
  // The TOP lists are compared by whole code: TOP 1 is refused against "10,11" although the digit
  // 1 occurs in both codes, while TOP 10 is found there. A plain text search would accept both.
  const CasoCabecalho casos[] = {
      // Printing follows the header's state, not the note's status.
      {"aberta imprime", [] { return Aberta(); }, "Imprimir nota...", true},
      {"em edição não imprime", [] { auto e = Aberta(); e.Editando = true; return e; }, "Imprimir nota...", false},
      {"vazia não imprime", [] { TEstadoMenuResumo e; e.TipMov = QLatin1Char('P'); return e; }, "Imprimir nota...", false},
      {"sem itens, TOP sem complemento", [] { auto e = Aberta(); e.SemItensParaImprimir = true; return e; },
       "Imprimir nota...", false},
      {"sem itens, complemento", [] { auto e = Aberta(); e.SemItensParaImprimir = true; e.TopComplemento = "S"; return e; },
       "Imprimir nota...", true},
      {"boleto como a nota", [] { auto e = Aberta(); e.Editando = true; return e; }, "Imprimir boleto/duplicata...", false},
      {"adicional sem confirmar (P)", [] { auto e = Aberta(); e.SemItensParaImprimir = true; e.TopImpNaoConf = "S"; return e; },
       "Imprimir nota adicional...", true},
      {"adicional sem confirmar (V)", [] { auto e = Aberta('V'); e.SemItensParaImprimir = true; e.TopImpNaoConf = "S"; return e; },
       "Imprimir nota adicional...", false},
      // Central printing right: an order prints, a sale does not.
      {"sem IMPNFCENTRAL, pedido", [] { auto e = Aberta('P'); e.ImpNfCentral = false; return e; }, "Imprimir nota...", true},
      {"sem IMPNFCENTRAL, venda", [] { auto e = Aberta('V'); e.ImpNfCentral = false; return e; }, "Imprimir nota...", false},
      {"e-mail só confirmada", [] { return Aberta(); }, "Enviar EMAIL", false},
      {"e-mail confirmada", [] { return Confirmada(); }, "Enviar EMAIL", true},
      {"faturar: confirmada e pendente", [] { return Confirmada(); }, "Faturar &Direto (com emissão da nota)...", true},
      {"faturar: não pendente", [] { auto e = Confirmada(); e.Pendente = "N"; return e; },
       "Faturar &Direto (com emissão da nota)...", false},
      {"faturar: aberta", [] { return Aberta(); }, "Faturar &Direto (com emissão da nota)...", false},
      // NF-e marks of the EDI.
      {"EDI", [] { auto e = Confirmada(); e.TopCodRemEdi = 3; e.StatusNFe = "A"; return e; }, "Gerar EDI...", true},
      {"EDI de NF-e denegada", [] { auto e = Confirmada(); e.TopCodRemEdi = 3; e.StatusNFe = "D"; return e; },
       "Gerar EDI...", false},
      {"EDI sem remessa", [] { return Confirmada(); }, "Gerar EDI...", false},
      {"PIS/COFINS ao incluir", [] { auto e = Aberta(); e.Inserindo = e.Editando = true; return e; },
       "Ver PIS/COFINS/CSSL...", false},
      {"ICMS sem nota", [] { auto e = Aberta(); e.NuNota = 0; return e; }, "Ver configurações para cálculo de ICMS...", false},
      // Weighing: whole TOP codes of the lists.
      {"pesagem N: TOP 1 fora de 10,11",
       [] { auto e = Confirmada('N'); e.TopPodePesagem = "S"; e.TopsNfTransp = "10,11"; return e; }, "Pesagem...", false},
      {"pesagem N: TOP 10 em 10,11",
       [] { auto e = Confirmada('N'); e.CodTipOper = 10; e.TopPodePesagem = "P"; e.TopsNfTransp = "10,11"; return e; },
       "Pesagem...", true},
      {"pesagem 3: impurezas",
       [] { auto e = Aberta('3'); e.CodTipOper = 4; e.TopPodePesagem = "S"; e.TopImpurezas = "4"; return e; }, "Pesagem...",
       true},
      {"pesagem 3: confirmada", [] { auto e = Confirmada('3'); e.CodTipOper = 4; e.TopPodePesagem = "S"; e.TopImpurezas = "4"; return e; },
       "Pesagem...", false},
      {"pesagem de outra letra não muda", [] { return Aberta('V'); }, "Pesagem...", std::nullopt},
      // Discounts and interest.
      {"distribui desconto", [] { auto e = Aberta(); e.VlrDescTot = 5; return e; }, "Distribuir Juro/Desconto entre os Produtos", true},
      {"juro sem DISTJURO", [] { auto e = Aberta(); e.VlrJuro = 5; return e; }, "Distribuir Juro/Desconto entre os Produtos", false},
      {"juro com DISTJURO", [] { auto e = Aberta(); e.VlrJuro = 5; e.DistJuro = true; return e; },
       "Distribuir Juro/Desconto entre os Produtos", true},
      {"até o máximo com % de desconto", [] { auto e = Aberta(); e.DescPro = true; e.PercDesc = 3; return e; },
       "Distribuir Perc.Desc.até Desc.Máximo", true},
      {"até o máximo sem DESCPRO", [] { auto e = Aberta(); e.PercDesc = 3; return e; }, "Distribuir Perc.Desc.até Desc.Máximo",
       std::nullopt},
      // Freight financial.
      {"outros fretes em aberto", [] { auto e = Aberta(); e.VlrOutros = 10; return e; }, "Financeiro de Outros Fretes...", true},
      {"frete da transportadora", [] { auto e = Confirmada(); e.TipFrete = "N"; e.VlrFrete = 9; e.CodParcTransp = 4; return e; },
       "Financeiro de Outros Fretes...", true},
      {"frete sem transportadora", [] { auto e = Confirmada(); e.TipFrete = "N"; e.VlrFrete = 9; return e; },
       "Financeiro de Outros Fretes...", false},
      {"negociações: compra", [] { return Aberta('C'); }, "Tipos de Negociações...", false},
      {"laudo exigido", [] { auto e = Aberta(); e.TopExigeLaudo = "S"; return e; }, "Laudo...", true},
      {"laudo oculto", [] { auto e = Aberta(); e.TopExigeLaudo = "S"; e.LaudoVisivel = false; return e; }, "Laudo...", false},
      {"transferência entre empresas", [] { auto e = Confirmada(); e.TemItensTransfEmpresas = true; return e; },
       "Gerar Transf.Aut.Entre Empresas", true},
      {"multiplicar com projeto", [] { auto e = Aberta(); e.CodProj = 3; return e; }, "Multiplicar...", true},
      {"multiplicar com site", [] { auto e = Aberta(); e.CodProj = 3; e.CodSite = 1; return e; }, "Multiplicar...", false},
      {"multiplicar confirmada", [] { auto e = Confirmada(); e.CodProj = 3; return e; }, "Multiplicar...", false},
      {"ajuste de entrada", [] { return Confirmada('C'); }, "Ajuste De Entrada...", true},
      {"ajuste sem número", [] { auto e = Confirmada('C'); e.NumNota = 0; return e; }, "Ajuste De Entrada...", false},
      {"financeiro como o botão", [] { auto e = Aberta(); e.BotaoFinanceiroHabilitado = true; return e; }, "Financeiro", true},
  };
  // EXPECT does not stop the loop, so one run reports all the failing rows, each under its name.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Both sides are optionals and must match exactly: a row that expects nullopt fails if the
    // rule starts to answer false.
    EXPECT_EQ(Habilitado(c.estado(), c.entrada), c.habilitado);
  }
}

TEST(NoteHeaderCommandsRegras, VisibilidadeEAbasDosItens) {
  // The same state is carried through the whole test and changed step by step, so each check
  // depends on the assignments before it.
  auto e = Confirmada('C');
  e.TopCompraTransf = QStringLiteral("1,");
  e.UtilizaLocal = true;
  EXPECT_EQ(RegrasMenuResumo(e).value(QStringLiteral("Gerar Transferências pela Compra...")).Visivel, true);
  e.TemTransferenciaOrigem = true;
  EXPECT_EQ(RegrasMenuResumo(e).value(QStringLiteral("Gerar Transferências pela Compra...")).Visivel, false);
  // Put back before the list changes, so that the hidden entry in the next check can come from the
  // TOP list alone and not from the existing transfer.
  e.TemTransferenciaOrigem = false;
  e.TopCompraTransf = QStringLiteral("11,");  // TOP 1 is not in "11,"
  EXPECT_EQ(RegrasMenuResumo(e).value(QStringLiteral("Gerar Transferências pela Compra...")).Visivel, false);
  // Grouped boletos: the reprint shows and the boleto print hides.
  e.AgrupBol = QStringLiteral("A");
  // A single value of AgrupBol swaps two entries, so one state must show the reprint and hide the
  // print.
  auto r = RegrasMenuResumo(e);
  EXPECT_EQ(r.value(QStringLiteral("Reimprimir Boleto (notas agrupadas)...")).Visivel, true);
  EXPECT_EQ(r.value(QStringLiteral("Imprimir boleto/duplicata...")).Visivel, false);
  // The item shortcuts follow the active tab.
  e.AbaItens = 1;
  // The tab's caption goes into the text of the entries, "Incluir " + "Produtos" + "...", while
  // the keys of the rules stay "Incluir" and "Alterar". Code that looks an entry up must use the
  // short key.
  e.CaptionAba = QStringLiteral("Produtos");
  r = RegrasMenuResumo(e);
  EXPECT_EQ(r.value(QStringLiteral("Incluir")).Visivel, true);
  EXPECT_EQ(r.value(QStringLiteral("Incluir")).Caption, QStringLiteral("Incluir Produtos..."));
  EXPECT_EQ(r.value(QStringLiteral("Alterar")).Caption, QStringLiteral("Alterar Produtos..."));
  // On the products tab the change entry shows at once but stays disabled until PodeAlterarItem is
  // set.
  EXPECT_EQ(r.value(QStringLiteral("Alterar")).Habilitado, false);
  e.PodeAlterarItem = true;
  EXPECT_EQ(RegrasMenuResumo(e).value(QStringLiteral("Alterar")).Habilitado, true);
  // PodeAlterarItem is still true here, so hiding the two entries comes from the tab and not from
  // the right to change.
  e.AbaItens = 0;  // "Matérias Primas"
  r = RegrasMenuResumo(e);
  EXPECT_EQ(r.value(QStringLiteral("Incluir")).Visivel, false);
  EXPECT_EQ(r.value(QStringLiteral("Alterar")).Visivel, false);
}

// Titles ordered by bank number: one boleto per bank number.
TEST(NoteHeaderCommandsRegras, BoletosAgrupadosPorNossoNumero) {
  using L = QList<QPair<QString, int>>;
  // Repeated titles with number "001" fold into one pair. The next line has two numbers with the
  // same 5 and keeps both, so the bank number decides and not the value beside it. An empty list
  // gives an empty list.
  EXPECT_EQ(BoletosAgrupadosResumo(L{{"001", 5}, {"001", 5}}), (L{{"001", 5}}));
  EXPECT_EQ(BoletosAgrupadosResumo(L{{"001", 5}, {"002", 5}}), (L{{"001", 5}, {"002", 5}}));
  EXPECT_EQ(BoletosAgrupadosResumo(L{{"001", 5}, {"001", 5}, {"003", 6}}), (L{{"001", 5}, {"003", 6}}));
  EXPECT_TRUE(BoletosAgrupadosResumo(L{}).isEmpty());
}

// ---- the item grid's rule --------------------------------------------------------------------

TEST(NoteHeaderCommandsRegras, AberturaDoMenuDeItens) {
  // Starts from an order with a product, a list that is not empty and kind "N", then lets the row
  // adjust it. Thus a row with an empty adjustment tests this very state.
  auto regra = [](const std::function<void(TEstadoMenuItens&)>& ajusta, const char* entrada) {
    TEstadoMenuItens e;
    e.TipMov = QLatin1Char('P');
    e.TemProduto = true;
    e.ListaVazia = false;
    e.Kind = QStringLiteral("N");
    ajusta(e);
    return RegrasMenuItens(e).value(QString::fromUtf8(entrada));
  };
  // Here an empty optional means that the row does not check that side, whereas in the header's
  // table it is a result to be met. The load separation row checks both: the entry is visible but
  // disabled.
  struct Caso {
    const char* nome;
    std::function<void(TEstadoMenuItens&)> ajusta;
    const char* entrada;
    std::optional<bool> habilitado, visivel;
  };
  // The asset rows show how several conditions must hold together: UsoProd "I" with AtualBem "C"
  // enables the purchase of assets, and dropping UsoProd or turning OnLine off disables it. The
  // cutting order likewise needs the mark on both product and company, and is refused for a sale.
  const Caso casos[] = {
      {"pedidos com produto", [](auto&) {}, "Pedidos...", true, std::nullopt},
      {"pedidos sem produto", [](auto& e) { e.TemProduto = false; }, "Pedidos...", false, std::nullopt},
      {"pedidos oculto", [](auto& e) { e.Visiveis.insert("Pedidos...", false); }, "Pedidos...", false, std::nullopt},
      {"série: kind N", [](auto&) {}, "Números de Série...", false, std::nullopt},
      {"série: kind E", [](auto& e) { e.Kind = "E"; }, "Números de Série...", true, std::nullopt},
      {"série: TOP R", [](auto& e) { e.Kind = "C"; e.AtualEst = "R"; }, "Números de Série...", false, std::nullopt},
      {"bem: compra", [](auto& e) { e.UsoProd = "I"; e.AtualBem = "C"; }, "Compra de Bens...", true, std::nullopt},
      {"bem: baixa com ATUALBEM 1", [](auto& e) { e.UsoProd = "I"; e.AtualBem = "1"; }, "Baixa de Bens...", true, std::nullopt},
      {"bem: produto não é bem", [](auto& e) { e.AtualBem = "C"; }, "Compra de Bens...", false, std::nullopt},
      {"bem: fora do on-line", [](auto& e) { e.UsoProd = "I"; e.AtualBem = "C"; e.OnLine = false; }, "Compra de Bens...", false,
       std::nullopt},
      {"revenda de uso D", [](auto& e) { e.UsoEmpresa = "D"; }, "Revenda (por Fórmula)...", true, std::nullopt},
      {"revenda com preço por MP", [](auto& e) { e.UsoEmpresa = "D"; e.MPPrecoPe = true; }, "Revenda (por Fórmula)...", false,
       std::nullopt},
      {"alterar", [](auto& e) { e.PodeAlterarItem = true; }, "Alterar...", true, std::nullopt},
      {"não pendente", [](auto& e) { e.Pendente = "S"; }, "Marcar Item como Não Pendente", true, std::nullopt},
      {"não pendente sem direito", [](auto& e) { e.Pendente = "S"; e.PodeAlterar = false; }, "Marcar Item como Não Pendente",
       false, std::nullopt},
      {"lote por validade", [](auto& e) { e.Kind = "L"; }, "Atender Lote por Data de Validade", true, std::nullopt},
      {"validade sem LOTEDTVAL", [](auto& e) { e.Kind = "L"; }, "Data de Validade do Lote...", false, std::nullopt},
      {"dimensões", [](auto& e) { e.TemDimensoes = true; }, "Informar Dimensões...", true, std::nullopt},
      {"telefone kind I", [](auto& e) { e.Kind = "I"; }, "Telefone e SIMCARD...", true, std::nullopt},
      {"provisão", [](auto& e) { e.ProvisEntrega = "S"; }, "Provisionar Entrega...", true, std::nullopt},
      {"ordem de corte", [](auto& e) { e.UtilOrdCorteProduto = e.UtilOrdCorteEmpresa = "S"; }, "Imprimir Ordem de Corte", true,
       std::nullopt},
      {"ordem de corte numa venda", [](auto& e) { e.TipMov = 'V'; e.UtilOrdCorteProduto = e.UtilOrdCorteEmpresa = "S"; },
       "Imprimir Ordem de Corte", false, std::nullopt},
      {"caixas vinculadas em compra", [](auto& e) { e.TipMov = 'C'; }, "Caixas Vinculadas...", std::nullopt, false},
      {"caixas para devolução", [](auto& e) { e.TipMov = 'D'; }, "Caixas para Devolução...", std::nullopt, true},
      {"pesagem do item", [](auto& e) { e.PesaItem = "S"; }, "Pesagem Item...", std::nullopt, true},
      {"separação de carga em compra", [](auto& e) { e.TipMov = 'C'; }, "Separação de Carga...", false, true},
      {"estoque do corte", [](auto& e) { e.EstoqueCortando = true; e.AdiarAtualEst = "S"; e.AtualEst = "B"; },
       "Atualizar Estoque de todos os itens, EXCLUINDO os que estejam em falta", std::nullopt, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const TRegraEntradaResumo r = regra(c.ajusta, c.entrada);
    // Compared only when the row gives a value; without the test, an entry that the rule leaves
    // alone would have to be spelt out in both columns.
    if (c.habilitado) EXPECT_EQ(r.Habilitado, c.habilitado);
    if (c.visivel) EXPECT_EQ(r.Visivel, c.visivel);
  }
  // The date is appended to the displayed text only; the entry is still found by its key "Data
  // Vigor".
  EXPECT_EQ(regra([](auto& e) { e.DataVigor = "01/12/2026"; }, "Data Vigor").Caption, QStringLiteral("Data Vigor: 01/12/2026"));
}

// ---- the header on a stored note ------------------------------------------------------------

class NoteHeaderCommands : public ItensNotaTest {
 protected:
  // Partner 1, product 1 and TOP 10 serve most tests below. TOP 10 is an order with ATUALFIN 0 and
  // ATUALEST "N"; the duplicate print test relies on that zero for its refusal, so changing it
  // here breaks that test.
  void SetUp() override {
    ItensNotaTest::SetUp();
    Parceiro(1);
    Produto(1, {{"CODVOL", "UN"}, {"DECQTD", 2}});
    TOP(10, "P", {{"ATUALFIN", 0}, {"ATUALEST", "N"}, {"TIPATUALFIN", "I"}});
  }
  // Clears the registration of the items tab, so that a test which calls RegistraNotaItens does
  // not change how the next test's header is built.
  void TearDown() override {
    FabricaNotaItens() = nullptr;
    ItensNotaTest::TearDown();
  }
  // Every action of a menu and its submenus.
  static QList<QAction*> Todas(QMenu* m) {
    // Goes down into submenus: the action that opens a submenu is listed first, followed by the
    // actions inside it. Without the recursion, a key repeated in a submenu would escape the F12
    // count.
    QList<QAction*> r;
    for (QAction* a : m->actions()) {
      r << a;
      if (a->menu()) r << Todas(a->menu());
    }
    return r;
  }
};

// Every designed entry exists in its place with its key; F12 is given once.
TEST_P(NoteHeaderCommands, LeiauteEAtalhosDoCabecalho) {
  auto p = Cria('P');
  int quantos = 0;
  const TItemMenuResumo* itens = ItensMenuResumo(quantos);
  for (int i = 0; i < quantos; ++i) {
    // Separators all share the caption "-", so they cannot be looked up by it.
    if (qstrcmp(itens[i].Caption, "-") == 0) continue;
    const QString chave = QString::fromUtf8(itens[i].Caption);
    SCOPED_TRACE(chave.toStdString());
    QAction* a = p->Entrada(chave);
    // The creation frees the entries a letter does not have.
    if (!a) continue;
    // The designed text is parsed into a QKeySequence, so the two sides are compared as keys and
    // not as spelling.
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(itens[i].Atalho)));
    if (*itens[i].Submenu) {
      // value(0) gives null when the action was added nowhere. The ASSERT then ends the test
      // before the cast and the title are used.
      ASSERT_NE(a->associatedObjects().value(0), nullptr);
      auto* menu = qobject_cast<QMenu*>(a->associatedObjects().value(0));
      ASSERT_NE(menu, nullptr);
      EXPECT_EQ(menu->title(), QString::fromUtf8(itens[i].Submenu));
    }
  }
  // Qt treats a key held by two active actions as ambiguous and runs neither, so a second F12 in
  // the menu would silence both.
  int f12 = 0;
  for (QAction* a : Todas(p->popProp))
    if (a->shortcut() == QKeySequence(Qt::Key_F12)) ++f12;
  EXPECT_EQ(f12, 1);
  // The two captions are names of one action: its text may change with the note, and a lookup by
  // either name must still reach it.
  EXPECT_EQ(p->Entrada(QStringLiteral("Transformar Nota em Pedido")),
            p->Entrada(QStringLiteral("Transformar Pedido em Nota")));
  EXPECT_EQ(p->Entrada(QStringLiteral("Cadastrar Parceiro (resumido)..."))->shortcut(), QKeySequence(Qt::Key_F2));
  // The menu has not been opened at this point, so these two checks are on the state the header
  // gives its entries before the opening rule has run.
  EXPECT_FALSE(p->Entrada(QStringLiteral("Pesagem TVL Pega..."))->isVisible());
  EXPECT_FALSE(p->Entrada(QStringLiteral("Bens..."))->isEnabled());
}

// The rule applied when the menu opens, on an open and on a confirmed note.
TEST_P(NoteHeaderCommands, MenuAbertoEConfirmado) {
  // Both notes get an item, as a note without items may have its printing refused, and the test
  // wants the status to be the main difference.
  Nota(5, 10, "P", {{"VLRNOTA", 10.0}});
  Item(5, 1, 1, 1, 10);
  Nota(6, 10, "P", {{"STATUSNOTA", "L"}, {"NUMNOTA", 9}, {"VLRNOTA", 10.0}});
  Item(6, 1, 1, 1, 10);
  auto p = Cria('P');
  p->resize(900, 600);
  for (qint64 nota : {5, 6}) {
    SCOPED_TRACE(nota);
    // The signal is emitted by hand after each note is opened, so the rule runs for that note
    // without a window. Skipping it would leave the entries as they were for the note before.
    p->AbrirNota(nota, QLatin1Char('P'));
    emit p->popProp->aboutToShow();
    const bool confirmada = nota == 6;
    EXPECT_TRUE(p->Entrada(QStringLiteral("Imprimir nota..."))->isEnabled());
    // The e-mail entry is the one that tells the notes apart; printing and the ICMS settings must
    // be enabled for both.
    EXPECT_EQ(p->Entrada(QStringLiteral("Enviar EMAIL"))->isEnabled(), confirmada);
    EXPECT_EQ(p->Entrada(QStringLiteral("Ver configurações para cálculo de ICMS..."))->isEnabled(), true);
    // The picture is taken only when a folder was given, and the checks above do not depend on it.
    // popup() returns at once, unlike exec(), so the events are processed to draw the menu before
    // the picture.
    if (!dvtest::PastaFotos().isEmpty()) {
      p->show();
      p->popProp->popup(p->mapToGlobal(QPoint(30, 30)));
      QApplication::processEvents();
      EXPECT_TRUE(dvtest::Foto(*p->popProp, confirmada ? "menu_cabecalho_confirmada.png" : "menu_cabecalho_aberta.png"));
      p->popProp->hide();
    }
  }
}

// The partner's company name: the tick is kept in the user's settings and
// found again by the next header.
TEST_P(NoteHeaderCommands, RazaoSocialGuardadaPorUsuario) {
  {
    // The block ends the life of the first header before the second is made, so the second can
    // learn of the tick only from what was stored.
    auto p = Cria('P');
    QAction* a = p->Entrada(QStringLiteral("Exibir Razão Social para o Parceiro"));
    ASSERT_TRUE(a->isCheckable());
    EXPECT_FALSE(a->isChecked());
    // trigger() both flips the tick and runs the command. The command must change three things
    // together: the flag in use, the "ExibirRazaoSocial=S" text among the preferences and the mark
    // that they have changed.
    a->trigger();
    EXPECT_TRUE(p->ExibirRazaoSocial);
    EXPECT_TRUE(p->Preferencias.contains(QStringLiteral("ExibirRazaoSocial=S")));
    EXPECT_TRUE(p->PreferenciasAlteradas);
    p->close();
  }
  auto q = Cria('P');
  EXPECT_TRUE(q->Entrada(QStringLiteral("Exibir Razão Social para o Parceiro"))->isChecked());
  EXPECT_TRUE(q->ExibirRazaoSocial);
}

// The header's item entries follow the active tab and run the tab's own
// commands; a product chosen elsewhere (message 1025) reaches the products
// tab.
TEST_P(NoteHeaderCommands, EntradasDeItensDoCabecalho) {
  // Done before the header opens the note, since the products tab must exist by the time it is
  // asserted below.
  RegistraNotaItens();
  Nota(5, 10, "P", {{"CODPARC", 1}});
  Item(5, 1, 1, 2, 10);
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  ASSERT_NE(p->ItensProdutos, nullptr);
  p->resize(900, 600);
  p->show();
  // The tab is chosen before the menu's signal, because the rule reads the active tab to show and
  // name the item entries.
  p->pagItens->setCurrentWidget(p->tbsProdutos);
  emit p->popProp->aboutToShow();
  QAction* incluir = p->Entrada(QStringLiteral("Incluir"));
  EXPECT_TRUE(incluir->isVisible());
  EXPECT_EQ(incluir->text(), QStringLiteral("Incluir Produtos..."));
  EXPECT_TRUE(p->Entrada(QStringLiteral("Alterar"))->isEnabled());
  db::DataSet* itens = p->ItensProdutos->Itens();
  ASSERT_NE(itens, nullptr);
  // The entry acts on the tab's own dataset: changing leads to Edit and including to Insert. Each
  // is cancelled, so that the next command starts from a row at rest and nothing is written.
  p->Entrada(QStringLiteral("Alterar"))->trigger();
  EXPECT_EQ(itens->State(), db::DataSetState::Edit);
  itens->Cancel();
  incluir->trigger();
  EXPECT_EQ(itens->State(), db::DataSetState::Insert);
  itens->Cancel();
  // The last argument is the product chosen elsewhere, and it must land in CODPROD of the tab's
  // dataset.
  EXPECT_TRUE(p->RecebeMensagemParametros(ui::MSG_ESCOLHE_PRODUTO, nullptr, 0, 1));
  EXPECT_EQ(itens->FieldByName(QStringLiteral("CODPROD")).AsInteger(), 1);
  // The message may leave the row being edited, so it is dropped before the keys are tried.
  if (itens->State() != db::DataSetState::Browse) itens->Cancel();
  // The header's keys work with the menu closed: F7 shows the financial
  // panel, F8 the totals.
  QApplication::setActiveWindow(p.get());
  // Qt matches shortcuts against the active window, so the window is made active and given a
  // focused button before the key clicks.
  p->activateWindow();
  p->spbTotais->setFocus();
  // Enabled by hand, so that F7 does not depend on what the note's TOP does with the button.
  p->spbFinanceiro->setEnabled(true);
  QTest::keyClick(p->spbTotais, Qt::Key_F7);
  EXPECT_TRUE(p->spbFinanceiro->isChecked());
  QTest::keyClick(p->spbTotais, Qt::Key_F8);
  EXPECT_TRUE(p->spbTotais->isChecked());
  p->hide();
}

// The guard of the changing commands: a stored note needs the change
// right, a new one the insert right; a remittance note refuses, except
// while the header's own confirmation runs.
TEST_P(NoteHeaderCommands, GuardaDeAlteracao) {
  // Note 5 tests the access rights and note 6, with its NUREM filled, tests the remittance rule.
  Nota(5, 10, "P");
  Nota(6, 10, "P", {{"NUREM", 3}});
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  const QString proibida = QStringLiteral("Alteração proibida pelo controle de acesso.");
  struct Caso {
    bool incluir, alterar;
    QString esperado;
  };
  // On a stored note the insert right counts for nothing: with insert alone the guard refuses,
  // with change alone it passes, and with neither it refuses. An empty message means that the
  // command may go on.
  for (const Caso& c : {Caso{true, false, proibida}, Caso{false, true, QString()}, Caso{false, false, proibida}}) {
    p->SetPodeIncluir(c.incluir);
    p->SetPodeAlterar(c.alterar);
    EXPECT_EQ(dvtest::MensagemDe([&] { p->VerificaAlteracaoPermitida(); }), c.esperado) << c.incluir << c.alterar;
  }
  // A new note: the insert right serves.
  p->SetPodeIncluir(true);
  // Append puts the header's dataset into insertion, so the guard now looks at the insert right.
  // The change right is taken away on the next line to show that it is not asked for.
  p->queTGFCAB->Append();
  p->SetPodeAlterar(false);
  EXPECT_EQ(dvtest::MensagemDe([&] { p->VerificaAlteracaoPermitida(); }), QString());
  // The new note is dropped and the change right given back, so that the refusal on note 6 can
  // come only from the remittance.
  p->queTGFCAB->Cancel();
  p->SetPodeAlterar(true);
  p->AbrirNota(6, QLatin1Char('P'));
  EXPECT_EQ(dvtest::MensagemDe([&] { p->VerificaAlteracaoPermitida(); }),
            QStringLiteral("Nota Associada por Remessa, não pode ser alterada."));
  // The same note and rights as the line before, with only this flag raised. It must go down again
  // afterwards, since while it is up the remittance rule is skipped.
  p->Confirmando = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { p->VerificaAlteracaoPermitida(); }), QString());
  p->Confirmando = false;
}

// Without the special right nor a stock manager's authorisation, neither
// the reprint nor the e-mail goes anywhere (the authorisation window is
// cancelled); with the manager's access letter the command goes on to the
// note engine.
TEST_P(NoteHeaderCommands, ImpressaoEEmailSemDireito) {
  ParamLogico(QStringLiteral("REGIMPPED"), "S");
  // The logged user is stored with access letter "A", which does not spare the authorisation
  // window. Later the letter becomes "E", and the same command no longer asks.
  Insere(QStringLiteral("TSIUSU"), {{"CODUSU", dm->CodUsuLogado}, {"NOMEUSU", "TESTE"}, {"CONTACESSO", "A"}, {"INTERNO", "-"}});
  Nota(6, 10, "P", {{"STATUSNOTA", "L"}, {"NUMNOTA", 9}, {"VLRNOTA", 10.0}});
  Item(6, 1, 1, 1, 10);
  Motor();
  auto p = Cria('P');
  p->AbrirNota(6, QLatin1Char('P'));
  // Without this right the reprint and the e-mail must both ask for the stock manager.
  p->SetPodeEspeciais(false);
  int cancelados = 0;
  // The watcher has to be in place before the click, because a modal window holds the code until
  // it is closed. It rejects the window and counts it; the result is kept in a local of its block,
  // so each click has its own watcher.
  auto cancela = [&] {
    return dvtest::QuandoModal<TfrmSenhaGerenteEstoque>([&](TfrmSenhaGerenteEstoque& d) {
      ++cancelados;
      d.reject();
    });
  };
  {
    auto t = cancela();
    EXPECT_EQ(dvtest::MensagemDe([&] { p->mnuImpNotaClick(); }), QString());
  }
  {
    auto t = cancela();
    EXPECT_EQ(dvtest::MensagemDe([&] { p->popEnviaEMAILClick(); }), QString());
  }
  // The count proves that both commands really asked. Empty messages alone would also fit a
  // command that did nothing at all.
  EXPECT_EQ(cancelados, 2);
  // A cancelled authorisation must leave no trace: no row in TGFACT and the note still confirmed.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 6")).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 6")).toString(), QStringLiteral("L"));
  // The manager's letter: the reprint reaches the note's numbering.
  Exec(QStringLiteral("UPDATE TSIUSU SET CONTACESSO = 'E'"));
  const QString msg = dvtest::MensagemDe([&] { p->mnuImpNotaClick(); });
  EXPECT_EQ(cancelados, 2);
  // Two outcomes are accepted, a message from the engine or one row in TGFACT, since either shows
  // that the command went past the authorisation. The count above, still 2, shows that no window
  // was opened.
  EXPECT_TRUE(!msg.isEmpty() || Valor(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 6")).toInt() == 1) << msg.toStdString();
}

TEST_P(NoteHeaderCommands, ReimpressaoSemNossoNumero) {
  Nota(6, 10, "P", {{"STATUSNOTA", "L"}, {"NUMNOTA", 9}});
  auto p = Cria('P');
  p->AbrirNota(6, QLatin1Char('P'));
  // Note 6 is confirmed but has no financial titles, so there is no bank number to reprint from.
  EXPECT_EQ(dvtest::MensagemDe([&] { p->mnuReimprimirBoletaClick(); }),
            QStringLiteral("Não é possivel a reimpressão do Boleto. Campo Nosso Numero no Financeiro da Nota não está preenchido."));
  // The refusal comes from ATUALFIN 0 in the fixture's TOP 10 and is given before anything is
  // printed.
  EXPECT_EQ(dvtest::MensagemDe([&] { p->mnuImpDuplicataClick(); }), QStringLiteral("TOP não atualiza financeiro."));
}

// ---- the item grid -------------------------------------------------------------------------

TEST_P(NoteHeaderCommands, LeiauteDoMenuDeItens) {
  Nota(5, 10, "P");
  Item(5, 1, 1, 2, 10);
  TfrmNotaItensGrade& a = Aba(5);
  int quantos = 0;
  const TItemMenuItens* itens = ItensMenuItens(quantos);
  for (int i = 0; i < quantos; ++i) {
    if (qstrcmp(itens[i].Caption, "-") == 0) continue;
    SCOPED_TRACE(itens[i].Caption);
    QAction* e = a.EntradaItem(QString::fromUtf8(itens[i].Caption));
    // Stricter than the header's layout test: the grid must have an action for each designed
    // entry, so a missing one ends the test here.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->shortcut(), QKeySequence(QString::fromLatin1(itens[i].Atalho)));
  }
  // The actions made before the layout keep their objects.
  EXPECT_EQ(a.EntradaItem(QStringLiteral("Pesquisar por Cód.Volume")), a.popPesqCodVol);
  EXPECT_TRUE(a.popPesqCodVol->isChecked());
  // The two display filters exclude each other.
  QAction* pedidos = a.EntradaItem(QStringLiteral("Exibir no CTRL+P Somente Produtos de Pedidos Pendentes do Parceiro"));
  QAction* consig = a.EntradaItem(QStringLiteral("Exibir no CTRL+P Somente Produtos de Consignações Pendentes do Parceiro"));
  // The two filters are switched in both directions, so that each is seen to clear the other and
  // not just one of them.
  consig->trigger();
  EXPECT_TRUE(consig->isChecked());
  EXPECT_FALSE(pedidos->isChecked());
  pedidos->trigger();
  EXPECT_TRUE(pedidos->isChecked());
  EXPECT_FALSE(consig->isChecked());
  // Opening the menu: the item may be changed.
  emit a.popProp->aboutToShow();
  // These entries depend on the rule run by the menu's signal on the line before, with the grid
  // standing on the item just stored.
  EXPECT_TRUE(a.EntradaItem(QStringLiteral("Alterar..."))->isEnabled());
  EXPECT_TRUE(a.EntradaItem(QStringLiteral("Pedidos..."))->isEnabled());
  if (!dvtest::PastaFotos().isEmpty()) {
    pagina->resize(900, 400);
    pagina->show();
    a.popProp->popup(pagina->mapToGlobal(QPoint(30, 30)));
    QApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(*a.popProp, "menu_itens.png"));
    a.popProp->hide();
  }
}

// The multiplier: quantity in another unit keeps 9 places, the total 2; the
// order links follow; 1 changes nothing; a refusal of a later item undoes
// the earlier ones.
TEST_P(NoteHeaderCommands, MultiplicadorDeItens) {
  // The product's own unit takes no decimals (DECQTD 0), but the item is sold in CX. This is what
  // lets 3 x 1.5 stay 4.5 instead of being rounded to a whole number.
  Produto(2, {{"CODVOL", "KG"}, {"DECQTD", 0}});
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 2}, {"CODVOL", "CX"}, {"CONTROLE", " "}, {"QUANTIDADE", 1.0},
                                     {"DIVIDEMULTIPLICA", "M"}});
  Nota(4, 10, "P");
  Nota(5, 10, "P");
  Item(5, 1, 2, 3, 10.01, {{"CODVOL", "CX"}, {"PERCDESC", 10}});
  Item(5, 2, 1, 2, 5);
  // Links item 1 of note 5 to item 1 of note 4 with 3 attended. The multiplier must carry it
  // along, to 4.5.
  Ligacao(5, 1, 4, 1, 3);
  TfrmNotaItensGrade& a = Aba(5);
  // A factor of 1 must leave the quantity at 3, which is checked before the real multiplication.
  a.MultiplicaItens(1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 5 AND SEQUENCIA = 1")).toDouble(), 3);
  a.MultiplicaItens(1.5);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 5 AND SEQUENCIA = 1")).toDouble(), 4.5);
  // 4.5 x 10.01 = 45.045, rounded to 45.05 with the half going up.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 5 AND SEQUENCIA = 1")).toDouble(), 45.05);
  // The discount is taken on the total already rounded: 10% of 45.05 is 4.505, which gives 4.51.
  // Taken on 45.045 it would be 4.5045 and give 4.50, so the order of the two roundings matters.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRDESC FROM TGFITE WHERE NUNOTA = 5 AND SEQUENCIA = 1")).toDouble(), 4.51);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 5 AND SEQUENCIA = 2")).toDouble(), 3);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 5")).toDouble(), 4.5);
  // The multiplier must close its own transaction, both after a success here and after the refusal
  // below.
  EXPECT_FALSE(dm->dba.InTransaction());
  // Item by item: a third-party stock item refuses and nothing stays.
  ParamLogico(QStringLiteral("VALESTMULT"), "S");
  Exec(QStringLiteral("UPDATE TGFITE SET ATUALESTTERC = 'N' WHERE SEQUENCIA = 1"));
  // The refused item is the second one on purpose: the first has been dealt with by then, so the
  // test can see whether its change is undone.
  Exec(QStringLiteral("UPDATE TGFITE SET ATUALESTTERC = 'P' WHERE SEQUENCIA = 2"));
  // A new grid is opened because the UPDATEs went straight to the table, behind the back of the
  // rows already loaded in the first one.
  TfrmNotaItensGrade& b = Aba(5);
  EXPECT_EQ(dvtest::MensagemDe([&] { b.MultiplicaItens(2); }),
            QStringLiteral("Não preparado para multiplicar estoque de terceiros."));
  EXPECT_FALSE(dm->dba.InTransaction());
  // Item 1 would stand at 9 if its doubling had been kept; 4.5 is the value from before the
  // refused call.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 5 AND SEQUENCIA = 1")).toDouble(), 4.5);
}

// Each item entry opens its window with the current item's keys.
TEST_P(NoteHeaderCommands, DialogosComAsChavesDoItem) {
  // PROVISENTREGA "S" is what enables the delivery entry used below, and the fixture's TOP 10 does
  // not set it.
  TOP(11, "P", {{"ATUALFIN", 0}, {"ATUALEST", "N"}, {"PROVISENTREGA", "S"}});
  Nota(5, 11, "P", {{"CODPARC", 1}});
  Item(5, 1, 1, 2, 10);
  Item(5, 2, 1, 4, 10);
  TfrmNotaItensGrade& a = Aba(5);
  // Moves to item 2, whose quantity 4 differs from the 2 of item 1, so a window opened with the
  // wrong row is noticed.
  a.dsetSingle->Last();
  QString pedidos;
  // ExecutaModal is shared by the whole class, so the old value is kept and put back right after
  // the click. The replacement refers to locals of this test and must not outlive it. The other
  // two windows follow the same steps.
  const auto antesPedidos = TfrmPedidos::ExecutaModal;
  TfrmPedidos::ExecutaModal = [&](QDialog& d) {
    pedidos = d.windowTitle();
    return int(ui::mrCancel);
  };
  a.EntradaItem(QStringLiteral("Pedidos..."))->trigger();
  TfrmPedidos::ExecutaModal = antesPedidos;
  EXPECT_FALSE(pedidos.isEmpty());
  QString provisao;
  const auto antesProv = TfrmProvEntrega::ExecutaModal;
  TfrmProvEntrega::ExecutaModal = [&](TfrmProvEntrega& d) {
    provisao = d.lblProduto->text() + QLatin1Char('|') + d.lblQtdNeg->text();
    return int(ui::mrCancel);
  };
  emit a.popProp->aboutToShow();
  // trigger() does nothing on a disabled action, so this is asserted first; otherwise a disabled
  // entry would show up only as an empty text.
  ASSERT_TRUE(a.EntradaItem(QStringLiteral("Provisionar Entrega..."))->isEnabled());
  a.EntradaItem(QStringLiteral("Provisionar Entrega..."))->trigger();
  TfrmProvEntrega::ExecutaModal = antesProv;
  EXPECT_TRUE(provisao.contains(QStringLiteral("4"))) << provisao.toStdString();
  int multiplicador = 0;
  const auto antesMult = TfrmMultiplicador::ExecutaModal;
  TfrmMultiplicador::ExecutaModal = [&](TfrmMultiplicador&) {
    ++multiplicador;
    return int(ui::mrCancel);
  };
  a.EntradaItem(QStringLiteral("Multiplicador..."))->trigger();
  TfrmMultiplicador::ExecutaModal = antesMult;
  EXPECT_EQ(multiplicador, 1);
  // The multiplier window was opened once and answered with cancel, so the quantity must still be
  // 4.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 5 AND SEQUENCIA = 2")).toDouble(), 4);
}

// The item menu's keys belong to the grid: the grid claims them (so the
// header's keys of the same combination stay out) and runs the entry.
TEST_P(NoteHeaderCommands, TeclasDoMenuDeItens) {
  Nota(5, 10, "P");
  Item(5, 1, 1, 2, 10);
  TfrmNotaItensGrade& a = Aba(5);
  int abertas = 0;
  const auto antes = TfrmItensLocal::ExecutaModal;
  TfrmItensLocal::ExecutaModal = [&](TfrmItensLocal&) {
    ++abertas;
    return int(ui::mrCancel);
  };
  // Qt offers a key as ShortcutOverride before it looks for shortcuts. A widget that accepts the
  // offer gets the key as an ordinary press, which is how the grid keeps Ctrl+G from the header.
  QKeyEvent pedido(QEvent::ShortcutOverride, Qt::Key_G, Qt::ControlModifier);
  // Events start out accepted, so the mark is cleared first; only then does an accepted event
  // prove that the grid took it.
  pedido.ignore();
  QApplication::sendEvent(a.gri1, &pedido);
  EXPECT_TRUE(pedido.isAccepted());
  // F2 is the header's key for registering a partner, so the grid must leave the offer unaccepted
  // and let it pass.
  QKeyEvent outra(QEvent::ShortcutOverride, Qt::Key_F2, Qt::NoModifier);
  outra.ignore();
  QApplication::sendEvent(a.gri1, &outra);
  EXPECT_FALSE(outra.isAccepted());
  // The claim above runs nothing. The press is sent separately, as Qt would do after an accepted
  // offer, and must open the window exactly once.
  QKeyEvent tecla(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier);
  QApplication::sendEvent(a.gri1, &tecla);
  TfrmItensLocal::ExecutaModal = antes;
  EXPECT_EQ(abertas, 1);
}

// The supplier evaluation of the current item, and the field chooser only
// with the special right.
TEST_P(NoteHeaderCommands, AvaliacaoECamposDoItem) {
  Nota(5, 10, "C", {{"CODPARC", 1}});
  Item(5, 1, 1, 2, 10);
  Item(5, 2, 1, 3, 10);
  TfrmNotaItensGrade& a = Aba(5);
  // Moves to item 2, so the text expected from the window has to read 5/2; item 1 would give 5/1.
  a.dsetSingle->Last();
  QString perguntas;
  RegistraRespPgtFornec();  // the window opens by its registered name, as the program registers it
  {
    auto t = dvtest::QuandoModal<TfrmRespPgtFornec>([&](TfrmRespPgtFornec& d) {
      perguntas = QStringLiteral("%1 %2/%3 prod %4 parc %5").arg(d.TipoRegistro).arg(d.NuNota).arg(d.Sequencia).arg(d.CodProd).arg(d.CodParc);
      d.reject();
    });
    a.EntradaItem(QStringLiteral("Avaliação de Fornecedores"))->trigger();
  }
  EXPECT_EQ(perguntas, QStringLiteral("I 5/2 prod 1 parc 1"));
  int escolhas = 0;
  // One watcher serves both clicks. The first click comes without the special right and must open
  // nothing, so the count ends at 1.
  auto t = dvtest::QuandoModal<TfilCamposVisiveis>([&](TfilCamposVisiveis& d) {
    ++escolhas;
    d.reject();
  });
  a.PodeEspeciais = false;
  a.EntradaItem(QStringLiteral("Campos..."))->trigger();
  a.PodeEspeciais = true;
  a.EntradaItem(QStringLiteral("Campos..."))->trigger();
  EXPECT_EQ(escolhas, 1);
  // Third-party raw materials are refused under a TOP that updates stock
  // at the confirmation.
  Exec(QStringLiteral("UPDATE TGFTOP SET ADIARATUALEST = 'S'"));
  // Opened after the TOP was changed, so that the grid works with ADIARATUALEST "S" and the
  // command is refused.
  TfrmNotaItensGrade& b = Aba(5);
  EXPECT_EQ(dvtest::MensagemDe([&] { b.popBuscaMPTerceirosClick(); }),
            QString::fromUtf8("Não preparado para \"Atualização de Estoque na Confirmação\" quando o parâmetro "
                              "LOTAUTKIT ligado."));
}

// Takes the place of the serial number window: it writes down what it was called with and answers
// 1 without showing anything, so the test can check the item, product, stock sign, status and
// quantity it was given.
class SeriesGravadas : public TfrmSerieProduto {
 public:
  using TfrmSerieProduto::TfrmSerieProduto;
  // Static because the registry creates the object by itself and the test never holds it.
  static inline QStringList chamadas;
  int InformarSeries(qint64 nuNota, int sequencia, int, int, int, int, int codProd, int sinal, const QString&,
                     const QString& statusNota, const QString& tipMov, double quantidade, TDateTime, bool, bool,
                     bool) override {
    chamadas << QStringLiteral("%1/%2 prod %3 sinal %4 %5 %6 qtd %7")
                    .arg(nuNota)
                    .arg(sequencia)
                    .arg(codProd)
                    .arg(sinal)
                    .arg(statusNota, tipMov)
                    .arg(quantidade);
    return 1;
  }
};

// The serial numbers of an item: a sale of a kind-E product takes them out
// of stock; a purchase of a kind-C product carries its range in the item and
// opens nothing.
TEST_P(NoteHeaderCommands, NumerosDeSerie) {
  RegistroFrmSerieProduto::Registra([] { return new SeriesGravadas(QCoreApplication::instance()); });
  // The list is static and keeps the calls of an earlier run of this test, so it is emptied before
  // the first click.
  SeriesGravadas::chamadas.clear();
  Produto(3, {{"CODVOL", "UN"}, {"TIPCONTEST", "E"}});
  Produto(4, {{"CODVOL", "UN"}, {"TIPCONTEST", "C"}});
  // The two TOPs set the cases apart: 20 is a sale with ATUALEST "B" and 21 a purchase with
  // ATUALEST "E".
  TOP(20, "V", {{"ATUALFIN", 0}, {"ATUALEST", "B"}});
  TOP(21, "C", {{"ATUALFIN", 0}, {"ATUALEST", "E"}});
  Nota(5, 20, "V");
  Item(5, 1, 3, 2, 10);
  Nota(6, 21, "C");
  Item(6, 1, 4, 2, 10);
  TfrmNotaItensGrade& v = Aba(5);
  v.EntradaItem(QStringLiteral("Números de Série..."))->trigger();
  // The sale passes sign -1, as the goods leave the stock, along with status "A" and the item's
  // quantity of 2.
  EXPECT_EQ(SeriesGravadas::chamadas, QStringList{QStringLiteral("5/1 prod 3 sinal -1 A V qtd 2")});
  TfrmNotaItensGrade& c = Aba(6);
  c.EntradaItem(QStringLiteral("Números de Série..."))->trigger();
  // Still the one call from the sale: the purchase must not reach InformarSeries.
  EXPECT_EQ(SeriesGravadas::chamadas.size(), 1);
  // An empty registration takes the recording class away, so that later tests do not get it in
  // place of the real window.
  RegistroFrmSerieProduto::Registra({});
}

// "Visualizar...": the items in landscape, titled with the note's numbers.
TEST_P(NoteHeaderCommands, ListagemDosItens) {
  Nota(5, 10, "P", {{"NUMNOTA", 9}});
  Item(5, 1, 1, 2, 10);
  Item(5, 2, 1, 3, 10);
  TfrmNotaItensGrade& a = Aba(5);
  QString titulo, despejo;
  const auto antes = TdmRelatImpressao::ExibePreview;
  // Receives the report that would go to the preview window. The report is run inside this
  // function, while the reference is valid, and just its title and text are kept for the checks.
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
    titulo = r.titulo;
    EXPECT_EQ(r.orientacao, QPageLayout::Landscape);
    // Printing to a dump gives the output as text, so the content can be searched without a
    // printer or a window.
    rel::SaidaDespejo d;
    rel::Motor(r).Imprime(d);
    despejo = d.resultado;
  };
  a.EntradaItem(QStringLiteral("Visualizar..."))->trigger();
  TdmRelatImpressao::ExibePreview = antes;
  // The title carries both numbers of the note, the internal 5 and the printed 9, so a mix-up
  // between the two is seen.
  EXPECT_EQ(titulo, QStringLiteral("Produto NUNota: 5 Nro Nota: 9 (Visualização)"));
  EXPECT_TRUE(despejo.contains(QStringLiteral("Registros impressos:"))) << despejo.left(400).toStdString();
}

// Only the tests on the database fixture need this. The rule tables under NoteHeaderCommandsRegras
// are plain TEST cases, which run without it and without a database.
DV_DB_TEST_SUITE(NoteHeaderCommands);

}  // namespace menus_test
