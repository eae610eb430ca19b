/*
 * Drives the order selection window: it builds the invoicing buttons and context-menu actions,
 * adds computed weight, volume and percent-invoiced columns to the list, and runs the bulk
 * operations on the marked orders. The constructor wires everything once, from module flags,
 * system parameters and the user's invoicing right; after that the hooks on queSel and the menu's
 * aboutToShow keep the actions in step with the current row. Bulk operations take the marked order
 * numbers from NotasMarcadas before clearing the marks, then mostly reread each order from the
 * database instead of relying on the grid. Column ticks and log file choices are loaded during
 * construction and saved on closing and when a validation log is chosen. CriaSelecaoPedidos picks
 * the window class for a given letter.
 */
#include "commercial/central/frmSelPed.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStringConverter>
#include <QTextStream>
#include <tuple>
#include <QCheckBox>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/parametrosDV.h"
#include "base/security/frmNomeArqTexto.h"
#include "base/servicos/IDmAdmPedidos.h"
#include "base/servicos/IDmAtraso.h"
#include "base/servicos/IFrmNotaCaixa.h"
#include "commercial/notes/ports/armazemNota.h"
#include "commercial/central/frmCabGerGarantia.h"
#include "commercial/central/frmSelVen.h"
#include "commercial/central/frmSituacaoPedidoOtica.h"
#include "commercial/central/frmVendaCasadaPedidos.h"
#include "commercial/central/pedidosRegras.h"
#include "commercial/notes/confirmacaoNota.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmSelPed {

// Key under which both CarregaConfiguracaoPedidos and SalvaConfiguracaoPedidos address this
// window's settings; changing it would leave the settings already saved unread.
const char* const kChave = "estusepe";

// The computed columns of the order list.
const char* const kColunaPesoBruto =
    "(SELECT SUM(ITE.QTDNEG * PRO.PESOBRUTO) FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
    " WHERE ITE.NUNOTA = CAB.NUNOTA AND ITE.SEQUENCIA > 0)";
const char* const kColunaM3 = "(SELECT SUM(ITE.M3) FROM TGFITE ITE WHERE ITE.NUNOTA = CAB.NUNOTA AND ITE.SEQUENCIA > 0)";
// Delivered value over total value, as a percentage: 5 units delivered at 10.00 on an item
// totalling 100.00 give 50 / 100 * 100 = 50. Items with VLRTOT zero are left out, so an order made
// only of such items gives NULL instead of a division by zero.
const char* const kColunaPercFaturado =
    "(SELECT CAST(SUM(ITE.QTDENTREGUE * ITE.VLRUNIT) / SUM(ITE.VLRTOT) * 100 AS FLOAT) FROM TGFITE ITE"
    " WHERE ITE.NUNOTA = CAB.NUNOTA AND ITE.VLRTOT <> 0)";
// Stands in for the real percentage when its tick is off, so the query still has a PERCFATURADO
// column but skips the per-order subquery.
const char* const kColunaSemPercFaturado = "CAST(0 AS FLOAT)";

// Reads a stored yes/no by its first letter, ignoring case and surrounding blanks: " sim" becomes
// "S" and is true, while "N" and an empty text are false.
bool ValorSimConfig(const QString& valor) {
  const QString v = valor.trimmed().left(1).toUpper();
  return v == QLatin1String("1") || v == QLatin1String("S") || v == QLatin1String("T") || v == QLatin1String("V");
}

}  // namespace frmSelPed
}  // namespace

using namespace frmSelPed;

// Reads one order afresh from the database, with its partner and its TOP. The TOP row is matched
// by DHALTER as well as by code, so the flags come from the TOP version recorded on the order, not
// from a later one. The LEFT JOINs keep the order when the partner or TOP row is missing; those
// columns are then null.
QVariantMap TfrmSelPed::DadosPedido(qint64 nuNota) const {
  const auto linhas = conv::Linhas(
      DmTSI().dba,
      QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.CODPARC, PAR.NOMEPARC, CAB.CODTIPOPER, CAB.CODEMP,"
                     " CAB.ORDEMCARGA, CAB.PENDENTE, CAB.STATUSNOTA, CAB.CODUSUINC, CAB.CODMOEDA, PAR.TIPOFATUR,"
                     " TPO.VALIDAATRASO, TPO.EMITENOTA, TPO.UTILIZAWMS, TPO.TIPATUALWMS, TPO.MARCARNAOPENDENTE,"
                     " TPO.OBTERVLRMOEDAFAT"
                     " FROM TGFCAB CAB"
                     " LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                     " LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
                     " WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota));
  // Callers use the returned map without checking it, so an order missing from the database has to
  // stop them here.
  if (linhas.isEmpty())
    throw Exception(QStringLiteral("Pedido ") + QString::number(nuNota) + QStringLiteral(" não encontrado."));
  return linhas.first();
}

// The order of the steps matters: the buttons and actions must exist before the saved settings are
// applied to them, and the settings must be loaded before the column sources are worked out from
// the ticks.
TfrmSelPed::TfrmSelPed(QWidget* dono, QChar letra, QScrollArea* host) : TfrmSelecao(dono, letra, host) {
  setObjectName(QStringLiteral("frmSelPed"));
  setWindowTitle(QStringLiteral("Seleção de Pedido"));
  Tag = 1;
  TDmTSI& dm = DmTSI();
  const TModulosDV& m = dm.ChavesDV.Modulos;
  const bool venda = Letra == QLatin1Char('P');
  LiberacaoLimites = m.LiberacaoLimites;

  btnFaturamento = new QPushButton(QStringLiteral("Fat.Diret&o"), this);
  btnFaturamento->setObjectName(QStringLiteral("btnFaturamento"));
  btnFaturamento->setToolTip(QStringLiteral("Faturamento com emissão da nota..."));
  btnFaturamento->setEnabled(false);
  // Puts the button right after btnFaturar when their container has a box layout, and at the end
  // for another kind of layout. With no layout the button stays a plain child of this window.
  if (auto* caixa = btnFaturar->parentWidget(); caixa && caixa->layout()) {
    if (auto* l = qobject_cast<QBoxLayout*>(caixa->layout())) l->insertWidget(l->indexOf(btnFaturar) + 1, btnFaturamento);
    else caixa->layout()->addWidget(btnFaturamento);
  }

  btnFatPorCaixa = new QPushButton(QStringLiteral("Vinc.Caixas"), this);
  btnFatPorCaixa->setObjectName(QStringLiteral("btnFatPorCaixa"));
  btnFatPorCaixa->setEnabled(false);
  // Looks up the container through btnFaturamento, because inserting it into a layout above also
  // gave it that layout's widget as parent.
  if (auto* caixa = btnFaturamento->parentWidget(); caixa && caixa->layout()) {
    if (auto* l = qobject_cast<QBoxLayout*>(caixa->layout())) l->insertWidget(l->indexOf(btnFaturamento) + 1, btnFatPorCaixa);
    else caixa->layout()->addWidget(btnFatPorCaixa);
  }

  // Creates an action and appends it to the context menu, so the order of the calls below is the
  // order of the entries. The object name lets findChild locate the action, as is done for
  // popVincularCaixas.
  auto acao = [this](const char* nome, const QString& texto) {
    auto* a = new QAction(texto, this);
    a->setObjectName(QString::fromLatin1(nome));
    popItem->addAction(a);
    return a;
  };
  popItem->addSeparator();
  popFaturarPedido = acao("popFaturarPedido", QStringLiteral("Faturar..."));
  popFaturamento = acao("popFaturamento", QStringLiteral("Faturar &Direto (com emissão da nota)..."));
  popFaturarComCorte = acao("popFaturarComCorte", QStringLiteral("Faturar com Corte..."));
  popFaturarDestinatario = acao("popFaturarDestinatario", QStringLiteral("Faturar Destinatário..."));
  popFatEmEstoqueDeixandoPendente =
      acao("popFatEmEstoqueDeixandoPendente", QStringLiteral("Faturar pelo Estoque deixando pendente..."));
  popFaturarAgrupandoBoleto = acao("popFaturarAgrupandoBoleto", QStringLiteral("Faturar &Direto agrupando Boleto..."));
  popFaturarDiretoComoDanfeSeguranca =
      acao("popFaturarDiretoComoDanfeSeguranca", QStringLiteral("Fat.Direto como DANFE de Segurança..."));

  popFaturarAgrupandoBoleto->setVisible(m.AgrupaBoleto);
  // Kept as a member because popItemPopup tests each marked order's TOP against this list. An
  // empty parameter removes the entry altogether.
  TOPsFatDestinatario = dm.ParamTexto(QStringLiteral("TOPFATCPAVDA")).trimmed();
  popFaturarDestinatario->setVisible(!TOPsFatDestinatario.isEmpty());
  popFatEmEstoque = acao("popFatEmEstoque", QStringLiteral("Faturar pelo Estoque..."));
  popFatAgrupParcDiv = acao("popFatAgrupParcDiv", QStringLiteral("Faturar p/empresa/matriz Diversos "));
  popFatServTotal = acao("popFatServTotal", QStringLiteral("Faturar Serviços marcados p/Faturar Total"));
  popGerarGarantia = acao("popGerarGarantia", QStringLiteral("Gerar Garantia..."));
  popGerarGarantia->setVisible(m.Garantia && venda);
  mnuMarcacomonopendente = acao("mnuMarcacomonopendente", QStringLiteral("Marcar como não pendente"));
  popValidarSilencioso = acao("popValidarSilencioso", QStringLiteral("Validar os Pedidos Selecionados..."));
  popVendasCasadas = acao("popVendasCasadas", QStringLiteral("Exibir capacidade de atendimento..."));
  popVendasCasadas->setEnabled(venda && dm.ParamLogico(QStringLiteral("VENDACASADA")) == QLatin1String("S"));
  VerStatusPedidoOtica = acao("VerStatusPedidoOtica", QStringLiteral("Ver Situação do Pedido (Ótica/Lab.)..."));
  VerStatusPedidoOtica->setShortcut(QKeySequence(Qt::Key_F12));
  // This shortcut context works through the widget that owns the action, so the action is also
  // added to the window itself; being in the popup menu alone would not make F12 work from the
  // list.
  VerStatusPedidoOtica->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(VerStatusPedidoOtica);
  VerStatusPedidoOtica->setVisible(venda && m.Otica);

  // Who may see marking not pending: not a user whose access letters hold
  // "2", nor an installation with VORDALINE.
  const QString contAcesso =
      dm.dba
          .SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :CODUSU"),
                       {{QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)}})
          .toString();
  if (contAcesso.contains(QLatin1Char('2')) || dm.ParamLogico(QStringLiteral("VORDALINE")) == QLatin1String("S"))
    mnuMarcacomonopendente->setVisible(false);
  popValidarSilencioso->setVisible(venda && LiberacaoLimites);
  popFatServTotal->setVisible(venda);
  popFatAgrupParcDiv->setVisible(dm.ParamLogico(QStringLiteral("FATMATDIV")) == QLatin1String("S"));
  popFaturamento->setVisible(m.FaturamentoDireto);
  popFaturarComCorte->setVisible(m.FaturamentoDireto);

  // The parameters of the checks.
  auto logico = [&dm](const char* chave) { return dm.ParamLogico(QString::fromLatin1(chave)) == QLatin1String("S"); };
  // With VALPEDATRASO on, EXIBMOTBLOQ is not even read and ExibMotBloq stays false; the two are
  // never true together.
  ValPedAtraso = logico("VALPEDATRASO");
  ExibMotBloq = !ValPedAtraso && logico("EXIBMOTBLOQ");
  ValQtdTitVenc = logico("VALQTDTITVENC");
  TravaFatRatFre = logico("TRAVAFATRATFRE");
  // Needs an explicit "N" in the parameter; another value, or a window opened with a letter other
  // than 'P', leaves FatEstoque false.
  FatEstoque = venda && dm.ParamLogico(QStringLiteral("FATEST-RESERV")) == QLatin1String("N");

  // The actions start enabled, so the ones barred by missing rights or by the letter are switched
  // off here. Those that AtualizaBotoesFaturamento or popItemPopup recompute later test
  // DireitoFaturar again there.
  if (!DireitoFaturar || !venda) popFatEmEstoque->setEnabled(false);
  if (!DireitoFaturar) {
    popVendasCasadas->setEnabled(false);
    popFaturamento->setEnabled(false);
    popFaturarComCorte->setEnabled(false);
    btnFaturar->setEnabled(false);
    btnFaturar->setProperty("Tag", 1);
  }
  // Direct invoicing blocked by parameter keeps the button's tag 1.
  if ((venda && dm.ParamLogico(QStringLiteral("BTNFATURARDIR")) == QLatin1String("N")) ||
      (Letra == QLatin1Char('O') && dm.ParamLogico(QStringLiteral("BTNFATURARDIRC")) == QLatin1String("N"))) {
    // The block has to be kept as a tag and not just as a disabled state, because
    // AtualizaBotoesFaturamento recomputes the enabled state on every scroll and would otherwise
    // turn the button on again.
    btnFaturamento->setProperty("Tag", 1);
    popFaturamento->setEnabled(false);
  }
  if (FatEstoque) btnFaturamento->setText(QStringLiteral("Fat.E&stoq."));
  // From stock leaving pending: by the button with FATESTPENDDIR, confirming
  // the notes with FATESTPENDCONF unless the button runs it.
  const bool pendDir = venda && logico("FATESTPENDDIR");
  // With both parameters set on a 'P' window, pendDir wins and FatEstPendConf is false; with only
  // FATESTPENDCONF set it is true.
  FatEstPendConf = logico("FATESTPENDCONF") && !pendDir;
  if (pendDir) {
    btnFaturamento->setProperty("Tag", 2);
    btnFaturamento->setText(QStringLiteral("Fat.Est&oq."));
  }
  if (!DireitoFaturar || !venda) popFatEmEstoqueDeixandoPendente->setEnabled(false);

  popItem->addSeparator();
  popExPeM3 = acao("popExPeM3", QStringLiteral("Exibir Peso/M3"));
  popExPeM3->setCheckable(true);
  // Weight and volume are shown by default, the percentage is not; the settings loaded below may
  // change either tick.
  popExPeM3->setChecked(true);
  popExibPercFaturado = acao("popExibPercFaturado", QStringLiteral("Exibir % Faturado"));
  popExibPercFaturado->setCheckable(true);

  CriaAcoesArmazem();
  CriaCorte();
  // Must follow the creation of popExPeM3 and popExibPercFaturado, whose ticks it sets, and
  // precede AjustaOrigensColunas, which reads the percentage tick.
  CarregaConfiguracaoPedidos();
  AjustaOrigensColunas();
  {
    // The handler already installed is copied before being replaced, so the new one can run it
    // first. Calling queSel->BeforeOpen from inside the lambda would make it call itself without
    // end.
    const auto antes = queSel->BeforeOpen;
    queSel->BeforeOpen = [this, antes](db::DataSet& ds) {
      if (antes) antes(ds);
      queSelBeforeOpen(ds);
    };
    const auto campos = queSel->OnFieldsDefined;
    queSel->OnFieldsDefined = [this, campos](db::DataSet& ds) {
      if (campos) campos(ds);
      const std::tuple<const char*, const char*, const char*> colunas[] = {
          {"PESOBRUTO", "Peso Digitado", "#,##0.000"}, {"M3", "Metros Cúbicos", "#,##0.000"},
          {"PERCFATURADO", "% Faturado", "0.000"}};
      // PESOBRUTO and M3 are missing from the query when their tick is off, hence the test for a
      // null field.
      for (const auto& [nome, rotulo, formato] : colunas)
        if (db::Field* f = ds.FindField(QLatin1String(nome))) {
          f->DisplayLabel = QString::fromUtf8(rotulo);
          f->DisplayFormat = QString::fromLatin1(formato);
          // PERCFATURADO is in the query with the tick on or off, so it must be hidden here when
          // the tick is off; otherwise the grid would show a column of zeros.
          f->Visible = qstrcmp(nome, "PERCFATURADO") != 0 || popExibPercFaturado->isChecked();
          f->ReadOnly = true;
        }
    };
  }

  // The order list's labels and the state after every opening and move.
  const auto depoisMover = queSel->AfterScroll;
  // Repeated on each move because STATUSNOTA, which decides whether boxes may be linked, differs
  // from row to row.
  queSel->AfterScroll = [this, depoisMover](db::DataSet& ds) {
    if (depoisMover) depoisMover(ds);
    AtualizaAcoesArmazem();
    AtualizaBotoesFaturamento();
  };
  const auto depoisAbrir = queSel->AfterOpen;
  queSel->AfterOpen = [this, depoisAbrir](db::DataSet& ds) {
    if (depoisAbrir) depoisAbrir(ds);
    if (db::Field* f = ds.FindField(QStringLiteral("NUMNOTA"))) f->DisplayLabel = QStringLiteral("Nro Pedido");
    AtualizaBotoesFaturamento();
    MontaGradeItens();
  };

  // Connects a signal to a member function and runs it inside Protegido, so no handler below is
  // called directly by Qt. The lambda takes no parameters, which lets it accept clicked and
  // triggered alike and drop their checked argument.
  auto liga = [this](auto* emissor, auto sinal, void (TfrmSelPed::*fn)()) {
    connect(emissor, sinal, this, [this, fn] { Protegido([this, fn] { (this->*fn)(); }); });
  };
  liga(btnFaturamento, &QPushButton::clicked, &TfrmSelPed::btnFaturamentoClick);
  liga(btnFatPorCaixa, &QPushButton::clicked, &TfrmSelPed::btnFatPorCaixaClick);
  // The button only mirrors this action: visibility is copied here, the enabled state in
  // AtualizaBotoesFaturamento, and a click triggers the action. When no such action exists the
  // button keeps its own state.
  if (QAction* vincular = findChild<QAction*>(QStringLiteral("popVincularCaixas"))) {
    btnFatPorCaixa->setVisible(vincular->isVisible());
    if (!RegistroFrmNotaCaixa::Registrado()) btnFatPorCaixa->setToolTip(vincular->toolTip());
  }
  liga(popFaturamento, &QAction::triggered, &TfrmSelPed::popFaturamentoClick);
  // Shares its handler with popFaturamento, so choosing either entry runs popFaturamentoClick with
  // nothing passed to tell them apart.
  liga(popFaturarComCorte, &QAction::triggered, &TfrmSelPed::popFaturamentoClick);
  liga(popFaturarDestinatario, &QAction::triggered, &TfrmSelPed::popFaturarDestinatarioClick);
  liga(popFaturarAgrupandoBoleto, &QAction::triggered, &TfrmSelPed::popFaturarAgrupandoBoletoClick);
  liga(popFaturarDiretoComoDanfeSeguranca, &QAction::triggered, &TfrmSelPed::popFaturarDiretoComoDanfeSegurancaClick);
  liga(popFaturarPedido, &QAction::triggered, &TfrmSelPed::btnFaturarClick);
  liga(popFatEmEstoque, &QAction::triggered, &TfrmSelPed::popFatEmEstoqueClick);
  liga(popFatEmEstoqueDeixandoPendente, &QAction::triggered, &TfrmSelPed::popFatEmEstoqueDeixandoPendenteClick);
  liga(popFatAgrupParcDiv, &QAction::triggered, &TfrmSelPed::popFatAgrupParcDivClick);
  liga(popFatServTotal, &QAction::triggered, &TfrmSelPed::popFatServTotalClick);
  liga(mnuMarcacomonopendente, &QAction::triggered, &TfrmSelPed::mnuMarcacomonopendenteClick);
  liga(popValidarSilencioso, &QAction::triggered, &TfrmSelPed::popValidarSilenciosoClick);
  liga(popVendasCasadas, &QAction::triggered, &TfrmSelPed::popVendasCasadasClick);
  liga(popGerarGarantia, &QAction::triggered, &TfrmSelPed::popGerarGarantiaClick);
  liga(VerStatusPedidoOtica, &QAction::triggered, &TfrmSelPed::VerStatusPedidoOticaClick);
  // The two ticks flip themselves when triggered.
  connect(popExPeM3, &QAction::triggered, this, [this] {
    // Undoes the toggle Qt made before emitting triggered, because the handler toggles again.
    // Starting ticked: Qt unticks, this line ticks, popExPeM3Click unticks, so one click makes one
    // change. The handler can therefore also be called directly and still flip the tick.
    popExPeM3->setChecked(!popExPeM3->isChecked());
    Protegido([this] { popExPeM3Click(); });
  });
  connect(popExibPercFaturado, &QAction::triggered, this, [this] {
    popExibPercFaturado->setChecked(!popExibPercFaturado->isChecked());
    Protegido([this] { popExibPercFaturadoClick(); });
  });
  // The menu state is worked out just before the menu appears, since it depends on the marks and
  // on order data that may have changed since the last scroll.
  connect(popItem, &QMenu::aboutToShow, this, [this] { Protegido([this] { popItemPopup(); }); });
}

// Letters 'P' and 'O' get this order window, 'V' and 'C' the TfrmSelVen one, and another letter
// falls back to the base window.
TfrmSelecao* CriaSelecaoPedidos(QWidget* dono, QChar letra, QScrollArea* host) {
  if (letra == QLatin1Char('P') || letra == QLatin1Char('O')) return new TfrmSelPed(dono, letra, host);
  if (letra == QLatin1Char('V') || letra == QLatin1Char('C')) return new TfrmSelVen(dono, letra, host);
  return new TfrmSelecao(dono, letra, host);
}

// ---- menu state -----------------------------------------------------------------------------

void TfrmSelPed::btnFatPorCaixaClick() {
  // Goes through the menu action so that button and menu share one path; a disabled action ignores
  // the trigger.
  if (QAction* vincular = findChild<QAction*>(QStringLiteral("popVincularCaixas"))) vincular->trigger();
}

// Recomputes what depends on the current row. It runs after every opening and every scroll, so a
// condition that must last has to be kept in a member or in the button's tag, not in the enabled
// state.
void TfrmSelPed::AtualizaBotoesFaturamento() {
  const bool dados = TemDados(queSel);
  // Boxes are linked to orders not confirmed yet.
  const bool aberto = dados && conv::TextoSeAberto(*queSel, "STATUSNOTA") != QLatin1String("L");
  // Two conditions: the row's order is not yet 'L', and the box window has been registered;
  // without the registration the button stays disabled for every order.
  btnFatPorCaixa->setEnabled(aberto && RegistroFrmNotaCaixa::Registrado());
  if (QAction* vincular = findChild<QAction*>(QStringLiteral("popVincularCaixas")))
    vincular->setEnabled(aberto && RegistroFrmNotaCaixa::Registrado());
  // Only tag 1 means blocked; tag 2, set for invoicing from stock leaving pending, leaves the
  // button usable.
  const bool bloqueado = btnFaturamento->property("Tag").toInt() == 1;
  const bool direto = DireitoFaturar && dados && (Letra == QLatin1Char('P') || Letra == QLatin1Char('O')) && !bloqueado;
  popFaturamento->setEnabled(direto);
  btnFaturamento->setEnabled(direto);
}

// Sets the entries whose state needs a database read or the full set of marks, which would be too
// costly to repeat on every scroll.
void TfrmSelPed::popItemPopup() {
  const bool dados = TemDados(queSel);
  bool marcar = false;
  if (dados && DireitoFaturar) {
    // The invoicing right is needed by everybody, the order's creator too.
    const qint64 nuNota = conv::Inteiro(*queSel, "NUNOTA");
    const QVariantMap p = DadosPedido(nuNota);
    // The null test keeps an order with no recorded creator from being taken as the logged user's
    // own.
    const bool criador = conv::Inteiro(p, "CODUSUINC") == DmTSI().CodUsuLogado && !p.value(QStringLiteral("CODUSUINC")).isNull();
    const QString liberacao = conv::TextoSeAberto(*queSel, "LIBERACAO");
    // The creator may mark the order in whatever state it is. Others need it pending and either
    // confirmed or refused: PENDENTE 'S' with STATUSNOTA 'A' passes only if LIBERACAO is
    // "REPROVADO".
    marcar = criador || (conv::Texto(p, "PENDENTE") == QLatin1String("S") &&
                         (conv::Texto(p, "STATUSNOTA") == QLatin1String("L") || liberacao == QLatin1String("REPROVADO")));
  }
  mnuMarcacomonopendente->setEnabled(marcar);
  popFaturarPedido->setEnabled(btnFaturar->isEnabled());
  // To the recipient: every marked order's TOP in TOPFATCPAVDA.
  bool destinatario = btnFaturar->isEnabled() && dados && !TOPsFatDestinatario.isEmpty();
  // One order outside the list is enough to disable the entry, and the short circuit then spares
  // the database reads for the remaining marks. When the entry is already ruled out, the marks are
  // not even collected.
  for (qint64 n : destinatario ? NotasMarcadas() : QList<qint64>())
    destinatario = destinatario && pedidos::TOPNaLista(TOPsFatDestinatario, conv::Inteiro(DadosPedido(n), "CODTIPOPER"));
  popFaturarDestinatario->setEnabled(destinatario);
  // The security-DANFE entry follows the direct-invoicing button.
  popFaturarDiretoComoDanfeSeguranca->setText(btnFaturamento->text() + QStringLiteral(" como DANFE de Segurança..."));
  // Uses isVisibleTo so that the answer depends on the button's own setting within this window and
  // not on whether the window is on screen.
  popFaturarDiretoComoDanfeSeguranca->setVisible(btnFaturamento->isVisibleTo(this) && btnFaturamento->isEnabled());
  // With the grouped-boleto entry the other invoicing entries step aside.
  const bool agrupando = popFaturarAgrupandoBoleto->isVisible();
  // Entries are only hidden here, never shown again, so those hidden by parameters in the
  // constructor stay hidden.
  for (QAction* a : {popFaturamento, popFaturarComCorte, popFatEmEstoque, popFatEmEstoqueDeixandoPendente,
                     popFaturarPedido, popFaturarDestinatario, popFatAgrupParcDiv})
    if (agrupando) a->setVisible(false);
  popFaturarAgrupandoBoleto->setEnabled(agrupando && DireitoFaturar && dados);
  popValidarSilencioso->setEnabled(dados);
  popGerarGarantia->setEnabled(Letra == QLatin1Char('P') && dados);
}

// Gives the NUNOTA of each row LinhasOperacao returns, in that order, or an empty list when the
// query has no data. Callers must take this list before clearing the marks.
QList<qint64> TfrmSelPed::NotasMarcadas() {
  QList<qint64> notas;
  if (!TemDados(queSel)) return notas;
  for (int l : LinhasOperacao()) notas << NuNotaDaLinha(l);
  return notas;
}

// ---- marking not pending ----------------------------------------------------------------------

void TfrmSelPed::mnuMarcacomonopendenteClick() {
  // Clears PENDENTE on the header and items of the marked orders after a confirmation. The checks
  // before the question end the operation; inside the loop, a barred TOP or an order already in
  // the WMS skips just that order.
  if (!TemDados(queSel)) return;
  TDmTSI& dm = DmTSI();
  if (!DireitoFaturar) throw Exception(QStringLiteral("Usuário sem permissão para faturar pedidos."));
  DmNumeracao().VerificaPlanejamentoProducao(conv::Inteiro(*queSel, "NUNOTA"));
  const QList<qint64> notas = NotasMarcadas();
  // These two values fill the last places of the STATUSNOTA IN list. Left as 'L' for several
  // orders, the list becomes ('L','L','L') and only confirmed orders match; a single order makes
  // it ('L','A','P'), so an order in one of those statuses can be marked too.
  QString penda = QStringLiteral("L"), pendp = QStringLiteral("L");
  if (notas.size() == 1) {
    if (ui::MessageDlg(QStringLiteral("Marcar como NÃO pendente a linha selecionada?"), ui::MsgDlgType::Confirmation,
                       ui::mbYes | ui::mbNo) != ui::mrYes)
      return;
    penda = QStringLiteral("A");
    pendp = QStringLiteral("P");
  } else if (ui::MessageDlg(QStringLiteral("Marcar como NÃO pendente as linhas selecionadas?\rATENÇÃO:\rNOTAS NÃO "
                                           "CONFIRMADAS NÃO SERÃO MARCADAS"),
                            ui::MsgDlgType::Confirmation, ui::mbYes | ui::mbNo) != ui::mrYes) {
    return;
  }
  const QString topAltPenden = dm.ParamTexto(QStringLiteral("TOPALTPENDEN"));
  const TModulosDV& m = dm.ChavesDV.Modulos;
  // The list is reopened at the end, whatever happened.
  struct Reabre {
    TfrmSelPed* s;
    ~Reabre() {
      try {
        s->queSel->Close();
        s->queSel->Open();
      } catch (...) {
      }
    }
  } reabre{this};
  // The order numbers are already in notas, so clearing the marks does not change what the loop
  // handles.
  mnuDesmarcarTodosClick();
  for (qint64 nuNota : notas) {
    const QVariantMap p = DadosPedido(nuNota);
    const qint64 top = conv::Inteiro(p, "CODTIPOPER");
    // Unlike the two checks below, this one throws and ends the whole run; orders committed in
    // earlier turns stay marked as not pending.
    if (m.Wis && RegistroDmAdmPedidos::Instancia().JaEnviadoWis(0, static_cast<int>(conv::Inteiro(p, "CODEMP")), conv::Inteiro(p, "ORDEMCARGA"), false))
      throw Exception(QStringLiteral("Pedido enviado ao Wis não pode ser marcado como não pendente."));
    if (pedidos::TOPNaLista(topAltPenden, top)) {
      ui::ShowMessage(QStringLiteral("Atenção ! movimento de numero [ ") + QString::number(nuNota) +
                      QStringLiteral(" ] tem Cód.TOP não permitido pelo parâmetro TOPALTPENDEN"));
      continue;
    }
    if (m.WMS && RegistroDmWMS::Instancia().NotaEnviadaWMS(nuNota, conv::Texto(p, "TIPATUALWMS"))) {
      ui::ShowMessage(QStringLiteral("Atenção ! Movimento de número ") + QString::number(nuNota) +
                      QStringLiteral(" já foi enviado para o WMS. Não pode ficar como não pendente."));
      continue;
    }
    // Header and items in one transaction, with one DTALTER; only a pending
    // order of an accepted status changes (another user's marking since the
    // list was read leaves it as it is).
    db::Transaction t(dm.dba);
    // Taken from the server, once per order, so the header and its items carry the same moment
    // whatever the workstation's clock says.
    const TDateTime agora = dm.DataHoraServidor();
    const QList<QPair<QString, db::BoundValue>> valores{
        {QStringLiteral("NUNOTA"), conv::Int(nuNota)},   {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
        {QStringLiteral("DTALTER"), conv::DataHora(agora)}, {QStringLiteral("PENDA"), conv::Txt(penda)},
        {QStringLiteral("PENDP"), conv::Txt(pendp)}};
    // The status is tested again in the WHERE clause, so an order no longer pending or in another
    // status matches no row and is passed over without an error.
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET PENDENTE = 'N', CODUSU = :CODUSU, DTALTER = :DTALTER"
                                  " WHERE NUNOTA = :NUNOTA AND PENDENTE = 'S' AND STATUSNOTA IN ('L', :PENDA, :PENDP)"),
                   valores);
    // Items are filtered by their own PENDENTE and STATUSNOTA, so an item no longer pending keeps
    // its CODUSU and DTALTER.
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'N', CODUSU = :CODUSU, DTALTER = :DTALTER"
                                  " WHERE NUNOTA = :NUNOTA AND PENDENTE = 'S' AND STATUSNOTA IN ('L', :PENDA, :PENDP)"),
                   valores);
    t.Commit();
  }
}

// ---- validation -------------------------------------------------------------------------------

QString TfrmSelPed::ValidarPedidosSelecionados() {
  // Validates each marked order, confirms those with nothing against them, writes a text log and
  // returns its path. Missing limit approval, a cancelled dialog or a log that cannot be opened
  // raises an exception.
  if (!LiberacaoLimites) throw Exception(QStringLiteral("Não pode ser usado sem liberação por alçada."));
  TDmTSI& dm = DmTSI();
  {
    TfrmNomeArqTexto dlg(this);
    dlg.SetDiretorio(DirLog);
    dlg.SetArquivo(ArquivoLog);
    // MostraNomeArquivo, when set, answers in place of the modal dialog; the same pattern serves
    // MostraGarantia below.
    const bool ok = MostraNomeArquivo ? MostraNomeArquivo(dlg) : dlg.exec() == QDialog::Accepted;
    if (!ok) throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
    DirLog = dlg.Diretorio();
    ArquivoLog = dlg.Arquivo();
    // Saved at once, so the chosen folder and file name are remembered even if the validation
    // later fails.
    SalvaConfiguracaoPedidos();
  }
  // The folder and the file name joined by the path API, never pasted into
  // a command.
  const QString caminho = QDir(DirLog).filePath(ArquivoLog);
  QStringList log{QStringLiteral("Início: ") + pedidos::MomentoLog(dm.DataHoraServidor())};
  const QList<qint64> notas = NotasMarcadas();
  mnuDesmarcarTodosClick();
  TdmAtraso& atraso = RegistroDmAtraso::Instancia();
  auto& numeracao = DmNumeracao();
  const bool stEmBut = ParamComerciais.StEmBut;
  int processados = 0, confirmados = 0;
  for (qint64 nuNota : notas) {
    const QVariantMap p = DadosPedido(nuNota);
    // Orders already pending and confirmed need nothing: they are neither logged nor counted.
    if (conv::Texto(p, "PENDENTE") == QLatin1String("S") && conv::Texto(p, "STATUSNOTA") == QLatin1String("L")) continue;
    // The list starts with exactly one line, the order's heading. The test for size 1 further down
    // relies on this to mean that nothing was reported.
    QStringList linhas{pedidos::LinhaPedidoLog(conv::Inteiro(p, "NUMNOTA"), conv::Inteiro(p, "CODPARC"),
                                               conv::TextoBruto(p, "NOMEPARC"), nuNota)};
    QStringList avisos, pendentes, erros;
    // Fills three lists: notices, pending releases and errors. An entry in any of them, even a
    // mere notice, adds a line and so prevents the confirmation.
    atraso.ValidarNota(nuNota, avisos, pendentes, erros);
    linhas << erros << avisos << pendentes;
    // Releases waiting outside this run hold an order back: asked of every
    // order, also after one of the run had pending releases of its own.
    if (pendentes.isEmpty() && !numeracao.SemLiberacaoPendente(nuNota))
      linhas << QStringLiteral("Aguardando Outras Liberações.");
    // Only the heading is there, so no error, notice or waiting release was found and the order
    // can be confirmed.
    if (linhas.size() == 1) {
      // Printing is asked for only when StEmBut is off and the order's TOP has an EMITENOTA other
      // than 'P'.
      const bool imprimir = !stEmBut && conv::Texto(p, "EMITENOTA") != QLatin1String("P");
      confirmacaoNota::Confirma(numeracao, {.NuNota = nuNota, .Imprimir = imprimir});
      linhas << QStringLiteral("  Confirmado.");
      ++confirmados;
    }
    log << linhas;
    // Counts every order not skipped, confirmed or not. With five marked, one already confirmed
    // and two with errors, the footer gets 4 processed and 2 confirmed.
    ++processados;
  }
  log << pedidos::RodapeLog(processados, confirmados, dm.DataHoraServidor());
  // The log is gathered in memory and written in one go, so an exception inside the loop leaves
  // the previous file as it was. By this point the confirmations have already been made.
  QFile f(caminho);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + caminho + QLatin1Char('.'));
  {
    // The inner block destroys the stream, which flushes its buffer, before the file is closed.
    QTextStream s(&f);
    s.setEncoding(QStringConverter::Latin1);
    for (const QString& l : log) s << l << '\n';
  }
  f.close();
  // Falls back to the built-in text viewer when the system cannot open the document.
  if (!ui::Ui().OpenDocument(caminho)) ui::Ui().ViewTextFile(caminho);
  return caminho;
}

// ---- service capacity -------------------------------------------------------------------------

void TfrmSelPed::popVendasCasadasClick() {
  if (!TemDados(queSel)) return;
  const QString lista = ListaNotasSelecionadas();
  // An empty selection comes back as a bare pair of parentheses, which would show nothing useful,
  // so it is treated as no selection.
  if (lista == QLatin1String("()")) return;
  TfrmVendaCasadaPedidos janela(this, QLatin1Char('P'));
  janela.Mostra = MostraVendasCasadas;
  janela.ExibirVendasCasadas(lista, false);
}

// Prepares one warranty for all the marked orders. They must share partner and exchange product,
// have no warranty yet, be confirmed and use a TOP with indexing; the first order that breaks a
// rule stops everything.
void TfrmSelPed::popGerarGarantiaClick() {
  if (!TemDados(queSel)) return;
  const QList<qint64> notas = NotasMarcadas();
  if (notas.isEmpty()) return;
  qint64 parceiro = 0, produto = 0;
  QStringList lista;
  for (qint64 n : notas) {
    const auto linhas = conv::Linhas(
        DmTSI().dba,
        QStringLiteral("SELECT CAB.NUMNOTA, CAB.CODPARC, CAB.CODPRODPERMUTA, CAB.NROGAR, CAB.STATUSNOTA, TPO.TEMINDEX"
                       " FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER"
                       " AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
        conv::Nota(n));
    // An order that no longer exists is passed over, and the reference partner and product then
    // come from the next one found.
    if (linhas.isEmpty()) continue;
    const QVariantMap& p = linhas.first();
    const QString numNota = QString::number(conv::Inteiro(p, "NUMNOTA"));
    const qint64 permuta = conv::Inteiro(p, "CODPRODPERMUTA"), codParc = conv::Inteiro(p, "CODPARC");
    // Tested before the product is taken as the reference, so zero never becomes the product the
    // others are compared with.
    if (permuta == 0)
      throw Exception(QStringLiteral("A nota nro ") + numNota + QStringLiteral(" não possui o produto de permuta."));
    // An empty list marks the first order found, which sets the reference values. With products 7,
    // 7 and 9, the third order fails the comparison with 7.
    if (lista.isEmpty()) {
      parceiro = codParc;
      produto = permuta;
    }
    if (codParc != parceiro)
      throw Exception(QStringLiteral("A geração de garantia não pode ser feita para múltiplos parceiros simultâneamente."));
    if (permuta != produto)
      throw Exception(QStringLiteral("A geração de garantia não pode ser feita para múltiplos produtos simultâneamente."));
    if (conv::Inteiro(p, "NROGAR") != 0)
      throw Exception(QStringLiteral("A nota nro ") + numNota + QStringLiteral(" já possui garantia."));
    if (conv::Texto(p, "STATUSNOTA") != QLatin1String("L"))
      throw Exception(QStringLiteral("A nota nro ") + numNota + QStringLiteral(" não esta confirmada."));
    if (conv::Texto(p, "TEMINDEX") != QLatin1String("S"))
      throw Exception(QStringLiteral("A TOP da nota nro ") + numNota + QStringLiteral(" não esta utilizando indexação."));
    lista << QString::number(n);
  }
  // Done only after every order has passed, so a refusal leaves the user's marks in place to be
  // corrected.
  mnuDesmarcarTodosClick();
  TfrmCabGerGarantia dlg(this);
  dlg.PreparaGarantia(parceiro, produto, lista.join(QLatin1Char(',')));
  const bool ok = MostraGarantia ? MostraGarantia(dlg) : dlg.exec() == ui::mrOk;
  if (ok) btnAplicarClick();
}

void TfrmSelPed::VerStatusPedidoOticaClick() {
  if (!TemDados(queSel)) return;
  TfrmSituacaoPedidoOtica janela(this);
  janela.Mostra = MostraSituacaoOtica;
  // The list is refreshed only when the window was closed with OK and also reports a cancellation;
  // merely looking at the status leaves it alone.
  if (janela.MostraSituacao(conv::Inteiro(*queSel, "NUNOTA")) == ui::mrOk && janela.Cancelado) btnAplicarClick();
}

// ---- order list columns -----------------------------------------------------------------------

void TfrmSelPed::popExPeM3Click() {
  // Flips the tick itself, which is why the connection in the constructor first undoes the toggle
  // made by Qt.
  popExPeM3->setChecked(!popExPeM3->isChecked());
  queSel->Close();
  btnAplicarClick();
}

void TfrmSelPed::popExibPercFaturadoClick() {
  popExibPercFaturado->setChecked(!popExibPercFaturado->isChecked());
  // Must come before the list is applied again, so that the source registered for PERCFATURADO
  // matches the expression queSelBeforeOpen will select.
  AjustaOrigensColunas();
  queSel->Close();
  btnAplicarClick();
}

// Records the expression behind each computed column in OrigensOrdem. PERCFATURADO follows its
// tick, while weight and volume point to the order number, in line with griSelTitleButtonClick.
void TfrmSelPed::AjustaOrigensColunas() {
  OrigensOrdem.insert(QStringLiteral("PERCFATURADO"), QString::fromLatin1(popExibPercFaturado->isChecked() ? kColunaPercFaturado
                                                                                                        : kColunaSemPercFaturado));
  OrigensOrdem.insert(QStringLiteral("PESOBRUTO"), QStringLiteral("CAB.NUNOTA"));
  OrigensOrdem.insert(QStringLiteral("M3"), QStringLiteral("CAB.NUNOTA"));
}

// Adds the computed columns to the list's SQL just before it opens, using the ticks as they stand
// at that moment.
void TfrmSelPed::queSelBeforeOpen(db::DataSet&) {
  QStringList& sql = queSel->SQL;
  // Reopening with the same text must not add the columns twice. It also means a changed tick
  // takes effect only once the SQL has been built anew, since text already extended is left alone.
  if (sql.join(QLatin1Char(' ')).contains(QLatin1String("AS PERCFATURADO"))) return;
  QStringList colunas;
  if (popExPeM3->isChecked())
    colunas << QStringLiteral(" ,") + QString::fromLatin1(kColunaPesoBruto) + QStringLiteral(" AS PESOBRUTO")
            << QStringLiteral(" ,") + QString::fromLatin1(kColunaM3) + QStringLiteral(" AS M3");
  colunas << QStringLiteral(" ,") +
                 QString::fromLatin1(popExibPercFaturado->isChecked() ? kColunaPercFaturado : kColunaSemPercFaturado) +
                 QStringLiteral(" AS PERCFATURADO");
  // The columns go before the first line that starts with "FROM", in capitals and with no leading
  // blank; without such a line nothing is added. Each begins with a comma because it continues the
  // select list above.
  for (int i = 0; i < sql.size(); ++i)
    if (sql.at(i).startsWith(QLatin1String("FROM"))) {
      // Inserting from last to first at the same index keeps the order: PERCFATURADO, M3, then
      // PESOBRUTO going in leaves PESOBRUTO, M3, PERCFATURADO.
      for (int k = colunas.size() - 1; k >= 0; --k) sql.insert(i, colunas.at(k));
      break;
    }
}

void TfrmSelPed::griSelTitleButtonClick(const QString& campo) {
  // A click on the weight or volume title is passed on as a click on NUNOTA; other columns go to
  // the base class unchanged.
  const bool pesoVolume = campo.compare(QLatin1String("PESOBRUTO"), Qt::CaseInsensitive) == 0 ||
                          campo.compare(QLatin1String("M3"), Qt::CaseInsensitive) == 0;
  TfrmSelecao::griSelTitleButtonClick(pesoVolume ? QStringLiteral("NUNOTA") : campo);
}

// ---- settings ---------------------------------------------------------------------------------

void TfrmSelPed::CarregaConfiguracaoPedidos() {
  // A failed load is ignored and the window keeps its defaults, so broken settings never prevent
  // it from opening.
  QStringList lista;
  try {
    DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, QString::fromLatin1(kChave), lista);
  } catch (const std::exception&) {
    return;
  }
  for (const QString& l : lista) {
    // The value is everything after the first equals sign, so "DirLog=/a=b" gives "/a=b" and a
    // folder name holding that character survives.
    const QString nome = l.section(QLatin1Char('='), 0, 0), valor = l.section(QLatin1Char('='), 1);
    // Names match in any letter case and unknown ones are ignored. FicaPendente and Agrupar can
    // only untick, and only on an exact "N", while the two column ticks are set either way.
    // Setting a tick from code does not emit triggered, so no reload starts here.
    if (nome.compare(QLatin1String("DirLog"), Qt::CaseInsensitive) == 0) DirLog = valor;
    else if (nome.compare(QLatin1String("ArquivoLog"), Qt::CaseInsensitive) == 0) ArquivoLog = valor;
    else if (nome.compare(QLatin1String("FicaPendente"), Qt::CaseInsensitive) == 0 && valor == QLatin1String("N"))
      popFicaPendente->setChecked(false);
    else if (nome.compare(QLatin1String("ExibePesoM3"), Qt::CaseInsensitive) == 0)
      popExPeM3->setChecked(ValorSimConfig(valor));
    else if (nome.compare(QLatin1String("ExibPercFat"), Qt::CaseInsensitive) == 0)
      popExibPercFaturado->setChecked(ValorSimConfig(valor));
    else if (nome.compare(QLatin1String("Agrupar"), Qt::CaseInsensitive) == 0 && valor == QLatin1String("N") &&
             chkAgrupar->isVisibleTo(this))
      chkAgrupar->setChecked(false);
  }
}

// Writes name=value lines that CarregaConfiguracaoPedidos must recognise, so a name changed here
// has to change there too.
void TfrmSelPed::SalvaConfiguracaoPedidos() {
  try {
    DmTSI().SalvarConfiguracao(DmTSI().CodUsuLogado, QString::fromLatin1(kChave),
                               {QStringLiteral("DirLog=") + DirLog, QStringLiteral("ArquivoLog=") + ArquivoLog,
                                QStringLiteral("FicaPendente=") +
                                    (popFicaPendente->isChecked() ? QStringLiteral("S") : QStringLiteral("N")),
                                QStringLiteral("Agrupar=") +
                                    (chkAgrupar->isChecked() ? QStringLiteral("S") : QStringLiteral("N")),
                                QStringLiteral("ExibePesoM3=") +
                                    (popExPeM3->isChecked() ? QStringLiteral("S") : QStringLiteral("N")),
                                QStringLiteral("ExibPercFat=") +
                                    (popExibPercFaturado->isChecked() ? QStringLiteral("S") : QStringLiteral("N"))});
  } catch (const std::exception& e) {
    // A failed save is shown but not passed on, so it neither stops the window from closing nor
    // cancels a validation about to run.
    ui::ShowMessage(QString::fromUtf8(e.what()));
  }
}

// Saves before the base class handles the event, while the ticks are still there to be read.
void TfrmSelPed::closeEvent(QCloseEvent* e) {
  SalvaConfiguracaoPedidos();
  TfrmSelecao::closeEvent(e);
}
