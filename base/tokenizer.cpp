/*
 * Walks a text with a 1-based cursor, skipping delimiters unless they are tokens themselves and
 * then reading up to the next one. HasMoreTokens leaves the start it found in posicaoNova_, which
 * NextToken uses and clears, so NextToken also works without it. CountTokens repeats the same
 * steps on a local cursor.
 */
#include "base/tokenizer.h"

#include "platform/Exception.h"

TStringTokenizer::TStringTokenizer(const QString& texto, const QString& delimitadores)
    : TStringTokenizer(texto, delimitadores, false) {}

TStringTokenizer::TStringTokenizer(const QString& texto, const QString& delimitadores, bool retornaDelimitadores)
    : texto_(texto),
      tamanho_(static_cast<int>(texto.size())),
      delimitadores_(delimitadores),
      retornaDelimitadores_(retornaDelimitadores) {
  for (QChar c : delimitadores_)
    if (c.unicode() > maiorDelimitador_) maiorDelimitador_ = c.unicode();
}

bool TStringTokenizer::EhDelimitador(QChar c) const {
  // The comparison with the highest delimiter code spares the search for characters above it.
  return c.unicode() <= maiorDelimitador_ && delimitadores_.contains(c);
}

int TStringTokenizer::PulaDelimitadores(int posicao) const {
  if (delimitadores_.isEmpty()) throw Exception(QStringLiteral("Delimitador inválido."));
  if (retornaDelimitadores_) return posicao;
  while (posicao <= tamanho_ && EhDelimitador(texto_[posicao - 1])) ++posicao;
  return posicao;
}

int TStringTokenizer::LeToken(int inicio) const {
  int posicao = inicio;
  while (posicao <= tamanho_ && !EhDelimitador(texto_[posicao - 1])) ++posicao;
  // A delimiter at the start is taken as a one-character token; otherwise the cursor would stand
  // still. "a;b" gives "a", ";" and "b".
  if (retornaDelimitadores_ && posicao == inicio && posicao <= tamanho_) ++posicao;
  return posicao;
}

bool TStringTokenizer::HasMoreTokens() {
  posicaoNova_ = PulaDelimitadores(posicao_);
  return posicaoNova_ <= tamanho_;
}

QString TStringTokenizer::NextToken() {
  const int inicio = posicaoNova_ >= 0 ? posicaoNova_ : PulaDelimitadores(posicao_);
  posicaoNova_ = -1;
  if (inicio > tamanho_) throw Exception(QStringLiteral("Não há mais elementos."));
  posicao_ = LeToken(inicio);
  return texto_.mid(inicio - 1, posicao_ - inicio);
}

int TStringTokenizer::CountTokens() {
  int conta = 0;
  int posicao = posicao_;
  while (posicao <= tamanho_) {
    posicao = PulaDelimitadores(posicao);
    if (posicao > tamanho_) break;
    posicao = LeToken(posicao);
    ++conta;
  }
  return conta;
}
