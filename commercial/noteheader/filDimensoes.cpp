/*
 * Works out the weight and price of a cut piece from its thickness, width and length, and keeps
 * those measures as name=value lines in an item's observation text. InformarDimensoes reads the
 * mix quantity, net weight and raw material price of the product's main formula into members, and
 * Calcular combines them with the edits each time a measure changes. On OK the measures and the
 * last computed weight go back to the caller. The free functions for weight and text need no
 * dialog.
 */
#include "platform/num/Decimal.h"
#include "commercial/noteheader/filDimensoes.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <cmath>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "pricing/dmEstComercial.h"
#include "commercial/noteheader/visor.h"
#include "platform/Erros.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

// Millimetres are divided by 10 and metres multiplied by 100, so the volume is in cm³; with
// pesoLiq in g/cm³, dividing by 1000 gives kg. Example: 10 mm x 200 mm x 3 m is 1 x 20 x 300 =
// 6000 cm³; with qtdMistura 1 and pesoLiq 7.85 the weight is 47.1 kg. Measures and volume are
// rounded to 2 decimals, the result is not.
double PesoPorDimensoes(double espessuraMm, double larguraMm, double comprimentoM, double qtdMistura,
                        double pesoLiq) {
  const double volume =
      Arredonda(Arredonda(espessuraMm, 2) / 10 * Arredonda(larguraMm, 2) / 10 * Arredonda(comprimentoM, 2) * 100, 2);
  return volume * qtdMistura * pesoLiq / 1000;
}

TDimensoesItem DimensoesDaObservacao(const QString& observacao) {
  TDimensoesItem d;
  // The pattern tries \r\n first, so a Windows line end counts as one break and not two.
  const QStringList linhas = observacao.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
  // The first line of each name counts, as a name=value list reads it.
  auto valor = [&](const char* nome) {
    for (const QString& l : linhas) {
      // A line that starts with "=" has no name and is skipped. Case is ignored and spaces around
      // the value are dropped, so "largura= 200" gives 200. The first matching line decides even
      // if its value cannot be read, which gives 0, as does a missing name.
      const int igual = l.indexOf(QLatin1Char('='));
      if (igual > 0 && l.left(igual).compare(QLatin1String(nome), Qt::CaseInsensitive) == 0)
        return os::StrToFloatDef(l.mid(igual + 1).trimmed(), 0);
    }
    return 0.0;
  };
  d.espessura = valor("Espessura");
  d.largura = valor("Largura");
  d.comprimento = valor("Comprimento");
  return d;
}

// Rebuilds the text with the three measures first. All old measure lines are dropped, not just the
// first of each name, so saving again does not pile up duplicates. Example: "Largura=5", "Frágil"
// becomes the three new lines followed by "Frágil".
QString ObservacaoDasDimensoes(const TDimensoesItem& d, const QString& anterior) {
  QString texto = QStringLiteral("Espessura=") + os::FloatToStr(d.espessura) + QStringLiteral("\r\nLargura=") +
                  os::FloatToStr(d.largura) + QStringLiteral("\r\nComprimento=") + os::FloatToStr(d.comprimento) +
                  QStringLiteral("\r\n");
  // Every other line the user typed stays, after the three measures.
  const QStringList linhas = anterior.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
  QStringList outras;
  for (const QString& l : linhas) {
    const int igual = l.indexOf(QLatin1Char('='));
    const QString nome = igual > 0 ? l.left(igual).trimmed() : QString();
    const bool medida = nome.compare(QLatin1String("Espessura"), Qt::CaseInsensitive) == 0 ||
                        nome.compare(QLatin1String("Largura"), Qt::CaseInsensitive) == 0 ||
                        nome.compare(QLatin1String("Comprimento"), Qt::CaseInsensitive) == 0;
    if (!medida) outras << l;
  }
  while (!outras.isEmpty() && outras.last().isEmpty()) outras.removeLast();
  // Trailing blank lines are gone by now. Without that, the empty piece that split() yields after
  // the final line break would add a blank line at each save.
  if (!outras.isEmpty()) texto += outras.join(QStringLiteral("\r\n"));
  return texto;
}

std::function<int(TfilDimensoes&)> TfilDimensoes::ExecutaModal = [](TfilDimensoes& d) { return d.exec(); };

namespace {
namespace filDimensoes {
QDoubleSpinBox* Dimensao(QWidget* pai, const char* nome) {
  auto* e = new QDoubleSpinBox(pai);
  e->setObjectName(QLatin1String(nome));
  // The range has to be widened before values are set, because a QDoubleSpinBox stops at 99.99 by
  // default. It clamps what lies outside the range and rounds to the 2 decimals, so a measure
  // passed in may change here.
  e->setRange(0, 99999);
  e->setDecimals(2);
  e->setValue(1);
  return e;
}
QString Num(double v) { return os::FormatFloat(QStringLiteral("#,##0.00"), v); }
}  // namespace filDimensoes
}  // namespace

TfilDimensoes::TfilDimensoes(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("filDimensoes"));
  setWindowTitle(QString::fromUtf8("Dimensões"));
  btnHelp->hide();
  // Read once, so every price this dialog looks up refers to the moment it was created.
  data_ = dm.DataServidor();

  edtEspessura = filDimensoes::Dimensao(pnlCentro, "edtEspessura");
  edtLargura = filDimensoes::Dimensao(pnlCentro, "edtLargura");
  edtComprimento = filDimensoes::Dimensao(pnlCentro, "edtComprimento");
  edtPesoLiq = Visor(pnlCentro, "edtPesoLiq", Qt::AlignRight);
  edtPeso = Visor(pnlCentro, "edtPeso", Qt::AlignRight);
  edtPrecoMP = Visor(pnlCentro, "edtPrecoMP", Qt::AlignRight);
  edtPrecoTotalKG = Visor(pnlCentro, "edtPrecoTotalKG", Qt::AlignRight);
  edtPrecoPorM = Visor(pnlCentro, "edtPrecoPorM", Qt::AlignRight);

  auto* grade = new QGridLayout(pnlCentro);
  grade->setContentsMargins(8, 8, 8, 8);
  int linha = 0;
  // Shares the row counter by reference and moves it on at each call. The label is returned so
  // that a caller can hide it together with its field.
  auto linhaDe = [&](const char* rotulo, QWidget* w, const char* unidade) {
    auto* l = new QLabel(QString::fromUtf8(rotulo), pnlCentro);
    l->setBuddy(w);
    grade->addWidget(l, linha, 0);
    grade->addWidget(w, linha, 1);
    if (unidade) grade->addWidget(new QLabel(QString::fromUtf8(unidade), pnlCentro), linha, 2);
    ++linha;
    return l;
  };
  linhaDe("Espessura:", edtEspessura, "mm");
  linhaDe("Largura:", edtLargura, "mm");
  linhaDe("Comprimento:", edtComprimento, "m");
  linhaDe("Peso Líquido:", edtPesoLiq, "gr/cm3");
  linhaDe("Peso:", edtPeso, "kg");
  linhaDe("Preço MP:", edtPrecoMP, nullptr);
  linhaDe("Preço Total KG:", edtPrecoTotalKG, nullptr);
  // Calcular still fills this field; the label and the edit are hidden separately because the grid
  // has no row to hide as a whole.
  linhaDe("Preço por M:", edtPrecoPorM, nullptr)->hide();
  edtPrecoPorM->hide();

  // Connected after the edits got their initial 1, so building the window does not trigger a
  // calculation.
  for (QDoubleSpinBox* e : {edtEspessura, edtLargura, edtComprimento})
    connect(e, &QDoubleSpinBox::valueChanged, this, [this] { Protegido([this] { Calcular(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(320, 280);
  FormCreate();
}

// The three measures are both input and output, while peso is output only. With editavel false the
// measures are shown but locked, and OK still returns true.
bool TfilDimensoes::InformarDimensoes(int codProd, int codLocal, double& peso, double& comprimento, double& largura,
                                      double& espessura, bool editavel, const QString& controle) {
  db::Query q(nullptr, &dm_.dba);
  // Formula rows with CODLOCAL 0 or CONTROLE ' ' serve as general ones, and a parameter of 0 or
  // '*' matches any row. The descending order puts specific rows before general ones: for place 5,
  // with formulas for 5 and 0, the one for 5 is read. Only the first row is used, and only
  // ingredients measured in KG qualify.
  q.SQL = QStringList{
      QStringLiteral("SELECT FCP.MULTIPLOIDEAL, ICP.CODMATPRIMA, ICP.QTDMISTURA, PRO.PESOLIQ"),
      QStringLiteral("FROM TGFFCP FCP, TGFICP ICP, TGFPRO PRO"),
      QStringLiteral("WHERE FCP.CODPROD = :CODPROD"),
      QStringLiteral("AND FCP.FORMPRINCIPAL = 'S'"),
      QStringLiteral("AND (FCP.CODLOCAL = 0 OR :CODLOCAL = 0 OR FCP.CODLOCAL = :CODLOCAL)"),
      QStringLiteral("AND (FCP.CONTROLE = ' ' OR :CONTROLE = '*' OR FCP.CONTROLE = :CONTROLE)"),
      QStringLiteral("AND ICP.CODPROD = FCP.CODPROD"),
      QStringLiteral("AND ICP.CODLOCAL = FCP.CODLOCAL"),
      QStringLiteral("AND ICP.CONTROLE = FCP.CONTROLE"),
      QStringLiteral("AND ICP.VARIACAO = FCP.VARIACAO"),
      QStringLiteral("AND ICP.CODVOL = 'KG'"),
      QStringLiteral("AND PRO.CODPROD = FCP.CODPROD"),
      QStringLiteral("ORDER BY FCP.CODLOCAL DESC, FCP.CONTROLE DESC")};
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
  // An empty controle is sent as one blank, the form in which the formula rows mark "none".
  q.ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle.isEmpty() ? QStringLiteral(" ") : controle);
  q.Open();
  // Cleared first so that a product without a matching formula shows zero weight and price instead
  // of the previous product's figures.
  qtdMistura_ = pesoLiq_ = 0;
  precoMP_ = 0;
  if (!q.Eof()) {
    qtdMistura_ = q.FieldByName(QStringLiteral("QTDMISTURA")).AsFloat();
    pesoLiq_ = q.FieldByName(QStringLiteral("PESOLIQ")).AsFloat();
    const int codMP = static_cast<int>(q.FieldByName(QStringLiteral("CODMATPRIMA")).AsInteger());
    // The price is that of the raw material, not of the product being sold.
    precoMP_ = num::ParaMoeda(
        DmEst().PrecoTabelaPadrao(codMP, codLocal, static_cast<db::Field*>(nullptr), controle, data_));
  }
  q.Close();
  edtPesoLiq->setText(os::FormatFloat(QStringLiteral("0.0000"), pesoLiq_));
  edtPrecoMP->setText(filDimensoes::Num(num::DeMoeda(precoMP_)));

  for (auto [e, v] : {std::pair{edtEspessura, espessura}, std::pair{edtLargura, largura},
                      std::pair{edtComprimento, comprimento}}) {
    // Without the blocker each setValue could run Calcular on a mix of new and old measures.
    const QSignalBlocker b(e);
    e->setValue(v);
    e->setEnabled(editavel);
  }
  // Called explicitly because the signals were blocked, and because the formula data may have
  // changed even when the measures did not.
  Calcular();
  edtEspessura->setFocus();
  // On cancel nothing has been written yet, so the caller's values stay as they were.
  if (ExecutaModal(*this) != QDialog::Accepted) return false;
  espessura = Arredonda(edtEspessura->value(), 2);
  largura = Arredonda(edtLargura->value(), 2);
  comprimento = Arredonda(edtComprimento->value(), 2);
  // The weight from the last Calcular, unrounded; the field on screen shows it with 3 decimals.
  peso = peso_;
  return true;
}

// Depends on the formula data that InformarDimensoes stored. Example: 47.1 kg at 5.00 per kg gives
// a total of 235.50, and over 3 m a price per metre of 78.50. A length of 0 shows "0" to avoid the
// division.
void TfilDimensoes::Calcular() {
  const double comprimento = edtComprimento->value();
  peso_ = PesoPorDimensoes(edtEspessura->value(), edtLargura->value(), comprimento, qtdMistura_, pesoLiq_);
  const double preco = num::DeMoeda(precoMP_);
  edtPeso->setText(os::FormatFloat(QStringLiteral("#,##0.000"), peso_));
  edtPrecoTotalKG->setText(filDimensoes::Num(peso_ * preco));
  edtPrecoPorM->setText(comprimento == 0 ? QStringLiteral("0") : filDimensoes::Num(peso_ * preco / comprimento));
}

// Accepted is the result InformarDimensoes waits for before it copies the measures out.
void TfilDimensoes::btnOKClick() { accept(); }
