// One workstation writing the ICMS-ST restitution file of company 1 for
// March 2010 with the inventory of a day of February into its own folder:
// both workstations wait at the barrier once their stock is traced and before the table is written, so that
// both replace the restitution table at the same time.
#include "base/DmTSI.h"
#include "fiscal/sintegra/Sintegra.h"
#include "platform/os/DateTime.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {
namespace sintegraRestituicao {

struct EsperaNoEstoque : sintegra::TProgressoSintegra {
  bool esperou = false;
  void MostraProgresso(const QString& tipo, const QString& id) override {
    if (!esperou && tipo == QLatin1String("CB001")) {
      esperou = true;
      Barreira::EsperaEstacao();
    }
  }
};

// GeraRestituicaoST <folder> <day of the inventory>: answers the file's path.
const RegistroCenario geraRestituicao("GeraRestituicaoST", [](TDmTSI& dm, const QStringList& a) {
  sintegra::TOpcoesSintegra o;
  o.Empresa = 1;
  o.Pasta = a.value(0);
  o.Arquivo = QStringLiteral("rest.txt");
  o.Inicio = os::EncodeDate(2010, 3, 1);
  o.Fim = os::EncodeDate(2010, 3, 31);
  o.DataInventario = os::EncodeDate(2010, 2, a.value(1).toInt());
  o.Responsavel = QStringLiteral("FULANO");
  o.Restituicao88 = true;
  EsperaNoEstoque p;
  sintegra::TGeradorSintegra g(dm, o, &p);
  const QString caminho = g.Gera();
  if (!p.esperou) Barreira::EsperaEstacao();
  return caminho;
});

}  // namespace sintegraRestituicao
}  // namespace

}  // namespace dvtest
