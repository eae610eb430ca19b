#pragma once
// What the central data module asks of a person: messages, a yes/no
// question, and the few windows its services open (city inclusion, the
// closing window of the idle timer, the cash register just opened). The
// module itself holds no window: the program fills these hooks at start
// (RegistraJanelasDmTSI, base/janelasDmTSI.h), and a test may replace any of
// them.
//
// A hook left empty answers as an absent service: nothing is shown, a
// question is answered No, the city inclusion is cancelled (code 0), and the
// closing window lets the program close (nobody is there to keep it
// running).
#include <QString>
#include <functional>

struct TJanelasDmTSI {
  std::function<void(const QString& texto)> Mensagem;  // information with OK
  std::function<void(const QString& texto)> Aviso;     // warning with OK
  std::function<void(const QString& texto)> Erro;      // error with OK
  std::function<bool(const QString& texto)> Confirma;  // Yes / No: true for Yes
  // The city-inclusion window: the city code, 0 when cancelled.
  std::function<int(const QString& nome, const QString& uf)> IncluiCidade;
  // The window that counts down before the idle close: true when the user
  // keeps the program running.
  std::function<bool()> ContinuaAposOcioso;
  // Shows a cash register just opened.
  std::function<void(int nuCaixa)> MostraCaixa;

  void MostraMensagem(const QString& texto) const {
    if (Mensagem) Mensagem(texto);
  }
  void MostraAviso(const QString& texto) const {
    if (Aviso) Aviso(texto);
  }
  void MostraErro(const QString& texto) const {
    if (Erro) Erro(texto);
  }
  bool Pergunta(const QString& texto) const { return Confirma ? Confirma(texto) : false; }
  int PedeCidade(const QString& nome, const QString& uf) const { return IncluiCidade ? IncluiCidade(nome, uf) : 0; }
  bool Continua() const { return ContinuaAposOcioso ? ContinuaAposOcioso() : false; }
  void ExibeCaixa(int nuCaixa) const {
    if (MostraCaixa) MostraCaixa(nuCaixa);
  }
};
