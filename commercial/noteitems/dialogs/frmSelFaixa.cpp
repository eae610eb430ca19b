/*
 * Offers the warranty plans whose value range covers a product's value and closes with OK on the
 * button or a double click. The constructor only prepares the query; each showing of the dialog
 * runs it, so CodProd and Valor must be set before then.
 */
#include "commercial/noteitems/dialogs/frmSelFaixa.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

// Both limits are inclusive, so a value of 500 finds a range of 0 to 500 as well as one of 500 to
// 1000. A product whose CODGAR is empty gets no rows. The order is by CODPLANO, the first column.
QStringList SqlPlanosGarantia() {
  return {QStringLiteral("SELECT PLA.CODPLANO, PLA.NOMEPLANO, GAR.CODGAR, GAR.VLRMIN, GAR.VLRMAX, GAR.PRECO"),
          QStringLiteral("FROM TGFGAR GAR, TGFPLA PLA, TGFPRO PRO"),
          QStringLiteral("WHERE PRO.CODPROD = :CODPROD AND GAR.CODGAR = PRO.CODGAR AND GAR.VLRMIN <= :VALOR"),
          QStringLiteral("AND GAR.VLRMAX >= :VALOR AND PLA.CODPLANO = GAR.CODPLANO"), QStringLiteral("ORDER BY 1")};
}

std::function<int(TfrmSelFaixa&)> TfrmSelFaixa::ExecutaModal = [](TfrmSelFaixa& d) { return d.exec(); };

TfrmSelFaixa::TfrmSelFaixa(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmSelFaixa"));
  setWindowTitle(QStringLiteral("Seleção de Plano/Faixa para Garantia Extendida"));
  btnHelp->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
  quePlanos = new db::Query(this, &dm.dba);
  quePlanos->setObjectName(QStringLiteral("quePlanos"));
  quePlanos->SQL = SqlPlanosGarantia();
  quePlanos->OnFieldsDefined = [](db::DataSet& d) {
    // Hides everything first, so a column added to the query stays out of the grid until it is
    // listed below. Hidden fields such as CODGAR can still be read from the current row.
    for (int i = 0; i < d.FieldCount(); ++i) d.Fields(i).Visible = false;
    struct Def {
      const char *nome, *rotulo;
    };
    for (const Def& def : {Def{"CODPLANO", "Código"}, Def{"NOMEPLANO", "Plano"}, Def{"PRECO", "Preço"}}) {
      db::Field& f = d.FieldByName(QLatin1String(def.nome));
      f.Visible = true;
      f.DisplayLabel = QString::fromUtf8(def.rotulo);
    }
    d.FieldByName(QStringLiteral("PRECO")).DisplayFormat = QStringLiteral("R$ #,##0.00");
    d.FieldByName(QStringLiteral("NOMEPLANO")).DisplayWidth = 30;
  };
  auto* lay = new QVBoxLayout(pnlCentro);
  griPlanos = new TTovGrade(pnlCentro);
  griPlanos->setObjectName(QStringLiteral("griPlanos"));
  griPlanos->setSelectionBehavior(QAbstractItemView::SelectRows);
  griPlanos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griPlanos->SetDataSet(quePlanos);
  connect(griPlanos, &QAbstractItemView::doubleClicked, this, [this] { accept(); });
  lay->addWidget(griPlanos, 1);
  resize(460, 280);
}

// Closes before setting the parameters so that the query runs again with the current product and
// value.
void TfrmSelFaixa::AbrePlanos() {
  quePlanos->Close();
  quePlanos->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(CodProd);
  quePlanos->ParamByName(QStringLiteral("VALOR")).SetAsFloat(Valor);
  quePlanos->Open();
}

// Loads the plans before the base class handles the event, so the grid is already filled at that
// point.
void TfrmSelFaixa::showEvent(QShowEvent* e) {
  AbrePlanos();
  TfTovOkCan::showEvent(e);
}
