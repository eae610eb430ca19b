// Spreads of a note's accessory values over its items (TGFDIN incidences
// 3..8) and the cent-by-cent reconciliation of the rows with the note's tax
// totals.
#include <QDate>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "pricing/dadosImposto.h"
#include "pricing/dmDadosImpostos.h"
#include "pricing/dmDadosImpostosComum.h"
#include "pricing/dmEstComercial.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

using dadosimpostos::Inteiros;

namespace {
namespace dmDadosImpostosRateio {

// Tax kinds as TDadosImposto carries them. The CODIMP written in the queries here is one higher: 1
// for ICMS, 2 for ST, 3 for IPI, 4 for ISS. CalculaIndices relies on this when it passes the kind
// plus one.
enum { kICMS = 0, kST = 1, kIPI = 2, kISS = 3, kINSS = 4, kPIS = 5, kCOFINS = 6, kIRF = 7, kCSSL = 8 };
// An incidence kind, not a tax kind. It has the same number as kCSSL, so compare it only with
// TipoIncidencia.
constexpr int kDesconto = 8;

// These taxes take their own path: the margin is held in percent, the exception rules can add IPI
// to the base, and the remainder of the spread is placed at once instead of being left to the
// header reconciliation.
bool EhContribuicao(int tipo) { return tipo == kPIS || tipo == kCOFINS || tipo == kCSSL; }

// Whole cents of an amount rounded to two places as the system rounds.
qint64 Centavos(num::Decimal v) { return v.EmUnidades(2); }
qint64 Centavos(double v) { return Centavos(num::Dec(v)); }
double DeCentavos(qint64 c) { return num::Decimal::DeUnidades(c, 2).Valor(); }

// The share of an item: its value (less its discount, plus its IPI when IPI
// enters the base) over the same summed over the note's items. The markers
// take the kit condition of the note's operation type.
QStringList SqlRateio() {
  // With two items of 60 and 40 and a discount of 10 on the first, the shares are 50/90 and 40/90.
  // The markers are SQL comments, so the query also runs when no kit condition replaces them. An
  // item that the condition leaves out yields no row, which CalculaIndices reads as share 0.
  return {QStringLiteral("SELECT (ITE.VLRTOT - COALESCE(ITE.VLRDESC, 0)"),
          QStringLiteral("        + CASE WHEN CAST(:COMIPI AS INTEGER) = 1 THEN COALESCE(ITE.VLRIPI, 0) ELSE 0 END) /"),
          QStringLiteral("       (SELECT SUM(ITE2.VLRTOT - COALESCE(ITE2.VLRDESC, 0)"),
          QStringLiteral("               + CASE WHEN CAST(:COMIPI AS INTEGER) = 1 THEN COALESCE(ITE2.VLRIPI, 0) ELSE 0 END)"),
          QStringLiteral("        FROM TGFITE ITE2 WHERE ITE2.NUNOTA = ITE.NUNOTA AND ITE2.SEQUENCIA > 0"),
          QStringLiteral("        /*COLOCAR USOPROD ITE2*/) AS INDICE"),
          QStringLiteral("FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA = :SEQUENCIA"),
          QStringLiteral("/*COLOCAR USOPROD ITE*/")};
}

// Columns that an accessory row copies unchanged from the item's own row. Each name must also be
// in the SELECT of proprias and in the INSERT of GravaImpostoProporcional, so a new column has to
// be added in all three places.
const QStringList kColunasProprias{
    QStringLiteral("CST"),           QStringLiteral("TIPO"),       QStringLiteral("RETEMFIN"),
    QStringLiteral("PERCVLR"),       QStringLiteral("COMIVA"),     QStringLiteral("IVA"),
    QStringLiteral("CODTRIBMUNISS"), QStringLiteral("TIPODEDISS"), QStringLiteral("CODLST"),
    QStringLiteral("PERCREDBASE"),   QStringLiteral("ALIQUOTANORMAL")};

}  // namespace dmDadosImpostosRateio
}  // namespace

// Only numbers and strings can be bound here: whatever is neither a double nor a string goes in as
// an integer. A query that needs a date must use SelectValue or ExecSQL with typed values, as
// ValorIPIExcecao does.
QVariantMap TdmDadosImpostos::Linha(const QStringList& sql, const QList<QPair<QString, QVariant>>& params) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = sql;
  for (const auto& [nome, valor] : params) {
    db::Param& p = q.ParamByName(nome);
    if (valor.typeId() == QMetaType::Double)
      p.SetAsFloat(valor.toDouble());
    else if (valor.typeId() == QMetaType::QString)
      p.SetAsString(valor.toString());
    else
      p.SetAsInteger(valor.toLongLong());
  }
  q.Open();
  QVariantMap m;
  if (!q.Eof())
    for (const QString& n : q.FieldNames()) {
      const db::Field& f = q.FieldByName(n);
      // Keys are upper case whatever the database returns, and callers look them up that way. A
      // null becomes an invalid QVariant, so it reads as 0 or an empty string, just like a missing
      // row.
      m.insert(n.toUpper(), f.IsNull() ? QVariant() : f.Value());
    }
  return m;
}

// Must run before the values are spread again, because GravaImpostoProporcional only inserts. Rows
// typed by the user survive and are skipped by the later spread.
void TdmDadosImpostos::ExcluiImpostosProporcionais(const TDadosImposto& d) {
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFDIN WHERE NUNOTA = :NUNOTA AND CODIMP IN (1, 2, 3, 6, 7) "
                                 "AND CODINC BETWEEN 3 AND 8 AND COALESCE(DIGITADO, 'N') <> 'S'"),
                  Inteiros({{"NUNOTA", d.Nunota}}));
}

// Fills Indice, FatorIVA and FatorReducao of the record from the item and from its own tax rows
// (CODINC below 3). The accessory amount is then taxed with the same margin and reduction as the
// item itself.
bool TdmDadosImpostos::CalculaIndices(TDadosImposto& d) {
  bool temBase = true;
  d.FatorIVA = 1;
  d.FatorReducao = 1;
  // The query stays as GravaImpostoProporcional last prepared it. Only an empty one is built here,
  // and that one has no kit condition.
  if (sqlRateio_.isEmpty()) sqlRateio_ = dmDadosImpostosRateio::SqlRateio();
  // IPI never enters the share when IPI itself is being spread. For the other taxes it follows the
  // record's flag, and numerator and denominator use the same switch, so the shares still add up
  // to 1.
  const bool comIPI = d.TipoImposto != dmDadosImpostosRateio::kIPI && d.IPIIncideICMS;
  d.Indice = Linha(sqlRateio_, {{QStringLiteral("NUNOTA"), d.Nunota},
                                {QStringLiteral("SEQUENCIA"), d.Sequencia},
                                {QStringLiteral("COMIPI"), comIPI ? 1 : 0}})
                 .value(QStringLiteral("INDICE"))
                 .toDouble();
  // Linha keeps just the first row, so an item with several own rows of the tax is represented by
  // the one with the lowest CODINC.
  auto propria = [&](int codImp) {
    return Linha({QStringLiteral("SELECT BASE, BASERED, IVA FROM TGFDIN"),
                  QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND CODIMP = :CODIMP AND CODINC < 3"),
                  QStringLiteral("ORDER BY CODINC")},
                 {{QStringLiteral("NUNOTA"), d.Nunota},
                  {QStringLiteral("SEQUENCIA"), d.Sequencia},
                  {QStringLiteral("CODIMP"), codImp}});
  };
  if (d.TipoImposto == dmDadosImpostosRateio::kICMS) {
    const QVariantMap icms = propria(1);
    const double base = conv::Numero(icms, "BASE"), baseRed = conv::Numero(icms, "BASERED");
    if (base != 0 || baseRed != 0) {
      // An own row with base 100 and reduced base 60 gives 0.6, so an accessory base of 10.00 is
      // later reduced to 6.00.
      d.FatorReducao = base != 0 ? baseRed / base : 1;
    } else {
      // Only ICMS can report a missing base. The caller then writes the accessory row with zero
      // base and zero reduced base, while the other taxes fall back to factors of 1.
      temBase = false;
      d.FatorReducao = 0;
    }
  } else if (d.TipoImposto == dmDadosImpostosRateio::kST) {
    const QVariantMap icms = propria(1);
    const QVariantMap st = propria(2);
    // The margin can be measured on the full or on the reduced bases, but both sides must be of
    // the same kind. With an ICMS base of 100 and an ST base of 140, and no IVA stored, FatorIVA
    // becomes 1.4.
    const double e = d.UsaBaseRedIVA ? conv::Numero(icms, "BASERED") : conv::Numero(icms, "BASE");
    const double l = d.UsaBaseRedIVA ? conv::Numero(st, "BASERED") : conv::Numero(st, "BASE");
    d.FatorReducao = conv::Numero(st, "BASE") != 0 ? conv::Numero(st, "BASERED") / conv::Numero(st, "BASE") : 1;
    if (conv::Numero(st, "IVA") != 0)
      d.FatorIVA = conv::Numero(st, "IVA");  // the ST row holds the margin as a factor
    else
      d.FatorIVA = e != 0 ? l / e : 1;
  } else if (dmDadosImpostosRateio::EhContribuicao(d.TipoImposto)) {
    const QVariantMap row = propria(d.TipoImposto + 1);
    d.FatorIVA = conv::Numero(row, "IVA") != 0 ? conv::Numero(row, "IVA") / 100 + 1 : 1;  // held in percent here
    // The reduced base of a contribution already contains the margin, so it is divided out first
    // or it would be applied twice. With IVA 20, BASE 100 and BASERED 60, FatorIVA is 1.2 and
    // FatorReducao is 60 / 1.2 / 100 = 0.5.
    d.FatorReducao = conv::Numero(row, "BASE") != 0 ? conv::Numero(row, "BASERED") / d.FatorIVA / conv::Numero(row, "BASE") : 1;
  }
  return temBase;
}

// Writes one accessory row for each own row of the tax, with a share of Base in whole cents. The
// taxes depend on each other through stored rows: IPI of the same incidence must be written before
// ICMS, ST and the contributions that add it, and ICMS before ST, which deducts it. A Base of zero
// writes nothing.
void TdmDadosImpostos::GravaImpostoProporcional(TDadosImposto& d) {
  if (d.Base() == 0) return;
  const int codImp = CodImp(d.TipoImposto);
  const int codInc = CodInc(d.TipoIncidencia);
  const QVariantMap cab = Linha(
      {QStringLiteral("SELECT TIPMOV, CODPARCDEST, CODPARC, CODEMPNEGOC, CODEMP, CODTIPOPER, DHTIPOPER, SERIENOTA"),
       QStringLiteral("FROM TGFCAB WHERE NUNOTA = :NUNOTA")},
      {{QStringLiteral("NUNOTA"), d.Nunota}});
  const int codTipOper = cab.value(QStringLiteral("CODTIPOPER")).toInt();
  // Has to come before the reads of queTOP below, which take the kit setting and ATUALLIVFIS of
  // this version of the operation type. If the version is not found, both are empty strings.
  AbreTOP(codTipOper, os::FromQDateTime(cab.value(QStringLiteral("DHTIPOPER")).toDateTime()));
  const QString tipoImpKit = queTOP->Eof() ? QString() : queTOP->FieldByName(QStringLiteral("TIPOIMPKIT")).AsString();
  const QString atualLivFis =
      queTOP->Eof() ? QString() : queTOP->FieldByName(QStringLiteral("ATUALLIVFIS")).AsString();
  // The kit lines or components left out of the printed note are left out of
  // the shares as well.
  sqlRateio_ = dmDadosImpostosRateio::SqlRateio();
  const QString serie = cab.value(QStringLiteral("SERIENOTA")).toString();
  // The same condition is built once for each table alias. Numerator and denominator must leave
  // out the same items, otherwise the shares of the remaining ones would not add up to 1.
  const QString filtroIte = dm_.FiltroItensKit(tipoImpKit, serie, QStringLiteral("ITE"));
  if (!filtroIte.isEmpty()) {
    const QString filtroIte2 = dm_.FiltroItensKit(tipoImpKit, serie, QStringLiteral("ITE2"));
    for (QString& l : sqlRateio_) {
      // The two markers differ before their closing sign, so replacing one cannot touch the other.
      l.replace(QLatin1String("/*COLOCAR USOPROD ITE2*/"), filtroIte2);
      l.replace(QLatin1String("/*COLOCAR USOPROD ITE*/"), filtroIte);
    }
  }

  // What is still to be handed out, in cents and without sign. Working in whole cents keeps the
  // total of the shares from exceeding the value being spread.
  qint64 resto = dmDadosImpostosRateio::Centavos(std::fabs(d.Base()));
  // Needed only when a share is cut down to what is left: resto has no sign, so the discount's
  // last share must get its minus back.
  const int sinal = d.TipoIncidencia == dmDadosImpostosRateio::kDesconto ? -1 : 1;
  const double base = d.Base();
  const TDateTime dh = dm_.DataHoraServidor();

  // The own rows drive the spread. An item without an own row of this tax receives no accessory
  // row, and its share stays in resto.
  db::Query proprias(nullptr, &dm_.dba);
  proprias.SQL = {QStringLiteral("SELECT SEQUENCIA, CODINC, CST, TIPO, RETEMFIN, PERCVLR, COMIVA, IVA, VLRREPRED,"),
                  QStringLiteral("PERCREDBASE, CODTRIBMUNISS, TIPODEDISS, CODLST, ALIQUOTA, ALIQUOTANORMAL, VALOR,"),
                  QStringLiteral("VLRCRED, BASE, BASERED FROM TGFDIN"),
                  QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 AND CODIMP = :CODIMP AND CODINC < 3"),
                  QStringLiteral("ORDER BY SEQUENCIA, CODINC")};
  proprias.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(d.Nunota);
  proprias.ParamByName(QStringLiteral("CODIMP")).SetAsInteger(codImp);
  proprias.Open();

  // Reads another tax's row for the current item and the incidence being spread. It sees what
  // earlier spreads have stored, and a missing row counts as zero.
  auto linhaMesmaIncidencia = [&](int codImpOutro) {
    return Linha({QStringLiteral("SELECT VALOR, ALIQUOTANORMAL FROM TGFDIN"),
                  QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND CODIMP = :CODIMP"),
                  QStringLiteral("AND CODINC = :CODINC")},
                 {{QStringLiteral("NUNOTA"), d.Nunota},
                  {QStringLiteral("SEQUENCIA"), d.Sequencia},
                  {QStringLiteral("CODIMP"), codImpOutro},
                  {QStringLiteral("CODINC"), codInc}});
  };

  // All rows of the spread and the final remainder are written together, so a failure halfway
  // leaves no partly spread value behind.
  dm_.dba.InOwnTransaction([&] {
    int maiorSeq = 0;
    double maiorBaseRed = 0;
    for (proprias.First(); !proprias.Eof(); proprias.Next()) {
      auto c = [&proprias](const char* n) -> db::Field& { return proprias.FieldByName(QString::fromLatin1(n)); };
      d.Sequencia = static_cast<qint32>(c("SEQUENCIA").AsInteger());
      const bool temBase = CalculaIndices(d);
      // Rounding up can ask for more cents than remain, so the last shares are capped. Spreading
      // 0.05 over three equal items gives 2 and 2 cents, then only 1 instead of 2. Spreading 10.00
      // gives 333 cents three times and leaves 1 in resto.
      qint64 bCent = dmDadosImpostosRateio::Centavos(base * d.Indice);
      if (std::llabs(bCent) > resto) {
        bCent = resto * sinal;
        resto = 0;
      } else {
        resto -= std::llabs(bCent);
      }
      double b = dmDadosImpostosRateio::DeCentavos(bCent), br = 0, deducao = 0;
      const double aliquota = c("ALIQUOTA").AsFloat();
      if (temBase) {
        if (dmDadosImpostosRateio::EhContribuicao(d.TipoImposto)) {
          double ipi = 0;
          // The check also makes the matching rule current, and ValorIPIExcecao works on that
          // rule, so the two calls must stay together and in this order. Only incidence 3 adds IPI
          // this way.
          if (d.TipoIncidencia == 3 &&
              TemExcecaoImposto(NomeImposto(d.TipoImposto), cab.value(QStringLiteral("TIPMOV")).toString(),
                                cab.value(QStringLiteral("CODPARCDEST")).toInt(),
                                cab.value(QStringLiteral("CODPARC")).toInt(),
                                cab.value(QStringLiteral("CODEMPNEGOC")).toInt(),
                                cab.value(QStringLiteral("CODEMP")).toInt(), codTipOper, d.Sequencia, d.Nunota,
                                atualLivFis))
            ipi = num::DeMoeda(ValorIPIExcecao(3));
          // The margin and any IPI go only into the reduced base; BASE keeps the plain share. With
          // b 10.00, IPI 0.50, margin 1.2 and reduction 0.5, the steps give 12.60 and then 6.30.
          br = Arredonda((b + ipi) * d.FatorIVA, 2);
          br = Arredonda(br * d.FatorReducao, 2);
        } else if (d.TipoImposto == dmDadosImpostosRateio::kICMS || d.TipoImposto == dmDadosImpostosRateio::kST) {
          // Adds the IPI charged on this same accessory value, not the IPI of the item. The
          // discount is left out.
          if (d.TipoIncidencia != dmDadosImpostosRateio::kDesconto && d.IPIIncideICMS) b += conv::Numero(linhaMesmaIncidencia(3), "VALOR");
          if (d.TipoImposto == dmDadosImpostosRateio::kST) {
            const QVariantMap icms = linhaMesmaIncidencia(1);
            // The ICMS to deduct is worked out on b before the margin is applied, so this must
            // stay ahead of the multiplication below. With b 10.00, a normal rate of 18, a margin
            // of 1.4, no reduction and an ST rate of 18, the deduction is 1.80 and the ST value is
            // 14.00 * 18% - 1.80 = 0.72.
            deducao = conv::Numero(icms, "ALIQUOTANORMAL") != 0 ? Arredonda(conv::Numero(icms, "ALIQUOTANORMAL") * b / 100, 2)
                                                     : conv::Numero(icms, "VALOR");
          }
          b = Arredonda(b * d.FatorIVA, 2);
          br = Arredonda(b * d.FatorReducao, 2);
        } else {
          b = Arredonda(b * d.FatorIVA, 2);
          br = Arredonda(b * d.FatorReducao, 2);
        }
      } else {
        b = 0;
        br = 0;
      }
      // A row the user typed for this item and incidence stays as typed.
      const bool digitada =
          dm_.dba
              .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFDIN WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA "
                                          "AND CODIMP = :CODIMP AND CODINC = :CODINC AND DIGITADO = 'S'"),
                           Inteiros({{"NUNOTA", d.Nunota}, {"SEQUENCIA", d.Sequencia}, {"CODIMP", codImp}, {"CODINC", codInc}}))
              .toLongLong() > 0;
      // The cents of this share have already left resto, so they are not handed to the other
      // items.
      if (digitada) continue;
      // The item's own row decides whether tax is due: if its value is zero, the accessory value
      // is zero too, even with a rate and a base. The credit below follows its own column in the
      // same way.
      const double valor = c("VALOR").AsFloat() != 0 ? Arredonda(br * aliquota / 100 - deducao, 2) : 0;
      const double vlrCred = c("VLRCRED").AsFloat() != 0 ? Arredonda(br * aliquota / 100 - deducao, 2) : 0;
      // The tax given up through the base reduction: the tax on the full base less the tax
      // charged. With b 10.00, reduced base 6.00 and rate 18 it is 1.80 - 1.08 = 0.72. It is kept
      // only for ICMS, and only when the own row has such a value.
      const double vlrRepRed = d.TipoImposto == dmDadosImpostosRateio::kICMS && c("VLRREPRED").AsFloat() != 0 && b > br && b > 0
                                   ? Arredonda(b * aliquota / 100, 2) - valor
                                   : 0;
      dadosimpostos::ParamsSQL p = Inteiros({{"NUNOTA", d.Nunota},
                                             {"SEQUENCIA", d.Sequencia},
                                             {"CODIMP", codImp},
                                             {"CODINC", codInc},
                                             {"CODUSU", dm_.CodUsuLogado}});
      p.append({QStringLiteral("BASE"), {b, db::FieldType::Float}});
      p.append({QStringLiteral("BASERED"), {br, db::FieldType::Float}});
      p.append({QStringLiteral("ALIQUOTA"), {aliquota, db::FieldType::Float}});
      p.append({QStringLiteral("VALOR"), {valor, db::FieldType::Float}});
      p.append({QStringLiteral("VLRCRED"), {vlrCred, db::FieldType::Float}});
      p.append({QStringLiteral("VLRREPRED"), {vlrRepRed, db::FieldType::Float}});
      p.append({QStringLiteral("DHALTER"), {os::ToQDateTime(dh), db::FieldType::DateTime}});
      for (const QString& col : dmDadosImpostosRateio::kColunasProprias) {
        const db::Field& f = c(col.toLatin1().constData());
        // A null is bound with the type of its field, so the copied column stays null instead of
        // turning into zero or an empty string.
        p.append({col, {f.IsNull() ? QVariant() : f.Value(), f.DataType()}});
      }
      // A plain insert with no update branch, hence the need to delete earlier computed rows
      // first. DIGITADO 'N' marks the row as computed, so a later deletion or reconciliation may
      // touch it.
      dm_.dba.ExecSQL(
          QStringLiteral("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, BASE, BASERED, ALIQUOTA, VALOR, VLRCRED, "
                         "VLRREPRED, CST, TIPO, RETEMFIN, PERCVLR, COMIVA, IVA, CODTRIBMUNISS, TIPODEDISS, CODLST, "
                         "PERCREDBASE, ALIQUOTANORMAL, DHALTER, CODUSU, DIGITADO) VALUES (:NUNOTA, :SEQUENCIA, :CODIMP, "
                         ":CODINC, :BASE, :BASERED, :ALIQUOTA, :VALOR, :VLRCRED, :VLRREPRED, :CST, :TIPO, :RETEMFIN, "
                         ":PERCVLR, :COMIVA, :IVA, :CODTRIBMUNISS, :TIPODEDISS, :CODLST, :PERCREDBASE, "
                         ":ALIQUOTANORMAL, :DHALTER, :CODUSU, 'N')"),
          p);
      // The strict comparison keeps the first item when several have the same reduced base. Rows
      // skipped as typed never get here, so the remainder cannot land on one of them.
      if (dmDadosImpostosRateio::EhContribuicao(d.TipoImposto) && br > 0 && br > maiorBaseRed) {
        maiorBaseRed = br;
        maiorSeq = d.Sequencia;
      }
    }
    // The contributions keep no remainder: it goes to the item with the
    // largest reduced base. ICMS, ST and IPI leave theirs to the
    // reconciliation with the header.
    if (dmDadosImpostosRateio::EhContribuicao(d.TipoImposto) && resto > 0 && maiorSeq > 0) {
      const auto chave = Inteiros({{"NUNOTA", d.Nunota}, {"SEQUENCIA", maiorSeq}, {"CODIMP", codImp}, {"CODINC", codInc}});
      // Reads back the amounts as stored, since the loop keeps only the sequence of the chosen
      // item.
      const QVariantMap r = Linha({QStringLiteral("SELECT BASE, BASERED, ALIQUOTA, VALOR, VLRCRED FROM TGFDIN"),
                                   QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                                   QStringLiteral("AND CODIMP = :CODIMP AND CODINC = :CODINC")},
                                  {{QStringLiteral("NUNOTA"), d.Nunota},
                                   {QStringLiteral("SEQUENCIA"), maiorSeq},
                                   {QStringLiteral("CODIMP"), codImp},
                                   {QStringLiteral("CODINC"), codInc}});
      // The full remainder is added to both bases: with 1 cent left, 3.33 becomes 3.34. The tax is
      // then recomputed from the new reduced base, and a value or credit that was zero stays zero.
      const double novaBase = Arredonda(conv::Numero(r, "BASE") + resto / 100.0, 2);
      const double novaBaseRed = Arredonda(conv::Numero(r, "BASERED") + resto / 100.0, 2);
      const double recalculado = Arredonda(novaBaseRed * conv::Numero(r, "ALIQUOTA") / 100, 2);
      auto p = chave;
      p.append({QStringLiteral("BASE"), {novaBase, db::FieldType::Float}});
      p.append({QStringLiteral("BASERED"), {novaBaseRed, db::FieldType::Float}});
      p.append({QStringLiteral("VALOR"), {conv::Numero(r, "VALOR") != 0 ? recalculado : 0.0, db::FieldType::Float}});
      p.append({QStringLiteral("VLRCRED"), {conv::Numero(r, "VLRCRED") != 0 ? recalculado : 0.0, db::FieldType::Float}});
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFDIN SET BASE = :BASE, BASERED = :BASERED, VALOR = :VALOR, "
                                     "VLRCRED = :VLRCRED WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA "
                                     "AND CODIMP = :CODIMP AND CODINC = :CODINC"),
                      p);
    }
  });
}

// Finds the rule for the item's tax group and the direction of the movement, and keeps it in the
// regra fields for ValorIPIExcecao. Every refusal returns false with no current rule.
bool TdmDadosImpostos::TemExcecaoImposto(const QString& nomeImposto, const QString& tipMov, int codParcDest,
                                         int codParc, int codEmpNegoc, int codEmp, int codTipOper, int sequencia,
                                         int nuNota, const QString& atualLivFis) {
  // Cleared before any test, so that after a refusal ValorIPIExcecao gives 0 instead of using the
  // rule of a previous item.
  temRegra_ = false;
  if (sequencia <= 0) return false;
  QString direcao;
  // The entry tests come first and win when the two inputs disagree: ATUALLIVFIS "S" with TIPMOV
  // "C" counts as "E". A movement type not listed here gets its direction from ATUALLIVFIS alone.
  if (atualLivFis == QLatin1String("E") || tipMov == QLatin1String("O") || tipMov == QLatin1String("C"))
    direcao = QStringLiteral("E");
  else if (atualLivFis == QLatin1String("S") || atualLivFis == QLatin1String("A") || tipMov == QLatin1String("P") ||
           tipMov == QLatin1String("V"))
    direcao = QStringLiteral("S");
  else
    return false;
  // The product's group column of the tax: only the contributions have one.
  if (nomeImposto != QLatin1String("PIS") && nomeImposto != QLatin1String("COFINS") &&
      nomeImposto != QLatin1String("CSSL"))
    return false;
  // The name becomes part of the SQL text, which is possible only because the test above limits it
  // to three fixed values. Keep that test ahead of this line.
  const QString colunaGrupo = QStringLiteral("GRUPO") + nomeImposto;
  const QVariantMap item =
      Linha({QStringLiteral("SELECT PRO.CODPROD, PRO.%1 AS GRUPO,").arg(colunaGrupo),
             QStringLiteral("(SELECT EMP.TRABCOMIPI FROM TGFEMP EMP WHERE EMP.CODEMP = :CODEMP) AS TRABCOMIPI"),
             QStringLiteral("FROM TGFITE ITE, TGFPRO PRO WHERE PRO.CODPROD = ITE.CODPROD"),
             QStringLiteral("AND ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA = :SEQUENCIA")},
            {{QStringLiteral("CODEMP"), codEmp}, {QStringLiteral("NUNOTA"), nuNota}, {QStringLiteral("SEQUENCIA"), sequencia}});
  if (item.isEmpty()) return false;
  // For movement "T" the rule is looked up for the destination partner. When the note has none,
  // the partner registered for the negotiating company takes its place.
  int parceiro = codParc;
  if (tipMov == QLatin1String("T")) {
    parceiro = codParcDest;
    if (parceiro == 0)
      parceiro = dm_.dba
                     .SelectValue(QStringLiteral("SELECT CODPARC FROM TSIEMP WHERE CODEMP = :CODEMP"),
                                  Inteiros({{"CODEMP", codEmpNegoc}}))
                     .toInt();
  }
  // A code of 0 in a rule means that it fits any value, and ENTSAI 'A' fits both directions. The
  // descending order puts specific codes first, with the operation type weighing most: a rule for
  // type 10 and any partner beats one for any type and partner 5. Only the first row is used.
  const QVariantMap regra = Linha(
      {QStringLiteral("SELECT PERCVLR, CODTAB, IPIINCBASE FROM TGFIFE"),
       QStringLiteral("WHERE NOMEIMP = :NOMEIMP AND GRUPOIMP = :GRUPOIMP AND ENTSAI IN ('A', :DIRECAO)"),
       QStringLiteral("AND CODEMP IN (0, :CODEMP) AND CODPARC IN (0, :CODPARC) AND CODTIPOPER IN (0, :CODTIPOPER)"),
       QStringLiteral("ORDER BY CODTIPOPER DESC, CODPARC DESC, CODEMP DESC")},
      {{QStringLiteral("NOMEIMP"), nomeImposto},
       {QStringLiteral("GRUPOIMP"), item.value(QStringLiteral("GRUPO")).toLongLong()},
       {QStringLiteral("DIRECAO"), direcao},
       {QStringLiteral("CODEMP"), codEmp},
       {QStringLiteral("CODPARC"), parceiro},
       {QStringLiteral("CODTIPOPER"), codTipOper}});
  if (regra.isEmpty()) return false;
  temRegra_ = true;
  regraPercVlr_ = regra.value(QStringLiteral("PERCVLR")).toString();
  regraCodTab_ = regra.value(QStringLiteral("CODTAB")).toInt();
  regraIPIIncBase_ = regra.value(QStringLiteral("IPIINCBASE")).toString();
  regraDirecao_ = direcao;
  regraTrabComIPI_ = item.value(QStringLiteral("TRABCOMIPI")).toString();
  regraCodProd_ = item.value(QStringLiteral("CODPROD")).toInt();
  regraNuNota_ = nuNota;
  regraSequencia_ = sequencia;
  return true;
}

// Returns the IPI stored for the item and incidence when the current rule brings it into the base,
// otherwise 0. The caller must convert the scaled result back with num::DeMoeda.
qint64 TdmDadosImpostos::ValorIPIExcecao(int tipoIncidencia) {
  if (!temRegra_) return 0;
  // Unless PERCVLR is "V", a rule with a price table adds no IPI when the product has a nonzero
  // price in the table's highest NUTAB already in force today. Without such a price, the IPI test
  // below decides.
  if (regraPercVlr_ != QLatin1String("V") && regraCodTab_ != 0) {
    const TDateTime hoje = dm_.DataServidor();
    const QVariant nuTab = dm_.dba.SelectValue(
        QStringLiteral("SELECT MAX(NUTAB) FROM TGFTAB WHERE CODTAB = :CODTAB AND DTVIGOR <= :DATA"),
        {{QStringLiteral("CODTAB"), {regraCodTab_, db::FieldType::Integer}},
         {QStringLiteral("DATA"), {os::ToQDateTime(hoje).date(), db::FieldType::Date}}});
    if (!nuTab.isNull() && nuTab.isValid() &&
        DmEst().ObtemPrecoProduto(nuTab.toInt(), regraCodProd_, hoje) != 0)
      return 0;
  }
  // IPI enters the base when the rule says so or, for entries, when the company's TRABCOMIPI is
  // "N". The stored IPI row must already exist; if not, the value read is 0.
  if (regraIPIIncBase_ == QLatin1String("S") ||
      (regraDirecao_ == QLatin1String("E") && regraTrabComIPI_ == QLatin1String("N"))) {
    const QVariant v = dm_.dba.SelectValue(
        QStringLiteral("SELECT VALOR FROM TGFDIN WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND CODIMP = 3 "
                       "AND CODINC = :CODINC"),
        Inteiros({{"NUNOTA", regraNuNota_}, {"SEQUENCIA", regraSequencia_}, {"CODINC", CodInc(tipoIncidencia)}}));
    return num::ParaMoeda(v.toDouble());
  }
  return 0;
}

// Each tax is compared with its own header columns and does not depend on the others. If one is
// refused, the exception stops the taxes that follow.
void TdmDadosImpostos::AjustaTotaisImpostos(int nuNota) {
  AjustaTotalImposto(nuNota, dmDadosImpostosRateio::kICMS);
  AjustaTotalImposto(nuNota, dmDadosImpostosRateio::kST);
  AjustaTotalImposto(nuNota, dmDadosImpostosRateio::kIPI);
}

// Compares the header's base and value with the sums of the rows and moves the difference onto
// computed rows, one cent at a time. Only BASERED and VALOR change; BASE stays as it is.
void TdmDadosImpostos::AjustaTotalImposto(int nuNota, int tipoImposto) {
  if (tipoImposto != dmDadosImpostosRateio::kICMS && tipoImposto != dmDadosImpostosRateio::kST && tipoImposto != dmDadosImpostosRateio::kIPI) return;
  const int codImp = CodImp(tipoImposto);
  const auto [colBase, colValor] = CamposImpostoCabecalho(tipoImposto);
  const QVariantMap cab = Linha({QStringLiteral("SELECT TIPMOV, %1 AS HBASE, %2 AS HVALOR FROM TGFCAB").arg(colBase, colValor),
                                 QStringLiteral("WHERE NUNOTA = :NUNOTA")},
                                {{QStringLiteral("NUNOTA"), nuNota}});
  if (cab.isEmpty()) return;
  const QString tipMov = cab.value(QStringLiteral("TIPMOV")).toString();
  const bool compra = tipMov == QLatin1String("C") || tipMov == QLatin1String("O") || tipMov == QLatin1String("E");
  const bool temAcessorias =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFDIN WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 "
                                      "AND CODIMP = :CODIMP AND CODINC BETWEEN 3 AND 8"),
                       Inteiros({{"NUNOTA", nuNota}, {"CODIMP", codImp}}))
          .toLongLong() > 0;
  // Without accessory rows nothing was spread, so there is no rounding to settle. ICMS of
  // purchases is still checked, because there the header prevails over the rows.
  if (!temAcessorias && !(tipoImposto == dmDadosImpostosRateio::kICMS && compra)) return;

  // Rows that count: ICMS of items outside Simples Nacional (CST 0) or of its
  // CSOSN 900; ST leaves out the items under the guaranteed observation.
  QStringList sql{QStringLiteral("SELECT DIN.SEQUENCIA, DIN.CODINC, DIN.BASERED, DIN.VALOR, DIN.DIGITADO FROM TGFDIN DIN"),
                  QStringLiteral("WHERE DIN.NUNOTA = :NUNOTA AND DIN.SEQUENCIA > 0 AND DIN.CODIMP = :CODIMP")};
  if (tipoImposto == dmDadosImpostosRateio::kICMS) sql << QStringLiteral("AND COALESCE(DIN.CST, 0) IN (0, 900)");
  if (tipoImposto == dmDadosImpostosRateio::kST && codObsGarantido_ != 0)
    sql << QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGFITE ITE WHERE ITE.NUNOTA = DIN.NUNOTA AND "
                          "ITE.SEQUENCIA = DIN.SEQUENCIA AND ITE.CODOBSPADRAO = :CODOBS)");
  // The largest bases come first, so the cents land where they weigh least. Sequence and incidence
  // break ties and make the result repeatable.
  sql << QStringLiteral("ORDER BY DIN.BASERED DESC, DIN.SEQUENCIA, DIN.CODINC");
  db::Query q(nullptr, &dm_.dba);
  q.SQL = sql;
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("CODIMP")).SetAsInteger(codImp);
  if (tipoImposto == dmDadosImpostosRateio::kST && codObsGarantido_ != 0) q.ParamByName(QStringLiteral("CODOBS")).SetAsInteger(codObsGarantido_);
  q.Open();
  struct Ajuste {
    int sequencia, codInc;
    qint64 baseRed, valor;  // cents
  };
  QList<Ajuste> ajustaveis;
  num::Decimal somaBaseRed, somaValor;
  for (q.First(); !q.Eof(); q.Next()) {
    const num::Decimal br = num::Dec(q.FieldByName(QStringLiteral("BASERED")).AsFloat());
    const num::Decimal v = num::Dec(q.FieldByName(QStringLiteral("VALOR")).AsFloat());
    // Each row that passes the filter counts in the sums, but one that is typed or has a zero
    // reduced base is left out of the adjustable list.
    somaBaseRed += br;
    somaValor += v;
    // Rows the user typed are counted, never changed.
    if (!br.Zero() && q.FieldByName(QStringLiteral("DIGITADO")).AsString() != QLatin1String("S"))
      ajustaveis.append({static_cast<int>(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()),
                         static_cast<int>(q.FieldByName(QStringLiteral("CODINC")).AsInteger()), br.ArredondaLonge(2).EmUnidades(2),
                         v.ArredondaLonge(2).EmUnidades(2)});
  }
  // Rounding happens after the summing, so fractions of a cent in the rows are not rounded one by
  // one. A positive difference means the rows fall short of the header.
  const qint64 dB = dmDadosImpostosRateio::Centavos(cab.value(QStringLiteral("HBASE")).toDouble()) - dmDadosImpostosRateio::Centavos(somaBaseRed);
  const qint64 dV = dmDadosImpostosRateio::Centavos(cab.value(QStringLiteral("HVALOR")).toDouble()) - dmDadosImpostosRateio::Centavos(somaValor);
  if (dB == 0 && dV == 0) return;
  // A purchase's header is typed from the supplier's document and holds:
  // the rows take the cents, walked as many times as needed. Elsewhere each
  // row takes at most one cent of each difference: more than that is no
  // rounding and is refused.
  qint64 comValor = 0;
  // Rows with a zero value never take value cents, so the limit for the value difference counts
  // only the others.
  for (const Ajuste& l : ajustaveis)
    if (l.valor != 0) ++comValor;
  if (!compra && (std::llabs(dB) > ajustaveis.size() || std::llabs(dV) > comValor))
    throw Exception(QStringLiteral("Diferença entre os impostos da nota e dos itens acima do arredondamento."));
  qint64 t = std::llabs(dB), u = std::llabs(dV);
  QList<bool> mudadas(ajustaveis.size(), false);
  // Another pass starts only if the last one placed a cent, which ends the loop when no row can
  // take any. A purchase short by 5 cents of base over two rows gets 2, 2 and 1 cents in three
  // passes: the first row gains 3 and the second 2.
  for (bool mudouNaPassada = true; mudouNaPassada && (t > 0 || u > 0);) {
    mudouNaPassada = false;
    for (qsizetype k = 0; k < ajustaveis.size() && (t > 0 || u > 0); ++k) {
      Ajuste& l = ajustaveis[k];
      if (t > 0) {
        l.baseRed += dB >= 0 ? 1 : -1;
        --t;
        mudadas[k] = mudouNaPassada = true;
      }
      // Base and value cents are handed out independently, so one row may take both in the same
      // step. A row without tax keeps its value at zero.
      if (u > 0 && l.valor != 0) {
        l.valor += dV >= 0 ? 1 : -1;
        --u;
        mudadas[k] = mudouNaPassada = true;
      }
    }
  }
  dm_.dba.InOwnTransaction([&] {
    for (qsizetype k = 0; k < ajustaveis.size(); ++k) {
      if (!mudadas[k]) continue;
      const Ajuste& l = ajustaveis[k];
      auto p = Inteiros({{"NUNOTA", nuNota}, {"SEQUENCIA", l.sequencia}, {"CODIMP", codImp}, {"CODINC", l.codInc}});
      p.append({QStringLiteral("BASERED"), {dmDadosImpostosRateio::DeCentavos(l.baseRed), db::FieldType::Float}});
      p.append({QStringLiteral("VALOR"), {dmDadosImpostosRateio::DeCentavos(l.valor), db::FieldType::Float}});
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFDIN SET BASERED = :BASERED, VALOR = :VALOR WHERE NUNOTA = :NUNOTA "
                                     "AND SEQUENCIA = :SEQUENCIA AND CODIMP = :CODIMP AND CODINC = :CODINC"),
                      p);
    }
  });
}

// Applies only to ISS with incidence 2. Each computed row takes a proportional part of the
// difference, then the first one absorbs what rounding left. Changes go through the shared cache,
// which ends up closed.
void TdmDadosImpostos::AjustaTotalISSServico(const TDadosImposto& d, db::DataSet& cabecalho) {
  if (d.TipoImposto != dmDadosImpostosRateio::kISS || d.TipoIncidencia != 2) return;
  const int nuNota = static_cast<int>(cabecalho.FieldByName(QStringLiteral("NUNOTA")).AsInteger());
  const QVariantMap somas = Linha({QStringLiteral("SELECT SUM(BASERED) AS BASERED, SUM(VALOR) AS VALOR FROM TGFDIN"),
                                   QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 AND CODIMP = 4 AND CODINC = 2")},
                                  {{QStringLiteral("NUNOTA"), nuNota}});
  const num::Decimal totalBaseRed = num::Dec(conv::Numero(somas, "BASERED")).Arredonda(2);
  const num::Decimal totalValor = num::Dec(conv::Numero(somas, "VALOR")).Arredonda(2);
  const num::Decimal cabBase = num::Dec(cabecalho.FieldByName(QStringLiteral("BASEISS")).AsFloat()).Arredonda(2);
  const num::Decimal cabValor = num::Dec(cabecalho.FieldByName(QStringLiteral("VLRISS")).AsFloat()).Arredonda(2);
  const num::Decimal dB = (cabBase - totalBaseRed).Arredonda(2);
  const num::Decimal dV = (cabValor - totalValor).Arredonda(2);
  if (dB.Zero() && dV.Zero()) return;
  // Pending changes are written before the cache is reloaded with just the ISS service rows of
  // this note, or they would be lost in the reload.
  AplicaAlteracoes();
  CarregaCache(nuNota, CodImp(dmDadosImpostosRateio::kISS), 2);
  db::Query& q = *queImpostos;
  auto c = [&q](const char* n) -> db::Field& { return q.FieldByName(QString::fromLatin1(n)); };
  // Rows the user typed are counted in the totals but never changed.
  auto ajustavel = [&] { return c("BASERED").AsFloat() != 0 && c("DIGITADO").AsString() != QLatin1String("S"); };
  auto ajusta = [&](num::Decimal somaBase, num::Decimal somaValor, double razao) {
    q.Edit();
    c("BASERED").SetAsFloat((num::Dec(c("BASERED").AsFloat()) + somaBase).Arredonda(2).Valor());
    c("VALOR").SetAsFloat((num::Dec(c("VALOR").AsFloat()) + somaValor).Arredonda(2).Valor());
    // BASE is rebuilt from the new reduced base so that the row keeps its reduction: at a ratio of
    // 0.8, a BASERED of 80.04 gives a BASE of 100.05. A ratio of 0 means there was no base, and
    // BASE is left alone.
    if (razao != 0) c("BASE").SetAsFloat(Arredonda(c("BASERED").AsFloat() / razao, 2));
    q.Post();
  };
  num::Decimal novaBase, novoValor;
  int primeiro = 0;
  double razaoPrimeiro = 0;
  for (q.First(); !q.Eof(); q.Next()) {
    if (!ajustavel()) {
      // Typed rows still count in the new totals; otherwise the final correction would add their
      // amounts to the first row.
      novaBase += num::Dec(c("BASERED").AsFloat());
      novoValor += num::Dec(c("VALOR").AsFloat());
      continue;
    }
    const double baseRed = c("BASERED").AsFloat(), valor = c("VALOR").AsFloat(), base = c("BASE").AsFloat();
    // The ratio is taken before the row changes. For the first row it is kept until the final
    // correction, so that rounding from the first adjustment does not shift it.
    const double razao = base != 0 ? baseRed / base : 0;
    // Each row takes its share of the difference; the first takes the rest.
    ajusta(dB.Vezes(num::Dec(baseRed)).Dividido(totalBaseRed), dV.Vezes(num::Dec(valor)).Dividido(totalValor), razao);
    novaBase += num::Dec(c("BASERED").AsFloat());
    novoValor += num::Dec(c("VALOR").AsFloat());
    if (primeiro == 0) {
      primeiro = q.RecNo();
      razaoPrimeiro = razao;
    }
  }
  if (primeiro > 0) {
    // Goes back to the first adjustable row and adds what still separates the new sums from the
    // header. If no row could be adjusted, this step is skipped and the difference remains.
    q.SetRecNo(primeiro);
    ajusta((cabBase - novaBase.Arredonda(2)).Arredonda(2), (cabValor - novoValor.Arredonda(2)).Arredonda(2),
           razaoPrimeiro);
  }
  AplicaAlteracoes();
}

// Works on the stored rows, not on the cache, and only for ISS. The correction is made per rate
// because each rate has its own expected total.
void TdmDadosImpostos::AjustaArredondamentoAliquota(db::DataSet& cabecalho, int tipoImposto) {
  if (tipoImposto != dmDadosImpostosRateio::kISS) return;
  const int nuNota = static_cast<int>(cabecalho.FieldByName(QStringLiteral("NUNOTA")).AsInteger());
  db::Query aliquotas(nullptr, &dm_.dba);
  aliquotas.SQL = {QStringLiteral("SELECT ALIQUOTA, SUM(BASERED) AS BASERED, SUM(VALOR) AS VALOR FROM TGFDIN"),
                   QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 AND CODIMP = 4"),
                   QStringLiteral("GROUP BY ALIQUOTA")};
  aliquotas.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  aliquotas.Open();
  db::Field& vlrIss = cabecalho.FieldByName(QStringLiteral("VLRISS"));
  dm_.dba.InOwnTransaction([&] {
    for (; !aliquotas.Eof(); aliquotas.Next()) {
      const double aliquota = aliquotas.FieldByName(QStringLiteral("ALIQUOTA")).AsFloat();
      // At a rate of 3, three rows with base 10.10 hold 0.30 each, 0.90 in all, while 3% of 30.30
      // is 0.91. The missing cent goes to one row and to the header.
      const double esperado = Arredonda(aliquota * aliquotas.FieldByName(QStringLiteral("BASERED")).AsFloat() / 100, 2);
      const double soma = Arredonda(aliquotas.FieldByName(QStringLiteral("VALOR")).AsFloat(), 2);
      const double d = Arredonda(esperado - soma, 2);
      if (d == 0) continue;
      // The computed row of the rate with the largest base takes the difference.
      db::Query maior(nullptr, &dm_.dba);
      maior.SQL = {QStringLiteral("SELECT SEQUENCIA, CODINC, VALOR FROM TGFDIN WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"),
                   QStringLiteral("AND CODIMP = 4 AND ALIQUOTA = :ALIQUOTA AND COALESCE(DIGITADO, 'N') <> 'S'"),
                   QStringLiteral("ORDER BY BASE DESC, SEQUENCIA, CODINC")};
      maior.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
      maior.ParamByName(QStringLiteral("ALIQUOTA")).SetAsFloat(aliquota);
      maior.Open();
      // A rate whose rows were all typed by the user keeps its difference, and the header is not
      // changed for it either.
      if (maior.Eof()) continue;
      const double valor = maior.FieldByName(QStringLiteral("VALOR")).AsFloat();
      // A reduction that would bring the row to zero or below is not made, and the header then
      // keeps its value for this rate.
      if (d < 0 && -d >= valor) continue;
      auto p = Inteiros({{"NUNOTA", nuNota},
                         {"SEQUENCIA", maior.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()},
                         {"CODINC", maior.FieldByName(QStringLiteral("CODINC")).AsInteger()}});
      p.append({QStringLiteral("VALOR"), {Arredonda(valor + d, 2), db::FieldType::Float}});
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFDIN SET VALOR = :VALOR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA "
                                     "AND CODIMP = 4 AND CODINC = :CODINC"),
                      p);
      // The field's events are switched off so that setting the total does not trigger its
      // handlers. They are restored on both paths, since an exception would otherwise leave the
      // field without them.
      DesligaEventosCampo(vlrIss);
      try {
        // The header moves by the same difference as the row instead of being set to the sum, so
        // corrections for several rates add up and any other part of its value is kept.
        vlrIss.SetAsFloat(Arredonda(vlrIss.AsFloat() + d, 2));
      } catch (...) {
        RestauraEventosCampo(vlrIss);
        throw;
      }
      RestauraEventosCampo(vlrIss);
    }
  });
}
