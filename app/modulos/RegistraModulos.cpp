#include "app/modulos/RegistraModulos.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>

#include "fiscal/forms/frmExportacaoNFE.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "print/frmFuncoesImpressao.h"

#include "assets/fixed/forms/frmFichaPatrimonial.h"
#include "assets/portaBensAtivos.h"
#include "assets/production/forms/frmResumoMatPrima.h"

#include "pos/module/dmEcfPonto.h"
#include "logistics/forms/frmDadosRecExp.h"
#include "logistics/freight/dmOrdemCargaFrete.h"
#include "logistics/freight/forms/filSimularCalcFrete.h"
#include "logistics/freight/forms/frmTransporteNota.h"
#include "logistics/storage/dmArm.h"
#include "logistics/storage/dmLaudoArmazem.h"
#include "logistics/weighing/dmPesagem.h"
#include "logistics/weighing/forms/frmNotasPendentes.h"
#include "logistics/weighing/forms/frmImpRomaneio.h"
#include "logistics/weighing/forms/frmPesagemCaminhao.h"
#include "logistics/weighing/forms/frmVariosPedidos.h"
#include "logistics/weighing/forms/frmPesConfOC.h"
#include "logistics/storage/forms/frmCobQuebraTec.h"
#include "logistics/storage/forms/frmLaudoAnalise.h"
#include "logistics/storage/forms/frmNotPedLigArmazem.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "pos/module/forms/frmConfigECF.h"
#include "pos/module/forms/frmChaveAplicativo.h"
#include "pos/module/forms/frmNfPaulista.h"
#include "pos/paf/forms/telasPAF.h"

#include "base/DmTSI.h"
#include "commercial/noteitems/dialogs/frmDadosArt.h"
#include "platform/devices/LeitorDigitalSimulado.h"
#include "base/janelasDmTSI.h"
#include "base/servicos/IJanelasCobranca.h"
#include "base/report/dmRelatImpressao.h"
#include "base/report/funcoesRelatorio.h"
#include "base/report/relFamilias.h"
#include "base/report/telasEtiquetas.h"
#include "base/security/modeloMenu.h"
#include "base/security/telasLiberacao.h"
#include "base/security/telasLimites.h"
#include "base/security/telasListas.h"
#include "base/security/telasTrigger.h"
#include "base/security/telasUsuarios.h"
#include "commercial/central/dmAdmPedidos.h"
#include "commercial/central/dmCancelNota.h"
#include "commercial/central/dmOtica.h"
#include "commercial/central/filCancelamento.h"
#include "commercial/central/frmCanceladas.h"
#include "commercial/central/frmInsu001.h"
#include "commercial/central/frmConfereDesmenb.h"
#include "commercial/central/frmValidacaoConferenciaNota.h"
#include "commercial/central/frmSelecaoConta.h"
#include "commercial/central/frmNotPedLigados.h"
#include "commercial/central/frmPedidoOtica.h"
#include "commercial/central/frmVendaCasadaPedidos.h"
#include "commercial/central/frmCentral.h"
#include "commercial/central/frmLimiteVodeDuzu.h"
#include "commercial/central/frmSenhaLiberacao.h"
#include "commercial/central/frmVerMargem.h"
#include "commercial/purchasing/frmConPecas.h"
#include "commercial/purchasing/frmConfPedLocal.h"
#include "commercial/purchasing/frmConfereFLV.h"
#include "commercial/purchasing/frmConferencia.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/purchasing/frmConsProd.h"
#include "commercial/purchasing/frmEtiqParceiros.h"
#include "commercial/purchasing/frmEtiquetaSelPar.h"
#include "commercial/purchasing/frmExportaColetor.h"
#include "commercial/purchasing/frmNotaCaixa.h"
#include "commercial/purchasing/frmVarPrecoCentral.h"
#include "commercial/noteheader/frmPrepNota.h"
#include "commercial/noteheader/dmImpostosProdutoEmpresa.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/dmSuvinilNotas.h"
#include "commercial/noteheader/filDatSaldoEstJanela.h"
#include "commercial/noteheader/frmAjusteDeEntrada.h"
#include "commercial/noteheader/frmDescGrandeCarga.h"
#include "commercial/noteheader/frmConsultaProcessoAlmoxarifado.h"
#include "commercial/noteheader/frmModImpNota.h"
#include "commercial/noteheader/resumoLetras.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/partners/frmFCAcompNF.h"
#include "commercial/partners/frmFCNotaModalLista.h"
#include "commercial/partners/frmFCParceiro.h"
#include "commercial/partners/frmConsultaOrdCarga.h"
#include "commercial/partners/frmFCFinanceiro.h"
#include "commercial/partners/frmFCNota.h"
#include "commercial/partners/frmFichaParceiro.h"
#include "commercial/partners/frmFCAtendimentos.h"
#include "commercial/partners/frmFCContatos.h"
#include "commercial/partners/frmParceiro.h"
#include "commercial/partners/outrasFolhas.h"
#include "commercial/partners/frmProdParc.h"
#include "commercial/partners/frmProdPParc.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmImpostos.h"
#include "pricing/telasPrecos.h"
#include "commercial/purchasing/extenso.h"
#include "commercial/purchasing/frmConsPreEst.h"
#include "commercial/purchasing/frmEtiqueta.h"
#include "commercial/purchasing/frmConfGerCtrc.h"
#include "commercial/purchasing/frmImportXML.h"
#include "commercial/purchasing/frmModelosNota.h"
#include "commercial/purchasing/frmRespPgtFornec.h"
#include "finance/dmCriterioRateio.h"
#include "finance/dmGeraFin.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "finance/collection/bankslip/dmNossoNumero.h"
#include "finance/collection/forms/frmCmc7.h"
#include "finance/dmTGF.h"
#include "finance/frmConsultaReneg.h"
#include "finance/frmCriRa.h"
#include "finance/frmNotaFinanceiroAba.h"
#include "finance/frmRateio.h"
#include "finance/settlement/frmBaixa.h"
#include "finance/collection/forms/frmReneTit.h"
#include "finance/settlement/frmAutentica.h"
#include "finance/collection/forms/frmCalJurMul.h"
#include "finance/collection/forms/frmFormacaoDup.h"
#include "finance/collection/forms/frmGerCobr.h"
#include "finance/settlement/frmBaixaAut.h"
#include "finance/settlement/frmCompFDev.h"
#include "finance/titles/frmMovFinFilho.h"
#include "finance/titles/frmCotMoedas.h"
#include "finance/titles/frmSenhaFinanceiro.h"
#include "fiscal/forms/frmGeracao.h"
#include "fiscal/forms/frmROI.h"
#include "fiscal/forms/frmSintegra.h"
#include "fiscal/forms/frmEFD.h"
#include "fiscal/forms/frmMenuFiscal.h"
#include "pos/cash/forms/frmAbreCaixa.h"
#include "pos/cash/forms/frmFechaCaixa.h"
#include "pos/cash/forms/frmFinanceiro.h"
#include "pos/cash/forms/frmConfereCaixa.h"
#include "pos/cash/forms/frmTiposDeNegociacaoLista.h"
#include "pos/sitef/forms/frmConfigSiTEF.h"
#include "pos/tef/forms/frmCancelamentoTEF.h"
#include "print/frmFuncoesImpressao.h"
#include "print/telasFormatador.h"
#include "commercial/notes/ports/baixaImediataTitulos.h"
#include "services/commissions/comissoes.h"
#include "services/commissions/forms/frmComissaoFin.h"
#include "services/contracts/forms/frmContratos.h"
#include "services/goals/forms/filAcum.h"
#include "services/goals/metas.h"

namespace registraModulos {

// The collection windows reach the note header's printout choice and the
// partner card's telemarketing dialog through this service.
class TJanelasCobrancaPrograma : public TJanelasCobranca {
 public:
  explicit TJanelasCobrancaPrograma(QObject* dono) : TJanelasCobranca(dono) {}
  bool TemModeloImpressora() const override { return true; }
  bool ModeloImpressoraRenegociacao(QWidget* pai) override {
    TfrmModImpRenegociacao d(DmTSI(), pai);
    return d.exec() == QDialog::Accepted;
  }
  bool TemAtendimentos() const override { return true; }
  void Atendimentos(QWidget* pai, const TAtendimento& a) override {
    TfrmFCAtendimentosR d(pai);
    d.lblCodParc->setText(QString::number(a.Parceiro));
    d.lblNomeParc->setText(a.NomeParceiro);
    d.setWindowTitle(a.Titulo);
    d.Cobranca = a.Cobranca;
    d.Incluir = a.Incluir;
    d.NuRel = a.NuRel;
    d.NuFin = a.NuFin;
    d.Pendentes = a.Pendentes;
    d.Resolvidos = a.Resolvidos;
    d.PorAtendimento = a.PorAtendimento ? QStringLiteral("S") : QStringLiteral("N");
    d.DataIni = a.Inicio;
    d.DataFim = a.Fim;
    d.Mostra();
    d.exec();
  }
};

}  // namespace registraModulos

void RegistraModulos(TDmTSI& dm) {
  RegistroJanelasCobranca::Registra([] { return new registraModulos::TJanelasCobrancaPrograma(QCoreApplication::instance()); });
  RegistraJanelasDmTSI(dm);
  RegistraDmTGF();
  // The authentication dialog after a write-off.
  autentica::RegistraJanela();
  RegistraBaixaTitulosNota();
  RegistraDmNossoNumero();
  // Boletos print for every bank with a bank-number rule.
  for (int banco : BancosComRegraBoleto()) RegistraLeiauteBoletoBanco(banco);
  // The cheque-band window of the write-off and movement windows.
  RegistraBandaCheque();
  RegistraDmGeraFin();
  // The NF-e module of companies set up for electronic invoices, and the
  // simulated NF-e server when the environment asks for it.
  RegistraDmNFEFiscal();
  devices::IniciaServidorNFeSimuladoDoAmbiente();
  // The warehouse module and its dialogs (the hub's send entries open once
  // it is registered).
  RegistraDmWMSArmazem(dm);
  RegistraJanelasWMS();
  // The load-order freight behind the header's freight commands.
  RegistraDmOrdemCargaFrete(dm);
  RegistraJanelasFrete();
  // The transport documents and pickup/delivery tabs of the note header.
  RegistraSubFormsTransporte();
  // The analysis reports of stored grain behind billing's and the header's
  // report checks.
  RegistraDmLaudoArmazem(dm);
  RegistraDmArmServicos(dm);
  RegistraDmPesagemArmazem(dm);
  RegistraDmCriterioRateio();
  RegistraNotaFinanceiro();
  RegistraRateio();
  RegistraConsultaReneg();
  RegistraCompensacao();
  RegistraSenhaConferente();
  RegistraNotaItens();
  RegistraFCNotaModal();
  RegistraTiposDeNegociacao();
  RegistraDmEstComercial();
  RegistraDmAtrasoComercial();
  RegistraServicoImpostos();
  RegistraImpressaoModelos();
  RegistraModelosNotaCompras(dm);
  RegistraDmNumeracaoMotor(dm);
  // The commissions of a confirmed note.
  comissoes::RegistraAvaliadorComissoes(dm);
  // Goals: the realised values, the budget commitments of notes.
  metasReal::RegistraMetas(dm);
  // "Resultados do Orçamento" of the header's and the release frame's menus.
  RegistraFilAcum();
  // Fixed assets and production lots: depreciation, lot closing, samples,
  // cutting orders and the note confirmation's asset steps.
  RegistraModulosBens();
  RegistraDmSuvinilNotas(dm);
  RegistraFilDatSaldoEst(dm);
  RegistraFrmAjusteDeEntrada();
  RegistraFrmDescGrandeCarga();
  RegistraConsultaProcessoAlmoxarifado(dm);
  RegistraModelosImpressao(dm);
  RegistraLimiteVodeDuzu(dm);
  RegistraAnaliseRentabilidade(dm);
  RegistraLiberacaoLimites(dm);
  // Billing shows its note preparation dialog to the person at the screen.
  RegistraFrmPrepNota();
  TdmFaturamento::DialogosPreparo = true;
  RegistraImpostosProdutoEmpresa();
  RegistraTelasLimites(ModeloMenu());
  RegistraTelasLiberacao(ModeloMenu());
  RegistraTelasListas(ModeloMenu());
  RegistraTelasRelatorios(ModeloMenu());
  RegistraTelasEtiquetas(ModeloMenu());
  RegistraTelasTrigger(ModeloMenu());
  RegistraTelasUsuarios(ModeloMenu());
  RegistraTelasFormatador(ModeloMenu());
  RegistraTelasPrecos(ModeloMenu());
  RegistraTelasRateio(ModeloMenu());
  RegistraMovimentacaoFinanceira(ModeloMenu());
  // The write-off window of the movement window's button.
  RegistraBaixa();
  RegistraTelasBaixaAutomatica(ModeloMenu());
  RegistraTelasRenegociacao(ModeloMenu());
  RegistraTelasJurosMultas(ModeloMenu());
  RegistraTelasFormacaoDup(ModeloMenu());
  RegistraTelasGerCobr(ModeloMenu());
  // The service contracts window and the partner card's road to it.
  RegistraTelasContratos(ModeloMenu());
  // The analysis reports' window ("Armazém") and the note header's entry.
  RegistraTelasLaudo(ModeloMenu());
  // Load-order weighing and conference ("Armazém").
  RegistraTelaPesConfOC(ModeloMenu());
  // The commission titles of a note (from its financial tab and the menu).
  RegistraTelasComissoes(ModeloMenu());
  RegistraAberturaCaixa(ModeloMenu());
  RegistraTelasCobQuebraTec(ModeloMenu());
  RegistraTelasPesagem();
  // The truck weighing window and its pending notes ("Armazém").
  RegistraTelaPesagemCaminhao(ModeloMenu());
  RegistraTelaNotasPendentes(ModeloMenu());
  RegistraTelaImpRomaneio(ModeloMenu());
  RegistraNotPedLigArmazem();
  RegistraConfereCaixa(ModeloMenu());
  RegistraFechamentoCaixa(ModeloMenu());
  fiscal::RegistraTelasLivros(ModeloMenu());
  fiscal::RegistraTelaSintegra(ModeloMenu());
  fiscal::RegistraTelaROI(ModeloMenu());
  fiscal::RegistraTelaEFD(ModeloMenu());
  fiscal::RegistraTelasMenuFiscal();
  pos::RegistraTelasTEF(ModeloMenu());
  RegistraTelasBens(ModeloMenu());
  RegistraTelasProducao(ModeloMenu());
  pos::RegistraTelasSiTEF(ModeloMenu());
  pos::RegistraTelasEcf(ModeloMenu());
  paf::RegistraTelasPAF(ModeloMenu());
  fiscalforms::RegistraTelasNFe(ModeloMenu());
  // The NF-e's print-model text through the template printing.
  TdmNFEFiscal::ImprimeModelo = [](const QString& modelo, const QString& arquivo, qint64 nuNota, int tipo) {
    ImprimirNota(modelo, arquivo, nuNota, tipo, false, false, -1);
  };
  // The laboratory results and the textile texts of the NF-e's item
  // complement, read by the template printing's functions.
  TdmNFEFiscal::LaboratorioLote = [](qint64 codProd, int caracteristica, const QString& controle) {
    TfrmFuncoesImpressao& f = FuncoesImpressao();
    f.ResultadoAnaliseLote(static_cast<int>(codProd), caracteristica, controle);
    return TdmNFEFiscal::TResultadoLaboratorio{f.queResultComValor->FieldByName(QStringLiteral("RESULTADO")).AsString(),
                                               f.queResultComValor->FieldByName(QStringLiteral("IDAMOSTRA")).AsString()};
  };
  TdmNFEFiscal::ComposicaoTextil = [](qint64 codProd) { return FuncoesImpressao().TextoComposicao(static_cast<int>(codProd)); };
  TdmNFEFiscal::SimbologiaTextil = [](qint64 codProd) { return FuncoesImpressao().ReferenciasGrupo(static_cast<int>(codProd)); };
  RegistraFolhaCadastro();
  RegistraFolhaFinanceiro();
  RegistraFolhaNotas();
  RegistraFolhaProdutos();
  RegistraConsultaOrdCarga();
  RegistraProdPParc();
  RegistraFichaParceiro(ModeloMenu());
  // The short partner registration of the note header and the movement
  // window, and the contacts, telemarketing and agenda sheets.
  RegistraFrmParceiro();
  RegistraFolhaContatos();
  RegistraFolhasAtendimento();
  RegistraOutrasFolhas();
  // The note follow-up dialog of the header, the notes sheet and the hub.
  RegistraFCAcompNF();
  RegistraTelasResumo(ModeloMenu());
  // The letters' menu entries open the service central of their letter.
  RegistraCentral();
  RegistraDmCancelNota();
  RegistraDmAdmPedidos();
  RegistraDmOtica();
  RegistraDialogosCancelamento();
  RegistraTelaCanceladas(ModeloMenu());
  RegistraTelaImportNota(ModeloMenu());
  RegistraValidacaoConferenciaNota();
  RegistraSelecaoConta();
  RegistraConfereDesmenb();
  RegistraRespPgtFornec();
  RegistraCotacaoMoedas();
  RegistraVendaCasada();
  RegistraNotPedLig();
  RegistraReceitaOtica();
  compras::RegistraExtenso();
  // The price and stock query, the product picker of the note screens, and
  // the sales label.
  compras::RegistraConsPreEst(ModeloMenu());
  RegistraFrmEtiqueta(ModeloMenu());
  // The supplier NF-e import of the note header.
  RegistraImportXML();
  // The automatic freight bill of confirmed purchases and its settings.
  RegistraConfGerCtrc(ModeloMenu());
  // The check of orders and notes by bar code.
  RegistraConferencia();
  // The check of produced pieces and the production situation of orders.
  RegistraConferenciaPecas(ModeloMenu());
  // The check of weighed products by bar code and weight labels.
  RegistraConfereFLV();
  // The check of an order per stock location.
  RegistraConfPedLocal();
  // After a purchase: the price variation, the product query and picker,
  // the drum boxes of an order (with the invoicing module's drum lots), the
  // collector export and the partner and serial-number labels.
  compras::RegistraVarPrecoCentral();
  compras::RegistraConsProd(ModeloMenu());
  RegistraLotesCaixas(dm);
  compras::RegistraNotaCaixa();
  compras::RegistraExportaColetor();
  compras::RegistraEtiqParceiros();
  compras::RegistraEtiquetasSelecao();
  // The report function library is there from the start, for layouts and
  // stored formulas alike.
  RegistraFuncoesRelatorio();
  TdmRelatImpressao::LigaJanelaPrevia();
  // The fingerprint reader the workstation's settings name.
  dispositivos::RegistraLeitorDigitalConfigurado();
  // The point of sale over the fiscal-printer driver (or the simulated
  // printer the workstation's settings name).
  pos::RegistraModuloEcf();
  RegistraFinanceiroCupom();
  pos::RegistraJanelaConsumidor();
  pos::RegistraJanelaChaveAplicativo();
  // The ART data window the agronomic prescription opens by name.
  RegistraDadosArt();
}
