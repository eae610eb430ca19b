// Deleting an item: the checks and the question before the row goes, then,
// inside one unit of work, what the item left elsewhere (its discount
// releases, raw materials, fixed-asset links, the pricing it produced), the
// row itself, its parent's totals and an emptied stock row. The deletion
// commits once at the end; any failure once the unit of work began undoes
// all of it (the row included) and leaves no transaction open.
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/security/frmSenhaGerenteEstoque.h"
#include "commercial/notes/ports/armazemNota.h"
#include "commercial/notes/saldosFlex.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/entregasPedidos.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

using num::Decimal;

namespace {
namespace frmNotaItensExclusao {

const char kMateriaPrima[] = "Não é permitida a exclusão de Matéria Prima.";
const char kSaldoNegativo[] = "A exclusão deixará o Saldo Disponível do %1 negativo.";
const char kFaturado[] =
    "Este pedido já foi FATURADO.\nSuas alterações poderão AFETAR o ESTOQUE.\n\nContinua a exclusão?";
const char kExcluiRegistro[] = "Exclui o registro?";
const char kWMS[] = "Não é permitida exclusão de Itens em Ped./Nota já enviado para Carga/Descarga no WMS.";
const char kReposicionada[] = "A linha a ser excluída foi reposicionada, tente novamente.";
const char kLaudo[] = "Não pode excluir, existe laudo lançado.";
const char kDiferido[] = "Exclusão incompatível para 'Atualização On-Line' desmarcada.";
const char kBemVinculado[] = "Exclusão não permitida para produto cujo bem imobilizado está vinculado a outro bem.";
const char kExcluiPrecificacao[] = "Exclui Precificação?";
const char kAmostras[] =
    "Não Pode mais alterar/excluir este item, pois as amostras de produção já não estão mais pendentes.";
const char kGarantia[] = "Exclusão de Garantia não autorizado.";

}  // namespace frmNotaItensExclusao
}  // namespace

namespace fie = frmNotaItensExclusao;

std::function<void(int)> TfrmNotaItensGrade::PassoExclusao;
std::function<bool()> TfrmNotaItensGrade::AutorizaGerenteGarantia = [] {
  TfrmSenhaGerenteEstoque dlg;
  return dlg.exec() == QDialog::Accepted;
};

void TfrmNotaItensGrade::GuardaDadosEstoque() {
  db::DataSet& ds = *dsetSingle;
  DadosEstoque.qtdNeg = Dec("QTDNEG");
  DadosEstoque.codEmp = static_cast<int>(Campo("CODEMP").AsInteger());
  DadosEstoque.codLocal = static_cast<int>(Campo("CODLOCALORIG").AsInteger());
  DadosEstoque.codProd = static_cast<int>(Campo("CODPROD").AsInteger());
  DadosEstoque.controle = Campo("CONTROLE").AsString();
  DadosEstoque.codVol = Campo("CODVOL").AsString();
  db::Field* promo = ds.FindField(QStringLiteral("AD_TEMDESCPROM"));
  DadosEstoque.temDescProm = promo ? promo->AsString() : QString();
}

void TfrmNotaItensGrade::ExcluiLiberacoesItem(int evento) {
  dsetSingle->Database().ExecSQL(
      QStringLiteral("DELETE FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = 'TGFITE' AND EVENTO = :EVENTO"
                     " AND SEQUENCIA = :SEQUENCIA"),
      {{QStringLiteral("NUCHAVE"), conv::Int(NuNota())},
       {QStringLiteral("EVENTO"), conv::Int(evento)},
       {QStringLiteral("SEQUENCIA"), conv::Int(Campo("SEQUENCIA").AsInteger())}});
}

void TfrmNotaItensGrade::ExcluiPrecificacao(int codProd, int codLocal, TDateTime data, const QString& controle) {
  db::Connection& c = dsetSingle->Database();
  // The price table of code 0 in force from that date.
  const QVariant nuTab = c.SelectValue(QStringLiteral("SELECT NUTAB FROM TGFTAB WHERE CODTAB = 0 AND DTVIGOR = :DTVIGOR"),
                                       {{QStringLiteral("DTVIGOR"), conv::Dia(os::DateOf(data))}});
  if (!nuTab.isValid() || nuTab.isNull()) return;
  const qint64 nu = nuTab.toLongLong();
  c.ExecSQL(QStringLiteral("DELETE FROM TGFEXC WHERE NUTAB = :NUTAB AND CODPROD = :CODPROD AND CODLOCAL = :CODLOCAL"
                           " AND CONTROLE = :CONTROLE"),
            {{QStringLiteral("NUTAB"), conv::Int(nu)},
             {QStringLiteral("CODPROD"), conv::Int(codProd)},
             {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
             {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(controle))}});
  // The version itself goes only with its last exception row and when no
  // item of any note was priced from it (a note still referring to it
  // keeps it).
  c.ExecSQL(QStringLiteral("DELETE FROM TGFTAB WHERE NUTAB = :NUTAB"
                           " AND NOT EXISTS (SELECT 1 FROM TGFEXC WHERE NUTAB = :NUTAB)"
                           " AND NOT EXISTS (SELECT 1 FROM TGFITE WHERE NUTAB = :NUTAB)"),
            {{QStringLiteral("NUTAB"), conv::Int(nu)}});
}

void TfrmNotaItensGrade::VerificaLaudoGerminacao() {
  if (TipMov != QLatin1Char('N')) return;
  const qint64 n = dsetSingle->Database()
                       .SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFLSE WHERE NUNOTA = :NUNOTA"
                                                   " AND SEQUENCIA = :SEQUENCIA"),
                                    {{QStringLiteral("NUNOTA"), conv::Int(NuNota())},
                                     {QStringLiteral("SEQUENCIA"), conv::Int(Campo("SEQUENCIA").AsInteger())}})
                       .toLongLong();
  if (n > 0) throw Exception(QString::fromUtf8(fie::kLaudo));
}

void TfrmNotaItensGrade::VerificaBemVinculado() {
  if (!AbaMateriaPrima || Ligado(QStringLiteral("CONSPECAVINC"))) return;
  const QString atualBem = CampoTOP("ATUALBEM");
  if (atualBem != QLatin1String("B") && atualBem != QLatin1String("D") && atualBem != QLatin1String("T")) return;
  const QVariant v = dsetSingle->Database().SelectValue(
      QStringLiteral("SELECT VAR.NUNOTA FROM TCIIBE IBE, TGFVAR VAR WHERE IBE.NUNOTA = VAR.NUNOTA"
                     " AND IBE.SEQUENCIA = VAR.SEQUENCIA AND IBE.NUNOTA = :NUNOTA AND IBE.SEQUENCIA = :SEQUENCIA"
                     " AND IBE.CODPROD = :CODPROD AND VAR.NUNOTA = VAR.NUNOTAORIG"),
      {{QStringLiteral("NUNOTA"), conv::Int(NuNota())},
       {QStringLiteral("SEQUENCIA"), conv::Int(Campo("SEQUENCIA").AsInteger())},
       {QStringLiteral("CODPROD"), conv::Int(Campo("CODPROD").AsInteger())}});
  if (v.isValid() && !v.isNull()) throw Exception(QString::fromUtf8(fie::kBemVinculado));
}

void TfrmNotaItensGrade::ValidaSaldoFlexExclusao() {
  const Decimal acresc = Dec("VLRACRESCDESC");
  if (acresc <= Decimal()) return;
  const bool doPedido = Ligado(QStringLiteral("SALDOFLEXPEDIDO"));
  if (CampoTOP("ATUALACDC") == QLatin1String("P") && !doPedido) return;
  // With SALDOFLEXPEDIDO the note's own increases and discounts are read
  // with the balances.
  const QVariantMap v = LeSaldosFlex(dsetSingle->Database(), CampoCab("CODVEND").toLongLong(),
                                     CampoCab("CODPARC").toLongLong(), doPedido ? NuNota() : -1);
  if (v.isEmpty()) return;
  const bool parceiro = conv::Texto(v, "GRUPORETENCAO") == QLatin1String("PARCEIRO");
  const Decimal saldo = Decimal::De(conv::Numero(v, parceiro ? "SALDODISPPARC" : "SALDODISP"));
  bool excede = acresc > saldo;
  if (doPedido) {
    const Decimal acrePed = Decimal::De(conv::Numero(v, "TOTACREPED"));
    const Decimal descPed = Decimal::De(conv::Numero(v, "TOTDESCPED")).Abs();
    // What the note's increases still cover after its discounts is given
    // back freely; beyond it, the increases and the owner's balance pay.
    excede = acresc > acrePed - descPed && acresc > acrePed + saldo;
  }
  if (excede)
    throw Exception(QString::fromUtf8(fie::kSaldoNegativo)
                        .arg(parceiro ? QStringLiteral("Parceiro") : QStringLiteral("Vendedor")));
}

void TfrmNotaItensGrade::VerificaAmostrasPendentes(qint64 nuNota, qint64 sequencia) {
  const QVariant v = dsetSingle->Database().SelectValue(
      QStringLiteral("SELECT 1 FROM TGFRAM WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND STATUS <> 'P'"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
  if (v.isValid() && !v.isNull()) throw Exception(QString::fromUtf8(fie::kAmostras));
}

void TfrmNotaItensGrade::AutorizaExclusaoGarantia() {
  // A warranty item tied to its product item goes only with a stock
  // manager's authorisation; its links go with it inside the deletion's
  // unit of work.
  const qint64 links = dsetSingle->Database()
                           .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = :NUNOTA"
                                                       " AND SEQUENCIA = :SEQUENCIA"),
                                        {{QStringLiteral("NUNOTA"), conv::Int(NuNota())},
                                         {QStringLiteral("SEQUENCIA"), conv::Int(Campo("SEQUENCIA").AsInteger())}})
                           .toLongLong();
  if (links == 0) return;
  if (!AutorizaGerenteGarantia || !AutorizaGerenteGarantia()) throw Exception(QString::fromUtf8(fie::kGarantia));
}

void TfrmNotaItensGrade::PassoExc(int n) {
  if (PassoExclusao) PassoExclusao(n);
}

void TfrmNotaItensGrade::dsetSingleBeforeDelete() {
  db::DataSet& ds = *dsetSingle;
  TDmTSI* dm = DmAtivo();
  const bool onLine = OnLine();
  // 1.
  const qint64 s = Campo("SEQUENCIA").AsInteger();
  // 2.
  PassoExc(2);
  if (AbaMateriaPrima) {
    if (!DescIndenizacao && !EditaMP) throw Exception(QString::fromUtf8(fie::kMateriaPrima));
    VerificaBemVinculado();
  }
  // 3. The header decides whether the note may be changed.
  PassoExc(3);
  Avisa(ui::MSG_PODE_ALTERAR);
  // 4. Production samples no longer pending keep a purchase's item.
  PassoExc(4);
  if (EhCompra) VerificaAmostrasPendentes(NuNota(), s);
  // 5.
  PassoExc(5);
  ValidaLocalBloqueadoTransf();
  // 6.
  PassoExc(6);
  ValidaSaldoFlexExclusao();
  // 7. The question.
  PassoExc(7);
  const bool pedido = TipMov == QLatin1Char('O') || TipMov == QLatin1Char('P');
  if (pedido && !Dec("QTDENTREGUE").Zero()) {
    if (ui::MessageDlg(QString::fromUtf8(fie::kFaturado), ui::MsgDlgType::Confirmation, ui::mbYes | ui::mbNo) !=
        ui::mrYes)
      throw EAbort();
  } else if (!ExclusaoSilenciosa) {
    if (ui::MessageDlg(QString::fromUtf8(fie::kExcluiRegistro), ui::MsgDlgType::Confirmation,
                       ui::mbYes | ui::mbNo) != ui::mrYes)
      throw EAbort();
  }
  // 8.
  PassoExc(8);
  if (Ligado(QStringLiteral("EXECEXCL"))) VerificaExclusaoExecutante();
  // 9. and 10.
  PassoExc(9);
  if (dm && Cabecalho && Cabecalho->Active()) {
    const QVariant status = dsetSingle->Database().SelectValue(
        QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"), {{QStringLiteral("NUNOTA"), conv::Int(NuNota())}});
    if (status.toString().trimmed() == QLatin1String("L") && CampoCab("STATUSNOTA") != QLatin1String("L"))
      throw Exception(QString::fromUtf8("A nota foi CONFIRMADA enquanto você digitava."));
  }
  PassoExc(10);
  if (dm) ValidaRestricoesItem();
  // 12.
  PassoExc(12);
  if (dm && RegistroDmWMS::Instancia().NotaEnviadaWMS(NuNota(), CampoTOP("TIPATUALWMS")))
    throw Exception(QString::fromUtf8(fie::kWMS));
  // 13.
  PassoExc(13);
  if (Cabecalho && Editando(*Cabecalho)) Cabecalho->Post();
  else if (CampoCab("STATUSNOTA") == QLatin1String("L")) Avisa(ui::MSG_PODE_ALTERAR);
  // 14. The note's budget release must allow changes.
  PassoExc(14);
  if (auto* resumo = dynamic_cast<TfrmResumo*>(Anfitriao)) VerificaLiberacaoOrcamento(*resumo);
  // 15. The list may have been read again meanwhile.
  PassoExc(15);
  if (Campo("SEQUENCIA").AsInteger() != s && !ds.Locate({QStringLiteral("SEQUENCIA")}, {s}))
    throw Exception(QString::fromUtf8(fie::kReposicionada));
  // 16. A warranty item of a sales order.
  PassoExc(16);
  if (TipMov == QLatin1Char('P') && Ligado(QStringLiteral("EXTGARANTOBRIG")) &&
      Campo("USOPROD").AsString().trimmed() == QLatin1String("S"))
    AutorizaExclusaoGarantia();
  // 17.
  PassoExc(17);
  VerificaLaudoGerminacao();
  // 18.
  PassoExc(18);
  GuardaDadosEstoque();
  SequenciaOrigemExclusao = SequenciaOrigemServico(NuNota(), s);
  // 19. The unit of work of the deletion (inside an open transaction: a
  // savepoint of it).
  PassoExc(19);
  db::Connection& c = dsetSingle->Database();
  transacaoExclusao_ = c.Begin();
  try {
    ExecutaExclusaoNaTransacao(s, onLine);
  } catch (...) {
    DesfazExclusao();
    throw;
  }
}

void TfrmNotaItensGrade::ExecutaExclusaoNaTransacao(qint64 s, bool onLine) {
  TDmTSI* dm = DmAtivo();
  db::Connection& c = dsetSingle->Database();
  // The note's row is held until the deletion ends, and its status read
  // again under the lock.
  TravaNota();
  // 20.
  PassoExc(20);
  ExcluiLiberacoesItem(25);
  // 21.
  PassoExc(21);
  ExcluiMateriaPrimaItem();
  AtualizaListaMP();
  // The item's own links go with it: the orders it served get back what it
  // served (in this unit of work), and its link to a parent item of the
  // note goes.
  DevolveEntregasPedidos(c, NuNota(), s);
  c.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
            {{QStringLiteral("NUNOTA"), conv::Int(NuNota())}, {QStringLiteral("SEQUENCIA"), conv::Int(s)}});
  // 22. A fixed asset.
  PassoExc(22);
  if (Campo("USOPROD").AsString().trimmed() == QLatin1String("I")) {
    if (!onLine) throw Exception(QString::fromUtf8(fie::kDiferido));
    if (EhCompra) {
      c.ExecSQL(QStringLiteral("DELETE FROM TCIIBE WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD AND SEQUENCIA = :SEQUENCIA"),
                {{QStringLiteral("NUNOTA"), conv::Int(NuNota())},
                 {QStringLiteral("CODPROD"), conv::Int(Campo("CODPROD").AsInteger())},
                 {QStringLiteral("SEQUENCIA"), conv::Int(s)}});
    } else {
      c.ExecSQL(QStringLiteral("UPDATE TCIBEM SET NUNOTABAIXA = NULL, NUMNOTABAIXA = NULL, DTBAIXA = NULL"
                               " WHERE CODPROD = :CODPROD AND NUNOTABAIXA = :NUNOTA AND NUMNOTABAIXA = :NUMNOTA"
                               " AND DTBAIXA = :DTNEG"),
                {{QStringLiteral("CODPROD"), conv::Int(Campo("CODPROD").AsInteger())},
                 {QStringLiteral("NUNOTA"), conv::Int(NuNota())},
                 {QStringLiteral("NUMNOTA"), conv::Int(CampoCab("NUMNOTA").toLongLong())},
                 {QStringLiteral("DTNEG"), conv::Dia(os::DateOf(Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime()))}});
    }
  }
  // 23. The pricing the confirmed note produced.
  PassoExc(23);
  if (onLine && CampoCab("STATUSNOTA") == QLatin1String("L") && CampoTOP("PRECIFICA") == QLatin1String("S") &&
      Inteiro(QStringLiteral("TIPATUALTAB")) == 0 &&
      ui::MessageDlg(QString::fromUtf8(fie::kExcluiPrecificacao), ui::MsgDlgType::Confirmation,
                     ui::mbOK | ui::mbCancel) == ui::mrOk)
    ExcluiPrecificacao(static_cast<int>(Campo("CODPROD").AsInteger()),
                       static_cast<int>(Campo("CODLOCALORIG").AsInteger()),
                       Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime(), Campo("CONTROLE").AsString());
  // 24.
  PassoExc(24);
  ChaveExclusao = {NuNota(), s};
  // 25. The lot's stock row goes when the deletion leaves it empty.
  PassoExc(25);
  const bool porLote = dm && dmProd && dmProd->TipContEst(DadosEstoque.codProd).trimmed() == QLatin1String("L");
  LimpaEstoqueVazio =
      porLote && (Campo("ATUALESTOQUE").AsInteger() != 0 ||
                  (ParamInteiro(QStringLiteral("LOTEDTVAL")) == 1 && CampoTOP("ATUALEST") == QLatin1String("E")) ||
                  CampoTOP("MPNUMAUTLOTE") == QLatin1String("S"));
}

void TfrmNotaItensGrade::DesfazExclusao() {
  if (!transacaoExclusao_.Valid()) return;
  const db::TransactionTicket t = transacaoExclusao_;
  transacaoExclusao_ = {};
  Ignora("TfrmNotaItensGrade::DesfazExclusao", "the deletion's own failure is what the user sees",
         [&] { dsetSingle->Database().Rollback(t); });
}

void TfrmNotaItensGrade::dsetSingleDeleteError() {
  // The row's write failed: nothing of the deletion stays.
  DesfazExclusao();
}

void TfrmNotaItensGrade::dsetSingleAfterDelete() {
  db::DataSet& ds = *dsetSingle;
  const bool onLine = OnLine();
  qint64 seqPai = 0;
  try {
    // 1.
    const qint64 p = ds.Active() && !ds.IsEmpty() ? Campo("SEQUENCIA").AsInteger() : 0;
    // 2.
    PassoExc(102);
    if (EhTransferencia || DescIndenizacao || EditaMP || OrdenaCentral) AplicaAlteracoesPendentes();
    // 3. The deletion log row (written by the database) with the user.
    PassoExc(103);
    if (DmAtivo() && ChaveExclusao.first != 0)
      DmEst().MarcaUsuarioItemExcluido(ChaveExclusao.first, static_cast<int>(ChaveExclusao.second));
    // 4. The parent's totals.
    PassoExc(104);
    if (AbaMateriaPrima && ItensPai) {
      db::DataSet& pai = *ItensPai->dsetSingle;
      if (pai.Active() && !pai.IsEmpty()) {
        seqPai = pai.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger();
        if (ItensPai->SomaMateriaPrima()) {
          ItensPai->TotalizaMateriaPrima(false, Ligado(QStringLiteral("EDITMPSOMAEXT")));
        }
        if (Ligado(QStringLiteral("EDITMPSOMCUSTO"))) ItensPai->SomaCustoMateriaPrima(false);
      }
    } else if (SequenciaOrigemExclusao != 0 && SubFormProdutos) {
      SubFormProdutos->AtualizaSomaMPItem(SequenciaOrigemExclusao);
    }
    // 6.
    PassoExc(106);
    if (onLine) Avisa(ui::MSG_ITENS_ALTERADOS);
    else AtualizaTotalSalvar();
    // 7.
    PassoExc(107);
    if (LimpaEstoqueVazio)
      if (TdmNumeracaoMotor* motor = MotorNumeracao())
        motor->ExcluiEstoqueZerado(DadosEstoque.codEmp, DadosEstoque.codProd, DadosEstoque.codLocal,
                                   DadosEstoque.controle);
    LimpaEstoqueVazio = false;
    // 8. The one commit of the deletion.
    PassoExc(108);
    if (transacaoExclusao_.Valid()) {
      const db::TransactionTicket t = transacaoExclusao_;
      transacaoExclusao_ = {};
      dsetSingle->Database().Commit(t);
    }
    // 9.
    if (seqPai != 0 && ItensPai) ItensPai->ReabreItens(seqPai);
    if (p != 0 && ds.Active() && !ds.IsEmpty() && Campo("SEQUENCIA").AsInteger() != p)
      ds.Locate({QStringLiteral("SEQUENCIA")}, {p});
  } catch (...) {
    // Nothing of the deletion stays: the row is shown again.
    DesfazExclusao();
    const qint64 volta = ChaveExclusao.second;
    ChaveExclusao = {};
    LimpaEstoqueVazio = false;
    Ignora("TfrmNotaItensGrade::dsetSingleAfterDelete", "the deletion's own failure is what the user sees", [&] {
      if (Cabecalho && Cabecalho->Active() && Cabecalho->State() == db::DataSetState::Browse) ReabreDataSet(Cabecalho);
      ReabreItens(volta);
    });
    throw;
  }
  ChaveExclusao = {};
  // 10.
  ValoresIniciais.controle.clear();
}
