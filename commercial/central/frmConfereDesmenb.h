#pragma once
// "Conferência e Desmembramento": the window where a purchase note is
// counted at reception. A scanned bar code shows the product's batches
// still to count; the counter types per batch the quantity, the batch and
// its validity and includes them; "&Concluir" splits the note's items by
// the counted batches and approves the note (conferenciaNota.h does the
// work).
#include <QDialog>
#include <functional>

#include "base/servicos/IFrmConfereDesmenb.h"

class QLabel;
class QMenu;
class QToolButton;
class TDBNavegador;
class QLineEdit;
class QPushButton;
class TTovGrade;
class TDmTSI;
namespace db {
class DataSet;
class MemoryTable;
class Query;
}  // namespace db

class TfrmConfereDesmenbJanela : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmConfereDesmenbJanela(QWidget* dono = nullptr);
  ~TfrmConfereDesmenbJanela() override;

  // Loads the note and shows the window modally (Exibe answers it in tests).
  int ConfereNota(qint64 nuNota);
  std::function<int(TfrmConfereDesmenbJanela&)> Exibe;

  void btnConferirClick();
  // The lookup of a bar code in the note (LocalizaProduto).
  void LocalizaProduto(const QString& codBarra);
  void btnIncluirConferenciaClick();
  void btnLimparConferenciaClick();
  void btnConcluirClick();
  // The product's and the note's counted and note quantities to the labels.
  void AtualizaStatusProduto();
  // Before a counting row is posted: the minimum-validity warning.
  void memConferenciaBeforePost(db::DataSet& ds);
  // After a counting row is posted or deleted: the quantity still missing.
  void memConferenciaAfterPost(db::DataSet& ds);
  void memConferenciaAfterDelete();
  // Deletes the current stored count (TGFCON) and looks the product up again.
  void ExcluiConferido();
  // A row of the product list chosen: its bar code is looked up.
  void griItensNotaClick();
  // Grid mode (counting grid and product panel) or edit mode (edit panel).
  void AlternaLayout(bool grade);
  // A title of the counting grid: sorts by it, reversing on a second click.
  void griConferenciaTitleClick(const QString& campo);
  QString OrdemCampo;
  bool OrdemDescendente = false;

  qint64 NuNota = 0;
  int CodProd = 0;
  QString CodBarra;  // the code of the product found
  double Falta = 0;  // still to count of the current product
  int MinDiasValEnt = 0;

  QLineEdit* edtCodBarra = nullptr;
  QPushButton *btnConferir = nullptr, *btnIncluirConferencia = nullptr, *btnLimparConferencia = nullptr,
              *btnConcluir = nullptr, *btnSair = nullptr;
  QLabel *lblNota = nullptr, *lblUsuario = nullptr, *lblProduto = nullptr, *lblStatusProduto = nullptr,
         *lblFalta = nullptr, *lblQtdNota = nullptr, *lblQtdConferida = nullptr, *lblFaltaConferir = nullptr,
         *lblStatus = nullptr;
  db::MemoryTable* memConferencia = nullptr;
  db::Query *queItensNota = nullptr, *queConferidos = nullptr;
  TTovGrade *griConferencia = nullptr, *griItensNota = nullptr, *griConferidos = nullptr;
  TDBNavegador *dbnConferencia = nullptr, *dbnConferidos = nullptr;
  QToolButton *btnLayout = nullptr, *btnExcluirConferido = nullptr;
  QWidget *pnlEdicao = nullptr, *pnlProdutos = nullptr;
  QMenu* popMenu = nullptr;

 private:
  void AbreItensNota();
  void AbreConferidos();
  void LimpaProduto();
  void CriaMenu();
  double qtdAnterior_ = 0;  // the counted quantity of a row before its edit or deletion
  bool carregando_ = false;  // the product's batches being loaded
  TDmTSI& dm_;
};

// The service the note header calls: the window for one call.
class TConfereDesmenbCentral : public TfrmConfereDesmenb {
 public:
  using TfrmConfereDesmenb::TfrmConfereDesmenb;
  bool ConfereNota(qint64 nuNota) override;
};

void RegistraConfereDesmenb();
