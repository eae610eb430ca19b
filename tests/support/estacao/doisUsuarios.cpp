// One row saved by two users: each workstation reads the row in its screen,
// waits at the barrier until the other has read it too, then saves. The
// answer is "ok" when the save went through; a refusal answers "recusado: "
// and what the user was told.
#include <QCheckBox>
#include <QLineEdit>
#include <QThread>
#include <QWidget>

#include "base/DmTSI.h"
#include "base/forms/f1DBS.h"
#include "base/TovQuery.h"
#include "commercial/partners/frmParceiro.h"
#include "finance/dmTGF.h"
#include "finance/titles/frmMovFinFilho.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// Runs the save; a refusal answers what the user was told (the error shown
// as the application shows it, so that the screen reads the row again).
QString Salva(ui::ScopedScript& roteiro, const std::function<void()>& salva) {
  try {
    salva();
  } catch (const std::exception& e) {
    ui::ShowException(e);
    return QStringLiteral("recusado: ") + roteiro.script.Texts().join(QStringLiteral(" | "));
  }
  return QStringLiteral("ok");
}

// The movement window on one title, every title listed.
TfrmMovFinFilho& AbreTitulo(TfrmMovFin& janela, qint64 nuFin) {
  TfrmMovFinFilho& j = *janela.Filho;
  j.SetPodeAlterar(true);
  j.SetPodeExcluir(true);
  for (QCheckBox* c : {j.chkReceitas, j.chkDespesas, j.chkReal, j.chkProvisao, j.chkPendentes, j.chkBaixados})
    c->setChecked(true);
  j.calInicio->setText(QStringLiteral("01/01/2000"));
  j.calTermino->setText(QStringLiteral("31/12/2099"));
  j.btnAplicarClick();
  if (!j.dsetSingle->Locate(QStringLiteral("NUFIN"), {nuFin})) throw Exception(QStringLiteral("Título não listado."));
  return j;
}

// Um CENARIO ARGS...: runs the named scenario with the arguments that
// follow, so that the workstations of one run each do something else; a
// scenario's failure answers "recusado: " and its message.
const RegistroCenario um("Um", [](TDmTSI& dm, const QStringList& a) {
  const Cenario* c = BuscaCenario(a.value(0));
  if (!c) throw Exception(QStringLiteral("Cenário desconhecido: ") + a.value(0));
  // A refusal is an answer here: the test compares what each user got.
  try {
    return (*c)(dm, a.mid(1));
  } catch (const std::exception& e) {
    return QStringLiteral("recusado: ") + QString::fromUtf8(e.what());
  }
});

// EditaTitulo NUFIN VALOR: the movement window changes the title's amount.
const RegistroCenario editaTitulo("EditaTitulo", [](TDmTSI& dm, const QStringList& a) {
  Q_UNUSED(dm);
  RegistraDmTGF();
  ui::ScopedScript roteiro;
  TfrmMovFin janela;
  TfrmMovFinFilho& j = AbreTitulo(janela, a.value(0).toLongLong());
  j.dsetSingle->Edit();
  j.dsetSingle->FieldByName(QStringLiteral("VLRDESDOB")).SetValue(a.value(1).toDouble());
  Barreira::EsperaEstacao();
  return Salva(roteiro, [&] { j.dsetSingle->Post(); });
});

// ExcluiTitulo NUFIN [MS]: the movement window deletes the title (its
// questions answered Yes), MS milliseconds after the barrier (the other
// user's save comes first).
const RegistroCenario excluiTitulo("ExcluiTitulo", [](TDmTSI& dm, const QStringList& a) {
  Q_UNUSED(dm);
  RegistraDmTGF();
  ui::ScopedScript roteiro;
  for (int i = 0; i < 4; ++i) roteiro.script.Push(ui::mrYes);
  TfrmMovFin janela;
  TfrmMovFinFilho& j = AbreTitulo(janela, a.value(0).toLongLong());
  Barreira::EsperaEstacao();
  if (const int ms = a.value(1).toInt(); ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
  return Salva(roteiro, [&] { j.dsetSingle->Delete(); });
});

// AlteraParceiro CODPARC NOME: the partner's short registration renames the
// partner and confirms.
const RegistroCenario alteraParceiro("AlteraParceiro", [](TDmTSI& dm, const QStringList& a) {
  RegistraDmTGF();
  dm.ListaAcessos = {QStringLiteral("TFRMPAR=111111")};
  ui::ScopedScript roteiro;
  TfrmParceiroJanela d;
  QString resposta;
  TfrmParceiroJanela::Executa = [&](TfrmParceiroJanela& j) {
    j.quePar->Edit();
    j.quePar->FieldByName(QStringLiteral("NOMEPARC")).SetAsString(a.value(1));
    Barreira::EsperaEstacao();
    resposta = Salva(roteiro, [&] { j.btnOKClick(); });
    return j.result();
  };
  d.AbrirCadastro(a.value(0).toLongLong());
  if (dm.dba.InTransaction()) throw Exception(QStringLiteral("Transação deixada aberta."));
  // A refusal the dialog showed itself.
  if (resposta == QLatin1String("ok") && !roteiro.script.Texts().isEmpty())
    resposta = QStringLiteral("recusado: ") + roteiro.script.Texts().join(QStringLiteral(" | "));
  return resposta;
});

// A plain register screen of the base library on the cities.
class TfCidadesEstacao : public Tf1DBS {
 public:
  TfCidadesEstacao() {
    setObjectName(QStringLiteral("fCidadesEstacao"));
    dsetSingle->SQL = QStringList{QStringLiteral("SELECT CODCID, NOMECID, UF, DDD FROM TSICID"),
                                  QStringLiteral("ORDER BY CODCID")};
    Tabela = QStringLiteral("TSICID");
    OrdemAtual = QStringLiteral("NOMECID");
    FormCreate();
    CamposChave[0] = QStringLiteral("CODCID");
  }
};

// AlteraCidade CODCID NOME: the register screen renames the city.
const RegistroCenario alteraCidade("AlteraCidade", [](TDmTSI& dm, const QStringList& a) {
  dm.ListaAcessos = {QStringLiteral("TFCIDADESESTACAO=111111"), QStringLiteral("TF1DBS=111111")};
  ui::ScopedScript roteiro;
  TfCidadesEstacao f;
  f.SetPodeAlterar(true);
  f.dsetSingle->Open();
  if (!f.dsetSingle->Locate(QStringLiteral("CODCID"), {a.value(0).toLongLong()}))
    throw Exception(QStringLiteral("Cidade não listada."));
  f.dsetSingle->Edit();
  f.dsetSingle->FieldByName(QStringLiteral("NOMECID")).SetAsString(a.value(1));
  Barreira::EsperaEstacao();
  QString r = Salva(roteiro, [&] { f.dsetSingle->Post(); });
  // After the message the screen shows the row as stored.
  if (r != QLatin1String("ok")) r += QStringLiteral(" | na tela: ") + f.dsetSingle->FieldByName(QStringLiteral("NOMECID")).AsString();
  return r;
});

}  // namespace

}  // namespace dvtest
