/*
 * Wraps the notes sheet in a dialog with a single OK button and runs it modally for one partner.
 * The constructor builds the window and fixes the recent-sales range once; each
 * MostraNotasParceiro call then reloads the sheet and opens the dialog only if something was
 * found. RegistraFCNotaModal installs the factory that creates it.
 */
#include "commercial/partners/frmFCNotaModalLista.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovOkCan.h"
#include "base/TovQuery.h"
#include "base/forms/tovr1DB.h"
#include "commercial/partners/frmFCNota.h"
#include "platform/db/Query.h"
#include "platform/ui/Ampulheta.h"

std::function<int(TfTovOkCan&)> TfrmFCNotaModalLista::ExecutaModal = [](TfTovOkCan& d) { return d.exec(); };

TfrmFCNotaModalLista::TfrmFCNotaModalLista(QObject* dono) : TfrmFCNotaModal(dono) {
  janela = new TfTovOkCan;
  janela->setObjectName(QStringLiteral("frmFCNotaModal"));
  janela->setWindowTitle(QStringLiteral("Notas do Parceiro"));
  janela->resize(646, 574);
  janela->btnCancela->hide();
  janela->btnHelp->hide();
  QObject::connect(janela->btnOK, &QPushButton::clicked, janela, [this] { janela->accept(); });
  janela->FormCreate();
  ui::Ampulheta ampulheta;
  auto* l = new QVBoxLayout(janela->pnlCentro);
  l->setContentsMargins(0, 0, 0, 0);
  Notas = new TfrmFCNota(janela->pnlCentro);
  l->addWidget(Notas);
  Notas->CarregaConfiguracao(QStringLiteral("X"));
  TDmTSI* dm = basesForm::Modulo();
  // Without the data module the range falls back to 0.
  Notas->ExibeVendasRecentes(dm ? static_cast<int>(dm->ParamInteiro(QStringLiteral("EXIBPEDANT"))) : 0);
  Notas->show();
}

// The dialog was created without a parent, so it is freed here.
TfrmFCNotaModalLista::~TfrmFCNotaModalLista() { delete janela; }

int TfrmFCNotaModalLista::CarregaNotas(qint64 codParc) {
  Notas->CarregaNotas(false, 0, codParc);
  // RecordCount is read only once the sheet reports notes; 0 keeps the dialog closed.
  return Notas->SemNotas() ? 0 : Notas->queCab->RecordCount();
}

void TfrmFCNotaModalLista::MostraNotasParceiro(qint64 codParc) {
  if (CarregaNotas(codParc) > 0) ExecutaModal(*janela);
}

void RegistraFCNotaModal() {
  FabricaFCNotaModal() = [](QObject* dono) -> TfrmFCNotaModal* { return new TfrmFCNotaModalLista(dono); };
}
