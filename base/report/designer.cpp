/*
 * Shows a report layout as a stack of bands and lets the user select, move, resize, align and edit
 * its controls. TQRSuperficie paints and turns mouse events into calls on TQReportEditor, which
 * owns the report and the selection, changes the controls directly and asks for a repaint. The
 * selection is a list of plain pointers into the report, so it must be cleared before the report
 * is replaced. TQRTovrelaEditor adds loading and saving, from a layout file or a database column
 * depending on the name.
 */
#include "base/report/designer.h"

#include <QAction>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

#include "base/report/arquivoLayout.h"
#include "base/report/frmAlign.h"
#include "base/report/funcoesRelatorio.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/report/LayoutTexto.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kFaixaBandaEditor = 14;  // the strip with the band's name above each band
constexpr int kCantoEditor = 6;        // the corner of a control that resizes it

// Halves go away from zero: 17.5 becomes 18 and -2.5 becomes -3.
int ArredondaMetade(double v) { return static_cast<int>(std::lround(v)); }

// Gives the text drawn inside the control's box. Data controls show "set.field", or the field
// alone without a set, and a control with no text falls back to its name so that it can still be
// recognised.
QString TextoDoControleLayout(const rel::Controle& c) {
  switch (c.tipo) {
    case rel::TipoControle::Expressao: return c.expressao;
    case rel::TipoControle::TextoDados:
    case rel::TipoControle::FiguraDados: return c.conjunto.isEmpty() ? c.campo : c.conjunto + u'.' + c.campo;
    case rel::TipoControle::FiguraArquivo: return c.arquivo;
    default: return c.texto.isEmpty() ? c.nome : c.texto;
  }
}

}  // namespace

// The drawing of the report being designed, and the mouse on it.
class TQRSuperficie : public QWidget {
 public:
  explicit TQRSuperficie(TQReportEditor& editor) : QWidget(nullptr), editor_(editor) {
    setObjectName(QStringLiteral("superficie"));
    // Without tracking, move events arrive only while a button is held down.
    setMouseTracking(false);
  }

  struct Lugar {
    // Borrowed from the report; the lists of places are rebuilt at each use and must not be kept
    // across a change of report.
    rel::Banda* banda;
    int topo;  // of the band's area on the surface
  };

  // Each band lies below its own name strip. Bands 40 and 100 high start at 14 and 68, since the
  // second adds 14 + 40 + 14.
  QList<Lugar> Lugares() const {
    QList<Lugar> l;
    int y = 0;
    for (const auto& b : editor_.Relatorio().bandas) {
      y += kFaixaBandaEditor;
      l.append({b.get(), y});
      y += b->altura;
    }
    return l;
  }

  // The height must add up exactly as in Lugares, or the last band would be cut off. Bands of 40
  // and 100 need 168; the minimum of 100 by 50 keeps an empty report visible.
  void Dimensiona() {
    int altura = 0;
    for (const auto& b : editor_.Relatorio().bandas) altura += kFaixaBandaEditor + b->altura;
    setFixedSize(std::max(100, editor_.Relatorio().LarguraUtil()), std::max(50, altura));
    update();
  }

  // A control's top is relative to its band, so the band's top is added; its left needs no shift.
  QRect Area(const Lugar& l, const rel::Controle& c) const {
    return QRect(c.esquerda, l.topo + c.topo, c.largura, c.altura);
  }

  rel::Controle* Em(const QPoint& p, QRect* area = nullptr) const {
    // Controls within a band are searched from last to first, because the last one is painted on
    // top and should be the one hit.
    for (const Lugar& l : Lugares())
      for (auto it = l.banda->controles.rbegin(); it != l.banda->controles.rend(); ++it)
        if (Area(l, **it).contains(p)) {
          if (area) *area = Area(l, **it);
          return it->get();
        }
    return nullptr;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    for (const Lugar& l : Lugares()) {
      p.fillRect(QRect(0, l.topo - kFaixaBandaEditor, width(), kFaixaBandaEditor), QColor(220, 220, 220));
      p.setPen(Qt::black);
      p.drawText(QRect(2, l.topo - kFaixaBandaEditor, width() - 4, kFaixaBandaEditor), Qt::AlignVCenter,
                 l.banda->nome + QStringLiteral(" (") + rel::NomeTipoBanda(l.banda->tipo) + u')');
      p.setPen(Qt::lightGray);
      p.drawLine(0, l.topo + l.banda->altura - 1, width(), l.topo + l.banda->altura - 1);
      for (const auto& c : l.banda->controles) {
        const QRect a = Area(l, *c);
        p.setPen(Qt::gray);
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's size, hence the
        // -1 to stay inside the control's area.
        p.drawRect(a.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawText(a, Qt::AlignLeft | Qt::AlignVCenter, TextoDoControleLayout(*c));
        if (editor_.Selecao().contains(c.get())) {
          // The first control selected is blue because Alinha takes it as the reference; the
          // others are dark cyan.
          p.setPen(QPen(editor_.Selecao().first() == c.get() ? Qt::blue : Qt::darkCyan, 1, Qt::DashLine));
          p.drawRect(a.adjusted(0, 0, -1, -1));
          // mousePressEvent tests this same square to start a resize, so the two must be changed
          // together.
          p.fillRect(QRect(a.right() - kCantoEditor + 1, a.bottom() - kCantoEditor + 1, kCantoEditor, kCantoEditor), Qt::blue);
        }
      }
    }
  }

  void mousePressEvent(QMouseEvent* e) override {
    if (!editor_.Editando() || e->button() != Qt::LeftButton) return;
    QRect area;
    rel::Controle* c = Em(e->position().toPoint(), &area);
    const bool adiciona = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (!c) {
      // A click on empty space clears the selection, unless Shift or Ctrl shows that the user is
      // still adding to it.
      if (!adiciona) editor_.LimpaSelecao();
      return;
    }
    // Pressing a control that is already selected, without a modifier, leaves the selection alone.
    // Otherwise a group would shrink to one control as soon as the user tried to drag it.
    if (adiciona || !editor_.Selecao().contains(c)) editor_.Seleciona(c, adiciona);
    ultimo_ = e->position().toPoint();
    redimensiona_ = QRect(area.right() - kCantoEditor + 1, area.bottom() - kCantoEditor + 1, kCantoEditor, kCantoEditor).contains(ultimo_)
                        ? c
                        : nullptr;
    arrastando_ = true;
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    if (!arrastando_) return;
    const QPoint p = e->position().toPoint();
    const QPoint d = p - ultimo_;
    if (d.isNull()) return;
    // A resize changes only the control whose corner was pressed, while a move shifts the whole
    // selection.
    if (redimensiona_)
      editor_.Redimensiona(*redimensiona_, redimensiona_->largura + d.x(), redimensiona_->altura + d.y());
    else
      editor_.Move(d.x(), d.y());
    // Each event applies just the distance since the one before, so the last position has to
    // advance every time.
    ultimo_ = p;
  }

  void mouseReleaseEvent(QMouseEvent*) override {
    arrastando_ = false;
    redimensiona_ = nullptr;
  }

  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (!editor_.Editando()) return;
    // The text can be edited only in edit mode and only where a control lies under the pointer.
    if (rel::Controle* c = Em(e->position().toPoint())) Protegido([&] { editor_.EditaTexto(*c); });
  }

 private:
  TQReportEditor& editor_;
  QPoint ultimo_;
  bool arrastando_ = false;
  rel::Controle* redimensiona_ = nullptr;
};

// ---- the editor -----------------------------------------------------------------------

TQReportEditor::TQReportEditor(QWidget* parent) : QWidget(parent), relatorio_(std::make_unique<rel::Relatorio>()) {
  setObjectName(QStringLiteral("QReportEditor"));
  barra = new QToolBar(this);
  barra->setObjectName(QStringLiteral("barra"));
  btnAlign = barra->addAction(QStringLiteral("Alinhamento"));
  btnAlign->setObjectName(QStringLiteral("btnAlign"));
  connect(btnAlign, &QAction::triggered, this, [this] { Protegido([&] { btnAlignClick(); }); });
  rolagem = new QScrollArea(this);
  rolagem->setObjectName(QStringLiteral("rolagem"));
  // Created without a parent; setWidget below hands its ownership to the scroll area.
  superficie = new TQRSuperficie(*this);
  rolagem->setWidget(superficie);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(barra);
  lay->addWidget(rolagem, 1);
  // Sizes the surface for the empty report, so it must come after the surface has been created.
  Atualiza();
}

TQReportEditor::~TQReportEditor() = default;

void TQReportEditor::DefineRelatorio(std::unique_ptr<rel::Relatorio> relatorio) {
  // The selected pointers belong to the old report, which the next line destroys, so they are
  // dropped first.
  selecao_.clear();
  // A null argument becomes an empty report, so the drawing code can use it without a check.
  relatorio_ = relatorio ? std::move(relatorio) : std::make_unique<rel::Relatorio>();
  Atualiza();
}

void TQReportEditor::Atualiza() { superficie->Dimensiona(); }

void TQReportEditor::DefineEdicao(bool ligada) {
  editando_ = ligada;
  btnAlign->setEnabled(ligada);
  // Leaving edit mode also removes the selection marks, since the mouse could no longer change
  // them.
  if (!ligada) LimpaSelecao();
}

// With adiciona a control already selected is taken out again; without it the control becomes the
// only one selected. A control that is not in the report is not added, and a null without adiciona
// simply clears the selection.
void TQReportEditor::Seleciona(rel::Controle* controle, bool adiciona) {
  if (!adiciona) selecao_.clear();
  if (controle && BandaDe(controle)) {
    if (adiciona && selecao_.contains(controle))
      selecao_.removeOne(controle);
    else
      selecao_.append(controle);
  }
  superficie->update();
}

void TQReportEditor::LimpaSelecao() {
  selecao_.clear();
  superficie->update();
}

// Compares addresses only and gives null for a control that no band of the current report holds.
rel::Banda* TQReportEditor::BandaDe(const rel::Controle* controle) const {
  for (const auto& b : relatorio_->bandas)
    for (const auto& c : b->controles)
      if (c.get() == controle) return b.get();
  return nullptr;
}

// Each control is stopped at 0 on its own, so a group pushed against the edge closes up: lefts of
// 5 and 20 moved by -10 become 0 and 10. Nothing limits the move to the right or downwards.
void TQReportEditor::Move(int dx, int dy) {
  for (rel::Controle* c : selecao_) {
    c->esquerda = std::max(0, c->esquerda + dx);
    c->topo = std::max(0, c->topo + dy);
  }
  superficie->update();
}

void TQReportEditor::Redimensiona(rel::Controle& controle, int largura, int altura) {
  // At least one pixel is kept in each direction, even when the corner is dragged past the
  // opposite side.
  controle.largura = std::max(1, largura);
  controle.altura = std::max(1, altura);
  superficie->update();
}

// The kind of control decides which of its fields is edited; the result tells whether a new value
// was accepted. For data controls only the field name can change, not the data set.
bool TQReportEditor::EditaTexto(rel::Controle& controle) {
  QString* alvo = nullptr;
  QString rotulo;
  switch (controle.tipo) {
    case rel::TipoControle::Rotulo:
    case rel::TipoControle::TextoRico:
    case rel::TipoControle::DadoSistema: alvo = &controle.texto; rotulo = QStringLiteral("Texto"); break;
    case rel::TipoControle::Expressao: alvo = &controle.expressao; rotulo = QStringLiteral("Expressão"); break;
    case rel::TipoControle::TextoDados:
    case rel::TipoControle::FiguraDados: alvo = &controle.campo; rotulo = QStringLiteral("Campo"); break;
    case rel::TipoControle::FiguraArquivo: alvo = &controle.arquivo; rotulo = QStringLiteral("Arquivo"); break;
    case rel::TipoControle::Forma: return false;
  }
  // The dialog works on a copy, so cancelling leaves the control untouched.
  QString valor = *alvo;
  if (!ui::Ui().InputQuery(controle.nome, rotulo, valor)) return false;
  *alvo = valor;
  superficie->update();
  return true;
}

void TQReportEditor::btnAlignClick() {
  if (selecao_.isEmpty()) throw Exception(QStringLiteral("Selecione algum componente."));
  TfrmAlign dialogo(this);
  if (TfrmAlign::ExecutaModal(dialogo) != ui::mrOk) return;
  // The horizontal choice is applied first, then the vertical one; either may be the mode that
  // changes nothing.
  Alinha(dialogo.ModoHorizontal());
  Alinha(dialogo.ModoVertical());
}

// Modes 0 to 5 work horizontally and 6 to 11 do the same things vertically, so mode 8 is the
// centring of mode 2 on the other axis. Modes 0 and 6 leave the controls as they are.
void TQReportEditor::Alinha(int modo) {
  if (modo < 0 || modo > 11) throw Exception(QStringLiteral("Alinhamento inválido."));
  if (modo == 0 || modo == 6) return;
  const bool janela = modo == 5 || modo == 11;
  // Past this check the modes other than 5 and 11 have a reference and at least a second control,
  // which the cases below rely on.
  if (!janela && selecao_.size() < 2)
    throw Exception(QStringLiteral("Selecione no mínimo dois componentes para alinhar."));
  // Horizontal modes work on left and width, vertical ones on top and height.
  const bool horizontal = modo < 6;
  // Returns a reference to the coordinate, so one piece of code can both read and set it on either
  // axis.
  const auto inicio = [&](rel::Controle* c) -> int& { return horizontal ? c->esquerda : c->topo; };
  const auto tamanho = [&](rel::Controle* c) { return horizontal ? c->largura : c->altura; };
  rel::Controle* ref = selecao_.isEmpty() ? nullptr : selecao_.first();
  switch (horizontal ? modo : modo - 6) {
    case 1:
      for (int i = 1; i < selecao_.size(); ++i) inicio(selecao_[i]) = inicio(ref);
      break;
    case 2: {
      // Dividing by 2.0 keeps the half pixel until the final rounding. A reference at 10 and 25
      // wide has its centre at 22.5, so a control 10 wide goes to 17.5, rounded to 18.
      const double centro = inicio(ref) + tamanho(ref) / 2.0;
      for (int i = 1; i < selecao_.size(); ++i) inicio(selecao_[i]) = ArredondaMetade(centro - tamanho(selecao_[i]) / 2.0);
      break;
    }
    case 3:
      // Lines up the far edges: with a reference at 10 and 30 wide, a control 12 wide starts at
      // 28.
      for (int i = 1; i < selecao_.size(); ++i)
        inicio(selecao_[i]) = inicio(ref) + tamanho(ref) - tamanho(selecao_[i]);
      break;
    case 4: {
      // The gap between the first two controls is repeated along the rest, in the order of
      // selection. With the first at 0 and 20 wide, and the second at 30 and 15 wide, the gap is
      // 10 and the third goes to 55. Overlapping controls give a negative gap, which is repeated
      // too.
      const int espaco = inicio(selecao_[1]) - (inicio(ref) + tamanho(ref));
      for (int i = 1; i < selecao_.size(); ++i)
        inicio(selecao_[i]) = inicio(selecao_[i - 1]) + tamanho(selecao_[i - 1]) + espaco;
      break;
    }
    case 5:
      for (rel::Controle* c : selecao_) {
        const rel::Banda* banda = BandaDe(c);
        // Horizontally the centre is that of the report's usable width, vertically that of the
        // control's own band, so controls of different bands are each centred in their own.
        const int pai = horizontal ? relatorio_->LarguraUtil() : (banda ? banda->altura : 0);
        inicio(c) = ArredondaMetade(pai / 2.0 - tamanho(c) / 2.0);
      }
      break;
  }
  superficie->update();
}

// ---- storage --------------------------------------------------------------------------

TQRTovrelaEditor::TQRTovrelaEditor(QWidget* parent) : TQReportEditor(parent) {
  setObjectName(QStringLiteral("QRTovrelaEditor"));
  // "PDes" and the other report functions are known to the expressions of
  // the layouts edited here.
  RegistraFuncoesRelatorio();
}

namespace {
// The match is case-sensitive and anywhere in the name; a name without ".QR" is used as a key in
// the database.
bool EhArquivoLayout(const QString& nome) { return nome.contains(QStringLiteral(".QR")); }
}  // namespace

void TQRTovrelaEditor::CarregaRelatorio(const QString& nome) {
  // Without a dataset nothing is loaded, not even from a file.
  if (!DataSet) return;
  try {
    QString texto;
    if (EhArquivoLayout(nome)) {
      QFile f(nome);
      if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Não foi possível ler o arquivo %1.").arg(nome));
      texto = TextoDeBytesLayout(f.readAll());
    } else {
      DataSet->Close();
      DataSet->ParamByName(DescBlobFieldName).SetAsString(nome);
      DataSet->Open();
      texto = DataSet->FieldByName(BlobFieldName).AsString();
      DataSet->Close();
    }
    // The text is read into a separate report, so a layout that fails to load leaves the one being
    // edited in place.
    auto relatorio = std::make_unique<rel::Relatorio>();
    rel::CarregaLayout(*relatorio, texto);
    DefineRelatorio(std::move(relatorio));
  } catch (...) {
    Ignora("TQRTovrelaEditor::CarregaRelatorio", "closing after a failed read", [&] { DataSet->Close(); });
    ui::MessageDlg(QStringLiteral("Erro ao abrir relatório"), ui::MsgDlgType::Error, ui::mbOK);
    // The error goes on to the caller after the message, so the caller still learns that nothing
    // was loaded.
    throw;
  }
}

void TQRTovrelaEditor::SalvaRelatorio(const QString& nome) {
  if (!DataSet) return;
  // The text is produced before a file or row is touched, so a failure here changes nothing
  // stored.
  const QString texto = rel::EscreveLayout(Relatorio());
  if (EhArquivoLayout(nome)) {
    GravaTextoArquivoLayout(nome, texto);
    return;
  }
  DataSet->Close();
  DataSet->ParamByName(DescBlobFieldName).SetAsString(nome);
  DataSet->Open();
  try {
    // With QueryInsercao set, the statement writes the row; otherwise the dataset is edited and
    // posted directly, which requires it to accept changes.
    if (QueryInsercao) {
      // The row's keys select the row the statement writes; the dataset
      // itself is not changed (it may be read-only).
      QueryInsercao->ParamByName(QStringLiteral("CODEMP"))
          .SetAsInteger(DataSet->FieldByName(QStringLiteral("CODEMP")).AsInteger());
      QueryInsercao->ParamByName(QStringLiteral("TIPO")).SetAsString(DataSet->FieldByName(QStringLiteral("TIPO")).AsString());
      QueryInsercao->ParamByName(QStringLiteral("NOME")).SetAsString(DataSet->FieldByName(QStringLiteral("NOME")).AsString());
      QueryInsercao->ParamByName(QStringLiteral("GRAF")).SetAsString(texto);
      QueryInsercao->ExecSQL();
    } else {
      DataSet->Edit();
      DataSet->FieldByName(BlobFieldName).SetAsString(texto);
      DataSet->Post();
    }
  } catch (...) {
    Ignora("TQRTovrelaEditor::SalvaRelatorio", "closing after a failed store", [&] {
      // An edit left open by a failed store is cancelled before closing, so that the half-made
      // change is discarded.
      if (DataSet->State() == db::DataSetState::Edit || DataSet->State() == db::DataSetState::Insert) DataSet->Cancel();
      DataSet->Close();
    });
    throw;
  }
  DataSet->Close();
}
