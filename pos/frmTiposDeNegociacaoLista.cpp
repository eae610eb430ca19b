/*
 * Shows the payment terms in a modal window and hands the chosen code and the typed values to the
 * caller. The query feeds the grid model, and choosing a row in the table moves the query's
 * current record, which is where TipoNegociacao reads the code. Seleciona runs the whole cycle;
 * Limpa closes the query and empties the fields, after which the code reads as 0.
 */
#include "pos/frmTiposDeNegociacaoLista.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

TfrmTiposDeNegociacaoLista::TfrmTiposDeNegociacaoLista(QObject* dono) : TfrmTiposDeNegociacao(dono) {
  janela = new QDialog;
  janela->setObjectName(QStringLiteral("frmTiposDeNegociacao"));
  qryTipos = new db::Query(this);
  qryTipos->setObjectName(QStringLiteral("qryTipos"));
  // The active test applies to the newest version only: a code whose latest row is inactive
  // disappears instead of falling back to an older active row. An empty ATIVO counts as active.
  qryTipos->SQL = {QStringLiteral("SELECT T.CODTIPVENDA, T.DESCRTIPVENDA, T.DHALTER"),
                   QStringLiteral("FROM TGFTPV T"),
                   QStringLiteral("WHERE T.DHALTER = (SELECT MAX(V.DHALTER) FROM TGFTPV V WHERE V.CODTIPVENDA = T.CODTIPVENDA)"),
                   QStringLiteral("  AND COALESCE(T.ATIVO, 'S') = 'S'"),
                   QStringLiteral("ORDER BY T.CODTIPVENDA")};
  qryTipos->OnFieldsDefined = [](db::DataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).ReadOnly = true;
    ds.FieldByName(QStringLiteral("DHALTER")).Visible = false;
  };
  modelo = new db::GridModel(qryTipos, this);
  grdTipos = new QTableView(janela);
  grdTipos->setObjectName(QStringLiteral("grdTipos"));
  grdTipos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdTipos->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The model must be set before the connection below, because setModel gives the view a new
  // selection model and a connection to the earlier one would miss the changes.
  grdTipos->setModel(modelo);
  // Choosing a row moves the list's current record.
  QObject::connect(grdTipos->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                   [this](const QModelIndex& atual) {
                     if (!atual.isValid() || !qryTipos->Active()) return;
                     // The record is reached by counting from the first: row 3 takes three Next
                     // calls. Eof stops the walk if the query has fewer records than the row asks
                     // for.
                     qryTipos->First();
                     for (int i = 0; i < atual.row() && !qryTipos->Eof(); ++i) qryTipos->Next();
                   });
  edtEntrada = new QLineEdit(janela);
  edtEntrada->setObjectName(QStringLiteral("edtEntrada"));
  edtPrimeiraParcela = new QLineEdit(janela);
  edtPrimeiraParcela->setObjectName(QStringLiteral("edtPrimeiraParcela"));
  auto* layout = new QVBoxLayout(janela);
  layout->addWidget(grdTipos);
  auto* campos = new QFormLayout;
  campos->addRow(edtEntrada);
  campos->addRow(edtPrimeiraParcela);
  layout->addLayout(campos);
  auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, janela);
  botoes->setObjectName(QStringLiteral("botoes"));
  QObject::connect(botoes, &QDialogButtonBox::accepted, janela, &QDialog::accept);
  QObject::connect(botoes, &QDialogButtonBox::rejected, janela, &QDialog::reject);
  layout->addWidget(botoes);
  janela->setWindowTitle(QStringLiteral("Tipos de Negociação"));
}

// The window has no parent, so it is deleted here, along with the table and fields it owns. The
// table thus goes before its model, which belongs to this object.
TfrmTiposDeNegociacaoLista::~TfrmTiposDeNegociacaoLista() { delete janela; }

void TfrmTiposDeNegociacaoLista::AbreTipos() {
  // Closing first makes Open run the query again, so changed terms show up.
  qryTipos->Close();
  qryTipos->Open();
}

void TfrmTiposDeNegociacaoLista::Limpa() {
  qryTipos->Close();
  edtEntrada->clear();
  edtPrimeiraParcela->clear();
}

int TfrmTiposDeNegociacaoLista::TipoNegociacao() const {
  // A closed or empty list gives 0, as there is no current record to read.
  if (!qryTipos->Active() || qryTipos->RecordCount() == 0) return 0;
  return static_cast<int>(qryTipos->FieldByName(QStringLiteral("CODTIPVENDA")).AsInteger());
}

double TfrmTiposDeNegociacaoLista::ValorEntrada() const {
  return os::StrToFloatDef(edtEntrada->text().trimmed(), 0);
}

QDate TfrmTiposDeNegociacaoLista::DataPrimeiraParcela() const {
  const QString texto = edtPrimeiraParcela->text().trimmed();
  TDateTime data = 0;
  if (texto.isEmpty() || !os::TryStrToDate(texto, data)) return QDate();
  return os::ToQDate(data);
}

// The arguments do not filter the list. Cancel gives 0, the same as OK on an empty list. The typed
// fields keep their previous text unless Limpa was called before.
int TfrmTiposDeNegociacaoLista::Seleciona(qint64, qint64, double, double, double, const QDate&) {
  AbreTipos();
  return janela->exec() == QDialog::Accepted ? TipoNegociacao() : 0;
}

void RegistraTiposDeNegociacao() {
  // The window is created only when the factory is called, with the caller's object as its owner.
  FabricaTiposDeNegociacao() = [](QObject* dono) -> TfrmTiposDeNegociacao* { return new TfrmTiposDeNegociacaoLista(dono); };
}
