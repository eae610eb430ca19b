/*
 * Builds the dialog that prices one product's packagings for a chosen formula. Prepara stores the
 * product in codProd_ and fills the combo from queControle. Picking an entry runs
 * looControleCloseUp, which reopens queTGFVOL, and each row's PRECO is then worked out in
 * queTGFVOLCalcFields from the row, codProd_ and the combo's text. Prepara therefore has to run
 * before a formula is picked. The caller reads the choice through FormulaEscolhida and
 * EmbalagemEscolhida once exec has returned.
 */
#include "commercial/purchasing/frmSuvinilPreco.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/servicos/IDmSuvinil.h"
#include "platform/Erros.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

TfrmSuvinilPreco::TfrmSuvinilPreco(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmSuvinilPreco"));
  setWindowTitle(QStringLiteral("Preço Suvinil"));
  btnHelp->hide();
  btnOK->setText(QStringLiteral("Sai&r"));
  btnCancela->setText(QStringLiteral("&Incluir"));
  // Without the data module the queries get a null connection, so the form can still be built.
  db::Connection* c = DmTSIExiste() ? &DmTSI().dba : nullptr;
  queControle = new db::Query(this, c);
  queControle->setObjectName(QStringLiteral("queControle"));
  queControle->SQL = QStringList{QStringLiteral("SELECT DISTINCT CONTROLE, CODPROD FROM TGFFCP"),
                                 QStringLiteral("WHERE CODPROD = :CODPROD AND VARIACAO = 1"),
                                 QStringLiteral("ORDER BY CONTROLE")};
  queTGFVOL = new db::Query(this, c);
  queTGFVOL->setObjectName(QStringLiteral("queTGFVOL"));
  // The second half adds the product's own unit with factor 1.0 and 'M', so the price calculation
  // finds the same columns on both kinds of row. UNION drops only rows that are equal in all four
  // columns.
  queTGFVOL->SQL = QStringList{
      QStringLiteral("SELECT VOA.CODVOL, VOL.DESCRVOL, VOA.DIVIDEMULTIPLICA, VOA.QUANTIDADE"),
      QStringLiteral("FROM TGFVOA VOA, TGFVOL VOL"),
      QStringLiteral("WHERE VOA.CODPROD = :CODPROD AND VOA.ATIVO = 'S' AND VOL.CODVOL = VOA.CODVOL"),
      QStringLiteral("UNION"),
      QStringLiteral("SELECT PRO.CODVOL, VOL.DESCRVOL, 'M' AS DIVIDEMULTIPLICA, 1.0 AS QUANTIDADE"),
      QStringLiteral("FROM TGFPRO PRO, TGFVOL VOL"),
      QStringLiteral("WHERE PRO.CODPROD = :CODPROD AND VOL.CODVOL = PRO.CODVOL"),
      QStringLiteral("ORDER BY 1")};
  queTGFVOL->AddCalcField(QStringLiteral("PRECO"), db::FieldType::Float);
  queTGFVOL->OnFieldsDefined = [](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("CODVOL")).DisplayLabel = QStringLiteral("Embalagem");
    ds.FieldByName(QStringLiteral("DESCRVOL")).DisplayLabel = QStringLiteral("Descrição");
    ds.FieldByName(QStringLiteral("PRECO")).DisplayLabel = QStringLiteral("Preço");
    ds.FieldByName(QStringLiteral("PRECO")).DisplayFormat = QStringLiteral("###,###,##0.00");
    ds.FieldByName(QStringLiteral("DIVIDEMULTIPLICA")).Visible = false;
    ds.FieldByName(QStringLiteral("QUANTIDADE")).Visible = false;
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  queTGFVOL->OnCalcFields = [this](db::DataSet& ds) { queTGFVOLCalcFields(ds); };

  auto* l = new QVBoxLayout(pnlCentro);
  l->addWidget(new QLabel(QStringLiteral("Código:"), pnlCentro));
  looControle = new QComboBox(pnlCentro);
  looControle->setObjectName(QStringLiteral("looControle"));
  l->addWidget(looControle);
  griPreco = new TTovGrade(pnlCentro);
  griPreco->setObjectName(QStringLiteral("griPreco"));
  griPreco->SetDataSet(queTGFVOL);
  l->addWidget(griPreco, 1);
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
  // currentIndexChanged also fires when code changes the index, which is why Prepara blocks the
  // combo's signals.
  connect(looControle, &QComboBox::currentIndexChanged, this, [this] { Protegido([this] { looControleCloseUp(); }); });
  connect(griPreco, &QAbstractItemView::doubleClicked, this, [this] { griPrecoDblClick(); });
  resize(420, 320);
  FormCreate();
}

void TfrmSuvinilPreco::Prepara(int codProd) {
  codProd_ = codProd;
  // Prices still open belong to the previous product, and with the signals blocked below
  // looControleCloseUp will not close them.
  queTGFVOL->Close();
  queControle->Close();
  queControle->ParamByName(QStringLiteral("CODPROD")).SetValue(codProd);
  queControle->Open();
  // clear and the first addItem change the current index; unblocked, they would run
  // looControleCloseUp in the middle of the filling.
  const QSignalBlocker b(looControle);
  looControle->clear();
  // The blank entry becomes the current one, so no price is worked out until a formula is picked.
  looControle->addItem(QString());
  for (queControle->First(); !queControle->Eof(); queControle->Next())
    looControle->addItem(queControle->FieldByName(QStringLiteral("CONTROLE")).AsString().trimmed().toUpper());
}

int TfrmSuvinilPreco::Exibir(int codProd) {
  Prepara(codProd);
  return exec();
}

void TfrmSuvinilPreco::looControleDropDown() { queTGFVOL->Close(); }

void TfrmSuvinilPreco::looControleCloseUp() {
  // Closing comes before the blank test, so that going back to the blank entry also empties the
  // grid.
  queTGFVOL->Close();
  if (looControle->currentText().trimmed().isEmpty()) return;
  queTGFVOL->ParamByName(QStringLiteral("CODPROD")).SetValue(codProd_);
  queTGFVOL->Open();
}

void TfrmSuvinilPreco::griPrecoDblClick() { reject(); }

// The price depends on the combo's text as well as on the row, so a change of formula needs the
// query reopened to refresh PRECO.
void TfrmSuvinilPreco::queTGFVOLCalcFields(db::DataSet& ds) {
  ds.FieldByName(QStringLiteral("PRECO"))
      .SetValue(RegistroDmSuvinil::Instancia().PrecoFormula(
          codProd_, looControle->currentText(), ds.FieldByName(QStringLiteral("QUANTIDADE")).AsFloat(),
          ds.FieldByName(QStringLiteral("DIVIDEMULTIPLICA")).AsString(),
          ds.FieldByName(QStringLiteral("CODVOL")).AsString()));
}

QString TfrmSuvinilPreco::FormulaEscolhida() const { return looControle->currentText(); }

QString TfrmSuvinilPreco::EmbalagemEscolhida() const {
  // With no formula picked the query is closed and has no current row to read; the caller gets an
  // empty string. Otherwise the answer is the row the grid's cursor is on.
  if (!queTGFVOL->Active() || queTGFVOL->IsEmpty()) return QString();
  return queTGFVOL->FieldByName(QStringLiteral("CODVOL")).AsString();
}
