// Note copy: a plain copy of a note, and the invoice that accompanies fiscal
// coupons already issued (the company's accompanying TOP, the coupon series,
// the coupon number heading the observation, items linked to the coupons).
// The items are copied inside the billing core's transaction; releases,
// apportionment and import declarations follow the new note.
#include <exception>
#include <functional>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/pricing/dmEstComercial.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

db::Field& F(db::DataSet& ds, const char* nome) { return ds.FieldByName(QString::fromLatin1(nome)); }
QString Txt(db::DataSet& ds, const char* nome) { return F(ds, nome).AsString().trimmed(); }
qint64 Int(db::DataSet& ds, const char* nome) { return F(ds, nome).AsInteger(); }
double Num(db::DataSet& ds, const char* nome) { return F(ds, nome).AsFloat(); }
db::BoundValue BInt(qint64 v) { return db::BoundValue{v, db::FieldType::Integer}; }
db::BoundValue BTxt(const QString& v) { return db::BoundValue{v, db::FieldType::String}; }
db::BoundValue BDataHora(TDateTime v) { return db::BoundValue{os::ToQDateTime(v), db::FieldType::DateTime}; }

[[noreturn]] void Recusa(const char* mensagem) { throw Exception(QString::fromUtf8(mensagem)); }

// Runs a step on leaving a scope, also when an exception passes.
class CopAoSair {
 public:
  explicit CopAoSair(std::function<void()> f) : f_(std::move(f)) {}
  ~CopAoSair() {
    try {
      f_();
    } catch (...) {
    }
  }
  CopAoSair(const CopAoSair&) = delete;
  CopAoSair& operator=(const CopAoSair&) = delete;

 private:
  std::function<void()> f_;
};

// ":N0, :N1, ..." for a list of note numbers, with their bound values.
QString ListaNotas(const QList<qint64>& notas, QList<QPair<QString, db::BoundValue>>& binds) {
  QStringList marcas;
  for (int k = 0; k < notas.size(); ++k) {
    const QString nome = QStringLiteral("N%1").arg(k);
    marcas << QLatin1Char(':') + nome;
    binds.append({nome, BInt(notas.at(k))});
  }
  return marcas.join(QStringLiteral(", "));
}

bool EhCompra(const QString& tipMov) {
  return tipMov == QLatin1String("O") || tipMov == QLatin1String("C") || tipMov == QLatin1String("E");
}

}  // namespace

// ---- the copy ----------------------------------------------------------------------------

qint64 TdmFaturamento::CopiaNota(qint64 nuNota, int modo, const QString& numeroCupom, const QList<qint64>& notasItens,
                                 bool numeroConhecido) {
  TDmTSI& dm = Dm();
  db::Connection& c = dm.dba;
  for (qint64 n : notasItens)
    if (n <= 0) throw Exception(QStringLiteral("Nota inválida na lista de notas a copiar: %1.").arg(n));

  // 1: the billing moment; the options this copy changes come back at the end.
  MomentoFaturamento = dm.DataHoraServidor();
  const bool topOrigemAntes = TOPOrigemComoDestino;
  const bool comitarAntes = ComitarAoFinal;
  const TOpcoesFatura opcoesAntes = OpcoesAtuais;
  const int topDestinoAntes = TOPDestino();
  CopAoSair restaura([&] {
    TOPOrigemComoDestino = topOrigemAntes;
    ComitarAoFinal = comitarAntes;
    OpcoesAtuais = opcoesAntes;
    NumeroCupomFiscal.clear();
    FaturaCupom = false;
    DescontosCupom.reset();
    ModoCopia = false;
  });
  const bool cupom = modo != 0;

  // 2-3: the origin checked with the checks off and its titles opened.
  FaturaCupom = false;
  DescontosCupom.reset();
  if (cupom) TOPOrigemComoDestino = false;
  if (!cupom && !TOPOrigemComoDestino && topDestinoAntes == 0) {
    // A plain copy without a destination TOP stays in the origin's TOP.
    const QVariant top = c.SelectValue(QStringLiteral("SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                       {{QStringLiteral("NUNOTA"), BInt(nuNota)}});
    DefineTOPDestino(top.toInt());
  }
  CopAoSair restauraTop([&] { DefineTOPDestino(topDestinoAntes); });
  ValidaPedidoFaturamento(nuNota, true, true, true, true);
  db::Query& orig = *quePesqCAB;
  const bool origemCupom = Txt(*quePesqTOP, "CUPOMFISCAL") == QLatin1String("S");
  if (!cupom) {
    if (Txt(orig, "SERIENOTA") == QLatin1String("CF") || origemCupom) Recusa("Proibido fazer cópia de cupom fiscal");
  } else {
    const int codEmp = static_cast<int>(Int(orig, "CODEMP"));
    const int topAcomp = dm.CodTipOperAcomp(codEmp);
    if (topAcomp == 0)
      Recusa("O parâmetro \"TOPIMPFISCAL\" ou as preferências da empresa não foram definidos com a TOP para NF.");
    QString numero = numeroCupom.trimmed();
    if (numero.isEmpty() && origemCupom) numero = F(orig, "NUMNOTA").AsString().trimmed();
    if (numero.isEmpty() || !numeroConhecido) {
      if (!ui::Ui().InputQuery(QStringLiteral("Cupom Fiscal"), QStringLiteral("Informe o número do cupom:"), numero))
        Recusa("Cancelado pelo usuário.");
      numero = numero.trimmed();
    }
    NumeroCupomFiscal = numero;
    FaturaCupom = true;
    DefineTOPDestino(topAcomp);
    CarregaTOPDestino(topAcomp);

    // The coupon series: SERIMPFISCAL, else the company's accompanying
    // series.
    if (SerieDestino().isEmpty() || SerieDestino() == Marcador) {
      QString serie = dm.ParamTexto(QStringLiteral("SERIMPFISCAL")).trimmed();
      if (serie.isEmpty())
        serie = c.SelectValue(QStringLiteral("SELECT SERIEACOMPCF FROM TGFEMP WHERE CODEMP = :CODEMP"),
                              {{QStringLiteral("CODEMP"), BInt(codEmp)}})
                    .toString()
                    .trimmed();
      if (!serie.isEmpty()) DefineSerieDestino(serie);
    }
    DefineDataSaida(os::DateOf(DataFaturamento()));

    // The discount totals of the coupons.
    TDescontosCupom d;
    if (!notasItens.isEmpty()) {
      QList<QPair<QString, db::BoundValue>> binds;
      const QString lista = ListaNotas(notasItens, binds);
      db::Query soma(nullptr, &c);
      soma.SQL = {QStringLiteral("SELECT SUM(CAB.VLRDESCTOTITEM) AS VLRDESCTOTITEM"),
                  QStringLiteral(" , SUM(CAB.VLRDESCTOT) AS VLRDESCTOT"),
                  QStringLiteral(" , SUM(CAB.VLRDESCSERV) AS VLRDESCSERV"), QStringLiteral("FROM TGFCAB CAB"),
                  QStringLiteral("WHERE CAB.NUNOTA <> 0"), QStringLiteral("AND CAB.NUNOTA IN (") + lista + QLatin1Char(')')};
      for (const auto& [nome, valor] : binds) soma.ParamByName(nome).SetAsInteger(valor.value.toLongLong());
      soma.Open();
      d.DescTotItem = Num(soma, "VLRDESCTOTITEM");
      d.DescTot = Num(soma, "VLRDESCTOT");
      d.DescServ = Num(soma, "VLRDESCSERV");
    } else {
      d.DescTotItem = Num(orig, "VLRDESCTOTITEM");
      d.DescTot = Num(orig, "VLRDESCTOT");
      d.DescServ = Num(orig, "VLRDESCSERV");
    }
    DescontosCupom = d;
  }

  // 4: the origin items.
  {
    QList<QPair<QString, db::BoundValue>> binds;
    QStringList sql{QStringLiteral("SELECT * FROM TGFITE")};
    if (!notasItens.isEmpty())
      sql << QStringLiteral("WHERE NUNOTA IN (") + ListaNotas(notasItens, binds) + QLatin1Char(')');
    else {
      sql << QStringLiteral("WHERE NUNOTA = :NUNOTA");
      binds.append({QStringLiteral("NUNOTA"), BInt(nuNota)});
    }
    sql << QStringLiteral("AND (SEQUENCIA > 0)");
    if (Param.TopFechaLote.contains(static_cast<int>(Int(orig, "CODTIPOPER"))))
      sql << QStringLiteral("AND (USOPROD <> 'M')");
    sql << QStringLiteral("ORDER BY NUNOTA, SEQUENCIA");
    db::Query& soma = *queSomaITE;
    soma.Close();
    soma.SQL = sql;
    for (const auto& [nome, valor] : binds) soma.ParamByName(nome).SetAsInteger(valor.value.toLongLong());
    soma.Open();
    if (soma.RecordCount() == 0) Recusa("Não encontramos produtos. Cancelando a operação.");
  }

  // 5: the header of the new note, neither confirmed nor billed to the
  // recipient.
  TOpcoesFatura o;
  o.TipoOrigem = Txt(orig, "TIPMOV");
  OpcoesAtuais = o;
  SelecaoAtual = TSelecaoFaturamento::Pedido(nuNota);
  NuNotaOrigemAtual = nuNota;
  RemessaAtual.reset();
  CriaCabecalhoNota(QStringLiteral(" "), 0);
  db::Query& cab = *queTGFCAB;
  F(cab, "NUMCOTACAO").Clear();
  const QString tipMov = Txt(cab, "TIPMOV");
  if ((tipMov == QLatin1String("T") || tipMov == QLatin1String("Q")) && Int(cab, "CODTIPVENDA") != 0) {
    F(cab, "CODTIPVENDA").SetAsInteger(0);
    F(cab, "DHTIPVENDA").SetAsDateTime(VersaoTipoNegociacao(0, MomentoFaturamento));
  }
  if (ModuloIndexacao &&
      (tipMov == QLatin1String("P") || tipMov == QLatin1String("V") || tipMov == QLatin1String("D")))
    F(cab, "NROGAR").SetAsInteger(0);
  if (tipMov != QLatin1String("Q") && tipMov != QLatin1String("J") && tipMov != QLatin1String("L")) {
    F(cab, "CODFUNC").Clear();
    F(cab, "CODEMPFUNC").Clear();
  }
  const TDateTime dia = os::DateOf(DataFaturamento());
  if (Param.DtValRecPreco && tipMov == QLatin1String("P") && Param.DiasValPed != 0 && !F(cab, "DTVAL").IsNull() &&
      dia > os::DateOf(F(cab, "DTVAL").AsDateTime()))
    F(cab, "DTVAL").SetAsDateTime(dia + Param.DiasValPed);

  // 6-9: the note built by the core in copy mode, then the related rows,
  // all in one transaction of the billing's that a failure gives back whole.
  TDesfazSeFalhar desfaz(*this);
  IniciaTransacao();
  ComitarAoFinal = false;
  TArgsGeraNota a;
  a.ModoCopia = true;
  a.FinanceiroOrigem = true;
  a.NotaCupom = cupom;
  const qint64 nova = GeraNotaFaturamento(a);
  ComitarAoFinal = comitarAntes;
  if (nova == 0) return 0;
  DmNumeracao().AtualizaCFOPItens(nova);

  const QString cupomDestino = c.SelectValue(QStringLiteral("SELECT T.CUPOMFISCAL FROM TGFTOP T, TGFCAB C"
                                                            " WHERE C.NUNOTA = :NUNOTA AND T.CODTIPOPER = C.CODTIPOPER"
                                                            " AND T.DHALTER = C.DHTIPOPER"),
                                             {{QStringLiteral("NUNOTA"), BInt(nova)}})
                                   .toString()
                                   .trimmed();
  if (!(origemCupom && cupomDestino == QLatin1String("N")) && ModuloOtica) {
    CopiaLiberacoes(nuNota, nova);
    c.ExecSQL(QStringLiteral("UPDATE TSILIB SET VLRLIBERADO = 0, DHLIB = NULL"
                             " WHERE NUCHAVE = :NUNOTA AND TABELA IN ('TGFCAB', 'TGFITE')"),
              {{QStringLiteral("NUNOTA"), BInt(nova)}});
  }
  if (!FaturandoRemessa) {
    CopiaTGFCCM(nuNota, nova);
    CopiaTGFNCE(nuNota, nova);
    if (Param.CopiaRatCen) CopiaRateio(nuNota, nova);
    ValidaNotaComercial(nova);
  }
  const QString trava = c.SelectValue(QStringLiteral("SELECT T.TRAVAFIMIMP FROM TGFTOP T, TGFCAB C"
                                                     " WHERE C.NUNOTA = :NUNOTA AND T.CODTIPOPER = C.CODTIPOPER"
                                                     " AND T.DHALTER = C.DHTIPOPER"),
                                      {{QStringLiteral("NUNOTA"), BInt(nova)}})
                            .toString()
                            .trimmed();
  // A TOP that keeps the note open at the end leaves the transaction to the
  // caller (EntregaTransacao); inside a caller's transaction the caller commits.
  ConcluiTransacao(comitarAntes && trava != QLatin1String("S"));
  return nova;
}

// ---- the items of the copy -----------------------------------------------------------------

void TdmFaturamento::CopiaItensNota(bool notaCupom) {
  TDmTSI& dm = Dm();
  db::Connection& c = dm.dba;
  db::Query& soma = *queSomaITE;
  db::Query& ite = *queTGFITE;
  db::Query& cab = *queTGFCAB;
  db::DataSet& top = *queTOP;
  const qint64 nuNota = Int(cab, "NUNOTA");
  const QString tipMovNovo = Txt(top, "TIPMOV");
  const QString tipMovOrig = Txt(*quePesqTOP, "TIPMOV");
  const bool complemento = Txt(top, "COMPLEMENTO") == QLatin1String("S");

  // 1: counters; whether the origin items carry serial numbers.
  ContadorItens = 0;
  ValoresAlterados = false;
  ItensDistintos.clear();
  ServicosDistintos.clear();
  bool temSerie = false;
  for (soma.First(); !soma.Eof() && !temSerie; soma.Next())
    temSerie = c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPRO WHERE CODPROD = :CODPROD AND TIPCONTEST = 'E'"),
                             {{QStringLiteral("CODPROD"), BInt(Int(soma, "CODPROD"))}})
                   .toLongLong() > 0;

  // 2: one new item per origin item.
  for (soma.First(); !soma.Eof(); soma.Next()) {
    QString chave;
    bool cheia = false;
    if (!ChaveAgrupamentoItem(chave, cheia)) {
      if (Param.QtdItensCpa != 0 && EhCompra(tipMovNovo))
        Recusa("Número máximo de Produtos permitidos pelo parâmetro \"QTDITENSCPA\" atingido.");
      Recusa("Número máximo de itens permitidos pela TOP atingido.");
    }
    const qint64 nuNotaOrig = Int(soma, "NUNOTA");
    const int seqOrig = static_cast<int>(Int(soma, "SEQUENCIA"));
    ite.Append();
    if (!notaCupom) F(ite, "SEQUENCIA").SetAsInteger(seqOrig);
    F(ite, "CODCFO").SetValue(F(soma, "CODCFO").Value());
    F(ite, "CODTRIB").SetValue(F(soma, "CODTRIB").Value());

    // The installation's own unit price of an order.
    db::Field* adUnit = ite.FindField(QStringLiteral("AD_VLRUNIT"));
    db::Field* adOutros = ite.FindField(QStringLiteral("AD_OUTROS_UNI"));
    if (Param.Vordaline && tipMovNovo == QLatin1String("P") && adUnit && adOutros &&
        adUnit->AsFloat() + adOutros->AsFloat() != 0) {
      const double unit = adUnit->AsFloat() + adOutros->AsFloat();
      const double qtd = Num(ite, "QTDNEG");
      F(ite, "VLRUNIT").SetAsFloat(unit);
      F(ite, "VLRTOT").SetAsFloat(DmEst().CalculaValorTotal(false, qtd, unit));
      const double tot = Num(ite, "VLRTOT");
      F(ite, "PERCDESC").SetAsFloat(tot != 0 ? Num(ite, "VLRDESC") / tot * 100 : 0.0);
      for (const char* n : {"BASEICMS", "VLRICMS", "BASEIPI", "VLRIPI"}) F(ite, n).SetAsFloat(0);
      for (const QString& nome : ite.FieldNames())
        if (nome.startsWith(QLatin1String("AD_"), Qt::CaseInsensitive)) ite.FieldByName(nome).Clear();
    }
    if (tipMovOrig != tipMovNovo) {
      F(ite, "CODCFO").SetAsInteger(0);
      for (const char* n : {"BASEICMS", "VLRICMS", "BASEIPI", "VLRIPI"}) F(ite, n).SetAsFloat(0);
    }
    const QVariant pureza = ModoSemente && ite.FindField(QStringLiteral("VLRPTOPUREZA"))
                                ? F(soma, "VLRPTOPUREZA").Value()
                                : QVariant();
    ValidaEstoqueItem(false);

    // Re-pricing at billing.
    if (Txt(top, "ATUALPRECOFAT") == QLatin1String("S") &&
        (!Param.DtValRecPreco || (!F(*quePesqCAB, "DTVAL").IsNull() &&
                                  os::DateOf(F(cab, "DTNEG").AsDateTime()) >
                                      os::DateOf(F(*quePesqCAB, "DTVAL").AsDateTime())))) {
      bool recalcula = false;
      if (AtualizaPrecoItem(recalcula)) {
        if (Num(ite, "VLRACRESCDESC") != 0) Recusa("Pedido vencido com Flex não pode ser copiado.");
        ValoresAlterados = true;
      }
      if (recalcula) CalculaDescontoItem();
    }
    if (pureza.isValid()) F(ite, "VLRPTOPUREZA").SetValue(pureza);
    ite.Post();
    const int seqNova = static_cast<int>(Int(ite, "SEQUENCIA"));

    if (temSerie) CopiaSeries(tipMovNovo, nuNota, seqOrig, nuNotaOrig, seqNova);
    if (!notaCupom && !complemento) {
      // A plain copy writes no link; the delivery forecasts go with it.
      if (Txt(top, "PROVISENTREGA") == QLatin1String("S"))
        c.ExecSQL(QStringLiteral("INSERT INTO TGFDTP (NUNOTA, SEQUENCIA, SEQENTREGA, DTPREVISTA, QTD, QTDENTREGUE,"
                                 " CODUSU, DTALTER)"
                                 " SELECT :NUNOTA, :SEQUENCIA, D.SEQENTREGA, D.DTPREVISTA, D.QTD, 0, :CODUSU, :DTALTER"
                                 " FROM TGFDTP D WHERE D.NUNOTA = :NUNOTAORIG AND D.SEQUENCIA = :SEQORIG"),
                  {{QStringLiteral("NUNOTA"), BInt(nuNota)},
                   {QStringLiteral("SEQUENCIA"), BInt(seqNova)},
                   {QStringLiteral("CODUSU"), BInt(dm.CodUsuLogado)},
                   {QStringLiteral("DTALTER"), BDataHora(MomentoFaturamento)},
                   {QStringLiteral("NUNOTAORIG"), BInt(nuNotaOrig)},
                   {QStringLiteral("SEQORIG"), BInt(seqOrig)}});
    } else {
      GravaLigacao(nuNotaOrig, seqOrig, false, true, 0);
    }
  }

  // 3: kit links of the copy.
  const db::BoundValue status = BTxt(Txt(cab, "STATUSNOTA"));
  if (notaCupom)
    c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"
                             " ORDEMPROD, STATUSNOTA)"
                             " SELECT :NOVA, FILHO.SEQUENCIA, :NOVA, PAI.SEQUENCIA, 0.0, 0.0, 0, :STATUSNOTA"
                             " FROM TGFVAR VN, TGFVAR PAI, TGFVAR FILHO"
                             " WHERE VN.NUNOTA = VN.NUNOTAORIG AND PAI.NUNOTA = :NOVA AND PAI.NUNOTAORIG = VN.NUNOTA"
                             " AND PAI.SEQUENCIAORIG = VN.SEQUENCIAORIG AND FILHO.NUNOTA = :NOVA"
                             " AND FILHO.NUNOTAORIG = VN.NUNOTA AND FILHO.SEQUENCIAORIG = VN.SEQUENCIA"),
              {{QStringLiteral("NOVA"), BInt(nuNota)}, {QStringLiteral("STATUSNOTA"), status}});
  else
    c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"
                             " ORDEMPROD, STATUSNOTA)"
                             " SELECT :NOVA, SEQUENCIA, :NOVA, SEQUENCIAORIG, 0.0, 0.0, 0, :STATUSNOTA"
                             " FROM TGFVAR WHERE NUNOTA = :ORIGEM AND NUNOTA = NUNOTAORIG"),
              {{QStringLiteral("NOVA"), BInt(nuNota)},
               {QStringLiteral("STATUSNOTA"), status},
               {QStringLiteral("ORIGEM"), BInt(Int(*quePesqCAB, "NUNOTA"))}});

  // 4: totals of changed prices.
  if (ValoresAlterados) RecalculaTotais();
}

// ---- releases, apportionment, import declarations ------------------------------------------

void TdmFaturamento::CopiaLiberacoes(qint64 nuNota) { CopiaLiberacoes(NuNotaOrigemAtual, nuNota); }

void TdmFaturamento::CopiaLiberacoes(qint64 nuNotaOrig, qint64 nuNotaNova) {
  TDmTSI& dm = Dm();
  db::Connection& c = dm.dba;
  const int topDestino = static_cast<int>(Int(*queTOP, "CODTIPOPER"));
  const QString copiar = Txt(*queTOP, "COPIARLIBER");
  if (dm.ChavesDV.LiberacaoEmTSILIB) {
    const qint64 eventosTOP =
        c.SelectValue(QStringLiteral("SELECT COUNT(*) AS QTD FROM TGFTOL WHERE CODTIPOPER = :CODTIPOPER"),
                      {{QStringLiteral("CODTIPOPER"), BInt(topDestino)}})
            .toLongLong();
    if (copiar == QLatin1String("N") && eventosTOP == 0) return;
    const QString obs = Param.Vordaline ? QStringLiteral("'VORDALINE - LIBERADO NO PEDIDO'") : QStringLiteral("L1.OBSERVACAO");
    const QString colunas = QStringLiteral(
        "INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, CODUSUSOLICIT, DHSOLICIT, CODUSULIB, DHLIB, OBSLIB, VLRLIMITE,"
        " VLRATUAL, VLRLIBERADO, OBSERVACAO, PERCLIMITE, SEQUENCIA, NULBO, SEQCASCATA, CODCENCUS, CODTIPOPER, ORDEM)");
    const QString comum = QStringLiteral(
        " L1.EVENTO, L1.CODUSUSOLICIT, L1.DHSOLICIT, L1.CODUSULIB, L1.DHLIB, L1.OBSLIB, L1.VLRLIMITE, L1.VLRATUAL,"
        " L1.VLRLIBERADO, %1, L1.PERCLIMITE, %2, L1.NULBO, L1.SEQCASCATA, L1.CODCENCUS, :CODTIPOPER, L1.ORDEM"
        " FROM TSILIB L1%3"
        " WHERE L1.NUCHAVE = :ORIGEM AND L1.TABELA IN ('TGFCAB', 'TGFITE') AND L1.EVENTO <> 18"
        " AND NOT EXISTS (SELECT 1 FROM TGFTOL T WHERE T.CODTIPOPER = :CODTIPOPER AND T.EVENTO = L1.EVENTO"
        " AND T.COPIARLIBER = 'N')");
    const QList<QPair<QString, db::BoundValue>> binds{{QStringLiteral("NOVA"), BInt(nuNotaNova)},
                                                      {QStringLiteral("ORIGEM"), BInt(nuNotaOrig)},
                                                      {QStringLiteral("CODTIPOPER"), BInt(topDestino)}};
    // Header-level rows as they are.
    c.ExecSQL(colunas + QStringLiteral(" SELECT :NOVA, L1.TABELA,") +
                  comum.arg(obs, QStringLiteral("L1.SEQUENCIA"), QString()) +
                  QStringLiteral(" AND COALESCE(L1.SEQUENCIA, 0) = 0"
                                 " AND NOT EXISTS (SELECT 1 FROM TSILIB L2 WHERE L2.NUCHAVE = :NOVA"
                                 " AND L2.TABELA = L1.TABELA AND L2.EVENTO = L1.EVENTO"
                                 " AND COALESCE(L2.SEQUENCIA, 0) = 0)"),
              binds);
    // Item rows under the new item linked to the origin item.
    c.ExecSQL(colunas + QStringLiteral(" SELECT :NOVA, L1.TABELA,") +
                  comum.arg(obs, QStringLiteral("V.SEQUENCIA"), QStringLiteral(", TGFVAR V")) +
                  QStringLiteral(" AND COALESCE(L1.SEQUENCIA, 0) <> 0"
                                 " AND V.NUNOTA = :NOVA AND V.NUNOTAORIG = L1.NUCHAVE AND V.SEQUENCIAORIG = L1.SEQUENCIA"
                                 " AND NOT EXISTS (SELECT 1 FROM TSILIB L2 WHERE L2.NUCHAVE = :NOVA"
                                 " AND L2.TABELA = L1.TABELA AND L2.EVENTO = L1.EVENTO AND L2.SEQUENCIA = V.SEQUENCIA)"),
              binds);
    return;
  }
  if (copiar != QLatin1String("S")) return;
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFLIB WHERE NUNOTA = :NUNOTA"),
                    {{QStringLiteral("NUNOTA"), BInt(nuNotaOrig)}})
          .toLongLong() == 0)
    return;
  c.ExecSQL(QStringLiteral("INSERT INTO TGFLIB (NUNOTA, CODUSULIB, DHLIB, VLRLIBERADO, OBSLIB)"
                           " SELECT :NOVA, CODUSULIB, DHLIB, VLRLIBERADO, OBSLIB FROM TGFLIB WHERE NUNOTA = :ORIGEM"),
            {{QStringLiteral("NOVA"), BInt(nuNotaNova)}, {QStringLiteral("ORIGEM"), BInt(nuNotaOrig)}});
}

void TdmFaturamento::CopiaRateio(qint64 nuNota) { CopiaRateio(NuNotaOrigemAtual, nuNota); }

void TdmFaturamento::CopiaRateio(qint64 nuNotaOrig, qint64 nuNotaNova) {
  TDmTSI& dm = Dm();
  const TDateTime momento = MomentoFaturamento != 0 ? MomentoFaturamento : dm.DataHoraServidor();
  dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO, CODCTACTB,"
                                " NUMCONTRATO, DIGITADO, CODUSU, DTALTER)"
                                " SELECT ORIGEM, :NOVA, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO, CODCTACTB, NUMCONTRATO,"
                                " DIGITADO, :CODUSU, :DTALTER FROM TGFRAT WHERE ORIGEM = 'E' AND NUFIN = :ORIGEM"),
                 {{QStringLiteral("NOVA"), BInt(nuNotaNova)},
                  {QStringLiteral("CODUSU"), BInt(dm.CodUsuLogado)},
                  {QStringLiteral("DTALTER"), BDataHora(momento)},
                  {QStringLiteral("ORIGEM"), BInt(nuNotaOrig)}});
}

void TdmFaturamento::CopiaDadosImportacao(qint64 nuNotaOrig, qint64 nuNotaNova) {
  if (Txt(*queTOP, "COMPLEMENTO") != QLatin1String("S") || Txt(*queTOP, "DIGINFIMPORTA") != QLatin1String("S")) return;
  TDmTSI& dm = Dm();
  const QList<QPair<QString, db::BoundValue>> binds{{QStringLiteral("NUNOTADEST"), BInt(nuNotaNova)},
                                                    {QStringLiteral("CODUSU"), BInt(dm.CodUsuLogado)},
                                                    {QStringLiteral("DHALTER"), BDataHora(dm.DataHoraServidor())},
                                                    {QStringLiteral("NUNOTAORIG"), BInt(nuNotaOrig)}};
  dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFIII (NUNOTA, SEQUENCIA, CODIMP, ALIQUOTA, BASEIMPOSTO, VLRDESPADUA,"
                                " VLRIMPOSTO, VLRIOF, CODUSU, DHALTER)"
                                " SELECT :NUNOTADEST, SEQUENCIA, CODIMP, ALIQUOTA, 0, 0, 0, 0, :CODUSU, :DHALTER"
                                " FROM TGFIII WHERE NUNOTA = :NUNOTAORIG"),
                 binds);
  dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFIDI (NUNOTA, SEQUENCIA, SEQDI, NUMDI, VLRPISIMP, VLRCOFINSIMP, CODUSU,"
                                " DHALTER)"
                                " SELECT :NUNOTADEST, SEQUENCIA, SEQDI, NUMDI, 0, 0, :CODUSU, :DHALTER"
                                " FROM TGFIDI WHERE NUNOTA = :NUNOTAORIG"),
                 binds);
  dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFIAD (NUNOTA, SEQUENCIA, SEQDI, SEQAD, NUMADICAO, VLRDESC, CODUSU,"
                                " DHALTER)"
                                " SELECT :NUNOTADEST, SEQUENCIA, SEQDI, SEQAD, NUMADICAO, 0, :CODUSU, :DHALTER"
                                " FROM TGFIAD WHERE NUNOTA = :NUNOTAORIG"),
                 binds);
}
