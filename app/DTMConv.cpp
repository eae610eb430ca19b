/*
 * Cuts a street line by text rules alone, then finds or creates the codes of its parts by query.
 * SeparaEndereco drives the other parsing functions and touches no database. The code methods
 * share the queries built in the constructor: they close a query before changing its parameters
 * and again once the result is read, so calls on the same query must not overlap. When a street,
 * district or city is not found, its query stays open and empty, and IncluiComCodigo appends the
 * new row through it with a code from ProximoCodigo. States are looked up without ever being added
 * here.
 */
#include "app/DTMConv.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"

namespace {

// viva asks for a result that accepts changes; the street, district and city queries need it
// because IncluiComCodigo appends through them.
db::Query* NovaQuery(QObject* dono, const QString& nome, const QStringList& sql, bool viva) {
  auto* q = new db::Query(dono, &DmTSI().dba);
  q->setObjectName(nome);
  q->SQL = sql;
  q->RequestLive = viva;
  return q;
}

// texto is searched anywhere in the address; salto is how many characters to skip from the
// position found, counted in characters and not in UTF-8 bytes ("Nº" is 2).
struct Marcador {
  const char* texto;
  int salto;
};

// Number markers, in the order they are tried.
const Marcador kMarcadores[] = {{"NUM", 3}, {"NRO", 3}, {"Nº", 2}, {"NR", 2}, {"N§", 2}, {"N/", 2}, {"N.", 2},
                                {"N:", 2},  {"N-", 2},  {"-N", 2}, {"N;", 2}, {",", 1},  {" N ", 1}, {";", 1}};

// The word must match a listed spelling exactly and come in upper case, as TipoLogradouro passes
// it; an unlisted word gives an empty text.
QString Abreviacao(const QString& palavra) {
  struct Tipo {
    const char* tipo;
    QStringList palavras;
  };
  static const Tipo tipos[] = {
      {"RUA", {"R", "RUA", "RU"}},
      {"AV", {"AVENIDA", "AVEN", "AVE", "AV"}},
      {"PCA", {"PCA", "PC", "PRCA", "PRACA", QStringLiteral("PÇA"), QStringLiteral("PRAÇA")}},
      {"ROD", {"ROD", "RD", "RODOVIA", "RODOV", "BR"}},
      {"TV", {"TRA", "TV", "TRV", "TRAV", "TRAVESSA"}},
      {"ALA", {"ALA", "AL", "ALAM", "ALAMEDA"}},
      {"LOT", {"LOT", "LT", "LOTE"}},
      {"EST", {"EST", "ESTR", "ESTRADA"}},
      {"FAZ", {"FAZ", "FZ", "FAZENDA", "FAZEND"}},
      {"CHA", {"CHA", "CH", "CHAC", "CHACARA", QStringLiteral("CHÁCARA")}},
  };
  for (const Tipo& t : tipos)
    if (t.palavras.contains(palavra)) return QString::fromLatin1(t.tipo);
  return QString();
}

// A name as its column keeps it: upper case, cut to the column's width in
// the connected database, without blanks at its ends. The lookup then
// compares it with the stored name as stored, so a long name is found again
// and two names that differ only after the twentieth character stay apart.
QString NomeDaColuna(const QString& nome, const QString& tabela, const QString& coluna) {
  const std::optional<db::ColumnInfo> c = DmTSI().dba.Catalog().Column(tabela, coluna);
  // A column the catalogue does not know, or gives no size for, counts as 40 wide.
  const int largura = c && c->size > 0 ? c->size : 40;
  // The cut comes before the trim, so a cut that lands on a blank leaves none: with a width of 4,
  // "São João" becomes "SÃO " and then "SÃO".
  return nome.toUpper().left(largura).trimmed();
}

}  // namespace

TDTMConv::TDTMConv(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("DTMConv"));
  // CodigoEndereco replaces the fourth line (index 3) of this SQL at each call, so the condition
  // on TIPO must stay there.
  queTSIEND = NovaQuery(this, QStringLiteral("queTSIEND"),
                        {QStringLiteral("SELECT CODEND, NOMEEND, TIPO, DTALTER"), QStringLiteral("FROM TSIEND"),
                         QStringLiteral("WHERE NOMEEND = :NOMEEND"), QStringLiteral("  AND TIPO is null")},
                        true);
  queTSIBAI = NovaQuery(this, QStringLiteral("queTSIBAI"),
                        {QStringLiteral("SELECT CODBAI, NOMEBAI, DTALTER"), QStringLiteral("FROM TSIBAI"),
                         QStringLiteral("WHERE NOMEBAI = :NOMEBAI")},
                        true);
  queTSIUFS = NovaQuery(this, QStringLiteral("queTSIUFS"),
                        {QStringLiteral("SELECT CODUF, UF"), QStringLiteral("FROM TSIUFS"), QStringLiteral("WHERE UF = :UF")},
                        true);
  // TSICID.UF holds the number of the state (CODUF), not its acronym, hence the parameter's name.
  queTSICID = NovaQuery(this, QStringLiteral("queTSICID"),
                        {QStringLiteral("SELECT CODCID, NOMECID, UF, DTALTER"), QStringLiteral("FROM TSICID"),
                         QStringLiteral("WHERE NOMECID = :NOMECID"), QStringLiteral("  AND UF = :CODUF")},
                        true);
  // Finds a state by full name or by acronym with the same parameter; UNION returns a row that
  // matches both ways once.
  queBuscarUF = NovaQuery(this, QStringLiteral("queBuscarUF"),
                          {QStringLiteral("SELECT CODUF, UF FROM TSIUFS WHERE UPPER(DESCRICAO) = :UF"),
                           QStringLiteral("UNION"), QStringLiteral("SELECT CODUF, UF FROM TSIUFS WHERE UPPER(UF) = :UF")},
                          false);
  // Starts without SQL: ProximoCodigo writes the statement at each use.
  queCodAut = NovaQuery(this, QStringLiteral("queCodAut"), {}, false);
}

TDTMConv::~TDTMConv() = default;

// ---- parsing -------------------------------------------------------------------------------

QString TDTMConv::TipoLogradouro(QString& texto) {
  static const QString separadores = QStringLiteral(" ,-.:;");
  const QString t = texto.trimmed().toUpper();
  // A separator is sought in the first nine characters, just enough for the longest listed word,
  // TRAVESSA: eight letters with the separator at index 8.
  const int limite = std::min<int>(9, static_cast<int>(t.size()));
  int i = -1;
  for (int k = 0; k < limite; ++k)
    if (separadores.contains(t.at(k))) {
      i = k;
      break;
    }
  if (i < 0) return QString();
  const QString palavra = t.left(i);
  const QString tipo = Abreviacao(palavra);
  if (tipo.isEmpty()) return QString();
  // "R. DAS FLORES" gives RUA and leaves " DAS FLORES", whose leading blank the caller trims.
  // "BR-101" gives ROD and keeps its text, since BR is part of the road's name.
  if (palavra != QLatin1String("BR")) texto = t.mid(i + 1);
  return tipo;
}

// Blanks, commas and hyphens are skipped until the first digit; after it they end the number.
// "1.234 APTO 5" gives "1234" and leaves " APTO 5".
QString TDTMConv::ExtraiNumero(QString& texto) {
  QString numero;
  qsizetype i = 0;
  for (; i < texto.size(); ++i) {
    const QChar c = texto.at(i);
    if (conv::EhDigito(c)) {
      numero += c;
    } else if (c == QLatin1Char('.')) {
      continue;
    } else if ((c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('-')) && numero.isEmpty()) {
      continue;
    } else {
      break;
    }
  }
  // Without digits the text stays whole, including the separators passed over, so the caller can
  // still use it as complement.
  if (!numero.isEmpty()) texto = texto.mid(i);
  return numero;
}

// "FLORES 25" gives 7: counted from 1 that is the blank, and counted from 0 it is the first digit,
// so mid(7) yields "25".
int TDTMConv::PosicaoNumeroFinal(const QString& texto) {
  int i = static_cast<int>(texto.size());
  bool digitos = false;
  while (i > 0 && conv::EhDigito(texto.at(i - 1))) {
    --i;
    digitos = true;
  }
  return (digitos && i > 0) ? i : 0;
}

// The rules run from the most to the least explicit sign of a number, and the first that applies
// ends the search. Changing their order changes how addresses are cut.
TDTMConv::Endereco TDTMConv::SeparaEndereco(QString& texto) {
  Endereco e;
  QString t = texto.trimmed().toUpper();
  e.tipo = TipoLogradouro(t);
  e.nome = t.trimmed();
  // The positions found below refer to the text without its type and outer blanks.
  t = e.nome;
  // Each return goes through here, so the caller's text ends up as the street name whichever rule
  // applied.
  auto fim = [&]() -> Endereco {
    texto = e.nome;
    return e;
  };
  // For these types the whole rest stays as the name: digits and commas in it are not taken for a
  // house number.
  if (e.tipo == QLatin1String("ROD") || e.tipo == QLatin1String("FAZ") || e.tipo == QLatin1String("CHA")) return fim();

  // A number marker.
  for (const Marcador& m : kMarcadores) {
    const QString marca = QString::fromUtf8(m.texto);
    // The order of the table decides, not the position in the text. "DAS FLORES, 120 APTO 3"
    // reaches the comma and gives the name "DAS FLORES", number 120 and complement "APTO 3".
    qsizetype b = t.indexOf(marca);
    if (b < 0) continue;
    // Here the N. belongs to the name, and the later markers are still tried: "N.S. DAS DORES, 12"
    // is cut at the comma.
    if (marca == QLatin1String("N.") && (t.contains(QLatin1String("N.S")) || t.contains(QLatin1String("N. S")))) continue;
    if (marca == QLatin1String(" N ")) ++b;  // the position of the N
    e.nome = t.left(b).trimmed();
    QString resto = t.mid(b + m.salto).trimmed();
    e.numero = ExtraiNumero(resto);
    e.complemento = resto.trimmed();
    // A marker settles the cut even when no digits follow it; the number is then empty and the
    // rest is the complement.
    return fim();
  }
  // No number.
  qsizetype b = t.indexOf(QLatin1String("S/N"));
  if (b >= 0) {
    e.nome = t.left(b).trimmed();
    e.complemento = t.mid(b + 3).trimmed();
    return fim();
  }
  // Two blanks before the number.
  b = t.indexOf(QLatin1String("  "));
  if (b >= 0) {
    e.nome = t.left(b).trimmed();
    QString resto = t.mid(b + 2).trimmed();
    e.numero = ExtraiNumero(resto);
    e.complemento = resto.trimmed();
    // Two blanks count only when a number follows; otherwise they may just be loose spacing, so
    // the name is restored and the next rules get their turn.
    if (!e.numero.isEmpty()) return fim();
    e.nome = t.trimmed();
    e.complemento.clear();
  }
  // A complement word without a number.
  for (const char* palavra : {"BLOCO", "LOTE", "CASA", "APTO", "APT", "AP.", "AP "}) {
    // The word itself stays in the complement. Trying this before the trailing digits keeps the 2
    // of "FLORES CASA 2" from becoming the house number.
    const qsizetype d = t.indexOf(QLatin1String(palavra));
    if (d < 0) continue;
    e.nome = t.left(d).trimmed();
    e.numero.clear();
    e.complemento = t.mid(d).trimmed();
    return fim();
  }
  // Trailing digits.
  const int p = PosicaoNumeroFinal(t);
  if (p > 0) {
    e.nome = t.left(p - 1).trimmed();
    QString resto = t.mid(p).trimmed();
    e.numero = ExtraiNumero(resto);
    e.complemento = resto.trimmed();
  } else {
    e.nome = t;
    e.numero.clear();
    e.complemento.clear();
  }
  return fim();
}

// ---- codes -----------------------------------------------------------------------------------

qint64 TDTMConv::ProximoCodigo(const QString& tabela, const QString& coluna) {
  db::Catalogue& cat = DmTSI().dba.Catalog();
  // Names of tables and columns cannot be query parameters, so they pass the catalogue's check
  // before being joined into the statement.
  const QString t = cat.CheckedTable(tabela);
  const QString c = cat.CheckedColumn(t, coluna);
  queCodAut->Close();
  queCodAut->SQL = QStringList{QStringLiteral("SELECT MAX(") + c + QStringLiteral(") AS ULTCOD FROM ") + t};
  queCodAut->Open();
  const qint64 ultimo = queCodAut->FieldByName(QStringLiteral("ULTCOD")).AsInteger();
  queCodAut->Close();
  return ultimo + 1;
}

qint64 TDTMConv::IncluiComCodigo(db::Query& q, const QString& tabela, const QString& coluna,
                                 const std::function<void(db::Query&)>& preenche) {
  // The loop ends by the return or by the rethrow below. The code is read anew at each attempt, as
  // another workstation may have raised the maximum.
  for (int tentativa = 1;; ++tentativa) {
    const qint64 codigo = ProximoCodigo(tabela, coluna);
    try {
      // A savepoint: on PostgreSQL a refused row would spoil the import's
      // transaction.
      db::Transaction sp(DmTSI().dba);
      q.Append();
      q.FieldByName(coluna).SetAsInteger(codigo);
      preenche(q);
      q.Post();
      sp.Commit();
      return codigo;
    } catch (const db::EKeyViolation&) {
      // The refused row is dropped so that the next Append starts clean; sp has already been
      // destroyed when the handler runs.
      q.Cancel();
      // After ten refusals the error goes to the caller: a violation that does not come from the
      // code would repeat without end.
      if (tentativa >= 10) throw;
    }
  }
}

qint64 TDTMConv::CodigoEndereco(const QString& nome, const QString& tipo) {
  if (nome.isEmpty()) return 0;
  const QString n = NomeDaColuna(nome, QStringLiteral("TSIEND"), QStringLiteral("NOMEEND"));
  const QString t = tipo.trimmed();
  db::Query& q = *queTSIEND;
  q.Close();
  // In SQL "TIPO = :TIPO" does not match a null, so a street without type needs its own condition.
  // The parameter TIPO exists only in the second form, which is why it is set conditionally.
  q.SQL[3] = t.isEmpty() ? QStringLiteral("  AND TIPO is null") : QStringLiteral("  AND TIPO = :TIPO");
  q.ParamByName(QStringLiteral("NOMEEND")).SetAsString(n);
  if (!t.isEmpty()) q.ParamByName(QStringLiteral("TIPO")).SetAsString(t);
  q.Open();
  if (!q.IsEmpty()) {
    const qint64 codigo = q.FieldByName(QStringLiteral("CODEND")).AsInteger();
    q.Close();
    return codigo;
  }
  const qint64 codigo = IncluiComCodigo(q, QStringLiteral("TSIEND"), QStringLiteral("CODEND"), [&](db::Query& r) {
    r.FieldByName(QStringLiteral("NOMEEND")).SetAsString(n);
    // Stored as null, not as an empty text, so that the "is null" lookup finds this row next time.
    if (t.isEmpty()) r.FieldByName(QStringLiteral("TIPO")).Clear();
    else r.FieldByName(QStringLiteral("TIPO")).SetAsString(t);
    r.FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(DmTSI().DataHoraServidor());
  });
  q.Close();
  return codigo;
}

qint64 TDTMConv::CodigoBairro(const QString& nome) {
  if (nome.trimmed().isEmpty()) return 0;
  const QString n = NomeDaColuna(nome, QStringLiteral("TSIBAI"), QStringLiteral("NOMEBAI"));
  db::Query& q = *queTSIBAI;
  q.Close();
  q.ParamByName(QStringLiteral("NOMEBAI")).SetAsString(n);
  q.Open();
  if (!q.IsEmpty()) {
    const qint64 codigo = q.FieldByName(QStringLiteral("CODBAI")).AsInteger();
    q.Close();
    return codigo;
  }
  const qint64 codigo = IncluiComCodigo(q, QStringLiteral("TSIBAI"), QStringLiteral("CODBAI"), [&](db::Query& r) {
    // The row keeps the very text the lookup compares, so the next address with this district
    // finds it instead of adding another.
    r.FieldByName(QStringLiteral("NOMEBAI")).SetAsString(n);
    r.FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(DmTSI().DataHoraServidor());
  });
  q.Close();
  return codigo;
}

qint64 TDTMConv::CodigoUF(const QString& texto) {
  if (texto.trimmed().isEmpty()) return 0;
  // Upper case, because the query compares it with UPPER() of the name and of the acronym.
  const QString t = texto.left(40).trimmed().toUpper();
  db::Query& q = *queBuscarUF;
  q.Close();
  q.ParamByName(QStringLiteral("UF")).SetAsString(t);
  q.Open();
  const qint64 codigo = q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("CODUF")).AsInteger();
  q.Close();
  return codigo;
}

// Uses the same query as CodigoUF, but returns the acronym; an unknown state gives an empty text.
QString TDTMConv::SiglaDoEstado(const QString& nome) {
  db::Query& q = *queBuscarUF;
  q.Close();
  q.ParamByName(QStringLiteral("UF")).SetAsString(nome.left(40).trimmed().toUpper());
  q.Open();
  const QString sigla = q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("UF")).AsString().trimmed();
  q.Close();
  return sigla;
}

std::optional<qint64> TDTMConv::CodigoCidade(const QString& cidade, const std::optional<QString>& uf) {
  // A blank city has no code: the column stays empty.
  if (cidade.trimmed().isEmpty()) return std::nullopt;
  const QString nome = NomeDaColuna(cidade, QStringLiteral("TSICID"), QStringLiteral("NOMECID"));
  // Kept as it was given, for the error messages; sigla is the form that is searched.
  const QString informado = uf.value_or(QString()).trimmed();
  QString sigla = informado.toUpper();
  // "São Paulo" is longer than two characters and becomes "SP"; up to two characters are taken as
  // the acronym itself.
  if (sigla.size() > 2) sigla = SiglaDoEstado(sigla);

  // The state must exist: an unknown one fails the row.
  db::Query& ufs = *queTSIUFS;
  ufs.Close();
  ufs.ParamByName(QStringLiteral("UF")).SetAsString(sigla);
  ufs.Open();
  if (ufs.IsEmpty()) {
    ufs.Close();
    if (informado.isEmpty())
      throw Exception(QStringLiteral("UF não informada para a cidade %1.").arg(nome));
    throw Exception(QStringLiteral("UF %1 não cadastrada (cidade %2).").arg(informado, nome));
  }
  const qint64 codUF = ufs.FieldByName(QStringLiteral("CODUF")).AsInteger();
  ufs.Close();

  db::Query& q = *queTSICID;
  q.Close();
  // The lookup takes name and state together, since cities of different states may share a name.
  q.ParamByName(QStringLiteral("NOMECID")).SetAsString(nome);
  q.ParamByName(QStringLiteral("CODUF")).SetAsInteger(codUF);
  q.Open();
  if (!q.IsEmpty()) {
    const qint64 codigo = q.FieldByName(QStringLiteral("CODCID")).AsInteger();
    q.Close();
    return codigo;
  }
  const qint64 codigo = IncluiComCodigo(q, QStringLiteral("TSICID"), QStringLiteral("CODCID"), [&](db::Query& r) {
    r.FieldByName(QStringLiteral("NOMECID")).SetAsString(nome);
    r.FieldByName(QStringLiteral("UF")).SetAsInteger(codUF);
    r.FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(DmTSI().DataHoraServidor());
  });
  q.Close();
  return codigo;
}
