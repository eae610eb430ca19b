#include "pos/paf/dmPAFPDV.h"

#include <QCoreApplication>
#include <array>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/sqltexto.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"

namespace dmPAFPDV {

struct TabelaContada {
  unsigned bit;
  const char* tabela;
  const char* chave;
};

// The counted tables in the order the check reads them, and in the order
// the refresh writes them.
constexpr std::array<TabelaContada, 10> kOrdemConferencia{{
    {TdmPAF::tCAB, "TGFCAB", "NUMREGCAB"}, {TdmPAF::tITE, "TGFITE", "NUMREGITE"},
    {TdmPAF::tDEE, "TGFDEE", "NUMREGDEE"}, {TdmPAF::tIEC, "TGFIEC", "NUMREGIEC"},
    {TdmPAF::tECF, "TGFECF", "NUMREGECF"}, {TdmPAF::tPAF, "TGFPAF", "NUMREGPAF"},
    {TdmPAF::tMAQ, "TGFMAQ", "NUMREGMAQ"}, {TdmPAF::tEXC, "TGFEXC", "NUMREGEXC"},
    {TdmPAF::tPRO, "TGFPRO", "NUMREGPRO"}, {TdmPAF::tEST, "TGFEST", "NUMREGEST"},
}};
constexpr std::array<TabelaContada, 10> kOrdemAtualizacao{{
    {TdmPAF::tCAB, "TGFCAB", "NUMREGCAB"}, {TdmPAF::tITE, "TGFITE", "NUMREGITE"},
    {TdmPAF::tECF, "TGFECF", "NUMREGECF"}, {TdmPAF::tDEE, "TGFDEE", "NUMREGDEE"},
    {TdmPAF::tPRO, "TGFPRO", "NUMREGPRO"}, {TdmPAF::tEST, "TGFEST", "NUMREGEST"},
    {TdmPAF::tEXC, "TGFEXC", "NUMREGEXC"}, {TdmPAF::tMAQ, "TGFMAQ", "NUMREGMAQ"},
    {TdmPAF::tIEC, "TGFIEC", "NUMREGIEC"}, {TdmPAF::tPAF, "TGFPAF", "NUMREGPAF"},
}};

// The table's whole row count (the table names are the fixed list above).
qint64 Conta(db::Connection& c, const char* tabela) {
  return c.SelectValue(QStringLiteral("SELECT COUNT (1) AS REGISTRO FROM ") + QString::fromLatin1(tabela))
      .toLongLong();
}

// Opens the query of one record; false when there is none.
bool AbreRegistro(db::Query& q, const QStringList& sql, const QList<QPair<QString, qint64>>& chaves) {
  q.Close();
  q.SQL = sql;
  for (const auto& [nome, valor] : chaves) q.ParamByName(nome).SetAsInteger(valor);
  q.Open();
  return !q.Eof();
}

// The digest of the first record of a query, or empty text on any failure.
QString DigestOuVazio(db::Connection& c, const QStringList& sql, const QList<QPair<QString, qint64>>& chaves,
                      int ultimo) {
  try {
    QString digest;
    c.Guarded([&] {
      db::Query q(nullptr, &c);
      if (AbreRegistro(q, sql, chaves)) digest = paf::Digest(paf::TextoRegistro(q, 0, ultimo));
    });
    return digest;
  } catch (const std::exception&) {
    return {};
  }
}

// A note's digested fields (0 to 5) and an item's (0 to 11; CODEMP after
// them), read one record at a time or, with the key columns after them, many
// at once.
const QString kCamposNota = QStringLiteral("SELECT NUMCF, NUMNOTA, DTNEG, VLRNOTA, CODPARC, NUMCOO");
const QStringList kSqlNota{kCamposNota, QStringLiteral("FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
const QStringList kSqlNotasEmLote{kCamposNota + QStringLiteral(", NUNOTA"), QStringLiteral("FROM TGFCAB WHERE %1")};
constexpr int kUltimoCampoNota = 5;
const QStringList kCamposItem{
    QStringLiteral("SELECT CAB.NUMNOTA, CAB.DTNEG, ITE.SEQUENCIA, ITE.CODPROD, PRO.DESCRPROD, ITE.QTDNEG,"),
    QStringLiteral("ITE.CODVOL, ITE.VLRUNIT, ITE.VLRDESC, ITE.VLRTOT, ITE.ALIQICMS, ITE.ALIQISS, ITE.CODEMP")};
const QStringList kOrigemItem{QStringLiteral("FROM TGFITE ITE"), QStringLiteral("JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
                              QStringLiteral("JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD")};
const QStringList kSqlItem =
    kCamposItem + kOrigemItem +
    QStringList{QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.CODPROD = :CODPROD AND ITE.SEQUENCIA = :SEQUENCIA")};
const QStringList kSqlItensEmLote = kCamposItem + QStringList{QStringLiteral(", ITE.NUNOTA")} + kOrigemItem +
                              QStringList{QStringLiteral("WHERE %1")};
constexpr int kUltimoCampoItem = 11;
constexpr int kCampoSequenciaItem = 2, kCampoProdutoItem = 3, kCampoNotaItem = 13;

const QStringList kSqlAplicativo{QStringLiteral("SELECT CODAPLICATIVO, CGC_CPF, NOMEAPLICATIVO, MD5"),
                                 QStringLiteral("FROM TGFPAF WHERE CODAPLICATIVO = :CODAPLICATIVO")};
const QStringList kSqlMaquina{QStringLiteral("SELECT CODMAQ, NROSERIE, NROCAIXA FROM TGFMAQ WHERE CODMAQ = :CODMAQ")};

}  // namespace dmPAFPDV

using namespace dmPAFPDV;

QString paf::TextoDecimal(double valor) {
  if (valor == 0) return QStringLiteral("0");
  QString texto = QString::number(valor, 'g', 15);
  texto.replace(QLatin1Char('.'), QLatin1Char(','));
  return texto.replace(QLatin1String("e+"), QLatin1String("E+")).replace(QLatin1String("e-"), QLatin1String("E-"));
}

QString paf::TextoData(const QDateTime& valor) {
  if (!valor.isValid()) return {};
  const QString data = valor.date().toString(QStringLiteral("dd/MM/yyyy"));
  if (valor.time() == QTime(0, 0)) return data;
  return data + QLatin1Char(' ') + valor.time().toString(QStringLiteral("HH:mm:ss"));
}

QString paf::TextoCampo(const QVariant& valor, db::FieldType tipo) {
  if (!valor.isValid() || valor.isNull()) return {};
  if (db::IsIntegerType(tipo)) return QString::number(valor.toLongLong());
  if (db::IsNumericType(tipo)) return TextoDecimal(valor.toDouble());
  if (tipo == db::FieldType::Date) return TextoData(QDateTime(valor.toDate(), QTime(0, 0)));
  if (db::IsDateTimeType(tipo)) return TextoData(valor.toDateTime());
  return valor.toString();
}

QString paf::TextoRegistro(const db::DataSet& registro, int primeiro, int ultimo) {
  QString texto;
  for (int i = primeiro; i <= ultimo; ++i) {
    const db::Field& f = registro.Fields(i);
    texto += f.IsNull() ? QString() : TextoCampo(f.Value(), f.DataType());
  }
  return texto;
}

QString paf::Digest(const QString& texto) { return MD5Texto(texto).toUpper().trimmed(); }

bool paf::LeEmLotes(db::Connection& c, const QStringList& sql, const QString& coluna, const QList<qint64>& notas,
               const std::function<void(const db::DataSet&)>& guarda) {
  constexpr int kPorLote = 900;
  try {
    for (qsizetype i = 0; i < notas.size(); i += kPorLote) {
      const TCondicaoCodigos condicao = CondicaoListaCodigos(coluna, notas.mid(i, kPorLote), QStringLiteral("N"), kPorLote);
      c.Guarded([&] {
        db::Query q(nullptr, &c);
        QStringList texto = sql;
        texto.last() = texto.last().arg(condicao.Texto);
        q.SQL = texto;
        VinculaCodigos(q, condicao);
        q.Open();
        for (; !q.Eof(); q.Next()) guarda(q);
      });
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TdmPAFPDV::TdmPAFPDV(TDmTSI& dm, QObject* dono) : TdmPAF(dono), dm_(dm) {
  impAutCFDav_ = static_cast<int>(dm_.ParamInteiroUsuario(QStringLiteral("IMPAUTCFDAV")));
}

bool TdmPAFPDV::Certificacao() { return dm_.ParamLogico(QStringLiteral("CERTIFICACAOPAF")) == QLatin1String("S"); }

QString TdmPAFPDV::MD5Nota(qint64 nuNota) {
  return DigestOuVazio(dm_.dba, kSqlNota, {{QStringLiteral("NUNOTA"), nuNota}}, kUltimoCampoNota);
}

QString TdmPAFPDV::MD5Item(qint64 nuNota, int codProd, int sequencia) {
  return DigestOuVazio(dm_.dba, kSqlItem,
                       {{QStringLiteral("NUNOTA"), nuNota},
                        {QStringLiteral("CODPROD"), codProd},
                        {QStringLiteral("SEQUENCIA"), sequencia}},
                       kUltimoCampoItem);
}

// The same digests as MD5Nota's, read together; a failed read falls back to
// one note at a time (which answers empty text for what it cannot read).
QHash<qint64, QString> TdmPAFPDV::MD5Notas(const QList<qint64>& notas) {
  QHash<qint64, QString> r;
  for (qint64 n : notas) r.insert(n, QString());
  const bool lido = paf::LeEmLotes(dm_.dba, kSqlNotasEmLote, QStringLiteral("NUNOTA"), notas, [&](const db::DataSet& q) {
    const qint64 n = q.Fields(kUltimoCampoNota + 1).AsInteger();
    if (r.contains(n)) r[n] = paf::Digest(paf::TextoRegistro(q, 0, kUltimoCampoNota));
  });
  return lido ? r : TdmPAF::MD5Notas(notas);
}

QHash<QString, QString> TdmPAFPDV::MD5Itens(const QList<ChaveItem>& itens) {
  QHash<QString, QString> r;
  QList<qint64> notas;
  for (const ChaveItem& i : itens) {
    r.insert(i.Texto(), QString());
    if (notas.isEmpty() || notas.last() != i.nuNota) notas << i.nuNota;
  }
  const bool lido = paf::LeEmLotes(dm_.dba, kSqlItensEmLote, QStringLiteral("ITE.NUNOTA"), notas, [&](const db::DataSet& q) {
    const ChaveItem chave{q.Fields(kCampoNotaItem).AsInteger(), static_cast<int>(q.Fields(kCampoProdutoItem).AsInteger()),
                          static_cast<int>(q.Fields(kCampoSequenciaItem).AsInteger())};
    const auto it = r.find(chave.Texto());
    // The first row of a key, as the query of one item reads it.
    if (it != r.end() && it->isEmpty()) *it = paf::Digest(paf::TextoRegistro(q, 0, kUltimoCampoItem));
  });
  return lido ? r : TdmPAF::MD5Itens(itens);
}

QString TdmPAFPDV::MD5Aplicativo(int codAplicativo) {
  return DigestOuVazio(dm_.dba, kSqlAplicativo, {{QStringLiteral("CODAPLICATIVO"), codAplicativo}}, 3);
}

QString TdmPAFPDV::MD5Maquina(int codMaq) {
  return DigestOuVazio(dm_.dba, kSqlMaquina, {{QStringLiteral("CODMAQ"), codMaq}}, 2);
}

void TdmPAFPDV::GravaMD5Nota(qint64 nuNota) {
  db::Query q(nullptr, &dm_.dba);
  if (AbreRegistro(q, kSqlNota, {{QStringLiteral("NUNOTA"), nuNota}})) {
    const QString md5 = paf::Digest(paf::TextoRegistro(q, 0, 5));
    q.Close();
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET MD5PAF = :MD5PAF WHERE NUNOTA = :NUNOTA"),
                    {{QStringLiteral("MD5PAF"), {md5, db::FieldType::String}}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  }
  AtualizaContadores(tCAB | tITE | tEST);
}

void TdmPAFPDV::GravaMD5Item(qint64 nuNota, int codProd, int sequencia) {
  db::Query q(nullptr, &dm_.dba);
  if (!AbreRegistro(q, kSqlItem,
                    {{QStringLiteral("NUNOTA"), nuNota},
                     {QStringLiteral("CODPROD"), codProd},
                     {QStringLiteral("SEQUENCIA"), sequencia}}))
    return;
  const QString md5 = paf::Digest(paf::TextoRegistro(q, 0, 11));
  const int codEmp = static_cast<int>(q.FieldByName(QStringLiteral("CODEMP")).AsInteger());
  q.Close();
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET MD5PAF = :MD5PAF WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD "
                                 "AND SEQUENCIA = :SEQUENCIA"),
                  {{QStringLiteral("MD5PAF"), {md5, db::FieldType::String}},
                   {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                   {QStringLiteral("CODPROD"), conv::Int(codProd)},
                   {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
  GravaMD5Estoque(codEmp, codProd);
}

void TdmPAFPDV::GravaMD5Estoque(int codEmp, int codProd) {
  // Every stock row of the product in the company: a row left with its old
  // digest would read as changed outside the system.
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CODPROD, CODEMP, ESTOQUE, RESERVADO, DTVAL, CODLOCAL, CONTROLE, TIPO, CODPARC"),
                      QStringLiteral("FROM TGFEST WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD")};
  q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.Open();
  struct Linha {
    QString md5;
    QVariantList chave;
  };
  QList<Linha> linhas;
  for (; !q.Eof(); q.Next()) {
    const double disponivel = q.FieldByName(QStringLiteral("ESTOQUE")).AsFloat() -
                              q.FieldByName(QStringLiteral("RESERVADO")).AsFloat();
    const QString texto = paf::TextoRegistro(q, 0, 1) + paf::TextoDecimal(disponivel) + paf::TextoRegistro(q, 4, 4);
    Linha l{paf::Digest(texto), {}};
    for (int i = 5; i <= 8; ++i) l.chave << q.Fields(i).Value();
    linhas << l;
  }
  q.Close();
  for (const Linha& l : linhas)
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFEST SET MD5PAF = :MD5PAF WHERE CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL "
                                   "AND CODPROD = :CODPROD AND CONTROLE = :CONTROLE AND TIPO = :TIPO "
                                   "AND CODPARC = :CODPARC"),
                    {{QStringLiteral("MD5PAF"), {l.md5, db::FieldType::String}},
                     {QStringLiteral("CODEMP"), conv::Int(codEmp)},
                     {QStringLiteral("CODLOCAL"), {l.chave.at(0), db::FieldType::Integer}},
                     {QStringLiteral("CODPROD"), conv::Int(codProd)},
                     {QStringLiteral("CONTROLE"), {l.chave.at(1), db::FieldType::String}},
                     {QStringLiteral("TIPO"), {l.chave.at(2), db::FieldType::String}},
                     {QStringLiteral("CODPARC"), {l.chave.at(3), db::FieldType::Integer}}});
}

void TdmPAFPDV::GravaMD5Aplicativo(int codAplicativo) {
  const QString md5 = MD5Aplicativo(codAplicativo);
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFPAF SET MD5PAF = :MD5PAF WHERE CODAPLICATIVO = :CODAPLICATIVO"),
                  {{QStringLiteral("MD5PAF"), {md5, db::FieldType::String}},
                   {QStringLiteral("CODAPLICATIVO"), conv::Int(codAplicativo)}});
}

bool TdmPAFPDV::ContadoresDivergentes(unsigned tabelas) {
  if (!Certificacao()) return false;
  QHash<QString, qint64> contadores;
  for (const TabelaContada& t : kOrdemConferencia)
    contadores.insert(QString::fromLatin1(t.chave), dm_.ParamInteiro(QString::fromLatin1(t.chave)));
  bool divergente = false;
  for (const TabelaContada& t : kOrdemConferencia) {
    if (!(tabelas & t.bit)) continue;
    const qint64 registros = Conta(dm_.dba, t.tabela);
    if (!divergente && registros != contadores.value(QString::fromLatin1(t.chave))) divergente = true;
  }
  return divergente;
}

void TdmPAFPDV::AtualizaContadores(unsigned tabelas) {
  if (!Certificacao()) return;
  // Each counter is counted and written under the lock of its parameter
  // row, inside the writer's transaction when there is one: a writer that
  // commits later counts after this one has committed, so the last count
  // stored sees every row.
  for (const TabelaContada& t : kOrdemAtualizacao) {
    if (!(tabelas & t.bit)) continue;
    const QString chave = QString::fromLatin1(t.chave);
    dm_.dba.InOwnTransaction([&] {
      dm_.dba.SelectValue(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = :CHAVE AND CODUSU = 0") +
                              dm_.dba.GetDialect().RowLockSql(),
                          {{QStringLiteral("CHAVE"), {chave, db::FieldType::String}}});
      const qint64 registros = Conta(dm_.dba, t.tabela);
      if (AntesDeGravarContador) AntesDeGravarContador();
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = :INTEIRO WHERE CHAVE = :CHAVE"),
                      {{QStringLiteral("INTEIRO"), conv::Int(registros)}, {QStringLiteral("CHAVE"), {chave, db::FieldType::String}}});
    });
  }
}

void paf::RegistraDmPAF() {
  // The module belongs to the central data module it reads from.
  RegistroDmPAF::Registra([] { return new TdmPAFPDV(DmTSI(), &DmTSI()); });
}
