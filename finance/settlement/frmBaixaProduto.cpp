/*
 * Lets the user divide a write-off among the items of a title's note, holding the rows in an
 * in-memory table that the grid edits. Rows travel as TItem vectors: Itens reads them out of the
 * table, the baixaProduto functions compute, spread or check them, and Preenche writes them back.
 * Two flags, mudandoQtd_ and mudandoVlr_, stop quantity and value from recalculating each other
 * when the code itself writes them. Prepara has to run before the dialog is useful, because it
 * sets the note, the instalment value and the rows. The results are kept in public members for the
 * caller, and this code writes nothing to the database.
 */
#include "finance/settlement/frmBaixaProduto.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/f1DBSD.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

namespace frmBaixaProdutoLocal {

Decimal Valor(const db::Field& f) { return Decimal::De(f.AsFloat()); }

}  // namespace frmBaixaProdutoLocal

// The table, its field rules and its handlers are set up before Open, the widgets are then bound
// to it, and FormCreate runs last, when all of them exist.
TfrmBaixaProduto::TfrmBaixaProduto(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmBaixaProduto"));
  setWindowTitle(QStringLiteral("Baixa por Produto"));
  memItens = new db::MemoryTable(this);
  memItens->setObjectName(QStringLiteral("memItens"));
  struct Def {
    const char* nome;
    const char* rotulo;
    db::FieldType tipo;
    int tamanho;
    bool editavel;
  };
  // Only the last column of this list opens a field to the user: SELECAO, QTDBAIXA and VLRBAIXA.
  // The rest become ReadOnly below, so Preenche has to lift that lock to load rows.
  const Def defs[] = {{"CODPROD", "Código", db::FieldType::Integer, 0, false},
                      {"DESCRPROD", "Descrição", db::FieldType::String, 40, false},
                      {"QTDNEG", "Qtd. Negociada", db::FieldType::Float, 0, false},
                      {"VLRUNIT", "Valor Unitário", db::FieldType::Float, 0, false},
                      {"VLRTOT", "Valor Total", db::FieldType::Float, 0, false},
                      {"SELECAO", "Seleção", db::FieldType::String, 1, true},
                      {"QTDBAIXA", "Qtd. Baixa", db::FieldType::Float, 0, true},
                      {"VLRBAIXA", "Valor Baixa", db::FieldType::Float, 0, true},
                      {"SEQUENCIA", "", db::FieldType::Integer, 0, false},
                      {"CODLOCAL", "Local", db::FieldType::Integer, 0, false},
                      {"CONTROLE", "Controle", db::FieldType::String, 20, false}};
  for (const Def& d : defs) {
    db::Field& f = memItens->AddField(QLatin1String(d.nome), d.tipo, d.tamanho);
    f.DisplayLabel = QString::fromUtf8(d.rotulo);
    f.ReadOnly = !d.editavel;
  }
  // The sequence is hidden from the grid but still carried, so that ItemAtual can return it with
  // the row.
  memItens->FieldByName(QStringLiteral("SEQUENCIA")).Visible = false;
  memItens->FieldByName(QStringLiteral("VLRUNIT")).Scale = 6;
  for (const char* c : {"VLRTOT", "QTDBAIXA", "VLRBAIXA", "QTDNEG"}) memItens->FieldByName(QLatin1String(c)).Scale = 2;
  // Typing a quantity recalculates the value and typing a value recalculates the quantity. The
  // validators below read the whole row through ItemAtual, not just the edited field.
  memItens->FieldByName(QStringLiteral("QTDBAIXA")).OnChange = [this](db::Field&) { memItensQTDBAIXAChange(); };
  memItens->FieldByName(QStringLiteral("VLRBAIXA")).OnChange = [this](db::Field&) { memItensVLRBAIXAChange(); };
  memItens->FieldByName(QStringLiteral("QTDBAIXA")).OnValidate = [this](db::Field&) { memItensQTDBAIXAValidate(); };
  memItens->FieldByName(QStringLiteral("VLRBAIXA")).OnValidate = [this](db::Field&) { memItensVLRBAIXAValidate(); };
  memItens->FieldByName(QStringLiteral("SELECAO")).OnChange = [this](db::Field&) { memItensSELECAOChange(); };
  memItens->Open();

  auto* raiz = new QVBoxLayout(pnlCentro);
  raiz->setContentsMargins(6, 6, 6, 6);
  auto* topo = new QHBoxLayout;
  lblValor = new QLabel(QStringLiteral("Valor da baixa:"), pnlCentro);
  lblValor->setObjectName(QStringLiteral("lblValor"));
  ediValor = new QLineEdit(pnlCentro);
  ediValor->setObjectName(QStringLiteral("ediValor"));
  ediValor->setAlignment(Qt::AlignRight);
  lblValor->setBuddy(ediValor);
  btnDistribuir = new QPushButton(QStringLiteral("&Distribuir Valor"), pnlCentro);
  btnDistribuir->setObjectName(QStringLiteral("btnDistribuir"));
  topo->addWidget(lblValor);
  topo->addWidget(ediValor);
  topo->addWidget(btnDistribuir);
  topo->addStretch(1);
  raiz->addLayout(topo);
  navItens = new TDBNavegador(pnlCentro);
  navItens->setObjectName(QStringLiteral("navItens"));
  navItens->SetDataSet(memItens);
  // Insert and delete are left out: the rows come from the note's items, and the user may only
  // edit them.
  navItens->MostraSomente({QStringLiteral("nbFirst"), QStringLiteral("nbPrior"), QStringLiteral("nbNext"),
                           QStringLiteral("nbLast"), QStringLiteral("nbEdit"), QStringLiteral("nbPost"),
                           QStringLiteral("nbCancel")});
  raiz->addWidget(navItens, 0, Qt::AlignLeft);
  wwDBGrid1 = new TTovGrade(pnlCentro);
  wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
  wwDBGrid1->SetDataSet(memItens);
  wwDBGrid1->FundoSomenteLeitura();
  raiz->addWidget(wwDBGrid1, 1);
  // The click handlers can throw to refuse an action, and an exception must not travel through
  // Qt's signal delivery, so each call goes through Protegido.
  connect(btnDistribuir, &QPushButton::clicked, this, [this] { Protegido([this] { btnDistribuirClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(ediValor, &QLineEdit::editingFinished, this, [this] { Protegido([this] { ediValorExit(); }); });
  resize(900, 420);
  FormCreate();
}

// Empty or unreadable text counts as zero instead of raising an error.
Decimal TfrmBaixaProduto::ValorBaixa() const {
  return Decimal::DeTextoRegional(ediValor->text().trimmed()).value_or(Decimal());
}

void TfrmBaixaProduto::SetaValorBaixa(Decimal v) { ediValor->setText(v.TextoRegional(2, true)); }

// NuNota must be set before CarregaItens, which queries by it. The edit starts at the full
// instalment value, the highest amount ediValorExit accepts.
void TfrmBaixaProduto::Prepara(qint64 nuFin) {
  const baixaProduto::TTitulo t = baixaProduto::LeTitulo(DmTSI().dba, nuFin);
  NuNota = t.NuNota;
  NuFin = t.NuFin;
  VlrDesdob = t.VlrDesdob;
  SetaValorBaixa(VlrDesdob);
  CarregaItens();
}

int TfrmBaixaProduto::BaixaPorProduto(qint64 nuFin) {
  Prepara(nuFin);
  return exec();
}

// Reads the items again from the database, which replaces whatever was typed in the grid.
void TfrmBaixaProduto::CarregaItens() { Preenche(baixaProduto::CarregaItens(DmTSI().dba, NuNota)); }

// Replaces all rows but keeps the cursor on the same record number where that still exists, so
// that spreading a value does not throw the user back to the top.
void TfrmBaixaProduto::Preenche(const std::vector<baixaProduto::TItem>& itens) {
  const int atual = memItens->RecNo();
  // With both flags up, the quantity and value are stored as given. Otherwise writing QTDBAIXA
  // would recalculate VLRBAIXA, and writing VLRBAIXA would then replace the quantity just loaded.
  mudandoQtd_ = mudandoVlr_ = true;
  memItens->DisableControls();
  memItens->EmptyTable();
  // The rows are written here, whatever the user may edit.
  std::vector<db::Field*> travados;
  for (int i = 0; i < memItens->FieldCount(); ++i)
    if (memItens->Fields(i).ReadOnly) {
      travados.push_back(&memItens->Fields(i));
      memItens->Fields(i).ReadOnly = false;
    }
  for (const baixaProduto::TItem& it : itens) {
    memItens->Append();
    memItens->FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(it.Sequencia);
    memItens->FieldByName(QStringLiteral("CODPROD")).SetAsInteger(it.CodProd);
    memItens->FieldByName(QStringLiteral("DESCRPROD")).SetAsString(it.DescrProd);
    memItens->FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(it.QtdNeg.Valor());
    memItens->FieldByName(QStringLiteral("VLRUNIT")).SetAsFloat(it.VlrUnit.Valor());
    memItens->FieldByName(QStringLiteral("VLRTOT")).SetAsFloat(it.VlrTot.Valor());
    // Written before the two amounts on purpose: the change handler asks about clearing when an
    // unselected row has an amount, and at this point the new row has none.
    memItens->FieldByName(QStringLiteral("SELECAO")).SetAsString(it.Selecao ? QStringLiteral("S") : QStringLiteral("N"));
    memItens->FieldByName(QStringLiteral("QTDBAIXA")).SetAsFloat(it.QtdBaixa.Valor());
    memItens->FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(it.VlrBaixa.Valor());
    memItens->FieldByName(QStringLiteral("CODLOCAL")).SetAsInteger(it.CodLocal);
    memItens->FieldByName(QStringLiteral("CONTROLE")).SetAsString(it.Controle);
    memItens->Post();
  }
  // Only the fields unlocked above are locked again, so the three editable ones stay open.
  for (db::Field* f : travados) f->ReadOnly = true;
  memItens->EnableControls();
  mudandoQtd_ = mudandoVlr_ = false;
  if (atual > 0 && atual <= memItens->RecordCount()) memItens->SetRecNo(atual);
  else memItens->First();
  navItens->AtualizaBotoes();
}

// Reads the current row as it stands, including one still being edited; the change and validate
// handlers depend on that. Only an exact "S" counts as selected.
baixaProduto::TItem TfrmBaixaProduto::ItemAtual() const {
  using frmBaixaProdutoLocal::Valor;
  baixaProduto::TItem it;
  db::MemoryTable& m = *memItens;
  it.Sequencia = static_cast<int>(m.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
  it.CodProd = m.FieldByName(QStringLiteral("CODPROD")).AsInteger();
  it.DescrProd = m.FieldByName(QStringLiteral("DESCRPROD")).AsString();
  it.QtdNeg = Valor(m.FieldByName(QStringLiteral("QTDNEG")));
  it.VlrUnit = Valor(m.FieldByName(QStringLiteral("VLRUNIT")));
  it.VlrTot = Valor(m.FieldByName(QStringLiteral("VLRTOT")));
  it.Selecao = m.FieldByName(QStringLiteral("SELECAO")).AsString() == QLatin1String("S");
  it.QtdBaixa = Valor(m.FieldByName(QStringLiteral("QTDBAIXA")));
  it.VlrBaixa = Valor(m.FieldByName(QStringLiteral("VLRBAIXA")));
  it.CodLocal = m.FieldByName(QStringLiteral("CODLOCAL")).AsInteger();
  it.Controle = m.FieldByName(QStringLiteral("CONTROLE")).AsString();
  return it;
}

// A row still in edit is settled first, so that its values are not missed. The result follows the
// table's order, and the cursor returns to where it was.
std::vector<baixaProduto::TItem> TfrmBaixaProduto::Itens() {
  memItens->CheckBrowseMode();
  const int atual = memItens->RecNo();
  std::vector<baixaProduto::TItem> itens;
  for (memItens->First(); !memItens->Eof(); memItens->Next()) itens.push_back(ItemAtual());
  if (atual > 0) memItens->SetRecNo(atual);
  return itens;
}

Decimal TfrmBaixaProduto::SomaSelecionados(baixaProduto::Campo campo) {
  return baixaProduto::SomaSelecionados(Itens(), campo);
}

// Raises the other field's flag while writing the value, so memItensVLRBAIXAChange returns at once
// and the typed quantity stays as typed.
void TfrmBaixaProduto::memItensQTDBAIXAChange() {
  if (mudandoQtd_) return;
  mudandoVlr_ = true;
  const baixaProduto::TItem it = ItemAtual();
  memItens->FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(baixaProduto::ValorDaQuantidade(it, it.QtdBaixa).Valor());
  mudandoVlr_ = false;
}

// The mirror of the quantity handler: the typed value is kept and the quantity is derived from it.
void TfrmBaixaProduto::memItensVLRBAIXAChange() {
  if (mudandoVlr_) return;
  mudandoQtd_ = true;
  const baixaProduto::TItem it = ItemAtual();
  memItens->FieldByName(QStringLiteral("QTDBAIXA")).SetAsFloat(baixaProduto::QuantidadeDoValor(it, it.VlrBaixa).Valor());
  mudandoQtd_ = false;
}

void TfrmBaixaProduto::memItensQTDBAIXAValidate() {
  const baixaProduto::TItem it = ItemAtual();
  baixaProduto::ValidaQuantidade(it, it.QtdBaixa);
}

void TfrmBaixaProduto::memItensVLRBAIXAValidate() {
  const baixaProduto::TItem it = ItemAtual();
  baixaProduto::ValidaValor(it, it.VlrBaixa);
}

// Asks only when a row is unselected while it still has an amount: quantity 2 with value 0 asks,
// both at zero does not. Answering no leaves the amounts on the unselected row.
void TfrmBaixaProduto::memItensSELECAOChange() {
  const baixaProduto::TItem it = ItemAtual();
  if (it.Selecao || (it.VlrBaixa <= Decimal() && it.QtdBaixa <= Decimal())) return;
  if (ui::MessageDlg(QStringLiteral("Deseja limpar os campos \"Qtd. Baixa\" e \"Valor Baixa\"?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  mudandoQtd_ = mudandoVlr_ = true;
  memItens->FieldByName(QStringLiteral("QTDBAIXA")).SetAsFloat(0);
  memItens->FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(0);
  mudandoQtd_ = mudandoVlr_ = false;
}

// An amount equal to the instalment passes: against 500.00, 500.00 is accepted and 500.01 is
// refused. The focus goes back before the throw, since nothing after it would run.
void TfrmBaixaProduto::ediValorExit() {
  if (ValorBaixa() > VlrDesdob) {
    ediValor->setFocus();
    throw Exception(QStringLiteral("O valor da baixa não pode ser maior que o valor do desdobramento"));
  }
}

// Works on a copy of the rows and refills the table from it, so if DistribuiValor throws, the grid
// keeps its values.
void TfrmBaixaProduto::btnDistribuirClick() {
  std::vector<baixaProduto::TItem> itens = Itens();
  baixaProduto::DistribuiValor(itens, ValorBaixa());
  Preenche(itens);
}

// If ValidaTotal throws, the dialog stays open and Recebimentos is untouched, so the results are
// meant to be read after OK. Recebimentos gets every row, selected or not, and its reader must
// look at Selecao. The vector is moved last because the sum and the check still need it.
void TfrmBaixaProduto::btnOKClick() {
  std::vector<baixaProduto::TItem> itens = Itens();
  TotalProdutos = baixaProduto::SomaSelecionados(itens, baixaProduto::Campo::VlrBaixa);
  baixaProduto::ValidaTotal(itens, VlrDesdob, ValorBaixa());
  Recebimentos = std::move(itens);
  setResult(ui::mrOk);
  accept();
}
