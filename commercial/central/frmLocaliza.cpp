/*
 * Searches one column of a data set for a typed value and leaves the cursor on the row found. The
 * constructor chooses a date, number or text editor from the field's type; btnLocalizarClick turns
 * that editor's content into a matching value and passes it to LocalizaRegistro. The dialog stays
 * open after a search, so several can follow one another.
 */
#include "commercial/central/frmLocaliza.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/componentes/CalendarioEdit.h"
#include "base/dadosforms.h"
#include "platform/Erros.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

// The data set is only referenced, so it must outlive the dialog. Closing does not destroy the
// window.
TfrmLocaliza::TfrmLocaliza(QWidget* dono, const QString& coluna, db::DataSet* dataSet)
    : QDialog(dono, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint),
      dataSet_(dataSet),
      coluna_(coluna) {
  setObjectName(QStringLiteral("frmLocaliza"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Without a data set or a matching field the title falls back to the raw column name and editor_
  // keeps its default.
  db::Field* campo = dataSet ? dataSet->FindField(coluna) : nullptr;
  setWindowTitle(QStringLiteral("Localizar \"") + (campo ? campo->DisplayName() : coluna) + QLatin1Char('"'));
  if (campo) {
    switch (campo->DataType()) {
      case db::FieldType::Date: case db::FieldType::DateTime: case db::FieldType::Time:
        editor_ = TEditor::Data;
        break;
      case db::FieldType::SmallInt: case db::FieldType::Integer: case db::FieldType::LargeInt:
      case db::FieldType::Float: case db::FieldType::BCD:
        editor_ = TEditor::Numero;
        break;
      default:
        editor_ = TEditor::Texto;
    }
  }
  auto* raiz = new QVBoxLayout(this);
  auto* linha = new QHBoxLayout;
  linha->addWidget(new QLabel(QStringLiteral("Pesquisar:"), this));
  edtData = new TCalendarioEdit(this);
  edtData->setObjectName(QStringLiteral("edtData"));
  edtTexto = new QLineEdit(this);
  edtTexto->setObjectName(QStringLiteral("edtTexto"));
  edtNumero = new QLineEdit(this);
  edtNumero->setObjectName(QStringLiteral("edtNumero"));
  edtNumero->setAlignment(Qt::AlignRight);
  // All three editors are created and placed, and the visibility calls below leave one showing.
  // The casts give the list a single element type.
  for (QWidget* w : {static_cast<QWidget*>(edtData), static_cast<QWidget*>(edtTexto), static_cast<QWidget*>(edtNumero)})
    linha->addWidget(w);
  edtData->setVisible(editor_ == TEditor::Data);
  edtNumero->setVisible(editor_ == TEditor::Numero);
  edtTexto->setVisible(editor_ == TEditor::Texto);
  raiz->addLayout(linha);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  btnLocalizar = new QPushButton(QStringLiteral("&Localizar"), this);
  btnLocalizar->setObjectName(QStringLiteral("btnLocalizar"));
  // Makes Enter in the editor start the search.
  btnLocalizar->setDefault(true);
  btnSair = new QPushButton(QStringLiteral("Sai&r"), this);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  botoes->addWidget(btnLocalizar);
  botoes->addWidget(btnSair);
  raiz->addLayout(botoes);
  connect(btnLocalizar, &QPushButton::clicked, this, [this] { Protegido([this] { btnLocalizarClick(); }); });
  connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns true only when a row was found. Invalid input ends with a message before the cursor is
// touched.
bool TfrmLocaliza::btnLocalizarClick() {
  if (!dataSet_ || !dataSet_->Active()) return false;
  QVariant valor;
  QString falta;
  switch (editor_) {
    case TEditor::Data: {
      const TDateTime d = edtData->Value();
      // A value of 0 stands for no date here.
      if (d == 0) {
        ui::ShowMessage(QStringLiteral("Data inválida."));
        return false;
      }
      db::Field* f = dataSet_->FindField(coluna_);
      // A pure date column is searched with a QDate, so no time of day enters the comparison;
      // date-time and time columns get a QDateTime.
      valor = f && f->DataType() == db::FieldType::Date ? QVariant(os::ToQDate(d)) : QVariant(os::ToQDateTime(d));
      falta = QStringLiteral("Data não localizada.");
      break;
    }
    case TEditor::Numero: {
      // Parsed by the regional format; text that is not a number gives no value and ends the
      // search.
      const auto n = num::Decimal::DeTextoRegional(edtNumero->text().trimmed());
      if (!n) {
        ui::ShowMessage(QStringLiteral("Valor inválido."));
        return false;
      }
      valor = n->Valor();
      falta = QStringLiteral("Valor não localizado.");
      break;
    }
    case TEditor::Texto:
      // Taken as typed, without the trimming the number gets, so blanks at either end are part of
      // the search text.
      valor = edtTexto->text();
      falta = QStringLiteral("Argumento de pesquisa não localizado.");
      break;
  }
  // The search may move the cursor, so the row is remembered: after a miss from row 7 the user is
  // back on row 7. With no current row there is nothing to restore, hence the test for a number
  // above 0.
  const int antes = dataSet_->RecNo();
  if (LocalizaRegistro(*dataSet_, coluna_, valor)) return true;
  if (antes > 0) dataSet_->SetRecNo(antes);
  ui::ShowMessage(falta);
  return false;
}
