#pragma once
// The shared point-of-sale module as the note header uses it (the header
// makes sure it exists). The point-of-sale subsystem registers its module;
// the default answers as an installation without point of sale: nothing is
// stamped.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TdmPAF : public QObject {
 public:
  explicit TdmPAF(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmPAF")); }
  // Stores the MD5 of the note's header fields in TGFCAB.MD5PAF and
  // refreshes the header and item counters.
  virtual void GravaMD5Nota(qint64 nuNota) { Q_UNUSED(nuNota); }
  // Stores the MD5 of one item's fields (TGFITE.MD5PAF of the note's item of
  // that sequence and product).
  virtual void GravaMD5Item(qint64 nuNota, int codProd, int sequencia) {
    Q_UNUSED(nuNota); Q_UNUSED(codProd); Q_UNUSED(sequencia);
  }
  // The user's IMPAUTCFDAV: above 0 a DAV must be printed on the fiscal
  // printer before it is invoiced. Without point of sale, 0 (it passes).
  virtual int ImpAutCFDav() { return 0; }

  // The watched tables of the record counters, one bit each.
  enum Tabela : unsigned {
    tCAB = 1u << 0, tITE = 1u << 1, tECF = 1u << 2, tDEE = 1u << 3, tIEC = 1u << 4,
    tPAF = 1u << 5, tMAQ = 1u << 6, tPRO = 1u << 7, tEST = 1u << 8, tEXC = 1u << 9
  };
  // The digests as computed now; empty text without point of sale or on any
  // failure.
  virtual QString MD5Nota(qint64 nuNota) { Q_UNUSED(nuNota); return {}; }
  virtual QString MD5Item(qint64 nuNota, int codProd, int sequencia) {
    Q_UNUSED(nuNota); Q_UNUSED(codProd); Q_UNUSED(sequencia);
    return {};
  }
  // One item of a note, as the item digests are keyed; its text
  // "NUNOTA/CODPROD/SEQUENCIA" keys MD5Itens' answer.
  struct ChaveItem {
    qint64 nuNota = 0;
    int codProd = 0;
    int sequencia = 0;
    QString Texto() const { return QStringLiteral("%1/%2/%3").arg(nuNota).arg(codProd).arg(sequencia); }
  };
  // The digests of many notes or items at once (a file that checks every
  // record of a period), each as MD5Nota or MD5Item answers it; here one at a
  // time, a module may read them in bulk.
  virtual QHash<qint64, QString> MD5Notas(const QList<qint64>& notas) {
    QHash<qint64, QString> r;
    for (qint64 n : notas) r.insert(n, MD5Nota(n));
    return r;
  }
  virtual QHash<QString, QString> MD5Itens(const QList<ChaveItem>& itens) {
    QHash<QString, QString> r;
    for (const ChaveItem& i : itens) r.insert(i.Texto(), MD5Item(i.nuNota, i.codProd, i.sequencia));
    return r;
  }
  virtual QString MD5Aplicativo(int codAplicativo) { Q_UNUSED(codAplicativo); return {}; }
  virtual QString MD5Maquina(int codMaq) { Q_UNUSED(codMaq); return {}; }
  virtual void GravaMD5Estoque(int codEmp, int codProd) { Q_UNUSED(codEmp); Q_UNUSED(codProd); }
  virtual void GravaMD5Aplicativo(int codAplicativo) { Q_UNUSED(codAplicativo); }
  // Whether a selected table's row count differs from its counter, and the
  // refresh of the selected counters (both off without certification).
  virtual bool ContadoresDivergentes(unsigned tabelas) { Q_UNUSED(tabelas); return false; }
  virtual void AtualizaContadores(unsigned tabelas) { Q_UNUSED(tabelas); }
};
using RegistroDmPAF = TRegistroServico<TdmPAF>;
