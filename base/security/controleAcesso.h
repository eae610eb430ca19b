#pragma once
// Attempt limits, blocks and the login rows of the access log (TSILAC) and
// the error log (TSILOG), shared by every place that checks a user's
// password: the login, the secondary login, the manager's authorisation and
// the central data module's user check, so that none of them lets a password
// be guessed without limit.
//
// Parameters (TSIPAR, general row; a missing key reads 0):
//   LOGMAX       failures tolerated inside the window; 0 or less: failures
//                are not recorded at all
//   LOGTEMP      minutes of the window; 0 or less: since the start of today
//   LOGBLOQ      days during which a block row refuses the login; 0 or
//                less: blocks have no effect
//   LOGAUXENCIA  days without access after which a user is blocked; 0 or
//                less: no absence rule
//   LOGEMAIL     (text) who gets the notice of a block
//
// Rows: a failure is SUCESSO "N" with MODULO "Datavarro"; a block is MODULO
// "BLOQUEADO" with SUCESSO "S"; a lifted block or failure keeps its row with
// MODULO "DESBLOQUEADO", which counts for nothing. A failure or block row that cannot be
// written raises (an attempt that is not counted would slip past the
// limit); a success row that cannot be written is let go.
#include <QString>
#include <functional>
#include <memory>

#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class DataSet;
class Query;
}  // namespace db

class TControleAcesso {
 public:
  explicit TControleAcesso(TDmTSI& dm);
  ~TControleAcesso();
  TControleAcesso(const TControleAcesso&) = delete;
  TControleAcesso& operator=(const TControleAcesso&) = delete;

  QString Usuario;     // the user name as typed
  QString HostName;    // this machine's host name; empty when unknown
  QString IP;          // its first IPv4 address; empty when unknown
  QString Computador;  // TSILOG.COMPUTADOR
  QString Modulo = QStringLiteral("Datavarro");
  qint64 LOGMAX = 0, LOGTEMP = 0, LOGBLOQ = 0, LOGAUXENCIA = 0;
  TDateTime Hoje = 0;  // the server's date

  // Reads the four limits, and today from the server's clock.
  void LeParametros();
  // The typed name as the log keeps it: cut to the width of TSILAC.USUARIO,
  // so that the rows written are the rows counted.
  QString UsuarioLog() const;

  // With LOGAUXENCIA > 0: blocks the user whose latest row of any kind is
  // more whole days old than that.
  void VerificaAusencia();
  // With LOGBLOQ > 0: whether a block row of the last LOGBLOQ days names the
  // user, or this machine's host name or IP (when known).
  bool EstaBloqueado();
  // "%s - %s - %s Bloqueado!" with user, host name and IP.
  QString MensagemBloqueio() const;
  // What the refused person is shown: MensagemBloqueio, then until when the
  // block lasts (the end of the last day a block row of the last EstaBloqueado
  // still counts) and who may lift it before (an administrator in the users
  // screen, on the user the block row names).
  QString AvisoBloqueio() const;
  // The last day of the block found by EstaBloqueado (it ends at that day's
  // end) and the user its latest block row names.
  TDateTime FimBloqueio = 0;
  QString UsuarioBloqueio;
  // Lifts the blocks of a user (an administrator's action in the users
  // screen): his block rows and his failure rows stop counting; they stay
  // in the log, marked "DESBLOQUEADO". Records who lifted it in TSILOG.
  // Returns the number of block rows lifted (0: the user was not blocked).
  static int LiberaBloqueio(TDmTSI& dm, const QString& usuario);
  // With LOGMAX > 0: records a failure and blocks when the user, this host or
  // this IP has more than LOGMAX failures inside the window.
  void RegistraFalha();
  // A block row; the notice goes to LOGEMAIL when it is set.
  void Bloqueia(int dias);
  void EnviaEmailBloqueio(const QString& destinatario, int dias);
  // The success row (any module text); false when nothing could be logged.
  bool GravaAcesso(const QString& modulo);
  // An error-log row for a refusal.
  void RegistraErro(const QString& mensagem);

  // Fills a new access row: user, host, IP, module, product 0, the stamp,
  // the server process and terminal (also kept in the central data module).
  void queTSILACNewRecord(db::DataSet& ds);
  db::Query& queTSILAC();

  // DHACESSO of the last row appended.
  TDateTime UltimoAcesso = 0;

  // The stamp of a new access row: one second's wait, then the server's
  // time, so that two rows of one program never share a key. Tests may
  // replace it.
  static std::function<TDateTime(TDmTSI&)> CarimboAcesso;

 private:
  void GaranteTabela();
  void NovoAcesso(const QString& modulo, const QString& sucesso);
  qint64 ContaFalhas(const QString& coluna, const QString& valor, TDateTime inicio);

  TDmTSI& dm_;
  std::unique_ptr<db::Query> queTSILAC_;
};
