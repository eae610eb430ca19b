/*
 * Sets up the columns of a list grid and remembers how each user arranges them. Fields are added
 * to the dataset with labels, formats and widths; a layout object attached to the grid then
 * applies the order and widths stored for the logged-in user under a key, and writes them back
 * when asked. Dragging a header only updates the model's order; storage waits for Salva. Separate
 * functions tie header clicks to the list's ordering and its sort arrow. The fields must exist
 * before the layout object is built, since it records their widths then.
 */
#include "finance/collection/forms/colunasLista.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "platform/db/GridModel.h"

namespace colunasLista {
namespace {
// "C<n>" and "WC<n>": the lines of a column arrangement.
bool LinhaDeColuna(const QString& linha) {
  // Case is ignored, so "c0=NUFIN" and "WC3=12" match, while "CX=1" does not and counts as another
  // setting.
  static const QRegularExpression re(QStringLiteral("^W?C\\d+="), QRegularExpression::CaseInsensitiveOption);
  return re.match(linha).hasMatch();
}
QStringList SoColunas(const QStringList& linhas) {
  QStringList r;
  for (const QString& l : linhas)
    if (LinhaDeColuna(l)) r << l;
  return r;
}
}  // namespace
}  // namespace colunasLista

void colunasLista::AdicionaCampos(db::DataSet& lista, const QList<TColuna>& colunas, int tamanhoTexto,
                                  int larguraTexto) {
  for (const TColuna& c : colunas) {
    db::Field& f = lista.AddField(QLatin1String(c.nome), c.tipo, c.tipo == db::FieldType::String ? tamanhoTexto : 0);
    f.DisplayLabel = QString::fromUtf8(c.rotulo);
    if (c.tipo == db::FieldType::Float) f.DisplayFormat = QStringLiteral("#,##0.00");
    if (c.tipo == db::FieldType::Date) f.DisplayFormat = QStringLiteral("dd/mm/yyyy");
    if (c.tipo == db::FieldType::DateTime) f.DisplayFormat = QStringLiteral("dd/mm/yy hh:nn");
    int palavra = 0;
    for (const QString& p : f.DisplayLabel.split(QLatin1Char(' '))) palavra = std::max<int>(palavra, p.size());
    // The width covers the longest single word of the label plus two, not the whole label: a date
    // labelled "Data Vencimento" gets max(10, 10 + 2) = 12.
    const int minima = c.tipo == db::FieldType::String ? larguraTexto : c.tipo == db::FieldType::DateTime ? 16 : 10;
    f.DisplayWidth = std::max(minima, palavra + 2);
  }
}

colunasLista::TLayoutLista::TLayoutLista(TTovGrade& grade, const QString& chave) : QObject(&grade), grade_(&grade) {
  connect(grade.horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
    // After the grid's own handling of the move.
    QTimer::singleShot(0, this, [this] { Moveu(); });
  });
  // The fields' own widths must be recorded before Carrega overwrites them, because a later load
  // under another key starts from them.
  if (db::DataSet* ds = grade.DataSet())
    for (int i = 0; i < ds->FieldCount(); ++i) larguras_[ds->Fields(i).FieldName()] = ds->Fields(i).DisplayWidth;
  Carrega(chave);
}

// Walks the visual positions from left to right and maps each to its model column, so the result
// is what the user sees, even before Moveu has passed a drag on to the model.
QStringList colunasLista::TLayoutLista::Ordem() const {
  QStringList r;
  if (!grade_ || !grade_->Modelo()) return r;
  QHeaderView* h = grade_->horizontalHeader();
  for (int visual = 0; visual < grade_->Modelo()->columnCount(); ++visual)
    if (db::Field* f = grade_->CampoDaColuna(h->logicalIndex(visual))) r << f->FieldName();
  return r;
}

void colunasLista::TLayoutLista::Moveu() {
  if (!grade_ || !grade_->Modelo()) return;
  const QStringList ordem = Ordem();
  QStringList doModelo;
  for (int c = 0; c < grade_->Modelo()->columnCount(); ++c) doModelo << grade_->CampoDaColuna(c)->FieldName();
  // The model takes the order the user left: the list keeps it when filled again.
  if (ordem != doModelo) grade_->Modelo()->SetColumnOrder(ordem);
}

// Can be called again to switch keys; lidas_ then holds the new key's column lines, against which
// Salva detects changes.
void colunasLista::TLayoutLista::Carrega(const QString& chave) {
  chave_ = chave;
  lidas_.clear();
  if (!grade_ || !grade_->Modelo() || !grade_->DataSet()) return;
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, chave_, linhas);
  lidas_ = SoColunas(linhas);
  QHash<QString, QString> v;
  for (const QString& l : lidas_) {
    const int i = l.indexOf(QLatin1Char('='));
    // The filter guarantees an "=" in the line. Keys are uppercased because it also accepts lower
    // case, while the lookups below use "C" and "WC".
    v[l.left(i).toUpper()] = l.mid(i + 1);
  }
  QStringList ordem;
  db::DataSet& ds = *grade_->DataSet();
  // Another key starts from the fields' own arrangement.
  for (auto it = larguras_.cbegin(); it != larguras_.cend(); ++it)
    if (db::Field* f = ds.FindField(it.key())) f->DisplayWidth = it.value();
  // Reading stops at the first missing number: with C0, C1 and C3 stored, C3 is ignored. A missing
  // or non-positive width keeps the field's own.
  for (int n = 0; v.contains(QStringLiteral("C%1").arg(n)); ++n) {
    db::Field* f = ds.FindField(v.value(QStringLiteral("C%1").arg(n)));
    if (!f) continue;  // a column the list no longer has
    ordem << f->FieldName();
    bool ok = false;
    const int largura = v.value(QStringLiteral("WC%1").arg(n)).toInt(&ok);
    if (ok && largura > 0) f->DisplayWidth = largura;
  }
  grade_->Modelo()->SetColumnOrder(ordem);
  grade_->AplicaLayout();
}

void colunasLista::TLayoutLista::Salva() {
  if (!grade_ || !grade_->DataSet()) return;
  QStringList colunas;
  const QStringList ordem = Ordem();
  for (int n = 0; n < ordem.size(); ++n) {
    const db::Field& f = grade_->DataSet()->FieldByName(ordem[n]);
    colunas << QStringLiteral("C%1=%2").arg(n).arg(f.FieldName())
            << QStringLiteral("WC%1=%2").arg(n).arg(grade_->CaracteresDe(grade_->columnWidth(grade_->horizontalHeader()->logicalIndex(n))));
  }
  // An unchanged arrangement costs no write.
  if (colunas == lidas_) return;
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  // The key may also hold lines that are not columns. They are read afresh and written back ahead
  // of the new column lines, otherwise saving would drop them.
  dm.CarregarConfiguracao(dm.CodUsuLogado, chave_, linhas);
  QStringList outras;
  for (const QString& l : linhas)
    if (!LinhaDeColuna(l)) outras << l;
  dm.SalvarConfiguracao(dm.CodUsuLogado, chave_, outras + colunas);
  lidas_ = colunas;
}

void colunasLista::MostraOrdem(TTovGrade& grade, const QString& campo, bool ascendente) {
  QHeaderView* h = grade.horizontalHeader();
  for (int c = 0; grade.Modelo() && c < grade.Modelo()->columnCount(); ++c)
    if (grade.CampoDaColuna(c)->FieldName().compare(campo, Qt::CaseInsensitive) == 0) {
      h->setSortIndicatorShown(true);
      h->setSortIndicator(c, ascendente ? Qt::AscendingOrder : Qt::DescendingOrder);
      return;
    }
  h->setSortIndicatorShown(false);
}

// The click handler keeps references to campo and ascendente, so both must outlive the grid; the
// two callbacks are copied.
void colunasLista::LigaOrdenacao(TTovGrade& grade, QString& campo, bool& ascendente, const std::function<void()>& reabre,
                                 const std::function<void(const std::function<void()>&)>& protegido) {
  TTovGrade* g = &grade;
  QObject::connect(grade.horizontalHeader(), &QHeaderView::sectionClicked, &grade, [g, &campo, &ascendente, reabre, protegido](int coluna) {
    db::Field* f = g->CampoDaColuna(coluna);
    if (!f) return;
    const QString antes = campo;
    const bool antesAsc = ascendente;
    if (f->FieldName().compare(campo, Qt::CaseInsensitive) == 0) {
      ascendente = !ascendente;
    } else {
      campo = f->FieldName();
      ascendente = true;
    }
    // The new ordering is already set here, so reabre can read it. protegido must run the function
    // before returning, since it refers to this handler's locals.
    protegido([&] {
      try {
        reabre();
      } catch (...) {
        // A failed reopening restores the previous ordering and arrow, then passes the exception
        // on to protegido.
        campo = antes;
        ascendente = antesAsc;
        MostraOrdem(*g, campo, ascendente);
        throw;
      }
      MostraOrdem(*g, campo, ascendente);
    });
  });
  MostraOrdem(grade, campo, ascendente);
}
