/*
 * Builds two group boxes that each hold a pair of edits and act as one control for the screen.
 * Values and colours set on a box are passed to its edits, and a text change in either edit comes
 * out through the box's OnChange. Offsets and widths are only stored by their setters; Posiciona()
 * turns them into positions on the next paint or resize. The date box can also tell whether its
 * period is valid, reading the texts themselves.
 */
#include "base/forms/intervalos.h"

#include <QLabel>

#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "platform/os/Regional.h"

namespace {

// With autoTamanho the label takes the size of its text, which "de" needs because the first search
// edit is placed after its width. "a" goes without it, since Posiciona() stretches it over the gap
// between the edits.
QLabel* RotuloIntervalo(QWidget* dono, const char* nome, const QString& texto, bool autoTamanho) {
  auto* l = new QLabel(texto, dono);
  l->setObjectName(QLatin1String(nome));
  l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  l->setAttribute(Qt::WA_TranslucentBackground);
  if (autoTamanho) l->adjustSize();
  return l;
}

QColor CorDoEdit(const QWidget* w) { return w->palette().color(QPalette::Base); }

void PintaEdit(QWidget* w, const QColor& cor) {
  // Only the Base role changes in the copied palette; the edit's other colours stay as they were.
  QPalette p = w->palette();
  p.setColor(QPalette::Base, cor);
  w->setPalette(p);
}

// The date of an edit as it reads: 0 for an empty edit; false when it holds
// a text that is no date.
bool LeDataIntervalo(const TCalendarioEdit* e, TDateTime& valor) {
  valor = 0;
  if (!e->TemConteudo()) return true;
  // Only the first ten characters count, so a time after a ten-character date is ignored:
  // "31/12/2024 10:30" is read as "31/12/2024".
  return os::TryStrToDate(e->Texto().left(10).trimmed(), valor);
}

}  // namespace

// ---- dates ---------------------------------------------------------------------

TGBIntervaloDatas::TGBIntervaloDatas(QWidget* parent) : QGroupBox(parent) {
  setObjectName(QStringLiteral("GBIntervaloDatas"));
  setFocusPolicy(Qt::TabFocus);
  calInicio = new TCalendarioEdit(this);
  calInicio->setObjectName(QStringLiteral("calInicio"));
  calFim = new TCalendarioEdit(this);
  calFim->setObjectName(QStringLiteral("calFim"));
  for (TCalendarioEdit* e : {calInicio, calFim}) {
    e->resize(larguraCalendario_, e->sizeHint().height());
    e->SetValue(0);
    // textChanged also fires for text set by code, so a setter that alters the text reaches
    // OnChange just as typing does.
    connect(e, &QLineEdit::textChanged, this, [this] {
      if (OnChange) OnChange(this);
    });
  }
  labA = RotuloIntervalo(this, "labA", QStringLiteral("a"), false);
  resize(220, 49);
  LarguraMinima();
  Posiciona();
}

// With the initial width of 94 this gives 188 + 24 = 212 plus the width of "a". Posiciona() uses
// 16 of the 24 as side margins, which leaves the label 8 pixels more than its text. It must be run
// again whenever the edit width changes.
void TGBIntervaloDatas::LarguraMinima() {
  // The box places its two dates itself, so a layout learns from here how
  // narrow it may make the box and still show both dates and the "a".
  setMinimumWidth(2 * larguraCalendario_ + labA->sizeHint().width() + 24);
}

void TGBIntervaloDatas::SetDeslocamentoTopo(int valor) {
  deslocamentoTopo_ = valor;
  // update() only queues a paint; the edits move when paintEvent() calls Posiciona(), so their
  // geometry read right after this call is still the old one.
  update();
}

void TGBIntervaloDatas::SetLarguraCalendario(int valor) {
  larguraCalendario_ = valor;
  LarguraMinima();
  update();
}

TDateTime TGBIntervaloDatas::Inicio() const { return calInicio->Value(); }
TDateTime TGBIntervaloDatas::Fim() const { return calFim->Value(); }

void TGBIntervaloDatas::SetInicio(TDateTime valor) {
  calInicio->SetValue(valor);
  update();
}

void TGBIntervaloDatas::SetFim(TDateTime valor) {
  calFim->SetValue(valor);
  update();
}

QString TGBIntervaloDatas::InicioAsString() const {
  const TDateTime v = Inicio();
  return v == 0 ? QString() : os::DateTimeToStr(v);
}

QString TGBIntervaloDatas::FimAsString() const {
  const TDateTime v = Fim();
  return v == 0 ? QString() : os::DateTimeToStr(v);
}

bool TGBIntervaloDatas::PeriodoValido() const {
  TDateTime inicio = 0, fim = 0;
  if (!LeDataIntervalo(calInicio, inicio) || !LeDataIntervalo(calFim, fim)) return false;
  // An empty edit counts as 0. Two empty edits or two equal dates give 0 and are valid, an end
  // without a start is valid for dates above 0, and a start without an end comes out negative and
  // is not.
  return fim - inicio >= 0;
}

QColor TGBIntervaloDatas::Color() const { return CorDoEdit(calInicio); }

void TGBIntervaloDatas::SetColor(const QColor& cor) {
  PintaEdit(calInicio, cor);
  PintaEdit(calFim, cor);
}

void TGBIntervaloDatas::Posiciona() {
  const int h = height(), w = width();
  // In a box 49 high with edits 21 high, (49 - 21) / 2 + 6 puts them at 20. At width 220 the first
  // edit spans 8 to 102 and the second starts at 220 - 94 - 8 = 118, so "a" is centred in the 16
  // pixels between.
  const int topo = (h - calInicio->height()) / 2 + deslocamentoTopo_;
  calInicio->setGeometry(8, topo, larguraCalendario_, calInicio->height());
  calFim->setGeometry(w - larguraCalendario_ - 8, topo, larguraCalendario_, calFim->height());
  const int fimPrimeiro = calInicio->x() + calInicio->width();
  labA->setGeometry(fimPrimeiro, topo + 3, calFim->x() - fimPrimeiro, labA->height());
}

void TGBIntervaloDatas::paintEvent(QPaintEvent* e) {
  QGroupBox::paintEvent(e);
  // Qt ignores a geometry equal to the present one, so placing the children in every paint settles
  // down instead of causing paint after paint.
  Posiciona();
}

void TGBIntervaloDatas::resizeEvent(QResizeEvent* e) {
  QGroupBox::resizeEvent(e);
  Posiciona();
}

void TGBIntervaloDatas::focusInEvent(QFocusEvent* e) {
  QGroupBox::focusInEvent(e);
  // The box itself is a tab stop and passes the focus on to the start date.
  calInicio->setFocus();
}

// ---- codes ---------------------------------------------------------------------

TGBIntervaloPesquisa::TGBIntervaloPesquisa(QWidget* parent) : QGroupBox(parent) {
  setObjectName(QStringLiteral("GBIntervaloPesquisa"));
  labDe = RotuloIntervalo(this, "labDe", QStringLiteral("de"), true);
  pesInicio = new TPesqEdit(this);
  pesInicio->setObjectName(QStringLiteral("pesInicio"));
  labA = RotuloIntervalo(this, "labA", QStringLiteral("a"), false);
  pesFim = new TPesqEdit(this);
  pesFim->setObjectName(QStringLiteral("pesFim"));
  for (TPesqEdit* e : {pesInicio, pesFim}) {
    e->resize(larguraPesquisa_, e->sizeHint().height());
    connect(e, &QLineEdit::textChanged, this, [this] {
      if (OnChange) OnChange(this);
    });
  }
  resize(232, 43);
  Posiciona();
}

void TGBIntervaloPesquisa::SetDeslocamentoTopo(int valor) {
  deslocamentoTopo_ = valor;
  update();
}

void TGBIntervaloPesquisa::SetLarguraPesquisa(int valor) {
  larguraPesquisa_ = valor;
  update();
}

QString TGBIntervaloPesquisa::FirstValue() const { return pesInicio->text(); }
QString TGBIntervaloPesquisa::SecondValue() const { return pesFim->text(); }

void TGBIntervaloPesquisa::SetFirstValue(const QString& valor) {
  pesInicio->setText(valor);
  update();
}

void TGBIntervaloPesquisa::SetSecondValue(const QString& valor) {
  pesFim->setText(valor);
  update();
}

void TGBIntervaloPesquisa::SetListTableDLG(db::DataSet* lista) {
  listTable_ = lista;
  // This and SetDataSource() set the same list in the edits, so the later call decides what they
  // search.
  pesInicio->SetListTableDLG(lista);
  pesFim->SetListTableDLG(lista);
}

void TGBIntervaloPesquisa::SetDataSource(db::DataSet* fonte) {
  dataSource_ = fonte;
  pesInicio->SetListTableDLG(fonte);
  pesFim->SetListTableDLG(fonte);
}

void TGBIntervaloPesquisa::SetDataField(const QString& campo) {
  dataField_ = campo;
  pesInicio->LookupField = campo;
  pesFim->LookupField = campo;
}

QColor TGBIntervaloPesquisa::Color() const { return CorDoEdit(pesInicio); }

void TGBIntervaloPesquisa::SetColor(const QColor& cor) {
  PintaEdit(pesInicio, cor);
  PintaEdit(pesFim, cor);
}

void TGBIntervaloPesquisa::Posiciona() {
  const int h = height(), w = width();
  // "de" is placed first because the first edit starts 4 pixels after it. If the label is 15 wide,
  // that edit runs from 27 to 121; in a box 232 wide the second starts at 130, leaving 9 pixels
  // for "a".
  labDe->move(8, (h - pesInicio->height()) / 2 + deslocamentoTopo_ + 3);
  const int topo = (h - pesInicio->height()) / 2 + deslocamentoTopo_;
  pesInicio->setGeometry(labDe->x() + labDe->width() + 4, topo, larguraPesquisa_, pesInicio->height());
  pesFim->setGeometry(w - larguraPesquisa_ - 8, topo, larguraPesquisa_, pesFim->height());
  const int fimPrimeiro = pesInicio->x() + pesInicio->width();
  labA->setGeometry(fimPrimeiro, topo + 3, pesFim->x() - fimPrimeiro, labA->height());
}

void TGBIntervaloPesquisa::paintEvent(QPaintEvent* e) {
  QGroupBox::paintEvent(e);
  Posiciona();
}

void TGBIntervaloPesquisa::resizeEvent(QResizeEvent* e) {
  QGroupBox::resizeEvent(e);
  // Places the edits at once for the new size, without waiting for the next paint.
  Posiciona();
}
