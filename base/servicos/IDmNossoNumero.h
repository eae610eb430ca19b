#pragma once
// The bank-document module as the template printer sees it: bank numbers of
// receivable titles, the bar code and typeable line of a boleto, the
// duplicate numbers of trade bills and the user's print queue.
//
// Each template-printing module owns one instance, made through the factory
// the finance library registers at program start (RegistraFabricaNossoNumero).
// Until it does, the instance is this plain module, which answers as an
// absent service: no bank number, no bar code, no print queue, nothing
// written.
#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <utility>

#include "platform/num/Decimal.h"

class TDmTSI;

class TDMNossoNumero : public QObject {
 public:
  explicit TDMNossoNumero(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("DMNossoNumero")); }
  ~TDMNossoNumero() override = default;

  // The next bank number of the internal account, with its check digits
  // (empty when none can be made); sequencia receives the sequence drawn
  // (nuFin 0: a group of titles, or none).
  virtual void MontaNossoNumero(int conta, qint64& sequencia, QString& nossoNumero, int codParc, qint64 nuFin,
                                const QDate& vencimento) {
    Q_UNUSED(conta); Q_UNUSED(codParc); Q_UNUSED(nuFin); Q_UNUSED(vencimento);
    sequencia = 0;
    nossoNumero.clear();
  }
  // The 44-digit bar code, the typeable line and the bar pattern text of a
  // boleto of the account's bank; all three empty when the account gives
  // none. fator: the due factor (FatorVencimento); value in currency.
  virtual void MontaCodigoBarras(int conta, int fator, QString& linhaDigitavel, int doArquivoBanco, int codParc,
                                 QString& codigoBarras, QString& padraoBarras, const QString& nossoNumero,
                                 const num::Decimal& valor) {
    Q_UNUSED(conta); Q_UNUSED(fator); Q_UNUSED(doArquivoBanco); Q_UNUSED(codParc); Q_UNUSED(nossoNumero);
    Q_UNUSED(valor);
    linhaDigitavel.clear();
    codigoBarras.clear();
    padraoBarras.clear();
  }
  // Stores NOSSONUM (its last 12 characters) and CONVENIO on the title; a
  // bank number another title of the account and agreement bears is
  // refused.
  virtual void GravaNossoNumero(qint64 nuFin, int conta, double convenio, const QString& nossoNumero) {
    Q_UNUSED(nuFin); Q_UNUSED(conta); Q_UNUSED(convenio); Q_UNUSED(nossoNumero);
  }
  // The same for the other titles of a grouped boleto, whose first title
  // took the number with GravaNossoNumero: they share it.
  virtual void GravaNossoNumeroDoGrupo(qint64 nuFin, int conta, double convenio, const QString& nossoNumero) {
    Q_UNUSED(nuFin); Q_UNUSED(conta); Q_UNUSED(convenio); Q_UNUSED(nossoNumero);
  }
  // Stores LINHADIGITAVEL and CODIGOBARRA on the title, or on every title
  // of the account and agreement bearing the bank number.
  virtual void GravaLinhaDigitavel(qint64 nuFin, const QString& linha, const QString& codigoBarras) {
    Q_UNUSED(nuFin); Q_UNUSED(linha); Q_UNUSED(codigoBarras);
  }
  virtual void GravaLinhaDigitavelPorNossoNumero(int conta, double convenio, const QString& nossoNumero,
                                                 const QString& linha, const QString& codigoBarras) {
    Q_UNUSED(conta); Q_UNUSED(convenio); Q_UNUSED(nossoNumero); Q_UNUSED(linha); Q_UNUSED(codigoBarras);
  }
  // The note's duplicate number (a new one from the company's counter when
  // the note has none), written on the title; 0 when none is given.
  virtual qint64 DefineNumeroDuplicata(qint64 nuNota, qint64 nuFin, int codEmp) {
    Q_UNUSED(nuNota); Q_UNUSED(nuFin); Q_UNUSED(codEmp);
    return 0;
  }
  // Moves the title to the account of the user's print queue.
  virtual void AplicaContaFila(qint64 nuFin, int conta) { Q_UNUSED(nuFin); Q_UNUSED(conta); }
  // The logged user's print queue: whether he has one, its printer and the
  // printer's type (0 without a queue).
  virtual bool TemFilaImpressao() { return false; }
  virtual QString ImpressoraFila() { return QString(); }
  virtual int TipoImpressoraFila() { return 0; }

  // The last duplicate number the module wrote, as text; the caller clears
  // it. Empty when none was written since.
  QString UltimaDuplicata;

  // The due factor of a boleto: whole days from 7 October 1997 to the due
  // date; after 9999 (21 February 2025) it restarts at 1000, as the banks
  // count it. A date before the base gives 0.
  static int FatorVencimento(const QDate& vencimento) {
    if (!vencimento.isValid()) return 0;
    qint64 dias = QDate(1997, 10, 7).daysTo(vencimento);
    if (dias < 0) return 0;
    if (dias > 9999) dias = (dias - 1000) % 9000 + 1000;
    return static_cast<int>(dias);
  }
};

// Makes the module of the finance library for a template-printing module
// (dono owns it).
using TFabricaNossoNumero = std::function<TDMNossoNumero*(TDmTSI& dm, QObject* dono)>;

namespace servicos_nossonumero {
inline TFabricaNossoNumero& Fabrica() {
  static TFabricaNossoNumero fabrica;
  return fabrica;
}
}  // namespace servicos_nossonumero

// Installs the finance library's factory (an empty one restores the plain
// module for the modules made afterwards).
inline void RegistraFabricaNossoNumero(TFabricaNossoNumero fabrica) {
  servicos_nossonumero::Fabrica() = std::move(fabrica);
}

// A new module for a template-printing module.
inline TDMNossoNumero* CriaNossoNumero(TDmTSI& dm, QObject* dono) {
  const TFabricaNossoNumero& f = servicos_nossonumero::Fabrica();
  TDMNossoNumero* m = f ? f(dm, dono) : nullptr;
  return m ? m : new TDMNossoNumero(dono);
}
