#pragma once
// The amounts of one title at its write-off date: days late, fine, interest
// (simple, daily compound and the mixed rule), the mandatory discount of the
// DESCOBRIG setting, the monthly-base taxes and the amount due. The write-off
// window calls these routines; they know no widget.
#include <QString>
#include <functional>

#include "base/servicos/IDmTGF.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

namespace db {
class Connection;
class DataSet;
}  // namespace db
class TdmImpostos;

namespace valoresBaixa {

using num::Decimal;

// What the computation reads of the title (the row of the write-off) and
// what it had stored before the write-off (fine and interest).
struct TTituloBaixa {
  qint64 NuFin = 0;
  int RecDesp = 0;          // of the bank movement: 1 receivable, -1 payable
  QString DesdobDupl;
  int CodMoeda = 0;
  bool MoedaVariavel = false;
  QString NossoNum;
  TDateTime DtVenc = 0, DhBaixa = 0;
  Decimal VlrDesdob, DespCart, VlrVendor, VlrMultaNegoc, VlrJuroNegoc, VlrDesc, VlrIrf, VlrIss, VlrInss, CartaoDesc;
  bool IrfRetido = false, IssRetido = false, InssRetido = false;
  Decimal OutrosImpostos, ImpostosMensais;  // TotalOutrosImpostos, TotalImpostosMensais
  Decimal VlrMultaGravada, VlrJuroGravado;  // fine and interest as stored on the title
};

// The days late: DhBaixa (or the server date when DhBaixa is 0) less the due
// date, to the nearest whole day (halves to even), never below 0.
int DiasAtraso(TDateTime dhBaixa, TDateTime dtVenc, TDateTime dataServidor);

// The base of fine and interest: value, notary costs, vendor, other and
// monthly taxes and negotiated charges, less discount, card discount and the
// taxes withheld (flag "S").
Decimal BaseJuros(const TTituloBaixa& t);

// The interest of `dias` days on the base at the daily rate of the settings
// (TAXADIAATRASO), by the rule of JUROSIMPLESCP / JUROSIMPLES / QTDDIACALCJS,
// rounded to cents with halves to the even cent.
Decimal JuroAtraso(Decimal base, int dias, const TdmTGF::TParametrosFinanceiro& p);

// The accrual of an index-currency title: fills fine and interest.
using TAcumulacaoMensal = std::function<void(const TTituloBaixa&, Decimal& juro, Decimal& multa)>;
// The mandatory discount query (DESCOBRIG) of a receivable.
using TDescontoObrigatorio = std::function<Decimal(const TTituloBaixa&)>;

struct TValores {
  Decimal VlrMulta, VlrJuro, VlrDesc;
  Decimal JuroObrigatorio;         // the minimum interest of JUROOBRIG (0: none)
  bool DescontoObrigatorio = false; // the discount came from DESCOBRIG (its edit is locked)
};

// Fine, interest and mandatory discount of the title for `dias` days late.
// An index-currency title (CodMoeda not 0, not variable) takes both from the
// accrual, whatever its kind and the days of grace.
TValores CalculaValores(const TTituloBaixa& t, int dias, const TdmTGF::TParametrosFinanceiro& p,
                        const TAcumulacaoMensal& acumulacao, const TDescontoObrigatorio& descontoObrigatorio);

// The text of "Desconto obrigatório (DESCOBRIG) deve ser uma única consulta SELECT."
QString MsgDescontoObrigatorioInvalido();
// Runs the DESCOBRIG text as one SELECT with NOSSONUM and DATABAIXA bound,
// inside a savepoint that is always undone; any other text is refused.
// Returns the first column of the first row (0 without a row).
Decimal DescontoObrigatorio(db::Connection& con, const QString& sql, const QString& nossoNum, TDateTime dhBaixa);

// The amount due (ValorAPagar without the partial table): the net value of
// the title, with the window's monthly taxes in place of the stored ones when
// the value is locked on a payable, and OUTROSIMPOSTOS in place of the
// computed other taxes where the title row has that column.
Decimal ValorAPagar(Decimal valorLiquido, bool valorTravado, int recDesp, Decimal impostosMensaisGravados,
                    Decimal impostosMensaisJanela, bool temColunaOutrosImpostos, Decimal outrosImpostosColuna,
                    Decimal outrosImpostosCalculados);

// The monthly-base taxes at the write-off date (not recorded), through the
// tax module.
Decimal ImpostosMensais(TdmImpostos& impostos, qint64 nuFin, Decimal vlrBaixa, Decimal ajusteDesconto, TDateTime dhBaixa);

// The discount change of a typed discount (stored less typed, for the
// discount and the card discount).
Decimal AjusteDesconto(Decimal descGravado, Decimal desc, Decimal cartaoGravado, Decimal cartao);

// AjustaDiferencaBaixa: the difference between the amount due and the paid
// amount goes into the discount (paid less) or the interest (paid more).
void AjustaDiferencaBaixa(Decimal aPagar, Decimal pago, Decimal& vlrDesc, Decimal& vlrJuro);

// The quote of a variable-kind currency at a date through the commercial
// module; refused with "Valor para conversão de moeda na data "..." não foi
// encontrado." when there is none.
Decimal CotacaoBaixa(int codMoeda, TDateTime data);

}  // namespace valoresBaixa
