/*
 * Registers a city under a state and hands its code back to the caller. The static call builds the
 * dialog, fills it and reads CodCid after OK. The constructor loads the states into the combo
 * once, and the OK handler reads them from the database again before it trusts the choice. An
 * existing city of that name and state is reused; otherwise a row goes in through the shared
 * address dataset, inside a transaction.
 */
#include "base/frmIncCid.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "base/DmTSI.h"
#include "base/tsi/Enderecos.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace {

// Keeps an edit's text in upper case as it is typed.
void MaiusculasIncCid(QLineEdit* e) {
  // Setting the text fires textChanged again; the second pass finds it already in upper case and
  // returns, which ends the recursion. The cursor is put back because setText moves it to the end.
  QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString& t) {
    const QString maior = t.toUpper();
    if (maior == t) return;
    const int cursor = e->cursorPosition();
    e->setText(maior);
    e->setCursorPosition(cursor);
  });
}

// The dialog can also be made by its class name.
const bool kIncCidRegistrado = [] {
  ui::RegistraClasse(QStringLiteral("TfrmIncCid"), [](QWidget* pai) -> QWidget* { return new TfrmIncCid(pai); });
  return true;
}();

}  // namespace

TfrmIncCid::TfrmIncCid(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmIncCid"));
  setWindowTitle(QStringLiteral("Inclusão de Cidades"));
  btnHelp->setVisible(false);

  TDmTSI& dm = DmTSI();
  quelTSIUfs = new db::Query(this, &dm.dba);
  quelTSIUfs->setObjectName(QStringLiteral("quelTSIUfs"));
  quelTSIUfs->SQL << QStringLiteral("SELECT DESCRICAO AS LOONOME, CODUF, UF, CODPAIS FROM TSIUFS ORDER BY 1");
  queTSICID = new db::Query(this, &dm.dba);
  queTSICID->setObjectName(QStringLiteral("queTSICID"));
  queTSICID->SQL << QStringLiteral("SELECT MIN(CODCID) FROM TSICID WHERE NOMECID = :NOMECID AND UF = :UF");

  ediCidade = new QLineEdit(pnlCentro);
  ediCidade->setObjectName(QStringLiteral("ediCidade"));
  ediCidade->setMaxLength(20);
  MaiusculasIncCid(ediCidade);

  looUF = new QComboBox(pnlCentro);
  looUF->setObjectName(QStringLiteral("looUF"));
  looUF->setEditable(true);
  looUF->setInsertPolicy(QComboBox::NoInsert);
  looUF->lineEdit()->setMaxLength(20);
  MaiusculasIncCid(looUF->lineEdit());
  auto* estados = new QStandardItemModel(0, 2, looUF);
  estados->setHorizontalHeaderLabels({QStringLiteral("Sigla"), QStringLiteral("Estado")});
  auto* vista = new QTableView(looUF);
  vista->setSelectionBehavior(QAbstractItemView::SelectRows);
  vista->verticalHeader()->hide();
  looUF->setModel(estados);
  looUF->setView(vista);
  // Column 0, the state letters, is what the combo shows and what findText compares; the state
  // name is only seen in the drop-down.
  looUF->setModelColumn(0);
  const int letra = fontMetrics().averageCharWidth();
  vista->setColumnWidth(0, 3 * letra + 8);
  vista->setColumnWidth(1, 20 * letra + 8);
  vista->setMinimumWidth(23 * letra + 24);

  auto* form = new QFormLayout(pnlCentro);
  form->addRow(QStringLiteral("Cidade:"), ediCidade);
  form->addRow(QStringLiteral("Estado:"), looUF);

  // The state list opens with the form.
  quelTSIUfs->Open();
  for (quelTSIUfs->First(); !quelTSIUfs->Eof(); quelTSIUfs->Next()) {
    QList<QStandardItem*> linha{
        new QStandardItem(quelTSIUfs->FieldByName(QStringLiteral("UF")).AsString().trimmed()),
        new QStandardItem(quelTSIUfs->FieldByName(QStringLiteral("LOONOME")).AsString())};
    estados->appendRow(linha);
  }
  // A combo selects its first row by itself when rows arrive, so the selection is cleared and the
  // user has to choose a state.
  looUF->setCurrentIndex(-1);
  // An empty state passes here, so the user can leave the field and come back; OK still refuses
  // it.
  connect(looUF->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    if (!looUF->currentText().isEmpty()) looUFNotInList();
  });

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
}

int TfrmIncCid::IncluiCidade(const QString& nome, const QString& uf, QWidget* parent) {
  TfrmIncCid dlg(parent);
  dlg.Preenche(nome, uf);
  return dlg.exec() == ui::mrOk ? dlg.CodCid : 0;
}

void TfrmIncCid::Preenche(const QString& nome, const QString& uf) {
  ediCidade->setText(nome);
  if (uf.isEmpty()) return;
  // The lookup ignores case. Letters that match no state give index -1, and the text set next
  // stays visible for the user to correct.
  looUF->setCurrentIndex(looUF->findText(uf.trimmed(), Qt::MatchFixedString));
  looUF->setEditText(uf);
}

bool TfrmIncCid::looUFNotInList() {
  if (looUF->findText(looUF->currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0) return true;
  ui::ShowMessage(QStringLiteral("Escolha um estado Válido !"));
  looUF->setFocus();
  return false;
}

void TfrmIncCid::btnOKClick() {
  if (!looUFNotInList()) return;
  // The list is read again: a state removed meanwhile is no longer offered.
  quelTSIUfs->Close();
  quelTSIUfs->Open();
  if (!quelTSIUfs->Locate(QStringLiteral("UF"), {looUF->currentText()})) {
    looUF->setFocus();
    throw Exception(QStringLiteral("Estado não existe no BD."));
  }
  // The city table's UF column holds this numeric code, not the state's letters, in both the
  // search and the insert below.
  const qint64 codUf = quelTSIUfs->FieldByName(QStringLiteral("CODUF")).AsInteger();
  const QString nome = ediCidade->text().trimmed();

  queTSICID->Close();
  queTSICID->ParamByName(QStringLiteral("NOMECID")).SetAsString(nome);
  queTSICID->ParamByName(QStringLiteral("UF")).SetAsInteger(codUf);
  queTSICID->Open();
  // MIN returns one row even when no city matches, so the test is on the value and not on an empty
  // result: 0 means there is no such city.
  const qint64 existente = queTSICID->Fields(0).AsInteger();
  queTSICID->Close();
  if (existente != 0) {
    CodCid = static_cast<int>(existente);
  } else {
    // A new city: the register's rules number, stamp and commit it.
    TDmTSI& dm = DmTSI();
    db::Query& q = dm.Enderecos().CidadeEditavel();
    q.Open();
    // The city is numbered and written in a transaction of this dialog (a
    // savepoint inside a caller's): a failed write undoes the code taken
    // for it with the row.
    db::Transaction t(dm.dba);
    q.Append();
    try {
      // Zero is only a placeholder. The final code is read back from the dataset after the commit.
      q.FieldByName(QStringLiteral("CODCID")).SetAsInteger(0);
      q.FieldByName(QStringLiteral("NOMECID")).SetAsString(nome);
      q.FieldByName(QStringLiteral("UF")).SetAsInteger(codUf);
      q.Post();
    } catch (...) {
      // The dataset belongs to the address service and outlives this dialog, so the pending row is
      // dropped before the error goes on.
      q.Cancel();
      throw;
    }
    t.Commit();
    CodCid = static_cast<int>(q.FieldByName(QStringLiteral("CODCID")).AsInteger());
  }
  accept();
}
