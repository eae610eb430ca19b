/*
 * Shows the original, current and pending amounts of one title side by side and keeps them in step
 * with Modelo, which does the arithmetic. Carrega must run before the window is shown: it loads
 * the model and the due dates, and the first show event then runs FormShow, which asks the model
 * for its opening figures and displays its messages. After that, a typed amount or a change of
 * choice goes into the model first, and Atualiza rewrites the grid from it. OK passes the chosen
 * due date to the model, confirms it and closes the window.
 */
#include "finance/settlement/frmPergDescPen.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/servicos/IDmTGF.h"
#include "platform/Erros.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace frmPergDescPenLocal {
// Shared by the grid and the totals so that they are formatted alike; Digitado reads the same
// regional format back.
QString Texto(num::Decimal v) { return v.TextoRegional(2); }
}  // namespace frmPergDescPenLocal

TfrmPergDescPen::TfrmPergDescPen(QWidget* parent) : TfTovOkCan(parent) {
  using M = modelosBaixa::TPergDescPen;
  setObjectName(QStringLiteral("frmPergDescPen"));
  setWindowTitle(QStringLiteral("Confirmação"));
  lblCabecalho = new QLabel(pnlCentro);
  lblCabecalho->setObjectName(QStringLiteral("lblCabecalho"));
  QFont negrito = lblCabecalho->font();
  negrito.setBold(true);
  lblCabecalho->setFont(negrito);
  lblCabecalho->setAlignment(Qt::AlignCenter);
  auto* grade = new QGridLayout;
  grade->addWidget(new QLabel(QStringLiteral("Original:"), pnlCentro), 0, 1);
  grade->addWidget(new QLabel(QStringLiteral("Baixa Corrente:"), pnlCentro), 0, 2);
  grade->addWidget(new QLabel(QStringLiteral("Pendência:"), pnlCentro), 0, 3);
  // The order matters: the index is cast to Linha below, so names, labels and the model's lines
  // must agree. A kLinhas larger than this list would leave a null name at the end.
  static const char* const nomes[M::kLinhas] = {"Valor", "Vendor", "Multa", "Juro", "DespCart", "Desconto",
                                                "TaxaAdm", "IRF", "INSS", "ISS", "OutrosImp", "OutrosImpMensais"};
  const QString rotulos[M::kLinhas] = {QStringLiteral("Valor:"),          QStringLiteral("Vendor:"),
                                       QStringLiteral("Multa Inclusa:"),  QStringLiteral("Juro Incluso:"),
                                       dmTGF().RotuloDespCartorio() + QLatin1Char(':'),
                                       QStringLiteral("Desconto (-):"),   QStringLiteral("Taxa Adm. (-):"),
                                       QStringLiteral("IRRF (-):"),       QStringLiteral("INSS (-):"),
                                       QStringLiteral("ISS retido (-):"), QStringLiteral("Outros Impostos:"),
                                       QStringLiteral("Outros Imp. Mensais:")};
  // Read-only fields take the form's button colour as background, so they look locked while still
  // letting the text be selected.
  auto edit = [this](const QString& nome, bool leitura) {
    auto* e = new QLineEdit(pnlCentro);
    e->setObjectName(nome);
    e->setAlignment(Qt::AlignRight);
    e->setReadOnly(leitura);
    if (leitura) {
      QPalette cores = e->palette();
      cores.setColor(QPalette::Base, palette().color(QPalette::Button));
      e->setPalette(cores);
    }
    e->setMinimumWidth(110);
    return e;
  };
  // Grid row 0 holds the headings, so line l sits in row l + 1. The object names follow the same
  // pattern: "Valor" gives ediValorOriginal, ediValor and ediValorPend.
  for (int l = 0; l < M::kLinhas; ++l) {
    const QString base = QStringLiteral("edi") + QLatin1String(nomes[l]);
    grade->addWidget(new QLabel(rotulos[l], pnlCentro), l + 1, 0);
    ediOriginal[l] = edit(base + QStringLiteral("Original"), true);
    ediCorrente[l] = edit(base, false);
    ediPendente[l] = edit(base + QStringLiteral("Pend"), true);
    grade->addWidget(ediOriginal[l], l + 1, 1);
    grade->addWidget(ediCorrente[l], l + 1, 2);
    grade->addWidget(ediPendente[l], l + 1, 3);
    const auto linha = static_cast<Linha>(l);
    // editingFinished comes on Enter or on leaving the field, not on each key, so a half-typed
    // number is not sent to the model. The setText calls in Atualiza do not raise it, so there is
    // no loop.
    connect(ediCorrente[l], &QLineEdit::editingFinished, this, [this, linha] { Protegido([&] { Digitado(linha, false); }); });
  }
  int r = M::kLinhas + 1;
  grade->addWidget(new QLabel(QStringLiteral("Vencimento:"), pnlCentro), r, 0);
  ediVenctoOriginal = edit(QStringLiteral("ediVenctoOriginal"), true);
  ediVenctoCorrente = edit(QStringLiteral("ediVenctoCorrente"), true);
  datVencto = new QDateEdit(pnlCentro);
  datVencto->setObjectName(QStringLiteral("datVencto"));
  datVencto->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  datVencto->setCalendarPopup(true);
  grade->addWidget(ediVenctoOriginal, r, 1);
  grade->addWidget(ediVenctoCorrente, r, 2);
  grade->addWidget(datVencto, r, 3);
  ++r;
  grade->addWidget(new QLabel(QStringLiteral("Total Original"), pnlCentro), r, 1);
  grade->addWidget(new QLabel(QStringLiteral("Total Baixa"), pnlCentro), r, 2);
  grade->addWidget(new QLabel(QStringLiteral("Total Pendência"), pnlCentro), r, 3);
  ++r;
  ediTotalOriginal = edit(QStringLiteral("ediTotalOriginal"), true);
  ediTotalBaixa = edit(QStringLiteral("ediTotalBaixa"), true);
  ediTotalPendente = edit(QStringLiteral("ediTotalPendente"), true);
  grade->addWidget(ediTotalOriginal, r, 1);
  grade->addWidget(ediTotalBaixa, r, 2);
  grade->addWidget(ediTotalPendente, r, 3);
  rdbDesconto = new QRadioButton(QStringLiteral("Considerar como desconto"), pnlCentro);
  rdbDesconto->setObjectName(QStringLiteral("rdbDesconto"));
  rdbPendencia = new QRadioButton(QStringLiteral("Considerar valor restante como pendência"), pnlCentro);
  rdbPendencia->setObjectName(QStringLiteral("rdbPendencia"));
  rdbPendencia->setChecked(true);
  // Both buttons have the same parent and so exclude each other. Listening to this one is enough,
  // because toggled fires when it is switched on and when it is switched off.
  connect(rdbDesconto, &QRadioButton::toggled, this, [this] { rdbEscolhaClick(); });
  auto* layout = new QVBoxLayout(pnlCentro);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(lblCabecalho);
  layout->addLayout(grade);
  layout->addWidget(rdbDesconto);
  layout->addWidget(rdbPendencia);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(560, 496);
  FormCreate();
}

// Fills the header and dates only; the amounts wait for FormShow, after Modelo.Mostra. Clearing
// mostrado_ at the end lets a window loaded again go through FormShow on its next show.
void TfrmPergDescPen::Carrega(const modelosBaixa::TTituloPendencia& titulo, num::Decimal total, num::Decimal valorBaixa,
                              num::Decimal ajusteDesconto, num::Decimal impostosMensais) {
  Modelo.Carrega(titulo, total, valorBaixa, ajusteDesconto, impostosMensais);
  lblCabecalho->setText(Modelo.Cabecalho());
  const QString venc = os::DateToStr(titulo.DtVenc);
  ediVenctoOriginal->setText(venc);
  ediVenctoCorrente->setText(venc);
  datVencto->setDate(os::ToQDate(titulo.DtVenc));
  mostrado_ = false;
}

void TfrmPergDescPen::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  // Qt can send further show events, for instance when a minimised window is restored. Without the
  // flag, Mostra would run again and the messages would be repeated.
  if (!mostrado_) Protegido([this] { FormShow(); });
}

void TfrmPergDescPen::FormShow() {
  // Set before anything else, because the message boxes below run their own event loop and a show
  // event arriving meanwhile must not start this again.
  mostrado_ = true;
  const QStringList mensagens = Modelo.Mostra();
  // The amounts are drawn before the messages, so the user can see the figures they refer to.
  Atualiza();
  for (const QString& m : mensagens) ui::ShowMessage(m);
}

void TfrmPergDescPen::Atualiza() {
  using frmPergDescPenLocal::Texto;
  for (int l = 0; l < modelosBaixa::TPergDescPen::kLinhas; ++l) {
    const auto linha = static_cast<Linha>(l);
    ediOriginal[l]->setText(Texto(Modelo.V(linha).original));
    ediCorrente[l]->setText(Texto(Modelo.V(linha).corrente));
    ediPendente[l]->setText(Texto(Modelo.V(linha).pendente));
    const bool digitavel = Modelo.Digitavel(linha);
    ediCorrente[l]->setReadOnly(!digitavel);
    QPalette cores = ediCorrente[l]->palette();
    // The colour comes from the form's palette, not the field's own, whose Base may already have
    // been replaced by the button colour.
    cores.setColor(QPalette::Base, palette().color(digitavel ? QPalette::Base : QPalette::Button));
    ediCorrente[l]->setPalette(cores);
  }
  ediTotalOriginal->setText(Texto(Modelo.TotalOriginal()));
  ediTotalBaixa->setText(Texto(Modelo.TotalBaixa()));
  ediTotalPendente->setText(Texto(Modelo.TotalPendente()));
  datVencto->setEnabled(Modelo.VencimentoDigitavel());
}

void TfrmPergDescPen::Digitado(Linha l, bool pendente) {
  const QLineEdit* e = pendente ? ediPendente[l] : ediCorrente[l];
  const std::optional<num::Decimal> v = num::Decimal::DeTextoRegional(e->text());
  // Text that is not a number is dropped: the model is left untouched and Atualiza puts its last
  // value back in the field.
  if (!v) {
    Atualiza();
    return;
  }
  if (pendente)
    Modelo.DefinePendente(l, *v);
  else
    Modelo.DefineCorrente(l, *v);
  Atualiza();
}

void TfrmPergDescPen::rdbEscolhaClick() {
  Modelo.ConsiderarDesconto = rdbDesconto->isChecked();
  Atualiza();
}

void TfrmPergDescPen::btnOKClick() {
  // The date picker is not linked to the model while the window is open, so its date must be
  // copied before Confirma. If Confirma throws, accept is not reached and the window stays open.
  Modelo.Vencimento = os::FromQDate(datVencto->date());
  Modelo.Confirma();
  accept();
}
