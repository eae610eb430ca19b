#pragma once
// Formation rules of a new password (TSIPAR integers of the general row; a
// missing key reads 0):
//   TAMMINSENHA   minimum length, counted between 3 and 10
//   TIPDIG1..4    minimum numbers of upper-case letters A-Z, lower-case
//                 letters a-z, digits and symbols (! # $ % & ( ) * / < > ? @
//                 and the diaeresis); while their sum is not 0, nothing else
//                 may appear in the password
//   QTDMAXREPSEQ  longest run of equal or consecutive characters (above 1)
//   QTDDIGSEQNOME length of the pieces of the user's names that may not
//                 appear in the password, forwards or backwards (above 0)
// The checks raise Exception with the message of the first broken rule.
#include <QObject>
#include <QString>

class TDmTSI;

struct TRegrasSenha {
  qint64 TamMinSenha = 0;
  qint64 TipDig1 = 0, TipDig2 = 0, TipDig3 = 0, TipDig4 = 0;
  qint64 QtdMaxRepSeq = 0;
  qint64 QtdDigSeqNome = 0;
  // The rules as the database's parameters set them.
  static TRegrasSenha DoBanco(TDmTSI& dm);
};

class TdmSE : public QObject {
  Q_OBJECT
 public:
  // Reads the rules from the central data module's parameters.
  explicit TdmSE(QObject* owner = nullptr);
  // With the rules given (no database).
  TdmSE(const TRegrasSenha& regras, QObject* owner = nullptr);

  TRegrasSenha Regras;

  // Returns when the password meets every rule; the full name may be empty.
  void ValidaSenha(const QString& senha, const QString& nomeUsu, const QString& nomeCompleto);
  // The name rule for one name against the upper-cased password.
  void ValidaNomeNaSenha(const QString& nome, const QString& senhaMaiuscula);
};
