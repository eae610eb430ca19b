// The stock check of an item that takes goods out of stock or reserves
// them: the database routine gives the available quantity and the
// product's valuation kind, and the kind decides: no check, refuse, ask the
// user, ask for a release (event 10), or offer an alternative product. Lot
// validity and the lot's lab report are checked on the way.
//
// Two users storing items of the same product at once are served one after
// the other: the product's own stock rows are locked in the store's
// transaction before the quantity is read, and the quantity still held by
// stored items of notes not yet confirmed (their stock moves at the
// confirmation) counts as taken.
#include <algorithm>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/dadosforms.h"
#include "commercial/noteheader/frmProdutosAlternativos.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/rotinasComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

namespace {
namespace frmNotaItensEstoque {
const char kInsuficiente[] = "Estoque insuficiente. Este item não será efetivado.";
}  // namespace frmNotaItensEstoque
}  // namespace

bool TfrmNotaItensGrade::UsaLoteAutomatico() {
  const int produto = ProdutoAtual();
  if (!Ligado(QStringLiteral("LOTAUTCENT")) || !dmProd || produto <= 0 ||
      dmProd->TipContEst(produto).trimmed() != QLatin1String("L"))
    return false;
  return Campo("ATUALESTOQUE").AsInteger() == -1 ||
         (Campo("RESERVA").AsString().trimmed() == QLatin1String("S") && CampoTOP("VALEST") != QLatin1String("N"));
}

void TfrmNotaItensGrade::AjustaQtdAnterior(const QString& valEst, Decimal& qtdAnterior) {
  const TValoresIniciais& v = ValoresIniciais;
  if (Campo("CODPROD").AsInteger() != v.codProd || Campo("CONTROLE").AsString().trimmed() != v.controle.trimmed()) {
    qtdAnterior = Decimal();
    return;
  }
  const bool outraEmpresa = Campo("CODEMP").AsInteger() != v.codEmp;
  const bool outroLocal = Campo("CODLOCALORIG").AsInteger() != v.codLocal;
  if ((valEst == QLatin1String("A") || valEst == QLatin1String("L") || valEst == QLatin1String("E")) &&
      (outraEmpresa || outroLocal))
    qtdAnterior = Decimal();
  else if (valEst == QLatin1String("S") && outroLocal)
    qtdAnterior = Decimal();
}

bool TfrmNotaItensGrade::OfereceProdutosAlternativos() {
  if (!HaProdutosAlternativos) return false;
  db::Query q(nullptr, &dsetSingle->Database());
  q.SQL = {QStringLiteral("SELECT PAL.CODPRODALT, PRO.REFERENCIA, PRO.DESCRPROD, EST.CODLOCAL, EST.CONTROLE,"),
           QStringLiteral(" EST.ESTOQUE, EST.CODEMP"),
           QStringLiteral("FROM TGFPAL PAL"),
           QStringLiteral("JOIN TGFPRO PRO ON PRO.CODPROD = PAL.CODPRODALT"),
           QStringLiteral("JOIN TGFEST EST ON EST.CODPROD = PAL.CODPRODALT AND EST.CODPARC = 0 AND EST.ATIVO = 'S'"),
           QStringLiteral("WHERE PAL.CODPROD = :CODPROD"),
           QStringLiteral("ORDER BY PAL.CODPRODALT, EST.CODEMP, EST.CODLOCAL, EST.CONTROLE")};
  q.ParamByName(QStringLiteral("CODPROD")).SetValue(Campo("CODPROD").AsInteger());
  q.Open();
  if (q.IsEmpty()) return false;
  return EscolheProdutoAlternativo(q, QString::fromUtf8("Estoque insuficiente."));
}

bool TfrmNotaItensGrade::EscolheProdutoAlternativo(db::DataSet& alternativos, const QString& texto) {
  TfrmProdutosAlternativos dlg(gri1);
  dlg.SetDataSet(&alternativos);
  dlg.SetQuantidade(Dec("QTDNEG").Abs().Valor());
  dlg.SetMensagem(texto);
  if (!dlg.Executa()) return false;
  Alternativo.codProd = alternativos.FieldByName(QStringLiteral("CODPRODALT")).AsInteger();
  Alternativo.codLocal = static_cast<int>(alternativos.FieldByName(QStringLiteral("CODLOCAL")).AsInteger());
  Alternativo.controle = alternativos.FieldByName(QStringLiteral("CONTROLE")).AsString();
  return true;
}

void TfrmNotaItensGrade::TrocaPorProdutoAlternativo() {
  Poe("CODPROD", Alternativo.codProd);
  if (Ligado(QStringLiteral("UTILIZALOCAL")) && dmProd && dmProd->UsaLocal(static_cast<int>(Alternativo.codProd)) &&
      !Campo("CODLOCALORIG").ReadOnly)
    Poe("CODLOCALORIG", Alternativo.codLocal);
  if (!Campo("CONTROLE").ReadOnly) Poe("CONTROLE", Alternativo.controle);
}

void TfrmNotaItensGrade::ValidaEstoqueItens(int empresa) {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty() || !dmProd) return;
  const int linha = dsetSingle->RecNo();
  dsetSingle->DisableControls();
  try {
    for (dsetSingle->First(); !dsetSingle->Eof(); dsetSingle->Next())
      if (dmProd->ValEst(ProdutoAtual()).trimmed() != QLatin1String("N")) ValidaEstoque(empresa);
  } catch (...) {
    dsetSingle->EnableControls();
    throw;
  }
  if (linha > 0) dsetSingle->SetRecNo(linha);
  dsetSingle->EnableControls();
}

void TfrmNotaItensGrade::ValidaEstoque(int empresa) {
  TDmTSI* dm = DmAtivo();
  if (!dm) return;
  db::Connection& c = dsetSingle->Database();
  // 1.
  const qint64 codEmp = empresa != 0 ? empresa : Campo("CODEMP").AsInteger();
  const int produto = ProdutoAtual();
  const QString controle = Campo("CONTROLE").AsString().isEmpty() ? QStringLiteral(" ") : Campo("CONTROLE").AsString();
  const qint64 local = Campo("CODLOCALORIG").AsInteger();
  bool pediuLiberacao = false;
  const auto fim = [&] {
    // 12. The item's unanswered stock release goes unless it was asked now.
    if (!pediuLiberacao) ExcluiLiberacaoPendente(10);
  };
  // 2. to 4.
  const Decimal qtd = Dec("QTDNEG");
  const bool reserva =
      Campo("RESERVA").AsString().trimmed() == QLatin1String("S") && CampoTOP("VALEST") != QLatin1String("N");
  if (AtendendoLotePorValidade || (UsaLoteAutomatico() && controle.trimmed().isEmpty()) ||
      (Campo("USOPROD").AsString().trimmed() == QLatin1String("S") && !Ligado(QStringLiteral("ATUALESTSERV"))) ||
      !((qtd * Decimal::Inteiro(Campo("ATUALESTOQUE").AsInteger())) < Decimal() || reserva)) {
    fim();
    return;
  }
  // 5.
  const bool validaLaudo = CampoTOP("VALVCTLAUDOEST") == QLatin1String("S");
  if (!dmFaturamentoItens && (validaLaudo || CampoTOP("BLOQESTVENC") == QLatin1String("S")))
    dmFaturamentoItens = new TdmFaturamento(*dm, this);
  if (validaLaudo) dmFaturamentoItens->ValidadeLaudoLote(produto, controle);
  // The product's own stock rows, locked until the store ends.
  {
    db::Query trava(nullptr, &c);
    trava.SQL = {QStringLiteral("SELECT CODEMP FROM TGFEST WHERE CODPROD = :CODPROD AND CODPARC = 0") +
                 c.GetDialect().RowLockSql()};
    trava.ParamByName(QStringLiteral("CODPROD")).SetValue(static_cast<qint64>(produto));
    trava.Open();
    trava.Close();
  }
  // 6.
  const QString statusLote =
      Campo("STATUSLOTE").AsString().trimmed().isEmpty() ? QStringLiteral("N") : Campo("STATUSLOTE").AsString().trimmed();
  const TEstoqueValidado est = ValidaEstoque312(c, codEmp, produto, local, controle, statusLote);
  Decimal disponivel = Decimal::De(est.quantidade);
  const QString valEst = est.valEst;
  // 7.
  if (valEst == QLatin1String("I"))
    throw Exception(QString::fromUtf8("Produto inativo ou inexistente na tabela de Estoque."));
  // What stored items of unconfirmed notes (this item's own row left out)
  // still take from the same stock.
  disponivel -= Decimal::De(
      c.SelectValue(
           QStringLiteral("SELECT COALESCE(SUM(CASE WHEN ITE.RESERVA = 'S' THEN ABS(ITE.QTDNEG) ELSE "
                          "-ITE.QTDNEG * ITE.ATUALESTOQUE END), 0) FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = "
                          "ITE.NUNOTA WHERE ITE.CODPROD = :CODPROD AND ITE.CODEMP = :CODEMP AND ITE.CODLOCALORIG = "
                          ":CODLOCAL AND ITE.CONTROLE = :CONTROLE AND ITE.SEQUENCIA > 0 AND COALESCE(CAB.STATUSNOTA, "
                          "' ') <> 'L' AND (ITE.RESERVA = 'S' OR ITE.QTDNEG * ITE.ATUALESTOQUE < 0) AND NOT "
                          "(ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA = :SEQUENCIA)"),
           {{QStringLiteral("CODPROD"), db::BoundValue{static_cast<qint64>(produto)}},
            {QStringLiteral("CODEMP"), db::BoundValue{codEmp}},
            {QStringLiteral("CODLOCAL"), db::BoundValue{local}},
            {QStringLiteral("CONTROLE"), db::BoundValue{controle}},
            {QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}},
            {QStringLiteral("SEQUENCIA"), db::BoundValue{Campo("SEQUENCIA").AsInteger()}}})
          .toDouble());
  // 8. The raw product's free stock serves what the product lacks.
  if (dm->ParamLogico(QStringLiteral("HABFLV")).trimmed() == QLatin1String("S") && qtd.Abs() > disponivel && dmProd) {
    if (const int bruto = dmProd->CodProdInNatura(produto); bruto != 0) {
      const Decimal livre = Decimal::De(
          c.SelectValue(QStringLiteral("SELECT COALESCE(SUM(COALESCE(ESTOQUE, 0) - COALESCE(RESERVADO, 0)), 0) FROM "
                                       "TGFEST WHERE CODPROD = :CODPROD AND CODPARC = 0 AND ATIVO = 'S'"),
                        {{QStringLiteral("CODPROD"), db::BoundValue{static_cast<qint64>(bruto)}}})
              .toDouble());
      QtdBaixaProdutoBruto = disponivel > Decimal() ? std::max(Decimal(), qtd.Abs() - disponivel) : qtd.Abs();
      disponivel += livre;
    }
  }
  // 9. The lot's validity and its lab report.
  if (dmFaturamentoItens) {
    if (db::Query* lotes = dmFaturamentoItens->ConsultaLotes(produto, static_cast<int>(local), controle, statusLote,
                                                             validaLaudo, static_cast<int>(codEmp));
        lotes && lotes->Active() && !lotes->IsEmpty()) {
      const TDateTime dtVal = lotes->FieldByName(QStringLiteral("DTVAL")).AsDateTime();
      ValidadeLoteEncontrado = dtVal;
      if (dtVal != 0 && CampoTOP("BLOQESTVENC") == QLatin1String("S") && std::floor(dtVal) < std::floor(dm->DataServidor()))
        throw Exception(QString::fromUtf8(" Produto %1 com data de validade vencida para o %2 [%3]. ")
                            .arg(produto)
                            .arg(Campo("CONTROLE").DisplayName(), controle));
    }
    if (!controle.trimmed().isEmpty() && validaLaudo) dmFaturamentoItens->ValidadeLaudoLote(produto, controle);
  }
  // 10.
  if (qtd.Abs() > disponivel && valEst != QLatin1String("N")) {
    // An edit gives back what the item held only where its stock moved (a
    // confirmed note): an unconfirmed note's items took nothing from the
    // stock yet, and the other ones were counted above without this row.
    if (dsetSingle->State() == db::DataSetState::Edit && CampoCab("STATUSNOTA") == QLatin1String("L")) {
      Decimal anterior = ValoresIniciais.qtdNeg.Abs();
      AjustaQtdAnterior(valEst, anterior);
      disponivel += anterior;
    }
    if (qtd.Abs() > disponivel) {
      if (valEst != QLatin1String("A")) {
        if (TipMov == QLatin1Char('T') && Inteiro(QStringLiteral("EDITMPSOMPRECO")) != 1 &&
            (valEst == QLatin1String("S") || valEst == QLatin1String("G"))) {
          // A transfer within the company's stock book passes.
          const qint64 empresas =
              c.SelectValue(QStringLiteral("SELECT COUNT(DISTINCT COALESCE(EMPSOMA, CODEMP)) FROM TGFEMP WHERE CODEMP "
                                           "IN (:CODEMP, :CODEMPNEGOC)"),
                            {{QStringLiteral("CODEMP"), db::BoundValue{CampoCab("CODEMP").toLongLong()}},
                             {QStringLiteral("CODEMPNEGOC"), db::BoundValue{CampoCab("CODEMPNEGOC").toLongLong()}}})
                  .toLongLong();
          const bool localIndependente =
              local != 0 && c.SelectValue(QStringLiteral("SELECT VALESTINDEP FROM TGFLOC WHERE CODLOCAL = :CODLOCAL"),
                                          {{QStringLiteral("CODLOCAL"), db::BoundValue{local}}})
                                    .toString()
                                    .trimmed() == QLatin1String("S");
          db::Field* destino = dsetSingle->FindField(QStringLiteral("CODLOCALDEST"));
          if ((valEst == QLatin1String("S") && empresas > 1) || (valEst == QLatin1String("G") && localIndependente) ||
              (valEst == QLatin1String("S") && local != 0 && destino && local != destino->AsInteger()))
            GeraErro(QString::fromUtf8(frmNotaItensEstoque::kInsuficiente), false);
        } else if (OfereceProdutosAlternativos()) {
          TrocaPorProdutoAlternativo();
          fim();
          return;
        } else {
          GeraErro(QString::fromUtf8(frmNotaItensEstoque::kInsuficiente), false);
        }
      } else if (Ligado(QStringLiteral("ACEITACSENHA"))) {
        // The missing quantity asks for a release.
        const Decimal falta = disponivel > Decimal() ? qtd.Abs() - disponivel : qtd.Abs();
        pediuLiberacao = true;
        double liberado = 0;
        bool aprovada = false;
        try {
          aprovada = DmEst().VerificaLiberacao(NuNota(), 10, liberado, falta.Valor(), 0, DescricaoLiberacao(codEmp),
                                               static_cast<int>(Campo("SEQUENCIA").AsInteger()), QStringLiteral("Est"),
                                               true);
        } catch (const Exception&) {
          if (Inteiro(QStringLiteral("EDITMPSOMPRECO")) == 1) throw EAbort();
          throw;
        }
        // With the stock taken out when the item is stored, the goods do not
        // leave before the release is approved; a note that moves its stock
        // at confirmation is checked again there.
        if ((!aprovada || Decimal::De(liberado) < falta) && CampoTOP("ADIARATUALEST") != QLatin1String("S"))
          GeraErro(QString::fromUtf8(frmNotaItensEstoque::kInsuficiente), false);
      } else {
        const int r = ui::MessageDlg(
            QString::fromUtf8("Não há estoque suficiente para \"%1\". Deseja efetivá-lo?").arg(produto),
            ui::MsgDlgType::Confirmation, ui::mbYesNo);
        if (r != ui::mrYes) {
          if (OfereceProdutosAlternativos()) TrocaPorProdutoAlternativo();
          throw EAbort();
        }
      }
    }
  }
  // 11. and 12.
  fim();
}
