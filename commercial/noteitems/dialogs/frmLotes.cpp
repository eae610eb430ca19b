/*
 * Spreads one item's quantity over several lots typed or searched in a grid, and splits the stored
 * item when the sums agree. Executa loads the item and prepares the lot search, and has to run
 * before the dialog is shown. The rows live in the in-memory table memLotes, whose events keep
 * subTotal_ and the missing or surplus quantity current. btnOKClick checks the rows, writes the
 * split and the validity dates in one transaction, and then copies the new sequences back into the
 * rows.
 */
#include "commercial/noteitems/dialogs/frmLotes.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/frmPesq.h"
#include "base/sqltexto.h"
#include "pricing/dmProd.h"
#include "commercial/noteitems/dialogs/divideItem.h"
#include "base/componentes/editorComBotao.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

std::function<int(TfrmLotes&)> TfrmLotes::ExecutaModal = [](TfrmLotes& d) { return d.exec(); };
std::function<int(TfrmPesq&)> TfrmLotes::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };

TfrmLotes::TfrmLotes(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmLotes"));
  setWindowTitle(QStringLiteral("Desmembrar Item por Lote"));
  btnOK->setText(QStringLiteral("C&onfirmar"));
  btnHelp->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });

  memLotes = new db::MemoryTable(this);
  memLotes->setObjectName(QStringLiteral("memLotes"));
  // CONTROLE has to stay the first field, because the search button is attached to grid column 0.
  memLotes->FieldDefs = {{QStringLiteral("CONTROLE"), db::FieldType::String, 20, true},
                         {QStringLiteral("DATA"), db::FieldType::Date, 0, true},
                         {QStringLiteral("QTDE"), db::FieldType::Float, 0, true},
                         {QStringLiteral("CODLOCAL"), db::FieldType::Integer, 0, false},
                         {QStringLiteral("SEQUENCIA"), db::FieldType::Integer, 0, false}};
  memLotes->OnFieldsDefined = [this](db::DataSet& d) {
    d.FieldByName(QStringLiteral("CONTROLE")).DisplayLabel = QStringLiteral("Lote");
    d.FieldByName(QStringLiteral("CONTROLE")).DisplayWidth = 15;  // room for the search button
    d.FieldByName(QStringLiteral("DATA")).DisplayLabel = QStringLiteral("Data de Validade");
    d.FieldByName(QStringLiteral("QTDE")).DisplayLabel = QStringLiteral("Qtde");
    d.FieldByName(QStringLiteral("CODLOCAL")).Visible = false;
    d.FieldByName(QStringLiteral("SEQUENCIA")).Visible = false;
    Ignora("TfrmLotes", "a database without the control column keeps the designed width",
           [&] { dm_.AjustaTamanhoControle(d.FieldByName(QStringLiteral("CONTROLE"))); });
  };
  // The handler reads codLocal_ when a row is created, so new rows get the local last passed to
  // Executa; a lot picked in the search replaces it.
  memLotes->OnNewRecord = [this](db::DataSet& d) {
    d.FieldByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal_);
  };
  // A post may be an edit whose old quantity is no longer known, so the sum is rebuilt from all
  // rows. The posts made during confirmation change only SEQUENCIA and skip this.
  memLotes->AfterPost = [this](db::DataSet&) {
    if (!confirmando_) SomaQuantidades();
  };
  // The quantity is kept here because the row can no longer be read once it is deleted. With a
  // subtotal of 10, deleting a row of 4 leaves 6.
  memLotes->BeforeDelete = [this](db::DataSet& d) {
    qtdExcluida_ = num::Dec(d.FieldByName(QStringLiteral("QTDE")).AsFloat());
  };
  memLotes->AfterDelete = [this](db::DataSet&) {
    subTotal_ -= qtdExcluida_;
    MostraFalta();
  };

  auto* lay = new QVBoxLayout(pnlCentro);
  auto* topo = new QFormLayout;
  ediProduto = new QLineEdit(pnlCentro);
  ediProduto->setObjectName(QStringLiteral("ediProduto"));
  ediProduto->setReadOnly(true);
  ediProduto->setStyleSheet(QStringLiteral("background: palette(button);"));
  EdtTOT = new QLineEdit(pnlCentro);
  EdtTOT->setObjectName(QStringLiteral("EdtTOT"));
  EdtTOT->setReadOnly(true);
  topo->addRow(QStringLiteral("Produto:"), ediProduto);
  topo->addRow(QStringLiteral("Qtde:"), EdtTOT);
  lay->addLayout(topo);
  griLOTES = new TTovGrade(pnlCentro);
  griLOTES->setObjectName(QStringLiteral("griLOTES"));
  griLOTES->SetDataSet(memLotes);
  lay->addWidget(griLOTES, 1);
  auto* rodape = new QHBoxLayout;
  edtSUB_TOTAL = new QLineEdit(pnlCentro);
  edtSUB_TOTAL->setObjectName(QStringLiteral("edtSUB_TOTAL"));
  edtSUB_TOTAL->setReadOnly(true);
  edtFALTA = new QLineEdit(pnlCentro);
  edtFALTA->setObjectName(QStringLiteral("edtFALTA"));
  edtFALTA->setReadOnly(true);
  lblTOT = new QLabel(QStringLiteral("Falta:"), pnlCentro);
  lblTOT->setObjectName(QStringLiteral("lblTOT"));
  rodape->addWidget(new QLabel(QStringLiteral("Sub-Total:"), pnlCentro));
  rodape->addWidget(edtSUB_TOTAL);
  rodape->addWidget(lblTOT);
  rodape->addWidget(edtFALTA);
  lay->addLayout(rodape);
  // The lot column (the first) is typed or searched.
  griLOTES->setItemDelegateForColumn(0, new TDelegadoBotao(griLOTES, [this] { pesLoteCustomDlg(); }));

  // The lot search. The marked pieces are switched on by putting their
  // conditions in place of the markers: companies summed into the same
  // company, and locals whose stock is valued on its own left out.
  quePesqLotes = new db::Query(this, &dm_.dba);
  quePesqLotes->setObjectName(QStringLiteral("quePesqLotes"));
  // Zero in :CODEMP or :CODLOCAL switches that filter off, and 'S' in :TUDO lets rows without
  // stock through. The SOMA marker stands inside the parentheses so that its OR widens only the
  // company condition; outside them it would bypass the product, stock and local filters. Markers
  // left in place are plain SQL comments.
  quePesqLotes->SQL = {
      QStringLiteral("SELECT E.CONTROLE, E.DTVAL, E.CODLOCAL"),
      QStringLiteral("FROM TGFEST E"),
      QStringLiteral("WHERE E.CODPROD = :CODPROD"),
      QStringLiteral("AND (:CODEMP = 0 OR E.CODEMP = :CODEMP"),
      QStringLiteral("/* SOMA */"),
      QStringLiteral(")"),
      QStringLiteral("AND (CAST(:TUDO AS VARCHAR(1)) = 'S' OR E.ESTOQUE > 0)"),
      QStringLiteral("AND (:CODLOCAL = 0 OR E.CODLOCAL = :CODLOCAL)"),
      QStringLiteral("/* FATLOCFIFO */"),
      QStringLiteral("ORDER BY E.CONTROLE, E.CODLOCAL")};
  quePesqLotes->OnFieldsDefined = [](db::DataSet& d) {
    d.FieldByName(QStringLiteral("CONTROLE")).DisplayLabel = QStringLiteral("Lote");
    db::Field& validade = d.FieldByName(QStringLiteral("DTVAL"));
    validade.DisplayLabel = QStringLiteral("Dt.Validade");
    validade.DisplayFormat = QStringLiteral("dd/mm/yyyy");
    d.FieldByName(QStringLiteral("CODLOCAL")).DisplayLabel = QStringLiteral("Cód.Local");
  };
  fatLocFifo_ = dm_.ParamInteiro(QStringLiteral("FATLOCFIFO"));
  if (fatLocFifo_ != 0)
    TrocaTextoLista(QStringLiteral("/* FATLOCFIFO */"), quePesqLotes->SQL,
                    QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGFLOC L WHERE L.CODLOCAL = E.CODLOCAL"
                                   " AND L.VALESTINDEP = 'S')"));
  // The saved text already has the FATLOCFIFO choice, which holds for the dialog's lifetime, but
  // still carries the SOMA marker, which is decided per product.
  sqlPesqLotes_ = quePesqLotes->SQL;

  memLotes->Open();
  resize(520, 360);
}

// The search is only prepared here; pesLoteCustomDlg opens it on first use. The item fields are
// set before SomaQuantidades runs, since the difference shown is worked out from qtd_.
void TfrmLotes::Executa(int codEmp, int codLocal, qint64 nuNota, qint64 sequencia, int codProd, Decimal qtd) {
  codEmp_ = codEmp;
  codLocal_ = codLocal;
  nuNota_ = nuNota;
  sequencia_ = sequencia;
  codProd_ = codProd;
  qtd_ = qtd;
  ediProduto->setText(dm_.dba
                          .SelectValue(QStringLiteral("SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                       {{QStringLiteral("CODPROD"), conv::Int(codProd)}})
                          .toString()
                          .trimmed());
  EdtTOT->setText(qtd.TextoRegional(2));
  // The lot search for this item.
  quePesqLotes->Close();
  // The stock valuation of the product's group decides the companies and
  // whether lots without stock are offered.
  const QString valEst = TdmProd(dm_).ValEst(codProd);
  // Starting from the saved text keeps the company condition of an earlier product out of this
  // one. "S" adds the companies with the same EMPSOMA, "G" passes company 0 and so takes them all,
  // and "N" also offers rows without stock. Any other value keeps to the given company and to rows
  // with stock.
  QStringList sql = sqlPesqLotes_;
  if (valEst == QLatin1String("S"))
    TrocaTextoLista(QStringLiteral("/* SOMA */"), sql,
                    QStringLiteral("OR EXISTS (SELECT 1 FROM TGFEMP M1, TGFEMP M2 WHERE M1.CODEMP = :CODEMP"
                                   " AND M2.CODEMP = E.CODEMP AND M2.CODEMP <> M1.CODEMP AND M2.EMPSOMA = M1.EMPSOMA)"));
  quePesqLotes->SQL = sql;
  quePesqLotes->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  // An item at the FATLOCFIFO local searches every local: with the parameter at 900, local 900 is
  // passed as 0, while local 10 is passed as 10.
  quePesqLotes->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal == fatLocFifo_ ? 0 : codLocal);
  quePesqLotes->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(valEst == QLatin1String("G") ? 0 : codEmp);
  quePesqLotes->ParamByName(QStringLiteral("TUDO"))
      .SetAsString(valEst == QLatin1String("N") ? QStringLiteral("S") : QStringLiteral("N"));
  SomaQuantidades();
}

void TfrmLotes::pesLoteCustomDlg() {
  // The result stays open between clicks until Executa closes it.
  if (!quePesqLotes->Active()) quePesqLotes->Open();
  TfrmPesq pesq(this);
  pesq.SetaDataSet(quePesqLotes);
  // Cancelling, or a search without rows, leaves the lot grid as it was.
  if (MostraPesquisa(pesq) != ui::mrOk || quePesqLotes->IsEmpty()) return;
  // A field can be assigned only while its row is being edited or inserted. An empty table has no
  // row to edit, so one is appended; a row already in edit keeps its state and what was typed in
  // it. The row is not posted here, so the subtotal changes only when it is.
  if (memLotes->State() == db::DataSetState::Browse) {
    if (memLotes->IsEmpty()) memLotes->Append();
    else memLotes->Edit();
  }
  memLotes->FieldByName(QStringLiteral("CONTROLE")).SetAsString(quePesqLotes->FieldByName(QStringLiteral("CONTROLE")).AsString());
  const QVariant validade = quePesqLotes->FieldByName(QStringLiteral("DTVAL")).Value();
  // A stock row without a validity leaves the date already in the lot row untouched.
  if (!validade.isNull() && validade.toDate().isValid())
    memLotes->FieldByName(QStringLiteral("DATA")).SetValue(validade.toDate());
  memLotes->FieldByName(QStringLiteral("CODLOCAL")).SetAsInteger(quePesqLotes->FieldByName(QStringLiteral("CODLOCAL")).AsInteger());
}

// Starts again from zero, so it can be called any number of times. Rows are read by index, since
// walking them with First and Next would move the user's current row.
void TfrmLotes::SomaQuantidades() {
  subTotal_ = Decimal();
  for (int r = 0; r < memLotes->ModelRowCount(); ++r)
    subTotal_ += num::Dec(memLotes->ValueAt(r, memLotes->FieldByName(QStringLiteral("QTDE")).Index()).toDouble());
  MostraFalta();
}

// The sign of the difference picks the label and the amount is shown without it. For an item of
// 10, a subtotal of 7 shows "Falta:" with 3 and a subtotal of 12 shows "Sobra:" with 2; an exact
// match shows "Falta:" with zero.
void TfrmLotes::MostraFalta() {
  edtSUB_TOTAL->setText(subTotal_.TextoRegional(2));
  const Decimal falta = qtd_ - subTotal_;
  lblTOT->setText(falta >= Decimal() ? QStringLiteral("Falta:") : QStringLiteral("Sobra:"));
  edtFALTA->setText(falta.Abs().TextoRegional(2));
}

// Tries the update first and inserts only when it touched no row. The update does not look at
// CODPARC, so all rows of that lot at the local get the date; an inserted row has CODPARC 0 and
// zero stock and reservation. It runs inside the transaction of btnOKClick.
void TfrmLotes::GravaValidadeLote(int local, const QString& lote, const QVariant& data) {
  const conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(codEmp_)},
                      {QStringLiteral("CODPROD"), conv::Int(codProd_)},
                      {QStringLiteral("CODLOCAL"), conv::Int(local)},
                      {QStringLiteral("CONTROLE"), conv::Txt(lote)},
                      {QStringLiteral("DTVAL"), conv::Dia(data.toDate())}};
  if (dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFEST SET DTVAL = :DTVAL WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD"
                                     " AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE"),
                      b) == 0)
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO,"
                                   " DTVAL) VALUES (:CODEMP, :CODPROD, :CODLOCAL, :CONTROLE, 0, 0, 0, :DTVAL)"),
                    b);
}

void TfrmLotes::btnOKClick() {
  // Ends a pending edit first, so that the row being typed takes part in the checks below.
  memLotes->CheckBrowseMode();
  // 1. and 2.
  if (memLotes->RecordCount() == 1)
    throw Exception(
        QStringLiteral("Esta tela não está preparada para apenas um lote. Apenas um, voce deve usar a central."));
  SomaQuantidades();
  // For an item of 10, lots of 6 and 4 pass, while 6 and 3 are refused before anything is written.
  // An empty list sums to zero and is refused here too, unless the item's quantity is zero.
  if (subTotal_ != qtd_) throw Exception(kQtdDiferenteDaNota);
  // The lots in table order.
  QList<TParteItem> partes;
  // The dates travel beside the parts under the same index, so both lists must be filled together,
  // and DivideItem has to return the parts in the order it received them.
  QList<QVariant> datas;
  for (memLotes->First(); !memLotes->Eof(); memLotes->Next()) {
    TParteItem p;
    p.controle = memLotes->FieldByName(QStringLiteral("CONTROLE")).AsString();
    p.codLocal = static_cast<int>(memLotes->FieldByName(QStringLiteral("CODLOCAL")).AsInteger());
    p.qtd = num::Dec(memLotes->FieldByName(QStringLiteral("QTDE")).AsFloat());
    partes << p;
    datas << memLotes->FieldByName(QStringLiteral("DATA")).Value();
  }
  // Silences the re-summing in AfterPost. The guard resets the flag on every way out, including an
  // exception, so that totals follow the user's edits again after a failed split.
  confirmando_ = true;
  struct Fim {
    bool& b;
    ~Fim() { b = false; }
  } fim{confirmando_};
  db::Connection& c = dm_.dba;
  const db::TransactionTicket t = c.Begin();
  try {
    // The returned parts replace the ones sent, because they carry the sequence numbers needed
    // below.
    partes = DivideItem(c, nuNota_, sequencia_, partes);
    for (int i = 0; i < partes.size(); ++i) GravaValidadeLote(partes[i].codLocal, partes[i].controle, datas[i]);
    c.Commit(t);
  } catch (...) {
    // Undoes the split together with the dates written so far. The rethrow skips accept(), so the
    // dialog does not close as confirmed.
    c.Rollback(t);
    throw;
  }
  // Runs only after the commit, so a failed split leaves no sequences in the rows. The walk
  // follows the same order as the one that filled the parts, which is what makes partes[i] belong
  // to the current row.
  int i = 0;
  for (memLotes->First(); !memLotes->Eof(); memLotes->Next(), ++i) {
    memLotes->Edit();
    memLotes->FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(partes[i].sequencia);
    memLotes->Post();
  }
  accept();
}
