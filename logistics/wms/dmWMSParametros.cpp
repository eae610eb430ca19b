// The warehouse module's settings, the SQL texts it composes, its code
// lists, and the answers other subsystems ask of it about companies and
// notes (whether a company uses the warehouse, whether a note has warehouse
// items or went to the warehouse), with the event log.
#include <QDateTime>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSArmazenagem.h"
#include "logistics/wms/dmWMSCancelamento.h"
#include "logistics/wms/dmWMSConferencia.h"
#include "logistics/wms/dmWMSCorte.h"
#include "logistics/wms/dmWMSDevolucao.h"
#include "logistics/wms/dmWMSDocas.h"
#include "logistics/wms/dmWMSEnderecos.h"
#include "logistics/wms/dmWMSEnvio.h"
#include "logistics/wms/dmWMSEstoque.h"
#include "logistics/wms/dmWMSLiberacao.h"
#include "logistics/wms/dmWMSReabastecimento.h"
#include "logistics/wms/dmWMSSeparacao.h"
#include "logistics/wms/dmWMSTarefas.h"
#include "logistics/wms/dmWMSUnidades.h"
#include "platform/db/Errors.h"
#include "platform/ui/Dialogs.h"

namespace dmWMSParametros {

// Only a trimmed capital S switches a setting on; an empty value, N or a lowercase s all read as
// off.
bool Sim(TDmTSI& dm, const char* chave) { return dm.ParamLogico(QString::fromLatin1(chave)).trimmed() == QLatin1String("S"); }

// The corrective-replenishment warning is shown once per run: the setting is
// only switched off in memory, never written, so every module would warn.
bool avisouReabastecimento = false;

// The item columns of the items still to send and the conditions every
// send applies (warehouse products, the warehouse side of transfers,
// pending orders, already fully in the warehouse).
const char* kItensEnviar =
    "SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD,\n"
    "  ITE.QTDNEG - (CASE WHEN CAB.TIPMOV IN ('C', 'V') THEN ISNULL(ITE.QTDENTREGUE, 0) ELSE 0 END)\n"
    "    - ISNULL(ITE.QTDCONFERIDA, 0) - ISNULL(ITE.QTDWMS, 0) AS QTDENVIAR\n"
    "FROM TGFITE ITE\n"
    "JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA\n"
    "JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD\n"
    "JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER\n"
    "WHERE CAB.NUNOTA IN (/*LISTA DE NOTAS*/)\n"
    "  AND PRO.UTILIZAWMS = 'S'\n"
    "  AND ISNULL(ITE.QTDWMS, 0) <> ITE.QTDNEG\n"
    "  AND (CAB.TIPMOV NOT IN ('P', 'O') OR ITE.PENDENTE = 'S')\n"
    "  AND (CAB.TIPMOV <> 'F' OR ITE.USOPROD = 'V')\n"
    "  AND ((CAB.TIPMOV = 'T' AND ((TPO.TRANSFWMS = 'O' AND ITE.SEQUENCIA > 0)\n"
    "                           OR (TPO.TRANSFWMS = 'D' AND ITE.SEQUENCIA < 0)))\n"
    "       OR (CAB.TIPMOV <> 'T' AND ITE.SEQUENCIA > 0))\n"
    "ORDER BY ITE.NUNOTA, ITE.SEQUENCIA";

// Products of the list with a quantity to send and no bar code; between
// the markers, the alternative units (or the item's unit) without one.
const char* kValidaCodBarra =
    "SELECT DISTINCT PRO.CODPROD, PRO.DESCRPROD, PRO.REFERENCIA\n"
    "FROM TGFITE ITE\n"
    "JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA\n"
    "JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD\n"
    "WHERE CAB.NUNOTA IN (/*LISTA DE NOTAS*/)\n"
    "  AND PRO.UTILIZAWMS = 'S'\n"
    "  AND ITE.QTDNEG - ISNULL(ITE.QTDCONFERIDA, 0) - ISNULL(ITE.QTDWMS, 0) > 0\n"
    "  AND (ISNULL(PRO.REFERENCIA, '') = ''\n"
    "/* INICIO VOA\n"
    "       OR EXISTS (SELECT 1 FROM TGFVOA VOA WHERE VOA.CODPROD = PRO.CODPROD AND VOA.ATIVO = 'S'\n"
    "                    AND (VOA.CODVOL = ITE.CODVOL OR VOA.QUANTIDADE > 0)\n"
    "                    AND ISNULL(VOA.CODBARRA, '') = '')\n"
    "FIM VOA */\n"
    "      )\n"
    "ORDER BY PRO.CODPROD";

// The alternative units of a product (the standard unit is added in
// memory); the priority unit is bound, never pasted.
const char* kUnAlt =
    "SELECT VOA.CODVOL, VOA.DIVIDEMULTIPLICA, VOA.QUANTIDADE,\n"
    "  CASE WHEN VOA.CODVOL = :UNPRIOR THEN '0' ELSE '1' END AS PRIORIZAR\n"
    "FROM TGFVOA VOA\n"
    "WHERE VOA.CODPROD = :CODPROD AND VOA.CODVOL <> :CODVOLPAD AND VOA.ATIVO = 'S' AND VOA.QUANTIDADE > 0\n"
    "  AND VOA.CONTROLE = ' '";

// An address inside another (its text begins with the other's).
const char* kValidaEndereco =
    "SELECT COUNT(*) FROM TGWEND E, TGWEND R\n"
    "WHERE E.CODEND = :CODEND AND R.CODEND = :CODENDRAIZ AND E.ENDERECO LIKE R.ENDERECO +/*||*/ '%'";

}  // namespace dmWMSParametros

// The parts receive the module while it is still being built, before any setting is loaded, so a
// part's constructor cannot count on par_ holding the stored values. That happens only later, in
// CarregaParametros.
TdmWMSArmazem::TdmWMSArmazem(TDmTSI& dm, QObject* dono)
    : TdmWMS(dono),
      dm_(dm),
      docas_(std::make_unique<TDocasWMS>(*this)),
      corte_(std::make_unique<TCorteWMS>(*this)),
      unidades_(std::make_unique<TUnidadesWMS>(*this)),
      enderecos_(std::make_unique<TEnderecosWMS>(*this)),
      estoque_(std::make_unique<TEstoqueWMS>(*this)),
      tarefas_(std::make_unique<TTarefasWMS>(*this)),
      reabastecimento_(std::make_unique<TReabastecimentoWMS>(*this)),
      armazenagem_(std::make_unique<TArmazenagemWMS>(*this)),
      devolucao_(std::make_unique<TDevolucaoWMS>(*this)),
      separacao_(std::make_unique<TSeparacaoWMS>(*this)),
      envio_(std::make_unique<TEnvioWMS>(*this)),
      liberacao_(std::make_unique<TLiberacaoWMS>(*this)),
      cancelamento_(std::make_unique<TCancelamentoWMS>(*this)),
      conferencia_(std::make_unique<TConferenciaWMS>(*this)) {
  // The names given here are the keys by which the texts are asked for later, as CarregaParametros
  // does with queValidaCodBarra. All the definitions come before the Adapta call at the end, so
  // that it finds them registered.
  sql_.Define(QStringLiteral("queItensEnviarWMS"), QString::fromLatin1(dmWMSParametros::kItensEnviar));
  sql_.Define(QStringLiteral("queValidaCodBarra"), QString::fromLatin1(dmWMSParametros::kValidaCodBarra));
  sql_.Define(QStringLiteral("queUnAlt"), QString::fromLatin1(dmWMSParametros::kUnAlt));
  sql_.Define(QStringLiteral("queValidaEndereco"), QString::fromLatin1(dmWMSParametros::kValidaEndereco));
  // The texts speak the connected engine from the start: the note engine's
  // check creates the module without loading its settings.
  sql_.Adapta(C().GetEngine());
}

// The destructor is defaulted here because destroying a unique_ptr needs the complete type of each
// part, and this unit includes all their headers.
TdmWMSArmazem::~TdmWMSArmazem() = default;

// The module has no connection of its own: every statement runs on the data module's, and
// therefore inside whatever transaction is open there.
db::Connection& TdmWMSArmazem::C() const { return dm_.dba; }

// The settings are gathered in a local copy and handed to par_ in one assignment near the end. If
// the cut policy is refused, or a query throws on the way, par_ keeps its former values and
// carregado_ stays false, so the next call reads everything again.
void TdmWMSArmazem::CarregaParametros() {
  using dmWMSParametros::Sim;
  // The settings are read once per module object; a value changed in the database afterwards is
  // not seen by an object that has already loaded.
  if (carregado_) return;
  TParametrosWMS p;
  p.UnPriorSep = dm_.ParamTexto(QStringLiteral("UNPRIORSEPWMS")).trimmed();
  p.LoteEnvio = Sim(dm_, "LOTEENVIOWMS");
  p.AgrupaPedidosParceiro = Sim(dm_, "WMSAGRUPAPDPARC");
  p.PriorPicking = Sim(dm_, "PRIORPICKINGWMS");
  p.ArmProdUnAlt = Sim(dm_, "ARMPROUNALTWMS");
  p.ValidaEstoque = Sim(dm_, "VALIDAESTWMS");
  p.SepAreaConf = Sim(dm_, "SEPAREACONFWMS");
  const bool reab = Sim(dm_, "REABCORRECAOWMS");
  p.TopEnvioAgrupado = dm_.ParamInteiro(QStringLiteral("TOPENVWMSAGRUP"));
  // This setting is stored with the opposite sense: S makes the field false, and anything else,
  // including an empty value, makes it true.
  p.ConfEntradaNaoManual = !Sim(dm_, "CONFENTRMANWMS");
  p.CorteFalta = Sim(dm_, "CORTEFALTAWMS");
  p.UsaMovVertical = Sim(dm_, "USAMOVVERTWMS");
  // The policy text is kept even when cuts are off, in which case an unknown one passes without
  // complaint, since the check below needs both conditions.
  p.TipoCorte = dm_.ParamTexto(QStringLiteral("TIPOCORTEWMS")).trimmed();
  // A policy the cuts do not know would leave the shortage uncut without a
  // word: refused here, while cuts are on.
  if (p.CorteFalta && !TCorteWMS::TipoCorteValido(p.TipoCorte))
    throw Exception(QStringLiteral("Política de corte do WMS (TIPOCORTEWMS) inválida: ") + p.TipoCorte + QStringLiteral("."));
  p.IntegraProd = Sim(dm_, "INTEGRAWMSPROD");
  p.UsaRegVolFat = Sim(dm_, "WMSUSAREGVOLFAT");
  p.PrioEndVazioArm = Sim(dm_, "WMSPRIOENDVZARM");
  p.ValidaEntSaiPend = Sim(dm_, "WMSVALENTSAIPEN");
  p.TrataOC = Sim(dm_, "TRATOCWMS");
  p.EndCheckoutIndef = dm_.ParamInteiro(QStringLiteral("ENDECKTINDEF"));
  p.ImpEtiqSepOC = Sim(dm_, "IMPETIQSEPOC");
  p.ImpEtiqVolConf = Sim(dm_, "IMPETIQVOLCONF");
  p.ImpEtqVol = dm_.ParamInteiro(QStringLiteral("IMPETQVOL"));
  p.CodEndGarantia = dm_.ParamInteiro(QStringLiteral("WMSCODENDGAR"));
  // Corrective replenishment works only with separation from the picking
  // addresses: off for this run when the two disagree, with one warning to
  // the administrator; the stored setting is left as it is (this may run
  // inside a user's transaction).
  p.ReabCorrecao = reab && p.PriorPicking;
  // The flag goes up before the message is shown, so anything that loads settings while the dialog
  // is open finds it already raised. It belongs to the process and not to the object, so a second
  // module created later stays silent too.
  if (reab && !p.PriorPicking && !dmWMSParametros::avisouReabastecimento) {
    dmWMSParametros::avisouReabastecimento = true;
    ui::ShowMessage(QStringLiteral(
        "Parâmetro de Reabastecimento corretivo ligado e priorizar picking desligado. O Reabastecimento corretivo "
        "só funciona corretamente com a priorização de separação no Picking. Desligando parâmetro de "
        "Reabastecimento corretivo."));
  }
  // One active, unblocked shipping address of the flow rack is enough to turn this on. It is
  // counted only at loading: blocking the last such address later does not switch it off for this
  // object.
  p.FlowRack = C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEND WHERE FLOWRACK = 'S' AND EXPEDICAO = 'S' "
                                              "AND BLOQUEADO = 'N' AND ATIVO = 'S'"))
                   .toLongLong() > 0;
  // The Oracle-only switch is off on these engines: the bar-code check
  // also looks at the alternative units.
  p.MeliQuortes = false;
  // The marked block is inside an SQL comment in the text. Unless this call opens it, the check
  // looks at the product's REFERENCIA alone and the alternative units' bar codes are ignored.
  sql_.AtivaTrecho(QStringLiteral("queValidaCodBarra"), QString::fromLatin1(wms::kInicioVoa),
                   QString::fromLatin1(wms::kFimVoa));
  p.ConsEntrPend = Sim(dm_, "CONSENTRPENDWMS");
  p.EntPendBalcao = Sim(dm_, "ENTPENBALCAOWMS");
  par_ = p;
  // These three switches do not come from stored settings; loading puts each of them at false, so
  // a value set before the first load is lost.
  VariasNotasPorRecebimento = false;
  BloqueiaFatEstoqueTipoB = false;
  Tarefas().ProibeAgrupar = false;
  // Set last, so that only a load that ran to its end counts as done.
  carregado_ = true;
}

// ---- code lists ---------------------------------------------------------------------------

QString TdmWMSArmazem::TextoSituacaoDoca(const QString& c) {
  // A code outside the list gives an empty text and no error, so a screen shows a blank for it.
  if (c == QLatin1String("L")) return QStringLiteral("Livre");
  if (c == QLatin1String("R")) return QStringLiteral("Reservada");
  if (c == QLatin1String("O")) return QStringLiteral("Ocupada");
  return {};
}

// Four codes are known here; an empty or unknown one gives an empty text, unlike the equipment
// types below, which fall back to a default.
QString TdmWMSArmazem::TextoTipoDoca(const QString& c) {
  if (c == QLatin1String("E")) return QStringLiteral("Entrada");
  if (c == QLatin1String("S")) return QStringLiteral("Saída");
  if (c == QLatin1String("A")) return QStringLiteral("Entrada/Saída");
  if (c == QLatin1String("P")) return QStringLiteral("Produção");
  return {};
}

// Everything but P and A is shown as Manual, including an empty code. CodigoTipoEquipamento falls
// back the same way, so an unknown code X becomes Manual here and M on the way back: the original
// code does not survive the round trip.
QString TdmWMSArmazem::TextoTipoEquipamento(const QString& c) {
  if (c == QLatin1String("P")) return QStringLiteral("Pessoa");
  if (c == QLatin1String("A")) return QStringLiteral("Automático");
  return QStringLiteral("Manual");
}

// The text must match exactly, accent and capitals included; Automatico without its accent ends up
// as M.
QString TdmWMSArmazem::CodigoTipoEquipamento(const QString& t) {
  if (t == QLatin1String("Pessoa")) return QStringLiteral("P");
  // The accented text is compared as a QStringLiteral, because a QLatin1String would take the
  // bytes of a UTF-8 source one by one and never match.
  if (t == QStringLiteral("Automático")) return QStringLiteral("A");
  return QStringLiteral("M");
}

// The schedule uses C and D where the docks use S and E for the same words. The two code lists are
// not interchangeable: E gives Entrada for a dock and an empty text here.
QString TdmWMSArmazem::TextoMotivoAgenda(const QString& c) {
  if (c == QLatin1String("C")) return QStringLiteral("Saída");
  if (c == QLatin1String("D")) return QStringLiteral("Entrada");
  return {};
}

// The numbers are the CODTAREFA values written in the task items, such as 3 for a separation and 4
// or 15 for the two replenishments, so they cannot be renumbered. Codes between 7 and 14 have no
// text and give an empty one.
QString TdmWMSArmazem::TextoTarefa(int c) {
  switch (c) {
    case 1: return QStringLiteral("Conferência");
    case 2: return QStringLiteral("Armazenagem");
    case 3: return QStringLiteral("Separação");
    case 4: return QStringLiteral("Reabastecimento");
    case 5: return QStringLiteral("Transferência");
    case 6: return QStringLiteral("Inventário");
    case 15: return QStringLiteral("Reabastecimento Corretivo");
    default: return {};
  }
}

// Situation 5 has no text here and comes back empty, like any number outside the list.
QString TdmWMSArmazem::TextoSituacaoRecebimento(int s) {
  switch (s) {
    case 0: return QStringLiteral("Aguardando conferência");
    case 1: return QStringLiteral("Em processo de conferência");
    case 2: return QStringLiteral("Conferência com divergências");
    case 3: return QStringLiteral("Aguardando armazenagem");
    case 4: return QStringLiteral("Enviado para armazenagem");
    case 6: return QStringLiteral("Concluído");
    default: return {};
  }
}

// The numbers do not mean the same as in a receiving: 3 is a check in progress here, while for a
// receiving it is waiting for storage. Calling the wrong one of the two methods gives a plausible
// but false text.
QString TdmWMSArmazem::TextoSituacaoSeparacao(int s) {
  switch (s) {
    case 0: return QStringLiteral("Aguardando separação");
    case 1: return QStringLiteral("Em processo de Separação");
    case 2: return QStringLiteral("Aguardando conferência");
    case 3: return QStringLiteral("Em processo de conferência");
    case 4: return QStringLiteral("Conferência com divergências");
    case 5: return QStringLiteral("Conferência do checkout concluída");
    case 6: return QStringLiteral("Concluída");
    case 7: return QStringLiteral("Aguardando conferência de volumes");
    case 8: return QStringLiteral("Concluída sem itens a separar");
    default: return {};
  }
}

// Anything but S, an empty value included, is shown as Não.
QString TdmWMSArmazem::TextoSimNao(const QString& c) {
  return c == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
}

// Both the shown text and the code itself are accepted, so converting a value that is already S
// leaves it S. The comparison is exact: a lowercase sim becomes N.
QString TdmWMSArmazem::CodigoSimNao(const QString& t) {
  return (t == QLatin1String("Sim") || t == QLatin1String("S")) ? QStringLiteral("S") : QStringLiteral("N");
}

// Every code but F, an empty one included, is shown as Jurídica.
QString TdmWMSArmazem::TextoTipoPessoa(const QString& c) {
  return c == QLatin1String("F") ? QStringLiteral("Física") : QStringLiteral("Jurídica");
}

// ---- companies and notes ------------------------------------------------------------------

QString TdmWMSArmazem::CampoEmpresa(int codEmp, const char* coluna) {
  // A column name cannot be a bound value, so it is placed in the text itself; coluna must be a
  // column literal written in the code, as in the callers below. The company number is bound. A
  // null column ends as an empty string.
  return C().SelectValue(QStringLiteral("SELECT %1 FROM TGFEMP WHERE CODEMP = :CODEMP").arg(QLatin1String(coluna)),
                         {{QStringLiteral("CODEMP"), conv::Int(codEmp)}})
      .toString()
      .trimmed();
}

// An empty or non-numeric field becomes 0, which the callers read as not configured.
int TdmWMSArmazem::InteiroEmpresa(int codEmp, const char* coluna) { return CampoEmpresa(codEmp, coluna).toInt(); }

bool TdmWMSArmazem::EmpresaUtilizaWMS(int codEmp) { return CampoEmpresa(codEmp, "UTILIZAWMS") == QLatin1String("S"); }

// The destination is followed for one step only. With EMPDESTINOWMS 12 on company 5 the answer is
// 12, even if company 12 names another; with 0 or null it is 5 itself.
int TdmWMSArmazem::EmpresaWMS(int codEmp) {
  const int destino = InteiroEmpresa(codEmp, "EMPDESTINOWMS");
  return destino != 0 ? destino : codEmp;
}

// The caller must pass the warehouse company, since EmpresaWMS is not applied here. A result of 0
// means no root address, and the stock queries take a root of 0 as no restriction by address.
int TdmWMSArmazem::EnderecoRaizEmpresa(int codEmpWMS) { return InteiroEmpresa(codEmpWMS, "CODENDWMS"); }

// The operation type is joined in the version the note was made with (DHALTER equal to DHTIPOPER),
// not the latest one. The join is a left one, so a note whose version is not found still returns
// its own columns, with the type's columns null.
QVariantMap TdmWMSArmazem::Cabecalho(qint64 nuNota) {
  return conv::Linha(C(),
                     QStringLiteral("SELECT CAB.NUNOTA, CAB.TIPMOV, CAB.CODEMP, CAB.CODEMPNEGOC, CAB.STATUSNOTA, "
                                    "CAB.NUMNOTA, CAB.CODPARC, CAB.CODTIPOPER, CAB.CODTIPVENDA, CAB.SERIENOTA, "
                                    "CAB.PENDENTE, CAB.ORDEMCARGA, CAB.TIPFRETE, CAB.VLRFRETE, CAB.CODPARCTRANSP, "
                                    "CAB.STATUSNFE, CAB.TPEMISNFE, CAB.NUMREGDPEC, TPO.UTILIZAWMS, TPO.TIPATUALWMS, "
                                    "TPO.TRANSFWMS, TPO.SEPBALCAO, TPO.EXIGEAGENDAWMS, TPO.ENVGARANTIA, "
                                    "TPO.VALIDAAGRUPMIN, TPO.BASENUMERACAO "
                                    "FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER "
                                    "AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
                     conv::Nota(nuNota));
}

// Tells whether the note has at least one product kept in the warehouse. Quantities are not looked
// at: an item already sent in full still counts.
bool TdmWMSArmazem::NotaTemItensWMS(qint64 nuNota) {
  const QVariantMap cab = Cabecalho(nuNota);
  // Outside transfers, only items with a positive sequence count.
  QString lado = QStringLiteral("ITE.SEQUENCIA > 0");
  if (conv::Texto(cab, "TIPMOV") == QLatin1String("T")) {
    const QString transf = conv::Texto(cab, "TRANSFWMS");
    // A transfer carries its two sides as positive and negative sequences. D looks at the negative
    // side, O keeps the positive one, and any other value, an empty one included, looks at both.
    if (transf == QLatin1String("D"))
      lado = QStringLiteral("ITE.SEQUENCIA < 0");
    else if (transf != QLatin1String("O"))
      lado = QStringLiteral("1 = 1");
  }
  // The condition pasted into the text is one of the three constants chosen above; the note number
  // is bound.
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
                                        "WHERE ITE.NUNOTA = :NUNOTA AND PRO.UTILIZAWMS = 'S' AND ") +
                             lado,
                         conv::Nota(nuNota))
             .toLongLong() > 0;
}

// Besides its answer, the call leaves the numbers found in a member list, so its order matters:
// the guards must read the list before the next call for another note replaces it.
bool TdmWMSArmazem::NotaEnviadaWMS(qint64 nuNota, const QString& tipAtualWMS) {
  // The receivings or separations found are kept in lists of their own,
  // read by the release guards; no shared query changes its text.
  const QString t = tipAtualWMS.trimmed();
  // The list is chosen before the type is checked, but a type other than E or B returns before the
  // list is cleared. Both lists then still hold the previous call's numbers. An E call likewise
  // leaves the separations' list as it was, and a B call the receivings'.
  QList<qint64>& lista = t == QLatin1String("E") ? recebimentosNota_ : separacoesNota_;
  if (t != QLatin1String("E") && t != QLatin1String("B")) return false;
  // Without this, the numbers of the note asked about before would be mixed with this one's.
  lista.clear();
  const QString sql = t == QLatin1String("E")
                          ? QStringLiteral("SELECT DISTINCT NURECEBIMENTO FROM TGWRXN WHERE NUNOTA = :NUNOTA ORDER BY 1")
                          : QStringLiteral("SELECT DISTINCT NUSEPARACAO FROM TGWSXN WHERE NUNOTA = :NUNOTA ORDER BY 1");
  for (const QVariant& v : C().SelectColumn(sql, conv::Nota(nuNota))) lista << v.toLongLong();
  return !lista.isEmpty();
}

// Writes one event and returns the sequence number it got, counted separately for each user and
// moment.
int TdmWMSArmazem::GravaLogWMS(const QString& descricao, const QString& listaNotas, int seqNota, qint64 nuNota,
                               TDateTime dhEvento) {
  // The moment is normalised once and bound through chave to both the MAX query and the insert; if
  // they differed, the number would be looked up for one moment and written for another.
  const QDateTime momento = conv::AoSegundo(dhEvento);
  const conv::Binds chave{{QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
                          {QStringLiteral("DHEVENTO"), conv::DataHora(momento)}};
  // The next number of the user's moment is claimed by the insert itself:
  // a session that lost the number to another tries the next one.
  for (int tentativa = 0;; ++tentativa) {
    // With no event yet at that moment, MAX is null, toInt gives 0 and the first number is 1;
    // after events 1 and 2 the next is 3.
    const int seq = C().SelectValue(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGWLOG WHERE CODUSU = :CODUSU AND "
                                                   "DHEVENTO = :DHEVENTO"),
                                    chave)
                        .toInt() + 1;
    // The hook runs between reading the number and inserting it, which is when another session can
    // take that number. It runs on the first attempt only, so a retry does not repeat its effect.
    if (AntesDeGravar && tentativa == 0) AntesDeGravar();
    conv::Binds b = chave;
    // A note number or item sequence of 0 means none and is written as null, with its type stated
    // because an empty value does not tell it.
    b << qMakePair(QStringLiteral("SEQUENCIA"), conv::Int(seq))
      << qMakePair(QStringLiteral("DESCRICAO"), conv::Txt(descricao))
      << qMakePair(QStringLiteral("LISTANOTAS"), conv::Txt(listaNotas))
      << qMakePair(QStringLiteral("NUNOTA"),
                   nuNota != 0 ? conv::Int(nuNota) : db::BoundValue{QVariant(), db::FieldType::Integer})
      << qMakePair(QStringLiteral("SEQNOTA"),
                   seqNota != 0 ? conv::Int(seqNota) : db::BoundValue{QVariant(), db::FieldType::Integer});
    try {
      C().Guarded([&] {
        C().ExecSQL(QStringLiteral("INSERT INTO TGWLOG (CODUSU, DHEVENTO, SEQUENCIA, COMPUTADOR, DESCRICAO, NUNOTA, "
                                   "SEQNOTA, LISTANOTAS) VALUES (:CODUSU, :DHEVENTO, :SEQUENCIA, '-', :DESCRICAO, "
                                   ":NUNOTA, :SEQNOTA, :LISTANOTAS)"),
                    b);
      });
      return seq;
    } catch (const db::EKeyViolation&) {
      // Attempts count from 0, so the exception goes on to the caller at the 51st key violation.
      // Any other database error leaves the loop at once.
      if (tentativa >= 50) throw;
    }
  }
}

// The factory keeps a pointer to the data module, so dm must outlive every call to it. Each module
// it creates has that data module as its QObject owner too, and comes without its settings loaded.
void RegistraDmWMSArmazem(TDmTSI& dm) {
  TDmTSI* p = &dm;
  RegistroDmWMS::Registra([p] { return new TdmWMSArmazem(*p, p); });
}

// ---- the note engine's and the dock dialog's calls, answered by the parts --------------------

QList<TDocaLivre> TdmWMSArmazem::AbreDocasLivres(const QString& tipo, bool balcao) {
  return docas_->AbreDocasLivres(tipo, balcao);
}

bool TdmWMSArmazem::VerificaDocaEmUso(int codDoca, int codEmpOC, bool gera, qint64 ordemCarga) {
  return docas_->VerificaDocaEmUso(codDoca, codEmpOC, gera, ordemCarga);
}

bool TdmWMSArmazem::ItensParaEnviarWMS(qint64 nuNota) { return envio_->ItensParaEnviarWMS(nuNota); }

void TdmWMSArmazem::EnviaSelecaoRecebimento(const QList<qint64>& notas) { envio_->EnviaSelecaoRecebimento(notas); }

void TdmWMSArmazem::EnviaSelecaoExpedicao(const QList<qint64>& notas, const QString& tipMov) {
  envio_->EnviaSelecaoExpedicao(notas, tipMov);
}

bool TdmWMSArmazem::EnviaNaConfirmacao(qint64 nuNota) { return envio_->EnviaNaConfirmacao(nuNota); }

// The only one of these three confirmation steps that can change envio, taken by plain reference;
// scheduling the dock and sending the note take it as const and work with what it already holds.
bool TdmWMSArmazem::EscolheDocaConfirmacao(TEnvioWMSConfirmacao& envio) {
  return envio_->EscolheDocaConfirmacao(envio);
}

void TdmWMSArmazem::AgendaDocaConfirmacao(const TEnvioWMSConfirmacao& envio) { envio_->AgendaDocaConfirmacao(envio); }

QString TdmWMSArmazem::EnviaNotaConfirmada(qint64 nuNota, const TEnvioWMSConfirmacao& envio) {
  return envio_->EnviaNotaConfirmada(nuNota, envio);
}

void TdmWMSArmazem::ValidaLiberacaoWMS(qint64 nuNota, const QString& letra, const QString& tipAtualWMS) {
  liberacao_->ValidaLiberacaoWMS(nuNota, letra, tipAtualWMS);
}

void TdmWMSArmazem::ValidaConfirmacaoRecebimento(qint64 nuNota) { liberacao_->ValidaConfirmacaoRecebimento(nuNota); }

void TdmWMSArmazem::ValidaExclusaoNota(qint64 nuNota, const QString& tipAtualWMS) {
  liberacao_->ValidaExclusaoNota(nuNota, tipAtualWMS);
}

// Receivings of a cancelled note are handled by the release part, while separations, just below,
// go to the cancellation part. A change to cancelling has to look at both.
void TdmWMSArmazem::CancelaRecebimentosNota(qint64 nuNota) { liberacao_->CancelaRecebimentosNota(nuNota); }

bool TdmWMSArmazem::ValidaCancelamentoNota(qint64 nuNota, const QString& tipAtualWMS) {
  return cancelamento_->ValidaCancelamentoNota(nuNota, tipAtualWMS);
}

void TdmWMSArmazem::CancelaSeparacoesNota(qint64 nuNota) { cancelamento_->CancelaSeparacoesNota(nuNota); }

bool TdmWMSArmazem::NotaGeradaPeloWMS(qint64 nuNota) { return cancelamento_->NotaGeradaPeloWMS(nuNota); }

void TdmWMSArmazem::EstornaNotaGeradaWMS(qint64 nuNota) { cancelamento_->EstornaNotaGeradaWMS(nuNota); }

void TdmWMSArmazem::PedeDadosRecebimento() { cancelamento_->PedeDadosRecebimento(); }

void TdmWMSArmazem::GeraRecebimentoDevolucaoCompra(qint64 nuNota) {
  cancelamento_->GeraRecebimentoDevolucaoCompra(nuNota);
}

// Returning normally means the user chose to go on in spite of the errors. A refusal becomes an
// exception, which stops the caller's operation without the caller having to test anything.
void TdmWMSArmazem::MostraErros(const QString& texto) {
  if (!RegistroFrmErrosWMS::Nova()->Exibe(QStringLiteral("Erros ..."), texto, true))
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
}

// The dialog's answer is ignored, so a notice does not stop the caller the way MostraErros can.
void TdmWMSArmazem::MostraAviso(const QString& texto) {
  RegistroFrmErrosWMS::Nova()->Exibe(QStringLiteral("Aviso ..."), texto, false);
}
