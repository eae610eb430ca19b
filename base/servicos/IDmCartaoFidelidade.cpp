/*
 * Refuses card operations by raising Exception: IdentificaCartao throws the text SemCartao builds,
 * and GravarCartaoFidelidade reaches that same refusal through the virtual IdentificaCartao.
 */
#include "base/servicos/IDmCartaoFidelidade.h"

#include "platform/Exception.h"

QString TdmCartaoFidelidade::SemCartao(const QString& texto) {
  // Only the trimmed length picks the word: 10 characters or fewer read "número", 11 or more, such
  // as a bare CPF, read "CPF".
  return QString::fromUtf8("Não foi encontrado nenhum Cartão fidelidade para o %1 informado.")
      .arg(texto.trimmed().size() <= 10 ? QStringLiteral("número") : QStringLiteral("CPF"));
}

void TdmCartaoFidelidade::IdentificaCartao(const QString& texto) { throw Exception(SemCartao(texto)); }

bool TdmCartaoFidelidade::PodeUsar(qint64 nroCartao) {
  Q_UNUSED(nroCartao);
  throw Exception(QString::fromUtf8("Este cartão ainda não tem saldo para utilizar. \rPara verificar o saldo do cartão vá "
                                    "na Ficha de Parceiro, opção Limite de Crédito."));
}

void TdmCartaoFidelidade::GravarCartaoFidelidade(qint64 nuNota, qint64 nroCartao, num::Decimal valor, int tipo) {
  Q_UNUSED(nuNota); Q_UNUSED(valor); Q_UNUSED(tipo);
  try {
    IdentificaCartao(QString::number(nroCartao));
  } catch (const Exception& e) {
    // The prefix names the failed step and keeps the inner reason.
    throw Exception(QStringLiteral("Erro ao inserir dados do Cartão Fidelidade: ") + e.Message());
  }
}
