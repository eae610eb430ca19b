#pragma once
// "Vincular Caixas a Pedidos": the boxes of closed drums available and the
// boxes linked to an order of one product (caixasPedido.h holds the rules
// and the writes); the user links boxes by double click, by the marked rows
// or by a range of box numbers, confirms the links (a manager authorises
// more than 1 % over the order), rejects them, or splits the order's item
// per drum lot.
#include <functional>
#include <memory>

#include "base/TovOkCan.h"
#include "commercial/purchasing/caixasPedido.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace compras {

class TfrmNotaCaixa : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmNotaCaixa(QWidget* parent = nullptr);
  ~TfrmNotaCaixa() override;

  // Shows the numbers and loads (raises the refusals of an order that
  // cannot take boxes).
  void AbreNota(qint64 nuNota, qint64 numNota);

  void btnOKClick();           // "&Confirmar"
  void btnRejeitarClick();     // "&Rejeitar"
  void btnAtualLoteClick();    // "Atualizar Lote"
  void btnVincularClick();     // "Vincular os selecionados ao Pedido"
  void btnVincFaixaClick();    // "Vincular" of the range
  void griDisponiveisDblClick(int linha);
  void btnExcluirSelecClick();
  void btnExcluirNaoSelecClick();
  void rgClassificacaoClick();
  void chkTerceirosClick();
  void popSelTodosClick();
  void popLimpSelClick();
  // Both grids, footers and buttons from the rules' lists.
  void Mostra();

  // The manager's authorisation (the stock manager's dialog; tests replace
  // it): true when authorised.
  std::function<bool()> AutorizaGerente;

  caixas::TCaixasPedido& Caixas() { return *caixas_; }

  QLabel *labNuNota = nullptr, *labNumNota = nullptr, *labQtdItem = nullptr, *labUnidade = nullptr,
         *labDiferenca = nullptr, *labTotDisp = nullptr, *labTotVinc = nullptr;
  QRadioButton* rgClassificacao[4] = {nullptr, nullptr, nullptr, nullptr};
  QCheckBox* chkTerceiros = nullptr;
  QTableWidget* griDisponiveis = nullptr;
  QTableWidget* griSelecionados = nullptr;
  QLineEdit *ediCaixaIni = nullptr, *ediCaixaFim = nullptr;
  QPushButton *btnVincular = nullptr, *btnVincFaixa = nullptr, *btnExcluirSelec = nullptr, *btnExcluirNaoSelec = nullptr,
              *btnRejeitar = nullptr, *btnAtualLote = nullptr;

 private:
  void LeMarcas();
  void AtualizaBotoes();
  std::unique_ptr<caixas::TCaixasPedido> caixas_;
};

void RegistraNotaCaixa();

}  // namespace compras
