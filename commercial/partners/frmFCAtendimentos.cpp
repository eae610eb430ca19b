/*
 * Shows and records the calls made to a partner in TGFTEL: one sheet edits them in full, a second
 * lists them as an agenda with filters, and a launcher window hosts either one. A load stores the
 * partner, head office and mode, rebuilds the SELECT from a list of lines, sets its parameters and
 * opens it; the grids and edits then follow the dataset. Writing runs through the dataset events:
 * rights are checked before an edit, a transaction starts before the post and is committed or
 * rolled back after it. The ticket in transacao_ links those steps, so each path that ends the
 * transaction also clears it. Filter and sort choices are kept per user and read back when a sheet
 * is built.
 */
#include "commercial/partners/frmFCAtendimentos.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <QHeaderView>
#include <cmath>
#include <tuple>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/frmFiltros.h"
#include "base/forms/tovr1DB.h"
#include "base/componentes/corTituloOrdem.h"
#include "base/conversoes.h"
#include "base/componentes/TovEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/listas.h"
#include "base/rotinas.h"
#include "base/servicos/IDmTGF.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace {
namespace frmFCAtendimentos {

using Parametros = QList<QPair<QString, db::BoundValue>>;

// A date-time cut to whole seconds.
TDateTime Segundos(TDateTime v) { return std::floor(v * 86400.0 + 0.5) / 86400.0; }

// The calls of the partner, or of every branch of the head office: one
// table, so the rows are written directly in either mode.
QStringList SqlChamadas(bool porMatriz) {
  // The statement is kept as four lines with ORDER BY as the last one, because CarregaDados and
  // griTelTitleClick replace SQL.last() to change the sort. A line added after it would be
  // overwritten in its place. Both modes use the same :CODPARC parameter, which holds the partner
  // in one and the head office in the other.
  return {QStringLiteral("SELECT TEL.NUREL ,TEL.CODPARC ,TEL.DHCHAMADA ,TEL.TIPCHAM ,TEL.CODCONTATO ,TEL.CODHIST"
                         " ,TEL.COMENTARIOS ,TEL.COMENTARIOS2 ,TEL.DHPROXCHAM ,TEL.PENDENTE ,TEL.CODATENDENTE ,TEL.CODUSU"
                         " ,TEL.CODPROD ,TEL.DTALTER FROM TGFTEL TEL"),
          porMatriz ? QStringLiteral("WHERE TEL.CODPARC IN (SELECT PAR.CODPARC FROM TGFPAR PAR WHERE PAR.CODPARCMATRIZ = :CODPARC)")
                    : QStringLiteral("WHERE TEL.CODPARC = :CODPARC"),
          QStringLiteral("AND TEL.DHCHAMADA >= :DATINI AND TEL.DHCHAMADA <= :DATFIM"),
          QStringLiteral("ORDER BY DHCHAMADA DESC")};
}

// The contact's access letters of the logged user (TSIUSU.CONTACESSO).
QString LetrasAcesso() {
  // Gives the raw letters as one string; the agenda looks in it for E or T to decide whether the
  // calls of all users may be offered.
  TDmTSI& dm = DmTSI();
  return dm.dba
      .SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :CODUSU"),
                   {{QStringLiteral("CODUSU"), {dm.CodUsuLogado}}})
      .toString();
}

// The ORDER BY line of a sort column.
QString OrdemSql(const QString& campo, bool ascendente) {
  // The column name goes into the SQL as plain text, not as a parameter, so a caller must check it
  // first: title clicks use ConfereOrdem and the saved order is tested in CarregaConfiguracao.
  // Ascending adds no word, as that is the SQL default.
  return QStringLiteral(" ORDER BY ") + campo + (ascendente ? QString() : QStringLiteral(" Desc"));
}

// A column a title click may sort by: a column of the statement.
void ConfereOrdem(db::DataSet& ds, const QString& campo) {
  // Calculated and lookup fields have no column in the statement, and memo or blob columns are
  // refused as sort keys. The exception leaves before the caller has touched its sort state or
  // closed the query.
  db::Field* f = ds.FindField(campo);
  if (!f || f->IsCalculated() || f->IsLookup() || f->DataType() == db::FieldType::Memo ||
      f->DataType() == db::FieldType::Blob)
    throw Exception(QString::fromUtf8(textosForm::kImpossivelOrdenar));
}

}  // namespace frmFCAtendimentos
}  // namespace

using namespace frmFCAtendimentos;

// Code and text pairs shared by the grids, the type combo and the agenda's filter options. The
// order matters: the two lookups below search the first fifteen entries and return the sixteenth,
// P with "Nenhum", as their fallback, so that pair must stay last and a new type means raising
// both loop limits. Codes and texts must each stay unique, since the search runs in both
// directions.
const QList<QPair<QString, QString>>& TiposChamada() {
  static const QList<QPair<QString, QString>> l = {
      {QStringLiteral("A"), QStringLiteral("Ativa")},
      {QStringLiteral("B"), QStringLiteral("Receptiva")},
      {QStringLiteral("C"), QStringLiteral("Ativa a cobrar")},
      {QStringLiteral("D"), QStringLiteral("Receptiva a cobrar")},
      {QStringLiteral("E"), QStringLiteral("DDD Ativa")},
      {QStringLiteral("F"), QStringLiteral("DDD Receptiva")},
      {QStringLiteral("G"), QStringLiteral("DDD Ativa a cobrar")},
      {QStringLiteral("H"), QStringLiteral("DDD Receptiva a cobrar")},
      {QStringLiteral("I"), QStringLiteral("DDI Ativa")},
      {QStringLiteral("J"), QStringLiteral("DDI Receptiva")},
      {QStringLiteral("K"), QStringLiteral("DDI Ativa a cobrar")},
      {QStringLiteral("L"), QStringLiteral("DDI Receptiva a cobrar")},
      {QStringLiteral("M"), QStringLiteral("Contato Direto")},
      {QStringLiteral("N"), QStringLiteral("EMAIL Ativa")},
      {QStringLiteral("O"), QStringLiteral("EMAIL Receptiva")},
      {QStringLiteral("P"), QStringLiteral("Nenhum")}};
  return l;
}

QString TextoTipoChamada(const QString& codigo) {
  // Stops before the last entry, index 15, since falling out of the loop gives the same text. "E"
  // gives "DDD Ativa"; "P", an empty code or an unknown one gives "Nenhum".
  for (int i = 0; i < 15; ++i)
    if (TiposChamada()[i].first == codigo) return TiposChamada()[i].second;
  return QStringLiteral("Nenhum");
}

QString CodigoTipoChamada(const QString& texto) {
  // The comparison is exact, including case. "DDD Ativa" gives E, while "Nenhum" and any text not
  // in the list give P, so an unknown stored code that is shown and then written back by its text
  // becomes P.
  for (int i = 0; i < 15; ++i)
    if (TiposChamada()[i].second == texto) return TiposChamada()[i].first;
  return QStringLiteral("P");
}

// ---- the telemarketing sheet ---------------------------------------------------------------------

TfrmFCAtendimentos::TfrmFCAtendimentos(QWidget* dono) : TFolhaFicha(dono) {
  setObjectName(QStringLiteral("frmFCAtendimentos"));
  setWindowTitle(QStringLiteral("Telemarketing"));
  TDmTSI& dm = DmTSI();
  // Rights: collection management's when the launcher opened the sheet for
  // it, else the partner card's.
  QString chave = QStringLiteral("TfrmFichaParceiro");
  // Origem is a one-time note from the launcher: Mostra sets it just before building this sheet,
  // and it is cleared here so that it does not affect a sheet built later with the same owner.
  if (auto* r = qobject_cast<TfrmFCAtendimentosR*>(dono); r && r->Origem == QLatin1String("Gerencia")) {
    chave = QStringLiteral("TfrmGerCobr");
    r->Origem.clear();
  }
  bool prop = false, especiais = false;
  // The first three flags stay in the sheet and are tested by the dataset events below; prop and
  // especiais are received but have no use here.
  dm.PegaAcessoForm(chave, PodeIncluir, PodeAlterar, PodeExcluir, prop, especiais);
  // With this parameter on, a call can be changed or deleted just by the user in its CODUSU, on
  // top of the general rights.
  SoExecutante = dm.ParamLogico(QStringLiteral("TMKALTQUEMINC")) == QLatin1String("S");
  // Turns on two things at posting time: the rule about histories that record the collector, and
  // the linking of a new call to the partner's overdue titles.
  FiltroCobranca = dm.ParamLogico(QStringLiteral("FILTGERCOB")) == QLatin1String("S");

  // Runs on the same connection, dm.dba, on which BeforePost begins the transaction, so the row
  // written by Post and the statements of AfterPost succeed or fail together.
  queTel = new TTovQuery(this, &dm.dba);
  queTel->setObjectName(QStringLiteral("queTel"));
  queTel->RequestLive = true;
  queTel->SQL = SqlChamadas(false);
  // Each user's column order and widths.
  queTel->Salva = true;
  queTel->CodUsuario = static_cast<int>(dm.CodUsuLogado);
  queTel->SetChave(QStringLiteral("FCATTEL"));
  quedTGFCTT = new db::Query(this, &dm.dba);
  quedTGFCTT->setObjectName(QStringLiteral("quedTGFCTT"));
  quedTGFCTT->SQL = {QStringLiteral("SELECT CTT.CODCONTATO ,CTT.NOMECONTATO ,CTT.APELIDO ,CTT.TELEFONE ,CTT.CARGO ,CTT.ATIVO"
                                    " ,CTT.CODPARC ,CTT.NIVELCOB FROM TGFCTT CTT WHERE CTT.CODPARC = :CODPARC AND CTT.ATIVO = 'S'")};
  queHistorico = new db::Query(this, &dm.dba);
  queHistorico->setObjectName(QStringLiteral("queHistorico"));
  // FiltraHistoricosCobranca swaps the text COBRANCA = 'N' inside this line, so its spacing and
  // quotes have to match there. Histories marked A are listed in either case.
  queHistorico->SQL = {QStringLiteral("SELECT CODHIST ,DESCRHIST FROM TGFHTE WHERE (COBRANCA = 'A') OR (COBRANCA = 'N') ORDER BY CODHIST")};
  queParceiro = new db::Query(this, &dm.dba);
  queParceiro->setObjectName(QStringLiteral("queParceiro"));
  queParceiro->SQL = {QStringLiteral("SELECT CODPARC, NOMEPARC, RAZAOSOCIAL, PRAZOCONTATO FROM TGFPAR WHERE CODPARC = :CODPARC")};

  // Set before the query is first opened, since labels, texts and formats are given to the fields
  // as they are defined. Each field is looked up with FindField and skipped when absent, so a
  // column may leave the SELECT without breaking this.
  queTel->OnFieldsDefined = [](db::DataSet& ds) {
    const std::pair<const char*, const char*> titulos[] = {
        {"NUREL", "Número Único"},   {"CODPARC", "Cód.Parceiro"},   {"DHCHAMADA", "Atendimento"},
        {"TIPCHAM", "Tipo"},         {"CODCONTATO", "Contato"},     {"CODHIST", "Histórico"},
        {"COMENTARIOS", "Comentários"}, {"COMENTARIOS2", "Comentários 2"}, {"DHPROXCHAM", "Próximo contato"},
        {"PENDENTE", "Pendente"},    {"CODATENDENTE", "Atendente (*)"}, {"CODUSU", "Executante (*)"}};
    for (const auto& [c, t] : titulos)
      if (db::Field* f = ds.FindField(QLatin1String(c))) f->DisplayLabel = QString::fromUtf8(t);
    for (const char* c : {"CODPROD", "DTALTER"})
      if (db::Field* f = ds.FindField(QLatin1String(c))) f->Visible = false;
    if (db::Field* f = ds.FindField(QStringLiteral("TIPCHAM"))) {
      // The grid shows the text while the field keeps the one-letter code; the pair of handlers
      // converts in both directions, so typing "Receptiva" stores B.
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoTipoChamada(c.AsString()); };
      f->OnSetText = [](db::Field& c, const QString& t) { c.SetAsString(CodigoTipoChamada(t)); };
    }
    if (db::Field* f = ds.FindField(QStringLiteral("PENDENTE"))) {
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoSimNao(c); };
      f->OnSetText = [](db::Field& c, const QString& t) { GravaSimNao(c, t); };
    }
    for (const char* c : {"DHCHAMADA", "CODATENDENTE", "CODUSU"})
      if (db::Field* f = ds.FindField(QLatin1String(c))) f->Required = true;
    for (const char* c : {"DHCHAMADA", "DHPROXCHAM"})
      if (db::Field* f = ds.FindField(QLatin1String(c))) f->DisplayFormat = QStringLiteral("dd/mm/yyyy hh:nn:ss");
  };
  // Fills the defaults of a new call. Call and next contact start from one reading of the server's
  // clock, so the distance between them is a whole number of days.
  queTel->OnNewRecord = [this](db::DataSet& ds) {
    TDmTSI& d = DmTSI();
    const TDateTime agora = Segundos(d.DataHoraServidor());
    ds.FieldByName(QStringLiteral("TIPCHAM")).SetAsString(QStringLiteral("A"));
    // In head office mode the new call belongs to the head office itself, not to one of its
    // branches.
    ds.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(PorMatriz ? CodParcMatriz : CodParc);
    ds.FieldByName(QStringLiteral("DHCHAMADA")).SetAsDateTime(agora);
    ds.FieldByName(QStringLiteral("PENDENTE")).SetAsString(QStringLiteral("S"));
    ds.FieldByName(QStringLiteral("CODATENDENTE")).SetAsInteger(d.CodUsuLogado);
    ds.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(d.CodUsuLogado);
    qint64 prazo = 0;
    // A closed or empty partner query leaves the term at 0, which then counts as the default of 7
    // days.
    if (queParceiro->Active() && queParceiro->RecordCount() > 0)
      prazo = queParceiro->FieldByName(QStringLiteral("PRAZOCONTATO")).AsInteger();
    // Date-times count in days, so adding a number moves the date and keeps the hour. A term of 0
    // gives the same hour 7 days on; a term of 15 gives 15 days on.
    ds.FieldByName(QStringLiteral("DHPROXCHAM")).SetAsDateTime(agora + (prazo == 0 ? 7 : prazo));
  };
  queTel->BeforeInsert = [this](db::DataSet&) {
    if (!PodeIncluir) throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
  };
  // Runs on each way into edit mode, from the grid, the detail controls or Marca, so the rights
  // need no test in those places. An exception here keeps the row out of edit mode.
  queTel->BeforeEdit = [this](db::DataSet& ds) {
    if (!PodeAlterar) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
    if (SoExecutante && ds.FieldByName(QStringLiteral("CODUSU")).AsInteger() != DmTSI().CodUsuLogado)
      throw Exception(QStringLiteral("Só o Executante pode alterar."));
    // Keeps the history as it was before the edit; BeforePost needs it to tell whether it changed
    // and whether the old one recorded the collector.
    historicoAnterior_ = ds.FieldByName(QStringLiteral("CODHIST")).Value();
  };
  // A new call has no earlier history, so the value left by the last edited row is dropped.
  queTel->AfterInsert = [this](db::DataSet&) { historicoAnterior_ = QVariant(); };
  queTel->BeforeDelete = [this](db::DataSet& ds) {
    if (!PodeExcluir) throw Exception(QStringLiteral("Exclusão proibida pelo controle de acesso."));
    if (SoExecutante && ds.FieldByName(QStringLiteral("CODUSU")).AsInteger() != DmTSI().CodUsuLogado)
      throw Exception(QStringLiteral("Só o Executante pode excluir."));
  };
  queTel->BeforePost = [this](db::DataSet& ds) { BeforePost(ds); };
  queTel->AfterPost = [this](db::DataSet& ds) { AfterPost(ds); };
  // Ends the transaction that BeforePost began when the write itself fails. If AfterPost has
  // already rolled back, the ticket is empty and nothing more is done. The ticket is cleared
  // before Rollback is called, so a failure there cannot leave a used ticket for the next post.
  queTel->OnPostError = [this](db::DataSet&, const std::exception&) {
    gravaCobrador_ = false;
    if (!transacao_.Valid()) return;
    const db::TransactionTicket t = transacao_;
    transacao_ = db::TransactionTicket();
    DmTSI().Rollback(t);
  };
  queTel->AfterScroll = [this](db::DataSet&) { MostraDetalhe(); };

  // Controls: the grid, the call's detail and the period.
  griTel = new TTovGrade(this);
  griTel->setObjectName(QStringLiteral("griTel"));
  griTel->SetDataSet(queTel);
  // The function answers for each title: -1 for a column that is not the sort column, 1 for
  // ascending and 0 for descending. It reads Ordem when asked, so a change of sort just needs a
  // repaint of the header.
  new TCorTituloOrdem(griTel->horizontalHeader(), [this](int secao) {
    const db::Field* f = griTel->CampoDaColuna(secao);
    if (!f || f->FieldName().compare(Ordem, Qt::CaseInsensitive) != 0) return -1;
    return OrdemAscendente ? 1 : 0;
  });
  connect(griTel->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int secao) {
    Protegido([this, secao] {
      if (db::Field* f = griTel->CampoDaColuna(secao)) griTelTitleClick(f->FieldName());
    });
  });
  pnlDetalhe = new QWidget(this);
  pnlDetalhe->setObjectName(QStringLiteral("pnlDetalhe"));
  auto* g = new QGridLayout(pnlDetalhe);
  // Builds an edit tied to one column of queTel. Its parent must be pnlDetalhe, since Grava finds
  // the edits among that panel's children to collect text not yet stored.
  auto edit = [this](const char* nome, const char* campo) {
    auto* e = new TTovDBEdit(pnlDetalhe);
    e->setObjectName(QLatin1String(nome));
    e->SetDataSet(queTel);
    e->SetDataField(QLatin1String(campo));
    return e;
  };
  cmbTipo = new QComboBox(pnlDetalhe);
  cmbTipo->setObjectName(QStringLiteral("cmbTipo"));
  // Just the texts are added, in list order; the code is found again from the chosen text by
  // CodigoTipoChamada.
  for (const auto& [c, t] : TiposChamada()) cmbTipo->addItem(t);
  ediDhChamada = edit("ediDhChamada", "DHCHAMADA");
  ediContato = edit("ediContato", "CODCONTATO");
  ediHistorico = edit("ediHistorico", "CODHIST");
  ediComentarios = edit("ediComentarios", "COMENTARIOS");
  ediComentarios2 = edit("ediComentarios2", "COMENTARIOS2");
  ediProxContato = edit("ediProxContato", "DHPROXCHAM");
  ediExecutante = edit("ediExecutante", "CODUSU");
  chkPendente = new QCheckBox(QStringLiteral("Pendente"), pnlDetalhe);
  chkPendente->setObjectName(QStringLiteral("chkPendente"));
  int r = 0;
  // Puts a label in the given column and its control in the next one, on the row held in r. With
  // col 2 the label takes column 2 and the control column 3; r is captured by reference, so ++r
  // moves the following calls down.
  auto linha = [&](const char* rotulo, QWidget* w, int col) {
    g->addWidget(new QLabel(QString::fromUtf8(rotulo), pnlDetalhe), r, col);
    g->addWidget(w, r, col + 1);
  };
  linha("Tipo:", cmbTipo, 0);
  linha("Atendimento:", ediDhChamada, 2);
  ++r;
  linha("Contato:", ediContato, 0);
  linha("Histórico:", ediHistorico, 2);
  ++r;
  linha("Comentários:", ediComentarios, 0);
  linha("Próximo contato:", ediProxContato, 2);
  ++r;
  linha("Comentários 2:", ediComentarios2, 0);
  linha("Executante (*):", ediExecutante, 2);
  ++r;
  g->addWidget(chkPendente, r, 1);
  spiDias = new QSpinBox(this);
  spiDias->setObjectName(QStringLiteral("spiDias"));
  // The range is set before any value, because a spin box stops at 99 by default and a longer
  // saved period, such as 365 days, would be cut.
  spiDias->setRange(0, 99999);
  spiDias->setValue(60);
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  auto* topo = new QHBoxLayout;
  auto* rotuloDias = new QLabel(QStringLiteral("Dias p/&filtro:"), this);
  rotuloDias->setBuddy(spiDias);
  topo->addWidget(rotuloDias);
  topo->addWidget(spiDias);
  topo->addWidget(btnAplicar);
  topo->addStretch();
  auto* v = new QVBoxLayout(this);
  v->addLayout(topo);
  v->addWidget(griTel, 1);
  v->addWidget(pnlDetalhe);

  popInclusaoContinua = new QAction(QStringLiteral("Inclusão contínua"), this);
  popInclusaoContinua->setCheckable(true);
  popResolvido = new QAction(QStringLiteral("Marcar como Resolvido"), this);
  popPendente = new QAction(QStringLiteral("Marcar como Pendente"), this);
  griTel->setContextMenuPolicy(Qt::ActionsContextMenu);
  griTel->addActions({popInclusaoContinua, popResolvido, popPendente});
  connect(popResolvido, &QAction::triggered, this, [this] { Protegido([this] { MarcarResolvido(); }); });
  connect(popPendente, &QAction::triggered, this, [this] { Protegido([this] { MarcarPendente(); }); });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  // QComboBox::activated comes from the user's choice, not from setCurrentText, and mostrando_
  // also stops a write while MostraDetalhe fills the controls. Edit is called first if needed,
  // which runs the rights test before the type is changed.
  connect(cmbTipo, &QComboBox::activated, this, [this](int) {
    Protegido([this] {
      if (mostrando_ || !queTel->Active()) return;
      if (!conv::EmEdicao(*queTel)) queTel->Edit();
      queTel->FieldByName(QStringLiteral("TIPCHAM")).SetAsString(CodigoTipoChamada(cmbTipo->currentText()));
    });
  });
  // Like the combo, this listens to a signal of the user's click, not of setChecked, so showing
  // another row does not put it into edit mode.
  connect(chkPendente, &QCheckBox::clicked, this, [this](bool m) {
    Protegido([&] {
      if (mostrando_ || !queTel->Active()) return;
      if (!conv::EmEdicao(*queTel)) queTel->Edit();
      queTel->FieldByName(QStringLiteral("PENDENTE")).SetAsString(m ? QStringLiteral("S") : QStringLiteral("N"));
    });
  });
  // The controls that are not field-bound, the combo, the check box and the two menu actions, have
  // to be refreshed by hand. These signals cover a move to another row, a change of state such as
  // Cancel, and a reload.
  connect(queTel, &db::DataSet::RowChanged, this, [this] { MostraDetalhe(); });
  connect(queTel, &db::DataSet::StateChanged, this, [this] { MostraDetalhe(); });
  connect(queTel, &db::DataSet::ModelReset, this, [this] { MostraDetalhe(); });

  // The user's settings.
  QStringList conf;
  dm.CarregarConfiguracao(dm.CodUsuLogado, QStringLiteral("FCAtend"), conf);
  for (const QString& l : conf) {
    // The prefix is 17 characters long, so mid(17) is the value. Anything but an exact N ticks the
    // option, even an empty value; with no such line the action stays unticked.
    if (l.startsWith(QLatin1String("InclusaoContinua=")))
      popInclusaoContinua->setChecked(l.mid(17) != QLatin1String("N"));
    if (l.startsWith(QLatin1String("Dias="))) {
      bool ok = false;
      // "Dias=90" gives 90 and "Dias=abc" gives 60. A number outside the spin box's range is
      // brought to its nearest limit.
      const int d = l.mid(5).toInt(&ok);
      spiDias->setValue(ok ? d : 60);
    }
  }
  queHistorico->Open();
}

TfrmFCAtendimentos::~TfrmFCAtendimentos() = default;

db::DataSet* TfrmFCAtendimentos::FonteDados() { return queTel; }

void TfrmFCAtendimentos::griTelTitleClick(const QString& campo) {
  // Sorting closes and reopens the query, which would lose a row still being edited, so the click
  // is refused until it is saved or cancelled.
  if (queTel->Active() && conv::EmEdicao(*queTel))
    throw Exception(QString::fromUtf8(textosForm::kProibidoReordenar));
  ConfereOrdem(*queTel, campo);
  // A second click on the same title turns the direction round; another column starts ascending.
  // From DHCHAMADA descending, a click on DHCHAMADA gives ascending, and a click on CODHIST then
  // gives CODHIST ascending.
  OrdemAscendente = Ordem.compare(campo, Qt::CaseInsensitive) == 0 ? !OrdemAscendente : true;
  Ordem = campo.toUpper();
  // Whether it was open has to be read before Close, so that a sheet not yet loaded just keeps the
  // new order without running the query.
  const bool aberta = queTel->Active();
  queTel->Close();
  queTel->SQL.last() = OrdemSql(Ordem, OrdemAscendente);
  if (aberta) queTel->Open();
  griTel->horizontalHeader()->viewport()->update();
}
QString TfrmFCAtendimentos::TituloListagem() const { return windowTitle().trimmed() + QStringLiteral(" ") + SufixoTitulo; }

// Writes the two lines in the form the constructor reads, so a change of key name or separator has
// to be made in both places.
void TfrmFCAtendimentos::SalvaConfiguracao() {
  DmTSI().SalvarConfiguracao(DmTSI().CodUsuLogado, QStringLiteral("FCAtend"),
                             {QStringLiteral("InclusaoContinua=") + BoolToSN(popInclusaoContinua->isChecked()),
                              QStringLiteral("Dias=") + QString::number(spiDias->value())});
}

// Copies the current row into the controls that are not field-bound, and lets just the mark that
// would change something be chosen from the menu.
void TfrmFCAtendimentos::MostraDetalhe() {
  // An empty list has nothing to show, except while a first call is being inserted: then the count
  // may still be 0 but the fields already hold the defaults.
  if (!queTel->Active() || (queTel->RecordCount() == 0 && queTel->State() != db::DataSetState::Insert)) return;
  // While this is set, the combo and check box handlers do nothing, so values shown here are not
  // written back as if the user had entered them.
  mostrando_ = true;
  cmbTipo->setCurrentText(TextoTipoChamada(queTel->FieldByName(QStringLiteral("TIPCHAM")).AsString()));
  chkPendente->setChecked(queTel->FieldByName(QStringLiteral("PENDENTE")).AsString() == QLatin1String("S"));
  const bool pendente = queTel->FieldByName(QStringLiteral("PENDENTE")).AsString() == QLatin1String("S");
  popResolvido->setEnabled(pendente);
  popPendente->setEnabled(!pendente);
  mostrando_ = false;
}

void TfrmFCAtendimentos::CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) {
  // Settles an open edit before anything else changes. If Grava throws, for example on an inactive
  // contact, the load stops here with the old partner and the old list intact.
  if (queTel->Active() && conv::EmEdicao(*queTel)) {
    if (ui::MessageDlg(QStringLiteral("Janela ") + windowTitle() + QStringLiteral(":\n\rDeseja gravar as alterações ?"),
                       ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
      Grava();
    else
      queTel->Cancel();
  }
  TDmTSI& dm = DmTSI();
  // Remembered so that CarregaAtendimentos can tell later whether the day count has changed since
  // this load.
  diasCarregados_ = spiDias->value();
  // Another partner, head office or mode sorts by the call date again.
  if (porMatriz != PorMatriz || parceiro != CodParc || (matriz == 0 ? parceiro : matriz) != CodParcMatriz) {
    Ordem = QStringLiteral("DHCHAMADA");
    OrdemAscendente = false;
  }
  PorMatriz = porMatriz;
  CodParc = parceiro;
  // A head office of 0 means that the partner stands for itself: partner 120 with matriz 0 gives
  // 120 here.
  CodParcMatriz = matriz == 0 ? parceiro : matriz;
  // The one code used as parameter by all three queries: the head office in head office mode, else
  // the partner.
  const qint64 dono = PorMatriz ? CodParcMatriz : CodParc;
  SufixoTitulo = DescricaoDono(porMatriz, matriz, parceiro);
  queParceiro->Close();
  queParceiro->SQL = {PorMatriz ? QStringLiteral("SELECT CODPARC, NOMEPARC, RAZAOSOCIAL, PRAZOCONTATO FROM TGFPAR WHERE CODPARC = :CODPARC")
                                : QStringLiteral("SELECT CODPARC, NOMEPARC, RAZAOSOCIAL, PRAZOCONTATO FROM TGFPAR WHERE CODPARC = :CODPARC")};
  queParceiro->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(dono);
  queParceiro->Open();
  quedTGFCTT->Close();
  quedTGFCTT->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(dono);
  quedTGFCTT->Open();
  queTel->Close();
  queTel->SQL = SqlChamadas(PorMatriz);
  // Replaces the default ORDER BY line that SqlChamadas put last, so the chosen sort survives the
  // rebuild of the statement.
  queTel->SQL.last() = OrdemSql(Ordem, OrdemAscendente);
  queTel->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(dono);
  // With a date given, both ends of the period get the same value, so just the calls of that exact
  // date-time are listed.
  if (dataCarga_.isValid()) {
    queTel->ParamByName(QStringLiteral("DATINI")).SetAsDateTime(os::FromQDateTime(dataCarga_));
    queTel->ParamByName(QStringLiteral("DATFIM")).SetAsDateTime(os::FromQDateTime(dataCarga_));
  } else {
    const TDateTime hoje = dm.DataServidor();
    // The period reaches the same number of days to each side of the server's date: with 60, from
    // 60 days back to 60 days ahead.
    queTel->ParamByName(QStringLiteral("DATINI")).SetAsDateTime(hoje - spiDias->value());
    queTel->ParamByName(QStringLiteral("DATFIM")).SetAsDateTime(hoje + spiDias->value());
  }
  queTel->Open();
  // The partner code differs between rows just when several branches are listed, so the column is
  // hidden in the other mode. Opening comes first because the fields must exist, and the grid's
  // layout is applied after the visibility is known.
  if (db::Field* f = queTel->FindField(QStringLiteral("CODPARC"))) f->Visible = PorMatriz;
  griTel->Modelo()->SetColumnOrder({});  // the columns shown follow the fields' visibility
  griTel->AplicaLayout();
  MostraDetalhe();
}

void TfrmFCAtendimentos::CarregaAtendimentos(bool porMatriz, qint64 matriz, const QDateTime& data, qint64 parceiro) {
  // The date does not count in the repeat test; the day count does.
  const bool repete = Carregada() && porMatriz == TFolhaFicha::PorMatriz() && matriz == Matriz() &&
                      parceiro == Parceiro() && spiDias->value() == diasCarregados_;
  // The same owner, mode and day count keep the loaded rows, which saves a query. A valid date
  // forces a load even when the rest is equal.
  if (repete && !data.isValid()) return;
  // Handed to CarregaDados through the member, since Carrega takes no date. It is cleared again
  // after the load, so the next one goes back to the day count.
  dataCarga_ = data;
  Esquece();
  Carrega(porMatriz, matriz, parceiro);
  dataCarga_ = QDateTime();
}

void TfrmFCAtendimentos::btnAplicarClick() {
  // Passes the current owner with no date, so pressing the button with an unchanged day count on a
  // loaded sheet runs no new query.
  CarregaAtendimentos(TFolhaFicha::PorMatriz(), Matriz(), QDateTime(), Parceiro());
}

void TfrmFCAtendimentos::FiltraHistoricosCobranca() {
  queHistorico->Close();
  // After the first call the text holds 'S' and there is nothing left to replace, so Mostra may
  // call this on each showing. The change is one-way: a sheet turned to collection histories stays
  // so.
  for (QString& l : queHistorico->SQL) l.replace(QStringLiteral("COBRANCA = 'N'"), QStringLiteral("COBRANCA = 'S'"));
  queHistorico->Open();
}

bool TfrmFCAtendimentos::HistoricoCobrador(const QVariant& codHist) {
  // A missing history does not record the collector, and no query is needed to know it.
  if (!codHist.isValid() || codHist.isNull()) return false;
  return DmTSI()
      .dba
      .SelectValue(QStringLiteral("SELECT 1 FROM TGFHTE WHERE CODHIST = :CODHIST AND COBRANCA = 'S' AND GRAVCOBRADOR = 'S'"),
                   {{QStringLiteral("CODHIST"), {codHist.toLongLong()}}})
      .isValid();
}

// Checks and completes the row before it is written. The checks that can refuse the call come
// before Begin, so a refusal leaves no transaction open; from Begin on, the work must end in
// AfterPost, in OnPostError or in the catch below.
void TfrmFCAtendimentos::BeforePost(db::DataSet& ds) {
  TDmTSI& dm = DmTSI();
  const bool nova = ds.State() == db::DataSetState::Insert;
  // 1. The contact, when given, is an active contact of the call's partner.
  db::Field& contato = ds.FieldByName(QStringLiteral("CODCONTATO"));
  // A contact of 0 counts as not given, the same as null.
  if (!contato.IsNull() && contato.AsInteger() != 0) {
    // Looks under the partner of the row itself, not the sheet's, since in head office mode the
    // row may belong to a branch.
    const QVariant ativo = dm.dba.SelectValue(
        QStringLiteral("SELECT ATIVO FROM TGFCTT WHERE CODPARC = :CODPARC AND CODCONTATO = :CODCONTATO"),
        {{QStringLiteral("CODPARC"), {ds.FieldByName(QStringLiteral("CODPARC")).AsInteger()}},
         {QStringLiteral("CODCONTATO"), {contato.AsInteger()}}});
    // An invalid value means that the partner has no contact with this code; a contact that exists
    // but is marked N gets its own message.
    if (!ativo.isValid()) throw Exception(QStringLiteral("Contato não encontrado."));
    if (ativo.toString() == QLatin1String("N")) throw Exception(QStringLiteral("Contato inativo."));
  }
  // 2. The history rule, before anything is written.
  gravaCobrador_ = false;
  const QVariant historico = ds.FieldByName(QStringLiteral("CODHIST")).Value();
  const QVariant anterior = nova ? QVariant() : historicoAnterior_;
  // Null has to be compared apart from the number, because toLongLong turns null into 0. Null to 0
  // counts as a change, null to null does not, 5 to 5 does not and 5 to 7 does.
  const bool mudou = (anterior.isNull() != historico.isNull()) || anterior.toLongLong() != historico.toLongLong();
  if (FiltroCobranca && mudou) {
    const bool novoGrava = HistoricoCobrador(historico);
    // An edit may not replace a history that records the collector by one that does not. A new
    // call has no former history, so this test is not made for it.
    if (!nova && HistoricoCobrador(anterior) && !novoGrava)
      throw Exception(QStringLiteral("O novo histórico deverá ter a opção \"Gravar cobrador no financeiro?\" marcada."));
    // Just noted here; the titles are updated in AfterPost, once the call's row has been written
    // within the transaction.
    gravaCobrador_ = novoGrava;
  }
  // 3. The call, its links and the collector are written in one transaction.
  transacao_ = dm.dba.Begin();
  try {
    if (nova) {
      // Marks the post as an insert for AfterPost, where the dataset has already left the Insert
      // state. The else branch clears it so that an edit is not taken for a new call.
      dhNova_ = ds.FieldByName(QStringLiteral("DHCHAMADA")).Value();
      // The number is taken after all the checks have passed, so a refused call does not use one
      // up.
      ds.FieldByName(QStringLiteral("NUREL")).SetAsInteger(dm.PegaCodigo(QStringLiteral("TGFTEL"), QStringLiteral("NUREL"), 1, 0));
    } else {
      dhNova_ = QVariant();
    }
    for (const char* c : {"DHCHAMADA", "DHPROXCHAM"}) {
      db::Field& f = ds.FieldByName(QLatin1String(c));
      // Rounded to the nearest second, so that the stored value can be matched exactly by a
      // date-time without fractions: 10:00:00.6 becomes 10:00:01 and 10:00:00.4 becomes 10:00:00.
      if (!f.IsNull()) f.SetAsDateTime(Segundos(f.AsDateTime()));
    }
    ds.FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(dm.DataHoraServidor());
  } catch (...) {
    const db::TransactionTicket t = transacao_;
    transacao_ = db::TransactionTicket();
    dm.Rollback(t);
    throw;
  }
}

// Writes what depends on the call, inside the transaction begun in BeforePost, and then commits.
// The order counts: the link to the collection title comes first, and the general linking of
// overdue titles skips links that exist.
void TfrmFCAtendimentos::AfterPost(db::DataSet& ds) {
  TDmTSI& dm = DmTSI();
  const bool nova = dhNova_.isValid() && !dhNova_.isNull();
  const qint64 nuRel = ds.FieldByName(QStringLiteral("NUREL")).AsInteger();
  const qint64 parceiro = ds.FieldByName(QStringLiteral("CODPARC")).AsInteger();
  const TDateTime hoje = dm.DataServidor();
  try {
    // A new call made about a title is linked to it and takes the place of the earlier ones: with
    // calls 10 and 11 pending on the title and 12 just written, 10 and 11 become N. The test NUREL
    // <> :NUREL keeps 12 as entered.
    if (nova && NuFinCobranca != 0) {
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFREF (NUREL, NUFIN) VALUES (:NUREL, :NUFIN)"),
                     {{QStringLiteral("NUREL"), {nuRel}}, {QStringLiteral("NUFIN"), {NuFinCobranca}}});
      dm.dba.ExecSQL(QStringLiteral("UPDATE TGFTEL SET PENDENTE = 'N' WHERE PENDENTE = 'S' AND NUREL <> :NUREL AND NUREL IN"
                                    " (SELECT NUREL FROM TGFREF WHERE NUFIN = :NUFIN)"),
                     {{QStringLiteral("NUREL"), {nuRel}}, {QStringLiteral("NUFIN"), {NuFinCobranca}}});
    }
    // Shared by the two statements about overdue titles below. The comparison is DTVENC < :DTHOJE,
    // so a title due today is not included.
    const Parametros vencidos = {{QStringLiteral("CODPARC"), {parceiro}},
                                 {QStringLiteral("DTHOJE"), {os::ToQDateTime(hoje), db::FieldType::DateTime}}};
    // The partner's current collector is copied to his overdue titles. This runs for an edited
    // call too, as long as BeforePost found that the history changed to one that records the
    // collector.
    if (gravaCobrador_)
      dm.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET CODUSUCOBR = (SELECT CODUSUCOBR FROM TGFPAR PAR WHERE PAR.CODPARC ="
                                    " :CODPARC) WHERE DHBAIXA IS NULL AND PROVISAO = 'N' AND RECDESP = 1 AND CODPARC = :CODPARC"
                                    " AND DTVENC < :DTHOJE"),
                     vencidos);
    gravaCobrador_ = false;
    // Every overdue title of the partner, once (a title already linked to
    // the call, the collection title, is not linked twice).
    if (nova && FiltroCobranca) {
      // A copy, because the UPDATE above has no :NUREL and should not be given one.
      Parametros p = vencidos;
      p << qMakePair(QStringLiteral("NUREL"), db::BoundValue{nuRel});
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFREF(NUREL, NUFIN) SELECT :NUREL, FIN.NUFIN FROM TGFFIN FIN WHERE"
                                    " FIN.DHBAIXA IS NULL AND FIN.PROVISAO = 'N' AND FIN.RECDESP = 1 AND FIN.CODPARC = :CODPARC"
                                    " AND FIN.DTVENC < :DTHOJE AND NOT EXISTS (SELECT 1 FROM TGFREF R WHERE R.NUREL = :NUREL"
                                    " AND R.NUFIN = FIN.NUFIN)"),
                     p);
    }
  } catch (...) {
    gravaCobrador_ = false;
    if (transacao_.Valid()) {
      const db::TransactionTicket t = transacao_;
      transacao_ = db::TransactionTicket();
      dm.Rollback(t);
    }
    throw;
  }
  // The ticket is emptied before Commit is called, so no later step can use it again, whatever
  // Commit does.
  if (transacao_.Valid()) {
    const db::TransactionTicket t = transacao_;
    transacao_ = db::TransactionTicket();
    dm.Commit(t);
  }
  dhNova_ = QVariant();
}

void TfrmFCAtendimentos::Grava() {
  // Text typed in an edit may not have reached the row yet when saving comes from elsewhere, so
  // each edit hands over its content before the state is tested and the row posted.
  for (TTovDBEdit* e : pnlDetalhe->findChildren<TTovDBEdit*>()) e->Link()->UpdateRecord();
  if (!conv::EmEdicao(*queTel)) return;
  // Has to be read before Post, after which the state is no longer Insert.
  const bool nova = queTel->State() == db::DataSetState::Insert;
  queTel->Post();
  // Continuous entry opens the next blank call at once, but just after an insert; saving a changed
  // call does not start a new one.
  if (nova && popInclusaoContinua->isChecked()) queTel->Append();
}

// Sets the pending flag of the current row and posts it, so the rights and all the checks of
// BeforePost apply. If the row was already being edited, its other changes are saved with it.
void TfrmFCAtendimentos::Marca(const QString& pendente) {
  if (!queTel->Active() || queTel->RecordCount() == 0) return;
  // The flag already has this value, so neither an edit nor a write is started.
  if (queTel->FieldByName(QStringLiteral("PENDENTE")).AsString() == pendente) return;
  if (!conv::EmEdicao(*queTel)) queTel->Edit();
  queTel->FieldByName(QStringLiteral("PENDENTE")).SetAsString(pendente);
  queTel->Post();
}
void TfrmFCAtendimentos::MarcarResolvido() { Marca(QStringLiteral("N")); }
void TfrmFCAtendimentos::MarcarPendente() { Marca(QStringLiteral("S")); }

// ---- the agenda ---------------------------------------------------------------------------------

TfrmFCAgenda::TfrmFCAgenda(QWidget* dono) : TFolhaFicha(dono) {
  setObjectName(QStringLiteral("frmFCAgenda"));
  setWindowTitle(QStringLiteral("Agenda"));
  TDmTSI& dm = DmTSI();
  // Just the right to change is kept, because this sheet refuses inserting and deleting for all
  // users.
  bool incluir = false, excluir = false, prop = false, especiais = false;
  dm.PegaAcessoForm(QStringLiteral("TfrmFichaParceiro"), incluir, PodeAlterar, excluir, prop, especiais);
  SoExecutante = dm.ParamLogico(QStringLiteral("TMKALTQUEMINC")) == QLatin1String("S");
  // Either column comes out under the name NOMEPARC, so titles, visibility and sorting need not
  // know which one is in use.
  const QString nome = dmTGF().UsaRazaoSocial() ? QStringLiteral(",PAR.RAZAOSOCIAL AS NOMEPARC") : QStringLiteral(",PAR.NOMEPARC");
  // The fixed part of the statement. "WHERE 1 = 1" lets each filter be added as a line that starts
  // with AND, whichever of them comes first. The digit before each DSSITUACAO text makes the
  // column sort from best to worst instead of by letter; it is removed again for display.
  base_ = {QStringLiteral("SELECT TEL.NUREL ,TEL.CODPARC ") + nome +
               QStringLiteral(" ,TEL.DHCHAMADA ,TEL.TIPCHAM ,TEL.CODCONTATO ,CTT.NOMECONTATO ,TEL.CODHIST ,HTE.DESCRHIST"
                              " ,TEL.COMENTARIOS ,TEL.DHPROXCHAM ,TEL.PENDENTE ,TEL.CODATENDENTE ,TEL.CODUSU ,USU.NOMEUSU"
                              " ,TEL.COMENTARIOS2 ,CASE PAR.SITUACAO WHEN 'E' THEN '0-Excelente' WHEN 'O' THEN '1-Otimo'"
                              " WHEN 'B' THEN '2-Bom' WHEN 'R' THEN '3-Regular' WHEN 'P' THEN '4-Pessimo' END AS DSSITUACAO"),
           QStringLiteral("FROM TGFTEL TEL"),
           QStringLiteral("JOIN TGFPAR PAR ON TEL.CODPARC = PAR.CODPARC"),
           QStringLiteral("JOIN TSIUSU USU ON TEL.CODUSU = USU.CODUSU"),
           QStringLiteral("LEFT JOIN TGFHTE HTE ON TEL.CODHIST = HTE.CODHIST"),
           QStringLiteral("LEFT JOIN TGFCTT CTT ON TEL.CODPARC = CTT.CODPARC AND TEL.CODCONTATO = CTT.CODCONTATO"),
           QStringLiteral("WHERE 1 = 1"),
           QStringLiteral("/* INICIO CERTIFICACAO TGFPAR=PAR */"),
           QStringLiteral("/* FIM CERTIFICACAO */")};
  queTel = new TTovQuery(this, &dm.dba);
  queTel->setObjectName(QStringLiteral("queTel"));
  queTel->SQL = base_;
  // The calls of the partners the user may see: his visibility rules are
  // written into the base text, which every filter starts from.
  if (dm.CodUsuLogado != 0) {
    dm.CertificaQuery(*queTel, static_cast<int>(dm.CodUsuLogado));
    base_ = queTel->SQL;
  }
  // Each user's column order and widths, in the row of his settings.
  queTel->Salva = true;
  queTel->CodUsuario = static_cast<int>(dm.CodUsuLogado);
  queTel->SetChave(QStringLiteral("FCAGENDA"));
  // Only the pending flag is written back.
  auto* upd = new db::UpdateSQL(queTel);
  // The statement joins several tables, so the update is given explicitly. The OLD_ parameters
  // take the key as it was read, which means that NUREL and CODPARC must stay in the SELECT list.
  upd->ModifySQL = {QStringLiteral("UPDATE TGFTEL SET PENDENTE = :PENDENTE WHERE NUREL = :OLD_NUREL AND CODPARC = :OLD_CODPARC")};
  queTel->UpdateObject = upd;
  queTel->OnFieldsDefined = [](db::DataSet& ds) {
    const std::pair<const char*, const char*> titulos[] = {
        {"NUREL", "Número Único"},    {"PENDENTE", "Pendente"},        {"NOMEUSU", "Nome do Usuário"},
        {"CODPARC", "Cód.Parceiro"},  {"NOMEPARC", "Parceiro"},        {"DHCHAMADA", "Atendimento"},
        {"DHPROXCHAM", "Próx.Contato"}, {"TIPCHAM", "Tipo Chamada"},   {"NOMECONTATO", "Nome do Contato"},
        {"CODHIST", "Histórico"},     {"DESCRHIST", "Descrição do Histórico"}, {"COMENTARIOS", "Comentários"},
        {"CODCONTATO", "Contato"},    {"COMENTARIOS2", "Comentários 2"}, {"CODATENDENTE", "Atendente"},
        {"CODUSU", "Executante"},     {"DSSITUACAO", "Situação"}};
    for (const auto& [c, t] : titulos)
      if (db::Field* f = ds.FindField(QLatin1String(c))) f->DisplayLabel = QString::fromUtf8(t);
    if (dmTGF().UsaRazaoSocial())
      if (db::Field* f = ds.FindField(QStringLiteral("NOMEPARC"))) f->DisplayLabel = QStringLiteral("Razão Social");
    // All columns but the flag are locked, matching the update statement, which would not store a
    // change to any other.
    for (int i = 0; i < ds.FieldCount(); ++i)
      if (ds.Fields(i).FieldName() != QLatin1String("PENDENTE")) ds.Fields(i).ReadOnly = true;
    if (db::Field* f = ds.FindField(QStringLiteral("PENDENTE"))) {
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoSimNao(c); };
      f->OnSetText = [](db::Field& c, const QString& t) { GravaSimNao(c, t); };
      // A change of the flag, typed or marked, is written at once.
      f->OnChange = [](db::Field& c) {
        db::DataSet& d = c.Owner();
        // The post is queued so that it runs after the field has finished its change, not inside
        // it. By then the row may have been posted or cancelled, which is why the state is tested
        // again.
        if (conv::EmEdicao(d)) QMetaObject::invokeMethod(&d, [&d] { Protegido([&d] { if (conv::EmEdicao(d)) d.Post(); }); }, Qt::QueuedConnection);
      };
    }
    if (db::Field* f = ds.FindField(QStringLiteral("TIPCHAM")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) {
        const QString cod = c.AsString();
        t = cod;
        for (const auto& [codigo, texto] : TiposChamada())
          if (codigo == cod) t = codigo + QStringLiteral(" - ") + texto;
      };
    if (db::Field* f = ds.FindField(QStringLiteral("DSSITUACAO")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = c.AsString().mid(2); };
  };
  // The agenda neither adds nor removes calls, whatever the user's rights; both actions stop here.
  queTel->BeforeInsert = [](db::DataSet&) { throw EAbort(); };
  queTel->BeforeDelete = [](db::DataSet&) { throw EAbort(); };
  // Marking runs the telemarketing sheet's checks.
  queTel->BeforeEdit = [this](db::DataSet& ds) {
    if (!PodeAlterar) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
    if (SoExecutante && ds.FieldByName(QStringLiteral("CODUSU")).AsInteger() != DmTSI().CodUsuLogado)
      throw Exception(QStringLiteral("Só o Executante pode alterar."));
  };
  // The post gets its own transaction, closed by one of the two handlers below. Both empty the
  // ticket before using it, so it is not used twice.
  queTel->BeforePost = [this](db::DataSet&) { transacao_ = DmTSI().dba.Begin(); };
  queTel->AfterPost = [this](db::DataSet&) {
    const db::TransactionTicket t = transacao_;
    transacao_ = db::TransactionTicket();
    if (t.Valid()) DmTSI().Commit(t);
  };
  queTel->OnPostError = [this](db::DataSet&, const std::exception&) {
    const db::TransactionTicket t = transacao_;
    transacao_ = db::TransactionTicket();
    if (t.Valid()) DmTSI().Rollback(t);
  };

  griAgenda = new TTovGrade(this);
  griAgenda->setObjectName(QStringLiteral("griAgenda"));
  griAgenda->SetDataSet(queTel);
  new TCorTituloOrdem(griAgenda->horizontalHeader(), [this](int secao) {
    const db::Field* f = griAgenda->CampoDaColuna(secao);
    if (!f || f->FieldName().compare(Ordem, Qt::CaseInsensitive) != 0) return -1;
    return OrdemAscendente ? 1 : 0;
  });
  connect(griAgenda->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int secao) {
    Protegido([this, secao] {
      if (db::Field* f = griAgenda->CampoDaColuna(secao)) griAgendaTitleClick(f->FieldName());
    });
  });
  auto marca = [this](const char* nome, const char* texto, bool marcado) {
    auto* c = new QCheckBox(QString::fromUtf8(texto), this);
    c->setObjectName(QLatin1String(nome));
    c->setChecked(marcado);
    return c;
  };
  // These are the starting values; CarregaConfiguracao, at the end of the constructor, replaces
  // those the user has saved.
  chkPendentes = marca("chkPendentes", "Pendentes", true);
  chkResolvidos = marca("chkResolvidos", "Resolvidos", false);
  chkUltima = marca("chkUltima", "Apenas última pend.de cada Parceiro", false);
  chkUmParceiro = marca("chkUmParceiro", "Apenas o Parceiro selecionado", true);
  chkUsuario = marca("chkUsuario", "Pendências de todos os usuários", false);
  chkInicio = marca("chkInicio", "De", true);
  chkFim = marca("chkFim", "Até", true);
  // Both ends start at the server's date, so a user with no saved period sees the next contacts of
  // today.
  const QDate hoje = os::ToQDate(dm.DataServidor());
  datInicio = new QDateEdit(hoje, this);
  datInicio->setObjectName(QStringLiteral("datInicio"));
  datInicio->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  datFim = new QDateEdit(hoje, this);
  datFim->setObjectName(QStringLiteral("datFim"));
  datFim->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnAplicar->setDefault(true);
  btnFiltros = new QPushButton(QStringLiteral("&Filtros"), this);
  btnFiltros->setObjectName(QStringLiteral("btnFiltros"));
  // "T" (or the manager letter "E") offers the calls of every user.
  const QString letras = LetrasAcesso();
  const bool todos = letras.contains(QLatin1Char('E')) || letras.contains(QLatin1Char('T'));
  // Kept as a property because isVisible() is also false while the window itself is not shown, so
  // visibility cannot tell whether the option was offered. CarregaConfiguracao and btnAplicarClick
  // read it.
  chkUsuario->setProperty("oferecido", todos);
  chkUsuario->setVisible(todos);
  if (!todos) chkUsuario->setChecked(false);
  auto* filtros = new QGridLayout;
  filtros->addWidget(new QLabel(QStringLiteral(" Mostrar: "), this), 0, 0);
  filtros->addWidget(chkPendentes, 0, 1);
  filtros->addWidget(chkResolvidos, 0, 2);
  rotPeriodo_ = new QLabel(QString::fromUtf8(" Período de Próximo Contato: "), this);
  rotPeriodo_->setObjectName(QStringLiteral("lblPeriodo"));
  filtros->addWidget(rotPeriodo_, 1, 0);
  filtros->addWidget(chkInicio, 1, 1);
  filtros->addWidget(datInicio, 1, 2);
  filtros->addWidget(chkFim, 1, 3);
  filtros->addWidget(datFim, 1, 4);
  filtros->addWidget(chkUltima, 2, 0, 1, 2);
  filtros->addWidget(chkUmParceiro, 2, 2, 1, 2);
  filtros->addWidget(chkUsuario, 3, 0, 1, 2);
  filtros->addWidget(btnFiltros, 3, 3);
  filtros->addWidget(btnAplicar, 3, 4);
  auto* v = new QVBoxLayout(this);
  v->addLayout(filtros);
  v->addWidget(griAgenda, 1);
  popResolvido = new QAction(QStringLiteral("Marcar como Resolvido"), this);
  popPendente = new QAction(QStringLiteral("Marcar como Pendente"), this);
  popPorAtendimento = new QAction(QStringLiteral("Filtrar Período por data de Atendimento"), this);
  popPorAtendimento->setCheckable(true);
  griAgenda->setContextMenuPolicy(Qt::ActionsContextMenu);
  griAgenda->addActions({popResolvido, popPendente, popPorAtendimento});
  connect(popResolvido, &QAction::triggered, this, [this] { Protegido([this] { MarcarResolvido(); }); });
  connect(popPendente, &QAction::triggered, this, [this] { Protegido([this] { MarcarPendente(); }); });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(griAgenda, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { griAgendaDblClick(); }); });
  connect(btnFiltros, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrosClick(); }); });
  // toggled also fires on setChecked, so the label follows the saved settings and the launcher's
  // choice as well as the menu.
  connect(popPorAtendimento, &QAction::toggled, this, [this](bool porAtendimento) {
    rotPeriodo_->setText(porAtendimento ? QString::fromUtf8(" Período de Atendimento: ")
                                        : QString::fromUtf8(" Período de Próximo Contato: "));
  });

  // The filter editor over the list's columns (read from an empty run).
  queTel->SQL = base_;
  // A condition that is never true: the query opens without rows but with all its fields, which is
  // what the filter editor needs.
  queTel->SQL << QStringLiteral(" AND 1 = 0");
  queTel->Open();
  Filtros = new TforFiltros(this);
  Filtros->setObjectName(QStringLiteral("forFiltrosAgenda"));
  Filtros->Query1 = queTel;
  Filtros->SetaTag(QStringLiteral("TIPCHAM"), 8);
  Filtros->SetaTag(QStringLiteral("PENDENTE"), 8);
  Filtros->InicializaFiltro(QStringLiteral("agetmk") + IntToStrZero(dm.CodUsuLogado, 4), QStringLiteral("Filtro Agenda"),
                            btnAplicar, btnFiltros);
  // Runs while the query is still open, so the title given to the type column can be read from its
  // field.
  AdicionaOpcoesFiltro();
  queTel->Close();
  // Takes the false condition out again before the first real load.
  queTel->SQL = base_;
  // Comes last, because it sets the check boxes, dates and menu action created above.
  CarregaConfiguracao();
}

// The controls are still alive in this body, since Qt deletes child widgets later, in the base
// destructors; the settings can therefore still be read from them.
TfrmFCAgenda::~TfrmFCAgenda() {
  // A failure cannot leave a destructor: it is shown instead.
  try {
    SalvaConfiguracao();
  } catch (const std::exception& e) {
    ReportException(e);
  }
}

void TfrmFCAgenda::AdicionaOpcoesFiltro() {
  const QString rotulo = queTel->FindField(QStringLiteral("TIPCHAM")) ? queTel->FieldByName(QStringLiteral("TIPCHAM")).DisplayLabel
                                                                      : QStringLiteral("Tipo Chamada");
  // Gives the filter editor a choice per call type, so the user picks a text instead of typing a
  // code. The first one becomes: Tipo Chamada@Ativa='A'
  for (const auto& [codigo, texto] : TiposChamada())
    Filtros->AdicionaOpcao(rotulo + QLatin1Char('@') + texto + QStringLiteral("='") + codigo + QLatin1Char('\''));
}

void TfrmFCAgenda::btnFiltrosClick() {
  if (Filtros) Filtros->exec();
}

void TfrmFCAgenda::griAgendaTitleClick(const QString& campo) {
  ConfereOrdem(*queTel, campo);
  // Same rule as in the telemarketing sheet: a repeated click turns the direction, a new column
  // starts ascending. The whole query is then rebuilt, which puts the new ORDER BY after the
  // filters.
  OrdemAscendente = Ordem.compare(campo, Qt::CaseInsensitive) == 0 ? !OrdemAscendente : true;
  Ordem = campo.toUpper();
  btnAplicarClick();
  griAgenda->horizontalHeader()->viewport()->update();
}

namespace {
namespace frmFCAtendimentos {
// The lines this sheet owns in the stored settings. SalvaConfiguracao removes these before adding
// them again, so a key written there must be listed here too, or a further copy would pile up with
// each save.
const char* const kChavesAgenda[] = {"ORDEM",         "chkPendentes", "chkResolvidos", "chkUltima", "chkUmParceiro",
                                     "chkUsuario",    "PeriodoI",     "PeriodoF",      "TipoPer"};
// Returns the text after the first line that starts with the key, ignoring case. A missing key and
// an empty value both give an empty string, so callers that must tell them apart use the tem test.
QString ValorDe(const QStringList& linhas, const char* chave) {
  const QString prefixo = QLatin1String(chave) + QLatin1Char('=');
  for (const QString& l : linhas)
    if (l.startsWith(prefixo, Qt::CaseInsensitive)) return l.mid(prefixo.size());
  return QString();
}
}  // namespace frmFCAtendimentos
}  // namespace

void TfrmFCAgenda::CarregaConfiguracao() {
  TDmTSI& dm = DmTSI();
  QStringList l;
  dm.CarregarConfiguracao(static_cast<int>(dm.CodUsuLogado), QStringLiteral("FCAgenda"), l);
  // Tells whether a key was saved at all, so that a setting never stored keeps the default from
  // the constructor.
  auto tem = [&](const char* chave) {
    const QString prefixo = QLatin1String(chave) + QLatin1Char('=');
    for (const QString& linha : l)
      if (linha.startsWith(prefixo, Qt::CaseInsensitive)) return true;
    return false;
  };
  const QString ordem = ValorDe(l, "ORDEM").trimmed();
  // Only a column of the list is pasted into the ORDER BY.
  static const QRegularExpression nome(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
  const QString lida = ordem.toUpper();
  // The saved name must look like an identifier and occur in the base text; otherwise, as with an
  // empty value or "A B", the order falls back to DHPROXCHAM. The direction is not among the saved
  // keys.
  Ordem = nome.match(lida).hasMatch() && base_.join(QLatin1Char(' ')).contains(lida) ? lida : QStringLiteral("DHPROXCHAM");
  const std::pair<const char*, QCheckBox*> caixas[] = {{"chkPendentes", chkPendentes}, {"chkResolvidos", chkResolvidos},
                                                       {"chkUltima", chkUltima},       {"chkUmParceiro", chkUmParceiro},
                                                       {"chkUsuario", chkUsuario}};
  for (const auto& [chave, caixa] : caixas)
    if (tem(chave)) caixa->setChecked(TextoToBool(ValorDe(l, chave)));
  // The saved row may still hold a tick from a time when the user had the access letter, so the
  // box is cleared again when the option is not offered.
  if (!chkUsuario->property("oferecido").toBool()) chkUsuario->setChecked(false);
  const std::tuple<const char*, QCheckBox*, QDateEdit*> periodo[] = {{"PeriodoI", chkInicio, datInicio},
                                                                     {"PeriodoF", chkFim, datFim}};
  for (const auto& [chave, caixa, data] : periodo) {
    if (!tem(chave)) continue;
    TDateTime d = 0;
    const bool valida = os::TryStrToDate(ValorDe(l, chave).trimmed(), d);
    // An empty date, which is how an unticked end is saved, clears the box and leaves the date
    // control alone. A valid one ticks the box and sets the date.
    caixa->setChecked(valida);
    if (valida) data->setDate(os::ToQDate(d));
  }
  if (tem("TipoPer")) popPorAtendimento->setChecked(TextoToBool(ValorDe(l, "TipoPer")));
}

void TfrmFCAgenda::SalvaConfiguracao() {
  TDmTSI& dm = DmTSI();
  const int usuario = static_cast<int>(dm.CodUsuLogado);
  // The row as stored: the grid layout's lines stay as they are.
  QStringList l;
  // The row is read again just before writing, because it also holds lines that belong to others;
  // just this sheet's keys are taken out and replaced.
  dm.CarregarConfiguracao(usuario, QStringLiteral("FCAgenda"), l);
  for (const char* chave : kChavesAgenda) {
    const QString prefixo = QLatin1String(chave) + QLatin1Char('=');
    l.erase(std::remove_if(l.begin(), l.end(), [&](const QString& x) { return x.startsWith(prefixo, Qt::CaseInsensitive); }),
            l.end());
  }
  auto data = [](QCheckBox* caixa, QDateEdit* d) {
    // The box and its date share one value: an empty text means unticked, and CarregaConfiguracao
    // reads it that way.
    return caixa->isChecked() ? os::DateToStr(os::FromQDate(d->date())) : QString();
  };
  l << QStringLiteral("ORDEM=") + Ordem << QStringLiteral("chkPendentes=") + BoolToSN(chkPendentes->isChecked())
    << QStringLiteral("chkResolvidos=") + BoolToSN(chkResolvidos->isChecked())
    << QStringLiteral("chkUltima=") + BoolToSN(chkUltima->isChecked())
    << QStringLiteral("chkUmParceiro=") + BoolToSN(chkUmParceiro->isChecked())
    << QStringLiteral("chkUsuario=") + BoolToSN(chkUsuario->isChecked())
    << QStringLiteral("PeriodoI=") + data(chkInicio, datInicio) << QStringLiteral("PeriodoF=") + data(chkFim, datFim)
    << QStringLiteral("TipoPer=") + BoolToSN(popPorAtendimento->isChecked());
  dm.SalvarConfiguracao(usuario, QStringLiteral("FCAgenda"), l);
}

db::DataSet* TfrmFCAgenda::FonteDados() { return queTel; }
QString TfrmFCAgenda::TituloListagem() const {
  // The owner's description belongs in the title just when the list is limited to that partner;
  // otherwise the plain window title is used.
  return chkUmParceiro->isChecked() && !SufixoTitulo.isEmpty() ? QStringLiteral("Agenda ") + SufixoTitulo : windowTitle();
}

// Keeps the owner and then queries through btnAplicarClick, so a load and the button give the same
// list for the same controls.
void TfrmFCAgenda::CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) {
  PorMatriz = porMatriz;
  CodParc = parceiro;
  CodParcMatriz = matriz == 0 ? parceiro : matriz;
  SufixoTitulo = DescricaoDono(porMatriz, matriz, parceiro);
  btnAplicarClick();
}

// Builds the whole statement anew from base_ and the state of the controls. Each condition that
// names a parameter has to be matched by setting that parameter further down, under the same test.
void TfrmFCAgenda::btnAplicarClick() {
  TDmTSI& dm = DmTSI();
  const QString coluna = popPorAtendimento->isChecked() ? QStringLiteral("DHCHAMADA") : QStringLiteral("DHPROXCHAM");
  QDate inicio = chkInicio->isChecked() ? datInicio->date() : QDate();
  // The start is never open: without a ticked box it is 90 days before the server's date. The end,
  // when unticked, has no limit.
  if (!inicio.isValid()) inicio = os::ToQDate(dm.DataServidor()).addDays(-90);
  // The saved filter's variables are asked first: cancelling them changes
  // nothing.
  if (Filtros && !Filtros->MontaCondicoes()) return;
  queTel->Close();
  QStringList sql = base_;
  QList<QPair<QString, QVariant>> p;
  const bool todosUsuarios = chkUsuario->isChecked() && chkUsuario->property("oferecido").toBool();
  if (!todosUsuarios) {
    sql << QStringLiteral(" AND TEL.CODUSU = :CODUSULOG");
    p << qMakePair(QStringLiteral("CODUSULOG"), QVariant(dm.CodUsuLogado));
  }
  // One box alone filters by its flag. Both ticked or both clear mean no condition, so resolved
  // and pending calls are listed together.
  if (chkPendentes->isChecked() != chkResolvidos->isChecked())
    sql << (chkPendentes->isChecked() ? QStringLiteral(" AND TEL.PENDENTE = 'S'") : QStringLiteral(" AND TEL.PENDENTE = 'N'"));
  sql << QStringLiteral(" AND TEL.") + coluna + QStringLiteral(" >= :DTINICIO");
  if (chkFim->isChecked()) sql << QStringLiteral(" AND TEL.") + coluna + QStringLiteral(" <= :DTFIM");
  // Three outcomes: the branches of the head office, one partner, or no partner condition at all,
  // as when the box is clear outside head office mode or no partner is set. The first two share
  // the name :CODPARC, which works because just one of them can be added.
  if (PorMatriz && !chkUmParceiro->isChecked()) {
    sql << QStringLiteral(" AND PAR.CODPARCMATRIZ = :CODPARC");
    p << qMakePair(QStringLiteral("CODPARC"), QVariant(CodParcMatriz));
  } else if (CodParc != 0 && chkUmParceiro->isChecked()) {
    sql << QStringLiteral(" AND TEL.CODPARC = :CODPARC");
    p << qMakePair(QStringLiteral("CODPARC"), QVariant(CodParc));
  }
  // Keeps a call when its partner has no later one. For calls on days 1, 5 and 9, the row of day 5
  // finds a maximum of 9 and drops out, while the row of day 9 finds itself and stays.
  if (chkUltima->isChecked())
    sql << QStringLiteral(" AND TEL.DHCHAMADA = (SELECT MAX(T2.DHCHAMADA) FROM TGFTEL T2 WHERE T2.CODPARC = TEL.CODPARC"
                          " AND T2.DHCHAMADA >= TEL.DHCHAMADA)");
  if (Filtros && !Filtros->Condicoes().isEmpty()) {
    const QStringList& c = Filtros->Condicoes();
    // The brackets hold the user's conditions together; without them an OR among them would undo
    // the conditions on user, period and partner before it.
    sql << QStringLiteral(" AND (") + c.first();
    for (int i = 1; i < c.size(); ++i) sql << QLatin1Char(' ') + c.at(i);
    sql << QStringLiteral(" )");
  }
  sql << OrdemSql(Ordem, OrdemAscendente);
  queTel->SQL = sql;
  // The parameters gathered in p are all whole numbers, a user or partner code; the dates and the
  // filter's own values are set apart.
  for (const auto& [n, v] : p) queTel->ParamByName(n).SetAsInteger(v.toLongLong());
  if (Filtros)
    for (const auto& [nome, valor] : Filtros->ParametrosCondicoes()) {
      db::Param& par = queTel->ParamByName(nome);
      par.SetValue(valor.value);
      par.DataType = valor.type;
    }
  queTel->ParamByName(QStringLiteral("DTINICIO")).SetAsDateTime(os::FromQDate(inicio));
  // Adds 23:59:59 to the last day, so its calls are included up to the final second. Midnight
  // alone would leave out nearly the whole day.
  if (chkFim->isChecked())
    queTel->ParamByName(QStringLiteral("DTFIM")).SetAsDateTime(os::FromQDate(datFim->date()) + 86399.0 / 86400.0);
  try {
    queTel->Open();
  } catch (const db::EDatabaseError& e) {
    ui::ShowMessage(e.Message());
    return;
  }
  // A column with the same value in each row is hidden: the partner's when one partner is listed,
  // the user's when just the logged user's calls are.
  const bool umParceiro = chkUmParceiro->isChecked() && CodParc != 0;
  for (const char* c : {"CODPARC", "NOMEPARC"})
    if (db::Field* f = queTel->FindField(QLatin1String(c))) f->Visible = !umParceiro;
  for (const char* c : {"CODUSU", "NOMEUSU"})
    if (db::Field* f = queTel->FindField(QLatin1String(c))) f->Visible = todosUsuarios;
  griAgenda->Modelo()->SetColumnOrder({});  // the columns shown follow the fields' visibility
  griAgenda->AplicaLayout();
}

void TfrmFCAgenda::Marca(const QString& pendente) {
  if (!queTel->Active() || queTel->RecordCount() == 0) return;
  if (queTel->FieldByName(QStringLiteral("PENDENTE")).AsString() == pendente) return;
  queTel->Edit();
  db::Field& f = queTel->FieldByName(QStringLiteral("PENDENTE"));
  // The field's own reaction would queue a second post for this change. It is taken off while the
  // flag is set and put back on both paths, so typing in the grid still saves at once afterwards.
  // Posting directly also lets an error reach the caller of Marca.
  const auto reacao = f.OnChange;
  f.OnChange = nullptr;
  try {
    f.SetAsString(pendente);
  } catch (...) {
    f.OnChange = reacao;
    throw;
  }
  f.OnChange = reacao;
  queTel->Post();
}
void TfrmFCAgenda::MarcarResolvido() { Marca(QStringLiteral("N")); }
void TfrmFCAgenda::MarcarPendente() { Marca(QStringLiteral("S")); }

void TfrmFCAgenda::griAgendaDblClick() {
  if (!queTel->Active() || queTel->RecordCount() == 0) return;
  // The selected partner and call time are stored before the message goes out, because the message
  // carries just NUREL and this sheet, from which a receiver can read the rest.
  CodParc = queTel->FieldByName(QStringLiteral("CODPARC")).AsInteger();
  DhChamadaSel = os::ToQDateTime(queTel->FieldByName(QStringLiteral("DHCHAMADA")).AsDateTime());
  QWidget* host = window();
  // Climbs the chain of parents to the nearest one that is a real window; window() is the answer
  // when there is none.
  for (QObject* o = parent(); o; o = o->parent())
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) {
      host = w;
      break;
    }
  ui::EnviaMensagem(host, ui::MSG_TELEMARKETING, queTel->FieldByName(QStringLiteral("NUREL")).AsInteger(), 0, this);
}

// ---- the launcher -------------------------------------------------------------------------------

TfrmFCAtendimentosR::TfrmFCAtendimentosR(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmFCAtendimentosR"));
  setWindowTitle(QStringLiteral("Telemarketing"));
  pnlBotoes->hide();
  lblCodParc = new QLabel(pnlCentro);
  lblCodParc->setObjectName(QStringLiteral("lblCodParc"));
  lblNomeParc = new QLabel(pnlCentro);
  lblNomeParc->setObjectName(QStringLiteral("lblNomeParc"));
  scbFicha = new QScrollArea(pnlCentro);
  scbFicha->setObjectName(QStringLiteral("scbFicha"));
  scbFicha->setWidgetResizable(true);
  auto* v = new QVBoxLayout(pnlCentro);
  auto* parceiro = new QHBoxLayout;
  parceiro->addWidget(new QLabel(QStringLiteral("Código:"), pnlCentro));
  parceiro->addWidget(lblCodParc);
  parceiro->addWidget(new QLabel(QStringLiteral("Nome:"), pnlCentro));
  parceiro->addWidget(lblNomeParc, 1);
  v->addLayout(parceiro);
  v->addWidget(scbFicha, 1);
  resize(760, 480);
  FormCreate();
}

// Shows what the caller prepared. The partner label, the window title and the public members must
// be filled before this call, as they decide the sheet, the period and whether a call is added or
// opened.
void TfrmFCAtendimentosR::Mostra() {
  // An empty or non-numeric label gives 0, and the agenda then adds no partner condition even with
  // its single-partner box ticked.
  const qint64 parceiro = lblCodParc->text().toLongLong();
  if (windowTitle() == QLatin1String("Agenda")) {
    if (!Agenda) {
      Agenda = new TfrmFCAgenda(this);
      scbFicha->setWidget(Agenda);
    }
    // The controls are set before the load because btnAplicarClick reads its filters from them.
    // They replace the user's saved settings, which the constructor has just put there.
    Agenda->chkInicio->setChecked(DataIni.isValid());
    if (DataIni.isValid()) Agenda->datInicio->setDate(DataIni);
    Agenda->chkFim->setChecked(DataFim.isValid());
    if (DataFim.isValid()) Agenda->datFim->setDate(DataFim);
    Agenda->chkUmParceiro->setChecked(true);
    Agenda->chkUltima->setChecked(false);
    Agenda->chkUsuario->setChecked(false);
    Agenda->chkPendentes->setChecked(Pendentes);
    Agenda->chkResolvidos->setChecked(Resolvidos);
    Agenda->popPorAtendimento->setChecked(PorAtendimento == QLatin1String("S"));
    Agenda->Esquece();
    Agenda->CarregaAgenda(false, 0, parceiro);
    Agenda->setFocus();
    return;
  }
  if (!Atendimentos) {
    // Must be set before the sheet is built: its constructor reads the note to take the collection
    // rights and then clears it.
    Origem = QStringLiteral("Gerencia");
    ui::Ampulheta ampulheta;
    Atendimentos = new TfrmFCAtendimentos(this);
    scbFicha->setWidget(Atendimentos);
  }
  // The launcher works on one call, so just the detail is shown; the dataset behind the grid still
  // holds the list.
  Atendimentos->griTel->hide();
  Atendimentos->DefineTituloCobranca(NuFin);
  if (Cobranca) Atendimentos->FiltraHistoricosCobranca();
  Atendimentos->CarregaAtendimentos(false, 0, QDateTime(), parceiro);
  if (Incluir) {
    Atendimentos->queTel->Append();
  } else if (Atendimentos->queTel->Locate({QStringLiteral("NUREL")}, {NuRel})) {
    Atendimentos->queTel->Edit();
  }
  Atendimentos->setFocus();
}

void RegistraFolhasAtendimento() {
  // Registers a function that builds the sheet, not a sheet, so nothing is created or queried
  // until the function is called with an owner.
  RegistraFolha(QStringLiteral("Telemarketing"), [](QWidget* dono) -> TFolhaFicha* { return new TfrmFCAtendimentos(dono); });
  RegistraFolha(QStringLiteral("Agenda"), [](QWidget* dono) -> TFolhaFicha* { return new TfrmFCAgenda(dono); });
}
