// The finance module's amounts of a title (gross, deductions, net value,
// other taxes and their split at a partial write-off) and its small facts.
#include "base/conversoes.h"
#include "finance/dmTGF.h"

#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

namespace dmTGFValores {

using num::Decimal;

// A money column of the title as the four-place currency; null or missing: 0.
Decimal QuantiaDoTitulo(db::DataSet& titulo, const char* campo) {
  const db::Field* f = titulo.FindField(QLatin1String(campo));
  return f && !f->IsNull() ? Decimal::De(f->AsFloat()).ArredondaLonge(4) : Decimal();
}

// A missing column counts as not marked, and padding around the stored value is ignored.
bool Marca(db::DataSet& titulo, const char* campo, const char* valor) {
  const db::Field* f = titulo.FindField(QLatin1String(campo));
  return f && f->AsString().trimmed() == QLatin1String(valor);
}

// A null or missing number becomes 0, which ValorBruto takes as a title without stored taxes.
qint64 NuFin(db::DataSet& titulo) {
  const db::Field* f = titulo.FindField(QStringLiteral("NUFIN"));
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

// The signed values of a title's taxes, summed in the money type.
Decimal Soma(const QVariantList& valores) {
  Decimal total;
  // Each value is rounded before it is added, so the binary remainders of the doubles do not pile
  // up in the total.
  for (const QVariant& v : valores) total += Decimal::De(v.toDouble()).ArredondaLonge(4);
  return total;
}

}  // namespace dmTGFValores

using num::Decimal;

// TIPIMP gives the tax its sign. This query takes the taxes marked CALCBASEMENSAL 'S' and
// TotalOutrosImpostos without a table takes the rest, so ValorBruto can add both without counting
// a tax twice.
Decimal TdmTGFFinanceiro::TotalImpostosMensais(qint64 nuFin) {
  return dmTGFValores::Soma(DmTSI().dba.SelectColumn(
      QStringLiteral("SELECT IMF.VALOR * IMF.TIPIMP FROM TGFIMF IMF, TGFIMC IMC"
                     " WHERE IMF.NUFIN = :NUFIN AND IMC.CODIMP = IMF.CODIMP AND IMC.CALCBASEMENSAL = 'S'"),
      {{QStringLiteral("NUFIN"), conv::Int(nuFin)}}));
}

// Has two modes. Without a table it only sums the stored taxes; with one it refills the table and
// returns the part of the taxes that falls to this write-off, as DistribuiImpostosBaixaParcial
// works it out.
Decimal TdmTGFFinanceiro::TotalOutrosImpostos(qint64 nuFin, db::DataSet* baixaParcial) {
  TDmTSI& dm = DmTSI();
  if (!baixaParcial)
    return dmTGFValores::Soma(dm.dba.SelectColumn(
        QStringLiteral("SELECT VALOR * TIPIMP FROM TGFIMF WHERE NUFIN = :NUFIN"
                       " AND CODIMP NOT IN ( SELECT CODIMP FROM TGFIMC WHERE CALCBASEMENSAL = 'S')"),
        {{QStringLiteral("NUFIN"), conv::Int(nuFin)}}));

  // The write-off's values come in the table's first row; the table is then
  // refilled with the title's typed taxes.
  db::DataSet& t = *baixaParcial;
  // Both amounts must be read before the table is emptied below, as they exist only in its first
  // row.
  t.First();
  const Decimal parcial = dmTGFValores::QuantiaDoTitulo(t, "VLRBAIXAPARCIAL");
  const Decimal total = dmTGFValores::QuantiaDoTitulo(t, "VLRBAIXATOTAL");
  // A memory table is emptied in one call. Any other data set is deleted row by row from the
  // first, which relies on Delete moving on to the next row.
  if (auto* memoria = dynamic_cast<db::MemoryTable*>(&t)) {
    memoria->EmptyTable();
  } else {
    t.First();
    while (!t.Eof()) t.Delete();
  }
  db::Query q(nullptr, &dm.dba);
  // Only typed taxes (DIGITADO 'S') are taken. COALESCE lets a tax with a null CALCBASEMENSAL
  // count as not monthly, where a plain comparison with null would drop it.
  q.SQL = {QStringLiteral("SELECT (IMF.VALOR * IMF.TIPIMP) AS VALOR, IMC.IMPBAIXAPARCIAL, IMF.ALIQUOTA, IMF.CODIMP,"),
           QStringLiteral("IMF.TIPIMP, IMF.NUFIN, IMF.BASE, IMF.DIGITADO"),
           QStringLiteral("FROM TGFIMF IMF INNER JOIN TGFIMC IMC ON IMC.CODIMP = IMF.CODIMP"),
           QStringLiteral("WHERE IMF.NUFIN = :NUFIN AND IMF.DIGITADO = 'S' AND COALESCE(IMC.CALCBASEMENSAL, 'N') <> 'S'")};
  q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
  q.Open();
  for (; !q.Eof(); q.Next()) {
    t.Append();
    auto poe = [&t, &q](const char* campo) {
      t.FieldByName(QLatin1String(campo)).SetValue(q.FieldByName(QLatin1String(campo)).Value());
    };
    // A write-off of the whole value takes every tax whole.
    t.FieldByName(QStringLiteral("IMPBAIXAPARCIAL"))
        .SetAsString(parcial != total ? q.FieldByName(QStringLiteral("IMPBAIXAPARCIAL")).AsString()
                                      : QStringLiteral("B"));
    // VALOR already carries the sign of TIPIMP from the query. TIPIMP is copied beside it for
    // information, and multiplying again would undo the sign.
    t.FieldByName(QStringLiteral("VALOR")).SetAsFloat(dmTGFValores::QuantiaDoTitulo(q, "VALOR").Valor());
    for (const char* c : {"CODIMP", "TIPIMP", "ALIQUOTA", "NUFIN", "BASE", "DIGITADO"}) poe(c);
    t.FieldByName(QStringLiteral("VLRBAIXAPARCIAL")).SetAsFloat(parcial.Valor());
    t.FieldByName(QStringLiteral("VLRBAIXATOTAL")).SetAsFloat(total.Valor());
    // Starts at zero; DistribuiImpostosBaixaParcial fills in what stays pending.
    t.FieldByName(QStringLiteral("VLRPENDENTE")).SetAsFloat(0);
    t.Post();
  }
  if (t.RecordCount() == 0) return {};
  return DistribuiImpostosBaixaParcial(t, total, parcial);
}

// Splits each tax by its rule, rewrites the rows and leaves the group totals in totaisBaixa_,
// which is cleared at each call. With a total of 1000 and a write-off of 250 the share is 25%: a
// 'P' tax of 80 gives 20 now and 60 pending, while a 'B' tax of 80 is taken whole.
Decimal TdmTGFFinanceiro::DistribuiImpostosBaixaParcial(db::DataSet& impostos, Decimal valorTotal,
                                                        Decimal valorParcial) {
  totaisBaixa_ = {};
  // The share is rounded to two places before it is used: 100 of 300 gives 33.33, and a tax of 90
  // then gives 29.997, rounded to 30.00.
  const Decimal percentual = valorParcial.Dividido(valorTotal).Vezes(Decimal::Inteiro(100)).Arredonda(2);
  Decimal resultado;
  auto poe = [&impostos](const char* campo, Decimal v) {
    impostos.FieldByName(QLatin1String(campo)).SetAsFloat(v.Valor());
  };
  for (impostos.First(); !impostos.Eof(); impostos.Next()) {
    const QString regra = impostos.FieldByName(QStringLiteral("IMPBAIXAPARCIAL")).AsString().trimmed();
    const Decimal valor = dmTGFValores::QuantiaDoTitulo(impostos, "VALOR");
    if (regra == QLatin1String("B")) {
      if (valorParcial < valor) throw Exception(QStringLiteral("O valor da baixa não pode ser menor que o valor de outros impostos."));
      totaisBaixa_.Baixados += valor;
      resultado += valor;
      impostos.Edit();
      poe("VLRPENDENTE", {});
    } else if (regra == QLatin1String("D")) {
      // A deferred tax still counts in the returned sum, but on its row the whole amount moves to
      // VLRPENDENTE and VALOR becomes zero.
      resultado += valor;
      totaisBaixa_.Diferidos += valor;
      impostos.Edit();
      poe("VLRPENDENTE", valor);
      poe("VALOR", {});
    } else if (regra == QLatin1String("P")) {
      totaisBaixa_.TotalProporcionais += valor;
      const Decimal novo = valor.Vezes(percentual).Dividido(Decimal::Inteiro(100)).Arredonda(2);
      // The pending part is the difference, not a second percentage, so the two parts add up to
      // the tax whatever the rounding did.
      totaisBaixa_.PendentesProporcionais += valor - novo;
      resultado += novo;
      impostos.Edit();
      poe("VLRPENDENTE", valor - novo);
      poe("VALOR", novo);
    } else {
      // A row with another rule stays as it is and counts in no total. It must skip the Post
      // below, since no Edit was begun for it.
      continue;
    }
    impostos.Post();
  }
  return resultado;
}

namespace dmTGFValores {
// The gross value of the title's own columns (its taxes apart).
Decimal BrutoSemImpostos(db::DataSet& titulo) {
  Decimal v = QuantiaDoTitulo(titulo, "VLRDESDOB") + QuantiaDoTitulo(titulo, "DESPCART") +
              QuantiaDoTitulo(titulo, "VLRVENDOR") + QuantiaDoTitulo(titulo, "VLRMULTANEGOC") +
              QuantiaDoTitulo(titulo, "VLRJURONEGOC");
  // Fine and interest count only when included in the value.
  if (Marca(titulo, "TIPMULTA", "1")) v += QuantiaDoTitulo(titulo, "VLRMULTA");
  if (Marca(titulo, "TIPJURO", "1")) v += QuantiaDoTitulo(titulo, "VLRJURO");
  return v;
}
}  // namespace dmTGFValores

// The columns come from the row in hand but the taxes from the database, so taxes not yet stored
// are not included. A title without a number has no tax rows and adds none.
Decimal TdmTGFFinanceiro::ValorBruto(db::DataSet& titulo) {
  Decimal v = dmTGFValores::BrutoSemImpostos(titulo);
  if (const qint64 nuFin = dmTGFValores::NuFin(titulo)) v += TotalOutrosImpostos(nuFin) + TotalImpostosMensais(nuFin);
  return v;
}

// Discounts and released fine and interest always count; IRF, ISS and INSS count only when their
// flag says they were withheld. A discount of 10 and an IRF of 5 with IRFRETIDO 'N' give 10.
Decimal TdmTGFFinanceiro::ValorDeducoes(db::DataSet& titulo) {
  using dmTGFValores::Marca;
  using dmTGFValores::QuantiaDoTitulo;
  Decimal v = QuantiaDoTitulo(titulo, "VLRDESC") + QuantiaDoTitulo(titulo, "CARTAODESC") +
              QuantiaDoTitulo(titulo, "VLRMULTALIB") + QuantiaDoTitulo(titulo, "VLRJUROLIB");
  if (Marca(titulo, "IRFRETIDO", "S")) v += QuantiaDoTitulo(titulo, "VLRIRF");
  if (Marca(titulo, "ISSRETIDO", "S")) v += QuantiaDoTitulo(titulo, "VLRISS");
  if (Marca(titulo, "INSSRETIDO", "S")) v += QuantiaDoTitulo(titulo, "VLRINSS");
  return v;
}

// A value of 100, an included fine of 2, stored taxes of 5 and a discount of 10 give 107 - 10 =
// 97.
Decimal TdmTGFFinanceiro::ValorLiquido(db::DataSet& titulo) { return ValorBruto(titulo) - ValorDeducoes(titulo); }

// Leaves out the taxes stored in TGFIMF, but the withheld IRF, ISS and INSS are still deducted,
// since they are columns of the title.
Decimal TdmTGFFinanceiro::ValorLiquidoSemImpostos(db::DataSet& titulo) {
  return dmTGFValores::BrutoSemImpostos(titulo) - ValorDeducoes(titulo);
}

// ---- small facts ------------------------------------------------------------------

int TdmTGFFinanceiro::TamanhoApelidoVendedor() {
  // Kept after the first successful look-up. Zero means the column was not found, and then the
  // catalogue is asked again at the next call.
  if (tamanhoApelido_ == 0) {
    const auto coluna = DmTSI().dba.Catalog().Column(QStringLiteral("TGFVEN"), QStringLiteral("APELIDO"));
    tamanhoApelido_ = coluna ? coluna->size : 0;
  }
  return tamanhoApelido_;
}

// Kept in the same way as the seller's nickname size, with zero for a column not found.
int TdmTGFFinanceiro::TamanhoHistoricoBancario() {
  if (tamanhoHistorico_ == 0) {
    const auto coluna = DmTSI().dba.Catalog().Column(QStringLiteral("TGFMBC"), QStringLiteral("HISTORICO"));
    tamanhoHistorico_ = coluna ? coluna->size : 0;
  }
  return tamanhoHistorico_;
}

QString TdmTGFFinanceiro::RotuloDespCartorio() {
  if (rotuloDespCart_.isEmpty()) {
    rotuloDespCart_ = DmTSI().ParamTexto(QStringLiteral("DESPCART")).trimmed();
    // A blank parameter falls back to the fixed label, so the result is not empty and the
    // parameter is read only once.
    if (rotuloDespCart_.isEmpty()) rotuloDespCart_ = QStringLiteral("Desp.Cartório");
  }
  return rotuloDespCart_;
}

bool TdmTGFFinanceiro::MoedaVariavel(int codMoeda) {
  // Only the last currency asked for is remembered, which suits repeated questions about one
  // currency; alternating between two queries the database each time.
  if (codMoeda != moedaConsultada_) {
    moedaVariavel_ = DmTSI()
                         .dba
                         .SelectValue(QStringLiteral("SELECT TIPMOEDA FROM TSIMOE WHERE CODMOEDA = :CODMOEDA"),
                                      {{QStringLiteral("CODMOEDA"), conv::Int(codMoeda)}})
                         .toString()
                         .trimmed() == QLatin1String("V");
    // Set after the query, so that a query that throws does not leave the old answer filed under
    // the new currency.
    moedaConsultada_ = codMoeda;
  }
  return moedaVariavel_;
}

// Sums the bank movements from referencia on, signed by RECDESP. Movements before referencia are
// not included.
Decimal TdmTGFFinanceiro::SaldoRealConta(int codCtaBcoInt, const QDateTime& referencia, const QDateTime& dtRef) {
  // Up to the end of dtRef's day.
  const QDateTime fim(dtRef.date().addDays(1), QTime(0, 0));
  return dmTGFValores::Soma(DmTSI().dba.SelectColumn(
      QStringLiteral("SELECT VLRLANC * RECDESP FROM TGFMBC WHERE CODCTABCOINT = :CONTA"
                     " AND DTLANC >= :REFERENCIA AND DTLANC < :FIM"),
      {{QStringLiteral("CONTA"), conv::Int(codCtaBcoInt)},
       {QStringLiteral("REFERENCIA"), {referencia, db::FieldType::DateTime}},
       {QStringLiteral("FIM"), {fim, db::FieldType::DateTime}}}));
}

// Gives the CODUSU of the AUTENTICA row in force, or -1 when the option is off. A result of 0
// therefore means on by the general row, and must not be read as off.
int TdmTGFFinanceiro::UsuarioAutenticacao() {
  TDmTSI& dm = DmTSI();
  db::Query q(nullptr, &dm.dba);
  // The descending order puts the user's own row ahead of the general row, whose CODUSU is 0. Only
  // the first row is read, so a user's 'N' wins over a general 'S'.
  q.SQL = {QStringLiteral("SELECT CODUSU, LOGICO FROM TSIPAR"),
           QStringLiteral("WHERE CHAVE = 'AUTENTICA' AND (CODUSU = :CODUSU OR CODUSU = 0)"),
           QStringLiteral("ORDER BY CODUSU DESC")};
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  q.Open();
  if (q.Eof()) {
    // The general row, off; another workstation may be making it too.
    dm.dba.InOwnTransaction([&dm] {
      dm.dba.ExecSQL(QStringLiteral(
          "INSERT INTO TSIPAR (CHAVE, DESCRICAO, CODUSU, TIPO, MODULO, CLASSE, ABA, LOGICO, INTEIRO)"
          " SELECT 'AUTENTICA', 'Autentica documento após ser baixado?', 0, 'L', 'G', 'Diversas', 'Financeiro', 'N', 0"
          " WHERE NOT EXISTS (SELECT 1 FROM TSIPAR WHERE CHAVE = 'AUTENTICA' AND CODUSU = 0)"));
    });
    // The row just created holds 'N', so the answer is known without reading it back.
    return -1;
  }
  if (q.FieldByName(QStringLiteral("LOGICO")).AsString().trimmed() != QLatin1String("S")) return -1;
  return static_cast<int>(q.FieldByName(QStringLiteral("CODUSU")).AsInteger());
}

// A title counts as posted to accounting while TCBINT has a row of origin '1' for it and none of
// origin '2' for the same NUNICO; one row of origin '2' is enough to turn the answer to false.
bool TdmTGFFinanceiro::TituloContabilizado(qint64 nuUnico) {
  const QVariant v = DmTSI().dba.SelectValue(
      QStringLiteral("SELECT 1 FROM TCBINT I WHERE I.ORIGEM = '1' AND I.NUNICO = :NUNICO"
                     " AND NOT EXISTS (SELECT 1 FROM TCBINT E WHERE E.ORIGEM = '2' AND E.NUNICO = I.NUNICO)"),
      {{QStringLiteral("NUNICO"), conv::Int(nuUnico)}});
  return v.isValid() && !v.isNull();
}

void TdmTGFFinanceiro::AtualizaPDD(qint64 nuFin, const QString& status) {
  // Its own transaction, or a savepoint inside the caller's.
  DmTSI().dba.InOwnTransaction([&] {
    // The last condition spares a write when the status is already there. COALESCE reads a null
    // PDD as a blank, without which a null row would fail the comparison and never be updated.
    DmTSI().dba.ExecSQL(
        QStringLiteral("UPDATE TGFFIN SET PDD = :STATUS WHERE NUFIN = :NUFIN AND COALESCE(PDD, ' ') <> :STATUS"),
        {{QStringLiteral("STATUS"), {status, db::FieldType::String}},
         {QStringLiteral("NUFIN"), conv::Int(nuFin)}});
  });
}
