#pragma once
// "Seleção de Notas para Pesagem": the open return notes that share a truck,
// found by vehicle, driver, partner or contract and ticked for one weighing;
// in distribution mode ("Distribuição de Diferença de Peso nas notas") the
// weighed quantity typed per note, checked against what its origin orders
// still hold, and written on the notes. Edits stay in memory until OK.
#include "base/TovOkCan.h"
#include "platform/num/Decimal.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TTovGrade;
class TdmPesagemArmazem;
namespace db {
class MemoryTable;
}

class TfrmVariasNotas : public TfTovOkCan {
  Q_OBJECT
 public:
  TfrmVariasNotas(TdmPesagemArmazem& pesagem, QWidget* parent = nullptr);

  void btnAplicarClick();
  void btnOKClick();
  void CarregaNotasPesagem(qint64 nuNota);
  void ModoDistribuicao(num::Decimal peso);
  void ModoSelecao();
  // The notes ticked (SELECIONADO "S").
  QList<qint64> NotasSelecionadas() const;

  QGroupBox* pnlCabecalho = nullptr;
  QLineEdit *pesVeiculo = nullptr, *pesMotorista = nullptr, *pesParceiro = nullptr, *pesContrato = nullptr;
  QPushButton* btnAplicar = nullptr;
  TTovGrade* griNotas = nullptr;
  db::MemoryTable* queNotas = nullptr;
  QLabel *labTotal = nullptr, *labPesado = nullptr, *labRestante = nullptr;
  QLineEdit *edtTotal = nullptr, *edtPesado = nullptr, *edtRestante = nullptr;
  bool Distribuindo = false;
  num::Decimal PesoTotal, TotalDistribuido;

 private:
  void Carrega(const QString& condicao, const QList<QPair<QString, QVariant>>& valores);
  void AtualizaTotalSelecionado();
  void AtualizaTotalDistribuido();
  TdmPesagemArmazem& pesagem_;
  bool carregando_ = false;
};
