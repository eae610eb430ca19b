#include "finance/collection/forms/frmGerCobr.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/frmFiltros.h"
#include "base/rotinas.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IJanelasCobranca.h"
#include "finance/collection/forms/colunasLista.h"
#include "finance/collection/forms/frmReneTit.h"
#include "finance/settlement/frmTitDistParc.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Regional.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/JanelaPrincipal.h"
#include "platform/ui/Mensagens.h"

namespace frmGerCobr {

using num::Decimal;

QString TextoGC(const char* t) { return QString::fromUtf8(t); }
QString ValorGC(const Decimal& v) { return os::FormatFloat(QStringLiteral("#,##0.00"), v.Arredonda(2).Valor()); }
QDate DataGC(const QLineEdit* e) {
  const QString t = e->text().trimmed();
  if (QString(t).remove(QLatin1Char('/')).trimmed().isEmpty()) return {};
  const QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
  if (!d.isValid()) throw Exception(TextoGC("Data inválida: ") + t);
  return d;
}
using TColunaGC = colunasLista::TColuna;
const QList<TColunaGC>& ColunasAgrupado() {
  static const QList<TColunaGC> c = {
      {"CODPARC", "Código Parceiro", db::FieldType::Integer},  {"NOMEPARC", "Nome Parceiro", db::FieldType::String},
      {"TOT_JUR", "Total Juro", db::FieldType::Float},         {"TOT_MULTA", "Total Multa", db::FieldType::Float},
      {"TOT_DESD", "Total Desdobramento", db::FieldType::Float}, {"TOT_DESPCART", "Total Cartório", db::FieldType::Float},
      {"TOT_DJM", "Total c/ Juros + Multa + Cartório", db::FieldType::Float},
      {"TOT_QTDTIT", "Total de Títulos", db::FieldType::Integer}, {"MINVENC", "Primeiro Vencimento", db::FieldType::Date},
  };
  return c;
}
const QList<TColunaGC>& ColunasChamadas() {
  static const QList<TColunaGC> c = {
      {"NUREL", "Número Único", db::FieldType::Integer},      {"NOMEUSUARIO", "Nome Usuário", db::FieldType::String},
      {"PENDENTE", "Pend.", db::FieldType::String},           {"TIPCHAM", "Tipo Chamada", db::FieldType::String},
      {"DHCHAMADA", "Atendimento", db::FieldType::DateTime},  {"DHPROXCHAM", "Próximo Contato", db::FieldType::DateTime},
      {"NOMECONTATO", "Nome do Contato", db::FieldType::String}, {"DESCHIST", "Histórico", db::FieldType::String},
      {"COMENTARIOS", "Comentários", db::FieldType::String},  {"COMENTARIOS2", "Comentários 2", db::FieldType::String},
      {"CODCONTATO", "Contato", db::FieldType::Integer},      {"CODHIST", "Cód.Hist.", db::FieldType::Integer},
      {"CODATENDENTE", "Atendente", db::FieldType::Integer},  {"CODUSU", "Executante", db::FieldType::Integer},
      {"CODPARC", "Cód.Parceiro", db::FieldType::Integer},    {"NOMEP", "Nome Parceiro", db::FieldType::String},
  };
  return c;
}
void PreparaTabela(db::MemoryTable& t, const QList<TColunaGC>& colunas) {
  colunasLista::AdicionaCampos(t, colunas, 80, 18);
  t.Open();
}
void EncheTabela(db::MemoryTable& t, const QList<TColunaGC>& colunas, const QList<QVariantMap>& linhas) {
  t.Close();
  t.Open();
  for (const QVariantMap& l : linhas) {
    t.Append();
    for (const TColunaGC& c : colunas) {
      const QVariant v = l.value(QLatin1String(c.nome));
      if (conv::Nulo(v)) continue;
      t.FieldByName(QLatin1String(c.nome)).SetValue(v);
    }
    t.Post();
  }
  t.First();
}
TTovGrade* NovaGrade(QWidget* pai, db::MemoryTable* t, const char* nome) {
  auto* g = new TTovGrade(pai);
  g->setObjectName(QLatin1String(nome));
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionMode(QAbstractItemView::MultiSelection);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->SetDataSet(t);
  return g;
}

}  // namespace frmGerCobr

using namespace frmGerCobr;

TfrmGerCobr::TfrmGerCobr(QWidget* parent) : TfrmCalcJuros(parent) {
  setObjectName(QStringLiteral("frmGerCobr"));
  setWindowTitle(TextoGC("Gerência de Cobrança"));
  TDmTSI& dm = DmTSI();
  Modo = cobranca::CarregaModo(dm, false);
  popEnviarTituloParaPDD->setVisible(false);
  btnPreferencia->setEnabled(false);
  mnuFormName->setText(QStringLiteral("TfrmGerCobr"));

  chkAgrParc = new QCheckBox(TextoGC("Agrupar por parceiro"), this);
  layoutPrincipal->insertWidget(1, chkAgrParc);
  // The grouped list shares the place of the title list.
  queAgruParc = new db::MemoryTable(this);
  queAgruParc->setObjectName(QStringLiteral("queAgruParc"));
  PreparaTabela(*queAgruParc, ColunasAgrupado());
  griAgrupado = NovaGrade(this, queAgruParc, "griAgrupado");
  griAgrupado->setVisible(false);
  layoutTitulos->Carrega(QStringLiteral("FRMGERCOBR"));
  layoutAgrupado = new colunasLista::TLayoutLista(*griAgrupado, QStringLiteral("FRMGERCOBR1"));
  // The grouped list shares the title list's direction.
  colunasLista::LigaOrdenacao(*griAgrupado, OrdemAgrupado, Ascendente, [this] { btnAplicarClick(); },
                              [this](const std::function<void()>& f) { Protegido(f); });
  const int pos = layoutPrincipal->indexOf(griTitulos);
  auto* divisor = new QSplitter(Qt::Vertical, this);
  layoutPrincipal->removeWidget(griTitulos);
  auto* listas = new QWidget(divisor);
  auto* ll = new QVBoxLayout(listas);
  ll->setContentsMargins(0, 0, 0, 0);
  griTitulos->setParent(listas);
  griAgrupado->setParent(listas);
  ll->addWidget(griTitulos);
  ll->addWidget(griAgrupado);

  // ---- calls ----
  auto* tel = new QGroupBox(TextoGC("Telemarketing"), divisor);
  auto* lt = new QVBoxLayout(tel);
  auto* filtros = new QHBoxLayout;
  auto* per = new QGroupBox(TextoGC("Período de Próximo Contato"), tel);
  auto* lp = new QHBoxLayout(per);
  datIni = new QLineEdit(per);
  datFim = new QLineEdit(per);
  for (QLineEdit* d : {datIni, datFim}) {
    d->setInputMask(QStringLiteral("99/99/9999;_"));
    d->setMaximumWidth(110);
  }
  lp->addWidget(new QLabel(TextoGC("De:"), per));
  lp->addWidget(datIni);
  lp->addWidget(new QLabel(TextoGC("Até:"), per));
  lp->addWidget(datFim);
  filtros->addWidget(per);
  auto* mostrar = new QGroupBox(TextoGC(" Mostrar: "), tel);
  auto* lm = new QHBoxLayout(mostrar);
  chkResolvidos = new QCheckBox(TextoGC("Resolvidos"), mostrar);
  chkPendentes = new QCheckBox(TextoGC("Pendentes"), mostrar);
  chkPendentes->setChecked(true);
  lm->addWidget(chkResolvidos);
  lm->addWidget(chkPendentes);
  filtros->addWidget(mostrar);
  btnAplicarTel = new QPushButton(TextoGC("Aplicar"), tel);
  btnFiltrarTel = new QPushButton(TextoGC("Filtros"), tel);
  btnAgenda = new QPushButton(TextoGC("Agen&da"), tel);
  btnIncluiTel = new QPushButton(TextoGC("Incluir Chamada"), tel);
  btnAlteraTel = new QPushButton(TextoGC("Alterar Chamada"), tel);
  btnExcluiTel = new QPushButton(TextoGC("Excluir Chamada"), tel);
  chkLigaTel = new QCheckBox(TextoGC("Ligar Tlmk ao parceiro"), tel);
  chkLigaTel->setChecked(true);
  for (QWidget* w :
       std::initializer_list<QWidget*>{btnAplicarTel, btnFiltrarTel, btnAgenda, btnIncluiTel, btnAlteraTel, btnExcluiTel, chkLigaTel})
    filtros->addWidget(w);
  filtros->addStretch(1);
  lt->addLayout(filtros);
  queTel = new db::MemoryTable(this);
  queTel->setObjectName(QStringLiteral("queTel"));
  PreparaTabela(*queTel, ColunasChamadas());
  queTel->FieldByName(QStringLiteral("TIPCHAM")).OnGetText = [](const db::Field& f, QString& texto, bool) {
    texto = cobranca::TextoTipoChamada(f.AsString());
  };
  queTel->FieldByName(QStringLiteral("PENDENTE")).OnGetText = [](const db::Field& f, QString& texto, bool) {
    texto = f.AsString().trimmed() == QLatin1String("S") ? TextoGC("Sim") : TextoGC("Não");
  };
  griTel = NovaGrade(tel, queTel, "griTel");
  griTel->setSelectionMode(QAbstractItemView::SingleSelection);
  layoutTel = new colunasLista::TLayoutLista(*griTel, QStringLiteral("FRMGERCOBRS"));
  colunasLista::LigaOrdenacao(*griTel, OrdemChamadas, AscendenteChamadas, [this] { btnAplicarTelClick(); },
                              [this](const std::function<void()>& f) { Protegido(f); });
  lt->addWidget(griTel, 1);
  layoutPrincipal->insertWidget(pos, divisor, 1);
  for (QPushButton* b : {btnAplicarTel, btnFiltrarTel, btnAgenda, btnIncluiTel, btnAlteraTel, btnExcluiTel}) b->setEnabled(false);

  PopPerAtend = new QAction(TextoGC("Filtrar período por data de atendimento"), this);
  PopPerAtend->setCheckable(true);
  griTel->setContextMenuPolicy(Qt::ActionsContextMenu);
  griTel->addAction(PopPerAtend);
  popAbreReneg = popMenu->addAction(TextoGC("Renegociar Título(s)"));
  bool i = false, a = false, e = false, p = false, esp = false;
  if (dm.CodUsuLogado != 0) {
    dm.PegaAcessoForm(QStringLiteral("TfrmReneTit"), i, a, e, p, esp);
    popAbreReneg->setVisible(i);
  }
  griAgrupado->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(griAgrupado, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pt) { popMenu->popup(griAgrupado->mapToGlobal(pt)); });

  auto* consultaTel = new TTovQuery(this, &dm.dba);
  cobranca::TFiltroChamadas vazio;
  consultaTel->SQL = cobranca::MontaChamadas(vazio, Modo).Sql.split(QLatin1Char('\n'));
  forFiltrosTel = new TforFiltros(this);
  forFiltrosTel->Query1 = consultaTel;
  forFiltrosTel->Inicializa(QStringLiteral("GC") + IntToStrZero(dm.CodUsuLogado, 4), TextoGC("Filtros para telemarketing"),
                            btnFiltrarTel);
  for (const auto& [texto, letra] : cobranca::OpcoesTipoChamada())
    forFiltrosTel->AdicionaOpcao(QStringLiteral("@%1='%2'").arg(texto, letra));

  connect(chkAgrParc, &QCheckBox::toggled, this, [this] { Protegido([this] { chkAgrParcClick(); }); });
  connect(btnAplicarTel, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarTelClick(); }); });
  connect(btnExcluiTel, &QPushButton::clicked, this, [this] { Protegido([this] { btnExcluiTelClick(); }); });
  connect(btnFiltrarTel, &QPushButton::clicked, this, [this] {
    Protegido([this] {
      if (forFiltrosTel->exec() == QDialog::Accepted) btnAplicarTelClick();
    });
  });
  connect(btnAgenda, &QPushButton::clicked, this, [this] { Protegido([this] { btnAgendaClick(); }); });
  connect(btnIncluiTel, &QPushButton::clicked, this, [this] { Protegido([this] { AbreChamada(true); }); });
  connect(btnAlteraTel, &QPushButton::clicked, this, [this] { Protegido([this] { AbreChamada(false); }); });
  connect(griTel, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { AbreChamada(false); }); });
  // The dialogs live in the partner card: without them the calls are only listed.
  const bool dialogos = RegistroJanelasCobranca::Registrado() && RegistroJanelasCobranca::Instancia().TemAtendimentos();
  btnIncluiTel->setVisible(dialogos);
  btnAlteraTel->setVisible(dialogos);
  connect(popAbreReneg, &QAction::triggered, this, [this] { Protegido([this] { popAbreRenegClick(); }); });
  connect(griTitulos, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { griTitulosDblClick(); }); });
  connect(griAgrupado, &QAbstractItemView::doubleClicked, this, [this] {
    if (Modo.Cobrador) Protegido([this] { TitulosDosParceirosCobrador(); });
  });
  connect(chkLigaTel, &QCheckBox::toggled, this, [this] { Protegido([this] { btnAplicarTelClick(); }); });
  connect(PopPerAtend, &QAction::toggled, this, [per](bool v) {
    per->setTitle(v ? TextoGC(" Período de Atendimento: ") : TextoGC(" Período de Próximo Contato: "));
  });
  auto segue = [this] {
    if (chkLigaTel->isChecked()) Protegido([this] { btnAplicarTelClick(); });
  };
  connect(griTitulos->selectionModel(), &QItemSelectionModel::currentRowChanged, this, segue);
  connect(griAgrupado->selectionModel(), &QItemSelectionModel::currentRowChanged, this, segue);
  if (Modo.Filtrada) {
    Ascendente = Modo.Cobrador;
    chkLigaTel->setEnabled(false);
    chkAgrParc->setVisible(false);
    radReceitas->setChecked(true);
    radReceitas->parentWidget()->setVisible(false);
    CondicaoExtra = cobranca::CondicaoTitulosCobrador(Modo, ParametrosExtra);
  }
  CarregaPreferencias();
}

TfrmGerCobr::~TfrmGerCobr() = default;

void TfrmGerCobr::CarregaPreferencias() {
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, QStringLiteral("GerCobr"), linhas);
  if (linhas.isEmpty()) return;
  QHash<QString, QString> v;
  for (const QString& l : linhas) {
    const int i = l.indexOf(QLatin1Char('='));
    if (i > 0) v[l.left(i)] = l.mid(i + 1);
  }
  chkPendentes->setChecked(TextoToBool(v.value(QStringLiteral("chkPendentes"))));
  chkResolvidos->setChecked(TextoToBool(v.value(QStringLiteral("chkResolvidos"))));
  PopPerAtend->setChecked(TextoToBool(v.value(QStringLiteral("PopPerAtend"))));
  popProxContato->setChecked(TextoToBool(v.value(QStringLiteral("popProxContato"))));
  if (popProxContato->isChecked()) perVencimento->setTitle(TextoGC(" Período para próximo contato: "));
  perInicio->setText(v.value(QStringLiteral("perVencimentoi")));
  perFim->setText(v.value(QStringLiteral("perVencimentof")));
}

void TfrmGerCobr::SalvaPreferencias() {
  TDmTSI& dm = DmTSI();
  dm.SalvarConfiguracao(dm.CodUsuLogado, QStringLiteral("GerCobr"),
                        {QStringLiteral("chkPendentes=") + BoolToSN(chkPendentes->isChecked()),
                         QStringLiteral("chkResolvidos=") + BoolToSN(chkResolvidos->isChecked()),
                         QStringLiteral("PopPerAtend=") + BoolToSN(PopPerAtend->isChecked()),
                         QStringLiteral("popProxContato=") + BoolToSN(popProxContato->isChecked()),
                         QStringLiteral("perVencimentoi=") + perInicio->text(),
                         QStringLiteral("perVencimentof=") + perFim->text()});
}

void TfrmGerCobr::closeEvent(QCloseEvent* e) {
  SalvaPreferencias();
  layoutAgrupado->Salva();
  layoutTel->Salva();
  TfrmCalcJuros::closeEvent(e);
}

qint64 TfrmGerCobr::ParceiroAtual() const {
  if (chkAgrParc->isChecked()) {
    const int r = griAgrupado->currentIndex().row();
    const int l = r >= 0 && r < Agrupados.size() ? r : 0;
    return Agrupados.isEmpty() ? 0 : Agrupados[l].value(QStringLiteral("CODPARC")).toLongLong();
  }
  const int r = griTitulos->currentIndex().row();
  const int l = r >= 0 && r < Titulos.size() ? r : 0;
  return Titulos.isEmpty() ? 0 : Titulos[l].value(QStringLiteral("CODPARC")).toLongLong();
}

void TfrmGerCobr::btnAplicarClick() {
  const QDate hoje = os::ToQDate(DmTSI().DataServidor());
  const QDate fim = cobranca::FimPadrao(DataGC(perFim), popProxContato->isChecked(), hoje);
  if (fim.isValid()) perFim->setText(fim.toString(QStringLiteral("dd/MM/yyyy")));
  cobranca::ConfereFim(fim, Modo.Filtrada, popProxContato->isChecked(), hoje);
  if (Modo.Cobrador) chkAgrParc->setChecked(true);
  if (!chkAgrParc->isChecked()) {
    TfrmCalcJuros::btnAplicarClick();
  } else {
    cobranca::TFiltroAgrupado f;
    f.RecDesp = radDespesas->isChecked() ? -1 : 1;
    f.Parceiro = pesParceiro->text().trimmed();
    f.Inicio = DataGC(perInicio);
    f.Fim = fim;
    f.ProximoContato = popProxContato->isChecked();
    f.ComJurosCalculados = chkJuros->isChecked();
    f.Ordem = OrdemAgrupado;
    f.Descendente = !Ascendente;
    // A cancelled filter leaves the grouped list unfiltered.
    if (forFiltros->TemFiltro()) {
      if (forFiltros->MontaCondicoes()) {
        f.CondicaoFiltro = forFiltros->Condicoes().join(QStringLiteral(" AND "));
        for (const auto& [nome, valor] : forFiltros->ParametrosCondicoes()) f.ParametrosFiltro << qMakePair(nome, valor.value);
      } else {
        f.FiltroCancelado = true;
      }
    }
    f.CondicaoExtra = CondicaoExtra;
    f.ParametrosExtra = ParametrosExtra;
    ui::Ampulheta ampulheta;
    Agrupados = renegociacao::Le(DmTSI().dba, cobranca::MontaAgrupado(f, Modo));
    FiltroAgrupado = f;
    EncheAgrupado();
  }
  // The grouped list prints in its place, under the desk's title.
  DadosImpressao = chkAgrParc->isChecked() ? queAgruParc : nullptr;
  TituloImpressao = chkAgrParc->isChecked() ? TextoGC("Gerência de Cobrança") : QString();
  const bool vazio = Titulos.isEmpty() && Agrupados.isEmpty();
  for (QPushButton* b : {btnAplicarTel, btnFiltrarTel, btnAgenda, btnIncluiTel}) b->setEnabled(!vazio);
  btnExclui->setEnabled(!vazio);
  btnExcluirNao->setEnabled(!vazio);
  btnCalcula->setEnabled(!vazio);
  btnOk->setEnabled(!Titulos.isEmpty() && DireitoEspecial);
  if (chkLigaTel->isChecked() && !vazio) btnAplicarTelClick();
}

void TfrmGerCobr::EncheAgrupado() {
  EncheTabela(*queAgruParc, ColunasAgrupado(), Agrupados);
  griAgrupado->clearSelection();
  griAgrupado->AplicaLayout();
  AtualizaTotais();
}

void TfrmGerCobr::AtualizaTotais() {
  if (!chkAgrParc || !chkAgrParc->isChecked()) {
    TfrmCalcJuros::AtualizaTotais();
    return;
  }
  const cobranca::TTotaisAgrupados t = cobranca::TotaisAgrupados(Agrupados);
  labQtde->setText(TextoGC("Qtde de Parceiros: ") + QString::number(t.Parceiros));
  labTotal->setText(TextoGC("Total Vlr. Desdob.: ") + ValorGC(t.Total));
  labJuros->setText(TextoGC("Total C/Juros+Multa+Cartório: ") + ValorGC(t.ComJuros));
}

void TfrmGerCobr::chkAgrParcClick() {
  const bool g = chkAgrParc->isChecked();
  griAgrupado->setVisible(g);
  griTitulos->setVisible(!g);
  Titulos.clear();
  Agrupados.clear();
  EncheLista();
  EncheAgrupado();
  btnAplicarClick();
}

void TfrmGerCobr::CarregaTitulosDosSelecionados() {
  QList<qint64> parceiros;
  for (const QModelIndex& i : griAgrupado->selectionModel()->selectedRows())
    if (i.row() < Agrupados.size()) parceiros << Agrupados[i.row()].value(QStringLiteral("CODPARC")).toLongLong();
  jurosMultas::TFiltro f;
  f.RecDesp = 1;
  f.ComJurosCalculados = chkJuros->isChecked();
  f.Fim = FiltroAgrupado.Fim;
  f.Inicio = FiltroAgrupado.Inicio;
  f.CondicaoExtra = cobranca::CondicaoParceiros(parceiros, f.ParametrosExtra);
  Titulos = renegociacao::Le(DmTSI().dba, jurosMultas::MontaLista(f));
  EncheLista();
}

void TfrmGerCobr::TitulosDosParceirosCobrador() {
  CarregaTitulosDosSelecionados();
  TfrmTitDistParc d(this);
  d.AtribuiDataSet(dsetSingle);
  TfrmTitDistParc::ExecutaModal(d);
}

void TfrmGerCobr::btnCalculaClick() {
  // The titles of the selected partners come to the title list.
  if (chkAgrParc->isChecked()) CarregaTitulosDosSelecionados();
  TfrmCalcJuros::btnCalculaClick();
  if (Modo.Filtrada) btnOkClick();
}

void TfrmGerCobr::btnOkClick() {
  TfrmCalcJuros::btnOkClick();
  btnAplicarClick();
}

void TfrmGerCobr::btnAplicarTelClick() {
  cobranca::TFiltroChamadas f;
  f.PorAtendimento = PopPerAtend->isChecked();
  f.Inicio = DataGC(datIni);
  f.Fim = DataGC(datFim);
  f.Pendentes = chkPendentes->isChecked();
  f.Resolvidos = chkResolvidos->isChecked();
  f.LigaParceiro = chkLigaTel->isChecked();
  f.Parceiro = ParceiroAtual();
  f.Ordem = OrdemChamadas;
  f.Descendente = !AscendenteChamadas;
  if (forFiltrosTel->TemFiltro()) {
    if (!forFiltrosTel->MontaCondicoes()) f.FiltroCancelado = true;
    f.CondicaoFiltro = forFiltrosTel->Condicoes().join(QStringLiteral(" AND "));
    for (const auto& [nome, valor] : forFiltrosTel->ParametrosCondicoes()) f.ParametrosFiltro << qMakePair(nome, valor.value);
  }
  Chamadas = renegociacao::Le(DmTSI().dba, cobranca::MontaChamadas(f, Modo));
  EncheChamadas();
  queTel->FieldByName(QStringLiteral("NOMEP")).Visible = !f.LigaParceiro;
  griTel->AplicaLayout();
}

void TfrmGerCobr::EncheChamadas() {
  EncheTabela(*queTel, ColunasChamadas(), Chamadas);
  btnExcluiTel->setEnabled(!Chamadas.isEmpty());
  btnAlteraTel->setEnabled(!Chamadas.isEmpty());
}

void TfrmGerCobr::AbreChamada(bool incluir) {
  if (!RegistroJanelasCobranca::Instancia().TemAtendimentos()) return;
  const bool vazio = Titulos.isEmpty() && Agrupados.isEmpty();
  if (vazio) throw Exception(TextoGC("Selecione um parceiro antes de inclui ou alterar."));
  const int r = griTel->currentIndex().row();
  if (!incluir && (r < 0 || r >= Chamadas.size())) return;
  bool i = true, a = true, e = false, p = false, esp = false;
  TDmTSI& dm = DmTSI();
  if (dm.CodUsuLogado != 0) dm.PegaAcessoForm(QStringLiteral("TfrmGerCobr"), i, a, e, p, esp);
  if (incluir && !i) throw Exception(TextoGC("Inclusão proibida pelo controle de acesso."));
  if (!incluir && !a) throw Exception(TextoGC("Alteração proibida pelo controle de acesso."));
  TJanelasCobranca::TAtendimento at;
  at.Parceiro = ParceiroAtual();
  at.NomeParceiro = dm.dba
                        .SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :C"),
                                     {{QStringLiteral("C"), conv::Int(at.Parceiro)}})
                        .toString();
  at.Titulo = Modo.Filtrada ? TextoGC("Cobrança") : TextoGC("Telemarketing");
  at.Cobranca = true;
  at.Incluir = incluir;
  if (!incluir) at.NuRel = Chamadas[r].value(QStringLiteral("NUREL")).toLongLong();
  if (Modo.Filtrada && !chkAgrParc->isChecked()) {
    const int t = griTitulos->currentIndex().row();
    if (t >= 0 && t < Titulos.size()) at.NuFin = Titulos[t].value(QStringLiteral("NUFIN")).toLongLong();
  }
  RegistroJanelasCobranca::Instancia().Atendimentos(this, at);
  btnAplicarTelClick();
}

void TfrmGerCobr::btnAgendaClick() {
  if (!RegistroJanelasCobranca::Instancia().TemAtendimentos()) {
    // Without the dialog the desk's own list shows the pending calls.
    PopPerAtend->setChecked(false);
    btnAplicarTelClick();
    return;
  }
  TJanelasCobranca::TAtendimento at;
  at.Parceiro = ParceiroAtual();
  at.NomeParceiro = DmTSI()
                        .dba
                        .SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :C"),
                                     {{QStringLiteral("C"), conv::Int(at.Parceiro)}})
                        .toString();
  at.Titulo = TextoGC("Agenda");
  at.Pendentes = chkPendentes->isChecked();
  at.Resolvidos = chkResolvidos->isChecked();
  at.Inicio = DataGC(datIni);
  at.Fim = DataGC(datFim);
  at.PorAtendimento = PopPerAtend->isChecked();
  RegistroJanelasCobranca::Instancia().Atendimentos(this, at);
  btnAplicarTelClick();
}

void TfrmGerCobr::btnExcluiTelClick() {
  const int r = griTel->currentIndex().row();
  if (r < 0 || r >= Chamadas.size()) return;
  bool i = false, a = false, e = true, p = false, esp = false;
  TDmTSI& dm = DmTSI();
  if (dm.CodUsuLogado != 0) dm.PegaAcessoForm(QStringLiteral("TfrmGerCobr"), i, a, e, p, esp);
  if (!e) throw Exception(TextoGC("Exclusão proibida pelo controle de acesso."));
  cobranca::ExcluiChamada(dm, Chamadas[r].value(QStringLiteral("NUREL")).toLongLong());
  Chamadas.removeAt(r);
  EncheChamadas();
}

QList<qint64> TfrmGerCobr::TitulosParaRenegociar() {
  if (chkAgrParc->isChecked()) {
    const qint64 parceiro = ParceiroAtual();
    if (parceiro == 0) return {};
    return cobranca::TitulosDoParceiro(DmTSI().dba, FiltroAgrupado, Modo, parceiro);
  }
  QList<qint64> r;
  for (const jurosMultas::TTitulo& t : Titulos) r << t.value(QStringLiteral("NUFIN")).toLongLong();
  return r;
}

void TfrmGerCobr::popAbreRenegClick() {
  const QList<qint64> nufins = TitulosParaRenegociar();
  if (nufins.isEmpty()) return;
  QWidget* w = ProcuraFormAberto(QStringLiteral("TfrmReneTit"));
  if (!w && ui::JanelaPrincipal()) w = ui::JanelaPrincipal()->AbreTelaPorClasse(QStringLiteral("TfrmReneTit"));
  auto* reneg = qobject_cast<TfrmReneTit*>(w);
  if (!reneg) throw Exception(TextoGC("Janela de renegociação não disponível."));
  reneg->AbreTitulos(nufins);
}

void TfrmGerCobr::griTitulosDblClick() {
  const int r = griTitulos->currentIndex().row();
  if (r < 0 || r >= Titulos.size()) return;
  ui::EnviaMensagemPrincipal(ui::MSG_TITULO_DUPLO_CLIQUE, this);
  if (QWidget* movFin = ProcuraFormAberto(QStringLiteral("TfrmMovFin"))) {
    ui::EnviaMensagem(movFin, ui::MSG_EXIBE_TITULO, 0, Titulos[r].value(QStringLiteral("NUFIN")).toLongLong(), this);
    movFin->show();
  }
}

void RegistraTelasGerCobr(TModeloMenu& modelo) {
  ui::RegistraClasse(QStringLiteral("TfrmGerCobr"), [](QWidget* p) -> QWidget* { return new TfrmGerCobr(p); });
  modelo.RegistraTela(15, kCodigoTelaGerCobr, {QStringLiteral("Financeiro"), TextoGC("Gerência de Cobrança")},
                      QStringLiteral("TfrmGerCobr"));
}
