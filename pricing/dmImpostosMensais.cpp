// Taxes due on what a partner billed in a month: withheld on the settlement
// of payable titles (or on notes) once the month's accumulated value reaches
// the tax's minimum, on the whole month less what was already withheld; and
// the IRF and INSS of a self-employed partner's title from the month's
// bracket tables.
#include <cmath>

#include "base/DmTSI.h"
#include "base/datas.h"
#include "base/rotinas.h"
#include "base/servicos/IDmTGF.h"
#include "pricing/dmImpostos.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/dmImpostosSql.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace impdec = impostos;
namespace isq = impostos_sql;

// One title as CalculaRetencaoMensal reads it, handed on to RetemTitulosParceiro. vlrLiq is the
// value less the discount and the card discount, before any tax; nuNota 0 means no note to look
// up.
struct TdmImpostos::TTitulo {
  qint64 nuFin = 0;
  int codEmp = 0, codTipOper = 0, codParc = 0, recDesp = 0;
  double vlrLiq = 0;
  qint64 nuNota = 0;
};

namespace {
namespace dmImpostosMensais {

// Thrown as an exception, so it stops the calculation. The three texts after it are only shown as
// warnings, and the calculation goes on.
const QString kJaCalculado = QStringLiteral(
    "Já existe Imposto Mensal calculado para este(s) título(s)\r\nou está(ão) sendo usado(s) em outra operação.");
const QString kMesPassado = QStringLiteral(
    "Existe imposto a reter, mas NÃO será retido.\nMotivo: A data da baixa é anterior ao mês corrente.\n"
    "Neste caso a renteção deverá ser feita manualmente se realmente necessário.");
const QString kBaixaMenor = QStringLiteral(
    "Valor da baixa é menor ou igual ao valor dos impostos a reter.\r\nSerá retido somente o valor possível: ");
const QString kNotaMenor = QStringLiteral(
    "Valor da nota é menor ou igual ao valor dos impostos a reter.\r\nSerá retido somente o valor possível: ");

// The NUFIN condition of a list of titles (one a line, integers only) or of
// one title, with its values bound.
struct TFiltroTitulos {
  QString sql;
  isq::TParams params;
};

// A list that is not blank wins over nuFin. Each title gets its own parameter: titles 10 and 20 on
// FIN.NUFIN give "FIN.NUFIN IN (:NUFIN0, :NUFIN1)", with 10 and 20 bound in that order.
TFiltroTitulos FiltroTitulos(const QString& lista, qint64 nuFin, const QString& coluna) {
  TFiltroTitulos f;
  if (lista.trimmed().isEmpty()) {
    f.sql = coluna + QStringLiteral(" = :NUFIN");
    f.params.append({QStringLiteral("NUFIN"), isq::Int(nuFin)});
    return f;
  }
  const QStringList titulos = JuntaListaInteiros(lista, QStringLiteral(",")).split(QLatin1Char(','), Qt::SkipEmptyParts);
  QStringList nomes;
  for (int i = 0; i < titulos.size(); ++i) {
    const QString nome = QStringLiteral("NUFIN%1").arg(i);
    nomes << QLatin1Char(':') + nome;
    f.params.append({nome, isq::Int(titulos[i].trimmed().toLongLong())});
  }
  f.sql = coluna + QStringLiteral(" IN (") + nomes.join(QStringLiteral(", ")) + QLatin1Char(')');
  return f;
}

// The date part of a moment.
TDateTime DataSemHora(TDateTime d) { return std::floor(d); }

void AvisoImpostos(const QString& texto) { ui::MessageDlg(texto, ui::MsgDlgType::Warning, ui::mbOK); }

}  // namespace dmImpostosMensais
}  // namespace

// Read from the database on each call, so a change in the configuration counts at once. The order
// by CODIMP matters to the callers: it decides which tax takes its share of a limited amount
// first, and which one TemImpostoMensalEmpresaParceiro looks at.
std::vector<TdmImpostos::TImpostoMensal> TdmImpostos::ImpostosMensais() {
  db::Query q(nullptr, &dm_.dba);
  isq::Abre(q,
       QStringLiteral("SELECT CODIMP, VLRMIN, REGRA FROM TGFIMC WHERE ATIVO = 'S' AND CODIMP >= 0 "
                      "AND CALCBASEMENSAL = 'S' ORDER BY CODIMP"),
       {});
  std::vector<TImpostoMensal> r;
  for (; !q.Eof(); q.Next())
    r.push_back({static_cast<int>(q.FieldByName(QStringLiteral("CODIMP")).AsInteger()),
                 q.FieldByName(QStringLiteral("VLRMIN")).AsFloat(), isq::Texto(q, "REGRA") == QLatin1String("S")});
  return r;
}

bool TdmImpostos::TemImpostoMensal() { return !ImpostosMensais().empty(); }

// REGRA turns the meaning of a missing rule around. With REGRA "S" the tax applies unless a rule
// exists that says not to calculate; otherwise it applies only where a rule exists that says to
// calculate. Without any rule for company 5, the first kind applies to it and the second does not.
bool TdmImpostos::CalculaMensal(const TImpostoMensal& imp, const QString& tipo, int codigo) {
  const TRegraImposto r = AbreRegra(imp.codImp, tipo, codigo);
  if (imp.regra) return !(r.existe && !r.calcular);
  return r.existe && r.calcular;
}

// The row lock lasts until the surrounding transaction ends, so this must be called inside one and
// before the month's totals are read.
void TdmImpostos::TravaParceiro(int codParc) {
  // Two settlements of one partner's month wait for each other here, so the
  // second sees what the first withheld.
  dm_.dba.SelectValue(QStringLiteral("SELECT CODPARC FROM TGFPAR WHERE CODPARC = :CODPARC") +
                          dm_.dba.GetDialect().RowLockSql(),
                      {{QStringLiteral("CODPARC"), isq::Int(codParc)}});
}

// Reads the titles sorted by company and partner, and for each tax passes each run of the same
// pair to RetemTitulosParceiro. What one run withholds lowers the limit of the next, across all
// taxes. The result is negative because the caller is to take it off the amount paid; 0 means that
// nothing was withheld.
double TdmImpostos::CalculaRetencaoMensal(bool atualiza, const QString& lista, TDateTime dataBaixa, double ajuste,
                                          double vlrBaixa, qint64 nuFin) {
  if (vlrBaixa < 0 || (lista.trimmed().isEmpty() && nuFin == 0)) return 0;
  const std::vector<TImpostoMensal> mensais = ImpostosMensais();
  if (mensais.empty()) return 0;
  const dmImpostosMensais::TFiltroTitulos filtroImf = dmImpostosMensais::FiltroTitulos(lista, nuFin, QStringLiteral("IMF.NUFIN"));
  const dmImpostosMensais::TFiltroTitulos filtroFin = dmImpostosMensais::FiltroTitulos(lista, nuFin, QStringLiteral("FIN.NUFIN"));
  double resultado = 0;
  // The check for earlier rows, the new tax rows and the recomputed settled values share one
  // transaction, so a failure in the last step does not leave taxes written without their titles
  // updated.
  dm_.dba.InOwnTransaction([&] {
    db::Query q(nullptr, &dm_.dba);
    isq::Abre(q,
         QStringLiteral("SELECT COUNT(*) AS QTD, SUM(IMF.VALOR * IMF.TIPIMP) AS SOMA FROM TGFIMF IMF WHERE ") +
             filtroImf.sql +
             QStringLiteral(" AND IMF.CODIMP IN (SELECT CODIMP FROM TGFIMC WHERE CALCBASEMENSAL = 'S')"),
         filtroImf.params);
    // Monthly rows already present are an error unless calcMensalRec_ is set; then their sum is
    // returned and nothing is calculated again. The sum carries its sign through TIPIMP: a
    // withheld 15.00 with TIPIMP -1 comes back as -15.00, the same sign as a new calculation.
    if (q.FieldByName(QStringLiteral("QTD")).AsInteger() > 0) {
      if (!calcMensalRec_) throw Exception(dmImpostosMensais::kJaCalculado);
      resultado = impdec::ArredondaDec(q.FieldByName(QStringLiteral("SOMA")).AsFloat(), 9);
      return;
    }
    // The 5 in the ORDER BY is the position of VLRLIQ in the select list, so a column put in
    // before it changes the sorting. The order by company and partner is required: the grouping
    // below compares neighbours only. Within a group the smallest title comes first.
    isq::Abre(q,
         QStringLiteral("SELECT FIN.NUFIN, FIN.CODEMP, FIN.CODTIPOPER, FIN.CODPARC, FIN.VLRDESDOB - "
                        "(COALESCE(FIN.VLRDESC, 0) + COALESCE(FIN.CARTAODESC, 0)) AS VLRLIQ, FIN.NUNOTA, FIN.RECDESP "
                        "FROM TGFFIN FIN WHERE ") +
             filtroFin.sql + QStringLiteral(" ORDER BY FIN.CODEMP, FIN.CODPARC, 5"),
         filtroFin.params);
    std::vector<TTitulo> titulos;
    for (; !q.Eof(); q.Next()) {
      TTitulo t;
      t.nuFin = q.FieldByName(QStringLiteral("NUFIN")).AsInteger();
      t.codEmp = static_cast<int>(q.FieldByName(QStringLiteral("CODEMP")).AsInteger());
      t.codTipOper = static_cast<int>(q.FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
      t.codParc = static_cast<int>(q.FieldByName(QStringLiteral("CODPARC")).AsInteger());
      t.vlrLiq = q.FieldByName(QStringLiteral("VLRLIQ")).AsFloat();
      t.nuNota = q.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
      t.recDesp = static_cast<int>(q.FieldByName(QStringLiteral("RECDESP")).AsInteger());
      titulos.push_back(t);
    }
    if (titulos.empty()) return;
    const TDateTime hoje = dm_.DataServidor();
    // Total withheld so far over all taxes and groups, kept outside both loops because they all
    // draw on the same settled value.
    impdec::TDecimal retido;
    for (const TImpostoMensal& imp : mensais) {
      size_t i = 0;
      while (i < titulos.size()) {
        const TTitulo& t = titulos[i];
        // fim ends as the index of the last title of the same company and partner, itself
        // included. With partners 7, 7, 9 and i = 0 it becomes 1, and the next group starts at 2.
        size_t fim = i;
        while (fim + 1 < titulos.size() && titulos[fim + 1].codEmp == t.codEmp && titulos[fim + 1].codParc == t.codParc)
          ++fim;
        // Only the title at i is passed over, not its group: the next turn builds the group again
        // from the following title.
        if (!calcMensalRec_ && t.nuNota != 0 &&
            dm_.dba
                    .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFIMN WHERE NUNOTA = :NUNOTA AND CODIMP = :CODIMP "
                                                "AND TIPIMP = -1"),
                                 {{QStringLiteral("NUNOTA"), isq::Int(t.nuNota)}, {QStringLiteral("CODIMP"), isq::Int(imp.codImp)}})
                    .toLongLong() > 0) {
          ++i;  // its note already withheld the tax
          continue;
        }
        // A title with nothing left after the adjustment cannot bear a tax. The ones after it in
        // the group are at least as large, so they still get their turn.
        if (impdec::Dec(t.vlrLiq) + impdec::Dec(ajuste) <= impdec::TDecimal()) {
          ++i;
          continue;
        }
        // One cent is held back so that the taxes never use up the whole payment. With 100.00
        // settled and 15.00 already withheld, the limit is 84.99.
        const impdec::TDecimal cap = impdec::Dec(vlrBaixa) - retido - impdec::Dec(0.01);
        retido += impdec::Dec(RetemTitulosParceiro(imp, titulos, i, fim, ajuste, vlrBaixa, cap.Valor(), dataBaixa, hoje));
        // cap is the limit before the call above. Once it is exactly 0 the remaining groups could
        // withhold nothing, so the loop ends for this tax; the next tax works out its own cap.
        if (cap.Zero()) break;
        i = fim + 1;
      }
    }
    if (!retido.Zero()) {
      // retido is kept positive and turned negative only here. When nothing was withheld the
      // titles' settled values are left alone, even with atualiza.
      resultado = (-retido).Valor();
      if (atualiza) AtualizaBaixaTitulos(lista, nuFin);
    }
  });
  return resultado;
}

// Adds the titles one by one to the month's total and taxes the part not yet taxed. With a minimum
// of 5000, a rate of 10%, 3000 settled earlier without tax and titles of 2500 and 1000: the first
// brings the total to 5500 and withholds 550 on 5500; the second brings it to 6500 and withholds
// 100 on the remaining 1000. inicio and fim are both included.
double TdmImpostos::RetemTitulosParceiro(const TImpostoMensal& imp, const std::vector<TTitulo>& titulos, size_t inicio,
                                         size_t fim, double ajuste, double vlrBaixa, double cap, TDateTime data,
                                         TDateTime hoje) {
  const TTitulo& primeiro = titulos[inicio];
  const TDateTime iniMes = dmImpostosMensais::DataSemHora(PrimeiroDiaMes(data));
  // First day of the next month, used as an excluded upper bound so that settlements at any hour
  // of the last day count.
  const TDateTime fimMes = dmImpostosMensais::DataSemHora(UltimoDiaMes(data)) + 1;
  // Compares the first days of the two months, so a settlement earlier in the current month is not
  // treated as past.
  const bool mesPassado = dmImpostosMensais::DataSemHora(PrimeiroDiaMes(hoje)) > iniMes;
  // All titles from inicio to fim share company and partner, so the first one answers for them.
  // The operation type may differ and is tested title by title further down.
  if (!CalculaMensal(imp, QStringLiteral("E"), primeiro.codEmp) ||
      !CalculaMensal(imp, QStringLiteral("P"), primeiro.codParc))
    return 0;
  // Must come before the query below: totals read before the lock could miss what another
  // settlement of this partner is just withholding.
  TravaParceiro(primeiro.codParc);

  // What the partner's titles settled this month accumulated (A) and the
  // base already withheld on them (W).
  impdec::TDecimal acumulado, retidoBase;
  db::Query q(nullptr, &dm_.dba);
  isq::Abre(q,
       QStringLiteral("SELECT FIN.CODTIPOPER, FIN.VLRDESDOB - (COALESCE(FIN.VLRDESC, 0) + COALESCE(FIN.CARTAODESC, 0)) "
                      "AS VLRLIQ, (SELECT MAX(IMF.BASE) FROM TGFIMF IMF WHERE IMF.NUFIN = FIN.NUFIN "
                      "AND IMF.CODIMP = :CODIMP) AS BASEIMF FROM TGFFIN FIN WHERE FIN.CODEMP = :CODEMP "
                      "AND FIN.CODPARC = :CODPARC AND FIN.RECDESP = :RECDESP AND FIN.DHBAIXA >= :INI "
                      "AND FIN.DHBAIXA < :FIM"),
       {{QStringLiteral("CODIMP"), isq::Int(imp.codImp)},
        {QStringLiteral("CODEMP"), isq::Int(primeiro.codEmp)},
        {QStringLiteral("CODPARC"), isq::Int(primeiro.codParc)},
        {QStringLiteral("RECDESP"), isq::Int(primeiro.recDesp)},
        {QStringLiteral("INI"), isq::Momento(iniMes)},
        {QStringLiteral("FIM"), isq::Momento(fimMes)}});
  for (; !q.Eof(); q.Next()) {
    const double baseImf = q.FieldByName(QStringLiteral("BASEIMF")).AsFloat();
    // A title that already has a taxed base counts in both totals, whatever its operation type
    // says today; otherwise the base withheld could exceed the total it was taken from. The others
    // count only if their operation type is subject to the tax.
    if (baseImf > 0) {
      retidoBase += impdec::Dec(baseImf);
      acumulado += impdec::Dec(q.FieldByName(QStringLiteral("VLRLIQ")).AsFloat());
    } else if (CalculaMensal(imp, QStringLiteral("T"), static_cast<int>(q.FieldByName(QStringLiteral("CODTIPOPER")).AsInteger()))) {
      acumulado += impdec::Dec(q.FieldByName(QStringLiteral("VLRLIQ")).AsFloat());
    }
  }
  // The adjustment enters the month's total once, before the loop, not once per title.
  acumulado += impdec::Dec(ajuste);

  const double taxaEmpresa = AbreRegra(imp.codImp, QStringLiteral("E"), primeiro.codEmp).aliquota;
  impdec::TDecimal limite = impdec::Dec(cap);
  impdec::TDecimal resultado;
  for (size_t k = inicio; k <= fim; ++k) {
    const TTitulo& t = titulos[k];
    if (!CalculaMensal(imp, QStringLiteral("T"), t.codTipOper)) continue;
    double taxa = taxaEmpresa;
    // The company's rate comes first; the operation type's is used only when that is 0. If both
    // are 0 the title is left out altogether and does not add to the month's total either.
    if (taxa == 0) taxa = AbreRegra(imp.codImp, QStringLiteral("T"), t.codTipOper).aliquota;
    if (taxa == 0) continue;
    const impdec::TDecimal aliquota = impdec::Dec(taxa);
    acumulado += impdec::Dec(t.vlrLiq);
    // The minimum is inclusive: a total of exactly VLRMIN is taxed. A title that stays below it
    // remains in acumulado, so a later one can reach the minimum and be charged on both.
    if (!(impdec::Dec(imp.vlrMin) <= acumulado && acumulado > retidoBase)) continue;
    // For a month already past nothing is written. The flag keeps the warning to one, however many
    // titles and taxes come through here.
    if (mesPassado) {
      if (avisoMesPassado_) {
        avisoMesPassado_ = false;
        dmImpostosMensais::AvisoImpostos(dmImpostosMensais::kMesPassado);
      }
      continue;
    }
    impdec::TDecimal base = acumulado - retidoBase;
    // Four places are kept while calculating; the row written below is rounded to two.
    impdec::TDecimal imposto = base.Percentual(aliquota).Arredonda(4);
    if (imposto > limite) {
      if (avisoRetencaoLimitada_) {
        avisoRetencaoLimitada_ = false;
        dmImpostosMensais::AvisoImpostos(dmImpostosMensais::kBaixaMenor + os::FormatFloat(QStringLiteral("#,##0.00"), (impdec::Dec(vlrBaixa) - impdec::Dec(0.01)).Valor()));
      }
      // The tax is cut to the limit and the base worked back from it, so that base and rate still
      // give the amount written: 84.99 at 10% means a base of 849.90. The limit is then 0, which
      // leaves nothing for the later titles of this call.
      imposto = limite;
      base = imposto.BaseDe(aliquota).Arredonda(4);
      limite = impdec::TDecimal();
    }
    // What is left to pay on the title after its other taxes.
    const QVariant outro = dm_.dba.SelectValue(
        QStringLiteral("SELECT VALOR FROM TGFIMF WHERE NUFIN = :NUFIN ORDER BY CODIMP"), {{QStringLiteral("NUFIN"), isq::Int(t.nuFin)}});
    const impdec::TDecimal sobra = impdec::Dec(t.vlrLiq) + impdec::Dec(ajuste) - impdec::Dec(outro.toDouble());
    // One cent has to stay on the title too. With 50.00 left and a tax of 60.00, 49.99 is withheld
    // and the base follows from it. If just 0.01 is left there is nothing to withhold and the
    // title is passed over.
    if (sobra <= imposto) {
      if (sobra == impdec::Dec(0.01)) continue;
      imposto = sobra - impdec::Dec(0.01);
      base = imposto.BaseDe(aliquota);
    }
    if (imposto > impdec::TDecimal()) {
      GravaImpostoFinanceiro(t.nuFin, imp.codImp, base.Arredonda(2).Valor(), imposto.Arredonda(2).Valor(), taxa, -1);
      // Only the base really charged counts as withheld. When the tax was cut, the rest of the
      // base stays open and is picked up by the next title or a later settlement of the month.
      retidoBase += base;
      resultado += imposto;
    }
  }
  return resultado.Valor();
}

// An empty lista means the single nuFin, as in CalculaRetencaoMensal, which calls this after the
// tax rows are written: the amount due depends on them.
void TdmImpostos::AtualizaBaixaTitulos(const QString& lista, qint64 nuFin) {
  const dmImpostosMensais::TFiltroTitulos filtro = dmImpostosMensais::FiltroTitulos(lista, nuFin, QStringLiteral("FIN.NUFIN"));
  dm_.dba.InOwnTransaction([&] {
    db::Query q(nullptr, &dm_.dba);
    // The amount due of each title, as the finance module computes it (value
    // plus additions and the title's other taxes by their sign, less
    // discounts and the retained taxes).
    isq::Abre(q, QStringLiteral("SELECT FIN.* FROM TGFFIN FIN WHERE ") + filtro.sql, filtro.params);
    for (; !q.Eof(); q.Next()) {
      const impdec::TDecimal devido = dmTGF().ValorLiquido(q);
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRBAIXA = :VLR WHERE NUFIN = :NUFIN"),
                      {{QStringLiteral("VLR"), isq::Flt(devido.Valor())},
                       {QStringLiteral("NUFIN"), isq::Int(q.FieldByName(QStringLiteral("NUFIN")).AsInteger())}});
      // A title linked to a TGFMBC row by NUBCO has the same amount written there, so that the two
      // do not drift apart.
      if (!q.FieldByName(QStringLiteral("NUBCO")).IsNull())
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFMBC SET VLRLANC = :VLR WHERE NUBCO = :NUBCO"),
                        {{QStringLiteral("VLR"), isq::Flt(devido.Valor())},
                         {QStringLiteral("NUBCO"), isq::Int(q.FieldByName(QStringLiteral("NUBCO")).AsInteger())}});
    }
  });
}

// Treats each title as if it were settled in full on its due date, so the month is that of DTVENC
// and the limit is the title's net value. The settled values are not touched (atualiza is false).
// An exception from a title that already has monthly rows ends the loop.
void TdmImpostos::CalculaRetencaoMensalNotaTitulos(qint64 nuNota) {
  db::Query q(nullptr, &dm_.dba);
  isq::Abre(q,
       QStringLiteral("SELECT NUFIN, DTVENC, VLRDESDOB - (COALESCE(VLRDESC, 0) + COALESCE(CARTAODESC, 0)) AS VLRLIQ "
                      "FROM TGFFIN WHERE NUNOTA = :NUNOTA ORDER BY DTVENC, NUFIN"),
       {{QStringLiteral("NUNOTA"), isq::Int(nuNota)}});
  for (; !q.Eof(); q.Next())
    CalculaRetencaoMensal(false, QString(), dmImpostosMensais::DataSemHora(q.FieldByName(QStringLiteral("DTVENC")).AsDateTime()), 0,
                          q.FieldByName(QStringLiteral("VLRLIQ")).AsFloat(),
                          q.FieldByName(QStringLiteral("NUFIN")).AsInteger());
}

// A single typed row of any monthly tax is enough; CalculaRetencaoMensalNota then leaves the whole
// note alone instead of overwriting what the user entered.
bool TdmImpostos::TemMensalNotaDigitado(qint64 nuNota) {
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFIMN IMN JOIN TGFIMC IMC ON IMC.CODIMP = IMN.CODIMP "
                                         "WHERE IMN.NUNOTA = :NUNOTA AND IMN.DIGITADO = 'S' "
                                         "AND IMC.CALCBASEMENSAL = 'S'"),
                          {{QStringLiteral("NUNOTA"), isq::Int(nuNota)}})
             .toLongLong() > 0;
}

// Looks only at the active monthly tax with the lowest CODIMP. Unlike CalculaMensal it ignores
// REGRA: a rule that says to calculate must exist, for the company or for the partner.
bool TdmImpostos::TemImpostoMensalEmpresaParceiro(int codEmp, int codParc) {
  const std::vector<TImpostoMensal> mensais = ImpostosMensais();
  if (mensais.empty()) return false;
  const TRegraImposto empresa = AbreRegra(mensais.front().codImp, QStringLiteral("E"), codEmp);
  if (empresa.existe && empresa.calcular) return true;
  const TRegraImposto parceiro = AbreRegra(mensais.front().codImp, QStringLiteral("P"), codParc);
  return parceiro.existe && parceiro.calcular;
}

// The counterpart of CalculaRetencaoMensal for a note: the month's total comes from the items of
// notes, not from settled titles, and the rows go to the note as a whole (item 0). The amount
// withheld is returned as a positive value, not negative.
double TdmImpostos::CalculaRetencaoMensalNota(qint64 nuNota, int codEmp, double vlrNota, int codTipOper, int codParc) {
  if (!calcMensalNota_) return 0;
  const std::vector<TImpostoMensal> mensais = ImpostosMensais();
  if (mensais.empty() || TemMensalNotaDigitado(nuNota)) return 0;
  db::Query q(nullptr, &dm_.dba);
  isq::Abre(q, QStringLiteral("SELECT TIPMOV, DTNEG, DTENTSAI FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
       {{QStringLiteral("NUNOTA"), isq::Int(nuNota)}});
  if (q.Eof()) return 0;
  const QString tipMov = isq::Texto(q, "TIPMOV");
  // Only purchases (by entry date) and sales (by negotiation date) fall in a month.
  TDateTime data = 0;
  if (tipMov == QLatin1String("C"))
    data = q.FieldByName(QStringLiteral("DTENTSAI")).AsDateTime();
  else if (tipMov == QLatin1String("V"))
    data = q.FieldByName(QStringLiteral("DTNEG")).AsDateTime();
  // Lets the warning appear again for each note. RetemTitulosParceiro uses the same flag, so this
  // rearms it for the next settlement as well.
  avisoRetencaoLimitada_ = true;
  // data is still 0 when TIPMOV is neither "C" nor "V"; such a note belongs to no month and is not
  // taxed.
  if (data == 0) return 0;
  const TDateTime iniMes = dmImpostosMensais::DataSemHora(PrimeiroDiaMes(data));
  const TDateTime fimMes = dmImpostosMensais::DataSemHora(UltimoDiaMes(data)) + 1;
  // What the taxes may still take from the note, less the cent that must remain: 1000.00 gives
  // 999.99. Each tax written lowers it for the next one.
  impdec::TDecimal sobra = impdec::Dec(vlrNota) - impdec::Dec(0.01);
  impdec::TDecimal resultado;
  dm_.dba.InOwnTransaction([&] {
    for (const TImpostoMensal& imp : mensais) {
      if (!CalculaMensal(imp, QStringLiteral("E"), codEmp) || !CalculaMensal(imp, QStringLiteral("T"), codTipOper) ||
          !CalculaMensal(imp, QStringLiteral("P"), codParc))
        continue;
      double taxa = AbreRegra(imp.codImp, QStringLiteral("E"), codEmp).aliquota;
      if (taxa == 0) taxa = AbreRegra(imp.codImp, QStringLiteral("T"), codTipOper).aliquota;
      if (taxa == 0) continue;
      const isq::TParams p{{QStringLiteral("NUNOTA"), isq::Int(nuNota)},   {QStringLiteral("CODEMP"), isq::Int(codEmp)},
                      {QStringLiteral("CODPARC"), isq::Int(codParc)}, {QStringLiteral("TIPMOV"), isq::Txt(tipMov)},
                      {QStringLiteral("INI"), isq::DiaSql(iniMes)},   {QStringLiteral("FIM"), isq::DiaSql(fimMes)},
                      {QStringLiteral("CODIMP"), isq::Int(imp.codImp)}};
      // Shared by the two sums below, so that the month's value and the base already withheld are
      // taken from the same set of notes.
      const QString notasDoMes = QStringLiteral(
          "CAB.CODPARC = :CODPARC AND CAB.CODEMP = :CODEMP AND CAB.TIPMOV = :TIPMOV AND CAB.DTNEG >= :INI "
          "AND CAB.DTNEG < :FIM AND EXISTS (SELECT 1 FROM TGFIMA IMA WHERE IMA.CODIMP = :CODIMP AND IMA.TIPO = 'T' "
          "AND IMA.CODIGO = CAB.CODTIPOPER)");
      // Adds up net item values whose USOPROD is "S", taken from the item or, if null there, from
      // the product. The note being calculated counts in any status, the others only with
      // STATUSNOTA "L".
      const impdec::TDecimal acumulado = impdec::Dec(
          dm_.dba
              .SelectValue(QStringLiteral("SELECT SUM(ITE.VLRTOT - COALESCE(ITE.VLRDESC, 0)) FROM TGFITE ITE "
                                          "JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA JOIN TGFPRO PRO ON PRO.CODPROD = "
                                          "ITE.CODPROD WHERE COALESCE(ITE.USOPROD, PRO.USOPROD) = 'S' "
                                          "AND (CAB.NUNOTA = :NUNOTA OR CAB.STATUSNOTA = 'L') AND ") +
                               notasDoMes,
                           p)
              .toDouble());
      const impdec::TDecimal retidoBase = impdec::Dec(
          dm_.dba
              .SelectValue(QStringLiteral("SELECT SUM(IMN.BASE) FROM TGFIMN IMN JOIN TGFCAB CAB ON CAB.NUNOTA = "
                                          "IMN.NUNOTA WHERE IMN.CODIMP = :CODIMP AND ((CAB.NUNOTA = :NUNOTA AND "
                                          "COALESCE(CAB.STATUSNOTA, ' ') <> 'L') OR (CAB.NUNOTA <> :NUNOTA AND "
                                          "CAB.STATUSNOTA = 'L')) AND ") +
                               notasDoMes,
                           p)
              .toDouble());
      // With a minimum of 5000, a month's total of 6000 and 2000 already taxed, the base is 4000;
      // at 1.5% that gives 60.00. A total equal to the minimum is taxed as well.
      if (acumulado >= impdec::Dec(imp.vlrMin) && acumulado - retidoBase > impdec::TDecimal()) {
        impdec::TDecimal base = (acumulado - retidoBase).Arredonda(2);
        impdec::TDecimal valor = base.Percentual(impdec::Dec(taxa)).Arredonda(2);
        // A tax larger than what is left takes just that, and the base is worked back from it:
        // 99.99 at 10% gives a base of 999.90. sobra then reaches 0 and the loop ends, so taxes
        // with a higher CODIMP get nothing.
        if (valor > sobra) {
          if (avisoRetencaoLimitada_) {
            avisoRetencaoLimitada_ = false;
            dmImpostosMensais::AvisoImpostos(dmImpostosMensais::kNotaMenor + os::FormatFloat(QStringLiteral("#,##0.00"), sobra.Valor()));
          }
          base = sobra.BaseDe(impdec::Dec(taxa)).Arredonda(2);
          valor = sobra.Arredonda(2);
        }
        if (valor > impdec::TDecimal()) {
          GravaImpostoNota(nuNota, 0, imp.codImp, base.Valor(), valor.Valor(), taxa, -1);
          sobra -= valor;
          resultado += valor;
        }
      }
      if (sobra.Zero()) break;
    }
  });
  return resultado.Valor();
}

// ---- self-employed IRF and INSS --------------------------------------------

double TdmImpostos::AliquotaFaixa(const QString& tipTabela, double valor, TDateTime competencia, double* deducao) {
  db::Query q(nullptr, &dm_.dba);
  // COMPETENCIA must match exactly, so the caller passes the date of an existing table, not just
  // any month. The limit is inclusive: with limits of 1000 and 2000, a value of 1000 takes the
  // first bracket and 1000.01 the second. A value above the highest limit finds no row and yields
  // rate 0 and deduction 0.
  isq::Abre(q,
       QStringLiteral("SELECT ALIQUOTA, VLRDEDUCAO FROM TGFFAI WHERE COMPETENCIA = :COMPETENCIA "
                      "AND TIPTABELA = :TIPTABELA AND VLRLIMITE >= :VALOR ORDER BY VLRLIMITE"),
       {{QStringLiteral("COMPETENCIA"), isq::DiaSql(competencia)},
        {QStringLiteral("TIPTABELA"), isq::Txt(tipTabela)},
        {QStringLiteral("VALOR"), isq::Flt(valor)}});
  if (deducao) *deducao = q.Eof() ? 0 : q.FieldByName(QStringLiteral("VLRDEDUCAO")).AsFloat();
  return q.Eof() ? 0 : q.FieldByName(QStringLiteral("ALIQUOTA")).AsFloat();
}

// INSS is worked out before IRF because it lowers the IRF base. Nothing is written if the title,
// the partner's single product row or the month's parameters cannot be found.
void TdmImpostos::CalculaIRFINSSTitulo(qint64 nuFin) {
  db::Query q(nullptr, &dm_.dba);
  isq::Abre(q, QStringLiteral("SELECT CODPARC, DTNEG, VLRDESDOB, VLRIRF, VLRINSS FROM TGFFIN WHERE NUFIN = :NUFIN"),
       {{QStringLiteral("NUFIN"), isq::Int(nuFin)}});
  if (q.Eof()) return;
  const int codParc = static_cast<int>(q.FieldByName(QStringLiteral("CODPARC")).AsInteger());
  const TDateTime competencia = dmImpostosMensais::DataSemHora(PrimeiroDiaMes(q.FieldByName(QStringLiteral("DTNEG")).AsDateTime()));
  const impdec::TDecimal vlrDesdob = impdec::Dec(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat());
  const double vlrIrfTitulo = q.FieldByName(QStringLiteral("VLRIRF")).AsFloat();
  const double vlrInssTitulo = q.FieldByName(QStringLiteral("VLRINSS")).AsFloat();

  // The partner's product and dependants at its latest competence.
  isq::Abre(q,
       QStringLiteral("SELECT PTP.DEPENDENTE, PRO.TEMIRF, PRO.REDBASEIRF, PRO.TEMINSS, PRO.REDBASEINSS FROM TGFPTP PTP "
                      "JOIN TGFPRO PRO ON PRO.CODPROD = PTP.CODPROD WHERE PTP.CODPARC = :CODPARC AND PTP.COMPETENCIA = "
                      "(SELECT MAX(P2.COMPETENCIA) FROM TGFPTP P2 WHERE P2.CODPARC = :CODPARC "
                      "AND P2.COMPETENCIA <= :COMPETENCIA)"),
       {{QStringLiteral("CODPARC"), isq::Int(codParc)}, {QStringLiteral("COMPETENCIA"), isq::DiaSql(competencia)}});
  // Not a self-employed partner, or no single row to take the dependants
  // from: the title keeps its values.
  if (q.Eof() || q.RecordCount() != 1) return;
  const int dependentes = static_cast<int>(q.FieldByName(QStringLiteral("DEPENDENTE")).AsInteger());
  const bool temIrf = isq::Texto(q, "TEMIRF") == QLatin1String("S");
  const bool temInss = isq::Texto(q, "TEMINSS") == QLatin1String("S");
  const impdec::TDecimal redIrf = impdec::Dec(q.FieldByName(QStringLiteral("REDBASEIRF")).AsFloat());
  const impdec::TDecimal redInss = impdec::Dec(q.FieldByName(QStringLiteral("REDBASEINSS")).AsFloat());

  // Takes the latest parameters not after the title's month, so a month without its own entry uses
  // the previous one.
  isq::Abre(q,
       QStringLiteral("SELECT COMPETENCIA, VLRDEPENDENTE, VLRMAXIMO, REGIME FROM TGFPFX WHERE COMPETENCIA = "
                      "(SELECT MAX(COMPETENCIA) FROM TGFPFX WHERE COMPETENCIA <= :COMPETENCIA)"),
       {{QStringLiteral("COMPETENCIA"), isq::DiaSql(competencia)}});
  if (q.Eof()) return;
  // The brackets are looked up by this date and not by the title's month, because AliquotaFaixa
  // accepts only an exact match.
  const TDateTime compTabela = dmImpostosMensais::DataSemHora(q.FieldByName(QStringLiteral("COMPETENCIA")).AsDateTime());
  const impdec::TDecimal vlrDependente = impdec::Dec(q.FieldByName(QStringLiteral("VLRDEPENDENTE")).AsFloat());
  const impdec::TDecimal vlrMaximo = impdec::Dec(q.FieldByName(QStringLiteral("VLRMAXIMO")).AsFloat());
  const bool porBaixa = isq::Texto(q, "REGIME") == QLatin1String("C");

  // The partner's other titles of the month: by settlement under the cash
  // regime, else by negotiation date.
  isq::Abre(q,
       QStringLiteral("SELECT SUM(VLRDESDOB) AS VLRDESDOB, SUM(VLRINSS) AS VLRINSS, SUM(VLRIRF) AS VLRIRF FROM TGFFIN "
                      "WHERE CODPARC = :CODPARC AND NUFIN <> :NUFIN AND %1 >= :INI AND %1 < :FIM")
           .arg(porBaixa ? QStringLiteral("DHBAIXA") : QStringLiteral("DTNEG")),
       {{QStringLiteral("CODPARC"), isq::Int(codParc)},
        {QStringLiteral("NUFIN"), isq::Int(nuFin)},
        {QStringLiteral("INI"), porBaixa ? isq::Momento(competencia) : isq::DiaSql(competencia)},
        {QStringLiteral("FIM"), porBaixa ? isq::Momento(dmImpostosMensais::DataSemHora(UltimoDiaMes(competencia)) + 1) : isq::DiaSql(dmImpostosMensais::DataSemHora(UltimoDiaMes(competencia)) + 1)}});
  const impdec::TDecimal mesDesdob = impdec::Dec(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat());
  const impdec::TDecimal mesInss = impdec::Dec(q.FieldByName(QStringLiteral("VLRINSS")).AsFloat());
  const impdec::TDecimal mesIrf = impdec::Dec(q.FieldByName(QStringLiteral("VLRIRF")).AsFloat());
  const impdec::TDecimal cem = impdec::Dec(100);

  impdec::TDecimal inss;
  if (temInss) {
    // The INSS bracket is chosen by this title's value alone, while the IRF bracket further down
    // is chosen by the whole month's base.
    const impdec::TDecimal taxa = impdec::Dec(AliquotaFaixa(QStringLiteral("I"), vlrDesdob.Valor(), compTabela));
    // REDBASEINSS is the percentage taken off the base: with 80, a title of 1000.00 is charged on
    // 200.00, and at 11% that is 22.00.
    inss = vlrDesdob.Percentual(cem - redInss).Percentual(taxa).Arredonda(2);
    // VLRMAXIMO caps the partner's INSS for the month. With a maximum of 500 and 480 on the other
    // titles, a calculated 50 is cut to 20; with 500 or more already there it becomes 0.
    if (mesInss >= vlrMaximo)
      inss = impdec::TDecimal();
    else if (mesInss + inss > vlrMaximo)
      inss = vlrMaximo - mesInss;
  }
  impdec::TDecimal irf;
  if (temIrf) {
    impdec::TDecimal dependentesValor;
    for (int i = 0; i < dependentes; ++i) dependentesValor += vlrDependente;
    // IRF is calculated on the month as a whole. A title of 3000 and others of 2000, without
    // reduction, less INSS of 200 and 100 and two dependants at 150 each, give a base of 4400.
    const impdec::TDecimal base =
        (vlrDesdob + mesDesdob).Percentual(cem - redIrf).Arredonda(2) - mesInss - inss - dependentesValor;
    if (base > impdec::TDecimal()) {
      double deducao = 0;
      const impdec::TDecimal taxa = impdec::Dec(AliquotaFaixa(QStringLiteral("R"), base.Valor(), compTabela, &deducao));
      // The tax on the whole month less what the other titles already bear and the bracket's
      // deduction: 4400 at 20% is 880, less 200 and 300 leaves 380. The result can be negative, in
      // which case it is not written.
      irf = (base.Percentual(taxa) - mesIrf - impdec::Dec(deducao)).Arredonda(2);
    }
  }
  // A value already on the title is kept; only a field at 0 is filled, and only with a positive
  // amount.
  const bool mudaInss = vlrInssTitulo == 0 && inss > impdec::TDecimal();
  const bool mudaIrf = vlrIrfTitulo == 0 && irf > impdec::TDecimal();
  if (!mudaInss && !mudaIrf) return;
  // Both columns are always set, so the one that does not change is written back with the value
  // read at the start.
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRINSS = :VLRINSS, VLRIRF = :VLRIRF WHERE NUFIN = :NUFIN"),
                  {{QStringLiteral("VLRINSS"), isq::Flt(mudaInss ? inss.Valor() : vlrInssTitulo)},
                   {QStringLiteral("VLRIRF"), isq::Flt(mudaIrf ? irf.Valor() : vlrIrfTitulo)},
                   {QStringLiteral("NUFIN"), isq::Int(nuFin)}});
}
