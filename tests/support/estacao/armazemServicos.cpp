// Workstations running the storage billing over the same contracts, or
// deleting the same weighing, at once: each reads what it will do, waits at
// the barrier for the other and then works.
#include "base/DmTSI.h"
#include "commercial/central/dmCancelNota.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "logistics/storage/cobrancaArmazenagem.h"
#include "logistics/storage/dmArm.h"
#include "logistics/weighing/dmPesagem.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// CobrancaArmazenagem INICIO FIM (yyyy-MM-dd): "A Q" with the notes made,
// or "!" and the refusal.
QString Cobranca(TDmTSI& dm, const QStringList& a) {
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  RegistroDmArm::Registra([&dm] { return new TdmArmServicos(dm); });
  ui::ScopedScript roteiro;
  TCobrancaArmazenagem run(dm);
  run.AntesDoContrato = [] { Barreira::EsperaEstacao(); };
  TFiltroCobranca f;
  f.Inicio = QDate::fromString(a.value(0), Qt::ISODate);
  f.Fim = QDate::fromString(a.value(1), Qt::ISODate);
  try {
    run.Gera(f);
    return QStringLiteral("%1 %2").arg(run.QtdArmazenagens).arg(run.QtdQuebras);
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
}

// ExcluiPesagem NUNOTA: "ok", or "!" and the refusal.
QString Exclusao(TDmTSI& dm, const QStringList& a) {
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  RegistroDmCancelNota::Registra([&dm] { return new TdmCancelNotaCentral(dm); });
  dm.ListaAcessos << QStringLiteral("TFRMPESAGEM=111111");
  ui::ScopedScript roteiro;
  roteiro.script.Push(ui::mrNo);
  TdmPesagemArmazem pesagem(dm);
  pesagem.AntesDaExclusao = [] { Barreira::EsperaEstacao(); };
  try {
    pesagem.ExcluiPesagem(a.value(0).toLongLong());
    return QStringLiteral("ok");
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
}

const RegistroCenario cobranca("CobrancaArmazenagem", Cobranca);
const RegistroCenario exclusao("ExcluiPesagem", Exclusao);

}  // namespace

}  // namespace dvtest
