/*
 * Offers substitute products in a read-only grid and accepts the current row only when its stock
 * covers the needed quantity. The caller sets the data set, quantity and message before calling
 * Executa, and after a true result reads the choice from the data set's current row.
 */
#include "commercial/noteheader/frmProdutosAlternativos.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/componentes/TovGrade.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

// Held in a replaceable function, so the modal loop can be swapped without touching Executa.
std::function<int(TfrmProdutosAlternativos&)> TfrmProdutosAlternativos::ExecutaModal =
    [](TfrmProdutosAlternativos& d) { return d.exec(); };

TfrmProdutosAlternativos::TfrmProdutosAlternativos(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmProdutosAlternativos"));
  setWindowTitle(QStringLiteral("Produtos Alternativos"));
  btnHelp->hide();
  lblMensagem = new QLabel(pnlCentro);
  lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
  griAlternativos = new TTovGrade(pnlCentro);
  griAlternativos->setObjectName(QStringLiteral("griAlternativos"));
  griAlternativos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* coluna = new QVBoxLayout(pnlCentro);
  coluna->setContentsMargins(8, 8, 8, 8);
  coluna->addWidget(lblMensagem);
  coluna->addWidget(griAlternativos, 1);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(griAlternativos, &QAbstractItemView::doubleClicked, this,
          [this] { Protegido([this] { btnOKClick(); }); });
  resize(560, 300);
  FormCreate();
}

// The dialog keeps this pointer and reads it again at OK, so the data set must outlive Executa.
void TfrmProdutosAlternativos::SetDataSet(db::DataSet* ds) {
  ds_ = ds;
  griAlternativos->SetDataSet(ds);
}

void TfrmProdutosAlternativos::SetMensagem(const QString& m) { lblMensagem->setText(m); }

bool TfrmProdutosAlternativos::Executa() { return ExecutaModal(*this) == QDialog::Accepted; }

void TfrmProdutosAlternativos::btnOKClick() {
  // The empty cases come first so that ESTOQUE is not read without a row. A need of 5 passes with
  // a stock of 5, while 5.5 is refused and the dialog stays open.
  if (!ds_ || !ds_->Active() || ds_->RecordCount() == 0 ||
      quantidade_ > ds_->FieldByName(QStringLiteral("ESTOQUE")).AsFloat())
    throw Exception(QStringLiteral("Produto Alternativo com estoque insuficiente."));
  accept();
}
