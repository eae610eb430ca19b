// The selection hub's crop boxes and the TOP lists they choose, the user's
// settings, and the pop-up menu's other actions: product filter, labels,
// reprint, e-mail, fiscal-coupon search and the deletion of budget releases.
#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/conversoes.h"
#include "base/report/frmEtiquetaSelPro.h"
#include "base/servicos/frmFCAcompNF.h"
#include "base/servicos/ExportaColetor.h"
#include "base/servicos/dmCancelNota.h"
#include "base/servicos/frmEtiquetaSelPar.h"
#include "base/servicos/frmNotaCaixa.h"
#include "base/sqltexto.h"
#include "commercial/central/frmFiltroPorProduto.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/central/frmSenhaLiberacao.h"
#include "commercial/notes/dmNumeracao.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"

namespace {
namespace frmSelecaoAcoes {

// A crop box and the parameter that holds its TOPs.
struct TCaixaTOP {
  // Borrowed pointer: the box belongs to its group box on the form, and ListaTOPsFiltros builds
  // these pairs anew at each call.
  QCheckBox* caixa;
  const char* parametro;
};

const QString kNaoDisponivel = QStringLiteral("Ainda não disponível nesta instalação.");

}  // namespace frmSelecaoAcoes
}  // namespace

// ---- crop boxes ----------------------------------------------------------------------------

void TfrmSelecao::CriaGruposSafra() {
  // The cast gives null when the panel's layout is not a grid, which is why the row is placed
  // under a test at the end. The boxes are created for any Letra, hidden or not, because
  // chkGrupoClick reads all of them whichever group is shown.
  auto* grade = qobject_cast<QGridLayout*>(panFiltro->layout());
  auto* linha = new QHBoxLayout;
  // Each entry carries the address of a form field, so the helper both builds the box and stores
  // it in chkRomaneio and the others. Those fields must not be read before this method has run.
  auto grupo = [&](const char* nome, const QString& titulo, std::initializer_list<std::pair<QCheckBox**, QPair<const char*, QString>>> caixas) {
    auto* g = new QGroupBox(titulo, panFiltro);
    g->setObjectName(QString::fromLatin1(nome));
    auto* l = new QHBoxLayout(g);
    for (const auto& [ponteiro, dados] : caixas) {
      auto* c = new QCheckBox(dados.second, g);
      c->setObjectName(QString::fromLatin1(dados.first));
      // Boxes start ticked, so a group begins with all its TOP lists chosen. Hiding a group does
      // not untick it, and ListaTOPsFiltros goes by Letra and ticks, not by visibility.
      c->setChecked(true);
      l->addWidget(c);
      *ponteiro = c;
      // The signal is clicked, not toggled: setChecked does not emit clicked, so the tick
      // chkGrupoClick puts back cannot call it again.
      connect(c, &QCheckBox::clicked, this, [this, c] { chkGrupoClick(c); });
    }
    linha->addWidget(g);
    return g;
  };
  grpEntradas = grupo("grpEntradas", QStringLiteral(" Entradas "),
                      {{&chkRomaneio, {"chkRomaneio", QStringLiteral("Romaneio")}},
                       {&chkNFTransp, {"chkNFTransp", QStringLiteral("NF Transporte")}},
                       {&chkImpurezaE, {"chkImpurezaE", QStringLiteral("Impurezas")}}});
  grpReservados = grupo("grpReservados", QStringLiteral(" Reservados "),
                        {{&chkProcuracao, {"chkProcuracao", QStringLiteral("Procurações")}},
                         {&chkPDDevol, {"chkPDDevol", QStringLiteral("PD Devolução")}},
                         {&chkWarrant, {"chkWarrant", QStringLiteral("Warrant's")}}});
  grpSaidas = grupo("grpSaidas", QStringLiteral(" Saídas "),
                    {{&chkNFDevol, {"chkNFDevol", QStringLiteral("NFs Devolução")}},
                     {&chkQuebraTec, {"chkQuebraTec", QStringLiteral("Quebra Técnica")}},
                     {&chkPerdas, {"chkPerdas", QStringLiteral("Perdas")}},
                     {&chkImpurezaS, {"chkImpurezaS", QStringLiteral("Impurezas")}}});
  grpFaturamento = grupo("grpFaturamento", QStringLiteral(" Faturamento "),
                         {{&chkKitServicos, {"chkKitServicos", QStringLiteral("Kit Serviços")}},
                          {&chkArmazenagem, {"chkArmazenagem", QStringLiteral("Armazenagem")}}});
  linha->addStretch();
  // Only the storage letter's own group shows, and none with the
  // grain-storage or negotiation option.
  const TModulosDV& m = dm_.ChavesDV.Modulos;
  const bool safra = !m.Armazem && !m.Negociacao;
  grpEntradas->setVisible(safra && Letra == QLatin1Char('N'));
  grpReservados->setVisible(safra && Letra == QLatin1Char('2'));
  grpSaidas->setVisible(safra && Letra == QLatin1Char('3'));
  grpFaturamento->setVisible(safra && Letra == QLatin1Char('4'));
  // Grid row 4 from column 0, one row high and seven columns wide. Another widget placed in that
  // row would overlap the groups.
  if (grade) grade->addLayout(linha, 4, 0, 1, 7);
}

// Keeps at least one box ticked in each group, so a click cannot leave the group without a choice.
// For example, unticking NF Transporte last ticks Romaneio, while unticking Impurezas last ticks
// NF Transporte. It changes ticks and nothing else; the list is not queried again here.
void TfrmSelecao::chkGrupoClick(QCheckBox* clicado) {
  // Each group: its main box, and the box that comes back when the main
  // one is the last unticked; any other box brings the main one back.
  struct TGrupo {
    QList<QCheckBox*> caixas;
    QCheckBox *principal, *reserva;
  };
  const QList<TGrupo> grupos{{{chkRomaneio, chkNFTransp, chkImpurezaE}, chkNFTransp, chkRomaneio},
                             {{chkProcuracao, chkPDDevol, chkWarrant}, chkPDDevol, chkProcuracao},
                             {{chkNFDevol, chkQuebraTec, chkPerdas, chkImpurezaS}, chkNFDevol, chkQuebraTec},
                             {{chkKitServicos, chkArmazenagem}, chkKitServicos, chkArmazenagem}};
  for (const TGrupo& g : grupos) {
    if (!g.caixas.contains(clicado)) continue;
    // By the time clicked arrives the box already has its new state, so this loop sees the group
    // as the user left it. One ticked box is enough to leave everything alone.
    for (QCheckBox* c : g.caixas)
      if (c->isChecked()) return;
    (clicado == g.principal ? g.reserva : g.principal)->setChecked(true);
    return;
  }
}

QList<qint64> TfrmSelecao::TOPsDoParametro(const QString& chave) {
  // The parameter holds its codes as text; they are turned into numbers here so that
  // ListaTOPsFiltros can compare and merge them.
  return CodigosDoTexto(dm_.ListaTOPsParametro(chave));
}

QList<qint64> TfrmSelecao::ListaTOPsFiltros() {
  using frmSelecaoAcoes::TCaixaTOP;
  // Letra picks the group whose boxes count, matching the letters used in CriaGruposSafra. A new
  // box must be added in both places, and in the groups of chkGrupoClick. Any other letter leaves
  // this list empty, and so the result too.
  QList<TCaixaTOP> caixas;
  switch (Letra.unicode()) {
    case 'N':
      caixas = {{chkRomaneio, "TOPROMANEIO"}, {chkNFTransp, "TOPSNFTRANSP"}, {chkImpurezaE, "TOPIMPUREZAE"}};
      break;
    case '2':
      caixas = {{chkPDDevol, "TOPSPDSDEVOLARM"}, {chkProcuracao, "TOPSPROCURACAO"}, {chkWarrant, "TOPSWARRANT"}};
      break;
    case '3':
      caixas = {{chkNFDevol, "TOPSNFSDEVOLARM"}, {chkQuebraTec, "NOTAMODQUEBRA"}, {chkPerdas, "TOPSPERDA"},
                {chkImpurezaS, "TOPIMPUREZAS"}};
      break;
    case '4':
      caixas = {{chkKitServicos, "NOTAMODKITSERV"}, {chkArmazenagem, "NOTAMODARMAZ"}};
      break;
    default:
      break;
  }
  // Merges the lists of the ticked boxes in box order without repeats: with 10, 20 in the first
  // parameter and 20, 30 in the second the result is 10, 20, 30. It can be empty even with boxes
  // ticked, when their parameters hold no codes.
  QList<qint64> tops;
  for (const TCaixaTOP& c : caixas)
    if (c.caixa && c.caixa->isChecked())
      for (qint64 t : TOPsDoParametro(QString::fromLatin1(c.parametro)))
        if (!tops.contains(t)) tops << t;
  return tops;
}

// ---- the user's settings ---------------------------------------------------------------------

void TfrmSelecao::CarregaPermissoesUsuario() {
  // Must run before CriaAcoes, which reads ExcLibOrc once to decide whether its menu entry shows.
  // When the user has no row the method returns early and the flags keep the values they had.
  db::Query q(nullptr, &dm_.dba);
  q.SQL = {QStringLiteral("SELECT CONTACESSO, ALTCTAIMPBOL, ALTCTAFAT, IMPNFCENTRAL, EXCLIBORC, EXIBIRVALANALRENT"),
           QStringLiteral("FROM TSIUSU WHERE CODUSU = :CODUSU")};
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
  q.Open();
  if (q.IsEmpty()) return;
  auto s = [&q](const char* c) { return conv::Texto(q, c) == QLatin1String("S"); };
  AltCtaImpBol = s("ALTCTAIMPBOL");
  AltCtaFat = s("ALTCTAFAT");
  ImpNFCentral = s("IMPNFCENTRAL");
  ExcLibOrc = s("EXCLIBORC");
  ExibirValAnalRent = s("EXIBIRVALANALRENT");
  // Unlike the flags above, which must equal S exactly, CONTACESSO counts when an S stands
  // anywhere in its text.
  ocultaValorNota_ = conv::Texto(q, "CONTACESSO").contains(QLatin1Char('S'));
}

// ---- menu actions -----------------------------------------------------------------------------

QAction* TfrmSelecao::NovaAcao(const char* nome, const QString& texto, const QKeySequence& atalho) {
  // The menu owns the action it creates, so callers keep plain pointers and must not delete them.
  auto* a = popItem->addAction(texto);
  a->setObjectName(QString::fromLatin1(nome));
  if (!atalho.isEmpty()) {
    a->setShortcut(atalho);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action is also added to the form, because a widget shortcut works from the widgets that
    // hold its action. Held by the pop-up menu alone, the key would not answer while focus is in
    // the hub. The context limits it to this form and its children.
    addAction(a);
  }
  return a;
}

void TfrmSelecao::LigaAcao(QAction* a, void (TfrmSelecao::*fn)()) {
  // Handlers refuse work by throwing Exception, and Qt does not support exceptions passing out of
  // a slot, so each call goes through Protegido instead of being connected directly.
  connect(a, &QAction::triggered, this, [this, fn] { Protegido([this, fn] { (this->*fn)(); }); });
}

void TfrmSelecao::CriaAcoes() {
  auto acao = [this](const char* nome, const QString& texto, const QKeySequence& atalho = {}) {
    return NovaAcao(nome, texto, atalho);
  };
  // A disabled action does not emit triggered, by mouse or by key. The handlers rely on this: they
  // call Nova or Instancia without testing again whether the service is registered.
  auto indisponivel = [](QAction* a) {
    a->setEnabled(false);
    a->setToolTip(frmSelecaoAcoes::kNaoDisponivel);
  };
  popItem->addSeparator();
  mnuFiltroPorProduto = acao("mnuFiltroPorProduto", QStringLiteral("Filtro Por Produto..."));
  popEtiquetasProduto = acao("popEtiquetasProduto", QStringLiteral("Etiquetas por Produto..."));
  popEtiquetasParceiro = acao("popEtiquetasParceiro", QStringLiteral("Etiquetas por Parceiro..."));
  popEtiquetasProdutoSerie = acao("popEtiquetasProdutoSerie", QStringLiteral("Etiquetas por Série..."));
  // The partner and serial-number labels, the collector export and the
  // drum boxes come with the purchasing subsystem (their services).
  if (!RegistroFrmEtiquetaSelPar::Registrado()) indisponivel(popEtiquetasParceiro);
  if (!RegistroFrmEtiquetaSelProSerie::Registrado()) indisponivel(popEtiquetasProdutoSerie);
  // Captures nothing but the form, so the slots below can keep their own copies after CriaAcoes
  // returns. The selection is read when an action fires, not when the menu is built.
  auto notasSelecionadas = [this] {
    QList<qint64> notas;
    for (int l : LinhasOperacao()) notas << NuNotaDaLinha(l);
    return notas;
  };
  connect(popEtiquetasParceiro, &QAction::triggered, this, [this, notasSelecionadas] {
    Protegido([&] {
      const QList<qint64> notas = notasSelecionadas();
      if (!notas.isEmpty()) RegistroFrmEtiquetaSelPar::Nova()->MostraNotas(notas);
    });
  });
  connect(popEtiquetasProdutoSerie, &QAction::triggered, this, [this, notasSelecionadas] {
    Protegido([&] {
      const QList<qint64> notas = notasSelecionadas();
      if (!notas.isEmpty()) RegistroFrmEtiquetaSelProSerie::Nova()->MostraNotas(notas);
    });
  });
  QAction* popExportaColetor = acao("popExportaColetor", QStringLiteral("Exportação para Coletor (PDT 3100)..."));
  // Both act on orders: shown in the order hubs.
  popExportaColetor->setVisible(Letra == QLatin1Char('P') || Letra == QLatin1Char('O'));
  if (!RegistroFrmExportaColetor::Registrado()) indisponivel(popExportaColetor);
  connect(popExportaColetor, &QAction::triggered, this, [this, notasSelecionadas] {
    Protegido([&] {
      const QList<qint64> notas = notasSelecionadas();
      if (notas.isEmpty()) return;
      // The selection is checked in order: none leaves silently, more than one is refused, and a
      // single order must have STATUSNOTA equal to L. The status is read from TGFCAB at that
      // moment instead of from the list, which may be out of date.
      if (notas.size() > 1) throw Exception(QStringLiteral("Deve ser selecionado um único pedido!"));
      if (dm_.dba.SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(notas[0]))
              .toString() != QLatin1String("L"))
        throw Exception(QStringLiteral("Pedido não está confirmado!"));
      RegistroFrmExportaColetor::Instancia().Exportar(notas);
    });
  });
  QAction* popVincularCaixas = acao("popVincularCaixas", QStringLiteral("Vincular Caixas a Pedidos..."));
  // QAction's isVisible returns the property just set, even though the menu is not on screen, so
  // both entries follow the same letters, P and O.
  popVincularCaixas->setVisible(popExportaColetor->isVisible());
  if (!RegistroFrmNotaCaixa::Registrado()) indisponivel(popVincularCaixas);
  connect(popVincularCaixas, &QAction::triggered, this, [this, notasSelecionadas] {
    Protegido([&] {
      const QList<qint64> notas = notasSelecionadas();
      if (notas.isEmpty()) return;
      // With several orders selected, the first one is the one opened. The window needs NUMNOTA as
      // well as the unique NUNOTA, so it is looked up here.
      const qint64 numNota =
          dm_.dba.SelectValue(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(notas[0]))
              .toLongLong();
      RegistroFrmNotaCaixa::Nova()->AbreNota(notas[0], numNota);
      btnAplicarClick();
      // Back on the order whose boxes were linked.
      if (TemDados(queSel)) queSel->Locate({QStringLiteral("NUNOTA")}, {notas[0]});
    });
  });
  mnuReimprimirNota = acao("mnuReimprimirNota", QStringLiteral("Reimprimir Nota..."));
  popEnviaEMAIL = acao("popEnviaEMAIL", QStringLiteral("Enviar EMAIL"));
  popExportImpNotadep = acao("popExportImpNotadep", QStringLiteral("Exportação de Ped./Nota com suas dependências..."));
  popAcompanhamento = acao("popAcompanhamento", QStringLiteral("Acompanhamento de Pedido/Nota..."));
  if (!RegistroFrmFCAcompNF::Registrado()) indisponivel(popAcompanhamento);
  popLocalizaCupomFiscal = acao("popLocalizaCupomFiscal", QStringLiteral("Localiza Cupom Fiscal"),
                                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  popExcLibOrc = acao("popExcLibOrc", QStringLiteral("Excluir Liberações/Negações Orçamentárias"));
  // Set once, at creation: a later change of ExcLibOrc does not show or hide the entry.
  popExcLibOrc->setVisible(ExcLibOrc);
  popLiberacao = acao("popLiberacao", QStringLiteral("Liberar Limites..."), QKeySequence(Qt::Key_F10));
  // E-mail for orders and purchases; the coupon search in the sales hub.
  popEnviaEMAIL->setVisible(QStringLiteral("CJOP").contains(Letra));
  // E-mail is usable once an e-mail server is configured.
  connect(popItem, &QMenu::aboutToShow, this, [this] {
    // Either source of a server name is enough. The test runs each time the menu opens, so
    // settings changed while the hub is open take effect without rebuilding the menu.
    popEnviaEMAIL->setEnabled(!dm_.SmtpClient.Host.isEmpty() || !dm_.ConfigSMTP.ServidorSMTP.isEmpty());
  });
  // Disabling the action also stops Ctrl+Shift+L in the other hubs, not just the menu entry.
  popLocalizaCupomFiscal->setEnabled(Letra == QLatin1Char('V'));
  // On macOS Qt may move entries to the application menu according to their text; NoRole keeps
  // this one in place.
  popItem->menuAction()->setMenuRole(QAction::NoRole);
  LigaAcao(mnuFiltroPorProduto, &TfrmSelecao::mnuFiltroPorProdutoClick);
  LigaAcao(popEtiquetasProduto, &TfrmSelecao::popEtiquetasProdutoClick);
  LigaAcao(mnuReimprimirNota, &TfrmSelecao::mnuReimprimirNotaClick);
  LigaAcao(popEnviaEMAIL, &TfrmSelecao::popEnviaEMAILClick);
  LigaAcao(popLocalizaCupomFiscal, &TfrmSelecao::popLocalizaCupomFiscalClick);
  LigaAcao(popExcLibOrc, &TfrmSelecao::popExcLibOrcClick);
  LigaAcao(popAcompanhamento, &TfrmSelecao::popAcompanhamentoClick);
  LigaAcao(popLiberacao, &TfrmSelecao::popLiberacaoClick);
  LigaAcao(popExportImpNotadep, &TfrmSelecao::popExportImpNotadepClick);
  CriaAcoesImpressao();
  CriaAcoesNotas();
}

void TfrmSelecao::mnuFiltroPorProdutoClick() {
  // The dialog is made on first use and kept as a child of the form, so the same object, with what
  // it holds, serves later openings. MostraFiltroPorProduto, when set, takes the place of the
  // modal run and its result counts as the acceptance.
  if (!filtroProduto_) filtroProduto_ = new TfrmFiltroPorProduto(this);
  const bool ok = MostraFiltroPorProduto ? MostraFiltroPorProduto(*filtroProduto_)
                                         : filtroProduto_->exec() == QDialog::Accepted;
  if (ok) {
    // The filter and its values belong together and must change together. Leaving the dialog
    // without accepting clears both, so cancelling removes an earlier product filter instead of
    // keeping it. The list is not queried again here.
    FiltroItens = filtroProduto_->Filtro;
    FiltroItensValores = filtroProduto_->Valores;
  } else {
    FiltroItens.clear();
    FiltroItensValores.clear();
  }
}

void TfrmSelecao::popEtiquetasProdutoClick() {
  const QString lista = ListaNotasSelecionadas();
  TfrmEtiquetaSelPro d(this);
  d.MostraNotas(lista);
}

void TfrmSelecao::ImprimeNotaModelo(qint64 nuNota, bool email) {
  // The note's numbering row gives its print model and printer.
  const QList<QVariantMap> nota = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CAB.NUNOTA, TPO.BASENUMERACAO, TPO.TIPONUMERACAO, TPO.CODMODDOC, TPO.CODMODNF,"
                     " CAB.CODEMP, CAB.SERIENOTA, CAB.CODTIPOPER"
                     " FROM TGFCAB CAB JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                     " WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota), true);
  // The join needs the TGFTOP row whose DHALTER equals the note's DHTIPOPER, so the model comes
  // from the TOP version recorded on the note, not from a later one. With no such note or version
  // nothing is printed and no error is raised.
  if (nota.isEmpty()) return;
  QString modelo, impressora;
  int tipo = 0;
  ModeloNumeracao(nota.first(), modelo, impressora, tipo);
  IniciaFuncoesImpressao();
  // For e-mail the word EMAIL goes in place of the printer name found by ModeloNumeracao; the
  // model and type are the same as for paper.
  ImprimirNota(modelo, email ? QStringLiteral("EMAIL") : impressora, nuNota, tipo, email, false, -1);
}

void TfrmSelecao::popEnviaEMAILClick() {
  if (!TemDados(queSel)) return;
  // Sends the list's current row; marked rows are not considered.
  ImprimeNotaModelo(conv::Inteiro(*queSel, "NUNOTA"), true);
}

void TfrmSelecao::popLocalizaCupomFiscalClick() {
  QString codigo;
  if (!ui::Ui().InputQuery(QStringLiteral("Localizar Cupom Fiscal"), QStringLiteral("Código de Barras"), codigo)) return;
  // The bar code is the coupon's unique number: anything else fails with the
  // conversion error before the filter changes.
  const qint64 nuNota = os::StrToInt(codigo.trimmed());
  db::Query q(nullptr, &dm_.dba);
  // The series test makes the number of any other kind of note count as not found, before any
  // filter field is touched.
  q.SQL = {QStringLiteral("SELECT DTNEG, NUMNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA AND SERIENOTA = 'CF'")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  if (q.IsEmpty()) throw Exception(QStringLiteral("Cupom não encontrado."));
  // The whole part of a TDateTime is the day and the fraction is the time: 45000.75 becomes 45000.
  // Both ends of the period get this day.
  const TDateTime dtNeg = std::floor(q.FieldByName(QStringLiteral("DTNEG")).AsDateTime());
  const QString numNota = QString::number(conv::Inteiro(q, "NUMNOTA"));
  intDtNegIni->SetValue(dtNeg);
  intDtNegFim->SetValue(dtNeg);
  // Movement dates and partners left from an earlier search could exclude the coupon, so they are
  // reset before the filter is applied.
  intDtMovIni->SetValue(0);
  intDtMovFim->SetValue(0);
  pesParceiroIni->clear();
  pesParceiroFim->clear();
  pesPedidoIni->setText(numNota);
  pesPedidoFim->setText(numNota);
  // The filter gets the date and NUMNOTA, not the series or NUNOTA, so other notes with the same
  // number may be listed too. That is why the result is compared with nuNota before invoicing.
  btnAplicarClick();
  // Invoiced only when the list holds that coupon alone.
  if (queSel->RecordCount() == 1 && conv::Inteiro(*queSel, "NUNOTA") == nuNota && btnFaturar->isEnabled())
    btnFaturarClick();
}

void TfrmSelecao::popExcLibOrcClick() {
  if (!TemDados(queSel)) return;
  // Read once, before the question, so the note named in the message is the one whose rows are
  // deleted.
  const qint64 nuNota = conv::Inteiro(*queSel, "NUNOTA");
  if (ui::MessageDlg(QStringLiteral("Confirma a exclusão das Liberações/Negações Orçamentárias da nota ") +
                         QString::number(nuNota) + QStringLiteral("?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  db::Transaction t(dm_.dba);
  // Removes all TGMTRA rows of the note, releases and denials alike. The returned row count is
  // shown to the user, and zero is reported like any other number.
  const int excluidas =
      dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGMTRA WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota));
  // Committed before the message, so the transaction does not stay open while the user reads it.
  // If the delete throws, this line is not reached.
  t.Commit();
  ui::ShowMessage(QString::number(excluidas) + QStringLiteral(" Liberações/Negações excluídas."));
}

void TfrmSelecao::popAcompanhamentoClick() {
  if (!TemDados(queSel)) return;
  const qint64 nuNota = conv::Inteiro(*queSel, "NUNOTA");
  if (nuNota != 0) RegistroFrmFCAcompNF::Instancia().AbrirAcompanhamento(nuNota);
}

void TfrmSelecao::mnuReimprimirNotaClick() {
  // Marks serve here just to refuse a multiple choice. The note reprinted is the current row of
  // the list.
  if (Marcadas().size() > 1) throw Exception(QStringLiteral("A reimpressão deve ser feita nota a nota."));
  if (!TemDados(queSel)) return;
  const qint64 nuNota = conv::Inteiro(*queSel, "NUNOTA");
  // The hub's own cancellation module, made once and freed with the hub.
  // The renumbering and the print succeed or fail together.
  db::Transaction t(dm_.dba);
  // A false result means nothing is printed, yet the commit and the refresh still run. When
  // ImprimeNota is set it replaces the normal print. An exception from either print leaves before
  // the commit.
  if (CancelNota().CancelaNumeroAnterior(nuNota)) {
    if (ImprimeNota) ImprimeNota(nuNota);
    else ImprimeNotaModelo(nuNota, false);
  }
  t.Commit();
  // Closing and reopening runs the query again, so the list shows the note as it stands after the
  // commit.
  queSel->Close();
  queSel->Open();
}

void TfrmSelecao::popLiberacaoClick() {
  if (!TemDados(queSel)) return;
  // Passes the current note and this form as the parent; nothing is refreshed here afterwards.
  ExibeLiberacaoLimites(dm_, conv::Inteiro(*queSel, "NUNOTA"), this);
}
