#include "app/importacao/Importador.h"

#include <QLocale>

#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "app/dmLodvar.h"
#include "app/importacao/Fonte.h"
#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/BulkInsert.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/Erros.h"

namespace importacao {

namespace {

const QString kMsgDePara = QStringLiteral(
    "Verifique se as configurações do \"De Para\" condizem com os dados existentes na planilha e se dado "
    "retornado é o esperado pelo campo de destino.");

bool Nulo(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A workbook number as the cell shows it: the shortest text that reads back
// to the same double, with the regional decimal separator.
QString TextoDaCelula(const QVariant& v) {
  if (v.typeId() != QMetaType::Double || !std::isfinite(v.toDouble())) return QString();
  QString t = QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
  return t.replace(QLatin1Char('.'), os::Regional().DecimalSeparator);
}

// The key of a grouped row: the values of its "Agrupa" columns as their
// fields store them, told apart by kind.
QString TextoChave(const QVariant& v) {
  if (Nulo(v)) return QStringLiteral("\x01");
  return QString::number(v.typeId()) + QLatin1Char(':') +
         (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17) : v.toString());
}

// A value added to a "Soma" column: numbers as they are, texts read with the
// regional settings, nothing as 0.
double ComoNumero(const QVariant& v) {
  if (Nulo(v)) return 0;
  if (v.typeId() == QMetaType::QString) {
    const QString t = v.toString().trimmed();
    return t.isEmpty() ? 0 : os::StrToFloat(t);
  }
  if (v.typeId() == QMetaType::QDateTime) return os::FromQDateTime(v.toDateTime());
  return v.toDouble();
}

// Adds an amount to a "Soma" column's exact running sum; a value that is not
// a finite number, or a sum beyond about 10^27, is refused.
void Acumula(num::Decimal& soma, double valor) {
  constexpr double kLimite = 1e27;
  if (!std::isfinite(valor) || std::fabs(valor) >= kLimite)
    throw Exception(QStringLiteral("Valor fora do limite da soma: %1").arg(valor));
  soma += num::Decimal::De(valor);
  if (std::fabs(soma.Valor()) >= kLimite)
    throw Exception(QStringLiteral("Valor fora do limite da soma: %1").arg(soma.Texto()));
}

// The open transaction of an import: committed by the loop, rolled back by
// the failure path, and rolled back here if anything else leaves the loop.
class Transacao {
 public:
  Transacao() { ticket_ = DmTSI().dba.StartTransaction(); }
  ~Transacao() {
    if (!ticket_.Valid()) return;
    DmTSI().Rollback(ticket_);  // on the way out of another failure, which is the one reported
  }
  void Confirma() {
    const db::TransactionTicket t = ticket_;
    ticket_ = db::TransactionTicket();
    DmTSI().Commit(t);
  }
  void Reabre() { ticket_ = DmTSI().dba.StartTransaction(); }
  void Desfaz() {
    const db::TransactionTicket t = ticket_;
    ticket_ = db::TransactionTicket();
    DmTSI().Rollback(t);
  }

 private:
  db::TransactionTicket ticket_;
};

}  // namespace

Tipo TipoDoTexto(const QString& tipo) {
  if (tipo == QLatin1String("NUMERICO")) return Tipo::Numerico;
  if (tipo == QLatin1String("DECIMAL")) return Tipo::Decimal;
  if (tipo == QLatin1String("CARACTER")) return Tipo::Caracter;
  if (tipo == QLatin1String("DATA")) return Tipo::Data;
  return Tipo::Outro;
}

Importador::Importador(Parametros parametros, std::vector<Coluna>& mapa, db::Query& inserir, Fonte& fonte,
                       Ganchos ganchos)
    : p_(std::move(parametros)), mapa_(mapa), inserir_(inserir), fonte_(fonte), ganchos_(std::move(ganchos)) {}

Importador::~Importador() = default;

void Importador::GravaLog(const QString& texto) { DmLodvar().GravaLog(ArqLog, texto); }

bool Importador::TemFixo(const Coluna& m) const {
  // The delimited import takes a fixed value of blanks; the others only
  // for text columns.
  if (m.tipo == Tipo::Caracter || p_.estrada == Estrada::Delimitada) return !m.fixo.isEmpty();
  return !m.fixo.trimmed().isEmpty();
}

void Importador::Prepara() {
  TdmLodvar& lod = DmLodvar();
  campos_.clear();
  std::vector<db::BulkColumn> colunas;
  QHash<QString, int> porNome;
  for (int k = 0; k < inserir_.FieldCount(); ++k) {
    db::Field* f = &inserir_.Fields(k);
    if (f->IsCalculated() || f->Origin.isEmpty()) continue;
    porNome.insert(f->FieldName().toUpper(), static_cast<int>(campos_.size()));
    campos_.push_back(f);
    colunas.push_back({f->Origin.section(QLatin1Char('.'), 1), f->DataType()});
  }
  valores_.assign(campos_.size(), QVariant());
  atribuidos_.assign(campos_.size(), false);
  faixas_.assign(campos_.size(), Faixa());
  db::Catalogue& catalogo = DmTSI().dba.Catalog();
  for (size_t k = 0; k < campos_.size(); ++k) {
    const std::optional<db::ColumnInfo> c =
        catalogo.Column(campos_[k]->Origin.section(QLatin1Char('.'), 0, 0), campos_[k]->Origin.section(QLatin1Char('.'), 1));
    if (!c) continue;
    Faixa& f = faixas_[k];
    if (c->typeClass == db::TypeClass::Integer) {
      f.tipo = Faixa::Inteiro;
      if (c->typeName == QLatin1String("SMALLINT")) {
        f.minimo = -32768, f.maximo = 32767, f.declarado = QStringLiteral("SMALLINT");
      } else if (c->typeName == QLatin1String("BIGINT")) {
        f.minimo = std::numeric_limits<qint64>::min(), f.maximo = std::numeric_limits<qint64>::max();
        f.declarado = QStringLiteral("BIGINT");
      } else {
        f.minimo = std::numeric_limits<qint32>::min(), f.maximo = std::numeric_limits<qint32>::max();
        f.declarado = QStringLiteral("INTEGER");
      }
    } else if (c->typeClass == db::TypeClass::Decimal && c->precision > 0) {
      f.tipo = Faixa::Decimal;
      f.precisao = c->precision;
      f.escala = c->scale;
      f.declarado = QStringLiteral("DECIMAL(%1,%2)").arg(c->precision).arg(c->scale);
      // Beyond 10^28 the decimal type holds no limit: every value it reads fits.
      if (f.precisao - f.escala >= 0)
        f.limite = num::Decimal::DeTexto(QLatin1Char('1') + QString(f.precisao - f.escala, QLatin1Char('0')));
    }
  }

  // "DePara.ini" is read once for all the columns that translate.
  std::optional<TdmLodvar::IniEmMemoria> dePara;
  for (const Coluna& m : mapa_)
    if (!m.dePara.trimmed().isEmpty()) {
      dePara.emplace(ArqDePara);
      break;
    }

  static const QStringList tabelasEndereco{QStringLiteral("TSIEND"), QStringLiteral("TSICID"),
                                           QStringLiteral("TSIBAI"), QStringLiteral("TSIUFS")};
  const bool tabelaDeEndereco = tabelasEndereco.contains(p_.tabela.trimmed().toUpper());
  linhaNaConsulta_ = false;
  colunaUF_ = -1;
  for (int i = 0; i < static_cast<int>(mapa_.size()); ++i) {
    Coluna& m = mapa_[i];
    const bool planilha = p_.estrada == Estrada::Planilha;
    // A workbook import computes, stores and logs every mapping row, a
    // nullable one without any source too (its address code is 0, its
    // decimal 0).
    if (planilha)
      m.pula = false;
    else
      m.pula = m.podeNulo == QLatin1String("SIM") && m.valorPadrao.isEmpty() && m.fixo.isEmpty() &&
               m.formula.isEmpty() && m.dePara.isEmpty() && m.posicao == 0 &&
               (p_.estrada != Estrada::Posicionada || m.comprimento == 0);
    const QString marca = planilha ? m.origem : (m.posicao != 0 ? QStringLiteral("X") : QString());
    m.usaPadrao = lod.UsaValorPadrao(m.fixo, marca, m.formula, m.dePara, m.valorPadrao);
    m.temFormula = !m.formula.trimmed().isEmpty();
    m.temDePara = !m.dePara.trimmed().isEmpty();
    const QString c = m.nome.trimmed().toUpper();
    m.endereco = !tabelaDeEndereco && m.fixo.isEmpty() &&
                 (c == QLatin1String("CODEND") || c == QLatin1String("CODCID") || c == QLatin1String("CODBAI") ||
                  c == QLatin1String("CODUF"));
    m.traducao = lod.ResolveDePara(m.dePara, p_.secao, m.nome);
    m.campo = -1;
    if (m.tipo != Tipo::Outro) {
      // Found when first assigned, as the insert query's FieldByName would.
      const auto achado = porNome.constFind(m.nome.toUpper());
      if (achado != porNome.constEnd()) m.campo = *achado;
    }
    if (!m.pula && m.temFormula) linhaNaConsulta_ = true;
    const bool ehUF = planilha ? m.nome == QLatin1String("CODUF") : m.nome.trimmed() == QLatin1String("CODUF");
    if (colunaUF_ < 0 && ehUF) colunaUF_ = i;
  }
  // The plain columns of a delimited line skip the general road: their value
  // goes from the line into its field as that road would store it.
  for (Coluna& m : mapa_) {
    m.direta = false;
    if (p_.estrada != Estrada::Delimitada || linhaNaConsulta_ || p_.agrupando || m.pula || m.campo < 0 ||
        m.usaPadrao || TemFixo(m) || m.temFormula || !m.dePara.isEmpty())
      continue;
    const db::Field& f = *campos_[m.campo];
    const Faixa& faixa = faixas_[m.campo];
    if (m.tipo == Tipo::Decimal)
      // A column the field rounds to its places (Field::Coerce).
      m.direta = f.DataType() == db::FieldType::BCD && f.Scale > 0 && f.Scale < num::Decimal::kCasas &&
                 (faixa.tipo == Faixa::Livre ||
                  (faixa.tipo == Faixa::Decimal && faixa.escala == f.Scale && faixa.precisao >= faixa.escala));
    else if (m.tipo == Tipo::Data)
      m.direta = db::IsDateTimeType(f.DataType()) && faixa.tipo == Faixa::Livre;
  }
  // A detailed log writes each row as it is built, so each row is sent at
  // once; otherwise rows travel in blocks.
  lote_ = std::make_unique<db::BulkInsert>(DmTSI().dba, inserir_.TableName(), std::move(colunas),
                                           p_.logDetalhado ? 1 : 2000);
}

// ---- the row being built -----------------------------------------------------------------------------

void Importador::NovaLinha() {
  if (linhaNaConsulta_) {
    inserir_.Append();
    return;
  }
  std::fill(valores_.begin(), valores_.end(), QVariant());
  std::fill(atribuidos_.begin(), atribuidos_.end(), false);
}

namespace {
[[noreturn]] void CampoInexistente(const QString& nome) {
  throw db::EDatabaseError(QStringLiteral("queInserir: Campo '%1' não encontrado.").arg(nome));
}
}  // namespace

void Importador::ConfereFaixa(int campo, const QVariant& valor, const QString& digitado) const {
  const Faixa& f = faixas_[campo];
  if (f.tipo == Faixa::Livre || Nulo(valor)) return;
  QVariant v = valor;
  // A text goes in as the field reads it.
  if (v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::Double) v = campos_[campo]->Coerce(v);
  if (Nulo(v)) return;
  bool cabe = true;
  if (v.typeId() == QMetaType::Double) {
    const double d = v.toDouble();
    if (!std::isfinite(d)) cabe = false;
    else if (f.tipo == Faixa::Inteiro)
      // As the field rounds it; 2^63 itself does not fit.
      cabe = std::round(d) >= static_cast<double>(f.minimo) && std::round(d) <= static_cast<double>(f.maximo) &&
             std::round(d) < 9223372036854775808.0;
    else
      cabe = std::round(std::fabs(d) * std::pow(10.0, f.escala)) < std::pow(10.0, f.precisao);
  } else {
    const qint64 n = v.toLongLong();
    if (f.tipo == Faixa::Inteiro) cabe = n >= f.minimo && n <= f.maximo;
    else if (f.precisao - f.escala < 19) {
      qint64 limite = 1;
      for (int i = 0; i < f.precisao - f.escala; ++i) limite *= 10;
      cabe = n > -limite && n < limite;
    }
  }
  if (cabe) return;
  // The value as it was typed, not as the column would round it.
  QString texto;
  if (!digitado.isEmpty()) texto = digitado;
  else if (valor.typeId() == QMetaType::QString) texto = valor.toString().trimmed();
  else if (v.typeId() == QMetaType::Double) texto = os::FloatToStr(v.toDouble());
  else texto = QString::number(v.toLongLong());
  RecusaFaixa(campo, texto);
}

void Importador::RecusaFaixa(int campo, const QString& texto) const {
  throw Exception(QStringLiteral("O valor %1 está fora da faixa da coluna %2 (%3).")
                      .arg(texto, campos_[campo]->FieldName(), faixas_[campo].declarado));
}

namespace {
// A value longer than its text column: the refusal names the column and its
// size; the line is added where the refusal is reported.
class TextoLongo : public Exception {
 public:
  TextoLongo(const QString& valor, const QString& coluna, int tamanho)
      : Exception(QStringLiteral("Coluna %1: ").arg(coluna) + Texto(valor, tamanho)),
        valor_(valor),
        coluna_(coluna),
        tamanho_(tamanho) {}
  QString NaLinha(qint64 linha) const {
    return QStringLiteral("Linha %1, coluna %2: ").arg(linha).arg(coluna_) + Texto(valor_, tamanho_);
  }

 private:
  static QString Texto(const QString& valor, int tamanho) {
    return QStringLiteral("o valor \"%1\" tem %2 caracteres, mais que os %3 da coluna.")
        .arg(valor)
        .arg(valor.size())
        .arg(tamanho);
  }
  QString valor_, coluna_;
  int tamanho_;
};
}  // namespace

void Importador::ConfereTamanho(int campo, const QVariant& valor) const {
  const db::Field& f = *campos_[campo];
  if (f.Size() <= 0 || (f.DataType() != db::FieldType::String && f.DataType() != db::FieldType::FixedChar)) return;
  if (valor.typeId() != QMetaType::QString) return;
  // Blanks after the text (a fixed-width field wider than the column) are
  // no part of the value.
  QString t = valor.toString();
  while (!t.isEmpty() && t.back() == QLatin1Char(' ')) t.chop(1);
  if (t.size() > f.Size()) throw TextoLongo(t, f.FieldName(), f.Size());
}

void Importador::Define(const Coluna& m, const QVariant& valor, const QString& digitado) {
  if (m.campo < 0) CampoInexistente(m.nome);
  // The column's own default is cut to its size as before: it is no value
  // of the file.
  if (!m.usaPadrao) ConfereTamanho(m.campo, valor);
  ConfereFaixa(m.campo, valor, digitado);
  db::Field& f = *campos_[m.campo];
  if (linhaNaConsulta_) {
    f.SetValue(valor);
    return;
  }
  // A typed amount goes in from its text, so that it is rounded once.
  valores_[m.campo] = f.Coerce(digitado.isEmpty() ? valor : QVariant(digitado));
  atribuidos_[m.campo] = true;
}

void Importador::DefineTexto(const Coluna& m, const QString& texto) {
  if (m.campo < 0) CampoInexistente(m.nome);
  if (texto.isEmpty() && !db::IsTextType(campos_[m.campo]->DataType())) Limpa(m);
  else Define(m, QVariant(texto));
}

void Importador::Limpa(const Coluna& m) {
  if (m.campo < 0) CampoInexistente(m.nome);
  if (linhaNaConsulta_) {
    campos_[m.campo]->Clear();
    return;
  }
  valores_[m.campo] = QVariant();
  atribuidos_[m.campo] = true;
}

QVariant Importador::ValorDoCampo(int campo) const {
  return linhaNaConsulta_ ? campos_[campo]->Value() : valores_[campo];
}

QString Importador::TextoDoCampo(int campo) const {
  if (campo < 0) return QString();
  return campos_[campo]->TextOf(ValorDoCampo(campo));
}

void Importador::EnviaLinha() {
  if (linhaNaConsulta_) {
    for (size_t k = 0; k < campos_.size(); ++k) {
      valores_[k] = campos_[k]->Value();
      atribuidos_[k] = inserir_.IsAssigned(campos_[k]->Index());
    }
    inserir_.Cancel();
  }
  lote_->Add(valores_, atribuidos_, contador_ + 1);
}

// ---- one column ----------------------------------------------------------------------------------------

QVariant Importador::InteiroDePara(const Coluna& m, bool grava) {
  const bool loga = p_.logDetalhado && (grava || p_.estrada != Estrada::Planilha);
  try {
    QString origem;
    if (p_.estrada == Estrada::Planilha) {
      // The workbook translates the cell as an integer; an absent cell or
      // one that holds no integer as -1, as the integer reader gives it.
      const std::optional<qint64> inteiro = fonte_.Inteiro(m);
      if (loga)
        GravaLog(QStringLiteral("Retorno de getCellContents [%1]. Campo: %2").arg(ComoTexto(fonte_.Bruto(m)), m.nome));
      origem = QString::number(inteiro.value_or(-1));
    } else {
      origem = fonte_.Bruto(m).toString();
      if (loga) GravaLog(QStringLiteral("Retorno de getCellContents [%1]. Campo: %2").arg(origem, m.nome));
    }
    const std::optional<QString> traduzido = TdmLodvar::Traduz(m.traducao, origem);
    // The log shows a refused value as the refusal marker.
    if (loga)
      GravaLog(QStringLiteral("Retorno de dmLodvar.ValidaDePara( %1 ). Campo: %2")
                   .arg(traduzido.value_or(TdmLodvar::MarcaRecusa), m.nome));
    if (!traduzido) throw Exception(kMsgDePara);
    return QVariant(static_cast<qlonglong>(os::StrToInt(traduzido->trimmed())));
  } catch (const std::exception&) {
    throw Exception(kMsgDePara);
  }
}

QVariant Importador::ValorColuna(int i, bool grava) {
  indiceMapa_ = i;
  Coluna& m = mapa_[i];
  TdmLodvar& lod = DmLodvar();
  const bool planilha = p_.estrada == Estrada::Planilha;
  // The workbook's column marked "PK" is the key that takes new codes.
  if (planilha && m.origem == QLatin1String("PK") && lod.ChavePrimaria.trimmed().isEmpty()) {
    lod.ChavePrimaria = m.nome;
    campoChave_ = m.campo;
  }
  auto formula = [&] {
    QVariant resultado;
    lod.AvaliaFormula(m.formula, &inserir_, resultado, fonte_.DadosDaFormula());
    return resultado;
  };
  QVariant valor;

  switch (m.tipo) {
    case Tipo::Numerico: {
      TdmLodvar::CodigoEndereco endereco;
      // A short line fails here, as reading its text for the address would.
      if (!planilha) fonte_.Confere(m);
      if (m.endereco) {
        const QString uf = (p_.temCodUF && colunaUF_ >= 0 && m.nome == QLatin1String("CODCID"))
                               ? fonte_.Texto(mapa_[colunaUF_]).trimmed()
                               : QString();
        endereco = lod.ConverteEnderecoEm(p_.tabela, m.nome, fonte_.Texto(m), m.fixo, p_.temCodUF, uf);
      }
      if (endereco.aplica) valor = endereco.codigo ? QVariant(static_cast<qlonglong>(*endereco.codigo)) : QVariant();
      else if (m.usaPadrao) valor = ValorPadraoSemNotacao(m.valorPadrao);
      // The delimited import never takes a fixed value for the key column.
      else if (TemFixo(m) && !(p_.estrada == Estrada::Delimitada && m.nome == lod.ChavePrimaria))
        valor = QVariant(static_cast<qlonglong>(os::StrToInt(m.fixo.trimmed())));
      else if (m.temFormula) valor = formula();
      else if (planilha ? m.temDePara : !m.dePara.isEmpty()) valor = InteiroDePara(m, grava);
      else {
        const std::optional<qint64> inteiro = fonte_.Inteiro(m);
        if (inteiro) valor = QVariant(static_cast<qlonglong>(*inteiro));
      }
      // -1 from any source means no value.
      if (valor.typeId() == QMetaType::LongLong) {
        if (valor.toLongLong() == -1) valor = QVariant();
      } else {
        const QString texto = ComoTexto(valor).trimmed();
        if (texto.isEmpty() || texto == QLatin1String("-1")) valor = QVariant();
      }
      if (grava) {
        if (Nulo(valor)) Limpa(m);
        else Define(m, valor);
      }
      break;
    }
    case Tipo::Decimal: {
      QString digitado;
      if (m.usaPadrao) valor = ValorPadraoSemNotacao(m.valorPadrao);
      else if (TemFixo(m))
        valor = p_.estrada == Estrada::Posicionada ? QVariant(m.fixo.trimmed()) : QVariant(os::StrToFloat(m.fixo.trimmed()));
      else if (m.temFormula) valor = formula();
      // Without a translation the number goes straight in (the text round
      // trip through the translation gives the same value).
      else if (!m.temDePara) {
        valor = fonte_.Decimal(m);
        if (grava) digitado = planilha ? TextoDaCelula(valor) : fonte_.Texto(m).trimmed();
      } else {
        // A refused value fails as the conversion of the refusal marker.
        const std::optional<QString> t = TdmLodvar::Traduz(m.traducao, ComoTexto(fonte_.Decimal(m)));
        valor = t ? *t : QVariant(os::StrToFloat(TdmLodvar::MarcaRecusa));
      }
      if (grava) Define(m, valor, digitado);
      break;
    }
    case Tipo::Caracter: {
      if (m.usaPadrao) valor = ValorPadraoSemNotacao(m.valorPadrao);
      else if (TemFixo(m)) valor = m.fixo;
      else if (m.temFormula) valor = formula();
      else {
        const std::optional<QString> t = TdmLodvar::Traduz(m.traducao, fonte_.Texto(m));
        if (!t) throw Exception(kMsgDePara);
        valor = *t;
      }
      // The value is bound as a parameter, so apostrophes are stored as they are.
      const QString texto = ComoTexto(valor);
      if (planilha && m.podeNulo == QLatin1String("SIM") && texto.isEmpty()) valor = QVariant();
      else if (planilha) valor = QVariant(texto);
      if (grava) {
        if (Nulo(valor) && planilha) Limpa(m);
        else DefineTexto(m, texto);
      }
      break;
    }
    case Tipo::Data: {
      if (m.usaPadrao && !planilha) {
        valor = ValorPadraoSemNotacao(m.valorPadrao);
        if (grava) DefineTexto(m, valor.toString());
        break;
      }
      TDateTime data = 0;
      // In a workbook the default is read as a date like every other source,
      // so the zero-date rule below applies to it too.
      if (m.usaPadrao) {
        if (m.campo < 0) CampoInexistente(m.nome);
        data = os::FromQDateTime(campos_[m.campo]->Coerce(QVariant(ValorPadraoSemNotacao(m.valorPadrao))).toDateTime());
      } else if (TemFixo(m)) data = os::StrToDateTime(m.fixo.trimmed());
      else if (m.temFormula) data = os::StrToDateTime(ComoTexto(formula()).trimmed());
      else if (!m.temDePara) data = fonte_.Data(m);
      else
        data = os::StrToDateTime(
            TdmLodvar::Traduz(m.traducao, os::DateTimeToStr(fonte_.Data(m))).value_or(TdmLodvar::MarcaRecusa).trimmed());
      // In a workbook the zero date stands for no date.
      const bool vazia = planilha && os::DateTimeToStr(data) == os::DateTimeToStr(0);
      valor = vazia ? QVariant() : QVariant(data);
      if (grava) {
        if (vazia) Limpa(m);
        else Define(m, valor);
      }
      if (!vazia) valor = QVariant(os::ToQDateTime(data));
      break;
    }
    case Tipo::Outro: break;
  }
  return valor;
}

void Importador::GravaColuna(int i) {
  const Coluna& m = mapa_[i];
  if (!m.direta) {
    ValorColuna(i, true);
    return;
  }
  indiceMapa_ = i;
  if (m.tipo == Tipo::Data) {
    valores_[m.campo] = campos_[m.campo]->Coerce(QVariant(fonte_.Data(m)));
    atribuidos_[m.campo] = true;
    return;
  }
  // A decimal: the amount rounded once to the column's places from its text
  // as written, as the server rounds it; a text only the floating-point
  // reader takes (an exponent) takes the general road.
  const db::Field& f = *campos_[m.campo];
  const std::optional<num::Decimal> lido = fonte_.DecimalExato(m, f.Scale);
  if (!lido) {
    ValorColuna(i, true);
    return;
  }
  const num::Decimal valor = *lido;
  const Faixa& faixa = faixas_[m.campo];
  if (faixa.tipo == Faixa::Decimal && faixa.limite && valor.Abs() >= *faixa.limite) {
    // Named as typed, as the general road names it.
    const QString digitado = fonte_.Texto(m).trimmed();
    RecusaFaixa(m.campo, digitado.isEmpty() ? os::FloatToStr(lido->Valor()) : digitado);
  }
  valores_[m.campo] = QVariant(valor.Valor());
  atribuidos_[m.campo] = true;
}

// The mapping row of the column a database error names: "T.COLUNA" after
// "constraint failed:" (SQLite), column "coluna" or Key (coluna)
// (PostgreSQL). -1 when the error names none.
int Importador::ColunaDoErro(const QString& mensagem) const {
  static const QRegularExpression padroes[] = {
      QRegularExpression(QStringLiteral("constraint failed: [^.\\s]+\\.([A-Za-z0-9_$]+)")),
      QRegularExpression(QStringLiteral("column \"([^\"]+)\"")),
      QRegularExpression(QStringLiteral("Key \\(([^,)\\s]+)")),
      QRegularExpression(QStringLiteral("column ([A-Za-z0-9_$]+):"))};
  for (const QRegularExpression& padrao : padroes) {
    const QRegularExpressionMatch achado = padrao.match(mensagem);
    if (!achado.hasMatch()) continue;
    const QString nome = achado.captured(1);
    for (int i = 0; i < static_cast<int>(mapa_.size()); ++i)
      if (mapa_[i].nome.trimmed().compare(nome, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

void Importador::LogDetalhe(const Coluna& m) {
  const QString conteudo = m.tipo == Tipo::Outro || m.pula ? QString() : TextoDoCampo(m.campo);
  switch (p_.estrada) {
    case Estrada::Delimitada:
      GravaLog(QStringLiteral("Gravado Linha: %1. ** coluna: %2 / Posição: %3 - conteúdo: [%4]")
                   .arg(contador_ + 1)
                   .arg(m.nome)
                   .arg(m.posicao)
                   .arg(conteudo));
      break;
    case Estrada::Posicionada:
      GravaLog(QStringLiteral("Gravado Linha: %1. @@ coluna: %2 - conteúdo: [%3]").arg(contador_ + 1).arg(m.nome, conteudo));
      break;
    case Estrada::Planilha:
      GravaLog(QStringLiteral("Gravado Linha: %1. ## coluna: %2 - conteúdo: [%3]").arg(contador_ + 2).arg(m.nome, conteudo));
      break;
  }
}

// ---- one record ----------------------------------------------------------------------------------------

void Importador::NovoCodigo() {
  TdmLodvar& lod = DmLodvar();
  const QString chave = lod.ChavePrimaria.trimmed();
  if (chave.isEmpty()) return;
  if (campoChave_ < 0) {
    for (size_t k = 0; k < campos_.size(); ++k)
      if (campos_[k]->FieldName().compare(chave, Qt::CaseInsensitive) == 0) campoChave_ = static_cast<int>(k);
    if (campoChave_ < 0) CampoInexistente(chave);
  }
  const QVariant atual = ValorDoCampo(campoChave_);
  // The delimited import numbers a key of 0 too; the others keep it. An
  // integer column's value reads "0" only when it is 0.
  auto zero = [&] {
    const db::Field& f = *campos_[campoChave_];
    if (atual.typeId() == QMetaType::LongLong && db::IsIntegerType(f.DataType())) return atual.toLongLong() == 0;
    return f.TextOf(atual).trimmed() == QLatin1String("0");
  };
  const bool nova = Nulo(atual) || (p_.estrada == Estrada::Delimitada && zero());
  if (!nova) {
    chaveDoArquivoPendente_ = true;
    return;
  }
  // The counter's probe of codes in use must see the keys the file gave.
  if (chaveDoArquivoPendente_) Envia();
  const qint64 codigo = DmTSI().PegaCodigo(p_.tabela, chave, 1, 0);
  if (codigo == -1) throw Exception(TDmTSI::MensagemSemCodigoNovo());
  Coluna chaveCol;
  chaveCol.nome = campos_[campoChave_]->FieldName();
  chaveCol.campo = campoChave_;
  Define(chaveCol, QVariant(static_cast<qlonglong>(codigo)));
  ultimoCodigo_ = codigo;
}

void Importador::ImportaRegistro() {
  QString chaveGrupo;
  if (p_.agrupando) {
    QStringList partes;
    for (const QString& coluna : p_.colunasAgrupa) {
      int i = 0;
      while (i < static_cast<int>(mapa_.size()) && mapa_[i].nome != coluna) ++i;
      if (i == static_cast<int>(mapa_.size())) throw Exception(QStringLiteral("Coluna definida como Agrupa não localizada."));
      const QVariant v = ValorColuna(i, false);
      partes << TextoChave(mapa_[i].campo >= 0 ? campos_[mapa_[i].campo]->Coerce(v) : v);
    }
    chaveGrupo = partes.join(QChar(0x1f));
    const auto achado = indiceGrupos_.constFind(chaveGrupo);
    if (achado != indiceGrupos_.constEnd()) {
      Grupo& grupo = grupos_[*achado];
      for (int i = 0; i < static_cast<int>(mapa_.size()); ++i)
        if (mapa_[i].agrupamento == Agrupamento::Soma) Acumula(grupo.somas[i], ComoNumero(ValorColuna(i, false)));
      return;
    }
  }

  NovaLinha();
  const bool textoSempreLoga = p_.estrada == Estrada::Posicionada;
  for (int i = 0; i < static_cast<int>(mapa_.size()); ++i) {
    const Coluna& m = mapa_[i];
    if (p_.estrada != Estrada::Planilha) indiceMapa_ = i;
    if (m.pula) {
      if (p_.logDetalhado && textoSempreLoga) LogDetalhe(m);
      continue;
    }
    GravaColuna(i);
    if (p_.logDetalhado) LogDetalhe(m);
  }
  if (p_.estrada != Estrada::Planilha) indiceMapa_ = static_cast<int>(mapa_.size()) - 1;
  NovoCodigo();

  if (!p_.agrupando) {
    EnviaLinha();
    return;
  }
  // The first row of a group stays in memory until the end of the sheet.
  Grupo grupo;
  if (linhaNaConsulta_) {
    for (size_t k = 0; k < campos_.size(); ++k) {
      valores_[k] = campos_[k]->Value();
      atribuidos_[k] = inserir_.IsAssigned(campos_[k]->Index());
    }
    inserir_.Cancel();
  }
  grupo.valores = valores_;
  grupo.atribuidos = atribuidos_;
  grupo.somas.resize(mapa_.size());
  for (int i = 0; i < static_cast<int>(mapa_.size()); ++i)
    if (mapa_[i].agrupamento == Agrupamento::Soma && mapa_[i].campo >= 0)
      Acumula(grupo.somas[i], ComoNumero(grupo.valores[mapa_[i].campo]));
  indiceGrupos_.insert(chaveGrupo, static_cast<int>(grupos_.size()));
  grupos_.push_back(std::move(grupo));
}

void Importador::GravaAgrupamento() {
  for (Grupo& grupo : grupos_) {
    for (int i = 0; i < static_cast<int>(mapa_.size()); ++i) {
      if (mapa_[i].agrupamento != Agrupamento::Soma) continue;
      indiceMapa_ = i;
      const Coluna& m = mapa_[i];
      if (m.campo < 0) CampoInexistente(m.nome);
      db::Field& f = *campos_[m.campo];
      ConfereFaixa(m.campo, QVariant(grupo.somas[i].Valor()));
      grupo.valores[m.campo] = f.Coerce(QVariant(grupo.somas[i].Valor()));
      grupo.atribuidos[m.campo] = true;
    }
    lote_->Add(grupo.valores, grupo.atribuidos, contador_ + 1);
    Pulsa(false);
  }
}

// ---- the loop ------------------------------------------------------------------------------------------

void Importador::Envia() {
  lote_->Flush();
  chaveDoArquivoPendente_ = false;
}

void Importador::Pulsa(bool agora) {
  if (!agora && relogio_.isValid() && relogio_.elapsed() < kIntervaloMs) return;
  if (ganchos_.progresso) ganchos_.progresso(fonte_.Lido());
  if (ganchos_.processa) ganchos_.processa();
  relogio_.start();
}

void Importador::ImportaUm(qint64 contador) {
  Prepara();
  contador_ = contador;
  fonte_.Numera(contador + 1);
  campoChave_ = -1;
  try {
    ImportaRegistro();
    Envia();
  } catch (const ErroLeitura& e) {
    if (ganchos_.mostra) ganchos_.mostra(e.Message());
    throw EConvertError(e.Message());
  }
}

Resultado Importador::Executa() {
  Prepara();
  Resultado r;
  contador_ = 0;
  ultimoCodigo_ = 0;
  indiceMapa_ = -1;
  campoChave_ = -1;
  grupos_.clear();
  indiceGrupos_.clear();
  chaveDoArquivoPendente_ = false;
  relogio_.start();
  if (p_.estrada == Estrada::Planilha) DmLodvar().ChavePrimaria.clear();
  Transacao transacao;
  bool interrompido = false;
  try {
    try {
      while (fonte_.Proxima()) {
        if (ganchos_.interromper && ganchos_.interromper()) {
          interrompido = true;
          break;
        }
        ImportaRegistro();
        ++contador_;
        if (p_.linhasCommit > 0 && contador_ % p_.linhasCommit == 0) {
          Envia();
          transacao.Confirma();
          GravaLog(QStringLiteral("Gravado no banco de dados até a linha [%1]").arg(contador_));
          transacao.Reabre();
        }
        Pulsa(false);
      }
      if (!interrompido) {
        Pulsa(true);  // the progress shows the whole source
        if (p_.agrupando) GravaAgrupamento();
        Envia();
        transacao.Confirma();
      }
    } catch (const ErroLeitura& e) {
      r.mensagemMostrada = static_cast<bool>(ganchos_.mostra);
      if (ganchos_.mostra) ganchos_.mostra(e.Message());
      throw;
    }
  } catch (const std::exception& e) {
    // A row refused when its block reached the database names its own line.
    qint64 registro = contador_ + 1;
    const bool outroRegistro = lote_->FailedNumber() > 0 && lote_->FailedNumber() != registro;
    if (outroRegistro) registro = lote_->FailedNumber();
    // A refusal of the database names the column of the statement it failed on.
    const int colunaDoErro = dynamic_cast<const db::EDatabaseError*>(&e) ? ColunaDoErro(MensagemDe(e)) : -1;
    if (colunaDoErro >= 0) {
      indiceMapa_ = colunaDoErro;
    } else if (outroRegistro) {
      // As when that row was posted: the last mapping row.
      indiceMapa_ = static_cast<int>(mapa_.size()) - 1;
    }
    lote_->Discard();
    if (linhaNaConsulta_ && inserir_.State() == db::DataSetState::Insert) inserir_.Cancel();
    transacao.Desfaz();
    if (ganchos_.aoFalhar) ganchos_.aoFalhar();
    QString coluna;
    if (indiceMapa_ >= 0 && indiceMapa_ < static_cast<int>(mapa_.size()))
      coluna = p_.estrada == Estrada::Planilha ? mapa_[indiceMapa_].origem : mapa_[indiceMapa_].nome;
    const QString marca = p_.estrada == Estrada::Delimitada    ? QStringLiteral("**")
                          : p_.estrada == Estrada::Posicionada ? QStringLiteral("@@")
                                                               : QStringLiteral("##");
    const qint64 numero = p_.estrada == Estrada::Planilha ? registro + 1 : registro;
    r.mensagem = MensagemDe(e);
    if (const auto* longo = dynamic_cast<const TextoLongo*>(&e)) r.mensagem = longo->NaLinha(numero);
    GravaLog(QStringLiteral("Erro importando linha: %1. %2 %3 - %4").arg(numero).arg(marca, r.mensagem, coluna));
    r.sucesso = false;
    r.ultimoCodigo = ultimoCodigo_;
    r.registros = contador_;
    r.indiceMapa = indiceMapa_;
    return r;
  }
  r.ultimoCodigo = ultimoCodigo_;
  r.registros = contador_;
  r.indiceMapa = indiceMapa_;
  if (interrompido) {
    // The open batch goes; the committed ones stay. The stop names the
    // first record not imported, counted as the commit lines count them
    // (a workbook's data rows, the header not counted).
    lote_->Discard();
    transacao.Desfaz();
    GravaLog(QStringLiteral("Importação interrompida pelo usuário na linha [%1].").arg(contador_ + 1));
    r.interrompido = true;
    return r;
  }
  r.sucesso = true;
  return r;
}

}  // namespace importacao
