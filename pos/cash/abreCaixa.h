#pragma once
// The opening of a cashier's register: a register already open for the user
// is used again, the user's exclusive cash account opens at once, any other
// cashier chooses one of the free cash accounts. The register itself is
// written by the central data module's opening (one open register per
// account).
#include <QString>
#include <functional>

class TDmTSI;

class TAbreCaixa {
 public:
  explicit TAbreCaixa(TDmTSI& dm);

  // True when the caller may go on (see the dialog's entry of the same
  // name). `escolheConta` shows the account dialog and answers whether it
  // ended with OK.
  bool AbreCaixaUsuario(int usuario, bool mensagens, const std::function<bool()>& escolheConta);
  // NUCAIXA of the user's open register (0: none); its account in `conta`.
  int CaixaAberto(int usuario, int* conta = nullptr);
  // No open register uses the account.
  bool ContaLivre(int conta);
  // The account is a free cash account nobody owns exclusively.
  bool ContaDisponivel(int conta);
  // "&Abrir o caixa": the typed account's register for the user.
  void AbreConta(int usuario, const QString& textoConta);
  // The accounts the dialog offers (CODCTABCOINT, DESCRICAO as LOONOME,
  // CODBCO), under the company-visibility markers.
  static QString SqlContasDisponiveis();

 private:
  TDmTSI& dm_;
};
