#pragma once
// "Consulta de produtos": the active products that are not services, with
// their price in the chosen price table (the whole version read at once by
// the commercial module, under its price routine's rule; empty when the
// read fails), the price after a typed discount
// and the free stock; searched as typed, sorted by a title click, and, when
// a note's items asked for it, a picker that hands the chosen product back
// (message 1025). Off line it shows the local product table the commercial
// module refreshes. One shared window; the user's sort and the off-line
// flag are kept under "estCPro".
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

#include "base/forms/tovr1.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class TforFiltros;
class TTovGrade;
class TTovQuery;
class TModeloMenu;
namespace db {
class Connection;
class DataSet;
class Query;
}  // namespace db

namespace compras {

constexpr int kCodigoTelaConsProd = 11206;

class TfrmConsProd : public TfTovr1 {
  Q_OBJECT
 public:
  explicit TfrmConsProd(QWidget* parent = nullptr);
  ~TfrmConsProd() override;
  static TfrmConsProd* Instancia();

  void FormCreate() override;
  void FormShow() override;
  void FormClose() override;

  void pesTabelaExit();
  void btnAplicarClick();
  void btnFiltrosClick();
  void btnCalcClick();
  // A title click by field name.
  void DBGrid1TitleButtonClick(const QString& campo);
  // Enter, Space or a double click: the current product to the caller.
  void DBGrid1DblClick();
  void popLocalClick();
  void popAtualizarOffLIneClick();
  void popAdicionarFavoritos1Click();
  // The incremental search over the search column.
  void pesProdutoChange(const QString& texto);

  // The price of a product in the chosen table today (0 when the table has
  // no version; empty when the prices could not be read) and the
  // discounted price.
  std::optional<num::Decimal> Preco(int codProd);
  std::optional<num::Decimal> PrecoDesc(int codProd);
  // The list shown (the product query, or the local table off line).
  db::DataSet& Lista();

  // The statement of the list (the sort text appended by the window).
  static QStringList SQLProdutos();

  // Picker: the window that receives 1025 and the one shown again.
  QPointer<QObject> FormDestino;
  QPointer<QWidget> FormRetorno;

  TDateTime Hoje = 0;
  int CodTab = 0;
  std::optional<qint64> NuTab;
  num::Decimal Fator = num::Decimal::Inteiro(1);
  QString Ordem;        // the ORDER BY list (";"-separated off line)
  QString CampoBusca;   // the incremental search's column
  bool OffLine = false;

  TTovQuery* queProduto = nullptr;
  db::Query* queTabela = nullptr;
  db::Query* quePreco = nullptr;
  db::Query* tabProduto = nullptr;  // the local table off line
  TforFiltros* Filtros = nullptr;
  QLineEdit *pesProduto = nullptr, *pesTabela = nullptr, *ediDesc = nullptr;
  QPushButton *btnAplicar = nullptr, *btnFiltros = nullptr, *btnCalc = nullptr;
  TTovGrade* DBGrid1 = nullptr;
  QAction *popAdicionarFavoritos1 = nullptr, *popPula = nullptr, *popLocal = nullptr, *popAtualizarOffLIne = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* alvo, QEvent* e) override;

 private:
  void Recalcula();
  void AbreLista();
  void AbreLocal();
  void CarregaConfiguracao();
  void GravaConfiguracao();
  void DefineCampos();
  // The prices of the chosen version by product; not read when the read
  // failed.
  QHash<qint64, double> precos_;
  bool precosLidos_ = false;
  std::unique_ptr<db::Connection> local_;
  bool localSalvo_ = false;
};

// The window as a screen of the menu and as the note items' product picker.
void RegistraConsProd(TModeloMenu& modelo);

}  // namespace compras
