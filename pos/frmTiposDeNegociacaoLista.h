#pragma once
// The negotiation-type window of the point of sale: the active payment
// terms (the newest version of each TGFTPV code) in a list, the down payment
// and the first-instalment date typed by the user.
#include "base/servicos/IFrmTiposDeNegociacao.h"

class QDialog;
class QLineEdit;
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

  // Opens the list of the active payment terms.
  void AbreTipos();

  void Limpa() override;
  int TipoNegociacao() const override;
  // The typed down payment; 0 when blank or not a number.
  double ValorEntrada() const override;
  // The typed date (dd/mm/yyyy); null when blank or not a date.
  QDate DataPrimeiraParcela() const override;
  // The list opened and shown modally; the row chosen with OK.
  int Seleciona(qint64 codParc, qint64 nuNota, double limCredMensal, double limCred, double valor,
                const QDate& baseVencimento) override;
};

// Registers the window's factory (program start).
void RegistraTiposDeNegociacao();
