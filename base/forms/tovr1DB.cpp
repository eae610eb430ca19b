#include "base/forms/tovr1DB.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QResizeEvent>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTabWidget>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/dadosforms.h"
#include "base/forms/criacaoForm.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/forms/frmCamposAdicionais.h"
#include "base/forms/frmProp.h"
#include "base/frmFiltros.h"
#include "base/menuEdicao.h"
#include "base/rotinas.h"
#include "base/sqltexto.h"
#include "base/tsi/Numeracao.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/JanelaPrincipal.h"
#include "platform/ui/Mensagens.h"

namespace {

QString Txt(const char* s) { return QString::fromUtf8(s); }

bool Inserindo(const db::DataSet* ds) { return ds && ds->State() == db::DataSetState::Insert; }

// Button-face for a read-only key editor, window colour otherwise; a radio
// group shows its text greyed instead.
void PintaControleChave(QWidget* controle, bool somenteLeitura) {
  if (!controle) return;
  QPalette p = controle->palette();
  const QPalette padrao = controle->style() ? controle->style()->standardPalette() : QPalette();
  if (!controle->findChildren<QRadioButton*>().isEmpty()) {
    p.setColor(QPalette::WindowText, somenteLeitura ? padrao.color(QPalette::Dark) : padrao.color(QPalette::WindowText));
  } else {
    p.setColor(QPalette::Base, somenteLeitura ? padrao.color(QPalette::Button) : padrao.color(QPalette::Base));
  }
  controle->setPalette(p);
}

TDmTSI* DmDoForm() { return basesForm::Modulo(); }

}  // namespace

QAction* basesForm::ItemMenu(QMenu* menu, const char* nome, const char* texto, bool marcavel) {
  QAction* a = menu->addAction(QString::fromUtf8(texto));
  a->setObjectName(QString::fromLatin1(nome));
  a->setCheckable(marcavel);
  return a;
}

void basesForm::OrdenaPorTitulo(db::DataSet& ds, db::Field& campo, QString& ordemAtual, bool& ascendente,
                                bool& preferenciasAlteradas) {
  const QString recusa = RecusaOrdenacao(ds, campo);
  if (!recusa.isEmpty()) throw Exception(recusa);
  if (campo.FieldName().compare(ordemAtual, Qt::CaseInsensitive) != 0) {
    ascendente = true;
    preferenciasAlteradas = true;
  } else {
    ascendente = !ascendente;
  }
  ordemAtual = campo.FieldName().toUpper();
  auto* q = qobject_cast<db::Query*>(&ds);
  if (!q || !q->Active()) return;
  const QString termo = TermoOrdenacao(campo) + (ascendente ? QString() : QStringLiteral(" Desc"));
  q->Close();
  SetaOrderBy(q->SQL, termo);
  q->Open();
}

int basesForm::EmpresaDaNumeracao(const db::DataSet& ds, int tpDigito, int anterior) {
  if (tpDigito != -1) return 1;
  db::Field* campo = ds.FindField(QStringLiteral("CodEmp"));
  if (!campo) return 1;
  const qint64 codEmp = campo->AsInteger();
  if (codEmp != 0) return static_cast<int>(codEmp);
  return anterior != 0 ? anterior : 1;
}

TDmTSI* basesForm::Modulo() { return DmTSIExiste() ? &DmTSI() : nullptr; }

void basesForm::FocaColunaOrdem(TTovGrade& grade, const db::DataSet& ds, const QString& ordem) {
  grade.setFocus();
  for (int c = 0; grade.Modelo() && c < grade.Modelo()->columnCount(); ++c) {
    db::Field* campo = grade.CampoDaColuna(c);
    if (campo && campo->FieldName().compare(ordem, Qt::CaseInsensitive) == 0) {
      grade.setCurrentIndex(grade.Modelo()->index(qMax(0, ds.CurrentRow()), c));
      return;
    }
  }
}

// ---- shared steps ------------------------------------------------------------------

QString basesForm::RecusaOrdenacao(const db::DataSet& dataSet, const db::Field& campo) {
  const db::FieldType t = campo.DataType();
  if (campo.Kind() != db::FieldKind::Data || t == db::FieldType::Blob || t == db::FieldType::Memo)
    return Txt(textosForm::kImpossivelOrdenar);
  if (dataSet.State() == db::DataSetState::Edit || dataSet.State() == db::DataSetState::Insert)
    return Txt(textosForm::kProibidoReordenar);
  return QString();
}

bool basesForm::NomeiaCampo(const TTovQuery& query, const QString& nome) {
  if (nome.isEmpty()) return false;
  if (query.FindField(nome)) return true;
  // Before the first open a query without persistent fields has none yet:
  // the name must then be a word of its select list.
  if (query.FieldCount() > 0) return false;
  const QString sql = query.SQL.join(QLatin1Char(' '));
  const int from = sql.indexOf(QLatin1String("FROM"), 0, Qt::CaseInsensitive);
  const QRegularExpression palavra(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(nome)),
                                   QRegularExpression::CaseInsensitiveOption);
  return palavra.match(from < 0 ? sql : sql.left(from)).hasMatch();
}

QString basesForm::TermoOrdenacao(const db::Field& campo) {
  return campo.Origin.isEmpty() ? campo.FieldName() : campo.Origin;
}

QString basesForm::Preferencia(const QStringList& lista, const QString& nome) {
  const QString prefixo = nome + QLatin1Char('=');
  for (const QString& linha : lista)
    if (linha.startsWith(prefixo)) return linha.mid(prefixo.size());
  return QString();
}

void basesForm::GravaPreferencia(QStringList& lista, const QString& nome, const QString& valor) {
  const QString prefixo = nome + QLatin1Char('=');
  for (QString& linha : lista)
    if (linha.startsWith(prefixo)) {
      linha = prefixo + valor;
      return;
    }
  lista << prefixo + valor;
}

bool basesForm::PodeFecharEmEdicao(db::DataSet* ds, const QString& caption) {
  if (!EmEdicao(ds)) return true;
  if (QCoreApplication::closingDown()) {
    ds->Cancel();
    return true;
  }
  const int r = ui::MessageDlg(QStringLiteral("Janela ") + caption + QStringLiteral(":\n\r") +
                                   QStringLiteral("Deseja gravar as alterações ?"),
                               ui::MsgDlgType::Confirmation, ui::mbYesNoCancel);
  if (r == ui::mrYes) ds->Post();
  else if (r == ui::mrNo) ds->Cancel();
  else return false;
  return true;
}

void basesForm::AplicaPendentes(TTovQuery& q, bool ignoraFalhaCommit) {
  TDmTSI* dm = DmDoForm();
  if (!dm) {
    q.ApplyUpdates();
    q.CommitUpdates();
    return;
  }
  {
    // The cached rows are written together (a savepoint inside a caller's
    // transaction, which its owner ends).
    db::Transaction t(dm->dba);
    q.ApplyUpdates();
    t.Commit();
  }
  q.CommitUpdates();
  if (ignoraFalhaCommit)
    Ignora("basesForm::AplicaPendentes", "the rows are written; a failed explicit commit statement changes nothing",
           [dm] { dm->CommitExplicito(); });
  else
    dm->CommitExplicito();
}

void basesForm::SalvaPendentes(TTovQuery& q, const QString& campoChave, bool ignoraFalhaCommit) {
  if (!q.CachedUpdates() || !q.UpdatesPending()) return;
  const bool porChave = !campoChave.isEmpty() && q.FindField(campoChave);
  const QVariant chave = porChave ? q.FieldByName(campoChave).Value() : QVariant();
  const int registro = q.RecNo();
  AplicaPendentes(q, ignoraFalhaCommit);
  q.Close();
  q.Open();
  if (!porChave) {
    if (registro > 0 && registro <= q.RecordCount()) q.SetRecNo(registro);
  } else if (!chave.isNull() && !q.Locate(campoChave, {chave})) {
    q.First();
  }
}

void basesForm::PendentesAoFechar(TTovQuery& q, bool ignoraFalhaCommit) {
  if (!q.CachedUpdates() || !q.UpdatesPending()) return;
  if (ui::MessageDlg(Txt(textosForm::kSalvaPendentes), ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
    AplicaPendentes(q, ignoraFalhaCommit);
  else
    q.CancelUpdates();
}

// ---- the form ------------------------------------------------------------------------

TfTovr1DB::TfTovr1DB(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fTovr1DB"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  TDmTSI* dm = DmDoForm();
  dsetSingle = new TTovQuery(this, dm ? &dm->dba : nullptr);
  dsetSingle->setObjectName(QStringLiteral("dsetSingle"));
  dsetSingle->RequestLive = true;
  gri1 = new TTovGrade(this);
  gri1->setObjectName(QStringLiteral("gri1"));
  gri1->hide();  // hidden until the screen places it
  memEspelho = new db::MemoryTable(this);
  memEspelho->setObjectName(QStringLiteral("memEspelho"));
  mnuDB = new TMenuEdicao(this);
  mnuDB->setObjectName(QStringLiteral("mnuDB"));
  mnuDB->hide();  // merged into the main window's menu
  mnuDB->SetDataSource(dsetSingle);

  popProp = new QMenu(this);
  popProp->setObjectName(QStringLiteral("popProp"));
  mnuFormName = basesForm::ItemMenu(popProp, "mnuFormName", "");
  mnuFormName->setEnabled(false);
  mnuProp = basesForm::ItemMenu(popProp, "mnuProp", "Propriedades...");
  popAdicionarFavoritos1 = basesForm::ItemMenu(popProp, "popAdicionarFavoritos1", "Adicionar a Favoritos");
  popRecarga = basesForm::ItemMenu(popProp, "popRecarga", "Recarga automática", true);
  popInclusaoContinua = basesForm::ItemMenu(popProp, "popInclusaoContinua", "Inclusão contínua", true);
  mnuDuplicar = basesForm::ItemMenu(popProp, "mnuDuplicar", "Duplicar");
  popSemHierarquia = basesForm::ItemMenu(popProp, "popSemHierarquia", "Sem hierarquia", true);
  popSemHierarquia->setVisible(false);
  popOnLine = basesForm::ItemMenu(popProp, "popOnLine", "Atualização On-Line", true);
  popOnLine->setChecked(true);
  popOnLine->setVisible(false);
  popSalvar = basesForm::ItemMenu(popProp, "popSalvar", "Salvar");
  popSalvar->setVisible(false);
  popCamposAdicionais = basesForm::ItemMenu(popProp, "popCamposAdicionais", "Campos Adicionais...");
  popExportarpExcel = basesForm::ItemMenu(popProp, "popExportarpExcel", "Exportar p/ Excel...");
  popExportarpExcelAbrir = basesForm::ItemMenu(popProp, "popExportarpExcelAbrir", "Exportar p/ Excel e abrir...");

  auto liga = [this](QAction* a, void (TfTovr1DB::*f)()) {
    connect(a, &QAction::triggered, this, [this, f] { Protegido([&] { (this->*f)(); }); });
  };
  liga(mnuProp, &TfTovr1DB::mnuPropClick);
  liga(popAdicionarFavoritos1, &TfTovr1DB::popAdicionarFavoritos1Click);
  liga(popRecarga, &TfTovr1DB::popRecargaClick);
  liga(popInclusaoContinua, &TfTovr1DB::popInclusaoContinuaClick);
  liga(mnuDuplicar, &TfTovr1DB::mnuDuplicarClick);
  liga(popSemHierarquia, &TfTovr1DB::popSemHierarquiaClick);
  liga(popOnLine, &TfTovr1DB::popOnLineClick);
  liga(popSalvar, &TfTovr1DB::popSalvarClick);
  liga(popCamposAdicionais, &TfTovr1DB::popCamposAdicionaisClick);
  liga(popExportarpExcel, &TfTovr1DB::popExportarpExcelClick);
  liga(popExportarpExcelAbrir, &TfTovr1DB::popExportarpExcelAbrirClick);
  connect(popProp, &QMenu::aboutToShow, this, [this] { popPropPopup(); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popProp->popup(mapToGlobal(p)); });
  gri1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(gri1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popProp->popup(gri1->viewport()->mapToGlobal(p)); });
  LigaEventos();
}

TfTovr1DB::~TfTovr1DB() {
  if (!destruido_) Ignora("TfTovr1DB::~TfTovr1DB", "a screen torn down without closing keeps what it could save",
                          [this] { FormDestroy(); });
}

void TfTovr1DB::LigaEventos() {
  basesForm::LigaGradeEDados(*this);
  db::DataSet& d = *dsetSingle;
  d.AfterDelete = [this](db::DataSet&) { dsetSingleAfterDelete(); };
  d.OnPostError = [this](db::DataSet&, const std::exception& e) { dsetSinglePostError(e); };
  d.OnDeleteError = [this](db::DataSet&, const std::exception& e) { dsetSingleDeleteError(e); };
  connect(dsetSingle, &db::DataSet::StateChanged, this, [this] { dsSingleStateChange(); });
}

// ---- rights ------------------------------------------------------------------------------

void TfTovr1DB::SetPodeIncluir(bool pode) {
  podeIncluir_ = pode;
  mnuDB->SetPodeIncluir(pode);
}
void TfTovr1DB::SetPodeAlterar(bool pode) {
  podeAlterar_ = pode;
  mnuDB->SetPodeAlterar(pode);
}
void TfTovr1DB::SetPodeExcluir(bool pode) {
  podeExcluir_ = pode;
  mnuDB->SetPodeExcluir(pode);
}
void TfTovr1DB::SetPodeProp(bool pode) {
  podeProp_ = pode;
  mnuProp->setEnabled(pode);
}
void TfTovr1DB::SetPodeEspeciais(bool pode) { podeEspeciais_ = pode; }

// ---- small answers ---------------------------------------------------------------------------

QString TfTovr1DB::ChavePreferencias() const {
  const QString classe = classe_.isEmpty() ? QString::fromLatin1(metaObject()->className()) : classe_;
  return classe + QLatin1Char('P');
}

db::Field* TfTovr1DB::CampoCodigo() const {
  return CamposChave[0].isEmpty() ? nullptr : dsetSingle->FindField(CamposChave[0]);
}

int TfTovr1DB::EmpresaDaNumeracao() const {
  return basesForm::EmpresaDaNumeracao(*dsetSingle, TpDigito, EmpresaNumeracao);
}

bool TfTovr1DB::OnLine() const { return popOnLine->isChecked(); }

// ---- creation -------------------------------------------------------------------------------

void TfTovr1DB::FormCreate() {
  classe_ = NomeClasse();
  ReabrirAoFechar = false;
  JanelaCamposAdicionais = nullptr;
  OpcoesFiltroAdicionais.clear();
  if (DmTSIExiste() && DmCamposAdicionais().TemCamposAdicionais(Tabela)) {
    if (auto* pag = findChild<QTabWidget*>(QStringLiteral("pagDBN1"))) {
      DmCamposAdicionais().CriaAbasCampos(Tabela, pag, QString(), &OpcoesFiltroAdicionais, gri1, dsetSingle);
      PaginasCamposAdicionais = pag;
    } else {
      JanelaCamposAdicionais = new TfrmCamposAdicionais(this, QString(), &OpcoesFiltroAdicionais, gri1,
                                                         windowTitle(), Tabela, dsetSingle);
    }
  }
  popCamposAdicionais->setEnabled(JanelaCamposAdicionais || PaginasCamposAdicionais);

  TpDigito = 0;
  TDmTSI* dm = DmDoForm();
  dsetSingle->CodUsuario = dm ? dm->CodUsuLogado : 0;
  dsetSingle->SetChave(objectName().toUpper());
  dsetSingle->Salva = true;

  EmpresaNumeracao = 0;
  move(0, 0);
  mnuFormName->setText(classe_);
  SetaAcima = false;
  OrdemAscendente = true;

  AplicaPreferencias();

  PreferenciasAlteradas = false;
  bool inc = true, alt = true, exc = true, prop = true, esp = true;
  if (dm) dm->PegaAcessoForm(classe_, inc, alt, exc, prop, esp);
  SetPodeIncluir(inc);
  SetPodeAlterar(alt);
  SetPodeExcluir(exc);
  SetPodeEspeciais(esp);
  SetPodeProp(prop);
  // Without automatic edit the grid edits only a record already being
  // edited or inserted.
  dsSingleStateChange();

  for (auto& l : ListasRecarregar) l = nullptr;
  for (auto& c : CamposChave) c.clear();
  gri1->raise();
  PrimeiraAtivacao = true;
  PassosCriacaoForm(*this);
}

void TfTovr1DB::AplicaPreferencias() {
  Preferencias.clear();
  TDmTSI* dm = DmDoForm();
  if (dm) {
    dm->CarregarConfiguracao(dm->CodUsuLogado, ChavePreferencias(), Preferencias);
    if (Preferencias.isEmpty() && !objectName().isEmpty())
      dm->CarregarConfiguracao(dm->CodUsuLogado, objectName(), Preferencias);
  }
  if (!Preferencias.isEmpty()) {
    popRecarga->setChecked(TextoToBool(basesForm::Preferencia(Preferencias, QStringLiteral("Recarga"))));
    popInclusaoContinua->setChecked(
        TextoToBool(basesForm::Preferencia(Preferencias, QStringLiteral("InclusaoContinua"))));
    popSemHierarquia->setChecked(TextoToBool(basesForm::Preferencia(Preferencias, QStringLiteral("SemHierarquia"))));
    const QString ordem = basesForm::Preferencia(Preferencias, QStringLiteral("Ordem"));
    if (basesForm::NomeiaCampo(*dsetSingle, ordem)) OrdemAtual = ordem;
  } else {
    popRecarga->setChecked(dm && dm->RecargaAutomatica);
    popInclusaoContinua->setChecked(false);
    popSemHierarquia->setChecked(false);
  }
  ordemLida_ = basesForm::Preferencia(Preferencias, QStringLiteral("Ordem"));
  if (basesForm::NomeiaCampo(*dsetSingle, OrdemAtual)) {
    db::Field* campo = dsetSingle->FindField(OrdemAtual);
    SetaOrderBy(dsetSingle->SQL, campo ? basesForm::TermoOrdenacao(*campo) : OrdemAtual);
  }
}

void TfTovr1DB::FormShow() {
  if (Filtros && Filtros->TabelaAdicionais != Tabela) Filtros->TabelaAdicionais = Tabela;
  if (JanelaCamposAdicionais && DmTSIExiste() && DmCamposAdicionais().ObrigatorioAtivo)
    JanelaCamposAdicionais->show();
}

void TfTovr1DB::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (e->spontaneous()) return;
  LigaAtivacao();
  Protegido([this] { FormShow(); });
}

// The screen hears its activation from the multiple-document area that
// holds it, or from its own window when it stands alone.
void TfTovr1DB::LigaAtivacao() {
  if (ligouAtivacao_) return;
  ligouAtivacao_ = true;
  QWidget* w = parentWidget();
  QMdiArea* area = nullptr;
  while (w && !area) {
    area = qobject_cast<QMdiArea*>(w);
    w = w->parentWidget();
  }
  auto muda = [this](bool ativo) {
    if (ativo == ativo_) return;
    ativo_ = ativo;
    Protegido([&] { ativo ? FormActivate() : FormDeactivate(); });
  };
  if (area) {
    connect(area, &QMdiArea::subWindowActivated, this, [this, muda](QMdiSubWindow* sub) {
      muda(sub && (sub->widget() == this || sub->isAncestorOf(this)));
    });
    if (QMdiSubWindow* sub = area->activeSubWindow()) muda(sub->widget() == this || sub->isAncestorOf(this));
  } else {
    window()->installEventFilter(this);
    muda(isActiveWindow());
  }
}

void TfTovr1DB::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  gri1->setGeometry(rect());
}

bool TfTovr1DB::eventFilter(QObject* obj, QEvent* e) {
  if (obj == gri1 && e->type() == QEvent::KeyPress) gri1KeyDown(static_cast<QKeyEvent*>(e)->key());
  if (obj == window() && obj != this && (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)) {
    const bool ativo = e->type() == QEvent::WindowActivate;
    if (ativo != ativo_) {
      ativo_ = ativo;
      Protegido([&] { ativo ? FormActivate() : FormDeactivate(); });
    }
  }
  return QWidget::eventFilter(obj, e);
}

void TfTovr1DB::FormActivate() {
  ForamIncluidos = false;
  TDmTSI* dm = DmDoForm();
  mnuProp->setVisible(UsaNumeracao);
  mnuProp->setEnabled(PodeProp() && !(dm && dm->ControleNumeracao &&
                                      dm->ControleNumeracao->ExisteNumeracao(Tabela, dm->CodUsuLogado)));
  if (PrimeiraAtivacao) {
    PrimeiraAtivacao = false;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMaximized();
  }
  if (JanelaCamposAdicionais && JanelaCamposAdicionais->Tag == 1) {
    JanelaCamposAdicionais->show();
    JanelaCamposAdicionais->Tag = 0;
  }
}

void TfTovr1DB::FormDeactivate() {
  if (ForamIncluidos) {
    for (auto& lista : ListasRecarregar)
      if (lista && lista->Active()) {
        lista->Close();
        lista->Open();
      }
  }
  if (JanelaCamposAdicionais && JanelaCamposAdicionais->isVisible() && !ativo_) {
    JanelaCamposAdicionais->hide();
    JanelaCamposAdicionais->Tag = 1;
  }
}

// ---- key fields ----------------------------------------------------------------------------

void TfTovr1DB::dsSingleStateChange() {
  const db::DataSetState estado = dsetSingle->State();
  TDmTSI* dm = DmDoForm();
  const bool editando = estado == db::DataSetState::Edit || estado == db::DataSetState::Insert;
  gri1->setEditTriggers((dm && dm->EdicaoAutomatica) || editando ? QAbstractItemView::DoubleClicked |
                                                                       QAbstractItemView::EditKeyPressed |
                                                                       QAbstractItemView::AnyKeyPressed
                                                                 : QAbstractItemView::NoEditTriggers);
  if (!dsetSingle->Active()) return;
  bool automatica = false;
  if (UsaNumeracao && estado == db::DataSetState::Insert)
    automatica = (TpDigito == -1 && dm) ? dm->NumeracaoAutomatica(Tabela, EmpresaDaNumeracao()) : NumeracaoEhAutomatica;
  for (int i = 0; i < 8; ++i) {
    db::Field* campo = CamposChave[i].isEmpty() ? nullptr : dsetSingle->FindField(CamposChave[i]);
    if (!campo) continue;
    const bool somenteLeitura = estado != db::DataSetState::Insert || automatica;
    campo->ReadOnly = somenteLeitura;
    PintaControleChave(ControlesChave[i], somenteLeitura);
  }
}

// ---- dataset events --------------------------------------------------------------------------------

void TfTovr1DB::dsetSingleBeforeInsert() {
  if (!PodeIncluir()) throw Exception(Txt(textosForm::kInclusaoProibida));
  if (EmpresaNumeracao == 0) {
    TDmTSI* dm = DmDoForm();
    NumeracaoEhAutomatica = dm ? dm->NumeracaoAutomatica(Tabela, 1) : false;
  }
  EmpresaNumeracao = EmpresaDaNumeracao();
}

void TfTovr1DB::dsetSingleAfterInsert() {
  SetaAcima = false;
  if (!Inserindo(dsetSingle)) return;
  if (gri1->isVisible()) {
    basesForm::FocaColunaOrdem(*gri1, *dsetSingle, OrdemAtual);
  } else if (db::Field* codigo = CampoCodigo()) {
    Ignora("TfTovr1DB::dsetSingleAfterInsert", "a control that can't take the focus only misses the caret", [&] {
      if (codigo->ReadOnly && PrimeiroControle) PrimeiroControle->setFocus();
      else if (ControlesChave[0]) ControlesChave[0]->setFocus();
    });
  }
}

void TfTovr1DB::dsetSingleBeforeEdit() {
  if (!PodeAlterar()) throw Exception(Txt(textosForm::kAlteracaoProibida));
}

void TfTovr1DB::dsetSingleBeforeDelete() {
  if (!PodeExcluir()) throw Exception(Txt(textosForm::kExclusaoProibida));
  IniciaTransacaoForm();
}

void TfTovr1DB::IniciaTransacaoForm() {
  TDmTSI* dm = DmDoForm();
  if (dm && !dm->BancoOracle && !dm->BancoInterbase && !dm->dba.InTransaction())
    transacaoForm_ = dm->dba.StartTransaction();
}

void TfTovr1DB::ConfirmaTransacaoForm() {
  TDmTSI* dm = DmDoForm();
  const db::TransactionTicket t = transacaoForm_;
  transacaoForm_ = db::TransactionTicket();
  if (!dm) return;
  if (t.Valid()) dm->Commit(t);
  else dm->CommitExplicito();
}

void TfTovr1DB::DesfazTransacaoForm() {
  TDmTSI* dm = DmDoForm();
  const db::TransactionTicket t = transacaoForm_;
  transacaoForm_ = db::TransactionTicket();
  if (dm && t.Valid()) dm->Rollback(t);
}

void TfTovr1DB::dsetSingleBeforePost() {
  TDmTSI* dm = DmDoForm();
  db::Field* codigo = CampoCodigo();
  const bool inserindo = Inserindo(dsetSingle);
  if (OnLine()) {
    if (codigo && (codigo->ReadOnly || codigo->AsString().trimmed().isEmpty()) && inserindo && dm) {
      // The code is taken in the transaction that writes the row.
      if (!dm->dba.InTransaction()) transacaoForm_ = dm->dba.StartTransaction();
      const qint64 novo = dm->PegaCodigo(Tabela, codigo->FieldName(), EmpresaDaNumeracao(), TpDigito);
      if (novo == -1) throw Exception(TDmTSI::MensagemSemCodigoNovo());
      codigo->ReadOnly = false;
      codigo->SetAsInteger(novo);
      codigo->ReadOnly = true;
    }
    IniciaTransacaoForm();
  } else if (codigo && codigo->ReadOnly && inserindo) {
    throw Exception(Txt(textosForm::kSoOnLine));
  }
  CodigoRecarga = (popRecarga->isChecked() && codigo && inserindo) ? codigo->Value() : QVariant();
  EraInclusao = inserindo;
}

void TfTovr1DB::dsetSingleAfterPost() {
  if (EraInclusao) ForamIncluidos = true;
  ConfirmaTransacaoForm();
  if (EraInclusao && popInclusaoContinua->isChecked() && !SetaAcima) {
    dsetSingle->Append();
    return;
  }
  if (!OnLine() || !popRecarga->isChecked() || !CodigoRecarga.isValid() || CodigoRecarga.isNull()) return;
  QWidget* controle = ControlesChave[0];
  if (auto* p = qobject_cast<TPesqEdit*>(controle)) ReabreDataSet(p->ListTableDLG());
  else if (auto* p = qobject_cast<TPesqDBEdit*>(controle)) ReabreDataSet(p->ListTableDLG());
  else if (auto* p = qobject_cast<TPesqDuplo*>(controle)) {
    ReabreDataSet(p->ListTableDLG());
    ReabreDataSet(p->LookUpSource());
  }
  const QVariant codigo = CodigoRecarga;
  ReabreDataSet(dsetSingle, CamposChave[0], {codigo});
}

void TfTovr1DB::dsetSingleAfterCancel() { DesfazTransacaoForm(); }

void TfTovr1DB::dsetSingleAfterDelete() {
  if (dsetSingle->CachedUpdates()) {
    try {
      dsetSingle->ApplyUpdates();
      dsetSingle->CommitUpdates();
    } catch (...) {
      dsetSingle->CancelUpdates();
      throw;
    }
  }
  ConfirmaTransacaoForm();
}

void TfTovr1DB::dsetSingleBeforeClose() { basesForm::PendentesAoFechar(*dsetSingle); }

void TfTovr1DB::dsetSinglePostError(const std::exception& erro) {
  if (dynamic_cast<const db::EKeyViolation*>(&erro)) {
    QString msg = Txt(textosForm::kChaveDuplicada);
    for (const QString& nome : CamposChave) {
      db::Field* campo = nome.isEmpty() ? nullptr : dsetSingle->FindField(nome);
      if (!campo) continue;
      msg += QLatin1Char('\n') + campo->DisplayName() + QLatin1Char('=') + campo->AsString() +
             QStringLiteral(" Nome do campo na tabela:") + campo->FieldName();
    }
    throw db::EKeyViolation(msg);
  }
  throw;
}

void TfTovr1DB::dsetSingleDeleteError(const std::exception& erro) {
  DesfazTransacaoForm();
  if (dynamic_cast<const db::ERecordNotFound*>(&erro) && popRecarga->isEnabled() && !popRecarga->isChecked())
    throw db::ERecordNotFound(
        QStringLiteral("Para excluir um registro que acaba de ser incluído é necessário estar com\r"
                       "recarga automática ativa ou clicar no botão [Ler novamente o Banco de Dados] do Painel de "
                       "Controle"));
  throw;
}


// ---- grid ---------------------------------------------------------------------------------------

void TfTovr1DB::gri1TitleButtonClick(db::Field& campo) {
  basesForm::OrdenaPorTitulo(gri1->DataSet() ? *gri1->DataSet() : *dsetSingle, campo, OrdemAtual, OrdemAscendente,
                             PreferenciasAlteradas);
}

void TfTovr1DB::gri1KeyDown(int tecla) { SetaAcima = tecla == Qt::Key_Up; }

void TfTovr1DB::gri1DblClick() {
  db::Field* campo = gri1->CampoAtual();
  if (campo && (campo->DataType() == db::FieldType::Memo || campo->DataType() == db::FieldType::Blob)) return;
  EnviaMensagem(ui::MSG_DUPLO_CLIQUE_GRADE);
}

void TfTovr1DB::EnviaMensagem(int mensagem) {
  ui::EnviaMensagemPrincipal(mensagem, this);
}

// ---- menu -------------------------------------------------------------------------------------------

void TfTovr1DB::popPropPopup() {
  const bool editando = EmEdicao(dsetSingle);
  mnuDuplicar->setEnabled(dsetSingle && dsetSingle->Active() && !editando);
  const bool temLinhas = dsetSingle->Active() && !dsetSingle->IsEmpty();
  popExportarpExcel->setEnabled(temLinhas);
  popExportarpExcelAbrir->setEnabled(temLinhas);
}

void TfTovr1DB::popRecargaClick() {
  // The action toggles its own tick before this runs.
  basesForm::GravaPreferencia(Preferencias, QStringLiteral("Recarga"), BoolToSN(popRecarga->isChecked()));
  PreferenciasAlteradas = true;
}

void TfTovr1DB::popInclusaoContinuaClick() {
  basesForm::GravaPreferencia(Preferencias, QStringLiteral("InclusaoContinua"),
                              BoolToSN(popInclusaoContinua->isChecked()));
  PreferenciasAlteradas = true;
}

void TfTovr1DB::popSemHierarquiaClick() {
  const bool sem = popSemHierarquia->isChecked();
  basesForm::GravaPreferencia(Preferencias, QStringLiteral("SemHierarquia"), BoolToSN(sem));
  PreferenciasAlteradas = true;
  ui::ShowMessage(QStringLiteral("Fecharemos e reabriremos a tela para que seja apresentada ") +
                  (sem ? QStringLiteral("sem") : QStringLiteral("com")) + QStringLiteral(" a hierarquia."));
  ReabrirAoFechar = true;
  close();
}

void TfTovr1DB::mnuDuplicarClick() {
  if (!dsetSingle->Active() || EmEdicao(dsetSingle)) return;
  DuplicaRegistro(*dsetSingle);
  if (db::Field* codigo = CampoCodigo()) SetaValorCampo(*codigo, QVariant());
}

void TfTovr1DB::popExportarpExcelClick() {
  QString arquivo;
  if (TDmTSI* dm = DmDoForm()) dm->ExportaParaExcel(*dsetSingle, arquivo);
}

void TfTovr1DB::popExportarpExcelAbrirClick() {
  QString arquivo;
  if (TDmTSI* dm = DmDoForm()) dm->ExportaParaExcel(*dsetSingle, arquivo);
  if (arquivo.isEmpty()) return;
  if (!ui::Ui().OpenDocument(arquivo)) throw Exception(QStringLiteral("Não foi possível abrir a planilha ") + arquivo);
}

void TfTovr1DB::popOnLineClick() {
  // The action has already toggled: checked means the user turned on-line on.
  TrocaModoOnLine(popOnLine->isChecked());
}

void TfTovr1DB::TrocaModoOnLine(bool online) {
  if (!online) {
    popSalvar->setVisible(true);
    dsetSingle->Close();
    dsetSingle->SetCachedUpdates(true);
  } else {
    popSalvar->setVisible(false);
    popSalvarClick();
    dsetSingle->Close();
    dsetSingle->SetCachedUpdates(false);
  }
  dsetSingle->Open();
}

void TfTovr1DB::popSalvarClick() { basesForm::SalvaPendentes(*dsetSingle, CamposChave[0]); }

void TfTovr1DB::mnuPropClick() {
  TDmTSI* dm = DmDoForm();
  if (!dm) return;
  const int empresa = EmpresaDaNumeracao();
  dm->NumeracaoAutomatica(Tabela, empresa);
  TfrmProp::Executa(Tabela, empresa, TpDigito == -1, this);
  NumeracaoEhAutomatica = dm->NumeracaoAutomatica(Tabela, 1);
}

void TfTovr1DB::popCamposAdicionaisClick() {
  if (PaginasCamposAdicionais) {
    for (int i = 0; i < PaginasCamposAdicionais->count(); ++i)
      if (PaginasCamposAdicionais->widget(i)->property("Tag").toInt() == 7) {
        PaginasCamposAdicionais->setCurrentIndex(i);
        return;
      }
  } else if (JanelaCamposAdicionais) {
    JanelaCamposAdicionais->show();
    JanelaCamposAdicionais->raise();
  }
}

void TfTovr1DB::popAdicionarFavoritos1Click() { EnviaMensagem(ui::MSG_ADICIONA_FAVORITOS); }

// ---- closing --------------------------------------------------------------------------------------------

bool TfTovr1DB::FormCloseQuery() {
  db::DataSet* ds = gri1->DataSet() ? gri1->DataSet() : dsetSingle;
  return basesForm::PodeFecharEmEdicao(ds, windowTitle());
}

void TfTovr1DB::FormClose() {
  if (!QCoreApplication::closingDown() && dsetSingle->Salva) dsetSingle->SalvarLista();
}

void TfTovr1DB::closeEvent(QCloseEvent* e) {
  bool pode = false;
  Protegido([&] { pode = FormCloseQuery(); });
  if (!pode) {
    e->ignore();
    return;
  }
  Protegido([&] { FormClose(); });
  Protegido([&] { FormDestroy(); });
  e->accept();
  QWidget::closeEvent(e);
  // A screen inside the multiple-document area goes with its frame.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->deleteLater();
  else if (testAttribute(Qt::WA_DeleteOnClose) == false && parentWidget() == nullptr) deleteLater();
}

void TfTovr1DB::FormDestroy() {
  if (destruido_) return;
  destruido_ = true;
  if (!QCoreApplication::closingDown()) {
    dsetSingle->Close();
    TDmTSI* dm = DmDoForm();
    if (dm && (PreferenciasAlteradas || ordemLida_ != OrdemAtual)) {
      basesForm::GravaPreferencia(Preferencias, QStringLiteral("Recarga"), BoolToSN(popRecarga->isChecked()));
      basesForm::GravaPreferencia(Preferencias, QStringLiteral("InclusaoContinua"),
                                  BoolToSN(popInclusaoContinua->isChecked()));
      basesForm::GravaPreferencia(Preferencias, QStringLiteral("SemHierarquia"),
                                  BoolToSN(popSemHierarquia->isChecked()));
      basesForm::GravaPreferencia(Preferencias, QStringLiteral("Ordem"), OrdemAtual);
      dm->SalvarConfiguracao(dm->CodUsuLogado, ChavePreferencias(), Preferencias);
    }
    if (ReabrirAoFechar && !classe_.isEmpty()) {
      if (ui::TJanelaPrincipal* principal = ui::JanelaPrincipal()) principal->AbreTelaPorClasse(classe_);
      else if (QWidget* nova = ui::CriaPorNome(classe_, nullptr)) nova->show();
    }
  }
  delete JanelaCamposAdicionais;
  JanelaCamposAdicionais = nullptr;
  OpcoesFiltroAdicionais.clear();
  Preferencias.clear();
}
