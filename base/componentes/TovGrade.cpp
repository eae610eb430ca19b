#include "base/componentes/TovGrade.h"

#include <QHeaderView>
#include <algorithm>

#include "base/TovQuery.h"
#include "platform/db/GridModel.h"

TTovGrade::TTovGrade(QWidget* parent) : QTableView(parent) {
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { SecaoMovida(); });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int secao, int, int tamanho) { SecaoRedimensionada(secao, tamanho); });
}

void TTovGrade::SetDataSet(db::DataSet* dataSet) {
  if (dataSet == dataSet_ && modelo_) return;
  for (const auto& c : conexoes_) disconnect(c);
  conexoes_.clear();
  dataSet_ = dataSet;
  db::GridModel* antigo = modelo_;
  modelo_ = dataSet ? new db::GridModel(dataSet, this) : nullptr;
  setModel(modelo_);
  delete antigo;
  if (!dataSet) return;
  conexoes_ << connect(modelo_, &QAbstractItemModel::modelReset, this, [this] { AplicaLayout(); })
            << connect(dataSet, &db::DataSet::CurrentRowChanged, this, [this] { LinhaAtual(); });
  if (auto* q = qobject_cast<TTovQuery*>(dataSet))
    conexoes_ << connect(q, &TTovQuery::LayoutMudou, this, [this] { AplicaLayout(); });
  // The dataset follows the row the user picks.
  conexoes_ << connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                       [this](const QModelIndex& atual) {
                         if (aplicando_ || !dataSet_ || !atual.isValid() || !dataSet_->Active()) return;
                         if (dataSet_->CurrentRow() == atual.row()) return;
                         if (dataSet_->State() != db::DataSetState::Browse) return;
                         dataSet_->SetRecNo(atual.row() + 1);
                       });
  AplicaLayout();
  LinhaAtual();
}

db::Field* TTovGrade::CampoDaColuna(int coluna) const { return modelo_ ? modelo_->FieldAt(coluna) : nullptr; }

db::Field* TTovGrade::CampoAtual() const { return CampoDaColuna(currentIndex().column()); }

int TTovGrade::PixelsDe(int caracteres) const { return caracteres * fontMetrics().averageCharWidth() + 8; }

int TTovGrade::CaracteresDe(int pixels) const {
  const int c = fontMetrics().averageCharWidth();
  return c > 0 ? std::max(1, (pixels - 8 + c / 2) / c) : pixels;
}

void TTovGrade::LinhaAtual() {
  if (!modelo_ || !dataSet_) return;
  const int linha = dataSet_->CurrentRow();
  if (linha < 0 || linha >= modelo_->rowCount()) return;
  aplicando_ = true;
  const int coluna = currentIndex().isValid() ? currentIndex().column() : 0;
  setCurrentIndex(modelo_->index(linha, coluna));
  aplicando_ = false;
}

void TTovGrade::AplicaLayout() {
  if (!modelo_ || aplicando_) return;
  aplicando_ = true;
  QHeaderView* h = horizontalHeader();
  auto* q = qobject_cast<TTovQuery*>(dataSet_.data());
  const int colunas = modelo_->columnCount();
  // Columns sorted by the query's order (model order for other datasets).
  std::vector<int> ordem(colunas);
  for (int c = 0; c < colunas; ++c) ordem[c] = c;
  if (q)
    std::stable_sort(ordem.begin(), ordem.end(), [&](int a, int b) {
      return q->PosicaoCampo(*modelo_->FieldAt(a)) < q->PosicaoCampo(*modelo_->FieldAt(b));
    });
  for (int visual = 0; visual < colunas; ++visual) {
    const int atual = h->visualIndex(ordem[visual]);
    if (atual != visual) h->moveSection(atual, visual);
  }
  for (int c = 0; c < colunas; ++c) setColumnWidth(c, PixelsDe(TTovQuery::LarguraExibicao(*modelo_->FieldAt(c))));
  aplicando_ = false;
}

void TTovGrade::SecaoMovida() {
  auto* q = qobject_cast<TTovQuery*>(dataSet_.data());
  if (aplicando_ || !q || !modelo_) return;
  aplicando_ = true;
  // The visible fields take, in the order the user left them, the places
  // they had among the query's fields.
  QHeaderView* h = horizontalHeader();
  const int colunas = modelo_->columnCount();
  std::vector<int> lugares;
  for (int c = 0; c < colunas; ++c) lugares.push_back(q->PosicaoCampo(*modelo_->FieldAt(c)));
  std::sort(lugares.begin(), lugares.end());
  std::vector<db::Field*> campos;
  for (int visual = 0; visual < colunas; ++visual) campos.push_back(modelo_->FieldAt(h->logicalIndex(visual)));
  for (int i = 0; i < colunas; ++i) q->SetPosicaoCampo(*campos[i], lugares[i]);
  aplicando_ = false;
}

void TTovGrade::SecaoRedimensionada(int secao, int tamanho) {
  if (aplicando_ || !modelo_) return;
  if (db::Field* f = modelo_->FieldAt(secao)) f->DisplayWidth = CaracteresDe(tamanho);
}
