#pragma once
// The notice sent to the manager when a login is blocked, through one
// interface. The default keeps the last notices in memory and, when SMTP settings exist
// (the logged user's own or the EMAILSERVSMTP parameter), sends the notice by
// e-mail through the shared e-mail module.
#include <QList>
#include <QString>
#include <QStringList>

struct TAvisoBloqueio {
  QString Remetente;     // e-mail of company 1
  QString Destinatario;  // the LOGEMAIL parameter (addresses separated by ";")
  QString Assunto;
  QStringList Linhas;
};

class IEnvioAvisoBloqueio {
 public:
  virtual ~IEnvioAvisoBloqueio() = default;
  virtual void EnviaAvisoBloqueio(const TAvisoBloqueio& aviso) = 0;
};

// The default: the last Maximo notices, oldest first, each also sent by
// e-mail when EnviaPorEmail and the SMTP settings exist.
class TEnvioAvisoMemoria : public IEnvioAvisoBloqueio {
 public:
  static constexpr int Maximo = 20;
  bool EnviaPorEmail = true;
  void EnviaAvisoBloqueio(const TAvisoBloqueio& aviso) override;
  const QList<TAvisoBloqueio>& Avisos() const { return avisos_; }
  void Limpa() { avisos_.clear(); }

 private:
  QList<TAvisoBloqueio> avisos_;
};

// The sender in use.
IEnvioAvisoBloqueio& EnvioAvisoBloqueio();
TEnvioAvisoMemoria& EnvioAvisoMemoria();
