#pragma once
// The profitability analysis of a note for a user, and the editable one
// that prices the note (service central). The defaults show nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TAnaliseRentabilidade : public QObject {
 public:
  explicit TAnaliseRentabilidade(QObject* dono = nullptr) : QObject(dono) {}
  virtual void ExibirAnaliseRentabilidade(qint64 nuNota, int codUsu) { Q_UNUSED(nuNota); Q_UNUSED(codUsu); }
  virtual void ExibirAnaliseRentabilidadeEdicao(qint64 nuNota) { Q_UNUSED(nuNota); }
};
using RegistroAnaliseRentabilidade = TRegistroServico<TAnaliseRentabilidade>;

inline void ExibirAnaliseRentabilidade(qint64 nuNota, int codUsu) {
  RegistroAnaliseRentabilidade::Instancia().ExibirAnaliseRentabilidade(nuNota, codUsu);
}

inline void ExibirAnaliseRentabilidadeEdicao(qint64 nuNota) {
  RegistroAnaliseRentabilidade::Instancia().ExibirAnaliseRentabilidadeEdicao(nuNota);
}
