/*
 * Asks the user for the destination location of a transfer. The constructor builds the form and
 * leaves the location query closed, so Prepara has to run before the dialog is shown: it finds the
 * note's origin, opens the list and starts the destination at that origin. OK validates the
 * destination before accepting, and the caller then reads it with Destino.
 */
#include "commercial/noteheader/filLocal.h"
#include "commercial/notes/dmFaturamento.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

std::function<int(TfilLocal&)> TfilLocal::ExecutaModal = [](TfilLocal& d) { return d.exec(); };

TfilLocal::TfilLocal(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("filLocal"));
  // Loaded before the caption is set, because the caption comes from DescrLocal.
  CarregarParamComerciais();
  const QString titulo = ParamComerciais.DescrLocal.trimmed();
  setWindowTitle(titulo.isEmpty() ? QStringLiteral("Local") : titulo);
  btnHelp->hide();

  queLocais = new db::Query(this, &dm.dba);
  queLocais->setObjectName(QStringLiteral("queLocais"));
  queLocais->SQL = QStringList{QStringLiteral("SELECT CODLOCAL, DESCRLOCAL FROM TGFLOC"),
                               QStringLiteral("ORDER BY DESCRLOCAL")};

  lblOrigem = new QLabel(QStringLiteral("Origem:"), pnlCentro);
  edtOrigem = new QLineEdit(pnlCentro);
  edtOrigem->setObjectName(QStringLiteral("edtOrigem"));
  edtOrigem->setReadOnly(true);
  edtOrigem->setFocusPolicy(Qt::NoFocus);
  lblDestino = new QLabel(QStringLiteral("Destino:"), pnlCentro);
  pesDestino = new TPesqDuplo(pnlCentro);
  pesDestino->setObjectName(QStringLiteral("pesDestino"));
  pesDestino->SetLookupField(QStringLiteral("CODLOCAL"));
  pesDestino->SetLookupDisplay(QStringLiteral("DESCRLOCAL"));
  pesDestino->SetLookUpSource(queLocais);
  pesDestino->SetListTableDLG(queLocais);
  lblDestino->setBuddy(pesDestino);

  auto* grade = new QGridLayout(pnlCentro);
  grade->setContentsMargins(8, 8, 8, 8);
  grade->addWidget(lblOrigem, 0, 0);
  grade->addWidget(edtOrigem, 0, 1);
  grade->addWidget(lblDestino, 1, 0);
  grade->addWidget(pesDestino, 1, 1);
  grade->setColumnStretch(1, 1);

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(360, 140);
  FormCreate();
}

int TfilLocal::LocalOrigemNota(TDmTSI& dm, qint64 nuNota) { return TdmFaturamento::LocalOrigemNota(dm, nuNota); }

// Reopening the list picks up locations changed since the last call. Both fields receive the
// origin, so a destination left untouched equals Origem().
void TfilLocal::Prepara(qint64 nuNota) {
  origem_ = LocalOrigemNota(dm_, nuNota);
  queLocais->Close();
  queLocais->Open();
  edtOrigem->setText(QString::number(origem_));
  pesDestino->SetText(QString::number(origem_));
}

// Text that is empty or not a whole number gives 0.
int TfilLocal::Destino() const { return pesDestino->Text().trimmed().toInt(); }

// An exception from either step skips accept, so the dialog stays open for a correction.
void TfilLocal::btnOKClick() {
  pesDestino->ChaveParaDescricao();
  pesDestino->Valida();
  accept();
}
