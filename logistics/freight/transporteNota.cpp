#include "logistics/freight/transporteNota.h"

#include "base/conversoes.h"
#include "finance/collection/documentos.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"

namespace transporte {

qint64 ProximaSequencia(db::Connection& c, Tabela tabela, qint64 nuNota) {
  const QString sql = tabela == Tabela::Conhecimentos
                          ? QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFNCT WHERE NUNOTA = :NUNOTA")
                          : QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFNCE WHERE NUNOTA = :NUNOTA");
  return c.SelectValue(sql, conv::Nota(nuNota)).toLongLong() + 1;
}

void ValidaConhecimento(qint64 codModDoc) {
  if (codModDoc == 0) throw Exception(QStringLiteral("O Conhecimento de Transporte deve ter um modelo de documento."));
}

void ValidaColetaEntrega(TColetaEntrega& l) {
  l.CgcCpf = l.CgcCpf.trimmed();
  l.InscEstad = l.InscEstad.trimmed();
  if (l.CodParc != 0) {
    if (!l.CgcCpf.isEmpty() || !l.InscEstad.isEmpty() || l.CodMunFis != 0)
      throw Exception(QStringLiteral("Quando parceiro estiver informado, não pode informar CNPJ, IE e Município."));
    return;
  }
  if (l.CgcCpf.isEmpty() || l.InscEstad.isEmpty() || l.CodMunFis == 0)
    throw Exception(QStringLiteral("Parceiro não foi informado, deve-se informar CNPJ, IE e Município."));
  QString digitos;
  for (QChar ch : l.CgcCpf)
    if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) digitos += ch;
  l.CgcCpf = digitos;
  if (digitos.size() != 11 && digitos.size() != 14) throw Exception(QStringLiteral("Tamanho do CNPJ/CPF inválido."));
  // A number of one repeated digit passes the check digits but is no
  // document: refused here on top of the shared check.
  if (digitos.count(digitos.at(0)) == digitos.size() || !ValidaCNPJCPF(digitos, false, false))
    throw Exception(QStringLiteral("CNPJ/CPF inválido!"));
  ValidaCodigoMunicipio(l.CodMunFis);
}

}  // namespace transporte
