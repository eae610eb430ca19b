#pragma once
// "Controle de Caixas CN48": per product, the net balance of the boxes
// moved between the company and the partner on the notes of the
// configured operation types (TOPSCN48, one code a line), each item's
// quantity signed by its stock effect.
#include <QList>
#include <optional>

#include "commercial/partners/fichaFinanceira.h"
#include "commercial/partners/folhaFicha.h"

class TTovGrade;
class TTovQuery;

namespace fichaCN48 {
// The operation codes of the parameter's lines; nothing when a line is
// not a whole number (blank lines are skipped).
std::optional<QList<qint64>> LeTops(const QString& texto);
// The balance statement over the codes, every value bound.
fichaFin::TSql SqlCN48(qint64 codParc, const QList<qint64>& tops);
}  // namespace fichaCN48

class TfrmCFCN48 : public TFolhaFicha {
  Q_OBJECT
 public:
  explicit TfrmCFCN48(QWidget* dono);

  TTovGrade* griCN48 = nullptr;
  TTovQuery* queCN48 = nullptr;
  // The codes joined with "," (empty when missing or invalid).
  QString ListaTops;
  QList<qint64> Tops;
  qint64 CodParc = 0;

  void DefineParceiro(qint64 codParc);
  // Reads the balance (the message of an empty list, and nothing read,
  // without codes).
  void Mostra();

  db::DataSet* FonteDados() override;

 protected:
  void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) override;
  void showEvent(QShowEvent* e) override;

 private:
  bool lido_ = false;
};

void RegistraFolhaCN48();
