/*
 * Builds the dialog that picks a printer and a period and writes the movement file for them. The
 * constructor resolves the company and fills the printer list, and GerarArquivo hands the
 * selection to a TArquivoMovimento whose callbacks sign the file and report progress. A company
 * error found while opening is kept in erroEmpresa_ and thrown only when a file is requested. The
 * stop button and the progress callback communicate through parar_, which works because the
 * callback pumps the event loop while the file is being written.
 */
#include "pos/paf/forms/frmGeraArquivoMovto.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "platform/db/Connection.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "pos/drivers/ecf.h"
#include "pos/paf/dmArquivoMovimento.h"
#include "pos/paf/forms/telasPAF.h"
#include "pos/paf/moduloPDV.h"
#include "pos/retail/dmNotas.h"

TfrmGeraArquivoMovto::TfrmGeraArquivoMovto(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmGeraArquivoMovto"));
  setWindowTitle(QStringLiteral("Geração do Arquivo de Movimentos"));
  auto* g = new QGridLayout(pnlCentro);
  g->addWidget(new QLabel(QStringLiteral("Impressora:"), pnlCentro), 0, 0);
  pesqImpressora = new QComboBox(pnlCentro);
  pesqImpressora->setObjectName(QStringLiteral("pesqImpressora"));
  g->addWidget(pesqImpressora, 0, 1, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("Data Inicial:"), pnlCentro), 1, 0);
  calDataInicial = new TCalendarioEdit(pnlCentro);
  calDataInicial->setObjectName(QStringLiteral("calDataInicial"));
  g->addWidget(calDataInicial, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Data Final:"), pnlCentro), 1, 2);
  calDataFinal = new TCalendarioEdit(pnlCentro);
  calDataFinal->setObjectName(QStringLiteral("calDataFinal"));
  g->addWidget(calDataFinal, 1, 3);
  lblProgresso = new QLabel(pnlCentro);
  lblProgresso->setObjectName(QStringLiteral("lblProgresso"));
  g->addWidget(lblProgresso, 2, 0, 1, 3);
  btnParar = new QPushButton(QStringLiteral("&Parar"), pnlCentro);
  btnParar->setObjectName(QStringLiteral("btnParar"));
  btnParar->setEnabled(false);
  g->addWidget(btnParar, 2, 3);
  connect(btnParar, &QPushButton::clicked, this, [this] { parar_ = true; });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  const QDate hoje = QDate::currentDate();
  // The default period runs from the first of the current month to today, so opening on 17 March
  // proposes 1 to 17 March.
  calDataInicial->SetValue(os::FromQDate(QDate(hoje.year(), hoje.month(), 1)));
  calDataFinal->SetValue(os::FromQDate(hoje));
  resize(520, 170);
  FormCreate();
  // Without the user's coupon model the window opens empty and OK tells
  // why.
  try {
    // If this call throws, codEmp_ keeps its 0; if the company row is missing, it keeps the code
    // that was not found. Either way the message goes to erroEmpresa_ and the constructor carries
    // on.
    codEmp_ = TdmNotas::Instancia().EmpresaModeloCupom();
    if (!DmTSI().dba.SelectValue(QStringLiteral("SELECT CODEMP FROM TSIEMP WHERE CODEMP = :CODEMP"),
                                 {{QStringLiteral("CODEMP"), {codEmp_, db::FieldType::Integer}}})
             .isValid())
      throw Exception(QStringLiteral("Empresa do cadastro de Modelo não encotrada."));
  } catch (const Exception& e) {
    erroEmpresa_ = e.Message();
  }
  CarregaImpressoras();
}

void TfrmGeraArquivoMovto::CarregaImpressoras() {
  // The selected code is read before clear() drops it, so that the selection can be restored once
  // the list is refilled.
  const int atual = CodMaquina();
  pesqImpressora->clear();
  const QVariantList codigos =
      DmTSI().dba.SelectColumn(QStringLiteral("SELECT CODMAQ FROM TGFMAQ WHERE CODEMP = :CODEMP ORDER BY NROSERIE"),
                               {{QStringLiteral("CODEMP"), {codEmp_, db::FieldType::Integer}}});
  for (const QVariant& c : codigos) {
    const QString serie = DmTSI().dba.SelectValue(QStringLiteral("SELECT NROSERIE FROM TGFMAQ WHERE CODMAQ = :C"),
                                                  {{QStringLiteral("C"), {c.toInt(), db::FieldType::Integer}}})
                              .toString();
    // The printer code travels as the item's data, which SelecionaImpressora and CodMaquina rely
    // on; the text is only for display. Code 7 with serial AB12 shows as "7 - AB12".
    pesqImpressora->addItem(QStringLiteral("%1 - %2").arg(c.toInt()).arg(serie), c.toInt());
  }
  SelecionaImpressora(atual);
}

void TfrmGeraArquivoMovto::SelecionaImpressora(int codMaq) {
  // An unknown code leaves the selection as it is. After a refill that is the first printer by
  // serial number, because a combo box selects the first item added to an empty list.
  const int i = pesqImpressora->findData(codMaq);
  if (i >= 0) pesqImpressora->setCurrentIndex(i);
}

int TfrmGeraArquivoMovto::CodMaquina() const {
  // Returns 0 when no printer is selected, for instance when the company has none.
  return pesqImpressora->currentIndex() >= 0 ? pesqImpressora->currentData().toInt() : 0;
}

QString TfrmGeraArquivoMovto::GerarArquivo(const QString& tipo, bool interativo) {
  if (!erroEmpresa_.isEmpty()) throw Exception(erroEmpresa_);
  // Reloading picks up printers registered since the window opened and keeps the user's choice if
  // it is still listed.
  CarregaImpressoras();
  paf::TArquivoMovimento arquivo(DmTSI());
  const std::unique_ptr<paf::IModuloPDV> modulo = paf::ModuloPDV();
  arquivo.InstalacaoSoftwareBasico = [] {
    return QDateTime::fromString(paf::DriverPDV().DataHoraGravacaoSoftwareBasico(), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  };
  // The lambda holds modulo by reference, so arquivo may sign only while this function is running.
  arquivo.Assina = [&modulo](const QString& a) { modulo->AssinaArquivoEAD(a); };
  // Cleared for each run; otherwise a stop requested earlier would end this one at its first
  // progress report.
  parar_ = false;
  btnParar->setEnabled(true);
  arquivo.Progresso = [this](int registros) {
    lblProgresso->setText(QStringLiteral("Registros gravados: %1").arg(registros));
    // The file is written on the interface thread, so without this call neither the new count
    // would be painted nor the click on btnParar delivered. Returning false afterwards is what
    // asks the writer to stop.
    QApplication::processEvents();
    return !parar_;
  };
  const QDate inicio = os::ToQDate(calDataInicial->Value()), fim = os::ToQDate(calDataFinal->Value());
  QString caminho;
  try {
    // The driver is consulted inside the try because a failure here must also disable the stop
    // button. For "RZ" the date used for the name comes from the printer and may differ from
    // today.
    const QDate nome = tipo == QLatin1String("RZ") ? paf::DriverPDV().DataUltimaReducao() : QDate::currentDate();
    caminho = paf::GerarArquivoMovimento(arquivo, tipo, interativo, CodMaquina(), inicio, fim, nome);
  } catch (...) {
    // The button is disabled on failure too, but the label keeps the last count; only a normal
    // return clears it.
    btnParar->setEnabled(false);
    throw;
  }
  btnParar->setEnabled(false);
  lblProgresso->clear();
  return caminho;
}

void TfrmGeraArquivoMovto::btnOKClick() {
  // An exception skips accept(), so the dialog stays open with the user's choices.
  GerarArquivo(QStringLiteral("MF"), true);
  accept();
}
