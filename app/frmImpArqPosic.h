#pragma once
// "Importar Arquivo Posicionado": imports a fixed-width text file, one row
// per line, into the destination table. A column's value is the slice of
// the line that starts at POSICAO_INICIAL (1-based) and is COMPRIMENTO
// characters long.
#include "app/frmImpTexto.h"

class TfrmImpArqPosic : public TfrmImpTexto {
  Q_OBJECT
 public:
  explicit TfrmImpArqPosic(QWidget* parent = nullptr);

  QCheckBox* chkLogGeral = nullptr;  // the detailed-log check box

  void ImportaLinha() override;

  // Readers of the slice (start, length) of the current line.
  QString ValorTexto(int inicio, int comprimento) const;
  double ValorDecimal(int inicio, int comprimento) const;
  TDateTime ValorData(int inicio, int comprimento) const;
  qint64 ValorInteiro(int inicio, int comprimento) const;  // -1 when the slice is no integer
  QString getCellContents(int inicio, int comprimento) const;
  QString UFDaCidade(const QString& coluna) const;

  // The slice of a line: shortened at the line's end, empty past it; a
  // start of 0 reads as 1.
  static QString Fatia(const QString& linha, int inicio, int comprimento);

 protected:
  importacao::Fonte& FonteAtual() const override { return Fonte(); }
  std::unique_ptr<importacao::Fonte> AbreFonte() override;
  importacao::Estrada Estrada() const override { return importacao::Estrada::Posicionada; }
  bool EscondeAntesDeLogar() const override { return true; }

 private:
  importacao::FontePosicionada& Fonte() const;
  mutable importacao::FontePosicionada linha_;
};
