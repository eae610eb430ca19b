// Partners and contacts created by two workstations at once: the short
// registration takes each partner's code from the counter, the contacts
// sheet each contact's code under the partner's row lock. Arguments: the
// first is "T=<msecs since the epoch>", the moment to start at.

#include "base/DmTSI.h"
#include "commercial/partners/frmFCContatos.h"
#include "commercial/partners/frmParceiro.h"
#include "finance/dmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

void EsperaOMomentoDosArgumentos(const QStringList& a) {
  for (const QString& s : a)
    if (s.startsWith(QLatin1String("T="))) dvtest::EsperaMomento(s.mid(2).toLongLong());
}

// CadastroResumido T=... NOME N: N consumers abroad named ESTACAO NOME i,
// each through the dialog's OK; answers how many were saved.
const RegistroCenario cadastroResumido("CadastroResumido", [](TDmTSI& dm, const QStringList& a) {
  RegistraDmTGF();
  dm.ListaAcessos = {QStringLiteral("TFRMPAR=111111")};
  const QString nome = a.value(1);
  const int n = a.value(2).toInt();
  EsperaOMomentoDosArgumentos(a);
  int feitos = 0;
  TfrmParceiroJanela d;
  for (int i = 0; i < n; ++i) {
    TfrmParceiroJanela::Executa = [&](TfrmParceiroJanela& j) {
      j.quePar->FieldByName(QStringLiteral("NOMEPARC")).SetAsString(QStringLiteral("ESTACAO %1 %2").arg(nome).arg(i));
      j.quePar->FieldByName(QStringLiteral("CODCID")).SetAsInteger(0);
      j.quePar->FieldByName(QStringLiteral("CODCID")).SetAsInteger(30);
      j.quePar->FieldByName(QStringLiteral("CODTIPPARC")).SetAsInteger(1);
      j.btnOKClick();
      return j.result();
    };
    if (d.AbrirCadastro(0) == 1) ++feitos;
    if (dm.dba.InTransaction()) throw Exception(QStringLiteral("Transação deixada aberta."));
  }
  return QString::number(feitos);
});

// ContatosParceiro T=... CODPARC NOME N: N contacts of the partner through
// the contacts sheet; answers how many were saved.
const RegistroCenario contatosParceiro("ContatosParceiro", [](TDmTSI& dm, const QStringList& a) {
  RegistraDmTGF();
  dm.ListaAcessos = {QStringLiteral("TFRMFCCONTATOS=111111")};
  const qint64 codParc = a.value(1).toLongLong();
  const QString nome = a.value(2);
  const int n = a.value(3).toInt();
  TfrmFCContatos f(nullptr);
  f.CarregaContatos(false, codParc, codParc);
  f.DialogoAberto = true;  // the sheet's own dataset, as the dialog edits it
  EsperaOMomentoDosArgumentos(a);
  int feitos = 0;
  for (int i = 0; i < n; ++i) {
    f.queContatos->Append();
    f.queContatos->FieldByName(QStringLiteral("NOMECONTATO")).SetAsString(QStringLiteral("%1 %2").arg(nome).arg(i));
    f.queContatos->Post();
    ++feitos;
    if (dm.dba.InTransaction()) throw Exception(QStringLiteral("Transação deixada aberta."));
  }
  return QString::number(feitos);
});

}  // namespace

}  // namespace dvtest
