// An order invoiced directly from the note header, as a user at a
// workstation does: the order's header is opened and "Faturar Direto"
// pressed.
#include "base/DmTSI.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmResumo.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "finance/dmTGF.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// FaturaDiretoCabecalho NUNOTA: invoices the order through the header of
// letter P and answers the notes of the order's destination TOP that exist
// afterwards, comma-separated. A refusal fails the workstation with its
// message.
const RegistroCenario faturaDiretoCabecalho("FaturaDiretoCabecalho", [](TDmTSI& dm, const QStringList& a) {
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  RegistraDmTGF();
  struct Libera {
    ~Libera() { RegistroDmNumeracao::Registra({}); }
  } libera;
  ui::ScopedScript roteiro;
  // The preparation of the new note is answered without a person.
  TdmFaturamento::DialogosPreparo = false;
  DmFaturamento(dm).Espera = [](int) {};
  TfrmResumo resumo(nullptr, QLatin1Char('P'));
  resumo.SetPodeIncluir(true);
  resumo.SetPodeAlterar(true);
  const qint64 nuNota = a.value(0).toLongLong();
  resumo.AbrirNota(nuNota, QLatin1Char('P'));
  resumo.popFaturamentoClick();
  return dm.dba
      .SelectValue(QStringLiteral("SELECT MAX(NUNOTA) FROM TGFVAR WHERE NUNOTAORIG = :NUNOTA"),
                   {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
      .toString();
});

}  // namespace

}  // namespace dvtest
