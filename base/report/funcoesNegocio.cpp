/*
 * Computes the business values that report expressions ask for by name, such as bank balances,
 * last prices, stock, credit keys and discounts. RegistraFuncoesNegocio ties the names to
 * functions that check their arguments first and then go to the module's queries, often through
 * negocio, or to the stock and accounting modules. Money is added up as integers with four implied
 * decimals and converted by Numero on the way out. One Estado instance carries what must survive
 * between calls: queries, the last accounts, the price version and the open credit key.
 * PreparaFuncoesNegocio, DefineContasBancarias and the AnaliseCredito settings must come before
 * the functions that depend on them.
 */
#include "base/report/funcoesNegocio.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

#include "base/DmTSI.h"
#include "base/report/dmTCB.h"
#include "base/report/dmTqrEval.h"
#include "base/rotinas.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IFilDatSaldoEst.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"

// Names of this file only (the library is compiled in combined units).
namespace funcoes_neg {
using expr::Resultado;
using expr::TipoResultado;
using Args = QList<Resultado>;

// The message goes into texto as well, so a reader of either field finds it. Called without a
// message, it still gives a result of the error type.
Resultado Erro(const QString& mensagem = QString()) {
  Resultado r = Resultado::DeErro(mensagem);
  r.texto = mensagem;
  return r;
}
bool EhInteiro(const Resultado& r) { return r.tipo == TipoResultado::Inteiro; }
bool EhDecimal(const Resultado& r) { return r.tipo == TipoResultado::Decimal; }
bool EhTexto(const Resultado& r) { return r.tipo == TipoResultado::Texto; }
// Reads inteiro without looking at the type, so callers test EhInteiro first. Note numbers are
// passed on as a[n].inteiro instead, which keeps them from being narrowed to int.
int Int(const Resultado& r) { return static_cast<int>(r.inteiro); }

// A value of the currency (four implied decimals) as a result.
Resultado Numero(qint64 moeda) { return Resultado::DeDecimal(num::DeMoeda(moeda)); }

// Checks that the central module exists before touching it, so an expression evaluated too early
// ends in a readable exception.
TDmTSI& Dm() {
  if (!DmTSIExiste()) throw Exception(QStringLiteral("O módulo de dados central não foi criado."));
  return DmTSI();
}

bool Prepara() { return !Dm().BancoOracle; }  // Oracle's queries are not prepared

// A query of the module, made on first use with the module as its owner.
db::Query& QueryDoModulo(TdmTqrEval& dm, QPointer<db::Query>& q, const char* nome, const QStringList& sql,
                         bool prepara = false) {
  // The pointer is null on first use and again after the module that owned the query is destroyed;
  // the parent test catches a query that belongs to another module instance. The SQL text is set
  // only when the query is made, so one pointer must always come with the same text.
  if (!q || q->parent() != &dm) {
    q = new db::Query(&dm, &Dm().dba);
    q->setObjectName(QLatin1String(nome));
    q->SQL = sql;
    if (prepara && Prepara()) q->Prepare();
  }
  return *q;
}
// Text already present in the module's query wins; the text given here only fills an empty one.
// Changing the SQL passed by a caller therefore has no effect where the module brings its own.
db::Query& TextoSeVazio(db::Query* q, const QStringList& sql) {
  if (!q) throw Exception(QStringLiteral("O módulo das funções de relatório não tem a consulta."));
  if (q->SQL.isEmpty()) q->SQL = sql;
  return *q;
}

struct Estado {
  TEstadoFuncoesNegocio publico;
  TAnaliseCredito credito;
  // Guards contas: the QPointer turns null when the owner is destroyed, and Saldo tests it before
  // calling the function, which may refer to that owner.
  QPointer<const QObject> donoContas;
  std::function<QStringList()> contas;
  // Prepared queries of the functions.
  QPointer<db::Query> saldo, saldoBco, valorNatureza, pedidos;
  // The price-table version last read (reopened for another table or date).
  QPointer<TDmEst> versaoDe;
  // Tells "not read yet" from "read, and the table has no version for that date", which leaves
  // versaoNuTab empty. Without it a missing version would be looked up again for each product.
  bool versaoLida = false;
  int versaoTab = 0;
  TDateTime versaoData = 0;
  std::optional<int> versaoNuTab;
  // The configuration and key whose TGCINF row is open.
  QString chaveAberta;
};
Estado& TheEstado() {
  static Estado e;
  return e;
}

// Dm() is called for its check alone: a missing central module throws here, before the report
// module is reached.
TdmTqrEval& Modulo() {
  Dm();
  return dmTqrEval();
}

}  // namespace funcoes_neg

TEstadoFuncoesNegocio& EstadoFuncoesNegocio() { return funcoes_neg::TheEstado().publico; }
TAnaliseCredito& AnaliseCredito() { return funcoes_neg::TheEstado().credito; }

// A null owner also drops the function, after which Saldo gives 0 until accounts are defined
// again.
void DefineContasBancarias(const QObject* dono, std::function<QStringList()> contas) {
  funcoes_neg::TheEstado().donoContas = dono;
  funcoes_neg::TheEstado().contas = dono ? std::move(contas) : std::function<QStringList()>();
}

// Has to run before a new calculation of a report. Saldo and SaldoBco give 0 for the account they
// answered last, so a mark left from an earlier run would blank the first balance of the next one.
// The price version, the accumulated balance and the remembered dates are left as they are.
void PreparaFuncoesNegocio() {
  EstadoFuncoesNegocio().UltimaContaSaldo = 0;
  EstadoFuncoesNegocio().UltimaContaSaldoBco = 0;
}

// ---- operations on the module's datasets -------------------------------------------

namespace negocio {

namespace {
// Shared by the real and the reconciled movement, which differ in the query they pass. Times are
// cut off both dates, so a data of 45000.75 binds DTREF as 45001. The result has four implied
// decimals, 12.34 being 123400, and no row counts as 0.
qint64 MovimentoPeriodo(db::Query* q, int conta, TDateTime data, TDateTime referencia) {
  if (!q) throw Exception(QStringLiteral("O módulo das funções de relatório não tem a consulta."));
  q->Close();
  q->ParamByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(conta);
  q->ParamByName(QStringLiteral("REFERENCIA")).SetAsDate(std::trunc(referencia));
  q->ParamByName(QStringLiteral("DTREF")).SetAsDate(std::trunc(data) + 1);  // the whole day included
  q->Open();
  const qint64 v = q->Eof() ? 0 : num::ParaMoeda(q->FieldByName(QStringLiteral("VALOR")).AsFloat());
  q->Close();
  return v;
}

// A 0 in SEQUENCIA or CODTIPDESC switches that condition off: sequence 0 with type 5 takes the
// discounts of type 5 on all items of the note.
QStringList FiltroDescontos() {
  return {QStringLiteral("WHERE NUNOTA = :NUNOTA AND (:SEQUENCIA = 0 OR SEQUENCIA = :SEQUENCIA) "
                         "AND (:CODTIPDESC = 0 OR CODTIPDESC = :CODTIPDESC)")};
}

// Reads the first row and ignores the rest, so the ORDER BY of the query given decides which value
// counts. A note without rows gives 0.
double PrimeiroValor(db::Query& q, qint64 nuNota, int sequencia, int codTipDesc, const QString& campo) {
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  q.ParamByName(QStringLiteral("CODTIPDESC")).SetAsInteger(codTipDesc);
  q.Open();
  const double v = q.Eof() ? 0 : q.FieldByName(campo).AsFloat();
  q.Close();
  return num::DeMoeda(num::ParaMoeda(v));  // four decimals
}
}  // namespace

qint64 MovimentoRealPeriodo(TdmTqrEval& dm, int conta, TDateTime data, TDateTime referencia) {
  return MovimentoPeriodo(dm.queSaldoDiasReal, conta, data, referencia);
}

qint64 MovimentoConciliadoPeriodo(TdmTqrEval& dm, int conta, TDateTime data, TDateTime referencia) {
  return MovimentoPeriodo(dm.queSaldoDiasBco, conta, data, referencia);
}

// Groups the sales of a product by date, newest first, and returns the average unit value of the
// first date. With INDITENS at 1, two items on that date of 10 units for 100.00 and 30 units for
// 260.00 give 360 / 40 = 9.00, returned as 90000. A date whose quantities add up to 0 gives 0,
// which avoids the division.
qint64 UltimoValor(TdmTqrEval& dm, int codProd, int codTipOper, const QString& tops, const QString& tipMov) {
  if (!dm.queUltVlr) throw Exception(QStringLiteral("O módulo das funções de relatório não tem a consulta."));
  db::Query& q = *dm.queUltVlr;
  q.Close();
  const TDmTSI& central = funcoes_neg::Dm();
  // TOP 1 is written for these two engines; on others the whole list is selected and the first row
  // alone is read, with the same result.
  const bool top = central.BancoSQLServer || central.BancoAnywhere;
  // Every value is bound: the list of operation types becomes one parameter
  // per code (a code that is no integer refuses the call).
  QStringList sql{
      (top ? QStringLiteral("SELECT TOP 1 ") : QStringLiteral("SELECT ")) +
          QStringLiteral("C.DTNEG, CASE WHEN SUM(I.QTDNEG) = 0 THEN 0 ELSE "
                         "SUM((I.VLRTOT - I.VLRDESC + I.VLRIPI + I.VLRSUBST) * V.INDITENS) / SUM(I.QTDNEG) "
                         "END AS VLRUNIT"),
      QStringLiteral("FROM TGFCAB C, TGFITE I, VGFCAB V")};
  QList<int> codigos;
  // A list of operation types replaces both tipMov and codTipOper, which are then not used. The
  // text "10, 20" becomes IN (:TOP0, :TOP1) with 10 and 20 bound to them.
  if (!tops.trimmed().isEmpty()) {
    QStringList marcas;
    for (const QString& parte : tops.split(QLatin1Char(','))) {
      bool ok = false;
      const int codigo = parte.trimmed().toInt(&ok);
      // An empty part is no integer either, so "10,,20" is refused as a whole rather than read as
      // two codes.
      if (!ok) throw Exception(QStringLiteral("Lista de tipos de operação inválida: ") + tops);
      // The marker takes the list size before the code is added, so its number equals the index
      // the binding loop uses later. Swapping these two lines would shift each name by one.
      marcas << QStringLiteral(":TOP%1").arg(codigos.size());
      codigos << codigo;
    }
    sql << QStringLiteral("WHERE CODTIPOPER IN (") + marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
  } else {
    sql << QStringLiteral("WHERE C.TIPMOV = :TIPMOV");
    // The condition exists only for a code other than 0. The binding further down repeats the same
    // test, because otherwise it would set a parameter the text does not contain.
    if (codTipOper != 0) sql << QStringLiteral("AND C.CODTIPOPER = :CODTIPOPER");
  }
  sql << QStringLiteral("AND I.CODPROD = :CODPROD") << QStringLiteral("AND I.NUNOTA = C.NUNOTA")
      << QStringLiteral("AND C.NUNOTA = V.NUNOTA") << QStringLiteral("GROUP BY C.DTNEG")
      << QStringLiteral("ORDER BY 1 DESC");
  q.SQL = sql;
  for (int i = 0; i < codigos.size(); ++i) q.ParamByName(QStringLiteral("TOP%1").arg(i)).SetAsInteger(codigos[i]);
  if (codigos.isEmpty()) {
    // A longer type carries its own quotes ('V'): the value is what they hold.
    QString tipo = tipMov;
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (tipo.size() >= 2 && tipo.startsWith(QLatin1Char('\'')) && tipo.endsWith(QLatin1Char('\'')))
      tipo = tipo.mid(1, tipo.size() - 2);
    q.ParamByName(QStringLiteral("TIPMOV")).SetAsString(tipo);
    if (codTipOper != 0) q.ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
  }
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.Open();
  const qint64 v = q.Eof() ? 0 : num::ParaMoeda(q.FieldByName(QStringLiteral("VLRUNIT")).AsFloat());
  q.Close();
  return v;
}

// A missing row is an error here and not a weight of 0, so the expression stops instead of
// printing an undiscounted weight. The query is closed on both ways out.
double PesoDescontar(TdmTqrEval& dm, int codTab, double valor) {
  if (!dm.quePesoDescontar) throw Exception(QStringLiteral("O módulo das funções de relatório não tem a consulta."));
  db::Query& q = *dm.quePesoDescontar;
  q.Close();
  q.ParamByName(QStringLiteral("CODTAB")).SetAsInteger(codTab);
  q.ParamByName(QStringLiteral("VLROBTIDO")).SetAsFloat(valor);
  q.Open();
  if (q.Eof()) {
    q.Close();
    QString texto = QString::number(valor, 'f', 2);
    texto.replace(QLatin1Char('.'), os::Regional().DecimalSeparator);
    throw Exception(QStringLiteral("Tabela %1 com valor obtido %2 não tem cadastro de peso a descontar.")
                        .arg(codTab)
                        .arg(texto));
  }
  const double v = q.FieldByName(QStringLiteral("DESCONTAR")).AsFloat();
  q.Close();
  return v;
}

// Adds up the discounts of the note, narrowed by item and discount type where these are not 0.
// Note numbers of 0 or less return 0 without touching the query.
double DescontoProgressivoValor(TdmTqrEval& dm, qint64 nuNota, int sequencia, int codTipDesc) {
  if (nuNota <= 0) return 0;
  db::Query& q = funcoes_neg::TextoSeVazio(
      dm.queDescProgressValor,
      QStringList{QStringLiteral("SELECT SUM(VLRDESC) AS VLRDESC FROM TGFNDP")} + FiltroDescontos());
  return PrimeiroValor(q, nuNota, sequencia, codTipDesc, QStringLiteral("VLRDESC"));
}

// Unlike the value and the base, the text given here matches SEQUENCIA and CODTIPDESC exactly, so
// 0 is no wildcard. Of several rows, the one with the lowest ORDEM gives the percentage.
double DescontoProgressivoPercentual(TdmTqrEval& dm, qint64 nuNota, int sequencia, int codTipDesc) {
  if (nuNota <= 0) return 0;
  db::Query& q = funcoes_neg::TextoSeVazio(
      dm.queDescProgressPerc, {QStringLiteral("SELECT PERCDESC FROM TGFNDP"),
                               QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA "
                                              "AND CODTIPDESC = :CODTIPDESC"),
                               QStringLiteral("ORDER BY ORDEM")});
  return PrimeiroValor(q, nuNota, sequencia, codTipDesc, QStringLiteral("PERCDESC"));
}

// Accepts 0 as a wildcard like the value, but takes the base of the first row by ORDEM instead of
// a sum.
double DescontoProgressivoBase(TdmTqrEval& dm, qint64 nuNota, int sequencia, int codTipDesc) {
  if (nuNota <= 0) return 0;
  db::Query& q = funcoes_neg::TextoSeVazio(
      dm.queDescProgressBase, QStringList{QStringLiteral("SELECT BASEDESC FROM TGFNDP")} + FiltroDescontos() +
                                  QStringList{QStringLiteral("ORDER BY ORDEM")});
  return PrimeiroValor(q, nuNota, sequencia, codTipDesc, QStringLiteral("BASEDESC"));
}

// Evaluates a credit formula to a number. The text is upper-cased and loses its & signs first, so
// "&renda * 2" is evaluated as "RENDA * 2"; quoted text inside a formula is changed in the same
// way. The evaluator set in AnaliseCredito has priority, and a plain one serves when none is set.
// A blank formula is worth 0.
double ResolveFormula(const QString& formula) {
  const QString texto = formula.trimmed().toUpper().remove(QLatin1Char('&'));
  if (texto.isEmpty()) return 0;
  expr::Resultado r;
  if (AnaliseCredito().Avalia) {
    r = AnaliseCredito().Avalia(texto);
  } else {
    expr::Avaliador avaliador;
    r = avaliador.Avalia(texto);
  }
  switch (r.tipo) {
    case expr::TipoResultado::Inteiro:
    case expr::TipoResultado::Decimal:
      return r.ComoNumero();
    // A text result still counts when it reads as a number. Kinds not listed here, errors
    // included, leave the switch and end in the exception, which carries the formula as evaluated.
    case expr::TipoResultado::Texto:
      return os::StrToFloat(r.texto);
    default:
      break;
  }
  throw Exception(QStringLiteral("ERRO NA RESOLUÇÃO DA FÓRMULA: ") + (r.erro.isEmpty() ? r.texto : r.erro) +
                  QLatin1Char('\r') + texto);
}

// The TIPO of the key in TGCINF decides the answer: C is calculated and stored once per analysis
// date, L gives a stored text, S and V a stored number. The customer, the credit configuration and
// the date come from AnaliseCredito, which must be filled in first. Stored results live in TGCCAL,
// where the newest row by DTCALC is read.
expr::Resultado ValorChaveCredito(TdmTqrEval& dm, const QString& chave) {
  const TAnaliseCredito& a = AnaliseCredito();
  funcoes_neg::Estado& e = funcoes_neg::TheEstado();
  db::Query& inf = funcoes_neg::TextoSeVazio(
      dm.queTGCINF, {QStringLiteral("SELECT CHAVE, TIPO, FORMULA FROM TGCINF"),
                     QStringLiteral("WHERE CHAVE = :CHAVE AND CODCRED = :CODCRED")});
  db::Query& cal = funcoes_neg::TextoSeVazio(
      dm.queTGCCAL, {QStringLiteral("SELECT CHAVE, CODCRED, CODPARC, DTCALC, VALOR, FORMULA FROM TGCCAL"),
                     QStringLiteral("WHERE CHAVE = :CHAVE AND CODCRED = :CODCRED AND CODPARC = :CODPARC"),
                     QStringLiteral("ORDER BY DTCALC DESC")});
  db::Query& inc = funcoes_neg::TextoSeVazio(
      dm.incTGCCAL, {QStringLiteral("SELECT CHAVE, CODCRED, CODPARC, DTCALC, VALOR, FORMULA, CODUSU, DIGITADO"),
                     QStringLiteral("FROM TGCCAL"),
                     QStringLiteral("WHERE CHAVE = :CHAVE AND CODCRED = :CODCRED AND CODPARC = :CODPARC "
                                    "AND DTCALC = :DTCALC")});
  inc.RequestLive = true;  // the row of the analysis date is appended through it

  // The key's row stays open while the same key is asked again.
  const QString aberta = QString::number(a.CodCred) + QLatin1Char('|') + chave;
  // The remembered text holds the configuration and the key, such as "3|RENDA", so a change of
  // either one reopens the row. The Active test covers a query that was closed or replaced in the
  // meantime.
  if (!inf.Active() || e.chaveAberta != aberta) {
    inf.Close();
    inf.ParamByName(QStringLiteral("CHAVE")).SetAsString(chave);
    inf.ParamByName(QStringLiteral("CODCRED")).SetAsInteger(a.CodCred);
    inf.Open();
    e.chaveAberta = aberta;
  }
  const QString tipoTexto = inf.Eof() ? QString() : inf.FieldByName(QStringLiteral("TIPO")).AsString();
  const QChar tipo = tipoTexto.isEmpty() ? QLatin1Char(' ') : tipoTexto.at(0);
  const QString formulaChave = inf.Eof() ? QString() : inf.FieldByName(QStringLiteral("FORMULA")).AsString();

  cal.Close();
  cal.ParamByName(QStringLiteral("CHAVE")).SetAsString(chave);
  cal.ParamByName(QStringLiteral("CODCRED")).SetAsInteger(a.CodCred);
  cal.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(a.CodParc);
  cal.Open();
  const bool temValor = !cal.Eof();
  const double valor = temValor ? cal.FieldByName(QStringLiteral("VALOR")).AsFloat() : 0;
  // Whole days are compared below, so a result stored at 45000.7 still counts for an analysis at
  // 45000.2.
  const TDateTime dtCalc = temValor ? std::trunc(cal.FieldByName(QStringLiteral("DTCALC")).AsDateTime()) : 0;
  const QString formulaGuardada = temValor ? cal.FieldByName(QStringLiteral("FORMULA")).AsString() : QString();
  cal.Close();

  if (tipo == QLatin1Char('C')) {
    // A newest row from the analysis date is used as it is. A key without a formula cannot be
    // recalculated, so it keeps its newest stored value whatever its date, or 0 when it has none.
    if (dtCalc == std::trunc(a.Data) || formulaChave.trimmed().isEmpty()) return expr::Resultado::DeDecimal(valor);
    // The newest row may be later than the analysis date. With an analysis on the 10th and a
    // newest row of the 15th, a row of the 10th can still exist; this look-up by exact date finds
    // it and avoids a second one for that day.
    inc.Close();
    inc.ParamByName(QStringLiteral("CHAVE")).SetAsString(chave);
    inc.ParamByName(QStringLiteral("CODCRED")).SetAsInteger(a.CodCred);
    inc.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(a.CodParc);
    inc.ParamByName(QStringLiteral("DTCALC")).SetAsDate(std::trunc(a.Data));
    inc.Open();
    if (!inc.Eof()) {
      const double v = inc.FieldByName(QStringLiteral("VALOR")).AsFloat();
      inc.Close();
      return expr::Resultado::DeDecimal(v);
    }
    // The formula is resolved before Append, so one that fails throws before a new row has been
    // started.
    const double resultado = ResolveFormula(formulaChave);
    inc.Append();
    inc.FieldByName(QStringLiteral("CODCRED")).SetAsInteger(a.CodCred);
    inc.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(a.CodParc);
    // Stored as a whole day, the form the exact-date look-up above binds, so the next request for
    // this date finds the row instead of calculating again.
    inc.FieldByName(QStringLiteral("DTCALC")).SetAsDateTime(std::trunc(a.Data));
    inc.FieldByName(QStringLiteral("CHAVE")).SetAsString(chave);
    inc.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(funcoes_neg::Dm().CodUsuLogado);
    inc.FieldByName(QStringLiteral("DIGITADO")).SetAsString(QStringLiteral("N"));
    inc.FieldByName(QStringLiteral("FORMULA")).SetAsString(formulaChave);
    inc.FieldByName(QStringLiteral("VALOR")).SetAsFloat(resultado);
    inc.Post();
    inc.Close();
    return expr::Resultado::DeDecimal(resultado);
  }
  // The text comes from the FORMULA column of the newest TGCCAL row, not from the key's own
  // formula in TGCINF. Without a stored row it is empty.
  if (tipo == QLatin1Char('L')) return expr::Resultado::DeTexto(formulaGuardada);
  if (tipo == QLatin1Char('S') || tipo == QLatin1Char('V')) return expr::Resultado::DeDecimal(valor);
  // A key of no known type has no value.
  return expr::Resultado::DeDecimal(0);
}

}  // namespace negocio

// ---- the functions -------------------------------------------------------------------

namespace funcoes_neg {

// The date of Saldo and SaldoBco: the text read as a date and time, whole
// days; 0 when missing or unreadable.
TDateTime DataDoSaldo(const Args& a) {
  if (a.size() < 2) return 0;
  TDateTime d = 0;
  if (!os::TryStrToDateTime(a[1].ComoTexto(), d)) return 0;
  return std::trunc(d);
}

// Takes the latest recorded balance on or before the date and adds the movement since then. A
// balance of 1000.00 recorded on 1 March and a movement of 250.00 up to 20 March give 1250.00,
// returned as 12500000. Without a recorded balance, both the balance and its reference date are 0,
// and the movement is asked from that zero date.
qint64 SaldoDaConta(QPointer<db::Query>& consulta, const char* nome, const QString& coluna, bool conciliado, int conta,
                    TDateTime data) {
  TdmTqrEval& dm = Modulo();
  // The column name is part of the SQL text, so the real and the reconciled balance each need a
  // query pointer of their own.
  db::Query& q = QueryDoModulo(dm, consulta, nome,
                               {QStringLiteral("SELECT T1.REFERENCIA, T1.") + coluna + QLatin1Char(' '),
                                QStringLiteral("FROM TGFSBC T1 "), QStringLiteral("WHERE T1.CODCTABCOINT = :CODCTABCOINT"),
                                QStringLiteral("AND T1.REFERENCIA = ( "), QStringLiteral("       SELECT MAX(REFERENCIA)"),
                                QStringLiteral("       FROM TGFSBC T2"),
                                QStringLiteral("       WHERE T2.CODCTABCOINT   = :CODCTABCOINT"),
                                QStringLiteral("       AND T2.REFERENCIA    <= :DTREF)")},
                               true);
  q.Close();
  q.ParamByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(conta);
  q.ParamByName(QStringLiteral("DTREF")).SetAsDate(data);
  q.Open();
  TDateTime referencia = 0;
  qint64 saldo = 0;
  if (!q.Eof()) {
    referencia = q.FieldByName(QStringLiteral("REFERENCIA")).AsDateTime();
    saldo = num::ParaMoeda(q.FieldByName(coluna).AsFloat());
  }
  q.Close();
  return saldo + (conciliado ? negocio::MovimentoConciliadoPeriodo(dm, conta, data, referencia)
                             : negocio::MovimentoRealPeriodo(dm, conta, data, referencia));
}

Resultado Saldo(const Args& a) {
  if (a.isEmpty() || a.size() > 2 || !EhInteiro(a[0])) return Erro();
  const int conta = Int(a[0]);
  const TDateTime data = DataDoSaldo(a);
  if (data == 0) return Numero(0);
  Estado& e = TheEstado();
  // The same account asked twice in a row gives 0 the second time. Three lines of account 5 with a
  // balance of 800 yield 800, 0 and 0, so a sum over them counts the balance once; another account
  // in between makes 5 count again. Account 0, meaning all accounts, is exempt.
  if (conta != 0 && conta == e.publico.UltimaContaSaldo) return Numero(0);
  if (!e.donoContas || !e.contas) return Numero(0);
  qint64 total = 0;
  if (conta != 0) {
    total = SaldoDaConta(e.saldo, "queSaldo", QStringLiteral("SALDOREAL"), false, conta, data);
  } else {
    // Adds up the accounts the owner lists at this moment. A line that is not an integer is
    // skipped without an error.
    for (const QString& linha : e.contas()) {
      bool ok = false;
      const int codigo = linha.trimmed().toInt(&ok);
      if (ok) total += SaldoDaConta(e.saldo, "queSaldo", QStringLiteral("SALDOREAL"), false, codigo, data);
    }
  }
  // Set after the calculation, so a query that throws does not mark the account as answered. A
  // total over all accounts stores 0, which lets any single account be answered afresh.
  e.publico.UltimaContaSaldo = conta;
  return Numero(total);
}

Resultado SaldoBco(const Args& a) {
  if (a.isEmpty() || a.size() > 2 || !EhInteiro(a[0])) return Erro();
  const int conta = Int(a[0]);
  const TDateTime data = DataDoSaldo(a);
  if (data == 0) return Numero(0);
  Estado& e = TheEstado();
  // Here account 0 has no special meaning, and right after PreparaFuncoesNegocio it equals the
  // cleared mark and gives 0. The account list of Saldo is not needed either.
  if (conta == e.publico.UltimaContaSaldoBco) return Numero(0);
  const qint64 total = SaldoDaConta(e.saldoBco, "queSaldoBco", QStringLiteral("SALDOBCO"), true, conta, data);
  e.publico.UltimaContaSaldoBco = conta;
  return Numero(total);
}

// Starts a running balance that AcumuladoCta continues. The total is cleared before the arguments
// are checked, so a call in error also leaves 0 and not the previous account's balance.
Resultado SaldoCta(const Args& a) {
  TEstadoFuncoesNegocio& e = EstadoFuncoesNegocio();
  e.AcumuladoCta = 0;
  if (a.size() != 2 || !EhInteiro(a[0]) || !EhTexto(a[1])) return Erro();
  TDateTime data = 0;
  if (!os::TryStrToDateTime(a[1].texto, data)) return Erro();
  Modulo();  // creates the accounting module when absent
  TDmTCB& tcb = DmTCB();
  e.AcumuladoCta = tcb.SaldoConta(tcb.CodEmp, Int(a[0]), std::trunc(data), 0, 999999999);
  return Numero(e.AcumuladoCta);
}

Resultado AcumuladoCta(const Args& a) {
  if (a.size() != 1 || !EhDecimal(a[0])) return Erro();
  TEstadoFuncoesNegocio& e = EstadoFuncoesNegocio();
  // After a SaldoCta of 500.00, calls with 120.00 and -20.00 return 620.00 and 600.00. The calls
  // must follow the order of the printed lines, and an integer argument is refused, since the type
  // test asks for a decimal.
  e.AcumuladoCta += num::ParaMoeda(a[0].decimal);
  return Numero(e.AcumuladoCta);
}

Resultado UltVlr(const Args& a) {
  if (a.size() < 2 || !EhInteiro(a[0])) return Erro();
  int codTipOper = 0;
  QString tops, tipMov;
  // With two arguments the length of the text chooses its meaning: "V" is a movement type, "10,20"
  // a list of operation types. With three, the operation type comes second and the movement type
  // third.
  if (a.size() == 2) {
    if (!EhTexto(a[1])) return Erro();
    if (a[1].texto.size() == 1) tipMov = a[1].texto;
    else tops = a[1].texto;
  } else {
    if (!EhInteiro(a[1]) || !EhTexto(a[2])) return Erro();
    codTipOper = Int(a[1]);
    tipMov = a[2].texto;
  }
  return Numero(negocio::UltimoValor(Modulo(), Int(a[0]), codTipOper, tops, tipMov));
}

Resultado Preco(const Args& a) {
  if (a.size() < 2 || a.size() > 5 || !EhInteiro(a[0]) || !EhInteiro(a[1])) return Erro();
  if ((a.size() > 2 && !EhTexto(a[2])) || (a.size() > 3 && !EhInteiro(a[3])) || (a.size() > 4 && !EhTexto(a[4])))
    return Erro();
  const int codTab = Int(a[0]);
  // Missing arguments fall back to the server's date, location 0 and a control of one blank, which
  // also replaces an empty control.
  const TDateTime data = a.size() > 2 ? os::StrToDate(a[2].texto) : Dm().DataServidor();
  const int codLocal = a.size() > 3 ? Int(a[3]) : 0;
  QString controle = a.size() > 4 ? a[4].texto : QString();
  if (controle.isEmpty()) controle = QStringLiteral(" ");
  TDmEst& est = RegistroDmEst::Instancia();
  Estado& e = TheEstado();
  // The version depends on the table and the date but not on the product, so a price list looks it
  // up once and then asks ObtemPreco per product. The module is part of the comparison because a
  // version read through another instance is not reused.
  if (!e.versaoLida || e.versaoDe != &est || e.versaoTab != codTab || e.versaoData != data) {
    e.versaoNuTab = est.VersaoTabelaPreco(codTab, data);
    e.versaoDe = &est;
    e.versaoTab = codTab;
    e.versaoData = data;
    e.versaoLida = true;
  }
  if (!e.versaoNuTab) return Resultado::DeDecimal(0);
  return Resultado::DeDecimal(est.ObtemPreco(*e.versaoNuTab, Int(a[1]), controle, data, codLocal));
}

// The first three arguments of SaldoEst and MovtoEst: integers.
std::optional<Resultado> ErroEmpresaLocalProduto(const Args& a) {
  // Reads three arguments without counting them, so callers check the size first. No value
  // returned means that all three are integers.
  if (!EhInteiro(a[0])) return Erro(QStringLiteral("Tipo do parâmetro Cód.Empresa inválido."));
  if (!EhInteiro(a[1])) return Erro(QStringLiteral("Tipo do parâmetro Cód.Local inválido."));
  if (!EhInteiro(a[2])) return Erro(QStringLiteral("Tipo do parâmetro Cód.Produto inválido."));
  return std::nullopt;
}

// R counts reserved quantities, B the stock, A both; another text switches both off. The flags
// stay on the shared stock module, so they are set again before each calculation.
void TipoDeEstoque(TDmEst& est, const QString& tipo) {
  est.ConsideraReservado = tipo == QLatin1String("R") || tipo == QLatin1String("A");
  est.ConsideraEstoque = tipo == QLatin1String("B") || tipo == QLatin1String("A");
}

Resultado SaldoEst(const Args& a) {
  if (a.size() < 3 || a.size() > 6) return Erro(QStringLiteral("Qtd de parâmetros inválida."));
  if (auto erro = ErroEmpresaLocalProduto(a)) return *erro;
  if ((a.size() > 3 && !EhTexto(a[3])) || (a.size() > 4 && !EhTexto(a[4])))
    return Erro(QStringLiteral("Tipo dos argumentos inválido."));
  if (a.size() > 5 && !EhInteiro(a[5])) return Erro(QStringLiteral("Tipo do parâmetro Cód.Parceiro inválido."));
  TDmEst& est = RegistroDmEst::Instancia();
  TipoDeEstoque(est, a.size() > 3 ? a[3].texto : QStringLiteral("B"));
  const QString controle = a.size() > 4 ? a[4].texto : QStringLiteral("*");
  const int codParc = a.size() > 5 ? Int(a[5]) : 0;
  // The user is asked once: the date stays on the stock module and later calls use it until it is
  // set back to 0. The remembered date is then offered as the suggestion.
  if (est.DataSaldo == 0) {
    TEstadoFuncoesNegocio& e = EstadoFuncoesNegocio();
    const TDateTime data = RegistroFilDatSaldoEst::Instancia().PerguntaData(e.DataSaldoLembrada);
    est.DataSaldo = data;
    e.DataSaldoLembrada = data;
  }
  return Numero(est.SaldoEstoqueData(Int(a[0]), Int(a[1]), QStringLiteral("N"), controle, codParc, Int(a[2])));
}

Resultado MovtoEst(const Args& a) {
  if (a.size() < 6 || a.size() > 8) return Erro(QStringLiteral("Qtd de parâmetros inválida."));
  if (auto erro = ErroEmpresaLocalProduto(a)) return *erro;
  if (!EhTexto(a[3]) || !EhTexto(a[4]) || !EhTexto(a[5]) || (a.size() > 6 && !EhTexto(a[6])))
    return Erro(QStringLiteral("Tipo do parâmetro inválido."));
  if (a.size() > 7 && !EhInteiro(a[7])) return Erro(QStringLiteral("Tipo do parâmetro Cód.Parceiro inválido."));
  TDmEst& est = RegistroDmEst::Instancia();
  TipoDeEstoque(est, a.size() > 6 ? a[6].texto : QStringLiteral("B"));
  const int codParc = a.size() > 7 ? Int(a[7]) : 0;
  if (est.DataIniMov == 0) {
    TEstadoFuncoesNegocio& e = EstadoFuncoesNegocio();
    TDateTime inicio = e.IniMovLembrado, fim = e.FimMovLembrado;
    // With no remembered period, the suggestion is the 30 days up to the server's date, such as
    // 44970 to 45000. The period held after the question is used for this and later calls and
    // becomes the next suggestion.
    if (inicio == 0) {
      fim = std::trunc(Dm().DataServidor());
      inicio = fim - 30;
    }
    RegistroFilDatSaldoEst::Instancia().PerguntaPeriodo(inicio, fim);
    est.DataIniMov = e.IniMovLembrado = inicio;
    est.DataFimMov = e.FimMovLembrado = fim;
  }
  // The three texts go in the reverse of their order in the expression, and the product goes last.
  return Resultado::DeDecimal(
      est.MovimentoEstoquePeriodo(Int(a[0]), Int(a[1]), a[5].texto, a[4].texto, a[3].texto, codParc, Int(a[2])));
}

// Pads on the left and does not cut: a longer unit or a number above 9999 keeps its full length
// and widens the text.
QString Unidade(const QString& u) { return u.rightJustified(2); }  // "%2s"
QString Qtd(qint64 n) { return QString::number(n).rightJustified(4); }  // "%4d"

Resultado Unidades(const Args& a) {
  if (a.size() != 2 || !EhInteiro(a[0]) || !EhDecimal(a[1])) return Erro(QStringLiteral("Erro na Expressão!"));
  TDmEst& est = RegistroDmEst::Instancia();
  const QString unidade = est.UnidadeProduto(Int(a[0]));
  const std::optional<TVolumeAlternativo> alt = est.PrimeiroVolumeAlternativo(Int(a[0]));
  const double q = a[1].decimal;
  const double inteira = std::trunc(q);
  QString texto;
  // For D, the fraction is converted into the alternative unit: 2.5 with a Quantidade of 12 gives
  // 2 of the product's unit and 6 of the other. A whole quantity has nothing to convert and falls
  // to the plain form.
  if (alt && alt->CodVol != unidade && alt->DivideMultiplica == QLatin1String("D") && q != inteira) {
    texto = Qtd(static_cast<qint64>(inteira)) + QLatin1Char(' ') + Unidade(unidade) + QStringLiteral(" e ") +
            Qtd(std::llround((q - inteira) * alt->Quantidade)) + QLatin1Char(' ') + Unidade(alt->CodVol);
  } else if (alt && alt->DivideMultiplica == QLatin1String("M") && alt->Quantidade != 0) {
    // For M, the quantity is divided into alternative units: 30 with a Quantidade of 12 gives 2 of
    // them and 6 left in the product's unit. The test for 0 above protects this division.
    const qint64 n = static_cast<qint64>(std::trunc(q / alt->Quantidade));
    texto = Qtd(n) + QLatin1Char(' ') + Unidade(alt->CodVol) + QStringLiteral(" e ") +
            Qtd(std::llround(q - alt->Quantidade * static_cast<double>(n))) + QLatin1Char(' ') + Unidade(unidade);
  } else {
    QString numero = QString::number(q, 'f', 2).rightJustified(6);  // "%6.2f"
    numero.replace(QLatin1Char('.'), os::Regional().DecimalSeparator);
    texto = numero + QLatin1Char(' ') + Unidade(unidade);
  }
  // The two-part text with units of two letters is 17 characters long: 4+1+2+3+4+1+2. The shorter
  // plain form is filled up to the same width.
  return Resultado::DeTexto(PreencheDireita(texto, 17, QLatin1Char(' ')));
}

Resultado PesoDescontarF(const Args& a) {
  if (a.size() != 2 || !EhInteiro(a[0]) || !(EhInteiro(a[1]) || EhDecimal(a[1])))
    return Erro(QStringLiteral("ERRO: Erro na quantidade ou no tipo dos argumentos."));
  return Resultado::DeDecimal(negocio::PesoDescontar(Modulo(), Int(a[0]), a[1].ComoNumero()));
}

Resultado ValorNatureza(const Args& a) {
  if (a.size() != 1 || !EhInteiro(a[0])) return Erro();
  TdmTqrEval& dm = Modulo();
  db::Query& q = QueryDoModulo(dm, TheEstado().valorNatureza, "queValorNatureza",
                               {QStringLiteral("SELECT PRECOTOTAL"), QStringLiteral("FROM TCACPI "),
                                QStringLiteral("WHERE NUCURSO = :NUCURSO"), QStringLiteral("AND CODNAT = :CODNAT")},
                               true);
  q.Close();
  // The course number is taken from the credit analysis settings, not from the expression, so it
  // must be set before the report asks. A nature without a row is worth 0.
  q.ParamByName(QStringLiteral("NUCURSO")).SetAsInteger(AnaliseCredito().NuCurso);
  q.ParamByName(QStringLiteral("CODNAT")).SetAsInteger(Int(a[0]));
  q.Open();
  const double v = q.Eof() ? 0 : q.FieldByName(QStringLiteral("PRECOTOTAL")).AsFloat();
  q.Close();
  return Resultado::DeDecimal(v);
}

Resultado ImpostoNota(const Args& a) {
  if (a.size() != 2 || !EhInteiro(a[0]) || a[0].inteiro <= 0 || !(EhInteiro(a[1]) || EhDecimal(a[1])))
    return Erro();
  TDmEst& est = RegistroDmEst::Instancia();
  // The note travels through this field, not as an argument, so it must be set before
  // ValorImpostoNota is called. A decimal note number loses its fraction.
  est.NuNotaImposto = EhInteiro(a[1]) ? a[1].inteiro : static_cast<qint64>(std::trunc(a[1].decimal));
  return Numero(est.ValorImpostoNota(Int(a[0]), QStringLiteral("V")));
}

using OperacaoDesconto = double (*)(TdmTqrEval&, qint64, int, int);
// Common front of the three discount functions: it checks the arguments, puts the name in the
// error text and passes the values to the operation it was given.
Resultado DescProgress(const char* nome, OperacaoDesconto operacao, const Args& a) {
  // Every argument must be an integer: the value of another kind is not
  // defined as a note item or a discount type.
  if (a.size() != 3 || !EhInteiro(a[0]) || !EhInteiro(a[1]) || !EhInteiro(a[2]))
    return Erro(QLatin1String(nome) + QStringLiteral(": Erro na quantidade ou no tipo dos argumentos."));
  if (a[0].inteiro <= 0) return Resultado::DeDecimal(0);
  return Resultado::DeDecimal(operacao(Modulo(), a[0].inteiro, Int(a[1]), Int(a[2])));
}

Resultado Cred(const Args& a) {
  if (a.size() != 1 || !EhTexto(a[0])) return Erro(QStringLiteral("Parâmetro inválido."));
  // Looks for the report module instead of going through Modulo(), so its absence is reported as
  // an error result. The analysis must be active too, since the key is read with its customer,
  // configuration and date.
  if (!dmTqrEvalExiste())
    return Erro(QStringLiteral("Erro de programação, o Data Módule \"dmTqrEval\" não foi instanciado."));
  if (!AnaliseCredito().Ativa)
    return Erro(QStringLiteral("Erro de programação, o Configurações p/Análise de Crédito não foi inicializado."));
  return negocio::ValorChaveCredito(dmTqrEval(), a[0].texto.trimmed());
}

Resultado Pedidos(const Args& a) {
  QString texto(30, QLatin1Char(' '));
  // A wrong first argument gives 30 blanks rather than an error, so the field prints empty. A
  // missing or non-integer width also means 30.
  if (a.isEmpty() || !EhInteiro(a[0])) return Resultado::DeTexto(texto);
  const int largura = a.size() >= 2 && EhInteiro(a[1]) ? Int(a[1]) : 30;
  db::Query& q = QueryDoModulo(Modulo(), TheEstado().pedidos, "quePedidos",
                               {QStringLiteral("SELECT DISTINCT PED.NUMNOTA FROM TGFVAR VAR, TGFCAB PED WHERE "
                                               "VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG = PED.NUNOTA AND "
                                               "VAR.NUNOTA <> VAR.NUNOTAORIG ")});
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(a[0].inteiro);
  q.Open();
  QList<qint64> numeros;
  for (q.First(); !q.Eof(); q.Next()) numeros << q.FieldByName(QStringLiteral("NUMNOTA")).AsInteger();
  q.Close();
  std::sort(numeros.begin(), numeros.end());  // the same order on every engine
  QStringList partes;
  for (qint64 n : numeros) partes << QString::number(n);
  texto = partes.join(QStringLiteral(", "));
  // With a width of 10, "1001, 1002, 1003" becomes "1001, 1...", the dots counting towards the
  // width. The lower limit of 0 matters because QString::left returns the whole text for a
  // negative length. Shorter lists are filled with blanks up to the width.
  if (texto.size() > largura) return Resultado::DeTexto(texto.left(std::max(0, largura - 3)) + QStringLiteral("..."));
  return Resultado::DeTexto(texto.leftJustified(std::max(0, largura)));
}

// Name and help are read as UTF-8 because the help texts contain accented letters.
void Registra(const char* nome, const char* ajuda, const char* argumentos, expr::CorpoFuncao corpo) {
  expr::RegistraFuncao({QString::fromUtf8(nome), QStringLiteral("Outra"), QString::fromUtf8(ajuda),
                        QString::fromLatin1(argumentos), std::move(corpo)});
}

}  // namespace funcoes_neg

void RegistraFuncoesNegocio() {
  using namespace funcoes_neg;
  // Makes a second call return at once, so several callers may ask for the registration without
  // adding the functions twice.
  static bool registradas = false;
  if (registradas) return;
  registradas = true;
  Registra("Pedidos", "Pedidos(<NuNota>,<Tamanho>)|Busca os Nros dos Pedidos de uma nota.", "7SS", Pedidos);
  Registra("Saldo", "Saldo(<i>,<Exp>|Conta, DtSaldo", "7NVN", Saldo);
  Registra("SaldoBco", "SaldoBco(<i>,<Exp>|Conta, DtSaldo", "7NVN", SaldoBco);
  Registra("SaldoCta", "SaldoCta(<i>,<s>)|Cod.Cta, Data", "7NVN", SaldoCta);
  Registra("AcumuladoCta", "AcumuladoCta(<i>)|Cod.Cta", "7NVN", AcumuladoCta);
  Registra("UltVlr", "UltVlr(<i>,<s>]|CodProd, TipMov", "7NVN", UltVlr);
  Registra("Preco", "Preco(<i>,<i>[,<s>][,<i>][,<s>])|CodTab, CodProd, Data, CodLoca, Controle", "7NVN", Preco);
  Registra("SaldoEst",
           "SaldoEst(<i>,<i>,<i>[,<s>][,<s>][,<i>])|CodEmp, CodLocal, CodProd, AtuEst, Controle, CodParc", "7NVN",
           SaldoEst);
  Registra("MovtoEst",
           "MovtoEst(<i>,<i>,<i>[,<E/S/A>][,<s>][,<s>][,<i>])|CodEmp, CodLocal, CodProd, AtuEst, Controle, TipMovs, "
           "CodParc",
           "7NNNSSSN", MovtoEst);
  Registra("UNIDADES", "UNIDADES(<CodProd>,<Quant>)|Retorna 9999 UC e 9999 UA.", "7NN", Unidades);
  Registra("PesoDescontar", "PesoDescontar|Retorna o peso a descontar", "7", PesoDescontarF);
  Registra("ValorNatureza", "ValorNatureza(<i>)|Natureza", "7N", ValorNatureza);
  Registra("IMPOSTONOTA", "IMPOSTONOTA(<int>,<int>)|Cód.Imp,NUNota", "7NN", ImpostoNota);
  Registra("Cred", "Cred(<Chave>)|Chave configurada p/calc.lim.créd.", "7S", Cred);
  // DescProgress needs an operation and a name besides the arguments, so each lambda fixes that
  // pair and leaves the signature the registry expects.
  Registra("DescProgressValor",
           "DescProgressValor(<NuNota>,<Seq>,<CodTipDesc>)|Busca o valor total do desconto progressivo.", "7NNN",
           [](const Args& a) { return DescProgress("DescProgressValor", negocio::DescontoProgressivoValor, a); });
  Registra("DescProgressPerc",
           "DescProgressPerc(<NuNota>,<Seq>,<CodTipDesc>)|Busca o percentual do desconto progressivo.", "7NNN",
           [](const Args& a) { return DescProgress("DescProgressPerc", negocio::DescontoProgressivoPercentual, a); });
  Registra("DescProgressBase",
           "DescProgressBase(<NuNota>,<Seq>,<CodTipDesc>)|Busca a base do desconto progressivo.", "7NNN",
           [](const Args& a) { return DescProgress("DescProgressBase", negocio::DescontoProgressivoBase, a); });
}
