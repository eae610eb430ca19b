// What the conference checks lean on: the comparison of counted and picked
// goods of a flow-rack separation, the cancelled quantities of a
// separation, the receivings and separations at a dock, the volume labels
// registered with the company's web service, the transfer of damaged goods
// to the damage address, and small lookups (production notes, the main
// formula's deviation, the purchase unit of counted rows, periods).
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmNFE.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSConferencia.h"
#include "logistics/wms/dmWMSEnderecos.h"
#include "logistics/wms/dmWMSEstoque.h"
#include "logistics/wms/dmWMSTarefas.h"
#include "logistics/wms/dmWMSUnidades.h"
#include "logistics/wms/janelasWMS.h"
#include "platform/Exception.h"

namespace dmWMSConferenciaApoio {

// Brings a control to one form: trimmed, with a blank or missing one becoming a single space, the
// value the queries here give for a product without control. "" becomes " " and " L1 " becomes
// "L1". Both sides of a comparison must go through it, or equal controls would look different.
QString Controle(const QString& c) { return c.trimmed().isEmpty() ? QStringLiteral(" ") : c.trimmed(); }

struct Separado {
  int CodProd = 0;
  QString Controle;
  num::Decimal Qtde;
};

}  // namespace dmWMSConferenciaApoio

// ---- flow rack ----

bool TConferenciaWMS::ConfereSeparacaoPortaPalete(qint64 nuSeparacao, qint64 nuConferencia, bool gravaEstado) {
  using namespace dmWMSConferenciaApoio;
  tipoConf_ = QStringLiteral("S");
  const conv::Binds sb{{QStringLiteral("S"), conv::Int(nuSeparacao)}};
  // One company stands for the whole separation: the lowest CODEMP among its notes. It goes
  // through EmpresaWMS before ExisteRecontagem uses it below.
  const QVariantMap sep = conv::Linha(
      C(),
      QStringLiteral("SELECT SEP.STATUSCONF, SEP.QTDCXSFLOWRACK, (SELECT MIN(CAB.CODEMP) FROM TGWSXN SXN JOIN TGFCAB CAB "
                     "ON CAB.NUNOTA = SXN.NUNOTA WHERE SXN.NUSEPARACAO = SEP.NUSEPARACAO) AS CODEMP FROM TGWSEP SEP "
                     "WHERE SEP.NUSEPARACAO = :S"),
      sb);
  // The recount is looked up in the separation's own warehouse company.
  codEmpConf_ = w_.EmpresaWMS(static_cast<int>(conv::Inteiro(sep, "CODEMP")));
  // The status as it stood before the check, kept so that FechaConferencia gets it at the end
  // together with the result.
  const int statusAnterior = static_cast<int>(conv::Inteiro(sep, "STATUSCONF"));
  // The list is a member that outlives the call, and the result is judged by its being empty. Rows
  // left from an earlier check would make this one fail, so it is emptied before anything can be
  // added.
  errosConf_.clear();
  ListaCodBarrasNaoLocalizados(nuConferencia);
  const conv::Binds cb{{QStringLiteral("C"), conv::Int(nuConferencia)}};
  // One row per product, bar code and acceptance, so a product counted through two bar codes comes
  // back as two rows and is summed further down. Rows sent back for recount, ignored or with zero
  // quantity do not count, nor do the flow-rack boxes, which are read apart.
  const QList<QVariantMap> contados = conv::Linhas(
      C(),
      QStringLiteral("SELECT CODPROD, CODBARRA, ACEITARDIF, MAX(SEQUENCIA) AS SEQUENCIA, SUM(QTDECONF) AS QTDECONF "
                     "FROM TGWCOI WHERE NUCONFERENCIA = :C AND CODPROD <> 0 AND COALESCE(RECONTAGEM, 'N') = 'N' AND "
                     "COALESCE(IGNORAR, 'N') = 'N' AND QTDECONF <> 0 AND COALESCE(CODBARRA, ' ') <> 'FLOWRACK' AND "
                     "TIPOVOLUME = 'P' GROUP BY CODPROD, CODBARRA, ACEITARDIF ORDER BY CODPROD, CODBARRA"),
      cb);
  // Flow-rack boxes are counted on rows without a product, under the fixed code FLOWRACK. LINHAS
  // tells whether any such row exists, which the test for an untouched conference below needs
  // besides the quantity.
  const QVariantMap caixas = conv::Linha(
      C(),
      QStringLiteral("SELECT COUNT(*) AS LINHAS, SUM(QTDECONF) AS QTDECONF, MAX(SEQUENCIA) AS SEQUENCIA FROM TGWCOI "
                     "WHERE NUCONFERENCIA = :C AND COALESCE(CODPROD, 0) = 0 AND CODBARRA = 'FLOWRACK' AND "
                     "COALESCE(RECONTAGEM, 'N') = 'N' AND COALESCE(IGNORAR, 'N') = 'N' AND QTDECONF <> 0"),
      cb);
  // The picked pallet-rack volumes in the standard unit, rounded to the
  // product's decimals.
  const QList<QVariantMap> volumes = conv::Linhas(
      C(),
      QStringLiteral("SELECT ITT.CODPROD, CASE WHEN COALESCE(PRO.TIPCONTESTWMS, 'N') = 'S' THEN ITT.CONTROLE ELSE ' ' "
                     "END AS CONTROLE, ITT.CODVOLDEST, CCX.QTDE FROM TGWCCX CCX JOIN TGWITT ITT ON ITT.NUTAREFA = "
                     "CCX.NUTAREFA AND ITT.SEQUENCIA = CCX.SEQTAREFA JOIN TGFPRO PRO ON PRO.CODPROD = ITT.CODPROD "
                     "WHERE CCX.NUSEPARACAO = :S AND CCX.TIPOVOLUME = 'P' ORDER BY ITT.CODPROD, CCX.CODVOLUME, "
                     "CCX.SEQUENCIA"),
      sb);
  // One entry per product and control, in the order in which the volumes first show them. The
  // control is a blank for products whose stock is not kept by control, so their volumes all fall
  // into one entry.
  QList<Separado> separados;
  for (const QVariantMap& v : volumes) {
    const int prod = static_cast<int>(conv::Inteiro(v, "CODPROD"));
    const QString ctrl = Controle(conv::Texto(v, "CONTROLE"));
    const QString vol = conv::Texto(v, "CODVOLDEST");
    num::Decimal q = conv::Quantia(v.value(QStringLiteral("QTDE")));
    // AbreVolumeAlternativo has to succeed first, since VolumeAlternativo() is then read for the
    // factor. With a factor of 12, a quantity of 3 becomes 0.25 when the unit divides ("D") and 36
    // otherwise. A volume in the standard unit, or in one not found for the product, keeps its
    // quantity.
    if (!vol.isEmpty() && vol != w_.Unidades().CodVolPadrao(prod) && w_.Unidades().AbreVolumeAlternativo(prod, vol))
      q = w_.Unidades().VolumeAlternativo().divideMultiplica == QLatin1String("D")
              ? q / w_.Unidades().VolumeAlternativo().quantidade
              : q * w_.Unidades().VolumeAlternativo().quantidade;
    // Each volume is rounded before it is added, so the total is a sum of rounded parts: three
    // volumes of 0.333 with two decimals give 0.99, not 1.00.
    q = q.Arredonda(w_.Unidades().DecQtd(prod));
    bool somou = false;
    for (Separado& s : separados)
      if (s.CodProd == prod && s.Controle == ctrl) {
        s.Qtde = s.Qtde + q;
        somou = true;
      }
    if (!somou) separados << Separado{prod, ctrl, q};
  }
  // When goods were picked and neither products nor boxes were counted, the check stops here
  // instead of listing every product as uncounted, and FechaConferencia is not reached. A single
  // counted box row is enough to go on to the comparison.
  if (contados.isEmpty() && conv::Inteiro(caixas, "LINHAS") == 0 && !separados.isEmpty())
    throw Exception(QStringLiteral("Não existe registro de conferência para nenhum produto desta Expedição: ( ") +
                    QString::number(nuSeparacao) + QStringLiteral(")."));
  // First direction, from picked to counted. The counts of a product are added over its bar codes
  // before comparing: 4 under one code and 6 under another match 10 picked.
  for (const Separado& s : separados) {
    num::Decimal contada;
    bool contado = false, aceita = false;
    int sequencia = 0;
    QString codBarra;
    for (const QVariantMap& c : contados) {
      if (conv::Inteiro(c, "CODPROD") != s.CodProd) continue;
      contado = true;
      // One row with the difference accepted is enough to excuse the product's whole difference,
      // even if its other rows were not accepted.
      if (conv::Texto(c, "ACEITARDIF") == QLatin1String("S")) aceita = true;
      contada = contada + conv::Quantia(c.value(QStringLiteral("QTDECONF")));
      sequencia = qMax(sequencia, static_cast<int>(conv::Inteiro(c, "SEQUENCIA")));
      codBarra = conv::Texto(c, "CODBARRA");
    }
    // The row is prepared before the outcome is known and joins the list only at the end of the
    // loop body. The continue for a matching or accepted count drops it.
    TErroConferencia e = NovoErro(s.CodProd);
    e.CodLocal = 0;
    e.Controle = s.Controle;
    e.QtdeNota = s.Qtde;
    // Three outcomes: counted with a difference, already sent for recount, or not counted. The
    // middle one still blocks the conference but sets no action, because the recount has already
    // been asked for; the other two offer a recount.
    if (contado) {
      if (aceita || contada == s.Qtde) continue;
      e.Contagem = sequencia;
      e.CodBarra = codBarra;
      e.QtdeContada = contada;
      e.Erro = s.Qtde > contada ? QStringLiteral("Quantidade da contagem menor que quantidade no Porta Palete")
                                : QStringLiteral("Quantidade da contagem maior que quantidade no Porta Palete");
      e.PermiteRecontar = QStringLiteral("S");
      e.Comando = QStringLiteral("Recontar");
    } else if (ExisteRecontagem(nuConferencia, codEmpConf_, s.Controle, 0, s.CodProd)) {
      e.Erro = QStringLiteral("Produto enviado para recontagem");
    } else {
      e.Erro = QStringLiteral("Produto não foi contado");
      e.PermiteRecontar = QStringLiteral("S");
      e.Comando = QStringLiteral("Recontar");
    }
    errosConf_ << e;
  }
  // Second direction, from counted to picked, which finds goods that were counted but never
  // picked. Accepted rows are left out here as well.
  for (const QVariantMap& c : contados) {
    if (conv::Texto(c, "ACEITARDIF") == QLatin1String("S")) continue;
    int prod = static_cast<int>(conv::Inteiro(c, "CODPROD"));
    const QString codBarra = conv::Texto(c, "CODBARRA");
    // Besides replacing prod with the product found, this call sets localLoc_ and controleLoc_,
    // which the lines below read. It must therefore run for each row before the comparison, or
    // they would still describe the previous code.
    LocalizaProdutoCodBarra(codBarra, prod);
    bool separado = false;
    // A picked entry with a blank control accepts any control read from the code; otherwise both
    // must agree. A code that resolves to a local other than 0 matches no picked entry.
    for (const Separado& s : separados)
      if (s.CodProd == prod && localLoc_ == 0 && (s.Controle == QLatin1String(" ") || s.Controle == Controle(controleLoc_)))
        separado = true;
    if (separado) continue;
    TErroConferencia e = NovoErro(prod);
    e.Contagem = static_cast<int>(conv::Inteiro(c, "SEQUENCIA"));
    e.CodBarra = codBarra;
    e.CodLocal = localLoc_;
    e.Controle = controleLoc_;
    e.QtdeContada = conv::Quantia(c.value(QStringLiteral("QTDECONF")));
    e.Erro = QStringLiteral("Produto contado não existe no Porta Palete");
    // There is no picked quantity to recount against, so the row may only be eliminated.
    e.PermiteEliminar = QStringLiteral("S");
    errosConf_ << e;
  }
  // The box check runs only when the separation has a number of flow-rack boxes. With 12
  // registered and 11 counted, one divergence is added under product 0, with its own recount
  // command because it concerns no single product.
  const qint64 caixasSeparacao = conv::Inteiro(sep, "QTDCXSFLOWRACK");
  const num::Decimal caixasContadas = conv::Quantia(caixas.value(QStringLiteral("QTDECONF")));
  if (caixasSeparacao != 0 && num::Decimal::Inteiro(caixasSeparacao) != caixasContadas) {
    TErroConferencia e = NovoErro(0);
    e.DescrProd = QStringLiteral("Caixas FlowRack");
    e.Contagem = static_cast<int>(conv::Inteiro(caixas, "SEQUENCIA"));
    e.QtdeNota = num::Decimal::Inteiro(caixasSeparacao);
    e.QtdeContada = caixasContadas;
    e.Erro = QStringLiteral("Erro na contagem dos volumes FlowRack.");
    e.PermiteRecontar = QStringLiteral("S");
    e.Comando = QStringLiteral("Recontar FlowRack");
    errosConf_ << e;
  }
  // The empty list is the only measure of success. Writing the outcome is left to
  // FechaConferencia, which receives gravaEstado so that a read-only check stays one.
  const bool ok = errosConf_.isEmpty();
  FechaConferencia(ok, nuConferencia, QStringLiteral("S"), nuSeparacao, statusAnterior, gravaEstado);
  return ok;
}

// Adds up the items of the cancellation tasks belonging to the separation's cancelled notes. Rows
// may be in different units, so each is converted before adding: 2 boxes of 12 and 5 single units
// make 29. Without rows the total stays zero.
num::Decimal TConferenciaWMS::QtdeCanceladaSeparacao(qint64 nuSeparacao, int codProd, const QString& controle,
                                                     int codLocal) {
  const QList<QVariantMap> linhas = conv::Linhas(
      C(),
      QStringLiteral("SELECT ITT.CODVOLORIG, ITT.QTDORIG FROM TGWSXN SXN JOIN TGWITT ITT ON ITT.NUTAREFA = "
                     "SXN.NUTAREFACAN WHERE SXN.NUSEPARACAO = :S AND SXN.STATUSNOTA = 'C' AND ITT.CODPROD = :P AND "
                     "ITT.CONTROLE = :C AND ITT.CODLOCAL = :L"),
      {{QStringLiteral("S"), conv::Int(nuSeparacao)},
       {QStringLiteral("P"), conv::Int(codProd)},
       {QStringLiteral("C"), conv::Txt(dmWMSConferenciaApoio::Controle(controle))},
       {QStringLiteral("L"), conv::Int(codLocal)}});
  num::Decimal total;
  for (const QVariantMap& l : linhas)
    total = total + w_.Unidades().ConverteParaVolPadrao(codProd, conv::Texto(l, "CODVOLORIG"),
                                                        conv::Quantia(l.value(QStringLiteral("QTDORIG"))));
  return total;
}

// ---- docks ----

QList<QVariantMap> TConferenciaWMS::AbreRecebimentosDoca(int codDoca) {
  // A receiving with no note status is taken as not cancelled, which is what the COALESCE is for;
  // a bare comparison with null would drop it from the list.
  return conv::Linhas(C(),
                      QStringLiteral("SELECT NURECEBIMENTO, SITUACAO, STATUSCONF, NUCONFERENCIA FROM TGWREC WHERE CODDOCA = "
                                     ":D AND SITUACAO <> 6 AND COALESCE(STATUSNOTA, 'N') <> 'C' ORDER BY NURECEBIMENTO"),
                      {{QStringLiteral("D"), conv::Int(codDoca)}});
}

// A separation stays listed while at least one of its notes is not cancelled. The outer join keeps
// those that have no conference yet, with DESTFINAL null.
QList<QVariantMap> TConferenciaWMS::AbreSeparacoesDoca(int codDoca) {
  return conv::Linhas(
      C(),
      QStringLiteral("SELECT SEP.NUSEPARACAO, SEP.SITUACAO, SEP.STATUSCONF, SEP.NUCONFERENCIA, CON.DESTFINAL FROM TGWSEP "
                     "SEP LEFT JOIN TGWCON CON ON CON.NUCONFERENCIA = SEP.NUCONFERENCIA WHERE SEP.CODDOCA = :D AND "
                     "SEP.SITUACAO NOT IN (6, 8) AND EXISTS (SELECT 1 FROM TGWSXN SXN WHERE SXN.NUSEPARACAO = "
                     "SEP.NUSEPARACAO AND SXN.STATUSNOTA <> 'C') ORDER BY SEP.NUSEPARACAO"),
      {{QStringLiteral("D"), conv::Int(codDoca)}});
}

// ---- labels ----

bool TConferenciaWMS::SeparacaoTemEtiquetas(qint64 nuSeparacao) {
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWREV WHERE NUSEPARACAO = :S"),
                         {{QStringLiteral("S"), conv::Int(nuSeparacao)}})
             .toLongLong() > 0;
}

// Creates the shared module on first use and hands out the same one afterwards. Callers get a
// reference and must not delete it.
TdmNFE& TConferenciaWMS::ModuloNFe() {
  if (!dmNFE) dm_.CriaDmNFE();
  return *dmNFE;
}

bool TConferenciaWMS::RegistraVolumesSeparacao(qint64 nuSeparacao) {
  // The labels are registered under the conference's number, not the separation's, so it is looked
  // up first.
  const qint64 nuConf = C().SelectValue(QStringLiteral("SELECT NUCONFERENCIA FROM TGWSEP WHERE NUSEPARACAO = :S"),
                                        {{QStringLiteral("S"), conv::Int(nuSeparacao)}})
                            .toLongLong();
  // The dialog belongs to the module; a cancelled dialog registers nothing.
  const std::optional<int> volumes = RegistroFrmVolumesWMS::Propria(&w_).Exibe();
  // This tests whether there was an answer, not its value: an entered 0 still goes on to be
  // registered, and only a cancelled dialog returns false.
  if (!volumes) return false;
  ModuloNFe().RegistraEtiquetasVolume(nuConf, *volumes);
  return true;
}

void TConferenciaWMS::RegistraEtiquetasDoca(int codDoca) { ModuloNFe().RegistraEtiquetasConferenciaDoca(codDoca); }

// ---- damaged goods ----

bool TConferenciaWMS::ConferenciaTemAvariaRecebida(qint64 nuConferencia) {
  // Both conditions must hold on the same counted row: damaged goods that were not accepted do not
  // count.
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWCOI WHERE NUCONFERENCIA = :C AND QTDAVARIA > 0 AND "
                                        "RECEBERAVARIA = 'S'"),
                         {{QStringLiteral("C"), conv::Int(nuConferencia)}})
             .toLongLong() > 0;
}

qint64 TConferenciaWMS::TransfereAvarias(qint64 nuSeparacao, int codEndOrigem) {
  const QVariantMap sep = conv::Linha(
      C(),
      QStringLiteral("SELECT SEP.NUCONFERENCIA, (SELECT MIN(CAB.CODEMP) FROM TGWSXN SXN JOIN TGFCAB CAB ON CAB.NUNOTA = "
                     "SXN.NUNOTA WHERE SXN.NUSEPARACAO = SEP.NUSEPARACAO) AS CODEMP FROM TGWSEP SEP WHERE "
                     "SEP.NUSEPARACAO = :S"),
      {{QStringLiteral("S"), conv::Int(nuSeparacao)}});
  const int codEmp = w_.EmpresaWMS(static_cast<int>(conv::Inteiro(sep, "CODEMP")));
  const int avaria = w_.Estoque().EnderecoAvaria(codEmp);
  // The address must be set for the company and also exist in TGWEND. This is checked before the
  // tasks are opened, so a missing address stops the transfer before any item is added.
  if (avaria == 0 || C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEND WHERE CODEND = :E"),
                                     {{QStringLiteral("E"), conv::Int(avaria)}})
                             .toLongLong() == 0)
    throw Exception(QStringLiteral("Impossível transferir produtos avariados. Existem itens avariados e o endereço de "
                                   "avaria não foi definido no cadastro de empresas."));
  w_.Tarefas().AbreTarefas();
  w_.Enderecos().LimpaEstoquePlanejado();
  // Loads the counted rows that SomaContagem adds up in the loop, without those sent back, so it
  // has to come before the first sum.
  AbreConferencia(conv::Inteiro(sep, "NUCONFERENCIA"), false);
  for (const TItemConferido& p : AbreProdutosSeparacao(nuSeparacao)) {
    TSomaContagem s;
    // Only the damaged part moves: a product counted as 10 with 2 damaged gives an item of 2, and
    // one without counts or damage gives none.
    if (!SomaContagem(p.CodProd, 0, p.Controle, s) || s.QtdAvaria <= num::Decimal()) continue;
    TItemTarefa item;
    item.CodTarefa = 5;
    item.CodEmp = codEmp;
    item.CodProd = p.CodProd;
    item.Controle = p.Controle;
    item.CodEndOrigem = codEndOrigem;
    item.CodEndDestino = avaria;
    // The same quantity leaves and arrives, which holds because both ends use the product's
    // standard unit set on the next line.
    item.QtdOrig = item.QtdDest = s.QtdAvaria;
    item.CodVolOrig = item.CodVolDest = w_.Unidades().CodVolPadrao(p.CodProd);
    item.CodVolCompra = s.CodVolCompra;
    w_.Tarefas().AdicionaItemTarefa(item);
  }
  // With no item added there is nothing to transfer, so no task is generated and the caller gets
  // 0.
  if (w_.Tarefas().ItensTarefa().empty()) return 0;
  return w_.Tarefas().GeraTarefaTransferencia();
}

// ---- lookups ----

bool TConferenciaWMS::NotaTemProducao(qint64 nuNota) {
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFEAC WHERE NUNOTA = :NUNOTA AND COALESCE(NUPROD, 0) <> 0"),
                         conv::Nota(nuNota))
             .toLongLong() > 0;
}

// The first value is the accepted shortfall and the second the excess; callers must keep that
// order. If several main formulas match, the lowest local and then control comes first.
QPair<num::Decimal, num::Decimal> TConferenciaWMS::AbreFaixaFormula(int codProd, qint64 variacao) {
  const QVariantMap l = conv::Linha(
      C(),
      QStringLiteral("SELECT DESVIOINF, DESVIO AS DESVIOSUP FROM TGFFCP WHERE CODPROD = :P AND VARIACAO = :V AND "
                     "FORMPRINCIPAL = 'S' ORDER BY CODLOCAL, CONTROLE"),
      {{QStringLiteral("P"), conv::Int(codProd)}, {QStringLiteral("V"), conv::Int(variacao)}});
  return {conv::Quantia(l.value(QStringLiteral("DESVIOINF"))), conv::Quantia(l.value(QStringLiteral("DESVIOSUP")))};
}

// Updates every row of the conference with this product and bar code, including those sent back or
// ignored; rows of the same product under another bar code keep their unit.
void TConferenciaWMS::GravaVolCompraContagem(qint64 nuConferencia, int codProd, const QString& codBarra,
                                             const QString& codVol) {
  C().ExecSQL(QStringLiteral("UPDATE TGWCOI SET CODVOLCOMPRA = :V WHERE NUCONFERENCIA = :C AND CODPROD = :P AND "
                             "CODBARRA = :B"),
              {{QStringLiteral("V"), conv::Txt(codVol)},
               {QStringLiteral("C"), conv::Int(nuConferencia)},
               {QStringLiteral("P"), conv::Int(codProd)},
               {QStringLiteral("B"), conv::Txt(codBarra)}});
}

// A product may appear on several lines of the note in different units. The order by sequence puts
// the earliest line first, so the answer does not depend on how the database returns the rows.
QString TConferenciaWMS::UnidadeItemNota(qint64 nuNota, int codProd) {
  return C().SelectValue(QStringLiteral("SELECT CODVOL FROM TGFITE WHERE NUNOTA = :NUNOTA AND CODPROD = :P ORDER BY "
                                        "SEQUENCIA"),
                         {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("P"), conv::Int(codProd)}})
      .toString()
      .trimmed();
}

// Gives the first day of the period that contains the date, with the time of day dropped. For "S"
// a day numbered 4 goes back 3 days, to the one numbered 1; for "M" the 17th becomes the 1st. Any
// other letter gives 0, not the date passed in.
TDateTime TConferenciaWMS::DataPorPeriodo(const QString& periodo, TDateTime data) {
  const TDateTime dia = os::DateOf(data);
  if (periodo == QLatin1String("D")) return dia;
  if (periodo == QLatin1String("S")) return dia - (os::DayOfWeek(dia) - 1);
  if (periodo == QLatin1String("M")) {
    int a = 0, m = 0, d = 0;
    os::DecodeDate(dia, a, m, d);
    return os::EncodeDate(a, m, 1);
  }
  return 0;
}
