#pragma once
// A simulated fingerprint reader: it answers the reader calls of the note
// header's authorisation from a script shared by every simulated reader of
// the run (the records the next captures give, errors to raise), identifies
// a capture by comparing it with the registered records, and keeps what was
// asked of it. The program registers it when its settings ask for it.
#include <QString>
#include <QStringList>

#include "platform/devices/LeitorDigital.h"

namespace dispositivos {

class TLeitorDigitalSimulado : public TLeitorDigital {
 public:
  struct TRoteiro {
    // Records the next captures give, in order; empty: the person gave up.
    QStringList capturas;
    // Non-empty: the next open, capture or identification raises it (once).
    QString erroAbertura, erroCaptura, erroIdentificacao;
    // One line per call ("Abre", "Captura", "Identifica n").
    QStringList chamadas;
    void Limpa() { *this = TRoteiro(); }
  };
  static TRoteiro& Roteiro();

  TLeitorDigitalSimulado();
  void Abre() override;
  QString Captura() override;
  // The position of the first registered record equal to the captured one;
  // -1 for none.
  int Identifica(const QString& capturada, const QStringList& cadastradas) override;
  // The reader's dialogs in Portuguese: a file of the program folder, named
  // by its absolute path (never looked up in the working folder).
  QString Pele;
};

// Makes the simulated reader the program's reader.
void RegistraLeitorDigitalSimulado();
// Registers the reader the workstation's settings name (section
// "LEITORDIGITAL", value "Modelo": "SIMULADO"); none otherwise.
void RegistraLeitorDigitalConfigurado();

}  // namespace dispositivos
