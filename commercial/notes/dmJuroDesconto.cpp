// Interest and discount distribution of a note. Amounts are kept in the
// exact decimal type (read as currency values of four places); ratios are
// doubles; roundings and truncations happen only at the steps each spread
// names. Every division is guarded: a ratio over 0 is 0, and unit prices of
// items of quantity 0 are left as they are.
#include "base/conversoes.h"
#include "platform/num/Decimal.h"
#include "commercial/notes/dmJuroDesconto.h"

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/dmKit.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Ampulheta.h"

namespace {
namespace dmJuroDesconto {

using impostos::Dec;
using impostos::TDecimal;

// A stored amount as the currency value it stands for (four places).
TDecimal JdMoeda(double v) { return Dec(v).Arredonda(4); }
TDecimal JdTrunca(double v, int casas) { return Dec(Trunca(v, static_cast<qint16>(casas))); }

// One item taking part, as read and as changed.
struct JdItem {
  int sequencia = 0;
  double qtdNeg = 0;
  TDecimal vlrTot, vlrDesc, vlrUnit, vlrCus;
  int decVlr = 2;
  double descMax = 0;
  TDecimal aliquota;  // ALIQICMSRED
  double percDesc = 0;
};

// The header values the spreads read.
struct JdCabecalho {
  TDecimal vlrJuro, vlrDescTot, vlrNota;
};

const char* const kJdMsgSemDisponivel = "Não temos produtos que permitam o rateio do desconto.\rDesconto Disponível:";

QString JdTabelaItens(const TDMJuroDesconto& jd) {
  return jd.Param.TabelasErr ? QStringLiteral("TGFITE_ERR") : QStringLiteral("TGFITE");
}
QString JdTabelaCab(const TDMJuroDesconto& jd) {
  return jd.Param.TabelasErr ? QStringLiteral("TGFCAB_ERR") : QStringLiteral("TGFCAB");
}

JdCabecalho JdLeCabecalho(TDMJuroDesconto& jd, qint64 nuNota) {
  auto* q = jd.findChild<db::Query*>(QStringLiteral("queCabecalho"), Qt::FindDirectChildrenOnly);
  if (!q)
    q = NovaConsultaComercial(&jd, jd.Dm(), "queCabecalho",
                              {QStringLiteral("SELECT COALESCE(VLRJURO, 0) AS VLRJURO, COALESCE(VLRDESCTOT, 0) AS VLRDESCTOT,"),
                               QStringLiteral("  COALESCE(VLRNOTA, 0) AS VLRNOTA"),
                               QStringLiteral("FROM ") + JdTabelaCab(jd), QStringLiteral("WHERE NUNOTA = :NUNOTA")});
  q->Close();
  q->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q->Open();
  JdCabecalho c;
  if (!q->Eof()) {
    c.vlrJuro = JdMoeda(q->FieldByName(QStringLiteral("VLRJURO")).AsFloat());
    c.vlrDescTot = JdMoeda(q->FieldByName(QStringLiteral("VLRDESCTOT")).AsFloat());
    c.vlrNota = JdMoeda(q->FieldByName(QStringLiteral("VLRNOTA")).AsFloat());
  }
  q->Close();
  return c;
}

// The items taking part, by sequence (all of the note for sequencia 0).
std::vector<JdItem> JdLeItens(TDMJuroDesconto& jd, qint64 nuNota, int sequencia = 0) {
  const TParamJuroDesconto& p = jd.Param;
  QStringList sql{
      QStringLiteral("SELECT ITE.SEQUENCIA, COALESCE(ITE.QTDNEG, 0) AS QTDNEG, COALESCE(ITE.VLRTOT, 0) AS VLRTOT,"),
      QStringLiteral("  COALESCE(ITE.VLRDESC, 0) AS VLRDESC, COALESCE(ITE.VLRUNIT, 0) AS VLRUNIT,"),
      QStringLiteral("  COALESCE(ITE.VLRCUS, 0) AS VLRCUS, COALESCE(ITE.PERCDESC, 0) AS PERCDESC,"),
      QStringLiteral("  COALESCE(ITE.ALIQICMSRED, 0) AS ALIQICMSRED,"),
      QStringLiteral("  COALESCE(PRO.DECVLR, 0) AS DECVLR, COALESCE(PRO.DESCMAX, 0) AS DESCMAX"),
      QStringLiteral("FROM ") + JdTabelaItens(jd) + QStringLiteral(" ITE"),
      QStringLiteral("INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"),
      QStringLiteral("AND (:SEQUENCIA = 0 OR ITE.SEQUENCIA = :SEQUENCIA)"),
      QStringLiteral("AND COALESCE(ITE.CODPROMO, 0) = 0"),
  };
  if (jd.ModoKit()) {
    // Components of kits take part; a kit whose components are in the note
    // does not (its own link, naming itself as origin, is no component).
    sql << QStringLiteral("AND COALESCE(ITE.USOPROD, ' ') <> 'S'")
        << QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA")
        << QStringLiteral("  AND VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA")
        << QStringLiteral("  AND VAR.SEQUENCIA <> ITE.SEQUENCIA)");
  } else {
    sql << QStringLiteral("AND COALESCE(ITE.USOPROD, ' ') NOT IN ('S', 'D')");
  }
  const bool baseCusto = p.DescBasePeNota > 0;
  if (baseCusto) {
    sql << QStringLiteral("AND COALESCE(PRO.DESCMAX, 0) >= :DESCBASEPENOTA")
        << QStringLiteral("AND COALESCE(ITE.VLRDESC, 0) = 0")
        << QStringLiteral("AND COALESCE(ITE.VLRUNIT, 0) = COALESCE(ITE.VLRCUS, 0)");
    if (p.ColunaTemDescProm) sql << QStringLiteral("AND COALESCE(ITE.AD_TEMDESCPROM, 'N') = 'N'");
  }
  if (p.DescTotPromo) sql << QStringLiteral("AND COALESCE(ITE.NUPROMOCAO, 0) = 0");
  sql << QStringLiteral("ORDER BY ITE.SEQUENCIA");

  auto* q = jd.findChild<db::Query*>(QStringLiteral("queItens"), Qt::FindDirectChildrenOnly);
  if (!q) q = NovaConsultaComercial(&jd, jd.Dm(), "queItens", sql);
  q->Close();
  q->SQL = sql;
  q->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  if (baseCusto) q->ParamByName(QStringLiteral("DESCBASEPENOTA")).SetAsFloat(p.DescBasePeNota);
  q->Open();
  std::vector<JdItem> itens;
  for (q->First(); !q->Eof(); q->Next()) {
    JdItem it;
    it.sequencia = static_cast<int>(q->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    it.qtdNeg = q->FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    it.vlrTot = JdMoeda(q->FieldByName(QStringLiteral("VLRTOT")).AsFloat());
    it.vlrDesc = JdMoeda(q->FieldByName(QStringLiteral("VLRDESC")).AsFloat());
    it.vlrUnit = JdMoeda(q->FieldByName(QStringLiteral("VLRUNIT")).AsFloat());
    it.vlrCus = JdMoeda(q->FieldByName(QStringLiteral("VLRCUS")).AsFloat());
    it.percDesc = q->FieldByName(QStringLiteral("PERCDESC")).AsFloat();
    it.aliquota = Dec(q->FieldByName(QStringLiteral("ALIQICMSRED")).AsFloat());
    it.decVlr = static_cast<int>(q->FieldByName(QStringLiteral("DECVLR")).AsInteger());
    it.descMax = q->FieldByName(QStringLiteral("DESCMAX")).AsFloat();
    itens.push_back(it);
  }
  q->Close();
  return itens;
}

// VLRDESC / VLRTOT x 100 to 2 places; 0 for a zero total.
double JdPercDesc(const JdItem& it) {
  if (it.vlrTot.Zero()) return 0;
  return Arredonda(it.vlrDesc.Valor() / it.vlrTot.Valor() * 100, 2);
}

// Writes the item's values. A new discount recomputes the item's
// percentage (unless mantemPercentual) and, outside kit mode, also spreads
// the item's price and discount over its kit components (nothing for an
// item without components).
void JdGravaItem(TDMJuroDesconto& jd, qint64 nuNota, JdItem& it, bool novoDesconto, bool mantemPercentual = false) {
  if (novoDesconto && !mantemPercentual) it.percDesc = JdPercDesc(it);
  jd.Dm().dba.ExecSQL(QStringLiteral("UPDATE ") + JdTabelaItens(jd) +
                          QStringLiteral(" SET VLRUNIT = :VLRUNIT, VLRTOT = :VLRTOT, VLRDESC = :VLRDESC,"
                                         " PERCDESC = :PERCDESC WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                      {{QStringLiteral("VLRUNIT"), conv::Num(it.vlrUnit.Valor())},
                       {QStringLiteral("VLRTOT"), conv::Num(it.vlrTot.Valor())},
                       {QStringLiteral("VLRDESC"), conv::Num(it.vlrDesc.Valor())},
                       {QStringLiteral("PERCDESC"), conv::Num(it.percDesc)},
                       {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                       {QStringLiteral("SEQUENCIA"), conv::Int(it.sequencia)}});
  if (novoDesconto && !jd.ModoKit())
    DmKit().RateiaPrecoComponentes(nuNota, it.sequencia, it.vlrTot.Valor(), it.vlrDesc.Valor(), false);
}

// Kit mode, after a discount spread: each kit item of the note carries the
// sum of its components' discounts, with its percentage recomputed.
void JdTotalizaKits(TDMJuroDesconto& jd, qint64 nuNota) {
  const QString tabela = JdTabelaItens(jd);
  auto* q = jd.findChild<db::Query*>(QStringLiteral("queKits"), Qt::FindDirectChildrenOnly);
  if (!q)
    q = NovaConsultaComercial(
        &jd, jd.Dm(), "queKits",
        {QStringLiteral("SELECT KIT.SEQUENCIA, COALESCE(KIT.VLRTOT, 0) AS VLRTOT, COALESCE(KIT.VLRUNIT, 0) AS VLRUNIT,"),
         QStringLiteral("  COALESCE(SUM(CMP.VLRDESC), 0) AS VLRDESC"),
         QStringLiteral("FROM ") + tabela + QStringLiteral(" KIT"),
         QStringLiteral("INNER JOIN TGFVAR VAR ON VAR.NUNOTA = KIT.NUNOTA AND VAR.NUNOTAORIG = KIT.NUNOTA"),
         QStringLiteral("  AND VAR.SEQUENCIAORIG = KIT.SEQUENCIA AND VAR.SEQUENCIA <> KIT.SEQUENCIA"),
         QStringLiteral("INNER JOIN ") + tabela +
             QStringLiteral(" CMP ON CMP.NUNOTA = VAR.NUNOTA AND CMP.SEQUENCIA = VAR.SEQUENCIA"),
         QStringLiteral("WHERE KIT.NUNOTA = :NUNOTA"),
         QStringLiteral("GROUP BY KIT.SEQUENCIA, KIT.VLRTOT, KIT.VLRUNIT"),
         QStringLiteral("ORDER BY KIT.SEQUENCIA")});
  q->Close();
  q->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q->Open();
  std::vector<JdItem> kits;
  for (q->First(); !q->Eof(); q->Next()) {
    JdItem k;
    k.sequencia = static_cast<int>(q->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    k.vlrTot = JdMoeda(q->FieldByName(QStringLiteral("VLRTOT")).AsFloat());
    k.vlrUnit = JdMoeda(q->FieldByName(QStringLiteral("VLRUNIT")).AsFloat());
    k.vlrDesc = JdMoeda(q->FieldByName(QStringLiteral("VLRDESC")).AsFloat());
    kits.push_back(k);
  }
  q->Close();
  for (JdItem& k : kits) JdGravaItem(jd, nuNota, k, true);
}

// The header after a spread: no discount left on it, the indemnity counted
// as distributed, and (after the interest spread) no interest.
void JdLimpaCabecalho(TDMJuroDesconto& jd, qint64 nuNota, bool juro) {
  jd.Dm().dba.ExecSQL(QStringLiteral("UPDATE ") + JdTabelaCab(jd) +
                          QStringLiteral(" SET VLRDESCTOT = 0, PERCDESC = 0,") +
                          (juro ? QStringLiteral(" VLRJURO = 0,") : QString()) +
                          QStringLiteral(" VLRINDENIZDIST = COALESCE(VLRINDENIZ, 0) WHERE NUNOTA = :NUNOTA"),
                      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
}

// The first item of the greatest value (-1 for none).
int JdMaior(const std::vector<TDecimal>& valores) {
  int maior = -1;
  for (int i = 0; i < static_cast<int>(valores.size()); ++i)
    if (maior < 0 || valores[i] > valores[maior]) maior = i;
  return maior;
}

// Spreads `desconto` over the items in proportion to their available
// discounts (casas(item): the places of each share); the rounding rest, to
// 2 places, lands on the item with the greatest available value. Raises
// before writing when nothing is available or the discount exceeds it.
void JdRateiaDesconto(TDMJuroDesconto& jd, qint64 nuNota, std::vector<JdItem>& itens,
                      const std::vector<TDecimal>& disponivel, TDecimal desconto,
                      const std::function<int(const JdItem&)>& casas) {
  TDecimal soma;
  for (const TDecimal& a : disponivel) soma += a;
  if (soma.Zero() || desconto > soma)
    throw Exception(QString::fromUtf8(kJdMsgSemDisponivel) + os::CurrToStr(soma.Arredonda(2).Valor()));
  const int maior = JdMaior(disponivel);
  TDecimal distribuido;
  for (std::size_t i = 0; i < itens.size(); ++i) {
    if (!(disponivel[i] > TDecimal())) continue;
    const TDecimal parte = disponivel[i].Vezes(desconto).Dividido(soma).Arredonda(casas(itens[i]));
    if (parte.Zero()) continue;
    distribuido += parte;
    itens[i].vlrDesc += parte;
    JdGravaItem(jd, nuNota, itens[i], true);
  }
  const TDecimal resto = (desconto - distribuido).Arredonda(2);
  if (!resto.Zero()) {
    itens[maior].vlrDesc += resto;
    JdGravaItem(jd, nuNota, itens[maior], true);
  }
}

}  // namespace dmJuroDesconto
}  // namespace

TDMJuroDesconto::TDMJuroDesconto(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("DMJuroDesconto"));
  Param.DescBasePeNota = dm_.ParamDecimal(QStringLiteral("DESCBASEPENOTA"));
  Param.DecDesc2 = dm_.ParamLogico(QStringLiteral("DECDESC2")) == QLatin1String("S");
  Param.DescTotPromo = dm_.ParamLogico(QStringLiteral("DESCTOTPROMO")) == QLatin1String("S");
  Param.TabelasErr = DmEst().UsaTabelasErr();
  Param.ColunaTemDescProm =
      dm_.dba.Catalog().ColumnExists(Param.TabelasErr ? QStringLiteral("TGFITE_ERR") : QStringLiteral("TGFITE"),
                                     QStringLiteral("AD_TEMDESCPROM"));
  DmKit();  // the kit spread of discounted items needs the shared kit module
}

void TDMJuroDesconto::PreparaKit(qint64 nuNota) {
  Q_UNUSED(nuNota);
  modoKit_ = true;
}

void TDMJuroDesconto::DistribuiJuro(qint64 nuNota, double desconto) {
  ui::Ampulheta ampulheta;
  const dmJuroDesconto::JdCabecalho cab = dmJuroDesconto::JdLeCabecalho(*this, nuNota);
  const dmJuroDesconto::TDecimal desc = dmJuroDesconto::JdMoeda(desconto);
  if (cab.vlrJuro.Zero() && desc.Zero()) return;

  std::vector<dmJuroDesconto::JdItem> itens = dmJuroDesconto::JdLeItens(*this, nuNota);
  for (const dmJuroDesconto::JdItem& it : itens)
    if (!it.vlrDesc.Zero())
      throw Exception(QString::fromUtf8("Distribuição de Juros/Desconto é imcomptível com Desconto por item."));
  // Nothing to carry the interest: the header keeps it.
  if (itens.empty()) return;

  dmJuroDesconto::TDecimal soma;
  std::vector<dmJuroDesconto::TDecimal> totais;
  for (const dmJuroDesconto::JdItem& it : itens) {
    soma += it.vlrTot;
    totais.push_back(it.vlrTot);
  }
  const int maior = dmJuroDesconto::JdMaior(totais);
  const dmJuroDesconto::TDecimal acrescimo = cab.vlrJuro - desc;
  // A value grown by the note's share of interest less discount.
  auto escala = [&](dmJuroDesconto::TDecimal v) { return soma.Zero() ? v : v.Vezes(soma + acrescimo).Dividido(soma); };

  dm_.dba.InOwnTransaction([&] {
    dmJuroDesconto::TDecimal novoTotal;
    for (dmJuroDesconto::JdItem& it : itens) {
      if (it.qtdNeg != 0) {
        it.vlrUnit = escala(it.vlrTot).Dividido(dmJuroDesconto::Dec(it.qtdNeg)).Arredonda(it.decVlr);
        it.vlrTot = dmJuroDesconto::Dec(it.qtdNeg).Vezes(it.vlrUnit).Arredonda(2);
      } else {
        // Quantity 0 (a value-only item): the total follows the factor, the
        // unit price stays.
        it.vlrTot = escala(it.vlrTot).Arredonda(2);
      }
      dmJuroDesconto::JdGravaItem(*this, nuNota, it, false);
      novoTotal += it.vlrTot;
    }
    const dmJuroDesconto::TDecimal diferenca = (soma + acrescimo).Arredonda(2) - novoTotal.Arredonda(2);
    if (!diferenca.Zero()) {
      dmJuroDesconto::JdItem& m = itens[maior];
      m.vlrTot += diferenca;
      if (m.qtdNeg != 0) m.vlrUnit += diferenca.Dividido(dmJuroDesconto::Dec(m.qtdNeg)).Arredonda(m.decVlr);
      dmJuroDesconto::JdGravaItem(*this, nuNota, m, false);
    }
    dmJuroDesconto::JdLimpaCabecalho(*this, nuNota, true);
  });
}

void TDMJuroDesconto::DistribuiDesconto(qint64 nuNota, bool vordaline, double desconto) {
  ui::Ampulheta ampulheta;
  const dmJuroDesconto::TDecimal desc = dmJuroDesconto::JdMoeda(desconto);
  if (desc.Zero()) return;
  const bool duasCasas = vordaline || Param.DecDesc2;
  auto casas = [duasCasas](const dmJuroDesconto::JdItem& it) { return duasCasas ? 2 : it.decVlr; };

  std::vector<dmJuroDesconto::JdItem> itens = dmJuroDesconto::JdLeItens(*this, nuNota);
  // Room of each item: its maximum discount over the cost base (or its
  // total without cost) less what it already lost against that base.
  std::vector<dmJuroDesconto::TDecimal> disponivel;
  for (const dmJuroDesconto::JdItem& it : itens) {
    const dmJuroDesconto::TDecimal base = it.vlrCus.Zero() ? it.vlrTot : dmJuroDesconto::Dec(it.qtdNeg).Vezes(it.vlrCus).Arredonda(2);
    const dmJuroDesconto::TDecimal maximo = base.Percentual(dmJuroDesconto::Dec(it.descMax)).Arredonda(casas(it));
    dmJuroDesconto::TDecimal a = maximo - (base - it.vlrTot + it.vlrDesc);
    if (a < dmJuroDesconto::TDecimal()) a = dmJuroDesconto::TDecimal();
    disponivel.push_back(a);
  }
  dm_.dba.InOwnTransaction([&] {
    dmJuroDesconto::JdRateiaDesconto(*this, nuNota, itens, disponivel, desc, casas);
    if (modoKit_) dmJuroDesconto::JdTotalizaKits(*this, nuNota);
    dmJuroDesconto::JdLimpaCabecalho(*this, nuNota, false);
  });
}

void TDMJuroDesconto::DistribuiDescontoTotal(qint64 nuNota) {
  ui::Ampulheta ampulheta;
  const dmJuroDesconto::JdCabecalho cab = dmJuroDesconto::JdLeCabecalho(*this, nuNota);
  if (cab.vlrDescTot.Zero()) return;
  std::vector<dmJuroDesconto::JdItem> itens = dmJuroDesconto::JdLeItens(*this, nuNota);
  std::vector<dmJuroDesconto::TDecimal> disponivel;
  for (const dmJuroDesconto::JdItem& it : itens) {
    dmJuroDesconto::TDecimal a = it.vlrTot - it.vlrDesc;
    if (a < dmJuroDesconto::TDecimal()) a = dmJuroDesconto::TDecimal();
    disponivel.push_back(a);
  }
  dm_.dba.InOwnTransaction([&] {
    dmJuroDesconto::JdRateiaDesconto(*this, nuNota, itens, disponivel, cab.vlrDescTot, [](const dmJuroDesconto::JdItem&) { return 2; });
    if (modoKit_) dmJuroDesconto::JdTotalizaKits(*this, nuNota);
    dmJuroDesconto::JdLimpaCabecalho(*this, nuNota, false);
  });
}

void TDMJuroDesconto::DistribuiDescontoPorAliquota(qint64 nuNota) {
  ui::Ampulheta ampulheta;
  const dmJuroDesconto::JdCabecalho cab = dmJuroDesconto::JdLeCabecalho(*this, nuNota);
  const dmJuroDesconto::TDecimal desc = cab.vlrDescTot;
  if (desc.Zero()) return;
  std::vector<dmJuroDesconto::JdItem> itens = dmJuroDesconto::JdLeItens(*this, nuNota);
  // Nothing to carry the discount: the header keeps it.
  if (itens.empty()) return;

  // The note's discount as a percentage of its value before the discount.
  const dmJuroDesconto::TDecimal bruto = cab.vlrNota + desc;
  const double perc = bruto.Zero() ? 0.0 : Trunca(desc.Valor() / bruto.Valor() * 100, 2);

  // The groups of one reduced rate, by ascending net value (equal values by
  // rate); each takes its truncated share and the last one the rest.
  struct Grupo {
    dmJuroDesconto::TDecimal aliquota, total, parte;
    std::vector<int> itens;
  };
  std::map<qint64, Grupo> porAliquota;  // rate in ten-thousandths
  for (int i = 0; i < static_cast<int>(itens.size()); ++i) {
    const dmJuroDesconto::JdItem& it = itens[i];
    Grupo& g = porAliquota[num::ParaMoeda(it.aliquota)];
    g.aliquota = it.aliquota;
    g.total += it.vlrTot - it.vlrDesc;
    g.itens.push_back(i);
  }
  std::vector<Grupo> grupos;
  for (auto& [chave, g] : porAliquota) grupos.push_back(std::move(g));
  std::stable_sort(grupos.begin(), grupos.end(), [](const Grupo& a, const Grupo& b) { return a.total < b.total; });
  dmJuroDesconto::TDecimal distribuido;
  for (Grupo& g : grupos) {
    g.parte = dmJuroDesconto::JdTrunca(g.total.Percentual(dmJuroDesconto::Dec(perc)).Valor(), 2);
    distribuido += g.parte;
  }
  grupos.back().parte += desc - distribuido;

  dm_.dba.InOwnTransaction([&] {
    for (Grupo& g : grupos) {
      const double q = g.total.Zero() ? 0.0 : Trunca(g.parte.Valor() / g.total.Valor() * 100, 2);
      std::stable_sort(g.itens.begin(), g.itens.end(),
                       [&](int a, int b) { return itens[a].vlrTot < itens[b].vlrTot; });
      dmJuroDesconto::TDecimal doGrupo;
      for (int i : g.itens) {
        dmJuroDesconto::JdItem& it = itens[i];
        const dmJuroDesconto::TDecimal parte = dmJuroDesconto::JdTrunca((it.vlrTot - it.vlrDesc).Percentual(dmJuroDesconto::Dec(q)).Valor(), 2);
        if (parte.Zero()) continue;
        doGrupo += parte;
        it.vlrDesc += parte;
        dmJuroDesconto::JdGravaItem(*this, nuNota, it, true);
      }
      const dmJuroDesconto::TDecimal resto = g.parte - doGrupo;
      if (!resto.Zero()) {
        // The group's rest goes to its last item, whose percentage stays
        // the one of its own share.
        dmJuroDesconto::JdItem& ultimo = itens[g.itens.back()];
        ultimo.vlrDesc += resto;
        dmJuroDesconto::JdGravaItem(*this, nuNota, ultimo, true, true);
      }
    }
    if (modoKit_) dmJuroDesconto::JdTotalizaKits(*this, nuNota);
    dmJuroDesconto::JdLimpaCabecalho(*this, nuNota, false);
  });
}
