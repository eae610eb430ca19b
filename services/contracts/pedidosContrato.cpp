// Orders and a contract: the import of a confirmed order's products into
// the contract, and the closing plan's purchase orders (one per supplier)
// and delivery orders (one per site) with their release requests.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/criaNota.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/os/DateTime.h"
#include "services/contracts/contratos.h"

namespace contratos {

namespace pedidosContrato {

using conv::Binds;
using conv::Int;
QString TP(const char* s) { return QString::fromUtf8(s); }
db::BoundValue DtP(const QDate& d) { return {d, db::FieldType::Date}; }
db::BoundValue MomentoP(const QDateTime& d) { return {d, db::FieldType::DateTime}; }
num::Decimal Q4(const QVariant& v) { return conv::Quantia4(v).Arredonda(4); }

// The values whose column exists in `tabela`, for the note engine to write.
criaNota::Colunas Existentes(db::Connection& c, const QString& tabela, const QList<QPair<QString, db::BoundValue>>& valores) {
  criaNota::Colunas r;
  for (const auto& [col, v] : valores)
    if (c.Catalog().ColumnExists(tabela, col)) r.insert(col, v);
  return r;
}

// The order header shared by the orders of one run.
struct TCabecalho {
  qint64 Top = 0;
  QDateTime DhTop;
  QString TipMov, Pendente, AtualEst, ExigeLib;
  qint64 Tpv = 0;
  QDateTime DhTpv;
  qint64 CodEmp = 0, Contrato = 0;
};

TCabecalho PreparaNota(TDmTSI& dm, qint64 contrato, qint64 top, qint64 tpv) {
  db::Connection& c = dm.dba;
  const QDateTime agora = os::ToQDateTime(dm.DataHoraServidor());
  TCabecalho h;
  h.Contrato = contrato;
  const QList<QVariantMap> t = conv::Linhas(
      c,
      QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = :T AND DHALTER = (SELECT MAX(DHALTER) FROM TGFTOP"
                     " WHERE CODTIPOPER = :T AND DHALTER <= :AGORA)"),
      {{QStringLiteral("T"), Int(top)}, {QStringLiteral("AGORA"), MomentoP(agora)}}, true);
  if (t.isEmpty()) throw Exception(TP("Top não encontrada: ") + QString::number(top));
  h.Top = top;
  h.DhTop = t.first().value(QStringLiteral("DHALTER")).toDateTime();
  h.TipMov = t.first().value(QStringLiteral("TIPMOV")).toString().trimmed();
  h.Pendente = t.first().value(QStringLiteral("PENDENTE")).toString().trimmed();
  h.AtualEst = t.first().value(QStringLiteral("ATUALEST")).toString().trimmed();
  h.ExigeLib = t.first().value(QStringLiteral("EXIGELIB")).toString().trimmed();
  const QVariant dhTpv = c.SelectValue(
      QStringLiteral("SELECT MAX(DHALTER) FROM TGFTPV WHERE CODTIPVENDA = :V AND DHALTER <= :AGORA"),
      {{QStringLiteral("V"), Int(tpv)}, {QStringLiteral("AGORA"), MomentoP(agora)}});
  if (conv::Nulo(dhTpv)) throw Exception(TP("Tipo de negociação não encontrado ") + QString::number(tpv));
  h.Tpv = tpv;
  h.DhTpv = dhTpv.toDateTime();
  h.CodEmp = c.SelectValue(QStringLiteral("SELECT CODEMP FROM TCSCON WHERE NUMCONTRATO = :C"), {{QStringLiteral("C"), Int(contrato)}})
                 .toLongLong();
  return h;
}

struct TNota {
  qint64 CodParc = 0, CodParcDest = 0, CodNat = 0, CodCenCus = 0, CodProj = 0;
  QDate DtVal;
  QString Observacao;
};

void FechaValor(db::Connection& c, qint64 nuNota, num::Decimal total) {
  c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = :V WHERE NUNOTA = :N"),
            {{QStringLiteral("V"), conv::NumDe(total)}, {QStringLiteral("N"), Int(nuNota)}});
}

// An order created by the note engine: its header, then the lines `itens`
// works out once the header stands (with the caller's rows of each line),
// then its value as the sum of the lines.
qint64 GravaPedido(TDmTSI& dm, const TCabecalho& h, const TNota& n,
                   const std::function<QList<criaNota::Colunas>(qint64 nuNota, num::Decimal& total)>& itens) {
  db::Connection& c = dm.dba;
  const QDateTime agora = os::ToQDateTime(dm.DataHoraServidor());
  const QDate hoje = agora.date();
  num::Decimal total;
  criaNota::TPedidoNota pedido;
  pedido.Cabecalho = Existentes(c, QStringLiteral("TGFCAB"),
         {{QStringLiteral("CODTIPOPER"), Int(h.Top)},
          {QStringLiteral("DHTIPOPER"), MomentoP(h.DhTop)},
          {QStringLiteral("TIPMOV"), conv::Txt(h.TipMov)},
          {QStringLiteral("PENDENTE"), conv::Txt(h.Pendente.isEmpty() ? QStringLiteral("S") : h.Pendente)},
          {QStringLiteral("CODEMP"), Int(h.CodEmp)},
          {QStringLiteral("CODEMPNEGOC"), Int(h.CodEmp)},
          {QStringLiteral("NUMNOTA"), Int(0)},
          {QStringLiteral("NUMCONTRATO"), Int(h.Contrato)},
          {QStringLiteral("CODUSU"), Int(dm.CodUsuLogado)},
          {QStringLiteral("CODTIPVENDA"), Int(h.Tpv)},
          {QStringLiteral("DHTIPVENDA"), MomentoP(h.DhTpv)},
          {QStringLiteral("DTNEG"), DtP(hoje)},
          {QStringLiteral("DTMOV"), DtP(hoje)},
          {QStringLiteral("DTFATUR"), DtP(hoje)},
          {QStringLiteral("CODVEND"), Int(0)},
          {QStringLiteral("SERIENOTA"), conv::Txt(QStringLiteral(" "))},
          {QStringLiteral("OBSERVACAO"), conv::Txt(n.Observacao)},
          {QStringLiteral("CODPARC"), Int(n.CodParc)},
          {QStringLiteral("CODPARCDEST"), Int(n.CodParcDest)},
          {QStringLiteral("CODNAT"), Int(n.CodNat)},
          {QStringLiteral("CODCENCUS"), Int(n.CodCenCus)},
          {QStringLiteral("CODPROJ"), Int(n.CodProj)},
          {QStringLiteral("DTVAL"), MomentoP(n.DtVal.startOfDay())},
          {QStringLiteral("STATUSNOTA"), conv::Txt(QStringLiteral("A"))},
          {QStringLiteral("VLRNOTA"), conv::Num(0)},
          {QStringLiteral("DTALTER"), MomentoP(agora)}});
  pedido.ItensDoCabecalho = [&](qint64 nuNota) { return itens(nuNota, total); };
  const qint64 nuNota = criaNota::CriaNota(dm, pedido);
  FechaValor(c, nuNota, total);
  return nuNota;
}

// One line's columns; its total joins `total`.
criaNota::Colunas ColunasItem(TDmTSI& dm, const TCabecalho& h, int seq, qint64 codProd, num::Decimal qtd,
                              num::Decimal vlrUnit, qint64 local, num::Decimal& total) {
  db::Connection& c = dm.dba;
  const QList<QVariantMap> p = conv::Linhas(c, QStringLiteral("SELECT USOPROD, CODVOL, USALOCAL FROM TGFPRO WHERE CODPROD = :P"),
                                            {{QStringLiteral("P"), Int(codProd)}}, true);
  const QVariantMap pr = p.value(0);
  const QString a = h.AtualEst;
  const int atualiza = a == QLatin1String("E") || a == QLatin1String("R") ? 1 : a == QLatin1String("B") ? -1 : 0;
  const num::Decimal linha = vlrUnit.Vezes(qtd).Arredonda(2);
  total += linha;
  return Existentes(c, QStringLiteral("TGFITE"),
         {{QStringLiteral("SEQUENCIA"), Int(seq)},
          {QStringLiteral("CODEMP"), Int(h.CodEmp)},
          {QStringLiteral("CODPROD"), Int(codProd)},
          {QStringLiteral("QTDNEG"), conv::NumDe(qtd)},
          {QStringLiteral("VLRUNIT"), conv::NumDe(vlrUnit)},
          {QStringLiteral("VLRTOT"), conv::NumDe(linha)},
          {QStringLiteral("USOPROD"), conv::Txt(pr.value(QStringLiteral("USOPROD")).toString())},
          {QStringLiteral("CODVOL"), conv::Txt(pr.value(QStringLiteral("CODVOL")).toString())},
          {QStringLiteral("CODLOCALORIG"),
           Int(pr.value(QStringLiteral("USALOCAL")).toString().trimmed() == QLatin1String("S") ? local : 0)},
          {QStringLiteral("ATUALESTOQUE"), Int(atualiza)},
          {QStringLiteral("RESERVA"), conv::Txt(a == QLatin1String("R") ? QStringLiteral("S") : QStringLiteral("N"))},
          {QStringLiteral("CONTROLE"), conv::Txt(QStringLiteral(" "))}});
}

void ChecaLiberacao(TDmTSI& dm, qint64 contrato) {
  if (dm.ParamLogico(QStringLiteral("EXIGLIBCTCPA")) != QLatin1String("S")) return;
  if (ContratoLiberado(dm.dba, contrato)) return;
  // The request outlives the refusal: it is written on its own.
  const qint64 usuario = dm.CodUsuLogado;
  const QDateTime agora = os::ToQDateTime(dm.DataHoraServidor());
  dm.GravaAutonoma([&](db::Connection& c2) {
    if (c2.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :C AND TABELA = 'TCSCON' AND EVENTO = 20"),
                       {{QStringLiteral("C"), Int(contrato)}})
            .toLongLong() == 0)
      c2.ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, SEQCASCATA, NUCLL, CODUSUSOLICIT,"
                                " DHSOLICIT, VLRLIMITE, VLRATUAL) VALUES (:C, 'TCSCON', 20, 0, 0, 0, :U, :D, 1, 1)"),
                 {{QStringLiteral("C"), Int(contrato)}, {QStringLiteral("U"), Int(usuario)}, {QStringLiteral("D"), MomentoP(agora)}});
  });
  throw Exception(TP("Aguardando Liberação de Limites."));
}

}  // namespace pedidosContrato

using namespace pedidosContrato;

// ---- import of an order ------------------------------------------------------------

QList<qint64> PedidosParaImportar(db::Connection& c, qint64 contrato) {
  const QList<QVariantMap> con = conv::Linhas(
      c, QStringLiteral("SELECT CODPARC, DTCONTRATO FROM TCSCON WHERE NUMCONTRATO = :C"), {{QStringLiteral("C"), Int(contrato)}}, true);
  if (con.isEmpty()) return {};
  const QDate desde = con.first().value(QStringLiteral("DTCONTRATO")).toDate().addDays(-180);
  QList<qint64> r;
  for (const QVariant& v : c.SelectColumn(
           QStringLiteral("SELECT CAB.NUNOTA FROM TGFCAB CAB WHERE CAB.CODPARC = :P AND CAB.TIPMOV = 'P' AND CAB.STATUSNOTA = 'L'"
                          " AND CAB.DTNEG >= :DESDE AND (CAB.NUMCONTRATO IS NULL OR CAB.NUMCONTRATO = 0 OR CAB.NUMCONTRATO = :C)"
                          " AND EXISTS (SELECT 1 FROM TGFITE ITE WHERE ITE.NUNOTA = CAB.NUNOTA AND ITE.USOPROD IN ('S', 'D'))"
                          " ORDER BY CAB.NUMNOTA DESC, CAB.NUNOTA DESC"),
           {{QStringLiteral("P"), Int(con.first().value(QStringLiteral("CODPARC")).toLongLong())},
            {QStringLiteral("DESDE"), DtP(desde)},
            {QStringLiteral("C"), Int(contrato)}}))
    r << v.toLongLong();
  return r;
}

QString MensagemImportacao(int importados) {
  if (importados == 0) return TP("Não encontramos Produto/Serviço neste pedido.");
  if (importados == 1) return TP("Um Produto/Serviço importado.");
  return TP("%1 Produtos/Serviços importados.").arg(importados);
}

int ImportaPedido(TDmTSI& dm, qint64 contrato, qint64 nuNota, qint64 susEquipCom) {
  db::Connection& c = dm.dba;
  const Binds bc = {{QStringLiteral("C"), Int(contrato)}};
  db::Transaction tr(c);
  const QList<QVariantMap> con = conv::Linhas(
      c, QStringLiteral("SELECT DTCONTRATO, CODPARC, CODCONTATO FROM TCSCON WHERE NUMCONTRATO = :C") + c.GetDialect().RowLockSql(),
      bc, true);
  if (con.isEmpty()) throw Exception(TP("O contrato não foi encontrado."));
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCSPSC WHERE NUMCONTRATO = :C"), bc).toLongLong() > 0)
    throw Exception(TP("Para importar Produtos/Serviços de pedido não pode existir nenhum Produto/Serviço no contrato."));
  const bool tipos = susEquipCom != 0 && c.Catalog().ColumnExists(QStringLiteral("TGFPRO"), QStringLiteral("AD_TIPPROD"));
  const QList<QVariantMap> grupos = conv::Linhas(
      c,
      QStringLiteral("SELECT ITE.CODPROD, ITE.USOPROD, SUM(ITE.QTDNEG) AS QTDNEG, SUM(ITE.VLRTOT) AS VLRTOT,"
                     " SUM(COALESCE(ITE.VLRDESC, 0)) AS VLRDESC") +
          (tipos ? QStringLiteral(", MAX(PRO.AD_TIPPROD) AS TIPPROD") : QString()) +
          QStringLiteral(" FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE ITE.NUNOTA = :N"
                         " AND COALESCE(PRO.FATTOTAL, 'N') <> 'S' GROUP BY ITE.CODPROD, ITE.USOPROD ORDER BY ITE.CODPROD"),
      {{QStringLiteral("N"), Int(nuNota)}});
  const QDate dt = con.first().value(QStringLiteral("DTCONTRATO")).toDate();
  const QDate hoje = os::ToQDate(dm.DataServidor());
  int importados = 0;
  if (!grupos.isEmpty()) {
    // The order is bound only while it is free or already this contract's:
    // of two contracts importing it at once, one wins.
    if (c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMCONTRATO = :C WHERE NUNOTA = :N"
                                 " AND (NUMCONTRATO IS NULL OR NUMCONTRATO = 0 OR NUMCONTRATO = :C)"),
                  bc + Binds{{QStringLiteral("N"), Int(nuNota)}}) != 1)
      throw Exception(TP("Este pedido já está ligado a outro contrato."));
  }
  for (const QVariantMap& g : grupos) {
    const qint64 prod = g.value(QStringLiteral("CODPROD")).toLongLong();
    const QString tipo = g.value(QStringLiteral("TIPPROD")).toString().trimmed();
    QString limitante = QStringLiteral("N");
    QString sit;
    if (tipos && g.value(QStringLiteral("USOPROD")).toString().trimmed() == QLatin1String("D") &&
        tipo != QLatin1String("Ser-Contrato"))
      limitante = QStringLiteral("S");
    if (tipos && tipo == QLatin1String("Equipamento")) sit = TDmTCS(dm).SituacaoPelaOcorrencia(contrato, prod, hoje);
    if (sit.isEmpty()) sit = QStringLiteral("A");
    const Binds bp = bc + Binds{{QStringLiteral("P"), Int(prod)}};
    c.ExecSQL(QStringLiteral("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, QTDEPREVISTA, IMPRNOTA, LIMITANTE, SITPROD, NUMUSUARIOS)"
                             " VALUES (:C, :P, :Q, 'S', :L, :S, 1)"),
              bp + Binds{{QStringLiteral("Q"), conv::NumDe(Q4(g.value(QStringLiteral("QTDNEG"))))},
                         {QStringLiteral("L"), conv::Txt(limitante)},
                         {QStringLiteral("S"), conv::Txt(sit)}});
    const num::Decimal valor = Q4(g.value(QStringLiteral("VLRTOT"))) - Q4(g.value(QStringLiteral("VLRDESC")));
    c.ExecSQL(QStringLiteral("INSERT INTO TCSPRE (NUMCONTRATO, CODPROD, REFERENCIA, VALOR) VALUES (:C, :P, :R, :V)"),
              bp + Binds{{QStringLiteral("R"), DtP(dt)}, {QStringLiteral("V"), conv::NumDe(valor)}});
    if (tipos && tipo == QLatin1String("Equipamento"))
      c.ExecSQL(QStringLiteral("INSERT INTO TCSOCC (NUMCONTRATO, CODPROD, DTOCOR, CODUSU, CODPARC, CODCONTATO, CODOCOR, DESCRICAO,"
                               " NUMUSUARIOS) VALUES (:C, :P, :D, :U, :PARC, :CT, :O, 'Equipamento', 0)"),
                bp + Binds{{QStringLiteral("D"), MomentoP(hoje.startOfDay())},
                           {QStringLiteral("U"), Int(dm.CodUsuLogado)},
                           {QStringLiteral("PARC"), Int(con.first().value(QStringLiteral("CODPARC")).toLongLong())},
                           {QStringLiteral("CT"), Int(con.first().value(QStringLiteral("CODCONTATO")).toLongLong())},
                           {QStringLiteral("O"), Int(susEquipCom)}});
    ++importados;
  }
  if (importados > 0)
    c.ExecSQL(QStringLiteral("UPDATE TCSCON SET NUNOTA = :N WHERE NUMCONTRATO = :C"), bc + Binds{{QStringLiteral("N"), Int(nuNota)}});
  tr.Commit();
  return importados;
}

void ChecaProdutoNoPedido(db::Connection& c, qint64 contrato, qint64 produto) {
  const QList<QVariantMap> con = conv::Linhas(
      c, QStringLiteral("SELECT CODPARC, DTCONTRATO FROM TCSCON WHERE NUMCONTRATO = :C"), {{QStringLiteral("C"), Int(contrato)}}, true);
  if (con.isEmpty()) return;
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
                                   " WHERE CAB.CODPARC = :P AND CAB.TIPMOV = 'P' AND CAB.STATUSNOTA = 'L'"
                                   " AND CAB.NUMCONTRATO = :C AND CAB.DTNEG >= :DESDE AND ITE.CODPROD = :PROD"),
                    {{QStringLiteral("P"), Int(con.first().value(QStringLiteral("CODPARC")).toLongLong())},
                     {QStringLiteral("C"), Int(contrato)},
                     {QStringLiteral("DESDE"), DtP(con.first().value(QStringLiteral("DTCONTRATO")).toDate().addDays(-180))},
                     {QStringLiteral("PROD"), Int(produto)}})
          .toLongLong() == 0)
    throw Exception(TP("Não encontramos pedido deste parceiro com este serviço."));
}

// ---- closing plan ----------------------------------------------------------------------

bool ContratoLiberado(db::Connection& c, qint64 contrato) {
  return c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :C AND TABELA = 'TCSCON' AND EVENTO = 20"
                                      " AND VLRLIBERADO > 0 AND DHLIB IS NOT NULL AND COALESCE(REPROVADO, 'N') <> 'S'"),
                       {{QStringLiteral("C"), Int(contrato)}})
             .toLongLong() > 0;
}

QList<qint64> GeraPedidosCompra(TDmTSI& dm, qint64 contrato, qint64 grupo, const QList<qint64>& produtos, qint64 local) {
  db::Connection& c = dm.dba;
  ChecaLiberacao(dm, contrato);
  const TCabecalho h =
      PreparaNota(dm, contrato, dm.ParamInteiro(QStringLiteral("TOPCONPEDCOM")), dm.ParamInteiro(QStringLiteral("TPVCONPEDCOM")));
  const Binds bg = {{QStringLiteral("C"), Int(contrato)}, {QStringLiteral("G"), Int(grupo)}};
  db::Transaction tr(c);
  const QList<QVariantMap> con =
      conv::Linhas(c, QStringLiteral("SELECT CODCENCUS FROM TCSCON WHERE NUMCONTRATO = :C"), {{QStringLiteral("C"), Int(contrato)}}, true);
  const qint64 qtdParc =
      c.SelectValue(QStringLiteral("SELECT QTDPARC FROM TCSCGR WHERE NUMCONTRATO = :C AND GRUPO = :G"), bg).toLongLong();
  // The group's rows are locked and read again: a second run at the same
  // time waits, then finds them ordered.
  QList<QVariantMap> linhas;
  for (qint64 p : produtos) {
    const QList<QVariantMap> l = conv::Linhas(
        c, QStringLiteral("SELECT * FROM TCSCPR WHERE NUMCONTRATO = :C AND GRUPO = :G AND CODPROD = :P") + c.GetDialect().RowLockSql(),
        bg + Binds{{QStringLiteral("P"), Int(p)}}, true);
    if (!l.isEmpty()) linhas << l.first();
  }
  const QVariant dtSite = c.SelectValue(
      QStringLiteral("SELECT MIN(DTPREVINST) FROM TCSCPA WHERE NUMCONTRATO = :C AND GRUPO = :G"), bg);
  const num::Decimal parc = num::Decimal::Inteiro(qtdParc);
  QList<qint64> notas;
  while (!linhas.isEmpty()) {
    const QVariantMap primeira = linhas.first();
    const qint64 forn = primeira.value(QStringLiteral("CODFORN")).toLongLong();
    TNota n;
    n.CodParc = forn;
    n.CodCenCus = con.value(0).value(QStringLiteral("CODCENCUS")).toLongLong();
    n.DtVal = primeira.value(QStringLiteral("DTPREVINST")).toDate();
    if (!n.DtVal.isValid()) n.DtVal = dtSite.toDate();
    if (!n.DtVal.isValid()) throw Exception(TP("Data Prevista para Instalação deve ser informada."));
    QStringList obs;
    if (!conv::Nulo(primeira.value(QStringLiteral("DTCOTACAO"))))
      obs << TP("Dt.Cotação: ") + primeira.value(QStringLiteral("DTCOTACAO")).toDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (Q4(primeira.value(QStringLiteral("VLRCOTACAO"))) != num::Decimal())
      obs << TP("Vlr.Cotação: ") + Q4(primeira.value(QStringLiteral("VLRCOTACAO"))).TextoRegional(2);
    n.Observacao = obs.join(QLatin1Char(' '));
    notas << GravaPedido(dm, h, n, [&](qint64, num::Decimal& total) {
      QList<criaNota::Colunas> itens;
      int seq = 0;
      for (int i = static_cast<int>(linhas.size()) - 1; i >= 0; --i) {
        const QVariantMap& r = linhas.at(i);
        const num::Decimal pedido = Q4(r.value(QStringLiteral("QTDPED")));
        const num::Decimal maximo = Q4(r.value(QStringLiteral("QTDNEG"))).Vezes(parc).Arredonda(4);
        const qint64 prod = r.value(QStringLiteral("CODPROD")).toLongLong();
        if (pedido == maximo) throw Exception(TP("Produto ") + QString::number(prod) + TP(" já foi totalmente pedido."));
        if (r.value(QStringLiteral("CODFORN")).toLongLong() != forn) continue;
        const num::Decimal pedir = Q4(r.value(QStringLiteral("QTDPEDIR")));
        const num::Decimal qtd = pedir != num::Decimal() ? pedir : maximo - pedido;
        if ((pedido + qtd).Arredonda(4) > maximo) throw Exception(TP("Quantidade inválida!"));
        itens << ColunasItem(dm, h, ++seq, prod, qtd, Q4(r.value(QStringLiteral("VALOR"))), local, total);
        c.ExecSQL(QStringLiteral("UPDATE TCSCPR SET QTDPED = :Q, QTDPEDIR = 0 WHERE NUMCONTRATO = :C AND GRUPO = :G AND CODPROD = :P"),
                  bg + Binds{{QStringLiteral("Q"), conv::NumDe(pedido + qtd)}, {QStringLiteral("P"), Int(prod)}});
        linhas.removeAt(i);
      }
      return itens;
    });
  }
  tr.Commit();
  return notas;
}

QList<qint64> GeraPedidosEntrega(TDmTSI& dm, qint64 contrato, qint64 grupo, const QList<qint64>& sequencias, qint64 local) {
  db::Connection& c = dm.dba;
  ChecaLiberacao(dm, contrato);
  const QList<QVariantMap> con = conv::Linhas(
      c, QStringLiteral("SELECT CODNAT, CODCENCUS, CODTIPVENDA, NUMCONTRATOORIGEM FROM TCSCON WHERE NUMCONTRATO = :C"),
      {{QStringLiteral("C"), Int(contrato)}}, true);
  const QVariantMap k = con.value(0);
  const TCabecalho h = PreparaNota(dm, contrato, dm.ParamInteiro(QStringLiteral("TOPCONPEDVEN")),
                                   k.value(QStringLiteral("CODTIPVENDA")).toLongLong());
  const Binds bg = {{QStringLiteral("C"), Int(contrato)}, {QStringLiteral("G"), Int(grupo)}};
  const qint64 parcOrigem =
      c.SelectValue(QStringLiteral("SELECT CODPARC FROM TCSCON WHERE NUMCONTRATO = :O"),
                    {{QStringLiteral("O"), Int(k.value(QStringLiteral("NUMCONTRATOORIGEM")).toLongLong())}})
          .toLongLong();
  db::Transaction tr(c);
  const qint64 qtdParc =
      c.SelectValue(QStringLiteral("SELECT QTDPARC FROM TCSCGR WHERE NUMCONTRATO = :C AND GRUPO = :G"), bg).toLongLong();
  const num::Decimal parc = num::Decimal::Inteiro(qtdParc);
  QList<qint64> notas;
  for (int s = static_cast<int>(sequencias.size()) - 1; s >= 0; --s) {
    const QList<QVariantMap> site = conv::Linhas(c, QStringLiteral("SELECT * FROM TCSCPA WHERE NUMCONTRATO = :C AND SEQUENCIA = :S"),
                                                 {{QStringLiteral("C"), Int(contrato)}, {QStringLiteral("S"), Int(sequencias.at(s))}}, true);
    if (site.isEmpty()) continue;
    const QVariantMap& st = site.first();
    TNota n;
    n.CodParcDest = st.value(QStringLiteral("CODPARC")).toLongLong();
    n.CodParc = parcOrigem != 0 ? parcOrigem : n.CodParcDest;
    QStringList obs;
    if (!st.value(QStringLiteral("CONTATO")).toString().trimmed().isEmpty())
      obs << QStringLiteral("Contato: ") + st.value(QStringLiteral("CONTATO")).toString().trimmed() + QLatin1Char(' ') +
                 st.value(QStringLiteral("TELEFONE")).toString().trimmed();
    for (const char* o : {"OBS1", "OBS2", "OBS3", "OBS4"})
      if (!st.value(QLatin1String(o)).toString().trimmed().isEmpty()) obs << st.value(QLatin1String(o)).toString().trimmed();
    n.Observacao = obs.join(QStringLiteral("\r\n"));
    n.DtVal = st.value(QStringLiteral("DTPREVINST")).toDate();
    n.CodNat = k.value(QStringLiteral("CODNAT")).toLongLong();
    n.CodCenCus = k.value(QStringLiteral("CODCENCUS")).toLongLong();
    n.CodProj = st.value(QStringLiteral("CODPROJ")).toLongLong();
    // The release request and the group's rows locked and read once the
    // header stands, as the order's lines are worked out.
    notas << GravaPedido(dm, h, n, [&](qint64 nuNota, num::Decimal& total) {
      if (h.ExigeLib == QLatin1String("S"))
        c.ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, SEQCASCATA, NUCLL, CODUSUSOLICIT, DHSOLICIT,"
                                 " VLRLIMITE, VLRATUAL) VALUES (:N, 'TGFCAB', 18, 0, 0, 0, :U, :D, 1, 1)"),
                  {{QStringLiteral("N"), Int(nuNota)},
                   {QStringLiteral("U"), Int(dm.CodUsuLogado)},
                   {QStringLiteral("D"), MomentoP(os::ToQDateTime(dm.DataHoraServidor()))}});
      const QList<QVariantMap> produtos = conv::Linhas(
          c, QStringLiteral("SELECT * FROM TCSCPR WHERE NUMCONTRATO = :C AND GRUPO = :G ORDER BY CODPROD") + c.GetDialect().RowLockSql(),
          bg);
      QList<criaNota::Colunas> itens;
      int seq = 0;
      for (const QVariantMap& r : produtos) {
        const qint64 prod = r.value(QStringLiteral("CODPROD")).toLongLong();
        const num::Decimal maximo = Q4(r.value(QStringLiteral("QTDNEG"))).Vezes(parc).Arredonda(4);
        const num::Decimal entregue = Q4(r.value(QStringLiteral("QTDPEDVDA")));
        const num::Decimal comprado = Q4(r.value(QStringLiteral("QTDPED")));
        if (comprado == num::Decimal())
          throw Exception(TP("Produto: %1. Para Pedir Entrega, o produto já deve ter sido pedido p/Compra.").arg(prod));
        const num::Decimal pedir = Q4(r.value(QStringLiteral("QTDPEDIR")));
        num::Decimal qtd = pedir != num::Decimal() ? pedir : maximo - entregue;
        // Never more than remains (what the site run before this one took).
        if (qtd > maximo - entregue) qtd = maximo - entregue;
        itens << ColunasItem(dm, h, ++seq, prod, qtd, Q4(r.value(QStringLiteral("VALOR"))), local, total);
        c.ExecSQL(QStringLiteral("UPDATE TCSCPR SET QTDPEDVDA = :Q WHERE NUMCONTRATO = :C AND GRUPO = :G AND CODPROD = :P"),
                  bg + Binds{{QStringLiteral("Q"), conv::NumDe(entregue + qtd)}, {QStringLiteral("P"), Int(prod)}});
      }
      return itens;
    });
  }
  c.ExecSQL(QStringLiteral("UPDATE TCSCPR SET QTDPEDIR = 0 WHERE NUMCONTRATO = :C AND GRUPO = :G"), bg);
  tr.Commit();
  return notas;
}

int ColaProdutos(TDmTSI& dm, qint64 contrato, qint64 grupo, const QList<QPair<qint64, qint64>>& grupoProduto) {
  if (grupoProduto.isEmpty()) throw Exception(TP("Não existem linhas copiadas."));
  db::Connection& c = dm.dba;
  db::Transaction tr(c);
  int coladas = 0;
  for (const auto& [g, p] : grupoProduto) {
    if (g == grupo) continue;
    const Binds b = {{QStringLiteral("C"), Int(contrato)}, {QStringLiteral("G"), Int(grupo)}, {QStringLiteral("O"), Int(g)},
                     {QStringLiteral("P"), Int(p)}};
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCSCPR WHERE NUMCONTRATO = :C AND GRUPO = :G AND CODPROD = :P"), b)
            .toLongLong() > 0)
      continue;
    // Quantities ordered and delivered belong to the copied row's group:
    // the pasted row starts with none.
    coladas += c.ExecSQL(
        QStringLiteral("INSERT INTO TCSCPR (NUMCONTRATO, GRUPO, CODPROD, CODFORN, QTDNEG, QTDPED, QTDPEDVDA, QTDPEDIR, DTPREVINST,"
                       " VALOR, DTCOTACAO, VLRCOTACAO, PRINCIPAL, IMPNOTA, IMPOS)"
                       " SELECT NUMCONTRATO, :G, CODPROD, CODFORN, QTDNEG, 0, 0, 0, DTPREVINST, VALOR, DTCOTACAO, VLRCOTACAO,"
                       " PRINCIPAL, IMPNOTA, IMPOS FROM TCSCPR WHERE NUMCONTRATO = :C AND GRUPO = :O AND CODPROD = :P"),
        b);
  }
  tr.Commit();
  return coladas;
}

}  // namespace contratos
