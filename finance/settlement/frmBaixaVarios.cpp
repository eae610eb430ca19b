// The payment with several titles of the write-off window: the payments
// grid on queGrid (the title's own row first, the rows the user adds after
// it), entering and leaving the mode, the row checks, the cheque band typed
// into a row's history or read by the cheque dialog, and the totals.
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/dadosforms.h"
#include "base/f1DBSD.h"
#include "base/servicos/IFrmCmc7.h"
#include "finance/settlement/dmValidacaoProcedure.h"
#include "finance/settlement/frmBaixa.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

using num::Decimal;

namespace {

// A missing or null field counts as zero. Rounding to 4 places keeps floating-point residue out of
// the sums and comparisons below.
Decimal Valor(const db::Field* f) { return f && !f->IsNull() ? Decimal::De(f->AsFloat()).ArredondaLonge(4) : Decimal(); }

// F4 in the payments grid opens the cheque dialog for the current row.
class TeclaCheque : public QObject {
 public:
  // The window is also the QObject parent, so it deletes the filter and janela_ cannot outlive it.
  TeclaCheque(TfrmBaixa* janela) : QObject(janela), janela_(janela) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    // F4 is consumed here, so the grid does not act on it as well. Passing true opens the dialog
    // whatever the row's title type is.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F4) {
      Protegido([this] { janela_->LeBandaCMC7(true); });
      return true;
    }
    return QObject::eventFilter(o, e);
  }

 private:
  TfrmBaixa* janela_;
};

}  // namespace

// Needs GridTitulos, queGrid, queBaixa, ediConta and btnVariosTitulos to exist already. It is
// meant to run once per window: it wraps the existing AfterOpen and OnExit handlers, and a second
// call would wrap its own.
void TfrmBaixa::MontaVariosTitulos() {
  griPagamentos = GridTitulos;
  quelTSICTA = new db::Query(this, &DmTSI().dba);
  quelTSICTA->setObjectName(QStringLiteral("quelTSICTA"));
  // Lists active accounts without a currency. One marked EXCLUSIVA must belong to the write-off's
  // company; the others may belong to any company. In both cases CODOPEREXCL must be 0 or the
  // logged user. The parameters are filled when the mode is switched.
  quelTSICTA->SQL = {QStringLiteral(
      "SELECT DESCRICAO AS LOONOME, CODCTABCOINT, CODBCO, CODEMP, CODOPEREXCL, CLASSE FROM TSICTA WHERE ATIVA = 'S'"
      " AND (CODMOEDA = 0 OR CODMOEDA IS NULL) AND ( ( EXCLUSIVA = 'N' AND ( CODOPEREXCL = 0 OR CODOPEREXCL = :CODUSU ) )"
      " OR ( EXCLUSIVA = 'S' AND CODEMP = :CODEMP AND ( CODOPEREXCL = 0 OR CODOPEREXCL = :CODUSU ) ) )"
      " ORDER BY CODCTABCOINT")};

  // The panel takes the grid's place: the navigator, the grid and the totals.
  panVariasFormPag = new QWidget(griPagamentos->parentWidget());
  panVariasFormPag->setObjectName(QStringLiteral("panVariasFormPag"));
  // replaceWidget hands back the old layout item, which the caller must delete. The grid itself
  // survives and moves into the panel's layout below.
  if (QLayout* l = griPagamentos->parentWidget()->layout()) delete l->replaceWidget(griPagamentos, panVariasFormPag);
  auto* caixa = new QVBoxLayout(panVariasFormPag);
  caixa->setContentsMargins(0, 0, 0, 0);
  navPagamentos = new TDBNavegador(panVariasFormPag);
  navPagamentos->setObjectName(QStringLiteral("navPagamentos"));
  navPagamentos->SetDataSet(queGrid);
  navPagamentos->MostraSomente({QStringLiteral("nbFirst"), QStringLiteral("nbPrior"), QStringLiteral("nbNext"),
                                QStringLiteral("nbLast"), QStringLiteral("nbInsert"), QStringLiteral("nbDelete"),
                                QStringLiteral("nbEdit"), QStringLiteral("nbPost"), QStringLiteral("nbCancel")});
  caixa->addWidget(navPagamentos);
  caixa->addWidget(griPagamentos, 1);
  auto* totais = new QHBoxLayout;
  auto negrito = [this](const QString& texto, const char* nome) {
    auto* l = new QLabel(texto, panVariasFormPag);
    if (nome) l->setObjectName(QLatin1String(nome));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
  };
  totais->addWidget(negrito(QStringLiteral("Total:"), nullptr));
  lblTotalFormPag = negrito(QString(), "lblTotalFormPag");
  lblTotalFormPag->setMinimumWidth(80);
  totais->addWidget(lblTotalFormPag);
  totais->addSpacing(16);
  totais->addWidget(negrito(QStringLiteral("Diferença:"), nullptr));
  lblDiferenca = negrito(QString(), "lblDiferenca");
  lblDiferenca->setMinimumWidth(80);
  totais->addWidget(lblDiferenca);
  totais->addStretch();
  caixa->addLayout(totais);
  // The navigator, the button and the grid all start disabled; btnVariasFormPagClick and
  // HabilitaVariosTitulos open them.
  navPagamentos->setEnabled(false);
  griPagamentos->installEventFilter(new TeclaCheque(this));

  // The grid's events.
  queGrid->OnNewRecord = [this](db::DataSet&) { queGridNewRecord(); };
  queGrid->BeforePost = [this](db::DataSet&) { queGridBeforePost(); };
  queGrid->AfterPost = [this](db::DataSet&) { queGridAfterPost(); };
  // A deletion changes the same totals as a post, so both events share one handler.
  queGrid->AfterDelete = [this](db::DataSet&) { queGridAfterPost(); };
  queGrid->BeforeDelete = [this](db::DataSet&) { queGridBeforeDelete(); };
  // The handler already installed is kept and called first, so that the window's own layout work
  // still happens and the captions below are applied over it.
  const db::DataSetEvent layout = queGrid->AfterOpen;
  queGrid->AfterOpen = [this, layout](db::DataSet& ds) {
    if (layout) layout(ds);
    static const QHash<QString, QString> rotulos = {
        {QStringLiteral("VLRBAIXA"), QStringLiteral("Valor Baixa")},    {QStringLiteral("CODTIPTIT"), QStringLiteral("Tipo Título")},
        {QStringLiteral("NOSSONUM"), QStringLiteral("Nro Documento")},  {QStringLiteral("HISTORICO"), QStringLiteral("Histórico")},
        {QStringLiteral("DHBAIXA"), QStringLiteral("Data da Baixa")},   {QStringLiteral("CODBCO"), QStringLiteral("Banco")},
        {QStringLiteral("CODBARRA"), QStringLiteral("Código de Barras")}, {QStringLiteral("CODCTABCOINT"), QStringLiteral("Conta Bancária")}};
    for (auto it = rotulos.cbegin(); it != rotulos.cend(); ++it)
      if (db::Field* f = queGrid->FindField(it.key())) f->DisplayLabel = it.value();
    // The hooks and captions are applied at each open, because leaving the mode closes and reopens
    // queGrid.
    if (db::Field* f = queGrid->FindField(QStringLiteral("DHBAIXA"))) f->EditMask = QStringLiteral("!99/99/9999;1;_");
    if (db::Field* f = queGrid->FindField(QStringLiteral("HISTORICO")))
      f->OnChange = [this](db::Field&) { Protegido([this] { queGridHISTORICOChange(); }); };
  };
  // Leaving the title type's column reads the cheque when the type asks.
  if (auto* g = qobject_cast<TTovGrade*>(griPagamentos)) {
    // The connection belongs to one selection model, and a Qt view gets another when its model is
    // replaced. It is therefore made again on ModelReset.
    auto liga = [this, g] {
      if (!g->selectionModel()) return;
      connect(g->selectionModel(), &QItemSelectionModel::currentChanged, this,
              [this, g](const QModelIndex& atual, const QModelIndex& anterior) {
                // Only a change of column counts as leaving it: moving down from one row's title
                // type to the next row's does not open the cheque dialog.
                if (!anterior.isValid() || atual.column() == anterior.column() || !g->Modelo()) return;
                if (const db::Field* f = g->Modelo()->FieldAt(anterior.column()))
                  Protegido([this, nome = f->FieldName()] { griPagamentosColExit(nome); });
              });
    };
    liga();
    connect(queGrid, &db::DataSet::ModelReset, this, liga);
  }

  // Leaving the account puts it on every row under SUBSTCONTA (after what
  // the window already does there).
  const std::function<void()> contaAntes = ediConta->OnExit;
  ediConta->OnExit = [this, contaAntes] {
    if (contaAntes) contaAntes();
    ediContaExit();
  };

  btnVariosTitulos->setToolTip(QString());
  btnVariosTitulos->setEnabled(false);
  connect(btnVariosTitulos, &QPushButton::clicked, this, [this] { Protegido([this] { btnVariasFormPagClick(); }); });
  griPagamentos->setEnabled(false);
}

// Sets whether the button can be used. With 100.00 due, a payment of 100.00 or 105.00 enables it
// and 99.99 does not; nothing due disables it. While the mode is on it stays enabled, since the
// same button is the way out.
void TfrmBaixa::HabilitaVariosTitulos() {
  if (!btnVariosTitulos || !queBaixa->Active() || queBaixa->IsEmpty()) return;
  // Only a full payment can be split.
  btnVariosTitulos->setEnabled(TagVariasFormPag == 1 ||
                               (!ValorDevido.Zero() && !(Valor(queBaixa->FindField(QStringLiteral("VLRBAIXA"))) < ValorDevido)));
}

// Switches the mode on or off according to TagVariasFormPag. The checks and the reopening of the
// account list come before the branch, so they run in both directions.
void TfrmBaixa::btnVariasFormPagClick() {
  TDmTSI& dm = DmTSI();
  TdmTGF& fin = dmTGF();
  const qint64 nuFin = queBaixa->FieldByName(QStringLiteral("NUFIN")).AsInteger();
  bool devolucao = false;
  // The cheque movements are queried only when the parameter does not already allow them;
  // otherwise devolucao stays false.
  if (!fin.ParametrosFinanceiro.BaixaDevChequeVariosTitulos)
    devolucao = dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFMDC WHERE NUFINORIG = :NUFIN OR NUFINDESP = :NUFIN"
                                                  " OR NUFINREC = :NUFIN"),
                                   {{QStringLiteral("NUFIN"), {nuFin}}})
                    .toLongLong() > 0;
  const int codMoeda = static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODMOEDA")).AsInteger());
  // MoedaVariavel is asked only for a currency other than 0, thanks to the short-circuit.
  lancamentoBaixa::ConfereVariosTitulos(devolucao, fin.ParametrosFinanceiro.BaixaDevChequeVariosTitulos,
                                        queBaixa->FieldByName(QStringLiteral("DHBAIXA")).AsDateTime(),
                                        queBaixa->FieldByName(QStringLiteral("DTVENC")).AsDateTime(), codMoeda,
                                        codMoeda != 0 && fin.MoedaVariavel(codMoeda));
  // Reopened with the present company and user, because queGridBeforePost looks up the typed
  // account in this result.
  quelTSICTA->Close();
  quelTSICTA->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(CodEmpBaixa());
  quelTSICTA->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  quelTSICTA->Open();

  if (TagVariasFormPag != 1) {
    // The row's account is typed only on a payable under BXDESPDIGCTA with
    // an account of no currency.
    if (db::Field* f = queGrid->FindField(QStringLiteral("CODCTABCOINT"))) {
      // An account query that is closed or lacks CODMOEDA counts as not meeting the condition, so
      // the column stays hidden.
      const bool semMoeda = queCta->Active() && queCta->FindField(QStringLiteral("CODMOEDA")) &&
                            queCta->FieldByName(QStringLiteral("CODMOEDA")).AsInteger() == 0;
      // Visibility also decides validation: queGridBeforePost skips its account checks when this
      // column is hidden.
      f->Visible = fin.ParametrosFinanceiro.BaixaDespesaDigitaConta && semMoeda && RecDespOrig == -1;
    }
    if (calMoeda) calMoeda->setEnabled(false);
    // Set before the Post further down, so that queGridAfterPost already adds up the rows and
    // fills the two labels.
    TagVariasFormPag = 1;
    panVariasFormPag->setEnabled(true);
    navPagamentos->setEnabled(true);
    navPagamentos->AtualizaBotoes();
    // The grid takes the focus before the movement's edits are disabled, so
    // that the focus does not pass through the total (which leaves the mode).
    griPagamentos->setEnabled(true);
    griPagamentos->setFocus();
    ediNumDoc->setEnabled(false);
    ediHistorico->setEnabled(false);
    // Cleared before the Post below, which may fill them again. Without that Post they stay blank
    // until the first row is posted or deleted.
    lblTotalFormPag->clear();
    lblDiferenca->clear();
    btnBaixaProduto->setEnabled(false);
    if (fin.ParametrosFinanceiro.ConciliaBaixaAutomatica || fin.ParametrosFinanceiro.SubstituiConta) {
      // The title's own row already exists, so OnNewRecord does not run for it. It gets here the
      // reconciliation date and account that queGridNewRecord gives to added rows.
      queGrid->First();
      if (!conv::EmEdicao(*queGrid)) queGrid->Edit();
      if (fin.ParametrosFinanceiro.ConciliaBaixaAutomatica) {
        db::Field& dt = queGrid->FieldByName(QStringLiteral("DTALTER"));
        // A date value of 0 means no date, and is stored as null.
        if (datConc->Value() != 0) dt.SetAsDateTime(datConc->Value()); else dt.Clear();
      }
      if (fin.ParametrosFinanceiro.SubstituiConta)
        queGrid->FieldByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(ContaBaixa());
      queGrid->Post();
    }
    // The layout is applied again because the account column may just have changed visibility.
    // Record numbers start at 1 and model rows at 0, so record 1 is row 0; the max keeps the index
    // from going negative.
    if (auto* g = qobject_cast<TTovGrade*>(griPagamentos); g && g->Modelo()) {
      g->AplicaLayout();
      // The grid is placed on the paid value.
      for (int c = 0; c < g->Modelo()->columnCount(); ++c)
        if (const db::Field* f = g->Modelo()->FieldAt(c); f && f->FieldName() == QLatin1String("VLRBAIXA"))
          g->setCurrentIndex(g->Modelo()->index(std::max(queGrid->RecNo() - 1, 0), c));
    }
    if (panVariasFormPag->isEnabled()) LeBandaCMC7();
  } else {
    if (calMoeda) calMoeda->setEnabled(true);
    navPagamentos->setEnabled(false);
    // The added rows are discarded.
    queGrid->CancelUpdates();
    // Reopening reads the title's own row again, so values typed into it are lost along with the
    // added rows.
    queGrid->Close();
    queGrid->Open();
    TagVariasFormPag = 0;
    ediNumDoc->setEnabled(true);
    ediHistorico->setEnabled(true);
    griPagamentos->setEnabled(false);
    btnBaixaProduto->setEnabled(true);
    lblTotalFormPag->clear();
    lblDiferenca->clear();
  }
  // Evaluated after the tag has changed: on entry the button stays enabled as the way out, and on
  // exit it depends on the amount paid again.
  HabilitaVariosTitulos();
}

// Does nothing while a row is being inserted or edited, so that the walk does not post something
// the user has not finished.
void TfrmBaixa::ediContaExit() {
  if (!dmTGF().ParametrosFinanceiro.SubstituiConta || !queGrid->Active() || queGrid->IsEmpty() ||
      queGrid->State() != db::DataSetState::Browse)
    return;
  const qint64 conta = ContaBaixa();
  // The current row decides: if it already has the account, no row is rewritten.
  if (queGrid->FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger() == conta) return;
  const int linha = queGrid->RecNo();
  queGrid->DisableControls();
  // Each Post runs the row checks and then queGridAfterPost. In the mode that handler walks the
  // rows itself, but it returns to its starting record, so this walk can go on from there.
  for (queGrid->First(); !queGrid->Eof(); queGrid->Next()) {
    queGrid->Edit();
    queGrid->FieldByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(conta);
    queGrid->Post();
  }
  if (linha > 0) queGrid->SetRecNo(linha);
  queGrid->EnableControls();
}

// Fills an added row in two steps: first a copy of the title's fields with the same name, then the
// values that must differ. The order matters, because the copy would overwrite them.
void TfrmBaixa::queGridNewRecord() {
  TDmTSI& dm = DmTSI();
  const TdmTGF::TParametrosFinanceiro& p = dmTGF().ParametrosFinanceiro;
  // The title's values, where a field takes them.
  for (int i = 0; i < queGrid->FieldCount(); ++i) {
    db::Field& f = queGrid->Fields(i);
    const db::Field* m = queBaixa->FindField(f.FieldName());
    if (!m || m->IsNull()) continue;
    try {
      f.SetValue(m->Value());
    } catch (const std::exception&) {
      // a field that refuses the title's value is left empty
    }
  }
  // Zero marks the row as added, while the title's own row keeps its number. The deletion check
  // and LinhasPagamento compare NUFIN with the title's.
  queGrid->FieldByName(QStringLiteral("NUFIN")).SetAsInteger(0);
  queGrid->FieldByName(QStringLiteral("RECDESP")).SetAsInteger(RecDespOrig);
  // The title's amount must not be copied, or each new row would add the full payment to the
  // total. Until one is typed, the null counts as zero.
  queGrid->FieldByName(QStringLiteral("VLRBAIXA")).Clear();
  if (DataMovimento) queGrid->FieldByName(QStringLiteral("DHMOV")).SetAsDateTime(dm.DataHoraServidor());
  if (p.ConciliaBaixaAutomatica) {
    db::Field& dt = queGrid->FieldByName(QStringLiteral("DTALTER"));
    // Only the day is kept here; the time is dropped.
    if (datConc->Value() != 0) dt.SetAsDateTime(os::DateOf(datConc->Value())); else dt.Clear();
  }
  if (p.SubstituiConta) queGrid->FieldByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(ContaBaixa());
}

// Checks first, then completes the row; an exception leaves the method before any field is filled
// in. It runs for rows the code posts as well as for those the user posts.
void TfrmBaixa::queGridBeforePost() {
  TDmTSI& dm = DmTSI();
  TdmTGF& fin = dmTGF();
  const TdmTGF::TParametrosFinanceiro& p = fin.ParametrosFinanceiro;
  db::Field& tipo = queGrid->FieldByName(QStringLiteral("CODTIPTIT"));
  db::DataSet& tipos = fin.quelTGFTit();
  if (!tipos.Active()) tipos.Open();
  // A missing type and an unknown one give the same message.
  if (tipo.IsNull() || !LocalizaRegistro(tipos, QStringLiteral("CODTIPTIT"), tipo.AsInteger()))
    throw Exception(QStringLiteral("Tipo de título inválido."));
  lancamentoBaixa::ConfereLinhaPagamento(Valor(queGrid->FindField(QStringLiteral("VLRDESDOB"))),
                                         queGrid->FieldByName(QStringLiteral("HISTORICO")).AsString());
  db::Field& dh = queGrid->FieldByName(QStringLiteral("DHBAIXA"));
  // An empty date becomes 0 and skips both date checks. The time is dropped, so the comparisons
  // work on whole days.
  const TDateTime data = dh.IsNull() ? 0 : os::DateOf(dh.AsDateTime());
  if (data != 0) {
    if (!DataDentroJanela(dm, static_cast<int>(p.DiasRetroacao), static_cast<int>(p.DiasFuturo), data))
      throw Exception(QStringLiteral("Data da baixa fora do período permitido !"));
    // With this parameter on, the same day as the title's write-off passes and the next day is
    // refused.
    if (p.JuroObrigatorioTotal && data > os::DateOf(queBaixa->FieldByName(QStringLiteral("DHBAIXA")).AsDateTime()))
      throw Exception(QStringLiteral("O parâmetro de Juro Obrigatório (JUROOBRIG) está ligado.\r\n"
                                     "A Data da Baixa não pode ser posterior à Data da Baixa do título principal."));
  }
  db::Field* conta = queGrid->FindField(QStringLiteral("CODCTABCOINT"));
  // An account that is hidden, zero or equal to the window's own needs no further check.
  if (conta && conta->Visible && conta->AsInteger() != 0 && conta->AsInteger() != ContaBaixa()) {
    // This lookup also positions quelTSICTA on the account found, and CODOPEREXCL is read from
    // that record just below, so it must come first.
    if (!LocalizaRegistro(*quelTSICTA, QStringLiteral("CODCTABCOINT"), conta->AsInteger()))
      throw Exception(QStringLiteral("A conta informada não existe no banco de dados!\r\nVerifique a empresa da baixa."));
    dm.ValidaContaDoCaixa(static_cast<int>(conta->AsInteger()),
                          static_cast<int>(quelTSICTA->FieldByName(QStringLiteral("CODOPEREXCL")).AsInteger()));
    if (queCta->Active() && queCta->FindField(QStringLiteral("CODMOEDA")) &&
        queCta->FieldByName(QStringLiteral("CODMOEDA")).AsInteger() > 0)
      throw Exception(QStringLiteral("A conta da Movimentação Bancária não pode ser em moeda!"));
  }
  // Amounts left null are stored as zero. The two lines after the loop go the other way: a zero
  // date or a zero NURENEG becomes null.
  for (const char* c : {"VLRMULTA", "VLRJURO", "VLRDESC", "CARTAODESC", "DESPCART", "VLRVARCAMBIAL", "VLRMOEDA",
                        "VLRMOEDABAIXA", "VLRMULTALIB", "VLRJUROLIB", "VLRMULTAEMBUT", "VLRJUROEMBUT"})
    if (db::Field* f = queGrid->FindField(QLatin1String(c)); f && f->IsNull()) f->SetAsFloat(0);
  if (db::Field* f = queGrid->FindField(QStringLiteral("DTENTSAI")); f && !f->IsNull() && f->AsDateTime() == 0) f->Clear();
  if (db::Field* f = queGrid->FindField(QStringLiteral("NURENEG")); f && !f->IsNull() && f->AsInteger() == 0) f->Clear();
  // Under ConciliaBaixaAutomatica, DTALTER holds the reconciliation date and must not be
  // overwritten. Otherwise each post stamps it with the server's time.
  if (!p.ConciliaBaixaAutomatica) queGrid->FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(dm.DataHoraServidor());
  const Decimal m2 = Valor(queBaixa->FindField(QStringLiteral("M2")));
  const Decimal desdob = Valor(queBaixa->FindField(QStringLiteral("VLRDESDOB")));
  // Gives the row its share of the title's M2, in proportion to the instalment values. With M2 120
  // on a title of 1000.00, a row of 250.00 gets 120 × 250 / 1000 = 30. A zero on the title skips
  // the step, which also rules out dividing by zero.
  if (!m2.Zero() && !desdob.Zero()) {
    const Decimal novo = m2.Vezes(Valor(queGrid->FindField(QStringLiteral("VLRDESDOB")))).Dividido(desdob).Arredonda(6);
    if (Valor(queGrid->FindField(QStringLiteral("M2"))) != novo) queGrid->FieldByName(QStringLiteral("M2")).SetAsFloat(novo.Valor());
  }
}

// Passes both numbers so the check can tell the title's own row, whose NUFIN equals the title's,
// from an added one, whose NUFIN is 0.
void TfrmBaixa::queGridBeforeDelete() {
  lancamentoBaixa::ConfereExclusaoPagamento(queGrid->FieldByName(QStringLiteral("NUFIN")).AsInteger(),
                                            queBaixa->FieldByName(QStringLiteral("NUFIN")).AsInteger());
}

// Keeps TotalPago up to date. Outside the mode there is one payment, so its value is the total;
// inside it, all rows are added up.
void TfrmBaixa::queGridAfterPost() {
  if (TagVariasFormPag != 1) {
    TotalPago = Valor(queGrid->FindField(QStringLiteral("VLRBAIXA")));
    return;
  }
  // The rows walked without moving the grid.
  const int linha = queGrid->RecNo();
  queGrid->DisableControls();
  Decimal total;
  for (queGrid->First(); !queGrid->Eof(); queGrid->Next()) total += Valor(queGrid->FindField(QStringLiteral("VLRBAIXA")));
  // The sum leaves the cursor at the end, so it goes back to the row just posted. ediContaExit
  // relies on this during its own walk.
  if (linha > 0) queGrid->SetRecNo(linha);
  queGrid->EnableControls();
  lblTotalFormPag->setText(os::FormatFloat(QStringLiteral("0.00"), total.Valor()));
  // The difference is the rows' total minus the title's payment: rows of 300.00 and 150.00 against
  // 500.00 show -50.00, and a positive figure means too much was entered.
  lblDiferenca->setText(os::FormatFloat(QStringLiteral("0.00"), (total - Valor(queBaixa->FindField(QStringLiteral("VLRBAIXA")))).Valor()));
  TotalPago = total;
}

// Runs on each change of the history. Text without a recognised cheque band leaves the number and
// bank as they are.
void TfrmBaixa::queGridHISTORICOChange() {
  const auto banda = lancamentoBaixa::BandaNoHistorico(queGrid->FieldByName(QStringLiteral("HISTORICO")).AsString());
  if (!banda) return;
  queGrid->FieldByName(QStringLiteral("NOSSONUM")).SetAsString(banda->NossoNum);
  queGrid->FieldByName(QStringLiteral("CODBCO")).SetAsInteger(banda->CodBco);
}

void TfrmBaixa::griPagamentosColExit(const QString& coluna) {
  if (coluna == QLatin1String("CODTIPTIT")) LeBandaCMC7();
}

// Opens the cheque dialog for the current row and copies its data if confirmed. With qualquerTipo
// false, the row's title type must have INFCMC7 = 'S'; a null type or one not found gives an empty
// text and no dialog.
void TfrmBaixa::LeBandaCMC7(bool qualquerTipo) {
  if (!queGrid->Active() || queGrid->IsEmpty()) return;
  if (!qualquerTipo) {
    const QVariant inf = DmTSI().dba.SelectValue(
        QStringLiteral("SELECT INFCMC7 FROM TGFTIT TIT WHERE CODTIPTIT = :CODTIPTIT"),
        {{QStringLiteral("CODTIPTIT"), {queGrid->FieldByName(QStringLiteral("CODTIPTIT")).AsInteger()}}});
    if (inf.toString().trimmed() != QLatin1String("S")) return;
  }
  std::unique_ptr<TfrmCmc7> cheque = RegistroFrmCmc7::Nova();
  // The parameter chooses the date the dialog proposes: 1 takes the title's due date, anything
  // else its write-off date.
  const bool dataCheque = DmTSI().ParamInteiro(QStringLiteral("CMC7DTCHEQUE")) == 1;
  cheque->DataPadrao = os::ToQDateTime(queBaixa->FieldByName(dataCheque ? QStringLiteral("DTVENC") : QStringLiteral("DHBAIXA")).AsDateTime()).date();
  cheque->CodParc = queBaixa->FieldByName(QStringLiteral("CODPARC")).AsInteger();
  db::Field* dh = queGrid->FindField(QStringLiteral("DHBAIXA"));
  const bool visivel = dh && dh->Visible;
  // The date column is shown while the dialog is open and then put back as it was, whether or not
  // the user confirmed.
  if (dh) dh->Visible = true;
  const bool ok = cheque->Executa();
  if (dh) dh->Visible = visivel;
  if (ok) PreencheDadosCheque(*cheque);
}

void TfrmBaixa::PreencheDadosCheque(const TfrmCmc7& cheque) {
  // A row the user was already editing is left in edit for them to post. Otherwise the method
  // opens and posts it itself, which runs the checks of queGridBeforePost.
  const bool editando = conv::EmEdicao(*queGrid);
  if (!editando) queGrid->Edit();
  queGrid->FieldByName(QStringLiteral("NOSSONUM")).SetAsString(cheque.NumeroCheque);
  queGrid->FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(cheque.ValorCheque.Valor());
  // Without a valid cheque date the row keeps the one it has.
  if (cheque.DataCheque.isValid()) queGrid->FieldByName(QStringLiteral("DHBAIXA")).SetAsDateTime(os::FromQDateTime(QDateTime(cheque.DataCheque, QTime(0, 0))));
  queGrid->FieldByName(QStringLiteral("CODBARRA")).SetAsString(cheque.Banda);
  // The dialog's type, when not 0, replaces the row's only if the row's description lacks the word
  // "cheque" in any letter case: "Cheque pré" would stay, "Dinheiro" would be replaced.
  if (cheque.CodTipTitCheque != 0) {
    const QString descr = DmTSI().dba.SelectValue(
        QStringLiteral("SELECT DESCRTIPTIT FROM TGFTIT WHERE CODTIPTIT = :CODTIPTIT"),
        {{QStringLiteral("CODTIPTIT"), {queGrid->FieldByName(QStringLiteral("CODTIPTIT")).AsInteger()}}}).toString();
    if (!descr.toUpper().contains(QLatin1String("CHEQUE")))
      queGrid->FieldByName(QStringLiteral("CODTIPTIT")).SetAsInteger(cheque.CodTipTitCheque);
  }
  if (!editando) queGrid->Post();
  griPagamentos->viewport()->update();
}

// Copies the payment rows out of the grid for the caller. The result is empty outside the mode, so
// an empty vector means there is no split.
std::vector<lancamentoBaixa::TLinha> TfrmBaixa::LinhasPagamento() {
  std::vector<lancamentoBaixa::TLinha> linhas;
  if (TagVariasFormPag != 1 || !queGrid->Active()) return linhas;
  // Posts a row still in edit so that its values are included; a failed row check therefore raises
  // its exception from here.
  if (conv::EmEdicao(*queGrid)) queGrid->Post();
  const qint64 nuFin = queBaixa->FieldByName(QStringLiteral("NUFIN")).AsInteger();
  const int atual = queGrid->RecNo();
  queGrid->DisableControls();
  // The title's own row first, the added ones after it in the grid's order.
  std::vector<lancamentoBaixa::TLinha> novas;
  for (queGrid->First(); !queGrid->Eof(); queGrid->Next()) {
    lancamentoBaixa::TLinha l;
    l.Poe(QStringLiteral("NUFIN"), queGrid->FieldByName(QStringLiteral("NUFIN")).AsInteger());
    l.Poe(QStringLiteral("VLRBAIXA"), Valor(queGrid->FindField(QStringLiteral("VLRBAIXA"))));
    for (const char* c : {"CODTIPTIT", "CODBCO", "CODCTABCOINT"})
      if (db::Field* f = queGrid->FindField(QLatin1String(c))) {
        // A null is passed on as a typed null, so the key is present with no value. A column that
        // queGrid lacks gets no key at all.
        if (f->IsNull()) l.v[QLatin1String(c)] = {QVariant(), db::FieldType::Integer};
        else l.Poe(QLatin1String(c), f->AsInteger());
      }
    for (const char* c : {"NOSSONUM", "HISTORICO", "CODBARRA"})
      if (db::Field* f = queGrid->FindField(QLatin1String(c))) {
        if (f->IsNull()) l.v[QLatin1String(c)] = {QVariant(), db::FieldType::String};
        else l.Poe(QLatin1String(c), f->AsString());
      }
    // Dates differ from the fields above: when null or zero they are left out instead of being
    // passed as null.
    for (const char* c : {"DHBAIXA", "DTALTER"})
      if (db::Field* f = queGrid->FindField(QLatin1String(c)); f && !f->IsNull() && f->AsDateTime() != 0)
        l.PoeData(QLatin1String(c), os::ToQDateTime(f->AsDateTime()));
    // The NUFIN match separates the title's own row from the added ones, so it comes first even if
    // the grid's order differs.
    if (l.I(QStringLiteral("NUFIN")) == nuFin) linhas.push_back(l); else novas.push_back(l);
  }
  if (atual > 0) queGrid->SetRecNo(atual);
  queGrid->EnableControls();
  for (auto& l : novas) linhas.push_back(l);
  return linhas;
}
