/*
 * Checks produced pieces by bar code and works out how far the production of each order has come.
 * For the check, the ready pieces are loaded into memory, a reading changes only that memory and
 * queues an entry, and the queue reaches the database when it is confirmed. The per-order counters
 * loaded with the pieces decide when an order is full, so loading must come before reading. The
 * production functions below keep no state: they recount TGFIPR and TGFITE on each call, and their
 * results decide whether the order is approved.
 */
#include "commercial/purchasing/conferenciaPecas.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/os/DateTime.h"

namespace confpecas {

namespace {
namespace conferenciaPecas {

// Turns name and number pairs into binds. The names must match the placeholders written in the
// condition text that travels with them.
conv::Binds Valores(const QList<QPair<QString, qint64>>& v) {
  conv::Binds b;
  for (const auto& p : v) b.append({p.first, conv::Int(p.second)});
  return b;
}

// COALESCE makes an order without items, or whose items hold no QTDPECA, count as 0 instead of
// null.
qint64 PecasDoPedido(TDmTSI& dm, qint64 nuNota) {
  return dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(SUM(QTDPECA), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
      .toLongLong();
}

qint64 ProntasSemPerda(TDmTSI& dm, qint64 nuNota) {
  return dm.dba
      .SelectValue(QStringLiteral("SELECT COUNT(NUNOTA) FROM TGFIPR WHERE NUNOTA = :NUNOTA AND PRONTO = 'S' AND PERDA = 'N'"),
                   conv::Nota(nuNota))
      .toLongLong();
}

}  // namespace conferenciaPecas
}  // namespace

using namespace conferenciaPecas;

TConferenciaPecas::TConferenciaPecas(TDmTSI& dm) : dm_(dm) {
  // The length is read once here. LeAoDigitar needs a value above zero to read on its own; with 0,
  // codes are read through LeAoConfirmar.
  TamCodBarra = static_cast<int>(dm.ParamInteiro(QStringLiteral("TAMCODBARRAIPR")));
}

void TConferenciaPecas::Carrega(const QString& condicao, const QList<QPair<QString, qint64>>& valores) {
  Pecas.clear();
  Contadores.clear();
  Leituras.clear();
  Total = Conferidas = AConferir = 0;
  // The condition is appended after an existing WHERE, so it must begin with AND. The left join
  // keeps pieces nobody has checked yet, which have no user to show.
  const QList<QVariantMap> linhas = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT IPR.CODBARRA, IPR.NUNOTA, IPR.SEQUENCIA, IPR.CONFERENTE, IPR.CONFERIDO, IPR.DTCONF, ITE.CODPROD,"
                     " PRO.DESCRPROD, USU.NOMEUSU FROM TGFIPR IPR JOIN TGFITE ITE ON ITE.NUNOTA = IPR.NUNOTA"
                     " AND ITE.SEQUENCIA = IPR.SEQUENCIA JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " LEFT JOIN TSIUSU USU ON USU.CODUSU = IPR.CONFERENTE WHERE IPR.PRONTO = 'S' ") +
          condicao + QStringLiteral(" ORDER BY IPR.CODBARRA"),
      Valores(valores));
  for (const QVariantMap& l : linhas) {
    TPeca p;
    p.CodBarra = conv::Texto(l, "CODBARRA");
    p.NuNota = conv::Inteiro(l, "NUNOTA");
    p.Sequencia = static_cast<int>(conv::Inteiro(l, "SEQUENCIA"));
    p.Conferido = conv::Texto(l, "CONFERIDO") == QLatin1String("S");
    p.CodProd = static_cast<int>(conv::Inteiro(l, "CODPROD"));
    p.DescrProd = conv::Texto(l, "DESCRPROD");
    p.CodUsu = conv::Inteiro(l, "CONFERENTE");
    p.NomeUsu = conv::Texto(l, "NOMEUSU");
    p.DtConf = l.value(QStringLiteral("DTCONF")).toDateTime();
    Pecas.append(p);
    ++Total;
    if (p.Conferido) ++Conferidas;
    AConferir = Total - Conferidas;
    bool existe = false;
    // The counters are queried once per order, at its first piece in the list. They count the
    // whole order in the database, whatever the condition left out, so they can be larger than the
    // number of pieces listed.
    for (const TContadorPedido& c : Contadores) existe = existe || c.NuNota == p.NuNota;
    if (!existe) {
      TContadorPedido c;
      c.NuNota = p.NuNota;
      c.QtdIte = PecasDoPedido(dm_, p.NuNota);
      c.QtdIpr = dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFIPR WHERE NUNOTA = :NUNOTA AND PRONTO = 'S'"),
                                     conv::Nota(p.NuNota))
                     .toLongLong();
      c.QtdConf = dm_.dba
                      .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFIPR WHERE NUNOTA = :NUNOTA AND PRONTO = 'S'"
                                                  " AND CONFERIDO = 'S'"),
                                   conv::Nota(p.NuNota))
                      .toLongLong();
      Contadores.append(c);
    }
  }
}

TResultadoLeitura TConferenciaPecas::LeAoDigitar(const QString& campo) {
  const QString c = campo.trimmed();
  // An empty result carries neither a reading nor a message, so a half-typed code causes no
  // complaint. With a length of 13, the twelfth character does nothing and the thirteenth triggers
  // the reading.
  if (c.isEmpty() || TamCodBarra <= 0 || c.size() != TamCodBarra) return {};
  return Le(c);
}

TResultadoLeitura TConferenciaPecas::LeAoConfirmar(const QString& campo) {
  const QString c = campo.trimmed();
  if (c.isEmpty()) return {false, QString::fromUtf8("Especifique o Código de Barras da Peça.")};
  // Only shorter codes are refused here. A longer one goes on to the search, which answers whether
  // it exists.
  if (c.size() < TamCodBarra) return {false, QString::fromUtf8("Código de Barras Incorreto.")};
  return Le(c);
}

// Finds the piece among those loaded, refuses it when its order is full or the piece was read
// before, and otherwise marks it, queues the reading and moves the counters. Nothing is written to
// the database until Confirma.
TResultadoLeitura TConferenciaPecas::Le(const QString& codigo) {
  int i = -1;
  for (int k = 0; k < Pecas.size(); ++k)
    if (Pecas.at(k).CodBarra == codigo) i = k;
  if (i < 0) return {false, QString::fromUtf8("Código de Barras não Encontrado.")};
  TPeca& p = Pecas[i];
  TContadorPedido* c = nullptr;
  for (TContadorPedido& k : Contadores)
    if (k.NuNota == p.NuNota) c = &k;
  // The order's limit is tested before the piece's own mark, so a full order gives the order's
  // message even for a piece read before. With 8 pieces called for, the eighth reading brings the
  // notice below and a ninth is refused here.
  if (c && c->QtdConf >= c->QtdIte)
    return {false, QStringLiteral("O Pedido ") + QString::number(p.NuNota) + QString::fromUtf8(" já foi Totalmente Conferido.")};
  if (p.Conferido)
    return {false, QString::fromUtf8("A Peça com o Código de Barras ") + p.CodBarra + QString::fromUtf8(" já foi Conferida.")};
  p.Conferido = true;
  p.CodUsu = dm_.CodUsuLogado;
  p.DtConf = os::ToQDateTime(dm_.DataHoraServidor());
  Leituras.append({p.CodBarra, p.CodUsu, p.DtConf});
  if (AConferir > 0) --AConferir;
  ++Conferidas;
  TResultadoLeitura r{true, QString()};
  if (c) {
    ++c->QtdConf;
    c->Alterado = true;
    if (c->QtdConf == c->QtdIte) r.Mensagem = QStringLiteral("O Pedido ") + QString::number(p.NuNota) + QStringLiteral(" foi Totalmente Conferido.");
  }
  return r;
}

bool TConferenciaPecas::Alterado() const {
  for (const TContadorPedido& c : Contadores)
    if (c.Alterado) return true;
  return false;
}

// Writes the queue kept by Le. The queue and the change marks are cleared after the commit, so a
// failed write leaves the readings waiting and Confirma can be called again.
void TConferenciaPecas::Confirma() {
  db::Transaction t(dm_.dba);
  for (const TLeituraPeca& l : Leituras)
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFIPR SET CONFERIDO = 'S', CONFERENTE = :CONFERENTE, DTCONF = :DTCONF"
                                   " WHERE CODBARRA = :CODBARRA"),
                    {{QStringLiteral("CONFERENTE"), conv::Int(l.CodUsu)},
                     {QStringLiteral("DTCONF"), {l.DtConf, db::FieldType::DateTime}},
                     {QStringLiteral("CODBARRA"), conv::Txt(l.CodBarra)}});
  t.Commit();
  Leituras.clear();
  for (TContadorPedido& c : Contadores) c.Alterado = false;
}

// No database work is needed here, because readings stay in memory until Confirma.
void TConferenciaPecas::Cancela() {
  Leituras.clear();
  for (TContadorPedido& c : Contadores) c.Alterado = false;
}

// ---- the production situation ---------------------------------------------------------

QList<TSituacaoPedido> CarregaSituacao(TDmTSI& dm, const QString& condicao, const QList<QPair<QString, qint64>>& valores) {
  QList<TSituacaoPedido> r;
  // The rows come from TGFIPR, so an order without any piece there does not appear in the result,
  // even when its items call for pieces.
  const QList<QVariantMap> linhas = conv::Linhas(
      dm.dba,
      QStringLiteral("SELECT IPR.NUNOTA, COUNT(*) * 1.0 AS TOTALPECAS,"
                     " SUM(CASE WHEN IPR.PERDA = 'N' AND IPR.PRONTO = 'N' THEN 1 ELSE 0 END) * 1.0 AS TOTALNPRONTA,"
                     " SUM(CASE WHEN IPR.PERDA = 'S' THEN 1 ELSE 0 END) * 1.0 AS TOTALPERDA FROM TGFIPR IPR ") +
          condicao + QStringLiteral(" GROUP BY IPR.NUNOTA ORDER BY IPR.NUNOTA"),
      Valores(valores));
  for (const QVariantMap& l : linhas) {
    TSituacaoPedido s;
    s.NuNota = conv::Inteiro(l, "NUNOTA");
    s.QtdTotal = conv::Numero(l, "TOTALPECAS");
    s.QtdNPronta = conv::Numero(l, "TOTALNPRONTA");
    s.QtdPerda = conv::Numero(l, "TOTALPERDA");
    // What is neither unready nor lost is ready: of 10 pieces with 3 unready and 1 lost, 6 are
    // ready. If the items call for 8, Diferenca becomes 2 and the order is not Pronto.
    s.QtdPronta = s.QtdTotal - s.QtdNPronta - s.QtdPerda;
    s.QtdPeca = PecasDoPedido(dm, s.NuNota);
    s.Diferenca = s.QtdPeca - ProntasSemPerda(dm, s.NuNota);
    s.Pronto = s.Diferenca <= 0;
    r.append(s);
  }
  return r;
}

void AprovaPedido(TDmTSI& dm, qint64 nuNota) {
  // Both sides are counted afresh, and they must be equal. Pronto in the situation also accepts
  // more ready pieces than called for.
  if (ProntasSemPerda(dm, nuNota) != PecasDoPedido(dm, nuNota)) return;
  dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET APROVADO = 'S' WHERE NUNOTA = :NUNOTA AND (APROVADO IS NULL OR APROVADO = 'N')"),
                 conv::Nota(nuNota));
}

TSituacaoPedido MarcaPronto(TDmTSI& dm, const TSituacaoPedido& s, bool pronto) {
  // Tested on the situation passed in, before anything is written. With 6 pieces ready, none
  // unready and 8 called for, there is no piece left to mark that could close the gap of 2.
  if (s.QtdNPronta == 0 && s.Diferenca > 0)
    throw Exception(QString::fromUtf8("Todas as Peças Otimizadas já estão prontas \rporém existem ") + QString::number(s.Diferenca) +
                    QString::fromUtf8(" Peças que ainda não foram\rOtimizadas."));
  db::Transaction t(dm.dba);
  // Must run before AprovaPedido, which counts the ready pieces from this table. Lost pieces keep
  // their PRONTO value.
  dm.dba.ExecSQL(QStringLiteral("UPDATE TGFIPR SET PRONTO = :PRONTO WHERE NUNOTA = :NUNOTA AND PERDA = 'N'"),
                 {{QStringLiteral("PRONTO"), conv::Txt(pronto ? QStringLiteral("S") : QStringLiteral("N"))},
                  {QStringLiteral("NUNOTA"), conv::Int(s.NuNota)}});
  // An order no longer ready is no longer approved.
  if (!pronto)
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET APROVADO = 'N' WHERE NUNOTA = :NUNOTA AND (APROVADO IS NULL OR APROVADO <> 'N')"),
                   conv::Nota(s.NuNota));
  else
    AprovaPedido(dm, s.NuNota);
  t.Commit();
  const QList<TSituacaoPedido> novo =
      CarregaSituacao(dm, QStringLiteral("WHERE IPR.NUNOTA = :NUNOTA0"), {{QStringLiteral("NUNOTA0"), s.NuNota}});
  // The situation passed in is returned unchanged when the order has no pieces to recount.
  return novo.isEmpty() ? s : novo.first();
}

}  // namespace confpecas
