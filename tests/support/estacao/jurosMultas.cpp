// Interest written by one workstation while another settles one of the
// titles: the settling one changes its title and holds the change open
// until both have read, then commits; the writing one calculates, waits,
// and writes. And two workstations forming duplicates of the same titles.
#include <QDate>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "finance/collection/jurosMultas.h"
#include "finance/dmTGF.h"
#include "platform/Erros.h"
#include "platform/db/Connection.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// JurosOuBaixa juros CODPARC: answers "BAIXADOS" and the titles left alone.
// JurosOuBaixa baixa NUFIN: answers "OK".
const RegistroCenario jurosOuBaixa("JurosOuBaixa", [](TDmTSI& dm, const QStringList& a) {
  using namespace jurosMultas;
  if (a.value(0) == QLatin1String("baixa")) {
    db::Transaction t(dm.dba);
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = CURRENT_TIMESTAMP WHERE NUFIN = :N"),
                   {{QStringLiteral("N"), conv::Int(a.value(1).toLongLong())}});
    Barreira::EsperaEstacao();
    t.Commit();
    return QStringLiteral("OK");
  }
  RegistraDmTGF();
  TFiltro f;
  f.Parceiro = a.value(1);
  f.Ordem = QStringLiteral("NUFIN");
  QList<TTitulo> lista = renegociacao::Le(dm.dba, MontaLista(f));
  const TParametros p = CarregaParametros(dm);
  const QDate base(2026, 3, 10);
  Calcula(dm, lista, base, p, {});
  Barreira::EsperaEstacao();
  QStringList r;
  for (qint64 n : Grava(dm, lista, base, p)) r << QString::number(n);
  return QStringLiteral("BAIXADOS ") + r.join(QLatin1Char(' '));
});

}  // namespace

}  // namespace dvtest

#include "finance/collection/formacaoDup.h"

namespace dvtest {

namespace {

// FormaDuplicatas: the receivables of March grouped by partner; answers
// "OK" and the numbers, or "RECUSADO" and the refusal. The two users meet
// once each has locked and read the titles again: with the row locks the
// second waits on the first's lock and never arrives, so the first goes on
// after a short wait; without them both arrive and write.
const RegistroCenario formaDuplicatas("FormaDuplicatas", [](TDmTSI& dm, const QStringList&) {
  using namespace formacaoDup;
  TFiltro f;
  f.Inicio = QDate(2026, 3, 1);
  f.Fim = QDate(2026, 3, 31);
  f.Agrupar = true;
  const QList<TTitulo> l = renegociacao::Le(dm.dba, MontaLista(f));
  TOpcoes o;
  o.Agrupar = true;
  const QList<TGrupo> g = Agrupa(l, f, o, QDate(2026, 3, 31));
  o.TitulosLidos = [] {
    try {
      Barreira::EsperaEstacao(2000);
    } catch (const std::exception&) {
    }
  };
  try {
    const TResultado r = Forma(dm, l, g, o);
    QStringList n;
    for (qint64 x : r.Duplicatas) n << QString::number(x);
    return QStringLiteral("OK ") + n.join(QLatin1Char(' '));
  } catch (const std::exception& e) {
    return QStringLiteral("RECUSADO ") + ::MensagemDe(e);
  }
});

}  // namespace

}  // namespace dvtest
