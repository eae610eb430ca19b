/*
 * Checks and rounds the one number typed in the dialog, under rules set by the mode. The
 * constructor ends in FormCreate, which puts the dialog in repeat mode with the number 2, so a
 * caller who wants a factor must call ModoMultiplicador after construction and before showing it.
 * Numero is the single read of the edit field; Multiplicador and Repeticoes derive their results
 * from it at each call, so they can be read after the dialog closes.
 */
#include "commercial/noteheader/frmMultiplicador.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "base/DmTSI.h"
#include "base/componentes/CalculadoraEdit.h"
#include "base/rotinas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"

std::function<int(TfrmMultiplicador&)> TfrmMultiplicador::ExecutaModal = [](TfrmMultiplicador& d) {
  return d.exec();
};

QString TextoDecimaisMultiplicador(int decimais) {
  // Zero and negative counts both fall through to the last text.
  if (decimais == 1) return QStringLiteral("Uma decimal");
  if (decimais >= 2) return QString::number(decimais) + QStringLiteral(" decimais");
  return QStringLiteral("Zero decimais");
}

TfrmMultiplicador::TfrmMultiplicador(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmMultiplicador"));
  setWindowTitle(QStringLiteral("Multiplicador de Quantidade"));
  btnHelp->hide();
  lblMultiplicador = new QLabel(QStringLiteral("Multiplicador:"), pnlCentro);
  lblMultiplicador->setObjectName(QStringLiteral("lblMultiplicador"));
  calMultiplicador = new TCalculadoraEdit(pnlCentro);
  calMultiplicador->setObjectName(QStringLiteral("calMultiplicador"));
  lblMultiplicador->setBuddy(calMultiplicador);
  lblDecimais = new QLabel(QStringLiteral("Zero decimais"), pnlCentro);
  lblDecimais->setObjectName(QStringLiteral("lblDecimais"));
  auto* grade = new QGridLayout(pnlCentro);
  grade->setContentsMargins(8, 8, 8, 8);
  grade->addWidget(lblMultiplicador, 0, 0);
  grade->addWidget(calMultiplicador, 0, 1);
  grade->addWidget(lblDecimais, 1, 1);
  grade->setColumnStretch(1, 1);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(calMultiplicador, &QLineEdit::editingFinished, this,
          [this] { Protegido([this] { calMultiplicadorExit(); }); });
  resize(300, 130);
  // Comes last because it writes to calMultiplicador, which must exist by then.
  FormCreate();
}

void TfrmMultiplicador::FormCreate() {
  TfTovOkCan::FormCreate();
  modoMultiplicador_ = false;
  decimais_ = 0;
  calMultiplicador->setText(QStringLiteral("2"));
}

void TfrmMultiplicador::ModoMultiplicador() {
  modoMultiplicador_ = true;
  // 2 without the row; a row without a number reads as 0.
  const QVariantList v = dm_.dba.SelectColumn(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'DECMULTIP'"));
  decimais_ = v.isEmpty() ? 2 : v.first().toInt();
  lblDecimais->setText(TextoDecimaisMultiplicador(decimais_));
}

double TfrmMultiplicador::Numero() { return calMultiplicador->DoubleValue(); }

double TfrmMultiplicador::Multiplicador() { return Arredonda(Numero(), static_cast<qint16>(decimais_)); }

// Cuts instead of rounding, so 2.9 gives 2 repetitions.
int TfrmMultiplicador::Repeticoes() { return static_cast<int>(std::trunc(Numero())); }

void TfrmMultiplicador::calMultiplicadorExit() {
  if (modoMultiplicador_) calMultiplicador->setText(os::FloatToStr(Multiplicador()));
}

void TfrmMultiplicador::btnOKClick() {
  // The test runs on the rounded factor: with 2 decimals, 0.004 becomes 0 and is refused. The
  // throw skips accept, so the dialog is not accepted.
  if (modoMultiplicador_ && !(Multiplicador() > 0))
    throw Exception(QStringLiteral("Informe um valor maior que zero ou cancele a operação."));
  // The count of repetitions is the whole part of the number: it is that
  // count which must reach two (1.5 would pass a rounded check and then
  // repeat nothing).
  if (!modoMultiplicador_ && Repeticoes() < 2)
    throw Exception(QStringLiteral("Informe um valor maior ou igual a dois ou cancele a operação."));
  // Leaves in the field the same rounded figure that Multiplicador returned to the check above.
  if (modoMultiplicador_) calMultiplicador->setText(os::FloatToStr(Multiplicador()));
  accept();
}
