#include "platform/devices/EcfSimulado.h"

#include <algorithm>

#include <QDir>
#include <QFile>

#include "platform/os/Codec.h"

namespace dispositivos {

TEcfSimulado& TEcfSimulado::Padrao() {
  static TEcfSimulado ecf;
  return ecf;
}

void TEcfSimulado::Limpa() { *this = TEcfSimulado(); }

void TEcfSimulado::Programa(const QString& funcao, int codigo, int vezes) {
  for (int i = 0; i < vezes; ++i) roteiro_[funcao].append(codigo);
}

QStringList TEcfSimulado::NomesChamados() const {
  QStringList nomes;
  for (const Chamada& c : Chamadas) nomes << c.funcao;
  return nomes;
}

int TEcfSimulado::Retorno(const QString& funcao) {
  auto it = roteiro_.find(funcao);
  if (it != roteiro_.end() && !it->isEmpty()) {
    const int codigo = it->takeFirst();
    if (it->isEmpty()) roteiro_.erase(it);
    return codigo;
  }
  return Ligada ? 1 : 0;
}

void TEcfSimulado::Registra(const QString& funcao, const QStringList& textos) { Chamadas.append({funcao, textos}); }

void TEcfSimulado::Imprime(const QStringList& linhas) {
  Impressao << linhas;
  if (ArquivoImpressao.isEmpty()) return;
  for (const QString& l : linhas) os::AppendTextLine(ArquivoImpressao, l);
}

void TEcfSimulado::EscreveArquivo(const QString& nome, const QString& texto) const {
  if (PastaArquivos.isEmpty()) return;
  QDir().mkpath(PastaArquivos);
  QFile f(QDir(PastaArquivos).filePath(nome));
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(os::ToCp1252(texto));
}

QDateTime TEcfSimulado::Agora() const { return DataHora.isValid() ? DataHora : QDateTime::currentDateTime(); }

int TEcfSimulado::Flags() const {
  int f = 0;
  if (CupomAberto) f |= 1;
  if (FechamentoIniciado) f |= 2;
  if (ReducaoZHoje) f |= 8;
  if (PodeCancelar) f |= 32;
  return f;
}

void TEcfSimulado::FechaDocumento() {
  CupomAberto = false;
  FechamentoIniciado = false;
  SubTotal = {};
}

}  // namespace dispositivos

namespace dispositivos {

namespace {

using num::Decimal;

QString Numeros(qint64 v, int largura) { return QString::number(v).rightJustified(largura, QLatin1Char('0')); }
QString Centavos(Decimal v, int largura) { return Numeros(v.EmUnidades(2), largura); }
QString Texto(const QString& t, int largura) { return t.left(largura).leftJustified(largura, QLatin1Char(' ')); }
QString Data(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("00000000"); }

// The totaliser of an item's tax text: "01" is the first rate of the table;
// "II", "FF", "NN" and the services' "SI", "SF", "SN".
QString Totalizador(const QStringList& aliquotas, const QString& tributo) {
  bool numero = false;
  const int i = tributo.toInt(&numero);
  if (numero) return i >= 1 && i <= aliquotas.size() ? aliquotas.at(i - 1) : tributo;
  if (tributo.size() == 2 && tributo.at(0) == QLatin1Char('S')) return QString(tributo.at(1)) + QLatin1Char('S');
  return tributo.left(1);
}

}  // namespace

void TEcfSimulado::VendeItemDia(const QString& tributo, Decimal bruto, Decimal acrescimo, Decimal desconto) {
  if (!DiaAtual.Movimento.isValid()) DiaAtual.Movimento = Agora().date();
  const Decimal liquido = bruto + acrescimo - desconto;
  CupomTotalizadores[Totalizador(Aliquotas, tributo)] += liquido;
  CupomBruto += bruto;
  DiaAtual.VendaBruta += bruto;
  DiaAtual.Descontos += desconto;
  DiaAtual.Acrescimos += acrescimo;
  GrandeTotal += bruto + acrescimo;
}

void TEcfSimulado::AjustaCupomDia(Decimal ajuste) {
  if (ajuste.Zero()) return;
  Decimal total;
  for (const Decimal v : CupomTotalizadores) total += v;
  if (total.Zero()) return;
  QList<QString> ordem = CupomTotalizadores.keys();
  QMap<QString, Decimal> partes;
  if (ajuste < Decimal()) {
    // A discount is shared as the system shares a coupon's discount over
    // its items: a percentage of the gross cut to two places, each rate's
    // share cut to cents, the rates by ascending value and the last one
    // taking what is left. The Z per rate then equals the coupon's items
    // per rate.
    const Decimal desconto = -ajuste;
    const Decimal percentual = Decimal::De(desconto.Valor() / total.Valor() * 100).Trunca(2);
    std::stable_sort(ordem.begin(), ordem.end(),
                     [&](const QString& a, const QString& b) { return CupomTotalizadores[a] < CupomTotalizadores[b]; });
    Decimal repartido;
    for (const QString& k : ordem) {
      partes[k] = CupomTotalizadores[k].Percentual(percentual).Trunca(2);
      repartido += partes[k];
    }
    partes[ordem.last()] += desconto - repartido;
    for (const QString& k : ordem) CupomTotalizadores[k] -= partes[k];
    DiaAtual.Descontos += desconto;
    return;
  }
  // A surcharge: each rate its share, the last one what is left.
  Decimal repartido;
  for (int n = 0; n < ordem.size(); ++n) {
    Decimal& v = CupomTotalizadores[ordem[n]];
    const Decimal parte = n + 1 == ordem.size() ? ajuste - repartido : (ajuste * v / total).Arredonda(2);
    v += parte;
    repartido += parte;
  }
  DiaAtual.Acrescimos += ajuste;
  GrandeTotal += ajuste;
}

void TEcfSimulado::FechaCupomDia() {
  for (auto it = CupomTotalizadores.cbegin(); it != CupomTotalizadores.cend(); ++it)
    DiaAtual.Totalizadores[it.key()] += it.value();
  UltimoCupomTotalizadores = CupomTotalizadores;
  CupomTotalizadores.clear();
  CupomBruto = {};
  DiaAtual.COOFinal = COO;
}

void TEcfSimulado::CancelaCupomDia() {
  if (CupomAberto) {
    // An open coupon: what it registered is cancelled and never counted.
    for (const Decimal v : CupomTotalizadores) DiaAtual.Cancelamentos += v;
    CupomTotalizadores.clear();
    CupomBruto = {};
  } else {
    for (auto it = UltimoCupomTotalizadores.cbegin(); it != UltimoCupomTotalizadores.cend(); ++it) {
      DiaAtual.Totalizadores[it.key()] -= it.value();
      DiaAtual.Cancelamentos += it.value();
    }
    UltimoCupomTotalizadores.clear();
  }
  DiaAtual.COOFinal = COO;
}

void TEcfSimulado::ReducaoZDia() {
  Dia d = DiaAtual;
  if (!d.Movimento.isValid()) d.Movimento = Agora().date();
  if (d.COOInicial == 0) d.COOInicial = COO;
  d.COOFinal = COO;
  d.CRZ = CRZ;
  d.CRO = CRO;
  d.COOReducao = COO;
  d.Emissao = Agora();
  d.GrandeTotal = GrandeTotal;
  UltimoDia = d;
  DiaAtual = Dia();
  UltimoCupomTotalizadores.clear();
}

QStringList TEcfSimulado::RegistrosTipo60Dia() const {
  const Dia& d = UltimoDia;
  if (d.CRZ == 0) return {};
  const QString data = Data(d.Movimento), serie = Texto(NumeroSerie, 20);
  QStringList r;
  r << QStringLiteral("60M") + data + serie + Numeros(1, 3) + QStringLiteral("2D") + Numeros(d.COOInicial, 6) +
           Numeros(d.COOFinal, 6) + Numeros(d.CRZ, 6) + Numeros(d.CRO, 3) + Centavos(d.VendaBruta, 16) +
           Centavos(d.GrandeTotal, 16) + QString(37, QLatin1Char(' '));
  auto a = [&](const QString& codigo, Decimal valor) {
    if (valor.Zero()) return;
    r << QStringLiteral("60A") + data + serie + Texto(codigo, 4) + Centavos(valor, 12) + QString(79, QLatin1Char(' '));
  };
  for (auto it = d.Totalizadores.cbegin(); it != d.Totalizadores.cend(); ++it) {
    const QString& c = it.key();
    // Rates by their four digits; the others by their letter.
    a(c.size() == 5 && c.at(0) == QLatin1Char('T') ? c.mid(1) : c.startsWith(QLatin1Char('S')) ? QStringLiteral("ISS") : c,
      it.value());
  }
  a(QStringLiteral("CANC"), d.Cancelamentos);
  a(QStringLiteral("DESC"), d.Descontos);
  return r;
}

QStringList TEcfSimulado::ArquivoEletronicoDia() const {
  const Dia& d = UltimoDia;
  if (d.CRZ == 0) return {};
  const QString serie = Texto(NumeroSerie, 20), modelo = Texto(Modelo, 20);
  const QDateTime instalacao = QDateTime::fromString(DataHoraSoftwareBasico, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  QStringList r;
  r << QStringLiteral("E01") + serie + QLatin1Char(' ') + Texto(Tipo, 7) + Texto(Marca, 20) + modelo +
           Texto(QStringLiteral("01.00.00"), 10) + Data(instalacao.date()) +
           (instalacao.isValid() ? instalacao.toString(QStringLiteral("HHmmss")) : QStringLiteral("000000")) + Numeros(1, 3) +
           QString(14, QLatin1Char('0')) + QStringLiteral("TDM") + Numeros(d.CRZ, 6) + Numeros(d.CRZ, 6) +
           Data(d.Movimento) + Data(d.Movimento) + Texto(QStringLiteral("01.00.00"), 8) + Texto(QStringLiteral("PAF"), 15);
  const QString cabeca = serie + QLatin1Char(' ') + modelo + Numeros(1, 2) + Numeros(d.CRZ, 6);
  r << QStringLiteral("E12") + cabeca + Numeros(d.COOReducao, 6) + Numeros(d.CRO, 6) + Data(d.Movimento) +
           Data(d.Emissao.date()) + d.Emissao.toString(QStringLiteral("HHmmss")) + Centavos(d.VendaBruta, 14) +
           QLatin1Char('N');
  auto e13 = [&](const QString& codigo, Decimal valor) {
    r << QStringLiteral("E13") + cabeca + Texto(codigo, 7) + Centavos(valor, 13);
  };
  for (auto it = d.Totalizadores.cbegin(); it != d.Totalizadores.cend(); ++it) {
    const QString& c = it.key();
    const int indice = static_cast<int>(Aliquotas.indexOf(c)) + 1;
    if (indice > 0) e13(Numeros(indice, 2) + c, it.value());
    else e13(c + QLatin1Char('1'), it.value());
  }
  if (!d.Cancelamentos.Zero()) e13(QStringLiteral("Can-T"), d.Cancelamentos);
  if (!d.Descontos.Zero()) e13(QStringLiteral("DT"), d.Descontos);
  if (!d.Acrescimos.Zero()) e13(QStringLiteral("AT"), d.Acrescimos);
  return r;
}

QString TEcfSimulado::NomeArquivoEletronicoDia() const {
  static const QString letras = QStringLiteral("123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const QDate m = UltimoDia.Movimento.isValid() ? UltimoDia.Movimento : Agora().date();
  return QStringLiteral("BE") + LetraModeloPAF + NumeroSerie.right(5) + QLatin1Char('.') + letras.at(m.day() - 1) +
         letras.at(m.month() - 1) + letras.at(m.year() % 100 - 1);
}

}  // namespace dispositivos
