#pragma once
// The title generator of a note as the commercial checks and billing use
// it: generating the note's financial titles, recomputing the values of the
// titles it generated, the instalment count of a negotiation type and the
// completion of a title row written by the caller. The finance subsystem
// registers its generator; the default generates nothing, recomputes
// nothing, knows no fixed instalment count and leaves rows as written.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"
#include "platform/os/DateTime.h"

namespace db {
class DataSet;
}

// The condition (appended to a WHERE on TGFFIN) of a note's titles that its
// generation owns: NUFIN above 0 and no special split (DESDOBDUPL 'M' and
// 'V' commissions, 'F', 'K' and 'T' titles of other modules).
inline constexpr const char* kFiltroTitulosGerados =
    " AND NUFIN > 0 AND (DESDOBDUPL IS NULL OR DESDOBDUPL NOT IN ('M', 'V', 'F', 'K', 'T'))";

class TDMGeraFin : public QObject {
 public:
  explicit TDMGeraFin(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmGeraFin")); }
  // Generates the note's titles (provisao "S" or "N"); raises on a missing
  // operation type or negotiation type.
  virtual void GeraFinanceiro(qint64 nuNota, int atualFin, int reservado, const QString& provisao) {
    Q_UNUSED(nuNota); Q_UNUSED(atualFin); Q_UNUSED(reservado); Q_UNUSED(provisao);
  }
  // Recomputes the values of the note's generated titles.
  virtual void RecalculaParcelasFormula(qint64 nuNota, int atualFin, const QString& provisao) {
    Q_UNUSED(nuNota); Q_UNUSED(atualFin); Q_UNUSED(provisao);
  }
  // How many titles the note has (TGFFIN by NUNOTA).
  virtual int QuantidadeTitulos(qint64 nuNota);
  // The rule of deleting a note's titles: refuses, with the finance
  // module's message, a note with a provision already written off (NUFIN
  // below 0), a settled title or a renegotiated one. The titles it may then
  // delete or rewrite are those of kFiltroTitulosGerados.
  virtual void VerificaParcelasBaixadas(qint64 nuNota) { Q_UNUSED(nuNota); }

  // Generates the note's titles following the rows of a template dataset
  // (nullptr: none, the negotiation type's instalment plan); valor 0 splits
  // the note's own value.
  void GeraFinanceiro(qint64 nuNota, int atualFin, db::DataSet* modelo, const QString& provisao, double valor) {
    GeraFinanceiroModelo(nuNota, atualFin, modelo, provisao, valor);
  }
  // NROPARCELAS of the negotiation type's version in force at dhTipVenda
  // (0: no fixed instalment count).
  virtual int NroParcelasTipoVenda(qint64 codTipVenda, TDateTime dhTipVenda) {
    Q_UNUSED(codTipVenda); Q_UNUSED(dhTipVenda);
    return 0;
  }
  // Completes the current row of a title dataset before the caller posts
  // it (account, card discount, boleto fee); raises when the row cannot be
  // accepted.
  virtual void AplicaTaxasTitulo(db::DataSet& titulo, int recDesp, const QString& tipMov) {
    Q_UNUSED(titulo); Q_UNUSED(recDesp); Q_UNUSED(tipMov);
  }
  // Gives the current title row the note's withholding flags and its share
  // of the note's withheld values.
  virtual void ProporcionaRetencoes(db::DataSet& titulo, db::DataSet& cabecalho) {
    Q_UNUSED(titulo); Q_UNUSED(cabecalho);
  }

 protected:
  // The template form of GeraFinanceiro; the default hands a call without
  // template and value to the plain GeraFinanceiro.
  virtual void GeraFinanceiroModelo(qint64 nuNota, int atualFin, db::DataSet* modelo, const QString& provisao,
                                    double valor) {
    if (modelo == nullptr && valor == 0) GeraFinanceiro(nuNota, atualFin, 0, provisao);
  }
};
using RegistroDmGeraFin = TRegistroServico<TDMGeraFin>;
