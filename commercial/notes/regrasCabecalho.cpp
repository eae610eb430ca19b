// The header's own checks before confirming (see regrasCabecalho.h).
#include "commercial/notes/regrasCabecalho.h"

#include <memory>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmOtica.h"
#include "base/servicos/IFrmCompFinan.h"
#include "commercial/notes/dmDezi.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/dmDesconto.h"
#include "pricing/dmLimCredito.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

namespace regrasCabecalho {

void IniciaConfirmacao() {
  if (TdmAtrasoComercial* atraso = DmAtrasoExistente()) atraso->IniciaConfirmacao();
}

// An order not stored yet (number 0 or less) is skipped, because the overdue module is given
// nothing but the note number and reads the rest itself.
void ValidaCapacidadeM3(const TNotaVista& n) {
  if (n.Cab("TIPMOV") != QLatin1String("P") || n.NuNota() <= 0) return;
  DmAtraso().ValidarCapM3(n.NuNota(), nullptr, false, nullptr);
}

// The cheapest answers come first: an insertion is empty whatever the lists show, a list with a
// row settles it without a query, and the stored items are counted last. COALESCE keeps items
// whose USOPROD is null in the count; a plain NULL <> 'D' is not true in SQL and would drop them.
bool NotaSemItens(TDmTSI* dm, qint64 nuNota, bool inserindo, const std::function<bool()>& listaComItens) {
  if (inserindo) return true;
  if (listaComItens && listaComItens()) return false;
  if (!dm) return true;
  const QVariant n = dm->dba.SelectValue(
      QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 "
                     "AND COALESCE(USOPROD, ' ') <> 'D'"),
      {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}});
  return n.toLongLong() == 0;
}

void ValidaLimiteRefrigerante(TDmTSI& dm, qint64 nuNota) {
  if (nuNota <= 0) return;
  TdmDezi(dm).ValidaLimite(nuNota);
}

// DESCBONIF decides in two steps: "P" and "J" refuse even a note not stored yet, "S" goes on to
// the amount check, and other values, blank included, pass with no further reading.
void ValidaBonificacao(TDmTSI& dm, const TNotaVista& n) {
  if (n.Top("BONIFICACAO") != QLatin1String("S")) return;
  const QString descBonif = dm.dba
                                .SelectValue(QStringLiteral("SELECT DESCBONIF FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                             {{QStringLiteral("CODPARC"), db::BoundValue{n.CabInt("CODPARC")}}})
                                .toString()
                                .trimmed();
  if (descBonif == QLatin1String("P") || descBonif == QLatin1String("J"))
    throw Exception(QStringLiteral("A TOP permite Desconto de Bonificação mas o cadastro de parceiro não permite."));
  const qint64 nuNota = n.NuNota();
  if (descBonif != QLatin1String("S") || nuNota <= 0) return;
  // DESCPROM holds a letter (read as stored: the embedded engine declares
  // the column as a number); the negotiation type's version the note shows.
  QString sql = QStringLiteral("SELECT DESCPROM FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA");
  QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("CODTIPVENDA"), db::BoundValue{n.CabInt("CODTIPVENDA")}}};
  // With the descending order this picks the newest version not later than the one on the note: of
  // versions dated 1 March and 1 June, a note holding 10 May reads the one of 1 March. Without a
  // date on the note the newest version is read.
  if (!n.CabVazio("DHTIPVENDA")) {
    sql += QStringLiteral(" AND DHALTER <= :DHALTER");
    p.append({QStringLiteral("DHALTER"),
              db::BoundValue{QVariant(os::ToQDateTime(n.CabDataHora("DHTIPVENDA"))), db::FieldType::DateTime}});
  }
  const QString descProm = dm.dba.SelectValue(sql + QStringLiteral(" ORDER BY DHALTER DESC"), p).toString().trimmed();
  if (descProm == QLatin1String("L") && !CriarDmDesconto().ValidaBonificacao(nuNota))
    throw Exception(QStringLiteral("Bonificação superior ao limite permitido."));
}

void ValidaLaudoNota(TDmTSI&, const TNotaVista&) {}

void ValidaLoteControle(TDmTSI&, const TNotaVista&) {}

void ValidaEntradaMinima(const TNotaVista& n, const num::Decimal& percMinEntrada,
                         const std::function<num::Decimal()>& valorEntrada,
                         const std::function<void(const QString& aviso)>& reabreTipos) {
  if (percMinEntrada <= num::Decimal() || n.TopInt("ATUALFIN") == 0) return;
  // With a note of 1010.00, interest of 10.00 and 20 percent, the minimum is 200.00: a down
  // payment of 199.99 gives the notice and 200.00 passes. Without valorEntrada the down payment
  // counts as zero.
  const num::Decimal minimo =
      (n.CabQuantia("VLRNOTA") - n.CabQuantia("VLRJURO")).Percentual(percMinEntrada).Arredonda(2);
  const num::Decimal entrada = valorEntrada ? valorEntrada() : num::Decimal();
  if (!(entrada < minimo)) return;
  const QString aviso =
      QStringLiteral("Valor da Entrada deve ser no mínimo %1 !").arg(FormataMoeda(num::ParaMoeda(minimo)));
  if (reabreTipos) reabreTipos(aviso);
}

void ValidaValorCompensacao(TDmTSI& dm, const TNotaVista& n, const TCompensacaoNota& c) {
  const qint64 nuNota = n.NuNota();
  if (nuNota <= 0 || !c.Formulario) return;
  const QString tipMov = n.Cab("TIPMOV");
  const qint64 codParc = n.CabInt("CODPARC");
  // The bar-code partner's returns end here, before the warnings setting or the balance is looked
  // at, so they are not held to the limits below.
  if ((tipMov == QLatin1String("D") || tipMov == QLatin1String("E")) && codParc == c.ParceiroCodigoBarras) {
    c.Formulario(tipMov == QLatin1String("D") ? 2 : 1).GravaCodigoBarrasNota(nuNota);
    return;
  }
  const bool pv = tipMov == QLatin1String("P") || tipMov == QLatin1String("V");
  // The TOP must move the financial in the direction of the movement: ATUALFIN 1 for "P" and "V",
  // -1 for the other types. Confirmed notes, a TIPATUALFIN of "P" and a balance of zero or less
  // also leave the check.
  if (!c.Avisos || codParc == c.ParceiroCodigoBarras || n.Cab("STATUSNOTA") == QLatin1String("L") ||
      n.Top("TIPATUALFIN") == QLatin1String("P") || n.TopInt("ATUALFIN") != (pv ? 1 : -1) || !(c.Saldo > num::Decimal()))
    return;
  // The form is fetched before the sums are compared because the refusal takes its words for the
  // balance and the partner from it.
  TfrmCompFinan& formulario = c.Formulario(c.LadoCompra ? 2 : 1);
  const num::Decimal soma =
      conv::Quantia(dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(SUM(VLRDESDOB), 0) FROM TGFFIN WHERE NUNOTA = "
                                                      ":NUNOTA AND CODTIPTIT = :CODTIPTIT"),
                                       {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
                                        {QStringLiteral("CODTIPTIT"), db::BoundValue{c.TipoTitulo}}}))
          .Arredonda(4);
  // Both sides are rounded to 4 decimals, so digits beyond them cannot refuse. With a balance of
  // 100 and a note of 80, titles of 100.01 fail here, titles of 90 fail on the note value below,
  // and titles of 80 pass.
  if (soma > c.Saldo.Arredonda(4))
    throw Exception(QStringLiteral("Valor informado no financeiro para compensação maior que o %1 do %2.")
                        .arg(formulario.PalavraSaldo(), formulario.PalavraParceiro()));
  if (soma > n.CabQuantia("VLRNOTA").Arredonda(4))
    throw Exception(QStringLiteral("Valor informado no financeiro para compensação maior que o valor da nota."));
  // Only a note with no amount on titles of this type is compensated here; an amount typed by hand
  // is checked and left as it is.
  if (soma == num::Decimal()) formulario.CompensaNota(nuNota);
}

void ValidaReceitaOtica(TDmTSI& dm, const TNotaVista& n) {
  const qint64 nuNota = n.NuNota();
  if (nuNota <= 0 || n.Cab("TIPMOV") != QLatin1String("P")) return;
  if (dm.dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TOTREC WHERE NUNOTA = :NUNOTA"),
                       {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
          .toLongLong() == 0)
    return;
  // The module is created only after a prescription is found, so ordinary orders do not pay for
  // it. The blocks are checked only when the frame check returns no text, and the first text
  // returned becomes the refusal.
  const std::unique_ptr<TdmOtica> otica = RegistroDmOtica::Nova();
  QString recusa = otica->ValidaArmacaoEnvelope(nuNota);
  if (recusa.isEmpty()) recusa = otica->ValidaBlocosEnvelope(nuNota);
  if (!recusa.isEmpty()) throw Exception(recusa);
}

}  // namespace regrasCabecalho
