// One workstation writing the state file of a company for March 2010 into
// a folder: both workstations wait at the barrier once their first note
// line is written, so that the two files are written at the same time.
#include "base/DmTSI.h"
#include "fiscal/sintegra/Sintegra.h"
#include "platform/os/DateTime.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

struct EsperaNaPrimeiraNota : sintegra::TProgressoSintegra {
  bool esperou = false;
  void MostraProgresso(const QString& tipo, const QString& id) override {
    if (!esperou && tipo == QLatin1String("50") && !id.isEmpty()) {
      esperou = true;
      Barreira::EsperaEstacao();
    }
  }
};

// GeraSintegra <company> <folder>: answers the file's path.
const RegistroCenario geraSintegra("GeraSintegra", [](TDmTSI& dm, const QStringList& a) {
  sintegra::TOpcoesSintegra o;
  o.Empresa = a.value(0).toInt();
  o.Pasta = a.value(1);
  o.Arquivo = QStringLiteral("sint.txt");
  o.VariasEmpresas = true;
  o.Inicio = os::EncodeDate(2010, 3, 1);
  o.Fim = os::EncodeDate(2010, 3, 31);
  o.Responsavel = QStringLiteral("FULANO");
  o.Reg51 = true;
  o.Reg55 = true;
  EsperaNaPrimeiraNota p;
  sintegra::TGeradorSintegra g(dm, o, &p);
  const QString caminho = g.Gera();
  if (!p.esperou) Barreira::EsperaEstacao();
  return caminho;
});

}  // namespace

}  // namespace dvtest
