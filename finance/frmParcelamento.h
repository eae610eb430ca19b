#pragma once
// "Negociação com juro": renegotiates a note's instalments with simple or
// compound interest before they are stored. The calculations live in
// finance/parcelamento.h; the window keeps the values, the instalment grid
// and writes the result into the caller's titles dataset (the caller
// stores it).
#include <QDate>
#include <functional>

#include "base/TovOkCan.h"
#include "finance/parcelamento.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;
class QTableWidget;
namespace db {
class DataSet;
}

class TfrmParcelamento : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmParcelamento(QWidget* parent = nullptr);

  QDoubleSpinBox *ediTotSemDesc, *ediDescProd1, *ediDescServ1, *ediTotal1, *ediEntrada1, *ediTotalTE1, *ediTaxa1,
      *ediTotCJuros1, *ediJuros1, *ediValorPresente1, *ediTaxa2, *ediJuros2, *ediTotCJuros2;
  QSpinBox *ediPrazoEntrada, *ediPrazoMedio1, *ediQtdParcela, *ediPrazoParcelaUm, *ediIntervalo;
  QComboBox* comFrequencia;
  QPushButton *btnGerar, *btnCalcularTaxaJuro, *btnCalcularPMT, *btnDistribuirTotalComJuros, *btnGerarFinanceiro;
  QTableWidget* griParcelas;

  // Fills the window from the caller's titles and shows it modally.
  void AbreNegociacao(bool simples, db::DataSet* titulos, const QDate& d0, double taxaMinima, double descServ,
                      double descProd, double totalBruto);
  // The same without showing it (tests, screenshots).
  void Prepara(bool simples, db::DataSet* titulos, const QDate& d0, double taxaMinima, double descServ,
               double descProd, double totalBruto);

  void btnGerarClick();
  void btnCalcularTaxaJuroClick();
  void btnCalcularPMTClick();
  void btnDistribuirTotalComJurosClick();
  void btnGerarFinanceiroClick();

  QList<parcelamento::Parcela> Parcelas() const;
  void PoeParcelas(const QList<parcelamento::Parcela>& p);
  // Whether the note's negotiation type may be negotiated (TPVBLQNEGJUR).
  bool Permitido = false;

  static std::function<int(TfrmParcelamento&)> ExecutaModal;

 private:
  num::Decimal TE() const;
  void Totais();
  void Resumo();
  double TaxaPeriodoSalva() const;
  bool simples_ = false;
  QDate d0_;
  db::DataSet* titulos_ = nullptr;
  int frequenciaSalva_ = parcelamento::Mensal, intervaloSalvo_ = 0;
};
