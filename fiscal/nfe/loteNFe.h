#pragma once
// The batches of NF-e notes the module sends to the tax authority and the
// returns it fetches: the checks of each note, the numbering and the
// confirmation of a run, the batches themselves with their transmission,
// and the answers applied to the notes (approved, rejected, denied). It
// works on the notes its module loads and keeps the hooks and the
// summaries of the last run.
//
// Sources: loteNFe.cpp (the run and its batches), retornoLote.cpp (their
// returns).
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/os/DateTime.h"

class TDmTSI;
class TdmNFEFiscal;

class TLotesNFe {
 public:
  explicit TLotesNFe(TdmNFEFiscal& nfe);
  TLotesNFe(const TLotesNFe&) = delete;
  TLotesNFe& operator=(const TLotesNFe&) = delete;

  // ---- the run and its batches (loteNFe.cpp) ---------------------------------
  // Sends the notes (NUNOTA texts; on return the notes that passed the
  // checks and were numbered). loteReservado: a batch number already taken
  // (its TGFLNF row exists and the notes carry it), used for the first batch.
  void EnviaLoteNFe(QStringList& notas, QStringList* memo, QString& resultado, bool notaUnica, bool confirmar,
                    qint64 loteReservado = 0);
  bool ValidaNotaSefaz(qint64 nuNota, qint64 numNota, const QString& xml, QStringList& aprovadas,
                       QStringList& mensagens, QStringList& resposta, const QString& chave, const QString& opcaoEnvio,
                       const QString& uf, int tpEmis, qint64 numAleatorio);
  // Sends per company and kind; refuses inside a caller's transaction.
  void EnviaNotasEmLote(const QStringList& notas, QStringList* memo, bool rps, bool danfeSeguranca, bool confirmar);
  // Hears the progress of EnviaNotasEmLote before each batch (done, total);
  // false stops the run there, between two batches.
  std::function<bool(int feitas, int total)> ProgressoLotes;
  // The program's progress window, used when no other was set.
  static std::function<bool(int feitas, int total)> ProgressoLotesPrograma;
  // Writes the loaded note's XML, wrapped as for a batch, into the work folder.
  QString GeraArquivoXMLNota(qint64 nuNota);
  // Run once the notes are numbered and their XML built, before the first
  // batch takes them; and once a batch return is read, before it is
  // applied (tests hold two sessions there).
  std::function<void()> AntesDeMontarLotes, AntesDeAplicarRetorno;
  // Run after a note of a return was read under its lock, before its answer
  // is written.
  std::function<void(qint64 nuNota)> AposLerNotaRetorno;
  // The summary lines of the last batch reply.
  QStringList ResumoEnvio;

  // ---- the returns (retornoLote.cpp) -------------------------------------------
  void ConsultaRetornoLote(qint64 nuLote, const QString& numReceb, QStringList* memo, const QStringList& pares,
                           const QString& tMed);
  bool TrataNotaDenegada(qint64 nuNota);
  void ValidaTOPDestino(int codTipOperNota, int codTipOperDestino, const QString& prefixo);
  // The latest version of the target TOP ValidaTOPDestino read.
  TDateTime VersaoTOPDestino = 0;
  void MarcaPendenteRetorno(const QStringList& notas, QString& resultado);
  // The summary of the last return: its lines, whether it is red, and the
  // counters approved, rejected, denied, unexpected and interrupted.
  struct TResumoRetorno {
    QStringList Janela, Relatorio;
    bool Vermelho = false;
    int Aprovadas = 0, Rejeitadas = 0, Denegadas = 0, Imprevistas = 0, Interrompidas = 0;
  } ResumoRetorno;
  // Shows the summary window (modal); by default a message of its lines.
  std::function<void(const TResumoRetorno&)> MostraResumoRetorno;

 private:
  TdmNFEFiscal& nfe_;
  TDmTSI& dm_;
};
