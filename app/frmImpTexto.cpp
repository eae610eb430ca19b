#include "app/frmImpTexto.h"

#include <QBrush>
#include <QCheckBox>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/dmLodvar.h"
#include "app/frmInforma.h"
#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/ui/Application.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {

template <typename F>
void Protegido(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    ui::ShowException(e);
  }
}

QString Mensagem(const std::exception& e) {
  if (const auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return QString::fromUtf8(e.what());
}

// The lines of a text file, one at a time: Windows-1252, ending in CR LF or
// LF; a last line without a line end counts.
class LeitorLinhas {
 public:
  explicit LeitorLinhas(const QString& arquivo) : arquivo_(arquivo) {
    if (!arquivo_.open(QIODevice::ReadOnly))
      throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(arquivo, arquivo_.errorString()));
  }
  bool Proxima(QString& linha, qint64& caracteres) {
    if (arquivo_.atEnd()) return false;
    QByteArray bytes = arquivo_.readLine();
    if (bytes.isEmpty() && arquivo_.error() != QFileDevice::NoError)
      throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(arquivo_.fileName(), arquivo_.errorString()));
    if (bytes.endsWith('\n')) bytes.chop(1);
    if (bytes.endsWith('\r')) bytes.chop(1);
    linha = os::FromCp1252(bytes);
    caracteres = bytes.size();
    return true;
  }
  void Fecha() { arquivo_.close(); }

 private:
  QFile arquivo_;
};

// The DE_PARA cell: a read-only text with a button that opens the
// value-translation dialog.
class TEditorDePara : public QStyledItemDelegate {
 public:
  TEditorDePara(TfrmImpTexto* dialogo, const QString& dica) : QStyledItemDelegate(dialogo), dialogo_(dialogo), dica_(dica) {
    setObjectName(QStringLiteral("cboDlgDePara"));
  }
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    auto* editor = new QWidget(parent);
    editor->setObjectName(QStringLiteral("cboDlgDePara"));
    editor->setToolTip(dica_);
    editor->setAutoFillBackground(true);
    auto* linha = new QHBoxLayout(editor);
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(0);
    auto* texto = new QLineEdit(editor);
    texto->setReadOnly(true);
    texto->setText(index.data(Qt::EditRole).toString());
    auto* botao = new QToolButton(editor);
    botao->setText(QStringLiteral("..."));
    linha->addWidget(texto, 1);
    linha->addWidget(botao);
    const int row = index.row();
    TfrmImpTexto* dialogo = dialogo_;
    QObject::connect(botao, &QToolButton::clicked, dialogo, [dialogo, row] {
      Protegido([&] {
        dialogo->rxmDados->SetRecNo(row + 1);
        dialogo->cboDlgDeParaCustomDlg();
      });
    });
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* t = editor->findChild<QLineEdit*>()) t->setText(index.data(Qt::EditRole).toString());
  }
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

 private:
  TfrmImpTexto* dialogo_;
  QString dica_;
};

// Restores the current mapping row and the grid's updates on every exit.
class GuardaMapa {
 public:
  explicit GuardaMapa(db::MemoryTable& t) : t_(t), recNo_(t.RecNo()) { t_.DisableControls(); }
  ~GuardaMapa() {
    try {
      if (recNo_ > 0 && recNo_ <= t_.RecordCount()) t_.SetRecNo(recNo_);
    } catch (...) {
    }
    t_.EnableControls();
  }

 private:
  db::MemoryTable& t_;
  int recNo_;
};

const char* const kCamposCatalogo[] = {"COLUNA", "TIPO", "TAMANHO", "PODE_NULO", "VALOR_PADRAO"};

QString TipoDaColuna(const db::ColumnInfo& c) {
  switch (c.typeClass) {
    case db::TypeClass::Integer: return QStringLiteral("NUMERICO");
    // Exact numbers with decimal places (or without a declared precision)
    // are decimals; NUMERIC(n) and NUMERIC(n,0) hold integers.
    case db::TypeClass::Decimal:
      return (c.scale > 0 || c.precision == 0) ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERICO");
    case db::TypeClass::Float: return QStringLiteral("DECIMAL");
    case db::TypeClass::Text:
    case db::TypeClass::Memo: return QStringLiteral("CARACTER");
    case db::TypeClass::Date:
    case db::TypeClass::DateTime: return QStringLiteral("DATA");
    default: return QStringLiteral("OUTRO");
  }
}

int TamanhoDaColuna(const db::ColumnInfo& c) {
  switch (c.typeClass) {
    case db::TypeClass::Integer:
    case db::TypeClass::Decimal:
    case db::TypeClass::Float:
    case db::TypeClass::Date:
    case db::TypeClass::DateTime: return c.precision;
    default: return c.size;
  }
}

}  // namespace

TfrmImpTexto::TfrmImpTexto(const Variante& variante, QWidget* parent) : TfTovOkCan(parent), variante_(variante) {
  setObjectName(variante.nomeObjeto);
  setWindowTitle(variante.legenda);
  resize(760, 430);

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
  std::vector<Def> defs{{"COLUNA", FieldType::String, 20, "Coluna"},
                        {"TIPO", FieldType::String, 20, "Tipo"},
                        {"TAMANHO", variante.comprimento ? FieldType::Integer : FieldType::Float, 0, "Tamanho"},
                        {"PODE_NULO", FieldType::String, 20, "Pode Nulo?"},
                        {"VALOR_PADRAO", FieldType::String, 20, "Valor Padrão"},
                        {"FIXO", FieldType::String, 30, "Valor Fixo"}};
  if (variante.comprimento) {
    defs.push_back({"POSICAO_INICIAL", FieldType::Integer, 0, "Posição Inicial"});
    defs.push_back({"COMPRIMENTO", FieldType::Integer, 0, "Comprimento"});
  } else {
    defs.push_back({"POSICAO", FieldType::Integer, 0, "Posição"});
  }
  defs.push_back({"FORMULA", FieldType::String, 254, "Fórmula"});
  defs.push_back({"DE_PARA", variante.comprimento ? FieldType::Memo : FieldType::String,
                  variante.comprimento ? 0 : 254, "De Para"});
  for (const Def& d : defs) {
    const QString nome = QString::fromLatin1(d.nome);
    rxmDados->FieldDefs.push_back({nome, d.tipo, d.tamanho, false});
    rxmDados->AddField(nome, d.tipo, d.tamanho).DisplayLabel = QString::fromUtf8(d.legenda);
  }
  rxmDados->AfterPost = [this](db::DataSet&) {
    if (!carregando_) alterado_ = true;
  };
  rxmDados->Open();

  memDePara = new db::MemoryTable(this);
  memDePara->setObjectName(QStringLiteral("memDePara"));
  memDePara->FieldDefs = {{QStringLiteral("ORIGEM"), FieldType::String, 20, false},
                          {QStringLiteral("DESTINO"), FieldType::String, 20, false}};
  memDePara->AddField(QStringLiteral("ORIGEM"), FieldType::String, 20).DisplayLabel = QStringLiteral("Origem");
  memDePara->AddField(QStringLiteral("DESTINO"), FieldType::String, 20).DisplayLabel = QStringLiteral("Destino");

  queInserir = new db::Query(this, &DmTSI().dba);
  queInserir->setObjectName(QStringLiteral("queInserir"));
  queInserir->RequestLive = true;

  // The grid.
  griDados = new QTableView(pnlCentro);
  griDados->setObjectName(QStringLiteral("griDados"));
  dsoDados = new db::GridModel(rxmDados, this);
  dsoDados->setObjectName(QStringLiteral("dsoDados"));
  dsoDados->CellStyle = [this](const db::Field& campo, int linha, int papel) {
    return griDadosCalcCellColors(campo, linha, papel);
  };
  griDados->setModel(dsoDados);
  griDados->verticalHeader()->setDefaultSectionSize(20);
  griDados->horizontalHeader()->setSectionsClickable(true);
  griDados->setEditTriggers(QAbstractItemView::AllEditTriggers);
  cboDlgDePara = new TEditorDePara(this, variante.dicaDePara);
  for (int c = 0; c < dsoDados->columnCount(); ++c)
    if (dsoDados->FieldAt(c) && dsoDados->FieldAt(c)->FieldName() == QLatin1String("DE_PARA"))
      griDados->setItemDelegateForColumn(c, cboDlgDePara);
  connect(griDados->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
    Protegido([&] {
      if (db::Field* f = dsoDados->FieldAt(c)) griDadosTitleButtonClick(f->FieldName());
    });
  });
  // Keep the current record of the mapping table with the grid's row.
  connect(griDados->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& atual, const QModelIndex&) {
            Protegido([&] {
              if (atual.isValid() && atual.row() + 1 != rxmDados->RecNo() && atual.row() < rxmDados->RecordCount())
                rxmDados->SetRecNo(atual.row() + 1);
            });
          });

  chkLog = new QCheckBox(QStringLiteral("Fazer Log Detalhado ?"), pnlCentro);
  chkLog->setObjectName(variante.nomeChkLog);
  labLinhasCommit = new QLabel(QStringLiteral("Salvar a cada X linhas: "), pnlCentro);
  labLinhasCommit->setObjectName(QStringLiteral("labLinhasCommit"));
  spiLinhasCommit = new QSpinBox(pnlCentro);
  spiLinhasCommit->setObjectName(QStringLiteral("spiLinhasCommit"));
  spiLinhasCommit->setRange(0, 999999999);
  spiLinhasCommit->setValue(0);
  spiLinhasCommit->setToolTip(
      QStringLiteral("Só informar valor neste campo se estiver importando arquivo muito grande."));
  labLinhasCommit->setBuddy(spiLinhasCommit);

  auto* opcoes = new QHBoxLayout;
  opcoes->addWidget(chkLog);
  opcoes->addStretch(1);
  opcoes->addWidget(labLinhasCommit);
  opcoes->addWidget(spiLinhasCommit);
  auto* coluna = new QVBoxLayout(pnlCentro);
  coluna->setContentsMargins(6, 6, 6, 6);
  coluna->addWidget(griDados, 1);
  coluna->addLayout(opcoes);

  btnOK->setText(QStringLiteral("&Importar"));
  btnOK->setFixedWidth(90);
  btnGravar = new QPushButton(QStringLiteral("&Gravar Configurações"), pnlBotoes);
  btnGravar->setObjectName(QStringLiteral("btnGravar"));
  btnGravar->setFixedHeight(29);
  if (auto* barra = qobject_cast<QBoxLayout*>(pnlBotoes->layout())) barra->insertWidget(2, btnGravar);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([&] { btnOKClick(); }); });
  connect(btnGravar, &QPushButton::clicked, this, [this] { Protegido([&] { btnGravarClick(); }); });

  frmInforma = new TfrmInforma(this);
  // Resizable, unlike the base dialogs.
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setSizeGripEnabled(true);
}

void TfrmImpTexto::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  setMinimumSize(400, 250);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (!mostrado_) Protegido([&] { FormShow(); });
}

void TfrmImpTexto::reject() {
  if (!FormCloseQuery()) return;
  TfTovOkCan::reject();
}

// ---- showing: the key, the mapping table, the pre-configuration -------------------------------

void TfrmImpTexto::FormShow() {
  mostrado_ = true;  // once per dialog, whether run by the first show or by a caller
  setWindowTitle(variante_.titulo.arg(TabelaDestino));
  DmLodvar().BuscaChavePrimaria(TabelaDestino);
  ui::ProcessMessages();
  if (DmLodvar().ChavePrimaria.trimmed().isEmpty())
    throw Exception(QStringLiteral("Não foi possível encontrar o campo PK da tabela."));
  CarregaMapeamento();
  griDados->resizeColumnsToContents();
  for (int c = 0; c < dsoDados->columnCount(); ++c) {
    const db::Field* f = dsoDados->FieldAt(c);
    if (f && (f->FieldName() == QLatin1String("FORMULA") || f->FieldName() == QLatin1String("DE_PARA") ||
              f->FieldName() == QLatin1String("FIXO")))
      griDados->setColumnWidth(c, std::max(griDados->columnWidth(c), 140));
  }
  frmInforma->setInformacao(TabelaDestino);
}

void TfrmImpTexto::SomenteLeituraCatalogo(bool somenteLeitura) {
  for (const char* nome : kCamposCatalogo) rxmDados->FieldByName(QString::fromLatin1(nome)).ReadOnly = somenteLeitura;
}

void TfrmImpTexto::CarregaMapeamento() {
  const std::vector<db::ColumnInfo> colunas = DmTSI().dba.Catalog().Columns(TabelaDestino.trimmed());
  carregando_ = true;
  struct Fim {
    TfrmImpTexto* d;
    ~Fim() {
      d->carregando_ = false;
      d->alterado_ = false;
    }
  } fim{this};
  SomenteLeituraCatalogo(false);
  // As wide as the catalogue's names and defaults.
  int largNome = 20, largPadrao = 20;
  for (const auto& c : colunas) {
    largNome = std::max(largNome, static_cast<int>(c.name.size()));
    largPadrao = std::max(largPadrao, static_cast<int>(c.defaultText.size()));
  }
  rxmDados->FieldByName(QStringLiteral("COLUNA")).SetSize(largNome);
  rxmDados->FieldByName(QStringLiteral("VALOR_PADRAO")).SetSize(largPadrao);
  {
    GuardaMapa guarda(*rxmDados);
    rxmDados->EmptyTable();
    for (const auto& c : colunas) {
      rxmDados->Append();
      rxmDados->FieldByName(QStringLiteral("COLUNA")).SetAsString(c.name);
      rxmDados->FieldByName(QStringLiteral("TIPO")).SetAsString(TipoDaColuna(c));
      rxmDados->FieldByName(QStringLiteral("TAMANHO")).SetAsInteger(TamanhoDaColuna(c));
      rxmDados->FieldByName(QStringLiteral("PODE_NULO")).SetAsString(c.nullable ? QStringLiteral("SIM") : QStringLiteral("NÃO"));
      rxmDados->FieldByName(QStringLiteral("VALOR_PADRAO")).SetAsString(c.defaultText.trimmed());
      if (variante_.comprimento) {
        rxmDados->FieldByName(QStringLiteral("POSICAO_INICIAL")).SetAsInteger(0);
        rxmDados->FieldByName(QStringLiteral("COMPRIMENTO")).SetAsInteger(0);
      } else {
        rxmDados->FieldByName(QStringLiteral("POSICAO")).SetAsInteger(0);
      }
      rxmDados->Post();
    }
  }
  rxmDados->First();
  if (DmLodvar().ExisteSecaoIni(Secao(), ArqPreConfig) &&
      ui::MessageDlg(QStringLiteral("Já existe uma pre-configuração para a tabela %1. Deseja carregar ? ").arg(TabelaDestino),
                     ui::MsgDlgType::Information, ui::mbYesNo) == ui::mrYes) {
    try {
      CarregaPreConfiguracao();
    } catch (...) {
      SomenteLeituraCatalogo(true);
      throw;
    }
  }
  SomenteLeituraCatalogo(true);
}

QStringList TfrmImpTexto::Layout() const {
  if (variante_.comprimento)
    return {QStringLiteral("FIXO"), QStringLiteral("POSICAO_INICIAL"), QStringLiteral("COMPRIMENTO"),
            QStringLiteral("FORMULA"), QStringLiteral("DE_PARA")};
  return {QStringLiteral("FIXO"), QStringLiteral("POSICAO"), QStringLiteral("FORMULA"), QStringLiteral("DE_PARA")};
}

void TfrmImpTexto::CarregaPreConfiguracao() {
  const bool antes = carregando_;
  carregando_ = true;
  struct Fim {
    TfrmImpTexto* d;
    bool antes;
    ~Fim() { d->carregando_ = antes; }
  } fim{this, antes};
  GuardaMapa guarda(*rxmDados);
  ui::Ampulheta ampulheta;
  const QStringList layout = Layout();
  for (rxmDados->First(); !rxmDados->Eof(); rxmDados->Next()) {
    const QString coluna = rxmDados->FieldByName(QStringLiteral("COLUNA")).AsString();
    const QStringList pecas = SeparaTexto(DmLodvar().LeValorIni(ArqPreConfig, Secao(), coluna), QLatin1Char('|'));
    rxmDados->Edit();
    try {
      for (int i = 0; i < layout.size(); ++i) rxmDados->FieldByName(layout[i]).SetAsString(PecaDaLista(pecas, i));
    } catch (...) {
      rxmDados->Post();  // the pieces read so far stay
      throw;
    }
    rxmDados->Post();
  }
}

// ---- saving and checking the mapping --------------------------------------------------------------

void TfrmImpTexto::btnGravarClick() {
  ValidaMapeamento();
  {
    GuardaMapa guarda(*rxmDados);
    ui::Ampulheta ampulheta;
    const QStringList layout = Layout();
    for (rxmDados->First(); !rxmDados->Eof(); rxmDados->Next()) {
      QString valor;
      for (const QString& campo : layout) valor += rxmDados->FieldByName(campo).AsString().trimmed() + QLatin1Char('|');
      DmLodvar().GravaValorIni(ArqPreConfig, Secao(), rxmDados->FieldByName(QStringLiteral("COLUNA")).AsString(), valor);
    }
  }
  alterado_ = false;
}

void TfrmImpTexto::ValidaMapeamento() {
  TemCodUF = false;
  if (rxmDados->State() == db::DataSetState::Edit || rxmDados->State() == db::DataSetState::Insert)
    rxmDados->CheckBrowseMode();
  GuardaMapa guarda(*rxmDados);
  const QString chave = DmLodvar().ChavePrimaria;
  const QString campoPosicao = variante_.comprimento ? QStringLiteral("POSICAO_INICIAL") : QStringLiteral("POSICAO");
  for (rxmDados->First(); !rxmDados->Eof(); rxmDados->Next()) {
    const QString coluna = rxmDados->FieldByName(QStringLiteral("COLUNA")).AsString();
    if (coluna != chave && rxmDados->FieldByName(campoPosicao).AsInteger() == 0 &&
        rxmDados->FieldByName(QStringLiteral("PODE_NULO")).AsString() == QStringLiteral("NÃO") &&
        rxmDados->FieldByName(QStringLiteral("VALOR_PADRAO")).AsString().trimmed().isEmpty() &&
        rxmDados->FieldByName(QStringLiteral("FIXO")).AsString().trimmed().isEmpty())
      throw Exception(QStringLiteral("Deve-se Informar a Posição Inicial para o campo %1").arg(coluna));
    if (coluna == QLatin1String("CODUF")) TemCodUF = true;
  }
}

bool TfrmImpTexto::FormCloseQuery() {
  if (rxmDados->State() == db::DataSetState::Edit || rxmDados->State() == db::DataSetState::Insert)
    rxmDados->CheckBrowseMode();
  if (!alterado_) return true;
  if (ui::MessageDlg(
          QStringLiteral("Deseja gravar estas configuração de importação para a tabela %1 ? ").arg(TabelaDestino),
          ui::MsgDlgType::Information, ui::mbYesNo) != ui::mrYes)
    return true;
  try {
    btnGravarClick();
  } catch (const std::exception& e) {
    ui::ShowException(e);
    return false;
  }
  return true;
}

// ---- the grid ---------------------------------------------------------------------------------------

QVariant TfrmImpTexto::griDadosCalcCellColors(const db::Field& campo, int linha, int papel) const {
  if (papel == Qt::BackgroundRole && campo.ReadOnly) return QBrush(palette().color(QPalette::Button));
  if (ordenando_ || (papel != Qt::ForegroundRole && papel != Qt::FontRole)) return QVariant();
  const db::Field* coluna = rxmDados->FindField(QStringLiteral("COLUNA"));
  if (!coluna || !DmLodvarExiste()) return QVariant();
  const QString chave = DmLodvar().ChavePrimaria;
  if (chave.isEmpty() || rxmDados->ValueAt(linha, coluna->Index()).toString() != chave) return QVariant();
  if (papel == Qt::ForegroundRole) return QBrush(Qt::red);
  QFont fonte = font();
  fonte.setBold(true);
  return fonte;
}

void TfrmImpTexto::griDadosTitleButtonClick(const QString& campo) {
  if (rxmDados->State() == db::DataSetState::Edit || rxmDados->State() == db::DataSetState::Insert)
    rxmDados->CheckBrowseMode();
  db::Field& f = rxmDados->FieldByName(campo);
  if (f.IsCalculated() || f.DataType() == db::FieldType::Memo || f.DataType() == db::FieldType::Blob)
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  ordenando_ = true;
  struct Fim {
    bool& b;
    ~Fim() { b = false; }
  } fim{ordenando_};
  rxmDados->SortOnFields(campo, false);
}

void TfrmImpTexto::cboDlgDeParaCustomDlg() {
  if (rxmDados->IsEmpty()) return;
  rxmDados->Edit();
  try {
    const QString texto = DmLodvar().EditaDePara(*memDePara, rxmDados->FieldByName(QStringLiteral("DE_PARA")).AsString(),
                                                 Secao(), rxmDados->FieldByName(QStringLiteral("COLUNA")).AsString());
    rxmDados->FieldByName(QStringLiteral("DE_PARA")).SetAsString(texto);
    rxmDados->Post();
  } catch (...) {
    rxmDados->Cancel();
    throw;
  }
  btnGravarClick();
}

// ---- the import -----------------------------------------------------------------------------------------

void TfrmImpTexto::PreparaInsercao(const QString& tabela) {
  queInserir->Close();
  // Only a table of the catalogue, spelled as a plain identifier, goes into
  // the statement.
  const QString t = DmTSI().dba.Catalog().CheckedTable(tabela);
  static const QRegularExpression identificador(QStringLiteral("^[A-Z_][A-Z0-9_$]*$"));
  if (!identificador.match(t).hasMatch())
    throw Exception(QStringLiteral("Tabela %1 não existe no banco de dados.").arg(tabela));
  queInserir->SQL = QStringList{QStringLiteral("SELECT * FROM %1 WHERE 1 <> 1").arg(t)};
  queInserir->Prepare();
  queInserir->Open();
}

void TfrmImpTexto::GravaLog(const QString& texto) { DmLodvar().GravaLog(ArqLog, texto); }

void TfrmImpTexto::LogDetalhe(const QString& texto) {
  if (LogDetalhado) GravaLog(texto);
}

void TfrmImpTexto::PreparaMapa() {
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
    m.formula = texto("FORMULA");
    m.dePara = texto("DE_PARA");
    if (variante_.comprimento) {
      m.posicao = static_cast<int>(rxmDados->FieldByName(QStringLiteral("POSICAO_INICIAL")).AsInteger());
      m.comprimento = static_cast<int>(rxmDados->FieldByName(QStringLiteral("COMPRIMENTO")).AsInteger());
    } else {
      m.posicao = static_cast<int>(rxmDados->FieldByName(QStringLiteral("POSICAO")).AsInteger());
    }
    mapa_.push_back(m);
  }
}

db::Field& TfrmImpTexto::Campo(Mapa& m) {
  if (!m.campo) m.campo = &queInserir->FieldByName(m.coluna);
  return *m.campo;
}

bool TfrmImpTexto::SemOrigem(const Mapa& m) const {
  return m.podeNulo == QLatin1String("SIM") && m.valorPadrao.isEmpty() && m.fixo.isEmpty() && m.formula.isEmpty() &&
         m.dePara.isEmpty() && m.posicao == 0 && (!variante_.comprimento || m.comprimento == 0);
}

void TfrmImpTexto::FalhaLeitura(const QString& mensagem) const {
  ui::ShowMessage(mensagem);
  throw EConvertError(mensagem);
}

QVariant TfrmImpTexto::InteiroDePara(const Mapa& m, const QString& bruto) {
  try {
    LogDetalhe(QStringLiteral("Retorno de getCellContents [%1]. Campo: %2").arg(bruto, m.coluna));
    const QString traduzido = DmLodvar().ValidaDePara(bruto, m.dePara, Secao(), m.coluna).toString();
    LogDetalhe(QStringLiteral("Retorno de dmLodvar.ValidaDePara( %1 ). Campo: %2").arg(traduzido, m.coluna));
    return QVariant(static_cast<qlonglong>(os::StrToInt(traduzido.trimmed())));
  } catch (const std::exception&) {
    throw Exception(QStringLiteral(
        "Verifique se as configurações do \"De Para\" condizem com os dados existentes na planilha e se dado "
        "retornado é o esperado pelo campo de destino."));
  }
}

bool TfrmImpTexto::EhMenosUm(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return false;
  if (v.typeId() == QMetaType::QString) return v.toString().trimmed() == QLatin1String("-1");
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok && d == -1.0;
}

QString TfrmImpTexto::ComoTexto(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QString();
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return os::FloatToStr(v.toDouble());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
  }
}

void TfrmImpTexto::btnOKClick() {
  LogDetalhado = chkLog->isChecked();
  GravaLog(variante_.inicio.arg(TabelaDestino));
  ValidaMapeamento();
  PreparaInsercao(TabelaDestino);
  PreparaMapa();
  PreparaProgresso();
  const int linhasCommit = spiLinhasCommit->value();
  if (linhasCommit > 0 && linhasCommit < 200)
    FocaControle(spiLinhasCommit,
                 QStringLiteral("Valor mínimo é de 200 linhas por commit ou ZERO para gravar apenas ao final."));
  ImportaArquivo(linhasCommit);
}

void TfrmImpTexto::ImportaArquivo(int linhasCommit) {
  TDmTSI& dm = DmTSI();
  rxmDados->DisableControls();
  std::optional<ui::Ampulheta> ampulheta(std::in_place);
  frmInforma->show();
  struct Fim {
    TfrmImpTexto* d;
    std::optional<ui::Ampulheta>& ampulheta;
    ~Fim() {
      d->frmInforma->hide();
      ampulheta.reset();
      d->rxmDados->EnableControls();
      try {
        d->GravaLog(d->variante_.fim.arg(d->TabelaDestino));
      } catch (const std::exception& e) {
        ui::ShowException(e);
      }
    }
  } fim{this, ampulheta};

  LeitorLinhas leitor(ArquivoOrigem);
  dm.dba.StartTransaction();
  ContadorLinhas = 0;
  indiceMapa_ = -1;
  try {
    qint64 caracteres = 0;
    while (leitor.Proxima(LinhaAtual, caracteres)) {
      NovaLinha();
      ImportaLinha();
      ++ContadorLinhas;
      if (linhasCommit > 0 && ContadorLinhas % linhasCommit == 0) {
        dm.Commit();
        GravaLog(QStringLiteral("Gravado no banco de dados até a linha [%1]").arg(ContadorLinhas));
        dm.dba.StartTransaction();
      }
      // The insert query keeps the rows it posted; start it afresh now and
      // then so that a large file does not pile them up in memory.
      if (ContadorLinhas % 1000 == 0) {
        queInserir->Close();
        queInserir->Open();
        for (Mapa& m : mapa_) m.campo = nullptr;  // found again in the reopened query
      }
      AvancaProgresso(caracteres + 2);
      ui::ProcessMessages();
    }
    dm.Commit();
    leitor.Fecha();

    const QFileInfo origem(ArquivoOrigem);
    const QString nome = origem.fileName();
    const QString novo = origem.dir().filePath(QStringLiteral("$") + nome);
    if (QFile::exists(novo) || !QFile::rename(ArquivoOrigem, novo)) {
      // The rows are in the database; the file could not be marked.
      GravaLog(QStringLiteral("Arquivo importado, mas não foi possível renomeá-lo de %1 para $%1.").arg(nome));
      frmInforma->hide();
      ui::MessageDlg(QStringLiteral("As linhas do arquivo %1 foram gravadas no banco de dados, mas não foi possível "
                                    "renomeá-lo para $%1: o arquivo manteve o nome. Não o importe de novo.")
                         .arg(nome),
                     ui::MsgDlgType::Warning, ui::mbOK);
      return;
    }
    GravaLog(QStringLiteral("Arquivo importado e renomeado de %1 para $%2").arg(nome, nome));
    frmInforma->hide();
    ui::MessageDlg(QStringLiteral("Importação concluída com sucesso."), ui::MsgDlgType::Information, ui::mbOK);
  } catch (const std::exception& e) {
    dm.Rollback();
    QString coluna;
    if (indiceMapa_ >= 0 && indiceMapa_ < static_cast<int>(mapa_.size())) {
      coluna = mapa_[indiceMapa_].coluna;
      Protegido([&] { rxmDados->SetRecNo(indiceMapa_ + 1); });
    }
    if (EscondeAntesDeLogar()) frmInforma->hide();
    GravaLog(QStringLiteral("Erro importando linha: %1. %2 %3 - %4")
                 .arg(ContadorLinhas + 1)
                 .arg(variante_.marcaErro, Mensagem(e), coluna));
    frmInforma->hide();
    if (linhasCommit > 0) {
      ui::Ui().OpenDocument(ArqLog);
    } else if (ui::MessageDlg(QStringLiteral("A Importação não foi finalizada. Deseja abrir o arquivo de log ?"),
                              ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes) {
      ui::Ui().OpenDocument(ArqLog);
    }
    leitor.Fecha();
  }
}
