/*
 * Builds the window in which service contracts are kept, with two small dialogs and two panels,
 * the closing plan and the orders and notes. The window's main dataset holds the contract:
 * scrolling it copies the row aside, fills the memos and makes the current tab read its lists.
 * Inside a tab, AfterScroll handlers hand the current row's keys to the lists below it.
 * Before-events refuse changes by the user's rights and the contract's state, while much of the
 * writing is left to functions of the contratos namespace. The last function registers the
 * screens.
 */
#include "services/contracts/forms/frmContratos.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "finance/listasPesquisa.h"
#include "base/frmAnexos.h"
#include "base/frmFiltros.h"
#include "base/frmPesq.h"
#include "base/hierarquia.h"
#include "base/report/relCab.h"
#include "base/sqltexto.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IFrmConsPreEst.h"
#include "base/servicos/IFrmContratos.h"
#include "commercial/partners/frmFCFinanceiro.h"
#include "commercial/partners/frmFCNota.h"
#include "pricing/paramComerciais.h"
#include "finance/titles/frmParcelar.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "services/contracts/consultasContrato.h"
#include "services/contracts/contratos.h"

namespace frmContratos {

// The menu tags of the screens (subsystem 23).
constexpr int kCodigoTelaContratos = 23200;
constexpr int kCodigoTelaConsContrato = 23201;

// The literals hold accented UTF-8 text, which QLatin1String would turn into wrong characters.
// Captions, messages and the accented tab titles compared later pass through here; plain ASCII
// names use QLatin1String.
QString T(const char* s) { return QString::fromUtf8(s); }
// The result can be null, and much of the code tests for it: Consulta then makes its query without
// a database, Reabre leaves the query closed, and the window takes its own settings as switched
// off.
TDmTSI* Dm() { return basesForm::Modulo(); }

// The grid belongs to pai through Qt's parent. The object name repeats the name of the member that
// receives the grid at each call, so the widget can be looked up with findChild.
TTovGrade* Grade(QWidget* pai, const char* nome, db::DataSet* dados) {
  auto* g = new TTovGrade(pai);
  g->setObjectName(QLatin1String(nome));
  g->SetDataSet(dados);
  return g;
}

// The labels the grids show for the columns of the contract's tables; the
// contract's own number is not shown in its detail lists.
void Rotulos(db::DataSet& d) {
  // The list is built once, at the first call, and serves tables with different columns because a
  // column the dataset lacks is skipped. Where a column means something else, the caller
  // overwrites the caption after calling Rotulos: VALOR is "Preço" here and becomes "Valor" in the
  // closing plan's products.
  static const QList<QPair<const char*, const char*>> rotulos = {
      {"CODPROD", "Prod./Serv."},        {"SITPROD", "Situação"},        {"IMPRNOTA", "Impr.na Nota"},
      {"NUMSERIE", "Nro Série"},         {"VERSAO", "Versão"},           {"DTVERSAO", "Dt.Versão"},
      {"NUMUSUARIOS", "Nro Usuários"},   {"GRUPIMPRESSAO", "Grupo Impres."}, {"QTDEPREVISTA", "Quantidade Prevista"},
      {"FREQUENCIA", "Freqüência"},      {"LIMITANTE", "Limitante"},     {"OBSERVACAO", "Local de Instalação"},
      {"REFERENCIA", "Referência"},      {"VALOR", "Preço"},             {"CODSERV", "Serviço"},
      {"DTOCOR", "Data"},                {"CODUSU", "Cód.Usuário"},      {"CODCONTATO", "Cód.Contato"},
      {"CODOCOR", "Cód.Ocorrência"},     {"DESCRICAO", "Descrição"},     {"CODPARC", "Cód.Parceiro"},
      {"PERCCOM", "% Comissão"},         {"VLRCOMISSAO", "Valor Comissão"}, {"CODVEICULO", "Cód.Veículo"},
      {"PLACA", "Placa"},                {"TELEFONE", "Telefone"},       {"DTINSTAL", "Dt.Instalação"},
      {"DTDESINSTAL", "Dt.Desinstalação"}, {"GRUPO", "Grupo"},           {"QTDPARC", "Qtd.Parc."},
      {"CODFORN", "Cód.Forn.Cotação"},   {"QTDNEG", "Qtd.Cliente"},      {"QTDPED", "Qtd.Requisitada"},
      {"QTDPEDVDA", "Qtd.Entregue"},     {"QTDPEDIR", "Qtd.p/Gerar Ped."}, {"DTPREVINST", "Dt.Prev.Instal."},
      {"DTCOTACAO", "Dt.Cotação"},       {"VLRCOTACAO", "Vlr.Cotação"},  {"PRINCIPAL", "Prod.Principal"},
      {"IMPNOTA", "Imp.na NF"},          {"IMPOS", "Imp.na OS"},         {"SEQUENCIA", "Sequência"},
      {"DTINST", "Dt.Instalação"},       {"CONTATO", "Contato"},         {"CODPROJ", "Cód.Projeto"},
      {"DESDOBRAMENTO", "Desdob."},      {"VLRDESDOB", "Valor do Desdobramento (*)"}, {"DTVENC", "Dt.Vencimento (*)"},
      {"CODNAT", "Natureza (*)"},        {"CODCENCUS", "Centro de Resultado"}, {"CODTIPTIT", "Tipo de Título (*)"},
      {"HISTORICO", "Histórico"},        {"CODEMP", "Cód.Empresa"},      {"CODTIPOPER", "Cód.TOP"},
      {"DESCROPER", "TOP"},              {"DESCRPROD", "Descrição do Produto"}, {"DTNEG", "Dt.Negoc."},
      {"NUMNOTA", "Nro Nota"},           {"NUNOTA", "Nro Único"},        {"DTALTER", "Dt.Alteração"},
      {"ATIVO", "Ativo"}};
  for (const auto& [campo, rotulo] : rotulos)
    if (db::Field* f = d.FindField(QLatin1String(campo))) f->DisplayLabel = T(rotulo);
  if (db::Field* f = d.FindField(QStringLiteral("NUMCONTRATO"))) f->Visible = false;
  // The stored code stays in the field and just the text shown is changed. The code is trimmed
  // before the lookup because a fixed-width column may bring it padded with blanks.
  if (db::Field* f = d.FindField(QStringLiteral("SITPROD")))
    f->OnGetText = [](const db::Field& c, QString& t, bool) { t = contratos::TextoSituacao(c.AsString().trimmed()); };
}

// The products and occurrences show their own columns and the extra ones
// (AD_); columns other subsystems keep in the same tables stay out.
void SoRotuladosEAdicionais(db::DataSet& d) {
  // Must run after Rotulos, since a caption is what marks a column as wanted: run before it,
  // CODPROD would still have an empty DisplayLabel and be hidden. A column added to these tables
  // stays out of sight until Rotulos captions it or its name starts with AD_.
  for (int i = 0; i < d.FieldCount(); ++i) {
    db::Field& f = d.Fields(i);
    if (f.DisplayLabel.isEmpty() && !f.FieldName().startsWith(QLatin1String("AD_"))) f.Visible = false;
  }
}

// Makes the query without opening it, because its parameters are still unset. viva asks for a
// result that can be edited, so lists with edit handlers pass true. A handler put on
// OnFieldsDefined afterwards replaces the one set here, so it has to call Rotulos itself when it
// still wants the common captions.
db::Query* Consulta(QObject* dono, const char* nome, const QStringList& sql, bool viva = false) {
  TDmTSI* dm = Dm();
  auto* q = new db::Query(dono, dm ? &dm->dba : nullptr);
  q->setObjectName(QLatin1String(nome));
  q->SQL = sql;
  q->RequestLive = viva;
  // Before the grids take their columns from the fields: a field hidden or
  // labelled later shows as its raw column until the next read.
  q->OnFieldsDefined = [](db::DataSet& d) { Rotulos(d); };
  return q;
}

// The close comes first, so a contract of 0 or a missing data module leaves the list closed
// instead of showing the previous contract's rows. Reabre(q, 0) is therefore a plain close.
// Callers that need the lists below filled also run the query's AfterScroll by hand afterwards.
void Reabre(db::Query* q, qint64 contrato) {
  q->Close();
  if (contrato == 0 || !Dm()) return;
  q->ParamByName(QStringLiteral("NUMCONTRATO")).SetValue(contrato);
  q->Open();
}

QString Dinheiro(const num::Decimal& v) { return v.TextoRegional(2); }

// The captions of the items of a contract's orders and notes: the product
// captions and the location's of the settings where they are set.
void RotulosItensContrato(db::DataSet& d) {
  CarregarDescrCampos();
  TDmTSI* dm = Dm();
  const QString localiz = dm ? dm->ParamTexto(QStringLiteral("DESCRLOCALIZ")).trimmed() : QString();
  // Makes a text handler that shows "Sim" for one code and "Não" for whatever else, an empty value
  // included: PENDENTE is yes on "S" and STATUSNOTA on "L". valor is kept as a pointer, so it must
  // be a literal or something else that outlives the fields.
  const auto sim = [](const char* valor) {
    return [valor](const db::Field& c, QString& t, bool) {
      t = c.AsString().trimmed() == QLatin1String(valor) ? T("Sim") : T("Não");
    };
  };
  // An empty setting falls back to the fixed caption: MARCA shows "Marca" while DescrMarca is
  // empty. Unlike the list in Rotulos this one is not static, so a setting changed in the meantime
  // is taken at the next read.
  const QList<QPair<const char*, QString>> rotulos = {
      {"DESCRPROD", T("Descrição do Produto")},
      {"COMPLDESC", ParamComerciais.DescrCompl.isEmpty() ? T("Complemento") : ParamComerciais.DescrCompl},
      {"QTDNEG", T("Qtd.Negoc.")},
      {"DTNEG", T("Dt.Negoc.")},
      {"DTVAL", T("Dt.Prev.Chegada")},
      {"DTENTSAI", T("Dt.de Ent./Saída")},
      {"QTDRECEBIDA", T("Qtd.Recebida")},
      {"PENDENTE", T("Pendente")},
      {"STATUSNOTA", T("Confirmada")},
      {"NUMNOTA", T("Nro Nota")},
      {"NUNOTA", T("Nro Único")},
      {"CODPARC", T("Cód.Parc.")},
      {"NOMEPARC", T("Nome Parceiro")},
      {"CODPROD", T("Cód.Produto")},
      {"REFERENCIA", ParamComerciais.DescrRef.isEmpty() ? T("Referência") : ParamComerciais.DescrRef},
      {"MARCA", ParamComerciais.DescrMarca.isEmpty() ? T("Marca") : ParamComerciais.DescrMarca},
      {"LOCALIZACAO", localiz.isEmpty() ? T("Localização") : localiz},
      {"OBSERVACAO", T("Observação")},
      {"CODLOCALORIG", ParamComerciais.DescrLocal.isEmpty() ? T("Cód.Local") : ParamComerciais.DescrLocal},
      {"CONTROLE", T("Controle")},
      {"CODPARCDEST", T("Cód.Destinatário")},
      {"DESTINATARIO", T("Destinatário")}};
  for (const auto& [campo, rotulo] : rotulos)
    if (db::Field* f = d.FindField(QLatin1String(campo))) f->DisplayLabel = rotulo;
  if (db::Field* f = d.FindField(QStringLiteral("PENDENTE"))) f->OnGetText = sim("S");
  if (db::Field* f = d.FindField(QStringLiteral("STATUSNOTA"))) f->OnGetText = sim("L");
  // Without a configured mask the location keeps its plain number. With one, a null code shows
  // nothing rather than a formatted 0. The handler holds the data module by pointer, so the module
  // must outlive the fields.
  if (db::Field* f = d.FindField(QStringLiteral("CODLOCALORIG")); f && dm && !dm->HierLocal.Mascara.isEmpty())
    f->OnGetText = [dm](const db::Field& c, QString& t, bool) {
      t = c.IsNull() ? QString() : FormataCodigoHierarquico(c.AsInteger(), dm->HierLocal.Largura, dm->HierLocal.Mascara);
    };
}

// A list shown as its grid or as the current row's editors, the button
// above it switching between the two ("Modo Grid/Modo edição").
QWidget* GradeOuRegistro(QWidget* pai, TTovGrade* grade, db::DataSet* dados, const char* nome) {
  // Page 0 of the stack is the grid and page 1 the editors, and the button's handler relies on
  // those positions. Adding the grid to the stack reparents it, so from then on it lives and dies
  // with this box and not with the parent it was made with.
  auto* caixa = new QWidget(pai);
  auto* v = new QVBoxLayout(caixa);
  v->setContentsMargins(0, 0, 0, 0);
  auto* botao = new QPushButton(T("Modo edição"), caixa);
  botao->setObjectName(QStringLiteral("btnModo") + QLatin1String(nome));
  auto* pilha = new QStackedWidget(caixa);
  pilha->addWidget(grade);
  auto* painel = new QScrollArea(pilha);
  painel->setObjectName(QStringLiteral("pnlRegistro") + QLatin1String(nome));
  painel->setWidgetResizable(true);
  pilha->addWidget(painel);
  QObject::connect(botao, &QPushButton::clicked, caixa, [botao, pilha, painel, dados] {
    // The click's meaning comes from the page now shown, not from a flag, so button text and page
    // cannot drift apart. The editors are rebuilt at each switch to page 1, because the fields and
    // their visibility can differ after a new read; at the first switch takeWidget returns null
    // and the delete does nothing.
    const bool paraRegistro = pilha->currentIndex() == 0;
    if (paraRegistro) {
      // The editors of the fields the grid shows, made for the fields read.
      delete painel->takeWidget();
      auto* campos = new QWidget;
      auto* f = new QFormLayout(campos);
      for (int i = 0; i < dados->FieldCount(); ++i) {
        const db::Field& c = dados->Fields(i);
        if (!c.Visible) continue;
        auto* e = new TTovDBEdit(campos);
        e->setObjectName(QStringLiteral("reg") + c.FieldName());
        e->SetDataSet(dados);
        e->SetDataField(c.FieldName());
        f->addRow(c.DisplayName(), e);
      }
      // The scroll area takes ownership of campos here, which had no parent until now. It is
      // handed over after its layout is filled, because QScrollArea does not show a widget whose
      // layout is added later.
      painel->setWidget(campos);
    }
    pilha->setCurrentIndex(paraRegistro ? 1 : 0);
    botao->setText(paraRegistro ? T("Modo Grid") : T("Modo edição"));
  });
  v->addWidget(botao, 0, Qt::AlignLeft);
  v->addWidget(pilha, 1);
  return caixa;
}

// With its last tab hidden, the tab strip scrolls each page chosen to its
// right edge and the tabs after it out of sight: the last visible tab goes
// to the end, after the hidden ones.
void UltimaAbaVisivelNoFim(QTabWidget* abas) {
  // With tabs A, B and the hidden C and D, the search from the end finds B at 1 and moves it to 3,
  // giving A, C, D, B. Positions change, so callers must find a tab by its page or title and not
  // by a number kept from before. With no visible tab nothing moves.
  for (int i = abas->count() - 1; i >= 0; --i)
    if (abas->isTabVisible(i)) {
      if (i != abas->count() - 1) abas->tabBar()->moveTab(i, abas->count() - 1);
      return;
    }
}

}  // namespace frmContratos

using namespace frmContratos;

// ---- the copy dialog -----------------------------------------------------------------------

std::function<int(TfrmCopyServProd&)> TfrmCopyServProd::ExecutaModal = [](TfrmCopyServProd& d) { return d.exec(); };

TfrmCopyServProd::TfrmCopyServProd(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmCopyServProd"));
  setWindowTitle(T("Cópia de Produtos/Serviços"));
  auto* f = new QFormLayout(pnlCentro);
  edtContrato = new QLineEdit(pnlCentro);
  edtContrato->setObjectName(QStringLiteral("edtContrato"));
  f->addRow(T("Número Contrato:"), edtContrato);
  // accept() stands after the copy, so an exception raised by CopiaProdutos skips it here and
  // Executa is not told that products were copied.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    Protegido([this] {
      CopiaProdutos();
      accept();
    });
  });
  FormCreate();
}

// The origin must be a whole number other than 0: an empty text or "12a" is refused, while " 45 "
// is trimmed and read as 45. Products the target contract already held come back in Pulados; they
// are listed to the user as information, and the dialog still ends as accepted.
void TfrmCopyServProd::CopiaProdutos() {
  bool ok = false;
  const qint64 origem = edtContrato->text().trimmed().toLongLong(&ok);
  if (!ok || origem == 0) throw Exception(T("Informe o contrato de origem."));
  TDmTSI* dm = Dm();
  if (!dm) return;
  Pulados = contratos::TDmTCS(*dm).CopiaProdutos(origem, Destino);
  if (!Pulados.isEmpty()) {
    QStringList l;
    for (qint64 p : Pulados) l << QString::number(p);
    ui::ShowMessage(T("Produtos/Serviços já existentes no contrato não foram copiados: ") + l.join(QStringLiteral(", ")));
  }
}

// Destino has to be set before the dialog runs, because the copy happens inside it, when OK is
// pressed. The dialog is run through ExecutaModal, a static function that can be replaced. True
// means accepted, and the caller then reads the products again.
bool TfrmCopyServProd::Executa(qint64 destino) {
  Destino = destino;
  return ExecutaModal(*this) == QDialog::Accepted;
}

// ---- the outside program's password ------------------------------------------------------------

std::function<int(TfilSenhaDravo&)> TfilSenhaDravo::ExecutaModal = [](TfilSenhaDravo& d) { return d.exec(); };

// The dialog just collects two texts for its caller. Accepted means that OK was pressed and
// nothing more: both texts may still be empty.
TfilSenhaDravo::TfilSenhaDravo(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("filSenhaDravo"));
  setWindowTitle(T("Senha"));
  auto* f = new QFormLayout(pnlCentro);
  edtUsuario = new QLineEdit(pnlCentro);
  edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
  edtSenha = new QLineEdit(pnlCentro);
  edtSenha->setObjectName(QStringLiteral("edtSenha"));
  edtSenha->setEchoMode(QLineEdit::Password);
  f->addRow(T("Usuário:"), edtUsuario);
  f->addRow(T("Senha:"), edtSenha);
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
  FormCreate();
}

QString TfilSenhaDravo::Usuario() const { return edtUsuario->text().trimmed(); }
QString TfilSenhaDravo::Senha() const { return edtSenha->text().trimmed(); }

// ---- the closing plan ----------------------------------------------------------------------

TfraPlanFechamentoJOVK::TfraPlanFechamentoJOVK(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fraPlanFechamentoJOVK"));
  // The four lists form a tree: a group leads to its products and sites by GRUPO, and a site to
  // its services by SEQUENCIA. Abre opens the groups; each of the other three is opened in the
  // AfterScroll of the list above it, which sets its parameters.
  queTCSCGR = Consulta(this, "queTCSCGR",
                       {QStringLiteral("SELECT * FROM TCSCGR WHERE NUMCONTRATO = :NUMCONTRATO ORDER BY GRUPO")}, true);
  queTCSCPR = Consulta(this, "queTCSCPR",
                       {QStringLiteral("SELECT * FROM TCSCPR WHERE NUMCONTRATO = :NUMCONTRATO AND GRUPO = :GRUPO ORDER BY CODPROD")},
                       true);
  queTCSCPA = Consulta(this, "queTCSCPA",
                       {QStringLiteral("SELECT * FROM TCSCPA WHERE NUMCONTRATO = :NUMCONTRATO AND GRUPO = :GRUPO ORDER BY SEQUENCIA")},
                       true);
  queTCSCSE = Consulta(this, "queTCSCSE",
                       {QStringLiteral("SELECT * FROM TCSCSE WHERE NUMCONTRATO = :NUMCONTRATO AND SEQUENCIA = :SEQUENCIA"
                                       " ORDER BY CODSERV")},
                       true);
  // A released contract keeps its groups' and products' quantities, prices
  // and quotations.
  const auto travaLiberado = [this](db::DataSet& d, std::initializer_list<const char*> campos) {
    Rotulos(d);
    // Liberado is looked at each time the fields are defined, not when the handler is made, so
    // Abre must set it before it opens the groups. A name the table does not have is skipped.
    for (const char* c : campos)
      if (db::Field* f = d.FindField(QLatin1String(c))) f->ReadOnly = Liberado;
  };
  queTCSCGR->OnFieldsDefined = [travaLiberado](db::DataSet& d) { travaLiberado(d, {"GRUPO", "QTDPARC"}); };
  queTCSCPR->OnFieldsDefined = [travaLiberado](db::DataSet& d) {
    travaLiberado(d, {"CODPROD", "QTDNEG", "VALOR", "VLRCOTACAO", "DTCOTACAO"});
    if (db::Field* f = d.FindField(QStringLiteral("CODPROD"))) f->DisplayLabel = T("Cód.Produto");
    if (db::Field* f = d.FindField(QStringLiteral("VALOR"))) {
      f->DisplayLabel = T("Valor");
      f->DisplayFormat = QStringLiteral("0.00");
    }
    // The installation date's caption of the settings, when set.
    const QString rotulo = Dm() ? Dm()->ParamTexto(QStringLiteral("DESCRDTVALPCPA")).trimmed() : QString();
    if (db::Field* f = d.FindField(QStringLiteral("DTPREVINST")); f && !rotulo.isEmpty()) f->DisplayLabel = rotulo;
  };
  queTCSCPA->OnFieldsDefined = [](db::DataSet& d) {
    Rotulos(d);
    if (db::Field* f = d.FindField(QStringLiteral("DTPREVINST"))) f->DisplayLabel = T("Dt.Prev.Inst.");
    for (int i = 1; i <= 4; ++i)
      if (db::Field* f = d.FindField(QStringLiteral("OBS%1").arg(i))) f->DisplayLabel = T("Obs %1").arg(i);
  };
  queTCSCSE->OnFieldsDefined = [](db::DataSet& d) {
    Rotulos(d);
    // The site's number is hidden but still stored: OnNewRecord fills it from the site on which
    // the list above stands.
    if (db::Field* f = d.FindField(QStringLiteral("SEQUENCIA"))) f->Visible = false;
    static const QList<QPair<const char*, const char*>> rotulos = {
        {"CODSERV", "Cód.Serviço"}, {"PARCELAS", "Parcelas"}, {"VALOR", "Valor"}};
    for (const auto& [campo, rotulo] : rotulos)
      if (db::Field* f = d.FindField(QLatin1String(campo))) {
        f->DisplayLabel = T(rotulo);
        f->Required = true;
      }
    if (db::Field* f = d.FindField(QStringLiteral("VALOR"))) f->DisplayFormat = QStringLiteral("#,##0.00");
  };
  auto* l = new QVBoxLayout(this);
  auto* barra = new QHBoxLayout;
  barra->addWidget(new QLabel(QStringLiteral("Local:"), this));
  // The location goes to both order buttons and can be changed before each click. It is read with
  // toLongLong, so an empty or non-numeric text reaches them as 0.
  edtLocal = new QLineEdit(QStringLiteral("1511"), this);
  edtLocal->setObjectName(QStringLiteral("edtLocal"));
  edtLocal->setMaximumWidth(80);
  barra->addWidget(edtLocal);
  // fn is a pointer to a member function, which lets one helper wire all four buttons. The click
  // goes through Protegido because the handlers refuse an action by raising Exception, and a Qt
  // slot must not let an exception out.
  auto botao = [&](const char* nome, const char* texto, auto fn) {
    auto* b = new QPushButton(T(texto), this);
    b->setObjectName(QLatin1String(nome));
    connect(b, &QPushButton::clicked, this, [this, fn] { Protegido([this, fn] { (this->*fn)(); }); });
    barra->addWidget(b);
    return b;
  };
  botao("btnPedCpa", "Gerar Ped.Compra", &TfraPlanFechamentoJOVK::btnPedCpaClick);
  botao("btnPedVda", "Gerar Ped.Entrega", &TfraPlanFechamentoJOVK::btnPedVdaClick);
  botao("btnCompraVenda", "Compras/Vendas", &TfraPlanFechamentoJOVK::btnCompraVendaClick);
  botao("btnEstoque", "Consultar Estoque", &TfraPlanFechamentoJOVK::btnEstoqueClick);
  lblLiberado = new QLabel(this);
  lblLiberado->setObjectName(QStringLiteral("lblLiberado"));
  barra->addWidget(lblLiberado);
  barra->addStretch();
  l->addLayout(barra);
  auto* linha = new QHBoxLayout;
  griGrupos = Grade(this, "griGrupos", queTCSCGR);
  griGrupos->setMaximumWidth(220);
  griProdutos = Grade(this, "griProdutos", queTCSCPR);
  griProdutos->setSelectionMode(QAbstractItemView::ExtendedSelection);
  griSites = Grade(this, "griSites", queTCSCPA);
  griSites->setSelectionMode(QAbstractItemView::ExtendedSelection);
  linha->addWidget(griGrupos);
  auto* direita = new QVBoxLayout;
  // Each list's title with the searches of its codes.
  const auto titulo = [this, direita](const QString& texto, std::initializer_list<std::array<const char*, 3>> botoes) {
    auto* linhaTitulo = new QHBoxLayout;
    linhaTitulo->addWidget(new QLabel(texto, this));
    for (const auto& [nome, rotulo, campo] : botoes) {
      auto* b = new QPushButton(T(rotulo), this);
      b->setObjectName(QLatin1String(nome));
      // The name gets a variable of its own for the click handler, which runs long after the list
      // of buttons passed to titulo is gone.
      const QString c = QLatin1String(campo);
      connect(b, &QPushButton::clicked, this, [this, c] { Protegido([this, c] { PesquisaCodigo(c); }); });
      linhaTitulo->addWidget(b);
    }
    linhaTitulo->addStretch();
    direita->addLayout(linhaTitulo);
  };
  titulo(QStringLiteral("Produtos"), {{"btnPesProduto", "Produto...", "CODPROD"}, {"btnPesFornecedor", "Fornecedor...", "CODFORN"}});
  direita->addWidget(griProdutos, 2);
  // The current product's description and complement and its supplier's name.
  lblProduto = new QLabel(this);
  lblProduto->setObjectName(QStringLiteral("lblProduto"));
  direita->addWidget(lblProduto);
  titulo(QStringLiteral("Sites"), {{"btnPesSite", "Parceiro...", "CODPARC"}, {"btnPesProjeto", "Projeto...", "CODPROJ"}});
  direita->addWidget(griSites, 1);
  griServicos = Grade(this, "griServicos", queTCSCSE);
  titulo(T("Serviços"), {{"btnPesServico", "Serviço...", "CODSERV"}});
  direita->addWidget(griServicos, 1);
  linha->addLayout(direita, 1);
  l->addLayout(linha, 1);
  // One menu serves two grids: griProdutos owns it, and the sites' grid pops up the same one. An
  // entry therefore has to say which list it means, as the two selection switches do.
  auto* menu = new QMenu(griProdutos);
  // Several rows are chosen only while a switch is on; unchecking it
  // clears the choice.
  const auto selecao = [this, menu](const char* texto, TTovGrade* grade) {
    QAction* a = menu->addAction(T(texto));
    a->setCheckable(true);
    a->setChecked(true);
    connect(a, &QAction::toggled, this, [grade](bool v) {
      grade->setSelectionMode(v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
      if (!v) grade->clearSelection();
    });
    return a;
  };
  popSelProdutos = selecao("Permitir Selecionar Linhas de Produtos", griProdutos);
  popSelSites = selecao("Permitir Selecionar Linhas de Sites", griSites);
  menu->addSeparator();
  menu->addAction(T("Copiar Linhas Selecionadas"), this, [this] { Protegido([this] { popCopiarLinhasClick(); }); });
  menu->addAction(T("Colar Linhas Selecionadas"), this, [this] { Protegido([this] { popColarLinhasClick(); }); });
  for (TTovGrade* g : {griProdutos, griSites}) {
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the point arrives in the coordinates of its viewport, not of the grid, so
    // the viewport does the mapping. Mapped by the grid itself, the menu would open shifted by the
    // size of the headers.
    connect(g, &QWidget::customContextMenuRequested, menu, [menu, g](const QPoint& p) { menu->popup(g->viewport()->mapToGlobal(p)); });
  }
  // Ticked while browsing, unticked while a row is edited.
  for (const auto& [dados, acao] : {std::pair{queTCSCPR, &popSelProdutos}, std::pair{queTCSCPA, &popSelSites}})
    connect(dados, &db::DataSet::StateChanged, this, [d = dados, a = acao] {
      // Changing the tick fires the toggled handler above, so leaving Browse also puts the grid in
      // single selection and clears it, and returning brings the extended selection back. A tick
      // the user removed by hand comes back in the same way. a points at the member, hence the
      // test of *a.
      if (*a) (*a)->setChecked(d->State() == db::DataSetState::Browse);
    });
  // A change of group closes the three lists below first, so no row of the previous group stays on
  // show. Without a group products and sites remain closed. The services are closed here too
  // because they hang from a site; the sites' AfterScroll is what opens them again.
  queTCSCGR->AfterScroll = [this](db::DataSet&) {
    queTCSCSE->Close();
    for (db::Query* q : {queTCSCPR, queTCSCPA}) {
      q->Close();
      if (GrupoAtual() == 0) continue;
      q->ParamByName(QStringLiteral("NUMCONTRATO")).SetValue(Contrato);
      q->ParamByName(QStringLiteral("GRUPO")).SetValue(GrupoAtual());
      q->Open();
    }
  };
  // The right is checked before the release, so a user without it gets the text passed in and not
  // the one about the release. The products' BeforeEdit and the sites' handlers do not use this
  // check: those rows can still be edited in a released contract, with the product fields named in
  // travaLiberado read-only.
  auto recusa = [this](bool pode, const char* texto) {
    if (!pode) throw Exception(T(texto));
    if (Liberado) throw Exception(T("Negócio já foi Liberado, não pode ser modificado."));
  };
  // A row of the plan counts as part of changing the contract, so the right to alter is enough to
  // insert here and, further down, to delete. The products get a copy of this handler as it stands
  // now; a later change to the groups' handler would not reach them.
  queTCSCGR->BeforeInsert = [this, recusa](db::DataSet&) { recusa(alterar_ || incluir_, textosForm::kInclusaoProibida); };
  queTCSCPR->BeforeInsert = queTCSCGR->BeforeInsert;
  queTCSCGR->BeforeDelete = [this, recusa](db::DataSet&) { recusa(alterar_ || excluir_, textosForm::kExclusaoProibida); };
  queTCSCGR->BeforeEdit = [this, recusa](db::DataSet&) { recusa(alterar_ || incluir_, textosForm::kAlteracaoProibida); };
  queTCSCPR->BeforeEdit = [this](db::DataSet&) {
    if (!(alterar_ || incluir_)) throw Exception(T(textosForm::kAlteracaoProibida));
  };
  // The group never holds fewer sites than the ones entered for it.
  queTCSCGR->BeforePost = [this](db::DataSet& d) {
    if (!Dm()) return;
    // The sites are counted in the database and compared with the number typed: with 5 sites
    // entered, QTDPARC may go down to 5 but 4 is refused. The sites' BeforeInsert keeps the same
    // rule from the other side.
    const qint64 sites = contratos::SitesDoGrupo(Dm()->dba, Contrato, d.FieldByName(QStringLiteral("GRUPO")).AsInteger());
    if (sites > d.FieldByName(QStringLiteral("QTDPARC")).AsInteger())
      throw Exception(T("Quantidade de Parceiros (Sites) digitada maior do que a informada."));
  };
  queTCSCPR->BeforeDelete = [this, recusa](db::DataSet& d) {
    recusa(alterar_ || excluir_, textosForm::kExclusaoProibida);
    if (d.FieldByName(QStringLiteral("QTDPED")).AsFloat() > 0)
      throw Exception(T("Já foi gerado pedido de compra, não pode ser excluído."));
  };
  // The contract's number is hidden in the grids, so the user cannot type it. Without it the new
  // row would not match the list's own filter and would be missing at the next read.
  queTCSCGR->OnNewRecord = [this](db::DataSet& d) { d.FieldByName(QStringLiteral("NUMCONTRATO")).SetValue(Contrato); };
  queTCSCPR->OnNewRecord = [this](db::DataSet& d) {
    d.FieldByName(QStringLiteral("NUMCONTRATO")).SetValue(Contrato);
    d.FieldByName(QStringLiteral("GRUPO")).SetValue(GrupoAtual());
    for (const char* c : {"QTDPED", "QTDPEDVDA", "QTDPEDIR"}) d.FieldByName(QLatin1String(c)).SetValue(0);
    d.FieldByName(QStringLiteral("PRINCIPAL")).SetValue(QStringLiteral("N"));
    d.FieldByName(QStringLiteral("IMPNOTA")).SetValue(QStringLiteral("N"));
    d.FieldByName(QStringLiteral("IMPOS")).SetValue(QStringLiteral("S"));
  };
  queTCSCPR->AfterScroll = [this](db::DataSet& d) { MostraProduto(d); };
  // A post can change the product or supplier code without moving the row, so the description line
  // is refreshed by the same handler. The assignment copies the handler as it is at this point,
  // which is why it comes after the line above.
  queTCSCPR->AfterPost = queTCSCPR->AfterScroll;
  queTCSCPR->BeforePost = [this](db::DataSet& d) {
    const double neg = d.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    const qint64 parc = queTCSCGR->FieldByName(QStringLiteral("QTDPARC")).AsInteger();
    // QTDNEG is the quantity per site, so the limit is that times the number of sites. With QTDNEG
    // 2 and QTDPARC 10, up to 20 may already be ordered; lowering QTDNEG to 1 with 15 ordered is
    // refused, because 15 is more than 10.
    if (d.FieldByName(QStringLiteral("QTDPED")).AsFloat() > neg * parc) throw Exception(T("Qtd deve ser maior que Qtd Pedida."));
    if (neg == 0) throw Exception(T("Qtd deve ser informada."));
    const QString uso =
        Dm() ? contratos::UsoProduto(Dm()->dba, d.FieldByName(QStringLiteral("CODPROD")).AsInteger()) : QString();
    // Just the uses I, M and S pass. Without a data module uso stays empty, and the post is
    // refused as well.
    if (uso != QLatin1String("I") && uso != QLatin1String("M") && uso != QLatin1String("S"))
      throw Exception(T("Produto deve ser Imobilizado, Matéria Prima ou Serviço."));
  };
  queTCSCPA->BeforeInsert = [this](db::DataSet& d) {
    if (!(alterar_ || incluir_)) throw Exception(T(textosForm::kInclusaoProibida));
    // The query is filtered by group, so RecordCount counts the sites of the current group alone:
    // with QTDPARC 3 and three sites listed, the next insert is refused.
    if (d.RecordCount() >= queTCSCGR->FieldByName(QStringLiteral("QTDPARC")).AsInteger())
      throw Exception(T("Quantidade de Parceiros (Sites) já atingida."));
  };
  queTCSCPA->BeforeEdit = [this](db::DataSet&) {
    if (!(alterar_ || incluir_)) throw Exception(T(textosForm::kAlteracaoProibida));
  };
  queTCSCPA->BeforeDelete = [this](db::DataSet&) {
    if (!(alterar_ || excluir_)) throw Exception(T(textosForm::kExclusaoProibida));
  };
  // The services charged at the site shown.
  queTCSCPA->AfterScroll = [this](db::DataSet& d) {
    queTCSCSE->Close();
    // A site still being inserted has no services of its own yet, so the list stays closed. The
    // close above comes before this test so that the previous site's services do not stay under
    // another site.
    if (!d.Active() || d.IsEmpty() || d.State() == db::DataSetState::Insert) return;
    queTCSCSE->ParamByName(QStringLiteral("NUMCONTRATO")).SetValue(Contrato);
    queTCSCSE->ParamByName(QStringLiteral("SEQUENCIA")).SetValue(d.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    queTCSCSE->Open();
  };
  queTCSCSE->BeforeInsert = [this](db::DataSet&) {
    // A service row takes its SEQUENCIA from the current site, so without a site there is no key
    // to give it.
    if (!queTCSCPA->Active() || queTCSCPA->IsEmpty()) throw Exception(T("Informe o parceiro (site) dos serviços."));
  };
  queTCSCSE->OnNewRecord = [this](db::DataSet& d) {
    d.FieldByName(QStringLiteral("NUMCONTRATO")).SetValue(Contrato);
    d.FieldByName(QStringLiteral("SEQUENCIA")).SetValue(queTCSCPA->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    d.FieldByName(QStringLiteral("PARCELAS")).SetValue(1);
  };
  queTCSCSE->BeforePost = [](db::DataSet& d) {
    const db::Field& p = d.FieldByName(QStringLiteral("PARCELAS"));
    // 1 and 60 are both accepted, 0 and 61 refused. A null count is let through here; the field is
    // marked Required where the list's fields are defined, and a new row starts with 1.
    if (!p.IsNull() && (p.AsInteger() < 1 || p.AsInteger() > 60)) throw Exception(T("Parcelas deve estar entre 1 e 60."));
  };
  queTCSCPA->OnNewRecord = [this](db::DataSet& d) {
    d.FieldByName(QStringLiteral("NUMCONTRATO")).SetValue(Contrato);
    d.FieldByName(QStringLiteral("GRUPO")).SetValue(GrupoAtual());
    // The number is asked for the contract and not for the group, because the services are found
    // by contract and SEQUENCIA alone: two groups with the same number would share their services.
    d.FieldByName(QStringLiteral("SEQUENCIA")).SetValue(contratos::ProximoSite(Dm()->dba, Contrato));
  };
}

// Prepares the panel without reading: Abre has to follow. The lists are closed before the number
// changes, so no row of the previous contract is on show under the new one. The rights are copies,
// so this must be called again when they change.
void TfraPlanFechamentoJOVK::Inicializa(qint64 contrato, bool incluir, bool alterar, bool excluir) {
  Fecha();
  Contrato = contrato;
  incluir_ = incluir;
  alterar_ = alterar;
  excluir_ = excluir;
}

// 0 stands for no group, whether the list is closed or empty. The groups' AfterScroll tests for it
// before it opens products and sites.
qint64 TfraPlanFechamentoJOVK::GrupoAtual() const {
  return queTCSCGR->Active() && !queTCSCGR->IsEmpty() ? queTCSCGR->FieldByName(QStringLiteral("GRUPO")).AsInteger() : 0;
}

void TfraPlanFechamentoJOVK::Abre() {
  if (!Dm() || Contrato == 0) return;
  // Must be known before the groups are opened, since the fields are made read-only from it while
  // a query opens. Read afterwards, the lock of the previous contract would apply until the next
  // read.
  Liberado = contratos::ContratoLiberado(Dm()->dba, Contrato);
  lblLiberado->setText(Liberado ? T("Negócio liberado") : QString());
  Reabre(queTCSCGR, Contrato);
  // Run by hand so that products and sites follow the first group at once, without counting on the
  // opening to raise a scroll. With no group it closes them.
  if (queTCSCGR->AfterScroll) queTCSCGR->AfterScroll(*queTCSCGR);
}

void TfraPlanFechamentoJOVK::Fecha() {
  // From the bottom of the tree up: the services go before the sites they hang from, and the
  // groups last.
  for (db::Query* q : {queTCSCSE, queTCSCPA, queTCSCPR, queTCSCGR}) q->Close();
}

// Runs at each scroll and post of the products and looks both names up again. The label reads like
// "Cabo - 10 m   Fornecedor: X"; the complement and the supplier are left out when empty, and
// without a row the label is cleared.
void TfraPlanFechamentoJOVK::MostraProduto(db::DataSet& d) {
  TDmTSI* dm = Dm();
  if (!dm || !d.Active() || d.IsEmpty()) {
    lblProduto->clear();
    return;
  }
  const contratos::TDescricaoProduto p =
      contratos::DescricaoProduto(dm->dba, d.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  const QString fornecedor = contratos::NomeParceiro(dm->dba, d.FieldByName(QStringLiteral("CODFORN")).AsInteger());
  QString texto = p.Descricao;
  if (!p.Complemento.isEmpty()) texto += QStringLiteral(" - ") + p.Complemento;
  if (!fornecedor.isEmpty()) texto += T("   Fornecedor: ") + fornecedor;
  lblProduto->setText(texto);
}

std::function<int(TfrmPesq&)> TfraPlanFechamentoJOVK::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };

// The search behind a code of the plan's lists: products and suppliers of
// the products, customers and projects of the sites, services of a site. A
// confirmed choice goes into the current row, put in edit for it.
void TfraPlanFechamentoJOVK::PesquisaCodigo(const QString& campo) {
  db::Query* dados = campo == QLatin1String("CODPROD") || campo == QLatin1String("CODFORN") ? queTCSCPR
                     : campo == QLatin1String("CODSERV")                                       ? queTCSCSE
                                                                                                : queTCSCPA;
  TDmTSI* dm = Dm();
  if (!dm || !dados->Active()) return;
  // The state is tested too, because a list can count as empty while its first row is still being
  // inserted; that row can take the code.
  if (dados->IsEmpty() && dados->State() == db::DataSetState::Browse) throw Exception(T("Inclua a linha primeiro."));
  const std::optional<contratos::TListaPesquisa> definicao = contratos::ListaPesquisaPlano(campo);
  if (!definicao) return;
  // Declared before the dialog so that it is destroyed after it: the dialog shows this dataset for
  // as long as it exists.
  db::Query lista(nullptr, &dm->dba);
  lista.setObjectName(QStringLiteral("quePes") + campo);
  lista.SQL = {definicao->Sql};
  lista.Open();
  TfrmPesq pesquisa(this);
  pesquisa.SetaDataSet(&lista);
  if (MostraPesquisa(pesquisa) != ui::mrOk || lista.IsEmpty()) return;
  // A row already in insert or edit keeps its state; from Browse, Edit() passes through
  // BeforeEdit, where the rights are checked. Chave names the column in the search's result and
  // campo the one it fills. The row is not posted here, so the user still confirms it.
  if (dados->State() == db::DataSetState::Browse) dados->Edit();
  dados->FieldByName(campo).SetValue(lista.FieldByName(definicao->Chave).Value());
}

// Reads the field by moving the query to each selected row: grid row 0 is record 1. The row
// numbers are all gathered before the first move, because moving the record may disturb the grid's
// selection, and are sorted so that the result follows the list and not the order of the clicks.
// The query is left on the last row read.
QList<qint64> TfraPlanFechamentoJOVK::Selecionados(TTovGrade* g, db::Query* q, const char* campo) const {
  QList<qint64> r;
  if (!q->Active()) return r;
  QList<int> linhas;
  for (const QModelIndex& i : g->selectionModel()->selectedRows()) linhas << i.row();
  std::sort(linhas.begin(), linhas.end());
  for (int linha : linhas) {
    q->SetRecNo(linha + 1);
    r << q->FieldByName(QLatin1String(campo)).AsInteger();
  }
  return r;
}

// The notes of the contract in the partner card's notes sheet, one for
// the whole run.
void TfraPlanFechamentoJOVK::btnCompraVendaClick() {
  ui::Ampulheta ampulheta;
  // QPointer turns null when the sheet is deleted, so the next click makes a new one instead of
  // using a dead pointer. While the sheet lives it is reused, filtered again for the contract now
  // shown.
  static QPointer<TfrmFCNota> notas;
  if (!notas) notas = TfrmFCNota::CreateComEstilo(window(), TfrmFCNota::TEstilo::FilhoMdi);
  notas->FiltraContrato(Contrato);
  notas->show();
  notas->raise();
}

// The price and stock query, asked for by the window of the contract.
void TfraPlanFechamentoJOVK::btnEstoqueClick() {
  TfrmConsPreEst& consulta = RegistroFrmConsPreEst::Instancia();
  consulta.DefineSolicitante(window(), 0);
  consulta.Exibe();
}

// Selected products and the whole group each have their own question, so the user sees which one
// is meant. Taking the whole group walks the query to its end. The selection is cleared before
// Abre reads the plan again, because its row numbers would otherwise fall on rows of the new read.
void TfraPlanFechamentoJOVK::btnPedCpaClick() {
  QList<qint64> produtos = Selecionados(griProdutos, queTCSCPR, "CODPROD");
  if (produtos.isEmpty()) {
    if (!ui::PerguntaSimNao(T("Deseja gerar pedido de compra para todos produtos deste grupo?"))) return;
    for (queTCSCPR->First(); !queTCSCPR->Eof(); queTCSCPR->Next())
      produtos << queTCSCPR->FieldByName(QStringLiteral("CODPROD")).AsInteger();
  } else if (!ui::PerguntaSimNao(T("Deseja gerar pedido de compra para os produtos selecionados?"))) {
    return;
  }
  contratos::GeraPedidosCompra(*Dm(), Contrato, GrupoAtual(), produtos, edtLocal->text().toLongLong());
  griProdutos->clearSelection();
  Abre();
}

// The same course as the purchase orders, but the unit is the site, named by its SEQUENCIA. An
// empty selection means all sites of the group, after the question.
void TfraPlanFechamentoJOVK::btnPedVdaClick() {
  QList<qint64> sites = Selecionados(griSites, queTCSCPA, "SEQUENCIA");
  if (sites.isEmpty()) {
    if (!ui::PerguntaSimNao(T("Deseja gerar Pedido de Entrega para todos os Parceiros deste grupo?"))) return;
    for (queTCSCPA->First(); !queTCSCPA->Eof(); queTCSCPA->Next())
      sites << queTCSCPA->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger();
  } else if (!ui::PerguntaSimNao(T("Deseja gerar Pedido de Entrega para os Parceiros selecionados?"))) {
    return;
  }
  contratos::GeraPedidosEntrega(*Dm(), Contrato, GrupoAtual(), sites, edtLocal->text().toLongLong());
  griSites->clearSelection();
  Abre();
}

// Each line is kept as a pair of group and product, such as (2, 501), because the paste may happen
// in another group, where the product's code alone would not tell which row was copied. No other
// value of the row is kept, and the next copy replaces the list.
void TfraPlanFechamentoJOVK::popCopiarLinhasClick() {
  const QList<qint64> produtos = Selecionados(griProdutos, queTCSCPR, "CODPROD");
  if (produtos.isEmpty()) throw Exception(T("Não existem linhas selecionadas."));
  Copiados.clear();
  for (qint64 p : produtos) Copiados << qMakePair(GrupoAtual(), p);
  griProdutos->clearSelection();
}

void TfraPlanFechamentoJOVK::popColarLinhasClick() {
  contratos::ColaProdutos(*Dm(), Contrato, GrupoAtual(), Copiados);
  // A contract of 0 just closes the products. The groups' AfterScroll then opens products and
  // sites again for the same group; reading the groups again, as Abre does, could lose the user's
  // place.
  Reabre(queTCSCPR, 0);
  if (queTCSCGR->AfterScroll) queTCSCGR->AfterScroll(*queTCSCGR);
}

// ---- orders and notes of a contract --------------------------------------------------------

TfraConsContrato::TfraConsContrato(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fraConsContrato"));
  // The contract's own notes, and the notes that served items of its orders
  // and purchase orders while carrying another contract (counted once).
  queTipos = Consulta(this, "queTipos",
                      {QStringLiteral("SELECT DISTINCT CAB.CODTIPOPER, TOP.DESCROPER, TOP.GRUPO FROM TGFCAB CAB"),
                       QStringLiteral("LEFT JOIN TGFTOP TOP ON TOP.CODTIPOPER = CAB.CODTIPOPER AND TOP.DHALTER = CAB.DHTIPOPER"),
                       QStringLiteral("WHERE CAB.NUMCONTRATO = :NUMCONTRATO"),
                       QStringLiteral("OR CAB.NUNOTA IN (SELECT VAR.NUNOTA FROM TGFVAR VAR JOIN TGFCAB ORIG ON ORIG.NUNOTA = VAR.NUNOTAORIG"
                                      " WHERE ORIG.NUMCONTRATO = :NUMCONTRATO AND ORIG.TIPMOV IN ('P', 'O'))"),
                       QStringLiteral("ORDER BY 3, 1")});
  // Shared by the groups and the items, so that both take the same notes. TGFVAR ties the item of
  // a note (NUNOTA, SEQUENCIA) to the order it served (NUNOTAORIG): ORIG is the contract's order
  // and CAB the note that served it.
  const QString servidas = QStringLiteral(
      "FROM TGFVAR VAR JOIN TGFCAB ORIG ON ORIG.NUNOTA = VAR.NUNOTAORIG\n"
      "JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTA\n"
      "JOIN TGFITE ITE ON ITE.NUNOTA = VAR.NUNOTA AND ITE.SEQUENCIA = VAR.SEQUENCIA\n"
      "JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD\n");
  // The contract's own notes are left out because the first half of each UNION ALL already brings
  // them, and UNION ALL does not remove repeats. COALESCE is needed for notes without a contract:
  // for contract 15 a null becomes 0, which differs from 15 and passes, while a bare null would
  // fail the comparison.
  const QString servidasOnde = QStringLiteral(
      "WHERE ORIG.NUMCONTRATO = :NUMCONTRATO AND ORIG.TIPMOV IN ('P', 'O') AND CAB.CODTIPOPER = :CODTIPOPER\n"
      "AND COALESCE(CAB.NUMCONTRATO, 0) <> :NUMCONTRATO");
  // Adds two sources per product group: the quantity of the items on the contract's own notes, and
  // for the other notes just the quantity served to its orders. Own items of 10 and a note of
  // another contract that served 4 give a QTD of 14.
  queGrupos = Consulta(this, "queGrupos",
                       {QStringLiteral("SELECT G.CODGRUPOPROD, GRU.DESCRGRUPOPROD, SUM(G.QTD) AS QTD FROM ("),
                        QStringLiteral("SELECT PRO.CODGRUPOPROD, ITE.QTDNEG AS QTD"),
                        QStringLiteral("FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"),
                        QStringLiteral("JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
                        QStringLiteral("WHERE CAB.NUMCONTRATO = :NUMCONTRATO AND CAB.CODTIPOPER = :CODTIPOPER AND ITE.SEQUENCIA > 0"),
                        QStringLiteral("UNION ALL"), QStringLiteral("SELECT PRO.CODGRUPOPROD, VAR.QTDATENDIDA"),
                        servidas + servidasOnde, QStringLiteral(") G"),
                        QStringLiteral("LEFT JOIN TGFGRU GRU ON GRU.CODGRUPOPROD = G.CODGRUPOPROD"),
                        QStringLiteral("GROUP BY G.CODGRUPOPROD, GRU.DESCRGRUPOPROD"), QStringLiteral("ORDER BY 1")});
  // Both halves of the items query use this list, since UNION ALL needs the same columns in the
  // same order; %1 and %2 are the two that differ. The ORDER BY 1, 4, 10 counts positions here:
  // description, negotiation date and note number. A column put in before them would change the
  // sort.
  const QString colunas = QStringLiteral(
      "SELECT PRO.DESCRPROD, PRO.COMPLDESC, ITE.QTDNEG, CAB.DTNEG, CAB.DTVAL, CAB.DTENTSAI, %1 AS QTDRECEBIDA, ITE.PENDENTE,"
      " CAB.STATUSNOTA, CAB.NUMNOTA, CAB.NUNOTA, CAB.CODPARC, PAR.NOMEPARC, ITE.CODPROD, PRO.REFERENCIA, PRO.MARCA,"
      " PRO.LOCALIZACAO, %2 AS OBSERVACAO, ITE.CODLOCALORIG, ITE.CONTROLE, CAB.CODPARCDEST, DEST.NOMEPARC AS DESTINATARIO");
  const QString parceiros = QStringLiteral(
      "LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC\nLEFT JOIN TGFPAR DEST ON DEST.CODPARC = CAB.CODPARCDEST");
  auto* itens = new TTovQuery(this, Dm() ? &Dm()->dba : nullptr);
  itens->setObjectName(QStringLiteral("queItens"));
  // The columns of the list per user.
  itens->Salva = true;
  itens->CodUsuario = Dm() ? static_cast<int>(Dm()->CodUsuLogado) : 0;
  itens->SetChave(QStringLiteral("CTqueItens"));
  itens->SQL = {colunas.arg(QStringLiteral("ITE.QTDENTREGUE"), QStringLiteral("CAB.OBSERVACAO")),
                QStringLiteral("FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"),
                QStringLiteral("JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"), parceiros,
                QStringLiteral("WHERE CAB.NUMCONTRATO = :NUMCONTRATO AND CAB.CODTIPOPER = :CODTIPOPER AND ITE.SEQUENCIA > 0"
                               " AND PRO.CODGRUPOPROD = :CODGRUPOPROD"),
                QStringLiteral("UNION ALL"), colunas.arg(QStringLiteral("VAR.QTDATENDIDA"), QStringLiteral("ITE.OBSERVACAO")),
                servidas + parceiros, servidasOnde + QStringLiteral(" AND PRO.CODGRUPOPROD = :CODGRUPOPROD"),
                QStringLiteral("ORDER BY 1, 4, 10")};
  itens->OnFieldsDefined = [](db::DataSet& d) { RotulosItensContrato(d); };
  queItens = itens;
  auto* l = new QHBoxLayout(this);
  griTipos = Grade(this, "griTipos", queTipos);
  griGrupos = Grade(this, "griGrupos", queGrupos);
  griItens = Grade(this, "griItens", queItens);
  l->addWidget(griTipos, 3);
  l->addWidget(griGrupos, 2);
  l->addWidget(griItens, 6);
  queTipos->OnFieldsDefined = [](db::DataSet& d) {
    Rotulos(d);
    if (db::Field* f = d.FindField(QStringLiteral("GRUPO"))) f->DisplayLabel = T("Grupo TOP");
  };
  queGrupos->OnFieldsDefined = [](db::DataSet& d) {
    if (db::Field* f = d.FindField(QStringLiteral("CODGRUPOPROD"))) f->Visible = false;
    if (db::Field* f = d.FindField(QStringLiteral("DESCRGRUPOPROD"))) f->DisplayLabel = T("Grupo Produto");
    if (db::Field* f = d.FindField(QStringLiteral("QTD"))) {
      f->DisplayLabel = T("Qtd");
      f->DisplayFormat = QStringLiteral("0");
    }
  };
  queTipos->AfterScroll = [this](db::DataSet& d) {
    queGrupos->Close();
    if (!d.IsEmpty()) {
      queGrupos->ParamByName(QStringLiteral("NUMCONTRATO")).SetValue(Contrato);
      queGrupos->ParamByName(QStringLiteral("CODTIPOPER")).SetValue(d.FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
      queGrupos->Open();
    }
    // Called even when the groups stayed closed, because that handler is the one that closes the
    // items: without it, items of the previous type would remain beside an empty list. This is why
    // it tests Active() before it reads a field.
    if (queGrupos->AfterScroll) queGrupos->AfterScroll(*queGrupos);
  };
  queGrupos->AfterScroll = [this](db::DataSet& d) {
    queItens->Close();
    if (!d.Active() || d.IsEmpty()) return;
    queItens->ParamByName(QStringLiteral("NUMCONTRATO")).SetValue(Contrato);
    // The operation type is taken from the first list because the groups' result has no such
    // column. The items therefore depend on the current rows of both lists.
    queItens->ParamByName(QStringLiteral("CODTIPOPER")).SetValue(queTipos->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
    queItens->ParamByName(QStringLiteral("CODGRUPOPROD")).SetValue(d.FieldByName(QStringLiteral("CODGRUPOPROD")).AsInteger());
    queItens->Open();
  };
}

void TfraConsContrato::Inicializa(qint64 contrato) {
  Fecha();
  Contrato = contrato;
}

void TfraConsContrato::Abre() {
  Reabre(queTipos, Contrato);
  // Run by hand so that groups and items follow the first type at once. With a contract of 0
  // Reabre leaves the types closed, and the handler, which would open the groups by a type that is
  // not there, is skipped.
  if (queTipos->Active() && queTipos->AfterScroll) queTipos->AfterScroll(*queTipos);
}

void TfraConsContrato::Fecha() {
  queItens->Close();
  queGrupos->Close();
  queTipos->Close();
}

// ---- the window ---------------------------------------------------------------------------------

TfrmContratosJanela::TfrmContratosJanela(QWidget* parent) : Tf1DBSD(parent) {
  // The constructor builds and connects but opens none of the window's queries; the first read
  // comes in FormCreate, its last step. Handlers may therefore use members that are created
  // further down, and a query opened earlier would find some of them not yet set.
  setObjectName(QStringLiteral("frmContratos"));
  setWindowTitle(QStringLiteral("Contratos"));
  Tabela = QStringLiteral("TCSCON");
  OrdemAtual = QStringLiteral("NUMCONTRATO");
  dsetSingle->SQL = contratos::LinhasConsultaContrato();
  dsetSingle->RequestLive = true;
  TDmTSI* dm = Dm();
  // The server's date is read once. Product situations, totals and the vehicles' month all use it
  // for as long as the window is open, so they agree with one another.
  hoje_ = dm ? os::ToQDate(dm->DataServidor()) : QDate::currentDate();
  ImpServPed = dm && dm->ParamLogicoUsuario(QStringLiteral("IMPSERVPED")) == QLatin1String("S");
  PrecoQuantidade = dm && dm->ParamLogico(QStringLiteral("HABPRECQTDCONT")) == QLatin1String("S");
  const bool series = dm && dm->ParamLogico(QStringLiteral("HABMULTSERCONT")) == QLatin1String("S");
  const bool seriesSoLeitura = dm && dm->ParamLogico(QStringLiteral("PROIBSERCONT")) == QLatin1String("S");
  // The two settings exclude each other here and the price by quantity wins. Just this window's
  // copy of IMPSERVPED is switched off; the stored setting is not touched. It must happen before
  // the pages are built, since ImpServPed decides what they show.
  if (PrecoQuantidade && ImpServPed) {
    ui::ShowMessage(T("Parâmetro IMPSERVPED não pode ser usado junto com o parâmetro HABPRECQTDCONT.\n"
                      "Desligando TEMPORARIAMENTE o parâmetro IMPSERVPED."));
    ImpServPed = false;
  }

  // The header: number, date, company, partner and contact.
  auto* cab = new QGridLayout(pnldbs11);
  // The editors of the record; a code with a list to choose from has its
  // search button beside it.
  auto edit = [this](QWidget* pai, const char* campo) -> QWidget* {
    // Returns what goes into the layout: the editor itself or, when ListaPesquisa knows the field,
    // a holder with the editor and its "..." button. A field gains or loses the button through
    // that list alone; nothing changes at the calls.
    const bool pesquisa = !ListaPesquisa(QLatin1String(campo)).isEmpty();
    QWidget* dono = pesquisa ? new QWidget(pai) : pai;
    auto* e = new TTovDBEdit(dono);
    e->setObjectName(QStringLiteral("edt") + QLatin1String(campo));
    e->SetDataSet(dsetSingle);
    e->SetDataField(QLatin1String(campo));
    if (!pesquisa) return e;
    auto* l = new QHBoxLayout(dono);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(e, 1);
    auto* b = new QToolButton(dono);
    b->setObjectName(QStringLiteral("btnPes") + QLatin1String(campo));
    b->setText(QStringLiteral("..."));
    b->setToolTip(T("Pesquisa"));
    // Without focus the button is passed over by Tab, which goes from one editor straight to the
    // next.
    b->setFocusPolicy(Qt::NoFocus);
    const QString nome = QLatin1String(campo);
    connect(b, &QToolButton::clicked, this, [this, nome] { Protegido([this, nome] { PesquisaCampo(nome); }); });
    l->addWidget(b);
    return dono;
  };
  int k = 0;
  for (const auto& [rotulo, campo] : QList<QPair<const char*, const char*>>{{"Nro.Contrato", "NUMCONTRATO"},
                                                                           {"Data Contrato", "DTCONTRATO"},
                                                                           {"Empresa (*)", "CODEMP"},
                                                                           {"Parceiro (*)", "CODPARC"},
                                                                           {"Contato (*)", "CODCONTATO"},
                                                                           {"Centro de Resultado (*)", "CODCENCUS"}}) {
    // Three label-and-editor pairs per row: field k goes to row k / 3, its label to column (k % 3)
    // * 2 and its editor to the next one. Contact is k = 4, so row 1, columns 2 and 3. Six fields
    // fill rows 0 and 1, and the filter buttons take row 2; a seventh field would land on them.
    cab->addWidget(new QLabel(T(rotulo), pnldbs11), k / 3, (k % 3) * 2);
    cab->addWidget(edit(pnldbs11, campo), k / 3, (k % 3) * 2 + 1);
    ++k;
  }
  // The list's filter: "&Filtros" opens its editor, "A&plicar" reads the
  // list again with it.
  btnFiltrar = new QPushButton(T("&Filtros"), pnldbs11);
  btnFiltrar->setObjectName(QStringLiteral("btnFiltrar"));
  btnFiltrar->setCheckable(true);
  btnAplicar = new QPushButton(T("A&plicar"), pnldbs11);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  auto* filtro = new QHBoxLayout;
  filtro->addWidget(btnFiltrar);
  filtro->addWidget(btnAplicar);
  filtro->addStretch();
  cab->addLayout(filtro, 2, 0, 1, 6);
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnFiltrar, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrarClick(); }); });
  pnldbs11->setMinimumHeight(cab->sizeHint().height());
  pagDBN1 = new QTabWidget(pnlDBS2);
  pagDBN1->setObjectName(QStringLiteral("pagDBN1"));
  // The pages take the height under the detail navigator.
  static_cast<QBoxLayout*>(pnlDBS2->layout())->addWidget(pagDBN1, 1);

  // "Propriedades"
  {
    QWidget* p = pagina("Propriedades");
    auto* l = new QHBoxLayout(p);
    auto* f = new QFormLayout;
    for (const auto& [rotulo, campo] : QList<QPair<const char*, const char*>>{
             {"Natureza", "CODNAT"}, {"Projeto", "CODPROJ"},
             {"Dia Pag.", "DIAPAG"}, {"Tipo Pag.", "TIPPAG"}, {"Tipo Financeiro (*)", "RECDESP"},
             {"Periodicidade Fat.", "TIPO"}, {"Ref.Próx.Fat.", "DTREFPROXFAT"}, {"Dt.Base Reaj.(*)", "DTBASEREAJ"},
             {"Freq. Reajuste", "FREQREAJ"}, {"Qtde de Parcelas", "PARCELAQTD"}, {"Parcela Atual", "PARCELAATUAL"},
             {"Dt.Término", "DTTERMINO"}, {"Ambiente", "AMBIENTE"}, {"Equipamento", "EQUIPAMENTO"},
             {"Tipo Negociação", "CODTIPVENDA"}, {"Cód.Crit.Rateio", "CODCRITERIO"}, {"Aditivo de", "NUMCONTRATOORIGEM"}})
      f->addRow(T(rotulo), edit(p, campo));
    l->addLayout(f, 2);
    auto* totais = new QFormLayout;
    lblTotalPendente = new QLabel(p);
    lblTotalFaturado = new QLabel(p);
    lblTotalContrato = new QLabel(p);
    lblTotalPendente->setObjectName(QStringLiteral("lblTotalPendente"));
    lblTotalFaturado->setObjectName(QStringLiteral("lblTotalFaturado"));
    lblTotalContrato->setObjectName(QStringLiteral("lblTotalContrato"));
    totais->addRow(T("Total prov.pendente:"), lblTotalPendente);
    totais->addRow(T("Total Faturado:"), lblTotalFaturado);
    totais->addRow(T("Total do Contrato:"), lblTotalContrato);
    l->addLayout(totais, 1);
  }
  // "Produtos/Serviços": products, their prices and occurrences.
  {
    QWidget* p = pagina("Produtos/Serviços");
    // Leads the five lists to its right, which are prices, occurrences, ranges, serial numbers and
    // prices by quantity: its AfterScroll gives them the contract and the product. The ORDER BY is
    // just the starting one, as CarregaLayoutProdutos puts the user's own in its place.
    queProdutos = Consulta(this, "queProdutos",
                           {QStringLiteral("SELECT * FROM TCSPSC WHERE NUMCONTRATO = :NUMCONTRATO"), QStringLiteral("ORDER BY CODPROD")},
                           true);
    quePrecos = Consulta(this, "quePrecos",
                         {QStringLiteral("SELECT * FROM TCSPRE WHERE NUMCONTRATO = :NUMCONTRATO AND CODPROD = :CODPROD"
                                         " ORDER BY REFERENCIA DESC")},
                         true);
    queOcorrencias = Consulta(this, "queOcorrencias",
                              {QStringLiteral("SELECT * FROM TCSOCC WHERE NUMCONTRATO = :NUMCONTRATO AND CODPROD = :CODPROD"
                                              " ORDER BY DTOCOR DESC")},
                              true);
    queOcorrencias->OnFieldsDefined = [](db::DataSet& d) {
      Rotulos(d);
      SoRotuladosEAdicionais(d);
    };
    auto* l = new QHBoxLayout(p);
    griProdutos = Grade(p, "griProdutos", queProdutos);
    // The user's columns, widths and order (read once, applied at each read).
    CarregaLayoutProdutos();
    // The kept widths before the grid measures the columns; the order after.
    queProdutos->OnFieldsDefined = [this](db::DataSet& d) {
      Rotulos(d);
      SoRotuladosEAdicionais(d);
      for (auto it = layoutLarguras_.cbegin(); it != layoutLarguras_.cend(); ++it)
        if (db::Field* f = d.FindField(it.key())) f->DisplayWidth = it.value();
    };
    queProdutos->AfterOpen = [this](db::DataSet& d) {
      Rotulos(d);
      AplicaLayoutProdutos();
    };
    connect(griProdutos->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int coluna) { Protegido([this, coluna] { griProdutosTituloClick(coluna); }); });
    auto* dir = new QVBoxLayout;
    griPrecos = Grade(p, "griPrecos", quePrecos);
    griOcorrencias = Grade(p, "griOcorrencias", queOcorrencias);
    dir->addWidget(new QLabel(T("Preço"), p));
    dir->addWidget(griPrecos, 1);
    // Price ranges, with BILFAIXA.
    queFaixas = Consulta(this, "queFaixas",
                         {QStringLiteral("SELECT * FROM TCSPPF WHERE NUMCONTRATO = :NUMCONTRATO AND CODPROD = :CODPROD"
                                         " ORDER BY QTDINICIAL")},
                         true);
    griFaixas = Grade(p, "griFaixas", queFaixas);
    auto* rotuloFaixas = new QLabel(T("Preço por Faixa"), p);
    // The setting hides the widgets alone. The query is still opened with each product by the
    // products' AfterScroll.
    const bool faixas = dm && dm->ParamLogico(QStringLiteral("BILFAIXA")) == QLatin1String("S");
    rotuloFaixas->setVisible(faixas);
    griFaixas->setVisible(faixas);
    dir->addWidget(rotuloFaixas);
    dir->addWidget(griFaixas, 1);
    // Each list's own captions (the same column means another thing in each).
    const auto rotulos = [](db::Query* q, QList<QPair<const char*, const char*>> lista) {
      // Replaces the handler set by Consulta, so the common captions go first and the list's own
      // ones over them: VALOR becomes "% ou Valor" in the prices by quantity. The list is captured
      // by value because the handler runs at each read, long after this call.
      q->OnFieldsDefined = [lista](db::DataSet& d) {
        Rotulos(d);
        for (const auto& [campo, rotulo] : lista)
          if (db::Field* f = d.FindField(QLatin1String(campo))) f->DisplayLabel = T(rotulo);
      };
    };
    rotulos(queFaixas, {{"QTDINICIAL", "Qtd.Inicial"}, {"QTDFINAL", "Qtd.Final"}, {"PRECOUNIT", "Preço Unitário"},
                        {"VLRFATMIN", "Vlr.Mínimo p/Faturamento"}});
    queFaixas->OnNewRecord = [this](db::DataSet& d) {
      d.FieldByName(QStringLiteral("NUMCONTRATO")).SetValue(ContratoAtual());
      d.FieldByName(QStringLiteral("CODPROD")).SetValue(queProdutos->FieldByName(QStringLiteral("CODPROD")).AsInteger());
      d.FieldByName(QStringLiteral("VLRFATMIN")).SetValue(0);
    };
    queFaixas->BeforePost = [](db::DataSet& d) {
      // An exception from this check stops the post before the row is stamped. User and time are
      // written at each post, so they tell who changed the range last; without a data module they
      // are user 0 and the clock of the local machine.
      contratos::ChecaFaixaPreco(conv::Quantia(d, "QTDINICIAL"), conv::Quantia(d, "QTDFINAL"), conv::Quantia(d, "PRECOUNIT"),
                                 conv::Quantia(d, "VLRFATMIN"));
      TDmTSI* m = Dm();
      d.FieldByName(QStringLiteral("CODUSU")).SetValue(m ? m->CodUsuLogado : 0);
      d.FieldByName(QStringLiteral("DTALTER")).SetValue(m ? os::ToQDateTime(m->DataHoraServidor()) : QDateTime::currentDateTime());
    };
    // Serial numbers (HABMULTSERCONT) and prices by quantity (HABPRECQTDCONT,
    // in place of the dated prices).
    queSeries = Consulta(this, "queSeries",
                         {QStringLiteral("SELECT * FROM TCSPSS WHERE NUMCONTRATO = :NUMCONTRATO AND CODPROD = :CODPROD ORDER BY SERIE")},
                         !seriesSoLeitura);
    // PodeProp() is asked once, while the window is built, so whether this list can be edited
    // stays fixed for the life of the window.
    queQuantidades = Consulta(this, "queQuantidades",
                              {QStringLiteral("SELECT * FROM TCSPREQTD WHERE NUMCONTRATO = :NUMCONTRATO AND CODPROD = :CODPROD"
                                              " ORDER BY REFERENCIA DESC, QUANTIDADE")},
                              PodeProp());
    rotulos(queSeries, {{"SERIE", "Nº Série"}});
    // The handler made by rotulos is copied and called first by the new one; assigning over it
    // without the copy would lose the captions. The quantities below do the same.
    const db::DataSetEvent rotulosSeries = queSeries->OnFieldsDefined;
    queSeries->OnFieldsDefined = [rotulosSeries](db::DataSet& d) {
      rotulosSeries(d);
      if (db::Field* f = d.FindField(QStringLiteral("SMARTCARD"))) {
        f->DisplayLabel = T("Nro.SmartCard");
        f->Visible = false;
        f->ReadOnly = true;
      }
    };
    rotulos(queQuantidades, {{"QUANTIDADE", "Qtd.Min."}, {"VALOR", "% ou Valor"}, {"TIPO", "Tipo"}, {"SERIE", "Série"}});
    const db::DataSetEvent rotulosQuantidades = queQuantidades->OnFieldsDefined;
    queQuantidades->OnFieldsDefined = [rotulosQuantidades](db::DataSet& d) {
      rotulosQuantidades(d);
      if (db::Field* f = d.FindField(QStringLiteral("TIPO")))
        f->OnGetText = [](const db::Field& c, QString& t, bool exibe) {
          const QString v = c.AsString().trimmed();
          // exibe is false when the text is wanted for editing. The stored V or P then goes out as
          // it is, so that an editor holds the code and not its description. An unknown code is
          // shown as itself.
          t = !exibe ? v : v == QLatin1String("V") ? T("Preço Fixo") : v == QLatin1String("P") ? T("% Desconto") : v;
        };
    };
    griSeries = Grade(p, "griSeries", queSeries);
    griQuantidades = Grade(p, "griQuantidades", queQuantidades);
    auto* rotuloSeries = new QLabel(T("Série"), p);
    auto* rotuloQtd = new QLabel(T("Preço"), p);
    for (QWidget* w : {static_cast<QWidget*>(rotuloSeries), static_cast<QWidget*>(griSeries)}) w->setVisible(series);
    for (QWidget* w : {static_cast<QWidget*>(rotuloQtd), static_cast<QWidget*>(griQuantidades)}) w->setVisible(PrecoQuantidade);
    // Exactly one of the two price grids is visible. Both queries are still read with each
    // product.
    griPrecos->setVisible(!PrecoQuantidade);
    dir->addWidget(rotuloSeries);
    dir->addWidget(griSeries, 1);
    dir->addWidget(rotuloQtd);
    dir->addWidget(griQuantidades, 1);
    const auto carimbo = [](db::DataSet& d) {
      TDmTSI* m = Dm();
      d.FieldByName(QStringLiteral("CODUSU")).SetValue(m ? m->CodUsuLogado : 0);
      d.FieldByName(QStringLiteral("DTALTER")).SetValue(m ? os::ToQDateTime(m->DataHoraServidor()) : QDateTime::currentDateTime());
    };
    queSeries->BeforeInsert = [this](db::DataSet&) {
      if (!PodeAlterar() && !PodeIncluir()) throw Exception(T(textosForm::kInclusaoProibida));
      // A serial number is stored under the product's code, so the product row must be posted
      // first: while it is in insert or edit its code can still change or be cancelled.
      if (queProdutos->State() != db::DataSetState::Browse)
        throw Exception(T("Confirme as alterações dos Produtos/Serviços primeiro."));
      if (!queProdutos->Active() || queProdutos->IsEmpty()) throw Exception(T("Escolha um produto/serviço primeiro."));
    };
    queSeries->OnNewRecord = [this](db::DataSet& d) {
      d.FieldByName(QStringLiteral("NUMCONTRATO")).SetValue(ContratoAtual());
      d.FieldByName(QStringLiteral("CODPROD")).SetValue(queProdutos->FieldByName(QStringLiteral("CODPROD")).AsInteger());
      d.FieldByName(QStringLiteral("ATIVO")).SetValue(QStringLiteral("S"));
    };
    queSeries->BeforePost = carimbo;
    queQuantidades->OnNewRecord = [this](db::DataSet& d) {
      d.FieldByName(QStringLiteral("NUMCONTRATO")).SetValue(ContratoAtual());
      d.FieldByName(QStringLiteral("CODPROD")).SetValue(queProdutos->FieldByName(QStringLiteral("CODPROD")).AsInteger());
      d.FieldByName(QStringLiteral("QUANTIDADE")).SetValue(0);
      d.FieldByName(QStringLiteral("TIPO")).SetValue(QStringLiteral("P"));
    };
    queQuantidades->BeforePost = carimbo;
    queQuantidades->AfterPost = [this](db::DataSet&) { AtualizaTotais(); };
    dir->addWidget(new QLabel(T("Ocorrências"), p));
    dir->addWidget(GradeOuRegistro(p, griOcorrencias, queOcorrencias, "Ocorrencias"), 1);
    l->addWidget(GradeOuRegistro(p, griProdutos, queProdutos, "Produtos"), 3);
    l->addLayout(dir, 2);
    const auto travado = [this](bool inserir) {
      // NUNOTA 0 lets everything through. With a NUNOTA and no CODSAF all changes are refused.
      // With both set, inserir decides: inserting and deleting, which pass true, are allowed,
      // while editing, which passes false, is refused.
      const qint64 nuNota = dsetSingle->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
      const qint64 codSaf = dsetSingle->FieldByName(QStringLiteral("CODSAF")).AsInteger();
      if (nuNota != 0 && (!inserir || codSaf == 0))
        throw Exception(T("Itens de contrato ligado a nota não podem ser alterados."));
    };
    queProdutos->BeforeInsert = [this, travado](db::DataSet&) {
      if (!PodeAlterar() && !PodeIncluir()) throw Exception(T(textosForm::kInclusaoProibida));
      travado(true);
    };
    queProdutos->BeforeEdit = [this, travado](db::DataSet&) {
      if (!PodeAlterar()) throw Exception(T(textosForm::kAlteracaoProibida));
      travado(false);
    };
    queProdutos->BeforeDelete = [this, travado](db::DataSet& d) {
      if (!PodeAlterar() && !PodeExcluir()) throw Exception(T(textosForm::kExclusaoProibida));
      travado(true);
      // Writes to the database, so it stands after the right and the note check, both of which can
      // still refuse, and before the product row itself is deleted.
      contratos::ApagaHistoricoProduto(Dm()->dba, ContratoAtual(), d.FieldByName(QStringLiteral("CODPROD")).AsInteger());
    };
    queProdutos->OnNewRecord = [this](db::DataSet& d) {
      d.FieldByName(QStringLiteral("NUMCONTRATO")).SetValue(ContratoAtual());
      d.FieldByName(QStringLiteral("SITPROD")).SetValue(QStringLiteral("A"));
      d.FieldByName(QStringLiteral("IMPRNOTA")).SetValue(QStringLiteral("S"));
      d.FieldByName(QStringLiteral("LIMITANTE")).SetValue(QStringLiteral("N"));
      d.FieldByName(QStringLiteral("NUMUSUARIOS")).SetValue(1);
    };
    queProdutos->BeforePost = [this](db::DataSet& d) {
      // Asked just for a receivable contract (RECDESP 1, shown as "Receita") while products come
      // from orders. ImpServPed is false when prices go by quantity, so the check is skipped there
      // too.
      if (ImpServPed && dsetSingle->FieldByName(QStringLiteral("RECDESP")).AsInteger() == 1)
        contratos::ChecaProdutoNoPedido(Dm()->dba, ContratoAtual(), d.FieldByName(QStringLiteral("CODPROD")).AsInteger());
    };
    queProdutos->AfterPost = [this](db::DataSet&) { AtualizaTotais(); };
    queProdutos->AfterDelete = [this](db::DataSet&) { AtualizaTotais(); };
    queProdutos->AfterScroll = [this](db::DataSet& d) {
      // The five lists are filtered by contract and product and read again for each product,
      // whether their grids are visible or not. Without a product they stay closed, so nothing of
      // the last one remains on show. AbreProdutos runs this handler by hand after it opens the
      // products.
      for (db::Query* q : {quePrecos, queOcorrencias, queFaixas, queSeries, queQuantidades}) {
        q->Close();
        if (d.IsEmpty()) continue;
        q->ParamByName(QStringLiteral("NUMCONTRATO")).SetValue(ContratoAtual());
        q->ParamByName(QStringLiteral("CODPROD")).SetValue(d.FieldByName(QStringLiteral("CODPROD")).AsInteger());
        q->Open();
      }
    };
    const auto exigeProduto = [this](db::DataSet&) {
      // A code of 0 counts as no product, which also covers a new row whose code was not given
      // yet. The state is tested next, because the code of a product still being edited may change
      // and leave the row under the old one.
      if (!queProdutos->Active() || queProdutos->IsEmpty() || queProdutos->FieldByName(QStringLiteral("CODPROD")).AsInteger() == 0)
        throw Exception(T("Não pode inserir preço sem ter Produtos/Serviços."));
      if (queProdutos->State() != db::DataSetState::Browse)
        throw Exception(T("Confirme as alterações dos Produtos/Serviços primeiro."));
    };
    quePrecos->BeforeInsert = exigeProduto;
    queOcorrencias->BeforeInsert = exigeProduto;
    queFaixas->BeforeInsert = exigeProduto;
    quePrecos->OnNewRecord = [this](db::DataSet& d) {
      d.FieldByName(QStringLiteral("NUMCONTRATO")).SetValue(ContratoAtual());
      d.FieldByName(QStringLiteral("CODPROD")).SetValue(queProdutos->FieldByName(QStringLiteral("CODPROD")).AsInteger());
    };
    quePrecos->AfterPost = [this](db::DataSet& d) {
      // The proportional first month follows a new price of a listed product.
      const bool gerou = contratos::GeraPrimeiroMes(*Dm(), contratos::CarregaPrimeiroMes(*Dm()), ContratoAtual(),
                                                    d.FieldByName(QStringLiteral("CODPROD")).AsInteger(),
                                                    num::Decimal::De(d.FieldByName(QStringLiteral("VALOR")).AsFloat()));
      // Opening the products again also closes and reopens quePrecos, whose AfterPost this is, so
      // d must not be read after this line. AbreProdutos already recalculates the totals; the call
      // below serves the case where nothing was generated.
      if (gerou) AbreProdutos();
      AtualizaTotais();
    };
    queOcorrencias->OnNewRecord = [this](db::DataSet& d) {
      d.FieldByName(QStringLiteral("NUMCONTRATO")).SetValue(ContratoAtual());
      d.FieldByName(QStringLiteral("CODPROD")).SetValue(queProdutos->FieldByName(QStringLiteral("CODPROD")).AsInteger());
      d.FieldByName(QStringLiteral("CODPARC")).SetValue(dsetSingle->FieldByName(QStringLiteral("CODPARC")).AsInteger());
      d.FieldByName(QStringLiteral("CODUSU")).SetValue(Dm() ? Dm()->CodUsuLogado : 0);
      d.FieldByName(QStringLiteral("NUMUSUARIOS")).SetValue(0);
    };
    queOcorrencias->BeforePost = [](db::DataSet& d) {
      if (d.FieldByName(QStringLiteral("NUMUSUARIOS")).AsInteger() < 0)
        throw Exception(T("Nro Temporário de Usuários não pode ser menor que zero."));
    };
    const auto depoisOcorrencia = [this](db::DataSet& d) {
      // The engine gets the contract, product and day but not the row, which lets one handler
      // serve both posting and deleting. The product's code is read before AbreProdutos, which
      // reads the list again and may leave it on another row. The message waits until the lists
      // show the new state.
      const QString msg = contratos::TDmTCS(*Dm()).AplicaOcorrencia(
          ContratoAtual(), queProdutos->FieldByName(QStringLiteral("CODPROD")).AsInteger(), hoje_);
      Q_UNUSED(d);
      AbreProdutos();
      if (!msg.isEmpty()) ui::ShowMessage(msg);
    };
    queOcorrencias->AfterPost = depoisOcorrencia;
    queOcorrencias->AfterDelete = depoisOcorrencia;
  }
  // "Impostos", "Execução"
  {
    QWidget* p = pagina("Impostos");
    auto* f = new QFormLayout(p);
    for (const auto& [rotulo, campo] : QList<QPair<const char*, const char*>>{
             {"% ISS:", "PERCISS"}, {"Retém?", "RETEMISS"}, {"Calcular? (ISS)", "TEMISS"}, {"Calcular? (IRF)", "TEMIRF"}, {"% IRF:", "PERCIRF"}})
      f->addRow(T(rotulo), edit(p, campo));
    QWidget* e = pagina("Execução");
    auto* fe = new QFormLayout(e);
    for (const auto& [rotulo, campo] : QList<QPair<const char*, const char*>>{
             {"Responsável Técnico da Contratante:", "CODIMPLANT"}, {"Usuário que registrou o Contrato", "CODUSU"},
             {"Gerente do Contrato", "CODMONTOVRELA"}, {"Intervalo entre visitas", "FREQVISITAS"}, {"Duração", "DURACAO"}})
      fe->addRow(T(rotulo), edit(e, campo));
  }
  // The observations and clauses: plain text, as other programs on the
  // database read them.
  auto rico = [this](const char* titulo, const char* nome) {
    // These memos are not bound to the dataset: depoisDeRolar fills them when the contract
    // changes, and dsetSingleBeforePost collects the observations and clauses for the record.
    QWidget* p = pagina(titulo);
    auto* l = new QVBoxLayout(p);
    auto* t = new QTextEdit(p);
    t->setObjectName(QLatin1String(nome));
    t->setAcceptRichText(false);
    l->addWidget(t);
    return t;
  };
  memObservacoes = rico("Observações", "memObservacoes");
  memClausulas = rico("Cláusulas", "memClausulas");
  // "Anexos": the documents of the contract.
  {
    QWidget* p = pagina("Anexos");
    // Just an empty layout for now. pagDBN1Change creates the attachments form the first time the
    // page is shown with a contract and puts it into this layout, so the layout must exist by
    // then.
    new QVBoxLayout(p);
  }
  // "Gerência de Negócios": the closing plan.
  {
    QWidget* p = pagina("Gerência de Negócios");
    auto* l = new QVBoxLayout(p);
    fraPlano = new TfraPlanFechamentoJOVK(p);
    l->addWidget(fraPlano);
  }
  // "Comissão Parceiros"
  {
    QWidget* p = pagina("Comissão Parceiros");
    queComissoes = Consulta(this, "queComissoes",
                            {QStringLiteral("SELECT * FROM TCSCOM WHERE NUMCONTRATO = :NUMCONTRATO ORDER BY CODPROD, CODPARC")}, true);
    queComissoes->BeforeInsert = [this](db::DataSet&) {
      if (!PodeAlterar() && !PodeIncluir()) throw Exception(T(textosForm::kInclusaoProibida));
      // A commission row needs the number of a stored contract, so a new contract is posted first.
      // If that post is refused, its exception also stops the insertion of the row.
      if (dsetSingle->State() == db::DataSetState::Insert) dsetSingle->Post();
    };
    queComissoes->BeforeEdit = [this](db::DataSet&) {
      if (!PodeAlterar()) throw Exception(T(textosForm::kAlteracaoProibida));
    };
    queComissoes->BeforeDelete = [this](db::DataSet&) {
      if (!PodeAlterar() && !PodeExcluir()) throw Exception(T(textosForm::kExclusaoProibida));
    };
    // The partner's name (its corporate name under NOMERAZAOPARC) and the
    // product's description beside the codes, calculated per row.
    queComissoes->AddCalcField(QStringLiteral("NOMEPARC"), db::FieldType::String, 60);
    queComissoes->AddCalcField(QStringLiteral("DESCRPROD"), db::FieldType::String, 40);
    queComissoes->OnFieldsDefined = [](db::DataSet& d) {
      Rotulos(d);
      d.FieldByName(QStringLiteral("NOMEPARC")).DisplayLabel = T("Nome Parceiro");
      d.FieldByName(QStringLiteral("DESCRPROD")).DisplayLabel = T("Produto/Serviço");
    };
    queComissoes->OnCalcFields = [](db::DataSet& d) {
      TDmTSI* dm = Dm();
      if (!dm) return;
      const bool razao = dm->ParamInteiro(QStringLiteral("NOMERAZAOPARC")) != 0;
      d.FieldByName(QStringLiteral("NOMEPARC"))
          .SetAsString(contratos::NomeParceiro(dm->dba, d.FieldByName(QStringLiteral("CODPARC")).AsInteger(), razao));
      d.FieldByName(QStringLiteral("DESCRPROD"))
          .SetAsString(contratos::DescricaoProduto(dm->dba, d.FieldByName(QStringLiteral("CODPROD")).AsInteger()).Descricao);
    };
    queComissoes->OnNewRecord = [this](db::DataSet& d) {
      d.FieldByName(QStringLiteral("NUMCONTRATO")).SetValue(ContratoAtual());
      d.FieldByName(QStringLiteral("PERCCOM")).SetValue(0);
      d.FieldByName(QStringLiteral("VLRCOMISSAO")).SetValue(0);
    };
    auto* l = new QVBoxLayout(p);
    // The product and the partner are chosen in their searches.
    auto* barra = new QHBoxLayout;
    const auto busca = [this, p, barra](const char* nome, const char* texto, const char* campo) {
      auto* b = new QPushButton(T(texto), p);
      b->setObjectName(QLatin1String(nome));
      connect(b, &QPushButton::clicked, this, [this, campo] {
        Protegido([this, campo] {
          // The result is dereferenced without a test, so a field given to busca must have a list
          // defined in ListaPesquisaComissao; CODPROD and CODPARC are the two passed below.
          const contratos::TListaPesquisa lista = *contratos::ListaPesquisaComissao(QLatin1String(campo));
          PesquisaNaLista(queComissoes, QLatin1String(campo), lista.Chave, lista.Sql);
        });
      });
      barra->addWidget(b);
    };
    busca("btnPesComProduto", "Produto...", "CODPROD");
    busca("btnPesComParceiro", "Parceiro...", "CODPARC");
    barra->addStretch();
    l->addLayout(barra);
    griComissoes = Grade(p, "griComissoes", queComissoes);
    l->addWidget(griComissoes);
  }
  // "Pedidos/Notas"
  {
    QWidget* p = pagina("Pedidos/Notas");
    auto* l = new QVBoxLayout(p);
    fraConsContrato = new TfraConsContrato(p);
    l->addWidget(fraConsContrato);
  }
  // "Provisões Financeiras": the provision titles; the split goes through
  // finance's instalment dialog and split.
  {
    QWidget* p = pagina("Provisões Financeiras");
    // Many of these columns are not shown, yet they are needed: LinhaProvisao hands the whole row
    // to the functions that write, write off and delete the titles. A column dropped from this
    // SELECT would be missing from the maps they get.
    queProvisoes = Consulta(this, "queProvisoes",
                            {QStringLiteral("SELECT NUFIN, CODEMP, DESDOBRAMENTO, VLRDESDOB, DTVENC, CODPROJ, CODCENCUS, CODNAT,"
                                            " CODTIPTIT, CODBCO, PROVISAO, SERIENOTA, NUMNOTA, HISTORICO, DTENTSAI, AUTORIZADO,"
                                            " VLRJURO, VLRMULTA, VLRJURONEGOC, CODTIPOPER, DHTIPOPER, DHMOV, NUMCONTRATO, CODPARC,"
                                            " DTNEG, RECDESP, CODVEND, DTALTER, DTVENCINIC, DESDOBDUPL, VLRBAIXA, DHBAIXA, ORIGEM"
                                            " FROM TGFFIN"),
                             QStringLiteral("WHERE NUMCONTRATO = :NUMCONTRATO AND NUMCONTRATO <> 0 AND DESDOBDUPL = 'T'"
                                            " AND PROVISAO = 'S' AND ORIGEM = 'F'"),
                             QStringLiteral("ORDER BY DTVENC")},
                            true);
    // The rows change only in the list; finance's provision titles write them.
    queProvisoes->SetCachedUpdates(true);
    queProvisoes->AfterOpen = nullptr;
    queProvisoes->OnFieldsDefined = [](db::DataSet& d) {
      Rotulos(d);
      for (const char* c : {"CODTIPOPER", "DHTIPOPER", "DHMOV", "NUMCONTRATO", "CODPARC", "DTNEG", "RECDESP", "NUFIN", "CODVEND",
                            "DTALTER", "DTVENCINIC", "DESDOBDUPL", "VLRBAIXA", "DHBAIXA", "ORIGEM"})
        if (db::Field* f = d.FindField(QLatin1String(c))) f->Visible = false;
      // Set by finance and not typed here. CellStyle paints cells of read-only fields in the
      // button colour, so marking a field here also changes its look.
      for (const char* c : {"PROVISAO", "SERIENOTA", "NUMNOTA"})
        if (db::Field* f = d.FindField(QLatin1String(c))) f->ReadOnly = true;
      static const QList<QPair<const char*, const char*>> rotulos = {
          {"CODPROJ", "Projeto (*)"}, {"CODBCO", "Banco (*)"}, {"PROVISAO", "Provisão"}, {"SERIENOTA", "Série Nota"},
          {"NUMNOTA", "Número Nota (*)"}, {"DTENTSAI", "Dt.Ent_Saída"}, {"AUTORIZADO", "Autorizado"},
          {"VLRJURO", "Valor Juros"}, {"VLRMULTA", "Valor Multa"}, {"VLRJURONEGOC", "Valor Juros Negociados"}};
      for (const auto& [campo, rotulo] : rotulos)
        if (db::Field* f = d.FindField(QLatin1String(campo))) f->DisplayLabel = T(rotulo);
      // Natures, centres of result and projects in their configured masks.
      if (TDmTSI* dm = Dm())
        for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ"})
          if (db::Field* f = d.FindField(QLatin1String(c))) MascaraHierarquica(*f, *dm, QLatin1String(c));
    };
    queProvisoes->BeforeInsert = [this](db::DataSet& d) {
      if (!PodeIncluir()) throw Exception(T(textosForm::kInclusaoProibida));
      // The new title takes its data from the contract in the database, so a pending change is
      // posted first; if that fails, the title is not inserted.
      if (dsetSingle->State() != db::DataSetState::Browse) dsetSingle->Post();
      // The current row is copied now, before the insertion moves the list off it, and serves
      // NovaProvisao as a model in OnNewRecord. An empty list gives an empty model.
      provisaoCopiada_ = d.IsEmpty() ? QVariantMap() : LinhaProvisao(d.CurrentRow());
    };
    queProvisoes->OnNewRecord = [this](db::DataSet& d) {
      const QVariantMap nova = contratos::NovaProvisao(*Dm(), ContratoAtual(), provisaoCopiada_);
      // Fields that cannot take the value are left as they are.
      for (auto it = nova.cbegin(); it != nova.cend(); ++it)
        if (db::Field* f = d.FindField(it.key())) try {
            f->SetValue(it.value());
          } catch (const std::exception&) {
          }
      // An empty row as read tells GravaProvisao that there is no earlier state of this title.
      // Left from a previous edit, the old row would be passed along with the new title.
      provisaoLida_.clear();
    };
    queProvisoes->BeforeEdit = [this](db::DataSet& d) {
      if (!PodeAlterar()) throw Exception(T(textosForm::kAlteracaoProibida));
      contratos::ChecaProvisaoAlteravel(Dm()->dba, d.FieldByName(QStringLiteral("NUFIN")).AsInteger(), false);
      // The row as it was before the edit. BeforePost passes it with the changed row, so the
      // engine has both states; it is taken after the checks, once the edit is known to go on.
      provisaoLida_ = LinhaProvisao(d.CurrentRow());
    };
    queProvisoes->BeforePost = [this](db::DataSet& d) {
      QVariantMap atual;
      for (int i = 0; i < d.FieldCount(); ++i) atual.insert(d.Fields(i).FieldName().toUpper(), d.Fields(i).Value());
      // This is the real write of the title. It stands in BeforePost so that a refusal, raised as
      // an exception, leaves the row in edit with what the user typed. The number returned goes
      // into the row and into provisaoGravada_, by which AfterPost finds the title after the new
      // read.
      const qint64 nuFin = contratos::GravaProvisao(*Dm(), ContratoAtual(), provisaoLida_, atual);
      d.FieldByName(QStringLiteral("NUFIN")).SetValue(nuFin);
      provisaoGravada_ = nuFin;
    };
    queProvisoes->AfterPost = [this](db::DataSet& d) {
      // No update is applied from the cache, because BeforePost already wrote the title; the
      // cached change is just closed before the list is read again. AfterDelete follows the same
      // pattern after the deletion.
      qobject_cast<db::Query*>(&d)->CommitUpdates();
      ReabreProvisoes(provisaoGravada_);
    };
    queProvisoes->BeforeDelete = [this](db::DataSet& d) {
      if (!PodeExcluir()) throw Exception(T(textosForm::kExclusaoProibida));
      // The same engine call as the menu's deletion, here with a single row. It runs before the
      // row leaves the list, so an exception keeps the row in place.
      contratos::ExcluiProvisoes(*Dm(), ContratoAtual(), {LinhaProvisao(d.CurrentRow())});
    };
    queProvisoes->AfterDelete = [this](db::DataSet& d) {
      qobject_cast<db::Query*>(&d)->CommitUpdates();
      AtualizaTotais();
    };
    auto* l = new QVBoxLayout(p);
    griProvisoes = Grade(p, "griProvisoes", queProvisoes);
    griProvisoes->setSelectionBehavior(QAbstractItemView::SelectRows);
    griProvisoes->setSelectionMode(QAbstractItemView::SingleSelection);
    // A written-off row, and every cell that cannot be changed, in the
    // button-face colour.
    griProvisoes->Modelo()->CellStyle = [this](const db::Field& campo, int linha, int papel) -> QVariant {
      if (papel != Qt::BackgroundRole) return {};
      if (campo.ReadOnly) return griProvisoes->palette().button();
      db::Field* baixa = queProvisoes->FindField(QStringLiteral("VLRBAIXA"));
      // linha is the row being painted, which is seldom the current record, so the value is read
      // with ValueAt and the column's position. A null or zero VLRBAIXA means not written off and
      // keeps the normal colour; an empty QVariant leaves the choice to the grid.
      if (!baixa || queProvisoes->ValueAt(linha, queProvisoes->FieldNames().indexOf(baixa->FieldName())).toDouble() == 0) return {};
      return griProvisoes->palette().button();
    };
    l->addWidget(griProvisoes);
    auto* menu = new QMenu(griProvisoes);
    menu->setObjectName(QStringLiteral("popProvisoes"));
    popParcelamento = menu->addAction(T("Parcelamento..."), this, [this] { Protegido([this] { popParcelamentoClick(); }); });
    popBaixarEstornar = menu->addAction(T("Baixar/Estornar"), this, [this] { Protegido([this] { popBaixarEstornarClick(); }); });
    popVerificaParcelas = menu->addAction(T("Verificar Parcelas contra Provisão ..."), this,
                                          [this] { Protegido([this] { popVerificaParcelasClick(); }); });
    popSelecionarVarias = menu->addAction(T("Selecionar várias linhas"));
    popSelecionarVarias->setCheckable(true);
    connect(popSelecionarVarias, &QAction::toggled, this, [this](bool v) {
      // In multi-selection each click adds or removes a row. The choice is cleared in both
      // directions, so rows picked in one mode are not acted upon in the other.
      griProvisoes->setSelectionMode(v ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
      griProvisoes->clearSelection();
    });
    popExcluirSelecionados =
        menu->addAction(T("Excluir selecionados"), this, [this] { Protegido([this] { popExcluirSelecionadosClick(); }); });
    // The caption of "Baixar/Estornar" and what is enabled depend on the selection and the current
    // row, so they are worked out each time the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this] { AtualizaMenuProvisoes(); });
    griProvisoes->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(griProvisoes, &QWidget::customContextMenuRequested, menu,
            [menu, this](const QPoint& pt) { menu->popup(griProvisoes->viewport()->mapToGlobal(pt)); });
  }
  // The page starts empty, without even a layout. pagDBN1Change creates the financial sheet and
  // the layout the first time the page is shown with a contract.
  pagina("Ficha Financeira");
  {
    QWidget* p = pagina("Veículos");
    queVeiculos = Consulta(this, "queVeiculos",
                           {QStringLiteral("SELECT CVE.CODVEICULO, VEI.PLACA, CVE.TELEFONE, CVE.DTINSTAL, CVE.DTDESINSTAL, CVE.CODSERV"
                                           " FROM TCSCVE CVE LEFT JOIN TGFVEI VEI ON VEI.CODVEICULO = CVE.CODVEICULO"
                                           " WHERE CVE.NUMCONTRATO = :NUMCONTRATO ORDER BY CVE.DTINSTAL")});
    auto* l = new QVBoxLayout(p);
    auto* linha = new QHBoxLayout;
    lblTotalVeiculos = new QLabel(p);
    lblQtdInstalada = new QLabel(p);
    lblTotalVeiculos->setObjectName(QStringLiteral("lblTotalVeiculos"));
    lblQtdInstalada->setObjectName(QStringLiteral("lblQtdInstalada"));
    linha->addWidget(lblTotalVeiculos);
    linha->addWidget(lblQtdInstalada);
    l->addLayout(linha);
    griVeiculos = Grade(p, "griVeiculos", queVeiculos);
    l->addWidget(griVeiculos);
    // Only the installation and removal dates change, through the engine.
    auto* linhaDatas = new QHBoxLayout;
    edtDtInstal = new QLineEdit(p);
    edtDtInstal->setObjectName(QStringLiteral("edtDtInstal"));
    edtDtDesinstal = new QLineEdit(p);
    edtDtDesinstal->setObjectName(QStringLiteral("edtDtDesinstal"));
    btnGravaVeiculo = new QPushButton(T("Gravar datas"), p);
    btnGravaVeiculo->setObjectName(QStringLiteral("btnGravaVeiculo"));
    linhaDatas->addWidget(new QLabel(T("Dt.Instalação"), p));
    linhaDatas->addWidget(edtDtInstal);
    linhaDatas->addWidget(new QLabel(T("Dt.Desinstalação"), p));
    linhaDatas->addWidget(edtDtDesinstal);
    linhaDatas->addWidget(btnGravaVeiculo);
    linhaDatas->addStretch();
    l->addLayout(linhaDatas);
    connect(btnGravaVeiculo, &QPushButton::clicked, this, [this] { Protegido([this] { btnGravaVeiculoClick(); }); });
    queVeiculos->AfterScroll = [this](db::DataSet& d) {
      const auto texto = [&d](const char* c) {
        const db::Field& f = d.FieldByName(QLatin1String(c));
        // btnGravaVeiculoClick parses the same dd/MM/yyyy, so the two formats must change
        // together. A null date becomes an empty text, which on saving turns back into no date.
        return f.IsNull() ? QString() : os::ToQDate(f.AsDateTime()).toString(QStringLiteral("dd/MM/yyyy"));
      };
      edtDtInstal->setText(d.IsEmpty() ? QString() : texto("DTINSTAL"));
      edtDtDesinstal->setText(d.IsEmpty() ? QString() : texto("DTDESINSTAL"));
    };
  }
  {
    // Confirmed rental orders that no contract holds yet.
    QWidget* p = pagina("Locações");
    // The one list here that does not depend on the current contract: its parameter is the
    // operation type of the TOPLOCAC setting, and pagDBN1Change opens it.
    queLocacoes = Consulta(this, "queLocacoes",
                           {QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, PAR.RAZAOSOCIAL, PAR.NOMEPARC FROM TGFCAB CAB"
                                           " JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
                                           " WHERE CAB.CODTIPOPER = :TOPLOCAC AND CAB.STATUSNOTA = 'L'"
                                           " AND NOT EXISTS (SELECT 1 FROM TCSCON CON WHERE CON.NUNOTAPEDLOC = CAB.NUNOTA)"
                                           " ORDER BY CAB.NUNOTA, CAB.NUMNOTA")});
    auto* l = new QFormLayout(p);
    l->addRow(T("Nro Pedido"), edit(p, "NUNOTAPEDLOC"));
    l->addRow(T("Qtde de Parcelas"), edit(p, "QTDPARCPGCOM"));
    l->addRow(T("% Locação"), edit(p, "PERCLOC"));
    griLocacoes = Grade(p, "griLocacoes", queLocacoes);
    l->addRow(griLocacoes);
  }
  memObsRtf = rico("Observação Formatada", "memObsRtf");
  {
    QWidget* p = pagina("Parcelas Adicionais");
    quePlanos = Consulta(this, "quePlanos",
                         {QStringLiteral("SELECT * FROM TCSPAD WHERE NUMCONTRATO = :NUMCONTRATO ORDER BY SEQUENCIA")});
    auto* l = new QVBoxLayout(p);
    griPlanos = Grade(p, "griPlanos", quePlanos);
    l->addWidget(griPlanos);
  }
  // Tabs hidden by the settings never reach "Abas Visíveis".
  auto esconde = [this](const char* titulo, bool esconder) {
    // Finds the tab by its title, which must match the text given to pagina; a title that is not
    // found hides nothing.
    for (int i = 0; i < pagDBN1->count(); ++i)
      if (pagDBN1->tabText(i) == T(titulo)) pagDBN1->setTabVisible(i, !esconder);
  };
  esconde("Veículos", !ImpServPed);
  esconde("Locações", !dm || dm->ParamInteiro(QStringLiteral("TOPLOCAC")) == 0);
  esconde("Parcelas Adicionais", !dm || dm->ParamLogico(QStringLiteral("PARCELASADIC")) != QLatin1String("S"));
  // This setting switches its page off, while those above switch theirs on. Without a data module
  // this page therefore stays and the other three are hidden.
  esconde("Gerência de Negócios", dm && dm->ParamLogico(QStringLiteral("CONTSOFT")) == QLatin1String("S"));
  mnuAbasVisiveis = popProp->addMenu(T("Abas Visíveis"));
  mnuAbasVisiveis->setObjectName(QStringLiteral("mnuAbasVisiveis"));
  // The pages a user hid stay hidden for that user.
  const QString secao = QStringLiteral("SERUCONT%1").arg(dm ? dm->CodUsuLogado : 0, 4, 10, QLatin1Char('0'));
  // User 7 has the section SERUCONT0007, with one key per tab title. A missing key reads as "S",
  // so a page starts visible until the user hides it, and a page whose title changes starts
  // visible again. Tabs hidden by the settings are skipped and get no entry. The positions hold
  // during the loop, because the tabs are moved after it.
  for (int i = 0; i < pagDBN1->count(); ++i) {
    if (!pagDBN1->isTabVisible(i)) continue;
    const QString nome = pagDBN1->tabText(i);
    const bool visivel = os::SettingsStore::ReadString(secao, nome, QStringLiteral("S")) != QLatin1String("N");
    pagDBN1->setTabVisible(i, visivel);
    QAction* a = mnuAbasVisiveis->addAction(nome);
    a->setCheckable(true);
    a->setChecked(visivel);
    // By its page: the tabs move (below).
    QWidget* pagina = pagDBN1->widget(i);
    connect(a, &QAction::toggled, this, [this, pagina, secao, nome](bool v) {
      pagDBN1->setTabVisible(pagDBN1->indexOf(pagina), v);
      UltimaAbaVisivelNoFim(pagDBN1);
      os::SettingsStore::WriteString(secao, nome, v ? QStringLiteral("S") : QStringLiteral("N"));
    });
  }
  UltimaAbaVisivelNoFim(pagDBN1);

  mnuCopiarProdutos = basesForm::ItemMenu(popProp, "mnuCopiarProdutos", "Copiar Produtos/Serviços...");
  connect(mnuCopiarProdutos, &QAction::triggered, this, [this] { Protegido([this] { mnuCopiarProdutosClick(); }); });
  mnuImportarPedido = basesForm::ItemMenu(popProp, "mnuImportarPedido", "Importar Produtos/Serviços de pedido deste parceiro...");
  mnuImportarPedido->setVisible(ImpServPed);
  connect(mnuImportarPedido, &QAction::triggered, this, [this] { Protegido([this] { mnuImportarPedidoClick(); }); });
  // Each time the menu opens: the import only for a contract without
  // products and not bound to an order.
  connect(popProp, &QMenu::aboutToShow, this, [this] {
    const qint64 n = ContratoAtual();
    // The cheap tests come first and ContratoSemProdutos, which asks the database, last, so it
    // runs just when the others pass.
    mnuImportarPedido->setEnabled(
        n != 0 && Dm() && dsetSingle->FieldByName(QStringLiteral("CODSAF")).AsInteger() == 0 &&
        dsetSingle->FieldByName(QStringLiteral("NUNOTA")).AsInteger() == 0 &&
        contratos::ContratoSemProdutos(Dm()->dba, n));
  });
  mnuAbreDravo = basesForm::ItemMenu(popProp, "mnuAbreDravo", "Abre &Dravo");
  mnuAbreDravo->setVisible(dm && !dm->ParamTextoUsuario(QStringLiteral("DRAVOEXECUTAVEL")).trimmed().isEmpty());
  connect(mnuAbreDravo, &QAction::triggered, this, [this] { Protegido([this] { mnuAbreDravoClick(); }); });

  // Connected after the pages exist: the first tab added becomes the current one and would have
  // called pagDBN1Change while the lists it closes were still being created.
  connect(pagDBN1, &QTabWidget::currentChanged, this, [this] { Protegido([this] { pagDBN1Change(); }); });
  dsetSingle->OnNewRecord = [this](db::DataSet&) { novoRegistro(); };
  dsetSingle->AfterScroll = [this](db::DataSet&) { depoisDeRolar(); };
  // The base window's own handler is kept and called first by the new one; assigning over it would
  // lose what the base does at each opening.
  const db::DataSetEvent abriu = dsetSingle->AfterOpen;
  dsetSingle->AfterOpen = [this, abriu](db::DataSet& d) {
    if (abriu) abriu(d);
    // Done at each opening, as the captions and text handlers belong to the fields of that read.
    // The empty read in FormCreate passes here too, which gives the filter editor its captions.
    TextosDosCampos();
    // The products' status follows today's occurrences whenever read.
    if (Dm() && !d.IsEmpty()) {
      // Each contract of the list is visited for the update, so the position is kept and put back
      // afterwards; otherwise the list would open at its end.
      const int recno = d.RecNo();
      for (d.First(); !d.Eof(); d.Next())
        contratos::TDmTCS(*Dm()).AtualizaSituacoes(d.FieldByName(QStringLiteral("NUMCONTRATO")).AsInteger(), hoje_);
      d.SetRecNo(recno);
    }
  };
  FormCreate();
}

TfrmContratosJanela::~TfrmContratosJanela() {
  // Comes first, while the grid and its header still exist. It is wrapped in Ignora because an
  // exception must not leave a destructor, and losing the column layout is no reason to stop the
  // closing.
  Ignora("TfrmContratosJanela::~TfrmContratosJanela", "a disposição da grade não é essencial", [this] { SalvaLayoutProdutos(); });
  // The datasets outlive this body and may still raise events while they are destroyed. Cut here,
  // those events cannot call into a window that is already partly gone.
  dsetSingle->AfterScroll = nullptr;
  dsetSingle->AfterOpen = nullptr;
  for (db::Query* q : {queProdutos, quePrecos, queOcorrencias}) {
    q->AfterScroll = nullptr;
    q->AfterPost = nullptr;
    q->AfterDelete = nullptr;
  }
}

namespace frmContratos {
const QString kChaveLayout = QStringLiteral("SERUCONT");
}

void TfrmContratosJanela::CarregaLayoutProdutos() {
  TDmTSI* dm = Dm();
  if (!dm) return;
  QStringList conf;
  dm->CarregarConfiguracao(dm->CodUsuLogado, kChaveLayout, conf);
  QHash<QString, QString> v;
  // Each line is split at its first "=" alone: "ORDEM=DTVERSAO Desc" gives the key ORDEM and the
  // value "DTVERSAO Desc". When a key is repeated, the last line wins.
  for (const QString& l : conf) v.insert(l.section(QLatin1Char('='), 0, 0), l.section(QLatin1Char('='), 1));
  layoutCampos_.clear();
  layoutLarguras_.clear();
  // One entry per place; a bad entry is skipped.
  for (int n = 0; v.contains(QStringLiteral("campo%1").arg(n)); ++n) {
    const QString nome = v.value(QStringLiteral("campo%1").arg(n)).trimmed().toUpper();
    bool ok = false;
    const int largura = v.value(QStringLiteral("Wcampo%1").arg(n)).toInt(&ok);
    // An empty or repeated name is passed over without ending the loop, which stops at the first
    // number that is absent. A width is kept just when it reads as a positive number; otherwise
    // the column has no kept width.
    if (nome.isEmpty() || layoutCampos_.contains(nome)) continue;
    layoutCampos_ << nome;
    if (ok && largura > 0) layoutLarguras_.insert(nome, largura);
  }
  // The sort column, only a column of the products (it goes into the SQL).
  QString ordem = v.value(QStringLiteral("ORDEM")).trimmed();
  const bool desc = ordem.endsWith(QLatin1String(" Desc"), Qt::CaseInsensitive);
  // " Desc" with its blank is five characters: "DTVERSAO Desc" becomes DTVERSAO with the
  // descending flag. The same form is written by SalvaLayoutProdutos, so the two must stay alike.
  if (desc) ordem.chop(5);
  ordem = ordem.trimmed().toUpper();
  static const QRegularExpression nome(QStringLiteral("^[A-Z_][A-Z0-9_]*$"));
  // Two tests before the text may enter the ORDER BY: it must look like one plain name, which
  // refuses "CODPROD, VERSAO", and it must be a column of TCSPSC, which refuses a name that was
  // dropped or belongs to another table. Failing either, the list falls back to CODPROD ascending.
  if (!nome.match(ordem).hasMatch() || !dm->dba.Catalog().ColumnExists(QStringLiteral("TCSPSC"), ordem)) {
    ordem = QStringLiteral("CODPROD");
    ordemProdutosDesc_ = false;
  } else {
    ordemProdutosDesc_ = desc;
  }
  ordemProdutos_ = ordem;
  MostrarApenasEquipamentos = v.value(QStringLiteral("mnuMostrarApenasEquipamentos")) == QLatin1String("S");
  SetaOrderBy(queProdutos->SQL, ordemProdutos_ + (ordemProdutosDesc_ ? QStringLiteral(" Desc") : QString()));
}

void TfrmContratosJanela::AplicaLayoutProdutos() {
  if (griProdutos->Modelo()) griProdutos->Modelo()->SetColumnOrder(layoutCampos_);
  griProdutos->AplicaLayout();
  // The sort column's title shows the direction.
  QHeaderView* h = griProdutos->horizontalHeader();
  h->setSortIndicatorShown(true);
  // The column is looked up by its field's name because the user's order changes the positions.
  // Both sides are upper case. When the sorted column is not in the grid, the indicator is left as
  // it was.
  for (int c = 0; griProdutos->Modelo() && c < griProdutos->Modelo()->columnCount(); ++c)
    if (db::Field* f = griProdutos->Modelo()->FieldAt(c); f && f->FieldName().toUpper() == ordemProdutos_)
      h->setSortIndicator(c, ordemProdutosDesc_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TfrmContratosJanela::SalvaLayoutProdutos() {
  TDmTSI* dm = Dm();
  if (!dm || !griProdutos->Modelo()) return;
  QHeaderView* h = griProdutos->horizontalHeader();
  // Never read: what was kept stays.
  if (h->count() == 0) return;
  QStringList conf;
  // visual is the place on the screen, and logicalIndex gives the model's column behind it, so
  // columns dragged about are kept in the order shown: if model column 3 was dragged to the front,
  // campo0 names that column.
  for (int visual = 0; visual < h->count(); ++visual) {
    const db::Field* f = griProdutos->Modelo()->FieldAt(h->logicalIndex(visual));
    if (!f) continue;
    conf << QStringLiteral("campo%1=%2").arg(visual).arg(f->FieldName().toUpper())
         << QStringLiteral("Wcampo%1=%2").arg(visual).arg(f->DisplayWidth);
  }
  conf << QStringLiteral("ORDEM=") + ordemProdutos_ + (ordemProdutosDesc_ ? QStringLiteral(" Desc") : QString())
       << QStringLiteral("mnuMostrarApenasEquipamentos=") + (MostrarApenasEquipamentos ? QStringLiteral("S") : QStringLiteral("N"));
  dm->SalvarConfiguracao(dm->CodUsuLogado, kChaveLayout, conf);
}

void TfrmContratosJanela::griProdutosTituloClick(int coluna) {
  // A new order closes and opens the query, which would throw away a row still being edited.
  if (queProdutos->Active() && queProdutos->State() != db::DataSetState::Browse)
    throw Exception(T("Não é possível ordenar a Tabela, pois está em Edição."));
  db::Field* f = griProdutos->CampoDaColuna(coluna);
  // A calculated field has no column in the table to name in the ORDER BY, so a click on its title
  // does nothing.
  if (!f || f->IsCalculated()) return;
  // The products are one table's columns: the field's name is its column.
  const QString nome = f->FieldName().toUpper();
  // The same column again turns the direction; another one sorts ascending.
  ordemProdutosDesc_ = nome == ordemProdutos_ ? !ordemProdutosDesc_ : false;
  ordemProdutos_ = nome;
  // A closed list has just its SQL changed and takes the order at the next opening. For an open
  // one, clicking CODPROD while it is sorted ascending turns it descending, a click on another
  // title sorts that one ascending, and the products and the lists under them are read again.
  const bool aberta = queProdutos->Active();
  queProdutos->Close();
  SetaOrderBy(queProdutos->SQL, ordemProdutos_ + (ordemProdutosDesc_ ? QStringLiteral(" Desc") : QString()));
  if (aberta) AbreProdutos();
}

std::function<int(TfrmPesq&)> TfrmContratosJanela::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };

// An empty result means the field has no search, and the constructor uses that to decide on the
// "..." button. In that case chave is left untouched; it may be null when the caller does not need
// the key column.
QStringList TfrmContratosJanela::ListaPesquisa(const QString& campo, QString* chave) {
  const std::optional<contratos::TListaPesquisa> lista = contratos::ListaPesquisaContrato(campo);
  if (!lista) return {};
  if (chave) *chave = lista->Chave;
  return {lista->Sql};
}

// A code of a detail list chosen in its search: the current row, put in
// edit (its rights checked), takes the code; an empty list gets a new row.
void TfrmContratosJanela::PesquisaNaLista(db::Query* dados, const QString& campo, const QString& chave, const QString& sql) {
  TDmTSI* dm = Dm();
  if (!dm || !dados->Active()) return;
  db::Query lista(nullptr, &dm->dba);
  lista.setObjectName(QStringLiteral("quePes") + campo);
  lista.SQL = {sql};
  lista.Open();
  TfrmPesq pesquisa(this);
  pesquisa.SetaDataSet(&lista);
  if (MostraPesquisa(pesquisa) != ui::mrOk || lista.IsEmpty()) return;
  if (dados->State() == db::DataSetState::Browse) {
    if (dados->IsEmpty()) dados->Append();
    else dados->Edit();
  }
  dados->FieldByName(campo).SetValue(lista.FieldByName(chave).Value());
}

void TfrmContratosJanela::PesquisaCampo(const QString& campo) {
  TDmTSI* dm = Dm();
  QString chave;
  const QStringList sql = ListaPesquisa(campo, &chave);
  if (!dm || sql.isEmpty() || !dsetSingle->Active()) return;
  db::Query lista(nullptr, &dm->dba);
  lista.setObjectName(QStringLiteral("quePes") + campo);
  lista.SQL = sql;
  // Searches differ in their parameters, so each one is filled just when the SQL has it. CODPARC
  // comes from the record as it stands, so a partner just chosen and not yet posted already
  // narrows the search.
  if (lista.Params().FindParam(QStringLiteral("CODPARC")))
    lista.ParamByName(QStringLiteral("CODPARC")).SetValue(dsetSingle->FieldByName(QStringLiteral("CODPARC")).AsInteger());
  if (lista.Params().FindParam(QStringLiteral("TOPLOCAC")))
    lista.ParamByName(QStringLiteral("TOPLOCAC")).SetValue(dm->ParamInteiro(QStringLiteral("TOPLOCAC")));
  lista.Open();
  TfrmPesq pesquisa(this);
  pesquisa.SetaDataSet(&lista);
  if (MostraPesquisa(pesquisa) != ui::mrOk || lista.IsEmpty()) return;
  // The chosen code goes into the record, put in edit for it.
  if (dsetSingle->State() == db::DataSetState::Browse) dsetSingle->Edit();
  const QVariant codigo = lista.FieldByName(chave).Value();
  // Compared before the new code is set, because the test needs the old partner. Choosing the same
  // partner again keeps the contact.
  if (campo == QLatin1String("CODPARC") && dsetSingle->FieldByName(campo).Value() != codigo)
    dsetSingle->FieldByName(QStringLiteral("CODCONTATO")).Clear();  // another partner's contact
  dsetSingle->FieldByName(campo).SetValue(codigo);
  // Choosing a rental order also brings the percentage and the number of instalments from the
  // settings, over whatever the record held. Both can still be changed before the post.
  if (campo == QLatin1String("NUNOTAPEDLOC")) {
    dsetSingle->FieldByName(QStringLiteral("PERCLOC")).SetValue(dm->ParamDecimal(QStringLiteral("PERCLOCAC")));
    dsetSingle->FieldByName(QStringLiteral("QTDPARCPGCOM")).SetValue(dm->ParamInteiro(QStringLiteral("QTDPARCPGCOM")));
  }
}

namespace frmContratos {
// With no contract in the list the record's fields show nothing, not the
// text their empty value would stand for in a contract.
bool SemContrato(const db::Field& c) {
  return c.Owner().State() == db::DataSetState::Browse && c.Owner().IsEmpty();
}
// A memo's stored text shown as it is; one an earlier version stored as
// the editor's own HTML is shown as its text (and stored plain at the next
// save).
void MostraTexto(QTextEdit& memo, const QString& gravado) {
  if (gravado.startsWith(QLatin1String("<!DOCTYPE HTML")) && gravado.contains(QLatin1String("qrichtext")))
    memo.setHtml(gravado);
  else
    memo.setPlainText(gravado);
}
// What the memo stores: its plain text, nothing when it is empty.
QVariant TextoGravado(const QTextEdit& memo) {
  // The trimmed text serves the test alone: a memo of nothing but blanks is stored as null, while
  // "  a" keeps its leading blanks.
  const QString t = memo.toPlainText();
  return t.trimmed().isEmpty() ? QVariant() : QVariant(t);
}
}  // namespace frmContratos

void TfrmContratosJanela::TextosDosCampos() {
  static const QList<QPair<const char*, const char*>> rotulos = {
      {"NUMCONTRATO", "Nro.Contrato"},   {"DTCONTRATO", "Data Contrato"},      {"CODEMP", "Empresa (*)"},
      {"CODPARC", "Parceiro (*)"},       {"CODCONTATO", "Contato (*)"},        {"CODNAT", "Natureza"},
      {"CODPROJ", "Projeto"},            {"CODPROJSINT", "Projeto Sintético"}, {"CODCENCUS", "Centro de Resultado (*)"},
      {"AMBIENTE", "Ambiente"},          {"EQUIPAMENTO", "Equipamento"},       {"CODMOEDA", "Moeda"},
      {"DIAPAG", "Dia Pag."},            {"DTBASEREAJ", "Dt.Base Reaj.(*)"},  {"FREQREAJ", "Freq. Reajuste"},
      {"TIPPAG", "Tipo Pag."},           {"RECDESP", "Tipo Financeiro (*)"},  {"DTTERMINO", "Dt.Término"},
      {"PRAZOVENCTO", "Prazo Vencto"},   {"PARCELAATUAL", "Parcela Atual"},    {"PARCELAQTD", "Qtde de Parcelas"},
      {"ATIVO", "Ativo"},                {"TIPO", "Periodicidade Fat."},       {"DTREFPROXFAT", "Ref.Próx.Fat."},
      {"NUNOTAPEDLOC", "Nro Pedido"},    {"NUNOTA", "Nro Único Ped./Nota"},    {"DTENVIOEMAIL", "Dt.Envio Email"},
      {"CODTIPVENDA", "Tipo Negociação"}, {"NUMCONTRATOORIGEM", "Aditivo de"}, {"CODPARCSEC", "Parceiro Atendido:"}};
  for (const auto& [campo, rotulo] : rotulos)
    if (db::Field* f = dsetSingle->FindField(QLatin1String(campo))) f->DisplayLabel = T(rotulo);
  // The two handlers belong together: the code is shown as text, and the text typed or left in the
  // editor is turned back into the code. With the first alone, the description itself would be
  // written into the field.
  if (db::Field* f = dsetSingle->FindField(QStringLiteral("TIPO"))) {
    f->OnGetText = [](const db::Field& c, QString& t, bool) {
      t = frmContratos::SemContrato(c) ? QString() : contratos::TextoTipo(c.AsString());
    };
    f->OnSetText = [](db::Field& c, const QString& t) { c.SetValue(contratos::TipoDoTexto(t)); };
  }
  if (db::Field* f = dsetSingle->FindField(QStringLiteral("DURACAO"))) {
    f->OnGetText = [](const db::Field& c, QString& t, bool) { t = contratos::TextoDuracao(c.Value()); };
    f->OnSetText = [](db::Field& c, const QString& t) {
      // The colon is removed first, so "1:30" reaches DuracaoDoTexto as "130". A text it cannot
      // read gives no value, and the field is cleared instead of keeping the former duration.
      const std::optional<int> v = contratos::DuracaoDoTexto(QString(t).remove(QLatin1Char(':')));
      if (v) c.SetValue(*v); else c.Clear();
    };
  }
  if (db::Field* f = dsetSingle->FindField(QStringLiteral("TIPPAG")))
    f->OnGetText = [](const db::Field& c, QString& t, bool) {
      const QString v = c.AsString().trimmed();
      // A code other than V, A and C is shown as itself, so an unexpected value stays visible.
      t = v == QLatin1String("V") ? T("Vencido") : v == QLatin1String("A") ? T("Antecipado") : v == QLatin1String("C") ? T("Mês corrente") : v;
    };
  if (db::Field* f = dsetSingle->FindField(QStringLiteral("RECDESP")))
    f->OnGetText = [](const db::Field& c, QString& t, bool) {
      const qint64 v = c.AsInteger();
      // Whatever is neither 1 nor -1 shows as "Renegociado", an empty value included. This is why
      // SemContrato is asked first: with no contract in the list, the empty field would otherwise
      // announce a renegotiation.
      t = frmContratos::SemContrato(c) ? QString() : v == 1 ? T("Receita") : v == -1 ? T("Despesa") : T("Renegociado");
    };
}

QWidget* TfrmContratosJanela::pagina(const char* titulo) {
  auto* w = new QWidget(pagDBN1);
  // The name takes the position at which the page was created, tab0, tab1 and so on, and keeps it
  // when the tab is moved later. Adding a page in the middle renames those after it.
  w->setObjectName(QStringLiteral("tab") + QString::number(pagDBN1->count()));
  pagDBN1->addTab(w, T(titulo));
  return w;
}

void TfrmContratosJanela::FormCreate() {
  TfTovr1DB::FormCreate();
  CamposChave[0] = QStringLiteral("NUMCONTRATO");
  UsaNumeracao = true;
  popInclusaoContinua->setChecked(false);
  popInclusaoContinua->setVisible(false);
  TDmTSI* dm = Dm();
  contratos::TDmTCS& tcs = contratos::TDmTCS::Instancia(*dm);
  fraPlano->Inicializa(0, PodeIncluir(), PodeAlterar(), PodeExcluir());
  // The filter editor lists the contract's fields: they are defined by a
  // read that brings no row.
  {
    const QStringList sql = dsetSingle->SQL;
    // The false condition goes right after the line LinhaDeCorte finds. The read then brings no
    // row but still defines the fields and runs AfterOpen, and the original lines are put back so
    // that the condition does not stay in the real list.
    dsetSingle->SQL.insert(contratos::LinhaDeCorte(sql) + 1, QStringLiteral("AND 1 = 0"));
    dsetSingle->Open();
    dsetSingle->Close();
    dsetSingle->SQL = sql;
  }
  Filtros = new TforFiltros(this);
  Filtros->setObjectName(QStringLiteral("forFiltros"));
  Filtros->Query1 = dsetSingle;
  Filtros->Inicializa(QStringLiteral("ConPSC%1").arg(dm ? dm->CodUsuLogado : 0, 4, 10, QLatin1Char('0')),
                      T("Filtros para Contratos"), btnFiltrar);
  // The options are tied to a field by its caption, giving texts such as "Tipo Financeiro
  // (*)@Despesa=-1". The caption is read from the field and not written again here, so it follows
  // any change in TextosDosCampos.
  const QString recDesp = dsetSingle->FieldByName(QStringLiteral("RECDESP")).DisplayName();
  const QString tipPag = dsetSingle->FieldByName(QStringLiteral("TIPPAG")).DisplayName();
  Filtros->SetaTag(QStringLiteral("RECDESP"), 8);
  Filtros->SetaTag(QStringLiteral("TIPPAG"), 8);
  for (const char* o : {"@Despesa=-1", "@Receita=1"}) Filtros->AdicionaOpcao(recDesp + T(o));
  for (const char* o : {"@Antecipado='A'", "@Mês corrente='C'", "@Vencido='V'"}) Filtros->AdicionaOpcao(tipPag + T(o));
  connect(Filtros, &QDialog::accepted, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  // The flag is up while TContratosServico creates the window to show one contract. Reading the
  // list, or asking about a missing filter, would be wasted then, because MostraContrato puts its
  // own query in place right after. In a normal opening, refusing the question leaves the list
  // closed until a filter is applied.
  if (!tcs.AbrindoContrato) {
    // Without a filter the whole list may take long: the user chooses.
    if (!Filtros->TemFiltro() &&
        ui::MessageDlg(T("Você não tem filtros ativos. Pode demorar muito.\r\nOk continuará a abertura, \r\n"
                         "Cancela abrirá a tela e você poderá definir um filtro."),
                       ui::MsgDlgType::Confirmation, ui::mbOKCancel) != ui::mrOk) {
      pagDBN1->setCurrentIndex(0);
      return;
    }
    btnAplicarClick();
  }
  pagDBN1->setCurrentIndex(0);
}

void TfrmContratosJanela::btnAplicarClick() {
  if (dsetSingle->Active() && dsetSingle->State() != db::DataSetState::Browse)
    throw Exception(T("Confirme ou cancele as informações primeiro."));
  ui::Ampulheta ampulheta;
  // The filter editor works on this same dataset, so it is closed before MontaFiltro. When that
  // returns false the list stays closed.
  dsetSingle->Close();
  if (!Filtros->MontaFiltro()) return;
  // Ordered by the contract number.
  QStringList& sql = dsetSingle->SQL;
  for (int i = sql.size() - 1; i >= 1; --i)
    if (sql.at(i).trimmed().startsWith(QLatin1String("ORDER BY"), Qt::CaseInsensitive)) {
      sql[i] = QStringLiteral("ORDER BY NUMCONTRATO");
      break;
    }
  dsetSingle->Open();
}

void TfrmContratosJanela::btnFiltrarClick() {
  // The button shows whether a filter is kept, not the click.
  btnFiltrar->setChecked(Filtros->TemFiltro());
  // open() shows the editor and returns at once, so there is no result to test here. The filter is
  // applied through the accepted signal connected in FormCreate.
  Filtros->open();
}

// 0 stands for no contract, whether the list is closed or empty. Reabre takes a 0 as an order to
// stay closed, which is why the callers can pass this result on without testing it.
qint64 TfrmContratosJanela::ContratoAtual() const {
  return dsetSingle->Active() && !dsetSingle->IsEmpty() ? dsetSingle->FieldByName(QStringLiteral("NUMCONTRATO")).AsInteger() : 0;
}

void TfrmContratosJanela::MostraContrato(qint64 numContrato) {
  dsetSingle->Close();
  // The new query is derived from the present one and takes the number as a parameter, so the list
  // then holds this contract alone. It is closed before, as its text is being replaced.
  dsetSingle->SQL = contratos::LinhasUmContrato(dsetSingle->SQL);
  dsetSingle->ParamByName(QStringLiteral("NUMCONTRATO")).SetValue(numContrato);
  dsetSingle->Open();
}

void TfrmContratosJanela::novoRegistro() {
  if (!Dm()) return;
  const QVariantMap padrao = contratos::TDmTCS(*Dm()).NovoContrato();
  // A default whose field is not in the query is skipped. This runs inside the insertion, so the
  // values are a starting point that the user can still change before posting.
  for (auto it = padrao.cbegin(); it != padrao.cend(); ++it)
    if (db::Field* f = dsetSingle->FindField(it.key())) f->SetValue(it.value());
}

void TfrmContratosJanela::depoisDeRolar() {
  // lido_ keeps the row as it was read, under upper-case names, and dsetSingleBeforePost passes it
  // on as the old values. It is cleared first so that an empty list leaves the memos blank: a
  // missing key gives an empty text. The last step reads the lists of the tab shown, which now
  // belong to another contract.
  lido_.clear();
  if (dsetSingle->Active() && !dsetSingle->IsEmpty())
    for (int i = 0; i < dsetSingle->FieldCount(); ++i)
      lido_.insert(dsetSingle->Fields(i).FieldName().toUpper(), dsetSingle->Fields(i).Value());
  frmContratos::MostraTexto(*memObservacoes, lido_.value(QStringLiteral("OBSERVACOES")).toString());
  frmContratos::MostraTexto(*memClausulas, lido_.value(QStringLiteral("CLAUSCONTRATO")).toString());
  memObsRtf->setHtml(lido_.value(QStringLiteral("OBSRTF")).toString());
  pagDBN1Change();
}

void TfrmContratosJanela::dsetSingleBeforePost() {
  QVariantMap r;
  for (int i = 0; i < dsetSingle->FieldCount(); ++i)
    r.insert(dsetSingle->Fields(i).FieldName().toUpper(), dsetSingle->Fields(i).Value());
  r[QStringLiteral("OBSERVACOES")] = frmContratos::TextoGravado(*memObservacoes);
  r[QStringLiteral("CLAUSCONTRATO")] = frmContratos::TextoGravado(*memClausulas);
  const bool novo = dsetSingle->State() == db::DataSetState::Insert;
  // The rules get the whole record with the memos' texts already in it, and may change r. A new
  // contract is passed with an empty old record, since lido_ can still hold the row on which the
  // list stood before the insertion.
  contratos::RegrasAntesDeGravar(r, novo ? QVariantMap() : lido_, ImpServPed);
  // Of what the rules leave in r, these six fields alone go back to the record. A rule that
  // changes another field has no effect until its name is added here.
  for (const char* c : {"DTENVIOEMAIL", "DTREFPROXFAT", "PERCLOC", "QTDPARCPGCOM", "OBSERVACOES", "CLAUSCONTRATO"})
    if (db::Field* f = dsetSingle->FindField(QLatin1String(c))) {
      if (conv::Nulo(r.value(QLatin1String(c))))
        f->Clear();
      else
        f->SetValue(r.value(QLatin1String(c)));
    }
  // Kept for dsetSingleAfterPost: by then the record is no longer in the insert state and could
  // not tell that it was new.
  inserindo_ = novo;
  Tf1DBSD::dsetSingleBeforePost();
}

// The lists under a product are cancelled before queProdutos itself, so that none still holds a
// pending row when the product's own cancel moves or refreshes it. Lists that are closed or
// browsing are left alone.
void TfrmContratosJanela::dsetSingleAfterCancel() {
  // The contract's pending detail edits go with it.
  for (db::Query* q : {quePrecos, queOcorrencias, queSeries, queFaixas, queQuantidades, queProdutos, queProvisoes})
    if (q->Active() && q->State() != db::DataSetState::Browse) q->Cancel();
  Tf1DBSD::dsetSingleAfterCancel();
}

void TfrmContratosJanela::dsetSingleAfterPost() {
  Tf1DBSD::dsetSingleAfterPost();
  // A new receivable contract takes its products from an order at once.
  if (inserindo_ && ImpServPed && dsetSingle->FieldByName(QStringLiteral("RECDESP")).AsInteger() == 1) {
    // Lowered before the import, which may post and refresh the contract itself: another AfterPost
    // with the flag still up would start the import again.
    inserindo_ = false;
    mnuImportarPedidoClick();
  }
  inserindo_ = false;
}

void TfrmContratosJanela::AbreProdutos() {
  Reabre(queProdutos, ContratoAtual());
  // Run by hand so that the five lists under the products follow the first one at once. Without a
  // contract the products stay closed and this is skipped, but the totals below are still updated,
  // which clears them.
  if (queProdutos->Active() && queProdutos->AfterScroll) queProdutos->AfterScroll(*queProdutos);
  AtualizaTotais();
}

void TfrmContratosJanela::AtualizaTotais() {
  TDmTSI* dm = Dm();
  const qint64 n = ContratoAtual();
  if (!dm || n == 0) {
    for (QLabel* l : {lblTotalContrato, lblTotalPendente, lblTotalFaturado}) l->clear();
    return;
  }
  // The last day of the month of hoje_: for a day in a month of 30 days this is the 30th. Prices
  // are thus taken as they stand at the end of the current month.
  const QDate fim(hoje_.year(), hoje_.month(), hoje_.daysInMonth());
  const bool limitantes = ImpServPed && dsetSingle->FieldByName(QStringLiteral("RECDESP")).AsInteger() == 1;
  const bool soft = dm->ParamLogico(QStringLiteral("CONTSOFT")) == QLatin1String("S");
  // CONTSOFT overrules the other two settings: with it on, porQtd is false whatever they say.
  // Without it, either one is enough.
  const bool porQtd = !soft && (dm->ParamLogico(QStringLiteral("FATQTDXPREC")) == QLatin1String("S") ||
                                dm->ParamLogico(QStringLiteral("MORVANTE")) == QLatin1String("S"));
  lblTotalContrato->setText(Dinheiro(contratos::TDmTCS(*dm).TotalContrato(n, fim, limitantes, porQtd, PrecoQuantidade)));
  const contratos::TTotaisProvisao t = contratos::TotaisProvisao(dm->dba, n);
  lblTotalPendente->setText(Dinheiro(t.Pendente));
  lblTotalFaturado->setText(Dinheiro(t.Faturado));
}

void TfrmContratosJanela::pagDBN1Change() {
  TDmTSI* dm = Dm();
  const qint64 n = ContratoAtual();
  // The page is known by its title and not its position, because the tabs are moved when some are
  // hidden. The titles compared below must match those given to pagina, and LigaNavegador compares
  // the same ones.
  const QString pag = pagDBN1->tabText(pagDBN1->currentIndex());
  if (pag == QLatin1String("Propriedades")) AtualizaTotais();
  if (pag == T("Produtos/Serviços"))
    AbreProdutos();
  else
    for (db::Query* q : {queFaixas, queSeries, queQuantidades, queOcorrencias, quePrecos, queProdutos}) q->Close();
  if (pag == T("Gerência de Negócios")) {
    // The rights are passed again at each display, because the panel keeps copies of them.
    // Inicializa has to come before Abre, which reads the number it sets.
    fraPlano->Inicializa(n, PodeIncluir(), PodeAlterar(), PodeExcluir());
    fraPlano->Abre();
  }
  if (pag == T("Pedidos/Notas")) {
    fraConsContrato->Inicializa(n);
    fraConsContrato->Abre();
  } else {
    fraConsContrato->Fecha();
  }
  if (pag == T("Comissão Parceiros")) Reabre(queComissoes, n); else queComissoes->Close();
  if (pag == T("Provisões Financeiras")) Reabre(queProvisoes, n); else queProvisoes->Close();
  if (pag == T("Parcelas Adicionais")) Reabre(quePlanos, n); else quePlanos->Close();
  queLocacoes->Close();
  if (pag == T("Locações") && dm) {
    queLocacoes->ParamByName(QStringLiteral("TOPLOCAC")).SetValue(dm->ParamInteiro(QStringLiteral("TOPLOCAC")));
    queLocacoes->Open();
  }
  if (pag == T("Veículos")) {
    Reabre(queVeiculos, n);
    if (!queVeiculos->Active() || queVeiculos->IsEmpty()) {
      lblTotalVeiculos->setText(T("Total p/próx.faturamento: 0"));
      lblQtdInstalada->setText(T("Qtd Instalada: 0"));
    } else {
      // The amount covers the month of hoje_, from its first to its last day, which is the same
      // end date the contract's total uses. The list has rows at this point, so a data module was
      // there to read them.
      const contratos::TValorMensal v = contratos::TdmSerCentral(*dm).ValorMensalProporcional(
          n, 0, QDate(hoje_.year(), hoje_.month(), 1), QDate(hoje_.year(), hoje_.month(), hoje_.daysInMonth()));
      lblTotalVeiculos->setText(T("Total p/próx.faturamento: ") + Dinheiro(v.Total));
      lblQtdInstalada->setText(T("Qtd Instalada: ") + QString::number(v.Instalados()));
    }
  } else {
    queVeiculos->Close();
  }
  if (pag == T("Anexos") && n != 0) {
    QWidget* p = pagDBN1->currentWidget();
    if (!Anexos) {
      Anexos = new TfrmAnexos(p);
      // The form is made to live as a plain widget inside the page instead of as a window of its
      // own. Changing the flags hides a widget, so show() comes after it is in the layout.
      Anexos->setWindowFlags(Qt::Widget);
      p->layout()->addWidget(Anexos);
      Anexos->show();
      // A document of the contract names its file and says what it is.
      const db::DataSetEvent antes = Anexos->queAnexos->BeforePost;
      // Installed just once, when the form is created; done at each visit, the handler would wrap
      // itself again and again. The form's own BeforePost is kept and runs last, after both texts
      // were found filled in.
      Anexos->queAnexos->BeforePost = [antes](db::DataSet& d) {
        if (d.FieldByName(QStringLiteral("ARQUIVO")).AsString().trimmed().isEmpty())
          throw Exception(T("Arquivo deve ser informado."));
        if (d.FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed().isEmpty())
          throw Exception(T("Descrição deve ser informada."));
        if (antes) antes(d);
      };
    }
    Anexos->AbreAnexos(n, QStringLiteral("C"), 0);
  }
  if (pag == T("Ficha Financeira") && n != 0) {
    QWidget* p = pagDBN1->currentWidget();
    if (!FichaFinanceira) {
      ui::Ampulheta ampulheta;
      FichaFinanceira = new TfrmFCFinanceiro(p);
      auto* l = p->layout() ? p->layout() : new QVBoxLayout(p);
      l->addWidget(FichaFinanceira);
      FichaFinanceira->CarregaFinanceiro(false, 0, dsetSingle->FieldByName(QStringLiteral("CODPARC")).AsInteger());
      FichaFinanceira->show();
    }
    FichaFinanceira->FiltraContrato(n);
  }
  // Stays last, because it reads Anexos, which may have been created just above, and picks its
  // list from the page now shown.
  LigaNavegador();
}

void TfrmContratosJanela::LigaNavegador() {
  const QString pag = pagDBN1->tabText(pagDBN1->currentIndex());
  // The list of the page shown; lists only read here get the moving
  // buttons and the refresh alone.
  db::DataSet* d = nullptr;
  bool soLeitura = false;
  if (pag == T("Produtos/Serviços")) d = queProdutos;
  else if (pag == T("Comissão Parceiros")) d = queComissoes;
  else if (pag == T("Provisões Financeiras")) d = queProvisoes;
  else if (pag == T("Parcelas Adicionais")) d = quePlanos;
  else if (pag == T("Gerência de Negócios")) d = fraPlano->queTCSCGR;
  else if (pag == T("Anexos") && Anexos) d = Anexos->queAnexos;
  else if (pag == T("Veículos")) d = queVeiculos, soLeitura = true;
  else if (pag == T("Locações")) d = queLocacoes, soLeitura = true;
  else if (pag == T("Pedidos/Notas")) d = fraConsContrato->queTipos, soLeitura = true;
  // The connections of the page left behind go first. Otherwise its list would keep refreshing the
  // buttons that now belong to another one, and each return to a page would connect it once more.
  for (const QMetaObject::Connection& c : ligacoesNavegador_) disconnect(c);
  ligacoesNavegador_.clear();
  dbn3->SetDataSet(d);
  QStringList botoes = {QStringLiteral("nbFirst"), QStringLiteral("nbPrior"), QStringLiteral("nbNext"), QStringLiteral("nbLast"),
                        QStringLiteral("nbRefresh")};
  if (!soLeitura)
    botoes << QStringLiteral("nbInsert") << QStringLiteral("nbDelete") << QStringLiteral("nbEdit") << QStringLiteral("nbPost")
           << QStringLiteral("nbCancel");
  dbn3->MostraSomente(botoes);
  // Pages such as "Propriedades" have no list: the navigator is left without a dataset and there
  // is nothing to connect.
  if (!d) return;
  TDBNavegador* nav = dbn3;
  const auto atualiza = [nav] { nav->AtualizaBotoes(); };
  // The buttons depend on the state, on the row and on the rows as a whole, hence three signals.
  // nav is also the context object, so the connections end when the navigator is destroyed.
  ligacoesNavegador_ << connect(d, &db::DataSet::StateChanged, nav, atualiza)
                     << connect(d, &db::DataSet::CurrentRowChanged, nav, atualiza)
                     << connect(d, &db::DataSet::ModelReset, nav, atualiza);
}

void TfrmContratosJanela::mnuCopiarProdutosClick() {
  if (ContratoAtual() == 0) return;
  TfrmCopyServProd d(this);
  if (d.Executa(ContratoAtual())) AbreProdutos();
}

void TfrmContratosJanela::mnuImportarPedidoClick() {
  TDmTSI* dm = Dm();
  const qint64 n = ContratoAtual();
  if (!dm || n == 0) return;
  // The import works on the contract in the database, so pending changes are posted first. A
  // refused post raises its exception here and nothing is imported.
  if (dsetSingle->State() != db::DataSetState::Browse) dsetSingle->Post();
  const QList<qint64> pedidos = contratos::PedidosParaImportar(dm->dba, n);
  if (pedidos.isEmpty()) {
    ui::ShowMessage(T("Não encontramos pedido deste parceiro para importar."));
    return;
  }
  // One order is taken per call, the first of the list. The contract is refreshed and the products
  // read again before the message, so the user already sees the result behind it.
  const int r = contratos::ImportaPedido(*dm, n, pedidos.first(), dm->ParamInteiro(QStringLiteral("SUSEQUIPCOM")));
  dsetSingle->Refresh();
  AbreProdutos();
  ui::ShowMessage(contratos::MensagemImportacao(r));
}

void TfrmContratosJanela::mnuAbreDravoClick() {
  TDmTSI* dm = Dm();
  if (!dm) return;
  // The command needs the window's special right.
  if (!PodeEspeciais()) throw Exception(T("Acesso negado."));
  TfilSenhaDravo d(this);
  if (TfilSenhaDravo::ExecutaModal(d) != QDialog::Accepted) return;
  const QStringList args = contratos::ArgumentosProgramaExterno(
      dm->dba.Params().user, d.Usuario(), d.Senha(), dsetSingle->FieldByName(QStringLiteral("EQUIPAMENTO")).AsString());
  // The path is the user's own setting; when it is empty the menu item is hidden, so this is
  // reached with some path given. A false result is reported as a program that was not found.
  if (!contratos::IniciaProgramaExterno(dm->ParamTextoUsuario(QStringLiteral("DRAVOEXECUTAVEL")).trimmed(), args))
    ui::MessageDlg(T("O Programa Dravo não foi encontrado!"), ui::MsgDlgType::Error, ui::mbOK);
}

void TfrmContratosJanela::popParcelamentoClick() {
  TDmTSI* dm = Dm();
  if (!dm || !queProvisoes->Active() || queProvisoes->IsEmpty()) return;
  // Both the contract and the list must be in Browse: the split works on the stored title by its
  // NUFIN, and the list is read again afterwards, which would drop a row in edit. What the dialog
  // returns is just the options; the title itself is written by ParcelaProvisao.
  if (dsetSingle->State() != db::DataSetState::Browse || queProvisoes->State() != db::DataSetState::Browse)
    throw Exception(T("Confirme ou cancele as informações primeiro."));
  TfrmParcelar d(this);
  d.ValorParcelar = num::Decimal::De(queProvisoes->FieldByName(QStringLiteral("VLRDESDOB")).AsFloat());
  // The count is the contract's, shown and fixed.
  d.spiParcelas->setValue(static_cast<int>(dsetSingle->FieldByName(QStringLiteral("PARCELAQTD")).AsInteger()));
  d.spiParcelas->setEnabled(false);
  if (TfrmParcelar::ExecutaModal(d) != QDialog::Accepted) return;
  contratos::ParcelaProvisao(*dm, ContratoAtual(), queProvisoes->FieldByName(QStringLiteral("NUFIN")).AsInteger(), d.Opcoes());
  Reabre(queProvisoes, ContratoAtual());
  AtualizaTotais();
}

void TfrmContratosJanela::btnGravaVeiculoClick() {
  if (!PodeAlterar()) throw Exception(T(textosForm::kAlteracaoProibida));
  if (!queVeiculos->Active() || queVeiculos->IsEmpty()) return;
  const auto data = [](const QLineEdit* e) {
    // An empty text gives a null date, which means no date, while a text such as "31/02/2000"
    // raises an exception. Both dates are converted before GravaInstalacaoVeiculo starts, so one
    // wrong date leaves both unwritten.
    const QString t = e->text().trimmed();
    if (t.isEmpty()) return QDateTime();
    const QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid()) throw Exception(T("Data inválida: ") + t);
    return d.startOfDay();
  };
  // Kept before the save, because pagDBN1Change reads the vehicles and their totals again and
  // loses the position; the code then finds the same row.
  const qint64 veiculo = queVeiculos->FieldByName(QStringLiteral("CODVEICULO")).AsInteger();
  contratos::GravaInstalacaoVeiculo(*Dm(), ContratoAtual(), veiculo, data(edtDtInstal), data(edtDtDesinstal));
  pagDBN1Change();
  queVeiculos->Locate({QStringLiteral("CODVEICULO")}, {veiculo});
}

// Reads the row by its number with ValueAt, without moving the current record, so it can be called
// for several rows in turn. The keys are upper-case field names, the form in which the engine's
// functions get a title.
QVariantMap TfrmContratosJanela::LinhaProvisao(int linha) const {
  QVariantMap r;
  for (int i = 0; i < queProvisoes->FieldCount(); ++i)
    r.insert(queProvisoes->Fields(i).FieldName().toUpper(), queProvisoes->ValueAt(linha, i));
  return r;
}

// Returns row numbers counted from 0, in list order. With the switch for several rows on, an empty
// choice stays empty, so that nothing is touched by accident; with it off, the current row stands
// in for the missing choice. A closed or empty list gives an empty result.
QList<int> TfrmContratosJanela::ProvisoesSelecionadas() const {
  QList<int> linhas;
  if (!queProvisoes->Active() || queProvisoes->IsEmpty()) return linhas;
  if (QItemSelectionModel* s = griProvisoes->selectionModel())
    for (const QModelIndex& i : s->selectedRows()) linhas << i.row();
  // Without several rows chosen, the row the list stands on.
  if (linhas.isEmpty() && !popSelecionarVarias->isChecked()) linhas << queProvisoes->CurrentRow();
  std::sort(linhas.begin(), linhas.end());
  return linhas;
}

void TfrmContratosJanela::AtualizaMenuProvisoes() {
  const bool temLinhas = queProvisoes->Active() && !queProvisoes->IsEmpty();
  popParcelamento->setEnabled(temLinhas);
  const QList<int> sel = ProvisoesSelecionadas();
  // For one row at most the caption says what will happen: with DHBAIXA filled the title is
  // written off and can be reversed, otherwise it can be written off. Two or more rows may be
  // mixed, so the general caption is used.
  if (sel.size() < 2)
    popBaixarEstornar->setText(temLinhas && !queProvisoes->FieldByName(QStringLiteral("DHBAIXA")).IsNull() ? T("Estornar")
                                                                                                              : T("Baixar"));
  else
    popBaixarEstornar->setText(T("Baixar/Estornar"));
  // The engine works on stored titles, so a list with a row in edit allows neither action. The
  // rights are not part of this test; they are checked when the entry is clicked.
  const bool pode = temLinhas && queProvisoes->State() == db::DataSetState::Browse && !sel.isEmpty();
  popBaixarEstornar->setEnabled(pode);
  popExcluirSelecionados->setEnabled(pode);
}

void TfrmContratosJanela::ReabreProvisoes(qint64 nuFin) {
  Reabre(queProvisoes, ContratoAtual());
  griProvisoes->clearSelection();
  // A nuFin of 0 means there is no title to return to, as after a deletion. The selection was
  // cleared just before, since its row numbers belonged to the former read.
  if (nuFin != 0 && queProvisoes->Active()) queProvisoes->Locate({QStringLiteral("NUFIN")}, {nuFin});
  AtualizaTotais();
}

void TfrmContratosJanela::popBaixarEstornarClick() {
  const QList<int> sel = ProvisoesSelecionadas();
  if (sel.isEmpty()) return;
  if (!PodeAlterar()) throw Exception(T(textosForm::kAlteracaoProibida));
  if (!ui::PerguntaSimNao(T("Confirma a Baixa/Estorno das linhas selecionadas?"))) return;
  QList<QVariantMap> lidas;
  // All rows are copied out before the engine starts, so the list may change or be read again
  // without the row numbers going astray.
  for (int linha : sel) lidas << LinhaProvisao(linha);
  const qint64 atual = queProvisoes->FieldByName(QStringLiteral("NUFIN")).AsInteger();
  // The list is read again on success and on failure alike, because some titles may already have
  // changed when the exception came. The bare throw then passes the original exception on, so the
  // failure is still reported.
  try {
    contratos::BaixaEstornaProvisoes(*Dm(), ContratoAtual(), lidas);
  } catch (...) {
    ReabreProvisoes(atual);
    throw;
  }
  ReabreProvisoes(atual);
}

void TfrmContratosJanela::popExcluirSelecionadosClick() {
  const QList<int> sel = ProvisoesSelecionadas();
  if (sel.isEmpty()) return;
  if (!PodeExcluir()) throw Exception(T(textosForm::kExclusaoProibida));
  if (!ui::PerguntaSimNao(T("Confirma a exclusão das linhas selecionadas?"))) return;
  QList<QVariantMap> lidas;
  for (int linha : sel) lidas << LinhaProvisao(linha);
  try {
    contratos::ExcluiProvisoes(*Dm(), ContratoAtual(), lidas);
  } catch (...) {
    // 0 because the titles chosen may be gone, so there is none to stand on. After a failure the
    // new read shows which ones are left.
    ReabreProvisoes(0);
    throw;
  }
  ReabreProvisoes(0);
}

void TfrmContratosJanela::popVerificaParcelasClick() {
  if (!queProvisoes->Active()) return;
  int linhas = 0, baixadas = 0;
  // Counts the rows and those with a write-off date; nothing is corrected or compared here, the
  // four numbers are just set side by side. Twelve rows with three written off, against
  // PARCELAATUAL 3 and PARCELAQTD 12, would agree. The walk leaves the list at its end.
  for (queProvisoes->First(); !queProvisoes->Eof(); queProvisoes->Next()) {
    ++linhas;
    if (!queProvisoes->FieldByName(QStringLiteral("DHBAIXA")).IsNull()) ++baixadas;
  }
  ui::ShowMessage(QStringLiteral("Parcelas Faturadas: %1\nParcela Atual: %2\nQtd Provisões: %3\nQtd Parcelas: %4")
                      .arg(baixadas)
                      .arg(dsetSingle->FieldByName(QStringLiteral("PARCELAATUAL")).AsInteger())
                      .arg(linhas)
                      .arg(dsetSingle->FieldByName(QStringLiteral("PARCELAQTD")).AsInteger()));
}

bool TfrmContratosJanela::RecebeMensagem(int mensagem, QWidget*) {
  // False tells the sender that the message is not for this window. For the two known ones the
  // answer is true even when the user refuses to save the changes and the printing is cancelled,
  // since the message was still dealt with here.
  if (mensagem != ui::MSG_IMPRIMIR && mensagem != ui::MSG_VISUALIZAR) return false;
  Protegido([&] {
    if (dsetSingle->State() != db::DataSetState::Browse) {
      if (!ui::PerguntaSimNao(T("Confirma as alterações pendentes?"))) throw Exception(T("Impressão cancelada."));
      // The listing is made from the dataset, so pending changes are posted first and the paper
      // agrees with what is stored.
      dsetSingle->Post();
    }
    TrelCadBa listagem;
    listagem.ImprimeDataSet(T("Contratos de Serviços"), *dsetSingle, mensagem == ui::MSG_IMPRIMIR);
  });
  return true;
}

// ---- registration ---------------------------------------------------------------------------

namespace frmContratos {

// The partner card's road to the window.
class TContratosServico : public TfrmContratos {
 public:
  using TfrmContratos::TfrmContratos;
  bool TemJanela() const override { return true; }
  void MostraContrato(qint64 numContrato) override {
    TDmTSI* dm = Dm();
    if (!dm) return;
    contratos::TDmTCS& tcs = contratos::TDmTCS::Instancia(*dm);
    // The window's FormCreate runs inside its constructor and looks at this flag, so it has to be
    // up before the new. It must come down again however the constructor ends, hence the catch:
    // left up, the next window opened from the menu would start without reading its list.
    tcs.AbrindoContrato = true;
    TfrmContratosJanela* j = nullptr;
    try {
      j = new TfrmContratosJanela(nullptr);
    } catch (...) {
      tcs.AbrindoContrato = false;
      throw;
    }
    tcs.AbrindoContrato = false;
    // The window has no parent to delete it, so it deletes itself when closed. The pointer must
    // not be kept after this method.
    j->setAttribute(Qt::WA_DeleteOnClose);
    j->MostraContrato(numContrato);
    j->show();
  }
};

}  // namespace frmContratos

void RegistraTelasContratos(TModeloMenu& modelo) {
  RegistroContratos::Registra([] { return new frmContratos::TContratosServico(QCoreApplication::instance()); });
  // The names registered here are the ones passed to RegistraTela below, which is how a menu entry
  // reaches the function that makes its screen; a name changed in one place alone would break the
  // link. The name TfrmContratos yields a TfrmContratosJanela, while the TfrmContratos interface
  // is served by the service registered above.
  ui::RegistraClasse(QStringLiteral("TfrmContratos"), [](QWidget* p) -> QWidget* { return new TfrmContratosJanela(p); });
  ui::RegistraClasse(QStringLiteral("TfraConsContrato"), [](QWidget* p) -> QWidget* { return new TfraConsContrato(p); });
  modelo.RegistraTela(23, frmContratos::kCodigoTelaContratos, {T("Serviços"), T("Contratos...")}, QStringLiteral("TfrmContratos"));
  modelo.RegistraTela(23, frmContratos::kCodigoTelaConsContrato, {T("Serviços"), T("Pedidos/Notas do Contrato")},
                      QStringLiteral("TfraConsContrato"));
}
