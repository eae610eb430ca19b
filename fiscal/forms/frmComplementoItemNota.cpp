#include "fiscal/forms/frmComplementoItemNota.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "fiscal/nfe/xml/camposComplemento.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmComplementoItemNota {

const char* const kNos[] = {"TGFITE", "TGFPRO", "VARS"};

// The additional columns of a table (none when the table cannot be read).
QStringList Adicionais(const QString& sql) {
  QStringList r;
  db::Query q(nullptr, &DmTSI().dba);
  q.SQL = QStringList{sql};
  q.Open();
  for (int i = 0; i < q.FieldCount(); ++i) {
    const QString n = q.Fields(i).FieldName().toUpper();
    if (n.startsWith(QLatin1String("AD_"))) r << n;
  }
  return r;
}

}  // namespace frmComplementoItemNota
}  // namespace

TfrmComplementoItemNota::TfrmComplementoItemNota(QWidget* parent, int codEmp) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmComplementoItemNota"));
  setWindowTitle(QStringLiteral("Complemento para Itens da Nota"));
  btnHelp->hide();
  spiEmpresa = new QSpinBox(pnlCentro);
  spiEmpresa->setObjectName(QStringLiteral("spiEmpresa"));
  spiEmpresa->setRange(1, 999);
  spiEmpresa->setValue(codEmp > 0 ? codEmp : 1);
  spiEmpresa->setMaximumWidth(80);
  auto* grpDis = new QGroupBox(QStringLiteral(" Campos Disponíveis:"), pnlCentro);
  treeCamDis = new QTreeWidget(grpDis);
  treeCamDis->setObjectName(QStringLiteral("treeCamDis"));
  treeCamDis->setHeaderHidden(true);
  (new QVBoxLayout(grpDis))->addWidget(treeCamDis);
  auto* grpEsc = new QGroupBox(QStringLiteral(" Campos Escolhidos: "), pnlCentro);
  lisEscolhidos = new QListWidget(grpEsc);
  lisEscolhidos->setObjectName(QStringLiteral("lisEscolhidos"));
  lisEscolhidos->setSelectionMode(QAbstractItemView::ExtendedSelection);
  (new QVBoxLayout(grpEsc))->addWidget(lisEscolhidos);
  auto botao = [this](const char* nome, const QString& texto) {
    auto* b = new QPushButton(texto, pnlCentro);
    b->setObjectName(QLatin1String(nome));
    b->setMaximumWidth(40);
    return b;
  };
  btnInclui = botao("btnInclui", QStringLiteral(">"));
  btnIncluiAll = botao("btnIncluiAll", QStringLiteral(">>"));
  btnExclui = botao("btnExclui", QStringLiteral("<"));
  btnExcluiAll = botao("btnExcluiAll", QStringLiteral("<<"));
  btnUp = botao("btnUp", QString(QChar(0x25B2)));
  btnDown = botao("btnDown", QString(QChar(0x25BC)));
  auto* meio = new QVBoxLayout;
  meio->addStretch();
  for (QPushButton* b : {btnInclui, btnIncluiAll, btnExclui, btnExcluiAll}) meio->addWidget(b);
  meio->addStretch();
  auto* lado = new QVBoxLayout;
  lado->addStretch();
  lado->addWidget(btnUp);
  lado->addWidget(btnDown);
  lado->addStretch();
  auto* colunas = new QHBoxLayout;
  colunas->addWidget(grpDis, 1);
  colunas->addLayout(meio);
  colunas->addWidget(grpEsc, 1);
  colunas->addLayout(lado);
  auto* empresa = new QFormLayout;
  empresa->addRow(QStringLiteral("Empresa:"), spiEmpresa);
  auto* raiz = new QVBoxLayout(pnlCentro);
  raiz->setContentsMargins(8, 8, 8, 8);
  raiz->addLayout(empresa);
  raiz->addLayout(colunas);
  connect(btnInclui, &QPushButton::clicked, this, [this] { Protegido([this] { btnIncluiClick(); }); });
  connect(treeCamDis, &QTreeWidget::itemDoubleClicked, this, [this] { Protegido([this] { btnIncluiClick(); }); });
  connect(btnIncluiAll, &QPushButton::clicked, this, [this] { btnIncluiAllClick(); });
  connect(btnExclui, &QPushButton::clicked, this, [this] { btnExcluiClick(); });
  connect(lisEscolhidos, &QListWidget::itemDoubleClicked, this, [this] { btnExcluiClick(); });
  connect(btnExcluiAll, &QPushButton::clicked, this, [this] { btnExcluiAllClick(); });
  connect(btnUp, &QPushButton::clicked, this, [this] { btnUpClick(); });
  connect(btnDown, &QPushButton::clicked, this, [this] { btnDownClick(); });
  connect(treeCamDis, &QTreeWidget::itemClicked, this, [this] {
    btnExclui->setEnabled(false);
    btnExcluiAll->setEnabled(false);
    btnInclui->setEnabled(true);
    btnIncluiAll->setEnabled(true);
  });
  connect(lisEscolhidos, &QListWidget::itemClicked, this, [this] {
    btnInclui->setEnabled(false);
    btnIncluiAll->setEnabled(false);
    btnExclui->setEnabled(true);
    btnExcluiAll->setEnabled(true);
  });
  connect(spiEmpresa, &QSpinBox::valueChanged, this, [this] { Protegido([this] { Carrega(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
  resize(640, 460);
  Carrega();
}

QTreeWidgetItem* TfrmComplementoItemNota::No(const QString& sufixo) const {
  for (int i = 0; i < treeCamDis->topLevelItemCount(); ++i)
    if (treeCamDis->topLevelItem(i)->text(0) == sufixo) return treeCamDis->topLevelItem(i);
  return nullptr;
}

void TfrmComplementoItemNota::Carrega() {
  using namespace frmComplementoItemNota;
  TDmTSI& dm = DmTSI();
  const int codEmp = spiEmpresa->value();
  QStringList lista;
  dm.CarregarConfiguracao(0, QStringLiteral("FINUPREF_CPIT_") + IntToStrZero(codEmp, 3), lista);
  lista.removeAll(QString());
  if (lista.isEmpty()) {
    dm.CarregarConfiguracao(codEmp, QStringLiteral("FINUPREF_CPIT"), lista);
    lista.removeAll(QString());
  }
  // Only a layout list is edited here; a plain list starts empty.
  if (!complemento::ListaLeiaute(lista)) lista.clear();
  treeCamDis->clear();
  lisEscolhidos->clear();
  QStringList item, produto;
  for (const complemento::TCampoComplemento& c : complemento::CamposItem()) item << QString::fromUtf8(c.Rotulo);
  item << Adicionais(QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 0 AND NUNOTA = 1"));
  for (const complemento::TCampoComplemento& c : complemento::CamposProduto()) produto << QString::fromUtf8(c.Rotulo);
  produto << Adicionais(QStringLiteral("SELECT * FROM TGFPRO WHERE CODPROD = 0 AND CODPROD = 1"));
  const QStringList filhos[] = {item, produto, complemento::PecasCompostas()};
  for (int i = 0; i < 3; ++i) {
    auto* no = new QTreeWidgetItem(treeCamDis, QStringList{QLatin1String(kNos[i])});
    QStringList vistos;
    for (const QString& f : filhos[i]) {
      const QString entrada = f + QLatin1Char('_') + QLatin1String(kNos[i]);
      if (lista.contains(entrada) || vistos.contains(f)) continue;
      vistos << f;
      new QTreeWidgetItem(no, QStringList{f});
    }
    no->sortChildren(0, Qt::AscendingOrder);
  }
  lisEscolhidos->addItems(lista);
}

void TfrmComplementoItemNota::btnIncluiClick() {
  QTreeWidgetItem* n = treeCamDis->currentItem();
  if (!n) return;
  if (n->childCount() > 0 || !n->parent()) {
    ui::ShowMessage(QStringLiteral("Selecione um subnível"));
    return;
  }
  lisEscolhidos->addItem(n->text(0) + QLatin1Char('_') + n->parent()->text(0));
  delete n;
  treeCamDis->setCurrentItem(nullptr);
}

void TfrmComplementoItemNota::btnIncluiAllClick() {
  for (int i = 0; i < treeCamDis->topLevelItemCount(); ++i) {
    QTreeWidgetItem* no = treeCamDis->topLevelItem(i);
    while (no->childCount() > 0) {
      QTreeWidgetItem* f = no->takeChild(0);
      lisEscolhidos->addItem(f->text(0) + QLatin1Char('_') + no->text(0));
      delete f;
    }
  }
  btnInclui->setEnabled(false);
  btnIncluiAll->setEnabled(false);
  btnExclui->setEnabled(true);
  btnExcluiAll->setEnabled(true);
}

void TfrmComplementoItemNota::Devolve(const QString& entrada) {
  const qsizetype i = entrada.lastIndexOf(QLatin1Char('_'));
  if (i < 0) return;
  QTreeWidgetItem* no = No(entrada.mid(i + 1));
  if (no) new QTreeWidgetItem(no, QStringList{entrada.left(i)});
}

void TfrmComplementoItemNota::btnExcluiClick() {
  for (int i = lisEscolhidos->count() - 1; i >= 0; --i)
    if (lisEscolhidos->item(i)->isSelected()) {
      Devolve(lisEscolhidos->item(i)->text());
      delete lisEscolhidos->takeItem(i);
    }
  treeCamDis->sortItems(0, Qt::AscendingOrder);
}

void TfrmComplementoItemNota::btnExcluiAllClick() {
  for (int i = 0; i < lisEscolhidos->count(); ++i) Devolve(lisEscolhidos->item(i)->text());
  lisEscolhidos->clear();
  treeCamDis->sortItems(0, Qt::AscendingOrder);
  btnExclui->setEnabled(false);
  btnExcluiAll->setEnabled(false);
  btnInclui->setEnabled(true);
  btnIncluiAll->setEnabled(true);
}

void TfrmComplementoItemNota::btnUpClick() {
  if (lisEscolhidos->count() == 0 || lisEscolhidos->item(0)->isSelected()) return;
  for (int i = 1; i < lisEscolhidos->count(); ++i)
    if (lisEscolhidos->item(i)->isSelected()) {
      QListWidgetItem* it = lisEscolhidos->takeItem(i);
      lisEscolhidos->insertItem(i - 1, it);
      it->setSelected(true);
    }
}

void TfrmComplementoItemNota::btnDownClick() {
  const int n = lisEscolhidos->count();
  if (n == 0 || lisEscolhidos->item(n - 1)->isSelected()) return;
  for (int i = n - 2; i >= 0; --i)
    if (lisEscolhidos->item(i)->isSelected()) {
      QListWidgetItem* it = lisEscolhidos->takeItem(i);
      lisEscolhidos->insertItem(i + 1, it);
      it->setSelected(true);
    }
}

QStringList TfrmComplementoItemNota::Escolhidos() const {
  QStringList l;
  for (int i = 0; i < lisEscolhidos->count(); ++i) l << lisEscolhidos->item(i)->text();
  return l;
}

void TfrmComplementoItemNota::btnOKClick() {
  TDmTSI& dm = DmTSI();
  const int codEmp = spiEmpresa->value();
  const QStringList l = Escolhidos();
  dm.SalvarConfiguracao(0, QStringLiteral("FINUPREF_CPIT_") + IntToStrZero(codEmp, 3), l);
  dm.SalvarConfiguracao(codEmp, QStringLiteral("FINUPREF_CPIT"), l);
  done(ui::mrOk);
}
