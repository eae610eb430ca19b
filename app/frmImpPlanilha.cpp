/*
 * Imports one worksheet into a database table, from mapping its columns to running the rows. On
 * the first show the workbook is opened, its headers go to ColunasOrigem, its rows are counted and
 * rxmDados receives the destination columns, with a saved pre-configuration over them. OK
 * validates that mapping, copies it to mapa_ and passes it with queInserir and the sheet source to
 * importacao::Importador. The import and the single-value readers share LinhaAtual, mapa_ and
 * fonte_. Window messages run during the import, so importando_ holds back a second start and
 * closing.
 */
#include "app/frmImpPlanilha.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

#include "app/ErroLeituraPlanilha.h"
#include "platform/Erros.h"
#include "app/ExecutaModal.h"
#include "app/MapeamentoComum.h"
#include "app/dmLodvar.h"
#include "app/frmFormula.h"
#include "app/frmInforma.h"
#include "platform/xlsread/XLSRead.h"
#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

using namespace mapeamento;

namespace {

// Bounds of a sheet in an Excel 97-2003 workbook.
constexpr int kMaxColunas = 256;
constexpr int kMaxLinhas = 65536;

// The shown texts of AGRUPAMENTO. The field itself stores N, A or S, so the drop-down and both
// conversions must use these same three constants.
const QString kNaoAgrupa = QStringLiteral("Não Agrupa");
const QString kAgrupa = QStringLiteral("Agrupa");
const QString kSoma = QStringLiteral("Soma");

using importacao::ComoTexto;

// A cell chosen from a drop-down list.
class TEditorLista : public QStyledItemDelegate {
 public:
  // The list comes from a function called whenever an editor opens, not a copy: ColunasOrigem is
  // still empty when the delegates are made and is filled on the first show.
  TEditorLista(QObject* parent, const QString& nome, std::function<QStringList()> itens)
      : QStyledItemDelegate(parent), itens_(std::move(itens)) {
    setObjectName(nome);
  }
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(objectName());
    combo->addItems(itens_());
    return combo;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* combo = static_cast<QComboBox*>(editor);
    // A text that is not in the list gives -1 and falls back to the first entry, which for the
    // source columns is the blank one.
    combo->setCurrentIndex(std::max(0, combo->findText(index.data(Qt::EditRole).toString())));
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
  }

 private:
  std::function<QStringList()> itens_;
};

}  // namespace

TfrmImpPlanilha::TfrmImpPlanilha(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmImpPlanilha"));
  setWindowTitle(QStringLiteral("Importar Planilha"));
  resize(820, 430);

  // The mapping table.
  rxmDados = new db::MemoryTable(this);
  rxmDados->setObjectName(QStringLiteral("rxmDados"));
  using db::FieldType;
  struct Def {
    const char* nome;
    FieldType tipo;
    int tamanho;
  };
  const Def defs[] = {{"COLUNA", FieldType::String, 20},          {"DESCRICAO", FieldType::String, 60},
                      {"TIPO", FieldType::String, 20},
                      {"TAMANHO", FieldType::Float, 0},           {"PODE_NULO", FieldType::String, 20},
                      {"VALOR_PADRAO", FieldType::String, 20},    {"FIXO", FieldType::String, 30},
                      {"COLUNA_PLANILHA", FieldType::String, 20}, {"FORMULA", FieldType::String, 254},
                      {"DE_PARA", FieldType::String, 254},        {"AGRUPAMENTO", FieldType::String, 1}};
  // The text widths here are starting values; CarregaMapeamento fits the table to the catalogue
  // and the headers before filling it.
  for (const Def& d : defs) CriaCampoMapa(*rxmDados, QString::fromLatin1(d.nome), d.tipo, d.tamanho);
  db::Field& agrupamento = rxmDados->FieldByName(QStringLiteral("AGRUPAMENTO"));
  agrupamento.OnGetText = [](const db::Field& f, QString& texto, bool) {
    texto = rxmDadosAGRUPAMENTOGetText(f.AsString());
  };
  agrupamento.OnSetText = [](db::Field& f, const QString& texto) {
    f.SetAsString(rxmDadosAGRUPAMENTOSetText(texto));
  };
  // The notice about a source used twice is meant for choices made in the grid, so it is held back
  // while the mapping is loaded.
  rxmDados->FieldByName(QStringLiteral("COLUNA_PLANILHA")).OnChange = [this](db::Field&) {
    if (!carregando_) rxmDadosCOLUNA_PLANILHAChange();
  };
  rxmDados->OnNewRecord = [this](db::DataSet&) { rxmDadosNewRecord(); };
  rxmDados->AfterPost = [this](db::DataSet&) { rxmDadosAfterPost(); };
  rxmDados->Open();

  memDePara = new db::MemoryTable(this);
  memDePara->setObjectName(QStringLiteral("memDePara"));
  // As long as the translation texts they come from.
  CriaTabelaDePara(*memDePara);

  Planilha = new db::MemoryTable(this);
  Planilha->setObjectName(QStringLiteral("Planilha"));
  memTabelaFormula = new db::MemoryTable(this);
  memTabelaFormula->setObjectName(QStringLiteral("memTabelaFormula"));

  queInserir = new db::Query(this, &DmTSI().dba);
  queInserir->setObjectName(QStringLiteral("queInserir"));
  queInserir->RequestLive = true;
  queAgrupamento = new db::Query(this, &DmTSI().dba);
  queAgrupamento->setObjectName(QStringLiteral("queAgrupamento"));
  queAgrupamento->RequestLive = true;

  XLS = std::make_unique<xlsread::TXLSRead>();
  XLS->StrTRUE = QStringLiteral("TRUE");
  XLS->StrFALSE = QStringLiteral("FALSE");
  XLS->ErrorLevel = xlsread::xelMessage;
  XLS->FuncArgSeparator = QLatin1Char(';');
  XLS->OnError = PerguntaErroLeitura;

  // The grid.
  const Grade grade = MontaGrade(
      pnlCentro, this, rxmDados,
      [this](const db::Field& campo, int linha, int papel) { return griDadosCalcCellColors(campo, linha, papel); },
      [this](const QString& campo) { griDadosTitleButtonClick(campo); });
  griDados = grade.grade;
  dsoDados = grade.modelo;
  cbxColunas = new TEditorLista(this, QStringLiteral("cbxColunas"), [this] { return ColunasOrigem; });
  cbxAgrupamento =
      new TEditorLista(this, QStringLiteral("cbxAgrupamento"), [] { return QStringList{kNaoAgrupa, kAgrupa, kSoma}; });
  cboDlgDePara = new TEditorBotao(this, QStringLiteral("cboDlgDePara"), rxmDados, [this] { cboDlgDeParaCustomDlg(); });
  comFormula = new TEditorBotao(this, QStringLiteral("comFormula"), rxmDados, [this] { comFormulaCustomDlg(); });
  PoeEditor(grade, QStringLiteral("COLUNA_PLANILHA"), cbxColunas);
  PoeEditor(grade, QStringLiteral("AGRUPAMENTO"), cbxAgrupamento);
  PoeEditor(grade, QStringLiteral("DE_PARA"), cboDlgDePara);
  PoeEditor(grade, QStringLiteral("FORMULA"), comFormula);

  const Opcoes opcoes = MontaOpcoes(*this, griDados, QStringLiteral("chkLogGeral"), QStringLiteral("Salvar a cada X linhas"),
                                    [this] { btnOKClick(); }, [this] { btnGravarClick(); });
  chkLogGeral = opcoes.log;
  labLinhasCommit = opcoes.labLinhasCommit;
  spiLinhasCommit = opcoes.spiLinhasCommit;
  btnGravar = opcoes.btnGravar;

  frmInforma = new TfrmInforma(this);
  TornaRedimensionavel(*this);

  FormCreate();
}

TfrmImpPlanilha::~TfrmImpPlanilha() = default;

void TfrmImpPlanilha::CriaCampoPlanilha(const QString& nome, db::FieldType tipo, int coluna) {
  // The field list is changed with the table closed. FieldDefs and colunasPlanilha_ grow together,
  // one sheet column index for each field added, and must stay in the same order.
  Planilha->Close();
  Planilha->FieldDefs.push_back({nome, tipo, 0, false});
  colunasPlanilha_.push_back(coluna);
  fonte_.reset();  // made again with the new field
}

void TfrmImpPlanilha::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  setMinimumSize(400, 250);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (!mostrado_) Protegido([&] { FormShow(); });
}

void TfrmImpPlanilha::reject() {
  // While rows are being imported, closing turns into the question whether to stop. The dialog
  // must not go away here, since the import is still running further up the call stack.
  if (importando_) {
    PerguntaInterromper();
    return;
  }
  // The question about unsaved changes may refuse the close; FormClose, which closes the workbook,
  // runs only after it agrees.
  if (!FormCloseQuery()) return;
  FormClose();
  TfTovOkCan::reject();
}

// ---- showing: the sheet's columns, the mapping table, the pre-configuration -----------------------

void TfrmImpPlanilha::FormShow() {
  mostrado_ = true;  // once per dialog, whether run by the first show or by a caller
  setWindowTitle(QStringLiteral("Importar Planilha - %1").arg(TabelaDestino));
  RecusaTabelaDoPrograma(TabelaDestino);
  // A workbook the readers refuse (damaged, encrypted, not a workbook) is
  // told here and cannot be imported from this dialog.
  try {
    // The headers must be read before CarregaMapeamento below, which sizes COLUNA_PLANILHA by
    // them.
    LendoPlanilha([&] {
      XLS->FileName = ArquivoOrigem;
      XLS->Open();
      CarregaColunas();
      ContaLinhas();
    });
    erroLeitura_.clear();
  } catch (const std::exception& e) {
    // Kept for btnOKClick, which refuses to import while this text is not empty.
    erroLeitura_ = MensagemDe(e);
    throw;
  }
  CarregaMapeamento();
  griDados->resizeColumnsToContents();
  // Gives the columns the user fills in at least 140 pixels, since fitted to contents that are
  // often empty they would be too narrow to edit.
  for (int c = 0; c < dsoDados->columnCount(); ++c) {
    const QString nome = dsoDados->FieldAt(c)->FieldName();
    if (nome == QLatin1String("FORMULA") || nome == QLatin1String("DE_PARA") || nome == QLatin1String("FIXO") ||
        nome == QLatin1String("COLUNA_PLANILHA"))
      griDados->setColumnWidth(c, std::max(griDados->columnWidth(c), 140));
  }
  frmInforma->setInformacao(TabelaDestino);
  MontaTabelaFormula();
}

void TfrmImpPlanilha::CarregaColunas() {
  // Two entries that are not sheet columns come first, the blank one and "PK", so the header of
  // sheet column 0 sits at index 2. IndiceColuna takes this offset off again.
  ColunasOrigem = QStringList{QString(), QStringLiteral("PK")};
  for (int col = 0; col < kMaxColunas; ++col) {
    QVariant valor;
    // Row 0 holds the headers. The first column that cannot be read ends the list, so headers to
    // the right of it are not offered.
    if (!XLS->ReadRow(IndiceAba, col, valor, 0)) break;
    ColunasOrigem << ComoTexto(valor).trimmed();
  }
}

void TfrmImpPlanilha::ContaLinhas() {
  // Counts down column 0 from the row below the headers until a read fails or the sheet's limit is
  // reached. With data in rows 1 to 3 it stops at 4, so TotalLinhas includes the header row.
  LinhaAtual = 1;
  QVariant valor;
  while (LinhaAtual < kMaxLinhas && XLS->ReadRow(IndiceAba, 0, valor, LinhaAtual)) {
    ++LinhaAtual;
    // Lets the window repaint and respond while a long sheet is counted.
    ui::ProcessMessages();
  }
  TotalLinhas = LinhaAtual;
  frmInforma->Gauge->setMaximum(LinhaAtual);
}

void TfrmImpPlanilha::SomenteLeituraCatalogo(bool somenteLeitura) {
  mapeamento::SomenteLeituraCatalogo(*rxmDados, somenteLeitura);
}

void TfrmImpPlanilha::CarregaMapeamento() {
  const std::vector<db::ColumnInfo> colunas = DmTSI().dba.Catalog().Columns(TabelaDestino.trimmed());
  carregando_ = true;
  // Runs on a normal end and on an exception alike, so a failed load does not leave the notices
  // off, and the records posted by loading do not count as changes to save.
  struct Fim {
    TfrmImpPlanilha* d;
    ~Fim() {
      d->carregando_ = false;
      d->alterado_ = false;
    }
  } fim{this};
  // The catalogue fields are opened for writing just while the program fills them; the normal end
  // and the failure path below both lock them again.
  SomenteLeituraCatalogo(false);
  // As wide as the catalogue's names and defaults and the sheet's headers,
  // so that none of them is cut and lost.
  AjustaLarguras(*rxmDados, colunas, true);
  // At least 20, more if a header is longer: a header of 35 characters makes the field 35 wide.
  int largOrigem = 20;
  for (const QString& nome : ColunasOrigem) largOrigem = std::max(largOrigem, static_cast<int>(nome.size()));
  rxmDados->FieldByName(QStringLiteral("COLUNA_PLANILHA")).SetSize(largOrigem);
  // Emptied before the filling, because rxmDadosAfterPost builds it up again from the records as
  // they are posted.
  ColunasAgrupa.clear();
  PreencheDoCatalogo(*rxmDados, colunas, true, {}, TabelaDestino);
  rxmDados->First();
  try {
    // One reading of "PreConfig.ini" serves the question and the loading.
    TdmLodvar::IniEmMemoria preConfig(ArqPreConfig);
    // The question is put only if a section for this table exists, and an automatic import loads
    // it without asking.
    if (DmLodvar().ExisteSecaoIni(TabelaDestino, ArqPreConfig) &&
        (ImportacaoAutomatica || PerguntaCarregaPreConfiguracao(TabelaDestino)))
      CarregaPreConfiguracao();
  } catch (...) {
    SomenteLeituraCatalogo(true);
    throw;
  }
  SomenteLeituraCatalogo(true);
}

void TfrmImpPlanilha::MontaTabelaFormula() {
  // Opened just to learn the destination's fields, which are copied to a table in memory; the
  // query is closed again below.
  AbreTabelaVazia(*queAgrupamento, TabelaDestino);
  memTabelaFormula->Close();
  memTabelaFormula->FieldDefs.clear();
  for (int i = 0; i < queAgrupamento->FieldCount(); ++i) {
    const db::Field& f = queAgrupamento->Fields(i);
    memTabelaFormula->FieldDefs.push_back({f.FieldName(), f.DataType(), f.Size(), false});
  }
  queAgrupamento->Close();
  if (!memTabelaFormula->FieldDefs.empty()) memTabelaFormula->Open();
  // The names a formula uses for its datasets. "queInserir" here leads to the copy in memory, not
  // to the query of that name.
  DataSetsFormula = {{QStringLiteral("Planilha"), Planilha}, {QStringLiteral("queInserir"), memTabelaFormula}};
}

QStringList TfrmImpPlanilha::Layout() const {
  // Saving and loading both take their fields from this one list, which keeps the two in
  // agreement.
  return {QStringLiteral("FIXO"), QStringLiteral("COLUNA_PLANILHA"), QStringLiteral("FORMULA"),
          QStringLiteral("DE_PARA"), QStringLiteral("AGRUPAMENTO")};
}

void TfrmImpPlanilha::CarregaPreConfiguracao() {
  // CarregaMapeamento calls this with the flag already on, so the end restores the earlier value;
  // a plain false would switch the notices on in the middle of that load.
  const bool antes = carregando_;
  carregando_ = true;
  struct Fim {
    TfrmImpPlanilha* d;
    bool antes;
    ~Fim() { d->carregando_ = antes; }
  } fim{this, antes};
  LePreConfiguracao(*rxmDados, Layout(), TabelaDestino);
}

// ---- the mapping grid ------------------------------------------------------------------------------

QString TfrmImpPlanilha::rxmDadosAGRUPAMENTOGetText(const QString& valor) {
  if (valor == QLatin1String("S")) return kSoma;
  if (valor == QLatin1String("A")) return kAgrupa;
  return kNaoAgrupa;
}

QString TfrmImpPlanilha::rxmDadosAGRUPAMENTOSetText(const QString& texto) {
  if (texto == kSoma) return QStringLiteral("S");
  if (texto == kAgrupa) return QStringLiteral("A");
  // A text other than the two known ones means no grouping, the same fallback as in the opposite
  // conversion.
  return QStringLiteral("N");
}

void TfrmImpPlanilha::rxmDadosNewRecord() {
  rxmDados->FieldByName(QStringLiteral("AGRUPAMENTO")).SetAsString(QStringLiteral("N"));
}

void TfrmImpPlanilha::rxmDadosAfterPost() {
  if (!carregando_) alterado_ = true;
  // Keeps ColunasAgrupa in step with the posted record: a letter A adds the column once, and a
  // change from A to S or N takes it out.
  const QString coluna = rxmDados->FieldByName(QStringLiteral("COLUNA")).AsString();
  const bool agrupa = rxmDados->FieldByName(QStringLiteral("AGRUPAMENTO")).AsString() == QLatin1String("A");
  if (agrupa && !ColunasAgrupa.contains(coluna)) ColunasAgrupa << coluna;
  else if (!agrupa) ColunasAgrupa.removeAll(coluna);
}

void TfrmImpPlanilha::rxmDadosCOLUNA_PLANILHAChange() {
  const QString origem = rxmDados->FieldByName(QStringLiteral("COLUNA_PLANILHA")).AsString();
  // A blank source is no conflict; many destination columns may have none.
  if (origem.trimmed().isEmpty()) return;
  VerificaColunaOrigem(origem, rxmDados->FieldByName(QStringLiteral("COLUNA")).AsString());
}

void TfrmImpPlanilha::VerificaColunaOrigem(const QString& origem, const QString& destino) {
  // Read row by row without moving the record being edited.
  const int iColuna = rxmDados->FieldByName(QStringLiteral("COLUNA")).Index();
  const int iOrigem = rxmDados->FieldByName(QStringLiteral("COLUNA_PLANILHA")).Index();
  const int atual = rxmDados->CurrentRow();
  for (int r = 0; r < rxmDados->ModelRowCount(); ++r) {
    // The record being edited is skipped, as is one with the same destination name. The comparison
    // ignores case, and the first match is reported; the choice itself is kept, since this is a
    // notice and not a refusal.
    if (r == atual) continue;
    const QString outra = rxmDados->ValueAt(r, iColuna).toString();
    if (outra == destino) continue;
    if (rxmDados->ValueAt(r, iOrigem).toString().compare(origem, Qt::CaseInsensitive) == 0) {
      ui::MessageDlg(QStringLiteral("A Coluna de Origem %1 já está sendo ultilizado com a Coluna de Destino %2")
                         .arg(origem, outra),
                     ui::MsgDlgType::Information, ui::mbOK);
      return;
    }
  }
}

QVariant TfrmImpPlanilha::griDadosCalcCellColors(const db::Field& campo, int linha, int papel) const {
  return CorDaCelula(*this, *rxmDados, campo, linha, papel, ordenando_);
}

void TfrmImpPlanilha::griDadosTitleButtonClick(const QString& campo) { OrdenaMapa(*rxmDados, campo, ordenando_); }

void TfrmImpPlanilha::cboDlgDeParaCustomDlg() {
  // A confirmed translation is saved at once with the whole mapping, so the checks of
  // ValidaConfiguracao apply here too.
  if (EditaDePara(*rxmDados, *memDePara, TabelaDestino)) btnGravarClick();
}

void TfrmImpPlanilha::comFormulaCustomDlg() {
  if (rxmDados->IsEmpty()) return;
  rxmDados->Edit();
  try {
    TfrmFormula dialogo(this);
    dialogo.SetDataSets(DataSetsFormula);
    dialogo.SetFormula(rxmDados->FieldByName(QStringLiteral("FORMULA")).AsString());
    if (app::ExecutaModal(dialogo) == QDialog::Accepted)
      rxmDados->FieldByName(QStringLiteral("FORMULA")).SetAsString(dialogo.Formula());
  } catch (...) {
    // The record was put in edit before the dialog opened, so it is posted on the failure path as
    // well and does not stay in edit.
    rxmDados->Post();
    throw;
  }
  rxmDados->Post();
}

// ---- saving and checking the mapping --------------------------------------------------------------

void TfrmImpPlanilha::btnGravarClick() {
  // Throws when the mapping is incomplete, before anything is written, and alterado_ then still
  // asks for saving.
  ValidaConfiguracao();
  GravaPreConfiguracao(*rxmDados, Layout(), TabelaDestino);
  alterado_ = false;
}

void TfrmImpPlanilha::ValidaConfiguracao() {
  // The flags are worked out again from the table on each call; the import and UFDaCidade use what
  // the last validation left.
  TemCodUF = false;
  Agrupando = false;
  bool soma = false;
  ConfirmaEdicao(*rxmDados);
  GuardaMapa guarda(*rxmDados);
  for (rxmDados->First(); !rxmDados->Eof(); rxmDados->Next()) {
    auto texto = [&](const char* nome) { return rxmDados->FieldByName(QString::fromLatin1(nome)).AsString(); };
    const QString coluna = texto("COLUNA");
    // A column that refuses null needs a source, a default or a fixed value: one marked NÃO with a
    // default of 0 passes without a source. A formula does not count here, and an automatic import
    // skips the check.
    if (!ImportacaoAutomatica && texto("COLUNA_PLANILHA").trimmed().isEmpty() &&
        texto("PODE_NULO") == QStringLiteral("NÃO") && texto("VALOR_PADRAO").trimmed().isEmpty() &&
        texto("FIXO").trimmed().isEmpty())
      throw Exception(QStringLiteral("Deve-se Informar a coluna de Origem para o campo %1").arg(coluna));
    if (coluna == QLatin1String("CODUF")) TemCodUF = true;
    const QString agrupamento = texto("AGRUPAMENTO");
    if (agrupamento == QLatin1String("A")) Agrupando = true;
    else if (agrupamento == QLatin1String("S")) soma = true;
  }
  // Grouped and summed columns go together: both kinds or neither pass, while one kind without the
  // other is refused.
  if (Agrupando != soma)
    throw Exception(QStringLiteral(
        "Para existir Agrupamento é necessário definir colunas que serão somadas e colunas que serão agrupadas."));
}

bool TfrmImpPlanilha::FormCloseQuery() {
  return PerguntaGravar(*rxmDados, alterado_, TabelaDestino, [this] { btnGravarClick(); });
}

void TfrmImpPlanilha::FormClose() {
  XLS->Close();
  ImportacaoAutomatica = false;
  if (QWidget* principal = parentWidget() ? parentWidget()->window() : nullptr) {
    principal->raise();
    principal->activateWindow();
  }
}

// ---- reading the sheet -----------------------------------------------------------------------------

int TfrmImpPlanilha::IndiceColuna(const QString& origem) const {
  // Takes off the two leading entries: a header at index 5 is sheet column 3. The blank entry,
  // "PK" and an unknown name give -1. Case is ignored, and of two equal headers the first is used.
  for (int i = 0; i < ColunasOrigem.size(); ++i)
    if (ColunasOrigem[i].compare(origem, Qt::CaseInsensitive) == 0) return i >= 2 ? i - 2 : -1;
  return -1;
}

importacao::FontePlanilha& TfrmImpPlanilha::Fonte() {
  // Made on first use and kept. It takes the sheet index and the field columns at that moment, so
  // a change to them needs fonte_ reset, as CriaCampoPlanilha does.
  if (!fonte_) fonte_ = std::make_unique<importacao::FontePlanilha>(*XLS, IndiceAba, Planilha, colunasPlanilha_);
  // Set on each call, so the readers follow LinhaAtual when a caller moves it.
  fonte_->DefineLinha(LinhaAtual);
  return *fonte_;
}

importacao::Coluna TfrmImpPlanilha::ColunaDe(const QString& origem) const {
  // A column for a single read carries just its name and sheet index; the other members keep their
  // defaults.
  importacao::Coluna c;
  c.origem = origem;
  c.indiceOrigem = IndiceColuna(origem);
  return c;
}

QVariant TfrmImpPlanilha::getCellContents(const QString& origem) { return Fonte().Bruto(ColunaDe(origem)); }

QString TfrmImpPlanilha::ValorTexto(const QString& origem) { return Fonte().Texto(ColunaDe(origem)); }

void TfrmImpPlanilha::FalhaLeitura(const QString& mensagem) const {
  // Shows the message and then throws, without ever returning; that is why the catch blocks that
  // call it have no return value.
  ui::ShowMessage(mensagem);
  throw EConvertError(mensagem);
}

double TfrmImpPlanilha::ValorDecimal(const QString& origem) {
  try {
    return Fonte().Decimal(ColunaDe(origem));
  } catch (const importacao::ErroLeitura& e) {
    FalhaLeitura(e.Message());
  }
}

TDateTime TfrmImpPlanilha::ValorData(const QString& origem) {
  try {
    return Fonte().Data(ColunaDe(origem));
  } catch (const importacao::ErroLeitura& e) {
    FalhaLeitura(e.Message());
  }
}

std::optional<qint64> TfrmImpPlanilha::ValorInteiro(const QString& origem) { return Fonte().Inteiro(ColunaDe(origem)); }

QString TfrmImpPlanilha::UFDaCidade(const QString& coluna) {
  // Depends on two earlier steps: TemCodUF comes from ValidaConfiguracao and mapa_ from
  // PreparaMapa. While mapa_ is empty the answer is an empty string.
  if (coluna != QLatin1String("CODCID") || !TemCodUF) return QString();
  for (const importacao::Coluna& m : mapa_)
    if (m.nome == QLatin1String("CODUF")) return ValorTexto(m.origem);
  return QString();
}

void TfrmImpPlanilha::CarregaLinhaPlanilha() { Fonte().DadosDaFormula(); }

// ---- the import -----------------------------------------------------------------------------------------

void TfrmImpPlanilha::AbreTabelaVazia(db::Query& query, const QString& tabela) {
  mapeamento::AbreTabelaVazia(query, tabela, true);
}

void TfrmImpPlanilha::GravaLog(const QString& texto) { DmLodvar().GravaLog(ArqLog, texto); }

void TfrmImpPlanilha::PreparaMapa() {
  // Entries follow the record order of rxmDados, so entry i belongs to record i + 1.
  // ImportaPlanilha counts on this to move to the column that failed.
  mapa_.clear();
  GuardaMapa guarda(*rxmDados);
  for (rxmDados->First(); !rxmDados->Eof(); rxmDados->Next()) {
    auto texto = [&](const char* nome) { return rxmDados->FieldByName(QString::fromLatin1(nome)).AsString(); };
    importacao::Coluna m;
    m.nome = texto("COLUNA");
    m.tipo = importacao::TipoDoTexto(texto("TIPO"));
    m.podeNulo = texto("PODE_NULO");
    m.valorPadrao = texto("VALOR_PADRAO");
    m.fixo = texto("FIXO");
    m.origem = texto("COLUNA_PLANILHA");
    // Looked up once here, so the headers need not be searched again for each row.
    m.indiceOrigem = IndiceColuna(m.origem);
    m.formula = texto("FORMULA");
    m.dePara = texto("DE_PARA");
    const QString agrupamento = texto("AGRUPAMENTO");
    m.agrupamento = agrupamento == QLatin1String("A")   ? importacao::Agrupamento::Agrupa
                    : agrupamento == QLatin1String("S") ? importacao::Agrupamento::Soma
                                                        : importacao::Agrupamento::Nenhum;
    mapa_.push_back(m);
  }
}

importacao::Parametros TfrmImpPlanilha::Parametros(int linhasCommit) const {
  importacao::Parametros p;
  p.estrada = importacao::Estrada::Planilha;
  p.tabela = TabelaDestino;
  p.secao = TabelaDestino;
  p.linhasCommit = linhasCommit;
  p.logDetalhado = LogDetalhado;
  p.temCodUF = TemCodUF;
  p.agrupando = Agrupando;
  p.colunasAgrupa = ColunasAgrupa;
  return p;
}

QVariant TfrmImpPlanilha::AtribuiValorColuna(int i, bool grava) {
  // Builds the map if no import has done so yet. A map already filled is used as it is, so later
  // changes in the grid are not seen until PreparaMapa runs again.
  if (mapa_.empty()) PreparaMapa();
  importacao::Ganchos ganchos;
  ganchos.mostra = [](const QString& m) { ui::ShowMessage(m); };
  importacao::Importador importador(Parametros(0), mapa_, *queInserir, Fonte(), ganchos);
  return importador.ValorColuna(i, grava);
}

void TfrmImpPlanilha::ImportaLinha(db::Query& inserir) {
  if (mapa_.empty()) PreparaMapa();
  importacao::Ganchos ganchos;
  ganchos.mostra = [](const QString& m) { ui::ShowMessage(m); };
  importacao::Importador importador(Parametros(0), mapa_, inserir, Fonte(), ganchos);
  // Row 0 is the header, so sheet row 1 is passed as 0 and row 5 as 4.
  importador.ImportaUm(LinhaAtual - 1);
  indiceMapa_ = importador.IndiceMapa();
}

void TfrmImpPlanilha::btnOKClick() {
  // Window messages run between rows: a second press waits for the first.
  if (importando_) return;
  UltimoCodigo = 0;
  LogDetalhado = chkLogGeral->isChecked();
  GravaLog(QStringLiteral("### Iniciando Importação da Tabela %1 ###").arg(TabelaDestino));
  // Opened anew for each run: ImportaPlanilha closes the workbook at its end, and after a failure
  // the dialog stays open for another try.
  LendoPlanilha([&] {
    XLS->FileName = ArquivoOrigem;
    XLS->Open();
  });
  // A workbook that could not be read when the dialog was shown stays refused, with the same
  // message.
  if (!erroLeitura_.isEmpty()) throw Exception(erroLeitura_);
  Agrupando = false;
  ValidaConfiguracao();
  std::optional<ui::Ampulheta> ampulheta(std::in_place);
  const int linhasCommit = spiLinhasCommit->value();
  // Grouping accepts no commit interval, so the field must be 0; without grouping the value goes
  // through the usual check.
  if (Agrupando) {
    if (linhasCommit != 0)
      FocaControle(spiLinhasCommit,
                   QStringLiteral("Não é permitido preencher o campo \"Salvar a cada X linhas\" quando a importação "
                                  "for agrupando.\r\nZerar o valor deste campo ou alterar a forma de importação para "
                                  "NÃO agrupar."));
  } else {
    ConfereLinhasCommit(spiLinhasCommit, linhasCommit);
  }
  // Comes after the validation, which settles the edited record and the flags, and before the
  // controls are locked, so the run works on a fixed copy of the mapping.
  PreparaMapa();
  // Drops a source made before the workbook was opened again; Fonte makes a new one for this run.
  fonte_.reset();
  ImportaPlanilha(linhasCommit);
}

void TfrmImpPlanilha::ImportaPlanilha(int linhasCommit) {
  ReiniciaInterrupcao();
  rxmDados->DisableControls();
  // Held in an optional so that the cleanup below can unlock the controls at a chosen point,
  // before the final log line, and not at the end of the scope.
  std::optional<BloqueioImportacao> bloqueio(std::in_place, *this,
                                              std::initializer_list<QWidget*>{griDados, btnGravar, chkLogGeral,
                                                                              labLinhasCommit, spiLinhasCommit});
  importando_ = true;
  // The cleanup for each way out: success, interruption, failure or exception. A close asked for
  // during the import is queued, so reject runs after this method has returned and finds
  // importando_ already off.
  struct Fim {
    TfrmImpPlanilha* d;
    std::optional<BloqueioImportacao>& bloqueio;
    ~Fim() {
      d->importando_ = false;
      d->frmInforma->hide();
      d->XLS->Close();
      bloqueio.reset();
      // An exception leaving a destructor would end the program, so a failure to write the log is
      // shown here.
      try {
        d->GravaLog(QStringLiteral("### Finalizando Importação da Tabela %1. ###").arg(d->TabelaDestino));
      } catch (const std::exception& e) {
        ui::ShowException(e);
      }
      d->rxmDados->EnableControls();
      // Leaving the program waited for this import to stop.
      if (d->fechaAoTerminar_) QMetaObject::invokeMethod(d, [dialogo = d] { dialogo->reject(); }, Qt::QueuedConnection);
    }
  } fim{this, bloqueio};
  AbreTabelaVazia(*queInserir, TabelaDestino);
  DmLodvar().AdicionarDataSet(queInserir);
  // At least 1, because a progress bar running from 0 to 0 shows a busy indicator in place of
  // progress.
  frmInforma->Gauge->setMaximum(std::max(TotalLinhas, 1));
  frmInforma->Gauge->setValue(0);
  frmInforma->Mostra();
  frmInforma->Gauge->setValue(1);

  indiceMapa_ = -1;
  // Fonte passes this to the source, which so begins on the header row. The row reached is taken
  // back from the source after the run.
  LinhaAtual = 0;
  importacao::FontePlanilha& fonte = Fonte();
  importacao::Ganchos ganchos;
  ganchos.mostra = [](const QString& m) { ui::ShowMessage(m); };
  ganchos.progresso = [this](qint64 lido) {
    // One ahead of the rows read and held at the maximum: with a maximum of 4, a count of 0 shows
    // 1 and a count of 4 still shows 4.
    frmInforma->Gauge->setValue(static_cast<int>(std::min<qint64>(lido + 1, frmInforma->Gauge->maximum())));
  };
  ganchos.processa = [] { ui::ProcessMessages(); };
  ganchos.aoFalhar = [this] { frmInforma->hide(); };
  // Reads the member at each call, since the messages processed between rows can change it during
  // the run.
  ganchos.interromper = [this] { return interromper_; };
  importacao::Importador importador(Parametros(linhasCommit), mapa_, *queInserir, fonte, ganchos);
  const importacao::Resultado r = importador.Executa();
  LinhaAtual = fonte.Linha();
  indiceMapa_ = r.indiceMapa;
  // A run that gives no code leaves UltimoCodigo as it was, which after btnOKClick is 0.
  if (r.ultimoCodigo) UltimoCodigo = r.ultimoCodigo;
  if (r.sucesso) {
    // The workbook is closed before the file is marked as imported, so this program no longer
    // holds it open at that point.
    XLS->Close();
    ImportacaoConcluida = true;
    MarcaArquivoImportado(ArquivoOrigem, frmInforma);
    return;
  }
  // Reached when the run did not succeed, whether stopped or failed; the progress window is put
  // away before a report appears.
  frmInforma->hide();
  // Stopped by the person: the workbook keeps its name and the dialog stays.
  if (r.interrompido) return;
  if (indiceMapa_ >= 0 && indiceMapa_ < static_cast<int>(mapa_.size()))
    Protegido([&] { rxmDados->SetRecNo(indiceMapa_ + 1); });
  // Called after the grid has moved to the record of the failing column: map index 2 is record 3.
  RelataFalha(r.mensagem, r.mensagemMostrada, linhasCommit);
  // For an automatic import this flag tells that the run is over, not that it succeeded. A run
  // stopped by the person has returned above and leaves it alone.
  if (ImportacaoAutomatica) ImportacaoConcluida = true;
}
