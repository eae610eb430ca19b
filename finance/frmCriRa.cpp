/*
 * Edits the apportionment criteria through the base window's dataset dsetSingle and keeps an
 * embedded TfrmRateio on the split of the current criterion. The constructor declares fields,
 * controls and dataset events, and then FormCreate opens the query and embeds the split window.
 * From then on the dataset events lead: leaving or saving a row first calls the split window's
 * ConfereSaida, arriving at a row reloads the split through CarregaRateio, and AjustaPaineis
 * derives the panels' state from the dataset. While Duplicando is set that reload is held back, so
 * that a copy can still take the source's split.
 */
#include "finance/frmCriRa.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/report/relCab.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IFrmPesq.h"
#include "finance/frmRateio.h"
#include "finance/listasPesquisa.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace frmCriRa {

// Can give null, so the code here tests it first: without a module the hierarchical masks, the
// minimum company, the check for a second automatic criterion and the deletion of the split rows
// are skipped.
TDmTSI* DmCriterios() { return basesForm::Modulo(); }

// The menu tag of the screen (subsystem 13).
constexpr int kCodigoTelaCriRa = 13112;

}  // namespace frmCriRa

TfrmCriRa::TfrmCriRa(QWidget* parent) : Tf1DBS(parent) {
  setObjectName(QStringLiteral("frmCriRa"));
  setWindowTitle(QStringLiteral("Critérios de Rateio"));
  Tabela = QStringLiteral("TGFCRI");
  OrdemAtual = QStringLiteral("DESCRICAO");
  using T = db::FieldType;
  db::DataSet& d = *dsetSingle;
  d.AddField(QStringLiteral("CODCRITERIO"), T::SmallInt).DisplayLabel = QStringLiteral("Cód. Critério");
  db::Field& descr = d.AddField(QStringLiteral("DESCRICAO"), T::String, 30, true);
  descr.DisplayLabel = QStringLiteral("Descrição");
  // Not shown to the user, but it has to be in the query because dsetSingleNewRecord fills it with
  // EmpresaMinima.
  db::Field& emp = d.AddField(QStringLiteral("CODEMP"), T::SmallInt);
  emp.DisplayLabel = QStringLiteral("Empresa");
  emp.Visible = false;
  d.AddField(QStringLiteral("CODNAT"), T::Integer).DisplayLabel = QStringLiteral("Natureza");
  d.AddField(QStringLiteral("CODCENCUS"), T::Integer).DisplayLabel = QStringLiteral("Centro Result.");
  d.AddField(QStringLiteral("CODPROJ"), T::Integer).DisplayLabel = QStringLiteral("Projeto");
  // Shown and typed in the hierarchical masks of their kinds.
  if (TDmTSI* dm = frmCriRa::DmCriterios())
    for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ"}) MascaraHierarquica(d.FieldByName(QLatin1String(c)), *dm, QLatin1String(c));
  db::Field& aut = d.AddField(QStringLiteral("AUTOMATICO"), T::String, 1);
  aut.DisplayLabel = QStringLiteral("Automático");
  // Changes the shown text while the field keeps its letter. Whatever is not "S" after trimming,
  // null and blank included, reads "Não".
  aut.OnGetText = [](const db::Field& f, QString& t, bool) {
    t = f.AsString().trimmed() == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
  };
  // The row with code 0 is kept out of the list; CarregaRateio uses 0 as the number for "no
  // criterion".
  dsetSingle->SQL = {QStringLiteral("SELECT CODCRITERIO, DESCRICAO, CODEMP, CODNAT, CODCENCUS, CODPROJ, AUTOMATICO"),
                     QStringLiteral("FROM TGFCRI"), QStringLiteral("WHERE CODCRITERIO <> 0"),
                     QStringLiteral("ORDER BY DESCRICAO")};
  dsetSingle->RequestLive = true;

  // The record panel.
  auto* l = new QVBoxLayout(pnlDBS1);
  auto* form = new QFormLayout;
  auto edit = [this](const char* nome, const char* campo) {
    auto* e = new TTovDBEdit(pnlDBS1);
    e->setObjectName(QLatin1String(nome));
    e->SetDataSet(dsetSingle);
    e->SetDataField(QLatin1String(campo));
    return e;
  };
  Listas = new TListasPesquisa(this, &dsetSingle->Database());
  edtCodigo = new TPesqDBEdit(pnlDBS1);
  edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
  edtCodigo->SetDataSet(dsetSingle);
  edtCodigo->SetDataField(QStringLiteral("CODCRITERIO"));
  edtCodigo->Chave = true;
  edtCodigo->SetBotaoVisivel(true);
  edtCodigo->LookupField = QStringLiteral("CODCRITERIO");
  edtCodigo->SetListTableDLG(Listas->Lista(QStringLiteral("CODCRITERIO")));
  edtDescricao = edit("edtDescricao", "DESCRICAO");
  chkAutomatico = new QCheckBox(QStringLiteral("Automático"), pnlDBS1);
  chkAutomatico->setObjectName(QStringLiteral("chkAutomatico"));
  form->addRow(QStringLiteral("Código (*):"), edtCodigo);
  form->addRow(QStringLiteral("Descrição (*):"), edtDescricao);
  form->addRow(QString(), chkAutomatico);
  l->addLayout(form);
  panAutomatico = new QFrame(pnlDBS1);
  panAutomatico->setObjectName(QStringLiteral("panAutomatico"));
  auto* auto_ = new QFormLayout(panAutomatico);
  // One column name serves three times: as the name of the search list, as the key looked up in it
  // and as the field of dsetSingle that receives the code. The same list feeds both the search and
  // the description shown beside the code.
  auto pesquisa = [this](const char* nome, const char* campo) {
    auto* p = new TPesqDuplo(panAutomatico);
    p->setObjectName(QLatin1String(nome));
    db::DataSet* lista = Listas->Lista(QLatin1String(campo));
    p->SetListTableDLG(lista);
    p->SetLookUpSource(lista);
    p->SetLookupField(QLatin1String(campo));
    p->SetLookupDisplay(QStringLiteral("LOONOME"));
    p->SetDataSet(dsetSingle);
    p->SetDataField(QLatin1String(campo));
    p->setMinimumWidth(320);
    return p;
  };
  pesNatureza = pesquisa("pesNatureza", "CODNAT");
  pesCentro = pesquisa("pesCentro", "CODCENCUS");
  pesProjeto = pesquisa("pesProjeto", "CODPROJ");
  auto_->addRow(QStringLiteral("Natureza:"), pesNatureza);
  auto_->addRow(QStringLiteral("Centro Resultado:"), pesCentro);
  auto_->addRow(QStringLiteral("Projeto:"), pesProjeto);
  l->addWidget(panAutomatico);
  panRateio = new QFrame(pnlDBS1);
  panRateio->setObjectName(QStringLiteral("panRateio"));
  // The layout stays empty here. FormCreate adds the split window through panRateio->layout(),
  // which would be null without it.
  new QVBoxLayout(panRateio);
  l->addWidget(panRateio, 1);
  // Tied to clicked and not to toggled: AjustaPaineis calls setChecked whenever the record
  // changes, and that must not run the handler that writes the field.
  connect(chkAutomatico, &QCheckBox::clicked, this, [this] { Protegido([this] { chkAutomaticoClick(); }); });
  auto* atalho = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), gri1);
  // The shortcut answers just while the grid itself has the focus, so Ctrl+Enter in the edits of
  // the panel is not taken for a grid search.
  atalho->setContext(Qt::WidgetShortcut);
  connect(atalho, &QShortcut::activated, this, [this] {
    if (db::Field* f = gri1->CampoAtual()) Protegido([&] { gri1EditButtonClick(f->FieldName()); });
  });

  popPaginaAnterior = basesForm::ItemMenu(popProp, "popPaginaAnterior", "Página anterior");
  popPaginaAnterior->setShortcut(QKeySequence(Qt::Key_F6));
  popProximaPagina = basesForm::ItemMenu(popProp, "popProximaPagina", "Próxima página");
  popProximaPagina->setShortcut(QKeySequence(Qt::Key_F7));
  auto muda = [this](int passo) {
    // Pages are turned only while the criterion is in edit, the same state in which AjustaPaineis
    // enables the split panel.
    if (!Rateio || !dsetSingle->Active() || dsetSingle->State() != db::DataSetState::Edit) return;
    QTabWidget* p = Rateio->pgcRateio;
    int i = p->currentIndex();
    do {
      // Adding the page count keeps the index from going negative: with 3 pages, one step back
      // from page 0 gives (0 - 1 + 3) % 3 = 2. Hidden pages are stepped over, and the loop ends at
      // the starting page when no other one is visible.
      i = (i + passo + p->count()) % p->count();
    } while (!p->isTabVisible(i) && i != p->currentIndex());
    p->setCurrentIndex(i);
  };
  connect(popPaginaAnterior, &QAction::triggered, this, [muda] { muda(-1); });
  connect(popProximaPagina, &QAction::triggered, this, [muda] { muda(1); });

  d.OnNewRecord = [this](db::DataSet&) { dsetSingleNewRecord(); };
  d.BeforeScroll = [this](db::DataSet&) { dsetSingleBeforeScroll(); };
  d.AfterScroll = [this](db::DataSet&) { dsetSingleAfterScroll(); };
  d.BeforeCancel = [this](db::DataSet&) { dsetSingleBeforeCancel(); };
  // The handler already installed is kept and run first, so what the base window does after an
  // edit is not lost. AfterCancel below is chained in the same way.
  const db::DataSetEvent depoisEditar = d.AfterEdit;
  d.AfterEdit = [this, depoisEditar](db::DataSet& ds) {
    if (depoisEditar) depoisEditar(ds);
    AjustaPaineis();
  };
  const db::DataSetEvent depoisCancelar = d.AfterCancel;
  d.AfterCancel = [this, depoisCancelar](db::DataSet& ds) {
    if (depoisCancelar) depoisCancelar(ds);
    AjustaPaineis();
  };
  // Drops the receivers the action already had. Otherwise one click would run the base window's
  // duplication as well as the one here, which also copies the split.
  disconnect(mnuDuplicar, &QAction::triggered, nullptr, nullptr);
  connect(mnuDuplicar, &QAction::triggered, this, [this] { Protegido([this] { mnuDuplicarClick(); }); });
  // Called last because it opens the query, which needs the fields, SQL and events set above. The
  // split window does not exist yet during that open, so scroll events fired by it find Rateio
  // null and do nothing with it.
  FormCreate();
}

// The three handlers that reach the split window are removed before it is deleted, so that the
// dataset cannot call into this object while the base classes are taken down. Rateio is a
// QPointer, so the delete is harmless when Qt has already destroyed the window.
TfrmCriRa::~TfrmCriRa() {
  dsetSingle->BeforeScroll = nullptr;
  dsetSingle->AfterScroll = nullptr;
  dsetSingle->BeforeCancel = nullptr;
  delete Rateio.data();
}

void TfrmCriRa::FormCreate() {
  TfTovr1DB::FormCreate();
  CamposChave[0] = QStringLiteral("CODCRITERIO");
  ControlesChave[0] = edtCodigo;
  PrimeiroControle = edtDescricao;
  UsaNumeracao = true;
  popInclusaoContinua->setChecked(false);
  popInclusaoContinua->setVisible(false);
  TDmTSI* dm = frmCriRa::DmCriterios();
  // The lowest code among the active companies, read once and given to each new criterion by
  // dsetSingleNewRecord. It stays 0 without a data module.
  if (dm)
    EmpresaMinima = static_cast<int>(
        dm->dba.SelectValue(QStringLiteral("SELECT MIN(CODEMP) FROM TGFEMP WHERE ATIVO = 'S'")).toLongLong());
  {
    ui::Ampulheta ampulheta;
    dsetSingle->Open();
  }
  Rateio = new TfrmRateio(panRateio);
  // Turns the dialog into a plain child widget of the panel. Changing the window flags hides a
  // widget, hence the show() further down. Its own buttons are hidden, and its minimum size is
  // lifted so that the panel decides the size.
  Rateio->setWindowFlags(Qt::Widget);
  Rateio->pnlBotoes->hide();
  Rateio->setMinimumSize(0, 0);
  panRateio->layout()->setContentsMargins(0, 0, 0, 0);
  panRateio->layout()->addWidget(Rateio);
  Rateio->show();
  // Loaded by hand the first time, because Rateio was still null when the query opened and fired
  // its events.
  CarregaRateio();
  AjustaPaineis();
}

// Returns at once in three cases: no split window yet, a duplication under way (the window still
// holds the source's split) and a criterion being inserted. With an empty or closed dataset the
// window is opened for number 0.
void TfrmCriRa::CarregaRateio() {
  if (!Rateio || Duplicando || dsetSingle->State() == db::DataSetState::Insert) return;
  Rateio->Numero = dsetSingle->Active() && !dsetSingle->IsEmpty()
                       ? dsetSingle->FieldByName(QStringLiteral("CODCRITERIO")).AsInteger()
                       : 0;
  Rateio->AbreRateio(QStringLiteral("Critério"), true);
  Rateio->RateioNatureza(Rateio->Numero);
}

// Works everything out from the dataset, so it can be called after any change of row or state. A
// criterion being inserted does not count as editing: its split panel stays disabled until the row
// has been posted and put into edit.
void TfrmCriRa::AjustaPaineis() {
  const bool editando = dsetSingle->Active() && dsetSingle->State() == db::DataSetState::Edit;
  panRateio->setEnabled(editando);
  const bool automatico =
      dsetSingle->Active() && !dsetSingle->IsEmpty() &&
      dsetSingle->FieldByName(QStringLiteral("AUTOMATICO")).AsString().trimmed() == QLatin1String("S");
  chkAutomatico->setChecked(automatico);
  panAutomatico->setEnabled(automatico);
  for (TPesqDuplo* p : {pesNatureza, pesCentro, pesProjeto})
    p->SetColor(automatico ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
}

void TfrmCriRa::chkAutomaticoClick() {
  if (!dsetSingle->Active()) return;
  if (!conv::EmEdicao(*dsetSingle)) dsetSingle->Edit();
  dsetSingle->FieldByName(QStringLiteral("AUTOMATICO"))
      .SetValue(chkAutomatico->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
  AjustaPaineis();
}

bool TfrmCriRa::gri1EditButtonClick(const QString& campo) {
  if (!dsetSingle->Active()) return false;
  if (campo == QLatin1String("CODCRITERIO")) {
    // The key is never rewritten (the split hangs on it): the search moves
    // to the chosen criterion, as the code edit does.
    if (conv::EmEdicao(*dsetSingle)) return false;
    db::DataSet* lista = Listas->Lista(campo);
    if (!lista || Pesq().Pesquisa(this, *lista, QString(), TListasPesquisa::MostraPesquisa) != ui::mrOk ||
        lista->IsEmpty())
      return false;
    // Locate moves the dataset, so the scroll handlers bring in the split of the chosen criterion.
    // The result is false when the chosen code is not among the rows of the open query.
    return dsetSingle->Locate(campo, {lista->FieldByName(campo).Value()});
  }
  if (campo != QLatin1String("CODNAT") && campo != QLatin1String("CODCENCUS") && campo != QLatin1String("CODPROJ"))
    return false;
  return Listas->Pesquisa(this, *dsetSingle, campo);
}

void TfrmCriRa::dsetSingleNewRecord() {
  db::DataSet& d = *dsetSingle;
  d.FieldByName(QStringLiteral("CODEMP")).SetValue(EmpresaMinima);
  d.FieldByName(QStringLiteral("AUTOMATICO")).SetValue(QStringLiteral("N"));
  // Stored as 0 and not left null, because the search for an equal automatic criterion compares
  // these columns with "=", which a null never satisfies.
  for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ"}) d.FieldByName(QLatin1String(c)).SetValue(0);
}

void TfrmCriRa::dsetSingleAfterInsert() {
  TfTovr1DB::dsetSingleAfterInsert();
  // Clears the split for a new criterion, except during a duplication, when the split on show is
  // the one DuplicaRateio has yet to copy.
  if (Rateio && !Duplicando) Rateio->LimpaRateio();
  AjustaPaineis();
}

// Runs while the dataset and the split window are both still on the old criterion, the last moment
// at which its split can be settled under the right number.
void TfrmCriRa::dsetSingleBeforeScroll() {
  if (Rateio) Rateio->ConfereSaida();
}

void TfrmCriRa::dsetSingleAfterScroll() {
  // An inserted row is left to dsetSingleAfterInsert. The load goes through Ignora, so a split
  // that fails to load does not stop the move between criteria.
  if (dsetSingle->State() != db::DataSetState::Insert)
    Ignora("TfrmCriRa::dsetSingleAfterScroll", "the split of the criterion shows on the next move",
           [this] { CarregaRateio(); });
  AjustaPaineis();
}

void TfrmCriRa::dsetSingleBeforeCancel() {
  // Asked for an edited criterion only: during an insert the split panel is disabled, so there is
  // no typed split to settle.
  if (Rateio && dsetSingle->State() == db::DataSetState::Edit) Rateio->ConfereSaida();
}

void TfrmCriRa::dsetSingleBeforePost() {
  db::DataSet& d = *dsetSingle;
  if (d.State() == db::DataSetState::Edit && Rateio) Rateio->ConfereSaida();
  if (d.FieldByName(QStringLiteral("AUTOMATICO")).AsString().trimmed() != QLatin1String("S")) {
    // A criterion that is not automatic is saved with zeros, so codes left from a time when it was
    // automatic do not remain in the row.
    for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ"}) d.FieldByName(QLatin1String(c)).SetValue(0);
  } else if (TDmTSI* dm = frmCriRa::DmCriterios()) {
    auto i = [&d](const char* c) { return conv::Int(d.FieldByName(QLatin1String(c)).AsInteger()); };
    // Counts the other automatic criteria with the same three codes. The criterion's own code is
    // left out, so saving it again is no conflict: criterion 5 with nature 10, centre 20 and
    // project 0 is refused if criterion 8 has the same three, but not because of itself.
    const qint64 outros =
        dm->dba
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCRI WHERE AUTOMATICO = 'S' AND CODPROJ = :CODPROJ"
                                        " AND CODNAT = :CODNAT AND CODCENCUS = :CODCENCUS AND CODCRITERIO <> :CODCRITERIO"),
                         {{QStringLiteral("CODPROJ"), i("CODPROJ")}, {QStringLiteral("CODNAT"), i("CODNAT")},
                          {QStringLiteral("CODCENCUS"), i("CODCENCUS")}, {QStringLiteral("CODCRITERIO"), i("CODCRITERIO")}})
            .toLongLong();
    if (outros > 0)
      throw Exception(QStringLiteral("Já existe critério automático para a Natureza/Centro de Resultado/Projeto."));
  }
  Tf1DBS::dsetSingleBeforePost();
  // Read after the base step, so that a code given there is the one remembered. mnuDuplicarClick
  // relies on it to know the number of the copy.
  CodigoNovo = d.FieldByName(QStringLiteral("CODCRITERIO")).AsInteger();
  CodigoRecarga = popRecarga->isChecked() ? QVariant(CodigoNovo) : QVariant();
}

void TfrmCriRa::dsetSingleAfterPost() {
  Tf1DBS::dsetSingleAfterPost();
  // The row is no longer in insert state here, so CarregaRateio now ties the split window to the
  // saved code. In a duplication it returns at once, which keeps the source's split for copying.
  Ignora("TfrmCriRa::dsetSingleAfterPost", "the split shows on the next move", [this] { CarregaRateio(); });
  AjustaPaineis();
}

void TfrmCriRa::dsetSingleBeforeDelete() {
  Tf1DBS::dsetSingleBeforeDelete();
  TDmTSI* dm = frmCriRa::DmCriterios();
  if (!dm) return;
  // The split goes with its criterion, in the transaction of the deletion.
  dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFRAT WHERE ORIGEM = 'C' AND NUFIN = :NUFIN"),
                  {{QStringLiteral("NUFIN"), conv::Int(dsetSingle->FieldByName(QStringLiteral("CODCRITERIO")).AsInteger())}});
}

void TfrmCriRa::mnuDuplicarClick() {
  // The split is settled before the test for pending changes, since duplication starts only from a
  // saved criterion.
  if (Rateio) Rateio->ConfereSaida();
  if (conv::EmEdicao(*dsetSingle))
    throw Exception(QStringLiteral("Confirme ou cancele as alterações do Critério primeiro."));
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  // The embedded window keeps the source's split until it is copied.
  Duplicando = true;
  // The base step makes the copy, and Post saves it and leaves its code in CodigoNovo. The flag is
  // lowered on failure too; left up, it would stop CarregaRateio for good.
  try {
    TfTovr1DB::mnuDuplicarClick();
    dsetSingle->Post();
  } catch (...) {
    Duplicando = false;
    throw;
  }
  Duplicando = false;
  const qint64 novo = CodigoNovo;
  // Copies the split still held by the embedded window to the new code. Only then is the query
  // reopened and the copy located, because the scroll events now load splits again.
  if (Rateio) Rateio->DuplicaRateio(novo);
  dsetSingle->Close();
  dsetSingle->Open();
  dsetSingle->Locate(QStringLiteral("CODCRITERIO"), {novo});
  CarregaRateio();
}

bool TfrmCriRa::FormCloseQuery() {
  // The split comes first, then the criterion itself: Yes posts it, any other answer cancels. The
  // base window is asked last, and an exception on the way keeps it from being reached.
  if (Rateio) Rateio->ConfereSaida();
  if (conv::EmEdicao(*dsetSingle)) {
    if (ui::MessageDlg(QStringLiteral("Deseja confirmar as alterações ?"), ui::MsgDlgType::Confirmation, ui::mbYes | ui::mbNo) == ui::mrYes)
      dsetSingle->Post();
    else
      dsetSingle->Cancel();
  }
  return Tf1DBS::FormCloseQuery();
}

void TfrmCriRa::showEvent(QShowEvent* e) {
  Tf1DBS::showEvent(e);
  // The embedded dialog places itself when shown; here it fills its panel.
  if (Rateio) {
    panRateio->layout()->invalidate();
    panRateio->layout()->activate();
    Rateio->setGeometry(panRateio->contentsRect());
  }
}

void TfrmCriRa::Imprime(bool imprimir) {
  TrelCadBa listagem;
  listagem.ImprimeDataSet(QStringLiteral("Critérios de Rateiro"), *dsetSingle, imprimir);
}

bool TfrmCriRa::RecebeMensagem(int mensagem, QWidget*) {
  // False leaves the message to others. True marks the two print messages as taken; they share one
  // path and differ in whether the list is printed or previewed.
  if (mensagem != ui::MSG_IMPRIMIR && mensagem != ui::MSG_VISUALIZAR) return false;
  Protegido([&] { Imprime(mensagem == ui::MSG_IMPRIMIR); });
  return true;
}

void RegistraTelasRateio(TModeloMenu& modelo) {
  // The menu entry carries the class name and the registry below builds the window from that name,
  // so both strings have to stay equal.
  modelo.RegistraTela(13, frmCriRa::kCodigoTelaCriRa,
                      {QStringLiteral("Financeiro"), QStringLiteral("Cadastros"), QStringLiteral("Critérios de Rateio")},
                      QStringLiteral("TfrmCriRa"));
  ui::RegistraClasse(QStringLiteral("TfrmCriRa"), [](QWidget* p) -> QWidget* { return new TfrmCriRa(p); });
}
