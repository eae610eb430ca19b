#pragma once
// "Financeiro do Cupom": how one title of a coupon is paid. The payment
// types the point of sale uses are tiles with a key each (groups open their
// types); the amount given for the chosen type is written onto the title
// with the paid amount and the change shown. The point of sale opens it for
// the title of a card payment that failed.
#include "base/TovOkCan.h"
#include "pos/cash/financeiroCupom.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;
class TListasPesquisa;

class TfrmFinanceiro : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmFinanceiro(QWidget* parent = nullptr);

  QListWidget* lstTiles = nullptr;
  QTableWidget* grdTitulos = nullptr;
  QLineEdit* edtValor = nullptr;
  QLabel *lblTotalCupom = nullptr, *lblTroco = nullptr, *lblTotalFinanceiro = nullptr, *lblTitulo = nullptr,
         *lblPendente = nullptr;
  QPushButton *btnGrupos = nullptr, *btnParcelas = nullptr, *btnVoltar = nullptr;
  TFinanceiroCupom Financeiro;
  // Set by "&Voltar nos itens".
  bool VoltouNosItens = false;

  void DefineCabecalho(qint64 nuNota) { Financeiro.DefineCabecalho(nuNota); }
  int Exibe(qint64 nuFin);
  // Prepares the screen for the title without showing it (Exibe's first
  // part).
  void Prepara(qint64 nuFin);
  void EscolheTile(int indice);
  // Leaving the amount field.
  void SaiValor();
  void Grupos();
  void Voltar();
  void MostraTotais();
  void CarregaTitulos();
  // The search window over the banks; the code chosen (empty: none).
  QString PesquisaBanco();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void reject() override;

 private:
  void MostraTiles();
  bool carregando_ = false;
  TListasPesquisa* bancos_ = nullptr;
};

// The point of sale's payment screen of a failed card payment.
void RegistraFinanceiroCupom();
