/*
 * Runs one dataset's grid and record editing inside a host form, with user rights, stored
 * preferences and optional off-line editing. The constructor builds the query, the hidden grid and
 * the context menu; FormCreate then reads rights and preferences, so it needs Tabela, OrdemAtual
 * and TipMov set beforehand. The dsetSingle handlers throw to block a forbidden change and raise
 * ForamIncluidos after a post, a flag FormDeactivate uses to refresh the lists. Closing goes
 * through FormCloseQuery and FormDestroy, where changed preferences are written back. SegueMestre
 * stands apart and lets a detail react to its master's events.
 */
#include "base/forms/tovrSubForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/dadosforms.h"
#include "base/forms/criacaoForm.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/forms/frmCamposAdicionais.h"
#include "base/forms/tovr1DB.h"
#include "base/rotinas.h"
#include "base/sqltexto.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/JanelaPrincipal.h"
#include "platform/ui/Mensagens.h"

namespace {
TDmTSI* DmSub() { return basesForm::Modulo(); }
}  // namespace

// Each old handler is copied into its wrapper before being replaced, so repeated calls on one
// master build a chain: with two details hooked, the one hooked first runs first. Links are never
// removed; once detalhe is destroyed the QPointer turns its link into a plain pass-through, so
// mudou cannot touch a dead object.
void SegueMestre(db::DataSet& mestre, QObject* detalhe, const std::function<void()>& mudou, bool insercao) {
  QPointer<QObject> vivo(detalhe);
  auto segue = [vivo, mudou](db::DataSetEvent anterior) {
    return [vivo, mudou, anterior](db::DataSet& d) {
      if (anterior) anterior(d);
      if (vivo) mudou();
    };
  };
  mestre.AfterScroll = segue(mestre.AfterScroll);
  mestre.AfterPost = segue(mestre.AfterPost);
  mestre.AfterOpen = segue(mestre.AfterOpen);
  if (insercao) {
    mestre.AfterInsert = segue(mestre.AfterInsert);
    mestre.AfterCancel = segue(mestre.AfterCancel);
  }
}

TfTovrSubForm::TfTovrSubForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fTovrSubForm"));
  TDmTSI* dm = DmSub();
  dsetSingle = new TTovQuery(this, dm ? &dm->dba : nullptr);
  dsetSingle->setObjectName(QStringLiteral("dsetSingle"));
  dsetSingle->RequestLive = true;
  gri1 = new TTovGrade(this);
  gri1->setObjectName(QStringLiteral("gri1"));
  gri1->hide();
  gri1->SetDataSet(dsetSingle);
  memEspelho = new db::MemoryTable(this);
  memEspelho->setObjectName(QStringLiteral("memEspelho"));
  popProp = new QMenu(this);
  popProp->setObjectName(QStringLiteral("popProp"));
  mnuFormName = basesForm::ItemMenu(popProp, "mnuFormName", "", false);
  mnuFormName->setEnabled(false);
  popInclusaoContinua = basesForm::ItemMenu(popProp, "popInclusaoContinua", "Inclusão contínua", true);
  popOnLine = basesForm::ItemMenu(popProp, "popOnLine", "Atualização On-Line", true);
  popOnLine->setChecked(true);
  // Hidden here, so off-line editing is offered only where other code shows this item; popSalvar
  // appears in turn when it is unchecked.
  popOnLine->setVisible(false);
  popSalvar = basesForm::ItemMenu(popProp, "popSalvar", "Salvar", false);
  popSalvar->setVisible(false);
  popCamposAdicionais = basesForm::ItemMenu(popProp, "popCamposAdicionais", "Campos Adicionais...", false);
  connect(popInclusaoContinua, &QAction::triggered, this, [this] { Protegido([this] { popInclusaoContinuaClick(); }); });
  connect(popOnLine, &QAction::triggered, this, [this] { Protegido([this] { popOnLineClick(); }); });
  connect(popSalvar, &QAction::triggered, this, [this] { Protegido([this] { popSalvarClick(); }); });
  connect(popCamposAdicionais, &QAction::triggered, this, [this] { popCamposAdicionaisClick(); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popProp->popup(mapToGlobal(p)); });
  basesForm::LigaGradeEDados(*this);
}

TfTovrSubForm::~TfTovrSubForm() {
  // Inside a destructor the virtual call resolves to this class's FormDestroy, so a descendant's
  // override runs only through closeEvent or an explicit call. The child query and menu are still
  // alive here, because QWidget deletes its children after this body.
  if (!destruido_)
    Ignora("TfTovrSubForm::~TfTovrSubForm", "a page torn down without closing keeps what it could save",
           [this] { FormDestroy(); });
}

bool TfTovrSubForm::Vazio() const { return !dsetSingle || !dsetSingle->Active() || dsetSingle->IsEmpty(); }

// With TipMov 'V' the name fTovrSubForm gives "fTovrSubFormV"; with the unset blank, trimming
// leaves "fTovrSubForm". Changing the object name or TipMov after FormCreate would make
// FormDestroy save under a key other than the one read.
QString TfTovrSubForm::ChavePreferencias() const { return (objectName() + TipMov()).trimmed(); }

int TfTovrSubForm::EmpresaDaNumeracao() const {
  return basesForm::EmpresaDaNumeracao(*dsetSingle, TpDigito, EmpresaNumeracao);
}

void TfTovrSubForm::FormCreate() {
  // Read here and not in the constructor, where metaObject() would still answer TfTovrSubForm
  // instead of the descendant. The rights and the access log are keyed by this name.
  classe_ = QString::fromLatin1(metaObject()->className());
  OpcoesFiltroAdicionais.clear();
  if (tipMov_.isNull()) tipMov_ = QLatin1Char(' ');
  TDmTSI* dm = DmSub();
  bool comJanela = false;
  if (dm && DmCamposAdicionais().TemCamposAdicionais(Tabela)) {
    // Only the table TGFCAB obeys this parameter: an S there suppresses the extra-fields window,
    // and the menu item is then disabled.
    const bool cabecalhoSemJanela = dm->ParamLogico(QStringLiteral("VISUADICAB")) == QLatin1String("S") &&
                                    Tabela.compare(QLatin1String("TGFCAB"), Qt::CaseInsensitive) == 0;
    if (!cabecalhoSemJanela) {
      // The window receives a pointer to OpcoesFiltroAdicionais, so that list must outlive it;
      // FormDestroy deletes the window before clearing the list.
      JanelaCamposAdicionais = new TfrmCamposAdicionais(this, QString(), &OpcoesFiltroAdicionais, gri1,
                                                         windowTitle(), Tabela, dsetSingle);
      comJanela = true;
    }
  }
  popCamposAdicionais->setEnabled(comJanela);
  TpDigito = 0;
  Tag += 2;
  dsetSingle->CodUsuario = dm ? dm->CodUsuLogado : 0;
  dsetSingle->SetChave(objectName().toUpper());
  dsetSingle->Salva = true;
  EmpresaNumeracao = 1;
  move(0, 0);
  mnuFormName->setText(classe_);
  SetaAcima = false;
  OrdemAscendente = true;

  Preferencias.clear();
  if (dm) dm->CarregarConfiguracao(dm->CodUsuLogado, ChavePreferencias(), Preferencias);
  popInclusaoContinua->setChecked(
      !Preferencias.isEmpty() && TextoToBool(basesForm::Preferencia(Preferencias, QStringLiteral("InclusaoContinua"))));
  // Kept apart from OrdemAtual so that FormDestroy can tell whether the order changed. With
  // nothing stored it stays empty while OrdemAtual keeps the descendant's default, so a non-empty
  // default is itself enough to make the preferences be saved on closing.
  ordemLida_ = basesForm::Preferencia(Preferencias, QStringLiteral("Ordem"));
  if (!ordemLida_.isEmpty()) OrdemAtual = ordemLida_;

  PreferenciasAlteradas = false;
  // Without a data module the five flags keep these values and everything is allowed.
  bool inc = true, alt = true, exc = true, prop = true, esp = true;
  if (dm) dm->PegaAcessoForm(classe_, inc, alt, exc, prop, esp);
  SetPodeIncluir(inc);
  SetPodeAlterar(alt);
  SetPodeExcluir(exc);
  SetPodeEspeciais(esp);
  SetPodeProp(prop);
  for (auto& l : ListasRecarregar) l = nullptr;
  gri1->raise();
  PrimeiraAtivacao = false;
  if (dm) {
    // The access log names the movement type too.
    const QString titulo = windowTitle();
    if (dm->dba.Connected() && !dm->NomeUsuLogado.isEmpty() && !dm->HostName.isEmpty() && !dm->IP.isEmpty())
      dm->GravaLogAcesso(classe_ + TipMov() + QLatin1Char('-') + titulo);
    PassosCriacaoForm(*this, false);
  }
}

void TfTovrSubForm::FormActivate() {
  ForamIncluidos = false;
  // FormCreate leaves this flag false, so the subwindow is maximised only if something sets it
  // afterwards, and then just once.
  if (PrimeiraAtivacao) {
    PrimeiraAtivacao = false;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMaximized();
  }
}

void TfTovrSubForm::FormDeactivate() {
  // Any post since the last activation counts here, edits included. The first list is only closed,
  // while the second is closed and reopened to show the new rows; the QPointers cover lists
  // already destroyed.
  if (!ForamIncluidos) return;
  if (ListasRecarregar[0] && ListasRecarregar[0]->Active()) ListasRecarregar[0]->Close();
  if (ListasRecarregar[1] && ListasRecarregar[1]->Active()) {
    ListasRecarregar[1]->Close();
    ListasRecarregar[1]->Open();
  }
}

void TfTovrSubForm::dsetSingleBeforeInsert() {
  if (!PodeIncluir()) throw Exception(QString::fromUtf8(textosForm::kInclusaoProibida));
  // Worked out before the insert takes place, while the query still stands on the record the user
  // came from.
  EmpresaNumeracao = EmpresaDaNumeracao();
}

void TfTovrSubForm::dsetSingleAfterInsert() {
  SetaAcima = false;
  if (dsetSingle->State() != db::DataSetState::Insert || !gri1->isVisible()) return;
  basesForm::FocaColunaOrdem(*gri1, *dsetSingle, OrdemAtual);
}

void TfTovrSubForm::dsetSingleBeforeEdit() {
  if (!PodeAlterar()) throw Exception(QString::fromUtf8(textosForm::kAlteracaoProibida));
}

void TfTovrSubForm::dsetSingleBeforeDelete() {
  if (!PodeExcluir()) throw Exception(QString::fromUtf8(textosForm::kExclusaoProibida));
}

// Noted before the write, since the Insert state is gone once the post has finished and later code
// could no longer tell a new row from an edited one.
void TfTovrSubForm::dsetSingleBeforePost() { EraInclusao = dsetSingle->State() == db::DataSetState::Insert; }

void TfTovrSubForm::dsetSingleAfterPost() {
  ForamIncluidos = true;
  // The sub-form began no transaction: the row is written; a transaction a
  // caller holds stays the caller's to end.
  if (TDmTSI* dm = DmSub()) dm->CommitExplicito();
}

void TfTovrSubForm::dsetSingleAfterCancel() {
  // Nothing of the sub-form's own to undo: the cancelled row was never written.
}

void TfTovrSubForm::dsetSingleBeforeClose() { basesForm::PendentesAoFechar(*dsetSingle, true); }

void TfTovrSubForm::gri1TitleButtonClick(db::Field& campo) {
  basesForm::OrdenaPorTitulo(*dsetSingle, campo, OrdemAtual, OrdemAscendente, PreferenciasAlteradas);
}

// Holds whether the latest key pressed in the grid was the Up arrow; any other key clears it.
void TfTovrSubForm::gri1KeyDown(int tecla) { SetaAcima = tecla == Qt::Key_Up; }

void TfTovrSubForm::gri1DblClick() {
  ui::EnviaMensagemPrincipal(ui::MSG_DUPLO_CLIQUE_GRADE, this);
}

void TfTovrSubForm::popInclusaoContinuaClick() {
  basesForm::GravaPreferencia(Preferencias, QStringLiteral("InclusaoContinua"),
                              BoolToSN(popInclusaoContinua->isChecked()));
  // Only the list in memory changes here; the flag makes FormDestroy write it to the database.
  PreferenciasAlteradas = true;
}

void TfTovrSubForm::popOnLineClick() {
  const bool online = popOnLine->isChecked();
  popSalvar->setVisible(!online);
  // Going back on-line saves the pending rows first, before the query is closed and reopened
  // without cached updates. Going off-line has nothing to save and only reopens with them on.
  if (online) popSalvarClick();
  dsetSingle->Close();
  dsetSingle->SetCachedUpdates(!online);
  dsetSingle->Open();
}

void TfTovrSubForm::popSalvarClick() { basesForm::SalvaPendentes(*dsetSingle, QString(), true); }

void TfTovrSubForm::popCamposAdicionaisClick() {
  if (JanelaCamposAdicionais) JanelaCamposAdicionais->show();
}

bool TfTovrSubForm::FormCloseQuery() { return basesForm::PodeFecharEmEdicao(dsetSingle, windowTitle()); }

void TfTovrSubForm::closeEvent(QCloseEvent* e) {
  // Starts false so that a check ending in an error handled by Protegido keeps the window open.
  bool pode = false;
  Protegido([&] { pode = FormCloseQuery(); });
  if (!pode) {
    e->ignore();
    return;
  }
  Protegido([&] { FormDestroy(); });
  e->accept();
  QWidget::closeEvent(e);
}

bool TfTovrSubForm::eventFilter(QObject* obj, QEvent* e) {
  // The key is only observed: the base filter's answer is returned, so the grid still handles it.
  if (obj == gri1 && e->type() == QEvent::KeyPress) gri1KeyDown(static_cast<QKeyEvent*>(e)->key());
  return QWidget::eventFilter(obj, e);
}

void TfTovrSubForm::FormDestroy() {
  if (destruido_) return;
  // Set before the work, so a failure halfway is not repeated when the destructor runs after
  // closeEvent.
  destruido_ = true;
  // While the application object is being torn down the query and the data module are left alone;
  // only the memory owned here is released.
  if (!QCoreApplication::closingDown()) {
    dsetSingle->Close();
    TDmTSI* dm = DmSub();
    if (dm && (PreferenciasAlteradas || ordemLida_ != OrdemAtual)) {
      basesForm::GravaPreferencia(Preferencias, QStringLiteral("InclusaoContinua"),
                                  BoolToSN(popInclusaoContinua->isChecked()));
      basesForm::GravaPreferencia(Preferencias, QStringLiteral("Ordem"), OrdemAtual);
      dm->SalvarConfiguracao(dm->CodUsuLogado, ChavePreferencias(), Preferencias);
    }
  }
  delete JanelaCamposAdicionais;
  JanelaCamposAdicionais = nullptr;
  OpcoesFiltroAdicionais.clear();
  Preferencias.clear();
}
