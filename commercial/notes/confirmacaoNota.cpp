// The one confirmation of a note: its named steps, the two orders they run
// in, and the transaction it owns (see confirmacaoNota.h).
#include "commercial/notes/confirmacaoNota.h"

#include <QCoreApplication>
#include <optional>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/exportaTexto.h"
#include "base/rotinas.h"
#include "base/security/metdreal.h"
#include "commercial/notes/ports/baixaImediataTitulos.h"
#include "base/servicos/IFrmEtiqProduto.h"
#include "base/servicos/IDmSuvinil.h"
#include "base/servicos/IFrmConfGerCtrc.h"
#include "base/servicos/IFrmVarPrecoCentral.h"
#include "base/servicos/IFrmVendaCasada.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmJuroDesconto.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/ports/armazemNota.h"
#include "commercial/notes/ports/bensNota.h"
#include "commercial/notes/ports/nfeNota.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/dmCotacao.h"
#include "pricing/dmCusto.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmImpostos.h"
#include "pricing/dmKit.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"

namespace confirmacaoNota {
namespace {

// The named steps. A step found in one list only belongs to that order.
enum class Passo {
  Verificacoes,            // the checks before confirming (engine)
  Impressao,               // whether the note is printed ("Deseja imprimir?")
  Transportadora,          // the carrier of the load order (engine)
  Impostos,                // ICMS when the note has none, the other taxes (engine)
  Posiciona,               // the note's counter positioned and locked
  PreparaNota,             // the window's titles, apportionment, goals, budget, links, interest (header)
  ConferenciaCega,         // the blind conference's return note and order (header)
  DevolucaoLaudo,          // the analysis reports' return note (header)
  PedidoFrete,             // the freight order billed as the carrier's note (header)
  DadosWMS,                // the warehouse hand-over decided, its dock chosen (header)
  TravaNota,               // the transaction begun, the note locked and read again
  PreparaNFe,              // NF-e tax checks, the NF-e module, the serials to drop (engine)
  AoConfirmar,             // the engine's notification hook
  LigaDevolucaoOrigem,     // the window's return links (header)
  LaudoAmostras,           // the samples of the lots a purchase receives (header)
  FechaLote,               // the production lots of a TOPFECHALOTE note closed (header)
  UsaOrcamento,            // the window's budget (header)
  AutorizacaoInvestimento, // the investment authorisations
  EtapaOticaInicio,        // optical production, first step (header)
  Volumes,                 // the window's volume count (header)
  KitsLote,                // lot kits exploded (engine)
  KitICMS,                 // the window's kit ICMS (header)
  ImpostosConfirmacao,     // PIS, COFINS, CSLL and the accessory taxes (header)
  Caixa,                   // the cash movement (recorded once)
  TipoDocumento,           // NF-e, NF-e in two parts, NFS-e
  Numeracao,               // the number (engine: with the NF-e and NFS-e lots)
  ConfirmacaoCabecalho,    // two-part NF-e, or number, e-CTRC, ST and the routine (header)
  CTRC,                    // the electronic freight bill (engine)
  Wis,                     // the outside WMS (engine)
  Bens,                    // fixed assets (engine)
  ConfirmacaoPropria,      // the confirmation routine (engine)
  Compensacao,             // the compensation of the note's titles (engine)
  Custos,                  // costs of the items
  Etiquetas,               // labels of the items
  EtapaOticaFim,           // optical production, last step
  DevolucaoAutorizacaoVenda, // the window's grain return (header)
  RetencaoMensal,          // a sale's monthly withholding on its titles, under CALCMENSALREC (header)
  Commit,                  // commit, unless the TOP holds the counter until printed
  EDI,                     // EDI files (engine)
  ImprimeNota,             // the note printed
  CommitFinal,             // commit of what is still open
  LoteNFe,                 // two-part NF-e: committed, its lot sent and its result read (header)
  DanfeContingencia,       // DANFE of a contingency NF-e (header)
  LoteNFSe,                // the NFS-e lot (header)
  LoteNFSeNumerada,        // the NFS-e lot of a note the engine numbered, after the commit (engine)
  ZeraICMSEDI,             // ICMS zeroed and EDI files (header)
  PedidoWis,               // the window's WIS order (header)
  EnvioWMS,                // the warehouse hand-over sent (header)
  RegistroVolumes,         // volume register of the origin orders
  RetornoLote,             // the NF-e lot's result (engine)
  Seguimento,              // the follow-up after the commit (both, see Seguido)
  DescontoCupom,           // the discount of a fiscal coupon by ICMS rate (engine)
};

constexpr Passo kPassosMotor[] = {
    Passo::Verificacoes, Passo::Impressao, Passo::Transportadora, Passo::Impostos, Passo::TravaNota,
    Passo::Posiciona, Passo::PreparaNFe, Passo::AoConfirmar, Passo::AutorizacaoInvestimento, Passo::KitsLote,
    Passo::Caixa, Passo::TipoDocumento, Passo::Numeracao, Passo::CTRC, Passo::Wis, Passo::Bens,
    Passo::ConfirmacaoPropria, Passo::Compensacao, Passo::Custos, Passo::Caixa, Passo::EtapaOticaFim,
    Passo::Commit, Passo::EDI, Passo::Etiquetas, Passo::ImprimeNota, Passo::CommitFinal, Passo::LoteNFSeNumerada,
    Passo::RegistroVolumes, Passo::RetornoLote, Passo::Seguimento, Passo::DescontoCupom,
};

constexpr Passo kPassosCabecalho[] = {
    Passo::Transportadora, Passo::PreparaNota, Passo::Impressao, Passo::Posiciona, Passo::ConferenciaCega,
    Passo::DevolucaoLaudo, Passo::PedidoFrete, Passo::DadosWMS, Passo::TravaNota,
    Passo::LigaDevolucaoOrigem, Passo::LaudoAmostras, Passo::UsaOrcamento, Passo::AutorizacaoInvestimento, Passo::EtapaOticaInicio,
    Passo::Volumes, Passo::FechaLote, Passo::KitICMS, Passo::ImpostosConfirmacao, Passo::TipoDocumento,
    Passo::ConfirmacaoCabecalho, Passo::Custos, Passo::Etiquetas, Passo::Caixa, Passo::EtapaOticaFim,
    Passo::DevolucaoAutorizacaoVenda, Passo::RetencaoMensal, Passo::Commit, Passo::LoteNFe, Passo::DanfeContingencia, Passo::LoteNFSe,
    Passo::ZeraICMSEDI, Passo::PedidoWis, Passo::EnvioWMS, Passo::ImprimeNota, Passo::RegistroVolumes, Passo::CommitFinal,
    Passo::Seguimento,
};

// The follow-up after the commit: one list for every road, each entry on
// for the roads named beside it (TOpcoesSeguimento says how they differ).
enum class Seguido {
  Confirmada,              // the window shows the committed note (header)
  VendaCasadaCompra,       // tied sales of a purchase (engine)
  ZeraICMS,                // ICMS zeroed where the note's rule says so (engine)
  EmailAntes,              // the note's e-mails (engine)
  BaixaTitulos,            // the write-off of the titles settled at confirmation
  EmailDepois,             // the note's e-mails (header)
  Boletos,                 // bank slips
  Expedicao,               // the expedition document (header)
  PedidosEntradaProducao,  // orders billed when the entry's products arrive (header)
  NotaAdicional,           // the additional note
  Receituario,             // the agronomic prescription
  CustoItens,              // purchase cost update, TOPSCUSINDNOTA (header)
  VariacaoPrecos,          // the sale-price variation of a purchase (header)
  VendaCasadaPedido,       // tied sales of an order (header)
  EtiquetasTop,            // labels, TOPIMPETIQUETA (header)
  Remessa,                 // shipment note, or stocked products and the purchase request
  CTRCCompra,              // the purchase's automatic freight bill (header)
  WMSNaoEnviada,           // an NF-e not approved did not go to the warehouse (header)
  InclusaoContinua,        // a new header when continuous insertion is ticked (header)
  DigestoPAF,              // the PAF digest of the note (header)
};

constexpr Seguido kSeguimento[] = {
    Seguido::Confirmada, Seguido::VendaCasadaCompra, Seguido::ZeraICMS, Seguido::EmailAntes,
    Seguido::BaixaTitulos, Seguido::EmailDepois, Seguido::Boletos, Seguido::Expedicao,
    Seguido::PedidosEntradaProducao, Seguido::NotaAdicional, Seguido::Receituario, Seguido::CustoItens,
    Seguido::VariacaoPrecos, Seguido::VendaCasadaPedido, Seguido::EtiquetasTop, Seguido::Remessa,
    Seguido::CTRCCompra, Seguido::WMSNaoEnviada, Seguido::InclusaoContinua, Seguido::DigestoPAF,
};

// The confirmation's transaction: the engine's own (outermost) or a
// savepoint in the caller's. Ended at the commit points; what is still open
// when the confirmation fails is undone.
class Transacao {
 public:
  Transacao(TdmNumeracaoMotor& m, std::function<void()> aoFalhar) : m_(m), aoFalhar_(std::move(aoFalhar)) {}
  Transacao(const Transacao&) = delete;
  Transacao& operator=(const Transacao&) = delete;
  ~Transacao() {
    if (ticket_.Valid()) m_.Dm().Rollback(ticket_);
  }
  bool Aberta() const { return ticket_.Valid(); }
  void Abre() {
    if (ticket_.Valid()) return;
    propria_ = !m_.Dm().dba.InTransaction();
    ticket_ = m_.Dm().dba.Begin();
  }
  // A commit point: the engine's own transaction is committed with
  // FazCommit; a savepoint is released (the caller commits).
  void Encerra() {
    if (!ticket_.Valid() || (propria_ && !m_.FazCommit)) return;
    const db::TransactionTicket t = ticket_;
    ticket_ = db::TransactionTicket();
    try {
      if (propria_)
        m_.Dm().Commit(t);
      else
        m_.Dm().dba.Commit(t);
    } catch (...) {
      m_.Dm().Rollback(t);
      if (aoFalhar_) aoFalhar_();
      throw;
    }
  }
  // Undone now (another user's confirmation found under the lock).
  void Desfaz() {
    if (!ticket_.Valid()) return;
    const db::TransactionTicket t = ticket_;
    ticket_ = db::TransactionTicket();
    m_.Dm().Rollback(t);
  }
  // The confirmation ended: a savepoint still open is released, and the
  // engine's own transaction left open (FazCommit off) goes to the caller.
  void Finaliza() {
    if (!ticket_.Valid()) return;
    if (propria_) {
      m_.transacaoDeixada_ = ticket_;
      ticket_ = db::TransactionTicket();
      return;
    }
    Encerra();
  }

 private:
  TdmNumeracaoMotor& m_;
  std::function<void()> aoFalhar_;
  db::TransactionTicket ticket_;
  bool propria_ = false;
};

class Confirmacao {
 public:
  Confirmacao(TdmNumeracaoMotor& m, const TPedidoConfirmacao& p, TResultadoConfirmacao& r)
      : m_(m), p_(p), r_(r), dm_(m.Dm()), nuNota_(p.NuNota),
        transacao_(m, [this] {
          if (p_.ErroNoCommit) p_.ErroNoCommit(r_.NumNota);
        }) {}

  void Executa() {
    const bool cabecalho = p_.OrdemPassos == Ordem::Cabecalho;
    m_.transacaoDeixada_ = db::TransactionTicket();
    transacaoDoChamador_ = dm_.dba.InTransaction();
    r_ = TResultadoConfirmacao();
    if (cabecalho) {
      m_.CarregaNota(nuNota_);
      r_.NumNota = CabInt("NUMNOTA");
      for (Passo passo : kPassosCabecalho) {
        Roda(passo);
        if (parar_) return;
      }
    } else {
      for (Passo passo : kPassosMotor) {
        Roda(passo);
        if (parar_) return;
      }
    }
    transacao_.Finaliza();
    r_.Confirmada = true;
  }

 private:
  bool Cabecalho() const { return p_.OrdemPassos == Ordem::Cabecalho; }
  QString Cab(const char* c) { return m_.queTGFCAB->FieldByName(QLatin1String(c)).AsString().trimmed(); }
  qint64 CabInt(const char* c) { return m_.queTGFCAB->FieldByName(QLatin1String(c)).AsInteger(); }
  double CabDbl(const char* c) { return m_.queTGFCAB->FieldByName(QLatin1String(c)).AsFloat(); }
  num::Decimal CabDec(const char* c) { return m_.queTGFCAB->FieldByName(QLatin1String(c)).AsDecimal(); }
  QString Top(const char* c) { return m_.queTGFTOP->FieldByName(QLatin1String(c)).AsString().trimmed(); }
  qint64 TopInt(const char* c) { return m_.queTGFTOP->FieldByName(QLatin1String(c)).AsInteger(); }
  // The header's order reads the note as the window stored it at each step.
  // The TOP is read again too: the window shows its row as stored now.
  void Le() {
    if (Cabecalho()) {
      m_.EsqueceNotaCarregada();
      m_.queTGFTOP->Close();
    }
    m_.CarregaNota(nuNota_);
  }
  // Loads the note again only when the header dataset is no longer on it.
  void Garante() {
    if (!m_.queTGFCAB->Active() || m_.queTGFCAB->IsEmpty() ||
        m_.queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger() != nuNota_)
      m_.CarregaNota(nuNota_);
  }
  void Etapa(const QString& texto) {
    r_.Etapa = texto;
    if (p_.Etapa) p_.Etapa(texto);
  }
  void Aviso(const QString& texto) {
    if (p_.Aviso)
      p_.Aviso(texto);
    else
      ui::ShowMessage(texto);
  }
  bool Pergunta(const QString& texto) {
    if (p_.Pergunta) return p_.Pergunta(texto);
    return ui::MessageDlg(texto, ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes;
  }
  static TPortaNFeNota& Nfe() { return RegistroPortaNFeNota::Instancia(); }
  static void Chama(const std::function<void()>& f) {
    if (f) f();
  }
  QString TipMov() { return Cabecalho() && !p_.Letra.isNull() ? QString(p_.Letra) : Cab("TIPMOV"); }

  void Roda(Passo passo);
  void Verificacoes();
  void Impressao();
  void Impostos();
  void TravaNota();
  void Posiciona();
  void PreparaNFe();
  void AutorizacaoInvestimento();
  void KitsLote();
  void Caixa();
  void TipoDocumento();
  void Numeracao();
  void LoteNFSeNumerada();
  // An NFS-e numbered by the engine waits for the commit to be sent.
  bool nfsePendente_ = false;
  void ConfirmacaoCabecalho();
  void CTRC();
  void Bens();
  void ConfirmacaoPropria();
  void Compensacao(bool depoisDoLote = false);
  void Custos();
  void EnviaLoteNFe();
  void LoteNFe();
  void LoteNFSe();
  void ImprimeNota();
  void RetornoLote();
  // One entry of the follow-up; false ends the list (a shipment note made).
  bool Segue(Seguido s);
  void DescontoCupom();
  // The notes made before the transaction: a failure removes them, says
  // so and stops the confirmation.
  void NotaAntes(const std::function<void()>& passo);
  void PedidoFrete();
  // The warehouse hand-over of a TOP with ENVIARWMSCONF: decided and its
  // dock chosen before the transaction, sent inside it.
  void DadosWMS();
  void EnvioWMS();
  std::optional<TEnvioWMSConfirmacao> envioWMS_;
  bool wmsNaoAprovada_ = false;
  bool EmiteBoletaTipoNegociacao();
  // The documents this confirmation leaves to the follow-up: the engine's
  // skip every NF-e, the header's only an NF-e in two parts; neither an
  // NFS-e.
  bool DocumentoProprio() const {
    return p_.Seguimento.Cabecalho ? !r_.NFeDuasPartes && !r_.NFSe : !r_.NFe && !r_.NFSe;
  }

  TdmNumeracaoMotor& m_;
  const TPedidoConfirmacao& p_;
  TResultadoConfirmacao& r_;
  TDmTSI& dm_;
  const qint64 nuNota_;
  Transacao transacao_;
  bool transacaoDoChamador_ = false;
  bool parar_ = false;
  bool confirmadaAoCarregar_ = false;
  bool cupom_ = false;
  bool provisiona_ = false;
  bool jaConfirmada_ = false;
};

void Confirmacao::Roda(Passo passo) {
  switch (passo) {
    case Passo::Verificacoes: Verificacoes(); break;
    case Passo::Impressao: Impressao(); break;
    case Passo::Transportadora:
      // Both orders take the load order's carrier through the engine; the
      // header's order only when the note has a load order.
      if (Cabecalho()) Le();
      if (Top("ATUALTRANSPNFOC") == QLatin1String("S")) {
        if (m_.AtualizaTransportadoraOC()) Chama(p_.Janela.Recarrega);
        m_.CarregaNota(nuNota_);
      }
      break;
    case Passo::PreparaNota: Chama(p_.Janela.PreparaNota); break;
    case Passo::Impostos: Impostos(); break;
    case Passo::Posiciona: Posiciona(); break;
    case Passo::ConferenciaCega: NotaAntes([this] { Chama(p_.Janela.ConferenciaCega); }); break;
    case Passo::DevolucaoLaudo: NotaAntes([this] { Chama(p_.Janela.DevolucaoLaudo); }); break;
    case Passo::PedidoFrete: NotaAntes([this] { PedidoFrete(); }); break;
    case Passo::TravaNota: TravaNota(); break;
    case Passo::PreparaNFe: PreparaNFe(); break;
    case Passo::AoConfirmar:
      if (m_.AoConfirmar) {
        m_.AoConfirmar(nuNota_);
        m_.CarregaNota(nuNota_);
      }
      break;
    case Passo::LigaDevolucaoOrigem:
      if (Top("LIGORIGORIG") == QLatin1String("S")) Chama(p_.Janela.LigaDevolucaoOrigem);
      Etapa(QString());
      break;
    case Passo::LaudoAmostras:
      if (TipMov() == QLatin1String("C")) {
        Etapa(QStringLiteral("Laudo de Amostras"));
        RegistroPortaBensNota::Instancia().LaudoAmostras(m_, nuNota_);
      }
      break;
    case Passo::FechaLote: {
      const QStringList tops = DmTSI().ParamTexto(QStringLiteral("TOPFECHALOTE")).split(QLatin1Char(','), Qt::SkipEmptyParts);
      const QString top = QString::number(CabInt("CODTIPOPER"));
      bool fecha = false;
      for (const QString& t : tops) fecha = fecha || (t.trimmed() == top && t.trimmed() != QLatin1String("0"));
      if (fecha) {
        Etapa(QStringLiteral("Fechar Lote"));
        RegistroPortaBensNota::Instancia().FechaLote(m_, nuNota_);
      }
      break;
    }
    case Passo::UsaOrcamento: Chama(p_.Janela.UsaOrcamento); break;
    case Passo::AutorizacaoInvestimento: AutorizacaoInvestimento(); break;
    case Passo::EtapaOticaInicio: DmEst().RegistraEtapaOtica(nuNota_, nuNota_, 1); break;
    case Passo::Volumes:
      if (CabDbl("QTDVOL") == 0) Chama(p_.Janela.ContaVolumes);
      break;
    case Passo::KitsLote: KitsLote(); break;
    case Passo::KitICMS: Chama(p_.Janela.RecalculaKitICMS); break;
    case Passo::ImpostosConfirmacao:
      m_.CalculaImpostosConfirmacao(nuNota_, [this](int n) {
        static const char* const etapas[] = {"Calculando PIS", "Calculando COFINS", "Calculando CSSL",
                                             "Calculando Imposto Proporcional"};
        Etapa(QLatin1String(etapas[n]));
      });
      break;
    case Passo::Caixa: Caixa(); break;
    case Passo::TipoDocumento: TipoDocumento(); break;
    case Passo::Numeracao: Numeracao(); break;
    case Passo::ConfirmacaoCabecalho: ConfirmacaoCabecalho(); break;
    case Passo::CTRC: CTRC(); break;
    case Passo::Wis:
      m_.EnviarWis(Cab("TIPMOV"));
      Garante();
      break;
    case Passo::Bens: Bens(); break;
    case Passo::ConfirmacaoPropria: ConfirmacaoPropria(); break;
    case Passo::Compensacao: Compensacao(); break;
    case Passo::Custos: Custos(); break;
    case Passo::Etiquetas:
      if (Cabecalho()) {
        Chama(p_.Janela.ImprimeEtiquetas);
      } else if (m_.Param.TopImpEtiqueta.contains(static_cast<int>(CabInt("CODTIPOPER")))) {
        RegistroFrmEtiqProduto::Instancia().Executa(10, QStringLiteral("(") + QString::number(nuNota_) +
                                                            QStringLiteral(")"));
      }
      break;
    case Passo::EtapaOticaFim:
      if (TipMov() == QLatin1String("P")) DmEst().RegistraEtapaOtica(nuNota_, nuNota_, 2);
      break;
    case Passo::DevolucaoAutorizacaoVenda:
      // Grain sales billed against sale authorisations (TOPFATNEGGRAO).
      if (Cab("TIPMOV") == QLatin1String("V") &&
          CodigoNaLista(dm_.ParamTexto(QStringLiteral("TOPFATNEGGRAO")), CabInt("CODTIPOPER")))
        Chama(p_.Janela.DevolucaoAutorizacaoVenda);
      break;
    case Passo::RetencaoMensal:
      if (TipMov() == QLatin1String("V") && m_.Dm().ParamLogico(QStringLiteral("CALCMENSALREC")) == QLatin1String("S"))
        TdmImpostos::Instancia().CalculaRetencaoMensalNotaTitulos(nuNota_);
      break;
    case Passo::Commit:
      if (Cabecalho()) Etapa(QStringLiteral("Commit"));
      if (Top("TRAVAFIMIMP") != QLatin1String("S")) transacao_.Encerra();
      break;
    case Passo::EDI:
      if (!r_.NFe && !r_.NFSe) m_.Intercambio().GeraEDINota(nuNota_);
      break;
    case Passo::ImprimeNota: ImprimeNota(); break;
    case Passo::CommitFinal:
      transacao_.Encerra();
      if (!Cabecalho()) Garante();
      break;
    case Passo::LoteNFe: LoteNFe(); break;
    case Passo::DanfeContingencia:
      if (r_.NFe && CabInt("TPEMISNFE") == 2) Nfe().ImprimeDANFEContingencia(nuNota_);
      break;
    case Passo::LoteNFSe: LoteNFSe(); break;
    case Passo::LoteNFSeNumerada: LoteNFSeNumerada(); break;
    case Passo::ZeraICMSEDI:
      if (!r_.NFeDuasPartes && !r_.NFSe) {
        m_.ZeraICMSNota(static_cast<int>(CabInt("CODEMP")), nuNota_, cupom_, CabInt("CODPARC"), Cab("TIPMOV"));
        m_.Intercambio().GeraEDINota(nuNota_);
      }
      break;
    case Passo::PedidoWis: Chama(p_.Janela.EnviaPedidoWis); break;
    case Passo::DadosWMS: DadosWMS(); break;
    case Passo::EnvioWMS: EnvioWMS(); break;
    case Passo::RegistroVolumes:
      if ((Cabecalho() || Cab("TIPMOV") == QLatin1String("V")) && Top("EMITEREGVOL") == QLatin1String("S"))
        m_.ImprimePedidosWMS(nuNota_, TipMov());
      break;
    case Passo::RetornoLote: RetornoLote(); break;
    case Passo::Seguimento:
      r_.Seguindo = true;
      for (Seguido s : kSeguimento) {
        if (!Segue(s)) break;
      }
      break;
    case Passo::DescontoCupom: DescontoCupom(); break;
  }
}

// Checks. A pending liberation belongs to the owner of the transaction:
// with none of the caller's, the requests are filed and the message goes on
// as a plain refusal (the checks' own work was undone by the checks).
void Confirmacao::Verificacoes() {
  if (m_.VerificaAntes) {
    try {
      m_.VerificaAntesConfirmar(nuNota_);
    } catch (const ELiberacaoPendente& e) {
      if (transacaoDoChamador_) throw;
      m_.ArquivaLiberacoesPendentes(e);
      throw Exception(e.Message());
    }
  } else {
    m_.CarregaNota(nuNota_);
  }
}

// Whether the note is printed. The status the note had when the user asked
// for the confirmation is kept here too (the caller's screen, else this
// read): a change to "L" found under the lock is another user's work.
void Confirmacao::Impressao() {
  if (Cabecalho()) Le();
  confirmadaAoCarregar_ = (p_.StatusVisto.isEmpty() ? Cab("STATUSNOTA") : p_.StatusVisto.trimmed()) == QLatin1String("L");
  cupom_ = Top("CUPOMFISCAL") == QLatin1String("S");
  const QString emiteNota = Top("EMITENOTA");
  // A fiscal coupon is never printed here: nothing to ask.
  if (cupom_)
    r_.Imprime = false;
  else if (emiteNota == QLatin1String("O"))
    r_.Imprime = Pergunta(QStringLiteral("Deseja imprimir?"));
  else
    r_.Imprime = (p_.Imprimir && !Cabecalho()) || emiteNota == QLatin1String("S");
}

void Confirmacao::Impostos() {
  if (CabDbl("BASEICMS") == 0 && Top("CALCICMS") != QLatin1String("G")) {
    m_.CalculaICMS(nuNota_, 1);
    m_.CarregaNota(nuNota_);
    if (Cab("STATUSNOTA") != QLatin1String("L")) m_.CalculaImpostosConfirmacao(nuNota_);
  } else if (!p_.SemRecalcularImpostos) {
    m_.CalculaImpostosConfirmacao(nuNota_);
  }
  m_.CarregaNota(nuNota_);
}

// The note's counter (the header positions it before its transaction, the
// engine after locking the note: the note is always locked before the
// counter's row is written).
void Confirmacao::Posiciona() {
  if (Cabecalho()) Etapa(QStringLiteral("Posiciona"));
  m_.TravaNumeracao(Top("BASENUMERACAO"), Top("TIPONUMERACAO"), QString::number(CabInt("CODTIPOPER")),
                    m_.queTGFCAB->FieldByName(QStringLiteral("SERIENOTA")).AsString(),
                    static_cast<int>(CabInt("CODEMP")), static_cast<int>(TopInt("CODMODNF")),
                    static_cast<int>(TopInt("CODMODDOC")));
}

// The confirmation's transaction, the note locked first (always before the
// counter is written, so that two workstations never wait on each other
// crosswise) and read again under the lock.
void Confirmacao::TravaNota() {
  r_.TransacaoIniciada = true;
  transacao_.Abre();
  const TNotaTravada travada = ::TravaNota(dm_.dba, nuNota_);
  if (!travada.existe) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota_));
  if (!confirmadaAoCarregar_ && travada.status == QLatin1String("L")) {
    if (!Cabecalho()) throw Exception(kNotaConfirmadaEnquantoDigitava);
    // The header refreshes itself and shows nothing; no number is taken.
    transacao_.Desfaz();
    r_.ConfirmadaPorOutro = true;
    Chama(p_.Janela.Recarrega);
    parar_ = true;
    return;
  }
  r_.NumNota = travada.numNota;
  m_.NotaTravadaNaTransacao(nuNota_);
  if (Cabecalho()) m_.EsqueceNotaCarregada();
  m_.CarregaNota(nuNota_);
}

// NF-e tax checks, the NF-e module and the serial rows the checks marked to
// go (deleted inside the transaction, never by the check itself).
void Confirmacao::PreparaNFe() {
  m_.VerificaImpostosNFe(nuNota_);
  dm_.CriaDmNFE();
  m_.ExcluiSeriesMarcadas();
}

void Confirmacao::AutorizacaoInvestimento() {
  if (Cabecalho()) Le();
  provisiona_ = TdmNumeracaoMotor::ProvisionaOrcamento(TipMov(), Cab("PENDENTE"), Top("TIPATUALFIN"), TopInt("ATUALFIN"));
  m_.Orcamento().UsaAutorizacaoInvestimento(nuNota_, static_cast<int>(CabInt("CODTIPOPER")), CabDbl("VLRNOTA"),
                                            provisiona_ ? QStringLiteral("S") : QStringLiteral("N"));
}

void Confirmacao::KitsLote() {
  const QString tipMov = Cab("TIPMOV");
  if (ParamComerciais.StEmBut && (conv::Em(tipMov, "COE") ? m_.Param.TemMPCompra : m_.Param.TemMPVenda)) {
    QString etapa;
    DmKit().ExplodeKitLote(nuNota_, Top("ATUALEST"), etapa);
    m_.CalculaICMS(nuNota_, 1);
    m_.CarregaNota(nuNota_);
  }
}

// The cash movement with the stored note value (the cash module records a
// note at most once). The engine records it only with a cash register open
// for the logged user.
void Confirmacao::Caixa() {
  if (Cabecalho()) {
    Etapa(QStringLiteral("Gravar Movimento Caixa"));
    m_.RegistraCaixaNota(nuNota_, TipMov());
    return;
  }
  if (dm_.CaixaAberto == 0) return;
  m_.RegistraCaixaNota(nuNota_, Cab("TIPMOV"), CabDbl("VLRNOTA"));
}

void Confirmacao::TipoDocumento() {
  if (Cabecalho()) {
    dm_.CriaDmNFE();
    Le();
  }
  r_.NFe = Nfe().UsaNFe(nuNota_);
  const qint64 tpEmisNFe = CabInt("TPEMISNFE");
  r_.NFeDuasPartes = r_.NFe && tpEmisNFe != 2 && tpEmisNFe != 4;
  if (Cabecalho())
    r_.NFSe = dm_.NotaEhNFSe(nuNota_) && Cab("TPEMISNFSE") != QLatin1String("2") && Nfe().Disponivel();
  else
    r_.NFSe = Nfe().Disponivel() && m_.NotaEhNFSeOperacao(nuNota_) && Cab("TPEMISNFSE") != QLatin1String("2");
}

void Confirmacao::EnviaLoteNFe() {
  Nfe().EnviaLoteNFe(nuNota_);
}

// The engine's numbering: a project number, the NF-e lot (which numbers the
// note), or the counter's next number; production records keep none; the
// header stamped and posted; an NFS-e numbered here is sent after the commit.
void Confirmacao::Numeracao() {
  const QString tipMov = Cab("TIPMOV");
  const int codTipOper = static_cast<int>(CabInt("CODTIPOPER"));
  const int codEmp = static_cast<int>(CabInt("CODEMP"));
  bool alterado = false;
  bool enviaNFSe = false;
  if (CabInt("NUMNOTA") == 0 && Top("CUPOMFISCAL") != QLatin1String("S")) {
    if (Top("BASENUMERACAO") == QLatin1String("S") && CabInt("CODPROJ") != 0 && tipMov == QLatin1String("P")) {
      m_.queTGFCAB->Edit();
      m_.queTGFCAB->FieldByName(QStringLiteral("NUMNOTA")).SetAsInteger(CabInt("CODPROJ"));
      alterado = true;
    } else if (r_.NFeDuasPartes) {
      if (!p_.NaoTransmitir) {
        EnviaLoteNFe();
        m_.CarregaNota(nuNota_);
      }
    } else {
      const qint64 numero = m_.ProximoNumeroNota(
          CabInt("NUMNOTA"), Top("BASENUMERACAO"), Top("TIPONUMERACAO"), QString::number(codTipOper),
          Top("VALIDADATA"), m_.queTGFCAB->FieldByName(QStringLiteral("SERIENOTA")).AsString(), codEmp,
          static_cast<int>(TopInt("CODMODNF")), static_cast<int>(CabInt("CODPARC")),
          static_cast<int>(TopInt("CODMODDOC")), m_.queTGFCAB->FieldByName(QStringLiteral("DTNEG")).AsDateTime());
      Garante();
      m_.queTGFCAB->Edit();
      m_.queTGFCAB->FieldByName(QStringLiteral("NUMNOTA")).SetAsInteger(numero);
      alterado = true;
      enviaNFSe = r_.NFSe && !p_.NaoTransmitir;
    }
  }
  // Production records keep no number of their own.
  if (!p_.ManterNumero && codTipOper != 0 && (codTipOper == m_.Param.TopRomaneio || codTipOper == m_.Param.TopProdSemNF)) {
    const qint64 semNota =
        dm_.dba
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPAR WHERE CODPARC = :CODPARC AND PRODUTORTEMNF = 'N'"),
                         {{QStringLiteral("CODPARC"), {CabInt("CODPARC"), db::FieldType::Integer}}})
            .toLongLong();
    if (semNota == 0) {
      if (m_.queTGFCAB->State() == db::DataSetState::Browse) m_.queTGFCAB->Edit();
      m_.queTGFCAB->FieldByName(QStringLiteral("NUMNOTA")).SetAsInteger(0);
      alterado = true;
    }
  }
  if (alterado) {
    const TDateTime agora = m_.AgoraDaOperacao();
    m_.queTGFCAB->FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(agora);
    const db::Field& dtMov = m_.queTGFCAB->FieldByName(QStringLiteral("DTMOV"));
    if (!dtMov.IsNull() && os::DateOf(dtMov.AsDateTime()) == os::DateOf(agora))
      m_.queTGFCAB->FieldByName(QStringLiteral("HRMOV")).SetAsInteger(HoraToInt(agora));
    m_.queTGFCAB->FieldByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
    m_.queTGFCAB->Post();
  }
  // The lot commits its own work before the web services see it, so the
  // note goes once the confirmation is committed.
  if (enviaNFSe) nfsePendente_ = true;
  r_.NumNota = CabInt("NUMNOTA");
}

void Confirmacao::LoteNFSeNumerada() {
  if (!nfsePendente_) return;
  nfsePendente_ = false;
  // Inside a caller's transaction the note is not sent: the lot would have
  // to commit the caller's work. It waits for the NFS-e lot of the
  // selection hub.
  if (dm_.dba.InTransaction()) return;
  Nfe().EnviaLoteNFSe(nuNota_);
  m_.CarregaNota(nuNota_);
}

// The header's confirmation proper: an NF-e in two parts runs the routine's
// two halves; any other note is numbered (the window's numbering), its
// e-CTRC made or read, the substitution tax taken out of its prices, and the
// routine run, with the compensation of its titles.
void Confirmacao::ConfirmacaoCabecalho() {
  const QChar letra = TipMov().isEmpty() ? QChar() : TipMov().at(0);
  const qint64 atualFin = TopInt("ATUALFIN");
  const QString provisao = Top("TIPATUALFIN") == QLatin1String("P") ? QStringLiteral("S") : QStringLiteral("N");
  if (r_.NFeDuasPartes) {
    Etapa(QStringLiteral("Confirmando nota NF-e Parte 1"));
    m_.ChamaConfirmaNota(nuNota_, static_cast<int>(atualFin), provisao);
    Etapa(QStringLiteral("Confirmando nota NF-e Parte 2"));
    m_.PosConfirmaNota(nuNota_);
    return;
  }
  Etapa(QStringLiteral("Numerando"));
  if (r_.NumNota == 0 && !cupom_) {
    Chama(p_.Janela.NumeraNota);
    r_.NumeradaAqui = true;
    r_.NumNota = TdmNumeracaoMotor::NumeroNotaGravado(dm_, nuNota_);
  }
  Le();
  if (TopInt("CODMODDOC") == 57 && dm_.EmpresaGeraCTRC(static_cast<int>(CabInt("CODEMP"))) && Nfe().Disponivel()) {
    if (CabInt("NUMALEATORIO") == 0) {
      Etapa(QStringLiteral("Gerando arquivo de envio do CTRC"));
      Nfe().GeraArquivoCTRC(nuNota_);
      transacao_.Encerra();
      r_.AguardandoCTRC = true;
      parar_ = true;
      return;
    }
    Etapa(QStringLiteral("Lendo arquivo de retorno do CTRC"));
    if (!Nfe().LeRetornoCTRC(nuNota_)) throw Exception(QStringLiteral("Arquivo de Retorno e-CTRC não localizado"));
  }
  const QString calcIcms = Top("CALCICMS");
  if (ParamComerciais.StEmBut && !conv::Em(letra, "CEO") && p_.TemSubstituicao && letra != QLatin1Char('D') &&
      calcIcms != QLatin1String("A") && calcIcms != QLatin1String("B")) {
    Etapa(QStringLiteral("Calculando precos com subst"));
    m_.RetiraSTDoValor(nuNota_);
  }
  Etapa(QStringLiteral("Confirmando nota"));
  m_.ExecutaConfirmacaoNota(nuNota_, static_cast<int>(atualFin), provisao);
  Compensacao();
}

// The electronic freight bill: the file made (the confirmation waits for its
// return, committed) or its return read.
void Confirmacao::CTRC() {
  if (TopInt("CODMODDOC") != 57 || !dm_.EmpresaGeraCTRC(static_cast<int>(CabInt("CODEMP")))) return;
  if (CabInt("NUMALEATORIO") == 0) {
    Nfe().GeraArquivoCTRC(nuNota_);
    transacao_.Encerra();
    transacao_.Finaliza();
    r_.AguardandoCTRC = true;
    parar_ = true;
    return;
  }
  if (!Nfe().LeRetornoCTRC(nuNota_)) throw Exception(QStringLiteral("Arquivo de Retorno e-CTRC não localizado"));
  m_.CarregaNota(nuNota_);
}

// Fixed assets of the note, once, now that its number is known.
void Confirmacao::Bens() {
  jaConfirmada_ = Cab("STATUSNOTA") == QLatin1String("L");
  const QString atualBem = Top("ATUALBEM");
  if (jaConfirmada_) return;
  if (conv::Em(atualBem, "CB1")) {
    const db::Field& dtEntSai = m_.queTGFCAB->FieldByName(QStringLiteral("DTENTSAI"));
    RegistroPortaBensNota::Instancia().AtualizaCompraBens(
        m_, nuNota_, CabInt("NUMNOTA"), conv::Em(atualBem, "C1"),
        dtEntSai.IsNull() ? m_.queTGFCAB->FieldByName(QStringLiteral("DTNEG")).AsDateTime() : dtEntSai.AsDateTime());
  } else if (atualBem == QLatin1String("E")) {
    RegistroPortaBensNota::Instancia().BaixaBens(m_, nuNota_);
  }
  m_.CarregaNota(nuNota_);
}

// The routine; a note confirmed before (a deliberate re-run) only gets its
// change mark, commissions and cross write-off again.
void Confirmacao::ConfirmacaoPropria() {
  if (!jaConfirmada_) {
    m_.ExecutaConfirmacaoNota(nuNota_, static_cast<int>(TopInt("ATUALFIN")),
                              Top("TIPATUALFIN") == QLatin1String("P") ? QStringLiteral("S") : QStringLiteral("N"));
  } else {
    DmEst().MarcaAlteracaoNota(nuNota_);
    m_.CalculaComissaoNota(nuNota_);
    if (m_.Param.BxCruzEmp) m_.BaixaCruzada(nuNota_);
  }
  Garante();
}

// Compensation of the note's titles without showing the form (the window's
// own when it has one), when the setting of its side is on and the TOP's
// finance matches. The engine skips it for an NF-e in two parts (its lot's
// result does it).
void Confirmacao::Compensacao(bool depoisDoLote) {
  if (p_.Janela.OfereceCompensacao) {
    p_.Janela.OfereceCompensacao();
    return;
  }
  if (!Cabecalho() && r_.NFeDuasPartes && !depoisDoLote) return;
  Garante();
  const QString tipMov = Cab("TIPMOV");
  bool avisar = false;
  if (conv::Em(tipMov, "CO"))
    avisar = m_.Param.AvisarDebFor;
  else if (conv::Em(tipMov, "PV"))
    avisar = m_.Param.AvisarCredCli;
  if (!avisar) return;
  m_.CompFinan(conv::Em(tipMov, "CEO") ? 1 : 2);
  m_.CompensaTituloNota(nuNota_, avisar, Top("TIPATUALFIN"), TopInt("ATUALFIN"), conv::Em(tipMov, "PV") ? 1 : -1);
}

void Confirmacao::Custos() {
  if (Cabecalho()) {
    const QString precifica = Top("PRECIFICA");
    if (conv::Em(TipMov(), "CEOTDN") && precifica != QLatin1String("N") && precifica != QLatin1String("A")) {
      Etapa(QStringLiteral("Calculando custos"));
      Chama(p_.Janela.CalculaCustos);
    }
    return;
  }
  const QString precifica = Top("PRECIFICA");
  if (conv::Em(Cab("TIPMOV"), "CDEOT") && precifica != QLatin1String("N") && precifica != QLatin1String("A")) {
    QString mensagem;
    m_.Custo().CalculaCustoNota(static_cast<int>(nuNota_), mensagem);
  }
  Garante();
}

// An NF-e in two parts commits before its lot is sent (the lot prints its
// DANFE: nothing to hold for); with the lot authorised its titles are
// compensated in a transaction of their own.
void Confirmacao::LoteNFe() {
  if (!r_.NFeDuasPartes) return;
  const bool havia = transacao_.Aberta();
  if (havia) transacao_.Encerra();
  Etapa(QStringLiteral("Gerando Lote de NF-e"));
  EnviaLoteNFe();
  Chama(p_.Janela.Recarrega);
  Le();
  if (TdmNumeracaoMotor::ConsultaRetornoLoteNota(nuNota_, Cab("STATUSNFE"), Cab("NUMRECEB"), CabInt("NULOTENFE"),
                                                 Cab("CHAVENFE"))) {
    Chama(p_.Janela.Recarrega);
    Le();
  }
  if (Cab("STATUSNFE") == QLatin1String("A")) {
    transacao_.Abre();
    Compensacao(true);
    transacao_.Encerra();
  }
  if (havia) transacao_.Abre();
}

void Confirmacao::LoteNFSe() {
  if (!r_.NFSe) return;
  const bool havia = transacao_.Aberta();
  if (havia) transacao_.Encerra();
  Etapa(QStringLiteral("Gerando Lote de NFS-e"));
  Nfe().EnviaLoteNFSe(nuNota_);
  Chama(p_.Janela.Recarrega);
  if (havia) transacao_.Abre();
}

// Printing: the printer never commits; the confirmation does, after it.
void Confirmacao::ImprimeNota() {
  if (Cabecalho()) {
    if (!r_.Imprime || cupom_ || r_.NFeDuasPartes) return;
    Etapa(QStringLiteral("Imprimindo"));
    if (r_.NFe) {
      Nfe().ImprimeDANFE(nuNota_);
    } else if (!r_.NFSe) {
      IniciaFuncoesImpressao();
      TImpressaoSemCommit semCommit;
      QString modelo;
      m_.ModeloNota(nuNota_, modelo);
      ImprimirNota(modelo, m_.ImpressoraNota(), nuNota_, m_.TipoImpressora(), false, conv::Em(TipMov(), "OP"), -1);
    }
    return;
  }
  const QString impressora = m_.ImpressoraNota();
  const bool bematech = impressora.trimmed().toUpper() == QLatin1String("BEMATECH");
  if (!r_.NFe && !r_.NFSe && r_.Imprime && !bematech) {
    IniciaFuncoesImpressao();
    TImpressaoSemCommit semCommit;
    QString modelo;
    m_.ModeloNota(nuNota_, modelo);
    ImprimirNota(modelo, impressora, nuNota_, m_.TipoImpressora(), true, false, -1);
  }
}

// The engine's NF-e lot result (the lot went with the number).
void Confirmacao::RetornoLote() {
  if (!r_.NFeDuasPartes || p_.NaoTransmitir) return;
  transacao_.Encerra();
  m_.CarregaNota(nuNota_);
  if (TdmNumeracaoMotor::ConsultaRetornoLoteNota(nuNota_, Cab("STATUSNFE"), Cab("NUMRECEB"), CabInt("NULOTENFE"),
                                                 Cab("CHAVENFE"))) {
    if (!dm_.dba.InTransaction()) transacao_.Abre();
    m_.CarregaNota(nuNota_);
    if (Cab("STATUSNFE") == QLatin1String("A")) Compensacao(true);
    transacao_.Encerra();
  }
  m_.CarregaNota(nuNota_);
}

// The follow-up after the commit, one entry at a time (see Seguido and
// TOpcoesSeguimento for which road runs which).
bool Confirmacao::Segue(Seguido s) {
  const bool cab = p_.Seguimento.Cabecalho;
  const bool proprio = DocumentoProprio();
  const QString letra = TipMov();
  const int codTipOper = static_cast<int>(CabInt("CODTIPOPER"));
  const int codEmp = static_cast<int>(CabInt("CODEMP"));
  const bool bematech = m_.ImpressoraNota().trimmed().toUpper() == QLatin1String("BEMATECH");
  switch (s) {
    case Seguido::Confirmada:
      if (cab) Chama(p_.Janela.Confirmada);
      break;
    case Seguido::VendaCasadaCompra:
      if (!cab && Cab("TIPMOV") == QLatin1String("C") && m_.Param.VendaCasada)
        RegistroFrmVendaCasada::Instancia().ExibirVendasCasadas(nuNota_, true);
      break;
    case Seguido::ZeraICMS:
      if (!cab && proprio) m_.ZeraICMSNota(codEmp, nuNota_, cupom_, CabInt("CODPARC"), Cab("TIPMOV"));
      break;
    case Seguido::EmailAntes:
      if (!cab && proprio) m_.EnviaEmailNota(nuNota_, nullptr, TFiltroEmailNota{}, true);
      break;
    case Seguido::BaixaTitulos:
      // The header opens the write-off committed; the engine as its caller
      // commits.
      if (proprio) RegistroBaixaTitulosNota::Instancia().BaixaTitulosNota(nuNota_, cab || m_.FazCommit);
      Garante();
      break;
    case Seguido::EmailDepois:
      if (cab && proprio) m_.EnviaEmailNota(nuNota_, nullptr, TFiltroEmailNota{}, true);
      break;
    case Seguido::Boletos:
      if (!proprio) break;
      if (cab) {
        // Whenever the negotiation type and the TOP issue slips, printed
        // or not.
        if (EmiteBoletaTipoNegociacao() && Top("EMITEBOLETA") == QLatin1String("S")) Chama(p_.Janela.ImprimeBoletos);
        break;
      }
      if (r_.Imprime && !DmFaturamento(dm_).FaturandoPedidos && Top("EMITEBOLETA") == QLatin1String("S") &&
          TopInt("ATUALFIN") != 0) {
        m_.AbreTipoNegociacao(nuNota_);
        if (m_.queTGFTPV && m_.queTGFTPV->Active() && !m_.queTGFTPV->IsEmpty() &&
            m_.queTGFTPV->FieldByName(QStringLiteral("EMITEBOLETA")).AsString().trimmed() == QLatin1String("S"))
          ImprimirBoletosNota(nuNota_, m_.ImpressoraNota());
      }
      break;
    case Seguido::Expedicao:
      if (!cab) break;
      if (p_.Seguimento.PelaExpedicao) {
        Chama(p_.Janela.ImprimeExpedicao);
      } else {
        const qint64 exped1 = dm_.ParamInteiro(QStringLiteral("TOPEXPEDAUT"));
        const qint64 exped2 = dm_.ParamInteiro(QStringLiteral("TOPEXPEDAUT2"));
        if (codTipOper != 0 && (codTipOper == exped1 || codTipOper == exped2) &&
            (dm_.ParamLogico(QStringLiteral("VORDALINE")) != QLatin1String("S") ||
             RegistroDmSuvinil::Instancia().NotaTemFormula(nuNota_)))
          Chama(p_.Janela.ImprimeExpedicao);
      }
      break;
    case Seguido::PedidosEntradaProducao:
      if (cab) Chama(p_.Janela.FaturaPedidosEntradaProducao);
      break;
    case Seguido::NotaAdicional:
      if (!proprio || Top("IMPNOTAADICIONAL") != QLatin1String("S")) break;
      if (cab)
        Chama(p_.Janela.ImprimeNotaAdicional);  // the automatic additional models
      else if (r_.Imprime && !bematech)
        m_.ImprimeNotaAdicional(nuNota_, codTipOper, codEmp);
      break;
    case Seguido::Receituario:
      if (!proprio || letra != QLatin1String("V")) break;
      if (cab ? TdmNumeracaoMotor::ImprimeReceituarioAutomatico(dm_, nuNota_) : r_.Imprime && !bematech)
        ImprimirReceituario(nuNota_, true);
      Garante();
      break;
    case Seguido::CustoItens:
      if (cab && letra == QLatin1String("C") &&
          CodigoNaLista(dm_.ParamTexto(QStringLiteral("TOPSCUSINDNOTA")), codTipOper))
        m_.Custo().AtualizaCustoItens(static_cast<int>(nuNota_), false);
      break;
    case Seguido::VariacaoPrecos:
      if (cab) MostraVariacaoPrecos(dm_, nuNota_, letra.isEmpty() ? QChar() : letra.at(0), Top("PRECIFICA"),
                                    [this](const QString& t) { return Pergunta(t); });
      break;
    case Seguido::VendaCasadaPedido:
      if (cab && dm_.ParamLogico(QStringLiteral("VENDACASADA")) == QLatin1String("S") && letra == QLatin1String("P"))
        RegistroFrmVendaCasada::Instancia().ExibirVendasCasadas(nuNota_, true);
      break;
    case Seguido::EtiquetasTop:
      if (cab && CodigoNaLista(dm_.ParamTexto(QStringLiteral("TOPIMPETIQUETA")), codTipOper))
        RegistroFrmEtiqProduto::Instancia().Executa(10, QStringLiteral("(") + QString::number(nuNota_) +
                                                            QStringLiteral(")"));
      break;
    case Seguido::Remessa: {
      if (!proprio) break;
      Garante();
      const int codTipOperRem = static_cast<int>(TopInt("CODTIPOPERREM"));
      if (codTipOperRem != 0) {
        TdmFaturamento& fat = DmFaturamento(dm_);
        // The header waits a moment before the shipment note and shows it
        // after; the engine ends its follow-up with it.
        if (cab && fat.Espera) fat.Espera(1000);
        fat.GeraRemessa(nuNota_, codTipOperRem);
        if (!cab) return false;
        Chama(p_.Janela.Recarrega);
        break;
      }
      if (Top("FATESTCONF") == QLatin1String("S"))
        DmFaturamento(dm_).FaturaProdutosComEstoque(nuNota_, static_cast<int>(TopInt("CODTIPOPERDESTINO")));
      Garante();
      if (Top("SOLCOMPRA") == QLatin1String("S")) {
        const qint64 solicitacao = m_.Cotacao().GeraSolicitacaoCompra(nuNota_, true, true);
        if (solicitacao != 0)
          Aviso(QStringLiteral("Foi gerada a Solicitação de Compra número: ") + QString::number(solicitacao) +
                QStringLiteral("."));
      }
      break;
    }
    case Seguido::CTRCCompra:
      if (cab && letra == QLatin1String("C")) RegistroFrmConfGerCtrc::Instancia().GeraCTRCNota(nuNota_);
      break;
    case Seguido::WMSNaoEnviada:
      if (cab && wmsNaoAprovada_) Aviso(QStringLiteral("Nfe não foi aprovada, logo, não pode ser enviada automaticamente para o WMS."));
      break;
    case Seguido::InclusaoContinua:
      if (cab) Chama(p_.Janela.InclusaoContinua);
      break;
    case Seguido::DigestoPAF:
      if (cab) RegistroDmPAF::Instancia().GravaMD5Nota(nuNota_);
      break;
  }
  return true;
}

// The negotiation type's slip setting, in its latest version (as the
// header shows it).
bool Confirmacao::EmiteBoletaTipoNegociacao() {
  const QVariant v = dm_.dba.SelectValue(
      QStringLiteral("SELECT TPV.EMITEBOLETA FROM TGFTPV TPV JOIN TGFCAB CAB ON CAB.CODTIPVENDA = TPV.CODTIPVENDA "
                     "WHERE CAB.NUNOTA = :NUNOTA ORDER BY TPV.DHALTER DESC"),
      {{QStringLiteral("NUNOTA"), {nuNota_, db::FieldType::Integer}}});
  return v.toString().trimmed() == QLatin1String("S");
}

void Confirmacao::DadosWMS() {
  TdmWMS& wms = RegistroDmWMS::Instancia();
  if (!wms.EnviaNaConfirmacao(nuNota_)) return;
  Le();
  Etapa(QStringLiteral("Enviar WMS Conf"));
  TEnvioWMSConfirmacao envio;
  const bool recebimento = Top("TIPATUALWMS") == QLatin1String("E");
  envio.Tipo = recebimento ? QStringLiteral("R") : QStringLiteral("E");
  envio.Balcao = !recebimento && Top("SEPBALCAO") == QLatin1String("S");
  envio.ExigeAgenda = Top("EXIGEAGENDAWMS") == QLatin1String("S");
  envio.OrdemCarga = CabInt("ORDEMCARGA");
  const bool escolhida =
      p_.Janela.EscolheDocaWMS ? p_.Janela.EscolheDocaWMS(envio) : wms.EscolheDocaConfirmacao(envio);
  if (!escolhida) throw Exception(QStringLiteral("Nota deve ser enviada para o WMS."));
  wms.AgendaDocaConfirmacao(envio);
  envioWMS_ = envio;
}

// Sent unless the note is an NF-e not approved (a contingency DANFE goes).
void Confirmacao::EnvioWMS() {
  if (!envioWMS_) return;
  Garante();
  if (dm_.NotaEhNFe(nuNota_) && Cab("STATUSNFE") != QLatin1String("A") && CabInt("TPEMISNFE") != 2) {
    wmsNaoAprovada_ = true;
    return;
  }
  const QString mensagem = RegistroDmWMS::Instancia().EnviaNotaConfirmada(nuNota_, *envioWMS_);
  if (!mensagem.isEmpty())
    Aviso(QStringLiteral("Pedido/ Nota não foi enviado para separação, pois, não existem endereços de Área de "
                         "conferência disponíveis:\r") +
          mensagem);
}

void Confirmacao::NotaAntes(const std::function<void()>& passo) {
  try {
    passo();
  } catch (...) {
    Chama(p_.Janela.ExcluiNotasGeradas);
    Aviso(QStringLiteral("Confirmação interrompida."));
    throw;
  }
}

// The freight order of a freight outside the note, billed as the carrier's
// note in a transaction of its own.
void Confirmacao::PedidoFrete() {
  Le();
  if (Top("EXIGEPEDFRET") != QLatin1String("S") || Cab("TIPFRETE") != QLatin1String("N") || CabDbl("VLRFRETE") == 0 ||
      !p_.Janela.FaturaPedidoFrete)
    return;
  Etapa(QStringLiteral("Faturamento do Pedido de Frete."));
  db::Transaction frete(dm_.dba);
  p_.Janela.FaturaPedidoFrete(
      CabInt("NUNOTAPEDFRET"), CabInt("NUMNOTA"), m_.queTGFCAB->FieldByName(QStringLiteral("DTNEG")).AsDateTime(),
      CabDec("VLRNOTA"), CabDec("VLRFRETE"), static_cast<int>(TopInt("CODMODDOC")));
  frete.Commit();
}

// The discount of a fiscal coupon spread by ICMS rate.
void Confirmacao::DescontoCupom() {
  Garante();
  if (CabDbl("VLRDESCTOT") == 0 || !m_.EhCupomFiscal(nuNota_)) return;
  {
    TDMJuroDesconto jd(dm_);
    jd.DistribuiDescontoPorAliquota(nuNota_);
  }
  m_.RecalculaImpostosNota(nuNota_);
  m_.AjustaICMSCupom(nuNota_);
  m_.CarregaNota(nuNota_);
}

}  // namespace

void Confirma(TdmNumeracaoMotor& m, const TPedidoConfirmacao& p, TResultadoConfirmacao& r) {
  // The engine's order reuses the note it loaded for the whole operation;
  // the header's order reads what the window stored at each step.
  std::optional<TContextoNota> contexto;
  if (p.OrdemPassos == Ordem::Motor) contexto.emplace(m);
  Confirmacao c(m, p, r);
  c.Executa();
}

bool CodigoNaLista(const QString& lista, qint64 codigo) {
  for (const QString& parte : lista.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 valor = parte.trimmed().toLongLong(&ok);
    if (ok && valor == codigo) return true;
  }
  return false;
}

void MostraVariacaoPrecos(TDmTSI& dm, qint64 nuNota, QChar letra, const QString& precifica,
                          const std::function<bool(const QString&)>& pergunta) {
  if (letra != QLatin1Char('C') || dm.ParamLogico(QStringLiteral("APRVARPNFCOMPRA")) != QLatin1String("S") ||
      precifica.trimmed() != QLatin1String("S"))
    return;
  const std::unique_ptr<TfrmVarPrecoCentral> variacao = RegistroFrmVarPrecoCentral::Nova();
  if (!variacao->CalculaVariacoes(nuNota, os::ToQDate(dm.DataServidor()))) return;
  const QString texto = QStringLiteral("Houve variação no preço de venda.\r\n\r\nDeseja visualizar os produtos com variação? ");
  if (pergunta ? pergunta(texto) : ui::MessageDlg(texto, ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
    variacao->Exibe();
}

TResultadoConfirmacao Confirma(TdmNumeracaoMotor& m, const TPedidoConfirmacao& p) {
  TResultadoConfirmacao r;
  Confirma(m, p, r);
  return r;
}

}  // namespace confirmacaoNota
