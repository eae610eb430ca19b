// The rules every row of a billed note passes through: the header's
// before-post rule, and the new-record, before-post and after-post rules of
// its items, which turn a copy of the origin item into an item of the new
// note. Also the per-note item and service limits and the small item
// helpers of the billing core.
#include <QSet>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/security/dmRestTOP.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"

namespace {
namespace dmFaturamentoRegras {

// Clears the item's column when the table has it.
void Zera(db::DataSet& ds, const char* nome) {
  // Writes zero, not null, and passes over a column the table lacks, so callers can list optional
  // columns freely.
  if (db::Field* f = ds.FindField(QString::fromLatin1(nome))) f->SetAsFloat(0);
}
// Clears to null whatever the column's type, matching the prefix in upper or lower case.
void LimpaAD(db::DataSet& ds) {
  for (int i = 0; i < ds.FieldCount(); ++i)
    if (ds.Fields(i).FieldName().startsWith(QLatin1String("AD_"), Qt::CaseInsensitive)) ds.Fields(i).Clear();
}

// The note engine, made when no caller made it yet.
TdmNumeracaoMotor& Motor(TDmTSI& dm) {
  // Registration has to come before DmNumeracao() is asked for the engine. One that a caller has
  // already registered is kept.
  if (!RegistroDmNumeracao::Registrado()) RegistraDmNumeracaoMotor(dm);
  return DmNumeracao();
}

}  // namespace dmFaturamentoRegras
}  // namespace

// The handlers keep a pointer to this object, so the datasets must not fire them after it is gone.
// For an item they run in the order new record, before post, after post, and what the caller
// changes after the first is seen by the other two.
void TdmFaturamento::InstalaRegrasNota() {
  queTGFCAB->BeforePost = [this](db::DataSet&) { queTGFCABBeforePost(); };
  queTGFITE->OnNewRecord = [this](db::DataSet&) { queTGFITENewRecord(); };
  queTGFITE->BeforePost = [this](db::DataSet&) { queTGFITEBeforePost(); };
  queTGFITE->AfterPost = [this](db::DataSet&) { queTGFITEAfterPost(); };
}

void TdmFaturamento::LimparRowGuid(db::DataSet& ds) {
  TDmTSI& dm = Dm();
  // Acts only when SQL Server is the one flag set among the three databases.
  if (!dm.BancoSQLServer || dm.BancoOracle || dm.BancoInterbase) return;
  // Only an inserted row loses its rowguid. A new item may have received the origin's value
  // through the copy by column name, while an edited row must keep its own.
  if (ds.State() != db::DataSetState::Insert) return;
  if (db::Field* f = ds.FindField(QStringLiteral("rowguid"))) f->Clear();
}

// ---- the header ----------------------------------------------------------------------------

void TdmFaturamento::queTGFCABBeforePost() {
  db::DataSet& c = *queTGFCAB;
  LimparRowGuid(c);
  // For a complement TOP the remark is replaced, not extended: origin number 123 gives
  // "COMPLEMENTO NF: 123". The billing date then follows the negotiation date.
  if (conv::Texto(*queTOP, "COMPLEMENTO") == QLatin1String("S")) {
    conv::Campo(c, "OBSERVACAO").SetAsString(QStringLiteral("COMPLEMENTO NF: ") + conv::Campo(*quePesqCAB, "NUMNOTA").AsString());
    conv::Campo(c, "DTFATUR").SetValue(conv::Campo(c, "DTNEG").Value());
  }
  // The stamp is the billing's reference date, not the clock; the items use the same value, so
  // header and items agree.
  conv::Campo(c, "DTALTER").SetAsDateTime(DataReferencia);
  conv::Campo(c, "CODUSU").SetAsInteger(Dm().CodUsuLogado);
  conv::Campo(c, "CODUSUINC").SetAsInteger(Dm().CodUsuLogado);
  DmRestTOP().ValidaRestricoesTOP(static_cast<int>(conv::Inteiro(c, "CODTIPOPER")), conv::Inteiro(c, "CODPARC"),
                                  static_cast<int>(conv::Inteiro(c, "CODTIPVENDA")), static_cast<int>(conv::Inteiro(c, "CODEMP")),
                                  static_cast<int>(conv::Inteiro(c, "CODVEND")), Dm().CodUsuLogado, conv::Texto(c, "SERIENOTA"));
}

// ---- a new item ----------------------------------------------------------------------------

void TdmFaturamento::queTGFITENewRecord() {
  // Needs queSomaITE placed on the origin item, queTGFCAB holding the new header, and queTOP and
  // quePesqTOP holding the new and the origin operation. The order of the steps counts: the copy
  // comes first, the later steps overwrite parts of it, and several of them read what an earlier
  // one has just set.
  TDmTSI& dm = Dm();
  db::DataSet& i = *queTGFITE;
  db::DataSet& s = *queSomaITE;
  db::DataSet& c = *queTGFCAB;
  db::DataSet& top = *queTOP;
  const QString tipNota = conv::Texto(c, "TIPMOV");
  const QString tipOrigem = conv::Texto(*quePesqTOP, "TIPMOV");

  // 1: the origin item's columns of the same name.
  ++ContadorItens;
  // Quantities, prices and the rest come over by name. A column the origin query lacks keeps what
  // the new record started with, so a column added to both sides is carried with no change here,
  // and one that must not be carried has to be reset below.
  for (int k = 0; k < i.FieldCount(); ++k) {
    db::Field& d = i.Fields(k);
    if (db::Field* o = s.FindField(d.FieldName())) d.SetValue(o->Value());
  }
  const int codProd = static_cast<int>(conv::Inteiro(i, "CODPROD"));

  // 2-3: price table of returns; transgenic group.
  if (tipNota == QLatin1String("D")) conv::Campo(i, "NUTAB").Clear();
  if (db::Field* g = i.FindField(QStringLiteral("GRUPOTRANSG"))) {
    const QString atualTransg = conv::Texto(top, "ATUALTRANSG");
    // An empty value, "0" or "N" turns the rule off, and the group copied from the origin then
    // stays.
    if (!atualTransg.isEmpty() && atualTransg != QLatin1String("0") && atualTransg != QLatin1String("N")) {
      const qint64 grupoProd = CriarDmProd().GrupoTransg(codProd).toLongLong();
      if (g->IsNull() && grupoProd != 0)
        g->SetAsInteger(grupoProd);
      else
        g->Clear();
    }
  }

  // 4-6: key, tax code, CFOP.
  conv::Campo(i, "NUNOTA").SetAsInteger(conv::Inteiro(c, "NUNOTA"));
  // Replaces the origin's sequence that the copy brought. The counter goes up once for each new
  // record, so after item 4 the next one is 5, whatever number it had in the origin.
  conv::Campo(i, "SEQUENCIA").SetAsInteger(ContadorItens);
  const QString calcIcms = conv::Texto(top, "CALCICMS");
  // Unless CALCICMS is D or B the code is 0. With D or B the origin's code is kept, for example 20
  // stays 20, but 0 becomes null, and so does any code when a sale is turned into a purchase.
  if (calcIcms != QLatin1String("D") && calcIcms != QLatin1String("B"))
    conv::Campo(i, "CODTRIB").SetAsInteger(0);
  else if (conv::Inteiro(i, "CODTRIB") == 0 || (tipNota == QLatin1String("C") && tipOrigem == QLatin1String("V")))
    conv::Campo(i, "CODTRIB").Clear();
  conv::Campo(i, "CODCFO").SetAsInteger(0);

  // 7: company.
  const bool mantemEmpresa =
      Param.TopTransfIE &&
      ((tipNota == QLatin1String("D") && tipOrigem == QLatin1String("V")) ||
       (tipNota == QLatin1String("V") && tipOrigem == QLatin1String("P")) || conv::Inteiro(*quePesqCAB, "CODEMP") == conv::Inteiro(c, "CODEMP"));
  // The origin's company survives only with TopTransfIE on, and then for a return of a sale, a
  // sale from an order, or two notes of the same company. Otherwise the item takes the header's
  // company.
  if (!mantemEmpresa) conv::Campo(i, "CODEMP").SetAsInteger(conv::Inteiro(c, "CODEMP"));

  // 8-10: status, reserve, use.
  const bool statusX = StatusItensNovos == QLatin1String("X");
  // With StatusItensNovos at X the item is pending whatever the header says, and the stock step
  // below gives it a sign of 0 to match.
  conv::Campo(i, "STATUSNOTA").SetAsString(statusX ? QStringLiteral("P") : conv::Texto(c, "STATUSNOTA"));
  const QString atualEst = conv::Texto(top, "ATUALEST");
  conv::Campo(i, "RESERVA").SetAsString(atualEst == QLatin1String("R") ? QStringLiteral("S") : QStringLiteral("N"));
  if (Param.EditMPSomPreco && tipNota == QLatin1String("D") && conv::Texto(i, "USOPROD") == QLatin1String("D"))
    conv::Campo(i, "USOPROD").SetAsString(QStringLiteral("M"));
  if (Param.EditMPSomaExt && tipNota == QLatin1String("P") && conv::Texto(i, "USOPROD") == QLatin1String("D"))
    conv::Campo(i, "USOPROD").SetAsString(QStringLiteral("R"));
  // Read after the two rewrites above, because the stock sign depends on the final use: an item
  // that went from D to M in a return takes the raw-material sign unless it is reserved.
  const QString uso = conv::Texto(i, "USOPROD");
  const bool reserva = conv::Texto(i, "RESERVA") == QLatin1String("S");

  // 11-12: stock sign, deferred stock.
  if (statusX)
    conv::Campo(i, "ATUALESTOQUE").SetAsInteger(0);
  else if ((uso == QLatin1String("M") && !reserva) || (ParamComerciais.DescIndeniz && uso == QLatin1String("D")))
    conv::Campo(i, "ATUALESTOQUE").SetAsInteger(SinalEstoqueMPDestino);
  else
    conv::Campo(i, "ATUALESTOQUE").SetAsInteger(SinalEstoqueDestino);
  // Deferred stock: an item with status A and sign -1 becomes P with sign 0. Items with status L,
  // with no stock movement or only reserved are left alone. It has to follow the sign step, whose
  // result it tests and overwrites.
  if (conv::Texto(top, "ADIARATUALEST") == QLatin1String("S") && conv::Texto(i, "STATUSNOTA") != QLatin1String("L") &&
      conv::Inteiro(i, "ATUALESTOQUE") != 0 && !reserva) {
    conv::Campo(i, "STATUSNOTA").SetAsString(QStringLiteral("P"));
    conv::Campo(i, "ATUALESTOQUE").SetAsInteger(0);
  }

  // 13: stock of other parties.
  const QString estTerc = conv::Texto(top, "ATUALESTTERC");
  bool terceiros = false;
  if (estTerc != QLatin1String("N") && uso != QLatin1String("S") && conv::Texto(top, "COMPLEMENTO") != QLatin1String("S")) {
    // P and T mark the item with no look at the stock. Other values except N depend on the query
    // below. Services and complement notes never get this far.
    if (estTerc == QLatin1String("P") || estTerc == QLatin1String("T")) {
      terceiros = true;
    } else {
      // Only the existence of the row matters: a partner's row with zero stock still marks the
      // item. The company is the one settled in step 7, so this lookup cannot move above it.
      const QVariantList linha = dm.dba.SelectColumn(
          QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP"
                         " AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE AND CODPARC = :CODPARC"),
          {{QStringLiteral("CODPROD"), conv::Int(codProd)},
           {QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(i, "CODEMP"))},
           {QStringLiteral("CODLOCAL"), conv::Int(conv::Inteiro(i, "CODLOCALORIG"))},
           {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(conv::Campo(i, "CONTROLE").AsString()))},
           {QStringLiteral("CODPARC"), conv::Int(conv::Inteiro(c, "CODPARC"))}});
      terceiros = !linha.isEmpty();
    }
  }
  conv::Campo(i, "TERCEIROS").SetAsString(terceiros ? QStringLiteral("S") : QStringLiteral("N"));
  // The two columns go together: the TOP's value is written only when the item is marked, and N
  // otherwise.
  conv::Campo(i, "ATUALESTTERC").SetAsString(terceiros ? conv::Campo(top, "ATUALESTTERC").AsString() : QStringLiteral("N"));

  // 14: raw-material lots numbered by the engine.
  if (conv::Texto(top, "MPNUMAUTLOTE") == QLatin1String("S") && CriarDmProd().TipContEst(codProd) == QLatin1String("L") &&
      CriarDmProd().UsoProd(codProd) == QLatin1String("M")) {
    // With deferred stock no lot number is drawn yet and the control stays a single space, the
    // stored form of a blank lot. Only a TOP with N takes the next number from the engine now.
    if (conv::Texto(top, "ADIARATUALEST") != QLatin1String("N")) {
      conv::Campo(i, "CONTROLE").SetAsString(QStringLiteral(" "));
    } else {
      QString lote;
      dmFaturamentoRegras::Motor(dm).ProximoLoteMP(lote);
      conv::Campo(i, "CONTROLE").SetAsString(lote);
    }
  }

  // 15: pending, billing and what only the origin had.
  conv::Campo(i, "PENDENTE").SetAsString(conv::Texto(c, "PENDENTE"));
  conv::Campo(i, "FATURAR").SetAsString(QStringLiteral("S"));
  // These tell how far the origin item had been checked, delivered and so on. Left as copied, the
  // new item would start with the origin's progress.
  for (const char* n : {"QTDCONFERIDA", "QTDENTREGUE", "QTDWMS", "QTDFIXADA", "VLRTROCA"}) dmFaturamentoRegras::Zera(i, n);
  for (const char* n : {"NUMPEDIDO", "SEQPEDIDO", "NUMPEDIDO2", "SEQPEDIDO2", "SEQUENCIAFISCAL"}) conv::LimpaOpcional(i, n);

  // 16: purity of the lot.
  if (CriarDmProd().InfPureza(codProd) == QLatin1String("S") && i.FindField(QStringLiteral("PERCPUREZA"))) {
    db::Query q(nullptr, &dm.dba);
    q.SQL = {QStringLiteral("SELECT PERCPUREZA, PERCGERMIN FROM TGFEST"),
             QStringLiteral("WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE AND PERCPUREZA IS NOT NULL")};
    q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    // Uses the lot as step 14 left it, so a number drawn there is the one searched for, not the
    // origin's.
    q.ParamByName(QStringLiteral("CONTROLE")).SetAsString(conv::OuEspaco(conv::Campo(i, "CONTROLE").AsString()));
    q.Open();
    // When stock has no purity for this lot, the percentages copied from the origin stay.
    if (q.RecordCount() > 0) {
      conv::Campo(i, "PERCPUREZA").SetValue(conv::Campo(q, "PERCPUREZA").Value());
      conv::Campo(i, "PERCGERMIN").SetValue(conv::Campo(q, "PERCGERMIN").Value());
    }
  }

  // 17: purchase return of a Simples company to a partner outside it.
  if (tipNota == QLatin1String("E") && i.FindField(QStringLiteral("CSOSN")) && conv::Inteiro(i, "CSOSN") == 0 &&
      dmFaturamentoRegras::Motor(dm).EmpresaSimplesNacional(static_cast<int>(conv::Inteiro(c, "CODEMP")))) {
    const QString simples = dm.dba
                                .SelectValue(QStringLiteral("SELECT SIMPLES FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                             {{QStringLiteral("CODPARC"), conv::Int(conv::Inteiro(c, "CODPARC"))}})
                                .toString()
                                .trimmed();
    // Only an explicit N changes the code; a partner with no row or a blank flag keeps the 0.
    if (simples == QLatin1String("N")) conv::Campo(i, "CSOSN").SetAsInteger(400);
  }

  // 18.
  conv::Campo(i, "STATUSLOTE").SetAsString(QStringLiteral("N"));
}

// ---- before an item is written ---------------------------------------------------------

void TdmFaturamento::queTGFITEBeforePost() {
  // Runs for inserts and edits alike. The unit is settled first because the cubic measure is
  // worked out from it, and the restrictions come last.
  TDmTSI& dm = Dm();
  db::DataSet& i = *queTGFITE;
  db::DataSet& c = *queTGFCAB;
  TdmProd& prod = CriarDmProd();
  LimparRowGuid(i);
  const int codProd = static_cast<int>(conv::Inteiro(i, "CODPROD"));
  // Kept as the product has it for writing to the item, and trimmed only for the comparisons.
  const QString unidProduto = prod.CodVol(codProd);

  // 2: the product's own unit.
  if (Param.UsarUnidPadNFe && conv::Texto(i, "CODVOL") != unidProduto.trimmed()) conv::Campo(i, "CODVOL").SetAsString(unidProduto);

  // 3: cubic measure.
  const QString unid = conv::Texto(i, "CODVOL");
  const double qtd = conv::Numero(i, "QTDNEG");
  if (unid != unidProduto.trimmed()) {
    const QString controle = conv::OuEspaco(conv::Campo(i, "CONTROLE").AsString());
    // With no alternative volume for this unit and lot, M3 is left as it was.
    if (auto alt = DmEst().LocalizaVolumeAlternativo(codProd, unid, controle)) {
      double base = 0;
      // Turns the quantity into the product's own unit. With D it multiplies: 5 boxes of 12 give
      // 60. Otherwise it divides: 5 with a factor of 2 gives 2.5. A factor of 0 gives 0 instead of
      // a division by zero.
      if (alt->DivideMultiplica.trimmed() == QLatin1String("D"))
        base = Arredonda(qtd * alt->Quantidade, 4);
      else
        base = alt->Quantidade != 0 ? Arredonda(qtd / alt->Quantidade, 4) : 0;
      // When the unit is one of these two parameters, the converted quantity is itself the measure
      // and needs no further factor.
      if (unid == Param.UnidAlternM3.trimmed() || unid == Param.UnidAlternM2.trimmed()) {
        conv::Campo(i, "M3").SetAsFloat(base);
      } else {
        // The row of the exact lot is sorted before the general one with a blank or null lot. With
        // no row the factor is 0 and so is M3; with 0.02 and a base of 60 it is 1.2.
        const double m3 = dm.dba
                              .SelectValue(QStringLiteral("SELECT COALESCE(M3, 0) FROM TGFVOA WHERE CODPROD = :CODPROD"
                                                          " AND CODVOL = :CODVOL AND (CONTROLE = :CONTROLE OR"
                                                          " CONTROLE = ' ' OR CONTROLE IS NULL)"
                                                          " ORDER BY CASE WHEN CONTROLE = :CONTROLE THEN 0 ELSE 1 END"),
                                           {{QStringLiteral("CODPROD"), conv::Int(codProd)},
                                            {QStringLiteral("CODVOL"), conv::Txt(unid)},
                                            {QStringLiteral("CONTROLE"), conv::Txt(controle)}})
                              .toDouble();
        conv::Campo(i, "M3").SetAsFloat(base * m3);
      }
    }
  } else {
    // In the product's own unit no conversion is needed: 10 pieces of 0.05 give 0.5.
    conv::Campo(i, "M3").SetAsFloat(qtd * prod.M3(codProd));
  }

  // 4-5: swap location; recipient billing keeps no additional column.
  if (EmpresasTrocadas && ParamComerciais.UtilizaLocal) conv::Campo(i, "CODLOCALORIG").SetAsInteger(LocalTroca);
  if (OpcoesAtuais.FaturaDestinatario) dmFaturamentoRegras::LimpaAD(i);

  // 6: discounts of the flexible scheme.
  const double acrescDesc = conv::Numero(i, "VLRACRESCDESC");
  // A discount is the negative side of this column; zero and surcharges skip the whole step.
  if (acrescDesc < 0) {
    if (!ModoCopia) {
      // The procedure runs for the first discounted item, and the flag spares the following ones.
      // The flag is set after the call, so if the call throws, the next item tries again.
      if (!MarcaFaturandoChamada) {
        db::StoredProc stp(nullptr, &dm.dba);
        stp.StoredProcName = QStringLiteral("STP_SET_FATURANDO");
        stp.Params.CreateParam(QStringLiteral("FATURANDO"), db::FieldType::String).SetAsString(QStringLiteral("S"));
        stp.ExecProc();
        MarcaFaturandoChamada = true;
      }
    } else {
      // A copy does not call the procedure; it compares the discount with the balances here and
      // refuses the item before it is written.
      db::Query v(nullptr, &dm.dba);
      v.SQL = {QStringLiteral("SELECT COALESCE(SALDODISP, 0) AS SALDODISP, GRUPORETENCAO FROM TGFVEN"),
               QStringLiteral("WHERE CODVEND = :CODVEND")};
      v.ParamByName(QStringLiteral("CODVEND")).SetAsInteger(conv::Inteiro(c, "CODVEND"));
      v.Open();
      // An unknown seller counts as balance 0 with no group, so any discount is refused.
      const double saldoVend = v.RecordCount() > 0 ? conv::Numero(v, "SALDODISP") : 0;
      const QString grupo = v.RecordCount() > 0 ? conv::Texto(v, "GRUPORETENCAO") : QString();
      const double saldoParc = dm.dba
                                   .SelectValue(QStringLiteral("SELECT COALESCE(SALDODISP, 0) FROM TGFPAR"
                                                               " WHERE CODPARC = :CODPARC"),
                                                {{QStringLiteral("CODPARC"), conv::Int(conv::Inteiro(c, "CODPARC"))}})
                                   .toDouble();
      // Turned positive to compare with the balances: -50 becomes 50, which a balance of 50 covers
      // and one of 40 does not.
      const double desconto = std::fabs(acrescDesc);
      if (grupo != QLatin1String("PARCEIRO") && desconto > saldoVend)
        throw Exception(QString::fromUtf8("O Valor do Desconto Excedeu o Saldo Disponível do Vendedor."));
      // In the PARCEIRO group the seller's balance is not looked at. The partner's balance is the
      // limit, and DescFlexPeNota lifts that check too.
      if (grupo == QLatin1String("PARCEIRO") && !Param.DescFlexPeNota && desconto > saldoParc)
        throw Exception(QString::fromUtf8("O Valor do Desconto Excedeu o Saldo Disponível do Parceiro."));
    }
  }

  // 7: the partner's billing unit.
  if (!Param.CodVolProib.isEmpty()) {
    // CodVolProib serves only as the switch here; its content is not compared with anything.
    const QString volFat = dm.dba
                               .SelectValue(QStringLiteral("SELECT CODVOLFAT FROM TGFCPL WHERE CODPARC = :CODPARC"),
                                            {{QStringLiteral("CODPARC"), conv::Int(conv::Inteiro(c, "CODPARC"))}})
                               .toString()
                               .trimmed();
    // The unit changes only if the product has the partner's unit as an alternative for this lot.
    // TemVolumeAlternativo answers false for the product's own unit, so that one is never put in
    // here.
    if (!volFat.isEmpty() && volFat != conv::Texto(i, "CODVOL") &&
        TemVolumeAlternativo(codProd, volFat, conv::OuEspaco(conv::Campo(i, "CONTROLE").AsString())))
      conv::Campo(i, "CODVOL").SetAsString(volFat);
  }

  // 8-9: who and when; the TOP's item restrictions.
  conv::Campo(i, "DTALTER").SetAsDateTime(DataReferencia);
  conv::Campo(i, "CODUSU").SetAsInteger(dm.CodUsuLogado);
  // Leaves before the TOP's item check, so such items are not tested against it. A step added
  // below this line would not run for them either.
  if (Param.InibeSelecUsoPD && conv::Texto(i, "USOPROD") == QLatin1String("D")) return;
  DmRestTOP().ValidaRestricoesTOPItem(static_cast<int>(conv::Inteiro(c, "CODTIPOPER")), codProd, prod.CodGrupoProd(codProd),
                                      conv::Inteiro(i, "CODLOCALORIG"));
}

// ---- after an item was written ---------------------------------------------------------

void TdmFaturamento::queTGFITEAfterPost() {
  // Works directly on the database, so it has to run once the item's row is there. It reads the
  // item as posted, after all the changes made before the post.
  TDmTSI& dm = Dm();
  db::DataSet& i = *queTGFITE;
  const int codProd = static_cast<int>(conv::Inteiro(i, "CODPROD"));
  const QString controle = conv::Campo(i, "CONTROLE").AsString();

  // 1: the entry side of a transfer follows the origin's entry side.
  db::DataSet& s = *queSomaITE;
  // The origin query may be open without these two columns, and then there is no single origin row
  // whose entry side could be looked up.
  if ((ItemAItem || ModoCopia || conv::Texto(*quePesqTOP, "TIPMOV") == QLatin1String("T")) && s.Active() &&
      s.FindField(QStringLiteral("NUNOTA")) && s.FindField(QStringLiteral("SEQUENCIA"))) {
    db::Query e(nullptr, &dm.dba);
    e.SQL = {QStringLiteral("SELECT CODLOCALORIG, CONTROLE FROM TGFITE"),
             QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")};
    e.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(conv::Inteiro(s, "NUNOTA"));
    // The entry side of a transfer is stored under the negated sequence: for origin item 3 it is
    // row -3 of the same note.
    e.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(-conv::Inteiro(s, "SEQUENCIA"));
    e.Open();
    // Writes only when the entry side differs from the item just posted. If origin row -3 is at
    // location 20 and new item 1 at location 10, row -1 of the new note gets 20. If the new note
    // has no such row, the update changes nothing.
    if (e.RecordCount() > 0 &&
        (conv::Inteiro(e, "CODLOCALORIG") != conv::Inteiro(i, "CODLOCALORIG") || conv::Texto(e, "CONTROLE") != controle.trimmed())) {
      dm.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET CODLOCALORIG = :CODLOCALORIG, CONTROLE = :CONTROLE"
                                    " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                     {{QStringLiteral("CODLOCALORIG"), conv::Int(conv::Inteiro(e, "CODLOCALORIG"))},
                      {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(conv::Campo(e, "CONTROLE").AsString()))},
                      {QStringLiteral("NUNOTA"), conv::Int(conv::Inteiro(i, "NUNOTA"))},
                      {QStringLiteral("SEQUENCIA"), conv::Int(-conv::Inteiro(i, "SEQUENCIA"))}});
    }
  }

  // 2: lot validity in stock.
  if (ItemAItem && Param.LoteAutCent && LoteAtribuido) {
    // The latest validity known for the lot is used. When stock has none, 0 is passed on and the
    // lot is still created.
    const QVariant dtVal = dm.dba.SelectValue(
        QStringLiteral("SELECT MAX(DTVAL) FROM TGFEST WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE"),
        {{QStringLiteral("CODPROD"), conv::Int(codProd)}, {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(controle))}});
    // The creation is a hook that may be unset; without it no stock row is made.
    if (CriaLoteEstoque)
      CriaLoteEstoque(codProd, static_cast<int>(conv::Inteiro(i, "CODLOCALORIG")),
                      dtVal.isNull() ? 0 : os::FromQDateTime(dtVal.toDateTime()), controle,
                      static_cast<int>(conv::Inteiro(i, "CODEMP")));
    // The mark is good for one item and is dropped even when the hook is unset. Left on, the next
    // item would pass as having an assigned lot.
    LoteAtribuido = false;
  } else if (ItemAItem && Param.UsaCanalVenda && CriarDmProd().TipContEst(codProd) == QLatin1String("L") &&
             !controle.trimmed().isEmpty()) {
    // Unlike the branch above, this one looks only at stock with partner 0 and creates nothing
    // when no validity date is found.
    const QVariant dtVal = dm.dba.SelectValue(
        QStringLiteral("SELECT MAX(DTVAL) FROM TGFEST WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE"
                       " AND CODPARC = 0 AND DTVAL IS NOT NULL"),
        {{QStringLiteral("CODPROD"), conv::Int(codProd)}, {QStringLiteral("CONTROLE"), conv::Txt(controle)}});
    if (!dtVal.isNull() && CriaLoteEstoque)
      CriaLoteEstoque(codProd, static_cast<int>(conv::Inteiro(i, "CODLOCALORIG")), os::FromQDateTime(dtVal.toDateTime()),
                      controle, static_cast<int>(conv::Inteiro(i, "CODEMP")));
  }

  // 3: purity of the lot from a seed purchase.
  if (ModoSemente && i.FindField(QStringLiteral("PERCPUREZA")))
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFEST SET PERCPUREZA = :PERCPUREZA, PERCGERMIN = :PERCGERMIN"
                                  " WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE"),
                   {{QStringLiteral("PERCPUREZA"), {conv::Campo(i, "PERCPUREZA").Value(), db::FieldType::Float}},
                    {QStringLiteral("PERCGERMIN"), {conv::Campo(i, "PERCGERMIN").Value(), db::FieldType::Float}},
                    {QStringLiteral("CODPROD"), conv::Int(codProd)},
                    {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(controle))}});
}

// ---- the per-note item limit -----------------------------------------------------------

bool TdmFaturamento::ChaveAgrupamentoItem(QString& chave, bool& notaCheia) {
  // Returns true when the current origin item still fits in the note and false when it would pass
  // the limit, which also sets notaCheia. The key comes back empty for items that do not count
  // towards a limit.
  db::DataSet& s = *queSomaITE;
  chave.clear();
  const QString uso = conv::Texto(s, "USOPROD");
  if (ParamComerciais.DescIndeniz && uso == QLatin1String("D")) {
    // An item whose discount equals its whole total takes no place in the note.
    const double desc = conv::Numero(s, "VLRDESC");
    if (desc != 0 && desc == conv::Numero(s, "VLRTOT")) return true;
  }
  // Gift items take no place either, but only until the note is full; after that they go through
  // the count like the others.
  if (Param.TopBrinde != 0 && uso == QLatin1String("D") && !notaCheia) return true;

  const bool servico = uso == QLatin1String("S");
  const int limite = servico ? LimiteServicos : LimiteItens;
  // A limit below 1 means none: nothing is counted and the key stays empty.
  if (limite < 1) return true;
  QStringList& lista = servico ? ServicosDistintos : ItensDistintos;
  const qint64 codProd = conv::Inteiro(s, "CODPROD");
  // The fixed width keeps joined numbers apart: unpadded, note 1 with item 23 and note 12 with
  // item 3 would both read 123. Here 12 becomes 000000012, and a number longer than nine digits is
  // not cut.
  auto nove = [](qint64 v) { return QStringLiteral("%1").arg(v, 9, 10, QLatin1Char('0')); };
  // The key decides which origin rows share a place. Services and divided partners share by
  // product. Without AgrupaControle, or when billing the recipient, each origin item takes its own
  // place. Otherwise product and unit price count together: product 12 at 3.5 gives 0000000123.5.
  if (servico)
    chave = QString::number(codProd);
  else if (AgruparParceiroDiv)
    chave = nove(codProd);
  else if (!Param.AgrupaControle || OpcoesAtuais.FaturaDestinatario)
    chave = nove(conv::Inteiro(s, "NUNOTA")) + nove(conv::Inteiro(s, "SEQUENCIA"));
  else
    chave = nove(codProd) + QString::number(conv::Numero(s, "VLRUNIT"), 'g', 15);
  // The key goes in before the size is tested. With a limit of 2 and A and B listed, another A
  // fits, while C makes three and is refused. C stays in the list, and until
  // RetiraChaveAgrupamento takes it out even A is refused.
  if (!lista.contains(chave)) lista.append(chave);
  if (lista.size() > limite) {
    notaCheia = true;
    return false;
  }
  return true;
}

// Gives back the place a key took. An empty key belongs to an item that was never counted, so
// there is nothing to undo.
void TdmFaturamento::RetiraChaveAgrupamento(const QString& chave) {
  if (chave.isEmpty()) return;
  // The list is chosen from the current origin row, so this must be called before queSomaITE moves
  // off the row that made the key.
  QStringList& lista =
      conv::Texto(*queSomaITE, "USOPROD") == QLatin1String("S") ? ServicosDistintos : ItensDistintos;
  lista.removeAll(chave);
}

// ---- item helpers ----------------------------------------------------------------------

void TdmFaturamento::CalculaDescontoItem() {
  db::DataSet& i = *queTGFITE;
  const double desconto = conv::Numero(i, "PERCDESC") * conv::Numero(i, "VLRTOT") / 100;
  const double qtd = conv::Numero(i, "QTDNEG");
  // Rounds the discount per unit first, so that unit discount times quantity matches the item: 10%
  // of 100.00 over 3 units at two decimals gives 3.33 each and 9.99 in all. Without the parameter
  // it is 10.00. A zero quantity takes the plain way and avoids the division.
  if (Param.ArredDescIte && qtd != 0) {
    const double unitario = Arredonda(desconto / qtd, static_cast<qint16>(CriarDmProd().DecVlr(static_cast<int>(conv::Inteiro(i, "CODPROD")))));
    conv::Campo(i, "VLRDESC").SetAsFloat(Arredonda(unitario * qtd, 2));
  } else {
    conv::Campo(i, "VLRDESC").SetAsFloat(Arredonda(desconto, 2));
  }
}

int TdmFaturamento::ProdutoDoReceituario() {
  db::DataSet& s = *queSomaITE;
  db::Field* receita = s.FindField(QStringLiteral("TEMRECEITUARIO"));
  db::Field* ind = s.FindField(QStringLiteral("CODPRODIND"));
  // Both columns are optional in the origin query. The indicated product stands in only when the
  // prescription mark and its code are both non-zero; otherwise the item's own product is
  // returned.
  if (receita && ind && receita->AsInteger() != 0 && ind->AsInteger() != 0) return static_cast<int>(ind->AsInteger());
  return static_cast<int>(conv::Inteiro(s, "CODPROD"));
}

bool TdmFaturamento::UsaRegraCupom() {
  // The header's series is read only while the header is open, so the question can be asked
  // earlier, when the TOP alone decides.
  return (queTGFCAB->Active() && conv::Texto(*queTGFCAB, "SERIENOTA") == QLatin1String("CF")) ||
         conv::Texto(*queTOP, "CUPOMFISCAL") == QLatin1String("S") || conv::Texto(*queTOP, "BASENUMERACAO") == QLatin1String("A");
}

bool TdmFaturamento::TemVolumeAlternativo(int codProd, const QString& codVol, const QString& controle) {
  // The product's own unit is not an alternative, even if a row for it should exist.
  if (codVol.trimmed() == CriarDmProd().CodVol(codProd).trimmed()) return false;
  return DmEst().LocalizaVolumeAlternativo(codProd, codVol, controle).has_value();
}

int TdmFaturamento::DecimaisValorItem() {
  db::DataSet& i = *queTGFITE;
  const int codProd = static_cast<int>(conv::InteiroOpcional(i, "CODPROD"));
  TdmProd& prod = CriarDmProd();
  const int decVlr = prod.DecVlr(codProd);
  const QString codVol = conv::TextoOpcional(i, "CODVOL").trimmed();
  // A blank unit counts as the product's own, and both use the product's decimals without loading
  // the commercial parameters.
  if (codVol.isEmpty() || codVol == prod.CodVol(codProd).trimmed()) return decVlr;
  // The parameters are loaded before the decimals of another unit are worked out.
  CarregarParamComerciais();
  return DecimaisValorUnidade(decVlr);
}

void TdmFaturamento::AjustaCSTIPI(db::Field* campo, const QString& tipMov, const QString& calcIcms) {
  // A blank must stop here: read as a number it would be 0, and a return of type E would turn it
  // into 50.
  if (!campo || campo->IsNull() || campo->AsString().trimmed().isEmpty()) return;
  const db::DataSetState estado = campo->Owner().State();
  // The field can be written only while its dataset is being edited or inserted; in any other
  // state the code is left alone.
  if (estado != db::DataSetState::Edit && estado != db::DataSetState::Insert) return;
  if (calcIcms != QLatin1String("D") && calcIcms != QLatin1String("B")) return;
  const qint64 cst = campo->AsInteger();
  // Moves the code between the two halves of the table: type D turns 53 into 3, and type E turns 3
  // into 53. The tests are on different types, so a code is never moved there and back in one
  // call.
  if (tipMov == QLatin1String("D") && cst >= 50 && cst <= 99) campo->SetAsInteger(cst - 50);
  if (tipMov == QLatin1String("E") && cst >= 0 && cst <= 49) campo->SetAsInteger(cst + 50);
}

void TdmFaturamento::VerificaPermiteCompra(qint64 nuNota) {
  // MIN gives one row even when nothing matches, so null means that every product may be bought.
  // With several blocked products the message names the lowest code. Notes of types other than O
  // and C pass.
  const QVariant prod = Dm().dba.SelectValue(
      QStringLiteral("SELECT MIN(ITE.CODPROD) FROM TGFCAB CAB, TGFITE ITE, TGFPRO PRO"
                     " WHERE CAB.NUNOTA = :NUNOTA AND ITE.NUNOTA = CAB.NUNOTA AND PRO.CODPROD = ITE.CODPROD"
                     " AND CAB.TIPMOV IN ('O', 'C') AND PRO.PERMCOMPPROD = 'N'"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  if (!prod.isNull())
    throw Exception(QString::fromUtf8("Opção inválida para nota ") + QString::number(nuNota) + QStringLiteral("\r\n") +
                    QStringLiteral("Produto ") + QString::number(prod.toLongLong()) +
                    QString::fromUtf8(" não permite compra."));
}

void TdmFaturamento::VerificaPermiteCompraProduto(int codProd) {
  const QString perm = Dm().dba
                           .SelectValue(QStringLiteral("SELECT PERMCOMPPROD FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                        {{QStringLiteral("CODPROD"), conv::Int(codProd)}})
                           .toString()
                           .trimmed();
  // No note type is looked at here, and only an explicit N blocks: a missing product or a blank
  // flag passes.
  if (perm == QLatin1String("N"))
    throw Exception(QStringLiteral("Produto ") + QString::number(codProd) + QString::fromUtf8(" não permite compra."));
}
