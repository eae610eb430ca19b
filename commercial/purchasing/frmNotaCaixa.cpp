/*
 * Drives the dialog through one TCaixasPedido object, which holds the lists, the filters and the
 * writes, while the widgets only picture its state. The linking and removing handlers share one
 * path: LeMarcas copies the check marks into Disponiveis, a call on caixas_ changes the links, and
 * Mostra rebuilds both grids from the lists. Row numbers are passed on as list indexes, so the
 * grids must keep the order of the lists. AbreNota has to load an order before the handlers have
 * data to work on. A small service class at the end opens the dialog for callers that use the
 * registered interface.
 */
#include "commercial/purchasing/frmNotaCaixa.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/security/frmSenhaGerenteEstoque.h"
#include "base/servicos/LotesCaixas.h"
#include "base/servicos/IFrmNotaCaixa.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace compras {

namespace {
namespace frmNotaCaixa_cpp {

QString Numero(num::Decimal v, int casas) { return v.TextoRegional(casas, true); }

// Cells cannot be typed into, but NoEditTriggers does not stop a check box from being toggled, and
// the selection column of the available boxes relies on that.
QTableWidget* NovaGrade(QWidget* dono, const char* nome, const QStringList& titulos) {
  auto* g = new QTableWidget(dono);
  g->setObjectName(QLatin1String(nome));
  g->setColumnCount(static_cast<int>(titulos.size()));
  g->setHorizontalHeaderLabels(titulos);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->verticalHeader()->hide();
  return g;
}

// The item has no owner until setItem hands it to a table. Numeric columns pass true to line up on
// the right.
QTableWidgetItem* Celula(const QString& t, bool direita = false) {
  auto* i = new QTableWidgetItem(t);
  if (direita) i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return i;
}

}  // namespace frmNotaCaixa_cpp
}  // namespace

using namespace frmNotaCaixa_cpp;

TfrmNotaCaixa::TfrmNotaCaixa(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmNotaCaixa"));
  setWindowTitle(QStringLiteral("Vincular Caixas a Pedidos"));
  setProperty("HelpContext", 1872);
  caixas_ = std::make_unique<caixas::TCaixasPedido>(DmTSI().dba);
  // Default authorisation: the stock manager's password dialog, run modally over this one. It is a
  // replaceable function, so btnOKClick depends only on the true or false that comes back.
  AutorizaGerente = [this] {
    TfrmSenhaGerenteEstoque senha(this);
    return senha.exec() == QDialog::Accepted;
  };
  auto* l = new QVBoxLayout(pnlCentro);
  auto* topo = new QGridLayout;
  auto rotulo = [this](const char* nome) {
    auto* r = new QLabel(pnlCentro);
    r->setObjectName(QLatin1String(nome));
    return r;
  };
  labNuNota = rotulo("labNuNota");
  labNumNota = rotulo("labNumNota");
  labQtdItem = rotulo("labQtdItem");
  labUnidade = rotulo("labUnidade");
  labDiferenca = rotulo("labDiferenca");
  topo->addWidget(new QLabel(QStringLiteral("Nro Único:")), 0, 0);
  topo->addWidget(labNuNota, 0, 1);
  topo->addWidget(new QLabel(QStringLiteral("Nro Invoice:")), 0, 2);
  topo->addWidget(labNumNota, 0, 3);
  topo->addWidget(labQtdItem, 1, 0, 1, 2);
  topo->addWidget(labUnidade, 1, 2);
  topo->addWidget(labDiferenca, 1, 3);
  auto* grupo = new QGroupBox(QStringLiteral(" Qualidade: "), pnlCentro);
  grupo->setObjectName(QStringLiteral("rgClassificacao"));
  auto* lg = new QHBoxLayout(grupo);
  // The group makes the four radio buttons exclusive and gives them the ids 1 to 4, the same
  // numbers that Classificacao takes: "Rejeitado" sits at index 2 and means 3.
  auto* botoes = new QButtonGroup(this);
  const char* textos[] = {"1", "2", "Rejeitado", "Tudo"};
  for (int i = 0; i < 4; ++i) {
    rgClassificacao[i] = new QRadioButton(QLatin1String(textos[i]), grupo);
    rgClassificacao[i]->setObjectName(QStringLiteral("rgClassificacao%1").arg(i + 1));
    botoes->addButton(rgClassificacao[i], i + 1);
    lg->addWidget(rgClassificacao[i]);
  }
  // "Tudo" is the starting filter. Checking it by code loads nothing, because the reload hangs on
  // idClicked, which Qt emits for user clicks.
  rgClassificacao[3]->setChecked(true);
  topo->addWidget(grupo, 0, 4, 2, 1);
  chkTerceiros = new QCheckBox(QStringLiteral("Terceiros"), pnlCentro);
  chkTerceiros->setObjectName(QStringLiteral("chkTerceiros"));
  topo->addWidget(chkTerceiros, 0, 5);
  l->addLayout(topo);

  l->addWidget(new QLabel(QStringLiteral("  Disponíveis:")));
  griDisponiveis = NovaGrade(pnlCentro, "griDisponiveis",
                             {QStringLiteral("Nro Caixa"), QStringLiteral("Seleção"), QStringLiteral("Classificação"),
                              QStringLiteral("Quantidade"), QStringLiteral("Peso"), QStringLiteral("Litros")});
  griDisponiveis->setToolTip(
      QStringLiteral("Use o Duplo Clique para Vincular ou Marque as linhas e depois use o botão"));
  // Without this policy Qt would not emit customContextMenuRequested, and the menu connected
  // further down would not open.
  griDisponiveis->setContextMenuPolicy(Qt::CustomContextMenu);
  l->addWidget(griDisponiveis);
  labTotDisp = rotulo("labTotDisp");
  l->addWidget(labTotDisp);
  auto* faixa = new QHBoxLayout;
  btnVincular = new QPushButton(QStringLiteral("Vincular os selecionados ao Pedido"), pnlCentro);
  btnVincular->setObjectName(QStringLiteral("btnVincular"));
  faixa->addWidget(btnVincular);
  faixa->addStretch();
  faixa->addWidget(new QLabel(QStringLiteral("Intervalo de Nro de Caixa:")));
  ediCaixaIni = new QLineEdit(pnlCentro);
  ediCaixaIni->setObjectName(QStringLiteral("ediCaixaIni"));
  ediCaixaFim = new QLineEdit(pnlCentro);
  ediCaixaFim->setObjectName(QStringLiteral("ediCaixaFim"));
  faixa->addWidget(ediCaixaIni);
  faixa->addWidget(new QLabel(QStringLiteral("à")));
  faixa->addWidget(ediCaixaFim);
  btnVincFaixa = new QPushButton(QStringLiteral("Vincular"), pnlCentro);
  btnVincFaixa->setObjectName(QStringLiteral("btnVincFaixa"));
  faixa->addWidget(btnVincFaixa);
  l->addLayout(faixa);

  l->addWidget(new QLabel(QStringLiteral("  Caixas Vinculadas ao Pedido:")));
  griSelecionados = NovaGrade(pnlCentro, "griSelecionados",
                              {QStringLiteral("Nro.Caixa"), QStringLiteral("Peso"), QStringLiteral("Litros"),
                               QStringLiteral("Quantidade")});
  // In this mode a plain click toggles a row, so several boxes can be gathered for removal without
  // holding a key.
  griSelecionados->setSelectionMode(QAbstractItemView::MultiSelection);
  l->addWidget(griSelecionados);
  labTotVinc = rotulo("labTotVinc");
  l->addWidget(labTotVinc);
  auto* remover = new QHBoxLayout;
  btnExcluirSelec = new QPushButton(QStringLiteral("Remover Seleciona&dos"), pnlCentro);
  btnExcluirSelec->setObjectName(QStringLiteral("btnExcluirSelec"));
  btnExcluirNaoSelec = new QPushButton(QStringLiteral("Remover Não Seleciona&dos"), pnlCentro);
  btnExcluirNaoSelec->setObjectName(QStringLiteral("btnExcluirNaoSelec"));
  remover->addWidget(btnExcluirSelec);
  remover->addWidget(btnExcluirNaoSelec);
  remover->addStretch();
  l->addLayout(remover);

  btnOK->setText(QStringLiteral("&Confirmar"));
  btnRejeitar = new QPushButton(QStringLiteral("&Rejeitar"), pnlBotoes);
  btnRejeitar->setObjectName(QStringLiteral("btnRejeitar"));
  btnAtualLote = new QPushButton(QStringLiteral("Atualizar Lote"), pnlBotoes);
  btnAtualLote->setObjectName(QStringLiteral("btnAtualLote"));
  btnAtualLote->setEnabled(false);
  // Places the two extra buttons right after OK, each found by the position of the one before it:
  // with OK at 0, btnRejeitar goes to 1 and btnAtualLote to 2. btnRejeitar must be inserted first,
  // since indexOf looks it up for the second insertion.
  if (auto* barra = qobject_cast<QBoxLayout*>(pnlBotoes->layout())) {
    barra->insertWidget(barra->indexOf(btnOK) + 1, btnRejeitar);
    barra->insertWidget(barra->indexOf(btnRejeitar) + 1, btnAtualLote);
  }
  btnCancela->setText(QStringLiteral("&Sair"));
  btnHelp->hide();
  resize(760, 620);

  // Drops whatever the base class connected from OK to this dialog, so that a click runs
  // btnOKClick alone; that handler leaves the dialog open after confirming.
  disconnect(btnOK, nullptr, this, nullptr);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnRejeitar, &QPushButton::clicked, this, [this] { Protegido([this] { btnRejeitarClick(); }); });
  connect(btnAtualLote, &QPushButton::clicked, this, [this] { Protegido([this] { btnAtualLoteClick(); }); });
  connect(btnVincular, &QPushButton::clicked, this, [this] { Protegido([this] { btnVincularClick(); }); });
  connect(btnVincFaixa, &QPushButton::clicked, this, [this] { Protegido([this] { btnVincFaixaClick(); }); });
  connect(btnExcluirSelec, &QPushButton::clicked, this, [this] { Protegido([this] { btnExcluirSelecClick(); }); });
  connect(btnExcluirNaoSelec, &QPushButton::clicked, this, [this] { Protegido([this] { btnExcluirNaoSelecClick(); }); });
  connect(griDisponiveis, &QTableWidget::cellDoubleClicked, this,
          [this](int r, int) { Protegido([this, r] { griDisponiveisDblClick(r); }); });
  connect(botoes, &QButtonGroup::idClicked, this, [this] { Protegido([this] { rgClassificacaoClick(); }); });
  connect(chkTerceiros, &QCheckBox::clicked, this, [this] { Protegido([this] { chkTerceirosClick(); }); });
  // Both remove buttons need at least one selected row. This matters most for removing the
  // unselected ones, which with an empty selection would take every linked box. An order whose lot
  // is defined keeps them off.
  connect(griSelecionados, &QTableWidget::itemSelectionChanged, this, [this] {
    const bool pode = !caixas_->Item().LoteDefinido && !griSelecionados->selectionModel()->selectedRows().isEmpty();
    btnExcluirSelec->setEnabled(pode);
    btnExcluirNaoSelec->setEnabled(pode);
  });
  // The point arrives in the coordinates of the grid's viewport, so it is the viewport, not the
  // grid, that maps it to the screen; the header would otherwise shift the menu.
  connect(griDisponiveis, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu m(this);
    m.addAction(QStringLiteral("Selecionar Todas..."), this, [this] { popSelTodosClick(); });
    m.addAction(QStringLiteral("Limpar Seleção..."), this, [this] { popLimpSelClick(); });
    m.exec(griDisponiveis->viewport()->mapToGlobal(p));
  });
}

TfrmNotaCaixa::~TfrmNotaCaixa() = default;

// Copies the filters from the controls into caixas_ before loading, so the load already runs with
// what the screen shows. An exception from the load passes to the caller and Mostra is not
// reached.
void TfrmNotaCaixa::AbreNota(qint64 nuNota, qint64 numNota) {
  labNuNota->setText(QString::number(nuNota));
  labNumNota->setText(QString::number(numNota));
  // 4 ("Tudo") stands unless the loop finds a checked button.
  caixas_->Classificacao = 4;
  for (int i = 0; i < 4; ++i)
    if (rgClassificacao[i]->isChecked()) caixas_->Classificacao = i + 1;
  caixas_->Terceiros = chkTerceiros->isChecked();
  caixas_->AbreNota(nuNota);
  Mostra();
}

// Brings the user's check marks back into the list. Grid row r is list entry r because Mostra
// fills the rows in list order; sorting the grid would put marks on the wrong boxes. The loop
// stops at the shorter of the two, so a list that changed size is not overrun.
void TfrmNotaCaixa::LeMarcas() {
  for (int r = 0; r < griDisponiveis->rowCount() && r < caixas_->Disponiveis.size(); ++r)
    if (QTableWidgetItem* i = griDisponiveis->item(r, 1))
      caixas_->Disponiveis[r].Selecionado = i->checkState() == Qt::Checked;
}

// Rebuilds the whole screen from caixas_. The check cells are created anew from Selecionado, so
// marks made since the last LeMarcas are lost unless the handler reads them first.
void TfrmNotaCaixa::Mostra() {
  const caixas::TItemPedido& it = caixas_->Item();
  labQtdItem->setText(QStringLiteral("Qtd.Item : ") + Numero(it.Quantidade.Arredonda(3), 3));
  labUnidade->setText(QStringLiteral("Unidade : ") + it.Unidade);
  labDiferenca->setText(QStringLiteral("Diferença : ") + Numero(caixas_->Diferenca(), 3));
  griDisponiveis->setRowCount(0);
  // The totals add the unrounded values and round once at the end. Three boxes of 0.3334 show
  // 0.333 each, yet their total is 1.0002 and shows 1.000, not 0.999.
  num::Decimal peso, litros;
  qint64 galoes = 0;
  for (const caixas::TCaixa& c : caixas_->Disponiveis) {
    const int r = griDisponiveis->rowCount();
    griDisponiveis->insertRow(r);
    griDisponiveis->setItem(r, 0, Celula(c.NroCaixa));
    auto* sel = Celula(c.Selecionado ? QStringLiteral("Sim") : QStringLiteral("Não"));
    if (!it.LoteDefinido) sel->setFlags(sel->flags() | Qt::ItemIsUserCheckable);
    sel->setCheckState(c.Selecionado ? Qt::Checked : Qt::Unchecked);
    griDisponiveis->setItem(r, 1, sel);
    griDisponiveis->setItem(r, 2, Celula(QString::number(c.Classificacao), true));
    griDisponiveis->setItem(r, 3, Celula(QString::number(c.Quantidade), true));
    griDisponiveis->setItem(r, 4, Celula(Numero(c.Peso.Arredonda(3), 3), true));
    griDisponiveis->setItem(r, 5, Celula(Numero(c.Litros.Arredonda(3), 3), true));
    peso += c.Peso;
    litros += c.Litros;
    galoes += c.Quantidade;
  }
  labTotDisp->setText(QStringLiteral("Caixas: %1   Quantidade: %2   Peso: %3   Litros: %4")
                          .arg(caixas_->Disponiveis.size())
                          .arg(galoes)
                          .arg(Numero(peso.Arredonda(3), 3), Numero(litros.Arredonda(3), 3)));
  griSelecionados->setRowCount(0);
  for (const caixas::TCaixa& c : caixas_->Vinculadas) {
    const int r = griSelecionados->rowCount();
    griSelecionados->insertRow(r);
    griSelecionados->setItem(r, 0, Celula(c.NroCaixa));
    griSelecionados->setItem(r, 1, Celula(Numero(c.Peso.Arredonda(3), 3), true));
    griSelecionados->setItem(r, 2, Celula(Numero(c.Litros.Arredonda(3), 3), true));
    griSelecionados->setItem(r, 3, Celula(QString::number(c.Quantidade), true));
  }
  labTotVinc->setText(QStringLiteral("Caixas: %1   Quantidade: %2   Peso: %3   Litros: %4")
                          .arg(caixas_->Vinculadas.size())
                          .arg(caixas_->GaloesVinculados())
                          .arg(Numero(caixas_->PesoVinculado().Arredonda(3), 3),
                               Numero(caixas_->LitrosVinculados().Arredonda(3), 3)));
  griDisponiveis->resizeColumnsToContents();
  griSelecionados->resizeColumnsToContents();
  // The refilled grid has no selected row, so removal starts disabled; the selection handler turns
  // it on again.
  btnExcluirSelec->setEnabled(false);
  btnExcluirNaoSelec->setEnabled(false);
  btnVincFaixa->setEnabled(!it.LoteDefinido);
  AtualizaBotoes();
}

// Once the lot is defined, confirming, rejecting, linking and updating lots are all closed.
// Otherwise three buttons follow TemVinculoNaUnidade. The order counts: btnOK copies the state of
// btnAtualLote, and btnRejeitar that of btnOK.
void TfrmNotaCaixa::AtualizaBotoes() {
  if (caixas_->Item().LoteDefinido) {
    for (QPushButton* b : {btnOK, btnAtualLote, btnRejeitar, btnVincular}) b->setEnabled(false);
    return;
  }
  btnAtualLote->setEnabled(caixas_->TemVinculoNaUnidade());
  btnOK->setEnabled(btnAtualLote->isEnabled());
  btnRejeitar->setEnabled(btnOK->isEnabled());
}

// A double click reaches this handler whatever the buttons allow, so the defined lot is tested
// here as well. The marks are read first so that those on other rows survive the rebuild.
void TfrmNotaCaixa::griDisponiveisDblClick(int linha) {
  if (caixas_->Item().LoteDefinido) return;
  LeMarcas();
  caixas_->Vincula(linha);
  Mostra();
}

// VinculaSelecionadas takes no rows; what it links depends on the marks that LeMarcas has just
// stored in the list.
void TfrmNotaCaixa::btnVincularClick() {
  LeMarcas();
  caixas_->VinculaSelecionadas();
  Mostra();
}

// The limits go on as typed text. If VinculaFaixa throws, the two fields are not cleared and the
// user can correct the range.
void TfrmNotaCaixa::btnVincFaixaClick() {
  LeMarcas();
  caixas_->VinculaFaixa(ediCaixaIni->text(), ediCaixaFim->text());
  ediCaixaIni->clear();
  ediCaixaFim->clear();
  Mostra();
}

// The selected rows are collected as indexes into Vinculadas before anything changes, since Mostra
// empties the grid and its selection with it. The indexes come in no sorted order.
void TfrmNotaCaixa::btnExcluirSelecClick() {
  LeMarcas();
  QList<int> linhas;
  for (const QModelIndex& i : griSelecionados->selectionModel()->selectedRows()) linhas << i.row();
  caixas_->Desvincula(linhas);
  Mostra();
}

// Sends the complement of the selection: with four linked boxes and row 1 selected, rows 0, 2 and
// 3 are removed.
void TfrmNotaCaixa::btnExcluirNaoSelecClick() {
  LeMarcas();
  QList<int> linhas;
  for (int r = 0; r < griSelecionados->rowCount(); ++r)
    if (!griSelecionados->selectionModel()->isRowSelected(r, QModelIndex())) linhas << r;
  caixas_->Desvincula(linhas);
  Mostra();
}

void TfrmNotaCaixa::rgClassificacaoClick() {
  LeMarcas();
  for (int i = 0; i < 4; ++i)
    if (rgClassificacao[i]->isChecked()) caixas_->Classificacao = i + 1;
  caixas_->AbreDisponiveis();
  Mostra();
}

void TfrmNotaCaixa::chkTerceirosClick() {
  caixas_->Terceiros = chkTerceiros->isChecked();
  caixas_->AbreDisponiveis();
  Mostra();
}

// Sets the list and not the cells; Mostra then draws the marks. LeMarcas is not needed, because
// every earlier mark is overwritten.
void TfrmNotaCaixa::popSelTodosClick() {
  for (caixas::TCaixa& c : caixas_->Disponiveis) c.Selecionado = true;
  Mostra();
}

void TfrmNotaCaixa::popLimpSelClick() {
  for (caixas::TCaixa& c : caixas_->Disponiveis) c.Selecionado = false;
  Mostra();
}

// Confirms the links in a fixed order: an empty list is refused, then the authorisation is asked
// for if the rules demand it, and only then does Confirma run. A refused authorisation returns
// silently with nothing confirmed, as does an empty AutorizaGerente, which is tested because
// calling an empty std::function would throw.
void TfrmNotaCaixa::btnOKClick() {
  if (caixas_->Vinculadas.isEmpty()) throw Exception(QStringLiteral("Nenhuma caixa a ser confimada."));
  if (caixas_->ExigeLiberacao()) {
    ui::ShowMessage(QStringLiteral("Diferença maior que 1%. Será necessário liberação."));
    if (!AutorizaGerente || !AutorizaGerente()) return;
  }
  caixas_->Confirma();
  Mostra();
}

void TfrmNotaCaixa::btnRejeitarClick() {
  caixas_->Rejeita();
  Mostra();
}

// The lots are built from a confirmed list, so an unconfirmed one goes through btnOKClick first.
// That method returns no result; ListaGravada, read again afterwards, tells a confirmation from an
// abandoned one. Answering no to the question below raises an exception but does not undo a
// confirmation just made.
void TfrmNotaCaixa::btnAtualLoteClick() {
  if (!caixas_->ListaGravada) {
    btnOKClick();
    if (!caixas_->ListaGravada) return;  // the confirmation was abandoned
  }
  if (ui::MessageDlg(QStringLiteral("Confirma atualização dos lotes?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) !=
      ui::mrYes)
    throw Exception(QStringLiteral("Operação cancelada pelo usuário."));
  TLotesCaixas& lotes = RegistroLotesCaixas::Instancia();
  // The lots are exploded only for a note that the registered lot service reports as having box
  // lots.
  if (lotes.TemLotesCaixas(caixas_->NuNota())) lotes.ExplodeLotesCaixas(caixas_->NuNota());
  for (QPushButton* b : {btnOK, btnAtualLote, btnRejeitar}) b->setEnabled(false);
  ui::ShowMessage(QStringLiteral("Atualização efetuada."));
  accept();
}

namespace {
namespace frmNotaCaixa_cpp {

// Adapter from the service interface to the dialog. Both classes are called TfrmNotaCaixa: the
// leading :: names the global interface, while the compras:: name is the dialog of this namespace.
class TNotaCaixaServico : public ::TfrmNotaCaixa {
 public:
  using ::TfrmNotaCaixa::TfrmNotaCaixa;
  void AbreNota(qint64 nuNota, qint64 numNota) override {
    // Each call builds a fresh dialog on the stack, so no marks or filters carry over from one
    // order to the next. If loading throws, exec is not reached and no window appears.
    compras::TfrmNotaCaixa d;
    d.AbreNota(nuNota, numNota);
    d.exec();
  }
};

}  // namespace frmNotaCaixa_cpp
}  // namespace

// Registers a factory and not an object. The service it creates is a child of the application
// object, which destroys it at shutdown.
void RegistraNotaCaixa() {
  RegistroFrmNotaCaixa::Registra([] { return new TNotaCaixaServico(QCoreApplication::instance()); });
}

}  // namespace compras
