#pragma once
// The import loop shared by the delimited, the fixed-width and the workbook
// imports: every record of a source becomes one row of the destination
// table (or joins a group), inside one transaction committed every N
// records when asked; new key codes come from the table's counter, address
// texts become codes, the log gets its lines, and a failure rolls the open
// batch back and is logged with the record and the column it stopped at.
//
// Rows are written through the bulk path (a statement prepared once on
// SQLite, COPY on PostgreSQL). When a formula must read the row being built,
// the row is built in the insert query, where the formula finds its fields.
// The engine shows nothing itself: what a person must see or may do between
// records reaches the dialog through callbacks.
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/num/Decimal.h"
#include "app/importacao/Coluna.h"

namespace db {
class BulkInsert;
class Field;
class Query;
}  // namespace db

namespace importacao {

class Fonte;

// The three imports differ in a few rules of their own.
enum class Estrada { Delimitada, Posicionada, Planilha };

struct Parametros {
  Estrada estrada = Estrada::Delimitada;
  QString tabela;        // the destination table
  QString secao;         // its section in "DePara.ini"
  int linhasCommit = 0;  // N: commit every N records; 0 commits at the end
  bool logDetalhado = false;
  bool temCodUF = false;  // the mapping has a CODUF column
  bool agrupando = false;  // workbook rows grouped by the "Agrupa" columns
  QStringList colunasAgrupa;  // those columns, in the order they were marked
};

struct Ganchos {
  std::function<void(const QString&)> mostra;   // a reader's message, before the failure
  std::function<void(qint64 lido)> progresso;     // what the source has read so far
  std::function<void()> processa;                 // lets pending window messages run
  std::function<void()> aoFalhar;                 // right after the rollback of a failure
  // Asked before each record: true stops the import there, as a failure of
  // the open batch would (rolled back; committed batches stay), with its own
  // log line and no failure report.
  std::function<bool()> interromper;
};

struct Resultado {
  bool sucesso = false;
  qint64 registros = 0;  // records imported
  int indiceMapa = -1;   // the mapping row current at a failure
  qint64 ultimoCodigo = 0;  // the last key code handed out
  bool interrompido = false;  // stopped on the user's request
  QString mensagem;           // why it failed
  bool mensagemMostrada = false;  // a reader's message already shown through `mostra`
};

class Importador {
 public:
  Importador(Parametros parametros, std::vector<Coluna>& mapa, db::Query& inserir, Fonte& fonte, Ganchos ganchos);
  ~Importador();

  // Imports every record. A failure is rolled back, logged and answered as
  // a result; only a failure to log it is raised.
  Resultado Executa();

  // Imports the source's current record alone into the open transaction,
  // counted as record contador + 1.
  void ImportaUm(qint64 contador);

  // The value of mapping row i for the current record; with grava it is
  // also stored in the row being built.
  QVariant ValorColuna(int i, bool grava);

  // Records imported so far in this run.
  qint64 Contador() const { return contador_; }
  int IndiceMapa() const { return indiceMapa_; }

  // Time between two runs of the window messages and progress updates.
  static constexpr int kIntervaloMs = 16;

 private:
  void Prepara();
  void ImportaRegistro();
  void NovoCodigo();
  void GravaAgrupamento();
  void Confirma();
  void Envia();
  void Pulsa(bool agora);
  void GravaLog(const QString& texto);
  void LogDetalhe(const Coluna& m);
  QVariant InteiroDePara(const Coluna& m, bool grava);
  int ColunaDoErro(const QString& mensagem) const;
  bool TemFixo(const Coluna& m) const;

  // The row being built: in the insert query when a formula reads it,
  // otherwise in plain vectors.
  void NovaLinha();
  // `digitado`: the value as the source holds it, quoted by a range refusal.
  void Define(const Coluna& m, const QVariant& valor, const QString& digitado = QString());
  void DefineTexto(const Coluna& m, const QString& texto);
  void Limpa(const Coluna& m);
  // Fails when the value does not fit the destination column's declared
  // type (SMALLINT, INTEGER, BIGINT, DECIMAL(p,s)): both engines refuse it
  // alike, before it is sent.
  void ConfereFaixa(int campo, const QVariant& valor, const QString& digitado = QString()) const;
  // A text longer than its column is refused, not cut.
  void ConfereTamanho(int campo, const QVariant& valor) const;
  [[noreturn]] void RecusaFaixa(int campo, const QString& texto) const;
  // Mapping row i of the current record into the row being built: a column
  // read straight from the source (Coluna::direta), or as ValorColuna
  // stores it.
  void GravaColuna(int i);
  QVariant ValorDoCampo(int campo) const;
  QString TextoDoCampo(int campo) const;
  void EnviaLinha();

  Parametros p_;
  std::vector<Coluna>& mapa_;
  db::Query& inserir_;
  Fonte& fonte_;
  Ganchos ganchos_;
  std::unique_ptr<db::BulkInsert> lote_;
  std::vector<db::Field*> campos_;   // the destination fields, in the insert query's order
  struct Faixa {                     // what a numeric destination column holds
    enum Tipo { Livre, Inteiro, Decimal } tipo = Livre;
    qint64 minimo = 0, maximo = 0;   // of an integer column
    int precisao = 0, escala = 0;    // of a decimal column
    std::optional<num::Decimal> limite;  // 10^(precisao - escala): the first value that does not fit
    QString declarado;               // the type as the message names it
  };
  std::vector<Faixa> faixas_;        // one per destination field
  std::vector<QVariant> valores_;
  std::vector<bool> atribuidos_;
  bool linhaNaConsulta_ = false;     // the row is built in the insert query
  bool chaveDoArquivoPendente_ = false;  // rows not yet sent hold keys not numbered here
  int campoChave_ = -1;
  int colunaUF_ = -1;                // the mapping row of CODUF
  qint64 contador_ = 0;
  qint64 ultimoCodigo_ = 0;
  int indiceMapa_ = -1;
  QElapsedTimer relogio_;

  struct Grupo {
    std::vector<QVariant> valores;
    std::vector<bool> atribuidos;
    std::vector<num::Decimal> somas;
  };
  std::vector<Grupo> grupos_;
  QHash<QString, int> indiceGrupos_;
};

}  // namespace importacao
