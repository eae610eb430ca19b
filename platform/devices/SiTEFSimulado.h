#pragma once
// A simulated card-client library: the functions the point of sale calls by
// name, answering the dialogue loop from a script of commands and field
// types, and recording every call, every answer the program gave back in
// the buffer and every continue flag, so that a test can assert the
// conversation. The program uses it when the station's "Simulador" of
// section "TEF" is on; with an empty script a transaction runs a default
// approved card sale with two receipt texts.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/devices/BibliotecaFornecedor.h"

namespace dispositivos {

class TSiTEFSimulado {
 public:
  static TSiTEFSimulado& Padrao();
  void Limpa();

  // One command of the dialogue loop.
  struct Passo {
    int comando = 0;
    int tipoCampo = -1;
    int minimo = 0, maximo = 0;
    QString buffer;
  };
  QList<Passo> Roteiro;
  int RetornoConfigura = 0;
  int RetornoInicia = 10000;
  int RetornoFinal = 0;  // when the script ran out
  int PinPad = 1;        // VerificaPresencaPinPad
  // A library busy with the PIN pad may hand one more command after the
  // cancel flag (-1) before it ends: the script goes on instead of ending.
  bool SegueAposCancelar = false;

  // ---- record ----
  QStringList Chamadas;     // "Function(arg|arg|...)", texts as sent
  QStringList Respostas;    // the buffer as the program handed it back after each step
  QList<int> Continuacoes;  // the continue flag of each ContinuaFuncaoSiTefInterativo
  QString MensagemPinPad;

  // The library "CLISITEF32I.DLL" bound to this simulator.
  std::shared_ptr<TBibliotecaSimulada> Biblioteca();
  // The default script: an approved credit card sale with two receipts.
  static QList<Passo> VendaAprovada();

 private:
  int passo_ = 0;
  QList<Passo> emCurso_;
};

}  // namespace dispositivos
