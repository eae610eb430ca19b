#include "fiscal/efd/registrosEFD.h"

#include <stdexcept>

namespace efd {

namespace registrosEFD {

QString Ultimos(const QString& texto, int n) { return texto.size() <= n ? texto : texto.right(n); }

QString ZerosEsquerda(const QString& texto, int n) { return texto.rightJustified(n, QLatin1Char('0')); }

}  // namespace registrosEFD

TabelaRegistro::TabelaRegistro(QString reg, QVector<Campo> campos) : reg_(std::move(reg)), campos_(std::move(campos)) {
  if (campos_.isEmpty() || campos_.front().nome != QLatin1String("REG"))
    campos_.prepend(Campo{QStringLiteral("REG"), Forma::Texto, 4, true});
}

int TabelaRegistro::Indice(const QString& nome) const {
  for (int i = 0; i < campos_.size(); ++i)
    if (campos_[i].nome == nome) return i;
  return -1;
}

int TabelaRegistro::Acrescenta() {
  linhas_.append(QVector<std::optional<ValorCampo>>(campos_.size()));
  const int linha = Linhas() - 1;
  linhas_[linha][0] = ValorCampo(reg_);
  return linha;
}

void TabelaRegistro::Define(int linha, const QString& campo, ValorCampo valor) {
  const int i = Indice(campo);
  if (i < 0 || linha < 0 || linha >= Linhas())
    throw std::invalid_argument(("registro " + reg_ + " sem o campo " + campo).toStdString());
  const Campo& c = campos_[i];
  if (c.forma == Forma::Texto && c.tamanho > 0)
    if (auto* s = std::get_if<QString>(&valor); s && s->size() > c.tamanho) *s = s->left(c.tamanho);
  linhas_[linha][i] = std::move(valor);
}

void TabelaRegistro::Reordena(const QVector<int>& ordem) {
  QVector<QVector<std::optional<ValorCampo>>> novas;
  novas.reserve(ordem.size());
  for (const int i : ordem) novas.append(linhas_[i]);
  linhas_ = std::move(novas);
}

std::optional<ValorCampo> TabelaRegistro::Valor(int linha, const QString& campo) const {
  const int i = Indice(campo);
  if (i < 0 || linha < 0 || linha >= Linhas()) return std::nullopt;
  return linhas_[linha][i];
}

num::Decimal TabelaRegistro::Quantia(int linha, const QString& campo) const {
  const auto v = Valor(linha, campo);
  const num::Decimal* d = v ? std::get_if<num::Decimal>(&*v) : nullptr;
  return d ? *d : num::Decimal();
}

QString TabelaRegistro::TextoDe(int linha, const QString& campo) const {
  const int i = Indice(campo);
  if (i < 0 || linha < 0 || linha >= Linhas() || !linhas_[linha][i]) return {};
  return FormataCampo(campos_[i], *linhas_[linha][i]);
}

QString TabelaRegistro::Linha(int linha) const {
  QString s = QStringLiteral("|");
  for (int i = 0; i < campos_.size(); ++i) {
    const Campo& c = campos_[i];
    if (!c.visivel || c.nome == QLatin1String("CHAVE")) continue;
    if (linhas_[linha][i]) s += FormataCampo(c, *linhas_[linha][i]);
    s += QLatin1Char('|');
  }
  return s;
}

QString FormataCampo(const Campo& campo, const ValorCampo& valor) {
  if (const auto* d = std::get_if<QDate>(&valor)) return d->isValid() ? d->toString(QStringLiteral("ddMMyyyy")) : QString();
  if (const auto* s = std::get_if<QString>(&valor))
    return LimpaTexto(*s, campo.forma == Forma::Texto ? campo.tamanho : 0);
  num::Decimal n;
  if (const auto* i = std::get_if<qint64>(&valor))
    n = num::Decimal::Inteiro(*i);
  else
    n = std::get<num::Decimal>(valor);
  switch (campo.forma) {
    case Forma::Valor:
      return FormataValor(n, campo.tamanho);
    case Forma::Codigo: {
      const QString t = n.Arredonda(0).Texto(0);
      if (t.startsWith(QLatin1Char('-'))) return QLatin1Char('-') + registrosEFD::ZerosEsquerda(t.mid(1), campo.tamanho);
      return registrosEFD::ZerosEsquerda(t, campo.tamanho);
    }
    case Forma::Inteiro:
      return n.Arredonda(0).Texto(0);
    default:
      return FormataNumeroGeral(n);
  }
}

QString FormataValor(num::Decimal valor, int casas) {
  return valor.ArredondaLonge(casas).Texto(casas).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString FormataNumeroGeral(num::Decimal valor) {
  if (valor.Zero()) return QStringLiteral("0");
  return valor.Texto(-1).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString LimpaTexto(const QString& texto, int tamanho) {
  QString s = tamanho > 0 ? texto.left(tamanho) : texto;
  for (QChar& c : s)
    if (c == QLatin1Char('|') || c.category() == QChar::Other_Control) c = QLatin1Char(' ');
  return s;
}

QString RemoveQuebrasLinha(const QString& texto) {
  QString s = texto;
  s.remove(QLatin1Char('\r'));
  s.remove(QLatin1Char('\n'));
  return s;
}

QString SoNumeros(const QString& texto) {
  QString s;
  for (QChar c : texto)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) s += c;
  return s;
}

QString FormataTelefone(const QString& texto, int tamanho, int indiceVersao) {
  using namespace registrosEFD;
  QString digitos = SoNumeros(texto);
  while (digitos.startsWith(QLatin1Char('0'))) digitos.remove(0, 1);
  // No phone (nothing or only zeros stored): an empty field.
  if (digitos.isEmpty()) return QString();
  if (indiceVersao >= 5) {
    // Area code and number, digits only, at most 11 (2 + 9): the leading
    // zeros of a long-distance or country prefix are not part of it, nor is
    // the country code 55 before a full number.
    if (digitos.size() > 11 && digitos.startsWith(QLatin1String("55"))) digitos.remove(0, 2);
    return Ultimos(digitos, 11);
  }
  const QString area = ZerosEsquerda(Ultimos(SoNumeros(texto.left(4)), 2), 4);
  QString numero;
  if (tamanho == 13 && texto.size() == 13)
    numero = ZerosEsquerda(Ultimos(SoNumeros(texto.mid(4, 9)), 9), 9);
  else
    numero = ZerosEsquerda(Ultimos(SoNumeros(texto.mid(4, 8)), 8), 8);
  const QString r = area + numero;
  return indiceVersao < 5 ? Ultimos(r, 10) : r;
}

num::Decimal CustoInventario(num::Decimal custo, num::Decimal qtdEstoque) {
  if (qtdEstoque <= num::Decimal()) return {};
  return custo.Dividido(qtdEstoque).Trunca(6);
}

QStringList VersoesLayout() {
  return {QStringLiteral("001 - Versão 100 - Início 01/01/2008"), QStringLiteral("002 - Versão 101 - Início 01/01/2009"),
          QStringLiteral("003 - Versão 102 - Início 01/01/2010"), QStringLiteral("004 - Versão 103 - Início 01/01/2011"),
          QStringLiteral("005 - Versão 104 - Início 01/01/2012"), QStringLiteral("006 - Versão 105 - Início 01/07/2012")};
}

int IndiceVersao(const QDate& primeiroDia) {
  static const QDate inicios[] = {QDate(2009, 1, 1), QDate(2010, 1, 1), QDate(2011, 1, 1), QDate(2012, 1, 1),
                                  QDate(2012, 7, 1)};
  int indice = 0;
  for (const QDate& d : inicios)
    if (primeiroDia >= d) ++indice;
  return indice;
}

int CodigoVersao(int indice) {
  const QStringList versoes = VersoesLayout();
  if (indice < 0 || indice >= versoes.size()) return 1;
  bool ok = false;
  const int n = versoes[indice].left(3).toInt(&ok);
  return ok ? n : 1;
}

}  // namespace efd
