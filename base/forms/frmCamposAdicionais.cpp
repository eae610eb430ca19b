#include "base/forms/frmCamposAdicionais.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/forms/DBInsp.h"
#include "base/forms/dmCamposAdicionais.h"
#include "platform/db/Errors.h"

TfrmCamposAdicionais::TfrmCamposAdicionais(QWidget* owner, const QString& alias, QStringList* opcoes,
                                           TTovGrade* grade, const QString& caption, const QString& tabela,
                                           db::DataSet* fonte)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), dono_(owner), fonte_(fonte) {
  setObjectName(QStringLiteral("frmCamposAdicionais"));
  setWindowTitle(QStringLiteral("Campos Adicionais - ") + caption);
  setModal(false);
  if (fonte) {
    anterior_ = fonte->OnUpdateData;
    fonte->OnUpdateData = [this](db::DataSet& ds) { dsUpdateData(ds); };
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The height follows the rows when the window shows.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  pagCampos = new QTabWidget(this);
  pagCampos->setObjectName(QStringLiteral("pagCampos"));
  layout->addWidget(pagCampos);

  TdmCamposAdicionais& dca = DmCamposAdicionais();
  const QStringList grupos = dca.Grupos(tabela);
  if (grupos.isEmpty()) return;
  comAbas_ = !(grupos.size() == 1 && grupos.first().isEmpty());
  pagCampos->tabBar()->setVisible(comAbas_);
  setSizeGripEnabled(comAbas_);
  for (int i = 0; i < grupos.size(); ++i) {
    auto* aba = new QWidget(pagCampos);
    aba->setObjectName(QStringLiteral("tbsCampos") + QString::number(i));
    pagCampos->addTab(aba, grupos[i]);
    const QString chave = QStringLiteral("AD_") + tabela.trimmed().toUpper() + (i == 0 ? QString() : QString::number(i));
    TDBInspector* inspetor = TdmCamposAdicionais::CriaInspetor(aba, fonte, chave);
    dca.MostraCamposGrupo(tabela, fonte, alias, opcoes, grupos[i], grade, inspetor);
    inspetor->SetSaveSettings(true);
    Inspetores.push_back(inspetor);
    MaximoLinhas = std::max(MaximoLinhas, inspetor->Lines().Count());
  }
}

TfrmCamposAdicionais::~TfrmCamposAdicionais() {
  if (fonte_) fonte_->OnUpdateData = anterior_;
}

void TfrmCamposAdicionais::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TfrmCamposAdicionais::FormShow() {
  const int altura = MaximoLinhas * TDBInspector::AlturaLinha + (comAbas_ ? 62 : 44);
  if (altura < height()) resize(width(), altura);
  if (QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* outra = qobject_cast<TfrmCamposAdicionais*>(w);
    if (outra && outra != this && outra->isVisible()) {
      outra->hide();
      outra->Tag = 1;
    }
  }
  Tag = 0;
}

bool TfrmCamposAdicionais::DonoAtivo() const {
  if (!dono_) return false;
  for (QWidget* w = dono_; w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub;
  return dono_->isActiveWindow();
}

void TfrmCamposAdicionais::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && !isActiveWindow()) FormDeactivate();
}

void TfrmCamposAdicionais::FormDeactivate() {
  if (isVisible() && !DonoAtivo()) {
    hide();
    Tag = 1;
  }
}

void TfrmCamposAdicionais::dsUpdateData(db::DataSet& ds) {
  if (anterior_) anterior_(ds);
  for (int i = 0; i < ds.FieldCount(); ++i) {
    db::Field& f = ds.Fields(i);
    if (!f.FieldName().contains(QLatin1String("AD_"), Qt::CaseInsensitive) || !f.Required || f.ReadOnly ||
        f.Kind() != db::FieldKind::Data || !(f.IsNull() || f.AsString().isEmpty()))
      continue;
    if (!isVisible()) show();
    for (size_t k = 0; k < Inspetores.size(); ++k) {
      TDBLine* linha = Inspetores[k]->Lines().LinhaPorCampo(f.FieldName());
      if (!linha) continue;
      pagCampos->setCurrentIndex(static_cast<int>(k));
      if (QWidget* editor = linha->Editor()) editor->setFocus();
      break;
    }
    throw db::EDatabaseError(QStringLiteral("Campo '%1' deve ter um valor").arg(f.DisplayName()));
  }
}
