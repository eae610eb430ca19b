#include <QVariant>
#include <cstring>

#include "app/ErroLeituraPlanilha.h"
#include "app/dmLodvar.h"
#include "app/importacao/Fonte.h"
#include "app/xls/XLSValues.h"
#include "app/xlsread/XLSRead.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Codec.h"
#include "platform/os/Regional.h"

namespace importacao {

namespace {

constexpr qsizetype kBloco = 1 << 20;
constexpr int kMaxLinhasPlanilha = 65536;  // rows of a sheet in an Excel 97-2003 workbook

bool EhBrancoOuControle(QChar c) { return c.unicode() <= ' '; }

// A NUL character cannot be stored the same way by both engines: a value
// holding one is refused with the line and where it stands.
[[noreturn]] void RecusaNulo(qint64 linha, int posicao) {
  throw ErroLeitura(QStringLiteral("Linha %1, posição %2: o valor contém um caractere nulo.").arg(linha).arg(posicao));
}
[[noreturn]] void RecusaNulo(qint64 linha, const QString& coluna) {
  throw ErroLeitura(QStringLiteral("Linha %1, coluna %2: o valor contém um caractere nulo.").arg(linha).arg(coluna));
}
bool TemNulo(QStringView texto) { return texto.contains(QChar(u'\0')); }

// Checks UTF-8 as RFC 3629 has it (no overlong forms, no surrogates, nothing
// above U+10FFFF), block by block.
class ValidaUtf8 {
 public:
  bool Aceita(const char* dados, qsizetype n) {
    const auto* p = reinterpret_cast<const unsigned char*>(dados);
    for (qsizetype i = 0; i < n; ++i) {
      const unsigned char b = p[i];
      if (faltam_ > 0) {
        if (b < min_ || b > max_) return false;
        min_ = 0x80;
        max_ = 0xBF;
        --faltam_;
        continue;
      }
      if (b < 0x80) continue;
      min_ = 0x80;
      max_ = 0xBF;
      if (b >= 0xC2 && b <= 0xDF) faltam_ = 1;
      else if (b == 0xE0) faltam_ = 2, min_ = 0xA0;
      else if (b == 0xED) faltam_ = 2, max_ = 0x9F;
      else if (b >= 0xE1 && b <= 0xEF) faltam_ = 2;
      else if (b == 0xF0) faltam_ = 3, min_ = 0x90;
      else if (b == 0xF4) faltam_ = 3, max_ = 0x8F;
      else if (b >= 0xF1 && b <= 0xF3) faltam_ = 3;
      else return false;
    }
    return true;
  }
  bool Completo() const { return faltam_ == 0; }

 private:
  int faltam_ = 0;
  unsigned char min_ = 0x80, max_ = 0xBF;
};

}  // namespace

QString ComoTexto(const QVariant& v) { return xls::ValueText(v); }

// ---- lines of a text file ---------------------------------------------------------------------------

LeitorLinhas::LeitorLinhas(const QString& arquivo) : arquivo_(arquivo) {
  if (!arquivo_.open(QIODevice::ReadOnly))
    throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Abrir, arquivo, arquivo_));
  tamanho_ = arquivo_.size();
  // The UTF-8 mark says the encoding and is no part of the first line.
  if (arquivo_.peek(3) == QByteArrayLiteral("\xEF\xBB\xBF")) {
    arquivo_.skip(3);
    base_ = lido_ = 3;
    codificacao_ = Codificacao::Utf8;
  }
}

bool LeitorLinhas::RestoEhUtf8(qint64 deslocamento) {
  QFile resto(arquivo_.fileName());
  if (!resto.open(QIODevice::ReadOnly) || !resto.seek(deslocamento)) return false;
  ValidaUtf8 valida;
  QByteArray bloco(kBloco, Qt::Uninitialized);
  for (;;) {
    const qint64 n = resto.read(bloco.data(), kBloco);
    if (n < 0) return false;
    if (n == 0) return valida.Completo();
    if (!valida.Aceita(bloco.constData(), n)) return false;
  }
}

void LeitorLinhas::Entrega(QString& linha, qsizetype fim, qsizetype proximo) {
  const char* bytes = bloco_.constData() + inicio_;
  const qsizetype n = fim - inicio_;
  if (codificacao_ == Codificacao::Indefinida) {
    // At the first byte beyond ASCII the rest of the file decides.
    for (qsizetype i = 0; i < n; ++i)
      if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
        codificacao_ = RestoEhUtf8(base_ + inicio_ + i) ? Codificacao::Utf8 : Codificacao::Cp1252;
        break;
      }
  }
  linha = codificacao_ == Codificacao::Utf8 ? QString::fromUtf8(bytes, n) : os::FromCp1252(bytes, n);
  lido_ += n + 2;
  ++linhas_;
  inicio_ = proximo;
}

bool LeitorLinhas::Enche() {
  if (fim_) return false;
  bloco_.remove(0, inicio_);
  base_ += inicio_;
  inicio_ = 0;
  const qsizetype antes = bloco_.size();
  bloco_.resize(antes + kBloco);
  const qint64 n = arquivo_.read(bloco_.data() + antes, kBloco);
  if (n < 0)
    throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Ler, arquivo_.fileName(), arquivo_));
  bloco_.resize(antes + n);
  if (n == 0) fim_ = true;
  return n > 0;
}

bool LeitorLinhas::Proxima(QString& linha) {
  qsizetype procura = inicio_;
  for (;;) {
    const char* dados = bloco_.constData();
    const qsizetype n = bloco_.size();
    const void* lf = procura < n ? std::memchr(dados + procura, '\n', n - procura) : nullptr;
    const qsizetype ate = lf ? static_cast<const char*>(lf) - dados : n;
    const void* cr = ate > procura ? std::memchr(dados + procura, '\r', ate - procura) : nullptr;
    if (cr) {
      const qsizetype fim = static_cast<const char*>(cr) - dados;
      if (fim + 1 < n || fim_) {
        // CR LF, or a CR alone.
        Entrega(linha, fim, fim + 1 < n && dados[fim + 1] == '\n' ? fim + 2 : fim + 1);
        return true;
      }
      // A CR at the end of the block: whether an LF follows is in the next one.
      const qsizetype desloca = inicio_;
      Enche();
      procura = fim - desloca;
      continue;
    }
    if (lf) {
      Entrega(linha, ate, ate + 1);
      return true;
    }
    // Refilling moves the unread bytes to the start of the block.
    const qsizetype visto = n - inicio_;
    if (!Enche()) break;
    procura = visto;
  }
  if (inicio_ >= bloco_.size()) return false;
  Entrega(linha, bloco_.size(), bloco_.size());
  return true;
}

// ---- delimited lines -----------------------------------------------------------------------------------

FonteDelimitada::FonteDelimitada(const QString& arquivo, const QString& delimitador)
    : leitor_(std::make_unique<LeitorLinhas>(arquivo)), delimitador_(delimitador) {}

FonteDelimitada::FonteDelimitada(const QString& delimitador) : delimitador_(delimitador) {}

bool FonteDelimitada::Proxima() {
  QString linha;
  if (!leitor_ || !leitor_->Proxima(linha)) return false;
  DefineLinha(linha);
  numero_ = leitor_->Linhas();
  return true;
}

qint64 FonteDelimitada::Lido() const { return leitor_ ? leitor_->Lido() : 0; }
qint64 FonteDelimitada::Total() const { return leitor_ ? leitor_->Tamanho() : 0; }

void FonteDelimitada::DefineLinha(const QString& linha) {
  linha_ = linha;
  temNulo_ = TemNulo(linha_);
  campos_.clear();
  qsizetype ini = 0, fim = linha_.size();
  while (ini < fim && EhBrancoOuControle(linha_.at(ini))) ++ini;
  while (fim > ini && EhBrancoOuControle(linha_.at(fim - 1))) --fim;
  if (ini == fim) return;
  if (delimitador_.isEmpty()) {
    campos_.emplace_back(ini, fim - ini);
    return;
  }
  const QStringView texto = QStringView(linha_).mid(ini, fim - ini);
  qsizetype p = 0;
  for (;;) {
    const qsizetype d = texto.indexOf(delimitador_, p);
    if (d < 0) {
      if (p < texto.size()) campos_.emplace_back(ini + p, texto.size() - p);  // none after a final delimiter
      break;
    }
    campos_.emplace_back(ini + p, d - p);
    p = d + delimitador_.size();
  }
}

QStringList FonteDelimitada::SeparaCampos(const QString& linha, const QString& delimitador) {
  FonteDelimitada f(delimitador);
  f.DefineLinha(linha);
  QStringList campos;
  for (const auto& [ini, n] : f.campos_) campos << linha.mid(ini, n);
  return campos;
}

QStringView FonteDelimitada::PecaBruta(int posicao) const {
  const int i = posicao - 1;
  if (i < 0 || i >= static_cast<int>(campos_.size())) ErroIndiceDaLista(i);
  const QStringView peca = QStringView(linha_).mid(campos_[i].first, campos_[i].second);
  if (temNulo_ && TemNulo(peca)) RecusaNulo(numero_, posicao);
  return peca;
}

QString FonteDelimitada::Peca(int posicao) const { return PecaBruta(posicao).toString(); }

void FonteDelimitada::Confere(const Coluna& c) {
  if (c.posicao != 0) PecaBruta(c.posicao);
}

QString FonteDelimitada::ValorTexto(int posicao) const {
  if (posicao == 0) return QString();
  return PecaBruta(posicao).trimmed().toString();
}

// The values are read in place in the line; only a refusal copies the field.
double FonteDelimitada::ValorDecimal(int posicao) const {
  const QStringView peca = PecaBruta(posicao);
  if (peca.isEmpty()) return 0;
  double valor = 0;
  if (!os::TryStrToFloat(peca, valor))
    throw ErroLeitura(
        QStringLiteral("Posição: %1, O valor %2 da Posição não é do tipo Decimal.").arg(posicao).arg(peca.toString()));
  return valor;
}

std::optional<num::Decimal> FonteDelimitada::DecimalExato(const Coluna& c, int casas) {
  const QStringView peca = PecaBruta(c.posicao);
  if (peca.isEmpty()) return num::Decimal();
  return num::Decimal::DeTextoArredondado(peca, os::Regional().DecimalSeparator, casas);
}

TDateTime FonteDelimitada::ValorData(int posicao) const {
  const QStringView peca = PecaBruta(posicao);
  TDateTime valor = 0;
  if (!os::TryStrToDateTime(peca, valor))
    throw ErroLeitura(
        QStringLiteral("Posição: %1, O valor \"%2\" da Posição não é do tipo Data.").arg(posicao).arg(peca.toString()));
  return valor;
}

qint64 FonteDelimitada::ValorInteiro(int posicao) const {
  if (posicao == 0) return 0;
  const QStringView peca = PecaBruta(posicao);
  if (peca.isEmpty()) return 0;
  qint64 valor = 0;
  if (!os::TryStrToInt(peca, valor))
    throw ErroLeitura(
        QStringLiteral("Posição: %1, O valor \"%2\" da Posição não é do tipo Inteiro.").arg(posicao).arg(peca.toString()));
  return valor;
}

// ---- fixed-width lines ----------------------------------------------------------------------------------

FontePosicionada::FontePosicionada(const QString& arquivo) : leitor_(std::make_unique<LeitorLinhas>(arquivo)) {}

bool FontePosicionada::Proxima() {
  if (!leitor_ || !leitor_->Proxima(linha_)) return false;
  numero_ = leitor_->Linhas();
  return true;
}
qint64 FontePosicionada::Lido() const { return leitor_ ? leitor_->Lido() : 0; }
qint64 FontePosicionada::Total() const { return leitor_ ? leitor_->Tamanho() : 0; }

QString FontePosicionada::Fatia(const QString& linha, int inicio, int comprimento) {
  if (inicio <= 0) inicio = 1;
  if (comprimento <= 0 || inicio > linha.size()) return QString();
  return linha.mid(inicio - 1, comprimento);
}

QString FontePosicionada::FatiaLida(int inicio, int comprimento) const {
  const QString fatia = Fatia(linha_, inicio, comprimento);
  const qsizetype nulo = fatia.indexOf(QChar(u'\0'));
  if (nulo >= 0) RecusaNulo(numero_, static_cast<int>(std::max(inicio, 1) + nulo));
  return fatia;
}

QString FontePosicionada::ValorTexto(int inicio, int comprimento) const {
  return FatiaLida(inicio, comprimento).trimmed();
}

double FontePosicionada::ValorDecimal(int inicio, int comprimento) const {
  const QString fatia = ValorTexto(inicio, comprimento);
  if (fatia.isEmpty()) return 0;
  double valor = 0;
  if (!os::TryStrToFloat(fatia, valor))
    throw ErroLeitura(
        QStringLiteral("Coluna: %1, Tamanho: %2. O valor da coluna não é do tipo Decimal.").arg(inicio).arg(comprimento));
  return valor;
}

TDateTime FontePosicionada::ValorData(int inicio, int comprimento) const {
  TDateTime valor = 0;
  if (!os::TryStrToDateTime(ValorTexto(inicio, comprimento), valor))
    throw ErroLeitura(
        QStringLiteral("Coluna: %1, Tamanho: %2. O valor da coluna não é do tipo Data.").arg(inicio).arg(comprimento));
  return valor;
}

qint64 FontePosicionada::ValorInteiro(int inicio, int comprimento) const {
  qint64 valor = 0;
  if (!os::TryStrToInt(ValorTexto(inicio, comprimento), valor)) return -1;
  return valor;
}

std::optional<qint64> FontePosicionada::Inteiro(const Coluna& c) {
  qint64 valor = 0;
  if (!os::TryStrToInt(ValorTexto(c.posicao, c.comprimento), valor)) return std::nullopt;
  return valor;
}

// ---- workbook rows -----------------------------------------------------------------------------------------

FontePlanilha::FontePlanilha(xlsread::TXLSRead& xls, int aba, db::MemoryTable* planilha, std::vector<int> colunasPlanilha)
    : xls_(xls), aba_(aba), planilha_(planilha), colunasPlanilha_(std::move(colunasPlanilha)) {}

bool FontePlanilha::Proxima() {
  // The data ends at the first row whose first cell is absent.
  ++linha_;
  QVariant primeira;
  return linha_ < kMaxLinhasPlanilha && LendoPlanilha([&] { return xls_.ReadRow(aba_, 0, primeira, linha_); });
}

bool FontePlanilha::LeCelula(int coluna, QVariant& valor) {
  if (coluna < 0) return false;
  return LendoPlanilha([&] { return xls_.ReadRow(aba_, coluna, valor, linha_); });
}

bool FontePlanilha::Celula(const Coluna& c, QVariant& valor) {
  if (!LeCelula(c.indiceOrigem, valor)) return false;
  // The sheet's row number counts the header row.
  if (valor.typeId() == QMetaType::QString && TemNulo(valor.toString())) RecusaNulo(linha_ + 1, c.origem);
  return true;
}

QVariant FontePlanilha::Bruto(const Coluna& c) {
  QVariant valor;
  Celula(c, valor);
  return valor;
}

QString FontePlanilha::Texto(const Coluna& c) {
  QVariant valor;
  if (!Celula(c, valor)) return QString();
  return ComoTexto(valor).trimmed();
}

double FontePlanilha::Decimal(const Coluna& c) {
  QVariant valor;
  if (!Celula(c, valor)) return 0;
  if (valor.typeId() == QMetaType::Double) return valor.toDouble();
  const QString texto = ComoTexto(valor).trimmed();
  if (texto.isEmpty()) return 0;
  double numero = 0;
  if (!os::TryStrToFloat(texto, numero))
    throw ErroLeitura(QStringLiteral("Coluna: %1, Campo: %2. O valor %3 da coluna não é do tipo Decimal.")
                          .arg(c.indiceOrigem)
                          .arg(c.origem, texto));
  return numero;
}

TDateTime FontePlanilha::Data(const Coluna& c) {
  QVariant valor;
  if (!Celula(c, valor)) return 0;
  if (valor.typeId() == QMetaType::Double) return valor.toDouble();
  const QString texto = ComoTexto(valor).trimmed();
  if (texto.isEmpty()) return 0;
  TDateTime data = 0;
  const bool ok = texto.contains(QLatin1Char('/')) ? os::TryStrToDateTime(texto, data) : os::TryStrToFloat(texto, data);
  if (!ok)
    throw ErroLeitura(QStringLiteral("Coluna: %1, Campo: %2. O valor %3 da coluna não é do tipo Data e hora.")
                          .arg(c.indiceOrigem)
                          .arg(c.origem, texto));
  return data;
}

std::optional<qint64> FontePlanilha::Inteiro(const Coluna& c) {
  if (c.origem.trimmed().isEmpty()) return std::nullopt;
  QVariant valor;
  if (!Celula(c, valor)) return std::nullopt;
  if (valor.typeId() == QMetaType::Double) {
    // A whole number needs no trip through its text.
    const double d = valor.toDouble();
    if (d == static_cast<double>(static_cast<qint64>(d)) && d > -1e15 && d < 1e15) return static_cast<qint64>(d);
  }
  qint64 numero = 0;
  if (!os::TryStrToInt(ComoTexto(valor).trimmed(), numero)) return std::nullopt;
  return numero;
}

db::DataSet* FontePlanilha::DadosDaFormula() {
  if (!planilha_ || planilha_->FieldDefs.empty()) return nullptr;
  if (carregada_ == linha_) return planilha_;
  planilha_->Close();
  planilha_->Open();
  planilha_->Append();
  for (int i = 0; i < planilha_->FieldCount() && i < static_cast<int>(colunasPlanilha_.size()); ++i) {
    QVariant valor;
    if (!LeCelula(colunasPlanilha_[i], valor)) continue;
    db::Field& campo = planilha_->Fields(i);
    if (valor.typeId() == QMetaType::QString && TemNulo(valor.toString())) {
      planilha_->Cancel();
      RecusaNulo(linha_ + 1, campo.FieldName());
    }
    // Numbers of a date column are date serials.
    if (db::IsDateTimeType(campo.DataType()) && valor.typeId() == QMetaType::Double) campo.SetAsDateTime(valor.toDouble());
    else campo.SetValue(valor);
  }
  planilha_->Post();
  carregada_ = linha_;
  return planilha_;
}

}  // namespace importacao
