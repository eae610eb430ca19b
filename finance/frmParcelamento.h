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

class QAction;
class QCheckBox;
class QMenu;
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
  // Keeps the user's choice to save the rate, and the rate.
  ~TfrmParcelamento() override;

  QDoubleSpinBox *ediTotSemDesc, *ediDescProd1, *ediDescServ1, *ediTotal1, *ediEntrada1, *ediTotalTE1, *ediTaxa1,
      *ediTotCJuros1, *ediJuros1, *ediValorPresente1, *ediTaxa2, *ediJuros2, *ediTotCJuros2;
  QSpinBox *ediPrazoEntrada, *ediPrazoMedio1, *ediQtdParcela, *ediPrazoParcelaUm, *ediIntervalo;
  QComboBox* comFrequencia;
  QPushButton *btnGerar, *btnCalcularTaxaJuro, *btnCalcularPMT, *btnDistribuirTotalComJuros, *btnGerarFinanceiro;
  QTableWidget* griParcelas;
  // The window's popup menu: "Gerar Prestações", "Calcular pela Taxa ",
  // "Calcular pelo Total com Juros", "Calcular pelas Prestações" and the
  // check item "Gravar a Ultima Taxa Utilizada?".
  QMenu* popParcelamento;
  QAction *popGerar, *popCalcularTaxa, *popCalcularTotal, *popCalcularPrestacoes, *popGravarUltimaTaxa;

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

  // Checks on leaving a field; a refusal raises with the focus back on it.
  void ediDescProd1Exit();
  void ediDescServ1Exit();
  void ediEntrada1Exit();
  void ediTaxa1Exit();
  void ediTotCJuros1Exit();
  void ediIntervaloExit();
  // A grid row as stored: a due date and a value above 0.
  void ValidaParcela(int linha);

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
  double descProdDado_ = 0, descServDado_ = 0;
  double taxaSalva_ = 0;  // the user's last rate (TSICONF "ESTUPF")
  bool preenchendo_ = false;
  void Recusa(QWidget* campo, const QString& mensagem);
  void SaiDoValor(QDoubleSpinBox* campo, const QString& mensagem);
};
