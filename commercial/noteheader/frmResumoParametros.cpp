// The header's parameter reading and the set-ups that follow the settings.
#include <QLabel>
#include <QAction>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/DBInsp.h"
#include "base/frmParametros.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"

void TfrmResumo::CarregaParametrosCab(const QDate& hoje) {
  Q_UNUSED(hoje);
  // The loader's keys were read with the creation's (LeParamResumo); the
  // list of keys shows them all.
  for (const QString& c : Param().Chaves)
    if (!ChavesParametros.contains(c)) ChavesParametros << c;
}

bool TfrmResumo::LeParamLogico(const QString& chave) {
  if (!ChavesParametros.contains(chave)) ChavesParametros << chave;
  TDmTSI* dm = Dm();
  return dm && dm->ParamLogico(chave) == QLatin1String("S");
}

qint64 TfrmResumo::LeParamInteiro(const QString& chave) {
  if (!ChavesParametros.contains(chave)) ChavesParametros << chave;
  TDmTSI* dm = Dm();
  return dm ? dm->ParamInteiro(chave) : 0;
}

QString TfrmResumo::LeParamTexto(const QString& chave) {
  if (!ChavesParametros.contains(chave)) ChavesParametros << chave;
  TDmTSI* dm = Dm();
  return dm ? dm->ParamTexto(chave) : QString();
}

double TfrmResumo::LeParamDecimal(const QString& chave) {
  if (!ChavesParametros.contains(chave)) ChavesParametros << chave;
  TDmTSI* dm = Dm();
  return dm ? dm->ParamDecimal(chave) : 0;
}

void TfrmResumo::popParamClick() {
  // "Todas Preferências" with the keys the header read.
  TfrmManutParametros janela(this);
  janela.ExibeParametros(&ChavesParametros);
}

void TfrmResumo::AjustaExibicaoParceiro() {
  if (QAction* a = Entrada(QStringLiteral("Exibir Razão Social para o Parceiro"))) ExibirRazaoSocial = a->isChecked();
  if (TDBLine* l = dbiCab->Lines().LinhaPorCampo(QStringLiteral("CODPARC")))
    l->LookupDisplay = ExibirRazaoSocial ? QStringLiteral("RAZAOSOCIAL") : QStringLiteral("NOMEPARC");
}

// The profitability columns exist only on Oracle; on our engines the creation removes MARGEM1 and MARGEM2.
void TfrmResumo::PreparaRentabilidade() {}

void TfrmResumo::LeImpressaoCentral() {
  TDmTSI* dm = Dm();
  if (!dm) return;
  const QVariant v = dm->dba.SelectValue(QStringLiteral("SELECT IMPNFCENTRAL FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                         {{QStringLiteral("CODUSU"), db::BoundValue{dm->CodUsuLogado}}});
  ImprimeNaCentral = v.toString() != QLatin1String("N");
  const bool notaFiscal = QStringLiteral("CDEV").contains(Letra());
  if (QAction* a = Entrada(QStringLiteral("Imprimir nota...")))
    if (notaFiscal && !ImprimeNaCentral) a->setEnabled(false);
}

bool TfrmResumo::TemIntervaloUnico(QChar letra) {
  TDmTSI* dm = Dm();
  if (!dm) return false;
  return LeContextoResumo(*dm, LetraResumo(letra)).TemIntervaloUnico;
}

void TfrmResumo::AlinhaCamposCabecalho() {
  // The display of the header's numbers is left-aligned by the inspector;
  // nothing else to do here.
}

QDate TfrmResumo::DataReferencia() {
  const char* campo = "DTMOV";
  switch (Param().DtpDtVigor) {
    case 0: campo = "DTNEG"; break;
    case 1: campo = "DTENTSAI"; break;
    case 3: campo = "DTFATUR"; break;
    default: break;
  }
  db::Field* f = queTGFCAB->Active() ? queTGFCAB->FindField(QLatin1String(campo)) : nullptr;
  if (!f || f->IsNull()) {
    const QString nome = f && !f->DisplayLabel.isEmpty() ? f->DisplayLabel : QLatin1String(campo);
    throw Exception(QStringLiteral("A ") + nome + QStringLiteral("deve ser informada."));
  }
  return os::ToQDate(f->AsDateTime());
}
