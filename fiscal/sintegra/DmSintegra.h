#pragma once
// The queries of the state file: each run builds its register queries
// afresh from the options of that run (the entry/exit and state filters
// are conditions with bound values), so nothing of an earlier run reaches
// the next. Also the change-log lookup of historical registrations and the
// order of the type-60 lines. No widget here.
#include <QList>
#include <QString>
#include <QVariantMap>

#include "base/conversoes.h"
#include "platform/os/DateTime.h"

class TDmTSI;

namespace sintegra {

// The book rows a register reads: company, period and the window's filters.
struct TFiltroNotas {
  int Empresa = 0;
  TDateTime Inicio = 0, Fim = 0;  // days, both inclusive
  bool Entradas = true, Saidas = true;
  QString UF;  // " TODAS" or a state
  bool ModoROI = false;
};

// A type-60 line held for sorting.
struct TRegistro60 {
  QString Texto;
};

class TdmSintegra {
 public:
  // Reads the parameters the queries depend on. TOPSCONSUMO and
  // CODIMPRETREG54 must be comma lists of whole numbers; anything else is
  // refused with a message naming the parameter.
  explicit TdmSintegra(TDmTSI& dm);

  // Final-consumer partners (PARCF2 rows above zero).
  const QList<qint64>& ParceirosF2() const { return parcF2_; }
  const QList<int>& TopsConsumo() const { return topsConsumo_; }
  // Empty: no retained taxes in the item registers.
  const QList<int>& ImpostosRetidos() const { return impRetidos_; }
  bool SemImpostosRetidos() const { return impRetidos_.isEmpty(); }
  int ObsGarantido() const { return obsGarantido_; }

  // The condition of the entry/exit and state filters on LIV with its binds.
  static QString FiltroNotas(const TFiltroNotas& f, conv::Binds& b);

  QVariantMap Reg10(int empresa);
  QVariantMap Reg11(int empresa);
  QList<QVariantMap> Reg50(const TFiltroNotas& f, int topAcompanhamento);
  QList<QVariantMap> Reg51(const TFiltroNotas& f);
  // Returns of the period tied to the rows of their origin notes.
  QList<QVariantMap> Reg52(const TFiltroNotas& f);
  QList<QVariantMap> Reg53(const TFiltroNotas& f);
  QList<QVariantMap> Reg55(const TFiltroNotas& f, int tipoTitulo);
  QVariantMap TSIEMP(int empresa);
  QVariantMap TGFPAR(qint64 parceiro);
  // The company's registration in a state (empty when there is none).
  QString InscricaoUF(int empresa, const QString& uf, bool* existe = nullptr);
  // The rows of the change log of a table's key, up to the end of `fim`'s
  // day and from `inicio`'s day, for one field (empty: all fields), ordered
  // by field and time.
  QList<QVariantMap> AbreAlteracoes(const QString& tabela, const QString& chave, TDateTime fim, TDateTime inicio,
                                    const QString& campo);
  // -1, 0 or 1: 60M, 60A, 60D, 60I, 60R; equal kinds by the text.
  static int ComparaRegistro60(const TRegistro60& a, const TRegistro60& b);

 private:
  TDmTSI& dm_;
  QList<qint64> parcF2_;
  QList<int> topsConsumo_, impRetidos_;
  int obsGarantido_ = 0;
};

}  // namespace sintegra
