// Rows that hang on an origin note and follow it into a new note (TGFCCM,
// transport and discount detail, serial numbers, asset links), kit parent
// totals, the raw material of production orders, warehouse volumes, returns
// priced at the average of their origin notes and the flexible-price test.
// Every copy is a bound INSERT ... SELECT; a failure propagates to the
// billing, which gives the note back.
#include <cmath>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {

db::Field& F(db::DataSet& ds, const char* nome) { return ds.FieldByName(QString::fromLatin1(nome)); }
QString Txt(db::DataSet& ds, const char* nome) { return F(ds, nome).AsString().trimmed(); }
qint64 Int(db::DataSet& ds, const char* nome) { return F(ds, nome).AsInteger(); }
double Num(db::DataSet& ds, const char* nome) { return F(ds, nome).AsFloat(); }
db::BoundValue BInt(qint64 v) { return db::BoundValue{v, db::FieldType::Integer}; }
db::BoundValue BNum(double v) { return db::BoundValue{v, db::FieldType::Float}; }
db::BoundValue BTxt(const QString& v) { return db::BoundValue{v, db::FieldType::String}; }
db::BoundValue BDataHora(TDateTime v) { return db::BoundValue{os::ToQDateTime(v), db::FieldType::DateTime}; }

// The column names of a table as the database gives them (no row read).
QStringList ColunasTabela(db::Connection& c, const QString& tabela) {
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT * FROM ") + tabela + QStringLiteral(" WHERE 1 = 0")};
  q.Open();
  QStringList r;
  for (const QString& n : q.FieldNames()) r << n.toUpper();
  return r;
}

}  // namespace

// ---- statement copies ------------------------------------------------------------------

void TdmFaturamento::CopiaTGFCCM(qint64 nuNota) { CopiaTGFCCM(NuNotaOrigemAtual, nuNota); }

void TdmFaturamento::CopiaTGFCCM(qint64 nuNotaOrig, qint64 nuNotaNova) {
  db::Connection& c = Dm().dba;
  // Every column in its order, NUNOTA taking the new note (names from the
  // catalogue, values bound).
  const QStringList colunas = ColunasTabela(c, QStringLiteral("TGFCCM"));
  QStringList valores;
  for (const QString& n : colunas) valores << (n == QLatin1String("NUNOTA") ? QStringLiteral(":NOVA") : n);
  c.ExecSQL(QStringLiteral("INSERT INTO TGFCCM (") + colunas.join(QStringLiteral(", ")) + QStringLiteral(") SELECT ") +
                valores.join(QStringLiteral(", ")) + QStringLiteral(" FROM TGFCCM WHERE NUNOTA = :ORIGEM"),
            {{QStringLiteral("NOVA"), BInt(nuNotaNova)}, {QStringLiteral("ORIGEM"), BInt(nuNotaOrig)}});
}

void TdmFaturamento::CopiaTGFNCE(qint64 nuNota) { CopiaTGFNCE(NuNotaOrigemAtual, nuNota); }

void TdmFaturamento::CopiaTGFNCE(qint64 nuNotaOrig, qint64 nuNotaNova) {
  Dm().dba.ExecSQL(QStringLiteral("INSERT INTO TGFNCE (NUNOTA, SEQUENCIA, TIPO, TIPOTRANSP, CODPARC, CGC_CPF, INSCESTAD,"
                                  " CODMUNFIS)"
                                  " SELECT :NOVA, SEQUENCIA, TIPO, TIPOTRANSP, CODPARC, CGC_CPF, INSCESTAD, CODMUNFIS"
                                  " FROM TGFNCE WHERE NUNOTA = :ORIGEM"),
                   {{QStringLiteral("NOVA"), BInt(nuNotaNova)}, {QStringLiteral("ORIGEM"), BInt(nuNotaOrig)}});
}

void TdmFaturamento::CopiaDescontosNota(qint64 nuNota) { CopiaDescontosNota(NuNotaOrigemAtual, nuNota); }

void TdmFaturamento::CopiaDescontosNota(qint64 nuNotaOrig, qint64 nuNotaNova) {
  Dm().dba.ExecSQL(QStringLiteral("INSERT INTO TGFNDP (NUNOTA, SEQUENCIA, CODTIPDESC, BASEDESC, PERCDESC, VLRDESC, ORDEM)"
                                  " SELECT :NOVA, SEQUENCIA, CODTIPDESC, BASEDESC, PERCDESC, VLRDESC, ORDEM"
                                  " FROM TGFNDP WHERE NUNOTA = :ORIGEM"),
                   {{QStringLiteral("NOVA"), BInt(nuNotaNova)}, {QStringLiteral("ORIGEM"), BInt(nuNotaOrig)}});
}

// ---- serial numbers and assets ---------------------------------------------------------

void TdmFaturamento::CopiaSeries(const QString& tipMov, qint64 nuNotaNova, int sequenciaOrig, qint64 nuNotaOrig,
                                 int sequenciaNova) {
  TDmTSI& dm = Dm();
  const TDateTime momento = DataReferencia != 0 ? DataReferencia : dm.DataHoraServidor();
  auto copia = [&](int sequencia) {
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFSER (NUNOTA, CODPROD, SEQUENCIA, SERIE, ATUALESTOQUE, CODUSU, DTALTER,"
                                  " DTVEICULA, SMARTCARD)"
                                  " SELECT :NOVA, CODPROD, :SEQNOVA, SERIE, 0, :CODUSU, :DTALTER, DTVEICULA, SMARTCARD"
                                  " FROM TGFSER WHERE NUNOTA = :ORIGEM AND SEQUENCIA = :SEQORIG"),
                   {{QStringLiteral("NOVA"), BInt(nuNotaNova)},
                    {QStringLiteral("SEQNOVA"), BInt(sequencia)},
                    {QStringLiteral("CODUSU"), BInt(dm.CodUsuLogado)},
                    {QStringLiteral("DTALTER"), BDataHora(momento)},
                    {QStringLiteral("ORIGEM"), BInt(nuNotaOrig)},
                    {QStringLiteral("SEQORIG"), BInt(sequenciaOrig)}});
  };
  copia(sequenciaNova);
  if (tipMov.trimmed() == QLatin1String("T")) copia(-sequenciaNova);
}

int TdmFaturamento::UltimaOrdemBem(qint64 nuNota, int sequencia, int codProd) {
  return Dm()
      .dba
      .SelectValue(QStringLiteral("SELECT COALESCE(MAX(ORDEM), 0) FROM TCIIBE"
                                  " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND CODPROD = :CODPROD"),
                   {{QStringLiteral("NUNOTA"), BInt(nuNota)},
                    {QStringLiteral("SEQUENCIA"), BInt(sequencia)},
                    {QStringLiteral("CODPROD"), BInt(codProd)}})
      .toInt();
}

void TdmFaturamento::CopiaBensItem(qint64 nuNotaNova, int sequenciaNova, const QString& atualBem, int codProdOrig,
                                   int sequenciaOrig, qint64 nuNotaOrig, int codProdNovo) {
  if (codProdOrig != codProdNovo) return;
  db::Connection& c = Dm().dba;
  db::Query bens(nullptr, &c);
  bens.SQL = {QStringLiteral("SELECT CODBEM, TIPMOVBEMSPED FROM TCIIBE"),
              QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND CODPROD = :CODPROD"),
              QStringLiteral("ORDER BY ORDEM, CODBEM")};
  bens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNotaOrig);
  bens.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequenciaOrig);
  bens.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProdOrig);
  bens.Open();
  for (bens.First(); !bens.Eof(); bens.Next()) {
    const int ordem = UltimaOrdemBem(nuNotaNova, sequenciaNova, codProdNovo) + 1;
    c.ExecSQL(QStringLiteral("INSERT INTO TCIIBE (NUNOTA, SEQUENCIA, CODPROD, CODBEM, ORDEM, TIPMOVBEMSPED, ATUALBEM)"
                             " VALUES (:NUNOTA, :SEQUENCIA, :CODPROD, :CODBEM, :ORDEM, :TIPMOVBEMSPED, :ATUALBEM)"),
              {{QStringLiteral("NUNOTA"), BInt(nuNotaNova)},
               {QStringLiteral("SEQUENCIA"), BInt(sequenciaNova)},
               {QStringLiteral("CODPROD"), BInt(codProdNovo)},
               {QStringLiteral("CODBEM"), BTxt(F(bens, "CODBEM").AsString())},
               {QStringLiteral("ORDEM"), BInt(ordem)},
               {QStringLiteral("TIPMOVBEMSPED"), BTxt(Txt(bens, "TIPMOVBEMSPED"))},
               {QStringLiteral("ATUALBEM"), BTxt(atualBem)}});
  }
}

void TdmFaturamento::LigaBensNota(qint64 nuNotaNova, const QString& statusNota, const QList<QPair<QString, int>>& mapa) {
  db::Connection& c = Dm().dba;
  auto novaSequencia = [&mapa](const QString& chave, int& seq) {
    for (const auto& [k, v] : mapa)
      if (k == chave) {
        seq = v;
        return true;
      }
    return false;
  };
  for (const auto& [chave, seqNova] : mapa) {
    const QStringList partes = chave.split(QLatin1Char('|'));
    if (partes.size() != 2) continue;
    bool ok1 = false, ok2 = false;
    const qint64 notaOrig = partes.at(0).trimmed().toLongLong(&ok1);
    const int seqOrig = partes.at(1).trimmed().toInt(&ok2);
    if (!ok1 || !ok2) continue;
    const QList<QPair<QString, db::BoundValue>> chaveOrig{{QStringLiteral("NUNOTA"), BInt(notaOrig)},
                                                          {QStringLiteral("SEQUENCIA"), BInt(seqOrig)}};
    const QString uso =
        c.SelectValue(QStringLiteral("SELECT USOPROD FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                      chaveOrig)
            .toString()
            .trimmed();
    if (uso != QLatin1String("D")) continue;
    if (!c.SelectValue(QStringLiteral("SELECT 1 FROM TCIIBE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"), chaveOrig)
             .isValid())
      continue;
    const QVariant pai = c.SelectValue(QStringLiteral("SELECT SEQUENCIAORIG FROM TGFVAR WHERE NUNOTA = :NUNOTA"
                                                      " AND SEQUENCIA = :SEQUENCIA AND NUNOTAORIG = NUNOTA"),
                                       chaveOrig);
    if (!pai.isValid() || pai.isNull()) continue;
    int seqPaiNova = 0;
    if (!novaSequencia(QStringLiteral("%1|%2").arg(notaOrig).arg(pai.toLongLong()), seqPaiNova)) continue;
    c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"
                             " ORDEMPROD, STATUSNOTA)"
                             " VALUES (:NUNOTA, :SEQUENCIA, :NUNOTA, :SEQPAI, 0, NULL, NULL, :STATUSNOTA)"),
              {{QStringLiteral("NUNOTA"), BInt(nuNotaNova)},
               {QStringLiteral("SEQUENCIA"), BInt(seqNova)},
               {QStringLiteral("SEQPAI"), BInt(seqPaiNova)},
               {QStringLiteral("STATUSNOTA"), BTxt(statusNota)}});
  }
}

// ---- raw material of production orders -------------------------------------------------

bool TdmFaturamento::IncluiMateriaPrimaOP(qint64 pedido, int seqPedido) {
  db::Connection& c = Dm().dba;
  db::Query& ite = *queTGFITE;
  db::Query& soma = *queSomaITE;
  db::Query mp(nullptr, &c);
  mp.SQL = {QStringLiteral("SELECT CI.CODPROD, CI.QTDNEG AS QTDCOMP, PI.QTDNEG AS QTDPROD"),
            QStringLiteral("FROM TGFVAR V, TGFITE PI, TGFPRO P, TGFVAR K, TGFITE CI"),
            QStringLiteral("WHERE V.NUNOTAORIG = :PEDIDO AND V.SEQUENCIAORIG = :SEQPEDIDO AND V.NUNOTA <> V.NUNOTAORIG"),
            QStringLiteral("AND PI.NUNOTA = V.NUNOTA AND PI.SEQUENCIA = V.SEQUENCIA AND PI.CODPROD = :CODPROD"),
            QStringLiteral("AND P.CODPROD = PI.CODPROD AND P.DIMENSOES = 'S' AND PI.QTDNEG <> 0"),
            QStringLiteral("AND K.NUNOTA = PI.NUNOTA AND K.NUNOTAORIG = PI.NUNOTA AND K.SEQUENCIAORIG = PI.SEQUENCIA"),
            QStringLiteral("AND K.SEQUENCIA <> PI.SEQUENCIA"),
            QStringLiteral("AND CI.NUNOTA = K.NUNOTA AND CI.SEQUENCIA = K.SEQUENCIA AND CI.CODVOL = 'KG'"),
            QStringLiteral("ORDER BY CI.SEQUENCIA")};
  mp.ParamByName(QStringLiteral("PEDIDO")).SetAsInteger(pedido >= 0 ? pedido : Int(soma, "NUNOTA"));
  mp.ParamByName(QStringLiteral("SEQPEDIDO")).SetAsInteger(seqPedido >= 0 ? seqPedido : Int(soma, "SEQUENCIA"));
  mp.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(Int(ite, "CODPROD"));
  mp.Open();
  if (mp.RecordCount() == 0) return false;
  const double qtdProd = Num(mp, "QTDPROD");
  if (qtdProd == 0) return false;
  const double proporcao = Num(mp, "QTDCOMP") / qtdProd;

  // A copy of the new item with the overrides of a raw-material line.
  const qint64 nuNota = Int(ite, "NUNOTA");
  const int sequencia = ++ContadorItens;
  const QList<QPair<QString, db::BoundValue>> trocas{
      {QStringLiteral("SEQUENCIA"), BInt(sequencia)},
      {QStringLiteral("CODPROD"), BInt(Int(mp, "CODPROD"))},
      {QStringLiteral("QTDNEG"), BNum(proporcao * Num(ite, "QTDNEG"))},
      {QStringLiteral("CODVOL"), BTxt(QStringLiteral("KG"))},
      {QStringLiteral("USOPROD"), BTxt(QStringLiteral("D"))},
      {QStringLiteral("ATUALESTOQUE"), BInt(0)},
      {QStringLiteral("BASEIPI"), BNum(0)},
      {QStringLiteral("VLRIPI"), BNum(0)},
      {QStringLiteral("QTDWMS"), BNum(0)},
      {QStringLiteral("QTDFIXADA"), BNum(0)},
      {QStringLiteral("QTDENTREGUE"), BNum(0)},
      {QStringLiteral("QTDCONFERIDA"), BNum(0)}};
  const QStringList colunas = ColunasTabela(c, QStringLiteral("TGFITE"));
  QStringList valores;
  QList<QPair<QString, db::BoundValue>> binds;
  for (const QString& n : colunas) {
    QString v = n;
    for (const auto& [nome, valor] : trocas)
      if (nome == n) {
        v = QLatin1Char(':') + nome;
        binds.append({nome, valor});
      }
    valores << v;
  }
  binds.append({QStringLiteral("XNUNOTA"), BInt(nuNota)});
  binds.append({QStringLiteral("XSEQUENCIA"), BInt(Int(ite, "SEQUENCIA"))});
  c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (") + colunas.join(QStringLiteral(", ")) + QStringLiteral(") SELECT ") +
                valores.join(QStringLiteral(", ")) +
                QStringLiteral(" FROM TGFITE WHERE NUNOTA = :XNUNOTA AND SEQUENCIA = :XSEQUENCIA"),
            binds);
  return true;
}

// ---- kit parents -----------------------------------------------------------------------

void TdmFaturamento::TotalizaItensPai(qint64 nuNota) {
  db::Connection& c = Dm().dba;
  db::Query pais(nullptr, &c);
  pais.SQL = {QStringLiteral("SELECT V.SEQUENCIAORIG AS PAI, P.VLRTOT AS VLRTOTPAI,"),
              QStringLiteral(" SUM(I.VLRTOT) AS VLRTOT, SUM(I.VLRDESC) AS VLRDESC,"),
              QStringLiteral(" SUM(COALESCE(I.VLRCUS, 0) * I.QTDNEG) AS VLRCUS,"),
              QStringLiteral(" SUM(CASE WHEN I.USOPROD = 'S' THEN 0 ELSE I.VLRTOT END) AS VLRTOTSEMSERV"),
              QStringLiteral("FROM TGFVAR V, TGFITE I, TGFITE P"),
              QStringLiteral("WHERE V.NUNOTA = :NUNOTA AND V.NUNOTAORIG = V.NUNOTA AND V.SEQUENCIA <> V.SEQUENCIAORIG"),
              QStringLiteral("AND I.NUNOTA = V.NUNOTA AND I.SEQUENCIA = V.SEQUENCIA"),
              QStringLiteral("AND P.NUNOTA = V.NUNOTA AND P.SEQUENCIA = V.SEQUENCIAORIG"),
              QStringLiteral("GROUP BY V.SEQUENCIAORIG, P.VLRTOT"), QStringLiteral("ORDER BY V.SEQUENCIAORIG")};
  pais.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  pais.Open();
  for (pais.First(); !pais.Eof(); pais.Next()) {
    const double total = Num(pais, "VLRTOT");
    if (Arredonda(Num(pais, "VLRTOTPAI"), 2) == Arredonda(total, 2)) continue;
    const double desconto = Num(pais, "VLRDESC");
    const double semServicos = Num(pais, "VLRTOTSEMSERV");
    // A parent of services only has no base for the percentage: 0.
    const double perc = semServicos != 0 ? Arredonda(desconto / semServicos * 100, 2) : 0.0;
    c.ExecSQL(QStringLiteral("UPDATE TGFITE SET"
                             " VLRUNIT = CASE WHEN QTDNEG <> 0 THEN ROUND(CAST(:TOTAL / QTDNEG AS NUMERIC(18, 6)), 4)"
                             " ELSE VLRUNIT END,"
                             " VLRCUS = :VLRCUS, VLRTOT = :VLRTOT, VLRDESC = :VLRDESC, PERCDESC = :PERCDESC"
                             " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
              {{QStringLiteral("TOTAL"), BNum(total)},
               {QStringLiteral("VLRCUS"), BNum(Num(pais, "VLRCUS"))},
               {QStringLiteral("VLRTOT"), BNum(Arredonda(total, 2))},
               {QStringLiteral("VLRDESC"), BNum(desconto)},
               {QStringLiteral("PERCDESC"), BNum(perc)},
               {QStringLiteral("NUNOTA"), BInt(nuNota)},
               {QStringLiteral("SEQUENCIA"), BInt(Int(pais, "PAI"))}});
  }

  // Kit parents billed without any component leave the note with their
  // links.
  const QVariantList orfaos = c.SelectColumn(
      QStringLiteral("SELECT I.SEQUENCIA FROM TGFITE I, TGFVAR V"
                     " WHERE I.NUNOTA = :NUNOTA AND I.USOPROD <> 'S' AND I.USOPROD <> 'D'"
                     " AND V.NUNOTA = I.NUNOTA AND V.SEQUENCIA = I.SEQUENCIA AND V.NUNOTAORIG <> V.NUNOTA"
                     " AND NOT EXISTS (SELECT 1 FROM TGFVAR F WHERE F.NUNOTA = I.NUNOTA AND F.NUNOTAORIG = I.NUNOTA"
                     " AND F.SEQUENCIAORIG = I.SEQUENCIA AND F.SEQUENCIA <> I.SEQUENCIA)"
                     " AND EXISTS (SELECT 1 FROM TGFVAR K WHERE K.NUNOTA = V.NUNOTAORIG AND K.NUNOTAORIG = K.NUNOTA"
                     " AND K.SEQUENCIAORIG = V.SEQUENCIAORIG AND K.SEQUENCIA <> K.SEQUENCIAORIG)"),
      {{QStringLiteral("NUNOTA"), BInt(nuNota)}});
  for (const QVariant& s : orfaos) {
    const QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("NUNOTA"), BInt(nuNota)},
                                                      {QStringLiteral("SEQUENCIA"), BInt(s.toLongLong())}};
    c.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"), chave);
    c.ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"), chave);
  }
}

// ---- warehouse volumes -----------------------------------------------------------------

void TdmFaturamento::CalculaVolumesWMS(qint64 nuNota) {
  TDmTSI& dm = Dm();
  db::Connection& c = dm.dba;
  const QVariantList pedidos =
      c.SelectColumn(QStringLiteral("SELECT DISTINCT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = :NUNOTA"
                                    " AND NUNOTAORIG <> NUNOTA ORDER BY NUNOTAORIG"),
                     {{QStringLiteral("NUNOTA"), BInt(nuNota)}});
  double totalNota = 0;
  for (const QVariant& p : pedidos) {
    const qint64 pedido = p.toLongLong();
    // The separated quantities not invoiced yet, in volumes per product and
    // reduced unit (a conversion of 0 or none counts as 1).
    db::Query sep(nullptr, &c);
    sep.SQL = {QStringLiteral("SELECT I.CODPROD, PR.CODVOLRES, PR.CONVERVOL, W.QTDWMS"),
               QStringLiteral("FROM TGWITE W, TGWSEP S, TGFITE I, TGFPRO PR"),
               QStringLiteral("WHERE W.NUNOTA = :PEDIDO AND S.NUSEPARACAO = W.NUSEPARACAO AND S.NUMNOTA = 0"),
               QStringLiteral("AND I.NUNOTA = W.NUNOTA AND I.SEQUENCIA = W.SEQNOTA AND PR.CODPROD = I.CODPROD"),
               QStringLiteral("ORDER BY I.CODPROD")};
    sep.ParamByName(QStringLiteral("PEDIDO")).SetAsInteger(pedido);
    sep.Open();
    QList<QPair<QPair<qint64, QString>, double>> volumes;
    for (sep.First(); !sep.Eof(); sep.Next()) {
      QString unid = Txt(sep, "CODVOLRES");
      if (unid.isEmpty()) unid = QStringLiteral("0");
      const double conv = Num(sep, "CONVERVOL");
      const double vol = std::ceil(Num(sep, "QTDWMS") / (conv != 0 ? conv : 1.0) - 1e-9);
      const QPair<qint64, QString> chave{Int(sep, "CODPROD"), unid};
      bool achou = false;
      for (auto& v : volumes)
        if (v.first == chave) {
          v.second += vol;
          achou = true;
        }
      if (!achou) volumes.append({chave, vol});
    }
    for (const auto& [chave, vol] : volumes) {
      const QList<QPair<QString, db::BoundValue>> k{{QStringLiteral("NUNOTA"), BInt(pedido)},
                                                    {QStringLiteral("CODPROD"), BInt(chave.first)},
                                                    {QStringLiteral("CODVOL"), BTxt(chave.second)}};
      c.ExecSQL(QStringLiteral("DELETE FROM TGFVOR WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD AND CODVOL = :CODVOL"
                               " AND DIGITADO = 'N'"),
                k);
      QList<QPair<QString, db::BoundValue>> ins = k;
      ins.append({QStringLiteral("CODUSU"), BInt(dm.CodUsuLogado)});
      ins.append({QStringLiteral("QTDVOL"), BInt(static_cast<qint64>(vol))});
      c.ExecSQL(QStringLiteral("INSERT INTO TGFVOR (NUNOTA, CODUSU, CODVOL, DIGITADO, CODPROD, QTDVOL)"
                               " VALUES (:NUNOTA, :CODUSU, :CODVOL, 'N', :CODPROD, :QTDVOL)"),
                ins);
    }
    const QVariant soma = c.SelectValue(QStringLiteral("SELECT SUM(QTDVOL) FROM TGFVOR WHERE NUNOTA = :NUNOTA"),
                                        {{QStringLiteral("NUNOTA"), BInt(pedido)}});
    if (soma.isNull() || !soma.isValid()) continue;
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET QTDVOL = :QTDVOL WHERE NUNOTA = :NUNOTA"),
              {{QStringLiteral("QTDVOL"), BNum(soma.toDouble())}, {QStringLiteral("NUNOTA"), BInt(pedido)}});
    totalNota += soma.toDouble();
  }
  if (totalNota != 0)
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET QTDVOL = :QTDVOL WHERE NUNOTA = :NUNOTA"),
              {{QStringLiteral("QTDVOL"), BNum(totalNota)}, {QStringLiteral("NUNOTA"), BInt(nuNota)}});
}

// ---- flexible prices -------------------------------------------------------------------

bool TdmFaturamento::TemFlex(qint64 nuNota) {
  return Dm()
      .dba
      .SelectValue(QStringLiteral("SELECT 1 FROM TGFCAB C, TGFTOP T, TGFTPV V, TGFPAR P, TGFVEN E, TGFEMP M"
                                  " WHERE C.NUNOTA = :NUNOTA"
                                  " AND T.CODTIPOPER = C.CODTIPOPER AND T.DHALTER = C.DHTIPOPER"
                                  " AND COALESCE(T.ATUALACDC, 'N') <> 'N'"
                                  " AND V.CODTIPVENDA = C.CODTIPVENDA AND V.DHALTER = C.DHTIPVENDA AND V.FLEX = 'S'"
                                  " AND P.CODPARC = C.CODPARC AND P.FLEX = 'S'"
                                  " AND E.CODVEND = C.CODVEND AND COALESCE(TRIM(E.GRUPORETENCAO), '') <> ''"
                                  " AND M.CODEMP = C.CODEMP AND M.FLEX = 'S'"),
                   {{QStringLiteral("NUNOTA"), BInt(nuNota)}})
      .isValid();
}

// ---- returns priced at the average of their origin notes -------------------------------

void TdmFaturamento::PrecoMediaNotasOrigem() {
  db::Query& cab = *queTGFCAB;
  db::Query& ite = *queTGFITE;
  const QString tipMov = Txt(cab, "TIPMOV");
  QString letra;
  if (tipMov == QLatin1String("D"))
    letra = QStringLiteral("V");
  else if (tipMov == QLatin1String("E"))
    letra = QStringLiteral("C");
  else
    throw Exception(QString::fromUtf8("Usar para preço \"Média das notas de origem\" só pode ser usado com Devolução "
                                      "de Venda ou Devolução de Compra."));
  if (ite.State() == db::DataSetState::Edit || ite.State() == db::DataSetState::Insert) ite.Post();
  const TLigacaoOrigens& l = LigacaoOrigens;
  if (!l.LigaItensPedidos || !l.VerificaAtendimento || !l.ValorAtendido) return;
  const qint64 nuNota = Int(cab, "NUNOTA");
  l.LigaItensPedidos(nuNota, tipMov, Int(cab, "CODPARC"));
  l.VerificaAtendimento(nuNota, letra);
  ite.Close();
  ite.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  ite.Open();
  ite.Last();
  if (ite.RecordCount() == 0) return;
  ite.Edit();
  const double total = Arredonda(l.ValorAtendido(nuNota, static_cast<int>(Int(ite, "SEQUENCIA")), letra), 2);
  const double qtd = Num(ite, "QTDNEG");
  F(ite, "VLRTOT").SetAsFloat(total);
  // A zero quantity has no unit price to average.
  F(ite, "VLRUNIT").SetAsFloat(
      qtd != 0 ? Arredonda(total / qtd, CriarDmProd().DecVlr(static_cast<int>(Int(ite, "CODPROD")))) : 0.0);
  ite.Post();
}
