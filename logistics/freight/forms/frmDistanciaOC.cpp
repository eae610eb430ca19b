/*
 * Asks for a missing distance and stores it as one row keyed either by two cities or by two
 * partners. Prepara receives both pairs and shows the question page, or goes straight to the entry
 * page when one pair is empty. Choosing a kind sets the other pair to 0, and Grava writes the four
 * codes as they then stand. The codes are thus the state that links the steps, and Prepara has to
 * come before the others.
 */
#include "logistics/freight/forms/frmDistanciaOC.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace frmDistanciaOC {

// The query must name its parameter :C, the only one bound here, and return the name as its single
// value.
QString Nome(const char* sql, qint64 codigo) {
  return DmTSI().dba.SelectValue(QString::fromLatin1(sql), {{QStringLiteral("C"), conv::Int(codigo)}}).toString().trimmed();
}
QString Parceiro(qint64 c) { return Nome("SELECT RAZAOSOCIAL FROM TGFPAR WHERE CODPARC = :C", c); }
QString Cidade(qint64 c) { return Nome("SELECT NOMECID FROM TSICID WHERE CODCID = :C", c); }

}  // namespace frmDistanciaOC

using namespace frmDistanciaOC;

// Can be replaced to drive the dialog without a modal loop.
std::function<int(TfrmDistanciaOCDialogo&)> TfrmDistanciaOCDialogo::ExecutaModal = [](TfrmDistanciaOCDialogo& d) {
  return d.exec();
};

TfrmDistanciaOCDialogo::TfrmDistanciaOCDialogo(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmDistanciaOC"));
  setWindowTitle(QStringLiteral("Assistente para cadastro de distância"));
  btnHelp->hide();
  auto* lay = new QVBoxLayout(pnlCentro);
  pagDistancia = new QStackedWidget(pnlCentro);
  pagDistancia->setObjectName(QStringLiteral("pagDistancia"));
  lay->addWidget(pagDistancia);

  tbsPergunta = new QWidget(pagDistancia);
  tbsPergunta->setObjectName(QStringLiteral("tbsPergunta"));
  auto* p = new QVBoxLayout(tbsPergunta);
  labPergunta = new QLabel(tbsPergunta);
  labPergunta->setWordWrap(true);
  p->addWidget(labPergunta);
  btnCidade = new QPushButton(QStringLiteral("Distância por &cidade"), tbsPergunta);
  btnParceiro = new QPushButton(QStringLiteral("Distância por &parceiro"), tbsPergunta);
  p->addWidget(btnCidade);
  p->addWidget(btnParceiro);
  p->addStretch(1);
  pagDistancia->addWidget(tbsPergunta);

  tbsCadastro = new QWidget(pagDistancia);
  tbsCadastro->setObjectName(QStringLiteral("tbsCadastro"));
  auto* c = new QVBoxLayout(tbsCadastro);
  panParceiro = new QWidget(tbsCadastro);
  (new QVBoxLayout(panParceiro))->addWidget(labParceiros_ = new QLabel(panParceiro));
  panCidade = new QWidget(tbsCadastro);
  (new QVBoxLayout(panCidade))->addWidget(labCidades_ = new QLabel(panCidade));
  c->addWidget(panParceiro);
  c->addWidget(panCidade);
  c->addWidget(new QLabel(QStringLiteral("Distância (Km):"), tbsCadastro));
  calDESCMAX = new QLineEdit(tbsCadastro);
  calDESCMAX->setObjectName(QStringLiteral("calDESCMAX"));
  c->addWidget(calDESCMAX);
  c->addWidget(new QLabel(QStringLiteral("Observação:"), tbsCadastro));
  memOBS = new QPlainTextEdit(tbsCadastro);
  memOBS->setObjectName(QStringLiteral("memOBS"));
  c->addWidget(memOBS);
  pagDistancia->addWidget(tbsCadastro);

  connect(btnCidade, &QPushButton::clicked, this, [this] { btnCidadeClick(); });
  connect(btnParceiro, &QPushButton::clicked, this, [this] { btnParceiroClick(); });
  // A refusal from Grava is shown and the dialog stays open with the typing intact; accept() is
  // reached only after the row was inserted.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    try {
      Grava();
      accept();
    } catch (const Exception& e) {
      ui::ShowMessage(e.Message());
    }
  });
  resize(480, 320);
  FormCreate();
}

// Mind the order of the arguments: partners come origin first, but the destination city comes
// before the origin city. All four are integers, so a swap would compile unnoticed.
void TfrmDistanciaOCDialogo::Prepara(qint64 parcOrig, qint64 parcDest, int cidDest, int cidOrig) {
  parcOrig_ = parcOrig;
  parcDest_ = parcDest;
  cidOrig_ = cidOrig;
  cidDest_ = cidDest;
  // OK waits for the choice of a kind. Before that both pairs are still filled, and a row would
  // carry partners and cities together.
  btnOK->setEnabled(false);
  pagDistancia->setCurrentWidget(tbsPergunta);
  labPergunta->setText(QStringLiteral("A distância para a origem: %1 - %2\ndestino: %3 - %4\nnão foi informada, você "
                                      "deve informar a distância agora para continuar o processamento ou cancelar.")
                           .arg(Parceiro(parcOrig), Cidade(cidOrig), Parceiro(parcDest), Cidade(cidDest)));
  labParceiros_->setText(QStringLiteral("Origem: %1 - %2\nDestino: %3 - %4")
                             .arg(parcOrig).arg(Parceiro(parcOrig)).arg(parcDest).arg(Parceiro(parcDest)));
  labCidades_->setText(QStringLiteral("Origem: %1 - %2\nDestino: %3 - %4")
                           .arg(cidOrig).arg(Cidade(cidOrig)).arg(cidDest).arg(Cidade(cidDest)));
  // A pair is hidden only when both of its codes are 0; with partners 0 and 15 the button is still
  // offered.
  btnParceiro->setVisible(!(parcOrig == 0 && parcDest == 0));
  btnCidade->setVisible(!(cidOrig == 0 && cidDest == 0));
  // With one pair empty there is nothing to choose, so the question page is skipped by acting as
  // if the other button had been pressed.
  if (parcOrig == 0 && parcDest == 0) btnCidadeClick();
  else if (cidOrig == 0 && cidDest == 0) btnParceiroClick();
}

// Clears the partner codes so that the row is keyed by cities alone. They come back only through
// another Prepara.
void TfrmDistanciaOCDialogo::btnCidadeClick() {
  btnOK->setEnabled(true);
  panCidade->show();
  panParceiro->hide();
  parcOrig_ = parcDest_ = 0;
  pagDistancia->setCurrentWidget(tbsCadastro);
}

// The mirror case: partners 10 and 15 with cities 3 and 7 end up stored as 10, 15, 0, 0.
void TfrmDistanciaOCDialogo::btnParceiroClick() {
  btnOK->setEnabled(true);
  panParceiro->show();
  panCidade->hide();
  cidOrig_ = cidDest_ = 0;
  pagDistancia->setCurrentWidget(tbsCadastro);
}

void TfrmDistanciaOCDialogo::Grava() {
  const std::optional<num::Decimal> d = num::Decimal::DeTextoRegional(calDESCMAX->text().trimmed());
  // An empty field and text that is not a number get the same refusal, before anything reaches the
  // database.
  if (calDESCMAX->text().trimmed().isEmpty() || !d) throw Exception(QStringLiteral("Distância deve ser informada."));
  // One of the two pairs is 0 by now, cleared by the chosen button. The observation is cut to 250
  // characters, so of 300 typed the last 50 are dropped.
  DmTSI().dba.ExecSQL(QStringLiteral("INSERT INTO TSIDIS (CODPARCORIG, CODPARCDEST, CODCIDORIG, CODCIDDEST, DISTANCIA, "
                                     "OBS) VALUES (:PO, :PD, :CO, :CD, :D, :OBS)"),
                      {{QStringLiteral("PO"), conv::Int(parcOrig_)},
                       {QStringLiteral("PD"), conv::Int(parcDest_)},
                       {QStringLiteral("CO"), conv::Int(cidOrig_)},
                       {QStringLiteral("CD"), conv::Int(cidDest_)},
                       {QStringLiteral("D"), conv::NumDe(*d)},
                       {QStringLiteral("OBS"), conv::Txt(memOBS->toPlainText().left(250))}});
}

// True means that the distance was stored, since OK closes the dialog only after Grava succeeded;
// a cancel returns false and writes nothing.
bool TfrmDistanciaOC::PedeDistancia(qint64 parcOrig, qint64 parcDest, int cidDest, int cidOrig) {
  TfrmDistanciaOCDialogo d;
  d.Prepara(parcOrig, parcDest, cidDest, cidOrig);
  return TfrmDistanciaOCDialogo::ExecutaModal(d) == ui::mrOk;
}
