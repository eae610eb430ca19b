#pragma once
// "Tipos de Negociação": the seller picks the payment terms of a sale among
// the types valid for its value, with a down payment and a first due date,
// seeing the customer's credit limits, the credit still available and the
// days in arrears. Exceeded credit is warned about, never refused.
#include "base/servicos/IFrmTiposDeNegociacao.h"
#include "pos/cash/tiposNegociacao.h"

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
namespace db {
class GridModel;
class Query;
}  // namespace db

class TfrmTiposDeNegociacaoLista : public TfrmTiposDeNegociacao {
 public:
  explicit TfrmTiposDeNegociacaoLista(QObject* dono = nullptr);
  ~TfrmTiposDeNegociacaoLista() override;

  QDialog* janela;
  db::Query* qryTipos;
  db::GridModel* modelo;
  QTableView* grdTipos;
  QLineEdit* edtEntrada;
  QLineEdit* edtPrimeiraParcela;
  QPushButton *btnApresentar = nullptr, *btnOK = nullptr, *btnSair = nullptr;
  QLabel *lblLimiteTotal = nullptr, *lblLimiteMensal = nullptr, *lblDisponivelTotal = nullptr,
         *lblDisponivelMensal = nullptr, *lblDiasAtraso = nullptr;
  TTiposNegociacao Negociacao;

  // "&Apresentar Negociações": the list for the sale value and the typed
  // down payment; "Nenhuma negociação foi encontrada." when empty.
  void AbreTipos();
  void FechaTipos();
  // OK: the checks of the choice; true when the dialog may end with OK.
  bool Confirma();
  // The inputs of a showing and the figures (Seleciona's steps before the
  // dialog shows).
  void Prepara(qint64 codParc, qint64 nuNota, num::Decimal limCredMensal, num::Decimal limCred, num::Decimal valor,
               const QDate& baseVencimento);

  void Limpa() override;
  int TipoNegociacao() const override;
  // The typed down payment; 0 when blank or not a number.
  num::Decimal ValorEntrada() const override;
  // The typed date (dd/mm/yyyy); null when blank or not a date.
  QDate DataPrimeiraParcela() const override;
  void DefineValorEntrada(num::Decimal valor) override;
  void DefineDataPrimeiraParcela(const QDate& data) override;
  int Seleciona(qint64 codParc, qint64 nuNota, num::Decimal limCredMensal, num::Decimal limCred, num::Decimal valor,
                const QDate& baseVencimento) override;

 private:
  void MostraFiguras();
  TTipoNegociacao Atual() const;
};

// Registers the window's factory (program start).
void RegistraTiposDeNegociacao();
