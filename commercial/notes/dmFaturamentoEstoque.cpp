// The stock check of a billed item: the database routine answers the
// quantity available to the item's product, lot and location and how the
// company validates stock (VALEST); the answer becomes acceptance, a
// question, a release request or a refusal.
#include <QString>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/rotinasComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmFaturamentoEstoque {

// Runs the stock routine for the current new item and keeps its answer.
void FatEstChamaRotina(TdmFaturamento& f) {
  db::Query& ite = *f.queTGFITE;
  QString controle = ite.FieldByName(QStringLiteral("CONTROLE")).AsString();
  if (controle.trimmed().isEmpty()) controle = QStringLiteral(" ");
  // A lot-less item of a TOP that reserves without lot counts every lot.
  if (controle == QLatin1String(" ") && f.queTOP->Active() && !f.queTOP->IsEmpty() &&
      conv::TextoOpcional(*f.queTOP, "RESERVASEMLOTE") == QLatin1String("S"))
    controle = QStringLiteral("[TODOS]");
  QString statusLote = conv::TextoOpcional(ite, "STATUSLOTE");
  if (statusLote.isEmpty()) statusLote = QStringLiteral("N");

  const TEstoqueValidado est =
      ValidaEstoque312(f.Dm().dba, ite.FieldByName(QStringLiteral("CODEMP")).AsInteger(),
                       ite.FieldByName(QStringLiteral("CODPROD")).AsInteger(),
                       ite.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger(), controle, statusLote);
  f.EstoqueDisponivel = est.quantidade;
  f.ValEstItem = est.valEst;
}

// The company-group rules of a transfer: "S" refuses when the company's
// summing group holds more than one company or the item has stock in more
// than one location; "G" refuses when the location validates its stock on
// its own. True when the item is accepted.
bool FatEstGrupoAceita(TdmFaturamento& f, const QString& valEst) {
  db::Query& ite = *f.queTGFITE;
  db::Connection& c = f.Dm().dba;
  const qint64 codEmp = ite.FieldByName(QStringLiteral("CODEMP")).AsInteger();
  if (valEst == QLatin1String("S")) {
    const qint64 empresas =
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFEMP EMP WHERE COALESCE(NULLIF(EMP.EMPSOMA, 0), EMP.CODEMP) ="
                                     " (SELECT COALESCE(NULLIF(E2.EMPSOMA, 0), E2.CODEMP) FROM TGFEMP E2"
                                     " WHERE E2.CODEMP = :CODEMP)"),
                      {{QStringLiteral("CODEMP"), conv::Int(codEmp)}})
            .toLongLong();
    if (empresas > 1) return false;
  }
  if (valEst == QLatin1String("G")) {
    const QString indep =
        c.SelectValue(QStringLiteral("SELECT VALESTINDEP FROM TGFLOC WHERE CODLOCAL = :CODLOCAL"),
                      {{QStringLiteral("CODLOCAL"), conv::Int(ite.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger())}})
            .toString()
            .trimmed();
    if (indep == QLatin1String("S")) return false;
  }
  if (valEst == QLatin1String("S")) {
    QString controle = ite.FieldByName(QStringLiteral("CONTROLE")).AsString();
    if (controle.trimmed().isEmpty()) controle = QStringLiteral(" ");
    const qint64 locais =
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD"
                                     " AND CONTROLE = :CONTROLE AND CODPARC = 0"),
                      {{QStringLiteral("CODEMP"), conv::Int(codEmp)},
                       {QStringLiteral("CODPROD"), conv::Int(ite.FieldByName(QStringLiteral("CODPROD")).AsInteger())},
                       {QStringLiteral("CONTROLE"), conv::Txt(controle)}})
            .toLongLong();
    if (locais > 1) return false;
  }
  return true;
}

}  // namespace dmFaturamentoEstoque
}  // namespace

void TdmFaturamento::ConsultaEstoqueItem() { dmFaturamentoEstoque::FatEstChamaRotina(*this); }

void TdmFaturamento::ValidaEstoqueItem(bool forca) {
  db::Query& ite = *queTGFITE;
  const double qtdNeg = ite.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
  const qint64 atualEstoque = ite.FieldByName(QStringLiteral("ATUALESTOQUE")).AsInteger();
  const bool reservaValida = conv::TextoOpcional(ite, "RESERVA") == QLatin1String("S") && queTOP->Active() &&
                             !queTOP->IsEmpty() && conv::TextoOpcional(*queTOP, "VALEST") != QLatin1String("N");
  if (atualEstoque * qtdNeg >= 0 && !reservaValida && !forca) {
    EstoqueDisponivel = 0;
    ValEstItem = QStringLiteral("N");
    return;
  }
  dmFaturamentoEstoque::FatEstChamaRotina(*this);
  const int codProd = static_cast<int>(ite.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  if (ValEstItem == QLatin1String("I"))
    throw Exception(QStringLiteral("Produto %1 inativo ou inexistente na tabela de Estoque.").arg(codProd));
  // Billing from stock cuts the quantity instead of refusing.
  if (FaturamentoEspecial()) return;
  if (std::fabs(qtdNeg) <= EstoqueDisponivel || ValEstItem.isEmpty() || ValEstItem == QLatin1String("N")) return;

  const QString descr = CriarDmProd().DescrProd(codProd);
  const QString msg = QStringLiteral("Estoque insuficiente para \"%1\".").arg(QString::number(codProd) + QStringLiteral(" - ") + descr);
  const QString recusa = msg + QStringLiteral(" Este item não será efetivado.");
  if (ValEstItem != QLatin1String("A")) {
    const QString tipMov = conv::TextoOpcional(*queTGFCAB, "TIPMOV");
    if (tipMov == QLatin1String("T") && !Param.EditMPSomPreco &&
        (ValEstItem == QLatin1String("S") || ValEstItem == QLatin1String("G"))) {
      if (!dmFaturamentoEstoque::FatEstGrupoAceita(*this, ValEstItem)) throw Exception(recusa);
      return;
    }
    throw Exception(recusa);
  }
  if (Param.AceitaCSenha) {
    if (Dm().ChavesDV.LiberacaoEmTSILIB && conv::TextoOpcional(*queTGFCAB, "STATUSNOTA") != QLatin1String("L")) {
      const double falta = EstoqueDisponivel > 0 ? std::fabs(qtdNeg) - EstoqueDisponivel : std::fabs(qtdNeg);
      double liberado = 0;
      DmEst().VerificaLiberacao(queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 10, liberado, falta, 0,
                                QStringLiteral("Est"),
                                static_cast<int>(ite.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()), descr,
                                true);
      return;
    }
    throw Exception(recusa);
  }
  if (ui::Ui().MessageDlg(msg + QStringLiteral("Deseja efetivá-lo?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) !=
      ui::mrYes)
    throw Exception(QStringLiteral("Estoque insuficiente. Este item não será efetivado."));
}
