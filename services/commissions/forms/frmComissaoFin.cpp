/*
 * Shows the commission titles of a note in a dialog where they are entered, changed and deleted,
 * and registers it with the menu and behind a service. The engine motor_ holds the titles; ordem_
 * maps grid rows to title indexes, indice_ is the index being edited (-1 for none) and editado_
 * its loaded values. Executa or AbreNota must load the engine first and set aberta_. Selecting a
 * row fills the editor, and Gravar hands the fields back to the engine. While editando_ is set,
 * sorting and cancelling are refused.
 */
#include "services/commissions/forms/frmComissaoFin.h"

#include <algorithm>

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/corTituloOrdem.h"
#include "base/conversoes.h"
#include "base/security/modeloMenu.h"
#include "platform/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace frmComissaoFin {

// The literals hold accented Portuguese as UTF-8; reading them as Latin-1 would garble the
// captions.
QString Texto(const char* s) { return QString::fromUtf8(s); }

// A width of 0 leaves the field free to grow with the layout.
QLineEdit* Campo(QWidget* pai, const char* nome, int largura = 0) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(QString::fromLatin1(nome));
  if (largura > 0) e->setMaximumWidth(largura);
  return e;
}

// The grid's columns: title, the map's column, a code shown as is.
const char* const kColunasGrade[][2] = {{"Tipo Parceiro(*)", "DESDOBDUPL"}, {"Cód.Parceiro", "CODPARC"},
                                        {"Nome do Parceiro", ""},           {"Valor Desdob.(*)", "VLRDESDOB"},
                                        {"Dt. Vencimento(*)", "DTVENC"},     {"Db", "DESDOBRAMENTO"},
                                        {"Tipo de Título (*)", "CODTIPTIT"}, {"Banco (*)", "CODBCO"},
                                        {"Natureza (*)", "CODNAT"},          {"C. Resultados", "CODCENCUS"},
                                        {"Projeto", "CODPROJ"},              {"Histórico", "HISTORICO"}};

// Taken from the table, so that a column added there reaches the grid, the sort and the stored
// layout alike.
constexpr int kNumColunas = static_cast<int>(std::size(kColunasGrade));

// The column's name in the user's layout; the partner's name is
// calculated from the partner.
QString NomeColuna(int c) {
  // NOMEPARC stands in for the empty key, so each column has a distinct, non-empty name to be
  // stored under.
  const QString col = QString::fromLatin1(kColunasGrade[c][1]);
  return col.isEmpty() ? QStringLiteral("NOMEPARC") : col;
}

// Whether title a comes before title b in the column: dates by day,
// numbers by value, texts as texts.
bool Antes(const QVariantMap& a, const QVariantMap& b, const QString& col) {
  // Both texts must read as numbers to be compared by value: "9" then comes before "10", which a
  // text comparison would reverse. An empty code is not a number, so it is compared as text and
  // comes first. The comparison stays strict (equal values answer false), as std::stable_sort
  // requires.
  const QVariant va = a.value(col), vb = b.value(col);
  if (col == QLatin1String("DTVENC")) return conv::DiaDe(va) < conv::DiaDe(vb);
  bool na = false, nb = false;
  const double da = va.toString().trimmed().toDouble(&na), db = vb.toString().trimmed().toDouble(&nb);
  if (na && nb) return da < db;
  return va.toString().trimmed().compare(vb.toString().trimmed()) < 0;
}

// Letters other than M and V show as an empty cell.
QString TextoTipo(const QString& letra) {
  return letra == QLatin1String("M") ? Texto("Montador") : letra == QLatin1String("V") ? Texto("Vendedor") : QString();
}

// Runs a step; a refusal is shown and answers false.
bool ComAviso(const std::function<void()>& f) {
  // Qt does not support exceptions that leave a slot, so the handlers run their steps through
  // here. A step that throws is cut short at that point, which is how a refusal keeps the window
  // open.
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    ui::ShowException(e);
    return false;
  }
}

}  // namespace frmComissaoFin

using namespace frmComissaoFin;

// AbreComissao shows the window through this replaceable function, so a caller can put something
// else in place of the blocking exec().
std::function<int(TfrmComissaoFinJanela&)> TfrmComissaoFinJanela::ExecutaModal = [](TfrmComissaoFinJanela& d) {
  return d.exec();
};

// Builds the widgets, connects them, and only then applies the user's stored column layout, which
// needs the grid and its columns to exist.
TfrmComissaoFinJanela::TfrmComissaoFinJanela(QWidget* parent)
    : TfTovOkCan(parent), motor_(std::make_unique<comissoes::TComissaoFin>(DmTSI())) {
  // This name is also the key the column layout is stored under; changing it would orphan the
  // layouts users already have.
  setObjectName(QStringLiteral("frmComissaoFin"));
  setWindowTitle(Texto("Lançamento de Financeiro para Comissão"));
  btnHelp->setVisible(false);
  btnCancela->setToolTip(Texto("Sair sem validar"));
  auto* v = new QVBoxLayout(pnlCentro);
  auto* topo = new QHBoxLayout;
  topo->addWidget(new QLabel(Texto("Nro. Único:"), pnlCentro));
  edtNota = Campo(pnlCentro, "edtNota", 110);
  topo->addWidget(edtNota);
  lblNota = new QLabel(pnlCentro);
  lblNota->setObjectName(QStringLiteral("lblNota"));
  topo->addWidget(lblNota, 1);
  v->addLayout(topo);

  grdTitulos = new QTableWidget(0, static_cast<int>(std::size(kColunasGrade)), pnlCentro);
  grdTitulos->setObjectName(QStringLiteral("grdTitulos"));
  QStringList titulos;
  for (const auto& c : kColunasGrade) titulos << Texto(c[0]);
  grdTitulos->setHorizontalHeaderLabels(titulos);
  grdTitulos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdTitulos->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdTitulos->setSelectionMode(QAbstractItemView::SingleSelection);
  grdTitulos->verticalHeader()->setVisible(false);
  grdTitulos->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grdTitulos->horizontalHeader()->setSectionsMovable(true);
  grdTitulos->horizontalHeader()->setSectionsClickable(true);
  // The sorted column's title in the caption colour ascending, in the
  // shadow colour descending.
  new TCorTituloOrdem(grdTitulos->horizontalHeader(),
                      [this](int secao) { return secao != colunaOrdem_ ? -1 : descendente_ ? 0 : 1; });
  v->addWidget(grdTitulos, 1);

  auto* g = new QGridLayout;
  int col = 0;
  // Captures col by reference: each later assignment to col moves the following labels and fields
  // to the next pair of grid columns, so 0, 2 and 4 give three blocks side by side.
  const auto rotulo = [&](const char* t, QWidget* w, int linha) {
    g->addWidget(new QLabel(Texto(t), pnlCentro), linha, col);
    g->addWidget(w, linha, col + 1);
  };
  cbTipo = new QComboBox(pnlCentro);
  cbTipo->setObjectName(QStringLiteral("cbTipo"));
  // The order matters: index 0 is read and written as M and index 1 as V when a title is shown or
  // kept.
  cbTipo->addItems({Texto("Montador"), Texto("Vendedor")});
  edtParc = Campo(pnlCentro, "edtParc", 90);
  lblNomeParc = new QLabel(pnlCentro);
  lblNomeParc->setObjectName(QStringLiteral("lblNomeParc"));
  edtValor = Campo(pnlCentro, "edtValor", 110);
  edtVenc = new QDateEdit(pnlCentro);
  edtVenc->setObjectName(QStringLiteral("edtVenc"));
  edtVenc->setCalendarPopup(true);
  edtVenc->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  edtTipTit = Campo(pnlCentro, "edtTipTit", 70);
  edtBco = Campo(pnlCentro, "edtBco", 70);
  edtNat = Campo(pnlCentro, "edtNat", 110);
  edtCR = Campo(pnlCentro, "edtCR", 110);
  edtProj = Campo(pnlCentro, "edtProj", 110);
  edtHist = Campo(pnlCentro, "edtHist");
  edtHist->setMaxLength(255);
  rotulo("Tipo Parceiro(*)", cbTipo, 0);
  rotulo("Cód.Parceiro", edtParc, 1);
  g->addWidget(lblNomeParc, 2, 0, 1, 2);
  rotulo("Valor Desdob.(*)", edtValor, 3);
  col = 2;
  rotulo("Dt. Vencimento(*)", edtVenc, 0);
  rotulo("Tipo de Título (*)", edtTipTit, 1);
  rotulo("Banco (*)", edtBco, 2);
  rotulo("Natureza (*)", edtNat, 3);
  col = 4;
  rotulo("C. Resultados", edtCR, 0);
  rotulo("Projeto", edtProj, 1);
  rotulo("Histórico", edtHist, 2);
  auto* botoes = new QHBoxLayout;
  btnNovo = new QPushButton(Texto("&Novo"), pnlCentro);
  btnNovo->setObjectName(QStringLiteral("btnNovo"));
  btnGravar = new QPushButton(Texto("&Gravar"), pnlCentro);
  btnGravar->setObjectName(QStringLiteral("btnGravar"));
  btnExcluir = new QPushButton(Texto("E&xcluir"), pnlCentro);
  btnExcluir->setObjectName(QStringLiteral("btnExcluir"));
  for (QPushButton* b : {btnNovo, btnGravar, btnExcluir}) botoes->addWidget(b);
  botoes->addStretch(1);
  g->addLayout(botoes, 3, 4, 1, 2);
  v->addLayout(g);
  resize(980, 460);

  connect(edtNota, &QLineEdit::returnPressed, this, [this] {
    ComAviso([this] { AbreNota(edtNota->text().trimmed().toLongLong()); });
  });
  connect(edtParc, &QLineEdit::editingFinished, this,
          [this] { lblNomeParc->setText(motor_->NomeParceiro(edtParc->text().trimmed().toLongLong())); });
  // Changing the kind empties the partner.
  connect(cbTipo, &QComboBox::currentIndexChanged, this, [this] {
    // clear() does not emit textEdited; the edit is flagged by the second handler on this same
    // combo signal.
    edtParc->clear();
    lblNomeParc->clear();
  });
  connect(grdTitulos, &QTableWidget::currentCellChanged, this, [this](int linha) {
    // The row is a position in the sorted grid, not a title index, so it is translated first. It
    // is -1 when no cell is current, hence the range check.
    const int i = IndiceDaLinha(linha);
    if (i < 0 || i >= motor_->Titulos().size()) return;
    indice_ = i;
    MostraEditor(motor_->Titulos().at(i));
  });
  connect(grdTitulos->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int coluna) { ComAviso([&] { OrdenaPor(coluna); }); });
  connect(grdTitulos->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { layoutMudou_ = true; });
  // Widths set by the code itself are not the user's changes; aplicandoLayout_ marks those
  // stretches so that they are not stored as a preference.
  connect(grdTitulos->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
    if (!aplicandoLayout_) layoutMudou_ = true;
  });
  // What the user types in the editor is a title in edition until posted.
  for (QLineEdit* e : {edtParc, edtValor, edtTipTit, edtBco, edtNat, edtCR, edtProj, edtHist})
    connect(e, &QLineEdit::textEdited, this, [this] { editando_ = true; });
  // Unlike textEdited, dateChanged also fires when the code sets the date, so MostraEditor has to
  // clear editando_ after filling the field.
  connect(edtVenc, &QDateEdit::dateChanged, this, [this] { editando_ = true; });
  connect(cbTipo, &QComboBox::currentIndexChanged, this, [this] { editando_ = true; });
  connect(btnNovo, &QPushButton::clicked, this, [this] { ComAviso([this] { btnNovoClick(); }); });
  connect(btnGravar, &QPushButton::clicked, this, [this] { ComAviso([this] { btnGravarClick(); }); });
  connect(btnExcluir, &QPushButton::clicked, this, [this] { ComAviso([this] { btnExcluirClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { ComAviso([this] { btnOKClick(); }); });
  // Drops every connection already on the button, so that a click runs only btnCancelaClick. It
  // has to come before the connect below, which it would otherwise remove as well.
  disconnect(btnCancela, nullptr, nullptr, nullptr);
  connect(btnCancela, &QPushButton::clicked, this, [this] { btnCancelaClick(); });
  AplicaLayout();
  // Without widths of the user's, the columns show their whole titles
  // before any title is listed.
  if (!largurasDoUsuario_) {
    aplicandoLayout_ = true;
    grdTitulos->resizeColumnsToContents();
    aplicandoLayout_ = false;
  }
}

// Second chance to store the layout: after a successful save in done() layoutMudou_ is false and
// this does nothing. The catch is needed because an exception leaving a destructor ends the
// program.
TfrmComissaoFinJanela::~TfrmComissaoFinJanela() {
  try {
    GuardaLayout();
  } catch (const std::exception&) {
    // The layout is a convenience: a failure to store it loses nothing.
  }
}

// Accepting and rejecting both end here, so the layout is stored either way. A failure to store it
// is shown, but the window still closes.
void TfrmComissaoFinJanela::done(int r) {
  ComAviso([this] { GuardaLayout(); });
  TfTovOkCan::done(r);
}

// Reads lines such as "C0=NOMEPARC" and "WC0=200": the partner's name goes to the first position,
// 200 pixels wide. Positions without a line, unknown names and widths of 0 or less are passed
// over.
void TfrmComissaoFinJanela::AplicaLayout() {
  TDmTSI& dm = DmTSI();
  QStringList l;
  dm.CarregarConfiguracao(dm.CodUsuLogado, objectName(), l);
  QMap<QString, QString> v;
  for (const QString& linha : l) {
    const qsizetype igual = linha.indexOf(QLatin1Char('='));
    if (igual > 0) v.insert(linha.left(igual), linha.mid(igual + 1));
  }
  aplicandoLayout_ = true;
  QHeaderView* h = grdTitulos->horizontalHeader();
  for (int n = 0; n < kNumColunas; ++n) {
    const QString nome = v.value(QStringLiteral("C%1").arg(n));
    for (int c = 0; c < kNumColunas; ++c) {
      if (NomeColuna(c) != nome) continue;
      // Positions are filled from left to right, so each move brings a column in from further
      // right and leaves the positions already settled alone. Section numbers stay the indexes of
      // kColunasGrade; only the visual order changes.
      h->moveSection(h->visualIndex(c), n);
      const int largura = v.value(QStringLiteral("WC%1").arg(n)).toInt();
      if (largura > 0) {
        h->resizeSection(c, largura);
        // From here on the grid no longer fits its columns to their contents, which would
        // overwrite these widths.
        largurasDoUsuario_ = true;
      }
    }
  }
  aplicandoLayout_ = false;
  // The moves above also raised sectionMoved, which sets this flag; without the reset, merely
  // opening the window would count as a change by the user.
  layoutMudou_ = false;
}

// Rewrites the column lines within the user's stored lines for this window, and only when a column
// was moved or resized. If saving throws, layoutMudou_ stays set and a later call tries again.
void TfrmComissaoFinJanela::GuardaLayout() {
  if (!layoutMudou_) return;
  TDmTSI& dm = DmTSI();
  QStringList l;
  dm.CarregarConfiguracao(dm.CodUsuLogado, objectName(), l);
  // The form's other lines stay as they are.
  static const QRegularExpression deColuna(QStringLiteral("^W?C\\d+="));
  // The pattern wants a digit after the C, so "C3=" and "WC11=" are removed while a line such as
  // "CODPARC=" is kept.
  l.erase(std::remove_if(l.begin(), l.end(), [](const QString& x) { return deColuna.match(x).hasMatch(); }), l.end());
  const QHeaderView* h = grdTitulos->horizontalHeader();
  for (int n = 0; n < kNumColunas; ++n) {
    // n is the position on screen and c the column shown there; the name is stored rather than the
    // number, so a stored layout survives a reordering of kColunasGrade.
    const int c = h->logicalIndex(n);
    l << QStringLiteral("C%1=%2").arg(n).arg(NomeColuna(c)) << QStringLiteral("WC%1=%2").arg(n).arg(h->sectionSize(c));
  }
  dm.SalvarConfiguracao(dm.CodUsuLogado, objectName(), l);
  layoutMudou_ = false;
}

// Sorts by the clicked column: a new column starts ascending, and another click on the same one
// reverses it. Both refusals come before any state changes, so the previous order stays.
void TfrmComissaoFinJanela::OrdenaPor(int coluna) {
  if (coluna < 0 || coluna >= kNumColunas) return;
  // The partner's name is looked up for display and has no key in the title's map, so there is
  // nothing to compare.
  if (QString::fromLatin1(kColunasGrade[coluna][1]).isEmpty())
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  if (editando_) throw Exception(QStringLiteral("É proibido reordenar enquanto em edição!"));
  descendente_ = coluna == colunaOrdem_ ? !descendente_ : false;
  colunaOrdem_ = coluna;
  const int atual = indice_;
  MostraTitulos();
  // Sorting changes the rows but not the title indexes, so the edited title is found again by its
  // index and its new row selected.
  if (atual >= 0) grdTitulos->selectRow(static_cast<int>(ordem_.indexOf(atual)));
}

void TfrmComissaoFinJanela::PintaTitulosDaGrade() { grdTitulos->horizontalHeader()->viewport()->update(); }

// Opens the window for a given note with the caller's rights. If the engine refuses, the message
// has already been shown and false tells the caller not to display the window.
bool TfrmComissaoFinJanela::Executa(qint64 nuNota, const QString& provisao, bool podeIncluir, bool podeAlterar,
                                    bool podeExcluir, const QString& altNFConf) {
  if (!ComAviso([&] { motor_->Abre(nuNota, provisao, podeIncluir, podeAlterar, podeExcluir, altNFConf); })) return false;
  aberta_ = true;
  edtNota->setText(QString::number(nuNota));
  edtNota->setReadOnly(true);
  MostraTitulos();
  return true;
}

void TfrmComissaoFinJanela::AbreNota(qint64 nuNota) {
  // Opened from the menu: the user's rights on the window, the note's TOP.
  TDmTSI& dm = DmTSI();
  // The operation type is matched on code and on DHALTER as well, so that the setting comes from
  // the very TGFTOP row the note refers to.
  const QString altNF = dm.dba
                            .SelectValue(QStringLiteral("SELECT TPO.ALTNFCONF FROM TGFCAB CAB, TGFTOP TPO WHERE CAB.NUNOTA = "
                                                        ":NUNOTA AND TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = "
                                                        "CAB.DHTIPOPER"),
                                         conv::Nota(nuNota))
                            .toString();
  motor_->Abre(nuNota, QStringLiteral("N"), true, true, true, altNF);
  aberta_ = true;
  MostraTitulos();
}

// Rebuilds the grid from the engine's titles; to be called after each change to them or to the
// sort. The engine's list is never reordered, only ordem_: values 30, 10, 20 sorted ascending give
// ordem_ = 1, 2, 0, so row 0 shows title 1.
void TfrmComissaoFinJanela::MostraTitulos() {
  const QVariantMap& cab = motor_->Cabecalho();
  lblNota->setText(Texto("Nota %1 - Valor %2")
                       .arg(conv::Inteiro(cab, "NUMNOTA"))
                       .arg(conv::Quantia(cab.value(QStringLiteral("VLRNOTA"))).TextoRegional(2)));
  const QList<QVariantMap>& l = motor_->Titulos();
  ordem_.clear();
  for (int i = 0; i < l.size(); ++i) ordem_ << i;
  if (colunaOrdem_ >= 0) {
    const QString col = QString::fromLatin1(kColunasGrade[colunaOrdem_][1]);
    // Descending swaps the arguments instead of negating the result, which keeps the comparison
    // strict and leaves equal titles in the engine's order in both directions.
    std::stable_sort(ordem_.begin(), ordem_.end(),
                     [&](int a, int b) { return descendente_ ? Antes(l[b], l[a], col) : Antes(l[a], l[b], col); });
  }
  // Keeps currentCellChanged from loading another title into the editor while the rows are
  // replaced. The header is a separate object and still emits, hence aplicandoLayout_ around the
  // resize below.
  const QSignalBlocker bloqueio(grdTitulos);
  grdTitulos->setRowCount(static_cast<int>(l.size()));
  const QBrush fixa = palette().color(QPalette::Button);
  for (int linha = 0; linha < ordem_.size(); ++linha) {
    const int i = ordem_[linha];
    // Asked by title index, not by grid row; after a sort the two differ.
    const bool modificavel = motor_->PodeModificar(i);
    for (int c = 0; c < kNumColunas; ++c) {
      const QString col = QString::fromLatin1(kColunasGrade[c][1]);
      QString texto;
      if (col.isEmpty()) texto = motor_->NomeParceiro(conv::Inteiro(l[i], "CODPARC"));
      else if (col == QLatin1String("DESDOBDUPL")) texto = TextoTipo(conv::Texto(l[i], "DESDOBDUPL"));
      else if (col == QLatin1String("VLRDESDOB")) texto = conv::Quantia(l[i].value(col)).TextoRegional(2);
      else if (col == QLatin1String("DTVENC")) texto = conv::DiaDe(l[i].value(col)).toString(QStringLiteral("dd/MM/yyyy"));
      else texto = l[i].value(col).toString().trimmed();
      auto* item = new QTableWidgetItem(texto);
      // Cells that cannot be modified in the button face colour.
      if (!modificavel || col.isEmpty()) item->setBackground(fixa);
      grdTitulos->setItem(linha, c, item);
    }
  }
  if (!largurasDoUsuario_) {
    aplicandoLayout_ = true;
    grdTitulos->resizeColumnsToContents();
    aplicandoLayout_ = false;
  }
  PintaTitulosDaGrade();
}

// Loads a title into the editor and keeps it whole in editado_, so that values without a field
// here are still there when it is recorded.
void TfrmComissaoFinJanela::MostraEditor(const QVariantMap& t) {
  editado_ = t;
  // Showing a title is not a change of kind by the user, so the combo's handlers, which empty the
  // partner and flag an edit, must not run.
  const QSignalBlocker b(cbTipo);
  cbTipo->setCurrentIndex(conv::Texto(t, "DESDOBDUPL") == QLatin1String("M") ? 0 : 1);
  edtParc->setText(conv::Inteiro(t, "CODPARC") ? QString::number(conv::Inteiro(t, "CODPARC")) : QString());
  // Setting the text from code does not emit editingFinished, so the name has to be looked up
  // here.
  lblNomeParc->setText(motor_->NomeParceiro(conv::Inteiro(t, "CODPARC")));
  const num::Decimal valor = conv::Quantia(t.value(QStringLiteral("VLRDESDOB")));
  edtValor->setText(valor.Zero() ? QString() : valor.TextoRegional(2, false));
  const QDate venc = conv::DiaDe(t.value(QStringLiteral("DTVENC")));
  // A title without a valid due date starts from the note's DTNEG.
  edtVenc->setDate(venc.isValid() ? venc : conv::DiaDe(motor_->Cabecalho().value(QStringLiteral("DTNEG"))));
  edtTipTit->setText(t.value(QStringLiteral("CODTIPTIT")).toString());
  edtBco->setText(t.value(QStringLiteral("CODBCO")).toString());
  edtNat->setText(t.value(QStringLiteral("CODNAT")).toString());
  edtCR->setText(t.value(QStringLiteral("CODCENCUS")).toString());
  edtProj->setText(t.value(QStringLiteral("CODPROJ")).toString());
  edtHist->setText(t.value(QStringLiteral("HISTORICO")).toString());
  // Must stay last: setDate above may have raised the flag through dateChanged.
  editando_ = false;
}

void TfrmComissaoFinJanela::btnNovoClick() {
  if (!aberta_) throw Exception(Texto("Informe a nota."));
  // With -1, Gravar hands the title over as a new one instead of replacing the title selected
  // before.
  indice_ = -1;
  grdTitulos->clearSelection();
  MostraEditor(motor_->NovoTitulo());
  // Set after MostraEditor, which clears it: even an untouched new title has to be kept or dropped
  // before sorting or cancelling.
  editando_ = true;
}

// Turns the editor's fields into a title and gives it to the engine. If the engine refuses, the
// exception leaves before any member changes, so the typed text and editando_ remain for
// correction.
void TfrmComissaoFinJanela::btnGravarClick() {
  if (!aberta_) throw Exception(Texto("Informe a nota."));
  // The loaded title is the base, so entries the form does not edit, such as DESDOBRAMENTO, go
  // back unchanged. Someone who types straight into an open note without pressing Novo has no base
  // yet and gets a fresh one.
  QVariantMap t = indice_ < 0 && editado_.isEmpty() ? motor_->NovoTitulo() : editado_;
  t[QStringLiteral("DESDOBDUPL")] = cbTipo->currentIndex() == 0 ? QStringLiteral("M") : QStringLiteral("V");
  t[QStringLiteral("CODPARC")] = edtParc->text().trimmed().toLongLong();
  const auto valor = num::Decimal::DeTextoRegional(edtValor->text().trimmed());
  // An amount that cannot be read counts as 0, as do blank or non-numeric codes in the conversions
  // around it.
  t[QStringLiteral("VLRDESDOB")] = valor ? valor->Valor() : 0.0;
  t[QStringLiteral("DTVENC")] = edtVenc->date();
  t[QStringLiteral("CODTIPTIT")] = edtTipTit->text().trimmed().toInt();
  t[QStringLiteral("CODBCO")] = edtBco->text().trimmed().toInt();
  t[QStringLiteral("CODNAT")] = edtNat->text().trimmed().toLongLong();
  t[QStringLiteral("CODCENCUS")] = edtCR->text().trimmed().toLongLong();
  t[QStringLiteral("CODPROJ")] = edtProj->text().trimmed().toLongLong();
  t[QStringLiteral("HISTORICO")] = edtHist->text();
  // The engine answers with the title's index, which for a new title replaces the -1; a second
  // Gravar then updates that title instead of adding another.
  indice_ = motor_->Grava(t, indice_);
  editado_ = motor_->Titulos().at(indice_);
  editando_ = false;
  MostraTitulos();
  // The title may have changed place under the current sort, so its row is looked up only after
  // the grid is rebuilt.
  grdTitulos->selectRow(static_cast<int>(ordem_.indexOf(indice_)));
}

void TfrmComissaoFinJanela::btnExcluirClick() {
  if (indice_ < 0) {
    // A new title not kept yet is dropped.
    editado_.clear();
    editando_ = false;
    MostraTitulos();
    return;
  }
  motor_->Exclui(indice_);
  // The index no longer stands for the deleted title. Together with the emptied editado_, this
  // makes the next Gravar start from a new title.
  indice_ = -1;
  editado_.clear();
  editando_ = false;
  MostraTitulos();
}

// Keeps, confirms, then closes: a refusal in either of the first two throws past accept(), so the
// window stays open with its data.
void TfrmComissaoFinJanela::btnOKClick() {
  // The title being typed is kept before the check.
  if (aberta_ && editando_) btnGravarClick();
  if (aberta_) motor_->Confirma();
  fechando_ = true;
  accept();
}

void TfrmComissaoFinJanela::btnCancelaClick() {
  // A title being typed is kept or dropped by the person first.
  if (aberta_ && editando_) {
    ui::Ui().ShowError(Texto("Confirme ou Cancele as informações primeiro."));
    return;
  }
  // Nothing entered here is written; the check's message only informs.
  if (aberta_) {
    // An empty text means there is nothing to report; a message is shown but does not stop the
    // window from closing.
    const QString msg = motor_->Valida();
    if (!msg.isEmpty()) ui::ShowMessage(msg);
  }
  fechando_ = true;
  QDialog::reject();
}

// Qt calls this for the Esc key, so it is sent through btnCancelaClick and a title being typed is
// not lost that way. The qualified QDialog::reject() calls bypass this override and so cannot loop
// back here.
void TfrmComissaoFinJanela::reject() {
  if (!fechando_) {
    btnCancelaClick();
    return;
  }
  QDialog::reject();
}

// Here the rights come as delete, change, insert, while Executa takes insert, change, delete. All
// are bool, so a swapped pair would compile without complaint.
void TComissaoFinServico::AbreComissao(qint64 nuNota, const QString& provisao, const QString& altNFConf, bool podeExcluir,
                                       bool podeAlterar, bool podeIncluir) {
  // The parent may be something other than a widget, such as the application object given at
  // registration; the cast then yields null and the window opens without a parent.
  TfrmComissaoFinJanela janela(qobject_cast<QWidget*>(parent()));
  if (!janela.Executa(nuNota, provisao, podeIncluir, podeAlterar, podeExcluir, altNFConf)) return;
  TfrmComissaoFinJanela::ExecutaModal(janela);
}

// The class name is the link: the menu entry finds the window by the same text it is registered
// under, which differs from the C++ class name, so both strings must change together.
void RegistraTelasComissoes(TModeloMenu& modelo) {
  RegistroComissaoFin::Registra([] { return new TComissaoFinServico(QCoreApplication::instance()); });
  ui::RegistraClasse(QStringLiteral("TfrmComissaoFin"), [](QWidget* p) -> QWidget* { return new TfrmComissaoFinJanela(p); });
  modelo.RegistraTela(23, kCodigoTelaComissaoFin, {Texto("Serviços"), Texto("Lançamento de Financeiro para Comissão...")},
                      QStringLiteral("TfrmComissaoFin"));
}
