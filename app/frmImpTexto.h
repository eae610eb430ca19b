#pragma once
// What the delimited and the fixed-width import dialogs share: the mapping
// table of the destination table (read from the catalogue, edited in a
// grid, stored as a pre-configuration in "PreConfig.ini"), the mapping
// check, and the import itself: one transaction, committed every N lines
// when asked, one insert per line, the import log, the "$" before the name
// of a fully imported file, and the rollback and log on a failure. Each
// dialog says how a line gives the value of a column.
#include <QVariant>
#include <vector>

#include "base/TovOkCan.h"
#include "platform/os/DateTime.h"
#include "app/importacao/Fonte.h"
#include "app/importacao/Importador.h"
#include "app/MapeamentoComum.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class QStyledItemDelegate;
class QTableView;
class TfrmInforma;
namespace db {
class Field;
class GridModel;
class MemoryTable;
class Query;
}  // namespace db

class TfrmImpTexto : public TfTovOkCan, public mapeamento::Interrompivel {
  Q_OBJECT
 public:
  // What tells the two dialogs apart.
  struct Variante {
    QString nomeObjeto;      // frmImpArqDelim / frmImpArqPosic
    QString legenda;         // caption before the table is known
    QString titulo;          // caption with the table, "%1"
    QString sufixo;          // of the sections in "PreConfig.ini" and "DePara.ini"
    QString nomeChkLog;
    QString dicaDePara;      // hint of the DE_PARA cell's editor
    QString inicio, fim;     // first and last log lines of an import, "%1"
    QString marcaErro;       // "**" or "@@" in the failure line
    bool comprimento;        // slices: POSICAO_INICIAL and COMPRIMENTO instead of POSICAO
  };

  // Inputs from the main form.
  QString ArquivoOrigem;
  QString TabelaDestino;
  // Whether a file imported whole is told with a message (a load of several
  // files tells once, at its end).
  bool AvisaConclusao = true;
  // A table whose key has several columns is imported with every key column
  // given by the file (nothing numbered by the counter). Only the starter
  // data load sets it: the dialogs a person opens refuse such a table.
  bool AceitaChaveComposta = false;

  // Handlers.
  void FormShow();
  bool FormCloseQuery();
  void btnOKClick();
  void btnGravarClick();
  void cboDlgDeParaCustomDlg();
  void griDadosTitleButtonClick(const QString& campo);
  // Colour, font and text colour of a grid cell (the read-only cells in the
  // button colour, the key row in red bold).
  QVariant griDadosCalcCellColors(const db::Field& campo, int linha, int papel) const;

  void CarregaPreConfiguracao();
  void ValidaMapeamento();
  bool Importando() const override { return importando_; }
  void PreparaInsercao(const QString& tabela);
  virtual void ImportaLinha() = 0;

  QTableView* griDados = nullptr;
  db::GridModel* dsoDados = nullptr;
  QStyledItemDelegate* cboDlgDePara = nullptr;  // the button editor of the DE_PARA cell
  db::MemoryTable* rxmDados = nullptr;          // the mapping table
  db::MemoryTable* memDePara = nullptr;         // pairs of the value-translation dialog
  db::Query* queInserir = nullptr;              // the insert query
  QPushButton* btnGravar = nullptr;
  QCheckBox* chkLog = nullptr;                  // chkLogDetalhado / chkLogGeral
  QLabel* labLinhasCommit = nullptr;
  QSpinBox* spiLinhasCommit = nullptr;
  TfrmInforma* frmInforma = nullptr;            // the progress window

  // Working state of an import.
  QString LinhaAtual;
  int ContadorLinhas = 0;
  bool LogDetalhado = false;
  bool TemCodUF = false;

 protected:
  // Derived dialogs call FormCreate() at the end of their own constructor.
  TfrmImpTexto(const Variante& variante, QWidget* parent);

  // The mapping as read when the import starts.
  std::vector<importacao::Coluna> mapa_;
  int indiceMapa_ = -1;  // the mapping row being assigned
  bool importando_ = false;

  // The source the readers read: the file's while it is imported, else a
  // source over LinhaAtual alone.
  virtual importacao::Fonte& FonteAtual() const = 0;
  // A source over the file being imported.
  virtual std::unique_ptr<importacao::Fonte> AbreFonte() = 0;
  // Before the commit interval is checked: the bar counts the file's bytes.
  virtual void PreparaProgresso();
  // Progress of the source read so far (bytes).
  virtual void AvancaProgresso(qint64 lido);
  // Whether the failure line is logged after the progress window is hidden.
  virtual bool EscondeAntesDeLogar() const { return false; }
  virtual importacao::Estrada Estrada() const = 0;

  QString Secao() const { return TabelaDestino + variante_.sufixo; }
  // Shows a reader's message and fails with it.
  template <typename F>
  auto LeComMensagem(F&& f) const -> decltype(f()) {
    try {
      return f();
    } catch (const importacao::ErroLeitura& e) {
      FalhaLeitura(e.Message());
    }
  }
  [[noreturn]] void FalhaLeitura(const QString& mensagem) const;
  void GravaLog(const QString& texto);
  importacao::Parametros Parametros(int linhasCommit) const;
  // Imports the current line alone, into the open transaction.
  void ImportaLinhaAtual();

  void showEvent(QShowEvent* e) override;
  void reject() override;

 private:
  void CarregaMapeamento();
  void PreparaMapa();
  void ImportaArquivo(int linhasCommit);

 protected:
  importacao::Fonte* fonteArquivo_ = nullptr;  // the file's source while it is imported

 private:
  QStringList Layout() const;
  void SomenteLeituraCatalogo(bool somenteLeitura);

  Variante variante_;
  bool mostrado_ = false;
  bool alterado_ = false;
  bool carregando_ = false;
  bool ordenando_ = false;
};
