#pragma once
// The profitability analysis of a note for a user (service central). The
// default shows nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TAnaliseRentabilidade : public QObject {
 public:
  explicit TAnaliseRentabilidade(QObject* dono = nullptr) : QObject(dono) {}
  virtual void ExibirAnaliseRentabilidade(qint64 nuNota, int codUsu) { Q_UNUSED(nuNota); Q_UNUSED(codUsu); }
};
using RegistroAnaliseRentabilidade = TRegistroServico<TAnaliseRentabilidade>;

inline void ExibirAnaliseRentabilidade(qint64 nuNota, int codUsu) {
  RegistroAnaliseRentabilidade::Instancia().ExibirAnaliseRentabilidade(nuNota, codUsu);
}
