// Item prices in the note's currency: after a stored note of an indexed TOP
// changed the currency's value, every item's unit price in the currency
// follows it (net value over quantity, over the currency's value, rounded
// to 2 places).
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "platform/db/Field.h"
#include "platform/num/Decimal.h"

void TfrmResumo::AtualizaValoresMoeda() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  // A currency without a value gives no price; an item without quantity
  // has none either: both keep the price they had.
  const num::Decimal moeda = num::Dec(resumo::Num(*queTGFCAB, "VLRMOEDA"));
  if (moeda.Sinal() == 0) return;
  const QList<QVariantMap> itens = conv::Linhas(
      dm->dba,
      QStringLiteral("SELECT SEQUENCIA, QTDNEG, VLRTOT, COALESCE(VLRDESC, 0) AS VLRDESC FROM TGFITE WHERE NUNOTA = :NUNOTA"),
      conv::Nota(nuNota));
  db::Transaction t(dm->dba);
  for (const QVariantMap& i : itens) {
    const num::Decimal qtd = num::Dec(conv::Numero(i, "QTDNEG"));
    if (qtd.Sinal() == 0) continue;
    const num::Decimal liquido = num::Dec(conv::Numero(i, "VLRTOT")) - num::Dec(conv::Numero(i, "VLRDESC"));
    const num::Decimal dolar = (liquido / qtd / moeda).Arredonda(2);
    dm->dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET VLRUNITDOLAR = :VLR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                    {{QStringLiteral("VLR"), db::BoundValue{dolar.Valor()}},
                     {QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
                     {QStringLiteral("SEQUENCIA"), db::BoundValue{conv::Inteiro(i, "SEQUENCIA")}}});
  }
  t.Commit();
  if (ItensProdutos) ItensProdutos->AtualizaItens();
}
