#pragma once
// "Gerar Nota de Transferência": the pending quantities of the marked notes
// per product and origin location, with the stock there; the user types the
// quantity to transfer and the destination location of each row and picks
// the destination company, partner and transfer TOP; OK writes the note.
#include <QDialog>
#include <QHash>
#include <functional>

#include "commercial/central/transferencia.h"

class QComboBox;
class QLabel;
class TfrmPesq;
class QPushButton;
class TPesqDuplo;
class TTovGrade;
class TDmTSI;
namespace db {
class DataSet;
class MemoryTable;
class Query;
}  // namespace db

class TfrmGeraTransf : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmGeraTransf(QWidget* dono = nullptr);
  ~TfrmGeraTransf() override;

  // Destination-company mode (the transfer selection): the notes must share
  // their negotiation company instead of their company.
  bool ModoEmpresaDestino = false;
  // Checks, loads and shows the dialog for the NUNOTAs separated by " , ";
  // answers whether a note was written.
  bool GerarTransferencia(const QString& lista);
  // The checks and the write of OK; closes with OK after the message.
  void btnOKClick();
  // The checks of a row as it is posted (a throw refuses it).
  void queItensBeforePost(db::DataSet& ds);
  // Shows the dialog (tests answer it); exec() when unset.
  std::function<int(TfrmGeraTransf&)> Exibe;

  qint64 NovaNota = 0;
  db::MemoryTable* memDestino = nullptr;  // CODEMP, CODPARC, CODTIPOPER
  db::MemoryTable* queItens = nullptr;
  db::Query *quelEmpresa = nullptr, *quelTGFPar = nullptr, *quelTOP = nullptr, *quelTGFLOC = nullptr;
  // The current row's destination location: from the combo, or from the
  // search window over the active locations (MostraPesquisaLocal answers it
  // in tests).
  void DefineLocalDestino(int codLocal);
  void btnPesqLocalDestClick();
  std::function<int(TfrmPesq&)> MostraPesquisaLocal;
  QComboBox* cbLooLocalDest = nullptr;
  QPushButton* btnPesqLocalDest = nullptr;
  TPesqDuplo *pesEmpresa = nullptr, *pesParc = nullptr, *pesTop = nullptr;
  TTovGrade* griProduto = nullptr;
  QPushButton *btnOK = nullptr, *btnCancelar = nullptr;

 private:
  transferencia::TLinhaTransf LinhaAtual(db::DataSet& ds) const;
  TDmTSI& dm_;
  QList<qint64> notas_;
  QList<transferencia::TLinhaTransf> linhas_;
  QHash<int, QString> descrLocais_;
  TfrmPesq* pesqLocal_ = nullptr;
};
