#include "pos/paf/dmReducaoZ.h"

#include <QDir>
#include <QFileInfo>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/ui/Dialogs.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "pos/paf/dmPAFPDV.h"

namespace dmReducaoZ {

db::BoundValue NumSql(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }
db::BoundValue TxtSql(const QString& v) { return {v, db::FieldType::String}; }
db::BoundValue DecSql(num::Decimal v) { return {v.Valor(), db::FieldType::BCD}; }
db::BoundValue DataSql(const QDate& d) {
  return {d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant(), db::FieldType::Date};
}

// A field of a fixed-width line by its 1-based position.
QString Campo(const QString& linha, int posicao, int tamanho) { return linha.mid(posicao - 1, tamanho); }
int Numero(const QString& linha, int posicao, int tamanho) { return Campo(linha, posicao, tamanho).trimmed().toInt(); }
// An amount with two implied decimals.
num::Decimal Centavos(const QString& linha, int posicao, int tamanho) {
  return num::Decimal::DeUnidades(Campo(linha, posicao, tamanho).trimmed().toLongLong(), 2);
}
int HoraInteira(const QString& texto) { return texto.trimmed().toInt(); }

// The digest of the first row of a query, its fields joined as text.
QString DigestDe(db::Connection& c, const QString& sql, const QList<QPair<QString, qint64>>& chaves) {
  db::Query q(nullptr, &c);
  q.SQL = QStringList{sql};
  for (const auto& [nome, valor] : chaves) q.ParamByName(nome).SetAsInteger(valor);
  q.Open();
  if (q.Eof()) return {};
  return MD5Texto(paf::TextoRegistro(q, 0, q.FieldCount() - 1));
}

// A fiscal document's digested fields (0 to 6).
const QString kCamposDocumento =
    QStringLiteral("SELECT NUMCOODOC, NUMGNFDOC, NUMCDCDOC, NUMCCFCUPOM, NUMGRGDOC, TIPDOC, DTEMISSAO");
constexpr int kUltimoCampoDocumento = 6;

// The tables and columns MaiorIndice may read: filter column, value column.
struct IndiceConhecido {
  const char* tabela;
  const char* filtro;
  const char* valor;
};
constexpr IndiceConhecido kIndices[] = {
    {"TGFTIE", "CODMAQ", "INDTRIB"},
    {"TGFIEC", "NUECF", "SEQUENCIA"},
};

const QString kSemArquivo = QStringLiteral(
    "O arquivo %1 que contém os dados da Redução Z,\r\ndo dia %2, não foi encontrado.\r\n"
    "Estes dados não poderão ser lidos e devem ser lançados manualmente\r\n"
    "no módulo Livros Fiscais, em Lançamentos de ECF.");

}  // namespace dmReducaoZ

using namespace dmReducaoZ;

// ---- digests and names ------------------------------------------------------------------------

QString paf::MD5ReducaoZ(db::Connection& c, qint64 nuEcf) {
  return DigestDe(c,
                  QStringLiteral("SELECT NUECF, CODMAQ, CONTINI, CONTFIM, CONTZ, COOREDZ, CONTREINICIO, DTMOV, "
                                 "DTEMISSAO, HREMISSAO, TOTINI, TOTFIM FROM TGFECF WHERE NUECF = :NUECF"),
                  {{QStringLiteral("NUECF"), nuEcf}});
}

QString paf::MD5Totalizador(db::Connection& c, qint64 nuEcf, int sequencia) {
  return DigestDe(c,
                  QStringLiteral("SELECT NUECF, SEQUENCIA, TRIBUTACAO FROM TGFIEC WHERE NUECF = :NUECF AND "
                                 "SEQUENCIA = :SEQUENCIA"),
                  {{QStringLiteral("NUECF"), nuEcf}, {QStringLiteral("SEQUENCIA"), sequencia}});
}

QString paf::MD5Documento(db::Connection& c, qint64 nuDocEcf) {
  return DigestDe(c, kCamposDocumento + QStringLiteral(" FROM TGFDEE WHERE NUDOCECF = :NUDOCECF"),
                  {{QStringLiteral("NUDOCECF"), nuDocEcf}});
}

QHash<qint64, QString> paf::MD5Documentos(db::Connection& c, const QList<qint64>& documentos) {
  QHash<qint64, QString> r;
  for (qint64 d : documentos) r.insert(d, QString());
  const bool lido = LeEmLotes(c, {kCamposDocumento + QStringLiteral(", NUDOCECF FROM TGFDEE WHERE %1")},
                              QStringLiteral("NUDOCECF"), documentos, [&](const db::DataSet& q) {
                                const qint64 d = q.Fields(kUltimoCampoDocumento + 1).AsInteger();
                                if (r.contains(d)) r[d] = MD5Texto(TextoRegistro(q, 0, kUltimoCampoDocumento));
                              });
  if (lido) return r;
  for (qint64 d : documentos) r[d] = MD5Documento(c, d);
  return r;
}

QChar paf::LetraArquivoPAF(int numero) {
  static const QString alfabeto = QStringLiteral("123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  if (numero < 1 || numero > alfabeto.size())
    throw Exception(QStringLiteral("A data está fora do intervalo dos nomes de arquivo do ECF (anos de 2001 a 2035)."));
  return alfabeto.at(numero - 1);
}

QDate paf::DataAAAAMMDD(const QString& texto) {
  const QString t = texto.trimmed();
  if (t.size() != 8 || t.toLongLong() == 0) return {};
  return QDate::fromString(t, QStringLiteral("yyyyMMdd"));
}

void paf::RegistraDmReducaoZ() {
  RegistroDmReducaoZ::Registra([] { return new TdmReducaoZPDV(DmTSI(), QCoreApplication::instance()); });
}

// ---- the module ------------------------------------------------------------------------------

TdmReducaoZPDV::TdmReducaoZPDV(TDmTSI& dm, QObject* dono) : TdmReducaoZ(dono), dm_(dm) {}

qint64 TdmReducaoZPDV::NovoCodigo(const QString& tabela, const QString& campo) {
  const qint64 n = dm_.PegaCodigo(tabela, campo, 0, 0);
  if (n == -1) throw Exception(dm_.MensagemSemCodigoNovo());
  return n;
}

void TdmReducaoZPDV::LocalizaECF(const QString& serie) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CODMAQ, CODEMP FROM TGFMAQ WHERE NROSERIE = :NROSERIE ORDER BY CODMAQ")};
  q.ParamByName(QStringLiteral("NROSERIE")).SetAsString(serie);
  q.Open();
  if (q.Eof())
    throw Exception(QStringLiteral("O número de série ( %1 ) não se encontra no cadastro de ECF.").arg(serie));
  codMaq = static_cast<int>(q.FieldByName(QStringLiteral("CODMAQ")).AsInteger());
  codEmp = static_cast<int>(q.FieldByName(QStringLiteral("CODEMP")).AsInteger());
}

qint64 TdmReducaoZPDV::NuEcf(int contZ, int contReinicio) {
  const QVariant v = dm_.dba.SelectValue(
      QStringLiteral("SELECT NUECF FROM TGFECF WHERE CODMAQ = :CODMAQ AND CONTZ = :CONTZ AND CONTREINICIO = :CRO"),
      {{QStringLiteral("CODMAQ"), NumSql(codMaq)},
       {QStringLiteral("CONTZ"), NumSql(contZ)},
       {QStringLiteral("CRO"), NumSql(contReinicio)}});
  return v.isValid() && !v.isNull() ? v.toLongLong() : 0;
}

void TdmReducaoZPDV::GravaMD5ReducaoZ(qint64 nuEcf) {
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFECF SET MD5PAF = :MD5PAF WHERE NUECF = :NUECF"),
                  {{QStringLiteral("MD5PAF"), TxtSql(paf::MD5ReducaoZ(dm_.dba, nuEcf))},
                   {QStringLiteral("NUECF"), NumSql(nuEcf)}});
}

TResultadoCapturaZ TdmReducaoZPDV::CapturaReducaoZ(const QStringList& registros60, const QString& arquivoEletronico,
                                                   bool relatorio) {
  if (registros60.isEmpty())
    return {TResultadoCapturaZ::Ignorada, QStringLiteral("Não há registros tipo 60 da redução Z.")};
  const QString mestre = registros60.first();
  LocalizaECF(Campo(mestre, 12, 20).trimmed());
  const int contZ = Numero(mestre, 49, 6);
  const QDate dtMov = paf::DataAAAAMMDD(Campo(mestre, 4, 8));
  if (contZ == 0 || !dtMov.isValid())
    return {TResultadoCapturaZ::Ignorada, QStringLiteral("Registro 60M sem data ou contador de redução Z.")};
  if (!QFileInfo::exists(arquivoEletronico)) {
    const QString texto = kSemArquivo.arg(arquivoEletronico, dtMov.toString(QStringLiteral("dd/MM/yyyy")));
    if (relatorio) ui::Ui().ShowError(texto);
    return {TResultadoCapturaZ::SemArquivo, texto};
  }

  try {
    const QStringList linhas = os::ReadTextLines(arquivoEletronico);
    QDate dtEmissao;
    int hrEmissao = 0, cooRedZ = 0;
    for (const QString& l : linhas) {
      if (!l.startsWith(QLatin1String("E12")) || Campo(l, 73, 4).trimmed().isEmpty() || Numero(l, 47, 6) != contZ)
        continue;
      dtEmissao = paf::DataAAAAMMDD(Campo(l, 73, 8));
      hrEmissao = HoraInteira(Campo(l, 81, 6));
      cooRedZ = Numero(l, 53, 6);
      break;
    }
    const int contFim = Numero(mestre, 43, 6), contIni = Numero(mestre, 37, 6), contReinicio = Numero(mestre, 55, 3);
    const num::Decimal vendaBruta = Centavos(mestre, 58, 16), grandeTotal = Centavos(mestre, 74, 16);

    dm_.dba.InOwnTransaction([&] {
      // The printer's row is held until the capture ends: a second station
      // capturing the same day waits and then finds the day written.
      dm_.dba.SelectValue(QStringLiteral("SELECT CODMAQ FROM TGFMAQ WHERE CODMAQ = :CODMAQ") +
                              dm_.dba.GetDialect().RowLockSql(),
                          {{QStringLiteral("CODMAQ"), NumSql(codMaq)}});
      LeArquivoEletronico(linhas);
      qint64 nuEcf = NuEcf(contZ, contReinicio);
      if (nuEcf == 0) {
        nuEcf = NovoCodigo(QStringLiteral("TGFECF"), QStringLiteral("NUECF"));
        dm_.dba.ExecSQL(
            QStringLiteral("INSERT INTO TGFECF (NUECF, CODEMP, CODMAQ, DTMOV, DTEMISSAO, HREMISSAO, COOREDZ, CONTINI, "
                           "CONTFIM, TOTINI, TOTFIM, NROMAPA, CONTZ, CONTREINICIO) VALUES (:NUECF, :CODEMP, :CODMAQ, "
                           ":DTMOV, :DTEMISSAO, :HREMISSAO, :COOREDZ, :CONTINI, :CONTFIM, :TOTINI, :TOTFIM, '', :CONTZ, "
                           ":CONTREINICIO)"),
            {{QStringLiteral("NUECF"), NumSql(nuEcf)},
             {QStringLiteral("CODEMP"), NumSql(codEmp)},
             {QStringLiteral("CODMAQ"), NumSql(codMaq)},
             {QStringLiteral("DTMOV"), DataSql(dtMov)},
             {QStringLiteral("DTEMISSAO"), DataSql(dtEmissao.isValid() ? dtEmissao : dtMov)},
             {QStringLiteral("HREMISSAO"), NumSql(hrEmissao)},
             {QStringLiteral("COOREDZ"), NumSql(cooRedZ)},
             {QStringLiteral("CONTINI"), NumSql(contIni)},
             {QStringLiteral("CONTFIM"), NumSql(contFim)},
             {QStringLiteral("TOTINI"), DecSql(grandeTotal - vendaBruta)},
             {QStringLiteral("TOTFIM"), DecSql(grandeTotal)},
             {QStringLiteral("CONTZ"), NumSql(contZ)},
             {QStringLiteral("CONTREINICIO"), NumSql(contReinicio)}});
      } else {
        QString sets;
        QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("NUECF"), NumSql(nuEcf)}};
        if (contIni > 0) {
          sets += QStringLiteral(", CONTINI = :CONTINI");
          p.append({QStringLiteral("CONTINI"), NumSql(contIni)});
        }
        if (contFim > 0) {
          sets += QStringLiteral(", CONTFIM = :CONTFIM");
          p.append({QStringLiteral("CONTFIM"), NumSql(contFim)});
        }
        if (grandeTotal > num::Decimal()) {
          sets += QStringLiteral(", TOTINI = :TOTINI, TOTFIM = :TOTFIM");
          p.append({QStringLiteral("TOTINI"), DecSql(grandeTotal - vendaBruta)});
          p.append({QStringLiteral("TOTFIM"), DecSql(grandeTotal)});
        }
        if (!sets.isEmpty())
          dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFECF SET ") + sets.mid(2) + QStringLiteral(" WHERE NUECF = :NUECF"), p);
      }
      GravaMD5ReducaoZ(nuEcf);
      if (DepoisDoRegistro) DepoisDoRegistro(QStringLiteral("60M"));
    });
  } catch (const std::exception& e) {
    const Exception* ex = dynamic_cast<const Exception*>(&e);
    const QString texto = ex ? ex->Message() : QString::fromUtf8(e.what());
    if (relatorio) throw;
    return {TResultadoCapturaZ::Falhou, texto};
  }
  if (relatorio) ui::ShowMessage(QStringLiteral("Redução Z capturada com sucesso."));
  return {TResultadoCapturaZ::Capturada, QStringLiteral("Redução Z capturada com sucesso.")};
}

void TdmReducaoZPDV::LeArquivoEletronico(const QStringList& linhas) {
  if (codMaq == 0) return;
  int crz = 0, cro = 0;
  bool inserida = false;
  int cooPagamentos = -1;
  bool gravaPagamentos = false;
  qint64 notaPagamentos = 0;
  QDate dataNotaPagamentos;
  bool temE01 = false;
  int nroCaixa = 0, numUsuario = 0;
  QString versao, tipo, marca, modelo;
  QDateTime instalacao;

  for (const QString& l : linhas) {
    const QString reg = l.left(3);
    if (reg == QLatin1String("E01")) {
      temE01 = true;
      nroCaixa = Numero(l, 96, 3);
      versao = Campo(l, 72, 10);
      tipo = Campo(l, 25, 7).trimmed();
      marca = Campo(l, 32, 20).trimmed();
      modelo = Campo(l, 52, 20).trimmed();
      const QDate d = paf::DataAAAAMMDD(Campo(l, 82, 8));
      if (Numero(l, 82, 4) > 0 && d.isValid())
        instalacao = QDateTime(d, QTime::fromString(Campo(l, 90, 6), QStringLiteral("HHmmss")));
    } else if (reg == QLatin1String("E02")) {
      numUsuario = Numero(l, 271, 2);
    } else if (reg == QLatin1String("E12")) {
      const QDate dtMov = paf::DataAAAAMMDD(Campo(l, 65, 8));
      if (!dtMov.isValid()) continue;
      crz = Numero(l, 47, 6);
      cro = Numero(l, 59, 6);
      inserida = false;
      if (NuEcf(crz, cro) == 0) {
        const qint64 nuEcf = NovoCodigo(QStringLiteral("TGFECF"), QStringLiteral("NUECF"));
        dm_.dba.ExecSQL(
            QStringLiteral("INSERT INTO TGFECF (NUECF, CODEMP, CODMAQ, DTMOV, DTEMISSAO, HREMISSAO, COOREDZ, CONTINI, "
                           "CONTFIM, TOTINI, TOTFIM, NROMAPA, CONTZ, CONTREINICIO) VALUES (:NUECF, :CODEMP, :CODMAQ, "
                           ":DTMOV, :DTEMISSAO, :HREMISSAO, :COOREDZ, 0, 0, 0, 0, '', :CONTZ, :CONTREINICIO)"),
            {{QStringLiteral("NUECF"), NumSql(nuEcf)},
             {QStringLiteral("CODEMP"), NumSql(codEmp)},
             {QStringLiteral("CODMAQ"), NumSql(codMaq)},
             {QStringLiteral("DTMOV"), DataSql(dtMov)},
             {QStringLiteral("DTEMISSAO"), DataSql(paf::DataAAAAMMDD(Campo(l, 73, 8)))},
             {QStringLiteral("HREMISSAO"), NumSql(HoraInteira(Campo(l, 81, 6)))},
             {QStringLiteral("COOREDZ"), NumSql(Numero(l, 53, 6))},
             {QStringLiteral("CONTZ"), NumSql(crz)},
             {QStringLiteral("CONTREINICIO"), NumSql(cro)}});
        GravaMD5ReducaoZ(nuEcf);
        inserida = true;
      }
    } else if (reg == QLatin1String("E13")) {
      const num::Decimal valor = Centavos(l, 60, 13);
      if (!inserida || valor <= num::Decimal()) continue;
      QString codigo = Campo(l, 53, 7).trimmed();
      const QString proprio = Campo(l, 53, 3);
      if (Campo(l, 55, 1) == QLatin1String("S") && Campo(l, 53, 1).at(0).isDigit()) {
        const num::Decimal aliquota = num::Decimal::DeUnidades(Numero(l, 56, 4), 2);
        const int indice = achaTributacao(codMaq, 0, 16, QStringLiteral("S"), aliquota, aliquota, true);
        codigo = IntToStrZero(indice, 2) + QLatin1Char('S') + IntToStrZero(Numero(l, 56, 4), 4);
      }
      const qint64 nuEcf = NuEcf(crz, cro);
      int sequencia = dm_.dba
                          .SelectValue(QStringLiteral("SELECT SEQUENCIA FROM TGFIEC WHERE NUECF = :NUECF AND "
                                                      "TRIBUTACAO = :TRIBUTACAO"),
                                       {{QStringLiteral("NUECF"), NumSql(nuEcf)}, {QStringLiteral("TRIBUTACAO"), TxtSql(codigo)}})
                          .toInt();
      if (sequencia == 0) {
        sequencia = MaiorIndice(QStringLiteral("TGFIEC"), QStringLiteral("NUECF"), QStringLiteral("SEQUENCIA"), 0, 0,
                                nuEcf) + 1;
        dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFIEC (NUECF, SEQUENCIA, TRIBUTACAO) VALUES (:NUECF, :SEQUENCIA, "
                                       ":TRIBUTACAO)"),
                        {{QStringLiteral("NUECF"), NumSql(nuEcf)},
                         {QStringLiteral("SEQUENCIA"), NumSql(sequencia)},
                         {QStringLiteral("TRIBUTACAO"), TxtSql(codigo)}});
      }
      int cfo = 0;
      const QChar c1 = proprio.at(0), c2 = proprio.size() > 1 ? proprio.at(1) : QChar(),
                  c3 = proprio.size() > 2 ? proprio.at(2) : QChar();
      if (((c1 == u'I' || c1 == u'N') && c2 != u'S') || c3 == u'T')
        cfo = 5102;
      else if (c1 == u'F' && c2 != u'S')
        cfo = 5405;
      num::Decimal base, contab, icms;
      if (c1.isDigit() && c2.isDigit()) {
        contab = base = valor;
        icms = valor.Vezes(num::Decimal::DeUnidades(Numero(l, 56, 4), 4)).Trunca(2);
      } else if ((c1 == u'C' || c1 == u'D' || c1 == u'F' || c1 == u'I' || c1 == u'N') && c2 != u'S') {
        contab = valor;
      }
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFIEC SET CFO = :CFO, VLRACUM = :VLRACUM, BASECALC = :BASECALC, "
                                     "VLRCONTAB = :VLRCONTAB, VLRICMS = :VLRICMS, MD5PAF = :MD5PAF WHERE NUECF = :NUECF "
                                     "AND SEQUENCIA = :SEQUENCIA"),
                      {{QStringLiteral("CFO"), NumSql(cfo)},
                       {QStringLiteral("VLRACUM"), DecSql(valor)},
                       {QStringLiteral("BASECALC"), DecSql(base)},
                       {QStringLiteral("VLRCONTAB"), DecSql(contab)},
                       {QStringLiteral("VLRICMS"), DecSql(icms)},
                       {QStringLiteral("MD5PAF"), TxtSql(paf::MD5Totalizador(dm_.dba, nuEcf, sequencia))},
                       {QStringLiteral("NUECF"), NumSql(nuEcf)},
                       {QStringLiteral("SEQUENCIA"), NumSql(sequencia)}});
    } else if (reg == QLatin1String("E16") || (reg == QLatin1String("E19") && !Campo(l, 59, 8).trimmed().isEmpty())) {
      const bool e16 = reg == QLatin1String("E16");
      const QString tipDoc = e16 ? Campo(l, 75, 2) : QStringLiteral("CN");
      if (e16 && tipDoc != QLatin1String("CC") && tipDoc != QLatin1String("RG")) continue;
      const int coo = Numero(l, 47, 6);
      db::Query q(nullptr, &dm_.dba);
      q.SQL = QStringList{QStringLiteral("SELECT NUDOCECF, DESCRFORMAPAGTO FROM TGFDEE WHERE CODMAQ = :CODMAQ AND "
                                         "NUMCOODOC = :COO AND TIPDOC IN ('CC', 'RG', 'CN') ORDER BY NUDOCECF")};
      q.ParamByName(QStringLiteral("CODMAQ")).SetAsInteger(codMaq);
      q.ParamByName(QStringLiteral("COO")).SetAsInteger(coo);
      q.Open();
      qint64 nuDoc = 0;
      if (!q.Eof()) {
        if (q.FieldByName(QStringLiteral("DESCRFORMAPAGTO")).AsString() == QLatin1String("OK")) continue;
        nuDoc = q.FieldByName(QStringLiteral("NUDOCECF")).AsInteger();
      }
      q.Close();
      if (nuDoc == 0) {
        nuDoc = NovoCodigo(QStringLiteral("TGFDEE"), QStringLiteral("NUDOCECF"));
        dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFDEE (NUDOCECF, CODMAQ, NUMCRZDOC, NUMCOODOC, DTEMISSAO) VALUES "
                                       "(:NUDOCECF, :CODMAQ, :CRZ, :COO, :DTEMISSAO)"),
                        {{QStringLiteral("NUDOCECF"), NumSql(nuDoc)},
                         {QStringLiteral("CODMAQ"), NumSql(codMaq)},
                         {QStringLiteral("CRZ"), NumSql(crz)},
                         {QStringLiteral("COO"), NumSql(coo)},
                         {QStringLiteral("DTEMISSAO"), DataSql(e16 ? QDate() : paf::DataAAAAMMDD(Campo(l, 59, 8)))}});
      }
      if (e16)
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFDEE SET NUMGNFDOC = :GNF, NUMGRGDOC = :GRG, NUMCDCDOC = :CDC, "
                                       "TIPDOC = :TIPDOC, DESCRFORMAPAGTO = 'OK', DTEMISSAO = :DTEMISSAO, HREMISSAO = "
                                       ":HREMISSAO WHERE NUDOCECF = :NUDOCECF"),
                        {{QStringLiteral("GNF"), NumSql(Numero(l, 53, 6))},
                         {QStringLiteral("GRG"), NumSql(Numero(l, 59, 6))},
                         {QStringLiteral("CDC"), NumSql(Numero(l, 65, 4))},
                         {QStringLiteral("TIPDOC"), TxtSql(tipDoc)},
                         {QStringLiteral("DTEMISSAO"), DataSql(paf::DataAAAAMMDD(Campo(l, 77, 8)))},
                         {QStringLiteral("HREMISSAO"), NumSql(HoraInteira(Campo(l, 85, 6)))},
                         {QStringLiteral("NUDOCECF"), NumSql(nuDoc)}});
      else
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFDEE SET NUMGNFDOC = :GNF, TIPDOC = 'CN', DESCRFORMAPAGTO = 'OK' "
                                       "WHERE NUDOCECF = :NUDOCECF"),
                        {{QStringLiteral("GNF"), NumSql(Numero(l, 53, 6))}, {QStringLiteral("NUDOCECF"), NumSql(nuDoc)}});
      // The completed row's digest covers the fields just written.
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFDEE SET MD5PAF = :MD5PAF WHERE NUDOCECF = :NUDOCECF"),
                      {{QStringLiteral("MD5PAF"), TxtSql(paf::MD5Documento(dm_.dba, nuDoc))},
                       {QStringLiteral("NUDOCECF"), NumSql(nuDoc)}});
    } else if (reg == QLatin1String("E21")) {
      const num::Decimal pago = Centavos(l, 80, 13);
      if (pago < num::Decimal::DeUnidades(1, 2)) continue;
      const int coo = Numero(l, 47, 6);
      if (coo != cooPagamentos) {
        cooPagamentos = coo;
        gravaPagamentos = false;
        db::Query q(nullptr, &dm_.dba);
        q.SQL = QStringList{QStringLiteral(
            "SELECT NUNOTA, DTNEG FROM TGFCAB WHERE CODMAQ = :CODMAQ AND NUMNOTA = :COO AND SERIENOTA = 'CF' AND "
            "NROREDZ = :CRZ UNION ALL SELECT NUNOTA, DTNEG FROM TGFCAN WHERE CODMAQ = :CODMAQ AND NUMNOTA = :COO AND "
            "SERIENOTA = 'CF' AND NROREDZ = :CRZ ORDER BY 1")};
        q.ParamByName(QStringLiteral("CODMAQ")).SetAsInteger(codMaq);
        q.ParamByName(QStringLiteral("COO")).SetAsInteger(coo);
        q.ParamByName(QStringLiteral("CRZ")).SetAsInteger(crz);
        q.Open();
        if (q.Eof()) {
          notaPagamentos = 0;
          continue;
        }
        notaPagamentos = q.Fields(0).AsInteger();
        dataNotaPagamentos = q.Fields(1).Value().toDate();
        q.Close();
        const QVariant hora = dm_.dba.SelectValue(
            QStringLiteral("SELECT HREMISSAO FROM TGFDEE WHERE CODMAQ = :CODMAQ AND NUMCRZDOC = :CRZ AND NUMCOODOC = "
                           ":COO AND TIPDOC = 'MP' ORDER BY NUDOCECF"),
            {{QStringLiteral("CODMAQ"), NumSql(codMaq)}, {QStringLiteral("CRZ"), NumSql(crz)}, {QStringLiteral("COO"), NumSql(coo)}});
        if (hora.isValid() && !hora.isNull() && hora.toLongLong() != 0) continue;
        dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFDEE WHERE CODMAQ = :CODMAQ AND NUMCRZDOC = :CRZ AND NUMCOODOC = "
                                       ":COO AND TIPDOC = 'MP'"),
                        {{QStringLiteral("CODMAQ"), NumSql(codMaq)}, {QStringLiteral("CRZ"), NumSql(crz)}, {QStringLiteral("COO"), NumSql(coo)}});
        gravaPagamentos = true;
      }
      if (!gravaPagamentos || notaPagamentos == 0) continue;
      const qint64 nuDoc = NovoCodigo(QStringLiteral("TGFDEE"), QStringLiteral("NUDOCECF"));
      dm_.dba.ExecSQL(
          QStringLiteral("INSERT INTO TGFDEE (NUDOCECF, CODMAQ, NUMCRZDOC, NUMCOODOC, NUMCCFCUPOM, NUMGNFDOC, TIPDOC, "
                         "NUNOTA, DESCRFORMAPAGTO, VLRPAGO, ESTORNADO, VLRESTORNO, DTEMISSAO, HREMISSAO) VALUES "
                         "(:NUDOCECF, :CODMAQ, :CRZ, :COO, :CCF, :GNF, 'MP', :NUNOTA, :FORMA, :VLRPAGO, :ESTORNADO, "
                         ":VLRESTORNO, :DTEMISSAO, 1)"),
          {{QStringLiteral("NUDOCECF"), NumSql(nuDoc)},
           {QStringLiteral("CODMAQ"), NumSql(codMaq)},
           {QStringLiteral("CRZ"), NumSql(crz)},
           {QStringLiteral("COO"), NumSql(coo)},
           {QStringLiteral("CCF"), NumSql(Numero(l, 53, 6))},
           {QStringLiteral("GNF"), NumSql(Numero(l, 59, 6))},
           {QStringLiteral("NUNOTA"), NumSql(notaPagamentos)},
           {QStringLiteral("FORMA"), TxtSql(Campo(l, 65, 15))},
           {QStringLiteral("VLRPAGO"), DecSql(pago)},
           {QStringLiteral("ESTORNADO"), TxtSql(Campo(l, 93, 1))},
           {QStringLiteral("VLRESTORNO"), DecSql(Centavos(l, 94, 13))},
           {QStringLiteral("DTEMISSAO"), DataSql(dataNotaPagamentos)}});
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFDEE SET MD5PAF = :MD5PAF WHERE NUDOCECF = :NUDOCECF"),
                      {{QStringLiteral("MD5PAF"), TxtSql(paf::MD5Documento(dm_.dba, nuDoc))},
                       {QStringLiteral("NUDOCECF"), NumSql(nuDoc)}});
    } else {
      continue;
    }
    if (DepoisDoRegistro) DepoisDoRegistro(reg);
  }
  // A file without its identification record leaves the printer's as it is.
  if (temE01) AtualizaECF(nroCaixa, numUsuario, instalacao, tipo, modelo, marca, versao);
}

void TdmReducaoZPDV::AtualizaECF(int nroCaixa, int numUsuario, const QDateTime& instalacao, const QString& tipo,
                                 const QString& modelo, const QString& marca, const QString& versao) {
  QString sql = QStringLiteral("UPDATE TGFMAQ SET MARCA = :MARCA, MODELO = :MODELO, TIPOECF = :TIPOECF");
  QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("MARCA"), TxtSql(marca)},
                                          {QStringLiteral("MODELO"), TxtSql(modelo)},
                                          {QStringLiteral("TIPOECF"), TxtSql(tipo)},
                                          {QStringLiteral("CODMAQ"), NumSql(codMaq)}};
  if (nroCaixa > 0) {
    sql += QStringLiteral(", NROCAIXA = :NROCAIXA");
    p.append({QStringLiteral("NROCAIXA"), NumSql(nroCaixa)});
  }
  if (numUsuario > 0) {
    sql += QStringLiteral(", NUMUSUECF = :NUMUSUECF");
    p.append({QStringLiteral("NUMUSUECF"), NumSql(numUsuario)});
  }
  if (!versao.isEmpty()) {
    sql += QStringLiteral(", VERSAOSB = :VERSAOSB");
    p.append({QStringLiteral("VERSAOSB"), TxtSql(versao)});
  }
  if (instalacao.isValid()) {
    sql += QStringLiteral(", DTINSTSB = :DTINSTSB, HRINSTSB = :HRINSTSB");
    p.append({QStringLiteral("DTINSTSB"), DataSql(instalacao.date())});
    p.append({QStringLiteral("HRINSTSB"), NumSql(instalacao.time().toString(QStringLiteral("HHmmss")).toInt())});
  }
  dm_.dba.ExecSQL(sql + QStringLiteral(" WHERE CODMAQ = :CODMAQ"), p);
  // The printer's digest follows what the system itself wrote.
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFMAQ SET MD5PAF = :MD5PAF WHERE CODMAQ = :CODMAQ"),
                  {{QStringLiteral("MD5PAF"), TxtSql(RegistroDmPAF::Instancia().MD5Maquina(codMaq))},
                   {QStringLiteral("CODMAQ"), NumSql(codMaq)}});
}

int TdmReducaoZPDV::MaiorIndice(const QString& tabela, const QString& colunaFiltro, const QString& colunaValor,
                                int inferior, int superior, qint64 valorFiltro) {
  const IndiceConhecido* conhecido = nullptr;
  for (const IndiceConhecido& k : kIndices)
    if (tabela.compare(QLatin1String(k.tabela), Qt::CaseInsensitive) == 0 &&
        colunaValor.compare(QLatin1String(k.valor), Qt::CaseInsensitive) == 0 &&
        (colunaFiltro.isEmpty() || colunaFiltro.compare(QLatin1String(k.filtro), Qt::CaseInsensitive) == 0))
      conhecido = &k;
  if (!conhecido) throw Exception(QStringLiteral("Tabela ou coluna sem índice conhecido: %1.%2").arg(tabela, colunaValor));
  const QString valor = QLatin1String(conhecido->valor);
  QString sql = QStringLiteral("SELECT MAX(%1) AS SEQUENCIA FROM %2 WHERE %1 >= :INFERIOR")
                    .arg(valor, QLatin1String(conhecido->tabela));
  QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("INFERIOR"), NumSql(inferior)}};
  if (superior > 0) {
    sql += QStringLiteral(" AND %1 <= :SUPERIOR").arg(valor);
    p.append({QStringLiteral("SUPERIOR"), NumSql(superior)});
  }
  if (!colunaFiltro.isEmpty()) {
    sql += QStringLiteral(" AND %1 = :FILTRO").arg(QLatin1String(conhecido->filtro));
    p.append({QStringLiteral("FILTRO"), NumSql(valorFiltro)});
  }
  const int maior = dm_.dba.SelectValue(sql, p).toInt();
  return maior < inferior ? inferior - 1 : maior;
}

int TdmReducaoZPDV::achaTributacao(int codMaquina, int indiceInicial, int indiceFinal, const QString& tipo,
                                   num::Decimal aliquota, num::Decimal aliquotaReduzida, bool cria) {
  if (tipo != QLatin1String("T") && tipo != QLatin1String("S"))
    throw Exception(QStringLiteral("O tipo de tributação da função \"achaTributacao\" dever ser:\r\r\"T\" para ICMS\r"
                                   "\"S\" para ISS"));
  const QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("CODMAQ"), NumSql(codMaquina)},
                                                    {QStringLiteral("TIPOTRIB"), TxtSql(tipo)},
                                                    {QStringLiteral("ALIQUOTA"), DecSql(aliquota)},
                                                    {QStringLiteral("ALIQUOTARED"), DecSql(aliquotaReduzida)}};
  auto procura = [&] {
    const QVariant v = dm_.dba.SelectValue(QStringLiteral("SELECT INDTRIB FROM TGFTIE WHERE CODMAQ = :CODMAQ AND "
                                                          "TIPOTRIB = :TIPOTRIB AND ALIQUOTA = :ALIQUOTA AND "
                                                          "ALIQUOTARED = :ALIQUOTARED"),
                                           chave);
    return v.isValid() && !v.isNull() ? v.toInt() : -1;
  };
  // Another station may append the same rate or take the same index at
  // once: the table's keys refuse the second row and the lookup runs again.
  for (int tentativa = 0;; ++tentativa) {
    const int achado = procura();
    if (achado >= 0 || !cria) return achado;
    int n = MaiorIndice(QStringLiteral("TGFTIE"), QStringLiteral("CODMAQ"), QStringLiteral("INDTRIB"), indiceInicial,
                        indiceFinal, codMaquina);
    if (indiceFinal > 0 && n >= indiceFinal)
      n = MaiorIndice(QStringLiteral("TGFTIE"), QStringLiteral("CODMAQ"), QStringLiteral("INDTRIB"), 0, 0, codMaquina);
    if (n >= 99) throw Exception(QStringLiteral("São permitidos no máximo 99 índices de tributação. TGFTIE"));
    if (AntesDeIncluirIndice) AntesDeIncluirIndice();
    try {
      auto p = chave;
      p.append({QStringLiteral("INDTRIB"), NumSql(n + 1)});
      dm_.dba.Guarded([&] {
        dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFTIE (CODMAQ, INDTRIB, TIPOTRIB, ALIQUOTA, ALIQUOTARED) VALUES "
                                       "(:CODMAQ, :INDTRIB, :TIPOTRIB, :ALIQUOTA, :ALIQUOTARED)"),
                        p);
      });
      return n + 1;
    } catch (const std::exception&) {
      if (tentativa >= 5) throw;
    }
  }
}

QString TdmReducaoZPDV::NomeArquivoEletronico(const QString& pasta, const QString& prefixo, const QString& data,
                                              const QString& serie) {
  const QDate d = QDate::fromString(data, QStringLiteral("dd/MM/yyyy"));
  if (!d.isValid()) throw Exception(QStringLiteral("Data inválida para o nome do arquivo eletrônico: %1").arg(data));
  if (d.year() < 2001 || d.year() > 2035) paf::LetraArquivoPAF(0);
  const QString sufixo = serie.trimmed().right(5) + QLatin1Char('.') + paf::LetraArquivoPAF(d.day()) +
                         paf::LetraArquivoPAF(d.month()) + paf::LetraArquivoPAF(d.year() % 100);
  const QString padrao = prefixo + QLatin1Char('?') + sufixo;
  QDir dir(pasta);
  for (const QString& p : {padrao, QStringLiteral("R60_") + padrao}) {
    const QStringList achados = dir.entryList({p}, QDir::Files, QDir::Name);
    if (!achados.isEmpty()) return dir.filePath(achados.first());
  }
  return dir.filePath(padrao);
}
