#include "base/componentes/TovGrade.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

#include "base/TovQuery.h"
#include "platform/db/Query.h"
#include "platform/Exception.h"
#include "base/sqltexto.h"
#include "platform/Erros.h"
#include "platform/db/GridModel.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"

namespace {
namespace TovGrade {

// The widest a column grows to show long texts, in characters.
constexpr int kCaracteresMaximos = 48;

// The rows a column's width is measured on: the rows the grid shows (about
// a screen of them, from the top row, while it is not shown). The view
// would otherwise measure up to 1,000 rows, and every row of a grid not yet
// shown, at each opening: a list reopened after each step of a batch would
// cost more the longer it is.
constexpr int kLinhasMedidas = 50;

// A value of the widest kind a date or time column shows, so that such a
// column fits a value typed into a row added later.
QString ModeloDeTipo(db::FieldType tipo) {
  const TDateTime exemplo = os::FromQDateTime(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)));
  switch (tipo) {
    case db::FieldType::Date: return os::DateToStr(exemplo);
    case db::FieldType::Time: return os::TimeToStr(exemplo);
    case db::FieldType::DateTime: return os::DateToStr(exemplo) + QLatin1Char(' ') + os::TimeToStr(exemplo);
    default: return QString();
  }
}

}  // namespace TovGrade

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

 protected:
  // Painting and sizing show the grid's text of the cell.
  void initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(opt, index);
    if (!(opt->features & QStyleOptionViewItem::HasDisplay)) return;
    opt->text = grade_->TextoCelula(index);
    // A number column showing a text (a code with its description) reads
    // from the left.
    static const QRegularExpression letra(QStringLiteral("\\p{L}"));
    if ((opt->displayAlignment & Qt::AlignRight) && opt->text.contains(letra))
      opt->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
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
  horizontalHeader()->setResizeContentsPrecision(TovGrade::kLinhasMedidas);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // A text too long for its column ends in an ellipsis on its one line.
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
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
  automaticas_.clear();
  db::GridModel* antigo = modelo_;
  modelo_ = dataSet ? new db::GridModel(dataSet, this) : nullptr;
  setModel(modelo_);
  delete antigo;
  if (!dataSet) return;
  conexoes_ << connect(modelo_, &QAbstractItemModel::modelReset, this, [this] { AplicaLayout(); })
            << connect(dataSet, &db::DataSet::CurrentRowChanged, this, [this] { LinhaAtual(); });
  if (auto* q = qobject_cast<TTovQuery*>(dataSet))
    // An opening query lays out its new fields before the model takes them
    // (a reopening may bring fewer columns): the model's reset at the end of
    // the opening lays the grid out then.
    conexoes_ << connect(q, &TTovQuery::LayoutMudou, this, [this] {
      if (dataSet_ && dataSet_->Active()) AplicaLayout();
    });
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

// A character of a display width is as wide as a digit: a date or an
// amount of that many characters fits its column.
int TTovGrade::PixelsDe(int caracteres) const {
  return caracteres * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 8;
}

int TTovGrade::CaracteresDe(int pixels) const {
  const int c = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  return c > 0 ? std::max(1, (pixels - 8 + c / 2) / c) : pixels;
}

int TTovGrade::CasasDecimais(const db::Field& campo) {
  return campo.Scale > 0 ? std::min(campo.Scale, num::Decimal::kCasas) : os::Regional().CurrencyDecimals;
}

QString TTovGrade::TextoCelula(const QModelIndex& indice) const {
  if (!modelo_ || !indice.isValid()) return QString();
  const QString texto = modelo_->data(indice, Qt::DisplayRole).toString();
  const db::Field* f = CampoDaColuna(indice.column());
  // A field that formats itself keeps its text.
  if (!f || !dataSet_ || f->Secreto || f->OnGetText || !f->DisplayFormat.isEmpty()) return texto;
  if (f->DataType() != db::FieldType::Float && f->DataType() != db::FieldType::BCD) return texto;
  const QVariant v = dataSet_->ValueAt(indice.row(), f->Index());
  if (!v.isValid() || v.isNull()) return texto;
  bool ok = false;
  double d = v.toDouble(&ok);
  if (!ok) ok = os::TryStrToFloat(v.toString(), d);
  if (!ok || !std::isfinite(d)) return texto;
  return num::Decimal::De(d).TextoRegional(CasasDecimais(*f));
}

int TTovGrade::LarguraIdeal(int coluna) const {
  const db::Field* f = CampoDaColuna(coluna);
  if (!f) return 0;
  QHeaderView* h = horizontalHeader();
  // The values of the rows the grid shows (kLinhasMedidas), long texts up
  // to a limit; date and time columns always fit a full value.
  int conteudo = modelo_->rowCount() > 0 ? sizeHintForColumn(coluna) : 0;
  const QString modelo = TovGrade::ModeloDeTipo(f->DataType());
  if (!modelo.isEmpty()) conteudo = std::max(conteudo, fontMetrics().horizontalAdvance(modelo) + 12);
  conteudo = std::min(conteudo, PixelsDe(TovGrade::kCaracteresMaximos));
  // The title, with the room of the sort mark: on one line when the values
  // are as wide, else broken at the blank that makes it narrowest on two.
  const QString titulo = modelo_->headerData(coluna, Qt::Horizontal, Qt::DisplayRole).toString();
  const QFontMetrics fm = h->fontMetrics();
  const int margens = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) +
                      style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h) + 4;
  int largura = fm.size(0, titulo).width();
  if (largura + margens > conteudo && !titulo.contains(QLatin1Char('\n')))
    for (qsizetype i = titulo.indexOf(QLatin1Char(' ')); i > 0; i = titulo.indexOf(QLatin1Char(' '), i + 1))
      largura = std::min(largura, std::max(fm.horizontalAdvance(titulo.left(i)), fm.horizontalAdvance(titulo.mid(i + 1))));
  return std::max(largura + margens, conteudo);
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
  const bool temLinhas = modelo_->rowCount() > 0;
  // Titles wider than their column wrap: the header is as tall as the
  // tallest title.
  h->setDefaultAlignment(Qt::Alignment(QFlag(Qt::AlignCenter | Qt::TextWordWrap)));
  h->setTextElideMode(Qt::ElideNone);
  for (int c = 0; c < colunas; ++c) {
    db::Field& f = *modelo_->FieldAt(c);
    // A field's own width: not one this grid chose, nor the width of its
    // type that a stored layout writes for a column nobody sized.
    if (f.DisplayWidth > 0 && f.DisplayWidth != TTovQuery::LarguraDoTipo(f) && !automaticas_.contains(f.FieldName())) {
      setColumnWidth(c, PixelsDe(f.DisplayWidth));
      continue;
    }
    // A column without a width of its own shows its title and its values.
    const int largura = LarguraIdeal(c);
    setColumnWidth(c, largura);
    // With rows, the width chosen is the field's, so that a stored layout
    // keeps it; without rows there is nothing to measure yet.
    if (temLinhas) {
      f.DisplayWidth = CaracteresDe(largura);
      if (PixelsDe(f.DisplayWidth) < largura) ++f.DisplayWidth;  // never narrower when read back
      automaticas_.insert(f.FieldName());
    }
  }
  AjustaAlturaTitulos();
  aplicando_ = false;
}

void TTovGrade::AjustaAlturaTitulos() {
  QHeaderView* h = horizontalHeader();
  const QFontMetrics fm = h->fontMetrics();
  const int margens = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) +
                      style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h) + 4;
  int linhas = 1;
  for (int c = 0; modelo_ && c < modelo_->columnCount(); ++c) {
    const QString titulo = modelo_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, columnWidth(c) - margens), 10000),
                                    Qt::AlignCenter | Qt::TextWordWrap, titulo);
    linhas = std::max(linhas, (r.height() + fm.height() / 2) / std::max(1, fm.height()));
  }
  h->setMinimumHeight(linhas > 1 ? linhas * fm.height() + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 4
                                 : 0);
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
  if (db::Field* f = modelo_->FieldAt(secao)) {
    f->DisplayWidth = CaracteresDe(tamanho);
    automaticas_.remove(f->FieldName());
  }
  AjustaAlturaTitulos();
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

void TTovGrade::FundoSomenteLeitura() {
  if (!modelo_) return;
  modelo_->CellStyle = [this](const db::Field& f, int, int papel) -> QVariant {
    if (papel == Qt::BackgroundRole && f.ReadOnly) return palette().color(QPalette::Button);
    return {};
  };
}
