#include "logistics/freight/dmOrdemCargaFrete.h"
#include "logistics/freight/custoFrete.h"

#include <QPointer>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/datas.h"
#include "base/servicos/IDmNumeracao.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/expr/Avaliador.h"

namespace dmOrdemCargaFrete {

// The module the report functions read while it lives.
TdmOrdemCargaFrete* atual = nullptr;

const QString kSemDistancia = QStringLiteral("O frete não será calculado por falta de cadastro de distância!");
const QString kErroArgumentos = QStringLiteral("ERRO: Erro na quantidade ou no tipo dos argumentos.");

bool ArgumentoInteiro(const QList<expr::Resultado>& a) {
  if (a.size() != 1) return false;
  if (a[0].tipo == expr::TipoResultado::Inteiro) return true;
  return a[0].tipo == expr::TipoResultado::Decimal && a[0].decimal == std::trunc(a[0].decimal);
}

int Argumento(const QList<expr::Resultado>& a) { return static_cast<int>(a[0].ComoNumero()); }

// The report functions' bodies: an exception (a missing event, a cycle, a
// formula error) becomes the error result carrying its message.
expr::Resultado Evento(const QList<expr::Resultado>& a, bool tabela) {
  if (!ArgumentoInteiro(a) || !atual) return expr::Resultado::DeErro(kErroArgumentos);
  try {
    const int n = Argumento(a);
    return expr::Resultado::DeDecimal(tabela ? atual->ValorCalcEvento(n) : atual->ValorEventoVeiculo(n));
  } catch (const Exception& e) {
    return expr::Resultado::DeErro(e.Message());
  }
}

void RegistraFuncoes() {
  expr::RegistraFuncao({QStringLiteral("OCEVENTO"), QStringLiteral("Outra"),
                        QStringLiteral("OCEvento(<código-do-evento>)|Retorna o valor do evento."), QStringLiteral("2N"),
                        [](const QList<expr::Resultado>& a) { return Evento(a, false); }});
  expr::RegistraFuncao({QStringLiteral("CALCEVENTO"), QStringLiteral("Outra"),
                        QStringLiteral("CalcEvento(<código-do-evento>)|Retorna o valor do evento."), QStringLiteral("2N"),
                        [](const QList<expr::Resultado>& a) { return Evento(a, true); }});
}

double Avalia(const QString& formula, const QList<db::DataSet*>& dataSets) {
  if (formula.trimmed().isEmpty()) return 0;
  expr::Avaliador avaliador;
  avaliador.DataSets = dataSets;
  const expr::Resultado r = avaliador.Avalia(formula);
  if (r.tipo == expr::TipoResultado::Erro || (r.tipo == expr::TipoResultado::Texto && r.texto.trimmed().isEmpty()))
    throw Exception(QStringLiteral("Erro na avaliação da fórmula:\n") + formula + QStringLiteral("\n\n") +
                    (r.tipo == expr::TipoResultado::Erro ? r.erro : QString()));
  if (r.tipo == expr::TipoResultado::Texto) return r.texto.trimmed().toDouble();
  if (r.tipo == expr::TipoResultado::Logico) return r.logico ? 1 : 0;
  return r.ComoNumero();
}

// Marks an event as being evaluated for as long as the guard lives; met
// again meanwhile, it is a cycle.
struct Avaliando {
  QSet<int>& conjunto;
  int codigo;
  Avaliando(QSet<int>& c, int n) : conjunto(c), codigo(n) {
    if (conjunto.contains(n)) throw Exception(QStringLiteral("Referência circular no evento %1.").arg(n));
    conjunto.insert(n);
  }
  ~Avaliando() { conjunto.remove(codigo); }
};

QString NomeCidade(db::Connection& c, int codCid) {
  return c.SelectValue(QStringLiteral("SELECT NOMECID FROM TSICID WHERE CODCID = :CODCID"),
                       {{QStringLiteral("CODCID"), conv::Int(codCid)}})
      .toString()
      .trimmed();
}

}  // namespace dmOrdemCargaFrete

using namespace dmOrdemCargaFrete;

TdmOrdemCargaFrete::TdmOrdemCargaFrete(TDmTSI& dm, QObject* dono) : TdmOrdemCarga(dono), dm_(dm) {
  RecalcCustoFrete = dm_.ParamLogico(QStringLiteral("RECALCCUSTOFRET")).trimmed() == QLatin1String("S");
  RecalculaCustos = [this](const QList<qint64>& notas) { custoFrete::RecalculaCustos(dm_, notas); };
  DespEmpCalcFret = dm_.ParamLogico(QStringLiteral("DESPEMPCALCFRET")).trimmed() == QLatin1String("S");
  totaisDs_ = std::make_unique<db::MemoryTable>();
  totaisDs_->setObjectName(QStringLiteral("Totais"));
  using db::FieldType;
  totaisDs_->FieldDefs = {{QStringLiteral("PESOCAB"), FieldType::Float},   {QStringLiteral("PESOITE"), FieldType::Float},
                          {QStringLiteral("VALOR"), FieldType::Float},     {QStringLiteral("QTDNF"), FieldType::Integer},
                          {QStringLiteral("DISTANCIA"), FieldType::Float}, {QStringLiteral("QTDPARCEIRO"), FieldType::Integer}};
  totaisDs_->Open();
  totaisDs_->Append();
  totaisDs_->Post();
  atual = this;
  RegistraFuncoes();
}

TdmOrdemCargaFrete::~TdmOrdemCargaFrete() {
  if (atual == this) {
    atual = nullptr;
    expr::RemoveFuncao(QStringLiteral("OCEVENTO"));
    expr::RemoveFuncao(QStringLiteral("CALCEVENTO"));
  }
}

db::Connection& TdmOrdemCargaFrete::C() { return dm_.dba; }

int TdmOrdemCargaFrete::EmpresaPar(int codEmp) const {
  if (!DespEmpCalcFret) return codEmp;
  return codEmp < 500 ? codEmp + 500 : codEmp - 500;
}

void TdmOrdemCargaFrete::CalculaFreteNota(qint64 nuNota, qint64 ordemCarga, int modo) {
  Q_UNUSED(ordemCarga);
  CalculaFrete(nuNota, 0, modo);
}

void TdmOrdemCargaFrete::CalculaFrete(qint64 nuNota, int modo, int tipo) {
  const QVariantMap cab = conv::Linha(
      C(),
      QStringLiteral("SELECT CAB.NUNOTA, CAB.CODEMP, CAB.ORDEMCARGA, CAB.VLRFRETE, CAB.CODVEICULO, CAB.DTNEG, "
                     "COALESCE(EMP.CODEMPOC, CAB.CODEMP) AS CODEMPOC FROM TGFCAB CAB LEFT JOIN TGFEMP EMP ON "
                     "EMP.CODEMP = CAB.CODEMP WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota));
  if (cab.isEmpty()) throw Exception(QStringLiteral("Nota não foi encontrada."));
  const int codEmp = static_cast<int>(conv::Inteiro(cab, "CODEMPOC"));
  const qint64 ordemCarga = conv::Inteiro(cab, "ORDEMCARGA");

  ValidaFreteNaoCalculado(codEmp, ordemCarga);
  if (AntesDeGravar) AntesDeGravar();
  db::Transaction t(C());
  // The load order is read under its lock: FRETECALC is the one another
  // session may just have set.
  QVariantMap ordem;
  if (ordemCarga != 0) {
    ordem = conv::Linha(C(),
                        QStringLiteral("SELECT * FROM TGFORD WHERE CODEMP = :CODEMP AND ORDEMCARGA = :ORDEMCARGA") +
                            C().GetDialect().RowLockSql(),
                        {{QStringLiteral("CODEMP"), conv::Int(codEmp)},
                         {QStringLiteral("ORDEMCARGA"), conv::Int(ordemCarga)}});
    if (ordem.isEmpty()) throw Exception(QStringLiteral("Ordem de carga %1 não encontrada.").arg(ordemCarga));
    if (conv::Inteiro(ordem, "TIPCALCFRETE") == 8)
      throw Exception(
          QStringLiteral("Não é permitido calcular frete do tipo \"Valor Fixo Mensal Tabela\" nesta opção."));
    // A user with the right to recalculate freight (access letter U) may
    // compute it again.
    if (conv::Texto(ordem, "FRETECALC") == QLatin1String("S") && !dm_.RecalculaFrete)
      throw Exception(QStringLiteral("Frete já foi calculado para esta ordem de carga."));
  }
  if (!conv::Quantia(cab.value(QStringLiteral("VLRFRETE"))).Zero()) {
    if (!dm_.RecalculaFrete) throw Exception(QStringLiteral("Frete já foi calculado para esta nota/pedido."));
    // Freight whose titles were generated stays as it is, whoever asks.
    ValidaFreteGerado(nuNota);
  }

  const QList<QVariantMap> notas = LeNotas(nuNota, codEmp, ordemCarga);
  qint64 codVeiculo = conv::Inteiro(cab, "CODVEICULO");
  if (codVeiculo == 0 && !ordem.isEmpty()) codVeiculo = conv::Inteiro(ordem, "CODVEICULO");
  const QVariantMap form = conv::Linha(
      C(),
      QStringLiteral("SELECT FOR_.FORMULA, FOR_.TIPDIST FROM TGFVEI VEI JOIN TSIFOR FOR_ ON FOR_.CODFORM = "
                     "VEI.CODFORMFRETE AND FOR_.TIPFORM = 'F' WHERE VEI.CODVEICULO = :CODVEICULO"),
      {{QStringLiteral("CODVEICULO"), conv::Int(codVeiculo)}});
  formula_ = conv::TextoBruto(form, "FORMULA");
  tipDistFormula_ = conv::Texto(form, "TIPDIST");
  const TDateTime dtNeg = os::FromQDateTime(cab.value(QStringLiteral("DTNEG")).toDateTime());
  PreparaEventosVeiculo(codVeiculo, dtNeg);

  const qint64 tipCalc = ordem.isEmpty() ? 0 : conv::Inteiro(ordem, "TIPCALCFRETE");
  QString tipDist = tipDistFormula_;
  if (!ordem.isEmpty() && (tipCalc == 6 || tipCalc == 7)) {
    tipDist = conv::Texto(ordem, "TIPDIST");
    if (!ordem.contains(QStringLiteral("TIPDIST"))) tipDist = QStringLiteral("P");
  }
  MontaRota(notas, ordem, tipDist);

  const conv::Binds chave{{QStringLiteral("CODEMP"), conv::Int(codEmp)},
                          {QStringLiteral("ORDEMCARGA"), conv::Int(ordemCarga)}};
  if (!ordem.isEmpty()) {
    if ((tipCalc == 4 || tipCalc == 5) && conv::Texto(ordem, "RATABSPESOVLR") == QLatin1String("N"))
      totais_.Distancia = C().SelectValue(QStringLiteral("SELECT DISTANCIA FROM TGFROT WHERE CODROTA = :CODROTA"),
                                          {{QStringLiteral("CODROTA"), conv::Int(conv::Inteiro(ordem, "CODROTA"))}})
                              .toDouble();
    conv::Binds p = chave;
    p << qMakePair(QStringLiteral("KMFIN"), conv::Num(conv::Numero(ordem, "KMINIC") + totais_.Distancia))
      << qMakePair(QStringLiteral("ROTEIRO"), db::BoundValue{totais_.Rota, db::FieldType::Memo})
      << qMakePair(QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado))
      << qMakePair(QStringLiteral("DTALTER"), conv::DataHora(dm_.DataHoraServidor()));
    C().ExecSQL(QStringLiteral("UPDATE TGFORD SET KMFIN = :KMFIN, ROTEIRO = :ROTEIRO, CODUSU = :CODUSU, DTALTER = "
                               ":DTALTER WHERE CODEMP = :CODEMP AND ORDEMCARGA = :ORDEMCARGA"),
                p);
  }
  PreparaDataSets(codVeiculo, codEmp, ordemCarga, dtNeg);

  const num::Decimal total = tipo == 3 && !ordem.isEmpty()
                                 ? conv::Quantia(ordem.value(QStringLiteral("VLRFRETE")))
                                 : num::Decimal::De(CalculaFormulaFrete());
  RateiaFrete(notas, modo, total, tipDist, ordem);

  if (!ordem.isEmpty()) {
    conv::Binds p{{QStringLiteral("ORDEMCARGA"), conv::Int(ordemCarga)},
                  {QStringLiteral("CODEMP"), conv::Int(codEmp)},
                  {QStringLiteral("CODEMP2"), conv::Int(EmpresaPar(codEmp))},
                  {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
                  {QStringLiteral("DTALTER"), conv::DataHora(dm_.DataHoraServidor())}};
    C().ExecSQL(QStringLiteral("UPDATE TGFORD SET FRETECALC = 'S', CODUSU = :CODUSU, DTALTER = :DTALTER WHERE "
                               "ORDEMCARGA = :ORDEMCARGA AND CODEMP IN (:CODEMP, :CODEMP2)"),
                p);
    const num::Decimal gravado = conv::Quantia(ordem.value(QStringLiteral("VLRFRETE")));
    if (total.Sinal() > 0 && total.Arredonda(4) != gravado.Arredonda(4)) {
      conv::Binds v = chave;
      v << qMakePair(QStringLiteral("VLRFRETE"), conv::NumDe(total.Arredonda(4)))
        << qMakePair(QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado))
        << qMakePair(QStringLiteral("DTALTER"), conv::DataHora(dm_.DataHoraServidor()));
      C().ExecSQL(QStringLiteral("UPDATE TGFORD SET VLRFRETE = :VLRFRETE, CODUSU = :CODUSU, DTALTER = :DTALTER "
                                 "WHERE ORDEMCARGA = :ORDEMCARGA AND CODEMP = :CODEMP"),
                  v);
    }
  }
  t.Commit();
  // The costs follow the new freight, each computation in its own
  // transaction once the freight is written.
  if (RecalcCustoFrete) {
    QList<qint64> nuNotas;
    for (const QVariantMap& n : notas) nuNotas << conv::Inteiro(n, "NUNOTA");
    RecalculaCustos(nuNotas);
  }
}

QList<QVariantMap> TdmOrdemCargaFrete::LeNotas(qint64 nuNota, int codEmp, qint64 ordemCarga) {
  // One row per note with items: the note's company partner and city (the
  // origin without a load order), its partner and delivery city, and the
  // items' gross weight.
  QString sql = QStringLiteral(
      "SELECT CAB.SEQCARGA, CAB.NUNOTA, SEM.CODPARC AS CODPARCORIG, SEM.CODCID AS CODCIDORIG, CAB.CODPARC AS "
      "CODPARCDEST, PAR.CODCID AS CODCIDDEST, COALESCE(CPL.CODCIDENTREGA, 0) AS CODCIDENTREGA, CAB.TIPFRETE, "
      "CAB.VLRFRETE, CAB.PESO, CAB.VLRNOTA AS VALOR, CAB.CODTIPOPER, CAB.STATUSNOTA, "
      "(SELECT SUM(ITE.QTDNEG * COALESCE(PRO.PESOBRUTO, 0)) FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = "
      "ITE.CODPROD WHERE ITE.NUNOTA = CAB.NUNOTA AND ITE.SEQUENCIA > 0) AS PESOBRUTO "
      "FROM TGFCAB CAB LEFT JOIN TSIEMP SEM ON SEM.CODEMP = CAB.CODEMP LEFT JOIN TGFPAR PAR ON PAR.CODPARC = "
      "CAB.CODPARC LEFT JOIN TGFCPL CPL ON CPL.CODPARC = CAB.CODPARC LEFT JOIN TGFEMP EMP ON EMP.CODEMP = CAB.CODEMP "
      "WHERE EXISTS (SELECT 1 FROM TGFITE I2 WHERE I2.NUNOTA = CAB.NUNOTA) AND ");
  conv::Binds p;
  if (ordemCarga == 0) {
    sql += QStringLiteral("CAB.NUNOTA = :NUNOTA");
    p << qMakePair(QStringLiteral("NUNOTA"), conv::Int(nuNota));
  } else {
    sql += QStringLiteral("CAB.ORDEMCARGA = :ORDEMCARGA AND COALESCE(EMP.CODEMPOC, CAB.CODEMP) IN (:CODEMP, :CODEMP2)");
    p << qMakePair(QStringLiteral("ORDEMCARGA"), conv::Int(ordemCarga))
      << qMakePair(QStringLiteral("CODEMP"), conv::Int(codEmp))
      << qMakePair(QStringLiteral("CODEMP2"), conv::Int(EmpresaPar(codEmp)));
  }
  sql += QStringLiteral(" ORDER BY CAB.SEQCARGA, CAB.NUNOTA");
  return conv::Linhas(C(), sql, p);
}

double TdmOrdemCargaFrete::Perna(const QString& tipDist, qint64 parcOrig, qint64 parcDest, int cidOrig, int cidDest) {
  if (tipDist == QLatin1String("N")) return 0;
  if (tipDist == QLatin1String("P")) return DistanciaParceiros(parcOrig, parcDest);
  if (tipDist == QLatin1String("C")) return DistanciaCidades(cidOrig, cidDest);
  return Distancia(parcOrig, parcDest, cidOrig, cidDest);
}

void TdmOrdemCargaFrete::MontaRota(const QList<QVariantMap>& notas, const QVariantMap& ordem, const QString& tipDist) {
  totais_ = TTotaisFrete();
  qint64 parcOrig = 0;
  int cidOrig = 0;
  if (ordem.isEmpty()) {
    if (!notas.isEmpty()) {
      parcOrig = conv::Inteiro(notas.first(), "CODPARCORIG");
      cidOrig = static_cast<int>(conv::Inteiro(notas.first(), "CODCIDORIG"));
    }
  } else {
    parcOrig = conv::Inteiro(ordem, "CODPARCORIG");
    if (parcOrig == 0)
      throw Exception(QStringLiteral("O parceiro p/origem da rota não foi informado na ordem de carga."));
    cidOrig = C().SelectValue(QStringLiteral("SELECT CODCID FROM TGFPAR WHERE CODPARC = :CODPARC"),
                              {{QStringLiteral("CODPARC"), conv::Int(parcOrig)}})
                  .toInt();
  }
  const qint64 parcInicio = parcOrig;
  const int cidInicio = cidOrig;
  const bool semKm = !ordem.isEmpty() && conv::Texto(ordem, "RATABSPESOVLR") != QLatin1String("N");
  int ultimaCidade = -1;
  const auto escreve = [&](int cid) {
    if (cid == ultimaCidade) return;
    if (!totais_.Rota.isEmpty()) totais_.Rota += QStringLiteral(", ");
    totais_.Rota += NomeCidade(C(), cid);
    ultimaCidade = cid;
  };
  QSet<qint64> parceiros;
  for (const QVariantMap& n : notas) {
    const qint64 parcDest = conv::Inteiro(n, "CODPARCDEST");
    int cidDest = static_cast<int>(conv::Inteiro(n, "CODCIDENTREGA"));
    if (cidDest == 0) cidDest = static_cast<int>(conv::Inteiro(n, "CODCIDDEST"));
    if (!semKm) totais_.Distancia += Perna(tipDist, parcOrig, parcDest, cidOrig, cidDest);
    ++totais_.QtdNF;
    totais_.PesoCab += conv::Quantia(n.value(QStringLiteral("PESO")));
    totais_.PesoIte += conv::Quantia(n.value(QStringLiteral("PESOBRUTO")));
    totais_.Valor += conv::Quantia(n.value(QStringLiteral("VALOR")));
    if (!parceiros.contains(parcDest)) {
      parceiros.insert(parcDest);
      ++totais_.QtdParceiro;
    }
    escreve(cidOrig);
    parcOrig = parcDest;
    cidOrig = cidDest;
  }
  if (!notas.isEmpty()) escreve(cidOrig);
  if (!semKm) totais_.Distancia += Perna(tipDist, parcOrig, parcInicio, cidOrig, cidInicio);
}

double TdmOrdemCargaFrete::Distancia(qint64 parcOrig, qint64 parcDest, int cidOrig, int cidDest) {
  const QString sql = QStringLiteral(
      "SELECT DISTANCIA FROM TSIDIS WHERE (CODPARCORIG = :PO AND CODPARCDEST = :PD) OR (CODPARCORIG = :PD AND "
      "CODPARCDEST = :PO) OR (CODCIDORIG = :CO AND CODCIDDEST = :CD) OR (CODCIDORIG = :CD AND CODCIDDEST = :CO) "
      "ORDER BY CODPARCORIG DESC");
  const conv::Binds p{{QStringLiteral("PO"), conv::Int(parcOrig)},
                      {QStringLiteral("PD"), conv::Int(parcDest)},
                      {QStringLiteral("CO"), conv::Int(cidOrig)},
                      {QStringLiteral("CD"), conv::Int(cidDest)}};
  for (int vez = 0; vez < 2; ++vez) {
    const QList<QVariantMap> l = conv::Linhas(C(), sql, p);
    if (!l.isEmpty()) return conv::Numero(l.first(), "DISTANCIA");
    if (vez == 0 && parcOrig != -1 && cidOrig == cidDest) return 0;
    if (vez > 0) break;
    // A city lookup asks for a city pair, a partner lookup for a partner pair.
    if (!RegistroPedeDistancia::Instancia().PedeDistancia(parcOrig < 0 ? 0 : parcOrig, parcDest < 0 ? 0 : parcDest,
                                                          cidDest < 0 ? 0 : cidDest, cidOrig < 0 ? 0 : cidOrig))
      throw Exception(kSemDistancia);
  }
  throw Exception(kSemDistancia);
}

double TdmOrdemCargaFrete::DistanciaCidades(int cidOrig, int cidDest) {
  if (cidOrig == cidDest) return 0;
  return Distancia(-1, -1, cidOrig, cidDest);
}

double TdmOrdemCargaFrete::DistanciaParceiros(qint64 parcOrig, qint64 parcDest) {
  return Distancia(parcOrig, parcDest, -1, -1);
}

void TdmOrdemCargaFrete::PoeTotais() {
  db::MemoryTable& t = *totaisDs_;
  t.First();
  t.Edit();
  t.FieldByName(QStringLiteral("PESOCAB")).SetAsFloat(totais_.PesoCab.Valor());
  t.FieldByName(QStringLiteral("PESOITE")).SetAsFloat(totais_.PesoIte.Valor());
  t.FieldByName(QStringLiteral("VALOR")).SetAsFloat(totais_.Valor.Valor());
  t.FieldByName(QStringLiteral("QTDNF")).SetValue(totais_.QtdNF);
  t.FieldByName(QStringLiteral("DISTANCIA")).SetAsFloat(totais_.Distancia);
  t.FieldByName(QStringLiteral("QTDPARCEIRO")).SetValue(totais_.QtdParceiro);
  t.Post();
}

void TdmOrdemCargaFrete::PreparaDataSets(qint64 codVeiculo, int codEmp, qint64 ordemCarga, TDateTime dtNeg) {
  const auto abre = [this](std::unique_ptr<db::Query>& q, const char* nome, const QString& sql, const conv::Binds& p) {
    q = std::make_unique<db::Query>(nullptr, &C());
    q->setObjectName(QString::fromLatin1(nome));
    q->SQL = QStringList{sql};
    for (const auto& [nomeParam, valor] : p) {
      q->ParamByName(nomeParam).SetValue(valor.value);
    }
    q->Open();
  };
  abre(veiculo_, "TGFVEI", QStringLiteral("SELECT * FROM TGFVEI WHERE CODVEICULO = :CODVEICULO"),
       {{QStringLiteral("CODVEICULO"), conv::Int(codVeiculo)}});
  abre(ordem_, "TGFORD", QStringLiteral("SELECT * FROM TGFORD WHERE CODEMP = :CODEMP AND ORDEMCARGA = :ORDEMCARGA"),
       {{QStringLiteral("CODEMP"), conv::Int(codEmp)}, {QStringLiteral("ORDEMCARGA"), conv::Int(ordemCarga)}});
  PoeTotais();
  // The vehicle's totals over the load orders leaving in the note's month.
  abre(totaisVeiculo_, "TotaisVeiculo",
       QStringLiteral("SELECT ORD.CODVEICULO, SUM(COALESCE(ORD.KMFIN, 0) - COALESCE(ORD.KMINIC, 0)) AS KM, "
                      "SUM(CAB.VLRFRETE) AS VLRFRETEVEICULO FROM TGFORD ORD JOIN TGFCAB CAB ON CAB.CODEMP = ORD.CODEMP "
                      "AND CAB.ORDEMCARGA = ORD.ORDEMCARGA AND CAB.SEQCARGA > 0 WHERE ORD.DTPREVSAIDA BETWEEN :DTINI "
                      "AND :DTFIM AND ORD.CODVEICULO = :CODVEICULO GROUP BY ORD.CODVEICULO"),
       {{QStringLiteral("DTINI"), conv::DataHora(PrimeiroDiaMes(dtNeg))},
        {QStringLiteral("DTFIM"), conv::DataHora(UltimoDiaMes(dtNeg) + 0.99999)},
        {QStringLiteral("CODVEICULO"), conv::Int(codVeiculo)}});
}

double TdmOrdemCargaFrete::AvaliaFormula(const QString& formula) {
  QList<db::DataSet*> ds;
  for (db::DataSet* d : {static_cast<db::DataSet*>(veiculo_.get()), static_cast<db::DataSet*>(ordem_.get()),
                         static_cast<db::DataSet*>(totaisDs_.get()), static_cast<db::DataSet*>(totaisVeiculo_.get())})
    if (d) ds << d;
  return Avalia(formula, ds);
}

double TdmOrdemCargaFrete::CalculaFormulaFrete() { return AvaliaFormula(formula_); }

double TdmOrdemCargaFrete::AvaliaFormulaEventos(const QString& formula) {
  return Avalia(formula, eventos_ ? QList<db::DataSet*>{eventos_} : QList<db::DataSet*>{});
}

void TdmOrdemCargaFrete::PreparaEventosVeiculo(qint64 codVeiculo, TDateTime data) {
  veiculoEventos_ = codVeiculo;
  refEventos_ = UltimoDiaMes(data);
}

double TdmOrdemCargaFrete::ValorEventoVeiculo(int codEvento) {
  const QVariantMap e = conv::Linha(
      C(),
      QStringLiteral("SELECT E1.VALOR, E1.FORMULA FROM TGFEVEVEI E1 WHERE E1.CODVEICULO = :CODVEICULO AND "
                     "E1.CODEVENTO = :CODEVENTO AND E1.DTREF = (SELECT MAX(E2.DTREF) FROM TGFEVEVEI E2 WHERE "
                     "E2.CODVEICULO = E1.CODVEICULO AND E2.CODEVENTO = E1.CODEVENTO AND E2.DTREF <= :DTREF)"),
      {{QStringLiteral("CODVEICULO"), conv::Int(veiculoEventos_)},
       {QStringLiteral("CODEVENTO"), conv::Int(codEvento)},
       {QStringLiteral("DTREF"), conv::Dia(refEventos_)}});
  const QString formula = conv::TextoBruto(e, "FORMULA");
  if (formula.trimmed().isEmpty()) return conv::Numero(e, "VALOR");
  Avaliando guarda(avaliandoVeiculo_, codEvento);
  return AvaliaFormula(formula);
}

double TdmOrdemCargaFrete::ValorCalcEvento(int codEvento) {
  if (!eventos_) throw Exception(QStringLiteral("Evento %1 informado na fórmula não encontrado.").arg(codEvento));
  db::DataSet& t = *eventos_;
  const int volta = t.RecNo();
  if (!t.Locate(QStringLiteral("CODEVENTO"), {codEvento}))
    throw Exception(QStringLiteral("Evento %1 informado na fórmula não encontrado.").arg(codEvento));
  const double feito = t.FieldByName(QStringLiteral("VLRCALCULADO")).AsFloat();
  if (feito != 0) {
    if (volta > 0) t.SetRecNo(volta);
    return feito;
  }
  double v = 0;
  {
    Avaliando guarda(avaliandoTabela_, codEvento);
    v = AvaliaFormulaEventos(t.FieldByName(QStringLiteral("FORMULA")).AsString());
  }
  t.Locate(QStringLiteral("CODEVENTO"), {codEvento});
  t.Edit();
  t.FieldByName(QStringLiteral("VLRCALCULADO")).SetAsFloat(v);
  t.Post();
  if (volta > 0) t.SetRecNo(volta);
  return v;
}

void TdmOrdemCargaFrete::CalculaEventos(db::DataSet& eventos) {
  eventos_ = &eventos;
  avaliandoTabela_.clear();
  if (eventos.IsEmpty()) return;
  eventos.First();
  while (!eventos.Eof()) {
    if (eventos.FieldByName(QStringLiteral("VLRCALCULADO")).AsFloat() == 0) {
      const int pos = eventos.RecNo();
      const int codEvento = static_cast<int>(eventos.FieldByName(QStringLiteral("CODEVENTO")).AsInteger());
      double v = 0;
      {
        Avaliando guarda(avaliandoTabela_, codEvento);
        v = AvaliaFormulaEventos(eventos.FieldByName(QStringLiteral("FORMULA")).AsString());
      }
      eventos.SetRecNo(pos);
      eventos.Edit();
      eventos.FieldByName(QStringLiteral("VLRCALCULADO")).SetAsFloat(v);
      eventos.Post();
    }
    eventos.Next();
  }
}

void TdmOrdemCargaFrete::RateiaFrete(const QList<QVariantMap>& notas, int modo, num::Decimal total,
                                     const QString& tipDist, const QVariantMap& ordem) {
  if (notas.isEmpty()) return;
  if (total.Sinal() > 0 && ((modo == 0 && totais_.PesoIte.Sinal() <= 0) || (modo == 1 && totais_.Valor.Sinal() <= 0)))
    throw Exception(QStringLiteral("Não há peso nem valor nas notas para ratear o frete."));
  // Per-note formula: each note alone, there and back from the trip origin.
  QList<num::Decimal> porNota;
  num::Decimal fator;
  if (modo == 2) {
    const TTotaisFrete viagem = totais_;
    QString tipo = tipDistFormula_;
    const qint64 tipCalc = ordem.isEmpty() ? 0 : conv::Inteiro(ordem, "TIPCALCFRETE");
    if (tipCalc == 6 || tipCalc == 7) tipo = QStringLiteral("P");
    Q_UNUSED(tipDist);
    qint64 parcOrig = ordem.isEmpty() ? conv::Inteiro(notas.first(), "CODPARCORIG") : conv::Inteiro(ordem, "CODPARCORIG");
    const int cidOrig = C().SelectValue(QStringLiteral("SELECT CODCID FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                        {{QStringLiteral("CODPARC"), conv::Int(parcOrig)}})
                            .toInt();
    num::Decimal soma;
    for (const QVariantMap& n : notas) {
      int cidDest = static_cast<int>(conv::Inteiro(n, "CODCIDENTREGA"));
      if (cidDest == 0) cidDest = static_cast<int>(conv::Inteiro(n, "CODCIDDEST"));
      totais_ = TTotaisFrete();
      totais_.QtdNF = 1;
      totais_.QtdParceiro = 1;
      totais_.PesoCab = conv::Quantia(n.value(QStringLiteral("PESO")));
      totais_.PesoIte = conv::Quantia(n.value(QStringLiteral("PESOBRUTO")));
      totais_.Valor = conv::Quantia(n.value(QStringLiteral("VALOR")));
      totais_.Distancia = 2 * Perna(tipo, parcOrig, conv::Inteiro(n, "CODPARCDEST"), cidOrig, cidDest);
      PoeTotais();
      porNota << num::Decimal::De(CalculaFormulaFrete());
      soma += porNota.last();
    }
    totais_ = viagem;
    PoeTotais();
    fator = total / soma;
  }

  struct Linha {
    qint64 nuNota;
    num::Decimal frete, complemento;
  };
  QList<Linha> linhas;
  num::Decimal anterior, dado;
  int maior = -1;
  for (int i = 0; i < notas.size(); ++i) {
    const QVariantMap& n = notas[i];
    if (conv::Texto(n, "TIPFRETE") == QLatin1String("S") &&
        conv::Quantia(n.value(QStringLiteral("VLRFRETE"))).Sinal() > 0)
      throw Exception(QStringLiteral("Esta nota/pedido tem frete incluso, tem que ser alterada na central."));
    num::Decimal parte;
    if (modo == 0)
      parte = total / totais_.PesoIte * conv::Quantia(n.value(QStringLiteral("PESOBRUTO")));
    else if (modo == 1)
      parte = total / totais_.Valor * conv::Quantia(n.value(QStringLiteral("VALOR")));
    else
      parte = porNota[i] * fator;
    Linha l{conv::Inteiro(n, "NUNOTA"), parte.Arredonda(2), anterior};
    anterior = l.frete;
    dado += l.frete;
    if (l.frete.Sinal() > 0 && (maior < 0 || l.frete > linhas[maior].frete)) maior = static_cast<int>(linhas.size());
    linhas << l;
  }
  // The residue of the rounding goes once, to the largest note.
  const num::Decimal residuo = (total - dado).Arredonda(2);
  if (!residuo.Zero() && maior >= 0) linhas[maior].frete += residuo;

  TdmNumeracao& motor = RegistroDmNumeracao::Instancia();
  for (const Linha& l : linhas) {
    C().ExecSQL(QStringLiteral("UPDATE TGFCAB SET VLRFRETE = :VLRFRETE, TIPFRETE = 'N', VLRFRETECPL = :VLRFRETECPL, "
                               "BASEICMSFRETE = 0, ICMSFRETE = 0 WHERE NUNOTA = :NUNOTA"),
                {{QStringLiteral("VLRFRETE"), conv::NumDe(l.frete)},
                 {QStringLiteral("VLRFRETECPL"), conv::NumDe(l.complemento)},
                 {QStringLiteral("NUNOTA"), conv::Int(l.nuNota)}});
    // The freight ICMS of a note whose freight changed is computed again
    // by the note engine, in this transaction.
    if (l.frete.Sinal() > 0) motor.CalculaICMS(l.nuNota, 0);
  }
}

void RegistraDmOrdemCargaFrete(TDmTSI& dm) {
  RegistroDmOrdemCarga::Registra([&dm] { return new TdmOrdemCargaFrete(dm); });
}
