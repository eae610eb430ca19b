#pragma once
// The partner's maximum of overdue receivable titles (TGFPAR
// QTDMAXTITVENCIDOS, with TOLERINADIMP days of tolerance when the count
// equals the maximum). One shared module, created on first use and owned by
// the central data module.
#include <QObject>
#include <QString>

namespace db {
class Query;
}

class TdmQuantTitVenc : public QObject {
  Q_OBJECT
 public:
  explicit TdmQuantTitVenc(QObject* parent = nullptr);
  ~TdmQuantTitVenc() override;

  // Empty mensagem: the partner may buy. Otherwise mensagem is the reason and
  // the two numbers are the values of a release request of event 22: the
  // count and its maximum, or, when the count equals the maximum and the
  // delay is what fails, the delay in days and the tolerance.
  void VerificaTitulosVencidos(qint64 codParc, double& qtdMaxima, double& qtdVencidos, QString& mensagem);

  db::Query* queParceiro = nullptr;  // QTDMAXTITVENCIDOS, TOLERINADIMP, CODPARCMATRIZ
  db::Query* queVencidos = nullptr;  // count of overdue titles and the oldest due date
};

TdmQuantTitVenc& DmQuantTitVenc();
