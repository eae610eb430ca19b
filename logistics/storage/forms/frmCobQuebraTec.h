#pragma once
// "Cobrança de Armazenagem e Quebra Técnica": the storage billing and
// technical-loss run for the active storage contracts over a period, with
// its filters (contract, partner, product) kept in the user's settings, the
// run's progress per contract and "Parar", which stops after the contract
// in hand (a stopped run is finished by running it again).
#include <QDate>

#include "base/forms/tovr1.h"

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class TCalendarioEdit;
class TModeloMenu;
class TPesqDuplo;
namespace db {
class Query;
}

inline constexpr int kCodigoTelaCobQuebraTec = 22201;

class TfrmCobQuebraTec : public TfTovr1 {
  Q_OBJECT
 public:
  explicit TfrmCobQuebraTec(QWidget* parent = nullptr);
  ~TfrmCobQuebraTec() override;

  void FormCreate() override;
  void FormClose() override;
  void btnGerarClick();

  TPesqDuplo *pesNumContrato = nullptr, *pesParceiro = nullptr, *pesProduto = nullptr;
  TCalendarioEdit *datIni = nullptr, *datFim = nullptr;
  QPushButton *btnGerar = nullptr, *btnParar = nullptr;
  QProgressBar* barProgresso = nullptr;
  QLabel* labProgresso = nullptr;
  QMenu* popOpcoes = nullptr;
  db::Query *queContratos = nullptr, *queParceiros = nullptr, *queProdutos = nullptr;
  bool Parar = false;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void CarregaFiltros();
  void SalvaFiltros();
};

// Registers the window in the menu model and the class registry.
void RegistraTelasCobQuebraTec(TModeloMenu& modelo);
