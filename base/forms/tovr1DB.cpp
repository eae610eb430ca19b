#include "base/forms/tovr1DB.h"

#include <QAction>
#include <QMenu>
#include <QShowEvent>

#include "base/DmTSI.h"
#include "base/forms/criacaoForm.h"
#include "base/frmFiltros.h"
#include "base/rotinas.h"

TfTovr1DB::TfTovr1DB(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fTovr1DB"));
  popProp = new QMenu(this);
  popProp->setObjectName(QStringLiteral("popProp"));
  popInclusaoContinua = popProp->addAction(QStringLiteral("Inclusão contínua"));
  popInclusaoContinua->setObjectName(QStringLiteral("popInclusaoContinua"));
  popInclusaoContinua->setCheckable(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popProp->popup(mapToGlobal(p)); });
}

QString TfTovr1DB::ChavePreferencias() const {
  return QString::fromLatin1(metaObject()->className()) + QLatin1Char('P');
}

void TfTovr1DB::FormCreate() {
  PassosCriacaoForm(*this);
  // Preferences of the logged user: the class key, else the older key made of
  // the form's name. Nothing stored leaves continuous insertion off.
  Preferencias.clear();
  if (DmTSIExiste()) {
    TDmTSI& dm = DmTSI();
    dm.CarregarConfiguracao(dm.CodUsuLogado, ChavePreferencias(), Preferencias);
    if (Preferencias.isEmpty() && !objectName().isEmpty())
      dm.CarregarConfiguracao(dm.CodUsuLogado, objectName(), Preferencias);
  }
  bool continua = false;
  for (const QString& linha : Preferencias) {
    const int igual = linha.indexOf(QLatin1Char('='));
    if (igual > 0 && linha.left(igual) == QLatin1String("InclusaoContinua")) {
      continua = TextoToBool(linha.mid(igual + 1));
      break;
    }
  }
  popInclusaoContinua->setChecked(continua);
}

void TfTovr1DB::FormShow() {
  if (Filtros && Filtros->TabelaAdicionais != Tabela) Filtros->TabelaAdicionais = Tabela;
}

void TfTovr1DB::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!e->spontaneous()) FormShow();
}
