#include "base/componentes/TovGrade.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "base/TovQuery.h"
#include "platform/db/Query.h"
#include "platform/Exception.h"
#include "base/sqltexto.h"
#include "platform/Erros.h"
#include "platform/db/GridModel.h"

namespace {

// Draws check-box columns and toggles them on a click or the space bar;
// edits CustomEdit columns with a copy of the form's combo box.
class DelegadoGrade : public QStyledItemDelegate {
 public:
  explicit DelegadoGrade(TTovGrade* grade) : QStyledItemDelegate(grade), grade_(grade) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!grade_->EhCheckBox(index.column())) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    QStyle* estilo = opt.widget ? opt.widget->style() : QApplication::style();
    estilo->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
    QStyleOptionButton caixa;
    caixa.state = QStyle::State_Enabled | (grade_->Marcado(index) ? QStyle::State_On : QStyle::State_Off);
    const QRect r = estilo->subElementRect(QStyle::SE_CheckBoxIndicator, &caixa, opt.widget);
    caixa.rect = QRect(opt.rect.center() - QPoint(r.width() / 2, r.height() / 2), r.size());
    estilo->drawPrimitive(QStyle::PE_IndicatorCheckBox, &caixa, p, opt.widget);
  }

  bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (!grade_->EhCheckBox(index.column())) return QStyledItemDelegate::editorEvent(e, model, option, index);
    switch (e->type()) {
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton || !option.rect.contains(m->position().toPoint())) return false;
        grade_->AlternaCheckBox(index);
        return true;
      }
      case QEvent::MouseButtonDblClick: return true;  // no text editor on a check box
      case QEvent::KeyPress: {
        const int tecla = static_cast<QKeyEvent*>(e)->key();
        if (tecla != Qt::Key_Space && tecla != Qt::Key_Select) return false;
        grade_->AlternaCheckBox(index);
        return true;
      }
      default: return false;
    }
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (grade_->EhCheckBox(index.column())) return nullptr;
    if (QComboBox* origem = grade_->ComboDaColuna(index.column())) {
      auto* lista = new QComboBox(parent);
      for (int i = 0; i < origem->count(); ++i) lista->addItem(origem->itemText(i), origem->itemData(i));
      return lista;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* lista = qobject_cast<QComboBox*>(editor);
    if (!lista || !grade_->ComboDaColuna(index.column())) {
      QStyledItemDelegate::setEditorData(editor, index);
      return;
    }
    // The item whose data is the stored key, else the one showing the text.
    QVariant chave;
    if (db::Field* f = grade_->CampoDaColuna(index.column())) {
      const db::Field* origem = f;
      if (f->IsLookup()) origem = f->Owner().FindField(f->KeyFields.section(QLatin1Char(';'), 0, 0).trimmed());
      if (origem && grade_->DataSet()) chave = grade_->DataSet()->ValueAt(index.row(), origem->Index());
    }
    int achado = -1;
    if (chave.isValid() && !chave.isNull())
      for (int i = 0; i < lista->count() && achado < 0; ++i)
        if (lista->itemData(i).isValid() && lista->itemData(i).toString() == chave.toString()) achado = i;
    if (achado < 0) achado = lista->findText(index.data(Qt::EditRole).toString());
    lista->setCurrentIndex(achado);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* lista = qobject_cast<QComboBox*>(editor);
    if (!lista || !grade_->ComboDaColuna(index.column())) {
      QStyledItemDelegate::setModelData(editor, model, index);
      return;
    }
    if (lista->currentIndex() < 0) return;
    grade_->GravaEscolha(index, lista->currentData(), lista->currentText());
  }

 private:
  TTovGrade* grade_;
};

}  // namespace

TTovGrade::TTovGrade(QWidget* parent) : QTableView(parent) {
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { SecaoMovida(); });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int secao, int, int tamanho) { SecaoRedimensionada(secao, tamanho); });
  setItemDelegate(new DelegadoGrade(this));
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
  for (int c = 0; c < colunas; ++c) {
    const db::Field& f = *modelo_->FieldAt(c);
    int largura = PixelsDe(TTovQuery::LarguraExibicao(f));
    // A column without a width of its own is never narrower than its title.
    if (f.DisplayWidth <= 0) {
      const QString titulo = modelo_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
      largura = std::max(largura, h->fontMetrics().horizontalAdvance(titulo) + 12);
    }
    setColumnWidth(c, largura);
  }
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

// ---- control types ------------------------------------------------------------------

QStringList TTovGrade::TipoControle(int coluna) const {
  auto* q = qobject_cast<TTovQuery*>(dataSet_.data());
  db::Field* f = CampoDaColuna(coluna);
  return q && f ? q->TipoControle(f->FieldName()) : QStringList();
}

bool TTovGrade::EhCheckBox(int coluna) const {
  return TipoControle(coluna).value(0).trimmed().compare(QLatin1String("CheckBox"), Qt::CaseInsensitive) == 0;
}

QComboBox* TTovGrade::ComboDaColuna(int coluna) const {
  const QStringList tipo = TipoControle(coluna);
  if (tipo.value(0).trimmed().compare(QLatin1String("CustomEdit"), Qt::CaseInsensitive) != 0) return nullptr;
  const QString nome = tipo.value(1).trimmed();
  if (nome.isEmpty()) return nullptr;
  // The nearest form up the parents that holds a combo of that name.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* c = w->findChild<QComboBox*>(nome)) return c;
  return nullptr;
}

bool TTovGrade::Marcado(const QModelIndex& indice) const {
  if (!modelo_ || !indice.isValid()) return false;
  const QStringList tipo = TipoControle(indice.column());
  return modelo_->data(indice, Qt::EditRole).toString() == tipo.value(1);
}

void TTovGrade::AlternaCheckBox(const QModelIndex& indice) {
  if (!modelo_ || !indice.isValid() || !EhCheckBox(indice.column())) return;
  if (!(modelo_->flags(indice) & Qt::ItemIsEditable)) return;
  const QStringList tipo = TipoControle(indice.column());
  modelo_->setData(indice, Marcado(indice) ? tipo.value(2) : tipo.value(1));
}

void TTovGrade::GravaEscolha(const QModelIndex& indice, const QVariant& chave, const QString& texto) {
  db::Field* f = CampoDaColuna(indice.column());
  if (!modelo_ || !dataSet_ || !f) return;
  const bool temChave = chave.isValid() && !chave.isNull();
  const QStringList chaves = f->KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (temChave && (!f->IsLookup() || chaves.size() == 1)) {
    // The key goes into the field as a value (into the key field of a lookup
    // field: two rows of the list may show the same text).
    Protegido([&] {
      db::Field& alvo = f->IsLookup() ? dataSet_->FieldByName(chaves.first().trimmed()) : *f;
      if (dataSet_->CurrentRow() != indice.row()) {
        dataSet_->CheckBrowseMode();
        dataSet_->SetRecNo(indice.row() + 1);
      }
      dataSet_->Edit();
      alvo.SetValue(chave);
    });
    return;
  }
  modelo_->setData(indice, texto);
}

void OrdenaPeloTitulo(TTovGrade& grade, db::Query& consulta, int coluna, bool recusaEmEdicao) {
  db::Field* f = grade.CampoDaColuna(coluna);
  if (!f || f->IsCalculated() || f->DataType() == db::FieldType::Blob || f->DataType() == db::FieldType::Memo)
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  if (recusaEmEdicao && consulta.State() != db::DataSetState::Browse)
    throw Exception(QStringLiteral("É proibido reordenar enquanto em edição!"));
  const QString nome = f->FieldName();
  const QString atual = consulta.property("dvOrdemTitulo").toString();
  const QString ordem = atual == nome ? nome + QStringLiteral(" Desc") : nome;
  consulta.setProperty("dvOrdemTitulo", ordem);
  consulta.Close();
  SetaOrderBy(consulta.SQL, ordem);
  consulta.Open();
}

void LigaOrdenacaoPorTitulo(TTovGrade& grade, db::Query& consulta, bool recusaEmEdicao) {
  QObject::connect(grade.horizontalHeader(), &QHeaderView::sectionClicked, &grade,
                   [&grade, &consulta, recusaEmEdicao](int secao) {
                     Protegido([&] { OrdenaPeloTitulo(grade, consulta, secao, recusaEmEdicao); });
                   });
}

