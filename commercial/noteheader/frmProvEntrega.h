#pragma once
// "Provisionar Entrega": the delivery provisions of one order item (TGFDTP:
// the provision number SEQENTREGA, its date DTPREVISTA and its quantity QTD
// in the product's stock unit). The rows are edited in a cache and saved
// together by "&Confirmar"; the balance still to provision stays visible.
// The grid's column layout is kept per user under "EstUProvPed"; the sort
// in the TSICONF form "EstUPrevPed" (entries "Coluna" and "OrdCrescente").
#include <QDateTime>
#include <functional>

#include "base/TovOkCan.h"

class QLabel;
class QTableView;
class TDmTSI;
class TTovGrade;
class TTovQuery;
namespace db {
class DataSet;
class GridModel;
class Query;
}  // namespace db

// States of "&Confirmar" for a balance: enabled, and red text.
struct TEstadoConfirmar {
  bool habilitado;
  bool vermelho;
};
TEstadoConfirmar EstadoConfirmarProvisao(double qtdNeg, double provisionado, bool algumaProvisao);

class TfrmProvEntrega : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmProvEntrega(TDmTSI& dm, QWidget* parent = nullptr);

  QLabel* lblProduto = nullptr;
  QLabel* lblQtdNeg = nullptr;
  QLabel* lblSaldo = nullptr;
  TTovGrade* griProvisao = nullptr;
  db::GridModel* modProvisao = nullptr;
  QWidget* navProvisao = nullptr;
  QPushButton* btnConfirmar = nullptr;  // "&Confirmar"
  QPushButton* btnRejeitar = nullptr;   // "&Rejeitar"
  TTovQuery* queTGFDTP = nullptr;

  // The central data module's per-product quantity-mask option: on, a
  // quantity in the item's own unit shows in the product's mask; off, in the
  // mask of "_MQTD". The central module sets it.
  static inline bool MascaraQtdPorProduto = false;

  // Fills the labels, opens the provisions, computes the balance and shows
  // the dialog modally.
  int Exibe(qint64 nuNota, int sequencia, int codProd, const QString& descrProd, const QString& codVol,
            const QString& controle, double qtdNeg, const QDate& dtNeg, bool alteraConfirmada);
  // The same without the dialog.
  void Abre(qint64 nuNota, int sequencia, int codProd, const QString& descrProd, const QString& codVol,
            const QString& controle, double qtdNeg, const QDate& dtNeg, bool alteraConfirmada);

  void CalculaTotal();
  void queTGFDTPBeforePost(db::DataSet& ds);
  void queTGFDTPBeforeDelete(db::DataSet& ds);
  void queTGFDTPQTDSetText(const QString& texto);
  void btnConfirmarClick();
  void btnRejeitarClick();
  // Closing: refused while changes wait in the cache; otherwise the sort is
  // saved.
  void FormCloseQuery();
  // A title click: sorts by the column (the same column again toggles the
  // direction).
  void griProvisaoTitleClick(const QString& campo);
  // A delivered provision keeps its date and quantity and stops the
  // navigator while it is current.
  void queTGFDTPAfterScroll(db::DataSet& ds);
  // Prints or previews the provisions as a quick listing.
  void Imprime(bool imprimir);
  const QString& ColunaOrdem() const { return coluna_; }
  bool OrdemCrescente() const { return crescente_; }

  double Provisionado() const { return total_; }
  double Saldo() const { return qtdNeg_ - total_; }
  // Stored (stock unit) quantity in the item's unit and back.
  double ParaExibicao(double armazenada) const;
  double ParaArmazenar(double exibida) const;
  // The mask quantities in the item's unit show in (empty: the plain form).
  const QString& MascaraQtd() const { return mascara_; }
  // A quantity in the item's unit as shown.
  QString TextoQtd(double exibida) const;

  static std::function<int(TfrmProvEntrega&)> ExecutaModal;

  // Closing goes through FormCloseQuery.
  void reject() override;

 private:
  void VerificaLinha(db::DataSet& ds);
  // Puts the grid's cursor on the date column of the current row.
  void VaiParaData();
  TDmTSI& dm_;
  qint64 nuNota_ = 0;
  int sequencia_ = 0;
  int codProd_ = 0;
  QString codVol_;
  double qtdNeg_ = 0;
  QDate dtNeg_;
  bool editavel_ = false;
  bool confirmada_ = false;
  int proximo_ = 1;
  double total_ = 0;
  void Reabre();
  QString coluna_ = QStringLiteral("DTPREVISTA");
  bool crescente_ = true;
  double fator_ = 1;         // stock units per item unit (1: no conversion)
  bool divide_ = false;      // DIVIDEMULTIPLICA 'D'
  QString mascara_;
};

// "Aviso": the raw materials a product must be used with.
class TfrmAviso : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmAviso(TDmTSI& dm, QWidget* parent = nullptr);
  db::Query* queComposicao = nullptr;
  QTableView* griComposicao = nullptr;
  // Opens the product's composition and shows the warning modally.
  int Exibe(int codProd);
  void Abre(int codProd);
  static std::function<int(TfrmAviso&)> ExecutaModal;
};
