// The recomputation of a note's taxes and totals: every item's ICMS, IPI
// and ST, the note's ISS, INSS and IRF, then the header totals with the
// header's accessory values (packaging, freight, insurance, highlighted
// expenses, interest) spread over the ICMS, IPI and ST bases as the
// operation type says, and the note value. Amounts are exact decimals
// rounded at the steps below; ratios are floating point and a ratio whose
// denominator is 0 is 0.
#include <QVariantMap>
#include <optional>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmSuvinil.h"
#include "commercial/notes/consultaMotor.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dadosImposto.h"
#include "pricing/dmDadosImpostos.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmImpostos.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

using impostos::Dec;
using impostos::TDecimal;

namespace {
namespace dmNumeracaoImpostos {

// A column the dataset lacks and a null field both read as zero, so callers cannot tell "not
// filled in" from a stored 0.
TDecimal ImpValor(db::DataSet& ds, const char* c) {
  db::Field* f = ds.FindField(QString::fromLatin1(c));
  return f && !f->IsNull() ? Dec(f->AsFloat()) : TDecimal();
}
TDecimal ImpSoma(const QVariantMap& r, const char* c) { return Dec(r.value(QString::fromLatin1(c)).toDouble()); }
TDecimal R2(TDecimal v) { return v.Arredonda(2); }

// A header amount written only when it changes (nullopt: null); columns the
// header lacks are left alone. semEventos: with the field's change and text
// handlers detached.
void GravaCab(db::DataSet& cab, const char* campo, std::optional<TDecimal> valor, bool semEventos = false) {
  db::Field* f = cab.FindField(QString::fromLatin1(campo));
  if (!f) return;
  // Null and 0 are different values here: a header field holding 0 is still cleared when the
  // caller passes nullopt, and a null field is still written when the amount is 0.
  if (!valor) {
    if (f->IsNull()) return;
  } else if (!f->IsNull() && Dec(f->AsFloat()) == *valor) {
    return;
  }
  // Reached when the stored value really differs, so an unchanged header is not put into edit
  // here. CalculaICMS relies on that when it posts only if the dataset is in Edit state.
  conv::Edita(cab);
  auto grava = [&valor](db::Field& campoCab) {
    if (valor)
      campoCab.SetAsFloat(valor->Valor());
    else
      campoCab.Clear();
  };
  if (semEventos)
    GravaSemEventos(cab, campo, grava);
  else
    grava(*f);
}

// Shown by TotalizaNota when the final ST comes out below zero, just before it is set to 0.
const char* const kMensagemSTNegativa =
    "ST Negativa! Verifique as configurações do campo \"ST Proporcional ao ST dos Itens?\",\n\r"
    "opção \"para Frete\", do botão de \"Livro Fiscal/Imposto\", botão \"Despesas Acessórias\" no cadastro da TOP.\n\r"
    "Zerando Valor da Subst.Tributária.";

}  // namespace dmNumeracaoImpostos
}  // namespace

// ---- the note recomputation -------------------------------------------------------------

void TdmNumeracaoMotor::CalculaICMS(qint64 nuNota, int modo) {
  TDmTSI& dm = Dm();
  // The recomputation is one operation on the note: its steps share one
  // read of the header while nothing writes it.
  TContextoNota contexto(*this);
  // With modo 0 the items are left as stored and just the header is totalled again; any other
  // value recomputes the items first.
  const bool comItens = modo != 0;
  const bool tintas = RegistroDmSuvinil::Instancia().VerificaDisponivel();
  CarregaNota(nuNota);
  db::DataSet& cab = *queTGFCAB;
  // An unknown note number ends the work quietly, before any item is touched.
  if (cab.Eof()) return;

  const int codEmp = static_cast<int>(conv::InteiroOpcional(cab, "CODEMP"));
  const int codParc = static_cast<int>(conv::InteiroOpcional(cab, "CODPARC"));
  const int codTipOper = static_cast<int>(conv::InteiroOpcional(cab, "CODTIPOPER"));
  const QString tipMov = conv::TextoOpcional(cab, "TIPMOV");
  TdmImpostos::Instancia().CalculaImpostosNota(nuNota, 0, false, 0, codParc, codTipOper, codEmp);
  // The header is loaded again because the tax module has just worked on this same note, and the
  // steps below must start from what it left stored.
  CarregaNota(nuNota);
  const bool entrada = EhTipMovEntrada(tipMov);
  AbreParceiroICMS(codParc);
  QString ipiIncICMS;
  // ipiIncICMS is filled by this call and then travels through the item calculation, TotalizaNota
  // and CalculaValoresCabecalho, so all of them treat IPI in the ICMS base alike.
  IPINaBaseICMS(ipiIncICMS);
  QString classificacao;
  ClassificacaoICMS(codEmp, classificacao);
  const QString atualLivFis = queTGFTOP->FieldByName(QStringLiteral("ATUALLIVFIS")).AsString().trimmed();
  const QString calcICMS = queTGFTOP->FieldByName(QStringLiteral("CALCICMS")).AsString().trimmed();
  // 0 means that no CFOP is handled. With EditMPSomaICMS the CFOP is looked up even when
  // ATUALLIVFIS is N, because the kit sale test needs it; the items' CODCFO is still not rewritten
  // in that case.
  const int cfopBase = (atualLivFis != QLatin1String("N") || Param.EditMPSomaICMS) ? dm.CFOPDaTOP(nuNota) : 0;
  const int cfopTerceiros = static_cast<int>(conv::InteiroOpcional(*queTGFTOP, "CODCFO_TERC"));

  db::Query itens(nullptr, &dm.dba);
  itens.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"),
                          QStringLiteral("ORDER BY SEQUENCIA")};
  // The loop below edits and posts the rows of this query directly, so it has to be live.
  itens.RequestLive = true;
  // Derived tax columns recomputed from the items read at each pass, which the steps between write too.
  itens.VerifyAsRead = false;
  queTGFITEICMSBeforeOpen(itens);

  // One item's taxes and CFOP (marks a kit sale).
  bool vendaKit = false;
  auto calculaItem = [&](db::DataSet& item) {
    item.Edit();
    // A full recalculation drops the stored IPI base so that the old figure is not carried into
    // the item's calculation. If the base is still null afterwards it is stored as 0.
    if (Recalculando) item.FieldByName(QStringLiteral("BASEIPI")).Clear();
    CalculaICMSItem(true, entrada, false, 0, cab.FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime(),
                    static_cast<int>(conv::InteiroOpcional(cab, "CODPARCREMETENTE")),
                    static_cast<int>(conv::InteiroOpcional(cab, "CODPARCDEST")), codParc,
                    static_cast<int>(conv::InteiroOpcional(cab, "CODEMPNEGOC")), codEmp, codTipOper, tipMov, classificacao,
                    calcICMS, item, ParamComerciais.StEmBut, ipiIncICMS);
    if (item.FieldByName(QStringLiteral("BASEIPI")).IsNull()) item.FieldByName(QStringLiteral("BASEIPI")).SetAsFloat(0);
    if (cfopBase != 0 && atualLivFis != QLatin1String("N")) {
      // An item marked TERCEIROS takes the TOP's third-party CFOP when there is one; with
      // CODCFO_TERC at 0 it falls back to the CFOP derived from cfopBase like the other items.
      const int cfop = (conv::TextoOpcional(item, "TERCEIROS") == QLatin1String("S") && cfopTerceiros != 0)
                           ? cfopTerceiros
                           : CFOPItem(cfopBase, item);
      // Assigned only on a real difference, so that an item whose CFOP is already right is not
      // marked as modified by this step and can be cancelled instead of posted.
      if (item.FieldByName(QStringLiteral("CODCFO")).IsNull() || conv::InteiroOpcional(item, "CODCFO") != cfop)
        item.FieldByName(QStringLiteral("CODCFO")).SetAsInteger(cfop);
    }
    if (item.Modified())
      item.Post();
    else
      item.Cancel();
    // One component item (USOPROD D) under a CFOP from 5000 to 5999 is enough to mark the whole
    // note. The flag is never reset, so it also holds on the second pass, where a single item is
    // computed.
    if (Param.EditMPSomaICMS && conv::TextoOpcional(item, "USOPROD") == QLatin1String("D") && cfopBase >= 5000 &&
        cfopBase <= 5999)
      vendaKit = true;
  };

  // Tinted-paint components: raw materials whose finished product carries a
  // tint code; their taxes follow the finished product.
  QSet<int> componentesTinta;
  // The column is looked up in the catalogue first because the query below names it and would fail
  // on a database without it.
  if (comItens && tintas &&
      dm.dba.Catalog().ColumnExists(QStringLiteral("TGFPRO"), QStringLiteral("AD_CODSUVINI"))) {
    // A component is an item with USOPROD D that TGFVAR links to a different item of the same
    // note. Finished products whose description starts with BASE or VERNIZ do not count, so their
    // components are taxed as ordinary items.
    for (const QVariantMap& r : LinhasConsulta(
             dm,
             QStringLiteral("SELECT DISTINCT ITE.SEQUENCIA FROM TGFITE ITE"
                            " INNER JOIN TGFVAR VAR ON VAR.NUNOTA = ITE.NUNOTA AND VAR.SEQUENCIA = ITE.SEQUENCIA"
                            " AND VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIAORIG <> ITE.SEQUENCIA"
                            " INNER JOIN TGFITE ORI ON ORI.NUNOTA = VAR.NUNOTAORIG AND ORI.SEQUENCIA = VAR.SEQUENCIAORIG"
                            " INNER JOIN TGFPRO PRO ON PRO.CODPROD = ORI.CODPROD"
                            " WHERE ITE.NUNOTA = :NUNOTA AND ITE.USOPROD = 'D' AND PRO.AD_CODSUVINI IS NOT NULL"
                            " AND UPPER(PRO.DESCRPROD) NOT LIKE 'BASE%' AND UPPER(PRO.DESCRPROD) NOT LIKE 'VERNIZ%'"),
             {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}}))
      componentesTinta.insert(r.value(QStringLiteral("SEQUENCIA")).toInt());
  }

  // Limits the loop to two passes: the order adjustment can ask for one repeat, and once this is
  // true the condition for another can no longer hold.
  bool ajustouItens = false;
  for (;;) {
    if (comItens) {
      // The query is closed and opened again on each pass so that the second one reads the rows as
      // the order adjustment left them.
      itens.Close();
      itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
      itens.Open();
      if (!ajustouItens) {
        for (; !itens.Eof(); itens.Next()) {
          // Skipped here because AtualizaFiscalMPs gives these rows their fiscal data from the
          // finished item, which must have been computed first.
          if (componentesTinta.contains(static_cast<int>(conv::InteiroOpcional(itens, "SEQUENCIA")))) continue;
          calculaItem(itens);
        }
      } else {
        // Only the item the order adjustment changed is computed again.
        itens.Last();
        // ORDER BY SEQUENCIA makes the last row the one with the highest SEQUENCIA; changing that
        // order would recompute the wrong item.
        calculaItem(itens);
      }
    }

    // The finished items give their CFOP and tax situation to their
    // tinted-paint components.
    if (!componentesTinta.isEmpty())
      for (itens.First(); !itens.Eof(); itens.Next())
        if (conv::TextoOpcional(itens, "USOPROD") != QLatin1String("D"))
          AtualizaFiscalMPs(nuNota, static_cast<int>(conv::InteiroOpcional(itens, "SEQUENCIA")),
                            static_cast<int>(conv::InteiroOpcional(itens, "CODCFO")),
                            static_cast<int>(conv::InteiroOpcional(itens, "CODTRIB")));

    // Must follow the item loop: it replaces the ICMS just computed for the finished items with
    // the sum of their components' ICMS, which has to be stored already.
    if (Param.EditMPSomaICMS && vendaKit) SomaICMSComponentes(nuNota);
    // Pending tax records are applied before the totals, since TotalizaNota may take its ICMS sums
    // from those records instead of from the items.
    DadosImpostos().AplicaAlteracoes();

    CarregaNota(nuNota);
    // Comes before TotalizaNota, which sums the ST from the stored items. The step adds to the
    // stored VLRSUBST, so repeating it would add the share again; the second pass does not,
    // because it needs TIPMOV P and this step needs V or D.
    if (!dmNumeracaoImpostos::ImpValor(cab, "VLRDESCTOT").Zero() && TemSTComPauta(nuNota))
      DistribuiDescontoNaST(nuNota, dmNumeracaoImpostos::ImpValor(cab, "VLRDESCTOT").Valor());
    TDecimal stSomado, totalItens;
    const QString somaSubst = conv::TextoOpcional(*queTGFTOP, "SOMASUBST");
    TotalizaNota(cab, ipiIncICMS, Recalculando, stSomado, totalItens, somaSubst);
    // Applies to orders (TIPMOV P) only. When the adjustment reports a change the totals just made
    // are outdated, so the loop runs again for the changed item and a fresh total.
    if (comItens && !ajustouItens && tipMov == QLatin1String("P") && AjustaTotalItens(totalItens.Valor())) {
      ajustouItens = true;
      // Pending header edits are posted first because the next pass loads the header again.
      if (cab.State() == db::DataSetState::Edit) cab.Post();
      continue;
    }

    CalculaISS(cab);
    const QString calcINSS =
        dm.dba.SelectValue(QStringLiteral("SELECT CALCINSS FROM TGFPAR WHERE CODPARC = :CODPARC"),
                           {{QStringLiteral("CODPARC"), conv::Int(codParc)}})
            .toString()
            .trimmed();
    // INSS needs both sides to agree: the partner must have CALCINSS S and the TOP must not have
    // TEMFUNRURAL N. An empty TEMFUNRURAL does not block it.
    CalculaINSS(cab, calcINSS == QLatin1String("S") && conv::TextoOpcional(*queTGFTOP, "TEMFUNRURAL") != QLatin1String("N"));
    CalculaIRFNota(cab);
    TDecimal total = totalItens;
    // total starts as the items' total and goes through the header values here; the result is what
    // VLRNOTA receives. stSomado tells this step how much ST the items' total already contains.
    CalculaValoresCabecalho(cab, ipiIncICMS, stSomado, total);
    dmNumeracaoImpostos::GravaCab(cab, "VLRNOTA", dmNumeracaoImpostos::R2(total));
    // GravaCab skips equal values, so after a recomputation that changed nothing the header may
    // not be in edit and there is nothing to post.
    if (cab.State() == db::DataSetState::Edit) cab.Post();
    break;
  }
}

// Runs the normal calculation with items while Recalculando is raised. The flag makes each
// computed item drop its stored IPI base and makes TotalizaNota compute the freight ICMS again.
void TdmNumeracaoMotor::RecalculaImpostosNota(qint64 nuNota) {
  Recalculando = true;
  try {
    CalculaICMS(nuNota, 1);
  } catch (...) {
    // The flag is a member, so it must be lowered on failure too; otherwise the next ordinary
    // CalculaICMS would behave as a full recalculation.
    Recalculando = false;
    throw;
  }
  Recalculando = false;
}

// A kit sold with its components: the finished item bears the ICMS its
// components computed.
void TdmNumeracaoMotor::SomaICMSComponentes(qint64 nuNota) {
  TDmTSI& dm = Dm();
  // Picks the finished items (USOPROD other than D) that have at least one other item of the note
  // linked to them in TGFVAR. ICMSMP is the sum of the ICMS of those linked items.
  const QList<QVariantMap> kits = LinhasConsulta(
      dm,
      QStringLiteral("SELECT ITE.SEQUENCIA, ITE.VLRTOT, ITE.VLRDESC, ITE.CSOSN,"
                     " (SELECT SUM(COALESCE(MP.VLRICMS, 0)) FROM TGFVAR VAR"
                     "  INNER JOIN TGFITE MP ON MP.NUNOTA = VAR.NUNOTA AND MP.SEQUENCIA = VAR.SEQUENCIA"
                     "  WHERE VAR.NUNOTA = ITE.NUNOTA AND VAR.NUNOTAORIG = ITE.NUNOTA"
                     "  AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA AND VAR.SEQUENCIA <> ITE.SEQUENCIA) AS ICMSMP"
                     " FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0"
                     " AND COALESCE(ITE.USOPROD, ' ') <> 'D'"
                     " AND EXISTS (SELECT 1 FROM TGFVAR V WHERE V.NUNOTA = ITE.NUNOTA AND V.NUNOTAORIG = ITE.NUNOTA"
                     "  AND V.SEQUENCIAORIG = ITE.SEQUENCIA AND V.SEQUENCIA <> ITE.SEQUENCIA)"
                     " ORDER BY ITE.SEQUENCIA"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  // The same tax record object is filled again for each kit, which is why it is cleared with Limpa
  // before its fields are set.
  TDadosImposto& d = DadosImposto();
  for (const QVariantMap& k : kits) {
    // The ICMS base of the kit is its own value less its own discount, not the sum of the
    // components' bases.
    const TDecimal base = dmNumeracaoImpostos::ImpSoma(k, "VLRTOT") - dmNumeracaoImpostos::ImpSoma(k, "VLRDESC");
    const TDecimal icms = dmNumeracaoImpostos::ImpSoma(k, "ICMSMP");
    // The rate is worked back from the value: with VLRTOT 1000, VLRDESC 100 and components' ICMS
    // of 162, the base is 900 and the rate 162 / 900 * 100 = 18.00. A zero base or zero ICMS gives
    // rate 0.
    const TDecimal aliq =
        icms.Zero() || base.Zero() ? TDecimal() : Dec(conv::Razao(icms.Valor(), base.Valor()) * 100).Arredonda(2);
    const int sequencia = k.value(QStringLiteral("SEQUENCIA")).toInt();
    // The item row and the tax record saved below carry the same base, rate and value; a change to
    // one must be made to the other.
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET CODTRIB = 0, BASEICMS = :BASE, VLRREPRED = 0, VLRICMS = :VALOR,"
                                  " ALIQICMS = :ALIQ WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                   {{QStringLiteral("BASE"), {base.Valor(), db::FieldType::Float}},
                    {QStringLiteral("VALOR"), {icms.Valor(), db::FieldType::Float}},
                    {QStringLiteral("ALIQ"), {aliq.Valor(), db::FieldType::Float}},
                    {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                    {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
    d.Limpa();
    d.Nunota = static_cast<qint32>(nuNota);
    d.Sequencia = sequencia;
    d.TipoImposto = 0;
    d.TipoIncidencia = 1;
    d.SetVlrItem(base.Valor());
    d.SetBase(base.Valor());
    d.SetBaseRed(base.Valor());
    d.SetVlrRepRed(0);
    d.SetAliquota(aliq.Valor());
    d.SetValor(icms.Valor());
    d.CST = k.value(QStringLiteral("CSOSN")).toInt();
    d.SetPercRedBase(0);
    DadosImpostos().GravaImposto(d, false, false);
  }
}

// ---- ST with a price list and the header discount ----------------------------------------

bool TdmNumeracaoMotor::TemSTComPauta(qint64 nuNota) {
  // Uses the header already loaded when it is on this very note and queries TGFCAB otherwise, so
  // the answer does not depend on which note the module has open.
  const QString tipMov = queTGFCAB->Active() && !queTGFCAB->Eof() &&
                                 queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger() == nuNota
                             ? conv::TextoOpcional(*queTGFCAB, "TIPMOV")
                             : Dm().dba
                                   .SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                                {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
                                   .toString()
                                   .trimmed();
  // These are the same conditions that DistribuiDescontoNaST tests. They must stay in step,
  // because TotalizaNota leaves the ST unreduced whenever this method returns true.
  if ((tipMov != QLatin1String("V") && tipMov != QLatin1String("D")) || !Param.PautaVenda ||
      ParamComerciais.StEmBut)
    return false;
  // One item with ST above zero and a product with CODTAB above zero is enough for the whole note.
  return Dm().dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE ITE INNER JOIN TGFPRO PRO"
                                         " ON PRO.CODPROD = ITE.CODPROD WHERE ITE.NUNOTA = :NUNOTA"
                                         " AND ITE.VLRSUBST > 0 AND PRO.CODTAB > 0"),
                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
             .toLongLong() > 0;
}

bool TdmNumeracaoMotor::DistribuiDescontoNaST(qint64 nuNota, double descontoCabecalho) {
  TDmTSI& dm = Dm();
  const QString tipMov =
      dm.dba.SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                         {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
          .toString()
          .trimmed();
  // Returning false means that no item was changed.
  if ((tipMov != QLatin1String("V") && tipMov != QLatin1String("D")) || !Param.PautaVenda ||
      ParamComerciais.StEmBut || descontoCabecalho == 0)
    return false;
  const QList<QVariantMap> itens =
      LinhasConsulta(dm,
                     QStringLiteral("SELECT SEQUENCIA, VLRTOT, VLRIPI, VLRDESC, VLRREPRED, VLRICMS, VLRSUBST"
                                    " FROM TGFITE WHERE NUNOTA = :NUNOTA AND VLRSUBST > 0 ORDER BY SEQUENCIA"),
                     {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  // The weight is the net value of the items that have ST: total plus IPI, less discount and
  // VLRREPRED. Items without ST neither weigh in nor receive a share.
  TDecimal w;
  for (const QVariantMap& i : itens)
    w += dmNumeracaoImpostos::ImpSoma(i, "VLRTOT") + dmNumeracaoImpostos::ImpSoma(i, "VLRIPI") - dmNumeracaoImpostos::ImpSoma(i, "VLRDESC") - dmNumeracaoImpostos::ImpSoma(i, "VLRREPRED");
  // Guards the division by w below.
  if (w.Zero()) return false;
  // Each item's ICMS in the share the header discount bears of the items.
  const TDecimal desconto = Dec(descontoCabecalho);
  for (const QVariantMap& i : itens) {
    // Only the added share is rounded, not the old ST. With ST 50, ICMS 180, a header discount of
    // 100 and w 1000, the share is 180 * 100 / 1000 = 18.00 and the new ST is 68.00.
    const TDecimal st = dmNumeracaoImpostos::ImpSoma(i, "VLRSUBST") + dmNumeracaoImpostos::ImpSoma(i, "VLRICMS").Vezes(desconto).Dividido(w).Arredonda(2);
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET VLRSUBST = :VLRSUBST WHERE NUNOTA = :NUNOTA"
                                  " AND SEQUENCIA = :SEQUENCIA"),
                   {{QStringLiteral("VLRSUBST"), {st.Valor(), db::FieldType::Float}},
                    {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                    {QStringLiteral("SEQUENCIA"), conv::Int(i.value(QStringLiteral("SEQUENCIA")).toLongLong())}});
  }
  return true;
}

// ---- the header totals -------------------------------------------------------------------

void TdmNumeracaoMotor::TotalizaNota(db::DataSet& cab, const QString& ipiIncICMS, bool recalculo,
                                     TDecimal& stSomado, TDecimal& totalItens, const QString& somaSubst) {
  TDmTSI& dm = Dm();
  const qint64 nuNota = conv::InteiroOpcional(cab, "NUNOTA");
  const int codEmp = static_cast<int>(conv::InteiroOpcional(cab, "CODEMP"));
  const QString tipMov = conv::TextoOpcional(cab, "TIPMOV");
  AbreTOP(static_cast<int>(conv::InteiroOpcional(cab, "CODTIPOPER")), cab.FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());
  db::DataSet& top = *queTGFTOP;
  // A column the TOP lacks and a null one both count as switched off; only S switches a flag on.
  auto flagTOP = [&top](const QString& coluna) {
    db::Field* f = top.FindField(coluna);
    return f && !f->IsNull() && f->AsString().trimmed() == QLatin1String("S");
  };
  // IPI enters the ICMS base only if the indicator is S and the company's own rule agrees. This
  // choice sets the denominators of the ICMS ratios and whether IPI is added separately for ST.
  const bool ipiNaBase = ipiIncICMS.trimmed() == QLatin1String("S") && EmpresaIPINaBaseICMS(codEmp, true);
  const bool somaRIPIN = conv::TextoOpcional(top, "SOMARIPI") == QLatin1String("N");
  // Both totals are members that the accessory steps add to, so they start from zero at each call;
  // without this the second pass for an order would count them twice.
  TotalIPIAcessorios = TDecimal();
  TotalSTAcessorios = TDecimal();

  // Sums of the items.
  const TBindsMotor nota{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}};
  const QVariantMap s = LinhaConsulta(dm, DmEst().queSomaIte->SQL.join(QLatin1Char('\n')), nota);
  // t is the running items' total, without the raw materials' part. It changes below: ST may be
  // added and pass-on amounts taken out, so the ratios must be derived before those steps.
  double t = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMA") - dmNumeracaoImpostos::ImpSoma(s, "SOMAMP")).Valor();
  TDecimal servicos = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMASERVICO"));
  // Here the amount is narrowed to the services that are components of another item of the note.
  // It is taken off the items' total at the end, under the same parameter.
  if (Param.EditMPSomPreco && !servicos.Zero())
    servicos = dmNumeracaoImpostos::R2(Dec(dm.dba
                          .SelectValue(QStringLiteral(
                                           "SELECT SUM(ITE.VLRTOT + COALESCE(ITE.VLRIPI, 0) - COALESCE(ITE.VLRDESC, 0)"
                                           " - COALESCE(ITE.VLRREPRED, 0)) FROM TGFITE ITE"
                                           " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 AND ITE.USOPROD = 'S'"
                                           " AND EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA"
                                           " AND VAR.SEQUENCIA = ITE.SEQUENCIA AND VAR.NUNOTAORIG = ITE.NUNOTA"
                                           " AND VAR.SEQUENCIAORIG <> ITE.SEQUENCIA)"),
                                       nota)
                          .toDouble()));
  const TDecimal custoServ = dmNumeracaoImpostos::ImpSoma(s, "SOMACUSTOSERV").Arredonda(6);
  const TDecimal custoProd = dmNumeracaoImpostos::ImpSoma(s, "SOMACUSTOPROD").Arredonda(6);
  const TDecimal descontoItens = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMADESCONTO"));
  // rr is the running pass-on amount and ends in VLRREPREDTOT. Adding it to t restores the value
  // before that reduction, which is why the ratios below divide by t + rr.
  double rr = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMADESCONTORED")).Valor();
  double bi = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMABASEIPI")).Valor();
  double vi = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMAVLRIPI")).Valor();

  // IPI ratios.
  double h = 0, l = 0;
  if (bi > 0) {
    // h is the part of the value without IPI that forms the IPI base, and l the effective IPI
    // rate. With t 1100, rr 0, vi 100 and bi 1000, h is 1000 / 1000 = 1 and l is 100 / 1000 = 0.1.
    if (t != 0) h = conv::Razao(bi, t + rr - vi);
    l = conv::Razao(vi, bi);
  }

  // ICMS sums: of a confirmed Simples Nacional note, from its ICMS records.
  const bool cupom = EhCupomFiscal(nuNota);
  // Opened for the header's own partner because SIMPLES is read from it on the next line.
  AbreParceiroICMS(static_cast<int>(conv::InteiroOpcional(cab, "CODPARC")));
  const QString simplesParceiro = conv::TextoOpcional(*queParceiroICMS, "SIMPLES");
  const bool snSemICMS = EmpresaSNSemICMS(tipMov, simplesParceiro, codEmp);
  double bm, vm;
  TDecimal bmMP, vmMP;
  // All three conditions are needed; a note not yet confirmed, or a fiscal coupon, still takes its
  // ICMS from the sums of the items.
  if (conv::TextoOpcional(cab, "STATUSNOTA") == QLatin1String("L") && !cupom && snSemICMS) {
    const QVariantMap din = LinhaConsulta(dm, DmEst().queSomaDIN->SQL.join(QLatin1Char('\n')), nota);
    bm = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(din, "BASEICMS")).Valor();
    vm = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(din, "VLRICMS")).Valor();
    bmMP = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(din, "BASEICMSMP"));
    vmMP = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(din, "VLRICMSMP"));
  } else {
    bm = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMABASEICMS")).Valor();
    vm = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMAVLRICMS")).Valor();
    bmMP = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMABASEICMSMP"));
    vmMP = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMAVLRICMSMP"));
  }

  // ST sums; the raw materials' ICMS and ST may stay out of the header.
  double bs = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMABASESUBSTIT")).Valor();
  double vs = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMAVLRSUBST")).Valor();
  const int minCFO = s.value(QStringLiteral("MINCODCFO")).toInt(), maxCFO = s.value(QStringLiteral("MAXCODCFO")).toInt();
  // Either end of the CFOP range is enough: a note running from 5102 to 6108 counts because its
  // lowest CFOP falls between 5000 and 5999.
  const bool cfoVenda = (minCFO >= 5000 && minCFO <= 5999) || (maxCFO >= 5000 && maxCFO <= 5999);
  // With EditMPSomaICMS the kit already bears its components' ICMS, so leaving the components in
  // would count it twice. Without that parameter, EditMPSubICMSMP alone decides the subtraction.
  if ((Param.EditMPSomaICMS && cfoVenda) || (!Param.EditMPSomaICMS && Param.EditMPSubICMSMP)) {
    bm = (Dec(bm) - bmMP).Valor();
    vm = (Dec(vm) - vmMP).Valor();
    bs = (Dec(bs) - dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMABASESUBSTITMP"))).Valor();
    vs = (Dec(vs) - dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMAVLRSUBSTMP"))).Valor();
  }

  // ICMS ratios and the pass-on share.
  double p3 = 0, p4 = 0;
  if (bm > 0) {
    // p3 is the part of the value that forms the ICMS base and p4 the effective rate. With t 1100,
    // rr 0, vi 100, bm 800 and vm 144, p3 is 800 / 1000 = 0.8 and p4 is 144 / 800 = 0.18; with IPI
    // in the base p3 divides by 1100 instead.
    if (t != 0) p3 = ipiNaBase ? conv::Razao(bm, t + rr) : conv::Razao(bm, t + rr - vi);
    p4 = conv::Razao(vm, bm);
  }
  double parte = p4;
  // Without an ICMS rate the pass-on share is taken from the items themselves, as rr over their
  // value before the reduction.
  if (rr > 0 && p4 == 0 && t != 0) parte = ipiNaBase ? conv::Razao(rr, t + rr) : conv::Razao(rr, t + rr - vi);

  const TDecimal bss = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMABASESUBSTITSEMRED"));
  // Kept before the discount and the accessory values alter bs and vs; the guaranteed ST step
  // needs both the starting and the final figures.
  const double bs0 = bs, vs0 = vs;
  const double ss = dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMASEMST")).Valor();

  // ST ratios.
  double r5 = 0, u = 0, m = 1;
  if (bs != 0) {
    if (bm != 0) {
      double x = bm;
      // Dividing by p3 undoes the base reduction, so the ST ratio is measured on the full base:
      // 800 / 0.8 = 1000.
      if (conv::TextoOpcional(top, "TIPIVASUBST") == QLatin1String("1")) x = conv::Razao(bm, p3);
      if (!ipiNaBase && !somaRIPIN) x += vi;
      // r5 tells how much ST base one unit of ICMS base brings. With x 1000 plus IPI of 100 and bs
      // 1540, it is 1540 / 1100 = 1.4.
      r5 = Dec(conv::Razao(bs, x)).Arredonda(5).Valor();
    }
    // u is the gross ST rate: the ICMS of the items with ST is added back because each accessory
    // value later deducts its own ICMS. With vs 133.20, vm 144, nothing without ST and bs 1540, it
    // is 277.20 / 1540 = 0.18.
    u = Dec(conv::Razao(vs + vm - dmNumeracaoImpostos::R2(dmNumeracaoImpostos::ImpSoma(s, "SOMAICMSSEMST")).Valor(), bs)).Arredonda(4).Valor();
    // m is the share of the base that belongs to items with ST, so accessory values are not
    // charged as if the whole note had it. With ss 225, bm 800 and vi 100, it is 1 - 225 / 900 =
    // 0.75; it stays 1 when every item has ST.
    if (ss != 0 && bm + vi != 0)
      m = Dec(1 - (somaRIPIN ? conv::Razao(ss, bm) : conv::Razao(ss, bm + vi))).Arredonda(5).Valor();
  }

  // The header discount lowers the ST; an added ST joins the items' total.
  const bool stEmbutAberto =
      !EhTipMovEntrada(tipMov) && ParamComerciais.StEmBut && conv::TextoOpcional(cab, "STATUSNOTA") != QLatin1String("L");
  stSomado = TDecimal();
  if (bs != 0 && t != 0) {
    const TDecimal descTot = dmNumeracaoImpostos::ImpValor(cab, "VLRDESCTOT");
    // With a price list the discount has already gone into the items' ST through
    // DistribuiDescontoNaST, so it must not act on the sums as well.
    if (!descTot.Zero() && !TemSTComPauta(nuNota)) {
      // The rate is taken before bs shrinks, so the ST falls in proportion. With bs 1000, vs 100,
      // t 2000 and a discount of 200, bs becomes 900.00 and vs 90.00.
      const double q = conv::Razao(vs, bs);
      bs = Dec(bs * (1 - descTot.Valor() / t)).Arredonda(2).Valor();
      vs = Dec(bs * q).Arredonda(2).Valor();
    }
    if (somaSubst.trimmed() == QLatin1String("S") && !stEmbutAberto) {
      // From here on t contains the ST, and stSomado records that amount so the guaranteed ST step
      // can take it out again.
      t = (Dec(t) + Dec(vs)).Valor();
      stSomado = Dec(vs);
    }
  }

  // The accessory values.
  std::optional<TDecimal> ipiEmb, icmsEmb, baseFrete, icmsFrete, icmsSeg;
  // Moves the untaxed part of an accessory value from t to rr, leaving their sum unchanged. With
  // valor 100, base 80, icms 14.40 and parte 0.18, p is 18.00 - 14.40 = 3.60: rr rises and t falls
  // by 3.60. Nothing moves when the base covers the whole value or the note has no pass-on amount.
  auto repassa = [&](double valor, double baseICMS, double icms) {
    if (rr > 0 && valor > 0 && valor > baseICMS) {
      const TDecimal p = Dec(valor * parte).Arredonda(2) - Dec(icms);
      rr = (Dec(rr) + p).Valor();
      t = (Dec(t) - p).Valor();
    }
  };
  // IPI, ICMS and ST of one accessory value under the TOP's flags of its
  // suffix; the results in ipi, base and icms.
  struct Acessorio {
    double ipi = 0, base = 0, icms = 0, st = 0;
  };
  // The order is fixed: the IPI result feeds the ICMS step, and both feed the ST step. An empty
  // deduzICMSST means that the ICMS is deducted from the ST; freight is the one caller that
  // chooses.
  auto calcula = [&](const char* sufixo, double valor, bool somaIPITotal, std::optional<bool> deduzICMSST) {
    Acessorio a;
    const QString suf = QString::fromLatin1(sufixo);
    const bool propICMS = flagTOP(QStringLiteral("ICMSPROP") + suf);
    SomaIPIAcessorio(bi, vi, a.ipi, h, l, valor, flagTOP(QStringLiteral("IPIPROP") + suf));
    SomaICMSAcessorio(bm, vm, a.base, a.icms, valor, a.ipi, p3, p4, ipiNaBase, propICMS);
    const double deduz = deduzICMSST.value_or(true) ? a.icms : 0;
    // When IPI is not part of the ICMS base it is added here, so the ST base includes it exactly
    // once in either case.
    SomaSTAcessorio(bs, vs, a.st, a.base + (ipiNaBase ? 0 : a.ipi), deduz, u, r5, m,
                    flagTOP(QStringLiteral("STPROP") + suf), propICMS);
    TotalSTAcessorios += Dec(a.st);
    if (somaIPITotal) TotalIPIAcessorios += Dec(a.ipi);
    return a;
  };
  // The ST step alone, for accessory values whose ICMS comes from the header instead of being
  // computed by calcula.
  auto stDe = [&](const char* sufixo, double base, double icms, bool aplica) {
    double st = 0;
    SomaSTAcessorio(bs, vs, st, base, icms, u, r5, m, aplica, flagTOP(QStringLiteral("ICMSPROP") + sufixo));
    TotalSTAcessorios += Dec(st);
  };
  const bool somaSubstN = somaSubst.trimmed() == QLatin1String("N");

  // Packaging.
  const double vlrEmb = dmNumeracaoImpostos::ImpValor(cab, "VLREMB").Valor();
  const bool embNaNota = conv::TextoOpcional(cab, "TIPIPIEMB") == QLatin1String("I");
  // Three cases follow: a proportional calculation, packaging outside the note, which can add
  // nothing but ST, and packaging in the note with the amounts the header already holds.
  if (flagTOP(QStringLiteral("ICMSPROPEMBALAGEM")) && embNaNota) {
    const Acessorio a = calcula("EMBALAGEM", vlrEmb, false, std::nullopt);
    ipiEmb = Dec(a.ipi);
    icmsEmb = Dec(a.icms);
    repassa(vlrEmb, a.base, a.icms);
  } else if (!embNaNota) {
    if (somaSubstN)
      stDe("EMBALAGEM", vlrEmb, dmNumeracaoImpostos::ImpValor(cab, "VLRICMSEMB").Valor(), flagTOP(QStringLiteral("STPROPEMBALAGEM")));
  } else {
    const TDecimal ipiTyped = dmNumeracaoImpostos::ImpValor(cab, "IPIEMB");
    // With packaging 50, IPIEMB 5 and VLRICMSEMB 9, the ICMS base grows by 55 when IPI belongs to
    // it and by 50 otherwise, and the ICMS grows by 9.
    bm = (Dec(bm) + Dec(vlrEmb) + (ipiNaBase ? ipiTyped : TDecimal())).Valor();
    vm = (Dec(vm) + dmNumeracaoImpostos::ImpValor(cab, "VLRICMSEMB")).Valor();
    // The packaging enters the IPI totals only when the items have an IPI base and the header
    // holds an IPI amount for it; otherwise BASEIPI would grow without any tax behind it.
    if (bi > 0 && !ipiTyped.Zero()) {
      bi = (Dec(bi) + Dec(vlrEmb)).Valor();
      vi = (Dec(vi) + ipiTyped).Valor();
    }
    stDe("EMBALAGEM", vlrEmb, dmNumeracaoImpostos::ImpValor(cab, "VLRICMSEMB").Valor(), flagTOP(QStringLiteral("STPROPEMBALAGEM")));
  }

  // Freight.
  const double vlrFrete = dmNumeracaoImpostos::ImpValor(cab, "VLRFRETE").Valor();
  const QString tipFrete = conv::TextoOpcional(cab, "TIPFRETE");
  // Any value but N, an empty one included, keeps the deduction of the freight's ICMS from its ST.
  const bool deduzICMSFrete = conv::TextoOpcional(top, "VALORICMSFRETECALCST") != QLatin1String("N");
  if (flagTOP(QStringLiteral("ICMSPROPFRETE")) && tipFrete == QLatin1String("S")) {
    const Acessorio a = calcula("FRETE", vlrFrete, true, deduzICMSFrete);
    baseFrete = Dec(a.base);
    icmsFrete = Dec(a.icms);
    repassa(vlrFrete, a.base, a.icms);
  } else {
    double ipiFrete = 0;
    // Freight of another type keeps ipiFrete at 0, so the total below is unaffected by it.
    if (tipFrete == QLatin1String("S"))
      SomaIPIAcessorio(bi, vi, ipiFrete, h, l, vlrFrete, flagTOP(QStringLiteral("IPIPROPFRETE")));
    TotalIPIAcessorios += Dec(ipiFrete);
    // Runs before the freight base and ICMS are read from the header, so that a recalculation
    // totals the new figures and not the old ones.
    if (recalculo) CalculaICMSFrete(cab, ipiIncICMS, p4, ipiFrete);
    const double baseICMSFrete = dmNumeracaoImpostos::ImpValor(cab, "BASEICMSFRETE").Valor();
    const double icmsFreteDigitado = dmNumeracaoImpostos::ImpValor(cab, "ICMSFRETE").Valor();
    // This choice of base serves freight that is not of type S; type S freight below always uses
    // its full value for ST.
    const double baseSTFrete = flagTOP(QStringLiteral("BASEICMSFRETECALCST")) ? baseICMSFrete : vlrFrete;
    if (tipFrete != QLatin1String("S")) {
      // External freight of type N under STPROPFRETEEXT bears ST whatever SOMASUBST says. In the
      // other cases the ST step runs only when SOMASUBST is N, and STPROPFRETE decides whether it
      // applies.
      if (flagTOP(QStringLiteral("STPROPFRETEEXT")) && tipFrete == QLatin1String("N"))
        stDe("FRETE", baseSTFrete, icmsFreteDigitado, true);
      else if (somaSubstN)
        stDe("FRETE", baseSTFrete, icmsFreteDigitado, flagTOP(QStringLiteral("STPROPFRETE")));
    } else {
      bm = (Dec(bm) + Dec(baseICMSFrete)).Valor();
      vm = (Dec(vm) + Dec(icmsFreteDigitado)).Valor();
      stDe("FRETE", vlrFrete, deduzICMSFrete ? icmsFreteDigitado : 0, flagTOP(QStringLiteral("STPROPFRETE")));
    }
  }

  // Insurance.
  const double vlrSeg = dmNumeracaoImpostos::ImpValor(cab, "VLRSEG").Valor();
  if (!flagTOP(QStringLiteral("ICMSPROPSEG"))) {
    const TDecimal icmsSegDigitado = dmNumeracaoImpostos::ImpValor(cab, "VLRICMSSEG");
    // The parameter decides whether insurance joins the ICMS totals; the ST step below runs either
    // way, under its own flag.
    if (ParamComerciais.SegIncICMS) {
      bm = (Dec(bm) + Dec(vlrSeg)).Valor();
      vm = (Dec(vm) + icmsSegDigitado).Valor();
    }
    stDe("SEG", vlrSeg, icmsSegDigitado.Valor(), flagTOP(QStringLiteral("STPROPSEG")));
  } else {
    const Acessorio a = calcula("SEG", vlrSeg, true, std::nullopt);
    icmsSeg = Dec(a.icms);
    repassa(vlrSeg, a.base, a.icms);
  }

  // Highlighted expenses and interest.
  for (const auto& [coluna, sufixo] : {std::pair{"VLRDESTAQUE", "DESTAQUE"}, std::pair{"VLRJURO", "JURO"}}) {
    // A zero amount goes through the same steps, but repassa ignores it because it requires a
    // positive value.
    const double valor = dmNumeracaoImpostos::ImpValor(cab, coluna).Valor();
    const Acessorio a = calcula(sufixo, valor, true, std::nullopt);
    repassa(valor, a.base, a.icms);
  }

  // Guaranteed ST.
  if (Param.CodObsGarantido > 0 && ParamComerciais.CodImpGarantido > 0) {
    GravaImpostoGarantido(nuNota, bs, bs0, vs0, vs);
    if (stSomado > TDecimal()) {
      // Swaps the ST that t already contains for the current one, less the accessories' ST. With t
      // 1100, stSomado 100, vs 130 and accessories' ST of 20, t becomes 1100 - 100 + 130 - 20 =
      // 1110.
      t = (Dec(t) - stSomado + Dec(vs) - TotalSTAcessorios).Valor();
      stSomado = Dec(vs);
    }
  }

  // Tested after the last step that can change vs, so a negative ST from any of them is not
  // written to the header.
  if (vs < 0) {
    ui::MessageDlg(QString::fromUtf8(dmNumeracaoImpostos::kMensagemSTNegativa), ui::MsgDlgType::Warning, ui::mbOK);
    vs = 0;
  }

  // The header.
  dmNumeracaoImpostos::GravaCab(cab, "VLRDESCTOTITEM", descontoItens);
  dmNumeracaoImpostos::GravaCab(cab, "BASEIPI", Dec(bi));
  dmNumeracaoImpostos::GravaCab(cab, "VLRIPI", Dec(vi));
  // These notes show null, not 0, in the header's ICMS columns. Unlike the choice of sums above,
  // this does not look at STATUSNOTA, so notes not yet confirmed are cleared too.
  if (!cupom && snSemICMS) {
    dmNumeracaoImpostos::GravaCab(cab, "BASEICMS", std::nullopt);
    dmNumeracaoImpostos::GravaCab(cab, "VLRICMS", std::nullopt);
    dmNumeracaoImpostos::GravaCab(cab, "VLRREPREDTOT", std::nullopt);
    // The freight columns receive an explicit zero here, even when the steps above left them
    // unset.
    if (tipFrete == QLatin1String("S")) {
      baseFrete = TDecimal();
      icmsFrete = TDecimal();
    }
  } else {
    dmNumeracaoImpostos::GravaCab(cab, "VLRREPREDTOT", Dec(rr));
    dmNumeracaoImpostos::GravaCab(cab, "BASEICMS", dmNumeracaoImpostos::R2(Dec(bm)));
    dmNumeracaoImpostos::GravaCab(cab, "VLRICMS", dmNumeracaoImpostos::R2(Dec(vm)));
  }
  dmNumeracaoImpostos::GravaCab(cab, "BASESUBSTIT", dmNumeracaoImpostos::R2(Dec(bs)));
  dmNumeracaoImpostos::GravaCab(cab, "BASESUBSTSEMRED", bss);
  dmNumeracaoImpostos::GravaCab(cab, "VLRSUBST", dmNumeracaoImpostos::R2(Dec(vs)));
  dmNumeracaoImpostos::GravaCab(cab, "TOTALCUSTOSERV", custoServ);
  dmNumeracaoImpostos::GravaCab(cab, "TOTALCUSTOPROD", custoProd);
  // An empty optional means that the amount was not computed in this run and the header keeps what
  // it holds. The handlers are detached because the value comes from the calculation, not from
  // typing.
  if (ipiEmb) dmNumeracaoImpostos::GravaCab(cab, "IPIEMB", ipiEmb, true);
  if (icmsEmb) dmNumeracaoImpostos::GravaCab(cab, "VLRICMSEMB", icmsEmb, true);
  if (baseFrete) dmNumeracaoImpostos::GravaCab(cab, "BASEICMSFRETE", baseFrete, true);
  if (icmsFrete) dmNumeracaoImpostos::GravaCab(cab, "ICMSFRETE", icmsFrete, true);
  if (icmsSeg) dmNumeracaoImpostos::GravaCab(cab, "VLRICMSSEG", icmsSeg, true);

  // Returned unrounded to the caller, which rounds the note value after the header amounts are
  // applied.
  totalItens = Param.EditMPSomPreco ? Dec(t) - servicos : Dec(t);
  // With SOMASUBST N the ST is not part of the items' total, so the accessories' part is dropped
  // from the shared total as well. This has to stay after the guaranteed ST step, which reads it.
  if (somaSubstN) TotalSTAcessorios = TDecimal();
}

// ---- the freight rate of a note's ICMS rate row -------------------------------------------

std::optional<TdmNumeracaoMotor::TAliquotaFrete> TdmNumeracaoMotor::AliquotaFreteDaNota(qint64 nuNota) {
  // Looks up the ICMS rate row with the parties, company and operation of the stored note, then
  // takes the two freight columns from the row found.
  db::Query n(nullptr, &Dm().dba);
  n.SQL = QStringList{QStringLiteral("SELECT DHTIPOPER, TIPMOV, CODPARCREMETENTE, CODPARCDEST, CODPARC, CODEMPNEGOC,"
                                     " CODEMP, CODTIPOPER FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  n.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  n.Open();
  if (n.Eof()) return std::nullopt;
  auto i = [&n](const char* c) { return static_cast<int>(conv::InteiroOpcional(n, c)); };
  // Positions the current rate row that TemAliquotaAtual and CampoAliquota read below, so no other
  // rate search may come between them.
  const bool consultou = BuscaAliquotaICMS(0, 0, n.FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime(),
                                           conv::TextoOpcional(n, "TIPMOV"), i("CODPARCREMETENTE"), i("CODPARCDEST"),
                                           i("CODPARC"), i("CODEMPNEGOC"), i("CODEMP"), i("CODTIPOPER"));
  // An empty result tells the caller that no rate row applies, which differs from a row whose
  // freight rate is 0.
  if (!consultou || !TemAliquotaAtual()) return std::nullopt;
  TAliquotaFrete a;
  a.RedBaseFrete = CampoAliquota(QStringLiteral("REDBASEFRETE")).AsFloat();
  a.AliqFrete = CampoAliquota(QStringLiteral("ALIQFRETE")).AsFloat();
  return a;
}
