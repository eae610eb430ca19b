#pragma once
// "Financeiro - Outros Impostos": the other taxes of a financial title
// (TGFIMF rows: tax, kind, base, rate, value, typed mark), shown and, when
// the caller allows, typed; or, read-only, the rows of a list of titles.
// Taxes computed on a monthly base cannot be chosen here. The window's own
// buttons are hidden: it is closed from its title bar. The sort column is
// kept per user under "OUTIMPF".
#include "base/componentes/corTituloOrdem.h"
#include <QList>
#include <functional>

#include "base/TovOkCan.h"

class QColor;
class QTableView;
class TfrmPesq;
namespace db {
class DataSet;
class GridModel;
class Query;
}  // namespace db

class TfrmOutrosImpostosFin : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmOutrosImpostosFin(QWidget* parent = nullptr);
  ~TfrmOutrosImpostosFin() override;

  db::Query* queTGFIMF = nullptr;
  db::Query* queTGFIMC = nullptr;
  db::GridModel* modImposto = nullptr;
  QTableView* griImposto = nullptr;
  QWidget* navImposto = nullptr;

  // One title's rows, shown modally.
  static void ExibeImpostosTitulo(qint64 nuFin, bool editavel, QWidget* parent = nullptr);
  // The rows of one title (empty list) or of a comma-separated list of
  // titles, shown modally; the window goes when closed.
  static void ExibeImpostos(const QString& lista, qint64 nuFin, bool editavel, QWidget* parent = nullptr);
  // Opens the rows without showing the window. A list that is not made of
  // title numbers is refused.
  void AbreImpostos(const QString& lista, qint64 nuFin, bool editavel);

  void FormCreate() override;
  void FormClose();
  void LeConfiguracao();
  void GravaConfiguracao();
  void queTGFIMFNewRecord(db::DataSet& ds);
  void queTGFIMFBeforePost(db::DataSet& ds);
  // The rate or the base typed: stored, then VALOR is the rate applied to the base.
  void queTGFIMFALIQUOTASetText(const QString& campo, const QString& texto);
  void looImpCustomDlg();
  void navImpostoRefresh();
  void griImpostoTitleButtonClick(const QString& campo);
  bool griImpostoCalcTitleAttributes(const QString& campo, QColor& fundo, QColor& fonte) const;
  bool Editavel() const { return editavel_; }
  bool PesquisaDeImposto() const { return pesquisa_; }
  const QString& ColunaOrdem() const { return ordem_.coluna; }
  bool OrdemDescendente() const { return ordem_.descendente; }

  static std::function<int(TfrmOutrosImpostosFin&)> ExecutaModal;
  static std::function<int(TfrmPesq&)> MostraPesquisa;

 private:
  void Reabre();
  qint64 nuFin_ = 0;
  QList<qint64> titulos_;
  bool editavel_ = false;
  bool pesquisa_ = true;
  TOrdemTitulo ordem_{QStringLiteral("CODIMP")};
};
