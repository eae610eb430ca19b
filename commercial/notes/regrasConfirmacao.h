#pragma once
// The rules of the confirmation's check lists that ask nobody: each one a
// named check of the note as its caller shows it, raising its refusal, or
// answering whether a step of the list applies. The engine's list
// (TdmNumeracaoMotor::VerificaAntesConfirmar) and the header's (its
// confirmation and its checks before confirming) call them by name, each in
// its own order; the questions, the windows and the order stay with the
// lists.
#include <QChar>
#include <QString>
#include <functional>

class TDmTSI;
class TdmNumeracaoMotor;
namespace db {
class DataSet;
}

namespace regrasConfirmacao {

// The note as the caller shows it: its header row (pending edits included),
// the TOP it shows and the movement letter of its window (the note's TIPMOV
// when it has none).
class TNotaVista {
 public:
  TNotaVista(db::DataSet& cab, std::function<QString(const QString&)> top, QChar letra = QChar());
  QString Cab(const char* campo) const;
  qint64 CabInt(const char* campo) const;
  double CabDbl(const char* campo) const;
  bool CabVazio(const char* campo) const;
  QString Top(const char* campo) const;
  qint64 TopInt(const char* campo) const;
  QChar Letra() const;
  qint64 NuNota() const { return CabInt("NUNOTA"); }

 private:
  db::DataSet& cab_;
  std::function<QString(const QString&)> top_;
  QChar letra_;
};

// ---- the header's confirmation ----------------------------------------------------------
// DTCALCVENC 2 (due dates from the entry/exit date) requires DTENTSAI.
void ValidaDataEntradaSaida(TDmTSI& dm, const TNotaVista& n);
// Under DTCALCVENC 2 an open note whose TOP moves finance has its titles
// made again before confirming.
bool RefazTitulosAntes(TDmTSI& dm, const TNotaVista& n);
// The note shows as confirmed: the button does nothing.
bool ConfirmadaNaTela(const TNotaVista& n);
// A sales return needs its linked boxes.
void ValidaCaixasDevolucao(const TNotaVista& n);
// The TOP's delivery forecast (any letter but C).
void ValidaPrevisaoEntrega(TdmNumeracaoMotor& m, const TNotaVista& n);
// Neither inserting nor changing is allowed on the window.
void ValidaDireitoAlteracao(bool podeIncluir, bool podeAlterar);
// A manual-numbering TOP needs the number typed.
void ValidaNumeracaoManual(const TNotaVista& n);
// The TOP asks for a fingerprint and the note has none (the list shows the
// message and ends).
bool FaltaDigital(const TNotaVista& n);
// WMS entries confirm themselves after their entry check; one already sent
// waits for its receiving's conference.
void ValidaEntradaWMS(TDmTSI& dm, const TNotaVista& n);
// A purchase whose TOP requires the bar-code check before it (the list asks
// whether to check now and ends).
bool FaltaConferenciaCompra(TDmTSI& dm, const TNotaVista& n);
// A transfer that must be checked first.
void ValidaTransferenciaConferida(TDmTSI& dm, const TNotaVista& n);
// A negotiation type by number of instalments with none chosen yet in the
// types window (the list opens it).
bool EscolheTipoNegociacao(const TNotaVista& n, qint64 nroParcelas, qint64 tipoEscolhido);

// ---- the header's checks before confirming ------------------------------------------------
// The number against the TOP's numbering (typed where it is automatic,
// missing where it is manual).
void ValidaNumeroNota(const TNotaVista& n);
// A carrier required by the TOP, or given by the note's load order.
void ValidaTransportadoraExigida(TDmTSI& dm, const TNotaVista& n);
// A fiscal-coupon TOP never postpones the stock update to the confirmation.
void ValidaCupomAdiaEstoque(const TNotaVista& n);
// FOB freight with a value needs its carrier where the window shows it.
void ValidaTransportadoraFOB(const TNotaVista& n, bool transporteVisivel);
// TOP EXIGECOTACAO "S": at least one item from an order or note.
void ValidaItemComOrigem(TdmNumeracaoMotor& m, const TNotaVista& n);
// The boleto fee cannot stand beside a negotiation type's detached fee.
void ValidaTaxaBoleta(bool temTaxa, const QString& tipJuro, const QString& tipTaxa);

}  // namespace regrasConfirmacao
