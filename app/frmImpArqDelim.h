#pragma once
// "Importar Arquivo Delimitado": imports a delimited text file, one row per
// line, into the destination table. Every line is a data line; position P
// of the mapping is the P-th field of the line.
#include "app/frmImpTexto.h"

class TfrmImpArqDelim : public TfrmImpTexto {
  Q_OBJECT
 public:
  explicit TfrmImpArqDelim(QWidget* parent = nullptr);

  QString Delimitador;  // as typed on the main form

  QCheckBox* chkLogDetalhado = nullptr;  // the detailed-log check box

  void ImportaLinha() override;

  // Readers of the field at position P (1-based) of the current line.
  QString ValorTexto(int posicao) const;
  double ValorDecimal(int posicao) const;
  TDateTime ValorData(int posicao) const;
  qint64 ValorInteiro(int posicao) const;
  QString getCellContents(int posicao) const;
  QString UFDaCidade(const QString& coluna) const;

  // The fields of a line: the line trimmed, cut at every delimiter (the
  // whole delimiter, however long); a delimiter at the end adds no field.
  static QStringList SeparaCampos(const QString& linha, const QString& delimitador);

 protected:
  importacao::Fonte& FonteAtual() const override { return Fonte(); }
  std::unique_ptr<importacao::Fonte> AbreFonte() override;
  importacao::Estrada Estrada() const override { return importacao::Estrada::Delimitada; }

 private:
  importacao::FonteDelimitada& Fonte() const;
  mutable std::unique_ptr<importacao::FonteDelimitada> linha_;
};
