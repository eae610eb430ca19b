/*
 * Builds the edit menu and keeps its items in step with a bound dataset. Signals of the dataset
 * lead to AtualizaItens, which switches the menu by Ativo() and then refreshes the navigation and
 * edit items. The clipboard items depend on the focused control instead and are refreshed as the
 * menu opens. Each dataset action asks Ativo() again when it runs, so it does not rely on the
 * enabled state of its item. The clipboard actions call the control's own slots by name.
 */
#include "base/menuEdicao.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "base/componentes/PesqEdit.h"
#include "base/conversoes.h"
#include "platform/Erros.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

// A query writes back only when it is live or has an update object.
bool Modificavel(db::DataSet& ds) {
  if (auto* q = qobject_cast<db::Query*>(&ds)) return q->RequestLive || q->UpdateObject;
  // A dataset of another kind than Query counts as modifiable.
  return true;
}

// The meta-object knows only signals, slots and invokable methods, and compares normalized
// signatures such as "paste()". A control therefore qualifies by its slots, whatever its class.
bool TemMetodo(const QObject* o, const char* assinatura) {
  return o->metaObject()->indexOfMethod(assinatura) >= 0;
}

}  // namespace

TMenuEdicao::TMenuEdicao(QWidget* parent) : QMenuBar(parent) {
  setObjectName(QStringLiteral("mnuDB"));
  mnuEditar = addMenu(QStringLiteral("&Editar"));
  mnuEditar->setObjectName(QStringLiteral("mnuEditar"));
  // A null acao leaves the item unconnected. The object names let a window find the items with
  // findChild.
  auto item = [this](const QString& texto, const QKeySequence& atalho, const char* nome, void (TMenuEdicao::*acao)()) {
    QAction* a = mnuEditar->addAction(texto);
    a->setObjectName(QString::fromLatin1(nome));
    a->setShortcut(atalho);
    if (acao) connect(a, &QAction::triggered, this, acao);
    return a;
  };
  actRecortar = item(QStringLiteral("Recor&tar"), QKeySequence(Qt::CTRL | Qt::Key_X), "actRecortar", &TMenuEdicao::Recortar);
  actCopiar = item(QStringLiteral("&Copiar"), QKeySequence(Qt::CTRL | Qt::Key_C), "actCopiar", &TMenuEdicao::Copiar);
  actColar = item(QStringLiteral("Co&lar"), QKeySequence(Qt::CTRL | Qt::Key_V), "actColar", &TMenuEdicao::Colar);
  mnuEditar->addSeparator();
  actIncluir = item(QStringLiteral("&Incluir"), QKeySequence(Qt::Key_Insert), "actIncluir", &TMenuEdicao::Incluir);
  actExcluir = item(QStringLiteral("&Excluir"), QKeySequence(Qt::CTRL | Qt::Key_Delete), "actExcluir", &TMenuEdicao::Excluir);
  actAlterar = item(QStringLiteral("&Alterar"), QKeySequence(Qt::CTRL | Qt::Key_E), "actAlterar", &TMenuEdicao::Alterar);
  actOk = item(QStringLiteral("&Ok"), QKeySequence(Qt::CTRL | Qt::Key_Return), "actOk", &TMenuEdicao::Ok);
  actCancelar = item(QStringLiteral("Ca&ncelar"), QKeySequence(Qt::CTRL | Qt::Key_N), "actCancelar", &TMenuEdicao::Cancelar);
  mnuEditar->addSeparator();
  actInicio = item(QStringLiteral("Início &da tabela"), QKeySequence(Qt::CTRL | Qt::Key_Home), "actInicio", &TMenuEdicao::Inicio);
  actAnterior = item(QStringLiteral("&Registro anterior"), QKeySequence(Qt::CTRL | Qt::Key_Up), "actAnterior", &TMenuEdicao::Anterior);
  actProximo = item(QStringLiteral("&Próximo registro"), QKeySequence(Qt::CTRL | Qt::Key_Down), "actProximo", &TMenuEdicao::Proximo);
  actFim = item(QStringLiteral("&Fim da tabela"), QKeySequence(Qt::CTRL | Qt::Key_End), "actFim", &TMenuEdicao::Fim);
  mnuEditar->addSeparator();
  // This class neither connects nor enables this item again; a window that uses it has to do both
  // through the public member.
  actAtualizar = item(QStringLiteral("&Atualizar tabelas"), QKeySequence(Qt::Key_F5), "actAtualizar", nullptr);
  actAtualizar->setEnabled(false);
  mnuEditar->addSeparator();
  actLocalizar = item(QStringLiteral("Locali&zar..."), QKeySequence(Qt::CTRL | Qt::Key_L), "actLocalizar", &TMenuEdicao::Localizar);
  actLayout = item(QStringLiteral("Layo&ut"), QKeySequence(Qt::CTRL | Qt::Key_A), "actLayout", &TMenuEdicao::Layout);
  // The menu receives no signal when the focus or a selection changes, so these items are worked
  // out at the moment they are shown.
  connect(mnuEditar, &QMenu::aboutToShow, this, &TMenuEdicao::AtualizaAreaTransferencia);
  // No dataset is bound yet, so the menu starts disabled.
  AtualizaItens();
}

void TMenuEdicao::SetDataSource(db::DataSet* dataSet) {
  // Without this the previous dataset would go on refreshing the menu, and binding the same one
  // twice would double each refresh.
  for (const auto& c : ligacoes_) disconnect(c);
  ligacoes_.clear();
  dataSet_ = dataSet;
  if (dataSet) {
    // State, open and close: everything; data and moves: navigation.
    for (auto sinal : {&db::DataSet::StateChanged, &db::DataSet::ModelReset})
      ligacoes_ << connect(dataSet, sinal, this, [this] { AtualizaItens(); });
    // Row signals run the full refresh as well: the first row inserted or the last one removed
    // also decides whether Alterar and Excluir have a record to work on.
    for (auto sinal : {&db::DataSet::RowInserted, &db::DataSet::RowRemoved, &db::DataSet::CurrentRowChanged,
                       &db::DataSet::RowChanged})
      ligacoes_ << connect(dataSet, sinal, this, [this] { AtualizaItens(); });
    // QPointers are already cleared when destroyed() is emitted, so Ativo() gives null here and
    // the menu is disabled.
    ligacoes_ << connect(dataSet, &QObject::destroyed, this, [this] { AtualizaItens(); });
  }
  AtualizaItens();
}

// A right can only narrow what the dataset allows: with it set, the item still needs a modifiable
// dataset. The two setters below follow the same pattern.
void TMenuEdicao::SetPodeIncluir(bool pode) {
  if (pode == podeIncluir_) return;
  podeIncluir_ = pode;
  AtualizaItens();
}

void TMenuEdicao::SetPodeAlterar(bool pode) {
  if (pode == podeAlterar_) return;
  podeAlterar_ = pode;
  AtualizaItens();
}

void TMenuEdicao::SetPodeExcluir(bool pode) {
  if (pode == podeExcluir_) return;
  podeExcluir_ = pode;
  AtualizaItens();
}

void TMenuEdicao::SetCampoPesquisa(TPesqDBEdit* campo) {
  // The item is created enabled, so a window that never calls this keeps the "btnPesquisa" route
  // of Localizar. Passing null, in contrast, disables the item.
  campoPesquisa_ = campo;
  actLocalizar->setEnabled(campo != nullptr);
}

void TMenuEdicao::changeEvent(QEvent* e) {
  QMenuBar::changeEvent(e);
  // mnuEditar is null until the constructor has made the menu, and an event may come before that.
  if (e->type() == QEvent::EnabledChange && mnuEditar) AtualizaItens();
}

// The one gate to the dataset: null when none is bound, when it was destroyed or when it is
// closed.
db::DataSet* TMenuEdicao::Ativo() const { return dataSet_ && dataSet_->Active() ? dataSet_.data() : nullptr; }

// ---- refreshing -------------------------------------------------------------

void TMenuEdicao::AtualizaItens() {
  db::DataSet* ds = Ativo();
  // This covers the whole menu, clipboard, search and layout items included.
  mnuEditar->setEnabled(ds != nullptr);
  if (!ds) return;
  AtualizaNavegacao();
  AtualizaEdicao();
}

void TMenuEdicao::AtualizaNavegacao() {
  db::DataSet* ds = Ativo();
  actInicio->setEnabled(ds && !ds->Bof());
  actAnterior->setEnabled(ds && !ds->Bof());
  actProximo->setEnabled(ds && !ds->Eof());
  actFim->setEnabled(ds && !ds->Eof());
}

void TMenuEdicao::AtualizaEdicao() {
  db::DataSet* ds = Ativo();
  const bool modificavel = ds && Modificavel(*ds);
  const bool editando = ds && conv::EmEdicao(*ds);
  // Both ends at once mean that there are no rows.
  const bool vazio = ds && ds->Bof() && ds->Eof();
  // Incluir needs no current record and stays enabled during an edit. On an empty, modifiable
  // dataset that is not being edited, it is the only edit item left on, given its right.
  actIncluir->setEnabled(modificavel && podeIncluir_);
  actAlterar->setEnabled(modificavel && !editando && !vazio && podeAlterar_);
  actExcluir->setEnabled(modificavel && !editando && !vazio && podeExcluir_);
  actOk->setEnabled(modificavel && editando);
  actCancelar->setEnabled(modificavel && editando);
}

// The window remembers its last focused child, so the edit is still found while the open menu
// holds the keyboard.
QWidget* TMenuEdicao::ControleAtivo() const { return window() ? window()->focusWidget() : nullptr; }

void TMenuEdicao::AtualizaAreaTransferencia() {
  QWidget* w = ControleAtivo();
  const QMimeData* dados = QGuiApplication::clipboard()->mimeData();
  const bool temTexto = dados && dados->hasText();
  bool selecao = false;
  // The Qt text controls share no selection interface, so each one is asked in its own way.
  // Pasting depends on the clipboard, cutting and copying on the selection.
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    selecao = e->hasSelectedText();
  } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
    selecao = t->textCursor().hasSelection();
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
    selecao = p->textCursor().hasSelection();
  } else if (w && TemMetodo(w, "paste()")) {
    // Another control that takes the clipboard: pictures are pasted.
    actColar->setEnabled(dados && dados->hasImage());
    // The selection of such a control cannot be asked for here, so both items stay available.
    actRecortar->setEnabled(true);
    actCopiar->setEnabled(true);
    return;
  } else {
    actRecortar->setEnabled(false);
    actCopiar->setEnabled(false);
    return;
  }
  actColar->setEnabled(temTexto);
  actRecortar->setEnabled(selecao);
  actCopiar->setEnabled(selecao);
}

// ---- actions ------------------------------------------------------------------

void TMenuEdicao::Envia(const char* metodo) {
  QWidget* w = ControleAtivo();
  if (!w) return;
  // indexOfMethod wants the signature "cut()", invokeMethod the bare name "cut". Testing first
  // makes a control without the slot a silent no-op.
  const QByteArray assinatura = QByteArray(metodo) + "()";
  if (TemMetodo(w, assinatura.constData())) QMetaObject::invokeMethod(w, metodo);
}

void TMenuEdicao::Recortar() { Envia("cut"); }
void TMenuEdicao::Copiar() { Envia("copy"); }
void TMenuEdicao::Colar() { Envia("paste"); }

void TMenuEdicao::Incluir() {
  if (db::DataSet* ds = Ativo()) ds->Append();
}

void TMenuEdicao::Excluir() {
  db::DataSet* ds = Ativo();
  // Leaves before the question, so nobody is asked to confirm a deletion without a record.
  if (!ds || ds->IsEmpty()) return;
  if (ui::MessageDlg(QStringLiteral("Exclui o registro?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
    ds->Delete();
}

void TMenuEdicao::Alterar() {
  if (db::DataSet* ds = Ativo()) ds->Edit();
}

void TMenuEdicao::Ok() {
  // Post is sent only during an edit; Cancelar passes its call on without that test.
  if (db::DataSet* ds = Ativo(); ds && conv::EmEdicao(*ds)) ds->Post();
}

void TMenuEdicao::Cancelar() {
  if (db::DataSet* ds = Ativo()) ds->Cancel();
}

void TMenuEdicao::Inicio() {
  if (db::DataSet* ds = Ativo()) ds->First();
}

void TMenuEdicao::Anterior() {
  if (db::DataSet* ds = Ativo()) ds->Prior();
}

void TMenuEdicao::Proximo() {
  if (db::DataSet* ds = Ativo()) ds->Next();
}

void TMenuEdicao::Fim() {
  if (db::DataSet* ds = Ativo()) ds->Last();
}

void TMenuEdicao::Localizar() {
  if (campoPesquisa_) {
    // A search edit takes precedence even when disabled: the button is not tried then.
    if (campoPesquisa_->isEnabled()) campoPesquisa_->AbrePesquisa();
    return;
  }
  // The search goes through all descendants by object name, so the window must name its button
  // exactly so.
  auto* botao = window() ? window()->findChild<QAbstractButton*>(QStringLiteral("btnPesquisa")) : nullptr;
  if (!botao) return;
  if (botao->isEnabled()) botao->click();
  else actLocalizar->setEnabled(false);
}

void TMenuEdicao::Layout() {
  // Once disabled below, the item stays off until the window enables it again.
  auto* botao = window() ? window()->findChild<QAbstractButton*>(QStringLiteral("btnLayout")) : nullptr;
  if (botao && botao->isEnabled()) botao->click();
  else actLayout->setEnabled(false);
}
