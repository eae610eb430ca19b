#pragma once
// "Análise de Rentabilidade": what a note's sale earns, per product and for
// the whole note (revenue, cost of goods sold, variable expense,
// contribution margin, fixed-cost share, profit or loss), from the select
// items of the margin data module, as amounts, percentages of revenue and a
// row of proportional bars, each product coloured by the user's preference
// band of its margin.
#include <QStringList>
#include <functional>

#include "base/TovOkCan.h"
#include "commercial/central/rentabilidade.h"

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class TDmTSI;
class TdmMargem;
class TTovGrade;
namespace db {
class Connection;
class DataSet;
class MemoryTable;
class Query;
}  // namespace db

// The result area both analyses share: six value boxes, five percentage
// labels and six bars drawn for one result.
class TPainelResultado : public QWidget {
  Q_OBJECT
 public:
  explicit TPainelResultado(QWidget* parent = nullptr);
  QLineEdit *ediFAT = nullptr, *ediCMV = nullptr, *ediGV = nullptr, *ediMC = nullptr, *ediGF = nullptr,
            *ediLucro = nullptr;
  QLabel *labPercFAT = nullptr, *labPercCMV = nullptr, *labPercGV = nullptr, *labPercMC = nullptr,
         *labPercGF = nullptr, *labPercLucro = nullptr;
  QLabel *labLucro = nullptr, *labGF = nullptr;
  QWidget* panBarras = nullptr;
  QLabel *panFAT = nullptr, *panCMV = nullptr, *panGV = nullptr, *panMC = nullptr, *panGF = nullptr,
         *panLucro = nullptr;
  // Draws a result; what it placed.
  rentab::TBarras Desenha(const rentab::TResultado& r);
  // Hides the fixed-cost share and the profit (value box, label, bar).
  void OcultaGastoFixo(bool ocultar);
  rentab::TBarras Ultimo;
};

class TfrmVerMargem : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmVerMargem(TDmTSI& dm, QWidget* parent = nullptr);
  ~TfrmVerMargem() override;

  TdmMargem* dmMargem = nullptr;
  db::Query* queItens = nullptr;
  db::MemoryTable* memMargem = nullptr;
  db::Query* queContaItens = nullptr;
  TTovGrade* griMargem = nullptr;
  QFrame* panSuperior = nullptr;
  TPainelResultado* painel = nullptr;
  QPushButton* btnApresentar = nullptr;  // "&Apresentar Resultado da Nota"
  QLabel* labTipoPref = nullptr;
  QLabel* panPreferencia = nullptr;
  QMenu* popMargem = nullptr;
  QAction* Imprimir1 = nullptr;
  QStringList Preferencias;
  bool CalcDinRent = false;
  bool ExibeValores = true;
  qint64 NuNota = 0;

  // Prepares and shows the analysis of a note for a user (-1: the logged
  // one), modally.
  void Exibir(qint64 nuNota, int codUsu);
  void FormShow();
  void btnApresentarClick();
  void btnCancelaClick();
  void queItensAfterScroll();
  void griMargemEnter();
  void Imprimir1Click();
  rentab::TBarras DesenhaResultado(const rentab::TResultado& r);
  void CarregaPreferencias();
  QString TipoPreferencia() const;
  void ExibePreferenciaNota(num::Decimal percMC, num::Decimal percLucro);
  rentab::TFaixa FaixaDaLinha() const;

  // How the form is shown modally and how a dataset is printed (tests
  // replace them).
  static std::function<int(TfrmVerMargem&)> ExecutaModal;
  static std::function<void(const QString& titulo, db::DataSet& dados)> ImprimeDados;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* e) override;

 private:
  void MontaSQL();
  rentab::TResultado ResultadoDaLinha() const;
  TDmTSI& dm_;
  bool desenhaRolagem_ = false;
};

// Installs the service central's analysis behind ExibirAnaliseRentabilidade
// (and the editable one behind ExibirAnaliseRentabilidadeEdicao).
void RegistraAnaliseRentabilidade(TDmTSI& dm);
// The note's view of indexes (VGFCAB) for one note, read once per statement
// instead of once per item row: "(SELECT ... FROM VGFCAB ...) VCA".
QString IndicesDaNota(db::Connection& c);
// The margin statement of a note (the cost row of each item as of the
// note's DTNEG): the six result items of the margin module by position
// (lines 1 to 6), then `colunas`, grouped by `grupo` (none: one total row).
void MontaSqlMargem(TdmMargem& m, db::Query& q, const QStringList& colunas, const QString& grupo);
// Prints an analysis' rows under "Análise de Rentabilidade": the five
// value columns shown when the user may see values, the product code
// hidden; the columns as they were afterwards.
void ImprimeAnalise(db::DataSet& dados, bool comValores);
// The button bar and grid menu both analyses share: "&Apresentar Resultado
// da Nota" in the OK button's place, "Sai&r" (its action left to the
// form), no help, and the grid's pop-up menu with "Imprimir".
void PreparaBotoesAnalise(TfTovOkCan& f, TTovGrade& grade, QPushButton*& apresentar, QMenu*& pop, QAction*& imprimir);
// Shared printing of a grid's dataset under a title (the quick listing).
void ImprimeDadosAnalise(const QString& titulo, db::DataSet& dados);
