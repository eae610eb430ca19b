#pragma once
// "Transferência a partir da Nota Compra": the user splits each product of
// one purchase note among partners, and OK writes one unconfirmed transfer
// note per partner. Each transfer item moves the partner's quantity out of
// the purchase item's location into the location of LOCCOMPRATRANSF,
// carries its share of the purchase value (expenses, substitution tax and
// IPI included) and, when RepassaICMS is on, of the purchase ICMS, and is
// linked to the purchase item.
//
// TTransferenciaDaCompra holds the data and the rules (no widgets); the
// dialog wires its controls to it. The whole run is written in one
// transaction: a failure leaves no transfer note of the run.
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "base/TovOkCan.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class TDmTSI;
class TPesqDuplo;
class TTovGrade;
namespace db {
class DataSet;
class Field;
class MemoryTable;
class Query;
}  // namespace db

class TTransferenciaDaCompra : public QObject {
 public:
  explicit TTransferenciaDaCompra(TDmTSI& dm, QObject* dono = nullptr);

  // The purchase header (with VGFCAB.INDITENS), its items (with the
  // product's USALOCAL), the product list of the product choice, the
  // transfer TOP of the purchase TOP, that TOP's latest version, the latest
  // version of negotiation type 0 and the partner list.
  db::Query* queCabecalho = nullptr;
  db::Query* queItens = nullptr;
  db::Query* queProdutos = nullptr;
  db::Query* queTOPTransf = nullptr;
  db::Query* queTOP = nullptr;
  db::Query* queTPV = nullptr;
  db::Query* queParceiros = nullptr;
  // The distribution (partner, product, quantity) and the products of the
  // purchase with their distributed totals.
  db::MemoryTable* queMemParceiros = nullptr;
  db::MemoryTable* queMemProdutos = nullptr;

  // Settings: LOCCOMPRATRANSF, the decimals of the unit value, and the
  // user's preferences (form key "ESTUTFCP").
  int LocCompraTransf = 0;
  int DecimaisUnitario = 2;
  bool RepassaICMS = true;
  QString SerieNota;
  void CarregaPreferencias();
  void SalvaPreferencias();

  // Checks the purchase and fills the distribution (empty) and the product
  // rows.
  void Executa(qint64 nuNota);

  // A distribution row with the partner and product exists.
  bool Incluido(int codParc, int codProd);
  // Appends and posts a distribution row, then sorts the distribution.
  void Inclui(int codParc, const QString& nomeParc, int codProd, const QString& descrProd, double quantidade);

  // Rules of the distribution rows (installed on queMemParceiros).
  void queMemParceirosBeforePost();
  void queMemParceirosAfterPost();
  void queMemParceirosBeforeDelete();
  void queMemParceirosAfterDelete();
  // The distributed total of a product written to its first product row.
  void TotalizaProduto(int codProd);
  // Every product row's distributed total equals its purchased quantity.
  bool QuantidadesConferem();
  // Told whether OK may be pressed, after every change of the distribution.
  std::function<void(bool)> OnConferencia;

  // Writes the transfers; false when there is no distribution row.
  bool Grava();
  void IniciaNota(int codParc);
  void IncluiCabecalho(int codParc);
  void IncluiItem();
  static int AtualEstoqueTOP(const QString& atualEst);
  void FinalizaNota();

  // Run state of the writing.
  int QtdLinhas = 0, LinhasGravadas = 0;
  qint64 NuNotaAtual = 0;
  int SequenciaAtual = 0;
  QList<qint64> NotasGravadas;
  double TotalItens = 0, TotalICMS = 0, TotalRepRed = 0;  // currency, 4 places

 private:
  TDmTSI& dm_;
  qint64 nuNotaCompra_ = 0;
  int parceiroAtual_ = 0;
  int produtoExcluido_ = 0;
};

class TfrmTransferenciaDaCompra : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmTransferenciaDaCompra(TDmTSI& dm, QWidget* parent = nullptr);
  ~TfrmTransferenciaDaCompra() override;

  TTransferenciaDaCompra* Dados = nullptr;
  TPesqDuplo* pesParceiro = nullptr;
  TPesqDuplo* pesProduto = nullptr;
  QLineEdit* edtQuantidade = nullptr;
  QPushButton* btnIncluir = nullptr;       // "&Incluir", the default button
  TTovGrade* griParceiros = nullptr;       // the distribution
  TTovGrade* griProdutos = nullptr;        // the products and their totals
  QLineEdit* edtSerie = nullptr;           // "Série da Nota:"
  QMenu* popMenu = nullptr;
  QAction* popRepassaICMS = nullptr;       // "Repassa o ICMS na transferência?"

  void FormCreate() override;
  // Checks and fills the dialog for the purchase, then shows it modally;
  // the modal result.
  int Executa(qint64 nuNota);
  void btnIncluirClick();
  void queMemParceirosBeforePost() { Dados->queMemParceirosBeforePost(); }
  void queMemParceirosAfterPost() { Dados->queMemParceirosAfterPost(); }
  void queMemParceirosBeforeDelete() { Dados->queMemParceirosBeforeDelete(); }
  void queMemParceirosAfterDelete() { Dados->queMemParceirosAfterDelete(); }
  void TotalizaProduto(int codProd) { Dados->TotalizaProduto(codProd); }
  bool QuantidadesConferem() { return Dados->QuantidadesConferem(); }
  void btnOKClick();
  void IniciaNota(int codParc) { Dados->IniciaNota(codParc); }
  void IncluiCabecalho(int codParc) { Dados->IncluiCabecalho(codParc); }
  void IncluiItem() { Dados->IncluiItem(); }
  static int AtualEstoqueTOP(const QString& atualEst) { return TTransferenciaDaCompra::AtualEstoqueTOP(atualEst); }
  void FinalizaNota() { Dados->FinalizaNota(); }
  void CarregaPreferencias();
  void SalvaPreferencias();
  void FormClose();
  void popRepassaICMSClick();
  QVariant griProdutosCalcCellColors(const db::Field& campo, int linha, int papel) const;
  QVariant griParceirosCalcCellColors(const db::Field& campo, int linha, int papel) const;

  // Shows the dialog modally (tests replace it).
  static std::function<int(TfrmTransferenciaDaCompra&)> ExecutaModal;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void done(int r) override;

 private:
  bool fechado_ = false;
};
