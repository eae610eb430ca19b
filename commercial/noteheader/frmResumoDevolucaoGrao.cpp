// The return note of a grain negotiation: a sale of a grain-negotiation TOP
// takes its quantity from the producer's sale authorisations (notes of
// movement "2" registered under a negotiation of the sale's contract), and
// a return note from the producer is generated for what it took.
//
// Every item of the sale is served from the authorisations of its own
// product. The authorisation items are locked (row locks where the engine
// has them; SQLite's write transaction keeps other writers out) and read
// again under the lock before anything is decided, and each consumption is
// a conditional write on the free quantity: two sales confirmed at once
// never take more than an authorisation holds. A product short of free
// quantity refuses the whole return before anything is written.
#include <QMap>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/rotinas.h"
#include "base/security/dmRestTOP.h"
#include "base/servicos/IDmGeraFin.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "base/TovQuery.h"

namespace {
namespace frmResumoDevolucaoGrao {

// One authorisation item with free quantity, as read under its lock.
struct Autorizacao {
  // The key of the authorisation item, then the negotiation and the partner it belongs to. The key
  // is needed twice more: to consume the quantity and to copy the item into the return.
  qint64 nuNota = 0, sequencia = 0, codNgr = 0, codParc = 0;
  // Negotiated minus already delivered quantity, above zero because the query filters out
  // exhausted items.
  num::Decimal livre;
};

// The stock effect of a return item by the return TOP: raw materials by
// ATUALESTMP (2 reserves), the others by the ATUALEST letter.
void AtualEstoqueItemDevolucao(const QVariantMap& top, const QString& usoProd, qint64& atualEstoque,
                               QString& reserva) {
  reserva = QStringLiteral("N");
  if (usoProd == QLatin1String("M")) {
    // For raw materials the number in the TOP is used as it stands; only the value 2 also turns
    // the reservation on.
    atualEstoque = conv::Inteiro(top, "ATUALESTMP");
    if (atualEstoque == 2) reserva = QStringLiteral("S");
    return;
  }
  // B takes stock out (-1), E puts it in (1) and R puts it in with a reservation. An empty or
  // different letter gives 0.
  const QString letra = conv::Texto(top, "ATUALEST");
  if (letra == QLatin1String("B"))
    atualEstoque = -1;
  else if (letra == QLatin1String("E"))
    atualEstoque = 1;
  else if (letra == QLatin1String("R")) {
    atualEstoque = 1;
    reserva = QStringLiteral("S");
  } else
    atualEstoque = 0;
}

// Used for the quantities in the error messages. The mask has no decimals, so a fraction is not
// shown there, while the calculations keep it.
QString Quantidade(const num::Decimal& q) { return os::FormatFloat(QStringLiteral("###,###,##0"), q.Valor()); }

}  // namespace frmResumoDevolucaoGrao
}  // namespace

// Builds the whole return in one transaction: checks the authorisations, copies the header,
// consumes the free quantities into return items, then runs taxes, titles and confirmation. A
// refusal is raised as an exception, and Commit is the last statement, so a refused return is
// never committed.
void TfrmResumo::GeraDevolucaoAutorizacaoVenda() {
  namespace g = frmResumoDevolucaoGrao;
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  db::Connection& c = dm->dba;
  const conv::Binds nota = conv::Nota(nuNota);

  // 1. The sale's items; the return TOP.
  const QList<QVariantMap> itens = conv::Linhas(
      c, QStringLiteral("SELECT SEQUENCIA, CODPROD, QTDNEG FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"
                        " ORDER BY SEQUENCIA"),
      nota);
  // A note without items of positive sequence needs no return and leaves quietly, even when the
  // return TOP is not configured.
  if (itens.isEmpty()) return;
  const qint64 topDevolucao = LeParamInteiro(QStringLiteral("TOPNFDEVOLAGR"));
  if (topDevolucao == 0)
    throw Exception(QStringLiteral("Nenhuma TOP para Notas de devolução foi definida no parâmetro \"TOPNFDEVOLAGR\"."));
  // The contract comes from the open header dataset, while the items above were read from the
  // database.
  const qint64 numContrato = resumo::Int(*queTGFCAB, "NUMCONTRATO");

  // 2. and 3. Under one unit of work: the authorisations of every product,
  // locked and read again, must cover what the sale asks of that product.
  db::Transaction t(c);
  // Lines of the same product are added up before the check. Two lines of 60 and 40 of one product
  // must find 100 free, not 60 and 40 separately.
  QMap<qint64, num::Decimal> pedido;  // product -> quantity the sale takes of it
  // Products in the order they first appear in the sale. The map would iterate by product code,
  // and this order decides both the numbering of the return items and which authorisation supplies
  // the partner.
  QList<qint64> ordem;
  for (const QVariantMap& i : itens) {
    const qint64 prod = conv::Inteiro(i, "CODPROD");
    if (!pedido.contains(prod)) ordem << prod;
    pedido[prod] += num::Dec(conv::Numero(i, "QTDNEG"));
  }
  db::Query aut(nullptr, &c);
  // Takes the items of the product with something still free, from notes of TIPMOV 2 tied to the
  // contract. MIN picks one negotiation when a note sits in several of the same contract, so each
  // item comes back once. The oldest negotiation date comes first, and the consumption below keeps
  // that order. The dialect's lock clause has to close the statement.
  aut.SQL = {QStringLiteral(
                 "SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.QTDNEG, COALESCE(ITE.QTDENTREGUE, 0) AS QTDENTREGUE,"
                 " CAB.CODPARC,"
                 " (SELECT MIN(NGI.CODNGR) FROM TGANGI NGI INNER JOIN TGANGR NGR ON NGR.CODNGR = NGI.CODNGR"
                 " WHERE NGI.NUNOTA = CAB.NUNOTA AND NGR.NUMCONTRATO = :NUMCONTRATO) AS CODNGR"
                 " FROM TGFITE ITE INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"
                 " WHERE CAB.TIPMOV = '2' AND ITE.CODPROD = :CODPROD"
                 " AND ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0) > 0"
                 " AND EXISTS (SELECT 1 FROM TGANGI NGI INNER JOIN TGANGR NGR ON NGR.CODNGR = NGI.CODNGR"
                 " WHERE NGI.NUNOTA = CAB.NUNOTA AND NGR.NUMCONTRATO = :NUMCONTRATO)"
                 " ORDER BY CAB.DTNEG, CAB.NUNOTA, ITE.SEQUENCIA") +
             c.GetDialect().RowLockSql()};
  QMap<qint64, QList<g::Autorizacao>> autorizacoes;
  for (qint64 prod : std::as_const(ordem)) {
    aut.Close();
    aut.ParamByName(QStringLiteral("NUMCONTRATO")).SetAsInteger(numContrato);
    aut.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(prod);
    aut.Open();
    // The reference creates the product's entry in the map, so the list filled here is the one the
    // consumption step reads later.
    QList<g::Autorizacao>& lista = autorizacoes[prod];
    num::Decimal livre;
    for (aut.First(); !aut.Eof(); aut.Next()) {
      g::Autorizacao a;
      a.nuNota = aut.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
      a.sequencia = aut.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger();
      a.codNgr = aut.FieldByName(QStringLiteral("CODNGR")).AsInteger();
      a.codParc = aut.FieldByName(QStringLiteral("CODPARC")).AsInteger();
      // The subtraction is made in decimals, so the sums and comparisons below carry no binary
      // rounding residue.
      a.livre = num::Dec(aut.FieldByName(QStringLiteral("QTDNEG")).AsFloat()) -
                num::Dec(aut.FieldByName(QStringLiteral("QTDENTREGUE")).AsFloat());
      livre += a.livre;
      lista << a;
    }
    aut.Close();
    // No authorisation at all gets its own message with contract and product, apart from the case
    // where some exist but do not add up to enough.
    if (lista.isEmpty())
      throw Exception(QStringLiteral("Nenhuma autorização de venda com saldo disponível foi encontrada para o:\n") +
                      QStringLiteral("Contrato: %1 \nProduto.: %2 ").arg(numContrato).arg(prod));
    // With 100 asked and items of 70 and 20 free, 90 is less than 100 and the return is refused.
    // An exact match passes.
    if (livre < pedido.value(prod))
      throw Exception(QStringLiteral("Não existem autorizações de venda suficientes que atendam este faturamento de "
                                     "venda.\rQtd.Negociada: ") +
                      g::Quantidade(pedido.value(prod)) + QStringLiteral(" e Qtd.Disponível: ") + g::Quantidade(livre));
  }

  // 4. The return header: a copy of the sale's under the return TOP.
  const TDateTime agora = dm->DataHoraServidor();
  // The reference date, not the server clock, picks the TOP version and fills the header dates;
  // the server time is used for the hour and the change stamps.
  const QDate hoje = DataReferencia();
  // Picks the newest version of the return TOP changed before midnight of the next day. For a
  // reference date of 10 March the limit is 11 March 00:00, so a version saved at any hour of the
  // 10th counts and a later one does not.
  const QList<QVariantMap> tops = conv::Linhas(
      c,
      QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = :TOP AND DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2"
                     " WHERE T2.CODTIPOPER = :TOP AND T2.DHALTER < :AMANHA)"),
      {{QStringLiteral("TOP"), conv::Int(topDevolucao)},
       {QStringLiteral("AMANHA"), db::BoundValue{QDateTime(hoje.addDays(1), QTime(0, 0)), db::FieldType::DateTime}}},
      true);
  if (tops.isEmpty()) throw Exception(QStringLiteral("Top não encontrada [ %1 ]").arg(topDevolucao));
  const QVariantMap& top = tops.first();
  const qint64 nova = dm->PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 0, 0);
  const qint64 nuTransf = dm->PegaCodigo(QStringLiteral("TGATRI"), QStringLiteral("NUTRANSF"), 0, 0);
  // The transfer record is created first because the return header, the negotiation rows and
  // finally the sale all carry its number.
  c.ExecSQL(QStringLiteral("INSERT INTO TGATRI (NUTRANSF, DHTRANSF) VALUES (:NUTRANSF, :DH)"),
            {{QStringLiteral("NUTRANSF"), conv::Int(nuTransf)},
             {QStringLiteral("DH"), db::BoundValue{os::ToQDateTime(agora), db::FieldType::DateTime}}});
  const QString tipMovDev = conv::Texto(top, "TIPMOV");
  const QString pendente = conv::Texto(top, "PENDENTE");
  // Both first() calls have an element to read: the sale has items, and the check above threw for
  // any product with an empty list.
  const qint64 codParc = autorizacoes.value(ordem.first()).first().codParc;
  const QString serie =
      c.SelectValue(QStringLiteral("SELECT MIN(CAB.SERIENOTA) FROM TGFCAB CAB INNER JOIN TGANGI NGI ON NGI.NUNOTA ="
                                   " CAB.NUNOTA WHERE NGI.TIPMOV = 'C' AND NGI.NUTRANSFCAB = :NUTRANSF"),
                    {{QStringLiteral("NUTRANSF"), conv::Int(nuTransf)}})
          .toString();
  {
    db::Query cab(nullptr, &c);
    cab.RequestLive = true;
    cab.SQL = {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
    cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    cab.Open();
    // From here on the writes fall on the copy of the sale's row. A field not set or cleared below
    // keeps the sale's value.
    DuplicaRegistro(cab);
    // Skips a column the table does not have, so the lists below may name fields that are absent
    // from a given database.
    auto poe = [&cab](const char* nome, const QVariant& v) {
      if (db::Field* f = cab.FindField(QLatin1String(nome))) SetaValorCampo(*f, v);
    };
    auto limpa = [&cab](const char* nome) {
      if (db::Field* f = cab.FindField(QLatin1String(nome))) f->Clear();
    };
    // The copy needs its own key before Post, since it still carries the number of the sale.
    poe("NUNOTA", nova);
    poe("NUMNOTA", 0);
    poe("NUMCONTRATO", numContrato);
    for (const char* data : {"DTNEG", "DTFATUR", "DTENTSAI", "DTMOV"}) poe(data, QDateTime(hoje, QTime(0, 0)));
    // The hour is stored as a plain number: 14:05:09 becomes 140509, and 09:05:00 becomes 90500
    // because the leading zero is lost.
    poe("HRMOV", os::ToQDateTime(agora).time().toString(QStringLiteral("HHmmss")).toInt());
    poe("NUTRANSF", nuTransf);
    poe("CODTIPOPER", topDevolucao);
    // Code and change date together identify the TOP version, so the return stays tied to the
    // version read above even if the TOP is changed later.
    poe("DHTIPOPER", top.value(QStringLiteral("DHALTER")));
    poe("PENDENTE", pendente);
    poe("TIPMOV", tipMovDev);
    poe("CODPARC", codParc);
    poe("STATUSNOTA", QStringLiteral("A"));
    // These values belong to the sale's own document. Without clearing them the return would carry
    // the sale's keys, protocols and statuses as its own.
    for (const char* campo : {"DANFE", "CHAVENFE", "NUMALEATORIO", "NUMPROTOC", "DHPROTOC", "NULOTENFE", "STATUSNFE",
                              "TPEMISNFE", "TPAMBNFE", "NUMREGDPEC", "DHREGDPEC", "CODMAQ", "NUNOTAPEDFRET", "VLRFRETE",
                              "NUMNFSE", "TPEMISNFSE", "NULOTENFSE", "STATUSNFSE"})
      limpa(campo);
    poe("SERIENOTA", serie);
    poe("CODUSU", dm->CodUsuLogado);
    if (db::Field* f = cab.FindField(QStringLiteral("DTALTER"))) f->SetAsDateTime(agora);
    // Runs after the copy because it reads the negotiation type, company and seller from the new
    // row, and before Post so that an exception from it keeps the header from being written. The
    // partner tested is the one from the authorisation, not the sale's.
    DmRestTOP().ValidaRestricoesTOP(static_cast<int>(topDevolucao), codParc,
                                    static_cast<int>(cab.FieldByName(QStringLiteral("CODTIPVENDA")).AsInteger()),
                                    static_cast<int>(cab.FieldByName(QStringLiteral("CODEMP")).AsInteger()),
                                    static_cast<int>(cab.FieldByName(QStringLiteral("CODVEND")).AsInteger()),
                                    dm->CodUsuLogado, serie);
    cab.Post();
  }

  // 5. The authorisations consumed, product by product, in their order;
  // each consumption a return item, its link and its negotiation row.
  const int codEmp = static_cast<int>(resumo::Int(*queTGFCAB, "CODEMP"));
  db::Query item(nullptr, &c);
  item.RequestLive = true;
  item.SQL = {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")};
  // Counts across all products, so the return items are numbered 1, 2, 3 without gaps whatever the
  // sequences of the authorisations were.
  int seqItem = 0;
  for (qint64 prod : std::as_const(ordem)) {
    // What is still to be taken for this product; it falls with each consumption until it reaches
    // zero.
    num::Decimal falta = pedido.value(prod);
    for (const g::Autorizacao& a : autorizacoes.value(prod)) {
      if (falta.Sinal() <= 0) break;
      // Takes the smaller of what is missing and what the item has free. With 100 asked and items
      // of 70 and 50, the first gives 70 and the second 30, leaving 20 free on the second.
      const num::Decimal qtd = falta < a.livre ? falta : a.livre;
      // The free quantity taken only while it is still there.
      const int tomadas = c.ExecSQL(
          QStringLiteral("UPDATE TGFITE SET QTDENTREGUE = COALESCE(QTDENTREGUE, 0) + :QTD WHERE NUNOTA = :NUNOTA"
                         " AND SEQUENCIA = :SEQUENCIA AND QTDNEG - COALESCE(QTDENTREGUE, 0) >= :QTD"),
          {{QStringLiteral("QTD"), db::BoundValue{qtd.Valor()}},
           {QStringLiteral("NUNOTA"), conv::Int(a.nuNota)},
           {QStringLiteral("SEQUENCIA"), conv::Int(a.sequencia)}});
      // The condition is part of the UPDATE, so zero rows means the item no longer had the
      // quantity when the write ran. Going on would create a return item with nothing consumed
      // behind it.
      if (tomadas != 1)
        throw Exception(QStringLiteral("Não existem autorizações de venda suficientes que atendam este faturamento de "
                                       "venda.\rQtd.Negociada: ") +
                        g::Quantidade(pedido.value(prod)) + QStringLiteral(" e Qtd.Disponível: ") +
                        g::Quantidade(pedido.value(prod) - falta));
      ++seqItem;
      // The query is reused for each consumption and still stands on the return item posted
      // before, so it is closed before it gets the key of the next authorisation.
      item.Close();
      item.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(a.nuNota);
      item.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(a.sequencia);
      item.Open();
      // The return is valued at the authorisation's unit price, not the sale's. It is read before
      // the row is duplicated, while the query stands on the authorisation item.
      const num::Decimal vlrUnit = num::Dec(item.FieldByName(QStringLiteral("VLRUNIT")).AsFloat());
      DuplicaRegistro(item);
      auto poe = [&item](const char* nome, const QVariant& v) {
        if (db::Field* f = item.FindField(QLatin1String(nome))) SetaValorCampo(*f, v);
      };
      const QString usoProd = ImpostosProdutoEmpresa().UsoProduto(codEmp, static_cast<int>(prod));
      qint64 atualEstoque = 0;
      QString reserva;
      g::AtualEstoqueItemDevolucao(top, usoProd, atualEstoque, reserva);
      poe("NUNOTA", nova);
      poe("SEQUENCIA", seqItem);
      poe("STATUSNOTA", QStringLiteral("A"));
      poe("PENDENTE", pendente);
      // When no use is known for the product, the one copied from the authorisation item stays.
      if (!usoProd.isEmpty()) poe("USOPROD", usoProd);
      poe("ATUALESTOQUE", atualEstoque);
      poe("RESERVA", reserva);
      poe("QTDNEG", qtd.Valor());
      // The copied total was for the whole authorisation item, so it is worked out again for the
      // part taken: 70 at 0.3333 is 23.331, stored as 23.33.
      poe("VLRTOT", (vlrUnit * qtd).Arredonda(2).Valor());
      // These values describe the authorisation item, not the new one. QTDENTREGUE in particular
      // was raised by the UPDATE above and would make the return item look already delivered.
      for (const char* zero : {"QTDWMS", "QTDFIXADA", "QTDENTREGUE", "QTDCONFERIDA", "VLRDESC", "VLRDESCBONIF"})
        poe(zero, 0);
      if (db::Field* f = item.FindField(QStringLiteral("VLRACRESCDESC"))) f->Clear();
      item.Post();
      // Links the return item to the authorisation item it came from, with the quantity taken, so
      // one product served by two authorisations leaves two links.
      c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA)"
                               " VALUES (:NUNOTA, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, :QTDATENDIDA)"),
                {{QStringLiteral("NUNOTA"), conv::Int(nova)},
                 {QStringLiteral("SEQUENCIA"), conv::Int(seqItem)},
                 {QStringLiteral("NUNOTAORIG"), conv::Int(a.nuNota)},
                 {QStringLiteral("SEQUENCIAORIG"), conv::Int(a.sequencia)},
                 {QStringLiteral("QTDATENDIDA"), db::BoundValue{qtd.Valor()}}});
      // Enters the return item in the same negotiation as its authorisation, under the new
      // transfer, with the quantity taken as the negotiated one.
      c.ExecSQL(QStringLiteral("INSERT INTO TGANGI (CODNGR, NUNOTA, TIPMOV, SEQITE, NUTRANSFCAB, STATUS, NEGOCIADO)"
                               " VALUES (:CODNGR, :NUNOTA, :TIPMOV, :SEQITE, :NUTRANSF, 'P', :NEGOCIADO)"),
                {{QStringLiteral("CODNGR"), conv::Int(a.codNgr)},
                 {QStringLiteral("NUNOTA"), conv::Int(nova)},
                 {QStringLiteral("TIPMOV"), conv::Txt(tipMovDev)},
                 {QStringLiteral("SEQITE"), conv::Int(seqItem)},
                 {QStringLiteral("NUTRANSF"), conv::Int(nuTransf)},
                 {QStringLiteral("NEGOCIADO"), db::BoundValue{qtd.Valor()}}});
      falta = falta - qtd;
    }
  }
  item.Close();

  // 6. and 7. The sale joins the transfer; the return note's taxes,
  // titles and confirmation.
  if (seqItem > 0)
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUTRANSF = :NUTRANSF WHERE NUNOTA = :NUNOTA"),
              {{QStringLiteral("NUTRANSF"), conv::Int(nuTransf)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  TdmNumeracao& numeracao = RegistroDmNumeracao::Instancia();
  numeracao.CalculaICMS(nova, 1);
  // A TOP with ATUALFIN zero generates no titles, and the return goes straight to confirmation.
  const int atualFin = static_cast<int>(conv::Inteiro(top, "ATUALFIN"));
  if (atualFin != 0)
    RegistroDmGeraFin::Nova()->GeraFinanceiro(
        nova, atualFin, 0, conv::Texto(top, "TIPATUALFIN") == QLatin1String("P") ? QStringLiteral("S") : QStringLiteral("N"));
  // Confirmation comes after header, items, taxes and titles are all in place, and before the
  // commit, so a failure in it also keeps the return from being committed.
  numeracao.ConfirmaNota(nova);
  t.Commit();
}
