// A partner's open titles renegotiated by two workstations at once: each
// reads the titles and values them as its user would, waits for the other
// to have read them too, then writes its renegotiation.
#include <QCoreApplication>
#include <QDateTime>

#include "base/DmTSI.h"
#include "finance/collection/renegociacao.h"
#include "finance/dmTGF.h"
#include "finance/settlement/lancamentoBaixa.h"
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

// After the barrier, the workstations meet once more when the one that
// writes first is done: `DepoisDoOutro` waits for it (up to `prazoMs`, as a
// locked row keeps it from ever coming), `ChegouDepois` says it is done.
Barreira SegundoEncontro() {
  const QString t = qEnvironmentVariable(kEstacaoBarreira);
  return Barreira(t.section(QLatin1Char(':'), 1) + QStringLiteral("/depois"), t.section(QLatin1Char(':'), 0, 0).toInt());
}
void DepoisDoOutro(int prazoMs) {
  if (qEnvironmentVariable(kEstacaoBarreira).isEmpty()) return;
  SegundoEncontro().EsperaAte(QString::number(QCoreApplication::applicationPid()),
                              QDateTime::currentMSecsSinceEpoch() + prazoMs);
}
void ChegouDepois() {
  if (qEnvironmentVariable(kEstacaoBarreira).isEmpty()) return;
  SegundoEncontro().EsperaAte(QString::number(QCoreApplication::applicationPid()), 0);
}

// DesfazRenegociacao N: undoes renegotiation N; between its locked read and
// its writes it meets the other workstation and gives it time to write.
const RegistroCenario desfazRenegociacao("DesfazRenegociacao", [](TDmTSI& dm, const QStringList& a) {
  using namespace renegociacao;
  Desfaz(dm, a.value(0).toLongLong(), false, CarregaParametros(dm), [] {
    Barreira::EsperaEstacao();
    DepoisDoOutro(3000);
  });
  return QStringLiteral("ok");
});

// AlteraRenegociacao N NUFIN HISTORICO: changes the history of one new title
// of renegotiation N; after its first check it meets the other workstation
// and lets it write first.
const RegistroCenario alteraRenegociacao("AlteraRenegociacao", [](TDmTSI& dm, const QStringList& a) {
  using namespace renegociacao;
  const qint64 n = a.value(0).toLongLong();
  TTitulo t;
  for (const TTitulo& y : Le(dm.dba, ConsultaNovos(n)))
    if (y.value(QStringLiteral("NUFIN")).toLongLong() == a.value(1).toLongLong()) t = y;
  t[QStringLiteral("HISTORICO")] = a.value(2);
  Altera(dm, n, {t}, [] {
    Barreira::EsperaEstacao();
    DepoisDoOutro(3000);
  });
  return QStringLiteral("ok");
});

// BaixaParcela NUFIN: writes the title off at its amount due after the
// barrier, then tells the other workstation it is done (refused or not).
const RegistroCenario baixaParcela("BaixaParcela", [](TDmTSI& dm, const QStringList& a) {
  RegistraDmTGF();
  lancamentoBaixa::TLancamentoBaixa l = lancamentoBaixa::PreparaLancamento(dm, a.value(0).toLongLong());
  Barreira::EsperaEstacao();
  try {
    lancamentoBaixa::Baixa(dm, l);
  } catch (...) {
    ChegouDepois();
    throw;
  }
  ChegouDepois();
  return QStringLiteral("ok");
});

}  // namespace

}  // namespace dvtest
