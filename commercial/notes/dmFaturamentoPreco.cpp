// The price variation warning of the orders about to be billed (each item
// priced again under its order's TOP version and today's tables, one
// warning when some unit price moved) and the two integration routines of
// the outside order intake that return notes call.
#include <cmath>

#include "base/conversoes.h"
#include "platform/num/Decimal.h"
#include "base/DmTSI.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/dmTPVTaxas.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmFaturamentoPreco {

// A price as a currency value of 4 decimals.

void CriaConsultasPreco(TdmFaturamento& f) {
  if (f.quePesqAltPrecoITE) return;
  TDmTSI& dm = f.Dm();
  f.quePesqAltPrecoITE = NovaConsultaComercial(
      &f, dm, "quePesqAltPrecoITE",
      {QStringLiteral("SELECT CAB.CODPARC, CAB.CODEMP, CAB.CODVEND, CAB.CODTIPVENDA, CAB.DTNEG, CAB.TIPMOV,"),
       QStringLiteral("  CAB.CODEMPNEGOC, CAB.DHTIPVENDA, CAB.CODTIPOPER, CAB.DHTIPOPER,"),
       QStringLiteral("  ITE.CODPROD, ITE.VLRUNIT, ITE.CODLOCALORIG, ITE.CONTROLE, ITE.PERCDESC"),
       QStringLiteral("FROM TGFCAB CAB, TGFITE ITE"), QStringLiteral("WHERE NUNOTA = 0"),
       QStringLiteral("  AND CAB.NUNOTA = ITE.NUNOTA"), QStringLiteral("ORDER BY ITE.NUNOTA, ITE.SEQUENCIA")});
  f.queTOPPesqAltPreco = NovaConsultaComercial(
      &f, dm, "queTOPPesqAltPreco",
      {QStringLiteral("SELECT CODTIPOPER, DHALTER, ATUALFIN, TIPATUALFIN, ATUALEST, TIPMOV, USARPRECOCUSTO"),
       QStringLiteral("FROM TGFTOP"),
       QStringLiteral("WHERE CODTIPOPER = :CODTIPOPER AND DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2"),
       QStringLiteral(" WHERE T2.CODTIPOPER = :CODTIPOPER AND T2.DHALTER <= :DTREF)")});
  auto* mem = new db::MemoryTable(&f);
  mem->setObjectName(QStringLiteral("memTemporario"));
  mem->FieldDefs = {{QStringLiteral("Preco"), db::FieldType::Float, 0},
                    {QStringLiteral("Desconto"), db::FieldType::Float, 0},
                    {QStringLiteral("NuTab"), db::FieldType::Integer, 0}};
  f.memTemporario = mem;
}

// The order numbers of the list ("n" or "n, m, ..."), each a whole number.
QList<qint64> NumerosDaLista(const QString& lista) {
  QList<qint64> r;
  for (const QString& parte : lista.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 n = parte.trimmed().toLongLong(&ok);
    if (!ok) throw Exception(QStringLiteral("Número único inválido na lista de pedidos: \"%1\".").arg(parte.trimmed()));
    r << n;
  }
  return r;
}

}  // namespace dmFaturamentoPreco
}  // namespace

// ---- price variation ------------------------------------------------------------------------

void TdmFaturamento::VerificaVariacaoPreco(const QString& nuNotas) {
  dmFaturamentoPreco::CriaConsultasPreco(*this);
  TDmTSI& dm = Dm();
  // 1: the scratch record.
  auto& mem = static_cast<db::MemoryTable&>(*memTemporario);
  if (!mem.Active()) mem.Open();
  mem.EmptyTable();
  mem.Append();
  mem.Post();
  // 2: off unless MOSTVARPRELOFAT.
  if (dm.ParamLogico(QStringLiteral("MOSTVARPRELOFAT")).trimmed() != QLatin1String("S")) return;

  // 3: the filter of the orders: the numbers are bound, an equality for one
  // and an IN list for several.
  const QList<qint64> numeros = dmFaturamentoPreco::NumerosDaLista(nuNotas);
  db::Query& q = *quePesqAltPrecoITE;
  q.Close();
  QString filtro;
  if (numeros.isEmpty()) {
    filtro = QStringLiteral("WHERE 1 = 0");
  } else if (numeros.size() == 1) {
    filtro = QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA0");
  } else {
    QStringList marcas;
    for (int i = 0; i < numeros.size(); ++i) marcas << QStringLiteral(":NUNOTA%1").arg(i);
    filtro = QStringLiteral("WHERE CAB.NUNOTA IN (") + marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  for (QString& linha : q.SQL)
    if (linha.contains(QLatin1String("WHERE"))) linha = filtro;
  for (int i = 0; i < numeros.size(); ++i) q.ParamByName(QStringLiteral("NUNOTA%1").arg(i)).SetAsInteger(numeros.at(i));
  q.Open();

  // 4: the last computed price P against the last order price U.
  TDmEstComercial& est = DmEst();
  TdmProd& prod = CriarDmProd();
  db::Field& preco = mem.FieldByName(QStringLiteral("Preco"));
  db::Field& desconto = mem.FieldByName(QStringLiteral("Desconto"));
  db::Field& nuTabCampo = mem.FieldByName(QStringLiteral("NuTab"));
  static const QString letrasCusto = QStringLiteral("EGLMRSVZ");
  qint64 p = 0, u = 0;
  for (q.First(); !q.Eof(); q.Next()) {
    if (p != u) break;
    u = num::ParaMoeda(q.FieldByName(QStringLiteral("VLRUNIT")).AsFloat());
    const TDateTime momento = dm.DataHoraServidor();
    queTOPPesqAltPreco->Close();
    queTOPPesqAltPreco->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(conv::Inteiro(q, "CODTIPOPER"));
    queTOPPesqAltPreco->ParamByName(QStringLiteral("DTREF"))
        .SetAsDateTime(q.FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());
    queTOPPesqAltPreco->Open();
    const QString usaCusto = queTOPPesqAltPreco->IsEmpty() ? QString() : conv::Texto(*queTOPPesqAltPreco, "USARPRECOCUSTO");
    const int codProd = static_cast<int>(conv::Inteiro(q, "CODPROD"));
    const int codLocal = static_cast<int>(conv::Inteiro(q, "CODLOCALORIG"));
    const QString controle = q.FieldByName(QStringLiteral("CONTROLE")).AsString();
    if (usaCusto.size() == 1 && letrasCusto.contains(usaCusto)) {
      // A cost-priced operation compares against the cost.
      p = num::ParaMoeda(est.CustoProduto(usaCusto, controle, codProd, codLocal, EmpresaCustoPreco()));
      continue;
    }
    // No price-table version counts as table 0 (its prices: none, so 0).
    const int nuTab = est.ObtemNuTab(static_cast<int>(conv::Inteiro(q, "CODEMP")), static_cast<int>(conv::Inteiro(q, "CODPARC")),
                                     momento, codLocal, static_cast<int>(conv::Inteiro(q, "CODTIPVENDA")),
                                     static_cast<int>(conv::Inteiro(q, "CODVEND")))
                          .value_or(0);
    mem.Edit();
    nuTabCampo.SetAsInteger(nuTab);
    if (controle.trimmed().isEmpty() || dm.ChavesDV.RegraTabela != 0) {
      double valor = est.ObtemPreco(nuTab, codProd, controle, momento, codLocal);
      if (const int moeda = prod.CodMoeda(codProd); moeda != 0) {
        double cotacao = 0;
        valor = est.ConverteMoeda(moeda, cotacao, valor, momento);
      }
      const int decVlr = prod.DecVlr(codProd);
      valor = Arredonda(valor, static_cast<qint16>(decVlr));
      if (valor > 0) {
        preco.SetAsFloat(valor);
        TdmTPVTaxas::Instancia().AplicarTaxa(codProd, decVlr, &desconto, preco, valor,
                                             q.FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime(),
                                             static_cast<int>(conv::Inteiro(q, "CODTIPVENDA")));
        valor = preco.AsFloat();
      }
      p = num::ParaMoeda(valor);
    } else {
      p = num::ParaMoeda(est.PrecoTabelaPadrao(codProd, codLocal, &nuTabCampo, controle, momento));
    }
    mem.Post();
  }
  q.Close();

  // 5: one warning, the last item included.
  if (p != u)
    ui::MessageDlg(QStringLiteral("Houve variação no preço de venda para alguns produtos."),
                   ui::MsgDlgType::Information, ui::mbOK);
}

int TdmFaturamento::EmpresaCustoPreco() {
  db::DataSet& q = *quePesqAltPrecoITE;
  if (Dm().ParamLogico(QStringLiteral("CUSTOPOREMP")).trimmed() != QLatin1String("S")) return 1;
  if (conv::Texto(q, "TIPMOV") == QLatin1String("T") && Param.EmpCstTrans)
    return static_cast<int>(conv::Inteiro(q, "CODEMPNEGOC"));
  return static_cast<int>(conv::Inteiro(q, "CODEMP"));
}

// ---- integration routines -------------------------------------------------------------------

void TdmFaturamento::RegistraRotinasIntegracao() {
  static bool registradas = false;
  if (registradas) return;
  registradas = true;
  // The customer's order-intake routines: this installation has no outside
  // order intake to update, so they accept the return and leave P_ERROR
  // empty (null), which the callers read as success.
  for (const char* nome : {"TVL_ATUALIZA_SISVEN", "TVL_PATUALIZA_MAILORDER"})
    db::RegisterRoutine(QString::fromLatin1(nome), [](db::Connection&, db::Params& p) {
      p.ParamByName(QStringLiteral("P_ERROR")).Clear();
    });
}

void TdmFaturamento::ChamaProcedureIntegracao(int tipo, double pedido, QString& mensagem, TDateTime data,
                                              int codTipOper, qint64 nuNota, qint64 numNota) {
  // 1-2: the message cleared; kinds 1 and 2 only.
  mensagem.clear();
  QString nome;
  db::FieldType tipoNumero = db::FieldType::Float;
  if (tipo == 1) {
    nome = QStringLiteral("TVL_ATUALIZA_SISVEN");
  } else if (tipo == 2) {
    nome = QStringLiteral("TVL_PATUALIZA_MAILORDER");
    tipoNumero = db::FieldType::Integer;
  } else {
    return;
  }
  RegistraRotinasIntegracao();

  // 3-4: the parameters as the routine declares them, then the run.
  db::StoredProc rotina(nullptr, &Dm().dba);
  rotina.StoredProcName = nome;
  auto numero = [&](const char* parametro, double valor) {
    db::Param& p = rotina.Params.CreateParam(QString::fromLatin1(parametro), tipoNumero);
    if (tipoNumero == db::FieldType::Integer)
      p.SetAsInteger(std::llround(valor));
    else
      p.SetAsFloat(valor);
  };
  numero("P_PEDIDO", pedido);
  numero("P_NUMERO", static_cast<double>(numNota));
  rotina.Params.CreateParam(QStringLiteral("P_DATA"), db::FieldType::DateTime).SetAsDateTime(data);
  numero("P_PED_ORIGEM", pedido);
  numero("P_REGISTRO", static_cast<double>(nuNota));
  numero("P_TIPO_OPE", codTipOper);
  rotina.Params.CreateParam(QStringLiteral("P_ERROR"), db::FieldType::String, db::ParamDirection::Output).Clear();
  rotina.ExecProc();

  // 5: a P_ERROR that came back is the failure text.
  const db::Param& erro = rotina.ParamByName(QStringLiteral("P_ERROR"));
  if (!erro.IsNull())
    mensagem = QStringLiteral("Atenção ! Procedure [") + nome + QStringLiteral("] retornou erro ") + erro.AsString();
}
