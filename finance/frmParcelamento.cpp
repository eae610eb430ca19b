/*
 * Negotiates the instalments of a note with interest and writes the result back over its titles.
 * Prepara fills the fields and the instalment grid; from then on the grid is the only store of the
 * instalments, read by Parcelas and rewritten by PoeParcelas. Each calculation relies on the total
 * less the down payment that Totais leaves in ediTotalTE1, and Resumo refreshes the derived fields
 * after it. The titles dataset stays untouched until btnGerarFinanceiroClick. Refused input is
 * thrown as an exception, which ends the running handler.
 */
#include "finance/frmParcelamento.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>

#include "base/DmTSI.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

// AbreNegociacao shows the window through this replaceable function, so that a caller can drive
// the dialog without a real modal loop.
std::function<int(TfrmParcelamento&)> TfrmParcelamento::ExecutaModal = [](TfrmParcelamento& d) { return d.exec(); };

namespace {
namespace frmParcelamento {
// The range admits negative numbers on purpose: the exit checks refuse them with a message, which
// a minimum of 0 would prevent.
QDoubleSpinBox* Valor(QWidget* pai, const char* nome, int casas = 2, bool somenteLeitura = false) {
  auto* e = new QDoubleSpinBox(pai);
  e->setObjectName(QLatin1String(nome));
  e->setDecimals(casas);
  e->setRange(-1e12, 1e12);
  e->setButtonSymbols(QAbstractSpinBox::NoButtons);
  e->setReadOnly(somenteLeitura);
  e->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  return e;
}
QSpinBox* Inteiro(QWidget* pai, const char* nome, int min, int max) {
  auto* e = new QSpinBox(pai);
  e->setObjectName(QLatin1String(nome));
  e->setRange(min, max);
  return e;
}
// The spin box holds a double; rounding to cents here keeps comparisons such as total against TE
// exact.
Decimal Dec(const QDoubleSpinBox* e) { return num::Dec(e->value()).Arredonda(2); }
// The per-user settings of the window.
const char* const kConfiguracao = "ESTUPF";
// The rate kept as text; unreadable text gives 0.
double TaxaDoTexto(QString texto) {
  // Accepts comma or point as the decimal mark: "1,25" gives 1.25. A thousands separator is not
  // supported, since "1.234,5" becomes "1.234.5", which does not convert and gives 0.
  bool ok = false;
  const double v = texto.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  return ok ? v : 0;
}
// Writes 1.25 as "1,25000000". The eight places match the decimals of ediTaxa1, so a stored rate
// comes back through TaxaDoTexto as it was shown.
QString TextoDaTaxa(double taxa) { return QString::number(taxa, 'f', 8).replace(QLatin1Char('.'), QLatin1Char(',')); }
// Runs a field's check when the focus moves from it to another control of
// the window (not when another window, a message box or a menu takes it, so
// that the refusal's own box never runs the check again).
class TSaida : public QObject {
 public:
  // The filter is a child of the field it watches, so it needs no owner in the window and goes
  // away with the field.
  TSaida(QWidget* campo, std::function<void()> f) : QObject(campo), f_(std::move(f)) { campo->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::FocusOut && !rodando_) {
      const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
      if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason) {
        // A refusal puts the focus back and may show a message while the check is still running;
        // the flag keeps a FocusOut raised in that time from starting the same check again.
        rodando_ = true;
        Protegido(f_);
        rodando_ = false;
      }
    }
    return QObject::eventFilter(o, e);
  }

 private:
  std::function<void()> f_;
  bool rodando_ = false;
};
}  // namespace frmParcelamento
}  // namespace

TfrmParcelamento::TfrmParcelamento(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmParcelamento"));
  setWindowTitle(QStringLiteral("Negociação com juro"));
  // The OK button only leaves the window. With Cancel hidden, closing by it writes no title; that
  // takes btnGerarFinanceiro.
  btnOK->setText(QStringLiteral("&Sair"));
  btnCancela->hide();
  using namespace frmParcelamento;
  ediTotSemDesc = Valor(pnlCentro, "ediTotSemDesc", 2, true);
  ediDescProd1 = Valor(pnlCentro, "ediDescProd1");
  ediDescServ1 = Valor(pnlCentro, "ediDescServ1");
  ediTotal1 = Valor(pnlCentro, "ediTotal1", 2, true);
  ediEntrada1 = Valor(pnlCentro, "ediEntrada1");
  ediPrazoEntrada = Inteiro(pnlCentro, "ediPrazoEntrada", 0, 9999);
  ediTotalTE1 = Valor(pnlCentro, "ediTotalTE1", 2, true);
  ediTaxa1 = Valor(pnlCentro, "ediTaxa1", 8);
  ediTotCJuros1 = Valor(pnlCentro, "ediTotCJuros1");
  ediJuros1 = Valor(pnlCentro, "ediJuros1", 2, true);
  ediValorPresente1 = Valor(pnlCentro, "ediValorPresente1", 2, true);
  ediPrazoMedio1 = Inteiro(pnlCentro, "ediPrazoMedio1", 0, 1000000);
  ediPrazoMedio1->setReadOnly(true);
  ediPrazoMedio1->setButtonSymbols(QAbstractSpinBox::NoButtons);
  ediTaxa2 = Valor(pnlCentro, "ediTaxa2", 8, true);
  ediJuros2 = Valor(pnlCentro, "ediJuros2", 2, true);
  ediTotCJuros2 = Valor(pnlCentro, "ediTotCJuros2", 2, true);
  ediQtdParcela = Inteiro(pnlCentro, "ediQtdParcela", 1, 120);
  ediPrazoParcelaUm = Inteiro(pnlCentro, "ediPrazoParcelaUm", 0, 9999);
  ediIntervalo = Inteiro(pnlCentro, "ediIntervalo", 0, 1000);
  // Matches the monthly frequency selected below: the interval can be typed only for the custom
  // frequency.
  ediIntervalo->setEnabled(false);
  comFrequencia = new QComboBox(pnlCentro);
  comFrequencia->setObjectName(QStringLiteral("comFrequencia"));
  comFrequencia->addItems(parcelamento::TextosFrequencia());
  comFrequencia->setCurrentIndex(parcelamento::Mensal);
  auto botao = [&](const char* nome, const QString& texto, const QString& dica) {
    auto* b = new QPushButton(texto, pnlCentro);
    b->setObjectName(QLatin1String(nome));
    b->setToolTip(dica);
    return b;
  };
  btnGerar = botao("btnGerar", QStringLiteral("&Gerar"), QStringLiteral("Gerar as parcelas sobrepondo as existentes"));
  btnCalcularTaxaJuro = botao("btnCalcularTaxaJuro", QStringLiteral("Calcular pela Taxa"), QStringLiteral("Recalcular pela Taxa"));
  btnCalcularPMT = botao("btnCalcularPMT", QStringLiteral("C&alcular pelas Parcelas"), QString());
  btnDistribuirTotalComJuros = botao("btnDistribuirTotalComJuros", QStringLiteral("Calcular pelo Total com Juros"),
                                     QStringLiteral("Recalcular pelo Total com Juros"));
  btnGerarFinanceiro = botao("btnGerarFinanceiro", QStringLiteral("Gerar Finan&ceiro"), QString());
  griParcelas = new QTableWidget(0, 3, pnlCentro);
  griParcelas->setObjectName(QStringLiteral("griParcelas"));
  griParcelas->setHorizontalHeaderLabels({QStringLiteral("Vencimento"), QStringLiteral("Valor Parcela"), QStringLiteral("Fixar Preço")});
  griParcelas->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  griParcelas->verticalHeader()->hide();

  auto* g = new QGridLayout(pnlCentro);
  int l = 0;
  // Puts a label and its field in the current row l, at col and col + 1. It does not advance l, so
  // two calls before the ++l share a row, as the down payment and its term do.
  auto linha = [&](const QString& rotulo, QWidget* w, int col = 0) {
    auto* r = new QLabel(rotulo, pnlCentro);
    r->setBuddy(w);
    g->addWidget(r, l, col);
    g->addWidget(w, l, col + 1);
  };
  linha(QStringLiteral("Tot.Sem Desc. (TSD):"), ediTotSemDesc); ++l;
  linha(QStringLiteral("Desc.&Produto (DP):"), ediDescProd1); ++l;
  linha(QStringLiteral("Desc.&Serviço (DS):"), ediDescServ1); ++l;
  linha(QStringLiteral("Total (TSD - DP - DS):"), ediTotal1); ++l;
  linha(QStringLiteral("&Entrada"), ediEntrada1);
  linha(QStringLiteral("Prazo:"), ediPrazoEntrada, 2); ++l;
  linha(QStringLiteral("Total - Entrada (TE):"), ediTotalTE1); ++l;
  linha(QStringLiteral("&Taxa Mensal:"), ediTaxa1);
  linha(QStringLiteral("Mínimo:"), ediTaxa2, 2); ++l;
  linha(QStringLiteral("Total com &Juros:"), ediTotCJuros1);
  linha(QStringLiteral("Mínimo:"), ediTotCJuros2, 2); ++l;
  linha(QStringLiteral("Valor Juros:"), ediJuros1);
  linha(QStringLiteral("Mínimo:"), ediJuros2, 2); ++l;
  linha(QStringLiteral("Valor Presente:"), ediValorPresente1); ++l;
  linha(QStringLiteral("Prazo Médio (PM):"), ediPrazoMedio1); ++l;
  auto* grupo = new QGroupBox(pnlCentro);
  auto* gg = new QGridLayout(grupo);
  // The controls were created on pnlCentro and move into the group box here, where they get a grid
  // of their own.
  auto par = [&](int r, const QString& rotulo, QWidget* w) {
    w->setParent(grupo);
    auto* x = new QLabel(rotulo, grupo);
    x->setBuddy(w);
    gg->addWidget(x, r, 0);
    gg->addWidget(w, r, 1);
  };
  par(0, QStringLiteral("&Nro de Parcelas:"), ediQtdParcela);
  par(1, QStringLiteral("Pra&zo da 1ª parcela:"), ediPrazoParcelaUm);
  par(2, QStringLiteral("&Freqüência:"), comFrequencia);
  par(3, QStringLiteral("&Intervalo:"), ediIntervalo);
  btnGerar->setParent(grupo);
  gg->addWidget(btnGerar, 4, 1);
  // The fields take columns 0 to 3, so the right-hand side starts at column 4. The group covers
  // rows 0 to 5 and the grid the remaining ones: l is 11 here, which gives it 5 rows. The buttons
  // go below, across all five columns.
  g->addWidget(grupo, 0, 4, 6, 1);
  g->addWidget(griParcelas, 6, 4, l - 6, 1);
  auto* botoes = new QHBoxLayout;
  for (QPushButton* b : {btnCalcularTaxaJuro, btnCalcularPMT, btnDistribuirTotalComJuros, btnGerarFinanceiro}) botoes->addWidget(b);
  g->addLayout(botoes, l, 0, 1, 5);

  // Connected after the initial selection, so it runs only for later changes. The interval is
  // enabled before it gets the focus, because a disabled widget cannot take it. The other
  // frequencies reset it to 0, which ediIntervaloExit accepts while the field is disabled.
  connect(comFrequencia, &QComboBox::currentIndexChanged, this, [this](int i) {
    const bool personalizada = i == parcelamento::Personalizada;
    ediIntervalo->setEnabled(personalizada);
    if (personalizada) ediIntervalo->setFocus();
    else ediIntervalo->setValue(0);
  });
  // The handlers refuse input by throwing, and Qt does not support exceptions that leave a slot,
  // so each one runs inside Protegido.
  connect(btnGerar, &QPushButton::clicked, this, [this] { Protegido([this] { btnGerarClick(); }); });
  connect(btnCalcularTaxaJuro, &QPushButton::clicked, this, [this] { Protegido([this] { btnCalcularTaxaJuroClick(); }); });
  connect(btnCalcularPMT, &QPushButton::clicked, this, [this] { Protegido([this] { btnCalcularPMTClick(); }); });
  connect(btnDistribuirTotalComJuros, &QPushButton::clicked, this,
          [this] { Protegido([this] { btnDistribuirTotalComJurosClick(); }); });
  connect(btnGerarFinanceiro, &QPushButton::clicked, this, [this] { Protegido([this] { btnGerarFinanceiroClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });

  popParcelamento = new QMenu(this);
  popParcelamento->setObjectName(QStringLiteral("popParcelamento"));
  auto item = [&](const char* nome, const QString& texto, std::function<void()> f) {
    QAction* a = popParcelamento->addAction(texto);
    a->setObjectName(QLatin1String(nome));
    connect(a, &QAction::triggered, this, [f] { Protegido(f); });
    return a;
  };
  popGerar = item("popGerar", QStringLiteral("Gerar Prestações"), [this] { btnGerarClick(); });
  popCalcularTaxa = item("popCalcularTaxa", QStringLiteral("Calcular pela Taxa "), [this] { btnCalcularTaxaJuroClick(); });
  popCalcularTotal = item("popCalcularTotal", QStringLiteral("Calcular pelo Total com Juros"),
                          [this] { btnDistribuirTotalComJurosClick(); });
  popCalcularPrestacoes = item("popCalcularPrestacoes", QStringLiteral("Calcular pelas Prestações"), [this] { btnCalcularPMTClick(); });
  popParcelamento->addSeparator();
  popGravarUltimaTaxa = popParcelamento->addAction(QStringLiteral("Gravar a Ultima Taxa Utilizada?"));
  popGravarUltimaTaxa->setObjectName(QStringLiteral("popGravarUltimaTaxa"));
  popGravarUltimaTaxa->setCheckable(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { popParcelamento->popup(mapToGlobal(p)); });

  // These checks hang on the focus leaving the field, not on its value changing, so the setValue
  // calls of the calculations never trigger them.
  new TSaida(ediDescProd1, [this] { ediDescProd1Exit(); });
  new TSaida(ediDescServ1, [this] { ediDescServ1Exit(); });
  new TSaida(ediEntrada1, [this] { ediEntrada1Exit(); });
  new TSaida(ediTaxa1, [this] { ediTaxa1Exit(); });
  new TSaida(ediTotCJuros1, [this] { ediTotCJuros1Exit(); });
  new TSaida(ediIntervalo, [this] { ediIntervaloExit(); });
  // Only the user's edits of date and amount are checked. PoeParcelas raises preenchendo_ while it
  // fills the grid, and the check box in column 2 has nothing to validate.
  connect(griParcelas, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* i) {
    if (!preenchendo_ && i->column() < 2) Protegido([this, i] { ValidaParcela(i->row()); });
  });

  // The user's choice to keep the last rate, and that rate.
  QStringList conf;
  // The settings are lines of the form name=value. This must come after the menu is built, because
  // it sets the check mark of popGravarUltimaTaxa. The rate is only remembered here; Prepara
  // decides whether to use it.
  DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, QLatin1String(kConfiguracao), conf);
  for (const QString& linha : conf) {
    const QString nome = linha.section(QLatin1Char('='), 0, 0).trimmed();
    const QString valor = linha.section(QLatin1Char('='), 1);
    if (nome.compare(QLatin1String("popGravarUltimaTaxa"), Qt::CaseInsensitive) == 0)
      popGravarUltimaTaxa->setChecked(valor.trimmed() == QLatin1String("S"));
    else if (nome.compare(QLatin1String("taxa"), Qt::CaseInsensitive) == 0)
      taxaSalva_ = TaxaDoTexto(valor);
  }
  resize(820, 460);
  FormCreate();
}

// Stores the check mark and the rate last shown, for example "popGravarUltimaTaxa=S" and
// "taxa=1,25000000". The rate is written even when the mark is off, since the mark matters only
// when Prepara picks the rate. Nothing may be thrown out of a destructor, hence the catch around
// the whole write.
TfrmParcelamento::~TfrmParcelamento() {
  try {
    DmTSI().SalvarConfiguracao(DmTSI().CodUsuLogado, QLatin1String(frmParcelamento::kConfiguracao),
                               {QStringLiteral("popGravarUltimaTaxa=") +
                                    (popGravarUltimaTaxa->isChecked() ? QStringLiteral("S") : QStringLiteral("N")),
                                QStringLiteral("taxa=") + frmParcelamento::TextoDaTaxa(ediTaxa1->value())});
  } catch (const std::exception&) {
    // Settings that cannot be written are not worth losing the negotiation.
  }
}

// Loads a negotiation without showing it. The order matters: Totais needs the total and the
// discounts already in their fields, and Resumo needs both the TE from Totais and the filled grid.
// A total that is not above zero makes Totais throw, and the exception goes to the caller before
// any instalment is loaded.
void TfrmParcelamento::Prepara(bool simples, db::DataSet* titulos, const QDate& d0, double taxaMinima, double descServ,
                               double descProd, double totalBruto) {
  simples_ = simples;
  titulos_ = titulos;
  d0_ = d0;
  // Kept so that Totais can put the given discounts back when the user types ones that use up the
  // whole total.
  descProdDado_ = descProd;
  descServDado_ = descServ;
  // The user's last rate when he asked to keep it.
  if (popGravarUltimaTaxa->isChecked()) taxaMinima = taxaSalva_;
  setWindowTitle(QStringLiteral("Negociação com juro") + (simples ? QStringLiteral(" Simples") : QStringLiteral(" Composto")));
  ediTotSemDesc->setValue(totalBruto);
  ediDescProd1->setValue(descProd);
  ediDescServ1->setValue(descServ);
  ediTaxa1->setValue(taxaMinima);
  ediTaxa2->setValue(taxaMinima);
  // Whether the note's negotiation type may be negotiated. It has to be known before PoeParcelas,
  // which enables btnGerarFinanceiro from Permitido. Without a NUNOTA field or without titles,
  // Permitido keeps the value it had.
  if (titulos) {
    if (db::Field* n = titulos->FindField(QStringLiteral("NUNOTA")); n && !titulos->IsEmpty()) {
      const qint64 codTipVenda =
          DmTSI().dba.SelectValue(QStringLiteral("SELECT CODTIPVENDA FROM TGFCAB WHERE NUNOTA = :N"),
                                  {{QStringLiteral("N"), {n->AsInteger(), db::FieldType::Integer}}})
              .toLongLong();
      Permitido = parcelamento::NegociacaoPermitida(DmTSI().ParamTexto(QStringLiteral("TPVBLQNEGJUR")), codTipVenda);
    }
  }
  Totais();
  // The existing titles become the first instalments, in the dataset's order. The loop leaves the
  // dataset past its last record, so btnGerarFinanceiroClick goes back to the first one itself.
  QList<parcelamento::Parcela> p;
  if (titulos)
    for (titulos->First(); !titulos->Eof(); titulos->Next())
      p.append({os::ToQDate(titulos->FieldByName(QStringLiteral("DTVENC")).AsDateTime()),
                num::Dec(titulos->FieldByName(QStringLiteral("VLRDESDOB")).AsFloat())});
  PoeParcelas(p);
  Resumo();
}

void TfrmParcelamento::AbreNegociacao(bool simples, db::DataSet* titulos, const QDate& d0, double taxaMinima,
                                      double descServ, double descProd, double totalBruto) {
  Prepara(simples, titulos, d0, taxaMinima, descServ, descProd, totalBruto);
  ExecutaModal(*this);
}

// Reads the field that Totais wrote, not the inputs behind it. After a change of discount or down
// payment, Totais has to run before this is used.
Decimal TfrmParcelamento::TE() const { return frmParcelamento::Dec(ediTotalTE1); }

// Derives both totals: 1000,00 less discounts of 50,00 gives 950,00, and a down payment of 150,00
// leaves a TE of 800,00. Both must be above zero. Recusa throws, so a refused value never reaches
// the field computed from it, and the calling calculation stops before it touches the grid.
void TfrmParcelamento::Totais() {
  const Decimal total = frmParcelamento::Dec(ediTotSemDesc) - frmParcelamento::Dec(ediDescProd1) - frmParcelamento::Dec(ediDescServ1);
  if (total <= Decimal()) {
    // The discounts go back to the given ones before the refusal, so the user does not stay stuck
    // with a pair that cannot be accepted.
    ediDescProd1->setValue(descProdDado_);
    ediDescServ1->setValue(descServDado_);
    Recusa(ediDescProd1, QStringLiteral("Total parcial tem que estar maior que zero, verifique os descontos."));
  }
  ediTotal1->setValue(total.Valor());
  const Decimal te = total - frmParcelamento::Dec(ediEntrada1);
  if (te <= Decimal()) Recusa(ediEntrada1, QStringLiteral("(Total menos a Entrada) tem que estar maior que zero."));
  ediTotalTE1->setValue(te.Valor());
}

// Rebuilds the instalments from the cell texts. An unreadable amount counts as 0 and an unreadable
// date becomes an invalid QDate. Each row must hold its three items, which PoeParcelas guarantees;
// a row added in another way would dereference a null item.
QList<parcelamento::Parcela> TfrmParcelamento::Parcelas() const {
  QList<parcelamento::Parcela> r;
  for (int i = 0; i < griParcelas->rowCount(); ++i) {
    parcelamento::Parcela p;
    p.vencimento = QDate::fromString(griParcelas->item(i, 0)->text(), QStringLiteral("dd/MM/yyyy"));
    p.valor = Decimal::DeTextoRegional(griParcelas->item(i, 1)->text()).value_or(Decimal());
    p.fixa = griParcelas->item(i, 2)->checkState() == Qt::Checked;
    r.append(p);
  }
  return r;
}

// Replaces the whole grid. With preenchendo_ up, the itemChanged handler stays quiet; otherwise it
// would refuse a new row whose date is set while its amount does not exist yet.
void TfrmParcelamento::PoeParcelas(const QList<parcelamento::Parcela>& p) {
  preenchendo_ = true;
  griParcelas->setRowCount(static_cast<int>(p.size()));
  for (int i = 0; i < p.size(); ++i) {
    griParcelas->setItem(i, 0, new QTableWidgetItem(p[i].vencimento.toString(QStringLiteral("dd/MM/yyyy"))));
    auto* valor = new QTableWidgetItem(p[i].valor.TextoRegional(2));
    valor->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    griParcelas->setItem(i, 1, valor);
    auto* fixa = new QTableWidgetItem;
    // Without the editable flag the cell takes only the check mark, no text.
    fixa->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    fixa->setCheckState(p[i].fixa ? Qt::Checked : Qt::Unchecked);
    griParcelas->setItem(i, 2, fixa);
  }
  preenchendo_ = false;
  // Every change of the list passes here, so the button follows it: there must be at least one
  // instalment and the negotiation must be permitted.
  btnGerarFinanceiro->setEnabled(Permitido && !p.isEmpty());
}

// Never returns. Callers count on that and put no return after it; whatever must be restored in
// the field has to be set before the call.
void TfrmParcelamento::Recusa(QWidget* campo, const QString& mensagem) {
  campo->setFocus();
  throw Exception(mensagem);
}

// Common exit of the discounts and the down payment. A negative value becomes 0 and is refused.
// Otherwise the totals are redone and the instalments recalculated at the current rate, even if
// the user only passed through the field. With an empty grid this ends up generating the
// instalments.
void TfrmParcelamento::SaiDoValor(QDoubleSpinBox* campo, const QString& mensagem) {
  if (campo->value() < 0) {
    campo->setValue(0);
    Recusa(campo, mensagem);
  }
  Totais();
  btnCalcularTaxaJuroClick();
}

void TfrmParcelamento::ediDescProd1Exit() {
  SaiDoValor(ediDescProd1, QStringLiteral("Valor de desconto do produto não pode ser negativo."));
}
void TfrmParcelamento::ediDescServ1Exit() {
  SaiDoValor(ediDescServ1, QStringLiteral("Valor de desconto de serviço não pode ser negativo."));
}
void TfrmParcelamento::ediEntrada1Exit() { SaiDoValor(ediEntrada1, QStringLiteral("Valor da entrada não pode ser negativo.")); }

// Only checks the sign. A new rate changes the instalments when one of the calculations is asked
// for, not on leaving the field.
void TfrmParcelamento::ediTaxa1Exit() {
  if (ediTaxa1->value() < 0) Recusa(ediTaxa1, QStringLiteral("Taxa de juros não pode ser negativa."));
}

// The total with interest may equal TE, which means no interest: with a TE of 800,00, 800,00
// passes and 799,99 is raised to 800,00 and refused.
void TfrmParcelamento::ediTotCJuros1Exit() {
  if (frmParcelamento::Dec(ediTotCJuros1) < TE()) {
    ediTotCJuros1->setValue(TE().Valor());
    Recusa(ediTotCJuros1, QStringLiteral("Total com juros não pode ser menor que (Total - Entrada)."));
  }
}

// A disabled field holds 0 by design, so the check applies only to the custom frequency.
void TfrmParcelamento::ediIntervaloExit() {
  if (ediIntervalo->isEnabled() && ediIntervalo->value() <= 0)
    Recusa(ediIntervalo, QStringLiteral("Intervalo da freqüência deve ser informado."));
}

// Checks date and amount of the row whichever of the two was edited, and selects the offending
// cell before refusing, so the user lands on it. A missing item or an amount that cannot be read
// is refused like a wrong one.
void TfrmParcelamento::ValidaParcela(int linha) {
  const QTableWidgetItem* venc = griParcelas->item(linha, 0);
  const QTableWidgetItem* valor = griParcelas->item(linha, 1);
  if (!venc || !QDate::fromString(venc->text().trimmed(), QStringLiteral("dd/MM/yyyy")).isValid()) {
    griParcelas->setCurrentCell(linha, 0);
    Recusa(griParcelas, QStringLiteral("Informe a data de vencimento."));
  }
  if (!valor || Decimal::DeTextoRegional(valor->text()).value_or(Decimal()) <= Decimal()) {
    griParcelas->setCurrentCell(linha, 1);
    Recusa(griParcelas, QStringLiteral("Valor da parcela deve ser maior que zero."));
  }
}

// Turns the monthly rate on screen into the rate of one period. It uses the frequency and interval
// saved by the last btnGerarClick, not those now selected, because the instalments in the grid
// were spaced by the saved ones.
double TfrmParcelamento::TaxaPeriodoSalva() const {
  return parcelamento::TaxaPeriodo(static_cast<parcelamento::Frequencia>(frequenciaSalva_), ediTaxa1->value(), intervaloSalvo_,
                                   simples_);
}

// Recomputes the derived fields from the grid, so it must follow every change of the instalments.
// Three instalments of 280,00 against a TE of 800,00 give a total with interest of 840,00 and
// interest of 40,00. It overwrites ediTotCJuros1, so a total typed there has to be read before
// this runs.
void TfrmParcelamento::Resumo() {
  const QList<parcelamento::Parcela> p = Parcelas();
  Decimal s;
  for (const auto& x : p) s = (s + x.valor).Arredonda(2);
  ediJuros1->setValue((s - TE()).Valor());
  ediTotCJuros1->setValue(s.Valor());
  const Decimal vp = parcelamento::ValorPresente(p, d0_, ediTaxa2->value(), simples_);
  ediValorPresente1->setValue(vp.Valor());
  ediJuros2->setValue((s - TE()).Valor());
  ediTotCJuros2->setValue((vp + s - TE()).Valor());
  ediPrazoMedio1->setValue(parcelamento::PrazoMedio(p, d0_));
}

// Builds equal instalments from the number, the first term, the frequency and the rate. Existing
// ones are replaced only after a yes; any other answer leaves everything as it was, the saved
// frequency included.
void TfrmParcelamento::btnGerarClick() {
  if (griParcelas->rowCount() > 0 &&
      ui::MessageDlg(QStringLiteral("Já existem parcelas geradas.\n\rDeseja substituí-las ?"), ui::MsgDlgType::Confirmation,
                     ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  Totais();
  // Saved before the amount is worked out, since TaxaPeriodoSalva reads these two and would
  // otherwise use the spacing of the previous generation.
  frequenciaSalva_ = comFrequencia->currentIndex();
  intervaloSalvo_ = ediIntervalo->value();
  const int n = ediQtdParcela->value();
  // The interest for the days up to the first term is worked out apart and handed to ValorParcela
  // together with TE, so that it is spread over the n instalments.
  const Decimal b = parcelamento::JuroCarencia(TE(), ediPrazoParcelaUm->value(), ediTaxa1->value(), simples_);
  const Decimal valor = parcelamento::ValorParcela(TE(), b, n, TaxaPeriodoSalva(), simples_);
  const QDate inicio = d0_.addDays(ediPrazoParcelaUm->value());
  QList<parcelamento::Parcela> p;
  for (int k = 1; k <= n; ++k)
    p.append({parcelamento::VencimentoParcela(inicio, static_cast<parcelamento::Frequencia>(frequenciaSalva_), k, intervaloSalvo_),
              valor});
  PoeParcelas(p);
  Resumo();
}

// Keeps the instalments of the grid and has their amounts recalculated from the rate. With an
// empty grid it generates them instead; btnGerarClick then asks nothing, as there is nothing to
// replace.
void TfrmParcelamento::btnCalcularTaxaJuroClick() {
  Totais();
  if (griParcelas->rowCount() == 0) {
    btnGerarClick();
    return;
  }
  QList<parcelamento::Parcela> p = Parcelas();
  parcelamento::RecalculaPelaTaxa(p, TE(), d0_, ediTaxa1->value(), TaxaPeriodoSalva(), simples_);
  PoeParcelas(p);
  Resumo();
}

// The opposite of the calculation by rate: the amounts in the grid stay as they are and the rate
// that fits them goes into ediTaxa1.
void TfrmParcelamento::btnCalcularPMTClick() {
  ediTaxa1->setValue(parcelamento::TaxaPelasParcelas(Parcelas(), TE(), d0_, simples_));
  Resumo();
}

// Starts from the total the user typed. It is read first, because Resumo writes the same field at
// the end of both paths.
void TfrmParcelamento::btnDistribuirTotalComJurosClick() {
  const Decimal total = frmParcelamento::Dec(ediTotCJuros1);
  // Repeats the check of the field's exit, since losing the focus to a popup menu does not run
  // that one.
  if (total < TE()) {
    ediTotCJuros1->setValue(TE().Valor());
    throw Exception(QStringLiteral("Total com juros não pode ser menor que (Total - Entrada)."));
  }
  if (griParcelas->rowCount() == 0) {
    const int n = ediQtdParcela->value();
    const double i = TaxaPeriodoSalva();
    // Without a rate the total is split in equal parts.
    const Decimal valor = i > 0 ? num::Dec(total.Valor() / ((std::pow(1 + i, n) - 1) / i)).Arredonda(2)
                                : total.Dividido(Decimal::Inteiro(n)).Arredonda(2);
    QList<parcelamento::Parcela> p;
    const QDate inicio = d0_.addDays(ediPrazoParcelaUm->value());
    for (int k = 1; k <= n; ++k)
      p.append({parcelamento::VencimentoParcela(inicio, static_cast<parcelamento::Frequencia>(frequenciaSalva_), k, intervaloSalvo_),
                valor});
    PoeParcelas(p);
    Resumo();
    return;
  }
  QList<parcelamento::Parcela> p = Parcelas();
  // Spreads the total over the existing instalments, after which btnCalcularPMTClick finds the
  // rate that results and refreshes the summary.
  parcelamento::DistribuiTotal(p, total);
  PoeParcelas(p);
  btnCalcularPMTClick();
}

// Writes the negotiation over the titles in the dataset's order: the down payment first, if any,
// then the instalments. Missing titles are appended and surplus ones deleted. With four titles, a
// down payment and two instalments, the first three are rewritten and the fourth goes. With two
// titles and three instalments, the third is a copy of the second.
void TfrmParcelamento::btnGerarFinanceiroClick() {
  if (!Permitido || !titulos_) return;
  if (ui::MessageDlg(QStringLiteral("A geração do financeiro substitui os valores de todas as parcelas\n\rque estão criadas "
                                    "pela central de atendimento.\n\rDeseja gerar o financeiro?"),
                     ui::MsgDlgType::Confirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  db::DataSet& t = *titulos_;
  // Needs the dataset already in edit or insert state, and posts it. SEQUENCIA and NOSSONUM are
  // emptied where the dataset has them, so the title does not keep those of its former date and
  // amount.
  auto poe = [&](const QDate& venc, Decimal valor) {
    t.FieldByName(QStringLiteral("VLRDESDOB")).SetAsFloat(valor.Valor());
    t.FieldByName(QStringLiteral("DTVENC")).SetAsDateTime(os::FromQDate(venc));
    if (db::Field* f = t.FindField(QStringLiteral("SEQUENCIA"))) f->Clear();
    if (db::Field* f = t.FindField(QStringLiteral("NOSSONUM"))) f->Clear();
    t.Post();
  };
  t.First();
  const Decimal entrada = frmParcelamento::Dec(ediEntrada1);
  if (!entrada.Zero() && !t.Eof()) {
    t.Edit();
    poe(d0_.addDays(ediPrazoEntrada->value()), entrada);
    t.Next();
  }
  for (const parcelamento::Parcela& p : Parcelas()) {
    if (t.Eof()) {
      // A copy of the last title, with the next split number; its number
      // comes from the caller's storing rules.
      t.Last();
      // The values are taken before Append, which moves to a new record where they could no longer
      // be read.
      QVariantMap copia;
      for (int i = 0; i < t.FieldCount(); ++i) copia.insert(t.Fields(i).FieldName(), t.Fields(i).Value());
      const int desdob = t.FieldByName(QStringLiteral("DESDOBRAMENTO")).AsString().trimmed().toInt();
      t.Append();
      for (auto it = copia.cbegin(); it != copia.cend(); ++it)
        if (it.key().toUpper() != QLatin1String("NUFIN")) t.FieldByName(it.key()).SetValue(it.value());
      // Set after the copy, which has just written the old number: a last title "2" gives "3".
      // Text that is not a number counts as 0 and gives "1".
      t.FieldByName(QStringLiteral("DESDOBRAMENTO")).SetAsString(QString::number(desdob + 1));
      poe(p.vencimento, p.valor);
      // Last followed by Next leaves the cursor past the end, so the next instalment is appended
      // too and the deletion after the loop finds nothing to remove.
      t.Last();
      t.Next();
      continue;
    }
    t.Edit();
    poe(p.vencimento, p.valor);
    t.Next();
  }
  // Titles left after the last one written go.
  while (!t.Eof()) t.Delete();
  accept();
}
