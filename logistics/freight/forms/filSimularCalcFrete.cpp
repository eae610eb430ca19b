/*
 * Lets the user compare simulated freight tables and pick one carrier, then hands the carrier and
 * its freight value back to the caller. Simula computes the tables, Mostra lists them, and
 * selecting a table makes MostraTabela refill the carrier and event grids from the same list.
 * Escolhe turns the two current rows into Transportadora and ValorFrete, which Simula copies out
 * once the dialog is accepted. A Transportadora of 0 means nothing is chosen, and both the dialog
 * and Simula refuse to go on with it. The last function registers the freight windows with their
 * service registries.
 */
#include "logistics/freight/forms/filSimularCalcFrete.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "logistics/freight/forms/frmConhecFrete.h"
#include "logistics/freight/forms/frmDistanciaOC.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"

namespace filSimularCalcFrete {

QTableWidget* Grade(QWidget* pai, const char* nome, const QStringList& titulos) {
  auto* g = new QTableWidget(0, static_cast<int>(titulos.size()), pai);
  g->setObjectName(QString::fromLatin1(nome));
  g->setHorizontalHeaderLabels(titulos);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->verticalHeader()->hide();
  g->horizontalHeader()->setStretchLastSection(true);
  return g;
}

// The table takes ownership of the item and drops the one it held there. The row must already
// exist, so callers set the row count first.
void Celula(QTableWidget* g, int l, int c, const QString& t, bool numero = false) {
  auto* i = new QTableWidgetItem(t);
  if (numero) i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  g->setItem(l, c, i);
}

}  // namespace filSimularCalcFrete

using namespace filSimularCalcFrete;

// Simula runs the dialog through this replaceable function. A substitute must return ui::mrOk and
// leave Transportadora set, or the simulation counts as cancelled.
std::function<int(TfilSimularCalcFreteDialogo&)> TfilSimularCalcFreteDialogo::ExecutaModal =
    [](TfilSimularCalcFreteDialogo& d) { return d.exec(); };

TfilSimularCalcFreteDialogo::TfilSimularCalcFreteDialogo(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("filSimularCalcFrete"));
  setWindowTitle(QStringLiteral("Cálculo de Frete com escolha de Transportadora"));
  btnHelp->hide();
  auto* lay = new QVBoxLayout(pnlCentro);
  lay->setContentsMargins(0, 0, 0, 0);
  griResult = Grade(pnlCentro, "griResult", {QStringLiteral("Tabela"), QStringLiteral("Descrição"),
                                              QStringLiteral("Valor Calculado"), QStringLiteral("Observação")});
  griTransp = Grade(pnlCentro, "griTransp", {QStringLiteral("Transportadora"), QStringLiteral("Nome")});
  griTransp->setToolTip(QStringLiteral("Duplo clique p/escolher a Transportadora"));
  griCalc = Grade(pnlCentro, "griCalc",
                  {QStringLiteral("Evento"), QStringLiteral("Valor Calculado"), QStringLiteral("Valor Mínimo p/Frete"),
                   QStringLiteral("Valor"), QStringLiteral("Percentual"), QStringLiteral("Distância"),
                   QStringLiteral("Tempo"), QStringLiteral("Unid.Tempo"), QStringLiteral("Fórmula"),
                   QStringLiteral("Cód.Evento")});
  lay->addWidget(griResult, 2);
  lay->addWidget(griTransp, 2);
  lay->addWidget(griCalc, 3);
  btnOK->setEnabled(false);
  connect(btnOK, &QPushButton::clicked, this, [this] {
    if (Transportadora != 0) accept();
  });
  connect(griResult, &QTableWidget::currentCellChanged, this, [this](int l, int, int, int) { MostraTabela(l); });
  // The row is -1 when the grid loses its current cell, and OK is then disabled without touching
  // the choice.
  connect(griTransp, &QTableWidget::currentCellChanged, this, [this](int l, int, int, int) {
    btnOK->setEnabled(l >= 0);
    if (l >= 0) Escolhe();
  });
  // A double click on a table row closes the dialog only if a carrier row is current too;
  // otherwise Escolhe returns early and Transportadora stays 0.
  const auto duplo = [this] {
    Escolhe();
    if (Transportadora != 0) accept();
  };
  connect(griResult, &QTableWidget::cellDoubleClicked, this, duplo);
  connect(griTransp, &QTableWidget::cellDoubleClicked, this, duplo);
  resize(900, 600);
  FormCreate();
}

// The list is stored before any row is selected, because the selection signal makes MostraTabela
// read it.
void TfilSimularCalcFreteDialogo::Mostra(const QList<TTabelaSimulada>& tabelas, qint64 transpParceiro) {
  tabelas_ = tabelas;
  transpParceiro_ = transpParceiro;
  griResult->setRowCount(static_cast<int>(tabelas.size()));
  for (int i = 0; i < tabelas.size(); ++i) {
    const TTabelaSimulada& t = tabelas[i];
    Celula(griResult, i, 0, QString::number(t.NuCfr), true);
    Celula(griResult, i, 1, t.Descricao);
    Celula(griResult, i, 2, t.Valor.TextoRegional(2), true);
    Celula(griResult, i, 3, t.Observacao);
  }
  // Selecting the first row fills the lower grids through the signal. An empty list has no row to
  // select, so -1 clears them directly.
  if (!tabelas.isEmpty()) griResult->setCurrentCell(0, 0);
  else MostraTabela(-1);
  // Nothing chosen until the user takes a carrier.
  Transportadora = 0;
  ValorFrete = {};
  griTransp->setCurrentCell(-1, -1);
  btnOK->setEnabled(false);
}

void TfilSimularCalcFreteDialogo::MostraTabela(int linha) {
  griTransp->setRowCount(0);
  griCalc->setRowCount(0);
  if (linha < 0 || linha >= tabelas_.size()) return;
  const TTabelaSimulada& t = tabelas_[linha];
  // Signals stay blocked while the rows are built, so no selection change can reach Escolhe over a
  // half-filled grid.
  griTransp->blockSignals(true);
  griTransp->setRowCount(static_cast<int>(t.Transportadoras.size()));
  for (int i = 0; i < t.Transportadoras.size(); ++i) {
    Celula(griTransp, i, 0, QString::number(t.Transportadoras[i].first), true);
    Celula(griTransp, i, 1, t.Transportadoras[i].second);
    // The partner's usual carrier in red.
    if (t.Transportadoras[i].first == transpParceiro_)
      for (int c = 0; c < 2; ++c) griTransp->item(i, c)->setForeground(Qt::red);
  }
  griTransp->blockSignals(false);
  btnOK->setEnabled(false);
  // A carrier belongs to the table it was picked under, so showing a table discards the earlier
  // choice.
  Transportadora = 0;
  // The loop moves the event table's own cursor, not a copy's, hence the return to the first
  // record afterwards.
  db::MemoryTable& e = *t.Eventos;
  int l = 0;
  for (e.First(); !e.Eof(); e.Next(), ++l) {
    griCalc->setRowCount(l + 1);
    // Money goes through dec, with two places in regional format. The other numbers use
    // QString::number, which drops trailing zeros and writes a point in any locale: 12.50 shows as
    // 12.5.
    const auto num = [&e](const char* c) { return e.FieldByName(QString::fromLatin1(c)).AsFloat(); };
    const auto dec = [&](const char* c) { return num::Decimal::De(num(c)).TextoRegional(2); };
    Celula(griCalc, l, 0, e.FieldByName(QStringLiteral("DESCREVENTO")).AsString());
    Celula(griCalc, l, 1, dec("VLRCALCULADO"), true);
    Celula(griCalc, l, 2, dec("VLRMIN"), true);
    Celula(griCalc, l, 3, dec("VALOR"), true);
    Celula(griCalc, l, 4, QString::number(num("PERCENTUAL")), true);
    Celula(griCalc, l, 5, QString::number(num("DISTANCIA")), true);
    Celula(griCalc, l, 6, QString::number(num("TEMPO")), true);
    Celula(griCalc, l, 7, e.FieldByName(QStringLiteral("UNIDTEMPO")).AsString());
    Celula(griCalc, l, 8, e.FieldByName(QStringLiteral("FORMULA")).AsString());
    Celula(griCalc, l, 9, e.FieldByName(QStringLiteral("CODEVENTO")).AsString(), true);
  }
  e.First();
  // The titles and formulas are wider than the default column.
  griCalc->resizeColumnsToContents();
}

// Grid rows serve directly as list indexes, so neither grid may be sorted or filtered. With table
// row 1 and carrier row 0 current, the carrier is the first of tabelas_[1] and the value is that
// table's, the same for each of its carriers. An invalid row leaves the previous choice as it was.
void TfilSimularCalcFreteDialogo::Escolhe() {
  const int t = griResult->currentRow(), p = griTransp->currentRow();
  if (t < 0 || t >= tabelas_.size() || p < 0 || p >= tabelas_[t].Transportadoras.size()) return;
  Transportadora = tabelas_[t].Transportadoras[p].first;
  ValorFrete = tabelas_[t].Valor;
  btnOK->setEnabled(true);
}

// The results are cleared first, so a cancelled simulation returns false with carrier 0 and no
// value left from an earlier run. codReg has no effect on the calculation.
bool TfilSimularCalcFreteJanela::Simula(int codEmp, qint64 codParcDest, int codReg, double volume, double peso,
                                        double valor) {
  Q_UNUSED(codReg);
  transportadora_ = 0;
  valor_ = {};
  TSimulacaoFrete s(DmTSI());
  TfilSimularCalcFreteDialogo d;
  d.Mostra(s.Calcula(codEmp, codParcDest, num::Decimal::De(valor), peso, volume, ParceiroOrigem),
           s.TransportadoraDoParceiro(codParcDest));
  if (TfilSimularCalcFreteDialogo::ExecutaModal(d) != ui::mrOk || d.Transportadora == 0) return false;
  transportadora_ = d.Transportadora;
  valor_ = d.ValorFrete;
  return true;
}

// Only factories are handed over here, each building its window without a parent. TfrmDistanciaOC
// fills the TPedeDistancia role, whose base version answers false without asking.
void RegistraJanelasFrete() {
  RegistroFilSimularCalcFrete::Registra([] { return new TfilSimularCalcFreteJanela(nullptr); });
  RegistroFrmConhecFrete::Registra([] { return new TfrmConhecFreteJanela(nullptr); });
  RegistroPedeDistancia::Registra([] { return new TfrmDistanciaOC(nullptr); });
}
