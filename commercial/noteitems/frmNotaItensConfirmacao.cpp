// The checks the header's confirmation runs on each item tab at once: the
// item-by-item tax conference a purchase TOP demands and the critical-date
// restriction of a sales order. Each walk reads the tab from its first row
// (the header calls it with the tab wherever the user left it) with the
// grid frozen, and puts the tab back on the row it was on, also when it
// refuses.
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"

namespace {
namespace frmNotaItensConfirmacao {

// Walks every row of the item list from the first; the list's position and
// its controls come back at the end of the scope.
class Caminhada {
 public:
  explicit Caminhada(db::DataSet& d) : d_(d), linha_(d.RecNo()) { d_.DisableControls(); }
  ~Caminhada() {
    try {
      if (linha_ > 0 && d_.Active() && !d_.IsEmpty()) d_.SetRecNo(linha_);
    } catch (...) {
    }
    d_.EnableControls();
  }
  Caminhada(const Caminhada&) = delete;
  Caminhada& operator=(const Caminhada&) = delete;

 private:
  db::DataSet& d_;
  int linha_;
};

QString Texto(db::DataSet& d, const char* nome) {
  db::Field* f = d.FindField(QLatin1String(nome));
  return f ? f->AsString() : QString();
}

}  // namespace frmNotaItensConfirmacao
}  // namespace

void TfrmNotaItensGrade::VerificaConferenciaImpostos() {
  namespace c = frmNotaItensConfirmacao;
  // Only purchase notes whose TOP demands the tax or the CFOP conference.
  const bool compra = CampoCab("TIPMOV") == QLatin1String("C");
  const bool confImpostos = compra && CampoTOP("CONFIMPOSTO") == QLatin1String("S");
  const bool confCFOP = compra && CampoTOP("CONFCFOP") == QLatin1String("S");
  if (!confImpostos && !confCFOP) return;
  TDmTSI* dm = DmAtivo();
  const qint64 nuNota = CampoCab("NUNOTA").toLongLong();
  if (!dm || nuNota <= 0) return;
  if (dm->StatusConferencia(nuNota, 0) != QLatin1String("S"))
    throw Exception(QStringLiteral(
        "Esta Nota exige conferência de Impostos pela TOP, \nmas eles não foram digitados ou a conferência não está Ok."));
  db::DataSet& itens = *dsetSingle;
  if (!itens.Active() || itens.IsEmpty()) return;
  c::Caminhada caminhada(itens);
  for (itens.First(); !itens.Eof(); itens.Next()) {
    const int sequencia = static_cast<int>(itens.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    if (dm->StatusConferencia(nuNota, sequencia) == QLatin1String("S")) continue;
    const qint64 codProd = itens.FieldByName(QStringLiteral("CODPROD")).AsInteger();
    const QString descricao =
        dm->dba
            .SelectValue(QStringLiteral("SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = :CODPROD"),
                         {{QStringLiteral("CODPROD"), db::BoundValue{codProd}}})
            .toString();
    throw Exception(QStringLiteral("Esta Nota exige conferência de Impostos pela TOP, \n") +
                    QStringLiteral("mas para o Item  %1 - %2 eles não foram digitados ou a conferência não está Ok. ")
                        .arg(codProd)
                        .arg(descricao));
  }
}

void TfrmNotaItensGrade::ValidaDataCritica() {
  namespace c = frmNotaItensConfirmacao;
  // Sales orders under the critical-date restriction of the sales channels.
  if (CampoCab("TIPMOV") != QLatin1String("P") || ParamLogico(QStringLiteral("USACANALVENDA")) != QLatin1String("S") ||
      CampoCab("RETDATACRITICA") != QLatin1String("S"))
    return;
  TDmTSI* dm = DmAtivo();
  const qint64 nuNota = CampoCab("NUNOTA").toLongLong();
  if (!dm || nuNota <= 0) return;
  db::DataSet& itens = *dsetSingle;
  if (itens.Active() && !itens.IsEmpty()) {
    c::Caminhada caminhada(itens);
    for (itens.First(); !itens.Eof(); itens.Next())
      if (c::Texto(itens, "CONTROLE").trimmed().isEmpty())
        throw Exception(QStringLiteral("Este pedido não pode ser confirmado. Existe Restrição de Data Crítica."));
  }
  // Every item has its lot: the restriction mark is lifted.
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET RETDATACRITICA = 'N' WHERE NUNOTA = :NUNOTA"),
                  {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}});
}
