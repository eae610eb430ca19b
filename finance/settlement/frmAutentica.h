#pragma once
// "Autenticação do documento": after a write-off the paper document is put in
// the authentication printer of the port "LPT1" and each press of "&OK"
// prints one line on it: the authentication line once per copy, and, in the
// second layout (AUTENTEMP "N"), one identification line per cheque of the
// payment. The lines go to the printer as raw bytes between the condensed
// print codes; the last one ends the authentication with ESC "~0".
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <vector>

#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class QLabel;
class QPushButton;
class TDmTSI;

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

namespace autentica {
// Registers the dialog above as the authentication window of write-offs.
void RegistraJanela();
}  // namespace autentica
