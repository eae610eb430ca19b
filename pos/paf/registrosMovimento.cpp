/*
 * Turns the movement records into fixed-width lines, one writer per record type, and decides how
 * products and services are taxed. Each writer appends its fields in layout order, so a changed
 * width or a swapped call shifts everything after it. R02 to R07 begin with the shared head from
 * Cabecalho; R01 lays out its own because it has other fields between serial and model. The mark
 * of an altered record is carried by the fill character of a text field, so it never changes the
 * line's length.
 */
#include "pos/paf/registrosMovimento.h"

#include "base/linhaFixa.h"
#include "base/rotinas.h"

namespace registrosMovimento {

const QChar kBranco = QLatin1Char(' ');
const QChar kZero = QLatin1Char('0');
const QChar kMarca = QLatin1Char('?');

// The head takes 46 characters: type 3, serial 20, blank 1, model 20, user 2.
TLinhaFixa Cabecalho(const char* tipo, const paf::TCabecalhoMovimento& c, bool marcado) {
  TLinhaFixa l(QString::fromLatin1(tipo));
  l.Texto(c.serie, 20).Brancos(1).Texto(c.modelo, 20, marcado ? kMarca : kBranco).Numero(c.numUsuario, 2);
  return l;
}

}  // namespace registrosMovimento

using namespace registrosMovimento;

paf::TTributacaoProduto paf::TributacaoProduto(num::Decimal aliquota, num::Decimal aliquotaReduzida, int codTrib) {
  // These codes outrank the normal rate but not a reduced one. With code 60, a rate of 18 still
  // gives Substituicao, while a reduced rate of 7 gives Tributado. Code 41 matches no later test
  // and ends as NaoTributado.
  const bool fixo = codTrib == 41 || codTrib == 30 || codTrib == 3 || codTrib == 4 || codTrib == 40 || codTrib == 60;
  if (aliquotaReduzida > num::Decimal() || (aliquota > num::Decimal() && !fixo)) return TTributacaoProduto::Tributado;
  if (codTrib == 30 || codTrib == 3 || codTrib == 4 || codTrib == 40) return TTributacaoProduto::Isento;
  if (codTrib == 60) return TTributacaoProduto::Substituicao;
  return TTributacaoProduto::NaoTributado;
}

paf::TTributacaoProduto paf::TributacaoServico(num::Decimal aliquotaIss, int codTribIss) {
  if (aliquotaIss > num::Decimal()) return TTributacaoProduto::Tributado;
  return codTribIss == 6 ? TTributacaoProduto::Isento : TTributacaoProduto::NaoTributado;
}

QString paf::LinhaR01(const TRegR01& r) {
  TLinhaFixa l(QStringLiteral("R01"));
  l.Texto(r.serie, 20).Brancos(1).Texto(r.tipoEcf, 7).Texto(r.marca, 20).Texto(r.modelo, 20, r.marcado ? kMarca : kBranco);
  l.Texto(r.versaoSB, 10);
  // The blanks stand in for date (8) and time (6), so the line keeps its 310 characters when the
  // printer cannot say.
  if (r.instalacaoSB.isValid())
    l.Data(r.instalacaoSB.date()).Hora(r.instalacaoSB.time());
  else
    l.Brancos(14);
  l.Numero(r.nroCaixa, 3).TextoEsquerda(r.cnpj, 14, kZero).Texto(r.inscEstadual, 14, kZero);
  l.TextoEsquerda(r.desenvCnpj, 14, kZero).TextoEsquerda(r.desenvIE, 14, kZero).TextoEsquerda(r.desenvIM, 14, kZero);
  // A second, independent mark: diverging counters show in the developer's name, while r.marcado
  // shows in the model.
  l.Texto(r.desenvNome, 40, r.contadorDivergente ? kMarca : kBranco).Texto(r.aplicativo, 40).Texto(r.versao, 10);
  l.Texto(r.md5Aplicativo, 32).Data(r.inicio).Data(r.fim).Texto(QStringLiteral("0113"), 4);
  return l.Linha();
}

QString paf::LinhaR02(const TCabecalhoMovimento& c, const TRegR02& r) {
  TLinhaFixa l = Cabecalho("R02", c, r.marcado);
  l.Numero(r.contZ, 6).Numero(r.cooRedZ, 6).Numero(r.contReinicio, 6).Data(r.dtMov).Data(r.dtEmissao);
  l.Numero(r.hrEmissao, 6).Valor(r.vendaBruta, 14).Texto(QStringLiteral("S"), 1);
  return l.Linha();
}

QString paf::LinhaR03(const TCabecalhoMovimento& c, const TRegR03& r) {
  TLinhaFixa l = Cabecalho("R03", c, r.marcado);
  // A numeric code is a rate and gets the prefix, so "1800" becomes "01T1800" and fills the 7
  // characters; other codes go out as they are.
  const QString codigo = EhNumero(r.tributacao) ? QStringLiteral("01T") + r.tributacao : r.tributacao;
  l.Numero(r.contZ, 6).Texto(codigo, 7).Valor(r.valor, 13);
  return l.Linha();
}

QString paf::LinhaR04(const TCabecalhoMovimento& c, const TRegR04& r) {
  TLinhaFixa l = Cabecalho("R04", c, r.marcado);
  l.Numero(r.ccf, 6).Numero(r.coo, 6).Data(r.dtEmissao).Valor(r.subtotal, 14);
  // The "V" appears only beside an amount other than zero; otherwise its place is still filled, to
  // hold the columns.
  l.Valor(r.desconto, 13).Texto(r.desconto.Zero() ? QString() : QStringLiteral("V"), 1);
  l.Valor(r.acrescimo, 13).Texto(r.acrescimo.Zero() ? QString() : QStringLiteral("V"), 1);
  l.Valor(r.total, 14).Texto(BoolToSN(r.cancelado), 1).Zeros(13).Texto(r.ordem, 1);
  l.Texto(r.nomeAdquirente, 40).TextoEsquerda(r.documentoAdquirente, 14, kZero);
  return l.Linha();
}

QString paf::LinhaR05(const TCabecalhoMovimento& c, const TRegR05& r) {
  TLinhaFixa l = Cabecalho("R05", c, r.marcado);
  l.Numero(r.coo, 6).Numero(r.ccf, 6).Numero(r.sequencia, 3).Numero(r.codProd, 14).Texto(r.descricao, 100);
  l.Quantidade(r.quantidade, r.decQtd, 7).Texto(r.unidade, 3).Valor(r.vlrUnitario, 8);
  // Discount and surcharge go out without sign, so -2.50 and 2.50 give the same field.
  l.Valor(r.desconto.Abs(), 8).Valor(r.acrescimo.Abs(), 8).Valor(r.liquido, 14).Texto(r.totalizador, 7);
  l.Texto(BoolToSN(r.cancelado), 1).Zeros(7).Zeros(13).Zeros(13).Texto(QStringLiteral("T"), 1);
  // decQtd is written here as well as used for the quantity above, so a reader can tell how that
  // number is scaled.
  l.Texto(r.producaoPropria ? QStringLiteral("P") : QStringLiteral("T"), 1).Numero(r.decQtd, 1).Numero(r.decVlr, 1);
  return l.Linha();
}

QString paf::LinhaR06(const TCabecalhoMovimento& c, const TRegR06& r) {
  TLinhaFixa l = Cabecalho("R06", c, r.marcado);
  l.Numero(r.coo, 6).Numero(r.gnf, 6).Numero(r.grg, 6).Numero(r.cdc, 4).Texto(r.tipo, 2).Data(r.dtEmissao);
  l.Numero(r.hrEmissao, 6);
  return l.Linha();
}

QString paf::LinhaR07(const TCabecalhoMovimento& c, const TRegR07& r) {
  TLinhaFixa l = Cabecalho("R07", c, r.marcado);
  l.Numero(r.coo, 6).Numero(r.ccf, 6).Numero(r.gnf, 6).Texto(r.forma, 15).Valor(r.valor, 13);
  // The reversed amount counts only when the payment is flagged as reversed; otherwise zero is
  // written, whatever vlrEstorno holds.
  l.Texto(BoolToSN(r.estornado), 1).Valor(r.estornado ? r.vlrEstorno : num::Decimal(), 13);
  return l.Linha();
}

// The parts are joined without separators: code "1234", serial "AB0000000012345678" and 5 March
// 2024 give "0012340000001234567805032024.TXT".
QString paf::NomeArquivoMovimento(const QString& codNacional, const QString& serie, const QDate& data) {
  return PreencheEsquerda(codNacional.trimmed(), 6, kZero) + CopiaDireita(serie.trimmed(), 14) +
         data.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".TXT");
}
