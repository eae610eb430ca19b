#include "base/forms/frmPrincipal.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QStatusBar>

#include "base/DmTSI.h"
#include "base/forms/telasAbertas.h"
#include "base/servicos/IDmEcfVex.h"
#include "base/security/modeloMenu.h"
#include "platform/Erros.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/ClassRegistry.h"

namespace {
namespace frmPrincipal {

QString SemAtalho(QString caption) { return caption.remove(QLatin1Char('&')); }

bool EhAjuda(const TItemMenu& item) { return SemAtalho(item.Caption).compare(QLatin1String("Ajuda"), Qt::CaseInsensitive) == 0; }

}  // namespace frmPrincipal
}  // namespace

TfrmPrincipal::TfrmPrincipal(QWidget* parent, TModeloMenu* modelo)
    : ui::TJanelaPrincipalMdi(parent), modelo_(modelo ? modelo : &ModeloMenu()) {
  setObjectName(QStringLiteral("frmPrincipal"));
  setWindowTitle(QStringLiteral("Datavarro"));
  mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mnuTelasAbertas->setTitle(QStringLiteral("Telas &Abertas"));

  mnuJanelas = new QMenu(QStringLiteral("&Janelas"), this);
  mnuJanelas->setObjectName(QStringLiteral("mnuJanelas"));
  actCascata = mnuJanelas->addAction(QStringLiteral("&Cascata"), mdiArea, &QMdiArea::cascadeSubWindows);
  actCascata->setObjectName(QStringLiteral("actCascata"));
  actLadoALado = mnuJanelas->addAction(QStringLiteral("&Lado a Lado"), mdiArea, &QMdiArea::tileSubWindows);
  actLadoALado->setObjectName(QStringLiteral("actLadoALado"));
  actFecharTodas = mnuJanelas->addAction(QStringLiteral("&Fechar Todas"), mdiArea, &QMdiArea::closeAllSubWindows);
  actFecharTodas->setObjectName(QStringLiteral("actFecharTodas"));
  mnuJanelas->addSeparator();
  mnuJanelas->addMenu(mnuTelasAbertas);
  connect(mnuJanelas, &QMenu::aboutToShow, this, [this] { Protegido([&] { AtualizaJanelas(); }); });
  connect(mnuTelasAbertas, &QMenu::aboutToShow, this,
          [this] { Protegido([&] { MontaMenuTelasAbertas(this, QString()); }); });

  // The station's fiscal printer, when it is the simulated one.
  const QString ecf = TextoStatusEcf();
  if (!ecf.isEmpty()) {
    auto* rotulo = new QLabel(ecf, this);
    rotulo->setObjectName(QStringLiteral("lblStatusEcf"));
    rotulo->setContentsMargins(0, 0, 8, 0);
    statusBar()->addPermanentWidget(rotulo);
  }

  resize(1024, 700);
  MontaMenus();
}

bool TfrmPrincipal::PodeAbrir(const TItemMenu& item) const {
  if (!item.Visivel || item.Classe.isEmpty() || !ui::ClasseRegistrada(item.Classe)) return false;
  return !DmTSIExiste() || DmTSI().PodeConsultarForm(item.Classe);
}

bool TfrmPrincipal::NaoConstruida(const TItemMenu& item) const {
  if (!item.Visivel || item.Classe.isEmpty() || ui::ClasseRegistrada(item.Classe)) return false;
  return !DmTSIExiste() || DmTSI().PodeConsultarForm(item.Classe);
}

bool TfrmPrincipal::AdicionaItens(QMenu* menu, const std::vector<TItemMenu>& itens) {
  bool algum = false;
  for (const TItemMenu& item : itens) {
    if (!item.Visivel) continue;
    if (!item.Itens.empty()) {
      auto* sub = new QMenu(item.Caption, menu);
      if (AdicionaItens(sub, item.Itens)) {
        menu->addMenu(sub);
        algum = true;
      } else {
        delete sub;
      }
      continue;
    }
    if (!PodeAbrir(item)) {
      // A screen of a module this version does not have stays in its menu,
      // greyed, saying so.
      if (!NaoConstruida(item)) continue;
      QAction* entrada = menu->addAction(item.Caption);
      entrada->setEnabled(false);
      entrada->setToolTip(QString::fromUtf8(kSemModulo));
      entrada->setStatusTip(QString());
      entrada->setProperty("ClasseNaoConstruida", item.Classe);
      menu->setToolTipsVisible(true);
      algum = true;
      continue;
    }
    QAction* entrada = menu->addAction(item.Caption);
    entrada->setProperty("NomeClasse", item.Classe);
    const QString classe = item.Classe;
    connect(entrada, &QAction::triggered, this, [this, classe] { Protegido([&] { AbreTela(classe); }); });
    algum = true;
  }
  DivideMenuLongo(menu);
  return algum;
}

void TfrmPrincipal::DivideMenuLongo(QMenu* menu) {
  const QList<QAction*> acoes = menu->actions();
  if (acoes.size() <= kEntradasPorMenu) return;
  auto semAtalho = [](QString t) {
    t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return t.trimmed();
  };
  auto curto = [](const QString& t) { return t.size() > 24 ? t.left(22).trimmed() + QStringLiteral("...") : t; };
  for (QAction* a : acoes) menu->removeAction(a);
  for (qsizetype i = 0; i < acoes.size(); i += kEntradasPorMenu) {
    const QList<QAction*> parte = acoes.mid(i, kEntradasPorMenu);
    auto* sub = new QMenu(QStringLiteral("%1 - %2").arg(curto(semAtalho(parte.first()->text())),
                                                         curto(semAtalho(parte.last()->text()))),
                          menu);
    // The entries keep their owner (the menu that made them).
    for (QAction* a : parte) sub->addAction(a);
    menu->addMenu(sub);
  }
}

void TfrmPrincipal::MontaMenus() {
  QMenuBar* barra = menuBar();
  // The menus of the previous build go (the open-screens menu and the
  // windows menu are kept).
  for (QAction* a : barra->actions()) {
    barra->removeAction(a);
    if (a->menu() && a->menu() != mnuJanelas) a->menu()->deleteLater();
  }
  const bool safra = DmTSIExiste() && DmTSI().ModoSafra;
  const bool sementes = DmTSIExiste() && DmTSI().CompraSementes;
  const std::vector<TItemMenu> centrais = modelo_->Centrais(safra, sementes);
  QList<QMenu*> ajuda;
  // The four service centrals share one main-menu item, so that every
  // module's item fits the menu bar.
  QMenu* mnuCentrais = nullptr;
  for (const TItemMenu& raiz : modelo_->Itens()) {
    const bool central = raiz.Itens.empty() && CodigoDeCentral(raiz.Tag);
    if (central && !mnuCentrais) {
      mnuCentrais = new QMenu(QStringLiteral("&Centrais"), barra);
      mnuCentrais->setObjectName(QStringLiteral("mnuCentrais"));
      barra->addMenu(mnuCentrais);
    }
    auto* menu = new QMenu(raiz.Caption, central ? mnuCentrais : static_cast<QWidget*>(barra));
    bool algum = false;
    if (raiz.Itens.empty() && CodigoDeCentral(raiz.Tag)) {
      // A central is one main-menu item; its entries come from the
      // centrals' table.
      for (const TItemMenu& c : centrais)
        if (c.Tag == raiz.Tag) algum = AdicionaItens(menu, c.Itens);
    } else if (raiz.Itens.empty()) {
      algum = AdicionaItens(menu, {raiz});
    } else {
      algum = AdicionaItens(menu, raiz.Itens);
    }
    if (!algum) {
      delete menu;
      continue;
    }
    if (central) mnuCentrais->addMenu(menu);
    else if (frmPrincipal::EhAjuda(raiz)) ajuda << menu;
    else barra->addMenu(menu);
  }
  if (mnuCentrais && mnuCentrais->isEmpty()) {
    barra->removeAction(mnuCentrais->menuAction());
    delete mnuCentrais;
  }
  barra->addMenu(mnuJanelas);
  for (QMenu* m : ajuda) barra->addMenu(m);
}

QList<QAction*> TfrmPrincipal::EntradasDeTela() const {
  QList<QAction*> entradas;
  std::function<void(const QList<QAction*>&)> percorre = [&](const QList<QAction*>& acoes) {
    for (QAction* a : acoes) {
      if (a->menu() && a->menu() != mnuTelasAbertas) percorre(a->menu()->actions());
      else if (!a->property("NomeClasse").toString().isEmpty()) entradas << a;
    }
  };
  percorre(menuBar()->actions());
  return entradas;
}

QWidget* TfrmPrincipal::AbreTela(const QString& classe) {
  QAction pedido;
  pedido.setProperty("NomeClasse", classe);
  QWidget* tela = AbreTelaAberta(this, &pedido);
  if (!tela) return nullptr;
  // The screen keeps inside the window: no larger than the area, and moved
  // back when the cascade would put part of it outside.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(tela->parentWidget())) {
    // A working screen (not a dialog) takes the whole area, as a person
    // works in it; a dialog keeps its own size.
    if (!qobject_cast<QDialog*>(tela)) {
      sub->showMaximized();
    } else {
      const QSize area = mdiArea->viewport()->size();
      const QSize tamanho = sub->size().boundedTo(area).expandedTo(sub->minimumSizeHint().boundedTo(area));
      sub->resize(tamanho);
      // A dialog that cannot be made that small takes the whole area.
      if (sub->width() > area.width() || sub->height() > area.height()) sub->showMaximized();
      else if (sub->x() + sub->width() > area.width() || sub->y() + sub->height() > area.height()) sub->move(0, 0);
    }
    // The screen just opened is the one in front and takes the clicks and
    // keys, even when a question at its opening left another one active.
    if (!sub->isHidden()) {
      mdiArea->setActiveSubWindow(sub);
      sub->raise();
    }
  }
  if (tela->windowTitle().isEmpty()) {
    // A screen without a caption of its own shows the entry's.
    for (QAction* a : EntradasDeTela())
      if (a->property("NomeClasse").toString().compare(classe, Qt::CaseInsensitive) == 0) {
        tela->setWindowTitle(a->text().remove(QLatin1Char('&')));
        break;
      }
  }
  // "Janelas" > "Telas Abertas" lists it while it is open.
  tela->setProperty("NomeClasse", classe);
  return tela;
}

void TfrmPrincipal::AtualizaTelasAbertas() {
  db::MemoryTable& tabela = TelasAbertas();
  if (!tabela.Active()) return;
  // The rows of the screens this window opened are made again from the
  // screens open now (a closed one leaves the list).
  tabela.First();
  while (!tabela.Eof()) {
    if (listadas_.contains(tabela.FieldByName(QStringLiteral("memForm")).AsString())) tabela.Delete();
    else tabela.Next();
  }
  listadas_.clear();
  for (QMdiSubWindow* sub : mdiArea->subWindowList()) {
    QWidget* tela = sub->widget();
    const QString classe = tela ? tela->property("NomeClasse").toString() : QString();
    if (classe.isEmpty() || listadas_.contains(classe)) continue;
    AdicionaTelaAberta(this, classe, tela->windowTitle());
    listadas_.insert(classe);
  }
}

void TfrmPrincipal::AtualizaJanelas() {
  AtualizaTelasAbertas();
  const bool telas = QuantidadeTelas() > 0;
  actCascata->setEnabled(telas);
  actLadoALado->setEnabled(telas);
  actFecharTodas->setEnabled(telas);
  const bool abertas = memTelas->Active() && memTelas->RecordCount() > 0;
  mnuTelasAbertas->menuAction()->setEnabled(abertas);
}

void TfrmPrincipal::showEvent(QShowEvent* e) {
  if (!e->spontaneous()) Protegido([&] { MontaMenus(); });
  ui::TJanelaPrincipalMdi::showEvent(e);
}

void TfrmPrincipal::closeEvent(QCloseEvent* e) {
  // Closing the window closes its screens; a screen that refuses keeps the
  // window open.
  mdiArea->closeAllSubWindows();
  if (!mdiArea->subWindowList().isEmpty()) {
    e->ignore();
    return;
  }
  e->accept();
}
