// Access log (TSILAC), report log (TSILRE), the form rights of the logged
// user, the check of a user's name and password and the data-sync
// parameters (TSDPAR).
#include "base/tsi/Acessos.h"

#include <cmath>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/security/controleAcesso.h"
#include "base/security/senha.h"
#include "base/tsi/NovaQuery.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"

namespace {


}  // namespace

// Writes the access and report logs, answers what the logged user may do on a form, and checks a
// name and password typed to confirm an operation. Both logs append a row through a live query,
// inside a Guarded block on the module's connection. The rights methods read one six-place text
// that FlagsForm takes from the module's ListaAcessos, so for a user other than 0 that list must
// be loaded first. ValidaUsuarioSenha and ParamTextoTSDPAR read the database at each call and
// raise an Exception when they refuse.
tsi::TAcessos::TAcessos(TDmTSI& dm) : dm_(dm) {
  // No row has both IP values, so opening reads nothing from the log; the query only supplies the
  // columns of the row to append.
  queTSILAC = tsi::NovaQueryDoModulo(dm, QStringLiteral("queTSILAC"),
                             {QStringLiteral("SELECT *"), QStringLiteral("FROM TSILAC"),
                              QStringLiteral("WHERE IP = '1'"), QStringLiteral("AND IP = '2'")});
  queTSILAC->RequestLive = true;
  queTSILOGREL =
      tsi::NovaQueryDoModulo(dm, QStringLiteral("queTSILOGREL"),
                     {QStringLiteral("SELECT"), QStringLiteral("  NUREL"), QStringLiteral(" ,CLASSNAME"),
                      QStringLiteral(" ,DTALTER"), QStringLiteral(" ,CODUSU"), QStringLiteral(" ,TIPO"),
                      QStringLiteral(" ,CONSULTA"), QStringLiteral(" ,IMPRESSORA"), QStringLiteral("FROM "),
                      QStringLiteral("  TSILRE"), QStringLiteral("WHERE NUREL = 1"), QStringLiteral("AND NUREL = 0")});
  queTSILOGREL->RequestLive = true;
}

// GravaLogRelatorio leaves this query open after a post; queTSILAC is closed by each write itself.
tsi::TAcessos::~TAcessos() { queTSILOGREL->Close(); }

// The text is cut at the first hyphen, then its trimmed halves are swapped: "TfrmX - Pedidos"
// becomes "Pedidos-TfrmX".
void tsi::TAcessos::GravaLogAcesso(const QString& modulo) {
  QString texto;
  const int traco = modulo.indexOf(QLatin1Char('-'));
  if (traco >= 0 && modulo.left(3) != QLatin1String("VEX") && modulo.left(3) != QLatin1String("Pel"))
    texto = modulo.mid(traco + 1).trimmed() + QLatin1Char('-') + modulo.left(traco).trimmed();
  const TDateTime agora = dm_.DataHoraServidor();
  try {
    // A duplicate key undoes only this row, never the caller's transaction.
    dm_.dba.Guarded([&] {
      queTSILAC->Open();
      queTSILAC->Append();
      queTSILAC->FieldByName(QStringLiteral("USUARIO")).SetAsString(dm_.NomeUsuLogado);
      queTSILAC->FieldByName(QStringLiteral("HOSTNAME")).SetAsString(dm_.HostName);
      queTSILAC->FieldByName(QStringLiteral("IP")).SetAsString(dm_.IP);
      queTSILAC->FieldByName(QStringLiteral("MODULO")).SetAsString(texto);
      queTSILAC->FieldByName(QStringLiteral("CODPROD")).SetAsInteger(0);
      queTSILAC->FieldByName(QStringLiteral("SID")).SetAsInteger(dm_.SID);
      queTSILAC->FieldByName(QStringLiteral("TERMINAL")).SetAsString(dm_.Terminal);
      queTSILAC->FieldByName(QStringLiteral("DHACESSO")).SetAsDateTime(agora);
      queTSILAC->Post();
      queTSILAC->Close();
    });
  } catch (const db::EKeyViolation& e) {
    RegistraIgnorado("TAcessos::GravaLogAcesso", "an access already logged at the same moment needs no second row",
                     MensagemDe(e));
    // The appended row may still be pending after the failed post, so it is dropped before the
    // query is closed.
    queTSILAC->Cancel();
    queTSILAC->Close();
  } catch (...) {
    queTSILAC->Cancel();
    queTSILAC->Close();
    throw;
  }
}

// Places 0 to 5 are include, change, delete, consult, prop and special rights. The first matching
// line wins, whatever its case, and a class without a line gets no right. A line "TFRMX=10" gives
// "101111"; the "=" in the prefix keeps TFRMXY from matching TFRMX.
QString tsi::TAcessos::FlagsForm(const QString& classe) const {
  if (dm_.CodUsuLogado == 0) return QStringLiteral("111111");
  const QString prefixo = classe.toUpper() + QLatin1Char('=');
  for (const QString& linha : dm_.ListaAcessos)
    if (linha.toUpper().startsWith(prefixo))
      // Places the stored text lacks count as granted (other programs
      // write these rows this way).
      return PreencheDireita(linha.mid(prefixo.size()), 6, QLatin1Char('1'));
  return QStringLiteral("000000");
}

void tsi::TAcessos::PegaAcessoForm(const QString& classe, bool& podeIncluir, bool& podeAlterar, bool& podeExcluir,
                                   bool& podeProp, bool& podeEspeciais) {
  const QString nome = classe.toUpper();
  const QString flags = FlagsForm(nome);
  podeIncluir = flags[0] == QLatin1Char('1');
  podeAlterar = flags[1] == QLatin1Char('1');
  podeExcluir = flags[2] == QLatin1Char('1');
  podeProp = flags[4] == QLatin1Char('1');
  podeEspeciais = flags[5] == QLatin1Char('1');
  // These two classes never give the include and delete rights, whatever the flags say, even for
  // user 0.
  if (nome == QLatin1String("TFRMCONCMBAN") || nome == QLatin1String("TFRMFORMACAOCARGA")) {
    podeIncluir = false;
    podeExcluir = false;
  }
}

bool tsi::TAcessos::PodeConsultarForm(const QString& classe) const { return FlagsForm(classe)[3] == QLatin1Char('1'); }

void tsi::TAcessos::GravaLogRelatorio(int nuRel, const QString& className, const QString& tipo, const QString& consulta,
                                      const QString& impressora) {
  try {
    // Read inside the try, so that a failure to get the server's time cannot stop the report
    // either.
    const TDateTime agora = dm_.DataHoraServidor();
    dm_.dba.Guarded([&] {
      queTSILOGREL->Open();
      queTSILOGREL->Append();
      queTSILOGREL->FieldByName(QStringLiteral("NUREL")).SetAsInteger(nuRel);
      queTSILOGREL->FieldByName(QStringLiteral("CLASSNAME")).SetAsString(className);
      queTSILOGREL->FieldByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
      queTSILOGREL->FieldByName(QStringLiteral("TIPO")).SetAsString(tipo);
      // The text is cut to its first 4000 characters.
      queTSILOGREL->FieldByName(QStringLiteral("CONSULTA")).SetAsString(consulta.left(4000));
      queTSILOGREL->FieldByName(QStringLiteral("IMPRESSORA")).SetAsString(impressora);
      queTSILOGREL->FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(agora);
      queTSILOGREL->Post();
    });
  } catch (...) {
    RegistraIgnorado("TAcessos::GravaLogRelatorio", "report logging never fails the report", MensagemDaAtual());
    // The failure may have come before Append, when there is no new row to cancel.
    if (queTSILOGREL->State() == db::DataSetState::Insert) queTSILOGREL->Cancel();
  }
}

// ---- user check and data-sync parameters ----------------------------------------------

void tsi::TAcessos::ValidaUsuarioSenha(const QString& nome, const QString& senha) {
  const QString usuario = AparaSenha(nome);
  if (!queSenha) {
    queSenha = new db::Query(&dm_, &dm_.dba);
    queSenha->setObjectName(QStringLiteral("queSenha"));
    queSenha->SQL << QStringLiteral("SELECT") << QStringLiteral("CODUSU,") << QStringLiteral("NOMEUSU,")
                  << QStringLiteral("DTLIMACESSO,") << QStringLiteral("CONTACESSO,") << QStringLiteral("INTERNO,")
                  << QStringLiteral("CODFUNC,") << QStringLiteral("CODGRUPO,") << QStringLiteral("NIVEL,")
                  << QStringLiteral("CODEMP") << QStringLiteral("FROM") << QStringLiteral("TSIUSU")
                  << QStringLiteral("WHERE NOMEUSU = :NOME");
  }
  // An earlier check leaves its row open here, so the query is closed before it takes another
  // name.
  queSenha->Close();
  queSenha->ParamByName(QStringLiteral("NOME")).SetAsString(usuario);
  queSenha->Open();

  // The same attempt limits and blocks as the login: a password asked for
  // here cannot be guessed without limit either.
  TControleAcesso controle(dm_);
  controle.Usuario = usuario;
  controle.HostName = dm_.HostName;
  controle.IP = dm_.IP;
  controle.LeParametros();
  // The block is tested before the password: a blocked user is refused even with the right one.
  if (controle.EstaBloqueado()) throw Exception(controle.MensagemBloqueio());
  // An unknown name and a wrong password count as the same failure and get the same message, so
  // the answer does not tell which names exist.
  if (queSenha->IsEmpty() ||
      !SenhaConfere(queSenha->FieldByName(QStringLiteral("INTERNO")).AsString(), usuario, senha)) {
    controle.RegistraFalha();
    throw Exception(QStringLiteral("Usuário/Senha inválidos!"));
  }
  // The access date is told only to someone who knows the password.
  db::Field& limite = queSenha->FieldByName(QStringLiteral("DTLIMACESSO"));
  // The floor drops the time of day, so the limit's own day still passes: with a limit of
  // 45000.75, server date 45000 is accepted and 45001 refused.
  if (!limite.IsNull() && dm_.DataServidor() > std::floor(limite.AsDateTime()))
    throw Exception(QStringLiteral("Usuário \"%1\" com data limite de acesso expirada!").arg(usuario));
}

// Only rows with CODUSU 0, the general ones, are looked at.
QString tsi::TAcessos::ParamTextoTSDPAR(const QString& chave) {
  db::Query q(nullptr, &dm_.dba);
  q.setObjectName(QStringLiteral("queTSDPAR"));
  q.SQL << QStringLiteral("SELECT TEXTO FROM TSDPAR WHERE CHAVE = :Chave AND CODUSU = 0");
  q.ParamByName(QStringLiteral("Chave")).SetAsString(chave);
  q.Open();
  if (q.IsEmpty()) throw Exception(QStringLiteral("Parâmetro %1 não encontrado na tabela TSDPAR.").arg(chave));
  return q.Fields(0).AsString();
}
