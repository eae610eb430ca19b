#include "fiscal/efd/DmLIV.h"

#include <QDateTime>

#include "base/conversoes.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"

namespace DmLIV {

void Liga(db::Query& q, const char* nome, const db::BoundValue& v) {
  db::Param& p = q.ParamByName(QString::fromLatin1(nome));
  p.Value = v.value;
  p.DataType = v.type;
}

num::Decimal Primeiro(db::Query& q, const char* campo) {
  q.Open();
  if (q.IsEmpty()) return {};
  const db::Field& f = q.FieldByName(QString::fromLatin1(campo));
  return f.IsNull() ? num::Decimal() : num::Decimal::De(f.AsFloat());
}

// How many times a note's sequence is claimed again after another user took it.
constexpr int kTentativas = 20;

}  // namespace DmLIV

TdmLIV::TdmLIV(db::Connection& c, QObject* parent) : QObject(parent), c_(c) {
  setObjectName(QStringLiteral("dmLIV"));
  const QString chave = QStringLiteral(
      "WHERE CODEMP = :CODEMP AND DTREF = :DTREF AND CODUF = :CODUF AND TIPIMPOSTO = :TIPIMPOSTO "
      "AND TIPAPURACAO = :TIPAPURACAO AND SEQUENCIA = :SEQUENCIA");
  queAlteraTGFAJA = Nova("queAlteraTGFAJA", {QStringLiteral("SELECT * FROM TGFAJA"), chave,
                                             QStringLiteral("AND CODOBSPADRAO = :CODOBSPADRAO")});
  queAlteraTGFAJA->RequestLive = true;
  queAlteraTGFAJA->OnNewRecord = [this](db::DataSet& ds) {
    for (const char* k : {"CODEMP", "DTREF", "TIPAPURACAO", "TIPIMPOSTO", "CODOBSPADRAO", "CODUF", "SEQUENCIA"})
      ds.FieldByName(QString::fromLatin1(k)).SetValue(queAlteraTGFAJA->ParamByName(QString::fromLatin1(k)).Value);
  };
  queTGFAJA = Nova("queTGFAJA",
                   {QStringLiteral("SELECT * FROM TGFAJA"),
                    QStringLiteral("WHERE CODEMP = :CODEMP AND DTREF = :DTREF AND TIPIMPOSTO = :TIPIMPOSTO"),
                    QStringLiteral("AND (:TODASUF = 1 OR CODUF = :CODUF)"),
                    QStringLiteral("AND (:TIPAPURACAO = 0 OR TIPAPURACAO = :TIPAPURACAO)"),
                    QStringLiteral("AND (:SEQUENCIA = 0 OR SEQUENCIA = :SEQUENCIA)"),
                    QStringLiteral("AND (:CODOBSPADRAO = 0 OR CODOBSPADRAO = :CODOBSPADRAO)"),
                    QStringLiteral("ORDER BY CODUF, TIPAPURACAO, SEQUENCIA, CODOBSPADRAO")});
  const QString linha = QStringLiteral(
      "WHERE CODEMP = :CODEMP AND TIPIMPOSTO = :TIPIMPOSTO AND TIPAPURACAO = :TIPAPURACAO AND CODUF = 0 "
      "AND SEQUENCIA = 1");
  queValorTGFAJA = Nova("queValorTGFAJA", {QStringLiteral("SELECT VLRAJUSTE FROM TGFAJA"), linha,
                                           QStringLiteral("AND DTREF = :DTREF")});
  queValorTGFAJAPerAnt =
      Nova("queValorTGFAJAPerAnt",
           {QStringLiteral("SELECT VLRAJUSTE FROM TGFAJA"), linha,
            QStringLiteral("AND DTREF = (SELECT MAX(DTREF) FROM TGFAJA WHERE CODEMP = :CODEMP AND "
                           "TIPIMPOSTO = :TIPIMPOSTO AND TIPAPURACAO = :TIPAPURACAO AND DTREF < :DTREF)")});
  const QString somaNotas = QStringLiteral(
      "SELECT SUM(AJN.VLRAJUSTE) AS TOTAL FROM TGFAJN AJN INNER JOIN TGFAJA AJA ON AJA.NUAJA = AJN.NUAJA "
      "WHERE AJN.VLRAJUSTE <> 0 AND AJA.CODEMP = :CODEMP AND AJA.TIPIMPOSTO = :TIPIMPOSTO "
      "AND AJA.TIPAPURACAO = :TIPAPURACAO");
  queTotalTGFAJN = Nova("queTotalTGFAJN", {somaNotas, QStringLiteral("AND AJA.DTREF = :DTREF")});
  queTotalTGFAJNPerAnt =
      Nova("queTotalTGFAJNPerAnt",
           {somaNotas, QStringLiteral("AND AJA.DTREF = (SELECT MAX(DTREF) FROM TGFAJA WHERE CODEMP = :CODEMP AND "
                                      "TIPIMPOSTO = :TIPIMPOSTO AND TIPAPURACAO = :TIPAPURACAO AND DTREF < :DTREF)")});
  queAlteraTGFAJN =
      Nova("queAlteraTGFAJN", {QStringLiteral("SELECT * FROM TGFAJN"),
                               QStringLiteral("WHERE NUAJA = :NUAJA AND NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")});
  queAlteraTGFAJN->RequestLive = true;
  queAlteraTGFAJN->OnNewRecord = [this](db::DataSet& ds) {
    for (const char* k : {"NUAJA", "NUNOTA", "SEQUENCIA"})
      ds.FieldByName(QString::fromLatin1(k)).SetValue(queAlteraTGFAJN->ParamByName(QString::fromLatin1(k)).Value);
  };
  queMaxSeqAJN = Nova("queMaxSeqAJN", {QStringLiteral("SELECT MAX(SEQAJA) AS SEQAJA FROM TGFAJN WHERE NUAJA = :NUAJA")});
  delTGFAJA = Nova("delTGFAJA", {QStringLiteral("DELETE FROM TGFAJA"), chave});
  queTGFLOU = Nova("queTGFLOU", {QStringLiteral("SELECT * FROM TGFLOU WHERE CODEMP = :CODEMP AND DATA = :DATA AND "
                                                "TIPOIMPOSTO = :TIPOIMPOSTO AND CODIGO = :CODIGO")});
  queTGFEMP = Nova("queTGFEMP",
                   {QStringLiteral("SELECT EMP.CODEMP, EMP.NOMEFANTASIA, EMP.CGC, EMP.INSCESTAD, GEMP.SALDOLIVQUINZ"),
                    QStringLiteral("FROM TSIEMP EMP INNER JOIN TGFEMP GEMP ON GEMP.CODEMP = EMP.CODEMP"),
                    QStringLiteral("WHERE EMP.CODEMP = :CODEMP")});
  queTGFLIV = Nova("queTGFLIV", {QStringLiteral("SELECT CODPARC, NUMNOTA, DTDOC, SERIENOTA, CODMODDOC FROM TGFLIV"),
                                 QStringLiteral("WHERE NUNOTA = :NUNOTA AND ORIGEM = 'E'")});
}

TdmLIV::~TdmLIV() = default;

db::Query* TdmLIV::Nova(const char* nome, QStringList sql) {
  auto* q = new db::Query(this, &c_);
  q->setObjectName(QString::fromLatin1(nome));
  q->SQL = std::move(sql);
  return q;
}

num::Decimal TdmLIV::ValorAjusteApuracao(int codemp, int tipApuracao, const QString& tipImposto, const QDate& dtref) {
  db::Query& q = *queValorTGFAJA;
  q.Close();
  DmLIV::Liga(q, "CODEMP", conv::Int(codemp));
  DmLIV::Liga(q, "TIPAPURACAO", conv::Int(tipApuracao));
  DmLIV::Liga(q, "TIPIMPOSTO", conv::Txt(tipImposto));
  DmLIV::Liga(q, "DTREF", conv::Dia(dtref));
  const num::Decimal v = DmLIV::Primeiro(q, "VLRAJUSTE").Arredonda(2);
  q.Close();
  return v;
}

num::Decimal TdmLIV::ValorLancamentoApuracao(int codemp, int codigo, const QString& tipImposto, const QDate& data) {
  db::Query& q = *queTGFLOU;
  q.Close();
  DmLIV::Liga(q, "CODEMP", conv::Int(codemp));
  DmLIV::Liga(q, "DATA", conv::Dia(data));
  DmLIV::Liga(q, "TIPOIMPOSTO", conv::Txt(tipImposto));
  DmLIV::Liga(q, "CODIGO", conv::Int(codigo));
  const num::Decimal v = DmLIV::Primeiro(q, "VALOR");
  q.Close();
  return v;
}

void TdmLIV::AbreAjustes(int codemp, const QDate& dtref, const QString& tipImposto, std::optional<int> coduf,
                         int tipApuracao, int sequencia, int codObsPadrao) {
  db::Query& q = *queTGFAJA;
  q.Close();
  DmLIV::Liga(q, "CODEMP", conv::Int(codemp));
  DmLIV::Liga(q, "DTREF", conv::Dia(dtref));
  DmLIV::Liga(q, "TIPIMPOSTO", conv::Txt(tipImposto));
  DmLIV::Liga(q, "TODASUF", conv::Int(coduf ? 0 : 1));
  DmLIV::Liga(q, "CODUF", conv::Int(coduf.value_or(0)));
  DmLIV::Liga(q, "TIPAPURACAO", conv::Int(tipApuracao));
  DmLIV::Liga(q, "SEQUENCIA", conv::Int(sequencia));
  DmLIV::Liga(q, "CODOBSPADRAO", conv::Int(codObsPadrao));
  q.Open();
}

void TdmLIV::AbreAlteraAjuste(int codemp, const QDate& dtref, int coduf, const QString& tipImposto, int tipApuracao,
                              int sequencia, int codObsPadrao) {
  db::Query& q = *queAlteraTGFAJA;
  q.Close();
  DmLIV::Liga(q, "CODEMP", conv::Int(codemp));
  DmLIV::Liga(q, "DTREF", conv::Dia(dtref));
  DmLIV::Liga(q, "CODUF", conv::Int(coduf));
  DmLIV::Liga(q, "TIPIMPOSTO", conv::Txt(tipImposto));
  DmLIV::Liga(q, "TIPAPURACAO", conv::Int(tipApuracao));
  DmLIV::Liga(q, "SEQUENCIA", conv::Int(sequencia));
  DmLIV::Liga(q, "CODOBSPADRAO", conv::Int(codObsPadrao));
  q.Open();
}

void TdmLIV::AbreAlteraNota(qint64 nuaja, qint64 nunota, int sequencia) {
  db::Query& q = *queAlteraTGFAJN;
  q.Close();
  DmLIV::Liga(q, "NUAJA", conv::Int(nuaja));
  DmLIV::Liga(q, "NUNOTA", conv::Int(nunota));
  DmLIV::Liga(q, "SEQUENCIA", conv::Int(sequencia));
  q.Open();
}

int TdmLIV::MaxSeqAJN(qint64 nuaja) {
  db::Query& q = *queMaxSeqAJN;
  q.Close();
  DmLIV::Liga(q, "NUAJA", conv::Int(nuaja));
  q.Open();
  const int seq = q.IsEmpty() ? 0 : static_cast<int>(q.FieldByName(QStringLiteral("SEQAJA")).AsInteger());
  q.Close();
  return seq;
}

int TdmLIV::IncluiNotaAjuste(qint64 nuaja, const NotaAjuste& n) {
  for (int tentativa = 0;; ++tentativa) {
    const int seq = MaxSeqAJN(nuaja) + 1;
    if (AposLerSequencia) AposLerSequencia();
    try {
      c_.Guarded([&] {
        c_.ExecSQL(QStringLiteral("INSERT INTO TGFAJN (NUAJA, NUNOTA, SEQUENCIA, VLRAJUSTE, CODUSU, DTALTER, SEQAJA, "
                                  "CODPARC, NUMDOC, DTDOC, SERIENOTA, CODMODDOC) VALUES (:NUAJA, :NUNOTA, :SEQUENCIA, "
                                  ":VLRAJUSTE, :CODUSU, :DTALTER, :SEQAJA, :CODPARC, :NUMDOC, :DTDOC, :SERIE, :MOD)"),
                   {{QStringLiteral("NUAJA"), conv::Int(nuaja)},
                    {QStringLiteral("NUNOTA"), conv::Int(n.nunota)},
                    {QStringLiteral("SEQUENCIA"), conv::Int(n.sequencia)},
                    {QStringLiteral("VLRAJUSTE"), conv::NumDe(n.valor)},
                    {QStringLiteral("CODUSU"), conv::Int(n.codusu)},
                    {QStringLiteral("DTALTER"), conv::DataHora(QDateTime::currentDateTime())},
                    {QStringLiteral("SEQAJA"), conv::Int(seq)},
                    {QStringLiteral("CODPARC"), conv::Int(n.codparc)},
                    {QStringLiteral("NUMDOC"), conv::Int(n.numdoc)},
                    {QStringLiteral("DTDOC"), conv::Dia(n.dtdoc)},
                    {QStringLiteral("SERIE"), conv::Txt(n.serie)},
                    {QStringLiteral("MOD"), conv::Int(n.codmoddoc)}});
      });
      return seq;
    } catch (const db::EKeyViolation&) {
      // The note itself already in the adjustment: no claim fixes that.
      const int existe = conv::Linhas(c_,
                                      QStringLiteral("SELECT 1 AS X FROM TGFAJN WHERE NUAJA = :A AND NUNOTA = :N AND "
                                                     "SEQUENCIA = :S"),
                                      {{QStringLiteral("A"), conv::Int(nuaja)},
                                       {QStringLiteral("N"), conv::Int(n.nunota)},
                                       {QStringLiteral("S"), conv::Int(n.sequencia)}})
                             .size();
      if (existe > 0 || tentativa + 1 >= DmLIV::kTentativas) throw;
    }
  }
}
