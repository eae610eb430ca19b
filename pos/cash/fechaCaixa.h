#pragma once
// The closing of the logged user's cash register: the checks before it
// (the register's printer, the conference), the bleed of its balance to the
// bleed account (two bank movements of one transfer and the cash movement),
// the printer's money emptied, the Z reduction offered, and the closing
// stamp. The database part is committed before the printer is driven.
#include <QDateTime>
#include <QString>
#include <functional>

#include "platform/num/Decimal.h"

class TDmTSI;
class TdmEcfVex;

// The register's conference done (CONFERIDO 'S'): the closing no longer
// asks for it.
void MarcaCaixaConferido(TDmTSI& dm, int nuCaixa);

class TFechaCaixa {
 public:
  explicit TFechaCaixa(TDmTSI& dm);

  // The settings, read when the closing is made.
  bool ExigeConferencia = false, GeraSangria = false, FechaGerente = false;
  int CodLancSangria = 0, ContaSangria = 0, TopSangria = 0;

  // The register being closed (the current one of the central module).
  int NuCaixa = 0, Conta = 0, CodMaq = 0;
  QDateTime Abertura;
  QString Conferido;

  // Reads the current register; false when none is open.
  bool Carrega();
  // Whether the logged user may close (cash manager under FECHACXGERENTE).
  bool PodeFechar();
  // SALDOINICIAL plus the register's cash movements of origins F and B.
  num::Decimal SaldoCaixa();
  // The whole closing; raises its refusals. The printer (null without
  // one) gets the bleed and the Z reduction after the commit.
  void Fecha(TdmEcfVex* ecf);
  // The bleed's two bank movements and cash movement inside the closing's
  // transaction; the amount bled (0: nothing to bleed).
  num::Decimal SangraSaldoCaixa(TdmEcfVex* ecf, const QDateTime& agora);
  qint64 InsereMovimentoBancario(int codLanc, qint64 numDoc, num::Decimal valor, const QString& historico,
                                 const QString& origem, const QDateTime& data, int recDesp, int conta, qint64 numTransf);

  // Runs once the register is held and read again, before anything is
  // written (tests hold two stations there).
  std::function<void()> AntesDeFechar;
  // Asks whether the Z reduction is to be issued (the dialog's question).
  std::function<bool()> PerguntaReducaoZ;
  // The wait after the printer's own balance is withdrawn (ms); unset, the
  // printer driver's wait.
  std::function<void(int)> Espera;

 private:
  TDmTSI& dm_;
};
