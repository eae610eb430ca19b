#pragma once
// "Distribuição de peso nos pedidos de origem": the return notes of one
// weighing and, for the current note, its origin orders (orders, powers of
// attorney, warrants) with what each still holds; the quantity to take from
// each typed by hand or spread automatically, then written on the note's
// links.
#include "base/TovOkCan.h"
#include "platform/num/Decimal.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TTovGrade;
class TdmPesagemArmazem;
namespace db {
class MemoryTable;
}

class TfrmVariosPedidos : public TfTovOkCan {
  Q_OBJECT
 public:
  TfrmVariosPedidos(TdmPesagemArmazem& pesagem, QWidget* parent = nullptr);

  void CarregaNotas(const QList<qint64>& notas, num::Decimal peso);
  void btnManualClick();
  void btnAutomaticoClick();
  void AtualizaTotais();

  TTovGrade *griNotas = nullptr, *griPedidos = nullptr;
  db::MemoryTable *queNotas = nullptr, *quePedidos = nullptr;
  QLineEdit *edtPesadoTotal = nullptr, *edtTotal = nullptr, *edtDiferenca = nullptr;
  QPushButton *btnManual = nullptr, *btnAutomatico = nullptr;
  QList<qint64> ListaNotas;
  num::Decimal PesoTotal, TotalRetirar, Diferenca;
  bool TemVariosPedidos = false;
  bool Automatico = false;

 private:
  void AbrePedidos();
  void AplicaDistribuicao();
  TdmPesagemArmazem& pesagem_;
  bool carregando_ = false;
};

// The weighing module's several-orders dialog.
void RegistraTelasPesagem();
