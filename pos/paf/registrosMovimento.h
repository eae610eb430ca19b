#pragma once
// The records of the point of sale's movement file, one printer and period:
// R01 (identification, 310 characters), R02 (Z reduction, 101), R03
// (partial totaliser, 72), R04 (coupon, 191), R05 (coupon item, 268), R06
// (other document, 84) and R07 (payment, 106). Records in, lines out: the
// writers know no database. A record marked as altered outside the system
// has its marked field filled with "?".
#include <QDate>
#include <QString>
#include <QTime>

#include "platform/num/Decimal.h"

namespace paf {

// How a product's line is taxed on the coupon and in the fiscal files:
// under its rate (the reduced rate when it has one), or by its CODTRIB as
// exempt (30, 3, 4, 40), under substitution (60) or not taxed (41, and any
// other code without a rate). The printer is told the same kind as the
// files report, so that the Z's totalisers and the items agree.
enum class TTributacaoProduto { Tributado, Isento, Substituicao, NaoTributado };
TTributacaoProduto TributacaoProduto(num::Decimal aliquota, num::Decimal aliquotaReduzida, int codTrib);
// How a service's line (USOPROD "S") is taxed: under its ISS rate when it
// has one, else exempt when its CODTRIBISS is 6 (exempt from ISS) and not
// taxed otherwise; never substitution.
TTributacaoProduto TributacaoServico(num::Decimal aliquotaIss, int codTribIss);
// The rate a taxed line goes under: the reduced one when above 0.
inline num::Decimal AliquotaTributada(num::Decimal aliquota, num::Decimal aliquotaReduzida) {
  return aliquotaReduzida > num::Decimal() ? aliquotaReduzida : aliquota;
}

// The head every record from R02 on carries.
struct TCabecalhoMovimento {
  QString serie;
  QString modelo;
  int numUsuario = 0;
};

struct TRegR01 {
  QString serie, tipoEcf, marca, modelo, versaoSB;
  QDateTime instalacaoSB;  // invalid: the printer cannot say
  int nroCaixa = 0;
  QString cnpj, inscEstadual;
  QString desenvCnpj, desenvIE, desenvIM, desenvNome, aplicativo, versao, md5Aplicativo;
  QDate inicio, fim;
  bool marcado = false;           // printer, company or application altered
  bool contadorDivergente = false;  // a record counter diverges
};

struct TRegR02 {
  int contZ = 0, cooRedZ = 0, contReinicio = 0;
  QDate dtMov, dtEmissao;
  int hrEmissao = 0;
  num::Decimal vendaBruta;
  bool marcado = false;
};

struct TRegR03 {
  int contZ = 0;
  QString tributacao;
  num::Decimal valor;
  bool marcado = false;
};

struct TRegR04 {
  int ccf = 0, coo = 0;
  QDate dtEmissao;
  num::Decimal subtotal, desconto, acrescimo, total;
  bool cancelado = false;
  QString ordem;  // "D", "A" or blank
  QString nomeAdquirente, documentoAdquirente;
  bool marcado = false;
};

struct TRegR05 {
  int coo = 0, ccf = 0, sequencia = 0, codProd = 0;
  QString descricao;
  num::Decimal quantidade;
  QString unidade;
  num::Decimal vlrUnitario, desconto, acrescimo, liquido;
  QString totalizador;
  bool cancelado = false;
  bool producaoPropria = false;  // "P": USOPROD "S" or "V"
  int decQtd = 0, decVlr = 2;
  bool marcado = false;
};

struct TRegR06 {
  int coo = 0, gnf = 0, grg = 0, cdc = 0;
  QString tipo;
  QDate dtEmissao;
  int hrEmissao = 0;
  bool marcado = false;
};

struct TRegR07 {
  int coo = 0, ccf = 0, gnf = 0;
  QString forma;
  num::Decimal valor;
  bool estornado = false;
  num::Decimal vlrEstorno;
  bool marcado = false;
};

QString LinhaR01(const TRegR01& r);
QString LinhaR02(const TCabecalhoMovimento& c, const TRegR02& r);
QString LinhaR03(const TCabecalhoMovimento& c, const TRegR03& r);
QString LinhaR04(const TCabecalhoMovimento& c, const TRegR04& r);
QString LinhaR05(const TCabecalhoMovimento& c, const TRegR05& r);
QString LinhaR06(const TCabecalhoMovimento& c, const TRegR06& r);
QString LinhaR07(const TCabecalhoMovimento& c, const TRegR07& r);

// The file's name: the national identification (6, zeros on the left), the
// serial's last 14 characters, the date ddMMyyyy and ".TXT".
QString NomeArquivoMovimento(const QString& codNacional, const QString& serie, const QDate& data);

}  // namespace paf
