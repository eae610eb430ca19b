// The header's menu entries of the volume count, the negotiation types, the
// order links, the note printing and the approval and goal histories; the
// entries whose window belongs to a module not built yet stay disabled and
// say which.
#include "base/servicos/frmNotPedLig.h"
#include "base/servicos/frmPedidoOtica.h"
#include <QAction>
#include <QMenu>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/security/frmLibera.h"
#include "base/servicos/ExibeExportacaoNota.h"
#include "base/servicos/ExibeLiberacaoLimites.h"
#include "base/servicos/frmConfereDesmenb.h"
#include "base/servicos/ExibirAnaliseRentabilidade.h"
#include "base/servicos/dmNFE.h"
#include "base/servicos/filAcum.h"
#include "base/servicos/filAprovReprov.h"
#include "base/servicos/frmNotaFinanceiro.h"
#include "base/servicos/frmNotaItens.h"
#include "base/servicos/frmParceiro.h"
#include "base/servicos/frmSimulaFinan.h"
#include "base/servicos/frmTiposDeNegociacao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/noteheader/frmResumoParceiro.h"
#include "commercial/notes/dmLigaNotaPedido.h"
#include "commercial/notes/qtdVol.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"

namespace frmresumocomandos {
bool AutorizaGerenteEstoque(TDmTSI& dm);
}

namespace {
namespace frmResumoMenus {

// Entries whose command is not built here: the module that will bring it.
struct TEntradaSemModulo {
  const char* caption;
  const char* modulo;
};
const TEntradaSemModulo kSemModulo[] = {
    {"Faturar &Direto (com emissão da nota)...", "de faturamento pelo cabeçalho"},
    {"Transformar Pedido em Nota", "de transformação de pedidos e notas"},
    {"Desligar a Nota dos Pedidos", "de ligação de notas e pedidos"},
    {"Importar XML de Nota Fiscal Eletrônica...", "de importação de XML de NF-e"},
    {"Financeiro de Outros Fretes...", "de fretes do cabeçalho"},
    {"Lançar Comissão Múltipla", "de comissões múltiplas"},
    {"Distribuir Juro/Desconto entre os Produtos", "de distribuição de juros e descontos"},
    {"Distribuir Perc.Desc.até Desc.Máximo", "de distribuição de juros e descontos"},
    {"Distribuir Perc.Desc.até Desc.Máximo (-PROMO)", "de distribuição de juros e descontos"},
    {"Calcular &Frete / Valor Manual", "de fretes do cabeçalho"},
    {"Enviar EMAIL", "de envio de notas por e-mail"},
    {"Compensar devolução...", "de compensação de títulos"},
    {"Compensar financeiro...", "de compensação de títulos"},
    {"Código de Barras para Compensação...", "de compensação de títulos"},
    {"Gerar Transferência...", "de transferências de safra"},
};

}  // namespace frmResumoMenus
}  // namespace

QString TfrmResumo::TextoSemModulo(const QString& modulo) {
  return QStringLiteral("Disponível quando o módulo ") + modulo + QStringLiteral(" existir");
}

void TfrmResumo::DesligaSemModulo(QAction* entrada, const QString& modulo) {
  if (!entrada) return;
  entrada->setEnabled(false);
  entrada->setToolTip(TextoSemModulo(modulo));
  entrada->setProperty("SemModulo", true);
}

void TfrmResumo::LigaEntradasMenu() {
  auto liga = [this](const char* caption, auto fn) {
    if (QAction* a = Entrada(QString::fromUtf8(caption)))
      connect(a, &QAction::triggered, this, [this, fn] { Protegido([this, fn] { (this->*fn)(); }); });
  };
  liga("Refazer a Quantidade de Volume...", &TfrmResumo::popRefazerQtdVolClick);
  liga("Tipos de Negociações...", &TfrmResumo::popTiposdeNegociacoesClick);
  liga("Ligar a Nota com Pedidos", &TfrmResumo::popLigaNotaPedidoClick);
  liga("Exibir Aprovações/Reprovações deste Financeiro/Nota...", &TfrmResumo::mnuExibAproReprovClick);
  liga("Exibir Saldo Metas...", &TfrmResumo::mnuExibSaldoMetasClick);
  liga("Análise de Rentabilidade...", &TfrmResumo::popAnaliseRentabilidadeClick);
  if (QAction* a = Entrada(QStringLiteral("Cadastrar Parceiro (resumido)...")))
    connect(a, &QAction::triggered, this, [this] { Protegido([this] { CadastraParceiroResumido(*this); }); });
  liga("Liberar Limites...", &TfrmResumo::mnuLiberacaoClick);
  liga("Conferência e Desmembramento...", &TfrmResumo::popConfereDesmenbClick);
  liga("Calcular Financiamento...", &TfrmResumo::mnuCalcFinancClick);
  popProp->setToolTipsVisible(true);
  popResumo->setToolTipsVisible(true);
  // The menu's first line names the screen, never its class.
  mnuFormName->setText(windowTitle() + QStringLiteral(" - ") + Titulo().trimmed());
  for (const auto& e : frmResumoMenus::kSemModulo)
    DesligaSemModulo(Entrada(QString::fromUtf8(e.caption)), QString::fromUtf8(e.modulo));
  // The windows of other subsystems, while only their plain default exists.
  if (!FabricaTiposDeNegociacao())
    DesligaSemModulo(Entrada(QStringLiteral("Tipos de Negociações...")), QStringLiteral("de ponto de venda"));
  if (!RegistroFrmSimulaFinan::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Calcular Financiamento...")), QStringLiteral("de simulação de financiamento"));
  if (!RegistroFrmConfereDesmenb::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Conferência e Desmembramento...")),
                     QStringLiteral("de conferência de compras"));
  if (!RegistroFilAprovReprov::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Exibir Aprovações/Reprovações deste Financeiro/Nota...")),
                     QStringLiteral("de aprovações do financeiro"));
  if (!RegistroAnaliseRentabilidade::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Análise de Rentabilidade...")), QStringLiteral("de análise de rentabilidade"));
  // With releases through TSILIB the window of the release frame serves;
  // without, the older release dialog of the service central.
  if (TDmTSI* dm = Dm(); dm && !dm->ChavesDV.LiberacaoEmTSILIB && !RegistroLiberacaoLimites::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Liberar Limites...")), QStringLiteral("de liberação de limites"));
  if (!RegistroFrmNotPedLig::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Exibir Notas/Pedidos Ligados...")),
                     QStringLiteral("de notas e pedidos ligados"));
  if (!RegistroReceitaOtica::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Receituário (Óticas)...")), QStringLiteral("de receituário de óticas"));
  if (!RegistroExibeExportacaoNota::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Exportação de Nota com suas dependências..")),
                     QStringLiteral("da central de atendimento"));
  if (!RegistroFilAcum::Registrado())
    DesligaSemModulo(Entrada(QStringLiteral("Exibir Saldo Metas...")), QStringLiteral("de metas e orçamento"));
  AtualizaEntradasMenu();
}

void TfrmResumo::popExportImpNotacomsuasdepClick() {
  if (NuNota() <= 0) return;
  RegistroExibeExportacaoNota::Instancia().ExibeExportacao(NuNota(), this);
}

void TfrmResumo::AtualizaEntradasMenu() {
  // "Tipos de Negociações..." serves the sales orders and notes.
  if (QAction* tipos = Entrada(QStringLiteral("Tipos de Negociações..."));
      tipos && !tipos->property("SemModulo").toBool())
    tipos->setEnabled(conv::Em(Letra(), "PV"));
  // "Imprimir nota..." only for a stored, browsed note (and the user's
  // central-printing right on the fiscal letters).
  if (QAction* imprimir = Entrada(QStringLiteral("Imprimir nota..."))) {
    db::DataSet& cab = *queTGFCAB;
    bool pode = cab.Active() && !cab.IsEmpty() && !resumo::Editando(cab) && NuNota() > 0;
    if (pode && NotaSemItens()) {
      const QString complemento = CampoTOP(QStringLiteral("COMPLEMENTO"));
      pode = complemento == QLatin1String("S") || complemento == QLatin1String("A");
    }
    if (pode && !ImprimeNaCentral && conv::Em(Letra(), "134CDENTV")) pode = false;
    imprimir->setEnabled(pode);
  }
}

bool TfrmResumo::TiposNegociacaoDesligados() const {
  // The entry is off for the letters it does not serve; a missing
  // point-of-sale module leaves the rule as the letter gives it.
  QAction* tipos = Entrada(QStringLiteral("Tipos de Negociações..."));
  if (!tipos) return false;
  if (tipos->property("SemModulo").toBool()) return !conv::Em(Letra(), "PV");
  return !tipos->isEnabled();
}

void TfrmResumo::VerificaAlteracaoPermitida() {
  if (!PodeIncluir() && !PodeAlterar()) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  if (Confirmando) return;
  if (resumo::Int(*queTGFCAB, "NUREM") != 0)
    throw Exception(QStringLiteral("Nota Associada por Remessa, não pode ser alterada."));
}

void TfrmResumo::popRefazerQtdVolClick() {
  VerificaAlteracaoPermitida();
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  if (!resumo::Editando(cab)) cab.Edit();
  // The count rounded to a whole number of volumes; the header stays in edit.
  const double volumes = QtdVol ? QtdVol->Soma(NuNota()) : 0;
  cab.FieldByName(QStringLiteral("QTDVOL")).SetAsFloat(std::round(volumes));
}

void TfrmResumo::popTiposdeNegociacoesClick() {
  TDmTSI* dm = Dm();
  db::DataSet& cab = *queTGFCAB;
  if (!dm || !TiposNegociacao || !cab.Active() || cab.IsEmpty()) return;
  const double valor = resumo::Num(cab, "VLRNOTA");
  if (valor == 0)
    throw Exception(QStringLiteral("Escolher Tipos de Negociações somente se o valor da nota for maior que zero."));
  if (LeParamLogico(QStringLiteral("LIMCREDMATRIZ")))
    throw Exception(QStringLiteral("Opção não preparada para validação de Limite de Crédito por Matriz."));
  if (!resumo::Editando(cab)) cab.Edit();
  const qint64 codParc = resumo::Int(cab, "CODPARC");
  auto limite = [dm, codParc](const char* coluna) {
    return dm->dba
        .SelectValue(QStringLiteral("SELECT %1 FROM TGFPAR WHERE CODPARC = :CODPARC").arg(QLatin1String(coluna)),
                     {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}})
        .toDouble();
  };
  QDate base;
  for (const char* campo : {"DTENTSAI", "DTNEG"})
    if (db::Field* f = resumo::Campo(cab, campo); f && !f->IsNull() && !base.isValid())
      base = os::ToQDate(f->AsDateTime());
  const int escolhido =
      TiposNegociacao->Seleciona(codParc, NuNota(), limite("LIMCREDMENSAL"), limite("LIMCRED"),
                                 valor - resumo::Num(cab, "VLRJURO"), base);
  if (escolhido == 0) return;
  cab.FieldByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(escolhido);
  cab.FieldByName(QStringLiteral("VLRJURO")).Clear();
  RefazFinanceiro();
}

void TfrmResumo::mnuCalcFinancClick() {
  VerificaAlteracaoPermitida();
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  const db::Field* dh = resumo::Campo(cab, "DHTIPVENDA");
  const TDateTime dhTipVenda = dh && !dh->IsNull() ? dh->AsDateTime() : 0;
  if (RegistroFrmSimulaFinan::Nova()->Executa(NuNota(), static_cast<int>(resumo::Int(cab, "CODTIPVENDA")), dhTipVenda,
                                              resumo::Num(cab, "VLRNOTA")))
    RefazFinanceiro();
}

void TfrmResumo::RefazFinanceiro() {
  db::DataSet& cab = *queTGFCAB;
  if (resumo::Num(cab, "VLRNOTA") == 0) return;
  if (!resumo::Editando(cab)) cab.Edit();
  cab.Post();
  if (!NotaFinanceiro) return;
  const int parcelas = CampoTipoNegociacao(QStringLiteral("NROPARCELAS")).toInt();
  if (parcelas != 0 || Param().AvisosCompensacao) NotaFinanceiro->ExcluiFinanceiro();
  if (parcelas != 0)
    NotaFinanceiro->GeraFinanceiroParcelado(TiposNegociacao ? TiposNegociacao->ValorEntrada() : 0, parcelas,
                                            TiposNegociacao ? TiposNegociacao->DataPrimeiraParcela() : QDate());
  else
    NotaFinanceiro->GeraFinanceiro();
}

void TfrmResumo::popLigaNotaPedidoClick() {
  TDmTSI* dm = Dm();
  if (!dm) return;
  VerificaAlteracaoPermitida();
  db::DataSet& cab = *queTGFCAB;
  if (resumo::Editando(cab)) throw Exception(QStringLiteral("Confirme as alterações primeiro."));
  const qint64 codParc = resumo::Int(cab, "CODPARC");
  if (codParc == 0) throw Exception(QStringLiteral("O parceiro deve ser informado primeiro."));
  const QString quais = conv::Em(Letra(), "CV") ? QStringLiteral("os Pedidos mais antigos")
                                                : QStringLiteral("as Notas mais antigas");
  if (ui::MessageDlg(QStringLiteral("Confirma a ligação com %1 \nque estejam pendentes?").arg(quais),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  if (!LigaNotaPedido) LigaNotaPedido = new TdmLigaNotaPedido(*dm, this);
  LigaNotaPedido->LigaItensPedidos(NuNota(), 0, static_cast<int>(codParc), QString(Letra()),
                                   conv::Em(Letra(), "DE"), false);
}

bool TfrmResumo::ItensSoPedidosPendentes() const {
  for (TfrmNotaItens* itens : {ItensProdutos, ItensServicos})
    if (itens && itens->SoPedidosPendentes()) return true;
  return false;
}

void TfrmResumo::mnuExibAproReprovClick() {
  if (NuNota() <= 0) return;
  RegistroFilAprovReprov::Instancia().ExibeHistorico(0, NuNota());
}

void TfrmResumo::popAnaliseRentabilidadeClick() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0 || !conv::Em(Letra(), "PV")) return;
  // The editable analysis when the user asks for it and the note's TOP (its
  // latest version) allows it; it may write the result into the note.
  const QString editavel =
      dm->dba
          .SelectValue(QStringLiteral("SELECT T.EDITANALISERENTAB FROM TGFCAB C, TGFTOP T WHERE C.NUNOTA = :NUNOTA AND "
                                      "T.CODTIPOPER = C.CODTIPOPER AND T.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 "
                                      "WHERE T2.CODTIPOPER = C.CODTIPOPER)"),
                       conv::Nota(nuNota))
          .toString()
          .trimmed();
  if (dm->ParamLogicoUsuario(QStringLiteral("EXIBRENTNOTACAC")) == QLatin1String("S") && editavel == QLatin1String("S")) {
    ExibirAnaliseRentabilidadeEdicao(nuNota);
    AtualizaItensSubforms();
    ReabreCabecalho();
    return;
  }
  ExibirAnaliseRentabilidade(nuNota, -1);
}

void CadastraParceiroResumido(TfrmResumo& resumo) {
  db::DataSet& cab = *resumo.dsetSingle;
  if (!cab.Active()) return;
  db::Field& parceiro = cab.FieldByName(QStringLiteral("CODPARC"));
  TfrmParceiro& cadastro = RegistroFrmParceiro::Instancia();
  if (!cadastro.AbrirCadastro(parceiro.IsNull() ? 0 : parceiro.AsInteger())) return;
  if (cab.State() == db::DataSetState::Browse) cab.Edit();
  parceiro.SetAsInteger(cadastro.CodParc);
}

void TfrmResumo::mnuLiberacaoClick() {
  const qint64 nuNota = NuNota();
  if (nuNota <= 0) throw Exception(QStringLiteral("Confirme o cabeçalho primeiro."));
  TDmTSI* dm = Dm();
  if (dm && dm->ChavesDV.LiberacaoEmTSILIB) TfrmLibera::ExibirLiberacoes(nuNota, this);
  else RegistroLiberacaoLimites::Instancia().ExibeLiberacaoLimites(nuNota, this);
  // The released price-table date as the releases now hold it.
  LeLiberacaoData();
}

void TfrmResumo::popConfereDesmenbClick() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0 || Letra() != QLatin1Char('C')) return;
  // A purchase not yet approved is counted; an approved one was concluded.
  if (dm->dba.SelectValue(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
          .toString()
          .trimmed() == QLatin1String("S"))
    throw Exception(QStringLiteral("Conferência conlcuída."));
  if (RegistroFrmConfereDesmenb::Instancia().ConfereNota(nuNota)) {
    AtualizaItensSubforms();
    ReabreCabecalho();
  }
}

void TfrmResumo::mnuExibSaldoMetasClick() {
  if (NuNota() <= 0) return;
  RegistroFilAcum::Instancia().MostraSaldoMetas(NuNota());
}

void TfrmResumo::mnuImpNotaClick() {
  // 1. and 2. Only a confirmed note the TOP lets print.
  TDmTSI* dm = Dm();
  if (!dm || CabecalhoVazio()) return;
  db::DataSet& cab = *queTGFCAB;
  const qint64 nuNota = NuNota();
  if (resumo::Texto(cab, "STATUSNOTA") != QLatin1String("L"))
    throw Exception(QStringLiteral("Confirme a nota antes de imprimir."));
  if (CampoTOP(QStringLiteral("EMITENOTA")) == QLatin1String("P"))
    throw Exception(QStringLiteral("TOP proíbe impressão de Nota/Pedido."));
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  if (!motor) return;
  // 4. A note without number whose TOP numbers it at printing: the engine
  // numbers and prints it.
  if (resumo::Int(cab, "NUMNOTA") == 0 &&
      (!Familias().LadoCompra || CampoTOP(QStringLiteral("NUMSOMAUT")) == QLatin1String("S"))) {
    motor->ConfirmaNotaOpcoes(nuNota, true, false, false, false, QStringLiteral("L"));
    ReabreCabecalho();
    return;
  }
  // 5. and 6. A reprint needs the special right or a stock manager.
  if (!PodeEspeciais() && !frmresumocomandos::AutorizaGerenteEstoque(*dm)) return;
  motor->LocalizaNumeracao(CampoTOP(QStringLiteral("BASENUMERACAO")), CampoTOP(QStringLiteral("TIPONUMERACAO")),
                           QString::number(resumo::Int(cab, "CODTIPOPER")), resumo::Texto(cab, "SERIENOTA"),
                           static_cast<int>(resumo::Int(cab, "CODEMP")),
                           CampoTOP(QStringLiteral("CODMODDOC")).toInt(), true);
  dm->CriaDmNFE();
  if (dmNFE && dmNFE->UsaNFe(nuNota)) {
    if (resumo::Texto(cab, "STATUSNFE") == QLatin1String("D"))
      throw Exception(QStringLiteral("Nota DENEGADA não pode ser impressa."));
    dmNFE->ImprimeDANFE(nuNota);
  } else {
    if (LeParamLogico(QStringLiteral("REGIMPPED")))
      dm->RegistraImpressaoPedido(nuNota, CampoTOP(QStringLiteral("BASENUMERACAO")) == QLatin1String("A") &&
                                              resumo::Int(cab, "NUMCOO") != 0);
    QString modelo;
    motor->ModeloNota(nuNota, modelo);
    IniciaFuncoesImpressao();
    ImprimirNota(modelo, motor->ImpressoraNota(), nuNota, motor->TipoImpressora(), false, false, -1);
  }
  // 7. The header shows the note as it is now.
  ReabreCabecalho();
}
