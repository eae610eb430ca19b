/*
 * Lets the user choose a print model from TGFMON and gives its path back to the purchasing code.
 * Escolhe runs the dialog, which loads the models into a read-only grid as it is built, and after
 * an OK reads the path from the row where the query stands. RegistraModelosNotaCompras supplies
 * the factory through which the chooser is obtained.
 */
#include "commercial/purchasing/frmModelosNota.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "platform/Erros.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

TdlgModelosNota::TdlgModelosNota(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmModelosNota"));
  setWindowTitle(QStringLiteral("Modelos de Nota Fiscal/Duplicatas/Boletos"));
  btnHelp->hide();

  queTGFMON = new db::Query(this, &dm.dba);
  queTGFMON->setObjectName(QStringLiteral("queTGFMON"));
  queTGFMON->SQL = QStringList{QStringLiteral("SELECT M.CODMODNF, M.DESCRICAO, M.CAMINHO, M.TIPOIMPRESSORA"),
                               QStringLiteral("FROM TGFMON M"), QStringLiteral("ORDER BY M.CODMODNF")};
  // This has to be set before Open, which defines the fields. Everything is hidden and locked
  // first, then three columns are shown again, so TIPOIMPRESSORA is loaded but not displayed.
  queTGFMON->OnFieldsDefined = [](db::DataSet& ds) {
    for (const QString& nome : ds.FieldNames()) {
      db::Field& f = ds.FieldByName(nome);
      f.ReadOnly = true;
      f.Visible = false;
    }
    db::Field& codigo = ds.FieldByName(QStringLiteral("CODMODNF"));
    codigo.Visible = true;
    codigo.DisplayLabel = QStringLiteral("Código");
    codigo.DisplayWidth = 8;
    db::Field& descricao = ds.FieldByName(QStringLiteral("DESCRICAO"));
    descricao.Visible = true;
    descricao.DisplayLabel = QStringLiteral("Nome");
    descricao.DisplayWidth = 40;
    db::Field& caminho = ds.FieldByName(QStringLiteral("CAMINHO"));
    caminho.Visible = true;
    caminho.DisplayLabel = QStringLiteral("Caminho");
    caminho.DisplayWidth = 50;
  };

  btnOK->setText(QStringLiteral("&OK"));
  auto* titulo = new QLabel(QStringLiteral("Escolha um modelo para impressão:"), pnlCentro);
  titulo->setObjectName(QStringLiteral("labTitulo"));
  QFont negrito = titulo->font();
  negrito.setBold(true);
  titulo->setFont(negrito);
  griModelos = new TTovGrade(pnlCentro);
  griModelos->setObjectName(QStringLiteral("griModelos"));
  griModelos->setSelectionBehavior(QAbstractItemView::SelectRows);
  griModelos->setSelectionMode(QAbstractItemView::SingleSelection);
  griModelos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griModelos->verticalHeader()->hide();
  griModelos->horizontalHeader()->setStretchLastSection(true);
  titulo->setBuddy(griModelos);
  auto* centro = new QVBoxLayout(pnlCentro);
  centro->setContentsMargins(8, 8, 8, 8);
  centro->addWidget(titulo);
  centro->addWidget(griModelos, 1);

  queTGFMON->Open();
  griModelos->SetDataSet(queTGFMON);
  griModelos->horizontalHeader()->setStretchLastSection(true);

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // A double click on a row confirms it just as the OK button does.
  connect(griModelos, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(520, 340);
  FormCreate();
}

void TdlgModelosNota::btnOKClick() {
  // An empty list answers OK too; the caller then reads an empty path.
  accept();
}

// The grid and the query share the current record, so this is the selected row's path, trimmed. It
// is empty when there are no models.
QString TdlgModelosNota::CaminhoEscolhido() const {
  if (!queTGFMON->Active() || queTGFMON->IsEmpty()) return QString();
  return queTGFMON->FieldByName(QStringLiteral("CAMINHO")).AsString().trimmed();
}

bool TfrmModelosNotaCompras::Escolhe(QString& caminho) {
  TdlgModelosNota dlg(dm_);
  // On cancel caminho keeps the value the caller gave it; on OK it is overwritten, possibly with
  // an empty path.
  if (dlg.exec() != ui::mrOk) return false;
  caminho = dlg.CaminhoEscolhido();
  return true;
}

void RegistraModelosNotaCompras(TDmTSI& dm) {
  // The factory keeps a reference to dm, which must therefore outlive the registration. The
  // application object is looked up when the factory runs, not when it is registered.
  RegistroModelosNota::Registra([&dm] { return new TfrmModelosNotaCompras(dm, QCoreApplication::instance()); });
}
