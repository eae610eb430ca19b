#pragma once
// The user-defined extra columns of the tables (names beginning "AD_"): their
// description is read from the dictionary (TSITAB, TSICOL; foreign-key lookups
// in TSICVT) and any query that reads such a table is extended at run time
// with them: select list, GROUP BY, the insert and modify statements of its
// update object, and one field per column with its type, masks, label,
// alignment and required flag.
//
// One instance is shared by the whole program (DmCamposAdicionais()), made on
// first use; it reads through the central data module's connection.
//
// A column enters SQL only when its code is an "AD_" identifier (letters,
// digits, underscore) that the database catalogue lists as a column of the
// table; other dictionary rows are skipped and logged. A column "AD_SENHA"
// holds a secret: its field carries the secret flag, shows masked and
// EhSecreto() names it, so that exports leave it out.
//
// A query with persistent data fields gets one persistent field per column.
// A query whose fields come from its result columns keeps the definitions
// beside it and gives them to its fields at every opening, as soon as they
// are made (through its OnFieldsDefined, chained to the handler it had when
// it was extended).
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <vector>

#include "platform/db/Field.h"

class QTabWidget;
class QWidget;
class TDBInspector;
class TDBLine;
class TDmTSI;
class TTovGrade;
namespace db {
class Connection;
class DataSet;
class Query;
class UpdateSQL;
}  // namespace db

// One extra column of a table, as TSICOL describes it.
struct TColunaAdicional {
  QString Coluna;       // CODCOLUNA, trimmed, upper case
  QString Nome;         // NOMECOLUNA, trimmed
  QString ValorPadrao;  // VLRPADRAO
  int Tamanho = 0;      // TAMCAMPO
  QString Tipo;         // TIPO: C I G F D T Y M (anything else: as M)
  int Alinhamento = -1; // ALINHAMENTO: 0 centre, 1 right, 2 left
  QString Opcoes;       // OPCOESCOMBO, one option per line
  bool Obrigatorio = false;  // OBRIGATORIO = "S"
  QString FK;           // "FK_" + table code + "_" + reference text
  QString Mascara;      // MASCARA
  QString Grupo;        // GRUPO, trimmed
  int Ordem = 0;

  // Skipped by queries that aggregate: memos and long texts.
  bool EhLonga() const { return Tipo == QLatin1String("Y") || (Tipo == QLatin1String("T") && Tamanho >= 256); }
};

// What the module gave a field beyond what db::Field keeps.
struct TCampoAdicional {
  QString Coluna;
  db::FieldType Tipo = db::FieldType::String;
  int Tamanho = 0;
  QString Rotulo;
  QString Origem;
  QString FormatoExibicao;  // display format (numbers)
  QString FormatoEdicao;    // edit format: the display format without ","
  QString Mascara;          // edit mask
  Qt::Alignment Alinhamento = {};  // none: the field's default
  bool Obrigatorio = false;
  int Tag = 0;              // 9 check-box column, 8 option column
  bool Secreto = false;
};

// The lookup query of a foreign-key column: its key column and the column it
// shows.
struct TConsultaFK {
  db::Query* Consulta = nullptr;
  QString CampoChave;
  QString CampoExibido;
};

class TdmCamposAdicionais : public QObject {
  Q_OBJECT
 public:
  explicit TdmCamposAdicionais(QObject* parent = nullptr);
  ~TdmCamposAdicionais() override;

  // The group argument that stands for every group.
  static const QString TodosGrupos;  // a lone carriage return

  // Set by a caller around a call: I and G columns become floating-point
  // fields and their select items are multiplied by 1.0.
  bool NumerosComoDecimal = false;
  // Parameter OBRIGCAMPOADI is "S"; refreshed whenever columns are loaded.
  bool ObrigatorioAtivo = false;

  // Loads the extra columns of the table (ordered by group, order, code);
  // asking again for the same table reuses what was read.
  void AbreColunas(const QString& tabela);
  const std::vector<TColunaAdicional>& Colunas() const { return colunas_; }

  bool TemCamposAdicionais(const QString& tabela);
  bool TemColuna(const QString& tabela, const QString& coluna);
  bool TemCamposSemGrupo(const QString& tabela);
  // Appends the codes of the option (M) columns.
  void ColunasDeOpcoes(const QString& tabela, QStringList& lista);
  // Some field of the dataset (or defined for it here) is an extra column.
  static bool TemCampoAD(const db::DataSet& query);

  // Extends the query with the columns of the table (of one group).
  // `opcoes`, when given, receives the filter-editor option lines of the
  // option columns: label "@" option "='" option "'".
  void AdicionaCampos(const QString& tabela, const QString& alias, QStringList* opcoes, db::Query& query);
  void AdicionaCamposGrupo(const QString& tabela, const QString& alias, QStringList* opcoes, db::Query& query,
                           const QString& grupo);

  // Where the select items go: the index of the first line holding "FROM";
  // -1 when the query selects every column ("*", "alias.*").
  static int LinhaDoFrom(const QStringList& sql);
  // Adds the columns to the insert and modify statements, once.
  static void AjustaUpdateSQL(db::UpdateSQL& update, const QString& alias,
                              const std::vector<const TColunaAdicional*>& colunas);
  // Adds the columns to the GROUP BY: before the HAVING line, else before
  // ORDER BY, else at the end.
  static void AcrescentaGroupBy(QStringList& sql, const QString& alias,
                                const std::vector<const TColunaAdicional*>& colunas);
  static bool ConsultaAgregada(const QStringList& sql);

  // The distinct groups of the table's columns, in dictionary order (the
  // empty group as an empty text).
  QStringList Grupos(const QString& tabela);

  // The reference text of a column's FK ("FK_" + table + "_" + reference):
  // the part after the table code, at most 20 characters.
  static QString ReferenciaFK(const QString& tabela, const QString& fk);
  // The lookup query of a reference text (opened and kept), found in TSICVT
  // by the column code, else by the key column of the table the reference
  // names; none when there is no definition or its SQL is not one read-only
  // SELECT (Consulta empty).
  TConsultaFK ConsultaFK(const QString& referencia, const QString& coluna);
  // Lookup queries by reference text, owned by the module.
  QHash<QString, TConsultaFK> ConsultasFK;

  // ---- showing the columns ---------------------------------------------------
  // Extends the dataset (when it is a query) as AdicionaCamposGrupo does and
  // shows the columns of the group in the record panel (one row each, then its
  // controls rebuilt) and in the grid (lookup and option lists of its
  // columns). Either may be absent.
  void MostraCampos(const QString& tabela, db::DataSet* dataset, const QString& alias, QStringList* opcoes,
                    TTovGrade* grade, TDBInspector* inspetor);
  void MostraCamposGrupo(const QString& tabela, db::DataSet* dataset, const QString& alias, QStringList* opcoes,
                         const QString& grupo, TTovGrade* grade, TDBInspector* inspetor);
  // The record panel row of a column.
  TDBLine& CriaLinhaInspetor(TDBInspector& inspetor, const QString& tabela, const TColunaAdicional& coluna,
                             db::DataSet* dataset, const QString& alias);
  // The lookup of a foreign-key column: the lookup field "loo" + column joins
  // the dataset and the record panel row, when given, becomes a search row.
  // Returns the lookup query, or none.
  db::Query* CriaConsultaFK(const QString& referencia, const QString& coluna, db::DataSet* dataset,
                            TDBLine* linha, const QString& alias);
  // One tab (tag 7) per group of the table, each holding a record panel of the
  // group's columns whose layout is kept in the settings under "AD_" + table
  // (+ the tab's index from the second on). The active tab stays.
  void CriaAbasCampos(const QString& tabela, QTabWidget* paginas, const QString& alias, QStringList* opcoes,
                      TTovGrade* grade, db::DataSet* fonte);
  // A record panel for a tab of extra columns, bound to the dataset, with its
  // settings kept under the key.
  static TDBInspector* CriaInspetor(QWidget* aba, db::DataSet* fonte, const QString& chave);

  // What this module gave a field (none for other fields).
  static const TCampoAdicional* Definicao(const db::Field& campo);
  // The field holds a secret: masked in grids, left out of exports.
  bool EhSecreto(const QString& nomeCampo) const;

  // The field name and the select item of a column under an alias.
  static QString NomeCampo(const QString& alias, const TColunaAdicional& c);

  // Adds a line to the control-type list of a grid query (once).
  static void RegistraControle(db::DataSet& dataset, const QString& linha);

 private:
  // Forgets what was read through another central module's connection.
  void Reinicia();
  // The grid side (lookup fields, the grid query's control-type list, the
  // lists a grid edits with, the secret flag of fields).
  void MostraNaGrade(const TColunaAdicional& c, const QString& campo, db::DataSet* dataset, TTovGrade* grade,
                     const TConsultaFK& fk);
  static void CriaCampoPesquisa(db::DataSet& dataset, const QString& nome, const QString& chave,
                                const TConsultaFK& fk);

  db::Connection& Conexao();
  bool ColunaSegura(const QString& tabela, const QString& coluna);
  TCampoAdicional DefinicaoDaColuna(const QString& tabela, const QString& alias, const TColunaAdicional& c,
                                    bool comAlias) const;
  void CriaCampo(db::Query& query, const TCampoAdicional& d, const QString& nome);

  QPointer<TDmTSI> dm_;  // the central module whose connection was read
  QString tabelaAberta_;
  db::Connection* conexaoAberta_ = nullptr;
  std::vector<TColunaAdicional> colunas_;
  QSet<QString> secretos_;
};

// The shared instance, made on first use.
TdmCamposAdicionais& DmCamposAdicionais();
// Frees the shared instance (the next use makes a new one).
void LiberaCamposAdicionais();
