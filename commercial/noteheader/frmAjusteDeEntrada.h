#pragma once
// "Ajuste de Entrada": compares the quantity of a confirmed purchase note or
// order with the quantity really received and writes, in one transaction,
// an adjustment note: a purchase return when the note holds more, a
// complement when it holds less. The difference is spread over the items in
// proportion to their quantities and each new item is linked to its origin.
#include "base/forms/tovr1.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TCalculadoraEdit;
class TDmTSI;
class TPesqDuplo;
namespace db {
class Query;
}

class TfrmAjusteDeEntrada : public TfTovr1 {
  Q_OBJECT
 public:
  explicit TfrmAjusteDeEntrada(TDmTSI& dm, QWidget* parent = nullptr);
  ~TfrmAjusteDeEntrada() override;

  TPesqDuplo* pesNota = nullptr;       // "Número da Nota/Pedido (*):"
  QLineEdit* edtTotalQtd = nullptr;    // "Peso/Quantidade da Nota:"
  QLineEdit* edtTotalItens = nullptr;  // "Quantidade de Itens da Nota:"
  TPesqDuplo* pesTOPComp = nullptr;    // "TOP de Complemento de Entrada (*):"
  TPesqDuplo* pesTOPDev = nullptr;     // "TOP de Devolução de Entrada (*):"
  TCalculadoraEdit* calReal = nullptr; // "Peso/Quantidade Real (*):"
  QLineEdit* edtDiferenca = nullptr;   // "Diferença (Nota - Real):"
  QPushButton* btnAplicar = nullptr;
  QPushButton* btnLimpar = nullptr;
  QPushButton* btnGerar = nullptr;
  db::Query* queNotas = nullptr;
  db::Query* queTOPComp = nullptr;
  db::Query* queTOPDev = nullptr;

  void CarregaNota(qint64 nuNota);
  void btnAplicarClick();
  void btnLimparClick();
  void calRealExit();
  void btnGerarClick();
  void FormDestroy() override;

  double TotalQtdNeg() const { return totalQtd_; }
  double TotalItens() const { return totalItens_; }
  double Diferenca() const { return diferenca_; }
  bool EmAjuste() const { return emAjuste_; }
  // The adjustment note written by the last generation (0: none).
  qint64 NotaGerada() const { return notaGerada_; }

 private:
  void EstadoEscolha();
  // The adjusted note's header, its first item per product and the chosen
  // TOP's latest version; raises when one is missing.
  void AbreOrigem(db::Query& cab, db::Query& primeiros, db::Query& top, int codTop);
  qint64 Gera(db::Query& cab, db::Query& primeiros, db::Query& top, int codTop, double q, bool devolucao);
  TDmTSI& dm_;
  double totalQtd_ = 0;
  double totalItens_ = 0;
  double diferenca_ = 0;
  bool emAjuste_ = false;
  qint64 notaGerada_ = 0;
};

// Registers the window by class name ("TfrmAjusteDeEntrada"), on the
// program's central data module.
void RegistraFrmAjusteDeEntrada();
