#pragma once
// Splits a text into tokens separated by any of a set of delimiter
// characters, one token at a time; optionally every delimiter character is a
// token of its own. Positions are 1-based, as the callers count them.
#include <QString>

class TStringTokenizer {
 public:
  TStringTokenizer(const QString& texto, const QString& delimitadores);
  TStringTokenizer(const QString& texto, const QString& delimitadores, bool retornaDelimitadores);

  // True when a token remains; remembers where it starts.
  bool HasMoreTokens();
  // The next token; raises "Não há mais elementos." past the end and
  // "Delimitador inválido." without delimiters.
  QString NextToken();
  // Tokens left from the current position; does not move.
  int CountTokens();

 private:
  bool EhDelimitador(QChar c) const;
  int PulaDelimitadores(int posicao) const;
  int LeToken(int inicio) const;

  QString texto_;
  int tamanho_ = 0;
  QString delimitadores_;
  char16_t maiorDelimitador_ = 0;
  bool retornaDelimitadores_ = false;
  int posicao_ = 1;
  int posicaoNova_ = -1;  // set by HasMoreTokens, -1 when none
};
