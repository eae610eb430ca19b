#pragma once
// What the import dialogs (spreadsheet and text files) share around their
// mapping table: the catalogue columns it starts from, its pre-configuration
// in "PreConfig.ini", the grid that edits it (button cells, colours of the
// key row, sorting by a title), the question about saving a changed
// mapping, the empty insert query of the destination table and the end of
// an import (the "$" before the file's name, the offer of the log).
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QVariant>
#include <exception>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/Erros.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class TfTovOkCan;
namespace db {
struct ColumnInfo;
class DataSet;
enum class FieldType;
class Field;
class GridModel;
class MemoryTable;
class Query;
}  // namespace db

namespace mapeamento {

// Restores the current mapping row and the grid's updates on every exit.
class GuardaMapa {
 public:
  explicit GuardaMapa(db::MemoryTable& t);
  ~GuardaMapa();
  GuardaMapa(const GuardaMapa&) = delete;
  GuardaMapa& operator=(const GuardaMapa&) = delete;

 private:
  db::MemoryTable& t_;
  int recNo_;
};

// A cell edited through a button: the text shows read-only, the button
// makes the cell's row the current mapping row and runs `acao`.
class TEditorBotao : public QStyledItemDelegate {
 public:
  TEditorBotao(QObject* dono, const QString& nome, db::MemoryTable* mapa, std::function<void()> acao,
               const QString& dica = QString());
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

 private:
  db::MemoryTable* mapa_;
  std::function<void()> acao_;
  QString dica_;
};

// A field of the mapping table (the dialog's rxmDados), labelled as every
// import dialog labels it in the grid.
void CriaCampoMapa(db::MemoryTable& mapa, const QString& nome, db::FieldType tipo, int tamanho);
// The table of the pairs of a value translation (memDePara): ORIGEM and
// DESTINO, as long as the translation texts they come from.
void CriaTabelaDePara(db::MemoryTable& pares);
// Whether the pre-configuration saved for the table is loaded: the person
// is asked.
bool PerguntaCarregaPreConfiguracao(const QString& tabela);
// A commit interval from 1 to 199 lines is refused at its control.
void ConfereLinhasCommit(QWidget* controle, int linhasCommit);

// The kind of a destination column in the mapping: NUMERICO, DECIMAL,
// CARACTER, DATA or OUTRO.
QString TipoDaColuna(const db::ColumnInfo& c);
// Digits for numbers and dates, characters for texts.
int TamanhoDaColuna(const db::ColumnInfo& c);

// The mapping fields that come from the catalogue are read-only but while
// the table is filled.
void SomenteLeituraCatalogo(db::MemoryTable& mapa, bool somenteLeitura);
// COLUNA and VALOR_PADRAO as wide as the catalogue's names and defaults (the
// defaults measured trimmed when `aparaPadrao`), at least 20.
void AjustaLarguras(db::MemoryTable& mapa, const std::vector<db::ColumnInfo>& colunas, bool aparaPadrao);
// Empties the mapping and gives it a row per catalogue column (TAMANHO as a
// decimal when `tamanhoDecimal`, DESCRICAO what the column holds as the
// data model titles it, shown only and never saved with the
// pre-configuration); `extras` fills the dialog's own fields of
// each row before it is posted. The default of a column is the catalogue's,
// or the program's own for a column the notes need filled (PadraoDoPrograma).
void PreencheDoCatalogo(db::MemoryTable& mapa, const std::vector<db::ColumnInfo>& colunas, bool tamanhoDecimal,
                        const std::function<void()>& extras = {}, const QString& tabela = QString());
// The default a column gets when the catalogue has none and the notes need
// a value: a product's TIPLANCNOTA "A" (quantity and unit price typed on the
// note), without which both are read-only in the note's items. Empty for
// every other column.
QString PadraoDoPrograma(const QString& tabela, const QString& coluna);

// The fields of `layout` of each mapping row from / to the pre-configuration
// section `secao` ("|"-separated pieces under the column's name).
void LePreConfiguracao(db::MemoryTable& mapa, const QStringList& layout, const QString& secao);
void GravaPreConfiguracao(db::MemoryTable& mapa, const QStringList& layout, const QString& secao);

// Posts the row being edited, if any.
void ConfirmaEdicao(db::DataSet& ds);
// On closing: asks whether a changed mapping is saved and saves it with
// `grava`; false when saving failed (the dialog stays open).
bool PerguntaGravar(db::MemoryTable& mapa, bool alterado, const QString& tabela, const std::function<void()>& grava);

// Colour, font and text colour of a grid cell: the read-only cells in the
// button colour, the key row in red bold (not while sorting).
QVariant CorDaCelula(const QWidget& dialogo, const db::MemoryTable& mapa, const db::Field& campo, int linha,
                     int papel, bool ordenando);
// Sorts the mapping by a title; `ordenando` is set meanwhile.
void OrdenaMapa(db::MemoryTable& mapa, const QString& campo, bool& ordenando);
// The value-translation dialog for the current row's DE_PARA; false when
// the mapping is empty.
bool EditaDePara(db::MemoryTable& mapa, db::MemoryTable& memDePara, const QString& secao);

// The grid of the mapping on `pai`, with its model, cell colours and title
// clicks; the grid's current row moves the mapping's current record.
struct Grade {
  QTableView* grade = nullptr;
  db::GridModel* modelo = nullptr;
};
Grade MontaGrade(QWidget* pai, QObject* dono, db::MemoryTable* mapa,
                 std::function<QVariant(const db::Field&, int, int)> cores,
                 std::function<void(const QString&)> ordena);
// Sets `editor` on every grid column of the field `campo`.
void PoeEditor(const Grade& g, const QString& campo, QStyledItemDelegate* editor);

// Below the grid: the log check box and the commit interval; on the button
// bar: "&Importar" and "&Gravar Configurações"; the dialog resizable.
struct Opcoes {
  QCheckBox* log = nullptr;
  QLabel* labLinhasCommit = nullptr;
  QSpinBox* spiLinhasCommit = nullptr;
  QPushButton* btnGravar = nullptr;
};
Opcoes MontaOpcoes(TfTovOkCan& dialogo, QTableView* grade, const QString& nomeLog, const QString& textoLinhasCommit,
                   std::function<void()> importa, std::function<void()> grava);
void TornaRedimensionavel(TfTovOkCan& dialogo);

// Whether a table is one of the program's own (their names begin with
// "DV": the applied schema files, sequences, print reservations), which are
// never a destination of an import.
bool TabelaDoPrograma(const QString& tabela);
// Fails for one of the program's own tables.
void RecusaTabelaDoPrograma(const QString& tabela);
// The destination table as the catalogue spells it; fails for a table that
// is not in the catalogue or is one of the program's own.
QString ConfereTabelaDestino(const QString& tabela);

// Opens `query` on no row of `tabela`, a table of the catalogue spelled as
// a plain identifier (looked up trimmed when `apara`) that is not one of
// the program's own.
void AbreTabelaVazia(db::Query& query, const QString& tabela, bool apara);

// After a complete import: the file gets a "$" before its name, logged and
// told (with the progress window `informa` hidden first).
void MarcaArquivoImportado(const QString& arquivo, QWidget* informa, bool avisa = true);
// After a failed import: the log opens at once when rows were committed
// along the way, else on the user's answer.
void OfereceLog(int linhasCommit);
// A failed import: its message first (unless a reader already showed it),
// then the log as OfereceLog offers it.
void RelataFalha(const QString& mensagem, bool jaMostrada, int linhasCommit);
// Opens the import log with the desktop's program, or in the program's own
// viewer when the desktop has none.
void AbreLog();

// An import dialog whose import may be stopped by the person: "&Cancelar",
// the close button and leaving the program ask first.
class Interrompivel {
 public:
  virtual ~Interrompivel() = default;
  virtual bool Importando() const = 0;
  // "Deseja interromper a importação?"; Sim stops the import at its next
  // record. True when it was answered Sim.
  bool PerguntaInterromper();
  // The dialog closes itself once the running import has stopped.
  void FechaAoTerminar() { fechaAoTerminar_ = true; }

 protected:
  // At the start of each import.
  void ReiniciaInterrupcao() {
    interromper_ = false;
    fechaAoTerminar_ = false;
  }
  bool interromper_ = false;
  bool fechaAoTerminar_ = false;
};

// While an import runs only "&Cancelar" stays usable: the grid, the options
// and the other buttons of the dialog are disabled, and enabled again when
// the object goes.
class BloqueioImportacao {
 public:
  BloqueioImportacao(TfTovOkCan& dialogo, std::initializer_list<QWidget*> outros);
  ~BloqueioImportacao();
  BloqueioImportacao(const BloqueioImportacao&) = delete;
  BloqueioImportacao& operator=(const BloqueioImportacao&) = delete;

 private:
  std::vector<std::pair<QWidget*, bool>> estados_;
};

}  // namespace mapeamento
