#include "commercial/central/frmLimiteVodeDuzu.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>

#include "commercial/notes/dmDezi.h"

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
    grdGrupos->setItem(l, 2, new QTableWidgetItem(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(g.limite, 'f', 2)));
    grdGrupos->setItem(l, 3, new QTableWidgetItem(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(g.consumo, 'f', 2)));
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
