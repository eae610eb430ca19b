// The registry of the workstation program's scenarios, and the scenarios
// of the base library.
#include <QMap>

#include "base/DmTSI.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {
QMap<QString, Cenario>& Cenarios() {
  static QMap<QString, Cenario> c;
  return c;
}
}  // namespace

void RegistraCenario(const QString& nome, Cenario cenario) { Cenarios().insert(nome, std::move(cenario)); }

const Cenario* BuscaCenario(const QString& nome) {
  auto it = Cenarios().constFind(nome);
  return it == Cenarios().constEnd() ? nullptr : &it.value();
}

namespace {

// PegaCodigo TABLE FIELD COUNT: takes COUNT codes of the table's counter,
// one at a time, and answers them comma-separated.
const RegistroCenario pegaCodigo("PegaCodigo", [](TDmTSI& dm, const QStringList& a) {
  QStringList codigos;
  const int vezes = a.value(2).toInt();
  for (int i = 0; i < vezes; ++i) codigos << QString::number(dm.PegaCodigo(a.value(0), a.value(1), 1, 0));
  return codigos.join(QLatin1Char(','));
});

}  // namespace

}  // namespace dvtest
