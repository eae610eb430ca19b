// A partner's open titles renegotiated by two workstations at once: each
// reads the titles and values them as its user would, waits for the other
// to have read them too, then writes its renegotiation.
#include "base/DmTSI.h"
#include "finance/collection/renegociacao.h"
#include "platform/Erros.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// RenegociaTitulos CODPARC PARCELAS: answers "OK" and the renegotiation
// number, or "RECUSADO" and the refusal.
const RegistroCenario renegociaTitulos("RenegociaTitulos", [](TDmTSI& dm, const QStringList& a) {
  using namespace renegociacao;
  TFiltro f;
  f.Parceiro = a.value(0);
  const QList<TTitulo> escolhidos = Le(dm.dba, MontaConsulta(f));
  TOpcoes o;
  o.Parcelas = a.value(1).toInt();
  const TParametros p = CarregaParametros(dm);
  const QDate hoje = os::ToQDate(dm.DataServidor());
  TCriacao r;
  r.Parametros = p;
  r.Avaliacao = Avalia(dm, escolhidos, hoje, o, p, 0);
  r.Renegociacao = NovoNumeroRenegociacao(dm);
  TContexto ctx;
  ctx.Servidor = os::ToQDateTime(dm.DataHoraServidor());
  ctx.Renegociacao = r.Renegociacao;
  r.Novos = MontaPlano(r.Avaliacao, o, p, ctx);
  Barreira::EsperaEstacao();
  try {
    Cria(dm, r);
    return QStringLiteral("OK %1").arg(r.Renegociacao);
  } catch (const std::exception& e) {
    return QStringLiteral("RECUSADO ") + ::MensagemDe(e);
  }
});

}  // namespace

}  // namespace dvtest
