#pragma once
// The finance subsystem's automatic apportionment (TGFRAT), the shared
// implementation of base/servicos/IDmCriterioRateio.h once
// RegistraDmCriterioRateio has run: from a saved criterion, from a note's
// products and product groups, from the orders a note serves and from the
// titles that new titles replace. Automatic rows (DIGITADO other than "S")
// of the target are replaced, never added to; a transaction the module
// begins is committed by it or rolled back on error.
#include <QStringList>

#include "base/servicos/IDmCriterioRateio.h"

class TdmCriterioRateioFinanceiro : public TdmCriterioRateio {
 public:
  using TdmCriterioRateio::TdmCriterioRateio;
  void RateiaPorCriterio(const QString& origem, qint64 numero, qint64 codCriterio);
  bool RateiaPorProdutoGrupo(qint64 nuNota) override;
  bool RateiaPelosPedidos(qint64 nuNota) override;
  // Source and target title numbers; long lists are bound in chunks.
  void RateiaTitulosPelaOrigem(const QList<qint64>& origens, const QList<qint64>& destinos);
};

// Makes the finance apportionment the shared one (program start, tests).
void RegistraDmCriterioRateio();
