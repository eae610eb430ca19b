/*
 * Lets a user split one payable among several partners by editing the payable and its group of
 * receivables together. Posts on either list only change cached rows; GravaTitulo notes what the
 * payable will need, and btnConfirmarClick later writes both sides in one transaction, while
 * DescartaPendentes drops them. Scrolling or posting the payable leads to AbreReceitas, which
 * finds the group, reads its receivables and takes the lidas_ snapshot that later checks compare
 * against. The single-title variant swaps the payable's filter before creation finishes and runs
 * inside a modal dialog whose closing also settles pending changes.
 */
#include "finance/titles/frmMovFinRateio.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QVBoxLayout>
#include <memory>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/forms/tovr1DB.h"
#include "pricing/dmImpostos.h"
#include "finance/titles/rateioParceiros.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

namespace frmMovFinRateio {

// Writes a value even into a read-only field by lifting the flag for the assignment and putting it
// back. Names the dataset does not have and calculated fields are skipped, so callers can pass any
// column of another dataset without checking first.
void Poe(db::DataSet& d, const QString& campo, const QVariant& valor) {
  db::Field* f = d.FindField(campo);
  if (!f || f->IsCalculated()) return;
  const bool ro = f->ReadOnly;
  f->ReadOnly = false;
  f->SetValue(valor);
  f->ReadOnly = ro;
}

// The columns a new title starts with in this window, after the defaults
// of every title.
const char* const kZerados[] = {"NUMCONTRATO", "CODVEND", "CODMOEDA", "BASEICMS", "VLRINSS", "ALIQICMS", "VLRVENDOR",
                                "VLRIRF", "VLRISS", "VLRDESC", "VLRMULTA", "VLRJURO", "DESPCART", "VLRICMS", "VLRBAIXA",
                                "CODTIPOPERBAIXA", "ORDEMCARGA", "CODVEICULO", "CARTAODESC", "VLRMULTANEGOC",
                                "VLRJURONEGOC", "VLRMULTALIB", "VLRJUROLIB"};
// What a new receivable never takes from its payable: it is born open.
const char* const kBaixa[] = {"DHBAIXA", "VLRBAIXA", "NUBCO", "CODUSUBAIXA", "CODEMPBAIXA", "CODTIPOPERBAIXA",
                              "DHTIPOPERBAIXA", "VLRMOEDABAIXA", "DTCONTABBAIXA", "NURENEG"};

// The name is a calculated field, not a column of the query, which is why Poe and the column copy
// in btnConfirmarClick pass over it.
const QString kNome = QStringLiteral("NOMEPARCRAT");

// The dialog around the single-title window: closing it confirms or
// rejects what waits, as the user answers.
class TdlgRateio : public QDialog {
 public:
  TfrmMovFinRateio* janela = nullptr;
  void reject() override {
    // Starts as false so that an exception out of FechaRateio, such as totals that do not match,
    // leaves the dialog open with its changes still waiting.
    bool pode = false;
    Protegido([&] { pode = !janela || janela->FechaRateio(); });
    if (pode) QDialog::reject();
  }
};

}  // namespace frmMovFinRateio

// FormCreate runs here and not in the delegated constructor, because the single-title window must
// change the payable's SQL between the two. Virtual calls made from it already reach the overrides
// of this class.
TfrmMovFinRateio::TfrmMovFinRateio(QWidget* parent) : TfrmMovFinRateio(parent, QLatin1Char('F')) {
  FormCreate();
  ConcluiCriacao();
}

// Builds what both windows share but does not finish creation: whoever calls it must still run
// FormCreate and then ConcluiCriacao, in that order.
TfrmMovFinRateio::TfrmMovFinRateio(QWidget* parent, QChar origem) : TfrmMovFinFilho(parent, origem, false) {
  setObjectName(QStringLiteral("frmMovFinRateio"));
  setWindowTitle(QStringLiteral("Rateio de valor por parceiros"));
  ChaveJanela = QStringLiteral("FinMoR");
  ChaveInspetor = QStringLiteral("MovFinRat");
  SomenteLeitura = {QStringLiteral("PROVISAO"), QStringLiteral("RECDESP")};
  // Limits the list to titles that belong to some group; TfrmMovFinRateioUnico clears this
  // condition.
  CondicoesFixas = {QStringLiteral("AND FIN.NUFIN IN (SELECT RAP.NUFIN FROM TGFRAP RAP)")};
  MontaRateio();
}

TfrmMovFinRateio::~TfrmMovFinRateio() {
  // What was neither confirmed nor rejected is dropped before the lists
  // close; the parameters are kept.
  DescartaPendentes();
  Ignora("TfrmMovFinRateio::~TfrmMovFinRateio", "the parameters of a window closing are written when they can be",
         [this] { SalvaPreferenciasRateio(); });
}

// Creates the receivables' query, hooks both datasets and builds the lower panel. It must run
// while dsetSingle still has its original SQL, since the column part is copied from there.
void TfrmMovFinRateio::MontaRateio() {
  db::Connection* c = &Db();
  // The receivables: the title query's columns, with the group's filter.
  queReceitas = new db::Query(this, c);
  queReceitas->setObjectName(QStringLiteral("queReceitas"));
  QStringList sql;
  for (const QString& l : dsetSingle->SQL) {
    // Everything before the first line with WHERE is kept, so the receivables get the same columns
    // and tables as the payable. That match is what lets queReceitasNewRecord copy values by field
    // name.
    if (l.contains(QLatin1String("WHERE"), Qt::CaseInsensitive)) break;
    sql << l;
  }
  sql << QStringLiteral("WHERE FIN.CODPARC = PAR.CODPARC AND FIN.NUFIN IN (SELECT RAP.NUFIN FROM TGFRAP RAP"
                        " WHERE RAP.NURATEIO = :NURATEIO AND RAP.RECDESP = 1)")
      << QStringLiteral("ORDER BY FIN.NUFIN");
  queReceitas->SQL = sql;
  // Changes stay in the cache; the confirmation writes them itself.
  updReceitas = new db::UpdateSQL(this);
  updReceitas->DeleteSQL = {QStringLiteral("delete from TGFFIN where NUFIN = :OLD_NUFIN")};
  queReceitas->UpdateObject = updReceitas;
  queReceitas->SetCachedUpdates(true);
  queReceitas->AddCalcField(frmMovFinRateio::kNome, db::FieldType::String, 60);
  queReceitas->OnCalcFields = [this](db::DataSet& d) {
    const qint64 cod = d.FieldByName(QStringLiteral("CODPARC")).AsInteger();
    QString nome;
    // Each partner's name is looked up once and then served from nomes_, as this handler can run
    // many times for the same row. Code 0 or an empty code gives a blank name without a query;
    // AbreReceitas empties the map so that renamed partners show up.
    if (cod != 0) {
      auto it = nomes_.find(cod);
      if (it == nomes_.end())
        it = nomes_.insert(cod, Db().SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :P"),
                                                 {{QStringLiteral("P"), {cod}}})
                                    .toString());
      nome = *it;
    }
    d.FieldByName(frmMovFinRateio::kNome).SetValue(nome);
  };
  queReceitas->OnFieldsDefined = [](db::DataSet& d) {
    // All columns are hidden first and three are shown again, so the many columns copied from the
    // payable stay in the row and reach the confirmation without appearing in the grid.
    for (int i = 0; i < d.FieldCount(); ++i) d.Fields(i).Visible = false;
    const QList<QPair<QString, QString>> visiveis = {{QStringLiteral("CODPARC"), QStringLiteral("Parceiro (*)")},
                                                     {frmMovFinRateio::kNome, QStringLiteral("Nome Parceiro")},
                                                     {QStringLiteral("VLRDESDOB"), QStringLiteral("Valor do Desdobramento (*)")}};
    for (const auto& [nome, rotulo] : visiveis)
      if (db::Field* f = d.FindField(nome)) {
        f->Visible = true;
        f->DisplayLabel = rotulo;
      }
    if (db::Field* f = d.FindField(frmMovFinRateio::kNome)) f->ReadOnly = true;
    if (db::Field* f = d.FindField(QStringLiteral("RECDESP"))) f->ReadOnly = true;
  };
  queReceitas->BeforeInsert = [this](db::DataSet&) { queReceitasBeforeInsert(); };
  queReceitas->OnNewRecord = [this](db::DataSet&) { queReceitasNewRecord(); };
  queReceitas->BeforeEdit = [this](db::DataSet&) { queReceitasBeforeEdit(); };
  queReceitas->BeforePost = [this](db::DataSet&) { queReceitasBeforePost(); };
  queReceitas->BeforeDelete = [this](db::DataSet&) { queReceitasBeforeDelete(); };
  auto atualiza = [this](db::DataSet&) {
    AtualizaTotais();
    AtualizaBotoes();
  };
  queReceitas->AfterPost = atualiza;
  queReceitas->AfterDelete = atualiza;
  queReceitas->AfterCancel = atualiza;
  // These signals are connected before the buttons exist, which is why AtualizaBotoes checks
  // btnConfirmar for null.
  connect(queReceitas, &db::DataSet::StateChanged, this, [this] { AtualizaBotoes(); });
  connect(dsetSingle, &db::DataSet::StateChanged, this, [this] { AtualizaBotoes(); });

  // The payable's PROVISAO and RECDESP are neither shown nor typed.
  auto campos = dsetSingle->OnFieldsDefined;
  dsetSingle->OnFieldsDefined = [campos](db::DataSet& d) {
    if (campos) campos(d);
    for (const char* nome : {"PROVISAO", "RECDESP"})
      if (db::Field* f = d.FindField(QLatin1String(nome))) {
        f->Visible = false;
        f->ReadOnly = true;
      }
  };
  // Moving to another payable reads its receivables; it waits for the
  // changes of the current one to be confirmed or rejected.
  dsetSingle->BeforeScroll = [this](db::DataSet&) {
    if (queReceitas->UpdatesPending()) throw Exception(QStringLiteral("Confirme ou Rejeite as alterações!"));
  };
  auto rolou = dsetSingle->AfterScroll;
  dsetSingle->AfterScroll = [this, rolou](db::DataSet& d) {
    if (rolou) rolou(d);
    FiltraTiposOperacao(QStringLiteral("I"));
    AbreReceitas();
  };
  auto excluiu = dsetSingle->AfterDelete;
  dsetSingle->AfterDelete = [this, excluiu](db::DataSet& d) {
    if (excluiu) excluiu(d);
    // The payable's delete took its group's receivables with it.
    DescartaPendentes();
    AbreReceitas();
  };

  // ---- the receivables' panel
  panRateio = new QWidget(this);
  panRateio->setObjectName(QStringLiteral("panRateio"));
  auto* v = new QVBoxLayout(panRateio);
  v->setContentsMargins(2, 2, 2, 2);
  auto* parametros = new QHBoxLayout;
  auto edita = [this](const char* nome, int largura) {
    auto* e = new QLineEdit(panRateio);
    e->setObjectName(QLatin1String(nome));
    e->setMaximumWidth(largura);
    // The box may shrink to three quarters of its full width: one of 80 goes down to 60, one of
    // 120 to 90.
    e->setMinimumWidth(largura * 3 / 4);
    return e;
  };
  edtTipoOperacao = edita("edtTipoOperacao", 80);
  edtTipoTitulo = edita("edtTipoTitulo", 80);
  edtVencimento = edita("edtVencimento", 100);
  edtVencimento->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
  edtTotalDespesas = edita("edtTotalDespesas", 120);
  edtTotalDespesas->setReadOnly(true);
  edtTotalDespesas->setAlignment(Qt::AlignRight);
  parametros->addWidget(new QLabel(QStringLiteral("Tipo de Operação:"), panRateio));
  parametros->addWidget(edtTipoOperacao);
  parametros->addWidget(new QLabel(QStringLiteral(" Tipo de Título:"), panRateio));
  parametros->addWidget(edtTipoTitulo);
  parametros->addWidget(new QLabel(QStringLiteral("Vencimento:"), panRateio));
  parametros->addWidget(edtVencimento);
  parametros->addStretch();
  parametros->addWidget(new QLabel(QStringLiteral("Total de Despesas:"), panRateio));
  parametros->addWidget(edtTotalDespesas);
  v->addLayout(parametros);
  griReceitas = new TTovGrade(panRateio);
  griReceitas->setObjectName(QStringLiteral("griReceitas"));
  v->addWidget(griReceitas, 1);
  auto* rodape = new QHBoxLayout;
  lblTotalReceitas = new QLabel(panRateio);
  lblTotalReceitas->setObjectName(QStringLiteral("lblTotalReceitas"));
  lblTotalReceitas->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  btnConfirmar = new QPushButton(QStringLiteral("&Confirmar"), panRateio);
  btnConfirmar->setObjectName(QStringLiteral("btnConfirmar"));
  btnRejeitar = new QPushButton(QStringLiteral("Re&jeitar"), panRateio);
  btnRejeitar->setObjectName(QStringLiteral("btnRejeitar"));
  btnSair = new QPushButton(QStringLiteral("Sai&r"), panRateio);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  btnSair->hide();
  rodape->addWidget(btnConfirmar);
  rodape->addWidget(btnRejeitar);
  rodape->addWidget(btnSair);
  rodape->addStretch();
  rodape->addWidget(new QLabel(QStringLiteral("Total:"), panRateio));
  rodape->addWidget(lblTotalReceitas);
  v->addLayout(rodape);
  // The panel takes a place in the window only when the inherited layout is a vertical box; with
  // another layout it remains a child widget with no managed position.
  if (auto* l = qobject_cast<QVBoxLayout*>(layout())) l->addWidget(panRateio, 1);
  connect(btnConfirmar, &QPushButton::clicked, this, [this] { Protegido([this] { btnConfirmarClick(); }); });
  connect(btnRejeitar, &QPushButton::clicked, this, [this] { Protegido([this] { btnRejeitarClick(); }); });
  // "A&plicar" first asks for the changes waiting.
  disconnect(btnAplicar, &QPushButton::clicked, this, nullptr);
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarRateioClick(); }); });
  // Setting the text from code does not emit editingFinished, so the trimming does not call itself
  // again.
  for (QLineEdit* e : {edtTipoOperacao, edtTipoTitulo, edtVencimento})
    connect(e, &QLineEdit::editingFinished, this, [e] { e->setText(e->text().trimmed()); });
}

void TfrmMovFinRateio::ConcluiCriacao() {
  popInclusaoContinua->setChecked(false);
  popInclusaoContinua->setVisible(false);
  popAVista->setChecked(false);
  popAVista->setVisible(false);
  // These boxes have no use here because Caixas answers with a fixed choice.
  for (QWidget* w : std::initializer_list<QWidget*>{chkReceitas, chkDespesas, chkReal, chkProvisao, chkPendentes, chkBaixados,
                                                    btnBaixa, btnRateio})
    w->hide();
  splInspetor->setSizes({560, 340});
  CarregaPreferenciasRateio();
  AtualizaTotais();
  AtualizaBotoes();
}

void TfrmMovFinRateio::InicializaTela() {
  ChaveJanela = QStringLiteral("FinMoR");
  TfrmMovFinFilho::InicializaTela();
}

regrasMovFin::TCaixas TfrmMovFinRateio::Caixas() const {
  // Every payable, real or provisional, open or written off.
  regrasMovFin::TCaixas c;
  c.Receitas = false;
  c.Despesas = true;
  c.Real = c.Provisao = true;
  c.Pendentes = c.Baixados = true;
  return c;
}

// Takes the text after the first equals sign, so a line "TGFTOPRat= 120" puts "120" in the box. A
// missing line leaves its box as it is, and if a key appears twice the later line wins. The due
// date is not among the stored parameters.
void TfrmMovFinRateio::CarregaPreferenciasRateio() {
  TDmTSI* dm = basesForm::Modulo();
  if (!dm) return;
  QStringList linhas;
  dm->CarregarConfiguracao(dm->CodUsuLogado, ChaveJanela, linhas);
  for (const QString& l : linhas) {
    if (l.startsWith(QLatin1String("TGFTOPRat="))) edtTipoOperacao->setText(l.section(QLatin1Char('='), 1).trimmed());
    if (l.startsWith(QLatin1String("TGFTITRat="))) edtTipoTitulo->setText(l.section(QLatin1Char('='), 1).trimmed());
  }
}

// The whole configuration is read again and only the two lines of this window are replaced,
// because the same key may hold other settings that must survive. Nothing is done without a module
// or an open connection.
void TfrmMovFinRateio::SalvaPreferenciasRateio() {
  TDmTSI* dm = basesForm::Modulo();
  if (!dm || !dm->dba.Connected()) return;
  QStringList linhas;
  dm->CarregarConfiguracao(dm->CodUsuLogado, ChaveJanela, linhas);
  QStringList novas;
  for (const QString& l : linhas)
    if (!l.startsWith(QLatin1String("TGFTOPRat=")) && !l.startsWith(QLatin1String("TGFTITRat="))) novas << l;
  novas << QStringLiteral("TGFTOPRat=") + edtTipoOperacao->text().trimmed()
        << QStringLiteral("TGFTITRat=") + edtTipoTitulo->text().trimmed();
  // The lists are compared in order, so a second call with unchanged boxes has nothing to write;
  // this matters because both FormDestroy and the destructor call this method.
  if (novas != linhas) dm->SalvarConfiguracao(dm->CodUsuLogado, ChaveJanela, novas);
}

// Looks only at the cached changes of lists that are open. Callers that must also catch a row
// still being typed test EmEdicao beside it.
bool TfrmMovFinRateio::Pendente() const {
  return (dsetSingle->Active() && dsetSingle->UpdatesPending()) || (queReceitas->Active() && queReceitas->UpdatesPending());
}

void TfrmMovFinRateio::btnAplicarRateioClick() {
  if (conv::EmEdicao(*dsetSingle) || conv::EmEdicao(*queReceitas) || Pendente())
    throw Exception(QStringLiteral("Confirme ou cancele as informações primeiro."));
  // The receivables are closed before the payables are listed again, so they cannot remain on
  // screen for a payable that is no longer current; AbreReceitas opens them later.
  queReceitas->Close();
  btnAplicarClick();
}

// Finds the group of the current payable, reads its receivables and renews everything derived from
// them: the snapshot, the grid, the totals and the buttons.
void TfrmMovFinRateio::AbreReceitas() {
  // Changes waiting for the confirmation stay as they are.
  if (queReceitas->Active() && queReceitas->UpdatesPending()) return;
  // Zero stands for no group: no current row, a title number of 0, or a title not found in TGFRAP.
  // The query is opened all the same, so its fields exist for the grid and a first receivable can
  // be inserted.
  NuRateio = 0;
  if (dsetSingle->Active() && !dsetSingle->IsEmpty() && I("NUFIN") != 0)
    NuRateio = Db().SelectValue(QStringLiteral("SELECT NURATEIO FROM TGFRAP WHERE NUFIN = :N"), {{QStringLiteral("N"), {I("NUFIN")}}})
                   .toLongLong();
  queReceitas->Close();
  queReceitas->ParamByName(QStringLiteral("NURATEIO")).SetValue(NuRateio);
  nomes_.clear();
  queReceitas->Open();
  // The snapshot has to be taken right after opening, while the rows are still as read.
  // queReceitasBeforePost uses it to detect changes to written-off titles, and btnConfirmarClick
  // to tell kept, new and deleted receivables apart.
  lidas_.clear();
  const int nuFin = queReceitas->FieldByName(QStringLiteral("NUFIN")).Index();
  const int codParc = queReceitas->FieldByName(QStringLiteral("CODPARC")).Index();
  const int valor = queReceitas->FieldByName(QStringLiteral("VLRDESDOB")).Index();
  for (int i = 0; i < queReceitas->RecordCount(); ++i)
    lidas_.insert(queReceitas->ValueAt(i, nuFin).toLongLong(),
                  qMakePair(queReceitas->ValueAt(i, codParc).toLongLong(), Decimal::De(queReceitas->ValueAt(i, valor).toDouble())));
  // The grid is bound only the first time; later calls reopen the same dataset object.
  if (griReceitas->DataSet() != queReceitas) {
    griReceitas->SetDataSet(queReceitas);
    griReceitas->FundoSomenteLeitura();
  }
  // The partner's name right after its code.
  int colNome = -1, colParc = -1;
  for (int col = 0; col < griReceitas->model()->columnCount(); ++col)
    if (db::Field* f = griReceitas->CampoDaColuna(col)) {
      if (f->FieldName() == frmMovFinRateio::kNome) colNome = col;
      if (f->FieldName() == QLatin1String("CODPARC")) colParc = col;
    }
  if (colNome >= 0 && colParc >= 0) {
    QHeaderView* h = griReceitas->horizontalHeader();
    const int nome = h->visualIndex(colNome), parc = h->visualIndex(colParc);
    // Taking the name out from the left of the partner shifts the partner back by one, hence the
    // two targets. With the name at 5 and the partner at 2 it moves to 3; with the name at 0 and
    // the partner at 3 it moves to 3, as the partner ends at 2.
    if (nome != parc + 1) h->moveSection(nome, nome < parc ? parc : parc + 1);
  }
  AtualizaTotais();
  AtualizaBotoes();
}

// Adds up the rows as they stand in the window, cached changes included, so the sum shows what a
// confirmation would write. A closed list counts as zero. TotalReceitas keeps the unrounded sum,
// which btnConfirmarClick passes to ConfereTotais; rounding to two places is for the label only.
void TfrmMovFinRateio::AtualizaTotais() {
  TotalReceitas = Decimal();
  if (queReceitas->Active()) {
    const int valor = queReceitas->FieldByName(QStringLiteral("VLRDESDOB")).Index();
    for (int i = 0; i < queReceitas->RecordCount(); ++i) TotalReceitas += Decimal::De(queReceitas->ValueAt(i, valor).toDouble());
  }
  const Decimal despesa = Vazio() ? Decimal() : Decimal::De(V("VLRDESDOB").toDouble());
  edtTotalDespesas->setText(despesa.TextoRegional(2, false));
  lblTotalReceitas->setText(os::FormatFloat(QStringLiteral("#,##0.00"), TotalReceitas.Arredonda(2).Valor()));
}

// Both buttons are live when something is cached or a row is still being edited, since each of
// them settles an open edit too.
void TfrmMovFinRateio::AtualizaBotoes() {
  if (!btnConfirmar) return;
  const bool p = Pendente() || conv::EmEdicao(*dsetSingle) || conv::EmEdicao(*queReceitas);
  btnConfirmar->setEnabled(p);
  btnRejeitar->setEnabled(p);
}

qint64 TfrmMovFinRateio::GravaRateioParceiro(qint64 nuFin, int recDesp, qint64 nuRateio) {
  return rateioParceiros::GravaRateioParceiro(DmTSI().dba, nuFin, recDesp, nuRateio);
}

// ---- receivables --------------------------------------------------------------------------

void TfrmMovFinRateio::queReceitasBeforeInsert() {
  // A receivable needs a payable to copy from, so with no current title the insert is refused.
  if (Vazio()) throw EAbort();
  // The payable is posted before the new row exists for two reasons: the row copies its values,
  // and the steps after that post call AbreReceitas, which may close and reopen the receivables.
  if (conv::EmEdicao(*dsetSingle)) dsetSingle->Post();
  // The operation type of the new receivable (a text that is no number is
  // none), in its version of the payable's negotiation date.
  bool ok = false;
  topNovas_ = edtTipoOperacao->text().trimmed().toLongLong(&ok);
  if (!ok) topNovas_ = 0;
  dhTopNovas_ = QVariant();
  if (topNovas_ != 0) {
    TDmTSI* dm = basesForm::Modulo();
    // The server's clock is preferred, with the local one used only when there is no module.
    const QDateTime agora = dm ? os::ToQDateTime(dm->DataHoraServidor()) : QDateTime::currentDateTime();
    QDateTime referencia = agora;
    const QVariant dtNeg = V("DTNEG");
    // A payable negotiated on another day is looked up as of the last second of that day:
    // negotiated on the 10th and entered on the 12th, the reference is the 10th at 23:59:59. With
    // today's date, or none, the current time is used.
    if (!conv::Nulo(dtNeg) && dtNeg.toDate() != agora.date()) referencia = QDateTime(dtNeg.toDate(), QTime(23, 59, 59));
    dhTopNovas_ = rateioParceiros::VersaoTopFinanceira(Db(), topNovas_, referencia);
  }
}

// Fills the new receivable in layers, and the order counts: first the payable's values, then the
// parameters typed in the panel, then the blanks and fixed values that no copy may override. It
// relies on queReceitasBeforeInsert having just set topNovas_ and dhTopNovas_.
void TfrmMovFinRateio::queReceitasNewRecord() {
  db::DataSet& r = *queReceitas;
  // The payable's columns, where the receivable has one of the same name.
  for (int i = 0; i < dsetSingle->FieldCount(); ++i) {
    const db::Field& f = dsetSingle->Fields(i);
    // Calculated fields are worked out for each dataset by itself, so they are not copied.
    if (f.IsCalculated()) continue;
    frmMovFinRateio::Poe(r, f.FieldName(), f.Value());
  }
  if (topNovas_ != 0) {
    frmMovFinRateio::Poe(r, QStringLiteral("CODTIPOPER"), topNovas_);
    frmMovFinRateio::Poe(r, QStringLiteral("DHTIPOPER"), dhTopNovas_);
  }
  bool ok = false;
  const qint64 tipTit = edtTipoTitulo->text().trimmed().toLongLong(&ok);
  // An empty box, a text that is no number or a zero keeps the payable's title type.
  if (ok && tipTit != 0) frmMovFinRateio::Poe(r, QStringLiteral("CODTIPTIT"), tipTit);
  const QDate venc = QDate::fromString(edtVencimento->text().trimmed(), QStringLiteral("dd/MM/yyyy"));
  // Only a real date in day, month, four-digit year form is used; "31/02/2030" is not valid and
  // leaves the payable's due date in place.
  if (venc.isValid()) frmMovFinRateio::Poe(r, QStringLiteral("DTVENC"), QDateTime(venc, QTime(0, 0)));
  for (const char* c : frmMovFinRateio::kBaixa) frmMovFinRateio::Poe(r, QLatin1String(c), QVariant());
  frmMovFinRateio::Poe(r, QStringLiteral("RECDESP"), 1);
  // A number of 0 marks the row as not yet written; btnConfirmarClick relies on it to treat the
  // row as new.
  frmMovFinRateio::Poe(r, QStringLiteral("NUFIN"), 0);
  frmMovFinRateio::Poe(r, QStringLiteral("VLRDESDOB"), 0);
  // Partner and value are the two things the user must supply, so the payable's own are not kept.
  frmMovFinRateio::Poe(r, QStringLiteral("CODPARC"), QVariant());
  frmMovFinRateio::Poe(r, QStringLiteral("TIPMARCCHEQ"), QStringLiteral("I"));
  baixadaAoEditar_ = false;
  // The cursor goes to the partner.
  for (int col = 0; col < griReceitas->model()->columnCount(); ++col)
    if (db::Field* f = griReceitas->CampoDaColuna(col); f && f->FieldName() == QLatin1String("CODPARC")) {
      const int linha = queReceitas->CurrentRow();
      if (linha >= 0) griReceitas->setCurrentIndex(griReceitas->model()->index(linha, col));
    }
}

void TfrmMovFinRateio::queReceitasBeforeEdit() {
  if (conv::EmEdicao(*dsetSingle)) dsetSingle->Post();
  // Remembered when editing starts and read by queReceitasBeforePost. It comes after the payable's
  // post, which may have reopened the receivables.
  baixadaAoEditar_ = !queReceitas->FieldByName(QStringLiteral("DHBAIXA")).IsNull();
}

// Checks one receivable before it enters the cache; an exception here keeps the row in editing.
void TfrmMovFinRateio::queReceitasBeforePost() {
  db::DataSet& r = *queReceitas;
  if (r.FieldByName(QStringLiteral("CODTIPOPER")).IsNull()) frmMovFinRateio::Poe(r, QStringLiteral("CODTIPOPER"), 0);
  rateioParceiros::TReceita receita;
  receita.CodParc = r.FieldByName(QStringLiteral("CODPARC")).AsInteger();
  receita.Valor = Decimal::De(r.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat());
  // A written-off receivable may still be posted, but its partner and value must equal those in
  // lidas_. New rows skip this, as they have no earlier values.
  if (r.State() == db::DataSetState::Edit && baixadaAoEditar_) {
    const auto lida = lidas_.value(r.FieldByName(QStringLiteral("NUFIN")).AsInteger());
    auto recusa = [&r](const char* campo) {
      const db::Field& f = r.FieldByName(QLatin1String(campo));
      // The message uses the column's title as shown in the grid and falls back to the field name
      // when there is none.
      throw Exception(QStringLiteral("A coluna \"%1\" não pode ser alterada em títulos baixados.")
                          .arg(f.DisplayLabel.isEmpty() ? f.FieldName() : f.DisplayLabel));
    };
    if (receita.CodParc != lida.first) recusa("CODPARC");
    if (receita.Valor != lida.second) recusa("VLRDESDOB");
  }
  rateioParceiros::ConfereReceita(Db(), receita);
}

void TfrmMovFinRateio::queReceitasBeforeDelete() {
  // Refused at once and not at the confirmation, since a deleted row leaves the list and would
  // only be known there by its absence.
  if (!queReceitas->FieldByName(QStringLiteral("DHBAIXA")).IsNull())
    throw Exception(QStringLiteral("Este lançamento já foi baixado.\rNão pode ser excluído."));
}

// ---- the payable ---------------------------------------------------------------------------

void TfrmMovFinRateio::dsetSingleBeforeInsert() {
  // A new payable would move away from the current one, so its cached changes must be settled
  // first.
  if (Pendente()) throw Exception(QStringLiteral("Confirme ou Rejeite as alterações!"));
  TfrmMovFinFilho::dsetSingleBeforeInsert();
}

void TfrmMovFinRateio::PadroesVariante() {
  // Poe without a qualifier is the inherited member here, not the helper of the namespace, which
  // takes the dataset as its first argument.
  for (const char* c : frmMovFinRateio::kZerados) Poe(c, 0);
  for (const char* c : {"ISSRETIDO", "INSSRETIDO", "RATEADO", "PROVISAO"}) Poe(c, QStringLiteral("N"));
  Poe("DHTIPOPERBAIXA", QDateTime(QDate(1998, 1, 1), QTime(0, 0)));
  // The sign tells the two sides apart: -1 for the payable, 1 for the receivables that
  // queReceitasNewRecord creates.
  Poe("RECDESP", -1);
  Poe("TIPMULTA", QStringLiteral("1"));
  Poe("TIPJURO", QStringLiteral("1"));
}

// Replaces the inherited write by notes for btnConfirmarClick, so a post sends nothing to the
// database.
void TfrmMovFinRateio::GravaTitulo() {
  // The row waits in the cache for the confirmation.
  pagarPendente_ = true;
  // Several posts may come before one confirmation. A title inserted and then edited again must
  // still be written as new, and for an existing one the mirror of the first post is kept: after a
  // second post, espelhoPendente_ still holds the state from before the first.
  if (dsetSingle->State() == db::DataSetState::Insert) novoPendente_ = true;
  else if (!novoPendente_ && espelhoPendente_.isEmpty()) espelhoPendente_ = Espelho;
}

void TfrmMovFinRateio::dsetSingleAfterPost() {
  // The after-post steps of the movement window run with the confirmation.
  ForamIncluidos = true;
  Inserindo = false;
  Duplicando = false;
  btnAplicar->setEnabled(true);
  AtualizaBotaoBaixa();
  AbreReceitas();
  // AbreReceitas returns early when receivables are waiting, so the totals and buttons are
  // refreshed here as well; the payable's value may just have changed.
  AtualizaTotais();
  AtualizaBotoes();
}

void TfrmMovFinRateio::dsetSingleBeforeClose() {
  // Closing the list is refused while changes wait (apply, reject and
  // confirm deal with them first).
  if (dsetSingle->UpdatesPending()) throw Exception(QStringLiteral("Confirme ou Rejeite as alterações!"));
}

// Settles open edits, checks the totals, sorts the receivables into kept, new and deleted, and
// writes everything in one transaction. A failed check or write leaves by exception before the
// caches and flags are touched, so the user can correct the data and confirm again, or reject.
void TfrmMovFinRateio::btnConfirmarClick() {
  if (conv::EmEdicao(*dsetSingle)) dsetSingle->Post();
  if (conv::EmEdicao(*queReceitas)) queReceitas->Post();
  if (Vazio()) return;
  AtualizaTotais();
  const Decimal despesa = Decimal::De(V("VLRDESDOB").toDouble());
  rateioParceiros::ConfereTotais(despesa, TotalReceitas);
  const qint64 nuFin = I("NUFIN");
  // The shares as the window holds them, and those it deleted.
  QList<rateioParceiros::TReceita> receitas, excluidas;
  QSet<qint64> presentes;
  const db::Query& r = *queReceitas;
  const int iNuFin = r.FieldByName(QStringLiteral("NUFIN")).Index();
  const int iCodParc = r.FieldByName(QStringLiteral("CODPARC")).Index();
  const int iValor = r.FieldByName(QStringLiteral("VLRDESDOB")).Index();
  for (int i = 0; i < r.RecordCount(); ++i) {
    rateioParceiros::TReceita x;
    x.NuFin = r.ValueAt(i, iNuFin).toLongLong();
    x.CodParc = r.ValueAt(i, iCodParc).toLongLong();
    x.Valor = Decimal::De(r.ValueAt(i, iValor).toDouble());
    // A row counts as kept only if its number was in the snapshot. With 10 and 11 read and the
    // window now showing 10 and a row numbered 0, title 10 is kept, the other is new and 11 ends
    // up in excluidas.
    if (x.NuFin != 0 && lidas_.contains(x.NuFin)) {
      // Kept rows carry both the current and the read values, so the two can be compared when
      // writing.
      x.CodParcLido = lidas_.value(x.NuFin).first;
      x.ValorLido = lidas_.value(x.NuFin).second;
      presentes.insert(x.NuFin);
    } else {
      x.NuFin = 0;
      // New rows need all their columns, because no stored title exists to take them from. The
      // keys are in upper case so that lookups do not depend on how the query spells a name.
      for (int k = 0; k < r.FieldCount(); ++k)
        if (!r.Fields(k).IsCalculated()) x.Colunas.insert(r.Fields(k).FieldName().toUpper(), r.ValueAt(i, k));
    }
    receitas << x;
  }
  for (auto it = lidas_.cbegin(); it != lidas_.cend(); ++it)
    if (!presentes.contains(it.key())) {
      rateioParceiros::TReceita x;
      x.NuFin = it.key();
      x.CodParc = x.CodParcLido = it.value().first;
      x.Valor = x.ValorLido = it.value().second;
      excluidas << x;
    }
  db::Connection& c = Db();
  {
    db::Transaction tr(c);
    // When only receivables changed, the payable is neither written nor has its taxes worked out
    // again. Otherwise it goes first, inside the same transaction as its receivables.
    if (pagarPendente_) {
      EscreveTituloGuardado(novoPendente_, espelhoPendente_);
      Impostos().CalculaImpostosFinanceiro(nuFin, static_cast<int>(I("CODEMP")), T("PROVISAO"), V("VLRDESDOB").toDouble(),
                                           static_cast<int>(I("CODPARC")), static_cast<int>(I("CODTIPOPER")));
    }
    rateioParceiros::Confirma(c, nuFin, receitas, {}, excluidas);
    tr.Commit();
  }
  // The caches are marked as written only after the database commit. This must precede the
  // reopening, because dsetSingleBeforeClose refuses to close a list with waiting changes.
  dsetSingle->CommitUpdates();
  queReceitas->CommitUpdates();
  novoPendente_ = pagarPendente_ = false;
  espelhoPendente_.clear();
  // Read again: the new receivables got their numbers.
  queReceitas->Close();
  ReabreNoTitulo(nuFin);
  AtualizaBotoes();
}

// Can be called at any moment, including from the destructor: lists that are missing or closed are
// skipped. On each list the open edit is cancelled before the cache. The receivables go first,
// since a payable that moves while they have waiting changes is refused by BeforeScroll.
void TfrmMovFinRateio::DescartaPendentes() {
  if (queReceitas && queReceitas->Active()) {
    if (conv::EmEdicao(*queReceitas)) queReceitas->Cancel();
    if (queReceitas->UpdatesPending()) queReceitas->CancelUpdates();
  }
  if (dsetSingle && dsetSingle->Active()) {
    if (conv::EmEdicao(*dsetSingle)) dsetSingle->Cancel();
    if (dsetSingle->UpdatesPending()) dsetSingle->CancelUpdates();
  }
  novoPendente_ = pagarPendente_ = false;
  espelhoPendente_.clear();
}

void TfrmMovFinRateio::btnRejeitarClick() {
  DescartaPendentes();
  queReceitas->Close();
  if (dsetSingle->Active()) {
    // Closing and opening reads the payables anew; the receivables return through the AfterScroll
    // handler.
    dsetSingle->Close();
    dsetSingle->Open();
  }
  AtualizaTotais();
  AtualizaBotoes();
}

// Any answer other than yes rejects the changes. A confirmation that fails leaves by its
// exception, so the caller gets no result and the window is not closed.
bool TfrmMovFinRateio::FechaRateio() {
  if (!Pendente() && !conv::EmEdicao(*dsetSingle) && !conv::EmEdicao(*queReceitas)) return true;
  if (ui::MessageDlg(QStringLiteral("Confirma as alterações pendentes?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) ==
      ui::mrYes)
    btnConfirmarClick();
  else
    btnRejeitarClick();
  return true;
}

// Pending changes are settled before the inherited question is asked, so that one finds the caches
// empty.
bool TfrmMovFinRateio::FormCloseQuery() { return FechaRateio() && TfrmMovFinFilho::FormCloseQuery(); }

// Saves the parameters before the inherited teardown, while the two edit boxes can still be read.
void TfrmMovFinRateio::FormDestroy() {
  Ignora("TfrmMovFinRateio::FormDestroy", "the parameters of a window closing are written when they can be",
         [this] { SalvaPreferenciasRateio(); });
  TfrmMovFinFilho::FormDestroy();
}

// ---- one title -----------------------------------------------------------------------------

std::function<int(TfrmMovFinRateioUnico&)> TfrmMovFinRateioUnico::ExecutaModal = [](TfrmMovFinRateioUnico& j) {
  return j.Dialogo->exec();
};

// The base constructor has already copied the column part for the receivables, so the payable's
// SQL can now be changed freely, as long as it happens before FormCreate.
TfrmMovFinRateioUnico::TfrmMovFinRateioUnico(QWidget* parent) : TfrmMovFinRateio(parent, QLatin1Char('E')) {
  setObjectName(QStringLiteral("frmMovFinRateioUnico"));
  QStringList& sql = dsetSingle->SQL;
  int linha = 0;
  while (linha < sql.size() && !sql[linha].contains(QLatin1String("WHERE"))) ++linha;
  // Everything from the WHERE line on is replaced, sorting included, as one title number selects
  // at most the single payable asked for.
  sql = sql.mid(0, linha) + QStringList{QStringLiteral("WHERE NUFIN = :NUFIN"), QStringLiteral("AND FIN.CODPARC = PAR.CODPARC")};
  // Without this, a payable that has no group yet would be filtered out and could not get its
  // first receivables here.
  CondicoesFixas.clear();
  FormCreate();
  SetPodeIncluir(true);
  SetPodeAlterar(true);
  SetPodeExcluir(true);
  SetPodeEspeciais(true);
  panFiltros->hide();
  setContextMenuPolicy(Qt::NoContextMenu);
  ConcluiCriacao();
  btnSair->show();
}

// Loads one payable, and may be called again for another. Discarding comes first because closing
// with waiting changes is refused; the receivables follow from the scroll after opening.
void TfrmMovFinRateioUnico::Prepara(qint64 nuFinDespesa) {
  DescartaPendentes();
  queReceitas->Close();
  dsetSingle->Close();
  dsetSingle->ParamByName(QStringLiteral("NUFIN")).SetValue(nuFinDespesa);
  dsetSingle->Open();
}

int TfrmMovFinRateioUnico::Executa(qint64 nuFin, int recDesp) {
  qint64 despesa = nuFin;
  // Only the payable can be edited in this window, so a receivable is first traced to the payable
  // of its group; other titles are opened directly.
  if (recDesp == 1) {
    despesa = rateioParceiros::DespesaDoRateio(DmTSI().dba, nuFin);
    if (despesa == 0) throw Exception(QStringLiteral("Não foi encontrado um título de Despesa, para esta Receita!"));
  }
  auto* d = new frmMovFinRateio::TdlgRateio();
  d->setObjectName(QStringLiteral("dlgMovFinRateio"));
  auto* j = new TfrmMovFinRateioUnico(d);
  // Until this is set, the dialog would close without asking about pending changes.
  d->janela = j;
  d->setWindowTitle(j->windowTitle());
  auto* l = new QVBoxLayout(d);
  l->setContentsMargins(2, 2, 2, 2);
  l->addWidget(j, 1);
  d->resize(980, 560);
  j->Dialogo = d;
  // Goes through TdlgRateio::reject, so leaving by the button asks the same question as closing
  // the dialog.
  QObject::connect(j->btnSair, &QPushButton::clicked, d, [d] { d->reject(); });
  // The dialog has no parent, so this pointer owns it, and with it the window that is its child.
  // Both are gone when the method returns or when Prepara throws, so neither may be used
  // afterwards.
  std::unique_ptr<QDialog> dono(d);
  j->Prepara(despesa);
  return ExecutaModal(*j);
}

// Must run before the window can be created by its class name; the widget given to the factory
// becomes the parent of the new window.
void RegistraRateioParceiros() {
  ui::RegistraClasse(QStringLiteral("TfrmMovFinRateio"), [](QWidget* p) -> QWidget* { return new TfrmMovFinRateio(p); });
}
