/*
 * Asks for one date or a period in a small dialog and offers it as the program's date service. The
 * window caption is more than text: btnOKClick and FormCloseQuery read it to decide which checks
 * apply, so whoever sets the caption also chooses the rules. The service keeps a single dialog
 * between calls, so edits, layout and caption carry over, and each question has to set the mode it
 * needs before the dialog is shown.
 */
#include "commercial/noteheader/filDatSaldoEstJanela.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace filDatSaldoEstJanela {

// These texts are compared whole with windowTitle(), so a caller's caption must match exactly for
// its check to apply.
const QString kCaptionSaldo = QStringLiteral("Saldo de estoque");
const QString kCaptionValidade = QStringLiteral("Data de Validade");
const QString kCaptionPromocao = QString::fromUtf8("Data Final da Promoção");
const QString kCaptionPeriodo = QString::fromUtf8("Período Negociação");
constexpr int kLargura = 193;
constexpr int kAlturaData = 101;
constexpr int kAlturaPeriodo = 164;

}  // namespace filDatSaldoEstJanela
}  // namespace

// The constructor reads this through FormCreate, so a replacement must be set before the dialog is
// created.
std::function<TDateTime()> TfrmDatSaldoEst::Hoje = [] { return os::Date(); };
std::function<int(TfrmDatSaldoEst&)> TfrmDatSaldoEst::ExecutaModal = [](TfrmDatSaldoEst& d) { return d.exec(); };

TfrmDatSaldoEst::TfrmDatSaldoEst(TDmTSI& dm, QWidget* parent) : TfTovPnl(parent), dm_(dm) {
  setObjectName(QStringLiteral("filDatSaldoEst"));
  setWindowTitle(filDatSaldoEstJanela::kCaptionSaldo);

  labDatIni = new QLabel(QStringLiteral("Data:"), pnlCentro);
  labDatIni->setObjectName(QStringLiteral("labDatIni"));
  dat = new TCalendarioEdit(pnlCentro);
  dat->setObjectName(QStringLiteral("dat"));
  labDatIni->setBuddy(dat);
  labDatFim = new QLabel(QStringLiteral("Fim:"), pnlCentro);
  labDatFim->setObjectName(QStringLiteral("labDatFim"));
  datFim = new TCalendarioEdit(pnlCentro);
  datFim->setObjectName(QStringLiteral("datFim"));
  labDatFim->setBuddy(datFim);
  labDatFim->hide();
  datFim->hide();

  auto* grade = new QGridLayout(pnlCentro);
  grade->setContentsMargins(8, 8, 8, 8);
  grade->addWidget(labDatIni, 0, 0);
  grade->addWidget(dat, 0, 1);
  grade->addWidget(labDatFim, 1, 0);
  grade->addWidget(datFim, 1, 1);
  grade->setColumnStretch(1, 1);

  auto* barra = new QHBoxLayout(pnlBotoes);
  barra->setContentsMargins(3, 5, 3, 3);
  btnOK = new QPushButton(QStringLiteral("&Ok"), pnlBotoes);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  barra->addWidget(btnOK);
  barra->addStretch(1);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });

  setTabOrder(dat, datFim);
  setTabOrder(datFim, btnOK);
  resize(filDatSaldoEstJanela::kLargura, filDatSaldoEstJanela::kAlturaData);
  // Runs last because FormCreate uses btnOK and dat, which must exist by then.
  FormCreate();
}

void TfrmDatSaldoEst::FormCreate() {
  TfTovPnl::FormCreate();
  btnOK->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton, nullptr, this));
  int ano = 0, mes = 0, dia = 0;
  os::DecodeDate(Hoje(), ano, mes, dia);
  // Only the year of Hoje counts, so every day of one year gives the same default.
  dat->SetValue(os::EncodeDate(ano - 1, 12, 31));
  dat->setFocus();
}

// The caption set here replaces any earlier one, so the checks for validity and promotion dates do
// not apply to a period. The dialog stays in this layout until ModoData is called.
int TfrmDatSaldoEst::PerguntaPeriodo() {
  labDatIni->setText(QString::fromUtf8("Início:"));
  datFim->show();
  labDatFim->show();
  resize(width(), filDatSaldoEstJanela::kAlturaPeriodo);
  setWindowTitle(filDatSaldoEstJanela::kCaptionPeriodo);
  return ExecutaModal(*this);
}

// Undoes PerguntaPeriodo on the kept dialog. Resetting the caption also drops the check that an
// earlier caption had switched on.
void TfrmDatSaldoEst::ModoData() {
  labDatIni->setText(QStringLiteral("Data:"));
  datFim->hide();
  labDatFim->hide();
  resize(width(), filDatSaldoEstJanela::kAlturaData);
  setWindowTitle(filDatSaldoEstJanela::kCaptionSaldo);
}

TDateTime TfrmDatSaldoEst::Data() const { return dat->Value(); }
TDateTime TfrmDatSaldoEst::DataFim() const { return datFim->Value(); }

// A failed check raises before accept() is reached, so the dialog stays open. Under other captions
// any date passes, an empty one (0) included.
void TfrmDatSaldoEst::btnOKClick() {
  const QString titulo = windowTitle();
  if (titulo == filDatSaldoEstJanela::kCaptionValidade && Data() == 0)
    throw Exception(QStringLiteral("Data de Validade deve ser informada."));
  if (titulo == filDatSaldoEstJanela::kCaptionPromocao) {
    const TDateTime data = Data();
    // Both sides are cut to the day, so the server's current date is accepted whatever the time.
    // An empty date is refused with the same message.
    if (data == 0 || os::DateOf(data) < os::DateOf(dm_.DataServidor()))
      throw Exception(QString::fromUtf8("A data final da promoção não pode ser menor que a data corrente."));
  }
  accept();
}

// OK closes through accept() and does not come here, which is why this can refuse every attempt
// under the validity caption without locking the user in.
bool TfrmDatSaldoEst::FormCloseQuery() {
  if (windowTitle() != filDatSaldoEstJanela::kCaptionValidade) return true;
  ui::ShowMessage(QStringLiteral("Informe a Data de Validade e clique no botão Ok."));
  return false;
}

// Returning without the inherited reject() is what keeps the window open.
void TfrmDatSaldoEst::reject() {
  if (!FormCloseQuery()) return;
  TfTovPnl::reject();
}

// ---- the date service ------------------------------------------------------------------

TfilDatSaldoEstJanela::TfilDatSaldoEstJanela(TDmTSI& dm, QObject* dono) : TfilDatSaldoEst(dono), dm_(dm) {}

// The dialog is created without a parent, so this object owns it; deleting null is harmless if
// nothing was ever asked.
TfilDatSaldoEstJanela::~TfilDatSaldoEstJanela() { delete janela_; }

TfrmDatSaldoEst& TfilDatSaldoEstJanela::Janela() {
  if (!janela_) janela_ = new TfrmDatSaldoEst(dm_);
  return *janela_;
}

// The modal result is not looked at: a dialog closed without OK also returns the date that the
// edit holds.
TDateTime TfilDatSaldoEstJanela::PerguntaData(TDateTime data) {
  TfrmDatSaldoEst& j = Janela();
  j.ModoData();
  if (data != 0) j.dat->SetValue(data);
  TfrmDatSaldoEst::ExecutaModal(j);
  return j.Data();
}

bool TfilDatSaldoEstJanela::PerguntaDataTitulo(const QString& titulo, TDateTime& data) {
  TfrmDatSaldoEst& j = Janela();
  j.ModoData();
  // Must come after ModoData, which sets its own caption and would otherwise switch off the checks
  // of this one.
  j.setWindowTitle(titulo);
  j.dat->SetValue(data);
  const int r = TfrmDatSaldoEst::ExecutaModal(j);
  // Written back on cancel too, so the caller has to test the result before using the date.
  data = j.Data();
  return r == QDialog::Accepted;
}

// ModoData is not needed first, since the dialog's own PerguntaPeriodo sets labels, height and
// caption. Both dates are written back however the window was closed.
void TfilDatSaldoEstJanela::PerguntaPeriodo(TDateTime& inicio, TDateTime& fim) {
  TfrmDatSaldoEst& j = Janela();
  if (inicio != 0) j.dat->SetValue(inicio);
  if (fim != 0) j.datFim->SetValue(fim);
  j.PerguntaPeriodo();
  inicio = j.Data();
  fim = j.DataFim();
}

// The factory holds dm by reference, so dm must outlive every use of the registration. The
// application object is looked up when the factory runs, not when it is registered.
void RegistraFilDatSaldoEst(TDmTSI& dm) {
  RegistroFilDatSaldoEst::Registra([&dm] { return new TfilDatSaldoEstJanela(dm, QCoreApplication::instance()); });
}
