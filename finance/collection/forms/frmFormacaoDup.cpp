#include "finance/collection/forms/frmFormacaoDup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/frmFiltros.h"
#include "base/rotinas.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmTGF.h"
#include "finance/collection/forms/colunasLista.h"
#include "print/frmFuncoesImpressao.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Regional.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"
#include "base/dadosforms.h"

namespace frmFormacaoDup {

using num::Decimal;
using formacaoDup::TTitulo;

QString TextoFD(const char* t) { return QString::fromUtf8(t); }
QString ValorFD(const Decimal& v) { return os::FormatFloat(QStringLiteral("#,##0.00"), v.Arredonda(2).Valor()); }
QDate DataFD(const QLineEdit* e) {
  const QString t = e->text().trimmed();
  if (QString(t).remove(QLatin1Char('/')).trimmed().isEmpty()) return {};
  const QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
  if (!d.isValid()) throw Exception(TextoFD("Data inválida: ") + t);
  return d;
}
using TColunaFD = colunasLista::TColuna;
const QList<TColunaFD>& ColunasFD() {
  static const QList<TColunaFD> c = {
      {"CODPARC", "Cod.Parceiro", db::FieldType::Integer},   {"NOMEPARC", "Nome do Parceiro", db::FieldType::String},
      {"NUMNOTA", "Número Nota", db::FieldType::Integer},    {"VLRDESDOB", "Valor Desdob.", db::FieldType::Float},
      {"DTVENC", "Dt.Vencimento", db::FieldType::Date},      {"DTNEG", "Dt.Negociação", db::FieldType::Date},
      {"DHMOV", "Data/Hora do Movimento", db::FieldType::DateTime},
      {"CODPARCMATRIZ", "Matriz Parceiro", db::FieldType::Integer}, {"DESDOBRAMENTO", "Desdob.", db::FieldType::String},
      {"SERIENOTA", "Série da Nota", db::FieldType::String}, {"CODBCO", "Cód.Banco", db::FieldType::Integer},
      {"CODEMP", "Cód.Empresa", db::FieldType::Integer},     {"CODCTABCOINT", "Conta", db::FieldType::Integer},
      {"PROVISAO", "Provisão", db::FieldType::String},       {"CODTIPOPER", "Cód.TOP", db::FieldType::Integer},
      {"CODVEND", "Cód.Vendedor", db::FieldType::Integer},   {"CODMOEDA", "Cód.Moeda", db::FieldType::Integer},
      {"CODTIPTIT", "Tipo do Título", db::FieldType::Integer}, {"DESCRTIPTIT", "Descrição Tip.Título", db::FieldType::String},
      {"RECDESP", "Rec.Desp.", db::FieldType::Integer},      {"NUMDUPL", "Nro Duplicata", db::FieldType::Integer},
      {"DESDOBDUPL", "Desdob. da Duplicata", db::FieldType::String}, {"NOSSONUM", "Nosso Número", db::FieldType::String},
      {"VLRDESC", "Valor do Desconto", db::FieldType::Float}, {"VLRMULTA", "Valor da Multa", db::FieldType::Float},
      {"VLRJURO", "Valor do Juro", db::FieldType::Float},    {"BASEICMS", "Base do ICMS", db::FieldType::Float},
      {"ALIQICMS", "Alíquota do ICMS", db::FieldType::Float}, {"VLRINSS", "Valor INSS", db::FieldType::Float},
      {"DESPCART", "Desp. Cartório", db::FieldType::Float},  {"ORIGEM", "Origem", db::FieldType::String},
      {"NUFIN", "Nro Único", db::FieldType::Integer},        {"ISSRETIDO", "ISS Retido", db::FieldType::String},
      {"RATEADO", "Rateado", db::FieldType::String},         {"AUTORIZADO", "Autorizado", db::FieldType::String},
      {"VLRIRF", "Valor I.R.F.", db::FieldType::Float},      {"VLRISS", "Valor I.S.S.", db::FieldType::Float},
      {"VLRVENDOR", "Valor Vendor", db::FieldType::Float},   {"NURENEG", "Nro Renegoc.", db::FieldType::Integer},
      {"ORDEMCARGA", "Ordem de Carga", db::FieldType::Integer}, {"NUMCONTRATO", "Nro Contrato", db::FieldType::Integer},
      {"NOMEPARCMATRIZ", "Nome do Parceiro Matriz", db::FieldType::String},
      {"HISTORICO", "Histórico", db::FieldType::String},
  };
  return c;
}

}  // namespace frmFormacaoDup

using namespace frmFormacaoDup;

// ---- the bank and account dialog --------------------------------------------------------

std::function<int(TfrmConfCB&)>& TfrmConfCB::ExecutaModal() {
  static std::function<int(TfrmConfCB&)> f = [](TfrmConfCB& d) { return d.exec(); };
  return f;
}

TfrmConfCB::TfrmConfCB(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmConfCB"));
  setWindowTitle(TextoFD("Conta Bancária/Banco"));
  auto* form = new QFormLayout(pnlCentro);
  pesBanco = new QLineEdit(pnlCentro);
  pesConta = new QLineEdit(pnlCentro);
  form->addRow(TextoFD("Banco:"), pesBanco);
  form->addRow(TextoFD("Conta Bancária:"), pesConta);
  connect(btnOK, &QPushButton::clicked, this, [this] {
    try {
      btnOKClick();
    } catch (const std::exception& e) {
      ui::Ui().ShowError(MensagemDe(e));
    }
  });
  FormCreate();
}

void TfrmConfCB::btnOKClick() {
  const qint64 conta = renegociacao::CodigoDigitado(pesConta->text(), TextoFD("Conta Bancária"));
  const qint64 banco = renegociacao::CodigoDigitado(pesBanco->text(), TextoFD("Banco"));
  if (conta == 0) throw Exception(TextoFD("Não foi informada a Conta Bancária."));
  if (banco == 0) throw Exception(TextoFD("Não foi informado o Banco."));
  db::Connection& c = DmTSI().dba;
  if (!c.SelectValue(QStringLiteral("SELECT 1 FROM TSIBCO WHERE CODBCO = :C"), {{QStringLiteral("C"), conv::Int(banco)}}).isValid())
    throw Exception(TextoFD("Banco não cadastrado: ") + QString::number(banco));
  if (!c.SelectValue(QStringLiteral("SELECT 1 FROM TSICTA WHERE CODCTABCOINT = :C"), {{QStringLiteral("C"), conv::Int(conta)}})
           .isValid())
    throw Exception(TextoFD("Conta Bancária não cadastrada: ") + QString::number(conta));
  accept();
}

// ---- the window ----------------------------------------------------------------------------

TfrmFormacaoDuplicatas::TfrmFormacaoDuplicatas(QWidget* parent) : TfTovr1(parent) {
  setObjectName(QStringLiteral("frmFormacaoDup"));
  setWindowTitle(TextoFD("Formação de Duplicatas"));
  setAttribute(Qt::WA_DeleteOnClose);
  TDmTSI& dm = DmTSI();
  auto* raiz = new QVBoxLayout(this);
  auto* topo = new QGridLayout;
  topo->addWidget(new QLabel(TextoFD("Tipo de título a ser gravado:"), this), 0, 0);
  pesCodDupli = new QLineEdit(this);
  pesCodDupli->setMaximumWidth(80);
  topo->addWidget(pesCodDupli, 0, 1);
  auto* per = new QGroupBox(TextoFD(" Período (*): "), this);
  auto* lp = new QHBoxLayout(per);
  perInicio = new QLineEdit(per);
  perFim = new QLineEdit(per);
  for (QLineEdit* d : {perInicio, perFim}) {
    d->setInputMask(QStringLiteral("99/99/9999;_"));
    d->setMaximumWidth(110);
  }
  lp->addWidget(perInicio);
  lp->addWidget(new QLabel(TextoFD("a"), per));
  lp->addWidget(perFim);
  topo->addWidget(per, 1, 0, 1, 2);
  topo->addWidget(new QLabel(TextoFD(" Filtrar por data de: "), this), 0, 2);
  radFiltrar = new QComboBox(this);
  radFiltrar->addItems({TextoFD("Negociação"), TextoFD("Movimento"), TextoFD("Vencimento")});
  radFiltrar->setCurrentIndex(2);
  topo->addWidget(radFiltrar, 0, 3);
  chkRec = new QCheckBox(TextoFD("Receitas"), this);
  chkRec->setChecked(true);
  chkDesp = new QCheckBox(TextoFD("Despesas"), this);
  topo->addWidget(chkRec, 1, 2);
  topo->addWidget(chkDesp, 1, 3);
  auto* grp = new QGroupBox(this);
  auto* lg = new QGridLayout(grp);
  chkAgrupar = new QCheckBox(TextoFD("Agrupar títulos"), grp);
  chkEmpresa = new QCheckBox(TextoFD("por Empresa"), grp);
  chkEmpresa->setChecked(true);
  chkConta = new QCheckBox(TextoFD("por Conta Bancária"), grp);
  chkBanco = new QCheckBox(TextoFD("por Banco"), grp);
  chkCodMatriz = new QCheckBox(TextoFD("por Matriz do Parceiro"), grp);
  radAgrupar = new QComboBox(grp);
  radAgrupar->addItems({TextoFD("pela data do Filtro"), TextoFD("todos no Período")});
  radAgrupar->setCurrentIndex(1);
  lg->addWidget(chkAgrupar, 0, 0);
  lg->addWidget(chkEmpresa, 0, 1);
  lg->addWidget(chkConta, 0, 2);
  lg->addWidget(chkBanco, 1, 1);
  lg->addWidget(chkCodMatriz, 1, 2);
  lg->addWidget(radAgrupar, 1, 0);
  topo->addWidget(grp, 0, 4, 2, 1);
  auto* venc = new QGroupBox(TextoFD(" Ajuste de Venci&mentos: "), this);
  auto* lv = new QHBoxLayout(venc);
  radVencimentos = new QComboBox(venc);
  radVencimentos->addItems({TextoFD("Primeiro"), TextoFD("Último"), TextoFD("Média"), TextoFD("Fixo")});
  datVenc = new QLineEdit(venc);
  datVenc->setInputMask(QStringLiteral("99/99/9999;_"));
  datVenc->setMaximumWidth(110);
  lv->addWidget(radVencimentos);
  lv->addWidget(datVenc);
  topo->addWidget(venc, 0, 5, 2, 1);
  chkRenegoc = new QCheckBox(TextoFD("Gerar renegociação (se agrupando)?"), this);
  chkRenegoc->setToolTip(TextoFD("serão gerados apenas quando mais de 1 título"));
  chkVarios = new QCheckBox(TextoFD("Formar apenas se existir mais de UM título p/agrupar?"), this);
  chkImpDup = new QCheckBox(TextoFD("Imprimir usando modelo TXT?"), this);
  topo->addWidget(chkRenegoc, 2, 0, 1, 2);
  topo->addWidget(chkVarios, 2, 2, 1, 3);
  topo->addWidget(chkImpDup, 2, 5);
  auto* reimp = new QGroupBox(this);
  auto* lr = new QHBoxLayout(reimp);
  chkReimpressao = new QCheckBox(TextoFD("Reimpressão  "), reimp);
  edtIntervDuplIni = new QLineEdit(reimp);
  edtIntervDuplFim = new QLineEdit(reimp);
  lr->addWidget(chkReimpressao);
  lr->addWidget(new QLabel(TextoFD("Duplicata:"), reimp));
  lr->addWidget(edtIntervDuplIni);
  lr->addWidget(new QLabel(TextoFD("à"), reimp));
  lr->addWidget(edtIntervDuplFim);
  topo->addWidget(reimp, 3, 0, 1, 4);
  lblQtdTitBoleta_ = new QLabel(TextoFD("Qtd de Títulos por Boleto:"), this);
  topo->addWidget(lblQtdTitBoleta_, 3, 4);
  spiQtdTitBoleta = new QSpinBox(this);
  spiQtdTitBoleta->setRange(2, 50);
  spiQtdTitBoleta->setValue(2);
  spiQtdTitBoleta->setMaximumWidth(80);
  topo->addWidget(spiQtdTitBoleta, 3, 5);
  topo->setColumnStretch(6, 1);
  raiz->addLayout(topo);

  queTGFFINAux = new db::MemoryTable(this);
  queTGFFINAux->setObjectName(QStringLiteral("queTGFFINAux"));
  colunasLista::AdicionaCampos(*queTGFFINAux, ColunasFD(), 60, 20);
  queTGFFINAux->FieldByName(QStringLiteral("DHMOV")).DisplayFormat = QStringLiteral("dd/mm/yyyy hh:nn:ss");
  // Short codes and flags: as wide as their titles.
  for (const char* n : {"DESDOBRAMENTO", "SERIENOTA", "DESDOBDUPL", "PROVISAO", "ISSRETIDO", "RATEADO", "AUTORIZADO", "ORIGEM"})
    queTGFFINAux->FieldByName(QLatin1String(n)).DisplayWidth = 12;
  queTGFFINAux->FieldByName(QStringLiteral("VLRDESDOB")).DisplayFormat = QStringLiteral("##,###,##0.00");
  queTGFFINAux->FieldByName(QStringLiteral("DESPCART")).DisplayLabel = dmTGF().RotuloDespCartorio();
  for (const char* n : {"PROVISAO", "ISSRETIDO", "RATEADO", "AUTORIZADO"})
    queTGFFINAux->FieldByName(QLatin1String(n)).OnGetText = [](const db::Field& f, QString& texto, bool) {
      texto = f.AsString().trimmed() == QLatin1String("S") ? TextoFD("Sim") : TextoFD("Não");
    };
  queTGFFINAux->FieldByName(QStringLiteral("ORIGEM")).OnGetText = [](const db::Field& f, QString& texto, bool) {
    const QString o = f.AsString().trimmed();
    texto = o == QLatin1String("E")   ? TextoFD("Estoque")
            : o == QLatin1String("F") ? TextoFD("Financeiro")
            : o == QLatin1String("P") ? TextoFD("Pessoal")
                                      : o;
  };
  queTGFFINAux->Open();
  griTitulos = new TTovGrade(this);
  griTitulos->setObjectName(QStringLiteral("griTitulos"));
  griTitulos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griTitulos->setSelectionMode(QAbstractItemView::MultiSelection);
  griTitulos->setSelectionBehavior(QAbstractItemView::SelectRows);
  griTitulos->SetDataSet(queTGFFINAux);
  layoutTitulos = new colunasLista::TLayoutLista(*griTitulos, QStringLiteral("FDUP"));
  // Grouped, the list keeps the groups' order and the column only becomes the title number.
  colunasLista::LigaOrdenacao(
      *griTitulos, Ordem, Ascendente,
      [this] {
        if (chkAgrupar->isChecked()) {
          Ordem = QStringLiteral("NUFIN");
          Ascendente = true;
          return;
        }
        formacaoDup::OrigemOrdem(Ordem);  // refuses a column the list cannot be ordered by
        if (queTGFFINAux->Active() && !Titulos.isEmpty()) btnAplicarClick();
      },
      [this](const std::function<void()>& f) { Protegido(f); });
  if (griTitulos->Modelo())
    griTitulos->Modelo()->CellStyle = [this](const db::Field&, int linha, int papel) -> QVariant {
      if (papel != Qt::ForegroundRole || linha < 0 || linha >= Titulos.size()) return {};
      return Titulos[linha].value(QStringLiteral("RECDESP")).toInt() == 1 ? QColor(Qt::blue) : QColor(Qt::red);
    };
  raiz->addWidget(griTitulos, 1);
  auto* botoes = new QHBoxLayout;
  btnAplicar = new QPushButton(TextoFD("A&plicar"), this);
  btnFiltrar = new QPushButton(TextoFD("&Filtros"), this);
  btnExclui = new QPushButton(TextoFD("Remover Seleciona&dos"), this);
  btnOk = new QPushButton(TextoFD("Formar &Duplicatas"), this);
  btnExcluirNao = new QPushButton(TextoFD("Remover NÃO Selec."), this);
  for (QPushButton* b : {btnAplicar, btnFiltrar, btnExclui, btnOk, btnExcluirNao}) botoes->addWidget(b);
  botoes->addStretch(1);
  raiz->addLayout(botoes);
  auto* status = new QHBoxLayout;
  labReceitas = new QLabel(this);
  labDuplicatas = new QLabel(this);
  labDespesas = new QLabel(this);
  for (QLabel* l : {labReceitas, labDuplicatas, labDespesas}) status->addWidget(l);
  status->addStretch(1);
  pbProgresso = new QProgressBar(this);
  pbProgresso->setObjectName(QStringLiteral("pbProgresso"));
  pbProgresso->setMaximumWidth(260);
  pbProgresso->setVisible(false);
  status->addWidget(pbProgresso);
  raiz->addLayout(status);

  popMenu = new QMenu(this);
  popMenu->addAction(QStringLiteral("TfrmFormacaoDup"))->setEnabled(false);
  popAdicionarFavoritos = popMenu->addAction(TextoFD("Adicionar a Favoritos"));
  popAdicionarFavoritos->setObjectName(QStringLiteral("popAdicionarFavoritos"));
  connect(popAdicionarFavoritos, &QAction::triggered, this,
          [this] { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, this); });
  popNroDupDesp = popMenu->addAction(TextoFD("Informar Número p/Duplicata de Despesas..."));
  popBoleta = popMenu->addAction(TextoFD("Calcular Nosso Número para a Duplicata"));
  popBoleta->setCheckable(true);
  popPreservDesdobDupl = popMenu->addAction(TextoFD("Preservar o campo 'Desdobramento de Duplicata'"));
  popPreservDesdobDupl->setCheckable(true);
  // A new choice of the field lists again.
  connect(popPreservDesdobDupl, &QAction::toggled, this, [this] {
    Titulos.clear();
    EncheLista();
  });
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(griTitulos)}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& p) { popMenu->popup(w->mapToGlobal(p)); });
  }
  connect(popNroDupDesp, &QAction::triggered, this, [this] { Protegido([this] { popNroDupDespClick(); }); });
  connect(popBoleta, &QAction::toggled, this, [this] { EstadoPopup(); });

  auto* consultaFiltro = new TTovQuery(this, &dm.dba);
  formacaoDup::TFiltro vazio;
  vazio.Inicio = vazio.Fim = QDate(2000, 1, 1);
  consultaFiltro->SQL = formacaoDup::MontaLista(vazio).Sql.split(QLatin1Char('\n'));
  forFiltros = new TforFiltros(this);
  forFiltros->Query1 = consultaFiltro;
  forFiltros->TabelaAdicionais = QStringLiteral("TGFFIN");
  forFiltros->Inicializa(QStringLiteral("FINFDP") + IntToStrZero(dm.CodUsuLogado, 4),
                         TextoFD("Filtros para Formação de Duplicatas"), btnFiltrar);

  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnOk, &QPushButton::clicked, this, [this] { Protegido([this] { btnOkClick(); }); });
  connect(btnExclui, &QPushButton::clicked, this, [this] { Protegido([this] { btnExcluiClick(); }); });
  connect(btnExcluirNao, &QPushButton::clicked, this, [this] { Protegido([this] { btnExcluirNaoClick(); }); });
  connect(btnFiltrar, &QPushButton::clicked, this, [this] {
    Protegido([this] {
      if (forFiltros->exec() == QDialog::Accepted) btnAplicarClick();
    });
  });
  connect(griTitulos, &QAbstractItemView::doubleClicked, this, [this] { griTitulosDblClick(); });
  connect(chkAgrupar, &QCheckBox::toggled, this, [this] { chkAgruparClick(); });
  connect(chkReimpressao, &QCheckBox::toggled, this, [this] { chkReimpressaoClick(); });
  connect(radVencimentos, &QComboBox::currentIndexChanged, this, [this](int i) { datVenc->setEnabled(i == formacaoDup::Fixo); });
  connect(chkRec, &QCheckBox::toggled, this, [this](bool v) {
    if (!v && !chkDesp->isChecked()) chkDesp->setChecked(true);
  });
  connect(chkDesp, &QCheckBox::toggled, this, [this](bool v) {
    if (!v && !chkRec->isChecked()) chkRec->setChecked(true);
  });
  for (QCheckBox* c : {chkRec, chkImpDup, chkRenegoc, chkReimpressao})
    connect(c, &QCheckBox::toggled, this, [this] { EstadoPopup(); });
  CarregaPreferencias();
  chkAgruparClick();
  chkReimpressaoClick();
  EstadoPopup();
  EncheLista();
  FormCreate();
}

bool TfrmFormacaoDuplicatas::NossoNumero() const { return popBoleta->isChecked() && (popBoleta->isEnabled() || ModoNotas); }

void TfrmFormacaoDuplicatas::EstadoPopup() {
  popNroDupDesp->setEnabled(!chkRec->isChecked());
  popBoleta->setEnabled(chkRec->isChecked() && chkImpDup->isChecked() &&
                        (chkRenegoc->isChecked() || chkReimpressao->isChecked()));
  spiQtdTitBoleta->setVisible(NossoNumero());
  if (lblQtdTitBoleta_) lblQtdTitBoleta_->setVisible(NossoNumero());
}

void TfrmFormacaoDuplicatas::popNroDupDespClick() {
  QString texto = NumeroManual > 0 ? QString::number(NumeroManual) : QString();
  if (!ui::Ui().InputQuery(TextoFD("Duplicata de Despesa"), TextoFD("Informe o número inicial:"), texto)) {
    NumeroManual = 0;
    return;
  }
  NumeroManual = renegociacao::CodigoDigitado(texto.trimmed(), TextoFD("Duplicata"));
}

void TfrmFormacaoDuplicatas::CarregaPreferencias() {
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, QStringLiteral("frmFormacaoDup"), linhas);
  QHash<QString, QString> v;
  for (const QString& l : linhas) {
    const int i = l.indexOf(QLatin1Char('='));
    if (i > 0) v[l.left(i)] = l.mid(i + 1);
  }
  // A stored "S" ticks the box; anything else leaves its default.
  auto marca = [&v](const char* chave, QCheckBox* c) {
    if (v.value(QLatin1String(chave)) == QLatin1String("S")) c->setChecked(true);
    else if (v.contains(QLatin1String(chave))) c->setChecked(false);
  };
  marca("Agrupar", chkAgrupar);
  marca("Banco", chkBanco);
  marca("Conta", chkConta);
  marca("Matriz", chkCodMatriz);
  if (chkAgrupar->isChecked()) marca("Reneg", chkRenegoc);
  marca("Rec", chkRec);
  marca("Desp", chkDesp);
  marca("ImpDup", chkImpDup);
  marca("Varios", chkVarios);
  pesCodDupli->setText(v.value(QStringLiteral("TipTit")));
  const QString ordem = v.value(QStringLiteral("Ordem")).trimmed().toUpper();
  if (!ordem.isEmpty())
    Ignora("TfrmFormacaoDuplicatas", "a stored column the list no longer orders by keeps the default", [&] {
      formacaoDup::OrigemOrdem(ordem);
      Ordem = ordem;
    });
  bool ok = false;
  const int ajuste = v.value(QStringLiteral("Ajuste")).toInt(&ok);
  radVencimentos->setCurrentIndex(ok && ajuste >= 0 && ajuste <= 3 ? ajuste : 0);
  const int campo = v.value(QStringLiteral("Filtrar")).toInt(&ok);
  radFiltrar->setCurrentIndex(ok && campo >= 0 && campo <= 2 ? campo : 2);
}

void TfrmFormacaoDuplicatas::SalvaPreferencias() {
  if (ModoNotas) return;
  TDmTSI& dm = DmTSI();
  dm.SalvarConfiguracao(dm.CodUsuLogado, QStringLiteral("frmFormacaoDup"),
                        {QStringLiteral("Ordem=") + Ordem, QStringLiteral("Agrupar=") + BoolToSN(chkAgrupar->isChecked()),
                         QStringLiteral("Banco=") + BoolToSN(chkBanco->isChecked()),
                         QStringLiteral("Conta=") + BoolToSN(chkConta->isChecked()),
                         QStringLiteral("Matriz=") + BoolToSN(chkCodMatriz->isChecked()),
                         QStringLiteral("Reneg=") + BoolToSN(chkRenegoc->isChecked()),
                         QStringLiteral("Rec=") + BoolToSN(chkRec->isChecked()),
                         QStringLiteral("Desp=") + BoolToSN(chkDesp->isChecked()),
                         QStringLiteral("ImpDup=") + BoolToSN(chkImpDup->isChecked()),
                         QStringLiteral("Varios=") + BoolToSN(chkVarios->isChecked()),
                         QStringLiteral("TipTit=") + pesCodDupli->text().trimmed(),
                         QStringLiteral("Ajuste=") + QString::number(radVencimentos->currentIndex()),
                         QStringLiteral("Filtrar=") + QString::number(radFiltrar->currentIndex())});
}

void TfrmFormacaoDuplicatas::closeEvent(QCloseEvent* e) {
  SalvaPreferencias();
  layoutTitulos->Salva();
  TfTovr1::closeEvent(e);
}

TfrmFormacaoDuplicatas::~TfrmFormacaoDuplicatas() = default;

void TfrmFormacaoDuplicatas::Protegido(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    ui::Ui().ShowError(MensagemDe(e));
  }
}

void TfrmFormacaoDuplicatas::chkAgruparClick() {
  const bool g = chkAgrupar->isChecked();
  const bool empresasDiferentes = DmTSI().ParamLogico(QStringLiteral("DUPEMPDIF")).trimmed() == QLatin1String("S");
  for (QWidget* w : std::initializer_list<QWidget*>{chkVarios, chkRenegoc, radAgrupar, chkBanco, chkConta, chkCodMatriz})
    w->setEnabled(g);
  chkEmpresa->setEnabled(g && empresasDiferentes);
  radVencimentos->setEnabled(g && radAgrupar->currentIndex() == 1);
  if (!g) {
    radVencimentos->setCurrentIndex(formacaoDup::Primeiro);
    chkRenegoc->setChecked(false);
  } else {
    Ordem = QStringLiteral("NUFIN");
    Ascendente = true;
    colunasLista::MostraOrdem(*griTitulos, Ordem, Ascendente);
  }
  datVenc->setEnabled(radVencimentos->currentIndex() == formacaoDup::Fixo);
}

void TfrmFormacaoDuplicatas::chkReimpressaoClick() {
  const bool r = chkReimpressao->isChecked();
  edtIntervDuplIni->setEnabled(r);
  edtIntervDuplFim->setEnabled(r);
  btnOk->setText(r ? TextoFD("Re&imprimir") : TextoFD("Formar &Duplicatas"));
  if (r) {
    chkAgrupar->setChecked(false);
    chkImpDup->setChecked(true);
  }
  chkAgrupar->setEnabled(!r);
  chkVarios->setEnabled(!r && chkAgrupar->isChecked());
  chkImpDup->setEnabled(!r);
  perInicio->setEnabled(!r);
  perFim->setEnabled(!r);
  radFiltrar->setEnabled(!r);
}

formacaoDup::TFiltro TfrmFormacaoDuplicatas::Filtro() {
  formacaoDup::TFiltro f;
  f.Notas = Notas;
  f.Inicio = DataFD(perInicio);
  f.Fim = DataFD(perFim);
  f.Campo = radFiltrar->currentIndex();
  f.Receitas = chkRec->isChecked();
  f.Despesas = chkDesp->isChecked();
  f.Agrupar = chkAgrupar->isChecked() || ModoNotas;
  f.PorEmpresa = chkEmpresa->isChecked() && !ModoNotas;
  f.PorBanco = chkBanco->isChecked();
  f.PorConta = chkConta->isChecked();
  f.PorMatriz = chkCodMatriz->isChecked();
  f.PelaDataFiltro = radAgrupar->currentIndex() == 0 || ModoNotas;
  f.Reimpressao = chkReimpressao->isChecked();
  f.DuplicataInicio = renegociacao::CodigoDigitado(edtIntervDuplIni->text(), TextoFD("Duplicata"));
  f.DuplicataFim = renegociacao::CodigoDigitado(edtIntervDuplFim->text(), TextoFD("Duplicata"));
  f.Renegociar = chkRenegoc->isChecked();
  f.PreservaDesdobDupl = popPreservDesdobDupl->isChecked() && !ModoNotas;
  f.Ordem = Ordem;
  f.Descendente = !Ascendente;
  if (forFiltros->TemFiltro() && !ModoNotas) {
    if (!forFiltros->MontaCondicoes()) throw Exception(TextoFD("Cancelado a pedido do usuário."));
    f.CondicaoFiltroSalvo = forFiltros->Condicoes().join(QStringLiteral(" AND "));
    for (const auto& [nome, valor] : forFiltros->ParametrosCondicoes()) f.ParametrosFiltroSalvo << qMakePair(nome, valor.value);
  }
  return f;
}

formacaoDup::TOpcoes TfrmFormacaoDuplicatas::Opcoes() {
  formacaoDup::TOpcoes o;
  o.Agrupar = chkAgrupar->isChecked() || ModoNotas;
  o.Renegociar = chkRenegoc->isChecked();
  o.SoVarios = chkVarios->isChecked();
  o.Ajuste = radVencimentos->currentIndex();
  o.DataFixa = DataFD(datVenc);
  o.TitulosPorDuplicata = ModoNotas ? 50 : NossoNumero() ? (spiQtdTitBoleta->value() < 2 ? 50 : spiQtdTitBoleta->value()) : 500;
  o.TipoTitulo = renegociacao::CodigoDigitado(pesCodDupli->text(), TextoFD("Tipo de título"));
  o.NaoAlteraDtNeg = DmTSI().ParamLogico(QStringLiteral("NALTDTNEG")).trimmed() == QLatin1String("S");
  o.PorMatriz = chkCodMatriz->isChecked();
  o.PreservaDesdobDupl = popPreservDesdobDupl->isChecked() && !ModoNotas;
  o.NumeroManual = &NumeroManual;
  return o;
}

void TfrmFormacaoDuplicatas::EncheLista() {
  queTGFFINAux->Close();
  queTGFFINAux->Open();
  for (const TTitulo& t : Titulos) {
    queTGFFINAux->Append();
    for (const TColunaFD& c : ColunasFD()) {
      const QVariant v = t.value(QLatin1String(c.nome));
      if (conv::Nulo(v)) continue;
      queTGFFINAux->FieldByName(QLatin1String(c.nome)).SetValue(c.tipo == db::FieldType::Date ? QVariant(v.toDate()) : v);
    }
    queTGFFINAux->Post();
  }
  queTGFFINAux->First();
  griTitulos->clearSelection();
  griTitulos->AplicaLayout();
  const bool tem = !Titulos.isEmpty();
  btnOk->setEnabled(tem);
  btnExcluirNao->setEnabled(tem);
  btnExclui->setEnabled(tem);
  if (!tem) {
    labReceitas->clear();
    labDuplicatas->clear();
    labDespesas->clear();
    return;
  }
  formacaoDup::TOpcoes o = Opcoes();
  Grupos = formacaoDup::Agrupa(Titulos, Filtro(), o, os::ToQDate(DmTSI().DataServidor()));
  const formacaoDup::TTotais t = formacaoDup::Totais(Titulos, Grupos, o);
  labReceitas->setText(TextoFD("Qtde Títulos de Receita: %1  Total: %2").arg(t.QtdReceitas).arg(ValorFD(t.TotalReceitas)));
  labDuplicatas->setText(TextoFD("Qtde de Duplicatas: %1  Total: %2").arg(t.QtdDuplicatas).arg(ValorFD(t.TotalDuplicatas)));
  labDespesas->setText(TextoFD("Qtde Títulos de Despesa: %1  Total: %2").arg(t.QtdDespesas).arg(ValorFD(t.TotalDespesas)));
}

void TfrmFormacaoDuplicatas::btnAplicarClick() {
  ui::Ampulheta ampulheta;
  const formacaoDup::TFiltro f = Filtro();
  Titulos = renegociacao::Le(DmTSI().dba, formacaoDup::MontaLista(f));
  EncheLista();
  if (!chkReimpressao->isChecked() && Titulos.isEmpty()) {
    formacaoDup::TOpcoes o = Opcoes();
    formacaoDup::Totais(Titulos, {}, o);  // refuses the empty list with its message
  }
}

void TfrmFormacaoDuplicatas::btnOkClick() {
  formacaoDup::TOpcoes o = Opcoes();
  if (o.Ajuste == formacaoDup::Fixo && !o.DataFixa.isValid())
    throw Exception(TextoFD("Você escolheu a opção Fixo para o Ajuste de Vencimentos e não informou a data."));
  if (chkReimpressao->isChecked()) {
    if (!ui::PerguntaSimNao(TextoFD("Confirma reimpressão ?"))) return;
    IniciaFuncoesImpressao();
    if (NossoNumero()) {
      for (const TTitulo& t : Titulos)
        FuncoesImpressao().ImprimirBoletoTitulo(t.value(QStringLiteral("NUFIN")).toLongLong(),
                                                t.value(QStringLiteral("CODCTABCOINT")).toInt(), true, QString(), false);
      return;
    }
    for (const auto& [numero, nufins] : formacaoDup::ListasReimpressao(DmTSI().dba, Titulos)) {
      QStringList l;
      for (qint64 n : nufins) l << QString::number(n);
      try {
        FuncoesImpressao().ImprimirDuplicatasTitulos(l.join(QStringLiteral(", ")));
      } catch (const std::exception& e) {
        throw Exception(TextoFD("Erro na impressão da duplicata nº ") + QString::number(numero) + QLatin1Char('\r') +
                        MensagemDe(e));
      }
    }
    return;
  }
  if (formacaoDup::PedeContaBancaria(Titulos)) {
    TfrmConfCB d(this);
    d.pesBanco->setText(Titulos.first().value(QStringLiteral("CODBCO")).toString());
    d.pesConta->setText(Titulos.first().value(QStringLiteral("CODCTABCOINT")).toString());
    if (TfrmConfCB::ExecutaModal()(d) != QDialog::Accepted) return;
    o.CodBco = static_cast<int>(d.pesBanco->text().toLongLong());
    o.CodCtaBcoInt = static_cast<int>(d.pesConta->text().toLongLong());
  }
  const formacaoDup::TTotais t = formacaoDup::Totais(Titulos, Grupos, o);
  if (!ModoNotas && !ui::PerguntaSimNao(formacaoDup::Confirmacao(t))) return;
  ui::Ampulheta ampulheta;
  pbProgresso->setRange(0, static_cast<int>(Titulos.size()));
  pbProgresso->setValue(0);
  pbProgresso->setVisible(true);
  auto progresso = [this](int feitos, int) {
    pbProgresso->setValue(feitos);
    pbProgresso->repaint();
    return true;
  };
  try {
    Resultado = formacaoDup::Forma(DmTSI(), Titulos, Grupos, o, progresso);
  } catch (...) {
    pbProgresso->setVisible(false);
    Titulos.clear();
    EncheLista();
    throw;
  }
  pbProgresso->setValue(pbProgresso->maximum());
  pbProgresso->setVisible(false);
  Titulos.clear();
  EncheLista();
  for (const QString& a : Resultado.Avisos) ui::ShowMessage(a);
  ui::ShowMessage(Resultado.Mensagem);
  // The duplicates formed, printed with the company's model, or their
  // slips with the our-number option. They are committed: a print failure is shown and
  // leaves them.
  if (chkImpDup->isChecked() && !Resultado.Titulos.isEmpty()) {
    try {
      IniciaFuncoesImpressao();
      for (const formacaoDup::TImpressao& imp : formacaoDup::Impressoes(DmTSI().dba, Resultado, NossoNumero())) {
        if (imp.Boleto) {
          if (imp.Conta != 0) FuncoesImpressao().ImprimirBoletoTitulo(imp.Titulos.first(), imp.Conta, true, QString(), false);
          continue;
        }
        QStringList l;
        for (qint64 n : imp.Titulos) l << QString::number(n);
        FuncoesImpressao().ImprimirDuplicatasTitulos(l.join(QStringLiteral(", ")));
      }
    } catch (const std::exception& e) {
      ui::Ui().ShowError(MensagemDe(e));
    }
  }
}

void TfrmFormacaoDuplicatas::btnExcluiClick() {
  QList<int> linhas;
  for (const QModelIndex& i : griTitulos->selectionModel()->selectedRows()) linhas << i.row();
  std::sort(linhas.begin(), linhas.end(), std::greater<int>());
  for (int l : linhas)
    if (l < Titulos.size()) Titulos.removeAt(l);
  EncheLista();
}

void TfrmFormacaoDuplicatas::btnExcluirNaoClick() {
  QSet<int> marcadas;
  for (const QModelIndex& i : griTitulos->selectionModel()->selectedRows()) marcadas << i.row();
  QList<TTitulo> ficam;
  for (int l = 0; l < Titulos.size(); ++l)
    if (marcadas.contains(l)) ficam << Titulos[l];
  Titulos = ficam;
  EncheLista();
}

void TfrmFormacaoDuplicatas::griTitulosDblClick() {
  const int r = griTitulos->currentIndex().row();
  if (r < 0 || r >= Titulos.size()) return;
  if (QWidget* movFin = ProcuraFormAberto(QStringLiteral("TfrmMovFin"))) {
    ui::EnviaMensagem(movFin, ui::MSG_EXIBE_TITULO, 0, Titulos[r].value(QStringLiteral("NUFIN")).toLongLong(), this);
    movFin->show();
  }
}

void TfrmFormacaoDuplicatas::FormaDasNotas(const QList<qint64>& notas) {
  ModoNotas = true;
  Notas = notas;
  radFiltrar->setCurrentIndex(formacaoDup::Vencimento);
  radAgrupar->setCurrentIndex(0);
  chkAgrupar->setChecked(true);
  chkRenegoc->setChecked(true);
  chkVarios->setChecked(true);
  chkImpDup->setChecked(true);
  chkEmpresa->setChecked(false);
  popBoleta->setChecked(true);
  btnAplicarClick();
  btnOkClick();
}

void TfrmFormacaoDupFinanceiro::FormarDuplicatasNotas(const QList<qint64>& notas) {
  TfrmFormacaoDuplicatas j;
  j.FormaDasNotas(notas);
}

void RegistraTelasFormacaoDup(TModeloMenu& modelo) {
  ui::RegistraClasse(QStringLiteral("TfrmFormacaoDup"), [](QWidget* p) -> QWidget* { return new TfrmFormacaoDuplicatas(p); });
  modelo.RegistraTela(15, kCodigoTelaFormacaoDup, {QStringLiteral("Financeiro"), TextoFD("Formação de Duplicatas")},
                      QStringLiteral("TfrmFormacaoDup"));
  RegistroFrmFormacaoDup::Registra([] { return new TfrmFormacaoDupFinanceiro(QCoreApplication::instance()); });
}
