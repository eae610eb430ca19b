#pragma once
// "Lançamento por Cód.Barra": products read one after another with a
// scanner (a keyboard that types the code) into a list of codes with their
// products, locations, lots and quantities, which the item tab then turns
// into note items or uses to split the current item.
//
// Scale labels (codes beginning with "2") carry the product code and the
// weighed quantity at the positions of the parameter FORMABARRASQTD
// (name=value lines POSCODPROD, TAMCODPROD, POSQTD, TAMQTD, DECQTD, positions
// from 1); LeLayoutEtiqueta and LeEtiquetaBalanca read them.
#include <QString>
#include <optional>
#include <functional>

#include "base/TovOkCan.h"
#include "platform/num/Decimal.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;
class TDmTSI;
class TTovGrade;
namespace db {
class Connection;
class MemoryTable;
}  // namespace db

// The positions of a scale label.
struct TLayoutEtiqueta {
  int posCodProd = 0, tamCodProd = 0, posQtd = 0, tamQtd = 0, decQtd = 0;
};
// The layout of FORMABARRASQTD; a missing key or a value that is not a
// whole number refuses with kLayoutEtiquetaInvalido.
TLayoutEtiqueta LeLayoutEtiqueta(const QString& texto);
inline const QString kLayoutEtiquetaInvalido = QStringLiteral("Parâmetro FORMABARRASQTD inválido.");

// What a scale label says: the product code (0 when its digits are no
// number) and the quantity (the last decQtd digits are decimals; empty
// when the digits are no number).
struct TEtiquetaBalanca {
  qint64 codProd = 0;
  std::optional<num::Decimal> qtd;
};
TEtiquetaBalanca LeEtiquetaBalanca(const QString& codigo, const TLayoutEtiqueta& layout);

class TfrmLancCodBarra : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmLancCodBarra(TDmTSI& dm, QWidget* parent = nullptr);
  ~TfrmLancCodBarra() override;

  // The list: NUCONF, SEQUENCIA, CODBARRA, QTD, CODUSU, CODVOL, CODPROD,
  // CONTROLE, CODLOCAL.
  db::MemoryTable* queTGFCON = nullptr;
  TTovGrade* griCodBarra = nullptr;
  QWidget* Panel1 = nullptr;
  QLineEdit *ediCodBarra = nullptr, *ediLote = nullptr;
  QLabel *labLote = nullptr, *labTotal = nullptr;
  QPushButton* btnIncluir = nullptr;
  QMenu* popMenu = nullptr;
  QAction *mnuSubtrair = nullptr, *mnuAgrupar = nullptr, *mnuCodEmp = nullptr;

  // Empties and opens the list and shows the dialog; true when it closed
  // with OK (the caller reads queTGFCON afterwards).
  bool Executa(qint64 nuNota, int codEmp);
  void btnOKClick();
  void btnIncluirClick();
  // Reads the code in the barcode edit into the list.
  void LeCodigo();
  void mnuSubtrairClick();
  // The running total in whole units.
  qint64 Total() const { return total_; }
  int TamanhoCodBarra() const { return tamCodBarra_; }

  // Shows the dialog modally (tests replace it).
  static std::function<int(TfrmLancCodBarra&)> ExecutaModal;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void MostraTotal();
  bool LoteValido(const QString& referencia, const QString& lote);
  TDmTSI& dm_;
  qint64 nuNota_ = 0;
  int codEmp_ = 0;
  int tamCodBarra_ = 15;
  bool etiquetaBalanca_ = true, lotePorLeitura_ = false, modoLote_ = false;
  QString formaBarrasQtd_;
  qint64 total_ = 0, qtdAnterior_ = 0;
};
