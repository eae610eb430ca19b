#pragma once
// "Relação Produto/Pedido": the links (TGFVAR) of one note item in both
// directions. The upper grid lists the notes served by this item
// (read-only); the lower grid lists and edits the item's origins (order
// items, or for returns the notes returned) with the quantity served, and
// whether each origin item stays pending. The origin grid keeps its changes
// in a cache; OK writes them and the pending flags in one transaction,
// which is rolled back whole when a statement fails (the dialog then stays
// open with the cache as it was).
//
// Candidate origins are items of the same product, location and control
// in notes of the origin kind of this note's movement type (TipoOrigem).
// With the export-memo option purchases are offered whether pending or not
// and the memo number of a link is kept.
#include <functional>

#include "base/TovOkCan.h"

class QCheckBox;
class QLabel;
class QMenu;
class TDmTSI;
class TTovGrade;
class TTovQuery;
class TfrmPesq;
namespace db {
class DataSet;
class Query;
class UpdateSQL;
}  // namespace db

class TfrmPedidos : public TfTovOkCan {
  Q_OBJECT
 public:
  // memorandoExportacao: the installation records export memo numbers.
  explicit TfrmPedidos(TDmTSI& dm, bool memorandoExportacao = false, QWidget* parent = nullptr);
  ~TfrmPedidos() override;

  QLabel* labDestino = nullptr;        // "Destino:"
  TTovGrade* griDestino = nullptr;
  QLabel* labOrigem = nullptr;         // "Origem:"
  TTovGrade* griOrigem = nullptr;
  QCheckBox* chkParceiro = nullptr;    // "Somente pedidos do parceiro para help"
  QMenu* popMenu = nullptr;
  TTovQuery* queOrigem = nullptr;      // this item's origins, cached updates when editable
  db::UpdateSQL* updOrigem = nullptr;
  db::Query* queDestino = nullptr;     // the notes this item serves
  db::Query* quePedido = nullptr;      // candidate origins

  // The origin kind searched for a note's movement type ("*": none).
  static QString TipoOrigem(const QString& tipMov);

  // Sets the caption, opens both grids and the candidate list for the item
  // and shows the dialog modally (returns the modal result).
  int LigacoesItem(qint64 nuNota, int sequencia, bool editavel, const QString& tipMov, const QString& statusNota,
                   const QString& descricao, const QString& controle, int codLocal, int codProd, int codParc);
  // The same without showing the dialog.
  void Prepara(qint64 nuNota, int sequencia, bool editavel, const QString& tipMov, const QString& statusNota,
               const QString& descricao, const QString& controle, int codLocal, int codProd, int codParc);

  // Reopens the candidate list (restricted to the note's partner when the
  // check box is ticked).
  void chkParceiroClick();
  void AbrePedidos();
  // The search over the candidate list; on OK the chosen candidate goes to
  // the current origin row (AplicaCandidato).
  void EscolheOrigem();
  void AplicaCandidato();
  // "&Ok": asks about a pending edit, saves the cache, closes with OK.
  void btnOKClick();
  // Writes the cached links and the origin items' pending flags in one
  // transaction; raises with the database message after a rollback.
  void Grava();

  bool PermiteQtdNegativa() const { return permiteNegativa_; }

  // Shows a dialog modally (tests replace it).
  static std::function<int(QDialog&)> ExecutaModal;

  // Closing in any way (OK, Cancel, Esc, the close box) closes the origin
  // grid; unsaved changes go with it.
  void done(int r) override;

 private:
  void queOrigemNewRecord(db::DataSet& d);
  void queOrigemBeforePost(db::DataSet& d);
  void ConfiguraOrigem(db::DataSet& d);
  void ConfiguraDestino(db::DataSet& d);
  void LePermissaoNegativa(qint64 nuNota);

  TDmTSI& dm_;
  bool memorando_ = false;
  bool editavel_ = false;
  bool permiteNegativa_ = false;
  qint64 nuNota_ = 0;
  qint64 notaPermissao_ = -1;
  int sequencia_ = 0;
  int codParc_ = 0;
  QString statusNota_;
  int tamDescrOper_ = 0;
  TfrmPesq* frmPesq_ = nullptr;
};
