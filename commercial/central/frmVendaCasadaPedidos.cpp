/*
 * Adapts the order selection window to list the orders that current stock can serve and to invoice
 * them one at a time. GeraPedidosAtender picks candidate orders, works out each one's capacity and
 * stores those with something to serve in TGFPED_TEMP under this window's session; the order list
 * then joins that table, so it shows only those rows. The rows must therefore be written before
 * the list is opened. The chosen orders or purchase are remembered, so that invoicing can repeat
 * the same computation. The last part offers the window as a service that takes a purchase note.
 */
#include "commercial/central/frmVendaCasadaPedidos.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPushButton>
#include <QUuid>
#include <QCheckBox>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/sqltexto.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"

namespace {
namespace frmVendaCasadaPedidos {

// The listing order: the orders to invoice first come first.
const QString kOrdem = QStringLiteral(
    "ORDER BY TPO.ATUALFIN DESC, TPO.TIPATUALFIN, TPO.ATUALEST DESC, TMP.PERCAATENDER DESC, CAB.DTVAL,"
    " TMP.VLRAATENDER DESC");

}  // namespace frmVendaCasadaPedidos
}  // namespace

using namespace frmVendaCasadaPedidos;

// The base window builds the queries and buttons; this constructor then rewrites their SQL and
// chains its own handlers onto theirs. The random session key is fixed here for the window's whole
// life.
TfrmVendaCasadaPedidos::TfrmVendaCasadaPedidos(QWidget* dono, QChar letra)
    : TfrmSelPed(dono, letra, nullptr), Sessao(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  setObjectName(QStringLiteral("frmVendaCasada"));
  setWindowFlag(Qt::Dialog);
  btnFaturamento->setVisible(false);
  btnFaturar->setText(QStringLiteral("Faturar"));
  btnFaturar->setToolTip(QStringLiteral("Faturar pelo Estoque deixando pendente."));
  chkAgrupar->setChecked(false);
  chkAgrupar->setVisible(false);
  // Reserved stock counts as available here, and the item lists keep only
  // what is still to deliver.
  ReservadoDisponivel = true;
  // The base SQL carries a passage commented out between two markers. Closing the comment right
  // after the first marker and opening a new one at the second makes the passage live. The new
  // texts have a space the search texts lack, so a second pass would change nothing.
  for (QStringList* sql : {&SQLGriAgrupado, &queGri->SQL})
    for (QString& l : *sql) {
      l.replace(QStringLiteral("/*vendacasadaIni"), QStringLiteral("/* vendacasadaIni*/"));
      l.replace(QStringLiteral("vendacasadaFim*/"), QStringLiteral("/*vendacasadaFim */"));
    }
  // indexOf on the list matches a whole line, so the filter goes in only when the WHERE line reads
  // exactly like this; otherwise the statement stays as it was.
  const qsizetype onde = queGri->SQL.indexOf(QStringLiteral("WHERE I.NUNOTA = :NUNOTA AND I.SEQUENCIA > 0"));
  if (onde >= 0) queGri->SQL.insert(onde + 1, QStringLiteral("  AND I.QTDNEG - COALESCE(I.QTDENTREGUE, 0) > 0"));
  // What each item row can serve from stock.
  for (const char* n : {"VLRATENDER", "PERCAATENDER", "VLRTOTAL"})
    queGri->AddCalcField(QLatin1String(n), db::FieldType::Float);
  // The handler already set is kept and runs first, so the fields it fills are there before this
  // one reads the row.
  const auto calc = queGri->OnCalcFields;
  queGri->OnCalcFields = [this, calc](db::DataSet& ds) {
    if (calc) calc(ds);
    // The order's rule over this one row.
    const pedidos::TAtendimento a = pedidos::CalculaAtendimento(
        {pedidos::TItemAtendimento{num::Decimal::De(conv::Numero(ds, "QUANTIDADE")),
                                   num::Decimal::De(conv::Numero(ds, "VLRUNIT")),
                                   num::Decimal::De(conv::Numero(ds, "ESTOQUE"))}});
    ds.FieldByName(QStringLiteral("VLRTOTAL")).SetAsFloat(a.Total.Valor());
    ds.FieldByName(QStringLiteral("VLRATENDER")).SetAsFloat(a.AAtender.Valor());
    ds.FieldByName(QStringLiteral("PERCAATENDER")).SetAsFloat(a.Percentual.Valor());
  };
  const auto itens = queGri->OnFieldsDefined;
  queGri->OnFieldsDefined = [itens](db::DataSet& ds) {
    if (itens) itens(ds);
    for (const auto& [nome, rotulo] : {std::pair{"VLRATENDER", "Valor a Atender"}, {"PERCAATENDER", "% a Atender"},
                                       {"VLRTOTAL", "Valor Total"}})
      if (db::Field* f = ds.FindField(QString::fromLatin1(nome))) {
        f->DisplayLabel = QString::fromUtf8(rotulo);
        f->DisplayFormat = QLatin1String(nome) == QLatin1String("PERCAATENDER") ? QStringLiteral("#0.00")
                                                                               : QStringLiteral("#,##0.00");
        f->DisplayWidth = 12;
      }
  };
  griSel->setContextMenuPolicy(Qt::NoContextMenu);  // no pop-up menu here
  // The order list joins this session's computed rows and lists them in the
  // fixed order.
  const auto antes = queSel->BeforeOpen;
  // This runs at each opening, after the inherited handler, so it edits the SQL that handler
  // leaves. The test for "TMP." keeps the two columns from being added twice to the same line.
  queSel->BeforeOpen = [this, antes](db::DataSet& ds) {
    if (antes) antes(ds);
    QStringList& sql = queSel->SQL;
    // The percentage and the value right after the note value.
    for (QString& l : sql)
      if (l.contains(QLatin1String("CAB.VLRNOTA,")) && !l.contains(QLatin1String("TMP.")))
        l.replace(QLatin1String("CAB.VLRNOTA,"), QLatin1String("CAB.VLRNOTA, TMP.PERCAATENDER, TMP.VLRAATENDER,"));
    const int de = sql.indexOf(QStringLiteral("FROM TGFCAB CAB"));
    if (de >= 0) sql.insert(de + 1, QStringLiteral("JOIN TGFPED_TEMP TMP ON TMP.NUNOTA = CAB.NUNOTA AND TMP.SESSAO = :SESSAO"));
    // SetaOrderBy is given the bare column list, so the leading "ORDER BY " is cut from the
    // constant.
    SetaOrderBy(sql, kOrdem.mid(QStringLiteral("ORDER BY ").size()));
    // Bound last, because the :SESSAO parameter enters the statement with the join line above.
    queSel->ParamByName(QStringLiteral("SESSAO")).SetAsString(Sessao);
  };
  // The two computed columns beside the note value.
  const auto campos = queSel->OnFieldsDefined;
  queSel->OnFieldsDefined = [this, campos](db::DataSet& ds) {
    if (campos) campos(ds);
    for (const auto& [nome, rotulo] : {std::pair{"PERCAATENDER", "% a Atender"}, {"VLRAATENDER", "Valor a Atender"}})
      if (db::Field* f = ds.FindField(QString::fromLatin1(nome))) {
        f->Visible = true;
        f->DisplayLabel = QString::fromUtf8(rotulo);
        f->DisplayWidth = 12;
      }
  };
}

// Removes this session's rows from the shared table. An exception leaving a destructor would end
// the program, so a failed delete is swallowed and the rows stay behind.
TfrmVendaCasadaPedidos::~TfrmVendaCasadaPedidos() {
  try {
    DmTSI().dba.ExecSQL(QStringLiteral("DELETE FROM TGFPED_TEMP WHERE SESSAO = :SESSAO"),
                        {{QStringLiteral("SESSAO"), conv::Txt(Sessao)}});
  } catch (...) {
  }
}

// Reads the items still to deliver, asks EstoqueDisponivel for the stock of each row and leaves
// the arithmetic to the shared rule. With 10 ordered and 4 delivered the quantity is 6; a null
// delivered quantity counts as 0, giving 10.
pedidos::TAtendimento TfrmVendaCasadaPedidos::CalculaAtendimento(qint64 nuNota) {
  db::Query q(nullptr, &DmTSI().dba);
  q.SQL = {QStringLiteral("SELECT I.NUNOTA, I.QTDNEG - COALESCE(I.QTDENTREGUE, 0) AS QUANTIDADE, I.VLRUNIT, I.CODEMP,"
                          " I.CODPROD, I.CONTROLE, I.CODLOCALORIG AS CODLOCAL, G.VALEST"
                          " FROM TGFITE I JOIN TGFPRO P ON P.CODPROD = I.CODPROD"
                          " LEFT JOIN TGFGRU G ON G.CODGRUPOPROD = P.CODGRUPOPROD"
                          " WHERE I.NUNOTA = :NUNOTA AND I.SEQUENCIA > 0 AND I.QTDNEG - COALESCE(I.QTDENTREGUE, 0) > 0")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  QList<pedidos::TItemAtendimento> itens;
  for (; !q.Eof(); q.Next())
    itens << pedidos::TItemAtendimento{num::Decimal::De(conv::Numero(q, "QUANTIDADE")),
                                       num::Decimal::De(conv::Numero(q, "VLRUNIT")),
                                       num::Decimal::De(EstoqueDisponivel(q))};
  return pedidos::CalculaAtendimento(itens);
}

bool TfrmVendaCasadaPedidos::GeraPedidosAtender(const QList<qint64>& pedidos, qint64 nuNotaCompra) {
  TDmTSI& dm = DmTSI();
  const conv::Binds sessao{{QStringLiteral("SESSAO"), conv::Txt(Sessao)}};
  // The session's earlier rows go first; without this a second computation would add the same
  // orders again and the join would list them twice.
  dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFPED_TEMP WHERE SESSAO = :SESSAO"), sessao);
  QString sql = QStringLiteral(
      "SELECT DISTINCT CAB.NUNOTA FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
      " WHERE CAB.TIPMOV = :TIPMOV AND CAB.PENDENTE = 'S' AND CAB.STATUSNOTA = 'L'"
      " AND ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0) > 0");
  conv::Binds b{{QStringLiteral("TIPMOV"), conv::Txt(QString(Letra))}};
  if (nuNotaCompra != 0) {
    // Orders having an item of a product and location of the purchase (the
    // same control, or the order item without one).
    sql += QStringLiteral(
        " AND EXISTS (SELECT 1 FROM TGFITE I WHERE I.CODPROD = ITE.CODPROD AND I.CODLOCALORIG = ITE.CODLOCALORIG"
        " AND (I.CONTROLE = ITE.CONTROLE OR COALESCE(TRIM(ITE.CONTROLE), '') = '') AND I.NUNOTA = :COMPRA)");
    b.append({QStringLiteral("COMPRA"), conv::Int(nuNotaCompra)});
  } else {
    // The condition text and its bound values come from the same object, so both must be added for
    // the parameters to match.
    const TCondicaoCodigos c = CondicaoListaCodigos(QStringLiteral("CAB.NUNOTA"), pedidos, QStringLiteral("PED"));
    sql += QStringLiteral(" AND ") + c.Texto;
    b.append(ValoresCodigos(c));
  }
  const auto linhas = conv::Linhas(dm.dba, sql + QStringLiteral(" ORDER BY CAB.NUNOTA"), b);
  bool algum = false;
  for (const QVariantMap& l : linhas) {
    const qint64 n = conv::Inteiro(l, "NUNOTA");
    // The parameter `pedidos` does not get in the way of the namespace: a name before :: is looked
    // up only among namespaces, types and templates.
    const pedidos::TAtendimento a = CalculaAtendimento(n);
    // Orders with nothing to serve get no row, which is what keeps them out of the list.
    if (!(num::Decimal() < a.AAtender)) continue;
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFPED_TEMP (SESSAO, NUNOTA, PERCAATENDER, VLRAATENDER)"
                                  " VALUES (:SESSAO, :NUNOTA, :PERC, :VLR)"),
                   {{QStringLiteral("SESSAO"), conv::Txt(Sessao)},
                    {QStringLiteral("NUNOTA"), conv::Int(n)},
                    {QStringLiteral("PERC"), conv::Num(a.Percentual.Valor())},
                    {QStringLiteral("VLR"), conv::Num(a.AAtender.Valor())}});
    algum = true;
  }
  return algum;
}

// Both selection fields are reset first, since GeraPedidosAtender takes a nonzero purchase before
// the order list. Text that is not a number gives purchase 0, which means the list is used. When
// no order can be served the window is not shown.
bool TfrmVendaCasadaPedidos::ExibirVendasCasadas(const QString& texto, bool compra) {
  pedidos_.clear();
  compra_ = 0;
  if (compra) compra_ = texto.trimmed().toLongLong();
  else pedidos_ = CodigosDoTexto(texto);
  if (!GeraPedidosAtender(pedidos_, compra_)) return false;
  queSel->Close();
  btnAplicarClick();
  if (Mostra) {
    Mostra(*this);
  } else {
    setWindowModality(Qt::ApplicationModal);
    show();
    // show() returns at once, so this loop handles events until the window is hidden; that makes
    // the call block like a modal dialog.
    QEventLoop loop;
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    while (isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void TfrmVendaCasadaPedidos::btnFaturarClick() {
  // The current order is the one invoiced, from stock, leaving it pending;
  // then the capacity is computed again and the list reread.
  for (int l : QList<int>(Marcadas())) MarcaLinha(l, false);
  popFatEmEstoqueDeixandoPendenteClick();
  queSel->DisableControls();
  // The destructor enables the controls again even when the computation or the listing throws.
  struct Reabilita {
    db::DataSet* ds;
    ~Reabilita() { ds->EnableControls(); }
  } reabilita{queSel};
  queSel->Close();
  // The answer is not needed: when no order is left, the join finds no rows and the window stays
  // open with an empty list.
  GeraPedidosAtender(pedidos_, compra_);
  btnAplicarClick();
}

void TfrmVendaCasadaCentral::ExibirVendasCasadas(qint64 nuNota, bool modal) {
  Q_UNUSED(modal);
  // The window lives on the stack, so its session rows are deleted when this call returns. The
  // letter 'P' becomes the TIPMOV the orders are filtered by.
  TfrmVendaCasadaPedidos janela(nullptr, QLatin1Char('P'));
  janela.ExibirVendasCasadas(QString::number(nuNota), true);
}

void RegistraVendaCasada() {
  RegistroFrmVendaCasada::Registra([] { return new TfrmVendaCasadaCentral(QCoreApplication::instance()); });
}
