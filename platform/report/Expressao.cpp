#include "platform/report/Expressao.h"

#include <cmath>

#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"

namespace rel {

struct ExpressaoRelatorio::Agregado {
  TipoAgregado tipo = TipoAgregado::Soma;
  std::unique_ptr<ExpressaoRelatorio> interna;  // null for Count
  qint64 contagem = 0;
  qint64 somaInteira = 0;
  // Money columns are summed: the sum is an exact decimal, so a total of
  // many cents is the sum of the printed values, not a binary approximation.
  num::Decimal soma;
  // A value too large for the decimal type (far beyond any amount) makes
  // the column a floating-point one: its sum is then kept in binary.
  static constexpr double kLimiteDecimal = 1e18;
  double somaBinaria = 0;
  bool alemDoDecimal = false;
  bool soInteiros = true;
  bool temExtremo = false;
  expr::Resultado extremo;

  void Zera() {
    contagem = 0;
    somaInteira = 0;
    soma = num::Decimal();
    somaBinaria = 0;
    alemDoDecimal = false;
    soInteiros = true;
    temExtremo = false;
    extremo = expr::Resultado();
  }
  expr::Resultado Valor() const {
    switch (tipo) {
      case TipoAgregado::Contagem: return expr::Resultado::DeInteiro(contagem);
      case TipoAgregado::Soma:
        if (soInteiros) return expr::Resultado::DeInteiro(somaInteira);
        return expr::Resultado::DeDecimal(alemDoDecimal ? somaBinaria : soma.Valor());
      case TipoAgregado::Media:
        if (!contagem) return expr::Resultado::DeDecimal(0.0);
        return expr::Resultado::DeDecimal(alemDoDecimal ? somaBinaria / static_cast<double>(contagem)
                                                        : soma.Dividido(num::Decimal::Inteiro(contagem)).Valor());
      default: return temExtremo ? extremo : expr::Resultado::DeInteiro(0);
    }
  }
  void Acumula() {
    ++contagem;
    if (!interna) return;
    const expr::Resultado r = interna->Valor();
    if (r.tipo == expr::TipoResultado::Erro)
      throw Exception(QStringLiteral("Erro na expressão \"%1\": %2").arg(interna->Reescrita(), r.erro));
    const bool numero = r.tipo == expr::TipoResultado::Inteiro || r.tipo == expr::TipoResultado::Decimal;
    if (tipo == TipoAgregado::Soma || tipo == TipoAgregado::Media) {
      if (!numero) return;
      soma += r.tipo == expr::TipoResultado::Inteiro ? num::Decimal::Inteiro(r.inteiro) : num::Decimal::De(r.decimal);
      somaBinaria += r.ComoNumero();
      if (!(std::fabs(r.ComoNumero()) < kLimiteDecimal)) alemDoDecimal = true;
      if (r.tipo == expr::TipoResultado::Inteiro && soInteiros &&
          !__builtin_add_overflow(somaInteira, r.inteiro, &somaInteira)) {
        return;
      }
      soInteiros = false;
      return;
    }
    if (!temExtremo) {
      extremo = r;
      temExtremo = true;
      return;
    }
    int c = 0;
    if (numero && (extremo.tipo == expr::TipoResultado::Inteiro || extremo.tipo == expr::TipoResultado::Decimal))
      c = r.ComoNumero() < extremo.ComoNumero() ? -1 : r.ComoNumero() > extremo.ComoNumero() ? 1 : 0;
    else
      c = r.ComoTexto().compare(extremo.ComoTexto());
    if ((tipo == TipoAgregado::Maximo && c > 0) || (tipo == TipoAgregado::Minimo && c < 0)) extremo = r;
  }
};

// The expression being evaluated on this thread: the two functions below
// read its fields and aggregates.
struct ContextoExpressao {
  static thread_local const ExpressaoRelatorio* atual;
  explicit ContextoExpressao(const ExpressaoRelatorio* e) : anterior_(atual) { atual = e; }
  ~ContextoExpressao() { atual = anterior_; }
  static expr::Resultado Campo(const QList<expr::Resultado>& a) {
    if (!atual || a.size() != 1) return expr::Resultado::DeErro(QStringLiteral("Campo fora de um relatório."));
    return atual->ValorCampo(static_cast<int>(a[0].inteiro));
  }
  static expr::Resultado Agregado(const QList<expr::Resultado>& a) {
    if (!atual || a.size() != 1 || a[0].inteiro < 0 ||
        a[0].inteiro >= static_cast<qint64>(atual->agregados_.size()))
      return expr::Resultado::DeErro(QStringLiteral("Totalizador fora de um relatório."));
    return atual->agregados_[static_cast<size_t>(a[0].inteiro)]->Valor();
  }

 private:
  const ExpressaoRelatorio* anterior_;
};
thread_local const ExpressaoRelatorio* ContextoExpressao::atual = nullptr;

namespace {

const QString kFuncaoCampo = QStringLiteral("_RELCAMPO");
const QString kFuncaoAgregado = QStringLiteral("_RELAGREGADO");

// Registered on first use, and again should someone have removed them.
void RegistraFuncoesRelatorio() {
  if (!expr::Funcao(kFuncaoCampo))
    expr::RegistraFuncao({kFuncaoCampo, QString(), QString(), QStringLiteral("I"), &ContextoExpressao::Campo});
  if (!expr::Funcao(kFuncaoAgregado))
    expr::RegistraFuncao(
        {kFuncaoAgregado, QString(), QString(), QStringLiteral("I"), &ContextoExpressao::Agregado});
}

bool InicioNome(QChar c) { return c.isLetter() || c == u'_'; }
bool ParteNome(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// End of the quoted literal that starts at i (the index after it).
qsizetype FimLiteral(const QString& s, qsizetype i) {
  const QChar q = s[i];
  qsizetype j = i + 1;
  while (j < s.size()) {
    if (s[j] == q) {
      if (j + 1 < s.size() && s[j + 1] == q) {
        j += 2;
        continue;
      }
      return j + 1;
    }
    ++j;
  }
  return s.size();
}

bool TipoAgregadoDe(const QString& palavra, TipoAgregado& t) {
  const QString u = palavra.toUpper();
  if (u == QLatin1String("SUM")) t = TipoAgregado::Soma;
  else if (u == QLatin1String("COUNT")) t = TipoAgregado::Contagem;
  else if (u == QLatin1String("MAX")) t = TipoAgregado::Maximo;
  else if (u == QLatin1String("MIN")) t = TipoAgregado::Minimo;
  else if (u == QLatin1String("AVERAGE")) t = TipoAgregado::Media;
  else return false;
  return true;
}

}  // namespace

ExpressaoRelatorio::ExpressaoRelatorio(const QString& expressao, db::DataSet* dados, const QString& nomeDados)
    : dados_(dados), nomeDados_(nomeDados) {
  RegistraFuncoesRelatorio();
  reescrita_ = Reescreve(expressao);
  const QString r = reescrita_.trimmed();
  if (r == kFuncaoCampo + QStringLiteral("(0)") && campos_.size() == 1) {
    forma_ = Forma::Campo;
  } else if (r == kFuncaoAgregado + QStringLiteral("(0)") && agregados_.size() == 1) {
    forma_ = Forma::Agregado;
  } else {
    if (dados_) avaliador_.DataSets = {dados_};
    avaliador_.Prepare(reescrita_);
    // An expression without fields, functions or aggregates is a constant
    // (a text in quotes, say): evaluated once.
    if (campos_.empty() && agregados_.empty() && r.size() >= 2 && r.front() == u'\'' &&
        FimLiteral(r, 0) == r.size()) {
      constante_ = avaliador_.Value();
      forma_ = Forma::Constante;
    }
  }
}

ExpressaoRelatorio::~ExpressaoRelatorio() = default;

QString ExpressaoRelatorio::Reescreve(const QString& s) {
  QString out;
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n) {
    const QChar c = s[i];
    if (c == u'\'' || c == u'"') {
      const qsizetype f = FimLiteral(s, i);
      out += s.mid(i, f - i);
      i = f;
      continue;
    }
    if (!InicioNome(c) || (i > 0 && (ParteNome(s[i - 1]) || s[i - 1] == u'.'))) {
      out += c;
      ++i;
      continue;
    }
    qsizetype j = i + 1;
    while (j < n && ParteNome(s[j])) ++j;
    const QString palavra = s.mid(i, j - i);
    if (j < n && s[j] == u'.' && dados_ && !nomeDados_.isEmpty() &&
        palavra.compare(nomeDados_, Qt::CaseInsensitive) == 0) {
      // DATASET.LABEL: the longest field name that follows.
      const QStringView resto = QStringView(s).mid(j + 1);
      db::Field* melhor = nullptr;
      qsizetype tamanho = 0;
      for (int k = 0; k < dados_->FieldCount(); ++k) {
        db::Field& f = dados_->Fields(k);
        const qsizetype t = f.FieldName().size();
        if (t <= tamanho || t > resto.size()) continue;
        if (resto.left(t).compare(f.FieldName(), Qt::CaseInsensitive) != 0) continue;
        if (t < resto.size() && ParteNome(resto[t])) continue;
        melhor = &f;
        tamanho = t;
      }
      if (melhor) {
        out += kFuncaoCampo + u'(' + QString::number(campos_.size()) + u')';
        campos_.push_back(melhor);
        i = j + 1 + tamanho;
        continue;
      }
    }
    TipoAgregado tipo;
    if (!(j < n && s[j] == u'.') && TipoAgregadoDe(palavra, tipo)) {
      qsizetype k = j;
      while (k < n && s[k] == u' ') ++k;
      auto agregado = std::make_unique<Agregado>();
      agregado->tipo = tipo;
      qsizetype fim = j;
      bool chamada = false;
      if (k < n && s[k] == u'(') {
        int nivel = 0;
        qsizetype m = k;
        for (; m < n; ++m) {
          if (s[m] == u'\'' || s[m] == u'"') {
            m = FimLiteral(s, m) - 1;
            continue;
          }
          if (s[m] == u'(') ++nivel;
          if (s[m] == u')' && --nivel == 0) break;
        }
        // MAX(a, b) and MIN(a, b) are the evaluator's functions of two
        // values; with one argument they are aggregates.
        bool virgula = false;
        if (m < n && (tipo == TipoAgregado::Maximo || tipo == TipoAgregado::Minimo)) {
          int prof = 0;
          for (qsizetype q = k + 1; q < m; ++q) {
            if (s[q] == u'\'' || s[q] == u'"') {
              q = FimLiteral(s, q) - 1;
              continue;
            }
            if (s[q] == u'(') ++prof;
            if (s[q] == u')') --prof;
            if (s[q] == u',' && prof == 0) virgula = true;
          }
        }
        if (m < n && !virgula) {
          chamada = true;
          const QString interna = s.mid(k + 1, m - k - 1).trimmed();
          if (!interna.isEmpty())
            agregado->interna = std::make_unique<ExpressaoRelatorio>(interna, dados_, nomeDados_);
          fim = m + 1;
        }
      }
      if (chamada || (tipo == TipoAgregado::Contagem && !(k < n && s[k] == u'('))) {
        if (tipo != TipoAgregado::Contagem && !agregado->interna) {
          out += palavra;  // Sum() without an argument: left for the evaluator to refuse
          i = j;
          continue;
        }
        out += kFuncaoAgregado + u'(' + QString::number(agregados_.size()) + u')';
        agregados_.push_back(std::move(agregado));
        i = fim;
        continue;
      }
    }
    out += palavra;
    i = j;
  }
  return out;
}

expr::Resultado ExpressaoRelatorio::ValorCampo(int i) const {
  if (i < 0 || i >= static_cast<int>(campos_.size()))
    return expr::Resultado::DeErro(QStringLiteral("Campo fora de um relatório."));
  const db::Field& f = *campos_[static_cast<size_t>(i)];
  const db::FieldType t = f.DataType();
  if (db::IsIntegerType(t)) return expr::Resultado::DeInteiro(f.IsNull() ? 0 : f.AsInteger());
  if (db::IsNumericType(t)) return expr::Resultado::DeDecimal(f.IsNull() ? 0.0 : f.AsFloat());
  if (t == db::FieldType::Boolean) return expr::Resultado::DeLogico(!f.IsNull() && f.AsBoolean());
  return expr::Resultado::DeTexto(f.AsString());
}

expr::Resultado ExpressaoRelatorio::Valor() const {
  switch (forma_) {
    case Forma::Constante: return constante_;
    case Forma::Campo: return ValorCampo(0);
    case Forma::Agregado: return agregados_.front()->Valor();
    case Forma::Geral: break;
  }
  ContextoExpressao contexto(this);
  return avaliador_.Value();
}

QString ExpressaoRelatorio::Texto(const QString& mascara, bool* numero, double* valor) const {
  if (forma_ == Forma::Campo) {
    const db::Field& f = *campos_.front();
    if (f.IsNull()) return QString();
    if (numero && db::IsNumericType(f.DataType())) {
      *numero = true;
      if (valor) *valor = f.AsFloat();
    }
    if (!mascara.isEmpty() && db::IsDateTimeType(f.DataType())) return os::FormatDateTime(mascara, f.AsDateTime());
    if (!mascara.isEmpty() && db::IsNumericType(f.DataType())) return os::FormatFloat(mascara, f.AsFloat());
    return f.AsString();
  }
  const expr::Resultado r = Valor();
  if (r.tipo == expr::TipoResultado::Erro)
    throw Exception(QStringLiteral("Erro na expressão \"%1\": %2").arg(reescrita_, r.erro));
  if (numero && (r.tipo == expr::TipoResultado::Inteiro || r.tipo == expr::TipoResultado::Decimal)) {
    *numero = true;
    if (valor) *valor = r.ComoNumero();
  }
  return TextoDoResultado(r, mascara);
}

void ExpressaoRelatorio::Acumula() {
  for (auto& a : agregados_) a->Acumula();
}

void ExpressaoRelatorio::Zera() {
  for (auto& a : agregados_) a->Zera();
}

QString TextoDoResultado(const expr::Resultado& r, const QString& mascara) {
  const bool numero = r.tipo == expr::TipoResultado::Inteiro || r.tipo == expr::TipoResultado::Decimal;
  if (numero && !mascara.isEmpty()) return os::FormatFloat(mascara, r.ComoNumero());
  if (r.tipo == expr::TipoResultado::Texto) return r.texto;
  return r.ComoTexto();
}

}  // namespace rel
