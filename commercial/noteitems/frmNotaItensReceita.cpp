// The items an optical prescription adds to its order on the products tab:
// the lens of each eye, its services and the customer's own frame.
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/noteitems/valoresItem.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

using num::Decimal;

namespace {
namespace frmNotaItensReceita {

// The item list's controls stay off while a prescription item is built and
// posted, and come back whatever happens.
struct SemControles {
  db::DataSet& ds;
  explicit SemControles(db::DataSet& d) : ds(d) { ds.DisableControls(); }
  ~SemControles() { ds.EnableControls(); }
};

// A quantity as a person types it (the regional decimal separator).
QString NumeroSeisCasas(double v) {
  return QString::number(v, 'f', 6).replace(QLatin1Char('.'), os::Regional().DecimalSeparator);
}

}  // namespace frmNotaItensReceita
}  // namespace

using namespace frmNotaItensReceita;

void TfrmNotaItensGrade::NovoItemReceita(qint64 produto, const QString& controle) {
  if (!dsetSingle->Active()) AbreItens();
  if (!dsetSingle->Active()) throw Exception(QStringLiteral("Itens da nota não estão abertos."));
  db::DataSet& ds = *dsetSingle;
  if (TfrmNotaItensGrade::Editando(ds)) ds.Post();
  ControlePendente = controle.isEmpty() ? QStringLiteral(" ") : controle;
  struct Repoe {
    TfrmNotaItensGrade* f;
    ~Repoe() { f->ControlePendente = QStringLiteral(" "); }
  } repoe{this};
  ds.Append();
  Poe("CODPROD", produto);
  // A product the tab refused (its message already shown) ends the addition.
  if (!TfrmNotaItensGrade::Editando(ds)) throw EAbort();
  // The product's own location when the installation and the product use
  // locations; no location otherwise.
  if (!(Ligado(QStringLiteral("UTILIZALOCAL")) && dmProd && dmProd->UsaLocal(static_cast<int>(produto))))
    Poe("CODLOCALORIG", 0);
  Poe("CONTROLE", ControlePendente);
}

void TfrmNotaItensGrade::AdicionaItemReceita(qint64 produto, QChar tipo, bool blocoFornecido, const QString& controle,
                                             double quantidade) {
  SemControles semControles(*dsetSingle);
  const QString lote = controle.isEmpty() ? QStringLiteral(" ") : controle;
  // A lens for one eye only once per batch; a lens that serves either eye
  // and a block the customer brings may repeat.
  if (tipo != QLatin1Char('I') && !blocoFornecido &&
      dsetSingle->Database()
              .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD"
                                          " AND CONTROLE = :CONTROLE AND SEQUENCIA > 0"),
                           {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}},
                            {QStringLiteral("CODPROD"), db::BoundValue{produto}},
                            {QStringLiteral("CONTROLE"), db::BoundValue{lote}}})
              .toLongLong() > 0)
    throw Exception(QStringLiteral("O produto ") + QString::number(produto) + QStringLiteral(" com controle '") + lote +
                    QStringLiteral("' já existe nos itens do pedido.\n\rVocê deve excluir toda combinação "
                                   "produto/controle antes de alterar o receituário."));
  NovoItemReceita(produto, lote);
  db::DataSet& ds = *dsetSingle;
  try {
    ds.FieldByName(QStringLiteral("QTDNEG")).SetText(NumeroSeisCasas(quantidade));
    if (blocoFornecido) {
      // The customer's block: no location, charged as zero.
      Poe("CODLOCALORIG", 0);
      ds.FieldByName(QStringLiteral("VLRUNIT")).SetText(QStringLiteral("0"));
    }
    ds.Post();
  } catch (...) {
    if (TfrmNotaItensGrade::Editando(ds)) ds.Cancel();
    throw;
  }
}

void TfrmNotaItensGrade::AdicionaServicoReceita(qint64 produto, double quantidade) {
  SemControles semControles(*dsetSingle);
  NovoItemReceita(produto, QStringLiteral(" "));
  db::DataSet& ds = *dsetSingle;
  try {
    ds.FieldByName(QStringLiteral("QTDNEG")).SetText(NumeroSeisCasas(quantidade));
    TotalReceita();
    ds.Post();
  } catch (...) {
    if (TfrmNotaItensGrade::Editando(ds)) ds.Cancel();
    throw;
  }
}

void TfrmNotaItensGrade::AdicionaArmacaoCliente(qint64 produto) {
  if (dsetSingle->Database()
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD"
                                      " AND SEQUENCIA > 0"),
                       {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}},
                        {QStringLiteral("CODPROD"), db::BoundValue{produto}}})
          .toLongLong() > 0)
    return;
  SemControles semControles(*dsetSingle);
  NovoItemReceita(produto, QStringLiteral(" "));
  db::DataSet& ds = *dsetSingle;
  try {
    PoeDec("QTDNEG", Decimal::Inteiro(1));
    TotalReceita();
    ds.Post();
  } catch (...) {
    if (TfrmNotaItensGrade::Editando(ds)) ds.Cancel();
    throw;
  }
}

void TfrmNotaItensGrade::TotalReceita() {
  // Quantity times unit price under the note's rounding rule (cut to the
  // cent on a fiscal coupon when the installation truncates).
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  const bool truncar = EhCupomFiscal() && dm && dm->ChavesDV.TruncaTotalItem;
  PoeDec("VLRTOT", valoresItem::ValorTotal(Dec("QTDNEG"), Dec("VLRUNIT"), truncar));
}
