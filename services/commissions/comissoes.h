#pragma once
// Commissions of a commercial note: for every seller role asked (the note's
// seller, the partner's seller, the assessor, the item sellers and
// executors, the multiple-commission sellers, the cost-centre sellers, the
// technical seller) the seller's formula and his manager's are evaluated
// per item over the note's datasets; the results are recorded per seller,
// formula and note (TGFCOM), on the items (ATUALCOMITE) and as the note's
// percentages. No widget.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "base/servicos/IFrmAvaliador2.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class Connection;
class DataSet;
class Query;
}  // namespace db

namespace comissoes {

// ---- formula texts ----------------------------------------------------------------
// The text as it is evaluated: trimmed, upper-cased, the table prefixes of
// the item, header and product mapped to their datasets, "&", line breaks
// and backslashes removed.
QString NormalizaFormula(const QString& formula);
// The note numbers of a list "(1, 2, 3)"; anything but numbers, commas and
// blanks between the parentheses is refused.
QList<qint64> NotasDaLista(const QString& lista);

// Role letters of the formula variable CHAMADOR.
inline constexpr QChar kNota = QLatin1Char('N'), kParceiro = QLatin1Char('V'), kAssessor = QLatin1Char('A'),
                       kItem = QLatin1Char('I'), kExecutante = QLatin1Char('E'), kCentro = QLatin1Char('C');

// The period datasets a formula names, checked against the role computing
// it: the dataset names (upper case) to prepare; a dataset not allowed for
// the role raises its message.
QStringList ConsultasPeriodo(const QString& formulaVendedor, const QString& formulaGerente, QChar papel);

// ---- one computation ------------------------------------------------------------------
struct TPedidoComissao {
  qint64 nuNota = 0;
  bool gravaCabecalho = true;  // the note's COMISSAO and COMGER
  bool vendedorNota = false;   // N
  bool vendedorParceiro = false;  // V
  bool vendedoresItens = false;   // I
  bool assessor = false;          // A
  bool executantes = false;       // E
  bool multipla = false;          // the multiple-commission sellers, TIPO 'M'
  bool centroResultado = false;   // the cost-centre sellers, TIPO 'C'
  bool tecnico = false;           // the technical seller
  TDateTime dataRef = 0;          // of the goal dataset
  QString notas;                  // the period datasets' notes, "(n, ...)"
};

struct TTotaisComissao {
  num::Decimal vendedores;
  num::Decimal gerentes;
};

class TCalculoComissao {
 public:
  explicit TCalculoComissao(TDmTSI& dm);
  ~TCalculoComissao();
  TCalculoComissao(const TCalculoComissao&) = delete;
  TCalculoComissao& operator=(const TCalculoComissao&) = delete;

  // Computes and records the note's commissions. The records are written in
  // one transaction (a savepoint inside the caller's) under the note's row
  // lock, each seller checked again there: two computations of the same
  // note at once record each seller once. The totals are those recorded.
  TTotaisComissao CalculaComissaoNota(const TPedidoComissao& pedido);
  // Forgets the cached seller, product and partner data.
  void FechaConsultas();
  // The value of one formula for the datasets as they stand.
  double AvaliaFormula(const QString& formula, int codVend);

  // Called once everything is computed, before the write (tests hold two
  // sessions here).
  std::function<void()> AntesDeGravar;

  // Settings read at creation.
  bool AtualComIte = false;
  bool Vurza = false;
  bool LancComMult = false;
  qint64 CodMeta = 0;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The note engine's evaluator: the note seller for ATUALCOM 'L', the
// partner's seller for 'P'.
class TAvaliadorComissoes : public TfrmAvaliador2 {
 public:
  TAvaliadorComissoes(TDmTSI& dm, QObject* dono);
  ~TAvaliadorComissoes() override;
  void FechaConsultas() override;
  void CalculaComissaoNota(qint64 nuNota, const QString& notas, bool provisorio, bool liberado) override;
  TCalculoComissao& Calculo() { return *calculo_; }

 private:
  std::unique_ptr<TCalculoComissao> calculo_;
};

// Registers the evaluator behind the note engine's interface.
void RegistraAvaliadorComissoes(TDmTSI& dm);

}  // namespace comissoes
