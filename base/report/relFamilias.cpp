/*
 * Holds the table of report families and turns each row into a window that can be opened by class
 * name and found in the rights menu. RegistraTelasRelatorios walks the table once, puts a factory
 * for each row in the class registry and adds a menu entry whose code comes from the row's
 * position. When a class is opened later, its factory calls CriaFamiliaRelatorio, which builds a
 * TrelFamiliaRelatorio: the common launcher form given the row's title and family code. The table
 * is shared by reference between these steps and is not changed after it is built, so the
 * factories can keep pointing into it.
 */
#include "base/report/relFamilias.h"

#include <QHash>
#include <QList>

#include "base/DmTSI.h"
#include "base/report/relFormImpressao.h"
#include "base/security/modeloMenu.h"
#include "platform/ui/ClassRegistry.h"

namespace {

// The position of a row decides its menu code (see CodigoMenuFamilia), so a row inserted or
// removed in the middle shifts the code of the rows after it, and rights held under a code would
// then apply to another window. The 117 rows take 117 of the 120 codes in CodigosFamilias, which
// leaves room for three more at the end. Classe is the key in the class registry, so it must stay
// unique; Codigo may repeat, as estRORB does. A null Titulo means that TituloFamilia computes it.
const std::vector<TFamiliaRelatorio> kFamilias = {
    {"TrelFHCan", "ESTRCAN", "Relatório de Notas Canceladas"},
    {"TrelFHGru", "ESTRGRU", "Relatório de Grupos de Produtos e Serviços"},
    {"TrelFHICM", "ESTRICM", "Relatório de Alíquotas de ICMS"},
    {"TrelFHIPI", "ESTRIPI", "Relatório de Alíquotas de IPI"},
    {"TrelFHSS", "TCSRISS", "Relatório de Alíquotas de ISS"},
    {"TrelFHTelemarketing", "ESTRTEL", "Relatório de Telemarketing"},
    {"TrelFHTipNegoc", "ESTRTPV", "Relatório de Tipos de Negociação"},
    {"TrelFHVei", "ESTRVEI", "Relatório de Veículos"},
    {"TrelFHVen", "ESTRVEN", "Relatório de Vendedores/Compradores"},
    {"TrelFHParceiro", "FINRPARC", "Relatório de Parceiros"},
    {"TrelFHLoc", "estRLoc", nullptr},
    {"TrelFHProjetos", "TCSRPRJ", "Relatório de Projetos"},
    {"TrelOcorRetornoBanc", "estRORB", "Relatório de Ocorrências do Retorno Bancário"},
    {"TrelFHGuias", "LIVRGUI", "Relatório de Guias"},
    {"TrelFHOrdemS", "TCSROSE", "Relatório de Ordens de Serviço"},
    {"TrelFHErros", "TCSRERR", "Relatório de Base de Conhecimento"},
    {"TrelFHContratos", "TCSRCON", "Relatório de Contratos"},
    {"TrelFHApontamentos", "TAPRMAP", "Relatório de Apontamentos"},
    {"TrelFHVeiculoProj", "TAPRVPJ", "Relatório de Veículos por Projeto"},
    {"TrelFHEquipamentoProj", "TAPREPJ", "Relatório de Equipamentos por Projeto"},
    {"TrelFHEquipeProj", "TAPREQJ", "Relatório de Equipe por Projeto"},
    {"TrelFHControleVeiculos", "TGFRCVE", "Relatório de Controle de Saída/Chegada de Veículos"},
    {"TrelFHOcorRetornoBanc", "estRORB", "Relatório de Ocorrências do Retorno Bancário"},
    {"TrelFHRegiao", "TSIREG", "Relatório de Região"},
    {"TrelFHMovBancario", "FINRMOBA", "Relatório de Movimento Bancário"},
    {"TrelFHFinanceiro", "FINRFFIN", "Relatório do Financeiro"},
    {"TrelFHLogOcorrBanc", "FINRLOB", "Relatório de Logs de Ocorrências Bancárias"},
    {"TrelFamilia", "acaurFam", "Relatório de Família"},
    {"TRelPessoas", "acaurPes", "Relatório de Pessoas"},
    {"TrelTurma", "ACAUTUR2", "Relatório de Turmas"},
    {"TrelFHContagemEst", "estRCtE", "Relatório de Contagem de Estoque"},
    {"TrelFHPlano", "CTBPLA", "Relatório de Plano de Contas"},
    {"TrelFHCotacoes", "CPARCOT", "Relatório de Cotações"},
    {"TrelCtbzLan", "ctbzlan", "Relatório de Contabilização"},
    {"TrelfrmBem", "CIMRBEM", "Relatório de Bens e Localização"},
    {"TrelfrmMov", "CIMRMOV", "Relatório de Movimentos"},
    {"TrelfrmProTaxCon", "CIMRPTC", "Relatório de Produtos/Taxas/Contas"},
    {"TrelFHFormComp", "PRORFICP", "Relatório de Fórmulas de Composição"},
    {"TrelFHEstrutura", "METRCME", "Relatório de Configuração da Estrutura"},
    {"TrelFHMetas", "METRMET", "Relatório de Metas/Orçamentos"},
    {"TrelFHAutInv", "METRINV", "Relatório de Autorização de Investimentos"},
    {"TrelFormAfa", "FOLRAFA", "Relatório de Códigos de Afastamentos"},
    {"TFRelBHM", "FOLRBHM", "Relatório de Movimento do Banco de Horas - Gráfico"},
    {"TFRelBHS", "FOLRBHS", "Relatório de Saldo de Horas - Gráfico"},
    {"TrelFormCalc", "FOLRCAL", "Relatório de Cálculos da Folha"},
    {"TrelFormCbo", "FOLRCBO", "Relatório de C.B.O"},
    {"TrelFormCgo", "FOLRCGO", "Relatório de Cargos"},
    {"TrelFormCHor", "FOLRCHOR", "Relatório de Carga Horária"},
    {"TrelFormDep", "FOLRDEP", "Relatório de Departamentos"},
    {"TrelFormDiv", "FOLRDIV", "Relatório de Divisão"},
    {"TrelFormDpd", "FOLRDPD", "Relatório de Dependentes"},
    {"TrelFormEmp", "FOLREMP", "Relatório de Empresas"},
    {"TrelFormEve", "FOLREVE", "Relatório de Eventos"},
    {"TrelFormFun", "FOLRFUN", "Relatório de Funções"},
    {"TrelFormFunc", "FOLRFUNC", "Relatório de Funcionários"},
    {"TrelFormGra", "FOLRGRA", "Relatório de Gratificações"},
    {"TrelFormGrad", "FOLRGRAD", "Relatório de Gratificações por Departamentos"},
    {"TrelFormMen", "FOLRMEN", "Relatório de Mensagens de Holerite"},
    {"TrelFormMov", "FOLRMOV", "Relatório de Movimentos [Fixos/Mensal/Pensionista...]"},
    {"TrelFormNref", "FOLRNREF", "Relatório de Nível de Referência"},
    {"TrelFormOrg", "FOLRORG", "Relatório de Orgãos"},
    {"TrelFormPub", "FOLRPUB", "Relatório de Orgãos Públicos"},
    {"TrelFormSin", "FOLRSIN", "Relatório de Sindicatos"},
    {"TrelFormSite", "FOLRSITE", "Relatório de Situação Estatutária"},
    {"TrelFormTab", "FOLRTAB", "Relatório de Tabela de Faixas"},
    {"TrelFormLivro", "LivRLiv", "Relatório de Livros"},
    {"TrelFHDes", "TGFDES", "Relatório de Descontos Promocionais"},
    {"TrelFHTGFFAD", "PRORFAD", "Relatório de Ficha de Acompanhamento Diário"},
    {"TrelFormCargos", "TFPCARGO", "Relatório de Cargos"},
    {"TrelFormRegistroExames", "TFPEXA", "Relatório de Registro de Exames"},
    {"TrelFormPerfil", "TFPPER", "Relatório de Perfil"},
    {"TrelFormAnuncio", "TRSANU", "Relatório de Anúncio de Vagas"},
    {"TrelFormRequisicao", "TRSREQ", "Relatório de Requisições de Pessoal"},
    {"TrelFormSelecao", "TRSSEL", "Relatório de Processo de Seleção"},
    {"TrelFormPontuacao", "TRSPON", "Relatório de Avaliações do Processo de Seleção"},
    {"TrelFormEventosCargo", "TFPCEV", "Relatório de Eventos por Cargo"},
    {"TrelFWmsEndec", "WMSRELEND", "Relatório de Endereços de Armazenamento"},
    {"TrelFWmsInvent", "WMSINVENT", "Relatório de Inventário dos Endereços de Armazenamento"},
    {"TrelFWmsRecebimento", "WMSRELREC", "Relatório de Recebimento de Mercadorias"},
    {"TrelFWmsExpedicao", "WMSRELSEP", "Relatório de Expedição de Mercadorias"},
    {"TrelFWmsTarefas", "WMSRELTAR", "Relatório de Movimentação de Mercadorias no WMS (Tarefas)"},
    {"TrelFWmsTransferencia", "WMSRELTRA", "Relatório de Movimentação de Mercadorias entre endereços (Transferências)"},
    {"TrelFWmsCadDoca", "WMSRELDCA", "Relatório de Docas"},
    {"TrelFWmsCadEquipamento", "WMSRELEQP", "Relatório de Equipamentos"},
    {"TrelFWmsCadTipoEquipamento", "WMSRELTEQ", "Relatório de Tipo de Equipamentos"},
    {"TrelFWmsAgenda", "WMSRELAGE", "Relatório de Agenda"},
    {"TrelApontamentosHr", "TGAAH", "Relatório de Apontamentos Horas/Homem/Máquina"},
    {"TrelFAgrART", "AGRART", "Relatório de Receitas Agronômicas"},
    {"TrelCredTrans", "ARMCTRS", "Relatório de Créditos/Débitos Transgênicos"},
    {"TrelBD", "ARMBD", "Relatório de Bloqueio / Desbloqlueio de Estoque"},
    {"TrelPrcImp", "PRCIMP", "Relatório de Processo de Importação."},
    {"TrelIctImp", "ICTIMP", "Relatório de Incoterms."},
    {"TrelAvalMotVei", "AVALMOTVEI", "Relatório de Avaliação de Motorista/Veículo"},
    {"TrelLaudoGermin", "LAUDOSERV", "Relatório de Laudo de Germinação"},
    {"TrelFHAptMatAplic", "APTMTAPL", "Relatório de Apontamentos/Material aplicado"},
    {"TrelFHAptMetProd", "APTMTPRD", "Relatório de Apontamentos/Metas de produção"},
    {"TrelFHAptInfComp", "APTINFCP", "Relatório de Apontamentos/Informações complementares"},
    {"TrelManEntCor", "ManEntCor", "Relatório de Entregas dos Correios"},
    {"TrelAvfPerg", "AVFPERG", "Relatório de Perguntas"},
    {"TrelAvfAval", "AVFAVAL", "Relatório de Avaliações"},
    {"TrelAvfNog", "AVFNOG", "Relatório de Notas Gerais"},
    {"TrelAvfRes", "AVFRES", "Relatório de Respostas"},
    {"TrelAvfRav", "AVFRAV", "Relatório de Resultados de Avaliações"},
    {"TrelAvfPet", "AVFPET", "Relatório de Restrição Perguntas/Top"},
    {"TrelAvfPetP", "AVFPETP", "Relatório de Restrição Perguntas/Perfil"},
    {"TrelAvfPep", "AVFPEP", "Relatório de Restrição Perguntas/Parceiros proibidos"},
    {"TrelAvfPeg", "AVFPEG", "Relatório de Restrição Perguntas/Grupos de Produtos"},
    {"TrelAvfPepr", "AVFPEPR", "Relatório de Restrição Perguntas/Produtos proibidos"},
    {"TrelAvfPeu", "AVFPEU", "Relatório de Restrição Perguntas/Usuários"},
    {"TrelAvfAvt", "AVFAVT", "Relatório de Restrição Avaliação/Top"},
    {"TrelAvfAvg", "AVFAVG", "Relatório de Restrição Avaliação/Grupo de Produto"},
    {"TrelAvfVpr", "AVFVPR", "Relatório de Restrição Avaliação/Produtos"},
    {"TrelAvfAvPrg", "AVFAVPRG", "Relatório de Restrição Avaliação/Perguntas"},
    {"TrelFHMoodle", "MOODLE", "Relatório de EAD"},
    {"TrelPrecifCurso", "PRECCUR", "Relatório de Precificação de Curso"},
    {"TrelMnpApontamentoParada", "MNPAPONPAR", "Relatório de Apontamento de Paradas"},
    {"TrelFWmsRegVol", "WMSREGVOL", "Relatório de Registro de Volumes"},
};

// A family window: the launcher under the family's class name, title and code.
class TrelFamiliaRelatorio final : public TrelFormImpressao {
 public:
  // Classe goes to the launcher's constructor as Latin-1, which is enough for the plain ASCII
  // names of the table; only the titles carry accents and need UTF-8. The row and the data module
  // are used during construction, and dm is also handed on to the launcher.
  TrelFamiliaRelatorio(const TFamiliaRelatorio& familia, TDmTSI& dm, QWidget* parent)
      : TrelFormImpressao(dm, QString::fromLatin1(familia.Classe), parent) {
    // The order matters. FormCreate runs first, so the family's title replaces any title set
    // there, and SetaTipo comes last because it takes the finished title back from windowTitle().
    FormCreate();
    setWindowTitle(TituloFamilia(familia, dm));
    SetaTipo(QString::fromLatin1(familia.Codigo), windowTitle());
  }
};

// The rights tags of subsystem 5 kept for the families (5100 to 5399). The
// last digit of a tag tells which operations the rights tree offers for it;
// a family window creates, changes and deletes reports, so its tag ends in a
// digit that offers insert, alter and delete (1, 4, 6, 7).
const QList<int>& CodigosFamilias() {
  // Built on the first call and kept for the life of the program, so the reference returned stays
  // valid. Thirty tens with four final digits each give 120 codes in ascending order: position 0
  // is 5101, 1 is 5104, 2 is 5106, 3 is 5107 and 4 starts the next ten with 5111.
  static const QList<int> codigos = [] {
    QList<int> r;
    for (int dezena = 510; dezena <= 539; ++dezena)
      for (int d : {1, 4, 6, 7}) r << dezena * 10 + d;
    // The ascending order is part of the contract, since CodigoMenuFamilia picks a code by its
    // position alone.
    return r;
  }();
  return codigos;
}

}  // namespace

// Gives out the table itself, not a copy, so a position found here can be passed to
// CodigoMenuFamilia.
const std::vector<TFamiliaRelatorio>& FamiliasRelatorio() { return kFamilias; }

// Position divided by four gives the ten and the remainder gives the final digit: TrelFHLoc at
// position 10 has ten 512 and third digit 6, so its code is 5126. A negative position or one past
// the last code gives 0 instead of failing, so a table that outgrew the 120 codes would register
// its extra rows under 0.
int CodigoMenuFamilia(int indice) { return CodigosFamilias().value(indice, 0); }

// The parameter DESCRLOCAL is read on each call for a row without a title, so a changed value
// shows in the next window opened. With "Depósito" in it the title is "Relatório de Depósito";
// when it is empty the title is "Relatório de Local".
QString TituloFamilia(const TFamiliaRelatorio& familia, TDmTSI& dm) {
  if (familia.Titulo) return QString::fromUtf8(familia.Titulo);
  const QString local = dm.ParamTexto(QStringLiteral("DESCRLOCAL"));
  return QStringLiteral("Relatório de ") + (local.isEmpty() ? QStringLiteral("Local") : local);
}

// The window is allocated here and belongs to its Qt parent; with a null parent the caller must
// delete it.
TrelFormImpressao* CriaFamiliaRelatorio(const TFamiliaRelatorio& familia, TDmTSI& dm, QWidget* parent) {
  return new TrelFamiliaRelatorio(familia, dm, parent);
}

// Call this once for a menu model: the count of repeated titles starts afresh on each call, so a
// second call would hand the same codes and captions to the model again.
void RegistraTelasRelatorios(TModeloMenu& modelo) {
  QHash<QString, int> vistos;
  for (int i = 0; i < static_cast<int>(kFamilias.size()); ++i) {
    const TFamiliaRelatorio& familia = kFamilias[i];
    const QString classe = QString::fromLatin1(familia.Classe);
    // The factory runs long after this loop has ended. It captures a reference to the table row,
    // which stays valid because the table has static storage and is not resized. The data module
    // is asked for inside the factory, so it is needed when a window is opened and not while the
    // classes are being registered.
    ui::RegistraClasse(classe, [&familia](QWidget* pai) -> QWidget* { return CriaFamiliaRelatorio(familia, DmTSI(), pai); });
    // Two families share a title (and two a code): a repeated title is
    // numbered, so that every entry has a caption of its own.
    const QString titulo =
        familia.Titulo ? QString::fromUtf8(familia.Titulo) : QStringLiteral("Relatório de Local");
    // A title not seen before starts at 0 in the hash, so its first use counts 1 and keeps the
    // plain caption. TrelFormCgo therefore shows "Relatório de Cargos" and TrelFormCargos, further
    // down, "Relatório de Cargos (2)". The numbers follow table order and appear only in the menu,
    // not in the window title.
    const int vezes = ++vistos[titulo];
    // The caption for TrelFHLoc is the fixed "Relatório de Local", as no data module is consulted
    // here; its window may show another word, taken from DESCRLOCAL.
    modelo.RegistraTela(5, CodigoMenuFamilia(i),
                        {QStringLiteral("Formatador de Relatórios"),
                         vezes == 1 ? titulo : titulo + QStringLiteral(" (%1)").arg(vezes)},
                        classe);
  }
}
