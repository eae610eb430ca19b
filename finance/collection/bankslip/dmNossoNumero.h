#pragma once
// The bank-document module of the finance: the bank number of a title drawn
// from the user's print queue (TSIFIL), the agreement's counter (TGFCOC) or
// the internal account's (TSICTA.REMBCO) and composed by the rule of the
// account's bank; the bar code, typeable line and bar pattern of a boleto;
// their storage on the titles; the duplicate numbers of trade bills (the
// company counter "DUPLICATAS" of TGFNUM); the user's print queue and the
// move of a title to the queue's account with the boleto fee.
//
// The bank rules themselves are pure functions (regrasBoleto.h); this
// module only reads and writes. Every counter moves under its row's lock
// inside the caller's transaction (a savepoint there), or in a transaction
// of its own that is rolled back when a step fails.
#include <QString>

#include "base/servicos/IDmNossoNumero.h"
#include "finance/collection/bankslip/regrasBoleto.h"

class TDMNossoNumeroFinanceiro : public TDMNossoNumero {
 public:
  TDMNossoNumeroFinanceiro(TDmTSI& dm, QObject* dono = nullptr);

  void MontaNossoNumero(int conta, qint64& sequencia, QString& nossoNumero, int codParc, qint64 nuFin,
                        const QDate& vencimento) override;
  void MontaCodigoBarras(int conta, int fator, QString& linhaDigitavel, int doArquivoBanco, int codParc,
                         QString& codigoBarras, QString& padraoBarras, const QString& nossoNumero,
                         const num::Decimal& valor) override;
  void GravaNossoNumero(qint64 nuFin, int conta, double convenio, const QString& nossoNumero) override;
  void GravaNossoNumeroDoGrupo(qint64 nuFin, int conta, double convenio, const QString& nossoNumero) override;
  void GravaLinhaDigitavel(qint64 nuFin, const QString& linha, const QString& codigoBarras) override;
  void GravaLinhaDigitavelPorNossoNumero(int conta, double convenio, const QString& nossoNumero, const QString& linha,
                                         const QString& codigoBarras) override;
  qint64 DefineNumeroDuplicata(qint64 nuNota, qint64 nuFin, int codEmp) override;
  void AplicaContaFila(qint64 nuFin, int conta) override;
  bool TemFilaImpressao() override;
  QString ImpressoraFila() override;
  int TipoImpressoraFila() override;

  // The next number of the user's print queue: false without a queue;
  // otherwise conta becomes the queue's account. Raises "Fila não
  // encontrada.", "Conta Bancária da Fila "%s" não informada." and
  // "Números disponíveis para impressão de boletos na Fila "%s" esgotaram.".
  bool ProximoNumeroFila(int& conta, qint64& sequencia);
  // The agreement a title's bank number is made under: the partner's when
  // partner agreements are on and he has one on the account, else the
  // account's (bank 1 wallets 1621 and 1821 of a title: the partner code).
  qint64 DefineConvenio(qint64 nuFin, int conta, int codParc);
  // The bank-422 postal-code rule: the partner's collection postal code lies
  // in a range of the account (VALCEPBCOSAFRA on).
  bool CepNaFaixaBanco(int codParc, int conta);
  // The account's row as the bank rules read it; false when there is none.
  bool LeConta(int conta, boleto::TContaBoleto& c);

 private:
  // Draws the next number of an account (TSICTA) or agreement (TGFCOC) row.
  qint64 ProximoNumeroConta(int conta, const QString& codCtaBco, qint64 convenioLinha);
  QString FilaUsuario();
  void GravaNumero(qint64 nuFin, int conta, double convenio, const QString& nossoNumero, bool confere);
  TDmTSI& dm_;
  bool filaBoleta_ = false;     // FILABOLETA: numbers by the user's print queue
  bool convenioParceiro_ = false;  // USARCONVPAR: partners' own agreements
  bool cepSafra_ = false;       // VALCEPBCOSAFRA: the bank-422 postal-code rule
  bool taxaNoTitulo_ = false;   // TAXBOLNOT "N": the queue account's fee goes on the title
  QString tipoJuroTaxa_;        // TAXBOLNOTTJ "S": "1", else "2"
  qint64 convenioLinha_ = 0;    // the agreement whose TGFCOC row numbers (0: the account)
};

// Makes this module the one every template-printing module creates
// (program start, tests).
void RegistraDmNossoNumero();

// The banks with a bank-number rule and a free field: their boletos print.
const QList<int>& BancosComRegraBoleto();
