/*
 * Logs each password attempt in TSILAC and works out from those rows whether a user, a host or an
 * IP is refused. A block is itself a log row, so asking for one is a count and lifting one
 * rewrites rows instead of clearing a flag. The caller fills Usuario, HostName and IP and calls
 * LeParametros first, because the checks work on the limits and the date it loads. New TSILAC rows
 * go through NovoAcesso, whose Append fires queTSILACNewRecord for the common columns. Refusals
 * and lifted blocks are also written to TSILOG.
 */
#include "base/security/controleAcesso.h"

#include <QThread>
#include <algorithm>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/security/avisoBloqueio.h"
#include "platform/Erros.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace {

// The access log as the data model defines it, for a database that lacks it.
const char* const kCriaTSILAC[] = {
    "CREATE TABLE TSILAC (\n"
    "  DHACESSO TIMESTAMP NOT NULL,\n"
    "  USUARIO VARCHAR(30) NOT NULL,\n"
    "  HOSTNAME VARCHAR(200) NOT NULL,\n"
    "  SID INTEGER NOT NULL,\n"
    "  IP VARCHAR(30) NOT NULL,\n"
    "  TERMINAL VARCHAR(200) NOT NULL,\n"
    "  MODULO VARCHAR(100) NOT NULL,\n"
    "  CODPROD INTEGER DEFAULT 0 NOT NULL,\n"
    "  SUCESSO CHAR(1) DEFAULT 'S' NOT NULL,\n"
    "  PRIMARY KEY (DHACESSO, HOSTNAME, SID)\n"
    ")",
    "CREATE INDEX TSILAC_USUARIO ON TSILAC (USUARIO, DHACESSO)"};

db::BoundValue DataHora(TDateTime v) { return {os::ToQDateTime(v), db::FieldType::DateTime}; }

// A text cut to the width of its column (whole text when the width is unknown).
QString CortaColuna(db::Connection& c, const QString& tabela, const QString& coluna, const QString& texto) {
  // Set before the lookup, so a column that is not found or has no size leaves the text whole.
  // With a width of 30, a name of 34 characters comes back as its first 30.
  QString cortado = texto;
  Ignora("CortaColuna", "an unknown width keeps the whole text", [&] {
    const auto col = c.Catalog().Column(tabela, coluna);
    if (col && col->size > 0) cortado = texto.left(col->size);
  });
  return cortado;
}

// The wait comes before the clock is read, which puts two successive stamps at least a second
// apart; DHACESSO is part of the primary key. The calling thread sleeps for each row, so a failure
// that also leads to a block costs two waits.
TDateTime CarimboPadrao(TDmTSI& dm) {
  QThread::msleep(1000);
  return dm.DataHoraServidor();
}

}  // namespace

// Shared by all instances: a replacement changes the stamp everywhere in the process. It must hold
// a callable, since calling an empty std::function throws.
std::function<TDateTime(TDmTSI&)> TControleAcesso::CarimboAcesso = CarimboPadrao;

// Only a reference is kept, so the data module must outlive this object.
TControleAcesso::TControleAcesso(TDmTSI& dm) : dm_(dm) {}

// Defined here because the header only forward-declares db::Query, and unique_ptr needs the
// complete type to delete it.
TControleAcesso::~TControleAcesso() = default;

// Built on first use and then kept for later rows. The handler captures this, which holds because
// the object owns the query and cannot be copied or moved.
db::Query& TControleAcesso::queTSILAC() {
  if (!queTSILAC_) {
    queTSILAC_ = std::make_unique<db::Query>(nullptr, &dm_.dba);
    queTSILAC_->setObjectName(QStringLiteral("queTSILAC"));
    // Never returns a row: the query only appends.
    queTSILAC_->SQL << QStringLiteral("SELECT * FROM TSILAC WHERE IP = '1' AND IP = '2'");
    queTSILAC_->RequestLive = true;
    queTSILAC_->OnNewRecord = [this](db::DataSet& ds) { queTSILACNewRecord(ds); };
  }
  return *queTSILAC_;
}

// Until this runs the limits are 0, and VerificaAusencia, EstaBloqueado and RegistraFalha return
// at once. Hoje is read here only, so the block check and the day window keep that date until the
// next call.
void TControleAcesso::LeParametros() {
  LOGAUXENCIA = dm_.ParamInteiro(QStringLiteral("LOGAUXENCIA"));
  LOGBLOQ = dm_.ParamInteiro(QStringLiteral("LOGBLOQ"));
  LOGMAX = dm_.ParamInteiro(QStringLiteral("LOGMAX"));
  LOGTEMP = dm_.ParamInteiro(QStringLiteral("LOGTEMP"));
  Hoje = dm_.DataServidor();
}

QString TControleAcesso::UsuarioLog() const {
  return CortaColuna(dm_.dba, QStringLiteral("TSILAC"), QStringLiteral("USUARIO"), Usuario);
}

void TControleAcesso::GaranteTabela() {
  db::Catalogue& cat = dm_.dba.Catalog();
  if (cat.TableExists(QStringLiteral("TSILAC"))) return;
  // The table comes first in the list because the index needs it.
  dm_.dba.Guarded([&] {
    for (const char* ddl : kCriaTSILAC) dm_.dba.ExecSQL(QString::fromLatin1(ddl));
  });
  // The catalogue was asked before the table existed; dropping what it holds lets the next lookup
  // see TSILAC and its column widths.
  cat.Invalidate();
}

// Runs inside the Append of NovoAcesso, before that method sets its own fields. SUCESSO is left to
// NovoAcesso, and the MODULO written here is a default that it overwrites.
void TControleAcesso::queTSILACNewRecord(db::DataSet& ds) {
  ds.FieldByName(QStringLiteral("USUARIO")).SetAsString(Usuario);
  ds.FieldByName(QStringLiteral("HOSTNAME")).SetAsString(HostName);
  ds.FieldByName(QStringLiteral("IP")).SetAsString(IP);
  ds.FieldByName(QStringLiteral("MODULO")).SetAsString(Modulo);
  ds.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(0);
  // Kept in a member so that the notice of a block quotes the same stamp as the block row.
  UltimoAcesso = CarimboAcesso(dm_);
  ds.FieldByName(QStringLiteral("DHACESSO")).SetAsDateTime(UltimoAcesso);
  // The server process of this connection and the terminal it serves.
  qint64 sid = 0;
  QString terminal;
  // The session lookup comes first, so the host name becomes the terminal only when it succeeds.
  // When it fails the row still gets values for its NOT NULL columns: SID 0 and a fixed text.
  try {
    sid = dm_.dba.GetDialect().SessionProcessId(dm_.dba);
    terminal = HostName.toUpper();
  } catch (const std::exception&) {
    sid = 0;
    terminal = QStringLiteral("não identificado");
  }
  ds.FieldByName(QStringLiteral("SID")).SetAsInteger(sid);
  ds.FieldByName(QStringLiteral("TERMINAL")).SetAsString(terminal);
  dm_.SID = static_cast<int>(sid);
  dm_.Terminal = terminal;
}

// A failure leaves as an exception once the query is tidied up. RegistraFalha and Bloqueia let it
// pass to their caller, while GravaAcesso turns it into false.
void TControleAcesso::NovoAcesso(const QString& modulo, const QString& sucesso) {
  GaranteTabela();
  db::Query& q = queTSILAC();
  try {
    dm_.dba.Guarded([&] {
      q.Close();
      q.Open();
      q.Append();
      // Must follow Append, whose handler has just put the default module in this field.
      q.FieldByName(QStringLiteral("MODULO")).SetAsString(modulo);
      q.FieldByName(QStringLiteral("SUCESSO")).SetAsString(sucesso);
      q.Post();
      q.Close();
    });
  } catch (...) {
    // A row is pending only if the failure came after Append; when Open failed there is nothing to
    // cancel. Closing leaves the kept query ready for the next row.
    if (q.State() == db::DataSetState::Insert) q.Cancel();
    q.Close();
    throw;
  }
}

// The latest row counts whatever its SUCESSO or MODULO, so a failed attempt also renews the user's
// presence.
void TControleAcesso::VerificaAusencia() {
  if (LOGAUXENCIA <= 0) return;
  db::Query q(nullptr, &dm_.dba);
  q.setObjectName(QStringLiteral("queUltimoAcesso"));
  q.SQL << QStringLiteral("SELECT MAX (DHACESSO) AS ULTIMOACESSO FROM TSILAC WHERE USUARIO = :USUARIO");
  q.ParamByName(QStringLiteral("USUARIO")).SetAsString(UsuarioLog());
  q.Open();
  db::Field& ultimo = q.FieldByName(QStringLiteral("ULTIMOACESSO"));
  // MAX gives one row even when nothing matches, with a null value: a user with no rows yet is not
  // blocked for absence.
  if (ultimo.IsNull()) return;
  // Both sides are cut to whole days, so the hour does not matter: a last row at 100.9 and a
  // server date of 103 give 3 days.
  const qint64 dias = static_cast<qint64>(std::floor(dm_.DataServidor()) - std::floor(ultimo.AsDateTime()));
  q.Close();
  // The limit itself is still allowed: with LOGAUXENCIA 3, 3 days pass and 4 block. The block row
  // then becomes the user's latest row, so the next call counts from it.
  if (dias > LOGAUXENCIA) Bloqueia(static_cast<int>(dias));
}

bool TControleAcesso::EstaBloqueado() {
  if (LOGBLOQ <= 0) return false;
  // The parenthesis stays open for the host and IP terms; without it their OR would escape the
  // date and block conditions joined by AND.
  QString onde = QStringLiteral("(USUARIO = :USUARIO");
  // With LOGBLOQ 3 and Hoje 100 the limit is 97, so a block at 97.6 still refuses. On day 101 the
  // limit is 98 and the same row no longer counts.
  QList<QPair<QString, db::BoundValue>> valores{{QStringLiteral("DATA"), DataHora(Hoje - LOGBLOQ)},
                                                {QStringLiteral("USUARIO"), conv::Txt(UsuarioLog())}};
  // An unknown host or IP (empty) is nobody's: it does not tie this
  // attempt to the blocks of other machines that were unknown too.
  if (!IP.isEmpty()) {
    onde += QStringLiteral(" OR IP = :IP");
    valores << qMakePair(QStringLiteral("IP"), conv::Txt(IP));
  }
  if (!HostName.isEmpty()) {
    onde += QStringLiteral(" OR HOSTNAME = :HOSTNAME");
    valores << qMakePair(QStringLiteral("HOSTNAME"), conv::Txt(HostName));
  }
  onde += QLatin1Char(')');
  const QString condicao = QStringLiteral("DHACESSO >= :DATA AND SUCESSO = 'S' AND MODULO = 'BLOQUEADO' AND ") + onde;
  const qint64 n =
      dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILAC WHERE ") + condicao, valores).toLongLong();
  // Cleared before the count is judged, so that finding no block here does not leave the end and
  // the user of an earlier one for AvisoBloqueio.
  FimBloqueio = 0;
  UsuarioBloqueio.clear();
  if (n <= 0) return false;
  // The latest block row decides how long the block lasts: it counts while
  // today - LOGBLOQ is not after it, that is to the end of its day + LOGBLOQ.
  db::Query ultimo(nullptr, &dm_.dba);
  ultimo.SQL << QStringLiteral("SELECT DHACESSO, USUARIO FROM TSILAC WHERE ") + condicao +
                    QStringLiteral(" ORDER BY DHACESSO DESC");
  // The second query shares the condition text, so it needs the same parameters, including host
  // and IP only when they were added.
  for (const auto& [nome, valor] : valores) {
    db::Param& p = ultimo.ParamByName(nome);
    p.Value = valor.value;
    p.DataType = valor.type;
  }
  ultimo.Open();
  // If the row was lifted between the two reads, the answer stays true and FimBloqueio stays 0,
  // which makes AvisoBloqueio leave out the date. Otherwise a block at 97.6 with LOGBLOQ 3 gives
  // 100 as its last day.
  if (!ultimo.Eof()) {
    FimBloqueio = std::floor(ultimo.FieldByName(QStringLiteral("DHACESSO")).AsDateTime()) + LOGBLOQ;
    UsuarioBloqueio = ultimo.FieldByName(QStringLiteral("USUARIO")).AsString().trimmed();
  }
  return true;
}

QString TControleAcesso::MensagemBloqueio() const {
  // The three texts go in with one arg call, which replaces in a single pass; chained calls would
  // expand a "%2" typed inside the user name.
  return QStringLiteral("%1 - %2 - %3 Bloqueado!").arg(Usuario, HostName, IP);
}

QString TControleAcesso::AvisoBloqueio() const {
  QString aviso = MensagemBloqueio();
  if (FimBloqueio > 0)
    aviso += QStringLiteral("\r\nO bloqueio vale até o fim do dia %1.").arg(os::DateToStr(FimBloqueio));
  // The block may have matched by host or IP and belong to another user. LiberaBloqueio works by
  // user name, so the text must name the user of the block row, with the typed name only as a
  // fallback.
  aviso += QStringLiteral(
               "\r\nAntes disso, só um administrador (usuário que pode alterar o cadastro de Usuários, em "
               "Segurança > Usuários) pode liberar o acesso, com o botão \"Liberar Bloqueio\" no usuário %1.")
               .arg(UsuarioBloqueio.isEmpty() ? Usuario : UsuarioBloqueio);
  return aviso;
}

int TControleAcesso::LiberaBloqueio(TDmTSI& dm, const QString& usuario) {
  // Cut in the same way as UsuarioLog, so the name matches the one the checks search for.
  const QString nome = CortaColuna(dm.dba, QStringLiteral("TSILAC"), QStringLiteral("USUARIO"), usuario);
  const QList<QPair<QString, db::BoundValue>> valores{{QStringLiteral("USUARIO"), conv::Txt(nome)}};
  // Leaving without Commit undoes the work, so a block is not lifted without its TSILOG row.
  db::Transaction transacao(dm.dba);
  // Counted before the update, which changes the very MODULO this looks for. With one block row
  // and six failures, seven rows are rewritten and 1 is returned.
  const int blocos = dm.dba
                         .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILAC WHERE USUARIO = :USUARIO AND "
                                                     "MODULO = 'BLOQUEADO' AND SUCESSO = 'S'"),
                                      valores)
                         .toInt();
  // The block rows, and the failures that would block him again at the
  // next wrong password, stop counting.
  dm.dba.ExecSQL(QStringLiteral("UPDATE TSILAC SET MODULO = 'DESBLOQUEADO' WHERE USUARIO = :USUARIO AND "
                                "((MODULO = 'BLOQUEADO' AND SUCESSO = 'S') OR SUCESSO = 'N')"),
                 valores);
  // Failures alone are lifted without a TSILOG row.
  if (blocos > 0) {
    const QString descricao = CortaColuna(
        dm.dba, QStringLiteral("TSILOG"), QStringLiteral("DESCRICAO"),
        QStringLiteral("Bloqueio do usuário %1 liberado pelo usuário %2.").arg(nome).arg(dm.CodUsuLogado));
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSILOG (CODUSU, COMPUTADOR, DESCRICAO, DHEVENTO) VALUES "
                                  "(:CODUSU, :COMPUTADOR, :DESCRICAO, :DHEVENTO)"),
                   {{QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
                    {QStringLiteral("COMPUTADOR"),
                     conv::Txt(CortaColuna(dm.dba, QStringLiteral("TSILOG"), QStringLiteral("COMPUTADOR"),
                                           dm.HostName.isEmpty() ? QStringLiteral("-") : dm.HostName))},
                    {QStringLiteral("DESCRICAO"), conv::Txt(descricao)},
                    {QStringLiteral("DHEVENTO"), DataHora(dm.DataHoraServidor())}});
  }
  transacao.Commit();
  return blocos;
}

// A column name cannot be a bound parameter, so it goes into the SQL text, while the value is
// bound. Block rows carry SUCESSO "S" and do not add to the count.
qint64 TControleAcesso::ContaFalhas(const QString& coluna, const QString& valor, TDateTime inicio) {
  // The column is one of three fixed names, never outside text.
  // A failure of a lifted block ("DESBLOQUEADO") no longer counts.
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILAC WHERE SUCESSO = 'N' AND MODULO <> 'DESBLOQUEADO' AND "
                                  "DHACESSO >= :INICIO AND ") +
                       coluna + QStringLiteral(" = :VALOR"),
                   {{QStringLiteral("INICIO"), DataHora(inicio)}, {QStringLiteral("VALOR"), conv::Txt(valor)}})
      .toLongLong();
}

void TControleAcesso::RegistraFalha() {
  if (LOGMAX <= 0) return;
  // Written before counting, so the current failure is included: with LOGMAX 3 the fourth failure
  // in the window gives 4 and blocks.
  NovoAcesso(Modulo, QStringLiteral("N"));
  LOGTEMP = std::max<qint64>(LOGTEMP, 0);
  // A TDateTime counts days, hence the 1440 minutes: LOGTEMP 30 goes back about 0.0208 of a day.
  const TDateTime inicio = LOGTEMP > 0 ? dm_.DataHoraServidor() - LOGTEMP / 1440.0 : std::floor(Hoje);
  qint64 erros = ContaFalhas(QStringLiteral("USUARIO"), UsuarioLog(), inicio);
  // Each count replaces the one before and is not added to it: with LOGMAX 3, two failures by user
  // and three by host do not block. An empty host or IP is skipped, as in EstaBloqueado.
  if (erros <= LOGMAX && !HostName.isEmpty()) erros = ContaFalhas(QStringLiteral("HOSTNAME"), HostName, inicio);
  if (erros <= LOGMAX && !IP.isEmpty()) erros = ContaFalhas(QStringLiteral("IP"), IP, inicio);
  // Zero days selects the wording for too many attempts in the notice.
  if (erros > LOGMAX) Bloqueia(0);
}

void TControleAcesso::Bloqueia(int dias) {
  // The row comes before the notice; if it cannot be written the exception leaves here and no
  // notice is sent.
  NovoAcesso(QStringLiteral("BLOQUEADO"), QStringLiteral("S"));
  const QString destino = dm_.ParamTexto(QStringLiteral("LOGEMAIL"));
  if (!destino.trimmed().isEmpty()) EnviaEmailBloqueio(destino, dias);
}

void TControleAcesso::EnviaEmailBloqueio(const QString& destinatario, int dias) {
  const QString remetente =
      dm_.dba.SelectValue(QStringLiteral("SELECT EMAIL FROM TSIEMP WHERE CODEMP = 1")).toString().trimmed();
  // The sender is the EMAIL of the TSIEMP row with CODEMP 1; without it there is no notice, and
  // the block stands.
  if (remetente.isEmpty()) return;
  TAvisoBloqueio aviso;
  aviso.Remetente = remetente;
  aviso.Destinatario = destinatario;
  if (dias > 0) {
    aviso.Assunto = QStringLiteral("Usuário Bloqueado - Mais de %1 dias sem acessar o Sistema.").arg(dias);
    aviso.Linhas << QStringLiteral(" Usuário: ") + Usuario;
  } else {
    aviso.Assunto = QStringLiteral("Usuário Bloqueado - Número Máximo de Tentativas de Acesso");
    aviso.Linhas << QStringLiteral(" Usuário %1 excedeu o limite de %2 tentativa(s) num período de %3 minuto(s)")
                        .arg(Usuario)
                        .arg(LOGMAX)
                        .arg(LOGTEMP)
                 << QStringLiteral(" e seu acesso ao Sistema está bloqueado por %1 dia(s).").arg(LOGBLOQ);
  }
  aviso.Linhas << QStringLiteral(" Host Name: ") + HostName << QStringLiteral(" IP       : ") + IP
               << QStringLiteral(" Módulo   : Datavarro") << QStringLiteral(" Programa : 0")
               << QStringLiteral(" Dt.Acesso: ") + os::DateTimeToStr(UltimoAcesso);
  try {
    EnvioAvisoBloqueio().EnviaAvisoBloqueio(aviso);
  } catch (const std::exception& e) {
    // The block is written; a notice that cannot go out does not change
    // the outcome of the attempt.
    RegistraIgnorado("TControleAcesso::EnviaEmailBloqueio", "the block is written whether the notice goes out or not", MensagemDe(e));
  }
}

bool TControleAcesso::GravaAcesso(const QString& modulo) {
  // Copied before the try, so the data module knows the host and IP even when the row cannot be
  // written.
  dm_.HostName = HostName;
  dm_.IP = IP;
  try {
    NovoAcesso(modulo, QStringLiteral("S"));
    return true;
  } catch (const std::exception&) {
    // Without an access log the login goes on.
    return false;
  }
}

void TControleAcesso::RegistraErro(const QString& mensagem) {
  const QString descricao = IP.isEmpty() ? mensagem + QStringLiteral(" Datavarro")
                                         : mensagem + QStringLiteral("IP: ") + IP + QStringLiteral(" Datavarro");
  try {
    const TDateTime agora = dm_.DataHoraServidor();
    // Texts are cut to their columns so that a long message does not make the insert fail. The
    // list is complete before GravaAutonoma starts, and the lambda takes its own copy.
    const QList<QPair<QString, db::BoundValue>> valores{
        {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
        {QStringLiteral("COMPUTADOR"),
         conv::Txt(CortaColuna(dm_.dba, QStringLiteral("TSILOG"), QStringLiteral("COMPUTADOR"), Computador))},
        {QStringLiteral("DESCRICAO"),
         conv::Txt(CortaColuna(dm_.dba, QStringLiteral("TSILOG"), QStringLiteral("DESCRICAO"), descricao))},
        {QStringLiteral("DHEVENTO"), DataHora(agora)}};
    // The log of a refusal outlives whatever the refused operation undoes.
    dm_.GravaAutonoma([valores](db::Connection& c) {
      // Must use the connection it is handed: through dm_.dba the row would share the fate of the
      // refused operation.
      c.ExecSQL(QStringLiteral("INSERT INTO TSILOG (CODUSU, COMPUTADOR, DESCRICAO, DHEVENTO) "
                               "VALUES (:CODUSU, :COMPUTADOR, :DESCRICAO, :DHEVENTO)"),
                valores);
    });
  } catch (const std::exception& e) {
    // The refusal stands even when its log row cannot be written.
    RegistraIgnorado("TControleAcesso::RegistraErro", "the refusal stands even when its log row cannot be written", MensagemDe(e));
  }
}
