#pragma once
// Small helpers shared by the Filtros, Layout, Grade and Query pages of the
// report definition editor.
#include <QEvent>
#include <QString>
#include <functional>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "base/TovQuery.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/Erros.h"

namespace paginascad {

inline bool EditandoDados(const db::DataSet* ds) {
  return ds && (ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert);
}

// A column of the working copy as text (empty without the copy or the column).
inline QString TextoCampo(const db::DataSet* ds, const char* campo) {
  if (!ds || !ds->Active()) return QString();
  const db::Field* f = ds->FindField(QLatin1String(campo));
  return f ? f->AsString() : QString();
}

// Writes a column of the working copy when it is being edited and the value
// differs; false when it could not be written.
inline bool GravaCampo(db::DataSet* ds, const char* campo, const QString& valor) {
  if (!EditandoDados(ds)) return false;
  db::Field* f = ds->FindField(QLatin1String(campo));
  if (!f) return false;
  if (valor.isEmpty()) {
    if (!f->IsNull()) f->Clear();
  } else if (f->AsString() != valor) {
    f->SetAsString(valor);
  }
  return true;
}

// The page of that caption: the given one, or a new tab of the editor's
// page control when the frame has not made it.
inline QWidget* Pagina(QWidget*& pagina, QTabWidget* pgc, const QString& titulo, const char* nome) {
  if (!pagina) {
    pagina = new QWidget;
    pagina->setObjectName(QLatin1String(nome));
    if (pgc) pgc->addTab(pagina, titulo);
  }
  if (!pagina->layout()) new QVBoxLayout(pagina);
  return pagina;
}

// Runs a handler on one kind of event of a widget, without letting an
// exception through.
class FiltroEvento : public QObject {
 public:
  FiltroEvento(QObject* dono, QEvent::Type tipo, std::function<void()> f)
      : QObject(dono), tipo_(tipo), f_(std::move(f)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == tipo_) Protegido(f_);
    return false;
  }

 private:
  QEvent::Type tipo_;
  std::function<void()> f_;
};

inline void NoEvento(QWidget* w, QEvent::Type tipo, std::function<void()> f) {
  w->installEventFilter(new FiltroEvento(w, tipo, std::move(f)));
}

}  // namespace paginascad
