// Operations of two users on one document, each held at the workstation's
// barrier between what it read and what it writes: the weight check and the
// per-location check of one order, an apportionment, the link of an exchange
// order, the manager's release of a note and the boleto grouping.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>

#include "base/DmTSI.h"
#include "commercial/central/frmLigacaoTroca.h"
#include "commercial/central/frmSenhaLiberacao.h"
#include "pricing/paramComerciais.h"
#include "commercial/purchasing/conferenciaLocal.h"
#include "commercial/purchasing/conferenciaPeso.h"
#include "finance/collection/bankslip/dmNossoNumero.h"
#include "finance/frmRateio.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "base/TovQuery.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"
#include "tests/support/estacao/MotorVenda.h"

namespace dvtest {

namespace {

// ConferePeso NUNOTA CORTAR ETIQUETA...: reads the labels into the weight
// check of the order, waits at the barrier and confirms ("S" in CORTAR cuts
// what is missing); answers the check's NUCONF.
const RegistroCenario conferePeso("ConferePeso", [](TDmTSI& dm, const QStringList& a) {
  confbarras::TConferenciaPeso c(dm);
  const QString recusa = c.Prepara(a.value(0).toLongLong());
  if (!recusa.isEmpty()) throw Exception(recusa);
  for (const QString& etiqueta : a.mid(2)) {
    const QString aviso = c.LeCodigoBarra(etiqueta);
    if (!aviso.isEmpty()) throw Exception(aviso);
  }
  c.Cortar = a.value(1) == QLatin1String("S");
  Barreira::EsperaEstacao();
  c.Confirma();
  return QString::number(c.NuConf);
});

// ConfereLocal NUNOTA LOCAL: loads the order's items of the location with
// all that is still to check, waits at the barrier and records the check;
// answers its NUCONF.
const RegistroCenario confereLocal("ConfereLocal", [](TDmTSI& dm, const QStringList& a) {
  confbarras::TConferenciaLocal c(dm);
  c.Carrega(a.value(0).toLongLong(), a.value(1));
  if (c.Linhas.isEmpty()) throw Exception(QStringLiteral("Nada a conferir."));
  Barreira::EsperaEstacao();
  c.Grava(QString(), false);
  return QString::number(c.NuConf);
});

// RateiaTitulo NUFIN CODNAT PERCENTUAL: opens the title's apportionment,
// types a row of that nature and percentage, waits at the barrier and posts
// it.
const RegistroCenario rateiaTitulo("RateiaTitulo", [](TDmTSI&, const QStringList& a) {
  ui::ScopedScript script;
  TfrmRateio r;
  r.Numero = a.value(0).toLongLong();
  r.AbreRateio(QStringLiteral("FINAN"), true);
  db::DataSet& q = *r.queRateio;
  q.Append();
  q.FieldByName(QStringLiteral("CODNAT")).SetValue(a.value(1).toLongLong());
  q.FieldByName(QStringLiteral("PERCRATEIO")).SetText(a.value(2));
  Barreira::EsperaEstacao();
  q.Post();
  return QStringLiteral("ok");
});

// LigaTroca NUNOTA MODO: the exchange link window for the exchange order;
// after it listed the order, waits at the barrier and links it by a double
// click on the order (MODO "Ligar") or by "&Ligar todos c/ Qtd 1" ("Todos").
const RegistroCenario ligaTroca("LigaTroca", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript script;
  MotorVenda motor(dm);
  TfrmLigacaoTroca janela;
  int listadas = 0;
  janela.Exibe = [&](TfrmLigacaoTroca& j) {
    listadas = j.queTroca->RecordCount();
    Barreira::EsperaEstacao();
    script.script.Push(ui::mrYes);
    if (a.value(1) == QLatin1String("Todos")) j.btnLigarTodos1Click();
    else j.griDadosDblClick();
    return 0;
  };
  janela.ExibirLigacoes({a.value(0)});
  return QString::number(listadas);
});

// LiberaNota NUNOTA GERENTE SENHA: the manager's release dialog for the
// note; after it showed the note, the credit limit is ticked, the dialog
// waits at the barrier and the manager's OK writes the release.
const RegistroCenario liberaNota("LiberaNota", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript script;
  CarregarParamComerciais(true);
  dm.CarregaChavesDV();
  TfrmSenhaLiberacao dlg(dm);
  dlg.NuNota = a.value(0).toLongLong();
  dlg.FormShowLiberacao();
  dlg.chkLimCred->setChecked(true);
  dlg.ediNomeUsu->setText(a.value(1));
  dlg.ediSenha->setText(a.value(2));
  Barreira::EsperaEstacao();
  dlg.btnOKClick();
  return QStringLiteral("ok");
});

// AgrupaBoletos BANCO NUNOTA...: groups the notes' boletos, meeting the
// other workstation between the grouping's read of the titles and its first
// write; answers the titles' numbers. The grouping locks the titles before
// it reads them, so the one that locks first waits for the other only a
// moment (the other is kept at the lock) and then writes.
const RegistroCenario agrupaBoletos("AgrupaBoletos", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript script;
  RegistraDmNossoNumero();
  RegistraLeiauteBoletoBanco(a.value(0).toInt());
  TfrmFuncoesImpressao impressao(dm);
  const QStringList notas = a.mid(1);
  QStringList numeros;
  for (const QString& n : notas)
    for (const QVariant& v : dm.dba.SelectColumn(QStringLiteral("SELECT NUFIN FROM TGFFIN WHERE NUNOTA = :N ORDER BY NUFIN"),
                                                 {{QStringLiteral("N"), db::BoundValue{n.toLongLong()}}}))
      numeros << v.toString();
  impressao.AntesDeGravarGrupos = [] {
    const QString t = qEnvironmentVariable(kEstacaoBarreira);
    if (t.isEmpty()) return;
    Barreira(t.section(QLatin1Char(':'), 1), t.section(QLatin1Char(':'), 0, 0).toInt())
        .EsperaAte(QString::number(QCoreApplication::applicationPid()), QDateTime::currentMSecsSinceEpoch() + 2000);
  };
  impressao.AgruparBoletosNotas(notas);
  return numeros.join(QLatin1Char(','));
});

}  // namespace

}  // namespace dvtest
