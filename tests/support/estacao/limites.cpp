// Limits that two workstations consume at once: an investment authorisation
// used by a note's confirmation, a liberator's monthly limit used by a
// release, and an expense budget checked by a title being written. Each
// holds its transaction a moment after the check, as the rest of a
// confirmation would, so that the other workstation's check falls inside it.
#include <QLineEdit>
#include <QThread>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/security/fraLiberacao.h"
#include "base/security/metdreal.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

constexpr int kSegura = 400;  // ms the transaction stays open after the check

// UsaAutorizacao NUNOTA TOP VALUE PENDING: the note's use of the investment
// authorisations, in the confirmation's transaction.
const RegistroCenario usaAutorizacao("UsaAutorizacao", [](TDmTSI& dm, const QStringList& a) {
  TdmMetasONLine metas;
  db::Transaction t(dm.dba);
  metas.UsaAutorizacaoInvestimento(a.value(0).toLongLong(), a.value(1).toInt(), a.value(2).toDouble(), a.value(3));
  QThread::msleep(kSegura);
  t.Commit();
  return QStringLiteral("usada");
});

// LiberaPedido NUCHAVE VALUE: the logged liberator applies his release list
// and releases the value on the request of the key.
const RegistroCenario liberaPedido("LiberaPedido", [](TDmTSI& dm, const QStringList& a) {
  TfraLiberacao f;
  f.Prepara(0, true);
  f.edtUsuario->setText(dm.NomeUsuLogado);
  f.edtSenha->setText(qEnvironmentVariable(kEstacaoSenha));
  f.btnAplicarClick();
  if (!f.queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {a.value(0).toLongLong()}))
    throw Exception(QStringLiteral("pedido fora da lista"));
  // The decision is written a moment after it was checked, so that the
  // other workstation's check falls in between.
  f.queLiberacoes->AfterPost = [grava = f.queLiberacoes->AfterPost](db::DataSet& ds) {
    QThread::msleep(kSegura);
    grava(ds);
  };
  f.queLiberacoes->Edit();
  f.queLiberacoes->FieldByName(QStringLiteral("VLRLIBERADO")).SetAsFloat(a.value(1).toDouble());
  try {
    f.queLiberacoes->Post();
  } catch (...) {
    f.queLiberacoes->Cancel();
    throw;
  }
  return QStringLiteral("liberado");
});

// OrcamentoTitulo NUFIN VALUE: the budget check of an expense title of TOP
// 10, company 1, centre 100, dated 20/03/2026, and the title written in the
// same transaction. Answers "pedido" when the check asked for a release.
const RegistroCenario orcamentoTitulo("OrcamentoTitulo", [](TDmTSI& dm, const QStringList& a) {
  TdmMetasONLine::ConfirmaSolicitacao() = [](TTovQuery&) { return true; };
  const qint64 nuFin = a.value(0).toLongLong();
  const double valor = a.value(1).toDouble();
  const TDateTime dia = os::EncodeDate(2026, 3, 20);
  TdmMetasONLine metas;
  db::Transaction t(dm.dba);
  metas.ValidaOrcamentoTitulo(0, nuFin, 10, 1, 100, 0, 0, 0, 0, 0, dia, dia, dia, valor);
  dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, CODTIPOPER, DTNEG, DTVENC, DHMOV, VLRDESDOB,"
                                " CODCENCUS, RECDESP, PROVISAO, CODNAT, CODPROJ, CODPARC, CODVEND, NUNOTA)"
                                " VALUES (:N, 1, 10, :D, :D, :DH, :V, 100, -1, 'N', 0, 0, 0, 0, 0)"),
                 {{QStringLiteral("N"), {nuFin, db::FieldType::Integer}},
                  {QStringLiteral("D"), {os::ToQDate(dia), db::FieldType::Date}},
                  {QStringLiteral("DH"), {os::ToQDateTime(dia), db::FieldType::DateTime}},
                  {QStringLiteral("V"), {valor, db::FieldType::Float}}});
  QThread::msleep(kSegura);
  t.Commit();
  return metas.LiberacaoSolicitada ? QStringLiteral("pedido") : QStringLiteral("ok");
});

}  // namespace

}  // namespace dvtest
