// Note copy: a plain copy of a note, and the invoice that accompanies fiscal
// coupons already issued (the company's accompanying TOP, the coupon series,
// the coupon number heading the observation, items linked to the coupons).
// The items are copied inside the billing core's transaction; releases,
// apportionment and import declarations follow the new note.
#include <exception>
#include <functional>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/dmEstComercial.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmFaturamentoCopia {


// Runs a step on leaving a scope, also when an exception passes.
class CopAoSair {
 public:
  // The step runs when the object goes out of scope, so declaration order matters: of several
  // guards in one block, the last declared runs first.
  explicit CopAoSair(std::function<void()> f) : f_(std::move(f)) {}
  // Whatever the step throws stops here. A destructor is noexcept by default, so an exception
  // leaving it would end the program, even while another one is already unwinding the stack.
  ~CopAoSair() {
    try {
      f_();
    } catch (...) {
    }
  }
  // Copying is barred because two objects holding the same step would run it twice.
  CopAoSair(const CopAoSair&) = delete;
  CopAoSair& operator=(const CopAoSair&) = delete;

 private:
  std::function<void()> f_;
};

// ":N0, :N1, ..." for a list of note numbers, with their bound values.
QString ListaNotas(const QList<qint64>& notas, QList<QPair<QString, db::BoundValue>>& binds) {
  // The text and the binds are built in the same pass so that they agree: notes 501 and 502 give
  // ":N0, :N1" with N0 = 501 and N1 = 502. An empty list gives an empty text, which would make an
  // invalid "IN ()", so both callers test for it first. Names restart at N0 on each call, so two
  // lists can't share one statement.
  QStringList marcas;
  for (int k = 0; k < notas.size(); ++k) {
    const QString nome = QStringLiteral("N%1").arg(k);
    marcas << QLatin1Char(':') + nome;
    binds.append({nome, conv::Int(notas.at(k))});
  }
  return marcas.join(QStringLiteral(", "));
}

}  // namespace dmFaturamentoCopia
}  // namespace

// ---- the copy ----------------------------------------------------------------------------

qint64 TdmFaturamento::CopiaNota(qint64 nuNota, int modo, const QString& numeroCupom, const QList<qint64>& notasItens,
                                 bool numeroConhecido) {
  // Validates the origin, sets the destination TOP and options, opens the origin items in
  // queSomaITE, creates the header and then lets GeraNotaFaturamento build the note from that
  // state. The related rows are copied afterwards, once the new number exists. Returns the new
  // note number, or 0 when the core generates none.
  TDmTSI& dm = Dm();
  db::Connection& c = dm.dba;
  // The list is checked before any member is changed, so a bad number leaves the object as it was.
  for (qint64 n : notasItens)
    if (n <= 0) throw Exception(QStringLiteral("Nota inválida na lista de notas a copiar: %1.").arg(n));

  // 1: the billing moment; the options this copy changes come back at the end.
  MomentoFaturamento = dm.DataHoraServidor();
  // These values are taken before the first change below, since the guards put back exactly what
  // is held here.
  const bool topOrigemAntes = TOPOrigemComoDestino;
  const bool comitarAntes = ComitarAoFinal;
  const TOpcoesFatura opcoesAntes = OpcoesAtuais;
  const int topDestinoAntes = TOPDestino();
  // Runs on a normal return and on an exception alike. The first three members get their earlier
  // values back, while the coupon members go to their neutral state, so a later billing on this
  // same object does not inherit a coupon number or discounts.
  dmFaturamentoCopia::CopAoSair restaura([&] {
    TOPOrigemComoDestino = topOrigemAntes;
    ComitarAoFinal = comitarAntes;
    OpcoesAtuais = opcoesAntes;
    NumeroCupomFiscal.clear();
    FaturaCupom = false;
    DescontosCupom.reset();
    ModoCopia = false;
  });
  // Any nonzero modo selects the coupon path; the values are not told apart further.
  const bool cupom = modo != 0;

  // 2-3: the origin checked with the checks off and its titles opened.
  FaturaCupom = false;
  // Coupon state left from before is dropped ahead of the validation, and the coupon branch sets
  // it again when it applies.
  DescontosCupom.reset();
  // A coupon invoice takes the company's accompanying TOP, so the option that would reuse the
  // origin's TOP has to be off.
  if (cupom) TOPOrigemComoDestino = false;
  if (!cupom && !TOPOrigemComoDestino && topDestinoAntes == 0) {
    // A plain copy without a destination TOP stays in the origin's TOP.
    const QVariant top = c.SelectValue(QStringLiteral("SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    DefineTOPDestino(top.toInt());
  }
  // Declared after the first guard, so it runs before it. It puts back the TOP held from before
  // the plain-copy default above, not that default.
  dmFaturamentoCopia::CopAoSair restauraTop([&] { DefineTOPDestino(topDestinoAntes); });
  // Everything below reads the origin header from quePesqCAB and its TOP from quePesqTOP, so this
  // call has to stay ahead of those reads.
  ValidaPedidoFaturamento(nuNota, true, true, true, true);
  db::Query& orig = *quePesqCAB;
  const bool origemCupom = conv::Texto(*quePesqTOP, "CUPOMFISCAL") == QLatin1String("S");
  if (!cupom) {
    // Either sign is enough to refuse a plain copy: the series "CF" on the note or CUPOMFISCAL =
    // 'S' on its TOP.
    if (conv::Texto(orig, "SERIENOTA") == QLatin1String("CF") || origemCupom) conv::Recusa("Proibido fazer cópia de cupom fiscal");
  } else {
    const int codEmp = static_cast<int>(conv::Inteiro(orig, "CODEMP"));
    const int topAcomp = dm.CodTipOperAcomp(codEmp);
    if (topAcomp == 0)
      conv::Recusa("O parâmetro \"TOPIMPFISCAL\" ou as preferências da empresa não foram definidos com a TOP para NF.");
    // The caller's number comes first, then the origin's own number if the origin is a coupon. The
    // user is asked when there is still none or when numeroConhecido is false, with the number
    // found so far as the starting text. For example, an empty argument and a coupon origin
    // numbered 4512 give 4512 without a question if numeroConhecido is true, and a dialog starting
    // from 4512 if it is false.
    QString numero = numeroCupom.trimmed();
    if (numero.isEmpty() && origemCupom) numero = conv::Campo(orig, "NUMNOTA").AsString().trimmed();
    if (numero.isEmpty() || !numeroConhecido) {
      if (!ui::Ui().InputQuery(QStringLiteral("Cupom Fiscal"), QStringLiteral("Informe o número do cupom:"), numero))
        conv::Recusa("Cancelado pelo usuário.");
      numero = numero.trimmed();
    }
    NumeroCupomFiscal = numero;
    FaturaCupom = true;
    // The destination TOP is set and loaded before the series is looked at, because the test below
    // works on the destination series as it stands after loading.
    DefineTOPDestino(topAcomp);
    CarregaTOPDestino(topAcomp);

    // The coupon series: SERIMPFISCAL, else the company's accompanying
    // series.
    if (SerieDestino().isEmpty() || SerieDestino() == Marcador) {
      // A series already defined wins; the lookup is for an empty one or one equal to Marcador. If
      // neither the parameter nor the company supplies a series, the destination series stays as
      // it is.
      QString serie = dm.ParamTexto(QStringLiteral("SERIMPFISCAL")).trimmed();
      if (serie.isEmpty())
        serie = c.SelectValue(QStringLiteral("SELECT SERIEACOMPCF FROM TGFEMP WHERE CODEMP = :CODEMP"),
                              {{QStringLiteral("CODEMP"), conv::Int(codEmp)}})
                    .toString()
                    .trimmed();
      if (!serie.isEmpty()) DefineSerieDestino(serie);
    }
    DefineDataSaida(os::DateOf(DataFaturamento()));

    // The discount totals of the coupons.
    TDescontosCupom d;
    // With a list, the discounts are summed over the listed notes, and nuNota counts only if it is
    // itself in the list. Two coupons with VLRDESCTOT 5.00 and 3.00 give DescTot 8.00. Without a
    // list, the origin header supplies its own three values.
    if (!notasItens.isEmpty()) {
      QList<QPair<QString, db::BoundValue>> binds;
      const QString lista = dmFaturamentoCopia::ListaNotas(notasItens, binds);
      db::Query soma(nullptr, &c);
      soma.SQL = {QStringLiteral("SELECT SUM(CAB.VLRDESCTOTITEM) AS VLRDESCTOTITEM"),
                  QStringLiteral(" , SUM(CAB.VLRDESCTOT) AS VLRDESCTOT"),
                  QStringLiteral(" , SUM(CAB.VLRDESCSERV) AS VLRDESCSERV"), QStringLiteral("FROM TGFCAB CAB"),
                  QStringLiteral("WHERE CAB.NUNOTA <> 0"), QStringLiteral("AND CAB.NUNOTA IN (") + lista + QLatin1Char(')')};
      for (const auto& [nome, valor] : binds) soma.ParamByName(nome).SetAsInteger(valor.value.toLongLong());
      soma.Open();
      d.DescTotItem = conv::Numero(soma, "VLRDESCTOTITEM");
      d.DescTot = conv::Numero(soma, "VLRDESCTOT");
      d.DescServ = conv::Numero(soma, "VLRDESCSERV");
    } else {
      d.DescTotItem = conv::Numero(orig, "VLRDESCTOTITEM");
      d.DescTot = conv::Numero(orig, "VLRDESCTOT");
      d.DescServ = conv::Numero(orig, "VLRDESCSERV");
    }
    // Stored before GeraNotaFaturamento is called, so the totals are available while the note is
    // built; the guard above empties them again on leaving.
    DescontosCupom = d;
  }

  // 4: the origin items.
  {
    // This choice mirrors the one for the discounts: the listed notes, or the origin alone. The
    // result stays open in queSomaITE, where CopiaItensNota walks it.
    QList<QPair<QString, db::BoundValue>> binds;
    QStringList sql{QStringLiteral("SELECT * FROM TGFITE")};
    if (!notasItens.isEmpty())
      sql << QStringLiteral("WHERE NUNOTA IN (") + dmFaturamentoCopia::ListaNotas(notasItens, binds) + QLatin1Char(')');
    else {
      sql << QStringLiteral("WHERE NUNOTA = :NUNOTA");
      binds.append({QStringLiteral("NUNOTA"), conv::Int(nuNota)});
    }
    sql << QStringLiteral("AND (SEQUENCIA > 0)");
    // For origin TOPs in TopFechaLote, items with USOPROD 'M' are left out. A null USOPROD is left
    // out too, as a comparison with null is not true in SQL.
    if (Param.TopFechaLote.contains(static_cast<int>(conv::Inteiro(orig, "CODTIPOPER"))))
      sql << QStringLiteral("AND (USOPROD <> 'M')");
    // Keeps each note's items together and in their own order, so coupon items are appended note
    // by note.
    sql << QStringLiteral("ORDER BY NUNOTA, SEQUENCIA");
    db::Query& soma = *queSomaITE;
    soma.Close();
    soma.SQL = sql;
    for (const auto& [nome, valor] : binds) soma.ParamByName(nome).SetAsInteger(valor.value.toLongLong());
    soma.Open();
    // Refused here, before a header is created or a transaction started, so there is nothing to
    // undo but the members the guards restore.
    if (soma.RecordCount() == 0) conv::Recusa("Não encontramos produtos. Cancelando a operação.");
  }

  // 5: the header of the new note, neither confirmed nor billed to the
  // recipient.
  TOpcoesFatura o;
  // A fresh set of options replaces the current one, so choices made for an earlier billing do not
  // reach the copy. Only the origin's movement type is filled in.
  o.TipoOrigem = conv::Texto(orig, "TIPMOV");
  OpcoesAtuais = o;
  SelecaoAtual = TSelecaoFaturamento::Pedido(nuNota);
  NuNotaOrigemAtual = nuNota;
  RemessaAtual.reset();
  // Creates the header in queTGFCAB. The adjustments that follow are made on that record and have
  // to be finished before GeraNotaFaturamento uses it.
  CriaCabecalhoNota(QStringLiteral(" "), 0);
  db::Query& cab = *queTGFCAB;
  conv::Campo(cab, "NUMCOTACAO").Clear();
  const QString tipMov = conv::Texto(cab, "TIPMOV");
  // For types T and Q the negotiation type becomes 0. DHTIPVENDA names the version of that type,
  // so both fields change together; code 0 with the old version date would point to a version of
  // another type.
  if ((tipMov == QLatin1String("T") || tipMov == QLatin1String("Q")) && conv::Inteiro(cab, "CODTIPVENDA") != 0) {
    conv::Campo(cab, "CODTIPVENDA").SetAsInteger(0);
    conv::Campo(cab, "DHTIPVENDA").SetAsDateTime(VersaoTipoNegociacao(0, MomentoFaturamento));
  }
  if (ModuloIndexacao &&
      (tipMov == QLatin1String("P") || tipMov == QLatin1String("V") || tipMov == QLatin1String("D")))
    conv::Campo(cab, "NROGAR").SetAsInteger(0);
  // The employee and the employee's company stay only on movement types Q, J and L; a copy of
  // another type starts without them.
  if (tipMov != QLatin1String("Q") && tipMov != QLatin1String("J") && tipMov != QLatin1String("L")) {
    conv::Campo(cab, "CODFUNC").Clear();
    conv::Campo(cab, "CODEMPFUNC").Clear();
  }
  // An order whose validity date has passed gets a new one counted from the billing date. With
  // DTVAL 10 March, billing on 15 March and DiasValPed 30, it becomes 14 April. Billing on 10
  // March itself keeps the date, because the comparison is strict, and an empty DTVAL stays empty.
  const TDateTime dia = os::DateOf(DataFaturamento());
  if (Param.DtValRecPreco && tipMov == QLatin1String("P") && Param.DiasValPed != 0 && !conv::Campo(cab, "DTVAL").IsNull() &&
      dia > os::DateOf(conv::Campo(cab, "DTVAL").AsDateTime()))
    conv::Campo(cab, "DTVAL").SetAsDateTime(dia + Param.DiasValPed);

  // 6-9: the note built by the core in copy mode, then the related rows,
  // all in one transaction of the billing's that a failure gives back whole.
  TDesfazSeFalhar desfaz(*this);
  IniciaTransacao();
  // Turned off so that the core does not commit on its own: the releases, apportionment and other
  // rows below must stand or fall with the note. The caller's choice is put back right after and
  // decides the commit at the end.
  ComitarAoFinal = false;
  TArgsGeraNota a;
  a.ModoCopia = true;
  a.FinanceiroOrigem = true;
  a.NotaCupom = cupom;
  const qint64 nova = GeraNotaFaturamento(a);
  ComitarAoFinal = comitarAntes;
  // Without a new number there is no note to attach rows to, so the related copies and
  // ConcluiTransacao are skipped.
  if (nova == 0) return 0;
  // Has to follow the core, since it works on items already written. CopiaItensNota leaves CODCFO
  // at 0 when the movement type changes.
  DmNumeracao().AtualizaCFOPItens(nova);

  // DHALTER is matched with the note's DHTIPOPER to read the TOP version the note was created
  // under, not whichever version is newest.
  const QString cupomDestino = c.SelectValue(QStringLiteral("SELECT T.CUPOMFISCAL FROM TGFTOP T, TGFCAB C"
                                                            " WHERE C.NUNOTA = :NUNOTA AND T.CODTIPOPER = C.CODTIPOPER"
                                                            " AND T.DHALTER = C.DHTIPOPER"),
                                             {{QStringLiteral("NUNOTA"), conv::Int(nova)}})
                                   .toString()
                                   .trimmed();
  // With ModuloOtica on, releases are copied unless a coupon origin goes to a TOP whose
  // CUPOMFISCAL is 'N'. The update then sets the released value to 0 and clears the release date
  // on the new note's TSILIB rows, so the requests carry over but the approvals do not.
  if (!(origemCupom && cupomDestino == QLatin1String("N")) && ModuloOtica) {
    CopiaLiberacoes(nuNota, nova);
    c.ExecSQL(QStringLiteral("UPDATE TSILIB SET VLRLIBERADO = 0, DHLIB = NULL"
                             " WHERE NUCHAVE = :NUNOTA AND TABELA IN ('TGFCAB', 'TGFITE')"),
              {{QStringLiteral("NUNOTA"), conv::Int(nova)}});
  }
  // None of this applies while a remittance is being billed. ValidaNotaComercial comes last so
  // that it sees the note with its copied rows, and still ahead of the commit.
  if (!FaturandoRemessa) {
    CopiaTGFCCM(nuNota, nova);
    CopiaTGFNCE(nuNota, nova);
    if (Param.CopiaRatCen) CopiaRateio(nuNota, nova);
    ValidaNotaComercial(nova);
  }
  const QString trava = c.SelectValue(QStringLiteral("SELECT T.TRAVAFIMIMP FROM TGFTOP T, TGFCAB C"
                                                     " WHERE C.NUNOTA = :NUNOTA AND T.CODTIPOPER = C.CODTIPOPER"
                                                     " AND T.DHALTER = C.DHTIPOPER"),
                                      {{QStringLiteral("NUNOTA"), conv::Int(nova)}})
                            .toString()
                            .trimmed();
  // A TOP that keeps the note open at the end leaves the transaction to the
  // caller (EntregaTransacao); inside a caller's transaction the caller commits.
  ConcluiTransacao(comitarAntes && trava != QLatin1String("S"));
  return nova;
}

// ---- the items of the copy -----------------------------------------------------------------

void TdmFaturamento::CopiaItensNota(bool notaCupom) {
  // Expects the origin items open in queSomaITE and the new header in queTGFCAB. queTOP holds the
  // destination TOP and quePesqTOP the origin's; comparing their TIPMOV decides below which fiscal
  // values survive.
  TDmTSI& dm = Dm();
  db::Connection& c = dm.dba;
  db::Query& soma = *queSomaITE;
  db::Query& ite = *queTGFITE;
  db::Query& cab = *queTGFCAB;
  db::DataSet& top = *queTOP;
  const qint64 nuNota = conv::Inteiro(cab, "NUNOTA");
  const QString tipMovNovo = conv::Texto(top, "TIPMOV");
  const QString tipMovOrig = conv::Texto(*quePesqTOP, "TIPMOV");
  const bool complemento = conv::Texto(top, "COMPLEMENTO") == QLatin1String("S");

  // 1: counters; whether the origin items carry serial numbers.
  ContadorItens = 0;
  // Stays false unless an item is re-priced; the totals are recalculated at the end only in that
  // case.
  ValoresAlterados = false;
  ItensDistintos.clear();
  ServicosDistintos.clear();
  // One product with TIPCONTEST 'E' is enough, and the search stops there. The flag holds for the
  // whole note, so CopiaSeries is then called for each item. The search moves the cursor, which is
  // why the copying loop starts again with First.
  bool temSerie = false;
  for (soma.First(); !soma.Eof() && !temSerie; soma.Next())
    temSerie = c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPRO WHERE CODPROD = :CODPROD AND TIPCONTEST = 'E'"),
                             {{QStringLiteral("CODPROD"), conv::Int(conv::Inteiro(soma, "CODPROD"))}})
                   .toLongLong() > 0;

  // 2: one new item per origin item.
  for (soma.First(); !soma.Eof(); soma.Next()) {
    QString chave;
    bool cheia = false;
    // A false result means an item limit is reached. The parameter's message is used for purchase
    // types when QTDITENSCPA is set, the TOP's message otherwise.
    if (!ChaveAgrupamentoItem(chave, cheia)) {
      if (Param.QtdItensCpa != 0 && EhTipMovCompra(tipMovNovo))
        conv::Recusa("Número máximo de Produtos permitidos pelo parâmetro \"QTDITENSCPA\" atingido.");
      conv::Recusa("Número máximo de itens permitidos pela TOP atingido.");
    }
    // The origin note is read from the row, not from the header, because the items may come from
    // several coupons.
    const qint64 nuNotaOrig = conv::Inteiro(soma, "NUNOTA");
    const int seqOrig = static_cast<int>(conv::Inteiro(soma, "SEQUENCIA"));
    ite.Append();
    // A plain copy keeps the origin's numbers, and its kit links below depend on that, as they are
    // inserted with the same SEQUENCIA. A coupon copy can't keep them: two coupons may both have
    // an item 1.
    if (!notaCupom) conv::Campo(ite, "SEQUENCIA").SetAsInteger(seqOrig);
    conv::Campo(ite, "CODCFO").SetValue(conv::Campo(soma, "CODCFO").Value());
    conv::Campo(ite, "CODTRIB").SetValue(conv::Campo(soma, "CODTRIB").Value());

    // The installation's own unit price of an order.
    db::Field* adUnit = ite.FindField(QStringLiteral("AD_VLRUNIT"));
    db::Field* adOutros = ite.FindField(QStringLiteral("AD_OUTROS_UNI"));
    if (Param.Vordaline && tipMovNovo == QLatin1String("P") && adUnit && adOutros &&
        adUnit->AsFloat() + adOutros->AsFloat() != 0) {
      // The unit price is the sum of both fields: 10.00 + 1.50 gives 11.50. If the total for 4
      // units comes to 46.00 and VLRDESC is 4.60, PERCDESC becomes 10. A zero total gives 0
      // percent instead of a division by zero.
      const double unit = adUnit->AsFloat() + adOutros->AsFloat();
      const double qtd = conv::Numero(ite, "QTDNEG");
      conv::Campo(ite, "VLRUNIT").SetAsFloat(unit);
      conv::Campo(ite, "VLRTOT").SetAsFloat(DmEst().CalculaValorTotal(false, qtd, unit));
      const double tot = conv::Numero(ite, "VLRTOT");
      conv::Campo(ite, "PERCDESC").SetAsFloat(tot != 0 ? conv::Numero(ite, "VLRDESC") / tot * 100 : 0.0);
      for (const char* n : {"BASEICMS", "VLRICMS", "BASEIPI", "VLRIPI"}) conv::Campo(ite, n).SetAsFloat(0);
      // Clears the two source fields as well, so this has to come after their sum has been taken.
      for (const QString& nome : ite.FieldNames())
        if (nome.startsWith(QLatin1String("AD_"), Qt::CaseInsensitive)) ite.FieldByName(nome).Clear();
    }
    // With another movement type, the CFOP copied above and the ICMS and IPI amounts no longer
    // apply and go to zero; CODTRIB stays as copied.
    if (tipMovOrig != tipMovNovo) {
      conv::Campo(ite, "CODCFO").SetAsInteger(0);
      for (const char* n : {"BASEICMS", "VLRICMS", "BASEIPI", "VLRIPI"}) conv::Campo(ite, n).SetAsFloat(0);
    }
    // Taken from the origin row and written back just before the post, so that the stock check and
    // the re-pricing in between can't alter it. An invalid value means there is nothing to write
    // back.
    const QVariant pureza = ModoSemente && ite.FindField(QStringLiteral("VLRPTOPUREZA"))
                                ? conv::Campo(soma, "VLRPTOPUREZA").Value()
                                : QVariant();
    ValidaEstoqueItem(false);

    // Re-pricing at billing.
    if (conv::Texto(top, "ATUALPRECOFAT") == QLatin1String("S") &&
        (!Param.DtValRecPreco || (!conv::Campo(*quePesqCAB, "DTVAL").IsNull() &&
                                  os::DateOf(conv::Campo(cab, "DTNEG").AsDateTime()) >
                                      os::DateOf(conv::Campo(*quePesqCAB, "DTVAL").AsDateTime())))) {
      // With DtValRecPreco on, re-pricing needs a validity date that has passed: DTVAL 10 March
      // keeps the price on 10 March and updates it on 11 March, and an empty date keeps it. The
      // date comes from the origin header because CopiaNota may already have extended the one on
      // the new header.
      bool recalcula = false;
      // The result and recalcula are separate answers: the first reports a changed price, the
      // second asks for the discount to be worked out again, and either may come alone. A changed
      // price is refused on an item with a nonzero VLRACRESCDESC.
      if (AtualizaPrecoItem(recalcula)) {
        if (conv::Numero(ite, "VLRACRESCDESC") != 0) conv::Recusa("Pedido vencido com Flex não pode ser copiado.");
        ValoresAlterados = true;
      }
      if (recalcula) CalculaDescontoItem();
    }
    if (pureza.isValid()) conv::Campo(ite, "VLRPTOPUREZA").SetValue(pureza);
    ite.Post();
    // Read back after the post because a coupon copy sets no SEQUENCIA itself; the steps below
    // need the final number.
    const int seqNova = static_cast<int>(conv::Inteiro(ite, "SEQUENCIA"));

    if (temSerie) CopiaSeries(tipMovNovo, nuNota, seqOrig, nuNotaOrig, seqNova);
    // The forecasts start with a delivered quantity of 0, as nothing of the new note has been
    // delivered. Coupon and complement notes take the other branch and are linked to their origin
    // items.
    if (!notaCupom && !complemento) {
      // A plain copy writes no link; the delivery forecasts go with it.
      if (conv::Texto(top, "PROVISENTREGA") == QLatin1String("S"))
        c.ExecSQL(QStringLiteral("INSERT INTO TGFDTP (NUNOTA, SEQUENCIA, SEQENTREGA, DTPREVISTA, QTD, QTDENTREGUE,"
                                 " CODUSU, DTALTER)"
                                 " SELECT :NUNOTA, :SEQUENCIA, D.SEQENTREGA, D.DTPREVISTA, D.QTD, 0, :CODUSU, :DTALTER"
                                 " FROM TGFDTP D WHERE D.NUNOTA = :NUNOTAORIG AND D.SEQUENCIA = :SEQORIG"),
                  {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                   {QStringLiteral("SEQUENCIA"), conv::Int(seqNova)},
                   {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
                   {QStringLiteral("DTALTER"), conv::DataHora(MomentoFaturamento)},
                   {QStringLiteral("NUNOTAORIG"), conv::Int(nuNotaOrig)},
                   {QStringLiteral("SEQORIG"), conv::Int(seqOrig)}});
    } else {
      // Written item by item so that the links exist before the kit query below, which finds the
      // new items through their origin numbers.
      GravaLigacao(nuNotaOrig, seqOrig, false, true, 0);
    }
  }

  // 3: kit links of the copy.
  const db::BoundValue status = conv::Txt(conv::Texto(cab, "STATUSNOTA"));
  // A kit link is a TGFVAR row whose note and origin note are the same. For coupons the numbers
  // must be translated: if item 2 of note 100 belongs to item 1, and they became items 6 and 5 of
  // note 200, the row inserted links 200/6 to 200/5. A plain copy kept its numbers, so its links
  // are copied as they stand.
  if (notaCupom)
    c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"
                             " ORDEMPROD, STATUSNOTA)"
                             " SELECT :NOVA, FILHO.SEQUENCIA, :NOVA, PAI.SEQUENCIA, 0.0, 0.0, 0, :STATUSNOTA"
                             " FROM TGFVAR VN, TGFVAR PAI, TGFVAR FILHO"
                             " WHERE VN.NUNOTA = VN.NUNOTAORIG AND PAI.NUNOTA = :NOVA AND PAI.NUNOTAORIG = VN.NUNOTA"
                             " AND PAI.SEQUENCIAORIG = VN.SEQUENCIAORIG AND FILHO.NUNOTA = :NOVA"
                             " AND FILHO.NUNOTAORIG = VN.NUNOTA AND FILHO.SEQUENCIAORIG = VN.SEQUENCIA"),
              {{QStringLiteral("NOVA"), conv::Int(nuNota)}, {QStringLiteral("STATUSNOTA"), status}});
  else
    c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"
                             " ORDEMPROD, STATUSNOTA)"
                             " SELECT :NOVA, SEQUENCIA, :NOVA, SEQUENCIAORIG, 0.0, 0.0, 0, :STATUSNOTA"
                             " FROM TGFVAR WHERE NUNOTA = :ORIGEM AND NUNOTA = NUNOTAORIG"),
              {{QStringLiteral("NOVA"), conv::Int(nuNota)},
               {QStringLiteral("STATUSNOTA"), status},
               {QStringLiteral("ORIGEM"), conv::Int(conv::Inteiro(*quePesqCAB, "NUNOTA"))}});

  // 4: totals of changed prices.
  if (ValoresAlterados) RecalculaTotais();
}

// ---- releases, apportionment, import declarations ------------------------------------------

void TdmFaturamento::CopiaLiberacoes(qint64 nuNota) { CopiaLiberacoes(NuNotaOrigemAtual, nuNota); }

// Copies from TSILIB or from TGFLIB, depending on LiberacaoEmTSILIB. The rules come from the
// destination TOP, so queTOP has to be open on it.
void TdmFaturamento::CopiaLiberacoes(qint64 nuNotaOrig, qint64 nuNotaNova) {
  TDmTSI& dm = Dm();
  db::Connection& c = dm.dba;
  const int topDestino = static_cast<int>(conv::Inteiro(*queTOP, "CODTIPOPER"));
  const QString copiar = conv::Texto(*queTOP, "COPIARLIBER");
  if (dm.ChavesDV.LiberacaoEmTSILIB) {
    const qint64 eventosTOP =
        c.SelectValue(QStringLiteral("SELECT COUNT(*) AS QTD FROM TGFTOL WHERE CODTIPOPER = :CODTIPOPER"),
                      {{QStringLiteral("CODTIPOPER"), conv::Int(topDestino)}})
            .toLongLong();
    // 'N' on the TOP ends the copy only when TGFTOL has no rows for it. When there are some, they
    // decide event by event in the statement below.
    if (copiar == QLatin1String("N") && eventosTOP == 0) return;
    // This is a piece of SQL, not a value: either a quoted literal or a column name, placed in the
    // select list through %1.
    const QString obs = Param.Vordaline ? QStringLiteral("'VORDALINE - LIBERADO NO PEDIDO'") : QStringLiteral("L1.OBSERVACAO");
    const QString colunas = QStringLiteral(
        "INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, CODUSUSOLICIT, DHSOLICIT, CODUSULIB, DHLIB, OBSLIB, VLRLIMITE,"
        " VLRATUAL, VLRLIBERADO, OBSERVACAO, PERCLIMITE, SEQUENCIA, NULBO, SEQCASCATA, CODCENCUS, CODTIPOPER, ORDEM)");
    // Shared by both inserts; its select list must keep the order of the columns above. %1 is the
    // observation, %2 the item number and %3 an extra table for the join. Event 18 is left out, as
    // are events whose TGFTOL row says 'N', and the rows take the destination TOP's code.
    const QString comum = QStringLiteral(
        " L1.EVENTO, L1.CODUSUSOLICIT, L1.DHSOLICIT, L1.CODUSULIB, L1.DHLIB, L1.OBSLIB, L1.VLRLIMITE, L1.VLRATUAL,"
        " L1.VLRLIBERADO, %1, L1.PERCLIMITE, %2, L1.NULBO, L1.SEQCASCATA, L1.CODCENCUS, :CODTIPOPER, L1.ORDEM"
        " FROM TSILIB L1%3"
        " WHERE L1.NUCHAVE = :ORIGEM AND L1.TABELA IN ('TGFCAB', 'TGFITE') AND L1.EVENTO <> 18"
        " AND NOT EXISTS (SELECT 1 FROM TGFTOL T WHERE T.CODTIPOPER = :CODTIPOPER AND T.EVENTO = L1.EVENTO"
        " AND T.COPIARLIBER = 'N')");
    // Both statements use the same three values. A null SEQUENCIA counts as 0, the header level.
    // An item row moves to the number of the linked item: a release on origin item 2, linked to
    // new item 5, is stored under 5. The NOT EXISTS tests keep a repeated call from duplicating a
    // release.
    const QList<QPair<QString, db::BoundValue>> binds{{QStringLiteral("NOVA"), conv::Int(nuNotaNova)},
                                                      {QStringLiteral("ORIGEM"), conv::Int(nuNotaOrig)},
                                                      {QStringLiteral("CODTIPOPER"), conv::Int(topDestino)}};
    // Header-level rows as they are.
    c.ExecSQL(colunas + QStringLiteral(" SELECT :NOVA, L1.TABELA,") +
                  comum.arg(obs, QStringLiteral("L1.SEQUENCIA"), QString()) +
                  QStringLiteral(" AND COALESCE(L1.SEQUENCIA, 0) = 0"
                                 " AND NOT EXISTS (SELECT 1 FROM TSILIB L2 WHERE L2.NUCHAVE = :NOVA"
                                 " AND L2.TABELA = L1.TABELA AND L2.EVENTO = L1.EVENTO"
                                 " AND COALESCE(L2.SEQUENCIA, 0) = 0)"),
              binds);
    // Item rows under the new item linked to the origin item.
    c.ExecSQL(colunas + QStringLiteral(" SELECT :NOVA, L1.TABELA,") +
                  comum.arg(obs, QStringLiteral("V.SEQUENCIA"), QStringLiteral(", TGFVAR V")) +
                  QStringLiteral(" AND COALESCE(L1.SEQUENCIA, 0) <> 0"
                                 " AND V.NUNOTA = :NOVA AND V.NUNOTAORIG = L1.NUCHAVE AND V.SEQUENCIAORIG = L1.SEQUENCIA"
                                 " AND NOT EXISTS (SELECT 1 FROM TSILIB L2 WHERE L2.NUCHAVE = :NOVA"
                                 " AND L2.TABELA = L1.TABELA AND L2.EVENTO = L1.EVENTO AND L2.SEQUENCIA = V.SEQUENCIA)"),
              binds);
    return;
  }
  // Stricter than the TSILIB path: here the TOP must say 'S', and any other value, an empty one
  // included, copies nothing.
  if (copiar != QLatin1String("S")) return;
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFLIB WHERE NUNOTA = :NUNOTA"),
                    {{QStringLiteral("NUNOTA"), conv::Int(nuNotaOrig)}})
          .toLongLong() == 0)
    return;
  c.ExecSQL(QStringLiteral("INSERT INTO TGFLIB (NUNOTA, CODUSULIB, DHLIB, VLRLIBERADO, OBSLIB)"
                           " SELECT :NOVA, CODUSULIB, DHLIB, VLRLIBERADO, OBSLIB FROM TGFLIB WHERE NUNOTA = :ORIGEM"),
            {{QStringLiteral("NOVA"), conv::Int(nuNotaNova)}, {QStringLiteral("ORIGEM"), conv::Int(nuNotaOrig)}});
}

// Takes the origin from NuNotaOrigemAtual, which CopiaNota sets before the core runs, so it must
// be current when this form is called.
void TdmFaturamento::CopiaRateio(qint64 nuNota) { CopiaRateio(NuNotaOrigemAtual, nuNota); }

// In the rows with ORIGEM 'E', NUFIN holds the note number, so that is the column replaced. The
// percentages are copied unchanged and the user and change date are those of the copy.
void TdmFaturamento::CopiaRateio(qint64 nuNotaOrig, qint64 nuNotaNova) {
  TDmTSI& dm = Dm();
  // Rows written during a billing share its moment; outside one, when it is 0, the server's time
  // is used.
  const TDateTime momento = MomentoFaturamento != 0 ? MomentoFaturamento : dm.DataHoraServidor();
  dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO, CODCTACTB,"
                                " NUMCONTRATO, DIGITADO, CODUSU, DTALTER)"
                                " SELECT ORIGEM, :NOVA, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO, CODCTACTB, NUMCONTRATO,"
                                " DIGITADO, :CODUSU, :DTALTER FROM TGFRAT WHERE ORIGEM = 'E' AND NUFIN = :ORIGEM"),
                 {{QStringLiteral("NOVA"), conv::Int(nuNotaNova)},
                  {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
                  {QStringLiteral("DTALTER"), conv::DataHora(momento)},
                  {QStringLiteral("ORIGEM"), conv::Int(nuNotaOrig)}});
}

// Applies only to a complement TOP that also has DIGINFIMPORTA = 'S'; otherwise it returns without
// writing. Rates and declaration numbers are copied but amounts go in as 0.
void TdmFaturamento::CopiaDadosImportacao(qint64 nuNotaOrig, qint64 nuNotaNova) {
  if (conv::Texto(*queTOP, "COMPLEMENTO") != QLatin1String("S") || conv::Texto(*queTOP, "DIGINFIMPORTA") != QLatin1String("S")) return;
  TDmTSI& dm = Dm();
  // One list serves the three inserts, so each of them uses these same four names, and all the
  // rows carry the same change time.
  const QList<QPair<QString, db::BoundValue>> binds{{QStringLiteral("NUNOTADEST"), conv::Int(nuNotaNova)},
                                                    {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
                                                    {QStringLiteral("DHALTER"), conv::DataHora(dm.DataHoraServidor())},
                                                    {QStringLiteral("NUNOTAORIG"), conv::Int(nuNotaOrig)}};
  // SEQUENCIA is carried over unchanged in the three tables, so the rows fit the new note only
  // where its items have the origin's numbers.
  dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFIII (NUNOTA, SEQUENCIA, CODIMP, ALIQUOTA, BASEIMPOSTO, VLRDESPADUA,"
                                " VLRIMPOSTO, VLRIOF, CODUSU, DHALTER)"
                                " SELECT :NUNOTADEST, SEQUENCIA, CODIMP, ALIQUOTA, 0, 0, 0, 0, :CODUSU, :DHALTER"
                                " FROM TGFIII WHERE NUNOTA = :NUNOTAORIG"),
                 binds);
  dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFIDI (NUNOTA, SEQUENCIA, SEQDI, NUMDI, VLRPISIMP, VLRCOFINSIMP, CODUSU,"
                                " DHALTER)"
                                " SELECT :NUNOTADEST, SEQUENCIA, SEQDI, NUMDI, 0, 0, :CODUSU, :DHALTER"
                                " FROM TGFIDI WHERE NUNOTA = :NUNOTAORIG"),
                 binds);
  // The additions keep the SEQDI of the declarations inserted just above, which is what ties the
  // two sets together under the new note.
  dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFIAD (NUNOTA, SEQUENCIA, SEQDI, SEQAD, NUMADICAO, VLRDESC, CODUSU,"
                                " DHALTER)"
                                " SELECT :NUNOTADEST, SEQUENCIA, SEQDI, SEQAD, NUMADICAO, 0, :CODUSU, :DHALTER"
                                " FROM TGFIAD WHERE NUNOTA = :NUNOTAORIG"),
                 binds);
}
