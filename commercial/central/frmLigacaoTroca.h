#pragma once
// "Ligação de Pedido de Bonificação com Pedido de Venda...": the marked
// exchange (bonus) orders without a link, each with the pending sales orders
// of its partner and seller that may take it; an order with one candidate
// is linked by a double click or with all such orders at once, one with
// several by a double click on the chosen candidate. The note engine
// validates and writes each link.
#include <QDialog>
#include <QList>
#include <QVariantMap>
#include <functional>

#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class QPushButton;
class TDBNavegador;
class TTovGrade;
class TDmTSI;
class TdmNumeracaoMotor;
namespace db {
class MemoryTable;
}

namespace ligacao_troca {
// A pending sales order that may take an exchange order.
struct TCandidato {
  qint64 NuNota = 0;
  int NumNota = 0;
  num::Decimal VlrNota, VlrCorte;
  QVariantMap Colunas;  // the columns the candidate list shows
};
// The candidates of a partner and seller negotiated from dtRef on: pending
// orders whose TOP neither uses nor accumulates exchange credit and that
// take part in no header link.
QList<TCandidato> Candidatos(TDmTSI& dm, int codParc, int codVend, TDateTime dtRef);
// value / base x 100 to 4 places; 0 when the base is not above zero.
num::Decimal PercTroca(num::Decimal valor, num::Decimal base);
}  // namespace ligacao_troca

class TfrmLigacaoTroca : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmLigacaoTroca(QWidget* dono = nullptr);
  ~TfrmLigacaoTroca() override;

  // Keeps the exchange orders of the list that have no link yet and some
  // candidate, and shows the dialog (Exibe answers it in tests); false when
  // none is kept (after the message) and when it closes without OK.
  bool ExibirLigacoes(const QStringList& notas);
  std::function<int(TfrmLigacaoTroca&)> Exibe;
  // The candidates of the current exchange order into quePedido.
  void AbrePedidos();
  void griDadosDblClick();
  void griPedidoDblClick();
  void btnLigarTodos1Click();

  TDateTime DtRef = 0;
  db::MemoryTable* queTroca = nullptr;
  db::MemoryTable* quePedido = nullptr;
  TTovGrade *griDados = nullptr, *griPedido = nullptr;
  QPushButton *btnLigarTodos1 = nullptr, *btnSair = nullptr;
  TDBNavegador* dbnTroca = nullptr;

 private:
  // Validates and writes the link; false when the engine refused it.
  bool Liga(qint64 troca, qint64 pedido);
  void RemoveTrocaAtual();
  TDmTSI& dm_;
};
