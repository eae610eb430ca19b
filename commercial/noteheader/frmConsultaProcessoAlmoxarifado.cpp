/*
 * Shows the chain of documents behind one note item: the linked notes before and after it, their
 * quotations and their analysis reports. CarregaNota takes a typed or given note number and fills
 * the header labels and the item grid. Choosing an item runs MontaProcesso, whose walker follows
 * the TGFVAR links both ways and returns plain rows. Those rows stay in processo, where OrdenaPor
 * sorts them and MostraProcesso draws them. The loaded note, its item sequences and the sort
 * column are kept between these steps, so a note must be loaded before an item can be chosen.
 */
#include "commercial/noteheader/frmConsultaProcessoAlmoxarifado.h"

#include <QContextMenuEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <deque>
#include <set>
#include <utility>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/conversoes.h"
#include "base/componentes/corTituloOrdem.h"
#include "platform/ui/Mensagens.h"
#include "base/listas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/ClassRegistry.h"

namespace {
namespace frmConsultaProcessoAlmoxarifado {

using Par = std::pair<qint64, int>;

// Shared by the queries that feed AdicionaNota and the queue, so each of them must supply the
// aliases CAB for the header and ITE for the item. One row comes back per item, not per note. MAX
// keeps the subselect to a single row when an operation code has several in TGFTOP.
const QString kCampos = QStringLiteral(
    "SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.TIPMOV, CAB.DTNEG, CAB.DTFATUR, CAB.DTENTSAI, CAB.CODTIPOPER, "
    "CAB.STATUSNOTA, CAB.NUMCOTACAO, ITE.CODUSU, ITE.DTALTER, ITE.PENDENTE, ITE.QTDNEG, ITE.QTDENTREGUE, "
    "ITE.SEQUENCIA, (SELECT MAX(T.DESCROPER) FROM TGFTOP T WHERE T.CODTIPOPER = CAB.CODTIPOPER) AS DESCROPER ");

// The walk's state: the list, the notes and quotations already in it and
// the pairs already walked in the current direction.
class Caminhada {
 public:
  // The start note is bound as NUMEROPRINCIPAL in the note queries, so it is never listed among
  // its own relatives, even when links lead back to it.
  Caminhada(TDmTSI& dm, qint64 principal) : dm_(dm), principal_(principal) {}

  QList<TfrmConsultaProcessoAlmoxarifado::Linha> lista;
  // Pairs of note number and item sequence still to be followed. MontaProcesso puts the start item
  // in it before each pass.
  std::deque<Par> fila;

  // Adds one row per note, however many of its items are reached. The caller must have q on a
  // valid record with the kCampos columns and must queue the item itself, since the other items of
  // a repeated note may still lead to new notes.
  void AdicionaNota(db::DataSet& q) {
    const qint64 nuNota = q.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
    if (notas_.contains(nuNota)) return;
    notas_.insert(nuNota);
    TfrmConsultaProcessoAlmoxarifado::Linha l;
    l.tipo = TextoTipMov(q.FieldByName(QStringLiteral("TIPMOV")));
    l.dtNeg = q.FieldByName(QStringLiteral("DTNEG")).Value();
    l.dtFatur = q.FieldByName(QStringLiteral("DTFATUR")).Value();
    l.dtEntSai = q.FieldByName(QStringLiteral("DTENTSAI")).Value();
    l.dtAlter = q.FieldByName(QStringLiteral("DTALTER")).Value();
    l.nuNota = nuNota;
    l.numNota = q.FieldByName(QStringLiteral("NUMNOTA")).AsInteger();
    l.codTipOper = static_cast<int>(q.FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
    l.descrOper = q.FieldByName(QStringLiteral("DESCROPER")).AsString();
    l.codUsu = static_cast<int>(q.FieldByName(QStringLiteral("CODUSU")).AsInteger());
    // The situation is judged on the one item that first brought the note in, not on the whole
    // note. PENDENTE counts as pending unless it is exactly N.
    l.situacao = TfrmConsultaProcessoAlmoxarifado::Situacao(
        q.FieldByName(QStringLiteral("STATUSNOTA")).AsString(), q.FieldByName(QStringLiteral("TIPMOV")).AsString(),
        q.FieldByName(QStringLiteral("PENDENTE")).AsString() != QLatin1String("N"),
        q.FieldByName(QStringLiteral("QTDNEG")).AsFloat(), q.FieldByName(QStringLiteral("QTDENTREGUE")).AsFloat());
    lista << l;
  }

  // Adds only the report that sorts first: the latest DHANALISE and, among equal times, the
  // highest NUCLL. A note without a report adds nothing.
  void AdicionaLaudo(qint64 nuNota) {
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT NUCLL, DHANALISE, APROVADO FROM TGACLL WHERE NUNOTA = :NUNOTA"),
                        QStringLiteral("ORDER BY DHANALISE DESC, NUCLL DESC")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q.Open();
    if (q.Eof()) return;
    const qint64 nuCll = q.FieldByName(QStringLiteral("NUCLL")).AsInteger();
    if (laudos_.contains(nuCll)) return;
    laudos_.insert(nuCll);
    TfrmConsultaProcessoAlmoxarifado::Linha l;
    l.tipo = QStringLiteral("Laudo");
    l.dtNeg = q.FieldByName(QStringLiteral("DHANALISE")).Value();
    // Both number columns take the report's own number, not that of the note it belongs to.
    l.nuNota = l.numNota = nuCll;
    l.situacao = q.FieldByName(QStringLiteral("APROVADO")).AsString() == QLatin1String("S")
                     ? QStringLiteral("Aprovado")
                     : QStringLiteral("Não Aprovado");
    lista << l;
  }

  // Adds the quotation's row and queues its linked items. Zero means there is no quotation. The
  // number enters cotacoes_ only once the record is found, and the items are queued only that
  // first time, so they are followed in the direction of the pass that is running or about to run.
  void AdicionaCotacao(qint64 numCotacao) {
    if (numCotacao == 0 || cotacoes_.contains(numCotacao)) return;
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT COT.DHINIC, COT.CODUSU, COT.DTALTER, COT.CODUSURESP, COT.SITUACAO,"),
                        QStringLiteral("  (SELECT MAX(U.NOMEUSU) FROM TSIUSU U WHERE U.CODUSU = COT.CODUSURESP) AS NOMEUSURESP"),
                        QStringLiteral("FROM TGFCOT COT WHERE COT.NUMCOTACAO = :NUMCOTACAO")};
    q.ParamByName(QStringLiteral("NUMCOTACAO")).SetAsInteger(numCotacao);
    q.Open();
    if (q.Eof()) return;
    cotacoes_.insert(numCotacao);
    TfrmConsultaProcessoAlmoxarifado::Linha l;
    l.tipo = QStringLiteral("Cotação");
    l.dtNeg = q.FieldByName(QStringLiteral("DHINIC")).Value();
    l.nuNota = l.numNota = numCotacao;
    l.codUsu = static_cast<int>(q.FieldByName(QStringLiteral("CODUSU")).AsInteger());
    l.dtAlter = q.FieldByName(QStringLiteral("DTALTER")).Value();
    l.codUsuResp = static_cast<int>(q.FieldByName(QStringLiteral("CODUSURESP")).AsInteger());
    l.nomeUsuResp = q.FieldByName(QStringLiteral("NOMEUSURESP")).AsString();
    l.situacao = q.FieldByName(QStringLiteral("SITUACAO")).AsString() == QLatin1String("A") ? QStringLiteral("Aberta")
                                                                                          : QStringLiteral("Fechada");
    lista << l;
    // The quotation's notes: first the items that are origins of links,
    // then those that are destinations.
    for (const bool origem : {true, false}) {
      // An item that is both origin and destination comes up in both rounds and is queued twice;
      // Caminha drops the second pair. Items without any link are left out.
      db::Query n(nullptr, &dm_.dba);
      n.SQL = QStringList{
          kCampos, QStringLiteral("FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"),
          QStringLiteral("WHERE CAB.NUMCOTACAO = :NUMCOTACAO AND CAB.NUNOTA <> :NUMEROPRINCIPAL"),
          QStringLiteral("AND EXISTS (SELECT 1 FROM TGFVAR VAR WHERE ") +
              (origem ? QStringLiteral("VAR.NUNOTAORIG = CAB.NUNOTA AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA)")
                      : QStringLiteral("VAR.NUNOTA = CAB.NUNOTA AND VAR.SEQUENCIA = ITE.SEQUENCIA)")),
          QStringLiteral("ORDER BY CAB.NUNOTA, ITE.SEQUENCIA")};
      n.ParamByName(QStringLiteral("NUMCOTACAO")).SetAsInteger(numCotacao);
      n.ParamByName(QStringLiteral("NUMEROPRINCIPAL")).SetAsInteger(principal_);
      n.Open();
      for (; !n.Eof(); n.Next()) {
        AdicionaNota(n);
        // Queued even when AdicionaNota skipped the note, because links belong to items: note 50
        // with items 1 and 2 gives one row but the pairs (50, 1) and (50, 2).
        fila.emplace_back(n.FieldByName(QStringLiteral("NUNOTA")).AsInteger(),
                          static_cast<int>(n.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()));
      }
    }
  }

  // Walks the queue through the destinations (frente) or the origins.
  void Caminha(bool frente) {
    // Local to the call, so the second pass can follow pairs the first one already followed.
    // Within a pass it is what ends the loop when links form a circle, and it saves work when two
    // branches meet at one item.
    std::set<Par> visitados;
    db::Query q(nullptr, &dm_.dba);
    // Both texts return the same columns and differ in which end of TGFVAR is bound and which is
    // joined. Forwards, the queued item is the origin and the rows are its destinations;
    // backwards, it is the destination and the rows are its origins.
    q.SQL = frente ? QStringList{kCampos,
                                 QStringLiteral("FROM TGFVAR VAR JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTA"),
                                 QStringLiteral("JOIN TGFITE ITE ON ITE.NUNOTA = VAR.NUNOTA AND ITE.SEQUENCIA = VAR.SEQUENCIA"),
                                 QStringLiteral("WHERE VAR.NUNOTAORIG = :NUNOTAORIG"),
                                 QStringLiteral("AND VAR.SEQUENCIAORIG = :SEQUENCIAORIG"),
                                 QStringLiteral("AND VAR.NUNOTA <> :NUMEROPRINCIPAL"),
                                 QStringLiteral("ORDER BY CAB.NUNOTA, ITE.SEQUENCIA")}
                   : QStringList{kCampos,
                                 QStringLiteral("FROM TGFVAR VAR JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTAORIG"),
                                 QStringLiteral("JOIN TGFITE ITE ON ITE.NUNOTA = VAR.NUNOTAORIG AND ITE.SEQUENCIA = VAR.SEQUENCIAORIG"),
                                 QStringLiteral("WHERE VAR.NUNOTA = :NUNOTA"),
                                 QStringLiteral("AND VAR.SEQUENCIA = :SEQUENCIA"),
                                 QStringLiteral("AND VAR.NUNOTAORIG <> :NUMEROPRINCIPAL"),
                                 QStringLiteral("ORDER BY CAB.NUNOTA, ITE.SEQUENCIA")};
    while (!fila.empty()) {
      const Par par = fila.front();
      fila.pop_front();
      if (!visitados.insert(par).second) continue;
      q.Close();
      // The parameter names change with the direction and must match the text chosen above.
      q.ParamByName(frente ? QStringLiteral("NUNOTAORIG") : QStringLiteral("NUNOTA")).SetAsInteger(par.first);
      q.ParamByName(frente ? QStringLiteral("SEQUENCIAORIG") : QStringLiteral("SEQUENCIA")).SetAsInteger(par.second);
      q.ParamByName(QStringLiteral("NUMEROPRINCIPAL")).SetAsInteger(principal_);
      q.Open();
      QList<Par> proximos;
      for (; !q.Eof(); q.Next()) {
        // The quotation is listed ahead of the note, and its items join fila at once, so they are
        // followed before those gathered in proximos.
        AdicionaCotacao(q.FieldByName(QStringLiteral("NUMCOTACAO")).AsInteger());
        const qint64 nuNota = q.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
        AdicionaLaudo(nuNota);
        AdicionaNota(q);
        proximos << Par(nuNota, static_cast<int>(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()));
      }
      for (const Par& p : proximos) fila.push_back(p);
    }
  }

 private:
  TDmTSI& dm_;
  qint64 principal_;
  QSet<qint64> notas_, cotacoes_, laudos_;
};

// Null gives an empty text, so a row without an invoicing date, for example, shows a blank cell.
QString Texto(const QVariant& v) {
  if (v.isNull() || !v.isValid()) return QString();
  if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
  if (v.typeId() == QMetaType::QDateTime) {
    // The time only when there is one.
    const QDateTime d = v.toDateTime();
    return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("dd/MM/yyyy"))
                                   : d.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
  }
  return v.toString();
}

}  // namespace frmConsultaProcessoAlmoxarifado
}  // namespace

// For a confirmed J note with 10 negotiated and no longer pending, 4 delivered gives "Parcialmente
// Atendido/Cancelado", 10 gives "Totalmente Atendido" and none gives "Cancelado". Still pending, 4
// gives "Parcialmente Atendido" and none gives "Pendente". Types D and E say "Devolvido" in place
// of "Atendido".
QString TfrmConsultaProcessoAlmoxarifado::Situacao(const QString& statusNota, const QString& tipMov, bool pendente,
                                                   double qtdNeg, double qtdEntregue) {
  if (statusNota != QLatin1String("L")) return QStringLiteral("Não Confirmado");
  const QString palavra = (tipMov == QLatin1String("D") || tipMov == QLatin1String("E")) ? QStringLiteral("Devolvido")
                                                                                       : QStringLiteral("Atendido");
  if (!pendente) {
    if (qtdEntregue != 0)
      return qtdNeg > qtdEntregue ? QStringLiteral("Parcialmente ") + palavra + QStringLiteral("/Cancelado")
                                  : QStringLiteral("Totalmente ") + palavra;
    // With nothing delivered and nothing pending, only these three movement types count as
    // cancelled; another type, such as Q, gives "Normal".
    if (tipMov == QLatin1String("J") || tipMov == QLatin1String("O") || tipMov == QLatin1String("P"))
      return QStringLiteral("Cancelado");
    return QStringLiteral("Normal");
  }
  return qtdEntregue != 0 ? QStringLiteral("Parcialmente ") + palavra : QStringLiteral("Pendente");
}

// Builds the rows for one item from its arguments alone, without touching the window. With links
// from 10 to 20, 20 to 30 and 10 to 25, starting at 20 lists 30 in the forward pass and 10 in the
// backward one. Note 25 is not reached, because neither pass turns round, unless a quotation
// brings it in.
QList<TfrmConsultaProcessoAlmoxarifado::Linha> TfrmConsultaProcessoAlmoxarifado::MontaProcesso(TDmTSI& dm,
                                                                                              qint64 nuNota,
                                                                                              int sequencia) {
  frmConsultaProcessoAlmoxarifado::Caminhada c(dm, nuNota);
  const qint64 cotacao = dm.dba
                             .SelectValue(QStringLiteral("SELECT NUMCOTACAO FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
                             .toLongLong();
  // The items of the note's quotation are walked forwards with the item.
  c.AdicionaCotacao(cotacao);
  // The walk adds reports only for the notes it finds, so the start note's own report is added
  // here.
  c.AdicionaLaudo(nuNota);
  c.fila.emplace_back(nuNota, sequencia);
  c.Caminha(true);
  c.fila.clear();
  // The start item goes in again because the forward pass has used up the queue. What is listed so
  // far stays known, so this pass adds only new rows.
  c.fila.emplace_back(nuNota, sequencia);
  c.Caminha(false);
  return c.lista;
}

TfrmConsultaProcessoAlmoxarifado::TfrmConsultaProcessoAlmoxarifado(TDmTSI& dm, QWidget* parent)
    : TfTovr1(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmConsultaProcessoAlmoxarifado"));
  setWindowTitle(QStringLiteral("Consulta Processo do Almoxarifado"));
  setAttribute(Qt::WA_DeleteOnClose);

  // The pick list, from the reference date on.
  queNotas = new db::Query(this, &dm.dba);
  queNotas->setObjectName(QStringLiteral("queNotas"));
  queNotas->SQL = QStringList{
      QStringLiteral("SELECT CAB.NUMNOTA, CAB.DTNEG, CAB.CODEMPFUNC, CAB.CODFUNC, FUN.NOMEFUNC, PAR.NOMEPARC,"),
      QStringLiteral("  (SELECT MAX(T.DESCROPER) FROM TGFTOP T WHERE T.CODTIPOPER = CAB.CODTIPOPER) AS DESCROPER,"),
      QStringLiteral("  (SELECT MAX(V.DESCRTIPVENDA) FROM TGFTPV V WHERE V.CODTIPVENDA = CAB.CODTIPVENDA) AS DESCRTIPVENDA,"),
      QStringLiteral("  CAB.VLRNOTA, CAB.SERIENOTA, CAB.CODPARC, CAB.CODTIPOPER, CAB.CODTIPVENDA, CAB.NUNOTA"),
      QStringLiteral("FROM TGFCAB CAB"),
      QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
      QStringLiteral("LEFT JOIN TFPFUN FUN ON FUN.CODEMP = COALESCE(CAB.CODEMPFUNC, CAB.CODEMP)"
                     " AND FUN.CODFUNC = CAB.CODFUNC"),
      QStringLiteral("WHERE CAB.STATUSNOTA = 'L' AND CAB.TIPMOV IN ('J', 'Q') AND CAB.DTNEG >= :DTREF"),
      QStringLiteral("ORDER BY CAB.DTNEG DESC, CAB.NUMNOTA DESC")};
  // The list starts NRODIASNOTA days before the server's date: with 30, on 31 March it starts on 1
  // March. The date is worked out once, here, so running the query again later keeps the same
  // start.
  auto& ref = queNotas->ParamByName(QStringLiteral("DTREF"));
  ref.Value = os::ToQDateTime(dm.DataServidor()).date().addDays(-dm.ParamInteiro(QStringLiteral("NRODIASNOTA")));
  ref.DataType = db::FieldType::Date;

  auto* lay = new QVBoxLayout(this);
  auto* topo = new QHBoxLayout;
  edtNuNota = new TPesqEdit(this);
  edtNuNota->setObjectName(QStringLiteral("edtNuNota"));
  edtNuNota->SetListTableDLG(queNotas);
  edtNuNota->LookupField = QStringLiteral("NUNOTA");
  edtNuNota->installEventFilter(this);
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  topo->addWidget(new QLabel(QStringLiteral("Nro.Único:"), this));
  topo->addWidget(edtNuNota);
  topo->addWidget(btnAplicar);
  topo->addStretch();
  lay->addLayout(topo);

  pnlCabecalho = new QWidget(this);
  pnlCabecalho->setObjectName(QStringLiteral("pnlCabecalho"));
  auto* cab = new QFormLayout(pnlCabecalho);
  auto rotulo = [&](QLabel*& l, const char* nome, const char* texto) {
    l = new QLabel(pnlCabecalho);
    l->setObjectName(QLatin1String(nome));
    cab->addRow(QString::fromUtf8(texto), l);
  };
  rotulo(lblTop, "lblTop", "TOP:");
  rotulo(lblDtNeg, "lblDtNeg", "Dt.Negoc.:");
  rotulo(lblDtPrevEnt, "lblDtPrevEnt", "Dt.Prev.Entrega:");
  rotulo(lblComprador, "lblComprador", "Comprador:");
  rotulo(lblParceiro, "lblParceiro", "Parceiro:");
  rotulo(lblEmpresa, "lblEmpresa", "Empresa:");
  rotulo(lblFuncionario, "lblFuncionario", "Funcionário:");
  lay->addWidget(pnlCabecalho);

  // Read-only cells in the button face colour.
  auto somenteLeitura = [this](QTableWidget* g) {
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette p = g->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::Button));
    g->setPalette(p);
  };
  // Cells are filled by position, so these titles must follow the order of the value list in
  // CarregaNota.
  grdItens = new QTableWidget(0, 13, this);
  grdItens->setObjectName(QStringLiteral("grdItens"));
  grdItens->setHorizontalHeaderLabels(
      {QStringLiteral("Sequência"), QStringLiteral("Produto"), QStringLiteral("Descrição"), QStringLiteral("Local"),
       QStringLiteral("Descr. Local"), QStringLiteral("Controle"), QStringLiteral("Unidade"),
       QStringLiteral("Descr. Unidade"), QStringLiteral("Qtd.Neg."), QStringLiteral("Vlr.Unit."),
       QStringLiteral("Vlr.Total"), QStringLiteral("Vlr.Desc."), QStringLiteral("Valor Total Líquido")});
  grdItens->setSelectionBehavior(QAbstractItemView::SelectRows);
  somenteLeitura(grdItens);
  lay->addWidget(grdItens);
  // The column order is repeated in three places: these titles, the keys in OrdenaPor and the
  // values in MostraProcesso. Adding or moving a column means changing all three.
  grdProcesso = new QTableWidget(0, 13, this);
  grdProcesso->setObjectName(QStringLiteral("grdProcesso"));
  grdProcesso->setHorizontalHeaderLabels(
      {QStringLiteral("Tipo"), QStringLiteral("Dt.Negoc."), QStringLiteral("Dt.Fatur."), QStringLiteral("Dt.Ent/Sai"),
       QStringLiteral("Dt.Últ.Alteração"), QStringLiteral("Nro.Único"), QStringLiteral("Número"), QStringLiteral("TOP"),
       QStringLiteral("Descr. TOP"), QStringLiteral("Usuário"), QStringLiteral("Usu. Resp."),
       QStringLiteral("Nome Usu. Resp."), QStringLiteral("Situação")});
  somenteLeitura(grdProcesso);
  lay->addWidget(grdProcesso);
  // The sort column's title: active caption descending, button shadow
  // ascending.
  new TCorTituloOrdem(grdProcesso->horizontalHeader(), [this](int secao) {
    if (secao != colunaOrdem_) return -1;
    return descendente_ ? 1 : 0;
  });

  popMenu = new QMenu(this);
  popMenu->setObjectName(QStringLiteral("popMenu"));
  popNomeClasse = popMenu->addAction(QStringLiteral("TfrmConsultaProcessoAlmoxarifado"));
  popNomeClasse->setEnabled(false);
  popMenu->addSeparator();
  popAdicionarFavoritos = popMenu->addAction(QStringLiteral("Adicionar a Favoritos"));
  popAdicionarFavoritos->setObjectName(QStringLiteral("popAdicionarFavoritos"));
  connect(popAdicionarFavoritos, &QAction::triggered, this, [this] { Protegido([this] { popAdicionarFavoritosClick(); }); });

  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  // Moving along the same row changes only the column, so the process is not rebuilt. The range
  // test also covers the row of -1 that Qt sends when the grid is emptied.
  connect(grdItens, &QTableWidget::currentCellChanged, this, [this](int linha, int, int anterior, int) {
    if (linha >= 0 && linha < sequencias_.size() && linha != anterior)
      Protegido([&] { SelecionaItem(sequencias_[linha]); });
  });
  connect(grdProcesso->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { OrdenaPor(c); });
  resize(900, 560);
  FormCreate();
}

// ConsultaNota turns modoEscolha_ off, so it must run before the window is shown if the pick list
// is not to be queried.
void TfrmConsultaProcessoAlmoxarifado::showEvent(QShowEvent* e) {
  TfTovr1::showEvent(e);
  // In pick mode the list is read again each time the window shows.
  if (modoEscolha_)
    Protegido([this] {
      queNotas->Close();
      queNotas->Open();
    });
  FormActivate();
}

// Clears the lists whenever the number field gains focus, so they do not show the former note
// while another is typed. The header labels stay until the next load. The event is passed on,
// since the field still has to handle it.
bool TfrmConsultaProcessoAlmoxarifado::eventFilter(QObject* o, QEvent* e) {
  if (o == edtNuNota && e->type() == QEvent::FocusIn) edtNuNotaEnter();
  return TfTovr1::eventFilter(o, e);
}

void TfrmConsultaProcessoAlmoxarifado::contextMenuEvent(QContextMenuEvent* e) { popMenu->popup(e->globalPos()); }

void TfrmConsultaProcessoAlmoxarifado::popAdicionarFavoritosClick() {
  ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, this);
}

void TfrmConsultaProcessoAlmoxarifado::edtNuNotaEnter() { LimpaItens(); }

// sequencias_ runs parallel to the rows of grdItens and processo to those of grdProcesso, so grids
// and data are emptied together.
void TfrmConsultaProcessoAlmoxarifado::LimpaItens() {
  grdItens->setRowCount(0);
  sequencias_.clear();
  processo.clear();
  MostraProcesso();
}

void TfrmConsultaProcessoAlmoxarifado::LimpaCabecalho() {
  for (QLabel* l : {lblTop, lblDtNeg, lblDtPrevEnt, lblComprador, lblParceiro, lblEmpresa, lblFuncionario}) l->clear();
}

// Ties the window to one note. The number field is disabled as well as filled: a disabled field
// cannot take focus, so edtNuNotaEnter will not clear the lists afterwards.
void TfrmConsultaProcessoAlmoxarifado::ConsultaNota(qint64 nuNota) {
  modoEscolha_ = false;
  edtNuNota->setText(QString::number(nuNota));
  edtNuNota->setEnabled(false);
  btnAplicar->hide();
  pnlCabecalho->setEnabled(false);
  LimpaCabecalho();
  CarregaNota(nuNota);
}

void TfrmConsultaProcessoAlmoxarifado::btnAplicarClick() {
  if (edtNuNota->text().trimmed().isEmpty()) throw Exception(QStringLiteral("Informe o Número Único."));
  edtNuNota->Valida();
  LimpaCabecalho();
  // Text that is not a number, should it get this far, converts to 0, and CarregaNota then leaves
  // the lists empty without an error.
  CarregaNota(edtNuNota->text().trimmed().toLongLong());
}

// Callers clear the header labels first, because buyer, company and employee are written only when
// the note has them and would otherwise keep the former note's text. The lists are emptied before
// any check, so a failure leaves them empty. A note without items fails after its header is
// filled, so the header stays visible.
void TfrmConsultaProcessoAlmoxarifado::CarregaNota(qint64 nuNota) {
  LimpaItens();
  if (nuNota == 0) return;
  db::Query cab(nullptr, &dm_.dba);
  cab.SQL = QStringList{
      QStringLiteral("SELECT CAB.CODEMP, CAB.TIPMOV, CAB.CODTIPOPER, CAB.DTNEG, CAB.CODEMPFUNC, CAB.CODFUNC,"),
      QStringLiteral("  CAB.CODPARC, PAR.NOMEPARC, CAB.NUMCOTACAO, CAB.CODUSUCOMPRADOR, CAB.DTPREVENT,"),
      QStringLiteral("  (SELECT MAX(T.DESCROPER) FROM TGFTOP T WHERE T.CODTIPOPER = CAB.CODTIPOPER) AS DESCROPER,"),
      QStringLiteral("  (SELECT MAX(U.NOMEUSU) FROM TSIUSU U WHERE U.CODUSU = CAB.CODUSUCOMPRADOR) AS NOMECOMPRADOR"),
      QStringLiteral("FROM TGFCAB CAB LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
      QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  if (cab.Eof())
    throw Exception(
        QStringLiteral("O Número informado para a \"Consulta Processo do Almoxarifado\" não foi encontrado."));
  auto txt = [&](const char* c) { return cab.FieldByName(QLatin1String(c)).AsString(); };
  auto codigoNome = [](const QString& codigo, const QString& nome) {
    return nome.isEmpty() ? codigo : codigo + QStringLiteral(" - ") + nome;
  };
  lblTop->setText(codigoNome(txt("CODTIPOPER"), txt("DESCROPER")));
  lblDtNeg->setText(frmConsultaProcessoAlmoxarifado::Texto(cab.FieldByName(QStringLiteral("DTNEG")).Value()));
  lblDtPrevEnt->setText(frmConsultaProcessoAlmoxarifado::Texto(cab.FieldByName(QStringLiteral("DTPREVENT")).Value()));
  if (!cab.FieldByName(QStringLiteral("CODUSUCOMPRADOR")).IsNull())
    lblComprador->setText(codigoNome(txt("CODUSUCOMPRADOR"), txt("NOMECOMPRADOR")));
  lblParceiro->setText(codigoNome(txt("CODPARC"), txt("NOMEPARC")));
  const qint64 codFunc = cab.FieldByName(QStringLiteral("CODFUNC")).AsInteger();
  if (codFunc != 0) {
    // The employee of CODEMPFUNC, or of the note's company without one.
    qint64 codEmp = cab.FieldByName(QStringLiteral("CODEMPFUNC")).AsInteger();
    if (codEmp == 0) codEmp = cab.FieldByName(QStringLiteral("CODEMP")).AsInteger();
    db::Query fun(nullptr, &dm_.dba);
    fun.SQL = QStringList{
        QStringLiteral("SELECT FUN.NOMEFUNC,"),
        QStringLiteral("  (SELECT MAX(E.NOMEFANTASIA) FROM TSIEMP E WHERE E.CODEMP = :CODEMP) AS NOMEEMPRESA"),
        QStringLiteral("FROM TFPFUN FUN WHERE FUN.CODEMP = :CODEMP AND FUN.CODFUNC = :CODFUNC")};
    fun.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    fun.ParamByName(QStringLiteral("CODFUNC")).SetAsInteger(codFunc);
    fun.Open();
    lblEmpresa->setText(codigoNome(QString::number(codEmp), fun.FieldByName(QStringLiteral("NOMEEMPRESA")).AsString()));
    lblFuncionario->setText(
        codigoNome(QString::number(codFunc), fun.FieldByName(QStringLiteral("NOMEFUNC")).AsString()));
  }
  db::Query ite(nullptr, &dm_.dba);
  // COALESCE is needed in the net value because one null would make the whole sum null: a total of
  // 100, IPI of 10 and discount of 5, with the other two null, give 105.
  ite.SQL = QStringList{
      QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, PRO.DESCRPROD, ITE.CODLOCALORIG,"),
      QStringLiteral("  (SELECT MAX(L.DESCRLOCAL) FROM TGFLOC L WHERE L.CODLOCAL = ITE.CODLOCALORIG) AS DESCRLOCAL,"),
      QStringLiteral("  ITE.CONTROLE, ITE.CODVOL,"),
      QStringLiteral("  (SELECT MAX(V.DESCRVOL) FROM TGFVOL V WHERE V.CODVOL = ITE.CODVOL) AS DESCRVOL,"),
      QStringLiteral("  ITE.QTDNEG, ITE.VLRUNIT, ITE.VLRTOT, ITE.VLRDESC,"),
      QStringLiteral("  COALESCE(ITE.VLRTOT, 0) + COALESCE(ITE.VLRIPI, 0) + COALESCE(ITE.VLRSUBST, 0)"
                     " - COALESCE(ITE.VLRDESC, 0) - COALESCE(ITE.VLRREPRED, 0) AS VLRLIQ"),
      QStringLiteral("FROM TGFITE ITE LEFT JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 ORDER BY ITE.CODPROD, ITE.SEQUENCIA")};
  ite.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  ite.Open();
  if (ite.Eof())
    throw Exception(QStringLiteral("O Número informado para a \"Consulta Processo do Almoxarifado\" não possui itens."));
  // Set only once the note is known to have items; SelecionaItem reads it at each later change of
  // row.
  processoNota_ = nuNota;
  auto valor = [&](const char* c) {
    return os::FormatFloat(QStringLiteral("#,##0.00;#,##0.00-"), ite.FieldByName(QLatin1String(c)).AsFloat());
  };
  // Holds back currentCellChanged until the method ends, so setCurrentCell below does not build
  // the process and the explicit call after it does so just once.
  QSignalBlocker bloqueio(grdItens);
  for (; !ite.Eof(); ite.Next()) {
    const int l = grdItens->rowCount();
    grdItens->insertRow(l);
    // Index and grid row must stay equal, as the row-change handler looks the sequence up by row.
    sequencias_ << static_cast<int>(ite.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    const QStringList v{ite.FieldByName(QStringLiteral("SEQUENCIA")).AsString(),
                        ite.FieldByName(QStringLiteral("CODPROD")).AsString(),
                        ite.FieldByName(QStringLiteral("DESCRPROD")).AsString(),
                        ite.FieldByName(QStringLiteral("CODLOCALORIG")).AsString(),
                        ite.FieldByName(QStringLiteral("DESCRLOCAL")).AsString(),
                        ite.FieldByName(QStringLiteral("CONTROLE")).AsString(),
                        ite.FieldByName(QStringLiteral("CODVOL")).AsString(),
                        ite.FieldByName(QStringLiteral("DESCRVOL")).AsString(),
                        os::FloatToStr(ite.FieldByName(QStringLiteral("QTDNEG")).AsFloat()),
                        valor("VLRUNIT"),
                        valor("VLRTOT"),
                        valor("VLRDESC"),
                        valor("VLRLIQ")};
    for (int c = 0; c < v.size(); ++c) grdItens->setItem(l, c, new QTableWidgetItem(v[c]));
  }
  grdItens->setCurrentCell(0, 0);
  SelecionaItem(sequencias_.first());
}

void TfrmConsultaProcessoAlmoxarifado::SelecionaItem(int sequencia) {
  processo = MontaProcesso(dm_, processoNota_, sequencia);
  // The current column and direction: OrdenaPor toggles a repeated column.
  descendente_ = !descendente_;
  // If the order was descending, the line above turns it off and OrdenaPor turns it on again, so
  // choosing another item keeps the order the user set.
  OrdenaPor(colunaOrdem_);
}

// A repeated column reverses the direction; a new one begins descending. Sorting changes processo
// itself, so rows that are equal in the new column keep the order of the sort before.
void TfrmConsultaProcessoAlmoxarifado::OrdenaPor(int coluna) {
  if (coluna == colunaOrdem_)
    descendente_ = !descendente_;
  else {
    colunaOrdem_ = coluna;
    descendente_ = true;
  }
  // The keys are typed values, not cell text, so 9 comes below 100 and dates go by time; as text,
  // 31/01 would sort after 01/02.
  auto chave = [coluna](const Linha& l) -> QVariant {
    switch (coluna) {
      case 0: return l.tipo;
      case 1: return l.dtNeg;
      case 2: return l.dtFatur;
      case 3: return l.dtEntSai;
      case 4: return l.dtAlter;
      case 5: return l.nuNota;
      case 6: return l.numNota;
      case 7: return l.codTipOper;
      case 8: return l.descrOper;
      case 9: return l.codUsu;
      case 10: return l.codUsuResp;
      case 11: return l.nomeUsuResp;
      default: return l.situacao;
    }
  };
  std::stable_sort(processo.begin(), processo.end(), [&](const Linha& a, const Linha& b) {
    const auto o = QVariant::compare(chave(a), chave(b));
    if (o == QPartialOrdering::Unordered) return false;
    // Each direction has its own strict test, so equal keys answer false both ways, as stable_sort
    // requires. Negating the ascending test to get the descending one would break that.
    return descendente_ ? o == QPartialOrdering::Greater : o == QPartialOrdering::Less;
  });
  MostraProcesso();
  // The title colour depends on the sort state held in this window, so the header is told to
  // repaint after a change.
  grdProcesso->horizontalHeader()->viewport()->update();
}

void TfrmConsultaProcessoAlmoxarifado::MostraProcesso() {
  grdProcesso->setRowCount(static_cast<int>(processo.size()));
  for (int l = 0; l < processo.size(); ++l) {
    const Linha& p = processo[l];
    // A code of 0 shows as blank, as for a quotation, which has no TOP. The situation is cut to 30
    // characters in the cell only: "Parcialmente Atendido/Cancelado" has 31 and shows without its
    // last letter, while processo keeps it whole for sorting.
    const QStringList v{p.tipo,
                        frmConsultaProcessoAlmoxarifado::Texto(p.dtNeg),
                        frmConsultaProcessoAlmoxarifado::Texto(p.dtFatur),
                        frmConsultaProcessoAlmoxarifado::Texto(p.dtEntSai),
                        frmConsultaProcessoAlmoxarifado::Texto(p.dtAlter),
                        QString::number(p.nuNota),
                        QString::number(p.numNota),
                        p.codTipOper ? QString::number(p.codTipOper) : QString(),
                        p.descrOper,
                        p.codUsu ? QString::number(p.codUsu) : QString(),
                        p.codUsuResp ? QString::number(p.codUsuResp) : QString(),
                        p.nomeUsuResp,
                        p.situacao.left(30)};
    for (int c = 0; c < v.size(); ++c) grdProcesso->setItem(l, c, new QTableWidgetItem(v[c]));
  }
}

// The factory keeps dm by reference, so the data module must outlive any use of this registration.
void RegistraConsultaProcessoAlmoxarifado(TDmTSI& dm) {
  ui::RegistraClasse(QStringLiteral("TfrmConsultaProcessoAlmoxarifado"),
                     [&dm](QWidget* parent) { return new TfrmConsultaProcessoAlmoxarifado(dm, parent); });
}
