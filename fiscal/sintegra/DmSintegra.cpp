// The register queries of the state file, built for each run.
#include "fiscal/sintegra/DmSintegra.h"

#include <QRegularExpression>

#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace sintegra {

namespace {
namespace dmSintegra {

// A comma list of whole numbers; anything else is refused naming the key.
QList<int> ListaInteiros(const QString& chave, QString texto) {
  static const QRegularExpression inteiro(QStringLiteral("^-?[0-9]{1,9}$"));
  texto.remove(QRegularExpression(QStringLiteral("\\s")));
  QList<int> r;
  if (texto.isEmpty()) return r;
  for (const QString& p : texto.split(QLatin1Char(','))) {
    if (!inteiro.match(p).hasMatch())
      throw Exception(QStringLiteral("O parâmetro %1 deve ser uma lista de números inteiros separados por vírgula.")
                          .arg(chave));
    r.append(p.toInt());
  }
  return r;
}

// The period of a run on a timestamp column: from the first day's start to
// the end of the last day.
QString Periodo(const QString& coluna, const TFiltroNotas& f, conv::Binds& b) {
  b.append({QStringLiteral("DTINI"), conv::DataHora(os::DateOf(f.Inicio))});
  b.append({QStringLiteral("DTFIM"), conv::DataHora(os::DateOf(f.Fim) + 1)});
  return QStringLiteral(" AND %1 >= :DTINI AND %1 < :DTFIM").arg(coluna);
}

// The columns of the denial mark of a book row.
const char* const kDenegada = "CASE WHEN LIV.OBSERVACAO LIKE '%DENEGADA%' THEN 'D' ELSE 'N' END";
// Rows that are not coupon notes nor their summaries.
const char* const kSemCupom =
    " AND (LIV.OBSERVACAO IS NULL OR LIV.OBSERVACAO NOT LIKE '%CUPOM FISCAL%') AND LIV.CODCFO NOT IN (5929, 6929)";

}  // namespace dmSintegra
}  // namespace

TdmSintegra::TdmSintegra(TDmTSI& dm) : dm_(dm) {
  using namespace dmSintegra;
  topsConsumo_ = ListaInteiros(QStringLiteral("TOPSCONSUMO"), dm.ParamTexto(QStringLiteral("TOPSCONSUMO")));
  impRetidos_ = ListaInteiros(QStringLiteral("CODIMPRETREG54"), dm.ParamTexto(QStringLiteral("CODIMPRETREG54")));
  obsGarantido_ = static_cast<int>(dm.ParamInteiro(QStringLiteral("CODOBSGARANTIDO")));
  for (const QVariant& v : dm.dba.SelectColumn(
           QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'PARCF2' AND INTEIRO > 0 ORDER BY INTEIRO")))
    parcF2_.append(v.toLongLong());
}

QString TdmSintegra::FiltroNotas(const TFiltroNotas& f, conv::Binds& b) {
  QString w;
  if (!(f.Entradas && f.Saidas)) {
    w += QStringLiteral(" AND LIV.ENTSAI = :ENTSAI");
    b.append({QStringLiteral("ENTSAI"),
              conv::Txt(f.Entradas ? QStringLiteral("E") : f.Saidas ? QStringLiteral("S") : QStringLiteral("X"))});
  }
  const QString uf = f.UF.trimmed().toUpper();
  if (!uf.isEmpty() && uf != QLatin1String("TODAS")) {
    w += QStringLiteral(" AND ((LIV.ENTSAI = 'E' AND LIV.UFORIGEM = :UFFILTRO) OR "
                        "(LIV.ENTSAI = 'S' AND LIV.UFDESTINO = :UFFILTRO))");
    b.append({QStringLiteral("UFFILTRO"), conv::Txt(uf)});
  }
  return w;
}

QVariantMap TdmSintegra::Reg10(int empresa) {
  return conv::Linha(dm_.dba,
                     QStringLiteral("SELECT EMP.CGC, EMP.INSCESTAD, EMP.RAZAOSOCIAL, CID.NOMECID, UFS.UF, UFS.CODUF, "
                                    "UFS.CODPAIS, EMP.FAX, EMP.TELEFONE, EMP.CEP, EMP.EMAIL, EMP.CODPARC, "
                                    "CBE.DTABERTURA "
                                    "FROM TSIEMP EMP LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID "
                                    "LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF "
                                    "LEFT JOIN TCBEMP CBE ON CBE.CODEMP = EMP.CODEMP WHERE EMP.CODEMP = :CODEMP"),
                     {{QStringLiteral("CODEMP"), conv::Int(empresa)}});
}

QVariantMap TdmSintegra::Reg11(int empresa) {
  return conv::Linha(dm_.dba,
                     QStringLiteral("SELECT ENDE.TIPO, ENDE.NOMEEND AS ENDERECO, EMP.NUMEND AS NUMERO, "
                                    "EMP.COMPLEMENTO, BAI.NOMEBAI AS BAIRRO, EMP.CEP, EMP.TELEFONE "
                                    "FROM TSIEMP EMP LEFT JOIN TSIEND ENDE ON ENDE.CODEND = EMP.CODEND "
                                    "LEFT JOIN TSIBAI BAI ON BAI.CODBAI = EMP.CODBAI WHERE EMP.CODEMP = :CODEMP"),
                     {{QStringLiteral("CODEMP"), conv::Int(empresa)}});
}

QList<QVariantMap> TdmSintegra::Reg50(const TFiltroNotas& f, int topAcompanhamento) {
  using namespace dmSintegra;
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)},
                {QStringLiteral("TOPACOMP"), conv::Int(topAcompanhamento)}};
  const QString periodo = Periodo(QStringLiteral("LIV.DHMOV"), f, b);
  const QString filtro = FiltroNotas(f, b);
  const QString sql =
      QStringLiteral(
          "SELECT * FROM (SELECT X.ORIGEM, X.CODEMP, X.NUMNOTA, X.SERIENOTA, X.DTDOC, X.DHMOV, X.EMPPARC, "
          "X.CODPARC, X.CODCFO, X.ENTSAI, X.ALIQICMS, X.CODMODDOC, X.DENEGADA, X.ACOMPANHAMENTOCF, "
          "MIN(X.NUNOTA) AS NUNOTA, SUM(X.BASEICMS) AS BASEICMS, SUM(X.VLRICMS) AS VLRICMS, "
          "SUM(X.ISENTASICMS) AS ISENTASICMS, SUM(X.OUTRASICMS) AS OUTRASICMS, "
          "SUM(X.BASERETENCAO) AS BASERETENCAO, SUM(X.ICMSRETENCAO) AS ICMSRETENCAO, SUM(X.VLRCTB) AS VLRCTB "
          "FROM (SELECT LIV.ORIGEM, LIV.CODEMP, LIV.NUMNOTA, LIV.SERIENOTA, LIV.DTDOC, LIV.DHMOV, LIV.EMPPARC, "
          "LIV.CODPARC, LIV.CODCFO, LIV.ESPDOC, LIV.CODCTACTB, LIV.ENTSAI, LIV.ALIQICMS, LIV.CODMODDOC, "
          "LIV.NUNOTA, LIV.BASEICMS, LIV.VLRICMS, LIV.ISENTASICMS, LIV.OUTRASICMS, LIV.BASERETENCAO, "
          "LIV.ICMSRETENCAO, LIV.VLRCTB, ") +
      QLatin1String(kDenegada) +
      QStringLiteral(
          " AS DENEGADA, CASE WHEN LIV.ORIGEM IN ('E', 'A') AND EXISTS (SELECT 1 FROM TGFCAB CAB WHERE "
          "CAB.NUNOTA = LIV.NUNOTA AND CAB.CODTIPOPER = :TOPACOMP) THEN 'S' ELSE 'N' END AS ACOMPANHAMENTOCF "
          "FROM TGFLIV LIV WHERE LIV.CODEMP = :CODEMP") +
      periodo + QStringLiteral(" AND LIV.CODMODDOC IN (1, 4, 6, 21, 22, 55) AND LIV.ORIGEM <> 'D'") + filtro +
      QStringLiteral(
          ") X GROUP BY X.ORIGEM, X.CODEMP, X.NUMNOTA, X.SERIENOTA, X.DTDOC, X.DHMOV, X.EMPPARC, X.CODPARC, "
          "X.CODCFO, X.ESPDOC, X.CODCTACTB, X.ENTSAI, X.ALIQICMS, X.CODMODDOC, X.DENEGADA, X.ACOMPANHAMENTOCF "
          "UNION ALL "
          "SELECT 'E', INU.CODEMP, INU.NUMNOTA, INU.SERIENOTA, INU.DTMOV, INU.DTMOV, 'E', INU.CODEMP, 0, 'I', 0, "
          "55, 'N', 'N', -INU.NUMNOTA, 0, 0, 0, 0, 0, 0, 0 FROM TGFINU INU WHERE INU.CODEMP = :CODEMP "
          "AND INU.DTMOV >= :DTINI AND INU.DTMOV < :DTFIM) U "
          "ORDER BY U.DHMOV, COALESCE(U.SERIENOTA, ''), U.NUMNOTA, U.CODCFO, U.ALIQICMS");
  return conv::Linhas(dm_.dba, sql, b);
}

QList<QVariantMap> TdmSintegra::Reg51(const TFiltroNotas& f) {
  using namespace dmSintegra;
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)}};
  const QString periodo = Periodo(QStringLiteral("LIV.DHMOV"), f, b);
  const QString filtro = FiltroNotas(f, b);
  const QString sql =
      QStringLiteral(
          "SELECT X.NUNOTA, X.ORIGEM, X.CODEMP, X.NUMNOTA, X.SERIENOTA, X.DTDOC, X.DHMOV, X.EMPPARC, X.CODPARC, "
          "X.CODCFO, X.NUMLANC, X.ENTSAI, X.CODMODDOC, X.DENEGADA, SUM(X.BASERETENCAO) AS BASERETENCAO, "
          "SUM(X.BASEIPI) AS BASEIPI, SUM(X.VLRIPI) AS VLRIPI, SUM(X.ISENTASIPI) AS ISENTASIPI, "
          "SUM(X.OUTRASIPI) AS OUTRASIPI, SUM(X.VLRCTB) AS VLRCTB "
          "FROM (SELECT LIV.*, ") +
      QLatin1String(kDenegada) + QStringLiteral(" AS DENEGADA FROM TGFLIV LIV WHERE LIV.CODEMP = :CODEMP") + periodo +
      QLatin1String(kSemCupom) + QStringLiteral(" AND LIV.CODMODDOC IN (1, 3, 55) AND LIV.ORIGEM <> 'D'") + filtro +
      QStringLiteral(
          ") X GROUP BY X.NUNOTA, X.ORIGEM, X.CODEMP, X.NUMNOTA, X.SERIENOTA, X.DTDOC, X.DHMOV, X.EMPPARC, "
          "X.CODPARC, X.CODCFO, X.NUMLANC, X.ESPDOC, X.CODCTACTB, X.ENTSAI, X.CODMODDOC, X.DENEGADA "
          "ORDER BY X.DHMOV, COALESCE(X.SERIENOTA, ''), X.NUMNOTA, X.CODCFO, X.NUNOTA");
  return conv::Linhas(dm_.dba, sql, b);
}

QList<QVariantMap> TdmSintegra::Reg52(const TFiltroNotas& f) {
  using namespace dmSintegra;
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)}};
  const QString periodo = Periodo(QStringLiteral("LIV.DHMOV"), f, b);
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT DISTINCT LIV.DHMOV, LIV.CODMODDOC, LIV.SERIENOTA, LIV.NUMNOTA, LIV.CODCFO, "
                     "LIV.ALIQICMS, LIV.VLRCTB, LIV.BASEICMS, LIV.VLRICMS, LIVO.CODMODDOC AS CODMODDOCORIG, "
                     "LIVO.SERIENOTA AS SERIENOTAORIG, LIVO.NUMNOTA AS NUMNOTAORIG, LIVO.CODCFO AS CODCFOORIG, "
                     "LIVO.ALIQICMS AS ALIQICMSORIG, EMP.CGC, EMP.INSCESTAD, UFS.UF "
                     "FROM TGFLIV LIV JOIN TGFCAB CAB ON CAB.NUNOTA = LIV.NUNOTA AND CAB.TIPMOV = 'D' "
                     "JOIN TGFVAR VAR ON VAR.NUNOTA = CAB.NUNOTA "
                     "JOIN TGFITE ITED ON ITED.NUNOTA = VAR.NUNOTA AND ITED.SEQUENCIA = VAR.SEQUENCIA "
                     "JOIN TGFITE ITEO ON ITEO.NUNOTA = VAR.NUNOTAORIG AND ITEO.SEQUENCIA = VAR.SEQUENCIAORIG "
                     "JOIN TGFLIV LIVO ON LIVO.NUNOTA = ITEO.NUNOTA AND LIVO.CODCFO = ITEO.CODCFO AND "
                     "LIVO.ALIQICMS = ITEO.ALIQICMS "
                     "JOIN TSIEMP EMP ON EMP.CODEMP = LIV.CODEMP LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC "
                     "LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF "
                     "WHERE LIV.CODEMP = :CODEMP AND LIV.CODCFO = ITED.CODCFO AND LIV.ALIQICMS = ITED.ALIQICMS") +
          periodo,
      b);
}

QList<QVariantMap> TdmSintegra::Reg53(const TFiltroNotas& f) {
  using namespace dmSintegra;
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)}};
  const QString periodo = Periodo(QStringLiteral("LIV.DHMOV"), f, b);
  const QString filtro = FiltroNotas(f, b);
  QString garantido;
  if (obsGarantido_ != 0) {
    garantido = QStringLiteral(
        " AND NOT EXISTS (SELECT 1 FROM TGFITE ITE WHERE ITE.NUNOTA = LIV.NUNOTA AND ITE.SEQUENCIA = "
        "LIV.SEQUENCIA AND ITE.CODOBSPADRAO = :OBSGARANTIDO)");
    b.append({QStringLiteral("OBSGARANTIDO"), conv::Int(obsGarantido_)});
  }
  const QString sql =
      QStringLiteral(
          "SELECT LIV.NUNOTA, LIV.SEQUENCIA, LIV.ORIGEM, LIV.NUMNOTA, LIV.SERIENOTA, LIV.DHMOV, LIV.EMPPARC, "
          "LIV.CODPARC, LIV.CODCFO, LIV.ENTSAI, LIV.CODMODDOC, LIV.CODTRIB, LIV.CODANTECIPST, LIV.BASERETENCAO, "
          "LIV.ICMSRETENCAO, ") +
      QLatin1String(kDenegada) +
      QStringLiteral(
          " AS DENEGADA, (SELECT PRO.AP1RCTEGO FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
          "WHERE ITE.NUNOTA = LIV.NUNOTA AND ITE.SEQUENCIA = LIV.SEQUENCIA) AS AP1RCTEGO, "
          "(SELECT TPO.SOMASUBST FROM TGFCAB CAB JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND "
          "TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = LIV.NUNOTA) AS SOMASUBST "
          "FROM TGFLIV LIV WHERE LIV.CODEMP = :CODEMP") +
      periodo + QLatin1String(kSemCupom) +
      QStringLiteral(" AND LIV.CODMODDOC NOT IN (13, 14, 15, 16, 2) AND (LIV.BASERETENCAO > 0 OR "
                     "LIV.ICMSRETENCAO > 0) AND LIV.ORIGEM <> 'D'") +
      filtro + garantido +
      QStringLiteral(" ORDER BY LIV.DHMOV, COALESCE(LIV.SERIENOTA, ''), LIV.NUMNOTA, LIV.CODCFO, LIV.NUNOTA, "
                     "LIV.SEQUENCIA");
  return conv::Linhas(dm_.dba, sql, b);
}

QList<QVariantMap> TdmSintegra::Reg55(const TFiltroNotas& f, int tipoTitulo) {
  using namespace dmSintegra;
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)}, {QStringLiteral("TIPTIT"), conv::Int(tipoTitulo)}};
  const QString periodo = Periodo(QStringLiteral("FIN.DHBAIXA"), f, b);
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT FIN.NUFIN, FIN.CODPARC, FIN.DHBAIXA, FIN.HISTORICO, FIN.VLRBAIXA, FIN.DTVENC, "
                     "FIN.DTNEG, CTA.CODBCO, CTA.CODAGE, EMP.CGC, EMP.INSCESTAD, CIDP.UF AS CODUFPARC, "
                     "UFP.UF AS UFPARC "
                     "FROM TGFFIN FIN JOIN TGFMBC MBC ON MBC.NUBCO = FIN.NUBCO "
                     "JOIN TSICTA CTA ON CTA.CODCTABCOINT = MBC.CODCTABCOINT "
                     "JOIN TSIEMP EMP ON EMP.CODEMP = FIN.CODEMP JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC "
                     "LEFT JOIN TSICID CIDP ON CIDP.CODCID = PAR.CODCID LEFT JOIN TSIUFS UFP ON UFP.CODUF = CIDP.UF "
                     "WHERE FIN.CODEMP = :CODEMP AND FIN.CODTIPTIT = :TIPTIT AND FIN.DHBAIXA IS NOT NULL") +
          periodo +
          QStringLiteral(" AND FIN.PROVISAO = 'N' AND FIN.RECDESP = -1 ORDER BY CIDP.UF, FIN.DHBAIXA, FIN.NUFIN"),
      b);
}

QVariantMap TdmSintegra::TSIEMP(int empresa) {
  return conv::Linha(dm_.dba,
                     QStringLiteral("SELECT EMP.CGC, EMP.INSCESTAD, UFS.UF, EMP.CODPARC FROM TSIEMP EMP "
                                    "LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID "
                                    "LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF WHERE EMP.CODEMP = :COD"),
                     {{QStringLiteral("COD"), conv::Int(empresa)}});
}

QVariantMap TdmSintegra::TGFPAR(qint64 parceiro) {
  return conv::Linha(dm_.dba,
                     QStringLiteral("SELECT PAR.CGC_CPF, PAR.IDENTINSCESTAD, PAR.TIPPESSOA, PAR.CLASSIFICMS, UFS.UF, "
                                    "UFS.CODPAIS, PAR.RAZAOSOCIAL FROM TGFPAR PAR "
                                    "LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID "
                                    "LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF WHERE PAR.CODPARC = :COD"),
                     {{QStringLiteral("COD"), conv::Int(parceiro)}});
}

QString TdmSintegra::InscricaoUF(int empresa, const QString& uf, bool* existe) {
  const QList<QVariantMap> l =
      conv::Linhas(dm_.dba,
                   QStringLiteral("SELECT IUF.INSCRICAO FROM TSIIUF IUF JOIN TSIUFS UFS ON UFS.CODUF = IUF.CODUF "
                                  "WHERE IUF.CODEMP = :CODEMP AND UFS.UF = :UF"),
                   {{QStringLiteral("CODEMP"), conv::Int(empresa)}, {QStringLiteral("UF"), conv::Txt(uf)}}, true);
  if (existe) *existe = !l.isEmpty();
  return l.isEmpty() ? QString() : conv::Texto(l.first(), "INSCRICAO");
}

QList<QVariantMap> TdmSintegra::AbreAlteracoes(const QString& tabela, const QString& chave, TDateTime fim,
                                               TDateTime inicio, const QString& campo) {
  conv::Binds b{{QStringLiteral("NOMETAB"), conv::Txt(tabela)},
                {QStringLiteral("CHAVE"), conv::Txt(chave)},
                {QStringLiteral("DHACAOINI"), conv::DataHora(os::DateOf(inicio))},
                {QStringLiteral("DHACAOFIM"), conv::DataHora(os::DateOf(fim) + 1)}};
  QString sql = QStringLiteral(
      "SELECT NOMETAB, DHACAO, CAMPO, CONTEUDO FROM TSIALT WHERE NOMETAB = :NOMETAB AND CHAVE = :CHAVE "
      "AND DHACAO >= :DHACAOINI AND DHACAO < :DHACAOFIM");
  if (!campo.isEmpty()) {
    sql += QStringLiteral(" AND CAMPO = :CAMPO");
    b.append({QStringLiteral("CAMPO"), conv::Txt(campo)});
  }
  return conv::Linhas(dm_.dba, sql + QStringLiteral(" ORDER BY CAMPO, DHACAO"), b);
}

int TdmSintegra::ComparaRegistro60(const TRegistro60& a, const TRegistro60& b) {
  auto ordem = [](const QString& t) {
    static const QStringList tipos{QStringLiteral("60M"), QStringLiteral("60A"), QStringLiteral("60D"),
                                   QStringLiteral("60I"), QStringLiteral("60R")};
    const qsizetype i = tipos.indexOf(t.left(3));
    return i < 0 ? 0 : static_cast<int>(i) + 1;
  };
  const int oa = ordem(a.Texto), ob = ordem(b.Texto);
  if (oa != ob) return oa < ob ? -1 : 1;
  QString ta = a.Texto, tb = b.Texto;
  if (a.Texto.mid(2, 1) != QLatin1String("R")) {
    ta = a.Texto.mid(3, 28) + a.Texto.left(3);
    tb = b.Texto.mid(3, 28) + b.Texto.left(3);
  }
  const int c = QString::compare(ta, tb, Qt::CaseSensitive);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace sintegra
