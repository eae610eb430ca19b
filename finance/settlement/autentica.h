#pragma once
// "Autenticação do documento": after a write-off the paper document is put in
// the authentication printer of the port "LPT1" and each press of "&OK"
// prints one line on it: the authentication line once per copy, and, in the
// second layout (AUTENTEMP "N"), one identification line per cheque of the
// payment. The lines go to the printer as raw bytes between the condensed
// print codes; the last one ends the authentication with ESC "~0".
#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <vector>

#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class QLabel;
class QPushButton;
class TDmTSI;

namespace autentica {
// The user's authentication counter raised by one and read back in one
// step under the row's lock (two workstations never get the same number);
// refused with "Parâmetro "AUTENTICA" não foi encontrado para o usuário N"
// when the user has no row. Runs in the caller's transaction, or in one of
// its own.
qint64 ProximaAutenticacao(TDmTSI& dm, int codUsu);
// The bytes of one printed text: ESC SI, the text (one byte per character,
// no code-page conversion), ESC "~0" when it ends the authentication,
// ESC DC2, CR LF.
QByteArray Bytes(const QString& texto, bool fim);
// The value as the lines show it: "#,##0.00" padded with blanks on the
// left to 10 characters, a longer text cut to its first 10.
QString TextoValor(num::Decimal valor);
// Whether a title type is among the authenticated ones of TIPTITAUTENTIC
// (codes separated by ",", compared as numbers).
bool TipoTituloAutenticado(const QString& lista, int codTipTit);
// What follows a committed write-off when authentication is on (the finance
// module names the authentication user): the counter raised, the dialog
// shown for the title, the bank movements and the value; then, for a title
// of an authenticated type, the notice that the fiscal printer is not used.
// Answers the number printed (0 when authentication is off).
qint64 AutenticaBaixa(TDmTSI& dm, qint64 nuFin, const QString& listaNuBco, num::Decimal valor);
}  // namespace autentica

class TfrmAutentica : public QDialog {
  Q_OBJECT
 public:
  // Reads AUTENTEMP and QTDVIASNAOFISC and sends ESC "~1" to the printer
  // (a failure is shown, the dialog still opens).
  explicit TfrmAutentica(TDmTSI& dm, QWidget* parent = nullptr);
  // Keeps the write-off and shows the dialog modally.
  void Autentica(qint64 nuFin, qint64 contador, const QString& listaNuBco, num::Decimal valor);
  // What Autentica keeps, without showing the dialog.
  void Prepara(qint64 nuFin, qint64 contador, const QString& listaNuBco, num::Decimal valor);
  // One press of "&OK": prints the next line; closes after the last.
  void btnOKClick();
  // Sends one text to the printer; a port that cannot be opened is refused
  // with "Falha ao iniciar a porta da impressora.", a failed write shown as
  // "Falha na operação solicitada.".
  void EnviaImpressora(const QString& texto, bool fim = false);

  QLabel* lblMensagem = nullptr;
  QLabel* lblContador = nullptr;
  QPushButton* btnOK = nullptr;
  bool Encerrada() const { return encerrada_; }
  int Vias() const { return vias_; }

 private:
  struct TCheque {
    qint64 CodParc = 0, NumNota = 0;
    int CodVend = 0;
    QDateTime PreData;
  };
  void MostraMensagem();
  void Encerra();
  QString LinhaPadrao() const;
  QString LinhaSegunda() const;
  QString LinhaCheque(const TCheque& c, bool comPreData) const;
  std::vector<TCheque> Cheques(int& conta) const;
  TDmTSI& dm_;
  bool segundoLayout_ = false;
  int vias_ = 2;
  qint64 nuFin_ = 0, contador_ = 0;
  QString listaNuBco_, valorTexto_;
  int via_ = 1, cheque_ = 1;
  QDateTime dhAutenticacao_;
  std::vector<TCheque> cheques_;
  int contaCheques_ = 0;
  bool encerrada_ = false;
  // The write-off row read once.
  int codEmpBaixa_ = 0, recDesp_ = 1, codVend_ = 0;
  qint64 numNota_ = 0, codParc_ = 0;
  QDateTime dhBaixa_;
};
