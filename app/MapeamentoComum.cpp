/*
 * Common ground of the import dialogs, built around a mapping table with one row per column of the
 * destination table. PreencheDoCatalogo fills the rows from the database catalogue,
 * LePreConfiguracao lays the saved settings over them, the grid lets the user edit them and
 * GravaPreConfiguracao saves them. Reading and saving must use the same layout, as the pieces of a
 * saved row are told apart by position alone. The rest serves the import itself: choosing the
 * destination, locking controls, interrupting, reporting a failure and marking the file as done.
 */
#include "app/MapeamentoComum.h"

#include <QBoxLayout>
#include <QBrush>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

#include "app/dmLodvar.h"
#include "base/DmTSI.h"
#include "base/TovOkCan.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/db/TitulosColunas.h"
#include "platform/os/Regional.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

namespace mapeamento {

namespace {
// The fields PreencheDoCatalogo takes from the database; SomenteLeituraCatalogo locks exactly
// these and leaves the user's own fields alone.
const char* const kCamposCatalogo[] = {"COLUNA", "DESCRICAO", "TIPO", "TAMANHO", "PODE_NULO", "VALOR_PADRAO"};

// A position of the mapping is an integer as its field holds it: anything
// else, or a longer number that would wrap into some other position, is
// refused naming the column and the text read.
void ConferePosicao(const QString& texto, const QString& coluna) {
  const QString t = texto.trimmed();
  // A blank piece is accepted: that position was simply not set.
  if (t.isEmpty()) return;
  // Read in 64 bits and then compared with the limits of int: 4294967297 is refused here, where a
  // plain conversion to 32 bits would make it 1.
  qint64 valor = 0;
  if (!os::TryStrToInt(t, valor) || valor < INT_MIN || valor > INT_MAX)
    throw Exception(QStringLiteral("A pré-configuração da coluna %1 tem um número inválido: \"%2\".").arg(coluna, texto));
}
}  // namespace

void CriaCampoMapa(db::MemoryTable& mapa, const QString& nome, db::FieldType tipo, int tamanho) {
  static const QHash<QString, QString> legendas{
      {QStringLiteral("COLUNA"), QStringLiteral("Coluna")},
      {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")},
      {QStringLiteral("TIPO"), QStringLiteral("Tipo")},
      {QStringLiteral("TAMANHO"), QStringLiteral("Tamanho")},
      {QStringLiteral("PODE_NULO"), QStringLiteral("Pode Nulo?")},
      {QStringLiteral("VALOR_PADRAO"), QStringLiteral("Valor Padrão")},
      {QStringLiteral("FIXO"), QStringLiteral("Valor Fixo")},
      {QStringLiteral("POSICAO"), QStringLiteral("Posição")},
      {QStringLiteral("POSICAO_INICIAL"), QStringLiteral("Posição Inicial")},
      {QStringLiteral("COMPRIMENTO"), QStringLiteral("Comprimento")},
      {QStringLiteral("COLUNA_PLANILHA"), QStringLiteral("Coluna Origem")},
      {QStringLiteral("FORMULA"), QStringLiteral("Fórmula")},
      {QStringLiteral("DE_PARA"), QStringLiteral("De Para")},
      {QStringLiteral("AGRUPAMENTO"), QStringLiteral("Agrupamento")}};
  // The definition and the field must agree in name, type and size, so both are made here from the
  // same arguments.
  mapa.FieldDefs.push_back({nome, tipo, tamanho, false});
  // A name without a caption is shown as it is.
  mapa.AddField(nome, tipo, tamanho).DisplayLabel = legendas.value(nome, nome);
}

void CriaTabelaDePara(db::MemoryTable& pares) {
  pares.FieldDefs = {{QStringLiteral("ORIGEM"), db::FieldType::String, 254, false},
                     {QStringLiteral("DESTINO"), db::FieldType::String, 254, false}};
  pares.AddField(QStringLiteral("ORIGEM"), db::FieldType::String, 254).DisplayLabel = QStringLiteral("Origem");
  pares.AddField(QStringLiteral("DESTINO"), db::FieldType::String, 254).DisplayLabel = QStringLiteral("Destino");
}

bool PerguntaCarregaPreConfiguracao(const QString& tabela) {
  return ui::MessageDlg(QStringLiteral("Já existe uma pre-configuração para a tabela %1. Deseja carregar ? ").arg(tabela),
                        ui::MsgDlgType::Information, ui::mbYesNo) == ui::mrYes;
}

void ConfereLinhasCommit(QWidget* controle, int linhasCommit) {
  // Zero passes, as it means a single commit at the end, and so does 200 or more; 1 to 199 is
  // refused.
  if (linhasCommit > 0 && linhasCommit < 200)
    FocaControle(controle, QStringLiteral("Valor mínimo é de 200 linhas por commit ou ZERO para gravar apenas ao final."));
}

// Holds the grid still while the code walks through or refills the table, and remembers the
// current row. It must not outlive the table it refers to.
GuardaMapa::GuardaMapa(db::MemoryTable& t) : t_(t), recNo_(t.RecNo()) { t_.DisableControls(); }

GuardaMapa::~GuardaMapa() {
  // A failure while moving back must not leave the destructor, which may be running because of
  // another exception, nor keep EnableControls from being reached.
  Ignora("GuardaMapa", "the row is put back at best; the grid's updates come back whatever happens", [&] {
    // The row may be gone: if the table was on row 12 and now has 8, its position is left as it
    // stands.
    if (recNo_ > 0 && recNo_ <= t_.RecordCount()) t_.SetRecNo(recNo_);
  });
  t_.EnableControls();
}

TEditorBotao::TEditorBotao(QObject* dono, const QString& nome, db::MemoryTable* mapa, std::function<void()> acao,
                           const QString& dica)
    : QStyledItemDelegate(dono), mapa_(mapa), acao_(std::move(acao)), dica_(dica) {
  setObjectName(nome);
}

// The cell's text is read-only and the button beside it runs the action, so the value changes
// through the action and not by typing.
QWidget* TEditorBotao::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  auto* editor = new QWidget(parent);
  editor->setObjectName(objectName());
  if (!dica_.isEmpty()) editor->setToolTip(dica_);
  // Without its own background the cell painted underneath would show through the editor.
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
  // A model index is not meant to be kept beyond this call, so the handler copies the row number,
  // along with the table and the action.
  const int row = index.row();
  db::MemoryTable* mapa = mapa_;
  auto acao = acao_;
  QObject::connect(botao, &QToolButton::clicked, QStyledItemDelegate::parent(), [mapa, row, acao] {
    // Qt does not support exceptions that leave a slot, so the handlers here run inside Protegido.
    Protegido([&] {
      // Grid rows count from 0 and records from 1. The record is set first because the action
      // works on the table's current row.
      mapa->SetRecNo(row + 1);
      acao();
    });
  });
  return editor;
}

void TEditorBotao::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* t = editor->findChild<QLineEdit*>()) t->setText(index.data(Qt::EditRole).toString());
}

QString TipoDaColuna(const db::ColumnInfo& c) {
  switch (c.typeClass) {
    case db::TypeClass::Integer: return QStringLiteral("NUMERICO");
    // Exact numbers with decimal places (or without a declared precision)
    // are decimals; NUMERIC(n) and NUMERIC(n,0) hold integers.
    case db::TypeClass::Decimal:
      // NUMERIC(10,2) gives DECIMAL and NUMERIC(5) gives NUMERICO.
      return (c.scale > 0 || c.precision == 0) ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERICO");
    case db::TypeClass::Float: return QStringLiteral("DECIMAL");
    case db::TypeClass::Text:
    case db::TypeClass::Memo: return QStringLiteral("CARACTER");
    case db::TypeClass::Date:
    case db::TypeClass::DateTime: return QStringLiteral("DATA");
    default: return QStringLiteral("OUTRO");
  }
}

// Numbers and dates report their precision; texts and the remaining types report their declared
// size.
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

void SomenteLeituraCatalogo(db::MemoryTable& mapa, bool somenteLeitura) {
  // A locked field also gets the button colour as background, which CorDaCelula derives from
  // ReadOnly.
  for (const char* nome : kCamposCatalogo) mapa.FieldByName(QString::fromLatin1(nome)).ReadOnly = somenteLeitura;
}

void AjustaLarguras(db::MemoryTable& mapa, const std::vector<db::ColumnInfo>& colunas, bool aparaPadrao) {
  // Both widths start at 20 and grow to the longest value found, so that names and defaults fit in
  // their fields. The default from PadraoDoPrograma is far below that minimum and needs no
  // measuring.
  int largNome = 20, largPadrao = 20;
  for (const auto& c : colunas) {
    largNome = std::max(largNome, static_cast<int>(c.name.size()));
    largPadrao =
        std::max(largPadrao, static_cast<int>(aparaPadrao ? c.defaultText.trimmed().size() : c.defaultText.size()));
  }
  mapa.FieldByName(QStringLiteral("COLUNA")).SetSize(largNome);
  mapa.FieldByName(QStringLiteral("VALOR_PADRAO")).SetSize(largPadrao);
}

// A default for a single column, used when the database declares none. It carries its SQL quotes,
// being a literal just like the defaults read from the catalogue.
QString PadraoDoPrograma(const QString& tabela, const QString& coluna) {
  if (tabela.trimmed().compare(QLatin1String("TGFPRO"), Qt::CaseInsensitive) == 0 &&
      coluna.compare(QLatin1String("TIPLANCNOTA"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("'A'");
  return QString();
}

void PreencheDoCatalogo(db::MemoryTable& mapa, const std::vector<db::ColumnInfo>& colunas, bool tamanhoDecimal,
                        const std::function<void()>& extras, const QString& tabela) {
  GuardaMapa guarda(mapa);
  // Whatever the user had mapped is discarded; saved settings have to be read again afterwards.
  mapa.EmptyTable();
  for (const auto& c : colunas) {
    mapa.Append();
    mapa.FieldByName(QStringLiteral("COLUNA")).SetAsString(c.name);
    mapa.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(db::TituloColuna(tabela, c.name));
    mapa.FieldByName(QStringLiteral("TIPO")).SetAsString(TipoDaColuna(c));
    db::Field& tamanho = mapa.FieldByName(QStringLiteral("TAMANHO"));
    // tamanhoDecimal says that the caller's mapping has TAMANHO as a floating-point field.
    if (tamanhoDecimal) tamanho.SetAsFloat(TamanhoDaColuna(c));
    else tamanho.SetAsInteger(TamanhoDaColuna(c));
    mapa.FieldByName(QStringLiteral("PODE_NULO")).SetAsString(c.nullable ? QStringLiteral("SIM") : QStringLiteral("NÃO"));
    const QString padrao = c.defaultText.trimmed();
    // The database's own default comes first; the program's fills in when that one is blank.
    mapa.FieldByName(QStringLiteral("VALOR_PADRAO")).SetAsString(padrao.isEmpty() ? PadraoDoPrograma(tabela, c.name) : padrao);
    // Runs while the new row is still being inserted, so that the caller can set further fields in
    // it. It must neither post nor leave the row.
    if (extras) extras();
    mapa.Post();
  }
}

void LePreConfiguracao(db::MemoryTable& mapa, const QStringList& layout, const QString& secao) {
  TdmLodvar::IniEmMemoria preConfig(ArqPreConfig);  // read once for all the rows
  GuardaMapa guarda(mapa);
  ui::Ampulheta ampulheta;
  for (mapa.First(); !mapa.Eof(); mapa.Next()) {
    const QString coluna = mapa.FieldByName(QStringLiteral("COLUNA")).AsString();
    // The pieces follow the order of layout: with POSICAO and FIXO in it, "3|SP|" puts 3 in
    // POSICAO and SP in FIXO.
    const QStringList pecas = SeparaTexto(DmLodvar().LeValorIni(ArqPreConfig, secao, coluna), QLatin1Char('|'));
    mapa.Edit();
    try {
      for (int i = 0; i < layout.size(); ++i) {
        db::Field& campo = mapa.FieldByName(layout[i]);
        const QString peca = PecaDaLista(pecas, i);
        // Checked before the assignment, so a bad number stops the reading with the column's name
        // and never reaches the field.
        if (db::IsIntegerType(campo.DataType())) ConferePosicao(peca, coluna);
        campo.SetAsString(peca);
      }
    } catch (...) {
      // Posting also ends the edit before the exception leaves and GuardaMapa moves to another
      // row.
      mapa.Post();  // the pieces read so far stay
      throw;
    }
    mapa.Post();
  }
}

void GravaPreConfiguracao(db::MemoryTable& mapa, const QStringList& layout, const QString& secao) {
  TdmLodvar::IniEmMemoria preConfig(ArqPreConfig);
  GuardaMapa guarda(mapa);
  ui::Ampulheta ampulheta;
  // "|" separates the pieces of a saved row: a fixed value, formula or
  // translation holding one would come back cut into other fields, so
  // nothing is saved while one does.
  for (mapa.First(); !mapa.Eof(); mapa.Next())
    for (const char* nome : {"FIXO", "FORMULA", "DE_PARA"}) {
      const QString campo = QLatin1String(nome);
      // Fields outside the layout are not saved, so a "|" in them does no harm.
      if (!layout.contains(campo) || !mapa.FieldByName(campo).AsString().contains(QLatin1Char('|'))) continue;
      throw Exception(QStringLiteral("A configuração não foi gravada: o campo \"%1\" da coluna %2 contém o caractere "
                                     "\"|\", que a pré-configuração não guarda.")
                          .arg(mapa.FieldByName(campo).DisplayName(), mapa.FieldByName(QStringLiteral("COLUNA")).AsString()));
    }
  for (mapa.First(); !mapa.Eof(); mapa.Next()) {
    QString valor;
    // Each piece is followed by its own "|", even an empty one, so the positions stay fixed: an
    // empty POSICAO with FIXO SP is saved as "|SP|".
    for (const QString& campo : layout) valor += mapa.FieldByName(campo).AsString().trimmed() + QLatin1Char('|');
    DmLodvar().GravaValorIni(ArqPreConfig, secao, mapa.FieldByName(QStringLiteral("COLUNA")).AsString(), valor);
  }
  // The whole mapping at once, or nothing: the file is replaced whole.
  preConfig.Grava();
}

// Settles a row still being edited or inserted, so that sorting or saving works with what was
// typed; in other states nothing happens.
void ConfirmaEdicao(db::DataSet& ds) {
  if (ds.State() == db::DataSetState::Edit || ds.State() == db::DataSetState::Insert) ds.CheckBrowseMode();
}

// Tells whether the caller may go on. Nothing altered, a refusal to save and a successful save all
// give true; only a failed save gives false, after its error is shown, so that the settings are
// not lost unnoticed.
bool PerguntaGravar(db::MemoryTable& mapa, bool alterado, const QString& tabela, const std::function<void()>& grava) {
  ConfirmaEdicao(mapa);
  if (!alterado) return true;
  if (ui::MessageDlg(QStringLiteral("Deseja gravar estas configuração de importação para a tabela %1 ? ").arg(tabela),
                     ui::MsgDlgType::Information, ui::mbYesNo) != ui::mrYes)
    return true;
  try {
    grava();
  } catch (const std::exception& e) {
    ui::ShowException(e);
    return false;
  }
  return true;
}

// Answers the grid's style questions cell by cell; an empty QVariant leaves the view's normal
// look. Read-only fields get the button colour, and the row of the primary key column gets red,
// bold text.
QVariant CorDaCelula(const QWidget& dialogo, const db::MemoryTable& mapa, const db::Field& campo, int linha,
                     int papel, bool ordenando) {
  if (papel == Qt::BackgroundRole && campo.ReadOnly) return QBrush(dialogo.palette().color(QPalette::Button));
  // While OrdenaMapa runs the rows are changing places, so no value is read from them.
  if (ordenando || (papel != Qt::ForegroundRole && papel != Qt::FontRole)) return QVariant();
  const db::Field* coluna = mapa.FindField(QStringLiteral("COLUNA"));
  // The grid may ask for a style when the data module does not exist, so this is tested before the
  // module is used.
  if (!coluna || !DmLodvarExiste()) return QVariant();
  const QString chave = DmLodvar().ChavePrimaria;
  if (chave.isEmpty() || mapa.ValueAt(linha, coluna->Index()).toString() != chave) return QVariant();
  if (papel == Qt::ForegroundRole) return QBrush(Qt::red);
  QFont fonte = dialogo.font();
  fonte.setBold(true);
  return fonte;
}

void OrdenaMapa(db::MemoryTable& mapa, const QString& campo, bool& ordenando) {
  // A row still in edit is settled before the rows move.
  ConfirmaEdicao(mapa);
  db::Field& f = mapa.FieldByName(campo);
  if (f.IsCalculated() || f.DataType() == db::FieldType::Memo || f.DataType() == db::FieldType::Blob)
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  ordenando = true;
  // Resets the caller's flag even when the sort throws; left on, it would keep the key row from
  // being highlighted.
  struct Fim {
    bool& b;
    ~Fim() { b = false; }
  } fim{ordenando};
  mapa.SortOnFields(campo, false);
}

// False means the mapping has no rows. True means the editor ran and its text was stored, not that
// the text is different.
bool EditaDePara(db::MemoryTable& mapa, db::MemoryTable& memDePara, const QString& secao) {
  if (mapa.IsEmpty()) return false;
  mapa.Edit();
  try {
    const QString texto = DmLodvar().EditaDePara(memDePara, mapa.FieldByName(QStringLiteral("DE_PARA")).AsString(),
                                                 secao, mapa.FieldByName(QStringLiteral("COLUNA")).AsString());
    mapa.FieldByName(QStringLiteral("DE_PARA")).SetAsString(texto);
    mapa.Post();
  } catch (...) {
    // A failure in the editor must not leave the row in edit, so the change is dropped and the
    // error goes on to the caller.
    mapa.Cancel();
    throw;
  }
  return true;
}

Grade MontaGrade(QWidget* pai, QObject* dono, db::MemoryTable* mapa,
                 std::function<QVariant(const db::Field&, int, int)> cores,
                 std::function<void(const QString&)> ordena) {
  Grade g;
  g.grade = new QTableView(pai);
  g.grade->setObjectName(QStringLiteral("griDados"));
  g.modelo = new db::GridModel(mapa, dono);
  g.modelo->setObjectName(QStringLiteral("dsoDados"));
  g.modelo->CellStyle = std::move(cores);
  // setModel creates the selection model that is connected further down, so it has to come first;
  // giving the view another model later would lose that connection.
  g.grade->setModel(g.modelo);
  g.grade->verticalHeader()->setDefaultSectionSize(20);
  g.grade->horizontalHeader()->setSectionsClickable(true);
  // Includes the change of current cell, so an editor, and with it the button of TEditorBotao,
  // opens without a double click.
  g.grade->setEditTriggers(QAbstractItemView::AllEditTriggers);
  db::GridModel* modelo = g.modelo;
  QObject::connect(g.grade->horizontalHeader(), &QHeaderView::sectionClicked, dono,
                   [modelo, ordena = std::move(ordena)](int c) {
                     Protegido([&] {
                       // A column of the grid may have no field behind it; clicking its header
                       // then does nothing.
                       if (db::Field* f = modelo->FieldAt(c)) ordena(f->FieldName());
                     });
                   });
  // Keep the current record of the mapping table with the grid's row.
  QObject::connect(g.grade->selectionModel(), &QItemSelectionModel::currentRowChanged, dono,
                   [mapa](const QModelIndex& atual, const QModelIndex&) {
                     Protegido([&] {
                       // Row 0 is record 1. Nothing is done when the table is already there, which
                       // avoids a needless move when the table itself led the grid to the row.
                       if (atual.isValid() && atual.row() + 1 != mapa->RecNo() && atual.row() < mapa->RecordCount())
                         mapa->SetRecNo(atual.row() + 1);
                     });
                   });
  return g;
}

// The column is found by field name, so the grid's columns must exist by now. The view does not
// take ownership of the delegate, which has to live as long as the grid uses it.
void PoeEditor(const Grade& g, const QString& campo, QStyledItemDelegate* editor) {
  for (int c = 0; c < g.modelo->columnCount(); ++c)
    if (g.modelo->FieldAt(c) && g.modelo->FieldAt(c)->FieldName() == campo) g.grade->setItemDelegateForColumn(c, editor);
}

Opcoes MontaOpcoes(TfTovOkCan& dialogo, QTableView* grade, const QString& nomeLog, const QString& textoLinhasCommit,
                   std::function<void()> importa, std::function<void()> grava) {
  Opcoes o;
  QWidget* pnlCentro = dialogo.pnlCentro;
  o.log = new QCheckBox(QStringLiteral("Fazer Log Detalhado ?"), pnlCentro);
  o.log->setObjectName(nomeLog);
  o.labLinhasCommit = new QLabel(textoLinhasCommit, pnlCentro);
  o.labLinhasCommit->setObjectName(QStringLiteral("labLinhasCommit"));
  o.spiLinhasCommit = new QSpinBox(pnlCentro);
  o.spiLinhasCommit->setObjectName(QStringLiteral("spiLinhasCommit"));
  // Zero means a single commit at the end; the values from 1 to 199 that this range lets through
  // are caught by ConfereLinhasCommit.
  o.spiLinhasCommit->setRange(0, 999999999);
  o.spiLinhasCommit->setValue(0);
  o.spiLinhasCommit->setToolTip(
      QStringLiteral("Só informar valor neste campo se estiver importando arquivo muito grande."));
  o.labLinhasCommit->setBuddy(o.spiLinhasCommit);

  auto* opcoes = new QHBoxLayout;
  opcoes->addWidget(o.log);
  opcoes->addStretch(1);
  opcoes->addWidget(o.labLinhasCommit);
  opcoes->addWidget(o.spiLinhasCommit);
  // Becomes the panel's layout, so the panel must not have one already: Qt ignores a second.
  auto* coluna = new QVBoxLayout(pnlCentro);
  coluna->setContentsMargins(6, 6, 6, 6);
  coluna->addWidget(grade, 1);
  coluna->addLayout(opcoes);

  dialogo.btnOK->setText(QStringLiteral("&Importar"));
  dialogo.btnOK->setFixedWidth(90);
  o.btnGravar = new QPushButton(QStringLiteral("&Gravar Configurações"), dialogo.pnlBotoes);
  o.btnGravar->setObjectName(QStringLiteral("btnGravar"));
  o.btnGravar->setFixedHeight(29);
  // The same glyph in the three import dialogs.
  o.btnGravar->setIcon(dialogo.style()->standardIcon(QStyle::SP_DialogApplyButton));
  // Placed third in the button row, where the layout is a box.
  if (auto* barra = qobject_cast<QBoxLayout*>(dialogo.pnlBotoes->layout())) barra->insertWidget(2, o.btnGravar);
  QObject::connect(dialogo.btnOK, &QPushButton::clicked, &dialogo,
                   [importa = std::move(importa)] { Protegido([&] { importa(); }); });
  QObject::connect(o.btnGravar, &QPushButton::clicked, &dialogo,
                   [grava = std::move(grava)] { Protegido([&] { grava(); }); });
  return o;
}

// Call it before the dialog is shown, because changing window flags hides a visible window.
void TornaRedimensionavel(TfTovOkCan& dialogo) {
  // Resizable, unlike the base dialogs.
  dialogo.setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
  dialogo.setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  dialogo.setSizeGripEnabled(true);
}

bool TabelaDoPrograma(const QString& tabela) {
  // The prefix decides, without regard to case or outer blanks: " dvLog" counts as one of the
  // program's tables.
  return tabela.trimmed().startsWith(QLatin1String("DV"), Qt::CaseInsensitive);
}

void RecusaTabelaDoPrograma(const QString& tabela) {
  if (TabelaDoPrograma(tabela))
    throw Exception(QStringLiteral("A tabela %1 é de uso interno do sistema e não pode ser destino de importação.")
                        .arg(tabela.trimmed().toUpper()));
}

QString ConfereTabelaDestino(const QString& tabela) {
  const QString t = DmTSI().dba.Catalog().CheckedTable(tabela);
  // Tests the name the catalogue returned and not the one typed, so both checks speak of the same
  // table.
  RecusaTabelaDoPrograma(t);
  return t;
}

void AbreTabelaVazia(db::Query& query, const QString& tabela, bool apara) {
  query.Close();
  // Only a table of the catalogue, spelled as a plain identifier, goes into
  // the statement.
  const QString t = ConfereTabelaDestino(apara ? tabela.trimmed() : tabela);
  // Upper-case letters, digits, "_" and "$", not starting with a digit or "$". A name that would
  // need quotes is refused even if the catalogue has it, because it goes into the SQL unquoted.
  static const QRegularExpression identificador(QStringLiteral("^[A-Z_][A-Z0-9_$]*$"));
  if (!identificador.match(t).hasMatch())
    throw Exception(QStringLiteral("Tabela %1 não existe no banco de dados.").arg(tabela));
  // The condition is never true, so the result has the table's columns and no rows.
  query.SQL = QStringList{QStringLiteral("SELECT * FROM %1 WHERE 1 <> 1").arg(t)};
  query.Prepare();
  query.Open();
}

// Called when the rows are already in the database. It renames "notas.xls" to "$notas.xls" in the
// same folder, so that an imported file can be told from a pending one.
void MarcaArquivoImportado(const QString& arquivo, QWidget* informa, bool avisa) {
  const QFileInfo origem(arquivo);
  const QString nome = origem.fileName();
  const QString novo = origem.dir().filePath(QStringLiteral("$") + nome);
  // An existing file with the marked name is never overwritten; that case and a failed rename end
  // in the same warning.
  if (QFile::exists(novo) || !QFile::rename(arquivo, novo)) {
    // The rows are in the database; the file could not be marked.
    DmLodvar().GravaLog(ArqLog,
                        QStringLiteral("Arquivo importado, mas não foi possível renomeá-lo de %1 para $%1.").arg(nome));
    // Hidden before the message box, so the progress notice does not remain beside it. This
    // warning appears even when avisa is false, since the user has to know the file kept its name.
    informa->hide();
    ui::MessageDlg(QStringLiteral("As linhas do arquivo %1 foram gravadas no banco de dados, mas não foi possível "
                                  "renomeá-lo para $%1: o arquivo manteve o nome. Não o importe de novo.")
                       .arg(nome),
                   ui::MsgDlgType::Warning, ui::mbOK);
    return;
  }
  DmLodvar().GravaLog(ArqLog, QStringLiteral("Arquivo importado e renomeado de %1 para $%2").arg(nome, nome));
  informa->hide();
  if (avisa) ui::MessageDlg(QStringLiteral("Importação concluída com sucesso."), ui::MsgDlgType::Information, ui::mbOK);
}

void AbreLog() {
  // When the system opens no program for the log, it is shown in the application's own text
  // viewer.
  if (!ui::Ui().OpenDocument(ArqLog)) ui::Ui().ViewTextFile(ArqLog);
}

void OfereceLog(int linhasCommit) {
  // With partial commits some rows may already be stored, so the log opens without asking;
  // otherwise the user chooses.
  if (linhasCommit > 0) {
    AbreLog();
  } else if (ui::MessageDlg(QStringLiteral("A Importação não foi finalizada. Deseja abrir o arquivo de log ?"),
                            ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes) {
    AbreLog();
  }
}

void RelataFalha(const QString& mensagem, bool jaMostrada, int linhasCommit) {
  // jaMostrada keeps the same error from appearing twice.
  if (!jaMostrada) ui::Ui().ShowError(mensagem);
  Protegido([&] { OfereceLog(linhasCommit); });
}

// Sets a flag and stops nothing by itself: the running import has to look at it. False means that
// no import is running or that the user chose to go on.
bool Interrompivel::PerguntaInterromper() {
  if (!Importando()) return false;
  if (ui::MessageDlg(QStringLiteral("Deseja interromper a importação?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) !=
      ui::mrYes)
    return false;
  interromper_ = true;
  return true;
}

// Disables the controls that could disturb a running import, and the destructor gives them back.
// Cancel is not among the fixed ones and receives the focus, so it stays at hand during the
// import.
BloqueioImportacao::BloqueioImportacao(TfTovOkCan& dialogo, std::initializer_list<QWidget*> outros) {
  std::vector<QWidget*> todos{dialogo.btnOK, dialogo.btnHelp};
  todos.insert(todos.end(), outros.begin(), outros.end());
  for (QWidget* w : todos) {
    if (!w) continue;
    // The earlier state is kept, so a control that was already disabled stays so afterwards. Pass
    // each widget once: a second entry would record it as disabled and be restored last.
    estados_.push_back({w, w->isEnabled()});
    w->setEnabled(false);
  }
  if (dialogo.btnCancela) dialogo.btnCancela->setFocus();
}

BloqueioImportacao::~BloqueioImportacao() {
  // The widgets are held by plain pointer and must still exist here.
  for (const auto& [w, habilitado] : estados_) w->setEnabled(habilitado);
}

}  // namespace mapeamento
