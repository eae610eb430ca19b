#pragma once
// "De Para": edits the pairs of a value translation (in the pair table of
// the import dialog) and the behaviour for values no pair foresees, which
// is kept in "DePara.ini" under the section and key the caller names.
#include <QVariant>

#include "base/TovOkCan.h"

class QLineEdit;
class QTableView;
class QToolButton;
class TGrupoOpcoes;
namespace db {
class Field;
class GridModel;
class MemoryTable;
}  // namespace db

class TfrmImpDepara : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmImpDepara(QWidget* parent = nullptr);

  // Shows the dialog over the pair table; true when it closed with OK.
  bool Executa(db::MemoryTable& pares);
  // The import data module's translation dialog (TdmLodvar::MostraDePara):
  // a new dialog, its cancel button hidden, editing the section and key.
  static void Mostra(db::MemoryTable& pares, const QString& secao, const QString& chave);

  void FormShow();
  void rdgComportamentoClick();
  void btnOKClick();
  void FormClose();
  void AjustaValorNaoPrevisto();
  // Read-only cells of the pair grid in the button colour.
  QVariant griDeParaCalcCellColors(const db::Field& campo, int papel) const;

  // The navigator's buttons, by what they do to the pair table.
  enum class Navegacao { Primeiro, Anterior, Proximo, Ultimo, Inserir, Excluir, Editar, Gravar, Cancelar, Atualizar };
  void dbn3Click(Navegacao botao);

  QString Secao;
  QString Chave;

  QTableView* griDePara = nullptr;
  QWidget* dbn3 = nullptr;
  TGrupoOpcoes* rdgComportamento = nullptr;
  QLineEdit* edtVlrNaoPrevisto = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  db::MemoryTable* pares_ = nullptr;
  db::GridModel* modelo_ = nullptr;
  bool mostrado_ = false;
};
