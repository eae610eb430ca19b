#pragma once
// The check of a CPF (11 digits) or CNPJ (14 digits): its two modulus-11
// check digits. The finance library registers the check at program start;
// until it does, the plain default accepts every text (no check).
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TConfereCNPJCPF : public QObject {
 public:
  explicit TConfereCNPJCPF(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("ConfereCNPJCPF")); }
  // True when the document's digits are right (a text of zeros passes);
  // otherwise shows the reason in an error box and answers false.
  virtual bool Confere(const QString& documento) { Q_UNUSED(documento); return true; }
};
using RegistroConfereCNPJCPF = TRegistroServico<TConfereCNPJCPF>;

inline bool ConfereCNPJCPF(const QString& documento) { return RegistroConfereCNPJCPF::Instancia().Confere(documento); }
