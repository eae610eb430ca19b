// The central data module's user check (a supervisor confirms an operation
// with his name and password) and the data-sync parameters (TSDPAR).
#include <cmath>

#include "base/DmTSI.h"
#include "base/security/controleAcesso.h"
#include "base/security/senha.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

void TDmTSI::ValidaUsuarioSenha(const QString& nome, const QString& senha) {
  const QString usuario = AparaSenha(nome);
  if (!queSenha) {
    queSenha = new db::Query(this, &dba);
    queSenha->setObjectName(QStringLiteral("queSenha"));
    queSenha->SQL << QStringLiteral("SELECT") << QStringLiteral("CODUSU,") << QStringLiteral("NOMEUSU,")
                  << QStringLiteral("DTLIMACESSO,") << QStringLiteral("CONTACESSO,") << QStringLiteral("INTERNO,")
                  << QStringLiteral("CODFUNC,") << QStringLiteral("CODGRUPO,") << QStringLiteral("NIVEL,")
                  << QStringLiteral("CODEMP") << QStringLiteral("FROM") << QStringLiteral("TSIUSU")
                  << QStringLiteral("WHERE NOMEUSU = :NOME");
  }
  queSenha->Close();
  queSenha->ParamByName(QStringLiteral("NOME")).SetAsString(usuario);
  queSenha->Open();

  // The same attempt limits and blocks as the login: a password asked for
  // here cannot be guessed without limit either.
  TControleAcesso controle(*this);
  controle.Usuario = usuario;
  controle.HostName = HostName;
  controle.IP = IP;
  controle.LeParametros();
  if (controle.EstaBloqueado()) throw Exception(controle.MensagemBloqueio());
  if (queSenha->IsEmpty() ||
      !SenhaConfere(queSenha->FieldByName(QStringLiteral("INTERNO")).AsString(), usuario, senha)) {
    controle.RegistraFalha();
    throw Exception(QStringLiteral("Usuário/Senha inválidos!"));
  }
  // The access date is told only to someone who knows the password.
  db::Field& limite = queSenha->FieldByName(QStringLiteral("DTLIMACESSO"));
  if (!limite.IsNull() && DataServidor() > std::floor(limite.AsDateTime()))
    throw Exception(QStringLiteral("Usuário \"%1\" com data limite de acesso expirada!").arg(usuario));
}

QString TDmTSI::ParamTextoTSDPAR(const QString& chave) {
  db::Query q(nullptr, &dba);
  q.setObjectName(QStringLiteral("queTSDPAR"));
  q.SQL << QStringLiteral("SELECT TEXTO FROM TSDPAR WHERE CHAVE = :Chave AND CODUSU = 0");
  q.ParamByName(QStringLiteral("Chave")).SetAsString(chave);
  q.Open();
  if (q.IsEmpty()) throw Exception(QStringLiteral("Parâmetro %1 não encontrado na tabela TSDPAR.").arg(chave));
  return q.Fields(0).AsString();
}
