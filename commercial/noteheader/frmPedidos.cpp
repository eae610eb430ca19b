/*
 * Builds a modal dialog that shows the TGFVAR links of one note item in both directions and edits
 * its origins. The constructor sets up three queries, the update statements and the widgets.
 * Prepara then binds them to an item and opens them, and the Configura methods set up the columns
 * as the fields are defined. Origin edits stay in the cache of queOrigem, checked row by row in
 * queOrigemBeforePost, until btnOKClick calls Grava. Prepara must run before the other actions,
 * because they rely on the item, the partner and the edit mode it stores.
 */
#include "commercial/noteheader/frmPedidos.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/frmPesq.h"
#include "base/listas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmPedidos {

// Does nothing when the dataset lacks the field, so one list of labels can serve queries with
// different columns. Read-only is only ever added here: a field that is already read-only stays so
// when somenteLeitura is false.
void Rotulo(db::DataSet& d, const char* campo, const QString& rotulo, bool somenteLeitura = false) {
  if (db::Field* f = d.FindField(QLatin1String(campo))) {
    f->DisplayLabel = rotulo;
    f->ReadOnly = f->ReadOnly || somenteLeitura;
  }
}

// A hidden field stays in the dataset and can still be read, set and bound to the update
// statements.
void Oculta(db::DataSet& d, const char* campo) {
  if (db::Field* f = d.FindField(QLatin1String(campo))) f->Visible = false;
}

// The width is in characters, and an absent field is skipped. The destination query has no
// PENDENTE, for instance, yet Larguras asks for it.
void Largura(db::DataSet& d, const char* campo, int caracteres) {
  if (db::Field* f = d.FindField(QLatin1String(campo))) f->DisplayWidth = caracteres;
}

// The texts shown for the movement type and status want wider columns.
void Larguras(db::DataSet& d) {
  Largura(d, "TIPMOV", 16);
  Largura(d, "STATUSNOTA", 11);
  Largura(d, "PENDENTE", 9);
  Largura(d, "DTNEG", 11);
  Largura(d, "NUMNOTA", 13);
}

// Replaces the displayed text alone; the stored letter stays as it is. "L" shows as "Confirmada",
// and anything else, an empty status included, shows as "Pendente".
void TextoStatus(db::DataSet& d) {
  if (db::Field* f = d.FindField(QStringLiteral("STATUSNOTA")))
    f->OnGetText = [](const db::Field& c, QString& texto, bool) {
      texto = c.AsString().trimmed() == QLatin1String("L") ? QStringLiteral("Confirmada") : QStringLiteral("Pendente");
    };
}

void TextoMovimento(db::DataSet& d) {
  if (db::Field* f = d.FindField(QStringLiteral("TIPMOV")))
    f->OnGetText = [](const db::Field& c, QString& texto, bool) { texto = TextoTipMov(c); };
}

}  // namespace frmPedidos
}  // namespace

std::function<int(QDialog&)> TfrmPedidos::ExecutaModal = [](QDialog& d) { return d.exec(); };

// Trims and upper-cases the letter before the lookup, so " v" finds "V" and gives "P", and "E"
// gives "C". A letter outside the table gives "*", which Prepara passes on as a movement type.
QString TfrmPedidos::TipoOrigem(const QString& tipMov) {
  static const QHash<QString, QString> origens{{"V", "P"}, {"C", "O"}, {"Q", "J"},
                                               {"D", "V"}, {"E", "C"}, {"L", "Q"}};
  return origens.value(tipMov.trimmed().toUpper(), QStringLiteral("*"));
}

// Only builds queries and widgets; the grids stay closed until Prepara supplies an item. The
// queries and updOrigem are children of the dialog and are freed with it.
TfrmPedidos::TfrmPedidos(TDmTSI& dm, bool memorandoExportacao, QWidget* parent)
    : TfTovOkCan(parent), dm_(dm), memorando_(memorandoExportacao) {
  setObjectName(QStringLiteral("frmPedidos"));
  setWindowTitle(QStringLiteral("Relação Produto/Pedido"));
  btnHelp->hide();

  queDestino = new db::Query(this, &dm.dba);
  queDestino->setObjectName(QStringLiteral("queDestino"));
  // The item is bound on the origin side of the link (NUNOTAORIG, SEQUENCIAORIG), so the rows are
  // the notes that point back to it. Links of a note to itself are left out. TGFTOP keeps several
  // versions of a code, and joining DHALTER to DHTIPOPER picks the one recorded in the note.
  queDestino->SQL = QStringList{
      QStringLiteral("SELECT VAR.NUNOTA, VAR.SEQUENCIA, VAR.QTDATENDIDA, CAB.NUMNOTA, CAB.TIPMOV, CAB.DTNEG,"),
      QStringLiteral("  CAB.STATUSNOTA, TPO.DESCROPER"),
      QStringLiteral("FROM TGFVAR VAR"),
      QStringLiteral("INNER JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTA"),
      QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
      QStringLiteral("WHERE VAR.NUNOTAORIG = :NUNOTA"),
      QStringLiteral("AND VAR.SEQUENCIAORIG = :SEQUENCIA"),
      QStringLiteral("AND VAR.NUNOTA <> VAR.NUNOTAORIG"),
      QStringLiteral("ORDER BY CAB.DTNEG, CAB.NUMNOTA")};
  // Runs when the fields are defined, so labels and widths are set again after a reopening that
  // rebuilds the fields.
  queDestino->OnFieldsDefined = [this](db::DataSet& d) { ConfiguraDestino(d); };

  queOrigem = new TTovQuery(this, &dm.dba);
  queOrigem->setObjectName(QStringLiteral("queOrigem"));
  // The mirror of queDestino: here the item is on the served side. The left joins keep a link in
  // the grid even when its origin item or note is not found. VAR.* brings in the key columns that
  // updOrigem binds.
  queOrigem->SQL = QStringList{
      QStringLiteral("SELECT  VAR.*, ITE.PENDENTE, CAB.NUMNOTA, CAB.TIPMOV, CAB.DTNEG, TPO.DESCROPER"),
      QStringLiteral("FROM TGFVAR VAR"),
      QStringLiteral("LEFT JOIN TGFITE ITE ON ITE.NUNOTA = VAR.NUNOTAORIG AND ITE.SEQUENCIA = VAR.SEQUENCIAORIG"),
      QStringLiteral("LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTAORIG"),
      QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
      QStringLiteral("WHERE VAR.NUNOTA = :NUNOTA"),
      QStringLiteral("AND VAR.SEQUENCIA = :SEQUENCIA"),
      QStringLiteral("AND VAR.NUNOTA <> VAR.NUNOTAORIG"),
      QStringLiteral("ORDER BY VAR.NUNOTAORIG, VAR.SEQUENCIAORIG")};
  queOrigem->ControlType = QStringList{QStringLiteral("PENDENTE;CheckBox;S;N")};
  queOrigem->OnFieldsDefined = [this](db::DataSet& d) { ConfiguraOrigem(d); };
  queOrigem->OnNewRecord = [this](db::DataSet& d) { queOrigemNewRecord(d); };
  queOrigem->BeforePost = [this](db::DataSet& d) { queOrigemBeforePost(d); };

  // The memo number goes in the statements only with the export-memo option.
  const QString memoCol = memorando_ ? QStringLiteral(", NROMEMORANDO") : QString();
  // The three memo fragments go together: column, value and assignment. Changing one without the
  // others would leave the INSERT with unequal lists, or a memo number that is saved on insert but
  // not on update.
  const QString memoVal = memorando_ ? QStringLiteral(", :NROMEMORANDO") : QString();
  const QString memoSet = memorando_ ? QStringLiteral(", NROMEMORANDO = :NROMEMORANDO") : QString();
  // The row is found by its key as it was before the edit. Choosing another origin changes
  // NUNOTAORIG and SEQUENCIAORIG themselves, so a search by the new values would miss the stored
  // row.
  const QString chaveAntiga = QStringLiteral(
      "WHERE NUNOTA = :OLD_NUNOTA AND SEQUENCIA = :OLD_SEQUENCIA AND NUNOTAORIG = :OLD_NUNOTAORIG "
      "AND SEQUENCIAORIG = :OLD_SEQUENCIAORIG");
  updOrigem = new db::UpdateSQL(this);
  updOrigem->setObjectName(QStringLiteral("updOrigem"));
  // PENDENTE is missing here on purpose: it belongs to TGFITE, not to the link, and Grava writes
  // it with a statement of its own.
  updOrigem->ModifySQL = QStringList{
      QStringLiteral("UPDATE TGFVAR SET NUNOTAORIG = :NUNOTAORIG, SEQUENCIAORIG = :SEQUENCIAORIG, "
                     "QTDATENDIDA = :QTDATENDIDA") + memoSet,
      chaveAntiga};
  // NUNOTA, SEQUENCIA and STATUSNOTA are not typed in the grid; queOrigemNewRecord fills them. New
  // links start with CUSATEND and ORDEMPROD at 0.
  updOrigem->InsertSQL = QStringList{
      QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND, "
                     "ORDEMPROD, STATUSNOTA") + memoCol + QStringLiteral(")"),
      QStringLiteral("VALUES (:NUNOTA, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, :QTDATENDIDA, 0, 0, :STATUSNOTA") +
          memoVal + QStringLiteral(")")};
  updOrigem->DeleteSQL = QStringList{QStringLiteral("DELETE FROM TGFVAR"), chaveAntiga};

  quePedido = new db::Query(this, &dm.dba);
  quePedido->setObjectName(QStringLiteral("quePedido"));
  // QTDPENDENTE counts a null delivered quantity as 0, so 10 negotiated with 4 delivered gives 6,
  // and with null gives 10. When the kind searched is P, O or J, items with a blank control are
  // also accepted for an item that has one. TIPMOVEXP lets one more kind in, pending or not, and
  // CODPARC 0 turns the partner filter off.
  quePedido->SQL = QStringList{
      QStringLiteral("SELECT CAB.NUMNOTA, CAB.SERIENOTA, CAB.DTNEG, CAB.CODPARC,"),
      QStringLiteral("  ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0) AS QTDPENDENTE, ITE.QTDNEG, ITE.QTDENTREGUE,"),
      QStringLiteral("  ITE.PENDENTE, ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODLOCALORIG, ITE.CONTROLE"),
      QStringLiteral("FROM TGFITE ITE"),
      QStringLiteral("INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
      QStringLiteral("WHERE ITE.CODPROD = :CODPROD"),
      QStringLiteral("AND ITE.CODLOCALORIG = :CODLOCAL"),
      QStringLiteral("AND (ITE.CONTROLE = :CONTROLE OR (:TIPMOV IN ('P','O','J') AND ITE.CONTROLE = ' '))"),
      QStringLiteral("AND (ITE.PENDENTE = 'S' OR CAB.TIPMOV = :TIPMOVEXP)"),
      QStringLiteral("AND (CAB.TIPMOV = :TIPMOV OR CAB.TIPMOV = :TIPMOVEXP)"),
      QStringLiteral("AND (:CODPARC = 0 OR CAB.CODPARC = :CODPARC)"),
      QStringLiteral("ORDER BY CAB.DTNEG, CAB.NUMNOTA")};
  quePedido->OnFieldsDefined = [](db::DataSet& d) { frmPedidos::Rotulo(d, "NUMNOTA", QStringLiteral("Nro Pedido")); };

  // The operation type description may be wider in this database than the
  // grids' default.
  {
    // Only the declared size of the column matters, not the value of a row. Until it has been read
    // tamDescrOper_ is 0, and the Configura methods then leave the field size alone.
    db::Query q(nullptr, &dm.dba);
    q.SQL = QStringList{QStringLiteral("SELECT DESCROPER FROM TGFTOP"), QStringLiteral("WHERE CODTIPOPER = 0")};
    Ignora("TfrmPedidos", "the description keeps its default width", [&q, this] {
      q.Open();
      tamDescrOper_ = q.FieldByName(QStringLiteral("DESCROPER")).Size();
      q.Close();
    });
  }

  labDestino = new QLabel(QStringLiteral("Destino:"), pnlCentro);
  griDestino = new TTovGrade(pnlCentro);
  griDestino->setObjectName(QStringLiteral("griDestino"));
  griDestino->SetDataSet(queDestino);
  griDestino->setEditTriggers(QAbstractItemView::NoEditTriggers);
  labOrigem = new QLabel(QStringLiteral("Origem:"), pnlCentro);
  griOrigem = new TTovGrade(pnlCentro);
  griOrigem->setObjectName(QStringLiteral("griOrigem"));
  griOrigem->SetDataSet(queOrigem);
  chkParceiro = new QCheckBox(QStringLiteral("Somente pedidos do parceiro para help"), pnlCentro);
  chkParceiro->setObjectName(QStringLiteral("chkParceiro"));
  // The clicked signal comes from the person's click, not from setChecked. Prepara does not touch
  // the box, so a tick carries over to the next item.
  connect(chkParceiro, &QCheckBox::clicked, this, [this] { Protegido([this] { chkParceiroClick(); }); });
  // A double click on the origin or order number column opens the search.
  connect(griOrigem, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    // The column is resolved to its field, so the test holds wherever the column stands in the
    // grid.
    const db::Field* f = griOrigem->CampoDaColuna(i.column());
    if (f && editavel_ && (f->FieldName() == QLatin1String("NUNOTAORIG") || f->FieldName() == QLatin1String("NUMNOTA")))
      Protegido([this] { EscolheOrigem(); });
  });

  auto* coluna = new QVBoxLayout(pnlCentro);
  coluna->setContentsMargins(4, 4, 4, 4);
  coluna->addWidget(labDestino);
  coluna->addWidget(griDestino, 1);
  coluna->addWidget(labOrigem);
  // The stretch factors 1 and 2 give the editable origin grid twice the share of the spare height.
  coluna->addWidget(griOrigem, 2);
  coluna->addWidget(chkParceiro);

  popMenu = new QMenu(this);
  popMenu->setObjectName(QStringLiteral("popMenu"));
  popMenu->addAction(QStringLiteral("TfrmPedidos"));
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popMenu->popup(mapToGlobal(p)); });

  // Protegido wraps the handler, which can throw from the post checks or from the database; accept
  // is then not reached and the dialog stays open.
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(760, 420);
  FormCreate();
}

TfrmPedidos::~TfrmPedidos() = default;

// Relabels the columns from the point of view of the note served: NUNOTA and SEQUENCIA here are
// those of the other note, not of the item being shown.
void TfrmPedidos::ConfiguraDestino(db::DataSet& d) {
  frmPedidos::Rotulo(d, "NUNOTA", QStringLiteral("Nro Único"));
  frmPedidos::Rotulo(d, "SEQUENCIA", QStringLiteral("Seq.Produto"));
  frmPedidos::Rotulo(d, "NUMNOTA", QStringLiteral("Nro Ped./Nota"));
  frmPedidos::Rotulo(d, "QTDATENDIDA", QStringLiteral("Qtde"));
  frmPedidos::Rotulo(d, "TIPMOV", QStringLiteral("Tip.Movto"));
  frmPedidos::Rotulo(d, "DTNEG", QStringLiteral("Negociação"));
  frmPedidos::Rotulo(d, "STATUSNOTA", QStringLiteral("Status"));
  frmPedidos::Rotulo(d, "DESCROPER", QStringLiteral("Tipo Operação"));
  frmPedidos::TextoMovimento(d);
  frmPedidos::TextoStatus(d);
  frmPedidos::Larguras(d);
  // Sizes up to 20 change nothing, and neither does the 0 left when the size was not read.
  if (tamDescrOper_ > 20)
    if (db::Field* f = d.FindField(QStringLiteral("DESCROPER"))) f->SetSize(tamDescrOper_);
}

// Reads editavel_ and memorando_, so Prepara has to store the edit mode before it opens queOrigem.
void TfrmPedidos::ConfiguraOrigem(db::DataSet& d) {
  frmPedidos::Rotulo(d, "NUNOTAORIG", QStringLiteral("Nro Único"));
  frmPedidos::Rotulo(d, "SEQUENCIAORIG", QStringLiteral("Seq.Produto"));
  frmPedidos::Rotulo(d, "NUMNOTA", QStringLiteral("Nro Ped./Nota"));
  frmPedidos::Rotulo(d, "QTDATENDIDA", QStringLiteral("Qtde"));
  frmPedidos::Rotulo(d, "PENDENTE", QStringLiteral("Pendente"));
  // TIPMOV, DTNEG and DESCROPER come from joined tables that updOrigem does not write, so they are
  // display columns. NUMNOTA is joined too but is not locked here, since AplicaCandidato sets it.
  frmPedidos::Rotulo(d, "TIPMOV", QStringLiteral("Tip.Movto"), true);
  frmPedidos::Rotulo(d, "DTNEG", QStringLiteral("Negociação"), true);
  frmPedidos::Rotulo(d, "NROMEMORANDO", QStringLiteral("Nro Memorando Exportação"));
  frmPedidos::Rotulo(d, "DESCROPER", QStringLiteral("Tipo Operação"), true);
  // These columns are hidden rather than dropped from the query because the INSERT and the key of
  // the UPDATE need NUNOTA and SEQUENCIA, and the INSERT needs STATUSNOTA.
  for (const char* campo : {"NUNOTA", "SEQUENCIA", "STATUSNOTA", "CUSATEND", "ORDEMPROD"}) frmPedidos::Oculta(d, campo);
  if (!memorando_) frmPedidos::Oculta(d, "NROMEMORANDO");
  frmPedidos::TextoMovimento(d);
  frmPedidos::TextoStatus(d);
  frmPedidos::Larguras(d);
  if (tamDescrOper_ > 20)
    if (db::Field* f = d.FindField(QStringLiteral("DESCROPER"))) f->SetSize(tamDescrOper_);
  // In a read-only visit the lock covers the whole row, PENDENTE included, on top of the grid
  // having no edit triggers.
  if (!editavel_)
    for (int i = 0; i < d.FieldCount(); ++i) d.Fields(i).ReadOnly = true;
  // The columns in the grid's order.
  int posicao = 0;
  // The position advances only for a field that exists, so a missing NROMEMORANDO leaves no gap
  // and DESCROPER takes its place.
  for (const char* campo : {"NUNOTAORIG", "SEQUENCIAORIG", "NUMNOTA", "QTDATENDIDA", "PENDENTE", "TIPMOV", "DTNEG",
                            "NROMEMORANDO", "DESCROPER"})
    if (db::Field* f = d.FindField(QLatin1String(campo))) queOrigem->SetPosicaoCampo(*f, posicao++);
}

// The answer is kept per note, so moving between items of the same note runs no new query. The
// start value -1 makes the first call read the database.
void TfrmPedidos::LePermissaoNegativa(qint64 nuNota) {
  if (nuNota == notaPermissao_) return;
  permiteNegativa_ =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT TPO.LIGORIGORIG FROM TGFCAB CAB INNER JOIN TGFTOP TPO ON "
                                      "TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER "
                                      "WHERE CAB.NUNOTA = :NUNOTA"),
                       {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
          .toString()
          .trimmed() == QLatin1String("S");
  // Stored after the query, so a failed read does not mark the note as known and the next call
  // tries again.
  notaPermissao_ = nuNota;
}

// Can be called again for another item on the same dialog: each query is closed, bound anew and
// reopened. The stored fields come first because the field setup and the new-record handler read
// them.
void TfrmPedidos::Prepara(qint64 nuNota, int sequencia, bool editavel, const QString& tipMov,
                          const QString& statusNota, const QString& descricao, const QString& controle, int codLocal,
                          int codProd, int codParc) {
  nuNota_ = nuNota;
  sequencia_ = sequencia;
  statusNota_ = statusNota;
  editavel_ = editavel;
  setWindowTitle(QStringLiteral("Ligações para o produto: ") + descricao + QLatin1Char('-') + controle);
  LePermissaoNegativa(nuNota);

  queDestino->Close();
  queDestino->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queDestino->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  queDestino->Open();

  // Changes left by a cancelled visit are dropped.
  if (queOrigem->CachedUpdates()) queOrigem->CancelUpdates();
  // The caching mode and the update object are changed while the dataset is closed. A read-only
  // visit gets neither, so it has no cache to write.
  queOrigem->Close();
  queOrigem->SetCachedUpdates(editavel);
  queOrigem->UpdateObject = editavel ? updOrigem : nullptr;
  queOrigem->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queOrigem->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  queOrigem->Open();
  griOrigem->setEditTriggers(editavel ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                            QAbstractItemView::AnyKeyPressed
                                      : QAbstractItemView::NoEditTriggers);
  QPalette paleta = griOrigem->palette();
  // In read-only mode the grid takes the button colour as background, to show that it cannot be
  // edited.
  paleta.setColor(QPalette::Base, palette().color(editavel ? QPalette::Base : QPalette::Button));
  griOrigem->setPalette(paleta);

  quePedido->Close();
  quePedido->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  quePedido->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
  // An empty or all-blank control becomes a single space, the form in which the candidate query
  // compares a blank control. A control with content is passed on untrimmed.
  quePedido->ParamByName(QStringLiteral("CONTROLE"))
      .SetAsString(controle.trimmed().isEmpty() ? QStringLiteral(" ") : controle);
  quePedido->ParamByName(QStringLiteral("TIPMOV")).SetAsString(TipoOrigem(tipMov));
  // With the memo option "C" lets purchases through whatever their pending flag. Without it "*"
  // stands for no kind, so the pending test decides alone.
  quePedido->ParamByName(QStringLiteral("TIPMOVEXP")).SetAsString(memorando_ ? QStringLiteral("C") : QStringLiteral("*"));
  // Must be set before AbrePedidos, which turns it into the CODPARC parameter.
  codParc_ = codParc;
  AbrePedidos();
}

int TfrmPedidos::LigacoesItem(qint64 nuNota, int sequencia, bool editavel, const QString& tipMov,
                              const QString& statusNota, const QString& descricao, const QString& controle,
                              int codLocal, int codProd, int codParc) {
  Prepara(nuNota, sequencia, editavel, tipMov, statusNota, descricao, controle, codLocal, codProd, codParc);
  return ExecutaModal(*this);
}

// Only the partner parameter is renewed; product, location, control and kinds keep the values
// Prepara bound. A partner code of 0 lists all partners even with the box ticked, because the
// query takes 0 as no filter.
void TfrmPedidos::AbrePedidos() {
  quePedido->Close();
  quePedido->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(chkParceiro->isChecked() ? codParc_ : 0);
  quePedido->Open();
}

void TfrmPedidos::chkParceiroClick() { AbrePedidos(); }

// Ties a new row to the item on show. The columns are hidden in the grid, so without this the link
// would be inserted without its own key.
void TfrmPedidos::queOrigemNewRecord(db::DataSet& d) {
  d.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  d.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia_);
  d.FieldByName(QStringLiteral("STATUSNOTA")).SetAsString(statusNota_);
}

// Throwing here keeps the row from being posted to the cache. A quantity of 0 passes; a negative
// one needs the permission that LePermissaoNegativa read from the note's operation type.
void TfrmPedidos::queOrigemBeforePost(db::DataSet& d) {
  if (d.FieldByName(QStringLiteral("QTDATENDIDA")).AsFloat() < 0 && !permiteNegativa_)
    throw Exception(QString::fromUtf8(
        "A TOP não permite informar \"Qtde\" negativa. Verifique a marcação:\n"
        "\"Ligar com a Origem da Origem com quantidade negativa?\"."));
  if (memorando_) {
    const db::Field* memo = d.FindField(QStringLiteral("NROMEMORANDO"));
    if (memo && memo->AsInteger() != 0) {
      // The kind is read from the database by NUNOTAORIG and not from the row's TIPMOV.
      // AplicaCandidato does not refresh that column, so after a new choice it would still show
      // the previous origin's kind.
      const QString tipMovOrig =
          dm_.dba
              .SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                           {{QStringLiteral("NUNOTA"),
                             {d.FieldByName(QStringLiteral("NUNOTAORIG")).AsInteger(), db::FieldType::Integer}}})
              .toString()
              .trimmed();
      if (tipMovOrig != QLatin1String("C"))
        throw Exception(QString::fromUtf8("Nro Memorando só pode ser informado qdo a origem é Compra."));
    }
  }
}

// An empty origin grid gets a new row; otherwise the current row is changed, not a second one
// added. A row already in edit or insert is used as it is. Nothing is posted here, so the quantity
// can still be typed, and btnOKClick asks about the open edit.
void TfrmPedidos::AplicaCandidato() {
  if (quePedido->IsEmpty()) return;
  if (queOrigem->State() == db::DataSetState::Browse) {
    if (queOrigem->IsEmpty())
      queOrigem->Append();
    else
      queOrigem->Edit();
  }
  queOrigem->FieldByName(QStringLiteral("NUNOTAORIG")).SetAsInteger(quePedido->FieldByName(QStringLiteral("NUNOTA")).AsInteger());
  // Shown for the person only: NUMNOTA comes from the joined note and is not in the statements of
  // updOrigem.
  queOrigem->FieldByName(QStringLiteral("NUMNOTA")).SetAsInteger(quePedido->FieldByName(QStringLiteral("NUMNOTA")).AsInteger());
  queOrigem->FieldByName(QStringLiteral("SEQUENCIAORIG"))
      .SetAsInteger(quePedido->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
}

// The search form is created on first use with the dialog as parent, then reused. The dataset is
// handed over before each showing.
void TfrmPedidos::EscolheOrigem() {
  if (!editavel_) return;
  if (!frmPesq_) frmPesq_ = new TfrmPesq(this);
  frmPesq_->SetaDataSet(quePedido);
  if (ExecutaModal(*frmPesq_) == ui::mrOk) AplicaCandidato();
}

// Works on posted rows, so btnOKClick settles an open edit first. With nothing pending it returns
// at once and leaves closing the dataset to done.
void TfrmPedidos::Grava() {
  if (!queOrigem->Active() || !queOrigem->UpdatesPending()) return;
  {
    // Committed here, or a savepoint released into the caller's
    // transaction; a failure undoes only these writes.
    db::Transaction t(dm_.dba);
    // The pending flags first: a failure of the links then leaves the cache
    // as it was, ready for another attempt.
    for (queOrigem->First(); !queOrigem->Eof(); queOrigem->Next()) {
      // The loop visits all cached rows, not just the changed ones. A row with no flag leaves the
      // origin item untouched.
      const QString pendente = conv::TextoOpcional(*queOrigem, "PENDENTE");
      if (pendente.isEmpty()) continue;
      // The last condition skips items that already hold the flag; COALESCE turns null into a
      // blank, so an item with no flag yet is still updated.
      dm_.dba.ExecSQL(
          QStringLiteral("UPDATE TGFITE SET PENDENTE = :PENDENTE WHERE NUNOTA = :NUNOTAORIG "
                         "AND SEQUENCIA = :SEQUENCIAORIG AND COALESCE(PENDENTE, ' ') <> :PENDENTE"),
          {{QStringLiteral("PENDENTE"), {pendente, db::FieldType::String}},
           {QStringLiteral("NUNOTAORIG"),
            {queOrigem->FieldByName(QStringLiteral("NUNOTAORIG")).AsInteger(), db::FieldType::Integer}},
           {QStringLiteral("SEQUENCIAORIG"),
            {queOrigem->FieldByName(QStringLiteral("SEQUENCIAORIG")).AsInteger(), db::FieldType::Integer}}});
    }
    queOrigem->ApplyUpdates();
    t.Commit();
  }
  // Comes after the database commit because it empties the cache. An exception earlier skips this
  // line, and the changes remain for a new try.
  queOrigem->CommitUpdates();
  queOrigem->Close();
}

// Post runs queOrigemBeforePost and may throw, which ends the handler before anything is saved.
// Answering No drops only the row being edited; rows posted earlier in the visit are still written
// by Grava. Cancel returns to the dialog with the edit open.
void TfrmPedidos::btnOKClick() {
  const db::DataSetState estado = queOrigem->State();
  if (estado == db::DataSetState::Edit || estado == db::DataSetState::Insert) {
    const int r = ui::MessageDlg(QStringLiteral("Deseja gravar as alterações ?"), ui::MsgDlgType::Confirmation,
                                 ui::mbYesNoCancel);
    if (r == ui::mrCancel) return;
    if (r == ui::mrYes)
      queOrigem->Post();
    else
      queOrigem->Cancel();
  }
  Grava();
  accept();
}

// Accept and reject both end here in Qt, so one override covers them. After a save Grava has
// closed the dataset already; Prepara opens it again for the next item.
void TfrmPedidos::done(int r) {
  TfTovOkCan::done(r);
  queOrigem->Close();
}
