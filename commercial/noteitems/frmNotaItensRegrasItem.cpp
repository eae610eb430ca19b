// The smaller rules the store check of an item calls: orders and notes
// handed to a warehouse, the same product twice, the TOP's restrictions, the
// company of the stock locations, the item's CFOP, IPI and ICMS, the lot a
// store generated, a partner's location and the employee's company.
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/listas.h"
#include "base/security/dmRestTOP.h"
#include "base/servicos/dmAdmPedidos.h"
#include "base/servicos/dmImpostosProdutoEmpresa.h"
#include "base/servicos/dmWMS.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

using num::Decimal;

void TfrmNotaItensGrade::VinculaItensPai(TfrmNotaItens* pai) { ItensPai = dynamic_cast<TfrmNotaItensGrade*>(pai); }

int TfrmNotaItensGrade::ProdutoPrincipal() const { return ItensPai ? ItensPai->ProdutoAtual() : 0; }

void TfrmNotaItensGrade::ValidaPedidoEnviadoWis(int codEmp, qint64 ordemCarga) {
  // The order's load order is the number the outside warehouse knows.
  std::unique_ptr<TdmAdmPedidos> adm = RegistroDmAdmPedidos::Nova();
  if (adm->JaEnviadoWis(0, codEmp, ordemCarga, false))
    throw Exception(QString::fromUtf8("Pedido enviado ao Wis não pode ser alterado"));
}

void TfrmNotaItensGrade::ValidaAlteracaoWMS() {
  if (!EhTipMovWMS(TipMov) || CampoTOP("UTILIZAWMS") == QLatin1String("N") || DataSetTOP == nullptr) return;
  if (!RegistroDmWMS::Instancia().NotaEnviadaWMS(NuNota(), CampoTOP("TIPATUALWMS"))) return;
  if (Dec("QTDNEG") != ValoresIniciais.qtdNeg)
    throw Exception(QString::fromUtf8(
        "Ped./Nota já enviado para Carga/Descarga no WMS \"Qtde Negociada\" não pode ser alterada."));
  if (Campo("CODPROD").AsInteger() != ValoresIniciais.codProd)
    throw Exception(
        QString::fromUtf8("Ped./Nota já enviado para Carga/Descarga no WMS \"Cód.Produto\" não pode ser alterado."));
}

bool TfrmNotaItensGrade::PermiteProdutoRepetido() {
  const QString top = CampoTOP("PRODREP");
  if (top == QLatin1String("S")) return true;
  if (top == QLatin1String("N")) return false;
  return Ligado(QStringLiteral("ACEITARPRODREP"));
}

QString TfrmNotaItensGrade::VerificaProdutoRepetido() {
  if (PermiteProdutoRepetido() || !OnLine()) return {};
  const bool materiaPrimaDoItem = Campo("USOPROD").AsString().trimmed() == QLatin1String("D");
  QStringList sql{QStringLiteral("SELECT I.SEQUENCIA FROM TGFITE I"),
                  QStringLiteral("WHERE I.NUNOTA = :NUNOTA AND I.SEQUENCIA <> :SEQUENCIA AND I.SEQUENCIA > 0"),
                  QStringLiteral("AND I.CODPROD = :CODPROD AND I.CODLOCALORIG = :CODLOCAL AND I.CONTROLE = :CONTROLE")};
  if (materiaPrimaDoItem)
    sql << QStringLiteral("AND I.USOPROD = 'D' AND EXISTS (SELECT 1 FROM TGFVAR V WHERE V.NUNOTA = I.NUNOTA AND")
        << QStringLiteral("V.SEQUENCIA = I.SEQUENCIA AND V.NUNOTAORIG = I.NUNOTA AND V.SEQUENCIAORIG = :SEQUENCIAORIG)");
  else
    sql << QStringLiteral("AND I.USOPROD <> 'D'");
  const bool mesmoExecutante = TipMov == QLatin1Char('P') && Ligado(QStringLiteral("ACEITARPRODREPE"));
  if (mesmoExecutante) sql << QStringLiteral("AND COALESCE(I.CODEXEC, 0) = :CODEXEC");
  sql << QStringLiteral("ORDER BY I.SEQUENCIA");
  if (!queProdRep) {
    queProdRep = new db::Query(this, &dsetSingle->Database());
    queProdRep->setObjectName(QStringLiteral("queProdRep"));
  }
  queProdRep->Close();
  queProdRep->SQL = sql;
  const QString controle = Campo("CONTROLE").AsString().isEmpty() ? QStringLiteral(" ") : Campo("CONTROLE").AsString();
  queProdRep->ParamByName(QStringLiteral("NUNOTA")).SetValue(NuNota());
  queProdRep->ParamByName(QStringLiteral("SEQUENCIA")).SetValue(Campo("SEQUENCIA").AsInteger());
  queProdRep->ParamByName(QStringLiteral("CODPROD")).SetValue(Campo("CODPROD").AsInteger());
  queProdRep->ParamByName(QStringLiteral("CODLOCAL")).SetValue(Campo("CODLOCALORIG").AsInteger());
  queProdRep->ParamByName(QStringLiteral("CONTROLE")).SetValue(controle);
  if (materiaPrimaDoItem)
    queProdRep->ParamByName(QStringLiteral("SEQUENCIAORIG"))
        .SetValue(ItensPai && ItensPai->dsetSingle->Active() ? ItensPai->Campo("SEQUENCIA").AsInteger() : 0);
  if (mesmoExecutante) queProdRep->ParamByName(QStringLiteral("CODEXEC")).SetValue(Campo("CODEXEC").AsInteger());
  queProdRep->Open();
  const QString r = queProdRep->IsEmpty()
                        ? QString()
                        : QString::fromUtf8("Já existe na sequência %1.")
                              .arg(queProdRep->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
  queProdRep->Close();
  return r;
}

void TfrmNotaItensGrade::ValidaRestricoesItem() {
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  const int top = static_cast<int>(CampoCab("CODTIPOPER").toLongLong());
  if (!dm || top == 0) return;
  TdmRestTOP& rest = DmRestTOP();
  rest.ValidaRestricoesTOP(top, CampoCab("CODPARC").toLongLong(), static_cast<int>(CampoCab("CODTIPVENDA").toLongLong()),
                           static_cast<int>(CampoCab("CODEMP").toLongLong()),
                           static_cast<int>(CampoCab("CODVEND").toLongLong()), dm->CodUsuLogado, CampoCab("SERIENOTA"));
  if (Ligado(QStringLiteral("INIBESELECUSOPD")) && Campo("USOPROD").AsString().trimmed() == QLatin1String("D")) return;
  const int produto = ProdutoAtual();
  rest.ValidaRestricoesTOPItem(top, produto, dmProd ? dmProd->CodGrupoProd(produto) : 0,
                               Campo("CODLOCALORIG").AsInteger());
}

int TfrmNotaItensGrade::LocalDoParceiro(qint64 parceiro) {
  // The locations' partner is an installation's own column; the partner's
  // code is bound, not pasted into the statement.
  if (!dsetSingle->Database().Catalog().ColumnExists(QStringLiteral("TGFLOC"), QStringLiteral("AD_CODPARC"))) return 0;
  return static_cast<int>(dsetSingle->Database()
                              .SelectValue(QStringLiteral("SELECT MIN(CODLOCAL) FROM TGFLOC WHERE AD_CODPARC = :CODPARC"),
                                           {{QStringLiteral("CODPARC"), db::BoundValue{parceiro}}})
                              .toLongLong());
}

int TfrmNotaItensGrade::EmpresaFuncionario() const {
  const qint64 func = CampoCab("CODEMPFUNC").toLongLong();
  return static_cast<int>(func != 0 ? func : CampoCab("CODEMP").toLongLong());
}
