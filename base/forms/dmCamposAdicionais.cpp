/*
 * Adds the user-defined AD_ columns of a table to queries written without them. AbreColunas reads
 * the definitions from TSITAB and TSICOL and caches them for one table at a time; the methods that
 * ask about a table go through it first. AdicionaCamposGrupo then puts the columns into the SELECT
 * text, records a definition for each field and extends the insert and update commands and the
 * GROUP BY. The recorded definitions live in a child object of the dataset and are applied again
 * at every opening. ConsultaFK separately opens and caches lookup queries, and a change of the
 * central data module drops both caches.
 */
#include "base/forms/dmCamposAdicionais.h"

#include <QRegularExpression>
#include <memory>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/dadosforms.h"
#include "base/montaWhere.h"
#include "platform/Erros.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"

// Group names are trimmed when read, which removes a carriage return, so no stored group can equal
// this marker. The empty string stays free to mean the columns without a group.
const QString TdmCamposAdicionais::TodosGrupos = QStringLiteral("\r");

namespace {

const QString kNomeDefinicoes = QStringLiteral("dvCamposAdicionais");

// The extra fields a dataset was given, kept beside it (a child object): what
// db::Field has no place for, and, for a dataset whose fields come from its
// result columns, what each extra field receives at every opening.
class TDefinicoesConjunto : public QObject {
 public:
  // The dataset owns this object, so the handler installed here lives with it. The earlier handler
  // is kept and runs after the definitions are applied, which lets it override them.
  explicit TDefinicoesConjunto(db::DataSet& ds) : QObject(&ds) {
    setObjectName(kNomeDefinicoes);
    anterior_ = ds.OnFieldsDefined;
    ds.OnFieldsDefined = [this](db::DataSet& d) {
      Aplica(d);
      if (anterior_) anterior_(d);
    };
  }

  // Looks only at direct children, so another dataset nested under this one does not lend its
  // definitions.
  static TDefinicoesConjunto* De(const db::DataSet& ds) {
    return ds.findChild<TDefinicoesConjunto*>(kNomeDefinicoes, Qt::FindDirectChildrenOnly);
  }
  // Keeps one object per dataset; a second one would chain the handler again and split the
  // definitions between two maps.
  static TDefinicoesConjunto& Garante(db::DataSet& ds) {
    if (auto* d = De(ds)) return *d;
    return *new TDefinicoesConjunto(ds);
  }

  void Aplica(db::DataSet& ds) const {
    // A definition without a matching column in the current result is passed over and stays
    // recorded for a later opening.
    for (auto it = campos.cbegin(); it != campos.cend(); ++it)
      if (db::Field* f = ds.FindField(it.key())) AplicaCampo(*f, it.value());
  }

  // Only these properties reach the field. Alignment, edit format and tag stay in the definition,
  // which Definicao gives to callers.
  static void AplicaCampo(db::Field& f, const TCampoAdicional& d) {
    f.DisplayLabel = d.Rotulo;
    f.Origin = d.Origem;
    f.DisplayFormat = d.FormatoExibicao;
    f.EditMask = d.Mascara;
    f.Required = d.Obrigatorio;
    f.Secreto = d.Secreto;
  }

  QHash<QString, TCampoAdicional> campos;  // by field name, upper case

 private:
  db::DataSetEvent anterior_;
};

std::unique_ptr<TdmCamposAdicionais>& InstanciaCamposAdicionais() {
  static std::unique_ptr<TdmCamposAdicionais> instancia;
  return instancia;
}

QString SemPontos(QString alias) { return alias.remove(QLatin1Char('.')); }

// "A\r\nB\r\n" gives A and B, and an empty text gives an empty list. Only one blank line at the
// end is dropped; blank lines in between stay.
QStringList LinhasDasOpcoes(const QString& texto) {
  QString t = texto;
  t.remove(QLatin1Char('\r'));
  QStringList l = t.split(QLatin1Char('\n'));
  if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return l;
}

}  // namespace

TdmCamposAdicionais::TdmCamposAdicionais(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("dmCamposAdicionais"));
}

TdmCamposAdicionais::~TdmCamposAdicionais() = default;

// Made at the first call, and made anew at the first call after LiberaCamposAdicionais; a
// reference taken before that release must not be used after it.
TdmCamposAdicionais& DmCamposAdicionais() {
  auto& i = InstanciaCamposAdicionais();
  if (!i) i = std::make_unique<TdmCamposAdicionais>();
  return *i;
}

void LiberaCamposAdicionais() { InstanciaCamposAdicionais().reset(); }

// Cached columns and lookup queries belong to the data module they were read through, so another
// module empties them first. Callers therefore take the connection before they look into either
// cache.
db::Connection& TdmCamposAdicionais::Conexao() {
  TDmTSI& dm = DmTSI();
  if (dm_ != &dm) {
    Reinicia();
    dm_ = &dm;
  }
  return dm.dba;
}

// Deletes the lookup queries themselves, so a TConsultaFK handed out earlier has no live query
// after this.
void TdmCamposAdicionais::Reinicia() {
  colunas_.clear();
  tabelaAberta_.clear();
  conexaoAberta_ = nullptr;
  for (const TConsultaFK& fk : std::as_const(ConsultasFK)) delete fk.Consulta;
  ConsultasFK.clear();
}

// ---- the columns of a table --------------------------------------------------

bool TdmCamposAdicionais::ColunaSegura(const QString& tabela, const QString& coluna) {
  // Column names are pasted into SQL text, where a parameter cannot stand for a name. AD_COR2
  // passes the pattern; COR, AD_ alone and "AD_COR X" do not. A name that passes must also exist
  // in the database catalogue.
  static const QRegularExpression identificador(QStringLiteral("^AD_[A-Z0-9_]+$"));
  if (!identificador.match(coluna).hasMatch()) return false;
  return Conexao().Catalog().ColumnExists(tabela, coluna);
}

// Makes colunas_ hold the table's columns, reading them only when the table or connection differs
// from the last one. A new read replaces the vector, so pointers to its elements do not outlive a
// call for another table.
void TdmCamposAdicionais::AbreColunas(const QString& tabela) {
  const QString t = tabela.trimmed().toUpper();
  // Read before the cache test, so a changed parameter takes effect even when the columns are not
  // read again.
  ObrigatorioAtivo = DmTSI().ParamLogico(QStringLiteral("OBRIGCAMPOADI")) == QLatin1String("S");
  db::Connection& conexao = Conexao();
  if (t == tabelaAberta_ && &conexao == conexaoAberta_) return;
  colunas_.clear();
  // The cache is marked as holding no table until the read has finished; if the query raises
  // halfway, the next call reads again instead of trusting a partial list.
  tabelaAberta_.clear();
  db::Query q(nullptr, &conexao);
  q.SQL << QStringLiteral("SELECT C.CODCOLUNA, C.NOMECOLUNA, C.VLRPADRAO, C.TAMCAMPO, C.TIPO, C.ALINHAMENTO,")
        << QStringLiteral("       C.OPCOESCOMBO, C.OBRIGATORIO, C.FK, C.MASCARA, C.GRUPO, C.ORDEM")
        << QStringLiteral("FROM TSITAB T")
        << QStringLiteral("JOIN TSICOL C ON C.NUTABSIS = T.NUTABSIS")
        << QStringLiteral("WHERE UPPER(T.CODTABELA) = :TABELA")
        << QStringLiteral("ORDER BY C.GRUPO, C.ORDEM, C.CODCOLUNA");
  q.ParamByName(QStringLiteral("TABELA")).SetAsString(t);
  q.Open();
  for (; !q.Eof(); q.Next()) {
    auto texto = [&q](const char* nome) { return q.FieldByName(QLatin1String(nome)).AsString(); };
    TColunaAdicional c;
    c.Coluna = texto("CODCOLUNA").trimmed().toUpper();
    if (!ColunaSegura(t, c.Coluna)) {
      RegistraIgnorado("TdmCamposAdicionais::AbreColunas",
                       "coluna adicional de nome inválido ou ausente da tabela no banco de dados",
                       t + QLatin1Char('.') + c.Coluna);
      continue;
    }
    c.Nome = texto("NOMECOLUNA").trimmed();
    c.ValorPadrao = texto("VLRPADRAO");
    c.Tamanho = static_cast<int>(q.FieldByName(QStringLiteral("TAMCAMPO")).AsInteger());
    c.Tipo = texto("TIPO").trimmed().toUpper();
    const db::Field& alin = q.FieldByName(QStringLiteral("ALINHAMENTO"));
    // Null becomes -1 to stay apart from 0, which DefinicaoDaColuna turns into centred.
    c.Alinhamento = alin.IsNull() ? -1 : static_cast<int>(alin.AsInteger());
    c.Opcoes = texto("OPCOESCOMBO");
    c.Obrigatorio = texto("OBRIGATORIO").trimmed() == QLatin1String("S");
    c.FK = texto("FK").trimmed();
    c.Mascara = texto("MASCARA");
    c.Grupo = texto("GRUPO").trimmed();
    c.Ordem = static_cast<int>(q.FieldByName(QStringLiteral("ORDEM")).AsInteger());
    colunas_.push_back(std::move(c));
  }
  tabelaAberta_ = t;
  conexaoAberta_ = &conexao;
}

bool TdmCamposAdicionais::TemCamposAdicionais(const QString& tabela) {
  // A blank table name is answered without touching the database or the cached table; the other
  // lookups by table do the same.
  if (tabela.trimmed().isEmpty()) return false;
  AbreColunas(tabela);
  return !colunas_.empty();
}

bool TdmCamposAdicionais::TemColuna(const QString& tabela, const QString& coluna) {
  if (tabela.trimmed().isEmpty()) return false;
  AbreColunas(tabela);
  // Cached names are trimmed and in upper case, so the name asked for is brought to the same form.
  const QString c = coluna.trimmed().toUpper();
  for (const auto& col : colunas_)
    if (col.Coluna == c) return true;
  return false;
}

bool TdmCamposAdicionais::TemCamposSemGrupo(const QString& tabela) {
  if (tabela.trimmed().isEmpty()) return false;
  AbreColunas(tabela);
  for (const auto& col : colunas_)
    if (col.Grupo.isEmpty()) return true;
  return false;
}

void TdmCamposAdicionais::ColunasDeOpcoes(const QString& tabela, QStringList& lista) {
  if (tabela.trimmed().isEmpty()) return;
  AbreColunas(tabela);
  for (const auto& col : colunas_)
    if (col.Tipo == QLatin1String("M")) lista << col.Coluna;
}

// Names come in the order of the query, by GRUPO. Columns without a group contribute an empty
// name, which AdicionaCamposGrupo accepts as a group.
QStringList TdmCamposAdicionais::Grupos(const QString& tabela) {
  QStringList grupos;
  if (tabela.trimmed().isEmpty()) return grupos;
  AbreColunas(tabela);
  for (const auto& col : colunas_)
    if (!grupos.contains(col.Grupo)) grupos << col.Grupo;
  return grupos;
}

// Skips the table name and four more characters, then takes up to 20: for table ITENS and key
// FK_ITENS_CORES it starts at 5 + 4 = 9 and gives CORES. A key too short for that gives an empty
// reference, which ConsultaFK answers with an empty result.
QString TdmCamposAdicionais::ReferenciaFK(const QString& tabela, const QString& fk) {
  return fk.trimmed().mid(tabela.trimmed().size() + 4, 20);
}

// Looks for a stored query by the column's own name and, failing that, by the key of the
// referenced table. Only successes are cached, by reference; a miss or a refused query is looked
// up again at the next call. The returned query stays owned by this object, so callers must not
// delete it.
TConsultaFK TdmCamposAdicionais::ConsultaFK(const QString& referencia, const QString& coluna) {
  if (referencia.isEmpty()) return {};
  db::Connection& conexao = Conexao();
  auto it = ConsultasFK.constFind(referencia);
  if (it != ConsultasFK.cend()) return it.value();
  db::Query cvt(nullptr, &conexao);
  cvt.SQL << QStringLiteral("SELECT COLRET, COLEXIBE, CONSULTA FROM TSICVT WHERE COLCON = :COLCON");
  cvt.ParamByName(QStringLiteral("COLCON")).SetAsString(coluna.trimmed().toUpper());
  cvt.Open();
  if (cvt.IsEmpty()) {
    // The part after the last underscore is taken as the table: X_CORES gives CORES, and a
    // reference without an underscore is used whole.
    const QString tabela = referencia.section(QLatin1Char('_'), -1);
    cvt.Close();
    cvt.SQL = QStringList{QStringLiteral("SELECT V.COLRET, V.COLEXIBE, V.CONSULTA"),
                          QStringLiteral("FROM TSITAB T JOIN TSICVT V ON V.COLCON = T.CODCHAVE"),
                          QStringLiteral("WHERE UPPER(T.CODTABELA) = :TABELA")};
    cvt.ParamByName(QStringLiteral("TABELA")).SetAsString(tabela.trimmed().toUpper());
    cvt.Open();
    if (cvt.IsEmpty()) return {};
  }
  const QString consulta = cvt.FieldByName(QStringLiteral("CONSULTA")).AsString();
  // The text comes from a table and is run as it stands, so anything but a single SELECT is logged
  // and not opened.
  if (!ComandoSomenteLeitura(consulta)) {
    RegistraIgnorado("TdmCamposAdicionais::ConsultaFK", "consulta guardada que não é um único SELECT",
                     coluna.trimmed().toUpper());
    return {};
  }
  TConsultaFK fk;
  fk.CampoChave = cvt.FieldByName(QStringLiteral("COLRET")).AsString().trimmed();
  fk.CampoExibido = cvt.FieldByName(QStringLiteral("COLEXIBE")).AsString().trimmed();
  // Without a display column the key column is shown.
  if (fk.CampoExibido.isEmpty()) fk.CampoExibido = fk.CampoChave;
  // The unique_ptr holds the query until it is open: if Open raises, the query is destroyed and
  // nothing enters the cache.
  auto consultaFk = std::make_unique<db::Query>(this, &conexao);
  consultaFk->setObjectName(QStringLiteral("queFK") + QString::number(ConsultasFK.size()));
  consultaFk->SQL = LinhasDasOpcoes(consulta);
  consultaFk->Open();
  fk.Consulta = consultaFk.release();
  ConsultasFK.insert(referencia, fk);
  return fk;
}

// Recorded definitions are checked as well, because a dataset whose fields come from its result
// may not have them yet. Their keys are in upper case, so that search needs no case option.
bool TdmCamposAdicionais::TemCampoAD(const db::DataSet& query) {
  for (const QString& nome : query.FieldNames())
    if (nome.contains(QLatin1String("AD_"), Qt::CaseInsensitive)) return true;
  if (const auto* d = TDefinicoesConjunto::De(query))
    for (auto it = d->campos.cbegin(); it != d->campos.cend(); ++it)
      if (it.key().contains(QLatin1String("AD_"))) return true;
  return false;
}

// The pointer leads into the dataset's map and may become invalid when another definition is
// inserted; use it at once or copy it. Null means that no extra definition was recorded for the
// field.
const TCampoAdicional* TdmCamposAdicionais::Definicao(const db::Field& campo) {
  const auto* d = TDefinicoesConjunto::De(campo.Owner());
  if (!d) return nullptr;
  auto it = d->campos.constFind(campo.FieldName().toUpper());
  return it == d->campos.cend() ? nullptr : &it.value();
}

// The set is shared by all queries extended here and goes by field name alone. Reinicia does not
// clear it, so a name stays secret after a change of data module.
bool TdmCamposAdicionais::EhSecreto(const QString& nomeCampo) const {
  return secretos_.contains(nomeCampo.trimmed().toUpper());
}

// Alias "P." and column AD_COR give PAD_COR, the name the SELECT item and the update parameters
// also use.
QString TdmCamposAdicionais::NomeCampo(const QString& alias, const TColunaAdicional& c) {
  return SemPontos(alias) + TiraAcentos(c.Coluna);
}

// ---- extending a query ---------------------------------------------------------

bool TdmCamposAdicionais::ConsultaAgregada(const QStringList& sql) {
  // A plain text search: the word GROUP counts wherever it stands, even inside a longer name.
  const QString s = sql.join(QLatin1Char('\n')).toUpper();
  for (const char* marca : {"GROUP", "SUM(", "MIN(", "MAX(", "COUNT(", "AVG("})
    if (s.contains(QLatin1String(marca))) return true;
  return false;
}

// Gives the line in front of which new SELECT items go, so FROM must open its own line. The answer
// is -1 when the text before FROM holds ".*" or a lone " *" without a comma, since the extra
// columns then already come with the row, or when there is no FROM.
int TdmCamposAdicionais::LinhaDoFrom(const QStringList& sql) {
  QString texto = sql.join(QLatin1Char('\n')).toUpper();
  const qsizetype from = texto.indexOf(QLatin1String("FROM"));
  if (from >= 0) texto.truncate(from);
  // Rewrites the end of a block comment so that its star is not taken for a SELECT *. The "* 1"
  // test below does the same for products such as "QTD * 1.0".
  texto.replace(QLatin1String("*/"), QLatin1String("--"));
  if ((texto.contains(QLatin1String(" *")) && !texto.contains(QLatin1String("* 1")) &&
       !texto.contains(QLatin1Char(','))) ||
      texto.contains(QLatin1String(".*")))
    return -1;
  for (int i = 0; i < sql.size(); ++i)
    if (sql[i].toUpper().contains(QLatin1String("FROM"))) return i;
  return -1;
}

TCampoAdicional TdmCamposAdicionais::DefinicaoDaColuna(const QString& tabela, const QString& alias,
                                                       const TColunaAdicional& c, bool comAlias) const {
  TCampoAdicional d;
  d.Coluna = c.Coluna;
  d.Rotulo = c.Nome;
  // With alias P the origin is P.AD_COR; without one, or when the query selects whole rows, the
  // table name stands in front.
  d.Origem = (comAlias && !alias.isEmpty() ? SemPontos(alias) : tabela.trimmed().toUpper()) + QLatin1Char('.') +
             c.Coluna;
  switch (c.Alinhamento) {
    case 0: d.Alinhamento = Qt::AlignHCenter; break;
    case 1: d.Alinhamento = Qt::AlignRight; break;
    case 2: d.Alinhamento = Qt::AlignLeft; break;
    default: break;
  }
  // The system parameter switches the obligation for all columns; the column's own flag counts
  // only while it is on.
  d.Obrigatorio = ObrigatorioAtivo && c.Obrigatorio;
  d.Secreto = TTovQuery::ColunaSecreta(c.Coluna);
  const QString& tipo = c.Tipo;
  // Shared by the numeric kinds. The edit format is the mask without thousands separators:
  // "#,##0.00" becomes "###0.00".
  auto numero = [&](db::FieldType t) {
    d.Tipo = NumerosComoDecimal ? db::FieldType::Float : t;
    d.FormatoExibicao = c.Mascara;
    d.FormatoEdicao = QString(c.Mascara).remove(QLatin1Char(','));
  };
  if (tipo == QLatin1String("C")) {
    d.Tipo = db::FieldType::String;
    d.Tamanho = 1;
    d.Tag = 9;
  } else if (tipo == QLatin1String("I")) {
    numero(db::FieldType::SmallInt);
  } else if (tipo == QLatin1String("G")) {
    numero(db::FieldType::Integer);
  } else if (tipo == QLatin1String("F")) {
    numero(db::FieldType::Float);
  } else if (tipo == QLatin1String("D")) {
    d.Tipo = db::FieldType::DateTime;
    d.Mascara = QStringLiteral("!99/99/9999;1;_");
  } else if (tipo == QLatin1String("T")) {
    // Up to 255 characters the text is a string with its mask; from 256 on it is a memo, which
    // gets none.
    if (c.Tamanho < 256) {
      d.Tipo = db::FieldType::String;
      d.Mascara = c.Mascara;
    } else {
      d.Tipo = db::FieldType::Memo;
    }
    d.Tamanho = c.Tamanho;
  } else if (tipo == QLatin1String("Y")) {
    d.Tipo = db::FieldType::Memo;
  } else {  // M, and any kind not known
    d.Tipo = db::FieldType::String;
    // A longer size is cut to 255, so 400 becomes 255.
    d.Tamanho = std::min(c.Tamanho, 255);
    d.Mascara = c.Mascara;
    if (tipo == QLatin1String("M")) d.Tag = 8;
  }
  return d;
}

// Inserting under an existing name replaces its definition, so calling again for the same field
// updates it instead of doubling it.
void TdmCamposAdicionais::CriaCampo(db::Query& query, const TCampoAdicional& d, const QString& nome) {
  auto& definicoes = TDefinicoesConjunto::Garante(query);
  definicoes.campos.insert(nome.toUpper(), d);
  if (d.Secreto) secretos_.insert(nome.toUpper());
  // A dataset of persistent fields gets one more; a dataset whose fields come
  // from its result columns receives the definition at every opening.
  bool persistentes = false;
  for (int i = 0; i < query.FieldCount(); ++i) {
    const db::Field& f = query.Fields(i);
    if (f.Persistent() && f.Kind() == db::FieldKind::Data) persistentes = true;
  }
  db::Field* campo = query.FindField(nome);
  // Without persistent fields nothing is added here: the recorded definition reaches the field
  // when the dataset defines its fields.
  if (persistentes && !campo) campo = &query.AddField(nome, d.Tipo, d.Tamanho);
  if (campo) TDefinicoesConjunto::AplicaCampo(*campo, d);
}

void TdmCamposAdicionais::AdicionaCampos(const QString& tabela, const QString& alias, QStringList* opcoes,
                                         db::Query& query) {
  AdicionaCamposGrupo(tabela, alias, opcoes, query, TodosGrupos);
}

void TdmCamposAdicionais::AdicionaCamposGrupo(const QString& tabela, const QString& alias, QStringList* opcoes,
                                              db::Query& query, const QString& grupo) {
  AbreColunas(tabela);
  const bool agregada = ConsultaAgregada(query.SQL);
  const int ponto = LinhaDoFrom(query.SQL);
  const QString prefixo = SemPontos(alias);
  std::vector<const TColunaAdicional*> doGrupo, todas;
  for (const auto& c : colunas_) {
    // Columns for which EhLonga holds stay out of an aggregate query altogether, and so out of its
    // GROUP BY and update commands.
    if (agregada && c.EhLonga()) continue;
    todas.push_back(&c);
    if (grupo != TodosGrupos && c.Grupo != grupo.trimmed()) continue;
    doGrupo.push_back(&c);
  }
  for (const TColunaAdicional* c : doGrupo) {
    TCampoAdicional d;
    QString nome;
    if (ponto < 0) {
      // No item is inserted here, so the field carries the plain column name that the whole-row
      // SELECT returns.
      nome = TiraAcentos(c->Coluna);
      d = DefinicaoDaColuna(tabela, alias, *c, false);
    } else {
      nome = NomeCampo(prefixo, *c);
      d = DefinicaoDaColuna(tabela, prefixo, *c, true);
      // Alias P and column AD_COR give "P.AD_COR AS PAD_COR"; without an alias the column stands
      // alone.
      QString item = prefixo.isEmpty()
                         ? c->Coluna
                         : prefixo + QLatin1Char('.') + c->Coluna + QStringLiteral(" AS ") + prefixo + c->Coluna;
      // Turns the item into "P.AD_VAL * 1.0 AS PAD_VAL". An item without an alias has no " AS "
      // and stays unchanged.
      if (NumerosComoDecimal && d.Tipo == db::FieldType::Float)
        item.replace(QStringLiteral(" AS "), QStringLiteral(" * 1.0 AS "));
      // Each item goes in at the same index, pushing the earlier ones down: columns A and B end up
      // as B, A in front of FROM. Fields are found by name, so this order does not matter to
      // CriaCampo.
      query.SQL.insert(ponto, QStringLiteral(", ") + item);
    }
    CriaCampo(query, d, nome);
    // A grid query edits a flag column with a check box.
    if (c->Tipo == QLatin1String("C")) RegistraControle(query, nome + QStringLiteral(";CheckBox;S;N"));
    // An option Azul of a column labelled Cor is added as Cor@Azul='Azul'.
    if (c->Tipo == QLatin1String("M") && opcoes)
      for (const QString& opcao : LinhasDasOpcoes(c->Opcoes))
        *opcoes << d.Rotulo + QLatin1Char('@') + opcao + QLatin1Char('=') + QLatin1Char('\'') + opcao +
                       QLatin1Char('\'');
  }
  // The commands take the columns of every group, not only the chosen one: AjustaComando leaves a
  // command alone once it holds an AD_ parameter, so a later call for another group could not add
  // its own.
  if (query.UpdateObject) AjustaUpdateSQL(*query.UpdateObject, prefixo, todas);
  const QString s = query.SQL.join(QLatin1Char('\n')).toUpper();
  if (s.contains(QLatin1String("GROUP")) && !s.contains(QLatin1String("COMGROUP")))
    AcrescentaGroupBy(query.SQL, prefixo, doGrupo);
}

namespace {

// The lines of a piece of a statement (a break that ended the piece makes no
// empty line).
QStringList LinhasDoComando(const QString& texto) {
  QStringList l = texto.split(QLatin1Char('\n'));
  if (l.size() > 1 && l.last().isEmpty()) l.removeLast();
  return l;
}

// The last ")" of every line becomes a blank.
void TiraUltimoParentese(QStringList& linhas) {
  for (QString& l : linhas) {
    const qsizetype p = l.lastIndexOf(QLatin1Char(')'));
    if (p >= 0) l[p] = QLatin1Char(' ');
  }
}

// For alias P and AD_COR, "INSERT INTO T (COD)" followed by "VALUES (:COD)" loses both closing
// parentheses, gains ", AD_COR" and ", :PAD_COR" as lines of their own, and each part is closed
// again by a new ")" line.
void AjustaComando(QStringList& sql, const QString& alias, const std::vector<const TColunaAdicional*>& colunas) {
  if (sql.isEmpty()) return;
  const QString texto = sql.join(QLatin1Char('\n'));
  const QString maiusculo = texto.toUpper();
  // A command that already has a parameter such as :PAD_COR was extended before; adding the
  // columns twice would repeat them in the statement.
  if (maiusculo.contains(QLatin1Char(':') + alias.toUpper() + QStringLiteral("AD_"))) return;
  QStringList resultado;
  if (maiusculo.contains(QLatin1String("INSERT"))) {
    const qsizetype v = maiusculo.indexOf(QLatin1String("VALUES"));
    QStringList campos = LinhasDoComando(v < 0 ? texto : texto.left(v));
    QStringList valores = v < 0 ? QStringList() : LinhasDoComando(texto.mid(v));
    TiraUltimoParentese(campos);
    TiraUltimoParentese(valores);
    for (const auto* c : colunas) {
      campos << QStringLiteral(", ") + c->Coluna;
      valores << QStringLiteral(", :") + alias + c->Coluna;
    }
    campos << QStringLiteral(")");
    valores << QStringLiteral(")");
    resultado = campos + valores;
  } else {
    // Assignments such as ", AD_COR = :PAD_COR" go between the SET list and WHERE, which then
    // starts a line of its own. Without WHERE they end the command.
    const qsizetype w = maiusculo.indexOf(QLatin1String("WHERE"));
    resultado = LinhasDoComando(w < 0 ? texto : texto.left(w));
    for (const auto* c : colunas)
      resultado << QStringLiteral(", ") + c->Coluna + QStringLiteral(" = :") + alias + c->Coluna;
    if (w >= 0) resultado += LinhasDoComando(texto.mid(w));
  }
  sql = resultado;
}

}  // namespace

void TdmCamposAdicionais::AjustaUpdateSQL(db::UpdateSQL& update, const QString& alias,
                                          const std::vector<const TColunaAdicional*>& colunas) {
  // With no columns the commands are left as they are, instead of being taken apart and joined
  // again.
  if (colunas.empty()) return;
  const QString prefixo = SemPontos(alias);
  AjustaComando(update.InsertSQL, prefixo, colunas);
  AjustaComando(update.ModifySQL, prefixo, colunas);
}

// Puts the columns at the end of the GROUP BY list: in front of the HAVING line, failing that the
// ORDER BY line, failing that at the end of the statement. That clause must therefore open its own
// line.
void TdmCamposAdicionais::AcrescentaGroupBy(QStringList& sql, const QString& alias,
                                            const std::vector<const TColunaAdicional*>& colunas) {
  const QString prefixo = SemPontos(alias);
  int ponto = -1;
  for (int i = 0; i < sql.size() && ponto < 0; ++i) {
    const QString l = sql[i].toUpper();
    if (l.contains(QLatin1String("HAVING")) && !l.contains(QLatin1String("COMHAVING"))) ponto = i;
  }
  for (int i = 0; i < sql.size() && ponto < 0; ++i)
    if (sql[i].toUpper().contains(QLatin1String("ORDER BY"))) ponto = i;
  for (const auto* c : colunas) {
    const QString linha =
        QStringLiteral(", ") + (prefixo.isEmpty() ? c->Coluna : prefixo + QLatin1Char('.') + c->Coluna);
    if (ponto < 0) {
      sql << linha;
    } else {
      sql.insert(ponto, linha);
      // Moving on past the inserted line keeps the columns in their order and in front of the
      // clause: with ORDER BY at index 1, the first goes to 1 and the second to 2.
      ++ponto;
    }
  }
}
