#pragma once
// Sale of a product by its composition formula: the formula item is
// accompanied by one item per raw material, with the formula's mixing
// quantities scaled to the sold quantity. The first time the raw materials
// of the formula are listed and OK creates their items; later the items
// already in the note are listed and OK writes their new quantities. The
// quantities may be redistributed but their sum must stay.
#include <functional>

#include "base/TovOkCan.h"

class QLabel;
class QLineEdit;
class TDBNavegador;
class TDmTSI;
class TTovGrade;
namespace db {
class DataSet;
class Query;
class UpdateSQL;
}  // namespace db

// Raises the difference message when the sum of the quantities differs from
// the formula total by more than 0.0009.
void ConfereTotalFormula(double soma, double totalFormula);
// Whether a column of the grid cannot be changed (its cells are painted in
// the button-face colour).
bool CelulaSomenteLeitura(const TTovGrade& grade, int coluna);

class TfrmVendaPorFormula : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmVendaPorFormula(TDmTSI& dm, QWidget* parent = nullptr);

  QLineEdit* edtCodProd = nullptr;
  QLineEdit* edtDescrProd = nullptr;
  QLabel* lblLocal = nullptr;
  QLineEdit* edtCodLocal = nullptr;
  QLineEdit* edtDescrLocal = nullptr;
  QLineEdit* edtControle = nullptr;
  TDBNavegador* dbnMateriaPrima = nullptr;
  TTovGrade* griMateriaPrima = nullptr;
  db::Query* queTGFICP = nullptr;
  db::UpdateSQL* updTGFICP = nullptr;

  void VenderPorFormula(qint64 nuNota, int sequencia, const QString& reserva, const QString& pendente,
                        const QString& descrLocal, const QString& descrProd, const QString& controle,
                        double quantidade, int atualEstoque, int codLocal, int codProd);
  void btnOKClick();
  // The grid's refresh: reopens the grid.
  void Reabre();
  bool ModoEdicao() const { return modoEdicao_; }
  double TotalFormula() const { return totalFormula_; }

  // Appends one item per grid row to the note, linked to the formula item
  // (the kit module by default; tests replace it).
  static std::function<void(TDmTSI&, db::DataSet& grade, qint64 nuNota, const QString& reserva,
                            const QString& pendente, int atualEstoque, int sequencia)>
      IncluirItensFormula;
  static std::function<int(TfrmVendaPorFormula&)> ExecutaModal;

  void reject() override;

 private:
  void AbreFormula();
  void AbreItens();
  TDmTSI& dm_;
  qint64 nuNota_ = 0;
  int sequencia_ = 0, atualEstoque_ = 0, codLocal_ = 0, codProd_ = 0;
  QString reserva_, pendente_, controle_;
  double quantidade_ = 0, totalFormula_ = 0;
  bool modoEdicao_ = false;
  bool fechando_ = false;
};
