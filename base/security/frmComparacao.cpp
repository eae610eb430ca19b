/*
 * Shows two files aligned row by row and lets the user walk through their differences. Compara
 * fills the Comparacao member, which the grid reads through a reference each time it paints, so no
 * text is copied into the grid. Scroll bars and arrows only change the grid's top row or sideways
 * offset. Each change of the top row must be followed by AtualizaBotoes, since the arrows depend
 * on the row in the middle of the grid.
 */
#include "base/security/frmComparacao.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

#include "platform/Erros.h"
#include "platform/ui/Application.h"

namespace {
// Windows' inactive caption colour.
const QColor kCorDiferenca(191, 205, 219);
}  // namespace

// ---- the grid ---------------------------------------------------------------------

TGradeComparacao::TGradeComparacao(const TComparacaoTexto& dados, QWidget* parent) : QWidget(parent), dados_(dados) {
  setObjectName(QStringLiteral("grdComparacao"));
  setMinimumSize(200, 100);
  // Qt no longer clears the background before painting, so paintEvent has to fill the whole widget
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradeComparacao::SetTopRow(int linha) {
  // Row 0 is the header, so data starts at 1. There is no upper limit here: past the last row only
  // the header is painted.
  topo_ = std::max(1, linha);
  update();
}

void TGradeComparacao::SetDeslocamento(int caracteres) {
  deslocamento_ = std::max(0, caracteres);
  update();
}

int TGradeComparacao::AlturaLinha() const { return fontMetrics().height(); }

int TGradeComparacao::LinhasVisiveis() const {
  const int altura = AlturaLinha();
  // One row height is taken off for the header and only whole rows count: at height 170 and row
  // height 16, (170 - 16) / 16 gives 9, although a tenth row is partly painted.
  return altura > 0 ? std::max(0, (height() - altura) / altura) : 0;
}

int TGradeComparacao::LarguraColuna(int coluna) const {
  const int primeira = fontMetrics().horizontalAdvance(QStringLiteral("Arq: ")) + 2;
  if (coluna == 0) return primeira;
  // The halves always add up to the rest. With width 400 and a first column of 31, the rest is
  // 369, split into 184 and 185.
  const int resto = std::max(0, width() - primeira);
  return coluna == 1 ? resto / 2 : resto - resto / 2;
}

QColor TGradeComparacao::CorFundo(int linha) const {
  if (linha == 0) return palette().color(QPalette::Button);
  if (dados_.Diferente(linha)) return kCorDiferenca;
  return palette().color(QPalette::Base);
}

QColor TGradeComparacao::CorTexto(int linha) const {
  if (linha == 0) return palette().color(QPalette::ButtonText);
  return dados_.Diferente(linha) ? QColor(Qt::black) : QColor(Qt::gray);
}

QString TGradeComparacao::TextoCelula(int coluna, int linha) const {
  // Rows outside the data give an empty text, which also covers the grid before the first
  // comparison.
  if (linha < 0 || linha >= dados_.Linhas()) return QString();
  if (linha == 0) return dados_.Coluna(coluna, 0);
  if (coluna == 0) return dados_.Rotulo(linha);
  // Only the file texts shift sideways; header and labels stay put. An offset past the end of a
  // line yields an empty cell.
  return dados_.Coluna(coluna, linha).mid(deslocamento_);
}

void TGradeComparacao::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  const int altura = AlturaLinha();
  const int larguras[3] = {LarguraColuna(0), LarguraColuna(1), LarguraColuna(2)};
  QFont normal = font();
  QFont negrito = font();
  negrito.setBold(true);
  auto desenhaLinha = [&](int linha, int y) {
    int x = 0;
    p.setFont(linha == 0 ? negrito : normal);
    for (int c = 0; c < 3; ++c) {
      const QRect celula(x, y, larguras[c], altura);
      p.fillRect(celula, CorFundo(linha));
      p.setPen(CorTexto(linha));
      p.drawText(celula.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 TextoCelula(c, linha));
      // Divider between the two files, drawn after the cell's background, which would otherwise
      // cover it.
      if (c == 1) p.fillRect(QRect(x + larguras[c] - 2, y, 2, altura), palette().color(QPalette::Button));
      x += larguras[c];
    }
  };
  if (dados_.Linhas() > 0) desenhaLinha(0, 0);
  int y = altura;
  // Stops at the first row that would start below the widget, so a last row that fits only in part
  // is still drawn, clipped.
  for (int linha = topo_; linha < dados_.Linhas() && y < height(); ++linha, y += altura) desenhaLinha(linha, y);
}

// ---- the window -------------------------------------------------------------------

TfrmComparacao::TfrmComparacao(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmComparacao"));
  setWindowTitle(QStringLiteral("Comparação"));
  setSizeGripEnabled(true);
  resize(900, 600);

  grdComparacao = new TGradeComparacao(Comparacao, this);
  lblDiferencas = new QLabel(QStringLiteral("Diferenças:"), this);
  lblDiferencas->setObjectName(QStringLiteral("lblDiferencas"));
  btnDesce = new QToolButton(this);
  btnDesce->setObjectName(QStringLiteral("btnDesce"));
  btnDesce->setArrowType(Qt::DownArrow);
  btnSobe = new QToolButton(this);
  btnSobe->setObjectName(QStringLiteral("btnSobe"));
  btnSobe->setArrowType(Qt::UpArrow);
  sbVertical = new QScrollBar(Qt::Vertical, this);
  sbVertical->setObjectName(QStringLiteral("sbVertical"));
  // Values are grid rows, hence the start at 1. Both bars stay fixed until Compara knows the size
  // of the texts.
  sbVertical->setRange(1, 1);
  sbHorizontal = new QScrollBar(Qt::Horizontal, this);
  sbHorizontal->setObjectName(QStringLiteral("sbHorizontal"));
  sbHorizontal->setRange(0, 0);

  auto* topo = new QHBoxLayout;
  topo->addWidget(lblDiferencas);
  topo->addWidget(btnDesce);
  topo->addWidget(btnSobe);
  topo->addStretch(1);
  auto* grade = new QGridLayout(this);
  grade->addLayout(topo, 0, 0, 1, 2);
  grade->addWidget(grdComparacao, 1, 0);
  grade->addWidget(sbVertical, 1, 1);
  grade->addWidget(sbHorizontal, 2, 0);
  grade->setRowStretch(1, 1);

  connect(btnDesce, &QToolButton::clicked, this, [this] { Protegido([this] { btnDesceClick(); }); });
  connect(btnSobe, &QToolButton::clicked, this, [this] { Protegido([this] { btnSobeClick(); }); });
  connect(sbVertical, &QScrollBar::valueChanged, this, [this] { Protegido([this] { sbVerticalChange(); }); });
  connect(sbHorizontal, &QScrollBar::valueChanged, this, [this] { Protegido([this] { sbHorizontalChange(); }); });
  AtualizaBotoes();
}

void TfrmComparacao::Compara(const QString& esquerda, const QString& direita) {
  ui::Ampulheta ampulheta;
  TFonteArquivo fonteEsquerda(esquerda);
  TFonteArquivo fonteDireita(direita);
  Comparacao.Compara(fonteEsquerda, fonteDireita, QFileInfo(esquerda).fileName(), QFileInfo(direita).fileName());
  // Linhas counts the header too: 100 rows mean data rows 1 to 99 and a bar from 1 to 98. The
  // inner maximum keeps the range valid for empty or very short files.
  sbVertical->setRange(1, std::max(1, Comparacao.Linhas() - 2));
  // Longest line of either file, in characters; the header is left out because it does not scroll.
  int maior = 0;
  for (int r = 1; r < Comparacao.Linhas(); ++r)
    maior = std::max({maior, static_cast<int>(Comparacao.Coluna(1, r).size()),
                      static_cast<int>(Comparacao.Coluna(2, r).size())});
  sbHorizontal->setRange(0, maior);
  sbVertical->setValue(1);
  // Needed besides setValue, which emits nothing when the bar already stands at 1; this call sets
  // the row and repaints in either case.
  grdComparacao->SetTopRow(1);
  AtualizaBotoes();
}

void TfrmComparacao::Centraliza(int linha) {
  // Inverse of LinhaDoMeio: with 21 visible rows, row 50 gives top row 40, and 40 + 10 is 50
  // again, so the next search starts from this difference. Near the start the top stays at 1 and
  // the row appears above the middle.
  const int topo = std::max(1, linha - grdComparacao->LinhasVisiveis() / 2);
  // Must precede SetTopRow: the bar limits the value to its range and its signal sets that limited
  // row in the grid. With 60 rows and one visible, row 59 needs top row 59 while the bar stops at
  // 58.
  sbVertical->setValue(topo);
  grdComparacao->SetTopRow(topo);  // also beyond the bar's range
  AtualizaBotoes();
}

void TfrmComparacao::btnDesceClick() {
  const int linha = Comparacao.ProximaDiferenca(grdComparacao->LinhaDoMeio());
  // A result of 0 or less means there is no further difference, and the view stays where it is.
  if (linha > 0) Centraliza(linha);
}

void TfrmComparacao::btnSobeClick() {
  const int linha = Comparacao.DiferencaAnterior(grdComparacao->LinhaDoMeio());
  if (linha > 0) Centraliza(linha);
}

void TfrmComparacao::sbVerticalChange() {
  grdComparacao->SetTopRow(sbVertical->value());
  AtualizaBotoes();
}

void TfrmComparacao::sbHorizontalChange() { grdComparacao->SetDeslocamento(sbHorizontal->value()); }

void TfrmComparacao::AtualizaBotoes() {
  const int meio = grdComparacao->LinhaDoMeio();
  btnDesce->setEnabled(Comparacao.ProximaDiferenca(meio) > 0);
  // At top row 1 the view cannot move further up, so the arrow is off even if a difference lies
  // above the middle row.
  btnSobe->setEnabled(grdComparacao->TopRow() >= 2 && Comparacao.DiferencaAnterior(meio) > 0);
}

void TfrmComparacao::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // A new height changes how many rows fit, and with it the middle row the arrows are judged by.
  AtualizaBotoes();
}

void TfrmComparacao::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  AtualizaBotoes();
}
