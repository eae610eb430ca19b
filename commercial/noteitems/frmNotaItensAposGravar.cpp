// What runs after an item is stored: the steps one stored item implies, in
// their fixed order, and the one commit that ends the store. On line every
// step runs inside the store's transaction (opened by the check before the
// store); a failure at any step undoes the whole store, the item row, its
// links and its release withdrawals included, and offers the item again.
#include <QCoreApplication>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/dadosforms.h"
#include "base/rotinas.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "base/servicos/IDmSuvinil.h"
#include "commercial/noteheader/frmVendaPorFormula.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/dmLigaNotaPedido.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "pricing/dmDadosImpostos.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmImpostos.h"
#include "pricing/dmKit.h"
#include "pricing/dmProd.h"
#include "pricing/rotinasComerciais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/os/Regional.h"
#include "platform/ui/Mensagens.h"

using num::Decimal;

namespace {
namespace frmNotaItensAposGravar {

const char kControleAlterado[] = "Não é permitido alterar o Controle deste item.";
const char kFormulaSemOnLine[] =
    "Venda por Fórmula não pode ser usado com \"Atualização On-Line\" desmarcado.";

bool EmEdicaoOuInclusao(const db::DataSet& ds) {
  return ds.State() == db::DataSetState::Edit || ds.State() == db::DataSetState::Insert;
}

// The order-linking module of the items (made on first use, kept by the
// central data module).
TdmLigaNotaPedido& LigaNotaPedido(TDmTSI& dm) {
  auto* liga = dm.findChild<TdmLigaNotaPedido*>(QStringLiteral("dmLigaNotaPedidoItens"),
                                                Qt::FindDirectChildrenOnly);
  if (!liga) {
    liga = new TdmLigaNotaPedido(dm, &dm);
    liga->setObjectName(QStringLiteral("dmLigaNotaPedidoItens"));
  }
  return *liga;
}

// The item count for the header (0: the header counts by itself); a header
// without a use for it may let it pass unheard.
void ContagemAoCabecalho(QObject* destino, int itens) {
  if (!destino) return;
  TEventoMensagemItens evento(ui::MSG_CONTAGEM_ITENS);
  evento.Parametro = itens;
  QCoreApplication::sendEvent(destino, &evento);
}

}  // namespace frmNotaItensAposGravar
}  // namespace

TdmLigaNotaPedido& TfrmNotaItensGrade::ModuloLigaPedidos(TDmTSI& dm) { return frmNotaItensAposGravar::LigaNotaPedido(dm); }

std::function<void(int)> TfrmNotaItensGrade::PassoAposGravar;

// ---- the batch mark -----------------------------------------------------------------------------

TfrmNotaItensGrade::TLoteItens::TLoteItens(TfrmNotaItensGrade& itens)
    : itens_(itens), ticket_(itens.dsetSingle->Database().Begin()), anterior_(itens.LoteEmAndamento) {
  itens_.LoteEmAndamento = true;
}

TfrmNotaItensGrade::TLoteItens::~TLoteItens() {
  itens_.LoteEmAndamento = anterior_;
  if (ticket_.Valid())
    Ignora("TLoteItens", "the batch failed: its own error is what the caller reports",
           [this] { itens_.dsetSingle->Database().Rollback(ticket_); });
}

void TfrmNotaItensGrade::TLoteItens::Confirma() {
  const db::TransactionTicket t = ticket_;
  ticket_ = {};
  itens_.LoteEmAndamento = anterior_;
  itens_.dsetSingle->Database().Commit(t);
}

// The batch mark as other windows hold it (the supplier NF-e import).
namespace {
namespace frmNotaItensAposGravar {
class TLoteServico : public TfrmNotaItens::TLote {
 public:
  explicit TLoteServico(TfrmNotaItensGrade& itens) : lote_(itens) {}
  void Confirma() override { lote_.Confirma(); }

 private:
  TfrmNotaItensGrade::TLoteItens lote_;
};
}  // namespace frmNotaItensAposGravar
}  // namespace

db::DataSet* TfrmNotaItensGrade::Itens() { return dsetSingle; }

std::unique_ptr<TfrmNotaItens::TLote> TfrmNotaItensGrade::IniciaLote() {
  return std::make_unique<frmNotaItensAposGravar::TLoteServico>(*this);
}

// ---- the store's transaction ----------------------------------------------------------------------

void TfrmNotaItensGrade::ConfirmaTransacaoItem() {
  if (!transacaoItem_.Valid()) return;
  const db::TransactionTicket t = transacaoItem_;
  transacaoItem_ = {};
  // Inside a batch the ticket is a savepoint of the batch's transaction:
  // releasing it keeps the work for the batch's one commit.
  dsetSingle->Database().Commit(t);
}

void TfrmNotaItensGrade::DesfazTransacaoItem() {
  if (!transacaoItem_.Valid()) return;
  const db::TransactionTicket t = transacaoItem_;
  transacaoItem_ = {};
  dsetSingle->Database().Rollback(t);
}

void TfrmNotaItensGrade::Passo(int n) {
  if (PassoAposGravar) PassoAposGravar(n);
}

// ---- the event ------------------------------------------------------------------------------------

void TfrmNotaItensGrade::dsetSingleAfterPost() {
  // A recalculation of every item or the deferred save is one unit of work
  // of its own: each row's write only ends its own store.
  if (recalculando_ || salvando_) {
    ConfirmaTransacaoItem();
    return;
  }
  const qint64 sequencia = Campo("SEQUENCIA").AsInteger();
  // The store's own transaction (on line; a transfer's cached rows are
  // written by step 6 instead).
  const bool comTransacao = transacaoItem_.Valid();
  try {
    ExecutaAposGravar(sequencia);
    // The one commit of the store (inside a batch: kept for the batch).
    Passo(23);
    ConfirmaTransacaoItem();
    // Automatic lots: the chosen lot's stock row, and the rest of the
    // quantity in a new item that chooses its own lot.
    if (UsaLoteAutomatico() || ValidadeLoteEscolhido != 0) CompletaLoteAutomatico();
  } catch (...) {
    // Everything the store wrote goes; the item is offered again.
    DesfazTransacaoItem();
    EmEdicao = false;
    if (comTransacao) RestauraAposFalha(sequencia);
    throw;
  }
  // The stored item's local and control, which the next item may repeat
  // (REPETELOCALANT, REPETECONTANT).
  LocalAnteriorItem = static_cast<int>(Campo("CODLOCALORIG").AsInteger());
  ControleAnteriorItem = Campo("CONTROLE").AsString();
  if (db::Field* d = dsetSingle->FindField(QStringLiteral("CODLOCALDEST")))
    LocalDestAnteriorItem = static_cast<int>(d->AsInteger());
  // 34. Continuous inclusion: the next row at once.
  if (GravacaoInclusao && InclusaoContinua && !FalhaFormulaTinta && OnLine()) NovoItem();
}

void TfrmNotaItensGrade::ExecutaAposGravar(qint64 sequencia) {
  db::DataSet& ds = *dsetSingle;
  db::Connection& banco = dsetSingle->Database();
  TDmTSI* dm = DmAtivo();
  const bool onLine = OnLine();
  const bool inclusao = GravacaoInclusao;
  const int produto = ProdutoAtual();
  const QString tipCont = dmProd && produto > 0 ? dmProd->TipContEst(produto).trimmed() : QString();
  const QString usoProd = Campo("USOPROD").AsString().trimmed();
  const qint64 nuNota = NuNota();
  const int codEmpCab = static_cast<int>(CampoCab("CODEMP").toLongLong());
  const bool usoDerivado =
      dm && produto > 0 && RegistroImpostosProdutoEmpresa::Instancia().UsoProduto(codEmpCab, produto) ==
                               QLatin1String("D");

  // 1. Cached tax details of the item.
  Passo(1);
  if (dm && !dsetSingle->CachedUpdates()) TdmDadosImpostos::Instancia().AplicaAlteracoes();
  // 2. The cost details the note engine computed for the item's ST base
  // from the average cost are written with the item (on failure they are
  // discarded and the store fails).
  Passo(2);
  if (CampoTOP("USACUSMEDBASEST") == QLatin1String("S"))
    if (TdmNumeracaoMotor* motor = MotorNumeracao()) motor->AplicaCustosPendentes();
  // 3. A raw material whose lot the TOP numbers keeps its control.
  Passo(3);
  if (EhCompra && !Ligado(QStringLiteral("EDITLOTEMPCPA")) && usoProd == QLatin1String("M") &&
      CampoTOP("MPNUMAUTLOTE") == QLatin1String("S") && Campo("CONTROLE").AsString() != ValoresIniciais.controle &&
      !inclusao)
    throw Exception(QString::fromUtf8(frmNotaItensAposGravar::kControleAlterado));
  // 4. An edit that changes the product of a kit: its old raw-material items
  // go before the new explosion.
  Passo(4);
  if (!AbaMateriaPrima && !inclusao && (Ligado(QStringLiteral("EDITMPEXPLOD")) || KitTinta) &&
      Campo("CODPROD").AsInteger() != ValoresIniciais.codProd)
    ExcluiMateriaPrimaItem();
  // 5. The purchase-request release; the edit is over.
  Passo(5);
  if (onLine) VerificaLiberacaoSolicitacaoCompra();
  EmEdicao = false;
  // 6. Cached changes of a transfer and of the other cached tabs.
  Passo(6);
  if (EhTransferencia || DescIndenizacao || EditaMP || OrdenaCentral) {
    try {
      AplicaAlteracoesPendentes();
    } catch (...) {
      if (dsetSingle->CachedUpdates() && dsetSingle->UpdatesPending()) dsetSingle->CancelUpdates();
      throw;
    }
  }
  // 7. The transfer's destination row takes the destination local and lot.
  Passo(7);
  if (EhTransferencia && onLine) {
    const qint64 localDest = ds.FindField(QStringLiteral("CODLOCALDEST")) ? Campo("CODLOCALDEST").AsInteger()
                                                                          : Campo("CODLOCALORIG").AsInteger();
    // A blank destination lot is the origin's (as the check before the
    // store sets it).
    QString controleDest = ds.FindField(QStringLiteral("CONTROLEDEST")) ? Campo("CONTROLEDEST").AsString() : QString();
    if (controleDest.isEmpty()) controleDest = Campo("CONTROLE").AsString();
    if (controleDest.isEmpty()) controleDest = QStringLiteral(" ");
    const int atualizadas =
        banco.ExecSQL(QStringLiteral("UPDATE TGFITE SET CODLOCALORIG = :CODLOCALORIG, CONTROLE = :CONTROLE "
                                     "WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                      {{QStringLiteral("CODLOCALORIG"), db::BoundValue{localDest}},
                       {QStringLiteral("CONTROLE"), db::BoundValue{controleDest}},
                       {QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
                       {QStringLiteral("SEQUENCIA"), db::BoundValue{-sequencia}}});
    // A new item has no destination row yet: the stored item copied, in the
    // receiving company, at the destination, moving stock the other way.
    if (atualizadas == 0) {
      const qint64 empDest = CampoCab("CODEMPNEGOC").toLongLong();
      GravaLinhaDestino(nuNota, sequencia, empDest != 0 ? empDest : Campo("CODEMP").AsInteger(), localDest,
                        controleDest);
    }
    // The item's own copy of the destination location, which the list
    // shows when the item is read again.
    banco.ExecSQL(QStringLiteral("UPDATE TGFITE SET CODLOCALDEST = :CODLOCALDEST WHERE NUNOTA = :NUNOTA "
                                 "AND SEQUENCIA = :SEQUENCIA"),
                  {{QStringLiteral("CODLOCALDEST"), db::BoundValue{localDest}},
                   {QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
                   {QStringLiteral("SEQUENCIA"), db::BoundValue{sequencia}}});
    // The lot's dates, information and status go to the destination.
    if (tipCont == QLatin1String("L")) {
      const int empOrig = static_cast<int>(Campo("CODEMP").AsInteger());
      const int empDest = static_cast<int>(CampoCab("CODEMPNEGOC").toLongLong());
      const int locOrig = static_cast<int>(Campo("CODLOCALORIG").AsInteger());
      const QString lote = Campo("CONTROLE").AsString();
      if (Ligado(QStringLiteral("LOTEDTVAL")))
        CopiaValidadeLoteDestino(empOrig, produto, lote, static_cast<int>(localDest), empDest, locOrig);
      if (Ligado(QStringLiteral("LOTEINFO")))
        CopiaInfoLoteDestino(empOrig, produto, lote, static_cast<int>(localDest), empDest, locOrig);
      if (dmProd && dmProd->UsaStatusLote(produto).trimmed() == QLatin1String("S"))
        CopiaStatusLoteDestino(empOrig, produto, lote, static_cast<int>(localDest), empDest, locOrig);
    }
  }
  // 8. Protective equipment handed out: its delivery row.
  Passo(8);
  if (ProdutoEPI && dm && onLine &&
      !banco.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFMEPI WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                         {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
                          {QStringLiteral("SEQUENCIA"), db::BoundValue{sequencia}}})
           .toLongLong()) {
    const int empresa = EmpresaFuncionario(), func = static_cast<int>(CampoCab("CODFUNC").toLongLong());
    const TDateTime dtNeg = Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime();
    bool exigeDevolucao = false;
    int dias = 0;
    DmEst().DadosEPI(empresa, produto, QString::fromUtf8("Este item não será efetivado."), exigeDevolucao, dias, dtNeg,
                     static_cast<int>(CampoCab("CODCENCUS").toLongLong()), func);
    if (TipMov == QLatin1Char('L')) dias = 0;
    DmEst().RegistraMovimentoEPI(empresa, produto, func, nuNota, static_cast<int>(sequencia), dtNeg + dias);
  }
  // 9. Automatic links to the pending items of the notes already linked.
  Passo(9);
  if (dm && onLine && Ligado(QStringLiteral("LIGAUTORIG"))) {
    TdmLigaNotaPedido& liga = frmNotaItensAposGravar::LigaNotaPedido(*dm);
    if (!liga.ItemTemLigacao(nuNota, static_cast<int>(sequencia)))
      liga.LigaItemNotaOrigem(nuNota, produto, static_cast<int>(sequencia), Campo("QTDNEG").AsFloat(),
                              CampoCab("STATUSNOTA"));
  }
  // 10. Serial explosion of a product controlled by serial numbers.
  Passo(10);
  if (onLine && tipCont == QLatin1String("C") && (EhCompra || EhVenda || EhTransferencia)) {
    db::StoredProc local(nullptr, &banco);
    db::StoredProc& stp = dm && &DmEst().Dm().dba == &banco && DmEst().stpExplodirSerieLote
                              ? *DmEst().stpExplodirSerieLote
                              : local;
    stp.StoredProcName = QStringLiteral("STP_EXPLODIRSERIELOTE");
    for (const char* nome : {"P_NUNOTA", "P_SEQUENCIA"})
      if (!stp.Params.FindParam(QString::fromLatin1(nome)))
        stp.Params.CreateParam(QString::fromLatin1(nome), db::FieldType::Integer);
    stp.ParamByName(QStringLiteral("P_NUNOTA")).SetValue(nuNota);
    stp.ParamByName(QStringLiteral("P_SEQUENCIA")).SetValue(sequencia);
    stp.ExecProc();
  }

  // 11. The block of the store (on line) or the deferred total. The steps
  // that move over the rows suspend the grid themselves (reopening the
  // list, the deferred total): suspending it around the whole block would
  // rebuild the grid's model at every store.
  Passo(11);
  if (onLine) {
    // 12.
    Passo(12);
    AplicaAlteracoesPendentes();
    // 13. The served quantities of the item's links follow an edit's
    // quantity.
    Passo(13);
    if (!inclusao) AjustaQtdAtendida(nuNota, sequencia, ValoresIniciais.qtdNeg - Dec("QTDNEG"));
    // 14. Raw materials: linked to their parent item, or the kit's raw
    // materials rebuilt (EDITMPEXPLOD).
    Passo(14);
    if (EditaMP) {
      if (ItensPai && ItensPai->dsetSingle->Active() && !ItensPai->dsetSingle->IsEmpty())
        LigaMateriaPrimaItem(nuNota, sequencia, Campo("STATUSNOTA").AsString(),
                             ItensPai->Campo("SEQUENCIA").AsInteger());
    } else if (Ligado(QStringLiteral("EDITMPEXPLOD"))) {
      ExplodeMateriaPrima();
    }
    // 15. The in-natura raw product's item.
    Passo(15);
    if (Ligado(QStringLiteral("HABFLV"))) GeraItemInNatura();
    // 16. Totals of the parent item's raw materials, or of the item a
    // service derives from.
    Passo(16);
    if (AbaMateriaPrima && ItensPai) {
      if (ItensPai->SomaMateriaPrima()) ItensPai->TotalizaMateriaPrima(false, Ligado(QStringLiteral("EDITMPSOMAEXT")));
      if (Ligado(QStringLiteral("EDITMPSOMCUSTO"))) ItensPai->SomaCustoMateriaPrima(false);
      if (ds.Active() && Campo("SEQUENCIA").AsInteger() != sequencia) ds.Locate({QStringLiteral("SEQUENCIA")}, {sequencia});
    } else if (!AbaMateriaPrima) {
      AtualizaItemOrigemServico(nuNota, sequencia);
    }
    // 17. A kit sold by its composition spreads its price.
    Passo(17);
    if (!inclusao && MPPrecoPe && usoDerivado) {
      RateiaPrecoKit(nuNota, static_cast<int>(sequencia), Dec("VLRDESC"), Dec("VLRTOT"));
      AtualizaListaMP();
    }
    // 18. Discount spread at confirmation: the list is read again.
    Passo(18);
    if (inclusao && EhVenda && Cabecalho->FieldByName(QStringLiteral("PERCDESC")).AsFloat() != 0 &&
        Ligado(QStringLiteral("DISTJDCONF")))
      ReabreItens(sequencia);
    // 19. A tinted paint's formula items.
    Passo(19);
    if (KitTinta && (TipMov == QLatin1Char('P') || TipMov == QLatin1Char('V')) &&
        RegistroDmSuvinil::Instancia().ProdutoTemFormula(produto, Campo("CONTROLE").AsString())) {
      bool gerou = false;
      try {
        gerou = RegistroDmSuvinil::Instancia().GeraItensFormula(nuNota, static_cast<int>(sequencia));
      } catch (...) {
        FalhaFormulaTinta = true;
        throw;
      }
      if (!gerou) {
        FalhaFormulaTinta = true;
        throw EAbort();
      }
      AtualizaListaMP();
    }
    // 20.
    Passo(20);
    CalculaOutrosImpostosItem();
    // 21. Consignments of the partner ("Exibir no CTRL+P Somente Produtos de
    // Consignações Pendentes do Parceiro") are linked by that menu check
    // once the tab offers it.
    Passo(21);
    // 22. (A failure of the block: see dsetSingleAfterPost.)
    Passo(22);
    // 24. The header hears the count again (it stored its totals at 20,
    // inside the store: a refusal of the header undoes the item with them).
    Passo(24);
    frmNotaItensAposGravar::ContagemAoCabecalho(Destino(), 0);
    if (EhTransferencia || DescIndenizacao || EditaMP || OrdenaCentral)
      if (dsetSingle->CachedUpdates()) dsetSingle->CommitUpdates();
    if (!inclusao || !InclusaoContinua || FalhaFormulaTinta) ReabreItens(sequencia);
  } else {
    // 25. Deferred: the total on "Salvar" and the other taxes.
    Passo(25);
    AtualizaTotalSalvar();
    CalculaOutrosImpostosItem();
  }

  // 26. A service item's configured taxes.
  Passo(26);
  if (onLine && usoProd == QLatin1String("S") && dm) {
    TdmImpostos& impostos = TdmImpostos::Instancia();
    if (impostos.TemImpostos()) {
      const double antes = impostos.TotalImpostosNota(nuNota);
      impostos.CalculaImpostosNota(nuNota, static_cast<int>(sequencia), false, 0,
                                   static_cast<int>(CampoCab("CODPARC").toLongLong()),
                                   static_cast<int>(CampoCab("CODTIPOPER").toLongLong()), codEmpCab);
      if (impostos.TotalImpostosNota(nuNota) != antes) Avisa(ui::MSG_ITENS_ALTERADOS);
      if (ds.Active() && Campo("SEQUENCIA").AsInteger() != sequencia)
        ds.Locate({QStringLiteral("SEQUENCIA")}, {sequencia});
    }
  }
  // 27. The item's CFOP and tax code go to its raw materials (ICMSPANASMPS).
  Passo(27);
  if (Ligado(QStringLiteral("ICMSPANASMPS")) && !AbaServicos && !AbaMateriaPrima)
    if (TdmNumeracaoMotor* motor = MotorNumeracao())
      motor->CopiaFiscalMPs(NuNota(), static_cast<int>(sequencia), static_cast<int>(Campo("CODTRIB").AsInteger()),
                            static_cast<int>(Campo("CODCFO").AsInteger()));
  // 28. A fixed asset's records (by the TOP's ATUALBEM) come from the asset
  // commands of the items.
  Passo(28);
  // 29. Serial numbers of a product that moves stock: "Números de Série...".
  Passo(29);
  // 30. A product sold by its composition.
  Passo(30);
  if (!MPPrecoItem && !MPPrecoPe && usoDerivado) AbreVendaPorFormula();
  // 31. The lot dialogs of a lot-controlled product that moves stock (or
  // whose lot data are asked anyway): information, validity, manufacturing
  // date.
  Passo(31);
  // (The lot parameters count with UTILIZACONTROLE, for movement types C,
  // D and O, outside the services and raw-material tabs.)
  const bool dadosLote = Ligado(QStringLiteral("UTILIZACONTROLE")) && !AbaServicos && !AbaMateriaPrima &&
                         (TipMov == QLatin1Char('C') || TipMov == QLatin1Char('D') || TipMov == QLatin1Char('O'));
  if (dadosLote && tipCont == QLatin1String("L") &&
      (Campo("ATUALESTOQUE").AsInteger() != 0 ||
       (ParamInteiro(QStringLiteral("LOTEDTVAL")) == 1 && CampoTOP("ATUALEST") == QLatin1String("E")) ||
       CampoTOP("MPNUMAUTLOTE") == QLatin1String("S") ||
       (ds.FindField(QStringLiteral("ATUALESTTERC")) && Campo("ATUALESTTERC").AsString().trimmed() != QLatin1String("N")))) {
    if (Ligado(QStringLiteral("LOTEINFO"))) popLoteInfoClick();
    if (Ligado(QStringLiteral("LOTEDTVAL"))) popLoteDtValClick();
    if (Ligado(QStringLiteral("LOTEDTFAB"))) InformaDataFabricacao();
  }
  // 32. Automatic lots: the rest of the quantity in a new item.
  // (The rest of an automatic lot's quantity is stored as a new item of
  // its own once this store committed: see dsetSingleAfterPost.)
  Passo(32);
  // 33. The extended warranty of a sales order's item (EXIGEGAR).
  Passo(33);
  if (TipMov == QLatin1Char('P') && CampoTOP("EXIGEGAR") == QLatin1String("S") && !GarantiaEmAndamento &&
      !Dec("QTDNEG").Zero())
    EscolhePlanoGarantia(static_cast<int>(produto), (Dec("VLRUNIT") - Dec("VLRDESC") / Dec("QTDNEG")).Valor());
  // 34. The header's points column is read again (the next row of a
  // continuous inclusion is appended once the store is over).
  Passo(34);
  if (!(inclusao && InclusaoContinua && !FalhaFormulaTinta) && Cabecalho &&
      Cabecalho->FindField(QStringLiteral("AD_TOTPONTOS")) && Cabecalho->State() == db::DataSetState::Browse &&
      !(dm && (dm->BancoOracle || dm->BancoInterbase)))
    ReabreDataSet(Cabecalho);
  // 35. The item's digest.
  Passo(35);
  if (onLine) RegistroDmPAF::Instancia().GravaMD5Item(nuNota, produto, static_cast<int>(sequencia));
}

void TfrmNotaItensGrade::RestauraAposFalha(qint64 sequencia) {
  // The store is undone: the header's row is read again and the item list
  // shows what is stored; a failed insert is offered again in a new row
  // with its product, local, control and unit.
  db::DataSet& ds = *dsetSingle;
  const bool novo = GravacaoInclusao && !FalhaFormulaTinta;
  const QVariant produto = Campo("CODPROD").Value(), local = Campo("CODLOCALORIG").Value(),
                 controle = Campo("CONTROLE").Value(), unidade = Campo("CODVOL").Value();
  Ignora("TfrmNotaItensGrade::RestauraAposFalha", "the store's own failure is what the user sees", [&] {
    if (Cabecalho && Cabecalho->Active() && Cabecalho->State() == db::DataSetState::Browse) ReabreDataSet(Cabecalho);
    if (!novo) {
      ReabreItens(sequencia);
      return;
    }
    AbreItens();
    ds.Append();
    auto volta = [this](const char* nome, const QVariant& valor) {
      if (!valor.isNull()) Poe(nome, valor);
    };
    volta("CODPROD", produto);
    volta("CODLOCALORIG", local);
    volta("CONTROLE", controle);
    volta("CODVOL", unidade);
  });
}

// ---- operations the event uses ----------------------------------------------------------------

void TfrmNotaItensGrade::GravaLinhaDestino(qint64 nuNota, qint64 sequencia, qint64 codEmpDest, qint64 codLocalDest,
                                           const QString& controleDest) {
  // The columns the tab writes, from a fixed list, never from data.
  QStringList colunas, valores;
  for (const QString& n : ColunasGravadas()) {
    colunas << n;
    if (n == QLatin1String("CODEMP")) valores << QStringLiteral(":CODEMPDEST");
    else if (n == QLatin1String("CODLOCALORIG")) valores << QStringLiteral(":CODLOCALDEST");
    else if (n == QLatin1String("CONTROLE")) valores << QStringLiteral(":CONTROLEDEST");
    else if (n == QLatin1String("ATUALESTOQUE")) valores << QStringLiteral("0 - COALESCE(ATUALESTOQUE, 0)");
    else valores << n;
  }
  dsetSingle->Database().ExecSQL(
      QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, ") + colunas.join(QStringLiteral(", ")) +
          QStringLiteral(") SELECT NUNOTA, :SEQDEST, ") + valores.join(QStringLiteral(", ")) +
          QStringLiteral(" FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
      {{QStringLiteral("SEQDEST"), db::BoundValue{-sequencia}},
       {QStringLiteral("CODEMPDEST"), db::BoundValue{codEmpDest}},
       {QStringLiteral("CODLOCALDEST"), db::BoundValue{codLocalDest}},
       {QStringLiteral("CONTROLEDEST"), db::BoundValue{controleDest}},
       {QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
       {QStringLiteral("SEQUENCIA"), db::BoundValue{sequencia}}});
}

void TfrmNotaItensGrade::AplicaAlteracoesPendentes() {
  TTovQuery& ds = *dsetSingle;
  if (!ds.CachedUpdates() || !ds.UpdatesPending()) return;
  ds.ApplyUpdates();
  ds.CommitUpdates();
  if (DmAtivo()) TdmDadosImpostos::Instancia().AplicaAlteracoes();
}

void TfrmNotaItensGrade::ReabreItens(qint64 sequencia) {
  db::DataSet& ds = *dsetSingle;
  {
    const TControlesDesligados desligados(ds, sequencia);
    AbreItens();
  }
  // The grid's cursor follows the row (a reopening resets the view).
  if (ds.Active() && !ds.IsEmpty() && gri1 && gri1->model()) {
    const int coluna = std::max(0, gri1->currentIndex().column());
    gri1->setCurrentIndex(gri1->model()->index(ds.RecNo() - 1, coluna));
  }
}

void TfrmNotaItensGrade::AtualizaListaMP() {
  // The raw-material tab below this one reads its items again.
  if (TfrmNotaItensGrade* mp = ItensMP; mp && mp->dsetSingle->Active() &&
                                         !frmNotaItensAposGravar::EmEdicaoOuInclusao(*mp->dsetSingle))
    mp->AtualizaItens();
}

void TfrmNotaItensGrade::AtualizaTotalSalvar() {
  db::DataSet& ds = *dsetSingle;
  if (!ds.Active()) return;
  const bool somaST = CampoTOP("SOMASUBST") != QLatin1String("N");
  const qint64 atual = ds.IsEmpty() ? 0 : ds.RecNo();
  const bool manter = !(GravacaoInclusao && InclusaoContinua && !FalhaFormulaTinta);
  Decimal total;
  int itens = 0;
  const TControlesDesligados desligados(ds);
  for (ds.First(); !ds.Eof(); ds.Next()) {
    total = total + Dec("VLRTOT") - Dec("VLRDESC") + Dec("VLRIPI");
    if (somaST) total = total + Dec("VLRSUBST");
    ++itens;
  }
  if (manter && atual > 0) ds.SetRecNo(atual);
  btnSalvar->setText(QStringLiteral("Sa&lvar = ") + os::FormatCurr(QStringLiteral("%m"), total.Valor()));
  frmNotaItensAposGravar::ContagemAoCabecalho(Destino(), itens);
}

void TfrmNotaItensGrade::VerificaLiberacaoSolicitacaoCompra() {
  TDmTSI* dm = DmAtivo();
  if (!dm) return;
  const qint64 nuNota = NuNota();
  const int sequencia = static_cast<int>(Campo("SEQUENCIA").AsInteger());
  bool pede = !Ligado(QStringLiteral("GERSOLCOMPARC")) && CampoTOP("SOLCOMPRA") == QLatin1String("S") &&
              Campo("SOLCOMPRA").AsString().trimmed() == QLatin1String("S") &&
              Campo("USOPROD").AsString().trimmed() != QLatin1String("S");
  if (pede) {
    // The free stock of the item by the stock routine.
    QString controle = Campo("CONTROLE").AsString();
    if (controle.isEmpty()) controle = QStringLiteral(" ");
    if (controle == QLatin1String(" ") && CampoTOP("RESERVASEMLOTE") == QLatin1String("S"))
      controle = QStringLiteral("[TODOS]");
    QString statusLote = dsetSingle->FindField(QStringLiteral("STATUSLOTE")) ? Campo("STATUSLOTE").AsString().trimmed()
                                                                             : QString();
    if (statusLote.isEmpty()) statusLote = QStringLiteral("N");
    const TEstoqueValidado est =
        ValidaEstoque312(dsetSingle->Database(), Campo("CODEMP").AsInteger(), Campo("CODPROD").AsInteger(),
                         Campo("CODLOCALORIG").AsInteger(), controle, statusLote);
    pede = est.quantidade > 0;
  }
  if (pede) {
    double liberado = 0;
    DmEst().VerificaLiberacao(nuNota, 40, liberado, Campo("QTDNEG").AsFloat(), 0, QString(), sequencia, QString(),
                              false);
    return;
  }
  // Otherwise the item's pending request of event 40 (not yet answered) is
  // withdrawn.
  dsetSingle->Database().ExecSQL(
      QStringLiteral("DELETE FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = 'TGFITE' AND EVENTO = 40 "
                     "AND SEQUENCIA = :SEQUENCIA AND DHLIB IS NULL AND COALESCE(REPROVADO, 'N') <> 'S'"),
      {{QStringLiteral("NUCHAVE"), db::BoundValue{nuNota}}, {QStringLiteral("SEQUENCIA"), db::BoundValue{sequencia}}});
}

void TfrmNotaItensGrade::VerificaLiberacoesSolicitacaoCompra() {
  TDmTSI* dm = DmAtivo();
  db::DataSet& ds = *dsetSingle;
  if (!dm || !dm->ChavesDV.LiberacaoEmTSILIB || CampoTOP("SOLCOMPRA") != QLatin1String("S")) return;
  if (!ds.Active() || ds.IsEmpty()) return;
  const qint64 atual = Campo("SEQUENCIA").AsInteger();
  const TControlesDesligados desligados(ds, atual);
  for (ds.First(); !ds.Eof(); ds.Next()) VerificaLiberacaoSolicitacaoCompra();
}

void TfrmNotaItensGrade::CalculaOutrosImpostosItem() {
  TDmTSI* dm = DmAtivo();
  db::DataSet& ds = *dsetSingle;
  const int produto = ProdutoAtual();
  const qint64 sequencia = ds.Active() && !ds.IsEmpty() ? Campo("SEQUENCIA").AsInteger() : 0;
  const QString calc = CampoTOP("CALCICMS");
  const bool aplicavel =
      dm && produto > 0 &&
      RegistroImpostos::Instancia().TemImpostoAplicavel(
          static_cast<int>(CampoCab("CODEMP").toLongLong()), static_cast<int>(CampoCab("CODTIPOPER").toLongLong()),
          produto, dmProd ? dmProd->CodGrupoProd(produto) : 0, static_cast<int>(CampoCab("CODPARC").toLongLong())) &&
      !(calc == QLatin1String("G") && CampoCab("STATUSNOTA") != QLatin1String("L"));
  if (aplicavel) {
    RegistroImpostos::Instancia().ValidaCalculoTOP(calc);
    // The item's ICMS again with the taxes in its bases, posted past the
    // item's own store events and inside the store's transaction (no commit
    // of its own: the store ends with one).
    const db::DataSetEvent antesEditar = ds.BeforeEdit, antesGravar = ds.BeforePost, depoisGravar = ds.AfterPost;
    ds.BeforeEdit = nullptr;
    ds.BeforePost = nullptr;
    ds.AfterPost = nullptr;
    struct Religa {
      db::DataSet& d;
      db::DataSetEvent e, p, a;
      ~Religa() {
        d.BeforeEdit = e;
        d.BeforePost = p;
        d.AfterPost = a;
      }
    } religa{ds, antesEditar, antesGravar, depoisGravar};
    ds.Edit();
    try {
      if (calc == QLatin1String("C") || calc == QLatin1String("G")) {
        Poe("BASEICMS", QVariant());
        Poe("BASEIPI", QVariant());
      }
      CalculaICMS(false);
      ds.Post();
    } catch (...) {
      if (frmNotaItensAposGravar::EmEdicaoOuInclusao(ds)) ds.Cancel();
      throw;
    }
    AplicaAlteracoesPendentes();
    Avisa(ui::MSG_ITENS_ALTERADOS);
  } else if (OnLine()) {
    // On line the header stores its totals with the item.
    Avisa(ui::MSG_ITENS_ALTERADOS);
  }
  if (ds.Active() && sequencia != 0 && Campo("SEQUENCIA").AsInteger() != sequencia)
    ds.Locate({QStringLiteral("SEQUENCIA")}, {sequencia});
}

bool TfrmNotaItensGrade::GeraItemInNatura() {
  // The stock check left, with HABFLV, the quantity of the item that the
  // stock does not cover; the product's in-natura product takes it in an
  // item of its own (use "D") linked to the stored item. The answer is
  // always false: the caller goes on either way.
  TDmTSI* dm = DmAtivo();
  const int produto = ProdutoAtual();
  if (!dm || !dmProd || produto <= 0 || QtdBaixaProdutoBruto <= Decimal()) return false;
  const int inNatura = dmProd->CodProdInNatura(produto);
  if (inNatura == 0) return false;
  db::Connection& c = dsetSingle->Database();
  const qint64 nuNota = NuNota();
  const QVariant existente = c.SelectValue(
      QStringLiteral("SELECT SEQUENCIA FROM TGFITE WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD AND USOPROD = 'D'"),
      {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
       {QStringLiteral("CODPROD"), {inNatura, db::FieldType::Integer}}});
  if (existente.isValid() && !existente.isNull()) {
    c.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDNEG = :QTDNEG WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
              {{QStringLiteral("QTDNEG"), {QtdBaixaProdutoBruto.Valor(), db::FieldType::Float}},
               {QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
               {QStringLiteral("SEQUENCIA"), {existente.toLongLong(), db::FieldType::Integer}}});
    AtualizaListaMP();
    return false;
  }
  TdmKit kit(*dm);
  const int sequencia = kit.AbreNota(nuNota) + 1;
  // The location holding most of the in-natura product's free stock.
  const int local = c.SelectValue(QStringLiteral("SELECT CODLOCAL FROM TGFEST WHERE CODPROD = :CODPROD AND CODPARC = 0"
                                                 " AND ATIVO = 'S' AND COALESCE(ESTOQUE, 0) - COALESCE(RESERVADO, 0) > 0"
                                                 " ORDER BY COALESCE(ESTOQUE, 0) - COALESCE(RESERVADO, 0) DESC"),
                                  {{QStringLiteral("CODPROD"), {inNatura, db::FieldType::Integer}}})
                        .toInt();
  const QVariant unidade = c.SelectValue(QStringLiteral("SELECT CODVOL FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                         {{QStringLiteral("CODPROD"), {inNatura, db::FieldType::Integer}}});
  const bool reserva = CampoTOP("ATUALEST") == QLatin1String("R") || CampoTOP("ATUALESTMP") == QLatin1String("2");
  db::Query& ite = *kit.queTGFITE;
  ite.Append();
  ite.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  ite.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  ite.FieldByName(QStringLiteral("CODEMP")).SetAsInteger(Campo("CODEMP").AsInteger());
  ite.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(inNatura);
  ite.FieldByName(QStringLiteral("USOPROD")).SetAsString(QStringLiteral("D"));
  ite.FieldByName(QStringLiteral("CODLOCALORIG")).SetAsInteger(local);
  ite.FieldByName(QStringLiteral("CONTROLE")).SetAsString(QStringLiteral(" "));
  ite.FieldByName(QStringLiteral("CODVOL")).SetValue(unidade);
  ite.FieldByName(QStringLiteral("PENDENTE")).SetAsString(QStringLiteral("S"));
  ite.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(QtdBaixaProdutoBruto.Valor());
  ite.FieldByName(QStringLiteral("FATURAR")).SetAsString(QStringLiteral("N"));
  ite.FieldByName(QStringLiteral("STATUSLOTE")).SetAsString(QStringLiteral("N"));
  ite.FieldByName(QStringLiteral("ATUALESTOQUE")).SetAsInteger(reserva ? 1 : CampoTOP("ATUALESTMP").toInt());
  ite.FieldByName(QStringLiteral("RESERVA")).SetAsString(reserva ? QStringLiteral("S") : QStringLiteral("N"));
  kit.PrecificaItem(QString(), 0);
  ite.Post();
  kit.VinculaComponente(nuNota, sequencia, static_cast<int>(Campo("SEQUENCIA").AsInteger()),
                        Campo("STATUSNOTA").AsString());
  AtualizaListaMP();
  return false;
}

void TfrmNotaItensGrade::AbreVendaPorFormula() {
  TDmTSI* dm = DmAtivo();
  if (!dm) return;
  // No commit here: the formula's items are part of the store.
  if (!OnLine()) throw Exception(QString::fromUtf8(frmNotaItensAposGravar::kFormulaSemOnLine));
  auto* janela = findChild<TfrmVendaPorFormula*>(QStringLiteral("frmVendaPorFormulaItens"));
  if (!janela) {
    janela = new TfrmVendaPorFormula(*dm, nullptr);
    janela->setParent(pagina_, janela->windowFlags());
    janela->setObjectName(QStringLiteral("frmVendaPorFormulaItens"));
    janela->setWindowTitle(QString::fromUtf8("Venda por Fórmula de Composição"));
  }
  const int local = static_cast<int>(Campo("CODLOCALORIG").AsInteger());
  const QString descrLocal =
      dsetSingle->Database()
          .SelectValue(QStringLiteral("SELECT DESCRLOCAL FROM TGFLOC WHERE CODLOCAL = :CODLOCAL"),
                       {{QStringLiteral("CODLOCAL"), db::BoundValue{static_cast<qint64>(local)}}})
          .toString();
  const qint64 nuNota = NuNota();
  const int sequencia = static_cast<int>(Campo("SEQUENCIA").AsInteger());
  janela->VenderPorFormula(nuNota, sequencia, Campo("RESERVA").AsString(),
                           Campo("PENDENTE").AsString(), descrLocal, DescricaoProduto(ProdutoAtual()),
                           Campo("CONTROLE").AsString(), Campo("QTDNEG").AsFloat(),
                           static_cast<int>(Campo("ATUALESTOQUE").AsInteger()), local, ProdutoAtual());
  RateiaPrecoKit(nuNota, sequencia, Dec("VLRDESC"), Dec("VLRTOT"));
  AtualizaListaMP();
}

void TfrmNotaItensGrade::RateiaPrecoKit(qint64 nuNota, int sequencia, Decimal vlrDesc, Decimal vlrTot) {
  if (!DmAtivo()) return;
  DmKit().RateiaPrecoComponentes(nuNota, sequencia, vlrTot.Arredonda(2).Valor(), vlrDesc.Arredonda(2).Valor(),
                                 EhCupomFiscal());
}
