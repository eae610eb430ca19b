// The report definition editor's frame: opening on the launcher's row, the
// working copy, the editing gate, rights per page, the Título page,
// validation, saving, cancelling, running and the page steps.
#include "base/report/relFormCadastro.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeySequence>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/dualList.h"
#include "base/hierarquia.h"
#include "base/report/dmRelatImpressao.h"
#include "base/report/defRelatorio.h"
#include "base/report/dmSegRel.h"
#include "base/report/fraRelSeg.h"
#include "base/report/relFormCadastroPaginas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

namespace {

const char* const rfcAntesDeAlterar = "Antes de alterar, coloque em modo de edição.";
const char* const rfcAguarde = "Aguarde o término da montagem do relatório.";

// A null or closed dataset counts as not being edited. Active is tested before State, so the state
// of a closed dataset is not looked at.
bool rfcEmEdicao(const db::DataSet* ds) {
  return ds && ds->Active() && (ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert);
}

QString rfcTexto(const char* c) { return QString::fromUtf8(c); }

// The sizes the Título page offers.
const int rfcTamanhos[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 32};

}  // namespace

// The modal run of the dual list goes through this assignable function, so that it can be replaced
// by one that returns a result code without showing a dialog.
std::function<int(TfTovDualList&)> TrelFormCadastro::ExecutaDualList = [](TfTovDualList& d) { return d.exec(); };

// Construction order matters: the working copy comes first, then the tabs, then their contents,
// then the menu. MontaMenu ends in AtualizaMenu, which reads the current tab, the copy and the
// engine, so all of them must exist by then.
TrelFormCadastro::TrelFormCadastro(TDmTSI& dm, QWidget* parent)
    : QWidget(parent), dm_(dm), motor_(std::make_unique<TdmRelatImpressao>(dm)) {
  setObjectName(QStringLiteral("relFormCadastro"));
  setWindowTitle(QStringLiteral("Formatador de Relatórios"));
  Paginas = std::make_unique<TPaginasCadastro>();

  // The working copy: cached updates through an update object without
  // statements, so that nothing it holds ever reaches the database.
  Copia = new TTovQuery(this, &dm_.dba);
  Copia->setObjectName(QStringLiteral("queRelatorio"));
  Copia->SQL << QStringLiteral("SELECT CODREL, TIPO, NOME, RESUMO, ORIENTACAO, TIPOFONTE, TAMFONTE, PERSONALIZADO,")
             << QStringLiteral("CODEMP, ESCOLHIDOS, ORDEM, FILTROS, PARAMSGEN, LISTA1, LISTA2, LISTA3, LISTA4,")
             << QStringLiteral("CODGRUPOREL, TOVRELA")
             << QStringLiteral("FROM TSIIMP")
             << QStringLiteral("WHERE CODREL = :CODREL");
  Copia->UpdateObject = new db::UpdateSQL(Copia);
  Copia->SetCachedUpdates(true);
  // Each Append on the copy runs NovaCopia, which also sets page widgets. The hook is set before
  // those widgets exist, so the copy must not be appended to until the pages are built.
  Copia->OnNewRecord = [this](db::DataSet&) { NovaCopia(); };
  // Throwing from the hook stops the delete before the row goes, so the editor keeps its one
  // working record.
  Copia->BeforeDelete = [](db::DataSet&) { throw EAbort(); };
  Copia->AfterScroll = [this](db::DataSet&) { AtualizaLog(); };

  auto* l = new QVBoxLayout(this);
  lblNomeRelatorio = new QLabel(this);
  lblNomeRelatorio->setObjectName(QStringLiteral("lblNomeRelatorio"));
  lblNomeRelatorio->setTextFormat(Qt::RichText);
  connect(lblNomeRelatorio, &QLabel::linkActivated, this, [this](const QString&) { Protegido([&] { lblNomeRelatorioClick(); }); });
  l->addWidget(lblNomeRelatorio);
  pgcRelatorio = new QTabWidget(this);
  pgcRelatorio->setObjectName(QStringLiteral("pgcRelatorio"));
  l->addWidget(pgcRelatorio);
  auto pagina = [this](QWidget*& w, const char* nome, const char* titulo) {
    w = new QWidget(pgcRelatorio);
    w->setObjectName(QLatin1String(nome));
    pgcRelatorio->addTab(w, rfcTexto(titulo));
  };
  pagina(tbsTitulo, "tbsTitulo", "Título");
  pagina(tbsDetalhes, "tbsDetalhes", "Detalhes");
  pagina(tbsOrdem, "tbsOrdem", "Ordem");
  pagina(tbsFiltros, "tbsFiltros", "Filtros");
  pagina(tbsResumo, "tbsResumo", "Resumo");
  pagina(tbsLayout, "tbsLayout", "Layout");
  pagina(tbsGrade, "tbsGrade", "Grade");
  pagina(tbsQuery, "tbsQuery", "Query");
  pagina(tbsSeguranca, "tbsSeguranca", "Segurança");

  MontaPaginaTitulo();
  MontaPaginaDetalhes();
  MontaPaginaOrdem();
  MontaPaginaResumo();
  MontaPaginaSeguranca();
  MontaPaginaFiltros();
  MontaPaginaLayout();
  MontaPaginaGrade();
  MontaPaginaQuery();
  MontaMenu();
  pgcRelatorio->setTabVisible(pgcRelatorio->indexOf(tbsQuery), false);
  paginaAnterior_ = pgcRelatorio->currentIndex();
  // Connected last on purpose. Adding the first tab already changes the current index, and
  // MudouPagina would then run while later pages are still missing. For the same reason
  // paginaAnterior_ is taken just before.
  connect(pgcRelatorio, &QTabWidget::currentChanged, this, [this](int i) { Protegido([&] { MudouPagina(i); }); });
}

// Defaulted here and not in a header, because deleting through the smart pointers needs the
// complete types of the engine and of TPaginasCadastro.
TrelFormCadastro::~TrelFormCadastro() = default;

// ---- working copy -----------------------------------------------------------------------------

QString TrelFormCadastro::Texto(const char* campo) const {
  // A closed copy, an absent field and a null value all read as an empty string. Callers can
  // therefore ask for a field at any time, but cannot tell these cases apart.
  if (!Copia->Active()) return QString();
  db::Field* f = Copia->FindField(QLatin1String(campo));
  return f ? f->AsString() : QString();
}

// The way the pages write a field of the copy. A browsing copy is put in edit first, and one
// without a record is left alone. Empty text is stored as null, and a value equal to the stored
// one is not written, so the field is not touched without need.
void TrelFormCadastro::SetTexto(const char* campo, const QString& valor) {
  if (!Copia->Active()) return;
  if (Copia->State() == db::DataSetState::Browse) {
    if (Copia->IsEmpty()) return;
    Copia->Edit();
  }
  db::Field& f = Copia->FieldByName(QLatin1String(campo));
  if (valor.isEmpty()) {
    if (!f.IsNull()) f.Clear();
  } else if (f.IsNull() || f.AsString() != valor) {
    f.SetAsString(valor);
  }
}

bool TrelFormCadastro::CopiaEditando() const { return rfcEmEdicao(Copia); }

bool TrelFormCadastro::UsuarioTovrela() const {
  return dm_.NomeUsuLogado.toUpper() == QStringLiteral("TOVRELA");
}

void TrelFormCadastro::AbreCopia() {
  // Whatever is pending on the copy is dropped before it is closed: first the record being edited,
  // then the cached updates. Callers that want to keep the screen's changes must have moved them
  // to the definition before this.
  if (Copia->Active()) {
    if (rfcEmEdicao(Copia)) Copia->Cancel();
    Copia->CancelUpdates();
  }
  Copia->Close();
  // On Oracle the copy reads from VSIIMP. The replacement can run at each opening, since a line
  // already changed no longer contains "FROM TSIIMP".
  if (dm_.BancoOracle)
    for (QString& linha : Copia->SQL) linha.replace(QStringLiteral("FROM TSIIMP"), QStringLiteral("FROM VSIIMP"));
  // A new report is looked up with code 0, and the record then comes from Append, which fills it
  // through NovaCopia. An existing one is opened by its code and put straight into edit, so page
  // changes can be written to it at once. If the code finds no row, the copy stays empty and
  // SetTexto ignores writes.
  const qint64 cod =
      Inserindo || !Definicao ? 0 : Definicao->FieldByName(QStringLiteral("CODREL")).AsInteger();
  Copia->ParamByName(QStringLiteral("CODREL")).SetAsInteger(cod);
  Copia->Open();
  if (Inserindo)
    Copia->Append();
  else if (!Copia->IsEmpty())
    Copia->Edit();
}

void TrelFormCadastro::NovaCopia() {
  // Defaults are set on the fields directly and not through SetTexto, because the record is
  // already being inserted.
  auto poe = [this](const char* c, const QVariant& v) { Copia->FieldByName(QLatin1String(c)).SetValue(v); };
  poe("TOVRELA", UsuarioTovrela() ? QStringLiteral("S") : QStringLiteral("N"));
  poe("TIPO", Familia);
  poe("RESUMO", QStringLiteral("    DTC"));
  poe("CODEMP", 1);
  poe("TAMFONTE", 8);
  poe("TIPOFONTE", QStringLiteral("Courier New"));
  poe("ORIENTACAO", QStringLiteral("Retrato"));
  poe("PERSONALIZADO", QStringLiteral("N"));
  poe("CODGRUPOREL", 0);
  // The spin boxes signal changes made by code as well. While preenchendo_ is above zero, Mudando
  // ignores those signals, so filling in defaults does not go through the editing gate.
  ++preenchendo_;
  spnMargemSuperior->setValue(10);
  spnMargemInferior->setValue(15);
  spnMargemEsquerda->setValue(10);
  spnMargemDireita->setValue(15);
  spnAltura->setValue(45);
  spnLargura->setValue(45);
  spnDistancia->setValue(2);
  lstEscolhidos->clear();
  odOrdem->SetEscolhidos({});
  for (auto& lista : listasQuebra_) lista.clear();
  --preenchendo_;
  LimpaEntradaFiltro();
  Alterado = true;
}

// ---- opening -----------------------------------------------------------------------------------

void TrelFormCadastro::EditaRelatorio(TTovQuery& definicao, const QString& titulo, bool inserindo,
                                      const QString& pagina, const QString& familia) {
  // These members are set first because the steps below read them: AbreCopia takes the code from
  // Definicao and chooses between Append and Edit by Inserindo, and NovaCopia writes Familia to
  // the new record.
  Inserindo = inserindo;
  Definicao = &definicao;
  Familia = familia;
  setWindowTitle(titulo);
  NomeRelatorio = definicao.Active() && !definicao.IsEmpty() && definicao.FindField(QStringLiteral("NOME"))
                      ? definicao.FieldByName(QStringLiteral("NOME")).AsString()
                      : QString();
  chkSalvaPagina->setVisible(Familia.compare(QLatin1String("ESTRCTE"), Qt::CaseInsensitive) == 0);
  pgcRelatorio->setTabVisible(pgcRelatorio->indexOf(tbsQuery), false);
  // Read again at each opening, and before CarregaDefinicao, since AplicaSeguranca decides from it
  // whether the Segurança tab exists and whether rights limit the pages.
  SegurancaRelatorio = dm_.ParamLogico(QStringLiteral("RELSEGUR")) == QStringLiteral("S");
  lblQtdLinhas->setVisible(dm_.AceitaLimiteLinhas);
  spnQtdLinhas->setVisible(dm_.AceitaLimiteLinhas);
  if (cbFonte->count() == 0)
    Ignora("TrelFormCadastro::EditaRelatorio", "a font list that cannot be read leaves the choice empty",
           [&] { cbFonte->addItems(QFontDatabase::families()); });

  // The page: the one asked for, else Título for a new report, for no page
  // or for the Layout page; otherwise the page last shown.
  const bool antes = Pronto;
  // Changing the tab below fires MudouPagina. With Pronto off, that method only records the new
  // index and does not run the page's entry steps on data that is not loaded yet.
  Pronto = false;
  QWidget* alvo = nullptr;
  if (pagina == QStringLiteral("Detalhes"))
    alvo = tbsDetalhes;
  else if (pagina == QStringLiteral("Ordem"))
    alvo = tbsOrdem;
  else if (pagina == QStringLiteral("Filtros"))
    alvo = tbsFiltros;
  else if (Inserindo || pgcRelatorio->currentIndex() < 0 || pgcRelatorio->currentWidget() == tbsLayout)
    alvo = tbsTitulo;
  // A page name that is not one of the three is treated as no page. For example, an existing
  // report last shown on Filtros stays there, while one last shown on Layout opens on Título.
  if (alvo) {
    pgcRelatorio->setTabVisible(pgcRelatorio->indexOf(alvo), true);
    pgcRelatorio->setCurrentWidget(alvo);
  }
  pgcRelatorio->setTabVisible(pgcRelatorio->currentIndex(), true);
  paginaAnterior_ = pgcRelatorio->currentIndex();

  Alterado = true;
  // With recarregando_ set, the call comes from the editor's own move of the definition into edit.
  // The copy and the widgets are then left as they are; loading them again would lose the change
  // that caused the edit.
  if (!recarregando_) {
    CarregaDefinicao();
    RegistroParaTela();
  } else {
    Pronto = antes;
  }
  // The label shows rich text, so the name is escaped: a report called "A<B" would otherwise be
  // taken as markup. The link only carries the click to lblNomeRelatorioClick.
  lblNomeRelatorio->setText(QStringLiteral("<a href=\"q\" style=\"text-decoration:none\">%1</a>")
                                .arg(NomeRelatorio.toHtmlEscaped()));
  AjustaPersonalizado();
  Pronto = true;
}

void TrelFormCadastro::CarregaDefinicao() {
  // AplicaSeguranca must come after AbreCopia, as it reads CODREL and PERSONALIZADO from the copy.
  MarcaLayoutDocumentos();
  AbreCopia();
  AbreDicionario();
  AplicaSeguranca();
}

void TrelFormCadastro::RegistroParaTela() {
  // Filling is marked with a counter and not a flag, because steps called from here may raise and
  // lower it themselves. The small local struct lowers it when the method ends, also on an
  // exception; a counter left above zero would make the editor ignore later changes by the user.
  ++preenchendo_;
  struct Fim {
    int& n;
    ~Fim() { --n; }
  } fim{preenchendo_};
  edtCodigo->setText(Texto("CODREL"));
  edtNome->setText(Texto("NOME"));
  cbOrientacao->setCurrentIndex(cbOrientacao->findText(Texto("ORIENTACAO")));
  cbTamanho->setCurrentIndex(cbTamanho->findText(Texto("TAMFONTE")));
  const QString fonte = Texto("TIPOFONTE");
  // A stored font that is not in the list, such as one missing on this computer, is added so that
  // it can be selected. Without this the combo would show nothing for a report that does have a
  // font.
  if (!fonte.isEmpty() && cbFonte->findText(fonte) < 0) cbFonte->addItem(fonte);
  cbFonte->setCurrentIndex(cbFonte->findText(fonte));
  cbPersonalizado->setCurrentIndex(Texto("PERSONALIZADO") == QStringLiteral("S") ? 0 : 1);
  const qint64 grupo = Texto("CODGRUPOREL").toLongLong();
  edtGrupo->setText(grupo ? QString::number(grupo) : QString());
  // Called while filling, so it only looks up the description and applies the mask; it does not
  // pass the editing gate or write the group back.
  edtGrupoChange();
  chkTovrela->setChecked(Texto("TOVRELA") == QStringLiteral("S"));
  chkTovrela->setEnabled(UsuarioTovrela());

  lstEscolhidos->clear();
  lstEscolhidos->addItems(LinhasMemo(Texto("ESCOLHIDOS")));
  odOrdem->SetEscolhidos(LinhasMemo(Texto("ORDEM")));
  AtualizaBotoesEscolhidos();
  LimpaEntradaFiltro();
  AtualizaCamposOrdem();
  RotulaQuebras();
  const char* listas[] = {"LISTA1", "LISTA2", "LISTA3", "LISTA4"};
  // The four lists are loaded before the summary and before ValidaCamposQuebra, which checks the
  // break fields against what has been put on screen.
  for (int n = 0; n < 4; ++n) listasQuebra_[n] = LinhasMemo(Texto(listas[n]));
  ResumoParaTela(Texto("RESUMO"));
  ValidaCamposQuebra();
  // On a new record PARAMSGEN is still empty, so reading it here could undo the margins and other
  // defaults that NovaCopia has just put on the widgets.
  if (Copia->State() != db::DataSetState::Insert) ParamsGenParaTela(Texto("PARAMSGEN"));
  chkLogomarcaClick();
  if (Texto("PERSONALIZADO") == QStringLiteral("S")) CarregaLayout();
  AjustaFontes();
  AtualizaLog();
}

void TrelFormCadastro::TelaParaRegistro() {
  // Simple fields such as the name and the font reach the copy as they change. The ones gathered
  // here are made from whole lists or several widgets, so this must run before the copy is saved
  // or executed. Lists are stored one item to a line with CR LF: fields A and B give "A", a line
  // break and "B".
  if (!Copia->Active()) return;
  FiltrosParaRegistro();
  SetTexto("ESCOLHIDOS", CamposEscolhidos().join(QStringLiteral("\r\n")));
  SetTexto("ORDEM", CamposOrdem().join(QStringLiteral("\r\n")));
  const char* listas[] = {"LISTA1", "LISTA2", "LISTA3", "LISTA4"};
  for (int n = 0; n < 4; ++n) SetTexto(listas[n], listasQuebra_[n].join(QStringLiteral("\r\n")));
  SetTexto("PARAMSGEN", ParamsGenDaTela(Texto("PARAMSGEN")));
  SetTexto("RESUMO", ResumoDaTela());
}

QStringList TrelFormCadastro::CamposEscolhidos() const {
  // Read from the list widget and not from the copy, so choices not yet gathered by
  // TelaParaRegistro count too.
  QStringList r;
  for (int i = 0; i < lstEscolhidos->count(); ++i) r << lstEscolhidos->item(i)->text();
  return r;
}

QStringList TrelFormCadastro::CamposOrdem() const { return odOrdem->Escolhidos(); }
int TrelFormCadastro::QtdLinhas() const { return spnQtdLinhas->value(); }
bool TrelFormCadastro::DistinctMarcado() const { return chkDistinct->isChecked(); }

// ---- rights per page ------------------------------------------------------------------------------

void TrelFormCadastro::AplicaSeguranca() {
  // Pages start open, except Layout, which needs a personalised report. Rights narrow this only
  // when RELSEGUR is "S", the report is not new and the user code is not 0. The Layout right also
  // governs Ordem and the Título panel: a user with only the Filtro right gets Filtros, while
  // Layout, Ordem, Resumo, Segurança and the title fields are closed.
  const bool personalizado = Texto("PERSONALIZADO") == QStringLiteral("S");
  bool layout = personalizado, filtros = true, ordem = true, resumo = true, seguranca = true, titulo = true;
  const int iSeg = pgcRelatorio->indexOf(tbsSeguranca);
  if (SegurancaRelatorio) {
    const int cod = static_cast<int>(Texto("CODREL").toLongLong());
    DMSegRel().CarregaSeguranca(cod);
    if (Inserindo) {
      // A new report has no code yet to attach rights to, so the Segurança page stays visible but
      // disabled until it is saved.
      seguranca = false;
    } else if (dm_.CodUsuLogado != 0) {
      const TDireitosRelatorio d = DMSegRel().Direitos(cod, false);
      layout = d.Layout && personalizado;
      filtros = d.Filtro;
      ordem = d.Layout;
      resumo = d.Resumo;
      seguranca = d.Seguranca;
      titulo = d.Layout;
    }
    pgcRelatorio->setTabVisible(iSeg, true);
  } else {
    pgcRelatorio->setTabVisible(iSeg, false);
  }
  auto habilita = [this](QWidget* w, bool v) { pgcRelatorio->setTabEnabled(pgcRelatorio->indexOf(w), v); };
  habilita(tbsLayout, layout);
  habilita(tbsFiltros, filtros);
  habilita(tbsOrdem, ordem);
  // Detalhes follows the same right as Ordem, but maintenance mode opens it regardless.
  habilita(tbsDetalhes, ordem || manutencao_);
  habilita(tbsResumo, resumo);
  habilita(tbsSeguranca, seguranca);
  // Only the panel is disabled, not the tab, so a user without the right can still read the title
  // data and the log.
  pnlTitulo->setEnabled(titulo);
  AjustaFontes();
}

void TrelFormCadastro::AjustaFontes() {
  // Size, font and orientation can be chosen only while the report is not personalised. An empty
  // value counts as not personalised, so the combos stay open for it.
  const bool livre = Texto("PERSONALIZADO") != QStringLiteral("S");
  cbTamanho->setEnabled(livre);
  cbFonte->setEnabled(livre);
  cbOrientacao->setEnabled(livre);
}

// ---- the editing gate -------------------------------------------------------------------------

bool TrelFormCadastro::PodeEditarTSIIMP(bool levanta) {
  // Changes made while the editor is loading, or before a definition is given, pass without a
  // check; they come from the program and not from the user.
  if (!Pronto || !Definicao) return true;
  if (dm_.EdicaoAutomatica && parentWidget() && !rfcEmEdicao(Definicao)) {
    // Edit can lead back into EditaRelatorio, and the flag tells it not to reload the copy. It is
    // lowered on failure as well, otherwise the next real opening would skip loading the report.
    recarregando_ = true;
    try {
      Definicao->Edit();
    } catch (...) {
      recarregando_ = false;
      throw;
    }
    recarregando_ = false;
  }
  // Still not in edit, so the user's change is undone on screen by Cancela before the message.
  // With levanta the message is thrown, which also stops the calling handler; without it the
  // message is shown and the caller must test the result.
  if (!rfcEmEdicao(Definicao) && !Inserindo) {
    Cancela();
    const QString msg = rfcTexto(rfcAntesDeAlterar);
    if (levanta) throw Exception(msg);
    ui::ShowMessage(msg);
    return false;
  }
  return true;
}

bool TrelFormCadastro::Mudando() {
  // Returns false for changes made by code, so handlers leave at once. For the user's changes the
  // gate comes before Alterado, and since it throws on refusal, a refused change does not mark the
  // report as altered.
  if (!Pronto || preenchendo_ > 0) return false;
  PodeEditarTSIIMP(true);
  Alterado = true;
  return true;
}

// ---- validation, saving, cancelling ------------------------------------------------------------

void TrelFormCadastro::ValidaDefinicao() {
  db::Query q(nullptr, &dm_.dba);
  q.SQL << QStringLiteral("SELECT COUNT(*) FROM TSIIMP WHERE TIPO = :TIPO AND NOME = :NOME AND CODREL <> :CODREL");
  q.ParamByName(QStringLiteral("TIPO")).SetAsString(Texto("TIPO").isEmpty() ? Familia : Texto("TIPO"));
  q.ParamByName(QStringLiteral("NOME")).SetAsString(Texto("NOME"));
  // The report's own code is left out of the count, so saving it under its present title passes. A
  // new report uses 0. Example: giving report 12 a title held by report 30 of the same family
  // counts 1 and is refused.
  const qint64 proprio = Definicao && Definicao->Active() && !Definicao->IsEmpty()
                             ? Definicao->FieldByName(QStringLiteral("CODREL")).AsInteger()
                             : 0;
  q.ParamByName(QStringLiteral("CODREL")).SetAsInteger(proprio);
  q.Open();
  if (q.Fields(0).AsInteger() > 0)
    throw Exception(QStringLiteral("O título do relatório já foi usado!\n\nSe ele não estiver aparecendo na sua lista "
                                   "de relatórios,\né porque ele foi usado por outro usuário."));
  if (CamposEscolhidos().isEmpty())
    throw Exception(QStringLiteral("Nenhum campo foi escolhido em \"Detalhes\" para o relatório."));
  // Sixteen order fields still pass; the seventeenth is refused here, before the definition is
  // touched.
  if (CamposOrdem().size() > 16)
    throw Exception(QStringLiteral("O banco de dados não aceita mais de dezesseis campos para ordenação."));
}

void TrelFormCadastro::PreparaGravacao() {
  if (chkTovrela->hasFocus()) focusNextChild();
  // edtNomeChange holds back trailing blanks, so the box and the copy can differ at this point;
  // the text in the box is what goes into the copy.
  if (Alterado && CopiaEditando() && edtNome->text() != Texto("NOME")) SetTexto("NOME", edtNome->text());
  if (Texto("NOME").trimmed().isEmpty()) throw Exception(QStringLiteral("O título do relatório deve ser preenchido."));
  // The checks run before anything reaches the definition, so a refused save leaves it as it was.
  // They also come before PegaCodigo, so a refused new report asks for no code.
  ValidaDefinicao();
  TelaParaRegistro();
  if (Inserindo)
    Definicao->FieldByName(QStringLiteral("CODREL"))
        .SetAsInteger(dm_.PegaCodigo(QStringLiteral("TSIIMP"), QStringLiteral("CODREL"), 1, 0));
  CopiaDefinicao();
  // Asked only after the definition has the copy's values, and only when a layout may have
  // changed: the Layout page is in front or a layout was generated.
  if ((pgcRelatorio->currentWidget() == tbsLayout || LayoutGerado) && Texto("PERSONALIZADO") == QStringLiteral("S"))
    PerguntaSalvarLayout();
}

void TrelFormCadastro::CopiaDefinicao() {
  static const char* const campos[] = {"TIPO",     "NOME",       "ESCOLHIDOS", "ORDEM",     "RESUMO",
                                       "FILTROS",  "PARAMSGEN",  "LISTA1",     "LISTA2",    "LISTA3",
                                       "LISTA4",   "ORIENTACAO", "TIPOFONTE",  "TAMFONTE",  "PERSONALIZADO",
                                       "CODEMP",   "CODGRUPOREL", "TOVRELA"};
  // CODREL is not in the list: PreparaGravacao sets it for a new report, and it must not change
  // for an existing one.
  for (const char* c : campos) {
    db::Field* destino = Definicao->FindField(QLatin1String(c));
    if (!destino) continue;
    const db::Field& origem = Copia->FieldByName(QLatin1String(c));
    // Equal fields are skipped so that they are not marked as modified. Null is compared apart
    // from the text, since a null and an empty string both read as empty text but are different
    // values.
    if (destino->IsNull() == origem.IsNull() && destino->AsString() == origem.AsString()) continue;
    // The definition's fields may be read-only for the user's grid or boxes, so the mark is lifted
    // for this one assignment and put back whether it succeeds or throws.
    const bool ro = destino->ReadOnly;
    destino->ReadOnly = false;
    try {
      if (origem.IsNull())
        destino->Clear();
      else
        destino->SetValue(origem.Value());
    } catch (...) {
      destino->ReadOnly = ro;
      throw;
    }
    destino->ReadOnly = ro;
  }
}

void TrelFormCadastro::AposGravacao() {
  // Must run while Inserindo is still true, and before AplicaSeguranca below loads the rights, so
  // that the creator of the report gets access to it.
  if (SegurancaRelatorio && Inserindo && dm_.CodUsuLogado != 0)
    DMSegRel().LiberaUsuario(static_cast<int>(Definicao->FieldByName(QStringLiteral("CODREL")).AsInteger()),
                             dm_.CodUsuLogado);
  Inserindo = false;
  Pronto = false;
  // With Inserindo now false, the copy is read back from the database under the saved code. The
  // definition must therefore have been posted before this is called.
  AbreCopia();
  NomeRelatorio = Texto("NOME");
  lblNomeRelatorio->setText(QStringLiteral("<a href=\"q\" style=\"text-decoration:none\">%1</a>")
                                .arg(NomeRelatorio.toHtmlEscaped()));
  AplicaSeguranca();
  RegistroParaTela();
  AjustaPersonalizado();
  Pronto = true;
}

void TrelFormCadastro::Cancela() {
  // Refused while a report runs, because the engine is reading the same copy that would be reset
  // here.
  if (ocupado_) throw Exception(rfcTexto(rfcAguarde));
  Pronto = false;
  if (Copia->Active()) {
    // Cancel drops the record being edited and CancelUpdates the cached changes. The copy is then
    // put back into insert or edit, the state the pages expect; for a new report Append brings the
    // defaults back through NovaCopia.
    if (rfcEmEdicao(Copia)) Copia->Cancel();
    Copia->CancelUpdates();
    if (Inserindo)
      Copia->Append();
    else if (!Copia->IsEmpty())
      Copia->Edit();
  }
  AplicaSeguranca();
  MarcaLayoutDocumentos();
  RegistroParaTela();
  AjustaPersonalizado();
  Pronto = true;
}

void TrelFormCadastro::FechaEditor() {
  if (ocupado_) throw Exception(rfcTexto(rfcAguarde));
  // Pronto stays off after closing, so late signals from the widgets are ignored until
  // EditaRelatorio opens a report again.
  Pronto = false;
  if (Copia->Active()) {
    if (rfcEmEdicao(Copia)) Copia->Cancel();
    Copia->CancelUpdates();
  }
  AoFechar();
}

// ---- running ------------------------------------------------------------------------------------

void TrelFormCadastro::Executa(bool imprimir, bool exportaExcel, bool abrirExcel) {
  const bool visualiza = !imprimir && !exportaExcel;
  // The engine runs the working copy, so changes on screen appear in the output without being
  // saved.
  TelaParaRegistro();
  // While this is set, Cancela and FechaEditor refuse to work. Both ways out of the method must
  // lower it, or the editor could not be closed any more.
  ocupado_ = true;
  try {
    ui::Ampulheta ampulheta;
    if (visualiza && SalvarAntesVisualizar) PerguntaSalvarLayout();
    // A document layout runs through the engine like any stored layout; the
    // engine refuses one it cannot read.
    if (UsaLayoutDocumentos()) Motor().PreparaPReport(NomeRelatorio);
    Motor().Executa(imprimir, *Copia, exportaExcel, abrirExcel, NomeRelatorio);
  } catch (...) {
    ocupado_ = false;
    AtualizaLog();
    throw;
  }
  ocupado_ = false;
  AtualizaLog();
  // After a preview of an altered report, the definition is moved into edit. recarregando_ is
  // raised for this too, so that the working copy and its unsaved changes are not loaded again.
  if (visualiza && Alterado && Definicao && Definicao->Active() && !rfcEmEdicao(Definicao) && !Inserindo) {
    recarregando_ = true;
    Ignora("TrelFormCadastro::Executa", "the definition stays browsing when it cannot be edited",
           [&] { Definicao->Edit(); });
    recarregando_ = false;
  }
}

// ---- report log ---------------------------------------------------------------------------------

void TrelFormCadastro::AtualizaLog() {
  QLineEdit* campos[] = {edtDataCriacao, edtUsuarioCriacao, edtDataAlteracao, edtUsuarioAlteracao,
                         edtQtdVisualizacao, edtQtdImpressao};
  // Cleared first, so a new report with code 0, or one without log rows, does not keep the figures
  // of the report shown before.
  for (QLineEdit* e : campos) e->clear();
  const qint64 cod = Texto("CODREL").toLongLong();
  if (cod == 0) return;
  auto linha = [&](const QString& tipo, bool ultima, QLineEdit* data, QLineEdit* usuario) {
    db::Query q(nullptr, &dm_.dba);
    // The left join keeps log entries whose user no longer exists; the date then shows with an
    // empty name. Only the first row is read, so the sort order alone decides between the oldest
    // and the newest entry.
    q.SQL << QStringLiteral("SELECT L.DTALTER, L.CODUSU, U.NOMEUSU FROM TSILRE L")
          << QStringLiteral("LEFT JOIN TSIUSU U ON U.CODUSU = L.CODUSU")
          << QStringLiteral("WHERE L.NUREL = :NUREL AND L.TIPO = :TIPO")
          << (ultima ? QStringLiteral("ORDER BY L.DTALTER DESC") : QStringLiteral("ORDER BY L.DTALTER"));
    q.ParamByName(QStringLiteral("NUREL")).SetAsInteger(cod);
    q.ParamByName(QStringLiteral("TIPO")).SetAsString(tipo);
    q.Open();
    if (q.Eof()) return;
    data->setText(q.FieldByName(QStringLiteral("DTALTER")).AsString());
    usuario->setText(q.FieldByName(QStringLiteral("NOMEUSU")).AsString());
  };
  auto conta = [&](const QString& tipo, QLineEdit* e) {
    db::Query q(nullptr, &dm_.dba);
    q.SQL << QStringLiteral("SELECT COUNT(*) FROM TSILRE WHERE NUREL = :NUREL AND TIPO = :TIPO");
    q.ParamByName(QStringLiteral("NUREL")).SetAsInteger(cod);
    q.ParamByName(QStringLiteral("TIPO")).SetAsString(tipo);
    q.Open();
    e->setText(QString::number(q.Fields(0).AsInteger()));
  };
  // For type "C" the oldest entry is shown, and for "A" the newest. A report altered on three days
  // therefore shows the third.
  linha(QStringLiteral("C"), false, edtDataCriacao, edtUsuarioCriacao);
  linha(QStringLiteral("A"), true, edtDataAlteracao, edtUsuarioAlteracao);
  conta(QStringLiteral("V"), edtQtdVisualizacao);
  conta(QStringLiteral("I"), edtQtdImpressao);
}

// ---- pages ---------------------------------------------------------------------------------------

void TrelFormCadastro::MudouPagina(int nova) {
  const int anterior = paginaAnterior_;
  // Recorded even when the method returns early, so that the next change of page knows which page
  // is really being left.
  paginaAnterior_ = nova;
  if (!Pronto || preenchendo_ > 0 || nova < 0) return;
  QWidget* velha = anterior >= 0 ? pgcRelatorio->widget(anterior) : nullptr;
  QWidget* w = pgcRelatorio->widget(nova);
  // What was chosen on the page being left is passed on first: Detalhes decides the fields offered
  // on Ordem, and Ordem decides which break fields remain valid. Only then is the new page
  // entered.
  if (velha == tbsDetalhes && CopiaEditando()) AtualizaCamposOrdem();
  if (velha == tbsOrdem && CopiaEditando()) ValidaCamposQuebra();
  if (w == tbsDetalhes) {
    // The tree is loaded on the first visit and not when the editor opens; arvoreCarregada_ keeps
    // later visits from loading it again.
    if (!arvoreCarregada_) CarregaArvore();
    if (tbsDetalhes->isEnabled()) tvDisponiveis->setFocus();
  } else if (w == tbsFiltros) {
    EntraFiltros();
  } else if (w == tbsGrade) {
    EntraGrade();
  } else if (w == tbsQuery) {
    // A query already open in the engine is kept. Otherwise one is built, but only when at least
    // one field has been chosen.
    if (!(Motor().Query1 && Motor().Query1->Active()) && !CamposEscolhidos().isEmpty()) MontaConsulta(true);
  } else if (w == tbsOrdem) {
    if (CopiaEditando()) AtualizaCamposOrdem();
  } else if (w == tbsLayout) {
    EntraLayout();
  } else if (w == tbsTitulo) {
    if (pnlTitulo->isEnabled()) edtNome->setFocus();
  }
  escolhidosAoEntrar_ = static_cast<int>(CamposEscolhidos().size());
  AjustaPersonalizado();
  AtualizaMenu();
}

void TrelFormCadastro::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (pgcRelatorio->currentWidget() == tbsTitulo && pnlTitulo->isEnabled()) edtNome->setFocus();
}

// The Query page is hidden in the constructor and again by EditaRelatorio, so a click on the
// report name is needed after each opening that hides it.
void TrelFormCadastro::lblNomeRelatorioClick() { pgcRelatorio->setTabVisible(pgcRelatorio->indexOf(tbsQuery), true); }

namespace {
// The next page that can be shown, in the direction given, wrapping around.
int rfcPassoPagina(QTabWidget* p, int passo) {
  const int n = p->count();
  int i = p->currentIndex();
  for (int k = 0; k < n; ++k) {
    // Adding n keeps the result from going negative when stepping back. With nine tabs, going back
    // from 0 gives (0 - 1 + 9) % 9 = 8; if that tab is hidden or disabled, 7 is tried next. The
    // loop makes at most n steps and ends on the current page when no other one can be shown.
    i = (i + passo + n) % n;
    if (p->isTabVisible(i) && p->isTabEnabled(i)) return i;
  }
  return p->currentIndex();
}
}  // namespace

void TrelFormCadastro::PassoAnterior() { pgcRelatorio->setCurrentIndex(rfcPassoPagina(pgcRelatorio, -1)); }
void TrelFormCadastro::ProximoPasso() { pgcRelatorio->setCurrentIndex(rfcPassoPagina(pgcRelatorio, 1)); }

// ---- Título page ---------------------------------------------------------------------------------

void TrelFormCadastro::MontaPaginaTitulo() {
  auto* l = new QVBoxLayout(tbsTitulo);
  pnlTitulo = new QWidget(tbsTitulo);
  pnlTitulo->setObjectName(QStringLiteral("pnlTitulo"));
  l->addWidget(pnlTitulo);
  auto* f = new QFormLayout(pnlTitulo);
  auto edita = [this](QLineEdit*& e, const char* nome, bool soLeitura) {
    e = new QLineEdit(pnlTitulo);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(soLeitura);
    return e;
  };
  f->addRow(QStringLiteral("Código:"), edita(edtCodigo, "edtCodigo", true));
  f->addRow(QStringLiteral("Nome:"), edita(edtNome, "edtNome", false));
  edtNome->setMaxLength(40);
  // textEdited and, for the combos below, activated fire only on the user's action.
  // RegistroParaTela can therefore set these widgets without starting their handlers.
  connect(edtNome, &QLineEdit::textEdited, this, [this] { Protegido([&] { edtNomeChange(); }); });

  auto combo = [this](QComboBox*& c, const char* nome) {
    c = new QComboBox(pnlTitulo);
    c->setObjectName(QLatin1String(nome));
    return c;
  };
  f->addRow(QStringLiteral("Orientação:"), combo(cbOrientacao, "cbOrientacao"));
  cbOrientacao->addItems({QStringLiteral("Retrato"), QStringLiteral("Paisagem")});
  connect(cbOrientacao, &QComboBox::activated, this, [this] { Protegido([&] { cbOrientacaoChange(); }); });
  f->addRow(QStringLiteral("Tamanho:"), combo(cbTamanho, "cbTamanho"));
  for (int t : rfcTamanhos) cbTamanho->addItem(QString::number(t));
  connect(cbTamanho, &QComboBox::activated, this, [this] { Protegido([&] { cbTamanhoChange(); }); });
  f->addRow(QStringLiteral("Fonte:"), combo(cbFonte, "cbFonte"));
  connect(cbFonte, &QComboBox::activated, this, [this] { Protegido([&] { cbFonteChange(); }); });
  f->addRow(QStringLiteral("Personalizado:"), combo(cbPersonalizado, "cbPersonalizado"));
  // The order is relied on elsewhere: index 0 means "S" and index 1 "N" in RegistroParaTela and
  // cbPersonalizadoChange.
  cbPersonalizado->addItems({QStringLiteral("Sim"), QStringLiteral("Não")});
  connect(cbPersonalizado, &QComboBox::activated, this, [this] { Protegido([&] { cbPersonalizadoChange(); }); });
  chkLayoutDocumentos = new QCheckBox(pnlTitulo);
  chkLayoutDocumentos->setObjectName(QStringLiteral("chkLayoutDocumentos"));
  f->addRow(QStringLiteral("Usar Layout de Documentos:"), chkLayoutDocumentos);

  auto* grupo = new QWidget(pnlTitulo);
  auto* lg = new QHBoxLayout(grupo);
  lg->setContentsMargins(0, 0, 0, 0);
  edtGrupo = new QLineEdit(grupo);
  edtGrupo->setObjectName(QStringLiteral("edtGrupo"));
  lblGrupoDescricao = new QLabel(grupo);
  lblGrupoDescricao->setObjectName(QStringLiteral("lblGrupoDescricao"));
  lg->addWidget(edtGrupo);
  lg->addWidget(lblGrupoDescricao, 1);
  f->addRow(QStringLiteral("Grupo:"), grupo);
  connect(edtGrupo, &QLineEdit::editingFinished, this, [this] {
    Protegido([&] {
      // editingFinished also fires when the box merely loses focus. The modified mark is set by
      // typing, so just passing through the box does not query the group or ask for edit mode.
      if (edtGrupo->isModified()) edtGrupoChange();
      edtGrupo->setModified(false);
    });
  });
  chkTovrela = new QCheckBox(pnlTitulo);
  chkTovrela->setObjectName(QStringLiteral("chkTovrela"));
  f->addRow(QStringLiteral("Relatório Modelo Tovrela:"), chkTovrela);
  connect(chkTovrela, &QCheckBox::clicked, this, [this] { Protegido([&] { chkTovrelaClick(); }); });

  f->addRow(QStringLiteral("Data Criação:"), edita(edtDataCriacao, "edtDataCriacao", true));
  f->addRow(QStringLiteral("Usuário:"), edita(edtUsuarioCriacao, "edtUsuarioCriacao", true));
  f->addRow(QStringLiteral("Data Ult. Alteração:"), edita(edtDataAlteracao, "edtDataAlteracao", true));
  f->addRow(QStringLiteral("Usuário:"), edita(edtUsuarioAlteracao, "edtUsuarioAlteracao", true));
  f->addRow(QStringLiteral("Qtde. Visualização:"), edita(edtQtdVisualizacao, "edtQtdVisualizacao", true));
  f->addRow(QStringLiteral("Qtde. Impressão:"), edita(edtQtdImpressao, "edtQtdImpressao", true));

  pnlMargens = new QGroupBox(pnlTitulo);
  pnlMargens->setObjectName(QStringLiteral("pnlMargens"));
  auto* fm = new QFormLayout(pnlMargens);
  auto margem = [this, fm](QSpinBox*& s, const char* nome, const char* rotulo) {
    s = new QSpinBox(pnlMargens);
    s->setObjectName(QLatin1String(nome));
    s->setRange(0, 999);
    fm->addRow(rfcTexto(rotulo), s);
    // Unlike the combos, spin boxes also signal values set by code, which is why NovaCopia raises
    // preenchendo_ around them.
    connect(s, &QSpinBox::valueChanged, this, [this] { Protegido([&] { MargemChange(); }); });
  };
  margem(spnMargemSuperior, "spnMargemSuperior", "Margem superior:");
  margem(spnMargemInferior, "spnMargemInferior", "Margem inferior:");
  margem(spnMargemEsquerda, "spnMargemEsquerda", "Margem esquerda:");
  margem(spnMargemDireita, "spnMargemDireita", "Margem direita:");
  f->addRow(pnlMargens);
}

void TrelFormCadastro::edtNomeChange() {
  if (!Mudando()) return;
  QString nome = edtNome->text();
  // A blank typed at the end waits for the next character.
  while (nome.endsWith(QLatin1Char(' '))) nome.chop(1);
  if (nome != Texto("NOME")) SetTexto("NOME", nome);
}

void TrelFormCadastro::cbOrientacaoChange() {
  // If the gate refuses, Cancela has already put the stored value back in the combo before the
  // exception leaves Mudando, so nothing has to be restored here. The other simple handlers of
  // this page rely on the same order.
  if (!Mudando()) return;
  if (cbOrientacao->currentText() != Texto("ORIENTACAO")) SetTexto("ORIENTACAO", cbOrientacao->currentText());
}

void TrelFormCadastro::cbTamanhoChange() {
  if (!Mudando()) return;
  if (cbTamanho->currentText() != Texto("TAMFONTE")) SetTexto("TAMFONTE", cbTamanho->currentText());
}

void TrelFormCadastro::cbFonteChange() {
  if (!Mudando()) return;
  if (cbFonte->currentText() != Texto("TIPOFONTE")) SetTexto("TIPOFONTE", cbFonte->currentText());
}

void TrelFormCadastro::cbPersonalizadoChange() {
  if (!Pronto || preenchendo_ > 0) return;
  const bool era = Texto("PERSONALIZADO") == QStringLiteral("S");
  auto volta = [this](bool sim) {
    ++preenchendo_;
    cbPersonalizado->setCurrentIndex(sim ? 0 : 1);
    --preenchendo_;
  };
  // Read before the gate is asked, because a refusal runs Cancela, which refills the combo and
  // would lose the user's choice.
  const bool sim = cbPersonalizado->currentIndex() == 0;
  // The choice can change only on a report being edited (not appended).
  if (!PodeEditarTSIIMP(false) || Copia->State() != db::DataSetState::Edit) {
    volta(era);
    cbPersonalizado->setFocus();
    if (Copia->State() == db::DataSetState::Insert && sim)
      throw Exception(QStringLiteral("Confirme o relatório antes de personalizar."));
    return;
  }
  // The switch itself (question, generating and storing the layout) is the
  // Layout page's; the combo then shows what was stored.
  try {
    AlteraPersonalizado(sim);
  } catch (...) {
    // After a failure the combo is set from the stored field and not from the earlier value, since
    // the switch may have been stored before the error.
    volta(Texto("PERSONALIZADO") == QStringLiteral("S"));
    throw;
  }
  volta(Texto("PERSONALIZADO") == QStringLiteral("S"));
  AjustaFontes();
  AjustaPersonalizado();
}


void TrelFormCadastro::edtGrupoChange() {
  // Serves both the user's typing and RegistroParaTela. When filling, only the description and the
  // mask are applied; when the user typed, the gate comes first and the code is stored at the end.
  const bool doUsuario = preenchendo_ == 0;
  if (doUsuario && !Mudando()) return;
  // Only digits count, so a masked code can be read back: "01.02" gives "0102" and then 102. Text
  // without digits, or a number too large for 64 bits, gives 0, which means no group. A code not
  // found in TSIGRE leaves the description empty.
  QString digitos;
  for (QChar c : edtGrupo->text())
    if (c.isDigit()) digitos += c;
  const qint64 grupo = digitos.toLongLong();
  QString descricao;
  if (grupo != 0) {
    db::Query q(nullptr, &dm_.dba);
    q.SQL << QStringLiteral("SELECT DESCRGRUPOREL FROM TSIGRE WHERE CODGRUPOREL = :COD");
    q.ParamByName(QStringLiteral("COD")).SetAsInteger(grupo);
    q.Open();
    if (!q.Eof()) descricao = q.Fields(0).AsString();
  }
  lblGrupoDescricao->setText(descricao);
  if (!dm_.HierGrupoRel.Mascara.isEmpty() && grupo != 0)
    edtGrupo->setText(FormataCodigoHierarquico(grupo, dm_.HierGrupoRel.Largura, dm_.HierGrupoRel.Mascara));
  if (doUsuario && Texto("CODGRUPOREL").toLongLong() != grupo) SetTexto("CODGRUPOREL", QString::number(grupo));
}

void TrelFormCadastro::chkTovrelaClick() {
  if (!Mudando()) return;
  SetTexto("TOVRELA", chkTovrela->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
}

// No field is written here. The call checks that editing is allowed and marks the report as
// altered; the values are taken from the screen later.
void TrelFormCadastro::MargemChange() { Mudando(); }

// ---- Segurança page --------------------------------------------------------------------------------

void TrelFormCadastro::MontaPaginaSeguranca() {
  auto* l = new QVBoxLayout(tbsSeguranca);
  // The frame gets the same rights module that AplicaSeguranca loads, so both work on the rights
  // of the report being edited.
  fraSeguranca = new TFraRelSeg(tbsSeguranca, &DMSegRel());
  fraSeguranca->setObjectName(QStringLiteral("fraSeguranca"));
  l->addWidget(fraSeguranca);
}

// ---- context menu ----------------------------------------------------------------------------------

void TrelFormCadastro::MontaMenu() {
  pmnEditor = new QMenu(this);
  pmnEditor->setObjectName(QStringLiteral("pmnEditor"));
  auto item = [this](QAction*& a, const char* nome, const char* texto, const std::function<void()>& f) {
    a = pmnEditor->addAction(rfcTexto(texto));
    a->setObjectName(QLatin1String(nome));
    // The function is captured by copy because the parameter is gone once the menu is built, while
    // the action can be triggered as long as the editor lives.
    connect(a, &QAction::triggered, this, [f] { Protegido(f); });
  };
  item(actPassoAnterior, "actPassoAnterior", "Passo anterior", [this] { PassoAnterior(); });
  actPassoAnterior->setShortcut(QKeySequence(Qt::Key_F6));
  item(actProximoPasso, "actProximoPasso", "Próximo passo", [this] { ProximoPasso(); });
  actProximoPasso->setShortcut(QKeySequence(Qt::Key_F7));
  for (QAction* a : {actPassoAnterior, actProximoPasso}) {
    // Adding the actions to the editor as well lets F6 and F7 work while the menu is closed. The
    // context limits them to focus inside this editor, so two open editors do not compete for the
    // same keys.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
  }
  pmnEditor->addSeparator();
  item(actSalvarLayoutTexto, "actSalvarLayoutTexto", "Salvar LAYOUT como texto...", [this] { SalvaLayoutTexto(); });
  item(actCarregarLayoutTexto, "actCarregarLayoutTexto", "Carregar LAYOUT de texto...",
       [this] { CarregaLayoutTexto(); });
  pmnEditor->addSeparator();
  item(actEscolhidos, "actEscolhidos", "Escolhidos", [this] { EscolhidosClick(); });
  item(actManutencao, "actManutencao", "Manutenção", [this] { ManutencaoClick(); });
  // The group is exclusive by default, so checking one of the two modes unchecks the other.
  auto* radio = new QActionGroup(this);
  for (QAction* a : {actEscolhidos, actManutencao}) {
    a->setCheckable(true);
    radio->addAction(a);
  }
  actEscolhidos->setChecked(true);
  pmnEditor->addSeparator();
  item(actExportarExcel, "actExportarExcel", "Exportar p/ Excel", [this] { Executa(false, true, false); });
  item(actExportarExcelAbrir, "actExportarExcelAbrir", "Exportar p/ Excel e abrir",
       [this] { Executa(false, true, true); });
  item(actExportaTabela, "actExportaTabela", "&Exporta Tabela", [this] { ExportaTabela(); });
  AtualizaMenu();
}

void TrelFormCadastro::AtualizaMenu() {
  const bool layout = pgcRelatorio->currentWidget() == tbsLayout;
  actSalvarLayoutTexto->setEnabled(layout);
  // Loading a layout from text also needs a personalised report, while saving one only needs the
  // Layout page in front.
  actCarregarLayoutTexto->setEnabled(layout && Texto("PERSONALIZADO") == QStringLiteral("S"));
  actExportaTabela->setEnabled(Motor().Query1 && Motor().Query1->Active());
  // setChecked does not emit triggered, so showing the current mode here does not run
  // EscolhidosClick or ManutencaoClick.
  actEscolhidos->setChecked(!manutencao_);
  actManutencao->setChecked(manutencao_);
}

void TrelFormCadastro::contextMenuEvent(QContextMenuEvent* e) {
  Protegido([&] {
    // The state is worked out again just before the menu opens, as the engine's query may have
    // opened or closed since the last page change. Manutenção stays enabled while that mode is on,
    // whatever PodeManutencao says.
    AtualizaMenu();
    actManutencao->setEnabled(manutencao_ || PodeManutencao());
    pmnEditor->exec(e->globalPos());
  });
}
