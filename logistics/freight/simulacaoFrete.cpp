#include "logistics/freight/simulacaoFrete.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmOrdemCarga.h"
#include "logistics/freight/dmOrdemCargaFrete.h"
#include "platform/db/Connection.h"
#include "platform/db/MemoryTable.h"

namespace simulacaoFrete {

// A place: city and the state code of that city.
struct Local {
  qint64 cid = 0, uf = 0;
};

Local LocalDaCidade(db::Connection& c, qint64 cid) {
  return {cid, c.SelectValue(QStringLiteral("SELECT UF FROM TSICID WHERE CODCID = :C"), {{QStringLiteral("C"), conv::Int(cid)}})
                   .toLongLong()};
}

const char* const kRegras =
    "SELECT RCF.NUCFR, RCF.CODEVENTO, RCF.VALOR, RCF.PERCENTUAL, RCF.FORMULA, RCF.VLRMIN, RCF.DISTANCIA, RCF.TEMPO, "
    "RCF.UNIDTEMPO, RCF.OBRIGATORIO, EVE.DESCREVENTO FROM TGFRCF RCF "
    "LEFT JOIN TSIEVE EVE ON EVE.CODEVENTO = RCF.CODEVENTO "
    "LEFT JOIN TGFCFC RCDEST ON RCDEST.NUCFR = RCF.NUCFR AND RCDEST.CODREG = RCF.CODREGDEST AND RCDEST.CODCID = "
    ":CODCIDDEST "
    "LEFT JOIN TGFCFC RCORIG ON RCORIG.NUCFR = RCF.NUCFR AND RCORIG.CODREG = RCF.CODREGORIG AND RCORIG.CODCID = "
    ":CODCIDORIG "
    "WHERE RCF.CODPARCDEST IN (0, :CODPARCDEST) AND RCF.UFDEST IN (0, :UFDEST) AND RCF.CODCIDDEST IN (0, :CODCIDDEST) "
    "AND (RCF.CODREGDEST = 0 OR RCDEST.CODCID = :CODCIDDEST) "
    "AND RCF.CODPARCORIG IN (0, :CODPARCORIG) AND RCF.UFORIG IN (0, :UFORIG) AND RCF.CODCIDORIG IN (0, :CODCIDORIG) "
    "AND (RCF.CODREGORIG = 0 OR RCORIG.CODCID = :CODCIDORIG) "
    "ORDER BY RCF.NUCFR, RCF.CODEVENTO, RCF.VALOR DESC, RCF.CODPARCDEST DESC, RCF.CODCIDDEST DESC, "
    "COALESCE(RCDEST.CODCID, 0) DESC, RCF.UFDEST, RCF.CODPARCORIG DESC, RCF.CODCIDORIG DESC, "
    "COALESCE(RCORIG.CODCID, 0) DESC, RCF.UFORIG";

std::shared_ptr<db::MemoryTable> NovaTabela() {
  auto t = std::make_shared<db::MemoryTable>();
  t->setObjectName(QStringLiteral("memCalc"));
  using db::FieldType;
  t->FieldDefs = {{QStringLiteral("DESCREVENTO"), FieldType::String, 60}, {QStringLiteral("VLRCALCULADO"), FieldType::Float},
                  {QStringLiteral("VLRMIN"), FieldType::Float},           {QStringLiteral("VALOR"), FieldType::Float},
                  {QStringLiteral("PERCENTUAL"), FieldType::Float},       {QStringLiteral("DISTANCIA"), FieldType::Float},
                  {QStringLiteral("TEMPO"), FieldType::Float},            {QStringLiteral("UNIDTEMPO"), FieldType::String, 2},
                  {QStringLiteral("FORMULA"), FieldType::String, 400},    {QStringLiteral("CODEVENTO"), FieldType::Integer},
                  {QStringLiteral("M3"), FieldType::Float},               {QStringLiteral("OBRIGATORIO"), FieldType::String, 1},
                  {QStringLiteral("PESO"), FieldType::Float},             {QStringLiteral("NUCFR"), FieldType::Integer},
                  {QStringLiteral("VLRNOTA"), FieldType::Float}};
  t->Open();
  return t;
}

}  // namespace simulacaoFrete

using namespace simulacaoFrete;

TSimulacaoFrete::TSimulacaoFrete(TDmTSI& dm) : dm_(dm) {}
TSimulacaoFrete::~TSimulacaoFrete() = default;

qint64 TSimulacaoFrete::TransportadoraDoParceiro(qint64 codParc) {
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT CODPARCTRANSP FROM TGFCPL WHERE CODPARC = :P"), {{QStringLiteral("P"), conv::Int(codParc)}})
      .toLongLong();
}

QList<TTabelaSimulada> TSimulacaoFrete::Calcula(int codEmp, qint64 codParc, num::Decimal vlrNota, double peso,
                                                double m3, bool parceiroOrigem) {
  db::Connection& c = dm_.dba;
  const QVariantMap par = conv::Linha(
      c,
      QStringLiteral("SELECT PAR.CODCID, COALESCE(CPL.CODCIDENTREGA, 0) AS CODCIDENTREGA FROM TGFPAR PAR LEFT JOIN "
                     "TGFCPL CPL ON CPL.CODPARC = PAR.CODPARC WHERE PAR.CODPARC = :P"),
      {{QStringLiteral("P"), conv::Int(codParc)}});
  const qint64 cidEntrega = conv::Inteiro(par, "CODCIDENTREGA");
  const Local parceiro = LocalDaCidade(c, cidEntrega != 0 ? cidEntrega : conv::Inteiro(par, "CODCID"));
  const Local empresa = LocalDaCidade(
      c, c.SelectValue(QStringLiteral("SELECT CODCID FROM TSIEMP WHERE CODEMP = :E"), {{QStringLiteral("E"), conv::Int(codEmp)}})
             .toLongLong());
  const Local& orig = parceiroOrigem ? parceiro : empresa;
  const Local& dest = parceiroOrigem ? empresa : parceiro;
  const QList<QVariantMap> regras =
      conv::Linhas(c, QString::fromLatin1(kRegras),
                   {{QStringLiteral("CODPARCDEST"), conv::Int(parceiroOrigem ? 0 : codParc)},
                    {QStringLiteral("UFDEST"), conv::Int(dest.uf)},
                    {QStringLiteral("CODCIDDEST"), conv::Int(dest.cid)},
                    {QStringLiteral("CODPARCORIG"), conv::Int(parceiroOrigem ? codParc : 0)},
                    {QStringLiteral("UFORIG"), conv::Int(orig.uf)},
                    {QStringLiteral("CODCIDORIG"), conv::Int(orig.cid)}});

  QList<TTabelaSimulada> tabelas;
  qint64 ultimaTabela = -1, ultimoEvento = -1;
  for (const QVariantMap& r : regras) {
    const qint64 nuCfr = conv::Inteiro(r, "NUCFR"), evento = conv::Inteiro(r, "CODEVENTO");
    // Of the rules of one table and event only the first counts.
    if (nuCfr == ultimaTabela && evento == ultimoEvento) continue;
    if (nuCfr != ultimaTabela) {
      TTabelaSimulada t;
      t.NuCfr = nuCfr;
      t.Eventos = NovaTabela();
      tabelas << t;
    }
    ultimaTabela = nuCfr;
    ultimoEvento = evento;
    db::MemoryTable& m = *tabelas.last().Eventos;
    m.Append();
    const auto poe = [&m](const char* campo, const QVariant& v) { m.FieldByName(QString::fromLatin1(campo)).SetValue(v); };
    poe("NUCFR", nuCfr);
    poe("CODEVENTO", evento);
    poe("VLRNOTA", vlrNota.Valor());
    poe("PESO", peso);
    poe("M3", m3);
    for (const char* campo : {"VALOR", "PERCENTUAL", "VLRMIN", "DISTANCIA", "TEMPO"})
      poe(campo, conv::Numero(r, campo));
    const QString formula = conv::TextoBruto(r, "FORMULA");
    // A rule without formula is worth its VALOR.
    poe("FORMULA", formula.trimmed().isEmpty() ? QStringLiteral("VALOR") : formula);
    poe("UNIDTEMPO", conv::Texto(r, "UNIDTEMPO"));
    poe("OBRIGATORIO", conv::Texto(r, "OBRIGATORIO"));
    poe("DESCREVENTO", conv::Texto(r, "DESCREVENTO"));
    poe("VLRCALCULADO", 0.0);
    m.Post();
  }

  TdmOrdemCargaFrete* modulo = dynamic_cast<TdmOrdemCargaFrete*>(&RegistroDmOrdemCarga::Instancia());
  if (!modulo) {
    if (!proprio_) proprio_ = std::make_unique<TdmOrdemCargaFrete>(dm_);
    modulo = proprio_.get();
  }
  QList<TTabelaSimulada> oferecidas;
  for (TTabelaSimulada& t : tabelas) {
    db::MemoryTable& m = *t.Eventos;
    modulo->CalculaEventos(m);
    num::Decimal total;
    bool obrigatorio = false;
    for (m.First(); !m.Eof(); m.Next()) {
      total += num::Decimal::De(m.FieldByName(QStringLiteral("VLRCALCULADO")).AsFloat()).Arredonda(4);
      if (m.FieldByName(QStringLiteral("OBRIGATORIO")).AsString().trimmed() == QLatin1String("S")) obrigatorio = true;
    }
    m.First();
    if (total.Zero() || !obrigatorio) continue;
    const QVariantMap cfr = conv::Linha(c, QStringLiteral("SELECT DESCRCALCFRET, OBSERVACAO FROM TGFCFR WHERE NUCFR = :N"),
                                        {{QStringLiteral("N"), conv::Int(t.NuCfr)}});
    t.Descricao = conv::Texto(cfr, "DESCRCALCFRET");
    t.Observacao = conv::TextoBruto(cfr, "OBSERVACAO");
    t.Valor = total;
    for (const QVariantMap& p :
         conv::Linhas(c,
                      QStringLiteral("SELECT CFP.CODPARC, PAR.NOMEPARC FROM TGFCFP CFP LEFT JOIN TGFPAR PAR ON "
                                     "PAR.CODPARC = CFP.CODPARC WHERE CFP.NUCFR = :N ORDER BY CFP.CODPARC"),
                      {{QStringLiteral("N"), conv::Int(t.NuCfr)}}))
      t.Transportadoras << qMakePair(conv::Inteiro(p, "CODPARC"), conv::Texto(p, "NOMEPARC"));
    oferecidas << t;
  }
  return oferecidas;
}
