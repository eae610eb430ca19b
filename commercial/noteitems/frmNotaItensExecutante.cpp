// The item as it was when its edit began, and what the logged user may
// change or delete on items that name an executor.
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

using num::Decimal;

namespace {
namespace frmNotaItensExecutante {

// The logged user's seller: CODVEND and TIPVEND, or no row.
struct TVendedorLogado {
  bool existe = false;
  qint64 codVend = 0;
  QString tipVend;
  // Both tests need a row to have been found, so a user without a seller is neither executor nor
  // manager and falls under the rules for everyone else.
  bool Executante() const { return existe && tipVend == QLatin1String("E"); }
  bool Gerente() const { return existe && tipVend == QLatin1String("G"); }
};

// The query belongs to the caller and is reused, so it is closed before the parameter is set,
// which makes each call read the seller again. Without a data module the lookup runs for user 0.
// TIPVEND is trimmed here because the type tests compare it with a single letter.
TVendedorLogado VendedorLogado(db::Query& q) {
  q.Close();
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  q.ParamByName(QStringLiteral("CODUSU")).SetValue(static_cast<qint64>(dm ? dm->CodUsuLogado : 0));
  q.Open();
  TVendedorLogado v;
  if (q.IsEmpty()) return v;
  v.existe = true;
  v.codVend = q.FieldByName(QStringLiteral("CODVEND")).AsInteger();
  v.tipVend = q.FieldByName(QStringLiteral("TIPVEND")).AsString().trimmed();
  return v;
}

}  // namespace frmNotaItensExecutante
}  // namespace

// VerificaAlteracaoExecutante compares the row with these values, so they must be taken before the
// edit changes a field; taken later, the changes would pass as the original state.
void TfrmNotaItensGrade::GuardaValoresIniciais() {
  TValoresIniciais& v = ValoresIniciais;
  v.qtdNeg = Dec("QTDNEG");
  v.vlrUnit = Dec("VLRUNIT");
  v.vlrDesc = Dec("VLRDESC");
  v.vlrTot = Dec("VLRTOT");
  v.vlrDescBonif = Dec("VLRDESCBONIF");
  v.baseICMS = Dec("BASEICMS");
  v.vlrICMS = Dec("VLRICMS");
  v.aliqICMS = Dec("ALIQICMS");
  v.baseSubstit = Dec("BASESUBSTIT");
  v.vlrSubst = Dec("VLRSUBST");
  v.codProd = Campo("CODPROD").AsInteger();
  v.codExec = Campo("CODEXEC").AsInteger();
  v.csosn = Campo("CSOSN").AsInteger();
  v.codLocal = static_cast<int>(Campo("CODLOCALORIG").AsInteger());
  v.codVol = Campo("CODVOL").AsString();
  v.controle = Campo("CONTROLE").AsString();
  v.codEmp = Campo("CODEMP").AsInteger();
  v.vlrAcrescDesc = Dec("VLRACRESCDESC");
}

// Checks run from the strictest to the narrowest: a changed executor, then a changed item, then a
// changed price. An insert is let through, since only the Edit state has earlier values to compare
// with.
void TfrmNotaItensGrade::VerificaAlteracaoExecutante() {
  if (!EhVenda || dsetSingle->State() != db::DataSetState::Edit) return;
  const TValoresIniciais& antes = ValoresIniciais;
  const qint64 executante = Campo("CODEXEC").AsInteger();
  // Both sides must be zero to skip the checks. Clearing CODEXEC from 7 to 0 therefore still goes
  // on and is refused as a change of executor.
  if (executante == 0 && antes.codExec == 0) return;
  const auto vendedor = frmNotaItensExecutante::VendedorLogado(*queAltServ);
  if (vendedor.Gerente()) return;
  // 1.
  if (executante != antes.codExec) throw Exception(QStringLiteral("Executante não pode ser alterado."));
  // 2. Quantities compared to the third decimal.
  const bool mesmoItem = Dec("QTDNEG").Arredonda(3) == antes.qtdNeg.Arredonda(3) &&
                         Campo("CODPROD").AsInteger() == antes.codProd &&
                         Campo("CODLOCALORIG").AsInteger() == antes.codLocal &&
                         Campo("CONTROLE").AsString() == antes.controle && Campo("CODVOL").AsString() == antes.codVol &&
                         (antes.codExec == 0 || antes.codExec == executante);
  // Only the item's own executor may change these fields: with CODEXEC 7, a user whose CODVEND is
  // 7 passes and one with 8, or with no seller row, is refused. Passing here does not free the
  // price, which the next check bars to sellers of type E.
  if (!mesmoItem && (!vendedor.existe || vendedor.codVend != executante))
    throw Exception(QStringLiteral("Usuário logado não pode alterar:\r\nExecutante, Produto, Quantidade, Volume, "
                                   "Local e Controle."));
  // 3.
  if ((Dec("VLRUNIT") != antes.vlrUnit || Dec("VLRDESC") != antes.vlrDesc) && vendedor.Executante())
    throw Exception(QStringLiteral("Usuário logado (EXECUTANTE) não pode alterar ") + Campo("VLRUNIT").DisplayName() +
                    QStringLiteral(" ou ") + Campo("VLRDESC").DisplayName() + QLatin1Char('.'));
}

// dsetSingleBeforeDelete calls this before its unit of work begins, so a refusal here leaves
// nothing to roll back.
void TfrmNotaItensGrade::VerificaExclusaoExecutante() {
  const auto vendedor = frmNotaItensExecutante::VendedorLogado(*queAltServ);
  const qint64 executante = Campo("CODEXEC").AsInteger();
  if (vendedor.Executante()) {
    // An item without an executor is refused too: CODEXEC 0 differs from a CODVEND of 7.
    if (executante != vendedor.codVend) throw Exception(QString::fromUtf8("Executante só pode excluir seus itens."));
    return;
  }
  if (vendedor.Gerente()) return;
  // Other sellers, and users with no seller row, may delete only items whose CODEXEC is 0.
  if (executante != 0) throw Exception(QStringLiteral("Vendedor não pode excluir itens de executantes."));
}
