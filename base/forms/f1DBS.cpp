#include "base/forms/f1DBS.h"

#include <QFrame>
#include <QVBoxLayout>

Tf1DBS::Tf1DBS(QWidget* parent) : TfTovr1DB(parent) {
  setObjectName(QStringLiteral("f1DBS"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  pnlDBS1 = new QFrame(this);
  pnlDBS1->setObjectName(QStringLiteral("pnlDBS1"));
  layout->addWidget(pnlDBS1);
}
