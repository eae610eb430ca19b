/*
 * Shows the titles of the header's current note in a read-only grid docked in the header's panel.
 * CarregaTitulos runs the query once at construction and has to be called again when the header
 * moves to another note, since nothing here watches the header. PrimeiroVencimento asks the
 * database directly and does not need the grid's query to be open.
 */
#include "finance/frmNotaFinanceiroTitulos.h"

#include <QTableView>
#include <QVBoxLayout>

#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

TfrmNotaFinanceiroTitulos::TfrmNotaFinanceiroTitulos(QObject* dono, db::Field*, db::DataSet* cabecalho, QWidget* painel)
    : TfrmNotaFinanceiro(dono), Cabecalho(cabecalho) {
  qryFinanceiro = new db::Query(this);
  qryFinanceiro->setObjectName(QStringLiteral("qryFinanceiro"));
  qryFinanceiro->SQL = {
      QStringLiteral("SELECT NUFIN, DESDOBRAMENTO, DTVENC, VLRDESDOB, RECDESP, PROVISAO, CODTIPTIT, CODBCO, NUNOTA"),
      QStringLiteral("FROM TGFFIN"), QStringLiteral("WHERE NUNOTA = :NUNOTA"),
      QStringLiteral("ORDER BY DTVENC, DESDOBRAMENTO, NUFIN")};
  // The titles are shown, never edited here.
  qryFinanceiro->OnFieldsDefined = [](db::DataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).ReadOnly = true;
  };
  modelo = new db::GridModel(qryFinanceiro, this);
  grdFinanceiro = new QTableView(painel);
  grdFinanceiro->setObjectName(QStringLiteral("grdFinanceiro"));
  grdFinanceiro->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdFinanceiro->setModel(modelo);
  grade_ = grdFinanceiro;
  if (painel) {
    auto* layout = painel->layout() ? painel->layout() : new QVBoxLayout(painel);
    layout->addWidget(grdFinanceiro);
  }
  CarregaTitulos();
}

// The panel is the grid's parent and may destroy it first; the QPointer is then null and the
// delete does nothing.
TfrmNotaFinanceiroTitulos::~TfrmNotaFinanceiroTitulos() { delete grade_.data(); }

void TfrmNotaFinanceiroTitulos::CarregaTitulos() {
  // Closed before the checks, so that a header without a note leaves the grid empty instead of
  // showing the previous note's titles.
  qryFinanceiro->Close();
  if (!Cabecalho || !Cabecalho->Active()) return;
  db::Field* nuNota = Cabecalho->FindField(QStringLiteral("NUNOTA"));
  if (!nuNota || nuNota->IsNull()) return;
  qryFinanceiro->ParamByName(QStringLiteral("NUNOTA")).SetValue(nuNota->AsInteger());
  qryFinanceiro->Open();
}

QDate TfrmNotaFinanceiroTitulos::PrimeiroVencimento(qint64 nuNota) {
  db::Query q(nullptr, &qryFinanceiro->Database());
  q.SQL = {QStringLiteral("SELECT MIN(DTVENC) AS DTVENC FROM TGFFIN WHERE NUNOTA = :NUNOTA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetValue(nuNota);
  q.Open();
  db::Field& f = q.FieldByName(QStringLiteral("DTVENC"));
  // MIN over no titles still returns one row, with a null date, which becomes an invalid QDate.
  return f.IsNull() ? QDate() : os::ToQDate(f.AsDateTime());
}

void RegistraNotaFinanceiro() {
  FabricaNotaFinanceiro() = [](QObject* dono, db::Field* altNFConf, db::DataSet* cabecalho, QWidget* painel) {
    return static_cast<TfrmNotaFinanceiro*>(new TfrmNotaFinanceiroTitulos(dono, altNFConf, cabecalho, painel));
  };
}
