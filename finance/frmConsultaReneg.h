#pragma once
// "Consulta de Renegociação": for a title that took part in a
// renegotiation, the titles that went into it (origin) and the titles that
// came out of it (result), each side with its total, and a walk back and
// forth along a chain of renegotiations by double clicks. Read-only.
#include "base/TovOkCan.h"
#include "base/servicos/IFrmConsultaReneg.h"
#include "platform/num/Decimal.h"

class QLineEdit;
class TTovGrade;
class TTovQuery;
namespace db {
class DataSet;
}

class TfrmConsultaReneg : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmConsultaReneg(QWidget* parent = nullptr);

  QLineEdit *edtNufin = nullptr, *edtTotalOriginal = nullptr, *edtTotalRenegociado = nullptr;
  TTovGrade *griOrigem = nullptr, *griResultado = nullptr;
  TTovQuery *queOrigem = nullptr, *queResultado = nullptr;
  num::Decimal TotalOriginal, TotalRenegociado;

  // Loads the renegotiation of the title (refused when it has none) and
  // shows the window modally.
  void MostraRenegociacao(qint64 nuFin);
  // The same without showing the window.
  void Prepara(qint64 nuFin);
  void CarregaRenegociacao(qint64 nuReneg);
  num::Decimal SomaTotal(db::DataSet& d);
  void griOrigemDblClick();
  void griResultadoDblClick();
  // The font colour of a row: blue receivable, red payable, none else.
  static QColor CorLinha(const db::DataSet& d, bool origem);
  static QColor CorLinha(qint64 recDesp, qint64 sinal, bool origem);
  // The grids' font colour of a cell (the row's colour; selected cells use
  // the caption-text colour).
  QVariant CorCelula(const db::DataSet& d, int linha, int papel, bool origem) const;
};

// Makes this window the one the partner card's financial sheet opens
// (program start, tests).
void RegistraConsultaReneg();
