// What a partial write-off or a payment with several titles divides: the
// releases, the commissions, the other taxes and the value columns.
#include "base/DmTSI.h"
#include "base/servicos/IDmTGF.h"
#include "finance/settlement/lancamentoBaixa.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"

namespace lancamentoBaixa {

namespace rateio {
// Divides the amounts of one title between payment rows or between the title and a new one. Part
// of the code works on TSILIB, TGFCOM, TGFMDC and TGFIMF through the caller's connection, and the
// rest only computes on vectors the caller passes in. The taxes run as a chain: TabelaBaixaParcial
// reads them, DistribuiImpostosTitulos spreads them over the payment rows, then
// AtualizaImpostosTitulo adjusts the title's own records and GeraImpostosNovosTitulos lists those
// for the other titles. The new tax records are returned rather than inserted. No transaction is
// opened here, so a caller that needs several of these steps to stand or fall together has to hold
// one.
db::BoundValue Int(qint64 v) { return {v, db::FieldType::Integer}; }
db::BoundValue Num(Decimal v) { return {v.Valor(), db::FieldType::Float}; }
// A null column reads as zero, so callers can compare and add without a null test of their own.
// Rounding to six decimals removes the noise of the floating-point read, which matters where
// amounts are later compared for equality.
Decimal Campo(const db::DataSet& d, const char* c) {
  const db::Field& f = d.FieldByName(QLatin1String(c));
  return f.IsNull() ? Decimal() : Decimal::De(f.AsFloat()).ArredondaLonge(6);
}
}  // namespace rateio

// ---- releases ---------------------------------------------------------------------------

std::optional<Decimal> LiberacaoConcedida(db::Connection& con, qint64 nuFin, int evento) {
  // The result has three meanings: no value when there is no row or nothing has been decided yet,
  // zero when the release was refused, and otherwise the released amount. Callers must keep "no
  // value" and zero apart.
  db::Query q(nullptr, &con);
  q.SQL = {QStringLiteral("SELECT VLRLIBERADO, VLRATUAL, DHLIB, REPROVADO FROM TSILIB WHERE NUCHAVE = :NUCHAVE"
                          " AND TABELA = :TABELA AND EVENTO = :EVENTO")};
  q.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(nuFin);
  q.ParamByName(QStringLiteral("TABELA")).SetAsString(QStringLiteral("TGFFIN"));
  q.ParamByName(QStringLiteral("EVENTO")).SetAsInteger(evento);
  q.Open();
  if (q.Eof()) return std::nullopt;
  const bool reprovado = q.FieldByName(QStringLiteral("REPROVADO")).AsString().trimmed() == QLatin1String("S");
  const Decimal liberado = rateio::Campo(q, "VLRLIBERADO");
  // A row that is not refused, has no positive amount and no DHLIB is still waiting, so it answers
  // like a missing row. With DHLIB filled, an amount of zero is a decision and is returned as
  // zero.
  if (!reprovado && !(liberado > Decimal()) && q.FieldByName(QStringLiteral("DHLIB")).IsNull()) return std::nullopt;
  return reprovado ? Decimal() : liberado;
}

// Splits a release of event 24 when less than the released amount is paid. With 1000 released and
// 400 paid, the paid title's row drops to 400 and a copy for the new title carries the other 600,
// so the two still add up to the original release.
void TransfereAutorizacaoPagamento(db::Connection& con, qint64 nuFinPago, qint64 nuFinNovo, Decimal vlrDesdobNovo,
                                   Decimal valorPago) {
  db::Query q(nullptr, &con);
  q.SQL = {QStringLiteral("SELECT * FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = 'TGFFIN' AND EVENTO = 24")};
  q.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(nuFinPago);
  q.Open();
  // Only a release that already has its date is split; a pending one stays untouched with the paid
  // title.
  if (q.Eof() || q.FieldByName(QStringLiteral("DHLIB")).IsNull()) return;
  const Decimal liberado = rateio::Campo(q, "VLRLIBERADO");
  // When the payment uses up the whole release there is nothing to carry over. This also keeps the
  // amount of the copy, liberado - valorPago, above zero.
  if (!(liberado > Decimal()) || !(liberado > valorPago)) return;
  // SEQUENCIA narrows the update to the row that was read, since the query's other conditions do
  // not include it.
  const qint64 sequencia = q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger();
  con.ExecSQL(QStringLiteral("UPDATE TSILIB SET VLRLIBERADO = :V WHERE NUCHAVE = :NUCHAVE AND TABELA = 'TGFFIN'"
                             " AND EVENTO = 24 AND SEQUENCIA = :SEQUENCIA"),
              {{QStringLiteral("V"), rateio::Num(valorPago)},
               {QStringLiteral("NUCHAVE"), rateio::Int(nuFinPago)},
               {QStringLiteral("SEQUENCIA"), rateio::Int(sequencia)}});
  // The copy of the row for the new title (every column as read).
  QStringList nomes, marcas;
  // The column list, the parameter markers and the values are built in the same loop, so they stay
  // in step whatever columns TSILIB has. The values come from the row as it was read before the
  // update above.
  QList<QPair<QString, db::BoundValue>> p;
  for (int i = 0; i < q.FieldCount(); ++i) {
    const db::Field& f = q.Fields(i);
    const QString n = f.FieldName().toUpper();
    nomes << n;
    marcas << QLatin1Char(':') + n;
    db::BoundValue v{f.IsNull() ? QVariant() : f.Value(), f.DataType()};
    // Three columns differ from the source row: the key points to the new title, the released
    // amount is the remainder and VLRATUAL is the new title's own value. The comparisons work
    // because the name was put in upper case first.
    if (n == QLatin1String("NUCHAVE")) v = rateio::Int(nuFinNovo);
    if (n == QLatin1String("VLRLIBERADO")) v = rateio::Num(liberado - valorPago);
    if (n == QLatin1String("VLRATUAL")) v = rateio::Num(vlrDesdobNovo);
    p.append({n, v});
  }
  con.ExecSQL(QStringLiteral("INSERT INTO TSILIB (%1) VALUES (%2)").arg(nomes.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))), p);
}

// ---- commissions --------------------------------------------------------------------------

namespace {
// One commission row as read from TGFCOM. TIPO and CODFORM are kept as variants so that a null is
// written back as a null when the row is copied to another title.
struct TComissao {
  qint64 codVend = 0;
  Decimal vlrCom;
  QVariant tipo, codForm;
};
// Reads the rows into memory before anything is written. The two splitting functions depend on
// this: they go on computing from the original VLRCOM after the title's own row has been updated.
std::vector<TComissao> Comissoes(db::Connection& con, qint64 nuFin) {
  db::Query q(nullptr, &con);
  q.SQL = {QStringLiteral("SELECT CODVEND, VLRCOM, TIPO, CODFORM FROM TGFCOM WHERE NUFINORIG = :NUFIN"
                          " AND NUNOTAORIG = 0 AND NUFIN = 0 ORDER BY CODVEND")};
  q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
  q.Open();
  std::vector<TComissao> r;
  for (; !q.Eof(); q.Next())
    r.push_back({q.FieldByName(QStringLiteral("CODVEND")).AsInteger(), rateio::Campo(q, "VLRCOM"),
                 q.FieldByName(QStringLiteral("TIPO")).Value(), q.FieldByName(QStringLiteral("CODFORM")).Value()});
  return r;
}
// Uses the same NUNOTAORIG = 0 and NUFIN = 0 conditions as Comissoes, so commission rows outside
// that selection keep their amounts.
void AtualizaComissao(db::Connection& con, qint64 nuFin, qint64 codVend, Decimal v) {
  con.ExecSQL(QStringLiteral("UPDATE TGFCOM SET VLRCOM = :VLRCOM WHERE CODVEND = :CODVEND AND NUFINORIG = :NUFINORIG"
                             " AND NUNOTAORIG = 0 AND NUFIN = 0"),
              {{QStringLiteral("VLRCOM"), rateio::Num(v)}, {QStringLiteral("CODVEND"), rateio::Int(codVend)}, {QStringLiteral("NUFINORIG"), rateio::Int(nuFin)}});
}
// Writes zero in NUNOTAORIG and NUFIN, so the new row meets the conditions of Comissoes and can
// itself be split again later.
void InsereComissao(db::Connection& con, qint64 nuFin, const TComissao& c, Decimal v) {
  con.ExecSQL(QStringLiteral("INSERT INTO TGFCOM (CODVEND, NUNOTAORIG, VLRCOM, NUFINORIG, NUFIN, TIPO, CODFORM)"
                             " VALUES (:CODVEND, 0, :VLRCOM, :NUFINORIG, 0, :TIPO, :CODFORM)"),
              {{QStringLiteral("CODVEND"), rateio::Int(c.codVend)},
               {QStringLiteral("VLRCOM"), rateio::Num(v)},
               {QStringLiteral("NUFINORIG"), rateio::Int(nuFin)},
               {QStringLiteral("TIPO"), {c.tipo, db::FieldType::String}},
               {QStringLiteral("CODFORM"), {c.codForm, db::FieldType::Integer}}});
}
}  // namespace

// Moves a proportional part of each commission to the new title. For a title of 1000, a new title
// of 400 and a commission of 50, the part is 20 and the title keeps 30.
void DivideComissaoPendente(db::Connection& con, qint64 nuFinTitulo, qint64 nuFinNovo, Decimal valorTitulo,
                            Decimal valorNovo) {
  for (const TComissao& c : Comissoes(con, nuFinTitulo)) {
    // A title without value keeps its commission whole.
    const Decimal parte = c.vlrCom.Vezes(valorNovo.Dividido(valorTitulo)).Arredonda(4);
    // The title gets the difference instead of a share rounded on its own, so the two amounts add
    // up to the original commission exactly.
    AtualizaComissao(con, nuFinTitulo, c.codVend, c.vlrCom - parte);
    InsereComissao(con, nuFinNovo, c, parte);
  }
}

// Spreads each commission over the payment rows by their VlrDesdob. With a title value of 1000,
// rows of 250 and 750 and a commission of 80, the shares are 20 and 60. Shares are rounded to four
// decimals one by one, and no row takes a rounding rest.
void DivideComissaoTitulos(db::Connection& con, qint64 nuFinTitulo, Decimal vlrDesdobTitulo,
                           const std::vector<TParcelaPagamento>& parcelas) {
  for (const TComissao& c : Comissoes(con, nuFinTitulo))
    for (const TParcelaPagamento& p : parcelas) {
      const Decimal parte = p.VlrDesdob.Dividido(vlrDesdobTitulo).Vezes(c.vlrCom).Arredonda(4);
      // The title already has its commission row, which is reduced to its share; the other titles
      // have none from this split yet and get a new one.
      if (p.NuFin == nuFinTitulo)
        AtualizaComissao(con, nuFinTitulo, c.codVend, parte);
      else
        InsereComissao(con, p.NuFin, c, parte);
    }
}

// Removes one link between the title and a return in TGFMDC, the one with the lowest NUDEV, and
// answers that number, or 0 when there was none. Links with other NUDEV values are left alone.
qint64 ExcluiDevolucaoChequeTitulo(db::Connection& con, qint64 nuFin) {
  const QVariant nuDev = con.SelectValue(QStringLiteral("SELECT MIN(NUDEV) FROM TGFMDC WHERE NUFINREC = :NUFIN"),
                                         {{QStringLiteral("NUFIN"), rateio::Int(nuFin)}});
  // MIN over no rows still yields one row holding a null, so a null has to be treated like a
  // missing value.
  if (!nuDev.isValid() || nuDev.isNull()) return 0;
  con.ExecSQL(QStringLiteral("DELETE FROM TGFMDC WHERE NUDEV = :NUDEV AND NUFINREC = :NUFIN"),
              {{QStringLiteral("NUDEV"), rateio::Int(nuDev.toLongLong())}, {QStringLiteral("NUFIN"), rateio::Int(nuFin)}});
  return nuDev.toLongLong();
}

// ---- other taxes --------------------------------------------------------------------------

Decimal BaseImposto(Decimal valor, Decimal aliquota) { return valor.BaseDe(aliquota).Arredonda(2); }

// Seeds an in-memory table with one row holding the partial and total amounts, lets
// TotalOutrosImpostos work on it and turns the resulting rows into a vector. The seed row must be
// posted before that call, because it is how the two amounts are handed over.
std::vector<TImpostoBaixa> TabelaBaixaParcial(qint64 nuFin, Decimal parcial, Decimal total) {
  db::MemoryTable t;
  t.AddField(QStringLiteral("IMPBAIXAPARCIAL"), db::FieldType::String, 1);
  for (const char* c : {"VALOR", "VLRBAIXAPARCIAL", "VLRBAIXATOTAL", "VLRPENDENTE", "ALIQUOTA", "BASE"})
    t.AddField(QLatin1String(c), db::FieldType::Float);
  for (const char* c : {"CODIMP", "TIPIMP", "NUFIN"}) t.AddField(QLatin1String(c), db::FieldType::Integer);
  t.AddField(QStringLiteral("DIGITADO"), db::FieldType::String, 1);
  t.Open();
  t.Append();
  t.FieldByName(QStringLiteral("VLRBAIXAPARCIAL")).SetAsFloat(parcial.Valor());
  t.FieldByName(QStringLiteral("VLRBAIXATOTAL")).SetAsFloat(total.Valor());
  t.Post();
  dmTGF().TotalOutrosImpostos(nuFin, &t);
  std::vector<TImpostoBaixa> r;
  for (t.First(); !t.Eof(); t.Next()) {
    TImpostoBaixa i;
    i.Regra = t.FieldByName(QStringLiteral("IMPBAIXAPARCIAL")).AsString().trimmed();
    i.Valor = rateio::Campo(t, "VALOR");
    i.CodImp = static_cast<int>(t.FieldByName(QStringLiteral("CODIMP")).AsInteger());
    i.TipImp = static_cast<int>(t.FieldByName(QStringLiteral("TIPIMP")).AsInteger());
    // TipImp is used as a multiplier when the taxes are spread, so leaving zero here would wipe
    // out the amount. A missing type therefore counts as 1.
    if (i.TipImp == 0) i.TipImp = 1;
    i.VlrPendente = rateio::Campo(t, "VLRPENDENTE");
    i.Aliquota = rateio::Campo(t, "ALIQUOTA");
    i.NuFin = t.FieldByName(QStringLiteral("NUFIN")).AsInteger();
    // Rows without a tax code do not stand for a tax and are left out.
    if (i.CodImp != 0) r.push_back(i);
  }
  return r;
}

// Gives each tax to the payment rows in proportion to their VlrDesdob, or passes it on whole when
// there is only one payment. A tax of 10.00 over three paid rows of 100 with 300 paid in total
// gives 3.33, 3.33 and 3.34.
std::vector<TImpostoBaixa> DistribuiImpostosTitulos(const std::vector<TImpostoBaixa>& parcial, bool variosTitulos,
                                                    Decimal totalPago, qint64 nuFinTitulo, Decimal vlrDesdobTitulo,
                                                    const std::vector<TParcelaPagamento>& parcelas) {
  std::vector<TImpostoBaixa> ordenada = parcial;
  // The stable sort keeps taxes with the same NuFin in the order they were read.
  std::stable_sort(ordenada.begin(), ordenada.end(), [](const TImpostoBaixa& a, const TImpostoBaixa& b) { return a.NuFin < b.NuFin; });
  std::vector<TImpostoBaixa> r;
  for (const TImpostoBaixa& imp : ordenada) {
    if (variosTitulos && parcelas.size() > 1) {
      // The split works on absolute amounts and TipImp supplies the factor afterwards, so a sign
      // already in Valor is not applied a second time.
      Decimal resto = imp.Valor.Abs();
      int numero = 0;
      for (const TParcelaPagamento& p : parcelas) {
        if (!(p.VlrBaixa > Decimal())) continue;
        ++numero;
        TImpostoBaixa d = imp;
        d.NuFin = p.NuFin;
        d.VlrDesdob = p.VlrDesdob;
        if (numero < static_cast<int>(parcelas.size())) {
          // Multiplying before dividing keeps the rounding to the final step. The rounded part is
          // then taken off resto, which is what leaves 3.34 for the third row in the example.
          const Decimal parte = imp.Valor.Abs().Vezes(p.VlrDesdob).Dividido(totalPago).Arredonda(2);
          d.Valor = parte * Decimal::Inteiro(imp.TipImp);
          resto -= parte;
        } else {
          d.Valor = resto * Decimal::Inteiro(imp.TipImp);
        }
        // The pending amount goes only to the title's own row. Repeating it on the others would
        // count the same open tax once per payment.
        d.VlrPendente = p.NuFin == nuFinTitulo ? imp.VlrPendente : Decimal();
        r.push_back(d);
      }
    } else {
      // Without a split the tax keeps its own NuFin, sign and pending amount, and only the title's
      // value is filled in.
      TImpostoBaixa d = imp;
      d.VlrDesdob = vlrDesdobTitulo;
      r.push_back(d);
    }
  }
  return r;
}

// Brings the stored taxes of the title in line with what was paid, according to Regra: "B"
// rewrites the amount, "P" rewrites it and also moves the pending part to the pending title, and
// "D" deletes the record and moves the pending part. The moved parts are only returned, so the
// caller has to store them.
std::vector<TImpostoNovo> AtualizaImpostosTitulo(db::Connection& con, qint64 nuFinTitulo, qint64 nuFinPendente,
                                                 const std::vector<TImpostoBaixa>& distribuicao) {
  std::vector<TImpostoNovo> novos;
  auto pendente = [&](const TImpostoBaixa& d) {
    // Nothing is created when no amount is open or when there is no pending title to carry it.
    if (d.VlrPendente.Zero() || nuFinPendente == 0) return;
    TImpostoNovo n;
    n.NuFin = nuFinPendente;
    n.CodImp = d.CodImp;
    n.TipImp = d.TipImp;
    n.Valor = d.VlrPendente.Abs();
    n.Aliquota = d.Aliquota;
    n.Base = BaseImposto(n.Valor, n.Aliquota);
    novos.push_back(n);
  };
  for (const TImpostoBaixa& d : distribuicao) {
    // Shares of other titles are left to GeraImpostosNovosTitulos.
    if (d.NuFin != nuFinTitulo) continue;
    const QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("NUFIN"), rateio::Int(nuFinTitulo)},
                                                      {QStringLiteral("CODIMP"), rateio::Int(d.CodImp)}};
    const QVariant guardado =
        con.SelectValue(QStringLiteral("SELECT VALOR FROM TGFIMF WHERE NUFIN = :NUFIN AND CODIMP = :CODIMP"), chave);
    // A tax with no stored record is skipped, including its pending part, so this function never
    // adds a tax the title did not have.
    if (!guardado.isValid()) continue;
    if (d.Regra == QLatin1String("B") || d.Regra == QLatin1String("P")) {
      const Decimal valor = d.Valor.Abs();
      // Both sides are rounded to six decimals before the comparison, so an unchanged amount does
      // not cause a write.
      if (valor != Decimal::De(guardado.toDouble()).ArredondaLonge(6)) {
        auto p = chave;
        p.append({QStringLiteral("VALOR"), rateio::Num(valor)});
        // The base is worked out again from the new amount and the rate, so the two stored values
        // continue to match.
        p.append({QStringLiteral("BASE"), rateio::Num(BaseImposto(valor, d.Aliquota))});
        con.ExecSQL(QStringLiteral("UPDATE TGFIMF SET VALOR = :VALOR, BASE = :BASE WHERE NUFIN = :NUFIN AND CODIMP = :CODIMP"), p);
      }
      if (d.Regra == QLatin1String("P")) pendente(d);
    } else if (d.Regra == QLatin1String("D")) {
      pendente(d);
      con.ExecSQL(QStringLiteral("DELETE FROM TGFIMF WHERE NUFIN = :NUFIN AND CODIMP = :CODIMP"), chave);
    }
  }
  return novos;
}

// Lists the tax records for the other titles of the payment; it writes nothing itself. The title's
// own share is excluded because AtualizaImpostosTitulo handles it, and zero amounts create no
// record.
std::vector<TImpostoNovo> GeraImpostosNovosTitulos(db::Connection& con, qint64 nuFinTitulo,
                                                   const std::vector<TImpostoBaixa>& distribuicao) {
  std::vector<TImpostoNovo> novos;
  for (const TImpostoBaixa& d : distribuicao) {
    if (d.NuFin == 0 || d.NuFin == nuFinTitulo || d.Valor.Zero()) continue;
    if (d.Regra != QLatin1String("B") && d.Regra != QLatin1String("D") && d.Regra != QLatin1String("P")) continue;
    // A title that already has this tax keeps its record, so a tax that is already stored is not
    // offered for insertion again.
    if (con.SelectValue(QStringLiteral("SELECT CODIMP FROM TGFIMF WHERE NUFIN = :NUFIN AND CODIMP = :CODIMP"),
                        {{QStringLiteral("NUFIN"), rateio::Int(d.NuFin)}, {QStringLiteral("CODIMP"), rateio::Int(d.CodImp)}})
            .isValid())
      continue;
    TImpostoNovo n;
    n.NuFin = d.NuFin;
    n.CodImp = d.CodImp;
    n.TipImp = d.TipImp;
    n.Valor = d.Valor.Abs();
    n.Aliquota = d.Aliquota;
    n.Base = BaseImposto(n.Valor, n.Aliquota);
    novos.push_back(n);
  }
  return novos;
}

// ---- the value columns over several payment rows --------------------------------------------

int ValidaValoresPagamento(const std::vector<TValoresLinha>& linhas, Decimal troco) {
  // Stops at the first row whose write-off amount or value is not above zero, and otherwise
  // answers the number of rows, which is 0 for an empty list. The wording depends on whether there
  // is change, because the change may be what pushed the amount down.
  const QString sufixo = QStringLiteral("\r\nVerifique os valores digitados em pagamento com vários títulos.");
  for (const TValoresLinha& l : linhas) {
    if (!(l.VlrBaixa > Decimal()))
      throw Exception(troco.Zero() ? QStringLiteral("Valor da Baixa não pode ser menor ou igual a zero.")
                                   : QStringLiteral("Valor da Baixa não pode ser menor ou igual ao valor do Troco/Compensação.") + sufixo);
    if (!(l.VlrDesdob > Decimal()))
      throw Exception(troco.Zero() ? QStringLiteral("Valor não pode ser menor ou igual a zero.")
                                   : QStringLiteral("Valor não pode ser menor ou igual ao valor do Troco/Compensação.") + sufixo);
  }
  return static_cast<int>(linhas.size());
}

// Fills the rows from their VlrBaixa, which the caller must have set, in proportion to the title.
// Take a title of 100 made of 90 principal, 5 fine and 5 interest, both with type 1, and rows of
// 33.33, 33.33 and 33.34. The principals end as 29.99, 29.99 and 30.02, and the fine and the
// interest as 1.67, 1.67 and 1.66 each, so rows and columns both add up.
void DistribuiValoresPagamento(const TValoresLinha& titulo, Decimal outrosImpostos, bool tabelaParcialVazia,
                               std::vector<TValoresLinha>& linhas, Decimal troco) {
  // Needed before linhas.back() further down, which must not be called on an empty vector.
  if (linhas.empty()) return;
  // Ratios to the title's total (a title of no value spreads nothing).
  std::array<Decimal, kColunas> razao{};
  for (int c = 0; c < kColunas; ++c) razao[c] = titulo.Col[c].Dividido(titulo.VlrBaixa);
  // The other taxes are part of the principal here, so they are spread with it and not as a
  // column.
  const Decimal razaoPrincipal = (titulo.VlrDesdob + outrosImpostos).Dividido(titulo.VlrBaixa);
  std::array<Decimal, kColunas> total{};
  Decimal totalDesdob, totalProv, totalBaixa;
  for (TValoresLinha& l : linhas) {
    l.TipMulta = titulo.TipMulta;
    l.TipJuro = titulo.TipJuro;
    l.IrfRetido = titulo.IrfRetido;
    l.IssRetido = titulo.IssRetido;
    l.InssRetido = titulo.InssRetido;
    l.VlrDesdob = l.VlrBaixa.Vezes(razaoPrincipal).Arredonda(2);
    l.VlrProv = l.VlrBaixa.Dividido(titulo.VlrBaixa).Vezes(titulo.VlrProv).Arredonda(2);
    for (int c = 0; c < kColunas; ++c) l.Col[c] = l.VlrBaixa.Vezes(razao[c]).Arredonda(2);
    const auto& k = l.Col;
    // This is the same sum as in Liquido below; a change to one has to be made in the other, or
    // the two ways of distributing a payment will disagree.
    const Decimal liquido = l.VlrDesdob + (l.TipMulta == 1 ? k[VlrMulta] : Decimal()) +
                            (l.TipJuro == 1 ? k[VlrJuro] : Decimal()) + k[DespCart] + k[VlrVendor] + k[VlrJuroNegoc] +
                            k[VlrMultaNegoc] - k[VlrJuroLib] - k[VlrMultaLib] - k[VlrDesc] -
                            (l.IrfRetido ? k[VlrIrf] : Decimal()) - (l.IssRetido ? k[VlrIss] : Decimal()) -
                            (l.InssRetido ? k[VlrInss] : Decimal()) - k[CartaoDesc];
    // Rounding each column can move the net amount by a cent, and the principal absorbs it. In the
    // example the first row rounds to 30.00 + 1.67 + 1.67 = 33.34, so its principal drops to 29.99
    // to match the 33.33 paid.
    if (liquido != l.VlrBaixa) l.VlrDesdob = l.VlrDesdob + l.VlrBaixa - liquido;
    l.VlrCheque = l.VlrBaixa;
    for (int c = 0; c < kColunas; ++c) total[c] += l.Col[c];
    totalDesdob += l.VlrDesdob;
    totalProv += l.VlrProv;
    totalBaixa += l.VlrBaixa;
  }
  // The last row takes every rounding rest.
  TValoresLinha& u = linhas.back();
  for (int c = 0; c < kColunas; ++c) u.Col[c] = (u.Col[c] + titulo.Col[c] - total[c]).Arredonda(2);
  // The principal is closed against the title only when the partial table is empty; otherwise the
  // last row keeps the principal computed for it above.
  if (tabelaParcialVazia) u.VlrDesdob = (u.VlrDesdob + titulo.VlrDesdob + outrosImpostos - totalDesdob).Arredonda(2);
  u.VlrProv = (u.VlrProv + titulo.VlrProv - totalProv).Arredonda(2);
  u.VlrBaixa = (u.VlrBaixa + titulo.VlrBaixa - totalBaixa).Arredonda(2);
  // The change is added to the cheque amount alone, so the amount written off still adds up to the
  // title's. The check comes after this because the closing adjustments can alter the last row.
  u.VlrCheque = u.VlrBaixa + troco;
  ValidaValoresPagamento(linhas, troco);
}

// ---- the payment with several titles -------------------------------------------------

namespace {
const QString kSufixoVarios = QStringLiteral("\r\nVerifique os valores digitados em pagamento com vários títulos.");

// The amount a row really pays: principal plus charges, less releases, discounts and withheld
// taxes. Fine and interest count only when their type is 1, and a tax is deducted only when its
// flag says it is withheld.
Decimal Liquido(const TValoresLinha& l) {
  const auto& k = l.Col;
  return l.VlrDesdob + (l.TipMulta == 1 ? k[VlrMulta] : Decimal()) + (l.TipJuro == 1 ? k[VlrJuro] : Decimal()) +
         k[DespCart] + k[VlrVendor] + k[VlrJuroNegoc] + k[VlrMultaNegoc] - k[VlrJuroLib] - k[VlrMultaLib] -
         k[VlrDesc] - (l.IrfRetido ? k[VlrIrf] : Decimal()) - (l.IssRetido ? k[VlrIss] : Decimal()) -
         (l.InssRetido ? k[VlrInss] : Decimal()) - k[CartaoDesc];
}
}  // namespace

// Pays the title row by row and treats what exceeds it as credit. For a title of 100 without
// charges and rows of 60, 60 and 30, the first pays 60, the second pays 40 and leaves 20 in sobra,
// and the third is credit as a whole. sobra is written only when a row crosses the amount due, so
// the caller must set its starting value.
void DistribuiPagamentoComCredito(const TValoresLinha& titulo, Decimal outrosImpostos, std::vector<TValoresLinha>& linhas,
                                  Decimal& sobra) {
  std::array<Decimal, kColunas> razao{}, soma{};
  for (int c = 0; c < kColunas; ++c) razao[c] = titulo.Col[c].Dividido(titulo.VlrBaixa);
  const Decimal devido = titulo.VlrDesdob + outrosImpostos;
  const Decimal bruto = devido.Dividido(titulo.VlrBaixa);
  Decimal somaBaixa, somaDesdob, somaProv;
  // The rows of the database first, then the added ones.
  std::vector<TValoresLinha*> ordem;
  // The order decides which rows pay and which become credit. Pointers are used so that the rows
  // keep their places in the caller's vector, which must not be resized while they are in use.
  for (TValoresLinha& l : linhas)
    if (l.Principal) ordem.push_back(&l);
  for (TValoresLinha& l : linhas)
    if (!l.Principal) ordem.push_back(&l);
  for (TValoresLinha* p : ordem) {
    TValoresLinha& l = *p;
    l.TipMulta = titulo.TipMulta;
    l.TipJuro = titulo.TipJuro;
    l.IrfRetido = titulo.IrfRetido;
    l.IssRetido = titulo.IssRetido;
    l.InssRetido = titulo.InssRetido;
    l.NuCompens = SemMarca;
    l.VlrCheque = l.VlrBaixa;  // what the user typed for this payment
    // somaBaixa keeps the full payment of the crossing row, not its reduced amount, so the rows
    // after it also end up here. In the example it stands at 120 against 100 when the third row is
    // reached.
    if (titulo.VlrBaixa <= somaBaixa) {
      // What is due is already paid: the whole row is a credit.
      l.NuCompens = SoCredito;
      l.VlrDesdob = l.VlrBaixa = l.VlrProv = l.VlrCheque;
      continue;
    }
    l.VlrDesdob = l.VlrBaixa.Vezes(bruto).Arredonda(2);
    l.VlrProv = titulo.VlrProv.Vezes(l.VlrBaixa).Dividido(titulo.VlrBaixa).Arredonda(2);
    for (int c = 0; c < kColunas; ++c) l.Col[c] = l.VlrBaixa.Vezes(razao[c]).Arredonda(2);
    const Decimal liquido = Liquido(l);
    // The principal absorbs the cent that rounding the columns can add or remove, and this must
    // happen before it is summed.
    if (liquido != l.VlrBaixa) l.VlrDesdob = l.VlrDesdob + l.VlrBaixa - liquido;
    for (int c = 0; c < kColunas; ++c) soma[c] += l.Col[c];
    somaDesdob += l.VlrDesdob;
    somaBaixa += l.VlrBaixa;
    somaProv += l.VlrProv;
    if (somaDesdob > devido) {
      // This row crosses what is due: it takes what is left of each value
      // and hands the rest of its payment back.
      for (int c = 0; c < kColunas; ++c) l.Col[c] = (titulo.Col[c] + l.Col[c] - soma[c]).Arredonda(2);
      // The sums already include this row, so adding the due amount and subtracting the sum leaves
      // what earlier rows did not cover: 60 + 100 - 120 = 40 in the example.
      l.VlrDesdob = (l.VlrDesdob + devido - somaDesdob).Arredonda(2);
      l.VlrProv = (l.VlrProv + titulo.VlrProv - somaProv).Arredonda(2);
      l.VlrBaixa = (l.VlrBaixa + titulo.VlrBaixa - somaBaixa).Arredonda(2);
      // VlrCheque still holds what was typed, so the difference is the part of this payment that
      // was not needed, here 60 - 40 = 20.
      sobra = l.VlrCheque - l.VlrBaixa;
      l.NuCompens = l.Principal ? CruzaPrincipal : CruzaAdicional;
    }
  }
  for (const TValoresLinha& l : linhas) {
    if (l.VlrBaixa < Decimal()) throw Exception(QStringLiteral("Valor da Baixa não pode ser menor que zero.") + kSufixoVarios);
    if (l.VlrDesdob < Decimal()) throw Exception(QStringLiteral("Valor não pode ser menor que zero.") + kSufixoVarios);
  }
}

// Recognises a cheque band by its length of 34 and its marks at positions 0, 9, 20 and 33. Any
// other text answers no value.
std::optional<TBandaCheque> BandaNoHistorico(const QString& h) {
  if (h.size() != 34 || h[0] != u'<' || h[9] != u'<' || h[20] != u'>' || h[33] != u':') return std::nullopt;
  bool ok = false;
  const QString banco = h.mid(1, 3);
  // toInt accepts a sign and surrounding spaces, so text such as "+12" would pass as a number.
  // That is why those characters are ruled out separately in the next test. A bank of "001"
  // becomes 1.
  const int codBco = banco.toInt(&ok);
  // A band whose bank is not a number is not a band (nothing is filled).
  if (!ok || banco.contains(u' ') || banco.contains(u'-') || banco.contains(u'+')) return std::nullopt;
  // The six characters from position 13 are returned as text, which keeps leading zeros; they are
  // not checked to be digits.
  return TBandaCheque{h.mid(13, 6), codBco};
}

// A negative value is accepted only on the row whose history is exactly "TROCO"; zero passes on
// any row.
void ConfereLinhaPagamento(Decimal vlrDesdob, const QString& historico) {
  if (vlrDesdob < Decimal() && historico != QLatin1String("TROCO"))
    throw Exception(QStringLiteral("Valor do desdobramento não pode ficar negativo."));
}

// The original title is one of the payment rows, but it exists apart from this payment and so may
// not be removed with them.
void ConfereExclusaoPagamento(qint64 nuFinLinha, qint64 nuFinTitulo) {
  if (nuFinLinha == nuFinTitulo) throw Exception(QStringLiteral("O Título original não pode ser excluído."));
}

// Refuses a payment with several titles in two cases: a title from a returned cheque when such
// write-offs are not permitted, and a late payment in a currency that is not marked as variable.
// Currency 0 is exempt from the second.
void ConfereVariosTitulos(bool devolucaoCheque, bool baixaDevolucaoPermitida, TDateTime dhBaixa, TDateTime dtVenc,
                          int codMoeda, bool moedaVariavel) {
  if (devolucaoCheque && !baixaDevolucaoPermitida)
    throw Exception(QStringLiteral("Título gerado pela devolução de cheque.\r\nNão pode ser baixado com vários títulos."));
  // Only the dates are compared, so a write-off later on the due day itself is not late.
  if (os::DateOf(dhBaixa) > os::DateOf(dtVenc) && codMoeda != 0 && !moedaVariavel)
    throw Exception(QStringLiteral(
        "A Moeda informada no título está configurada como Índice (Configurações » Cadastros » Valores de Moedas). "
        "Para pagamento de vários títulos este tipo de moeda não é permitido."));
}

}  // namespace lancamentoBaixa
