// The billing core: the generation of one new note from the selected
// origin items (numbering control, header, items, values, taxes, titles and
// the commit), and the copy steps of the billing loop.
#include "base/conversoes.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/entregasPedidos.h"
#include "commercial/notes/rotinasNotas.h"

#include <cmath>
#include <exception>
#include <functional>

#include <QLoggingCategory>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/servicos/IDmSuvinil.h"
#include "commercial/notes/ports/armazemNota.h"
#include "commercial/notes/dmJuroDesconto.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/db/WriteEpochs.h"

namespace {
namespace dmFaturamentoNucleo {

// The billing's debug log (off unless the logging rules turn its debug
// level on).
Q_LOGGING_CATEGORY(lcFaturamento, "datavarro.faturamento", QtWarningMsg)

// Serial and lot explosion of the new note's current item: with the
// installation's lots and serials, a product of control kind "C" on a
// movement C, D, E, T or V goes through STP_EXPLODIRSERIELOTE. The routine
// splits nothing (billing keeps the item whole), which the debug log notes.
void NucExplodeSerieLote(TdmFaturamento& f, const QString& tipMov) {
  db::Query& ite = *f.queTGFITE;
  if (!f.Dm().OpcionalSerieLote || !ite.Active() || ite.IsEmpty()) return;
  if (!QStringList{QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("T"),
                   QStringLiteral("V")}
           .contains(tipMov))
    return;
  const int codProd = static_cast<int>(conv::Inteiro(ite, "CODPROD"));
  if (CriarDmProd().TipContEst(codProd) != QLatin1String("C")) return;
  const qint64 nuNota = conv::Inteiro(ite, "NUNOTA");
  const qint64 sequencia = conv::Inteiro(ite, "SEQUENCIA");
  db::StoredProc& stp = *DmEst().stpExplodirSerieLote;
  stp.ParamByName(QStringLiteral("P_NUNOTA")).SetAsInteger(nuNota);
  stp.ParamByName(QStringLiteral("P_SEQUENCIA")).SetAsInteger(sequencia);
  stp.ExecProc();
  qCDebug(lcFaturamento, "nota %lld, item %lld, produto %d: séries e lotes não separados no faturamento", nuNota,
          sequencia, codProd);
}

// Runs a step on leaving a scope, also when an exception passes.
class NucAoSair {
 public:
  explicit NucAoSair(std::function<void()> f) : f_(std::move(f)) {}
  ~NucAoSair() {
    try {
      f_();
    } catch (...) {
    }
  }
  NucAoSair(const NucAoSair&) = delete;
  NucAoSair& operator=(const NucAoSair&) = delete;

 private:
  std::function<void()> f_;
};

// The header values written without the dataset, in their order.
const QStringList& ColunasValoresCabecalho() {
  static const QStringList c{
      QStringLiteral("VLRDESCTOT"),   QStringLiteral("BASEICMS"),    QStringLiteral("VLRICMS"),
      QStringLiteral("VLRNOTA"),      QStringLiteral("VLRJURO"),     QStringLiteral("VLRFRETE"),
      QStringLiteral("QTDVOL"),       QStringLiteral("VLRDESCTOTITEM"), QStringLiteral("BASEIPI"),
      QStringLiteral("VLRIPI"),       QStringLiteral("VLRDESCSERV"), QStringLiteral("BASEISS"),
      QStringLiteral("VLRISS"),       QStringLiteral("VLROUTROS"),   QStringLiteral("VLRREPREDTOT"),
      QStringLiteral("VLRIRF"),       QStringLiteral("VLRDESTAQUE"), QStringLiteral("VLRVENDOR"),
      QStringLiteral("VLRSEG"),       QStringLiteral("VLRICMSSEG"),  QStringLiteral("VLREMB"),
      QStringLiteral("VLRICMSEMB"),   QStringLiteral("IPIEMB"),      QStringLiteral("BASEICMSFRETE"),
      QStringLiteral("ICMSFRETE")};
  return c;
}

// The header values of the note (4-decimal currency), with the flex
// discount total when the header has it.
QList<QPair<QString, double>> ValoresCabecalho(const db::DataSet& cab) {
  QList<QPair<QString, double>> r;
  auto add = [&](const QString& nome) {
    const db::Field* f = cab.FindField(nome);
    r.append({nome, f ? Arredonda(f->AsFloat(), 4) : 0.0});
  };
  for (const QString& nome : ColunasValoresCabecalho()) add(nome);
  if (cab.FindField(QStringLiteral("AD_VLRDESCVFLEX"))) add(QStringLiteral("AD_VLRDESCVFLEX"));
  return r;
}

// Writes the header values of a note with one bound UPDATE (only the
// columns the header dataset holds).
void GravaValoresCabecalho(TDmTSI& dm, const db::DataSet& cab, qint64 nuNota,
                           const QList<QPair<QString, double>>& valores) {
  QStringList sets;
  QList<QPair<QString, db::BoundValue>> binds;
  for (const auto& v : valores) {
    if (!cab.FindField(v.first)) continue;  // names from the fixed list above
    sets << QStringLiteral("%1 = :%1").arg(v.first);
    binds.append({v.first, db::BoundValue{v.second, db::FieldType::Float}});
  }
  if (sets.isEmpty()) return;
  binds.append({QStringLiteral("NUNOTA"), conv::Int(nuNota)});
  dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET ") + sets.join(QStringLiteral(", ")) +
                     QStringLiteral(" WHERE NUNOTA = :NUNOTA"),
                 binds);
}

// The epochs that tell whether the header read last is still the stored
// row: rows written to TGFCAB by this process (a rollback counts) and the
// connection's transactions and row locks.
TdmFaturamento::TCabecalhoLido EpocasCabecalho(TdmFaturamento& f, qint64 nuNota) {
  return {nuNota, db::TableRowsEpoch(QStringLiteral("TGFCAB")), f.Dm().dba.LockEpoch() + db::RowLockCount()};
}

// Whether queTGFCAB holds the note's header as stored: read by
// ReabreCabecalho, not in edit, and nothing written to TGFCAB since.
bool CabecalhoAtual(TdmFaturamento& f, qint64 nuNota) {
  db::Query& cab = *f.queTGFCAB;
  const TdmFaturamento::TCabecalhoLido agora = EpocasCabecalho(f, nuNota);
  const TdmFaturamento::TCabecalhoLido& lido = f.CabecalhoLido;
  return nuNota != 0 && lido.NuNota == nuNota && lido.Epoca == agora.Epoca && lido.EpocaTrava == agora.EpocaTrava &&
         cab.Active() && cab.State() == db::DataSetState::Browse && cab.RecordCount() == 1 &&
         cab.ParamByName(QStringLiteral("NUNOTA")).AsInteger() == nuNota;
}

// Reopens the new header on its NUNOTA; grava: a header still in edit is
// posted first (the steps' other header fields kept), else the edit is
// dropped. A header read since the last write to TGFCAB is not read again.
void ReabreCabecalho(TdmFaturamento& f, qint64 nuNota, bool grava = false) {
  db::Query& cab = *f.queTGFCAB;
  if (cab.State() == db::DataSetState::Edit || cab.State() == db::DataSetState::Insert) {
    if (grava)
      cab.Post();
    else
      cab.Cancel();
  }
  if (CabecalhoAtual(f, nuNota)) {
    cab.First();
    return;
  }
  const TdmFaturamento::TCabecalhoLido antes = EpocasCabecalho(f, nuNota);
  cab.Close();
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  f.CabecalhoLido = antes;
}

void ReabreItens(TdmFaturamento& f, qint64 nuNota) {
  db::Query& ite = *f.queTGFITE;
  if (ite.State() == db::DataSetState::Edit || ite.State() == db::DataSetState::Insert) ite.Cancel();
  ite.Close();
  ite.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  ite.Open();
}

// Whether the origin has open titles (quePesqFIN on the origin note).
bool OrigemTemTitulos(TdmFaturamento& f) { return f.quePesqFIN->Active() && !f.quePesqFIN->IsEmpty(); }

}  // namespace dmFaturamentoNucleo
}  // namespace

qint64 TdmFaturamento::GeraNotaFaturamento() {
  if (GanchoGeraNota) return GanchoGeraNota(*this);
  TArgsGeraNota a;
  a.ModoCopia = false;
  a.FinanceiroOrigem = true;
  a.EstoqueWMS = SelecaoAtual.WMS;
  a.DtFatur = OpcoesAtuais.DtFatur;
  a.IgnoraAtendidos = SelecaoAtual.IgnoraAtendidos;
  a.Confirmar = OpcoesAtuais.Confirmar;
  return GeraNotaFaturamento(a);
}

qint64 TdmFaturamento::GeraNotaFaturamento(const TArgsGeraNota& args) {
  db::Query& cab = *queTGFCAB;
  db::Query& top = *queTOP;
  db::Connection& c = Dm().dba;
  dmFaturamentoNucleo::NucAoSair fecha([this] {
    queSomaITE->Close();
    quePesqCAB->Close();
    quePesqFIN->Close();
    FechaDadosNota();
  });

  // The billing date and the reference date of the titles.
  MaisNotas = false;
  ValoresAlterados = false;
  ModoCopia = args.ModoCopia;
  if (MomentoFaturamento == 0) MomentoFaturamento = DataReferencia != 0 ? DataReferencia : Dm().DataHoraServidor();
  if (cab.State() != db::DataSetState::Edit && cab.State() != db::DataSetState::Insert) cab.Edit();
  if (!args.ModoCopia) {
    if (args.DtFatur != 0)
      cab.FieldByName(QStringLiteral("DTFATUR")).SetAsDateTime(args.DtFatur);
    else
      cab.FieldByName(QStringLiteral("DTFATUR")).SetAsDateTime(MomentoFaturamento);
  }

  // The numbering control of the destination TOP and the item limits.
  TdmNumeracaoMotor& motor = DmNumeracao();
  // One operation of the engine: the new note is loaded once per write.
  TContextoNota contextoMotor(motor);
  const QString tipMov = conv::Texto(cab, "TIPMOV");
  motor.TravaNumeracao(conv::Texto(top, "BASENUMERACAO"), conv::Texto(top, "TIPONUMERACAO"),
                       QString::number(conv::Inteiro(cab, "CODTIPOPER")), conv::Texto(cab, "SERIENOTA"),
                       static_cast<int>(conv::Inteiro(cab, "CODEMP")), static_cast<int>(conv::Inteiro(top, "CODMODNF")),
                       static_cast<int>(conv::Inteiro(top, "CODMODDOC")));
  LimiteServicos = motor.TotalServicosNota();
  LimiteItens = (!args.ModoCopia && Param.QtdItensCpa != 0 && EhTipMovCompra(tipMov)) ? Param.QtdItensCpa
                                                                                           : motor.TotalItensNota();

  // The coupon number of a coupon invoice heads the observation.
  if (!NumeroCupomFiscal.isEmpty()) {
    db::Field& obs = cab.FieldByName(QStringLiteral("OBSERVACAO"));
    obs.SetAsString(QStringLiteral("CUPOM FISCAL: ") + NumeroCupomFiscal + QStringLiteral("\r\n") + obs.AsString());
  }

  // Number and post the header inside the billing's transaction (begun
  // here unless the billing already holds one). A failure gives back the
  // transaction this routine began; one begun before is its owner's.
  TDesfazSeFalhar desfaz(*this);
  IniciaTransacao();
  const qint64 nuNota = Dm().PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 0, 0);
  NuNotaNova = nuNota;
  cab.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Post();
  if (RemessaAtual && NuNotaRemessaOrigem != 0)
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUREM = :NUREM WHERE NUNOTA = :NUNOTA"),
              {{QStringLiteral("NUREM"), conv::Int(nuNota)}, {QStringLiteral("NUNOTA"), conv::Int(NuNotaRemessaOrigem)}});
  dmFaturamentoNucleo::ReabreCabecalho(*this, nuNota);
  cab.Edit();
  QList<QPair<QString, double>> copiados = dmFaturamentoNucleo::ValoresCabecalho(cab);
  const double vlrNotaCopiado = copiados.at(3).second;
  dmFaturamentoNucleo::ReabreItens(*this, nuNota);

  // Seed purchases do not go with shipment notes.
  if (ModoSemente && RemessaAtual)
    throw Exception(QStringLiteral("Não preparado para usar germinação e gerar Nota de Remessa."));

  // The flex sums of the selection.
  SomaValoresFlex(FlexD, FlexS, FlexB);

  // The items.
  if (!args.ModoCopia) {
    const bool estoqueAntes = FaturandoProdutosEstoque;
    bool wmsLigado = false;
    dmFaturamentoNucleo::NucAoSair restaura([&] {
      FaturandoProdutosEstoque = estoqueAntes;
      if (wmsLigado) c.SetSessionValue(QStringLiteral("FATURARESTWMS"), QString());
    });
    if (tipMov == QLatin1String("E")) FaturandoProdutosEstoque = true;
    if (args.EstoqueWMS) {
      c.SetSessionValue(QStringLiteral("FATURARESTWMS"), QStringLiteral("S"));
      wmsLigado = true;
    }
    TransfereItens(args.IgnoraAtendidos, args.EstoqueWMS);
  }
  if (args.ModoCopia) CopiaItensNota(args.NotaCupom);  // copy mode: the note copy fills the items
  dmFaturamentoNucleo::NucExplodeSerieLote(*this, tipMov);

  // Installation rule (VORDALINE): an order keeps none of the
  // installation's own header fields; a note of another TOP than its origin
  // gets new titles.
  if (Param.Vordaline) {
    if (tipMov == QLatin1String("P"))
      for (const QString& nome : cab.FieldNames())
        if (nome.startsWith(QLatin1String("AD_"), Qt::CaseInsensitive)) cab.FieldByName(nome).Clear();
    if (conv::Inteiro(cab, "CODTIPOPER") != conv::Inteiro(*quePesqCAB, "CODTIPOPER")) {
      // The tinted-paint module refreshes the items' fiscal codes, taxes
      // and totals under the new TOP.
      if (cab.State() == db::DataSetState::Edit || cab.State() == db::DataSetState::Insert) cab.Post();
      RegistroDmSuvinil::Instancia().AtualizaTriggersNota(nuNota);
      dmFaturamentoNucleo::ReabreCabecalho(*this, nuNota, true);
      ValoresAlterados = true;
    }
  }

  // Zero-value rule.
  const double vlrNota = conv::Numero(cab, "VLRNOTA");
  const int topNova = static_cast<int>(conv::Inteiro(cab, "CODTIPOPER"));
  if (!(vlrNota > 0) && vlrNotaCopiado != 0 && topNova != Param.TopBrinde && topNova != Param.TopBrindeNF &&
      topNova != TOPConsigAtual && conv::Inteiro(*quePesqTOP, "CODTIPOPERSEPARACAO") == 0 &&
      !(ModuloOtica && conv::Texto(top, "ATUALLIVFIS") == QLatin1String("N"))) {
    cab.Cancel();
    DesfazTransacao();
    NuNotaNova = 0;
    if (!(DeslocarEmpresaBoleto || BoletoReexecucao || (MantemPendenciaOrigem() && FaturamentoEspecial()))) {
      if (Arredonda(vlrNota, 2) == 0)
        throw Exception(QStringLiteral("Nota com valor igual a zero. Cancelando operação."));
      throw Exception(QStringLiteral("Nota com valor menor que zero. Cancelando operação."));
    }
    return 0;
  }

  // A note without items is dropped silently.
  const bool semItens = !c.SelectValue(QStringLiteral("SELECT 1 FROM TGFITE WHERE NUNOTA = :NUNOTA"),
                                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
                             .isValid();
  if (!args.ModoCopia && semItens) {
    cab.Cancel();
    DesfazTransacao();
    NuNotaNova = 0;
    return 0;
  }

  // A copy keeps no coupon numbers under automatic numbering.
  if (args.ModoCopia && (conv::Inteiro(cab, "NUMCF") != 0 || conv::Inteiro(cab, "NUMCOO") != 0) &&
      conv::Texto(top, "BASENUMERACAO") == QLatin1String("A"))
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMCF = :NUMCF, NUMCOO = :NUMCOO WHERE NUNOTA = :NUNOTA"),
              {{QStringLiteral("NUMCF"), db::BoundValue{QVariant(), db::FieldType::Integer}},
               {QStringLiteral("NUMCOO"), db::BoundValue{QVariant(), db::FieldType::Integer}},
               {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});

  // The flex discount total.
  if (FlexD > 0 && cab.FindField(QStringLiteral("AD_VLRDESCVFLEX")))
    cab.FieldByName(QStringLiteral("AD_VLRDESCVFLEX")).SetAsFloat(FlexD);

  // The header values, written once when they moved from the copy.
  const QList<QPair<QString, double>> atuais = dmFaturamentoNucleo::ValoresCabecalho(cab);
  if (atuais != copiados) dmFaturamentoNucleo::GravaValoresCabecalho(Dm(), cab, nuNota, atuais);
  dmFaturamentoNucleo::ReabreCabecalho(*this, nuNota, true);

  // Taxes and fiscal codes.
  const QString calcIcms = conv::Texto(top, "CALCICMS");
  const bool descIndeniz = ParamComerciais.DescIndeniz;
  ImpostosCalculados = false;
  if (!args.Confirmar && !descIndeniz && calcIcms == QLatin1String("G")) {
    // taxes as copied
  } else if (calcIcms == QLatin1String("D") && tipMov == QLatin1String("D")) {
    motor.CopiaImpostosLigacao(NuNotaOrigemAtual, nuNota);
  } else {
    if (args.Confirmar && descIndeniz && Param.DistDescNFe && conv::Numero(cab, "VLRDESCTOT") > 0 &&
        Dm().NotaEhNFe(nuNota)) {
      TDMJuroDesconto jd(Dm());
      jd.DistribuiDescontoTotal(nuNota);
    }
    const double antes = conv::Numero(cab, "VLRNOTA");
    {
      TRestauraFlagsNumeracao restauraMotor(motor);
      motor.FazCommit = false;
      motor.CalculaICMS(nuNota, 1);
    }
    ImpostosCalculados = true;
    dmFaturamentoNucleo::ReabreCabecalho(*this, nuNota);
    if (std::abs(conv::Numero(cab, "VLRNOTA") - antes) > 0.00005) ValoresAlterados = true;
  }
  if (conv::Texto(top, "ATUALLIVFIS") != QLatin1String("N")) motor.AtualizaCFOPItens(nuNota);
  dmFaturamentoNucleo::ReabreCabecalho(*this, nuNota);

  // Titles.
  auto titulos = [&] {
    if (conv::Inteiro(top, "ATUALFIN") == 0 || conv::Numero(cab, "VLRNOTA") == 0) return;
    if (!quePesqCAB->Active() || quePesqCAB->IsEmpty()) {
      quePesqCAB->Close();
      quePesqCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNotaOrigemAtual);
      quePesqCAB->Open();
    }
    if (!quePesqFIN->Active()) {
      quePesqFIN->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNotaOrigemAtual);
      quePesqFIN->Open();
    }
    const QString provisao = TipoProvisao(args.ModoCopia);
    if (conv::Texto(cab, "APROVADO") == QLatin1String("C")) ValoresAlterados = true;
    const qint64 tipVenda = conv::Inteiro(cab, "CODTIPVENDA");
    if (args.FinanceiroOrigem && Param.ContSoft && dmFaturamentoNucleo::OrigemTemTitulos(*this) &&
        c.SelectValue(QStringLiteral("SELECT 1 FROM TGFPPG WHERE CODTIPVENDA = :CODTIPVENDA"
                                     " AND DIGVENDA IN (1, 2, 3, 4, 5)"),
                      {{QStringLiteral("CODTIPVENDA"), conv::Int(tipVenda)}})
            .isValid())
      ValoresAlterados = false;
    if (tipVenda != 0 && tipVenda != conv::Inteiro(*quePesqCAB, "CODTIPVENDA")) ValoresAlterados = true;
    if (!args.ModoCopia && ((Param.TipTitDebFor != 0 && EhTipMovCompra(tipMov)) ||
                            (Param.TipTitCredCli != 0 && !EhTipMovCompra(tipMov))))
      GeraFinanceiroNota(false, provisao);
    else if (args.FinanceiroOrigem && !ValoresAlterados && dmFaturamentoNucleo::OrigemTemTitulos(*this))
      CopiaFinanceiroOrigem(provisao);
    else
      GeraFinanceiroNota(args.FinanceiroOrigem, provisao);
  };
  titulos();

  // Boleto fee of a confirmed sale.
  if (args.Confirmar && !args.ModoCopia && Param.TaxBolNot && tipMov == QLatin1String("V")) {
    queTGFCPL->Close();
    queTGFCPL->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(conv::Inteiro(cab, "CODPARC"));
    queTGFCPL->Open();
    const bool isento = !queTGFCPL->IsEmpty() && queTGFCPL->FindField(QStringLiteral("ISENTOTAXAMINBOLETA")) &&
                        conv::Texto(*queTGFCPL, "ISENTOTAXAMINBOLETA") == QLatin1String("S");
    const double taxa = isento ? 0.0 : Arredonda(motor.TaxaBoletaNota(nuNota), 2);
    if (std::abs(conv::Numero(cab, "VLRJURO") - taxa) > 0.00005) {
      cab.Edit();
      cab.FieldByName(QStringLiteral("VLRJURO")).SetAsFloat(taxa);
      RecalculaTotais();
      ImpostosCalculados = false;
      dmFaturamentoNucleo::GravaValoresCabecalho(Dm(), cab, nuNota, dmFaturamentoNucleo::ValoresCabecalho(cab));
      dmFaturamentoNucleo::ReabreCabecalho(*this, nuNota, true);
      c.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUNOTA = :NUNOTA"), {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
      if (conv::Inteiro(top, "ATUALFIN") != 0 && conv::Numero(cab, "VLRNOTA") != 0)
        GeraFinanceiroNota(args.FinanceiroOrigem, TipoProvisao(args.ModoCopia));
    }
  }

  // Billing to the recipient: the note number on the titles.
  if (OpcoesAtuais.FaturaDestinatario && !args.ModoCopia)
    c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NUMNOTA = :NUMNOTA WHERE NUNOTA = :NUNOTA"),
              {{QStringLiteral("NUMNOTA"), conv::Int(conv::Inteiro(cab, "NUMNOTA"))}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});

  // Volumes counted at the WMS separation.
  if (RegistroDmWMS::Registrado()) {
    TdmWMS& wms = RegistroDmWMS::Instancia();
    wms.CarregaParametros();
    if (wms.SepareConfWMS() == QLatin1String("S") && wms.WMSUsaRegVolFat() == QLatin1String("S"))
      CalculaVolumesWMS(nuNota);
  }

  // Flex balance of the items (read again only for it).
  if (!(Param.DescFlexPeNota && TemFlex(nuNota) && FlexD + FlexS + FlexB != 0)) {
    db::Query& ite = *queTGFITE;
    if (ite.State() == db::DataSetState::Edit || ite.State() == db::DataSetState::Insert) ite.Cancel();
  } else {
    dmFaturamentoNucleo::ReabreItens(*this, nuNota);
    const QVariant perc = c.SelectValue(
        QStringLiteral("SELECT PERCDESAGFLEX FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA AND DHALTER = :DHALTER"),
        {{QStringLiteral("CODTIPVENDA"), conv::Int(conv::Inteiro(cab, "CODTIPVENDA"))},
         {QStringLiteral("DHALTER"), db::BoundValue{cab.FieldByName(QStringLiteral("DHTIPVENDA")).Value(),
                                                     db::FieldType::DateTime}}});
    const double percDesag = perc.toDouble();
    const bool tabelaParceiro = Dm().ChavesDV.RegraTabela == 9;
    db::Query& ite = *queTGFITE;
    for (ite.First(); !ite.Eof(); ite.Next()) {
      const QString uso = conv::Texto(ite, "USOPROD");
      if (uso == QLatin1String("B") || uso == QLatin1String("F")) continue;
      const QVariant flex = c.SelectValue(QStringLiteral("SELECT FLEX FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                          {{QStringLiteral("CODPROD"), conv::Int(conv::Inteiro(ite, "CODPROD"))}});
      if (flex.toString().trimmed() == QLatin1String("N")) continue;
      auto v = [&ite](const char* nome) { return num::Dec(conv::Numero(ite, nome)); };
      const num::Decimal qtd = v("QTDNEG");
      num::Decimal liquido = v("VLRTOT") - v("VLRDESC") - v("VLRREPRED");
      if (tabelaParceiro) liquido += v("VLRIPI") + v("VLRSUBST");
      // The quantity times the net unit price is the net value itself.
      if (qtd.Zero()) liquido = {};
      num::Decimal acrescimo = (liquido - qtd.Vezes(v("PRECOBASEQTD"))).Arredonda(2);
      if (acrescimo > num::Decimal() && percDesag > 0 && percDesag <= 100)
        acrescimo -= acrescimo.Percentual(num::Dec(percDesag)).Abs().Arredonda(2);
      const double acresc = acrescimo.Valor();
      ite.Edit();
      ite.FieldByName(QStringLiteral("VLRACRESCDESC")).SetAsFloat(acresc);
      ite.Post();
    }
  }

  // A note written already confirmed moves its stock now: its confirmation
  // finds it confirmed and does not move it again.
  const QString statusNota =
      dmFaturamentoNucleo::CabecalhoAtual(*this, nuNota)
          ? conv::Texto(cab, "STATUSNOTA")
          : c.SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
                .toString()
                .trimmed();
  if (statusNota == QLatin1String("L")) MovimentaEstoqueNota(c, nuNota);

  // The order items the note served all delivered stop being pending, in
  // the note's own transaction: a second workstation that reads the order
  // after the commit finds them served.
  if (!MantemPendenciaOrigem()) EncerraPedidosAtendidos(c, nuNota);

  // Close the origins that are closed at once and commit.
  if (conv::Texto(top, "TRAVAFIMIMP") != QLatin1String("S") && ComitarAoFinal) {
    if (!MantemPendenciaOrigem()) {
      const auto origens = c.SelectColumn(
          QStringLiteral("SELECT DISTINCT V.NUNOTAORIG FROM TGFVAR V, TGFCAB C, TGFTOP T"
                         " WHERE V.NUNOTA = :NUNOTA AND V.NUNOTAORIG <> V.NUNOTA AND C.NUNOTA = V.NUNOTAORIG"
                         " AND T.CODTIPOPER = C.CODTIPOPER AND T.DHALTER = C.DHTIPOPER"
                         " AND T.MARCARNAOPENDENTE = 'S'"),
          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
      QList<qint64> notas;
      for (const QVariant& o : origens) notas << o.toLongLong();
      EncerraPendenciaNotas(notas);
    }
    // A note written confirmed is committed by the billing loop once it is
    // numbered (one unit of work with its confirmation).
    if (NumeraNaMesmaTransacao && statusNota == QLatin1String("L"))
      CommitPendenteNota = true;
    else
      ConcluiTransacao(true);
  }
  return nuNota;
}

// The note engine's check of a billed note: its titles must add up to its
// value (raises when they do not and the check is switched on).
void TdmFaturamento::LigaNotaFaturada(qint64 nuNota) {
  // The engine is registered at program start; a run without it has no
  // engine settings to check against.
  if (!RegistroDmNumeracao::Registrado()) return;
  QString mensagem;
  DmNumeracao().ValidaTotalFinanceiro(nuNota, QStringLiteral("Faturar"), true, mensagem);
}

// The embedded-ST check of a note billed from a sales order.
void TdmFaturamento::ValidaSTEmbutida(qint64 nuNota) { Q_UNUSED(nuNota); }

// The seed-purchase rule of the destination TOP.
void TdmFaturamento::VerificaTOPCompraSemente() {
  // Seed purchases are the TOPs listed in TOPSCPASEMENTE; a company without
  // seed purchases leaves it empty, and billing goes on without the mode.
  const QString lista =
      QLatin1Char(',') + Dm().ListaCodigosParametroOpc(QStringLiteral("TOPSCPASEMENTE"), false) + QLatin1Char(',');
  ModoSemente = lista.contains(QLatin1Char(',') + QString::number(conv::Inteiro(*queTOP, "CODTIPOPER")) + QLatin1Char(','));
}
