// Note-level taxes after the item ICMS, IPI and ST: the ISS of service
// items, the INSS (Funrural) of the items that call for it with the
// deductions of a construction contract, and the withholding income tax on
// the freight of a sale. Then the consistency of a note's tax records: the
// ICMS rounding of the lines an NF-e prints grouped, the comparison of the
// header totals with the item tax records, and the ICMS residue of a fiscal
// coupon per rate.
#include <QDate>
#include <QMap>
#include <QSet>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/consultaMotor.h"
#include "pricing/dadosImposto.h"
#include "pricing/dmDadosImpostos.h"
#include "pricing/dmImpostos.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/report/Expressao.h"

using impostos::Dec;
using impostos::TDecimal;

// The freight IRRF formula's evaluator and the marks of the adjustments.
struct TdmNumeracaoMotor::EstadoISS {
  std::unique_ptr<rel::ExpressaoRelatorio> formulaIRF;
  QSet<qint64> totaisAjustados;  // orders whose last item was adjusted
  int temCstIpi = -1;            // TGFITE has CSTIPI (-1: not asked yet)
};

namespace {
namespace dmNumeracaoISS {

// The rows of a query as column name -> value.
QList<QVariantMap> IssLinhas(TDmTSI& dm, const QString& sql, const conv::Binds& params) {
  return LinhasConsulta(dm, sql, params);
}

bool IssNulo(const QVariantMap& r, const char* c) {
  const QVariant v = r.value(QString::fromLatin1(c));
  return !v.isValid() || v.isNull();
}
TDecimal IssDec(const QVariantMap& r, const char* c) { return Dec(conv::Numero(r, c)); }

QDate IssData(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  if (v.typeId() == QMetaType::QDate) return v.toDate();
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
  return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// Assigns a header amount only when it differs, with the field's change
// handler detached (and put back, also on failure).
void IssAtribuiSemEvento(db::DataSet& ds, const char* campo, double valor) {
  db::Field& f = ds.FieldByName(QString::fromLatin1(campo));
  if (!f.IsNull() && Dec(f.AsFloat()) == Dec(valor)) return;
  struct Restaura {
    db::Field& f;
    std::function<void(db::Field&)> ev;
    ~Restaura() { f.OnChange = std::move(ev); }
  } r{f, std::move(f.OnChange)};
  f.OnChange = nullptr;
  f.SetAsFloat(valor);
}

// A column of the company's commercial settings (TGFEMP) or of a partner.
QString IssColuna(TDmTSI& dm, const QString& sql, qint64 codigo) {
  return dm.dba.SelectValue(sql, {{QStringLiteral("COD"), conv::Int(codigo)}}).toString().trimmed();
}

// [first day of the date's month, first day of the next month).
QPair<QDate, QDate> IssMes(const QDate& d) {
  const QDate ini(d.year(), d.month(), 1);
  return {ini, ini.addMonths(1)};
}

// Apportioned total (value x RECDESP) of a nature and project in a month:
// counted only when negative, as its absolute value.
TDecimal IssRateadoNegativo(TDmTSI& dm, int codNat, qint64 codProj, const QDate& ref) {
  const auto mes = IssMes(ref);
  const QVariant v = dm.dba.SelectValue(
      QStringLiteral("SELECT SUM(VRAT.VLRDESDOB * VRAT.RECDESP) FROM VGFFINRAT VRAT"
                     " WHERE VRAT.CODNAT = :CODNAT AND VRAT.CODPROJ = :CODPROJ"
                     " AND VRAT.DTNEG >= :INI AND VRAT.DTNEG < :FIM"),
      {{QStringLiteral("CODNAT"), conv::Int(codNat)},
       {QStringLiteral("CODPROJ"), conv::Int(codProj)},
       {QStringLiteral("INI"), conv::Dia(mes.first)},
       {QStringLiteral("FIM"), conv::Dia(mes.second)}});
  const TDecimal t = Dec(v.toDouble()).Arredonda(2);
  return t < TDecimal() ? -t : TDecimal();
}

// The deduction of a construction contract from the note's INSS base.
TDecimal IssDeducaoContrato(TdmNumeracaoMotor& m, db::DataSet& cab) {
  TDmTSI& dm = m.Dm();
  if (m.queTGFTOP->FieldByName(QStringLiteral("TEMVAVTCON")).AsString().trimmed() != QLatin1String("S")) return {};
  const qint64 contrato = conv::Inteiro(cab, "NUMCONTRATO");
  if (contrato == 0) return {};
  const qint64 codProj = dm.dba
                             .SelectValue(QStringLiteral("SELECT CODPROJ FROM TCSCON WHERE NUMCONTRATO = :NUM"),
                                          {{QStringLiteral("NUM"), conv::Int(contrato)}})
                             .toLongLong();
  TDecimal d;
  const QDate ref2 = IssData(cab.FieldByName(QStringLiteral("DTREF2")).Value());
  if (ref2.isValid()) {
    const auto mes = IssMes(ref2);
    if (!m.Param.TopsReqCon.isEmpty()) {
      QStringList marcas;
      conv::Binds p{{QStringLiteral("NUM"), conv::Int(contrato)},
                  {QStringLiteral("INI"), conv::Dia(mes.first)},
                  {QStringLiteral("FIM"), conv::Dia(mes.second)}};
      for (int i = 0; i < m.Param.TopsReqCon.size(); ++i) {
        marcas << QStringLiteral(":TOP%1").arg(i);
        p.append({QStringLiteral("TOP%1").arg(i), conv::Int(m.Param.TopsReqCon.at(i))});
      }
      const QVariant v = dm.dba.SelectValue(
          QStringLiteral("SELECT SUM(VLRNOTA) FROM TGFCAB WHERE NUMCONTRATO = :NUM AND STATUSNOTA = 'L'"
                         " AND DTNEG >= :INI AND DTNEG < :FIM AND CODTIPOPER IN (%1)")
              .arg(marcas.join(QStringLiteral(", "))),
          p);
      d += Dec(v.toDouble()).Arredonda(2);
    }
    if (m.Param.NatVT != 0) d += IssRateadoNegativo(dm, m.Param.NatVT, codProj, ref2);
  }
  const QDate ref3 = IssData(cab.FieldByName(QStringLiteral("DTREF3")).Value());
  if (ref3.isValid() && m.Param.NatVA != 0) d += IssRateadoNegativo(dm, m.Param.NatVA, codProj, ref3);
  return d;
}

}  // namespace dmNumeracaoISS
}  // namespace

// ---- ISS ------------------------------------------------------------------------------

void TdmNumeracaoMotor::CalculaISS(db::DataSet& cab) {
  TDmTSI& dm = Dm();
  if (!conv::EmEdicao(cab)) cab.Edit();
  const qint64 nuNota = conv::Inteiro(cab, "NUNOTA");
  AbreTOP(static_cast<int>(conv::Inteiro(cab, "CODTIPOPER")), cab.FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());

  TDadosImposto& d = DadosImposto();
  TdmDadosImpostos& din = DadosImpostos();
  d.Limpa();
  d.Nunota = static_cast<qint32>(nuNota);
  d.TipoImposto = 3;
  d.TipoIncidencia = 2;
  din.ExcluiImpostoNota(d);

  const QString tipMov = conv::Texto(cab, "TIPMOV");
  TDecimal totalBase, totalISS;
  QList<QVariantMap> servicos;
  if (queTGFTOP->FieldByName(QStringLiteral("TEMISS")).AsString().trimmed() == QLatin1String("S") &&
      tipMov != QLatin1String("T") && tipMov != QLatin1String("Q"))
    servicos = dmNumeracaoISS::IssLinhas(dm,
                         QStringLiteral("SELECT NUNOTA, SEQUENCIA, CODPROD, VLRTOT, VLRTOT - COALESCE(VLRDESC, 0)"
                                        " AS VLRBASE, BASEISS, VLRISS, ALIQISS, CODCFO FROM TGFITE"
                                        " WHERE NUNOTA = :NUNOTA AND USOPROD = 'S' ORDER BY SEQUENCIA"),
                         {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});

  if (!servicos.isEmpty()) {
    const QString calcIcms = queTGFTOP->FieldByName(QStringLiteral("CALCICMS")).AsString().trimmed();
    const qint64 codEmp = conv::Inteiro(cab, "CODEMP");
    const qint64 codParc = conv::Inteiro(cab, "CODPARC");
    if (calcIcms == QLatin1String("B") &&
        dmNumeracaoISS::IssColuna(dm, QStringLiteral("SELECT SIMPLES FROM TSIEMP WHERE CODEMP = :COD"), codEmp) == QLatin1String("S"))
      throw Exception(QString::fromUtf8("Cálculo do ISS: sistema não preparado para opção \"Não calcula e digita\" para uma "
                             "Empresa do Simples Nacional."));
    const bool entrada =
        tipMov == QLatin1String("C") || tipMov == QLatin1String("O") || tipMov == QLatin1String("E");

    // Share of the services left after the note's service discount.
    TDecimal totalServicos;
    for (const auto& s : servicos) totalServicos += dmNumeracaoISS::IssDec(s, "VLRBASE");
    const TDecimal descServ = Dec(conv::Numero(cab, "VLRDESCSERV"));
    double fator = 1;
    if (descServ > TDecimal()) {
      if (descServ > totalServicos)
        throw Exception(QString::fromUtf8("Desconto dos serviços no total na nota é maior que o total dos serviços."));
      fator = totalServicos.Zero() ? 1 : 1 - descServ.Valor() / totalServicos.Valor();
    }
    if (!entrada && conv::Texto(cab, "ISSRETIDO").isEmpty())
      cab.FieldByName(QStringLiteral("ISSRETIDO"))
          .SetAsString(dmNumeracaoISS::IssColuna(dm, QStringLiteral("SELECT RETEMISS FROM TGFPAR WHERE CODPARC = :COD"), codParc));
    const QString issRetido = conv::Texto(cab, "ISSRETIDO");
    const int codCfps = static_cast<int>(queTGFTOP->FieldByName(QStringLiteral("CODCFPS")).AsInteger());

    for (const auto& s : servicos) {
      const int sequencia = s.value(QStringLiteral("SEQUENCIA")).toInt();
      const bool calcula = (calcIcms != QLatin1String("B") && calcIcms != QLatin1String("D")) ||
                           (calcIcms == QLatin1String("D") && dmNumeracaoISS::IssNulo(s, "BASEISS") && dmNumeracaoISS::IssNulo(s, "VLRISS") &&
                            dmNumeracaoISS::IssNulo(s, "ALIQISS"));
      d.Limpa();
      d.Nunota = static_cast<qint32>(nuNota);
      d.Sequencia = sequencia;
      d.TipoImposto = 3;
      d.TipoIncidencia = 2;
      if (!calcula) {
        // Typed values: completed and recorded as they are.
        db::Query item(nullptr, &dm.dba);
        item.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")};
        item.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
        item.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
        item.Open();
        double base = 0, iss = 0;
        GravaISSDigitado(item, base, iss, false);
        totalBase += Dec(base);
        totalISS += Dec(iss);
        continue;
      }
      const TdmImpostos::TTributacaoISS t = TdmImpostos::Instancia().BuscaTributacaoISS(
          nuNota, static_cast<int>(codEmp), tipMov, entrada, s.value(QStringLiteral("CODPROD")).toInt(),
          static_cast<int>(conv::Inteiro(cab, "CODCID")), static_cast<int>(codParc));
      int codTrib = t.codTrib;
      if (codTrib == 0 && issRetido == QLatin1String("S"))
        codTrib = 1;
      else if (codTrib == 1 && issRetido == QLatin1String("N"))
        codTrib = 0;
      TDecimal base, iss;
      const TDecimal aliquota = Dec(t.aliquota);
      if (!aliquota.Zero()) {
        const TDecimal valorItem = Dec(conv::Numero(s, "VLRBASE") * fator).Arredonda(2);
        const TDecimal reducao = Dec(t.percDeducao);
        base = valorItem;
        if (reducao > TDecimal() && !t.tipoDeducao.trimmed().isEmpty())
          base = valorItem - valorItem.Percentual(reducao).Arredonda(2);
        iss = base.Percentual(aliquota).Arredonda(2);
        d.SetVlrItem(valorItem.Valor());
        d.SetBase(valorItem.Valor());
        d.SetBaseRed(base.Valor());
        d.SetAliquota(aliquota.Valor());
        d.SetValor(iss.Valor());
        d.CodTribMunISS = t.codTribMunicipal;
        d.TipoDedISS = t.tipoDeducao;
        if (reducao > TDecimal()) d.SetPercRedBase(reducao.Valor());
        d.CodLST = t.codLst;
        din.GravaImposto(d, false, false);
      }
      dm.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET CODTRIBISS = :CODTRIBISS, CODCFPS = :CODCFPS,"
                                    " ALIQISS = :ALIQISS, BASEISS = :BASEISS, VLRISS = :VLRISS"
                                    " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                     {{QStringLiteral("CODTRIBISS"), conv::Int(codTrib)},
                      {QStringLiteral("CODCFPS"), conv::Int(codCfps)},
                      {QStringLiteral("ALIQISS"), conv::Num(aliquota.Valor())},
                      {QStringLiteral("BASEISS"), conv::Num(base.Valor())},
                      {QStringLiteral("VLRISS"), conv::Num(iss.Valor())},
                      {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                      {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
      totalBase += base;
      totalISS += iss;
    }
    din.AplicaAlteracoes();
  }

  cab.FieldByName(QStringLiteral("BASEISS")).SetAsFloat(totalBase.Valor());
  dmNumeracaoISS::IssAtribuiSemEvento(cab, "VLRISS", totalISS.Valor());
  din.AjustaArredondamentoAliquota(cab, 3);
}

// ---- INSS -----------------------------------------------------------------------------

void TdmNumeracaoMotor::CalculaINSS(db::DataSet& cab, bool calcular) {
  TDmTSI& dm = Dm();
  const qint64 nuNota = conv::Inteiro(cab, "NUNOTA");
  TDadosImposto& d = DadosImposto();
  TdmDadosImpostos& din = DadosImpostos();
  d.Limpa();
  d.Nunota = static_cast<qint32>(nuNota);
  d.TipoImposto = 4;
  d.TipoIncidencia = 0;
  din.ExcluiImpostoNota(d);

  const QString tipMov = conv::Texto(cab, "TIPMOV");
  const qint64 codEmp = conv::Inteiro(cab, "CODEMP");
  TDecimal totalBase, totalValor;
  const bool calcula =
      calcular && tipMov != QLatin1String("T") && tipMov != QLatin1String("Q") &&
      (!Param.TemFunrural ||
       dmNumeracaoISS::IssColuna(dm, QStringLiteral("SELECT CALCFUNRURAL FROM TGFEMP WHERE CODEMP = :COD"), codEmp) ==
           QLatin1String("S"));
  if (calcula) {
    AbreTOP(static_cast<int>(conv::Inteiro(cab, "CODTIPOPER")), cab.FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());
    QString sql = QStringLiteral(
        "SELECT ITE.SEQUENCIA, ITE.VLRTOT, ITE.VLRDESC, PRO.REDBASEINSS, PRO.PERCINSS, PAR.PERCREDINSS"
        " FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
        " INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"
        " INNER JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
        " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 AND PRO.TEMINSS = 'S' AND PAR.CALCINSS = 'S'");
    if (!Param.CalcImpMP) sql += QStringLiteral(" AND ITE.USOPROD NOT IN ('D', 'M')");
    sql += QStringLiteral(" ORDER BY ITE.SEQUENCIA");
    struct ItemINSS {
      int sequencia;
      TDecimal baseSemRed, base;
      double aliquota, percRed;
    };
    QList<ItemINSS> itens;
    for (const auto& r : dmNumeracaoISS::IssLinhas(dm, sql, {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})) {
      ItemINSS i;
      i.sequencia = r.value(QStringLiteral("SEQUENCIA")).toInt();
      i.baseSemRed = dmNumeracaoISS::IssDec(r, "VLRTOT") - dmNumeracaoISS::IssDec(r, "VLRDESC");
      i.base = i.baseSemRed.Vezes(Dec(1) - Dec(conv::Numero(r, "REDBASEINSS")).Percentual(Dec(1)));
      i.aliquota = conv::Numero(r, "PERCINSS");
      i.percRed = conv::Numero(r, "PERCREDINSS");
      itens.append(i);
    }
    // Smallest reduced base first (the last item takes the rest of the deduction).
    std::stable_sort(itens.begin(), itens.end(), [](const ItemINSS& a, const ItemINSS& b) { return a.base < b.base; });
    if (!itens.isEmpty()) {
      const TDecimal deducao = dmNumeracaoISS::IssDeducaoContrato(*this, cab);
      TDecimal somaBases;
      for (const auto& i : itens) somaBases += i.base.Arredonda(2);
      TDecimal resto = deducao;
      const int tipo = conv::Texto(cab, "IRFRETIDO") == QLatin1String("S") ? -1 : 1;
      for (int k = 0; k < itens.size(); ++k) {
        const ItemINSS& i = itens.at(k);
        TDecimal base = i.base.Arredonda(2);
        if (base < TDecimal()) base = TDecimal();
        if (base > TDecimal() && resto > TDecimal() && somaBases > TDecimal()) {
          TDecimal parte = k == itens.size() - 1
                               ? resto
                               : Dec(base.Valor() / somaBases.Valor() * deducao.Valor()).Arredonda(2);
          if (parte > base) parte = base;
          base -= parte;
          resto -= parte;
        }
        TDecimal aliquota = Dec(i.aliquota);
        if (i.percRed != 0) {
          aliquota = aliquota - Dec(i.percRed);
          if (aliquota <= TDecimal()) aliquota = TDecimal();
        }
        const TDecimal valor = base.Percentual(aliquota).Arredonda(2);
        d.Limpa();
        d.Nunota = static_cast<qint32>(nuNota);
        d.Sequencia = i.sequencia;
        d.TipoImposto = 4;
        d.TipoIncidencia = 0;
        d.SetVlrItem(i.baseSemRed.Arredonda(2).Valor());
        d.SetBase(i.baseSemRed.Arredonda(2).Valor());
        d.SetBaseRed(base.Valor());
        d.SetAliquota(aliquota.Valor());
        d.SetValor(valor.Valor());
        d.Tipo = tipo;
        din.GravaImposto(d, false, false);
        totalBase += base;
        totalValor += valor;
      }
      if (Dec(ParamComerciais.VlrCalcINSS) > totalValor) {
        totalBase = TDecimal();
        totalValor = TDecimal();
        din.CancelaAlteracoes();
      } else {
        din.AplicaAlteracoes();
      }
    }
  }
  if (!conv::EmEdicao(cab)) cab.Edit();
  cab.FieldByName(QStringLiteral("BASEINSS")).SetAsFloat(totalBase.Valor());
  dmNumeracaoISS::IssAtribuiSemEvento(cab, "VLRINSS", totalValor.Valor());
}

// ---- freight IRRF ---------------------------------------------------------------------

double TdmNumeracaoMotor::ValorIRRFFrete(db::DataSet& nota) {
  TDmTSI& dm = Dm();
  if (Param.FormIRFFrete.isEmpty() || !(conv::Numero(nota, "VLRFRETE") > 0)) return 0;
  if (dmNumeracaoISS::IssColuna(dm, QStringLiteral("SELECT CALCIRRF FROM TGFEMP WHERE CODEMP = :COD"), conv::Inteiro(nota, "CODEMP")) !=
      QLatin1String("S"))
    return 0;
  // The carrier's RETEMINSS serves as its income-tax withholding flag.
  if (dmNumeracaoISS::IssColuna(dm, QStringLiteral("SELECT RETEMINSS FROM TGFPAR WHERE CODPARC = :COD"),
                conv::Inteiro(nota, "CODPARCTRANSP")) != QLatin1String("S"))
    return 0;
  // The evaluator binds the dataset's field objects when it is made, and a
  // reopened header may hold other ones: made again for each evaluation.
  if (!iss_) iss_ = std::make_shared<EstadoISS>();
  iss_->formulaIRF = std::make_unique<rel::ExpressaoRelatorio>(Param.FormIRFFrete, &nota, QStringLiteral("queTGFCAB"));
  const expr::Resultado r = iss_->formulaIRF->Valor();
  if (r.tipo != expr::TipoResultado::Inteiro && r.tipo != expr::TipoResultado::Decimal) return 0;
  const TDecimal valor = Dec(r.ComoNumero()).Arredonda(2);
  // No withholding up to the minimum IRF (equality included).
  if (valor <= Dec(ParamComerciais.VlrCalIRRF)) return 0;
  return valor.Valor();
}

double TdmNumeracaoMotor::CalculaIRRFFrete(db::DataSet& cab) {
  if (!conv::EmEdicao(cab) || Param.FormIRFFrete.isEmpty()) return 0;
  const QString tipMov = conv::Texto(cab, "TIPMOV");
  if (tipMov != QLatin1String("V") && tipMov != QLatin1String("P") && tipMov != QLatin1String("D")) return 0;
  const double valor = ValorIRRFFrete(cab);
  db::Field& f = cab.FieldByName(QStringLiteral("VLRIRF"));
  if (f.IsNull() || Dec(f.AsFloat()) != Dec(valor)) f.SetAsFloat(valor);
  return valor;
}

// ---- consistency of the tax records ---------------------------------------------------

bool TdmNumeracaoMotor::AjustaAgrupamentoNFe(qint64 nuNota) {
  TDmTSI& dm = Dm();
  if (!AjusteArredondamentoNFe || nuNota == 0 || !NotaEhNFeOperacao(nuNota)) return false;
  CarregaNota(nuNota);
  auto top = [this](const char* c) { return queTGFTOP->FieldByName(QString::fromLatin1(c)).AsString().trimmed(); };
  if (top("AGRUPAPRODNFE") != QLatin1String("S") || top("DIGINFIMPORTA") != QLatin1String("N")) return false;
  const QString filtroKit =
      dm.FiltroItensKit(top("TIPOIMPKIT"), queTGFCAB->FieldByName(QStringLiteral("SERIENOTA")).AsString(),
                        QStringLiteral("ITE"));
  if (filtroKit.trimmed().isEmpty()) return false;

  // The item's IPI situation joins the grouping where the database keeps it.
  if (!iss_) iss_ = std::make_shared<EstadoISS>();
  if (iss_->temCstIpi < 0)
    iss_->temCstIpi = db::Catalogue(dm.dba).ColumnExists(QStringLiteral("TGFITE"), QStringLiteral("CSTIPI")) ? 1 : 0;
  const bool temCstIpi = iss_->temCstIpi == 1;

  db::Transaction transacao(dm.dba);
  {
    const QList<QVariantMap> linhas = dmNumeracaoISS::IssLinhas(
        dm,
        QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, ITE.CODTRIB, ITE.CODCFO, ITE.USOPROD, ITE.CODVOL,") +
            (temCstIpi ? QStringLiteral(" ITE.CSTIPI,") : QString()) +
            QStringLiteral(
                       " ITE.VLRUNIT, ITE.ALIQIPI, ITE.VLRICMS, DIN.BASERED, DIN.VALOR, DIN.ALIQUOTA"
                       " FROM TGFDIN DIN INNER JOIN TGFITE ITE ON ITE.NUNOTA = DIN.NUNOTA"
                       " AND ITE.SEQUENCIA = DIN.SEQUENCIA"
                       " WHERE DIN.NUNOTA = :NUNOTA AND DIN.SEQUENCIA > 0 AND DIN.CODIMP = 1 AND DIN.CODINC = 1 ") +
            (filtroKit.trimmed().startsWith(QLatin1String("AND"), Qt::CaseInsensitive) ? filtroKit
                                                                                       : QStringLiteral(" AND ") + filtroKit) +
            QStringLiteral(" ORDER BY ITE.SEQUENCIA"),
        {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    // The NF-e lines: items of equal product, taxation, CFOP, use, unit,
    // unit price, IPI and ICMS rates.
    QMap<QString, QList<QVariantMap>> grupos;
    QStringList ordem;
    for (const auto& l : linhas) {
      const QString chave = QStringList{conv::Texto(l, "CODPROD"), conv::Texto(l, "CODTRIB"), conv::Texto(l, "CSTIPI"),
                                        conv::Texto(l, "CODCFO"),
                                        conv::Texto(l, "USOPROD"), conv::Texto(l, "CODVOL"),
                                        QString::number(conv::Numero(l, "VLRUNIT"), 'f', 6),
                                        QString::number(conv::Numero(l, "ALIQIPI"), 'f', 6),
                                        QString::number(conv::Numero(l, "ALIQUOTA"), 'f', 6)}
                                .join(QLatin1Char('|'));
      if (!grupos.contains(chave)) ordem << chave;
      grupos[chave].append(l);
    }
    TDecimal aplicado;
    bool ajustou = false;
    for (const QString& chave : ordem) {
      const QList<QVariantMap>& g = grupos.value(chave);
      TDecimal somaValor, somaBase;
      for (const auto& l : g) {
        somaValor += dmNumeracaoISS::IssDec(l, "VALOR");
        somaBase += dmNumeracaoISS::IssDec(l, "BASERED");
      }
      const TDecimal devido = somaBase.Percentual(dmNumeracaoISS::IssDec(g.first(), "ALIQUOTA")).Arredonda(2);
      TDecimal diferenca = devido - somaValor;
      if (diferenca.Zero()) continue;
      QList<QVariantMap> rows;
      for (const auto& l : g)
        if (!dmNumeracaoISS::IssDec(l, "VALOR").Zero() && dmNumeracaoISS::IssDec(l, "VALOR") == dmNumeracaoISS::IssDec(l, "VLRICMS")) rows.append(l);
      std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return dmNumeracaoISS::IssDec(a, "BASERED") > dmNumeracaoISS::IssDec(b, "BASERED");
      });
      if (rows.isEmpty()) {
        const QVariantMap& l = g.first();
        throw Exception(
            QString::fromUtf8("Rotina de ajustar agrupamento de produtos, linha não encontrada para o ajuste.\r\n"
                              "NroÚnico: %1. Produto: %2. CstIcms: %3. CstIpi: %4.\r\n"
                              "CFOP: %5. UsoProd: %6. Unidade: %7. ValorUnit.: %8.\r\n"
                              "AliqIpi: %9. AliqIcms: %10.")
                .arg(nuNota)
                .arg(l.value(QStringLiteral("CODPROD")).toLongLong())
                .arg(l.value(QStringLiteral("CODTRIB")).toLongLong())
                .arg(l.value(QStringLiteral("CSTIPI")).toLongLong())
                .arg(l.value(QStringLiteral("CODCFO")).toLongLong())
                .arg(conv::Texto(l, "USOPROD"), conv::Texto(l, "CODVOL"), QString::number(conv::Numero(l, "VLRUNIT")),
                     QString::number(conv::Numero(l, "ALIQIPI")), QString::number(conv::Numero(l, "ALIQUOTA"))));
      }
      ajustou = true;
      auto grava = [&](const QVariantMap& l, TDecimal novo) {
        const conv::Binds chaveItem{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                                  {QStringLiteral("SEQUENCIA"), conv::Int(l.value(QStringLiteral("SEQUENCIA")).toInt())}};
        conv::Binds p = chaveItem;
        p << qMakePair(QStringLiteral("VALOR"), conv::Num(novo.Valor())) << qMakePair(QStringLiteral("CODIMP"), conv::Int(1))
          << qMakePair(QStringLiteral("CODINC"), conv::Int(1));
        dm.dba.ExecSQL(QStringLiteral("UPDATE TGFDIN SET VALOR = :VALOR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = "
                                      ":SEQUENCIA AND CODIMP = :CODIMP AND CODINC = :CODINC"),
                       p);
        conv::Binds pi = chaveItem;
        pi << qMakePair(QStringLiteral("VLRICMS"), conv::Num(novo.Valor()));
        dm.dba.ExecSQL(
            QStringLiteral("UPDATE TGFITE SET VLRICMS = :VLRICMS WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
            pi);
      };
      if (diferenca > TDecimal()) {
        grava(rows.first(), dmNumeracaoISS::IssDec(rows.first(), "VALOR") + diferenca);
        aplicado += diferenca;
      } else {
        // Taken from the rows in order, each giving at most its whole value.
        for (const auto& l : rows) {
          if (diferenca.Zero()) break;
          const TDecimal valor = dmNumeracaoISS::IssDec(l, "VALOR");
          const TDecimal tira = -diferenca > valor ? valor : -diferenca;
          grava(l, valor - tira);
          diferenca += tira;
          aplicado -= tira;
        }
      }
    }
    if (!aplicado.Zero())
      dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET VLRICMS = VLRICMS + :VLRICMS WHERE NUNOTA = :NUNOTA"),
                     {{QStringLiteral("VLRICMS"), conv::Num(aplicado.Valor())}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    transacao.Commit();
    return ajustou;
  }
}

bool TdmNumeracaoMotor::ValidaImpostosNFe(qint64 nuNota, QString& mensagem) {
  TDmTSI& dm = Dm();
  mensagem.clear();
  if (nuNota == 0 || !NotaEhNFeOperacao(nuNota)) return true;
  AjustaAgrupamentoNFe(nuNota);
  CarregaNota(nuNota);
  const QString cabecalhoMsg = QString::fromUtf8("Validação da TGFDIN. Nota Nro.Único: %1.").arg(nuNota) +
                               QStringLiteral("\n\r");
  const bool digInfImporta =
      queTGFTOP->FieldByName(QStringLiteral("DIGINFIMPORTA")).AsString().trimmed() == QLatin1String("S");
  QString sql = QStringLiteral(
      "SELECT DIN.CODIMP, DIN.BASERED, DIN.VALOR, DIN.CST, ITE.CODOBSPADRAO FROM TGFDIN DIN"
      " INNER JOIN TGFITE ITE ON ITE.NUNOTA = DIN.NUNOTA AND ITE.SEQUENCIA = DIN.SEQUENCIA"
      " WHERE DIN.NUNOTA = :NUNOTA AND DIN.SEQUENCIA > 0");
  const QString filtroKit =
      dm.FiltroItensKit(queTGFTOP->FieldByName(QStringLiteral("TIPOIMPKIT")).AsString().trimmed(),
                        queTGFCAB->FieldByName(QStringLiteral("SERIENOTA")).AsString(), QStringLiteral("ITE"));
  if (!filtroKit.trimmed().isEmpty())
    sql += filtroKit.trimmed().startsWith(QLatin1String("AND"), Qt::CaseInsensitive) ? QStringLiteral(" ") + filtroKit
                                                                                       : QStringLiteral(" AND ") + filtroKit;
  const QList<QVariantMap> linhas = dmNumeracaoISS::IssLinhas(dm, sql, {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  if (queTGFCAB->Eof()) {
    mensagem = cabecalhoMsg + QString::fromUtf8("Nota não foi encontrada.");
    return false;
  }
  // The note is there: what is missing is its items' tax rows.
  if (linhas.isEmpty()) {
    mensagem = cabecalhoMsg + QString::fromUtf8(
                                  "Os itens da nota não têm impostos calculados (ICMS, PIS e COFINS em TGFDIN): "
                                  "confira as regras de impostos dos produtos e do tipo de operação.");
    return false;
  }
  // Sums per tax (base, value), each row rounded to the cent.
  TDecimal base[9], valor[9];
  int qtdPIS = 0, qtdCOFINS = 0;
  for (const auto& l : linhas) {
    const int codImp = l.value(QStringLiteral("CODIMP")).toInt();
    const TDecimal b = dmNumeracaoISS::IssDec(l, "BASERED").Arredonda(2), v = dmNumeracaoISS::IssDec(l, "VALOR").Arredonda(2);
    switch (codImp) {
      case 1: {
        const bool semCst = dmNumeracaoISS::IssNulo(l, "CST") || l.value(QStringLiteral("CST")).toInt() == 0;
        if (semCst || (digInfImporta && l.value(QStringLiteral("CST")).toInt() == 900)) {
          base[1] += b;
          valor[1] += v;
        }
        break;
      }
      case 2:
        if (Param.CodObsGarantido == 0 || l.value(QStringLiteral("CODOBSPADRAO")).toInt() != Param.CodObsGarantido) {
          base[2] += b;
          valor[2] += v;
        }
        break;
      case 3:
      case 4:
      case 8:
        base[codImp] += b;
        valor[codImp] += v;
        break;
      case 6: ++qtdPIS; break;
      case 7: ++qtdCOFINS; break;
      default: break;
    }
  }
  auto cab = [this](const char* c) { return Dec(queTGFCAB->FieldByName(QString::fromLatin1(c)).AsFloat()).Arredonda(2); };
  QString lista;
  auto confere = [&](int codImp, const char* campoBase, const char* campoValor, const char* textoBase,
                     const char* textoValor) {
    if (cab(campoValor) > TDecimal() && cab(campoBase) != base[codImp]) lista += QString::fromUtf8(textoBase);
    if (cab(campoValor) != valor[codImp]) lista += QString::fromUtf8(textoValor);
  };
  confere(1, "BASEICMS", "VLRICMS", " BASE ICMS,", " VALOR ICMS,");
  confere(2, "BASESUBSTIT", "VLRSUBST", " BASE ICMS ST,", " VALOR ICMS ST,");
  confere(3, "BASEIPI", "VLRIPI", " BASE IPI,", " VALOR IPI,");
  confere(4, "BASEISS", "VLRISS", " BASE ISS,", " VALOR ISS,");
  confere(8, "BASEIRF", "VLRIRF", " BASE IRF,", " VALOR IRF,");
  if (qtdPIS == 0) lista += QStringLiteral(" PIS,");
  if (qtdCOFINS == 0) lista += QStringLiteral(" COFINS,");
  if (lista.isEmpty()) return true;
  lista.chop(1);
  mensagem = cabecalhoMsg + QString::fromUtf8(" Problemas no cálculo dos seguintes Impostos:") + lista +
             QStringLiteral(".") + QStringLiteral("\n\r") + QStringLiteral(" Procure o administrador do sistema.");
  return false;
}

void TdmNumeracaoMotor::VerificaImpostosNFe(qint64 nuNota) {
  QString mensagem;
  if (!ValidaImpostosNFe(nuNota, mensagem)) throw Exception(mensagem);
}

void TdmNumeracaoMotor::AjustaICMSCupom(qint64 nuNota) {
  TDmTSI& dm = Dm();
  const QString serie = dm.dba
                            .SelectValue(QStringLiteral("SELECT SERIENOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                         {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
                            .toString()
                            .trimmed();
  if (serie != QLatin1String("CF")) return;
  const QList<QVariantMap> itens =
      dmNumeracaoISS::IssLinhas(dm,
                QStringLiteral("SELECT SEQUENCIA, ALIQICMSRED, BASEICMS, VLRICMS FROM TGFITE"
                               " WHERE NUNOTA = :NUNOTA ORDER BY SEQUENCIA"),
                {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  // Per reduced rate: the residue between the items' ICMS and the rate over
  // the summed base truncated to the cent goes to the item of greatest base
  // (the highest sequence among equals).
  QMap<qint64, QList<QVariantMap>> porAliquota;
  for (const auto& i : itens) porAliquota[std::llround(conv::Numero(i, "ALIQICMSRED") * 1000000)].append(i);
  for (auto it = porAliquota.cbegin(); it != porAliquota.cend(); ++it) {
    TDecimal somaBase, somaICMS;
    const QVariantMap* maior = nullptr;
    for (const auto& i : it.value()) {
      somaBase += dmNumeracaoISS::IssDec(i, "BASEICMS");
      somaICMS += dmNumeracaoISS::IssDec(i, "VLRICMS");
      if (!maior || dmNumeracaoISS::IssDec(i, "BASEICMS") >= dmNumeracaoISS::IssDec(*maior, "BASEICMS")) maior = &i;
    }
    const double devido = Trunca(somaBase.Percentual(dmNumeracaoISS::IssDec(it.value().first(), "ALIQICMSRED")).Valor(), 2);
    const TDecimal residuo = somaICMS - Dec(devido);
    if (residuo.Zero() || !maior) continue;
    dm.dba.ExecSQL(
        QStringLiteral("UPDATE TGFITE SET VLRICMS = :VLRICMS WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
        {{QStringLiteral("VLRICMS"), conv::Num((dmNumeracaoISS::IssDec(*maior, "VLRICMS") - residuo).Valor())},
         {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
         {QStringLiteral("SEQUENCIA"), conv::Int(maior->value(QStringLiteral("SEQUENCIA")).toInt())}});
  }
}

bool TdmNumeracaoMotor::AjustaTotalItens(double vlrNota) {
  TDmTSI& dm = Dm();
  const qint64 nuNota = queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  const QString tipMov = queTGFCAB->FieldByName(QStringLiteral("TIPMOV")).AsString().trimmed();
  if (!AjusteArredondamentoNFe || nuNota == 0 ||
      (tipMov != QLatin1String("P") && tipMov != QLatin1String("O") && tipMov != QLatin1String("J")))
    return false;
  if (!iss_) iss_ = std::make_shared<EstadoISS>();
  if (iss_->totaisAjustados.contains(nuNota)) return false;
  const QList<QVariantMap> itens =
      dmNumeracaoISS::IssLinhas(dm,
                QStringLiteral("SELECT SEQUENCIA, QTDNEG, VLRUNIT, VLRTOT, VLRIPI, VLRDESC, VLRREPRED, VLRSUBST"
                               " FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 ORDER BY SEQUENCIA"),
                {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  if (itens.isEmpty()) return false;
  const bool entrada = tipMov == QLatin1String("C") || tipMov == QLatin1String("O") || tipMov == QLatin1String("E");
  const bool somaST = queTGFTOP->FieldByName(QStringLiteral("SOMASUBST")).AsString().trimmed() == QLatin1String("S") &&
                      (entrada || !ParamComerciais.StEmBut ||
                       queTGFCAB->FieldByName(QStringLiteral("STATUSNOTA")).AsString().trimmed() == QLatin1String("L"));
  TDecimal soma;
  for (const auto& i : itens) {
    soma += dmNumeracaoISS::IssDec(i, "QTDNEG").Vezes(dmNumeracaoISS::IssDec(i, "VLRUNIT")) + dmNumeracaoISS::IssDec(i, "VLRIPI") - dmNumeracaoISS::IssDec(i, "VLRDESC") -
            dmNumeracaoISS::IssDec(i, "VLRREPRED");
    if (somaST) soma += dmNumeracaoISS::IssDec(i, "VLRSUBST");
  }
  const TDecimal diferenca = soma.Arredonda(2) - Dec(vlrNota).Arredonda(2);
  if (diferenca.Zero()) return false;
  const QVariantMap& ultimo = itens.last();
  const TDecimal vlrTot = dmNumeracaoISS::IssDec(ultimo, "VLRTOT") + diferenca;
  const TDecimal qtd = dmNumeracaoISS::IssDec(ultimo, "QTDNEG");
  // A zero quantity keeps its unit price.
  const double vlrUnit = qtd.Zero() ? conv::Numero(ultimo, "VLRUNIT") : Dec(vlrTot.Valor() / qtd.Valor()).Arredonda(2).Valor();
  dm.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET VLRTOT = :VLRTOT, VLRUNIT = :VLRUNIT"
                                " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                 {{QStringLiteral("VLRTOT"), conv::Num(vlrTot.Valor())},
                  {QStringLiteral("VLRUNIT"), conv::Num(vlrUnit)},
                  {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                  {QStringLiteral("SEQUENCIA"), conv::Int(ultimo.value(QStringLiteral("SEQUENCIA")).toInt())}});
  iss_->totaisAjustados.insert(nuNota);
  return true;
}
