#pragma once
// "Lançamentos de Outros Impostos": the other taxes of one note item (TGFIMN
// rows), shown and, when allowed, typed. A typed row is marked DIGITADO 'S'
// so that a later tax computation of the note keeps it. Only the OK button
// shows.
#include "base/componentes/corTituloOrdem.h"
#include <functional>

#include "base/TovOkCan.h"

class QColor;
class QLabel;
class QTableView;
class TDmTSI;
class TfrmPesq;
namespace db {
class DataSet;
class GridModel;
class Query;
}  // namespace db

// The value of a typed tax: the rate applied to the base, to the cent.
double ValorOutroImposto(double base, double aliquota);

class TfrmOutrosImpostos : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmOutrosImpostos(TDmTSI& dm, QWidget* parent = nullptr);
  ~TfrmOutrosImpostos() override;

  db::Query* queTGFIMN = nullptr;  // the item's rows
  db::Query* queTGFIMC = nullptr;  // active taxes for the search
  db::GridModel* modImposto = nullptr;
  QTableView* griImposto = nullptr;
  QWidget* navImposto = nullptr;

  // Opens the item's rows (live only when editable) and the tax list and
  // shows the dialog modally. OK (1) when a row was posted or deleted,
  // else the dialog's own result.
  int ExibeImpostosItem(qint64 nuNota, int sequencia, bool editavel);
  // Opens the rows of the item in the current order (no dialog).
  void AbreImpostos(qint64 nuNota, int sequencia, bool editavel);

  void FormCreate() override;
  void FormClose();
  // Search of a tax: on OK the row goes into edit and takes the chosen tax,
  // unless it is computed on a monthly base.
  void looImpCustomDlg();
  void looCidadeCustomDlg();
  void queTGFIMNNewRecord(db::DataSet& ds);
  void queTGFIMNALIQUOTASetText(const QString& campo, const QString& texto);
  void queTGFIMNBeforePost(db::DataSet& ds);
  // The refresh button: closes and reopens the rows.
  void navImpostoRefresh();
  void griImpostoTitleButtonClick(const QString& campo);
  // The title of the sort column: the active-caption colour when
  // ascending, the button-shadow colour when descending, with the caption
  // text colour. False (colours untouched) for the other columns.
  bool griImpostoCalcTitleAttributes(const QString& campo, QColor& fundo, QColor& fonte) const;

  const QString& ColunaOrdem() const { return ordem_.coluna; }
  bool OrdemDescendente() const { return ordem_.descendente; }
  bool Alterado() const { return alterado_; }

  // Shows the dialog modally, and the search dialog over a list (tests
  // replace them).
  static std::function<int(TfrmOutrosImpostos&)> ExecutaModal;
  static std::function<int(TfrmPesq&)> MostraPesquisa;

 private:
  void Reabre();
  QString Ordem() const;
  TDmTSI& dm_;
  qint64 nuNota_ = 0;
  int sequencia_ = 0;
  bool editavel_ = false;
  TOrdemTitulo ordem_{QStringLiteral("CODIMP")};
  bool alterado_ = false;
  db::Query* queCidades_ = nullptr;
};
