// The billing module: creation, settings, options, the entry points that
// bill orders group by group, the small operations callers use, and the
// optimistic lock of the origin order.
#include "commercial/notes/dmFaturamento.h"
#include "base/conversoes.h"
#include "commercial/notes/consultaMotor.h"
#include "commercial/notes/dmLigaNotaPedido.h"
#include "commercial/notes/entregasPedidos.h"

#include <QCoreApplication>
#include <algorithm>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <memory>

#include "base/DmTSI.h"
#include "base/servicos/IDmCriterioRateio.h"
#include "base/sqltexto.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmCusto.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmFaturamento {

const QString kSemSelecao = QStringLiteral("ERRO: Nenhuma indicação para selecionar notas para faturamento.");

bool LogicoS(TDmTSI& dm, const char* chave) {
  return dm.ParamLogico(QString::fromLatin1(chave)).trimmed() == QLatin1String("S");
}
bool LogicoN(TDmTSI& dm, const char* chave) {
  return dm.ParamLogico(QString::fromLatin1(chave)).trimmed() != QLatin1String("N");
}
int Inteiro(TDmTSI& dm, const char* chave) { return static_cast<int>(dm.ParamInteiro(QString::fromLatin1(chave))); }
QString Texto(TDmTSI& dm, const char* chave) { return dm.ParamTexto(QString::fromLatin1(chave)); }

// A code list of a parameter (integers only; anything else raises).
QList<int> Codigos(TDmTSI& dm, const char* chave) {
  QList<int> r;
  const QString lista = dm.ParamCodigos(QString::fromLatin1(chave));
  for (const QString& c : lista.split(QLatin1Char(','), Qt::SkipEmptyParts)) r << c.trimmed().toInt();
  return r;
}

// One company code per line (EMPUSAWIS); a line that is not a number is
// refused.
QList<int> CodigosPorLinha(const QString& texto, const char* chave) {
  QList<int> r;
  for (const QString& linha : texto.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int v = linha.trimmed().toInt(&ok);
    if (!ok)
      throw Exception(QStringLiteral("Parâmetro %1: código inválido \"%2\".").arg(QString::fromLatin1(chave), linha));
    r << v;
  }
  return r;
}

// Runs a step on leaving a scope.
class AoSair {
 public:
  explicit AoSair(std::function<void()> f) : f_(std::move(f)) {}
  ~AoSair() { f_(); }
  AoSair(const AoSair&) = delete;
  AoSair& operator=(const AoSair&) = delete;

 private:
  std::function<void()> f_;
};

}  // namespace dmFaturamento
}  // namespace

void RegistraRotinasFaturamento() {
  static bool registradas = false;
  if (registradas) return;
  registradas = true;
  // STP_SET_FATURANDO (FATURANDO "S"/"N"): billing is writing a note; the
  // database logic reads DV_SESSAO('FATURANDO').
  db::RegisterRoutine(QStringLiteral("STP_SET_FATURANDO"), [](db::Connection& c, db::Params& p) {
    c.SetSessionValue(QStringLiteral("FATURANDO"), p.ParamByName(QStringLiteral("FATURANDO")).AsString());
  });
}

TdmFaturamento::TdmFaturamento(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("dmFaturamento"));
  RegistraRotinasFaturamento();
  Cria();
  InstalaLotes();
  // Serial numbers follow each consumed origin row onto the current new item.
  CopiaSeriesOrigem = [this](qint64 nuNotaOrig, int sequenciaOrig) {
    CopiaSeries(conv::Texto(*queTGFCAB, "TIPMOV"), conv::Inteiro(*queTGFCAB, "NUNOTA"), sequenciaOrig, nuNotaOrig,
                static_cast<int>(conv::Inteiro(*queTGFITE, "SEQUENCIA")));
  };
  // Returns priced at their origins' average: the links come from the link
  // module.
  PrecoMediaNotasOrigemFn = [this] { PrecoMediaNotasOrigem(); };
  // One link module serves the three calls of a pricing (made on first use).
  auto ligacao = [this, modulo = std::make_shared<std::unique_ptr<TdmLigaNotaPedido>>()]() -> TdmLigaNotaPedido& {
    if (!*modulo) *modulo = std::make_unique<TdmLigaNotaPedido>(Dm());
    return **modulo;
  };
  LigacaoOrigens.LigaItensPedidos = [ligacao](qint64 nuNota, const QString& tipMov, qint64 codParc) {
    ligacao().LigaItensPedidos(nuNota, 0, static_cast<int>(codParc), tipMov, false, false);
  };
  LigacaoOrigens.VerificaAtendimento = [ligacao](qint64 nuNota, const QString& letraOrigem) {
    ligacao().VerificaAtendimento(nuNota, 0, false, letraOrigem);
  };
  LigacaoOrigens.ValorAtendido = [ligacao](qint64 nuNota, int sequencia, const QString& letraOrigem) {
    return ligacao().ValorAtendido(nuNota, sequencia, letraOrigem);
  };
}

TdmFaturamento::~TdmFaturamento() = default;

// ---- the billing's own transaction ---------------------------------------------------------

bool TdmFaturamento::TransacaoAberta() const {
  // A caller's rollback ends the savepoints inside its transaction too.
  return transacao_.Valid() && dm_.dba.TransactionDepth() >= profundidade_;
}

void TdmFaturamento::IniciaTransacao() {
  if (TransacaoAberta()) return;
  transacao_ = dm_.dba.Begin();
  profundidade_ = dm_.dba.TransactionDepth();
}

void TdmFaturamento::ConcluiTransacao(bool comitar) {
  if (!TransacaoAberta()) {
    transacao_ = db::TransactionTicket();
    return;
  }
  if (profundidade_ <= 1 && !comitar) return;
  const db::TransactionTicket t = transacao_;
  transacao_ = db::TransactionTicket();
  dm_.Commit(t);
  if (PontoParada) PontoParada("commit");
}

void TdmFaturamento::DesfazTransacao() {
  const db::TransactionTicket t = transacao_;
  const bool aberta = TransacaoAberta();
  transacao_ = db::TransactionTicket();
  if (aberta) dm_.Rollback(t);
}

db::TransactionTicket TdmFaturamento::EntregaTransacao() {
  const db::TransactionTicket t = TransacaoAberta() ? transacao_ : db::TransactionTicket();
  transacao_ = db::TransactionTicket();
  return t;
}

TdmFaturamento::TDesfazSeFalhar::TDesfazSeFalhar(TdmFaturamento& f)
    : f_(f), antes_(f.TransacaoAberta() ? f.transacao_ : db::TransactionTicket()),
      excecoes_(std::uncaught_exceptions()) {}

TdmFaturamento::TDesfazSeFalhar::~TDesfazSeFalhar() {
  if (std::uncaught_exceptions() > excecoes_ && !(antes_.Valid() && f_.transacao_ == antes_)) f_.DesfazTransacao();
}

void TdmFaturamento::Cria() {
  queTGFCAB = NovaConsultaComercial(this, dm_, "queTGFCAB",
                                    {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")});
  queTGFCAB->RequestLive = true;
  // The billed note, made and written by this billing inside its transaction (its orders locked).
  queTGFCAB->VerifyAsRead = false;
  queTGFITE = NovaConsultaComercial(this, dm_, "queTGFITE",
                                    {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA ORDER BY SEQUENCIA")});
  queTGFITE->RequestLive = true;
  // The billed note's items, made and written by this billing inside its transaction.
  queTGFITE->VerifyAsRead = false;
  quePesqCAB = NovaConsultaComercial(this, dm_, "quePesqCAB",
                                     {QStringLiteral("SELECT * FROM TGFCAB"), QStringLiteral("WHERE NUNOTA = :NUNOTA")});
  queSomaITE = NovaConsultaComercial(this, dm_, "queSomaITE", {});
  queSomaITE2 = NovaConsultaComercial(this, dm_, "queSomaITE2", {});
  const QString versao = QStringLiteral(
      "WHERE CODTIPOPER = :CODTIPOPER AND DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2"
      " WHERE T2.CODTIPOPER = :CODTIPOPER AND T2.DHALTER <= :DTREF)");
  queTOP = NovaConsultaComercial(
      this, dm_, "queTOP",
      {QStringLiteral("SELECT CODTIPOPER, DHALTER, ATUALFIN, TIPATUALFIN, BASENUMERACAO, TIPONUMERACAO, PENDENTE,"),
       QStringLiteral("ATUALEST, ATUALESTMP, CALCICMS, CODMODNF, SOMASUBST, CUPOMFISCAL, USARPRECOCUSTO, ATUALLIVFIS,"),
       QStringLiteral("CODCFO_ENTRADA, CODCFO_ENTRADA_FORA, CODCFO_SAIDA, CODCFO_SAIDA_FORA, TIPMOV, ATUALPRECOFAT,"),
       QStringLiteral("COMPLEMENTO, EXIGELIB, ADIARATUALEST, TRAVAFIMIMP, TEMIRF, TEMFUNRURAL, TEMISS, ATUALESTTERC,"),
       QStringLiteral("IPIEMBUT, PRECIFICA, VALEST, UTILIZAWMS, TEMFINORIGEM, CODMODDOC, MPNUMAUTLOTE, ATUALTRANSG,"),
       QStringLiteral("ATUALINDENIZ, VALIDADATA, COPIARLIBER, NAOINCCONF, GERARPARCDEST, NUNOTAMODELO, PROVISENTREGA,"),
       QStringLiteral("SOLCOMPRA, STATUSBAIXAEST, BLOQESTVENC, VALVCTLAUDOEST, TEMINDEX, NFE, VALIDAAGRUPMIN,"),
       QStringLiteral("BONIFICACAO, RESERVASEMLOTE, ATUALBEM, DIGINFIMPORTA"), QStringLiteral("FROM TGFTOP"), versao});
  quePesqTOP = NovaConsultaComercial(
      this, dm_, "quePesqTOP",
      {QStringLiteral("SELECT CODTIPOPER, DHALTER, ATUALFIN, TIPATUALFIN, ATUALEST, CALCICMS, CUPOMFISCAL,"),
       QStringLiteral("CODTIPOPERDESTINO, USARPRECOCUSTO, ATUALPRECOFAT, TIPMOV, CODTIPOPERSEPARACAO,"),
       QStringLiteral("USOPRODSEPARACAO, OBTERVLRMOEDAFAT, TIPFATSERV, IPIEMBUT, UTILIZAWMS, ATUALINDENIZ, VALEST,"),
       QStringLiteral("TEMINDEX, MARCARNAOPENDENTE, BASENUMERACAO"), QStringLiteral("FROM TGFTOP"), versao});
  quePesqFIN = NovaConsultaComercial(
      this, dm_, "quePesqFIN",
      {QStringLiteral("SELECT F1.*, (SELECT VLRDESDOB FROM TGFFIN F2 WHERE F2.NUFIN = (F1.NUFIN * -1)) AS VLRBAIXADO"),
       QStringLiteral("FROM TGFFIN F1"), QStringLiteral("WHERE F1.NUNOTA = :NUNOTA"), QStringLiteral("AND NUFIN > 0"),
       QStringLiteral("AND (DESDOBDUPL IS NULL OR DESDOBDUPL NOT IN ('M', 'V', 'F', 'K'))"),
       QStringLiteral("ORDER BY DTVENC, DESDOBRAMENTO, SEQUENCIA")});
  queTGFPAR = NovaConsultaComercial(this, dm_, "queTGFPAR",
                                    {QStringLiteral("SELECT * FROM TGFPAR WHERE CODPARC = :CODPARC")});
  queTGFCPL = NovaConsultaComercial(this, dm_, "queTGFCPL",
                                    {QStringLiteral("SELECT * FROM TGFCPL WHERE CODPARC = :CODPARC")});
  queDataTPV = NovaConsultaComercial(
      this, dm_, "queDataTPV",
      {QStringLiteral("SELECT * FROM TGFTPV"), QStringLiteral("WHERE CODTIPVENDA = :CODTIPVENDA"),
       QStringLiteral("AND DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTPV T2"),
       QStringLiteral(" WHERE T2.CODTIPVENDA = :CODTIPVENDA AND T2.DHALTER <= :DHALTER)")});
  queInsVar = NovaConsultaComercial(
      this, dm_, "queInsVar",
      {QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"),
       QStringLiteral(" ORDEMPROD, STATUSNOTA)"),
       QStringLiteral("VALUES (:NUNOTA, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, :QTDATENDIDA, :CUSATEND,"),
       QStringLiteral(" :ORDEMPROD, :STATUSNOTA)")});

  // State defaults: grouping by branch partner off, commit at end on, both
  // accounts 0, boleto move off, the marker "---", the reference time now.
  AgruparParceiroDiv = false;
  ComitarAoFinal = true;
  ContaTitulos500 = ContaTitulos999 = 0;
  DeslocarEmpresaBoleto = false;
  Marcador = QStringLiteral("---");
  DataReferencia = dm_.DataHoraServidor();
  Espera = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };

  CriarDmProd();
  CarregaParametros();
  ModuloOtica = dm_.ChavesDV.Modulos.Otica;
  ModuloGarantia = dm_.ChavesDV.Modulos.Garantia;
  Param.StEmbut = dmFaturamento::LogicoS(dm_, "STEMBUT");
  Param.Vurza = dmFaturamento::LogicoS(dm_, "VURZA");
  Param.DescFlexPeNota = dmFaturamento::LogicoS(dm_, "DESCFLEXPENOTA");
  Param.DistJDConf = dmFaturamento::LogicoS(dm_, "DISTJDCONF");
  Param.DistDescNFe = dmFaturamento::LogicoS(dm_, "DISTDESCNFE");
  Param.UsaCanalVenda = dmFaturamento::LogicoS(dm_, "USACANALVENDA");
  Param.InibeSelecUsoPD = dmFaturamento::LogicoS(dm_, "INIBESELECUSOPD");
  Param.DiasDtValAltSLT = dmFaturamento::Inteiro(dm_, "DIASDTVALALTSLT");
  Param.UnidAlternM3 = dmFaturamento::Texto(dm_, "UNIDALTERNM3");
  Param.UnidAlternM2 = dmFaturamento::Texto(dm_, "UNIDALTERNM2");
  dm_.AdaptaCamposDataModule(this);
  // The header dataset is opened once (no note) so that its fields exist.
  queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(0);
  queTGFCAB->Open();
}

void TdmFaturamento::CarregaParametros() {
  TParamFaturamento& p = Param;
  p.EmpCstTrans = dmFaturamento::LogicoN(dm_, "EMPCSTTRANS");
  p.TopsCusIndNota = dmFaturamento::Texto(dm_, "TOPSCUSINDNOTA");
  p.LoteEnvioWMS = dmFaturamento::LogicoS(dm_, "LOTEENVIOWMS");
  p.TpvParcDiv = dmFaturamento::Inteiro(dm_, "TPVPARCDIV");
  p.CodEmpBrinde = dmFaturamento::Inteiro(dm_, "CODEMPBRINDE");
  p.OrdItens = dmFaturamento::Inteiro(dm_, "ORDITENS");
  p.PedCpaPend = dmFaturamento::LogicoS(dm_, "PEDCPAPEND");
  p.AgrupFatSEmp = dmFaturamento::LogicoS(dm_, "AGRUPFATSEMP");
  p.AgrupFatCpa = dmFaturamento::LogicoS(dm_, "AGRUPFATCPA");
  p.ArredDescIte = dmFaturamento::LogicoS(dm_, "ARREDDESCITE");
  p.AceitarUnitZero = dmFaturamento::LogicoN(dm_, "ACEITARUNITZERO");
  p.AceitarProdRep = dmFaturamento::LogicoS(dm_, "ACEITARPRODREP");
  p.AceitaCSenha = dmFaturamento::LogicoS(dm_, "ACEITACSENHA");
  p.TopTransfIE = dmFaturamento::Inteiro(dm_, "TOPTRANSFIE") != 0;
  p.TipTitCredCli = dmFaturamento::Inteiro(dm_, "TIPTITCREDCLI");
  p.TipTitDebFor = dmFaturamento::Inteiro(dm_, "TIPTITDEBFOR");
  p.GerarPdCorte = dmFaturamento::LogicoS(dm_, "GERARPDCORTE");
  p.CodProdArmCli = dmFaturamento::Inteiro(dm_, "CODPRODARMCLI");
  p.CodProdBloCli = dmFaturamento::Inteiro(dm_, "CODPRODBLOCLI");
  p.ZerarQtdConf = dmFaturamento::LogicoN(dm_, "ZERARQTDCONF");
  p.TaxBolNot = dmFaturamento::LogicoN(dm_, "TAXBOLNOT");
  p.AgrupaControle = dmFaturamento::LogicoN(dm_, "AGRUPACONTROLE");
  p.EditMPSomaExt = dmFaturamento::LogicoS(dm_, "EDITMPSOMAEXT");
  p.ValCortadas = dmFaturamento::LogicoS(dm_, "VALCORTADAS");
  p.Vordaline = dmFaturamento::LogicoS(dm_, "VORDALINE");
  p.VlrTotPriorFat = dmFaturamento::LogicoS(dm_, "VLRTOTPRIORFAT");
  p.TopTabaco = dmFaturamento::Inteiro(dm_, "TOPTABACO");
  p.TopConsigV = dmFaturamento::Codigos(dm_, "TOPCONSIGV");
  p.TopConsigC = dmFaturamento::Codigos(dm_, "TOPCONSIGC");
  p.KepTopProdOP = dmFaturamento::Texto(dm_, "KEP-TOPPRODOP").trimmed() + QLatin1Char(',');
  p.TopBrinde = dmFaturamento::Inteiro(dm_, "TOPBRINDE");
  p.TopBrindeNF = dmFaturamento::Inteiro(dm_, "TOPBRINDENF");
  p.TopTransfICMS = dmFaturamento::Inteiro(dm_, "TOPTRANSFICMS");
  p.TopRemConfLoc = dmFaturamento::Inteiro(dm_, "TOPREMCONFLOC");
  p.TopFechaLote = dmFaturamento::Codigos(dm_, "TOPFECHALOTE");
  p.TopFechaLote.removeAll(0);
  p.EmpUsaWis = dmFaturamento::CodigosPorLinha(dmFaturamento::Texto(dm_, "EMPUSAWIS"), "EMPUSAWIS");
  p.PreserQtdVol = dmFaturamento::LogicoS(dm_, "PRESERQTDVOL");
  p.OrdProdDescTot = dmFaturamento::LogicoS(dm_, "ORDPRODDESCTOT");
  p.FatEstReserv = dmFaturamento::LogicoN(dm_, "FATEST-RESERV");
  p.DtValRecPreco = dmFaturamento::LogicoS(dm_, "DTVALRECPRECO");
  p.DiasValPed = dmFaturamento::Inteiro(dm_, "DIASVALPED");
  p.LoteAutCent = dmFaturamento::LogicoS(dm_, "LOTAUTCENT");
  p.CopiaRatCen = dmFaturamento::LogicoS(dm_, "COPIARATCEN");
  p.ContSoft = dmFaturamento::LogicoS(dm_, "CONTSOFT");
  p.QtdItensCpa = dmFaturamento::Inteiro(dm_, "QTDITENSCPA");
  p.EditMPSomPreco = dmFaturamento::Inteiro(dm_, "EDITMPSOMPRECO") == 1;
  p.AprovarCupomFat = dmFaturamento::LogicoS(dm_, "APROVARCUPOMFAT");
  p.GerSolCompArc = dmFaturamento::LogicoS(dm_, "GERSOLCOMPARC");
  p.DevQTipVenda = dmFaturamento::LogicoS(dm_, "DEVQTIPVENDA");
  p.DifVTipNegoc = dmFaturamento::LogicoS(dm_, "DIFVTIPNEGOC");
  p.DifCTipNegoc = dmFaturamento::LogicoS(dm_, "DIFCTIPNEGOC");
  p.QuebraTecAnual = dmFaturamento::LogicoS(dm_, "QUEBRATECANUAL");
  p.CodVolProib = dmFaturamento::Texto(dm_, "CODVOLPROIB").trimmed();
  p.ModeloCpaSement = dmFaturamento::Inteiro(dm_, "MODELOCPASEMENT");
  p.TopFatLoteProd = dmFaturamento::Codigos(dm_, "TOPFATLOTEPROD");
  p.UsarUnidPadNFe = dmFaturamento::LogicoS(dm_, "USARUNIDPADNFE");
  p.ConsPecaVinc = dmFaturamento::LogicoN(dm_, "CONSPECAVINC");
  p.FatLocFifo = dmFaturamento::Inteiro(dm_, "FATLOCFIFO");
}

void TdmFaturamento::DefineDataSaida(TDateTime data) {
  dataSaida_ = data;
  horaSaida_ = 0;
}

// ---- entry points ---------------------------------------------------------------------------

qint64 TdmFaturamento::FaturaPedido(qint64 nuNota, bool wms, bool coletaErros, bool faturaDestinatario,
                                    const QString& tipoDestino, const QString& tipoOrigem, bool itemAItem,
                                    bool confirmar, TDateTime dtFatur) {
  NotasChamada.clear();
  ValidaPedidoFaturamento(nuNota, false, false, false, false);
  TSelecaoFaturamento s = TSelecaoFaturamento::Pedido(nuNota);
  s.WMS = wms;
  s.ItemAItem = itemAItem;
  TOpcoesFatura o;
  o.NuNota = nuNota;
  o.DtFatur = dtFatur;
  o.Confirmar = confirmar;
  o.TipoOrigem = tipoOrigem;
  o.TipoDestino = tipoDestino;
  o.FaturaDestinatario = faturaDestinatario;
  o.OpcaoValidaPedido = false;
  o.ColetaErros = coletaErros;
  return Fatura(s, o);
}

qint64 TdmFaturamento::Fatura(const TSelecaoFaturamento& selecao, const TOpcoesFatura& opcoes) {
  NotasChamada.clear();
  if (opcoes.FaturaDestinatario) {
    if (ParamComerciais.DescIndeniz)
      throw Exception(
          QStringLiteral("Faturamento p/Destinatário não pode ser usado com Desconto por Indenização."));
    if (Param.StEmbut)
      throw Exception(QStringLiteral("Faturamento p/Destinatário não pode ser usado com S.T.Embutida."));
  }
  ModoLoteProducao = false;
  if (opcoes.TipoOrigem == QLatin1String("P") && Param.TopFatLoteProd.contains(topDestino_) &&
      ui::MessageDlg(QStringLiteral("Faturar separando itens por lotes de produção diferentes em notas diferentes?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
    ModoLoteProducao = true;

  DataReferencia = dm_.DataHoraServidor();
  ItemAItem = selecao.ItemAItem;
  TSelecaoFaturamento s = selecao;
  // A single order billed without collecting errors is never billed from
  // the WMS separation.
  const bool pedidoUnico = s.NuNotas.size() == 1 && !s.NuConf;
  if (pedidoUnico && !opcoes.ColetaErros) s.WMS = false;
  FaturandoPedidos = true;
  // A failure undoes the billing's own work and goes on to the caller.
  TDesfazSeFalhar desfaz(*this);
  dmFaturamento::AoSair fim([this] {
    FaturandoPedidos = false;
    ModoLoteProducao = false;
    GrupoAtual.reset();
    PedidosGrupoAtual.clear();
    PedidosSelecao.reset();
    Grupos.clear();
    Agrupamento = TAgrupamentoFat::Nenhum;
  });

  qint64 ultima = 0;
  bool tratado = false;
  // The orders of the groups that billed: the pending marks touch these
  // only, never the orders of a group that failed.
  QList<qint64> faturados;
  if (ModoLoteProducao) {
    if (s.Vazia()) throw Exception(dmFaturamento::kSemSelecao);
    if (!pedidoUnico)
      throw Exception(
          QStringLiteral("Faturamento de pedido por lote de produção: \r\n Deve ser feito um pedido por vez ou "
                         "vários com uma nota para cada."));
    const qint64 nuNota = s.NuNotas.first();
    const QStringList lotes = LotesProducao(s);
    ValidaPedidoFaturamento(nuNota, opcoes.OpcaoValidaPedido, false, false, false);
    TravaNotaOrigem();
    for (const QString& lote : lotes) {
      s.LoteProducao = lote;
      try {
        if (const qint64 r = FaturaPorUsoProduto(nuNota, s, opcoes)) {
          ultima = r;
          if (!faturados.contains(nuNota)) faturados << nuNota;
        }
      } catch (const std::exception& e) {
        if (!opcoes.ColetaErros) throw;
        DesfazTransacao();
        Erros << QStringLiteral("Lote produção [%1]. Erro: %2").arg(lote, MensagemDe(e));
      }
    }
  } else if (AgruparParceiroDiv || !s.ItemAItem || !pedidoUnico) {
    if (s.Vazia()) throw Exception(dmFaturamento::kSemSelecao);
    AbreGrupos(s, opcoes.TipoDestino);
    const QList<TGrupoFaturamento> grupos = Grupos;
    for (const TGrupoFaturamento& g : grupos) {
      GrupoAtual = g;
      PedidosGrupoAtual.clear();
      try {
        PedidosGrupoAtual = PedidosDoGrupo(s);
        if (const qint64 r = FaturaPorUsoProduto(g.NuNota, s, opcoes)) {
          ultima = r;
          faturados << PedidosGrupoAtual;
        }
      } catch (const std::exception& e) {
        if (!opcoes.ColetaErros) throw;
        DesfazTransacao();
        Erros << QStringLiteral("Parceiro %1. %2").arg(g.CodParc).arg(MensagemDe(e));
      }
    }
    GrupoAtual.reset();
    PedidosGrupoAtual.clear();
  } else {
    const qint64 nuNota = opcoes.NuNota ? opcoes.NuNota : s.NuNotas.first();
    try {
      ultima = FaturaPorUsoProduto(nuNota, s, opcoes);
    } catch (const std::exception& e) {
      if (!opcoes.ColetaErros) throw;
      DesfazTransacao();
      Erros << QStringLiteral("Pedido número único %1. %2").arg(nuNota).arg(MensagemDe(e));
    }
    if (ultima != 0) faturados << nuNota;
    if (ultima == 0)
      tratado = !dm_.dba
                     .SelectValue(QStringLiteral("SELECT 1 FROM TGFITE WHERE NUNOTA = :NUNOTA"
                                                 " AND QTDNEG - COALESCE(QTDCONFERIDA, 0) > 0"),
                                  {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
                     .isValid();
  }

  if (tratado && faturados.isEmpty()) faturados << (opcoes.NuNota ? opcoes.NuNota : s.NuNotas.first());
  if (!faturados.isEmpty()) {
    IniciaTransacao();
    TSelecaoFaturamento marcas = s;
    marcas.NuNotas = faturados;
    // Shipments and stocked-product billing leave the pending marks alone.
    if (ItemAItem && !FaturandoProdutosEstoque && !FaturandoRemessa) MarcaItensNaoPendentes(marcas);
    if (Param.ZerarQtdConf) ZeraQtdConferida(marcas);
    if (!MantemPendenciaOrigem()) EncerraPendenciaOrigens(marcas);
  }
  ConcluiTransacao(ComitarAoFinal);
  return ultima;
}

qint64 TdmFaturamento::FaturaPorUsoProduto(qint64 nuNotaOrigem, const TSelecaoFaturamento& selecao,
                                           const TOpcoesFatura& opcoes) {
  const int topDestinoAntes = topDestino_;
  const bool deslocaAntes = DeslocarEmpresaBoleto;
  const bool itemAItemAntes = ItemAItem;
  dmFaturamento::AoSair restaura([&] {
    topDestino_ = topDestinoAntes;
    DeslocarEmpresaBoleto = deslocaAntes;
    ItemAItem = itemAItemAntes;
    PasseBrinde = false;
  });

  ValidaPedidoFaturamento(nuNotaOrigem, opcoes.OpcaoValidaPedido, false, false, false);
  if (opcoes.TipoOrigem == QLatin1String("P") && !ModoLoteProducao) {
    TravaNotaOrigem();
    // The group's other orders are billed by the same note: each is locked
    // too (in NUNOTA order, as every workstation takes them) before its
    // items are read.
    QList<qint64> outros = PedidosGrupoAtual;
    outros.removeAll(nuNotaOrigem);
    TravaPedidos(outros, true);
  }
  if (Param.GerarPdCorte) GeraPedidoCorte(nuNotaOrigem, true, false);

  const int codEmpOrigem = static_cast<int>(conv::Inteiro(*quePesqCAB, "CODEMP"));
  const int topSeparacao = static_cast<int>(conv::Inteiro(*quePesqTOP, "CODTIPOPERSEPARACAO"));
  const QString usoSep = conv::Texto(*quePesqTOP, "USOPRODSEPARACAO");
  const QChar letraSep = usoSep.isEmpty() ? QLatin1Char(' ') : usoSep.at(0);
  const int topDestino = topDestino_;
  const QString tipo = opcoes.TipoDestino;
  qint64 ultima = 0;
  auto guarda = [&](qint64 r) {
    if (r) ultima = r;
  };
  auto separacao = [&] {
    CarregaTOPDestino(topSeparacao);
    if (PrepararNota(topSeparacao))
      guarda(FaturaGrupo(selecao, {{TFiltroItemFat::UsoSeparacao, false, letraSep}}, opcoes, nuNotaOrigem,
                         topSeparacao, false));
  };

  if (tipo == QLatin1String("D") || tipo == QLatin1String("E")) {
    if (topSeparacao != 0) {
      guarda(FaturaGrupo(selecao, {{TFiltroItemFat::UsoSeparacao, true, letraSep}}, opcoes, nuNotaOrigem, topDestino,
                         false));
      separacao();
    } else {
      guarda(FaturaGrupo(selecao, {}, opcoes, nuNotaOrigem, topDestino, false));
    }
    return ultima;
  }

  const bool compra = tipo == QLatin1String("C") || tipo == QLatin1String("O");
  const bool venda = tipo == QLatin1String("V") || tipo == QLatin1String("P");
  TOPConsigAtual = venda ? TOPConsignacao(Param.TopConsigV, codEmpOrigem)
                   : compra ? TOPConsignacao(Param.TopConsigC, codEmpOrigem)
                            : 0;
  QList<TFiltroItem> principal;
  if (Param.TopBrindeNF != 0 && !compra) principal << TFiltroItem{TFiltroItemFat::BrindeNF, true, {}};
  if (Param.TopBrinde != 0 && !compra) principal << TFiltroItem{TFiltroItemFat::Brinde, true, {}};
  if (TOPConsigAtual != 0) principal << TFiltroItem{TFiltroItemFat::Consignacao, true, {}};
  if (topSeparacao != 0) principal << TFiltroItem{TFiltroItemFat::UsoSeparacao, true, letraSep};
  if (Param.TopTabaco != 0 && !compra) principal << TFiltroItem{TFiltroItemFat::Tabaco, true, {}};
  guarda(FaturaGrupo(selecao, principal, opcoes, nuNotaOrigem, topDestino, false));

  if (Param.TopBrinde != 0 && Param.TopBrindeNF != 0 && tipo != QLatin1String("C")) {
    CodEmpBrindeAtual = EmpresaBrinde(codEmpOrigem);
    const TFiltroItem f{TFiltroItemFat::BrindeNF, false, {}}, b{TFiltroItemFat::Brinde, false, {}};
    if (PrimeiroRamoBrinde(codEmpOrigem)) {
      guarda(FaturaGrupo(selecao, {f}, opcoes, nuNotaOrigem, Param.TopBrindeNF, true));
      guarda(FaturaGrupo(selecao, {b}, opcoes, nuNotaOrigem, Param.TopBrinde, true));
    } else {
      guarda(FaturaGrupo(selecao, {f}, opcoes, nuNotaOrigem, Param.TopBrinde, false));
      guarda(FaturaGrupo(selecao, {b}, opcoes, nuNotaOrigem, Param.TopBrindeNF, false));
    }
    CodEmpBrindeAtual = 0;
  }
  if (TOPConsigAtual != 0)
    guarda(FaturaGrupo(selecao, {{TFiltroItemFat::Consignacao, false, {}}}, opcoes, nuNotaOrigem, TOPConsigAtual,
                       false));
  if (topSeparacao != 0) separacao();
  if (!compra && Param.TopTabaco != 0)
    guarda(FaturaGrupo(selecao, {{TFiltroItemFat::Tabaco, false, {}}}, opcoes, nuNotaOrigem, Param.TopTabaco, false));
  return ultima;
}

namespace {
namespace dmFaturamento {
// Title types of the negotiation type's instalment plan that are boletos.
qint64 TiposBoletoPlano(TDmTSI& dm, qint64 codTipVenda) {
  return dm.dba
      .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPPG PPG, TGFTIT TIT"
                                  " WHERE PPG.CODTIPVENDA = :CODTIPVENDA AND TIT.CODTIPTIT = PPG.CODTIPTITPAD"
                                  " AND UPPER(TIT.DESCRTIPTIT) LIKE '%BOLET%'"),
                   {{QStringLiteral("CODTIPVENDA"), {codTipVenda, db::FieldType::Integer}}})
      .toLongLong();
}
}  // namespace dmFaturamento
}  // namespace

qint64 TdmFaturamento::FaturaGrupo(const TSelecaoFaturamento& selecao, const QList<TFiltroItem>& filtros,
                                   const TOpcoesFatura& opcoes, qint64 nuNotaOrigem, int codTipOper,
                                   bool passeBrinde) {
  PasseBrinde = passeBrinde;
  OpcoesAtuais = opcoes;
  SelecaoAtual = selecao;
  FiltrosAtuais = filtros;
  NuNotaOrigemAtual = nuNotaOrigem;
  topDestino_ = codTipOper;
  CarregaTOPDestino(codTipOper);
  if (conv::Texto(*quePesqTOP, "BASENUMERACAO") != QLatin1String("A") && conv::Texto(*queTOP, "CUPOMFISCAL") == QLatin1String("S"))
    throw Exception(QStringLiteral("\nSó é permitido faturar para cupom fiscal pedido \"DAV\"."));

  // A failure gives back a transaction begun here (the orders' lock of a
  // later note); one open at the call is its owner's.
  TDesfazSeFalhar desfaz(*this);
  qint64 ultima = 0;
  bool pedirDeslocamento = false;
  BoletoReexecucao = false;
  const qint64 codTipVenda = CodTipVendaOrigem;
  for (;;) {
    MaisNotas = false;
    // A note of the run committed already (the item limit's next note, the
    // next production lot or the next kind of item): the orders are locked
    // again before their items are read, so that a workstation that began
    // meanwhile waits or reads what this one delivered.
    if (opcoes.TipoOrigem == QLatin1String("P") && !TransacaoAberta()) {
      QList<qint64> pedidos{nuNotaOrigem};
      for (qint64 n : PedidosGrupoAtual)
        if (!pedidos.contains(n)) pedidos << n;
      std::sort(pedidos.begin(), pedidos.end());
      TravaPedidos(pedidos, false);
    }
    quePesqCAB->Close();
    quePesqCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNotaOrigem);
    quePesqCAB->Open();
    TSelecaoFaturamento s = selecao;
    s.WMS = selecao.WMS;
    MontaSelecaoItens(s, opcoes.TipoOrigem, filtros);
    if (queSomaITE->RecordCount() == 0) break;
    CriaCabecalhoNota(opcoes.TipoDestino == QLatin1String("T"));
    if (queTGFCAB->Active() && queTGFCAB->RecordCount() > 0 &&
        (conv::Inteiro(*queTGFCAB, "CODEMP") > 500 || conv::Texto(*queTGFCAB, "TIPMOV") != QLatin1String("V")))
      DeslocarEmpresaBoleto = false;
    if (pedirDeslocamento) {
      DeslocaEmpresaBoleto();
      pedirDeslocamento = false;
    }
    qint64 nova = 0;
    // A note written confirmed is made and numbered in one unit of work:
    // its commit waits for the confirmation below (a crash in between
    // leaves neither the note nor what it moved).
    const bool numeraJunto = opcoes.Confirmar && conv::Texto(*queTGFCAB, "STATUSNOTA") == QLatin1String("L");
    CommitPendenteNota = false;
    {
      TMarcaFaturando marca(*this);
      NumeraNaMesmaTransacao = numeraJunto;
      dmFaturamento::AoSair limpa([this] { NumeraNaMesmaTransacao = false; });
      nova = GeraNotaFaturamento();
    }
    if (nova != 0 && PontoParada) PontoParada("nota gerada");
    if (DeslocarEmpresaBoleto && nova == 0 && dmFaturamento::TiposBoletoPlano(dm_, codTipVenda) == 0) pedirDeslocamento = true;

    if (nova != 0) {
      bool rateado = false;
      if (ItemAItem && CopiarLiberacoes) {
        CopiaLiberacoes(nova);
        CopiaTGFCCM(nova);
        if (Param.CopiaRatCen) {
          CopiaRateio(nova);
          rateado = true;
        }
        const QString tipoOrigem = opcoes.TipoOrigem;
        if (tipoOrigem == QLatin1String("P") || tipoOrigem == QLatin1String("O") || tipoOrigem == QLatin1String("J"))
          CopiaTGFNCE(nova);
        if (ParamComerciais.UsaDescGrdCar) CopiaDescontosNota(nova);
      }
      auto rateia = [&] {
        if (rateado) return;
        TdmCriterioRateio& r = RegistroDmCriterioRateio::Instancia();
        if (!r.RateiaPorProdutoGrupo(nova)) r.RateiaPelosPedidos(nova);
        rateado = true;
      };
      const bool naoIncluiConferencia = conv::Texto(*queTOP, "NAOINCCONF") == QLatin1String("S");
      if (opcoes.Confirmar) {
        try {
          if (Param.StEmbut && opcoes.TipoOrigem == QLatin1String("P")) ValidaSTEmbutida(nova);
          if (conv::Texto(*queTOP, "BASENUMERACAO") != QLatin1String("S") && (!Param.ValCortadas || ValidaNotaComercial(nova))) {
            rateia();
            if (!naoIncluiConferencia) {
              TdmNumeracaoMotor& motor = DmNumeracao();
              TRestauraFlagsNumeracao restauraMotor(motor);
              motor.FazCommit = ComitarAoFinal;
              motor.ConfirmaNotaOpcoes(nova, false, false, opcoes.ColetaErros, false);
            }
            if (conv::Texto(*queTOP, "PRECIFICA") != QLatin1String("N")) {
              QString mensagem;
              DmNumeracao().Custo().CalculaCustoNota(static_cast<int>(nova), mensagem);
            }
          }
        } catch (...) {
          // A note still uncommitted goes with the billing's transaction:
          // nothing of it stays. The confirmation's own failure is what
          // goes on to the caller.
          if (CommitPendenteNota) {
            CommitPendenteNota = false;
            DesfazTransacao();
          }
          Ignora("TdmFaturamento::FaturaGrupo", "the failed confirmation is reported, not the clean-up after it",
                 [&] { ExcluiNotaNaoNumerada(nova); });
          throw;
        }
        if (PontoParada) PontoParada("nota confirmada");
      }
      rateia();
      LigaNotaFaturada(nova);
      if (CommitPendenteNota) {
        CommitPendenteNota = false;
        ConcluiTransacao(true);
        if (PontoParada) PontoParada("nota gravada");
      }
      const QString n = QString::number(nova);
      NotasChamada << n;
      NotasGeradas << n;
      if (opcoes.Confirmar && !naoIncluiConferencia) NotasConferir << n;
      ultima = nova;
    }

    if (MaisNotas) {
      if (Espera) Espera(500);
      continue;
    }
    if (pedirDeslocamento) {
      BoletoReexecucao = true;
      continue;
    }
    if (DeslocarEmpresaBoleto) {
      DeslocarEmpresaBoleto = false;
      if (dmFaturamento::TiposBoletoPlano(dm_, codTipVenda) == 0) {
        pedirDeslocamento = true;
        BoletoReexecucao = true;
        continue;
      }
    }
    break;
  }
  BoletoReexecucao = false;

  if (ultima != 0 && Param.AprovarCupomFat && conv::Texto(*queTOP, "CUPOMFISCAL") == QLatin1String("S")) {
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET APROVADO = 'S' WHERE NUNOTA = :NUNOTA AND APROVADO = 'N'"),
                    {{QStringLiteral("NUNOTA"), {ultima, db::FieldType::Integer}}});
    if (ConfirmaAoAprovar) DmNumeracao().ConfirmaNota(ultima);
  }
  return ultima;
}

QList<qint64> TdmFaturamento::PedidosDoGrupo(const TSelecaoFaturamento& selecao) {
  if (!GrupoAtual) return {};
  // The selection's orders are read once per run (the groups were read
  // from the same selection just before); each group keeps its own.
  if (!PedidosSelecao) {
    QList<QPair<QString, QVariant>> b;
    const QString cond = CondicaoItens(selecao, b);
    const bool porDiv = Agrupamento == TAgrupamentoFat::PorParceiroDiv;
    const QString sql =
        QStringLiteral("SELECT CAB.NUNOTA, CAB.CODPARC, CAB.CODTIPVENDA") +
        (porDiv ? QStringLiteral(", EMP.CODPARCDIV FROM TGFCAB CAB LEFT JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP")
                : QStringLiteral(" FROM TGFCAB CAB")) +
        QStringLiteral(" WHERE CAB.NUNOTA IN (SELECT TGFITE.NUNOTA FROM TGFITE WHERE ") + cond +
        QStringLiteral(") ORDER BY CAB.NUNOTA");
    QList<TPedidoSelecao> pedidos;
    for (const QVariantMap& l : LinhasConsulta(dm_, sql, BindsMotor(b)))
      pedidos.append({l.value(QStringLiteral("NUNOTA")).toLongLong(), l.value(QStringLiteral("CODPARC")),
                      l.value(QStringLiteral("CODTIPVENDA")), l.value(QStringLiteral("CODPARCDIV"))});
    PedidosSelecao = pedidos;
  }
  // A null never equals the group's value, as in SQL.
  auto igual = [](const QVariant& v, qint64 grupo) { return v.isValid() && !v.isNull() && v.toLongLong() == grupo; };
  QList<qint64> r;
  for (const TPedidoSelecao& p : *PedidosSelecao) {
    if (!igual(Agrupamento == TAgrupamentoFat::PorParceiroDiv ? p.CodParcDiv : p.CodParc, GrupoAtual->CodParc))
      continue;
    if (Agrupamento != TAgrupamentoFat::PorParceiro && !igual(p.CodTipVenda, GrupoAtual->CodTipVenda)) continue;
    r << p.NuNota;
  }
  return r;
}

QStringList TdmFaturamento::LotesProducao(const TSelecaoFaturamento& selecao) {
  QList<QPair<QString, QVariant>> b;
  const QString cond = CondicaoItens(selecao, b);
  QStringList r;
  for (const QVariant& v : dm_.dba.SelectColumn(
           QStringLiteral("SELECT DISTINCT TGFPES.LOTEPRODUCAO FROM TGFPES, TGFITE"
                          " WHERE TGFPES.CONTROLE = TGFITE.CONTROLE AND TGFPES.CODPROD = TGFITE.CODPROD AND ") +
               cond + QStringLiteral(" ORDER BY TGFPES.LOTEPRODUCAO"),
           BindsMotor(b)))
    r << v.toString();
  return r;
}

void TdmFaturamento::AbreGrupos(const TSelecaoFaturamento& selecao, const QString& tipoDestino) {
  QList<QPair<QString, QVariant>> b;
  const QString sub =
      QStringLiteral(" ( SELECT DISTINCT NUNOTA FROM TGFITE WHERE ") + CondicaoItens(selecao, b) + QLatin1Char(')');
  const bool porTipoVenda =
      (Param.DevQTipVenda && (tipoDestino == QLatin1String("D") || tipoDestino == QLatin1String("E"))) ||
      (Param.DifVTipNegoc && (tipoDestino == QLatin1String("P") || tipoDestino == QLatin1String("V"))) ||
      (Param.DifCTipNegoc && (tipoDestino == QLatin1String("O") || tipoDestino == QLatin1String("C")));
  QStringList sql;
  if (AgruparParceiroDiv) {
    Agrupamento = TAgrupamentoFat::PorParceiroDiv;
    sql << QStringLiteral("SELECT EMP.CODPARCDIV AS CODPARC, MIN(CAB.NUNOTA) AS NUNOTA, MIN(CAB.CODTIPVENDA) AS CODTIPVENDA")
        << QStringLiteral("FROM TGFCAB CAB, TSIEMP EMP")
        << QStringLiteral("WHERE CAB.CODEMP = EMP.CODEMP AND EMP.CODPARCDIV > 0 AND CAB.NUNOTA IN ") << sub
        << QStringLiteral("GROUP BY EMP.CODPARCDIV") << QStringLiteral("ORDER BY EMP.CODPARCDIV");
  } else if (porTipoVenda) {
    Agrupamento = TAgrupamentoFat::PorParceiroTipoVenda;
    sql << QStringLiteral("SELECT CAB.CODPARC, MIN(CAB.NUNOTA) AS NUNOTA, CAB.CODTIPVENDA")
        << QStringLiteral("FROM TGFCAB CAB") << QStringLiteral("WHERE CAB.NUNOTA IN ") << sub
        << QStringLiteral("GROUP BY CAB.CODPARC, CAB.CODTIPVENDA")
        << QStringLiteral("ORDER BY CAB.CODPARC, CAB.CODTIPVENDA");
  } else {
    Agrupamento = TAgrupamentoFat::PorParceiro;
    sql << QStringLiteral("SELECT CAB.CODPARC, MIN(CAB.NUNOTA) AS NUNOTA, MIN(CAB.CODTIPVENDA) AS CODTIPVENDA")
        << QStringLiteral("FROM TGFCAB CAB") << QStringLiteral("WHERE CAB.NUNOTA IN ") << sub
        << QStringLiteral("GROUP BY CAB.CODPARC") << QStringLiteral("ORDER BY CAB.CODPARC");
  }
  db::Query q(nullptr, &dm_.dba);
  q.SQL = sql;
  for (const auto& [nome, valor] : b) q.ParamByName(nome).SetAsInteger(valor.toLongLong());
  q.Open();
  Grupos.clear();
  for (q.First(); !q.Eof(); q.Next())
    Grupos << TGrupoFaturamento{conv::Inteiro(q, "CODPARC"), conv::Inteiro(q, "NUNOTA"), conv::Inteiro(q, "CODTIPVENDA")};
  q.Close();
}

// ---- small operations --------------------------------------------------------------------------

bool TdmFaturamento::TOPDestinoEhCupomFiscal() {
  CarregaTOPDestino(topDestino_);
  return conv::Texto(*queTOP, "CUPOMFISCAL") == QLatin1String("S");
}

void TdmFaturamento::MostraResumoNota(qint64 nuNota) {
  const QVariant valor = dm_.dba.SelectValue(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                             {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}});
  const QVariant codParc = dm_.dba.SelectValue(QStringLiteral("SELECT CODPARC FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                               {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}});
  const QVariant nome = dm_.dba.SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                            {{QStringLiteral("CODPARC"), {codParc, db::FieldType::Integer}}});
  ui::ShowMessage(QStringLiteral("Número único: ") + QString::number(nuNota) + QStringLiteral("\r\n Valor Total: ") +
                  os::FloatToStr(valor.toDouble()) + QStringLiteral("\r\n     Cliente: ") +
                  QString::number(codParc.toLongLong()) + QLatin1Char('-') + nome.toString());
}

bool TdmFaturamento::PodeIncluirNotaDestino() {
  CarregaTOPDestino(topDestino_);
  bool incluir = false, alterar = false, excluir = false, prop = false, especiais = false;
  dm_.PegaAcessoForm(QStringLiteral("TfrmResumo") + conv::Texto(*queTOP, "TIPMOV"), incluir, alterar, excluir, prop,
                     especiais);
  return incluir;
}

void TdmFaturamento::AlteraContaTitulos(qint64 nuNota) {
  const struct {
    int conta, faixa, de, ate;
  } contas[] = {{ContaTitulos500, 1, 1, 500}, {ContaTitulos999, 2, 501, 999}};
  for (const auto& c : contas) {
    if (c.conta == 0) continue;
    ValidaContaExclusiva(nuNota, c.conta, c.faixa);
    const QVariant codBco =
        dm_.dba.SelectValue(QStringLiteral("SELECT CODBCO FROM TSICTA WHERE CODCTABCOINT = :CODCTABCOINT"),
                            {{QStringLiteral("CODCTABCOINT"), {c.conta, db::FieldType::Integer}}});
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET CODCTABCOINT = :CODCTABCOINT, CODBCO = :CODBCO"
                                   " WHERE NUNOTA = :NUNOTA AND CODEMP BETWEEN :DE AND :ATE"),
                    {{QStringLiteral("CODCTABCOINT"), {c.conta, db::FieldType::Integer}},
                     {QStringLiteral("CODBCO"), {codBco, db::FieldType::Integer}},
                     {QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
                     {QStringLiteral("DE"), {c.de, db::FieldType::Integer}},
                     {QStringLiteral("ATE"), {c.ate, db::FieldType::Integer}}});
  }
}

void TdmFaturamento::ValidaContaExclusiva(qint64 nuNota, int conta, int faixa) {
  const QList<QPair<QString, db::BoundValue>> pc{{QStringLiteral("CODCTABCOINT"), {conta, db::FieldType::Integer}}};
  if (dm_.dba.SelectValue(QStringLiteral("SELECT EXCLUSIVA FROM TSICTA WHERE CODCTABCOINT = :CODCTABCOINT"), pc)
          .toString()
          .trimmed() != QLatin1String("S"))
    return;
  const QVariant codEmp =
      dm_.dba.SelectValue(QStringLiteral("SELECT CODEMP FROM TSICTA WHERE CODCTABCOINT = :CODCTABCOINT"), pc);
  const int de = faixa == 1 ? 1 : 501, ate = faixa == 1 ? 500 : 999;
  const bool outra =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT 1 FROM TGFFIN WHERE NUNOTA = :NUNOTA AND CODEMP BETWEEN :DE AND :ATE"
                                      " AND CODEMP <> :CODEMP"),
                       {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
                        {QStringLiteral("DE"), {de, db::FieldType::Integer}},
                        {QStringLiteral("ATE"), {ate, db::FieldType::Integer}},
                        {QStringLiteral("CODEMP"), {codEmp.toLongLong(), db::FieldType::Integer}}})
          .isValid();
  if (outra) throw Exception(QStringLiteral("Conta exclusiva de outra empresa."));
}

void TdmFaturamento::EncerraPendenciaNota(qint64 nuNota) {
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'N' WHERE NUNOTA = :NUNOTA AND PENDENTE = 'S'"),
                  {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}});
}

void TdmFaturamento::EncerraPendenciaNotas(const QList<qint64>& notas) {
  if (notas.isEmpty()) return;
  if (notas.size() == 1) return EncerraPendenciaNota(notas.first());
  const TCondicaoCodigos c = CondicaoListaCodigos(QStringLiteral("NUNOTA"), notas, QStringLiteral("NUNOTA"));
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'N' WHERE ") + c.Texto + QStringLiteral(" AND PENDENTE = 'S'"),
                  ValoresCodigos(c));
}

int TdmFaturamento::TOPConsignacao(const QList<int>& tops, int codEmp) {
  if (tops.isEmpty()) return 0;
  if (consigEmp_ == codEmp && consigTops_ == tops) return consigTop_;
  QStringList marcas;
  QList<QPair<QString, db::BoundValue>> b{{QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}}};
  for (int i = 0; i < tops.size(); ++i) {
    marcas << QStringLiteral(":TOP%1").arg(i);
    b.append({QStringLiteral("TOP%1").arg(i), {tops.at(i), db::FieldType::Integer}});
  }
  consigTop_ = dm_.dba
                   .SelectValue(QStringLiteral("SELECT CODTIPOPER FROM TGFREP WHERE TIPREST = 'E' AND CODCOLREST = :CODEMP"
                                               " AND CODTIPOPER IN (") +
                                    marcas.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY CODTIPOPER"),
                                b)
                   .toInt();
  consigEmp_ = codEmp;
  consigTops_ = tops;
  return consigTop_;
}

void TdmFaturamento::ExcluiNotaNaoNumerada(qint64 nuNota) {
  if (!Param.Vordaline) return;
  // Only the billing's own unfinished work is undone; a caller's
  // transaction stays the caller's.
  DesfazTransacao();
  const QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}};
  const QString naoNumerada = QStringLiteral(" AND EXISTS (SELECT 1 FROM TGFCAB WHERE NUNOTA = :NUNOTA AND NUMNOTA = 0)");
  TDesfazSeFalhar desfaz(*this);
  IniciaTransacao();
  // The unnumbered note goes with its links and items; the orders get back
  // what it delivered (undone below when the note is not the one to go).
  DevolveEntregasPedidos(dm_.dba, nuNota);
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA") + naoNumerada, p);
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA") + naoNumerada, p);
  const int n = dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFCAB WHERE NUMNOTA = 0 AND NUNOTA = :NUNOTA"), p);
  if (n != 0)
    ConcluiTransacao(ComitarAoFinal);
  else
    DesfazTransacao();
}

void TdmFaturamento::DeslocaEmpresaBoleto() {
  if (!queTGFCAB->Active() || queTGFCAB->RecordCount() == 0) return;
  if (queTGFCAB->State() == db::DataSetState::Browse) queTGFCAB->Edit();
  db::Field& emp = queTGFCAB->FieldByName(QStringLiteral("CODEMP"));
  emp.SetValue(emp.AsInteger() + 500);
  NotaDeslocadaBoleto = true;
}

bool TdmFaturamento::MantemPendenciaOrigem() {
  if (FaturandoRemessa || FaturandoProdutosEstoque || DeixandoPendente || DeslocarEmpresaBoleto) return true;
  const QString tipMov = quePesqTOP->Active() ? conv::Texto(*quePesqTOP, "TIPMOV") : QString();
  if (Param.PedCpaPend &&
      (tipMov == QLatin1String("O") || tipMov == QLatin1String("C") || tipMov == QLatin1String("E")))
    return true;
  if (Param.UsaCanalVenda && tipMov == QLatin1String("P")) return true;
  return false;
}

bool TdmFaturamento::FaturamentoEspecial() { return FaturandoProdutosEstoque || NotaDeslocadaBoleto; }

int TdmFaturamento::EmpresaBrinde(int codEmpOrigem) const {
  if (Param.CodEmpBrinde != 0) return Param.CodEmpBrinde;
  if (codEmpOrigem < 500) return codEmpOrigem + 500;
  if (codEmpOrigem > 500) return codEmpOrigem - 500;
  return codEmpOrigem;
}

bool TdmFaturamento::PrimeiroRamoBrinde(int codEmpOrigem) const {
  // Company 500 is moved neither way: it keeps the plain gift branch.
  if (Param.CodEmpBrinde != 0) return true;
  return codEmpOrigem != 500 && EmpresaBrinde(codEmpOrigem) > 499;
}

void TdmFaturamento::TravaNotaOrigem() {
  const qint64 nuNota = conv::Inteiro(*quePesqCAB, "NUNOTA");
  db::Field& campoUsu = quePesqCAB->FieldByName(QStringLiteral("CODUSU"));
  db::Field& campoAlter = quePesqCAB->FieldByName(QStringLiteral("DTALTER"));
  const TDateTime agora = dm_.DataHoraServidor();
  // Second resolution: the stored time's fraction of a second is dropped.
  const TDateTime dtAlter = campoAlter.IsNull() ? 0 : std::floor(campoAlter.AsFloat() * 86400.0 + 1e-6) / 86400.0;
  if (!(agora > dtAlter + 0.5 / 86400.0))
    throw Exception(
        QStringLiteral("Este Pedido/Nota foi alterado neste segundo, outra pessoa pode estar faturando neste momento."));
  // The lock holds until the billing's transaction ends; a refused lock
  // undoes the transaction begun for it.
  TDesfazSeFalhar desfaz(*this);
  IniciaTransacao();
  QList<QPair<QString, db::BoundValue>> p{
      {QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
      {QStringLiteral("CODUSUNOVO"), {dm_.CodUsuLogado, db::FieldType::Integer}},
      {QStringLiteral("AGORA"), {os::ToQDateTime(agora), db::FieldType::DateTime}}};
  QString sql = QStringLiteral("UPDATE TGFCAB SET CODUSU = :CODUSUNOVO, DTALTER = :AGORA WHERE NUNOTA = :NUNOTA");
  if (campoUsu.IsNull()) {
    sql += QStringLiteral(" AND CODUSU IS NULL");
  } else {
    sql += QStringLiteral(" AND CODUSU = :CODUSU");
    p.append({QStringLiteral("CODUSU"), {campoUsu.AsInteger(), db::FieldType::Integer}});
  }
  if (campoAlter.IsNull()) {
    sql += QStringLiteral(" AND DTALTER IS NULL");
  } else {
    sql += QStringLiteral(" AND DTALTER >= :DTINI AND DTALTER < :DTFIM");
    p.append({QStringLiteral("DTINI"), {os::ToQDateTime(dtAlter), db::FieldType::DateTime}});
    p.append({QStringLiteral("DTFIM"), {os::ToQDateTime(dtAlter + 1.0 / 86400.0), db::FieldType::DateTime}});
  }
  // The order must still be pending (not marked so meanwhile by someone
  // else).
  sql += QStringLiteral(" AND PENDENTE = 'S'");
  if (dm_.dba.ExecSQL(sql, p) != 1)
    throw Exception(QStringLiteral("Este Pedido/Nota foi alterado neste momento, outra pessoa pode estar faturando."));
}

void TdmFaturamento::TravaPedidos(const QList<qint64>& pedidos, bool recusaNaoPendente) {
  if (pedidos.isEmpty()) return;
  TDesfazSeFalhar desfaz(*this);
  IniciaTransacao();
  const TDateTime agora = dm_.DataHoraServidor();
  for (qint64 n : pedidos) {
    const int linhas = dm_.dba.ExecSQL(
        QStringLiteral("UPDATE TGFCAB SET CODUSU = :CODUSUNOVO, DTALTER = :AGORA WHERE NUNOTA = :NUNOTA"
                       " AND PENDENTE = 'S'"),
        {{QStringLiteral("CODUSUNOVO"), {dm_.CodUsuLogado, db::FieldType::Integer}},
         {QStringLiteral("AGORA"), {os::ToQDateTime(agora), db::FieldType::DateTime}},
         {QStringLiteral("NUNOTA"), {n, db::FieldType::Integer}}});
    if (recusaNaoPendente && linhas != 1)
      throw Exception(QStringLiteral("Este Pedido/Nota foi alterado neste momento, outra pessoa pode estar faturando."));
  }
}

namespace {
namespace dmFaturamento {
void SetFaturando(db::Connection& c, const char* valor) {
  db::StoredProc stp(nullptr, &c);
  stp.StoredProcName = QStringLiteral("STP_SET_FATURANDO");
  stp.Params.CreateParam(QStringLiteral("FATURANDO"), db::FieldType::String).SetAsString(QString::fromLatin1(valor));
  stp.ExecProc();
}
}  // namespace dmFaturamento
}  // namespace

TdmFaturamento::TMarcaFaturando::TMarcaFaturando(TdmFaturamento& f) : c_(f.Dm().dba) { dmFaturamento::SetFaturando(c_, "S"); }

TdmFaturamento::TMarcaFaturando::~TMarcaFaturando() {
  Ignora("TMarcaFaturando", "a transação recusada pelo servidor desfaz o valor com o rollback",
         [this] { dmFaturamento::SetFaturando(c_, "N"); });
}

TdmFaturamento& DmFaturamento(TDmTSI& dm) {
  static QPointer<TdmFaturamento> instancia;
  // One made for another data module (a connection since closed) is
  // replaced: it would work on a module that no longer exists.
  if (instancia && &instancia->Dm() != &dm) delete instancia.data();
  if (!instancia) instancia = new TdmFaturamento(dm, QCoreApplication::instance());
  return *instancia;
}
