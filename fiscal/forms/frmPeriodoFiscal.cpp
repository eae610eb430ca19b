#include "fiscal/forms/frmPeriodoFiscal.h"

#include <QGridLayout>
#include <QLabel>

#include "base/componentes/CalendarioEdit.h"
#include "platform/os/DateTime.h"
#include "platform/os/ProgramFolder.h"

TfrmPeriodoFiscal::TfrmPeriodoFiscal(const QString& nome, const QString& titulo, QWidget* parent)
    : TfTovOkCan(parent) {
  setObjectName(nome);
  setWindowTitle(titulo);
  auto* g = new QGridLayout(pnlCentro);
  calDataInicial = new TCalendarioEdit(pnlCentro);
  calDataInicial->setObjectName(QStringLiteral("calDataInicial"));
  calDataFinal = new TCalendarioEdit(pnlCentro);
  calDataFinal->setObjectName(QStringLiteral("calDataFinal"));
  g->addWidget(new QLabel(QStringLiteral("Data Inicial:"), pnlCentro), 0, 0);
  g->addWidget(new QLabel(QStringLiteral("Data Final:"), pnlCentro), 0, 1);
  g->addWidget(calDataInicial, 1, 0);
  g->addWidget(calDataFinal, 1, 1);
  Pasta = os::ProgramFolder();
  resize(340, 150);
}

void TfrmPeriodoFiscal::DefinePeriodo(const QDate& inicio, const QDate& fim) {
  calDataInicial->SetValue(os::FromQDate(inicio));
  calDataFinal->SetValue(os::FromQDate(fim));
}
