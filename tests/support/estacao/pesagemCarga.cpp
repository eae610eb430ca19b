// Workstations on one load-order weighing at once: each decides its
// reading, waits at the barrier inside the store's transaction and stores
// it; or each opens a weighing for the same vehicle.
#include "base/DmTSI.h"
#include "logistics/weighing/pesagemCarga.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace pesagemCarga_estacao {

// LeituraCarga NUPESAGEM PESO: "ok SEQUENCIA", or "!" and the refusal.
QString LeituraCarga(TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript roteiro;
  pescarga::TPesagemCarga p(dm);
  const qint64 n = a.value(0).toLongLong();
  try {
    const pescarga::Leitura l = p.DefineLeitura(n);
    p.DentroDaTransacao = [] { Barreira::EsperaEstacao(); };
    const QChar antes = p.GravaLeitura(l, num::Decimal::Inteiro(a.value(1).toLongLong()), 1, QStringLiteral("N"));
    p.DentroDaTransacao = {};
    p.AposLeitura(n, antes);
    return QStringLiteral("ok %1").arg(l.sequencia);
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
}

// PesagemVeiculo CODVEICULO: "ok", or "!" and the refusal.
QString PesagemVeiculo(TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript roteiro;
  pescarga::TPesagemCarga p(dm);
  p.DentroDaTransacao = [] { Barreira::EsperaEstacao(); };
  pescarga::Cabecalho c;
  c.codVeiculo = static_cast<int>(a.value(0).toLongLong());
  c.codMotorista = 8;
  c.codEmp = 1;
  c.codTipoPesagem = 5;
  try {
    p.IncluiCabecalho(c);
    return QStringLiteral("ok");
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
}

const RegistroCenario leituraCarga("LeituraCarga", LeituraCarga);
const RegistroCenario pesagemVeiculo("PesagemVeiculo", PesagemVeiculo);

}  // namespace pesagemCarga_estacao

}  // namespace dvtest
