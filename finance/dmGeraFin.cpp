/*
 * Builds the TGFFIN titles of a note from the TGFPPG plan rows of its negotiation type, and can
 * check or rescale them later. Generation loads the note, refuses what cannot be billed, locks the
 * header, rejects settled titles, deletes the generated ones and inserts a title per plan row that
 * applies; a last pass reads them back and puts the missing cents on one title. Formula rows are
 * totalled against their formula and the others against the note. Statements on titles pass
 * through Tit, which may redirect them to TGFFIN_ERR. No transaction is begun here: the caller's
 * must cover the whole run.
 */
#include "finance/dmGeraFin.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"

using gerafin::TLinha;
using gerafin::TNotaFin;
using num::Decimal;

namespace {
namespace dmGeraFin {

QList<TLinha> Linhas(db::Connection& c, const QString& sql, const conv::Binds& binds = {}) {
  return conv::Linhas(c, sql, binds);
}

// These readers never fail on a missing or null column: text becomes empty and numbers become 0.
// Where null and 0 must be told apart, Nulo is used.
QString Txt(const TLinha& l, const char* c) { return l.value(QLatin1String(c)).toString().trimmed(); }
qint64 Int(const TLinha& l, const char* c) { return l.value(QLatin1String(c)).toLongLong(); }
Decimal Dec(const TLinha& l, const char* c) { return num::Dec(l.value(QLatin1String(c)).toDouble()); }
bool Nulo(const TLinha& l, const char* c) { return l.value(QLatin1String(c)).isNull(); }

// Accepts the forms in which a date may arrive: date, date and time, a numeric TDateTime, or text
// whose first ten characters are an ISO date. Null or unreadable text gives an invalid QDate,
// which callers test with isValid.
QDate ComoData(const QVariant& v) {
  if (v.isNull()) return {};
  if (v.typeId() == QMetaType::QDate) return v.toDate();
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
  if (v.typeId() == QMetaType::Double) return os::ToQDate(v.toDouble());
  const QString s = v.toString();
  QDate d = QDate::fromString(s.left(10), Qt::ISODate);
  return d;
}

// The title's key columns that generation leaves out (special splits).
const char* const kFiltroGerados = kFiltroTitulosGerados;

// Derives the bind's field type from the value held, so rows built as maps can be written without
// a column list. Types that are not listed, an empty QVariant among them, are bound as Unknown.
db::BoundValue Valor(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDate: return {v, db::FieldType::Date};
    case QMetaType::QDateTime: return {v, db::FieldType::DateTime};
    case QMetaType::Double: return {v, db::FieldType::Float};
    case QMetaType::Int:
    case QMetaType::LongLong: return {v, db::FieldType::Integer};
    case QMetaType::QString: return {v, db::FieldType::String};
    default: return {v, db::FieldType::Unknown};
  }
}

// A plan group: a run of titles of the same company, partner and formula.
struct TGrupo {
  QVariant tipoEmp, codEmp, tipoPar, codParc;
  QString formula;
  // Tells whether a title continues the current group. The formula must match first; a row whose
  // four keys are null then joins whatever group is open. Otherwise null and 0, or null and blank,
  // compare as equal, in line with the COALESCE in the query's ORDER BY.
  bool Mesmo(const TLinha& l) const {
    const bool chavesNulas = Nulo(l, "TIPOEMP") && Nulo(l, "CODEMP") && Nulo(l, "TIPOPAR") && Nulo(l, "CODPARC");
    if (Txt(l, "FORMULA") != formula) return false;
    if (chavesNulas) return true;
    return l.value(QStringLiteral("TIPOEMP")).toString().trimmed() == tipoEmp.toString().trimmed() &&
           Int(l, "CODEMP") == codEmp.toLongLong() &&
           l.value(QStringLiteral("TIPOPAR")).toString().trimmed() == tipoPar.toString().trimmed() &&
           Int(l, "CODPARC") == codParc.toLongLong();
  }
  static TGrupo De(const TLinha& l) {
    return {l.value(QStringLiteral("TIPOEMP")), l.value(QStringLiteral("CODEMP")), l.value(QStringLiteral("TIPOPAR")),
            l.value(QStringLiteral("CODPARC")), Txt(l, "FORMULA")};
  }
};

// The titles of the note joined to their plan rows, split into plan groups
// (in the order of company, partner, formula and due date; the last title
// of a group is the one of the latest due date).
QList<QList<TLinha>> GruposDeTitulos(db::Connection& c, const TNotaFin& nota, qint64 primeiraSequencia,
                                    qint64 tipTitGnre, const std::function<QString(const QString&)>& tabela) {
  // Formula titles are stored with a negative SEQUENCIA, hence ABS in the join back to the plan. A
  // title without a sequence is tied to the plan row passed in primeiraSequencia. Four DESDOBDUPL
  // kinds stay out, and so do titles of the GNRE type when one is configured, because their value
  // is not part of the note's plan total.
  const QList<TLinha> linhas = Linhas(
      c,
      tabela(QStringLiteral(
          "SELECT P.TIPOEMP, P.CODEMP, P.TIPOPAR, P.CODPARC, F.DTVENC, P.FORMULA, P.PERCENTUAL, F.NUFIN,"
          " F.VLRDESDOB, F.VLRVENDOR, P.DIGVENDA, T.CARTAOTAXA, F.CODTIPTIT, F.VLRJUROEMBUT"
          " FROM TGFFIN F INNER JOIN TGFPPG P ON P.CODTIPVENDA = :CODTIPVENDA"
          " AND P.SEQUENCIA = COALESCE(ABS(F.SEQUENCIA), :SEQUENCIA)"
          " LEFT JOIN TGFTIT T ON T.CODTIPTIT = F.CODTIPTIT"
          " WHERE F.NUNOTA = :NUNOTA AND F.NUNOTA <> 0 AND F.NUFIN > 0"
          " AND (F.DESDOBDUPL IS NULL OR F.DESDOBDUPL NOT IN ('M', 'V', 'F', 'K'))"
          " AND (:CODTIPTITGNRE = 0 OR F.CODTIPTIT <> :CODTIPTITGNRE)"
          " ORDER BY COALESCE(P.TIPOEMP, ' '), COALESCE(P.CODEMP, 0), COALESCE(P.TIPOPAR, ' '),"
          " COALESCE(P.CODPARC, 0), COALESCE(P.FORMULA, ' '), F.DTVENC, F.NUFIN")),
      {{QStringLiteral("CODTIPVENDA"), conv::Int(nota.Int("CODTIPVENDA"))},
       {QStringLiteral("SEQUENCIA"), conv::Int(primeiraSequencia)},
       {QStringLiteral("NUNOTA"), conv::Int(nota.nuNota)},
       {QStringLiteral("CODTIPTITGNRE"), conv::Int(tipTitGnre)}});
  QList<QList<TLinha>> grupos;
  TGrupo atual;
  for (const TLinha& l : linhas) {
    // Only neighbours are compared, so the grouping holds because the query sorts by the group's
    // keys before the due date.
    if (grupos.isEmpty() || !atual.Mesmo(l)) {
      grupos.append(QList<TLinha>());
      atual = TGrupo::De(l);
    }
    grupos.last().append(l);
  }
  return grupos;
}

// Compares at cent precision: 10.004 and 10.00 count as equal, so differences beyond the second
// decimal place do not trigger an update.
bool DiferenteCentavos(Decimal a, Decimal b) { return a.Arredonda(2) != b.Arredonda(2); }

}  // namespace dmGeraFin
}  // namespace

// ---- gerafin helpers ------------------------------------------------------------------

QDate gerafin::TCampos::Data(const char* c) const { return dmGeraFin::ComoData(Le(QLatin1String(c))); }
QDate gerafin::TNotaFin::Data(const char* c) const { return dmGeraFin::ComoData(cab.value(QLatin1String(c))); }

namespace {
namespace dmGeraFin {
// A title being built.
class TCamposLinha : public gerafin::TCampos {
 public:
  // Keeps a reference, not a copy: what is set through this object lands in the caller's map,
  // which must outlive it.
  explicit TCamposLinha(TLinha& l) : l_(l) {}
  QVariant Le(const QString& c) const override { return l_.value(c); }
  void Poe(const QString& c, const QVariant& v) override { l_.insert(c, v); }
  // A title being built is an open map to which any column can be added, so each field is reported
  // as present.
  bool Tem(const QString&) const override { return true; }
  using gerafin::TCampos::Poe;

 private:
  TLinha& l_;
};
}  // namespace dmGeraFin
}  // namespace

// ---- module ----------------------------------------------------------------------------

TDMGeraFinFinanceiro::TDMGeraFinFinanceiro(QObject* dono) : TDMGeraFin(dono) {}
TDMGeraFinFinanceiro::~TDMGeraFinFinanceiro() = default;

db::Connection& TDMGeraFinFinanceiro::Con() { return DmTSI().dba; }

// A function-local static makes this total one value for the whole process, shared by all
// instances. CompletaNota overwrites it for each note, so it describes the last note loaded.
num::Decimal& TDMGeraFinFinanceiro::TotalTerceiros() {
  static Decimal v;
  return v;
}
num::Decimal& TDMGeraFinFinanceiro::TotalBonificacao() {
  static Decimal v;
  return v;
}
num::Decimal& TDMGeraFinFinanceiro::TotalServico() {
  static Decimal v;
  return v;
}

// Reads the parameters on the first call and returns the stored copy while config_ is set. Other
// methods rely on it for Tit, the plan order and the title types.
const gerafin::TConfigGeraFin& TDMGeraFinFinanceiro::Config() {
  if (config_) return *config_;
  TDmTSI& dm = DmTSI();
  auto c = std::make_unique<gerafin::TConfigGeraFin>();
  auto s = [&](const char* chave) { return dm.ParamLogico(QLatin1String(chave)).trimmed() == QLatin1String("S"); };
  c->ordemEmpresaPrimeiro = s("ORDEMPGERFIN");
  // This flag is reversed: 'N' turns it on. TRANSFVENC below is on for anything but 'N', an empty
  // parameter included, while the flags read through s need an explicit 'S'.
  c->cobraTaxaMinima = dm.ParamLogico(QStringLiteral("TAXBOLNOT")).trimmed() == QLatin1String("N");
  c->taxaTipJuro1 = s("TAXBOLNOTTJ");
  c->retemFunrural = s("RETEMFUNRFIN");
  c->geraImposto = s("GERIMPOSTO");
  c->temFunrural = s("TEMFUNRURAL");
  c->codigosDoCabecalho = s("USACRPROJNATCAB");
  // The user's own default account comes first and the general one stands in when it is 0. The
  // bank is looked up just for an account that is set.
  c->contaPadrao = dm.ParamInteiroUsuario(QStringLiteral("CONTAPADRAOFIN"));
  if (c->contaPadrao == 0) c->contaPadrao = dm.ParamInteiro(QStringLiteral("CONTAPADRAOFIN"));
  if (c->contaPadrao != 0)
    c->bancoContaPadrao = Con().SelectValue(QStringLiteral("SELECT CODBCO FROM TSICTA WHERE CODCTABCOINT = :C"),
                                            {{QStringLiteral("C"), conv::Int(c->contaPadrao)}})
                              .toLongLong();
  c->tipTitGnre = dm.ParamInteiro(QStringLiteral("TIPTITGNREST"));
  c->tipoPrazo = static_cast<int>(dm.ParamInteiro(QStringLiteral("TIPOPRAZO")));
  c->contaBaixaSer = dm.ParamInteiro(QStringLiteral("CONTABAIXASER"));
  c->transfVenc = dm.ParamLogico(QStringLiteral("TRANSFVENC")).trimmed() != QLatin1String("N");
  c->natPadDev = dm.ParamInteiro(QStringLiteral("NATPADDEV"));
  c->temContaMinima =
      Con().SelectValue(QStringLiteral("SELECT COUNT(1) AS CONTADOR FROM TSICTA WHERE VLRMINBOLETA > 0")).toInt() > 0;
  c->usaM2 = dm.UsaM2NosTitulos();
  c->tabelasErr = UsaTabelasErr();
  // PrazoParcela reads this member and not the configuration, so Config has to run before it;
  // GeraFinanceiroComTitulos calls it first.
  TipoPrazo = c->tipoPrazo;
  // Stored as the last step: if reading a parameter throws, config_ stays empty and the next call
  // loads everything again.
  config_ = std::move(c);
  return *config_;
}

bool TDMGeraFinFinanceiro::UsaTabelasErr() { return DmEst().UsaTabelasErr(); }

// Redirects a statement to the TGFFIN_ERR table when the configuration asks for it. New SQL on
// titles must pass through here, or it would read one table while the rest writes the other.
QString TDMGeraFinFinanceiro::Tit(const QString& sql) {
  if (!Config().tabelasErr) return sql;
  // The word boundaries limit the change to the whole name. An underscore counts as a word
  // character, so a TGFFIN_ERR already in the text is not changed again.
  static const QRegularExpression tabela(QStringLiteral("\\bTGFFIN\\b"));
  return QString(sql).replace(tabela, QStringLiteral("TGFFIN_ERR"));
}

// Loads the note with its operation and negotiation types, or throws if the header does not exist.
// The types are loaded by CompletaNota, which needs nuNota and cab filled in first.
TNotaFin TDMGeraFinFinanceiro::AbreNota(qint64 nuNota) {
  db::Connection& c = Con();
  TNotaFin n;
  n.nuNota = nuNota;
  n.cab = conv::Linha(c, QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota));
  if (n.cab.isEmpty()) throw Exception(QStringLiteral("Nota não foi encontrada."));
  CompletaNota(n);
  return n;
}

// Fills in what depends on the header: movement type, the versions of the operation and
// negotiation types, and the third-party value.
void TDMGeraFinFinanceiro::CompletaNota(TNotaFin& n) {
  db::Connection& c = Con();
  const qint64 nuNota = n.nuNota;
  n.tipMov = n.Txt("TIPMOV");
  // The operation type's version of the note (the one in force at its
  // DHTIPOPER when the exact version is gone).
  n.top = conv::Linha(
      c,
      QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = :C AND DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2"
                     " WHERE T2.CODTIPOPER = :C AND (T2.DHALTER <= :DH OR :SEMDATA = 1))"),
      {{QStringLiteral("C"), conv::Int(n.Int("CODTIPOPER"))},
       {QStringLiteral("DH"), dmGeraFin::Valor(n.cab.value(QStringLiteral("DHTIPOPER")))},
       {QStringLiteral("SEMDATA"), conv::Int(n.cab.value(QStringLiteral("DHTIPOPER")).isNull() ? 1 : 0)}});
  // Reached when the note is older than all stored versions of the type; the newest is then taken.
  // With versions altered at times 5 and 9, a note of time 7 uses 5 through the query above, and a
  // note of time 3 ends up here with 9.
  if (n.top.isEmpty() && n.Int("CODTIPOPER") != 0)
    n.top = conv::Linha(c, QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = :C ORDER BY DHALTER DESC"),
                        {{QStringLiteral("C"), conv::Int(n.Int("CODTIPOPER"))}});
  // Same version rule as for the operation type. When the code is 0 or nothing is found, tpv stays
  // empty and RefusaNotaSemValor reports it.
  if (n.Int("CODTIPVENDA") != 0) {
    const QVariant dh = n.cab.value(QStringLiteral("DHTIPVENDA"));
    n.tpv = conv::Linha(
        c,
        QStringLiteral(
            "SELECT * FROM TGFTPV WHERE CODTIPVENDA = :C AND DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTPV T2"
            " WHERE T2.CODTIPVENDA = :C AND (T2.DHALTER <= :DH OR :SEMDATA = 1))"),
        {{QStringLiteral("C"), conv::Int(n.Int("CODTIPVENDA"))},
         {QStringLiteral("DH"), dmGeraFin::Valor(dh)},
         {QStringLiteral("SEMDATA"), conv::Int(dh.isNull() ? 1 : 0)}});
    if (n.tpv.isEmpty())
      n.tpv = conv::Linha(c, QStringLiteral("SELECT * FROM TGFTPV WHERE CODTIPVENDA = :C ORDER BY DHALTER DESC"),
                          {{QStringLiteral("C"), conv::Int(n.Int("CODTIPVENDA"))}});
  }
  // The value of others' items (V3).
  if (n.Int("CODTIPOPER") != 0 && n.top.isEmpty()) throw Exception(QStringLiteral("TOP não encontrada."));
  // Third-party items are summed only for operation types that keep them out of the financial side
  // while still moving third-party stock. The sum is SQL NULL when there are no such items and
  // reads as 0.
  if (dmGeraFin::Txt(n.top, "ATUALFINTERC") == QLatin1String("N") &&
      dmGeraFin::Txt(n.top, "ATUALESTTERC") != QLatin1String("N"))
    n.v3 = num::Dec(c.SelectValue(QStringLiteral("SELECT SUM(COALESCE(VLRTOT, 0) + COALESCE(VLRIPI, 0) - COALESCE(VLRDESC, 0)"
                                                 " - COALESCE(VLRREPRED, 0)) AS SOMA FROM TGFITE WHERE NUNOTA = :NUNOTA"
                                                 " AND SEQUENCIA > 0 AND TERCEIROS = 'S'"),
                                  conv::Nota(nuNota))
                        .toDouble());
  TotalTerceiros() = n.v3;
}

// Guards generation and recalculation. The order of the tests decides which message is shown, and
// parcelado changes only the wording for a zero note. The last test catches a negotiation type
// that has a code but no record.
void TDMGeraFinFinanceiro::RefusaNotaSemValor(const TNotaFin& nota, bool parcelado) {
  if (nota.Int("CODTIPOPER") == 0) throw Exception(QStringLiteral("TOP não foi informada."));
  if (nota.Int("CODTIPVENDA") == 0) throw Exception(QStringLiteral("Tipo de negociação não foi informado."));
  if (nota.Valor("VLRNOTA").Zero())
    throw Exception(parcelado ? QStringLiteral("Valor da nota não pode ser 0 para gerar financeiro.")
                              : QStringLiteral("Valor da nota não pode ser zero para gerar financeiro."));
  if (nota.ValorTitulos() <= Decimal())
    throw Exception(QStringLiteral("Valor da nota menos itens com/de terceiros não pode SER menor ou igual a zero "
                                   "p/gerar financeiro."));
  if (nota.tpv.isEmpty()) throw Exception(QStringLiteral("Tipo de negociação não encontrado."));
}

// Returns the plan rows in the order in which titles will be numbered and dated, so changing it
// changes DESDOBRAMENTO and, with TipoPrazo 1, the due dates. COALESCE fixes the place of nulls
// independently of the database, and SEQUENCIA settles ties.
QList<TLinha> TDMGeraFinFinanceiro::PlanoDe(qint64 codTipVenda) {
  const QString ordem = Config().ordemEmpresaPrimeiro
                            ? QStringLiteral("COALESCE(TIPOEMP, ' '), COALESCE(CODEMP, 0), COALESCE(TIPOPAR, ' '), "
                                             "COALESCE(CODPARC, 0), PRAZO, SEQUENCIA")
                            : QStringLiteral("PRAZO, COALESCE(TIPOEMP, ' '), COALESCE(CODEMP, 0), COALESCE(TIPOPAR, ' '), "
                                             "COALESCE(CODPARC, 0), SEQUENCIA");
  return dmGeraFin::Linhas(Con(), QStringLiteral("SELECT * FROM TGFPPG PPG WHERE PPG.CODTIPVENDA = :CODTIPVENDA ORDER BY ") + ordem,
                           {{QStringLiteral("CODTIPVENDA"), conv::Int(codTipVenda)}});
}

void TDMGeraFinFinanceiro::TravaERevisaNota(qint64 nuNota) {
  // The header row stays locked until the caller's transaction ends, so that
  // two sessions regenerating one note take turns; the second one then
  // replaces what the first one wrote.
  db::Connection& c = Con();
  // The dialect's row lock clause is added to a plain read; the status itself is used just to see
  // whether the note exists.
  const QVariant status = c.SelectValue(
      QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + c.GetDialect().RowLockSql(),
      conv::Nota(nuNota));
  if (!status.isValid()) throw Exception(QStringLiteral("Nota não foi encontrada."));
}

// Must run after the lock and before ApagaGerados, since it stops the replacement of titles that
// have already been acted on. NUNOTA <> 0 keeps titles without a note from matching.
void TDMGeraFinFinanceiro::VerificaParcelasBaixadas(qint64 nuNota) {
  const QList<TLinha> t = dmGeraFin::Linhas(
      Con(), Tit(QStringLiteral("SELECT NUFIN, DHBAIXA, NURENEG FROM TGFFIN WHERE NUNOTA = :NUNOTA AND NUNOTA <> 0 ORDER BY NUFIN")),
      conv::Nota(nuNota));
  for (const TLinha& l : t) {
    // A negative NUFIN on the note is enough to refuse, whatever its other columns hold; the
    // second loop then looks at the regular titles.
    if (dmGeraFin::Int(l, "NUFIN") < 0)
      throw Exception(QStringLiteral("Financeiro não pode ser modificado. Já tem provisão baixada."));
  }
  for (const TLinha& l : t) {
    if (dmGeraFin::Int(l, "NUFIN") <= 0) continue;
    if (!dmGeraFin::Nulo(l, "DHBAIXA")) throw Exception(QStringLiteral("Já possui parcela baixada."));
    // NURENEG of 0 means the same as null here: not renegotiated.
    if (!dmGeraFin::Nulo(l, "NURENEG") && dmGeraFin::Int(l, "NURENEG") != 0)
      throw Exception(QStringLiteral("Já possui parcela renegociada."));
  }
}

// Deletes the note's generated titles and returns the result of the delete. If anteriores is
// given, the choices made on them are read first, so that generation can put them back.
int TDMGeraFinFinanceiro::ApagaGerados(qint64 nuNota, QList<TLinha>* anteriores) {
  db::Connection& c = Con();
  // This SELECT and the DELETE must share the same filter, so that the rows remembered are those
  // removed. The NUFIN order decides which one is reused first when several share a plan sequence.
  if (anteriores)
    *anteriores = dmGeraFin::Linhas(
        c,
        Tit(QStringLiteral("SELECT SEQUENCIA, CODNAT, CODCENCUS, CODPROJ, CODTIPTIT, CODBCO, HISTORICO, CODCTABCOINT"
                           " FROM TGFFIN WHERE NUNOTA = :NUNOTA AND NUNOTA <> 0") +
            QLatin1String(dmGeraFin::kFiltroGerados) + QStringLiteral(" ORDER BY NUFIN")),
        conv::Nota(nuNota));
  return c.ExecSQL(Tit(QStringLiteral("DELETE FROM TGFFIN WHERE NUNOTA = :NUNOTA AND NUNOTA <> 0") +
                       QLatin1String(dmGeraFin::kFiltroGerados)),
                   conv::Nota(nuNota));
}

// Returns the number of instalments of that version, 0 also for a null column. There is no
// fallback to a newer version as in CompletaNota, so a date before the first version finds no row
// and reads as 0.
int TDMGeraFinFinanceiro::NroParcelasTipoVenda(qint64 codTipVenda, TDateTime dhTipVenda) {
  // The version in force at dhTipVenda: the last one altered up to then.
  return Con()
      .SelectValue(QStringLiteral("SELECT COALESCE(NROPARCELAS, 0) FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA"
                                  " AND DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTPV T2"
                                  " WHERE T2.CODTIPVENDA = :CODTIPVENDA AND T2.DHALTER <= :DHTIPVENDA)"),
                   {{QStringLiteral("CODTIPVENDA"), {codTipVenda, db::FieldType::Integer}},
                    {QStringLiteral("DHTIPVENDA"), {os::ToQDateTime(dhTipVenda), db::FieldType::DateTime}}})
      .toInt();
}

// ---- plan rows that apply ----------------------------------------------------------------

bool TDMGeraFinFinanceiro::EmpresaPorTipo(const TLinha& ppg, const TNotaFin& nota, qint64& codEmp) {
  // Type 'C' puts the plan's company on the title if one is given, 'N' takes the note's
  // negotiating company, and 'X' makes the row conditional on the company. Other types keep the
  // note's company.
  const QString tipo = dmGeraFin::Txt(ppg, "TIPOEMP");
  const qint64 doPlano = dmGeraFin::Int(ppg, "CODEMP");
  codEmp = nota.Int("CODEMP");
  if (tipo == QLatin1String("C")) {
    if (doPlano != 0) codEmp = doPlano;
  } else if (tipo == QLatin1String("N")) {
    codEmp = nota.Int("CODEMPNEGOC");
  } else if (tipo == QLatin1String("X")) {
    // Here the plan's company is a condition and not a replacement: a row for company 2 is skipped
    // on a note of company 1 and yields no title.
    if (doPlano != nota.Int("CODEMP")) return false;
    codEmp = doPlano;
  }
  return true;
}

// Chooses the title's partner, or returns false when the plan row does not apply to the note.
// Codes 'C' and 'X' work as they do for the company; the others look the partner up through the
// negotiation type, the carrier or the seller.
bool TDMGeraFinFinanceiro::ParceiroPorTipo(const TLinha& ppg, const TNotaFin& nota, qint64& codParc) {
  const QString tipo = dmGeraFin::Txt(ppg, "TIPOPAR");
  const qint64 doPlano = dmGeraFin::Int(ppg, "CODPARC");
  codParc = nota.Int("CODPARC");
  if (tipo == QLatin1String("C")) {
    if (doPlano != 0) codParc = doPlano;
  } else if (tipo == QLatin1String("F")) {
    codParc = Con()
                  .SelectValue(QStringLiteral("SELECT CODPARC FROM TGFTCF WHERE CODTCF = :C"),
                               {{QStringLiteral("C"), conv::Int(dmGeraFin::Int(nota.tpv, "CODTCF"))}})
                  .toLongLong();
  } else if (tipo == QLatin1String("T")) {
    // A note without a carrier yields no title for this row; the seller branch below does the same
    // for a missing seller or a seller without a partner.
    codParc = nota.Int("CODPARCTRANSP");
    if (codParc == 0) return false;
  } else if (tipo == QLatin1String("V")) {
    if (nota.Int("CODVEND") == 0) return false;
    codParc = Con()
                  .SelectValue(QStringLiteral("SELECT CODPARC FROM TGFVEN WHERE CODVEND = :C"),
                               {{QStringLiteral("C"), conv::Int(nota.Int("CODVEND"))}})
                  .toLongLong();
    if (codParc == 0) return false;
  } else if (tipo == QLatin1String("X")) {
    if (doPlano != nota.Int("CODPARC")) return false;
    codParc = doPlano;
  }
  return true;
}

// Returns the partner that receives the GNRE title, or 0 when the note needs none. There must be a
// substitution tax value, and both the operation type and the company must be set to issue it.
qint64 TDMGeraFinFinanceiro::ParceiroGNRE(const TNotaFin& nota) {
  if (nota.Valor("VLRSUBST").Zero()) return 0;
  if (dmGeraFin::Txt(nota.top, "GERAGNRE") != QLatin1String("S")) return 0;
  db::Connection& c = Con();
  if (c.SelectValue(QStringLiteral("SELECT GERAGNRE FROM TGFEMP WHERE CODEMP = :C"),
                    {{QStringLiteral("C"), conv::Int(nota.Int("CODEMP"))}})
          .toString()
          .trimmed() != QLatin1String("S"))
    return 0;
  // The partner is found from the state of the customer's city, not from the company's state. If
  // nothing is found the result is 0 and the GNRE plan row is skipped.
  return c
      .SelectValue(QStringLiteral("SELECT UFS.CODPARCSECRECEST FROM TGFPAR PAR INNER JOIN TSICID CID ON CID.CODCID = PAR.CODCID"
                                  " INNER JOIN TSIUFS UFS ON UFS.CODUF = CID.UF WHERE PAR.CODPARC = :C"),
                   {{QStringLiteral("C"), conv::Int(nota.Int("CODPARC"))}})
      .toLongLong();
}

// Gives the days from the base date to the due date. With TipoPrazo 1 and a title type on the plan
// row, the type's term is multiplied by the title's position: a term of 30 gives 90 for n = 3.
// Otherwise the plan's own PRAZO counts and n is ignored.
int TDMGeraFinFinanceiro::PrazoParcela(const TLinha& ppg, int n) {
  const qint64 tipTit = dmGeraFin::Int(ppg, "CODTIPTITPAD");
  if (TipoPrazo == 1 && tipTit != 0) {
    const QVariant prazo = Con().SelectValue(QStringLiteral("SELECT COALESCE(PRAZO, 0) FROM TGFTIT WHERE CODTIPTIT = :C"),
                                             {{QStringLiteral("C"), conv::Int(tipTit)}});
    if (!prazo.isValid()) throw Exception(QStringLiteral("Tipo de Título %1 não encontrado.").arg(tipTit));
    return n * prazo.toInt();
  }
  return static_cast<int>(dmGeraFin::Int(ppg, "PRAZO"));
}

// ---- generation ----------------------------------------------------------------------------

void TDMGeraFinFinanceiro::GeraFinanceiro(qint64 nuNota, int sinal, int dataBase, const QString& provisao) {
  // A null data set means that earlier choices are taken from the note's own titles before they
  // are deleted. A dataBase of 0 lets the base date be worked out from the note.
  GeraFinanceiroComTitulos(nuNota, sinal, dataBase, provisao, nullptr);
}

void TDMGeraFinFinanceiro::GeraFinanceiroModelo(qint64 nuNota, int sinal, db::DataSet* modelo, const QString& provisao,
                                                double) {
  GeraFinanceiroComTitulos(nuNota, sinal, 0, provisao, modelo);
}

void TDMGeraFinFinanceiro::GeraFinanceiroComTitulos(qint64 nuNota, int sinal, TDateTime dataBase,
                                                    const QString& provisaoTexto, db::DataSet* titulos) {
  // Called first because it also sets TipoPrazo, which PrazoParcela needs further down.
  const gerafin::TConfigGeraFin& cfg = Config();
  LimpaCache();
  const QString provisao = provisaoTexto.left(1);
  provisao_ = provisao;
  TNotaFin nota = AbreNota(nuNota);
  RefusaNotaSemValor(nota, false);
  // Negotiation types with a number of instalments are refused here; this routine creates titles
  // from plan rows alone.
  if (dmGeraFin::Int(nota.tpv, "NROPARCELAS") != 0)
    throw Exception(QStringLiteral("Erro na geração do financeiro para a nota %1\n\r"
                                   "O Sistema não está preparado para gerar financeiro para o tipo de negociação\n\r"
                                   "que possui o campo número de parcelas diferente de zero.")
                        .arg(nuNota));

  // Replacing the generated titles: the note's row first, then the titles
  // that may not go.
  TravaERevisaNota(nuNota);
  VerificaParcelasBaixadas(nuNota);
  QList<TLinha> anteriores;
  if (titulos) {
    // The caller's titles take the place of the stored ones as the source of earlier choices.
    // Columns the data set lacks are left out of the map, and the loop below then leaves them as
    // they are.
    for (titulos->First(); !titulos->Eof(); titulos->Next()) {
      TLinha l;
      for (const char* c : {"SEQUENCIA", "CODNAT", "CODCENCUS", "CODPROJ", "CODTIPTIT", "CODBCO", "HISTORICO",
                            "CODCTABCOINT"})
        if (db::Field* f = titulos->FindField(QLatin1String(c))) l.insert(QLatin1String(c), f->Value());
      anteriores.append(l);
    }
    ApagaGerados(nuNota, nullptr);
  } else {
    ApagaGerados(nuNota, &anteriores);
  }
  // Marks earlier titles already matched, so two titles with the same sequence are handed out one
  // after the other and not the first one twice.
  std::vector<bool> usados(anteriores.size(), false);

  const QList<TLinha> plano = PlanoDe(nota.Int("CODTIPVENDA"));
  const QDate dtNeg = nota.Data("DTNEG");
  const QDate baseDada = dataBase != 0 ? os::ToQDate(dataBase) : QDate();
  // A date given by the caller is used as it is; otherwise it comes from the note's dates and
  // movement type. The negotiation date stands in if the result is invalid. Cash sales skip the
  // later adjustment by AjustaDataBase.
  QDate base = dataBase != 0 ? os::ToQDate(dataBase) : os::ToQDate(DataBaseVencimento(
                                                           os::FromQDate(nota.Data("DTENTSAI")), nota.tipMov,
                                                           os::FromQDate(nota.Data("DTFATUR")), os::FromQDate(dtNeg)));
  if (!base.isValid()) base = dtNeg;
  const bool aVista = dmGeraFin::Int(nota.tpv, "SUBTIPOVENDA") == 1;
  const bool fixaVenc = dmGeraFin::Txt(nota.tpv, "FIXAVENC") == QLatin1String("S");
  const qint64 parceiroGnre = cfg.tipTitGnre != 0 ? ParceiroGNRE(nota) : 0;
  if (!aVista) base = AjustaDataBase(base, nota);

  QHash<qint64, int> contadores;  // split numbers per company
  int n = 0, diaFixo = 0, mesAnterior = 0;
  bool primeiraEmpresa = true;
  for (const TLinha& ppg : plano) {
    qint64 codEmp = 0, codParc = 0;
    // Rows that do not apply are skipped before n and the company's counter move, so they leave no
    // gap in the numbering or in the multiplied terms.
    if (!EmpresaPorTipo(ppg, nota, codEmp) || !ParceiroPorTipo(ppg, nota, codParc)) continue;
    const QString formula = dmGeraFin::Txt(ppg, "FORMULA");
    Decimal valorFormula;
    if (!formula.isEmpty()) {
      valorFormula = ValorFormula(formula, nota);
      // A formula worth nothing on this note yields no title; RecalculaParcelasFormula counts such
      // rows the same way.
      if (valorFormula.Zero()) continue;
    }
    const bool gnre = cfg.tipTitGnre != 0 && dmGeraFin::Int(ppg, "CODTIPTITPAD") == cfg.tipTitGnre;
    if (gnre) {
      if (parceiroGnre == 0) continue;
      codParc = parceiroGnre;
    }

    ++n;
    const int prazo = aVista ? 0 : PrazoParcela(ppg, n);
    // The first title of a company is numbered 0 if it is due at once and 1 if it has a term.
    // Terms 0, 30 and 60 give 0, 1 and 2, while 30 and 60 give 1 and 2.
    if (!contadores.contains(codEmp)) contadores.insert(codEmp, aVista ? 0 : (prazo != 0 ? 1 : 0));
    if (aVista && primeiraEmpresa) contadores[codEmp] = 0;
    primeiraEmpresa = false;
    const int contador = contadores.value(codEmp);

    TLinha t;
    dmGeraFin::TCamposLinha campos(t);
    PreencheDadosNota(campos, ppg, nota, sinal, provisao, codEmp, codParc);
    // The user's previous choices for the same plan row, else the plan's.
    bool achou = false;
    // The absolute value is compared because titles made from a formula were saved with a negative
    // sequence.
    const qint64 seqPlano = std::llabs(dmGeraFin::Int(ppg, "SEQUENCIA"));
    if (seqPlano != 0) {
      for (int i = 0; i < anteriores.size() && !achou; ++i) {
        if (usados[i] || std::llabs(dmGeraFin::Int(anteriores[i], "SEQUENCIA")) != seqPlano) continue;
        usados[i] = true;
        achou = true;
        const TLinha& a = anteriores[i];
        for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ", "CODBCO", "HISTORICO"})
          if (a.contains(QLatin1String(c))) campos.Poe(c, a.value(QLatin1String(c)));
        // A forced title type wins over the earlier choice. An earlier account of 0 is not copied,
        // which leaves the account to EscolheContaBancaria, called after either source of
        // defaults.
        campos.Poe("CODTIPTIT", CodTipTitForcado != 0 ? QVariant(CodTipTitForcado) : a.value(QStringLiteral("CODTIPTIT")));
        if (dmGeraFin::Int(a, "CODCTABCOINT") != 0) campos.Poe("CODCTABCOINT", a.value(QStringLiteral("CODCTABCOINT")));
      }
    }
    if (!achou) PreencheDadosPlano(campos, ppg, nota);
    EscolheContaBancaria(campos, ppg, nota);
    const Decimal perc = dmGeraFin::Dec(ppg, "PERCENTUAL");
    // The minus sign marks titles that come from a formula; GruposDeTitulos undoes it with ABS.
    // Their value is the percentage of the formula's result, for example 50 percent of 200 = 100,
    // and they get no vendor value here.
    if (!formula.isEmpty()) {
      campos.Poe("SEQUENCIA", -seqPlano);
      campos.PoeDec("VLRDESDOB", perc.Vezes(valorFormula).Dividido(Decimal::Inteiro(100)).Arredonda(2));
    } else {
      campos.Poe("SEQUENCIA", seqPlano);
      // Each title is rounded on its own, so the sum may miss the note: three titles of 33.33
      // percent on 100.00 add up to 99.99. AjustaArredondamento corrects this once all are
      // inserted.
      campos.PoeDec("VLRDESDOB", nota.ValorTitulos().Percentual(perc).Arredonda(2));
      campos.PoeDec("VLRVENDOR", nota.Valor("VLRVENDOR").Percentual(perc).Arredonda(2));
    }
    campos.Poe("DESDOBRAMENTO", QString::number(contador));

    // The tax title overrides what was set above: it is an expense for the whole substitution
    // value, not a percentage, and is due on the negotiation date.
    if (gnre) {
      campos.Poe("CODPARC", codParc);
      campos.Poe("RECDESP", -1);
      campos.Poe("CODTIPTIT", cfg.tipTitGnre);
      campos.PoeDec("VLRDESDOB", nota.Valor("VLRSUBST"));
      campos.Poe("VLRVENDOR", 0.0);
      campos.Poe("DTVENC", dtNeg);
    } else if (aVista) {
      campos.Poe("DTVENC", base);
    } else {
      if (formula == QLatin1String("TROCO")) campos.Poe("HISTORICO", QStringLiteral("TROCO"));
      QDate d = base.addDays(prazo);
      // On title number 1 the due date may be chosen through PerguntaVencimento; an invalid answer
      // keeps the calculated one. Moving base back by the term shifts the later titles as well: 5
      // days later on the 30-day title also puts the 60-day title 5 days later.
      if (contador == 1 && fixaVenc) {
        const QDate escolhida = PerguntaVencimento ? PerguntaVencimento(base, d) : d;
        if (escolhida.isValid()) d = escolhida;
        diaFixo = d.day();
        base = d.addDays(-prazo);
      }
      // Later titles are brought to the day of the month fixed above. The month of the previous
      // title is passed along and updated, so the titles have to be handled in plan order.
      if (prazo > 0 && fixaVenc && diaFixo != 0) {
        d = gerafin::AplicaDiaFixo(d, diaFixo, mesAnterior);
        mesAnterior = d.month();
      }
      // A fixed date in the plan row wins over the calculated one and is not moved to a business
      // day. Years up to 1900 count as no date.
      const QDate dtFix = dmGeraFin::ComoData(ppg.value(QStringLiteral("DTFIX")));
      if (dtFix.isValid() && dtFix.year() > 1900) {
        campos.Poe("DTVENC", dtFix);
      } else {
        if (prazo > 0) d = ProximoDiaUtil(d, codParc, nota);
        // Title number 0 is due on the plain negotiation date when the caller gave that same date
        // as base, even if AjustaDataBase has moved base since.
        campos.Poe("DTVENC", (contador != 0 || dtNeg != baseDada) ? d : dtNeg);
      }
    }
    contadores[codEmp] = contador + 1;
    // Runs after value, partner and due date are set, and just before the insert, so it works on
    // the finished title.
    RegrasGravacao(campos, nota, sinal, true);
    InsereTitulo(t);
  }

  // The titles must all be in the table by now, as this pass reads them back. Withholdings come
  // after it because the correction can still change a title's value.
  AjustaArredondamento(nota, plano);
  if (cfg.geraImposto) RedistribuiRetencoes(nota);
  // Reached just when generation ends without an exception; a failed run leaves both flags as they
  // were.
  CobraTaxaBoleta = true;
  TaxaBoletaEmbutida = false;
}

// Inserts exactly the columns present in the map, using each key both as column and as bind name:
// CODEMP and CODPARC give "(CODEMP,CODPARC) VALUES (:CODEMP,:CODPARC)". Keys go into the SQL text
// unbound, so they must be column names from the code.
void TDMGeraFinFinanceiro::InsereTitulo(TLinha& t) {
  QStringList colunas, marcas;
  conv::Binds binds;
  for (auto it = t.cbegin(); it != t.cend(); ++it) {
    colunas << it.key();
    marcas << QLatin1Char(':') + it.key();
    binds.append({it.key(), dmGeraFin::Valor(it.value())});
  }
  Con().ExecSQL(Tit(QStringLiteral("INSERT INTO TGFFIN (%1) VALUES (%2)").arg(colunas.join(QLatin1Char(',')), marcas.join(QLatin1Char(',')))),
                binds);
}

// NUFIN selects the title and is not itself changed; the other entries become the SET list. The
// map therefore needs NUFIN and at least one more column, and columns not in it keep their values.
void TDMGeraFinFinanceiro::AtualizaTitulo(const TLinha& t) {
  QStringList sets;
  conv::Binds binds;
  for (auto it = t.cbegin(); it != t.cend(); ++it) {
    binds.append({it.key(), dmGeraFin::Valor(it.value())});
    if (it.key() != QLatin1String("NUFIN")) sets << it.key() + QStringLiteral(" = :") + it.key();
  }
  Con().ExecSQL(Tit(QStringLiteral("UPDATE TGFFIN SET %1 WHERE NUFIN = :NUFIN").arg(sets.join(QStringLiteral(", ")))), binds);
}

// ---- totals -------------------------------------------------------------------------------

void TDMGeraFinFinanceiro::AjustaArredondamento(const TNotaFin& nota, const QList<TLinha>& plano) {
  // The first plan row supplies the sequence for titles that have none, so without a plan there is
  // nothing to match them to.
  if (plano.isEmpty()) return;
  const bool devolucao = nota.tipMov == QLatin1String("D");
  const auto grupos = dmGeraFin::GruposDeTitulos(Con(), nota, dmGeraFin::Int(plano.first(), "SEQUENCIA"), Config().tipTitGnre, [this](const QString& q) { return Tit(q); });
  for (const QList<TLinha>& g : grupos) {
    const QString formula = dmGeraFin::Txt(g.first(), "FORMULA");
    Decimal soma, somaVendor;
    for (const TLinha& l : g) {
      // Embedded interest is part of the title but not of the note, so it is taken off before
      // comparing; otherwise the correction would remove it.
      soma += dmGeraFin::Dec(l, "VLRDESDOB") - dmGeraFin::Dec(l, "VLRJUROEMBUT");
      if (formula.isEmpty()) somaVendor += dmGeraFin::Dec(l, "VLRVENDOR");
    }
    Decimal dif, difVendor;
    // A formula group is measured against its formula's result. Groups without a formula are
    // measured against the whole note value, not a share of it, and vendor and title values are
    // corrected together.
    if (!formula.isEmpty()) {
      const Decimal f = ValorFormula(formula, nota);
      if (dmGeraFin::DiferenteCentavos(f, soma)) dif = f.Arredonda(2) - soma.Arredonda(2);
    } else if (dmGeraFin::DiferenteCentavos(somaVendor, nota.Valor("VLRVENDOR")) ||
               dmGeraFin::DiferenteCentavos(soma, nota.ValorTitulos())) {
      dif = nota.ValorTitulos().Arredonda(2) - soma.Arredonda(2);
      difVendor = nota.Valor("VLRVENDOR").Arredonda(2) - somaVendor.Arredonda(2);
    }
    if (dif.Zero() && difVendor.Zero()) continue;
    // The whole difference goes to the title with the latest due date. With a note of 100.00 and
    // three titles of 33.33, dif is 0.01 and the last title becomes 33.34.
    const TLinha& ultimo = g.last();
    const Decimal taxa = devolucao ? Decimal() : dmGeraFin::Dec(ultimo, "CARTAOTAXA");
    const Decimal valor = dmGeraFin::Dec(ultimo, "VLRDESDOB") + dif;
    TLinha u;
    u.insert(QStringLiteral("NUFIN"), ultimo.value(QStringLiteral("NUFIN")));
    u.insert(QStringLiteral("VLRDESDOB"), valor.Valor());
    u.insert(QStringLiteral("VLRVENDOR"), (dmGeraFin::Dec(ultimo, "VLRVENDOR") + difVendor).Valor());
    // The card discount is a percentage of the title, so it is worked out again from the new
    // value; for returns the rate is 0.
    u.insert(QStringLiteral("CARTAODESC"), valor.Percentual(taxa).Arredonda(2).Valor());
    AtualizaTitulo(u);
  }
}

// Throws if the stored titles do not add up to the note; it changes nothing. A note without titles
// that count for the plan fails as well.
void TDMGeraFinFinanceiro::ConfereTotal(qint64 nuNota) {
  const TNotaFin nota = AbreNota(nuNota);
  const QList<TLinha> plano = PlanoDe(nota.Int("CODTIPVENDA"));
  const bool nroParcelas = dmGeraFin::Int(nota.tpv, "NROPARCELAS") != 0;
  const auto grupos =
      dmGeraFin::GruposDeTitulos(Con(), nota, plano.isEmpty() ? 0 : dmGeraFin::Int(plano.first(), "SEQUENCIA"), Config().tipTitGnre, [this](const QString& q) { return Tit(q); });
  if (grupos.isEmpty()) throw Exception(QStringLiteral("Total do financeiro diferente do total da nota."));
  for (const QList<TLinha>& g : grupos) {
    const QString formula = dmGeraFin::Txt(g.first(), "FORMULA");
    Decimal soma, somaVendor;
    for (const TLinha& l : g) {
      soma += dmGeraFin::Dec(l, "VLRDESDOB");
      somaVendor += dmGeraFin::Dec(l, "VLRVENDOR");
    }
    soma = soma.Arredonda(2);
    somaVendor = somaVendor.Arredonda(2);
    if (!formula.isEmpty()) {
      const Decimal f = ValorFormula(formula, nota).Arredonda(2);
      // With a number of instalments the titles may exceed the expected total but not fall short
      // of it; without one they must match to the cent. A note of 100.00 with titles of 103.00
      // passes in the first case and fails in the second.
      if (nroParcelas && f > soma)
        throw Exception(QStringLiteral("Total do financeiro diferente do total da nota (Tipo Negoc.possui Nro de Parcelas e Fórmula)."));
      if (!nroParcelas && f != soma)
        throw Exception(QStringLiteral("Total do financeiro diferente do total da nota (Tipo Negoc.possui Fórmula)."));
    } else {
      // Vendor value and title value are both tested, so a correct total does not make up for a
      // wrong vendor sum.
      const Decimal vv = nota.Valor("VLRVENDOR").Arredonda(2), vn = nota.ValorTitulos().Arredonda(2);
      if (!nroParcelas && (vv != somaVendor || vn != soma))
        throw Exception(QStringLiteral("Total do financeiro diferente do total da nota."));
      if (nroParcelas && (vv > somaVendor || vn > soma))
        throw Exception(QStringLiteral("Total do financeiro diferente do total da nota (Tipo Negoc.possui Nro de Parcelas)."));
    }
  }
}

// Adapts existing titles to a changed note value without creating them again, which keeps their
// due dates. If the number of titles no longer fits the plan, it falls back on full generation.
void TDMGeraFinFinanceiro::RecalculaParcelasFormula(qint64 nuNota, int sinal, const QString& provisao) {
  LimpaCache();
  const TNotaFin nota = AbreNota(nuNota);
  RefusaNotaSemValor(nota, false);
  TravaERevisaNota(nuNota);
  VerificaParcelasBaixadas(nuNota);
  const QList<TLinha> plano = PlanoDe(nota.Int("CODTIPVENDA"));
  const Decimal vn = nota.ValorTitulos(), vv = nota.Valor("VLRVENDOR");
  const bool devolucao = nota.tipMov == QLatin1String("D");

  // Plan rows that should have a title.
  int conta = 0;
  // Holds each formula's result by its text, so rows that share a formula have it evaluated once.
  QHash<QString, Decimal> formulas;
  for (const TLinha& ppg : plano) {
    const QString formula = dmGeraFin::Txt(ppg, "FORMULA");
    if (formula.isEmpty()) {
      ++conta;
      continue;
    }
    qint64 e = 0, p = 0;
    if (!EmpresaPorTipo(ppg, nota, e) || !ParceiroPorTipo(ppg, nota, p)) continue;
    if (!formulas.contains(formula)) formulas.insert(formula, ValorFormula(formula, nota));
    if (!formulas.value(formula).Zero()) ++conta;
  }
  bool mudou = false;
  const auto grupos = dmGeraFin::GruposDeTitulos(Con(), nota, plano.isEmpty() ? 0 : dmGeraFin::Int(plano.first(), "SEQUENCIA"),
                                                 Config().tipTitGnre, [this](const QString& q) { return Tit(q); });
  for (const QList<TLinha>& g : grupos) {
    const QString formula = dmGeraFin::Txt(g.first(), "FORMULA");
    Decimal soma, somaVendor;
    // A formula missing from the map belongs to plan rows that no longer apply to the note; it is
    // then evaluated here.
    const Decimal f = formula.isEmpty() ? Decimal() : (formulas.contains(formula) ? formulas.value(formula) : ValorFormula(formula, nota));
    for (const TLinha& l : g) {
      soma += dmGeraFin::Dec(l, "VLRDESDOB");
      if (!formula.isEmpty()) {
        // Counts down the titles expected above. For a formula now worth zero no title was
        // expected, so its titles are not counted; they are deleted below.
        if (!f.Zero()) --conta;
      } else {
        somaVendor += dmGeraFin::Dec(l, "VLRVENDOR");
        --conta;
      }
    }
    const bool muda = !formula.isEmpty() ? dmGeraFin::DiferenteCentavos(f, soma)
                                         : (dmGeraFin::DiferenteCentavos(somaVendor, vv) || dmGeraFin::DiferenteCentavos(soma, vn));
    if (!muda) continue;
    mudou = true;
    for (const TLinha& l : g) {
      const int dig = static_cast<int>(dmGeraFin::Int(l, "DIGVENDA"));
      // Titles with these DIGVENDA values keep their present share of the group; the others return
      // to the plan's percentage. Titles of 60 and 40 on a note that goes from 100 to 200 become
      // 120 and 80, where a plan of 50 and 50 gives 100 each.
      const bool proporcional = (dig == 1 || dig == 3 || dig == 5) && !dmGeraFin::Dec(l, "VLRDESDOB").Zero();
      const Decimal perc = dmGeraFin::Dec(l, "PERCENTUAL");
      Decimal valor, vendor = dmGeraFin::Dec(l, "VLRVENDOR");
      if (!formula.isEmpty()) {
        // The formula gives nothing any more, so the title goes; continue skips the update, which
        // would have no row left to change.
        if (f.Zero()) {
          Con().ExecSQL(Tit(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = :NUFIN")),
                        {{QStringLiteral("NUFIN"), conv::Int(dmGeraFin::Int(l, "NUFIN"))}});
          continue;
        }
        vendor = Decimal();
        valor = proporcional ? dmGeraFin::Dec(l, "VLRDESDOB").Vezes(f).Dividido(soma).Arredonda(2)
                             : perc.Vezes(f).Dividido(Decimal::Inteiro(100)).Arredonda(2);
      } else if (proporcional) {
        // A note without vendor value clears it on the title. If the titles had none so far there
        // is no share to scale, and the title's value stays as it was.
        if (vv.Zero()) vendor = Decimal();
        else if (!somaVendor.Zero()) vendor = vendor.Vezes(vv).Dividido(somaVendor).Arredonda(2);
        valor = dmGeraFin::Dec(l, "VLRDESDOB").Vezes(vn).Dividido(soma).Arredonda(2);
      } else {
        vendor = vv.Percentual(perc).Arredonda(2);
        valor = vn.Percentual(perc).Arredonda(2);
      }
      const Decimal taxa = devolucao ? Decimal() : dmGeraFin::Dec(l, "CARTAOTAXA");
      TLinha u;
      u.insert(QStringLiteral("NUFIN"), l.value(QStringLiteral("NUFIN")));
      u.insert(QStringLiteral("VLRDESDOB"), valor.Valor());
      u.insert(QStringLiteral("VLRVENDOR"), vendor.Valor());
      u.insert(QStringLiteral("CARTAODESC"), valor.Percentual(taxa).Arredonda(2).Valor());
      AtualizaTitulo(u);
    }
  }
  // Positive means missing titles, negative means too many: three plan rows with two titles leave
  // 1. Generation replaces what the loop has just written and does its own rounding and
  // withholdings, hence the return.
  if (conta != 0) {
    GeraFinanceiro(nuNota, sinal, 0, provisao);
    return;
  }
  // Rescaled titles were rounded one by one, so the cents are corrected again before the
  // withholdings are spread. Without a change the titles are not touched.
  if (mudou) {
    AjustaArredondamento(nota, plano);
    if (Config().geraImposto) RedistribuiRetencoes(nota);
  }
}

