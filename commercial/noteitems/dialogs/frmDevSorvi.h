#pragma once
// "Processo de Devolução Sorvi": the boxes that come back on a return item.
// Boxes are taken by serial number from the boxes of the origin sale item
// not returned yet, or made by weight alone (numbered after the note's last
// box of the lot), always within the weight still open on the sale; OK
// writes the list to TGFICX and gives the item the total weight, in one
// transaction, the new box numbers claimed under the note's lock.
#include <QString>
#include <functional>
#include <vector>

#include "base/TovOkCan.h"
#include "platform/num/Decimal.h"

class QAction;
class QLabel;
class QPushButton;
class QLineEdit;
class QTableWidget;
class TDmTSI;
namespace db {
class Connection;
}

class TfrmDevSorvi : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmDevSorvi(TDmTSI& dm, QWidget* parent = nullptr);

  // A box of the list.
  struct TCaixa {
    int nroCaixa = 0;
    QString nroSerial, tipMercado;
    num::Decimal peso;
    QVariant dhProducao;
    bool soPeso = false;  // made by weight alone in this run
  };
  // The return item the boxes belong to.
  struct TItem {
    qint64 nuNota = 0, sequencia = 0;
    int codProd = 0, codEmp = 0, codLocal = 0, decQtd = 3, decVlr = 2;
    QString controle;
    num::Decimal vlrUnit;
  };

  QLineEdit* edtSerial = nullptr;
  QLineEdit* edtPeso = nullptr;
  QTableWidget* griCaixas = nullptr;
  QLabel* lblTotal = nullptr;
  QPushButton* btnIncluir = nullptr;
  QAction* popDeletar = nullptr;  // the list's popup entry "Deletar"
  bool ModoExclusao = false;  // "&Deletar" instead of "&Incluir"
  void PoeModoExclusao(bool exclusao);

  // Reads the item (nuNota, sequencia), the origin sale item's boxes not
  // returned yet, the weight still open and the note's last box number of
  // the lot, and shows the dialog modally.
  int Executa(qint64 nuNota, qint64 sequencia, qint64 nuNotaOrig, qint64 seqOrig);
  void Prepara(qint64 nuNota, qint64 sequencia, qint64 nuNotaOrig, qint64 seqOrig);
  void btnIncluirClick();
  void btnCarregarClick();
  void btnLimparClick();
  // Removes the listed box of that serial.
  void RemoveCaixa(const QString& serial);
  void btnOKClick();

  const std::vector<TCaixa>& Lista() const { return lista_; }
  num::Decimal Total() const { return total_; }
  num::Decimal Restante() const { return restante_; }

  // Writes the return item's boxes: with the note's row locked, the boxes
  // made by weight alone take the numbers after the note's last box of the
  // lot (serial: note number and box number); the item's rows are replaced
  // by the list and, with a total above 0, the item takes it as quantity.
  // Runs in the caller's transaction or one of its own.
  static void GravaCaixas(db::Connection& c, const TItem& item, std::vector<TCaixa>& caixas, int codUsu);
  // The note's last box number of the lot among its weight-only boxes.
  static int UltimaCaixa(db::Connection& c, qint64 nuNota, const QString& controle);

  static std::function<int(TfrmDevSorvi&)> ExecutaModal;

 private:
  void Adiciona(const TCaixa& caixa);
  void Mostra();
  bool Listada(const QString& serial) const;

  TDmTSI& dm_;
  TItem item_;
  std::vector<TCaixa> origem_, removidas_, lista_;
  QString tipMercado_;
  int ultimaCaixa_ = 0;
  num::Decimal total_, restante_;
  bool alterada_ = false;
};
