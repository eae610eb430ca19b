/*
 * Runs the batch write-off windows, the general one and the one by seller, from a single class
 * whose flag vendedor_ picks the engine (Motor) and the options offered. The controls hold the
 * user's choices and the engine holds the titles: TomaEscolhas copies the choices over,
 * Motor->Seleciona fills queTGFFIN, which the grid shows, and MostraTotais reads the count and
 * total back. The titles come from the saved filter or from a list of numbers handed over through
 * the ListaNUFIN property. Choices that shape the list close it when they change, so it has to be
 * selected again. "&Baixar" goes through ConfirmaBaixa, Motor->Baixa and ImprimeRecibo, in that
 * order, and a refusal on the way is an Exception.
 */
#include "finance/settlement/frmBaixaAut.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QDynamicPropertyChangeEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QPainter>
#include <QPrinter>

#include "base/DmTSI.h"
#include "base/forms/tovr1DB.h"
#include "base/componentes/TovGrade.h"
#include "base/componentes/corTituloOrdem.h"
#include "base/conversoes.h"
#include "base/frmFiltros.h"
#include "base/frmPesq.h"
#include "base/report/relCab.h"
#include "base/rotinas.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmTGF.h"
#include "finance/settlement/antecipacaoPreferencias.h"
#include "finance/titles/repRecibo.h"
#include "finance/settlement/dmValidacaoProcedure.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/db/GridModel.h"
#include "platform/os/Regional.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace frmBaixaAutTela {

// Fills a combo with code and description rows (code as item data).
void Enche(QComboBox* c, db::Connection& db, const QString& sql) {
  c->clear();
  // The blank first row carries code 0, so a combo nobody touched reads as 0, the value
  // ConfirmaBaixa refuses for an operation type or a posting code.
  c->addItem(QString(), 0);
  // The columns are read by these two names, so each query passed in has to alias its own as
  // CODIGO and NOME. A row with 12 and "Caixa" shows as "12 - Caixa" and keeps 12 as its data.
  for (const QVariantMap& l : conv::Linhas(db, sql))
    c->addItem(QStringLiteral("%1 - %2").arg(conv::Inteiro(l, "CODIGO")).arg(conv::Texto(l, "NOME")), conv::Inteiro(l, "CODIGO"));
}

// A combo with no current row gives an invalid variant, which converts to 0 just as the blank row
// does.
int Codigo(const QComboBox* c) { return c->currentData().toInt(); }

// Selects by the number stored as item data, not by the text shown. Text that is not a number
// converts to 0 and so selects the blank row.
void Escolhe(QComboBox* c, const QString& codigo) {
  const int i = c->findData(codigo.toInt());
  // A code that is no longer listed, such as an account deactivated since the preferences were
  // saved, leaves the current choice as it is.
  if (i >= 0) c->setCurrentIndex(i);
}

QString SN(bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); }

}  // namespace frmBaixaAutTela

using namespace frmBaixaAutTela;

TfrmBaixaAut::TfrmBaixaAut(QWidget* parent) : TfrmBaixaAut(false, parent) {}

// The by-seller window differs from the general one by this flag alone; its own engine, visible
// options and preferences follow from it.
TfrmBaixaVend::TfrmBaixaVend(QWidget* parent) : TfrmBaixaAut(true, parent) {}

TfrmBaixaAut::TfrmBaixaAut(bool vendedor, QWidget* parent) : TfTovr1(parent), vendedor_(vendedor) {
  setObjectName(vendedor ? QStringLiteral("frmBaixaVend") : QStringLiteral("frmBaixaAut"));
  setWindowTitle(vendedor ? QStringLiteral("Baixa Automática por Vendedor") : QStringLiteral("Baixa Automática"));
  // The window frees itself when it closes, so it has to be created with new, as the registered
  // factories at the end do.
  setAttribute(Qt::WA_DeleteOnClose);
  TDmTSI& dm = DmTSI();
  // The engine has to exist before Monta, which reads its settings to show or disable controls and
  // binds the grid to its dataset.
  Motor = vendedor ? new baixaAut::TBaixaVend(dm, this) : new baixaAut::TBaixaAut(dm, this);
  Monta();
  FormCreate();
}

TfrmBaixaAut::~TfrmBaixaAut() = default;

// Creates the controls, connects them, and only then sets the defaults and loads the preferences.
// Those last steps fire the connected slots, which reach the grid, the labels and the buttons
// through FechaLista, so they cannot move above the creation of those controls.
void TfrmBaixaAut::Monta() {
  TDmTSI& dm = DmTSI();
  auto* raiz = new QVBoxLayout(this);
  auto* topo = new QHBoxLayout;
  auto* form = new QFormLayout;
  ediEmpresa = new QLineEdit(this);
  ediEmpresa->setObjectName(QStringLiteral("ediEmpresa"));
  ediEmpresa->setText(QStringLiteral("0"));
  form->addRow(QStringLiteral("Empresa da Baixa:"), ediEmpresa);
  ediConta = new QComboBox(this);
  ediConta->setObjectName(QStringLiteral("ediConta"));
  Enche(ediConta, dm.dba, QStringLiteral("SELECT CODCTABCOINT AS CODIGO, DESCRICAO AS NOME FROM TSICTA WHERE ATIVA = 'S' ORDER BY 2"));
  form->addRow(QStringLiteral("Código Conta (*):"), ediConta);
  ediData = new QDateEdit(this);
  ediData->setObjectName(QStringLiteral("ediData"));
  ediData->setCalendarPopup(true);
  ediData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  ediData->setDate(os::ToQDate(dm.DataServidor()));
  form->addRow(QStringLiteral("Data da Baixa:"), ediData);
  chkSeparada = new QCheckBox(QStringLiteral("Baixa Separada"), this);
  chkSeparada->setObjectName(QStringLiteral("chkSeparada"));
  chkVencimento = new QCheckBox(QStringLiteral("Usar vencimento como data da baixa."), this);
  chkVencimento->setObjectName(QStringLiteral("chkVencimento"));
  form->addRow(chkSeparada);
  form->addRow(chkVencimento);
  ediDocumento = new QLineEdit(this);
  ediDocumento->setObjectName(QStringLiteral("ediDocumento"));
  chkSubstituir = new QCheckBox(QStringLiteral("Substituir qdo já possuir informação"), this);
  chkSubstituir->setObjectName(QStringLiteral("chkSubstituir"));
  auto* doc = new QHBoxLayout;
  doc->addWidget(ediDocumento);
  doc->addWidget(chkSubstituir);
  form->addRow(QStringLiteral("Documento:"), doc);
  memHistorico = new QPlainTextEdit(this);
  memHistorico->setObjectName(QStringLiteral("memHistorico"));
  memHistorico->setLineWrapMode(QPlainTextEdit::NoWrap);
  memHistorico->setMaximumHeight(60);
  form->addRow(QStringLiteral("Histórico:"), memHistorico);
  topo->addLayout(form, 3);

  // Builds one of the two boxes and hands its combos back through the reference parameters, which
  // are the window's own members. tipLanc (1 or -1) filters the posting codes and tipMov ("R" or
  // "G") the operation types, so that each box offers codes of its own kind.
  auto caixa = [&](const QString& titulo, const char* nome, QComboBox*& lanc, QComboBox*& top, int tipLanc,
                   const char* tipMov) {
    auto* g = new QGroupBox(titulo, this);
    g->setObjectName(QLatin1String(nome));
    g->setCheckable(true);
    g->setChecked(true);
    auto* f = new QFormLayout(g);
    lanc = new QComboBox(g);
    top = new QComboBox(g);
    Enche(lanc, dm.dba, QStringLiteral("SELECT CODLANC AS CODIGO, DESCRLANCBCO AS NOME FROM TGFHBC WHERE TIPLANC = %1 ORDER BY 2").arg(tipLanc));
    // TGFTOP can hold several rows for one operation type, so the grouping offers each code once,
    // with the greatest description in sort order: rows "Baixa" and "Baixa banco" of one code show
    // as "Baixa banco". Code 0 is left out because the blank row already stands for it.
    Enche(top, dm.dba,
          QStringLiteral("SELECT CODTIPOPER AS CODIGO, MAX(DESCROPER) AS NOME FROM TGFTOP WHERE TIPMOV = '%1' AND ATIVO = 'S'"
                         " AND CODTIPOPER <> 0 GROUP BY CODTIPOPER ORDER BY 2")
              .arg(QLatin1String(tipMov)));
    f->addRow(QStringLiteral("Lançamento:"), lanc);
    f->addRow(QStringLiteral("TOP da Baixa:"), top);
    connect(g, &QGroupBox::toggled, this, [this] { FechaLista(); });
    return g;
  };
  auto* lado = new QVBoxLayout;
  grpReceitas = caixa(QStringLiteral("Receitas"), "grpReceitas", cmbLancRec, cmbTopRec, 1, "R");
  grpDespesas = caixa(QStringLiteral("Despesas"), "grpDespesas", cmbLancDesp, cmbTopDesp, -1, "G");
  lado->addWidget(grpReceitas);
  lado->addWidget(grpDespesas);
  grpAntecipacao = new QGroupBox(QStringLiteral(" Antecipação de Baixa: "), this);
  grpAntecipacao->setObjectName(QStringLiteral("grpAntecipacao"));
  {
    auto* g = new QGridLayout(grpAntecipacao);
    ediNumeroAntecipacao = new QLineEdit(grpAntecipacao);
    ediNumeroAntecipacao->setObjectName(QStringLiteral("ediNumeroAntecipacao"));
    // The mask takes up to eight digits. text() leaves the mask's blanks out, so an empty edit
    // reads as 0 in TomaEscolhas.
    ediNumeroAntecipacao->setInputMask(QStringLiteral("99999999;_"));
    btnConsulta = new QPushButton(QStringLiteral("..."), grpAntecipacao);
    btnConsulta->setObjectName(QStringLiteral("btnConsulta"));
    btnConsulta->setToolTip(QStringLiteral("Pesquisar renegociação..."));
    btnLimpa = new QPushButton(QStringLiteral("X"), grpAntecipacao);
    btnLimpa->setObjectName(QStringLiteral("btnLimpa"));
    btnLimpa->setToolTip(QStringLiteral("Limpar renegociação informada."));
    pesParceiroAntecipacao = new QLineEdit(grpAntecipacao);
    pesParceiroAntecipacao->setObjectName(QStringLiteral("pesParceiroAntecipacao"));
    btnPrefAntecipacao = new QPushButton(QStringLiteral("Preferência&s"), grpAntecipacao);
    btnPrefAntecipacao->setObjectName(QStringLiteral("btnPrefAntecipacao"));
    g->addWidget(new QLabel(QStringLiteral("Número:"), grpAntecipacao), 0, 0);
    g->addWidget(ediNumeroAntecipacao, 0, 1);
    g->addWidget(btnConsulta, 0, 2);
    g->addWidget(btnLimpa, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Parceiro:"), grpAntecipacao), 1, 0);
    g->addWidget(pesParceiroAntecipacao, 1, 1, 1, 3);
    g->addWidget(btnPrefAntecipacao, 2, 1, 1, 3);
  }
  grpAntecipacao->setVisible(Motor->AntecipacaoDisponivel);
  lado->addWidget(grpAntecipacao);
  lado->addStretch();
  topo->addLayout(lado, 2);
  raiz->addLayout(topo);

  auto* botoes = new QHBoxLayout;
  auto botao = [&](const QString& texto, const char* nome) {
    auto* b = new QPushButton(texto, this);
    b->setObjectName(QLatin1String(nome));
    botoes->addWidget(b);
    return b;
  };
  btnExclui = botao(QStringLiteral("Remover Seleciona&dos"), "btnExclui");
  btnExcluiNao = botao(QStringLiteral("Remover NÃO Selec."), "btnExcluiNao");
  botoes->addStretch();
  btnFiltrar = botao(QStringLiteral("&Filtros"), "btnFiltrar");
  btnAplicar = botao(QStringLiteral("A&plicar"), "btnAplicar");
  btnOk = botao(QStringLiteral("&Baixar"), "btnOk");
  raiz->addLayout(botoes);

  griTitulos = new TTovGrade(this);
  griTitulos->setObjectName(QStringLiteral("griTitulos"));
  griTitulos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griTitulos->setSelectionMode(QAbstractItemView::ExtendedSelection);
  griTitulos->setSelectionBehavior(QAbstractItemView::SelectRows);
  griTitulos->setToolTip(QStringLiteral("Selecione Título(s)  para exclusão, usando a Tecla 'Ctrl' e o mouse."));
  griTitulos->SetDataSet(Motor->queTGFFIN);
  // The sort column's title: the active caption's colour ascending, the
  // button shadow's descending (the by-seller list is always by partner).
  new TCorTituloOrdem(griTitulos->horizontalHeader(), [this](int secao) {
    const db::Field* f = griTitulos->CampoDaColuna(secao);
    // -1 marks a column that does not sort the list, 1 the ascending sort column and 0 the
    // descending one. The answer comes from the engine's state, so the header has to be repainted
    // when that state changes.
    if (vendedor_ || !f || f->FieldName().compare(Motor->ColunaOrdem, Qt::CaseInsensitive) != 0) return -1;
    return Motor->Ascendente ? 1 : 0;
  });
  if (griTitulos->Modelo())
    griTitulos->Modelo()->CellStyle = [this](const db::Field&, int linha, int papel) -> QVariant {
      // The kind is read by row number for the cell being painted, not from the current record,
      // which may be on another row. Without a RECDESP field, or for a role other than the text
      // colour, the invalid variant sets no colour.
      const db::Field* rd = Motor->queTGFFIN->FindField(QStringLiteral("RECDESP"));
      if (!rd || papel != Qt::ForegroundRole) return {};
      return CorTitulo(Motor->queTGFFIN->ValueAt(linha, rd->Index()).toLongLong(), papel);
    };
  raiz->addWidget(griTitulos, 1);

  auto* rodape = new QHBoxLayout;
  lblQtde = new QLabel(QStringLiteral("Qtde de Títulos:"), this);
  lblQtde->setObjectName(QStringLiteral("lblQtde"));
  lblTotal = new QLabel(QStringLiteral("Total Devido:"), this);
  lblTotal->setObjectName(QStringLiteral("lblTotal"));
  lblVend = new QLabel(this);
  lblVend->setObjectName(QStringLiteral("lblVend"));
  lblVend->setVisible(false);
  barProgresso = new QProgressBar(this);
  barProgresso->setObjectName(QStringLiteral("barProgresso"));
  barProgresso->setVisible(false);
  rodape->addWidget(lblQtde);
  rodape->addSpacing(24);
  rodape->addWidget(lblTotal);
  rodape->addSpacing(24);
  rodape->addWidget(lblVend);
  rodape->addStretch();
  rodape->addWidget(barProgresso);
  raiz->addLayout(rodape);

  // The options of the window's menu.
  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto opcao = [&](const QString& texto) {
    auto* a = new QAction(texto, this);
    a->setCheckable(true);
    addAction(a);
    return a;
  };
  actContaFin = opcao(QStringLiteral("Usar Conta Bancária do Financeiro"));
  actContaFin->setVisible(vendedor_);
  actHistFin = opcao(QStringLiteral("Usar histórico do Financeiro"));
  actHistFin->setVisible(!vendedor_);
  actNossoNum = opcao(QStringLiteral("Preferir 'Nosso Número' para o campo Documento"));
  actBaixaZero = opcao(QStringLiteral("Baixar quando Valor Líquido igual a zero"));
  actBaixaZero->setVisible(!vendedor_);
  actSobrepor = opcao(QStringLiteral("Sobrepor histórico no financeiro"));
  actConcatenar = opcao(QStringLiteral("Concatenar histórico no financeiro"));
  actSobrepor->setChecked(true);
  // The two options mirror each other so that exactly one is ticked. Ticking the second unticks
  // the first, whose signal ticks the second again; that changes nothing, so no further signal
  // comes and the exchange ends.
  connect(actSobrepor, &QAction::toggled, this, [this](bool b) { actConcatenar->setChecked(!b); });
  connect(actConcatenar, &QAction::toggled, this, [this](bool b) { actSobrepor->setChecked(!b); });
  // Where the engine does not allow the choice, both are locked with "Sobrepor" ticked, and the
  // preferences leave them alone too. The length check on concatenated histories in ConfirmaBaixa
  // then does not apply.
  actSobrepor->setEnabled(Motor->SubstHistFin);
  actConcatenar->setEnabled(Motor->SubstHistFin);

  if (vendedor_) {
    chkVencimento->setVisible(false);
    grpReceitas->setCheckable(false);
    grpDespesas->setCheckable(false);
  }
  if (!Motor->UtilEmpReceb) {
    // Every title is written off in its own company.
    ediEmpresa->setText(QStringLiteral("0"));
    // Disabling the edit also protects the 0: CarregaPreferencias restores the saved company only
    // into an enabled edit.
    ediEmpresa->setEnabled(false);
  }
  Filtros = new TforFiltros(this);
  Filtros->setObjectName(QStringLiteral("forFiltros"));
  Filtros->Query1 = Motor->queTGFFIN;
  Filtros->TabelaAdicionais = QStringLiteral("TGFFIN");
  // The key separates the saved filters of the two windows by its prefix and those of each user by
  // the user code. Changing either part would leave the filters already saved out of reach.
  Filtros->Inicializa((vendedor_ ? QStringLiteral("FINBXV") : QStringLiteral("FINBXA")) + IntToStrZero(dm.CodUsuLogado, 4),
                      vendedor_ ? QStringLiteral("Filtros para Baixa Aut.Vend") : QStringLiteral("Filtros para Baixa Automática"),
                      btnFiltrar);
  // The saved filter's editor handles the "&Filtros" click itself when bound;
  // a new selection follows an OK.
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  // The handlers refuse by throwing an Exception, which must not escape from a Qt slot, so they
  // run inside Protegido. A new handler that can throw needs the same wrapping.
  connect(btnOk, &QPushButton::clicked, this, [this] { Protegido([this] { btnOkClick(); }); });
  connect(btnExclui, &QPushButton::clicked, this, [this] { Protegido([this] { btnExcluiClick(); }); });
  connect(btnExcluiNao, &QPushButton::clicked, this, [this] { Protegido([this] { btnExcluiNaoClick(); }); });
  connect(chkSeparada, &QCheckBox::toggled, this, [this] { chkSeparadaClick(); });
  connect(btnLimpa, &QPushButton::clicked, this, [this] { Protegido([this] { btnLimpaClick(); }); });
  connect(btnConsulta, &QPushButton::clicked, this, [this] { Protegido([this] { btnConsultaClick(); }); });
  connect(btnPrefAntecipacao, &QPushButton::clicked, this, [this] { Protegido([this] { btnPrefAntecipacaoClick(); }); });
  // textEdited comes from typing, not from setText or clear. That is why btnConsultaClick and
  // btnLimpaClick, which change these edits from code, close the list themselves.
  connect(ediNumeroAntecipacao, &QLineEdit::textEdited, this, [this] { FechaLista(); });
  connect(pesParceiroAntecipacao, &QLineEdit::textEdited, this, [this] { FechaLista(); });
  connect(ediConta, &QComboBox::currentIndexChanged, this, [this] { FechaLista(); });
  // editingFinished comes on Enter or when the edit is left, so the titles are selected once for
  // the finished date and not again for each digit typed.
  connect(ediData, &QDateEdit::editingFinished, this, [this] { Protegido([this] { ediDataExit(); }); });
  connect(griTitulos->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    if (db::Field* f = griTitulos->CampoDaColuna(coluna)) {
      const QString campo = f->FieldName();
      Protegido([this, campo] { griTitulosTitleButtonClick(campo); });
    }
  });
  connect(griTitulos->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const bool algum = griTitulos->selectionModel()->hasSelection();
    if (algum && Motor->ModoAntecipacao) {
      // A group is paid as listed: no title is picked out of it. The
      // selection is undone once the grid has finished making it.
      btnExclui->setEnabled(false);
      btnExcluiNao->setEnabled(false);
      if (recusandoSelecao_) return;
      // The selection can change again before the queued step runs. The flag lets the first change
      // queue the refusal and the later ones return, so the user sees one message and not several.
      recusandoSelecao_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            griTitulos->clearSelection();
            recusandoSelecao_ = false;
            Protegido([] { throw Exception(baixaAut::MsgAntecipacaoSemSelecao()); });
          },
          Qt::QueuedConnection);
      return;
    }
    // Reached also when the queued clearSelection empties the selection in early settlement mode;
    // both buttons then stay off because nothing is selected.
    btnExclui->setEnabled(algum);
    btnExcluiNao->setEnabled(algum);
  });
  // A separate run is the starting state, which in the general window also unticks "Receitas". The
  // preferences are loaded after it and can turn it off again.
  chkSeparada->setChecked(true);
  chkSeparadaClick();
  CarregaPreferencias(ChaveConfiguracao());
  // An open cash account takes the place of the saved one, so this has to follow
  // CarregaPreferencias.
  if (dm.CaixaAberto != 0) Escolhe(ediConta, QString::number(dm.CaixaAberto));
  btnExclui->setEnabled(false);
  btnExcluiNao->setEnabled(false);
  btnOk->setEnabled(false);
  resize(1000, 640);
}

// Keeps the options that depend on a separate run in step with its tick. Where a tick must not
// outlive its option, it is removed as the option is disabled, so that it neither reaches the
// engine nor gets saved.
void TfrmBaixaAut::chkSeparadaClick() {
  const bool sep = chkSeparada->isChecked();
  chkVencimento->setEnabled(sep);
  if (!sep) chkVencimento->setChecked(false);
  // A separate run pays; receivables go with the grouped one.
  if (grpReceitas->isCheckable()) grpReceitas->setChecked(!sep);
  // This option keeps its tick while disabled, so TomaEscolhas has to test isEnabled as well as
  // isChecked before it passes the choice on.
  actContaFin->setEnabled(sep);
  actHistFin->setEnabled(Motor->HistFin && sep);
  if (!actHistFin->isEnabled()) actHistFin->setChecked(false);
  FechaLista();
}

// Drops a list that no longer matches the choices. MostraTotais has to come second, so that the
// labels and the "&Baixar" button follow the engine's state after the closing.
void TfrmBaixaAut::FechaLista() {
  Motor->FechaLista();
  MostraTotais();
}

// The one place where the controls are copied into the engine. It runs before a selection and
// again in ConfirmaBaixa, because the document, the history, the operation types, the posting
// codes and the menu options can change after the selection without closing the list. A company
// that is not a number is taken as 0.
void TfrmBaixaAut::TomaEscolhas() {
  baixaAut::TBaixaAut& m = *Motor;
  m.CodEmp = ediEmpresa->text().trimmed().toInt();
  m.CodConta = Codigo(ediConta);
  m.DataBaixa = os::FromQDate(ediData->date());
  m.Separada = chkSeparada->isChecked();
  m.UsarVencimento = chkVencimento->isEnabled() && chkVencimento->isChecked();
  m.Documento = ediDocumento->text();
  m.SubstituirDocumento = chkSubstituir->isChecked();
  m.Historico = memHistorico->toPlainText().trimmed();
  // The by-seller window makes both boxes uncheckable, and an uncheckable box counts as chosen;
  // testing isCheckable first gives that result without relying on the state of a tick the user
  // cannot see.
  m.Receitas = !grpReceitas->isCheckable() || grpReceitas->isChecked();
  m.Despesas = !grpDespesas->isCheckable() || grpDespesas->isChecked();
  if (vendedor_ && m.Separada) m.Receitas = false;  // a separate run by seller pays only
  m.TopRec = Codigo(cmbTopRec);
  m.LancRec = Codigo(cmbLancRec);
  m.TopDesp = Codigo(cmbTopDesp);
  m.LancDesp = Codigo(cmbLancDesp);
  m.PreferirNossoNum = actNossoNum->isChecked();
  m.BaixaZero = actBaixaZero->isChecked();
  m.UsarContaFinanceiro = actContaFin->isVisible() && actContaFin->isEnabled() && actContaFin->isChecked();
  m.UsarHistFin = actHistFin->isEnabled() && actHistFin->isChecked();
  m.SobreporHistorico = actSobrepor->isChecked();
  if (m.AntecipacaoDisponivel) {
    // An empty edit or text that is not a number is passed as 0. When early settlement is not
    // available the engine's two values are left as they are.
    m.NuAntecipa = ediNumeroAntecipacao->text().trimmed().toLongLong();
    m.ParceiroAntecipa = pesParceiroAntecipacao->text().trimmed().toLongLong();
  }
}

// Prints or previews the list as it stands, under the window's title. A closed or empty list is
// refused with an Exception.
void TfrmBaixaAut::ImprimeLista(bool imprimir) {
  if (!Motor->queTGFFIN->Active() || Motor->queTGFFIN->RecordCount() == 0)
    throw Exception(QStringLiteral("Não existem registros a serem impressos."));
  TrelCadBa rel(this);
  rel.ImprimeDataSet(windowTitle(), *Motor->queTGFFIN, imprimir);
}

// true tells the sender that the message was taken, false that this window does not know it. An
// empty list is not reported as false: the Exception of ImprimeLista goes on to the sender.
bool TfrmBaixaAut::RecebeMensagem(int mensagem, QWidget*) {
  switch (mensagem) {
    case ui::MSG_IMPRIMIR: ImprimeLista(true); return true;
    case ui::MSG_VISUALIZAR: ImprimeLista(false); return true;
    default: return false;
  }
}

// The first click on a column sorts it ascending, a second click on the same column reverses it,
// and a click on another one starts ascending again. The engine does the sorting when it selects,
// so an open list is selected anew, while a closed one takes the order at its next selection.
void TfrmBaixaAut::griTitulosTitleButtonClick(const QString& campo) {
  if (vendedor_) return;  // always by partner
  db::Field* f = Motor->queTGFFIN->FindField(campo);
  // Only a column the list reads from its tables sorts it.
  if (!f || f->IsCalculated()) throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  if (Motor->ColunaOrdem.compare(campo, Qt::CaseInsensitive) == 0)
    Motor->Ascendente = !Motor->Ascendente;
  else {
    Motor->ColunaOrdem = campo.toUpper();
    Motor->Ascendente = true;
  }
  // The title colours come from the engine's sort column and direction, which the header knows
  // nothing about, so it has to be told to repaint.
  griTitulos->horizontalHeader()->viewport()->update();
  if (Motor->queTGFFIN->Active()) btnAplicarClick();
}

void TfrmBaixaAut::btnLimpaClick() {
  FechaLista();
  ediNumeroAntecipacao->clear();
  pesParceiroAntecipacao->clear();
}

// The dialog frees itself when it closes, so it is made with new and must not be touched after
// ExecutaModal returns.
void TfrmBaixaAut::btnPrefAntecipacaoClick() {
  auto* d = new TfrmPrefAntecipacaoBaixa(this);
  d->setAttribute(Qt::WA_DeleteOnClose);
  ExecutaModal(*d);
}

// This and MostraPesquisa are static and replaceable, so a caller can answer the dialogs without
// showing them. A replacement holds for both kinds of window and has to give the dialog's result
// code, since btnConsultaClick takes mrOk alone as a choice.
std::function<int(QDialog&)> TfrmBaixaAut::ExecutaModal = [](QDialog& d) { return d.exec(); };
std::function<int(TfrmPesq&)> TfrmBaixaAut::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };

// Looks up an early settlement group and puts its number in the edit; the user still has to apply
// it. The query gives one row for each group and partner, so titles of 100 and 250 of one partner
// in a group show as one row with 350, while a group with two partners shows twice.
void TfrmBaixaAut::btnConsultaClick() {
  FechaLista();
  TDmTSI& dm = DmTSI();
  db::Query queAntecipacao(nullptr, &dm.dba);
  queAntecipacao.setObjectName(QStringLiteral("queAntecipacao"));
  queAntecipacao.SQL = QStringList{
      QStringLiteral("SELECT ABF.NUANTECIPA, FIN.CODPARC, PAR.NOMEPARC, SUM(ABF.VLRTAXA) AS VLRTAXA,"
                     " SUM(FIN.VLRDESDOB) AS VLRDESDOB"),
      QStringLiteral("FROM TGFABF ABF, TGFFIN FIN, TGFPAR PAR"),
      QStringLiteral("WHERE ABF.NUFIN = FIN.NUFIN"),
      QStringLiteral("AND FIN.CODPARC = PAR.CODPARC"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFFIN=FIN */"),
      QStringLiteral("/* FIM CERTIFICACAO */"),
      QStringLiteral("GROUP BY ABF.NUANTECIPA, FIN.CODPARC, PAR.NOMEPARC"),
      QStringLiteral("ORDER BY ABF.NUANTECIPA DESC, PAR.NOMEPARC")};
  // The labels and formats are set once the fields exist. A column that is missing is skipped and
  // does not stop the search.
  queAntecipacao.OnFieldsDefined = [](db::DataSet& ds) {
    const std::pair<const char*, const char*> rotulos[] = {{"NUANTECIPA", "Nro Antecipação"}, {"CODPARC", "Cód.Parceiro"},
                                                           {"NOMEPARC", "Nome"}, {"VLRTAXA", "Total da Taxa"},
                                                           {"VLRDESDOB", "Total dos Títulos"}};
    for (const auto& [campo, rotulo] : rotulos)
      if (db::Field* f = ds.FindField(QLatin1String(campo))) f->DisplayLabel = QString::fromUtf8(rotulo);
    for (const char* valor : {"VLRTAXA", "VLRDESDOB"})
      if (db::Field* f = ds.FindField(QLatin1String(valor))) f->DisplayFormat = QStringLiteral("#,##0.00");
  };
  // Has to come before Open, because a change to the query afterwards would not affect the rows
  // already fetched.
  dm.CertificaQuery(queAntecipacao, dm.CodUsuLogado);
  queAntecipacao.Open();
  // The search window points at the local query, so it is declared after it: locals are destroyed
  // in reverse order, and the window goes first.
  TfrmPesq pesquisa(this);
  pesquisa.SetaDataSet(&queAntecipacao);
  if (MostraPesquisa(pesquisa) == ui::mrOk && !queAntecipacao.IsEmpty()) {
    ediNumeroAntecipacao->setText(QString::number(queAntecipacao.FieldByName(QStringLiteral("NUANTECIPA")).AsInteger()));
    pesParceiroAntecipacao->clear();
  } else {
    // Cancelling, or confirming an empty search, also discards a number that was in the edit
    // before, so no earlier group remains chosen.
    ediNumeroAntecipacao->clear();
  }
}

// Draws the receipt line by line in a fixed-width font, so that the columns laid out with spaces
// line up. Being static, it can be replaced to send the text elsewhere; a printer that cannot be
// prepared raises an Exception.
std::function<void(const QString&, const QString&)> TfrmBaixaAut::EnviaRecibo = [](const QString& impressora,
                                                                                   const QString& texto) {
  QPrinter p;
  p.setPrinterName(impressora);
  QPainter pintor;
  if (!p.isValid() || !pintor.begin(&p)) throw Exception(QStringLiteral("Não foi possível preparar a impressão do recibo."));
  pintor.setFont(QFont(QStringLiteral("Monospace"), 9));
  const int altura = pintor.fontMetrics().height();
  // drawText takes the baseline, so the first line starts one line height down; at 0 it would fall
  // above the page. With a height of 14 the lines are drawn at 14, 28 and 42.
  int y = altura;
  for (const QString& linha : texto.split(QStringLiteral("\r\n"))) {
    pintor.drawText(0, y, linha);
    y += altura;
  }
  pintor.end();
};

// Offers the receipt of the write-off that has just ended. Answering no skips the paper alone,
// since the titles are already written off by then.
void TfrmBaixaAut::ImprimeRecibo() {
  const baixaAut::TBaixaAut::TRecibo r = Motor->UltimoRecibo;
  // An empty kind means that the run left no receipt to print.
  if (r.tipo.isEmpty()) return;
  if (ui::MessageDlg(QStringLiteral("Confirma a impressão do recibo referente %1?").arg(r.tipo), ui::MsgDlgType::Confirmation,
                     ui::mbYesNo) != ui::mrYes)
    return;
  // ImprimeTexto is not handed the receipt itself, so its variables have to be assigned before the
  // text is made.
  Motor->AtribuiVariaveisRecibo(r);
  const QString impressora =
      baixaAut::TBaixaAut::CarregaPreferenciasAntecipacao(DmTSI(), QStringLiteral("FINUPANT")).Impressora;
  EnviaRecibo(impressora, repRecibo::ImprimeTexto(dmTGF()));
}

// Brings the labels, the progress range and the "&Baixar" button in line with the engine. It has
// to run after each step that changes the list, or the button could stay on for an empty one.
void TfrmBaixaAut::MostraTotais() {
  lblQtde->setText(QStringLiteral("Qtde de Títulos: %1").arg(Motor->Qtde));
  lblTotal->setText(QStringLiteral("Total Devido: ") + os::FormatFloat(QStringLiteral("#,##0.00"), Motor->Total.Valor()));
  lblVend->setVisible(Motor->NaoCompensadas > num::Decimal());
  lblVend->setText(QStringLiteral("Receitas não Compensadas: ") +
                   os::FormatFloat(QStringLiteral("#,##0.00"), Motor->NaoCompensadas.Valor()));
  barProgresso->setMaximum(Motor->Qtde);
  btnOk->setEnabled(Motor->Qtde != 0);
  // The columns in the list's order.
  QHeaderView* cab = griTitulos->horizontalHeader();
  int destino = 0;
  // Puts the columns in the order of the names given. moveSection works with visual positions
  // while c is a logical one, hence the conversion. The target advances on a match alone, so a
  // name without a column leaves no gap: of A, B and C with B absent, A goes to 0 and C to 1.
  for (const QString& nome : baixaAut::OrdemColunas())
    for (int c = 0; c < cab->count(); ++c)
      if (db::Field* f = griTitulos->CampoDaColuna(c); f && f->FieldName().compare(nome, Qt::CaseInsensitive) == 0) {
        cab->moveSection(cab->visualIndex(c), destino++);
        break;
      }
  griTitulos->resizeColumnsToContents();
}

// Checks the whole list before anything in the window changes, so one entry that is not a positive
// number refuses all of it. The two flags are ignored because the other overload reads the kinds
// from the titles themselves.
void TfrmBaixaAut::CarregaTitulosSelecionados(const QVariantList& nufins, bool receitas, bool despesas) {
  Q_UNUSED(receitas);
  Q_UNUSED(despesas);
  QList<qint64> lista;
  for (const QVariant& v : nufins) {
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok || n <= 0) throw Exception(QStringLiteral("Lista de títulos inválida: ") + v.toString());
    lista << n;
  }
  CarregaTitulosSelecionados(lista);
}

// Switches the window to a fixed list of titles: the filter button is disabled and, with PorLista
// set, btnAplicarClick skips the filter and its question.
void TfrmBaixaAut::CarregaTitulosSelecionados(const QList<qint64>& nufins) {
  // No early settlement over the movement window's selection.
  Motor->AntecipacaoDisponivel = false;
  grpAntecipacao->setVisible(false);
  ediNumeroAntecipacao->clear();
  pesParceiroAntecipacao->clear();
  btnFiltrar->setEnabled(false);
  Motor->PorLista = true;
  Motor->ListaNUFIN = nufins;
  // The kinds of the titles handed decide which boxes are ticked.
  bool rec = false, desp = false;
  // The numbers go in blocks to bound the parameters of one query; if a block held 1000, then 2500
  // titles would take three queries, of 1000, 1000 and 500. The parameter names restart at N0 in
  // each block, and the results are joined with "or", so one title of a kind in any block is
  // enough to tick its box.
  for (int i = 0; i < nufins.size(); i += baixaAut::kNufinPorBloco) {
    QList<QPair<QString, db::BoundValue>> b;
    QStringList marcas;
    for (int j = i; j < qMin(i + baixaAut::kNufinPorBloco, static_cast<int>(nufins.size())); ++j) {
      b.append({QStringLiteral("N%1").arg(j - i), conv::Int(nufins[j])});
      marcas << QStringLiteral(":N%1").arg(j - i);
    }
    for (const QVariant& v : DmTSI().dba.SelectColumn(
             QStringLiteral("SELECT DISTINCT RECDESP FROM TGFFIN WHERE NUFIN IN (%1)").arg(marcas.join(QLatin1Char(','))), b)) {
      rec = rec || v.toInt() == 1;
      desp = desp || v.toInt() == -1;
    }
  }
  if (grpReceitas->isCheckable()) grpReceitas->setChecked(rec);
  if (grpDespesas->isCheckable()) grpDespesas->setChecked(desp);
  // A box closes the list when its tick changes, but both may already be right, so the old list is
  // closed here in any case.
  FechaLista();
  btnAplicarClick();
}

// Another window can hand over titles by setting the property ListaNUFIN, without knowing this
// class: Qt reports the change of an undeclared property as this event.
bool TfrmBaixaAut::event(QEvent* e) {
  if (e->type() == QEvent::DynamicPropertyChange &&
      static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "ListaNUFIN") {
    // Handed by another window: a refusal is shown here, never thrown
    // through the event system.
    Protegido([this] { CarregaTitulosSelecionados(baixaAut::LeListaNufin(property("ListaNUFIN").toString())); });
    return true;
  }
  return TfTovr1::event(e);
}

// Receivables (1) are blue and payables (-1) red; any other kind or role gets an invalid variant
// and so no colour of its own.
QVariant TfrmBaixaAut::CorTitulo(qint64 recDesp, int papel) {
  if (papel != Qt::ForegroundRole) return {};
  if (recDesp == 1) return QColor(Qt::blue);
  if (recDesp == -1) return QColor(Qt::red);
  return {};
}

// The list is closed before the new selection because btnAplicarClick can refuse or be cancelled,
// and the titles selected for the previous date must not stay on the screen.
void TfrmBaixaAut::ediDataExit() {
  FechaLista();
  btnAplicarClick();
}

// Selects the titles for the current choices. Outside list mode at least one kind has to be
// chosen, and a selection without a filter needs the user's agreement, as it brings all open
// titles of the chosen kinds; declining closes the list.
void TfrmBaixaAut::btnAplicarClick() {
  TomaEscolhas();
  btnExclui->setEnabled(false);
  btnExcluiNao->setEnabled(false);
  if (!Motor->PorLista) {
    if (!Motor->Receitas && !Motor->Despesas) throw Exception(QStringLiteral("Marque Receitas e/ou Despesas."));
    if (!Filtros->TemFiltro()) {
      if (ui::MessageDlg(QStringLiteral("Sem filtros personalizados serão apresentadas todas as\r\nReceitas ou Despesas em aberto !"),
                         ui::MsgDlgType::Confirmation, ui::mbOKCancel) != ui::mrOk) {
        FechaLista();
        return;
      }
      // The engine keeps the conditions between selections, so those of an earlier filter have to
      // be removed or they would still limit a list announced as unfiltered. Conditions and
      // parameters change together, since the first refer to the second.
      Motor->CondicoesFiltro.clear();
      Motor->ParametrosFiltro.clear();
    } else {
      // MontaCondicoes has to succeed before the conditions and parameters are read; false is
      // treated as the user's cancellation and leaves the engine's previous ones in place.
      if (!Filtros->MontaCondicoes()) throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
      Motor->CondicoesFiltro = Filtros->Condicoes();
      Motor->ParametrosFiltro = Filtros->ParametrosCondicoes();
    }
  }
  Motor->Seleciona();
  MostraTotais();
}

void TfrmBaixaAut::btnFiltrarClick() {
  if (Filtros->exec() == QDialog::Accepted) btnAplicarClick();
}

// Takes the selected titles out of the list, not out of the database. The title numbers are
// gathered before anything is removed, because a removal would shift the rows that the selection
// refers to.
void TfrmBaixaAut::btnExcluiClick() {
  QList<qint64> fora;
  const QModelIndexList linhas = griTitulos->selectionModel()->selectedRows();
  for (const QModelIndex& i : linhas) {
    // Grid rows count from 0 and records from 1, so row 4 is record 5.
    Motor->queTGFFIN->SetRecNo(i.row() + 1);
    fora << conv::Inteiro(*Motor->queTGFFIN, "NUFIN");
  }
  // With no row selected, the title on the current record is the one removed.
  if (fora.isEmpty() && Motor->queTGFFIN->Active() && !Motor->queTGFFIN->Eof())
    fora << conv::Inteiro(*Motor->queTGFFIN, "NUFIN");
  griTitulos->clearSelection();
  Motor->RemoveTitulos(fora);
  MostraTotais();
}

// The opposite of btnExcluiClick: with rows 1 and 3 selected out of 0 to 3, the titles of rows 0
// and 2 leave the list. The row counter moves together with the cursor, since the selection is
// known by row number alone.
void TfrmBaixaAut::btnExcluiNaoClick() {
  QSet<int> marcadas;
  for (const QModelIndex& i : griTitulos->selectionModel()->selectedRows()) marcadas << i.row();
  QList<qint64> fora;
  int linha = 0;
  for (Motor->queTGFFIN->First(); !Motor->queTGFFIN->Eof(); Motor->queTGFFIN->Next(), ++linha)
    if (!marcadas.contains(linha)) fora << conv::Inteiro(*Motor->queTGFFIN, "NUFIN");
  griTitulos->clearSelection();
  Motor->RemoveTitulos(fora);
  MostraTotais();
}

// Checks everything before the engine writes. It returns true or throws: a "no" to the question is
// an Exception too, so btnOkClick needs no test of the result.
bool TfrmBaixaAut::ConfirmaBaixa() {
  TomaEscolhas();
  Motor->ValidaEmpresaConta();
  if (!chkVencimento->isChecked() && !ediData->date().isValid()) throw Exception(QStringLiteral("A data deve ser informada !"));
  // The permitted period is checked for the single date typed. When the due dates are used that
  // date plays no part, so neither check on it applies.
  if (!chkVencimento->isChecked() && !DataDentroJanela(DmTSI(), Motor->DiasRetroacao, Motor->DiasFuturo, os::FromQDate(ediData->date()))) throw Exception(QStringLiteral("Data fora do período permitido !"));
  if (Motor->Receitas && (Motor->TopRec == 0 || Motor->LancRec == 0)) throw Exception(baixaAut::MsgValorInexistente());
  if (Motor->Despesas && (Motor->TopDesp == 0 || Motor->LancDesp == 0)) throw Exception(baixaAut::MsgValorInexistente());
  // The limit applies when the history is to be concatenated, not when it replaces the other: 45
  // characters pass and 46 are refused.
  if (!actSobrepor->isChecked() && Motor->Historico.size() > 45)
    throw Exception(QStringLiteral("O Histórico da movimentação bancária aceita até 45 caracteres."));
  const int n = Motor->Qtde;
  const QString texto = (n < 2 ? QStringLiteral("Será baixado ") : QStringLiteral("Serão baixados ")) + QString::number(n) +
                        (n < 2 ? QStringLiteral(" título ") : QStringLiteral(" títulos ")) +
                        (vendedor_ ? QStringLiteral("com o valor total devido de ") : QStringLiteral("no valor total de ")) +
                        os::FormatFloat(QStringLiteral("#,##0.00"), Motor->Total.Valor()) + QStringLiteral(".\r\n\r\nConfirma a baixa?");
  if (ui::MessageDlg(texto, ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  return true;
}

void TfrmBaixaAut::btnOkClick() {
  ConfirmaBaixa();
  barProgresso->setValue(0);
  barProgresso->setVisible(true);
  btnOk->setEnabled(false);
  // The destructor restores the window whether Baixa returns or throws: it hides the bar and lets
  // MostraTotais decide on the button, which was disabled to keep a second click from starting
  // another run.
  struct Fim {
    TfrmBaixaAut* j;
    ~Fim() {
      j->barProgresso->setVisible(false);
      j->MostraTotais();
    }
  } fim{this};
  Motor->Baixa();
  ImprimeRecibo();
}

// Restores the choices saved when the window was last closed. With nothing saved, the defaults set
// by Monta stay.
void TfrmBaixaAut::CarregaPreferencias(const QString& chave) {
  QStringList l;
  DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, chave, l);
  if (l.isEmpty()) return;
  auto v = [&](const char* nome) { return basesForm::Preferencia(l, QLatin1String(nome)); };
  if (ediEmpresa->isEnabled()) ediEmpresa->setText(v("CodEmp"));
  Escolhe(ediConta, v("CodConta"));
  Escolhe(cmbTopRec, v("TopRecb"));
  Escolhe(cmbTopDesp, v("TopPag"));
  Escolhe(cmbLancRec, v("CodLancRec"));
  Escolhe(cmbLancDesp, v("CodLancDesp"));
  ediDocumento->setText(v("NossoNro"));
  memHistorico->setPlainText(v("Historico"));
  actBaixaZero->setChecked(v("BaixaZero") == QLatin1String("S"));
  // Has to precede the due date and history options below, because its slot enables or clears
  // them. With "N" stored here, a stored "S" for "Vencto" is ignored, as its box is disabled by
  // then. Anything but "N" means a separate run, whereas the options tested against "S" are off
  // unless stored as such.
  chkSeparada->setChecked(v("Separada") != QLatin1String("N"));
  chkVencimento->setChecked(chkVencimento->isEnabled() && v("Vencto") == QLatin1String("S"));
  actNossoNum->setChecked(v("PreferirNossoNum") == QLatin1String("S"));
  // SalvaPreferencias writes this key with the same spelling; changing it in one of the two would
  // lose the choices already saved.
  actContaFin->setChecked(v("UsarContaBancriadoFinanceiro") == QLatin1String("S"));
  actHistFin->setChecked(actHistFin->isEnabled() && v("UsarHistFin") == QLatin1String("S"));
  if (Motor->SubstHistFin) actSobrepor->setChecked(v("SobreporHistorico") != QLatin1String("N"));
}

// Starts from the stored configuration and replaces entries by name, so that one not written this
// time, such as "SobreporHistorico" where the choice is locked, keeps its earlier value.
void TfrmBaixaAut::SalvaPreferencias(const QString& chave) {
  QStringList l;
  DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, chave, l);
  auto poe = [&](const char* nome, const QString& valor) { basesForm::GravaPreferencia(l, QLatin1String(nome), valor); };
  poe("CodEmp", ediEmpresa->text());
  poe("CodConta", QString::number(Codigo(ediConta)));
  poe("TopRecb", QString::number(Codigo(cmbTopRec)));
  poe("TopPag", QString::number(Codigo(cmbTopDesp)));
  poe("CodLancRec", QString::number(Codigo(cmbLancRec)));
  poe("CodLancDesp", QString::number(Codigo(cmbLancDesp)));
  poe("NossoNro", ediDocumento->text());
  poe("Historico", memHistorico->toPlainText().trimmed());
  poe("BaixaZero", SN(actBaixaZero->isChecked()));
  poe("Vencto", SN(chkVencimento->isChecked()));
  poe("Separada", SN(chkSeparada->isChecked()));
  poe("PreferirNossoNum", SN(actNossoNum->isChecked()));
  poe("UsarContaBancriadoFinanceiro", SN(actContaFin->isChecked()));
  poe("UsarHistFin", SN(actHistFin->isChecked()));
  if (Motor->SubstHistFin) poe("SobreporHistorico", SN(actSobrepor->isChecked()));
  DmTSI().SalvarConfiguracao(DmTSI().CodUsuLogado, chave, l);
}

void TfrmBaixaAut::FormClose() {
  Motor->FechaLista();
  SalvaPreferencias(ChaveConfiguracao());
}

void TfrmBaixaAut::closeEvent(QCloseEvent* e) { TfTovr1::closeEvent(e); }

// The class names registered here are the ones the menu entries refer to, so a name has to change
// in both places.
void RegistraBaixaAutomatica() {
  ui::RegistraClasse(QStringLiteral("TfrmBaixaAut"), [](QWidget* p) -> QWidget* { return new TfrmBaixaAut(p); });
  ui::RegistraClasse(QStringLiteral("TfrmBaixaVend"), [](QWidget* p) -> QWidget* { return new TfrmBaixaVend(p); });
}

// Adds the three menu entries. The classes are registered with them so that each entry has a
// window to open; the third opens the general window itself, ready for a settlement number.
void RegistraTelasBaixaAutomatica(TModeloMenu& modelo) {
  RegistraBaixaAutomatica();
  const QString raiz = QStringLiteral("Financeiro");
  modelo.RegistraTela(14, kCodigoTelaBaixaAut, {raiz, QStringLiteral("Baixa Automática")}, QStringLiteral("TfrmBaixaAut"));
  modelo.RegistraTela(14, kCodigoTelaBaixaVend, {raiz, QStringLiteral("Baixa Automática por Vendedor")},
                      QStringLiteral("TfrmBaixaVend"));
  modelo.RegistraTela(14, kCodigoTelaAntecipacao, {raiz, QStringLiteral("Antecipação de Baixa")},
                      QStringLiteral("TfrmBaixaAutAntecipacao"));
  ui::RegistraClasse(QStringLiteral("TfrmBaixaAutAntecipacao"), [](QWidget* p) -> QWidget* {
    auto* j = new TfrmBaixaAut(p);
    // The window has not been shown yet, so isVisible would be false for the box; isVisibleTo
    // tells whether it will appear together with the window.
    if (j->grpAntecipacao->isVisibleTo(j)) j->ediNumeroAntecipacao->setFocus();
    return j;
  });
}
