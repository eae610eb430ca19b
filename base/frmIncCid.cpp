#include "base/frmIncCid.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/tsi/Enderecos.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

bool Vazio(const QVariant& v) { return !v.isValid() || v.isNull(); }

}  // namespace

TfrmIncCid::TfrmIncCid(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmIncCid"));
  setWindowTitle(QStringLiteral("Inclusão de Cidades"));

  ediNomeCid = new QLineEdit(pnlCentro);
  ediNomeCid->setObjectName(QStringLiteral("ediNomeCid"));
  ediNomeCid->setMaxLength(40);
  cbxUF = new QComboBox(pnlCentro);
  cbxUF->setObjectName(QStringLiteral("cbxUF"));
  cbxUF->setEditable(true);
  cbxUF->setInsertPolicy(QComboBox::NoInsert);
  auto* form = new QFormLayout(pnlCentro);
  form->addRow(QStringLiteral("Cidade"), ediNomeCid);
  form->addRow(QStringLiteral("Estado"), cbxUF);

  // The states of the database, by their letters.
  db::Query estados(nullptr, &DmTSI().dba);
  estados.setObjectName(QStringLiteral("queUFs"));
  estados.SQL << QStringLiteral("SELECT UF, CODUF") << QStringLiteral("FROM TSIUFS") << QStringLiteral("ORDER BY UF");
  estados.Open();
  for (; !estados.Eof(); estados.Next())
    cbxUF->addItem(estados.FieldByName(QStringLiteral("UF")).AsString().trimmed(),
                   estados.FieldByName(QStringLiteral("CODUF")).AsInteger());
  estados.Close();
  cbxUF->setCurrentIndex(-1);

  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  FormCreate();
}

int TfrmIncCid::IncluiCidade(const QString& nome, const QString& uf, QWidget* parent) {
  TfrmIncCid dlg(parent);
  dlg.Preenche(nome, uf);
  return dlg.exec() == ui::mrOk ? dlg.CodCid : 0;
}

void TfrmIncCid::Preenche(const QString& nome, const QString& uf) {
  ediNomeCid->setText(nome);
  cbxUF->setCurrentIndex(cbxUF->findText(uf.trimmed(), Qt::MatchFixedString));
  cbxUF->setEditText(uf);
}

void TfrmIncCid::btnOKClick() {
  const QString uf = cbxUF->currentText().trimmed().toUpper();
  if (uf.isEmpty() || cbxUF->findText(uf, Qt::MatchFixedString) < 0) {
    ui::ShowMessage(QStringLiteral("Escolha um estado Válido !"));
    cbxUF->setFocus();
    return;
  }
  TDmTSI& dm = DmTSI();
  const QVariant codUf = dm.dba.SelectValue(QStringLiteral("SELECT MIN(CODUF) FROM TSIUFS WHERE UF = :UF"),
                                            {{QStringLiteral("UF"), {uf, db::FieldType::String}}});
  if (Vazio(codUf)) {
    ui::ShowMessage(QStringLiteral("Estado não existe no BD."));
    cbxUF->setFocus();
    return;
  }
  const QString nome = ediNomeCid->text().trimmed();
  const QVariant existente = dm.dba.SelectValue(
      QStringLiteral("SELECT MIN(CODCID) FROM TSICID WHERE NOMECID = :NOMECID AND UF = :UF"),
      {{QStringLiteral("NOMECID"), {nome, db::FieldType::String}},
       {QStringLiteral("UF"), {codUf, db::FieldType::Integer}}});
  if (!Vazio(existente)) {
    CodCid = existente.toInt();
  } else {
    // A new city: the register's rules number, stamp and commit it.
    db::Query& q = dm.Enderecos().CidadeEditavel();
    q.Open();
    q.Append();
    const bool transacaoPropria = !dm.dba.InTransaction();
    try {
      q.FieldByName(QStringLiteral("CODCID")).SetAsInteger(0);
      q.FieldByName(QStringLiteral("NOMECID")).SetAsString(nome);
      q.FieldByName(QStringLiteral("UF")).SetAsInteger(codUf.toLongLong());
      q.Post();
    } catch (...) {
      q.Cancel();
      if (transacaoPropria) dm.Rollback();
      throw;
    }
    CodCid = static_cast<int>(q.FieldByName(QStringLiteral("CODCID")).AsInteger());
  }
  accept();
}
