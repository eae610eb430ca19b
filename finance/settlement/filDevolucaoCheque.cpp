/*
 * Builds the panel and the dialog in which the return of a cheque is posted. A current deposit
 * fills two lists of its titles, while the data panel keeps its codes in the one record of
 * tabDados; that record, the edits, the checks and the menu options are packed into a TDados and
 * handed to devolucaoCheque to be validated and then processed. FormCreate has to follow the
 * constructor, because it opens the lookups and the record and loads the user's settings, which
 * FormClose writes back. The dialog hides the lists and works on one title given by
 * PreparaDevolucaoIndividual.
 */
#include "finance/settlement/filDevolucaoCheque.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/frmFiltros.h"
#include "base/forms/tovr1DB.h"
#include "base/rotinas.h"
#include "base/servicos/IDmTGF.h"
#include "finance/settlement/devolucaoCheque.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace filDevolucaoCheque {

// Loading and saving both use this key with the user's code; changing it would leave the settings
// already stored out of reach.
const QString kChave = QStringLiteral("DEVCHEQUE");

// The data panel's fields: name in the record, key of its list, settings name.
struct TCampo {
  const char* campo;
  // May differ from the record's field: TOPBAIXA and TOPNOVA are two fields looked up by the same
  // CODTIPOPER.
  const char* chaveLista;
  // Empty for a field that is not remembered: account, company and alínea are neither loaded nor
  // saved.
  const char* config;
};
const TCampo kCampos[] = {{"CODNAT", "CODNAT", "TGFNAT"},         {"CODTIPTIT", "CODTIPTIT", "TGFTIT"},
                          {"TOPBAIXA", "CODTIPOPER", "TGFTOP"},   {"CODLANC", "CODLANC", "TGFHBC"},
                          {"TOPNOVA", "CODTIPOPER", "TGFTOPNOVA"}, {"CODCTABCOINT", "CODCTABCOINT", ""},
                          {"CODEMP", "CodEmp", ""},               {"ALINEA", "ALINEACHEQDEV", ""}};

QString Valor(const QStringList& linhas, const QString& nome) { return basesForm::Preferencia(linhas, nome); }

// The selection lists: their statement (conditions and order follow), the
// columns they show (the only names accepted as sort column or kept
// column), the default order and the settings names of order and columns.
struct TLista {
  const char* sql;
  // The first column is also the key that breaks ties in Instrucao, so NUBCO or NUFIN has to stay
  // in front.
  QStringList colunas;
  const char* ordemPadrao;
  const char* chaveOrdem;
  // A setting is named by prefix and position, with a W before it for the width: campo0=NUBCO and
  // Wcampo0=12 describe the first column of the deposits.
  const char* prefixo;
};
// Index 0 is the deposits, 1 the received titles and 2 the paid ones, and the arrays of grids,
// queries and orders below, like colunas_, follow the same numbering. Each statement ends inside
// its WHERE, because Instrucao goes on with AND. Titles that already carry a NUDEV are left out.
const TLista kListas[3] = {
    {"SELECT NUBCO, CODCTABCOINT, DTLANC, HISTORICO, VLRLANC FROM TGFMBC MBC"
     " WHERE RECDESP = 1 AND DTLANC >= :DTINI AND DTLANC <= :DTFIM",
     {"NUBCO", "CODCTABCOINT", "DTLANC", "HISTORICO", "VLRLANC"}, "NUBCO", "ORDEMMBC", "campo"},
    {"SELECT NUFIN, NUMNOTA, CODPARC, DTVENC, VLRDESDOB, VLRBAIXA, VLRCHEQUE FROM TGFFIN FIN"
     " WHERE NUBCO = :NUBCO AND RECDESP = 1 AND DHBAIXA IS NOT NULL AND NUDEV IS NULL",
     {"NUFIN", "NUMNOTA", "CODPARC", "DTVENC", "VLRDESDOB", "VLRBAIXA", "VLRCHEQUE"}, "NUMNOTA", "ORDEMFIN", "campoF"},
    {"SELECT NUFIN, NUMNOTA, CODPARC, DTVENC, VLRDESDOB, VLRBAIXA, VLRCHEQUE FROM TGFFIN FIN"
     " WHERE NUBCO = :NUBCO AND RECDESP = -1 AND DHBAIXA IS NOT NULL AND NUDEV IS NULL",
     {"NUFIN", "NUMNOTA", "CODPARC", "DTVENC", "VLRDESDOB", "VLRBAIXA", "VLRCHEQUE"}, "NUMNOTA", "ORDEMPAG", "campoP"}};

// Captions of the lists' columns.
void RotulaColunas(db::DataSet& ds) {
  static const std::pair<const char*, const char*> rotulos[] = {
      {"NUBCO", "Nro. Mov. Bancário"}, {"CODCTABCOINT", "Conta"},       {"DTLANC", "Dt. Lançamento"},
      {"HISTORICO", "Histórico"},      {"VLRLANC", "Valor"},            {"NUFIN", "Nro. Único"},
      {"NUMNOTA", "Nro. Nota"},        {"CODPARC", "Parceiro"},         {"DTVENC", "Dt. Vencimento"},
      {"VLRDESDOB", "Vlr. Desdobramento"}, {"VLRBAIXA", "Vlr. Baixa"}, {"VLRCHEQUE", "Vlr. Cheque"}};
  // One table of captions serves the three lists: a name the current list lacks gives no field and
  // is passed over.
  for (const auto& [campo, rotulo] : rotulos)
    if (db::Field* f = ds.FindField(QLatin1String(campo))) f->DisplayLabel = QString::fromUtf8(rotulo);
}

// The order enters the statement as text and not as a parameter, so only a column of the list may
// get through. For list 0, " vlrlanc " gives VLRLANC, while an empty or unknown name gives NUBCO.
QString OrdemValida(const QString& ordem, int lista) {
  const QString o = ordem.trimmed().toUpper();
  return kListas[lista].colunas.contains(o) ? o : QLatin1String(kListas[lista].ordemPadrao);
}

// The statement of a list with its extra conditions and its order (the
// order is one of the list's own columns, the key breaks ties).
QStringList Instrucao(int lista, const QStringList& condicoes, const QString& ordem) {
  QStringList sql{QLatin1String(kListas[lista].sql)};
  // The place where the logged user's company-visibility rules are written.
  sql << (lista == 0 ? QStringLiteral("/* INICIO CERTIFICACAO TGFMBC=MBC */")
                     : QStringLiteral("/* INICIO CERTIFICACAO TGFFIN=FIN */"))
      << QStringLiteral("/* FIM CERTIFICACAO */");
  // The parentheses hold the user's conditions together: an OR among them would otherwise let in
  // rows outside the period or the deposit.
  if (!condicoes.isEmpty()) {
    sql << QStringLiteral(" AND (");
    sql << condicoes;
    sql << QStringLiteral(" )");
  }
  const QString chave = kListas[lista].colunas.first();
  const QString o = OrdemValida(ordem, lista);
  // Sorting by VLRLANC gives "ORDER BY VLRLANC, NUBCO"; sorting by the key itself names it once.
  sql << QStringLiteral("ORDER BY ") + o + (o == chave ? QString() : QStringLiteral(", ") + chave);
  return sql;
}

// The query belongs to dono and is returned closed. An empty statement is accepted for the lists
// whose text is written later.
db::Query* Lista(QObject* dono, const QString& sql) {
  auto* q = new db::Query(dono, &DmTSI().dba);
  q->SQL = {sql};
  return q;
}

// A lookup list whose rows the logged user's company-visibility rules
// narrow: its statement, then the markers where the rules go, then its order.
db::Query* ListaCertificada(QObject* dono, const QString& sql, const QString& tabela, const QString& ordem) {
  // Only the markers are written here. Certifica has to run before the query is opened, or the
  // rules are missing from it; the order is a separate argument because it must come after them.
  db::Query* q = Lista(dono, sql);
  q->SQL << QStringLiteral("/* INICIO CERTIFICACAO %1 */").arg(tabela) << QStringLiteral("/* FIM CERTIFICACAO */") << ordem;
  return q;
}

// Writes the logged user's rules into a list; without a logged user the
// list stays whole.
void Certifica(db::Query& q) {
  TDmTSI& dm = DmTSI();
  if (dm.CodUsuLogado != 0) dm.CertificaQuery(q, dm.CodUsuLogado);
}

}  // namespace filDevolucaoCheque

// Creates the widgets and the queries and ties them together, but opens no list: that is left to
// FormCreate.
TfraDevolucaoCheque::TfraDevolucaoCheque(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("fraDev"));
  tabDados = new db::MemoryTable(this);
  tabDados->setObjectName(QStringLiteral("tabDados"));
  // One integer field for each row of kCampos, under the names to which the lookups are bound
  // further down.
  for (const auto& c : filDevolucaoCheque::kCampos) tabDados->AddField(QLatin1String(c.campo), db::FieldType::Integer);
  // TGFTOP can hold several rows for one CODTIPOPER, told apart by DHALTER, and this keeps the
  // latest. ATIVO is tested on that same row, so an operation whose latest row is inactive
  // disappears even if an older one was active.
  const QString ultima = QStringLiteral(" AND T.DHALTER = (SELECT MAX(X.DHALTER) FROM TGFTOP X WHERE X.CODTIPOPER = T.CODTIPOPER)");
  quelTGFTop_ = filDevolucaoCheque::ListaCertificada(
      this, QStringLiteral("SELECT T.CODTIPOPER, T.DESCROPER AS LOONOME, T.TIPMOV FROM TGFTOP T WHERE T.CODTIPOPER <> 0"
                           " AND T.TIPMOV IN ('I', 'G') AND T.ATIVO = 'S'") + ultima,
      QStringLiteral("TGFTOP=T"), QStringLiteral("ORDER BY T.CODTIPOPER"));
  // The new title accepts TIPMOV 'I' alone, while the write-off list above also accepts 'G'.
  quelTGFTopNova_ = filDevolucaoCheque::ListaCertificada(
      this, QStringLiteral("SELECT T.CODTIPOPER, T.DESCROPER AS LOONOME, T.TIPMOV FROM TGFTOP T WHERE T.CODTIPOPER <> 0"
                           " AND T.TIPMOV = 'I' AND T.ATIVO = 'S'") + ultima,
      QStringLiteral("TGFTOP=T"), QStringLiteral("ORDER BY T.CODTIPOPER"));
  // This list and the alíneas carry no markers, so FormCreate leaves them out of the loop that
  // calls Certifica.
  queTGFHBC_ = filDevolucaoCheque::Lista(
      this, QStringLiteral("SELECT CODLANC, DESCRLANCBCO AS LOONOME FROM TGFHBC WHERE TIPLANC = -1 ORDER BY CODLANC"));
  // The markers come after a WHERE in each certified list; 1 = 1 provides it here, where there is
  // no condition of its own.
  queContas_ = filDevolucaoCheque::ListaCertificada(
      this, QStringLiteral("SELECT CTA.CODCTABCOINT, CTA.DESCRICAO AS LOONOME FROM TSICTA CTA WHERE 1 = 1"),
      QStringLiteral("TSICTA=CTA"), QStringLiteral("ORDER BY CTA.CODCTABCOINT"));
  queAlineas_ = filDevolucaoCheque::Lista(
      this, QStringLiteral("SELECT ALINEACHEQDEV, DESCALINEACHEQDEV AS LOONOME FROM TGFADC ORDER BY ALINEACHEQDEV"));

  quelTGFTop_->setObjectName(QStringLiteral("quelTGFTop"));
  quelTGFTopNova_->setObjectName(QStringLiteral("quelTGFTopNova"));
  queTGFHBC_->setObjectName(QStringLiteral("queTGFHBC"));
  queContas_->setObjectName(QStringLiteral("queContas"));
  queAlineas_->setObjectName(QStringLiteral("queAlineas"));

  auto* raiz = new QVBoxLayout(this);
  queMBC = filDevolucaoCheque::Lista(this, QString());
  queMBC->setObjectName(QStringLiteral("queMBC"));
  queFIN = filDevolucaoCheque::Lista(this, QString());
  queFIN->setObjectName(QStringLiteral("queFIN"));
  quePAG = filDevolucaoCheque::Lista(this, QString());
  quePAG->setObjectName(QStringLiteral("quePAG"));
  // The deposits need their statement now, since FormCreate sets its dates and the filter editor
  // reads its columns before the first search. The two title lists stay without one until
  // AbreTitulos.
  queMBC->SQL = filDevolucaoCheque::Instrucao(0, {}, QString());
  // The captions are set through the event because the queries are still closed here and their
  // fields are defined later.
  for (db::Query* q : {queMBC, queFIN, quePAG}) q->OnFieldsDefined = filDevolucaoCheque::RotulaColunas;
  OrdemMBC = QLatin1String(filDevolucaoCheque::kListas[0].ordemPadrao);
  OrdemFIN = QLatin1String(filDevolucaoCheque::kListas[1].ordemPadrao);
  OrdemPAG = QLatin1String(filDevolucaoCheque::kListas[2].ordemPadrao);
  pnlSelecao = new QWidget(this);
  pnlSelecao->setObjectName(QStringLiteral("pnlSelecao"));
  {
    auto* sel = new QVBoxLayout(pnlSelecao);
    sel->setContentsMargins(0, 0, 0, 0);
    auto* topo = new QHBoxLayout;
    auto data = [this](const char* nome) {
      auto* d = new QDateEdit(pnlSelecao);
      d->setObjectName(QLatin1String(nome));
      d->setCalendarPopup(true);
      d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
      return d;
    };
    calDtIni = data("calDtIni");
    calDtFim = data("calDtFim");
    btnFiltros = new QPushButton(QStringLiteral("&Filtros"), pnlSelecao);
    btnFiltros->setObjectName(QStringLiteral("btnFiltros"));
    btnPesquisar = new QPushButton(QStringLiteral("&Pesquisar"), pnlSelecao);
    btnPesquisar->setObjectName(QStringLiteral("btnPesquisar"));
    topo->addWidget(new QLabel(QStringLiteral("Período:"), pnlSelecao));
    topo->addWidget(calDtIni);
    topo->addWidget(new QLabel(QStringLiteral("a"), pnlSelecao));
    topo->addWidget(calDtFim);
    topo->addStretch();
    topo->addWidget(btnFiltros);
    topo->addWidget(btnPesquisar);
    sel->addLayout(topo);
    auto grade = [this](const char* nome, db::Query* q, const QString& titulo, QBoxLayout* onde) {
      auto* caixa = new QGroupBox(titulo, pnlSelecao);
      auto* l = new QVBoxLayout(caixa);
      auto* g = new TTovGrade(caixa);
      g->setObjectName(QLatin1String(nome));
      g->SetDataSet(q);
      g->setMinimumHeight(110);
      l->addWidget(g);
      onde->addWidget(caixa);
      connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, g](int coluna) {
        if (db::Field* f = g->CampoDaColuna(coluna)) {
          // The name is taken out of the field before sorting, because Ordena closes the query and
          // the field may not outlive that.
          const QString campo = f->FieldName();
          Protegido([this, g, campo] { Ordena(g, campo); });
        }
      });
      return g;
    };
    griMBC = grade("griMBC", queMBC, QStringLiteral("Depósitos"), sel);
    auto* titulos = new QHBoxLayout;
    griFIN = grade("griFIN", queFIN, QStringLiteral("Títulos Recebidos"), titulos);
    griPAG = grade("griPAG", quePAG, QStringLiteral("Títulos Pagos"), titulos);
    sel->addLayout(titulos);
  }
  raiz->addWidget(pnlSelecao);
  connect(btnPesquisar, &QPushButton::clicked, this, [this] { Protegido([this] { Pesquisa(); }); });
  // Moving to another deposit is enough to reload both title lists.
  connect(queMBC, &db::DataSet::CurrentRowChanged, this, [this] { Protegido([this] { AbreTitulos(); }); });
  auto* form = new QFormLayout;
  // Binds a lookup on two sides: the list supplies the key and the description, and the code
  // chosen goes to the field of tabDados. The description is always read from LOONOME, so a list
  // passed here needs a column of that name.
  auto pes = [this](const char* nome, const char* campo, const char* chaveLista, db::DataSet* lista, const char* msg) {
    auto* p = new TPesqDuplo(this);
    p->setObjectName(QLatin1String(nome));
    p->SetListTableDLG(lista);
    p->SetLookUpSource(lista);
    p->SetLookupField(QLatin1String(chaveLista));
    p->SetLookupDisplay(QStringLiteral("LOONOME"));
    p->SetDataSet(tabDados);
    p->SetDataField(QLatin1String(campo));
    p->Mensagem = QString::fromUtf8(msg);
    p->setMinimumWidth(360);
    return p;
  };
  pesTGFNAT = pes("pesTGFNAT", "CODNAT", "CODNAT", &dmTGF().quelTGFNatA(), "Escolha a Natureza da Devolução!!!");
  pesTGFTIT = pes("pesTGFTIT", "CODTIPTIT", "CODTIPTIT", &dmTGF().quelTGFTit(), "Escolha um tipo de Título válido!!!");
  pesTGFTOP = pes("pesTGFTOP", "TOPBAIXA", "CODTIPOPER", quelTGFTop_, "Escolha uma TOP de Baixa!!!");
  pesTGFHBC = pes("pesTGFHBC", "CODLANC", "CODLANC", queTGFHBC_, "Digite um lançamento Válido!!!");
  ediHISTORICO = new QLineEdit(QStringLiteral("DEVOLUCAO DE CHEQUES"), this);
  ediHISTORICO->setObjectName(QStringLiteral("ediHISTORICO"));
  calDevolucao = new QDateEdit(this);
  calDevolucao->setObjectName(QStringLiteral("calDevolucao"));
  calDevolucao->setCalendarPopup(true);
  calDevolucao->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  pesTGFTOPNova = pes("pesTGFTOPNova", "TOPNOVA", "CODTIPOPER", quelTGFTopNova_, "Escolha uma TOP p/o novo título!!!");
  pesCCDev = pes("pesCCDev", "CODCTABCOINT", "CODCTABCOINT", queContas_, "Informe a Conta Bancária.");
  // The company is optional: its message is empty, its label has no asterisk, and
  // ValidaDadosDevolucao does not check it.
  pesEmpresa = pes("pesEmpresa", "CODEMP", "CodEmp", &dmTGF().quelTGFEmp(), "");
  pesAlinea = pes("pesAlinea", "ALINEA", "ALINEACHEQDEV", queAlineas_, "Escolha a Alínea da Devolução!!!");
  calTotalDev = new QLineEdit(this);
  calTotalDev->setObjectName(QStringLiteral("calTotalDev"));
  calTotalDev->setAlignment(Qt::AlignRight);
  chkBloquear = new QCheckBox(QStringLiteral("Bloquear Crédito?"), this);
  chkBloquear->setObjectName(QStringLiteral("chkBloquear"));
  auto* venc = new QHBoxLayout;
  chkNovoVencimento = new QCheckBox(this);
  chkNovoVencimento->setObjectName(QStringLiteral("chkNovoVencimento"));
  calNovoVencimento = new QDateEdit(this);
  calNovoVencimento->setObjectName(QStringLiteral("calNovoVencimento"));
  calNovoVencimento->setCalendarPopup(true);
  calNovoVencimento->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  calNovoVencimento->setEnabled(false);
  // toggled comes only when the state changes, so the date is disabled by hand above to match the
  // box, which starts unticked.
  connect(chkNovoVencimento, &QCheckBox::toggled, calNovoVencimento, &QWidget::setEnabled);
  venc->addWidget(chkNovoVencimento);
  venc->addWidget(calNovoVencimento, 1);
  // Shows the value received by PreparaDevolucaoIndividual and cannot be edited; the amount the
  // user types goes in calTotalDev.
  ediTotal = new QLineEdit(this);
  ediTotal->setObjectName(QStringLiteral("ediTotal"));
  ediTotal->setReadOnly(true);
  ediTotal->setAlignment(Qt::AlignRight);
  form->addRow(QStringLiteral(" Natureza da Dev. (*):"), pesTGFNAT);
  form->addRow(QStringLiteral(" Tipo de Título (*):"), pesTGFTIT);
  form->addRow(QStringLiteral("TOP de Baixa (*):"), pesTGFTOP);
  form->addRow(QStringLiteral("Lançam. Bancário (*):"), pesTGFHBC);
  form->addRow(QStringLiteral("Histórico (*):"), ediHISTORICO);
  form->addRow(QStringLiteral("Data da Devolução (*):"), calDevolucao);
  form->addRow(QStringLiteral("TOP p/ novo Título (*):"), pesTGFTOPNova);
  form->addRow(QStringLiteral(" Conta Bancária (*):"), pesCCDev);
  form->addRow(QStringLiteral("&Empresa da Baixa:"), pesEmpresa);
  form->addRow(QStringLiteral("Alínea da Dev. (*):"), pesAlinea);
  form->addRow(QStringLiteral("Valor:"), calTotalDev);
  form->addRow(QString(), chkBloquear);
  auto* rotuloVenc = new QLabel(QStringLiteral("Dt.Venc. p/ novo Título:"), this);
  rotuloVenc->setObjectName(QStringLiteral("lblNovoVencimento"));
  form->addRow(rotuloVenc, venc);
  form->addRow(QStringLiteral("Total do(s) título(s):"), ediTotal);
  raiz->addLayout(form);
  btnIndividual = new QPushButton(QStringLiteral("Devolução &Individual"), this);
  btnIndividual->setObjectName(QStringLiteral("btnIndividual"));
  // Stays off until PreparaDevolucaoIndividual tells which title is to be returned.
  btnIndividual->setEnabled(false);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(btnIndividual);
  raiz->addLayout(botoes);

  popMenu = new QMenu(this);
  auto opcao = [this](const char* nome, const char* texto) {
    QAction* a = popMenu->addAction(QString::fromUtf8(texto));
    a->setObjectName(QLatin1String(nome));
    a->setCheckable(true);
    return a;
  };
  // These options live only in their check marks: Dados reads them when the return is posted, and
  // they are stored with the other settings.
  popAltTipTitOrig = opcao("popAltTipTitOrig", "Alterar Tipo de Título no original?");
  popAltTipTitRec = opcao("popAltTipTitRec", "Alterar Tipo de Título do(s) título(s) em aberto?");
  popPermiteDevComisNaoPaga =
      opcao("popPermiteDevComisNaoPaga", "Permitir devolução para títulos de receitas com comissão a ser paga");
  popPassarNroChequeNroNota = opcao("popPassarNroChequeNroNota", "Passar o Nro Cheque p/o Nro Nota?");
  popMenu->addSeparator();
  popFavoritos = popMenu->addAction(QStringLiteral("Adicionar a Favoritos"));
  popFavoritos->setObjectName(QStringLiteral("popFavoritos"));
  connect(popFavoritos, &QAction::triggered, this,
          [this] { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, window()); });
  popCtrl_W = popMenu->addAction(QStringLiteral("Limpar Filtros"));
  popCtrl_W->setObjectName(QStringLiteral("popCtrl_W"));
  popCtrl_W->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  popCtrl_W->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The shortcut answers while the focus is inside a widget that holds the action. Belonging to
  // popMenu alone, Ctrl+W would not work from the panel's fields, so the action is added to the
  // frame too.
  addAction(popCtrl_W);
  connect(popCtrl_W, &QAction::triggered, this, [this] { Protegido([this] { popCtrl_WClick(); }); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { popMenu->popup(mapToGlobal(p)); });
  connect(btnIndividual, &QPushButton::clicked, this, [this] { Protegido([this] { btnIndividualClick(); }); });
}

// The order of the steps matters. The visibility rules go into the statements before they are
// opened, the record exists before settings are written to it, and CarregaConfiguracao comes last
// so that stored values replace the defaults set here. To be called once, as each call appends a
// record and creates another filter window.
void TfraDevolucaoCheque::FormCreate() {
  TDmTSI& dm = DmTSI();
  for (db::Query* q : {quelTGFTop_, quelTGFTopNova_, queContas_}) filDevolucaoCheque::Certifica(*q);
  for (db::Query* q : {quelTGFTop_, quelTGFTopNova_, queTGFHBC_, queContas_, queAlineas_}) q->Open();
  dmTGF().CarregaParametrosFinanceiro();
  tabDados->Open();
  // The lookups and CarregaConfiguracao write into this one record, so it has to be there before
  // them.
  tabDados->Append();
  calDevolucao->setDate(os::ToQDate(dm.DataServidor()));
  calNovoVencimento->setDate(calDevolucao->date());
  calDtFim->setDate(calDevolucao->date());
  // addMonths stops at the last day of a shorter month: from 31 March the period starts on 28 or
  // 29 February.
  calDtIni->setDate(calDevolucao->date().addMonths(-1));
  Filtros = new TforFiltros(this);
  Filtros->setObjectName(QStringLiteral("forFiltros"));
  Filtros->Query1 = queMBC;
  // The editor reads the list's columns from the query (opened if need be).
  queMBC->ParamByName(QStringLiteral("DTINI")).SetAsDate(os::FromQDate(calDtIni->date()));
  // The last second of the day takes in the entries of the final date that carry an hour; midnight
  // would leave them out. Both parameters hold the default period at this point, and Pesquisa sets
  // them again from the fields.
  queMBC->ParamByName(QStringLiteral("DTFIM")).SetValue(QDateTime(calDtFim->date(), QTime(23, 59, 59)));
  Filtros->Inicializa(ChaveFiltro(dm.CodUsuLogado), QStringLiteral("Filtros p/ Seleção"), btnFiltros);
  connect(Filtros, &QDialog::accepted, this, [this] { Protegido([this] { Pesquisa(); }); });
  // "Bloquear Crédito?" only with the special right on the partners.
  bool inc = true, alt = true, exc = true, prop = true, esp = true;
  // The call takes five flags, of which only the special right, esp, is used here.
  dm.PegaAcessoForm(QStringLiteral("TfrmPar"), inc, alt, exc, prop, esp);
  chkBloquear->setVisible(esp);
  // Without the renegotiation right the new due date is not offered.
  if (dm.CodUsuLogado != 0) {
    // The right may be given to the group or to the user, each kind of row having 0 in the other
    // code; one row of either kind is enough. With no logged user nothing is looked up and the
    // date stays on offer.
    const qint64 n = dm.dba
                         .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIPER WHERE PERMISSAO = '403100' AND TIPOACESSO = 77"
                                                     " AND ((CODGRUPO = :G AND CODUSU = 0) OR (CODUSU = :U AND CODGRUPO = 0))"),
                                      {{QStringLiteral("G"), {dm.CodGrupoUsu, db::FieldType::Integer}},
                                       {QStringLiteral("U"), {dm.CodUsuLogado, db::FieldType::Integer}}})
                         .toLongLong();
    if (n == 0) {
      chkNovoVencimento->setChecked(false);
      // The label was a local variable of the constructor, so it is found again by its object
      // name; the two names have to stay equal or the label remains on screen alone.
      for (QWidget* w : {static_cast<QWidget*>(chkNovoVencimento), static_cast<QWidget*>(calNovoVencimento),
                         findChild<QWidget*>(QStringLiteral("lblNovoVencimento"))})
        if (w) w->setVisible(false);
    }
  }
  CarregaConfiguracao();
}

void TfraDevolucaoCheque::FormClose() { SalvaConfiguracao(); }

void TfraDevolucaoCheque::CarregaConfiguracao() {
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, filDevolucaoCheque::kChave, linhas);
  for (const auto& c : filDevolucaoCheque::kCampos) {
    if (!*c.config) continue;
    const QString v = filDevolucaoCheque::Valor(linhas, QLatin1String(c.config));
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // A missing or non-numeric setting leaves the field as it was, instead of writing a zero code
    // into it.
    if (ok) tabDados->FieldByName(QLatin1String(c.campo)).SetAsInteger(n);
  }
  const QString hist = filDevolucaoCheque::Valor(linhas, QStringLiteral("HISTOR"));
  // An empty setting keeps the text given in the constructor, so a history cleared by the user
  // comes back with that default the next time.
  if (!hist.isEmpty()) ediHISTORICO->setText(hist);
  const std::pair<QAction*, const char*> opcoes[] = {{popAltTipTitOrig, "AltTipTitOrig"},
                                                     {popAltTipTitRec, "AltTipTitRec"},
                                                     {popPermiteDevComisNaoPaga, "PermiteDevComisNaoPaga"},
                                                     {popPassarNroChequeNroNota, "PassarNroChequeNroNota"}};
  for (const auto& [a, nome] : opcoes) a->setChecked(TextoToBool(filDevolucaoCheque::Valor(linhas, QLatin1String(nome))));
  for (const auto& [edit, nome] : {std::pair{calDtIni, "DTINI"}, {calDtFim, "DTFIM"}}) {
    const QDate d = QDate::fromString(filDevolucaoCheque::Valor(linhas, QLatin1String(nome)), QStringLiteral("dd/MM/yyyy"));
    // A date that is missing or cannot be read keeps the default from FormCreate.
    if (d.isValid()) edit->setDate(d);
  }
  QString* ordens[3] = {&OrdemMBC, &OrdemFIN, &OrdemPAG};
  for (int i = 0; i < 3; ++i) {
    const auto& lista = filDevolucaoCheque::kListas[i];
    *ordens[i] = filDevolucaoCheque::OrdemValida(filDevolucaoCheque::Valor(linhas, QLatin1String(lista.chaveOrdem)), i);
    // Columns by position; a name that is no column of the list is skipped.
    colunas_[i].clear();
    const QString prefixo = QLatin1String(lista.prefixo);
    // Positions are read from 0 up to the first number not found, so a gap ends the list: with
    // campo0, campo1 and campo3 stored, two columns are loaded. An unknown name, in contrast, is
    // passed over and reading goes on.
    for (int n = 0;; ++n) {
      const QString nome = filDevolucaoCheque::Valor(linhas, prefixo + QString::number(n)).trimmed().toUpper();
      if (nome.isEmpty()) break;
      if (!lista.colunas.contains(nome)) continue;
      bool ok = false;
      const int largura = filDevolucaoCheque::Valor(linhas, QLatin1Char('W') + prefixo + QString::number(n)).toInt(&ok);
      // Width 0 means that none was kept, which is also how an unreadable or negative one is
      // taken; AplicaColunas then leaves the column to the grid.
      colunas_[i] << qMakePair(nome, ok && largura > 0 ? largura : 0);
    }
  }
}

// Each user has a filter of their own, the code being filled with zeros to four digits: user 7
// gives devchq0007.
QString TfraDevolucaoCheque::ChaveFiltro(int codUsu) { return QStringLiteral("devchq") + IntToStrZero(codUsu, 4); }

void TfraDevolucaoCheque::AplicaColunas(int lista) {
  TTovGrade* grades[3] = {griMBC, griFIN, griPAG};
  db::Query* consultas[3] = {queMBC, queFIN, quePAG};
  QStringList ordem;
  // Runs after the query is opened, when its fields can be found; a kept name that the query does
  // not return is dropped from the order.
  for (const auto& c : colunas_[lista])
    if (consultas[lista]->FindField(c.first)) ordem << c.first;
  TTovGrade* g = grades[lista];
  if (!g->Modelo()) return;
  // With no kept column the order of the query stands, and the layout is still applied.
  if (!ordem.isEmpty()) g->Modelo()->SetColumnOrder(ordem);
  g->AplicaLayout();
  // The kept widths as if the user had sized the columns (the grid fits
  // the others to their contents).
  for (const auto& [nome, largura] : colunas_[lista]) {
    if (largura <= 0) continue;
    for (int c = 0; c < g->Modelo()->columnCount(); ++c)
      if (db::Field* f = g->Modelo()->FieldAt(c); f && f->FieldName().compare(nome, Qt::CaseInsensitive) == 0) {
        // The width is set twice: in pixels for the screen, and in DisplayWidth, in the unit of
        // the settings, because that is where SalvaConfiguracao reads it back.
        g->setColumnWidth(c, g->PixelsDe(largura));
        f->DisplayWidth = largura;
      }
  }
}

void TfraDevolucaoCheque::Pesquisa() {
  QStringList condicoes;
  QList<QPair<QString, db::BoundValue>> parametros;
  if (Filtros && Filtros->TemFiltro()) {
    // When the conditions cannot be put together the search ends before anything is closed, so the
    // lists on screen remain as they were.
    if (!Filtros->MontaCondicoes()) return;
    condicoes = Filtros->Condicoes();
    parametros = Filtros->ParametrosCondicoes();
  }
  queMBC->Close();
  // The steps keep this order: the text with its conditions, the visibility rules, the parameters,
  // and then Open. The filter's parameters exist only once its conditions are in the text.
  queMBC->SQL = filDevolucaoCheque::Instrucao(0, condicoes, OrdemMBC);
  filDevolucaoCheque::Certifica(*queMBC);
  queMBC->ParamByName(QStringLiteral("DTINI")).SetAsDate(os::FromQDate(calDtIni->date()));
  queMBC->ParamByName(QStringLiteral("DTFIM")).SetValue(QDateTime(calDtFim->date(), QTime(23, 59, 59)));
  for (const auto& [nome, valor] : parametros) queMBC->ParamByName(nome).SetValue(valor.value);
  queMBC->Open();
  AplicaColunas(0);
  // Called outright, so that the titles of the previous search do not remain when this one finds
  // no deposit or the current row gives no signal.
  AbreTitulos();
}

void TfraDevolucaoCheque::AbreTitulos() {
  // Without a current deposit the number is 0 and both lists are still opened with it, which
  // replaces the titles of the deposit shown before.
  const qint64 nuBco = queMBC->Active() && !queMBC->IsEmpty() ? queMBC->FieldByName(QStringLiteral("NUBCO")).AsInteger() : 0;
  const QString* ordens[2] = {&OrdemFIN, &OrdemPAG};
  db::Query* consultas[2] = {queFIN, quePAG};
  for (int i = 0; i < 2; ++i) {
    db::Query& q = *consultas[i];
    q.Close();
    // Position 0 of kListas is the deposits, hence i + 1. No extra condition is passed: the user's
    // filter narrows the deposits and not their titles.
    q.SQL = filDevolucaoCheque::Instrucao(i + 1, {}, *ordens[i]);
    filDevolucaoCheque::Certifica(q);
    q.ParamByName(QStringLiteral("NUBCO")).SetAsInteger(nuBco);
    q.Open();
    AplicaColunas(i + 1);
  }
}

// Sorting the deposits repeats the whole search, so dates or filters changed since then take
// effect as well; sorting either title list reloads both for the same deposit. The order is always
// ascending, and a second click on the same column does not reverse it.
void TfraDevolucaoCheque::Ordena(TTovGrade* grade, const QString& campo) {
  if (grade == griMBC) {
    OrdemMBC = filDevolucaoCheque::OrdemValida(campo, 0);
    Pesquisa();
  } else {
    (grade == griFIN ? OrdemFIN : OrdemPAG) = filDevolucaoCheque::OrdemValida(campo, grade == griFIN ? 1 : 2);
    AbreTitulos();
  }
}

void TfraDevolucaoCheque::popCtrl_WClick() {
  if (Filtros) Filtros->LimpaFiltro();
  // While the deposits are closed, clearing the filter does not start a search.
  if (queMBC->Active()) Pesquisa();
}

void TfraDevolucaoCheque::SalvaConfiguracao() {
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  // The stored lines are read again and only the names of this panel are replaced, so other lines
  // under the same key are kept.
  dm.CarregarConfiguracao(dm.CodUsuLogado, filDevolucaoCheque::kChave, linhas);
  for (const auto& c : filDevolucaoCheque::kCampos)
    if (*c.config)
      basesForm::GravaPreferencia(linhas, QLatin1String(c.config),
                                  tabDados->FieldByName(QLatin1String(c.campo)).AsString());
  basesForm::GravaPreferencia(linhas, QStringLiteral("HISTOR"), ediHISTORICO->text());
  const std::pair<QAction*, const char*> opcoes[] = {{popAltTipTitOrig, "AltTipTitOrig"},
                                                     {popAltTipTitRec, "AltTipTitRec"},
                                                     {popPermiteDevComisNaoPaga, "PermiteDevComisNaoPaga"},
                                                     {popPassarNroChequeNroNota, "PassarNroChequeNroNota"}};
  for (const auto& [a, nome] : opcoes)
    basesForm::GravaPreferencia(linhas, QLatin1String(nome), BoolToSN(a->isChecked()));
  basesForm::GravaPreferencia(linhas, QStringLiteral("DTINI"), calDtIni->date().toString(QStringLiteral("dd/MM/yyyy")));
  basesForm::GravaPreferencia(linhas, QStringLiteral("DTFIM"), calDtFim->date().toString(QStringLiteral("dd/MM/yyyy")));
  const QString ordens[3] = {OrdemMBC, OrdemFIN, OrdemPAG};
  TTovGrade* grades[3] = {griMBC, griFIN, griPAG};
  for (int i = 0; i < 3; ++i) {
    const auto& lista = filDevolucaoCheque::kListas[i];
    basesForm::GravaPreferencia(linhas, QLatin1String(lista.chaveOrdem), ordens[i]);
    // The columns as the user left them when the list was shown, else as loaded.
    QList<QPair<QString, int>> colunas = colunas_[i];
    if (TTovGrade* g = grades[i]; g->Modelo() && g->horizontalHeader()->count() > 0) {
      colunas.clear();
      QHeaderView* h = g->horizontalHeader();
      // logicalIndex turns the place on screen into the column of the model, so a column that was
      // dragged is saved where the user left it.
      for (int visual = 0; visual < h->count(); ++visual)
        if (const db::Field* f = g->Modelo()->FieldAt(h->logicalIndex(visual)))
          colunas << qMakePair(f->FieldName().toUpper(), f->DisplayWidth);
    }
    // The old lines go first, because a shorter list would leave higher numbers behind: with five
    // columns stored and three saved, campo3 and campo4 would return at the next load. The digits
    // must follow the prefix directly, which keeps "campo" from also removing campoF0 and campoP0.
    const QRegularExpression velha(QStringLiteral("^W?") + QLatin1String(lista.prefixo) + QStringLiteral("\\d+="));
    linhas.removeIf([&velha](const QString& l) { return velha.match(l).hasMatch(); });
    for (int n = 0; n < colunas.size(); ++n) {
      // Numbered again from 0 with no gaps, since loading stops at the first missing position.
      linhas << QLatin1String(lista.prefixo) + QString::number(n) + QLatin1Char('=') + colunas[n].first;
      // A width that is not positive gets no line, and its absence is read back as 0.
      if (colunas[n].second > 0)
        linhas << QLatin1Char('W') + QLatin1String(lista.prefixo) + QString::number(n) + QLatin1Char('=') +
                      QString::number(colunas[n].second);
    }
  }
  dm.SalvarConfiguracao(dm.CodUsuLogado, filDevolucaoCheque::kChave, linhas);
}

// Has to come before the button can be used. The value is kept in valorBaixado_ for the
// validation, apart from the text of ediTotal, which shows it with two decimals and is not read
// back.
void TfraDevolucaoCheque::PreparaDevolucaoIndividual(qint64 nuBco, qint64 nuFin, num::Decimal valor) {
  nuBco_ = nuBco;
  nuFin_ = nuFin;
  valorBaixado_ = valor;
  ediTotal->setText(valor.TextoRegional(2));
  btnIndividual->setEnabled(true);
}

namespace filDevolucaoCheque {
// Reads the panel as it is at the moment of the call and keeps nothing. One click builds it twice,
// for validating and for processing, and both readings come from the same widgets.
devolucaoCheque::TDados Dados(TfraDevolucaoCheque& f) {
  devolucaoCheque::TDados d;
  auto v = [&f](const char* c) { return static_cast<int>(f.tabDados->FieldByName(QLatin1String(c)).AsInteger()); };
  d.codNat = v("CODNAT");
  d.codTipTit = v("CODTIPTIT");
  d.topBaixa = v("TOPBAIXA");
  d.topNovo = v("TOPNOVA");
  d.codLanc = v("CODLANC");
  d.codCtaBcoInt = v("CODCTABCOINT");
  d.codEmpBaixa = v("CODEMP");
  d.alinea = v("ALINEA");
  d.historico = f.ediHISTORICO->text();
  d.dataDevolucao = os::FromQDate(f.calDevolucao->date());
  // The tick counts only while the box is visible, as FormCreate hides it from users without the
  // right. isVisible is also false while a parent is hidden, so calling this before the window is
  // shown would drop the new due date.
  if (f.chkNovoVencimento->isVisible() && f.chkNovoVencimento->isChecked())
    d.novoVencimento = os::FromQDate(f.calNovoVencimento->date());
  const QString valor = f.calTotalDev->text().trimmed();
  if (!valor.isEmpty()) {
    // A blank amount is accepted and leaves valorDevolvido at its initial value; text that is not
    // a number stops the return instead of passing as blank.
    const auto lido = num::Decimal::DeTextoRegional(valor);
    if (!lido) throw Exception(QStringLiteral("Informe corretamente os dados sobre a devolução!"));
    d.valorDevolvido = *lido;
  }
  // The same test of visibility applies here: without the special right on partners the box is
  // hidden and the credit is not blocked.
  d.bloquear = f.chkBloquear->isVisible() && f.chkBloquear->isChecked();
  d.altTipTitOrig = f.popAltTipTitOrig->isChecked();
  d.altTipTitRec = f.popAltTipTitRec->isChecked();
  d.permiteDevComisNaoPaga = f.popPermiteDevComisNaoPaga->isChecked();
  d.passarNroChequeNroNota = f.popPassarNroChequeNroNota->isChecked();
  return d;
}
}  // namespace filDevolucaoCheque

void TfraDevolucaoCheque::ValidaDadosDevolucao() {
  // No result is tested here, so a refusal has to arrive as an exception, which also keeps
  // btnIndividualClick from going on to the processing.
  devolucaoCheque::Valida(DmTSI(), filDevolucaoCheque::Dados(*this), valorBaixado_);
  // A code typed that its list does not hold.
  for (TPesqDuplo* p : {pesTGFNAT, pesTGFTIT, pesTGFTOP, pesTGFTOPNova, pesTGFHBC, pesAlinea, pesCCDev}) p->Valida();
}

void TfraDevolucaoCheque::ProcessaDevolucao(qint64 nuBco, qint64 nuFin) {
  // An exception raised here skips the success message below and the closing of the dialog.
  devolucaoCheque::Processa(DmTSI(), filDevolucaoCheque::Dados(*this), nuBco, nuFin);
  ui::Ui().MessageDlg(QStringLiteral("Devolução concluída com Sucesso!!!"), ui::MsgDlgType::Information, ui::mbOK);
}

// Validates, processes and only then tells the owner. A failure in either of the first two steps
// leaves the panel open with what was typed, ready for another attempt.
void TfraDevolucaoCheque::btnIndividualClick() {
  ValidaDadosDevolucao();
  ProcessaDevolucao(nuBco_, nuFin_);
  // The callback is optional: a panel used without one simply stays open after the return.
  if (AoConcluir) AoConcluir();
}

// ---- the dialog ---------------------------------------------------------------------------------

std::function<int(TfilDevolucaoCheque&)> TfilDevolucaoCheque::ExecutaModal = [](TfilDevolucaoCheque& d) {
  return d.exec();
};

TfilDevolucaoCheque::TfilDevolucaoCheque(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("filDevolucaoCheque"));
  setWindowTitle(QStringLiteral("Devolução de Cheque"));
  HelpContext = 1262;
  auto* l = new QVBoxLayout(pnlCentro);
  fraDev = new TfraDevolucaoCheque(pnlCentro);
  l->addWidget(fraDev);
  // The work is done by the panel's own button, so OK is hidden and the other button only leaves.
  btnOK->setVisible(false);
  btnCancela->setText(QStringLiteral("&Sair"));
  // One title's return: only the data panel and its button.
  fraDev->pnlSelecao->setVisible(false);
  // A completed return closes the dialog with mrOk by way of done, so the settings are saved on
  // this path too.
  fraDev->AoConcluir = [this] { done(ui::mrOk); };
  FormCreate();
  fraDev->FormCreate();
}

// Accepting, cancelling and closing the window all go through done in a Qt dialog, so the settings
// are saved here even when no return was made.
void TfilDevolucaoCheque::done(int r) {
  fraDev->FormClose();
  TfTovOkCan::done(r);
}

void TfilDevolucaoCheque::ExibeDevolucaoIndividual(qint64 nuBco, qint64 nuFin, const QString& valor) {
  // The caller's text is read by DeTexto, and not by the regional reader that Dados uses for typed
  // amounts. Unreadable text raises the error before the panel receives a title.
  const std::optional<num::Decimal> v = num::Decimal::DeTexto(valor);
  if (!v) throw Exception(QStringLiteral("Valor do cheque inválido: ") + valor);
  ExibeDevolucaoIndividual(nuBco, nuFin, *v);
}

// The title is handed over first, because by default ExecutaModal comes back only after the dialog
// has closed. Its result is dropped, so the caller is not told here whether the return was made.
void TfilDevolucaoCheque::ExibeDevolucaoIndividual(qint64 nuBco, qint64 nuFin, num::Decimal valor) {
  fraDev->PreparaDevolucaoIndividual(nuBco, nuFin, valor);
  ExecutaModal(*this);
}

// Has to run before the dialog is asked for by its class name. Each request creates a new dialog
// as a child of the given parent.
void RegistraDevolucaoCheque() {
  ui::RegistraClasse(QStringLiteral("TfilDevolucaoCheque"),
                     [](QWidget* pai) -> QWidget* { return new TfilDevolucaoCheque(pai); });
}
