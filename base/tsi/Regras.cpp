// Business rules: EAN-13 numbering of products and the CFOP of a note
// item, with the two database routines the CFOP derivation calls.
#include "base/tsi/Regras.h"

#include <cmath>

#include "base/DmTSI.h"
#include "base/ean13.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"

namespace {

// The ICMS city of a partner and of a company.
const bool g_rotinaEndIcms = [] {
  db::RegisterRoutine(QStringLiteral("STP_END_ICMS"), [](db::Connection& c, db::Params& p) {
    auto cidade = [&c](const QString& sql, qint64 codigo) -> QVariant {
      db::Query q(nullptr, &c);
      q.SQL = QStringList{sql};
      q.ParamByName(QStringLiteral("COD")).SetAsInteger(codigo);
      q.Open();
      const QVariant v = q.Eof() ? QVariant() : q.Fields(0).Value();
      q.Close();
      return v;
    };
    p.ParamByName(QStringLiteral("P_CIDPARC")).Value =
        cidade(QStringLiteral("SELECT CODCID FROM TGFPAR WHERE CODPARC = :COD"),
               p.ParamByName(QStringLiteral("P_CODPARC")).AsInteger());
    p.ParamByName(QStringLiteral("P_CIDEMP")).Value =
        cidade(QStringLiteral("SELECT CODCID FROM TSIEMP WHERE CODEMP = :COD"),
               p.ParamByName(QStringLiteral("P_CODEMP")).AsInteger());
  });
  return true;
}();

// The states of origin and destination of a movement: the company's and
// the partner's (entries come from the partner); a transfer goes to the
// negotiating company.
const bool g_rotinaUFOrigDest = [] {
  db::RegisterRoutine(QStringLiteral("STP_UF_ORIG_DEST"), [](db::Connection& c, db::Params& p) {
    auto uf = [&c](const QString& tabela, const QString& chave, qint64 codigo) -> QVariant {
      db::Query q(nullptr, &c);
      q.SQL = QStringList{QStringLiteral("SELECT C.UF FROM %1 X INNER JOIN TSICID C ON C.CODCID = X.CODCID").arg(tabela),
                          QStringLiteral("WHERE X.%1 = :COD").arg(chave)};
      q.ParamByName(QStringLiteral("COD")).SetAsInteger(codigo);
      q.Open();
      const QVariant v = q.Eof() ? QVariant() : q.Fields(0).Value();
      q.Close();
      return v;
    };
    const QString tipMov = p.ParamByName(QStringLiteral("P_TIPMOV")).AsString().trimmed().toUpper();
    const qint64 codEmp = p.ParamByName(QStringLiteral("P_CODEMP")).AsInteger();
    const qint64 codEmpNeg = p.ParamByName(QStringLiteral("P_CODEMPNEG")).AsInteger();
    const qint64 codParc = p.ParamByName(QStringLiteral("P_CODPARC")).AsInteger();
    const QVariant ufEmp = uf(QStringLiteral("TSIEMP"), QStringLiteral("CODEMP"), codEmp);
    QVariant ufOutro;
    if (tipMov == QLatin1String("T"))
      ufOutro = uf(QStringLiteral("TSIEMP"), QStringLiteral("CODEMP"), codEmpNeg);
    else
      ufOutro = uf(QStringLiteral("TGFPAR"), QStringLiteral("CODPARC"), codParc);
    // Entries come from the partner: purchases, their orders, returns of sales.
    const bool entrada = tipMov == QLatin1String("C") || tipMov == QLatin1String("O") || tipMov == QLatin1String("D");
    p.ParamByName(QStringLiteral("P_UFORIG")).Value = entrada ? ufOutro : ufEmp;
    p.ParamByName(QStringLiteral("P_UFDEST")).Value = entrada ? ufEmp : ufOutro;
  });
  return true;
}();

db::Query* NovaQueryRegras(TDmTSI& dm, const QString& nome, const QStringList& sql, bool live = false) {
  auto* q = new db::Query(&dm, &dm.dba);
  q->setObjectName(nome);
  q->SQL = sql;
  q->RequestLive = live;
  return q;
}

db::StoredProc* Rotina(TDmTSI& dm, db::StoredProc*& s, const QString& nome, const QString& rotina,
                       const QStringList& entradas, const QStringList& saidas) {
  if (s) return s;
  s = new db::StoredProc(&dm, &dm.dba);
  s->setObjectName(nome);
  s->StoredProcName = rotina;
  for (const QString& e : entradas) s->Params.CreateParam(e, db::FieldType::Unknown, db::ParamDirection::Input);
  for (const QString& e : saidas) s->Params.CreateParam(e, db::FieldType::Unknown, db::ParamDirection::Output);
  return s;
}

// ---- EAN-13 -------------------------------------------------------------------

struct ParametroEAN {
  QString prefixo;
  qint64 limite = 0;
};

ParametroEAN ValidaParametroEAN(db::Query& q) {
  q.Close();
  q.Open();
  if (q.Eof()) throw Exception(QStringLiteral("Parâmetro 'EAN13' não encontrado!"));
  const double numDec = q.FieldByName(QStringLiteral("NUMDEC")).AsFloat();
  if (!(numDec > 0)) throw Exception(QStringLiteral("Parâmetro 'EAN13' com código de cadastro na EAN inválido!"));
  ParametroEAN p;
  p.prefixo = QString::number(std::llround(numDec));
  if (p.prefixo.size() < 8 || p.prefixo.size() > 10)
    throw Exception(QStringLiteral("Parâmetro 'EAN13' deve ter entre 8 e 10 dígitos!"));
  // 10^(12 - p) - 1: 9999, 999 or 99.
  p.limite = 1;
  for (int i = 0; i < 12 - p.prefixo.size(); ++i) p.limite *= 10;
  p.limite -= 1;
  return p;
}

QString MontaEAN(const ParametroEAN& p, qint64 referencia) {
  const QString doze = (p.prefixo + IntToStrZero(referencia, 12 - p.prefixo.size())).left(12);
  return doze + QString::number(DigitoEAN13(doze));
}

const QString kLimiteEAN = QStringLiteral("Limite de produtos do EAN atingido!");

// Takes the next item reference from the counter (posted, not committed).
qint64 ProximaReferencia(db::Query& q, const ParametroEAN& p) {
  q.Close();
  q.Open();
  const qint64 atual = q.FieldByName(QStringLiteral("INTEIRO")).AsInteger();
  // A counter below zero would give a reference that is no digit string.
  if (atual < 0) throw Exception(kLimiteEAN);
  q.Edit();
  q.FieldByName(QStringLiteral("INTEIRO")).SetValue(atual + 1);
  q.Post();
  if (atual + 1 > p.limite) throw Exception(kLimiteEAN);
  return atual + 1;
}

}  // namespace

tsi::TRegras::TRegras(TDmTSI& dm) : dm_(dm) {}

void tsi::TRegras::CriaDataSets() {
  (void)g_rotinaEndIcms;
  (void)g_rotinaUFOrigDest;
  if (queEAN13) return;
  // The key columns are read too, so that a post changes only this row.
  queEAN13 = NovaQueryRegras(dm_, QStringLiteral("queEAN13"),
                             {QStringLiteral("SELECT INTEIRO, NUMDEC, CHAVE, CODUSU"), QStringLiteral("FROM TSIPAR"),
                              QStringLiteral("WHERE CHAVE = 'EAN13'"), QStringLiteral("ORDER BY CODUSU")},
                             true);
  queTGFEST = NovaQueryRegras(dm_, QStringLiteral("queTGFEST"),
                              {QStringLiteral("SELECT CODBARRA, CODEMP, CODPROD, CODLOCAL, CONTROLE"),
                               QStringLiteral("FROM TGFEST"), QStringLiteral("WHERE CODPROD = :CODPROD")},
                              true);
  queParamCFO = NovaQueryRegras(
      dm_, QStringLiteral("queParamCFO"),
      {QStringLiteral("SELECT"), QStringLiteral("  C.TIPMOV,"), QStringLiteral("  C.CODEMPNEGOC,"),
       QStringLiteral("  C.CODEMP,"), QStringLiteral("  C.CODPARC,"), QStringLiteral("  C.CODPARCREMETENTE,"),
       QStringLiteral("  C.CODPARCCONSIGNATARIO,"), QStringLiteral("  C.CODPARCDEST,"),
       QStringLiteral("  T.CODCFO_SAIDA,"), QStringLiteral("  T.CODCFO_SAIDA_FORA,"),
       QStringLiteral("  T.CODCFO_ENTRADA,"), QStringLiteral("  T.CODCFO_ENTRADA_FORA,"),
       QStringLiteral("  T.ATUALLIVFIS"), QStringLiteral("FROM"), QStringLiteral("  TGFCAB C,"),
       QStringLiteral("  TGFTOP T"), QStringLiteral("WHERE C.NUNOTA = :NUNOTA"),
       QStringLiteral("AND   C.CODTIPOPER = T.CODTIPOPER"), QStringLiteral("AND   C.DHTIPOPER = T.DHALTER")});
  queUF = NovaQueryRegras(dm_, QStringLiteral("queUF"),
                          {QStringLiteral("SELECT UF"), QStringLiteral("FROM TSICID"),
                           QStringLiteral("WHERE CODCID = :CODCID")});
}

// ---- EAN-13 -------------------------------------------------------------------

void tsi::TRegras::GeraEAN13Produtos(db::DataSet& produtos, bool somenteVazios) {
  CriaDataSets();
  const ParametroEAN p = ValidaParametroEAN(*queEAN13);
  const qint64 atual = queEAN13->FieldByName(QStringLiteral("INTEIRO")).AsInteger();
  if (atual < 0)
    throw Exception(QStringLiteral("Parâmetro 'EAN13', valor do campo 'inteiro' deve ser maior ou igual a zero!"));
  if (atual >= p.limite) throw Exception(kLimiteEAN);
  while (!produtos.Eof()) {
    queTGFEST->Close();
    queTGFEST->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(produtos.FieldByName(QStringLiteral("CODPROD")).AsInteger());
    queTGFEST->Open();
    while (!queTGFEST->Eof()) {
      db::Field& codBarra = queTGFEST->FieldByName(QStringLiteral("CODBARRA"));
      if (!(somenteVazios && !codBarra.AsString().trimmed().isEmpty())) {
        const QString codigo = MontaEAN(p, ProximaReferencia(*queEAN13, p));
        queTGFEST->Edit();
        codBarra.SetAsString(codigo);
        queTGFEST->Post();
      }
      queTGFEST->Next();
    }
    queTGFEST->Close();
    produtos.Next();
  }
}

QString tsi::TRegras::GeraEAN13(qint64 codProd) {
  CriaDataSets();
  const ParametroEAN p = ValidaParametroEAN(*queEAN13);
  const qint64 atual = queEAN13->FieldByName(QStringLiteral("INTEIRO")).AsInteger();
  if (atual < 0) {
    // References given by the product code; one beyond the limit cannot be
    // numbered (counting on from a negative counter gives no valid code).
    if (codProd < 0 || codProd > p.limite) throw Exception(kLimiteEAN);
    return MontaEAN(p, codProd);
  }
  return MontaEAN(p, ProximaReferencia(*queEAN13, p));
}

// ---- CFOP -----------------------------------------------------------------------

void tsi::TRegras::CarregaCFOPServico() {
  dm_.CFOPAQUSERVDEN = static_cast<int>(dm_.ParamInteiro(QStringLiteral("CFOPAQUSERVDEN")));
  dm_.CFOPAQUSERVFOR = static_cast<int>(dm_.ParamInteiro(QStringLiteral("CFOPAQUSERVFOR")));
  dm_.CFOPPRESERVDEN = static_cast<int>(dm_.ParamInteiro(QStringLiteral("CFOPPRESERVDEN")));
  dm_.CFOPPRESERVFOR = static_cast<int>(dm_.ParamInteiro(QStringLiteral("CFOPPRESERVFOR")));
  grupoDecreto_ = static_cast<int>(dm_.ParamInteiro(QStringLiteral("GRUPODECR5510")));
}

int tsi::TRegras::CFOPDaTOP(qint64 nuNota) {
  CriaDataSets();
  db::Query& q = *queParamCFO;
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  if (q.Eof()) {
    q.Close();
    return 0;
  }
  auto inteiro = [&q](const char* campo) { return q.FieldByName(QString::fromLatin1(campo)).AsInteger(); };
  QString coluna = q.FieldByName(QStringLiteral("ATUALLIVFIS")).AsString() == QLatin1String("E")
                       ? QStringLiteral("CODCFO_ENTRADA")
                       : QStringLiteral("CODCFO_SAIDA");
  const int codEmp = static_cast<int>(inteiro("CODEMP"));
  const int codEmpNeg = static_cast<int>(inteiro("CODEMPNEGOC"));
  const QString tipMov = q.FieldByName(QStringLiteral("TIPMOV")).AsString();
  const qint64 dest = inteiro("CODPARCDEST"), consig = inteiro("CODPARCCONSIGNATARIO"),
               remet = inteiro("CODPARCREMETENTE"), parc = inteiro("CODPARC");
  // The interstate check may run routines on the connection: read the row first.
  QVariant base[2] = {q.FieldByName(coluna).Value(), q.FieldByName(coluna + QStringLiteral("_FORA")).Value()};
  q.Close();
  const bool fora = OperacaoInterestadual(codEmp, codEmpNeg, tipMov, dest, consig, remet, parc);
  return base[fora ? 1 : 0].toInt();
}

bool tsi::TRegras::OperacaoInterestadual(int codEmp, int codEmpNegoc, const QString& tipMovNota, qint64 codParcDest,
                                   qint64 /*codParcConsignatario*/, qint64 codParcRemetente, qint64 codParc) {
  CriaDataSets();
  QString tipMov = tipMovNota.trimmed().toUpper();
  if (tipMov == QLatin1String("V") && codParcDest != 0 && codParcRemetente != 0) {
    db::StoredProc* stp = Rotina(dm_, stpEndIcms, QStringLiteral("stpEndIcms"), QStringLiteral("STP_END_ICMS"),
                                 {QStringLiteral("P_CODPARC"), QStringLiteral("P_CODEMP")},
                                 {QStringLiteral("P_CIDPARC"), QStringLiteral("P_CIDEMP")});
    auto cidadeIcms = [stp](qint64 parc) {
      stp->ParamByName(QStringLiteral("P_CODPARC")).SetAsInteger(parc);
      stp->ParamByName(QStringLiteral("P_CODEMP")).SetAsInteger(0);
      stp->ExecProc();
      return stp->ParamByName(QStringLiteral("P_CIDPARC")).Value;
    };
    const QVariant cidRemet = cidadeIcms(codParcRemetente);
    const QVariant cidDest = cidadeIcms(codParcDest);
    if (cidRemet.toLongLong() == cidDest.toLongLong()) return false;
    auto uf = [this](const QVariant& cid) {
      queUF->Close();
      queUF->ParamByName(QStringLiteral("CODCID")).SetAsInteger(cid.toLongLong());
      queUF->Open();
      const QVariant v = queUF->Eof() ? QVariant() : queUF->Fields(0).Value();
      queUF->Close();
      return v;
    };
    return uf(cidRemet).toLongLong() != uf(cidDest).toLongLong();
  }
  qint64 parceiro = codParc;
  if (tipMov == QLatin1String("T") && codParcDest != 0) {
    parceiro = codParcDest;
    tipMov = QStringLiteral("V");
  }
  if (codEmpNegoc == 0) codEmpNegoc = codEmp;
  if (codEmp == 0) return false;
  if (tipMov == QLatin1String("T")) {
    if (codEmpNegoc == codEmp) return false;  // same company, or none negotiating
  } else if (parceiro == 0) {
    return false;
  }
  auto& u = ultimaUFOrigDest_;
  if (!(u.valido && u.tipMov == tipMov && u.codEmp == codEmp && u.codEmpNeg == codEmpNegoc && u.codParc == parceiro)) {
    u.valido = false;
    db::StoredProc* stp = Rotina(dm_, stpUF, QStringLiteral("stpUF"), QStringLiteral("STP_UF_ORIG_DEST"),
                                 {QStringLiteral("P_TIPMOV"), QStringLiteral("P_CODEMP"), QStringLiteral("P_CODEMPNEG"),
                                  QStringLiteral("P_CODPARC")},
                                 {QStringLiteral("P_UFORIG"), QStringLiteral("P_UFDEST")});
    stp->ParamByName(QStringLiteral("P_TIPMOV")).SetAsString(tipMov);
    stp->ParamByName(QStringLiteral("P_CODEMP")).SetAsInteger(codEmp);
    stp->ParamByName(QStringLiteral("P_CODEMPNEG")).SetAsInteger(codEmpNegoc);
    stp->ParamByName(QStringLiteral("P_CODPARC")).SetAsInteger(parceiro);
    stp->ExecProc();
    u.ufOrig = stp->ParamByName(QStringLiteral("P_UFORIG")).Value;
    u.ufDest = stp->ParamByName(QStringLiteral("P_UFDEST")).Value;
    u.tipMov = tipMov;
    u.codEmp = codEmp;
    u.codEmpNeg = codEmpNegoc;
    u.codParc = parceiro;
    u.valido = true;
  }
  return u.ufOrig.toLongLong() != u.ufDest.toLongLong();
}

namespace {

int CFOPTabelaAntiga(int a, bool subst, bool consumidor, const QString& uso) {
  const bool v = uso == QLatin1String("V"), r = uso == QLatin1String("R");
  if (!subst) {
    if (a == 611 && consumidor) return 618;
    if (a == 612 && consumidor) return 619;
    return a;
  }
  switch (a) {
    case 111: return 171;
    case 112: return 172;
    case 122: return 176;
    case 131: case 132: return v ? 177 : 178;
    case 211: return 271;
    case 212: return 272;
    case 222: return 276;
    case 231: case 232: return v ? 277 : 278;
    case 511: return !consumidor ? 571 : (r ? 574 : 572);
    case 512: return !consumidor ? 573 : (v ? 572 : 574);
    case 522: return 576;
    case 531: case 532: return v ? 577 : 578;
    case 611: return !consumidor ? 671 : (r ? 674 : 672);
    case 612: return !consumidor ? 673 : (v ? 672 : 674);
    case 622: return 676;
    case 631: case 632: return v ? 677 : 678;
    default: return a;
  }
}

}  // namespace

int tsi::TRegras::AjustaCFOP(const QString& tipSubstIn, const QString& classificIcms, bool bonificacao, bool servicoIss,
                       int classeSubst, int grupoIcms, int cfopBase, int codTrib, double baseIcms, double baseSubst,
                       const QString& tipMov, const QString& usoProdIn) {
  const int f = cfopBase % 1000;
  const int b = cfopBase - f;
  if (bonificacao && b > 0) return b + 910;
  const QString uso = usoProdIn.trimmed().toUpper();
  const QString tipSubst = tipSubstIn.trimmed().toUpper();
  const bool consumidor = classificIcms == QLatin1String("C");
  const bool producao = uso == QLatin1String("V") || uso == QLatin1String("P") || uso == QLatin1String("2") ||
                        uso == QLatin1String("1");
  const bool insumo = uso == QLatin1String("M") || uso == QLatin1String("E") || uso == QLatin1String("O");
  const bool imobilizado = uso == QLatin1String("I");
  const bool consumo = uso == QLatin1String("C");
  const bool servico = uso == QLatin1String("S");

  // Goods of the decree's ICMS group (GRUPODECR5510) enter with their own
  // ICMS, not under tax substitution, as the fiscal books take them: on an
  // entry that is not a return their CFOP is the one of taxed goods.
  bool decreto = false;
  if (grupoIcms > 0 && cfopBase < 5000 && tipMov != QLatin1String("D")) {
    if (!grupoDecreto_) grupoDecreto_ = static_cast<int>(dm_.ParamInteiro(QStringLiteral("GRUPODECR5510")));
    decreto = grupoIcms == *grupoDecreto_;
  }

  QString s;
  if (decreto || (cfopBase < 5000 && tipSubst == QLatin1String("P") && tipMov != QLatin1String("D")))
    s = QStringLiteral("N");
  else if ((tipSubst != QLatin1String("P") && tipSubst != QLatin1String("A")) || baseSubst != 0 || baseIcms == 0 ||
           consumidor || codTrib == 60)
    s = tipSubst;
  else
    s = QStringLiteral("N");
  const bool comSubst = s != QLatin1String("N");

  auto servicoFinal = [&](int r) {
    if (!(servico && servicoIss) || tipMov == QLatin1String("T") || tipMov == QLatin1String("Q")) return r;
    if (r >= 1000 && r <= 1999 && dm_.CFOPAQUSERVDEN != 0) return dm_.CFOPAQUSERVDEN;
    if (r >= 2000 && r <= 2999 && dm_.CFOPAQUSERVFOR != 0) return dm_.CFOPAQUSERVFOR;
    if (r >= 5000 && r <= 5999 && dm_.CFOPPRESERVDEN != 0) return dm_.CFOPPRESERVDEN;
    if (r >= 6000 && r <= 6999 && dm_.CFOPPRESERVFOR != 0) return dm_.CFOPPRESERVFOR;
    return r;
  };

  if (cfopBase < 1000) return servicoFinal(CFOPTabelaAntiga(cfopBase, comSubst, consumidor, uso));
  if (cfopBase == 1904 && comSubst) return servicoFinal(1415);
  if (cfopBase == 5904 && comSubst) return servicoFinal(5415);
  if (f >= 900) return servicoFinal(cfopBase);

  // Swap by the product's use.
  int l = cfopBase;
  auto par = [&](int primeiro, bool escolhePrimeiro) { l = b + (escolhePrimeiro ? primeiro : primeiro + 1); };
  if (imobilizado) {
    if (!(f >= 550 && f <= 557)) l = b + 551;
  } else if (b > 4999) {
    if (f == 101 || f == 102) par(101, producao);
    else if (f == 116 || f == 117) par(116, producao);
    else if (f == 151 || f == 152) par(151, producao);
    else if (f == 201 || f == 202) par(201, insumo);
    else if (f == 251 || f == 252) par(251, insumo);
  } else {
    if (f == 101 || f == 102) par(101, insumo);
    else if (f == 151 || f == 152) par(151, insumo);
    else if (f == 116 || f == 117) par(116, insumo || consumo);
    else if (f == 201 || f == 202) par(201, producao);
    else if (f == 251 || f == 252) par(251, producao);
  }

  // Corrections.
  if (cfopBase == 6109 && !producao) l = 6110;
  if (cfopBase == 6110 && producao) l = 6109;
  if (consumo && classeSubst == 6 && l < 3000 && l % 1000 != 653) l = b + 653;
  if (consumo) {
    if (l == 1102 || l == 2102 || l == 5202 || l == 6202) l = b + 556;
    else if (l == 1152 || l == 2152 || l == 5252 || l == 6252) l = b + 557;
  }
  if (consumidor) {
    if (l == 6101) l = 6107;
    else if (l == 6102) l = 6108;
  }

  // Tax substitution, except an in-state sale to a final consumer.
  const bool vendaConsumidorDentro = s == QLatin1String("P") && baseSubst == 0 && consumidor && b == 5000;
  if (!vendaConsumidorDentro) {
    if (comSubst && baseSubst == 0) {
      if (l == 5102) l = 5405;
      else if (l == 6102) l = 6404;
    }
    if (comSubst) {
      switch (l) {
        case 1101: case 2101: l = b + 401; break;
        case 1102: case 2102: case 5102: case 6102: l = b + 403; break;
        case 1151: case 2151: case 5151: case 6151: l = b + 408; break;
        case 1152: case 2152: case 5152: case 6152: l = b + 409; break;
        case 1201: case 2201: l = baseIcms == 0 ? l : b + 410; break;
        case 5201: case 6201: l = b + 410; break;
        case 1202: case 2202: case 5202: case 6202: l = b + 411; break;
        case 1551: case 2551: l = b + 406; break;
        case 1556: case 2556: l = b + 407; break;
        case 5101: case 6101: l = baseIcms == 0 ? l : b + 401; break;
        case 5104: l = b + 405; break;
        case 5553: case 6553: l = b + 412; break;
        case 5556: case 6556: l = b + 413; break;
        default: break;
      }
    }
  }
  return servicoFinal(l);
}
