#pragma once
// Workstations for tests of what two users do at the same time: a small
// program (dv_estacao) connects to the test database, logs in as a user of
// TSIUSU and runs a scenario registered by name in C++; a test starts
// several of them at once and waits for all.
//
// The connection and the password reach the program through its
// environment, never its command line. Each workstation, once logged in,
// says so on its standard output and waits for the word to start on its
// standard input; the test gives that word to all of them when every one is
// ready, so that their work overlaps. The scenario's answer is what the
// program writes on its standard output after that.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/db/Connection.h"

class TDmTSI;

namespace dvtest {

// ---- in a test ------------------------------------------------------------------
struct ResultadoEstacao {
  int codigo = -1;  // exit code: 0 done, 1 the scenario failed, 2 no login, 3 bad call
  QString saida;    // the scenario's answer
  QString erro;     // what went wrong
};

// Runs one workstation per argument list, all at once, on the database of
// `banco`, logged in as `usuario` with `senha`, and waits for all of them
// (each is killed past `prazoMs`).
std::vector<ResultadoEstacao> RodaEstacoes(const db::ConnectionParams& banco, const QString& usuario,
                                           const QString& senha, const QString& cenario,
                                           const std::vector<QStringList>& argumentos, int prazoMs = 60000);
// The same, with a barrier for all the workstations: a scenario calls
// Barreira::EsperaEstacao() after reading the rows it will change and
// before writing, so that every workstation has read before any writes.
std::vector<ResultadoEstacao> RodaEstacoesComBarreira(const db::ConnectionParams& banco, const QString& usuario,
                                                      const QString& senha, const QString& cenario,
                                                      const std::vector<QStringList>& argumentos,
                                                      int prazoMs = 60000);

// ---- in the workstation program -------------------------------------------------
// A scenario gets the logged-in central data module and its arguments and
// answers a text; an exception fails the workstation with its message.
using Cenario = std::function<QString(TDmTSI& dm, const QStringList& argumentos)>;
// Registers a scenario of the workstation program (files under
// tests/support/estacao/ use a static RegistroCenario).
void RegistraCenario(const QString& nome, Cenario cenario);
const Cenario* BuscaCenario(const QString& nome);
struct RegistroCenario {
  RegistroCenario(const char* nome, Cenario cenario) { RegistraCenario(QString::fromUtf8(nome), std::move(cenario)); }
};

// Waits for the moment `momento` (msecs since the epoch) that the test gave
// its workstations as "T=...": until every workstation of the run has come
// to that same moment, or until the moment itself, whichever is first. A
// workstation given a moment of its own waits for that moment.
void EsperaMomento(qint64 momento);

// The environment variables the program reads.
inline constexpr const char* kEstacaoBanco = "DV_ESTACAO_BANCO";  // key=value lines of the connection
inline constexpr const char* kEstacaoSenha = "DV_ESTACAO_SENHA";  // the user's password
// "<workstations>:<folder>" where the workstations meet at their moments.
inline constexpr const char* kEstacaoEncontro = "DV_ESTACAO_ENCONTRO";
// The line a workstation writes once logged in, before waiting for the start.
inline constexpr const char* kEstacaoPronta = "#pronta";

// The connection as key=value lines, and back.
QString TextoConexao(const db::ConnectionParams& p);
db::ConnectionParams ConexaoDoTexto(const QString& texto);

}  // namespace dvtest
