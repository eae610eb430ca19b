#include "finance/frmRateio.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QFrame>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/DmTSI.h"
#include "platform/db/Dialect.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/f1DBSD.h"
#include "base/forms/DBInsp.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/forms/tovr1DB.h"
#include "base/security/metdreal.h"
#include "base/servicos/IDmCriterioRateio.h"
#include "base/servicos/IDmTGF.h"
#include "finance/dmCriterioRateio.h"
#include "finance/gravaRateio.h"
#include "finance/listasPesquisa.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace frmRateio {

TDmTSI* DmRateio() { return basesForm::Modulo(); }

// One dimension of the apportionment: its caption, description column,
// code suffix and table.
struct TDimensao {
  const char* titulo;
  const char* descricao;
  const char* sufixo;
  const char* tabela;
};
const TDimensao kDimensoes[3] = {{"Natureza", "DESCRNAT", "NAT", "TGFNAT"},
                                 {"Centro de Resultado", "DESCRCENCUS", "CENCUS", "TSICUS"},
                                 {"Projeto", "IDENTIFICACAO", "PROJ", "TCSPRJ"}};
const char* const kCodigos[3] = {"CODNAT", "CODCENCUS", "CODPROJ"};

// The description columns shown beside the codes of the rows: name, code,
// caption.
struct TDescricao {
  const char *nome, *codigo, *rotulo;
};
const TDescricao kDescricoes[] = {{"DESCRNAT", "CODNAT", "Descrição Natureza"},
                                  {"DESCRCENCUS", "CODCENCUS", "Descrição C.Resultado"},
                                  {"DESCRPROJ", "CODPROJ", "Descrição Projeto"},
                                  {"DESCRCTA", "CODCTACTB", "Descrição Conta Contábil"},
                                  {"NOMESITE", "CODSITE", "Nome Site"}};

// A navigator of a page: every button but the refresh.
TDBNavegador* Navegador(QWidget* pai, const char* nome, db::DataSet* d) {
  auto* n = new TDBNavegador(pai);
  n->setObjectName(QLatin1String(nome));
  n->SetDataSet(d);
  if (auto* b = n->findChild<QToolButton*>(QStringLiteral("nbRefresh"))) b->hide();
  QObject::connect(d, &db::DataSet::StateChanged, n, &TDBNavegador::AtualizaBotoes);
  QObject::connect(d, &db::DataSet::CurrentRowChanged, n, &TDBNavegador::AtualizaBotoes);
  return n;
}

// Read-only windows keep only the moving buttons.
void SoNavegacao(TDBNavegador* n, bool editavel) {
  for (const char* b : {"nbInsert", "nbDelete", "nbEdit", "nbPost", "nbCancel"})
    if (auto* botao = n->findChild<QToolButton*>(QLatin1String(b))) botao->setVisible(editavel);
}

// Ctrl+Enter in a grid runs its "..." button.
void AtalhoPesquisa(QWidget* grade, QObject* dono, std::function<void()> acao) {
  auto* atalho = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), grade);
  atalho->setContext(Qt::WidgetShortcut);
  QObject::connect(atalho, &QShortcut::activated, dono, std::move(acao));
}

double Arred(double v, int casas) { return num::Dec(v).Arredonda(casas).Valor(); }

// The rows of a grouping query as (code, description, total).
struct TGrupo {
  qint64 codigo;
  QString descricao;
  double total;
};

}  // namespace frmRateio

using namespace frmRateio;

// ---- the pie --------------------------------------------------------------------------------

TGraficoPizza::TGraficoPizza(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("grfPizza"));
  setMinimumSize(200, 160);
}

QColor TGraficoPizza::Cor(int i) {
  // black, red, green, yellow, blue, white, grey, fuchsia, teal, navy,
  // maroon, lime, olive, purple, silver, aqua.
  static const QRgb cores[16] = {0x000000, 0xFF0000, 0x008000, 0xFFFF00, 0x0000FF, 0xFFFFFF, 0x808080, 0xFF00FF,
                                 0x008080, 0x000080, 0x800000, 0x00FF00, 0x808000, 0x800080, 0xC0C0C0, 0x00FFFF};
  return QColor(cores[((i % 16) + 16) % 16]);
}

void TGraficoPizza::Define(const QString& titulo, const QList<QPair<QString, double>>& valores) {
  Titulo = titulo;
  Valores = valores;
  update();
}

void TGraficoPizza::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), palette().base());
  const int titulo = fontMetrics().height() + 6;
  p.drawText(QRect(0, 2, width(), titulo), Qt::AlignHCenter, Titulo);
  double total = 0;
  for (const auto& v : Valores) total += std::abs(v.second);
  if (total <= 0) return;
  const int lado = qMin(width() / 2, height() - titulo - 8);
  const QRect pizza(8, titulo + 4, lado, lado);
  int inicio = 90 * 16;
  int legenda = titulo + 4;
  for (int i = 0; i < Valores.size(); ++i) {
    const int fatia = static_cast<int>(std::lround(std::abs(Valores[i].second) / total * 360 * 16));
    p.setBrush(Cor(i));
    p.setPen(Qt::darkGray);
    p.drawPie(pizza, inicio, -fatia);
    inicio -= fatia;
    p.drawRect(pizza.right() + 12, legenda + 2, 10, 10);
    p.setPen(palette().text().color());
    p.drawText(pizza.right() + 28, legenda + fontMetrics().ascent(),
               Valores[i].first + QStringLiteral("  ") + TfrmRateio::Formata("##0.00", Valores[i].second) +
                   QStringLiteral(" %"));
    legenda += fontMetrics().height() + 2;
  }
}

// ---- the window -------------------------------------------------------------------------------

TfrmRateio::TfrmRateio(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmRateio"));
  setWindowTitle(QStringLiteral("Rateio de Receitas e Despesas"));
  TDmTSI* dm = DmRateio();
  db::Connection* con = dm ? &dm->dba : nullptr;
  auto* raiz = new QVBoxLayout;
  // The document and the criterion.
  panInformacoes = new QGroupBox(QStringLiteral(" Informações da Nota: "), this);
  panInformacoes->setObjectName(QStringLiteral("panInformacoes"));
  auto* info = new QHBoxLayout(panInformacoes);
  auto caixa = [this, info](const char* nome, const char* rotulo) {
    info->addWidget(new QLabel(QString::fromUtf8(rotulo), panInformacoes));
    auto* e = new QLineEdit(panInformacoes);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(true);
    info->addWidget(e);
    return e;
  };
  edtNumero = caixa("edtNumero", "Número:");
  edtParceiro = caixa("edtParceiro", "Parceiro:");
  edtValor = caixa("edtValor", "Valor:");
  btnPesquisar = new QPushButton(QStringLiteral("Pes&quisar"), panInformacoes);
  btnPesquisar->setObjectName(QStringLiteral("btnPesquisar"));
  btnPesquisar->setEnabled(false);
  info->addWidget(btnPesquisar);
  gbCriterio = new QGroupBox(QStringLiteral(" &Critério: "), this);
  gbCriterio->setObjectName(QStringLiteral("gbCriterio"));
  auto* cri = new QHBoxLayout(gbCriterio);
  edtCriterio = new TPesqEdit(gbCriterio);
  edtCriterio->setObjectName(QStringLiteral("edtCriterio"));
  edtCriterio->LookupField = QStringLiteral("CODCRITERIO");
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), gbCriterio);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  cri->addWidget(edtCriterio);
  cri->addWidget(btnAplicar);
  auto* topo = new QHBoxLayout;
  topo->addWidget(panInformacoes, 1);
  topo->addWidget(gbCriterio);
  raiz->addLayout(topo);

  // The rows.
  queRateio = new TTovQuery(this, con);
  queRateio->setObjectName(QStringLiteral("queRateio"));
  queRateio->SQL = {QStringLiteral("SELECT * FROM TGFRAT"), QStringLiteral("WHERE ORIGEM = :ORIGEM"),
                    QStringLiteral("AND NUFIN = :NUFIN"), QStringLiteral("ORDER BY CODNAT, CODCENCUS, CODPROJ")};
  queRateio->AddCalcField(QStringLiteral("VALOR"), db::FieldType::Float);
  Listas = new TListasPesquisa(this, con);
  edtCriterio->SetListTableDLG(Listas->Lista(QStringLiteral("CODCRITERIO")));
  for (const TDescricao& c : kDescricoes)
    if (db::DataSet* lista = Listas->Lista(QLatin1String(c.codigo)))
      queRateio->AddLookupField(QLatin1String(c.nome), db::FieldType::String, 40, QLatin1String(c.codigo), lista,
                                QLatin1String(c.codigo), QStringLiteral("LOONOME"));
  queRateio->OnCalcFields = [this](db::DataSet& d) {
    d.FieldByName(QStringLiteral("VALOR"))
        .SetValue(num::Dec(d.FieldByName(QStringLiteral("PERCRATEIO")).AsFloat())
                      .Vezes(ValorDocumento)
                      .Dividido(num::Decimal::Inteiro(100))
                      .Arredonda(2)
                      .Valor());
  };
  queRateio->OnFieldsDefined = [this, dm](db::DataSet& d) {
    const struct {
      const char *nome, *rotulo;
      int largura;
    } colunas[] = {{"CODNAT", "Natureza", 10},        {"DESCRNAT", "Descrição Natureza", 25},
                   {"CODCENCUS", "Centro Resultado", 11}, {"DESCRCENCUS", "Descrição C.Resultado", 25},
                   {"CODPROJ", "Projeto", 10},        {"DESCRPROJ", "Descrição Projeto", 25},
                   {"PERCRATEIO", "Percentual (*)", 11},
                   {"VALOR", "Valor", 10},            {"CODCTACTB", "Conta Contábil", 11},
                   {"DESCRCTA", "Descrição Conta Contábil", 25},
                   {"DIGITADO", "Digitado", 6},       {"CODSITE", "Cód.Site", 0},
                   {"NOMESITE", "Nome Site", 0},
                   {"CODPARC", "Cód.Parceiro", 0},    {"NUMCONTRATO", "Nro Contrato", 0}};
    for (int i = 0; i < d.FieldCount(); ++i) d.Fields(i).Visible = false;
    for (const auto& c : colunas)
      if (db::Field* f = d.FindField(QLatin1String(c.nome))) {
        f->DisplayLabel = QString::fromUtf8(c.rotulo);
        if (c.largura) f->DisplayWidth = c.largura;
        f->Visible = true;
      }
    db::Field& perc = d.FieldByName(QStringLiteral("PERCRATEIO"));
    perc.Required = true;
    perc.OnGetText = [](const db::Field& f, QString& t, bool) { t = f.IsNull() ? QString() : Formata("0.000000", f.AsFloat()) + QLatin1Char('%'); };
    perc.OnSetText = [this](db::Field& f, const QString& texto) {
      if (texto.trimmed().isEmpty()) return;
      QString t = texto.trimmed();
      t.remove(QLatin1Char('%'));
      PercentualValidate(f.Owner(), os::StrToFloat(t.trimmed()));
    };
    d.FieldByName(QStringLiteral("VALOR")).OnSetText = [this](db::Field& f, const QString& texto) { ValorSetText(f.Owner(), texto); };
    d.FieldByName(QStringLiteral("VALOR")).DisplayFormat = QStringLiteral("###,###,##0.00");
    if (db::Field* dig = d.FindField(QStringLiteral("DIGITADO"))) {
      dig->ReadOnly = true;
      dig->OnGetText = [](const db::Field& f, QString& t, bool) {
        t = f.AsString().trimmed() == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
      };
    }
    // Partner and contract columns only with their settings; sites never
    // (the site switch stays off).
    const bool porParceiro = dm && dm->ParamLogico(QStringLiteral("RATPARC")) == QLatin1String("S");
    const bool porContrato = dm && dm->ParamLogico(QStringLiteral("RATCONT")) == QLatin1String("S");
    if (db::Field* f = d.FindField(QStringLiteral("CODPARC"))) f->Visible = porParceiro;
    if (db::Field* f = d.FindField(QStringLiteral("NUMCONTRATO"))) f->Visible = porContrato;
    for (const char* c : {"CODSITE", "NOMESITE"})
      if (db::Field* f = d.FindField(QLatin1String(c))) f->Visible = false;
    // The extra columns of the rows show under their dictionary names.
    for (const auto& [coluna, nome] : ColunasExtras())
      if (db::Field* f = d.FindField(coluna)) {
        f->DisplayLabel = nome;
        f->Visible = true;
      }
    for (const TDescricao& c : kDescricoes)
      if (db::Field* f = d.FindField(QLatin1String(c.nome))) f->ReadOnly = true;
    if (dm)
      for (const char* c : kCodigos)
        if (db::Field* f = d.FindField(QLatin1String(c))) MascaraHierarquica(*f, *dm, QLatin1String(c));
  };
  queRateio->AfterOpen = [this](db::DataSet& d) {
    // The default order once; afterwards the user's layout stands.
    if (ordemAplicada_) return;
    ordemAplicada_ = true;
    int pos = 0;
    for (const char* c : {"CODNAT", "DESCRNAT", "CODCENCUS", "DESCRCENCUS", "CODPROJ", "DESCRPROJ", "PERCRATEIO", "VALOR",
                          "CODCTACTB", "DESCRCTA", "DIGITADO", "CODSITE", "NOMESITE", "CODPARC", "NUMCONTRATO"})
      if (db::Field* f = d.FindField(QLatin1String(c))) queRateio->SetPosicaoCampo(*f, pos++);
    griRateio->AplicaLayout();
  };
  queRateio->BeforeInsert = [this](db::DataSet&) {
    PercInicial = 0;
    if (TotalRateado >= 100)
      throw Exception(QStringLiteral("Título 100% rateado.\r Se deseja alterar, delete um ou mais valores e tente novamente."));
  };
  queRateio->OnNewRecord = [this](db::DataSet& d) {
    d.FieldByName(QStringLiteral("ORIGEM")).SetValue(QString(Tipo));
    d.FieldByName(QStringLiteral("CODSITE")).SetValue(0);
    d.FieldByName(QStringLiteral("CODPARC")).SetValue(0);
    for (const char* c : kCodigos) d.FieldByName(QLatin1String(c)).SetValue(0);
  };
  queRateio->BeforeEdit = [this](db::DataSet& d) {
    PercInicial = d.FieldByName(QStringLiteral("PERCRATEIO")).AsFloat();
    chaveLida_.clear();
    for (const char* c : kCodigos) chaveLida_ << d.FieldByName(QLatin1String(c)).Value();
  };
  queRateio->BeforePost = [this](db::DataSet& d) {
    if (d.State() == db::DataSetState::Insert) d.FieldByName(QStringLiteral("NUFIN")).SetValue(Numero);
    db::Field& digitado = d.FieldByName(QStringLiteral("DIGITADO"));
    const bool fixo = digitado.ReadOnly;
    digitado.ReadOnly = false;
    digitado.SetValue(QStringLiteral("S"));
    digitado.ReadOnly = fixo;
    const qint64 site = d.FieldByName(QStringLiteral("CODSITE")).AsInteger();
    if (site != 0) {
      const bool ligado = Con().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPSI WHERE CODPROJ = :P AND CODSITE = :S"),
                                            {{QStringLiteral("P"), conv::Int(d.FieldByName(QStringLiteral("CODPROJ")).AsInteger())},
                                             {QStringLiteral("S"), conv::Int(site)}})
                              .toLongLong() > 0;
      if (!ligado) {
        QString rotulo = DmRateio() ? DmRateio()->ParamTexto(QStringLiteral("DESCRSITE")).trimmed() : QString();
        if (rotulo.isEmpty()) rotulo = QStringLiteral("Site");
        throw Exception(rotulo + QStringLiteral(" não está ligado a este projeto."));
      }
    }
    bool algum = false;
    for (const char* c : kCodigos) algum = algum || d.FieldByName(QLatin1String(c)).AsInteger() != 0;
    if (!algum) throw Exception(QStringLiteral("Algum dos campos chaves deve ser diferente de zero."));
    if (!Con().InTransaction()) transacao_ = Con().StartTransaction();
    ConfereTotalGravado(d);
    TDmTSI* dm = DmRateio();
    d.FieldByName(QStringLiteral("CODUSU")).SetValue(dm ? dm->CodUsuLogado : 0);
    d.FieldByName(QStringLiteral("DTALTER")).SetValue(os::ToQDateTime(dm ? dm->DataHoraServidor() : os::Now()));
  };
  queRateio->OnPostError = [this](db::DataSet&, const std::exception&) {
    if (transacao_) {
      if (TDmTSI* dm = DmRateio()) dm->Rollback(*transacao_);
      transacao_.reset();
    }
  };
  queRateio->AfterPost = [this](db::DataSet& d) {
    ++Alteracoes;
    Commit();
    const QVariantList chave{d.FieldByName(QStringLiteral("CODNAT")).Value(), d.FieldByName(QStringLiteral("CODCENCUS")).Value(),
                             d.FieldByName(QStringLiteral("CODPROJ")).Value()};
    d.DisableControls();
    AbreLinhas();
    d.Locate(QStringList{QStringLiteral("CODNAT"), QStringLiteral("CODCENCUS"), QStringLiteral("CODPROJ")}, chave);
    d.EnableControls();
    TotalRateado = TotalGravado();
    ResultadoSujo = true;
    MostraTotais();
  };
  queRateio->BeforeDelete = [this](db::DataSet& d) {
    percExcluido_ = d.FieldByName(QStringLiteral("PERCRATEIO")).AsFloat();
    if (!Con().InTransaction()) transacao_ = Con().StartTransaction();
  };
  queRateio->OnDeleteError = queRateio->OnPostError;
  queRateio->AfterDelete = [this](db::DataSet&) {
    Commit();
    ++Alteracoes;
    TotalRateado = qMax(0.0, TotalRateado - percExcluido_);
    ResultadoSujo = true;
    MostraTotais();
  };

  pgcRateio = new QTabWidget(this);
  pgcRateio->setObjectName(QStringLiteral("pgcRateio"));
  auto pagina = [this](const char* nome, const char* titulo) {
    auto* w = new QWidget(pgcRateio);
    w->setObjectName(QLatin1String(nome));
    pgcRateio->addTab(w, QString::fromUtf8(titulo));
    return w;
  };
  tabManutencao = pagina("tabManutencao", "&Manutenção");
  tabDados = pagina("tabDados", "&Dados");
  tabResultado = pagina("tabResultado", "Resu&ltado");
  tabNatureza = pagina("tabNatureza", "Resumo por Natureza");
  tabCR = pagina("tabCR", "Resumo por C.R.");
  tabProjeto = pagina("tabProjeto", "Resumo por Projeto");
  {
    auto* l = new QVBoxLayout(tabManutencao);
    griRateio = new TTovGrade(tabManutencao);
    griRateio->setObjectName(QStringLiteral("griRateio"));
    griRateio->SetDataSet(queRateio);
    dbnRateio = Navegador(tabManutencao, "dbnRateio", queRateio);
    l->addWidget(dbnRateio, 0, Qt::AlignLeft);
    l->addWidget(griRateio);
    // The tree's levels follow the columns' order: moving one rebuilds it.
    connect(griRateio->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { ResultadoSujo = true; });
    AtalhoPesquisa(griRateio, this, [this] {
      if (db::Field* f = griRateio->CampoAtual()) Protegido([&] { griRateioEditButtonClick(f->FieldName()); });
    });
    auto* barra = new QHBoxLayout;
    lblRateado = new QLabel(tabManutencao);
    lblRateado->setObjectName(QStringLiteral("lblRateado"));
    lblARatear = new QLabel(tabManutencao);
    lblARatear->setObjectName(QStringLiteral("lblARatear"));
    barra->addWidget(lblRateado, 1);
    barra->addWidget(lblARatear, 1);
    l->addLayout(barra);
  }
  {
    auto* l = new QVBoxLayout(tabDados);
    dbiRateio = new TDBInspector(tabDados);
    dbiRateio->setObjectName(QStringLiteral("dbiRateio"));
    dbiRateio->KeyToSave = QStringLiteral("DBIRAREIO");
    dbiRateio->SetDataSource(queRateio);
    l->addWidget(dbiRateio);
    MontaInspetor();
  }
  {
    auto* l = new QHBoxLayout(tabResultado);
    tvwResultado = new QTreeWidget(tabResultado);
    tvwResultado->setObjectName(QStringLiteral("tvwResultado"));
    tvwResultado->setHeaderHidden(true);
    grfPizza = new TGraficoPizza(tabResultado);
    l->addWidget(tvwResultado, 1);
    l->addWidget(grfPizza, 1);
    connect(tvwResultado, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* atual) { Protegido([&] { tvwResultadoChange(atual); }); });
  }
  memNat = new db::MemoryTable(this);
  memCR = new db::MemoryTable(this);
  memProj = new db::MemoryTable(this);
  PreparaResumo(memNat, QStringLiteral("memNat"), QStringLiteral("CODNAT"));
  PreparaResumo(memCR, QStringLiteral("memCR"), QStringLiteral("CODCENCUS"));
  PreparaResumo(memProj, QStringLiteral("memProj"), QStringLiteral("CODPROJ"));
  const QList<QPair<QWidget*, db::MemoryTable*>> resumos{{tabNatureza, memNat}, {tabCR, memCR}, {tabProjeto, memProj}};
  TTovGrade** grades[3] = {&griNat, &griCR, &griProj};
  for (int i = 0; i < 3; ++i) {
    auto* l = new QVBoxLayout(resumos[i].first);
    *grades[i] = new TTovGrade(resumos[i].first);
    (*grades[i])->setObjectName(QStringLiteral("gri") + resumos[i].second->objectName().mid(3));
    (*grades[i])->SetDataSet(resumos[i].second);
    TDBNavegador* nav = Navegador(resumos[i].first, i == 0 ? "dbnNat" : i == 1 ? "dbnCR" : "dbnProj", resumos[i].second);
    (i == 0 ? dbnNat : i == 1 ? dbnCR : dbnProj) = nav;
    l->addWidget(nav, 0, Qt::AlignLeft);
    l->addWidget(*grades[i]);
    QWidget* pagina = resumos[i].first;
    AtalhoPesquisa(*grades[i], this, [this, pagina] { Protegido([&] { ResumoEditButtonClick(pgcRateio->indexOf(pagina)); }); });
  }
  raiz->addWidget(pgcRateio, 1);
  connect(pgcRateio, &QTabWidget::currentChanged, this, [this](int p) {
    if (p == paginaAtual_) return;
    bool ok = false;
    Protegido([&] { ok = MudaPagina(p); });
    if (!ok) {
      QSignalBlocker b(pgcRateio);
      pgcRateio->setCurrentIndex(paginaAtual_);
    }
  });

  // The property menu: favourites and the pages.
  popProp = new QMenu(this);
  popProp->setObjectName(QStringLiteral("popProp"));
  QAction* favoritos = popProp->addAction(QStringLiteral("Adicionar a Favoritos"));
  favoritos->setObjectName(QStringLiteral("popAdicionarFavoritos"));
  QAction* anterior = popProp->addAction(QStringLiteral("Página anterior"));
  anterior->setObjectName(QStringLiteral("popPaginaAnterior"));
  anterior->setShortcut(QKeySequence(Qt::Key_F6));
  QAction* proxima = popProp->addAction(QStringLiteral("Próxima página"));
  proxima->setObjectName(QStringLiteral("popProximaPagina"));
  proxima->setShortcut(QKeySequence(Qt::Key_F7));
  for (QAction* a : popProp->actions()) addAction(a);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { popProp->popup(mapToGlobal(p)); });
  connect(favoritos, &QAction::triggered, this, [this] { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, this); });
  auto passo = [this](int d) {
    int i = pgcRateio->currentIndex();
    do {
      i = (i + d + pgcRateio->count()) % pgcRateio->count();
    } while (!pgcRateio->isTabVisible(i) && i != pgcRateio->currentIndex());
    pgcRateio->setCurrentIndex(i);
  };
  connect(anterior, &QAction::triggered, this, [passo] { passo(-1); });
  connect(proxima, &QAction::triggered, this, [passo] { passo(1); });
  // The grid's layout per user.
  if (dm) {
    queRateio->SetChave(QStringLiteral("frmRateio") + QStringLiteral("%1").arg(dm->CodUsuLogado, 4, 10, QLatin1Char('0')));
    queRateio->CodUsuario = dm->CodUsuLogado;
    queRateio->Salva = true;
  }

  queDocumento = new db::Query(this, con);
  queDocumento->setObjectName(QStringLiteral("queDocumento"));

  FormCreate();
  raiz->setContentsMargins(0, 0, 0, 0);
  pnlCentro->setLayout(raiz);
  // The controls were made on the dialog; they live on the client panel.
  for (QWidget* w : {static_cast<QWidget*>(panInformacoes), static_cast<QWidget*>(gbCriterio),
                     static_cast<QWidget*>(pgcRateio)})
    w->setParent(pnlCentro);
  topo->addWidget(panInformacoes, 1);
  topo->addWidget(gbCriterio);
  raiz->addWidget(pgcRateio, 1);
  btnOK->hide();
  btnCancela->setText(QStringLiteral("Sai&r"));
  disconnect(btnCancela, nullptr, nullptr, nullptr);
  // "Sai&r", Esc and the close box all pass the exit check.
  connect(btnCancela, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(edtCriterio, &QLineEdit::editingFinished, this, [this] { Protegido([this] { edtCriterioExit(); }); });
  // The summary pages only while partner, contract and site stay hidden.
  const bool extras = (queRateio->FindField(QStringLiteral("CODPARC")) && DmRateio() &&
                       DmRateio()->ParamLogico(QStringLiteral("RATPARC")) == QLatin1String("S")) ||
                      (DmRateio() && DmRateio()->ParamLogico(QStringLiteral("RATCONT")) == QLatin1String("S"));
  for (QWidget* w : {tabNatureza, tabCR, tabProjeto}) pgcRateio->setTabVisible(pgcRateio->indexOf(w), !extras);
  pgcRateio->setCurrentWidget(tabManutencao);
  resize(820, 520);
}

TfrmRateio::~TfrmRateio() {
  for (db::MemoryTable* m : {memNat, memCR, memProj})
    if (m->Active()) m->Close();
}

db::Connection& TfrmRateio::Con() { return queRateio->Database(); }

void TfrmRateio::PreparaResumo(db::MemoryTable* m, const QString& nome, const QString& codigo) {
  m->setObjectName(nome);
  m->FieldDefs = {{QStringLiteral("CODIGO"), db::FieldType::Integer, 0},
                  {QStringLiteral("PERCRATEIO"), db::FieldType::Float, 0}};
  db::Field& cod = m->AddField(QStringLiteral("CODIGO"), db::FieldType::Integer);
  cod.DisplayLabel = QStringLiteral("Código");
  if (TDmTSI* dm = DmRateio()) MascaraHierarquica(cod, *dm, codigo);
  // The code's description from the dimension's list.
  if (db::DataSet* lista = Listas->Lista(codigo))
    m->AddLookupField(QStringLiteral("DESCRICAO"), db::FieldType::String, 40, QStringLiteral("CODIGO"), lista, codigo,
                      QStringLiteral("LOONOME"))
        .DisplayLabel = QStringLiteral("Descrição");
  db::Field& perc = m->AddField(QStringLiteral("PERCRATEIO"), db::FieldType::Float, 0, true);
  perc.DisplayLabel = QStringLiteral("Percentual (*)");
  perc.OnGetText = [](const db::Field& f, QString& t, bool) { t = f.IsNull() ? QString() : Formata("0.000000", f.AsFloat()) + QLatin1Char('%'); };
  perc.OnValidate = [this](db::Field& f) {
    if (!f.IsNull()) PercentualValidate(f.Owner(), f.AsFloat());
  };
  db::Field& valor = m->AddCalcField(QStringLiteral("VALOR"), db::FieldType::Float);
  valor.DisplayLabel = QStringLiteral("Valor");
  m->OnCalcFields = [this](db::DataSet& d) {
    d.FieldByName(QStringLiteral("VALOR"))
        .SetValue(num::Dec(d.FieldByName(QStringLiteral("PERCRATEIO")).AsFloat()).Vezes(ValorDocumento).Dividido(num::Decimal::Inteiro(100)).Arredonda(2).Valor());
  };
  m->BeforeInsert = [this](db::DataSet&) {
    PercInicial = 0;
    if (TotalRateado >= 100)
      throw Exception(QStringLiteral("Título 100% rateado.\r Se deseja alterar, delete um ou mais valores e tente novamente."));
  };
  m->BeforeEdit = [this](db::DataSet& d) { PercInicial = d.FieldByName(QStringLiteral("PERCRATEIO")).AsFloat(); };
  m->BeforePost = [this](db::DataSet& d) { ResumoBeforePost(d); };
}

QString TfrmRateio::Formata(const char* formato, double v) { return os::FormatFloat(QString::fromLatin1(formato), v); }

db::MemoryTable* TfrmRateio::ResumoDaPagina(int pagina) const {
  QWidget* w = pgcRateio->widget(pagina);
  if (w == tabNatureza) return memNat;
  if (w == tabCR) return memCR;
  if (w == tabProjeto) return memProj;
  return nullptr;
}

bool TfrmRateio::griRateioEditButtonClick(const QString& campo) {
  if (!Editavel || !queRateio->Active()) return false;
  return Listas->Pesquisa(this, *queRateio, campo);
}

bool TfrmRateio::ResumoEditButtonClick(int pagina) {
  db::MemoryTable* m = ResumoDaPagina(pagina);
  if (!Editavel || !m || !m->Active()) return false;
  const QString lista = m == memNat ? QStringLiteral("CODNAT") : m == memCR ? QStringLiteral("CODCENCUS") : QStringLiteral("CODPROJ");
  return Listas->Pesquisa(this, *m, QStringLiteral("CODIGO"), lista);
}

void TfrmRateio::MontaInspetor() {
  TDmTSI* dm = DmRateio();
  // The layout of the lines is kept per user by the finance module's
  // settings query, under the inspector's key.
  if (db::Query* config = dm ? dmTGF().queDBI() : nullptr) {
    dbiRateio->SetSaveSettings(true);
    dbiRateio->KeyFieldToSave = QStringLiteral("FORM");
    dbiRateio->FieldToSave = QStringLiteral("CONF");
    dbiRateio->SetDataSetToSave(config);
    if (db::Param* p = config->Params().FindParam(QStringLiteral("CODUSU"))) p->SetAsInteger(dm->CodUsuLogado);
  }
  const bool porParceiro = dm && dm->ParamLogico(QStringLiteral("RATPARC")) == QLatin1String("S");
  const bool porContrato = dm && dm->ParamLogico(QStringLiteral("RATCONT")) == QLatin1String("S");
  struct TLinha {
    const char* campo;
    TControlType tipo;
    bool mostra;
  };
  const TLinha linhas[] = {{"CODNAT", ctPesq, true},     {"CODCENCUS", ctPesq, true},       {"CODPROJ", ctPesq, true},
                           {"CODCTACTB", ctPesq, true},  {"PERCRATEIO", ctCalc, true},      {"VALOR", ctCalc, true},
                           {"CODPARC", ctPesq, porParceiro}, {"NUMCONTRATO", ctPesq, porContrato}};
  dbiRateio->SetLabelWidth(160);
  dbiRateio->IniciaCarga();
  dbiRateio->Lines().Clear();
  for (const TLinha& l : linhas) {
    if (!l.mostra) continue;
    TDBLine& linha = dbiRateio->Lines().Add();
    linha.SetFieldName(QLatin1String(l.campo));
    linha.SetControlType(l.tipo);
    if (l.tipo == ctPesq) {
      db::DataSet* lista = Listas->Lista(QLatin1String(l.campo));
      linha.ListTableDLG = lista;
      linha.LookupSource = lista;
      linha.LookupField = QLatin1String(l.campo);
      linha.LookupDisplay = QStringLiteral("LOONOME");
    }
    // The value is typed in the grid; here it is only shown.
    if (qstrcmp(l.campo, "VALOR") == 0) linha.SetFixo(true);
  }
  dbiRateio->TerminaCarga();
  // The rows' extra columns follow, as the dictionary describes them.
  if (!ColunasExtras().isEmpty()) {
    TdmCamposAdicionais& ad = DmCamposAdicionais();
    ad.AbreColunas(QStringLiteral("TGFRAT"));
    const std::vector<TColunaAdicional> colunas = ad.Colunas();
    for (const TColunaAdicional& c : colunas) ad.CriaLinhaInspetor(*dbiRateio, QStringLiteral("TGFRAT"), c, queRateio, QString());
  }
  dbiRateio->CriaControles();
}

const QList<QPair<QString, QString>>& TfrmRateio::ColunasExtras() {
  if (!colunasExtras_) {
    colunasExtras_.emplace();
    if (DmRateio()) {
      TdmCamposAdicionais& ad = DmCamposAdicionais();
      if (ad.TemCamposAdicionais(QStringLiteral("TGFRAT")))
        for (const TColunaAdicional& c : ad.Colunas()) colunasExtras_->append({c.Coluna, c.Nome});
    }
  }
  return *colunasExtras_;
}

void TfrmRateio::Commit() {
  if (!transacao_) return;
  const db::TransactionTicket t = *transacao_;
  transacao_.reset();
  if (TDmTSI* dm = DmRateio()) dm->Commit(t);
}

void TfrmRateio::TravaDocumento() { gravaRateio::TravaDocumento(Con(), Tipo, Numero); }

void TfrmRateio::ConfereTotalGravado(db::DataSet& d) {
  // Nothing is written on a refusal: the transaction this post began ends.
  auto desfaz = [this] {
    if (!transacao_) return;
    if (TDmTSI* dm = DmRateio()) dm->Rollback(*transacao_);
    transacao_.reset();
  };
  double gravado = 0, anterior = 0;
  try {
    TravaDocumento();
    gravado = TotalGravado();
    // The edited row's percentage as stored now (none for a new row).
    if (d.State() == db::DataSetState::Edit && chaveLida_.size() == 3) {
      conv::Binds b{{QStringLiteral("ORIGEM"), conv::Txt(QString(Tipo))}, {QStringLiteral("NUFIN"), conv::Int(Numero)}};
      for (int i = 0; i < 3; ++i) b.append({QLatin1String(kCodigos[i]), conv::Int(chaveLida_.at(i).toLongLong())});
      anterior = Con()
                     .SelectValue(QStringLiteral("SELECT COALESCE(SUM(PERCRATEIO), 0) FROM TGFRAT WHERE ORIGEM = :ORIGEM"
                                                 " AND NUFIN = :NUFIN AND CODNAT = :CODNAT AND CODCENCUS = :CODCENCUS"
                                                 " AND CODPROJ = :CODPROJ"),
                                  b)
                     .toDouble();
    }
  } catch (...) {
    desfaz();
    throw;
  }
  const double maximo = (num::Decimal::Inteiro(100) - num::Dec(gravado) + num::Dec(anterior)).Valor();
  if (Arred(maximo - d.FieldByName(QStringLiteral("PERCRATEIO")).AsFloat(), 2) >= 0) return;
  desfaz();
  TotalRateado = gravado;
  PercInicial = anterior;
  MostraTotais();
  throw Exception(QStringLiteral("O valor máximo é: ") + Formata("0.00", maximo) + QLatin1Char('%'));
}

// ---- loading ------------------------------------------------------------------------------------

void TfrmRateio::AbreLinhas() {
  queRateio->Close();
  queRateio->ParamByName(QStringLiteral("ORIGEM")).SetValue(QString(Tipo));
  queRateio->ParamByName(QStringLiteral("NUFIN")).SetValue(Numero);
  queRateio->Open();
}

double TfrmRateio::TotalGravado() {
  return Con()
      .SelectValue(QStringLiteral("SELECT COALESCE(SUM(PERCRATEIO), 0) FROM TGFRAT WHERE ORIGEM = :ORIGEM AND NUFIN = :NUFIN"),
                   {{QStringLiteral("ORIGEM"), conv::Txt(QString(Tipo))}, {QStringLiteral("NUFIN"), conv::Int(Numero)}})
      .toDouble();
}

void TfrmRateio::AbreRateio(const QString& tipo, bool editavel) {
  Alteracoes = 0;
  btnPesquisar->setEnabled(false);
  const QChar letra = tipo.isEmpty() ? QChar() : tipo.at(0).toUpper();
  if (letra == QLatin1Char('C') || letra == QLatin1Char('E') || letra == QLatin1Char('F')) Tipo = letra;
  else if (letra == QLatin1Char('M')) Tipo = QLatin1Char('F');
  Editavel = editavel;
  if (Tipo == QLatin1Char('C')) {
    ValorDocumento = num::Decimal::Inteiro(100);
    panInformacoes->hide();
  }
  edtNumero->setText(Numero == -1 ? QString() : QString::number(Numero));
  queRateio->RequestLive = editavel;
  if (Tipo == QLatin1Char('F')) {
    queDocumento->Close();
    queDocumento->SQL = {QStringLiteral("SELECT FIN.NUFIN, FIN.NUNOTA, FIN.VLRDESDOB, FIN.VLRALIBERAR, FIN.RECDESP,"
                                        " PAR.NOMEPARC FROM TGFFIN FIN LEFT JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC"
                                        " WHERE FIN.NUFIN = :NUFIN AND FIN.RECDESP <> 0")};
    queDocumento->ParamByName(QStringLiteral("NUFIN")).SetValue(Numero);
    queDocumento->Open();
    const qint64 nuNota = queDocumento->IsEmpty() ? 0 : queDocumento->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
    if (nuNota != 0 &&
        Con().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFRAT WHERE NUFIN = :N AND ORIGEM <> 'F'"),
                          {{QStringLiteral("N"), conv::Int(nuNota)}}).toLongLong() > 0)
      throw Exception(QStringLiteral("Financeiro já rateado pela nota."));
    VerificaEdicao(QStringLiteral("F"), 0);
    if (!queDocumento->IsEmpty()) {
      double v = queDocumento->FieldByName(QStringLiteral("VLRDESDOB")).AsFloat();
      if (v == 0) v = queDocumento->FieldByName(QStringLiteral("VLRALIBERAR")).AsFloat();
      ValorDocumento = num::Dec(v);
      RecDespTitulo = queDocumento->FieldByName(QStringLiteral("RECDESP")).AsInteger();
      edtParceiro->setText(queDocumento->FieldByName(QStringLiteral("NOMEPARC")).AsString());
    }
    edtValor->setText(Formata("###,###,##0.00", ValorDocumento.Valor()));
  } else if (Tipo == QLatin1Char('E')) {
    if (Con().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFRAT RAT, TGFFIN FIN WHERE RAT.ORIGEM = 'F'"
                                         " AND RAT.NUFIN = FIN.NUFIN AND FIN.NUNOTA = :N"),
                          {{QStringLiteral("N"), conv::Int(Numero)}}).toLongLong() > 0)
      throw Exception(QStringLiteral("Nota já rateada pelo Financeiro."));
    queDocumento->Close();
    queDocumento->SQL = {QStringLiteral("SELECT CAB.NUNOTA, CAB.VLRNOTA, CAB.CODTIPOPER, CAB.STATUSNOTA, PAR.NOMEPARC AS PARCEIRO"
                                        " FROM TGFCAB CAB LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
                                        " WHERE CAB.NUNOTA = :NUNOTA")};
    queDocumento->ParamByName(QStringLiteral("NUNOTA")).SetValue(Numero);
    queDocumento->Open();
    const bool confirmada = !queDocumento->IsEmpty() && queDocumento->FieldByName(QStringLiteral("STATUSNOTA")).AsString().trimmed() == QLatin1String("L");
    VerificaEdicao(QStringLiteral("E"), confirmada ? queDocumento->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger() : 0);
    if (!queDocumento->IsEmpty()) {
      ValorDocumento = num::Dec(queDocumento->FieldByName(QStringLiteral("VLRNOTA")).AsFloat());
      edtParceiro->setText(queDocumento->FieldByName(QStringLiteral("PARCEIRO")).AsString());
    }
    edtValor->setText(Formata("###,###,##0.00", ValorDocumento.Valor()));
  }
  if (!edtNumero->text().isEmpty()) {
    TotalRateado = TotalGravado();
    AbreLinhas();
    ResultadoSujo = true;
  }
  MostraTotais();
}

void TfrmRateio::VerificaEdicao(const QString& origem, qint64 codTipOper) {
  bool editavel = Editavel;
  QString legenda = QStringLiteral("Rateio de Receitas e Despesas");
  if (editavel &&
      Con().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCBINT WHERE ORIGEM = :O AND NUNICO = :N"),
                        {{QStringLiteral("O"), conv::Txt(origem)}, {QStringLiteral("N"), conv::Int(Numero)}}).toLongLong() > 0) {
    editavel = false;
    legenda += QStringLiteral("-Contabilizado");
  }
  if (editavel && codTipOper != 0 &&
      Con().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFTME TME, TGFCME CME WHERE TME.CODMETA = CME.CODMETA"
                                       " AND TME.CODTIPOPER = :T AND (CME.NATUREZA <> 0 OR CME.CENTRORESULTADO <> 0"
                                       " OR CME.PROJETO <> 0 OR CME.CODPARC <> 0) AND CME.TIPOMSG IN ('L', 'S')"
                                       " AND CME.ATIVO = 'S'"),
                        {{QStringLiteral("T"), conv::Int(codTipOper)}}).toLongLong() > 0)
    editavel = false;
  if (editavel) {
    if (!metas_) metas_ = new TdmMetasONLine(this);
    QString liberador, situacao;
    metas_->SituacaoLiberacao(Numero, liberador, origem, false, situacao);
    if (situacao != QStringLiteral("Sem Solicitação") && situacao != QStringLiteral("Pendente") && !situacao.isEmpty()) {
      editavel = false;
      legenda += QStringLiteral("-Liberação ") + situacao;
    }
  }
  Editavel = editavel;
  setWindowTitle(legenda);
  queRateio->RequestLive = editavel;
  griRateio->setEditTriggers(editavel ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                            QAbstractItemView::AnyKeyPressed
                                      : QAbstractItemView::NoEditTriggers);
  btnAplicar->setVisible(editavel);
  gbCriterio->setVisible(editavel);
  pgcRateio->setTabVisible(pgcRateio->indexOf(tabDados), editavel);
  // Read-only: the summary grids greyed, the navigators only move.
  for (TTovGrade* g : {griNat, griCR, griProj}) {
    if (!editavel) g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette p = g->palette();
    p.setColor(QPalette::Base, editavel ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
    g->setPalette(p);
  }
  for (TDBNavegador* n : {dbnRateio, dbnNat, dbnCR, dbnProj}) SoNavegacao(n, editavel);
}

void TfrmRateio::LimpaRateio() {
  Numero = 0;
  queRateio->Close();
  queRateio->ParamByName(QStringLiteral("ORIGEM")).SetValue(QString());
  queRateio->ParamByName(QStringLiteral("NUFIN")).SetValue(0);
  queRateio->Open();
  TotalRateado = 0;
  MostraTotais();
}

void TfrmRateio::MostraTotais() {
  const double v = ValorDocumento.Valor();
  const double t = TotalRateado;
  const double rateado = num::Dec(t).Vezes(ValorDocumento).Dividido(num::Decimal::Inteiro(100)).Valor();
  lblRateado->setText(QStringLiteral("Rateado: ") + Formata("##0.000000", t) + QStringLiteral("%   R$ ") +
                      Formata("###,###,##0.00", rateado));
  lblARatear->setText(QStringLiteral("A Ratear: ") + Formata("##0.000000", 100 - t) + QStringLiteral("%   R$ ") +
                      Formata("###,###,##0.00", (num::Dec(v) - num::Dec(rateado)).Valor()));
}

// ---- typing -------------------------------------------------------------------------------------

void TfrmRateio::PercentualValidate(db::DataSet& d, double percentual) {
  if (percentual == 0) throw Exception(QStringLiteral("Percentual deve ser informado."));
  const double maximo = 100 - (TotalRateado - PercInicial);
  if (Arred(maximo - percentual, 2) < 0) {
    ui::ShowMessage(QStringLiteral("O valor máximo é: ") + Formata("0.00", maximo) + QLatin1Char('%'));
    throw EAbort();
  }
  if (&d == queRateio) d.FieldByName(QStringLiteral("PERCRATEIO")).SetValue(percentual);
}

void TfrmRateio::ValorSetText(db::DataSet& d, const QString& texto) {
  if (texto.trimmed().isEmpty()) return;
  const num::Decimal v = ValorDocumento;
  if (v == num::Decimal()) return;
  const num::Decimal digitado = num::Dec(os::StrToFloat(texto.trimmed()));
  const num::Decimal c = num::Dec(TotalRateado).Vezes(v).Dividido(num::Decimal::Inteiro(100)) -
                         num::Dec(PercInicial).Vezes(v).Dividido(num::Decimal::Inteiro(100));
  if ((v - c - digitado).Arredonda(2) < num::Decimal()) {
    ui::ShowMessage(QStringLiteral("O valor máximo é: ") + Formata("0.00", (v - c).Valor()));
    throw EAbort();
  }
  d.FieldByName(QStringLiteral("PERCRATEIO"))
      .SetValue(digitado.Dividido(v).Vezes(num::Decimal::Inteiro(100)).Arredonda(6).Valor());
}

// ---- summary tables ------------------------------------------------------------------------------

void TfrmRateio::PreencheResumos() {
  db::MemoryTable* tabelas[3] = {memNat, memCR, memProj};
  QList<qint64> codigos[3];
  for (int i = 0; i < 3; ++i) {
    if (tabelas[i]->Active()) tabelas[i]->Close();
    tabelas[i]->Open();
    SomaResumo[i] = 0;
  }
  int linhas = 0;
  if (queRateio->Active()) {
    queRateio->DisableControls();
    for (queRateio->First(); !queRateio->Eof(); queRateio->Next()) {
      ++linhas;
      const double perc = queRateio->FieldByName(QStringLiteral("PERCRATEIO")).AsFloat();
      for (int i = 0; i < 3; ++i) {
        const qint64 cod = queRateio->FieldByName(QLatin1String(kCodigos[i])).AsInteger();
        if (cod == 0) continue;
        db::MemoryTable& m = *tabelas[i];
        auto b = m.BeforePost;
        m.BeforePost = nullptr;
        auto bi = m.BeforeInsert;
        m.BeforeInsert = nullptr;
        auto v = m.FieldByName(QStringLiteral("PERCRATEIO")).OnValidate;
        m.FieldByName(QStringLiteral("PERCRATEIO")).OnValidate = nullptr;
        if (m.Locate(QStringLiteral("CODIGO"), {cod})) {
          m.Edit();
        } else {
          codigos[i] << cod;
          m.Append();
          m.FieldByName(QStringLiteral("CODIGO")).SetValue(cod);
          m.FieldByName(QStringLiteral("PERCRATEIO")).SetValue(0.0);
        }
        m.FieldByName(QStringLiteral("PERCRATEIO"))
            .SetValue((num::Dec(m.FieldByName(QStringLiteral("PERCRATEIO")).AsFloat()) + num::Dec(perc)).Valor());
        m.Post();
        m.BeforePost = b;
        m.BeforeInsert = bi;
        m.FieldByName(QStringLiteral("PERCRATEIO")).OnValidate = v;
        SomaResumo[i] = (num::Dec(SomaResumo[i]) + num::Dec(perc)).Valor();
      }
    }
    queRateio->First();
    queRateio->EnableControls();
  }
  const int combinacoes = qMax<qsizetype>(1, codigos[1].size()) * codigos[0].size() * qMax<qsizetype>(1, codigos[2].size());
  if (combinacoes != linhas) {
    for (db::MemoryTable* m : tabelas) {
      m->EmptyTable();
      m->Close();
    }
    ResumosAbertos = false;
    throw Exception(QStringLiteral("Este rateio não é uma combinação, não pode ser exibido nas abas de resumo."));
  }
  for (db::MemoryTable* m : tabelas) m->SortOnFields(QStringLiteral("CODIGO"));
  ResumosAbertos = true;
}

void TfrmRateio::ResumoBeforePost(db::DataSet& d) {
  if (d.FieldByName(QStringLiteral("CODIGO")).AsInteger() == 0) {
    if (&d == memNat) throw Exception(QStringLiteral("A Natureza deve ser informada."));
    if (&d == memCR) throw Exception(QStringLiteral("O Centro de Resultado deve ser informado."));
    throw Exception(QStringLiteral("O Projeto deve ser informado."));
  }
  const double perc = d.FieldByName(QStringLiteral("PERCRATEIO")).AsFloat();
  if (perc == 0) throw Exception(QStringLiteral("O Percentual deve ser informado."));
  TotalRateado = (num::Dec(TotalRateado) + num::Dec(perc) - num::Dec(PercInicial)).Valor();
  const int i = &d == memNat ? 0 : &d == memCR ? 1 : 2;
  SomaResumo[i] = TotalRateado;
  ++Alteracoes;
  ResultadoSujo = true;
  PercInicial = perc;
  MostraTotais();
}

void TfrmRateio::RemontaRateio() {
  QList<QPair<qint64, double>> tabelas[3];
  db::MemoryTable* mems[3] = {memNat, memCR, memProj};
  for (int i = 0; i < 3; ++i) {
    if (!mems[i]->Active()) continue;
    for (mems[i]->First(); !mems[i]->Eof(); mems[i]->Next())
      tabelas[i].append({mems[i]->FieldByName(QStringLiteral("CODIGO")).AsInteger(),
                         mems[i]->FieldByName(QStringLiteral("PERCRATEIO")).AsFloat()});
  }
  QList<int> cheias;
  for (int i = 0; i < 3; ++i)
    if (!tabelas[i].isEmpty()) cheias << i;
  struct TLinhaRateio {
    qint64 cod[3] = {0, 0, 0};
    num::Decimal perc;
  };
  QList<TLinhaRateio> linhas{TLinhaRateio{}};
  bool primeira = true;
  for (int i : cheias) {
    QList<TLinhaRateio> novas;
    for (const TLinhaRateio& l : linhas)
      for (const auto& [cod, perc] : tabelas[i]) {
        TLinhaRateio n = l;
        n.cod[i] = cod;
        n.perc = primeira ? num::Dec(perc) : num::Dec(perc).Vezes(l.perc).Dividido(num::Decimal::Inteiro(100));
        novas << n;
      }
    linhas = novas;
    primeira = false;
  }
  if (cheias.isEmpty()) linhas.clear();
  QList<gravaRateio::TLinha> gravar;
  for (const TLinhaRateio& l : linhas) gravar.append({{l.cod[0], l.cod[1], l.cod[2]}, l.perc});
  gravaRateio::RegravaLinhas(DmRateio(), Con(), Tipo, Numero, gravar);
  Alteracoes = 0;
  for (db::MemoryTable* m : mems) {
    m->EmptyTable();
    m->Close();
  }
  ResumosAbertos = false;
  TotalRateado = TotalGravado();
  AbreLinhas();
  ResultadoSujo = true;
}

// ---- pages -----------------------------------------------------------------------------------------

bool TfrmRateio::MudaPagina(int pagina) {
  auto emEdicao = [](db::DataSet* d) { return d && d->Active() && conv::EmEdicao(*d); };
  if (emEdicao(queRateio) || emEdicao(memNat) || emEdicao(memCR) || emEdicao(memProj)) {
    ui::ShowMessage(QStringLiteral("Confirme os dados primeiro."));
    return false;
  }
  QWidget* destino = pgcRateio->widget(pagina);
  if (db::MemoryTable* m = ResumoDaPagina(pagina)) {
    if (!ResumosAbertos) {
      try {
        PreencheResumos();
      } catch (...) {
        paginaAtual_ = pgcRateio->indexOf(tabManutencao);
        QSignalBlocker b(pgcRateio);
        pgcRateio->setCurrentIndex(paginaAtual_);
        throw;
      }
    }
    TotalRateado = SomaResumo[m == memNat ? 0 : m == memCR ? 1 : 2];
    MostraTotais();
  } else if (destino == tabManutencao && ResumosAbertos) {
    if (Editavel) RemontaRateio();
    TotalRateado = TotalGravado();
    MostraTotais();
  } else if (destino == tabResultado && ResultadoSujo) {
    RateioNatureza(Numero);
  }
  paginaAtual_ = pagina;
  if (pgcRateio->currentIndex() != pagina) {
    QSignalBlocker b(pgcRateio);
    pgcRateio->setCurrentIndex(pagina);
  }
  return true;
}

void TfrmRateio::RateioNatureza(qint64 numero) {
  ui::Ampulheta ampulheta;
  tvwResultado->clear();
  ResultadoSujo = false;
  // The tree's levels follow the columns' order in the grid.
  int posicao[3];
  for (int i = 0; i < 3; ++i) {
    db::Field* f = queRateio->Active() ? queRateio->FindField(QLatin1String(kCodigos[i])) : nullptr;
    posicao[i] = f ? queRateio->PosicaoCampo(*f) : i;
  }
  int* ordem = ordemNiveis_;
  for (int i = 0; i < 3; ++i) ordem[i] = i;
  std::sort(ordem, ordem + 3, [&](int a, int b) { return posicao[a] < posicao[b]; });
  auto grupos = [&](int nivel, qint64 codIni, qint64 codMeio) {
    const TDimensao& d = kDimensoes[ordem[nivel]];
    QString sql = QStringLiteral("SELECT SUM(R.PERCRATEIO) AS TOTAL, R.COD%1 AS CODIGO, N.%2 AS DESCRICAO"
                                 " FROM TGFRAT R, %3 N WHERE R.ORIGEM = :ORIGEM AND R.NUFIN = :NUFIN AND R.COD%1 = N.COD%1")
                      .arg(QLatin1String(d.sufixo), QLatin1String(d.descricao), QLatin1String(d.tabela));
    conv::Binds b{{QStringLiteral("ORIGEM"), conv::Txt(QString(Tipo))}, {QStringLiteral("NUFIN"), conv::Int(numero)}};
    if (nivel >= 1) {
      sql += QStringLiteral(" AND R.COD%1 = :CODINI").arg(QLatin1String(kDimensoes[ordem[0]].sufixo));
      b.append({QStringLiteral("CODINI"), conv::Int(codIni)});
    }
    if (nivel >= 2) {
      sql += QStringLiteral(" AND R.COD%1 = :CODMEIO").arg(QLatin1String(kDimensoes[ordem[1]].sufixo));
      b.append({QStringLiteral("CODMEIO"), conv::Int(codMeio)});
    }
    sql += QStringLiteral(" GROUP BY R.COD%1, N.%2 ORDER BY N.%2").arg(QLatin1String(d.sufixo), QLatin1String(d.descricao));
    QList<TGrupo> r;
    for (const QVariantMap& l : conv::Linhas(Con(), sql, b))
      r.append({conv::Inteiro(l, "CODIGO"), conv::Texto(l, "DESCRICAO"), conv::Numero(l, "TOTAL")});
    return r;
  };
  auto icone = [](int i) {
    QPixmap p(8, 8);
    p.fill(TGraficoPizza::Cor(i));
    return QIcon(p);
  };
  // Codes in their level's mask.
  auto codigo = [&ordem](int nivel, qint64 cod) {
    return TextoHierarquico(DmRateio(), QLatin1String(kCodigos[ordem[nivel]]), cod);
  };
  auto* total = new QTreeWidgetItem(tvwResultado, {QStringLiteral("Total")});
  total->setData(0, Qt::UserRole, 0);
  const QList<TGrupo> n1 = grupos(0, 0, 0);
  for (int i = 0; i < n1.size(); ++i) {
    auto* a = new QTreeWidgetItem(total, {n1[i].descricao + QStringLiteral("-") + codigo(0, n1[i].codigo)});
    a->setIcon(0, icone(i));
    a->setData(0, Qt::UserRole, 1);
    a->setData(0, Qt::UserRole + 1, n1[i].codigo);
    a->setData(0, Qt::UserRole + 3, n1[i].total);
    const QList<TGrupo> n2 = grupos(1, n1[i].codigo, 0);
    for (int j = 0; j < n2.size(); ++j) {
      auto* b = new QTreeWidgetItem(a, {QString::fromUtf8(kDimensoes[ordem[1]].titulo) + QStringLiteral(" - ") +
                                        n2[j].descricao + QStringLiteral("-") + codigo(1, n2[j].codigo)});
      b->setIcon(0, icone(j));
      b->setData(0, Qt::UserRole, 2);
      b->setData(0, Qt::UserRole + 1, n1[i].codigo);
      b->setData(0, Qt::UserRole + 2, n2[j].codigo);
      b->setData(0, Qt::UserRole + 3, n2[j].total);
      const QList<TGrupo> n3 = grupos(2, n1[i].codigo, n2[j].codigo);
      if (n3.size() == 1 && n3.first().codigo == 0) continue;
      for (int k = 0; k < n3.size(); ++k) {
        auto* c = new QTreeWidgetItem(b, {QString::fromUtf8(kDimensoes[ordem[2]].titulo) + QStringLiteral(" - ") +
                                          n3[k].descricao + QStringLiteral("-") + codigo(2, n3[k].codigo)});
        c->setIcon(0, icone(k));
        c->setData(0, Qt::UserRole, 3);
        c->setData(0, Qt::UserRole + 3, n3[k].total);
      }
    }
  }
  total->setExpanded(true);
  tvwResultado->setCurrentItem(total);
  tvwResultadoChange(total);
}

void TfrmRateio::tvwResultadoChange(QTreeWidgetItem* no) {
  if (!no) return;
  const int nivel = no->data(0, Qt::UserRole).toInt();
  // The root shows level 1; a level-1 node its level-2 groups; a level-2
  // or level-3 node the level-3 groups of its level-2 node.
  QTreeWidgetItem* pai = nivel == 3 ? no->parent() : no;
  const int mostrado = qMin(nivel, 2);
  QList<QPair<QString, double>> v;
  for (int i = 0; pai && i < pai->childCount(); ++i)
    v.append({pai->child(i)->text(0), pai->child(i)->data(0, Qt::UserRole + 3).toDouble()});
  const QString titulo = QString::fromUtf8(kDimensoes[ordemNiveis_[mostrado]].titulo);
  if (nivel == 0)
    grfPizza->Define(QStringLiteral("Total por ") + titulo, v);
  else
    grfPizza->Define(titulo + QStringLiteral(" (") + pai->text(0) + QStringLiteral(")"), v);
}

// ---- criterion ---------------------------------------------------------------------------------------

void TfrmRateio::edtCriterioExit() {
  const QString t = edtCriterio->text().trimmed();
  if (t.isEmpty()) return;
  bool ok = false;
  const qint64 cod = t.toLongLong(&ok);
  if (!ok || Con().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCRI WHERE CODCRITERIO = :C"),
                               {{QStringLiteral("C"), conv::Int(cod)}}).toLongLong() == 0) {
    ui::ShowMessage(QStringLiteral("Código Não encontrado"));
    edtCriterio->clear();
  }
}

void TfrmRateio::btnAplicarClick() {
  if (edtNumero->text().trimmed().isEmpty()) throw Exception(QStringLiteral("Selecione uma nota primeiro."));
  if (edtCriterio->text().trimmed().isEmpty()) {
    edtCriterio->setFocus();
    throw Exception(QStringLiteral("Selecione o critério para ser aplicado."));
  }
  const qint64 criterio = edtCriterio->text().trimmed().toLongLong();
  const int pagina = pgcRateio->currentIndex();
  if (db::MemoryTable* m = ResumoDaPagina(pagina)) {
    const int i = m == memNat ? 0 : m == memCR ? 1 : 2;
    const QString cod = QLatin1String(kCodigos[i]);
    const QList<QVariantMap> l = conv::Linhas(
        Con(), QStringLiteral("SELECT %1 AS CODIGO, SUM(PERCRATEIO) AS PERC FROM TGFRAT WHERE ORIGEM = 'C' AND NUFIN = :C"
                              " AND %1 <> 0 GROUP BY %1 ORDER BY %1").arg(cod),
        {{QStringLiteral("C"), conv::Int(criterio)}});
    if (l.isEmpty()) {
      static const char* nomes[3] = {"Natureza", "C.Resultado", "Projeto"};
      throw Exception(QStringLiteral("Não encontramos ") + QLatin1String(nomes[i]) + QStringLiteral(" neste critério."));
    }
    m->EmptyTable();
    auto b = m->BeforePost;
    m->BeforePost = nullptr;
    auto v = m->FieldByName(QStringLiteral("PERCRATEIO")).OnValidate;
    m->FieldByName(QStringLiteral("PERCRATEIO")).OnValidate = nullptr;
    auto bi = m->BeforeInsert;
    m->BeforeInsert = nullptr;
    double soma = 0;
    for (const QVariantMap& r : l) {
      m->Append();
      m->FieldByName(QStringLiteral("CODIGO")).SetValue(conv::Inteiro(r, "CODIGO"));
      m->FieldByName(QStringLiteral("PERCRATEIO")).SetValue(conv::Numero(r, "PERC"));
      m->Post();
      soma += conv::Numero(r, "PERC");
    }
    m->BeforePost = b;
    m->BeforeInsert = bi;
    m->FieldByName(QStringLiteral("PERCRATEIO")).OnValidate = v;
    SomaResumo[i] = TotalRateado = soma;
    ++Alteracoes;
    ResultadoSujo = true;
    MostraTotais();
    return;
  }
  queRateio->Close();
  auto* dmc = dynamic_cast<TdmCriterioRateioFinanceiro*>(&RegistroDmCriterioRateio::Instancia());
  if (!dmc) throw Exception(QStringLiteral("Rateio por critério indisponível."));
  dmc->RateiaPorCriterio(QString(Tipo), Numero, criterio);
  TotalRateado = TotalGravado();
  AbreLinhas();
  ++Alteracoes;
  ResultadoSujo = true;
  MostraTotais();
}

void TfrmRateio::DuplicaRateio(qint64 novoNumero) {
  QList<gravaRateio::TLinhaGravada> linhas;
  for (queRateio->First(); !queRateio->Eof(); queRateio->Next()) {
    auto i = [this](const char* col) { return queRateio->FieldByName(QLatin1String(col)).AsInteger(); };
    linhas.append({{i("CODNAT"), i("CODCENCUS"), i("CODPROJ")},
                   queRateio->FieldByName(QStringLiteral("PERCRATEIO")).AsFloat(),
                   i("CODCTACTB")});
  }
  try {
    gravaRateio::DuplicaLinhas(DmRateio(), Con(), Tipo, novoNumero, linhas);
  } catch (...) {
    ui::ShowMessage(QStringLiteral("Não foi possível duplicar o Critério de Rateio."));
    throw;
  }
}

// ---- exit -------------------------------------------------------------------------------------------

void TfrmRateio::ConfereSaida() {
  auto emEdicao = [](db::DataSet* d) { return d && d->Active() && conv::EmEdicao(*d); };
  if (emEdicao(queRateio) || emEdicao(memNat) || emEdicao(memCR) || emEdicao(memProj))
    throw Exception(QStringLiteral("Confirme ou cancele as informações do Rateio primeiro."));
  if (ResumoDaPagina(pgcRateio->currentIndex()))
    throw Exception(QStringLiteral("Para sair voce deve estar na aba de Manutenção."));
  const double t = Arred(TotalRateado, 2);
  if (t != 0 && t != 100) throw Exception(QStringLiteral("O Título deve ser 100% rateado."));
}

bool TfrmRateio::VerificaTotal() {
  if (edtNumero->text().trimmed().isEmpty()) return true;
  TotalRateado = Arred(TotalGravado(), 2);
  if (TotalRateado == 0 || TotalRateado == 100) return true;
  const double valor = Tipo == QLatin1Char('C') ? 100 : ValorDocumento.Valor();
  ui::ShowMessage(QStringLiteral("O Total do rateio deve ser 0 ou ") + Formata("###,###,##0.00", valor) + QLatin1Char('.'));
  return false;
}

void TfrmRateio::RevalidaOrcamento() {
  if (!metas_) metas_ = new TdmMetasONLine(this);
  TDmTSI* dm = DmRateio();
  const QList<QVariantMap> l = conv::Linhas(Con(), QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :N"),
                                            {{QStringLiteral("N"), conv::Int(Numero)}});
  if (l.isEmpty() || !dm) return;
  const QVariantMap& f = l.first();
  auto d = [&f](const char* c) { return os::FromQDateTime(f.value(QLatin1String(c)).toDateTime()); };
  bool espera = false;
  metas_->ExcluiMovimentosOrcamento(Numero);
  metas_->LiberacaoSolicitada = false;
  try {
    metas_->RevalidaOrcamentoTitulo(Numero, static_cast<int>(conv::Inteiro(f, "CODTIPOPER")), static_cast<int>(conv::Inteiro(f, "CODEMP")),
                                    conv::Inteiro(f, "CODCENCUS"), conv::Inteiro(f, "CODNAT"), conv::Inteiro(f, "CODPROJ"),
                                    conv::Inteiro(f, "CODPARC"), 0, static_cast<int>(conv::Inteiro(f, "CODVEND")), d("DTNEG"),
                                    d("DTVENC"), d("DHMOV"), ValorDocumento.Valor(), true);
    if (metas_->LiberacaoSolicitada) {
      espera = true;
      ui::ShowMessage(QStringLiteral("Aguardando Liberação de Limites p/Meta/Orçamento."));
    }
  } catch (...) {
    espera = true;
  }
  gravaRateio::GravaValorOrcamento(dm, Con(), Numero, ValorDocumento, espera, conv::Numero(f, "VLRDESDOB") == 0);
}

void TfrmRateio::AtualizaEstFin() {
  if (Tipo != QLatin1Char('E') && Tipo != QLatin1Char('F')) return;
  if (edtNumero->text().trimmed().isEmpty()) return;
  const bool tem = TotalGravado() != 0 ||
                   Con().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFRAT WHERE ORIGEM = :O AND NUFIN = :N"),
                                     {{QStringLiteral("O"), conv::Txt(QString(Tipo))}, {QStringLiteral("N"), conv::Int(Numero)}})
                           .toLongLong() > 0;
  gravaRateio::MarcaRateado(DmRateio(), Con(), Tipo, Numero, tem);
}

bool TfrmRateio::btnSairClick() {
  ConfereSaida();
  if (Editavel && !VerificaTotal()) return false;
  if (Editavel && Tipo == QLatin1Char('F') && Alteracoes > 0) {
    Alteracoes = 0;
    if (RecDespTitulo == -1) RevalidaOrcamento();
  }
  return true;
}

bool TfrmRateio::PodeFechar() {
  if (fechando_) return true;
  bool ok = false;
  Protegido([&] { ok = btnSairClick(); });
  if (!ok) return false;
  fechando_ = true;
  Ignora("TfrmRateio::PodeFechar", "the flag follows on the next exit", [this] { AtualizaEstFin(); });
  queRateio->Close();
  for (db::MemoryTable* m : {memNat, memCR, memProj})
    if (m->Active()) {
      m->EmptyTable();
      m->Close();
    }
  return true;
}

void TfrmRateio::reject() {
  // Embedded in another window (the criteria) it is never closed by Esc.
  if (!isWindow()) return;
  if (PodeFechar()) TfTovOkCan::reject();
}

void TfrmRateio::closeEvent(QCloseEvent* e) {
  if (!PodeFechar()) {
    e->ignore();
    return;
  }
  TfTovOkCan::closeEvent(e);
}

// ---- the service of earlier screens ---------------------------------------------------------------

namespace frmRateio {

class TServicoRateioFinanceiro : public TServicoRateio {
 public:
  using TServicoRateio::TServicoRateio;
  bool TemJanela() const override { return true; }
  void MostraRateio(QWidget* dono, const QString& tipo, qint64 numero, bool editavel) override {
    TfrmRateio janela(dono);
    janela.Numero = numero;
    janela.AbreRateio(tipo, editavel);
    janela.exec();
  }
};

}  // namespace frmRateio

void RegistraRateio() {
  RegistroRateio::Registra([] { return new frmRateio::TServicoRateioFinanceiro(QCoreApplication::instance()); });
}
