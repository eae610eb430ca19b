/*
 * Shows the account moves of one title in a read-only grid. The constructor builds the query and
 * binds the grid to it while it is still closed; ExibeTransferencias then supplies the title
 * number, opens the query and runs the dialog. The window is registered by class name so that it
 * can be created without including its header.
 */
#include "finance/settlement/filTransfCheques.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

// The modal loop sits behind a replaceable function, so a caller can substitute one that returns
// without waiting for a person.
std::function<int(TfilTransfCheques&)> TfilTransfCheques::ExecutaModal = [](TfilTransfCheques& d) { return d.exec(); };

TfilTransfCheques::TfilTransfCheques(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("filTransfCheques"));
  setWindowTitle(QStringLiteral("Transferência de Cheques"));
  queTGFTRC = new db::Query(this, &DmTSI().dba);
  queTGFTRC->setObjectName(QStringLiteral("queTGFTRC"));
  // Moves without a destination bank movement are not listed.
  queTGFTRC->SQL = {QStringLiteral("SELECT TRC.DTALTER, CO.DESCRICAO AS CONTAORIG, CO.CODEMP AS EMPORIG,"
                                   " CD.DESCRICAO AS CONTADEST, CD.CODEMP AS EMPDEST"),
                    QStringLiteral("FROM TGFTRC TRC"),
                    QStringLiteral("JOIN TGFMBC MO ON MO.NUBCO = TRC.NUBCOORIG"),
                    QStringLiteral("LEFT JOIN TSICTA CO ON CO.CODCTABCOINT = MO.CODCTABCOINT"),
                    QStringLiteral("JOIN TGFMBC MD ON MD.NUBCO = TRC.NUBCODEST"),
                    QStringLiteral("LEFT JOIN TSICTA CD ON CD.CODCTABCOINT = MD.CODCTABCOINT"),
                    QStringLiteral("WHERE TRC.NUFIN = :NUFIN"), QStringLiteral("ORDER BY TRC.DTALTER DESC")};
  // Captions are set by field name after the query opens. FindField is tested, so a column taken
  // out of the SELECT merely loses its caption.
  queTGFTRC->AfterOpen = [](db::DataSet& ds) {
    const std::pair<const char*, const char*> rotulos[] = {{"DTALTER", "Data"},
                                                           {"CONTAORIG", "Conta Origem"},
                                                           {"EMPORIG", "Emp.Origem"},
                                                           {"CONTADEST", "Conta Destino"},
                                                           {"EMPDEST", "Emp.Destino"}};
    for (const auto& [campo, rotulo] : rotulos)
      if (db::Field* f = ds.FindField(QLatin1String(campo))) f->DisplayLabel = QString::fromUtf8(rotulo);
    if (db::Field* f = ds.FindField(QStringLiteral("DTALTER")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) {
        // In this format nn is the minutes, mm being the month. A null date shows as an empty cell
        // and is not formatted.
        t = c.IsNull() ? QString() : os::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), c.AsDateTime());
      };
  };
  auto* l = new QVBoxLayout(pnlCentro);
  griTRC = new TTovGrade(pnlCentro);
  griTRC->setObjectName(QStringLiteral("griTRC"));
  griTRC->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griTRC->SetDataSet(queTGFTRC);
  l->addWidget(griTRC);
  // The OK button serves as the exit button and is the one button left visible, as there is
  // nothing to confirm or cancel.
  btnOK->setText(QStringLiteral("Sai&r"));
  btnCancela->setVisible(false);
  btnHelp->setVisible(false);
  connect(btnOK, &QPushButton::clicked, this, [this] { done(ui::mrOk); });
  resize(640, 300);
  FormCreate();
}

void TfilTransfCheques::ExibeTransferencias(qint64 nuFin) {
  // The query is closed before its parameter changes, so the same dialog can be shown again for
  // another title.
  queTGFTRC->Close();
  queTGFTRC->ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
  queTGFTRC->Open();
  ExecutaModal(*this);
}

void RegistraTransfCheques() {
  ui::RegistraClasse(QStringLiteral("TfilTransfCheques"), [](QWidget* pai) -> QWidget* { return new TfilTransfCheques(pai); });
}
