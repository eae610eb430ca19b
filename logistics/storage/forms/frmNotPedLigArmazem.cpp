/*
 * Shows, read-only, the documents linked to a storage note, in a window that does not block the
 * rest of the program. The service registered at the end creates a window per call, has exibir
 * load the rows and write the header, and only then shows it. The TOP lists are read once, in the
 * constructor, because exibir needs them to name each row's movement type. The column enum fixes
 * the order shared by the headings, the hidden columns and the cell texts.
 */
#include "logistics/storage/forms/frmNotPedLigArmazem.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/servicos/IFrmNotPedLigArmazem.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace frmNotPedLigArmazem {

// Columns of the list; the TOP code and the movement type stay hidden.
enum { kNegociacao, kTop, kDescrOper, kTipMov, kNuNota, kNumNota, kQuantidade, kColunas };

// The edit is disabled as well as read-only, so it is greyed and takes no focus. Its owner deletes
// it.
QLineEdit* Cinza(QWidget* dono, const char* nome) {
  auto* e = new QLineEdit(dono);
  e->setObjectName(QLatin1String(nome));
  e->setReadOnly(true);
  e->setEnabled(false);
  return e;
}

class TJanela : public TfrmNotPedLigArmazem {
 public:
  using TfrmNotPedLigArmazem::TfrmNotPedLigArmazem;
  // The partner's name and code arrive in the opposite order to the one exibir takes, so they are
  // swapped on the way.
  void Exibir(qint64 nuNota, qint64 numContrato, const QString& nomeParc, qint64 codParc, QWidget* dono) override {
    auto* janela = new TfrmNotPedLigArmazemJanela(dono);
    try {
      janela->exibir(nuNota, numContrato, codParc, nomeParc);
    } catch (...) {
      // A window that was never shown is never closed, so WA_DeleteOnClose would not free it after
      // a failed load.
      delete janela;
      throw;
    }
    janela->show();
  }
};

}  // namespace frmNotPedLigArmazem

TfrmNotPedLigArmazemJanela::TfrmNotPedLigArmazemJanela(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmNotPedLigArmazem"));
  setWindowTitle(QStringLiteral("Notas\\Pedidos Ligados (Armazém)"));
  // The window frees itself once closed, so a pointer to it must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  // The TOP lists name the incoming notes; a list not configured stops here.
  tops_ = notPedLigArmazem::LeTops(DmTSI());
  auto* raiz = new QVBoxLayout(this);
  auto* topo = new QGridLayout;
  ediContrato = frmNotPedLigArmazem::Cinza(this, "ediContrato");
  ediCodParc = frmNotPedLigArmazem::Cinza(this, "ediCodParc");
  ediNomeParc = frmNotPedLigArmazem::Cinza(this, "ediNomeParc");
  topo->addWidget(new QLabel(QString::fromUtf8("Nº Contrato:"), this), 0, 0);
  topo->addWidget(ediContrato, 0, 1);
  topo->addWidget(new QLabel(QStringLiteral("Parceiro:"), this), 1, 0);
  topo->addWidget(ediCodParc, 1, 1);
  topo->addWidget(ediNomeParc, 1, 2);
  topo->setColumnStretch(2, 1);
  raiz->addLayout(topo);
  griSel = new QTableWidget(this);
  griSel->setObjectName(QStringLiteral("griSel"));
  griSel->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griSel->setSelectionBehavior(QAbstractItemView::SelectRows);
  griSel->setColumnCount(frmNotPedLigArmazem::kColunas);
  griSel->setHorizontalHeaderLabels({QString::fromUtf8("Negociação"), QStringLiteral("TOP"),
                                     QString::fromUtf8("Tipo de Operação"), QStringLiteral("Tipo de Movimento"),
                                     QString::fromUtf8("Número Único"), QString::fromUtf8("Número Nota"),
                                     QStringLiteral("Quantidade")});
  // The hidden columns are still filled below, so that cell positions keep matching the enum.
  griSel->setColumnHidden(frmNotPedLigArmazem::kTop, true);
  griSel->setColumnHidden(frmNotPedLigArmazem::kTipMov, true);
  griSel->verticalHeader()->hide();
  // Read-only cells in the button face.
  QPalette p = griSel->palette();
  p.setColor(QPalette::Base, p.color(QPalette::Button));
  griSel->setPalette(p);
  raiz->addWidget(griSel, 1);
  auto* botoes = new QHBoxLayout;
  btnOk = new QPushButton(QStringLiteral("&Posicionar"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->hide();
  btnSair = new QPushButton(QStringLiteral("&Sair"), this);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  // A plain QWidget does not close on Esc as a QDialog does, so the button carries the key.
  btnSair->setShortcut(QKeySequence(Qt::Key_Escape));
  botoes->addStretch(1);
  botoes->addWidget(btnOk);
  botoes->addWidget(btnSair);
  raiz->addLayout(botoes);
  connect(btnSair, &QPushButton::clicked, this, [this] { close(); });
  resize(720, 360);
}

// Drops the old rows before the query runs, so the window can be filled again for another note.
// Row l of the grid shows Notas[l].
void TfrmNotPedLigArmazemJanela::exibir(qint64 nuNota, qint64 numContrato, qint64 codParc, const QString& nomeParc) {
  griSel->setEnabled(false);
  griSel->setRowCount(0);
  Notas = notPedLigArmazem::NotasLigadas(DmTSI(), nuNota);
  griSel->setRowCount(static_cast<int>(Notas.size()));
  for (int l = 0; l < Notas.size(); ++l) {
    const NotaLigadaArmazem& n = Notas[l];
    // One text per column, in enum order: the loop below reads this array up to kColunas, so a new
    // column needs its text here too. An invalid date gives an empty cell, and a quantity of
    // 1234.5 gets two decimals and a thousands separator.
    const QString textos[] = {n.dtNeg.isValid() ? n.dtNeg.toString(QStringLiteral("dd/MM/yyyy")) : QString(),
                              QString::number(n.codTipOper),
                              n.descrOper,
                              notPedLigArmazem::TextoTipMov(n.tipMov, n.codTipOper, tops_),
                              QString::number(n.nuNota),
                              QString::number(n.numNota),
                              os::FormatFloat(QStringLiteral("#,##0.00"), n.quantidade.Valor())};
    for (int c = 0; c < frmNotPedLigArmazem::kColunas; ++c) {
      auto* item = new QTableWidgetItem(textos[c]);
      if (c == frmNotPedLigArmazem::kQuantidade || c == frmNotPedLigArmazem::kNuNota ||
          c == frmNotPedLigArmazem::kNumNota)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The table takes ownership of the item.
      griSel->setItem(l, c, item);
    }
  }
  griSel->setColumnWidth(frmNotPedLigArmazem::kTipMov, 30);
  griSel->resizeColumnsToContents();
  griSel->setEnabled(true);
  // An empty list has no cell to make current.
  if (!Notas.isEmpty()) griSel->setCurrentCell(0, frmNotPedLigArmazem::kNegociacao);
  ediContrato->setText(QString::number(numContrato));
  ediCodParc->setText(QString::number(codParc));
  ediNomeParc->setText(nomeParc);
}

// Only the factory is stored here. The application object, parent of the service, is looked up
// when the factory runs, not at registration.
void RegistraNotPedLigArmazem() {
  RegistroFrmNotPedLigArmazem::Registra(
      [] { return new frmNotPedLigArmazem::TJanela(QCoreApplication::instance()); });
}
