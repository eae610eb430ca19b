/*
 * Shows the items of one note with the quantity tied to other notes and the quantity still free,
 * and hands back the sequence of the chosen one. The constructor prepares the query, its field
 * callbacks and the grid without opening anything. Executa then loads the commercial settings,
 * opens the query for the note, runs the dialog and reads the choice from the query's current
 * record.
 */
#include "commercial/noteitems/dialogs/filProdSemLig.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

// Executa shows the dialog through this replaceable function, shared by all instances; whatever
// stands in for it must return a QDialog result code.
std::function<int(TfilProdSemLig&)> TfilProdSemLig::ExecutaModal = [](TfilProdSemLig& d) { return d.exec(); };

TfilProdSemLig::TfilProdSemLig(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("filProdSemLig"));
  setWindowTitle(QStringLiteral("Produtos/Serviços sem ligação"));
  btnHelp->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
  queSemLig = new db::Query(this, &dm.dba);
  queSemLig->setObjectName(QStringLiteral("queSemLig"));
  // The linked sum is a subquery, so an item with several links still gives one row and an item
  // with none stays listed with a NULL sum. Links of the note to itself are not counted. Fully
  // tied items are not filtered out; they show a free quantity of 0.
  queSemLig->SQL = {
      QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, PRO.DESCRPROD, PRO.CODVOL, ITE.CODLOCALORIG, ITE.CONTROLE,"),
      QStringLiteral("  ITE.QTDNEG, (SELECT SUM(VAR.QTDATENDIDA) FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA"),
      QStringLiteral("    AND VAR.SEQUENCIA = ITE.SEQUENCIA AND VAR.NUNOTA <> VAR.NUNOTAORIG) AS QTDLIGADA"),
      QStringLiteral("FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 ORDER BY ITE.SEQUENCIA")};
  queSemLig->OnFieldsDefined = [](db::DataSet& d) {
    // Not a column of the SELECT: it has to be added before the loop below looks it up by name to
    // label it.
    d.AddCalcField(QStringLiteral("QTDDESLIGADA"), db::FieldType::Float);
    const struct {
      const char *nome, *rotulo;
    } defs[] = {{"CODPROD", "Código"},       {"DESCRPROD", "Descrição"},    {"CODVOL", "Unidade"},
                {"CODLOCALORIG", "Local"},   {"CONTROLE", "Controle"},      {"QTDNEG", "Qtd.Negociada"},
                {"QTDLIGADA", "Qtd.Ligada"}, {"QTDDESLIGADA", "Qtd.Desligada"}};
    for (const auto& def : defs) d.FieldByName(QLatin1String(def.nome)).DisplayLabel = QString::fromUtf8(def.rotulo);
    d.FieldByName(QStringLiteral("SEQUENCIA")).Visible = false;
    d.FieldByName(QStringLiteral("DESCRPROD")).DisplayWidth = 40;
    // The commercial settings: the quantity mask, the location's caption,
    // and the location and control columns only where they are used.
    const TParamComerciais& p = ParamComerciais;
    QString mascara = p.MascaraQtd.trimmed();
    if (mascara.isEmpty()) mascara = QStringLiteral("###,###,##0.00");
    for (const char* c : {"QTDNEG", "QTDLIGADA", "QTDDESLIGADA"}) d.FieldByName(QLatin1String(c)).DisplayFormat = mascara;
    db::Field& local = d.FieldByName(QStringLiteral("CODLOCALORIG"));
    local.DisplayLabel = p.DescrLocal.trimmed().isEmpty() ? QStringLiteral("Local") : p.DescrLocal.trimmed();
    local.Visible = p.UtilizaLocal;
    d.FieldByName(QStringLiteral("CONTROLE")).Visible = p.UtilizaControle;
  };
  // An empty sum counts as nothing tied.
  queSemLig->OnCalcFields = [](db::DataSet& d) {
    // With 10 negotiated and 4 tied, 6 is shown.
    d.FieldByName(QStringLiteral("QTDDESLIGADA"))
        .SetAsFloat(d.FieldByName(QStringLiteral("QTDNEG")).AsFloat() - d.FieldByName(QStringLiteral("QTDLIGADA")).AsFloat());
  };
  auto* lay = new QVBoxLayout(pnlCentro);
  griSemLig = new TTovGrade(pnlCentro);
  griSemLig->setObjectName(QStringLiteral("griSemLig"));
  griSemLig->setToolTip(QStringLiteral("Duplo clique escolhe um ítem."));
  griSemLig->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griSemLig->setSelectionBehavior(QAbstractItemView::SelectRows);
  griSemLig->SetDataSet(queSemLig);
  // The double click passes no row on; it ends the dialog just as OK does.
  connect(griSemLig, &QAbstractItemView::doubleClicked, this, [this] { accept(); });
  lay->addWidget(griSemLig, 1);
  resize(720, 320);
}

qint64 TfilProdSemLig::Executa(qint64 nuNota) {
  // Loaded before the query opens, since the field setup reads the mask, the caption and the
  // visible columns from these settings.
  CarregarParamComerciais(false);
  queSemLig->Close();
  queSemLig->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queSemLig->Open();
  const bool ok = ExecutaModal(*this) == QDialog::Accepted;
  // Must be read before the Close below. Cancelling, or a note without items, gives 0, which
  // cannot be mistaken for a choice because the query lists only sequences above 0.
  const qint64 seq = ok && !queSemLig->IsEmpty() ? queSemLig->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger() : 0;
  queSemLig->Close();
  return seq;
}
