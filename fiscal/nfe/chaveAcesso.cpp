#include "fiscal/nfe/chaveAcesso.h"

#include "platform/Exception.h"

namespace {
namespace chaveAcesso {

QString Campo(qint64 valor, int largura, const char* nome) {
  const QString texto = QString::number(valor);
  if (valor < 0 || texto.size() > largura)
    throw Exception(QStringLiteral("Chave da NFE: o campo %1 (%2) não cabe em %3 dígitos.")
                        .arg(QString::fromLatin1(nome), texto)
                        .arg(largura));
  return texto.rightJustified(largura, QLatin1Char('0'));
}

bool SoDigitos(const QString& t) {
  for (QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

}  // namespace chaveAcesso
}  // namespace

int DigitoModulo11(const QString& digitos) {
  int soma = 0, peso = 2;
  for (qsizetype i = digitos.size() - 1; i >= 0; --i) {
    soma += digitos.at(i).digitValue() * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  const int resto = soma % 11;
  return resto < 2 ? 0 : 11 - resto;
}

QString MontaChaveNFe(const TCamposChaveNFe& c) {
  using namespace chaveAcesso;
  const QString cnpj = c.cnpj.trimmed();
  if (cnpj.size() != 14 || !SoDigitos(cnpj))
    throw Exception(QStringLiteral("Chave da NFE: o CNPJ do emitente (%1) deve ter 14 dígitos.").arg(cnpj));
  const QString modelo = c.modelo.trimmed();
  if (modelo.size() > 2 || !SoDigitos(modelo))
    throw Exception(QStringLiteral("Chave da NFE: o campo mod (%1) não cabe em 2 dígitos.").arg(modelo));
  QString chave = Campo(c.cUF, 2, "cUF") + c.dtNeg.toString(QStringLiteral("yyMM")) + cnpj +
                  modelo.rightJustified(2, QLatin1Char('0')) + Campo(c.serie, 3, "serie") +
                  Campo(c.numero, 9, "nNF");
  if (c.versaoNFe >= 401)
    chave += Campo(c.tipoEmissao, 1, "tpEmis") + Campo(c.codigo, 8, "cNF");
  else
    chave += Campo(c.codigo, 9, "cNF");
  return chave + QString::number(DigitoModulo11(chave));
}

bool ChaveNFeValida(const QString& chave) {
  return chave.size() == 44 && chaveAcesso::SoDigitos(chave) &&
         chave.at(43).digitValue() == DigitoModulo11(chave.left(43));
}

int LimiteCodigoNumerico(int versaoNFe) { return versaoNFe >= 401 ? 99999999 : 999999999; }
