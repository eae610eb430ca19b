#include "platform/ui/JanelaPrincipal.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMenu>

#include "platform/db/MemoryTable.h"
#include "platform/ui/ClassRegistry.h"

namespace ui {

namespace {
TJanelaPrincipal* principal = nullptr;
}  // namespace

TJanelaPrincipal* JanelaPrincipal() { return principal; }

bool EnviaMensagem(QObject* destino, int mensagem, QWidget* origem) {
  auto* receptor = dynamic_cast<TReceptorMensagens*>(destino);
  return receptor && receptor->RecebeMensagem(mensagem, origem);
}

bool EnviaMensagem(QObject* destino, int mensagem, qint64 wParam, qint64 lParam, QWidget* origem) {
  auto* receptor = dynamic_cast<TReceptorMensagens*>(destino);
  return receptor && receptor->RecebeMensagemParametros(mensagem, origem, wParam, lParam);
}

bool EnviaMensagemPrincipal(int mensagem, QWidget* origem) {
  return principal && principal->RecebeMensagem(mensagem, origem);
}

TJanelaPrincipalMdi::TJanelaPrincipalMdi(QWidget* parent) : QMainWindow(parent) {
  mdiArea = new QMdiArea(this);
  mdiArea->setObjectName(QStringLiteral("mdiArea"));
  setCentralWidget(mdiArea);
  // The program puts this menu where its main menu wants it.
  mnuTelasAbertas = new QMenu(this);
  mnuTelasAbertas->setObjectName(QStringLiteral("mnuTelasAbertas"));
  memTelas = new db::MemoryTable(this);
  memTelas->setObjectName(QStringLiteral("memTelas"));
  memTelas->FieldDefs = {{QStringLiteral("memForm"), db::FieldType::String, 100, false},
                         {QStringLiteral("memCaption"), db::FieldType::String, 100, false}};
  memTelas->Open();
  connect(mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) { MesclaMenu(sub); });
  if (!principal) principal = this;
}

// The active screen's own menu bar (kept hidden by the screen) joins the
// main menu while the screen is active, after the main menu's first entry:
// at the end it would fall into the bar's overflow ("»") on a narrow screen.
void TJanelaPrincipalMdi::MesclaMenu(QMdiSubWindow* sub) {
  for (QAction* a : mesclados_) menuBar()->removeAction(a);
  mesclados_.clear();
  QWidget* tela = sub ? sub->widget() : nullptr;
  if (!tela) return;
  const QList<QAction*> principais = menuBar()->actions();
  QAction* antes = principais.size() > 1 ? principais.at(1) : nullptr;
  // The screen's own menu first; a screen it hosts (a header in a central)
  // lends its menu only when the screen has none.
  QList<QMenuBar*> barras = tela->findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly);
  barras += tela->findChildren<QMenuBar*>();
  for (QMenuBar* barra : std::as_const(barras)) {
    if (barra->isVisible()) continue;
    for (QAction* a : barra->actions()) {
      menuBar()->insertAction(antes, a);
      mesclados_ << a;
    }
    break;
  }
}

TJanelaPrincipalMdi::~TJanelaPrincipalMdi() {
  // The area still reports its screens' deactivation while the window goes.
  disconnect(mdiArea, nullptr, this, nullptr);
  if (principal == this) principal = nullptr;
}

QWidget* TJanelaPrincipalMdi::AbreTelaPorClasse(const QString& classe) {
  QWidget* tela = CriaPorNome(classe, nullptr);
  if (!tela) return nullptr;
  // The size the screen gave itself is kept inside its frame.
  const bool redimensionada = tela->testAttribute(Qt::WA_Resized);
  const QSize tamanho = tela->size();
  QMdiSubWindow* sub = mdiArea->addSubWindow(tela);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // A dialog that ends (OK, Cancel, Esc) or a screen that frees itself takes
  // its frame with it: no empty frame stays behind.
  if (auto* dialogo = qobject_cast<QDialog*>(tela))
    connect(dialogo, &QDialog::finished, sub, &QMdiSubWindow::close);
  connect(tela, &QObject::destroyed, sub, &QMdiSubWindow::close);
  tela->show();
  if (redimensionada) sub->resize(tamanho.expandedTo(tela->minimumSizeHint()) + (sub->sizeHint() - tela->sizeHint()));
  return tela;
}

int TJanelaPrincipalMdi::QuantidadeTelas() const { return static_cast<int>(mdiArea->subWindowList().size()); }

void TJanelaPrincipalMdi::SetFontePrincipal(db::DataSet* fonte) { fonte_ = fonte; }

void TJanelaPrincipalMdi::SetEventoPrincipal(std::function<void()> rotina, QObject* objeto) {
  eventoPrincipal_ = std::move(rotina);
  objetoEvento_ = eventoPrincipal_ ? objeto : nullptr;
  eventoComObjeto_ = eventoPrincipal_ && objeto;
}

bool TJanelaPrincipalMdi::ChamaEventoPrincipal() {
  // A routine whose object was destroyed is not called.
  if (!eventoPrincipal_ || (eventoComObjeto_ && !objetoEvento_)) return false;
  eventoPrincipal_();
  return true;
}

bool TJanelaPrincipalMdi::RecebeMensagem(int mensagem, QWidget* origem) {
  if (mensagem == MSG_ADICIONA_FAVORITOS) {
    if (AoAdicionarFavorito) AoAdicionarFavorito(origem ? origem : TelaAtiva());
    return true;
  }
  if (mensagem == MSG_DUPLO_CLIQUE_GRADE) {
    if (AoDuploCliqueGrade) AoDuploCliqueGrade(origem ? origem : TelaAtiva());
    return true;
  }
  return false;
}

QWidget* TJanelaPrincipalMdi::TelaAtiva() const {
  QMdiSubWindow* sub = mdiArea->activeSubWindow();
  return sub ? sub->widget() : nullptr;
}

}  // namespace ui
