#pragma once
// Side-by-side alignment of two texts, line by line, as the comparison
// window shows it: a grid of three columns whose row 0 is the header
// ("Arq: " and the two file names in lower case). Column 0 holds a marker
// character and a label: the marker is a blank where both sides agree and
// "x" on a difference row (or where the left side is a filler); the label is
// a blank and the left file's line number on rows holding a left line.
// Columns 1 and 2 hold the lines of the left and of the right text.
//
// The walk goes down while both sides are equal; at a difference it looks
// for the next two consecutive equal lines, growing the two sides in turn,
// and pads the side that is behind with empty rows so that the pair lines
// up again. When no such pair exists, or a text ends, the rest of both
// texts is read and every row after the last aligned one is a difference.
// Lines are compared exactly (case included).
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QFile;

// Where the lines come from, one at a time.
class TFonteLinhas {
 public:
  virtual ~TFonteLinhas() = default;
  // The next line; false at the end.
  virtual bool Proxima(QString& linha) = 0;
};

// Lines in memory.
class TFonteLista : public TFonteLinhas {
 public:
  explicit TFonteLista(QStringList linhas) : linhas_(std::move(linhas)) {}
  bool Proxima(QString& linha) override;

 private:
  QStringList linhas_;
  qsizetype pos_ = 0;
};

// A text file of the program (Windows-1252; CR LF or LF line ends). Opening
// or reading failures raise Exception with the file's error.
class TFonteArquivo : public TFonteLinhas {
 public:
  explicit TFonteArquivo(const QString& arquivo);
  ~TFonteArquivo() override;
  bool Proxima(QString& linha) override;

 private:
  QString nome_;
  std::unique_ptr<QFile> arquivo_;
};

class TComparacaoTexto {
 public:
  // Rows LeRestante reads at most from each side.
  static constexpr int kMaximoRestante = 30000;

  // Aligns the two texts; any earlier result is dropped.
  void Compara(TFonteLinhas& esquerda, TFonteLinhas& direita, const QString& nomeEsquerda,
               const QString& nomeDireita);

  // The grid: Coluna(0, row) marker and label, Coluna(1, row) left line,
  // Coluna(2, row) right line; row 0 the header.
  int Linhas() const { return static_cast<int>(colunas_[0].size()); }
  const QString& Coluna(int coluna, int linha) const { return colunas_[coluna].at(linha); }
  // A difference row (row 0 never is).
  bool Diferente(int linha) const;
  // Characters 2 to 21 of column 0: the label as the grid shows it.
  QString Rotulo(int linha) const { return Coluna(0, linha).mid(1, 20); }

  // The first row of the next difference block below `linha`, skipping the
  // block `linha` is in; -1 when there is none.
  int ProximaDiferenca(int linha) const;
  // The same upwards: the nearest difference row above the block `linha` is
  // in; -1 when there is none.
  int DiferencaAnterior(int linha) const;

  // ---- the steps of Compara ----
  enum class Avanco { Diferenca, Fim };
  // Down from the aligned row while both sides are equal (reading a line
  // into a side whenever the row reaches what it read): Diferenca at the
  // first unequal row, Fim when a side has no line for the row.
  Avanco AvancaIguais();
  // Looks for two consecutive equal lines after a difference and lines them
  // up; false when there are none (every row after the aligned one is then
  // a difference) or a side cannot reach two rows past the aligned one.
  bool Ressincroniza();
  // Reads what is left of each side (at most kMaximoRestante lines each)
  // and marks every row after the aligned one.
  void LeRestante();

 private:
  struct Leitor {
    TFonteLinhas* fonte = nullptr;
    std::optional<QString> seguinte;
    bool acabou = false;
    bool Le(QString& linha);
    bool Fim();
  };
  bool LeLinha(int lado);
  // The side ends at row `candidata`: nothing read below it, nothing left.
  bool Terminou(int lado, int candidata);
  void Garante(int linhas);
  void Marca(int linha);
  void InsereVazias(int lado, int linha, int quantas);
  int ProcuraPar(int lado, int de, int ate, const QString& primeira, const QString& segunda) const;

  QStringList colunas_[3];
  Leitor leitores_[2];
  int lidas_[2] = {0, 0};
  int alinhada_ = 0;
  int contador_ = 0;
};
