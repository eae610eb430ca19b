// The cash register of the point of sale opened and closed by two
// workstations at once.
#include "base/DmTSI.h"
#include "base/tsi/Caixa.h"
#include "pos/cash/fechaCaixa.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// AbreCaixaPdv CONTA: opens the logged user's register on the account after
// both stations looked for an open one; answers its NUCAIXA.
const RegistroCenario abreCaixaPdv("AbreCaixaPdv", [](TDmTSI& dm, const QStringList& a) {
  // No window on a workstation: the register is answered, a failure raised.
  dm.Janelas.MostraCaixa = nullptr;
  QString falha;
  dm.Janelas.Mensagem = [&falha](const QString& texto) { falha = texto; };
  dm.Caixa().AntesDeGravarCaixa = [] { Barreira::EsperaEstacao(); };
  if (!dm.AbreCaixa(dm.CodUsuLogado, a.value(0).toInt(), false, false)) throw Exception(falha);
  return QString::number(dm.CaixaAberto);
});

// FechaCaixaPdv NUCAIXA: closes the register, bleeding its balance; each
// station waits a short while for the other once it holds the register.
const RegistroCenario fechaCaixaPdv("FechaCaixaPdv", [](TDmTSI& dm, const QStringList& a) {
  dm.CaixaAberto = a.value(0).toInt();
  TFechaCaixa fecha(dm);
  fecha.AntesDeFechar = [] {
    try {
      Barreira::EsperaEstacao(1500);
    } catch (const std::exception&) {
    }
  };
  fecha.Fecha(nullptr);
  return QStringLiteral("OK");
});

}  // namespace

}  // namespace dvtest
