/*
 * Shows how much of its weekly limits a partner has consumed, one row per product group.
 * RegistraLimiteVodeDuzu installs a factory for the service object; each ExibeLimite call on that
 * object builds a fresh window, fills it with Carrega and runs it through ExecutaModal. The
 * figures come from TdmDezi::ConsumoSemana and are copied into a memory table that the grid and
 * the navigator share.
 */
#include "commercial/central/frmLimiteVodeDuzu.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/componentes/TovGrade.h"
#include "base/f1DBSD.h"
#include "commercial/notes/dmDezi.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Regional.h"

// Shared by all windows of the class, so a replacement stays in force until it is set back.
std::function<int(TfrmLimiteVodeDuzuJanela&)> TfrmLimiteVodeDuzuJanela::ExecutaModal =
    [](TfrmLimiteVodeDuzuJanela& d) { return d.exec(); };

TfrmLimiteVodeDuzuJanela::TfrmLimiteVodeDuzuJanela(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmLimiteVodeDuzu"));
  setWindowTitle(QStringLiteral("Limite Zuvo"));
  btnCancela->hide();
  btnHelp->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });

  queLimiteZuvo = new db::MemoryTable(this);
  queLimiteZuvo->setObjectName(QStringLiteral("queLimiteZuvo"));
  // Defined before Open, because the labels and formats below are set on the fields of the opened
  // table.
  queLimiteZuvo->FieldDefs = {{QStringLiteral("LIMCURVA_C"), db::FieldType::Float, 0, false},
                              {QStringLiteral("CONSUMIDO"), db::FieldType::Float, 0, false},
                              {QStringLiteral("DESCRGRUPOPROD"), db::FieldType::String, 30, false}};
  queLimiteZuvo->Open();
  db::Field& limite = queLimiteZuvo->FieldByName(QStringLiteral("LIMCURVA_C"));
  limite.DisplayLabel = QStringLiteral("Limite");
  limite.DisplayWidth = 4;
  // The limit as the number it is (2, 2,5), without fixed decimals.
  limite.OnGetText = [](const db::Field& f, QString& texto, bool) {
    // A null limit appears as an empty cell and not as 0, which would read as a real limit.
    texto = f.IsNull() ? QString() : os::FloatToStr(f.AsFloat());
  };
  db::Field& consumo = queLimiteZuvo->FieldByName(QStringLiteral("CONSUMIDO"));
  consumo.DisplayLabel = QStringLiteral("Consumido");
  consumo.DisplayFormat = QStringLiteral("#,##0.00");
  db::Field& grupo = queLimiteZuvo->FieldByName(QStringLiteral("DESCRGRUPOPROD"));
  grupo.DisplayLabel = QStringLiteral("Grupo");
  grupo.DisplayWidth = 30;

  auto* lay = new QVBoxLayout(pnlCentro);
  dbnLimite = new TDBNavegador(pnlCentro);
  dbnLimite->setObjectName(QStringLiteral("dbnLimite"));
  // The rows are put in by Carrega and not by a query the table could run again, so there is
  // nothing to refresh. The button is looked up by name and may be absent, hence the test.
  if (auto* atualizar = dbnLimite->findChild<QToolButton*>(QStringLiteral("nbRefresh"))) atualizar->hide();
  dbnLimite->SetDataSet(queLimiteZuvo);
  // Two signals are needed: starting or ending an edit changes which buttons apply, and so does
  // moving to another row.
  connect(queLimiteZuvo, &db::DataSet::StateChanged, dbnLimite, &TDBNavegador::AtualizaBotoes);
  connect(queLimiteZuvo, &db::DataSet::CurrentRowChanged, dbnLimite, &TDBNavegador::AtualizaBotoes);
  lay->addWidget(dbnLimite);
  griLimite = new TTovGrade(pnlCentro);
  griLimite->setObjectName(QStringLiteral("griLimite"));
  griLimite->SetDataSet(queLimiteZuvo);
  lay->addWidget(griLimite, 1);
  resize(480, 280);
}

TfrmLimiteVodeDuzuJanela::~TfrmLimiteVodeDuzuJanela() = default;

// Replaces whatever the list held, so it can be called again for another note. DisableControls
// must be matched by the EnableControls at the end, which keeps the grid from following each
// appended row.
void TfrmLimiteVodeDuzuJanela::Carrega(TDmTSI& dm, qint64 nuNota, int codParc, const QDate& data) {
  queLimiteZuvo->DisableControls();
  queLimiteZuvo->EmptyTable();
  // Returns may leave a week's consumption negative.
  for (const TdmDezi::Consumo& g : TdmDezi::ConsumoSemana(dm, codParc, data, nuNota)) {
    queLimiteZuvo->Append();
    queLimiteZuvo->FieldByName(QStringLiteral("LIMCURVA_C")).SetAsFloat(g.limite);
    queLimiteZuvo->FieldByName(QStringLiteral("CONSUMIDO")).SetAsFloat(g.consumo);
    queLimiteZuvo->FieldByName(QStringLiteral("DESCRGRUPOPROD")).SetAsString(g.descrGrupoProd);
    queLimiteZuvo->Post();
  }
  // Appending leaves the cursor on the last row; the window should open on the first.
  queLimiteZuvo->First();
  queLimiteZuvo->EnableControls();
  dbnLimite->AtualizaBotoes();
}

// Reads through the grid and not the table, so the cells carry their display formats and the
// grid's own column order. An empty list gives an empty result.
QStringList TfrmLimiteVodeDuzuJanela::TextoLinhas() const {
  QStringList r;
  const QAbstractItemModel* m = griLimite->model();
  for (int l = 0; l < m->rowCount(); ++l) {
    QStringList c;
    for (int k = 0; k < m->columnCount(); ++k) c << griLimite->TextoCelula(m->index(l, k));
    r << c.join(QLatin1Char('|'));
  }
  return r;
}

// The window lives on the stack without a parent and is gone on return. The call blocks until it
// closes, and the dialog result is ignored.
void TfrmLimiteVodeDuzuCentral::ExibeLimite(qint64 nuNota, int codParc, const QDate& data) {
  TfrmLimiteVodeDuzuJanela janela;
  janela.Carrega(dm_, nuNota, codParc, data);
  TfrmLimiteVodeDuzuJanela::ExecutaModal(janela);
}

// The factory keeps a reference to dm, which must therefore outlive the registration. The
// application object is fetched when the factory runs, not when it is registered.
void RegistraLimiteVodeDuzu(TDmTSI& dm) {
  RegistroLimiteVodeDuzu::Registra([&dm] { return new TfrmLimiteVodeDuzuCentral(dm, QCoreApplication::instance()); });
}
