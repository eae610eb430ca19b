// Numbers taken from tables by two workstations at once: print numbers of
// saved pages, duplicate numbers of a company, bank numbers of an account,
// price-table versions of a day and the boletos printed from titles; and a
// user's settings row of a form saved by two of his workstations.
#include <QDate>
#include <optional>

#include "base/DmTSI.h"
#include "base/report/dmRelatImpressao.h"
#include "base/tsi/Parametros.h"
#include "base/servicos/IExtenso.h"
#include "pricing/rotinasPreco.h"
#include "finance/collection/bankslip/dmNossoNumero.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "print/frmFuncoesImpressao.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// SalvaConfiguracao FORM LINHA [transacao]: saves the logged user's settings
// of the form (inside a transaction of its own when asked; on SQLite one
// workstation's transaction keeps the other out of the database), meeting
// the other workstation between the read of the stored row and the write;
// answers "ok".
const RegistroCenario salvaConfiguracao("SalvaConfiguracao", [](TDmTSI& dm, const QStringList& a) {
  dm.Parametros().AntesDeGravarConfiguracao = [] { Barreira::EsperaEstacao(); };
  std::optional<db::Transaction> t;
  if (a.value(2) == QLatin1String("transacao")) t.emplace(dm.dba);
  dm.SalvarConfiguracao(dm.CodUsuLogado, a.value(0), {a.value(1)});
  if (t) t->Commit();
  return QStringLiteral("ok");
});

// ReservaImpressao N: claims N print numbers of saved pages, one at a time,
// and answers them comma-separated.
const RegistroCenario reservaImpressao("ReservaImpressao", [](TDmTSI& dm, const QStringList& a) {
  TdmRelatImpressao eng(dm);
  QStringList numeros;
  for (int i = 0; i < a.value(0).toInt(); ++i) numeros << QString::number(eng.ReservaProximoNumeroImpressao());
  return numeros.join(QLatin1Char(','));
});

// DuplicataTitulos PRIMEIRO N CODEMP: gives the titles PRIMEIRO to
// PRIMEIRO + N - 1 their duplicate numbers from the company's counter and
// answers "NUFIN=number" comma-separated.
const RegistroCenario duplicataTitulos("DuplicataTitulos", [](TDmTSI& dm, const QStringList& a) {
  TDMNossoNumeroFinanceiro nn(dm);
  const qint64 primeiro = a.value(0).toLongLong();
  QStringList pares;
  for (int i = 0; i < a.value(1).toInt(); ++i)
    pares << QStringLiteral("%1=%2").arg(primeiro + i).arg(nn.DefineNumeroDuplicata(0, primeiro + i, a.value(2).toInt()));
  return pares.join(QLatin1Char(','));
});

// NossoNumeroConta CONTA N: draws N bank numbers of the account and answers
// them comma-separated.
const RegistroCenario nossoNumeroConta("NossoNumeroConta", [](TDmTSI& dm, const QStringList& a) {
  TDMNossoNumeroFinanceiro nn(dm);
  QStringList numeros;
  for (int i = 0; i < a.value(1).toInt(); ++i) {
    qint64 duplicata = 0;
    QString numero;
    nn.MontaNossoNumero(a.value(0).toInt(), duplicata, numero, 0, 0, QDate(2030, 1, 1));
    numeros << numero;
  }
  return numeros.join(QLatin1Char(','));
});

// VersaoPreco N PRECO: confirms the price PRECO of product 1 in table 0 for
// N days from 2030-01-01 on, a transaction a day as the price screen does,
// and answers "day=NUTAB" comma-separated.
const RegistroCenario versaoPreco("VersaoPreco", [](TDmTSI& dm, const QStringList& a) {
  QStringList pares;
  for (int i = 0; i < a.value(0).toInt(); ++i) {
    const QDate dia = QDate(2030, 1, 1).addDays(i);
    db::Transaction t(dm.dba);
    const qint64 nuTab = VersaoTabelaPreco(dm, 0, {QDateTime(dia, QTime(0, 0)), db::FieldType::Date},
                                           {QDateTime::currentDateTime(), db::FieldType::DateTime}, false);
    GravaPrecoVersao(dm.dba, nuTab, 1, 0, QStringLiteral(" "), a.value(1).toDouble());
    t.Commit();
    pares << QStringLiteral("%1=%2").arg(i).arg(nuTab);
  }
  return pares.join(QLatin1Char(','));
});

// ImprimeBoletos NUFIN...: prints the boleto of each title (bank number
// drawn when it has none) and answers "NUFIN=bank number printed"
// comma-separated.
const RegistroCenario imprimeBoletos("ImprimeBoletos", [](TDmTSI& dm, const QStringList& a) {
  RegistraDmNossoNumero();
  RegistraLeiauteBoletoBanco(341);  // the bank of these boletos is taken as one whose layout is known
  RegistraServicoExtenso({[](const QString& v) { return v; }, {}});
  TfrmFuncoesImpressao imp(dm);
  QStringList pares;
  for (const QString& titulo : a) {
    const qint64 nuFin = titulo.toLongLong();
    if (imp.ImprimirBoletoTitulo(nuFin, 0, true, QString(), false) != 1)
      throw Exception(QStringLiteral("Boleto não impresso: %1").arg(nuFin));
    pares << QStringLiteral("%1=%2").arg(nuFin).arg(imp.NossoNumeroAtual);
  }
  return pares.join(QLatin1Char(','));
});

}  // namespace

}  // namespace dvtest
