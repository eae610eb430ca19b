// The item grid's pop-up menu: its layout, its keys, its opening rule and
// the generic item commands (orders, sale by formula, entry by location,
// dimensions, delivery provision, the quantity multiplier, the pending mark,
// the raw-material summary, the cutting order and the listing).
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/parametrosDV.h"
#include "base/forms/dualList.h"
#include "base/report/relCab.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "base/servicos/BensDaNota.h"
#include "base/servicos/IDmOrdemCorte.h"
#include "base/servicos/IFrmConsPreEst.h"
#include "base/servicos/IFrmResMatPrima.h"
#include "base/servicos/IFrmSerieProduto.h"
#include "commercial/noteheader/frmItensLocal.h"
#include "commercial/noteheader/frmMultiplicador.h"
#include "commercial/noteheader/frmPedidos.h"
#include "commercial/noteheader/frmProvEntrega.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/dmLigaNotaPedido.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmKit.h"
#include "base/servicos/IAvaliacaoFornecedores.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Mensagens.h"
#include "platform/Erros.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmNotaItensMenu {

// Raised by the formula sale and by the cutting order while the item dataset is being edited, so
// neither command starts over values that have not been posted.
const char* const kConfirmeOuCancele = "Confirme ou cancele as informações primeiro.";

// The entries made by the creation before the layout, by caption.
QAction* Existente(const QList<QAction*>& acoes, const QString& caption) {
  // The comparison is exact, accents and any "&" mnemonic included, and the first match wins. A
  // caption that differs by one character from the layout table makes the caller create a second
  // entry instead of reusing this one.
  for (QAction* a : acoes)
    if (a->text() == caption) return a;
  // Null tells MontaMenuItens that it has to create the entry itself.
  return nullptr;
}

}  // namespace frmNotaItensMenu
}  // namespace

// Rebuilds the pop-up from the table given by ItensMenuItens and fills EntradasItens, the caption
// index that the other menu methods use. It must run before ConfiguraMenuItens, popPropPopup or
// TeclaMenuItens can find anything. It is meant for one run per menu, because each run connects
// the handlers again on the entries it reuses.
void TfrmNotaItensGrade::MontaMenuItens() {
  const QList<QAction*> antes = popProp->actions();
  // removeAction only detaches the entry and does not delete it, so the pointers in "antes" stay
  // valid and can be placed again below. An entry whose caption is not in the table simply stays
  // off the menu.
  for (QAction* a : antes) popProp->removeAction(a);
  QMap<QString, QMenu*> submenus;
  int quantos = 0;
  const TItemMenuItens* itens = ItensMenuItens(quantos);
  for (int i = 0; i < quantos; ++i) {
    const TItemMenuItens& x = itens[i];
    const QString nomeSub = QString::fromUtf8(x.Submenu);
    QMenu* destino = popProp;
    if (!nomeSub.isEmpty()) {
      // A submenu is created when the first row naming it is reached, so its position comes from
      // that row. Later rows with the same name join it, even when other rows stand between them.
      destino = submenus.value(nomeSub);
      if (!destino) {
        destino = popProp->addMenu(nomeSub);
        submenus.insert(nomeSub, destino);
        // The submenu's own action is indexed under its name as well, which lets
        // ConfiguraMenuItens hide a whole submenu, such as "Opções por Lote", like any single
        // entry.
        EntradasItens.insert(nomeSub, destino->menuAction());
      }
    }
    // Separators leave the loop before the index is filled, so "-" never becomes a key and no
    // handler can be tied to one.
    if (qstrcmp(x.Caption, "-") == 0) {
      destino->addSeparator();
      continue;
    }
    const QString caption = QString::fromUtf8(x.Caption);
    QAction* a = frmNotaItensMenu::Existente(antes, caption);
    if (a) {
      // A reused entry keeps the visibility, enabled state and checkable flag set at its creation.
      // The table's Oculto, Desligado and Marcavel flags count only for entries created in the
      // other branch.
      destino->addAction(a);
    } else {
      a = destino->addAction(caption);
      a->setVisible(!x.Oculto);
      a->setEnabled(!x.Desligado);
      a->setCheckable(x.Marcavel);
    }
    // Atalho must point to a string even when there is no key, since its first character is read
    // here. An empty string leaves the entry's present shortcut alone.
    if (*x.Atalho) a->setShortcut(QKeySequence(QString::fromLatin1(x.Atalho)));
    // The key is the table's caption and not the action's current text, so a lookup still works
    // after popPropPopup or ConfiguraMenuItens changes the text. Captions must therefore be unique
    // across submenus, as a later duplicate would replace the earlier pointer.
    EntradasItens.insert(caption, a);
  }
  // Ties a caption to a member function. The call goes through Protegido, so an exception thrown
  // by a command, such as a refusal from Avisa, passes through there and not straight into Qt's
  // signal dispatch. A caption absent from the index is skipped silently.
  auto liga = [this](const char* caption, auto fn) {
    if (QAction* a = EntradaItem(QString::fromUtf8(caption)))
      QObject::connect(a, &QAction::triggered, this, [this, fn] { Protegido([this, fn] { (this->*fn)(); }); });
  };
  liga("Pedidos...", &TfrmNotaItensGrade::popPedidosClick);
  liga("Números de Série...", &TfrmNotaItensGrade::popNumerosSerieClick);
  liga("Revenda (por Fórmula)...", &TfrmNotaItensGrade::popRevendaFormulaClick);
  liga("Multiplicador...", &TfrmNotaItensGrade::popMultiplicadorClick);
  liga("Preços...", &TfrmNotaItensGrade::looProdCustomDlg);
  liga("Lançar por Local/Controle...", &TfrmNotaItensGrade::popLancaItensLocalClick);
  liga("Marcar Item como Não Pendente", &TfrmNotaItensGrade::popNaoPendenteClick);
  liga("Incluir os Produtos do Carrinho de Compras", &TfrmNotaItensGrade::popIncluirCarrinhoClick);
  liga("Resumo MP...", &TfrmNotaItensGrade::popResumoMPClick);
  liga("Visualizar...", &TfrmNotaItensGrade::popVisualizarClick);
  liga("Informar Dimensões...", &TfrmNotaItensGrade::popDimensoesClick);
  liga("Incluir...", &TfrmNotaItensGrade::IncluirItem);
  liga("Alterar...", &TfrmNotaItensGrade::AlterarItem);
  liga("Provisionar Entrega...", &TfrmNotaItensGrade::popProvEntregaClick);
  liga("Imprimir Ordem de Corte", &TfrmNotaItensGrade::popOrdemCorteClick);
  liga("Avaliação de Fornecedores", &TfrmNotaItensGrade::popAvaliacaoFornecedoresClick);
  liga("Campos...", &TfrmNotaItensGrade::popCamposClick);
  liga("Buscar MP de Terceiros pela Produção", &TfrmNotaItensGrade::popBuscaMPTerceirosClick);
  // The two display filters of the product lookup exclude each other.
  QAction* pedidos = EntradaItem(QStringLiteral("Exibir no CTRL+P Somente Produtos de Pedidos Pendentes do Parceiro"));
  QAction* consig =
      EntradaItem(QStringLiteral("Exibir no CTRL+P Somente Produtos de Consignações Pendentes do Parceiro"));
  if (pedidos && consig) {
    // Checking one filter unchecks the other. That second change emits toggled(false), which the
    // handlers ignore, so the two cannot call each other endlessly, and both may be off at once.
    QObject::connect(pedidos, &QAction::toggled, this, [consig](bool m) { if (m) consig->setChecked(false); });
    QObject::connect(consig, &QAction::toggled, this, [pedidos](bool m) { if (m) pedidos->setChecked(false); });
  }
  // The rules are evaluated on every opening, because they depend on the current item and on the
  // dataset's state, which change while the menu is closed.
  QObject::connect(popProp, &QMenu::aboutToShow, this, [this] { Protegido([this] { popPropPopup(); }); });
  // Run here too, so that the asset entries are already off before the menu is opened for the
  // first time.
  DesligaBensSemModulo();
}

// Sets what depends on the tab, the movement type and the parameters. It works on the index built
// by MontaMenuItens. What depends on the current item is left to popPropPopup, which may override
// the visibility chosen here.
void TfrmNotaItensGrade::ConfiguraMenuItens(bool servicos, bool materiaPrima) {
  // Absent entries are tolerated, which the services tab needs: its location entry is taken out of
  // the index before being deleted, so later lookups give null and not a dangling pointer.
  auto visivel = [this](const char* caption, bool v) {
    if (QAction* a = EntradaItem(QString::fromUtf8(caption))) a->setVisible(v);
  };
  auto logico = [this](const char* chave) { return ParamLogico(QString::fromLatin1(chave)) == QLatin1String("S"); };
  // Products is the remaining case: a tab that is neither services nor raw material.
  const bool produtos = !servicos && !materiaPrima;
  // Entry by location is not a services tab's.
  if (servicos)
    if (QAction* a = EntradasItens.take(QStringLiteral("Lançar por Local/Controle..."))) delete a;
  visivel("Revenda (por Fórmula)...", !MPPrecoItem && !MPPrecoPe);
  // Lot commands.
  const bool controle = logico("UTILIZACONTROLE");
  const bool loteInfo = Ligado(QStringLiteral("LOTEINFO")), loteDtVal = Ligado(QStringLiteral("LOTEDTVAL"));
  visivel("Buscar MP de Terceiros pela Produção", produtos && controle);
  visivel("Informações Adicionais do &Lote...", loteInfo);
  visivel("Data de Validade do Lote...", loteDtVal);
  visivel("Data de Fabricação", Ligado(QStringLiteral("LOTEDTFAB")));
  visivel("Atender Lote por Data de Validade", !servicos && conv::Em(TipMov, "PV") && loteDtVal);
  // The submenu is shown only if at least one of these entries is. The loop reads visibility back
  // from the actions, so it has to come after the calls that set it. isVisible on an action tells
  // its own flag and does not need the menu to be open.
  bool algumLote = false;
  for (const char* c : {"Informações Adicionais do &Lote...", "Data de Validade do Lote...",
                        "Atender Lote por Data de Validade", "Buscar MP de Terceiros pela Produção"})
    if (QAction* a = EntradaItem(QString::fromUtf8(c))) algumLote = algumLote || a->isVisible();
  visivel("Opções por Lote", algumLote);
  // Pending mark, cart and the product lookup's filters.
  visivel("Marcar Item como Não Pendente", conv::Em(TipMov, "OP") && !logico("VORDALINE"));
  visivel("Incluir os Produtos do Carrinho de Compras", produtos && !CarrinhoTNS);
  const bool soPedidos = produtos && conv::Em(TipMov, "CV");
  // The sale side looks at TOPCONSIGV and the purchase side at TOPCONSIGC. With TipMov 'V' and
  // only TOPCONSIGC filled, the consignment filter stays hidden.
  const bool soConsig = produtos && ((TipMov == QLatin1Char('V') && !ParamTexto(QStringLiteral("TOPCONSIGV")).isEmpty()) ||
                                     (TipMov == QLatin1Char('C') && !ParamTexto(QStringLiteral("TOPCONSIGC")).isEmpty()));
  visivel("Exibir no CTRL+P Somente Produtos de Pedidos Pendentes do Parceiro", soPedidos);
  visivel("Exibir no CTRL+P Somente Produtos de Consignações Pendentes do Parceiro", soConsig);
  // The parent submenu follows its two filters, so it is never shown with both of them hidden.
  visivel("Exibição no Ctrl+P", soPedidos || soConsig);
  // The search without origin: none on orders; returns search notes.
  visivel("Pesquisar sem pedido de origem...", !conv::Em(TipMov, "OP"));
  if (conv::Em(TipMov, "DE"))
    if (QAction* a = EntradaItem(QStringLiteral("Pesquisar sem pedido de origem...")))
      a->setText(QStringLiteral("Pesquisar sem nota de origem..."));
}

// Takes the caption as written in the layout table and returns null for an unknown one, so callers
// test the result before using it.
QAction* TfrmNotaItensGrade::EntradaItem(const QString& caption) const { return EntradasItens.value(caption); }

// Gathers in one structure everything RegrasMenuItens needs, so that the rules decide from plain
// values. What cannot be read for lack of a product, a data module or an open dataset keeps the
// structure's default.
TEstadoMenuItens TfrmNotaItensGrade::EstadoMenuItens() {
  TEstadoMenuItens e;
  e.TipMov = TipMov;
  e.OnLine = OnLine();
  e.AbaProdutos = !AbaServicos && !AbaMateriaPrima;
  e.ListaVazia = EstaVazio();
  e.PodeAlterarItem = PodeAlterarItem();
  e.PodeAlterar = PodeAlterar;
  e.MPPrecoItem = MPPrecoItem;
  e.MPPrecoPe = MPPrecoPe;
  e.LoteInfo = Ligado(QStringLiteral("LOTEINFO"));
  e.LoteDtVal = Ligado(QStringLiteral("LOTEDTVAL"));
  e.EstoqueCortando = EstoqueCortando;
  // The dataset is tested before ProdutoAtual is called. Zero stands for "no product" and switches
  // off the product queries further down.
  const int produto = dsetSingle->Active() && !dsetSingle->IsEmpty() ? ProdutoAtual() : 0;
  e.TemProduto = produto != 0;
  // Gives the trimmed text of an item field, and an empty string when the list is closed, has no
  // row or lacks the field, so the rules need not tell those cases apart.
  auto item = [this](const char* campo) {
    db::Field* f = dsetSingle->Active() && !dsetSingle->IsEmpty() ? dsetSingle->FindField(QLatin1String(campo)) : nullptr;
    return f ? f->AsString().trimmed() : QString();
  };
  // Registrado is tested first, so Instancia is not asked for while no stock consultation form is
  // registered.
  e.CarrinhoComItens = RegistroFrmConsPreEst::Registrado() && !RegistroFrmConsPreEst::Instancia().Carrinho().isEmpty();
  e.UsoProd = item("USOPROD");
  e.Pendente = item("PENDENTE");
  TDmTSI* dm = DmAtivo();
  if (produto != 0 && dmProd) {
    e.Kind = dmProd->TipContEst(produto).trimmed();
    e.TemDimensoes = dmProd->TemDimensoes(produto);
    e.UtilOrdCorteProduto = dmProd->UtilOrdCorte(produto).trimmed();
    e.ImpLaudoLote = dmProd->ImpLaudoLote(produto).trimmed();
  }
  const int codEmpCab = CampoCab("CODEMP").toInt();
  if (produto != 0 && dm) e.UsoEmpresa = RegistroImpostosProdutoEmpresa::Instancia().UsoProduto(codEmpCab, produto).trimmed();
  for (auto [campo, destino] : std::initializer_list<std::pair<const char*, QString*>>{
           {"ATUALEST", &e.AtualEst}, {"ATUALBEM", &e.AtualBem}, {"ADIARATUALEST", &e.AdiarAtualEst},
           {"BUSCMPTERC", &e.BuscMpTerc}, {"DIGINFIMPORTA", &e.DigInfImporta}, {"PESAITEM", &e.PesaItem},
           {"LAUDOITEM", &e.LaudoItem}, {"PROVISENTREGA", &e.ProvisEntrega}, {"EMITELAUDOLOTE", &e.EmiteLaudoLote}})
    *destino = CampoTOP(campo);
  e.AtualEstMP = CampoTOP("ATUALESTMP").toLongLong();
  if (dm) {
    // The item's own company wins and the header's stands in when the item has none. With CODEMP 0
    // on the item and 3 on the header, UTILORDCORTE is read for company 3.
    const qint64 empItem = item("CODEMP").toLongLong();
    if (produto != 0)
      e.UtilOrdCorteEmpresa =
          Cadastro(QStringLiteral("SELECT UTILORDCORTE FROM TGFEMP WHERE CODEMP = :C"), empItem ? empItem : codEmpCab)
              .toString()
              .trimmed();
    const qint64 parceiro = CampoCab("CODPARC").toLongLong();
    if (parceiro != 0)
      e.ExigeLaudoParceiro =
          Cadastro(QStringLiteral("SELECT EXIGELAUDOPRD FROM TGFPAR WHERE CODPARC = :C"), parceiro).toString().trimmed();
    const qint64 top = CampoCab("CODTIPOPER").toLongLong();
    // The parameter is a comma-separated list compared number by number. With "100, 205",
    // operation 205 matches and 20 does not, as a text search would wrongly allow. A part that is
    // no number converts to 0, hence the test that the operation itself is not 0.
    for (const QString& parte : dm->ParamTexto(QString::fromLatin1(dv::kTOPsLaudoHVI)).split(QLatin1Char(','), Qt::SkipEmptyParts))
      if (parte.trimmed().toLongLong() == top && top != 0) e.TopNaListaLaudos = true;
  }
  // The price table's date kept by the price lookup, else the note's date.
  db::Field* dtNeg = Cabecalho && Cabecalho->Active() && !Cabecalho->IsEmpty()
                         ? Cabecalho->FindField(QStringLiteral("DTNEG"))
                         : nullptr;
  // A DataPreco of 0 means that no price date was kept. The note's DTNEG is then used if it has a
  // value, and otherwise the date stays invalid and DataVigor is left empty.
  const QDate data = DataPreco != 0                  ? os::ToQDate(DataPreco)
                     : dtNeg && !dtNeg->IsNull() ? os::ToQDate(dtNeg->AsDateTime())
                                                 : QDate();
  e.DataVigor = data.isValid() ? data.toString(QStringLiteral("dd/MM/yyyy")) : QString();
  // Hands the rules the present visibility of these entries, so that they can take into account
  // what ConfiguraMenuItens has already hidden.
  for (const char* c : {"Pedidos...", "Compra de Bens...", "Baixa de Bens...", "Retorno de Bens...", "Faturamento...",
                        "Buscar MP de Terceiros pela Produção"})
    if (QAction* a = EntradaItem(QString::fromUtf8(c))) e.Visiveis.insert(QString::fromUtf8(c), a->isVisible());
  return e;
}

// Applies the rules to the entries just before they are seen or used. It is called both when the
// menu opens and by TeclaMenuItens, so a key obeys the same conditions as a click.
void TfrmNotaItensGrade::popPropPopup() {
  const QMap<QString, TRegraEntradaResumo> regras = RegrasMenuItens(EstadoMenuItens());
  for (auto it = regras.cbegin(); it != regras.cend(); ++it) {
    QAction* a = EntradaItem(it.key());
    if (!a) continue;
    // Visivel and Habilitado are optional: an unset one leaves the entry as it was, which is
    // different from a rule that says false. An empty caption likewise keeps the present text.
    if (it->Visivel) a->setVisible(*it->Visivel);
    if (it->Habilitado) a->setEnabled(*it->Habilitado);
    if (!it->Caption.isEmpty()) a->setText(it->Caption);
  }
  // Has to follow the loop, because a rule may just have enabled an asset entry whose dialog is
  // not registered.
  DesligaBensSemModulo();
}

void TfrmNotaItensGrade::DesligaBensSemModulo() {
  // The asset dialogs belong to the fixed-asset subsystem: until it
  // registers them, their entries stay off and say why.
  if (RegistroBensDaNota::Registrado()) return;
  for (const char* c : {"Compra de Bens...", "Baixa de Bens...", "Transferência de Bens...", "Retorno de Bens...",
                        "Devolução de Venda de Bens...", "Faturamento..."})
    if (QAction* a = EntradaItem(QString::fromUtf8(c))) {
      // Disabling also stops the entry's key, since TeclaMenuItens triggers only enabled entries.
      a->setEnabled(false);
      a->setToolTip(TfrmResumo::TextoSemModulo(QStringLiteral("de ativo imobilizado")));
    }
}

// Returns true when the key belongs to a menu entry and the caller should treat the event as
// handled. The event is cast without a check, so only key events may be passed in.
bool TfrmNotaItensGrade::TeclaMenuItens(QEvent* e) {
  // The menu's keys act on the grid with the menu closed; announced as the
  // grid's own (ShortcutOverride), the header's keys of the same
  // combination stay out.
  auto* k = static_cast<QKeyEvent*>(e);
  const QKeySequence tecla(k->keyCombination());
  QAction* achada = nullptr;
  // Submenu actions are skipped because they only open a menu. The loop does not stop at the first
  // match, so if two entries shared a combination the last one visited would win.
  for (QAction* a : std::as_const(EntradasItens))
    if (!a->menu() && !a->shortcut().isEmpty() && a->shortcut() == tecla) achada = a;
  if (!achada) return false;
  // Qt sends ShortcutOverride before it looks for shortcuts. Accepting it makes the same key
  // arrive as an ordinary key press, and the command runs on that second event, so nothing may be
  // triggered here or it would run twice.
  if (e->type() == QEvent::ShortcutOverride) {
    e->accept();
    return true;
  }
  // The menu may never have been opened for this item, so the entry's state could still be that of
  // another row. The rules are applied before it is tested.
  Protegido([this] { popPropPopup(); });
  if (achada->isEnabled() && achada->isVisible()) achada->trigger();
  // The key counts as handled even when the entry is off or hidden, so that it does not go on to
  // do something else.
  return true;
}

// ---- the header's shortcuts ------------------------------------------------------------------

bool TfrmNotaItensGrade::PodeAlterarItem() {
  // Only the Browse state qualifies: during an insertion or an edit the answer is false, which
  // also makes AlterarItem do nothing if it is called twice in a row.
  return dsetSingle->Active() && dsetSingle->State() == db::DataSetState::Browse && !EstaVazio();
}

void TfrmNotaItensGrade::IncluirItem() {
  FocaGrade();
  NovoItem();
}

void TfrmNotaItensGrade::AlterarItem() {
  if (!PodeAlterarItem()) return;
  FocaGrade();
  dsetSingle->Edit();
}

void TfrmNotaItensGrade::LancarPorCodBarra() {
  // Goes through the menu entry, so whatever is connected to that entry runs. Without the entry
  // nothing happens.
  if (QAction* a = EntradaItem(QStringLiteral("Lançar por Cód.Barra..."))) a->trigger();
}

void TfrmNotaItensGrade::FocaGrade() {
  // A hidden grid is left alone, so the focus is not sent to a tab that is not on display.
  if (gri1 && gri1->isVisible()) gri1->setFocus(Qt::OtherFocusReason);
}

// ---- commands ----------------------------------------------------------------------------------

void TfrmNotaItensGrade::popPedidosClick() {
  TDmTSI* dm = DmAtivo();
  QAction* a = EntradaItem(QStringLiteral("Pedidos..."));
  // The entry's visibility serves as a precondition here: when the rules have hidden "Pedidos...",
  // a call from another path opens nothing either. The window also needs a current item with a
  // product.
  if (!dm || !a || !a->isVisible() || !dsetSingle->Active() || dsetSingle->IsEmpty() || ProdutoAtual() == 0) return;
  // Links may change only on a note without remittance whose guards let
  // the item be changed and deleted (asked quietly).
  bool editavel = CampoCab("NUREM").toLongLong() == 0;
  if (editavel) {
    try {
      // Avisa reports an objection by throwing. Here it is caught and turned into a read-only
      // window, while other commands, such as the multiplier, let it through and stop.
      Avisa(ui::MSG_PODE_ALTERAR);
    } catch (const std::exception&) {
      editavel = false;
    }
  }
  editavel = editavel && PodeExcluir;
  // The window is created at first use and kept in JanelaPedidos for later calls.
  if (!JanelaPedidos) {
    JanelaPedidos = new TfrmPedidos(*dm, false, nullptr);
    // setParent with one argument would drop the window flags and embed the form in the page.
    // Passing its own flags back keeps it a separate window, owned by the page.
    JanelaPedidos->setParent(pagina_, JanelaPedidos->windowFlags());
  }
  JanelaPedidos->LigacoesItem(NuNota(), static_cast<int>(Campo("SEQUENCIA").AsInteger()), editavel, QString(TipMov),
                              CampoCab("STATUSNOTA"), Campo("DESCRICAO").AsString(), Campo("CONTROLE").AsString(),
                              static_cast<int>(Campo("CODLOCALORIG").AsInteger()), ProdutoAtual(),
                              CampoCab("CODPARC").toInt());
}

void TfrmNotaItensGrade::popNumerosSerieClick() {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty() || !dmProd) return;
  const qint64 seq = Campo("SEQUENCIA").AsInteger();
  const int produto = ProdutoAtual();
  // A line with no sequence or product yet has nothing that serial numbers could be attached to.
  if (seq <= 0 || produto == 0) return;
  const QString atualEst = CampoTOP("ATUALEST");
  const QString kind = dmProd->TipContEst(produto).trimmed();
  if (atualEst == QLatin1String("R") || (kind != QLatin1String("E") && kind != QLatin1String("C"))) return;
  // Kind C on these sides carries its range in SERIEINICIAL and SERIEFINAL.
  if (kind == QLatin1String("C") && (EhCompra || EhVenda || EhTransferencia)) return;
  // The sign tells which way the stock moves: ATUALEST "B" gives -1, "E" gives 1, and "N" or other
  // values give 0. An item with USOPROD "M" takes its sign from ATUALESTMP, but still gets 0 when
  // ATUALEST is "N".
  int sinal = 0;
  if (atualEst != QLatin1String("N")) {
    if (Campo("USOPROD").AsString().trimmed() == QLatin1String("M"))
      sinal = CampoTOP("ATUALESTMP").toInt();
    else
      sinal = atualEst == QLatin1String("B") ? -1 : atualEst == QLatin1String("E") ? 1 : 0;
  }
  // A purchase that would add stock is passed with sign 0 until the note's status is "L".
  if (EhCompra && sinal == 1 && CampoCab("STATUSNOTA") != QLatin1String("L")) sinal = 0;
  // The note's own objection overrides the user's rights: if Avisa throws, the series window still
  // opens, with inclusion, deletion and change all refused.
  bool pode = true;
  try {
    Avisa(ui::MSG_PODE_ALTERAR);
  } catch (const std::exception&) {
    pode = false;
  }
  // A field that is missing or null counts as 0, so datasets without one of these columns can
  // still use the command.
  auto campo = [this](const char* nome) {
    db::Field* f = dsetSingle->FindField(QLatin1String(nome));
    return f && !f->IsNull() ? f->AsInteger() : 0;
  };
  db::Field* dtNeg = Cabecalho ? Cabecalho->FindField(QStringLiteral("DTNEG")) : nullptr;
  RegistroFrmSerieProduto::Instancia().InformarSeries(
      NuNota(), static_cast<int>(seq), static_cast<int>(campo("CODEMP")), CampoCab("CODEMPNEGOC").toInt(),
      static_cast<int>(campo("CODLOCALORIG")), static_cast<int>(campo("CODLOCALDEST")), produto, sinal,
      Campo("DESCRICAO").AsString(), CampoCab("STATUSNOTA"), QString(TipMov), Campo("QTDNEG").AsFloat(),
      dtNeg && !dtNeg->IsNull() ? dtNeg->AsDateTime() : 0, pode && PodeIncluir, pode && PodeExcluir,
      pode && PodeAlterar);
}

void TfrmNotaItensGrade::popRevendaFormulaClick() {
  if (Editando(*dsetSingle)) throw Exception(QString::fromUtf8(frmNotaItensMenu::kConfirmeOuCancele));
  AbreVendaPorFormula();
}

void TfrmNotaItensGrade::popLancaItensLocalClick() {
  TDmTSI* dm = DmAtivo();
  if (!dm) return;
  // Not caught here: an objection leaves the method before the window is created or shown.
  Avisa(ui::MSG_PODE_ALTERAR);
  if (!JanelaItensLocal) {
    JanelaItensLocal = new TfrmItensLocal(*dm, nullptr);
    JanelaItensLocal->setParent(pagina_, JanelaItensLocal->windowFlags());
  }
  JanelaItensLocal->LancaItens(CampoCab("CODEMP").toInt(), 0, dsetSingle, Cabecalho, DataSetTOP, DataSetTPV,
                               QString(TipMov), EhCompra);
}

void TfrmNotaItensGrade::popDimensoesClick() { InformaDimensoes(); }

void TfrmNotaItensGrade::popProvEntregaClick() {
  TDmTSI* dm = DmAtivo();
  if (!dm || !dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  Avisa(ui::MSG_PODE_ALTERAR);
  // The dialog is a local object and is destroyed when the handler returns. It takes copies of the
  // item's values as arguments, with an invalid QDate when the header has no DTNEG field.
  TfrmProvEntrega janela(*dm, pagina_ ? pagina_->window() : nullptr);
  janela.Exibe(NuNota(), static_cast<int>(Campo("SEQUENCIA").AsInteger()), ProdutoAtual(),
               Campo("DESCRICAO").AsString(), Campo("CODVOL").AsString(), Campo("CONTROLE").AsString(),
               Campo("QTDNEG").AsFloat(),
               Cabecalho && Cabecalho->FindField(QStringLiteral("DTNEG"))
                   ? os::ToQDate(Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime())
                   : QDate(),
               CampoTOP("ALTNFCONF") == QLatin1String("S"));
}

void TfrmNotaItensGrade::popMultiplicadorClick() {
  TDmTSI* dm = DmAtivo();
  if (!dm) return;
  Avisa(ui::MSG_PODE_ALTERAR);
  TfrmMultiplicador janela(*dm, pagina_ ? pagina_->window() : nullptr);
  // FormCreate is called by hand and must precede ExecutaModal, which shows the form it has
  // prepared.
  janela.FormCreate();
  // Only a confirmed dialog goes on. Closing it in another way leaves the note untouched.
  if (TfrmMultiplicador::ExecutaModal(janela) != ui::mrOk) return;
  MultiplicaItens(janela.Multiplicador());
}

// Multiplies the quantity of every item of the note and recomputes its total and discount, then
// does the same to the quantities served on linked orders. It works directly on the tables and not
// on the grid's dataset, which is why the list is read again at the end. A factor of 1 is skipped
// as having no effect.
void TfrmNotaItensGrade::MultiplicaItens(double multiplicador) {
  TDmTSI* dm = DmAtivo();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0 || multiplicador == 1) return;
  // The arithmetic is done in decimal, so binary floating-point remainders do not disturb the
  // rounding to a fixed number of places.
  const num::Decimal fator = num::Dec(multiplicador);
  const bool valida = Ligado(QStringLiteral("VALESTMULT"));
  const conv::Binds nota = conv::Nota(nuNota);
  const QList<QVariantMap> itens = conv::Linhas(
      dm->dba,
      QStringLiteral("SELECT I.SEQUENCIA, I.CODEMP, I.CODPROD, I.CODLOCALORIG, I.CONTROLE, I.STATUSLOTE, I.QTDNEG,"
                     " I.VLRUNIT, I.PERCDESC, I.ATUALESTOQUE, I.RESERVA, I.ATUALESTTERC, I.CODVOL,"
                     " P.CODVOL AS CODVOLPRO, P.DECQTD FROM TGFITE I INNER JOIN TGFPRO P ON P.CODPROD = I.CODPROD"
                     " WHERE I.NUNOTA = :NUNOTA ORDER BY I.SEQUENCIA"),
      nota);
  // The quantity rule of an item: 9 places in a unit other than the
  // product's, else the product's quantity decimals.
  auto casas = [](const QVariantMap& l) {
    // Example: for an item in the product's own unit with DECQTD 2, 1.1 times 1.17 is 1.287 and is
    // stored as 1.29. In another unit the same item keeps 1.287.
    return conv::Texto(l, "CODVOL") != conv::Texto(l, "CODVOLPRO") ? 9 : static_cast<int>(conv::Inteiro(l, "DECQTD"));
  };
  // Remembers each item's decimals by sequence, so the order links below are rounded by the same
  // rule as the item they belong to.
  QHash<qint64, int> casasItem;
  {
    // Items and links change in one transaction. An exception from a stock check on a later item
    // leaves the block before Commit, so the items already updated are not committed on their own.
    db::Transaction t(dm->dba);
    for (const QVariantMap& l : itens) {
      const qint64 seq = conv::Inteiro(l, "SEQUENCIA");
      const int c = casas(l);
      casasItem.insert(seq, c);
      const num::Decimal qtd = (num::Dec(conv::Numero(l, "QTDNEG")) * fator).Arredonda(c);
      if (valida) {
        // With VALESTMULT on, an item that moves third-party stock stops the whole operation, not
        // just that item. Empty and "N" both mean that it moves none.
        if (conv::Texto(l, "ATUALESTTERC") != QLatin1String("N") && !conv::Texto(l, "ATUALESTTERC").isEmpty())
          throw Exception(QStringLiteral("Não preparado para multiplicar estoque de terceiros."));
        // Only reserved items or those that take stock out (-1) are checked, against the
        // multiplied quantity and before it is written.
        if (conv::Texto(l, "RESERVA") == QLatin1String("S") || conv::Inteiro(l, "ATUALESTOQUE") == -1)
          DmEst().ValidaEstoque(nuNota, static_cast<int>(seq), static_cast<int>(conv::Inteiro(l, "CODEMP")),
                                static_cast<int>(conv::Inteiro(l, "CODPROD")),
                                static_cast<int>(conv::Inteiro(l, "CODLOCALORIG")), conv::Texto(l, "CONTROLE"),
                                conv::Texto(l, "STATUSLOTE"), qtd.Valor(), MPPrecoPe, false);
      }
      // The total is rounded first and the discount is taken from the rounded total. Quantity 2.5
      // with factor 3 gives 7.5; at a unit price of 10.30 the total is 77.25, and 5 percent of it,
      // 3.8625, is stored as 3.86.
      const num::Decimal total = (qtd * num::Dec(conv::Numero(l, "VLRUNIT"))).Arredonda(2);
      const num::Decimal desconto = (total * num::Dec(conv::Numero(l, "PERCDESC")) / num::Decimal::Inteiro(100)).Arredonda(2);
      dm->dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDNEG = :QTDNEG, VLRTOT = :VLRTOT, VLRDESC = :VLRDESC"
                                     " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                      {{QStringLiteral("QTDNEG"), db::BoundValue{qtd.Valor()}},
                       {QStringLiteral("VLRTOT"), db::BoundValue{total.Valor()}},
                       {QStringLiteral("VLRDESC"), db::BoundValue{desconto.Valor()}},
                       {QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
                       {QStringLiteral("SEQUENCIA"), db::BoundValue{seq}}});
    }
    // The served quantities of the note's order links follow.
    for (const QVariantMap& v : conv::Linhas(
             dm->dba,
             QStringLiteral("SELECT SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA FROM TGFVAR"
                            " WHERE NUNOTA = :NUNOTA AND NUNOTAORIG <> :NUNOTA"),
             nota)) {
      const qint64 seq = conv::Inteiro(v, "SEQUENCIA");
      // The fallback of 9 places covers a link whose sequence is not among the items read above.
      const num::Decimal atendida =
          (num::Dec(conv::Numero(v, "QTDATENDIDA")) * fator).Arredonda(casasItem.value(seq, 9));
      // The link is addressed by both ends, note and item on each side, because one item can serve
      // several orders and each link has its own quantity.
      dm->dba.ExecSQL(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = :QTD WHERE NUNOTA = :NUNOTA AND"
                                     " SEQUENCIA = :SEQUENCIA AND NUNOTAORIG = :ORIG AND SEQUENCIAORIG = :SEQORIG"),
                      {{QStringLiteral("QTD"), db::BoundValue{atendida.Valor()}},
                       {QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
                       {QStringLiteral("SEQUENCIA"), db::BoundValue{seq}},
                       {QStringLiteral("ORIG"), db::BoundValue{conv::Inteiro(v, "NUNOTAORIG")}},
                       {QStringLiteral("SEQORIG"), db::BoundValue{conv::Inteiro(v, "SEQUENCIAORIG")}}});
    }
    t.Commit();
  }
  // The rows were changed behind the dataset, so they are read again before RecalculaItens works
  // on them. The notice that items changed goes out last, when the new values are in place.
  AtualizaItens();
  RecalculaItens();
  Avisa(ui::MSG_ITENS_ALTERADOS);
}

void TfrmNotaItensGrade::popNaoPendenteClick() {
  TDmTSI* dm = DmAtivo();
  if (!dm || !dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  Avisa(ui::MSG_PODE_ALTERAR);
  const qint64 seq = Campo("SEQUENCIA").AsInteger();
  {
    db::Transaction t(dm->dba);
    // The condition on PENDENTE = 'S' makes a repeated command harmless: an item no longer pending
    // is not touched.
    dm->dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'N' WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                                   " AND PENDENTE = 'S'"),
                    {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}},
                     {QStringLiteral("SEQUENCIA"), db::BoundValue{seq}}});
    t.Commit();
  }
  // The update did not pass through the dataset, which would go on showing the old mark. The
  // sequence was taken beforehand to identify the item for the reopening.
  ReabreItens(seq);
}

void TfrmNotaItensGrade::popIncluirCarrinhoClick() {
  // 1.
  if (Cabecalho && Editando(*Cabecalho)) Cabecalho->Post();
  if (CampoCab("CODPARC").toLongLong() == 0) throw Exception(QStringLiteral("O parceiro deve ser informado primeiro."));
  const QList<TLinhaCarrinhoConsulta> carrinho =
      RegistroFrmConsPreEst::Registrado() ? RegistroFrmConsPreEst::Instancia().Carrinho() : QList<TLinhaCarrinhoConsulta>();
  if (carrinho.isEmpty()) throw Exception(QStringLiteral("Não existe produto no carrinho de compras."));
  if (!dsetSingle->Active()) AbreItens();
  // AbreItens may leave the dataset closed, and Append needs it open.
  if (!dsetSingle->Active()) return;
  // 2.
  const TRepoePendentes repoe{this};
  db::DataSet& ds = *dsetSingle;
  const bool precoTOP = Ligado(QStringLiteral("PRECOTOP"));
  for (const TLinhaCarrinhoConsulta& l : carrinho) {
    ds.Append();
    try {
      // Unit, location and control are set before CODPROD, so they already hold this cart line's
      // values when the product is assigned. An empty control becomes a single blank.
      UnidadePendente = l.CodVol;
      LocalPendente = l.CodLocal;
      ControlePendente = l.Controle.isEmpty() ? QStringLiteral(" ") : l.Controle;
      ds.FieldByName(QStringLiteral("CODPROD")).SetValue(l.CodProd);
      ds.FieldByName(QStringLiteral("QTDNEG")).SetText(os::FloatToStr(l.Qtd));
      // The cart's price is assigned after product and quantity, so it is the one standing when
      // the line is posted. With PRECOTOP on, or for a line without a price, the field is left as
      // the earlier assignments made it.
      if (!precoTOP && l.TemPreco) ds.FieldByName(QStringLiteral("VLRUNIT")).SetText(os::FloatToStr(l.Preco));
      ds.Post();
    } catch (...) {
      // Drops only the half-filled line and passes the error on. Lines posted in earlier turns of
      // the loop stay on the note.
      if (Editando(ds)) ds.Cancel();
      throw;
    }
  }
  // 3.
  RegistroFrmConsPreEst::Instancia().ReabreCarrinho();
  QAction* soPedidos = EntradaItem(QStringLiteral("Exibir no CTRL+P Somente Produtos de Pedidos Pendentes do Parceiro"));
  // With the pending-orders filter checked, the products are expected to come from the partner's
  // orders, so the note's items are linked to them once all have been added.
  if (soPedidos && soPedidos->isChecked())
    if (TDmTSI* dm = DmAtivo())
      ModuloLigaPedidos(*dm).LigaItensPedidos(NuNota(), 0, static_cast<int>(CampoCab("CODPARC").toLongLong()),
                                              QString(TipMov), false, false);
}

void TfrmNotaItensGrade::popResumoMPClick() {
  bool somenteLeitura = false;
  try {
    Avisa(ui::MSG_PODE_ALTERAR);
  } catch (const std::exception&) {
    somenteLeitura = true;
  }
  // The summary opens even when the note refuses changes, since it is also useful for reading; the
  // refusal travels as the last argument.
  RegistroFrmResMatPrima::Instancia().MostraResumo(NuNota(), PodeAlterar, somenteLeitura);
  AtualizaItens();
}

void TfrmNotaItensGrade::popOrdemCorteClick() {
  // The order is printed from the note and sequence numbers alone, so values still being typed in
  // the grid would not be part of it.
  if (Editando(*dsetSingle)) throw Exception(QString::fromUtf8(frmNotaItensMenu::kConfirmeOuCancele));
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  RegistroDmOrdemCorte::Instancia().ImprimeOrdem(NuNota(), static_cast<int>(Campo("SEQUENCIA").AsInteger()));
}

QString TfrmNotaItensGrade::TituloListagemItens() {
  QString titulo = NomeItem + QStringLiteral(" NUNota: ") + QString::number(NuNota());
  const qint64 numNota = CampoCab("NUMNOTA").toLongLong();
  // A note number of 0 is left out. With NUNOTA 1520 and number 87 the title ends in "NUNota: 1520
  // Nro Nota: 87", and without the number it ends at 1520.
  if (numNota != 0) titulo += QStringLiteral(" Nro Nota: ") + QString::number(numNota);
  return titulo;
}

void TfrmNotaItensGrade::popVisualizarClick() {
  if (!dsetSingle->Active()) return;
  TrelCadBa listagem(pagina_);
  // A column whose name is no plain word ("Tot-Desc") cannot be summed by
  // the listing's totals: it is listed without one.
  static const QRegularExpression palavra(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  for (int i = 0; i < dsetSingle->FieldCount(); ++i) {
    const QString nome = dsetSingle->Fields(i).FieldName();
    if (!palavra.match(nome).hasMatch()) listagem.Tags[nome] = 1;
  }
  listagem.ImprimeDataSetPaisagem(TituloListagemItens(), *dsetSingle, false);
}

void TfrmNotaItensGrade::popAvaliacaoFornecedoresClick() {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  AbreAvaliacaoFornecedores(pagina_ ? pagina_->window() : nullptr, QStringLiteral("I"), NuNota(),
                            static_cast<int>(Campo("SEQUENCIA").AsInteger()), ProdutoAtual(), CampoCab("CODPARC").toInt());
}

void TfrmNotaItensGrade::popCamposClick() {
  // Choosing fields depends on the PodeEspeciais right, tested here as well because the command
  // can be reached by other means than an enabled menu entry.
  if (!PodeEspeciais || !dsetSingle->Active()) return;
  TfilCamposVisiveis escolha(pagina_ ? pagina_->window() : nullptr);
  escolha.setWindowTitle(QStringLiteral("Campos dos Itens"));
  if (!escolha.EscolheCamposVisiveis(*dsetSingle, Tags)) return;
  // The choice becomes the fields' state, kept when the list is read again.
  for (int i = 0; i < dsetSingle->FieldCount(); ++i) {
    const db::Field& f = dsetSingle->Fields(i);
    const int tag = Tags.value(f.FieldName(), 0);
    // Only fields with tag 0, 8 or 9 have their choice remembered, and a field without a tag
    // counts as 0. The visibility of the others is not recorded in estadoCampos_.
    if (tag == 0 || tag == 8 || tag == 9) estadoCampos_[f.FieldName()].visivel = f.Visible;
  }
  // Must come after the loop: reading the list again before the choice is stored would lose it.
  AtualizaItens();
}

void TfrmNotaItensGrade::popBuscaMPTerceirosClick() {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  // Refused before the kit module is called, so nothing has been written when the message appears.
  if (CampoTOP("ADIARATUALEST") == QLatin1String("S"))
    throw Exception(QString::fromUtf8(
        "Não preparado para \"Atualização de Estoque na Confirmação\" quando o parâmetro LOTAUTKIT ligado."));
  // The kit module fetches the partner's raw materials in its own unit of
  // work.
  DmKit().BuscaMPTerceirosProducao(NuNota(), static_cast<int>(Campo("SEQUENCIA").AsInteger()),
                                   CampoTOP("ATUALESTMP").toInt(), CampoTOP("CODCFO_TERC").toInt(),
                                   CampoCab("CODPARC").toInt(), ProdutoAtual(),
                                   static_cast<int>(Campo("CODLOCALORIG").AsInteger()), Campo("CONTROLE").AsString(),
                                   CampoTOP("ATUALESTTERC"), Campo("STATUSNOTA").AsString().trimmed(),
                                   CampoTOP("BUSCMPTERC"), Campo("QTDNEG").AsFloat());
  // The raw materials were fetched outside this dataset, so the list is read again, with the
  // sequence of the current item as its reference.
  ReabreItens(Campo("SEQUENCIA").AsInteger());
}
