/*
 * Asks for a due date and gives the answer to the title generator. Pergunta sets the minimum and
 * the proposal, lets Prepara fill the calendar and runs the dialog; only btnOkClick moves the
 * calendar's date into Data, so closing in another way returns the date proposed.
 * RegistraDmGeraFin hands Pergunta to the generators its factory creates.
 */
#include "finance/frmFixa.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "base/DmTSI.h"
#include "finance/dmGeraFin.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/os/DateTime.h"

std::function<int(TfrmFixa&)> TfrmFixa::ExecutaModal = [](TfrmFixa& d) { return d.exec(); };

TfrmFixa::TfrmFixa(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmFixa"));
  setWindowTitle(QStringLiteral("Fixa Vencimento"));
  btnCancela->hide();
  btnHelp->hide();
  lblPrimeiro = new QLabel(QStringLiteral("Informe o primeiro vencimento:"), pnlCentro);
  lblPrimeiro->setObjectName(QStringLiteral("lblPrimeiro"));
  calend1 = new QDateEdit(pnlCentro);
  calend1->setObjectName(QStringLiteral("calend1"));
  calend1->setCalendarPopup(true);
  calend1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  lblPrimeiro->setBuddy(calend1);
  auto* grade = new QGridLayout(pnlCentro);
  grade->setContentsMargins(8, 8, 8, 8);
  grade->addWidget(lblPrimeiro, 0, 0);
  grade->addWidget(calend1, 1, 0);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOkClick(); }); });
  resize(260, 120);
  FormCreate();
}

void TfrmFixa::Prepara() {
  if (!Data.isValid()) Data = os::ToQDate(DmTSI().DataServidor());
  // The flag lets the calendar be filled once, so a later call does not overwrite the user's
  // choice.
  if (!escolhida_) {
    calend1->setDate(Data);
    escolhida_ = true;
  }
}

void TfrmFixa::btnOkClick() {
  // The minimum itself is accepted. The exception comes before accept(), so the dialog stays open.
  if (Minimo.isValid() && calend1->date() < Minimo) throw Exception(QStringLiteral("Data menor que o permitido"));
  Data = calend1->date();
  accept();
}

QDate TfrmFixa::Pergunta(const QDate& minimo, const QDate& proposta) {
  TfrmFixa f;
  f.Minimo = minimo;
  f.Data = proposta;
  f.Prepara();
  ExecutaModal(f);
  return f.Data;
}

// The title generator's registration lives with its due-date question, so
// that the generator itself reaches no window.
void RegistraDmGeraFin() {
  RegistraFuncoesGeraFin();
  RegistroDmGeraFin::Registra([]() -> TDMGeraFin* {
    // Owned by the application object, which deletes it at the end unless it is deleted earlier.
    auto* g = new TDMGeraFinFinanceiro(QCoreApplication::instance());
    g->PerguntaVencimento = &TfrmFixa::Pergunta;
    return g;
  });
}
