#include "base/componentes/CalendarioEdit.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {

// Number of year letters ("y", or "a" in Portuguese formats) of the short
// date format.
int LetrasAno() {
  int n = 0;
  for (QChar c : os::Regional().ShortDateFormat) {
    const QChar l = c.toLower();
    if (l == QLatin1Char('y') || l == QLatin1Char('a')) ++n;
  }
  return n;
}

QString TextoDoEdit(const QLineEdit* edit) {
  if (const auto* t = qobject_cast<const TTovEdit*>(edit)) return t->Texto();
  return edit->text();
}

// Only separators and blanks: the empty date.
bool DataVazia(QString t) {
  const os::FormatSettings& rs = os::Regional();
  t.remove(rs.DateSeparator).remove(rs.TimeSeparator).remove(QLatin1Char(' ')).remove(QLatin1Char('_'));
  return t.isEmpty();
}

QPushButton* BotaoCor(QWidget* dono, const char* nome, const QString& texto, const char* cor) {
  auto* b = new QPushButton(texto, dono);
  b->setObjectName(QLatin1String(nome));
  b->setFocusPolicy(Qt::NoFocus);
  b->setFlat(true);
  b->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(QLatin1String(cor)));
  return b;
}

}  // namespace

// ---- pop-up ------------------------------------------------------------------------

QString TFCalendPop::NomeMes(int mes) {
  static const QStringList nomes{QStringLiteral("Janeiro"), QStringLiteral("Fevereiro"), QStringLiteral("Março"),
                                 QStringLiteral("Abril"),   QStringLiteral("Maio"),      QStringLiteral("Junho"),
                                 QStringLiteral("Julho"),   QStringLiteral("Agosto"),    QStringLiteral("Setembro"),
                                 QStringLiteral("Outubro"), QStringLiteral("Novembro"),  QStringLiteral("Dezembro")};
  return nomes.value(mes - 1);
}

TFCalendPop::TFCalendPop(QWidget* owner) : QWidget(owner, Qt::Popup) {
  setObjectName(QStringLiteral("FCalendPop"));
  setWindowTitle(QStringLiteral("Calendário"));
  setFixedSize(167, 150);
  QFont fonte = font();
  fonte.setFamily(QStringLiteral("Arial"));
  fonte.setBold(true);
  fonte.setPointSize(10);
  setFont(fonte);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(2, 2, 2, 2);
  v->setSpacing(1);

  auto* topo = new QHBoxLayout;
  MesAnt01 = BotaoCor(this, "MesAnt01", QString(), "red");
  pan001 = new QLabel(this);
  pan001->setObjectName(QStringLiteral("pan001"));
  pan001->setAlignment(Qt::AlignCenter);
  QFont titulo(QStringLiteral("Courier New"));
  titulo.setBold(true);
  titulo.setItalic(true);
  pan001->setFont(titulo);
  MesSeg01 = BotaoCor(this, "MesSeg01", QString(), "navy");
  topo->addWidget(MesAnt01);
  topo->addWidget(pan001, 1);
  topo->addWidget(MesSeg01);
  v->addLayout(topo);

  Calendar01 = new QCalendarWidget(this);
  Calendar01->setObjectName(QStringLiteral("Calendar01"));
  Calendar01->setFirstDayOfWeek(Qt::Sunday);
  Calendar01->setNavigationBarVisible(false);
  Calendar01->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  Calendar01->setFont(QFont(QStringLiteral("Courier New")));
  v->addWidget(Calendar01, 1);

  // The bottom panel: the year and its buttons, "Data em branco" and "Ok".
  pan002 = new QFrame(this);
  pan002->setObjectName(QStringLiteral("pan002"));
  auto* base = new QHBoxLayout(pan002);
  base->setContentsMargins(0, 0, 0, 0);
  base->setSpacing(1);
  BMenosAno01 = BotaoCor(pan002, "BMenosAno01", QStringLiteral("-"), "red");
  labAno01 = new QLabel(pan002);
  labAno01->setObjectName(QStringLiteral("labAno01"));
  labAno01->setAlignment(Qt::AlignCenter);
  BMaisAno01 = BotaoCor(pan002, "BMaisAno01", QStringLiteral("+"), "navy");
  btnLixo01 = new QToolButton(pan002);
  btnLixo01->setObjectName(QStringLiteral("btnLixo01"));
  btnLixo01->setToolTip(QStringLiteral("Data em branco"));
  btnLixo01->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
  btnLixo01->setFocusPolicy(Qt::NoFocus);
  BOK01 = new QPushButton(QStringLiteral("Ok"), pan002);
  BOK01->setObjectName(QStringLiteral("BOK01"));
  BOK01->setDefault(true);
  BOK01->setFocusPolicy(Qt::NoFocus);
  BOK01->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  base->addWidget(BMenosAno01);
  base->addWidget(labAno01, 1);
  base->addWidget(BMaisAno01);
  base->addWidget(btnLixo01);
  base->addWidget(BOK01);
  v->addWidget(pan002);

  connect(MesAnt01, &QPushButton::clicked, this, [this] { MesAnterior(); });
  connect(MesSeg01, &QPushButton::clicked, this, [this] { MesSeguinte(); });
  connect(BMenosAno01, &QPushButton::clicked, this, [this] { AnoAnterior(); });
  connect(BMaisAno01, &QPushButton::clicked, this, [this] { AnoSeguinte(); });
  connect(BOK01, &QPushButton::clicked, this, [this] { BOK01Click(); });
  connect(btnLixo01, &QToolButton::clicked, this, [this] { btnLixo01Click(); });
  connect(Calendar01, &QCalendarWidget::selectionChanged, this, [this] {
    AtualizaTitulos();
    EscreveData();
  });
  connect(Calendar01, &QCalendarWidget::clicked, this, [this] { EscreveData(); });
  connect(Calendar01, &QCalendarWidget::activated, this, [this] {
    ModalResult = ui::mrOk;
    Fecha();
  });
  Calendar01->installEventFilter(this);
  for (QWidget* w : Calendar01->findChildren<QWidget*>()) w->installEventFilter(this);
  pan001->installEventFilter(this);
  pan002->installEventFilter(this);
  AtualizaTitulos();
}

TDateTime TFCalendPop::Value() const { return os::FromQDate(Calendar01->selectedDate()); }

void TFCalendPop::SetValue(TDateTime valor) { MoveData(os::ToQDate(valor)); }

void TFCalendPop::MoveData(const QDate& data) {
  if (!data.isValid()) return;
  Calendar01->setSelectedDate(data);
  Calendar01->setCurrentPage(data.year(), data.month());
  AtualizaTitulos();
}

void TFCalendPop::AtualizaTitulos() {
  const QDate d = Calendar01->selectedDate();
  const int mes = d.month();
  pan001->setText(NomeMes(mes));
  MesAnt01->setText(NomeMes(mes == 1 ? 12 : mes - 1).left(3));
  MesSeg01->setText(NomeMes(mes == 12 ? 1 : mes + 1).left(3));
  labAno01->setText(QString::number(d.year()));
}

void TFCalendPop::PreparaParaEdit(QLineEdit* edit) {
  armado_ = false;
  const QString t = TextoDoEdit(edit).trimmed();
  TDateTime v = 0;
  // The time part is taken at every opening (00:00:00 for a date alone),
  // so that a time of an earlier edit or opening never comes back.
  if (os::TryStrToDateTime(t, v)) hora_ = os::FormatDateTime(QStringLiteral("hh:nn:ss"), v);
  if (os::TryStrToDateTime(t, v) || os::TryStrToDate(t.left(10), v)) MoveData(os::ToQDate(os::DateOf(v)));
  edit_ = edit;
  QScreen* tela = edit->screen() ? edit->screen() : QGuiApplication::primaryScreen();
  if (tela) move(PosicaoPopup(edit, size(), tela->geometry()));
  armado_ = true;
  ModalResult = 0;
  AtualizaTitulos();
}

void TFCalendPop::EscreveData() {
  if (!armado_ || !edit_) return;
  QString texto = os::FormatDateTime(os::Regional().ShortDateFormat, Value());
  if (RetornaTime) texto += QLatin1Char(' ') + hora_;
  EscreveNoEdit(edit_, texto);
}

void TFCalendPop::MesAnterior() { MoveData(Calendar01->selectedDate().addMonths(-1)); }
void TFCalendPop::MesSeguinte() { MoveData(Calendar01->selectedDate().addMonths(1)); }

void TFCalendPop::AnoAnterior() {
  const QDate d = Calendar01->selectedDate();
  if (LetrasAno() == 2) {
    // The years stay in one century: 1900 goes to 1999.
    const int seculo = d.year() / 100 * 100;
    MoveData(d.addYears(((d.year() % 100) + 99) % 100 + seculo - d.year()));
  } else {
    MoveData(d.addYears(-1));
  }
}

void TFCalendPop::AnoSeguinte() {
  const QDate d = Calendar01->selectedDate();
  if (LetrasAno() == 2) {
    const int seculo = d.year() / 100 * 100;
    MoveData(d.addYears(((d.year() % 100) + 1) % 100 + seculo - d.year()));
  } else {
    MoveData(d.addYears(1));
  }
}

void TFCalendPop::BOK01Click() {
  EscreveData();
  ModalResult = ui::mrOk;
  Fecha();
}

void TFCalendPop::btnLixo01Click() {
  if (armado_ && edit_) {
    if (auto* db = qobject_cast<TCalendarioDBEdit*>(edit_.data())) db->Clear();
    else edit_->clear();
  }
  ModalResult = ui::mrNo;
  Fecha();
}

void TFCalendPop::Fecha() {
  armado_ = false;
  edit_ = nullptr;
  hide();
}

void TFCalendPop::hideEvent(QHideEvent* e) {
  armado_ = false;
  edit_ = nullptr;
  QWidget::hideEvent(e);
}

bool TFCalendPop::Tecla(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      if (!ctrl) return false;
      [[fallthrough]];
    case Qt::Key_PageUp: MesAnterior(); return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
      if (!ctrl) return false;
      [[fallthrough]];
    case Qt::Key_PageDown: MesSeguinte(); return true;
    case Qt::Key_Plus: AnoSeguinte(); return true;
    case Qt::Key_Minus: AnoAnterior(); return true;
    case Qt::Key_Escape:
      ModalResult = ui::mrCancel;
      Fecha();
      return true;
    default: return false;
  }
}

bool TFCalendPop::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress && Tecla(static_cast<QKeyEvent*>(e))) return true;
  if ((o == pan001 || o == pan002) && e->type() == QEvent::MouseButtonDblClick) {
    Fecha();
    return true;
  }
  return QWidget::eventFilter(o, e);
}

void TFCalendPop::keyPressEvent(QKeyEvent* e) {
  if (!Tecla(e)) QWidget::keyPressEvent(e);
}

// ---- date edits ------------------------------------------------------------------------

TCalendarioEdit::TCalendarioEdit(QWidget* parent) : TTovEdit(parent) {
  SetEditMask(MascaraData());
  setMaxLength(10);
  resize(106, height());
  TrocaBotao(new TCalendarioButton, [this] { AbreCalendario(); });
}

void TCalendarioEdit::AbreCalendario() {
  if (!isEnabled()) return;
  if (!pop_) pop_ = new TFCalendPop(this);
  pop_->PreparaParaEdit(this);
  pop_->show();
}

TDateTime TCalendarioEdit::Value() const {
  const QString t = Texto().left(10).trimmed();
  if (DataVazia(t)) return 0;
  TDateTime v = 0;
  if (!os::TryStrToDate(t, v)) return 0;
  return v;
}

void TCalendarioEdit::SetValue(TDateTime valor) {
  if (valor == 0) clear();
  else setText(os::FormatDateTime(os::Regional().ShortDateFormat, valor));
}

void TCalendarioEdit::Sair() {
  const QString t = Texto().left(10).trimmed();
  try {
    SetValue(DataVazia(t) ? 0 : os::StrToDate(t));
  } catch (...) {
    selectAll();
    if (hasFocus()) FocaControle(this);
    throw;
  }
  TTovEdit::Sair();
}

TDataHoraEdit::TDataHoraEdit(QWidget* parent) : TCalendarioEdit(parent) {
  // The date's mask followed by the long time, every place a digit.
  const QString data = MascaraData();
  QString hora = os::FormatDateTime(os::Regional().LongTimeFormat, 0);
  for (QChar& c : hora)
    if (c != os::Regional().TimeSeparator) c = QLatin1Char('9');
  const qsizetype fim = data.indexOf(QLatin1Char(';'));
  SetEditMask(data.left(fim) + QLatin1Char(' ') + hora + data.mid(fim));
  setMaxLength(data.left(fim).size() + hora.size());
  resize(fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + 40, height());
}

void TDataHoraEdit::AbreCalendario() {
  TCalendarioEdit::AbreCalendario();
  if (Calendario()) Calendario()->RetornaTime = true;
}

QString TDataHoraEdit::Resposta() const {
  const QString t = Texto().trimmed();
  if (DataVazia(t)) return QString();
  const qsizetype branco = t.indexOf(QLatin1Char(' '));
  if (branco > 0 && DataVazia(t.mid(branco))) return t.left(branco);
  return t;
}

void TDataHoraEdit::SetDataHora(TDateTime valor) {
  if (valor == 0) clear();
  else setText(os::FormatDateTime(os::Regional().ShortDateFormat + QLatin1Char(' ') + os::Regional().LongTimeFormat, valor));
}

void TDataHoraEdit::Sair() { TTovEdit::Sair(); }

TCalendarioDBEdit::TCalendarioDBEdit(QWidget* parent) : TTovDBEdit(parent) {
  TrocaBotao(new TCalendarioButton, [this] { AbreCalendario(); });
}

void TCalendarioDBEdit::AbreCalendario() {
  if (Link()->ReadOnly || !Link()->Edit()) {
    Bipe();
    return;
  }
  if (!pop_) pop_ = new TFCalendPop(this);
  pop_->PreparaParaEdit(this);
  pop_->show();
}

void TCalendarioDBEdit::Clear() {
  clear();
  db::Field* f = GetField();
  if (f && Link()->Edit()) {
    f->Clear();
    Link()->Modified = false;
  }
}
