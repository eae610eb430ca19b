// The header's menu entries of the volume count, the negotiation types, the
// order links and the approval and goal histories, and the print entries
// wired to the window's printing (TResumoImpressao); the entries whose
// window belongs to a module not built yet stay disabled and say which.
#include "base/servicos/IFrmFCAcompNF.h"
#include "base/servicos/IFrmNotPedLig.h"
#include "base/servicos/IFrmPedidoOtica.h"
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>

#include "base/DmTSI.h"
#include "base/forms/tovr1DB.h"
#include "base/dmRelDoc.h"
#include "commercial/noteheader/dmTransfAutEntreEmp.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/security/frmLibera.h"
#include "base/servicos/ExibeExportacaoNota.h"
#include "base/servicos/ExibeLiberacaoLimites.h"
#include "base/servicos/IFrmConfereDesmenb.h"
#include "base/servicos/ExibirAnaliseRentabilidade.h"
#include "base/servicos/IDmNFE.h"
#include "base/servicos/IFilAcum.h"
#include "base/servicos/IFilAprovReprov.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/IFrmParceiro.h"
#include "base/servicos/IFrmSimulaFinan.h"
#include "base/servicos/IFrmTiposDeNegociacao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoItens.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/noteheader/frmResumoParceiro.h"
#include "commercial/noteheader/resumoImpressao.h"
#include "commercial/notes/dmLigaNotaPedido.h"
#include "commercial/notes/qtdVol.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "base/forms/DBInsp.h"


// Builds the header's popup menu from a table of rows, ties its entries to handlers and sets their
// visibility, enabled state and caption from a snapshot of the open note. MontaMenuResumo has to
// run before LigaEntradasMenu, which uses popResumo and the entries it created. Each later refresh
// goes through AtualizaEntradasMenu, which passes EstadoMenuResumo to the rules and applies the
// result. The SemModulo property on an action keeps those rules from enabling an entry that has no
// window behind it. Most handlers work on the header dataset queTGFCAB, and those that let another
// object change the note read it again or rebuild its financial entries afterwards.
QString TfrmResumo::TextoSemModulo(const QString& modulo) {
  return QStringLiteral("Disponível quando o módulo ") + modulo + QStringLiteral(" existir");
}

// Disabling alone would not last, because the next run of the rules could enable the entry again;
// the SemModulo property is what AplicaRegrasMenuResumo and TiposNegociacaoDesligados test. A null
// entry is accepted, so callers can pass the result of Entrada without checking it.
void TfrmResumo::DesligaSemModulo(QAction* entrada, const QString& modulo) {
  if (!entrada) return;
  entrada->setEnabled(false);
  entrada->setToolTip(TextoSemModulo(modulo));
  entrada->setProperty("SemModulo", true);
}

void TfrmResumo::LigaEntradasMenu() {
  // The caption is the lookup key, so it must match the table's text exactly, dots and accents
  // included; a caption that is not found is skipped without a message. The member pointer is
  // captured by value because the connection outlives this method.
  auto liga = [this](const char* caption, auto fn) {
    if (QAction* a = Entrada(QString::fromUtf8(caption)))
      connect(a, &QAction::triggered, this, [this, fn] { Protegido([this, fn] { (this->*fn)(); }); });
  };
  liga("Refazer a Quantidade de Volume...", &TfrmResumo::popRefazerQtdVolClick);
  liga("Tipos de Negociações...", &TfrmResumo::popTiposdeNegociacoesClick);
  liga("Ligar a Nota com Pedidos", &TfrmResumo::popLigaNotaPedidoClick);
  liga("Exibir Aprovações/Reprovações deste Financeiro/Nota...", &TfrmResumo::mnuExibAproReprovClick);
  liga("Exibir Saldo Metas...", &TfrmResumo::mnuExibSaldoMetasClick);
  liga("Lançar Comissão Múltipla", &TfrmResumo::popLancComissaoMultClick);
  liga("Análise de Rentabilidade...", &TfrmResumo::popAnaliseRentabilidadeClick);
  if (QAction* a = Entrada(QStringLiteral("Cadastrar Parceiro (resumido)...")))
    connect(a, &QAction::triggered, this, [this] { Protegido([this] { CadastraParceiroResumido(*this); }); });
  liga("Liberar Limites...", &TfrmResumo::mnuLiberacaoClick);
  liga("Conferência e Desmembramento...", &TfrmResumo::popConfereDesmenbClick);
  liga("Calcular Financiamento...", &TfrmResumo::mnuCalcFinancClick);
  // Qt menus do not show their actions' tooltips by default; without this the reason set by
  // DesligaSemModulo would stay hidden.
  popProp->setToolTipsVisible(true);
  popResumo->setToolTipsVisible(true);
  // The partner's name as the user left it.
  if (QAction* a = Entrada(QStringLiteral("Exibir Razão Social para o Parceiro"));
      a && basesForm::Preferencia(Preferencias, QStringLiteral("ExibirRazaoSocial")) == QLatin1String("S")) {
    // setChecked emits toggled but not triggered, so restoring the mark does not run what is
    // connected to triggered; the display is therefore adjusted by an explicit call.
    a->setChecked(true);
    AjustaExibicaoParceiro();
  }
  // The menu's first line names the screen, never its class.
  mnuFormName->setText(windowTitle() + QStringLiteral(" - ") + Titulo().trimmed());
  // The windows of other subsystems, while only their plain default exists.
  if (!FabricaTiposDeNegociacao())
    DesligaSemModulo(Entrada(QStringLiteral("Tipos de Negociações...")), QStringLiteral("de ponto de venda"));
  if (!RegistroFrmSimulaFinan::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Calcular Financiamento...")), QStringLiteral("de simulação de financiamento"));
  if (!RegistroFrmConfereDesmenb::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Conferência e Desmembramento...")),
                     QStringLiteral("de conferência de compras"));
  if (!RegistroFilAprovReprov::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Exibir Aprovações/Reprovações deste Financeiro/Nota...")),
                     QStringLiteral("de aprovações do financeiro"));
  if (!RegistroAnaliseRentabilidade::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Análise de Rentabilidade...")), QStringLiteral("de análise de rentabilidade"));
  // With releases through TSILIB the window of the release frame serves;
  // without, the older release dialog of the service central.
  if (TDmTSI* dm = Dm(); dm && !dm->ChavesDV.LiberacaoEmTSILIB && !RegistroLiberacaoLimites::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Liberar Limites...")), QStringLiteral("de liberação de limites"));
  if (!RegistroFrmFCAcompNF::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Acompanhamento...")), QStringLiteral("de acompanhamento de notas"));
  if (!RegistroFrmNotPedLig::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Exibir Notas/Pedidos Ligados...")),
                     QStringLiteral("de notas e pedidos ligados"));
  if (!RegistroReceitaOtica::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Receituário (Óticas)...")), QStringLiteral("de receituário de óticas"));
  if (!RegistroExibeExportacaoNota::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Exportação de Nota com suas dependências..")),
                     QStringLiteral("da central de atendimento"));
  if (!RegistroFilAcum::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Exibir Saldo Metas...")), QStringLiteral("de metas e orçamento"));
  // Runs last so that the rules already find the SemModulo marks set above and leave those entries
  // off.
  AtualizaEntradasMenu();
}

// A note without a number yet has nothing to export, so the click is ignored without a message.
void TfrmResumo::popExportImpNotacomsuasdepClick() {
  if (NuNota() <= 0) return;
  RegistroExibeExportacaoNota::Instancia().ExibeExportacao(NuNota(), this);
}

void TfrmResumo::AtualizaEntradasMenu() { AplicaRegrasMenuResumo(); }

// Tells whether the note's letter rules the negotiation types out, which is not the same as the
// entry being grey. With letter V and no module the entry is disabled, yet this returns false;
// with letter C and no module it returns true.
bool TfrmResumo::TiposNegociacaoDesligados() const {
  // The entry is off for the letters it does not serve; a missing
  // point-of-sale module leaves the rule as the letter gives it.
  QAction* tipos = Entrada(QStringLiteral("Tipos de Negociações..."));
  // An entry that does not exist counts as not switched off.
  if (!tipos) return false;
  if (tipos->property("SemModulo").toBool()) return !conv::Em(Letra(), "PV");
  return !tipos->isEnabled();
}

// Refuses by throwing, so handlers call it before they touch the header, and nothing after the
// call runs when the change is not allowed.
void TfrmResumo::VerificaAlteracaoPermitida() {
  // A stored note needs the change right; the insert right serves only the
  // note being inserted.
  const bool inserindo = queTGFCAB->State() == db::DataSetState::Insert;
  if (inserindo ? !PodeIncluir() : !PodeAlterar())
    throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  // While the note is being confirmed the shipment check below is skipped; the access right above
  // is still required.
  if (Confirmando) return;
  if (resumo::Int(*queTGFCAB, "NUREM") != 0)
    throw Exception(QStringLiteral("Nota Associada por Remessa, não pode ser alterada."));
}

// The right is checked before the dataset is put in edit, so a refusal leaves the header's state
// as it was.
void TfrmResumo::popRefazerQtdVolClick() {
  VerificaAlteracaoPermitida();
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  if (!resumo::Editando(cab)) cab.Edit();
  // The count rounded to a whole number of volumes; the header stays in edit.
  const double volumes = QtdVol ? QtdVol->Soma(NuNota()) : 0;
  // Halves round away from zero: a sum of 2.5 gives 3 and 2.4 gives 2. Without the QtdVol object
  // the sum is taken as 0, which overwrites the count already in the header.
  cab.FieldByName(QStringLiteral("QTDVOL")).SetAsFloat(std::round(volumes));
}

// Lets the user choose a negotiation type, writes it into the header and has RefazFinanceiro store
// the header and rebuild the financial entries. Both refusals come before the header goes into
// edit.
void TfrmResumo::popTiposdeNegociacoesClick() {
  TDmTSI* dm = Dm();
  db::DataSet& cab = *queTGFCAB;
  if (!dm || !TiposNegociacao || !cab.Active() || cab.IsEmpty()) return;
  const double valor = resumo::Num(cab, "VLRNOTA");
  if (valor == 0)
    throw Exception(QStringLiteral("Escolher Tipos de Negociações somente se o valor da nota for maior que zero."));
  if (LeParamLogico(QStringLiteral("LIMCREDMATRIZ")))
    throw Exception(QStringLiteral("Opção não preparada para validação de Limite de Crédito por Matriz."));
  if (!resumo::Editando(cab)) cab.Edit();
  const qint64 codParc = resumo::Int(cab, "CODPARC");
  // A column name cannot be a bound parameter, so it is put into the SQL text; only the two
  // literals used below are ever passed. The partner code is bound.
  auto limite = [dm, codParc](const char* coluna) {
    return conv::Quantia(
        dm->dba.SelectValue(QStringLiteral("SELECT %1 FROM TGFPAR WHERE CODPARC = :CODPARC").arg(QLatin1String(coluna)),
                            {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}}));
  };
  // The first date that is filled wins, DTENTSAI before DTNEG. With DTENTSAI null and DTNEG on 10
  // March the base is 10 March; with both null an invalid QDate is passed on.
  QDate base;
  for (const char* campo : {"DTENTSAI", "DTNEG"})
    if (db::Field* f = resumo::Campo(cab, campo); f && !f->IsNull() && !base.isValid())
      base = os::ToQDate(f->AsDateTime());
  // The interest already in the note is taken out of the value offered: a VLRNOTA of 1050 with a
  // VLRJURO of 50 is passed as 1000.
  const int escolhido =
      TiposNegociacao->Seleciona(codParc, NuNota(), limite("LIMCREDMENSAL"), limite("LIMCRED"),
                                 conv::Quantia(cab, "VLRNOTA") - conv::Quantia(cab, "VLRJURO"), base);
  // Zero means nothing was chosen. The type and the interest keep their values, but the header
  // remains in the edit state entered above.
  if (escolhido == 0) return;
  cab.FieldByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(escolhido);
  // The interest belonged to the previous choice; it is cleared before RefazFinanceiro posts the
  // header, so it is not stored along with the new type.
  cab.FieldByName(QStringLiteral("VLRJURO")).Clear();
  RefazFinanceiro();
}

// Runs the financing simulation on the note's value and negotiation type, and rebuilds the
// financial entries only when the simulation returns true.
void TfrmResumo::mnuCalcFinancClick() {
  VerificaAlteracaoPermitida();
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  const db::Field* dh = resumo::Campo(cab, "DHTIPVENDA");
  // A missing field and a null one are both passed as date 0.
  const TDateTime dhTipVenda = dh && !dh->IsNull() ? dh->AsDateTime() : 0;
  if (RegistroFrmSimulaFinan::Nova()->Executa(NuNota(), static_cast<int>(resumo::Int(cab, "CODTIPVENDA")), dhTipVenda,
                                              resumo::Num(cab, "VLRNOTA")))
    RefazFinanceiro();
}

// Stores the header and then generates the note's financial entries again. A note of value zero is
// left as it is, without even a post, so changes pending in the header stay pending.
void TfrmResumo::RefazFinanceiro() {
  db::DataSet& cab = *queTGFCAB;
  if (resumo::Num(cab, "VLRNOTA") == 0) return;
  if (!resumo::Editando(cab)) cab.Edit();
  // The post comes first so that the entries are generated from a stored header; it happens even
  // when there is no NotaFinanceiro to generate them.
  cab.Post();
  if (!NotaFinanceiro) return;
  const int parcelas = CampoTipoNegociacao(QStringLiteral("NROPARCELAS")).toInt();
  // Old entries are removed here before an instalment plan, or when AvisosCompensacao is on. In
  // the remaining case, no instalments and no such parameter, GeraFinanceiro is called without a
  // prior removal.
  if (parcelas != 0 || Param().AvisosCompensacao) NotaFinanceiro->ExcluiFinanceiro();
  // With NROPARCELAS at 3, the entries are removed and three instalments are generated from the
  // down payment and first date held by TiposNegociacao; with 0 the plain generation runs. Without
  // TiposNegociacao a default amount and a null date are passed.
  if (parcelas != 0)
    NotaFinanceiro->GeraFinanceiroParcelado(TiposNegociacao ? TiposNegociacao->ValorEntrada() : num::Decimal(), parcelas,
                                            TiposNegociacao ? TiposNegociacao->DataPrimeiraParcela() : QDate());
  else
    NotaFinanceiro->GeraFinanceiro();
}

// Links the note's items with the partner's pending orders or notes. The right to change, a header
// with no edit pending and a partner are all demanded before the user is asked to confirm.
void TfrmResumo::popLigaNotaPedidoClick() {
  TDmTSI* dm = Dm();
  if (!dm) return;
  VerificaAlteracaoPermitida();
  db::DataSet& cab = *queTGFCAB;
  if (resumo::Editando(cab)) throw Exception(QStringLiteral("Confirme as alterações primeiro."));
  const qint64 codParc = resumo::Int(cab, "CODPARC");
  if (codParc == 0) throw Exception(QStringLiteral("O parceiro deve ser informado primeiro."));
  // Letters C and V are offered orders to link with; every other letter, such as P, is offered
  // notes.
  const QString quais = conv::Em(Letra(), "CV") ? QStringLiteral("os Pedidos mais antigos")
                                                : QStringLiteral("as Notas mais antigas");
  if (ui::MessageDlg(QStringLiteral("Confirma a ligação com %1 \nque estejam pendentes?").arg(quais),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  // Created at the first link and reused for later ones.
  if (!LigaNotaPedido) LigaNotaPedido = new TdmLigaNotaPedido(*dm, this);
  LigaNotaPedido->LigaItensPedidos(NuNota(), 0, static_cast<int>(codParc), QString(Letra()),
                                   conv::Em(Letra(), "DE"), false);
}

// One tab restricted to pending orders is enough for true; a tab that was not created is skipped.
bool TfrmResumo::ItensSoPedidosPendentes() const {
  for (TfrmNotaItens* itens : {ItensProdutos, ItensServicos})
    if (itens && itens->SoPedidosPendentes()) return true;
  return false;
}

void TfrmResumo::mnuExibAproReprovClick() {
  if (NuNota() <= 0) return;
  RegistroFilAprovReprov::Instancia().ExibeHistorico(0, NuNota());
}

// Opens the profitability analysis for stored notes of letters P and V; other notes are ignored
// without a message.
void TfrmResumo::popAnaliseRentabilidadeClick() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0 || !conv::Em(Letra(), "PV")) return;
  // The editable analysis when the user asks for it and the note's TOP (its
  // latest version) allows it; it may write the result into the note.
  const QString editavel =
      dm->dba
          .SelectValue(QStringLiteral("SELECT T.EDITANALISERENTAB FROM TGFCAB C, TGFTOP T WHERE C.NUNOTA = :NUNOTA AND "
                                      "T.CODTIPOPER = C.CODTIPOPER AND T.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 "
                                      "WHERE T2.CODTIPOPER = C.CODTIPOPER)"),
                       conv::Nota(nuNota))
          .toString()
          .trimmed();
  // Both the user's parameter and the TOP must say S. If either does not, the call at the end is
  // used, and neither the items nor the header are read again.
  if (dm->ParamLogicoUsuario(QStringLiteral("EXIBRENTNOTACAC")) == QLatin1String("S") && editavel == QLatin1String("S")) {
    ExibirAnaliseRentabilidadeEdicao(nuNota);
    Itens().Atualiza();
    ReabreCabecalho();
    return;
  }
  ExibirAnaliseRentabilidade(nuNota, -1);
}

// Opens the short partner form on the header's partner and takes the code it returns into the
// note. If the form returns false, the header is not touched.
void CadastraParceiroResumido(TfrmResumo& resumo) {
  db::DataSet& cab = *resumo.dsetSingle;
  if (!cab.Active()) return;
  db::Field& parceiro = cab.FieldByName(QStringLiteral("CODPARC"));
  TfrmParceiro& cadastro = RegistroFrmParceiro::Instancia();
  // A header without a partner opens the form with code 0.
  if (!cadastro.AbrirCadastro(parceiro.IsNull() ? 0 : parceiro.AsInteger())) return;
  // Taken before Edit changes the state, because the repricing below still needs to know whether
  // the header was at rest when the user came in.
  const bool emBrowse = cab.State() == db::DataSetState::Browse;
  // The partner's details are read again for the new code.
  if (resumo.quedCli) resumo.quedCli->Close();
  if (emBrowse) cab.Edit();
  parceiro.SetAsInteger(cadastro.CodParc);
  // A stored note priced by partner (rules 3 and 4) takes the partner's
  // prices on its items.
  const int regra = DmTSIExiste() ? DmTSI().ChavesDV.RegraTabela : 0;
  // With rule 3, a header that was in browse and has items gets them repriced; the same note
  // already in edit or insert does not. Without the DmTSI module the rule counts as 0 and nothing
  // is repriced.
  if (emBrowse && (regra == 3 || regra == 4) && !resumo.NotaSemItens()) resumo.Itens().Reprecifica();
}

// Unlike the handlers that ignore a note without a number, this one tells the user to confirm the
// header first.
void TfrmResumo::mnuLiberacaoClick() {
  const qint64 nuNota = NuNota();
  if (nuNota <= 0) throw Exception(QStringLiteral("Confirme o cabeçalho primeiro."));
  TDmTSI* dm = Dm();
  if (dm && dm->ChavesDV.LiberacaoEmTSILIB) TfrmLibera::ExibirLiberacoes(nuNota, this);
  else RegistroLiberacaoLimites::Instancia().ExibeLiberacaoLimites(nuNota, this);
  // The released price-table date as the releases now hold it.
  LeLiberacaoData();
}

// Serves letter C only. The approval is queried from the table instead of taken from the open
// header, which may hold an older value.
void TfrmResumo::popConfereDesmenbClick() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0 || Letra() != QLatin1Char('C')) return;
  // A purchase not yet approved is counted; an approved one was concluded.
  if (dm->dba.SelectValue(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
          .toString()
          .trimmed() == QLatin1String("S"))
    throw Exception(QStringLiteral("Conferência conlcuída."));
  // The items and the header are read again only when the check returns true.
  if (RegistroFrmConfereDesmenb::Instancia().ConfereNota(nuNota)) {
    Itens().Atualiza();
    ReabreCabecalho();
  }
}

void TfrmResumo::mnuExibSaldoMetasClick() {
  if (NuNota() <= 0) return;
  RegistroFilAcum::Instancia().MostraSaldoMetas(NuNota());
}

// ---- the menu's layout, its rule and its keys -----------------------------------------------

void TfrmResumo::MontaMenuResumo() {
  // The rows of ItensMenuResumo are walked in order, so the table's order is the order on screen.
  // A submenu is created at the first row that names it and takes its place in the menu there.
  popResumo = new QMenu(this);
  popResumo->setObjectName(QStringLiteral("popResumo"));
  QMap<QString, QMenu*> submenus;
  int quantos = 0;
  const TItemMenuResumo* itens = ItensMenuResumo(quantos);
  for (int i = 0; i < quantos; ++i) {
    const TItemMenuResumo& x = itens[i];
    const QString nomeSub = QString::fromUtf8(x.Submenu);
    QMenu* destino = popResumo;
    if (!nomeSub.isEmpty()) {
      destino = submenus.value(nomeSub);
      if (!destino) {
        destino = popResumo->addMenu(nomeSub);
        // The name tests only for the shortcuts submenu; any other submenu receives the object
        // name popOutros.
        destino->setObjectName(nomeSub == QLatin1String(kSubmenuAtalhos) ? QStringLiteral("popAtalhos")
                                                                          : QStringLiteral("popOutros"));
        submenus.insert(nomeSub, destino);
      }
    }
    // A separator is not put into entradas_, so it has no key and its visibility is settled here
    // by the table.
    if (qstrcmp(x.Caption, "-") == 0) {
      QAction* s = destino->addSeparator();
      s->setVisible(!x.Oculto);
      continue;
    }
    // The table's caption stays the key even when the text shown differs: mnuRateio is shown as
    // Rateio but is still found as mnuRateio. Rules that rename an entry do not change its key
    // either. Two rows with the same caption would leave only the later one in the map.
    const QString chave = QString::fromUtf8(x.Caption);
    const QString caption = chave == QLatin1String("mnuRateio") ? QStringLiteral("Rateio") : chave;
    QAction* a = destino->addAction(caption);
    if (chave == QLatin1String("mnuRateio")) a->setObjectName(chave);
    entradas_.insert(chave, a);
    if (*x.Atalho) a->setShortcut(QKeySequence(QString::fromLatin1(x.Atalho)));
    // The keys (also those the creation gives later) work with the menu
    // closed, over the whole header; an item grid with the focus keeps its
    // own keys first.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut context looks at the widgets that hold the action, so the window must hold it
    // as well as the popup menu.
    addAction(a);
    a->setVisible(!x.Oculto);
    a->setEnabled(!x.Desligado);
  }
  // A sale's header reads the transformation entry the other way round;
  // both captions find it.
  entradas_.insert(QStringLiteral("Transformar Nota em Pedido"), entradas_.value(QStringLiteral("Transformar Pedido em Nota")));
  // Reads entradas_ directly, so it has to come after the loop that fills the map.
  auto liga = [this](const char* caption, auto fn) {
    if (QAction* a = entradas_.value(QString::fromUtf8(caption)))
      connect(a, &QAction::triggered, this, [this, fn] { Protegido([this, fn] { (this->*fn)(); }); });
  };
  liga("Cabeçalho", &TfrmResumo::popCabecalhoClick);
  liga("Totais", &TfrmResumo::popTotaisClick);
  liga("Financeiro", &TfrmResumo::popFinanceiroClick);
  liga("Produtos", &TfrmResumo::popProdutosClick);
  liga("Incluir", &TfrmResumo::popIncluirClick);
  liga("Alterar", &TfrmResumo::popAlterarClick);
  liga("Imprimir boleto/duplicata...", &TfrmResumo::mnuImpDuplicataClick);
  liga("Reimprimir Boleto (notas agrupadas)...", &TfrmResumo::mnuReimprimirBoletaClick);
  liga("Enviar EMAIL", &TfrmResumo::popEnviaEMAILClick);
  // Connected apart from the others because its handler takes a sender; the menu passes null.
  if (QAction* a = entradas_.value(QStringLiteral("Imprimir nota adicional...")))
    connect(a, &QAction::triggered, this, [this] { Protegido([this] { mnuImpAdicionalClick(nullptr); }); });
  if (QAction* a = entradas_.value(QStringLiteral("Imprimir expedição...")))
    connect(a, &QAction::triggered, this, [this] { Protegido([this] { Impressao().ImprimeExpedicaoMenu(); }); });
  if (btnRelatorio)
    connect(btnRelatorio, &QPushButton::clicked, this, [this] { Protegido([this] { Impressao().ImprimeRelatorios(); }); });
}

// Gathers in one structure what RegrasMenuResumo needs to decide on the entries. With no header
// open, the note's fields keep the structure's defaults.
TEstadoMenuResumo TfrmResumo::EstadoMenuResumo() {
  TEstadoMenuResumo e;
  db::DataSet& cab = *queTGFCAB;
  e.TipMov = Letra();
  e.Aberto = !CabecalhoVazio();
  e.Editando = cab.Active() && resumo::Editando(cab);
  e.Inserindo = cab.Active() && cab.State() == db::DataSetState::Insert;
  if (e.Aberto) {
    e.StatusNota = resumo::Texto(cab, "STATUSNOTA");
    e.StatusNFe = resumo::Texto(cab, "STATUSNFE");
    e.StatusNFSe = resumo::Texto(cab, "STATUSNFSE");
    e.Pendente = resumo::Texto(cab, "PENDENTE");
    e.TipFrete = resumo::Texto(cab, "TIPFRETE");
    e.AgrupBol = resumo::Texto(cab, "AGRUPBOL");
    e.NuNota = resumo::Int(cab, "NUNOTA");
    e.NumNota = resumo::Int(cab, "NUMNOTA");
    e.CodTipOper = resumo::Int(cab, "CODTIPOPER");
    e.CodProj = resumo::Int(cab, "CODPROJ");
    e.CodSite = resumo::Int(cab, "CODSITE");
    e.CodParcTransp = resumo::Int(cab, "CODPARCTRANSP");
    e.VlrDescTot = resumo::Num(cab, "VLRDESCTOT");
    e.VlrJuro = resumo::Num(cab, "VLRJURO");
    e.VlrOutros = resumo::Num(cab, "VLROUTROS");
    e.VlrFrete = resumo::Num(cab, "VLRFRETE");
    e.PercDesc = resumo::Num(cab, "PercDesc");
    e.TopCodRemEdi = CampoTOP(QStringLiteral("CODREMEDI")).toLongLong();
    e.TopPodePesagem = CampoTOP(QStringLiteral("PODEPESAGEM"));
    e.TopComplemento = CampoTOP(QStringLiteral("COMPLEMENTO"));
    e.TopExigeLaudo = CampoTOP(QStringLiteral("EXIGELAUDO"));
    e.TopImpNaoConf = CampoTOP(QStringLiteral("IMPNAOCONF"));
    e.TopAberto = queTOP && queTOP->Active() && !queTOP->IsEmpty();
    e.SemItensParaImprimir = NotaSemItens();
    // The two flags are not opposites: when NotaSemItens is true but ContagemItens is 2,
    // SemItensParaImprimir and TemItens are both true.
    e.TemItens = !e.SemItensParaImprimir || ContagemItens > 0;
  }
  // isVisibleTo asks whether the button would show if this window were shown, so the answer does
  // not depend on the window being on screen at that moment.
  e.BotaoFinanceiroHabilitado = spbFinanceiro && spbFinanceiro->isEnabled() && spbFinanceiro->isVisibleTo(this);
  e.DistJuro = Param().DistJuro;
  e.DescPro = Param().DescPro;
  e.UtilizaLocal = Param().UtilizaLocal;
  e.ImpNfCentral = Impressao().ImprimeNaCentral();
  e.TopsNfTransp = ParamCarga.TopsNfTransp;
  e.TopsNfsDevolArm = ParamCarga.TopsNfsDevolArm;
  e.TopImpurezas = ParamCarga.TopImpurezas;
  e.TopCompraTransf = ParamCarga.TopCompraTransf;
  // The visibility of these two entries is read as the table or the previous run of the rules left
  // it, since AplicaRegrasMenuResumo applies the new rules only after this snapshot is complete.
  QAction* laudo = Entrada(QStringLiteral("Laudo..."));
  e.LaudoVisivel = laudo && laudo->isVisible();
  QAction* transf = Entrada(QStringLiteral("Gerar Transf.Aut.Entre Empresas"));
  e.TransfAutVisivel = transf && transf->isVisible();
  TDmTSI* dm = Dm();
  // The remaining lookups need a numbered note and are made only under the conditions that use
  // them, because this state is gathered again at every refresh of the menu.
  if (dm && e.NuNota > 0) {
    if (e.TransfAutVisivel && e.StatusNota == QLatin1String("L"))
    {
      // The shared transfer module, owned by the application.
      auto* m = qApp->findChild<TdmTransfAutEntreEmp*>(QStringLiteral("dmTransfAutEntreEmp"), Qt::FindDirectChildrenOnly);
      // A module built on another TDmTSI would work through that other object, so it is deleted
      // and built again on the current one. The object name set below is what lets the next search
      // find it.
      if (m && &m->Dm() != dm) {
        delete m;
        m = nullptr;
      }
      if (!m) {
        m = new TdmTransfAutEntreEmp(*dm, qApp);
        m->setObjectName(QStringLiteral("dmTransfAutEntreEmp"));
      }
      e.TemItensTransfEmpresas = m->TemItensATransferir(e.NuNota);
    }
    // Counts the notes of TIPMOV T that TGFVAR records as originating from this one; a single one
    // is enough.
    if (e.TipMov == QLatin1Char('C') && e.StatusNota == QLatin1String("L"))
      e.TemTransferenciaOrigem =
          dm->dba
              .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFVAR V INNER JOIN TGFCAB C ON C.NUNOTA = V.NUNOTA "
                                          "WHERE V.NUNOTAORIG = :NUNOTA AND C.TIPMOV = 'T'"),
                           conv::Nota(e.NuNota))
              .toLongLong() > 0;
  }
  // Here the tabs must really be on screen; otherwise the tab number and caption keep their
  // defaults.
  if (pagItens && pagItens->isVisible() && pagItens->currentWidget()) {
    QWidget* aba = pagItens->currentWidget();
    if (aba == tbsProdutos) e.AbaItens = 1;
    else if (aba == tbsServicos) e.AbaItens = 2;
    // tabText returns the mnemonic mark too, so a tab written as "&Produtos" is reported as
    // "Produtos".
    e.CaptionAba = pagItens->tabText(pagItens->currentIndex()).remove(QLatin1Char('&'));
  }
  if (TfrmNotaItens* itens = ItensAbaAtiva()) e.PodeAlterarItem = itens->PodeAlterarItem();
  return e;
}

// Applies only what each rule states: an unset visibility or enabled state and an empty caption
// leave the entry as it was. Rules for entries this menu does not have are skipped.
void TfrmResumo::AplicaRegrasMenuResumo() {
  const QMap<QString, TRegraEntradaResumo> regras = RegrasMenuResumo(EstadoMenuResumo());
  for (auto it = regras.cbegin(); it != regras.cend(); ++it) {
    QAction* a = Entrada(it.key());
    if (!a) continue;
    const TRegraEntradaResumo& r = it.value();
    if (r.Visivel) a->setVisible(*r.Visivel);
    // An entry whose module is missing stays off.
    if (r.Habilitado && !a->property("SemModulo").toBool()) a->setEnabled(*r.Habilitado);
    if (!r.Caption.isEmpty()) a->setText(r.Caption);
  }
}

// Gives the item frame of the current tab. It is null on any other tab and also when that tab's
// frame was not created, so callers must test the result.
TfrmNotaItens* TfrmResumo::ItensAbaAtiva() const {
  if (!pagItens || !pagItens->currentWidget()) return nullptr;
  if (pagItens->currentWidget() == tbsProdutos) return ItensProdutos;
  if (pagItens->currentWidget() == tbsServicos) return ItensServicos;
  return nullptr;
}

// ---- navigation -----------------------------------------------------------------------------

namespace {
namespace frmResumoMenus {

// Focus on a control and its first child that takes it; a control that
// cannot take the focus is left alone.
void Foca(QWidget* w) {
  if (!w || !w->isEnabled() || !w->isVisible()) return;
  w->setFocus(Qt::TabFocusReason);
  // The focus chain runs on past the control when it has no children; the ancestor test keeps the
  // focus from jumping to an unrelated control.
  if (QWidget* primeiro = w->nextInFocusChain(); primeiro && w->isAncestorOf(primeiro))
    primeiro->setFocus(Qt::TabFocusReason);
}

}  // namespace frmResumoMenus
}  // namespace

void TfrmResumo::popCabecalhoClick() { frmResumoMenus::Foca(dbiCab); }
void TfrmResumo::popTotaisClick() { btnTotaisClick(); }
void TfrmResumo::popFinanceiroClick() {
  // The click goes through the button itself, so the menu entry does the same as the button and is
  // refused when the button is disabled.
  if (spbFinanceiro && spbFinanceiro->isEnabled()) spbFinanceiro->click();
}
// Expects the entry's mark to be already switched, as Qt does before it emits triggered, and
// stores it as S or N, the value LigaEntradasMenu reads back.
void TfrmResumo::popExibirRazaoSocialClick() {
  QAction* a = Entrada(QStringLiteral("Exibir Razão Social para o Parceiro"));
  if (!a) return;
  basesForm::GravaPreferencia(Preferencias, QStringLiteral("ExibirRazaoSocial"),
                              a->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
  PreferenciasAlteradas = true;
  AjustaExibicaoParceiro();
}

// Foca ignores a control that is hidden, so it is called after CabClick and not before; the
// transport and tax buttons keep the same order.
void TfrmResumo::btnTotaisClick() {
  CabClick(spbTotais);
  frmResumoMenus::Foca(dbiTotais);
}
void TfrmResumo::btnTransporteClick() {
  CabClick(spbTransporte);
  frmResumoMenus::Foca(pgcTransporte);
}
void TfrmResumo::btnImpostosClick() {
  CabClick(btnImpostos);
  frmResumoMenus::Foca(dbiImpostos);
}

// The tab widget is focused first and the grid after it, so that the grid ends up with the focus.
void TfrmResumo::popProdutosClick() {
  if (!pagItens) return;
  frmResumoMenus::Foca(pagItens);
  if (TfrmNotaItens* itens = ItensAbaAtiva()) itens->FocaGrade();
  // For letters P and V with a nonzero parameter, bar code entry starts on the products frame,
  // even if the services tab is the current one.
  if (conv::Em(Letra(), "PV") && LeParamInteiro(QStringLiteral("RUDUDOTNS")) != 0 && ItensProdutos)
    ItensProdutos->LancarPorCodBarra();
}

// Acts on whichever item tab is current and does nothing when there is none; popAlterarClick works
// the same way.
void TfrmResumo::popIncluirClick() {
  if (TfrmNotaItens* itens = ItensAbaAtiva()) itens->IncluirItem();
}

void TfrmResumo::popAlterarClick() {
  if (TfrmNotaItens* itens = ItensAbaAtiva()) itens->AlterarItem();
}

// ---- messages passed on to the products tab -------------------------------------------------

void TfrmResumo::DefineProdutoIncluir(const TIncProd& produto) {
  // Holds a single product until MSG_INCLUI_PRODUTO arrives; a second call before that replaces
  // the first.
  ProdutoIncluirPendente = produto;
  TemProdutoIncluirPendente = true;
}

// Passes product messages on to the products frame. Both messages are reported as handled even
// when there is no frame to receive them; any other message goes to the base class.
bool TfrmResumo::RecebeMensagemParametros(int mensagem, QWidget* origem, qint64 wParam, qint64 lParam) {
  if (mensagem == ui::MSG_ESCOLHE_PRODUTO) {
    if (ItensProdutos) {
      TEventoMensagemItens evento(mensagem);
      evento.Parametro = lParam;
      // sendEvent delivers before it returns, which is why the event can live on the stack.
      QCoreApplication::sendEvent(ItensProdutos, &evento);
    }
    return true;
  }
  if (mensagem == ui::MSG_INCLUI_PRODUTO) {
    // Without a pending product the message is dropped. Without a products frame the product stays
    // pending for a later message.
    if (ItensProdutos && TemProdutoIncluirPendente) {
      // Cleared before the event is sent, so a message that arrives during the delivery cannot
      // include the same product twice.
      TemProdutoIncluirPendente = false;
      ItensProdutos->DefineProdutoIncluir(ProdutoIncluirPendente);
      TEventoMensagemItens evento(mensagem);
      QCoreApplication::sendEvent(ItensProdutos, &evento);
    }
    return true;
  }
  return ui::TReceptorMensagens::RecebeMensagemParametros(mensagem, origem, wParam, lParam);
}

// ---- printing and e-mail: the window's printing (TResumoImpressao) runs them -------------------

void TfrmResumo::mnuImpNotaClick() { Impressao().ImprimeNota(); }
void TfrmResumo::mnuImpDuplicataClick() { Impressao().ImprimeDuplicata(); }
void TfrmResumo::mnuReimprimirBoletaClick() { Impressao().ReimprimeBoleta(); }
void TfrmResumo::popEnviaEMAILClick() { Impressao().EnviaEmail(); }
void TfrmResumo::mnuImpAdicionalClick(QObject* sender) { Impressao().ImprimeAdicional(sender); }
// Calls ImprimeExpedicao, while the menu's dispatch entry is connected to ImprimeExpedicaoMenu; a
// change to one path does not reach the other from here.
void TfrmResumo::ImprimeExpedicao() { Impressao().ImprimeExpedicao(); }

