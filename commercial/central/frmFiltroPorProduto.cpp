/*
 * Turns a product and an optional control value into an EXISTS condition for a query that calls
 * its note header CAB. Choosing a product runs pesProdutoExit, which checks the code and lets
 * AjustaControle swap the control editor for the one that suits the product. editorControle_
 * remembers that editor, and ValorControle reads the value from it. OK leaves the text in Filtro
 * and the values in Valores; the caller has to use both together, as the text only names the
 * parameters.
 */
#include "commercial/central/frmFiltroPorProduto.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "commercial/central/botoesDialogo.h"
#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

TfrmFiltroPorProduto::TfrmFiltroPorProduto(QWidget* dono) : QDialog(dono) {
  setObjectName(QStringLiteral("frmFiltroPorProduto"));
  setWindowTitle(QStringLiteral("Filtro Por Produto"));
  TDmTSI& dm = DmTSI();
  queProdutos = new db::Query(this, &dm.dba);
  queProdutos->setObjectName(QStringLiteral("queProdutos"));
  queProdutos->SQL = {QStringLiteral("SELECT CODPROD, DESCRPROD AS LOONOME FROM TGFPRO ORDER BY DESCRPROD")};
  queProdutos->Open();
  auto* raiz = new QVBoxLayout(this);
  auto* linhaProd = new QHBoxLayout;
  auto* rotProd = new QLabel(QStringLiteral("Produto:"), this);
  pesProduto = new TPesqDuplo(this);
  pesProduto->setObjectName(QStringLiteral("pesProduto"));
  pesProduto->SetLookupField(QStringLiteral("CODPROD"));
  pesProduto->SetLookupDisplay(QStringLiteral("LOONOME"));
  pesProduto->SetLookUpSource(queProdutos);
  pesProduto->SetListTableDLG(queProdutos);
  pesProduto->setMinimumWidth(380);
  rotProd->setBuddy(pesProduto);
  linhaProd->addWidget(rotProd);
  linhaProd->addWidget(pesProduto, 1);
  raiz->addLayout(linhaProd);
  auto* linhaCont = new QHBoxLayout;
  lblControle = new QLabel(QStringLiteral("Controle:"), this);
  lblControle->setObjectName(QStringLiteral("lblControle"));
  linhaCont->addWidget(lblControle);
  ediCONTROLE = new QLineEdit(this);
  ediCONTROLE->setObjectName(QStringLiteral("ediCONTROLE"));
  looCONTROLE = new QComboBox(this);
  looCONTROLE->setObjectName(QStringLiteral("looCONTROLE"));
  datCONTROLE = new TCalendarioEdit(this);
  datCONTROLE->setObjectName(QStringLiteral("datCONTROLE"));
  CalCONTROLE = new QLineEdit(this);
  CalCONTROLE->setObjectName(QStringLiteral("CalCONTROLE"));
  CalCONTROLE->setAlignment(Qt::AlignRight);
  cbLISTA = new QComboBox(this);
  cbLISTA->setObjectName(QStringLiteral("cbLISTA"));
  // The five editors share one place in the row and only one is meant to be seen; until a product
  // says otherwise it is the free text box.
  for (QWidget* w : {static_cast<QWidget*>(ediCONTROLE), static_cast<QWidget*>(looCONTROLE),
                     static_cast<QWidget*>(datCONTROLE), static_cast<QWidget*>(CalCONTROLE),
                     static_cast<QWidget*>(cbLISTA)}) {
    linhaCont->addWidget(w, 1);
    w->setVisible(w == ediCONTROLE);
  }
  editorControle_ = ediCONTROLE;
  lblControle->setBuddy(ediCONTROLE);
  raiz->addLayout(linhaCont);
  raiz->addLayout(central::LinhaOKCancelar(this, btnOK, btnCancelar, [this] { btnOKClick(); }));
  // Picking from the list and typing a code end in the same step, so the control editor follows
  // the product either way.
  pesProduto->SetOnCloseUp([this] { Protegido([this] { pesProdutoExit(); }); });
  connect(pesProduto->EditChave(), &QLineEdit::editingFinished, this,
          [this] { Protegido([this] { pesProdutoExit(); }); });
}

void TfrmFiltroPorProduto::pesProdutoExit() {
  if (pesProduto->Text().trimmed().isEmpty()) return;
  // The check comes before the code is used: if it throws, the control editor is left untouched.
  pesProduto->Valida();
  AjustaControle(os::StrToInt(pesProduto->Text().trimmed()));
}

void TfrmFiltroPorProduto::AjustaControle(qint64 codProd) {
  if (!ParamComerciais.UtilizaControle) return;
  TDmTSI& dm = DmTSI();
  db::Query p(nullptr, &dm.dba);
  p.SQL = {QStringLiteral("SELECT TIPCONTEST, TITCONTEST, LISCONTEST FROM TGFPRO WHERE CODPROD = :CODPROD")};
  p.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  p.Open();
  // A product that is not found and one with a blank kind both give an empty text and end here,
  // which also guarantees that the first character read below exists.
  const QString tipo = p.IsEmpty() ? QString() : p.FieldByName(QStringLiteral("TIPCONTEST")).AsString().trimmed();
  if (tipo.isEmpty()) return;
  const QString titulo = p.FieldByName(QStringLiteral("TITCONTEST")).AsString().trimmed();
  for (QWidget* w : {static_cast<QWidget*>(ediCONTROLE), static_cast<QWidget*>(looCONTROLE),
                     static_cast<QWidget*>(datCONTROLE), static_cast<QWidget*>(CalCONTROLE),
                     static_cast<QWidget*>(cbLISTA)})
    w->setVisible(false);
  QWidget* editor = ediCONTROLE;
  QString rotulo = titulo;
  // An earlier product of kind N may have left the box disabled.
  ediCONTROLE->setEnabled(true);
  const QChar k = tipo.at(0);
  if (k == QLatin1Char('L')) {
    rotulo = QStringLiteral("Lote");
  } else if (k == QLatin1Char('N')) {
    // Kind N shows the text box disabled. ValorControle answers an empty text for a disabled box,
    // so no control condition is added even if something typed earlier is still in it.
    ediCONTROLE->setEnabled(false);
    rotulo = QStringLiteral("Controle");
  } else if (k == QLatin1Char('P')) {
    editor = looCONTROLE;
    rotulo = QStringLiteral("Parceiros");
    looCONTROLE->clear();
    // The blank first entry lets the user leave the control out. The others show the partner's
    // name but carry its code, and the code is what ValorControle returns.
    looCONTROLE->addItem(QString(), QString());
    db::Query par(nullptr, &dm.dba);
    par.SQL = {QStringLiteral("SELECT CODPARC, NOMEPARC FROM TGFPAR ORDER BY NOMEPARC")};
    for (par.Open(); !par.Eof(); par.Next())
      looCONTROLE->addItem(par.FieldByName(QStringLiteral("NOMEPARC")).AsString(),
                           par.FieldByName(QStringLiteral("CODPARC")).AsString());
  } else if (k == QLatin1Char('S')) {
    editor = cbLISTA;
    // The options are stored as one text, one per line, with either kind of line ending. For
    // example "B", an empty line and "A" become the entries A and B, after the blank entry that
    // means no choice.
    QStringList linhas = p.FieldByName(QStringLiteral("LISCONTEST")).AsString().split(QRegularExpression(QStringLiteral("\r?\n")));
    linhas.removeIf([](const QString& l) { return l.trimmed().isEmpty(); });
    linhas.sort();
    cbLISTA->clear();
    cbLISTA->addItem(QString());
    cbLISTA->addItems(linhas);
  } else if (k == QLatin1Char('V')) {
    editor = datCONTROLE;
    rotulo = QStringLiteral("Data");
  } else if (k != QLatin1Char('E') && k != QLatin1Char('I')) {
    return;
  }
  editor->setVisible(true);
  // ValorControle goes by this pointer and not by what is visible, so it has to change together
  // with the editor shown.
  editorControle_ = editor;
  lblControle->setText(rotulo + QLatin1Char(':'));
  lblControle->setBuddy(editor);
}

QString TfrmFiltroPorProduto::ValorControle() const {
  if (editorControle_ == looCONTROLE) return looCONTROLE->currentData().toString();
  if (editorControle_ == cbLISTA) return cbLISTA->currentText();
  // A value of 0 means no date and gives an empty text; otherwise the date is compared with
  // CONTROLE as text, in the format DateToStr gives.
  if (editorControle_ == datCONTROLE)
    return datCONTROLE->Value() == 0 ? QString() : os::DateToStr(datCONTROLE->Value());
  if (editorControle_ == CalCONTROLE) return CalCONTROLE->text().trimmed();
  return ediCONTROLE->isEnabled() ? ediCONTROLE->text() : QString();
}

void TfrmFiltroPorProduto::btnOKClick() {
  // The subselect stays open until the closing parenthesis is added, so each criterion falls
  // inside it and both must hold for the same item. With neither product nor control, the
  // condition accepts the notes that have at least one item.
  QStringList linhas{QStringLiteral("AND EXISTS (SELECT 1 FROM TGFITE WHERE NUNOTA = CAB.NUNOTA")};
  // OK may run more than once on the same window; values left from before would no longer match
  // the parameters named in the new text.
  Valores.clear();
  const QString produto = pesProduto->Text().trimmed();
  if (!produto.isEmpty()) {
    pesProduto->Valida();
    linhas << QStringLiteral("AND CODPROD = :FPCODPROD");
    Valores.append({QStringLiteral("FPCODPROD"), QVariant(os::StrToInt(produto))});
  }
  // The control value is bound: a quote in it stays a character of the value.
  const QString controle = ValorControle();
  // The trim only decides whether there is a value; the text is bound as it was typed, blanks
  // included.
  if (!controle.trimmed().isEmpty()) {
    linhas << QStringLiteral("AND CONTROLE = :FPCONTROLE");
    Valores.append({QStringLiteral("FPCONTROLE"), QVariant(controle)});
  }
  linhas << QStringLiteral(")");
  Filtro = linhas.join(QLatin1Char('\n'));
  accept();
}
