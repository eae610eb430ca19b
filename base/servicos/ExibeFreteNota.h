#pragma once
// The freight title of a note, shown from the note header: the finance
// module registers its small title window; the default shows none and
// answers as cancelled, so the header's command is refused with
// "Cancelado a pedido do usuário." until the window exists.
#include <QDate>
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TExibeFreteNota : public QObject {
 public:
  explicit TExibeFreteNota(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("ExibeFreteNota")); }
  // The note's freight title (DESDOBDUPL "F"), inserted when there is none,
  // else edited, with the freight bill's values. True when the user
  // confirmed.
  struct TFrete {
    int CodEmp = 0;
    qint64 CodParcTransp = 0, NuNota = 0, NumDupl = 0;
    double Valor = 0, BaseIcms = 0, ValorIcms = 0, ValorIrf = 0;
    QDate DtVenc, DtEntSai, DtNeg;
  };
  virtual bool ExibeFreteNota(const TFrete& frete) {
    Q_UNUSED(frete);
    return false;
  }
};
using RegistroExibeFreteNota = TRegistroServico<TExibeFreteNota>;
