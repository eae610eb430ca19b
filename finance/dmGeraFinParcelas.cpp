// Titles of a note typed by the user (a down payment and equal instalments
// from a first due date), a new total spread over the existing titles, the
// deletion of the generated titles and the small questions about them.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "finance/dmGeraFin.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

using gerafin::TCampos;
using gerafin::TLinha;
using gerafin::TNotaFin;
using num::Decimal;

namespace {
namespace dmGeraFinParcelas {

// Lets the title rules work on a row in memory through the same interface as a dataset. It holds a
// reference, so what the rules write lands in the caller's row, which must outlive it. Any column
// can be written, so Tem answers true.
class TCamposMapa : public TCampos {
 public:
  explicit TCamposMapa(TLinha& l) : l_(l) {}
  QVariant Le(const QString& c) const override { return l_.value(c); }
  void Poe(const QString& c, const QVariant& v) override { l_.insert(c, v); }
  bool Tem(const QString&) const override { return true; }
  using TCampos::Poe;

 private:
  TLinha& l_;
};

// The null test is needed because NOT IN alone would drop titles with a null DESDOBDUPL. ordem is
// joined in as the ORDER BY text, and tabela gets the whole statement before it runs.
QList<TLinha> Gerados(db::Connection& c, qint64 nuNota, const QString& ordem,
                      const std::function<QString(const QString&)>& tabela) {
  return conv::Linhas(c,
                      tabela(QStringLiteral("SELECT * FROM TGFFIN WHERE NUNOTA = :NUNOTA AND NUNOTA <> 0 AND NUFIN > 0"
                                     " AND (DESDOBDUPL IS NULL OR DESDOBDUPL NOT IN ('M', 'V', 'F', 'K', 'T')) ORDER BY ") +
                             ordem),
                      conv::Nota(nuNota));
}

}  // namespace dmGeraFinParcelas
}  // namespace

void TDMGeraFinFinanceiro::GeraFinanceiroParcelado(qint64 codTipVenda, int n, const QString& provisaoTexto,
                                                   Decimal juro, Decimal entrada, Decimal valor, const QDate& primeiro,
                                                   int sinal, qint64 nuNota) {
  if (!primeiro.isValid() || n <= 0) return;
  // Accounts, rates and places kept from an earlier operation are dropped, so this one reads
  // current data.
  LimpaCache();
  const QString provisao = provisaoTexto.left(1);
  // Kept in the object because PreencheNovoTitulo uses it later for a title added by hand.
  provisao_ = provisao;
  const TNotaFin nota = AbreNota(nuNota);
  RefusaNotaSemValor(nota, true);
  if (nota.Valor("VLRVENDOR") > Decimal()) throw Exception(QStringLiteral("Não preparado p/trabalhar com Vendor."));

  const Decimal e = entrada.Arredonda(2);
  // A positive ValorPendente is spread as it stands; otherwise the total less v3 and the down
  // payment, plus interest. The variable then serves as the remainder still to hand out.
  Decimal a = ValorPendente > 0 ? num::Dec(ValorPendente) : valor - nota.v3 - e + juro;
  // 100.00 in 3 gives 33.33, 33.33 and a last title of 33.34, which takes the remainder.
  const Decimal p = a.Dividido(Decimal::Inteiro(n)).Arredonda(2);

  // The note is locked before its titles are checked or deleted, so the check still holds when the
  // delete runs.
  TravaERevisaNota(nuNota);
  if (ValorPendente < 0) {
    // Only the generated, unsettled titles go; commission and settled ones
    // stay (a settled or renegotiated title refuses the whole operation).
    VerificaParcelasBaixadas(nuNota);
    ApagaGerados(nuNota, nullptr);
  }

  // The first plan row shapes the down payment and the last one all the instalments. An empty plan
  // gives empty rows, whose codes read as zero.
  const QList<TLinha> plano = PlanoDe(codTipVenda);
  const TLinha primeiraLinha = plano.isEmpty() ? TLinha() : plano.first();
  const TLinha ultimaLinha = plano.isEmpty() ? TLinha() : plano.last();
  // The order of the fills matters: the note part writes neutral values first, the plan overwrites
  // them, and the account choice reads the company and bank already set.
  auto novo = [&](const TLinha& ppg, TLinha& t) {
    dmGeraFinParcelas::TCamposMapa campos(t);
    qint64 codEmp = 0, codParc = 0;
    EmpresaPorTipo(ppg, nota, codEmp);
    if (!ParceiroPorTipo(ppg, nota, codParc)) codParc = nota.Int("CODPARC");
    PreencheDadosNota(campos, ppg, nota, sinal, provisao, codEmp, codParc);
    PreencheDadosPlano(campos, ppg, nota);
    EscolheContaBancaria(campos, ppg, nota);
  };
  // The down payment is number 1 and falls due on the negotiation date; the instalments are then
  // numbered from 2.
  if (e > Decimal()) {
    TLinha t;
    novo(primeiraLinha, t);
    dmGeraFinParcelas::TCamposMapa campos(t);
    campos.Poe("DESDOBRAMENTO", QStringLiteral("1"));
    campos.PoeDec("VLRDESDOB", e);
    campos.Poe("DTVENC", nota.Data("DTNEG"));
    RegrasGravacao(campos, nota, sinal, true);
    InsereTitulo(t);
  }

  qint64 parceiroDias = nota.Int("CODPARC");
  if (!ParceiroPorTipo(ultimaLinha, nota, parceiroDias)) parceiroDias = nota.Int("CODPARC");
  // Today is the server's date, not the workstation's.
  const QDate hoje = os::ToQDate(DmTSI().DataServidor());
  const int diaFixo = primeiro.day();
  const int intervalo = IntervaloParcelas();
  int mesAnterior = 0;
  for (int k = 1; k <= n; ++k) {
    TLinha t;
    novo(ultimaLinha, t);
    dmGeraFinParcelas::TCamposMapa campos(t);
    campos.Poe("SEQUENCIA", QVariant());
    campos.Poe("DESDOBRAMENTO", QString::number(e.Zero() ? k : k + 1));
    if (k < n) {
      campos.PoeDec("VLRDESDOB", p);
      a -= p;
    } else {
      campos.PoeDec("VLRDESDOB", a.Arredonda(2));
    }
    QDate d;
    // Under TipoPrazo 1, a first date equal to today counts as the start, so the first title falls
    // one interval later. Any other first date is itself the first due date. With 30 days and 10
    // May as first date, the titles fall on 9 June and 9 July if that is today, else on 10 May and
    // 9 June.
    if (TipoPrazo == 1 && primeiro == hoje) {
      d = primeiro.addDays(static_cast<qint64>(k) * intervalo);
    } else if (k == 1) {
      d = primeiro;
    } else if (TipoPrazo == 1) {
      d = primeiro.addDays(static_cast<qint64>(k - 1) * intervalo);
    } else {
      d = gerafin::AplicaDiaFixo(primeiro.addDays(static_cast<qint64>(k - 1) * 30), diaFixo, mesAnterior);
    }
    // Taken before the move off weekends and holidays: a date pushed into the next month must not
    // make the next instalment skip that month.
    mesAnterior = d.month();
    d = ProximoDiaUtil(d, parceiroDias, nota);
    campos.Poe("DTVENC", d);
    RegrasGravacao(campos, nota, sinal, true);
    InsereTitulo(t);
  }
  // Runs after all titles are stored, because the last one takes the rounding left by the others.
  if (Config().geraImposto) RedistribuiRetencoes(nota);
}

// Works on the titles that exist and creates none: it changes values or deletes, while the due
// dates stay as inputs to the rules.
void TDMGeraFinFinanceiro::RedistribuiParcelas(int n, qint64 nuNota, Decimal juro, Decimal entrada, Decimal valor,
                                               int sinal) {
  if (n <= 0) return;
  LimpaCache();
  const TNotaFin nota = AbreNota(nuNota);
  TravaERevisaNota(nuNota);
  VerificaParcelasBaixadas(nuNota);
  // By due date, so the down payment goes to the earliest title.
  QList<TLinha> titulos = dmGeraFinParcelas::Gerados(Con(), nuNota, QStringLiteral("DTVENC, NUFIN"),
                                                              [this](const QString& q) { return Tit(q); });
  const Decimal e = entrada.Arredonda(2);
  Decimal r = valor - nota.v3 - e + juro;
  const Decimal p = r.Dividido(Decimal::Inteiro(n)).Arredonda(2);
  int i = 0;
  auto grava = [&](TLinha& t, Decimal v) {
    // A title that already has its value is neither written nor run through the rules again.
    if (num::Dec(t.value(QStringLiteral("VLRDESDOB")).toDouble()) == v) return;
    dmGeraFinParcelas::TCamposMapa campos(t);
    campos.PoeDec("VLRDESDOB", v);
    RegrasGravacao(campos, nota, sinal, false);
    AtualizaTitulo(t);
  };
  if (e > Decimal() && !titulos.isEmpty()) {
    grava(titulos[0], e);
    i = 1;
  }
  // The first n titles after the down payment take the spread; the titles
  // beyond them go, so that the titles add up to the total.
  for (int k = 1; i < titulos.size(); ++i, ++k) {
    // With n = 2, 100.00 and four titles, the first two get 50.00 each and the other two are
    // deleted.
    if (k > n) {
      Con().ExecSQL(Tit(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = :NUFIN")),
                    {{QStringLiteral("NUFIN"), conv::Int(titulos[i].value(QStringLiteral("NUFIN")).toLongLong())}});
      continue;
    }
    // The nth title takes what is left after the rounded shares, not the share itself.
    if (k == n) {
      grava(titulos[i], r.Arredonda(2));
    } else {
      grava(titulos[i], p);
      r -= p;
    }
  }
  if (Config().geraImposto) RedistribuiRetencoes(nota);
}

void TDMGeraFinFinanceiro::ExcluiFinanceiro(qint64 nuNota) {
  AbreNota(nuNota);
  db::Connection& c = Con();
  // A transaction of its own only when the caller has none; undone when
  // anything fails.
  db::Transaction propria(c);
  // Lock, check and delete share one transaction. A settled title stops the operation at the
  // check, before anything is deleted.
  TravaERevisaNota(nuNota);
  VerificaParcelasBaixadas(nuNota);
  ApagaGerados(nuNota, nullptr);
  propria.Commit();
}

// Reads the first column of the first row: the value of the title due on the negotiation date with
// the lowest DESDOBRAMENTO. Without such a title the result is zero.
Decimal TDMGeraFinFinanceiro::ValorEntrada(qint64 nuNota) {
  return num::Dec(Con()
      .SelectValue(Tit(QStringLiteral("SELECT VLRDESDOB, DESDOBRAMENTO FROM TGFFIN WHERE DTNEG = DTVENC AND NUNOTA = :NUNOTA"
                                      " ORDER BY DESDOBRAMENTO")),
                   conv::Nota(nuNota))
                      .toDouble());
}

QDate TDMGeraFinFinanceiro::PrimeiroVencimento(qint64 nuNota) {
  const QVariant v = Con().SelectValue(
      Tit(QStringLiteral("SELECT MIN(DTVENC) FROM TGFFIN WHERE NUNOTA = :NUNOTA AND DESDOBRAMENTO <> '0'")), conv::Nota(nuNota));
  // The minimum may arrive as a date, a date with time or a text; a text is read from its first 10
  // characters as yyyy-MM-dd. Without titles the returned date is invalid.
  if (v.typeId() == QMetaType::QDate) return v.toDate();
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
  return QDate::fromString(v.toString().left(10), Qt::ISODate);
}
