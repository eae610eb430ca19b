#pragma once
// "Importar Planilha": imports the rows of one sheet of an Excel 97-2003
// workbook into a destination table. Row 0 of the sheet holds the column
// headers, every later row is a record, and the data ends at the first row
// whose first cell is blank or a boolean. Each destination column is mapped
// to a source column by its header ("PK" marks the column that takes a new
// code), a formula, a value translation, a fixed value or its default.
// Rows may be grouped: the columns marked "Agrupa" form a key, rows with
// the same key become one destination row, and the columns marked "Soma"
// are added up (in decimal arithmetic). The import runs in one transaction
// (committed every N rows when asked), is logged with the marker "###",
// and gives the workbook a "$" before its name when it completes.
#include <QHash>
#include <QList>
#include <QPair>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "app/importacao/Fonte.h"
#include "app/MapeamentoComum.h"
#include "app/importacao/Importador.h"
#include "base/TovOkCan.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class QStyledItemDelegate;
class QTableView;
class TfrmInforma;
namespace db {
class DataSet;
class GridModel;
class MemoryTable;
class Query;
}  // namespace db
namespace xlsread {
class TXLSRead;
}

class TfrmImpPlanilha : public TfTovOkCan, public mapeamento::Interrompivel {
  Q_OBJECT
 public:
  explicit TfrmImpPlanilha(QWidget* parent = nullptr);
  ~TfrmImpPlanilha() override;

  // Inputs from the main form.
  QString ArquivoOrigem;
  QString TabelaDestino;
  int IndiceAba = 0;
  // The main form's automatic mode: the pre-configuration loads without a
  // question and the import starts at once.
  bool ImportacaoAutomatica = false;
  // Set when an import ends (done, or failed and logged in automatic mode):
  // the main form then closes the dialog.
  bool ImportacaoConcluida = false;

  // A field of the one-row table Planilha, for sheet column `coluna`
  // (created by the main form before the dialog is shown).
  void CriaCampoPlanilha(const QString& nome, db::FieldType tipo, int coluna);

  // Handlers.
  void FormShow();
  bool FormCloseQuery();
  void FormClose();
  void btnOKClick();
  void btnGravarClick();
  void cboDlgDeParaCustomDlg();
  void comFormulaCustomDlg();
  void rxmDadosCOLUNA_PLANILHAChange();
  void rxmDadosNewRecord();
  void rxmDadosAfterPost();
  // Text shown for AGRUPAMENTO ("Soma", "Agrupa", "Não Agrupa") and the value
  // stored for a text chosen in the list ("S", "A", "N").
  static QString rxmDadosAGRUPAMENTOGetText(const QString& valor);
  static QString rxmDadosAGRUPAMENTOSetText(const QString& texto);
  void griDadosTitleButtonClick(const QString& campo);
  QVariant griDadosCalcCellColors(const db::Field& campo, int linha, int papel) const;

  bool Importando() const override { return importando_; }
  // False when the workbook could not be read as the dialog was shown.
  bool PlanilhaLida() const { return erroLeitura_.isEmpty(); }

  // Internal routines.
  void CarregaColunas();
  void ContaLinhas();
  void ValidaConfiguracao();
  void VerificaColunaOrigem(const QString& origem, const QString& destino);
  void AbreTabelaVazia(db::Query& query, const QString& tabela);
  void CarregaPreConfiguracao();

  // Readers of the cell of the current sheet row under a source name.
  QString ValorTexto(const QString& origem);
  double ValorDecimal(const QString& origem);
  TDateTime ValorData(const QString& origem);
  // The cell as an integer; nothing for an absent cell or a text that is not
  // an integer.
  std::optional<qint64> ValorInteiro(const QString& origem);
  QVariant getCellContents(const QString& origem);
  QString UFDaCidade(const QString& coluna);
  // Copies the current sheet row into Planilha (for formulas).
  void CarregaLinhaPlanilha();
  // The value of mapping row i for the current sheet row, stored in the
  // insert row when `grava` is set (into the open transaction).
  QVariant AtribuiValorColuna(int i, bool grava);
  // Column index of a source name (letter case ignored, the first of equal
  // names); -1 for "", "PK" or a name that is not a header.
  int IndiceColuna(const QString& origem) const;

  // Components.
  QTableView* griDados = nullptr;
  db::GridModel* dsoDados = nullptr;
  QStyledItemDelegate* cbxColunas = nullptr;
  QStyledItemDelegate* cbxAgrupamento = nullptr;
  QStyledItemDelegate* cboDlgDePara = nullptr;
  QStyledItemDelegate* comFormula = nullptr;
  db::MemoryTable* rxmDados = nullptr;         // the mapping table
  db::MemoryTable* memDePara = nullptr;        // pairs of the translation dialog
  db::MemoryTable* Planilha = nullptr;         // the current sheet row
  db::MemoryTable* memTabelaFormula = nullptr; // the destination's fields, for the formula dialog
  db::Query* queInserir = nullptr;             // builds and inserts the rows
  db::Query* queAgrupamento = nullptr;         // writes the grouped rows
  std::unique_ptr<xlsread::TXLSRead> XLS;
  QCheckBox* chkLogGeral = nullptr;
  QLabel* labLinhasCommit = nullptr;
  QSpinBox* spiLinhasCommit = nullptr;
  QPushButton* btnGravar = nullptr;
  TfrmInforma* frmInforma = nullptr;

  // Working state.
  QStringList ColunasOrigem;    // "", "PK", then the headers of sheet row 0
  QStringList ColunasAgrupa;    // destination columns marked "Agrupa"
  QList<QPair<QString, db::DataSet*>> DataSetsFormula;
  int LinhaAtual = 0;           // zero-based sheet row being imported
  int TotalLinhas = 0;          // first row after the data, as counted on show
  qint64 UltimoCodigo = 0;      // last key code handed out in this import
  bool LogDetalhado = false;
  bool TemCodUF = false;
  bool Agrupando = false;

 protected:
  void showEvent(QShowEvent* e) override;
  // "Cancelar", Esc and the close box: the question about a changed
  // mapping, then the close steps; during an import, the offer to stop it.
  void reject() override;

 private:
  void CarregaMapeamento();
  void SomenteLeituraCatalogo(bool somenteLeitura);
  void MontaTabelaFormula();
  QStringList Layout() const;
  void PreparaMapa();
  // Imports the current sheet row alone into the open transaction.
  void ImportaLinha(db::Query& inserir);
  void ImportaPlanilha(int linhasCommit);
  void GravaLog(const QString& texto);
  [[noreturn]] void FalhaLeitura(const QString& mensagem) const;
  importacao::FontePlanilha& Fonte();
  importacao::Coluna ColunaDe(const QString& origem) const;
  importacao::Parametros Parametros(int linhasCommit) const;

  std::vector<importacao::Coluna> mapa_;
  int indiceMapa_ = -1;
  std::unique_ptr<importacao::FontePlanilha> fonte_;
  std::vector<int> colunasPlanilha_;  // sheet column of each field of Planilha
  bool importando_ = false;  // an import is running
  QString erroLeitura_;      // why the workbook could not be read when shown
  bool mostrado_ = false;
  bool alterado_ = false;
  bool carregando_ = false;
  bool ordenando_ = false;
};
