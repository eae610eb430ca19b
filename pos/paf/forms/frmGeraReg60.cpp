/*
 * Produces the type-60 file of a month from the fiscal printer, or imports such a file into the
 * database. rgOrigemClick keeps importa_ in step with the chosen origin, and btnOKClick branches
 * on it after finding the printer's registration by serial number. The printer path goes through
 * GeraDaImpressora, which writes the main file first and then the daily files, collecting signing
 * failures in ErrosAssinatura for the closing message. The import path stores its outcome in
 * Importacao, reports it and opens the complementary-data dialog for the imported range of Z
 * counters.
 */
#include "pos/paf/forms/frmGeraReg60.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "base/DmTSI.h"
#include "base/linhaFixa.h"
#include "base/servicos/ArquivosPAF.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/ui/Dialogs.h"
#include "pos/drivers/ecf.h"
#include "pos/paf/dmReducaoZ.h"
#include "pos/paf/forms/frmComplementoECF.h"
#include "pos/paf/forms/telasPAF.h"
#include "pos/paf/moduloPDV.h"

TfrmGeraReg60::TfrmGeraReg60(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmGeraReg60"));
  setWindowTitle(QStringLiteral("Arquivo Sintegra Tipo 60"));
  auto* g = new QGridLayout(pnlCentro);
  auto* periodo = new QGroupBox(QStringLiteral("Período"), pnlCentro);
  auto* lp = new QHBoxLayout(periodo);
  seMes = new QSpinBox(periodo);
  seMes->setRange(1, 12);
  seAno = new QSpinBox(periodo);
  // The lower limit of 1 lets two-digit years be typed; Ano() turns them into full years.
  seAno->setRange(1, 2099);
  lp->addWidget(new QLabel(QStringLiteral("Mês:"), periodo));
  lp->addWidget(seMes);
  lp->addWidget(new QLabel(QStringLiteral("Ano:"), periodo));
  lp->addWidget(seAno);
  g->addWidget(periodo, 0, 0);
  rgTipo = new QGroupBox(QStringLiteral(" Tipo "), pnlCentro);
  auto* lt = new QHBoxLayout(rgTipo);
  tipoResumida = new QRadioButton(QStringLiteral("Resumida"), rgTipo);
  tipoCompleta = new QRadioButton(QStringLiteral("Completa"), rgTipo);
  tipoCompleta->setChecked(true);
  lt->addWidget(tipoResumida);
  lt->addWidget(tipoCompleta);
  g->addWidget(rgTipo, 0, 1);
  rgOrigem = new QGroupBox(QStringLiteral("Origem"), pnlCentro);
  auto* lo = new QHBoxLayout(rgOrigem);
  origemImpressora = new QRadioButton(QStringLiteral("Impressora"), rgOrigem);
  origemArquivo = new QRadioButton(QStringLiteral("Arquivo"), rgOrigem);
  origemImpressora->setChecked(true);
  lo->addWidget(origemImpressora);
  lo->addWidget(origemArquivo);
  g->addWidget(rgOrigem, 1, 0, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Caminho:"), pnlCentro), 2, 0);
  ediCaminho = new QLineEdit(pnlCentro);
  ediCaminho->setReadOnly(true);
  g->addWidget(ediCaminho, 3, 0, 1, 2);
  lblNome = new QLabel(QStringLiteral("Nome:"), pnlCentro);
  g->addWidget(lblNome, 4, 0);
  auto* linhaNome = new QHBoxLayout;
  ediNome = new QLineEdit(pnlCentro);
  ediNome->setReadOnly(true);
  btnArquivo = new QPushButton(QStringLiteral("..."), pnlCentro);
  btnArquivo->setFixedWidth(32);
  linhaNome->addWidget(ediNome);
  linhaNome->addWidget(btnArquivo);
  g->addLayout(linhaNome, 5, 0, 1, 2);
  lblArquivos = new QLabel(QStringLiteral("Pasta onde estão os arquivos\ndo ato COTEPE 17/04"), pnlCentro);
  lblArquivos->setToolTip(QStringLiteral(
      "Bematech: a pasta configurada em \"bemafi32.ini\"\nSweda: a pasta configurada em \"SWC.ini\"\n"
      "Daruma: a pasta onde o programa \"udecoder\" do fabricante gravou os arquivos"));
  g->addWidget(lblArquivos, 6, 0, 1, 2);
  // One connection is enough: the two origin buttons exclude each other, so this one toggles
  // whichever of them is clicked.
  connect(origemArquivo, &QRadioButton::toggled, this, [this] { rgOrigemClick(); });
  connect(seMes, &QSpinBox::editingFinished, this, [this] { gruTipoMemoriaExit(); });
  connect(seAno, &QSpinBox::editingFinished, this, [this] { gruTipoMemoriaExit(); });
  connect(btnArquivo, &QPushButton::clicked, this, [this] {
    QString a;
    if (ui::Ui().OpenFileName(QStringLiteral("Arquivo de registros tipo 60"),
                              QStringLiteral("Arquivos texto (*.txt);;Todos (*)"), ediCaminho->text(), a))
      ediNomeAfterDialog(a);
  });
  // accept() runs on every normal return of btnOKClick, including an import that found nothing; an
  // exception keeps the window open.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    btnOKClick();
    accept();
  });
  const QDate hoje = QDate::currentDate();
  seMes->setValue(hoje.month());
  seAno->setValue(hoje.year());
  ediCaminho->setText(servicos::PastaArquivosPAF());
  // Setting the spin boxes from code does not emit editingFinished, so the default name and the
  // state of the controls are set explicitly here and in the next call.
  gruTipoMemoriaExit();
  rgOrigemClick();
  AbreComplemento = [](int inicial, int final_, int codMaq, int codEmp) {
    TfrmComplementoECF complemento;
    complemento.Mostra(inicial, final_, codMaq, codEmp);
  };
  resize(460, 320);
  FormCreate();
}

// Values below 100 are taken as 20yy: 24 becomes 2024, while 2024 stays as it is. Read the year
// through this method wherever a full date is needed.
int TfrmGeraReg60::Ano() const { return seAno->value() < 100 ? 2000 + seAno->value() : seAno->value(); }

void TfrmGeraReg60::rgOrigemClick() {
  importa_ = origemArquivo->isChecked();
  lblNome->setText(importa_ ? QStringLiteral("Arquivo:") : QStringLiteral("Nome:"));
  btnArquivo->setVisible(importa_);
  lblArquivos->setVisible(importa_);
  // Month, year and type only matter when the printer generates the file, so they are disabled for
  // an import.
  seMes->setEnabled(!importa_);
  seAno->setEnabled(!importa_);
  rgTipo->setEnabled(!importa_);
}

void TfrmGeraReg60::gruTipoMemoriaExit() {
  // Both numbers are padded to two digits: March 2024 gives "Registro60-03-24.txt", whether the
  // year was typed as 24 or 2024.
  ediNome->setText(QStringLiteral("Registro60-%1-%2.txt")
                       .arg(seMes->value(), 2, 10, QLatin1Char('0'))
                       .arg(Ano() % 100, 2, 10, QLatin1Char('0')));
}

void TfrmGeraReg60::ediNomeAfterDialog(const QString& arquivo) {
  // The path is split between the two read-only fields, and btnOKClick joins them again. Outside
  // import mode the call is ignored, which keeps the generated name.
  if (!importa_) return;
  const QFileInfo f(arquivo);
  ediCaminho->setText(f.absolutePath());
  ediNome->setText(f.fileName());
}

void TfrmGeraReg60::GeraDaImpressora(const QString& caminho, const QString& tipo, int codEmp) {
  const std::unique_ptr<paf::IModuloPDV> modulo = paf::ModuloPDV();
  TEcf& driver = modulo->Driver();
  const QDate inicio(Ano(), seMes->value(), 1);
  // One month ahead and one day back gives the last day of any month: for February 2024, 1 March
  // minus one day is 29 February.
  QDate fim = inicio.addMonths(1).addDays(-1);
  db::Query e(nullptr, &DmTSI().dba);
  // The left joins keep the company row even when its city, state, district or street is not
  // registered.
  e.SQL = QStringList{QStringLiteral(
      "SELECT EMP.RAZAOABREV, EMP.NUMEND, EMP.COMPLEMENTO, EMP.FAX, EMP.CEP, EMP.TELEFONE, CID.NOMECID, UFS.UF, "
      "BAI.NOMEBAI, ENDE.NOMEEND FROM TSIEMP EMP LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID LEFT JOIN TSIUFS UFS "
      "ON UFS.CODUF = CID.UF LEFT JOIN TSIBAI BAI ON BAI.CODBAI = EMP.CODBAI LEFT JOIN TSIEND ENDE ON ENDE.CODEND = "
      "EMP.CODEND WHERE EMP.CODEMP = :CODEMP")};
  e.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  e.Open();
  // Reads from the open query's current row, so e has to stay open until the last use of campo.
  auto campo = [&](const char* n) { return e.FieldByName(QString::fromLatin1(n)).AsString().trimmed(); };
  const QString uf = campo("UF");
  // In this case the driver leaves its data in DadosSintegra.txt in its command folder, and the
  // lines are converted here into the requested file. In the other branch the driver receives
  // caminho and the company's data directly, with a download of the period first for brand 1 with
  // Mfd set.
  if (driver.Marca() == 1 && !driver.Mfd) {
    driver.GeraDadosSintegra(inicio, fim);
    GravaLinhasFixas(caminho, paf::ConverteDadosSintegra(os::ReadTextLines(driver.PastaComandos + QStringLiteral("DadosSintegra.txt"))));
  } else {
    if (driver.Marca() == 1 && driver.Mfd) driver.DownloadMFDPorData(inicio, fim);
    // The city is cut to 27 characters so that, with a space and a two-letter state, it takes at
    // most 30. A missing fax is replaced by the telephone, and a missing address complement by a
    // fixed text. The year goes as two digits, so 2024 and 24 both give 24.
    driver.GeraRelatorioSintegra(seMes->value(), seAno->value() % 100, campo("NOMECID").left(27).trimmed() + QLatin1Char(' ') + uf,
                                 campo("FAX").isEmpty() ? campo("TELEFONE") : campo("FAX"), QStringLiteral("3"),
                                 QStringLiteral("3"), QStringLiteral("1"), campo("NOMEEND"), campo("NUMEND"),
                                 campo("COMPLEMENTO").isEmpty() ? QStringLiteral("Sem Complemento") : campo("COMPLEMENTO"),
                                 campo("NOMEBAI"), campo("CEP"), campo("RAZAOABREV"), campo("TELEFONE"), tipo, caminho);
  }
  // The month's electronic files, each day signed once written.
  ErrosAssinatura.clear();
  // A day without a file is skipped. A signing error is recorded with the file name instead of
  // being thrown, so one bad day does not stop the others; btnOKClick shows the list at the end.
  // Exception carries its text in Message(), other standard exceptions in what().
  auto assina = [&](const QString& arquivo) {
    if (!QFileInfo::exists(arquivo)) return;
    try {
      modulo->AssinaArquivoEAD(arquivo);
    } catch (const std::exception& ex) {
      const Exception* x = dynamic_cast<const Exception*>(&ex);
      ErrosAssinatura << QFileInfo(arquivo).fileName() + QStringLiteral(": ") + (x ? x->Message() : QString::fromUtf8(ex.what()));
    }
  };
  if (driver.Marca() == 5) {
    const QDate ultimaZ = driver.DataUltimaReducao();
    // When the last reduction falls before the end of the month, the range stops the day before
    // it: with a month ending on the 31st and a last reduction on the 20th, fim becomes the 19th.
    // An invalid date leaves the month's end in place.
    if (ultimaZ.isValid() && fim > ultimaZ) fim = ultimaZ.addDays(-1);
    QString produzido;
    // This brand generates the whole range in one call, so the loop after it only signs; the other
    // brands are generated and signed day by day.
    driver.GeraRegistrosCAT52(inicio.toString(QStringLiteral("ddMMyyyy")), fim.toString(QStringLiteral("ddMMyyyy")), produzido);
    for (QDate d = inicio; d <= fim; d = d.addDays(1)) assina(driver.NomeArquivoPAF(d.toString(QStringLiteral("dd/MM/yyyy"))));
  } else {
    const QString download = driver.PastaComandos + QStringLiteral("DOWNLOAD.MFD");
    // The downloaded memory file is used as the source when it exists; otherwise the driver gets
    // an empty path.
    const QString origem = QFileInfo::exists(download) ? download : QString();
    for (QDate d = inicio; d <= fim; d = d.addDays(1)) {
      const QString dia = d.toString(QStringLiteral("dd/MM/yyyy"));
      const QString arquivo = driver.NomeArquivoPAF(dia);
      const QFileInfo info(arquivo);
      // A file last modified after its own day is kept and not signed again. One modified on the
      // day itself may lack later sales, so it is rebuilt: the file of the 10th is redone if dated
      // the 10th and kept if dated the 11th.
      if (info.exists() && info.lastModified().date() > d) continue;
      QString produzido;
      // The company's state selects the driver call: these four use the one that takes the signing
      // keys, all others the CAT52 one. Both cover a single day, hence dia passed as start and
      // end.
      if (QStringList{QStringLiteral("RO"), QStringLiteral("DF"), QStringLiteral("AL"), QStringLiteral("RJ")}.contains(uf)) {
        // The keys are available as the callback's arguments, so the driver call has to happen
        // inside it.
        modulo->ComChavesEAD([&](const QString& publica, const QString& privada) {
          driver.GeraArquivoMFDPAF(2, origem, QStringLiteral("D"), dia, dia, publica, privada, produzido);
        });
      } else {
        driver.GeraRegistrosCAT52(origem, dia, produzido);
      }
      assina(arquivo);
    }
  }
}

void TfrmGeraReg60::btnOKClick() {
  if (ediCaminho->text().trimmed().isEmpty()) throw Exception(QStringLiteral("O caminho do arquivo deve ser informado."));
  if (ediNome->text().trimmed().isEmpty()) throw Exception(QStringLiteral("O nome do arquivo deve ser informado."));
  const QString tipo = tipoResumida->isChecked() ? QStringLiteral("s") : QStringLiteral("c");
  const QString caminho = QDir(ediCaminho->text().trimmed()).filePath(ediNome->text().trimmed());
  QString serie;
  if (importa_) {
    // The first 60M line supplies the serial number; later ones are not compared with it.
    for (const QString& l : os::ReadTextLines(caminho))
      if (l.startsWith(QLatin1String("60M"))) {
        serie = paf::SerieRegistro60(l);
        break;
      }
    // With no serial number the user first sees this message, then the exception below ends the
    // operation.
    if (serie.isEmpty()) ui::ShowMessage(QStringLiteral("Este arquivo não possui registros tipo 60M!"));
  } else {
    serie = paf::DriverPDV().NumeroSerie().trimmed();
  }
  if (serie.isEmpty()) throw Exception(QStringLiteral("Não foi possível capturar o nro de Série da Impressora Fiscal."));
  db::Query m(nullptr, &DmTSI().dba);
  // If several registrations share a serial number, the ordering makes the lowest CODMAQ the one
  // used.
  m.SQL = QStringList{QStringLiteral("SELECT MAQ.CODMAQ, MAQ.CODEMP, EMP.CEP FROM TGFMAQ MAQ LEFT JOIN TSIEMP EMP ON "
                                     "EMP.CODEMP = MAQ.CODEMP WHERE MAQ.NROSERIE = :NROSERIE ORDER BY MAQ.CODMAQ")};
  m.ParamByName(QStringLiteral("NROSERIE")).SetAsString(serie);
  m.Open();
  if (m.Eof()) throw Exception(QStringLiteral("O nro de série ( %1 ) não se encontra no cadastro de ECF.").arg(serie));
  const int codMaq = static_cast<int>(m.FieldByName(QStringLiteral("CODMAQ")).AsInteger());
  const int codEmp = static_cast<int>(m.FieldByName(QStringLiteral("CODEMP")).AsInteger());
  // Applies to both origins and tests length only: after trimming, eight digits pass and so does a
  // nine-character form with a hyphen.
  if (m.FieldByName(QStringLiteral("CEP")).AsString().trimmed().size() < 8)
    throw Exception(QStringLiteral("O CEP informado da empresa (%1) é inválido!").arg(codEmp));
  m.Close();
  if (!importa_) {
    GeraDaImpressora(caminho, tipo, codEmp);
    QString texto = QStringLiteral("Geração dos regitros 60 concluída.");
    // Signing failures do not undo the generation; they are added to the success message.
    if (!ErrosAssinatura.isEmpty())
      texto += QStringLiteral("\r\n\r\nArquivos não assinados:\r\n") + ErrosAssinatura.join(QStringLiteral("\r\n"));
    ui::ShowMessage(texto);
    return;
  }
  Importacao = paf::ImportaRegistros60(DmTSI(), caminho);
  importa_ = false;
  if (Importacao.Vazia()) {
    ui::ShowMessage(QStringLiteral("Não foram encontrados dados para importação."));
    return;
  }
  bool tudo = true;
  // A day counts as good if it was already complete or its import succeeded; a single day that is
  // neither changes the heading to the one with failures.
  for (const paf::TDiaImportado& d : Importacao.dias) tudo = tudo && (d.completo || d.resultado.Ok());
  ui::ShowMessage((tudo ? QStringLiteral("Importação efetuada com sucesso!")
                        : QStringLiteral("Importação efetuada com falhas:")) +
                  QStringLiteral("\r\n\r\n") + Importacao.Relatorio().join(QStringLiteral("\r\n")));
  // Runs even when some days failed, for the whole range of Z counters imported. The test is
  // needed because calling an empty std::function throws.
  if (AbreComplemento) AbreComplemento(Importacao.contZInicial, Importacao.contZFinal, codMaq, codEmp);
}
