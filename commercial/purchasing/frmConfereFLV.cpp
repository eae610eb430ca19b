/*
 * Checks the weights of one note's products by reading bar codes. Conferir has to run before the
 * dialog opens, as it prepares Conf for the note and may refuse it. Readings pass through
 * LeCodigoBarra to Conf, and Atualiza rebuilds both grids from it: the readings above and the
 * summary by product below. Confirming and clearing ask first, and leaving asks when there are
 * readings; only confirming calls Conf.Confirma.
 */
#include "commercial/purchasing/frmConfereFLV.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

namespace {
namespace frmConfereFLV {

// The grids only display what Conf holds and no edit is read back, so the cells must not be
// editable. The table takes ownership of the item at setItem.
QTableWidgetItem* Fixa(const QString& texto) {
  auto* it = new QTableWidgetItem(texto);
  it->setFlags(it->flags() & ~Qt::ItemIsEditable);
  return it;
}

}  // namespace frmConfereFLV
}  // namespace

using namespace frmConfereFLV;

// Reuses the base dialog's buttons: OK is hidden in favour of btnConfirmar, and Cancel becomes
// btnSair with a handler of its own. Atualiza closes the constructor, so that the buttons start
// disabled while there are no readings.
TfrmConfereFLVJanela::TfrmConfereFLVJanela(QWidget* parent) : TfTovOkCan(parent), Conf(DmTSI()) {
  setObjectName(QStringLiteral("frmConfereFLV"));
  setWindowTitle(QString::fromUtf8("Conferência de Peso por Cód.Barra"));
  auto* corpo = new QVBoxLayout(pnlCentro);
  auto* topo = new QHBoxLayout;
  ediCodBarra = new QLineEdit(pnlCentro);
  ediCodBarra->setObjectName(QStringLiteral("ediCodBarra"));
  ediCodBarra->setMaxLength(25);
  btnIncluir = new QPushButton(QStringLiteral("&Incluir"), pnlCentro);
  btnIncluir->setObjectName(QStringLiteral("btnIncluir"));
  btnIncluir->setDefault(true);
  topo->addWidget(new QLabel(QString::fromUtf8("Código de barras:"), pnlCentro));
  topo->addWidget(ediCodBarra, 1);
  topo->addWidget(btnIncluir);
  corpo->addLayout(topo);
  griLinhas = new QTableWidget(0, 7, pnlCentro);
  griLinhas->setObjectName(QStringLiteral("griLinhas"));
  griLinhas->setHorizontalHeaderLabels({QStringLiteral("Quantidade"), QString::fromUtf8("Código de barras"),
                                        QString::fromUtf8("Cód.Empresa"), QString::fromUtf8("Cód.Produto"),
                                        QString::fromUtf8("Descrição do Produto"), QStringLiteral("Controle"),
                                        QStringLiteral("Tem FLV")});
  griLinhas->setContextMenuPolicy(Qt::CustomContextMenu);
  corpo->addWidget(griLinhas, 2);
  auto* marcas = new QHBoxLayout;
  chkCortar = new QCheckBox(QStringLiteral("Cortar a quantidade faltante"), pnlCentro);
  chkCortar->setObjectName(QStringLiteral("chkCortar"));
  chkDiferencas = new QCheckBox(QString::fromUtf8("Mostrar Diferenças"), pnlCentro);
  chkDiferencas->setObjectName(QStringLiteral("chkDiferencas"));
  // Set before toggled is connected: the handler is Atualiza, which uses the summary grid and
  // buttons created further down.
  chkDiferencas->setChecked(true);
  marcas->addWidget(chkCortar);
  marcas->addWidget(chkDiferencas);
  marcas->addStretch();
  corpo->addLayout(marcas);
  griResumo = new QTableWidget(0, 5, pnlCentro);
  griResumo->setObjectName(QStringLiteral("griResumo"));
  griResumo->setHorizontalHeaderLabels({QStringLiteral("Quantidade"), QString::fromUtf8("Cód.Produto"),
                                        QString::fromUtf8("Descrição do Produto"), QStringLiteral("Tem FLV"),
                                        QString::fromUtf8("Situação")});
  corpo->addWidget(griResumo, 1);
  btnConfirmar = new QPushButton(QStringLiteral("C&onfirmar"), this);
  btnConfirmar->setObjectName(QStringLiteral("btnConfirmar"));
  btnLimpar = new QPushButton(QString::fromUtf8("&Limpar conferência"), this);
  btnLimpar->setObjectName(QStringLiteral("btnLimpar"));
  // The same button under a second name, not a new one; what is done to one is done to the other.
  btnSair = btnCancela;
  btnSair->setText(QStringLiteral("&Sair"));
  btnOK->hide();
  if (auto* barra = qobject_cast<QBoxLayout*>(btnCancela->parentWidget() ? btnCancela->parentWidget()->layout() : nullptr)) {
    // Both go in at index 0, so the one inserted last, btnConfirmar, ends up first. Without a box
    // layout to insert into, they go at the foot of the central panel.
    barra->insertWidget(0, btnLimpar);
    barra->insertWidget(0, btnConfirmar);
  } else {
    corpo->addWidget(btnConfirmar);
    corpo->addWidget(btnLimpar);
  }
  popLinhas = new QMenu(this);
  mnuZerarTodos = popLinhas->addAction(QStringLiteral("Zerar TODOS os Produtos"));
  mnuZerarProduto = popLinhas->addAction(QStringLiteral("Zerar este Produto"));
  mnuSubtrair = popLinhas->addAction(QStringLiteral("Subtrair"));
  mnuSubtrair->setCheckable(true);
  connect(griLinhas, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popLinhas->popup(griLinhas->viewport()->mapToGlobal(p)); });
  connect(mnuZerarTodos, &QAction::triggered, this, [this] { Conf.ZeraTodos(); Atualiza(); });
  connect(mnuZerarProduto, &QAction::triggered, this, [this] { Conf.ZeraLinha(griLinhas->currentRow()); Atualiza(); });
  // The mode stays on for the following readings until the menu entry is unticked, and the
  // button's caption shows which one is in force.
  connect(mnuSubtrair, &QAction::toggled, this, [this](bool s) {
    Conf.Subtrai = s;
    btnIncluir->setText(s ? QStringLiteral("Subtrai&r") : QStringLiteral("&Incluir"));
  });
  connect(chkCortar, &QCheckBox::toggled, this, [this](bool c) { Conf.Cortar = c; });
  connect(chkDiferencas, &QCheckBox::toggled, this, [this](bool) { Atualiza(); });
  connect(btnIncluir, &QPushButton::clicked, this, [this] { Protegido([this] { LeCodigoBarra(); }); });
  connect(ediCodBarra, &QLineEdit::returnPressed, this, [this] { Protegido([this] { LeCodigoBarra(); }); });
  // textEdited fires only for the user's input, so clearing the field by code after a reading does
  // not come back here.
  connect(ediCodBarra, &QLineEdit::textEdited, this, [this](const QString& t) { Protegido([&] { ediCodBarraChange(t); }); });
  connect(btnConfirmar, &QPushButton::clicked, this, [this] { Protegido([this] { btnConfirmarClick(); }); });
  connect(btnLimpar, &QPushButton::clicked, this, [this] { Protegido([this] { btnLimparClick(); }); });
  // Drops the connections the base dialog made from this button to the window, so that leaving
  // goes through the question in btnSairClick. It must stay before the next connect, which it
  // would remove as well.
  disconnect(btnCancela, nullptr, this, nullptr);
  connect(btnSair, &QPushButton::clicked, this, [this] { Protegido([this] { btnSairClick(); }); });
  resize(820, 600);
  Atualiza();
}

// False means the note was refused and the reason already shown; the caller must then not open the
// dialog.
bool TfrmConfereFLVJanela::Conferir(qint64 nuNota) {
  const QString recusa = Conf.Prepara(nuNota);
  if (!recusa.isEmpty()) {
    ui::ShowMessage(recusa);
    return false;
  }
  // The number is added to the title as it stands, which fits one call for each window, the way
  // ConferirPesos makes them.
  setWindowTitle(windowTitle() + QString::fromUtf8(" - Número Único: ") + QString::number(nuNota));
  chkCortar->setChecked(false);
  Atualiza();
  return true;
}

void TfrmConfereFLVJanela::LeCodigoBarra() {
  // Also absorbs a second call for the same reading. When the length alone has set it off, an
  // Enter sent after the code finds the field already cleared and ends here.
  if (ediCodBarra->text().trimmed().isEmpty()) return;
  setEnabled(false);
  const QString m = Conf.LeCodigoBarra(ediCodBarra->text());
  // Comes before the message and setFocus, because a field in a disabled window cannot take the
  // focus.
  setEnabled(true);
  if (!m.isEmpty()) ui::ShowMessage(m);
  ediCodBarra->clear();
  ediCodBarra->setFocus();
  Atualiza();
}

void TfrmConfereFLVJanela::ediCodBarraChange(const QString& texto) {
  // With TamCodBarra 13, the thirteenth character sets off the reading without Enter. The length
  // must match exactly, so a longer text put in at once does not, and zero leaves the reading to
  // Enter or the button.
  if (Conf.TamCodBarra > 0 && texto.size() == Conf.TamCodBarra) LeCodigoBarra();
}

void TfrmConfereFLVJanela::btnConfirmarClick() {
  if (ui::MessageDlg(QString::fromUtf8("Confirma a atualização da conferência?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) !=
      ui::mrYes)
    return;
  // On failure the summary is turned on to show the differences, and the exception goes on to
  // Protegido with the dialog still open. Atualiza is called as well because setChecked only fires
  // toggled when the box was off.
  try {
    Conf.Confirma();
  } catch (...) {
    chkDiferencas->setChecked(true);
    Atualiza();
    throw;
  }
  done(ui::mrOk);
}

void TfrmConfereFLVJanela::btnLimparClick() {
  if (ui::MessageDlg(QString::fromUtf8("Deseja realmente limpar todos os dados informados e reiniciar a conferência?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  Conf.Reinicia();
  // Conf.Cortar follows through toggled, so the box and the flag stay equal.
  chkCortar->setChecked(false);
  Atualiza();
}

// Asks only when there are readings to lose; an empty check closes at once.
void TfrmConfereFLVJanela::btnSairClick() {
  if (!Conf.Linhas.isEmpty() &&
      ui::MessageDlg(QString::fromUtf8("Deseja realmente sair da tela sem \"Confirmar\" os dados informados?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  done(ui::mrCancel);
}

void TfrmConfereFLVJanela::Atualiza() {
  griLinhas->setRowCount(static_cast<int>(Conf.Linhas.size()));
  for (int r = 0; r < Conf.Linhas.size(); ++r) {
    const confbarras::TLinhaPeso& l = Conf.Linhas.at(r);
    griLinhas->setItem(r, 0, Fixa(l.Qtd.TextoRegional(3)));
    griLinhas->setItem(r, 1, Fixa(l.CodBarra));
    griLinhas->setItem(r, 2, Fixa(QString::number(l.CodEmp)));
    griLinhas->setItem(r, 3, Fixa(QString::number(l.CodProd)));
    griLinhas->setItem(r, 4, Fixa(l.DescrProd));
    griLinhas->setItem(r, 5, Fixa(l.Controle));
    griLinhas->setItem(r, 6, Fixa(l.TemFLV));
  }
  griLinhas->resizeColumnsToContents();
  // The summary is derived from the readings, so it has to be rebuilt before its rows are counted
  // and drawn.
  Conf.MontaResumo();
  griResumo->setRowCount(static_cast<int>(Conf.Resumo.size()));
  for (int r = 0; r < Conf.Resumo.size(); ++r) {
    const confbarras::TResumoProduto& s = Conf.Resumo.at(r);
    griResumo->setItem(r, 0, Fixa(s.Qtd.TextoRegional(3)));
    griResumo->setItem(r, 1, Fixa(QString::number(s.CodProd)));
    griResumo->setItem(r, 2, Fixa(s.DescrProd));
    griResumo->setItem(r, 3, Fixa(s.TemFLV));
    griResumo->setItem(r, 4, Fixa(s.Situacao));
  }
  griResumo->resizeColumnsToContents();
  // The box alone does not bring the grid up: with an empty summary it stays hidden.
  griResumo->setVisible(chkDiferencas->isChecked() && !Conf.Resumo.isEmpty());
  const bool linhas = !Conf.Linhas.isEmpty();
  btnConfirmar->setEnabled(linhas);
  btnLimpar->setEnabled(linhas);
  mnuZerarTodos->setEnabled(linhas);
  mnuZerarProduto->setEnabled(linhas);
}

// A refused note never opens the window. Nothing is answered to the caller, so confirming and
// leaving look the same from outside.
void TfrmConfereFLVServico::ConferirPesos(qint64 nuNota) {
  TfrmConfereFLVJanela j;
  if (j.Conferir(nuNota)) j.exec();
}

// Registers the service and, under its class name, the window. A window created by that name has
// no note until Conferir is called on it.
void RegistraConfereFLV() {
  RegistroFrmConfereFLV::Registra([] { return new TfrmConfereFLVServico(QCoreApplication::instance()); });
  ui::RegistraClasse(QStringLiteral("TfrmConfereFLV"), [](QWidget* p) -> QWidget* { return new TfrmConfereFLVJanela(p); });
}
