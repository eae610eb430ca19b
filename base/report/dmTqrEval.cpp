/*
 * Prepares what report expressions need in order to be evaluated: it registers the report and
 * business functions, publishes the logged user's code and name as functions, and makes sure the
 * accounting module exists. The constructor builds the module's queries first and then calls
 * DataModuleCreate, which does the registering. Without the central module only the two function
 * sets are registered, and the queries have no connection.
 */
#include "base/report/dmTqrEval.h"

#include <QCoreApplication>
#include <QPointer>

#include "base/DmTSI.h"
#include "base/report/dmTCB.h"
#include "base/report/funcoesNegocio.h"
#include "base/report/funcoesRelatorio.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/expr/Avaliador.h"

namespace tqreval {
QPointer<TdmTqrEval>& Instancia() {
  static QPointer<TdmTqrEval> instancia;
  return instancia;
}

// The query belongs to dono, which frees it. The SQL may be empty when the text is to be set
// later.
db::Query* NovaQuery(QObject* dono, db::Connection* conexao, const char* nome, const QStringList& sql) {
  auto* q = new db::Query(dono, conexao);
  q->setObjectName(QLatin1String(nome));
  q->SQL = sql;
  return q;
}

// A value of the evaluator's environment: a function without arguments
// answering the quoted constant's text.
void DefineAmbiente(const QString& nome, const QString& valor) {
  // The lambda holds its own copy of the text, so the function goes on answering the value given
  // here even if the logged user changes afterwards. Called with any argument, it answers an
  // error.
  expr::RegistraFuncao({nome, QStringLiteral("Outra"), nome + QStringLiteral("|"), QStringLiteral("7"),
                        [valor](const QList<expr::Resultado>& a) {
                          if (!a.isEmpty()) return expr::Resultado::DeErro(QString());
                          return expr::Resultado::DeTexto(valor);
                        }});
}
}  // namespace tqreval

TdmTqrEval::TdmTqrEval(QObject* dono) : QObject(dono) {
  setObjectName(QStringLiteral("dmTqrEval"));
  if (!tqreval::Instancia()) tqreval::Instancia() = this;
  db::Connection* c = DmTSIExiste() ? &DmTSI().dba : nullptr;
  // The period includes REFERENCIA and excludes DTREF: from 1 to 10 March it sums the entries of 1
  // to 9 March.
  queSaldoDiasReal = tqreval::NovaQuery(this, c, "queSaldoDiasReal",
                               {QStringLiteral("SELECT SUM(T7.VLRLANC * T7.RECDESP) AS VALOR FROM TGFMBC T7 "
                                               "WHERE T7.CODCTABCOINT = :CODCTABCOINT AND T7.DTLANC >= :REFERENCIA "
                                               "AND T7.DTLANC < :DTREF")});
  // Uses the same half-open period as queSaldoDiasReal, but on the reconciliation date and only
  // for reconciled entries.
  queSaldoDiasBco = tqreval::NovaQuery(this, c, "queSaldoDiasBco",
                              {QStringLiteral("SELECT SUM(T3.VLRLANC * T3.RECDESP) AS VALOR FROM TGFMBC T3 "
                                              "WHERE T3.CODCTABCOINT = :CODCTABCOINT AND T3.CONCILIADO = 'S' "
                                              "AND T3.DHCONCILIACAO >= :REFERENCIA AND T3.DHCONCILIACAO < :DTREF")});
  queUltVlr = tqreval::NovaQuery(this, c, "queUltVlr", {});  // written per call
  // The ascending order puts the nearest bracket first: with brackets 10, 20 and 30, a value of 15
  // gets the row for 20 first. No row comes back for a value above the highest bracket.
  quePesoDescontar = tqreval::NovaQuery(this, c, "quePesoDescontar",
                               {QStringLiteral("SELECT DESCONTAR FROM TGARDC WHERE CODTDC = :CODTAB AND "
                                               "VLROBTIDO >= :VLROBTIDO ORDER BY VLROBTIDO")});
  // This query and the five after it start without SQL, so their text must be set before they are
  // opened.
  queTGCINF = tqreval::NovaQuery(this, c, "queTGCINF", {});
  queTGCCAL = tqreval::NovaQuery(this, c, "queTGCCAL", {});
  incTGCCAL = tqreval::NovaQuery(this, c, "incTGCCAL", {});
  queDescProgressValor = tqreval::NovaQuery(this, c, "queDescProgressValor", {});
  queDescProgressPerc = tqreval::NovaQuery(this, c, "queDescProgressPerc", {});
  queDescProgressBase = tqreval::NovaQuery(this, c, "queDescProgressBase", {});
  // Comes last because DataModuleCreate hands this module to the central one, by then with its
  // queries in place.
  DataModuleCreate();
}

TdmTqrEval::~TdmTqrEval() { DataModuleDestroy(); }

void TdmTqrEval::DataModuleCreate() {
  RegistraFuncoesRelatorio();
  RegistraFuncoesNegocio();
  // The steps below read the central module, so they are skipped when it does not exist.
  if (!DmTSIExiste()) return;
  TDmTSI& dm = DmTSI();
  dm.AdaptaCamposDataModule(this);
  // The pointer is not kept: the TDmTCB constructor registers the object, and the central module
  // owns it.
  if (!DmTCBExiste()) new TDmTCB(&DmTSI());
  tqreval::DefineAmbiente(QStringLiteral("CodigoUsuarioLogado"), QString::number(dm.CodUsuLogado));
  tqreval::DefineAmbiente(QStringLiteral("NomeUsuarioLogado"), dm.NomeUsuLogado);
}

void TdmTqrEval::DataModuleDestroy() {
  delete AvaliadorCredito;
  // Cleared so that a second call deletes nothing.
  AvaliadorCredito = nullptr;
}

TdmTqrEval& dmTqrEval() {
  if (!tqreval::Instancia()) tqreval::Instancia() = new TdmTqrEval(&DmTSI());
  return *tqreval::Instancia();
}

bool dmTqrEvalExiste() { return !tqreval::Instancia().isNull(); }

// Changes the field only when the parameter USAREXPLONGA is "S" and the field is not a memo yet,
// so repeated calls do no harm.
void TrocaCampoPorMemo(db::Query& query, db::Field& campo) {
  if (!DmTSIExiste() || DmTSI().ParamLogico(QStringLiteral("USAREXPLONGA")) != QStringLiteral("S")) return;
  if (campo.DataType() == db::FieldType::Memo) return;
  // The type is changed with the query closed, and only a query that was open is opened again. The
  // current row is not restored, so callers should do this before they start reading.
  const bool aberta = query.Active();
  if (aberta) query.Close();
  // The same field object keeps its name, label, width, size and flags.
  campo.ChangeDataType(db::FieldType::Memo);
  if (aberta) query.Open();
}
