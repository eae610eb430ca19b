#include "pos/sitef/forms/frmCheque.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "platform/Erros.h"
#include "platform/Exception.h"
#include "pos/sitef/regrasSiTEF.h"

TfrmCheque::TfrmCheque(QWidget* parent, int tipoLeitura) : QDialog(parent), TipoLeitura(tipoLeitura) {
  setObjectName(QStringLiteral("frmCheque"));
  setWindowTitle(QStringLiteral("Leitura dos dados do cheque"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  auto* raiz = new QVBoxLayout(this);
  rgpLeitura = new QGroupBox(QStringLiteral(" Tipo Leitura "), this);
  rgpLeitura->setObjectName(QStringLiteral("rgpLeitura"));
  radManual = new QRadioButton(QStringLiteral("Manual"), rgpLeitura);
  radLeitora = new QRadioButton(QStringLiteral("Leitora"), rgpLeitura);
  auto* lr = new QHBoxLayout(rgpLeitura);
  lr->addWidget(radManual);
  lr->addWidget(radLeitora);
  raiz->addWidget(rgpLeitura);

  pnlDigita = new QWidget(this);
  pnlDigita->setObjectName(QStringLiteral("pnlDigita"));
  auto* grade = new QGridLayout(pnlDigita);
  struct Campo {
    QLineEdit** edit;
    const char* nome;
    const char* rotulo;
    int tamanho;
  };
  const Campo campos[] = {{&edtComp, "edtComp", "Comp", 3},         {&edtBanco, "edtBanco", "Banco", 3},
                          {&edtAgencia, "edtAgencia", "Agência", 4}, {&edtC1, "edtC1", "C1", 1},
                          {&edtConta, "edtConta", "Conta", 10},      {&edtC2, "edtC2", "C2", 1},
                          {&edtNumCheque, "edtNumCheque", "Nº Cheque", 6}, {&edtC3, "edtC3", "C3", 1}};
  QList<QLineEdit*> ordem;
  for (int i = 0; i < 8; ++i) {
    auto* e = new QLineEdit(pnlDigita);
    e->setObjectName(QString::fromLatin1(campos[i].nome));
    e->setMaxLength(campos[i].tamanho);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (campos[i].tamanho + 2));
    auto* l = new QLabel(QString::fromUtf8(campos[i].rotulo), pnlDigita);
    l->setBuddy(e);
    grade->addWidget(l, 0, i);
    grade->addWidget(e, 1, i);
    *campos[i].edit = e;
    ordem << e;
  }
  raiz->addWidget(pnlDigita);
  pnlCMC7 = new QWidget(this);
  pnlCMC7->setObjectName(QStringLiteral("pnlCMC7"));
  edtCMC7 = new QLineEdit(pnlCMC7);
  edtCMC7->setObjectName(QStringLiteral("edtCMC7"));
  edtCMC7->setToolTip(QStringLiteral("Passe o cheque na leitora."));
  (new QVBoxLayout(pnlCMC7))->addWidget(edtCMC7);
  raiz->addWidget(pnlCMC7);

  auto* botoes = new QHBoxLayout();
  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("&Cancelar"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnRetornar = new QPushButton(QStringLiteral("&Retornar"), this);
  btnRetornar->setObjectName(QStringLiteral("btnRetornar"));
  botoes->addStretch();
  botoes->addWidget(btnOK);
  botoes->addWidget(btnCancel);
  botoes->addWidget(btnRetornar);
  raiz->addLayout(botoes);
  // A full edit moves the focus on.
  for (int i = 0; i < ordem.size(); ++i) {
    QWidget* proximo = i + 1 < ordem.size() ? static_cast<QWidget*>(ordem[i + 1]) : btnOK;
    QLineEdit* e = ordem[i];
    connect(e, &QLineEdit::textEdited, this, [e, proximo] {
      if (e->text().size() >= e->maxLength()) proximo->setFocus();
    });
  }
  connect(radManual, &QRadioButton::clicked, this, [this] { rgpLeituraClick(); });
  connect(radLeitora, &QRadioButton::clicked, this, [this] { rgpLeituraClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnRetornar, &QPushButton::clicked, this, [this] { done(4); });
  FormShow();
}

void TfrmCheque::FormShow() {
  (TipoLeitura == 1 ? radLeitora : radManual)->setChecked(true);
  rgpLeituraClick();
}

void TfrmCheque::rgpLeituraClick() {
  const bool manual = radManual->isChecked();
  pnlDigita->setVisible(manual);
  pnlCMC7->setVisible(!manual);
  (manual ? edtComp : edtCMC7)->setFocus();
}

void TfrmCheque::btnOKClick() {
  if (radLeitora->isChecked()) {
    try {
      DadosCheque = sitef::DadosChequeLeitora(edtCMC7->text());
    } catch (const Exception&) {
      edtCMC7->setFocus();
      throw;
    }
  } else {
    const sitef::CamposCheque c{edtComp->text(), edtBanco->text(), edtAgencia->text(), edtC1->text(),
                                edtConta->text(), edtC2->text(),    edtNumCheque->text(), edtC3->text()};
    int falho = -1;
    try {
      DadosCheque = sitef::DadosChequeDigitado(c, &falho);
    } catch (const Exception&) {
      QLineEdit* edits[] = {edtComp, edtBanco, edtAgencia, edtC1, edtConta, edtC2, edtNumCheque, edtC3};
      if (falho >= 0) edits[falho]->setFocus();
      throw;
    }
  }
  accept();
}
