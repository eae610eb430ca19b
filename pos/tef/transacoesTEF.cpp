/*
 * Collects the "TRANSACAO.*" files of one folder into two lists, each sorted by the number in the
 * file extension, and deletes files from the head of the cancellable one. ExisteTransacao scans
 * the folder again each time, while ApagaTransacao works on the list of the last scan. A
 * cancelling loop therefore asks ExisteTransacao, handles the first entry and then calls
 * ApagaTransacao.
 */
#include "pos/tef/transacoesTEF.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/Exception.h"
#include "platform/os/Codec.h"
#include "platform/os/Regional.h"

void TListaTransacoesTEF::CarregaTransacoes() {
  Transacoes.clear();
  RedeDesconhecida.clear();
  const QDir dir(dir_);
  for (const QString& arq : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    const int ponto = arq.indexOf(QLatin1Char('.'));
    // The part before the first dot must be the whole word: "transacao.002" passes with ORDEM 2,
    // "TRANSACAO2.002" does not.
    if (ponto < 0 || arq.left(ponto).compare(QLatin1String("TRANSACAO"), Qt::CaseInsensitive) != 0) continue;
    QStringList linhas;
    try {
      linhas = os::ReadTextLines(dir.filePath(arq));
    } catch (const Exception&) {
      // A file that cannot be read enters neither list.
      continue;
    }
    QHash<QString, QString> valores;
    for (const QString& l : linhas) {
      const int igual = l.indexOf(QLatin1Char('='));
      // Splits at the first "=", so a value may itself contain "="; a repeated name keeps its last
      // value.
      if (igual > 0) valores.insert(l.left(igual), l.mid(igual + 1));
    }
    TTransacaoTEF t;
    // An extension that is not a number gives 0 and sorts ahead of 1.
    t.ORDEM = arq.mid(ponto + 1).toInt();
    t.FILENAME = arq;
    t.NOMEREDE = valores.value(QStringLiteral("NomeRede")).left(30);
    t.NROTRANSACAO = valores.value(QStringLiteral("NroTransacao")).left(20);
    t.DATA = valores.value(QStringLiteral("DataTransacao")).left(8);
    t.HORA = valores.value(QStringLiteral("HoraTransacao")).left(6);
    const QString vlr = valores.value(QStringLiteral("VlrPago")).trimmed();
    if (!vlr.isEmpty()) {
      // Text that does not convert leaves TemValor false, just as a blank value does.
      const auto v = num::Decimal::DeTextoSimples(vlr, os::Regional().DecimalSeparator);
      if (v) {
        t.VLRPAGO = *v;
        t.TemValor = true;
      }
    }
    (t.NOMEREDE.trimmed().isEmpty() ? RedeDesconhecida : Transacoes) << t;
  }
  const auto porOrdem = [](const TTransacaoTEF& a, const TTransacaoTEF& b) { return a.ORDEM < b.ORDEM; };
  std::stable_sort(Transacoes.begin(), Transacoes.end(), porOrdem);
  std::stable_sort(RedeDesconhecida.begin(), RedeDesconhecida.end(), porOrdem);
}

bool TListaTransacoesTEF::ExisteTransacao() {
  CarregaTransacoes();
  return !Transacoes.isEmpty();
}

void TListaTransacoesTEF::ApagaTransacao() {
  if (Transacoes.isEmpty()) return;
  const QString caminho = QDir(dir_).filePath(Transacoes.first().FILENAME);
  // On a failed delete the exception leaves the entry in the list, so it stays the current one.
  if (QFileInfo::exists(caminho) && !QFile::remove(caminho))
    throw Exception(QStringLiteral("Erro deletando transacao TEF [%1]").arg(Transacoes.first().FILENAME));
  Transacoes.removeFirst();
}

QString TListaTransacoesTEF::AvisoRedeDesconhecida() const {
  if (RedeDesconhecida.isEmpty()) return {};
  QString texto = QStringLiteral(
      "Transações TEF confirmadas de rede desconhecida não puderam ser canceladas automaticamente.\r\n"
      "Verifique-as com o Gerenciador Padrão:");
  for (const TTransacaoTEF& t : RedeDesconhecida) {
    texto += QStringLiteral("\r\n") + t.FILENAME + QStringLiteral(" - NSU: ") + t.NROTRANSACAO;
    if (t.TemValor) texto += QStringLiteral(" - Valor: ") + t.VLRPAGO.TextoRegional(2);
  }
  return texto;
}
