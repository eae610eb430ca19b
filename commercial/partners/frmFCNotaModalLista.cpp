#include "commercial/partners/frmFCNotaModalLista.h"

#include <QDialog>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/db/GridModel.h"
#include "platform/db/Query.h"

TfrmFCNotaModalLista::TfrmFCNotaModalLista(QObject* dono) : TfrmFCNotaModal(dono) {
  janela = new QDialog;
  janela->setObjectName(QStringLiteral("frmFCNotaModal"));
  janela->setModal(true);
  qryNotas = new db::Query(this);
  qryNotas->setObjectName(QStringLiteral("qryNotas"));
  qryNotas->SQL = {QStringLiteral("SELECT NUNOTA, NUMNOTA, SERIENOTA, TIPMOV, DTNEG, CODTIPOPER, VLRNOTA, STATUSNOTA"),
                   QStringLiteral("FROM TGFCAB"), QStringLiteral("WHERE CODPARC = :CODPARC"),
                   QStringLiteral("ORDER BY DTNEG DESC, NUNOTA DESC")};
  qryNotas->OnFieldsDefined = [](db::DataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).ReadOnly = true;
  };
  modelo = new db::GridModel(qryNotas, this);
  grdNotas = new QTableView(janela);
  grdNotas->setObjectName(QStringLiteral("grdNotas"));
  grdNotas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdNotas->setModel(modelo);
  auto* layout = new QVBoxLayout(janela);
  layout->addWidget(grdNotas);
}

TfrmFCNotaModalLista::~TfrmFCNotaModalLista() { delete janela; }

int TfrmFCNotaModalLista::CarregaNotas(qint64 codParc) {
  qryNotas->Close();
  qryNotas->ParamByName(QStringLiteral("CODPARC")).SetValue(codParc);
  qryNotas->Open();
  return qryNotas->RecordCount();
}

void TfrmFCNotaModalLista::MostraNotasParceiro(qint64 codParc) {
  if (CarregaNotas(codParc) > 0) janela->exec();
}

void RegistraFCNotaModal() {
  FabricaFCNotaModal() = [](QObject* dono) -> TfrmFCNotaModal* { return new TfrmFCNotaModalLista(dono); };
}
