#pragma once
// "Comparação": two text files side by side, aligned line by line
// (TComparacaoTexto), with the difference rows highlighted. Compara fills
// the grid; the caller then shows the window modally. The arrows next to
// "Diferenças:" go to the next (down) and the previous (up) difference and
// bring it to the middle of the grid; the vertical scroll bar sets the top
// row, the sideways one shifts the text of both sides.
#include <QDialog>

#include "base/security/comparacaoTexto.h"

class QLabel;
class QScrollBar;
class QToolButton;

// The grid: the header row always on top, then the rows from the top row
// down. Difference rows in the inactive-caption colour with black text, the
// header in the button face colour and bold, other cells in the window
// colour with grey text. Column 0 is as wide as "Arq: " plus 2 pixels and
// shows the row's label; columns 1 and 2 share the rest (column 2 takes the
// odd pixel) and show their text from the sideways position on.
class TGradeComparacao : public QWidget {
  Q_OBJECT
 public:
  explicit TGradeComparacao(const TComparacaoTexto& dados, QWidget* parent = nullptr);

  int TopRow() const { return topo_; }
  void SetTopRow(int linha);
  void SetDeslocamento(int caracteres);
  int AlturaLinha() const;
  // Data rows that fit below the header.
  int LinhasVisiveis() const;
  // The middle row of what is shown.
  int LinhaDoMeio() const { return topo_ + LinhasVisiveis() / 2; }
  int LarguraColuna(int coluna) const;
  // The colour a cell is drawn in, and its text colour.
  QColor CorFundo(int linha) const;
  QColor CorTexto(int linha) const;
  // The text a cell shows.
  QString TextoCelula(int coluna, int linha) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  const TComparacaoTexto& dados_;
  int topo_ = 1;
  int deslocamento_ = 0;
};

class TfrmComparacao : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmComparacao(QWidget* parent = nullptr);

  TComparacaoTexto Comparacao;
  TGradeComparacao* grdComparacao = nullptr;
  QLabel* lblDiferencas = nullptr;  // "Diferenças:"
  QToolButton* btnDesce = nullptr;  // next difference
  QToolButton* btnSobe = nullptr;   // previous difference
  QScrollBar* sbVertical = nullptr;
  QScrollBar* sbHorizontal = nullptr;

  // Reads and aligns the two files (hourglass while it works) and sets the
  // scroll bars: the vertical one from 1 to the row count - 2 (at least 1).
  void Compara(const QString& esquerda, const QString& direita);

  void btnDesceClick();
  void btnSobeClick();
  void sbVerticalChange();
  void sbHorizontalChange();
  // Enables the arrows: down when a difference lies below the middle row,
  // up when the top row is at least 2 and one lies above it.
  void AtualizaBotoes();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // Puts the row in the middle of the grid (top row at least 1).
  void Centraliza(int linha);
};
