/*
 * Runs two small modal dialogs, a countdown that ends in closing the program and a read-only view
 * of one cash register row. In the countdown, a one-second timer drives the label, and the
 * dialog's result carries the decision: ui::mrOk when the user pressed the button, ui::mrCancel
 * when time ran out. The register view binds its editors to a query that the constructor prepares
 * but does not open. MostraCaixa sets the key, opens the query and only then shows the window, so
 * the editors have a row to display.
 */
#include "base/frmFinalizaApp.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "base/TovQuery.h"
#include "base/componentes/TovEdit.h"
#include "platform/ui/Dialogs.h"

// ---- idle close --------------------------------------------------------------------

TfrmFinalizaApp::TfrmFinalizaApp(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmFinalizaApp"));
  setWindowTitle(QStringLiteral("Finalizando..."));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  resize(320, 120 + pnlBotoes->height());

  auto* linha = new QHBoxLayout(pnlCentro);
  linha->addStretch(1);
  labMensagem = new QLabel(QStringLiteral("O Sistema será finalizado em:  "), pnlCentro);
  labMensagem->setObjectName(QStringLiteral("labMensagem"));
  labTempo = new QLabel(QStringLiteral("00"), pnlCentro);
  labTempo->setObjectName(QStringLiteral("labTempo"));
  labTempo->setAlignment(Qt::AlignCenter);
  labSegundos = new QLabel(QStringLiteral("Seg."), pnlCentro);
  labSegundos->setObjectName(QStringLiteral("labSegundos"));
  linha->addWidget(labMensagem);
  linha->addWidget(labTempo);
  linha->addWidget(labSegundos);
  linha->addStretch(1);

  // Only the one button: Enter presses it and it keeps the program running.
  btnOK->hide();
  btnHelp->hide();
  btnOK->setDefault(false);
  btnCancela->setDefault(true);
  // Drops whatever the base class connected from this button to the dialog, so that a click gives
  // only the result set below. That result is ui::mrOk although the button is the cancel one: here
  // it means "keep running".
  disconnect(btnCancela, nullptr, this, nullptr);
  connect(btnCancela, &QPushButton::clicked, this, [this] { done(ui::mrOk); });

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
  // The timer is already started, but it cannot tick before control returns to the event loop, so
  // the counter is set in time.
  FormCreate();
}

void TfrmFinalizaApp::FormCreate() {
  TfTovOkCan::FormCreate();
  contador_ = 60;
  zeroMostrado_ = false;
}

// The label keeps its initial "00" until the first tick, which shows 60. Tick 61 shows 00 and sets
// zeroMostrado_, and tick 62 closes the window, so zero stays visible for a full second.
void TfrmFinalizaApp::Timer1Timer() {
  // 60, 59, ... 0, one a second; a second after 0 the window closes.
  if (contador_ == 0 && zeroMostrado_) {
    Timer1->stop();
    done(ui::mrCancel);
    return;
  }
  // Pads to two digits: 7 is shown as "07".
  labTempo->setText(QStringLiteral("%1").arg(contador_, 2, 10, QLatin1Char('0')));
  if (contador_ > 0) --contador_;
  else zeroMostrado_ = true;
}

void TfrmFinalizaApp::keyPressEvent(QKeyEvent* e) {
  // Swallows Escape, which QDialog would otherwise take as a reject and close the window without
  // either of the two results.
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  TfTovOkCan::keyPressEvent(e);
}

// ---- cash register --------------------------------------------------------------------

TfrmMostrarCaixa::TfrmMostrarCaixa(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmMostrarCaixa"));
  setWindowTitle(QStringLiteral("Informações do Caixa"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);

  queTGFCAI = new TTovQuery(this);
  queTGFCAI->setObjectName(QStringLiteral("queTGFCAI"));
  queTGFCAI->SQL = {QStringLiteral("SELECT"),          QStringLiteral(" NUCAIXA,"),       QStringLiteral(" DTABERTURA,"),
                    QStringLiteral(" CODUSU,"),        QStringLiteral(" CODCTABCOINT,"),  QStringLiteral(" DTFECHAMENTO,"),
                    QStringLiteral(" SALDOINICIAL,"),  QStringLiteral(" RECEITA,"),       QStringLiteral(" DESPESA"),
                    QStringLiteral("FROM TGFCAI"),     QStringLiteral("WHERE NUCAIXA = :NUCAIXA ")};
  // The fields are created before the query is opened, so that display formats can be set on them
  // here.
  for (const char* c : {"NUCAIXA", "DTABERTURA", "CODUSU", "CODCTABCOINT", "DTFECHAMENTO", "SALDOINICIAL", "RECEITA",
                        "DESPESA"})
    queTGFCAI->AddField(QLatin1String(c), db::FieldType::Unknown);
  queTGFCAI->FieldByName(QStringLiteral("SALDOINICIAL")).DisplayFormat = QStringLiteral("#,##0.00;-#,##0.00");
  for (const char* c : {"DTABERTURA", "DTFECHAMENTO"})
    queTGFCAI->FieldByName(QLatin1String(c)).DisplayFormat = QStringLiteral("dd/mm/yyyy hh:nn:ss");

  auto* g = new QGridLayout(pnlCentro);
  // Builds one caption and editor row of the grid and stores both widgets in the members passed by
  // reference. pnlCentro owns them.
  auto edit = [&](const char* nomeLabel, const QString& texto, const char* nomeEdit, const QString& campo, int linha,
                  QLabel*& lab, TTovDBEdit*& ed) {
    lab = new QLabel(texto, pnlCentro);
    lab->setObjectName(QLatin1String(nomeLabel));
    ed = new TTovDBEdit(pnlCentro);
    ed->setObjectName(QLatin1String(nomeEdit));
    ed->setReadOnly(true);
    ed->Link()->ReadOnly = true;
    ed->SetDataSet(queTGFCAI);
    ed->SetDataField(campo);
    lab->setBuddy(ed);
    g->addWidget(lab, linha, 0, Qt::AlignRight);
    g->addWidget(ed, linha, 1);
  };
  edit("labNuCaixa", QStringLiteral("Número do Caixa:"), "ediNuCaixa", QStringLiteral("NUCAIXA"), 0, labNuCaixa, ediNuCaixa);
  edit("labUsuario", QStringLiteral("Usuário:"), "ediCodUsu", QStringLiteral("CODUSU"), 1, labUsuario, ediCodUsu);
  edit("labConta", QStringLiteral("Conta:"), "ediConta", QStringLiteral("CODCTABCOINT"), 2, labConta, ediConta);
  edit("labSaldoInicial", QStringLiteral("Saldo Inicial:"), "ediSaldoInicial", QStringLiteral("SALDOINICIAL"), 3,
       labSaldoInicial, ediSaldoInicial);

  btnCancela->hide();
  btnHelp->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  FormCreate();
}

void TfrmMostrarCaixa::btnOKClick() { done(ui::mrOk); }

// A number without a row shows no window at all. With adiantamento only the caption changes; the
// amount still comes from SALDOINICIAL.
void MostraCaixa(int nuCaixa, bool adiantamento, QWidget* parent) {
  TfrmMostrarCaixa janela(parent);
  if (adiantamento) janela.labSaldoInicial->setText(QStringLiteral("Adiantamento:"));
  janela.queTGFCAI->ParamByName(QStringLiteral("NUCAIXA")).SetAsInteger(nuCaixa);
  janela.queTGFCAI->Open();
  if (!janela.queTGFCAI->IsEmpty()) janela.exec();
  janela.queTGFCAI->Close();
}
