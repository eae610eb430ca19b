#include "print/filtroModelo.h"

#include <vector>

#include "platform/Exception.h"
#include "platform/db/Catalogue.h"

namespace impressao {

QString MensagemLinhaInvalida(const QString& linha) {
  return QStringLiteral("Linha inválida no modelo: ") + linha;
}

namespace {

enum class FmTipo { Nome, Numero, Texto, Simbolo, Fim };

struct FmToken {
  FmTipo tipo = FmTipo::Fim;
  QString texto;  // names upper-cased; texts without their quotes
};

// Splits a line into names (letters, digits, "_" and "." inside), numbers,
// quoted texts ('' inside stands for one quote) and the few symbols the
// language has. Any other character refuses the line.
class FmLeitor {
 public:
  FmLeitor(const QString& linha) : linha_(linha) {
    int i = 0;
    const int n = linha.size();
    while (i < n) {
      const QChar c = linha[i];
      if (c.isSpace()) {
        ++i;
      } else if (c.isLetter() || c == QLatin1Char('_')) {
        int j = i;
        while (j < n && (linha[j].isLetterOrNumber() || linha[j] == QLatin1Char('_') || linha[j] == QLatin1Char('.')))
          ++j;
        tokens_.push_back({FmTipo::Nome, linha.mid(i, j - i).toUpper()});
        i = j;
      } else if (c.isDigit() || (c == QLatin1Char('-') && i + 1 < n && linha[i + 1].isDigit())) {
        int j = i + 1;
        bool ponto = false;
        while (j < n && (linha[j].isDigit() || (!ponto && linha[j] == QLatin1Char('.') && j + 1 < n && linha[j + 1].isDigit()))) {
          if (linha[j] == QLatin1Char('.')) ponto = true;
          ++j;
        }
        if (j < n && (linha[j].isLetter() || linha[j] == QLatin1Char('_'))) Recusa();
        tokens_.push_back({FmTipo::Numero, linha.mid(i, j - i)});
        i = j;
      } else if (c == QLatin1Char('\'')) {
        QString texto;
        int j = i + 1;
        bool fechado = false;
        while (j < n) {
          if (linha[j] == QLatin1Char('\'')) {
            if (j + 1 < n && linha[j + 1] == QLatin1Char('\'')) {
              texto += QLatin1Char('\'');
              j += 2;
              continue;
            }
            fechado = true;
            ++j;
            break;
          }
          texto += linha[j++];
        }
        if (!fechado) Recusa();
        tokens_.push_back({FmTipo::Texto, texto});
        i = j;
      } else {
        static const QStringList duplos = {QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<="),
                                           QStringLiteral(">=")};
        const QString dois = linha.mid(i, 2);
        if (duplos.contains(dois)) {
          tokens_.push_back({FmTipo::Simbolo, dois});
          i += 2;
        } else if (QStringLiteral("=<>(),").contains(c)) {
          tokens_.push_back({FmTipo::Simbolo, QString(c)});
          ++i;
        } else {
          Recusa();
        }
      }
    }
    tokens_.push_back({FmTipo::Fim, QString()});
  }

  const FmToken& Atual() const { return tokens_[pos_]; }
  const FmToken& Proximo() const { return tokens_[qMin(pos_ + 1, tokens_.size() - 1)]; }
  void Avanca() {
    if (pos_ + 1 < tokens_.size()) ++pos_;
  }
  bool EhPalavra(const char* palavra) const {
    return Atual().tipo == FmTipo::Nome && Atual().texto == QLatin1String(palavra);
  }
  bool EhSimbolo(const char* simbolo) const {
    return Atual().tipo == FmTipo::Simbolo && Atual().texto == QLatin1String(simbolo);
  }
  void Espera(const char* simbolo) {
    if (!EhSimbolo(simbolo)) Recusa();
    Avanca();
  }
  [[noreturn]] void Recusa() const { throw Exception(MensagemLinhaInvalida(linha_)); }

 private:
  QString linha_;
  std::vector<FmToken> tokens_;
  size_t pos_ = 0;
};

// "I.COLUNA" or "P.COLUNA" of a column the catalogue knows, or a refusal.
QString FmColuna(FmLeitor& leitor, db::Catalogue& catalogo, bool& usaProduto) {
  const FmToken& t = leitor.Atual();
  if (t.tipo != FmTipo::Nome) leitor.Recusa();
  const QStringList partes = t.texto.split(QLatin1Char('.'));
  if (partes.size() != 2 || partes[1].isEmpty()) leitor.Recusa();
  QString tabela;
  if (partes[0] == QLatin1String("I")) {
    tabela = QStringLiteral("TGFITE");
  } else if (partes[0] == QLatin1String("P")) {
    tabela = QStringLiteral("TGFPRO");
    usaProduto = true;
  } else {
    leitor.Recusa();
  }
  if (!catalogo.ColumnExists(tabela, partes[1])) leitor.Recusa();
  leitor.Avanca();
  return partes[0] + QLatin1Char('.') + partes[1];
}

class FmFiltro {
 public:
  FmFiltro(FmLeitor& leitor, db::Catalogue& catalogo, const QString& prefixo, int primeiro, FiltroSql& saida)
      : l_(leitor), cat_(catalogo), prefixo_(prefixo), numero_(primeiro), s_(saida) {}

  QString Condicao() {
    QString r = E();
    while (l_.EhPalavra("OR")) {
      l_.Avanca();
      r += QStringLiteral(" OR ") + E();
    }
    return r;
  }

 private:
  QString E() {
    QString r = Negacao();
    while (l_.EhPalavra("AND")) {
      l_.Avanca();
      r += QStringLiteral(" AND ") + Negacao();
    }
    return r;
  }
  QString Negacao() {
    if (l_.EhPalavra("NOT")) {
      l_.Avanca();
      return QStringLiteral("NOT ") + Negacao();
    }
    if (l_.EhSimbolo("(")) {
      l_.Avanca();
      const QString r = Condicao();
      l_.Espera(")");
      return QLatin1Char('(') + r + QLatin1Char(')');
    }
    return Predicado();
  }
  // A column or a bound constant.
  QString Operando() {
    const FmToken& t = l_.Atual();
    if (t.tipo == FmTipo::Nome) return FmColuna(l_, cat_, s_.usaProduto);
    return Constante();
  }
  QString Constante() {
    const FmToken t = l_.Atual();
    QVariant valor;
    if (t.tipo == FmTipo::Numero) {
      bool ok = false;
      if (t.texto.contains(QLatin1Char('.'))) {
        valor = t.texto.toDouble(&ok);
      } else {
        valor = static_cast<qlonglong>(t.texto.toLongLong(&ok));
      }
      if (!ok) l_.Recusa();
    } else if (t.tipo == FmTipo::Texto) {
      valor = t.texto;
    } else {
      l_.Recusa();
    }
    l_.Avanca();
    const QString nome = prefixo_ + QString::number(numero_++);
    s_.nomes << nome;
    s_.valores << valor;
    return QLatin1Char(':') + nome;
  }
  QString Predicado() {
    const QString esquerda = Operando();
    if (l_.EhPalavra("IS")) {
      l_.Avanca();
      QString r = esquerda + QStringLiteral(" IS ");
      if (l_.EhPalavra("NOT")) {
        l_.Avanca();
        r += QStringLiteral("NOT ");
      }
      if (!l_.EhPalavra("NULL")) l_.Recusa();
      l_.Avanca();
      return r + QStringLiteral("NULL");
    }
    QString nao;
    if (l_.EhPalavra("NOT")) {
      l_.Avanca();
      nao = QStringLiteral("NOT ");
      if (!l_.EhPalavra("LIKE") && !l_.EhPalavra("IN")) l_.Recusa();
    }
    if (l_.EhPalavra("LIKE")) {
      l_.Avanca();
      return esquerda + QLatin1Char(' ') + nao + QStringLiteral("LIKE ") + Operando();
    }
    if (l_.EhPalavra("IN")) {
      l_.Avanca();
      l_.Espera("(");
      QStringList itens{Constante()};
      while (l_.EhSimbolo(",")) {
        l_.Avanca();
        itens << Constante();
      }
      l_.Espera(")");
      return esquerda + QLatin1Char(' ') + nao + QStringLiteral("IN (") + itens.join(QStringLiteral(", ")) +
             QLatin1Char(')');
    }
    static const QStringList comparacoes = {QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral("!="),
                                            QStringLiteral("<"),  QStringLiteral(">"),  QStringLiteral("<="),
                                            QStringLiteral(">=")};
    const FmToken& op = l_.Atual();
    if (op.tipo != FmTipo::Simbolo || !comparacoes.contains(op.texto)) l_.Recusa();
    const QString operador = op.texto == QLatin1String("!=") ? QStringLiteral("<>") : op.texto;
    l_.Avanca();
    return esquerda + QLatin1Char(' ') + operador + QLatin1Char(' ') + Operando();
  }

  FmLeitor& l_;
  db::Catalogue& cat_;
  QString prefixo_;
  int numero_;
  FiltroSql& s_;
};

}  // namespace

FiltroSql CompilaFiltro(const QString& linha, db::Catalogue& catalogo, const QString& prefixo,
                        int primeiroParametro) {
  FmLeitor leitor(linha);
  // The line carries its own connective; only AND keeps the note's own
  // conditions whole (an OR in front would reach items of other notes).
  if (!leitor.EhPalavra("AND")) leitor.Recusa();
  leitor.Avanca();
  FiltroSql saida;
  FmFiltro filtro(leitor, catalogo, prefixo, primeiroParametro, saida);
  const QString condicao = filtro.Condicao();
  if (leitor.Atual().tipo != FmTipo::Fim) leitor.Recusa();
  saida.sql = QStringLiteral("AND (") + condicao + QLatin1Char(')');
  return saida;
}

OrdemSql CompilaOrdem(const QStringList& linhas, db::Catalogue& catalogo) {
  const QString texto = linhas.join(QLatin1Char(' '));
  OrdemSql saida;
  if (texto.trimmed().isEmpty()) return saida;
  // Each line alone first, so that a refusal names the line at fault.
  for (const QString& linha : linhas) {
    FmLeitor sozinha(linha);
    bool usa = false;
    while (sozinha.Atual().tipo != FmTipo::Fim) {
      const FmToken& t = sozinha.Atual();
      if (t.tipo == FmTipo::Nome && t.texto != QLatin1String("ASC") && t.texto != QLatin1String("DESC"))
        FmColuna(sozinha, catalogo, usa);
      else if (t.tipo == FmTipo::Nome || sozinha.EhSimbolo(","))
        sozinha.Avanca();
      else
        sozinha.Recusa();
    }
  }
  FmLeitor leitor(texto);
  QStringList chaves, colunas;
  for (;;) {
    const QString coluna = FmColuna(leitor, catalogo, saida.usaProduto);
    QString chave = coluna;
    if (leitor.EhPalavra("ASC") || leitor.EhPalavra("DESC")) {
      chave += QLatin1Char(' ') + leitor.Atual().texto;
      leitor.Avanca();
    }
    chaves << chave;
    colunas << coluna;
    if (leitor.Atual().tipo == FmTipo::Fim) break;
    leitor.Espera(",");
  }
  saida.ordem = QLatin1Char(' ') + chaves.join(QStringLiteral(", "));
  saida.colunas = QLatin1Char(' ') + colunas.join(QStringLiteral(", "));
  return saida;
}

}  // namespace impressao
