#pragma once
// The bank-document module of the finance: bank numbers drawn from each
// internal account's counter (TSICTA.REMBCO) with a modulo-11 check digit,
// the 44-digit bar code of the common layout of Brazilian boletos with its
// typeable line and bar pattern, the duplicate numbers of trade bills (the
// company counter "DUPLICATAS" of TGFNUM) and the user's print queue
// (TSIUSU.NOMEFILA, TSIFIL).
//
// The layout of the bar code (positions from 1): bank (3), currency "9",
// general check digit (modulo 11), due factor (4), value in cents (10) and a
// 25-digit free field: agency (4), account (10) and bank number (11), each
// the digits of its text, zero-filled on the left. Banks whose own layouts
// differ override NumeroDaConta and CampoLivre.
#include <QString>

#include "base/servicos/IDmNossoNumero.h"

class TDMNossoNumeroFinanceiro : public TDMNossoNumero {
 public:
  TDMNossoNumeroFinanceiro(TDmTSI& dm, QObject* dono = nullptr);

  void MontaNossoNumero(int conta, qint64& duplicata, QString& nossoNumero, int codParc, qint64 nuFin,
                        const QDate& vencimento) override;
  void MontaCodigoBarras(int conta, int fator, QString& linhaDigitavel, int doArquivoBanco, int codParc,
                         QString& codigoBarras, QString& padraoBarras, const QString& nossoNumero,
                         double valor) override;
  void GravaNossoNumero(qint64 nuFin, int conta, double convenio, const QString& nossoNumero) override;
  void GravaLinhaDigitavel(qint64 nuFin, const QString& linha, const QString& codigoBarras) override;
  void GravaLinhaDigitavelPorNossoNumero(const QString& nossoNumero, const QString& linha,
                                         const QString& codigoBarras) override;
  qint64 DefineNumeroDuplicata(qint64 nuNota, qint64 nuFin, int codEmp) override;
  void AplicaContaFila(qint64 nuFin, int conta) override;
  bool TemFilaImpressao() override;
  QString ImpressoraFila() override;
  int TipoImpressoraFila() override;

  // The value's decimal text left-filled with "0" to the width; raises
  // "Valor "%s" maior que o número permitido (%s)." when it is wider.
  static QString ZerosEsquerda(qint64 valor, int largura);
  // Check digits: the fields of the typeable line (modulo 10, weights 2, 1
  // from the right), the general digit of the bar code (modulo 11, weights
  // 2 to 9 from the right; 0, 10 and 11 give 1) and the bank number's
  // (modulo 11; 10 and 11 give 0).
  static int Modulo10(const QString& digitos);
  static int DigitoGeral(const QString& digitos);
  static int DigitoNossoNumero(const QString& digitos);
  // The 44 digits of a bar code of the bank, due factor, value and free field.
  static QString CodigoBarras(int banco, int fator, double valor, const QString& campoLivre);
  // "AAAAA.AAAAA  BBBBB.BBBBBB  CCCCC.CCCCCC  D  FFFFVVVVVVVVVV" of a bar code.
  static QString LinhaDigitavel(const QString& codigoBarras);
  // The bar code drawn in text for a printer: 33 blanks, then the
  // Interleaved 2 of 5 elements, a bar as the character 179 and a space as
  // a blank, narrow one character wide and wide three.
  static QString PadraoBarras(const QString& codigoBarras);

 protected:
  // The bank number of a counter value of the account.
  virtual QString NumeroDaConta(int banco, qint64 sequencia);
  // The 25-digit free field of the account (CODAGE, CODCTABCO) and bank
  // number; empty: the account gives no bar code.
  virtual QString CampoLivre(int banco, const QString& agencia, const QString& contaBanco, const QString& nossoNumero);

 private:
  QString FilaUsuario();
  TDmTSI& dm_;
  bool filaBoleta_ = false;     // FILABOLETA: numbers by print queue, used numbers checked
  bool taxaNoTitulo_ = false;   // TAXBOLNOT "N": the queue account's fee goes on the title
  QString tipoJuroTaxa_;        // TAXBOLNOTTJ "S": "1", else "2"
};

// Makes this module the one every template-printing module creates
// (program start, tests).
void RegistraDmNossoNumero();
