/*
 * Looks up the interest or reduction rate of a product under a negotiation type and writes its
 * effect into price fields. AplicarTaxa asks TaxaProduto for the specific rate, falls back to the
 * rate of the type's version, and lets TIPTAXA and TIPJURO choose which field changes. The queries
 * stay open between calls and act as one-entry caches: each lookup keeps the key it was last
 * opened with and runs again when the key differs.
 */
#include "pricing/dmTPVTaxas.h"

#include <QPointer>

#include "base/DmTSI.h"
#include "base/dadosforms.h"
#include "base/rotinas.h"
#include "pricing/consultaComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

namespace {
namespace dmTPVTaxas {

// A function-local static is made on first use, and QPointer turns null by itself when the object
// is deleted.
QPointer<TdmTPVTaxas>& InstanciaTPVTaxas() {
  static QPointer<TdmTPVTaxas> i;
  return i;
}

}  // namespace dmTPVTaxas
}  // namespace

TdmTPVTaxas::TdmTPVTaxas(TDmTSI& dm, QObject* dono) : QObject(dono) {
  setObjectName(QStringLiteral("dmTPVTaxas"));
  // The larger count comes first, so the first row alone tells whether either table has rows:
  // counts 0 and 5 give 5, 0. Equal counts merge into one row under UNION, which does no harm.
  queTemAlgumaTaxa = NovaConsultaComercial(this, dm, "queTemAlgumaTaxa",
                                       {QStringLiteral("SELECT COUNT(1) FROM TGFTAX"), QStringLiteral("UNION"),
                                        QStringLiteral("SELECT COUNT(1) FROM TGFTAXG"), QStringLiteral("ORDER BY 1 DESC")});
  queTemTax = NovaConsultaComercial(this, dm, "queTemTax",
                                {QStringLiteral("SELECT COUNT(1) FROM TGFTAX WHERE CODTIPVENDA = :CODTIPVENDA"),
                                 QStringLiteral("UNION"),
                                 QStringLiteral("SELECT COUNT(1) FROM TGFTAXG WHERE CODTIPVENDA = :CODTIPVENDA"),
                                 QStringLiteral("ORDER BY 1 DESC")});
  // ORDEM ranks the sources: 1 for the product's own rate, 2 for its group's. Sorted by it, the
  // first row is the one to use.
  queTPVTaxa = NovaConsultaComercial(
      this, dm, "queTPVTaxa",
      {QStringLiteral("SELECT 1 AS ORDEM, TAX.TAXAJURO * 1.0 AS TAXA FROM TGFTAX TAX"),
       QStringLiteral("WHERE TAX.CODTIPVENDA = :CODTIPVENDA AND TAX.CODPROD = :CODPROD"), QStringLiteral("UNION"),
       QStringLiteral("SELECT 2 AS ORDEM, TXG.TAXA * 1.0 AS TAXA FROM TGFTAXG TXG, TGFPRO PRO"),
       QStringLiteral("WHERE TXG.CODTIPVENDA = :CODTIPVENDA AND PRO.CODPROD = :CODPROD"),
       QStringLiteral("AND TXG.CODGRUPOPROD = PRO.CODGRUPOPROD"), QStringLiteral("ORDER BY 1")});
  queTGFTPV = NovaConsultaComercial(this, dm, "queTGFTPV",
                                {QStringLiteral("SELECT TIPJURO, TIPTAXA, TAXAJURO FROM TGFTPV"),
                                 QStringLiteral("WHERE CODTIPVENDA = :CODTIPVENDA AND DHALTER = :DHALTER")});
  if (!dmTPVTaxas::InstanciaTPVTaxas()) dmTPVTaxas::InstanciaTPVTaxas() = this;
}

TdmTPVTaxas::~TdmTPVTaxas() {
  if (dmTPVTaxas::InstanciaTPVTaxas() == this) dmTPVTaxas::InstanciaTPVTaxas() = nullptr;
}

TdmTPVTaxas& TdmTPVTaxas::Instancia() {
  // The constructor registers the new object, so the pointer is valid on the next line.
  if (!dmTPVTaxas::InstanciaTPVTaxas()) new TdmTPVTaxas(DmTSI(), &DmTSI());
  return *dmTPVTaxas::InstanciaTPVTaxas();
}

bool TdmTPVTaxas::TemTaxa(int codTipVenda) {
  // The same type asked twice in a row is answered from the open result; First goes back to its
  // row.
  if (!queTemTax->Active() || tipoTemTax_ != codTipVenda) {
    queTemTax->Close();
    queTemTax->ParamByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(codTipVenda);
    queTemTax->Open();
    tipoTemTax_ = codTipVenda;
  }
  queTemTax->First();
  return !queTemTax->Eof() && queTemTax->Fields(0).AsInteger() > 0;
}

double TdmTPVTaxas::TaxaProduto(int codProd, int codTipVenda) {
  // Whether any rate exists at all is asked once per instance.
  if (!queTemAlgumaTaxa->Active()) queTemAlgumaTaxa->Open();
  queTemAlgumaTaxa->First();
  const bool algumaTaxa = !queTemAlgumaTaxa->Eof() && queTemAlgumaTaxa->Fields(0).AsInteger() > 0;
  // With no rate in either table this query is never opened, which saves a round trip per item and
  // makes the check below return 0.
  if (algumaTaxa && (!queTPVTaxa->Active() || tipoTaxa_ != codTipVenda || produtoTaxa_ != codProd)) {
    queTPVTaxa->Close();
    queTPVTaxa->ParamByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(codTipVenda);
    queTPVTaxa->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    queTPVTaxa->Open();
    tipoTaxa_ = codTipVenda;
    produtoTaxa_ = codProd;
  }
  if (!queTPVTaxa->Active()) return 0;
  queTPVTaxa->First();
  if (queTPVTaxa->Eof()) return 0;
  // A stored 2.5 is returned as 0.025. A product row holding 0 also gives 0, without trying the
  // group.
  return queTPVTaxa->FieldByName(QStringLiteral("TAXA")).AsFloat() / 100.0;
}

void TdmTPVTaxas::AplicarTaxa(int codProd, int decVlr, db::Field* campoPercDesc, db::Field& campoVlrUnit,
                              double vlrUnit, TDateTime dhTipVenda, int codTipVenda) {
  double r = TaxaProduto(codProd, codTipVenda);
  if (!queTGFTPV->Active() || tipoTPV_ != codTipVenda || dhTPV_ != dhTipVenda) {
    queTGFTPV->Close();
    queTGFTPV->ParamByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(codTipVenda);
    queTGFTPV->ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(dhTipVenda);
    queTGFTPV->Open();
    tipoTPV_ = codTipVenda;
    dhTPV_ = dhTipVenda;
  }
  // The version row is needed even when the product has its own rate, because TIPTAXA and TIPJURO
  // come from it; without the row nothing is written.
  const bool temVersao = !queTGFTPV->IsEmpty();
  if (r == 0 && temVersao) r = queTGFTPV->FieldByName(QStringLiteral("TAXAJURO")).AsFloat() / 100.0;
  if (r == 0 || !temVersao) return;
  const QString tipTaxa = queTGFTPV->FieldByName(QStringLiteral("TIPTAXA")).AsString().trimmed();
  const QString tipJuro = queTGFTPV->FieldByName(QStringLiteral("TIPJURO")).AsString().trimmed();
  const auto decimais = static_cast<qint16>(decVlr);
  if (tipTaxa == QLatin1String("E") && tipJuro == QLatin1String("I")) {
    // With vlrUnit 200 and r 0.05 this writes 190; the "U"/"I" case writes 210, and "E"/"O" writes
    // 5 as the percentage. The base is the vlrUnit argument, not the field's content.
    SetaValorCampo(campoVlrUnit, Arredonda(vlrUnit * (1 - r), decimais));
  } else if (tipTaxa == QLatin1String("E") && tipJuro == QLatin1String("O")) {
    // DESCPRO comes from the commercial parameter record (missing reads as
    // true).
    if (campoPercDesc) {
      CarregarParamComerciais();
      if (ParamComerciais.DescPro) SetaValorCampo(*campoPercDesc, r * 100);
    }
  } else if (tipTaxa == QLatin1String("U") && tipJuro == QLatin1String("I")) {
    SetaValorCampo(campoVlrUnit, Arredonda(vlrUnit * (1 + r), decimais));
  }
}
