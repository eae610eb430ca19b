// PIS, COFINS and CSSL of a note's items by the product's tax group (TGFIFE
// rate rows), and the taxes of the header's accessory values (packaging,
// freight, insurance, highlighted expenses, interest, total discount) spread
// over the items as proportional TGFDIN rows.
#include <iterator>

#include <QDateTime>
#include <QVariantMap>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/consultaMotor.h"
#include "pricing/dadosImposto.h"
#include "pricing/dmDadosImpostos.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmImpostosDecimal.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

using impostos::Dec;
using impostos::TDecimal;

// The rate row last read (reused while tax, group, direction, company,
// partner and TOP stay the same within one calculation).
struct TdmNumeracaoMotor::EstadoPIS {
  QString chaveAliquota;
  QVariantMap aliquota;
};

namespace {
namespace dmNumeracaoPIS {

enum { kICMS = 0, kST = 1, kIPI = 2, kPIS = 5, kCOFINS = 6, kCSSL = 8 };
enum { kFrete = 3, kSeguro = 4, kDestaque = 5, kEmbalagem = 6, kJuro = 7, kDesconto = 8 };

using Params = QList<QPair<QString, QVariant>>;

// The first row of a query (an empty map when none), column names upper case.
QVariantMap Linha(TDmTSI& dm, const QStringList& sql, const Params& params) {
  TBindsMotor binds;
  for (const auto& [nome, valor] : params) {
    const int t = valor.typeId();
    const db::FieldType tipo = t == QMetaType::Double      ? db::FieldType::Float
                               : t == QMetaType::QString   ? db::FieldType::String
                               : t == QMetaType::QDateTime ? db::FieldType::DateTime
                                                           : db::FieldType::Integer;
    binds.append({nome, db::BoundValue{t == QMetaType::Double || t == QMetaType::QString || t == QMetaType::QDateTime
                                           ? valor
                                           : QVariant(valor.toLongLong()),
                                       tipo}});
  }
  return LinhaConsulta(dm, sql.join(QLatin1Char('\n')), binds);
}

// The version of an operation type in force at the note's DHTIPOPER.
QVariantMap VersaoTOP(TDmTSI& dm, qint64 codTipOper, const QDateTime& dhTipOper) {
  return Linha(dm,
               {QStringLiteral("SELECT TGFTOP.*, TEMCSL AS TEMCSSL FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER ="),
                QStringLiteral("(SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = :CODTIPOPER"),
                QStringLiteral(" AND T2.DHALTER <= :DHTIPOPER)")},
               {{QStringLiteral("CODTIPOPER"), codTipOper}, {QStringLiteral("DHTIPOPER"), dhTipOper}});
}

// The header values the calculations read, from the given header row.
struct Cabecalho {
  qint64 nuNota = 0;
  int codTipOper = 0, codEmp = 0, codEmpNegoc = 0, codParc = 0, codParcDest = 0;
  QDateTime dhTipOper;
  QString tipMov;
};

Cabecalho LeCabecalho(db::DataSet& cab) {
  auto f = [&cab](const char* n) -> db::Field& { return cab.FieldByName(QString::fromLatin1(n)); };
  auto opc = [&cab](const char* n) -> qint64 {
    db::Field* c = cab.FindField(QString::fromLatin1(n));
    return c && !c->IsNull() ? c->AsInteger() : 0;
  };
  Cabecalho c;
  c.nuNota = f("NUNOTA").AsInteger();
  c.codTipOper = static_cast<int>(f("CODTIPOPER").AsInteger());
  c.dhTipOper = os::ToQDateTime(f("DHTIPOPER").AsDateTime());
  c.codEmp = static_cast<int>(f("CODEMP").AsInteger());
  c.codEmpNegoc = static_cast<int>(opc("CODEMPNEGOC"));
  c.codParc = static_cast<int>(f("CODPARC").AsInteger());
  c.codParcDest = static_cast<int>(opc("CODPARCDEST"));
  c.tipMov = f("TIPMOV").AsString().trimmed();
  return c;
}

int TipoContribuicao(const QString& nome) {
  if (nome == QLatin1String("PIS")) return kPIS;
  if (nome == QLatin1String("COFINS")) return kCOFINS;
  if (nome == QLatin1String("CSSL")) return kCSSL;
  throw Exception(QStringLiteral("Imposto por grupo inválido: %1.").arg(nome));
}

// One note item as the group calculation reads it.
struct ItemGrupo {
  int sequencia = 0, codProd = 0, clasSubTrib = 0;
  qint64 grupo = 0;
  double valor = 0, qtdNeg = 0, vlrIPI = 0, vlrRepRed = 0, vlrRepRedDin = 0;
  QString controle;
};

// The items of the note (one, or all with sequencia 0) of one sign, in
// sequence order. The group column comes from a fixed list by tax.
QList<ItemGrupo> ItensImposto(TDmTSI& dm, int tipo, qint64 nuNota, int sequencia, bool positivos) {
  const QString colGrupo = tipo == kPIS ? QStringLiteral("GRUPOPIS")
                           : tipo == kCOFINS ? QStringLiteral("GRUPOCOFINS")
                                             : QStringLiteral("GRUPOCSSL");
  db::Query q(nullptr, &dm.dba);
  q.SQL = {QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, COALESCE(PRO.%1, 0) AS GRUPO,").arg(colGrupo),
           QStringLiteral("ITE.VLRTOT - COALESCE(ITE.VLRDESC, 0) AS VALOR, ITE.QTDNEG,"),
           QStringLiteral("COALESCE(ITE.VLRIPI, 0) AS VLRIPI, COALESCE(ITE.VLRREPRED, 0) AS VLRREPRED,"),
           QStringLiteral("(SELECT COALESCE(SUM(DIN.VLRREPRED), 0) FROM TGFDIN DIN WHERE DIN.NUNOTA = ITE.NUNOTA"),
           QStringLiteral(" AND DIN.SEQUENCIA = ITE.SEQUENCIA) AS VLRREPRED_DIN,"),
           QStringLiteral("ITE.CONTROLE, COALESCE(PRO.CLASSUBTRIB, 0) AS CLASSUBTRIB"),
           QStringLiteral("FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
           QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"),
           QStringLiteral("AND (CAST(:SEQUENCIA AS INTEGER) = 0 OR ITE.SEQUENCIA = CAST(:SEQUENCIA AS INTEGER))"),
           positivos ? QStringLiteral("AND ITE.SEQUENCIA > 0") : QStringLiteral("AND ITE.SEQUENCIA < 0"),
           QStringLiteral("ORDER BY ITE.SEQUENCIA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  q.Open();
  QList<ItemGrupo> itens;
  for (q.First(); !q.Eof(); q.Next()) {
    auto c = [&q](const char* n) -> db::Field& { return q.FieldByName(QString::fromLatin1(n)); };
    ItemGrupo i;
    i.sequencia = static_cast<int>(c("SEQUENCIA").AsInteger());
    i.codProd = static_cast<int>(c("CODPROD").AsInteger());
    i.grupo = c("GRUPO").AsInteger();
    i.valor = c("VALOR").AsFloat();
    i.qtdNeg = c("QTDNEG").AsFloat();
    i.vlrIPI = c("VLRIPI").AsFloat();
    i.vlrRepRed = c("VLRREPRED").AsFloat();
    i.vlrRepRedDin = c("VLRREPRED_DIN").AsFloat();
    i.controle = c("CONTROLE").AsString();
    i.clasSubTrib = static_cast<int>(c("CLASSUBTRIB").AsInteger());
    itens.append(i);
  }
  return itens;
}

// A tax-detail cache read before rows were written by SQL would miss them:
// it is closed unless it holds someone's unapplied changes (those stay, and
// the module refuses to mix them with another note's).
void FechaCacheImpostos(TdmDadosImpostos& din) {
  db::Query* q = din.queImpostos;
  if (q && q->Active() && !q->UpdatesPending() && !q->Modified()) q->Close();
}

// What the group calculation keeps for one pass over the items.
struct PassoGrupo {
  QString nome;
  int tipo = 0;
  int codEmp = 0, codParc = 0, codTipOper = 0;
  QString trabComIPI;
  bool comSuframa = false;
};

}  // namespace dmNumeracaoPIS
}  // namespace

// ---- PIS, COFINS and CSSL by tax group ------------------------------------------------

void TdmNumeracaoMotor::CalculaPIS(qint64 nuNota) { CalculaPIS(nuNota, 0); }
void TdmNumeracaoMotor::CalculaCOFINS(qint64 nuNota) { CalculaCOFINS(nuNota, 0); }
void TdmNumeracaoMotor::CalculaCSLL(qint64 nuNota) { CalculaCSLL(nuNota, 0); }

void TdmNumeracaoMotor::CalculaPIS(qint64 nuNota, int sequencia) {
  AbreNota(nuNota);
  CalculaImpostoGrupo(QStringLiteral("PIS"), *queTGFCAB, sequencia);
}
void TdmNumeracaoMotor::CalculaCOFINS(qint64 nuNota, int sequencia) {
  AbreNota(nuNota);
  CalculaImpostoGrupo(QStringLiteral("COFINS"), *queTGFCAB, sequencia);
}
void TdmNumeracaoMotor::CalculaCSLL(qint64 nuNota, int sequencia) {
  AbreNota(nuNota);
  CalculaImpostoGrupo(QStringLiteral("CSSL"), *queTGFCAB, sequencia);
}
void TdmNumeracaoMotor::CalculaPISDataset(db::DataSet& cabecalho) {
  CalculaImpostoGrupo(QStringLiteral("PIS"), cabecalho, 0);
}
void TdmNumeracaoMotor::CalculaCOFINSDataset(db::DataSet& cabecalho) {
  CalculaImpostoGrupo(QStringLiteral("COFINS"), cabecalho, 0);
}
void TdmNumeracaoMotor::CalculaCSLLDataset(db::DataSet& cabecalho) {
  CalculaImpostoGrupo(QStringLiteral("CSSL"), cabecalho, 0);
}

void TdmNumeracaoMotor::CalculaImpostoGrupo(const QString& nomeImposto, db::DataSet& cabecalho, int sequencia) {
  const int tipo = dmNumeracaoPIS::TipoContribuicao(nomeImposto);
  if (!pis_) pis_ = std::make_shared<EstadoPIS>();
  pis_->chaveAliquota.clear();  // rates may have changed since the last calculation
  TDmTSI& dm = Dm();
  const dmNumeracaoPIS::Cabecalho cab = dmNumeracaoPIS::LeCabecalho(cabecalho);
  const QVariantMap top = LinhaDaVersao(
      QStringLiteral("PIS:TOP:%1:%2").arg(cab.codTipOper).arg(cab.dhTipOper.toString(Qt::ISODateWithMs)),
      {QStringLiteral("TGFTOP")}, [&] { return dmNumeracaoPIS::VersaoTOP(dm, cab.codTipOper, cab.dhTipOper); });
  const QString tipMovTOP = conv::Texto(top, "TIPMOV");
  const QString atualLivFis = conv::Texto(top, "ATUALLIVFIS");
  const bool topEntrada = tipMovTOP == QLatin1String("O") || tipMovTOP == QLatin1String("C");
  const bool topSaida =
      tipMovTOP == QLatin1String("P") || tipMovTOP == QLatin1String("V") || tipMovTOP == QLatin1String("4");
  const QString colTem = QStringLiteral("TEM") + nomeImposto;  // TEMPIS, TEMCOFINS, TEMCSSL

  const QVariantMap parceiro = LinhaDaOperacao(QStringLiteral("PIS:CPL:%1").arg(cab.codParc), {QStringLiteral("TGFCPL")}, [&] {
    return dmNumeracaoPIS::Linha(dm, {QStringLiteral("SELECT CODSUFRAMA FROM TGFCPL WHERE CODPARC = :CODPARC")},
                                 {{QStringLiteral("CODPARC"), cab.codParc}});
  });
  const bool comSuframa = !conv::Texto(parceiro, "CODSUFRAMA").isEmpty();
  auto empresa = [&](int codEmp) {
    return LinhaDaOperacao(QStringLiteral("PIS:EMP:%1:%2").arg(colTem).arg(codEmp), {QStringLiteral("TGFEMP")}, [&] {
      return dmNumeracaoPIS::Linha(
          dm, {QStringLiteral("SELECT %1 AS TEM, TRABCOMIPI FROM TGFEMP WHERE CODEMP = :CODEMP").arg(colTem)},
          {{QStringLiteral("CODEMP"), codEmp}});
    });
  };

  TDadosImposto& d = DadosImposto();
  TdmDadosImpostos& din = DadosImpostos();
  dmNumeracaoPIS::FechaCacheImpostos(din);
  bool gravou = false;

  // One item for one direction ("E" or "S"): the record is written to the
  // tax-detail cache, applied by the caller.
  auto calculaItem = [&](const dmNumeracaoPIS::PassoGrupo& passo, const dmNumeracaoPIS::ItemGrupo& item, const QString& entSai) {
    const QString chave = QStringLiteral("%1|%2|%3|%4|%5|%6")
                              .arg(passo.nome)
                              .arg(item.grupo)
                              .arg(entSai)
                              .arg(passo.codEmp)
                              .arg(passo.codParc)
                              .arg(passo.codTipOper);
    if (pis_->chaveAliquota != chave) {
      pis_->aliquota = dmNumeracaoPIS::Linha(
          dm,
          {QStringLiteral("SELECT ALIQ, ALIQCRED, PERCVLR, CODTAB, IPIINCBASE, REDBASE, IVA, RETEMFIN, CST FROM TGFIFE"),
           QStringLiteral("WHERE NOMEIMP = :NOMEIMP AND GRUPOIMP = :GRUPOIMP AND ENTSAI IN ('A', :ENTSAI)"),
           QStringLiteral("AND CODEMP IN (0, :CODEMP) AND CODPARC IN (0, :CODPARC) AND CODTIPOPER IN (0, :CODTIPOPER)"),
           QStringLiteral("ORDER BY CODTIPOPER DESC, CODPARC DESC, CODEMP DESC")},
          {{QStringLiteral("NOMEIMP"), passo.nome},
           {QStringLiteral("GRUPOIMP"), item.grupo},
           {QStringLiteral("ENTSAI"), entSai},
           {QStringLiteral("CODEMP"), passo.codEmp},
           {QStringLiteral("CODPARC"), passo.codParc},
           {QStringLiteral("CODTIPOPER"), passo.codTipOper}});
      pis_->chaveAliquota = chave;
    }
    const QVariantMap& r = pis_->aliquota;
    if (r.isEmpty()) {
      pis_->chaveAliquota.clear();
      throw Exception(
          QStringLiteral("Alíquota de \"%1\" não foi encontrada.").arg(passo.nome) + QStringLiteral("\n\r") +
          QStringLiteral("Grupo: \"%1\", Tipo: \"%2\", Empresa: \"%3\", Parceiro: \"%4\", TOP: \"%5.\"")
              .arg(QString::number(item.grupo), entSai)
              .arg(passo.codEmp)
              .arg(passo.codParc)
              .arg(passo.codTipOper) +
          QStringLiteral("\n\r") +
          QStringLiteral("Verifique se nos cadastros de alíquota e de produto não existe espaço em branco no início "
                         "ou no final do campo Grupo %1.")
              .arg(passo.nome));
    }
    const bool entrada = entSai == QLatin1String("E");
    const QString percVlr = conv::Texto(r, "PERCVLR").isEmpty() ? QStringLiteral("P") : conv::Texto(r, "PERCVLR");
    const bool porValor = percVlr == QLatin1String("V");
    const TDecimal aliq = Dec(conv::Numero(r, "ALIQ"));
    const TDecimal redBase = Dec(conv::Numero(r, "REDBASE"));
    const TDecimal iva = Dec(conv::Numero(r, "IVA"));

    // Base Q, and the list price P when a price table gives the base.
    TDecimal q, pauta;
    if (porValor) {
      q = Dec(item.qtdNeg).Arredonda(2);
    } else if (conv::Inteiro(r, "CODTAB") != 0) {
      const TDateTime agora = dm.DataHoraServidor();
      const QVariant nuTab = dm.dba.SelectValue(
          QStringLiteral("SELECT MAX(NUTAB) FROM TGFTAB WHERE CODTAB = :CODTAB AND DTVIGOR <= :AGORA"),
          {{QStringLiteral("CODTAB"), {conv::Inteiro(r, "CODTAB"), db::FieldType::Integer}},
           {QStringLiteral("AGORA"), {os::ToQDateTime(agora).date(), db::FieldType::Date}}});
      if (nuTab.isValid() && !nuTab.isNull()) {
        pauta = Dec(DmEst().ObtemPrecoProduto(nuTab.toInt(), item.codProd, agora));
        q = Dec(item.qtdNeg).Vezes(pauta).Arredonda(2);
      } else {
        q = Dec(item.valor).Arredonda(2);
      }
    } else {
      q = Dec(item.valor).Arredonda(2);
    }
    // Without SUFRAMA the ICMS passed on to the buyer leaves the base.
    if (!passo.comSuframa) q -= Dec(item.vlrRepRedDin != 0 ? item.vlrRepRedDin : item.vlrRepRed);
    if (pauta.Zero() && (conv::Texto(r, "IPIINCBASE") == QLatin1String("S") ||
                         (entrada && passo.trabComIPI == QLatin1String("N"))))
      q += Dec(item.vlrIPI);

    // Reduced base R.
    TDecimal red = q;
    if (!redBase.Zero()) {
      red = (Dec(100) - redBase).Vezes(red).Percentual(Dec(1)).Arredonda(2);
    } else if (Param.TopPISRedAquis != 0 && passo.codTipOper == Param.TopPISRedAquis && item.clasSubTrib == 11 &&
               !item.controle.trimmed().isEmpty() && passo.tipo != dmNumeracaoPIS::kCSSL) {
      // Reduced by the value of the purchase of the same lot.
      db::Query compra(nullptr, &dm.dba);
      compra.SQL = {QStringLiteral("SELECT ITE.VLRTOT - COALESCE(ITE.VLRDESC, 0) AS VLRCOMPRA"),
                    QStringLiteral("FROM TGFITE ITE INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
                    QStringLiteral("WHERE CAB.TIPMOV = 'C' AND CAB.STATUSNOTA = 'L' AND ITE.ATUALESTOQUE <> 0"),
                    QStringLiteral("AND ITE.CODPROD = :CODPROD AND ITE.CONTROLE = :CONTROLE AND CAB.CODEMP = :CODEMP"),
                    QStringLiteral("ORDER BY COALESCE(CAB.DTENTSAI, CAB.DTNEG) DESC, CAB.NUNOTA DESC")};
      compra.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(item.codProd);
      compra.ParamByName(QStringLiteral("CONTROLE")).SetAsString(item.controle);
      compra.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(passo.codEmp);
      compra.Open();
      if (compra.Eof())
        throw Exception(
            QStringLiteral("Não encontramos a nota de Compra para calcular o PIS/COFINS reduzido pela aquisição."));
      red = (red - Dec(compra.FieldByName(QStringLiteral("VLRCOMPRA")).AsFloat())).Arredonda(2);
      if (red < TDecimal()) red = TDecimal();
    }
    if (!iva.Zero()) red = (iva + Dec(100)).Vezes(red).Percentual(Dec(1)).Arredonda(2);

    // Credit on entries; the value.
    TDecimal aliqCred, vlrCred;
    if (entrada) {
      aliqCred = conv::Numero(r, "ALIQCRED") != 0 ? Dec(conv::Numero(r, "ALIQCRED")) : aliq;
      vlrCred = red.Percentual(aliqCred).Arredonda(2);
    }
    const TDecimal valor = porValor ? aliq.Vezes(red).Arredonda(2) : red.Percentual(aliq).Arredonda(2);

    d.Limpa();
    d.Nunota = static_cast<qint32>(cab.nuNota);
    d.Sequencia = item.sequencia;
    d.TipoImposto = static_cast<quint8>(passo.tipo);
    d.TipoIncidencia = 0;
    d.SetVlrItem(item.valor);
    d.SetBase(q.Valor());
    d.SetBaseRed(red.Valor());
    d.SetAliquota(entrada ? aliqCred.Valor() : aliq.Valor());
    d.SetValor(valor.Valor());
    d.SetVlrCred(vlrCred.Valor());
    d.SetPauta(pauta.Valor());
    d.RetemFin = conv::Texto(r, "RETEMFIN") == QLatin1String("S") ? QStringLiteral("S") : QStringLiteral("N");
    d.CST = static_cast<qint32>(conv::Inteiro(r, "CST"));
    d.PercVlr = percVlr;
    d.IVA = iva.Valor();
    d.ComIVA = iva.Zero() ? QStringLiteral("N") : QStringLiteral("S");
    d.SetPercRedBase(redBase.Valor());
    din.GravaImposto(d, false, false);
    gravou = true;
  };

  const bool temTOP = conv::Texto(top, colTem.toLatin1().constData()) == QLatin1String("S");
  if (temTOP && (atualLivFis != QLatin1String("N") || topEntrada || topSaida)) {
    const QVariantMap emp = empresa(cab.codEmp);
    if (conv::Texto(emp, "TEM") == QLatin1String("S")) {
      dmNumeracaoPIS::PassoGrupo passo{nomeImposto, tipo, cab.codEmp, cab.codParc, cab.codTipOper, conv::Texto(emp, "TRABCOMIPI"), comSuframa};
      if (cab.tipMov == QLatin1String("T")) {
        passo.codParc = cab.codParcDest;
        if (passo.codParc == 0)
          passo.codParc = dm.dba
                              .SelectValue(QStringLiteral("SELECT CODPARC FROM TSIEMP WHERE CODEMP = :CODEMP"),
                                           {{QStringLiteral("CODEMP"), {cab.codEmpNegoc, db::FieldType::Integer}}})
                              .toInt();
      }
      const bool calculaEntrada = atualLivFis == QLatin1String("E") || topEntrada;
      const bool calculaSaida = atualLivFis == QLatin1String("S") || atualLivFis == QLatin1String("A") || topSaida;
      try {
        for (const dmNumeracaoPIS::ItemGrupo& item : dmNumeracaoPIS::ItensImposto(dm, tipo, cab.nuNota, sequencia, true)) {
          if (calculaEntrada) calculaItem(passo, item, QStringLiteral("E"));
          if (calculaSaida) calculaItem(passo, item, QStringLiteral("S"));
        }
      } catch (...) {
        din.CancelaAlteracoes();
        throw;
      }
      din.AplicaAlteracoes();
    }

    // A transfer to another company: the receiving company's entry of the
    // negative items.
    if (sequencia == 0 && tipMovTOP == QLatin1String("T") && atualLivFis == QLatin1String("A") &&
        cab.codEmpNegoc != 0 && cab.codEmpNegoc != cab.codEmp) {
      const QVariantMap negoc = empresa(cab.codEmpNegoc);
      if (conv::Texto(negoc, "TEM") == QLatin1String("S")) {
        dmNumeracaoPIS::PassoGrupo passo{nomeImposto, tipo, cab.codEmpNegoc, 0, cab.codTipOper, conv::Texto(negoc, "TRABCOMIPI"), comSuframa};
        try {
          for (const dmNumeracaoPIS::ItemGrupo& item : dmNumeracaoPIS::ItensImposto(dm, tipo, cab.nuNota, 0, false))
            calculaItem(passo, item, QStringLiteral("E"));
        } catch (...) {
          din.CancelaAlteracoes();
          throw;
        }
        din.AplicaAlteracoes();
      }
    }
  }

  if (!gravou) {
    d.Limpa();
    d.Nunota = static_cast<qint32>(cab.nuNota);
    d.TipoImposto = static_cast<quint8>(tipo);
    d.TipoIncidencia = 0;
    // A note without such rows has nothing to delete (the cache closes as
    // the delete closes it).
    if (NotaSemDetalhesImposto(cab.nuNota, false)) {
      if (din.queImpostos) din.queImpostos->Close();
    } else {
      din.ExcluiImpostoNota(d);
    }
  }
}

// ---- taxes on the accessory values ----------------------------------------------------

void TdmNumeracaoMotor::CalculaImpostosAcessorios(qint64 nuNota, bool ipi, bool icms, bool st, bool pis,
                                                  bool cofins) {
  AbreNota(nuNota);
  CalculaImpostosAcessoriosCab(*queTGFCAB, ipi, icms, st, pis, cofins);
}

void TdmNumeracaoMotor::CalculaImpostosAcessoriosCab(db::DataSet& cabecalho, bool ipi, bool icms, bool st, bool pis,
                                                     bool cofins) {
  TDmTSI& dm = Dm();
  const dmNumeracaoPIS::Cabecalho cab = dmNumeracaoPIS::LeCabecalho(cabecalho);
  const QVariantMap top = LinhaDaVersao(
      QStringLiteral("PIS:TOP:%1:%2").arg(cab.codTipOper).arg(cab.dhTipOper.toString(Qt::ISODateWithMs)),
      {QStringLiteral("TGFTOP")}, [&] { return dmNumeracaoPIS::VersaoTOP(dm, cab.codTipOper, cab.dhTipOper); });
  auto flagTOP = [&top](const QString& coluna) {
    return top.value(coluna).toString().trimmed() == QLatin1String("S");
  };

  // IPI in the ICMS base: the TOP's setting, or the partner's when the TOP
  // leaves it to the partner ("A" or nothing); the company must allow it.
  const QString ipiIncTOP = conv::Texto(top, "IPIINCICMS");
  QString ipiInc = ipiIncTOP;
  if (ipiIncTOP.isEmpty() || ipiIncTOP == QLatin1String("A"))
    ipiInc = dm.dba
                 .SelectValue(QStringLiteral("SELECT IPIINCICMS FROM TGFPAR WHERE CODPARC = :CODPARC"),
                              {{QStringLiteral("CODPARC"), {cab.codParc, db::FieldType::Integer}}})
                 .toString()
                 .trimmed();
  const QString ipiIncEmp = dm.dba
                                .SelectValue(QStringLiteral("SELECT IPIINCICMS FROM TGFEMP WHERE CODEMP = :CODEMP"),
                                             {{QStringLiteral("CODEMP"), {cab.codEmp, db::FieldType::Integer}}})
                                .toString()
                                .trimmed();

  TDadosImposto& d = DadosImposto();
  TdmDadosImpostos& din = DadosImpostos();
  dmNumeracaoPIS::FechaCacheImpostos(din);  // the spreads write straight to TGFDIN
  d.Limpa();
  d.Nunota = static_cast<qint32>(cab.nuNota);
  d.IPIIncideICMS = ipiInc == QLatin1String("S") && ipiIncEmp == QLatin1String("S");
  d.UsaBaseRedIVA = conv::Texto(top, "TIPIVASUBST").isEmpty();

  // The header keeps the spreads of IPI in its totals: what the earlier
  // spreads added is taken out again when they are replaced. The
  // total discount's rows stay out of the header: the header values already
  // lower its ICMS base and ICMS in proportion to the discount, and its ST by
  // the discount, on every recomputation; adding the rows as well took the
  // discount's tax off twice at the confirmation. The ICMS spreads stay out
  // of the header altogether: the note's totals already add the ICMS of
  // every accessory the TOP spreads (the same ICMSPROP flags and
  // conditions), so adding the rows counted it twice at the first spread.
  // The rows still give each item its share for the electronic invoice and
  // the books, and add up to the header. Likewise the note's totals already
  // add the IPI of the freight, the highlighted expenses and the interest
  // under their IPIPROP flags, and that of the packaging and the insurance
  // only when their ICMS is spread too: those IPI spreads stay out of the
  // header, the others are still added. The ST spreads stay out altogether:
  // the note's totals add the ST of every accessory under its STPROP flag
  // and the same conditions.
  QList<int> ipiNosTotais{dmNumeracaoPIS::kFrete, dmNumeracaoPIS::kDestaque, dmNumeracaoPIS::kJuro};
  if (flagTOP(QStringLiteral("ICMSPROPEMBALAGEM"))) ipiNosTotais << dmNumeracaoPIS::kEmbalagem;
  if (flagTOP(QStringLiteral("ICMSPROPSEG"))) ipiNosTotais << dmNumeracaoPIS::kSeguro;
  QStringList incIPI;
  for (int inc : ipiNosTotais) incIPI << QString::number(TdmDadosImpostos::CodInc(inc));
  const int totalizados[] = {dmNumeracaoPIS::kIPI};
  constexpr int nTotalizados = static_cast<int>(std::size(totalizados));
  // One read gives the taxes' spreads.
  auto somaProporcionais = [&] {
    db::Query somas(nullptr, &dm.dba);
    somas.SQL = {QStringLiteral("SELECT CODIMP, COALESCE(SUM(BASERED), 0) AS BASE, COALESCE(SUM(VALOR), 0) AS VALOR"),
                 QStringLiteral("FROM TGFDIN WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"),
                 QStringLiteral("AND CODIMP = :CODIMP0 AND CODINC BETWEEN 3 AND 8"),
                 QStringLiteral("AND CODINC <> :CODINCDESC"),
                 QStringLiteral("AND NOT (CODIMP = :CODIMPIPI AND CODINC IN (%1))").arg(incIPI.join(QLatin1Char(','))),
                 QStringLiteral("GROUP BY CODIMP")};
    somas.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(cab.nuNota);
    somas.ParamByName(QStringLiteral("CODINCDESC")).SetAsInteger(TdmDadosImpostos::CodInc(dmNumeracaoPIS::kDesconto));
    somas.ParamByName(QStringLiteral("CODIMPIPI")).SetAsInteger(TdmDadosImpostos::CodImp(dmNumeracaoPIS::kIPI));
    for (int k = 0; k < nTotalizados; ++k)
      somas.ParamByName(QStringLiteral("CODIMP%1").arg(k)).SetAsInteger(TdmDadosImpostos::CodImp(totalizados[k]));
    somas.Open();
    QList<std::pair<TDecimal, TDecimal>> r(nTotalizados);
    for (; !somas.Eof(); somas.Next())
      for (int k = 0; k < nTotalizados; ++k)
        if (somas.FieldByName(QStringLiteral("CODIMP")).AsInteger() == TdmDadosImpostos::CodImp(totalizados[k]))
          r[k] = {Dec(somas.FieldByName(QStringLiteral("BASE")).AsFloat()),
                  Dec(somas.FieldByName(QStringLiteral("VALOR")).AsFloat())};
    return r;
  };
  // A note known to have no tax detail rows has no spreads to sum or delete.
  const bool semDetalhes = NotaSemDetalhesImposto(cab.nuNota, true);
  const QList<std::pair<TDecimal, TDecimal>> anteriores =
      semDetalhes ? QList<std::pair<TDecimal, TDecimal>>(nTotalizados) : somaProporcionais();
  bool semAnteriores = true;
  for (const auto& [base, valor] : anteriores) semAnteriores = semAnteriores && base.Zero() && valor.Zero();
  bool gravouProporcional = false;

  if (!semDetalhes) din.ExcluiImpostosProporcionais(d);

  auto fld = [&cabecalho](const char* n) -> double {
    db::Field* f = cabecalho.FindField(QString::fromLatin1(n));
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
  };
  auto txtCab = [&cabecalho](const char* n) -> QString {
    db::Field* f = cabecalho.FindField(QString::fromLatin1(n));
    return f && !f->IsNull() ? f->AsString().trimmed() : QString();
  };

  struct Acessorio {
    int incidencia;
    const char* sufixo;  // the TOP flags' accessory word
    bool condicao;
    double base;
  };
  const Acessorio acessorios[] = {
      {dmNumeracaoPIS::kEmbalagem, "EMBALAGEM", txtCab("TIPIPIEMB") == QLatin1String("I"), fld("VLREMB")},
      {dmNumeracaoPIS::kFrete, "FRETE", txtCab("TIPFRETE") == QLatin1String("S"), Arredonda(fld("VLRFRETE"), 2)},
      {dmNumeracaoPIS::kSeguro, "SEG", true, fld("VLRSEG")},
      {dmNumeracaoPIS::kDestaque, "DESTAQUE", true, fld("VLRDESTAQUE")},
      {dmNumeracaoPIS::kJuro, "JURO", true, fld("VLRJURO")},
      {dmNumeracaoPIS::kDesconto, nullptr, true, -fld("VLRDESCTOT")},
  };
  struct Imposto {
    int tipo;
    const char* prefixo;
    bool pedido;
  };
  const Imposto impostos[] = {{dmNumeracaoPIS::kIPI, "IPI", ipi}, {dmNumeracaoPIS::kICMS, "ICMS", icms}, {dmNumeracaoPIS::kST, "ST", st},
                              {dmNumeracaoPIS::kPIS, "PIS", pis}, {dmNumeracaoPIS::kCOFINS, "COFINS", cofins}};

  // The items' value, without and with their IPI: the denominators of the
  // shares. A note whose items add up to nothing has nothing to spread over.
  const QVariantMap somaItens =
      dmNumeracaoPIS::Linha(dm,
            {QStringLiteral("SELECT COALESCE(SUM(VLRTOT - COALESCE(VLRDESC, 0)), 0) AS SEMIPI,"),
             QStringLiteral("COALESCE(SUM(VLRTOT - COALESCE(VLRDESC, 0) + COALESCE(VLRIPI, 0)), 0) AS COMIPI"),
             QStringLiteral("FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0")},
            {{QStringLiteral("NUNOTA"), cab.nuNota}});
  auto semBase = [&](int tipoImposto) {
    const bool comIPI = tipoImposto != dmNumeracaoPIS::kIPI && d.IPIIncideICMS;
    return Dec(conv::Numero(somaItens, comIPI ? "COMIPI" : "SEMIPI")).Arredonda(2).Zero();
  };

  for (const Acessorio& a : acessorios) {
    if (a.base == 0 || !a.condicao) continue;
    d.TipoIncidencia = static_cast<quint8>(a.incidencia);
    d.SetAliquota(0);
    d.SetPercRedBase(0);
    if (a.incidencia == dmNumeracaoPIS::kFrete && AliquotaFreteNota) {
      if (const auto linha = AliquotaFreteNota(cab.nuNota)) {
        d.SetPercRedBase(linha->RedBaseFrete);
        d.SetAliquota(linha->AliqFrete);
      }
    }
    for (const Imposto& i : impostos) {
      if (!i.pedido) continue;
      if (a.incidencia == dmNumeracaoPIS::kDesconto) {
        if (i.tipo == dmNumeracaoPIS::kIPI) continue;  // the total discount never enters IPI
      } else if (!flagTOP(QString::fromLatin1(i.prefixo) + QStringLiteral("PROP") + QString::fromLatin1(a.sufixo))) {
        continue;
      }
      if (semBase(i.tipo)) continue;
      d.TipoImposto = static_cast<quint8>(i.tipo);
      // The spread walks the items through the record's sequence: each tax
      // starts from the accessory's own value.
      d.SetBase(a.base);
      d.SetBaseRed(a.base);
      din.GravaImpostoProporcional(d);
      gravouProporcional = true;
    }
  }

  const bool emEdicao = cabecalho.State() == db::DataSetState::Edit || cabecalho.State() == db::DataSetState::Insert;
  if (emEdicao) cabecalho.Post();
  // Without spreads before and none written, the totals cannot have moved.
  const QList<std::pair<TDecimal, TDecimal>> atuais =
      semAnteriores && !gravouProporcional && !emEdicao ? anteriores : somaProporcionais();

  // The header's IPI totals follow the change of the spreads they take.
  QStringList sets;
  QList<QPair<QString, db::BoundValue>> binds{{QStringLiteral("NUNOTA"), {cab.nuNota, db::FieldType::Integer}}};
  for (int k = 0; k < nTotalizados; ++k) {
    const auto [base, valor] = atuais[k];
    const TDecimal dBase = base - anteriores[k].first, dValor = valor - anteriores[k].second;
    if (dBase.Zero() && dValor.Zero()) continue;
    const auto [colBase, colValor] = TdmDadosImpostos::CamposImpostoCabecalho(totalizados[k]);
    const QString pb = QStringLiteral("D") + colBase, pv = QStringLiteral("D") + colValor;
    sets << QStringLiteral("%1 = COALESCE(%1, 0) + :%2").arg(colBase, pb)
         << QStringLiteral("%1 = COALESCE(%1, 0) + :%2").arg(colValor, pv);
    binds.append({pb, {dBase.Arredonda(2).Valor(), db::FieldType::Float}});
    binds.append({pv, {dValor.Arredonda(2).Valor(), db::FieldType::Float}});
  }
  if (!sets.isEmpty())
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET %1 WHERE NUNOTA = :NUNOTA").arg(sets.join(QStringLiteral(", "))),
                   binds);

  // The header row shows the stored totals again (orders reload it with
  // RECARRECALCTOT; any header whose totals changed is reloaded).
  if (!sets.isEmpty() || (Param.RecarRecalcTot && cab.tipMov == QLatin1String("P"))) {
    DesligaEventosDataSet(cabecalho);
    try {
      // A reopen keeps the query's parameters (the header is one row).
      cabecalho.Close();
      cabecalho.Open();
    } catch (...) {
      RestauraEventosDataSet(cabecalho);
      throw;
    }
    RestauraEventosDataSet(cabecalho);
  }
  dmNumeracaoPIS::FechaCacheImpostos(din);
  if (emEdicao) cabecalho.Edit();
}
