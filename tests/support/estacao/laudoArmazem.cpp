// Workstations confirming or approving the same analysis report: each sees
// it open (or not approved), waits at the barrier for the other and then
// asks the module.
#include "base/DmTSI.h"
#include "base/servicos/IFrmSolicitLibLimite.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "logistics/storage/dmLaudoArmazem.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// The release request recorded as a pending row, as the dialog closed with
// OK leaves it.
class SolicitacaoEstacao : public TServicoSolicitLibLimite {
 public:
  explicit SolicitacaoEstacao(TDmTSI& dm) : dm_(dm) {}
  void RegistrarSolicitacao(qint64 nuChave, int evento, const QString& tabela, num::Decimal vlrAtual, num::Decimal,
                            num::Decimal, bool, int sequencia, const QString& observacao, int) override {
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, VLRATUAL, OBSERVACAO)"
                                   " VALUES (:N, :T, :E, :S, :V, :O)"),
                    {{QStringLiteral("N"), {nuChave}},
                     {QStringLiteral("T"), {tabela}},
                     {QStringLiteral("E"), {evento}},
                     {QStringLiteral("S"), {sequencia}},
                     {QStringLiteral("V"), {vlrAtual.Valor()}},
                     {QStringLiteral("O"), {observacao}}});
  }

 private:
  TDmTSI& dm_;
};

QString LaudoNaEstacao(TDmTSI& dm, const QStringList& a, bool aprova) {
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  RegistroSolicitLibLimite::Registra([&dm] { return new SolicitacaoEstacao(dm); });
  ui::ScopedScript roteiro;
  dm.HierGrupoProd.Mascara = QStringLiteral("99.99.999");
  TdmLaudoArmazem laudo(dm);
  laudo.AposLerLaudo = [] { Barreira::EsperaEstacao(); };
  try {
    if (aprova)
      laudo.AprovaLaudo(a.value(0).toLongLong());
    else
      laudo.ConfirmaLaudo(a.value(0).toLongLong());
    return QStringLiteral("ok");
  } catch (const Exception& e) {
    return QStringLiteral("!") + e.Message();
  }
}

// ConfirmaLaudo NUCLL / AprovaLaudo NUCLL: "ok", or "!" and the refusal.
const RegistroCenario confirmaLaudo("ConfirmaLaudo",
                                    [](TDmTSI& dm, const QStringList& a) { return LaudoNaEstacao(dm, a, false); });
const RegistroCenario aprovaLaudo("AprovaLaudo",
                                  [](TDmTSI& dm, const QStringList& a) { return LaudoNaEstacao(dm, a, true); });

}  // namespace

}  // namespace dvtest
