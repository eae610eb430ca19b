/*
 * Lists, for one partner, the net quantity of each product over notes of the configured operation
 * types. The constructor parses the TOPSCN48 parameter once into Tops and ListaTops; Mostra later
 * binds those codes and CodParc to the statement and opens the grid's query. CarregaDados sets the
 * partner and reads at once, while showEvent reads again on later showings, and lido_ tells the
 * two apart. RegistraFolhaCN48 registers the factory that creates the sheet under the key CN48.
 */
#include "commercial/partners/frmCFCN48.h"

#include <QRegularExpression>
#include <QShowEvent>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/tovr1DB.h"
#include "platform/db/Field.h"
#include "platform/ui/Dialogs.h"

namespace fichaCN48 {

std::optional<QList<qint64>> LeTops(const QString& texto) {
  QList<qint64> r;
  // Runs of CR and LF count as one break, so "1100\r\n\r\n1101" gives the list 1100, 1101.
  for (const QString& linha : texto.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
    if (linha.trimmed().isEmpty()) continue;
    bool ok = false;
    const qint64 v = linha.trimmed().toLongLong(&ok);
    // One bad line discards the whole list, while an empty text gives an empty list rather than
    // nullopt.
    if (!ok) return std::nullopt;
    r << v;
  }
  return r;
}

fichaFin::TSql SqlCN48(qint64 codParc, const QList<qint64>& tops) {
  fichaFin::TSql s;
  QStringList nomes;
  for (int i = 0; i < tops.size(); ++i) {
    // Each code gets its own parameter: two codes give ":TOP0, :TOP1", bound under the names
    // without the colon. At least one code is needed, or the IN list would be empty.
    nomes << QStringLiteral(":TOP%1").arg(i);
    s.Params << qMakePair(QStringLiteral("TOP%1").arg(i),
                          db::BoundValue{QVariant(static_cast<qlonglong>(tops[i])), db::FieldType::Integer});
  }
  // Quantities 10 with ATUALESTOQUE -1 and 4 with 1 sum to -6. A product whose sum is zero is
  // still listed, because HAVING counts rows and does not test the sum.
  s.Linhas << QStringLiteral("SELECT ITE.CODPROD, PRO.DESCRPROD, SUM(ITE.QTDNEG * ITE.ATUALESTOQUE) AS QTD")
           << QStringLiteral("FROM TGFCAB CAB, TGFITE ITE, TGFPRO PRO") << QStringLiteral("WHERE CAB.CODPARC = :CODPARC")
           << QStringLiteral("AND CAB.CODTIPOPER IN ( ") + nomes.join(QStringLiteral(", ")) + QStringLiteral(" )")
           << QStringLiteral("AND CAB.NUNOTA = ITE.NUNOTA") << QStringLiteral("AND PRO.CODPROD = ITE.CODPROD")
           << QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=CAB */") << QStringLiteral("/* FIM CERTIFICACAO */")
           << QStringLiteral("GROUP BY ITE.CODPROD, PRO.DESCRPROD") << QStringLiteral("HAVING COUNT(1) <> 0")
           << QStringLiteral("ORDER BY ITE.CODPROD");
  s.Params << qMakePair(QStringLiteral("CODPARC"), db::BoundValue{QVariant(static_cast<qlonglong>(codParc)), db::FieldType::Integer});
  return s;
}

}  // namespace fichaCN48

TfrmCFCN48::TfrmCFCN48(QWidget* dono) : TFolhaFicha(dono) {
  setObjectName(QStringLiteral("frmCFCN48"));
  setWindowTitle(QStringLiteral("Controle de Caixas CN48"));
  TDmTSI* dm = basesForm::Modulo();
  queCN48 = new TTovQuery(this, dm ? &dm->dba : nullptr);
  queCN48->setObjectName(QStringLiteral("queCN48"));
  queCN48->OnFieldsDefined = [](db::DataSet& ds) {
    const QList<QPair<const char*, const char*>> r{
        {"CODPROD", "Cód.Produto"}, {"DESCRPROD", "Descrição Produto"}, {"QTD", "Quantidade"}};
    for (const auto& p : r)
      if (db::Field* f = ds.FindField(QLatin1String(p.first))) {
        f->DisplayLabel = QString::fromUtf8(p.second);
        f->ReadOnly = true;
      }
    if (db::Field* f = ds.FindField(QStringLiteral("DESCRPROD"))) f->DisplayWidth = 40;
  };
  auto* l = new QVBoxLayout;
  l->setContentsMargins(0, 0, 0, 0);
  griCN48 = new TTovGrade(this);
  griCN48->setObjectName(QStringLiteral("griCN48"));
  griCN48->SetDataSet(queCN48);
  griCN48->setEditTriggers(QAbstractItemView::NoEditTriggers);
  l->addWidget(griCN48);
  // A widget accepts only one layout, so the grid is added to a box layout that is already there.
  if (auto* b = qobject_cast<QBoxLayout*>(layout()))
    b->addLayout(l, 1);
  else
    setLayout(l);
  // The codes of the parameter, in their order.
  if (dm) {
    const auto tops = fichaCN48::LeTops(dm->ParamTexto(QStringLiteral("TOPSCN48")));
    if (!tops) {
      // Tops and ListaTops stay empty here, so Mostra later stops at its own message.
      ui::ShowMessage(QString::fromUtf8("Parâmetro TOPSCN48 com valores inválidos."));
    } else {
      Tops = *tops;
      QStringList t;
      for (qint64 v : Tops) t << QString::number(v);
      ListaTops = t.join(QLatin1Char(','));
    }
  }
}

void TfrmCFCN48::DefineParceiro(qint64 codParc) { CodParc = codParc; }

void TfrmCFCN48::Mostra() {
  // This test also keeps SqlCN48 from being called without codes.
  if (ListaTops.trimmed().isEmpty()) {
    ui::ShowMessage(QString::fromUtf8("Parâmetro TOPSCN48 deve ser preenchido."));
    return;
  }
  fichaFin::Vincula(*queCN48, fichaCN48::SqlCN48(CodParc, Tops));
  queCN48->Open();
  lido_ = true;
}

void TfrmCFCN48::CarregaDados(bool, qint64, qint64 parceiro) {
  DefineParceiro(parceiro);
  // If Mostra throws, lido_ stays false and the next showing tries again. When it returns for lack
  // of codes, the line after it still sets lido_, so the first showing does not repeat the
  // message.
  lido_ = false;
  Mostra();
  lido_ = true;
}

// Every showing reads the balance again (the first one was read by the
// load).
void TfrmCFCN48::showEvent(QShowEvent* e) {
  TFolhaFicha::showEvent(e);
  if (!lido_ && CodParc != 0) Protegido([this] { Mostra(); });
  // Cleared last because Mostra sets it. After a load the first showing skips the read, and the
  // second one reads.
  lido_ = false;
}

db::DataSet* TfrmCFCN48::FonteDados() { return queCN48; }

void RegistraFolhaCN48() {
  RegistraFolha(QStringLiteral("CN48"), [](QWidget* dono) -> TFolhaFicha* { return new TfrmCFCN48(dono); });
}
