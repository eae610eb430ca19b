// The workstation program of the tests (see tests/support/Estacoes.h):
//   dv_estacao --usuario NAME --cenario NAME -- ARGS...
// with the connection in DV_ESTACAO_BANCO and the password in
// DV_ESTACAO_SENHA. It connects, logs the user in, writes the ready line on
// its standard output, waits for a line (or the end) on its standard input
// and runs the scenario; its answer goes to the standard output.
#include <QApplication>
#include <cstdio>

#include "base/DmTSI.h"
#include "base/janelasDmTSI.h"
#include "base/security/senha.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "tests/support/Estacoes.h"

namespace {

void Escreve(FILE* f, const QString& texto) {
  std::fputs(texto.toUtf8().constData(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

// The user's password is checked against its stored form, as the login
// does, and the user becomes the logged one.
bool Entra(TDmTSI& dm, const QString& usuario, const QString& senha) {
  db::Query q(nullptr, &dm.dba);
  q.SQL = {QStringLiteral("SELECT CODUSU, NOMEUSU, INTERNO FROM TSIUSU WHERE NOMEUSU = :NOME")};
  q.ParamByName(QStringLiteral("NOME")).SetAsString(usuario.trimmed().toUpper());
  q.Open();
  if (q.IsEmpty() || !SenhaConfere(q.FieldByName(QStringLiteral("INTERNO")).AsString(),
                                   q.FieldByName(QStringLiteral("NOMEUSU")).AsString(), senha))
    return false;
  dm.SetaUsuarioLogado(static_cast<int>(q.FieldByName(QStringLiteral("CODUSU")).AsInteger()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QString usuario, cenario;
  while (!args.isEmpty() && args.first() != QLatin1String("--")) {
    const QString chave = args.takeFirst();
    const QString valor = args.isEmpty() ? QString() : args.takeFirst();
    if (chave == QLatin1String("--usuario")) usuario = valor;
    else if (chave == QLatin1String("--cenario")) cenario = valor;
  }
  if (!args.isEmpty()) args.removeFirst();
  const dvtest::Cenario* roteiro = dvtest::BuscaCenario(cenario);
  if (!roteiro) {
    Escreve(stderr, QStringLiteral("Cenário %1 não existe.").arg(cenario));
    return 3;
  }
  try {
    TDmTSI dm;
    RegistraJanelasDmTSI(dm);
    dm.Conecta(dvtest::ConexaoDoTexto(qEnvironmentVariable(dvtest::kEstacaoBanco)));
    if (!Entra(dm, usuario, qEnvironmentVariable(dvtest::kEstacaoSenha))) {
      Escreve(stderr, QStringLiteral("Usuário ou senha inválidos."));
      return 2;
    }
    // The common start: the test answers once every workstation is ready
    // (a closed input, when the test is gone, starts it as well).
    Escreve(stdout, QString::fromLatin1(dvtest::kEstacaoPronta));
    char linha[16];
    (void)std::fgets(linha, sizeof linha, stdin);
    Escreve(stdout, (*roteiro)(dm, args));
    return 0;
  } catch (const std::exception& e) {
    Escreve(stderr, QString::fromUtf8(e.what()));
    return 1;
  }
}
