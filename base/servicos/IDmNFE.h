#pragma once
// The shared electronic-invoice module. The electronic-invoice library
// builds it; the central data module only creates it once
// (TDmTSI::CriaDmNFE), owned by the application, and keeps it in dmNFE.
// Until that library installs its own factory, the module created is this
// plain one, which answers as an installation without electronic invoices:
// no note is an NF-e, nothing is sent, no return file exists.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class TdmNFE : public QObject {
  Q_OBJECT
 public:
  explicit TdmNFE(QObject* dono = nullptr);
  // True when the note is an electronic invoice (and its NF-e settings are
  // then loaded).
  virtual bool UsaNFe(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
  // Why the note is no electronic invoice (for the person told so); empty
  // when it is one or the module cannot say.
  virtual QString MotivoSemNFe(qint64 nuNota) { Q_UNUSED(nuNota); return QString(); }
  // Sends a lot of NF-e (and fetches its return).
  virtual void EnviaLoteNFe(const QList<qint64>& notas) { Q_UNUSED(notas); }
  // Sends the notes of a lot already claimed under number `nuLote` (their
  // TGFCAB.NULOTENFE); the plain module sends nothing.
  virtual void EnviaLoteNFe(qint64 nuLote, const QList<qint64>& notas) {
    Q_UNUSED(nuLote);
    EnviaLoteNFe(notas);
  }
  // Fetches and applies the result of a sent lot; `notas` holds lines
  // CHAVENFE=NUNOTA.
  virtual void ConsultaRetornoLote(qint64 nuLote, const QString& numReceb, const QStringList& notas,
                                   const QString& modo) {
    Q_UNUSED(nuLote); Q_UNUSED(numReceb); Q_UNUSED(notas); Q_UNUSED(modo);
  }
  // Generates and sends a lot of electronic service invoices.
  virtual void EnviaLoteNFSe(const QList<qint64>& notas) { Q_UNUSED(notas); }
  // Writes the electronic freight-bill file of a note.
  virtual void GeraArquivoCTRC(qint64 nuNota) { Q_UNUSED(nuNota); }
  // Reads the freight-bill return file of a note; raises "Arquivo de Retorno
  // e-CTRC não localizado." when it is missing; true when a key was read.
  virtual bool LeRetornoCTRC(qint64 nuNota);
  virtual void ImprimeDANFE(qint64 nuNota) { Q_UNUSED(nuNota); }
  virtual void ImprimeDANFEContingencia(qint64 nuNota) { Q_UNUSED(nuNota); }
  // A non-zero random number below the limit of the NF-e random code.
  virtual int NumeroAleatorio();
  // The limit of the NF-e random code (the NF-e version may set another).
  virtual int LimiteNumeroAleatorio() const { return 999999999; }
  // The call counter of a web service, kept in the workstation's settings:
  // the stored count plus 1, stored again (1 on first use).
  virtual qint64 ContadorServico(const QString& servico);
  // The text without its line breaks, Base64-decoded, as lines.
  virtual QStringList DecodificaBase64(const QString& texto);
  // Sends the invoiced notes of a run (after an open transaction is
  // committed), grouped by company; with `danfeSeguranca` they are marked,
  // numbered and confirmed as security DANFE instead. Without electronic
  // invoices nothing is sent.
  virtual void EnviaNotasEmLote(const QStringList& notas, bool danfeSeguranca, bool confirmar) {
    Q_UNUSED(notas); Q_UNUSED(danfeSeguranca); Q_UNUSED(confirmar);
  }
  // Cancels the note's NF-e at the tax authority with the reason (15 to 255
  // characters) and keeps the authority's reply in TGFNFE.XMLPROTCANC;
  // `daTGFCAB` reads the note from TGFCAB, else from its cancelled-note
  // record. A refusal raises. Without electronic invoices nothing is done.
  virtual void CancelaNFe(qint64 nuNota, const QString& motivo, bool daTGFCAB) {
    Q_UNUSED(nuNota); Q_UNUSED(motivo); Q_UNUSED(daTGFCAB);
  }
  // Cancels the NFS-e of the notes at the municipality with the reason and
  // keeps its confirmation in TGFNFSE.XMLCONFCANC.
  virtual void CancelaNFSe(const QList<qint64>& notas, const QString& motivo) { Q_UNUSED(notas); Q_UNUSED(motivo); }
  // E-mails the XML of a cancelled NF-e to its recipient; a failure raises.
  virtual void EnviaEmailXMLCancelada(qint64 nuNota) { Q_UNUSED(nuNota); }
  // The NF-e services window of a cancelled note, and the export of the
  // XML of cancelled notes to a folder.
  virtual void ExibeServicosCancelada(qint64 nuNota) { Q_UNUSED(nuNota); }
  virtual void ExportaXMLCanceladas() {}

  // ---- the selection hub's NF-e and NFS-e actions ----------------------------------------
  // Each takes the notes the hub chose; the plain module changes, sends and
  // prints nothing.
  // Turns notes of one lot awaiting authorisation into pending-return notes.
  virtual void MarcaPendenteRetorno(const QList<qint64>& notas) { Q_UNUSED(notas); }
  // Emission-type marks: security DANFE (2) set, set while numbering and
  // confirming the notes, or cleared; DPEC (4) set or cleared.
  virtual void MarcaDanfeSeguranca(const QList<qint64>& notas, int opcao) { Q_UNUSED(notas); Q_UNUSED(opcao); }
  virtual void MarcaDanfeSegurancaConfirmando(const QList<qint64>& notas) { Q_UNUSED(notas); }
  virtual void DesmarcaDanfeSeguranca(const QList<qint64>& notas) { Q_UNUSED(notas); }
  virtual void MarcaDPEC(const QList<qint64>& notas) { Q_UNUSED(notas); }
  virtual void DesmarcaDPEC(const QList<qint64>& notas) { Q_UNUSED(notas); }
  // Sends notes marked DPEC (at most 50, one company) as a DPEC registration.
  virtual void EnviaDPEC(const QList<qint64>& notas) { Q_UNUSED(notas); }
  // Stores the signed XML of approved or denied notes in the database.
  virtual void GravaXMLAssinadoNotas(const QList<qint64>& notas) { Q_UNUSED(notas); }
  // E-mails the approved note's XML to its recipient; raises when an
  // address is missing or the sending fails.
  virtual void EnviaEmailXML(qint64 nuNota) { Q_UNUSED(nuNota); }
  // Asks the service-invoice web service which notes were authorised.
  virtual void BuscaAutorizacaoNFSe(const QList<qint64>& notas) { Q_UNUSED(notas); }
  // Provisional service receipt mark (TPEMISNFSE 2) set or cleared.
  virtual void MarcaRPS(const QList<qint64>& notas) { Q_UNUSED(notas); }
  virtual void DesmarcaRPS(const QList<qint64>& notas) { Q_UNUSED(notas); }
  // The module's windows: the NF-e services of a note, the signed-XML
  // export to a folder, the correction letter, the event follow-up, the
  // NFS-e authorisation by company and date, the voiding of NFS-e numbers.
  virtual void ExibeServicos(qint64 nuNota, bool direitoEspecial) { Q_UNUSED(nuNota); Q_UNUSED(direitoEspecial); }
  virtual void ExibeExportacaoXML() {}
  virtual void ExibeCartaCorrecao(qint64 nuNota) { Q_UNUSED(nuNota); }
  virtual void ExibeEventos(qint64 nuNota, int tipoEvento) { Q_UNUSED(nuNota); Q_UNUSED(tipoEvento); }
  virtual void ExibeBuscaAutorizacaoEmpData() {}
  virtual void ExibeInutilizacaoNFSe() {}
  // The warehouse's volume labels registered with the company's web
  // service: those of a conference with its number of volumes, or those of
  // the conference at a dock. The plain module registers nothing.
  virtual void RegistraEtiquetasVolume(qint64 nuConferencia, int qtdVolumes) {
    Q_UNUSED(nuConferencia); Q_UNUSED(qtdVolumes);
  }
  virtual void RegistraEtiquetasConferenciaDoca(qint64 codDoca) { Q_UNUSED(codDoca); }
  // The note's NF-e XML written for checking into the module's folder, under
  // NomeArquivoXMLNota; the path written. This plain module makes no XML:
  // empty.
  virtual QString GeraXMLNotaArquivo(qint64 nuNota) { Q_UNUSED(nuNota); return QString(); }
  // "NotaNFE_" + the note number in 6 digits + ".xml", with "_DPEC" before
  // ".xml" for a contingency emission (type 4) not yet registered.
  static QString NomeArquivoXMLNota(qint64 nuNota, bool dpecSemRegistro) {
    return QStringLiteral("NotaNFE_%1%2.xml")
        .arg(nuNota, 6, 10, QLatin1Char('0'))
        .arg(dpecSemRegistro ? QStringLiteral("_DPEC") : QString());
  }
};

// The one instance (null until created, and again once freed).
extern QPointer<TdmNFE> dmNFE;

// Lets the electronic-invoice library create its own module.
using TFabricaDmNFE = std::function<TdmNFE*(QObject* dono)>;
void RegistraFabricaDmNFE(TFabricaDmNFE fabrica);
TdmNFE* CriaInstanciaDmNFE(QObject* dono);
