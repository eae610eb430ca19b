/*
 * Computes instalment options for a financed amount, or the amount a wanted instalment can
 * finance, and puts a dialog around that arithmetic. The functions in simulaFinan touch no widget
 * or database. The dialog keeps its working values in its edits: choosing a company writes its
 * fees there, and a calculation reads them back, combines them with the coefficients queried from
 * TGFICF and fills RxItens. The current row of RxItens is what gets stored in TGFMFO for the note.
 * Callers set the note, negotiation type and total first, then call CarregaFinanciamento, then
 * show the dialog. Refusals are raised as Exception.
 */
#include "commercial/purchasing/frmSimulaFinan.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/servicos/IFrmSimulaFinan.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace simulaFinan {

namespace {
namespace frmSimulaFinan {
// Opcao and Reverso both call this before any arithmetic, so one bad row makes Calcula raise and
// return no options at all, rather than a list with that row left out.
void ChecaCoeficiente(const TCoeficiente& c) {
  // A table row without a positive coefficient would give instalments of
  // nothing (or divide by zero backwards).
  if (c.Coeficiente <= Decimal())
    throw Exception(QStringLiteral("O coeficiente de %1 parcelas da financeira deve ser maior que zero.")
                        .arg(c.QtdParcelas));
}
}  // namespace frmSimulaFinan
}  // namespace

// For example, 1000 financed with a TAC of 30, insurance of 20, a boleto fee of 5 and coefficient
// 0.1 for 10 instalments: the base is 1050, the instalment 105, with the boleto 110, and the total
// over time 1100. TaxaJur takes no part, as the interest is already in the coefficient.
TOpcao Opcao(Decimal financiado, const TTabela& t, const TCoeficiente& c) {
  frmSimulaFinan::ChecaCoeficiente(c);
  // Each step is rounded to four places before the next one uses it, so VlrPrazo is the count
  // times the rounded instalment. Rounding only at the end could give other last digits.
  const Decimal base = (financiado + t.VlrTac + t.VlrSeg).Arredonda(4);
  TOpcao o;
  o.QtdParcelas = c.QtdParcelas;
  o.Coeficiente = c.Coeficiente;
  o.VlrParcela = (c.Coeficiente * base).Arredonda(4);
  o.VlrComBol = t.VlrBol + o.VlrParcela;
  o.VlrPrazo = (o.VlrComBol * Decimal::Inteiro(c.QtdParcelas)).Arredonda(4);
  return o;
}

TCalculo Calcula(Decimal financiado, const TTabela& t, const QList<TCoeficiente>& coefs, Decimal pretendida) {
  TCalculo r;
  // The starting distance is also a limit: an option 999999 or more away from the wanted
  // instalment is not chosen, and QtdEscolhida stays 0.
  Decimal melhor = Decimal::Inteiro(999999);
  for (const TCoeficiente& c : coefs) {
    const TOpcao o = Opcao(financiado, t, c);
    r.Opcoes << o;
    // Without a wanted instalment there is nothing to compare, so the options keep the order of
    // the coefficients and none is chosen.
    if (pretendida <= Decimal()) continue;
    const Decimal d = (o.VlrComBol - pretendida).Abs().Arredonda(4);
    // The strict comparison keeps the earlier option on a tie. With 100 wanted, 10 instalments of
    // 105 and 12 of 95 are both 5 away, and 10 is chosen because it came first.
    if (d < melhor) {
      melhor = d;
      // The choice is kept as an instalment count, not as a position, because the sort below moves
      // the options. In the tie above, the chosen 10 ends up in the second row, after the 95.
      r.QtdEscolhida = o.QtdParcelas;
    }
  }
  if (pretendida > Decimal())
    std::stable_sort(r.Opcoes.begin(), r.Opcoes.end(),
                     [](const TOpcao& a, const TOpcao& b) { return a.VlrComBol < b.VlrComBol; });
  return r;
}

// Undoes Opcao. With the same fees, 110 wanted less the boleto of 5 is 105, divided by 0.1 is
// 1050, less 30 and 20 gives 1000 financed; an entry of 200 makes the total 1200.
TReverso Reverso(Decimal pretendida, Decimal entrada, const TTabela& t, const TCoeficiente& c) {
  frmSimulaFinan::ChecaCoeficiente(c);
  TReverso r;
  r.Opcao.QtdParcelas = c.QtdParcelas;
  r.Opcao.Coeficiente = c.Coeficiente;
  r.Opcao.VlrParcela = pretendida - t.VlrBol;
  r.Opcao.VlrComBol = pretendida;
  r.Opcao.VlrPrazo = (Decimal::Inteiro(c.QtdParcelas) * pretendida).Arredonda(4);
  // The division is rounded to cents before the fees come off, so calculating forward again may
  // not return exactly the wanted instalment. Without fees, 100 / 0.0937 gives 1067.24, and
  // 1067.24 times 0.0937 is 100.0004.
  r.Financiado = ((r.Opcao.VlrParcela / c.Coeficiente).Arredonda(2) - t.VlrTac - t.VlrSeg).Arredonda(4);
  r.Total = entrada + r.Financiado;
  return r;
}

}  // namespace simulaFinan

namespace compras {

namespace {
namespace frmSimulaFinan {

using num::Decimal;

// A stored amount or coefficient at six places (the float column's noise
// dropped).
Decimal Decimal6(const db::Field& f) { return Decimal::De(f.AsFloat()).Arredonda(6); }

// The financing service: the dialog for one use.
class TSimulaFinanServico : public ::TfrmSimulaFinan {
 public:
  using ::TfrmSimulaFinan::TfrmSimulaFinan;
  // The base class is the global service interface of the same name, while the dialog is
  // compras::TfrmSimulaFinan, hence the qualified names. The inputs must be set before
  // CarregaFinanciamento, which reads them. An exception raised there reaches the caller before
  // the dialog is shown.
  bool Executa(qint64 nuNota, int codTipVenda, TDateTime dhTipVenda, double total) override {
    compras::TfrmSimulaFinan d;
    d.NUNOTA = nuNota;
    d.CODTIPVENDA = codTipVenda;
    d.DHTIPVENDA = dhTipVenda;
    d.ValorTotal = Decimal::De(total);
    d.CarregaFinanciamento();
    // True means the note's financing may have changed: it was confirmed, or it was deleted and
    // the dialog then left with btnSair.
    return d.exec() == ui::mrOk;
  }
};

}  // namespace frmSimulaFinan
}  // namespace

using simulaFinan::TCoeficiente;
using simulaFinan::TOpcao;

TfrmSimulaFinan::TfrmSimulaFinan(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmSimulaFinan"));
  setWindowTitle(QStringLiteral("Simulação de Financiamento"));
  // The dialog uses its own row of buttons, created below, in place of the inherited ones.
  for (QPushButton* b : {btnOK, btnCancela, btnHelp}) b->hide();

  auto* l = new QVBoxLayout(pnlCentro);
  auto* g = new QGridLayout;
  auto edit = [&](const char* nome, bool leitura = false) {
    auto* e = new QLineEdit(pnlCentro);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(leitura);
    e->setAlignment(Qt::AlignRight);
    return e;
  };
  looFinanceira = new QComboBox(pnlCentro);
  looFinanceira->setObjectName(QStringLiteral("looFinanceira"));
  ediVlrTotal = edit("ediVlrTotal");
  ediVlrEntrada = edit("ediVlrEntrada");
  ediVlrFinanciado = edit("ediVlrFinanciado", true);
  ediCarencia = edit("ediCarencia");
  ediQtdParcelas = edit("ediQtdParcelas");
  ediVlrParcela = edit("ediVlrParcela");
  ediTaxaJur = edit("ediTaxaJur", true);
  ediVlrTac = edit("ediVlrTac", true);
  ediVlrBol = edit("ediVlrBol", true);
  ediVlrSeg = edit("ediVlrSeg", true);
  // The order of this list is the screen and label order. The fields are laid out two to a row by
  // the loop below.
  const std::pair<const char*, QWidget*> campos[] = {
      {"Financeira (*):", looFinanceira},    {"Valor Total:", ediVlrTotal},
      {"Valor da Entrada:", ediVlrEntrada},  {"Valor Financiado:", ediVlrFinanciado},
      {"Dias de Carência:", ediCarencia},    {"Qtd Parcelas:", ediQtdParcelas},
      {"Valor Pretendido:", ediVlrParcela},  {"Taxa de Juros:", ediTaxaJur},
      {"TAC:", ediVlrTac},                   {"Boleto:", ediVlrBol},
      {"Seguro:", ediVlrSeg}};
  int linha = 0;
  for (const auto& [rotulo, w] : campos) {
    auto* lab = new QLabel(QString::fromUtf8(rotulo), pnlCentro);
    lab->setBuddy(w);
    // Each field takes a label column and an edit column. Index 3, for instance, goes to row 1,
    // columns 2 and 3.
    g->addWidget(lab, linha / 2, (linha % 2) * 2);
    g->addWidget(w, linha / 2, (linha % 2) * 2 + 1);
    ++linha;
  }
  l->addLayout(g);

  RxItens = new db::MemoryTable(this);
  RxItens->setObjectName(QStringLiteral("RxItens"));
  const std::tuple<const char*, const char*, db::FieldType> itens[] = {
      {"QTDPARCELAS", "Qtd.Parc.", db::FieldType::Integer},
      {"VLRPARCELA", "Prestação - Boleto", db::FieldType::Float},
      {"VLRCOMBOL", "Prestação", db::FieldType::Float},
      {"COEFICIENTE", "Coeficiente", db::FieldType::Float},
      {"VLRPRAZO", "Total a prazo", db::FieldType::Float}};
  for (const auto& [nome, rotulo, tipo] : itens) {
    db::Field& f = RxItens->AddField(QLatin1String(nome), tipo);
    f.DisplayLabel = QString::fromUtf8(rotulo);
    if (tipo == db::FieldType::Float) f.DisplayFormat = QStringLiteral("###,###,##0.00");
  }
  // Hidden from the grid but kept in the data set, because btnConfirmarClick stores the
  // coefficient of the current row.
  RxItens->FieldByName(QStringLiteral("COEFICIENTE")).Visible = false;
  RxItens->Open();
  griItens = new TTovGrade(pnlCentro);
  griItens->setObjectName(QStringLiteral("griItens"));
  griItens->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griItens->SetDataSet(RxItens);
  l->addWidget(griItens, 1);

  auto* botoes = new QHBoxLayout;
  auto botao = [&](const char* nome, const char* texto) {
    auto* b = new QPushButton(QString::fromUtf8(texto), pnlCentro);
    b->setObjectName(QLatin1String(nome));
    botoes->addWidget(b);
    return b;
  };
  btnCalcular = botao("btnCalcular", "&Calcular");
  btnReverso = botao("btnReverso", "Calcular &Reverso");
  botoes->addStretch(1);
  btnConfirmar = botao("btnConfirmar", "&Confirmar");
  btnExcluir = botao("btnExcluir", "&Excluir");
  btnSair = botao("btnSair", "&Sair");
  l->addLayout(botoes);
  // Only a successful calculation enables this button, so a dialog just opened has nothing to
  // confirm.
  btnConfirmar->setEnabled(false);

  // These handlers refuse input by raising Exception, and Qt does not support an exception leaving
  // a slot, so a new handler that can raise should be wrapped in Protegido too. btnSairClick only
  // closes the dialog and is called directly.
  connect(btnCalcular, &QPushButton::clicked, this, [this] { Protegido([this] { btnCalcularClick(); }); });
  connect(btnReverso, &QPushButton::clicked, this, [this] { Protegido([this] { btnReversoClick(); }); });
  connect(btnConfirmar, &QPushButton::clicked, this, [this] { Protegido([this] { btnConfirmarClick(); }); });
  connect(btnExcluir, &QPushButton::clicked, this, [this] { Protegido([this] { btnExcluirClick(); }); });
  connect(btnSair, &QPushButton::clicked, this, [this] { btnSairClick(); });
  // Qt emits editingFinished for the user's editing, not for setText. Values written by Escreve
  // therefore do not start a recalculation, and code that changes the total or the entry must
  // update the financed amount itself.
  for (QLineEdit* e : {ediVlrTotal, ediVlrEntrada})
    connect(e, &QLineEdit::editingFinished, this, [this] { Protegido([this] { AtualizaFinanciado(); }); });
  connect(looFinanceira, &QComboBox::currentIndexChanged, this, [this] { Protegido([this] { looFinanceiraChange(); }); });

  // The active finance companies' tables.
  looFinanceira->addItem(QString(), 0);
  // Without a connection the list holds just the blank item added above. Its data of 0 means no
  // company chosen, and its place at index 0 is relied on by the deletion and by the fallback in
  // CarregaFinanciamento.
  if (DmTSIExiste() && DmTSI().dba.Connected()) {
    db::Query q(nullptr, &DmTSI().dba);
    q.SQL = {QStringLiteral("SELECT CODTCF, NOMETAB FROM TGFTCF WHERE ATIVO = 'S' ORDER BY CODTCF")};
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
      looFinanceira->addItem(q.FieldByName(QStringLiteral("CODTCF")).AsString() + QStringLiteral(" - ") +
                                 q.FieldByName(QStringLiteral("NOMETAB")).AsString(),
                             q.FieldByName(QStringLiteral("CODTCF")).AsInteger());
  }
  resize(620, 460);
  FormCreate();
}

// Blank or unreadable text counts as zero, so callers that need an amount test for zero instead of
// for a parsing error.
num::Decimal TfrmSimulaFinan::Valor(const QLineEdit* e) {
  return num::Decimal::DeTextoRegional(e->text().trimmed()).value_or(num::Decimal());
}

void TfrmSimulaFinan::Escreve(QLineEdit* e, num::Decimal v, int casas) { e->setText(v.TextoRegional(casas)); }

// Text that is not a whole number gives 0, which the callers treat as not informed. "12,5" is
// therefore handled like a blank field.
int TfrmSimulaFinan::Inteiro(const QLineEdit* e) {
  bool ok = false;
  const int v = e->text().trimmed().toInt(&ok);
  return ok ? v : 0;
}

// Never returns, so the checks that call it need no return of their own. A disabled control, such
// as the company list when the negotiation type imposes the table, is not given the focus.
void TfrmSimulaFinan::Recusa(QWidget* foco, const QString& texto) {
  if (foco && foco->isEnabled()) foco->setFocus();
  throw Exception(texto);
}

// Reads the fees and rate from the edits, not from TGFTCF, so the same code serves a newly chosen
// table and a stored financing whose fees were copied from TGFMFO. The edits must be filled before
// this is called.
simulaFinan::TTabela TfrmSimulaFinan::Tabela() const {
  simulaFinan::TTabela t;
  t.CodTcf = looFinanceira->currentData().toInt();
  t.VlrTac = Valor(ediVlrTac);
  t.VlrBol = Valor(ediVlrBol);
  t.VlrSeg = Valor(ediVlrSeg);
  t.TaxaJur = Valor(ediTaxaJur);
  return t;
}

// The edits are cleared before the query, so choosing the blank item, or a code with no row,
// leaves no fees of the former company behind.
void TfrmSimulaFinan::looFinanceiraChange() {
  // The chosen table's fees and rate.
  for (QLineEdit* e : {ediTaxaJur, ediVlrTac, ediVlrBol, ediVlrSeg}) e->clear();
  const int cod = looFinanceira->currentData().toInt();
  if (cod == 0 || !DmTSIExiste()) return;
  db::Query q(nullptr, &DmTSI().dba);
  q.SQL = {QStringLiteral("SELECT TAXAJUR, VLRTAC, VLRBOL, VLRSEG FROM TGFTCF WHERE CODTCF = :CODTCF")};
  q.ParamByName(QStringLiteral("CODTCF")).SetValue(cod);
  q.Open();
  if (q.Eof()) return;
  Escreve(ediTaxaJur, frmSimulaFinan::Decimal6(q.FieldByName(QStringLiteral("TAXAJUR"))), 4);
  Escreve(ediVlrTac, frmSimulaFinan::Decimal6(q.FieldByName(QStringLiteral("VLRTAC"))));
  Escreve(ediVlrBol, frmSimulaFinan::Decimal6(q.FieldByName(QStringLiteral("VLRBOL"))));
  Escreve(ediVlrSeg, frmSimulaFinan::Decimal6(q.FieldByName(QStringLiteral("VLRSEG"))));
}

// Unlocking leaves btnConfirmar alone, since only a calculation may enable it. The financed
// amount, the fees and the rate are not in the list because they are read-only from the start.
void TfrmSimulaFinan::TravaEntradas(bool travar) {
  for (QWidget* w : std::initializer_list<QWidget*>{looFinanceira, btnCalcular, btnReverso, ediVlrTotal, ediVlrEntrada,
                                                    ediCarencia, ediQtdParcelas, ediVlrParcela})
    w->setEnabled(!travar);
  if (travar) btnConfirmar->setEnabled(false);
}

void TfrmSimulaFinan::CarregaFinanciamento() {
  setWindowTitle(NUNOTA != 0 ? QStringLiteral("Cálculo de Financiamento") : QStringLiteral("Simulação de Financiamento"));
  btnConfirmar->setVisible(NUNOTA != 0);
  RxItens->EmptyTable();
  TDmTSI& dm = DmTSI();
  db::Query mfo(nullptr, &dm.dba);
  mfo.SQL = {QStringLiteral("SELECT VLRFINANCIADO, VLRENTRADA, QTDPARCELAS, CARENCIA, COEFICIENTE, TAXAJUR, VLRTAC,"
                            " VLRSEG, VLRBOL, CODTCF FROM TGFMFO WHERE NUNOTA = :NUNOTA")};
  mfo.ParamByName(QStringLiteral("NUNOTA")).SetValue(NUNOTA);
  mfo.Open();
  // No note or no stored row means a fresh calculation with open inputs. Otherwise the stored
  // financing is shown locked, and it has to be deleted before another can be calculated.
  if (NUNOTA == 0 || mfo.Eof()) {
    TravaEntradas(false);
    btnExcluir->hide();
  } else {
    using frmSimulaFinan::Decimal6;
    const num::Decimal financiado = Decimal6(mfo.FieldByName(QStringLiteral("VLRFINANCIADO")));
    const num::Decimal entrada = Decimal6(mfo.FieldByName(QStringLiteral("VLRENTRADA")));
    {
      // With the signal blocked, looFinanceiraChange does not run and query the table's present
      // fees. The fees shown come from TGFMFO, written below.
      const QSignalBlocker b(looFinanceira);
      // The list holds only active tables, so a stored company that has since become inactive is
      // not found, and -1 is turned into the blank item at 0.
      looFinanceira->setCurrentIndex(std::max(0, looFinanceira->findData(mfo.FieldByName(QStringLiteral("CODTCF")).AsInteger())));
    }
    Escreve(ediVlrFinanciado, financiado);
    Escreve(ediVlrEntrada, entrada);
    // The total is not among the columns read, so it is rebuilt: 1000 financed and 200 of entry
    // show 1200.
    Escreve(ediVlrTotal, financiado + entrada);
    ediCarencia->setText(mfo.FieldByName(QStringLiteral("CARENCIA")).AsString());
    Escreve(ediTaxaJur, Decimal6(mfo.FieldByName(QStringLiteral("TAXAJUR"))), 4);
    Escreve(ediVlrTac, Decimal6(mfo.FieldByName(QStringLiteral("VLRTAC"))));
    Escreve(ediVlrBol, Decimal6(mfo.FieldByName(QStringLiteral("VLRBOL"))));
    Escreve(ediVlrSeg, Decimal6(mfo.FieldByName(QStringLiteral("VLRSEG"))));
    // The stored option, as the table's fees gave it then.
    simulaFinan::TTabela t = Tabela();
    const TCoeficiente c{static_cast<int>(mfo.FieldByName(QStringLiteral("QTDPARCELAS")).AsInteger()),
                         Decimal6(mfo.FieldByName(QStringLiteral("COEFICIENTE")))};
    // The instalment amounts are recomputed from the stored coefficient and fees, as they are not
    // read from TGFMFO. This has to come after the fee edits are written, because Tabela reads
    // them.
    MostraOpcoes({simulaFinan::Opcao(financiado, t, c)}, 0);
    btnExcluir->show();
    TravaEntradas(true);
  }
  mfo.Close();
  // A negotiation type that names a finance company's table imposes it.
  tabelaImposta_ = false;
  // Has to follow TravaEntradas, which would otherwise enable the company list again after it was
  // fixed here.
  if (CODTIPVENDA != 0) {
    db::Query tpv(nullptr, &dm.dba);
    tpv.SQL = {QStringLiteral("SELECT CODTCF FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA AND DHALTER = :DHALTER")};
    tpv.ParamByName(QStringLiteral("CODTIPVENDA")).SetValue(CODTIPVENDA);
    tpv.ParamByName(QStringLiteral("DHALTER")).SetValue(os::ToQDateTime(DHTIPVENDA));
    tpv.ParamByName(QStringLiteral("DHALTER")).DataType = db::FieldType::DateTime;
    tpv.Open();
    // The row is matched on both the code and DHALTER, so a DHTIPVENDA that differs from the
    // stored moment finds nothing and no table is imposed.
    const qint64 codTcf = tpv.Eof() ? 0 : tpv.FieldByName(QStringLiteral("CODTCF")).AsInteger();
    if (codTcf != 0) {
      const int i = looFinanceira->findData(codTcf);
      if (i < 0) throw Exception(QStringLiteral("A financeira %1 do tipo de negociação não está ativa.").arg(codTcf));
      // The signal is not blocked here: when the index changes, looFinanceiraChange loads the fees
      // and rate of the imposed table.
      looFinanceira->setCurrentIndex(i);
      looFinanceira->setEnabled(false);
      ediVlrTotal->setEnabled(false);
      tabelaImposta_ = true;
    }
  }
  // The hidden delete button marks that there is no stored financing. isHidden tells whether the
  // widget itself was hidden, whereas isVisible would be false for it as long as the dialog is not
  // yet on screen. Only in this case does the caller's total go into the edit.
  if (btnExcluir->isHidden()) {
    Escreve(ediVlrTotal, ValorTotal.Arredonda(4));
    AtualizaFinanciado();
  }
}

void TfrmSimulaFinan::AtualizaFinanciado() { Escreve(ediVlrFinanciado, Valor(ediVlrTotal) - Valor(ediVlrEntrada)); }

// Both values are keys of the coefficient query, so this runs before Coeficientes in both
// calculations.
void TfrmSimulaFinan::CheckEntrada() {
  if (looFinanceira->currentData().toInt() == 0) Recusa(looFinanceira, QStringLiteral("Informe a financeira."));
  if (Inteiro(ediCarencia) == 0) Recusa(ediCarencia, QStringLiteral("Informe a quantidade de dias de carência."));
}

// A count of 0 leaves that filter out and returns every count for the company and grace days. The
// result is never empty, because Recusa raises when nothing is found, so callers may take first()
// directly.
QList<TCoeficiente> TfrmSimulaFinan::Coeficientes(int qtdParcelas) {
  db::Query q(nullptr, &DmTSI().dba);
  q.SQL = {QStringLiteral("SELECT QTDPARCELAS, COEFICIENTE FROM TGFICF WHERE CODTCF = :CODTCF AND CARENCIA = :CARENCIA")};
  if (qtdParcelas != 0) q.SQL << QStringLiteral("  AND QTDPARCELAS = :QTDPARCELAS");
  // This order also settles ties in Calcula: of two counts equally close to the wanted instalment,
  // the smaller is chosen.
  q.SQL << QStringLiteral("ORDER BY QTDPARCELAS");
  q.ParamByName(QStringLiteral("CODTCF")).SetValue(looFinanceira->currentData().toInt());
  q.ParamByName(QStringLiteral("CARENCIA")).SetValue(Inteiro(ediCarencia));
  // Bound only when the condition was added above, since otherwise the statement has no such
  // parameter.
  if (qtdParcelas != 0) q.ParamByName(QStringLiteral("QTDPARCELAS")).SetValue(qtdParcelas);
  q.Open();
  QList<TCoeficiente> r;
  for (q.First(); !q.Eof(); q.Next())
    r << TCoeficiente{static_cast<int>(q.FieldByName(QStringLiteral("QTDPARCELAS")).AsInteger()),
                      frmSimulaFinan::Decimal6(q.FieldByName(QStringLiteral("COEFICIENTE")))};
  if (r.isEmpty())
    Recusa(looFinanceira, QStringLiteral("Não existe um índice cadastrado que atenda estes valores."));
  return r;
}

void TfrmSimulaFinan::MostraOpcoes(const QList<TOpcao>& opcoes, int qtdEscolhida) {
  RxItens->EmptyTable();
  for (const TOpcao& o : opcoes) {
    RxItens->Append();
    RxItens->FieldByName(QStringLiteral("QTDPARCELAS")).SetValue(o.QtdParcelas);
    RxItens->FieldByName(QStringLiteral("COEFICIENTE")).SetValue(o.Coeficiente.Valor());
    RxItens->FieldByName(QStringLiteral("VLRPARCELA")).SetValue(o.VlrParcela.Valor());
    RxItens->FieldByName(QStringLiteral("VLRCOMBOL")).SetValue(o.VlrComBol.Valor());
    RxItens->FieldByName(QStringLiteral("VLRPRAZO")).SetValue(o.VlrPrazo.Valor());
    RxItens->Post();
  }
  RxItens->First();
  // The row left current here is the one btnConfirmarClick stores unless the user moves to
  // another. With 0 it stays on the first row.
  if (qtdEscolhida != 0) RxItens->Locate(QStringLiteral("QTDPARCELAS"), {qtdEscolhida});
}

void TfrmSimulaFinan::btnCalcularClick() {
  CheckEntrada();
  const num::Decimal financiado = Valor(ediVlrFinanciado);
  if (financiado <= num::Decimal())
    Recusa(ediVlrTotal, QStringLiteral("Valor Financiado não pode ser menor ou igual a zero."));
  const int qtd = Inteiro(ediQtdParcelas);
  const num::Decimal pretendida = Valor(ediVlrParcela);
  // Exactly one of the two must be given. A count limits the query to that count, while a wanted
  // instalment compares all counts of the table.
  if (qtd == 0 && pretendida.Zero())
    Recusa(ediQtdParcelas,
           QStringLiteral("Informe a quantidade de parcelas ou\r\no valor pretendido para a parcela."));
  if (qtd != 0 && !pretendida.Zero())
    Recusa(ediQtdParcelas,
           QStringLiteral("Informe somente um dos dois: quantidade de parcelas ou\r\no valor pretendido para a parcela."));
  const simulaFinan::TCalculo c = simulaFinan::Calcula(financiado, Tabela(), Coeficientes(qtd), pretendida);
  MostraOpcoes(c.Opcoes, c.QtdEscolhida);
  griItens->setFocus();
  btnConfirmar->setEnabled(true);
}

void TfrmSimulaFinan::btnReversoClick() {
  CheckEntrada();
  // The total is a result here, so a former one is wiped before the remaining checks. setText does
  // not trigger AtualizaFinanciado, so the financed amount keeps its old value until the result is
  // written.
  if (!Valor(ediVlrTotal).Zero()) Escreve(ediVlrTotal, num::Decimal());
  const int qtd = Inteiro(ediQtdParcelas);
  if (qtd == 0) Recusa(ediQtdParcelas, QStringLiteral("Informe a quantidade de parcelas"));
  const num::Decimal pretendida = Valor(ediVlrParcela);
  if (pretendida.Zero()) Recusa(ediVlrParcela, QStringLiteral("Informe o valor pretendido para a parcela."));
  const QList<TCoeficiente> coefs = Coeficientes(qtd);
  const simulaFinan::TReverso r = simulaFinan::Reverso(pretendida, Valor(ediVlrEntrada), Tabela(), coefs.first());
  MostraOpcoes({r.Opcao}, 0);
  Escreve(ediVlrFinanciado, r.Financiado);
  // Total less entry equals the financed amount just written, so a later AtualizaFinanciado
  // arrives at the same figure.
  Escreve(ediVlrTotal, r.Total);
  griItens->setFocus();
  btnConfirmar->setEnabled(true);
}

void TfrmSimulaFinan::btnConfirmarClick() {
  // A simulation without a note has nothing to store against, and an empty table has no current
  // row to read.
  if (NUNOTA == 0 || RxItens->IsEmpty()) return;
  TDmTSI& dm = DmTSI();
  const simulaFinan::TTabela t = Tabela();
  // Count and coefficient come from the current row, not from the edits, because the count edit is
  // blank when the options were found by the wanted instalment. The one list of values serves both
  // statements below, which use the same parameters.
  const QList<QPair<QString, db::BoundValue>> valores{
      {QStringLiteral("NUNOTA"), {NUNOTA}},
      {QStringLiteral("VLRFINANCIADO"), {Valor(ediVlrFinanciado).Valor()}},
      {QStringLiteral("VLRENTRADA"), {Valor(ediVlrEntrada).Valor()}},
      {QStringLiteral("QTDPARCELAS"), {RxItens->FieldByName(QStringLiteral("QTDPARCELAS")).AsInteger()}},
      {QStringLiteral("COEFICIENTE"), {RxItens->FieldByName(QStringLiteral("COEFICIENTE")).AsFloat()}},
      {QStringLiteral("CARENCIA"), {Inteiro(ediCarencia)}},
      {QStringLiteral("CODTCF"), {t.CodTcf}},
      {QStringLiteral("TAXAJUR"), {t.TaxaJur.Valor()}},
      {QStringLiteral("VLRTAC"), {t.VlrTac.Valor()}},
      {QStringLiteral("VLRSEG"), {t.VlrSeg.Valor()}},
      {QStringLiteral("VLRBOL"), {t.VlrBol.Valor()}}};
  dm.dba.InOwnTransaction([&] {
    // The note's row is locked while its financing is decided, so that two
    // users confirming at once write one row after the other.
    dm.dba.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") +
                           dm.dba.GetDialect().RowLockSql(),
                       {{QStringLiteral("NUNOTA"), {NUNOTA}}});
    // This must be read after the lock above. Counted earlier, two users could both see no row and
    // both insert.
    const bool existe = dm.dba.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFMFO WHERE NUNOTA = :NUNOTA"),
                                           {{QStringLiteral("NUNOTA"), {NUNOTA}}})
                            .toLongLong() > 0;
    dm.dba.ExecSQL(existe ? QStringLiteral("UPDATE TGFMFO SET VLRFINANCIADO = :VLRFINANCIADO, VLRENTRADA = :VLRENTRADA,"
                                           " QTDPARCELAS = :QTDPARCELAS, COEFICIENTE = :COEFICIENTE, CARENCIA = :CARENCIA,"
                                           " CODTCF = :CODTCF, TAXAJUR = :TAXAJUR, VLRTAC = :VLRTAC, VLRSEG = :VLRSEG,"
                                           " VLRBOL = :VLRBOL WHERE NUNOTA = :NUNOTA")
                          : QStringLiteral("INSERT INTO TGFMFO (NUNOTA, VLRFINANCIADO, VLRENTRADA, QTDPARCELAS, COEFICIENTE,"
                                           " CARENCIA, CODTCF, TAXAJUR, VLRTAC, VLRSEG, VLRBOL) VALUES (:NUNOTA,"
                                           " :VLRFINANCIADO, :VLRENTRADA, :QTDPARCELAS, :COEFICIENTE, :CARENCIA, :CODTCF,"
                                           " :TAXAJUR, :VLRTAC, :VLRSEG, :VLRBOL)"),
                   valores);
  });
  ui::ShowMessage(QStringLiteral("Financiamento gerado com sucesso."));
  done(ui::mrOk);
}

void TfrmSimulaFinan::btnExcluirClick() {
  TDmTSI& dm = DmTSI();
  // Checked before the transaction, so a refusal leaves both the stored row and the screen as they
  // were.
  if (!dm.GerenteFinanceiro)
    throw Exception(QStringLiteral("Somente o gerente do financeiro pode excluir um financiamento."));
  dm.dba.InOwnTransaction([&] {
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFMFO WHERE NUNOTA = :NUNOTA"), {{QStringLiteral("NUNOTA"), {NUNOTA}}});
  });
  for (QLineEdit* e : {ediVlrTotal, ediVlrEntrada, ediVlrFinanciado, ediCarencia, ediQtdParcelas, ediVlrParcela})
    e->clear();
  // Going back to the blank item runs looFinanceiraChange, which clears the fees and rate that the
  // loop above does not touch.
  looFinanceira->setCurrentIndex(0);
  excluido_ = true;
  // Finds no stored row now, so it unlocks the inputs, hides the delete button and puts the
  // caller's total back, ready for a new calculation in the same dialog.
  CarregaFinanciamento();
  ui::ShowMessage(QStringLiteral("Financiamento excluído."));
}

// After a deletion, leaving must still report mrOk, because the database has changed even though
// nothing new was confirmed.
void TfrmSimulaFinan::btnSairClick() { done(excluido_ ? ui::mrOk : ui::mrCancel); }

// Registers a factory, not a dialog: each service object it creates is owned by the application,
// and Executa builds a new dialog for every use.
void RegistraSimulaFinan() {
  RegistroFrmSimulaFinan::Registra(
      [] { return new frmSimulaFinan::TSimulaFinanServico(QCoreApplication::instance()); });
}

}  // namespace compras
