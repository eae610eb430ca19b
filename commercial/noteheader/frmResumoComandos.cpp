// Menu and button commands of the header. The two transfer entries open
// their windows; the other commands hold the least behaviour their line
// states and stay disabled in the menu until their steps exist.
#include "base/servicos/IFrmNotPedLig.h"
#include "base/servicos/IFrmNotPedLigArmazem.h"
#include "base/servicos/IFrmVendaCasada.h"
#include "base/servicos/IFrmValidacaoConferenciaNota.h"
#include "base/servicos/IFrmSelecaoConta.h"
#include "base/servicos/IDmLaudo.h"
#include "base/servicos/IFrmPedidoOtica.h"
#include <QCoreApplication>
#include <QLabel>
#include <QScopeGuard>

#include "base/DmTSI.h"
#include "base/servicos/IFrmRateio.h"
#include "base/servicos/IDmCancelNota.h"
#include "pricing/dmEstComercial.h"
#include "platform/os/DateTime.h"
#include <QSet>
#include "base/TovQuery.h"
#include "base/security/frmSenhaGerenteEstoque.h"
#include "base/conversoes.h"
#include "commercial/noteheader/comandosNota.h"
#include "commercial/noteheader/dmTransfAutEntreEmp.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/rotinasNotas.h"
#include "commercial/noteheader/frmAjusteDeEntrada.h"
#include "commercial/noteheader/frmMultiplicador.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoItens.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "commercial/noteheader/frmTransferenciaDaCompra.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "base/servicos/IFrmNotaItens.h"

namespace {
namespace frmResumoComandos {

// One shared module, owned by the application; one made for another data
// module (a connection since closed) is replaced.
TdmTransfAutEntreEmp& TransfAutEntreEmp(TDmTSI& dm) {
  auto* transf = qApp->findChild<TdmTransfAutEntreEmp*>(QStringLiteral("dmTransfAutEntreEmp"),
                                                          Qt::FindDirectChildrenOnly);
  if (transf && &transf->Dm() != &dm) {
    delete transf;
    transf = nullptr;
  }
  if (!transf) {
    transf = new TdmTransfAutEntreEmp(dm, qApp);
    transf->setObjectName(QStringLiteral("dmTransfAutEntreEmp"));
  }
  return *transf;
}

// The billing engine in its automatic mode for one step of the
// confirmation: the preparation answered without a person (semDialogos),
// and its destination TOP and bank accounts as they were, on every exit.
class FaturamentoAutomatico {
 public:
  FaturamentoAutomatico(TdmFaturamento& f, bool semDialogos)
      : f_(f), dialogos_(TdmFaturamento::DialogosPreparo), respostas_(f.RespostasPreparo), topDestino_(f.TOPDestino()),
        conta1_(f.ContaTitulos500), conta2_(f.ContaTitulos999) {
    if (semDialogos) {
      TdmFaturamento::DialogosPreparo = false;
      f_.RespostasPreparo = TdmFaturamento::TRespostasPreparo{};
      f_.RespostasPreparo.Ok = true;
    }
  }
  ~FaturamentoAutomatico() {
    TdmFaturamento::DialogosPreparo = dialogos_;
    f_.RespostasPreparo = respostas_;
    f_.DefineTOPDestino(topDestino_);
    f_.ContaTitulos500 = conta1_;
    f_.ContaTitulos999 = conta2_;
  }
  FaturamentoAutomatico(const FaturamentoAutomatico&) = delete;
  FaturamentoAutomatico& operator=(const FaturamentoAutomatico&) = delete;

 private:
  TdmFaturamento& f_;
  bool dialogos_;
  TdmFaturamento::TRespostasPreparo respostas_;
  int topDestino_;
  int conta1_, conta2_;
};

}  // namespace frmResumoComandos
}  // namespace

namespace frmresumocomandos {

// The logged user has the stock manager's access letter, or a stock manager
// authorises in the "Gerente Estoque" window.
bool AutorizaGerenteEstoque(TDmTSI& dm) {
  const QString acesso =
      dm.dba
          .SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :CODUSU"),
                       {{QStringLiteral("CODUSU"), db::BoundValue{dm.CodUsuLogado}}})
          .toString();
  if (acesso.contains(QLatin1Char('E'))) return true;
  TfrmSenhaGerenteEstoque dlg;
  return dlg.exec() == ui::mrOk;
}

}  // namespace frmresumocomandos

void TfrmResumo::btnRateioClick() {
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  // The button and its entry are out of reach while the window is open,
  // and back on every path.
  btnRateio->setEnabled(false);
  if (mnuRateio) mnuRateio->setEnabled(false);
  const auto volta = qScopeGuard([this] {
    btnRateio->setEnabled(true);
    if (mnuRateio) mnuRateio->setEnabled(true);
  });
  if (resumo::Num(cab, "VLRNOTA") == 0) throw Exception(QStringLiteral("Nota com valor zero não pode ser rateada."));
  if (resumo::Editando(cab)) {
    if (ui::MessageDlg(QStringLiteral("Confirma as alterações pendentes?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) !=
        ui::mrYes)
      return;
    cab.Post();
  }
  // Editable with a right to change, outside a remittance, and where the
  // TOP leaves the apportionment to the user (or the setting allows it).
  const bool editavel = (PodeIncluir() || PodeAlterar()) && resumo::Int(cab, "NUREM") == 0 &&
                        (CampoTOP(QStringLiteral("RATAUTPROD")) != QLatin1String("S") || Param().EditRatAut);
  RegistroRateio::Instancia().MostraRateio(this, QStringLiteral("ESTOQ"), NuNota(), editavel);
  AtualizaPrevisaoMetas();
}

// The linked-notes window and the warehouse view belong to modules not
// built yet: the entry stays disabled (LigaEntradasMenu).
void TfrmResumo::popExibNotPedLigadosClick() {
  if (!queTGFCAB->Active() || queTGFCAB->IsEmpty()) return;
  const qint64 nuNota = queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  // Where the installation shows the storage information: the storage view
  // with the note's contract and partner.
  if (Param().MostraInfConCac) {
    TDmTSI* dm = Dm();
    const qint64 codParc = resumo::Int(*queTGFCAB, "CODPARC");
    const QString nome = dm ? dm->dba
                                  .SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                               {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}})
                                  .toString()
                                  .trimmed()
                            : QString();
    RegistroFrmNotPedLigArmazem::Instancia().Exibir(nuNota, resumo::Int(*queTGFCAB, "NUMCONTRATO"), nome, codParc, this);
    return;
  }
  RegistroFrmNotPedLig::Instancia().Exibir(nuNota, this);
}
// The prescription dialog of the optical module runs for the order; the
// lens result it leaves is read by the item steps of the products tab.
void TfrmResumo::popReceitaOticaClick() {
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  if (resumo::Editando(cab)) throw Exception(QStringLiteral("Confirme ou cancele as informações do cabeçalho primeiro."));
  VerificaAlteracaoPermitida();
  RegistroReceitaOtica::Instancia().ExibeReceita(cab.FieldByName(QStringLiteral("NUNOTA")).AsInteger(), this);
  Itens().AdicionaReceita();
}
void TfrmResumo::popAjusteDeEntradaClick() {
  QWidget* w = ui::CriaPorNome(QStringLiteral("TfrmAjusteDeEntrada"), nullptr);
  auto* janela = qobject_cast<TfrmAjusteDeEntrada*>(w);
  if (!janela) {
    delete w;
    return;
  }
  janela->show();
  janela->CarregaNota(NuNota());
}
void TfrmResumo::popTransfCompraClick() {
  if (!PodeIncluir() && !PodeAlterar()) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  TDmTSI* dm = Dm();
  if (!dm) return;
  TfrmTransferenciaDaCompra janela(*dm, this);
  janela.Executa(NuNota());
}

void TfrmResumo::popTransfAutEntreEmpClick() {
  if (!PodeIncluir() && !PodeAlterar()) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  TDmTSI* dm = Dm();
  if (!dm) return;
  frmResumoComandos::TransfAutEntreEmp(*dm).GeraTransferenciaNota(NuNota());
}

void TfrmResumo::popResumoPopup() {
  // The rule of the entries, the automatic transfer among them
  // (frmResumoMenus.cpp).
  AtualizaEntradasMenu();
}

void TfrmResumo::EnviaPedidoWis() {
  // The engine hands the note over by its movement type when the TOP sends
  // confirmed notes to the outside warehouse.
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  const qint64 nuNota = NuNota();
  if (!motor || nuNota <= 0) return;
  motor->CarregaNota(nuNota);
  motor->EnviarWis(resumo::Texto(*queTGFCAB, "TIPMOV"));
}
void TfrmResumo::ExcluiNotasGeradas(const QString& lista) {
  // The notes a failed confirmation made (a comma-terminated list of
  // NUNOTA; only whole numbers count) go whole through the cancellation
  // module: items, links, titles, stock effects, their freight-invoice rows
  // and the header. One unit of work (a transaction, or a savepoint inside
  // the caller's), kept only when every note went; else it is undone and
  // the failure shown, and the caller's own error goes on.
  TDmTSI* dm = Dm();
  if (!dm) return;
  QList<qint64> notas;
  for (const QString& parte : lista.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 nuNota = parte.trimmed().toLongLong(&ok);
    if (ok && nuNota > 0 && !notas.contains(nuNota)) notas << nuNota;
  }
  if (notas.isEmpty()) return;
  qint64 atual = 0;
  try {
    comandosNota::ExcluiNotasGeradas(*dm, notas, atual);
  } catch (const Exception& e) {
    ui::ShowMessage(QStringLiteral("Não foi possível excluir a nota gerada %1: ").arg(atual) + e.Message());
  }
}

qint64 TfrmResumo::FaturaPedidoFrete(qint64 nuNotaPedido, qint64 numNota, TDateTime dtNeg,
                                     const num::Decimal& vlrNota, const num::Decimal& vlrFrete, int codModDoc) {
  // The freight order billed as the carrier's purchase note of this note's
  // freight: the order's first pending freight service decides how much of
  // it the note takes, the billing engine makes the note without asking
  // anyone, and the note is tied to the transported note in TGFNCT.
  TDmTSI* dm = Dm();
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  if (!dm || !motor) return 0;
  QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("NUNOTA"), db::BoundValue{nuNotaPedido}}};
  const QString servicos = InCodigos(ServicosFrete(), QStringLiteral("SERV"), p);
  const QList<QVariantMap> itens = conv::Linhas(
      dm->dba,
      QStringLiteral("SELECT CAB.NUNOTA, CAB.CODTIPOPER, ITE.CODPROD, ITE.SEQUENCIA, ITE.QTDNEG, ITE.VLRUNIT,"
                     " ITE.VLRTOT, COALESCE(ITE.QTDENTREGUE, 0) AS QTDENTREGUE, COALESCE(PRO.DECVLR, 2) AS DECVLR,"
                     " (SELECT TOP.CODTIPOPERDESTINO FROM TGFTOP TOP WHERE TOP.CODTIPOPER = CAB.CODTIPOPER"
                     " AND TOP.DHALTER = CAB.DHTIPOPER) AS TOPDESTINO,"
                     " (SELECT MAX(I2.SEQUENCIA) FROM TGFITE I2 WHERE I2.NUNOTA = CAB.NUNOTA) AS SEQMAX"
                     " FROM TGFCAB CAB"
                     " INNER JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
                     " INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " WHERE CAB.NUNOTA = :NUNOTA AND ITE.PENDENTE = 'S' AND ITE.CODPROD") +
          servicos + QStringLiteral(" ORDER BY ITE.SEQUENCIA"),
      p, true);
  if (itens.isEmpty())
    throw Exception(QStringLiteral("\"Nro Único Ped.Frete\" informado não foi encontrado para ser faturado."));
  const QVariantMap& item = itens.first();
  comandosNota::PreparaItemFrete(dm->dba, item, vlrFrete.Arredonda(2));
  motor->CalculaICMS(nuNotaPedido, 1);
  // The billing engine without its preparation dialogs, for this call only.
  TdmFaturamento& fat = DmFaturamento(*dm);
  frmResumoComandos::FaturamentoAutomatico automatico(fat, true);
  fat.PrepararNota(QStringLiteral("C"), QString(), static_cast<int>(conv::Inteiro(item, "CODTIPOPER")),
                   static_cast<int>(conv::Inteiro(item, "TOPDESTINO")));
  const qint64 nova = fat.FaturaPedido(nuNotaPedido, false, false, false, QStringLiteral("C"), QStringLiteral("O"),
                                       false, false, os::DateOf(dm->DataHoraServidor()));
  if (nova <= 0) return 0;
  const qint64 numCF = resumo::Int(*queTGFCAB, "NUMCF");
  if (numCF != 0) {
    comandosNota::NumeraNotaFrete(dm->dba, nova, numCF);
    motor->ConfirmaNota(nova);
  }
  comandosNota::LigaNotaTransportada(dm->dba, nova, numNota, dtNeg, vlrNota, codModDoc);
  ui::ShowMessage(QStringLiteral("Número Único gerado no Faturamento do pedido de frete: ") + QString::number(nova));
  return nova;
}
void TfrmResumo::LigaDevolucaoOrigem() {
  // A return gives its quantities back to the orders its returned items
  // served: for each link of the return to a sold item, the sold item's own
  // order links (highest order first) take a negative link each, until the
  // link's quantity, and the return's, is given back.
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  comandosNota::LigaDevolucaoOrigem(dm->dba, nuNota);
}
void TfrmResumo::MarcaItensFaturar(qint64 nuNota, const QString& faturar) {
  Q_UNUSED(nuNota);
  Q_UNUSED(faturar);
}

// ---- steps of the confirmation that generate notes -------------------------------------------

void TfrmResumo::ConfereConferenciaCega() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0 || Letra() != QLatin1Char('C') || CampoTOP(QStringLiteral("USARCONFCEGA")) != QLatin1String("S"))
    return;
  const std::unique_ptr<TfrmValidacaoConferenciaNota> validacao = RegistroFrmValidacaoConferenciaNota::Nova();
  QString motivos;
  if (!validacao->ValidaConferencia(nuNota, motivos))
    throw Exception(QStringLiteral("Validação da Conferência Cega da Nota não foi realizada com sucesso.\n\r") + motivos);
  if (!validacao->TemDivergencia()) return;
  EtapaConfirmacao = QStringLiteral("Geração da Nota de Devolução e Pedido de Compra a partir da Conferência Cega");
  QString geradas;
  db::Transaction t(dm->dba);
  // A TOP that delays the stock update brings the items' flags to it now,
  // whatever they were.
  if (CampoTOP(QStringLiteral("ADIARATUALEST")) == QLatin1String("S")) {
    AtualizaEstoqueItens();
    AtualizaEstoqueTerceiros(true);
  }
  validacao->MarcaConferidoTotal();
  validacao->MarcaConferidoParcial();
  for (const qint64 nota : {validacao->GeraNotaDevolucao(), validacao->GeraPedidoCompra()})
    if (nota > 0) geradas += QString::number(nota) + QLatin1Char(',');
  t.Commit();
  NotasGeradas += geradas;
}

void TfrmResumo::GeraDevolucaoLaudo() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0 || Letra() != QLatin1Char('C') || CampoTOP(QStringLiteral("EXIGELAUDO")) != QLatin1String("S"))
    return;
  TdmLaudo& laudo = RegistroDmLaudo::Instancia();
  if (!laudo.ExigeLiberacao(nuNota) || !laudo.FaltaLiberacao(nuNota)) return;
  EtapaConfirmacao = QStringLiteral("Geração da Nota de Devolução das Características de Análises de Laudo");
  db::Transaction t(dm->dba);
  const qint64 nota = laudo.GeraDevolucaoLaudo(nuNota);
  t.Commit();
  if (nota > 0) NotasGeradas += QString::number(nota) + QLatin1Char(',');
}

bool TfrmResumo::ExisteTOPFatEntProd() {
  TDmTSI* dm = Dm();
  if (!dm) return false;
  if (TOPFatEntProdTag == 0)
    TOPFatEntProdTag =
        dm->dba
                .SelectValue(QStringLiteral(
                    "SELECT COUNT(*) FROM TGFTOP T WHERE T.FATENTPROD IN ('S', 'A') AND T.PENDENTE = 'S'"
                    " AND T.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = T.CODTIPOPER)"))
                .toLongLong() > 0
            ? 1
            : 2;
  return TOPFatEntProdTag == 1;
}

QString TfrmResumo::MovimentoFaturamento(const QString& tipMov) {
  if (tipMov == QLatin1String("P")) return QStringLiteral("V");
  if (tipMov == QLatin1String("J")) return QStringLiteral("Q");
  throw Exception(QStringLiteral(
      "Faturamento na Entrada de Produtos preparado apenas para Pedido de Venda e Pedido de Requisição."));
}

void TfrmResumo::EscolheContaFaturamento() {
  TDmTSI* dm = Dm();
  if (!dm) return;
  if (!ContaFaturamentoEscolhida) {
    if (!RegistroFrmSelecaoConta::Instancia().EscolheContas(ContaFaturamento1, ContaFaturamento2)) {
      ContaFaturamento1 = ContaFaturamento2 = 0;
    } else {
      ContaFaturamentoEscolhida = true;
    }
  }
  TdmFaturamento& fat = DmFaturamento(*dm);
  fat.ContaTitulos500 = ContaFaturamento1;
  fat.ContaTitulos999 = ContaFaturamento2;
}

qint64 TfrmResumo::FaturaPedidoEntradaProducao(qint64 nuNotaPedido, const QString& tipMov, int codTipOper) {
  TDmTSI* dm = Dm();
  if (!dm) return 0;
  // The invoicing date: the stock-balance date dialog starts empty and its
  // empty date stands (the billing's own reference date then applies).
  const TDateTime data = 0;
  const QString destino = MovimentoFaturamento(tipMov);
  TdmFaturamento& fat = DmFaturamento(*dm);
  const int topDestino = static_cast<int>(
      dm->dba
          .SelectValue(QStringLiteral("SELECT T.CODTIPOPERDESTINO FROM TGFCAB C INNER JOIN TGFTOP T ON"
                                      " T.CODTIPOPER = C.CODTIPOPER AND T.DHALTER = C.DHTIPOPER WHERE C.NUNOTA = :NUNOTA"),
                       {{QStringLiteral("NUNOTA"), db::BoundValue{nuNotaPedido}}})
          .toLongLong());
  // With a destination TOP nothing is asked; without one, the preparation
  // of the order's TOP asks for it.
  frmResumoComandos::FaturamentoAutomatico automatico(fat, topDestino != 0);
  if (topDestino != 0)
    fat.PrepararNota(destino, QString(), codTipOper, topDestino);
  else
    fat.ExibirPreparacaoNota(destino, QString(), codTipOper, false, true, 0);
  if (dm->dba
          .SelectValue(QStringLiteral("SELECT ALTCTAFAT FROM TSIUSU WHERE CODUSU = :CODUSU"),
                       {{QStringLiteral("CODUSU"), db::BoundValue{static_cast<qint64>(dm->CodUsuLogado)}}})
          .toString()
          .trimmed() == QLatin1String("S"))
    EscolheContaFaturamento();
  return fat.FaturaPedido(nuNotaPedido, false, false, false, destino, tipMov, false, false, data);
}

void TfrmResumo::FaturaPedidosEntradaProducao() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0 || CampoTOP(QStringLiteral("ATUALEST")) != QLatin1String("E") || !ExisteTOPFatEntProd()) return;
  // The confirmed orders still waiting for a product the note brought in
  // (same company, product and origin location; the same control, or an
  // order item without one): sales orders before requisitions, oldest
  // first. Each order is locked and read again before it is invoiced, so
  // that two entries confirmed at once never invoice it twice.
  const QString filtro = QStringLiteral(
      " FROM TGFCAB C INNER JOIN TGFTOP T ON T.CODTIPOPER = C.CODTIPOPER AND T.DHALTER = C.DHTIPOPER"
      " WHERE C.STATUSNOTA = 'L' AND C.PENDENTE = 'S' AND T.FATENTPROD = :FATENTPROD"
      " AND EXISTS (SELECT 1 FROM TGFITE I INNER JOIN TGFITE E ON E.NUNOTA = :NUNOTA AND E.SEQUENCIA > 0"
      " AND E.CODEMP = I.CODEMP AND E.CODPROD = I.CODPROD AND E.CODLOCALORIG = I.CODLOCALORIG"
      " AND (E.CONTROLE = I.CONTROLE OR COALESCE(TRIM(I.CONTROLE), '') = '')"
      " WHERE I.NUNOTA = C.NUNOTA AND I.SEQUENCIA > 0 AND I.PENDENTE = 'S'"
      " AND I.QTDNEG - COALESCE(I.QTDENTREGUE, 0) > 0)");
  auto pedidos = [&](const char* fatEntProd) {
    return conv::Linhas(dm->dba,
                        QStringLiteral("SELECT C.NUNOTA, C.TIPMOV, C.CODTIPOPER") + filtro +
                            QStringLiteral(" ORDER BY C.TIPMOV DESC, C.DTNEG, C.HRMOV, C.NUNOTA"),
                        {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
                         {QStringLiteral("FATENTPROD"), db::BoundValue{QString::fromLatin1(fatEntProd)}}});
  };
  QString geradas;
  try {
    for (const QVariantMap& pedido : pedidos("A")) {
      const qint64 nuPedido = conv::Inteiro(pedido, "NUNOTA");
      EtapaConfirmacao = QStringLiteral("Faturamento na Entrada de Produtos");
      db::Transaction t(dm->dba);
      // Another workstation may have invoiced it meanwhile: locked, it must
      // still be waiting.
      const TNotaTravada travado = TravaNota(dm->dba, nuPedido);
      if (!travado.existe ||
          dm->dba
                  .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"
                                              " AND PENDENTE = 'S' AND QTDNEG - COALESCE(QTDENTREGUE, 0) > 0"),
                               {{QStringLiteral("NUNOTA"), db::BoundValue{nuPedido}}})
                  .toLongLong() == 0) {
        t.Commit();
        continue;
      }
      const qint64 nova = FaturaPedidoEntradaProducao(nuPedido, conv::Texto(pedido, "TIPMOV"),
                                                      static_cast<int>(conv::Inteiro(pedido, "CODTIPOPER")));
      t.Commit();
      if (nova > 0) geradas += QString::number(nova) + QLatin1Char(',');
    }
  } catch (...) {
    // The entry note stays confirmed; what this step invoiced goes.
    ExcluiNotasGeradas(geradas);
    throw;
  }
  if (!pedidos("S").isEmpty()) RegistroFrmVendaCasada::Instancia().ExibirVendasCasadas(nuNota, true);
}
