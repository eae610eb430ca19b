// Small helpers of the write-off window: the write-off data copied into a
// row of the titles it writes, the spreading of the title's values over
// those rows, the user's default operation type and account, and the post
// of the bank movement row.
#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "finance/settlement/frmBaixa.h"
#include "platform/db/Query.h"

using num::Decimal;

namespace {


}  // namespace

// Runs through the BeforePost chain set in MontaAbaMoeda, so SALDO takes VLRLANC as it stands at
// the post, and any other SALDO set earlier on the row is replaced.
void TfrmBaixa::queMBCBeforePost() {
  queMBC->FieldByName(QStringLiteral("SALDO")).SetValue(queMBC->FieldByName(QStringLiteral("VLRLANC")).Value());
}

void TfrmBaixa::queMBCAfterPost() {
  // Nothing of the row is written here: the posting writes the movement in
  // its own transaction, which alone ends it. The cache is only cleared.
  queMBC->CommitUpdates();
}

// Works on the current row of queGrid and leaves it in edit state: the caller moves the cursor and
// posts, as btnAtualizarValoresClick does.
void TfrmBaixa::CopiaDadosBaixaParaTitulo() {
  if (!conv::EmEdicao(*queGrid)) queGrid->Edit();
  // A column missing from either dataset is skipped, so the same list of names serves queries with
  // different columns.
  auto copia = [this](const char* c) {
    if (db::Field* f = queGrid->FindField(QLatin1String(c)))
      if (const db::Field* o = queBaixa->FindField(QLatin1String(c))) f->SetValue(o->Value());
  };
  // The operation type and the DHALTER moment that goes with it are written together or not at
  // all. Without an open lookup row or a chosen type, the row keeps the pair it has.
  if (queBuscaTOP->Active() && !queBuscaTOP->IsEmpty() && CodTipOperBaixa() != 0) {
    copia("CODTIPOPERBAIXA");
    queGrid->FieldByName(QStringLiteral("DHTIPOPERBAIXA")).SetValue(queBuscaTOP->FieldByName(QStringLiteral("DHALTER")).Value());
  }
  for (const char* c : {"CODEMPBAIXA", "TIPMULTA", "TIPJURO", "ISSRETIDO", "INSSRETIDO", "IRFRETIDO"}) copia(c);
  const TdmTGF::TParametrosFinanceiro& p = dmTGF().ParametrosFinanceiro;
  // RECDESP is -1 for a payable. With SubstituiConta and BaixaDespesaDigitaConta both on, a
  // payable keeps its own account while a receivable gets ContaBaixa().
  const bool pagar = queGrid->FieldByName(QStringLiteral("RECDESP")).AsInteger() == -1;
  if (p.SubstituiConta && !(p.BaixaDespesaDigitaConta && pagar))
    queGrid->FieldByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(ContaBaixa());
  // Only a blank NOSSONUM is filled, with the last nine characters of the document number:
  // "12345678901" gives "345678901".
  if (queGrid->FieldByName(QStringLiteral("NOSSONUM")).AsString().trimmed().isEmpty())
    queGrid->FieldByName(QStringLiteral("NOSSONUM"))
        .SetAsString(queMBC->FieldByName(QStringLiteral("NUMDOC")).AsString().trimmed().right(9));
}

// Spreads the title's interest, fines, discounts and taxes over the rows of queGrid in proportion
// to each row's VLRDESDOB, then posts each row with its net value.
void TfrmBaixa::btnAtualizarValoresClick() {
  queGrid->Cancel();
  for (int i = 0; i < queGrid->FieldCount(); ++i) {
    const QString n = queGrid->Fields(i).FieldName();
    if (n == QLatin1String("VLRJURO") || n == QLatin1String("VLRMULTA") || n == QLatin1String("VLRDESC") ||
        n == QLatin1String("CARTAODESC") || n == QLatin1String("DESPCART") || n == QLatin1String("VLRIRF") ||
        n == QLatin1String("VLRISS") || n == QLatin1String("VLRINSS"))
      queGrid->Fields(i).Visible = true;
  }
  // The operation type is validated before the first row is edited.
  ValidaTOPBaixa();
  const int n = queGrid->RecordCount();
  if (n == 0) return;
  static const char* const kCampos[] = {"VLRJURO", "VLRMULTA", "VLRDESC", "DESPCART", "CARTAODESC",
                                        "VLRVENDOR", "VLRIRF", "VLRISS", "VLRINSS"};
  constexpr int kN = static_cast<int>(std::size(kCampos));
  // Each value's share of the title's value; none for a title without value.
  const Decimal desdob = conv::QuantiaLonge(*queBaixa, "VLRDESDOB", 6);
  // razao is each value divided by the title's VLRDESDOB; soma is what the earlier rows have
  // received. With a zero VLRDESDOB the ratios are zero and the last row receives the whole value.
  Decimal razao[kN], soma[kN];
  for (int k = 0; k < kN; ++k)
    razao[k] = desdob.Zero() ? Decimal() : conv::QuantiaLonge(*queBaixa, kCampos[k], 6).Dividido(desdob);
  int linha = 0;
  for (queGrid->First(); !queGrid->Eof(); queGrid->Next()) {
    ++linha;
    CopiaDadosBaixaParaTitulo();
    if (queGrid->FieldByName(QStringLiteral("DHBAIXA")).IsNull())
      queGrid->FieldByName(QStringLiteral("DHBAIXA")).SetAsDateTime(DataBaixa != 0 ? DataBaixa : DataServidor);
    const Decimal linhaDesdob = conv::QuantiaLonge(*queGrid, "VLRDESDOB", 6);
    for (int k = 0; k < kN; ++k) {
      Decimal v;
      // A discount of 10.00 on a title of 300.00 split in three rows of 100.00 gives 3.33, 3.33
      // and, by subtraction, 3.34, so the rows add up to the title. A single row is also the last
      // one and takes the value undivided.
      if (linha < n) {
        v = linhaDesdob.Vezes(razao[k]).Arredonda(2);
        soma[k] += v;
      } else {
        // The last row takes what the rounding left.
        v = conv::QuantiaLonge(*queBaixa, kCampos[k], 6) - soma[k];
      }
      queGrid->FieldByName(QLatin1String(kCampos[k])).SetAsFloat(v.Valor());
    }
    queGrid->FieldByName(QStringLiteral("CODUSUBAIXA")).SetAsInteger(DmTSI().CodUsuLogado);
    queGrid->FieldByName(QStringLiteral("TIPJURO")).SetValue(queBaixa->FieldByName(QStringLiteral("TIPJURO")).Value());
    queGrid->FieldByName(QStringLiteral("TIPMULTA")).SetValue(queBaixa->FieldByName(QStringLiteral("TIPMULTA")).Value());
    // The net value is computed from the row itself, so this has to come after the spread values
    // are set on it.
    queGrid->FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(dmTGF().ValorLiquido(*queGrid).Valor());
    queGrid->Post();
  }
  queGrid->First();
}

// Takes 1 for a receivable and -1 for a payable. Any other kind, or a user without a row, gives 0,
// meaning no default.
int TfrmBaixa::TOPBaixaUsuario(int recDesp) {
  queTSIUSU->Close();
  queTSIUSU->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(DmTSI().CodUsuLogado);
  queTSIUSU->Open();
  int top = 0;
  if (!queTSIUSU->IsEmpty()) {
    if (recDesp == 1) top = static_cast<int>(queTSIUSU->FieldByName(QStringLiteral("TOPBAIXARECEITA")).AsInteger());
    if (recDesp == -1) top = static_cast<int>(queTSIUSU->FieldByName(QStringLiteral("TOPBAIXADESPESA")).AsInteger());
  }
  queTSIUSU->Close();
  return top;
}

// Returns the user's account for the company, or 0 when there is none to propose.
qint64 TfrmBaixa::ContaPadraoUsuario(int codEmp) {
  TDmTSI& dm = DmTSI();
  // An open cash register's account rules.
  if (dm.CaixaAberto != 0) return 0;
  queTSIUCT->Close();
  queTSIUCT->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  queTSIUCT->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  queTSIUCT->Open();
  const qint64 conta = queTSIUCT->IsEmpty() ? 0 : queTSIUCT->FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger();
  queTSIUCT->Close();
  return conta;
}
