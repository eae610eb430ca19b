/*
 * Runs the freight bill dialog in two steps over one TConhecimentoFrete, which the window class
 * owns and the dialog holds by reference. The payable title is accepted first and supplies the
 * bill's value; only then does the notes grid appear, where shares are apportioned or typed
 * straight into that object. Labels and cells are redrawn from the object, so it, not the grid, is
 * what gets confirmed. The calls must run in the order CarregaNotas, Exibe, with Prepara before
 * the modal loop. The title is saved from inside the confirmation, through a callback.
 */
#include "logistics/freight/forms/frmConhecFrete.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "finance/titles/frmMovFinVariantes.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/Exception.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"


// Replaceable, so that another function can drive the prepared dialog without a modal loop; the
// default one blocks in exec().
std::function<int(TfrmConhecFreteDialogo&)> TfrmConhecFreteDialogo::ExecutaModal = [](TfrmConhecFreteDialogo& d) {
  return d.exec();
};

TfrmConhecFreteDialogo::TfrmConhecFreteDialogo(TConhecimentoFrete& conhecimento, QWidget* parent)
    : TfTovPnl(parent), cf_(conhecimento) {
  setObjectName(QStringLiteral("frmConhecFrete"));
  setWindowTitle(QStringLiteral("Conhecimento de Frete"));
  auto* lay = new QVBoxLayout(pnlCentro);

  panFinanceiro = new QWidget(pnlCentro);
  panFinanceiro->setObjectName(QStringLiteral("panFinanceiro"));
  auto* fin = new QVBoxLayout(panFinanceiro);
  JanelaTitulo = new TfrmMovFinFreteMultiplo(panFinanceiro);
  fin->addWidget(JanelaTitulo, 1);
  auto* finBotoes = new QHBoxLayout;
  btnFinOK = new QPushButton(QStringLiteral("&OK"), panFinanceiro);
  btnFinCalcelar = new QPushButton(QStringLiteral("Cancelar"), panFinanceiro);
  finBotoes->addStretch(1);
  finBotoes->addWidget(btnFinOK);
  finBotoes->addWidget(btnFinCalcelar);
  fin->addLayout(finBotoes);
  lay->addWidget(panFinanceiro);

  panGrid = new QWidget(pnlCentro);
  panGrid->setObjectName(QStringLiteral("panGrid"));
  auto* grid = new QVBoxLayout(panGrid);
  griCab = new QTableWidget(0, 6, panGrid);
  griCab->setObjectName(QStringLiteral("griCab"));
  griCab->setHorizontalHeaderLabels({QStringLiteral("Nro Único"), QStringLiteral("Nro Nota"),
                                     QStringLiteral("Valor Nota"), QStringLiteral("Nome Parceiro"),
                                     QStringLiteral("Peso"), QStringLiteral("Valor Frete")});
  griCab->verticalHeader()->hide();
  griCab->horizontalHeader()->setStretchLastSection(true);
  grid->addWidget(griCab, 1);
  auto* totais = new QHBoxLayout;
  // Adds a caption and an empty value label, handing the latter back through the reference so that
  // the member is set for later updates.
  const auto rotulo = [&](const char* texto, QLabel*& valor, const char* nome) {
    totais->addWidget(new QLabel(QString::fromUtf8(texto), panGrid));
    valor = new QLabel(panGrid);
    valor->setObjectName(QString::fromLatin1(nome));
    totais->addWidget(valor);
    totais->addSpacing(12);
  };
  rotulo("Total da Nota: R$", labTotalNota, "labTotalNota");
  rotulo("Total do Peso:", labTotalPeso, "labTotalPeso");
  rotulo("Frete Rateado: R$", labTotalFrete, "labTotalFrete");
  rotulo("Valor Frete: R$", labVlrFrete, "labVlrFrete");
  totais->addStretch(1);
  grid->addLayout(totais);
  auto* botoes = new QHBoxLayout;
  btnRateaValor = new QPushButton(QStringLiteral("Ratear por Valor"), panGrid);
  btnRateaPeso = new QPushButton(QStringLiteral("Ratear por Peso"), panGrid);
  btnOK = new QPushButton(QStringLiteral("&OK"), panGrid);
  btnCancelar = new QPushButton(QStringLiteral("Cancelar"), panGrid);
  botoes->addWidget(btnRateaValor);
  botoes->addWidget(btnRateaPeso);
  botoes->addStretch(1);
  botoes->addWidget(btnOK);
  botoes->addWidget(btnCancelar);
  grid->addLayout(botoes);
  labProgresso = new QLabel(panGrid);
  labProgresso->setObjectName(QStringLiteral("labProgresso"));
  grid->addWidget(labProgresso);
  lay->addWidget(panGrid, 1);
  // The grid stays hidden until AceitaTitulo swaps the panels, so no share is edited before the
  // bill has its value.
  panGrid->hide();

  // Wraps a handler so that its Exception becomes a message and the dialog stays open for another
  // try. The returned lambda copies f because it is called long after this constructor has ended.
  const auto protegido = [this](const std::function<void()>& f) {
    return [this, f] {
      try {
        f();
      } catch (const Exception& e) {
        ui::ShowMessage(e.Message());
      }
    };
  };
  connect(btnFinOK, &QPushButton::clicked, this, protegido([this] { AceitaTitulo(); }));
  connect(btnFinCalcelar, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnRateaValor, &QPushButton::clicked, this, [this] {
    cf_.RateiaPorValor();
    MostraNotas();
  });
  connect(btnRateaPeso, &QPushButton::clicked, this, [this] {
    cf_.RateiaPorPeso();
    MostraNotas();
  });
  connect(btnOK, &QPushButton::clicked, this, protegido([this] { Confirma(); }));
  // Column 5 is the freight share. Only text that parses as a number reaches the note, rounded to
  // two places, and the total is then taken again from the notes.
  connect(griCab, &QTableWidget::cellChanged, this, [this](int l, int c) {
    if (c != 5 || l >= cf_.Notas.size()) return;
    const std::optional<num::Decimal> v = num::Decimal::DeTextoRegional(griCab->item(l, c)->text().trimmed());
    if (v) cf_.Notas[l].VlrFrete = v->Arredonda(2);
    AtualizaTotalFrete();
  });
  resize(820, 460);
  FormCreate();
}

// Fills the window from the loaded notes and must run before it is shown. It needs at least one
// note, because the title takes its data from the first; Exibe checks that.
void TfrmConhecFreteDialogo::Prepara() {
  labTotalNota->setText(cf_.TotalNota.TextoRegional(2));
  labTotalPeso->setText(cf_.TotalPeso.TextoRegional(2, false));
  // A total of zero gives no basis to apportion by, so notes without weight leave this button off
  // while value and typing can still be used.
  btnRateaPeso->setEnabled(cf_.TotalPeso.Sinal() > 0);
  btnRateaValor->setEnabled(cf_.TotalNota.Sinal() > 0);
  MostraNotas();
  // The title already linked to the notes, or a new expense of the carrier.
  const TNotaConhecimento& primeira = cf_.Notas.first();
  JanelaTitulo->AbreTitulo(cf_.NuFinExistente, primeira.CodEmp, primeira.NumCF, primeira.CodParcTransp);
  JanelaTitulo->setFocus();
}

// If Aceita throws, nothing after it runs and the title panel stays in view. The value passes
// through a floating-point number, so it is rounded to cents on its way back to a decimal.
void TfrmConhecFreteDialogo::AceitaTitulo() {
  JanelaTitulo->Aceita();
  cf_.Valor = num::Decimal::De(JanelaTitulo->dsetSingle->FieldByName(QStringLiteral("VLRDESDOB")).AsFloat()).Arredonda(2);
  labVlrFrete->setText(cf_.Valor.TextoRegional(2));
  panFinanceiro->hide();
  panGrid->show();
}

// Signals are blocked while the cells are filled: each setItem would otherwise fire cellChanged,
// whose handler writes the text back into the notes. The total is therefore refreshed once at the
// end.
void TfrmConhecFreteDialogo::MostraNotas() {
  griCab->blockSignals(true);
  griCab->setRowCount(static_cast<int>(cf_.Notas.size()));
  for (int i = 0; i < cf_.Notas.size(); ++i) {
    const TNotaConhecimento& n = cf_.Notas[i];
    const QStringList textos{QString::number(n.NuNota), QString::number(n.NumNota), n.VlrNota.TextoRegional(2),
                             n.NomeParc, n.Peso.TextoRegional(2, false), n.VlrFrete.TextoRegional(2)};
    for (int c = 0; c < textos.size(); ++c) {
      auto* item = new QTableWidgetItem(textos[c]);
      // Column 3 is the partner's name, the one text column; the others are numbers and align to
      // the right.
      if (c != 3) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // Only the freight share is typed.
      if (c != 5) {
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setBackground(palette().button());
      }
      griCab->setItem(i, c, item);
    }
  }
  griCab->blockSignals(false);
  AtualizaTotalFrete();
}

void TfrmConhecFreteDialogo::AtualizaTotalFrete() { labTotalFrete->setText(cf_.TotalFrete().TextoRegional(2)); }

// Writes the bill and closes the dialog only if no step throws; otherwise the wrapper on the
// button shows the message and the window stays open.
void TfrmConhecFreteDialogo::Confirma() {
  // The costs recomputed after the bill is written show where they are.
  cf_.ProgressoCusto = [this](const QString& texto) {
    labProgresso->setText(texto);
    labProgresso->repaint();
    // Lets the window redraw during the recalculation while clicks and keys are held back, so OK
    // cannot be pressed again halfway through.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  // The callback saves the title at the moment the confirmation asks for it. NUFIN is read after
  // Grava, from the saved record, and handed back as the title's number.
  NuFin = cf_.ConfirmaComTitulo([this] {
    JanelaTitulo->Grava();
    return JanelaTitulo->dsetSingle->FieldByName(QStringLiteral("NUFIN")).AsInteger();
  });
  // The title's withholdings, once it is written.
  JanelaTitulo->AposGravar();
  accept();
}

// Starts a fresh bill at each call, dropping the former one with any shares typed in it.
void TfrmConhecFreteJanela::CarregaNotas(const QList<qint64>& notas) {
  cf_ = std::make_unique<TConhecimentoFrete>(DmTSI());
  cf_->CarregaNotas(notas);
}

// With nothing loaded it answers as a cancel without showing a window. The dialog works on *cf_,
// so the bill must not be replaced while the dialog is open.
int TfrmConhecFreteJanela::Exibe() {
  if (!cf_ || cf_->Notas.isEmpty()) return ui::mrCancel;
  TfrmConhecFreteDialogo d(*cf_);
  d.Prepara();
  return TfrmConhecFreteDialogo::ExecutaModal(d);
}
