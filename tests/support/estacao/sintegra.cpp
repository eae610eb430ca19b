// Workstations writing the state file: two companies' files of March 2010
// into one folder at the same time; a file written while the other
// workstation regenerates the books it reads.
#include "base/DmTSI.h"
#include "fiscal/sintegra/Sintegra.h"
#include "platform/Exception.h"
#include "platform/os/DateTime.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"
#include "tests/support/estacao/LivrosDezembro.h"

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

// The state file of December 2026 of company 1 that stops between its
// registers: once register 50 is written it meets the books' workstation at
// the moment, then waits at the barrier until that one has regenerated the
// books.
struct EsperaAposRegistro50 : sintegra::TProgressoSintegra {
  qint64 momento = 0;
  bool leu50 = false, esperou = false;
  void MostraProgresso(const QString& tipo, const QString&) override {
    if (tipo == QLatin1String("50")) {
      leu50 = true;
      return;
    }
    if (leu50 && !esperou) {
      esperou = true;
      EsperaMomento(momento);
      Barreira::EsperaEstacao();
    }
  }
};

// ArquivoEntreLivros "sintegra" "T=<msecs>" <folder>: the state file that
// waits between its registers; answers the file's path.
// ArquivoEntreLivros "livros" "T=<msecs>": regenerates the books of December
// 2026 of company 1 once the other has written its register 50 (they meet at
// the moment), then arrives at the barrier where the other waits; answers
// the generation's result line.
const RegistroCenario arquivoEntreLivros("ArquivoEntreLivros", [](TDmTSI& dm, const QStringList& a) {
  const qint64 momento = a.value(1).mid(2).toLongLong();
  if (a.value(0) == QLatin1String("livros")) {
    EsperaMomento(momento);
    const QString linha = GeraLivrosDezembro(dm);
    Barreira::EsperaEstacao();
    return linha;
  }
  sintegra::TOpcoesSintegra o;
  o.Empresa = 1;
  o.Pasta = a.value(2);
  o.Arquivo = QStringLiteral("sint.txt");
  o.Inicio = os::EncodeDate(2026, 12, 1);
  o.Fim = os::EncodeDate(2026, 12, 31);
  o.Responsavel = QStringLiteral("FULANO");
  EsperaAposRegistro50 p;
  p.momento = momento;
  sintegra::TGeradorSintegra g(dm, o, &p);
  const QString caminho = g.Gera();
  if (!p.esperou) throw Exception(QStringLiteral("o arquivo não passou do registro 50"));
  return caminho;
});

}  // namespace

}  // namespace dvtest
