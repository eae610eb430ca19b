/*
 * Turns the general note selection into one for issued notes: it relabels inherited controls, adds
 * a consignment button and two pop-up actions, and hangs its own steps on the list query's events.
 * The constructor stores the handlers that the base installed and calls them first, so the base's
 * field setup still runs. Consignment and purchase-note invoicing meet in FaturaComo, which swaps
 * the inherited LetraGerada for the length of one run. AtualizaBotoes recomputes the buttons when
 * the list has opened and when a consignment run ends.
 */
#include "commercial/central/frmSelVen.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "platform/Erros.h"

namespace {
namespace frmSelVen {

// The smallest number of the orders a note came from.
const char* const kPedOrigem =
    "(SELECT MIN(PED.NUMNOTA) FROM TGFVAR VAR, TGFCAB PED WHERE VAR.NUNOTA = CAB.NUNOTA AND VAR.NUNOTA <>"
    " VAR.NUNOTAORIG AND VAR.NUNOTAORIG = PED.NUNOTA)";

}  // namespace frmSelVen
}  // namespace

using namespace frmSelVen;

TfrmSelVen::TfrmSelVen(QWidget* dono, QChar letra, QScrollArea* host) : TfrmSelecao(dono, letra, host) {
  setObjectName(QStringLiteral("frmSelVen"));
  setWindowTitle(QStringLiteral("Seleção de Notas"));
  Tag = 2;
  TDmTSI& dm = DmTSI();
  const bool venda = Letra == QLatin1Char('V');
  for (QLabel* l : findChildren<QLabel*>())
    if (l->buddy() == pesPedidoIni) l->setText(QStringLiteral(" Número da Nota: "));
  btnFaturar->setText(QStringLiteral("Devo&lver"));
  // The Tag property is a second lock beside DireitoFaturar: 0 lets AjustaBotaoFaturar and
  // AtualizaBotoes enable the button, another value keeps it disabled even with rows in the list.
  btnFaturar->setProperty("Tag", DireitoFaturar ? 0 : 1);

  btnConsignacao = new QPushButton(QStringLiteral("Fat.Consign."), this);
  btnConsignacao->setObjectName(QStringLiteral("btnConsignacao"));
  btnConsignacao->setToolTip(QStringLiteral("Faturamento de Consignação..."));
  btnConsignacao->setEnabled(false);
  if (auto* caixa = btnFaturar->parentWidget(); caixa && caixa->layout()) {
    if (auto* l = qobject_cast<QBoxLayout*>(caixa->layout())) l->insertWidget(l->indexOf(btnFaturar) + 1, btnConsignacao);
    else caixa->layout()->addWidget(btnConsignacao);
  }
  // Needs the right to include notes, letter V or C, and a filled parameter named after the
  // letter: for V, TOPCONSIGV must hold more than blanks.
  const bool consignacao = PodeIncluir && (venda || Letra == QLatin1Char('C')) &&
                           !dm.ParamTexto(QStringLiteral("TOPCONSIG") + Letra).trimmed().isEmpty();
  btnConsignacao->setVisible(consignacao);
  // A purchase hub without consignment can use the button for ordinary invoicing;
  // ConsignacaoFatura then sends btnConsignacaoClick to btnFaturarClick.
  if (Letra == QLatin1Char('C') && !consignacao && dm.ParamLogico(QStringLiteral("BTNFATCPA")) == QLatin1String("S")) {
    ConsignacaoFatura = true;
    btnConsignacao->setText(QStringLiteral("Faturar"));
    btnConsignacao->setVisible(true);
  }

  popItem->addSeparator();
  auto acao = [this](const char* nome, const QString& texto) {
    auto* a = new QAction(texto, this);
    a->setObjectName(QString::fromLatin1(nome));
    popItem->addAction(a);
    return a;
  };
  popGerarNotaCompra = acao("popGerarNotaCompra", QStringLiteral("Gerar nota de Compra..."));
  popImpNotaAcompCF = acao("popImpNotaAcompCF", QStringLiteral("Imprimir Nota de Acompanhamento p/Cupom Fiscal..."));
  popImpNotaAcompCF->setVisible(false);  // the companion note of fiscal coupons is not offered yet
  bool incCompra = false, alt = false, exc = false, prop = false, esp = false;
  dm.PegaAcessoForm(QStringLiteral("TfrmResumoC"), incCompra, alt, exc, prop, esp);
  popGerarNotaCompra->setVisible(venda && incCompra);

  // The origin order column of sales notes, before the first FROM line.
  if (venda) {
    const auto antes = queSel->BeforeOpen;
    queSel->BeforeOpen = [this, antes](db::DataSet& ds) {
      if (antes) antes(ds);
      QStringList& sql = queSel->SQL;
      // Sorting by a title reopens the list with the same text, where the column is already
      // present; without this test it would be added twice.
      if (sql.join(QLatin1Char(' ')).contains(QLatin1String("AS PEDORIGEM"))) return;
      for (int i = 0; i < sql.size(); ++i)
        if (sql.at(i).startsWith(QLatin1String("FROM"))) {
          sql.insert(i, QStringLiteral(",") + QString::fromLatin1(kPedOrigem) + QStringLiteral(" * 1.0 AS PEDORIGEM"));
          break;
        }
    };
  }
  const auto campos = queSel->OnFieldsDefined;
  // Runs after the base handler, which sets visibility from its own caption table and would
  // otherwise show PENDENTE again.
  queSel->OnFieldsDefined = [campos](db::DataSet& ds) {
    if (campos) campos(ds);
    if (db::Field* f = ds.FindField(QStringLiteral("PEDORIGEM"))) {
      f->DisplayLabel = QStringLiteral("Ped.Origem");
      f->Visible = true;
    }
    if (db::Field* f = ds.FindField(QStringLiteral("PENDENTE"))) f->Visible = false;
  };
  const auto depoisAbrir = queSel->AfterOpen;
  queSel->AfterOpen = [this, depoisAbrir](db::DataSet& ds) {
    if (depoisAbrir) depoisAbrir(ds);
    AtualizaBotoes();
  };
  connect(btnConsignacao, &QPushButton::clicked, this, [this] { Protegido([this] { btnConsignacaoClick(); }); });
  connect(popGerarNotaCompra, &QAction::triggered, this, [this] { Protegido([this] { popGerarNotaCompraClick(); }); });
  connect(popItem, &QMenu::aboutToShow, this, [this] { Protegido([this] { popItemPopup(); }); });
}

void TfrmSelVen::AtualizaBotoes() {
  const bool dados = TemDados(queSel);
  btnFaturar->setEnabled(DireitoFaturar && btnFaturar->property("Tag").toInt() == 0 && dados);
  btnConsignacao->setEnabled(dados);
}

void TfrmSelVen::popItemPopup() {
  bool compra = false;
  if (Letra == QLatin1Char('V') && TemDados(queSel)) {
    // A TOP can have several dated versions, so MAX reduces the destination's movement type to one
    // value. With companies 1 and 2 and a destination of type C the action is enabled; with the
    // same company on both sides it is not.
    const auto linhas = conv::Linhas(
        DmTSI().dba,
        QStringLiteral("SELECT CAB.CODEMP, CAB.CODEMPNEGOC, TPO.CODTIPOPERDESTINO,"
                       " (SELECT MAX(D.TIPMOV) FROM TGFTOP D WHERE D.CODTIPOPER = TPO.CODTIPOPERDESTINO) AS TIPMOVDEST"
                       " FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER"
                       " AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
        conv::Nota(conv::Inteiro(*queSel, "NUNOTA")));
    if (!linhas.isEmpty()) {
      const QVariantMap& l = linhas.first();
      compra = conv::Inteiro(l, "CODTIPOPERDESTINO") != 0 &&
               conv::Inteiro(l, "CODEMPNEGOC") != conv::Inteiro(l, "CODEMP") &&
               conv::Texto(l, "TIPMOVDEST") == QLatin1String("C");
    }
  }
  popGerarNotaCompra->setEnabled(compra);
}

void TfrmSelVen::FaturaComo(QChar letra, const QString& chamador) {
  if (!TemDados(queSel) || conv::Inteiro(*queSel, "NUNOTA") == 0) return;
  const QChar anterior = LetraGerada;
  // The destructor puts the letter back on a normal return and also when the date prompt or the
  // invoicing throws, so a purchase note made from a sale does not leave the hub generating
  // purchases.
  struct Restaura {
    TfrmSelVen* s;
    QChar letra;
    ~Restaura() { s->LetraGerada = letra; }
  } restaura{this, anterior};
  LetraGerada = letra;
  const TDateTime data = PedeDataFaturamento(chamador);
  FaturarEAbrir(false, true, data);
}

void TfrmSelVen::btnConsignacaoClick() {
  if (ConsignacaoFatura) {
    btnFaturarClick();
    return;
  }
  btnConsignacao->setEnabled(false);
  // Goes through AtualizaBotoes instead of plainly enabling, so the button follows the list's
  // state at the end, also after an early return or an exception.
  struct Habilita {
    TfrmSelVen* s;
    ~Habilita() { s->AtualizaBotoes(); }
  } habilita{this};
  FaturaComo(Letra, btnConsignacao->objectName());
}

void TfrmSelVen::popGerarNotaCompraClick() { FaturaComo(QLatin1Char('C'), popGerarNotaCompra->objectName()); }
