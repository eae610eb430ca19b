#include "commercial/central/frmLimiteVodeDuzu.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "commercial/noteheader/dmDezi.h"
#include "platform/os/Regional.h"

std::function<int(TfrmLimiteVodeDuzuJanela&)> TfrmLimiteVodeDuzuJanela::ExecutaModal =
    [](TfrmLimiteVodeDuzuJanela& d) { return d.exec(); };

TfrmLimiteVodeDuzuJanela::TfrmLimiteVodeDuzuJanela(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmLimiteVodeDuzu"));
  setWindowTitle(QStringLiteral("Limite Zuvo"));
  auto* lay = new QVBoxLayout(this);
  grdGrupos = new QTableWidget(0, 4, this);
  grdGrupos->setObjectName(QStringLiteral("grdGrupos"));
  grdGrupos->setHorizontalHeaderLabels(
      {QStringLiteral("Grupo"), QStringLiteral("Descrição"), QStringLiteral("Limite"), QStringLiteral("Consumo")});
  grdGrupos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdGrupos->horizontalHeader()->setStretchLastSection(true);
  lay->addWidget(grdGrupos);
  auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
  lay->addWidget(botoes);
  resize(480, 260);
}

void TfrmLimiteVodeDuzuJanela::Carrega(TDmTSI& dm, int codParc, const QDate& data) {
  const auto grupos = TdmDezi::ConsumoSemana(dm, codParc, data);
  grdGrupos->setRowCount(static_cast<int>(grupos.size()));
  int l = 0;
  for (const auto& g : grupos) {
    grdGrupos->setItem(l, 0, new QTableWidgetItem(QString::number(g.codGrupoProd)));
    grdGrupos->setItem(l, 1, new QTableWidgetItem(g.descrGrupoProd));
    // Read-only amounts; returns may leave a week's consumption negative.
    const QString formato = QStringLiteral("#,##0.00;#,##0.00-");
    grdGrupos->setItem(l, 2, new QTableWidgetItem(os::FormatFloat(formato, g.limite)));
    grdGrupos->setItem(l, 3, new QTableWidgetItem(os::FormatFloat(formato, g.consumo)));
    for (int c = 2; c <= 3; ++c) grdGrupos->item(l, c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ++l;
  }
}

void TfrmLimiteVodeDuzuCentral::ExibeLimite(qint64 nuNota, int codParc, const QDate& data) {
  Q_UNUSED(nuNota);
  TfrmLimiteVodeDuzuJanela janela;
  janela.Carrega(dm_, codParc, data);
  TfrmLimiteVodeDuzuJanela::ExecutaModal(janela);
}

void RegistraLimiteVodeDuzu(TDmTSI& dm) {
  RegistroLimiteVodeDuzu::Registra([&dm] { return new TfrmLimiteVodeDuzuCentral(dm, QCoreApplication::instance()); });
}
