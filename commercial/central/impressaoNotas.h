#pragma once
// What the selection hub's print actions and the batch print of invoiced
// notes print through: notes with their templates, boletos, the grouping of
// boletos and DANFEs. The plain form hands each to the template printer and
// the NF-e module; a test registers one that records. The bank numbers of a
// note's titles and the company's expedition model are read here too.
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include "base/servicos/RegistroServico.h"

class TDmTSI;
namespace db {
class Connection;
}

class TImpressaoNotas : public QObject {
 public:
  explicit TImpressaoNotas(QObject* dono = nullptr) : QObject(dono) {}
  // A print run: the template printer made ready, the printer chosen at the
  // first prompt kept until Termina.
  virtual void Inicia();
  virtual void Termina();
  // One note with a template to a destination (all items, all copies).
  virtual bool Nota(const QString& modelo, const QString& destino, qint64 nuNota, int tipoImpressora);
  // The boletos of a note's open titles; the boleto of one bank number.
  virtual int BoletosNota(qint64 nuNota);
  virtual int BoletoNossoNumero(qint64 nuNota, const QString& nossoNum, int conta);
  // The open receivable titles of the notes grouped under bank numbers
  // (inside the caller's transaction when one is open).
  virtual void AgruparBoletos(const QStringList& notas);
  // The note's DANFE through the NF-e module (nothing without it).
  virtual void Danfe(qint64 nuNota);
};
using RegistroImpressaoNotas = TRegistroServico<TImpressaoNotas>;

// One print run on the shared instance: started on creation, the printer
// choice released on every way out.
class TExecucaoImpressao {
 public:
  TExecucaoImpressao() : Imp(RegistroImpressaoNotas::Instancia()) { Imp.Inicia(); }
  ~TExecucaoImpressao() { Imp.Termina(); }
  TExecucaoImpressao(const TExecucaoImpressao&) = delete;
  TExecucaoImpressao& operator=(const TExecucaoImpressao&) = delete;
  TImpressaoNotas& Imp;
};

// The distinct bank numbers of a note's titles with their accounts, earliest
// due date first.
QList<QPair<QString, int>> NossosNumerosNota(db::Connection& c, qint64 nuNota);
