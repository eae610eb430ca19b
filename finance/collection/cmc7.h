#pragma once
// The magnetic band of a Brazilian cheque (CMC7): 30 digits in three
// fields, each with a modulo-10 check digit in a crossed place (position 8
// checks 9-18, position 19 checks 1-7, position 30 checks 20-29). TCMC7
// splits a band into its parts and checks it, composes a band from its
// parts, and computes the check digits printed on the cheque's face.
//
// Band layout (positions from 1): bank 1-3, agency 4-7, clearing house
// (compe) 9-11, cheque number 12-17, cheque type 18, account 20-29. Its
// printed form: "<" 1-8 "<" 9-18 ">" 19-30 ":".
#include <QObject>
#include <QString>

class TCMC7 : public QObject {
 public:
  explicit TCMC7(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("CMC7")); }

  // The band last set, and its parts ("CMC7 Inválido !" each when the band
  // fails the check).
  QString CMC7;
  QString Compe, Banco, Agencia, Conta, Cheque;
  bool Valido = false;

  // Keeps the band, checks it and fills the parts.
  void SetCMC7(const QString& banda);

  // The band's digits (every other character left out).
  static QString Digitos(const QString& banda);
  // Exactly 30 digits whose three check digits agree.
  static bool Valida(const QString& banda);
  // The parts of a band of 30 digits, "CMC7 Inválido !" otherwise.
  static QString ParteCompe(const QString& banda);
  static QString ParteBanco(const QString& banda);
  static QString ParteAgencia(const QString& banda);
  static QString ParteConta(const QString& banda);
  static QString ParteCheque(const QString& banda);
  static QString ParteTipo(const QString& banda);
  // The printed form of a band of 30 digits (the text itself otherwise).
  static QString FormaImpressa(const QString& banda);
  // A band from its parts: the prefix (when given) takes the start of the
  // account; "Parametros incorretos." when the parts are not 30 digits.
  static QString Compoe(const QString& banco, const QString& agencia, const QString& prefixo, const QString& tipo,
                        const QString& conta, const QString& cheque, const QString& compe);
  // Modulo 10 of the band (weights 2, 1 from the right, a product above 9
  // counting as the sum of its digits).
  static QString Modulo10(const QString& digitos);
  // Modulo 11 of the cheque's face (C1 over compe, bank and agency, C2 over
  // the account, C3 over the number).
  static QString Modulo11(const QString& digitos);
  // The agency's check digit: remainder 10 gives "X" for bank 001, "P" for
  // bank 237 and "0" for the others.
  static QString DigitoAgencia(const QString& agencia, const QString& banco);

  static QString Invalido() { return QStringLiteral("CMC7 Inválido !"); }
};
