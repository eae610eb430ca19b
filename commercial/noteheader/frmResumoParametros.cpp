// The header's parameter reading and the set-ups that follow the settings.
#include <QLabel>
#include <QAction>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/DBInsp.h"
#include "base/conversoes.h"
#include "base/frmParametros.h"
#include "base/listas.h"
#include "base/servicos/frmCompFinan.h"
#include "base/servicos/frmNotaFinanceiro.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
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

// ---- creation set-ups that follow the settings -------------------------------------------

namespace {
namespace frmResumoParametros {

// The database width of a text column (0 when the engine does not tell).
int LarguraColuna(TDmTSI& dm, const QString& coluna, const QString& tabela, const QString& chave) {
  db::Query q(nullptr, &dm.dba);
  q.SQL = {QStringLiteral("SELECT ") + coluna, QStringLiteral("FROM ") + tabela,
           QStringLiteral("WHERE ") + chave + QStringLiteral(" = -1")};
  q.Open();
  return q.FieldCount() > 0 ? q.Fields(0).Size() : 0;
}

// After each opening of the list, its text fields take the widths given.
void AjustaAoAbrir(db::DataSet& lista, const QMap<QString, int>& larguras) {
  const db::DataSetEvent anterior = lista.OnFieldsDefined;
  lista.OnFieldsDefined = [anterior, larguras](db::DataSet& ds) {
    if (anterior) anterior(ds);
    for (auto it = larguras.cbegin(); it != larguras.cend(); ++it)
      if (db::Field* f = ds.FindField(it.key()); f && it.value() > 0 && f->Size() != it.value()) f->SetSize(it.value());
  };
}

}  // namespace frmResumoParametros
}  // namespace

void TfrmResumo::AjustaTamanhosListas() {
  // 13. The names of the partner lookups as wide as the partner's name, the
  // neighbourhood and city as theirs, the sellers' nicknames as the
  // nickname; then the technicians.
  TDmTSI* dm = Dm();
  if (!dm) return;
  using frmResumoParametros::LarguraColuna;
  const int nome = LarguraColuna(*dm, QStringLiteral("NOMEPARC"), QStringLiteral("TGFPAR"), QStringLiteral("CODPARC"));
  const QMap<QString, int> parceiro{
      {QStringLiteral("NOMEPARC"), nome},
      {QStringLiteral("RAZAOSOCIAL"), nome},
      {QStringLiteral("NOMEBAI"), LarguraColuna(*dm, QStringLiteral("NOMEBAI"), QStringLiteral("TSIBAI"), QStringLiteral("CODBAI"))},
      {QStringLiteral("NOMECID"), LarguraColuna(*dm, QStringLiteral("NOMECID"), QStringLiteral("TSICID"), QStringLiteral("CODCID"))}};
  for (TTovQuery* q : {quedCli, quedCliRem, quedCliRed, quedCliConsig, quedcliMotorista, quedCliTransp})
    frmResumoParametros::AjustaAoAbrir(*q, parceiro);
  const QMap<QString, int> vendedor{
      {QStringLiteral("APELIDO"), LarguraColuna(*dm, QStringLiteral("APELIDO"), QStringLiteral("TGFVEN"), QStringLiteral("CODVEND"))}};
  for (TTovQuery* q : {quelTGFVen, quelTecnicos}) frmResumoParametros::AjustaAoAbrir(*q, vendedor);
  quelTecnicos->Open();
}

void TfrmResumo::AplicaFiltroNotasUsuario() {
  // 28. A user who sees only his own notes: the header reads only those.
  // The filter is made by the central module from the user's code.
  TDmTSI* dm = Dm();
  if (!dm || dm->FiltroCabPropria.trimmed().isEmpty()) return;
  queTGFCAB->SQL << QString(dm->FiltroCabPropria).remove(QStringLiteral("CAB."));
}

void TfrmResumo::MarcaServidorSMTP() {
  // 37. "Enviar EMAIL" knows whether the user has a mail server.
  TDmTSI* dm = Dm();
  if (QAction* email = Entrada(QStringLiteral("Enviar EMAIL")))
    email->setProperty("Tag", dm && !dm->SmtpClient.Host.trimmed().isEmpty() ? 1 : 0);
}

void TfrmResumo::CriaCompensacaoAvisos() {
  // 57. With the compensation warnings the financial sub-form works with the
  // compensation window (kind 2 on the purchase side, 1 otherwise);
  // without them it is told that there is none.
  if (!NotaFinanceiro) return;
  if (!Param().AvisosCompensacao) {
    NotaFinanceiro->SemCompensacao = true;
    return;
  }
  if (!CompensacaoAvisos) CompensacaoAvisos = CriaCompFinan(Familias().LadoCompra ? 2 : 1, this);
  NotaFinanceiro->SemCompensacao = false;
  NotaFinanceiro->Compensacao = CompensacaoAvisos;
}

void TfrmResumo::MostraCamposDESBH() {
  // 60. The service-document declaration (INFDESBH) of C, D, E, O, P and V:
  // series, model and ISS taxation lines with their lists.
  if (!conv::Em(Letra(), "CDEOPV") || !LeParamLogico(QStringLiteral("INFDESBH")) || !queTGFCAB->Active()) return;
  struct TLista {
    const char* campo;
    void (*carrega)(QStringList&);
    void (*grava)(db::Field&, const QString&);
  };
  const TLista listas[] = {{"SERIENFDES", &CarregaSeriesNFDES, &SerieNFDESSetText},
                           {"MODELONFDES", &CarregaModelosNFDES, &ModeloNFDESSetText},
                           {"NATUREZAOPERDES", &ListaTributacaoISS, &GravaTributacaoISS}};
  // The code of each text, as the list's own setter stores it.
  db::MemoryTable rascunho;
  rascunho.AddField(QStringLiteral("CODIGO"), db::FieldType::String, 10, false);
  rascunho.Open();
  rascunho.Append();
  bool mudou = false;
  for (const TLista& l : listas) {
    db::Field* f = queTGFCAB->FindField(QLatin1String(l.campo));
    if (!f) continue;
    f->Visible = true;
    QStringList textos, codigos;
    l.carrega(textos);
    for (const QString& t : textos) {
      l.grava(rascunho.FieldByName(QStringLiteral("CODIGO")), t);
      codigos << rascunho.FieldByName(QStringLiteral("CODIGO")).AsString();
    }
    TDBLine* linha = dbiCab->Lines().LinhaPorCampo(QLatin1String(l.campo));
    if (!linha) {
      linha = &dbiCab->Lines().Add();
      linha->SetFieldName(QLatin1String(l.campo));
    }
    linha->SetControlType(ctComb);
    linha->Items = textos;
    linha->Values = codigos;
    mudou = true;
  }
  rascunho.Cancel();
  if (mudou) dbiCab->CriaControles();
}
