#include "finance/collection/forms/frmCalJurMul.h"

#include <QAction>
#include <QSet>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/mascaras.h"
#include "finance/listasPesquisa.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/servicos/IDmTGF.h"
#include "base/frmFiltros.h"
#include "base/rotinas.h"
#include "base/report/relCab.h"
#include "base/security/modeloMenu.h"
#include "finance/collection/forms/colunasLista.h"
#include "finance/settlement/frmPrefJuros.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Regional.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/JanelaPrincipal.h"
#include "platform/ui/Mensagens.h"

namespace frmCalJurMul {

using num::Decimal;
using jurosMultas::TTitulo;

QString TextoJM(const char* t) { return QString::fromUtf8(t); }
QString ValorJM(const Decimal& v) { return os::FormatFloat(QStringLiteral("#,##0.00"), v.Arredonda(2).Valor()); }

using TColunaJM = colunasLista::TColuna;
// The grid's columns in their order.
const QList<TColunaJM>& ColunasJM() {
  static const QList<TColunaJM> c = {
      {"DTVENC", "Dt.Vencimento", db::FieldType::Date},        {"VLRDESDOB", "Valor Desdob.", db::FieldType::Float},
      {"VLRJURO", "Valor do Juro", db::FieldType::Float},      {"VLRMULTA", "Valor da Multa", db::FieldType::Float},
      {"JUROSMULTA", "Vlr+Juros+Multa+Cart", db::FieldType::Float}, {"DIASATRASO", "Atraso", db::FieldType::Integer},
      {"CODPARC", "Cód.Parceiro", db::FieldType::Integer},     {"NOMEPARC", "Nome do Parceiro", db::FieldType::String},
      {"RAMAL_TRAB", "Ramal Trab.", db::FieldType::String},     {"TELTRAB", "Telefone Trabalho", db::FieldType::String},
      {"FAX", "Celular/Fax", db::FieldType::String},            {"RAMAL", "Ramal", db::FieldType::String},
      {"TELEFONE", "Telefone", db::FieldType::String},          {"NUFIN", "Nro Único", db::FieldType::Integer},
      {"TIPJURO", "Tip.Juro", db::FieldType::String},           {"TIPMULTA", "Tip.Multa", db::FieldType::String},
      {"CODEMP", "Cód.Empresa", db::FieldType::Integer},        {"NUMNOTA", "Número Nota", db::FieldType::Integer},
      {"SERIENOTA", "Série", db::FieldType::String},            {"DTNEG", "Dt.Negociação", db::FieldType::Date},
      {"DESDOBRAMENTO", "Desdobramento", db::FieldType::String}, {"DHMOV", "Dt.Mov.", db::FieldType::DateTime},
      {"CODTIPOPER", "Cód.TOP", db::FieldType::Integer},        {"CODBCO", "Cód.Banco", db::FieldType::Integer},
      {"CODCTABCOINT", "Conta Bancária", db::FieldType::Integer}, {"CODNAT", "Cód.Nat", db::FieldType::Integer},
      {"CODCENCUS", "Centro de Resultado", db::FieldType::Integer}, {"CODPROJ", "Projeto", db::FieldType::Integer},
      {"CODTIPTIT", "Cód. Tipo do Título", db::FieldType::Integer}, {"VLRVENDOR", "Vlr.Vendor", db::FieldType::Float},
      {"VLRIRF", "Vlr.IRF", db::FieldType::Float},              {"VLRISS", "Vlr.ISS", db::FieldType::Float},
      {"VLRDESC", "Vlr.Desc", db::FieldType::Float},            {"VLRINSS", "Vlr.INSS", db::FieldType::Float},
      {"RECDESP", "Rec.Desp.", db::FieldType::Integer},         {"ORIGEM", "Origem", db::FieldType::String},
      {"DESCNAT", "Descrição Natureza", db::FieldType::String},  {"DESCCENCUS", "Descrição Centro de Resultado", db::FieldType::String},
      {"IDENTPROJ", "Identificação do Projeto", db::FieldType::String}, {"DESCTOP", "Descrição TOP", db::FieldType::String},
      {"DESCTIPTIT", "Descrição Tipo Título", db::FieldType::String}, {"NOSSONUM", "Nosso Número", db::FieldType::String},
      {"DESPCART", "Desp. Cartório", db::FieldType::Float},     {"PDD", "PDD", db::FieldType::String},
      {"VLRMULTANEGOC", "Valor da Multa Negociada", db::FieldType::Float},
      {"VLRJURONEGOC", "Valor do Juro Negociado", db::FieldType::Float},
      {"CARTAODESC", "Taxa Administradora", db::FieldType::Float},
  };
  return c;
}

QDate DataJM(const QLineEdit* e) {
  const QString t = e->text().trimmed();
  if (QString(t).remove(QLatin1Char('/')).trimmed().isEmpty()) return {};
  const QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
  if (!d.isValid()) throw Exception(TextoJM("Data inválida: ") + t);
  return d;
}

}  // namespace frmCalJurMul

using namespace frmCalJurMul;

TfrmCalcJuros::TfrmCalcJuros(QWidget* parent) : TfTovr1(parent) {
  setObjectName(QStringLiteral("frmCalJurMul"));
  setWindowTitle(TextoJM("Cálculo de Juros e Multas"));
  setAttribute(Qt::WA_DeleteOnClose);
  TDmTSI& dm = DmTSI();
  bool i = false, a = false, e = false, p = false;
  if (dm.CodUsuLogado != 0) dm.PegaAcessoForm(QStringLiteral("TfrmCalJurMul"), i, a, e, p, DireitoEspecial);

  layoutPrincipal = new QVBoxLayout(this);
  auto* topo = new QGridLayout;
  auto* grpRec = new QGroupBox(TextoJM("Calcular sobre:"), this);
  auto* lr = new QHBoxLayout(grpRec);
  radReceitas = new QRadioButton(TextoJM("Receitas"), grpRec);
  radDespesas = new QRadioButton(TextoJM("Despesas"), grpRec);
  radReceitas->setChecked(true);
  lr->addWidget(radReceitas);
  lr->addWidget(radDespesas);
  topo->addWidget(grpRec, 0, 0, 2, 1);
  perVencimento = new QGroupBox(TextoJM(" Período de Vencimento: "), this);
  auto* lp = new QHBoxLayout(perVencimento);
  perInicio = new QLineEdit(perVencimento);
  perInicio->setObjectName(QStringLiteral("perInicio"));
  perFim = new QLineEdit(perVencimento);
  perFim->setObjectName(QStringLiteral("perFim"));
  for (QLineEdit* d : {perInicio, perFim}) {
    d->setInputMask(QStringLiteral("99/99/9999;_"));
    d->setMaximumWidth(110);
  }
  lp->addWidget(perInicio);
  lp->addWidget(new QLabel(TextoJM("a"), perVencimento));
  lp->addWidget(perFim);
  topo->addWidget(perVencimento, 0, 1, 2, 1);
  topo->addWidget(new QLabel(TextoJM("Parceiro:"), this), 0, 2);
  pesParceiro = new QLineEdit(this);
  pesParceiro->setObjectName(QStringLiteral("pesParceiro"));
  pesParceiro->setMaximumWidth(90);
  topo->addWidget(pesParceiro, 0, 3);
  lblNomeParceiro = new QLabel(this);
  topo->addWidget(lblNomeParceiro, 0, 4);
  chkJuros = new QCheckBox(TextoJM("Considerar títulos com juros/multas já calculados"), this);
  topo->addWidget(chkJuros, 1, 2, 1, 3);
  topo->addWidget(new QLabel(TextoJM("Data Base:"), this), 0, 5);
  ediDTBaixa = new QLineEdit(this);
  ediDTBaixa->setObjectName(QStringLiteral("ediDTBaixa"));
  ediDTBaixa->setInputMask(QStringLiteral("99/99/9999;_"));
  ediDTBaixa->setMaximumWidth(110);
  topo->addWidget(ediDTBaixa, 0, 6);
  labCarencia = new QLabel(this);
  topo->addWidget(labCarencia, 0, 7);
  labVencidos = new QLabel(this);
  topo->addWidget(labVencidos, 1, 5, 1, 3);
  topo->setColumnStretch(8, 1);
  layoutPrincipal->addLayout(topo);

  dsetSingle = new db::MemoryTable(this);
  dsetSingle->setObjectName(QStringLiteral("dsetSingle"));
  colunasLista::AdicionaCampos(*dsetSingle, ColunasJM(), 60, 14);
  for (const TColunaJM& c : ColunasJM()) dsetSingle->FieldByName(QLatin1String(c.nome)).ReadOnly = true;
  dsetSingle->FieldByName(QStringLiteral("NOMEPARC")).DisplayWidth = 26;
  // The three phones through the phone picture when not blank; natures,
  // centres of result and projects in their configured masks.
  for (const char* c : {"TELTRAB", "FAX", "TELEFONE"})
    dsetSingle->FieldByName(QLatin1String(c)).OnGetText = [](const db::Field& f, QString& t, bool) {
      t = f.AsString();
      if (!t.trimmed().isEmpty()) t = MascaraTexto(t, QStringLiteral("!!!!-!!!!!-!!!!"));
    };
  for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ"})
    MascaraHierarquica(dsetSingle->FieldByName(QLatin1String(c)), dm, QLatin1String(c));
  dsetSingle->FieldByName(QStringLiteral("DHMOV")).DisplayFormat = QStringLiteral("dd/mm/yyyy hh:nn:ss");
  for (const char* n : {"TIPJURO", "TIPMULTA"})
    dsetSingle->FieldByName(QLatin1String(n)).OnGetText = [](const db::Field& f, QString& texto, bool) {
      texto = f.AsString().trimmed() == QLatin1String("1") ? QStringLiteral("Incluso") : QStringLiteral("Extra Nota");
    };
  dsetSingle->FieldByName(QStringLiteral("PDD")).OnGetText = [](const db::Field& f, QString& texto, bool) {
    texto = f.AsString().trimmed() == QLatin1String("S") ? TextoJM("Sim") : TextoJM("Não");
  };
  dsetSingle->FieldByName(QStringLiteral("RECDESP")).OnGetText = [](const db::Field& f, QString& texto, bool) {
    texto = f.AsInteger() == 1 ? TextoJM("Receita") : f.AsInteger() == -1 ? TextoJM("Despesa") : f.AsString();
  };
  dsetSingle->Open();
  griTitulos = new TTovGrade(this);
  griTitulos->setObjectName(QStringLiteral("griTitulos"));
  griTitulos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griTitulos->setSelectionMode(QAbstractItemView::MultiSelection);
  griTitulos->setSelectionBehavior(QAbstractItemView::SelectRows);
  griTitulos->setToolTip(TextoJM("Selecione Título(s)  para exclusão, usando a Tecla 'Ctrl' e o mouse."));
  griTitulos->SetDataSet(dsetSingle);
  layoutTitulos = new colunasLista::TLayoutLista(*griTitulos, QStringLiteral("FRMCALJURMUL"));
  // A new order drops the results not written, as Apply does.
  colunasLista::LigaOrdenacao(*griTitulos, CampoOrdem, Ascendente, [this] { btnAplicarClick(); },
                              [this](const std::function<void()>& f) { Protegido(f); });
  layoutPrincipal->addWidget(griTitulos, 1);

  auto* botoes = new QHBoxLayout;
  btnExclui = new QPushButton(TextoJM("Remover Seleciona&dos"), this);
  btnExcluirNao = new QPushButton(TextoJM("Remover NÃO Selec."), this);
  btnFiltrar = new QPushButton(TextoJM("&Filtros"), this);
  btnAplicar = new QPushButton(TextoJM("A&plicar"), this);
  btnCalcula = new QPushButton(TextoJM("Ca&lcular"), this);
  btnOk = new QPushButton(TextoJM("&Gravar"), this);
  btnPreferencia = new QPushButton(TextoJM("Preferência&s"), this);
  for (QPushButton* b : {btnExclui, btnExcluirNao, btnFiltrar, btnAplicar, btnCalcula, btnOk, btnPreferencia}) botoes->addWidget(b);
  botoes->addStretch(1);
  layoutPrincipal->addLayout(botoes);
  auto* status = new QHBoxLayout;
  labQtde = new QLabel(this);
  labTotal = new QLabel(this);
  labJuros = new QLabel(this);
  for (QLabel* l : {labQtde, labTotal, labJuros}) status->addWidget(l);
  status->addStretch(1);
  pbProgresso = new QProgressBar(this);
  pbProgresso->setObjectName(QStringLiteral("pbProgresso"));
  pbProgresso->setMaximumWidth(260);
  pbProgresso->setVisible(false);
  status->addWidget(pbProgresso);
  layoutPrincipal->addLayout(status);

  popMenu = new QMenu(this);
  mnuFormName = popMenu->addAction(QStringLiteral("TfrmCalJurMul"));
  mnuFormName->setEnabled(false);
  popAdicionarFavoritos = popMenu->addAction(TextoJM("Adicionar a Favoritos"));
  popAdicionarFavoritos->setObjectName(QStringLiteral("popAdicionarFavoritos"));
  connect(popAdicionarFavoritos, &QAction::triggered, this,
          [this] { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, this); });
  popLimparFiltro = popMenu->addAction(TextoJM("Limpar Filtro"));
  popLimparFiltro->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
  popProxContato = popMenu->addAction(TextoJM("Utilizar data do próximo contato como período"));
  popProxContato->setCheckable(true);
  popEnviarTituloParaPDD = popMenu->addAction(TextoJM("PDD"));
  popEnviarTituloParaPDD->setCheckable(true);
  griTitulos->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(griTitulos, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popMenu->popup(griTitulos->mapToGlobal(p)); });
  connect(popMenu, &QMenu::aboutToShow, this, [this] { EstadoBotoes(); });

  // The filter editor works on the list's columns.
  auto* consultaFiltro = new TTovQuery(this, &dm.dba);
  jurosMultas::TFiltro vazio;
  vazio.NuFin = -1;
  consultaFiltro->SQL = jurosMultas::MontaLista(vazio).Sql.split(QLatin1Char('\n'));
  forFiltros = new TforFiltros(this);
  forFiltros->setObjectName(QStringLiteral("forFiltros"));
  forFiltros->Query1 = consultaFiltro;
  forFiltros->TabelaAdicionais = QStringLiteral("TGFFIN");
  forFiltros->Inicializa(QStringLiteral("FINJUR") + IntToStrZero(dm.CodUsuLogado, 4),
                         TextoJM("Filtros para Cálculo de Juros e Multas"), btnFiltrar);

  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnCalcula, &QPushButton::clicked, this, [this] { Protegido([this] { btnCalculaClick(); }); });
  connect(btnOk, &QPushButton::clicked, this, [this] { Protegido([this] { btnOkClick(); }); });
  connect(btnExclui, &QPushButton::clicked, this, [this] { Protegido([this] { btnExcluiClick(); }); });
  connect(btnExcluirNao, &QPushButton::clicked, this, [this] { Protegido([this] { btnExcluirNaoClick(); }); });
  connect(btnFiltrar, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrarClick(); }); });
  connect(btnPreferencia, &QPushButton::clicked, this, [this] { Protegido([this] { btnPreferenciaClick(); }); });
  connect(ediDTBaixa, &QLineEdit::editingFinished, this, [this] { Protegido([this] { ediDTBaixaExit(); }); });
  connect(popProxContato, &QAction::triggered, this, [this] { Protegido([this] { popProxContatoClick(); }); });
  connect(popEnviarTituloParaPDD, &QAction::triggered, this, [this] { Protegido([this] { popEnviarTituloParaPDDClick(); }); });
  connect(popLimparFiltro, &QAction::triggered, this, [this] {
    Protegido([this] {
      forFiltros->LimpaFiltro();
      btnAplicarClick();
    });
  });
  connect(pesParceiro, &QLineEdit::editingFinished, this, [this] {
    const qint64 c = renegociacao::CodigoDigitado(pesParceiro->text(), TextoJM("Parceiro"));
    lblNomeParceiro->setText(c == 0 ? QString()
                                    : DmTSI()
                                          .dba
                                          .SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :C"),
                                                       {{QStringLiteral("C"), conv::Int(c)}})
                                          .toString());
  });

  Carencia = dm.ParamInteiro(QStringLiteral("DIASCARCALCJURO"));
  ediDTBaixa->setText(os::ToQDate(dm.DataServidor()).toString(QStringLiteral("dd/MM/yyyy")));
  ediDTBaixaExit();
  EstadoBotoes();
  FormCreate();
}

TfrmCalcJuros::~TfrmCalcJuros() = default;

void TfrmCalcJuros::Protegido(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    ui::Ui().ShowError(MensagemDe(e));
  }
}

QDate TfrmCalcJuros::DataBase() const {
  const QDate d = DataJM(ediDTBaixa);
  return d.isValid() ? d : os::ToQDate(DmTSI().DataServidor());
}

int TfrmCalcJuros::LinhaAtual() const {
  const int r = griTitulos->currentIndex().row();
  return r >= 0 && r < Titulos.size() ? r : (Titulos.isEmpty() ? -1 : 0);
}

jurosMultas::TFiltro TfrmCalcJuros::FiltroDaTela() {
  jurosMultas::TFiltro f;
  f.RecDesp = radDespesas->isChecked() ? -1 : 1;
  f.Parceiro = pesParceiro->text().trimmed();
  if (renegociacao::CodigoDigitado(f.Parceiro, TextoJM("Parceiro")) != 0 &&
      !DmTSI()
           .dba
           .SelectValue(QStringLiteral("SELECT 1 FROM TGFPAR WHERE CODPARC = :C"),
                        {{QStringLiteral("C"), conv::Int(f.Parceiro.toLongLong())}})
           .isValid())
    throw Exception(TextoJM("Parceiro não cadastrado: ") + f.Parceiro);
  f.Inicio = DataJM(perInicio);
  f.Fim = DataJM(perFim);
  f.ProximoContato = popProxContato->isChecked();
  f.ComJurosCalculados = chkJuros->isChecked();
  f.Ordem = CampoOrdem;
  f.Descendente = !Ascendente;
  QStringList condicoes;
  if (forFiltros->TemFiltro()) {
    if (!forFiltros->MontaCondicoes()) throw Exception(TextoJM("Cancelado a pedido do usuário."));
    condicoes << forFiltros->Condicoes();
    for (const auto& [nome, valor] : forFiltros->ParametrosCondicoes()) f.ParametrosExtra << qMakePair(nome, valor.value);
  }
  if (!CondicaoExtra.isEmpty()) {
    condicoes << CondicaoExtra;
    f.ParametrosExtra << ParametrosExtra;
  }
  f.CondicaoExtra = condicoes.join(QStringLiteral(" AND "));
  return f;
}

void TfrmCalcJuros::Abre(const jurosMultas::TFiltro& f) {
  ui::Ampulheta ampulheta;
  Titulos = renegociacao::Le(DmTSI().dba, jurosMultas::MontaLista(f));
  EncheLista();
  AtualizaTotais();
}

void TfrmCalcJuros::btnAplicarClick() { Abre(FiltroDaTela()); }

void TfrmCalcJuros::EncheLista() {
  dsetSingle->Close();
  dsetSingle->Open();
  const QDate base = DataBase();
  // Read-only to the person, not to the list's filling.
  for (const TColunaJM& c : ColunasJM()) dsetSingle->FieldByName(QLatin1String(c.nome)).ReadOnly = false;
  for (TTitulo& t : Titulos) {
    if (!t.contains(QStringLiteral("DIASATRASO")))
      t[QStringLiteral("DIASATRASO")] = jurosMultas::DiasAtraso(t.value(QStringLiteral("DTVENC")).toDate(), base);
    dsetSingle->Append();
    for (const TColunaJM& c : ColunasJM()) {
      const QString nome = QLatin1String(c.nome);
      const QVariant v = nome == QLatin1String("JUROSMULTA") ? QVariant(jurosMultas::ValorComJuros(t).Valor()) : t.value(nome);
      if (conv::Nulo(v)) continue;
      dsetSingle->FieldByName(nome).SetValue(c.tipo == db::FieldType::Date ? QVariant(v.toDate()) : v);
    }
    dsetSingle->Post();
  }
  for (const TColunaJM& c : ColunasJM()) dsetSingle->FieldByName(QLatin1String(c.nome)).ReadOnly = true;
  dsetSingle->First();
  griTitulos->clearSelection();
  griTitulos->AplicaLayout();
  EstadoBotoes();
}

void TfrmCalcJuros::EstadoBotoes() {
  const bool temLinhas = !Titulos.isEmpty();
  btnExclui->setEnabled(temLinhas);
  btnExcluirNao->setEnabled(temLinhas);
  btnCalcula->setEnabled(temLinhas);
  btnOk->setEnabled(temLinhas && DireitoEspecial);
  const int l = LinhaAtual();
  popEnviarTituloParaPDD->setEnabled(l >= 0 && !dmTGF().TituloContabilizado(Titulos[l].value(QStringLiteral("NUFIN")).toLongLong()));
  popEnviarTituloParaPDD->setChecked(l >= 0 && Titulos[l].value(QStringLiteral("PDD")).toString().trimmed() == QLatin1String("S"));
}

void TfrmCalcJuros::AtualizaTotais() {
  Totais = jurosMultas::Totais(Titulos, DataBase(), Carencia);
  labQtde->setText(TextoJM("Qtde de Títulos: ") + QString::number(Totais.Qtde));
  labTotal->setText(TextoJM("Total Vlr. Desdob.: ") + ValorJM(Totais.Total));
  labJuros->setText(TextoJM("Total C/Juros e Multa: ") + ValorJM(Totais.ComJuros));
}

void TfrmCalcJuros::ediDTBaixaExit() {
  labCarencia->setText(TextoJM("Dias de carência: ") + QString::number(Carencia));
  labVencidos->setText(TextoJM("Será calculado juro para títulos vencidos antes de ") +
                       DataBase().addDays(-Carencia).toString(QStringLiteral("dd/MM/yyyy")));
  AtualizaTotais();
}

jurosMultas::Progresso TfrmCalcJuros::MostraProgresso() {
  return [this](int feito, int total) {
    pbProgresso->setRange(0, std::max(1, total));
    pbProgresso->setValue(feito);
    pbProgresso->setVisible(feito < total);
    pbProgresso->repaint();
    return true;
  };
}

void TfrmCalcJuros::btnCalculaClick() {
  const jurosMultas::TParametros p = jurosMultas::CarregaParametros(DmTSI());
  jurosMultas::TParametros comCarencia = p;
  comCarencia.DiasCarenciaJuro = Carencia;
  Decimal total;
  ui::Ampulheta ampulheta;
  struct Esconde {
    QProgressBar* b;
    ~Esconde() { b->setVisible(false); }
  } esconde{pbProgresso};
  if (!jurosMultas::Calcula(DmTSI(), Titulos, DataBase(), comCarencia, ui::PerguntaSimNao, &total, MostraProgresso())) return;
  EncheLista();
  AtualizaTotais();
  labJuros->setText(TextoJM("Total C/Juros e Multa: ") + ValorJM(total));
}

void TfrmCalcJuros::btnOkClick() {
  bool alterados = false;
  for (const TTitulo& t : Titulos) alterados = alterados || t.value(QStringLiteral("CALCULADO")).toBool();
  if (alterados) {
    jurosMultas::TParametros p = jurosMultas::CarregaParametros(DmTSI());
    p.DiasCarenciaJuro = Carencia;
    struct Esconde {
      QProgressBar* b;
      ~Esconde() { b->setVisible(false); }
    } esconde{pbProgresso};
    const QList<qint64> baixados = jurosMultas::Grava(DmTSI(), Titulos, DataBase(), p, MostraProgresso());
    if (!baixados.isEmpty()) ui::ShowMessage(jurosMultas::AvisoBaixados(baixados));
  }
  Titulos.clear();
  EncheLista();
  AtualizaTotais();
}

void TfrmCalcJuros::btnExcluiClick() {
  QList<int> linhas;
  for (const QModelIndex& i : griTitulos->selectionModel()->selectedRows()) linhas << i.row();
  if (linhas.isEmpty() && LinhaAtual() >= 0) linhas << LinhaAtual();
  std::sort(linhas.begin(), linhas.end(), std::greater<int>());
  for (int l : linhas)
    if (l < Titulos.size()) Titulos.removeAt(l);
  EncheLista();
  AtualizaTotais();
}

void TfrmCalcJuros::btnExcluirNaoClick() {
  QSet<int> marcadas;
  for (const QModelIndex& i : griTitulos->selectionModel()->selectedRows()) marcadas << i.row();
  QList<TTitulo> ficam;
  for (int l = 0; l < Titulos.size(); ++l)
    if (marcadas.contains(l)) ficam << Titulos[l];
  Titulos = ficam;
  EncheLista();
  AtualizaTotais();
}

void TfrmCalcJuros::btnFiltrarClick() {
  if (forFiltros->exec() == QDialog::Accepted) btnAplicarClick();
}

void TfrmCalcJuros::btnPreferenciaClick() {
  TfrmPrefJuros d(this);
  if (d.exec() != QDialog::Accepted) return;
  Carencia = DmTSI().ParamInteiro(QStringLiteral("DIASCARCALCJURO"));
  ediDTBaixaExit();
}

void TfrmCalcJuros::popProxContatoClick() {
  perVencimento->setTitle(popProxContato->isChecked() ? TextoJM(" Período para próximo contato: ")
                                                      : TextoJM(" Período de Vencimento: "));
  btnAplicarClick();
}

void TfrmCalcJuros::popEnviarTituloParaPDDClick() {
  const int l = LinhaAtual();
  if (l < 0) return;
  const bool era = Titulos[l].value(QStringLiteral("PDD")).toString().trimmed() == QLatin1String("S");
  dmTGF().AtualizaPDD(Titulos[l].value(QStringLiteral("NUFIN")).toLongLong(), era ? QStringLiteral("N") : QStringLiteral("S"));
  btnAplicarClick();
  if (l < Titulos.size()) griTitulos->selectRow(l);
}

void TfrmCalcJuros::AbreTitulo(const QString& nuFin) {
  jurosMultas::TFiltro f;
  f.NuFin = jurosMultas::NumeroTitulo(nuFin);
  f.ComJurosCalculados = true;
  f.Ordem = CampoOrdem;
  radReceitas->setChecked(true);
  Abre(f);
  show();
}

void TfrmCalcJuros::AbreComCondicao(const QString& condicao, const QList<QPair<QString, QVariant>>& parametros,
                                    const QDate& fim, const QDate& inicio) {
  jurosMultas::TFiltro f;
  f.CondicaoExtra = condicao;
  f.ParametrosExtra = parametros;
  f.Inicio = inicio;
  f.Fim = fim;
  f.ComJurosCalculados = true;
  f.Ordem = CampoOrdem;
  f.Descendente = !Ascendente;
  radReceitas->setChecked(true);
  Abre(f);
  show();
}

void TfrmCalcJuros::ImprimeLista(bool imprimir) {
  db::DataSet& dados = DadosImpressao ? *DadosImpressao : static_cast<db::DataSet&>(*dsetSingle);
  if (!dados.Active() || dados.IsEmpty()) throw Exception(TextoJM("Não existem registros a serem impressos."));
  ui::Ampulheta ampulheta;
  TrelCadBa relatorio(this);
  relatorio.ImprimeDataSet(TituloImpressao.isEmpty() ? windowTitle() : TituloImpressao, dados, imprimir);
}

bool TfrmCalcJuros::RecebeMensagem(int mensagem, QWidget*) {
  if (mensagem != ui::MSG_IMPRIMIR && mensagem != ui::MSG_VISUALIZAR) return false;
  Protegido([&] { ImprimeLista(mensagem == ui::MSG_IMPRIMIR); });
  return true;
}

void TfrmCalcJuros::closeEvent(QCloseEvent* e) {
  layoutTitulos->Salva();
  TfTovr1::closeEvent(e);
}

// ---- the service of the screens that show titles ------------------------------------------

namespace frmCalJurMul {
// The one open window; the main window creates it when none is open.
TfrmCalcJuros& JanelaJM() {
  QWidget* w = ProcuraFormAberto(QStringLiteral("TfrmCalcJuros"));
  if (!w && ui::JanelaPrincipal()) w = ui::JanelaPrincipal()->AbreTelaPorClasse(QStringLiteral("TfrmCalJurMul"));
  if (!w) w = ui::CriaPorNome(QStringLiteral("TfrmCalJurMul"), nullptr);
  auto* j = qobject_cast<TfrmCalcJuros*>(w);
  if (!j) throw Exception(TextoJM("Janela de cálculo de juros não disponível."));
  return *j;
}
}  // namespace frmCalJurMul

void TfrmCalJurMulFinanceiro::MostraTitulo(const QString& nuFin) { JanelaJM().AbreTitulo(nuFin); }

void TfrmCalJurMulFinanceiro::MostraTitulos(const QString& condicao, const QList<QPair<QString, QVariant>>& parametros,
                                            const QDate& fim, const QDate& inicio) {
  JanelaJM().AbreComCondicao(condicao, parametros, fim, inicio);
}

void RegistraTelasJurosMultas(TModeloMenu& modelo) {
  ui::RegistraClasse(QStringLiteral("TfrmCalJurMul"), [](QWidget* p) -> QWidget* { return new TfrmCalcJuros(p); });
  modelo.RegistraTela(15, kCodigoTelaJurosMultas, {QStringLiteral("Financeiro"), TextoJM("Cálculo de Juros e Multas")},
                      QStringLiteral("TfrmCalJurMul"));
  RegistroFrmCalJurMul::Registra([] { return new TfrmCalJurMulFinanceiro(QCoreApplication::instance()); });
}
