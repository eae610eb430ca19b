#include "platform/report/FormaTexto.h"

#include <charconv>
#include <cmath>

#include "platform/Exception.h"

namespace rel {

// ---- values ----------------------------------------------------------------------

ValorTexto ValorTexto::DeInteiro(qint64 v) {
  ValorTexto r;
  r.tipo = Tipo::Inteiro;
  r.inteiro = v;
  return r;
}

ValorTexto ValorTexto::DeDecimal(double v, Sufixo s) {
  ValorTexto r;
  r.tipo = Tipo::Decimal;
  r.decimal = v;
  r.sufixo = s;
  return r;
}

ValorTexto ValorTexto::DeIdentificador(const QString& v) {
  ValorTexto r;
  r.tipo = Tipo::Identificador;
  r.texto = v;
  return r;
}

ValorTexto ValorTexto::DeTexto(const QString& v) {
  ValorTexto r;
  r.tipo = Tipo::Texto;
  for (QChar c : v)
    if (c.unicode() >= 256) r.tipo = Tipo::TextoLargo;
  r.texto = v;
  return r;
}

ValorTexto ValorTexto::DeConjunto(const QStringList& v) {
  ValorTexto r;
  r.tipo = Tipo::Conjunto;
  r.membros = v;
  return r;
}

ValorTexto ValorTexto::DeBinario(const QByteArray& v) {
  ValorTexto r;
  r.tipo = Tipo::Binario;
  r.bytes = v;
  return r;
}

bool ValorTexto::Logico() const {
  return tipo == Tipo::Identificador && texto.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

double ValorTexto::Numero() const {
  if (tipo == Tipo::Inteiro) return static_cast<double>(inteiro);
  if (tipo == Tipo::Decimal) return decimal;
  return 0;
}

bool ValorTexto::operator==(const ValorTexto& o) const {
  if (tipo != o.tipo) return false;
  switch (tipo) {
    case Tipo::Inteiro: return inteiro == o.inteiro;
    case Tipo::Decimal: return sufixo == o.sufixo && (decimal == o.decimal || (std::isnan(decimal) && std::isnan(o.decimal)));
    case Tipo::Identificador:
    case Tipo::Texto:
    case Tipo::TextoLargo: return texto == o.texto;
    case Tipo::Conjunto: return membros == o.membros;
    case Tipo::Lista: return itens == o.itens;
    case Tipo::Binario: return bytes == o.bytes;
    case Tipo::Colecao: return colecao == o.colecao;
  }
  return false;
}

const ValorTexto* ObjetoTexto::Propriedade(const QString& n) const {
  for (const PropriedadeTexto& p : propriedades)
    if (p.nome.compare(n, Qt::CaseInsensitive) == 0) return &p.valor;
  return nullptr;
}

void ObjetoTexto::Define(const QString& n, const ValorTexto& valor) {
  for (PropriedadeTexto& p : propriedades)
    if (p.nome.compare(n, Qt::CaseInsensitive) == 0) {
      p.valor = valor;
      return;
    }
  propriedades.append({n, valor});
}

bool ObjetoTexto::operator==(const ObjetoTexto& o) const {
  return prefixo == o.prefixo && nome == o.nome && classe == o.classe && posicao == o.posicao &&
         propriedades == o.propriedades && filhos == o.filhos;
}

// ---- reading ---------------------------------------------------------------------

namespace {

class LeitorForma {
 public:
  explicit LeitorForma(const QString& t) : t_(t) {}

  ObjetoTexto Le() {
    PulaBrancos();
    ObjetoTexto o = Objeto();
    PulaBrancos();
    if (p_ < t_.size()) Erro(QStringLiteral("texto após o fim do componente"));
    return o;
  }

 private:
  [[noreturn]] void Erro(const QString& oque) const {
    const int linha = static_cast<int>(t_.left(std::min(p_, t_.size())).count(QLatin1Char('\n'))) + 1;
    throw Exception(QStringLiteral("Layout inválido na linha %1: %2.").arg(linha).arg(oque));
  }
  bool Fim() const { return p_ >= t_.size(); }
  QChar Atual() const { return Fim() ? QChar() : t_[p_]; }
  static bool Branco(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
  void PulaBrancos() {
    while (!Fim() && Branco(Atual())) ++p_;
  }
  void PulaEspacos() {  // within the line
    while (!Fim() && (Atual() == u' ' || Atual() == u'\t')) ++p_;
  }
  static bool InicioNome(QChar c) { return c.isLetter() || c == u'_'; }
  static bool ParteNome(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }
  QString Nome() {
    if (Fim() || !InicioNome(Atual())) Erro(QStringLiteral("nome esperado"));
    const qsizetype i = p_;
    while (!Fim() && ParteNome(Atual())) ++p_;
    return t_.mid(i, p_ - i);
  }
  void Espera(QChar c) {
    if (Atual() != c) Erro(QStringLiteral("\"%1\" esperado").arg(c));
    ++p_;
  }
  bool PalavraObjeto(const QString& w) const {
    return w == QLatin1String("object") || w == QLatin1String("inherited") || w == QLatin1String("inline");
  }

  ObjetoTexto Objeto() {
    ObjetoTexto o;
    o.prefixo = Nome();
    if (!PalavraObjeto(o.prefixo)) Erro(QStringLiteral("\"object\" esperado"));
    PulaEspacos();
    const QString primeiro = Nome();
    PulaEspacos();
    if (Atual() == u':') {
      ++p_;
      PulaEspacos();
      o.nome = primeiro;
      o.classe = Nome();
    } else {
      o.classe = primeiro;
    }
    PulaEspacos();
    if (Atual() == u'[') {
      ++p_;
      o.posicao = static_cast<int>(Inteiro());
      Espera(u']');
    }
    for (;;) {
      PulaBrancos();
      if (Fim()) Erro(QStringLiteral("\"end\" esperado"));
      const qsizetype antes = p_;
      const QString w = Nome();
      if (w == QLatin1String("end")) return o;
      PulaEspacos();
      if (PalavraObjeto(w) && Atual() != u'=') {
        p_ = antes;
        o.filhos.append(Objeto());
        continue;
      }
      Espera(u'=');
      o.propriedades.append({w, ValorDaPropriedade()});
    }
  }

  // A value after "Name =": a long string starts on the next line, and its
  // text read keeps that line break and indentation.
  ValorTexto ValorDaPropriedade() {
    PulaEspacos();
    const qsizetype aposIgual = p_;
    PulaBrancos();
    const qsizetype inicio = p_;
    ValorTexto v = Valor();
    if (inicio > aposIgual && (v.tipo == ValorTexto::Tipo::Texto || v.tipo == ValorTexto::Tipo::TextoLargo))
      v.lido = t_.mid(aposIgual, inicio - aposIgual) + v.lido;
    return v;
  }

  qint64 Inteiro() {
    const qsizetype i = p_;
    if (Atual() == u'-' || Atual() == u'+') ++p_;
    while (!Fim() && Atual().isDigit()) ++p_;
    bool ok = false;
    const qint64 v = t_.mid(i, p_ - i).toLongLong(&ok);
    if (!ok) Erro(QStringLiteral("número inválido"));
    return v;
  }

  ValorTexto Valor() {
    if (Fim()) Erro(QStringLiteral("valor esperado"));
    const QChar c = Atual();
    if (c == u'\'' || c == u'#') return Texto();
    if (c == u'-' || c == u'+' || c.isDigit()) return Numero();
    if (c == u'[') {
      ++p_;
      ValorTexto v = ValorTexto::DeConjunto({});
      PulaBrancos();
      while (Atual() != u']') {
        v.membros << Nome();
        PulaBrancos();
        if (Atual() == u',') {
          ++p_;
          PulaBrancos();
        } else if (Atual() != u']') {
          Erro(QStringLiteral("\"]\" esperado"));
        }
      }
      ++p_;
      return v;
    }
    if (c == u'(') {
      ++p_;
      ValorTexto v;
      v.tipo = ValorTexto::Tipo::Lista;
      PulaBrancos();
      while (Atual() != u')') {
        v.itens << Valor();
        PulaBrancos();
      }
      ++p_;
      return v;
    }
    if (c == u'{') {
      ++p_;
      QByteArray hex;
      while (!Fim() && Atual() != u'}') {
        const QChar h = Atual();
        if (!Branco(h)) {
          if (!isxdigit(h.toLatin1())) Erro(QStringLiteral("dígito hexadecimal esperado"));
          hex.append(h.toLatin1());
        }
        ++p_;
      }
      Espera(u'}');
      if (hex.size() % 2) Erro(QStringLiteral("dados binários incompletos"));
      return ValorTexto::DeBinario(QByteArray::fromHex(hex));
    }
    if (c == u'<') {
      ++p_;
      ValorTexto v;
      v.tipo = ValorTexto::Tipo::Colecao;
      for (;;) {
        PulaBrancos();
        if (Atual() == u'>') {
          ++p_;
          return v;
        }
        if (Nome() != QLatin1String("item")) Erro(QStringLiteral("\"item\" esperado"));
        QList<PropriedadeTexto> item;
        for (;;) {
          PulaBrancos();
          const QString w = Nome();
          if (w == QLatin1String("end")) break;
          PulaEspacos();
          Espera(u'=');
          item.append({w, ValorDaPropriedade()});
        }
        v.colecao.append(item);
      }
    }
    if (InicioNome(c)) return ValorTexto::DeIdentificador(Nome());
    Erro(QStringLiteral("valor inválido"));
  }

  ValorTexto Numero() {
    const qsizetype i = p_;
    if (Atual() == u'-' || Atual() == u'+') ++p_;
    bool decimal = false;
    while (!Fim() && Atual().isDigit()) ++p_;
    if (Atual() == u'.') {
      decimal = true;
      ++p_;
      while (!Fim() && Atual().isDigit()) ++p_;
    }
    if (Atual() == u'e' || Atual() == u'E') {
      decimal = true;
      ++p_;
      if (Atual() == u'-' || Atual() == u'+') ++p_;
      while (!Fim() && Atual().isDigit()) ++p_;
    }
    const QString numero = t_.mid(i, p_ - i);
    ValorTexto::Sufixo s = ValorTexto::Sufixo::Nenhum;
    if (Atual() == u's') s = ValorTexto::Sufixo::Simples;
    if (Atual() == u'c') s = ValorTexto::Sufixo::Moeda;
    if (Atual() == u'd') s = ValorTexto::Sufixo::DataHora;
    if (s != ValorTexto::Sufixo::Nenhum) {
      decimal = true;
      ++p_;
    }
    bool ok = false;
    ValorTexto v;
    if (!decimal) {
      v = ValorTexto::DeInteiro(numero.toLongLong(&ok));
    } else {
      v = ValorTexto::DeDecimal(numero.toDouble(&ok), s);
    }
    if (!ok) Erro(QStringLiteral("número inválido"));
    v.lido = t_.mid(i, p_ - i);
    return v;
  }

  ValorTexto Texto() {
    const qsizetype inicio = p_;
    QString s;
    bool largo = false;
    qsizetype fimUltimo = p_;
    for (;;) {
      if (Atual() == u'\'') {
        ++p_;
        for (;;) {
          if (Fim()) Erro(QStringLiteral("texto sem aspas de fechamento"));
          if (Atual() == u'\'') {
            if (p_ + 1 < t_.size() && t_[p_ + 1] == u'\'') {
              s += u'\'';
              p_ += 2;
              continue;
            }
            ++p_;
            break;
          }
          if (Atual() == u'\r' || Atual() == u'\n') Erro(QStringLiteral("texto sem aspas de fechamento"));
          s += Atual();
          ++p_;
        }
      } else if (Atual() == u'#') {
        ++p_;
        const qsizetype i = p_;
        while (!Fim() && Atual().isDigit()) ++p_;
        bool ok = false;
        const uint codigo = t_.mid(i, p_ - i).toUInt(&ok);
        if (!ok || codigo > 0xFFFF) Erro(QStringLiteral("código de caractere inválido"));
        if (codigo >= 256) largo = true;
        s += QChar(static_cast<char16_t>(codigo));
      } else {
        break;
      }
      fimUltimo = p_;
      // A run may go on after " +" at the end of the line.
      const qsizetype antes = p_;
      PulaEspacos();
      if (Atual() == u'+') {
        ++p_;
        PulaBrancos();
        if (Atual() != u'\'' && Atual() != u'#') Erro(QStringLiteral("texto esperado após \"+\""));
      } else {
        p_ = antes;
      }
    }
    ValorTexto v = ValorTexto::DeTexto(s);
    if (largo) v.tipo = ValorTexto::Tipo::TextoLargo;
    v.lido = t_.mid(inicio, fimUltimo - inicio);
    return v;
  }

  const QString& t_;
  qsizetype p_ = 0;
};

// ---- writing ---------------------------------------------------------------------

constexpr int kRunTexto = 64;
constexpr int kBytesPorLinha = 32;
const QString kFimLinha = QStringLiteral("\r\n");

QString Recuo(int n) { return QString(n, QLatin1Char(' ')); }

QString Runs(const QString& s, bool largo) {
  if (s.isEmpty()) return QStringLiteral("''");
  QString r;
  bool aberto = false;
  for (QChar c : s) {
    const ushort u = c.unicode();
    const bool codigo = u < 32 || c == u'\'' || (largo && u >= 256);
    if (codigo) {
      if (aberto) r += u'\'';
      aberto = false;
      r += u'#' + QString::number(u);
    } else {
      if (!aberto) r += u'\'';
      aberto = true;
      r += c;
    }
  }
  if (aberto) r += u'\'';
  return r;
}

QString TextoDecimal(double v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  QString t = QString::fromLatin1(buf, res.ptr - buf);
  if (!t.contains(u'.') && !t.contains(u'e') && !t.contains(u'n') && !t.contains(u'i')) {
    t += QStringLiteral(".0");
  } else if (!t.contains(u'.') && t.contains(u'e')) {
    t.insert(t.indexOf(u'e'), QStringLiteral(".0"));
  }
  return t;
}

bool LidoValido(const ValorTexto& v) {
  if (v.lido.isEmpty()) return false;
  // The text read is written back only while it still stands for the value.
  QString copia = QStringLiteral("object A: B\n X = ") + v.lido + QStringLiteral("\nend");
  try {
    const ObjetoTexto o = LeitorForma(copia).Le();
    return o.propriedades.size() == 1 && o.propriedades[0].valor == v;
  } catch (const Exception&) {
    return false;
  }
}

void EscreveValor(QString& out, const ValorTexto& v, int recuo);

void EscrevePropriedades(QString& out, const QList<PropriedadeTexto>& props, int recuo) {
  for (const PropriedadeTexto& p : props) {
    out += Recuo(recuo) + p.nome + QStringLiteral(" = ");
    EscreveValor(out, p.valor, recuo);
    out += kFimLinha;
  }
}

void EscreveValor(QString& out, const ValorTexto& v, int recuo) {
  using T = ValorTexto::Tipo;
  switch (v.tipo) {
    case T::Inteiro:
    case T::Decimal:
    case T::Texto:
    case T::TextoLargo:
      if (!v.lido.isEmpty() && LidoValido(v)) {
        out += v.lido;
        return;
      }
      break;
    default: break;
  }
  switch (v.tipo) {
    case T::Inteiro: out += QString::number(v.inteiro); return;
    case T::Decimal: {
      out += TextoDecimal(v.decimal);
      static const char* sufixos[] = {"", "s", "c", "d"};
      out += QLatin1String(sufixos[static_cast<int>(v.sufixo)]);
      return;
    }
    case T::Identificador: out += v.texto; return;
    case T::Texto:
    case T::TextoLargo: {
      const bool largo = v.tipo == T::TextoLargo;
      if (v.texto.size() <= kRunTexto) {
        out += Runs(v.texto, largo);
        return;
      }
      for (qsizetype i = 0; i < v.texto.size(); i += kRunTexto) {
        out += (i == 0 ? QString() : QStringLiteral(" +")) + kFimLinha + Recuo(recuo + 2) +
               Runs(v.texto.mid(i, kRunTexto), largo);
      }
      return;
    }
    case T::Conjunto: out += u'[' + v.membros.join(QStringLiteral(", ")) + u']'; return;
    case T::Lista:
      out += u'(';
      for (const ValorTexto& item : v.itens) {
        out += kFimLinha + Recuo(recuo + 2);
        EscreveValor(out, item, recuo + 2);
      }
      out += u')';
      return;
    case T::Binario: {
      out += u'{';
      const QByteArray hex = v.bytes.toHex().toUpper();
      for (qsizetype i = 0; i < hex.size(); i += 2 * kBytesPorLinha)
        out += kFimLinha + Recuo(recuo + 2) + QString::fromLatin1(hex.mid(i, 2 * kBytesPorLinha));
      out += u'}';
      return;
    }
    case T::Colecao:
      out += u'<';
      for (const QList<PropriedadeTexto>& item : v.colecao) {
        out += kFimLinha + Recuo(recuo + 2) + QStringLiteral("item") + kFimLinha;
        EscrevePropriedades(out, item, recuo + 4);
        out += Recuo(recuo + 2) + QStringLiteral("end");
      }
      out += u'>';
      return;
  }
}

void EscreveObjeto(QString& out, const ObjetoTexto& o, int recuo) {
  out += Recuo(recuo) + o.prefixo + u' ';
  out += o.nome.isEmpty() ? o.classe : o.nome + QStringLiteral(": ") + o.classe;
  if (o.posicao >= 0) out += QStringLiteral(" [%1]").arg(o.posicao);
  out += kFimLinha;
  EscrevePropriedades(out, o.propriedades, recuo + 2);
  for (const ObjetoTexto& f : o.filhos) EscreveObjeto(out, f, recuo + 2);
  out += Recuo(recuo) + QStringLiteral("end") + kFimLinha;
}

}  // namespace

ObjetoTexto LeFormaTexto(const QString& texto) { return LeitorForma(texto).Le(); }

QString EscreveFormaTexto(const ObjetoTexto& objeto) {
  QString out;
  EscreveObjeto(out, objeto, 0);
  return out;
}

}  // namespace rel
