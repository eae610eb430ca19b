#pragma once
// "Copiar Personalizações" and its three variants: the users screen asks
// from which user (any but 0) a personalisation is copied to the user named
// at creation. The chosen user is PesUSU's code.
#include "base/TovOkCan.h"

class QLineEdit;
class TPesqDuplo;
namespace db {
class Query;
}

class TfrmCopiarPersonalizacao : public TfTovOkCan {
  Q_OBJECT
 public:
  TfrmCopiarPersonalizacao(QWidget* owner, const QString& nomeDestino);

  TPesqDuplo* PesUSU = nullptr;     // "Copiar de:"
  QLineEdit* ediPara = nullptr;     // "Para:" (read only)
  // SELECT CODUSU, NOMEUSU FROM TSIUSU WHERE CODUSU <> 0 ORDER BY CODUSU
  db::Query* queUsuarios = nullptr;

  // The chosen user's code (0 when none).
  int CodUsuOrigem() const;
  // Refuses code 0 with "Usuário deve ser diferente de zero."; else closes
  // with OK.
  void btnOKClick();

 protected:
  // For the variants, which set their caption and run FormCreate themselves.
  TfrmCopiarPersonalizacao(QWidget* owner, const QString& nomeDestino, bool criar);
};

class TfrmCopiarAcessos : public TfrmCopiarPersonalizacao {
  Q_OBJECT
 public:
  TfrmCopiarAcessos(QWidget* owner, const QString& nomeDestino);
};

class TfrmCopiarAcessosRel : public TfrmCopiarPersonalizacao {
  Q_OBJECT
 public:
  TfrmCopiarAcessosRel(QWidget* owner, const QString& nomeDestino);
};

class TfrmCopiarRestricoesTop : public TfrmCopiarPersonalizacao {
  Q_OBJECT
 public:
  TfrmCopiarRestricoesTop(QWidget* owner, const QString& nomeDestino);
};
