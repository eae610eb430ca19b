/*
 * Lets the user gather the boxes that a return item takes back, by serial number or by weight
 * alone, and then rewrites the item's stored boxes, quantity and value. Prepara loads the boxes of
 * the origin, those already stored and the weight that may still be returned. Adding or removing a
 * box moves its weight between restante_ and total_, so their sum stays the same while the user
 * works. Nothing is written before btnOKClick, which saves the list through GravaCaixas and has
 * taxes recalculated in one transaction. Boxes entered by weight carry provisional numbers until
 * then.
 */
#include "commercial/noteitems/dialogs/frmDevSorvi.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmNumeracao.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

namespace {
namespace frmDevSorvi {

const char kSerialNaoEncontrado[] = "Nro Serial não encontrado.";

// Pads to six digits, so box 7 becomes "000007" and, behind note 123, the serial "123000007". A
// number with more than six digits is not cut.
QString NumeroCaixa(int n) { return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')); }

}  // namespace frmDevSorvi
}  // namespace

namespace fds = frmDevSorvi;

// The modal run can be replaced, so the dialog can be driven without blocking; the static member
// is shared by all instances.
std::function<int(TfrmDevSorvi&)> TfrmDevSorvi::ExecutaModal = [](TfrmDevSorvi& d) { return d.exec(); };

TfrmDevSorvi::TfrmDevSorvi(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmDevSorvi"));
  setWindowTitle(QString::fromUtf8("Processo de Devolução Sorvi"));
  auto* layout = new QVBoxLayout(pnlCentro);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* entrada = new QHBoxLayout;
  auto* form = new QFormLayout;
  edtSerial = new QLineEdit(pnlCentro);
  edtSerial->setObjectName(QStringLiteral("edtSerial"));
  edtPeso = new QLineEdit(pnlCentro);
  edtPeso->setObjectName(QStringLiteral("edtPeso"));
  form->addRow(QStringLiteral("Nro. Serial :"), edtSerial);
  form->addRow(QStringLiteral("Peso :"), edtPeso);
  entrada->addLayout(form, 1);
  auto* botoes = new QVBoxLayout;
  auto botao = [&](const QString& texto, const char* nome) {
    auto* b = new QPushButton(texto, pnlCentro);
    b->setObjectName(QLatin1String(nome));
    botoes->addWidget(b);
    return b;
  };
  QPushButton* btnCarregar = botao(QStringLiteral("Ca&rregar Caixas"), "btnCarregar");
  QPushButton* btnLimpar = botao(QStringLiteral("&Limpar Caixas"), "btnLimpar");
  btnIncluir = botao(QStringLiteral("&Incluir"), "btnIncluir");
  entrada->addLayout(botoes);
  layout->addLayout(entrada);
  griCaixas = new QTableWidget(0, 2, pnlCentro);
  griCaixas->setObjectName(QStringLiteral("griCaixas"));
  griCaixas->setHorizontalHeaderLabels({QStringLiteral("Nro Serial"), QStringLiteral("Peso")});
  // The grid only mirrors lista_ and is filled again by Mostra, so a value typed into a cell would
  // be lost. Changes go through the buttons.
  griCaixas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griCaixas->horizontalHeader()->setStretchLastSection(true);
  griCaixas->verticalHeader()->setDefaultSectionSize(20);
  griCaixas->setColumnWidth(0, 200);
  layout->addWidget(griCaixas, 1);
  // The popup's "Deletar" turns the button into removing the typed serial's
  // box, and back.
  popDeletar = new QAction(QStringLiteral("Deletar"), griCaixas);
  popDeletar->setObjectName(QStringLiteral("popDeletar"));
  popDeletar->setCheckable(true);
  griCaixas->setContextMenuPolicy(Qt::ActionsContextMenu);
  griCaixas->addAction(popDeletar);
  // Uses triggered, which Qt does not emit for setChecked. PoeModoExclusao can therefore set the
  // tick itself without being called again.
  connect(popDeletar, &QAction::triggered, this, [this](bool marcado) { PoeModoExclusao(marcado); });
  lblTotal = new QLabel(pnlCentro);
  lblTotal->setObjectName(QStringLiteral("lblTotal"));
  lblTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(lblTotal);
  connect(btnCarregar, &QPushButton::clicked, this, [this] { Protegido([this] { btnCarregarClick(); }); });
  connect(btnLimpar, &QPushButton::clicked, this, [this] { Protegido([this] { btnLimparClick(); }); });
  connect(btnIncluir, &QPushButton::clicked, this, [this] { Protegido([this] { btnIncluirClick(); }); });
  // Enter in either field does the same as the button, in removal mode too, so serials can be
  // entered one after another from the keyboard.
  for (QLineEdit* e : {edtSerial, edtPeso})
    connect(e, &QLineEdit::returnPressed, this, [this] { Protegido([this] { btnIncluirClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(460, 420);
  setSizeGripEnabled(true);
  // Comes last, when the widgets and their connections already exist.
  FormCreate();
}

// The prefix keeps out boxes taken over from the origin, whose serials begin with another note's
// number and whose box numbers belong to that note. With 123000001 and 123000004 stored for note
// 123 the result is 4. Without matches MAX is null, which converts to 0, so the first box becomes
// 1.
int TfrmDevSorvi::UltimaCaixa(db::Connection& c, qint64 nuNota, const QString& controle) {
  return static_cast<int>(
      c.SelectValue(QStringLiteral("SELECT MAX(NROCAIXA) FROM TGFICX WHERE NUNOTA = :NUNOTA AND CONTROLE = :CONTROLE"
                                   " AND NROSERIAL LIKE :PREFIXO"),
                    {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                     {QStringLiteral("CONTROLE"), conv::Txt(controle)},
                     {QStringLiteral("PREFIXO"), conv::Txt(QString::number(nuNota) + QLatin1Char('%'))}})
          .toLongLong());
}

// Rebuilds the whole state of the dialog from the database, so the same dialog can be used for
// another item. A seqOrig of 0 takes the boxes of the whole origin note instead of one item.
void TfrmDevSorvi::Prepara(qint64 nuNota, qint64 sequencia, qint64 nuNotaOrig, qint64 seqOrig) {
  db::Connection& c = dm_.dba;
  const conv::Binds chave{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}};
  const QList<QVariantMap> item = conv::Linhas(
      c,
      QStringLiteral("SELECT ITE.CODPROD, ITE.CONTROLE, ITE.CODEMP, ITE.CODLOCALORIG, ITE.VLRUNIT, PRO.DECQTD, PRO.DECVLR"
                     " FROM TGFITE ITE LEFT JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA = :SEQUENCIA"),
      chave);
  // Thrown before item_ and the lists are touched, so the previous state stays as it was.
  if (item.isEmpty()) throw Exception(QString::fromUtf8("Erro na criação da tela para devolução."));
  const QVariantMap& i = item.first();
  // The decimals are null when the product row is missing, which the LEFT JOIN allows, or when the
  // column is not filled. Then 3 places are used for quantities and 2 for prices.
  item_ = {nuNota, sequencia, static_cast<int>(conv::Inteiro(i, "CODPROD")), static_cast<int>(conv::Inteiro(i, "CODEMP")),
           static_cast<int>(conv::Inteiro(i, "CODLOCALORIG")),
           i.value(QStringLiteral("DECQTD")).isNull() ? 3 : static_cast<int>(conv::Inteiro(i, "DECQTD")),
           i.value(QStringLiteral("DECVLR")).isNull() ? 2 : static_cast<int>(conv::Inteiro(i, "DECVLR")),
           conv::TextoBruto(i, "CONTROLE"), Decimal::De(conv::Numero(i, "VLRUNIT"))};
  const int decQtd = item_.decQtd;
  // The origin sale item's boxes that no later return took.
  origem_.clear();
  removidas_.clear();
  lista_.clear();
  // "Later" means a higher note number, and the same box is recognised by serial, lot and product.
  // Boxes this return has already stored count as taken too, so they are missing from origem_;
  // RemoveCaixa makes up for that with removidas_.
  const QList<QVariantMap> caixas = conv::Linhas(
      c,
      QStringLiteral(
          "SELECT ICX.NROCAIXA, ICX.PESO, ICX.TIPMERCADO, ICX.DHPRODUCAO, ICX.NROSERIAL FROM TGFICX ICX"
          " WHERE ICX.NUNOTA = :ORIG AND (ICX.SEQUENCIA = :SEQORIG OR :SEQORIG = 0)"
          " AND NOT EXISTS (SELECT 1 FROM TGFICX DEV, TGFCAB CAB WHERE CAB.NUNOTA = DEV.NUNOTA AND CAB.TIPMOV = 'D'"
          " AND CAB.NUNOTA > :ORIG AND DEV.NROSERIAL = ICX.NROSERIAL AND DEV.CONTROLE = ICX.CONTROLE"
          " AND DEV.CODPROD = :CODPROD) ORDER BY ICX.NROCAIXA"),
      {{QStringLiteral("ORIG"), conv::Int(nuNotaOrig)},
       {QStringLiteral("SEQORIG"), conv::Int(seqOrig)},
       {QStringLiteral("CODPROD"), conv::Int(item_.codProd)}});
  // Weights are rounded to the item's decimals here, as restante_ is below, so that comparing the
  // two is not upset by digits beyond that scale.
  for (const QVariantMap& r : caixas)
    origem_.push_back({static_cast<int>(conv::Inteiro(r, "NROCAIXA")), conv::TextoBruto(r, "NROSERIAL"),
                       conv::TextoBruto(r, "TIPMERCADO"), Decimal::De(conv::Numero(r, "PESO")).Arredonda(decQtd),
                       r.value(QStringLiteral("DHPRODUCAO")), false});
  // Boxes entered by weight have no origin box to copy the market type from, so they take that of
  // the first one, or none if the origin has no free box.
  tipMercado_ = origem_.empty() ? QString() : origem_.front().tipMercado;
  // Only the start for the provisional numbers on screen; GravaCaixas reads it again under the
  // lock.
  ultimaCaixa_ = UltimaCaixa(c, nuNota, item_.controle);
  // The weight still open on the sale items the return item is linked to.
  restante_ = Decimal();
  const QList<QVariantMap> vendas = conv::Linhas(
      c,
      QStringLiteral("SELECT VAR.NUNOTAORIG, VAR.SEQUENCIAORIG, ITE.QTDNEG FROM TGFVAR VAR, TGFCAB CAB, TGFITE ITE"
                     " WHERE VAR.NUNOTA = :NUNOTA AND VAR.SEQUENCIA = :SEQUENCIA AND CAB.NUNOTA = VAR.NUNOTAORIG"
                     " AND CAB.TIPMOV = 'V' AND ITE.NUNOTA = VAR.NUNOTAORIG AND ITE.SEQUENCIA = VAR.SEQUENCIAORIG"),
      chave);
  for (const QVariantMap& v : vendas) {
    // Sums the boxes of the returns linked to this sale item, including those this return has
    // already stored. If 100 was sold, another return took 30 and this one has 20 stored, then 50
    // is still open.
    const Decimal devolvido = Decimal::De(
        c.SelectValue(QStringLiteral("SELECT COALESCE(SUM(ICX.PESO), 0) FROM TGFICX ICX, TGFVAR VAR, TGFCAB CAB"
                                     " WHERE VAR.NUNOTA = ICX.NUNOTA AND VAR.SEQUENCIA = ICX.SEQUENCIA"
                                     " AND CAB.NUNOTA = ICX.NUNOTA AND CAB.TIPMOV = 'D'"
                                     " AND VAR.NUNOTAORIG = :ORIG AND VAR.SEQUENCIAORIG = :SEQORIG"),
                      {{QStringLiteral("ORIG"), conv::Int(conv::Inteiro(v, "NUNOTAORIG"))},
                       {QStringLiteral("SEQORIG"), conv::Int(conv::Inteiro(v, "SEQUENCIAORIG"))}})
            .toDouble());
    restante_ += Decimal::De(conv::Numero(v, "QTDNEG")) - devolvido;
  }
  // Rounded once after the sum, so that differences from rounding do not add up over several
  // sales.
  restante_ = restante_.Arredonda(decQtd);
  // The item's boxes already stored.
  total_ = Decimal();
  const QList<QVariantMap> gravadas = conv::Linhas(
      c,
      QStringLiteral("SELECT NROCAIXA, PESO, TIPMERCADO, DHPRODUCAO, NROSERIAL FROM TGFICX"
                     " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA ORDER BY NROCAIXA"),
      chave);
  // Only total_ grows here. These boxes are already subtracted in restante_ through devolvido, and
  // taking them off again would count them twice.
  for (const QVariantMap& r : gravadas) {
    lista_.push_back({static_cast<int>(conv::Inteiro(r, "NROCAIXA")), conv::TextoBruto(r, "NROSERIAL"),
                      conv::TextoBruto(r, "TIPMERCADO"), Decimal::De(conv::Numero(r, "PESO")).Arredonda(decQtd),
                      r.value(QStringLiteral("DHPRODUCAO")), false});
    total_ += lista_.back().peso;
  }
  // Loading is not a change: if the user alters nothing, btnOKClick closes without writing.
  alterada_ = false;
  Mostra();
}

// Prepara runs before the window is shown, so an item that can't be found ends in an exception and
// no window opens.
int TfrmDevSorvi::Executa(qint64 nuNota, qint64 sequencia, qint64 nuNotaOrig, qint64 seqOrig) {
  Prepara(nuNota, sequencia, nuNotaOrig, seqOrig);
  return ExecutaModal(*this);
}

// The serial is the key of a box in the list, compared exactly. Adiciona relies on this to keep
// serials unique, and RemoveCaixa can then stop at the first match.
bool TfrmDevSorvi::Listada(const QString& serial) const {
  for (const TCaixa& c : lista_)
    if (c.nroSerial == serial) return true;
  return false;
}

void TfrmDevSorvi::Adiciona(const TCaixa& caixa) {
  // A serial already listed is ignored without a message and the weights stay unchanged. The limit
  // of restante_ is not tested here; callers must do that first.
  if (Listada(caixa.nroSerial)) return;
  lista_.push_back(caixa);
  restante_ -= caixa.peso;
  total_ += caixa.peso;
  // A box that is back in the list must leave removidas_, so that it isn't held in both.
  for (auto it = removidas_.begin(); it != removidas_.end(); ++it)
    if (it->nroSerial == caixa.nroSerial) {
      removidas_.erase(it);
      break;
    }
  alterada_ = true;
  Mostra();
}

void TfrmDevSorvi::RemoveCaixa(const QString& serial) {
  for (auto it = lista_.begin(); it != lista_.end(); ++it) {
    if (it->nroSerial != serial) continue;
    restante_ += it->peso;
    total_ -= it->peso;
    // A serial holding this note's number is treated as made here from a weight, which can simply
    // be typed again. Other boxes are kept for a later return to the list, since those loaded from
    // this item's stored rows are not in origem_.
    if (!it->nroSerial.contains(QString::number(item_.nuNota))) removidas_.push_back(*it);
    // btnLimparClick passes a reference to the string inside this very element, so serial must not
    // be read after the erase. The iterator is no longer valid either, which is why the method
    // returns instead of going on with the loop.
    lista_.erase(it);
    alterada_ = true;
    Mostra();
    return;
  }
  throw Exception(QString::fromUtf8(fds::kSerialNaoEncontrado));
}

// Keeps the flag, the menu tick and the button's caption in step, so the mode should be changed
// only through here.
void TfrmDevSorvi::PoeModoExclusao(bool exclusao) {
  ModoExclusao = exclusao;
  popDeletar->setChecked(exclusao);
  btnIncluir->setText(exclusao ? QStringLiteral("&Deletar") : QStringLiteral("&Incluir"));
}

// Tries removal mode first, then the serial, then the weight. If both fields are filled the serial
// wins and the weight typed is not used, because the box brings its own.
void TfrmDevSorvi::btnIncluirClick() {
  const QString serial = edtSerial->text().trimmed();
  if (ModoExclusao) {
    if (serial.isEmpty()) throw Exception(QString::fromUtf8("Campo obrigatório para esta opção."));
    RemoveCaixa(serial);
    edtSerial->clear();
    return;
  }
  // Text that is not a number becomes zero and so ends in the last error when no serial is given.
  // Rounding can do the same: 0.0004 with 3 decimals is 0.
  const Decimal peso = Decimal::DeTextoRegional(edtPeso->text().trimmed()).value_or(Decimal()).Arredonda(item_.decQtd);
  if (!serial.isEmpty()) {
    auto procura = [&](const std::vector<TCaixa>& lista) -> const TCaixa* {
      for (const TCaixa& c : lista)
        if (c.nroSerial == serial) return &c;
      return nullptr;
    };
    // The removed boxes are searched as well because one stored earlier by this item is not among
    // those of the origin.
    const TCaixa* caixa = procura(origem_);
    if (!caixa) caixa = procura(removidas_);
    if (!caixa) throw Exception(QString::fromUtf8(fds::kSerialNaoEncontrado));
    // A box with a serial is returned whole, so it is refused when too heavy rather than reduced.
    // A weight equal to what is open still fits.
    if (caixa->peso > restante_) {
      edtSerial->setFocus();
      throw Exception(QString::fromUtf8("Peso do registro, ultrapassa o total restante de caixas."));
    }
    // The pointer may lead into removidas_, from which Adiciona erases the box. A copy keeps the
    // box valid throughout the call.
    Adiciona(TCaixa(*caixa));
    edtSerial->clear();
  } else if (peso > Decimal()) {
    if (peso > restante_) {
      // Nothing is added yet: with 8.5 open and 12 typed, the field changes to 8.5 and the user
      // must confirm again.
      edtPeso->setText(restante_.TextoRegional(item_.decQtd, false));
      ui::ShowMessage(QString::fromUtf8("Peso ultrapassa o total restante de caixas. Setando para a quantidade restante."));
      return;
    }
    // A box by weight alone: the next number of the note and lot (claimed
    // again, under the note's lock, when the list is written).
    TCaixa c;
    // With note 123 and 4 as the last number, the box gets 5 and the serial 123000005. The
    // provisional serial has to be unique in the list, or Adiciona would ignore the box, so a
    // number is not given back when its box is removed.
    c.nroCaixa = ++ultimaCaixa_;
    c.nroSerial = QString::number(item_.nuNota) + fds::NumeroCaixa(c.nroCaixa);
    c.tipMercado = tipMercado_;
    c.peso = peso;
    c.dhProducao = os::ToQDateTime(os::DateOf(dm_.DataServidor()));
    // Marks the box for a fresh number and serial in GravaCaixas.
    c.soPeso = true;
    Adiciona(c);
    edtPeso->clear();
  } else {
    throw Exception(QString::fromUtf8("Campos \"Nro Serial\" ou \"Peso\" é obrigatório para esta opção."));
  }
  edtSerial->setFocus();
}

void TfrmDevSorvi::btnCarregarClick() {
  // Works on a copy because Adiciona erases from removidas_ during the loop, which would
  // invalidate an iterator over it.
  std::vector<TCaixa> candidatas = removidas_;
  candidatas.insert(candidatas.end(), origem_.begin(), origem_.end());
  // A box present in both sources is added once, thanks to Listada. Boxes are taken in order while
  // they fit, and a heavy one is skipped without ending the loop: with 10 open, weights 6, 5 and 4
  // give 6 and 4.
  for (const TCaixa& c : candidatas)
    if (!Listada(c.nroSerial) && c.peso <= restante_) Adiciona(c);
}

// Goes through RemoveCaixa box by box so that the weights and removidas_ follow. The serial comes
// from the list itself, so it is found, and the list shrinks until the loop ends.
void TfrmDevSorvi::btnLimparClick() {
  while (!lista_.empty()) RemoveCaixa(lista_.front().nroSerial);
}

void TfrmDevSorvi::Mostra() {
  // Draws the list afresh on each change. Lowering the row count drops surplus rows, and setItem
  // hands the new cell to the table, which deletes the one it replaces.
  griCaixas->setRowCount(static_cast<int>(lista_.size()));
  for (int r = 0; r < static_cast<int>(lista_.size()); ++r) {
    griCaixas->setItem(r, 0, new QTableWidgetItem(lista_[r].nroSerial));
    auto* peso = new QTableWidgetItem(os::FormatFloat(QStringLiteral("#,##0.000"), lista_[r].peso.Valor()));
    peso->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    griCaixas->setItem(r, 1, peso);
  }
  lblTotal->setText(os::FormatFloat(QStringLiteral("#,###0.000"), total_.Valor()));
}

// Replaces the item's stored boxes with the given list and derives quantity and value from it. The
// list is passed by reference because weight-only boxes get their final number and serial here,
// which may differ from those shown on screen.
void TfrmDevSorvi::GravaCaixas(db::Connection& c, const TItem& item, std::vector<TCaixa>& caixas, int codUsu) {
  db::Transaction t(c);
  // The note's row is the parent of its box numbers: held until the end of
  // the transaction, so that two returns of the note never take one number.
  c.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + c.GetDialect().RowLockSql(),
                conv::Nota(item.nuNota));
  // Read after the lock, so that another return can't take the same numbers, and before the
  // DELETE, so that this item's own boxes still count. If boxes 1 to 3 are kept, a new one gets 4;
  // read after the DELETE, the maximum could be 0 and the new box would repeat number 1.
  int ultima = UltimaCaixa(c, item.nuNota, item.controle);
  for (TCaixa& cx : caixas)
    if (cx.soPeso) {
      cx.nroCaixa = ++ultima;
      cx.nroSerial = QString::number(item.nuNota) + fds::NumeroCaixa(cx.nroCaixa);
    }
  const conv::Binds chave{{QStringLiteral("NUNOTA"), conv::Int(item.nuNota)},
                          {QStringLiteral("SEQUENCIA"), conv::Int(item.sequencia)}};
  // Deleting and inserting the whole set also takes care of removed boxes, with no need to compare
  // the list with the table.
  c.ExecSQL(QStringLiteral("DELETE FROM TGFICX WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"), chave);
  // Read once, so the boxes of one save share the same change time.
  const QVariant agora = os::ToQDateTime(os::Now());
  Decimal total;
  for (const TCaixa& cx : caixas) {
    total += cx.peso;
    c.ExecSQL(QStringLiteral("INSERT INTO TGFICX (NUNOTA, SEQUENCIA, CODPROD, CONTROLE, LOTEPRODUCAO, NROCAIXA, PESO,"
                             " TIPMERCADO, ATUALESTOQUE, DHPRODUCAO, NROSERIAL, CODEMP, CODLOCAL, CODUSU, DHALTER)"
                             " VALUES (:NUNOTA, :SEQUENCIA, :CODPROD, :CONTROLE, :CONTROLE, :NROCAIXA, :PESO,"
                             " :TIPMERCADO, 1, :DHPRODUCAO, :NROSERIAL, :CODEMP, :CODLOCAL, :CODUSU, :DHALTER)"),
              chave + conv::Binds{{QStringLiteral("CODPROD"), conv::Int(item.codProd)},
                                  {QStringLiteral("CONTROLE"), conv::Txt(item.controle)},
                                  {QStringLiteral("NROCAIXA"), conv::Int(cx.nroCaixa)},
                                  {QStringLiteral("PESO"), conv::Num(cx.peso.Valor())},
                                  {QStringLiteral("TIPMERCADO"), conv::Txt(cx.tipMercado)},
                                  {QStringLiteral("DHPRODUCAO"), {cx.dhProducao, db::FieldType::DateTime}},
                                  {QStringLiteral("NROSERIAL"), conv::Txt(cx.nroSerial)},
                                  {QStringLiteral("CODEMP"), conv::Int(item.codEmp)},
                                  {QStringLiteral("CODLOCAL"), conv::Int(item.codLocal)},
                                  {QStringLiteral("CODUSU"), conv::Int(codUsu)},
                                  {QStringLiteral("DHALTER"), {agora, db::FieldType::DateTime}}});
  }
  // With an empty list the boxes are deleted but the item keeps its quantity and value.
  if (total > Decimal()) {
    const Decimal qtd = total.Arredonda(item.decQtd);
    // The price is rounded before multiplying and the product again to cents: 12.34 times 7.125 is
    // 87.9225, stored as 87.92.
    const Decimal vlrTot = (item.vlrUnit.Arredonda(item.decVlr) * qtd).Arredonda(2);
    c.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDNEG = :QTDNEG, VLRTOT = :VLRTOT"
                             " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
              chave + conv::Binds{{QStringLiteral("QTDNEG"), conv::Num(qtd.Valor())},
                                  {QStringLiteral("VLRTOT"), conv::Num(vlrTot.Valor())}});
  }
  t.Commit();
}

void TfrmDevSorvi::btnOKClick() {
  // Without a change neither the boxes nor the taxes are touched, and the window just closes.
  if (alterada_) {
    try {
      // The boxes, the item's quantity and the note's taxes and totals again
      // stand or fall together.
      db::Transaction t(dm_.dba);
      GravaCaixas(dm_.dba, item_, lista_, static_cast<int>(dm_.CodUsuLogado));
      // Comes after GravaCaixas so that the taxes are worked out from the new quantity and value,
      // and before the commit so that a failure there undoes the boxes as well. Without a
      // registered service this step is left out.
      if (RegistroDmNumeracao::Registrado()) RegistroDmNumeracao::Instancia().CalculaICMS(item_.nuNota, 1);
      t.Commit();
    } catch (const std::exception& e) {
      // Adds the context to the cause. As accept is not reached and alterada_ stays true, the
      // window remains open with its list and OK can be tried again.
      throw Exception(QStringLiteral("Erro Atualizar Caixas Vinculadas!\r\n") + MensagemDe(e));
    }
    // Cleared only after the commit, when list and table agree.
    alterada_ = false;
  }
  accept();
}
