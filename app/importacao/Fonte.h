#pragma once
// Where an import's records come from: the lines of a delimited or of a
// fixed-width text file, or the rows of a workbook sheet. A source walks its
// records one by one and reads the source of a mapped column in the current
// record, each kind of file with its own rules for empty and bad values.
// Sources know nothing of windows or of the database.
#include <QFile>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "app/importacao/Coluna.h"
#include "platform/Exception.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

namespace db {
class DataSet;
class MemoryTable;
}  // namespace db
namespace xlsread {
class TXLSRead;
}  // namespace xlsread

namespace importacao {

// A value that a reader refuses. Its message is shown to the person before
// the import's failure handling runs.
class ErroLeitura : public EConvertError {
 public:
  using EConvertError::EConvertError;
};

class Fonte {
 public:
  virtual ~Fonte() = default;

  // Moves to the next record; false after the last one.
  virtual bool Proxima() = 0;
  // Progress: what has been read so far and in all (0: not known).
  virtual qint64 Lido() const = 0;
  virtual qint64 Total() const { return 0; }

  // The readers of a column's source in the current record.
  virtual QString Texto(const Coluna& c) = 0;                 // trimmed text
  virtual double Decimal(const Coluna& c) = 0;                // a number, or ErroLeitura
  // The number Decimal() reads, rounded once to `casas` places from its
  // digits as written, when the source writes it in the plain form (no
  // exponent); empty when only Decimal() reads it (or refuses it). An empty
  // source is zero, as Decimal() has it.
  virtual std::optional<num::Decimal> DecimalExato(const Coluna& c, int casas) { return std::nullopt; }
  virtual TDateTime Data(const Coluna& c) = 0;                // a date and time, or ErroLeitura
  virtual std::optional<qint64> Inteiro(const Coluna& c) = 0;  // nullopt: no value
  virtual QVariant Bruto(const Coluna& c) = 0;                // the source as it stands
  // Fails when the current record lacks the column's source (a short line).
  virtual void Confere(const Coluna& c) {}
  // The number of the current record when it was not read by Proxima (a
  // line handed over by a dialog), for the messages that name it.
  virtual void Numera(qint64 numero) {}
  // The dataset a formula may name besides the insert row (the workbook's
  // current row), filled for the current record; none for text files.
  virtual db::DataSet* DadosDaFormula() { return nullptr; }
};

// The lines of a text file read in blocks, each ending in CR LF, LF or CR
// alone; a last line without a line end counts. The text is Windows-1252,
// unless the file starts with the UTF-8 mark (which is dropped) or is valid
// UTF-8 holding multi-byte sequences: then it is read as UTF-8.
class LeitorLinhas {
 public:
  explicit LeitorLinhas(const QString& arquivo);
  // The next line without its line end; false at the end of the file.
  bool Proxima(QString& linha);
  // Bytes of the lines read so far, each counted with a CR LF, as the
  // progress of a fixed-width import counts them.
  qint64 Lido() const { return lido_; }
  qint64 Tamanho() const { return tamanho_; }
  // The number of the last line read (1 for the first).
  qint64 Linhas() const { return linhas_; }

 private:
  enum class Codificacao { Indefinida, Cp1252, Utf8 };
  bool Enche();
  void Entrega(QString& linha, qsizetype fim, qsizetype proximo);
  // Whether the file from this offset to its end is valid UTF-8.
  bool RestoEhUtf8(qint64 deslocamento);
  QFile arquivo_;
  QByteArray bloco_;
  qsizetype inicio_ = 0;
  qint64 base_ = 0;  // offset in the file of the block's first byte
  bool fim_ = false;
  qint64 lido_ = 0;
  qint64 tamanho_ = 0;
  qint64 linhas_ = 0;
  // Undecided while every byte seen was ASCII, which reads the same either way.
  Codificacao codificacao_ = Codificacao::Indefinida;
};

// A delimited text file: position P is the P-th field of the trimmed line.
class FonteDelimitada : public Fonte {
 public:
  FonteDelimitada(const QString& arquivo, const QString& delimitador);
  // A source over lines given one by one (the dialog's own readers).
  explicit FonteDelimitada(const QString& delimitador);

  bool Proxima() override;
  qint64 Lido() const override;
  qint64 Total() const override;
  void DefineLinha(const QString& linha);
  const QString& Linha() const { return linha_; }

  QString Texto(const Coluna& c) override { return ValorTexto(c.posicao); }
  double Decimal(const Coluna& c) override { return ValorDecimal(c.posicao); }
  std::optional<num::Decimal> DecimalExato(const Coluna& c, int casas) override;
  TDateTime Data(const Coluna& c) override { return ValorData(c.posicao); }
  std::optional<qint64> Inteiro(const Coluna& c) override { return ValorInteiro(c.posicao); }
  QVariant Bruto(const Coluna& c) override { return Peca(c.posicao); }
  void Confere(const Coluna& c) override;
  void Numera(qint64 numero) override { numero_ = numero; }

  QString ValorTexto(int posicao) const;
  double ValorDecimal(int posicao) const;
  TDateTime ValorData(int posicao) const;
  qint64 ValorInteiro(int posicao) const;
  QString Peca(int posicao) const;  // the field unchanged (getCellContents)

  // The fields of a line: the line trimmed, cut at every delimiter (the
  // whole delimiter, however long); a delimiter at the end adds no field.
  static QStringList SeparaCampos(const QString& linha, const QString& delimitador);

 private:
  QStringView PecaBruta(int posicao) const;
  std::unique_ptr<LeitorLinhas> leitor_;
  QString delimitador_;
  QString linha_;
  qint64 numero_ = 0;       // of the current line
  bool temNulo_ = false;    // the line holds a NUL character
  std::vector<std::pair<qsizetype, qsizetype>> campos_;  // start and length of each field
};

// A fixed-width text file: a column is the slice of the line that starts at
// POSICAO_INICIAL (1-based) and is COMPRIMENTO characters long.
class FontePosicionada : public Fonte {
 public:
  explicit FontePosicionada(const QString& arquivo);
  FontePosicionada() = default;

  bool Proxima() override;
  qint64 Lido() const override;
  qint64 Total() const override;
  void DefineLinha(const QString& linha) { linha_ = linha; }
  const QString& Linha() const { return linha_; }

  QString Texto(const Coluna& c) override { return ValorTexto(c.posicao, c.comprimento); }
  double Decimal(const Coluna& c) override { return ValorDecimal(c.posicao, c.comprimento); }
  TDateTime Data(const Coluna& c) override { return ValorData(c.posicao, c.comprimento); }
  std::optional<qint64> Inteiro(const Coluna& c) override;
  QVariant Bruto(const Coluna& c) override { return FatiaLida(c.posicao, c.comprimento); }
  void Numera(qint64 numero) override { numero_ = numero; }

  QString ValorTexto(int inicio, int comprimento) const;
  double ValorDecimal(int inicio, int comprimento) const;
  TDateTime ValorData(int inicio, int comprimento) const;
  qint64 ValorInteiro(int inicio, int comprimento) const;  // -1: no value

  static QString Fatia(const QString& linha, int inicio, int comprimento);

 private:
  // The slice of the current line; a NUL character in it is refused.
  QString FatiaLida(int inicio, int comprimento) const;
  std::unique_ptr<LeitorLinhas> leitor_;
  QString linha_;
  qint64 numero_ = 0;  // of the current line
};

// The rows of a workbook sheet below its header row, read cell by cell.
class FontePlanilha : public Fonte {
 public:
  // The reader must be open; colunasPlanilha gives the sheet column of each
  // field of the formula dataset (none when it has no fields).
  FontePlanilha(xlsread::TXLSRead& xls, int aba, db::MemoryTable* planilha, std::vector<int> colunasPlanilha);

  bool Proxima() override;
  qint64 Lido() const override { return linha_; }
  // The sheet row being read (row 1 is the first below the headers).
  int Linha() const { return linha_; }
  void DefineLinha(int linha) { linha_ = linha; }

  // Whether the cell exists, and its value.
  bool LeCelula(int coluna, QVariant& valor);

  QString Texto(const Coluna& c) override;
  double Decimal(const Coluna& c) override;
  TDateTime Data(const Coluna& c) override;
  std::optional<qint64> Inteiro(const Coluna& c) override;
  QVariant Bruto(const Coluna& c) override;
  db::DataSet* DadosDaFormula() override;

 private:
  // LeCelula for a column's source; a text holding a NUL is refused.
  bool Celula(const Coluna& c, QVariant& valor);
  xlsread::TXLSRead& xls_;
  int aba_;
  int linha_ = 0;
  db::MemoryTable* planilha_;
  std::vector<int> colunasPlanilha_;
  int carregada_ = -1;
};

// A value as the text a person reads (numbers and dates in the regional
// form), written as the workbook readers write their cells (xls::ValueText).
QString ComoTexto(const QVariant& v);

}  // namespace importacao
