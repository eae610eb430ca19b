// Header commands that change what a note is or how it is tied to other
// documents: an order turned into a note and back, the links to orders
// undone, the direct invoicing of an order, its approval and its
// multiplication. Also the connection of every header command of the
// orders, discounts, freight and money files to its menu entry.
#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/forms/tovr1DB.h"
#include "base/servicos/IFrmFCAcompNF.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "base/servicos/IFrmNotPedLigArmazem.h"
#include "base/servicos/IFrmConferencia.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/ValorReajuste.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoItens.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/dmEstComercial.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace {
namespace frmResumoCmdPedidos {

using num::Decimal;

const QString kCancelado = QStringLiteral("Cancelado a pedido do usuário.");

QList<QPair<QString, db::BoundValue>> Nota(qint64 nuNota) {
  return {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}};
}

}  // namespace frmResumoCmdPedidos
}  // namespace

// ---- connection of the commands -------------------------------------------------------------

void TfrmResumo::LigaComandosCabecalho() {
  // Each command answers to one entry: whatever was connected to the entry
  // before by this header is replaced.
  auto liga = [this](const QString& caption, std::function<void()> fn) {
    QAction* a = Entrada(caption);
    if (!a) return;
    QObject::disconnect(a, &QAction::triggered, this, nullptr);
    connect(a, &QAction::triggered, this, [this, fn] { Protegido(fn); });
    // An entry laid out before its command existed is ready now.
    if (a->property("SemModulo").toBool()) {
      a->setProperty("SemModulo", false);
      a->setToolTip(QString());
      a->setEnabled(true);
    }
  };
  auto membro = [this](void (TfrmResumo::*fn)()) { return [this, fn] { (this->*fn)(); }; };
  // Orders.
  for (const char* c : {"Transformar Nota em Pedido", "Transformar Pedido em Nota"})
    liga(QString::fromUtf8(c), membro(&TfrmResumo::popTransfNotaPedClick));
  liga(QStringLiteral("Desligar a Nota dos Pedidos"), membro(&TfrmResumo::popDesligaNotaPedidoClick));
  liga(QStringLiteral("Gerar Transferência..."), membro(&TfrmResumo::mnuGerTransfClick));
  liga(QStringLiteral("Faturar &Direto (com emissão da nota)..."), membro(&TfrmResumo::popFaturamentoClick));
  liga(QStringLiteral("Multiplicar..."), membro(&TfrmResumo::popMultiplicarClick));
  // The storage view of the linked notes serves where the installation
  // shows the storage information.
  if (QAction* a = Entrada(QStringLiteral("Exibir Notas/Pedidos Ligados..."));
      a && Param().MostraInfConCac && RegistroFrmNotPedLigArmazem::Registrado() && a->property("SemModulo").toBool()) {
    a->setProperty("SemModulo", false);
    a->setToolTip(QString());
    a->setEnabled(true);
  }
  // Discounts and interest: the entry's command follows the settings.
  const bool soDesconto = Param().ModoPrecoMP || (!Param().DistJuro && !Param().VordaLine);
  if (QAction* a = Entrada(QStringLiteral("Distribuir Juro/Desconto entre os Produtos"))) {
    if (soDesconto) a->setText(QStringLiteral("Distribuir Desconto entre os Produtos"));
    const bool porPercentual = !Param().ModoPrecoMP && !Param().DistJuro && !Param().VordaLine;
    liga(QStringLiteral("Distribuir Juro/Desconto entre os Produtos"),
         porPercentual ? membro(&TfrmResumo::popDistribuiDescontoentreosProdutosClick)
                       : std::function<void()>([this] { Itens().DistribuiValor(); }));
  }
  liga(QStringLiteral("Distribuir Perc.Desc.até Desc.Máximo"), membro(&TfrmResumo::popDistDescMaxClick));
  liga(QStringLiteral("Distribuir Perc.Desc.até Desc.Máximo (-PROMO)"), membro(&TfrmResumo::popDistDescMaxPromoClick));
  if (QAction* a = Entrada(QStringLiteral("Distribuir Perc.Desc.até Desc.Máximo")))
    a->setVisible(Param().DescPro && Param().DistAteMax && !Param().ModoPrecoMP);
  if (QAction* a = Entrada(QStringLiteral("Distribuir Perc.Desc.até Desc.Máximo (-PROMO)")))
    a->setVisible(Param().DescPro && Param().DistAteMaxPromo && !Param().ModoPrecoMP);
  // Freight.
  liga(QStringLiteral("Financeiro de Outros Fretes..."), [this] { popFinanceiroFreteClick(nullptr); });
  liga(QStringLiteral("Calcular &Frete / Valor por Fórmula"), [this] { popCalcularFreteClick(1); });
  liga(QStringLiteral("Calcular &Frete / Valor Manual"), [this] { popCalcularFreteClick(2); });
  liga(QStringLiteral("Cálculo de Frete com escolha de Transportadora..."), membro(&TfrmResumo::popEscolherFreteClick));
  // Money.
  liga(QStringLiteral("Refazer o &Financeiro"), membro(&TfrmResumo::popRefazoFinanceiroClick));
  liga(QStringLiteral("Compensar devolução..."), membro(&TfrmResumo::popCompDevClick));
  liga(QStringLiteral("Compensar financeiro..."), membro(&TfrmResumo::popCompFinanClick));
  liga(QStringLiteral("Código de Barras para Compensação..."), membro(&TfrmResumo::popCodBarCompFinanClick));
  liga(QStringLiteral("Outros Impostos..."), membro(&TfrmResumo::popOutrosImpostosClick));
  liga(QStringLiteral("Ver PIS/COFINS/CSSL..."), membro(&TfrmResumo::popVerPISCofinsClick));
  liga(QStringLiteral("Exibir Peso Bruto Total..."), membro(&TfrmResumo::popPesoBrutoClick));
  liga(QStringLiteral("Ver configurações para cálculo de ICMS..."), membro(&TfrmResumo::popVerConfigICMSClick));
  if (RegistroFrmFCAcompNF::Registrado())
    liga(QStringLiteral("Acompanhamento..."), membro(&TfrmResumo::popAcompanhamentoClick));
  liga(QStringLiteral("Cotação de moedas..."), membro(&TfrmResumo::popMoedasClick));
  liga(QStringLiteral("Avaliação de Fornecedores Cabeçalho/Fornecedor..."), membro(&TfrmResumo::popAvalFornceCabClick));
  // The automatic cost recalculation keeps the user's last choice.
  if (QAction* a = Entrada(QStringLiteral("Recalcular Custos/Preços automaticamente?"))) {
    a->setChecked(basesForm::Preferencia(Preferencias, QStringLiteral("RecalcCustPrecoAut")) == QLatin1String("S"));
    QObject::disconnect(a, &QAction::triggered, this, nullptr);
    connect(a, &QAction::triggered, this, [this] { Protegido([this] { popRecalcCustPrecoAutClick(); }); });
  }
  if (btnAprovacao) {
    QObject::disconnect(btnAprovacao, &QPushButton::clicked, this, nullptr);
    connect(btnAprovacao, &QPushButton::clicked, this, [this] { Protegido([this] { btnAprovaClick(); }); });
  }
  if (btnRecalculaCustos) {
    QObject::disconnect(btnRecalculaCustos, &QPushButton::clicked, this, nullptr);
    connect(btnRecalculaCustos, &QPushButton::clicked, this, [this] { Protegido([this] { btnCustosClick(); }); });
  }
  // The entry and display rules of the fields these commands own.
  const db::DataSetEvent definidos = queTGFCAB->OnFieldsDefined;
  queTGFCAB->OnFieldsDefined = [this, definidos](db::DataSet& d) {
    if (definidos) definidos(d);
    LigaCamposComandos();
  };
  if (queTGFCAB->Active()) LigaCamposComandos();
}

// ---- transformation -------------------------------------------------------------------------

void TfrmResumo::popTransfNotaPedClick() {
  TDmTSI* dm = Dm();
  db::DataSet& cab = *queTGFCAB;
  if (!dm || !cab.Active() || cab.IsEmpty()) return;
  VerificaAlteracaoPermitida();
  // A pending edit: an unchanged one is dropped, a changed one stored after
  // the user agrees, else dropped.
  if (resumo::Editando(cab)) {
    if (cab.Modified() && ui::MessageDlg(QStringLiteral("Confirma dados do cabeçalho?"), ui::MsgDlgType::Confirmation,
                                         ui::mbYesNo) == ui::mrYes)
      cab.Post();
    else
      cab.Cancel();
  }
  const bool pedido = resumo::Texto(cab, "TIPMOV") == QLatin1String("P");
  const int empresa = pedido ? Param().TransfVendaEmp : Param().TransfPedEmp;
  const int top = pedido ? Param().TransfVendaTop : Param().TransfPedTop;
  const QString serie = (pedido ? Param().TransfVendaSer : Param().TransfPedSer).left(2);
  if (resumo::Int(cab, "NUMNOTA") != 0)
    throw Exception(QStringLiteral("O Número da Nota já foi gerado, este documento não pode ser transformado!!"));
  if (empresa == 0)
    throw Exception(QStringLiteral("O Parâmetro Código da Empresa para Transferência não foi informado!!"));
  if (top == 0) throw Exception(QStringLiteral("O Parâmetro Código da TOP para Transferência não foi informado!!"));
  cab.Edit();
  try {
    if (resumo::Int(cab, "CODTIPOPER") != 0 && CampoTOP(QStringLiteral("VALIDAATRASO")) == QLatin1String("V"))
      ValidaAtraso(false);
    const QString novoTipo = pedido ? QStringLiteral("V") : QStringLiteral("P");
    cab.FieldByName(QStringLiteral("TIPMOV")).SetAsString(novoTipo);
    {
      // The company changes without its change rules.
      resumo::SemEventos semRegras(resumo::Campo(cab, "CODEMP"), true, false);
      cab.FieldByName(QStringLiteral("CODEMP")).SetAsInteger(empresa);
    }
    if (db::Field* negoc = resumo::Campo(cab, "CODEMPNEGOC"); negoc && negoc->AsInteger() != empresa)
      negoc->SetAsInteger(empresa);
    cab.FieldByName(QStringLiteral("CODTIPOPER")).SetText(QString::number(top));
    if (!serie.trimmed().isEmpty()) cab.FieldByName(QStringLiteral("SERIENOTA")).SetAsString(serie);
    if (empresa != EmpresaCarregada && TOPMudouEstoque())
      throw Exception(QStringLiteral("Para transformar ") +
                      (pedido ? QStringLiteral("pedido em nota") : QStringLiteral("nota em pedido")) +
                      QStringLiteral(" o tipo de atualização de estoque deve ser o mesmo."));
    if (db::Field* base = resumo::Campo(cab, "BASEICMS")) base->SetAsFloat(0);
    // Each item tab takes the header as it now is: an empty item appended
    // and dropped again.
    if (!ParamCarga.AgrupaProd)
      for (TfrmNotaItens* itens : {ItensProdutos, ItensServicos})
        if (db::DataSet* ds = itens ? itens->Itens() : nullptr; ds && ds->Active()) {
          ds->Append();
          ds->Cancel();
        }
  } catch (...) {
    if (resumo::Editando(cab)) cab.Cancel();
    throw;
  }
  const qint64 nuNota = NuNota();
  const int tipo = pedido ? 2 : 1;
  if (resumo::Editando(cab)) cab.Post();
  if (TdmNumeracaoMotor* motor = resumo::MotorNotas()) motor->CalculaICMS(nuNota, 0);
  ReabreCabecalho();
  UltimaTransformacao = tipo;
  // The host opens the note under its new kind.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (dynamic_cast<ui::TReceptorMensagens*>(w)) {
      ui::EnviaMensagem(w, ui::MSG_MOSTRA_NOTA_GERADA, tipo, nuNota, this);
      break;
    }
}

// ---- links ----------------------------------------------------------------------------------

void TfrmResumo::popDesligaNotaPedidoClick() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  VerificaAlteracaoPermitida();
  if (resumo::Editando(*queTGFCAB)) throw Exception(QStringLiteral("Confirme as alterações primeiro."));
  if (ui::MessageDlg(QStringLiteral("Confirma o DESLIGAMENTO da nota?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) !=
      ui::mrYes)
    return;
  // The orders' pending balances are read from the links, so dropping the
  // links gives the orders back what the note took.
  db::Transaction t(dm->dba);
  dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA"), frmResumoCmdPedidos::Nota(nuNota));
  t.Commit();
}

void TfrmResumo::mnuGerTransfClick() {
  // The rights test only: the entry starts no transfer of its own.
  if (!PodeIncluir() && !PodeAlterar()) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
}

// ---- direct invoicing -----------------------------------------------------------------------

void TfrmResumo::VerificaConferenciaPedido() {
  db::DataSet& cab = *queTGFCAB;
  const QString tipMov = resumo::Texto(cab, "TIPMOV");
  const bool exigeConfTOP = CampoTOP(QStringLiteral("EXIGECONF")) == QLatin1String("S");
  if (Param().ConfMultCodBar && (tipMov == QLatin1String("C") || tipMov == QLatin1String("O")) && exigeConfTOP) return;
  const bool conferenciaObrigatoria = ParamCarga.ExigeConf && conv::Em(Letra(), "COPV");
  if (conferenciaObrigatoria || (LeParamLogico(QStringLiteral("EXIGECONFPEDVDA")) && tipMov == QLatin1String("P"))) {
    TDmTSI* dm = Dm();
    const QString aprovado =
        dm ? dm->dba
                 .SelectValue(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                              frmResumoCmdPedidos::Nota(NuNota()))
                 .toString()
                 .trimmed()
           : resumo::Texto(cab, "APROVADO");
    if (aprovado == QLatin1String("N"))
      throw Exception(tipMov == QLatin1String("O") || tipMov == QLatin1String("P")
                          ? QStringLiteral("Pedido não aprovado por conferência.")
                          : QStringLiteral("Nota não aprovada por conferência."));
  }
  if (exigeConfTOP &&
      !RegistroFrmConferencia::Instancia().ConferirPedidos({NuNota()}, QString::number(resumo::Int(cab, "NUMNOTA")),
                                                           conferenciaObrigatoria))
    throw Exception(frmResumoCmdPedidos::kCancelado);
}

void TfrmResumo::popFaturamentoClick() {
  TDmTSI* dm = Dm();
  db::DataSet& cab = *queTGFCAB;
  if (!dm || !cab.Active() || cab.IsEmpty()) return;
  if (!PodeIncluir() && !PodeAlterar()) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  if (resumo::Editando(cab)) cab.Post();
  const qint64 nuNota = NuNota();
  const QString tipMov = resumo::Texto(cab, "TIPMOV");
  TdmFaturamento& fat = DmFaturamento(*dm);
  // The currency value of the billing: asked for an order whose TOP takes
  // it at billing time, else none.
  fat.VlrMoeda = 0;
  const qint64 moeda = resumo::Int(cab, "CODMOEDA");
  if ((tipMov == QLatin1String("O") || tipMov == QLatin1String("P")) &&
      CampoTOP(QStringLiteral("OBTERVLRMOEDAFAT")) == QLatin1String("S") && moeda != 0) {
    const QVariant nome = dm->dba.SelectValue(QStringLiteral("SELECT NOMEMOEDA FROM TSIMOE WHERE CODMOEDA = :CODMOEDA"),
                                              {{QStringLiteral("CODMOEDA"), db::BoundValue{moeda}}});
    if (!nome.isValid() || nome.isNull())
      throw Exception(QStringLiteral("Moeda ") + QString::number(moeda) + QStringLiteral(" inexistente."));
    double valor = 0;
    if (!RegistroValorReajuste::Instancia().PedeValor(nome.toString().trimmed(), valor)) throw Exception(frmResumoCmdPedidos::kCancelado);
    fat.VlrMoeda = valor;
  }
  fat.PrepararNota(QStringLiteral("V"), QString(), static_cast<int>(resumo::Int(cab, "CODTIPOPER")),
                   CampoTOP(QStringLiteral("CODTIPOPERDESTINO")).toInt());
  VerificaConferenciaPedido();
  // A fiscal-coupon destination leaves the new note open and approved; any
  // other is confirmed by the billing. Two users billing the same order at
  // once: the billing's own check lets one through and refuses the other.
  const bool cupom = fat.TOPDestinoEhCupomFiscal();
  const qint64 nova = fat.FaturaPedido(nuNota, false, false, false, QStringLiteral("V"), tipMov, false, !cupom,
                                       os::DateOf(dm->DataHoraServidor()));
  if (cupom && nova > 0) {
    db::Transaction t(dm->dba);
    dm->dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET APROVADO = 'S' WHERE NUNOTA = :NUNOTA AND APROVADO = 'N'"),
                    frmResumoCmdPedidos::Nota(nova));
    t.Commit();
  }
  ReabreCabecalho();
}

// ---- approval -------------------------------------------------------------------------------

void TfrmResumo::btnAprovaClick() {
  TDmTSI* dm = Dm();
  db::DataSet& cab = *queTGFCAB;
  if (!dm || !cab.Active() || cab.IsEmpty()) return;
  if (!PodeIncluir() && !PodeAlterar()) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  const qint64 nuNota = NuNota();
  if (dm->dba
          .SelectValue(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                       frmResumoCmdPedidos::Nota(nuNota))
          .toString()
          .trimmed() != QLatin1String("N"))
    return;
  {
    resumo::Marca aprovando(AprovandoPedido);
    ValidaAntesConfirmar();
    if (resumo::Editando(cab)) cab.Post();
    DistribuiJuroDesconto();
    db::Transaction t(dm->dba);
    dm->dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET APROVADO = 'S' WHERE NUNOTA = :NUNOTA AND APROVADO = 'N'"),
                    frmResumoCmdPedidos::Nota(nuNota));
    // The installation that confirms on approval: the header's confirmation
    // runs inside the approval's transaction, so a refused confirmation
    // leaves the note unapproved as well.
    if (dm->ConfirmaAposAprovar) {
      ReabreCabecalho();
      btnConfirmaClick(btnConfirmar);
    }
    t.Commit();
  }
  RegistroDmPAF::Instancia().GravaMD5Nota(nuNota);
  // The screen is emptied for the next order.
  AbreCabecalho(0);
  Itens().Atualiza();
}

// ---- follow-up ------------------------------------------------------------------------------

void TfrmResumo::popAcompanhamentoClick() {
  const qint64 nuNota = NuNota();
  if (nuNota <= 0) return;
  RegistroFrmFCAcompNF::Instancia().AbrirAcompanhamento(nuNota);
}

// ---- multiplication: the window's items (TResumoItens) run it ----------------------------------

void TfrmResumo::popMultiplicarClick() { Itens().Multiplica(); }
void TfrmResumo::MultiplicaQuantidades(qint64 nuNota, int fator) { Itens().MultiplicaQuantidades(nuNota, fator); }

