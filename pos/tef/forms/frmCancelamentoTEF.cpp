/*
 * Fills a read-only grid with the card sales that TListaTransacoesTEF loads from the TEF folder,
 * and registers the TEF windows with the rest of the program. The constructor builds the grid
 * first and then calls CarregaTransacoes, which merges the loader's two lists into one ordered
 * table. The OK button and a double click both end in accept(); no sale is cancelled here.
 */
#include "pos/tef/forms/frmCancelamentoTEF.h"

#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/security/modeloMenu.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/ClassRegistry.h"
#include "pos/tef/forms/frmMensagemTEF.h"
#include "pos/tef/forms/frmMessage.h"
#include "pos/tef/forms/frmTelaTEF.h"

// DiretorioTEF is declared before Lista in the class, so it is built first and Lista gets a filled
// path; keep that order.
TfrmCancelamentoTEF::TfrmCancelamentoTEF(QWidget* parent)
    : TfTovOkCan(parent), DiretorioTEF(QDir(os::ProgramFolder()).filePath(QStringLiteral("TEF")) + QLatin1Char('/')),
      Lista(DiretorioTEF) {
  setObjectName(QStringLiteral("frmCancelamentoTEF"));
  setWindowTitle(QStringLiteral("Cancelamento Transação TEF"));
  btnCancela->hide();
  btnHelp->hide();
  wwDBGrid1 = new QTableWidget(pnlCentro);
  wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
  wwDBGrid1->setColumnCount(5);
  wwDBGrid1->setHorizontalHeaderLabels({QStringLiteral("Nome Rede"), QStringLiteral("Nro Transação"), QStringLiteral("Data"),
                                        QStringLiteral("Hora"), QStringLiteral("Valor Pago")});
  wwDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  wwDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  wwDBGrid1->verticalHeader()->hide();
  const int larguras[] = {30, 10, 8, 6, 15};
  const QFontMetrics fm(wwDBGrid1->font());
  // The field's width in characters, never narrower than its title.
  for (int i = 0; i < 5; ++i) {
    const QString titulo = wwDBGrid1->horizontalHeaderItem(i)->text();
    // With a digit 7 pixels wide, "Hora" asks for 6 * 7 + 16 = 58 pixels; a title 50 pixels wide
    // would need 50 + 24 = 74 and win.
    wwDBGrid1->setColumnWidth(i, qMax(fm.horizontalAdvance(QLatin1Char('0')) * larguras[i] + 16,
                                      wwDBGrid1->horizontalHeader()->fontMetrics().horizontalAdvance(titulo) + 24));
  }
  wwDBGrid1->horizontalHeader()->setStretchLastSection(true);
  connect(wwDBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { btnOKClick(); });
  auto* l = new QVBoxLayout(pnlCentro);
  l->setContentsMargins(4, 4, 4, 4);
  l->addWidget(wwDBGrid1);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  resize(720, 320);
  FormCreate();
  CarregaTransacoes();
}

void TfrmCancelamentoTEF::CarregaTransacoes() {
  // A new list drops what an earlier load left and takes up a changed DiretorioTEF.
  Lista = TListaTransacoesTEF(DiretorioTEF);
  Lista.CarregaTransacoes();
  QList<TTransacaoTEF> todas = Lista.Transacoes;
  for (const TTransacaoTEF& t : Lista.RedeDesconhecida) {
    // The label goes on a copy, so Lista.RedeDesconhecida keeps the name as loaded.
    TTransacaoTEF d = t;
    d.NOMEREDE = QStringLiteral("(rede desconhecida)");
    todas << d;
  }
  // The unknown sales were appended last, so sorting puts them in their place: known 1 and 3 with
  // unknown 2 become 1, 2, 3. Being stable, it leaves a known sale before an unknown one of equal
  // ORDEM.
  std::stable_sort(todas.begin(), todas.end(), [](const TTransacaoTEF& a, const TTransacaoTEF& b) { return a.ORDEM < b.ORDEM; });
  wwDBGrid1->setRowCount(static_cast<int>(todas.size()));
  for (int i = 0; i < todas.size(); ++i) {
    const TTransacaoTEF& t = todas[i];
    // A sale without a value shows an empty cell, not a zero.
    const QStringList celulas = {t.NOMEREDE, t.NROTRANSACAO, t.DATA, t.HORA, t.TemValor ? t.VLRPAGO.TextoRegional(2) : QString()};
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(celulas[c]);
      if (c == 4) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The table owns the item and deletes the one it replaces, so loading again needs no
      // clearing.
      wwDBGrid1->setItem(i, c, item);
    }
  }
  if (!todas.isEmpty()) wwDBGrid1->selectRow(0);
}

namespace pos {
void RegistraTelasTEF(TModeloMenu& modelo) {
  modelo.RegistraTela(19, 19141, {QStringLiteral("Ponto de Venda"), QStringLiteral("Cancelamento Transação TEF")},
                      QStringLiteral("TfrmCancelamentoTEF"));
  ui::RegistraClasse(QStringLiteral("TfrmCancelamentoTEF"), [](QWidget* p) -> QWidget* { return new TfrmCancelamentoTEF(p); });
  tef::RegistraJanelaRespostaTEF([] { return std::make_unique<TfrmTelaTEF>(); });
  // exec() holds the caller until the operator closes the message.
  tef::RegistraMensagemTEFModal([](const QString& texto) {
    TfrmMessage m;
    QString t = texto;
    m.lblMensagem->setText(t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m.exec();
  });
  // The window has no parent and is handed over as a bare pointer; it frees itself in Destroi.
  tef::RegistraJanelaMensagemTEF([]() -> tef::IJanelaMensagemTEF* { return new TfrmMensagemTEF(); });
}
}  // namespace pos
