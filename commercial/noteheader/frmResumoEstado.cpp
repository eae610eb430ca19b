// The new header's defaults and the header's state: which actions a state
// leaves enabled.
#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/forms/DBInsp.h"
#include "base/servicos/IFrmTiposDeNegociacao.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmResumoEstado {

// Gives an empty field its default; a missing field is skipped.
void Padrao(db::DataSet& d, const char* campo, const QVariant& valor) {
  db::Field* f = d.FindField(QLatin1String(campo));
  if (f && (f->IsNull() || f->AsString().trimmed().isEmpty())) f->SetValue(valor);
}

}  // namespace frmResumoEstado
}  // namespace

void TfrmResumo::queTGFCABAfterInsert() {
  db::DataSet& cab = *queTGFCAB;
  TDmTSI* dm = Dm();
  // 1. The items' kept value; the user's seller.
  ZeraValorItens();
  if (dm) {
    db::Field* vend = cab.FindField(QStringLiteral("CODVEND"));
    if (vend && (vend->IsNull() || vend->AsInteger() == 0)) {
      const QVariant v = dm->dba.SelectValue(QStringLiteral("SELECT CODVEND FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                             {{QStringLiteral("CODUSU"), db::BoundValue{dm->CodUsuLogado}}});
      if (!v.isNull()) vend->SetAsInteger(v.toLongLong());
    }
  }
  // 2. Defaults of empty fields.
  frmResumoEstado::Padrao(cab, "CIF_FOB", QStringLiteral("F"));
  frmResumoEstado::Padrao(cab, "TIPIPIEMB", QStringLiteral("N"));
  frmResumoEstado::Padrao(cab, "TIPFRETE", QStringLiteral("N"));
  frmResumoEstado::Padrao(cab, "ISSRETIDO", QStringLiteral("N"));
  QString irfRetido = QStringLiteral("N");
  if (Param().TemFunrural && LeParamLogico(QStringLiteral("RETEMFUNRFIN")))
    irfRetido = QStringLiteral("N");
  else if (LeParamLogico(QStringLiteral("RETEMINSS")))
    irfRetido = QStringLiteral("S");
  frmResumoEstado::Padrao(cab, "IRFRETIDO", irfRetido);
  if (dm) {
    db::Field* dtNeg = cab.FindField(QStringLiteral("DTNEG"));
    if (dtNeg && dtNeg->IsNull()) dtNeg->SetAsDateTime(dm->DataServidor());
  }
  // 3. The value columns must not come with a default: the user is told.
  const struct {
    const char* campo;
    const char* aviso;
  } valores[] = {{"VLRNOTA", "Valor nota com valor padrão! Isto pode gerar erro!"},
                 {"VLRDESCTOT", "Valor desconto com valor padrão! Isto pode gerar erro!"},
                 {"VLRJURO", "Valor juros com valor padrão! Isto pode gerar erro!"}};
  for (const auto& v : valores) {
    db::Field* f = cab.FindField(QLatin1String(v.campo));
    if (f && f->AsFloat() != 0) ui::ShowMessage(QString::fromUtf8(v.aviso));
  }
  // 4. Kept values reset; the focus goes past the header inspector.
  ValorNotaCalculado = ValorNotaAnterior = 0;
  if (isVisible()) {
    QWidget* w = dbiCab->nextInFocusChain();
    while (w && w != dbiCab && dbiCab->isAncestorOf(w)) w = w->nextInFocusChain();
    if (w && w != dbiCab) w->setFocus();
  }
  // 5. Requisitions and transfers: no partner is partner 0.
  if (QStringLiteral("JLQT").contains(Letra())) {
    db::Field* parc = cab.FindField(QStringLiteral("CODPARC"));
    if (parc && parc->IsNull()) parc->SetAsInteger(0);
  }
  // 6. The number comes at the first post.
  if (db::Field* nu = cab.FindField(QStringLiteral("NUNOTA"))) nu->Clear();
  // 8. The negotiation window cleared; the NF-e operation tag empty.
  if (TiposNegociacao) TiposNegociacao->Limpa();
  // A new note has no release yet: the tabs' released term starts at 0.
  InformaPrazoLiberado(0);
  if ((Letra() == QLatin1Char('P') || Letra() == QLatin1Char('V')) && LeParamInteiro(QStringLiteral("RUDUDOTNS")) != 0)
    AplicaConvenio();
  if (db::Field* tag = cab.FindField(QStringLiteral("TIPOPTAGJNFE"))) tag->Clear();
}

void TfrmResumo::dsSingleStateChange() {
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active()) return;
  if (cab.State() == db::DataSetState::Insert) {
    btnConfirmar->setEnabled(false);
  } else if (NotaSemItens()) {
    const QString complemento = conv::TextoSeAberto(*queTOP, "COMPLEMENTO");
    if (!queTOP->Active() || (complemento != QLatin1String("S") && complemento != QLatin1String("A")))
      btnConfirmar->setEnabled(false);
    else
      btnConfirmar->setEnabled(conv::TextoSeAberto(cab, "STATUSNOTA") != QLatin1String("L") &&
                               !conv::TextoSeAberto(cab, "STATUSNOTA").isEmpty());
  } else {
    const QString status = conv::TextoSeAberto(cab, "STATUSNOTA");
    btnConfirmar->setEnabled(status != QLatin1String("L") && !status.isEmpty());
  }
  HabilitaBotoes();
  btnAprovacao->setEnabled(conv::TextoSeAberto(cab, "APROVADO") == QLatin1String("N") &&
                           conv::TextoSeAberto(cab, "STATUSNOTA") != QLatin1String("L"));
  // The check window is not built yet: the entry stays off with its reason.
  if (QAction* conf = Entrada(QStringLiteral("Conferência e Desmembramento...")))
    if (Param().ConfMultCodBar && queTOP->Active() && !conf->property("SemModulo").toBool())
      conf->setEnabled(conv::TextoSeAberto(*queTOP, "EXIGECONF") == QLatin1String("S") && Letra() == QLatin1Char('C'));
}
