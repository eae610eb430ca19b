/*
 * Lists the notes tied by item links to one note and hands the chosen one to a central window. The
 * service creates a window for each call; exibir binds the note number and opens the query, and
 * the AfterOpen hook dresses the columns. The button and the double click both end in
 * griSelDblClick, which reads the current row and lets abrirCentral find or open a central and
 * send it MSG_ABRE_NOTA. The query must be open and on a row by then, otherwise nothing happens.
 */
#include "commercial/central/frmNotPedLigados.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/listas.h"
#include "commercial/central/frmCentral.h"
#include "commercial/noteheader/resumoLetras.h"
#include "platform/Erros.h"
#include "platform/ui/JanelaPrincipal.h"
#include "platform/ui/Mensagens.h"

TfrmNotPedLigados::TfrmNotPedLigados(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmNotPedLig"));
  setWindowTitle(QStringLiteral("Notas\\Pedidos Ligados"));
  // The window frees itself once closed, so no pointer to it may be kept or deleted after close().
  setAttribute(Qt::WA_DeleteOnClose);
  queNotPedLigados = new TTovQuery(this, &DmTSI().dba);
  queNotPedLigados->setObjectName(QStringLiteral("queNotPedLigados"));
  // Notes generated from the note, and the notes it came from.
  queNotPedLigados->SQL = {
      QStringLiteral("SELECT DISTINCT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, CAB.TIPMOV, TPO.DESCROPER FROM TGFCAB CAB"),
      QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
      QStringLiteral("WHERE EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTAORIG = :NUNOTA1 AND VAR.NUNOTA = CAB.NUNOTA"),
      QStringLiteral("  AND VAR.NUNOTA <> VAR.NUNOTAORIG)"),
      QStringLiteral("UNION"),
      QStringLiteral("SELECT DISTINCT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, CAB.TIPMOV, TPO.DESCROPER FROM TGFCAB CAB"),
      QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
      QStringLiteral("WHERE EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA2 AND VAR.NUNOTAORIG = CAB.NUNOTA"),
      QStringLiteral("  AND VAR.NUNOTA <> VAR.NUNOTAORIG)")};
  // Runs after each opening. FindField lets a column missing from the SELECT be skipped, and the
  // OnGetText hook replaces only the text given for TIPMOV, not the stored letter.
  queNotPedLigados->AfterOpen = [](db::DataSet& ds) {
    const QList<QPair<const char*, const char*>> rotulos{{"DTNEG", "Negociação"},
                                                         {"TIPMOV", "Tipo de Movimento"},
                                                         {"NUNOTA", "Número Único"},
                                                         {"NUMNOTA", "Número Nota"},
                                                         {"DESCROPER", "Tipo Operação"}};
    for (const auto& [campo, rotulo] : rotulos)
      if (db::Field* f = ds.FindField(QString::fromLatin1(campo))) f->DisplayLabel = QString::fromUtf8(rotulo);
    if (db::Field* f = ds.FindField(QStringLiteral("TIPMOV")))
      f->OnGetText = [](const db::Field& c, QString& texto, bool) { texto = TextoTipMov(c); };
  };
  griSel = new TTovGrade(this);
  griSel->setObjectName(QStringLiteral("griSel"));
  griSel->SetDataSet(queNotPedLigados);
  btnOk = new QPushButton(QStringLiteral("&Posicionar"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnSair = new QPushButton(QStringLiteral("&Sair"), this);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  auto* raiz = new QVBoxLayout(this);
  raiz->addWidget(griSel);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(btnOk);
  botoes->addWidget(btnSair);
  raiz->addLayout(botoes);
  connect(btnOk, &QPushButton::clicked, this, [this] { Protegido([this] { griSelDblClick(); }); });
  connect(griSel, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { griSelDblClick(); }); });
  connect(btnSair, &QPushButton::clicked, this, &QWidget::close);
  resize(560, 300);
}

// Closes first because the query may still hold another note's rows. Both parameters take the same
// number, one for each half of the UNION, which also drops a note linked in both directions.
void TfrmNotPedLigados::exibir(qint64 nuNota) {
  queNotPedLigados->Close();
  queNotPedLigados->ParamByName(QStringLiteral("NUNOTA1")).SetAsInteger(nuNota);
  queNotPedLigados->ParamByName(QStringLiteral("NUNOTA2")).SetAsInteger(nuNota);
  queNotPedLigados->Open();
}

// A character outside Latin-1 and a null QChar both turn into 0 here and fall to the default.
int TfrmNotPedLigados::CodigoEntrada(QChar tipMov) {
  switch (tipMov.toLatin1()) {
    case 'P': case 'O': return 1;
    case 'V': case 'C': return 2;
    case 'D': case 'E': return 3;
    case 'J': return 13;
    case 'Q': return 6;
    case 'L': return 14;
    default: return 0;
  }
}

// The families do not follow the entry codes: 'P' and 'O' share code 1, yet 'O' goes to C and 'P'
// to V. Letters not listed, and a null QChar, end in V.
QChar TfrmNotPedLigados::TipoCentral(QChar tipMov) {
  if (QStringLiteral("OCE").contains(tipMov)) return QLatin1Char('C');
  if (QStringLiteral("JQL").contains(tipMov)) return QLatin1Char('T');
  return QLatin1Char('V');
}

// allWidgets also returns hidden windows, hence the show() at the end. Answers nullptr, with
// nothing sent, when no central is open and the main window is absent or opens something else.
QWidget* TfrmNotPedLigados::abrirCentral(QChar tipMov, qint64 nuNota) {
  Tag = CodigoEntrada(tipMov);
  const QChar tipo = TipoCentral(tipMov);
  // An open central of the family, else one opened by the main window.
  TfrmCentral* central = nullptr;
  for (QWidget* w : QApplication::allWidgets())
    if (auto* c = qobject_cast<TfrmCentral*>(w); c && c->Tipo == tipo) {
      central = c;
      break;
    }
  if (!central) {
    // One fixed letter opens each family, whatever the note's own: a note of type 'E' has kind C
    // and so opens the class of 'O'.
    const QChar letra = tipo == QLatin1Char('C') ? QLatin1Char('O') : tipo == QLatin1Char('T') ? QLatin1Char('Q')
                                                                                              : QLatin1Char('P');
    if (ui::TJanelaPrincipal* j = ui::JanelaPrincipal())
      central = qobject_cast<TfrmCentral*>(j->AbreTelaPorClasse(ClasseResumo(letra)));
  }
  if (!central) return nullptr;
  ui::EnviaMensagem(central, ui::MSG_ABRE_NOTA, Tag, nuNota, this);
  central->show();
  return central;
}

// A closed or empty list leaves the window open. An empty TIPMOV goes on as a null QChar, which
// gives code 0 and the sales central.
void TfrmNotPedLigados::griSelDblClick() {
  if (!queNotPedLigados->Active() || queNotPedLigados->IsEmpty()) return;
  const qint64 nuNota = conv::Inteiro(*queNotPedLigados, "NUNOTA");
  const QString tipMov = conv::Texto(*queNotPedLigados, "TIPMOV");
  abrirCentral(tipMov.isEmpty() ? QChar() : tipMov.at(0), nuNota);
  close();
}

void TfrmNotPedLigados::closeEvent(QCloseEvent* e) {
  queNotPedLigados->Close();
  QWidget::closeEvent(e);
}

// The list is filled before the window shows. Nothing keeps the pointer: the window goes with its
// own close or with its parent.
void TfrmNotPedLigCentral::Exibir(qint64 nuNota, QWidget* dono) {
  auto* janela = new TfrmNotPedLigados(dono);
  janela->exibir(nuNota);
  janela->show();
}

// Registers a factory; the application object must exist when it runs, since it becomes the parent
// of the service.
void RegistraNotPedLig() {
  RegistroFrmNotPedLig::Registra([] { return new TfrmNotPedLigCentral(QCoreApplication::instance()); });
}
