// The header of a new note of billing: a copy of the origin header by
// column name over a fixed list of TGFCAB columns, corrected for the
// destination (partner and company, numbering, dates and hour, TOP and
// negotiation-type versions, series, pending flag and status), and the
// header prepared for billing to a recipient.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/paramComerciais.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {
namespace dmFaturamentoCabecalho {

// The test goes by column type, not by name: a weight or percentage stored as Float or BCD counts
// as a value too, while integers, dates and texts do not. The copy loop in CriaCabecalhoNota
// depends on this to decide what a complement note leaves out.
bool ValorMonetario(const db::Field& f) {
  return f.DataType() == db::FieldType::Float || f.DataType() == db::FieldType::BCD;
}


}  // namespace dmFaturamentoCabecalho
}  // namespace

// Takes the first non-zero CODNATPAD in plan order, lowest PRAZO first. The COALESCE to a space
// gives rows without TIPOEMP or TIPOPAR a fixed sort place. Returns 0 when the type has no such
// row, and PreparaCabecalhoNota writes that 0 into CODNAT as it is.
qint64 NaturezaDoTipoNegociacao(db::Connection& dba, qint64 codTipVenda) {
  const QVariantList naturezas = dba.SelectColumn(
      QStringLiteral("SELECT CODNATPAD FROM TGFPPG WHERE CODTIPVENDA = :CODTIPVENDA AND CODNATPAD <> 0"
                     " ORDER BY PRAZO, COALESCE(TIPOEMP, ' '), CODEMP, COALESCE(TIPOPAR, ' '), CODPARC"),
      {{QStringLiteral("CODTIPVENDA"), conv::Int(codTipVenda)}});
  return naturezas.isEmpty() ? 0 : naturezas.first().toLongLong();
}

// Built once, on the first call, and shared by reference afterwards. Every name must exist both in
// the origin query and in the header query, because CriaCabecalhoNota throws on the first one it
// cannot find; a column added here has to be added to both.
const QStringList& TdmFaturamento::ColunasCabecalho() {
  static const QStringList colunas = {
      QStringLiteral("NUNOTA"), QStringLiteral("CODEMP"), QStringLiteral("CODTIPOPER"), QStringLiteral("DHTIPOPER"),
      QStringLiteral("CODMODDOCNOTA"), QStringLiteral("TIPMOV"), QStringLiteral("CODEMPNEGOC"),
      QStringLiteral("CODPARC"), QStringLiteral("CODPARCREMETENTE"), QStringLiteral("CODPARCCONSIGNATARIO"),
      QStringLiteral("CODPARCDEST"), QStringLiteral("CODFUNC"), QStringLiteral("NUMOS"), QStringLiteral("STATUSNOTA"),
      QStringLiteral("STATUSNFE"), QStringLiteral("STATUSNFSE"), QStringLiteral("NUMNOTA"), QStringLiteral("SERIENOTA"),
      QStringLiteral("DTNEG"), QStringLiteral("DTENTSAI"), QStringLiteral("DTPREVENT"), QStringLiteral("VLRNOTA"),
      QStringLiteral("VLRDESCTOT"), QStringLiteral("VLRDESCTOTITEM"), QStringLiteral("VLRFRETE"),
      QStringLiteral("VLROUTROS"), QStringLiteral("VLRDESTAQUE"), QStringLiteral("CODNAT"), QStringLiteral("CODCENCUS"),
      QStringLiteral("CODPROJ"), QStringLiteral("CODVEND"), QStringLiteral("CODPARCTRANSP"),
      QStringLiteral("CODTIPVENDA"), QStringLiteral("CODUSUINC"), QStringLiteral("PLACA"), QStringLiteral("OBSERVACAO"),
      QStringLiteral("DTMOV"), QStringLiteral("PENDENTE"), QStringLiteral("VLRINSS"), QStringLiteral("VLRIRF"),
      QStringLiteral("VLRISS"), QStringLiteral("ISSRETIDO"), QStringLiteral("CODEMPFUNC"), QStringLiteral("CODCONTATO"),
      QStringLiteral("CODPARCREDESPACHO"), QStringLiteral("CODCID"), QStringLiteral("CODMOEDA"),
      QStringLiteral("DHTIPVENDA"), QStringLiteral("HRENTSAI"), QStringLiteral("DTFATUR"), QStringLiteral("DTVAL"),
      QStringLiteral("NUMCONTRATO"), QStringLiteral("ORDEMCARGA"), QStringLiteral("CODVEICULO"), QStringLiteral("QTDVOL"),
      QStringLiteral("VOLUME"), QStringLiteral("PESO"), QStringLiteral("VLRMERCADORIA"), QStringLiteral("NOTASCF"),
      QStringLiteral("LOCALCOLETA"), QStringLiteral("LOCALENTREGA"), QStringLiteral("VLRSEG"),
      QStringLiteral("ICMSFRETE"), QStringLiteral("BASEICMSFRETE"), QStringLiteral("TIPFRETE"), QStringLiteral("CIF_FOB"),
      QStringLiteral("VLREMB"), QStringLiteral("IPIEMB"), QStringLiteral("TIPIPIEMB"), QStringLiteral("VLRICMSEMB"),
      QStringLiteral("VLRICMSSEG"), QStringLiteral("VLRVENDOR"), QStringLiteral("VLRJURO"), QStringLiteral("VLRDESCSERV"),
      QStringLiteral("PERCDESC"), QStringLiteral("COMISSAO"), QStringLiteral("COMGER"), QStringLiteral("IRFRETIDO"),
      QStringLiteral("VLRREPREDTOT"), QStringLiteral("BASEICMS"), QStringLiteral("VLRICMS"),
      QStringLiteral("BASESUBSTIT"), QStringLiteral("VLRSUBST"), QStringLiteral("BASEIPI"), QStringLiteral("VLRIPI"),
      QStringLiteral("BASEISS"), QStringLiteral("BASEINSS"), QStringLiteral("BASEPIS"), QStringLiteral("VLRPIS"),
      QStringLiteral("BASECOFINS"), QStringLiteral("VLRCOFINS"), QStringLiteral("BASEIRF"), QStringLiteral("BASECSSL"),
      QStringLiteral("VLRCSSL"), QStringLiteral("CODOBSPADRAO"), QStringLiteral("NULOTENFSE"), QStringLiteral("NUMNFSE"),
      QStringLiteral("TPEMISNFSE"), QStringLiteral("NURD8"), QStringLiteral("NUTRANSF"), QStringLiteral("NUMCOTACAO"),
      QStringLiteral("CODUSUCOMPRADOR"), QStringLiteral("AGRUPBOL"), QStringLiteral("CODUSU"), QStringLiteral("APROVADO"),
      QStringLiteral("HRMOV"), QStringLiteral("VLRINDENIZ"), QStringLiteral("VLRINDENIZDIST"),
      QStringLiteral("NUMALEATORIO"), QStringLiteral("TPEMISNFE"), QStringLiteral("NUMRECEB"),
      QStringLiteral("NULOTENFE"), QStringLiteral("CHAVENFE"), QStringLiteral("FRETEVLRNEGOC"),
      QStringLiteral("FRETEVLRBRUTO"), QStringLiteral("PRZMED"), QStringLiteral("DTREF2"), QStringLiteral("DTREF3"),
      QStringLiteral("ALIQIRF"), QStringLiteral("BASESUBSTSEMRED"), QStringLiteral("DANFE"), QStringLiteral("NUMPROTOC"),
      QStringLiteral("DHPROTOC"), QStringLiteral("NUMREGDPEC"), QStringLiteral("DHREGDPEC"), QStringLiteral("CODMAQ"),
      QStringLiteral("NUNOTAPEDFRET"), QStringLiteral("NUREM"), QStringLiteral("NROREDZ"), QStringLiteral("NUMPEDIDO"),
      QStringLiteral("NUMPEDIDO2"), QStringLiteral("TPAMBNFE"), QStringLiteral("ORDEMCARGAANT"),
      QStringLiteral("VLRMOEDA")};
  return colunas;
}

void TdmFaturamento::FechaDadosNota() {
  // CriaCabecalhoNota counts on both being closed here, since it then sets the NUNOTA parameter
  // and opens the header again.
  queTGFITE->Close();
  queTGFCAB->Close();
}

// Turns the transfer flag or the current options into a destination letter. An empty letter
// becomes one space, which the main overload trims and treats as no letter; the 0 passed as
// negotiation type means that none was asked for.
void TdmFaturamento::CriaCabecalhoNota(bool transferencia) {
  QString letra = transferencia ? QStringLiteral("T") : OpcoesAtuais.TipoDestino;
  if (letra.isEmpty()) letra = QStringLiteral(" ");
  CriaCabecalhoNota(letra, 0);
}

// Swaps the two companies when a sale is billed item by item into a purchase: CODEMP 1 with
// CODEMPNEGOC 3 becomes 3 with 1. The TIPMOV tested must still be the one copied from the origin,
// so the call has to come before step 10 overwrites it with the destination's.
void TdmFaturamento::TrocaEmpresaNegociacao(const QString& tipoDestino) {
  db::DataSet& c = *queTGFCAB;
  EmpresasTrocadas = false;
  if (!(ItemAItem && tipoDestino == QLatin1String("C") && conv::Texto(c, "TIPMOV") == QLatin1String("V"))) return;
  const qint64 emp = conv::Inteiro(c, "CODEMP"), negoc = conv::Inteiro(c, "CODEMPNEGOC");
  if (emp == negoc) return;
  conv::Campo(c, "CODEMP").SetAsInteger(negoc);
  conv::Campo(c, "CODEMPNEGOC").SetAsInteger(emp);
  // The loading order was copied along with the former company, so it is dropped once the company
  // changes.
  conv::Campo(c, "ORDEMCARGA").Clear();
  EmpresasTrocadas = true;
}

TDateTime TdmFaturamento::VersaoTipoNegociacao(qint64 codTipVenda, TDateTime data) {
  db::Query& q = *queDataTPV;
  // The open query serves as a one-entry cache: it is run again only when the type or the moment
  // differs from its current parameters. Consecutive notes with the same type and moment therefore
  // share one read.
  if (!(q.Active() && q.ParamByName(QStringLiteral("CODTIPVENDA")).AsInteger() == codTipVenda &&
        q.ParamByName(QStringLiteral("DHALTER")).AsDateTime() == data)) {
    q.Close();
    q.ParamByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(codTipVenda);
    q.ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(data);
    q.Open();
  }
  // Type 0 without a row gets a fixed early date, so a transfer still has a filled DHTIPVENDA. Any
  // other type without a row returns 0, which callers take as "no version" and turn into a null
  // column.
  if (q.RecordCount() == 0) return codTipVenda == 0 ? os::EncodeDate(1998, 1, 1) : 0;
  return conv::Campo(q, "DHALTER").AsDateTime();
}

// Builds the header in queTGFCAB from the origin in quePesqCAB and the destination TOP in queTOP,
// both of which must already be on their record. The steps overwrite each other's columns, so
// their order decides which source wins. The record is appended but not posted here.
void TdmFaturamento::CriaCabecalhoNota(const QString& tipoDestino, qint64 codTipVenda) {
  TDmTSI& dm = Dm();
  InstalaRegrasNota();
  db::DataSet& o = *quePesqCAB;
  db::DataSet& top = *queTOP;
  const bool letraEmBranco = tipoDestino.trimmed().isEmpty();

  // A new note: its items count from 1, against empty key lists, and the
  // billing mark is asked for again.
  ContadorItens = 0;
  ItensDistintos.clear();
  ServicosDistintos.clear();
  MarcaFaturandoChamada = false;

  // 1-3: taxes not computed yet; a coupon series after the day's reduction
  // is refused; the partner of the note.
  ImpostosCalculados = false;
  // Checked only for letter V with series CF when the TOP is not itself a coupon TOP. The company
  // comes from the origin, as the new header does not exist yet.
  if (tipoDestino == QLatin1String("V") && conv::Texto(top, "CUPOMFISCAL") != QLatin1String("S") &&
      SerieDestino() == QLatin1String("CF"))
    dm.ValidaCupomAposReducaoZ(static_cast<int>(conv::Inteiro(o, "CODEMP")));
  qint64 codParc = conv::Inteiro(o, "CODPARC");
  VlrNotaOrigemRemessa = 0;
  // A shipment brings its own partner. The origin's total is remembered only in this case and
  // stays 0 in the others.
  if (RemessaAtual) {
    codParc = RemessaAtual->CodParc;
    VlrNotaOrigemRemessa = conv::Campo(o, "VLRNOTA").AsFloat();
  }
  queTGFPAR->Close();
  queTGFPAR->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  queTGFPAR->Open();

  // 4: the copy, by column name; a complement note starts without values.
  FechaDadosNota();
  db::Query& c = *queTGFCAB;
  // Number 0 stands for the note that does not exist yet; the query is opened just to have a
  // dataset to append to.
  c.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(0);
  c.Open();
  c.Append();
  const bool complemento = conv::Texto(top, "COMPLEMENTO") == QLatin1String("S");
  for (const QString& coluna : ColunasCabecalho()) {
    db::Field* origem = o.FindField(coluna);
    db::Field* destino = c.FindField(coluna);
    // A missing column stops the billing with its name, rather than leaving a field of the new
    // note silently empty.
    if (!origem || !destino)
      throw Exception(QStringLiteral("Coluna %1 do cabeçalho de origem não pode ser copiada.").arg(coluna));
    // Skipped fields stay as Append left them; later steps may still write some of them, such as
    // the discount totals in step 24.
    if (complemento && dmFaturamentoCabecalho::ValorMonetario(*destino)) continue;
    try {
      destino->SetValue(origem->Value());
    } catch (const std::exception& e) {
      throw Exception(QStringLiteral("Coluna %1 do cabeçalho de origem não pode ser copiada: %2")
                          .arg(coluna, QString::fromUtf8(e.what())));
    }
  }

  // 5: what belongs to the origin document alone.
  const TDateTime diaFaturamento = os::DateOf(DataFaturamento());
  // Keys, protocols and statuses of the origin's electronic document identify that document only;
  // carried over, they would make the new note look already transmitted. They become null, not
  // zero.
  for (const char* n : {"NUNOTA", "DANFE", "CHAVENFE", "NUMALEATORIO", "NUMPROTOC", "DHPROTOC", "NULOTENFE", "STATUSNFE",
                        "TPEMISNFE", "NUMREGDPEC", "DHREGDPEC", "CODMAQ", "NUNOTAPEDFRET"})
    conv::Campo(c, n).Clear();
  // The delivery forecast survives only when the origin was negotiated on the billing day:
  // negotiated on the 10th and billed on the 12th, it is cleared. This must run before step 9 sets
  // DTNEG to the billing day, or the dates would always match.
  if (conv::Campo(c, "DTNEG").IsNull() || os::DateOf(conv::Campo(c, "DTNEG").AsDateTime()) != diaFaturamento) conv::Campo(c, "DTPREVENT").Clear();
  // NUREM is emptied for every note, and step 7 fills it again for a shipment only.
  for (const char* n : {"NUMNFSE", "TPEMISNFSE", "NULOTENFSE", "STATUSNFSE", "NUREM"}) conv::Campo(c, n).Clear();
  conv::Campo(c, "NROREDZ").SetAsInteger(0);
  conv::Campo(c, "APROVADO").SetAsString(QStringLiteral("N"));
  for (const char* n : {"NUMPEDIDO", "NUMPEDIDO2", "TPAMBNFE", "ORDEMCARGAANT"}) conv::Campo(c, n).Clear();

  // 6: the natural-operation default of returns.
  if (tipoDestino == QLatin1String("D")) {
    const qint64 natPadDev = dm.ParamInteiro(QStringLiteral("NATPADDEV"));
    // Parameter value 0 keeps the copied CODNAT. A shipment with its own CodNat still overrides
    // this in step 7.
    if (natPadDev != 0) conv::Campo(c, "CODNAT").SetAsInteger(natPadDev);
  }

  // 7: partner and company.
  qint64 tipoVenda = codTipVenda;
  // Three exclusive cases: a shipment, a group by partner, or an ordinary note. In the shipment, a
  // zero company, nature, cost centre, project or negotiation type means "keep the origin's".
  if (RemessaAtual) {
    const TRemessaCabecalho& r = *RemessaAtual;
    conv::Campo(c, "CODPARC").SetAsInteger(r.CodParc);
    if (r.CodEmp != 0) {
      conv::Campo(c, "CODEMP").SetAsInteger(r.CodEmp);
      conv::Campo(c, "CODEMPNEGOC").SetAsInteger(r.CodEmp);
    }
    if (r.CodNat != 0) conv::Campo(c, "CODNAT").SetAsInteger(r.CodNat);
    if (r.CodCenCus != 0) conv::Campo(c, "CODCENCUS").SetAsInteger(r.CodCenCus);
    if (r.CodProj != 0) conv::Campo(c, "CODPROJ").SetAsInteger(r.CodProj);
    if (r.CodTipVenda != 0) tipoVenda = r.CodTipVenda;
    // Has to precede step 9, which reads DataSaida() to fill DTENTSAI.
    DefineDataSaida(diaFaturamento);
    conv::Campo(c, "CODPARCDEST").SetAsInteger(0);
    // Links the new note back to the origin it was shipped from.
    conv::Campo(c, "NUREM").SetAsInteger(conv::Inteiro(o, "NUNOTA"));
    ZeraValoresCabecalho();
  } else if (Agrupamento == TAgrupamentoFat::PorParceiroDiv && GrupoAtual) {
    conv::Campo(c, "CODPARC").SetAsInteger(GrupoAtual->CodParc);
    const qint64 matriz =
        dm.dba
            .SelectValue(QStringLiteral("SELECT COALESCE(CODEMPMATRIZ, 0) FROM TSIEMP WHERE CODEMP = :CODEMP"),
                         {{QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(c, "CODEMP"))}})
            .toLongLong();
    // A company without a head office yields 0 and keeps its own code.
    if (matriz != 0) {
      conv::Campo(c, "CODEMP").SetAsInteger(matriz);
      conv::Campo(c, "CODEMPNEGOC").SetAsInteger(matriz);
    }
  } else {
    // The boleto company of a boleto group is applied by the caller once the
    // header exists (DeslocaEmpresaBoleto).
    TrocaEmpresaNegociacao(tipoDestino);
    db::DataSet& ot = *quePesqTOP;
    // For a return made with the origin TOP's separation TOP, the company moves up by 500: 12
    // becomes 512. The test below 500 keeps a company already in the upper range from being moved
    // again. CODEMP is read after the possible swap just above.
    if (Param.EditMPSomPreco && conv::Inteiro(ot, "CODTIPOPERSEPARACAO") == conv::Inteiro(top, "CODTIPOPER") &&
        conv::Texto(top, "TIPMOV") == QLatin1String("D") && conv::Texto(ot, "USOPRODSEPARACAO") == QLatin1String("S") &&
        conv::Inteiro(c, "CODEMP") < 500) {
      const qint64 emp = conv::Inteiro(c, "CODEMP") + 500;
      conv::Campo(c, "CODEMP").SetAsInteger(emp);
      conv::Campo(c, "CODEMPNEGOC").SetAsInteger(emp);
    }
  }

  // 8: numbering.
  const QString base = conv::Texto(top, "BASENUMERACAO");
  // Only a shipment under manual numbering keeps the copied number; otherwise it restarts at 0.
  // Steps 18 and 19 may still replace it.
  if (!(RemessaAtual && base == QLatin1String("S"))) conv::Campo(c, "NUMNOTA").SetAsInteger(0);

  // 9: dates and hour.
  conv::Campo(c, "DTNEG").SetAsDateTime(diaFaturamento);
  conv::Campo(c, "DTMOV").SetAsDateTime(diaFaturamento);
  // DTFATUR is only moved forward: a copied 5th billed on the 8th becomes the 8th, a copied 10th
  // stays, and null stays null.
  if (!conv::Campo(c, "DTFATUR").IsNull() && diaFaturamento > os::DateOf(conv::Campo(c, "DTFATUR").AsDateTime()))
    conv::Campo(c, "DTFATUR").SetAsDateTime(diaFaturamento);
  // A departure date of 0 means none was given, and the copied one remains. Either way the next
  // test raises a date earlier than the billing day to that day.
  if (DataSaida() != 0) conv::Campo(c, "DTENTSAI").SetAsDateTime(DataSaida());
  if (!conv::Campo(c, "DTENTSAI").IsNull() && os::DateOf(conv::Campo(c, "DTENTSAI").AsDateTime()) < diaFaturamento)
    conv::Campo(c, "DTENTSAI").SetAsDateTime(diaFaturamento);
  // Both sides are compared as full date and time, so an hour before DTENTSAI leaves the copied
  // HRENTSAI in place.
  if (HoraSaida() != 0 && !conv::Campo(c, "DTENTSAI").IsNull() && HoraSaida() >= conv::Campo(c, "DTENTSAI").AsDateTime())
    conv::Campo(c, "HRENTSAI").SetAsDateTime(HoraSaida());
  // The same fallback is used in PreparaCabecalhoNota, so both look up negotiation-type versions
  // at the same moment.
  const TDateTime momento = MomentoFaturamento != 0 ? MomentoFaturamento : DataReferencia;
  conv::Campo(c, "HRMOV").SetAsInteger(HoraToInt(momento));

  // 10: the destination TOP's version.
  conv::Campo(c, "CODTIPOPER").SetAsInteger(conv::Inteiro(top, "CODTIPOPER"));
  // The TOP is identified by code and version date together, so the two must come from the same
  // queTOP record.
  conv::Campo(c, "DHTIPOPER").SetAsDateTime(conv::Campo(top, "DHALTER").AsDateTime());
  conv::Campo(c, "TIPMOV").SetAsString(conv::Texto(top, "TIPMOV"));

  // 11: the negotiation type and its version at the billing moment.
  if (conv::Texto(top, "TIPMOV") == QLatin1String("T"))
    tipoVenda = 0;
  else if (Agrupamento == TAgrupamentoFat::PorParceiroDiv && Param.TpvParcDiv != 0)
    tipoVenda = Param.TpvParcDiv;
  else if (tipoVenda == 0)
    tipoVenda = conv::Inteiro(o, "CODTIPVENDA");
  // The order of choice is 0 for transfers, then the parameter for groups by partner, then the
  // shipment's or caller's type, and last the origin's. With no type given and 15 on the origin,
  // the result is 15.
  conv::Campo(c, "CODTIPVENDA").SetAsInteger(tipoVenda);
  const TDateTime versaoTPV = VersaoTipoNegociacao(tipoVenda, momento);
  if (versaoTPV != 0)
    conv::Campo(c, "DHTIPVENDA").SetAsDateTime(versaoTPV);
  else
    conv::Campo(c, "DHTIPVENDA").Clear();

  // 12-13: series and pending flag.
  conv::Campo(c, "SERIENOTA").SetAsString(conv::Texto(top, "CUPOMFISCAL") == QLatin1String("S") ? QStringLiteral("CF")
                                                                             : SerieDestino());
  conv::Campo(c, "PENDENTE").SetAsString(conv::Texto(top, "PENDENTE"));

  // 14: included confirmed, or open.
  const bool confirmada = conv::Texto(top, "NAOINCCONF") != QLatin1String("S") && !letraEmBranco &&
                          tipoDestino != QLatin1String("D") && OpcoesAtuais.Confirmar &&
                          conv::Texto(top, "EXIGELIB") != QLatin1String("S") && !Param.ValCortadas;
  if (confirmada) {
    if (base == QLatin1String("S")) conv::Recusa("Nota de numeração manual não pode ser incluída confirmada.");
    // Concerns only notes being confirmed with a footer discount and neither distribution
    // parameter on. The TOP and the company chosen in step 7 must both use NF-e before the refusal
    // applies; an open note with the same discount goes through.
    if (!Param.DistJDConf && !Param.DistDescNFe && conv::Campo(c, "VLRDESCTOT").AsFloat() > 0 &&
        TDmTSI::TOPUsaNFe(conv::Texto(top, "NFE"))) {
      const QVariant emp = dm.dba.SelectValue(
          QStringLiteral("SELECT NFE FROM TGFEMP WHERE CODEMP = :CODEMP"), {{QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(c, "CODEMP"))}});
      const qint64 versao = dm.dba
                                .SelectValue(QStringLiteral("SELECT COALESCE(VERSAONFE, 0) FROM TGFEMP WHERE CODEMP = :CODEMP"),
                                             {{QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(c, "CODEMP"))}})
                                .toLongLong();
      if (TDmTSI::EmpresaUsaNFe(emp.toString().trimmed()) && versao > 400)
        conv::Recusa("NFE 2.0 exige que o desconto do pé da nota seja distribuído entre os itens.\n"
               "Existe um parâmetro (DISTJDCONF ou DISTDESCNFE) que automatiza esta distribuição.");
    }
    conv::Campo(c, "STATUSNOTA").SetAsString(QStringLiteral("L"));
  } else {
    conv::Campo(c, "STATUSNOTA").SetAsString(QStringLiteral("A"));
  }
  // New items follow the header's status by default; this comes before step 15, which may replace
  // it with "X".
  StatusItensNovos = conv::Campo(c, "STATUSNOTA").AsString();

  // 15: the destination letter; items of a reserving origin stay apart.
  if (!letraEmBranco) {
    // The letter wins over the TOP's TIPMOV from step 10. PreparaCabecalhoNota reads the result to
    // choose between exit and entry suggestions.
    conv::Campo(c, "TIPMOV").SetAsString(tipoDestino);
    if (ReservaOrigem == QLatin1String("S")) StatusItensNovos = QStringLiteral("X");
  }

  // 16-18: user, taxes of a TOP that computes them, seed purchases,
  // billing to a recipient.
  conv::Campo(c, "CODUSU").SetAsInteger(dm.CodUsuLogado);
  if (conv::Texto(top, "CALCICMS") == QLatin1String("A")) {
    conv::Campo(c, "BASEICMS").SetAsFloat(0);
    conv::Campo(c, "VLRICMS").SetAsFloat(0);
  }
  // Saved before the recipient preparation, which overwrites DTENTSAI with DataSaida().
  if (ModoSemente) DtEntSaiSemente = conv::Campo(c, "DTENTSAI").AsDateTime();
  // Needs DTMOV, TIPMOV and CODTIPVENDA already settled, and must come before steps 19, 22 and 24,
  // which override the number, the nature and the discounts it writes.
  if (OpcoesAtuais.FaturaDestinatario) PreparaCabecalhoNota();

  // 19-21: check number, currency value, indemnity.
  if (SelecaoAtual.NuConf) conv::Campo(c, "NUMNOTA").SetAsInteger(*SelecaoAtual.NuConf);
  db::DataSet& ot = *quePesqTOP;
  if (conv::Texto(ot, "OBTERVLRMOEDAFAT") == QLatin1String("S") && conv::Inteiro(c, "CODMOEDA") != 0)
    conv::Campo(c, "VLRMOEDA").SetAsFloat(VlrMoeda);
  // The indemnity moves into the total: 1000 with 50 becomes 1050 with 0. Zeroing it keeps the
  // amount from being counted twice.
  if (conv::Inteiro(ot, "ATUALINDENIZ") == -1) {
    conv::Campo(c, "VLRNOTA").SetAsFloat(conv::Campo(c, "VLRNOTA").AsFloat() + conv::Campo(c, "VLRINDENIZ").AsFloat());
    conv::Campo(c, "VLRINDENIZ").SetAsFloat(0);
  }

  // 22: the model note of seed purchases.
  if (ModoSemente) {
    if (Param.ModeloCpaSement == 0) conv::Recusa("Parâmetro MODELOCPASEMENT não está configurado.");
    // This read only proves that the model note exists; the reads below turn a missing row and an
    // empty column alike into 0.
    const QVariantList modelo = dm.dba.SelectColumn(
        QStringLiteral("SELECT COALESCE(CODNAT, 0) FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
        {{QStringLiteral("NUNOTA"), conv::Int(Param.ModeloCpaSement)}});
    if (modelo.isEmpty()) conv::Recusa("Não foi encontrado a nota modelo informada no parâmetro MODELOCPASEMENT .");
    for (const char* n : {"CODNAT", "CODCENCUS", "CODPROJ"}) {
      // A column name cannot be a bound parameter, so it is placed into the text, always from the
      // fixed list above. A zero in the model keeps the value the header already has.
      const qint64 v =
          dm.dba
              .SelectValue(QStringLiteral("SELECT COALESCE(%1, 0) FROM TGFCAB WHERE NUNOTA = :NUNOTA").arg(QLatin1String(n)),
                           {{QStringLiteral("NUNOTA"), conv::Int(Param.ModeloCpaSement)}})
              .toLongLong();
      if (v != 0) conv::Campo(c, n).SetAsInteger(v);
    }
  }

  // 23: the billing company fixed by the caller.
  const bool spedFat = !dm.ParamTexto(QStringLiteral("TOPSPDSEMPFAT")).trimmed().isEmpty() ||
                       (dm.ParamLogico(QStringLiteral("HABFLV")).trimmed() == QLatin1String("S") &&
                        !dm.ParamTexto(QStringLiteral("TOPSPEDFATFLV")).trimmed().isEmpty());
  // As the last writer of both company columns, this overrides the shipment, head office, swap and
  // 500 shift of step 7.
  if (spedFat && CodEmpFaturamento != 0) {
    conv::Campo(c, "CODEMP").SetAsInteger(CodEmpFaturamento);
    conv::Campo(c, "CODEMPNEGOC").SetAsInteger(CodEmpFaturamento);
  }

  // 24: the discount totals of a coupon invoice.
  if (DescontosCupom) {
    conv::Campo(c, "VLRDESCTOTITEM").SetAsFloat(DescontosCupom->DescTotItem);
    conv::Campo(c, "VLRDESCTOT").SetAsFloat(DescontosCupom->DescTot);
    conv::Campo(c, "VLRDESCSERV").SetAsFloat(DescontosCupom->DescServ);
  }
}

// Writes 0 rather than null into discounts, freight, insurance, interest and packaging values.
// VLRNOTA and the tax totals outside freight and packaging are not in the list and keep what they
// have.
void TdmFaturamento::ZeraValoresCabecalho() {
  db::DataSet& c = *queTGFCAB;
  for (const char* n : {"VLRDESCSERV", "VLRDESCTOT", "VLRDESCTOTITEM", "PERCDESC", "VLRJURO", "VLRFRETE", "VLRVENDOR",
                        "VLRDESTAQUE", "VLRSEG", "VLRICMSSEG", "VLREMB", "VLRICMSEMB", "IPIEMB", "BASEICMSFRETE",
                        "ICMSFRETE"})
    conv::Campo(c, n).SetAsFloat(0);
}

// Rewrites a header already filled by CriaCabecalhoNota so that it is billed to the origin's
// recipient, starting by restoring the origin's number that step 8 reset.
void TdmFaturamento::PreparaCabecalhoNota() {
  TDmTSI& dm = Dm();
  db::DataSet& c = *queTGFCAB;
  db::DataSet& o = *quePesqCAB;
  conv::Campo(c, "NUMNOTA").SetAsInteger(conv::Inteiro(o, "NUMNOTA"));
  conv::Campo(c, "DTENTSAI").SetAsDateTime(DataSaida());
  // Replaces the billing day written in step 9. DTMOV still holds that day and passes it on to
  // DTFATUR in the next line.
  conv::Campo(c, "DTNEG").SetAsDateTime(DataSaida());
  conv::Campo(c, "DTFATUR").SetAsDateTime(conv::Campo(c, "DTMOV").AsDateTime());
  const qint64 dest = conv::Inteiro(o, "CODPARCDEST");
  // With origin partner 10 and recipient 25, the note goes to 25 and CODPARCDEST becomes 0. With
  // no recipient, or the partner itself as recipient, both columns stay untouched.
  if (dest != 0 && dest != conv::Inteiro(o, "CODPARC")) {
    conv::Campo(c, "CODPARC").SetAsInteger(dest);
    conv::Campo(c, "CODPARCDEST").SetAsInteger(0);
  }

  // The new partner's suggested negotiation type.
  const QString tip = conv::Texto(c, "TIPMOV");
  // Stays null for other movement types, such as transfers, which then keep the negotiation type
  // from step 11.
  const char* sugestao = nullptr;
  if (tip == QLatin1String("P") || tip == QLatin1String("D") || tip == QLatin1String("V"))
    sugestao = "SUGTIPNEGSAID";
  else if (tip == QLatin1String("O") || tip == QLatin1String("C") || tip == QLatin1String("E"))
    sugestao = "SUGTIPNEGENTR";
  if (sugestao) {
    const qint64 sug = dm.dba
                           .SelectValue(QStringLiteral("SELECT COALESCE(%1, 0) FROM TGFCPL WHERE CODPARC = :CODPARC")
                                            .arg(QLatin1String(sugestao)),
                                        {{QStringLiteral("CODPARC"), conv::Int(conv::Inteiro(c, "CODPARC"))}})
                           .toLongLong();
    // No suggestion, or one equal to the current type, leaves type and version alone. Otherwise
    // both change together, because DHTIPVENDA must belong to the type beside it.
    if (sug != 0 && sug != conv::Inteiro(c, "CODTIPVENDA")) {
      conv::Campo(c, "CODTIPVENDA").SetAsInteger(sug);
      const TDateTime versao = VersaoTipoNegociacao(sug, MomentoFaturamento != 0 ? MomentoFaturamento : DataReferencia);
      if (versao != 0)
        conv::Campo(c, "DHTIPVENDA").SetAsDateTime(versao);
      else
        conv::Campo(c, "DHTIPVENDA").Clear();
    }
  }

  // The natural operation of the negotiation type's plan, and the seller.
  conv::Campo(c, "CODNAT").SetAsInteger(NaturezaDoTipoNegociacao(dm.dba, conv::Inteiro(c, "CODTIPVENDA")));
  conv::Campo(c, "CODVEND").SetAsInteger(Vendedor());
  ZeraValoresCabecalho();
  // Clears the AD_ columns by prefix, in any letter case, so new ones need no change here. None of
  // them is in ColunasCabecalho, so nothing copied from the origin is lost.
  for (int i = 0; i < c.FieldCount(); ++i)
    if (c.Fields(i).FieldName().startsWith(QLatin1String("AD_"), Qt::CaseInsensitive)) c.Fields(i).Clear();
}
