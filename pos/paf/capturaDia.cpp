/*
 * Runs the steps that follow a Z reduction, each depending on the one before: the day's electronic
 * file, its type-60 records, the capture into the tables, the movement file and finally the
 * counters. An exception stops the remaining steps and is shown here instead of reaching the
 * caller. What earlier steps wrote to disk stays there.
 */
#include "pos/paf/capturaDia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/DmTSI.h"
#include "base/linhaFixa.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "platform/ui/Dialogs.h"
#include "pos/drivers/ecf.h"
#include "pos/paf/dmArquivoMovimento.h"
#include "pos/paf/dmReducaoZ.h"
#include "pos/paf/moduloPDV.h"

void paf::CapturaDiaReducaoZ(IModuloPDV& ecf, TDmTSI& dm, bool informa) {
  TEcf& driver = ecf.Driver();
  const QDate movimento = ecf.DataMovimento();
  try {
    if (!movimento.isValid()) {
      // Without informa, an invalid date ends the run silently.
      if (informa)
        throw Exception(QStringLiteral("A impressora retornou uma data de movimento inválida \r\nUtilize a opção "
                                       "Utilitarios\\Impressora Fiscal\\Gerar Sintegra Registros 60...\r\npara importar "
                                       "os dados da Redução Z. ") +
                        driver.MarcaTexto + QLatin1Char(' ') + driver.ModeloTexto);
      return;
    }
    const QString dia = movimento.toString(QStringLiteral("dd/MM/yyyy"));
    QString arquivo = driver.NomeArquivoPAF(dia);
    const QFileInfo info(arquivo);
    // A file last changed on the movement day itself may lack later sales, so it is produced
    // again. For a movement of 10/03, a file dated 10/03 is redone and one dated 11/03 is kept.
    if (!info.exists() || info.lastModified().date() <= movimento) {
      QString produzido;
      if (driver.Marca() == 5) {
        const QString d = movimento.toString(QStringLiteral("ddMMyyyy"));
        driver.GeraRegistrosCAT52(d, d, produzido);
      } else if (!QStringList{QStringLiteral("RO"), QStringLiteral("DF"), QStringLiteral("AL"), QStringLiteral("RJ")}
                      .contains(ecf.UFEmpresa())) {
        driver.GeraRegistrosCAT52(QString(), dia, produzido);
      } else {
        // The keys are available only during the callback, so the file has to be generated inside
        // it.
        ecf.ComChavesEAD([&](const QString& publica, const QString& privada) {
          driver.GeraArquivoMFDPAF(2, QString(), QStringLiteral("D"), dia, dia, publica, privada, produzido);
        });
      }
      // Asks the disk again, since info may hold the answer from before the file was generated.
      if (QFileInfo::exists(arquivo)) {
        try {
          ecf.AssinaArquivoEAD(arquivo);
        } catch (const std::exception& e) {
          // A failed signature is only logged; the capture goes on with the unsigned file.
          qWarning("Arquivo eletrônico %s não assinado: %s", qPrintable(arquivo), e.what());
        }
      }
    }
    const QStringList registros = driver.RegistrosTipo60();
    if (registros.isEmpty()) return;
    const QString r60 = QDir(info.absolutePath()).filePath(QStringLiteral("R60_") + info.fileName());
    // An existing R60_ file is left as it is, so a second run does not rewrite the records first
    // saved for the day.
    if (!QFileInfo::exists(r60)) GravaLinhasFixas(r60, registros);

    const TResultadoCapturaZ r = RegistroDmReducaoZ::Instancia().CapturaReducaoZ(registros, arquivo, informa);
    // Thrown to reach the handler below, which shows the message even when informa is false.
    if (r.situacao == TResultadoCapturaZ::Falhou) throw Exception(r.mensagem);
    // Other unsuccessful outcomes end here without a message from this function, and no movement
    // file is written.
    if (!r.Ok()) return;

    TArquivoMovimento movimentoDia(dm);
    movimentoDia.InstalacaoSoftwareBasico = [&driver] {
      return QDateTime::fromString(driver.DataHoraGravacaoSoftwareBasico(), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    };
    movimentoDia.Assina = [&ecf](const QString& a) { ecf.AssinaArquivoEAD(a); };
    GerarArquivoMovimento(movimentoDia, QStringLiteral("RZ"), false, ecf.CodMaquina(), movimento, movimento, movimento);
    RegistroDmPAF::Instancia().AtualizaContadores(TdmPAF::tECF | TdmPAF::tDEE | TdmPAF::tIEC);
  } catch (const std::exception& e) {
    const Exception* ex = dynamic_cast<const Exception*>(&e);
    ui::Ui().ShowError(QStringLiteral("Erro gravando dados da última redução Z.\r\n") +
                       (ex ? ex->Message() : QString::fromUtf8(e.what())));
  }
}
