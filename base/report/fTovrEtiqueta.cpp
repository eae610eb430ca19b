/*
 * Keeps label models and prints labels from them. The model list is a cached-update query on
 * TSIIMP; a second query holds the layout text of one model, read when a tab other than the title
 * is opened or a model is printed. Posting the list drives the storage: before-post fills in the
 * code and parameters, after-post writes the row and then the layout. NomeCarregado tells whose
 * design the designers hold, LayoutAlterado whether it awaits storing, and TipoImpressao which
 * designer is in use. Inicializa has to run first, as it sets the type that filters the list.
 */
#include "base/report/fTovrEtiqueta.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringConverter>
#include <QTabWidget>
#include <QTextStream>
#include <QVBoxLayout>
#include <memory>

#include "base/DmTSI.h"
#include "base/report/arquivoLayout.h"
#include "base/componentes/TovGrade.h"
#include "base/report/defRelatorio.h"
#include "base/report/designer.h"
#include "base/report/dmRelatImpressao.h"
#include "base/report/dmSegRel.h"
#include "base/report/fraRelSeg.h"
#include "base/report/funcoesEtiqueta.h"
#include "base/sqltexto.h"
#include "base/servicos/IDmImpressora.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/os/Regional.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "platform/ui/Dialogs.h"

// Value of NomeCarregado while no model is loaded. AtualizaModelo compares titles with it, so any
// ordinary title differs and leads to a load.
const QString TfTovrEtiqueta::MarcaNenhum = QString(QChar(255));

namespace {

// The order is that of Margens: top, bottom, left, right. Reading, writing and applying the
// margins share these indexes, so a change here must be made in each of them.
const char* const kChavesMargem[4] = {"tMargin", "bMargin", "lMargin", "rMargin"};

// PARAMSGEN with the key set to the value (the line replaced, or added).
QString DefineParamsGen(const QString& paramsGen, const QString& chave, const QString& valor) {
  // Both line end forms are accepted and empty lines dropped; the result is joined again with CR
  // LF.
  QStringList linhas = paramsGen.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
  bool achou = false;
  for (QString& l : linhas) {
    // The key is the text before the first "=", compared without case, and the whole line is
    // rewritten: "tmargin=5" set to 10 becomes "tMargin=10". The loop does not stop at a match, so
    // a repeated key ends up with the same value in each of its lines.
    if (l.section(QLatin1Char('='), 0, 0).compare(chave, Qt::CaseInsensitive) == 0) {
      l = chave + QLatin1Char('=') + valor;
      achou = true;
    }
  }
  if (!achou) linhas << chave + QLatin1Char('=') + valor;
  return linhas.join(QStringLiteral("\r\n"));
}

// The report of a new or loaded layout, for a designer.
std::unique_ptr<rel::Relatorio> RelatorioVazio(const QString& titulo, bool caracter) {
  auto r = std::make_unique<rel::Relatorio>();
  r->titulo = titulo;
  r->nomeDados = QStringLiteral("Campos");
  rel::Banda& b = r->Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("Detalhes"));
  b.colunas = 1;
  // A character model gets a fixed-pitch font and a band six text lines high, measured in the text
  // output's own line height so that it covers whole lines. A graphic one starts without top and
  // left margins.
  if (caracter) {
    r->fonte.nome = QStringLiteral("Courier New");
    b.altura = 6 * rel::SaidaTexto::kAlturaLinha;
  } else {
    r->margemEsquerda = 0;
    r->margemSuperior = 0;
    b.altura = 60;
  }
  return r;
}

}  // namespace

TfTovrEtiqueta::TfTovrEtiqueta(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("fTovrEtiqueta"));
  setWindowTitle(QStringLiteral("Etiquetas"));
  resize(720, 520);
  RegistraFuncoesEtiqueta();
  TDmTSI& dm = DmTSI();

  // The model list, in cached updates.
  queModelos = new db::Query(this, &dm.dba);
  queModelos->setObjectName(QStringLiteral("queModelos"));
  // The visibility condition added to this text brings parameters of its own, which is why
  // AbreModelos calls ParametrosVisibilidade before opening. SetaOrderBy later rewrites the ORDER
  // BY line.
  queModelos->SQL << QStringLiteral(
                         "SELECT TIPO, NOME, ESCOLHIDOS, ORDEM, RESUMO, FILTROS, PARAMSGEN, ORIENTACAO, TIPOFONTE, "
                         "TAMFONTE, PERSONALIZADO, CODEMP, CODREL")
                  << QStringLiteral("FROM TSIIMP") << QStringLiteral("WHERE TIPO = :TIPO")
                  << QStringLiteral("AND CODEMP = :CODEMP") << CondicaoVisibilidadeRelatorios()
                  << QStringLiteral("ORDER BY NOME");
  updModelos = new db::UpdateSQL(this);
  updModelos->setObjectName(QStringLiteral("updModelos"));
  // GRAFIC is in neither the insert nor the update, so posting the list leaves the layout column
  // alone; a new row has no layout until GravaLayout stores it.
  updModelos->InsertSQL << QStringLiteral(
      "INSERT INTO TSIIMP (TIPO, NOME, ESCOLHIDOS, ORDEM, RESUMO, FILTROS, PARAMSGEN, ORIENTACAO, TIPOFONTE, "
      "TAMFONTE, PERSONALIZADO, CODEMP, CODREL) VALUES (:TIPO, :NOME, :ESCOLHIDOS, :ORDEM, :RESUMO, :FILTROS, "
      ":PARAMSGEN, :ORIENTACAO, :TIPOFONTE, :TAMFONTE, :PERSONALIZADO, :CODEMP, :CODREL)");
  // The row is found by CODREL alone, which lets the title change without losing the record. TIPO
  // and CODEMP are not updated.
  updModelos->ModifySQL << QStringLiteral("update TSIIMP")
                        << QStringLiteral(
                               "SET NOME = :NOME, RESUMO = :RESUMO, ORIENTACAO = :ORIENTACAO, TIPOFONTE = :TIPOFONTE, "
                               "TAMFONTE = :TAMFONTE, PERSONALIZADO = :PERSONALIZADO, ESCOLHIDOS = :ESCOLHIDOS, "
                               "ORDEM = :ORDEM, FILTROS = :FILTROS, PARAMSGEN = :PARAMSGEN")
                        << QStringLiteral("WHERE CODREL = :OLD_CODREL");
  updModelos->DeleteSQL << QStringLiteral("DELETE FROM TSIIMP WHERE CODREL = :OLD_CODREL AND TIPO = :OLD_TIPO "
                                          "AND CODEMP = :OLD_CODEMP");
  queModelos->UpdateObject = updModelos;
  // A post stays in memory until GravaModelos applies it, which gives the write a transaction of
  // its own and lets a cancel drop it with CancelUpdates.
  queModelos->SetCachedUpdates(true);
  queModelos->OnNewRecord = [this](db::DataSet& ds) { queModelosNewRecord(ds); };
  queModelos->BeforePost = [this](db::DataSet& ds) { queModelosBeforePost(ds); };
  queModelos->AfterPost = [this](db::DataSet& ds) { queModelosAfterPost(ds); };
  queModelos->AfterDelete = [this](db::DataSet& ds) { queModelosAfterDelete(ds); };
  queModelos->AfterCancel = [this](db::DataSet& ds) { queModelosAfterCancel(ds); };
  queModelos->AfterScroll = [this](db::DataSet& ds) { queModelosAfterScroll(ds); };
  // Moving to another model goes back to the title tab first, so the layout tab does not stay open
  // on the design of the model just left. pagModelos is tested because this handler is installed
  // before the tabs are built.
  queModelos->BeforeScroll = [this](db::DataSet&) {
    if (pagModelos && pagModelos->currentWidget() != tabTitulo) pagModelos->setCurrentWidget(tabTitulo);
  };
  queModelos->OnFieldsDefined = [this](db::DataSet& ds) {
    db::Field& nome = ds.FieldByName(QStringLiteral("NOME"));
    nome.DisplayLabel = QStringLiteral("Título");
    nome.SetSize(40);
    nome.OnValidate = [this](db::Field& f) { NOMEValidate(f); };
    // Only the title and the code stay visible. The header click handler counts visible fields to
    // find its column, so showing another field here shifts that count.
    for (const QString& c : ds.FieldNames())
      if (c != QStringLiteral("NOME") && c != QStringLiteral("CODREL")) ds.FieldByName(c).Visible = false;
    ds.FieldByName(QStringLiteral("CODREL")).DisplayLabel = QStringLiteral("Código");
    // Closed to typing; queModelosBeforePost lifts the flag for a moment to set the number.
    ds.FieldByName(QStringLiteral("CODREL")).ReadOnly = true;
    ds.FieldByName(QStringLiteral("TIPO")).SetSize(10);
  };

  // The layout row (TIPO, NOME, CODEMP): VSIIMPGRAF on Oracle.
  queLayout = new db::Query(this, &dm.dba);
  queLayout->setObjectName(QStringLiteral("queLayout"));
  queLayout->SQL << QStringLiteral("SELECT TIPO, NOME, GRAFIC, CODEMP")
                 << (dm.BancoOracle ? QStringLiteral("FROM VSIIMPGRAF") : QStringLiteral("FROM TSIIMP"))
                 << QStringLiteral("WHERE TIPO = :TIPO") << QStringLiteral("AND NOME = :NOME")
                 << QStringLiteral("AND CODEMP = :CODEMP");
  updLayout = new db::UpdateSQL(this);
  // The write goes to TSIIMP whichever source the select used. The row is found by its title, so a
  // renamed model must already be saved under the new title when its layout is stored.
  updLayout->ModifySQL << QStringLiteral(
      "UPDATE TSIIMP SET GRAFIC = :GRAFIC WHERE TIPO = :OLD_TIPO AND NOME = :OLD_NOME AND CODEMP = :OLD_CODEMP");
  queLayout->UpdateObject = updLayout;

  // The window.
  auto* l = new QVBoxLayout(pnlCentro);
  pagModelos = new QTabWidget(pnlCentro);
  pagModelos->setObjectName(QStringLiteral("pagModelos"));
  l->addWidget(pagModelos);
  tabTitulo = new QWidget;
  tabTitulo->setObjectName(QStringLiteral("tabTitulo"));
  auto* lt = new QVBoxLayout(tabTitulo);
  griModelos = new TTovGrade(tabTitulo);
  griModelos->setObjectName(QStringLiteral("griModelos"));
  griModelos->setContextMenuPolicy(Qt::CustomContextMenu);
  lt->addWidget(griModelos);
  auto* form = new QFormLayout;
  ediNome = new QLineEdit(tabTitulo);
  ediNome->setObjectName(QStringLiteral("ediNome"));
  ediNome->setMaxLength(40);
  form->addRow(QStringLiteral("Título:"), ediNome);
  cbxTipoImpressao = new QComboBox(tabTitulo);
  cbxTipoImpressao->setObjectName(QStringLiteral("cbxTipoImpressao"));
  // The positions are the stored codes: 0 is graphic and 1 is character, as in TipoImpressao.
  // Reordering the items would change the meaning of saved models.
  cbxTipoImpressao->addItems({QStringLiteral("Gráfica"), QStringLiteral("Caracter")});
  form->addRow(QStringLiteral("Tipo de impressão:"), cbxTipoImpressao);
  lt->addLayout(form);
  pagModelos->addTab(tabTitulo, QStringLiteral("Título"));

  tabLayout = new QWidget;
  tabLayout->setObjectName(QStringLiteral("tabLayout"));
  auto* ll = new QVBoxLayout(tabLayout);
  pnlEdicao = new QStackedWidget(tabLayout);
  pnlEdicao->setObjectName(QStringLiteral("pnlEdicao"));
  qrdGrafico = new TQReportEditor(pnlEdicao);
  qrdGrafico->setObjectName(QStringLiteral("qrdGrafico"));
  qrdCaracter = new TQReportEditor(pnlEdicao);
  qrdCaracter->setObjectName(QStringLiteral("qrdCaracter"));
  // The pages follow the same codes, since TipoImpressao is passed straight to setCurrentIndex:
  // the graphic designer must be page 0 and the character one page 1.
  pnlEdicao->addWidget(qrdGrafico);
  pnlEdicao->addWidget(qrdCaracter);
  ll->addWidget(pnlEdicao);
  btnAbrirEditor = new QPushButton(QStringLiteral("Abrir Editor"), tabLayout);
  btnAbrirEditor->setObjectName(QStringLiteral("btnAbrirEditor"));
  ll->addWidget(btnAbrirEditor);
  // Qt does not support exceptions passing out of a slot into its event loop, so handlers that may
  // raise do their work inside Protegido.
  connect(btnAbrirEditor, &QPushButton::clicked, this, [this] { Protegido([this] { btnAbrirEditorClick(); }); });
  pagModelos->addTab(tabLayout, QStringLiteral("Layout"));

  tabSeguranca = new QWidget;
  tabSeguranca->setObjectName(QStringLiteral("tabSeguranca"));

  mnuLista = new QMenu(this);
  mnuLista->setObjectName(QStringLiteral("mnuLista"));
  popDuplicar = mnuLista->addAction(QStringLiteral("Duplicar"));
  popAnterior = mnuLista->addAction(QStringLiteral("Página anterior"));
  popProxima = mnuLista->addAction(QStringLiteral("Próxima página"));
  popSalvarLayout = mnuLista->addAction(QStringLiteral("Salvar LAYOUT..."));
  popCarregarLayout = mnuLista->addAction(QStringLiteral("Carregar LAYOUT..."));
  connect(popDuplicar, &QAction::triggered, this, [this] { Protegido([this] { Duplica(); }); });
  connect(popAnterior, &QAction::triggered, this, [this] {
    pagModelos->setCurrentIndex(qMax(0, pagModelos->currentIndex() - 1));
  });
  connect(popProxima, &QAction::triggered, this, [this] {
    pagModelos->setCurrentIndex(qMin(pagModelos->count() - 1, pagModelos->currentIndex() + 1));
  });
  connect(popSalvarLayout, &QAction::triggered, this, [this] { Protegido([this] { SalvaLayoutArquivo(); }); });
  connect(popCarregarLayout, &QAction::triggered, this, [this] { Protegido([this] { CarregaLayoutArquivo(); }); });
  connect(griModelos, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { mnuLista->popup(griModelos->viewport()->mapToGlobal(p)); });
  connect(griModelos->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int secao) {
    Protegido([this, secao] {
      const QVariant campo = griModelos->model() ? griModelos->model()->headerData(secao, Qt::Horizontal, Qt::UserRole)
                                                 : QVariant();
      // Header sections are matched to visible fields only. TIPO comes first in the select but is
      // hidden, so section 0 reaches NOME and section 1 reaches CODREL. The column name given by
      // the grid's model is preferred; the field found by counting serves when there is none.
      int visivel = -1;
      for (int i = 0; i < queModelos->FieldCount(); ++i) {
        if (!queModelos->Fields(i).Visible) continue;
        if (++visivel == secao) {
          OrdenaPor(campo.isValid() && !campo.toString().isEmpty() ? campo.toString()
                                                                      : queModelos->Fields(i).FieldName());
          return;
        }
      }
    });
  });
  connect(ediNome, &QLineEdit::editingFinished, this, [this] {
    Protegido([this] {
      if (!queModelos->Active() || queModelos->IsEmpty()) return;
      db::Field& nome = queModelos->FieldByName(QStringLiteral("NOME"));
      // editingFinished also fires when the focus leaves an unchanged box; without this test,
      // merely passing through it would put the record in edit.
      if (nome.AsString() == ediNome->text()) return;
      // Only a record at rest needs Edit; one being inserted or edited goes on in its state.
      if (queModelos->State() == db::DataSetState::Browse) queModelos->Edit();
      nome.SetAsString(ediNome->text());
    });
  });
  // The activated signal comes from a choice by the person and not from setCurrentIndex, so
  // loading a model's kind into the combo does not mark its layout as changed.
  connect(cbxTipoImpressao, qOverload<int>(&QComboBox::activated), this,
          [this](int) { Protegido([this] { cbxTipoImpressaoChange(); }); });
  connect(pagModelos, &QTabWidget::currentChanged, this, [this](int nova) {
    if (carregandoAba_) return;
    Protegido([this, nova] {
      if (!MudaAba(nova)) {
        // Going back to the title tab fires currentChanged again, inside this handler. The flag
        // makes that nested call return at once instead of asking MudaAba a second time.
        carregandoAba_ = true;
        pagModelos->setCurrentWidget(tabTitulo);
        carregandoAba_ = false;
      }
    });
  });

  // Creation: the close button reads "&Sair", OK is hidden; the "Título"
  // tab; company 1.
  btnOK->hide();
  btnOK->setEnabled(false);
  btnCancela->setText(QStringLiteral("&Sair"));
  pagModelos->setCurrentWidget(tabTitulo);
  Empresa = 1;
  NomeCarregado = MarcaNenhum;
  Seguranca = SegurancaRelatoriosLigada(dm);
  // The security frame and its tab exist only when report security is on, so code that touches
  // them tests Seguranca or the pointer first.
  if (Seguranca) {
    fraSeguranca = new TFraRelSeg(tabSeguranca, &DMSegRel());
    fraSeguranca->setObjectName(QStringLiteral("fraSeguranca"));
    auto* ls = new QVBoxLayout(tabSeguranca);
    ls->addWidget(fraSeguranca);
    pagModelos->addTab(tabSeguranca, QStringLiteral("Segurança"));
  }
  FormCreate();
}

TfTovrEtiqueta::~TfTovrEtiqueta() = default;

// ---- entry points ----------------------------------------------------------------------------

void TfTovrEtiqueta::Inicializa(const QString& tipo) {
  // Cut to 10 characters, the size given to the TIPO field, so that the filter and the value put
  // in new records agree.
  Tipo = tipo.left(10);
  ColunaOrdem = QStringLiteral("NOME");
  OrdemDescendente = false;
  AbreModelos();
  if (Seguranca) AtualizaDireitos();
}

void TfTovrEtiqueta::AbreModelos() {
  TDmTSI& dm = DmTSI();
  queModelos->Close();
  // The sort is part of the SQL text and not a parameter, so the query is closed, rewritten and
  // opened again for each change. Descending order on the code gives "CODREL Desc".
  SetaOrderBy(queModelos->SQL, ColunaOrdem + (OrdemDescendente ? QStringLiteral(" Desc") : QString()));
  queModelos->ParamByName(QStringLiteral("TIPO")).SetAsString(Tipo);
  queModelos->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(Empresa);
  ParametrosVisibilidade(*queModelos, dm);
  queModelos->Open();
  griModelos->SetDataSet(queModelos);
  HabilitaEdicao();
}

int TfTovrEtiqueta::EscolheModelo(int codRel, const QString& impressora, const QString& tipo) {
  Tipo = tipo;
  Inicializa(tipo);
  // A code of 0 asks for no particular row, so the list stays where opening left it.
  if (codRel != 0) queModelos->Locate(QStringLiteral("CODREL"), {codRel});
  Impressora = impressora;
  exec();
  // The answer is the code of the row the list stands on when the window closes; 0 means there is
  // no model at all.
  if (!queModelos->Active() || queModelos->IsEmpty()) return 0;
  return static_cast<int>(queModelos->FieldByName(QStringLiteral("CODREL")).AsInteger());
}

// Needs label data with at least one row and a list already opened by Inicializa that contains the
// code; otherwise it returns without printing or raising anything. The layout comes from the
// designer, so a changed design of the model already loaded is printed as it stands, stored or
// not.
void TfTovrEtiqueta::ImprimeModelo(bool visualizar, int codRel, const QString& impressora) {
  if (!Campos || !Campos->Active() || Campos->IsEmpty()) return;
  Campos->First();
  if (!queModelos->Active() || !queModelos->Locate(QStringLiteral("CODREL"), {codRel})) return;
  // Has to come before TextoLayout: it brings the located model into the designer and sets the
  // kind and margins used below.
  AtualizaModelo();
  Impressora = impressora;
  AjustaImpressora();
  // A report of its own over the label data, from the model's layout.
  rel::Relatorio r;
  // Going through the layout text makes an independent copy, so the title, data and margins set
  // next leave the designer's report as it was.
  rel::CarregaLayout(r, TextoLayout());
  r.titulo = queModelos->FieldByName(QStringLiteral("NOME")).AsString();
  r.dados = Campos;
  r.nomeDados = QStringLiteral("Campos");
  // The margins kept in PARAMSGEN replace those of the layout, for graphic models only; character
  // output takes its layout as it is.
  if (TipoImpressao == 0) {
    r.margemSuperior = Margens[0];
    r.margemInferior = Margens[1];
    r.margemEsquerda = Margens[2];
    r.margemDireita = Margens[3];
  }
  QCoreApplication::processEvents();
  if (visualizar) {
    TdmRelatImpressao::ExibePreview(r);
  } else if (TipoImpressao == 0) {
    TdmRelatImpressao::Impressora(r);
  } else {
    // Character models: fixed-pitch lines into the printer's path.
    rel::SaidaTexto texto;
    // The labels are first composed in memory, so an error while composing them comes before the
    // printer's path is opened.
    rel::Motor(r).Imprime(texto);
    const QString caminho = dmImpressora().CaminhoImpressora(Impressora);
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly))
      throw Exception(QStringLiteral("Não foi possível gravar em %1.").arg(caminho));
    QStringEncoder codificador("windows-1252");
    arquivo.write(codificador(texto.resultado));
  }
}

// ---- loading and storing ---------------------------------------------------------------------------

void TfTovrEtiqueta::AtualizaModelo() {
  if (!queModelos->Active() || queModelos->IsEmpty()) return;
  const QString nome = queModelos->FieldByName(QStringLiteral("NOME")).AsString();
  if (nome == NomeCarregado) return;
  LeParametros();
  NomeCarregado = nome;
  CarregaLayout();
  if (Seguranca) AtualizaDireitos();
}

void TfTovrEtiqueta::LeParametros() {
  const QString params = queModelos->FieldByName(QStringLiteral("PARAMSGEN")).AsString();
  if (params.trimmed().isEmpty()) return;
  // Any value other than 1, including a missing key, counts as graphic.
  TipoImpressao = ParamsGenInt(params, QStringLiteral("TipoImpressao")) == 1 ? 1 : 0;
  cbxTipoImpressao->setCurrentIndex(TipoImpressao);
  pnlEdicao->setCurrentIndex(TipoImpressao);
  for (int i = 0; i < 4; ++i) {
    double v = 0;
    // A missing or unreadable margin becomes 0. The text was written with os::FloatToStr, so
    // reading and writing must keep the same number format.
    Margens[i] = os::TryStrToFloat(ValorParamsGen(params, QLatin1String(kChavesMargem[i])).trimmed(), v) ? v : 0;
  }
}

void TfTovrEtiqueta::CarregaLayout() {
  queLayout->Close();
  queLayout->ParamByName(QStringLiteral("TIPO")).SetAsString(Tipo);
  queLayout->ParamByName(QStringLiteral("NOME")).SetAsString(NomeCarregado);
  queLayout->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(Empresa);
  queLayout->Open();
  const QString grafic = queLayout->IsEmpty() ? QString() : queLayout->FieldByName(QStringLiteral("GRAFIC")).AsString();
  // A missing row and an empty layout are treated alike: the designer starts from a blank report
  // instead of failing.
  if (grafic.trimmed().isEmpty()) {
    NovoLayout();
  } else {
    if (GraficoModeloDocumento(grafic)) throw Exception(QStringLiteral("Layout de documentos não suportado neste relatório."));
    auto r = std::make_unique<rel::Relatorio>();
    rel::CarregaLayout(*r, grafic);
    if (r->nomeDados.isEmpty()) r->nomeDados = QStringLiteral("Campos");
    // For a graphic model the margins from PARAMSGEN win over those inside the layout text, so
    // LeParametros must have run before.
    if (TipoImpressao == 0) {
      r->margemSuperior = Margens[0];
      r->margemInferior = Margens[1];
      r->margemEsquerda = Margens[2];
      r->margemDireita = Margens[3];
    }
    DesignerAtual().DefineRelatorio(std::move(r));
  }
  // Filling the designer was a load and not a change by the person, so there is nothing to store
  // yet.
  LayoutAlterado = false;
  AjustaImpressora();
}

void TfTovrEtiqueta::NovoLayout() {
  AjustaImpressora();
  const QString titulo =
      queModelos->Active() && !queModelos->IsEmpty() ? queModelos->FieldByName(QStringLiteral("NOME")).AsString() : QString();
  DesignerAtual().DefineRelatorio(RelatorioVazio(titulo, TipoImpressao == 1));
  // Indexes 0 and 2 are the top and left margins, the two that a blank graphic report sets to
  // zero.
  if (TipoImpressao == 0) Margens[0] = Margens[2] = 0;
}

void TfTovrEtiqueta::AjustaImpressora() {
  // The printer given by the dialog serves both kinds; otherwise the
  // system's default printer.
  if (Impressora.trimmed().isEmpty()) Impressora = QPrinterInfo::defaultPrinterName();
}

QString TfTovrEtiqueta::TextoLayout() const { return rel::EscreveLayout(DesignerAtual().Relatorio()); }

TQReportEditor& TfTovrEtiqueta::DesignerAtual() const { return TipoImpressao == 1 ? *qrdCaracter : *qrdGrafico; }

void TfTovrEtiqueta::GravaLayout() {
  // While the list is being edited, its post does the whole job: the after-post handler calls this
  // method again once the record has left edit, and that second call takes the path below.
  if (queModelos->State() == db::DataSetState::Edit || queModelos->State() == db::DataSetState::Insert) {
    queModelos->Post();  // its after-post stores the layout
    return;
  }
  const QString texto = TextoLayout();
  // The row is looked up by the title now in the list, so GravaModelos must already have written a
  // new or renamed model.
  queLayout->Close();
  queLayout->ParamByName(QStringLiteral("TIPO")).SetAsString(Tipo);
  queLayout->ParamByName(QStringLiteral("NOME")).SetAsString(queModelos->FieldByName(QStringLiteral("NOME")).AsString());
  queLayout->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(Empresa);
  queLayout->Open();
  // Without a row there is nothing to update, and LayoutAlterado stays set.
  if (queLayout->IsEmpty()) return;
  queLayout->Edit();
  queLayout->FieldByName(QStringLiteral("GRAFIC")).SetAsString(texto);
  queLayout->Post();
  LayoutAlterado = false;
}

void TfTovrEtiqueta::EscreveParametros() {
  db::Field& params = queModelos->FieldByName(QStringLiteral("PARAMSGEN"));
  // Starts from the present text and replaces one key at a time, so keys this window does not know
  // stay in PARAMSGEN.
  QString p = DefineParamsGen(params.AsString(), QStringLiteral("TipoImpressao"), QString::number(TipoImpressao));
  if (TipoImpressao == 0) {
    // The margins are taken from the designer's report, where they may have been changed, and
    // Margens is brought into line with them. A character model leaves any stored margin keys
    // untouched.
    const rel::Relatorio& r = qrdGrafico->Relatorio();
    const double m[4] = {r.margemSuperior, r.margemInferior, r.margemEsquerda, r.margemDireita};
    for (int i = 0; i < 4; ++i) {
      Margens[i] = m[i];
      p = DefineParamsGen(p, QLatin1String(kChavesMargem[i]), os::FloatToStr(m[i]));
    }
  }
  params.SetAsString(p);
}

QDialog* TfTovrEtiqueta::CriaEditorCompleto() {
  auto* janela = new QDialog(this);
  janela->setObjectName(QStringLiteral("frmEditorCompleto"));
  janela->setWindowTitle(queModelos->Active() && !queModelos->IsEmpty()
                             ? queModelos->FieldByName(QStringLiteral("NOME")).AsString()
                             : QString());
  janela->resize(900, 640);
  auto* l = new QVBoxLayout(janela);
  auto* editor = new TQReportEditor(janela);
  editor->setObjectName(QStringLiteral("qrdCompleto"));
  // The large editor works on a copy made through the layout text. Closing the window without
  // saving therefore leaves the embedded designer as it was.
  auto copia = std::make_unique<rel::Relatorio>();
  rel::CarregaLayout(*copia, TextoLayout());
  editor->DefineRelatorio(std::move(copia));
  editor->DefineEdicao(DesignerAtual().Editando());
  l->addWidget(editor);
  auto* botoes = new QDialogButtonBox(janela);
  QPushButton* salvar = botoes->addButton(QStringLiteral("&Salvar"), QDialogButtonBox::ApplyRole);
  salvar->setObjectName(QStringLiteral("btnSalvar"));
  botoes->addButton(QStringLiteral("&Fechar"), QDialogButtonBox::RejectRole);
  l->addWidget(botoes);
  // The editor is a child of the window, and the window is the connection's context, so the
  // captured pointer is not used after either is gone.
  connect(salvar, &QPushButton::clicked, janela, [this, editor] { Protegido([this, editor] { SalvaDoEditor(*editor); }); });
  connect(botoes, &QDialogButtonBox::rejected, janela, &QDialog::reject);
  return janela;
}

void TfTovrEtiqueta::SalvaDoEditor(TQReportEditor& editor) {
  // Copied once more on the way back, so the large editor keeps its own report and can go on
  // editing after a save.
  auto copia = std::make_unique<rel::Relatorio>();
  rel::CarregaLayout(*copia, rel::EscreveLayout(editor.Relatorio()));
  DesignerAtual().DefineRelatorio(std::move(copia));
  LayoutAlterado = true;
  // Stores at once when the list is at rest; with a record in edit or insert, it posts that record
  // together with the design.
  GravaLayout();
}

void TfTovrEtiqueta::btnAbrirEditorClick() {
  // The window also has this form as parent. Deleting it here takes it off the parent's list of
  // children, so it is not deleted twice.
  std::unique_ptr<QDialog> janela;
  {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Brings the cursor back when the block ends, also after an exception, and before exec, so the
    // person does not edit under the wait cursor.
    struct Cursor {
      ~Cursor() { QGuiApplication::restoreOverrideCursor(); }
    } cursor;
    janela.reset(CriaEditorCompleto());
  }
  janela->exec();
}

// ---- editing ------------------------------------------------------------------------------------------

void TfTovrEtiqueta::cbxTipoImpressaoChange() {
  TipoImpressao = cbxTipoImpressao->currentIndex() == 1 ? 1 : 0;
  pnlEdicao->setCurrentIndex(TipoImpressao);
  // A new record gets its blank design again, because the font and band height depend on the kind
  // just chosen.
  if (queModelos->State() == db::DataSetState::Insert) NovoLayout();
  LayoutAlterado = true;
}

// Brings the controls into line with the dataset's state and the person's rights. Neither change
// reaches the controls by itself, so the methods that alter one of them call this at the end.
void TfTovrEtiqueta::HabilitaEdicao() {
  const bool editando =
      queModelos->State() == db::DataSetState::Edit || queModelos->State() == db::DataSetState::Insert;
  cbxTipoImpressao->setEnabled(editando);
  pnlEdicao->setEnabled(editando);
  qrdGrafico->DefineEdicao(editando);
  qrdCaracter->DefineEdicao(editando);
  TDmTSI& dm = DmTSI();
  // User code 0 may edit in the grid even when automatic editing is turned off.
  const bool autoEdicao = dm.EdicaoAutomatica || dm.CodUsuLogado == 0;
  // All rights are granted unless security is on and there is a current record to ask about.
  TDireitosRelatorio d{true, true, true, true};
  if (Seguranca && queModelos->Active() && !queModelos->IsEmpty())
    d = DMSegRel().Direitos(static_cast<int>(queModelos->FieldByName(QStringLiteral("CODREL")).AsInteger()),
                            queModelos->State() == db::DataSetState::Insert);
  pagModelos->setTabEnabled(pagModelos->indexOf(tabLayout), d.Layout);
  if (Seguranca) pagModelos->setTabEnabled(pagModelos->indexOf(tabSeguranca), d.Seguranca);
  ediNome->setReadOnly(!d.Layout);
  griModelos->setEditTriggers(d.Layout && autoEdicao ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                     : QAbstractItemView::NoEditTriggers);
  // The title box is a plain edit and not bound to the dataset, so its text is copied here, which
  // also covers each move in the list.
  if (queModelos->Active() && !queModelos->IsEmpty())
    ediNome->setText(queModelos->FieldByName(QStringLiteral("NOME")).AsString());
}

void TfTovrEtiqueta::AtualizaDireitos() {
  if (!Seguranca) return;
  // The rights of the current report are loaded before HabilitaEdicao asks for them; in the
  // opposite order the controls would follow the report left behind.
  if (queModelos->Active() && !queModelos->IsEmpty())
    DMSegRel().CarregaSeguranca(static_cast<int>(queModelos->FieldByName(QStringLiteral("CODREL")).AsInteger()));
  if (fraSeguranca) fraSeguranca->CarregaUsuariosSel();
  HabilitaEdicao();
}

void TfTovrEtiqueta::NOMEValidate(db::Field& f) {
  if (f.AsString().trimmed().isEmpty()) throw Exception(QStringLiteral("O título do relatório deve ser informado."));
}

void TfTovrEtiqueta::queModelosNewRecord(db::DataSet& ds) {
  ds.FieldByName(QStringLiteral("TIPO")).SetAsString(Tipo);
  ds.FieldByName(QStringLiteral("CODEMP")).SetAsInteger(1);
  ds.FieldByName(QStringLiteral("TAMFONTE")).SetAsInteger(8);
  ds.FieldByName(QStringLiteral("TIPOFONTE")).SetAsString(QStringLiteral("Courier New"));
  ds.FieldByName(QStringLiteral("ORIENTACAO")).SetAsString(QStringLiteral("Retrato"));
  ds.FieldByName(QStringLiteral("PERSONALIZADO")).SetAsString(QStringLiteral("S"));
  TipoImpressao = 0;
  cbxTipoImpressao->setCurrentIndex(0);
  pnlEdicao->setCurrentIndex(0);
  // Takes the place of the previous model's title, so the next after-post treats the record as
  // new.
  NomeCarregado = MarcaNenhum;
  NovoLayout();
  // The insert statement carries no layout. Marking the blank design as changed makes the
  // after-post store it even when the layout tab was never opened.
  LayoutAlterado = true;
  HabilitaEdicao();
}

void TfTovrEtiqueta::queModelosBeforePost(db::DataSet& ds) {
  // NOMEValidate runs only when a value is set, so a title never typed in gets past it and is
  // caught here. EAbort then stops the post after the person has been told why.
  if (ds.FieldByName(QStringLiteral("NOME")).AsString().trimmed().isEmpty()) {
    ui::ShowMessage(QStringLiteral("O título do relatório deve ser preenchido"));
    pagModelos->setCurrentWidget(tabTitulo);
    griModelos->setFocus();
    throw EAbort();
  }
  // The code is taken at the moment of posting, so a cancelled insert uses up no number, and an
  // edited model keeps the one it has.
  if (ds.State() == db::DataSetState::Insert) {
    TDmTSI& dm = DmTSI();
    const qint64 codigo = dm.PegaCodigo(QStringLiteral("TSIIMP"), QStringLiteral("CODREL"), 1, 0);
    db::Field& codRel = ds.FieldByName(QStringLiteral("CODREL"));
    codRel.ReadOnly = false;
    codRel.SetAsInteger(codigo);
    codRel.ReadOnly = true;
  }
  // Done while the record can still be changed, so the kind and margins are saved in the same
  // write as the title.
  EscreveParametros();
}

// The model's cached change written in a transaction of its own.
void TfTovrEtiqueta::GravaModelos() {
  TDmTSI& dm = DmTSI();
  {
    db::Transaction t(dm.dba);
    queModelos->ApplyUpdates();
    t.Commit();
  }
  // The cache is cleared only after the commit; when applying or committing raises, the change is
  // still there to be cancelled or tried again.
  queModelos->CommitUpdates();
}

void TfTovrEtiqueta::queModelosAfterPost(db::DataSet& ds) {
  // Has to be read before NomeCarregado receives the posted title further down.
  const bool novo = NomeCarregado == MarcaNenhum;
  const QString nome = ds.FieldByName(QStringLiteral("NOME")).AsString();
  const int codRel = static_cast<int>(ds.FieldByName(QStringLiteral("CODREL")).AsInteger());
  GravaModelos();
  TDmTSI& dm = DmTSI();
  // Gives the creator access to the model just made, once its row is in the database. User code 0
  // gets no entry.
  if (Seguranca && novo && dm.CodUsuLogado != 0) DMSegRel().LiberaUsuario(codRel, dm.CodUsuLogado);
  // A renamed model keeps its layout: the layout row is found by the new
  // name; a changed design is stored.
  const bool renomeado = NomeCarregado != nome;
  NomeCarregado = nome;
  if (LayoutAlterado || renomeado || queLayout->State() == db::DataSetState::Edit) GravaLayout();
  // Opening the list again puts the new row in its sorted place, and the search by title returns
  // to it.
  if (novo) {
    AbreModelos();
    queModelos->Locate(QStringLiteral("NOME"), {nome});
  }
  HabilitaEdicao();
}

// A deletion is only cached as well, so it needs the same write to reach the database.
void TfTovrEtiqueta::queModelosAfterDelete(db::DataSet&) { GravaModelos(); }

void TfTovrEtiqueta::queModelosAfterCancel(db::DataSet&) {
  queModelos->CancelUpdates();
  // The designer may still hold the abandoned design under the same title. Resetting the loaded
  // name makes AtualizaModelo read the stored one again.
  NomeCarregado = MarcaNenhum;
  AtualizaModelo();
  HabilitaEdicao();
}

void TfTovrEtiqueta::queModelosAfterScroll(db::DataSet&) {
  if (Seguranca) AtualizaDireitos();
  HabilitaEdicao();
}

// Says whether a tab may be entered. Without a current model only the title tab is accepted.
// Layouts are loaded here, on entering another tab, so browsing the list does not read each one.
bool TfTovrEtiqueta::MudaAba(int nova) {
  if (!queModelos->Active() || queModelos->IsEmpty()) return nova == pagModelos->indexOf(tabTitulo);
  if (nova != pagModelos->indexOf(tabTitulo)) AtualizaModelo();
  return true;
}

void TfTovrEtiqueta::Atualiza() {
  // Reopening the list would lose the record being edited, so it has to be confirmed or cancelled
  // first.
  if (queModelos->State() == db::DataSetState::Edit || queModelos->State() == db::DataSetState::Insert)
    throw Exception(QStringLiteral("Confirme ou cancele as informações primeiro."));
  AbreModelos();
  pagModelos->setCurrentWidget(tabTitulo);
}

void TfTovrEtiqueta::OrdenaPor(const QString& coluna) {
  db::Field* f = queModelos->FindField(coluna);
  // An unknown name finds no field. A calculated field does not exist in the database, and large
  // text or binary columns are not accepted for sorting by some databases.
  if (!f || f->IsCalculated() || f->DataType() == db::FieldType::Blob || f->DataType() == db::FieldType::Memo)
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  if (queModelos->State() == db::DataSetState::Edit || queModelos->State() == db::DataSetState::Insert)
    throw Exception(QStringLiteral("É proibido reordenar enquanto em edição!"));
  // The same column again turns the direction round, and another column starts ascending. As the
  // list opens by NOME ascending, the first click on the title sorts it descending.
  if (ColunaOrdem.compare(coluna, Qt::CaseInsensitive) == 0)
    OrdemDescendente = !OrdemDescendente;
  else
    OrdemDescendente = false;
  ColunaOrdem = coluna.toUpper();
  AbreModelos();
}

// True means the caller may go on, whether changes were saved, dropped or absent; false means the
// person chose to stay. Closing the window and duplicating both depend on it.
bool TfTovrEtiqueta::ConfirmaAlteracoes() {
  if (queModelos->State() != db::DataSetState::Edit && queModelos->State() != db::DataSetState::Insert &&
      !LayoutAlterado)
    return true;
  // A changed design with the list at rest has no record to post. Putting the model in edit lets
  // "yes" store the layout through the after-post and "no" reload it through the after-cancel.
  if (queModelos->State() == db::DataSetState::Browse && LayoutAlterado) queModelos->Edit();
  const int r = ui::MessageDlg(QStringLiteral("Deseja gravar as alterações ?"), ui::MsgDlgType::Confirmation,
                               ui::mbYesNoCancel);
  if (r == ui::mrYes) {
    queModelos->Post();
    return true;
  }
  if (r == ui::mrNo) {
    LayoutAlterado = false;
    queModelos->Cancel();
    return true;
  }
  return false;
}

// The exit button, Escape and closing the window all arrive here in a QDialog, so one question
// covers the three.
void TfTovrEtiqueta::reject() {
  bool fecha = true;
  Protegido([&] { fecha = ConfirmaAlteracoes(); });
  if (fecha) TfTovOkCan::reject();
}

// ---- duplicating and files ------------------------------------------------------------------------------

bool TfTovrEtiqueta::Duplica() {
  if (!queModelos->Active() || queModelos->IsEmpty()) return false;
  // The copy is made from the stored row, so pending changes are settled first; otherwise the
  // duplicate would miss them.
  if (!ConfirmaAlteracoes()) return false;
  TDmTSI& dm = DmTSI();
  const QString nome = queModelos->FieldByName(QStringLiteral("NOME")).AsString();
  const int codOrigem = static_cast<int>(queModelos->FieldByName(QStringLiteral("CODREL")).AsInteger());
  // The prefix takes 5 of the 40 characters, so a title of 40 loses its last 5 in the copy.
  const QString novoNome = (QStringLiteral("NOVO ") + nome).left(40);
  qint64 codigo = 0;
  {
    db::Transaction t(dm.dba);
    codigo = dm.PegaCodigo(QStringLiteral("TSIIMP"), QStringLiteral("CODREL"), 1, 0);
    // Another model of the family already holds the new name.
    db::Query existe(nullptr, &dm.dba);
    existe.SQL << QStringLiteral("SELECT CODREL FROM TSIIMP WHERE TIPO = :TIPO AND CODEMP = :CODEMP AND NOME = :NOME");
    existe.ParamByName(QStringLiteral("TIPO")).SetAsString(Tipo);
    existe.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(Empresa);
    existe.ParamByName(QStringLiteral("NOME")).SetAsString(novoNome);
    existe.Open();
    // Kept in a variable because the query is closed before the answer is used.
    const bool repetido = !existe.IsEmpty();
    existe.Close();
    const QString mensagem = QStringLiteral("Já existe um relatório com o nome \"%1\".").arg(novoNome);
    if (repetido) throw Exception(mensagem);
    // Someone else can insert the same title between the check above and this insert. The key
    // violation is then reported with the same message.
    try {
      // The row is copied inside the database, so the layout columns do not pass through the
      // program. The casts give the two parameters a type, which a parameter standing alone in a
      // select list does not have.
      dm.dba.ExecSQL(
          QStringLiteral("INSERT INTO TSIIMP (TIPO, NOME, CODREL, ESCOLHIDOS, ORDEM, RESUMO, FILTROS, PARAMSGEN, "
                         "ORIENTACAO, TIPOFONTE, TAMFONTE, PERSONALIZADO, CODEMP, LAYOUT, GRAFIC) "
                         "SELECT TIPO, CAST(:NOVONOME AS VARCHAR(60)), CAST(:CODREL AS INTEGER), ESCOLHIDOS, ORDEM, "
                         "RESUMO, FILTROS, PARAMSGEN, ORIENTACAO, TIPOFONTE, TAMFONTE, PERSONALIZADO, CODEMP, LAYOUT, "
                         "GRAFIC FROM TSIIMP "
                         "WHERE TIPO = :TIPO AND CODEMP = :CODEMP AND NOME = :NOME"),
          {{QStringLiteral("NOVONOME"), {novoNome}},
           {QStringLiteral("CODREL"), {codigo}},
           {QStringLiteral("TIPO"), {Tipo}},
           {QStringLiteral("CODEMP"), {Empresa}},
           {QStringLiteral("NOME"), {nome}}});
    } catch (const db::EKeyViolation&) {
      throw Exception(mensagem);
    }
    // Copied before the commit, so the new model and its access entries appear together or not at
    // all.
    CopiaAcessosRelatorio(dm.dba, codOrigem, codigo);
    t.Commit();
  }
  AbreModelos();
  queModelos->Locate(QStringLiteral("NOME"), {novoNome});
  return true;
}

void TfTovrEtiqueta::SalvaLayoutArquivo() {
  QString arquivo;
  if (!ui::Ui().SaveFileName(QStringLiteral("Abrir Relatório Modelo"), QStringLiteral("Modelo de Relatório (*.Prt)|*.Prt"),
                             QString(), arquivo))
    return;
  // "etiqueta" becomes "etiqueta.Prt"; a name that already has an extension is kept as typed.
  if (QFileInfo(arquivo).suffix().isEmpty()) arquivo += QStringLiteral(".Prt");
  QFile f(arquivo);
  // Taken from the designer, so changes not yet stored go into the file. It is built before the
  // file is opened, and an error here leaves an existing file intact.
  const QByteArray dados = BytesDeTextoLayout(TextoLayout());
  // Writing fewer bytes than asked counts as a failure too.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size())
    throw Exception(QStringLiteral("Não foi possível gravar em %1.").arg(arquivo));
}

void TfTovrEtiqueta::CarregaLayoutArquivo() {
  if (queLayout->State() == db::DataSetState::Edit) return;
  QString arquivo;
  if (!ui::Ui().OpenFileName(QStringLiteral("Abrir Relatório Modelo"), QStringLiteral("Modelo de Relatório (*.Prt)|*.Prt"),
                             QString(), arquivo))
    return;
  QFile f(arquivo);
  if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Não foi possível ler %1.").arg(arquivo));
  const QString texto = TextoDeBytesLayout(f.readAll());
  if (GraficoModeloDocumento(texto)) throw Exception(QStringLiteral("Layout de documentos não suportado neste relatório."));
  // The text is read into a separate report first, so a layout that raises while loading leaves
  // the designer and the record as they were.
  auto r = std::make_unique<rel::Relatorio>();
  rel::CarregaLayout(*r, texto);
  // Nothing is stored here: the model goes into edit, and the loaded design waits for the person
  // to post or cancel.
  if (queModelos->State() == db::DataSetState::Browse) queModelos->Edit();
  // The design goes into the designer of the current kind; the file does not change TipoImpressao.
  DesignerAtual().DefineRelatorio(std::move(r));
  LayoutAlterado = true;
  HabilitaEdicao();
}
