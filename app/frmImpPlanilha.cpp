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

#include "app/ExecutaModal.h"
#include "app/MapeamentoComum.h"
#include "app/dmLodvar.h"
#include "app/frmFormula.h"
#include "app/frmInforma.h"
#include "app/xlsread/XLSRead.h"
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

const QString kNaoAgrupa = QStringLiteral("Não Agrupa");
const QString kAgrupa = QStringLiteral("Agrupa");
const QString kSoma = QStringLiteral("Soma");

const QString kMsgDePara = QStringLiteral(
    "Verifique se as configurações do \"De Para\" condizem com os dados existentes na planilha e se dado "
    "retornado é o esperado pelo campo de destino.");

bool Nulo(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A value as the text the user reads (numbers and dates in the regional form).
QString ComoTexto(const QVariant& v) {
  if (Nulo(v)) return QString();
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return os::FloatToStr(v.toDouble());
    case QMetaType::QDateTime: return os::DateTimeToStr(os::FromQDateTime(v.toDateTime()));
    case QMetaType::QDate: return os::DateToStr(os::FromQDate(v.toDate()));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
  }
}

// A value added to a "Soma" column: numbers as they are, texts read with the
// regional settings, nothing as 0.
double ComoNumero(const QVariant& v) {
  if (Nulo(v)) return 0;
  if (v.typeId() == QMetaType::QString) {
    const QString t = v.toString().trimmed();
    return t.isEmpty() ? 0 : os::StrToFloat(t);
  }
  if (v.typeId() == QMetaType::QDateTime) return os::FromQDateTime(v.toDateTime());
  return v.toDouble();
}

// A cell chosen from a drop-down list.
class TEditorLista : public QStyledItemDelegate {
 public:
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
    combo->setCurrentIndex(std::max(0, combo->findText(index.data(Qt::EditRole).toString())));
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
  }

 private:
  std::function<QStringList()> itens_;
};

// The key of a grouped row: the values of its "Agrupa" columns as their
// fields store them, told apart by kind.
QString TextoChave(const QVariant& v) {
  if (Nulo(v)) return QStringLiteral("\x01");
  return QString::number(v.typeId()) + QLatin1Char(':') +
         (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17) : v.toString());
}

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
    const char* legenda;
  };
  const Def defs[] = {{"COLUNA", FieldType::String, 20, "Coluna"},
                      {"TIPO", FieldType::String, 20, "Tipo"},
                      {"TAMANHO", FieldType::Float, 0, "Tamanho"},
                      {"PODE_NULO", FieldType::String, 20, "Pode Nulo?"},
                      {"VALOR_PADRAO", FieldType::String, 20, "Valor Padrão"},
                      {"FIXO", FieldType::String, 30, "Valor Fixo"},
                      {"COLUNA_PLANILHA", FieldType::String, 20, "Coluna Origem"},
                      {"FORMULA", FieldType::String, 254, "Fórmula"},
                      {"DE_PARA", FieldType::String, 254, "De Para"},
                      {"AGRUPAMENTO", FieldType::String, 1, "Agrupamento"}};
  for (const Def& d : defs) {
    const QString nome = QString::fromLatin1(d.nome);
    rxmDados->FieldDefs.push_back({nome, d.tipo, d.tamanho, false});
    rxmDados->AddField(nome, d.tipo, d.tamanho).DisplayLabel = QString::fromUtf8(d.legenda);
  }
  db::Field& agrupamento = rxmDados->FieldByName(QStringLiteral("AGRUPAMENTO"));
  agrupamento.OnGetText = [](const db::Field& f, QString& texto, bool) {
    texto = rxmDadosAGRUPAMENTOGetText(f.AsString());
  };
  agrupamento.OnSetText = [](db::Field& f, const QString& texto) {
    f.SetAsString(rxmDadosAGRUPAMENTOSetText(texto));
  };
  rxmDados->FieldByName(QStringLiteral("COLUNA_PLANILHA")).OnChange = [this](db::Field&) {
    if (!carregando_) rxmDadosCOLUNA_PLANILHAChange();
  };
  rxmDados->OnNewRecord = [this](db::DataSet&) { rxmDadosNewRecord(); };
  rxmDados->AfterPost = [this](db::DataSet&) { rxmDadosAfterPost(); };
  rxmDados->Open();

  memDePara = new db::MemoryTable(this);
  memDePara->setObjectName(QStringLiteral("memDePara"));
  // As long as the translation texts they come from.
  memDePara->FieldDefs = {{QStringLiteral("ORIGEM"), FieldType::String, 254, false},
                          {QStringLiteral("DESTINO"), FieldType::String, 254, false}};
  memDePara->AddField(QStringLiteral("ORIGEM"), FieldType::String, 254).DisplayLabel = QStringLiteral("Origem");
  memDePara->AddField(QStringLiteral("DESTINO"), FieldType::String, 254).DisplayLabel = QStringLiteral("Destino");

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
  btnGravar->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
}

TfrmImpPlanilha::~TfrmImpPlanilha() = default;

void TfrmImpPlanilha::CriaCampoPlanilha(const QString& nome, db::FieldType tipo, int coluna) {
  Planilha->Close();
  Planilha->FieldDefs.push_back({nome, tipo, 0, false});
  colunasPlanilha_.push_back(coluna);
}

void TfrmImpPlanilha::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  setMinimumSize(400, 250);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (!mostrado_) Protegido([&] { FormShow(); });
}

void TfrmImpPlanilha::reject() {
  if (importando_ || !FormCloseQuery()) return;
  FormClose();
  TfTovOkCan::reject();
}

// ---- showing: the sheet's columns, the mapping table, the pre-configuration -----------------------

void TfrmImpPlanilha::FormShow() {
  mostrado_ = true;  // once per dialog, whether run by the first show or by a caller
  setWindowTitle(QStringLiteral("Importar Planilha - %1").arg(TabelaDestino));
  XLS->FileName = ArquivoOrigem;
  XLS->Open();
  CarregaColunas();
  ContaLinhas();
  CarregaMapeamento();
  griDados->resizeColumnsToContents();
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
  ColunasOrigem = QStringList{QString(), QStringLiteral("PK")};
  for (int col = 0; col < kMaxColunas; ++col) {
    QVariant valor;
    if (!XLS->ReadRow(IndiceAba, col, valor, 0)) break;
    ColunasOrigem << ComoTexto(valor).trimmed();
  }
}

void TfrmImpPlanilha::ContaLinhas() {
  LinhaAtual = 1;
  QVariant valor;
  while (LinhaAtual < kMaxLinhas && XLS->ReadRow(IndiceAba, 0, valor, LinhaAtual)) {
    ++LinhaAtual;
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
  struct Fim {
    TfrmImpPlanilha* d;
    ~Fim() {
      d->carregando_ = false;
      d->alterado_ = false;
    }
  } fim{this};
  SomenteLeituraCatalogo(false);
  // As wide as the catalogue's names and defaults and the sheet's headers,
  // so that none of them is cut and lost.
  AjustaLarguras(*rxmDados, colunas, true);
  int largOrigem = 20;
  for (const QString& nome : ColunasOrigem) largOrigem = std::max(largOrigem, static_cast<int>(nome.size()));
  rxmDados->FieldByName(QStringLiteral("COLUNA_PLANILHA")).SetSize(largOrigem);
  ColunasAgrupa.clear();
  PreencheDoCatalogo(*rxmDados, colunas, true);
  rxmDados->First();
  try {
    if (DmLodvar().ExisteSecaoIni(TabelaDestino, ArqPreConfig) &&
        (ImportacaoAutomatica ||
         ui::MessageDlg(
             QStringLiteral("Já existe uma pre-configuração para a tabela %1. Deseja carregar ? ").arg(TabelaDestino),
             ui::MsgDlgType::Information, ui::mbYesNo) == ui::mrYes))
      CarregaPreConfiguracao();
  } catch (...) {
    SomenteLeituraCatalogo(true);
    throw;
  }
  SomenteLeituraCatalogo(true);
}

void TfrmImpPlanilha::MontaTabelaFormula() {
  AbreTabelaVazia(*queAgrupamento, TabelaDestino);
  memTabelaFormula->Close();
  memTabelaFormula->FieldDefs.clear();
  for (int i = 0; i < queAgrupamento->FieldCount(); ++i) {
    const db::Field& f = queAgrupamento->Fields(i);
    memTabelaFormula->FieldDefs.push_back({f.FieldName(), f.DataType(), f.Size(), false});
  }
  queAgrupamento->Close();
  if (!memTabelaFormula->FieldDefs.empty()) memTabelaFormula->Open();
  DataSetsFormula = {{QStringLiteral("Planilha"), Planilha}, {QStringLiteral("queInserir"), memTabelaFormula}};
}

QStringList TfrmImpPlanilha::Layout() const {
  return {QStringLiteral("FIXO"), QStringLiteral("COLUNA_PLANILHA"), QStringLiteral("FORMULA"),
          QStringLiteral("DE_PARA"), QStringLiteral("AGRUPAMENTO")};
}

void TfrmImpPlanilha::CarregaPreConfiguracao() {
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
  return QStringLiteral("N");
}

void TfrmImpPlanilha::rxmDadosNewRecord() {
  rxmDados->FieldByName(QStringLiteral("AGRUPAMENTO")).SetAsString(QStringLiteral("N"));
}

void TfrmImpPlanilha::rxmDadosAfterPost() {
  if (!carregando_) alterado_ = true;
  const QString coluna = rxmDados->FieldByName(QStringLiteral("COLUNA")).AsString();
  const bool agrupa = rxmDados->FieldByName(QStringLiteral("AGRUPAMENTO")).AsString() == QLatin1String("A");
  if (agrupa && !ColunasAgrupa.contains(coluna)) ColunasAgrupa << coluna;
  else if (!agrupa) ColunasAgrupa.removeAll(coluna);
}

void TfrmImpPlanilha::rxmDadosCOLUNA_PLANILHAChange() {
  const QString origem = rxmDados->FieldByName(QStringLiteral("COLUNA_PLANILHA")).AsString();
  if (origem.trimmed().isEmpty()) return;
  VerificaColunaOrigem(origem, rxmDados->FieldByName(QStringLiteral("COLUNA")).AsString());
}

void TfrmImpPlanilha::VerificaColunaOrigem(const QString& origem, const QString& destino) {
  // Read row by row without moving the record being edited.
  const int iColuna = rxmDados->FieldByName(QStringLiteral("COLUNA")).Index();
  const int iOrigem = rxmDados->FieldByName(QStringLiteral("COLUNA_PLANILHA")).Index();
  const int atual = rxmDados->CurrentRow();
  for (int r = 0; r < rxmDados->ModelRowCount(); ++r) {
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
    rxmDados->Post();
    throw;
  }
  rxmDados->Post();
}

// ---- saving and checking the mapping --------------------------------------------------------------

void TfrmImpPlanilha::btnGravarClick() {
  ValidaConfiguracao();
  GravaPreConfiguracao(*rxmDados, Layout(), TabelaDestino);
  alterado_ = false;
}

void TfrmImpPlanilha::ValidaConfiguracao() {
  TemCodUF = false;
  Agrupando = false;
  bool soma = false;
  ConfirmaEdicao(*rxmDados);
  GuardaMapa guarda(*rxmDados);
  for (rxmDados->First(); !rxmDados->Eof(); rxmDados->Next()) {
    auto texto = [&](const char* nome) { return rxmDados->FieldByName(QString::fromLatin1(nome)).AsString(); };
    const QString coluna = texto("COLUNA");
    if (!ImportacaoAutomatica && texto("COLUNA_PLANILHA").trimmed().isEmpty() &&
        texto("PODE_NULO") == QStringLiteral("NÃO") && texto("VALOR_PADRAO").trimmed().isEmpty() &&
        texto("FIXO").trimmed().isEmpty())
      throw Exception(QStringLiteral("Deve-se Informar a coluna de Origem para o campo %1").arg(coluna));
    if (coluna == QLatin1String("CODUF")) TemCodUF = true;
    const QString agrupamento = texto("AGRUPAMENTO");
    if (agrupamento == QLatin1String("A")) Agrupando = true;
    else if (agrupamento == QLatin1String("S")) soma = true;
  }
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
  for (int i = 0; i < ColunasOrigem.size(); ++i)
    if (ColunasOrigem[i].compare(origem, Qt::CaseInsensitive) == 0) return i >= 2 ? i - 2 : -1;
  return -1;
}

bool TfrmImpPlanilha::LeCelula(const QString& origem, QVariant& valor) {
  const int coluna = IndiceColuna(origem);
  if (coluna < 0) return false;
  return XLS->ReadRow(IndiceAba, coluna, valor, LinhaAtual);
}

QVariant TfrmImpPlanilha::getCellContents(const QString& origem) {
  QVariant valor;
  LeCelula(origem, valor);
  return valor;
}

QString TfrmImpPlanilha::ValorTexto(const QString& origem) {
  QVariant valor;
  if (!LeCelula(origem, valor)) return QString();
  return ComoTexto(valor).trimmed();
}

void TfrmImpPlanilha::FalhaLeitura(const QString& mensagem) const {
  ui::ShowMessage(mensagem);
  throw EConvertError(mensagem);
}

double TfrmImpPlanilha::ValorDecimal(const QString& origem) {
  QVariant valor;
  if (!LeCelula(origem, valor)) return 0;
  if (valor.typeId() == QMetaType::Double) return valor.toDouble();
  const QString texto = ComoTexto(valor).trimmed();
  if (texto.isEmpty()) return 0;
  double numero = 0;
  if (!os::TryStrToFloat(texto, numero))
    FalhaLeitura(QStringLiteral("Coluna: %1, Campo: %2. O valor %3 da coluna não é do tipo Decimal.")
                     .arg(IndiceColuna(origem))
                     .arg(origem, texto));
  return numero;
}

TDateTime TfrmImpPlanilha::ValorData(const QString& origem) {
  QVariant valor;
  if (!LeCelula(origem, valor)) return 0;
  if (valor.typeId() == QMetaType::Double) return valor.toDouble();
  const QString texto = ComoTexto(valor).trimmed();
  if (texto.isEmpty()) return 0;
  TDateTime data = 0;
  const bool ok = texto.contains(QLatin1Char('/')) ? os::TryStrToDateTime(texto, data) : os::TryStrToFloat(texto, data);
  if (!ok)
    FalhaLeitura(QStringLiteral("Coluna: %1, Campo: %2. O valor %3 da coluna não é do tipo Data e hora.")
                     .arg(IndiceColuna(origem))
                     .arg(origem, texto));
  return data;
}

std::optional<qint64> TfrmImpPlanilha::ValorInteiro(const QString& origem) {
  if (origem.trimmed().isEmpty()) return std::nullopt;
  QVariant valor;
  if (!LeCelula(origem, valor)) return std::nullopt;
  qint64 numero = 0;
  if (!os::TryStrToInt(ComoTexto(valor).trimmed(), numero)) return std::nullopt;
  return numero;
}

QString TfrmImpPlanilha::UFDaCidade(const QString& coluna) {
  if (coluna != QLatin1String("CODCID") || !TemCodUF) return QString();
  for (const Mapa& m : mapa_)
    if (m.coluna == QLatin1String("CODUF")) return ValorTexto(m.origem);
  return QString();
}

void TfrmImpPlanilha::CarregaLinhaPlanilha() {
  if (Planilha->FieldDefs.empty() || linhaPlanilhaCarregada_ == LinhaAtual) return;
  Planilha->Close();
  Planilha->Open();
  Planilha->Append();
  for (int i = 0; i < Planilha->FieldCount() && i < static_cast<int>(colunasPlanilha_.size()); ++i) {
    QVariant valor;
    if (!XLS->ReadRow(IndiceAba, colunasPlanilha_[i], valor, LinhaAtual)) continue;
    db::Field& campo = Planilha->Fields(i);
    // Numbers of a date column are date serials.
    if (db::IsDateTimeType(campo.DataType()) && valor.typeId() == QMetaType::Double)
      campo.SetAsDateTime(valor.toDouble());
    else campo.SetValue(valor);
  }
  Planilha->Post();
  linhaPlanilhaCarregada_ = LinhaAtual;
}

// ---- the value of a column ---------------------------------------------------------------------------

db::Field& TfrmImpPlanilha::Campo(Mapa& m) {
  if (!m.campo) m.campo = &queInserir->FieldByName(m.coluna);
  return *m.campo;
}

QVariant TfrmImpPlanilha::AtribuiValorColuna(int i, bool grava) {
  indiceMapa_ = i;
  Mapa& m = mapa_[i];
  TdmLodvar& lod = DmLodvar();
  // The column marked "PK" is the key that takes new codes.
  if (lod.ChavePrimaria.trimmed().isEmpty() && m.origem == QLatin1String("PK")) lod.ChavePrimaria = m.coluna;
  const bool padrao = lod.UsaValorPadrao(m.fixo, m.origem, m.formula, m.dePara, m.valorPadrao);
  const bool temFormula = !m.formula.trimmed().isEmpty();
  auto formula = [&] {
    QVariant resultado;
    CarregaLinhaPlanilha();
    lod.AvaliaFormula(m.formula, queInserir, resultado, Planilha->FieldDefs.empty() ? nullptr : Planilha);
    return resultado;
  };
  QVariant valor;

  if (m.tipo == QLatin1String("NUMERICO")) {
    const qint64 endereco =
        lod.ConverteEndereco(TabelaDestino, m.coluna, ValorTexto(m.origem), m.fixo, TemCodUF, UFDaCidade(m.coluna));
    if (endereco == TdmLodvar::SemValor) {
      valor = QVariant();
    } else if (endereco != TdmLodvar::SemConversao) {
      valor = QVariant(static_cast<qlonglong>(endereco));
    } else if (padrao) {
      valor = ValorPadraoSemNotacao(m.valorPadrao);
    } else if (!m.fixo.trimmed().isEmpty()) {
      valor = QVariant(static_cast<qlonglong>(os::StrToInt(m.fixo.trimmed())));
    } else if (temFormula) {
      valor = formula();
    } else if (!m.dePara.trimmed().isEmpty()) {
      try {
        const std::optional<qint64> inteiro = ValorInteiro(m.origem);
        if (LogDetalhado && grava)
          GravaLog(QStringLiteral("Retorno de getCellContents [%1]. Campo: %2")
                       .arg(ComoTexto(getCellContents(m.origem)), m.coluna));
        // No value goes in as an empty text, which the pair "_" translates.
        const QString traduzido =
            lod.ValidaDePara(inteiro ? QVariant(static_cast<qlonglong>(*inteiro)) : QVariant(QString()), m.dePara,
                             TabelaDestino, m.coluna)
                .toString();
        if (LogDetalhado && grava)
          GravaLog(QStringLiteral("Retorno de dmLodvar.ValidaDePara( %1 ). Campo: %2").arg(traduzido, m.coluna));
        valor = QVariant(static_cast<qlonglong>(os::StrToInt(traduzido.trimmed())));
      } catch (const std::exception&) {
        throw Exception(kMsgDePara);
      }
    } else {
      const std::optional<qint64> inteiro = ValorInteiro(m.origem);
      if (inteiro) valor = QVariant(static_cast<qlonglong>(*inteiro));
    }
    // -1 from any source means "no value": the column is cleared, as the
    // text imports do.
    if (ComoTexto(valor).trimmed().isEmpty() || ComoTexto(valor).trimmed() == QLatin1String("-1")) valor = QVariant();
    if (grava) {
      db::Field& f = Campo(m);
      if (Nulo(valor)) f.Clear();
      else f.SetValue(valor);
    }
  } else if (m.tipo == QLatin1String("DECIMAL")) {
    if (padrao) valor = ValorPadraoSemNotacao(m.valorPadrao);
    else if (!m.fixo.trimmed().isEmpty()) valor = os::StrToFloat(m.fixo.trimmed());
    else if (temFormula) valor = formula();
    // Without a translation the number goes straight in (the text round trip
    // through the translation gives the same value).
    else if (m.dePara.trimmed().isEmpty()) valor = ValorDecimal(m.origem);
    else valor = lod.ValidaDePara(ValorDecimal(m.origem), m.dePara, TabelaDestino, m.coluna);
    if (grava) Campo(m).SetValue(valor);
  } else if (m.tipo == QLatin1String("CARACTER")) {
    if (padrao) valor = ValorPadraoSemNotacao(m.valorPadrao);
    else if (!m.fixo.isEmpty()) valor = m.fixo;
    else if (temFormula) valor = formula();
    else {
      valor = lod.ValidaDePara(ValorTexto(m.origem), m.dePara, TabelaDestino, m.coluna);
      if (valor.toString() == TdmLodvar::MarcaRecusa) throw Exception(kMsgDePara);
    }
    // The value is bound as a parameter, so apostrophes are stored as they are.
    QString texto = ComoTexto(valor);
    valor = (m.podeNulo == QLatin1String("SIM") && texto.isEmpty()) ? QVariant() : QVariant(texto);
    if (grava) {
      db::Field& f = Campo(m);
      if (Nulo(valor)) f.Clear();
      else f.SetAsString(texto);
    }
  } else if (m.tipo == QLatin1String("DATA")) {
    if (padrao) {
      valor = ValorPadraoSemNotacao(m.valorPadrao);
      if (grava) Campo(m).SetAsString(valor.toString());
    } else {
      TDateTime data = 0;
      if (!m.fixo.trimmed().isEmpty()) data = os::StrToDateTime(m.fixo.trimmed());
      else if (temFormula) data = os::StrToDateTime(ComoTexto(formula()).trimmed());
      else if (m.dePara.trimmed().isEmpty()) data = ValorData(m.origem);
      else
        data = os::StrToDateTime(
            lod.ValidaDePara(os::DateTimeToStr(ValorData(m.origem)), m.dePara, TabelaDestino, m.coluna)
                .toString()
                .trimmed());
      // The zero date stands for no date.
      const bool vazia = os::DateTimeToStr(data) == os::DateTimeToStr(0);
      valor = vazia ? QVariant() : QVariant(os::ToQDateTime(data));
      if (grava) {
        db::Field& f = Campo(m);
        if (vazia) f.Clear();
        else f.SetAsDateTime(data);
      }
    }
  }
  return valor;
}

// ---- the import -----------------------------------------------------------------------------------------

void TfrmImpPlanilha::AbreTabelaVazia(db::Query& query, const QString& tabela) {
  mapeamento::AbreTabelaVazia(query, tabela, true);
}

void TfrmImpPlanilha::GravaLog(const QString& texto) { DmLodvar().GravaLog(ArqLog, texto); }

void TfrmImpPlanilha::PreparaMapa() {
  mapa_.clear();
  GuardaMapa guarda(*rxmDados);
  for (rxmDados->First(); !rxmDados->Eof(); rxmDados->Next()) {
    auto texto = [&](const char* nome) { return rxmDados->FieldByName(QString::fromLatin1(nome)).AsString(); };
    Mapa m;
    m.coluna = texto("COLUNA");
    m.tipo = texto("TIPO");
    m.podeNulo = texto("PODE_NULO");
    m.valorPadrao = texto("VALOR_PADRAO");
    m.fixo = texto("FIXO");
    m.origem = texto("COLUNA_PLANILHA");
    m.formula = texto("FORMULA");
    m.dePara = texto("DE_PARA");
    m.agrupamento = texto("AGRUPAMENTO");
    mapa_.push_back(m);
  }
}

void TfrmImpPlanilha::NovoCodigo(db::Query& inserir) {
  const QString chave = DmLodvar().ChavePrimaria.trimmed();
  if (chave.isEmpty()) return;
  db::Field& campo = inserir.FieldByName(chave);
  if (!campo.IsNull()) return;
  // Every row asks the table's counter: codes handed out by hand would
  // collide with other users and leave the counter behind.
  const qint64 codigo = DmTSI().PegaCodigo(TabelaDestino, chave, 1, 0);
  if (codigo == -1) throw Exception(QStringLiteral("Não conseguimos um código novo para realizar a inclusão."));
  campo.SetAsInteger(codigo);
  UltimoCodigo = codigo;
}

void TfrmImpPlanilha::ImportaLinha(db::Query& inserir) {
  QString chave;
  if (Agrupando) {
    QStringList partes;
    for (const QString& coluna : ColunasAgrupa) {
      int i = 0;
      while (i < static_cast<int>(mapa_.size()) && mapa_[i].coluna != coluna) ++i;
      if (i == static_cast<int>(mapa_.size()))
        throw Exception(QStringLiteral("Coluna definida como Agrupa não localizada."));
      partes << TextoChave(Campo(mapa_[i]).Coerce(AtribuiValorColuna(i, false)));
    }
    chave = partes.join(QChar(0x1f));
    const auto achado = indiceGrupos_.constFind(chave);
    if (achado != indiceGrupos_.constEnd()) {
      Grupo& grupo = grupos_[*achado];
      for (int i = 0; i < static_cast<int>(mapa_.size()); ++i)
        if (mapa_[i].agrupamento == QLatin1String("S")) grupo.somas[i].Soma(ComoNumero(AtribuiValorColuna(i, false)));
      return;
    }
  }

  inserir.Append();
  for (int i = 0; i < static_cast<int>(mapa_.size()); ++i) {
    const Mapa& m = mapa_[i];
    // A column that may be null and has no source at all is left to the
    // database.
    if (m.podeNulo == QLatin1String("SIM") && m.valorPadrao.isEmpty() && m.fixo.isEmpty() &&
        m.origem.trimmed().isEmpty() && m.formula.trimmed().isEmpty() && m.dePara.trimmed().isEmpty())
      continue;
    AtribuiValorColuna(i, true);
    if (LogDetalhado && m.tipo != QLatin1String("OUTRO"))
      GravaLog(QStringLiteral("Gravado Linha: %1. ## coluna: %2 - conteúdo: [%3]")
                   .arg(LinhaAtual + 1)
                   .arg(m.coluna, Campo(mapa_[i]).AsString()));
  }
  NovoCodigo(inserir);

  if (!Agrupando) {
    inserir.Post();
    return;
  }
  // The first row of a group stays in memory until the end of the sheet.
  Grupo grupo;
  grupo.valores.resize(inserir.FieldCount());
  grupo.atribuidos.resize(inserir.FieldCount());
  for (int k = 0; k < inserir.FieldCount(); ++k) {
    grupo.valores[k] = inserir.Fields(k).Value();
    grupo.atribuidos[k] = inserir.IsAssigned(k);
  }
  grupo.somas.resize(mapa_.size());
  for (int i = 0; i < static_cast<int>(mapa_.size()); ++i)
    if (mapa_[i].agrupamento == QLatin1String("S")) grupo.somas[i].Soma(ComoNumero(Campo(mapa_[i]).Value()));
  indiceGrupos_.insert(chave, static_cast<int>(grupos_.size()));
  grupos_.push_back(std::move(grupo));
  inserir.Cancel();
}

void TfrmImpPlanilha::GravaAgrupamento() {
  for (const Grupo& grupo : grupos_) {
    queAgrupamento->Append();
    for (int k = 0; k < queInserir->FieldCount() && k < static_cast<int>(grupo.valores.size()); ++k) {
      if (!grupo.atribuidos[k] && Nulo(grupo.valores[k])) continue;  // the column's default applies
      queAgrupamento->FieldByName(queInserir->Fields(k).FieldName()).SetValue(grupo.valores[k]);
    }
    for (int i = 0; i < static_cast<int>(mapa_.size()); ++i) {
      if (mapa_[i].agrupamento != QLatin1String("S")) continue;
      indiceMapa_ = i;
      db::Field& f = queAgrupamento->FieldByName(mapa_[i].coluna);
      if (db::IsIntegerType(f.DataType())) f.SetValue(QVariant(grupo.somas[i].Valor()));
      else f.SetAsFloat(grupo.somas[i].Valor());
    }
    queAgrupamento->Post();
    ui::ProcessMessages();
  }
}

void TfrmImpPlanilha::btnOKClick() {
  // Window messages run between rows: a second press waits for the first.
  if (importando_) return;
  UltimoCodigo = 0;
  LogDetalhado = chkLogGeral->isChecked();
  GravaLog(QStringLiteral("### Iniciando Importação da Tabela %1 ###").arg(TabelaDestino));
  XLS->FileName = ArquivoOrigem;
  XLS->Open();
  Agrupando = false;
  ValidaConfiguracao();
  std::optional<ui::Ampulheta> ampulheta(std::in_place);
  const int linhasCommit = spiLinhasCommit->value();
  if (Agrupando) {
    if (linhasCommit != 0)
      FocaControle(spiLinhasCommit,
                   QStringLiteral("Não é permitido preencher o campo \"Salvar a cada X linhas\" quando a importação "
                                  "for agrupando.\r\nZerar o valor deste campo ou alterar a forma de importação para "
                                  "NÃO agrupar."));
  } else if (linhasCommit > 0 && linhasCommit < 200) {
    FocaControle(spiLinhasCommit,
                 QStringLiteral("Valor mínimo é de 200 linhas por commit ou ZERO para gravar apenas ao final."));
  }
  PreparaMapa();
  ImportaPlanilha(linhasCommit);
}

void TfrmImpPlanilha::ImportaPlanilha(int linhasCommit) {
  TDmTSI& dm = DmTSI();
  rxmDados->DisableControls();
  importando_ = true;
  struct Fim {
    TfrmImpPlanilha* d;
    ~Fim() {
      d->importando_ = false;
      d->frmInforma->hide();
      d->XLS->Close();
      try {
        d->GravaLog(QStringLiteral("### Finalizando Importação da Tabela %1. ###").arg(d->TabelaDestino));
      } catch (const std::exception& e) {
        ui::ShowException(e);
      }
      d->rxmDados->EnableControls();
    }
  } fim{this};
  AbreTabelaVazia(*queInserir, TabelaDestino);
  if (Agrupando) AbreTabelaVazia(*queAgrupamento, TabelaDestino);
  DmLodvar().AdicionarDataSet(queInserir);
  frmInforma->Gauge->setMaximum(std::max(TotalLinhas, 1));
  frmInforma->Gauge->setValue(0);
  frmInforma->show();
  frmInforma->Gauge->setValue(1);

  grupos_.clear();
  indiceGrupos_.clear();
  linhaPlanilhaCarregada_ = -1;
  for (Mapa& m : mapa_) m.campo = nullptr;
  indiceMapa_ = -1;
  LinhaAtual = 1;
  dm.dba.StartTransaction();
  DmLodvar().ChavePrimaria.clear();
  try {
    QVariant primeira;
    while (LinhaAtual < kMaxLinhas && XLS->ReadRow(IndiceAba, 0, primeira, LinhaAtual)) {
      ImportaLinha(*queInserir);
      if (linhasCommit > 0 && LinhaAtual % linhasCommit == 0) {
        dm.Commit();
        GravaLog(QStringLiteral("Gravado no banco de dados até a linha [%1]").arg(LinhaAtual));
        dm.dba.StartTransaction();
      }
      // The insert query keeps the rows it posted; start it afresh now and
      // then so that a large sheet does not pile them up in memory.
      if (LinhaAtual % 1000 == 0) {
        queInserir->Close();
        queInserir->Open();
        for (Mapa& m : mapa_) m.campo = nullptr;
      }
      ++LinhaAtual;
      ui::ProcessMessages();
      frmInforma->Gauge->setValue(std::min(frmInforma->Gauge->value() + 1, frmInforma->Gauge->maximum()));
    }
    if (Agrupando) GravaAgrupamento();
    dm.Commit();
    XLS->Close();

    ImportacaoConcluida = true;
    MarcaArquivoImportado(ArquivoOrigem, frmInforma);
  } catch (const std::exception& e) {
    dm.Rollback();
    frmInforma->hide();
    QString origem;
    if (indiceMapa_ >= 0 && indiceMapa_ < static_cast<int>(mapa_.size())) {
      origem = mapa_[indiceMapa_].origem;
      Protegido([&] { rxmDados->SetRecNo(indiceMapa_ + 1); });
    }
    GravaLog(QStringLiteral("Erro importando linha: %1. ## %2 - %3").arg(LinhaAtual + 1).arg(Mensagem(e), origem));
    OfereceLog(linhasCommit);
    if (ImportacaoAutomatica) ImportacaoConcluida = true;
  }
}
