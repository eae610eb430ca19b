// The register queries of the state file, built for each run.
#include "fiscal/sintegra/DmSintegra.h"

#include <QRegularExpression>
#include <optional>

#include "base/DmTSI.h"
#include "base/sqltexto.h"
#include "fiscal/books/ajusteTintas.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/db/Dialect.h"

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
  // The optics products (frames, lenses, blocks) stay out of the item
  // registers when the frame product is set.
  if (dm.ParamInteiro(QStringLiteral("CODPRODARMCLI")) != 0)
    for (const char* chave : {"CODPRODARMCLI", "CODPRODLENTE", "CODPRODBLOCLI"})
      if (const qint64 codigo = dm.ParamInteiro(QString::fromLatin1(chave)); codigo != 0) produtosOticos_ << codigo;
  for (const QVariant& v : dm.dba.SelectColumn(
           QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'PARCF2' AND INTEIRO > 0 ORDER BY INTEIRO")))
    parcF2_.append(v.toLongLong());
}

QString TdmSintegra::ExclusaoOticas(const QString& coluna, conv::Binds& b, const QString& prefixo) const {
  if (produtosOticos_.isEmpty()) return {};
  QStringList marcas;
  for (int i = 0; i < produtosOticos_.size(); ++i) {
    const QString nome = prefixo + QString::number(i);
    marcas << QLatin1Char(':') + nome;
    b.append({nome, conv::Int(produtosOticos_[i])});
  }
  return QStringLiteral(" AND %1 NOT IN (%2)").arg(coluna, marcas.join(QStringLiteral(", ")));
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
                                    "EMP.PRINCTITULAR, EMP.CPFRESP, "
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
          periodo + ExclusaoOticas(QStringLiteral("ITED.CODPROD"), b, QStringLiteral("OTICAD")) +
          ExclusaoOticas(QStringLiteral("ITEO.CODPROD"), b, QStringLiteral("OTICAO")),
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

// ---- Item, coupon, transport, inventory and export registers ---------------

namespace sintegra {

namespace {
namespace dmSintegra {

// The three parties of a transport document: contracting party, sender and
// addressee, each with its registration data and state.
QString ColunasParte(const char* alias, const char* sufixo) {
  return QStringLiteral("%1.CGC_CPF AS CGC%2, %1.IDENTINSCESTAD AS INSCESTAD%2, %1.TIPPESSOA AS TIPPESSOA%2, "
                        "%1.CLASSIFICMS AS CLASSIFICMS%2, UF%2.UF AS UF%2")
      .arg(QLatin1String(alias), QLatin1String(sufixo));
}
QString JuncaoParte(const char* alias, const char* sufixo, const QString& codigo) {
  return QStringLiteral(" LEFT JOIN TGFPAR %1 ON %1.CODPARC = %3 LEFT JOIN TSICID CID%2 ON CID%2.CODCID = %1.CODCID "
                        "LEFT JOIN TSIUFS UF%2 ON UF%2.CODUF = CID%2.UF")
      .arg(QLatin1String(alias), QLatin1String(sufixo), codigo);
}

}  // namespace dmSintegra
}  // namespace

QVariantMap TdmSintegra::FlagsEmpresa(int empresa) {
  return conv::Linha(dm_.dba,
                     QStringLiteral("SELECT EMP.REG54SEQ997ST, EMP.PRODEPE, EMP.LIVRO1PARA1TGFITE, EMP.GERARPRODORIGKIT, "
                                    "EMP.VLRLIQITEMNFE, EMP.CALCISS, TSI.CODCID, PAR.TRANSPORTADORA FROM TSIEMP TSI "
                                    "LEFT JOIN TGFEMP EMP ON EMP.CODEMP = TSI.CODEMP "
                                    "LEFT JOIN TGFPAR PAR ON PAR.CODPARC = TSI.CODPARC WHERE TSI.CODEMP = :C"),
                     {{QStringLiteral("C"), conv::Int(empresa)}});
}

QList<QVariantMap> TdmSintegra::Reg54(const TFiltroNotas& f, bool pe) {
  using namespace dmSintegra;
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)}};
  const QString periodo = Periodo(QStringLiteral("LIV.DHMOV"), f, b);
  const QString filtro = FiltroNotas(f, b);
  const QString grupo = QStringLiteral(
      "LIV.SERIENOTA, LIV.NUMNOTA, LIV.NUNOTA, LIV.DHMOV, LIV.ORIGEM, LIV.CODPARC, LIV.CODEMP, LIV.EMPPARC, "
      "LIV.ENTSAI, LIV.CODCFO, LIV.CODMODDOC, LIV.TIPICMS, LIV.ALIQICMS, LIV.CODTRIB");
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT ") + grupo +
          QStringLiteral(", SUM(LIV.BASERETENCAO) AS BASERETENCAO, SUM(LIV.VLRCTB) AS VLRCTB, "
                         "SUM(LIV.BASEICMS) AS BASEICMS, SUM(LIV.VLRICMS) AS VLRICMS, SUM(LIV.BASEIPI) AS BASEIPI, "
                         "SUM(LIV.VLRIPI) AS VLRIPI, MAX(TPO.TIPOIMPKIT) AS TIPOIMPKIT "
                         "FROM TGFLIV LIV LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = LIV.NUNOTA "
                         "LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER "
                         "WHERE LIV.CODEMP = :CODEMP") +
          periodo + (pe ? QString() : QLatin1String(kSemCupom)) +
          QStringLiteral(" AND LIV.ORIGEM <> 'D' AND (LIV.CODMODDOC IN (1, 3, 4, 6, 21, 22, 55) OR "
                         "(LIV.CODMODDOC NOT IN (13, 14, 15, 16, 2) AND LIV.ICMSRETENCAO > 0))") +
          filtro + QStringLiteral(" GROUP BY ") + grupo +
          QStringLiteral(" ORDER BY LIV.NUNOTA, LIV.ORIGEM, LIV.CODCFO, LIV.ALIQICMS, LIV.CODTRIB, LIV.TIPICMS"),
      b);
}

QString TdmSintegra::SqlCabecalhoNota() {
  return QStringLiteral(
      "SELECT CAB.NUNOTA, CAB.CODTIPOPER, CAB.TIPMOV, CAB.CODPARC, CAB.VLRDESCTOT, CAB.BASEICMS, "
      "CAB.BASESUBSTIT, CAB.BASEIPI, CAB.VLRIPI, CAB.TIPFRETE, CAB.VLRFRETE, CAB.VLRSEG, CAB.VLRSUBST, "
      "CAB.VLRDESTAQUE, CAB.VLREMB, CAB.IPIEMB, CAB.TIPIPIEMB, CAB.VLRJURO, CAB.VLRLIQITEMNFE, "
      "TPO.TIPOIMPKIT, TPO.DIGINFIMPORTA, TPO.TEMII, TPO.TEMISS, TPO.ATUALLIVFIS, "
      "TPO.CODMODDOC AS CODMODDOCTOP, PAR.CLASSIFICMS FROM TGFCAB CAB "
      "LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER "
      "LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC WHERE ");
}

QVariantMap TdmSintegra::CabecalhoNota(qint64 nuNota) {
  return conv::Linha(dm_.dba, SqlCabecalhoNota() + QStringLiteral("CAB.NUNOTA = :NUNOTA"), conv::Nota(nuNota));
}

QHash<qint64, QVariantMap> TdmSintegra::CabecalhosNotas(const QList<qint64>& notas) {
  QHash<qint64, QVariantMap> r;
  for (qint64 n : notas) r.insert(n, QVariantMap());
  const TCondicaoCodigos cond = CondicaoListaCodigos(QStringLiteral("CAB.NUNOTA"), notas);
  for (QVariantMap& l : conv::Linhas(dm_.dba, SqlCabecalhoNota() + cond.Texto, ValoresCodigos(cond))) {
    QVariantMap& cab = r[conv::Inteiro(l, "NUNOTA")];
    if (cab.isEmpty()) cab = std::move(l);  // the first row, as a read of one note takes
  }
  return r;
}

bool TdmSintegra::NotaTemComponentes(qint64 nuNota) {
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND USOPROD = 'D'"),
                          conv::Nota(nuNota))
             .toInt() > 0;
}

QString TdmSintegra::SqlItensNota(const QString& notas, conv::Binds& b, const QString& entSai,
                                  const TSelecaoItens& s) const {
  b.append({QStringLiteral("LADO"), conv::Txt(entSai)});
  // The entry side of a transfer booked on both sides carries the items of
  // negative sequence.
  const QString lado = QStringLiteral(
      "(CAB.TIPMOV = 'T' AND COALESCE(TPO.ATUALLIVFIS, 'S') = 'A' AND :LADO = 'E')");
  QString w = QStringLiteral(" AND ((") + lado + QStringLiteral(" AND ITE.SEQUENCIA < 0) OR (NOT ") + lado +
              QStringLiteral(" AND ITE.SEQUENCIA > 0))");
  if (s.SemServicos) w += QStringLiteral(" AND COALESCE(ITE.USOPROD, ' ') <> 'S'");
  w += ExclusaoOticas(QStringLiteral("ITE.CODPROD"), b, QStringLiteral("OTICA"));
  if (s.Tintas) {
    w += QStringLiteral(" AND NOT ") + QLatin1String(livros::kCondicaoTinta);
  } else if (s.Componentes) {
    if (s.TemKit) w += QStringLiteral(" AND ITE.USOPROD = 'D'");
  } else {
    w += QStringLiteral(" AND COALESCE(ITE.USOPROD, ' ') <> 'D'");
  }
  if (!s.GerarProdPai)
    w += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA AND "
                        "VAR.NUNOTAORIG = ITE.NUNOTA AND (VAR.SEQUENCIAORIG = ITE.SEQUENCIA OR "
                        "VAR.SEQUENCIAORIG = -ITE.SEQUENCIA))");
  return QStringLiteral("SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.QTDNEG, ITE.VLRTOT, ITE.VLRDESC, "
                        "ITE.VLRREPRED, ") +
         (s.Juros ? QStringLiteral("ITE.VLRJUROS") : QStringLiteral("0 AS VLRJUROS")) +
         QStringLiteral(", ITE.BASEICMS, ITE.VLRICMS, ITE.BASESUBSTIT, ITE.VLRSUBST, ITE.BASEIPI, ITE.VLRIPI, "
                        "ITE.ALIQIPI, ITE.ALIQICMS, ITE.CODTRIB, ITE.CODCFO, ITE.USOPROD, ITE.PRODUTONFE, PRO.ORIGPROD, PRO.TIPSUBST, PRO.TEMISS, "
                        "PRO.CODGRUPOPROD, PRO.CODPRODROI, PRO.APURAPRODEPE, PRO.INDESPPRODEPE, GRU.GRUPOICMS "
                        "FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA "
                        "LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER "
                        "JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
                        "LEFT JOIN TGFGRU GRU ON GRU.CODGRUPOPROD = PRO.CODGRUPOPROD WHERE ") +
         notas + QStringLiteral(" AND ITE.VLRTOT >= 0 AND COALESCE(TPO.ATUALLIVFIS, 'S') <> 'N'") + w +
         QStringLiteral(" ORDER BY ITE.NUNOTA, ITE.SEQUENCIA");
}

QList<QVariantMap> TdmSintegra::ItensNota(qint64 nuNota, const QString& entSai, const TSelecaoItens& s) {
  conv::Binds b = conv::Nota(nuNota);
  QList<QVariantMap> itens =
      conv::Linhas(dm_.dba, SqlItensNota(QStringLiteral("ITE.NUNOTA = :NUNOTA"), b, entSai, s), b);
  if (s.Tintas) AjustaTintas(nuNota, itens);
  return itens;
}

QHash<qint64, QList<QVariantMap>> TdmSintegra::ItensNotas(const QList<qint64>& notas, const QString& entSai,
                                                          const TSelecaoItens& s) {
  QHash<qint64, QList<QVariantMap>> r;
  for (qint64 n : notas) r.insert(n, {});
  // The list goes on the header's key (the items join it by the same
  // number): PostgreSQL then reads the headers by index and the items of
  // each, instead of testing every header against the whole list.
  const TCondicaoCodigos cond = CondicaoListaCodigos(QStringLiteral("CAB.NUNOTA"), notas);
  conv::Binds b = ValoresCodigos(cond);
  for (QVariantMap& l : conv::Linhas(dm_.dba, SqlItensNota(cond.Texto, b, entSai, s), b))
    r[conv::Inteiro(l, "NUNOTA")].append(std::move(l));
  if (s.Tintas)
    for (auto it = r.begin(); it != r.end(); ++it) AjustaTintas(it.key(), it.value());
  return r;
}

void TdmSintegra::AjustaTintas(qint64 nuNota, QList<QVariantMap>& itens) {
  // Computed for the file only: the note's items are left as they are.
  livros::AplicaAjusteTintas(livros::AjusteTintasNota(dm_.dba, nuNota), itens);
}

QVariantMap TdmSintegra::LivroItem(qint64 nuNota, int sequencia) {
  const QList<QVariantMap> l = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CODCFO, BASERETENCAO, BASEICMS, VLRIPI, CODTRIB, OUTRASICMS FROM TGFLIV WHERE "
                     "NUNOTA = :NUNOTA AND "
                     "SEQUENCIA = :SEQ ORDER BY ORIGEM"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQ"), conv::Int(sequencia)}});
  return l.isEmpty() ? QVariantMap() : l.first();
}

QVariantMap TdmSintegra::AbreImpostosItem(qint64 nuNota, int sequencia, bool digInfImporta, int codInc, int codImp) {
  QString sql = QStringLiteral(
      "SELECT ALIQUOTA, BASE, BASERED, VLRREPRED, PAUTA, VALOR FROM TGFDIN WHERE NUNOTA = :NUNOTA AND "
      "SEQUENCIA = :SEQ AND CODINC = :INC AND CODIMP = :IMP");
  if (codImp == 1)
    sql += digInfImporta ? QStringLiteral(" AND (CST IS NULL OR CST = 900)") : QStringLiteral(" AND CST IS NULL");
  const QList<QVariantMap> l = conv::Linhas(dm_.dba, sql,
                                            {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                                             {QStringLiteral("SEQ"), conv::Int(sequencia)},
                                             {QStringLiteral("INC"), conv::Int(codInc)},
                                             {QStringLiteral("IMP"), conv::Int(codImp)}});
  // Sums of the amounts rounded to cents; the smallest rounded rate.
  num::Decimal base, baseRed, repRed, pauta, valor;
  std::optional<num::Decimal> aliq;
  for (const QVariantMap& r : l) {
    base += conv::Quantia(r.value(QStringLiteral("BASE"))).Arredonda(2);
    baseRed += conv::Quantia(r.value(QStringLiteral("BASERED"))).Arredonda(2);
    repRed += conv::Quantia(r.value(QStringLiteral("VLRREPRED"))).Arredonda(2);
    pauta += conv::Quantia(r.value(QStringLiteral("PAUTA"))).Arredonda(2);
    valor += conv::Quantia(r.value(QStringLiteral("VALOR"))).Arredonda(2);
    const num::Decimal a = conv::Quantia(r.value(QStringLiteral("ALIQUOTA"))).Arredonda(2);
    if (!aliq || a < *aliq) aliq = a;
  }
  return {{QStringLiteral("ALIQUOTA"), aliq ? aliq->Valor() : 0.0}, {QStringLiteral("BASE"), base.Valor()},
          {QStringLiteral("BASERED"), baseRed.Valor()},          {QStringLiteral("VLRREPRED"), repRed.Valor()},
          {QStringLiteral("PAUTA"), pauta.Valor()},              {QStringLiteral("VALOR"), valor.Valor()}};
}

num::Decimal TdmSintegra::RetidosItem(qint64 nuNota, int sequencia) {
  if (impRetidos_.isEmpty()) return {};
  conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQ"), conv::Int(sequencia)}};
  QStringList codigos;
  for (int i = 0; i < impRetidos_.size(); ++i) {
    codigos << QStringLiteral(":IMP%1").arg(i);
    b.append({QStringLiteral("IMP%1").arg(i), conv::Int(impRetidos_[i])});
  }
  return conv::Quantia(dm_.dba.SelectValue(
      QStringLiteral("SELECT COALESCE(SUM(IMN.VALOR), 0) FROM TGFIMN IMN WHERE IMN.NUNOTA = :NUNOTA AND "
                     "IMN.SEQUENCIA = :SEQ AND IMN.CODIMP IN (") +
          codigos.join(QStringLiteral(", ")) +
          QStringLiteral(") AND EXISTS (SELECT 1 FROM TGFCAB CAB JOIN TGFCPL CPL ON CPL.CODPARC = "
                         "CAB.CODPARC WHERE CAB.NUNOTA = IMN.NUNOTA AND CPL.CODSUFRAMA IS NOT NULL AND "
                         "CPL.CODSUFRAMA <> '')"),
      b));
}

QList<QVariantMap> TdmSintegra::Reg60(int empresa, TDateTime inicio, TDateTime fim) {
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT ECF.NUECF, ECF.CODMAQ, ECF.DTMOV, ECF.CONTINI, ECF.CONTFIM, ECF.TOTINI, ECF.TOTFIM, "
                     "ECF.CONTZ, ECF.CONTREINICIO, MAQ.NROSERIE, MAQ.MODDOC, MAQ.NROCAIXA, IEC.TRIBUTACAO, "
                     "SUM(IEC.VLRACUM) AS VLRACUM, SUM(IEC.VLRICMS) AS VLRICMS FROM TGFECF ECF "
                     "JOIN TGFMAQ MAQ ON MAQ.CODMAQ = ECF.CODMAQ JOIN TGFIEC IEC ON IEC.NUECF = ECF.NUECF "
                     "WHERE ECF.CODEMP = :CODEMP AND ECF.DTMOV >= :DTINI AND ECF.DTMOV < :DTFIM AND "
                     "IEC.TRIBUTACAO NOT IN ('OPNF', 'AT', 'AS') "
                     "GROUP BY ECF.NUECF, ECF.CODMAQ, ECF.DTMOV, ECF.CONTINI, ECF.CONTFIM, ECF.TOTINI, ECF.TOTFIM, "
                     "ECF.CONTZ, ECF.CONTREINICIO, MAQ.NROSERIE, MAQ.MODDOC, MAQ.NROCAIXA, IEC.TRIBUTACAO "
                     "ORDER BY ECF.DTMOV, ECF.NUECF, IEC.TRIBUTACAO"),
      {{QStringLiteral("CODEMP"), conv::Int(empresa)},
       {QStringLiteral("DTINI"), conv::DataHora(os::DateOf(inicio))},
       {QStringLiteral("DTFIM"), conv::DataHora(os::DateOf(fim) + 1)}});
}

QList<QVariantMap> TdmSintegra::Reg61(const TFiltroNotas& f) {
  using namespace dmSintegra;
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)}};
  const QString periodo = Periodo(QStringLiteral("LIV.DHMOV"), f, b);
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT LIV.DHMOV, LIV.CODMODDOC, LIV.SERIENOTA, LIV.ALIQICMS, MIN(LIV.NUMNOTA) AS NUMINI, "
                     "MAX(LIV.NUMNOTA) AS NUMFIM, SUM(LIV.VLRCTB) AS VLRCTB, SUM(LIV.BASEICMS) AS BASEICMS, "
                     "SUM(LIV.VLRICMS) AS VLRICMS, SUM(LIV.ISENTASICMS) AS ISENTASICMS, "
                     "SUM(LIV.OUTRASICMS) AS OUTRASICMS FROM TGFLIV LIV WHERE LIV.CODEMP = :CODEMP") +
          periodo + QLatin1String(kSemCupom) +
          QStringLiteral(" AND LIV.ORIGEM = 'E' AND LIV.CODMODDOC IN (13, 14, 15, 16, 2, 4)") + FiltroNotas(f, b) +
          QStringLiteral(" GROUP BY LIV.DHMOV, LIV.CODMODDOC, LIV.SERIENOTA, LIV.ALIQICMS "
                         "ORDER BY LIV.DHMOV, LIV.CODMODDOC, LIV.SERIENOTA, LIV.ALIQICMS"),
      b);
}

QList<QVariantMap> TdmSintegra::Reg61R(const TFiltroNotas& f) {
  using namespace dmSintegra;
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)}};
  const QString periodo = Periodo(QStringLiteral("LIV.DHMOV"), f, b);
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT ITE.CODPROD, LIV.ALIQICMS, LIV.CODTRIB, LIV.DHMOV, ITE.QTDNEG, LIV.VLRCTB, "
                     "LIV.BASEICMS, LIV.ISENTASICMS FROM TGFLIV LIV JOIN TGFITE ITE ON ITE.NUNOTA = LIV.NUNOTA AND "
                     "ITE.SEQUENCIA = LIV.SEQUENCIA WHERE LIV.CODEMP = :CODEMP") +
          periodo + QLatin1String(kSemCupom) +
          QStringLiteral(" AND LIV.ORIGEM = 'E' AND LIV.CODMODDOC IN (13, 14, 15, 16, 2, 4)") + FiltroNotas(f, b) +
          QStringLiteral(" ORDER BY ITE.CODPROD, LIV.ALIQICMS, LIV.CODTRIB, LIV.DHMOV"),
      b);
}

QList<QVariantMap> TdmSintegra::Reg70(const TFiltroNotas& f, bool pe) {
  using namespace dmSintegra;
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)}};
  const QString periodo = Periodo(QStringLiteral("LIV.DHMOV"), f, b);
  const QString grupo = QStringLiteral(
      "LIV.DHMOV, LIV.SERIENOTA, LIV.NUMNOTA, LIV.CODCFO, LIV.NUNOTA, LIV.EMPPARC, LIV.CODEMP, LIV.CODPARC, "
      "LIV.ORIGEM, LIV.CODMODDOC, LIV.ALIQICMS, LIV.ENTSAI");
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT ") + grupo +
          QStringLiteral(", SUM(LIV.VLRCTB) AS VLRCTB, SUM(LIV.BASEICMS) AS BASEICMS, SUM(LIV.VLRICMS) AS VLRICMS, "
                         "SUM(LIV.ISENTASICMS) AS ISENTASICMS, SUM(LIV.OUTRASICMS) AS OUTRASICMS") +
          (pe ? QStringLiteral(", (SELECT MIN(CBI.NUMLANC) FROM TCBINT CBI WHERE CBI.NUNICO = LIV.NUNOTA) AS NUMLANC")
              : QString()) +
          QStringLiteral(" FROM TGFLIV LIV WHERE LIV.CODEMP = :CODEMP") + periodo + QLatin1String(kSemCupom) +
          QStringLiteral(" AND LIV.CODMODDOC IN (7, 8, 9, 10, 11, 57) AND LIV.ORIGEM <> 'D'") + FiltroNotas(f, b) +
          QStringLiteral(" GROUP BY ") + grupo +
          QStringLiteral(" ORDER BY LIV.DHMOV, COALESCE(LIV.SERIENOTA, ''), LIV.NUMNOTA, LIV.CODCFO, LIV.ALIQICMS"),
      b);
}

QList<QVariantMap> TdmSintegra::Reg71(const TFiltroNotas& f) {
  using namespace dmSintegra;
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)}};
  const QString periodo = Periodo(QStringLiteral("LIV.DHMOV"), f, b);
  const QString filtro = FiltroNotas(f, b);
  const QString comum = QLatin1String(kSemCupom) + QStringLiteral(" AND LIV.CODMODDOC IN (7, 8, 9, 10, 11, 57)") +
                        filtro;
  // Transport documents of notes: the note's partner contracts, the header
  // names sender and addressee, TGFNCT the carried notes.
  const QString notas =
      QStringLiteral("SELECT DISTINCT LIV.DHMOV, LIV.SERIENOTA, LIV.NUMNOTA, LIV.CODMODDOC, LIV.NUNOTA, "
                     "CAB.CODPARC AS CODPARCTOM, CAB.CODPARCREMETENTE, CAB.CODPARCDEST, ") +
      ColunasParte("TOM", "TOM") + QStringLiteral(", ") + ColunasParte("REM", "REM") + QStringLiteral(", ") +
      ColunasParte("DES", "DES") +
      QStringLiteral(", NCT.DTEMISSAO AS DTEMISSAONCT, NCT.CODMODDOC AS CODMODDOCNCT, NCT.SERIE AS SERIENCT, "
                     "NCT.NUMERO AS NUMERONCT, NCT.VLRNOTA AS VLRNOTANCT FROM TGFLIV LIV "
                     "JOIN TGFCAB CAB ON CAB.NUNOTA = LIV.NUNOTA JOIN TGFNCT NCT ON NCT.NUNOTA = LIV.NUNOTA") +
      JuncaoParte("TOM", "TOM", QStringLiteral("CAB.CODPARC")) +
      JuncaoParte("REM", "REM", QStringLiteral("CAB.CODPARCREMETENTE")) +
      JuncaoParte("DES", "DES", QStringLiteral("CAB.CODPARCDEST")) +
      QStringLiteral(" WHERE LIV.CODEMP = :CODEMP") + periodo +
      QStringLiteral(" AND LIV.ORIGEM = 'E' AND CAB.CODPARCREMETENTE > 0 AND CAB.CODPARCDEST > 0") + comum;
  // Transport documents booked from titles: the company contracts and
  // receives, the partner of the title's note sends.
  const QString titulos =
      QStringLiteral("SELECT DISTINCT LIV.DHMOV, LIV.SERIENOTA, LIV.NUMNOTA, LIV.CODMODDOC, LIV.NUNOTA, "
                     "CABN.CODEMP AS CODPARCTOM, CABN.CODPARC AS CODPARCREMETENTE, CABN.CODEMP AS CODPARCDEST, "
                     "EMP.CGC AS CGCTOM, EMP.INSCESTAD AS INSCESTADTOM, 'J' AS TIPPESSOATOM, 'R' AS CLASSIFICMSTOM, "
                     "UFE.UF AS UFTOM, ") +
      ColunasParte("REM", "REM") +
      QStringLiteral(", EMP.CGC AS CGCDES, EMP.INSCESTAD AS INSCESTADDES, 'J' AS TIPPESSOADES, "
                     "'R' AS CLASSIFICMSDES, UFE.UF AS UFDES, CABN.DTNEG AS DTEMISSAONCT, "
                     "TPON.CODMODDOC AS CODMODDOCNCT, CABN.SERIENOTA AS SERIENCT, CABN.NUMNOTA AS NUMERONCT, "
                     "CABN.VLRNOTA AS VLRNOTANCT FROM TGFLIV LIV JOIN TGFFIN FIN ON FIN.NUFIN = LIV.NUNOTA AND "
                     "FIN.DESDOBDUPL = 'F' JOIN TGFCAB CABN ON CABN.NUNOTA = FIN.NUNOTA "
                     "LEFT JOIN TGFTOP TPON ON TPON.CODTIPOPER = CABN.CODTIPOPER AND TPON.DHALTER = CABN.DHTIPOPER "
                     "JOIN TSIEMP EMP ON EMP.CODEMP = CABN.CODEMP LEFT JOIN TSICID CIDE ON CIDE.CODCID = EMP.CODCID "
                     "LEFT JOIN TSIUFS UFE ON UFE.CODUF = CIDE.UF") +
      JuncaoParte("REM", "REM", QStringLiteral("CABN.CODPARC")) + QStringLiteral(" WHERE LIV.CODEMP = :CODEMP") +
      periodo + QStringLiteral(" AND LIV.ORIGEM = 'F'") + comum;
  return conv::Linhas(dm_.dba,
                      QStringLiteral("SELECT * FROM (") + notas + QStringLiteral(" UNION ALL ") + titulos +
                          QStringLiteral(") U ORDER BY U.DHMOV, COALESCE(U.SERIENOTA, ''), U.NUMNOTA, U.NUNOTA, "
                                         "U.NUMERONCT"),
                      b);
}

QList<QVariantMap> TdmSintegra::Reg74(int empresa, TDateTime contagem, bool zeros) {
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CTE.CODEMP, CTE.CODPROD, COALESCE(CTE.CODPARC, 0) AS CODPARC, "
                     "COALESCE(CTE.TIPO, 'P') AS TIPO, CTE.CODLOCAL, CTE.CONTROLE, PRO.CODGRUPOPROD, "
                     "SUM(CTE.QTDEST) AS QTDEST FROM TGFCTE CTE JOIN TGFPRO PRO ON PRO.CODPROD = CTE.CODPROD "
                     "WHERE CTE.CODEMP = :CODEMP AND CTE.DTCONTAGEM >= :D0 AND CTE.DTCONTAGEM < :D1 AND "
                     "CTE.QTDEST IS NOT NULL AND CTE.QTDEST ") +
          (zeros ? QStringLiteral(">= 0") : QStringLiteral("> 0")) +
          QStringLiteral(" GROUP BY CTE.CODEMP, CTE.CODPROD, COALESCE(CTE.CODPARC, 0), COALESCE(CTE.TIPO, 'P'), "
                         "CTE.CODLOCAL, CTE.CONTROLE, PRO.CODGRUPOPROD "
                         "ORDER BY CTE.CODPROD, CTE.CODLOCAL, CTE.CONTROLE"),
      {{QStringLiteral("CODEMP"), conv::Int(empresa)},
       {QStringLiteral("D0"), conv::DataHora(os::DateOf(contagem))},
       {QStringLiteral("D1"), conv::DataHora(os::DateOf(contagem) + 1)}});
}

QVariantMap TdmSintegra::Custo(int empresa, qint64 codProd, const QString& controle, int codLocal, TDateTime data) {
  // The cost is kept per company, location and control only where the
  // commercial settings say so.
  conv::Binds b{{QStringLiteral("CODPROD"), conv::Int(codProd)},
                {QStringLiteral("DT"), conv::DataHora(os::DateOf(data) + 1)}};
  QString sql = QStringLiteral(
      "SELECT CUSMEDICM, CUSSEMICM, CUSGER, CUSREP, DTATUAL FROM TGFCUS WHERE CODPROD = :CODPROD AND DTATUAL < :DT");
  if (dm_.ParamLogico(QStringLiteral("CUSTOPOREMP")) == QLatin1String("S")) {
    sql += QStringLiteral(" AND CODEMP = :CODEMP");
    b.append({QStringLiteral("CODEMP"), conv::Int(empresa)});
  }
  if (dm_.ParamLogico(QStringLiteral("CUSTOPORCONT")) == QLatin1String("S")) {
    sql += QStringLiteral(" AND CONTROLE = :CONTROLE");
    b.append({QStringLiteral("CONTROLE"), conv::Txt(controle.isEmpty() ? QStringLiteral(" ") : controle)});
  }
  if (dm_.ParamLogico(QStringLiteral("CUSTOPORLOC")) == QLatin1String("S")) {
    sql += QStringLiteral(" AND CODLOCAL = :CODLOCAL");
    b.append({QStringLiteral("CODLOCAL"), conv::Int(codLocal)});
  }
  const QList<QVariantMap> l = conv::Linhas(dm_.dba, sql + QStringLiteral(" ORDER BY DTATUAL DESC"), b);
  return l.isEmpty() ? QVariantMap() : l.first();
}

QList<QVariantMap> TdmSintegra::MateriasPrimas(int empresa, qint64 codProd, const QString& controle, TDateTime data) {
  const QList<QVariantMap> l = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CAB.NUNOTA, CAB.DTNEG, ITE.QTDNEG AS QTDPA, MP.CODPROD, MP.QTDNEG, MP.CONTROLE, "
                     "MP.CODLOCALORIG AS CODLOCAL FROM TGFCAB CAB "
                     "JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA AND ITE.CODPROD = :CODPROD AND "
                     "COALESCE(ITE.CONTROLE, ' ') = :CONTROLE "
                     "JOIN TGFVAR VAR ON VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA "
                     "JOIN TGFITE MP ON MP.NUNOTA = VAR.NUNOTA AND MP.SEQUENCIA = VAR.SEQUENCIA "
                     "WHERE CAB.CODEMP = :CODEMP AND CAB.TIPMOV = 'F' AND CAB.DTNEG < :DT "
                     "ORDER BY CAB.DTNEG DESC, CAB.NUNOTA DESC, MP.SEQUENCIA"),
      {{QStringLiteral("CODPROD"), conv::Int(codProd)},
       {QStringLiteral("CONTROLE"), conv::Txt(controle.isEmpty() ? QStringLiteral(" ") : controle)},
       {QStringLiteral("CODEMP"), conv::Int(empresa)},
       {QStringLiteral("DT"), conv::DataHora(os::DateOf(data) + 1)}});
  // Only the latest production note counts.
  QList<QVariantMap> r;
  for (const QVariantMap& m : l) {
    if (!r.isEmpty() && conv::Inteiro(m, "NUNOTA") != conv::Inteiro(r.first(), "NUNOTA")) break;
    r.append(m);
  }
  return r;
}

QVariantMap TdmSintegra::Produto(int empresa, qint64 codProd) {
  return conv::Linha(dm_.dba,
                     QStringLiteral("SELECT PRO.CODPROD, PRO.DESCRPROD, PRO.CODGRUPOPROD, PRO.CODVOL, PRO.ORIGPROD, "
                                    "PRO.CODIPI, PRO.CODPRODROI, PRO.TIPSUBST, PRO.NCM, PRO.USOPROD, PEM.USOPROD AS USOPRODEMP "
                                    "FROM TGFPRO PRO LEFT JOIN TGFPEM PEM ON PEM.CODPROD = PRO.CODPROD AND "
                                    "PEM.CODEMP = :CODEMP WHERE PRO.CODPROD = :CODPROD"),
                     {{QStringLiteral("CODEMP"), conv::Int(empresa)}, {QStringLiteral("CODPROD"), conv::Int(codProd)}});
}

QVariantMap TdmSintegra::IPI(int codIpi) {
  return conv::Linha(dm_.dba, QStringLiteral("SELECT CODFISIPI, PERCENTUAL FROM TGFIPI WHERE CODIPI = :C"),
                     {{QStringLiteral("C"), conv::Int(codIpi)}});
}

QList<QVariantMap> TdmSintegra::Reg75ROI(const TFiltroNotas& f, bool semServicos) {
  using namespace dmSintegra;
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)}};
  const QString periodo = Periodo(QStringLiteral("LIV.DHMOV"), f, b);
  QString w;
  const auto lista = [&](const QString& coluna, const QList<int>& codigos, const char* prefixo) {
    if (codigos.isEmpty()) return;
    QStringList marcas;
    for (int i = 0; i < codigos.size(); ++i) {
      const QString nome = QStringLiteral("%1%2").arg(QLatin1String(prefixo)).arg(i);
      marcas << QLatin1Char(':') + nome;
      b.append({nome, conv::Int(codigos[i])});
    }
    w += QStringLiteral(" AND %1 NOT IN (%2)").arg(coluna, marcas.join(QStringLiteral(", ")));
  };
  lista(QStringLiteral("ITE.CODCFO"),
        ListaInteiros(QStringLiteral("CFOPNAOROI"), dm_.ParamTexto(QStringLiteral("CFOPNAOROI"))), "CFOPFORA");
  lista(QStringLiteral("CAB.CODTIPOPER"), topsConsumo_, "TOPCONSUMO");
  w += ExclusaoOticas(QStringLiteral("ITE.CODPROD"), b, QStringLiteral("OTICA"));
  if (semServicos) w += QStringLiteral(" AND COALESCE(ITE.USOPROD, ' ') <> 'S'");
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT DISTINCT ITE.CODPROD, ITE.CODCFO, CASE WHEN LIV.EMPPARC = 'E' THEN 'I' ELSE "
                     "(SELECT CASE WHEN PAR.CLASSIFICMS = 'I' THEN 'I' ELSE 'A' END FROM TGFPAR PAR WHERE "
                     "PAR.CODPARC = LIV.CODPARC) END AS CLASSIFICMS FROM TGFLIV LIV "
                     "JOIN TGFCAB CAB ON CAB.NUNOTA = LIV.NUNOTA "
                     "JOIN TGFITE ITE ON ITE.NUNOTA = LIV.NUNOTA AND ITE.SEQUENCIA > 0 "
                     "WHERE LIV.CODEMP = :CODEMP") +
          periodo +
          QStringLiteral(" AND LIV.ORIGEM = 'E' AND (LIV.ENTSAI = 'S' OR CAB.TIPMOV = 'D') AND "
                         "(LIV.CODMODDOC IN (1, 3, 4, 55) OR (LIV.CODMODDOC NOT IN (13, 14, 15, 16, 2) AND "
                         "LIV.ICMSRETENCAO > 0))") +
          w + QStringLiteral(" ORDER BY ITE.CODPROD, ITE.CODCFO, CLASSIFICMS"),
      b);
}

QList<QVariantMap> TdmSintegra::Reg85(int empresa, TDateTime inicio, TDateTime fim) {
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT DISTINCT EXX.NRODECLARACAO, EXX.DTDECLARACAO, EXX.NATUREZA, EXX.NRORE, EXX.DTRE, "
                     "EXX.NROCONHEC, EXX.DTCONHEC, EXX.TIPOCONHEC, EXX.NROCOMPROVANTE, EXX.DTCOMPROVANTE, "
                     "EXX.DTAVERBACAO, PAI.CODPAISFIS, LIV.NUMNOTA, LIV.DTDOC, LIV.CODMODDOC, LIV.SERIENOTA "
                     "FROM TGFEXP EXX JOIN TGFLIV LIV ON LIV.NUNOTA = EXX.NUNOTA AND LIV.ORIGEM = 'E' "
                     "LEFT JOIN TGFPAR PAR ON PAR.CODPARC = LIV.CODPARC LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID "
                     "LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF LEFT JOIN TSIPAI PAI ON PAI.CODPAIS = UFS.CODPAIS "
                     "WHERE LIV.CODEMP = :CODEMP AND EXX.DTAVERBACAO >= :D0 AND EXX.DTAVERBACAO <= :D1 "
                     "ORDER BY EXX.DTAVERBACAO, EXX.NRODECLARACAO, LIV.NUMNOTA"),
      {{QStringLiteral("CODEMP"), conv::Int(empresa)},
       {QStringLiteral("D0"), conv::Dia(inicio)},
       {QStringLiteral("D1"), conv::Dia(fim)}});
}

QList<QVariantMap> TdmSintegra::Reg86(int empresa, TDateTime inicio, TDateTime fim) {
  // The received notes' book data, one row per note.
  const QString recebidas = QStringLiteral(
      "(SELECT NUNOTA, MIN(NUMNOTA) AS NUMNOTA, MIN(DTDOC) AS DTDOC, MIN(CODMODDOC) AS CODMODDOC, "
      "MIN(SERIENOTA) AS SERIENOTA, MIN(CODPARC) AS CODPARC FROM TGFLIV WHERE ORIGEM = 'E' AND ENTSAI = 'E' "
      "GROUP BY NUNOTA)");
  const QString grupo = QStringLiteral(
      "EXX.NRORE, EXX.DTRE, LIVO.NUMNOTA, LIVO.DTDOC, LIVO.CODMODDOC, LIVO.SERIENOTA, ITE.SEQUENCIA, ITE.CODPROD, "
      "ITE.VLRUNIT, LIVO.CODPARC, VAR.NUNOTAORIG, VAR.SEQUENCIAORIG, PAR.CGC_CPF, PAR.IDENTINSCESTAD, "
      "PAR.TIPPESSOA, PAR.CLASSIFICMS, UFS.UF");
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT ") + grupo +
          QStringLiteral(", SUM(ITE.VLRTOT) AS VLRTOT, SUM(VAR.QTDATENDIDA) AS QTDATENDIDA, "
                         "(SELECT COUNT(DISTINCT E2.NUNOTA) FROM TGFEXP E2 WHERE E2.NRORE = EXX.NRORE) AS RELACAO "
                         "FROM TGFEXP EXX JOIN TGFCAB CAB ON CAB.NUNOTA = EXX.NUNOTA "
                         "JOIN TGFITE ITE ON ITE.NUNOTA = EXX.NUNOTA AND ITE.SEQUENCIA > 0 "
                         "JOIN TGFVAR VAR ON VAR.NUNOTA = ITE.NUNOTA AND VAR.SEQUENCIA = ITE.SEQUENCIA JOIN ") +
          recebidas +
          QStringLiteral(" LIVO ON LIVO.NUNOTA = VAR.NUNOTAORIG LEFT JOIN TGFPAR PAR ON PAR.CODPARC = LIVO.CODPARC "
                         "LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF "
                         "WHERE CAB.CODEMP = :CODEMP AND EXX.NATUREZA = '2' AND EXX.DTAVERBACAO >= :D0 AND "
                         "EXX.DTAVERBACAO <= :D1 GROUP BY ") +
          grupo + QStringLiteral(" ORDER BY EXX.DTRE, EXX.NRORE, LIVO.NUMNOTA, ITE.SEQUENCIA"),
      {{QStringLiteral("CODEMP"), conv::Int(empresa)},
       {QStringLiteral("D0"), conv::Dia(inicio)},
       {QStringLiteral("D1"), conv::Dia(fim)}});
}

QList<QVariantMap> TdmSintegra::EntradasST88(int empresa, qint64 codProd, TDateTime antes, bool porItem) {
  // The book conditions of an entry from a partner that may cover stock:
  // no returns of sales (CFOP of ST returns and of consignments out).
  const QString condLivro = QStringLiteral(
      "LIV.CODEMP = :CODEMP AND LIV.DHMOV < :ANTES AND LIV.ENTSAI = 'E' AND LIV.EMPPARC = 'P' AND "
      "LIV.ORIGEM <> 'F' AND LIV.CODCFO NOT IN (1915, 1916, 1925, 2915, 2916, 2925, 5929, 6929)");
  const QString livro =
      porItem ? QStringLiteral("JOIN TGFLIV LIV ON LIV.NUNOTA = ITE.NUNOTA AND LIV.SEQUENCIA = ITE.SEQUENCIA AND ") +
                    condLivro
              // One book row per note: the first of its rate groups.
              : QStringLiteral("JOIN TGFLIV LIV ON LIV.NUNOTA = ITE.NUNOTA AND LIV.SEQUENCIA = (SELECT MIN(L2.SEQUENCIA) "
                               "FROM TGFLIV L2 WHERE L2.NUNOTA = LIV.NUNOTA AND L2.ORIGEM = LIV.ORIGEM AND "
                               "L2.ENTSAI = 'E') AND ") +
                    condLivro;
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.QTDNEG, ITE.VLRSUBST, ITE.BASESUBSTIT, "
                     "ITE.VLRICMS AS VLRICMSITE, ITE.ALIQICMS AS ALIQICMSITE, LIV.DHMOV, LIV.SERIENOTA, LIV.NUMNOTA, "
                     "LIV.ORIGEM, LIV.CODPARC, LIV.EMPPARC, LIV.CODCFO, LIV.CODMODDOC, LIV.VLRICMS, LIV.OUTRASICMS, "
                     "LIV.BASERETENCAO, LIV.TIPICMS FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA ") +
          livro +
          QStringLiteral(" WHERE ITE.CODPROD = :CODPROD AND (ITE.BASESUBSTIT > 0 OR ITE.VLRSUBST > 0) AND "
                         "ITE.ATUALESTOQUE <> 0 AND ITE.QTDNEG <> 0 AND CAB.TIPMOV <> 'D' "
                         "ORDER BY LIV.DHMOV DESC, ITE.NUNOTA DESC, ITE.SEQUENCIA"),
      {{QStringLiteral("CODEMP"), conv::Int(empresa)},
       {QStringLiteral("CODPROD"), conv::Int(codProd)},
       {QStringLiteral("ANTES"), conv::DataHora(os::DateOf(antes))}});
}

void TdmSintegra::GravaCB001(const QList<QVariantMap>& linhas) {
  db::Transaction t(dm_.dba);
  // A second run waits here until the first has committed its rows.
  if (dm_.dba.GetDialect().GetEngine() == db::Engine::PostgreSQL)
    dm_.dba.ExecSQL(QStringLiteral("LOCK TABLE CB001 IN EXCLUSIVE MODE"));
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM CB001"));
  for (const QVariantMap& l : linhas)
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO CB001 (CODPROD, QTD, VLRST, TOTALICMS) VALUES (:P, :Q, :S, :I)"),
                    {{QStringLiteral("P"), conv::Int(conv::Inteiro(l, "CODPROD"))},
                     {QStringLiteral("Q"), conv::NumDe(conv::Quantia(l.value(QStringLiteral("QTD"))))},
                     {QStringLiteral("S"), conv::NumDe(conv::Quantia(l.value(QStringLiteral("VLRST"))))},
                     {QStringLiteral("I"), conv::NumDe(conv::Quantia(l.value(QStringLiteral("TOTALICMS"))))}});
  t.Commit();
}

QList<QVariantMap> TdmSintegra::NotasST88(const TFiltroNotas& f, bool restituicao) {
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)}};
  const QString periodo = dmSintegra::Periodo(QStringLiteral("LIV.DHMOV"), f, b);
  const QString filtro = FiltroNotas(f, b);
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT LIV.SERIENOTA, LIV.NUMNOTA, LIV.NUNOTA, LIV.DHMOV, LIV.ORIGEM, LIV.CODPARC, LIV.CODEMP, "
                     "LIV.EMPPARC, LIV.ENTSAI, LIV.CODCFO, LIV.CODMODDOC, LIV.TIPICMS, "
                     "SUM(LIV.BASERETENCAO) AS BASERETENCAO, SUM(LIV.VLRCTB) AS VLRCTB FROM TGFLIV LIV "
                     "WHERE LIV.CODEMP = :CODEMP") + periodo + QStringLiteral(" AND LIV.ENTSAI = 'E' AND ") +
          (restituicao ? QStringLiteral("NOT EXISTS (SELECT 1 FROM TGFCAB WHERE NUNOTA = LIV.NUNOTA AND TIPMOV = 'D')")
                       : QStringLiteral("(LIV.BASERETENCAO > 0 OR LIV.ICMSRETENCAO > 0)")) +
          QStringLiteral(" AND (LIV.OBSERVACAO IS NULL OR LIV.OBSERVACAO NOT LIKE '%CUPOM FISCAL%') AND "
                         "LIV.CODCFO NOT IN (5929, 6929, 1915, 1916, 1925, 2915, 2916, 2925) AND "
                         "LIV.CODMODDOC NOT IN (13, 14, 15, 16, 2) AND LIV.ORIGEM NOT IN ('D', 'F')") +
          filtro +
          QStringLiteral(" GROUP BY LIV.SERIENOTA, LIV.NUMNOTA, LIV.NUNOTA, LIV.DHMOV, LIV.ORIGEM, LIV.CODPARC, "
                         "LIV.CODEMP, LIV.EMPPARC, LIV.ENTSAI, LIV.CODCFO, LIV.CODMODDOC, LIV.TIPICMS "
                         "ORDER BY LIV.DHMOV, LIV.NUMNOTA"),
      b);
}

QList<QVariantMap> TdmSintegra::NotasRecolhimentoST(int empresa, qint64 codProd, int top) {
  return conv::Linhas(dm_.dba,
                      QStringLiteral("SELECT CAB.NUNOTA, CAB.DTNEG, ITE.SEQUENCIA, ITE.QTDNEG, ITE.VLRSUBST, ITE.VLRICMS "
                                     "FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA "
                                     "WHERE CAB.CODEMP = :CODEMP AND CAB.CODTIPOPER = :TOP AND CAB.STATUSNOTA = 'L' "
                                     "AND ITE.CODPROD = :CODPROD AND ITE.SEQUENCIA > 0 AND ITE.ATUALESTOQUE = 0 "
                                     "AND ITE.QTDNEG <> 0 ORDER BY CAB.DTNEG, CAB.NUNOTA, ITE.SEQUENCIA"),
                      {{QStringLiteral("CODEMP"), conv::Int(empresa)},
                       {QStringLiteral("TOP"), conv::Int(top)},
                       {QStringLiteral("CODPROD"), conv::Int(codProd)}});
}

QList<qint64> TdmSintegra::ProdutosSTSemInventario(const TFiltroNotas& f, TDateTime contagem, bool zeros,
                                                   bool semServicos) {
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)},
                {QStringLiteral("C0"), conv::DataHora(os::DateOf(contagem))},
                {QStringLiteral("C1"), conv::DataHora(os::DateOf(contagem) + 1)}};
  const QString periodo = dmSintegra::Periodo(QStringLiteral("LIV.DHMOV"), f, b);
  const QString filtro = FiltroNotas(f, b);
  QList<qint64> r;
  for (const QVariant& v : dm_.dba.SelectColumn(
           QStringLiteral("SELECT DISTINCT ITE.CODPROD FROM TGFLIV LIV JOIN TGFITE ITE ON ITE.NUNOTA = LIV.NUNOTA "
                          "AND ITE.SEQUENCIA > 0 WHERE LIV.CODEMP = :CODEMP") +
               periodo +
               QStringLiteral(" AND LIV.ENTSAI = 'E' AND (LIV.BASERETENCAO > 0 OR LIV.ICMSRETENCAO > 0) AND "
                              "(LIV.OBSERVACAO IS NULL OR LIV.OBSERVACAO NOT LIKE '%CUPOM FISCAL%') AND "
                              "LIV.CODCFO NOT IN (5929, 6929, 1915, 1916, 1925, 2915, 2916, 2925) AND "
                              "LIV.CODMODDOC NOT IN (13, 14, 15, 16, 2) AND LIV.ORIGEM NOT IN ('D', 'F')") +
               (semServicos ? QStringLiteral(" AND COALESCE(ITE.USOPROD, ' ') <> 'S'") : QString()) + filtro +
               QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM TGFCTE CTE WHERE CTE.CODEMP = LIV.CODEMP AND "
                              "CTE.CODPROD = ITE.CODPROD AND CTE.DTCONTAGEM >= :C0 AND CTE.DTCONTAGEM < :C1 AND "
                              "CTE.QTDEST IS NOT NULL AND CTE.QTDEST ") +
               (zeros ? QStringLiteral(">= 0") : QStringLiteral("> 0")) + QStringLiteral(") ORDER BY ITE.CODPROD"),
           b))
    r.append(v.toLongLong());
  return r;
}

int TdmSintegra::ContaMovimento88(const TFiltroNotas& f, const QString& entSai) {
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)}, {QStringLiteral("LADO"), conv::Txt(entSai)}};
  QString sql = QStringLiteral("SELECT COUNT(*) FROM TGFLIV LIV WHERE LIV.CODEMP = :CODEMP") +
                dmSintegra::Periodo(QStringLiteral("LIV.DHMOV"), f, b) +
                QStringLiteral(" AND LIV.ENTSAI = :LADO AND (LIV.OBSERVACAO IS NULL OR LIV.OBSERVACAO NOT LIKE "
                               "'%CUPOM FISCAL%') AND LIV.CODCFO NOT IN (5929, 6929) AND "
                               "LIV.CODMODDOC IN (1, 6, 21, 22, 55) AND LIV.ORIGEM <> 'D'");
  const QString uf = f.UF.trimmed().toUpper();
  if (!uf.isEmpty() && uf != QLatin1String("TODAS")) {
    sql += entSai == QLatin1String("E") ? QStringLiteral(" AND LIV.UFORIGEM = :UF") : QStringLiteral(" AND LIV.UFDESTINO = :UF");
    b.append({QStringLiteral("UF"), conv::Txt(uf)});
  }
  return dm_.dba.SelectValue(sql, b).toInt();
}

QList<QVariantMap> TdmSintegra::EntradasSP88(const TFiltroNotas& f, const QList<int>& modelos, bool comAliquota,
                                             bool restituicao) {
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(f.Empresa)}};
  QStringList ms;
  for (int m : modelos) ms.append(QString::number(m));
  const QString chaves = QStringLiteral(
                             "LIV.ORIGEM, LIV.CODEMP, LIV.NUMNOTA, LIV.SERIENOTA, LIV.DTDOC, LIV.DHMOV, LIV.EMPPARC, "
                             "LIV.CODPARC, LIV.CODCFO, LIV.ESPDOC, LIV.ENTSAI, LIV.CODMODDOC, LIV.UFORIGEM, LIV.UFDESTINO") +
                         (comAliquota ? QStringLiteral(", LIV.ALIQICMS") : QString());
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT ") + chaves +
          QStringLiteral(", MIN(LIV.NUNOTA) AS NUNOTA, SUM(LIV.BASEICMS) AS BASEICMS, SUM(LIV.VLRICMS) AS VLRICMS, "
                         "SUM(LIV.ISENTASICMS) AS ISENTASICMS, SUM(LIV.OUTRASICMS) AS OUTRASICMS, "
                         "SUM(LIV.VLRCTB) AS VLRCTB FROM TGFLIV LIV WHERE LIV.CODEMP = :CODEMP") +
          dmSintegra::Periodo(QStringLiteral("LIV.DHMOV"), f, b) +
          QStringLiteral(" AND LIV.ENTSAI = 'E' AND LIV.ORIGEM <> 'D' AND LIV.CODMODDOC IN (") + ms.join(QLatin1Char(',')) +
          QStringLiteral(")") + (restituicao ? QStringLiteral(" AND LIV.CODCFO = 1603") : QString()) +
          QStringLiteral(" GROUP BY ") + chaves + QStringLiteral(" ORDER BY LIV.DHMOV, LIV.SERIENOTA, LIV.NUMNOTA, LIV.CODCFO") +
          (comAliquota ? QStringLiteral(", LIV.ALIQICMS") : QString()),
      b);
}

QList<QVariantMap> TdmSintegra::BeneficiosSP88(qint64 nuNota, qint64 cfop, double aliquota, const QList<int>& grupos) {
  conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                {QStringLiteral("CFOP"), conv::Int(cfop)},
                {QStringLiteral("ALIQ"), {aliquota, db::FieldType::Float}}};
  // The groups are whole numbers, each bound.
  QStringList marcas;
  for (qsizetype i = 0; i < grupos.size(); ++i) {
    marcas.append(QStringLiteral(":G%1").arg(i));
    b.append({QStringLiteral("G%1").arg(i), conv::Int(grupos[i])});
  }
  const QString lista = marcas.isEmpty() ? QStringLiteral("NULL") : marcas.join(QLatin1Char(','));
  const QString beneficio = QStringLiteral("CASE WHEN PRO.GRUPOICMS IN (%1) OR GRU.GRUPOICMS IN (%1) THEN '1' ELSE '2' END")
                                .arg(lista);
  return conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT X.BENEFICIO, SUM(X.BASEICMS) AS BASEICMS, SUM(X.VLRICMS) AS VLRICMS, "
                     "SUM(X.ISENTASICMS) AS ISENTASICMS, SUM(X.OUTRASICMS) AS OUTRASICMS, SUM(X.VLRCTB) AS VLRCTB "
                     "FROM (SELECT ") +
          beneficio +
          QStringLiteral(" AS BENEFICIO, LIV.BASEICMS, LIV.VLRICMS, LIV.ISENTASICMS, LIV.OUTRASICMS, LIV.VLRCTB "
                         "FROM TGFLIV LIV JOIN TGFITE ITE ON ITE.NUNOTA = LIV.NUNOTA AND ITE.SEQUENCIA = LIV.SEQUENCIA "
                         "JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
                         "LEFT JOIN TGFGRU GRU ON GRU.CODGRUPOPROD = PRO.CODGRUPOPROD "
                         "WHERE LIV.NUNOTA = :NUNOTA AND LIV.CODCFO = :CFOP AND LIV.ALIQICMS = :ALIQ) X "
                         "GROUP BY X.BENEFICIO ORDER BY X.BENEFICIO"),
      b);
}

num::Decimal TdmSintegra::AliquotaInterna(const QString& uf) {
  return conv::Quantia(dm_.dba.SelectValue(
      QStringLiteral("SELECT ICM.ALIQUOTA FROM TGFICM ICM JOIN TSIUFS UFS ON UFS.CODUF = ICM.CODUFORIG "
                     "WHERE UFS.UF = :UF AND ICM.CODUFDEST = ICM.CODUFORIG AND ICM.TIPRESTRICAO = 'S' AND "
                     "ICM.TIPRESTRICAO2 = 'S'"),
      {{QStringLiteral("UF"), conv::Txt(uf)}}));
}

bool TdmSintegra::MicroEmpresa(qint64 codParc) {
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPPA PPA JOIN TGFTPP TPP ON TPP.CODTIPPARC = PPA.CODTIPPARC "
                                         "WHERE PPA.CODPARC = :P AND PPA.CODCONTATO = 0 AND "
                                         "UPPER(TPP.DESCRTIPPARC) LIKE '%MICRO%EMPRESA%'"),
                          {{QStringLiteral("P"), conv::Int(codParc)}})
             .toInt() > 0;
}

QString TdmSintegra::CifFob(qint64 nuNota) {
  return dm_.dba.SelectValue(QStringLiteral("SELECT CIF_FOB FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
      .toString()
      .trimmed();
}

QVariantMap TdmSintegra::Contador(int empresa) {
  return conv::Linha(dm_.dba,
                     QStringLiteral("SELECT NOMECONTADOR, CPFCONTADOR, CRCCONTADOR, UFCRCCONTADOR, TELCONTADOR, "
                                    "EMAILCONTADOR, ALTCONTADOR FROM TGFEMP WHERE CODEMP = :C"),
                     {{QStringLiteral("C"), conv::Int(empresa)}});
}

namespace {
namespace dmSintegra {

// The sums of the book rows that the Pernambuco and Paraíba records read.
const char* const kSomasLivro =
    "SUM(LIV.VLRCTB) AS VLRCTB, SUM(LIV.BASEICMS) AS BASEICMS, SUM(LIV.VLRICMS) AS VLRICMS, "
    "0 AS STFONTE, 0 AS STENTRADA, SUM(LIV.ISENTASICMS) AS ISENTASICMS, SUM(LIV.OUTRASICMS) AS OUTRASICMS, "
    "SUM(LIV.BASEIPI) AS BASEIPI, SUM(LIV.VLRIPI) AS VLRIPI, SUM(LIV.ISENTASIPI) AS ISENTASIPI, "
    "SUM(LIV.OUTRASIPI) AS OUTRASIPI, SUM(LIV.ICMSRETENCAO) AS ICMSRETENCAO";

}  // namespace dmSintegra
}  // namespace

QList<QVariantMap> TdmSintegra::TotCFO(int empresa, TDateTime inicio, TDateTime fim, int cfoIni, int cfoFim) {
  using namespace dmSintegra;
  TFiltroNotas f;
  f.Inicio = inicio;
  f.Fim = fim;
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(empresa)},
                {QStringLiteral("CFOINI"), conv::Int(cfoIni)},
                {QStringLiteral("CFOFIM"), conv::Int(cfoFim)}};
  // The foreign side: the origin of an entry, the destination of an exit.
  const QString exterior = QStringLiteral(
      "CASE WHEN (LIV.ENTSAI = 'E' AND LIV.UFORIGEM = 'EX') OR (LIV.ENTSAI <> 'E' AND LIV.UFDESTINO = 'EX') "
      "THEN 'S' ELSE 'N' END");
  const QString sql = QStringLiteral("SELECT LIV.CODCFO, LIV.ENTSAI, ") + exterior + QStringLiteral(" AS EXTERIOR, ") +
                      QLatin1String(kSomasLivro) +
                      QStringLiteral(" FROM TGFLIV LIV WHERE LIV.CODEMP = :CODEMP") +
                      Periodo(QStringLiteral("LIV.DHMOV"), f, b) +
                      QStringLiteral(" AND LIV.CODCFO BETWEEN :CFOINI AND :CFOFIM GROUP BY LIV.CODCFO, LIV.ENTSAI, ") +
                      exterior + QStringLiteral(" ORDER BY LIV.CODCFO, LIV.ENTSAI");
  return conv::Linhas(dm_.dba, sql, b);
}

QVariantMap TdmSintegra::TotEntSudeste(int empresa, TDateTime inicio, TDateTime fim) {
  using namespace dmSintegra;
  TFiltroNotas f;
  f.Inicio = inicio;
  f.Fim = fim;
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(empresa)}};
  const QString sql = QStringLiteral("SELECT ") + QLatin1String(kSomasLivro) +
                      QStringLiteral(" FROM TGFLIV LIV WHERE LIV.CODEMP = :CODEMP") +
                      Periodo(QStringLiteral("LIV.DHMOV"), f, b) +
                      QStringLiteral(" AND LIV.CODCFO BETWEEN 2000 AND 2999 AND LIV.UFORIGEM IN "
                                     "('RS', 'SC', 'PR', 'SP', 'RJ', 'MG')");
  return conv::Linha(dm_.dba, sql, b);
}

QList<QVariantMap> TdmSintegra::AjustesICMS(int empresa, TDateTime inicio, TDateTime fim) {
  return conv::Linhas(dm_.dba,
                      QStringLiteral("SELECT NUAJA, DTREF, TIPAPURACAO, CODAJUSTE, VLRAJUSTE, NUMPROCESSO, "
                                     "ORIGPROCESSO, OBSERVACAO FROM TGFAJA WHERE CODEMP = :CODEMP "
                                     "AND TIPIMPOSTO = 'C' AND DTREF >= :DTINI AND DTREF <= :DTFIM "
                                     "AND TIPAPURACAO IN (2, 3, 6, 7, 9, 12) "
                                     "ORDER BY DTREF, TIPAPURACAO, SEQUENCIA, CODOBSPADRAO, NUAJA"),
                      {{QStringLiteral("CODEMP"), conv::Int(empresa)},
                       {QStringLiteral("DTINI"), conv::Dia(os::DateOf(inicio))},
                       {QStringLiteral("DTFIM"), conv::Dia(os::DateOf(fim))}});
}

num::Decimal TdmSintegra::SomaAjusteNotas(qint64 nuAja) {
  return conv::Quantia(
      dm_.dba.SelectValue(QStringLiteral("SELECT COALESCE(SUM(VLRAJUSTE), 0) FROM TGFAJN WHERE NUAJA = :NUAJA"),
                          {{QStringLiteral("NUAJA"), conv::Int(nuAja)}}));
}

QVariantMap TdmSintegra::GIM(int empresa, TDateTime mes) {
  const QDate d = os::ToQDate(mes);
  return conv::Linha(dm_.dba,
                     QStringLiteral("SELECT NUMRECIBO, CODSITUACAO, DHSITUACAO FROM TGFGIM WHERE CODEMP = :CODEMP "
                                    "AND DTREF = :DTREF"),
                     {{QStringLiteral("CODEMP"), conv::Int(empresa)},
                      {QStringLiteral("DTREF"), conv::Dia(QDate(d.year(), d.month(), 1))}});
}

}  // namespace sintegra
