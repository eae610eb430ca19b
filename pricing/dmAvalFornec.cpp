/*
 * Scores suppliers from the answers given to evaluation questions and stores the results in
 * TGVRAV. AvaliaFornecedor fixes the moment of the run, has PreparaPerguntas load questions and
 * answers, scores each answer through Pontua and passes the totals to CalculaResultados, which
 * writes the rows with GravaResultado. The steps communicate through member lists that
 * PreparaPerguntas empties, so their order matters. REGRESP decides the path of an answer: C
 * (header) and F (supplier) count for the evaluation as a whole, I (item) and P (supplier and
 * product) are kept per product too. The SQL is built from templates whose comment markers are
 * replaced for each call.
 */
#include "pricing/dmAvalFornec.h"

#include <algorithm>
#include <cmath>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/frmAvaliador.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {
namespace dmAvalFornec {

// An answer that counts: a text that is not blank.
const char* const kAvalRespondida = "COALESCE(TRIM(%1.RESPOSTA), '') <> ''";

// QString::arg replaces all occurrences of %1 at once, so one alias fills the whole text: with R,
// %1.CODPARC becomes R.CODPARC. The bound names such as :CODPARC are left alone.
QString AvalCond(const char* texto, const QString& alias) { return QString::fromLatin1(texto).arg(alias); }

// The keys an answer of each kind of question is looked for by; a supplier,
// note or quotation 0 matches any (header and item answers), a product 0 any
// product (item and supplier-product answers).
QString AvalChavesCabecalho(const QString& x) {
  // A header answer is one without a product, whether that is stored as NULL or 0. For note 500
  // and quotation 0, NUNOTA must be 500 while NUMCOTACAO is left open.
  return AvalCond("(:CODPARC = 0 OR %1.CODPARC = :CODPARC) AND COALESCE(%1.CODPROD, 0) = 0 "
                  "AND (:NUNOTA = 0 OR %1.NUNOTA = :NUNOTA) AND (:NUMCOTACAO = 0 OR %1.NUMCOTACAO = :NUMCOTACAO) AND ",
                  x) +
         AvalCond(kAvalRespondida, x);
}
QString AvalChavesItem(const QString& x) {
  // The opposite of the header keys in one point: the answer must have a product, and :CODPROD
  // narrows it when it is not 0.
  return AvalCond("(:CODPARC = 0 OR %1.CODPARC = :CODPARC) AND COALESCE(%1.CODPROD, 0) <> 0 "
                  "AND (:CODPROD = 0 OR %1.CODPROD = :CODPROD) "
                  "AND (:NUNOTA = 0 OR %1.NUNOTA = :NUNOTA) AND (:NUMCOTACAO = 0 OR %1.NUMCOTACAO = :NUMCOTACAO) AND ",
                  x) +
         AvalCond(kAvalRespondida, x);
}
QString AvalChavesFornecedor(const QString& x) {
  // Supplier answers stand on their own, so the supplier must match exactly and product, note and
  // quotation must all be empty. There is no wildcard here.
  return AvalCond("%1.CODPARC = :CODPARC AND COALESCE(%1.CODPROD, 0) = 0 AND COALESCE(%1.NUNOTA, 0) = 0 "
                  "AND COALESCE(%1.NUMCOTACAO, 0) = 0 AND ",
                  x) +
         AvalCond(kAvalRespondida, x);
}
QString AvalChavesFornecedorProduto(const QString& x) {
  // As for the supplier, but with a product; only the product can be left open with 0.
  return AvalCond("%1.CODPARC = :CODPARC AND COALESCE(%1.CODPROD, 0) <> 0 AND (:CODPROD = 0 OR %1.CODPROD = :CODPROD) "
                  "AND COALESCE(%1.NUNOTA, 0) = 0 AND COALESCE(%1.NUMCOTACAO, 0) = 0 AND ",
                  x) +
         AvalCond(kAvalRespondida, x);
}

// The question query: a union of blocks, answered and unanswered questions
// of every kind. Markers in comments are switched by PreparaPerguntas.
QStringList AvalSqlPerguntas() {
  // All blocks start with these columns in this order, as UNION ALL matches columns by position.
  // The cut of the evaluation gets its own name because the question has a CORTE too.
  const QString colunas = QStringLiteral(
      "SELECT AVP.CODAVAL, AVP.CODPERG, PER.OBRIGATORIA, PER.COTACAO, PER.VALIDADE, PER.TIPORESP, PER.REGRESP, "
      "AVP.CRITERIO, AVA.TIPORESULT, AVP.CORTE, AVA.CORTE AS CORTEAVALIACAO, AVP.PESO, ");
  const QString respondida =
      colunas + QStringLiteral("R.CODPARC, R.CODPROD, R.NUNOTA, R.NUMCOTACAO, R.RESPOSTA, R.DHRES");
  // The unanswered blocks have no answer row to read, so typed NULLs fill the same positions. The
  // NULL in DHRES is what later marks the question as unanswered.
  const QString semResposta =
      colunas + QStringLiteral(
                    "CAST(NULL AS INTEGER) AS CODPARC, CAST(NULL AS INTEGER) AS CODPROD, CAST(NULL AS INTEGER) AS NUNOTA, "
                    "CAST(NULL AS INTEGER) AS NUMCOTACAO, CAST(NULL AS VARCHAR(4000)) AS RESPOSTA, "
                    "CAST(NULL AS TIMESTAMP) AS DHRES");
  const QString de = QStringLiteral(
      "FROM TGVAVP AVP JOIN TGVAVAL AVA ON AVA.CODAVAL = AVP.CODAVAL JOIN TGVPERG PER ON PER.CODPERG = AVP.CODPERG");
  // Partner types, partner exclusion and the switched conditions of every block.
  const QString aplica = QStringLiteral(
      "WHERE EXISTS (SELECT 1 FROM TGFPPA PPA JOIN TGVPETP PTP ON PTP.CODTIPPARC = PPA.CODTIPPARC "
      "WHERE PPA.CODPARC = :CODPARC AND PTP.CODPERG = AVP.CODPERG) "
      "AND NOT EXISTS (SELECT 1 FROM TGVPEP PEP WHERE PEP.CODPERG = AVP.CODPERG AND PEP.CODPARC = :CODPARC) "
      "/*EHAVALIACAO*/ /*FILTROCOTACAO*/ /*TOPNOTA*/ /*COTACAOAVAL*/");
  const QString r = QStringLiteral("R"), r2 = QStringLiteral("R2"), x = QStringLiteral("X");
  const QString respostaR = QStringLiteral(" JOIN TGVRES R ON R.CODPERG = AVP.CODPERG");
  // Keeps only the latest answer. The block that uses it repeats its own key conditions for R2 and
  // closes the parenthesis; if the two sets of keys differed, the maximum could belong to an
  // answer the block does not select.
  const QString ultima = QStringLiteral(" AND R.DHRES = (SELECT MAX(R2.DHRES) FROM TGVRES R2 WHERE R2.CODPERG = AVP.CODPERG AND ");
  // Makes the latest answer count per product. Without it, only the product answered last would
  // remain when several match.
  const QString mesmoProduto = QStringLiteral(" AND R2.CODPROD = R.CODPROD");
  // Left open like the previous fragment: the block adds the keys for X and the closing
  // parenthesis.
  const QString sem = QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM TGVRES X WHERE X.CODPERG = AVP.CODPERG AND ");
  // Asked for the supplier and product already, outside notes and quotations.
  const QString jaRespondidaProduto = QStringLiteral(
      " AND NOT EXISTS (SELECT 1 FROM TGVRES Y WHERE Y.CODPERG = AVP.CODPERG AND Y.CODPARC = :CODPARC "
      "AND Y.CODPROD = :CODPROD AND COALESCE(Y.NUNOTA, 0) = 0 AND COALESCE(Y.NUMCOTACAO, 0) = 0 AND ") +
      AvalCond(kAvalRespondida, QStringLiteral("Y")) + QStringLiteral(")");
  const QString uniao = QStringLiteral("UNION ALL");
  // Each block is a SELECT, a FROM and a WHERE entry, with UNION ALL between blocks. Unanswered
  // header and item questions exist twice, once for notes and once for quotations, and the markers
  // SONOTAS and SOCOTACOES turn one of the two off. UNION ALL removes no duplicates;
  // PreparaPerguntas does that.
  return {
      // answered, header
      respondida, de + respostaR, aplica + QStringLiteral(" AND PER.REGRESP = 'C' AND ") + AvalChavesCabecalho(r) +
                                      ultima + AvalChavesCabecalho(r2) + QStringLiteral(")"),
      uniao,
      // answered, items
      respondida, de + respostaR + QStringLiteral(" /*PRODUTO_R*/"),
      aplica + QStringLiteral(" AND PER.REGRESP = 'I' /*CONDPRODUTO*/ AND ") + AvalChavesItem(r) + ultima +
          AvalChavesItem(r2) + mesmoProduto + QStringLiteral(")"),
      uniao,
      // answered, supplier
      respondida, de + respostaR, aplica + QStringLiteral(" AND PER.REGRESP = 'F' AND ") + AvalChavesFornecedor(r) +
                                      ultima + AvalChavesFornecedor(r2) + QStringLiteral(")"),
      uniao,
      // answered, supplier and product
      respondida, de + respostaR + QStringLiteral(" /*PRODUTO_R*/"),
      aplica + QStringLiteral(" AND PER.REGRESP = 'P' /*CONDPRODUTO*/ AND ") + AvalChavesFornecedorProduto(r) + ultima +
          AvalChavesFornecedorProduto(r2) + mesmoProduto + QStringLiteral(")"),
      uniao,
      // unanswered, header, notes
      semResposta, de,
      aplica + QStringLiteral(" AND PER.REGRESP = 'C' /*SONOTAS*/") + sem + AvalChavesCabecalho(x) + QStringLiteral(")"),
      uniao,
      // unanswered, items, notes
      semResposta, de + QStringLiteral(" /*PRODUTO*/"),
      aplica + QStringLiteral(" AND PER.REGRESP = 'I' /*SONOTAS*/ /*CONDPRODUTO*/") + sem + AvalChavesItem(x) +
          QStringLiteral(")") + jaRespondidaProduto,
      uniao,
      // unanswered, header, quotations
      semResposta, de,
      aplica + QStringLiteral(" AND PER.REGRESP = 'C' /*SOCOTACOES*/") + sem + AvalChavesCabecalho(x) +
          QStringLiteral(")"),
      uniao,
      // unanswered, items, quotations
      semResposta, de + QStringLiteral(" /*PRODUTO*/"),
      aplica + QStringLiteral(" AND PER.REGRESP = 'I' /*SOCOTACOES*/ /*CONDPRODUTO*/") + sem + AvalChavesItem(x) +
          QStringLiteral(")") + jaRespondidaProduto,
      uniao,
      // unanswered, supplier
      semResposta, de,
      aplica + QStringLiteral(" AND PER.REGRESP = 'F'") + sem + AvalChavesFornecedor(x) + QStringLiteral(")"),
      uniao,
      // unanswered, supplier and product (only with a note, a quotation or a product)
      semResposta, de + QStringLiteral(" /*PRODUTO*/"),
      aplica + QStringLiteral(" AND PER.REGRESP = 'P' /*SEMPRODUTO*/ /*CONDPRODUTO*/") + sem +
          AvalChavesFornecedorProduto(x) + QStringLiteral(" AND X.CODPROD = :CODPROD)"),
  };
}

// Latest result per evaluation and product for one supplier in one quotation. CORTE is S when the
// value is below the cut: 6.5 against 7 gives S, and exactly 7 gives N. The marker is filled in by
// SqlResultadoCotacaoAvaliadas.
QStringList AvalSqlResultadoCotacao() {
  return {
      QStringLiteral("SELECT RAV.CODAVAL, RAV.CODPROD, RAV.VALOR,"),
      QStringLiteral("  CASE WHEN RAV.VALOR < AVA.CORTE THEN 'S' ELSE 'N' END AS CORTE"),
      QStringLiteral("FROM TGVRAV RAV JOIN TGVAVAL AVA ON AVA.CODAVAL = RAV.CODAVAL"),
      QStringLiteral("WHERE RAV.NUMCOTACAO = :NUMCOTACAO AND RAV.CODPARC = :CODPARC"),
      QStringLiteral("AND RAV.DTRAV = (SELECT MAX(R2.DTRAV) FROM TGVRAV R2 WHERE R2.CODAVAL = RAV.CODAVAL"),
      QStringLiteral("  AND R2.CODPARC = RAV.CODPARC AND COALESCE(R2.CODPROD, 0) = COALESCE(RAV.CODPROD, 0)"),
      QStringLiteral("  AND R2.NUMCOTACAO = RAV.NUMCOTACAO)"),
      QStringLiteral("/*AVALIACAOCOTACAO*/"),
      QStringLiteral("ORDER BY RAV.CODAVAL, COALESCE(RAV.CODPROD, 0)"),
  };
}

// The parameters depend on which markers were filled: CODAVAL, for one, is in the text only when
// an evaluation was asked for. A name that is not there is therefore skipped.
void AvalDefine(db::Query& q, const char* nome, qint64 valor) {
  if (db::Param* p = q.Params().FindParam(QLatin1String(nome))) p->SetAsInteger(valor);
}

// Zero stands for "none" in the code and is stored as NULL. The queries read it back through
// COALESCE, so both forms compare alike.
db::BoundValue AvalInteiroOuNulo(int v) {
  return v == 0 ? db::BoundValue{QVariant(), db::FieldType::Integer} : db::BoundValue{v, db::FieldType::Integer};
}

// Item and supplier-product questions are answered per product; C and F are not.
bool AvalPorProduto(const QString& regResp) { return regResp == QLatin1String("I") || regResp == QLatin1String("P"); }

}  // namespace dmAvalFornec
}  // namespace

TdmAvalFornec::TdmAvalFornec(TDmTSI& dm, QObject* dono)
    : QObject(dono), dm_(dm), sqlPerguntas_(dmAvalFornec::AvalSqlPerguntas()), sqlResultadoCotacao_(dmAvalFornec::AvalSqlResultadoCotacao()) {
  // The query starts with the template still holding its markers. They are SQL comments, and
  // PreparaPerguntas sets the final text before opening it.
  quePerguntas_ = NovaConsultaComercial(this, dm_, "quePerguntas", sqlPerguntas_);
}

// Defined in this source, where TfrmAvaliador is a complete type, because destroying the owned
// avaliador_ needs its full definition.
TdmAvalFornec::~TdmAvalFornec() = default;

// Created on first use and kept for the life of this object, which owns it; callers get a
// reference and must not delete it.
TfrmAvaliador& TdmAvalFornec::Avaliador() {
  if (!avaliador_) avaliador_ = std::make_unique<TfrmAvaliador>(dm_);
  return *avaliador_;
}

// The formula belongs to the pair of evaluation and question, so the same question can be scored
// differently in another evaluation.
QString TdmAvalFornec::FormulaPergunta(int codAval, int codPerg) {
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT FORMULA FROM TGVAVP WHERE CODAVAL = :CODAVAL AND CODPERG = :CODPERG"),
                   {{QStringLiteral("CODAVAL"), {codAval, db::FieldType::Integer}},
                    {QStringLiteral("CODPERG"), {codPerg, db::FieldType::Integer}}})
      .toString()
      .trimmed();
}

// The result lives as long as the shortest validity among the questions of the evaluation. Dates
// count in days, so with validities of 30 and 90 it ends 30 days after the moment of the
// evaluation. When MIN finds no value the result ends at that very moment.
TDateTime TdmAvalFornec::ValidadeAvaliacao(int codAval) {
  if (dhAvaliacao_ == 0) dhAvaliacao_ = dm_.DataHoraServidor();
  const QVariant dias = dm_.dba.SelectValue(
      QStringLiteral("SELECT MIN(PER.VALIDADE) FROM TGVAVP AVP JOIN TGVPERG PER ON PER.CODPERG = AVP.CODPERG "
                     "WHERE AVP.CODAVAL = :CODAVAL"),
      {{QStringLiteral("CODAVAL"), {codAval, db::FieldType::Integer}}});
  return dhAvaliacao_ + (dias.isNull() ? 0 : dias.toDouble());
}

// Returns 0 when the note does not exist, which PreparaPerguntas takes as "no date" and then keeps
// the current moment.
TDateTime TdmAvalFornec::DataNegociacao(int nuNota) {
  db::Query cab(nullptr, &dm_.dba);
  cab.SQL = QStringList{QStringLiteral("SELECT DTNEG FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  return cab.IsEmpty() ? 0 : cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime();
}

// Loads the questions that apply, answered or not, into perguntas_, and opens one entry in
// avaliacoes_ per evaluation. It throws when an obligatory question has no answer, so scoring does
// not start on an incomplete set.
void TdmAvalFornec::PreparaPerguntas(int codParc, int nuNota, int codProd, int codAval, int numCotacao) {
  // The totals of a former run must go as well, since AvaliaFornecedor adds to these lists.
  perguntas_.clear();
  avaliacoes_.clear();
  resultadosProduto_.clear();
  perguntasItem_.clear();
  basesSemProduto_.clear();
  resultadosValidos_.clear();
  perguntasCotacao_.clear();
  // A moment that is already set is kept, so AvaliaFornecedor's rounded one stays in force here.
  if (dhAvaliacao_ == 0) dhAvaliacao_ = dm_.DataHoraServidor();

  const bool comProduto = nuNota != 0 || numCotacao != 0 || codProd != 0;
  // When a note and a quotation are both given, the note decides the product list and this filter
  // stays off.
  const bool filtroCotacao = numCotacao != 0 && nuNota == 0;
  int codTipOper = 0;
  TDateTime dtNeg = 0;
  if (nuNota != 0) {
    db::Query cab(nullptr, &dm_.dba);
    cab.SQL = QStringList{QStringLiteral("SELECT CODTIPOPER, DTNEG FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
    cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    cab.Open();
    codTipOper = static_cast<int>(cab.FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
    dtNeg = cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime();
  }

  // Every marker becomes a fixed condition over bound values, or nothing.
  const QString nada;
  // The key includes the comment signs, so PRODUTO does not match inside CONDPRODUTO or
  // SEMPRODUTO. A block is switched off with AND 1 = 0: without a quotation, SOCOTACOES gets that
  // condition and SONOTAS becomes empty. Values are not put in the text; they stay bound
  // parameters.
  const QList<QPair<QString, QString>> marcas{
      {QStringLiteral("/*EHAVALIACAO*/"), codAval != 0 ? QStringLiteral("AND AVP.CODAVAL = :CODAVAL") : nada},
      {QStringLiteral("/*LIBPROD_EHAVALIACAO*/"), codAval != 0 ? QStringLiteral("AND AVP.CODAVAL = :CODAVAL") : nada},
      {QStringLiteral("/*FILTROCOTACAO*/"), filtroCotacao ? QStringLiteral("AND PER.COTACAO = 'S'") : nada},
      {QStringLiteral("/*TOPNOTA*/"),
       nuNota != 0 ? QStringLiteral(
                         "AND EXISTS (SELECT 1 FROM TGVPET PET WHERE PET.CODPERG = AVP.CODPERG AND PET.CODTIPOPER = "
                         ":CODTIPOPER) AND EXISTS (SELECT 1 FROM TGVAVT AVT WHERE AVT.CODAVAL = AVP.CODAVAL AND "
                         "AVT.CODTIPOPER = :CODTIPOPER)")
                   : nada},
      {QStringLiteral("/*COTACAOAVAL*/"),
       numCotacao != 0
           ? QStringLiteral("AND (EXISTS (SELECT 1 FROM TGVAVG AVGR JOIN TGFPRO PRG ON PRG.CODGRUPOPROD = "
                            "AVGR.CODGRUPOPROD WHERE AVGR.CODAVAL = AVP.CODAVAL AND PRG.CODPROD = :CODPROD) OR EXISTS "
                            "(SELECT 1 FROM TGVAVPR AVPR WHERE AVPR.CODAVAL = AVP.CODAVAL AND AVPR.CODPROD = :CODPROD))")
           : nada},
      {QStringLiteral("/*PRODUTO_R*/"), comProduto ? QStringLiteral("JOIN TGFPRO PRO ON PRO.CODPROD = R.CODPROD") : nada},
      {QStringLiteral("/*PRODUTO*/"), comProduto ? QStringLiteral("JOIN TGFPRO PRO ON PRO.CODPROD = :CODPROD") : nada},
      {QStringLiteral("/*CONDPRODUTO*/"),
       comProduto ? QStringLiteral("AND PRO.CODGRUPOPROD IN (SELECT PEG.CODGRUPOPROD FROM TGVPEG PEG WHERE "
                                   "PEG.CODPERG = AVP.CODPERG) AND NOT EXISTS (SELECT 1 FROM TGVPEPR PEPR WHERE "
                                   "PEPR.CODPERG = AVP.CODPERG AND PEPR.CODPROD = PRO.CODPROD)")
                  : nada},
      {QStringLiteral("/*SEMPRODUTO*/"), comProduto ? nada : QStringLiteral("AND 1 = 0")},
      {QStringLiteral("/*SONOTAS*/"), numCotacao != 0 ? QStringLiteral("AND 1 = 0") : nada},
      {QStringLiteral("/*SOCOTACOES*/"), numCotacao == 0 ? QStringLiteral("AND 1 = 0") : nada},
  };
  // Replaced in a copy, because the template must keep its markers for the next call.
  QStringList sql = sqlPerguntas_;
  for (QString& linha : sql)
    for (const auto& m : marcas) linha.replace(m.first, m.second);
  db::Query& q = *quePerguntas_;
  q.Close();
  q.SQL = sql;

  // The products the questions are asked for.
  QList<int> produtos;
  // A quotation gives the distinct products of this supplier, and a note gives its items in
  // sequence, where a product may repeat. If either has no items the list is empty, the query
  // below is not run and no question is loaded, header questions included.
  if (numCotacao != 0 && nuNota == 0) {
    db::Query itc(nullptr, &dm_.dba);
    itc.SQL = QStringList{QStringLiteral(
        "SELECT DISTINCT CODPROD FROM TGFITC WHERE NUMCOTACAO = :NUMCOTACAO AND CODPARC = :CODPARC ORDER BY CODPROD")};
    itc.ParamByName(QStringLiteral("NUMCOTACAO")).SetAsInteger(numCotacao);
    itc.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
    itc.Open();
    for (itc.First(); !itc.Eof(); itc.Next()) produtos << static_cast<int>(itc.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  } else if (nuNota != 0) {
    db::Query ite(nullptr, &dm_.dba);
    ite.SQL = QStringList{QStringLiteral("SELECT CODPROD FROM TGFITE WHERE NUNOTA = :NUNOTA ORDER BY SEQUENCIA")};
    ite.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    ite.Open();
    for (ite.First(); !ite.Eof(); ite.Next()) produtos << static_cast<int>(ite.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  } else {
    // May be 0, meaning no particular product; the single entry still makes the query run once.
    produtos << codProd;
  }

  const TDateTime agora = dhAvaliacao_;
  // The text is the same for all products; only the bound values change, so the query is closed
  // and opened again for each one.
  for (const int produto : produtos) {
    q.Close();
    dmAvalFornec::AvalDefine(q, "CODPARC", codParc);
    dmAvalFornec::AvalDefine(q, "NUNOTA", nuNota);
    dmAvalFornec::AvalDefine(q, "NUMCOTACAO", numCotacao);
    dmAvalFornec::AvalDefine(q, "CODPROD", produto);
    dmAvalFornec::AvalDefine(q, "CODAVAL", codAval);
    dmAvalFornec::AvalDefine(q, "CODTIPOPER", codTipOper);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
      Pergunta p;
      auto texto = [&](const char* c) { return q.FieldByName(QLatin1String(c)).AsString().trimmed(); };
      auto inteiro = [&](const char* c) { return static_cast<int>(q.FieldByName(QLatin1String(c)).AsInteger()); };
      auto real = [&](const char* c) { return q.FieldByName(QLatin1String(c)).AsFloat(); };
      p.CODAVAL = inteiro("CODAVAL");
      p.CODPERG = inteiro("CODPERG");
      p.OBRIGATORIA = texto("OBRIGATORIA");
      p.COTACAO = texto("COTACAO");
      p.TIPORESP = texto("TIPORESP");
      p.REGRESP = texto("REGRESP");
      p.CRITERIO = texto("CRITERIO");
      p.TIPORESULT = texto("TIPORESULT");
      p.CORTE = real("CORTE");
      p.CORTEAVALIACAO = real("CORTEAVALIACAO");
      p.PESO = real("PESO");
      p.RESPOSTA = q.FieldByName(QStringLiteral("RESPOSTA")).AsString();
      // Relies on the NULL that the unanswered blocks put in DHRES.
      p.Respondida = !q.FieldByName(QStringLiteral("DHRES")).IsNull();
      p.VENCIDA = QStringLiteral("N");
      if (p.Respondida) {
        p.CODPARC = inteiro("CODPARC");
        p.CODPROD = inteiro("CODPROD");
        p.NUNOTA = inteiro("NUNOTA");
        p.NUMCOTACAO = inteiro("NUMCOTACAO");
        // Header and item answers given on a note expire against its
        // negotiation date, the others against now.
        TDateTime referencia = agora;
        // Supplier answers carry no note and so are measured against the moment of the evaluation.
        if (p.NUNOTA != 0 && (p.REGRESP == QLatin1String("C") || p.REGRESP == QLatin1String("I"))) {
          // The date of the current note was read above; only an answer taken from another note
          // costs a further query.
          const TDateTime d = p.NUNOTA == nuNota ? dtNeg : DataNegociacao(p.NUNOTA);
          if (d != 0) referencia = d;
        }
        const TDateTime dhRes = q.FieldByName(QStringLiteral("DHRES")).AsDateTime();
        // An answer of 1 March with VALIDADE 30 holds until 31 March. Measured on 5 April it is
        // expired, while at the exact limit it still counts, because the comparison is strict.
        if (dhRes + real("VALIDADE") < referencia) p.VENCIDA = QStringLiteral("S");
      } else {
        p.CODPARC = codParc;
        p.CODPROD = dmAvalFornec::AvalPorProduto(p.REGRESP) ? produto : 0;
        const bool daNota = p.REGRESP == QLatin1String("C") || p.REGRESP == QLatin1String("I");
        p.NUNOTA = daNota ? nuNota : 0;
        p.NUMCOTACAO = daNota ? numCotacao : 0;
      }
      // A header or supplier question comes back for every product: it is kept once.
      const bool repetida = std::any_of(perguntas_.cbegin(), perguntas_.cend(), [&](const Pergunta& o) {
        // All keys must match, and so must the answered state, so the same question asked for two
        // products stays as two entries when it is answered per product.
        return o.CODAVAL == p.CODAVAL && o.CODPERG == p.CODPERG && o.CODPARC == p.CODPARC && o.CODPROD == p.CODPROD &&
               o.NUNOTA == p.NUNOTA && o.NUMCOTACAO == p.NUMCOTACAO && o.Respondida == p.Respondida;
      });
      if (!repetida) perguntas_ << p;
    }
    q.Close();
  }

  // The grouping below compares only with the last evaluation added, so equal codes have to be
  // adjacent. The stable sort keeps the query's order within each evaluation.
  std::stable_sort(perguntas_.begin(), perguntas_.end(),
                   [](const Pergunta& a, const Pergunta& b) { return a.CODAVAL < b.CODAVAL; });
  for (const Pergunta& p : perguntas_)
    if (p.OBRIGATORIA == QLatin1String("S") && !p.Respondida)
      throw Exception(QStringLiteral("A pergunta ") + QString::number(p.CODPERG) +
                      QStringLiteral(" deve obrigatoriamente ser respondida."));
  // The result type and the cut are the same on all questions of an evaluation, as they come from
  // its own row, so the first question supplies them.
  for (const Pergunta& p : perguntas_) {
    if (!avaliacoes_.isEmpty() && avaliacoes_.last().CODAVAL == p.CODAVAL) continue;
    Avaliacao a;
    a.CODAVAL = p.CODAVAL;
    a.TIPORESULT = p.TIPORESULT;
    a.CORTEAVALIACAO = p.CORTEAVALIACAO;
    avaliacoes_ << a;
    basesSemProduto_ << BaseSemProduto{p.CODAVAL, 0};
    // With semValidos_ set the list of valid results stays empty, and CalculaResultados then holds
    // back no supplier-level row.
    if (!semValidos_) BuscaValidos(p, nuNota, numCotacao);
  }
}

// Fills resultadosValidos_. CalculaResultados writes no new supplier-level result for an
// evaluation found here.
void TdmAvalFornec::BuscaValidos(const Pergunta& p, int nuNota, int numCotacao) {
  // The latest validity of the evaluation's results for the supplier and
  // product (on the note or quotation when given), when not yet past.
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{
      QStringLiteral("SELECT RAV.VALOR, RAV.CODPROD FROM TGVRAV RAV"),
      QStringLiteral("WHERE RAV.CODAVAL = :CODAVAL AND RAV.CODPARC = :CODPARC AND COALESCE(RAV.CODPROD, 0) = :CODPROD"),
      QStringLiteral("AND (:NUNOTA = 0 OR RAV.NUNOTA = :NUNOTA) AND (:NUMCOTACAO = 0 OR RAV.NUMCOTACAO = :NUMCOTACAO)"),
      QStringLiteral("AND RAV.VALIDADE >= :AGORA"),
      QStringLiteral("AND RAV.VALIDADE = (SELECT MAX(R2.VALIDADE) FROM TGVRAV R2 WHERE R2.CODAVAL = RAV.CODAVAL"),
      QStringLiteral("  AND R2.CODPARC = RAV.CODPARC AND COALESCE(R2.CODPROD, 0) = COALESCE(RAV.CODPROD, 0)"),
      QStringLiteral("  AND COALESCE(R2.NUNOTA, 0) = COALESCE(RAV.NUNOTA, 0)"),
      QStringLiteral("  AND COALESCE(R2.NUMCOTACAO, 0) = COALESCE(RAV.NUMCOTACAO, 0))"),
  };
  q.ParamByName(QStringLiteral("CODAVAL")).SetAsInteger(p.CODAVAL);
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(p.CODPARC);
  // Compared with COALESCE(RAV.CODPROD, 0), so 0 finds the results stored without a product.
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(p.CODPROD);
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("NUMCOTACAO")).SetAsInteger(numCotacao);
  // The moment of the evaluation rather than a fresh reading of the clock, so all lookups of a run
  // judge validity alike. A result that ends exactly then is still valid.
  q.ParamByName(QStringLiteral("AGORA")).SetAsDateTime(dhAvaliacao_);
  q.Open();
  for (q.First(); !q.Eof(); q.Next())
    resultadosValidos_ << ResultadoValido{p.CODAVAL, q.FieldByName(QStringLiteral("VALOR")).AsFloat(),
                                          static_cast<int>(q.FieldByName(QStringLiteral("CODPROD")).AsInteger())};
}

// Scores one answer, before rounding and weight. A Pontuacao function, when set, replaces the
// evaluator, which is then not even created. The keys passed are those of the answer itself, so an
// answer taken from another note is scored with that note.
double TdmAvalFornec::Pontua(const Pergunta& p) {
  const QString formula = FormulaPergunta(p.CODAVAL, p.CODPERG);
  if (Pontuacao) return Pontuacao(p.CODAVAL, p.CODPERG, formula, p.NUMCOTACAO, p.CODPROD, p.CODPARC, p.NUNOTA);
  return Avaliador().AvaliaFormulaResposta(p.CODPERG, formula, p.NUMCOTACAO, p.CODPROD, p.CODPARC, p.NUNOTA);
}

// Entry point of an evaluation. Everything is scored in memory first, and the rows are written
// only by the last call, so an exception while loading or scoring leaves no result stored.
void TdmAvalFornec::AvaliaFornecedor(int codParc, int nuNota, bool semValidos, int codProd, int codAval,
                                     int numCotacao) {
  // The moment of the evaluation, in whole seconds: every row it writes
  // carries the same one.
  dhAvaliacao_ = std::round(dm_.DataHoraServidor() * 86400.0) / 86400.0;
  semValidos_ = semValidos;
  // Cleared here because PreparaPerguntas does not touch it. If loading throws, the text of an
  // earlier run is gone as well.
  avaliacoesAvaliadas_.clear();
  PreparaPerguntas(codParc, nuNota, codProd, codAval, numCotacao);

  // Sorted in a copy, so perguntas_ keeps the order in which CalculaResultados searches it.
  QList<Pergunta> ordenadas = perguntas_;
  std::stable_sort(ordenadas.begin(), ordenadas.end(), [](const Pergunta& a, const Pergunta& b) {
    if (a.CODAVAL != b.CODAVAL) return a.CODAVAL < b.CODAVAL;
    if (a.CODPERG != b.CODPERG) return a.CODPERG < b.CODPERG;
    return a.CODPROD < b.CODPROD;
  });
  for (int i = 0; i < avaliacoes_.size(); ++i) {
    const int aval = avaliacoes_[i].CODAVAL;
    for (const Pergunta& p : ordenadas) {
      if (p.CODAVAL != aval || !p.Respondida) continue;
      // A weight of 0 counts as 1; otherwise the answer would drop out of the sum.
      const double peso = p.PESO == 0 ? 1 : p.PESO;
      // Rounding comes before the weight: a score of 8.33333 with weight 2 gives 8.3333 x 2 =
      // 16.6666.
      const double nota = impostos::ArredondaDec(Pontua(p), 4) * peso;
      if (dmAvalFornec::AvalPorProduto(p.REGRESP)) {
        // The product's own total grows with each of its answers. The part common to all products
        // is added later, in CalculaResultados.
        auto rp = std::find_if(resultadosProduto_.begin(), resultadosProduto_.end(), [&](const ResultadoProduto& r) {
          return r.CODAVAL == aval && r.CODPROD == p.CODPROD;
        });
        if (rp == resultadosProduto_.end())
          resultadosProduto_ << ResultadoProduto{aval, p.CODPROD, nota};
        else
          rp->VALOR += nota;
        // Entered with the value 0, which CalculaResultados replaces once the answers of the
        // question are combined.
        if (numCotacao != 0 &&
            std::none_of(perguntasCotacao_.cbegin(), perguntasCotacao_.cend(), [&](const PerguntaCotacao& c) {
              return c.CODAVAL == aval && c.CODPERG == p.CODPERG && c.CODPROD == p.CODPROD;
            }))
          perguntasCotacao_ << PerguntaCotacao{aval, p.CODPERG, p.CODPROD, 0, p.CORTE, p.CORTEAVALIACAO,
                                               numCotacao, codParc};
        // The same answer is also collected per question across products. Sum, count, minimum and
        // maximum are all kept because the criterion is applied only when the last answer is in.
        auto pi = std::find_if(perguntasItem_.begin(), perguntasItem_.end(), [&](const PerguntaItem& r) {
          return r.CODAVAL == aval && r.CODPERG == p.CODPERG;
        });
        if (pi == perguntasItem_.end()) {
          // The weight is recorded with the first answer only, since the combined answers count as
          // one question.
          perguntasItem_ << PerguntaItem{aval, p.CODPERG, nota, 1, peso, nota, nota};
        } else {
          pi->VALOR += nota;
          ++pi->QTD;
          pi->MIN = std::min(pi->MIN, nota);
          pi->MAX = std::max(pi->MAX, nota);
        }
      } else {
        // Header and supplier answers go straight into the evaluation. Their sum is also kept
        // apart in basesSemProduto_, as the evaluation's value later takes in the product
        // questions too and could not serve as the base.
        Avaliacao& a = avaliacoes_[i];
        a.VALOR += nota;
        ++a.QTD;
        a.PESO += peso;
        for (BaseSemProduto& b : basesSemProduto_)
          if (b.CODAVAL == aval) b.VALOR += nota;
      }
    }
    // Evaluations without an answered question are listed too. The text ends as a list such as 3,7
    // for SqlResultadoCotacaoAvaliadas.
    avaliacoesAvaliadas_ += QString::number(aval) + QLatin1Char(',');
  }
  if (avaliacoesAvaliadas_.endsWith(QLatin1Char(','))) avaliacoesAvaliadas_.chop(1);
  CalculaResultados(codParc, codProd, numCotacao, nuNota);
}

// Turns the totals into final values and stores them in one transaction. It changes the values in
// avaliacoes_ in place, so it must run once per loading: a second run would add the item questions
// again.
void TdmAvalFornec::CalculaResultados(int codParc, int codProd, int numCotacao, int nuNota) {
  if (dhAvaliacao_ == 0) dhAvaliacao_ = dm_.DataHoraServidor();
  // The criterion belongs to the question, so the first entry found for the pair is enough.
  auto criterio = [&](int aval, int perg) {
    for (const Pergunta& p : perguntas_)
      if (p.CODAVAL == aval && p.CODPERG == perg) return p.CRITERIO;
    return QString();
  };
  auto base = [&](int aval) {
    for (const BaseSemProduto& b : basesSemProduto_)
      if (b.CODAVAL == aval) return b.VALOR;
    return 0.0;
  };
  dm_.dba.InOwnTransaction([&] {
    // Several answers of one item question combine by its criterion.
    for (Avaliacao& a : avaliacoes_) {
      for (const PerguntaItem& pi : perguntasItem_) {
        if (pi.CODAVAL != a.CODAVAL) continue;
        double valor = pi.VALOR;
        // With a single answer its value stands. With answers of 6 and 9, criterion E gives 7.5, M
        // gives 9 and the others give 6.
        if (pi.QTD >= 2) {
          const QString c = criterio(pi.CODAVAL, pi.CODPERG);
          if (c == QLatin1String("E"))
            valor = pi.VALOR / pi.QTD;
          else if (c == QLatin1String("M"))
            valor = pi.MAX;
          else
            valor = pi.MIN;
        }
        // All products of the question receive the combined value, not their own score.
        if (numCotacao != 0)
          for (PerguntaCotacao& pc : perguntasCotacao_)
            if (pc.CODAVAL == pi.CODAVAL && pc.CODPERG == pi.CODPERG) pc.VALOR = valor;
        a.VALOR += valor;
        // Added once per question, however many products answered it, which matches the one
        // combined value above.
        a.PESO += pi.PESO;
      }
    }
    for (Avaliacao& a : avaliacoes_) {
      // The division has to wait until the loop above has added the item questions and their
      // weights. Scores of 8 with weight 2 and 6 with weight 1 give 22 / 3, about 7.33. Other
      // result types keep the sum.
      if (a.TIPORESULT == QLatin1String("E")) a.VALOR = a.VALOR / (a.PESO == 0 ? 1 : a.PESO);
      const bool temValido = std::any_of(resultadosValidos_.cbegin(), resultadosValidos_.cend(),
                                         [&](const ResultadoValido& v) { return v.CODAVAL == a.CODAVAL; });
      // Skips only the supplier-level row; the rows of the note or quotation further down are
      // written all the same.
      if (temValido) continue;
      // One supplier-level result per supplier and product answered outside
      // notes and quotations.
      QList<QPair<int, int>> gravados;
      for (const Pergunta& p : perguntas_) {
        if (p.CODAVAL != a.CODAVAL || !p.Respondida || p.NUNOTA != 0 || p.NUMCOTACAO != 0) continue;
        if (p.REGRESP != QLatin1String("P") && p.REGRESP != QLatin1String("F")) continue;
        // Several questions usually share a supplier and product, so the pair is remembered to
        // keep one row for it. The value stored is that of the whole evaluation.
        const QPair<int, int> chave{p.CODPARC, p.CODPROD};
        if (gravados.contains(chave)) continue;
        gravados << chave;
        GravaResultado(p.CODPARC, a.CODAVAL, impostos::ArredondaDec(a.VALOR, 2), p.CODPROD);
      }
    }
    // Leaves only the lambda, so the transaction ends normally with the supplier-level rows
    // written so far.
    if (nuNota == 0 && numCotacao == 0) return;
    QList<ResultadoProduto> produtos = resultadosProduto_;
    std::stable_sort(produtos.begin(), produtos.end(), [](const ResultadoProduto& x, const ResultadoProduto& y) {
      return x.CODAVAL != y.CODAVAL ? x.CODAVAL < y.CODAVAL : x.CODPROD < y.CODPROD;
    });
    for (const Avaliacao& a : avaliacoes_) {
      // The row without a product carries the result of the evaluation for the whole note or
      // quotation; the rows per product follow it.
      GravaResultado(codParc, a.CODAVAL, impostos::ArredondaDec(a.VALOR, 2), 0, nuNota, numCotacao);
      for (const ResultadoProduto& rp : produtos) {
        if (rp.CODAVAL != a.CODAVAL) continue;
        // A product is worth its own answers plus the header and supplier answers. With 12 of its
        // own, a base of 16 and a total weight of 3, type E gives 28 / 3, stored as 9.33.
        double valor = rp.VALOR + base(a.CODAVAL);
        if (a.TIPORESULT == QLatin1String("E")) valor /= a.PESO == 0 ? 1 : a.PESO;
        GravaResultado(codParc, a.CODAVAL, impostos::ArredondaDec(valor, 2), rp.CODPROD, nuNota, numCotacao);
      }
    }
  });
  Q_UNUSED(codProd);
}

// Adds a new row on each call and changes no existing one. The readers pick the latest by date or
// validity, so earlier results remain as a record.
void TdmAvalFornec::GravaResultado(int codParc, int codAval, double valor, int codProd, int nuNota, int numCotacao) {
  if (dhAvaliacao_ == 0) dhAvaliacao_ = dm_.DataHoraServidor();
  const qint64 nuRav = dm_.PegaCodigo(QStringLiteral("TGVRAV"), QStringLiteral("NURAV"), 1, 0);
  // One value serves both DTRAV and DHALTER, and it is the same for all rows of a run.
  const QDateTime dh = os::ToQDateTime(dhAvaliacao_);
  dm_.dba.ExecSQL(
      QStringLiteral("INSERT INTO TGVRAV (NURAV, CODAVAL, CODPARC, CODPROD, NUNOTA, NUMCOTACAO, DTRAV, VALOR, CODUSU, "
                     "DHALTER, VALIDADE) VALUES (:NURAV, :CODAVAL, :CODPARC, :CODPROD, :NUNOTA, :NUMCOTACAO, :DTRAV, "
                     ":VALOR, :CODUSU, :DHALTER, :VALIDADE)"),
      {{QStringLiteral("NURAV"), {nuRav, db::FieldType::Integer}},
       {QStringLiteral("CODAVAL"), {codAval, db::FieldType::Integer}},
       {QStringLiteral("CODPARC"), {codParc, db::FieldType::Integer}},
       {QStringLiteral("CODPROD"), dmAvalFornec::AvalInteiroOuNulo(codProd)},
       {QStringLiteral("NUNOTA"), dmAvalFornec::AvalInteiroOuNulo(nuNota)},
       {QStringLiteral("NUMCOTACAO"), dmAvalFornec::AvalInteiroOuNulo(numCotacao)},
       {QStringLiteral("DTRAV"), {dh, db::FieldType::DateTime}},
       {QStringLiteral("VALOR"), {valor, db::FieldType::Float}},
       {QStringLiteral("CODUSU"), {dm_.CodUsuLogado, db::FieldType::Integer}},
       {QStringLiteral("DHALTER"), {dh, db::FieldType::DateTime}},
       {QStringLiteral("VALIDADE"), {os::ToQDateTime(ValidadeAvaliacao(codAval)), db::FieldType::DateTime}}});
}

// Returns the quotation result query limited to the evaluations of the last run. The caller still
// has to bind NUMCOTACAO and CODPARC.
QStringList TdmAvalFornec::SqlResultadoCotacaoAvaliadas() const {
  // The evaluated codes are integers of our own; they are checked as such
  // before they stand in the text.
  const QString lista = avaliacoesAvaliadas_.isEmpty()
                            ? QString()
                            : JuntaListaInteiros(QString(avaliacoesAvaliadas_).replace(QLatin1Char(','), QLatin1Char('\n')),
                                                 QStringLiteral(","));
  QStringList sql = sqlResultadoCotacao_;
  // With the codes 3,7 the marker becomes AND RAV.CODAVAL IN (3,7). With none it becomes AND 1 =
  // 0, so the query gives no rows; leaving the marker empty would return the results of all
  // evaluations.
  for (QString& linha : sql)
    linha.replace(QStringLiteral("/*AVALIACAOCOTACAO*/"),
                  lista.isEmpty() ? QStringLiteral("AND 1 = 0") : QStringLiteral("AND RAV.CODAVAL IN (") + lista +
                                                                      QStringLiteral(")"));
  return sql;
}
