/*
 * Answers card-payment request files with scripted reply files. Each call of Atende polls the
 * request folder of every configured network once, reads and deletes a waiting request, logs it,
 * and passes its lines to Responde. Responde writes the status file first and then, for the
 * operations that involve the customer, takes the next script entry and writes the reply, echoing
 * the request's sequence so that the two can be paired. No thread or timer runs here, so nothing
 * is answered between calls of Atende.
 */
#include "platform/devices/GerenciadorTEFSimulado.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/Exception.h"
#include "platform/os/Codec.h"

namespace {
namespace gerenciadorTEFSimulado {

// The first line that starts with the key wins, and its value is what follows the first equals
// sign, trimmed: "003-000 = 1050" gives "1050". A missing key gives a null string.
QString ValorChave(const QStringList& linhas, const QString& chave) {
  for (const QString& l : linhas)
    if (l.startsWith(chave)) return l.mid(l.indexOf(QLatin1Char('=')) + 1).trimmed();
  return {};
}

// Written whole under another name, then renamed: the program never reads a
// half-written file.
void Grava(const QString& pasta, const QString& nome, const QStringList& linhas) {
  const QString tmp = QDir(pasta).filePath(nome + QStringLiteral(".sim"));
  os::WriteTextLines(tmp, linhas);
  const QString destino = QDir(pasta).filePath(nome);
  // QFile::rename does not overwrite, so a leftover reply has to go first, or the new one would
  // stay under its ".sim" name.
  QFile::remove(destino);
  QFile::rename(tmp, destino);
}

// Compares whole names without regard to case, so "INTPOS.001" is found on a case-sensitive file
// system too, while a name with a further suffix is not.
QString Encontra(const QString& pasta, const QString& nome) {
  const QDir dir(pasta);
  for (const QString& arq : dir.entryList(QDir::Files))
    if (arq.compare(nome, Qt::CaseInsensitive) == 0) return dir.filePath(arq);
  return {};
}

}  // namespace gerenciadorTEFSimulado
}  // namespace

namespace dispositivos {



TGerenciadorTEFSimulado& TGerenciadorTEFSimulado::Padrao() {
  static TGerenciadorTEFSimulado g;
  return g;
}

// Also empties Redes, turns Ativo back on and restarts ProximoNSU at 1, so the networks must be
// added again afterwards.
void TGerenciadorTEFSimulado::Limpa() { *this = TGerenciadorTEFSimulado(); }

bool TGerenciadorTEFSimulado::Atende() {
  if (!Ativo) return false;
  bool atendeu = false;
  for (const Rede& rede : Redes) {
    const QString req = gerenciadorTEFSimulado::Encontra(rede.requisicao, QStringLiteral("IntPos.001"));
    if (req.isEmpty()) continue;
    QStringList linhas;
    try {
      linhas = os::ReadTextLines(req);
    } catch (const Exception&) {
      // The request is still in its folder at this point, so the next round tries it again.
      continue;
    }
    QFile f(req);
    if (f.open(QIODevice::ReadOnly)) RequisicoesBrutas << f.readAll();
    f.close();
    // Deleted before the answer is written, so that a later round does not answer the same request
    // twice.
    QFile::remove(req);
    Requisicoes << linhas;
    Responde(rede, linhas);
    atendeu = true;
  }
  return atendeu;
}

void TGerenciadorTEFSimulado::Responde(const Rede& rede, const QStringList& requisicao) {
  const QString codigo = gerenciadorTEFSimulado::ValorChave(requisicao, QStringLiteral("000-000"));
  const QString seq = gerenciadorTEFSimulado::ValorChave(requisicao, QStringLiteral("001-000"));
  // Written before the script is consulted, so even a Silencio entry yields a status file. With
  // StatusErrado, sequence 12 becomes 129.
  gerenciadorTEFSimulado::Grava(rede.resposta, QStringLiteral("IntPos.STS"),
        {QStringLiteral("000-000 = ") + codigo,
         QStringLiteral("001-000 = ") + (StatusErrado ? seq + QStringLiteral("9") : seq),
         QStringLiteral("999-999 = 0")});
  // Other operation codes end with the status file and use up no script entry.
  if (codigo != QLatin1String("ADM") && codigo != QLatin1String("CHQ") && codigo != QLatin1String("CRT") &&
      codigo != QLatin1String("CNC"))
    return;
  const Roteiro r = Roteiros.isEmpty() ? Roteiro() : Roteiros.takeFirst();
  if (r.resposta == Resposta::Silencio) return;
  // The running number advances only when the script entry names none.
  const QString nsu = r.nsu.isEmpty() ? QString::number(ProximoNSU++) : r.nsu;
  QStringList resposta;
  resposta << QStringLiteral("000-000 = ") + codigo
           << QStringLiteral("001-000 = ") + (r.resposta == Resposta::SequenciaErrada ? seq + QStringLiteral("0") : seq);
  const QString valor = gerenciadorTEFSimulado::ValorChave(requisicao, QStringLiteral("003-000"));
  if (!valor.isEmpty()) resposta << QStringLiteral("003-000 = ") + valor;
  const bool aprova = r.resposta != Resposta::Nega;
  // A denial must not carry the approving "0", which is the script's default, so "0" turns into
  // "05"; another scripted code is kept.
  resposta << QStringLiteral("009-000 = ") + (aprova ? r.status09 : (r.status09 == QLatin1String("0") ? QStringLiteral("05") : r.status09))
           << QStringLiteral("010-000 = ") + rede.nome << QStringLiteral("011-000 = 10")
           << QStringLiteral("012-000 = ") + nsu << QStringLiteral("018-000 = ") + QString::number(r.parcelas)
           << QStringLiteral("022-000 = ") + QDate::currentDate().toString(QStringLiteral("ddMMyyyy"))
           << QStringLiteral("023-000 = 120000") << QStringLiteral("027-000 = CTRL") + nsu;
  if (aprova) {
    // The count announces how many receipt lines follow; they are numbered from 1 with three
    // digits: 029-001, 029-002.
    resposta << QStringLiteral("028-000 = ") + QString::number(r.comprovante.size());
    for (int i = 0; i < r.comprovante.size(); ++i)
      resposta << QStringLiteral("029-%1 = \"%2\"").arg(i + 1, 3, 10, QLatin1Char('0')).arg(r.comprovante[i]);
  }
  resposta << QStringLiteral("030-000 = ") + (aprova ? r.mensagem : QStringLiteral("TRANSACAO NEGADA"));
  if (r.resposta != Resposta::Sem999) resposta << QStringLiteral("999-999 = 0");
  gerenciadorTEFSimulado::Grava(rede.resposta, QStringLiteral("IntPos.001"), resposta);
}

}  // namespace dispositivos
