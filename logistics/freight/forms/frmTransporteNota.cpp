/*
 * Keeps the transport rows of a note, documents in one form and pickup or delivery places in the
 * other, in step with the note header's dataset. The base class does the shared work: it reopens
 * the rows when the header moves to another note, checks rights, asks the host before a confirmed
 * note changes and numbers new rows. The derived constructors set the query, lookups and search
 * buttons and call Monta last, because it opens the dataset. ligado_ says whether the form follows
 * the header; it goes off while a row is being changed and comes back with Reabre or a cancel.
 */
#include "logistics/freight/forms/frmTransporteNota.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/componentes/editorComBotao.h"
#include "base/conversoes.h"
#include "base/f1DBSD.h"
#include "base/forms/tovr1DB.h"
#include "base/frmPesq.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/tsi/Listas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace frmTransporteNota {

// Names without a field in the dataset are skipped, so a list may mention a column that is not
// there.
void Rotulos(db::DataSet& ds, const QList<QPair<const char*, const char*>>& rotulos) {
  for (const auto& [campo, rotulo] : rotulos)
    if (db::Field* f = ds.FindField(QLatin1String(campo))) f->DisplayLabel = QString::fromUtf8(rotulo);
}

// Accepts a null dataset, which counts as not being edited, so callers can pass the header without
// testing it.
bool EmEdicao(const db::DataSet* d) {
  return d && (d->State() == db::DataSetState::Edit || d->State() == db::DataSetState::Insert);
}

// The codes are not continuous: 4 is followed by 9. The list feeds both the combo box and the text
// shown in the grid, so the two agree.
const QList<QPair<const char*, const char*>> kTiposTransporte{{"0", "Rodoviário"}, {"1", "Ferroviário"},
                                                              {"2", "Aquaviário"}, {"3", "Dutoviário"},
                                                              {"4", "Aéreo"},      {"9", "Outros"}};

// Code 9 gives "Outros"; a code outside the list, such as 7, is shown as it is rather than hidden.
QString TextoTipoTransporte(const QString& codigo) {
  for (const auto& [c, t] : kTiposTransporte)
    if (codigo == QLatin1String(c)) return QString::fromUtf8(t);
  return codigo;
}

}  // namespace frmTransporteNota

using namespace frmTransporteNota;

// Replaceable, so that a search can be answered without opening the window; the default runs it
// modally.
std::function<int(TfrmPesq&)> TfrmTransporteNota::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };

// Leaves the form unfinished on purpose: the query is not known yet, so building the window and
// loading the rows wait for Monta.
TfrmTransporteNota::TfrmTransporteNota(QWidget* anfitriao, db::DataSet* cabecalho, QWidget* folha,
                                       transporte::Tabela tabela)
    : TfTovrSubForm(folha), Cabecalho(cabecalho), Anfitriao(anfitriao), TabelaTransporte(tabela) {
  dsetSingle->AfterDelete = [this](db::DataSet&) { dsetSingleAfterDelete(); };
}

// Must be the last call of a derived constructor. It ends by opening the dataset, and by then the
// SQL, the lookup fields and the handlers for field definition and opening have to be in place.
void TfrmTransporteNota::Monta(QWidget* folha) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  nav = new TDBNavegador(this);
  nav->setObjectName(QStringLiteral("nav"));
  nav->SetDataSet(dsetSingle);
  connect(dsetSingle, &db::DataSet::StateChanged, nav, &TDBNavegador::AtualizaBotoes);
  connect(dsetSingle, &db::DataSet::CurrentRowChanged, nav, &TDBNavegador::AtualizaBotoes);
  // Insert and refresh are the form's own, not the navigator's.
  if (auto* inserir = nav->findChild<QToolButton*>(QStringLiteral("nbInsert"))) {
    // The navigator's own click handler is removed first; with both connected, one click would
    // insert twice.
    disconnect(inserir, &QToolButton::clicked, nav, nullptr);
    connect(inserir, &QToolButton::clicked, this, [this] { Protegido([this] { navInsereClick(); }); });
  }
  if (auto* atualizar = nav->findChild<QToolButton*>(QStringLiteral("nbRefresh"))) {
    disconnect(atualizar, &QToolButton::clicked, nav, nullptr);
    connect(atualizar, &QToolButton::clicked, this, [this] { Protegido([this] { navAtualizaClick(); }); });
  }
  layout->addWidget(nav);
  layout->addWidget(gri1);
  gri1->show();
  FormCreate();
  // The header's rights, not the sub-form's own.
  if (auto* host = dynamic_cast<TfTovrSubForm*>(Anfitriao.data())) {
    // Copied after FormCreate, so that the host's rights are the ones left standing. A host of
    // another kind leaves this form's rights untouched.
    SetPodeIncluir(host->PodeIncluir());
    SetPodeAlterar(host->PodeAlterar());
    SetPodeExcluir(host->PodeExcluir());
    SetPodeProp(host->PodeProp());
    SetPodeEspeciais(host->PodeEspeciais());
  }
  if (folha) {
    // A widget accepts a single layout, so one already on the sheet is reused.
    QLayout* l = folha->layout() ? folha->layout() : new QVBoxLayout(folha);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(this);
  }
  // Master and detail: the rows follow the header's current note.
  if (Cabecalho) SegueMestre(*Cabecalho, this, [this] { NotaDoCabecalhoMudou(); }, true);
  Reabre();
}

// Returns 0 for "no note": header absent, closed or empty, or its number missing or null. The
// other methods test for that 0.
qint64 TfrmTransporteNota::NuNota() const {
  if (!Cabecalho || !Cabecalho->Active() || Cabecalho->IsEmpty()) return 0;
  const db::Field* f = Cabecalho->FindField(QStringLiteral("NUNOTA"));
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

// Status "L" is what counts as confirmed here. Without a current header row the answer is false,
// so the stricter checks do not apply.
bool TfrmTransporteNota::NotaConfirmada() const {
  if (!Cabecalho || !Cabecalho->Active() || Cabecalho->IsEmpty()) return false;
  const db::Field* f = Cabecalho->FindField(QStringLiteral("STATUSNOTA"));
  return f && f->AsString().trimmed() == QLatin1String("L");
}

bool TfrmTransporteNota::NotaEmEdicao() const { return EmEdicao(Cabecalho); }

// Loads the rows of the header's current note and resumes following it. The dataset is closed
// before the parameter changes, and any row still in edition would be lost, so callers check for
// that first. A header in edition keeps the form enabled even without a number, because inserting
// a row posts the header.
void TfrmTransporteNota::Reabre() {
  ligado_ = true;
  dsetSingle->Close();
  dsetSingle->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota());
  dsetSingle->Open();
  // Nothing to add to while the header holds no note.
  setEnabled(NuNota() != 0 || NotaEmEdicao());
}

// Header moves are ignored while a row is being changed. Posting the header from within an insert
// or a post also arrives here, and reopening then would throw the new row away.
void TfrmTransporteNota::NotaDoCabecalhoMudou() {
  if (!ligado_ || EmEdicao(dsetSingle)) return;
  setEnabled(NuNota() != 0 || NotaEmEdicao());
  // The same note again needs no new query: going from 100 to 100 keeps the rows and the cursor,
  // going to 101 reopens them.
  if (dsetSingle->Active() && dsetSingle->ParamByName(QStringLiteral("NUNOTA")).AsInteger() == NuNota()) return;
  Reabre();
}

// Asks the host whether the confirmed note may change, and returns normally only if it agrees; a
// refusal leaves by exception and so stops the dataset operation that called it.
void TfrmTransporteNota::AvisaAnfitriao() {
  // The header runs its own checks before a change of a confirmed note.
  if (!Anfitriao) return;
  TEventoMensagemItens evento(ui::MSG_PODE_ALTERAR);
  // Sent, not posted: the answer is needed at once, and the event lives on the stack.
  QCoreApplication::sendEvent(Anfitriao, &evento);
  if (!evento.isAccepted()) {
    // A refusal without a reason stops silently, while one with a reason is carried as the
    // message.
    if (evento.Motivo.isEmpty()) throw EAbort();
    throw Exception(evento.Motivo);
  }
}

void TfrmTransporteNota::navInsereClick() {
  dsetSingle->Append();
  nav->AtualizaBotoes();
}

// Refreshing reopens the dataset, which would discard a row being edited, so that case is refused
// first.
void TfrmTransporteNota::navAtualizaClick() {
  if (EmEdicao(dsetSingle)) throw Exception(QStringLiteral("Confirme ou cancele as informações primeiro."));
  Reabre();
  nav->AtualizaBotoes();
}

// Settles a row left in edition by asking the user: Yes posts it, with the usual validation, and
// any other answer cancels it. With nothing pending there is no question.
void TfrmTransporteNota::ConfirmaPendente() {
  if (!EmEdicao(dsetSingle)) return;
  if (ui::MessageDlg(PerguntaPendente(), ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
    dsetSingle->Post();
  else
    dsetSingle->Cancel();
}

void TfrmTransporteNota::dsetSingleBeforeEdit() {
  TfTovrSubForm::dsetSingleBeforeEdit();
  if (NotaConfirmada() && !PodeAlterar())
    throw Exception(QString::fromUtf8(textosForm::kAlteracaoProibida));
  // The host is asked only when the header is not already being edited.
  if (!NotaEmEdicao() && NotaConfirmada()) AvisaAnfitriao();
  // Switched off last, so that a refusal above leaves the form still following the header.
  ligado_ = false;
}

// On a confirmed note a new row also changes the note, so both the insert and the alter right are
// required.
void TfrmTransporteNota::dsetSingleBeforeInsert() {
  TfTovrSubForm::dsetSingleBeforeInsert();
  if (NotaConfirmada() && (!PodeIncluir() || !PodeAlterar()))
    throw Exception(QString::fromUtf8(textosForm::kAlteracaoProibida));
  // A note still being inserted is written first: the rows need its number.
  if (Cabecalho && Cabecalho->State() == db::DataSetState::Insert) Cabecalho->Post();
  // No note in the header: nothing to add to (the tab is disabled then).
  if (NuNota() == 0) throw EAbort();
  // Tested after the header was posted, so a note that was still being inserted is judged by its
  // state once written.
  if (!NotaEmEdicao() && NotaConfirmada()) AvisaAnfitriao();
  ligado_ = false;
}

// Validation comes first, so a refused row does not cause the header to be written.
void TfrmTransporteNota::dsetSingleBeforePost() {
  TfTovrSubForm::dsetSingleBeforePost();
  Valida();
  // The row needs the note's number, so a header still being inserted is posted here, then put
  // back into edition so that the user can go on with it.
  if (Cabecalho && Cabecalho->State() == db::DataSetState::Insert) {
    Cabecalho->Post();
    Cabecalho->Edit();
  }
  // Note number and sequence are given only to new rows; an edited row keeps its key. They are set
  // after the header's post, when NuNota() has a number to return.
  if (dsetSingle->State() == db::DataSetState::Insert) {
    dsetSingle->FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota());
    dsetSingle->FieldByName(QStringLiteral("SEQUENCIA"))
        .SetAsInteger(transporte::ProximaSequencia(dsetSingle->Database(), TabelaTransporte, NuNota()));
  }
}

// Rereads the rows as stored, and through Reabre the form follows the header again.
void TfrmTransporteNota::dsetSingleAfterPost() {
  TfTovrSubForm::dsetSingleAfterPost();
  Reabre();
}

void TfrmTransporteNota::dsetSingleAfterCancel() {
  TfTovrSubForm::dsetSingleAfterCancel();
  // Follows the note again, and shows the note the header holds now.
  ligado_ = true;
  NotaDoCabecalhoMudou();
}

// Rights are checked first, then the header or host, and the user is asked last, so nobody
// confirms a deletion that would be refused anyway. The base handler runs only after a Yes; any
// other answer aborts.
void TfrmTransporteNota::dsetSingleBeforeDelete() {
  if (NotaConfirmada() && (!PodeExcluir() || !PodeAlterar()))
    throw Exception(QString::fromUtf8(textosForm::kExclusaoProibida));
  // A header in edition is posted before the row goes, and in that case the host is not asked.
  if (NotaEmEdicao()) Cabecalho->Post();
  else if (NotaConfirmada()) AvisaAnfitriao();
  if (ui::MessageDlg(QStringLiteral("Exclui o registro?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw EAbort();
  TfTovrSubForm::dsetSingleBeforeDelete();
  ligado_ = false;
}

// Reabre also turns the following back on, which the step before the deletion had switched off.
void TfrmTransporteNota::dsetSingleAfterDelete() {
  // The row is gone: the sub-form began no transaction of its own.
  if (TDmTSI* dm = basesForm::Modulo()) dm->CommitExplicito();
  Reabre();
}

// Moves the description column next to its code at each opening. It wraps the AfterOpen already
// set and calls it at the end, so handlers chained earlier keep working.
void TfrmTransporteNota::DescricaoAoLado(const QString& descricao, const QString& codigo) {
  const db::DataSetEvent aberto = dsetSingle->AfterOpen;
  dsetSingle->AfterOpen = [this, aberto, descricao, codigo](db::DataSet& d) {
    int posCodigo = 0, posDescricao = 0;
    for (int i = 0; i < dsetSingle->FieldCount(); ++i) {
      const QString n = dsetSingle->CampoNaPosicao(i).FieldName();
      if (n == codigo) posCodigo = i;
      if (n == descricao) posDescricao = i;
    }
    // Taking the description out shifts the later columns left. With the description at 2 and the
    // code at 5, the code slides to 4 and target 5 is right beside it; with the description at 8
    // and the code at 4, nothing before it moves and the target is 5.
    dsetSingle->SetPosicaoCampo(dsetSingle->FieldByName(descricao), posDescricao < posCodigo ? posCodigo : posCodigo + 1);
    // Run after the move, so that the grid takes up the new order of the fields.
    gri1->AplicaLayout();
    if (aberto) aberto(d);
  };
}

// Puts a search button in one grid column. The column is found by field name at each opening,
// after the earlier handler has run, because its position may have changed by then.
void TfrmTransporteNota::BotaoPesquisa(const QString& campo, std::function<void()> acao) {
  auto* delegado = new TDelegadoBotao(gri1, acao);
  auto poe = [this, campo, delegado] {
    for (int i = 0; gri1->Modelo() && i < gri1->Modelo()->columnCount(); ++i)
      if (db::Field* f = gri1->CampoDaColuna(i); f && f->FieldName() == campo) gri1->setItemDelegateForColumn(i, delegado);
  };
  const db::DataSetEvent aberto = dsetSingle->AfterOpen;
  dsetSingle->AfterOpen = [aberto, poe](db::DataSet& d) {
    if (aberto) aberto(d);
    poe();
  };
  // Ctrl+Enter in the column runs the search too.
  auto* atalho = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), gri1);
  // Active only while the grid itself has the focus, so the shortcut does not answer in other
  // parts of the window.
  atalho->setContext(Qt::WidgetShortcut);
  connect(atalho, &QShortcut::activated, this, [this, campo, acao] {
    if (db::Field* f = gri1->CampoAtual(); f && f->FieldName() == campo) Protegido(acao);
  });
}

// ---- transport documents ----------------------------------------------------------------

TfrmConhecimentoTransporte::TfrmConhecimentoTransporte(QWidget* anfitriao, db::DataSet* cabecalho, QWidget* folha)
    : TfrmTransporteNota(anfitriao, cabecalho, folha, transporte::Tabela::Conhecimentos) {
  setObjectName(QStringLiteral("frmConhecimentoTransporte"));
  setWindowTitle(QStringLiteral("Conhecimento de Transporte"));
  Tabela = QStringLiteral("TGFNCT");
  OrdemAtual = QStringLiteral("SEQUENCIA");
  dsetSingle->SQL = {QStringLiteral("SELECT NUNOTA, SEQUENCIA, NUMERO, DTEMISSAO, SERIE, VLRNOTA, CODMODDOC FROM TGFNCT"),
                     QStringLiteral("WHERE NUNOTA = :NUNOTA")};
  // The model list belongs to the data module and is shared, so it is opened only if nobody did so
  // before. Without a module it stays null and no description field is added.
  db::DataSet* modelos = nullptr;
  if (TDmTSI* dm = basesForm::Modulo()) {
    modelos = &dm->Listas().TabModDoc();
    if (!modelos->Active()) modelos->Open();
  }
  dsetSingle->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"NUMERO", "Número"}, {"DTEMISSAO", "Data da emissão"}, {"SERIE", "Série"}, {"VLRNOTA", "Valor"},
                 {"CODMODDOC", "Modelo do Documento Fiscal"}});
    // The key columns are hidden because the form fills them itself when a new row is posted.
    for (const char* c : {"NUNOTA", "SEQUENCIA"}) ds.FieldByName(QLatin1String(c)).Visible = false;
    db::Field& valor = ds.FieldByName(QStringLiteral("VLRNOTA"));
    valor.DisplayFormat = QStringLiteral("###,###,##0.00");
  };
  if (modelos)
    dsetSingle->AddLookupField(QStringLiteral("DESCRMODDOC"), db::FieldType::String, 60, QStringLiteral("CODMODDOC"),
                               modelos, QStringLiteral("CODMODDOC"), QStringLiteral("DESCRMODDOC"))
        .DisplayLabel = QStringLiteral("Descrição do Modelo");
  DescricaoAoLado(QStringLiteral("DESCRMODDOC"), QStringLiteral("CODMODDOC"));
  dsetSingle->OnNewRecord = [](db::DataSet& ds) { ds.FieldByName(QStringLiteral("CODMODDOC")).SetAsInteger(0); };
  BotaoPesquisa(QStringLiteral("CODMODDOC"), [this] { looCodModDocCustomDlg(); });
  Monta(folha);
}

void TfrmConhecimentoTransporte::Valida() {
  transporte::ValidaConhecimento(dsetSingle->FieldByName(QStringLiteral("CODMODDOC")).AsInteger());
}

QString TfrmConhecimentoTransporte::PerguntaPendente() const {
  return QStringLiteral("Confirma dados do conhecimento de transporte?");
}

// Lets the user pick a document model and writes its code to the row. Returns false, with the row
// untouched, when the search is cancelled or the list is empty.
bool TfrmConhecimentoTransporte::looCodModDocCustomDlg() {
  TDmTSI* dm = basesForm::Modulo();
  if (!dm) return false;
  db::DataSet& modelos = dm->Listas().TabModDoc();
  if (!modelos.Active()) modelos.Open();
  TfrmPesq pesquisa(this);
  pesquisa.SetaDataSet(&modelos);
  if (MostraPesquisa(pesquisa) != ui::mrOk || modelos.IsEmpty()) return false;
  // The search leaves the shared list on the chosen record. Its code is copied before Edit, whose
  // handlers run in between.
  const qint64 modelo = modelos.FieldByName(QStringLiteral("CODMODDOC")).AsInteger();
  // A row that is only being viewed enters edition first and so passes the rights and host checks;
  // a refusal there leaves the code as it was.
  if (!EmEdicao(dsetSingle)) dsetSingle->Edit();
  dsetSingle->FieldByName(QStringLiteral("CODMODDOC")).SetAsInteger(modelo);
  return true;
}

// ---- pickup and delivery places ------------------------------------------------------------

TfrmNotaColetaEntrega::TfrmNotaColetaEntrega(QWidget* anfitriao, db::DataSet* cabecalho, QWidget* folha)
    : TfrmTransporteNota(anfitriao, cabecalho, folha, transporte::Tabela::ColetaEntrega) {
  setObjectName(QStringLiteral("frmNotaColetaEntrega"));
  setWindowTitle(QStringLiteral("Coleta/Entrega"));
  Tabela = QStringLiteral("TGFNCE");
  OrdemAtual = QStringLiteral("SEQUENCIA");
  dsetSingle->SQL = {
      QStringLiteral("SELECT NUNOTA, SEQUENCIA, TIPO, TIPOTRANSP, CODPARC, CGC_CPF, INSCESTAD, CODMUNFIS FROM TGFNCE"),
      QStringLiteral("WHERE NUNOTA = :NUNOTA")};
  // The lists of the two coded columns, storing their codes.
  cmbTipo = new QComboBox(this);
  cmbTipo->setObjectName(QStringLiteral("cmbTipo"));
  cmbTipo->addItem(QStringLiteral("Coleta"), QStringLiteral("C"));
  cmbTipo->addItem(QStringLiteral("Entrega"), QStringLiteral("E"));
  cmbTipo->hide();
  cmbTipoTransp = new QComboBox(this);
  cmbTipoTransp->setObjectName(QStringLiteral("cmbTipoTransp"));
  // The item data is a number here, as TIPOTRANSP is numeric, while the other combo stores the
  // letters C and E.
  for (const auto& [c, t] : kTiposTransporte) cmbTipoTransp->addItem(QString::fromUtf8(t), QString::fromLatin1(c).toInt());
  cmbTipoTransp->hide();
  dsetSingle->ControlType << QStringLiteral("TIPO;CustomEdit;cmbTipo") << QStringLiteral("TIPOTRANSP;CustomEdit;cmbTipoTransp");
  TDmTSI* dm = basesForm::Modulo();
  queParceiros = new TTovQuery(this, dm ? &dm->dba : nullptr);
  queParceiros->setObjectName(QStringLiteral("queParceiros"));
  queParceiros->SQL = {QStringLiteral("SELECT CODPARC, NOMEPARC FROM TGFPAR ORDER BY CODPARC")};
  queParceiros->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"CODPARC", "Parceiro"}, {"NOMEPARC", "Nome Parceiro"}});
  };
  dsetSingle->OnFieldsDefined = [this](db::DataSet& ds) {
    Rotulos(ds, {{"TIPO", "Tipo"}, {"TIPOTRANSP", "Tipo Transporte"}, {"CODPARC", "Parceiro"}, {"NOMEPARC", "Nome Parceiro"},
                 {"CGC_CPF", "CNPJ/CPF"}, {"INSCESTAD", "Insc. Estadual"}, {"CODMUNFIS", "Mun. Domicílio Fiscal"}});
    for (const char* c : {"NUNOTA", "SEQUENCIA"}) ds.FieldByName(QLatin1String(c)).Visible = false;
    // The name is looked up from CODPARC, so it changes with the code and is not typed.
    ds.FieldByName(QStringLiteral("NOMEPARC")).ReadOnly = true;
    // Changes only what is shown: the field keeps C or E, and any other content appears as it is.
    ds.FieldByName(QStringLiteral("TIPO")).OnGetText = [](const db::Field& f, QString& t, bool) {
      const QString c = f.AsString().trimmed();
      t = c == QLatin1String("C") ? QStringLiteral("Coleta") : c == QLatin1String("E") ? QStringLiteral("Entrega") : c;
    };
    // A null stays blank instead of being read as 0, which would show "Rodoviário"; a stored 4
    // shows "Aéreo".
    ds.FieldByName(QStringLiteral("TIPOTRANSP")).OnGetText = [](const db::Field& f, QString& t, bool) {
      t = f.IsNull() ? QString() : TextoTipoTransporte(QString::number(f.AsInteger()));
    };
    // A partner typed or chosen positions the partner view; the name beside
    // it is the partner list's.
    ds.FieldByName(QStringLiteral("CODPARC")).OnChange = [this](db::Field& f) { MostraNomeParceiro(f.AsString()); };
  };
  queParceiros->Open();
  dsetSingle->AddLookupField(QStringLiteral("NOMEPARC"), db::FieldType::String, 40, QStringLiteral("CODPARC"), queParceiros,
                             QStringLiteral("CODPARC"), QStringLiteral("NOMEPARC"));
  DescricaoAoLado(QStringLiteral("NOMEPARC"), QStringLiteral("CODPARC"));
  // A new row starts as a road pickup without a partner: type C, transport 0 and partner 0.
  dsetSingle->OnNewRecord = [](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("TIPO")).SetAsString(QStringLiteral("C"));
    ds.FieldByName(QStringLiteral("TIPOTRANSP")).SetAsInteger(0);
    ds.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(0);
  };
  BotaoPesquisa(QStringLiteral("CODPARC"), [this] { looCodParcCustomDlg(); });
  Monta(folha);
}

// Positions the partner view on the code and returns the partner's name. The change handler of
// CODPARC uses it only for the first effect and ignores the name; a blank code does neither.
QString TfrmNotaColetaEntrega::MostraNomeParceiro(const QString& codParc) {
  const QString codigo = codParc.trimmed();
  if (codigo.isEmpty()) return {};
  RegistroDmEst::Instancia().AbreParceiro(codigo);
  return dsetSingle->Database()
      .SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :CODPARC"),
                   {{QStringLiteral("CODPARC"), conv::Int(codigo.toLongLong())}})
      .toString()
      .trimmed();
}

// Writes the chosen partner's code to the row, which also triggers the change handler of CODPARC.
// A cancelled search changes nothing and returns false.
bool TfrmNotaColetaEntrega::looCodParcCustomDlg() {
  if (!queParceiros->Active()) queParceiros->Open();
  TfrmPesq pesquisa(this);
  pesquisa.SetaDataSet(queParceiros);
  if (MostraPesquisa(pesquisa) != ui::mrOk || queParceiros->IsEmpty()) return false;
  const qint64 parceiro = queParceiros->FieldByName(QStringLiteral("CODPARC")).AsInteger();
  if (!EmEdicao(dsetSingle)) dsetSingle->Edit();
  dsetSingle->FieldByName(QStringLiteral("CODPARC")).SetAsInteger(parceiro);
  return true;
}

// Copies the row into a plain structure for the shared check and tidies the fields on the way. It
// is called before posting, so an exception from the check keeps the row in edition.
void TfrmNotaColetaEntrega::Valida() {
  db::DataSet& d = *dsetSingle;
  transporte::TColetaEntrega local;
  local.CodParc = d.FieldByName(QStringLiteral("CODPARC")).AsInteger();
  local.CgcCpf = d.FieldByName(QStringLiteral("CGC_CPF")).AsString();
  local.InscEstad = d.FieldByName(QStringLiteral("INSCESTAD")).AsString();
  local.CodMunFis = d.FieldByName(QStringLiteral("CODMUNFIS")).AsInteger();
  // Normalised before the checks, so that a refusal leaves the typing
  // trimmed but whole for correction.
  d.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(local.CodParc);
  d.FieldByName(QStringLiteral("CGC_CPF")).SetAsString(local.CgcCpf.trimmed());
  d.FieldByName(QStringLiteral("INSCESTAD")).SetAsString(local.InscEstad.trimmed());
  // No city is stored as null, not as code 0.
  if (local.CodMunFis == 0) d.FieldByName(QStringLiteral("CODMUNFIS")).Clear();
  transporte::ValidaColetaEntrega(local);
  // Reached only when the check has passed; the document is then stored as the structure holds it
  // after that call.
  d.FieldByName(QStringLiteral("CGC_CPF")).SetAsString(local.CgcCpf);
}

QString TfrmNotaColetaEntrega::PerguntaPendente() const { return QStringLiteral("Confirma dados da Coleta/Entrega?"); }

// Installs the factory through which the tabs get their form, so it has to run before the first
// one is requested. Conhecimentos gives the documents form and any other tab value the pickup and
// delivery one. The form comes back already built and loaded, with the sheet passed as its parent.
void RegistraSubFormsTransporte() {
  ISubFormTransporte::Fabrica() = [](ISubFormTransporte::TAba aba, QWidget* anfitriao, db::DataSet* cabecalho,
                                     QWidget* folha) -> ISubFormTransporte* {
    if (aba == ISubFormTransporte::TAba::Conhecimentos) return new TfrmConhecimentoTransporte(anfitriao, cabecalho, folha);
    return new TfrmNotaColetaEntrega(anfitriao, cabecalho, folha);
  };
}
