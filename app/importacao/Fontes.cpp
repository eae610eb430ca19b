#include <QVariant>

#include "app/dmLodvar.h"
#include "app/importacao/Fonte.h"
#include "app/xlsread/XLSRead.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Codec.h"
#include "platform/os/Regional.h"

namespace importacao {

namespace {

constexpr qsizetype kBloco = 1 << 20;
constexpr int kMaxLinhasPlanilha = 65536;  // rows of a sheet in an Excel 97-2003 workbook

bool EhBrancoOuControle(QChar c) { return c.unicode() <= ' '; }

}  // namespace

QString ComoTexto(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QString();
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return os::FloatToStr(v.toDouble());
    case QMetaType::QDateTime: return os::DateTimeToStr(os::FromQDateTime(v.toDateTime()));
    case QMetaType::QDate: return os::DateToStr(os::FromQDate(v.toDate()));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
  }
}

// ---- lines of a text file ---------------------------------------------------------------------------

LeitorLinhas::LeitorLinhas(const QString& arquivo) : arquivo_(arquivo) {
  if (!arquivo_.open(QIODevice::ReadOnly))
    throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Abrir, arquivo, arquivo_));
  tamanho_ = arquivo_.size();
}

bool LeitorLinhas::Enche() {
  if (fim_) return false;
  bloco_.remove(0, inicio_);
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
    const qsizetype nl = bloco_.indexOf('\n', procura);
    if (nl >= 0) {
      qsizetype fim = nl;
      if (fim > inicio_ && bloco_[fim - 1] == '\r') --fim;
      linha = os::FromCp1252(bloco_.constData() + inicio_, fim - inicio_);
      lido_ += (fim - inicio_) + 2;
      inicio_ = nl + 1;
      return true;
    }
    // Refilling moves the unread bytes to the start of the block.
    const qsizetype visto = bloco_.size() - inicio_;
    if (!Enche()) break;
    procura = visto;
  }
  if (inicio_ >= bloco_.size()) return false;
  qsizetype fim = bloco_.size();
  if (fim > inicio_ && bloco_[fim - 1] == '\r') --fim;
  linha = os::FromCp1252(bloco_.constData() + inicio_, fim - inicio_);
  lido_ += (fim - inicio_) + 2;
  inicio_ = bloco_.size();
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
  return true;
}

qint64 FonteDelimitada::Lido() const { return leitor_ ? leitor_->Lido() : 0; }
qint64 FonteDelimitada::Total() const { return leitor_ ? leitor_->Tamanho() : 0; }

void FonteDelimitada::DefineLinha(const QString& linha) {
  linha_ = linha;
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
  if (i < 0 || i >= static_cast<int>(campos_.size()))
    throw Exception(QStringLiteral("Índice da lista fora dos limites (%1)").arg(i));
  return QStringView(linha_).mid(campos_[i].first, campos_[i].second);
}

QString FonteDelimitada::Peca(int posicao) const { return PecaBruta(posicao).toString(); }

void FonteDelimitada::Confere(const Coluna& c) {
  if (c.posicao != 0) PecaBruta(c.posicao);
}

QString FonteDelimitada::ValorTexto(int posicao) const {
  if (posicao == 0) return QString();
  return PecaBruta(posicao).trimmed().toString();
}

double FonteDelimitada::ValorDecimal(int posicao) const {
  const QString peca = Peca(posicao);
  if (peca.isEmpty()) return 0;
  double valor = 0;
  if (!os::TryStrToFloat(peca, valor))
    throw ErroLeitura(QStringLiteral("Posição: %1, O valor %2 da Posição não é do tipo Decimal.").arg(posicao).arg(peca));
  return valor;
}

TDateTime FonteDelimitada::ValorData(int posicao) const {
  const QString peca = Peca(posicao);
  TDateTime valor = 0;
  if (!os::TryStrToDateTime(peca, valor))
    throw ErroLeitura(QStringLiteral("Posição: %1, O valor \"%2\" da Posição não é do tipo Data.").arg(posicao).arg(peca));
  return valor;
}

qint64 FonteDelimitada::ValorInteiro(int posicao) const {
  if (posicao == 0) return 0;
  const QString peca = Peca(posicao);
  if (peca.isEmpty()) return 0;
  qint64 valor = 0;
  if (!os::TryStrToInt(peca, valor))
    throw ErroLeitura(QStringLiteral("Posição: %1, O valor \"%2\" da Posição não é do tipo Inteiro.").arg(posicao).arg(peca));
  return valor;
}

// ---- fixed-width lines ----------------------------------------------------------------------------------

FontePosicionada::FontePosicionada(const QString& arquivo) : leitor_(std::make_unique<LeitorLinhas>(arquivo)) {}

bool FontePosicionada::Proxima() { return leitor_ && leitor_->Proxima(linha_); }
qint64 FontePosicionada::Lido() const { return leitor_ ? leitor_->Lido() : 0; }
qint64 FontePosicionada::Total() const { return leitor_ ? leitor_->Tamanho() : 0; }

QString FontePosicionada::Fatia(const QString& linha, int inicio, int comprimento) {
  if (inicio <= 0) inicio = 1;
  if (comprimento <= 0 || inicio > linha.size()) return QString();
  return linha.mid(inicio - 1, comprimento);
}

QString FontePosicionada::ValorTexto(int inicio, int comprimento) const {
  return Fatia(linha_, inicio, comprimento).trimmed();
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
  return linha_ < kMaxLinhasPlanilha && xls_.ReadRow(aba_, 0, primeira, linha_);
}

bool FontePlanilha::LeCelula(int coluna, QVariant& valor) {
  if (coluna < 0) return false;
  return xls_.ReadRow(aba_, coluna, valor, linha_);
}

QVariant FontePlanilha::Bruto(const Coluna& c) {
  QVariant valor;
  LeCelula(c.indiceOrigem, valor);
  return valor;
}

QString FontePlanilha::Texto(const Coluna& c) {
  QVariant valor;
  if (!LeCelula(c.indiceOrigem, valor)) return QString();
  return ComoTexto(valor).trimmed();
}

double FontePlanilha::Decimal(const Coluna& c) {
  QVariant valor;
  if (!LeCelula(c.indiceOrigem, valor)) return 0;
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
  if (!LeCelula(c.indiceOrigem, valor)) return 0;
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
  if (!LeCelula(c.indiceOrigem, valor)) return std::nullopt;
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
    if (!xls_.ReadRow(aba_, colunasPlanilha_[i], valor, linha_)) continue;
    db::Field& campo = planilha_->Fields(i);
    // Numbers of a date column are date serials.
    if (db::IsDateTimeType(campo.DataType()) && valor.typeId() == QMetaType::Double) campo.SetAsDateTime(valor.toDouble());
    else campo.SetValue(valor);
  }
  planilha_->Post();
  carregada_ = linha_;
  return planilha_;
}

}  // namespace importacao
