/*
 * Serves three fiscal-printer jobs with one dialog body, picked by the Operacao given at
 * construction: downloading the detail memory, writing its mirror, or writing the COTEPE file. The
 * constructor builds the window and opens it on a date range, and the radio buttons swap the date
 * panel for the COO panel. OK runs btnOKClick, which gets the station's module, checks the range,
 * turns it into text and hands it to the driver. Errors are raised as exceptions, so the dialog is
 * accepted only after a run that completed.
 */
#include "pos/paf/forms/frmLeituraMFD.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "base/componentes/CalendarioEdit.h"
#include "base/forms/intervalos.h"
#include "base/servicos/ArquivosPAF.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/Dialogs.h"
#include "pos/drivers/ecf.h"
#include "pos/paf/forms/telasPAF.h"
#include "pos/paf/moduloPDV.h"

TfrmMFD::TfrmMFD(QWidget* parent, Operacao operacao) : TfTovOkCan(parent), operacao_(operacao) {
  static const char* const kNomes[] = {"frmMFD", "frmLeituraMFD", "frmGeraCAT52"};
  static const char* const kTitulos[] = {"Download MFD", "Leitura MFD", "Gera arquivos MFD COTEPE 17/04"};
  // Operacao indexes both arrays, so their entries must stay in the order of the enum: Download,
  // Espelho, Cotepe.
  setObjectName(QLatin1String(kNomes[operacao]));
  setWindowTitle(QString::fromUtf8(kTitulos[operacao]));
  auto* l = new QVBoxLayout(pnlCentro);
  rgIntervalo = new QGroupBox(QStringLiteral(" Intervalo "), pnlCentro);
  auto* lr = new QHBoxLayout(rgIntervalo);
  radData = new QRadioButton(QStringLiteral("Data"), rgIntervalo);
  radCOO = new QRadioButton(QStringLiteral("COO"), rgIntervalo);
  radData->setChecked(true);
  lr->addWidget(radData);
  lr->addWidget(radCOO);
  l->addWidget(rgIntervalo);
  cmpIntervalo = new TGBIntervaloDatas(pnlCentro);
  cmpIntervalo->setTitle(QStringLiteral("Período"));
  l->addWidget(cmpIntervalo);
  pnlCOO = new QWidget(pnlCentro);
  auto* lc = new QHBoxLayout(pnlCOO);
  lc->addWidget(new QLabel(QStringLiteral("COO Inicial:"), pnlCOO));
  ediCooIni = new QLineEdit(pnlCOO);
  lc->addWidget(ediCooIni);
  lc->addWidget(new QLabel(QStringLiteral("COO Final:"), pnlCOO));
  ediCooFim = new QLineEdit(pnlCOO);
  lc->addWidget(ediCooFim);
  l->addWidget(pnlCOO);
  // Digits only; the editing keys keep working.
  for (QLineEdit* e : {ediCooIni, ediCooFim})
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
  // The two buttons share a parent and exclude each other, so radData toggles whichever one is
  // clicked and one connection is enough.
  connect(radData, &QRadioButton::toggled, this, [this] { rgIntervaloClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] {
    btnOKClick();
    accept();
  });
  const QDate hoje = QDate::currentDate();
  // The range starts as the current month up to today: opened on 17 May, it shows 1 May to 17 May.
  cmpIntervalo->SetInicio(os::FromQDate(QDate(hoje.year(), hoje.month(), 1)));
  cmpIntervalo->SetFim(os::FromQDate(hoje));
  // radData was checked before its signal was connected, so the panels get their first visibility
  // from this call.
  rgIntervaloClick();
  resize(420, 220);
  FormCreate();
}

void TfrmMFD::RecusaMarca(quint8 marca, Operacao operacao) {
  if (operacao == Cotepe && marca == 6) throw Exception(QStringLiteral("Função não suportada pelo modelo de ECF utilizado"));
}

void TfrmMFD::rgIntervaloClick() {
  cmpIntervalo->setVisible(radData->isChecked());
  pnlCOO->setVisible(!radData->isChecked());
}

void TfrmMFD::ValidaIntervalo() {
  if (radCOO->isChecked()) {
    if (ediCooIni->text().trimmed().isEmpty() || ediCooFim->text().trimmed().isEmpty())
      throw Exception(QStringLiteral("COO Inicial e Final devem ser informados."));
    // Compared as numbers, since as text "10" would sort before "9". Equal counters pass and
    // select a single document.
    if (ediCooFim->text().toInt() < ediCooIni->text().toInt())
      throw Exception(QStringLiteral("COO Final deve ser maior ou igual ao COO Inicial."));
  } else if (cmpIntervalo->Fim() < cmpIntervalo->Inicio()) {
    throw Exception(QStringLiteral("Intervalo inválido."));
  }
}

void TfrmMFD::btnOKClick() {
  ui::Ampulheta ampulheta;
  const std::unique_ptr<paf::IModuloPDV> modulo = paf::ModuloPDV();
  TEcf& driver = modulo->Driver();
  ValidaIntervalo();
  const bool coo = radCOO->isChecked();
  const QString tipo = coo ? QStringLiteral("C") : QStringLiteral("D");
  const QDate di = os::ToQDate(cmpIntervalo->Inicio()), df = os::ToQDate(cmpIntervalo->Fim());
  // The driver takes both kinds of range as text, told apart by tipo: the counter as typed, or a
  // date such as 05/03/2024.
  const QString inicial = coo ? ediCooIni->text().trimmed() : di.toString(QStringLiteral("dd/MM/yyyy"));
  const QString final_ = coo ? ediCooFim->text().trimmed() : df.toString(QStringLiteral("dd/MM/yyyy"));
  const QString pasta = Pasta.isEmpty() ? servicos::PastaArquivosPAF() : Pasta;
  // Raised before the keys are fetched and before the driver generates a file, so a refusal leaves
  // nothing behind.
  RecusaMarca(driver.Marca(), operacao_);
  QString publica, privada;
  modulo->ComChavesEAD([&](const QString& p, const QString& k) {
    publica = p;
    privada = k;
  });
  switch (operacao_) {
    // The download goes to the driver's own command folder, so Pasta has no effect on it.
    case Download: {
      // The memory of the range is downloaded before it is announced.
      if (coo)
        driver.DownloadMFDPorCOO(ediCooIni->text().toInt(), ediCooFim->text().toInt());
      else
        driver.DownloadMFDPorData(di, df);
      ui::ShowMessage(QStringLiteral("Arquivo %1DOWNLOAD.MFD foi gerado com sucesso.").arg(driver.PastaComandos));
      break;
    }
    case Espelho: {
      const QString arquivo =
          QDir(pasta).filePath(coo ? QStringLiteral("EspelhoMFD_COO.txt") : QStringLiteral("EspelhoMFD_DATA.txt"));
      QString produzido;
      driver.GeraEspelhoMFD(tipo, arquivo, inicial, final_, publica, privada, produzido);
      // The signature is appended to the finished file, so this has to follow the driver's call.
      modulo->AssinaArquivoEAD(arquivo);
      ui::ShowMessage(QStringLiteral("Arquivo MFD gerado com sucesso em:\r\n") + arquivo + QLatin1Char(' '));
      break;
    }
    case Cotepe: {
      QString produzido;
      // Here the driver chooses the file's name and reports it in produzido; the copy below gives
      // it a fixed name in the target folder.
      driver.GeraArquivoMFD(1, tipo, inicial, final_, publica, privada, produzido);
      const QString copia =
          QDir(pasta).filePath(coo ? QStringLiteral("Arq_MFD_COO.TXT") : QStringLiteral("Arq_MFD_DATA.TXT"));
      // QFile::copy never overwrites, so without this a second run over the same kind of range
      // would fail.
      QFile::remove(copia);
      if (!QFile::copy(produzido, copia)) throw Exception(QStringLiteral("Impossível copiar o arquivo ") + produzido);
      modulo->AssinaArquivoEAD(copia);
      // The driver's file goes last: if copying or signing raises, it is still there.
      QFile::remove(produzido);
      ui::ShowMessage(QStringLiteral("Arquivo MFD gerado com sucesso em \r\n") + copia + QLatin1Char(' '));
      break;
    }
  }
}
