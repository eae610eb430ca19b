#pragma once
// "Campos a serem Alterados": the user chooses some of a table's extra
// columns ("AD_") and types their values in a record panel; the caller
// applies the chosen columns and values to the records the user selected
// (AlteraSelecionados checks every column against the catalogue first and
// binds every value). One instance serves the choice and then the typing.
#include <QVariant>
#include <functional>

#include "base/TovOkCan.h"

class QListWidget;
class QPushButton;
class TDBInspector;
namespace db {
class Connection;
class DataSet;
}

class TfilCamposAdicAltSel : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilCamposAdicAltSel(QWidget* parent = nullptr);
  QWidget *pnlEscolha = nullptr, *pnlDigitacao = nullptr;
  QListWidget* lstCampos = nullptr;  // one checkable row per column ("Campo")
  QPushButton *btnMarcarTodos = nullptr, *btnDesmarcarTodos = nullptr;
  TDBInspector* insValores = nullptr;

  // Shows the choice; true when confirmed with at least one column chosen.
  // An empty table name or a table without extra columns: false, nothing
  // shown.
  bool EscolheCampos(const QString& tabela);
  // The chosen codes, each preceded by ", ".
  QString CamposSelecionados() const;
  QStringList ColunasSelecionadas() const;
  // Shows a record panel over the dataset with a line per chosen column;
  // true on OK.
  bool DigitaValores(const QString& tabela, db::DataSet* dataset);
  void MarcaTodos(bool marcar);
  void btnOKClick();

  static std::function<int(TfilCamposAdicAltSel&)> ExecutaModal;

 private:
  bool escolhendo_ = true;
};

namespace camposAdicAltSel {

// Writes the values to the rows of `tabela` whose `chave` is among
// `chaves`, in one transaction (a savepoint inside the caller's). Every
// column must be an extra column ("AD_" and letters, digits or "_") of the
// table in the catalogue, else "Campo adicional inválido: " + the name is
// raised before any statement runs; names are quoted and values bound.
void AlteraSelecionados(db::Connection& c, const QString& tabela, const QString& chave, const QList<qint64>& chaves,
                        const QList<QPair<QString, QVariant>>& valores);

}  // namespace camposAdicAltSel
