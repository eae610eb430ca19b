/*
 * Asks the two questions of a note cancellation in modal dialogs built in code. Each constructor
 * lays out its controls on pnlCentro, connects OK to its own btnOKClick and ends with FormCreate.
 * The caller runs Executa, which shows the dialog and turns its result into true or false. A check
 * that fails in btnOKClick throws before accept, so the dialog is not accepted with bad input, and
 * the answer stays in the public controls for the caller to read.
 */
#include "commercial/central/filCancelamento.h"

#include <QDateTimeEdit>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/ClassRegistry.h"

// Both hooks start empty, and Executa then falls back to exec(). A hook that is set replaces the
// modal loop and must return QDialog::Accepted to count as a confirmation.
std::function<int(TfilCancelamento&)> TfilCancelamento::ExecutaModal;
std::function<int(TfrmProtcCanNfeM168&)> TfrmProtcCanNfeM168::ExecutaModal;

TfilCancelamento::TfilCancelamento(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("filCancelamento"));
  setWindowTitle(QStringLiteral("Cancelamento"));
  auto* l = new QVBoxLayout(pnlCentro);
  auto* rotulo = new QLabel(QStringLiteral("Motivo:"), pnlCentro);
  strMot = new QLineEdit(pnlCentro);
  strMot->setObjectName(QStringLiteral("strMot"));
  strMot->setMaxLength(45);
  rotulo->setBuddy(strMot);
  l->addWidget(rotulo);
  l->addWidget(strMot);
  btnHelp->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(420, 120);
  FormCreate();
}

void TfilCancelamento::btnOKClick() {
  // The text is trimmed for the check alone, so a reason of blanks is refused while strMot keeps
  // what was typed, outer spaces included.
  if (strMot->text().trimmed().isEmpty()) throw Exception(QStringLiteral("Para cancelar é necessário ter um motivo."));
  accept();
}

bool TfilCancelamento::Executa() { return (ExecutaModal ? ExecutaModal(*this) : exec()) == QDialog::Accepted; }

TfrmProtcCanNfeM168::TfrmProtcCanNfeM168(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmProtcCanNfeM168"));
  HelpContext = 2035;
  auto* g = new QGridLayout(pnlCentro);
  labNfe = new QLabel(pnlCentro);
  labNfe->setObjectName(QStringLiteral("labNfe"));
  QFont negrito = labNfe->font();
  negrito.setBold(true);
  labNfe->setFont(negrito);
  labMensagem = new QLabel(pnlCentro);
  labMensagem->setObjectName(QStringLiteral("labMensagem"));
  labMensagem->setWordWrap(true);
  ediProtocoloCancNFeM168 = new QLineEdit(pnlCentro);
  ediProtocoloCancNFeM168->setObjectName(QStringLiteral("ediProtocoloCancNFeM168"));
  edidatahoraprotoc = new QDateTimeEdit(pnlCentro);
  edidatahoraprotoc->setObjectName(QStringLiteral("edidatahoraprotoc"));
  edidatahoraprotoc->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  edidatahoraprotoc->setDateTime(QDateTime::currentDateTime());
  auto* rotProt = new QLabel(QStringLiteral("Número do Protocolo de cancelamento (*):"), pnlCentro);
  rotProt->setBuddy(ediProtocoloCancNFeM168);
  auto* rotData = new QLabel(QStringLiteral("Data/Hora da emissão do protocolo (*):"), pnlCentro);
  rotData->setBuddy(edidatahoraprotoc);
  g->addWidget(labNfe, 0, 0, 1, 2);
  g->addWidget(labMensagem, 1, 0, 1, 2);
  g->addWidget(rotProt, 2, 0);
  g->addWidget(ediProtocoloCancNFeM168, 2, 1);
  g->addWidget(rotData, 3, 0);
  g->addWidget(edidatahoraprotoc, 3, 1);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(560, 260);
  // Has to stay last: the override below writes into labMensagem and reads dm_, so both must exist
  // by now. Called from this constructor, it runs this class's version, not that of a class
  // derived from it.
  FormCreate();
}

void TfrmProtcCanNfeM168::FormCreate() {
  TfTovOkCan::FormCreate();
  const qint64 dias = dm_.ParamInteiro(QStringLiteral("DIASCANNOTA"));
  // A limit of zero or less falls back to 7 days, so the texts say 168 hours; a DIASCANNOTA of 1
  // gives 24.
  const qint64 horas = (dias <= 0 ? 7 : dias) * 24;
  setWindowTitle(QStringLiteral("Protocolo de cancelamento de NF-e emitida a mais de %1 horas").arg(horas));
  labMensagem->setText(
      QStringLiteral("Cancelamento de NF-e acima do prazo de %1 horas (ATO COTEPE/ICMS 33/08).\r\nEntrar em contato com "
                     "Administração Fazendária de sua circunscrição.\r\nInforme o número e a data do protocolo de "
                     "cancelamento.\r\nA Tovrela NÃO se responsabiliza por cancelamentos efetuados sem o devido\r\n"
                     "respaldo legal.")
          .arg(horas));
}

void TfrmProtcCanNfeM168::ExibeNota(qint64 numNota) { labNfe->setText(QStringLiteral("NF-e número %1.").arg(numNota)); }

void TfrmProtcCanNfeM168::btnOKClick() {
  if (ediProtocoloCancNFeM168->text().trimmed().isEmpty()) {
    ediProtocoloCancNFeM168->setFocus();
    throw Exception(QStringLiteral("Informe o protocolo de cancelamento."));
  }
  // The display format set in the constructor yields 19 characters, 10 for the date, one space and
  // 8 for the time. Changing that format means changing this number too.
  if (edidatahoraprotoc->text().trimmed().size() != 19)
    throw Exception(
        QStringLiteral("Utilize este formato \"dd/mm/yyyy hh:nn:ss\" para a data e hora da emissão protocolo."));
  accept();
}

bool TfrmProtcCanNfeM168::Executa() { return (ExecutaModal ? ExecutaModal(*this) : exec()) == QDialog::Accepted; }

void RegistraDialogosCancelamento() {
  // The data module is fetched when the dialog is created, not when the class is registered.
  ui::RegistraClasse(QStringLiteral("TfrmProtcCanNfeM168"),
                     [](QWidget* p) -> QWidget* { return new TfrmProtcCanNfeM168(DmTSI(), p); });
}
