#pragma once
// A simulated card-payment manager: it answers the request files of its
// networks' request folders from a script, as the outside manager does
// (status file "IntPos.STS", then the reply "IntPos.001" for the operations
// that involve the customer). Atende() does one round of work; the program's
// waits call it at each pause when the station's "Simulador" of section
// "TEF" is on, and tests call it from their clock.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace dispositivos {

class TGerenciadorTEFSimulado {
 public:
  struct Rede {
    QString requisicao, resposta;
    QString nome;  // 010-000 of its replies
  };
  enum class Resposta {
    Aprova,           // 009-000 "0" with receipt lines
    Nega,             // 009-000 as Status09 (default "05"), no receipt
    SequenciaErrada,  // a reply of another sequence (and then nothing more)
    Sem999,           // the reply lacks its last key 999-999
    Silencio,         // a status file, and never a reply
  };
  struct Roteiro {
    Resposta resposta = Resposta::Aprova;
    QString status09 = QStringLiteral("0");
    QStringList comprovante = {QStringLiteral("COMPROVANTE TEF SIMULADO"), QStringLiteral("VIA CLIENTE")};
    QString nsu;  // empty: a running number
    int parcelas = 1;
    QString mensagem = QStringLiteral("TRANSACAO APROVADA");
  };

  // The manager of the run (the program's simulator).
  static TGerenciadorTEFSimulado& Padrao();
  void Limpa();

  QList<Rede> Redes;
  bool Ativo = true;           // off: request files are left unanswered
  bool StatusErrado = false;   // the status file names another sequence
  QList<Roteiro> Roteiros;     // one per operation with a reply; empty: approve
  QList<QStringList> Requisicoes;  // every request read, as its lines
  QList<QByteArray> RequisicoesBrutas;  // and as its bytes
  int ProximoNSU = 1;

  // Answers every request waiting in the request folders; true when one was.
  bool Atende();

 private:
  void Responde(const Rede& rede, const QStringList& requisicao);
};

}  // namespace dispositivos
