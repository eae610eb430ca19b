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
  grdGrupos = new QTableWidget(0, 3, this);
  grdGrupos->setObjectName(QStringLiteral("grdGrupos"));
  grdGrupos->setHorizontalHeaderLabels({QStringLiteral("Limite"), QStringLiteral("Consumido"), QStringLiteral("Grupo")});
  // What the grid shows never reaches the database.
  grdGrupos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdGrupos->horizontalHeader()->setStretchLastSection(true);
  lay->addWidget(grdGrupos);
  auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
  lay->addWidget(botoes);
  resize(480, 260);
}

void TfrmLimiteVodeDuzuJanela::Carrega(TDmTSI& dm, qint64 nuNota, int codParc, const QDate& data) {
  const auto grupos = TdmDezi::ConsumoSemana(dm, codParc, data, nuNota);
  grdGrupos->setRowCount(static_cast<int>(grupos.size()));
  int l = 0;
  for (const auto& g : grupos) {
    auto* limite = new QTableWidgetItem(os::FloatToStr(g.limite));
    // Returns may leave a week's consumption negative.
    auto* consumo = new QTableWidgetItem(os::FormatFloat(QStringLiteral("#,##0.00"), g.consumo));
    for (auto* it : {limite, consumo}) it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grdGrupos->setItem(l, 0, limite);
    grdGrupos->setItem(l, 1, consumo);
    grdGrupos->setItem(l, 2, new QTableWidgetItem(g.descrGrupoProd.left(30)));
    ++l;
  }
  grdGrupos->resizeColumnsToContents();
}

void TfrmLimiteVodeDuzuCentral::ExibeLimite(qint64 nuNota, int codParc, const QDate& data) {
  TfrmLimiteVodeDuzuJanela janela;
  janela.Carrega(dm_, nuNota, codParc, data);
  TfrmLimiteVodeDuzuJanela::ExecutaModal(janela);
}

void RegistraLimiteVodeDuzu(TDmTSI& dm) {
  RegistroLimiteVodeDuzu::Registra([&dm] { return new TfrmLimiteVodeDuzuCentral(dm, QCoreApplication::instance()); });
}
