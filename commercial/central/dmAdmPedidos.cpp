/*
 * Sends stock documents to the WIS interface tables and reads back whether they were cancelled or
 * cut there. The constructor loads the companies that use WIS, the sample TOPs and the client
 * codes, and the other methods work from these. A send picks its row of a type table, stops when
 * company, TOP or products do not qualify, looks for an earlier send, then writes a header and its
 * product rows in one transaction. LiberadoFaturamentoWis later compares the quantities sent with
 * those returned. Even types send a document and the odd type after each cancels it.
 */
#include "commercial/central/dmAdmPedidos.h"

#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/parametrosDV.h"
#include "platform/Exception.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "schema/Schema.h"

namespace {
namespace dmAdmPedidos {

// The position is the type number, so the order is fixed: EnviarSaidaWis finds the send a
// cancellation belongs to at tipo - 1 and tells the two apart by parity. Types 0 and 1 are load
// orders, the rest single notes. The last column selects the client code in Cliente: 1 for
// codParcTrf_, 2 for codParcReq_, anything else for clienteWis_.
const TdmAdmPedidosCentral::TTipoSaida kSaidas[] = {
    {"Ordem de Carga", "1", 64, 0},
    {"Cancelamento de Ordem de Carga", "1", 52, 0},
    {"Devolução de Compra", "3", 64, 0},
    {"Cancelamento de Devolução de Compra", "4", 52, 0},
    {"Transferência", "1", 64, 1},
    {"Cancelamento de Transferência", "1", 52, 1},
    {"Requisição", "1", 64, 2},
    {"Cancelamento de Requisição", "1", 52, 2}};

// Same pairing as kSaidas, but both rows of a pair share the note type and differ only in the
// situation, 3 for the send and 4 for its cancellation. EnviarEntradaWis looks for the send with a
// literal 3, so a pair with another number would need a change there too.
const TdmAdmPedidosCentral::TTipoEntrada kEntradas[] = {
    {"Produção", "PRD", 3},
    {"Cancelamento Produção", "PRD", 4},
    {"Compra", "FOR", 3},
    {"Cancelamento Compra", "FOR", 4},
    {"Devolucão Venda", "DEV", 3},
    {"Cancelamento de Devolução de Venda", "DEV", 4},
    {"Devolução de Requisição", "DRQ", 3},
    {"Cancelamento de Devolução de Requisição", "DRQ", 4}};

// Integers, one a line; anything else refuses with the message.
QList<int> InteirosPorLinha(const QString& texto, const QString& mensagem) {
  QList<int> r;
  // Either line ending works, because a run of CR and LF counts as one separator. The text "1\r\n
  // 2 \r\n" gives 1 and 2, while "1,2" on one line is refused as a whole.
  for (const QString& linha : texto.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
    if (linha.trimmed().isEmpty()) continue;
    bool ok = false;
    const int v = linha.trimmed().toInt(&ok);
    if (!ok) throw Exception(mensagem);
    r << v;
  }
  return r;
}

// The descriptions hold accented letters in UTF-8, which a Latin-1 conversion would garble in the
// messages; the plain ASCII type codes of the same tables go through fromLatin1.
QString Desc(const char* d) { return QString::fromUtf8(d); }

}  // namespace dmAdmPedidos
}  // namespace

const TdmAdmPedidosCentral::TTipoSaida& TdmAdmPedidosCentral::DefineTipoSaidaWis(int tipo) {
  // The limits match the eight rows of the table and keep the index inside it, so a row added
  // there needs a new limit here.
  if (tipo < 0 || tipo > 7) throw Exception(QStringLiteral("Tipo de saída do WIS inválido: %1.").arg(tipo));
  return dmAdmPedidos::kSaidas[tipo];
}

const TdmAdmPedidosCentral::TTipoEntrada& TdmAdmPedidosCentral::DefineTipoEntradaWis(int tipo) {
  if (tipo < 0 || tipo > 7) throw Exception(QStringLiteral("Tipo de entrada do WIS inválido: %1.").arg(tipo));
  return dmAdmPedidos::kEntradas[tipo];
}

TdmAdmPedidosCentral::TdmAdmPedidosCentral(TDmTSI& dm, QObject* dono) : TdmAdmPedidos(dono), dm_(dm) {
  // A parameter with a line that is not an integer stops the construction with its message, so no
  // object exists with a half-read list. An empty parameter gives an empty list, not an error.
  empresas_ = dmAdmPedidos::InteirosPorLinha(dm_.ParamTexto(QStringLiteral("EMPUSAWIS")),
                                             QStringLiteral("Parâmetro EMPUSAWIS tem valores inválidos."));
  amostras_ = dmAdmPedidos::InteirosPorLinha(dm_.ParamTexto(QStringLiteral("TOPSAMOSTRA")),
                                             QStringLiteral("Valores inválidos no parâmetro TOPSAMOSTRA."));
  codParcTrf_ = static_cast<int>(dm_.ParamInteiro(QStringLiteral("CODPARCTRF")));
  codParcReq_ = static_cast<int>(dm_.ParamInteiro(QStringLiteral("CODPARCREQ")));
  const qint64 cliente = dm_.ParamInteiro(QString::fromLatin1(dv::kClienteWis));
  // A client parameter that is zero or negative falls back to 3665.
  clienteWis_ = cliente > 0 ? static_cast<int>(cliente) : 3665;
  // The WIS schema is attached only when some company uses it, so an installation without WIS
  // never needs its tables. It is not attempted while a transaction is open.
  if (!empresas_.isEmpty() && !dm_.dba.InTransaction()) schema::AttachWis(dm_.dba);
}

int TdmAdmPedidosCentral::Cliente(const TTipoSaida& t) const {
  return t.cliente == 1 ? codParcTrf_ : t.cliente == 2 ? codParcReq_ : clienteWis_;
}

// The sample TOPs as a comma list of integers ("0" when none).
QString TdmAdmPedidosCentral::ListaAmostra() const {
  QStringList l;
  for (int t : amostras_) l << QString::number(t);
  // The list goes into a NOT IN (...) as text, and an empty pair of parentheses would not be valid
  // SQL; the 0 keeps the condition well formed.
  return l.isEmpty() ? QStringLiteral("0") : l.join(QLatin1Char(','));
}

QString TdmAdmPedidosCentral::OrigemWis(int codEmp, qint64 numero) {
  // The company takes exactly three digits in the key, so company 7 with number 1234 gives
  // "0071234". The fixed width keeps pairs apart: unpadded, company 1 with 234 and company 12 with
  // 34 would both read "1234". A fourth digit would break that, hence the refusal.
  if (codEmp < 0 || codEmp > 999) throw Exception(QStringLiteral("Empresa %1 não pode ser enviada ao WIS.").arg(codEmp));
  return QStringLiteral("%1").arg(codEmp, 3, 10, QLatin1Char('0')) + QString::number(numero);
}

int TdmAdmPedidosCentral::DefineEmpresaWis(int codEmp) {
  if (codEmp == 0) return 0;
  // CODEMPOC, when filled, names the company under which the load order goes to WIS. A company
  // without it, or one not found in TGFEMP, stands for itself, and 0 is returned without a query.
  const QVariant v = dm_.dba.SelectValue(QStringLiteral("SELECT COALESCE(CODEMPOC, CODEMP) FROM TGFEMP WHERE CODEMP = :CODEMP"),
                                         {{QStringLiteral("CODEMP"), conv::Int(codEmp)}});
  return v.isValid() && !v.isNull() ? v.toInt() : codEmp;
}

namespace {
namespace dmAdmPedidos {

// The notes of the document: the note itself, or the load order's notes of
// the companies whose interface company is the given one.
QString NotasDoDocumento(qint64 nuNota) {
  // The text and the parameters of BindsDocumento must be built from the same nuNota, since each
  // form names different parameters. A note number other than 0 wins, and the load order and
  // company are then ignored.
  return nuNota != 0 ? QStringLiteral("CAB.NUNOTA = :NUNOTA")
                     : QStringLiteral("CAB.ORDEMCARGA = :ORDEMCARGA AND CAB.CODEMP IN (SELECT E.CODEMP FROM TGFEMP E"
                                      " WHERE COALESCE(E.CODEMPOC, E.CODEMP) = :CODEMP)");
}

conv::Binds BindsDocumento(int codEmp, qint64 ordemCarga, qint64 nuNota) {
  if (nuNota != 0) return conv::Nota(nuNota);
  return {{QStringLiteral("ORDEMCARGA"), conv::Int(ordemCarga)}, {QStringLiteral("CODEMP"), conv::Int(codEmp)}};
}

}  // namespace dmAdmPedidos
}  // namespace

bool TdmAdmPedidosCentral::TemTOPAtualizaEstoque(int codEmp, qint64 ordemCarga, qint64 nuNota) {
  // The join on DHALTER = DHTIPOPER takes the TOP as it stood when the note recorded it, not its
  // latest form. An empty ATUALEST counts as N, and notes of the sample TOPs are left out, so a
  // document made only of those gives false.
  const QVariant v = dm_.dba.SelectValue(
      QStringLiteral("SELECT COUNT(*) FROM TGFCAB CAB JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER"
                     " AND TPO.DHALTER = CAB.DHTIPOPER WHERE ") +
          dmAdmPedidos::NotasDoDocumento(nuNota) +
          QStringLiteral(" AND CAB.CODTIPOPER NOT IN (%1) AND COALESCE(TPO.ATUALEST, 'N') <> 'N'").arg(ListaAmostra()),
      dmAdmPedidos::BindsDocumento(codEmp, ordemCarga, nuNota));
  return v.toLongLong() > 0;
}

bool TdmAdmPedidosCentral::TemProdutoWis(int codEmp, qint64 ordemCarga, qint64 nuNota) {
  // One item with a product marked AD_WIS = 'S' is enough. Items whose sequence is zero or
  // negative do not count.
  const QVariant v = dm_.dba.SelectValue(
      QStringLiteral("SELECT COUNT(*) FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
                     " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE ") +
          dmAdmPedidos::NotasDoDocumento(nuNota) + QStringLiteral(" AND ITE.SEQUENCIA > 0 AND PRO.AD_WIS = 'S'"),
      dmAdmPedidos::BindsDocumento(codEmp, ordemCarga, nuNota));
  return v.toLongLong() > 0;
}

// Tells whether WIS holds the document under this type, and is more than a query: when WIS has
// cancelled the document, its rows are deleted and the answer is false, so that it can be sent
// again. With verificar set, a document that has nothing to send also answers true; the sending
// methods pass false to learn only about rows really there. codEmp is the original company,
// because load orders are mapped to their interface company here.
bool TdmAdmPedidosCentral::JaEnviadoWis(int tipo, int codEmp, qint64 numero, bool verificar) {
  const TTipoSaida& t = DefineTipoSaidaWis(tipo);
  const int empresa = tipo <= 1 ? DefineEmpresaWis(codEmp) : codEmp;
  // A company outside EMPUSAWIS sends nothing to WIS, so none of its
  // documents is there (and a database without the WIS tables is not asked).
  if (!EmpresaUsaWis(empresa)) return verificar;
  if (verificar && tipo <= 1 && !TemProdutoWis(empresa, numero, 0)) return true;
  db::Connection& c = dm_.dba;
  const conv::Binds b{{QStringLiteral("NUMERO"), conv::Int(numero)},
                      {QStringLiteral("CODEMP"), conv::Int(empresa)},
                      {QStringLiteral("TP"), conv::Txt(QString::fromLatin1(t.tpPedido))},
                      {QStringLiteral("SIT"), conv::Int(t.situacao)},
                      {QStringLiteral("CLI"), conv::Int(Cliente(t))}};
  // Situation, order type and client are part of the search because a send and its cancellation
  // share number and company. For a transfer both also have type 1 and the same client, and only
  // 64 against 52 separates them.
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM WIS.INT_E_CAB_PEDIDO_SAIDA WHERE NU_PEDIDO = :NUMERO"
                                   " AND CODEMP = :CODEMP AND TP_PEDIDO = :TP AND CD_SITUACAO = :SIT AND CD_CLIENTE = :CLI"),
                    b)
          .toLongLong() == 0)
    return false;
  const conv::Binds origem{{QStringLiteral("NUPEDIDO"), conv::Txt(OrigemWis(empresa, numero))}};
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM WIS.INT_S_CANCELAMENTO_OP WHERE NU_PEDIDO_ORIGEM = :NUPEDIDO"),
                    origem)
          .toLongLong() == 0)
    return true;
  // WIS cancelled the order: its rows go, in a savepoint of the caller's
  // transaction (a transaction of its own when none is open).
  try {
    db::Transaction tr(c);
    // The rows are deleted by the origin key alone, which carries no type or situation, so the
    // send and the cancellation of that document leave together. The cancellation notice goes too;
    // left behind, it would make the next send look cancelled again.
    for (const char* tabela : {"INT_S_CANCELAMENTO_OP", "T_CAB_PEDIDO_SAIDA", "T_DET_PEDIDO_SAIDA",
                               "INT_E_CAB_PEDIDO_SAIDA", "INT_E_DET_PEDIDO_SAIDA"})
      c.ExecSQL(QStringLiteral("DELETE FROM WIS.") + QLatin1String(tabela) +
                    QStringLiteral(" WHERE NU_PEDIDO_ORIGEM = :NUPEDIDO"),
                origem);
    tr.Commit();
  } catch (const Exception& e) {
    throw Exception(QStringLiteral("Erro cancelando ordem de carga no Wis.\r\n") + e.Message());
  }
  return false;
}

// Writes the document's header and one row per product to WIS. Only the sending of a load order,
// type 0, explains with an exception that company, TOP or products do not qualify; the other types
// return quietly in those cases. A duplicate, an unreserved order or a refusal by the user raises
// for whichever type reaches that check.
void TdmAdmPedidosCentral::EnviarSaidaWis(int tipo, int codEmp, int ordemCarga, qint64 nuNota) {
  db::Connection& c = dm_.dba;
  const TTipoSaida& t = DefineTipoSaidaWis(tipo);
  const QString desc = dmAdmPedidos::Desc(t.descricao);
  const bool carga = tipo <= 1;
  // Load orders work with the interface company from here on, while notes keep their own. The
  // calls to JaEnviadoWis still pass codEmp, as it does the same mapping itself.
  const int empresa = carga ? DefineEmpresaWis(codEmp) : codEmp;
  const qint64 documento = carga ? ordemCarga : nuNota;
  if (!EmpresaUsaWis(empresa)) {
    if (tipo == 0) throw Exception(QStringLiteral("Ordem de Carga desta empresa não pode ser enviada ao WIS."));
    return;
  }
  if (!TemTOPAtualizaEstoque(empresa, ordemCarga, carga ? 0 : nuNota)) {
    if (tipo == 0) throw Exception(QStringLiteral("Ordem de Carga não tem pedidos com TOP que atualize estoque."));
    return;
  }
  // A cancellation of type 3, 5 or 7 has no effect unless the matching send is in WIS. The call
  // may also remove the rows of a send that WIS has cancelled, after which nothing remains to
  // cancel.
  if (tipo % 2 == 1 && tipo > 1 && !JaEnviadoWis(tipo - 1, codEmp, documento, false)) return;
  if (JaEnviadoWis(tipo, codEmp, documento, false))
    throw Exception((tipo % 2 == 0 ? QStringLiteral("Esta ") : QStringLiteral("Este ")) + desc +
                    (tipo % 2 == 0 ? QStringLiteral(" já foi enviada ao Wis.") : QStringLiteral(" já foi enviado ao Wis.")));
  const conv::Binds doc = dmAdmPedidos::BindsDocumento(empresa, ordemCarga, carga ? 0 : nuNota);
  // The product query below takes only orders whose TOP has ATUALEST = 'R'. A confirmed, pending
  // order with another value would be missing from the quantities without notice, so one such
  // order stops the whole load order.
  if (tipo == 0 &&
      c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB CAB JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER"
                                   " AND TPO.DHALTER = CAB.DHTIPOPER WHERE ") +
                        dmAdmPedidos::NotasDoDocumento(0) +
                        QStringLiteral(" AND CAB.TIPMOV = 'P' AND CAB.STATUSNOTA = 'L' AND CAB.PENDENTE = 'S'"
                                       " AND COALESCE(TPO.ATUALEST, 'N') <> 'R' AND CAB.CODTIPOPER NOT IN (%1)")
                            .arg(ListaAmostra()),
                    doc)
              .toLongLong() > 0)
    throw Exception(QStringLiteral("Esta ordem de carga ainda tem pedidos sem reserva."));
  const QVariant data =
      carga ? c.SelectValue(QStringLiteral("SELECT DTPREVSAIDA FROM TGFORD WHERE CODEMP = :CODEMP AND ORDEMCARGA = :ORDEMCARGA"),
                            doc)
            : c.SelectValue(QStringLiteral("SELECT DTNEG FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota));
  // The products: the load order's pending quantities or the note's.
  auto itens = [&](const QString& wis) {
    // For a load order the quantity is what remains to deliver, summed by product over its
    // confirmed, pending orders: 10 negotiated, 3 delivered and 2 checked leave 5. A note sends
    // its full negotiated quantity. The wis argument is pasted in as SQL, so it must stay constant
    // text from this method.
    if (carga)
      return conv::Linhas(
          c,
          QStringLiteral("SELECT ITE.CODPROD, SUM(ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0) - COALESCE(ITE.QTDCONFERIDA, 0))"
                         " AS QTD FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
                         " JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                         " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE ") +
              dmAdmPedidos::NotasDoDocumento(0) +
              QStringLiteral(" AND CAB.TIPMOV = 'P' AND CAB.STATUSNOTA = 'L' AND CAB.PENDENTE = 'S' AND ITE.PENDENTE = 'S'"
                             " AND CAB.CODTIPOPER NOT IN (%1) AND TPO.ATUALEST = 'R' AND ") .arg(ListaAmostra()) + wis +
              QStringLiteral(" GROUP BY ITE.CODPROD ORDER BY ITE.CODPROD"),
          doc);
    return conv::Linhas(c,
                        QStringLiteral("SELECT ITE.CODPROD, SUM(ITE.QTDNEG) AS QTD FROM TGFITE ITE"
                                       " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                       " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 AND ") +
                            wis + QStringLiteral(" GROUP BY ITE.CODPROD ORDER BY ITE.CODPROD"),
                        conv::Nota(nuNota));
  };
  // The question comes before the transaction opens, so no rows are half written while the user
  // decides. Answering yes does not send the products outside WIS; the next query leaves them out.
  if (!itens(QStringLiteral("COALESCE(PRO.AD_WIS, 'N') <> 'S'")).isEmpty() &&
      ui::MessageDlg(QStringLiteral("Existem produtos que não são controlados pelo WIS, deseja enviar para o WIS assim mesmo?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw Exception(QStringLiteral("Cancelado pelo usuário."));
  const QList<QVariantMap> produtos = itens(QStringLiteral("PRO.AD_WIS = 'S'"));
  if (produtos.isEmpty()) {
    if (tipo == 0) throw Exception(QStringLiteral("Não há produtos para enviar ao Wis."));
    return;
  }
  const QString origem = OrigemWis(empresa, documento);
  {
    db::Transaction tr(c);
    // Header and product rows carry the same origin key, by which JaEnviadoWis deletes them and
    // LiberadoFaturamentoWis finds them. They are committed together, so no header stands without
    // its products.
    c.ExecSQL(QStringLiteral("INSERT INTO WIS.INT_E_CAB_PEDIDO_SAIDA (NU_PEDIDO, CD_CLIENTE, CD_EMPRESA, DT_FATURAMENTO,"
                             " CD_SITUACAO, ID_CLIENTE_RETIRA, NU_PEDIDO_ORIGEM, TP_PEDIDO, CODEMP) VALUES (:NU, :CLI, 1,"
                             " :DT, :SIT, 'N', :ORIGEM, :TP, :CODEMP)"),
              {{QStringLiteral("NU"), conv::Int(documento)},
               {QStringLiteral("CLI"), conv::Int(Cliente(t))},
               {QStringLiteral("DT"), {data.toDateTime(), db::FieldType::DateTime}},
               {QStringLiteral("SIT"), conv::Int(t.situacao)},
               {QStringLiteral("ORIGEM"), conv::Txt(origem)},
               {QStringLiteral("TP"), conv::Txt(QString::fromLatin1(t.tpPedido))},
               {QStringLiteral("CODEMP"), conv::Int(empresa)}});
    int seq = 0;
    // The sequence counts from 1 in product order. LiberadoFaturamentoWis matches each returned
    // row to the sent one by this number, so it must be unique within the document.
    for (const QVariantMap& p : produtos) {
      // Three decimals, exact (no regional text in between).
      const num::Decimal qtd = num::Decimal::De(conv::Numero(p, "QTD")).Arredonda(3);
      c.ExecSQL(QStringLiteral("INSERT INTO WIS.INT_E_DET_PEDIDO_SAIDA (NU_PEDIDO, CD_EMPRESA, CD_PRODUTO, NU_SEQ_PEDIDO,"
                               " QT_SEPARAR, NU_PEDIDO_ORIGEM, CODEMP) VALUES (:NU, 1, :PROD, :SEQ, :QTD, :ORIGEM, :CODEMP)"),
                {{QStringLiteral("NU"), conv::Int(documento)},
                 {QStringLiteral("PROD"), conv::Txt(QString::number(conv::Inteiro(p, "CODPROD")))},
                 {QStringLiteral("SEQ"), conv::Int(++seq)},
                 {QStringLiteral("QTD"), conv::Num(qtd.Valor())},
                 {QStringLiteral("ORIGEM"), conv::Txt(origem)},
                 {QStringLiteral("CODEMP"), conv::Int(empresa)}});
    }
    tr.Commit();
  }
  // Inside a caller's transaction the commit above is not final and the caller may still undo it,
  // so success is announced only when none is open. The notice about customers who require a
  // report comes after the send and does not hold it back.
  if (tipo == 0 && !c.InTransaction()) {
    ui::ShowMessage(desc + QStringLiteral(" enviada com sucesso."));
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB CAB JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
                                     " JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                     " WHERE ") +
                          dmAdmPedidos::NotasDoDocumento(0) +
                          QStringLiteral(" AND CAB.PENDENTE = 'S' AND PAR.EXIGELAUDOPRD = 'S' AND ITE.SEQUENCIA > 0"
                                         " AND COALESCE(ITE.USOPROD, ' ') <> 'S' AND PRO.IMPLAUDOLOTE = 'S'"),
                      doc)
            .toLongLong() > 0)
      ui::Ui().MessageBox(QStringLiteral("Nesta Ordem de Carga há clientes que exigem laudo."),
                          QStringLiteral("A T E N Ç Ã O"), ui::MB_ICONINFORMATION);
  }
}

// True when WIS has no part in the load order (company, TOP or products outside it) or when its
// return agrees with what was sent. False means no return yet. A cut not yet confirmed raises an
// exception instead, so callers have three outcomes to handle.
bool TdmAdmPedidosCentral::LiberadoFaturamentoWis(int codEmp, qint64 ordemCarga) {
  const int empresa = DefineEmpresaWis(codEmp);
  if (!EmpresaUsaWis(empresa) || !TemTOPAtualizaEstoque(empresa, ordemCarga, 0) || !TemProdutoWis(empresa, ordemCarga, 0))
    return true;
  db::Connection& c = dm_.dba;
  const conv::Binds b{{QStringLiteral("NU"), conv::Int(ordemCarga)}, {QStringLiteral("CODEMP"), conv::Int(empresa)}};
  const QString origens =
      QStringLiteral("(SELECT CAB.NU_PEDIDO_ORIGEM FROM WIS.INT_E_CAB_PEDIDO_SAIDA CAB WHERE CAB.NU_PEDIDO = :NU"
                     " AND CAB.CODEMP = :CODEMP)");
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM WIS.INT_S_DET_PEDIDO_SAIDA S WHERE S.NU_PEDIDO_ORIGEM IN ") +
                        origens,
                    b)
          .toLongLong() == 0)
    return false;
  // With 10 sent and 8 returned the difference of 2 blocks invoicing until the sent row has
  // CORTECONF = 'S'. A surplus blocks in the same way, since the test is for any difference.
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM WIS.INT_E_DET_PEDIDO_SAIDA E JOIN WIS.INT_S_DET_PEDIDO_SAIDA S"
                                   " ON S.NU_PEDIDO_ORIGEM = E.NU_PEDIDO_ORIGEM AND S.NU_SEQ_PEDIDO = E.NU_SEQ_PEDIDO"
                                   " WHERE E.NU_PEDIDO_ORIGEM IN ") +
                        origens + QStringLiteral(" AND E.QT_SEPARAR - S.QT_SEPARAR <> 0 AND COALESCE(E.CORTECONF, 'N') <> 'S'"),
                    b)
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Houve corte de produto(s) no Wis.\r\nO Faturamento só será permitido após o corte no Vex."));
  return true;
}

// The situation is what separates a send from its cancellation, as both carry the same note number
// and type. The number is compared as text, the form in which EnviarEntradaWis stores it.
bool TdmAdmPedidosCentral::EntradaJaEnviadaWis(qint64 nuNota, int situacao, const QString& tipoNota) {
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM WIS.INT_E_CAB_NOTA_FISCAL WHERE NU_NOTA_FISCAL = :NU"
                                         " AND CD_SITUACAO = :SIT AND TP_NOTA = :TP"),
                          {{QStringLiteral("NU"), conv::Txt(QString::number(nuNota))},
                           {QStringLiteral("SIT"), conv::Int(situacao)},
                           {QStringLiteral("TP"), conv::Txt(tipoNota)}})
             .toLongLong() > 0;
}

// Writes one note to WIS as an incoming document, under the note's own company with no mapping to
// an interface company. A missing note or a company outside WIS returns quietly; a TOP that does
// not update stock, or a note without WIS products, raises only for type 0.
void TdmAdmPedidosCentral::EnviarEntradaWis(int tipo, qint64 nuNota) {
  db::Connection& c = dm_.dba;
  const TTipoEntrada& t = DefineTipoEntradaWis(tipo);
  const QString desc = dmAdmPedidos::Desc(t.descricao), tp = QString::fromLatin1(t.tpNota);
  const QList<QVariantMap> nota = conv::Linhas(
      c, QStringLiteral("SELECT NUNOTA, CODEMP, CODPARC, DTMOV FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota), true);
  if (nota.isEmpty()) return;
  const int codEmp = static_cast<int>(conv::Inteiro(nota.first(), "CODEMP"));
  if (!EmpresaUsaWis(codEmp)) return;
  if (!TemTOPAtualizaEstoque(codEmp, 0, nuNota)) {
    if (tipo == 0) throw Exception(QStringLiteral("Só é permitido enviar ao WIS\r\nprodução com TOP que atualize estoque."));
    return;
  }
  // A cancellation goes out only if the entry itself was sent; otherwise WIS has nothing to undo.
  // The duplicate check that follows looks for this type's own situation, so the earlier send does
  // not count against its cancellation.
  if (tipo % 2 == 1 && !EntradaJaEnviadaWis(nuNota, 3, tp)) return;
  if (EntradaJaEnviadaWis(nuNota, t.situacao, tp)) throw Exception(desc + QStringLiteral(" já foi enviada ao Wis."));
  // Production leaves out the raw materials (items the note links to
  // itself).
  const QString producao = tipo <= 1 ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA"
                                                      " AND VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIA = ITE.SEQUENCIA)")
                                     : QString();
  // Each item of the note becomes its own row, so a product present in two items is sent twice
  // with its separate quantities, unlike the outgoing side, which sums by product.
  const QList<QVariantMap> itens =
      conv::Linhas(c,
                   QStringLiteral("SELECT ITE.NUNOTA, ITE.CODPROD, ITE.QTDNEG FROM TGFITE ITE JOIN TGFPRO PRO"
                                  " ON PRO.CODPROD = ITE.CODPROD WHERE ITE.NUNOTA = :NUNOTA AND PRO.AD_WIS = 'S'") +
                       producao + QStringLiteral(" ORDER BY ITE.SEQUENCIA"),
                   conv::Nota(nuNota));
  if (itens.isEmpty()) {
    if (tipo == 0) throw Exception(QStringLiteral("Não há produtos para enviar ao Wis."));
    return;
  }
  const qint64 codParc = conv::Inteiro(nota.first(), "CODPARC");
  // A failure in the header or in an item is raised again with the document's description in
  // front, so the caller learns which send failed along with the original message.
  try {
    db::Transaction tr(c);
    c.ExecSQL(QStringLiteral("INSERT INTO WIS.INT_E_CAB_NOTA_FISCAL (CD_FORNECEDOR, NU_NOTA_FISCAL, NU_SERIE_NF, DT_EMISSAO,"
                             " CD_SITUACAO, CD_EMPRESA, DT_ADDROW, TP_NOTA, CODEMP) VALUES (:FORN, :NU, 'U', :DT, :SIT, 1,"
                             " :ADD, :TP, :CODEMP)"),
              {{QStringLiteral("FORN"), conv::Int(codParc)},
               {QStringLiteral("NU"), conv::Txt(QString::number(nuNota))},
               {QStringLiteral("DT"), {nota.first().value(QStringLiteral("DTMOV")).toDateTime(), db::FieldType::DateTime}},
               {QStringLiteral("SIT"), conv::Int(t.situacao)},
               {QStringLiteral("ADD"), conv::DataHora(dm_.DataHoraServidor())},
               {QStringLiteral("TP"), conv::Txt(tp)},
               {QStringLiteral("CODEMP"), conv::Int(codEmp)}});
    int item = 0;
    for (const QVariantMap& i : itens)
      c.ExecSQL(QStringLiteral("INSERT INTO WIS.INT_E_DET_NOTA_FISCAL (CD_EMPRESA, CD_FORNECEDOR, NU_NOTA_FISCAL, NU_ITEM,"
                               " CD_PRODUTO, QT_PRODUTO, NU_SERIE_NF, CD_SITUACAO, TP_NOTA) VALUES (1, :FORN, :NU, :ITEM,"
                               " :PROD, :QTD, 'U', :SIT, :TP)"),
                {{QStringLiteral("FORN"), conv::Int(codParc)},
                 {QStringLiteral("NU"), conv::Txt(QString::number(conv::Inteiro(i, "NUNOTA")))},
                 {QStringLiteral("ITEM"), conv::Int(++item)},
                 {QStringLiteral("PROD"), conv::Txt(QString::number(conv::Inteiro(i, "CODPROD")))},
                 {QStringLiteral("QTD"), conv::Num(num::Decimal::De(conv::Numero(i, "QTDNEG")).Arredonda(3).Valor())},
                 {QStringLiteral("SIT"), conv::Int(t.situacao)},
                 {QStringLiteral("TP"), conv::Txt(tp)}});
    tr.Commit();
  } catch (const Exception& e) {
    throw Exception(QStringLiteral("Erro enviando ") + desc + QStringLiteral(" ao Wis!!!\r\n") + e.Message());
  }
  if (tipo == 0) ui::ShowMessage(desc + QStringLiteral(" enviada com sucesso!!!"));
}

void RegistraDmAdmPedidos() {
  // The object is built when the factory runs, not at registration, so the parameters are read at
  // that moment and an invalid list raises its exception there.
  RegistroDmAdmPedidos::Registra([] { return new TdmAdmPedidosCentral(DmTSI()); });
}
