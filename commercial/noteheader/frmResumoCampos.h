#pragma once
// Small helpers the header's handler files share: reading a field of a
// dataset that may be closed or lack it, writing a value the code decided
// into a field the user may not type in, and scope guards for detached
// field handlers and for marks.
#include <QString>
#include <functional>
#include <utility>

#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/escritaForcada.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/num/Decimal.h"

namespace resumo {

// The field, or null when the dataset is closed or has no such field.
inline db::Field* Campo(db::DataSet& d, const char* nome) {
  return d.Active() ? d.FindField(QLatin1String(nome)) : nullptr;
}
inline QString Texto(db::DataSet& d, const char* nome) {
  db::Field* f = Campo(d, nome);
  return f ? f->AsString().trimmed() : QString();
}
inline double Num(db::DataSet& d, const char* nome) {
  db::Field* f = Campo(d, nome);
  return f ? f->AsFloat() : 0.0;
}
// An amount of the record, exact as stored (0 without the field or value).
inline num::Decimal Valor(db::DataSet& d, const char* nome) {
  db::Field* f = Campo(d, nome);
  return f ? f->AsDecimal() : num::Decimal();
}
inline qint64 Int(db::DataSet& d, const char* nome) {
  db::Field* f = Campo(d, nome);
  return f ? f->AsInteger() : 0;
}

// Whether the dataset holds a pending insert or edit.
inline bool Editando(db::DataSet& d) {
  return d.State() == db::DataSetState::Edit || d.State() == db::DataSetState::Insert;
}

// The registered note engine, or null when only the plain numbering
// service is registered.
inline TdmNumeracaoMotor* MotorNotas() {
  return RegistroDmNumeracao::Registrado() ? dynamic_cast<TdmNumeracaoMotor*>(&RegistroDmNumeracao::Instancia())
                                           : nullptr;
}

using ::EscreveForcado;

// Detaches a field's change and/or text handlers until the end of the scope.
class SemEventos {
 public:
  SemEventos(db::Field* f, bool onChange, bool onSetText) : f_(f) {
    if (!f_) return;
    if (onChange) {
      change_ = std::move(f_->OnChange);
      f_->OnChange = nullptr;
      tirouChange_ = true;
    }
    if (onSetText) {
      setText_ = std::move(f_->OnSetText);
      f_->OnSetText = nullptr;
      tirouSetText_ = true;
    }
  }
  ~SemEventos() {
    if (!f_) return;
    if (tirouChange_) f_->OnChange = std::move(change_);
    if (tirouSetText_) f_->OnSetText = std::move(setText_);
  }
  SemEventos(const SemEventos&) = delete;
  SemEventos& operator=(const SemEventos&) = delete;

 private:
  db::Field* f_;
  std::function<void(db::Field&)> change_;
  std::function<void(db::Field&, const QString&)> setText_;
  bool tirouChange_ = false, tirouSetText_ = false;
};

// Sets a mark until the end of the scope (its previous value comes back).
class Marca {
 public:
  explicit Marca(bool& m) : m_(m), antes_(m) { m_ = true; }
  ~Marca() { m_ = antes_; }
  Marca(const Marca&) = delete;
  Marca& operator=(const Marca&) = delete;

 private:
  bool& m_;
  bool antes_;
};

}  // namespace resumo
