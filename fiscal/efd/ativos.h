#pragma once
// Block G of the digital fiscal book file: the control of the ICMS credit on
// fixed assets. Each asset still taking its credit in the period moves once
// (G125): bought in the month, or carried as balance, with its last month
// and a write-off in the month as movements of their own; the documents of
// the movements (G130) and their items (G140); the summary of the period
// (G110) with the share of taxed exits.
#include <QDate>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "fiscal/efd/escritorEFD.h"
#include "platform/num/Decimal.h"

namespace db {
class Connection;
}

namespace efd {

// One asset of the period with its calculated figures.
struct BemCIAP {
  qint64 codprod = 0;
  QString codbem;
  QDate dtcompra, dtbaixa, dtiniref, dtfimref;
  num::Decimal icms, icmsST, icmsFrete, icmsDif;
  int meses = 0;
  qint64 nunota = 0, nunotaBaixa = 0;
  // Calculated: the instalment of the period, the movement, the monthly
  // credit and whether the asset leaves in the period's month.
  int parcela = 0;
  QString tipoMov;
  num::Decimal creditoMensal;
  bool baixado = false;
};
// The calculated figures of an asset for a period starting on `inicio`.
void CalculaBem(BemCIAP& b, const QDate& inicio);

struct TributadasCIAP {
  num::Decimal tributadas, saidas;
};

class AtivosEFD {
 public:
  AtivosEFD(db::Connection& c, EscritorEFD& w, int codemp, const QDate& inicio, const QDate& fim);

  // The whole block with its opening and closing records.
  void GeraBlocoG();
  // The assets of the period (the driver's asset query).
  void AbreRegG125();
  void GravaRegistroG001();
  void GravaRegistroG110();
  int EscreveG125();
  TributadasCIAP Tributadas(const QDate& inicio, const QDate& fim) const;
  const QVector<BemCIAP>& Bens() const { return bens_; }

  // Hooks into the document rules of the run (defaults stand alone).
  std::function<QString(qint64 codprod)> CodigoItem;
  std::function<QString(qint64 codmoddoc)> CodigoModelo;
  std::function<QString(const QString& origem, const QString& empparc, qint64 codparc)> CodigoParticipante;

 private:
  void DefineTabelas();
  void AcrescentaG125(const BemCIAP& b, const QString& tipo, const QDate& dtMov, bool comValores);
  void GeraRegistroG126(const BemCIAP& b, num::Decimal& somaOC);
  // VLRICMSDIFCIAP: the entry book row's DIFICMS over the item's quantity.
  num::Decimal DiferencialICMS(const BemCIAP& b) const;
  void GeraRegistroG130(const BemCIAP& b, const QString& tipo, qint64 nunota);
  bool Janeiro2011() const { return inicio_.year() == 2011 && inicio_.month() == 1; }

  db::Connection& c_;
  EscritorEFD& w_;
  int codemp_;
  QDate inicio_, fim_;
  QVector<BemCIAP> bens_;
};

}  // namespace efd
