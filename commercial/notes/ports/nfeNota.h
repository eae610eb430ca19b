#pragma once
// What the confirmation of a note asks of the electronic documents: whether
// the note is an NF-e, the NF-e and NFS-e lots of one note, the e-CTRC file
// and its return, and the DANFE. The electronic-documents subsystem
// registers its implementation; until it does, the default answers through
// the NF-e module of the central data module, as before.
#include <QObject>

#include "base/servicos/RegistroServico.h"
#include "base/servicos/dmNFE.h"

class TPortaNFeNota : public QObject {
 public:
  explicit TPortaNFeNota(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("PortaNFeNota")); }
  // An NF-e module is there to answer.
  virtual bool Disponivel() { return dmNFE; }
  virtual bool UsaNFe(qint64 nuNota) { return dmNFE && dmNFE->UsaNFe(nuNota); }
  virtual void EnviaLoteNFe(qint64 nuNota) {
    if (dmNFE) dmNFE->EnviaLoteNFe({nuNota});
  }
  virtual void EnviaLoteNFSe(qint64 nuNota) {
    if (dmNFE) dmNFE->EnviaLoteNFSe({nuNota});
  }
  virtual void GeraArquivoCTRC(qint64 nuNota) {
    if (dmNFE) dmNFE->GeraArquivoCTRC(nuNota);
  }
  virtual bool LeRetornoCTRC(qint64 nuNota) { return dmNFE && dmNFE->LeRetornoCTRC(nuNota); }
  virtual void ImprimeDANFE(qint64 nuNota) {
    if (dmNFE) dmNFE->ImprimeDANFE(nuNota);
  }
  virtual void ImprimeDANFEContingencia(qint64 nuNota) {
    if (dmNFE) dmNFE->ImprimeDANFEContingencia(nuNota);
  }
};
using RegistroPortaNFeNota = TRegistroServico<TPortaNFeNota>;
