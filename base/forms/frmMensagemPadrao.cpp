#include "base/forms/frmMensagemPadrao.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <exception>

#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {

TfrmMensagemPadrao* g_mensagemPadrao = nullptr;

const char* const kCarregando = "Carregando os dados, aguarde... ";

TfrmMensagemPadrao& JanelaMensagem() {
  if (!g_mensagemPadrao) new TfrmMensagemPadrao();
  return *g_mensagemPadrao;
}

// Shows an error of the opening once, on the interface thread, through the
// program's error display (an abort shows nothing).
void MostraFalha(std::exception_ptr erro) {
  try {
    std::rethrow_exception(erro);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    // A mouse capture would keep the error box from getting the clicks.
    if (QWidget* w = QWidget::mouseGrabber()) w->releaseMouse();
    ReportException(e);
  } catch (...) {
    ReportCurrentException();
  }
}

// Opens one query on its own connection. The query is pointed at that
// connection only while the worker runs; the interface thread does not touch
// it until the worker ended.
class TMyThread : public QThread {
 public:
  TMyThread(db::Query& query, db::Connection& principal)
      : query_(query),
        principal_(principal),
        params_(principal.Params()),
        codUsu_(principal.SessionValue(QStringLiteral("CODUSU"))) {}

  std::exception_ptr Erro;  // what the opening raised (empty until a failure)
  std::atomic<bool> Terminou{false};

 protected:
  void run() override {
    Erro = nullptr;
    try {
      db::Connection conexao(QStringLiteral("DBNNoruxCarga"));
      conexao.Open(params_);
      // Views and triggers read the logged user from the session.
      if (!codUsu_.isEmpty()) conexao.SetSessionValue(QStringLiteral("CODUSU"), codUsu_);
      query_.SetDatabase(&conexao);
      try {
        query_.Open();
      } catch (...) {
        Devolve();
        throw;
      }
      Devolve();
    } catch (...) {
      Erro = std::current_exception();
    }
    Terminou = true;
  }

 private:
  // Statements prepared on the worker's connection are dropped before it
  // closes, and the query goes back to the main connection.
  void Devolve() {
    query_.UnPrepare();
    query_.SetDatabase(&principal_);
  }

  db::Query& query_;
  db::Connection& principal_;
  db::ConnectionParams params_;
  QString codUsu_;
};

// The query's own connection when it has one, else the program's; nullptr
// when none is connected.
db::Connection* ConexaoDa(db::Query& q) {
  try {
    return &q.Database();
  } catch (...) {
    return nullptr;
  }
}

// What the opening raised, empty when it opened.
std::exception_ptr AbreNaThreadDaInterface(db::DataSet& ds) {
  try {
    ds.Open();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

std::exception_ptr AbreEmOutraConexao(db::Query& q, db::Connection& principal, TfrmMensagemPadrao& janela) {
  // A query that names no connection goes back to naming none.
  const bool padrao = &principal == db::Connection::Default();
  // Statements the query keeps prepared belong to the main connection: they
  // are dropped so that the worker prepares its own (the query is read
  // unprepared from then on).
  q.UnPrepare();

  // The open's own events run here, on the interface thread; the worker
  // only reads the rows. The grid models hear of the new rows afterwards.
  const db::DataSetEvent antes = q.BeforeOpen, depois = q.AfterOpen, rolagem = q.AfterScroll;
  try {
    if (antes) antes(q);
  } catch (...) {
    return std::current_exception();
  }
  q.BeforeOpen = nullptr;
  q.AfterOpen = nullptr;
  q.AfterScroll = nullptr;
  q.DisableControls();

  TMyThread thread(q, principal);
  thread.start();
  while (!thread.Terminou) {
    thread.wait(QDeadlineTimer(250));
    if (thread.Terminou) break;
    janela.AvancaBarra();
    QCoreApplication::processEvents();
  }
  thread.wait();

  if (padrao) q.SetDatabase(nullptr);
  q.BeforeOpen = antes;
  q.AfterOpen = depois;
  q.AfterScroll = rolagem;
  q.EnableControls();
  if (thread.Erro) return thread.Erro;
  try {
    if (depois) depois(q);
    if (rolagem) rolagem(q);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace

TfrmMensagemPadrao::TfrmMensagemPadrao(QWidget* parent) : QDialog(parent) {
  g_mensagemPadrao = this;
  setObjectName(QStringLiteral("frmMensagemPadrao"));
  // Dialog border without border icons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QApplication::applicationDisplayName());
  resize(360, 110);

  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(0, 0, 0, 0);
  pnlFundo = new QFrame(this);
  pnlFundo->setObjectName(QStringLiteral("pnlFundo"));
  pnlFundo->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlFundo->setLineWidth(2);
  raiz->addWidget(pnlFundo);
  auto* fundo = new QVBoxLayout(pnlFundo);
  fundo->setContentsMargins(2, 2, 2, 2);

  pnlMensagem = new QFrame(pnlFundo);
  pnlMensagem->setObjectName(QStringLiteral("pnlMensagem"));
  fundo->addWidget(pnlMensagem, 1);
  auto* mensagem = new QVBoxLayout(pnlMensagem);
  mensagem->setContentsMargins(8, 8, 8, 8);
  lblMensagem = new QLabel(pnlMensagem);
  lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
  lblMensagem->setWordWrap(true);
  lblMensagem->setAlignment(Qt::AlignCenter);
  QFont negrito = lblMensagem->font();
  if (QFontDatabase::hasFamily(QStringLiteral("Arial"))) negrito.setFamily(QStringLiteral("Arial"));
  negrito.setBold(true);
  lblMensagem->setFont(negrito);
  mensagem->addWidget(lblMensagem, 1);

  pBar = new QProgressBar(pnlFundo);
  pBar->setObjectName(QStringLiteral("pBar"));
  pBar->setRange(0, 100);
  pBar->setValue(0);
  pBar->setTextVisible(false);
  pBar->setVisible(false);
  fundo->addWidget(pBar);

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(250);
  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

TfrmMensagemPadrao::~TfrmMensagemPadrao() {
  if (g_mensagemPadrao == this) g_mensagemPadrao = nullptr;
}

TfrmMensagemPadrao* TfrmMensagemPadrao::Instancia() { return g_mensagemPadrao; }

void TfrmMensagemPadrao::AvancaBarra() {
  const int proximo = pBar->value() + 10;
  pBar->setValue(proximo > pBar->maximum() ? pBar->minimum() : proximo);
}

void TfrmMensagemPadrao::TimerTimer() {
  if (pBar->isVisible()) AvancaBarra();
}

void TfrmMensagemPadrao::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Centred on the program's main window (the screen without one).
  QWidget* principal = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->isVisible() && !qobject_cast<QDialog*>(w)) {
      principal = w;
      break;
    }
  QRect area = frameGeometry();
  if (principal) area.moveCenter(principal->frameGeometry().center());
  else if (QScreen* tela = screen()) area.moveCenter(tela->availableGeometry().center());
  move(area.topLeft());
  lblMensagem->repaint();
}

void TfrmMensagemPadrao::keyPressEvent(QKeyEvent* e) {
  // Esc does not close the wait window.
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TfrmMensagemPadrao::closeEvent(QCloseEvent* e) {
  // Only the routines close it.
  if (!fechando_) e->ignore();
  else QDialog::closeEvent(e);
}

void MostraMensagemPadrao(const QString& texto) {
  if (texto.isEmpty()) return;
  TfrmMensagemPadrao& janela = JanelaMensagem();
  janela.lblMensagem->setText(texto);
  janela.Timer->start();
  janela.show();
  janela.raise();
  janela.activateWindow();
  QCoreApplication::processEvents();
}

void MostraMensagemProgresso(const QString& texto) {
  if (texto.isEmpty()) return;
  TfrmMensagemPadrao& janela = JanelaMensagem();
  janela.pBar->setVisible(true);
  janela.Timer->setInterval(250);
  MostraMensagemPadrao(texto);
}

void FechaMensagemPadrao() {
  TfrmMensagemPadrao* janela = g_mensagemPadrao;
  if (!janela) return;
  janela->Timer->stop();
  janela->fechando_ = true;
  janela->close();
  delete janela;
}

namespace {

// Opens the dataset under the wait window; what the opening raised, empty
// when it opened. The window is freed before this returns.
std::exception_ptr AbreAguardando(db::DataSet& dataSet) {
  if (dataSet.Active()) return nullptr;
  TfrmMensagemPadrao& janela = JanelaMensagem();
  janela.lblMensagem->setText(QString::fromUtf8(kCarregando));
  janela.pBar->setVisible(true);
  // Nothing else of the program takes input while the window waits.
  if (janela.isVisible()) janela.hide();
  janela.setWindowModality(Qt::ApplicationModal);
  janela.show();
  janela.raise();
  QCoreApplication::processEvents();

  struct Fecha {
    ~Fecha() { FechaMensagemPadrao(); }
  } fecha;

  auto* query = qobject_cast<db::Query*>(&dataSet);
  db::Connection* principal = query ? ConexaoDa(*query) : nullptr;
  // Inside a transaction only the caller's connection sees its own rows.
  if (!query || !principal || principal->InTransaction()) return AbreNaThreadDaInterface(dataSet);
  return AbreEmOutraConexao(*query, *principal, janela);
}

}  // namespace

void AbreDataSetAguardando(db::DataSet& dataSet) {
  if (std::exception_ptr erro = AbreAguardando(dataSet)) MostraFalha(erro);
}

void AbreDataSetAguardandoOuLanca(db::DataSet& dataSet) {
  if (std::exception_ptr erro = AbreAguardando(dataSet)) std::rethrow_exception(erro);
}
