// The note value of a header: the items' total plus the accessory values,
// less what is withheld, with the indemnity the operation grants or charges
// and the header's ICMS base kept proportional to the part that bears ICMS.
#include <QVariant>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmImpostos.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

using impostos::Dec;
using impostos::TDecimal;

namespace {
namespace dmNumeracaoValorNota {

// A header amount; null (or a column the dataset lacks) reads 0.
TDecimal VnValor(db::DataSet& ds, const char* campo) {
  db::Field* f = ds.FindField(QString::fromLatin1(campo));
  return f && !f->IsNull() ? Dec(f->AsFloat()) : TDecimal();
}

QString VnTOP(TdmNumeracaoMotor& m, const char* campo) {
  db::Field* f = m.queTGFTOP->FindField(QString::fromLatin1(campo));
  return f && !f->IsNull() ? f->AsString().trimmed() : QString();
}

// numerador / denominador to the billionth; 0 for a zero denominator.
TDecimal VnRazao(TDecimal numerador, TDecimal denominador) {
  if (denominador.Zero()) return {};
  return numerador.BaseDe(denominador).Percentual(Dec(1));
}

// A new VLRINDENIZ (nullopt: null). Once the indemnity was spread over the
// items the note may not change it any more.
void VnGravaIndenizacao(db::DataSet& cab, std::optional<TDecimal> valor) {
  if (VnValor(cab, "VLRINDENIZDIST") > TDecimal())
    throw Exception(QStringLiteral(
        "Indenização já foi rateada entre os itens, esta nota não pode mais alterar seus valores."));
  conv::Edita(cab);
  db::Field& f = cab.FieldByName(QStringLiteral("VLRINDENIZ"));
  if (valor)
    f.SetAsFloat(valor->Valor());
  else
    f.Clear();
}

// The partner's percentage column, or the company's when the partner's is null.
TDecimal VnPercentualIndenizacao(TDmTSI& dm, const QString& coluna, qint64 codParc, qint64 codEmp) {
  // coluna is one of two fixed names (MAXDEBINDENIZ, MAXCREDINDENIZ).
  QVariant v = dm.dba.SelectValue(QStringLiteral("SELECT %1 FROM TGFPAR WHERE CODPARC = :CODPARC").arg(coluna),
                                  {{QStringLiteral("CODPARC"), {codParc, db::FieldType::Integer}}});
  if (!v.isValid() || v.isNull())
    v = dm.dba.SelectValue(QStringLiteral("SELECT %1 FROM TGFEMP WHERE CODEMP = :CODEMP").arg(coluna),
                           {{QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}}});
  return v.isValid() && !v.isNull() ? Dec(v.toDouble()) : TDecimal();
}

TDecimal VnNumero(const QVariant& v) { return v.isValid() && !v.isNull() ? Dec(v.toDouble()) : TDecimal(); }

// Step of the indemnity; T is the note value formed so far.
void VnIndenizacao(TdmNumeracaoMotor& m, db::DataSet& cab, TDecimal& t) {
  TDmTSI& dm = m.Dm();
  db::Field* fAtual = m.queTGFTOP->FindField(QStringLiteral("ATUALINDENIZ"));
  const qint64 atualIndeniz = fAtual && !fAtual->IsNull() ? fAtual->AsInteger() : 0;
  const qint64 nuNota = cab.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  const qint64 codParc = cab.FieldByName(QStringLiteral("CODPARC")).AsInteger();
  const qint64 codEmp = cab.FieldByName(QStringLiteral("CODEMP")).AsInteger();
  const TDecimal indeniz = VnValor(cab, "VLRINDENIZ");

  if (atualIndeniz == -1) {
    // The partner pays: at most its percentage of the value and its balance.
    const TDecimal perc = VnPercentualIndenizacao(dm, QStringLiteral("MAXDEBINDENIZ"), codParc, codEmp);
    TDecimal j = t.Percentual(perc).Arredonda(2);
    if (indeniz != j) {
      if (indeniz < j) {
        const TDecimal saldo =
            VnNumero(dm.dba.SelectValue(QStringLiteral("SELECT SALDOINDENIZ FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                        {{QStringLiteral("CODPARC"), {codParc, db::FieldType::Integer}}}));
        if (saldo < j - indeniz) j = saldo + indeniz;
      }
      if (indeniz != j) VnGravaIndenizacao(cab, j);
    }
    t = t - VnValor(cab, "VLRINDENIZ") + VnValor(cab, "VLRINDENIZDIST");
  } else if (atualIndeniz == 1 && conv::TextoOpcional(cab, "TIPMOV") != QLatin1String("D")) {
    // The partner is credited; the value is unchanged.
    const TDecimal perc = VnPercentualIndenizacao(dm, QStringLiteral("MAXCREDINDENIZ"), codParc, codEmp);
    const TDecimal j = t.Percentual(perc).Arredonda(2);
    if (indeniz != j) VnGravaIndenizacao(cab, j);
  } else if (atualIndeniz == 1) {
    // A return gives back the part of its one origin's indemnity that the
    // returned value covers.
    const QList<QPair<QString, db::BoundValue>> binds{{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}};
    const qint64 origens =
        dm.dba
            .SelectValue(QStringLiteral("SELECT COUNT(DISTINCT NUNOTAORIG) FROM TGFVAR "
                                        "WHERE NUNOTA = :NUNOTA AND NUNOTAORIG <> :NUNOTA"),
                         binds)
            .toLongLong();
    if (origens != 1) throw Exception(QStringLiteral("Devolução com indenização deve ter UMA única origem."));
    db::Query q(nullptr, &dm.dba);
    q.SQL = QStringList{QStringLiteral("SELECT CAB.VLRNOTA, CAB.VLRINDENIZ FROM TGFCAB CAB"),
                        QStringLiteral("WHERE CAB.NUNOTA = (SELECT MIN(VAR.NUNOTAORIG) FROM TGFVAR VAR"),
                        QStringLiteral("  WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG <> :NUNOTA)")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q.Open();
    TDecimal origValor, origIndeniz;
    if (!q.Eof()) {
      origValor = VnValor(q, "VLRNOTA");
      origIndeniz = VnValor(q, "VLRINDENIZ");
    }
    q.Close();
    const TDecimal x = origIndeniz + origValor - t;
    TDecimal j;
    if (origIndeniz > x) {
      j = origIndeniz - x;
      if (j > origIndeniz) j = origIndeniz;
    }
    if (indeniz != j) VnGravaIndenizacao(cab, j);
  } else if (!indeniz.Zero()) {
    VnGravaIndenizacao(cab, std::nullopt);
  }
}

}  // namespace dmNumeracaoValorNota
}  // namespace

void TdmNumeracaoMotor::CalculaValoresCabecalho(db::DataSet& cabecalho, const QString& ipiIncICMS,
                                                TDecimal stSomado, TDecimal& total) {
  db::DataSet& cab = cabecalho;
  AbreTOP(static_cast<int>(cab.FieldByName(QStringLiteral("CODTIPOPER")).AsInteger()),
          cab.FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());
  const bool ipiNaBase = ipiIncICMS.trimmed() == QLatin1String("S");
  const bool somaIPI = dmNumeracaoValorNota::VnTOP(*this, "SOMARIPI") != QLatin1String("N");
  const bool confirmada = conv::TextoOpcional(cab, "STATUSNOTA") == QLatin1String("L");
  const qint64 nuNota = cab.FieldByName(QStringLiteral("NUNOTA")).AsInteger();

  // A: the part of the value that bears ICMS; N: the part outside its base.
  TDecimal t = total;
  TDecimal a = t;
  TDecimal n = (ipiNaBase ? TDecimal() : dmNumeracaoValorNota::VnValor(cab, "VLRIPI")) + stSomado;
  a -= n;
  n = n - dmNumeracaoValorNota::VnValor(cab, "VLRIRF") - dmNumeracaoValorNota::VnValor(cab, "VLRDESCSERV");

  t = t + dmNumeracaoValorNota::VnValor(cab, "VLRSEG") + dmNumeracaoValorNota::VnValor(cab, "VLRDESTAQUE") - dmNumeracaoValorNota::VnValor(cab, "VLRIRF") -
      dmNumeracaoValorNota::VnValor(cab, "VLRDESCSERV") + dmNumeracaoValorNota::VnValor(cab, "VLRJURO") - dmNumeracaoValorNota::VnValor(cab, "VLRDESCTOT");

  dmNumeracaoValorNota::VnIndenizacao(*this, cab, t);

  const int codEmp = static_cast<int>(cab.FieldByName(QStringLiteral("CODEMP")).AsInteger());
  const int codTipOper = static_cast<int>(cab.FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
  const int codParc = static_cast<int>(cab.FieldByName(QStringLiteral("CODPARC")).AsInteger());
  if (confirmada) Impostos().CalculaRetencaoMensalNota(nuNota, codEmp, t.Valor(), codTipOper, codParc);

  if (!t.Zero()) {
    const TDecimal outros = Dec(Impostos().TotalImpostosNota(nuNota));
    t += outros;
    a += outros;
  }

  if (confirmada) {
    CalculaPISDataset(cab);
    CalculaCOFINSDataset(cab);
    CalculaCSLLDataset(cab);
    CalculaImpostosAcessoriosCab(cab, true, true, true, true, true);
  }

  if (somaIPI) {
    t += TotalIPIAcessorios;
    a += TotalIPIAcessorios;
  }
  t += TotalSTAcessorios;
  a += TotalSTAcessorios;
  TotalSTAcessorios = TDecimal();

  // Packaging billed in the note.
  if (conv::TextoOpcional(cab, "TIPIPIEMB") == QLatin1String("I")) {
    const TDecimal vlrEmb = dmNumeracaoValorNota::VnValor(cab, "VLREMB");
    const TDecimal ipiEmb = dmNumeracaoValorNota::VnValor(cab, "IPIEMB");
    t += vlrEmb;
    if (somaIPI) t += ipiEmb;
    a += vlrEmb;
    const QString ipiEmpresa =
        Dm().dba
            .SelectValue(QStringLiteral("SELECT IPIINCICMS FROM TGFEMP WHERE CODEMP = :CODEMP"),
                         {{QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}}})
            .toString()
            .trimmed();
    if (ipiNaBase && ipiEmpresa == QLatin1String("S"))
      a += ipiEmb;
    else
      n += ipiEmb;
  }

  // Freight in the note: in the ICMS base only when it has a base of its own.
  if (conv::TextoOpcional(cab, "TIPFRETE") == QLatin1String("S")) {
    const TDecimal frete = dmNumeracaoValorNota::VnValor(cab, "VLRFRETE");
    t += frete;
    if (!dmNumeracaoValorNota::VnValor(cab, "BASEICMSFRETE").Zero())
      a += frete;
    else
      n += frete;
  }

  CarregarParamComerciais();
  const TDecimal seguro = dmNumeracaoValorNota::VnValor(cab, "VLRSEG");
  if (dmNumeracaoValorNota::VnTOP(*this, "ICMSPROPSEG") == QLatin1String("S") || ParamComerciais.SegIncICMS)
    a += seguro;
  else
    n += seguro;
  a += dmNumeracaoValorNota::VnValor(cab, "VLRDESTAQUE");
  if (dmNumeracaoValorNota::VnTOP(*this, "ICMSPROPJURO") == QLatin1String("S")) a += dmNumeracaoValorNota::VnValor(cab, "VLRJURO");

  if (conv::TextoOpcional(cab, "IRFRETIDO") == QLatin1String("S")) {
    const TDecimal inss = dmNumeracaoValorNota::VnValor(cab, "VLRINSS");
    t -= inss;
    n -= inss;
  }
  if (conv::TextoOpcional(cab, "ISSRETIDO") == QLatin1String("S")) {
    const TDecimal iss = dmNumeracaoValorNota::VnValor(cab, "VLRISS");
    t -= iss;
    n -= iss;
  }

  t = t.Arredonda(2);

  // The header's ICMS base follows the share of the value that bears ICMS,
  // unless it already matches and the difference is the indemnity and the
  // total discount.
  const TDecimal comICMS = t - n;
  const TDecimal base = dmNumeracaoValorNota::VnValor(cab, "BASEICMS");
  const bool jaProporcional =
      base == comICMS && a - comICMS != dmNumeracaoValorNota::VnValor(cab, "VLRINDENIZ") + dmNumeracaoValorNota::VnValor(cab, "VLRDESCTOT");
  if (!a.Zero() && !base.Zero() && a != comICMS && !jaProporcional) {
    const TDecimal icms = dmNumeracaoValorNota::VnValor(cab, "VLRICMS");
    const TDecimal novaBase = dmNumeracaoValorNota::VnRazao(base.Vezes(comICMS), a).Arredonda(2);
    const TDecimal novoICMS = dmNumeracaoValorNota::VnRazao(novaBase.Vezes(icms), base).Arredonda(2);
    conv::Edita(cab);
    cab.FieldByName(QStringLiteral("BASEICMS")).SetAsFloat(novaBase.Valor());
    cab.FieldByName(QStringLiteral("VLRICMS")).SetAsFloat(novoICMS.Valor());
  }

  // Without SOMARIPI the note value leaves the IPI out.
  if (!somaIPI) t = t - dmNumeracaoValorNota::VnValor(cab, "VLRIPI") + TotalIPIAcessorios;
  TotalIPIAcessorios = TDecimal();
  total = t;
}
