/*
 * Shows the fields of a dataset as a column of label and editor rows that the user can reorder,
 * hide, protect and give default values, and keeps that layout in a settings dataset. TDBLines
 * owns the rows, and a row's setters report to the inspector, which renumbers, restyles or
 * rebuilds. CriaControles is the centre: it reads the stored settings, frees the old widgets,
 * makes new ones and places them. While a load is open, order and default setters just store their
 * value. Signals of the dataset bring in defaults, labels and protection, and the destructor saves
 * the layout before the rows go.
 */
#include "base/forms/DBInsp.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/DBInspPosDlg.h"
#include "base/forms/DBInspVisDlg.h"
#include "base/forms/DBInspEditores.h"
#include "base/forms/frmValorPadrao.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace {

QString SN(bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); }

// The lines as one settings text (CR LF after every line).
QString TextoDasLinhas(const QStringList& linhas) {
  QString texto;
  for (const QString& l : linhas) texto += l + QStringLiteral("\r\n");
  return texto;
}

// The reverse of TextoDasLinhas: "A\r\nB\r\n" gives "A" and "B". Empty pieces are dropped, so the
// line end after the last line does not add a blank entry.
QStringList LinhasDoTexto(const QString& texto) {
  QStringList linhas;
  for (QString l : texto.split(QLatin1Char('\n'))) {
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (!l.isEmpty()) linhas << l;
  }
  return linhas;
}

// Fields whose text handler is not used for a default (their handler looks a
// typed code up and would refuse a code given ahead of the other fields).
bool SemTextoNoDefault(const QString& campo) {
  return campo == QLatin1String("CODCENCUS") || campo == QLatin1String("CODNAT") ||
         campo == QLatin1String("CODPROJ");
}

// Runs an opening of the settings with the dataset's before-open handler
// suspended, putting it back after.
class SemBeforeOpen {
 public:
  // The handler is put back by the destructor, so it returns even when the opening throws. The
  // dataset has to outlive this object.
  explicit SemBeforeOpen(db::DataSet& ds) : ds_(ds), anterior_(std::move(ds.BeforeOpen)) { ds.BeforeOpen = nullptr; }
  ~SemBeforeOpen() { ds_.BeforeOpen = std::move(anterior_); }

 private:
  db::DataSet& ds_;
  db::DataSetEvent anterior_;
};

// One position dialog serves every inspector. The destructor of any inspector deletes it, the
// guarded pointer then reads null, and mnuReposClick makes a new one at the next use.
QPointer<TfDBInspPosDlg>& DialogoPosicao() {
  static QPointer<TfDBInspPosDlg> dlg;
  return dlg;
}

}  // namespace

// ---- TDBLine -------------------------------------------------------------------

TDBLine::TDBLine(TDBInspector* inspetor) : insp_(inspetor) {}

// LiberaControles may have deleted both widgets already, so this counts on label_ and editor_
// reading null once their widget is gone.
TDBLine::~TDBLine() {
  delete label_.data();
  delete editor_.data();
}

// During a load or a renumbering the number is stored as given and the neighbours stay put.
// Otherwise it is held within the rows and the inspector shifts the others: with 5 rows, 9 becomes
// 4.
void TDBLine::SetControlOrder(int ordem) {
  if (insp_->Carregando() || insp_->Renumerando()) {
    ordem_ = ordem;
    return;
  }
  ordem = std::clamp(ordem, 0, std::max(0, insp_->Lines().Count() - 1));
  if (ordem == ordem_) return;
  insp_->LinhaMudouOrdem(*this, ordem);
}

// The new type must be stored before the inspector is told, because LinhaMudouTipo compares the
// present editor with the row's current type.
void TDBLine::SetControlType(TControlType tipo) {
  if (tipo == tipo_) return;
  tipo_ = tipo;
  insp_->LinhaMudouTipo(*this);
}

void TDBLine::SetFieldName(const QString& campo) {
  if (campo == campo_) return;
  const QString anterior = campo_;
  campo_ = campo;
  insp_->LinhaMudouCampo(*this, anterior);
}

// The editor follows LinhaFixa and not just this flag: releasing a row still leaves it protected
// while the inspector or the field is read-only.
void TDBLine::SetFixo(bool fixo) {
  fixo_ = fixo;
  if (editor_) AplicaFixoEditor(editor_, insp_->LinhaFixa(*this));
}

// The conversions run for the exception they raise on a bad text; their result is dropped and the
// text itself is stored. A load skips the check, so a stored default that no longer suits its
// field does not stop the settings from being read.
void TDBLine::SetValorDefault(const QString& valor) {
  if (insp_->Carregando()) {
    valorDefault_ = valor;
    return;
  }
  QString v = valor;
  if (db::Field* f = Campo(); f && !v.isEmpty()) {
    switch (f->DataType()) {
      case db::FieldType::SmallInt:
      case db::FieldType::Integer:
      case db::FieldType::LargeInt:
        // A combo row on an integer field takes its default unchecked, so its text need not be a
        // number.
        if (tipo_ != ctComb) os::StrToInt(v);
        break;
      case db::FieldType::Float:
      case db::FieldType::BCD:
        os::StrToFloat(v);
        break;
      case db::FieldType::Date:
      case db::FieldType::DateTime:
        // An empty masked date ("  /  /    ") is kept as no default.
        if (v.trimmed().startsWith(os::Regional().DateSeparator))
          v.clear();
        else if (f->DataType() == db::FieldType::Date)
          os::StrToDate(v);
        else
          os::StrToDateTime(v);
        break;
      case db::FieldType::String:
      case db::FieldType::FixedChar:
      case db::FieldType::Memo:
        break;
      default:
        throw Exception(QStringLiteral("Tipo de dados inválido."));
    }
  }
  valorDefault_ = v;
}

// The field is looked up by name at each call and no pointer is kept, so a row stays valid when
// the dataset is changed or its fields are made anew. Callers must expect null.
db::Field* TDBLine::Campo() const {
  db::DataSet* ds = insp_->DataSource();
  return ds ? ds->FindField(campo_) : nullptr;
}

QString TDBLine::Rotulo() const {
  db::Field* f = Campo();
  return f ? f->DisplayName() : campo_;
}

// ---- TDBLines -------------------------------------------------------------------

TDBLine& TDBLines::Add() {
  // Each row has its own allocation, so references and pointers to it survive later additions. The
  // new row goes last (with 3 rows present it gets order 3) and has no widgets until CriaControles
  // runs.
  linhas_.push_back(std::make_unique<TDBLine>(insp_));
  TDBLine& l = *linhas_.back();
  l.ordem_ = Count() - 1;
  return l;
}

TDBLine* TDBLines::LinhaPorCampo(const QString& campo) const {
  for (const auto& l : linhas_)
    if (l->FieldName() == campo) return l.get();
  return nullptr;
}

TDBLine* TDBLines::LinhaPorOrdem(int ordem) const {
  for (const auto& l : linhas_)
    if (l->ControlOrder() == ordem) return l.get();
  return nullptr;
}

// The inspector has to release the row's widgets before the row is erased, as it reads the row to
// do so. The later rows then close the gap: removing order 1 from 0, 1, 2, 3 turns 2 into 1 and 3
// into 2. Widgets of the remaining rows are not moved here.
bool TDBLines::RemoveLinha(const QString& campo) {
  auto it = std::find_if(linhas_.begin(), linhas_.end(), [&](const auto& l) { return l->FieldName() == campo; });
  if (it == linhas_.end()) return false;
  const int ordem = (*it)->ControlOrder();
  insp_->LinhaRemovida(**it);
  linhas_.erase(it);
  for (const auto& l : linhas_)
    if (l->ordem_ > ordem) --l->ordem_;
  return true;
}

void TDBLines::Clear() {
  for (const auto& l : linhas_) insp_->LinhaRemovida(*l);
  linhas_.clear();
}

std::vector<TDBLine*> TDBLines::PorOrdem() const {
  std::vector<TDBLine*> r;
  for (const auto& l : linhas_) r.push_back(l.get());
  // Orders may repeat, and the stable sort then keeps such rows in the order they were added.
  std::stable_sort(r.begin(), r.end(), [](TDBLine* a, TDBLine* b) { return a->ControlOrder() < b->ControlOrder(); });
  return r;
}

// ---- the panel ------------------------------------------------------------------------

TDBInspector::TDBInspector(QWidget* parent) : QWidget(parent) {
  ExecutaDialogo = [](QDialog& d) { return d.exec(); };

  auto* caixa = new QVBoxLayout(this);
  caixa->setContentsMargins(0, 0, 0, 0);
  sbxInspetor = new QScrollArea(this);
  sbxInspetor->setObjectName(QStringLiteral("sbxInspetor"));
  sbxInspetor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sbxInspetor->setWidgetResizable(true);
  caixa->addWidget(sbxInspetor);

  auto* conteudo = new QWidget;
  auto* linha = new QHBoxLayout(conteudo);
  linha->setContentsMargins(0, 0, 0, 0);
  splitter = new QSplitter(Qt::Horizontal, conteudo);
  splitter->setObjectName(QStringLiteral("splitter"));
  splitter->setChildrenCollapsible(false);
  splitter->setHandleWidth(3);
  pnlLabels = new QWidget(splitter);
  pnlLabels->setObjectName(QStringLiteral("pnlLabels"));
  pnlLabels->setMinimumWidth(1);
  pnlEditores = new QWidget(splitter);
  pnlEditores->setObjectName(QStringLiteral("pnlEditores"));
  pnlEditores->setMinimumWidth(1);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  linha->addWidget(splitter);
  sbxInspetor->setWidget(conteudo);
  // The rows lie in no layout; it is the resize event of these two panels, caught in eventFilter,
  // that gives labels and editors their width.
  pnlLabels->installEventFilter(this);
  pnlEditores->installEventFilter(this);
  // Has to follow the creation of the scroll area, the splitter and both panels, since it measures
  // and resizes them.
  SetLabelWidth(labelWidth_);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  auto acao = [this](const char* nome, const QString& texto, void (TDBInspector::*clique)(), bool marcavel) {
    QAction* a = PopupMenu->addAction(texto);
    a->setObjectName(QLatin1String(nome));
    a->setCheckable(marcavel);
    connect(a, &QAction::triggered, this, [this, clique] { Protegido([&] { (this->*clique)(); }); });
    return a;
  };
  mnuFixar = acao("mnuFixar", QStringLiteral("&Proteger"), &TDBInspector::mnuFixarClick, true);
  mnuValor = acao("mnuValor", QStringLiteral("&Valor Padrão"), &TDBInspector::mnuValorClick, false);
  mnuRepos = acao("mnuRepos", QStringLiteral("&Reposicionar"), &TDBInspector::mnuReposClick, false);
  mnuTraco = PopupMenu->addSeparator();
  mnuTraco->setObjectName(QStringLiteral("mnuTraco"));
  mnuCampos = acao("mnuCampos", QStringLiteral("&Campos"), &TDBInspector::mnuCamposClick, false);
  mnuObrigatorio = acao("mnuObrigatorio", QStringLiteral("&Obrigatório"), &TDBInspector::mnuObrigatorioClick, true);
  pnlLabels->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(pnlLabels, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QWidget* w = pnlLabels->childAt(pos);
    // The marks and enabled items must be set for the clicked row before the menu shows. A click
    // below the last label finds no child and passes the panel, which belongs to no row, so at
    // most the fields item is enabled.
    PopupMenuPopup(w ? w : pnlLabels);
    PopupMenu->popup(pnlLabels->mapToGlobal(pos));
  });
}

// The order matters: saving needs the rows, so it comes first; the signals are cut next, so none
// reaches a row being destroyed; the rows go last, while the inspector they call back to is still
// whole.
TDBInspector::~TDBInspector() {
  if (!QCoreApplication::closingDown())
    Ignora("TDBInspector", "closing a screen never fails because its layout could not be kept",
           [this] { SalvaConfiguracoes(); });
  Desliga();
  delete DialogoPosicao().data();
  atual_ = nullptr;
  lines_.Clear();
}

void TDBInspector::SetAutoCreate(bool autoCreate) {
  autoCreate_ = autoCreate;
  if (autoCreate && dataSet_ && !Carregando()) {
    if (lines_.Count() == 0) CriaLinhasAutomaticas();
    CriaControles();
  }
}

// During a load the existing rows are kept and just the connections change. Outside one the rows
// are dropped, and made again from the fields when automatic creation is on. A null dataset cuts
// the connections and leaves the rows.
void TDBInspector::SetDataSource(db::DataSet* dataSet) {
  if (dataSet == dataSet_) return;
  Desliga();
  dataSet_ = dataSet;
  if (!dataSet) return;
  // Taking the state at this moment means a dataset already in Insert does not count as a new
  // record, so defaults wait for the next insertion.
  estadoAnterior_ = static_cast<int>(dataSet->State());
  conexoes_ << connect(dataSet, &db::DataSet::StateChanged, this, [this] { EstadoMudou(); })
            << connect(dataSet, &db::DataSet::ModelReset, this,
                       [this] {
                         AtualizaRotulos();
                         AplicaFixos();
                       })
            << connect(dataSet, &db::DataSet::CurrentRowChanged, this, [this] { AplicaFixos(); });
  if (Carregando()) return;
  atual_ = nullptr;
  lines_.Clear();
  if (autoCreate_) {
    CriaLinhasAutomaticas();
    CriaControles();
  }
}

void TDBInspector::Desliga() {
  for (const auto& c : conexoes_) disconnect(c);
  conexoes_.clear();
}

// Makes one row for each visible field, in the dataset's order, with the editor chosen by data
// type; a type not listed gets ctCalc. Type and field are written straight into the row, since
// there are no widgets yet for the setters to rebuild.
void TDBInspector::CriaLinhasAutomaticas() {
  if (!dataSet_) return;
  for (int i = 0; i < dataSet_->FieldCount(); ++i) {
    const db::Field& f = dataSet_->Fields(i);
    if (!f.Visible) continue;
    TControlType tipo = ctCalc;
    switch (f.DataType()) {
      case db::FieldType::Memo: tipo = ctMemo; break;
      case db::FieldType::SmallInt:
      case db::FieldType::Integer: tipo = ctSpin; break;
      case db::FieldType::LargeInt:
      case db::FieldType::Float:
      case db::FieldType::BCD: tipo = ctCalc; break;
      case db::FieldType::String:
      case db::FieldType::FixedChar:
        tipo = f.FieldName() == QLatin1String("CONTROLE") ? ctControle : ctEdit;
        break;
      case db::FieldType::Date:
      case db::FieldType::DateTime: tipo = ctDate; break;
      default: break;
    }
    TDBLine& l = lines_.Add();
    l.tipo_ = tipo;
    l.campo_ = f.FieldName();
  }
}

// The width is at least 45. With labels of 120, a splitter 300 wide and its handle of 3, the
// editors get 177. A splitter not yet laid out may report less, so the total is taken as at least
// the label width plus 100, which keeps the second size positive.
void TDBInspector::SetLabelWidth(int largura) {
  labelWidth_ = std::max(45, largura);
  const int total = std::max(splitter->width(), labelWidth_ + 100);
  splitter->setSizes({labelWidth_, total - labelWidth_ - splitter->handleWidth()});
  pnlLabels->resize(labelWidth_, pnlLabels->height());
  AjustaLarguraMinima();
}

// A code-and-description row needs room for its description beside the
// code: the editors' column never gets narrower than that, and the
// inspector keeps its labels and that column in sight (a splitter beside
// it stops there).
void TDBInspector::AjustaLarguraMinima() {
  constexpr int kDescricaoMinima = 160;
  // A row whose code part is 80 wide asks for 80 + 160 = 240, and the widest such row decides.
  // With none, the column may shrink to 1. Room for the scroll bar is counted below even when it
  // is hidden.
  int editores = 1;
  for (int i = 0; i < lines_.Count(); ++i)
    if (auto* p = qobject_cast<TPesqDuplo*>(lines_.GetItem(i).editor_.data()))
      editores = std::max(editores, p->WidthChave() + kDescricaoMinima);
  pnlEditores->setMinimumWidth(editores);
  const int rolagem = sbxInspetor->verticalScrollBar()->sizeHint().width();
  setMinimumWidth(labelWidth_ + splitter->handleWidth() + editores + rolagem + 2 * sbxInspetor->frameWidth());
}

void TDBInspector::SetReadOnly(bool ro) {
  readOnly_ = ro;
  AplicaFixos();
}

// Turning saving on rebuilds the controls, because CriaControles is where the stored layout is
// read. The settings dataset, key field and text field have to be given first, or nothing is
// loaded at this point.
void TDBInspector::SetSaveSettings(bool salvar) {
  saveSettings_ = salvar;
  if (salvar && SaveSettingsEfetivo()) CriaControles();
}

bool TDBInspector::SaveSettingsEfetivo() const {
  return saveSettings_ && dataSetToSave_ && !KeyFieldToSave.isEmpty() && !FieldToSave.isEmpty();
}

void TDBInspector::SetValoresNegrito(bool negrito) {
  negrito_ = negrito;
  for (int i = 0; i < lines_.Count(); ++i)
    if (QWidget* e = lines_.GetItem(i).Editor()) {
      QFont f = e->font();
      f.setBold(negrito);
      e->setFont(f);
    }
}

// An explicitly set permission wins. Without one the marks may be changed by user 0, or by anyone
// when there is no central data module.
bool TDBInspector::PodeGravarObrigatorios() const {
  if (podeObrigatorios_) return *podeObrigatorios_;
  return !DmTSIExiste() || DmTSI().CodUsuLogado == 0;
}

// Two inspectors with the same object name and no KeyToSave share one stored layout.
QString TDBInspector::Chave() const { return KeyToSave.isEmpty() ? objectName() : KeyToSave; }

// Loads nest: LeConfiguracao opens its own inside that of CriaControles, so a count is kept and
// the inner end does not close the outer load.
void TDBInspector::TerminaCarga() {
  if (carga_ > 0) --carga_;
}

// ---- settings lines ---------------------------------------------------------------

void TDBInspector::GravaConfiguracao(QStringList& lista) {
  for (int i = 0; i < lines_.Count(); ++i) {
    const TDBLine& l = lines_.GetItem(i);
    lista << QStringLiteral("%1;%2;%3;%4;%5")
                 .arg(l.ControlOrder(), 3, 10, QLatin1Char('0'))
                 .arg(SN(l.Fixo()), l.ValorDefault(), l.FieldName(), SN(l.Visible));
  }
}

void TDBInspector::GravaObrigatorios(QStringList& lista) {
  for (int i = 0; i < lines_.Count(); ++i) {
    const TDBLine& l = lines_.GetItem(i);
    lista << QStringLiteral("%1;%2;%3;")
                 .arg(l.ControlOrder(), 3, 10, QLatin1Char('0'))
                 .arg(l.FieldName(), SN(l.Obrigatorio));
  }
}

void TDBInspector::LeConfiguracao(const QStringList& lista) {
  // The order the rows had, for the rows no stored visible line places.
  const std::vector<TDBLine*> anteriores = lines_.PorOrdem();
  // The position comes from the sequence of the lines; the number at their start is not read. With
  // rows A, B, C and stored visible lines C, X, A, where X has no row, C gets 0, X uses up 1, A
  // gets 2 and B follows with 3. Gaps are thus normal, and PorOrdem needs just the relative order.
  std::vector<TDBLine*> colocadas;
  IniciaCarga();
  int proxima = 0;  // every stored visible line takes a number, found or not
  for (const QString& texto : lista) {
    if (texto.isEmpty()) continue;
    const QStringList p = texto.split(QLatin1Char(';'));
    if (p.size() < 4) continue;
    // A line of four parts carries no visibility mark and counts as visible.
    const bool visivel = p.size() < 5 || p.last() == QLatin1String("S");
    TDBLine* l = lines_.LinhaPorCampo(p.at(3));
    if (l) {
      l->fixo_ = p.at(1) == QLatin1String("S");
      l->SetValorDefault(p.at(2));
      l->Visible = visivel;
    }
    if (!visivel) continue;
    // A field listed twice keeps the place of its first visible line, though the later line still
    // overwrites protection, default and visibility and uses up a number.
    if (l && std::find(colocadas.begin(), colocadas.end(), l) == colocadas.end()) {
      l->ordem_ = proxima;
      colocadas.push_back(l);
    }
    ++proxima;
  }
  for (TDBLine* l : anteriores)
    if (std::find(colocadas.begin(), colocadas.end(), l) == colocadas.end()) l->ordem_ = proxima++;
  TerminaCarga();
}

// Lines look like "002;CODNAT;S;". A field without a row is ignored, and a row without a line
// keeps the mark it has.
void TDBInspector::LeObrigatorios(const QStringList& lista) {
  for (const QString& texto : lista) {
    const QStringList p = texto.split(QLatin1Char(';'));
    if (p.size() < 3) continue;
    if (TDBLine* l = lines_.LinhaPorCampo(p.at(1))) l->Obrigatorio = p.at(2) == QLatin1String("S");
  }
}

// Opens the settings on the key: the shared obligatory marks under user 0,
// with the dataset's own before-open step (which sets the logged user) left
// out; the layout as the dataset opens itself.
db::Query& TDBInspector::AbreConfiguracao(const QString& chave, bool obrigatorios) {
  db::Query& q = *dataSetToSave_;
  q.Close();
  q.ParamByName(KeyFieldToSave).SetAsString(chave);
  if (obrigatorios) {
    q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(0);
    SemBeforeOpen suspenso(q);
    q.Open();
  } else {
    q.Open();
  }
  return q;
}

QString TDBInspector::LeTexto(const QString& chave, bool obrigatorios) {
  db::Query& q = AbreConfiguracao(chave, obrigatorios);
  return q.IsEmpty() ? QString() : q.FieldByName(FieldToSave).AsString();
}

// Edits the row stored under the key or appends one when there is none. After a failure the
// dataset is taken out of its edit state, and that cancel is wrapped so that a second failure
// cannot replace the exception passed on to the caller.
void TDBInspector::GravaTexto(const QString& chave, bool obrigatorios, const QString& texto) {
  db::Query& q = AbreConfiguracao(chave, obrigatorios);
  try {
    if (q.IsEmpty()) {
      q.Append();
      q.FieldByName(KeyFieldToSave).SetAsString(chave);
      if (obrigatorios) q.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(0);
    } else {
      q.Edit();
    }
    q.FieldByName(FieldToSave).SetAsString(texto);
    q.Post();
  } catch (...) {
    Ignora("TDBInspector::GravaTexto", "the row that failed to post is dropped; the failure goes on to the caller",
           [&] { q.Cancel(); });
    throw;
  }
}

void TDBInspector::SalvaConfiguracoes() {
  if (!SaveSettingsEfetivo()) return;
  QStringList layout;
  GravaConfiguracao(layout);
  // Sorted by the leading order number, the text depends on the rows' order and not on when they
  // were added, so the comparison with the loaded text skips a needless write.
  layout.sort();
  const QString textoLayout = TextoDasLinhas(layout);
  if (textoLayout != layoutCarregado_) {
    GravaTexto(Chave(), false, textoLayout);
    // Updated after the write, so a failed one leaves the old text here and the next save tries
    // again.
    layoutCarregado_ = textoLayout;
  }
  // The obligatory marks hold for every user: only who may set them writes.
  QStringList obrig;
  GravaObrigatorios(obrig);
  obrig.sort();
  const QString textoObrig = TextoDasLinhas(obrig);
  if (textoObrig != obrigCarregado_ && PodeGravarObrigatorios()) {
    GravaTexto(Chave() + QStringLiteral("Obriga"), true, textoObrig);
    obrigCarregado_ = textoObrig;
  }
}

// ---- controls -------------------------------------------------------------------------

void TDBInspector::CriaControles() {
  if (SaveSettingsEfetivo()) {
    // Keeps the whole reading inside one load, so setters called meanwhile store and do not
    // rebuild. The catch below must end it too, or the inspector would go on behaving as if
    // loading.
    IniciaCarga();
    try {
      layoutCarregado_ = LeTexto(Chave(), false);
      if (!layoutCarregado_.isEmpty()) LeConfiguracao(LinhasDoTexto(layoutCarregado_));
      obrigCarregado_ = LeTexto(Chave() + QStringLiteral("Obriga"), true);
      if (!obrigCarregado_.isEmpty()) LeObrigatorios(LinhasDoTexto(obrigCarregado_));
    } catch (...) {
      TerminaCarga();
      throw;
    }
    TerminaCarga();
  }
  std::vector<TDBLine*> visiveis, ocultas;
  for (TDBLine* l : lines_.PorOrdem()) (l->Visible ? visiveis : ocultas).push_back(l);
  // Old widgets must go before new ones are made, since rows are found again through widget names
  // built from the field name. Hidden rows get widgets as well, under the last visible row, so
  // showing one later takes a call to PosicionaVisiveis and no rebuild.
  for (int i = 0; i < lines_.Count(); ++i) LiberaControles(lines_.GetItem(i));
  int n = 0;
  for (TDBLine* l : visiveis) {
    CriaLinhaControles(*l, n * AlturaLinha, true, n);
    ++n;
  }
  for (TDBLine* l : ocultas) CriaLinhaControles(*l, n * AlturaLinha, false, n);
  PosicionaVisiveis(visiveis);
  AjustaLarguraMinima();
}

void TDBInspector::LiberaControles(TDBLine& linha) {
  // The menu commands act on atual_, so a row whose controls go away, perhaps along with the row
  // itself, must not stay selected.
  if (atual_ == &linha) atual_ = nullptr;
  delete linha.label_.data();
  delete linha.editor_.data();
}

void TDBInspector::CriaLinhaControles(TDBLine& linha, int topo, bool visivel, int ordemTab) {
  // LinhaDoControle reads the field name back from this name by cutting three characters, so "lbl"
  // and "ctl" must keep that length.
  const QString nomeLabel = QStringLiteral("lbl") + linha.FieldName();
  auto* label = new QLabel(linha.Rotulo(), pnlLabels);
  label->setObjectName(nomeLabel);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setGeometry(0, topo, pnlLabels->width(), AlturaLinha);
  label->setVisible(visivel);
  label->installEventFilter(this);
  linha.label_ = label;

  QWidget* editor = CriaEditorInspetor(linha.ControlType(), pnlEditores);
  editor->setObjectName(QStringLiteral("ctl") + linha.FieldName());
  LigaEditorInspetor(editor, linha, dataSet_);
  if (negrito_) {
    QFont f = editor->font();
    f.setBold(true);
    editor->setFont(f);
  }
  editor->setGeometry(0, topo, pnlEditores->width(), AlturaLinha);
  editor->setVisible(visivel);
  editor->setProperty("TabOrder", ordemTab);
  // In a code-and-description editor the inner widgets take the keys, so the filter is set on them
  // for TeclaPesquisa to see Enter and the arrows.
  if (auto* p = qobject_cast<TPesqDuplo*>(editor)) {
    p->EditChave()->installEventFilter(this);
    p->ComboLookup()->installEventFilter(this);
  }
  linha.editor_ = editor;
  AplicaFixoEditor(editor, LinhaFixa(linha));
}

// The sequence of `lista` decides the places, not ControlOrder. Tab order is chained from one
// editor to the next as they are placed, and rows outside the final list are hidden but keep their
// widgets.
void TDBInspector::PosicionaVisiveis(const std::vector<TDBLine*>& lista) {
  // Visible rows the caller did not list (their field is missing) follow.
  std::vector<TDBLine*> visiveis = lista;
  for (TDBLine* l : lines_.PorOrdem())
    if (l->Visible && std::find(visiveis.begin(), visiveis.end(), l) == visiveis.end()) visiveis.push_back(l);
  QWidget* anterior = nullptr;
  int n = 0;
  for (TDBLine* l : visiveis) {
    const int topo = n * AlturaLinha;
    if (l->label_) {
      l->label_->move(0, topo);
      l->label_->show();
    }
    if (l->editor_) {
      l->editor_->move(0, topo);
      l->editor_->setProperty("TabOrder", n);
      l->editor_->show();
      if (anterior) QWidget::setTabOrder(anterior, l->editor_);
      anterior = l->editor_;
    }
    ++n;
  }
  for (int i = 0; i < lines_.Count(); ++i) {
    TDBLine& l = lines_.GetItem(i);
    if (std::find(visiveis.begin(), visiveis.end(), &l) != visiveis.end()) continue;
    if (l.label_) l.label_->hide();
    if (l.editor_) l.editor_->hide();
  }
  AjustaAltura();
}

void TDBInspector::AjustaAltura() {
  int visiveis = 0;
  for (int i = 0; i < lines_.Count(); ++i)
    if (lines_.GetItem(i).Visible) ++visiveis;
  // The minimum height makes the scroll area scroll once the visible rows no longer fit, and the
  // step moves it by one row.
  sbxInspetor->widget()->setMinimumHeight(visiveis * AlturaLinha);
  sbxInspetor->verticalScrollBar()->setSingleStep(AlturaLinha);
}

// Sorts by the position on screen, because a changed order number does not move widgets until they
// are placed again; the keyboard thus follows what the user sees.
std::vector<TDBLine*> TDBInspector::LinhasVisiveis() const {
  std::vector<TDBLine*> r;
  for (TDBLine* l : lines_.PorOrdem())
    if (l->Visible) r.push_back(l);
  std::stable_sort(r.begin(), r.end(), [](TDBLine* a, TDBLine* b) {
    const int ya = a->Label() ? a->Label()->y() : 0, yb = b->Label() ? b->Label()->y() : 0;
    return ya < yb;
  });
  return r;
}

bool TDBInspector::LinhaFixa(const TDBLine& linha) const {
  if (linha.Fixo() || readOnly_) return true;
  db::Field* f = linha.Campo();
  return f && f->ReadOnly;
}

void TDBInspector::AplicaFixos() {
  for (int i = 0; i < lines_.Count(); ++i) {
    TDBLine& l = lines_.GetItem(i);
    if (l.editor_) AplicaFixoEditor(l.editor_, LinhaFixa(l));
  }
}

void TDBInspector::AtualizaRotulos() {
  // A field made at the open brings its label only then.
  for (int i = 0; i < lines_.Count(); ++i) {
    TDBLine& l = lines_.GetItem(i);
    if (l.label_) l.label_->setText(l.Rotulo());
  }
}

void TDBInspector::AjustaLarguras() {
  QList<int> tamanhos = splitter->sizes();
  if (tamanhos.size() < 2) return;
  if (tamanhos[0] - 1 < 0) throw Exception(QStringLiteral("Não é possível! Largura da janela deve ser maior que 1"));
  // Moving the splitter by one pixel and back, as from 120 and 177 to 119 and 178, makes the
  // panels resize, and the event filter then stretches the rows. A label column of width 0 cannot
  // give up that pixel, hence the exception above.
  splitter->setSizes({tamanhos[0] - 1, tamanhos[1] + 1});
  splitter->setSizes(tamanhos);
  for (int i = 0; i < lines_.Count(); ++i) {
    TDBLine& l = lines_.GetItem(i);
    if (l.editor_ && l.label_) l.editor_->move(0, l.label_->y());
    if (auto* c = qobject_cast<TDBComboInspetor*>(l.editor_.data())) c->update();
  }
}

void TDBInspector::LinhaMudouTipo(TDBLine& linha) {
  if (!linha.editor_) return;
  if (linha.editor_->property("Tag").toInt() == TagEditorInspetor(linha.ControlType())) return;
  const int topo = linha.label_ ? linha.label_->y() : linha.editor_->y();
  // isVisibleTo tells whether the row itself is hidden even while the window is not yet shown;
  // isVisible would be false then and the rebuilt row would stay hidden.
  const bool visivel = linha.editor_->isVisibleTo(pnlEditores);
  const int ordemTab = linha.editor_->property("TabOrder").toInt();
  LiberaControles(linha);
  CriaLinhaControles(linha, topo, visivel, ordemTab);
}

// Label text, widget names and the binding to the dataset all come from the field name, so the
// controls are rebuilt in place with the same position, visibility and tab number.
void TDBInspector::LinhaMudouCampo(TDBLine& linha, const QString&) {
  if (!linha.editor_) return;
  const int topo = linha.label_ ? linha.label_->y() : linha.editor_->y();
  const bool visivel = linha.editor_->isVisibleTo(pnlEditores);
  const int ordemTab = linha.editor_->property("TabOrder").toInt();
  LiberaControles(linha);
  CriaLinhaControles(linha, topo, visivel, ordemTab);
}

// The row is taken out first and put in at the target index: moving D to 1 in A, B, C, D gives A,
// D, B, C, numbered 0 to 3 without gaps. Widgets keep their places here.
void TDBInspector::LinhaMudouOrdem(TDBLine& linha, int ordem) {
  std::vector<TDBLine*> lista = lines_.PorOrdem();
  lista.erase(std::find(lista.begin(), lista.end(), &linha));
  lista.insert(lista.begin() + std::min<size_t>(ordem, lista.size()), &linha);
  renumerando_ = true;
  for (size_t i = 0; i < lista.size(); ++i) lista[i]->ordem_ = static_cast<int>(i);
  renumerando_ = false;
}

void TDBInspector::LinhaRemovida(TDBLine& linha) { LiberaControles(linha); }

// ---- defaults of a new record ---------------------------------------------------------

void TDBInspector::EstadoMudou() {
  if (!dataSet_) return;
  const int estado = static_cast<int>(dataSet_->State());
  const bool inseriu = dataSet_->State() == db::DataSetState::Insert &&
                       estadoAnterior_ != static_cast<int>(db::DataSetState::Insert);
  // Stored before the defaults are written, so a state signal raised meanwhile, or a later one
  // still in Insert, does not apply them again over what the user typed.
  estadoAnterior_ = estado;
  if (inseriu) AplicaDefaults();
  AplicaFixos();
}

void TDBInspector::AplicaDefaults() {
  for (int i = 0; i < lines_.Count(); ++i) {
    const TDBLine& l = lines_.GetItem(i);
    if (l.ValorDefault().isEmpty()) continue;
    db::Field* f = l.Campo();
    if (!f) continue;
    // A read-only field still takes its default: the flag is lifted for the write and put back at
    // the end. Both writes are wrapped, so a refused value does not skip the restoring.
    const bool somenteLeitura = f->ReadOnly;
    f->ReadOnly = false;
    const bool ok = Ignora("TDBInspector::AplicaDefaults", "a default that does not fit the field leaves it empty", [&] {
      // A field with its own text handler gets the default through it, as typed text would; the
      // fields named in SemTextoNoDefault and those without a handler get the value directly.
      if (f->OnSetText && !SemTextoNoDefault(f->FieldName()))
        f->SetText(l.ValorDefault());
      else
        f->SetAsString(l.ValorDefault());
    });
    if (!ok) Ignora("TDBInspector::AplicaDefaults", "the field stays as it is when it cannot be emptied", [&] { f->Clear(); });
    f->ReadOnly = somenteLeitura;
  }
}

// ---- pop-up menu -------------------------------------------------------------------

TDBLine* TDBInspector::LinhaDoControle(const QObject* controle) const {
  // Climbs from the clicked or focused widget to the inspector, so the inner edit of an editor
  // named "ctlCODNAT" leads to the row of CODNAT. A name with the prefix but no matching row does
  // not stop the climb.
  for (const QObject* o = controle; o && o != this; o = o->parent()) {
    const QString nome = o->objectName();
    if (nome.startsWith(QLatin1String("ctl")) || nome.startsWith(QLatin1String("lbl")))
      if (TDBLine* l = lines_.LinhaPorCampo(nome.mid(3))) return l;
  }
  return nullptr;
}

void TDBInspector::PopupMenuPopup(QWidget* controle) {
  mnuFixar->setEnabled(false);
  mnuValor->setEnabled(false);
  mnuRepos->setEnabled(false);
  mnuObrigatorio->setEnabled(false);
  mnuCampos->setEnabled(MenuOptions.count(moCampos) > 0);
  TDBLine* l = LinhaDoControle(controle);
  if (!l) return;
  atual_ = l;
  db::Field* f = l->Campo();
  mnuFixar->setChecked(l->Fixo());
  mnuFixar->setEnabled(MenuOptions.count(moFixar) && f && !f->ReadOnly && l->ControlType() != ctControle);
  mnuValor->setEnabled(MenuOptions.count(moValor) > 0);
  mnuRepos->setEnabled(MenuOptions.count(moReposicionar) > 0);
  const bool requerido = f && f->Required;
  // A field the dataset itself requires shows as obligatory whatever the row says, and its item is
  // disabled because the mark could not release it.
  mnuObrigatorio->setChecked(l->Obrigatorio || requerido);
  mnuObrigatorio->setEnabled(MenuOptions.count(moObrigatorio) && !requerido && PodeGravarObrigatorios());
}

// Runs at the mouse press on a label, for any button, and moves the focus to the row's editor.
void TDBInspector::LabelMouseDown(QLabel* label) {
  TDBLine* l = LinhaDoControle(label);
  if (!l) return;
  atual_ = l;
  if (l->editor_) l->editor_->setFocus();
  db::Field* f = l->Campo();
  mnuFixar->setChecked(l->Fixo());
  mnuObrigatorio->setChecked(l->Obrigatorio || (f && f->Required));
}

void TDBInspector::mnuFixarClick() {
  if (atual_) atual_->SetFixo(!atual_->Fixo());
}

void TDBInspector::mnuObrigatorioClick() {
  if (atual_ && PodeGravarObrigatorios()) atual_->Obrigatorio = !atual_->Obrigatorio;
}

void TDBInspector::mnuValorClick() {
  if (atual_) PerguntaValorPadrao(*atual_);
}

bool TDBInspector::PerguntaValorPadrao(TDBLine& linha) {
  TfrmValorPadrao dlg(this);
  dlg.Prepara(linha);
  return ExecutaDialogo(dlg) == QDialog::Accepted;
}

void TDBInspector::mnuReposClick() {
  QPointer<TfDBInspPosDlg>& dlg = DialogoPosicao();
  // The dialog has no parent because it is shared between inspectors; Prepara points it at this
  // one before each run.
  if (!dlg) dlg = new TfDBInspPosDlg;
  dlg->Prepara(*this, atual_);
  ExecutaDialogo(*dlg);
}

void TDBInspector::mnuCamposClick() {
  TfDBInspVisDlg dlg(this);
  dlg.Prepara(*this, atual_);
  ExecutaDialogo(dlg);
}

// ---- events ---------------------------------------------------------------------------

bool TDBInspector::TeclaPesquisa(QWidget* editor, QKeyEvent* e) {
  if (e->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) return false;
  const int k = e->key();
  if (k == Qt::Key_PageUp || k == Qt::Key_PageDown) {
    sbxInspetor->verticalScrollBar()->triggerAction(k == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                                         : QAbstractSlider::SliderPageStepAdd);
    return true;
  }
  const bool proximo = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Down;
  if (!proximo && k != Qt::Key_Up) return false;
  TDBLine* l = LinhaDoControle(editor);
  const std::vector<TDBLine*> visiveis = LinhasVisiveis();
  auto it = std::find(visiveis.begin(), visiveis.end(), l);
  if (it == visiveis.end()) return false;
  if (proximo && it + 1 != visiveis.end()) {
    if ((*(it + 1))->editor_) (*(it + 1))->editor_->setFocus();
  } else if (!proximo && it != visiveis.begin()) {
    if ((*(it - 1))->editor_) (*(it - 1))->editor_->setFocus();
  }
  return true;
}

bool TDBInspector::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Resize && (o == pnlLabels || o == pnlEditores)) {
    const bool labels = o == pnlLabels;
    const int largura = static_cast<QWidget*>(o)->width();
    for (int i = 0; i < lines_.Count(); ++i) {
      TDBLine& l = lines_.GetItem(i);
      QWidget* w = labels ? static_cast<QWidget*>(l.label_.data()) : l.editor_.data();
      if (w) w->resize(largura, AlturaLinha);
    }
  } else if (e->type() == QEvent::MouseButtonPress && qobject_cast<QLabel*>(o) && o->parent() == pnlLabels) {
    // The press is not consumed here, so the label handles it as usual and the context menu can
    // still follow.
    LabelMouseDown(static_cast<QLabel*>(o));
  } else if (e->type() == QEvent::KeyPress && o->isWidgetType()) {
    // Just ctPesq rows use these keys for moving between rows; in the others Enter and the arrows
    // keep the meaning their editor gives them. Returning true keeps the key from the widget.
    if (TDBLine* l = LinhaDoControle(o); l && l->ControlType() == ctPesq)
      if (TeclaPesquisa(static_cast<QWidget*>(o), static_cast<QKeyEvent*>(e))) return true;
  }
  return QWidget::eventFilter(o, e);
}
