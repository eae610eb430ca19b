#pragma once
// Successive discount percentages of a whole note (SEQUENCIA 0) or of one
// item, kept in TGFIDA, with the compound discount they give on a value.
// Amounts are in units of 1/10000.
#include <functional>
#include <vector>

#include "base/TovOkCan.h"

class QLabel;
class QLineEdit;
class TDBNavegador;
class TDmTSI;
class TTovGrade;
namespace db {
class Query;
}

struct TDescontoProgressivo {
  qint64 desconto = 0;  // 1/10000
  qint64 total = 0;     // value − discount
};
// Applies the percentages in order to what remains of the value (each step
// rounded to 1/10000). Steps that remove the whole value or more give a
// discount of the whole value and a total of 0.
TDescontoProgressivo CalculaDescontoProgressivo(qint64 valor, const std::vector<double>& percentuais);

// The percentage an opener sets from the dialog's discount: discount /
// value × 100 to 4 decimals; 0 for a value of 0.
double PercentualDescontoProgressivo(qint64 desconto, qint64 valor);

class TfrmDescontoProgressivo : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmDescontoProgressivo(TDmTSI& dm, QWidget* parent = nullptr);

  QLabel* lblTitulo = nullptr;  // "Nota Fiscal" or "Item"
  QLineEdit* edtValor = nullptr;
  QLineEdit* edtDesconto = nullptr;
  QLineEdit* edtTotal = nullptr;
  TDBNavegador* dbnPercentuais = nullptr;
  TTovGrade* griPercentuais = nullptr;
  db::Query* queTGFIDA = nullptr;

  // Shows the steps of the note or item for the value; true on OK (the
  // caller reads the discount from edtDesconto or Desconto()).
  bool InformarPercentuais(qint64 nuNota, int sequencia, qint64 valor);
  void CalculaDesconto();
  // Writes the cached steps (in a transaction of its own when none is
  // open); a step of a note still numbered 0 takes nuNotaCabecalho when
  // given. DescartaPendentes drops them.
  void GravaPendentes(qint64 nuNotaCabecalho = 0);
  void DescartaPendentes();
  // OK: writes the cached steps and closes the query.
  void btnOKClick();
  // Cancel: drops the pending steps.
  void btnCancelaClick();
  // The note header's "Desconto Progressivo...": the steps of the whole note
  // (SEQUENCIA 0) on the base value the header computes (as a rule VLRNOTA
  // + VLRDESCTOT, in currency). On OK returns true with `percentual` =
  // discount / value × 100 to 4 decimals (0 for a base of 0), the header's
  // "% Desconto". The header keeps one instance, so steps not yet saved
  // survive a reopening.
  bool InformarDescontoNota(qint64 nuNota, double valor, double& percentual);
  qint64 Desconto() const { return resultado_.desconto; }
  qint64 Total() const { return resultado_.total; }

  static std::function<int(TfrmDescontoProgressivo&)> ExecutaModal;

 private:
  void Exibe(QLineEdit* e, qint64 v);
  TDmTSI& dm_;
  qint64 nuNota_ = -1;
  int sequencia_ = -1;
  qint64 valor_ = 0;
  int proximaOrdem_ = 0;
  TDescontoProgressivo resultado_;
};
