#include "logistics/weighing/dmPesagem.h"

#include <QCoreApplication>
#include <QStringList>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmArm.h"
#include "base/servicos/IDmCancelNota.h"
#include "base/servicos/IDmLaudo.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/notes/criaNota.h"
#include "logistics/storage/notasGeradas.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/ui/Dialogs.h"

namespace dmPesagem {

using conv::Int;
using conv::Txt;
using num::Decimal;

const QString kCancelado = QStringLiteral("Cancelado a pedido do usuário.");
const QString kSaldoInsuficiente =
    QStringLiteral("Não foi possível atender a quantidade pesada com\r\no saldo remanescente nos pedidos de origem.");
constexpr int kMotivoMaximo = 45;
const QString kSufixoEntrada = QStringLiteral(" NF DE ENTRADA");

Decimal PesoDe(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))); }

QString ListaNotas(const QList<qint64>& notas) {
  QStringList l;
  for (const qint64 n : notas) l << QString::number(n);
  return l.isEmpty() ? QStringLiteral("0") : l.join(QLatin1Char(','));
}

}  // namespace dmPesagem

using namespace dmPesagem;

TdmPesagemArmazem::TdmPesagemArmazem(TDmTSI& dm, QObject* dono) : TdmPesagem(dono), dm_(dm) {
  const QString geracao = dm.ParamLista(QStringLiteral("GERACAOROMANEIO")).trimmed();
  GeracaoRomaneio = geracao == QLatin1String("1") ? 1 : geracao == QLatin1String("0") ? 0 : 2;
  ConfirmaRomaneio = dm.ParamLogico(QStringLiteral("CONFROMANEIO")) != QLatin1String("N");
  TopRomaneio = dm.ParamInteiro(QStringLiteral("TOPROMANEIO"));
  CodImpureza = dm.ParamInteiro(QStringLiteral("CODIMPUREZA"));
}

db::Connection& TdmPesagemArmazem::C() const { return dm_.dba; }

bool TdmPesagemArmazem::NotaTemPesagem(qint64 nuNota) {
  return !conv::Quantia(C().SelectValue(QStringLiteral("SELECT SUM(PESOLIQ) FROM TGAPCA WHERE NUNOTADEST = :NUNOTA"),
                                        conv::Nota(nuNota)))
              .Zero();
}

// ---- romaneio ---------------------------------------------------------------------------

qint64 TdmPesagemArmazem::GeraRomaneio(qint64 nuNota, int sequencia, Decimal liquido, Decimal tara, Decimal bruto) {
  if (TopRomaneio == 0) throw Exception(QStringLiteral("Parâmetro TOPROMANEIO deve ser preenchido."));
  const QVariantMap top = notas_geradas::VersaoTOP(C(), TopRomaneio, true);
  if (top.isEmpty() || conv::Texto(top, "TIPMOV") != QLatin1String("N") || conv::Inteiro(top, "ATUALESTMP") != 1)
    throw Exception(QStringLiteral("Não foi encontrado a top de romaneio [ %1 ] ou não está \r\nativa ou não atualiza "
                                   "estoque de matéria-prima( Entrada ).")
                        .arg(TopRomaneio));
  const TDateTime agora = dm_.DataHoraServidor();
  const TDateTime hoje = os::DateOf(agora);
  criaNota::TPedidoNota pedido;
  pedido.Modelo = nuNota;
  pedido.Cabecalho = {
       {QStringLiteral("DTNEG"), conv::Dia(hoje)},
       {QStringLiteral("DTFATUR"), conv::Dia(hoje)},
       {QStringLiteral("DTENTSAI"), conv::Dia(hoje)},
       {QStringLiteral("DTMOV"), conv::Dia(hoje)},
       {QStringLiteral("HRMOV"), Int(HoraToInt(agora))},
       {QStringLiteral("CODTIPOPER"), Int(TopRomaneio)},
       {QStringLiteral("DHTIPOPER"), conv::DataHora(top.value(QStringLiteral("DHALTER")).toDateTime())},
       {QStringLiteral("TIPMOV"), Txt(conv::Texto(top, "TIPMOV"))},
       {QStringLiteral("PENDENTE"), Txt(conv::Texto(top, "PENDENTE").isEmpty() ? QStringLiteral("S") : conv::Texto(top, "PENDENTE"))},
       {QStringLiteral("CODUSU"), Int(dm_.CodUsuLogado)},
       {QStringLiteral("STATUSNOTA"), Txt(QStringLiteral("A"))}};
  const std::optional<double> preco = RegistroDmArm::Instancia().ValorUnitarioArmazenagem(nuNota);
  const Decimal unit = preco ? Decimal::De(*preco).Arredonda(8) : Decimal();
  pedido.ItensCopiados = {{nuNota,
                           QStringLiteral("SEQUENCIA = :SEQ"),
                           {{QStringLiteral("SEQ"), Int(sequencia)}},
                           {{QStringLiteral("SEQUENCIA"), Int(1)},
                            {QStringLiteral("QTDNEG"), conv::NumDe(liquido)},
                            {QStringLiteral("VLRUNIT"), conv::NumDe(unit)},
                            {QStringLiteral("VLRTOT"), conv::NumDe(unit.Vezes(liquido).Arredonda(2))},
                            {QStringLiteral("RESERVA"), Txt(QStringLiteral("N"))},
                            {QStringLiteral("ATUALESTOQUE"), Int(conv::Inteiro(top, "ATUALESTMP"))},
                            {QStringLiteral("STATUSNOTA"), Txt(QStringLiteral("A"))}}}};
  pedido.Origens = {{{QStringLiteral("SEQUENCIA"), Int(1)},
                     {QStringLiteral("NUNOTAORIG"), Int(nuNota)},
                     {QStringLiteral("SEQUENCIAORIG"), Int(sequencia)},
                     {QStringLiteral("STATUSNOTA"), Txt(QStringLiteral("A"))}}};
  // The classification weights and the deposit movement of the romaneio,
  // once its line stands.
  pedido.Vinculos = [&](qint64 nova) {
    RegistroDmLaudo::Instancia().GravaPesosClassificacao(nuNota, nova, bruto, tara);
    RegistraMovimentoDeposito(nova, liquido, hoje);
  };
  pedido.Calcula = true;
  pedido.Confirma = ConfirmaRomaneio;
  return criaNota::CriaNota(dm_, pedido);
}

// The goods the romaneio put into storage under the transport note's
// contract: one deposit movement ('1') by contract, product, depositor,
// place and day, which the contract's kit of services and the storage
// billing read. Deleting the weighing deletes it with the romaneio.
void TdmPesagemArmazem::RegistraMovimentoDeposito(qint64 romaneio, Decimal liquido, TDateTime dia) {
  const QVariantMap r = conv::Linha(
      C(),
      QStringLiteral("SELECT CAB.NUMCONTRATO, CAB.CODPARC, ITE.CODPROD, ITE.CODLOCALORIG FROM TGFCAB CAB JOIN TGFITE ITE"
                     " ON ITE.NUNOTA = CAB.NUNOTA AND ITE.SEQUENCIA = 1 WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(romaneio));
  if (conv::Inteiro(r, "NUMCONTRATO") == 0) return;
  notas_geradas::Insere(C(), QStringLiteral("TGAMOV"),
                        {{QStringLiteral("NUNOTA"), Int(romaneio)},
                         {QStringLiteral("SEQUENCIA"), Int(1)},
                         {QStringLiteral("TIPMOV"), Txt(QStringLiteral("1"))},
                         {QStringLiteral("NUMCONTRATO"), Int(conv::Inteiro(r, "NUMCONTRATO"))},
                         {QStringLiteral("CODPROD"), Int(conv::Inteiro(r, "CODPROD"))},
                         {QStringLiteral("CODPARC"), Int(conv::Inteiro(r, "CODPARC"))},
                         {QStringLiteral("CODLOCAL"), Int(conv::Inteiro(r, "CODLOCALORIG"))},
                         {QStringLiteral("DTNEG"), conv::Dia(dia)},
                         {QStringLiteral("QTD"), conv::NumDe(liquido)}});
}

// ---- impurity ---------------------------------------------------------------------------

Decimal TdmPesagemArmazem::PesoImpureza(qint64 nuNota) {
  if (CodImpureza == 0) throw Exception(QStringLiteral("Parâmetro CODIMPUREZA não está configurado."));
  const QVariantMap l = conv::Linha(
      C(),
      QStringLiteral("SELECT L.PESOBRUTO, L.TARA, R.DESCONTAR FROM TGACLL L JOIN TGACLR R ON R.NUCLL = L.NUCLL"
                     " WHERE L.NUNOTA = :NUNOTA AND R.CODCLC = :CLC ORDER BY L.NUCLL DESC"),
      {{QStringLiteral("NUNOTA"), Int(nuNota)}, {QStringLiteral("CLC"), Int(CodImpureza)}});
  if (l.isEmpty()) return {};
  return (PesoDe(l, "PESOBRUTO") - PesoDe(l, "TARA")).Percentual(PesoDe(l, "DESCONTAR"));
}

qint64 TdmPesagemArmazem::GeraNotaImpureza(qint64 nuNota) {
  const qint64 produto = dm_.ParamInteiro(QStringLiteral("CODPRODIMPUREZA"));
  if (produto == 0) throw Exception(QStringLiteral("Parâmetro CODPRODIMPUREZA não está configurado."));
  const TDateTime agora = dm_.DataHoraServidor();
  const qint64 codTop = dm_.ParamTexto(QStringLiteral("TOPIMPUREZAE")).section(QLatin1Char(','), 0, 0).trimmed().toLongLong();
  const QVariantMap top = notas_geradas::VersaoTOP(C(), codTop, true);
  if (top.isEmpty() || conv::Texto(top, "TIPMOV") != QLatin1String("N") || conv::Inteiro(top, "ATUALESTMP") != 1)
    throw Exception(QStringLiteral("Não foi encontrado a top de Entradas de Impurezas [ %1 ] ou não está ativa.").arg(codTop));
  const Decimal peso = PesoImpureza(nuNota);
  if (peso.Zero()) return 0;
  const notas_geradas::TEfeitoEstoque efeito = notas_geradas::EfeitoEstoque(conv::Texto(top, "ATUALEST"));
  const TDateTime hoje = os::DateOf(agora);
  criaNota::TPedidoNota pedido;
  pedido.Modelo = nuNota;
  pedido.Cabecalho = {
       {QStringLiteral("DTNEG"), conv::Dia(hoje)},
       {QStringLiteral("DTMOV"), conv::Dia(hoje)},
       {QStringLiteral("HRMOV"), Int(HoraToInt(agora))},
       {QStringLiteral("CODTIPOPER"), Int(codTop)},
       {QStringLiteral("DHTIPOPER"), conv::DataHora(top.value(QStringLiteral("DHALTER")).toDateTime())},
       {QStringLiteral("TIPMOV"), Txt(conv::Texto(top, "TIPMOV"))},
       {QStringLiteral("ORDEMCARGA"), Int(0)},
       {QStringLiteral("CODVEICULO"), Int(0)},
       {QStringLiteral("STATUSNOTA"), Txt(QStringLiteral("A"))},
       {QStringLiteral("DTFATUR"), {QVariant(), db::FieldType::Date}},
       {QStringLiteral("DTENTSAI"), {QVariant(), db::FieldType::Date}},
       {QStringLiteral("CODUSU"), Int(dm_.CodUsuLogado)}};
  const QString usoProd =
      C().SelectValue(QStringLiteral("SELECT USOPROD FROM TGFPRO WHERE CODPROD = :P"), {{QStringLiteral("P"), Int(produto)}})
          .toString()
          .trimmed();
  // One item per weighed item, numbered from 1.
  const QList<QVariantMap> itens = conv::Linhas(
      C(), QStringLiteral("SELECT SEQUENCIA, VLRUNIT FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 ORDER BY SEQUENCIA"),
      conv::Nota(nuNota));
  int seq = 0;
  for (const QVariantMap& i : itens) {
    const Decimal unit = PesoDe(i, "VLRUNIT");
    pedido.ItensCopiados.append({nuNota,
                                 QStringLiteral("SEQUENCIA = :SEQ"),
                                 {{QStringLiteral("SEQ"), Int(conv::Inteiro(i, "SEQUENCIA"))}},
                                 {{QStringLiteral("SEQUENCIA"), Int(++seq)},
                                  {QStringLiteral("QTDNEG"), conv::NumDe(peso)},
                                  {QStringLiteral("CODPROD"), Int(produto)},
                                  {QStringLiteral("USOPROD"), Txt(usoProd)},
                                  {QStringLiteral("VLRTOT"), conv::NumDe(unit.Vezes(peso).Arredonda(2))},
                                  {QStringLiteral("STATUSNOTA"), Txt(QStringLiteral("A"))},
                                  {QStringLiteral("ATUALESTOQUE"), Int(efeito.Sinal)},
                                  {QStringLiteral("RESERVA"), Txt(efeito.Reserva)}}});
  }
  pedido.OrigensCopiadas = {{nuNota, QStringLiteral("SEQUENCIA > 0"), {}, {{QStringLiteral("NUNOTAORIG"), Int(nuNota)}}}};
  // The weighing keeps the note it generated, so that its deletion removes
  // exactly that one.
  pedido.Vinculos = [&](qint64 nova) {
    C().ExecSQL(QStringLiteral("UPDATE TGAPCA SET NUNOTAIMPUREZA = :NOVA WHERE NUNOTA = :NUNOTA"),
                {{QStringLiteral("NOVA"), Int(nova)}, {QStringLiteral("NUNOTA"), Int(nuNota)}});
  };
  pedido.Calcula = true;
  pedido.Confirma = true;
  return criaNota::CriaNota(dm_, pedido);
}

// ---- origin orders ----------------------------------------------------------------------

Decimal TdmPesagemArmazem::SaldoPedidos(const QList<qint64>& notas) {
  return conv::Quantia(C().SelectValue(
      QStringLiteral("SELECT SUM(ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0)) FROM TGFITE ITE WHERE ITE.NUNOTA IN"
                     " (SELECT VAR.NUNOTAORIG FROM TGFVAR VAR WHERE VAR.NUNOTA IN ( %1 ) )")
          .arg(ListaNotas(notas))));
}

void TdmPesagemArmazem::DistribuiPesoPedidos(qint64 nuNota, Decimal peso) {
  db::Transaction t(C());
  // The links with their order items, in the order of the notes the order
  // items came from; the availability of each is the order item's balance
  // (what the link held before is zeroed, not counted again).
  const QList<QVariantMap> origens = conv::Linhas(
      C(),
      QStringLiteral("SELECT VAR.SEQUENCIA, VAR.NUNOTAORIG, VAR.SEQUENCIAORIG,"
                     " PED.QTDNEG - COALESCE(PED.QTDENTREGUE, 0) AS SALDO"
                     " FROM TGFVAR VAR JOIN TGFITE PED ON PED.NUNOTA = VAR.NUNOTAORIG AND PED.SEQUENCIA = VAR.SEQUENCIAORIG"
                     " JOIN TGFVAR VPD ON VPD.NUNOTA = PED.NUNOTA AND VPD.SEQUENCIA = PED.SEQUENCIA"
                     " JOIN TGFCAB CPD ON CPD.NUNOTA = VPD.NUNOTAORIG"
                     " WHERE VAR.NUNOTA = :NUNOTA ORDER BY CPD.DTNEG, VAR.NUNOTAORIG, VAR.SEQUENCIAORIG, VAR.SEQUENCIA"),
      conv::Nota(nuNota));
  for (const QVariantMap& o : origens) {
    C().ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDNEG = 0 WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"),
                {{QStringLiteral("NUNOTA"), Int(nuNota)}, {QStringLiteral("SEQ"), Int(conv::Inteiro(o, "SEQUENCIA"))}});
    C().ExecSQL(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = 0 WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"
                               " AND NUNOTAORIG = :ORIG AND SEQUENCIAORIG = :SEQORIG"),
                {{QStringLiteral("NUNOTA"), Int(nuNota)},
                 {QStringLiteral("SEQ"), Int(conv::Inteiro(o, "SEQUENCIA"))},
                 {QStringLiteral("ORIG"), Int(conv::Inteiro(o, "NUNOTAORIG"))},
                 {QStringLiteral("SEQORIG"), Int(conv::Inteiro(o, "SEQUENCIAORIG"))}});
  }
  Decimal resta = peso;
  QList<Decimal> tomados;
  for (const QVariantMap& o : origens) {
    const Decimal saldo = PesoDe(o, "SALDO");
    const Decimal toma = resta.Sinal() <= 0 ? Decimal() : resta >= saldo ? saldo : resta;
    tomados << (toma.Sinal() > 0 ? toma : Decimal());
    resta -= tomados.last();
  }
  if (resta.Sinal() > 0) throw Exception(kSaldoInsuficiente);
  for (int i = 0; i < origens.size(); ++i) {
    if (tomados[i].Sinal() <= 0) continue;
    const QVariantMap& o = origens[i];
    const conv::Binds item{{QStringLiteral("NUNOTA"), Int(nuNota)}, {QStringLiteral("SEQ"), Int(conv::Inteiro(o, "SEQUENCIA"))}};
    const QVariantMap atual = conv::Linha(
        C(), QStringLiteral("SELECT QTDNEG, VLRUNIT FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"), item);
    const Decimal qtd = PesoDe(atual, "QTDNEG") + tomados[i];
    conv::Binds b = item;
    b.append({QStringLiteral("QTD"), conv::NumDe(qtd)});
    b.append({QStringLiteral("TOT"), conv::NumDe(PesoDe(atual, "VLRUNIT").Vezes(qtd).Arredonda(2))});
    C().ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDNEG = :QTD, VLRTOT = :TOT WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"), b);
    C().ExecSQL(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = COALESCE(QTDATENDIDA, 0) + :TOMA WHERE NUNOTA = :NUNOTA"
                               " AND SEQUENCIA = :SEQ AND NUNOTAORIG = :ORIG AND SEQUENCIAORIG = :SEQORIG"),
                {{QStringLiteral("TOMA"), conv::NumDe(tomados[i])},
                 {QStringLiteral("NUNOTA"), Int(nuNota)},
                 {QStringLiteral("SEQ"), Int(conv::Inteiro(o, "SEQUENCIA"))},
                 {QStringLiteral("ORIG"), Int(conv::Inteiro(o, "NUNOTAORIG"))},
                 {QStringLiteral("SEQORIG"), Int(conv::Inteiro(o, "SEQUENCIAORIG"))}});
  }
  C().ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA AND QTDNEG = 0"), conv::Nota(nuNota));
  C().ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA AND COALESCE(QTDATENDIDA, 0) = 0"), conv::Nota(nuNota));
  RegistroDmNumeracao::Instancia().CalculaICMS(nuNota, 1);
  t.Commit();
}

void TdmPesagemArmazem::ConfirmaDistribuicao(const QList<qint64>& notas, Decimal peso) {
  if (!JanelaVariosPedidos || !JanelaVariosPedidos(notas, peso)) throw Exception(kCancelado);
}

// ---- several notes on one weighing ------------------------------------------------------

Decimal TdmPesagemArmazem::PesoLiquidoNota(qint64 nuNota) {
  return conv::Quantia(C().SelectValue(
      QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 ORDER BY SEQUENCIA"),
      conv::Nota(nuNota)));
}

void TdmPesagemArmazem::RateiaPesagemNotas(qint64 nuPesagem) {
  db::Transaction t(C());
  const QList<QVariantMap> linhas = conv::Linhas(
      C(),
      QStringLiteral("SELECT NUPESAGEM, NUNOTA, TARA, DHTARA, CODUSUTARA, BALANCATARA, DHPESOBRUTO FROM TGAPCA"
                     " WHERE NUPESAGEM = :N ORDER BY PESOLIQ DESC, NUNOTA"),
      {{QStringLiteral("N"), Int(nuPesagem)}});
  if (linhas.isEmpty()) return;
  const QVariantMap& primeira = linhas.first();
  const Decimal tara = PesoDe(primeira, "TARA");
  for (const QVariantMap& l : linhas) {
    const Decimal liquido = PesoLiquidoNota(conv::Inteiro(l, "NUNOTA"));
    C().ExecSQL(QStringLiteral("UPDATE TGAPCA SET PESOLIQ = :LIQ, PESOBRUTO = :BRUTO, TARA = :TARA, DHTARA = :DHTARA,"
                               " CODUSUTARA = :USU, BALANCATARA = :BAL, DHPESOBRUTO = :DHPB WHERE NUPESAGEM = :N AND NUNOTA = :NUNOTA"),
                {{QStringLiteral("NUNOTA"), Int(conv::Inteiro(l, "NUNOTA"))},
                 {QStringLiteral("LIQ"), conv::NumDe(liquido)},
                 {QStringLiteral("BRUTO"), conv::NumDe(liquido + tara)},
                 {QStringLiteral("TARA"), conv::NumDe(tara)},
                 {QStringLiteral("DHTARA"), {primeira.value(QStringLiteral("DHTARA")), db::FieldType::DateTime}},
                 {QStringLiteral("USU"), {primeira.value(QStringLiteral("CODUSUTARA")), db::FieldType::Integer}},
                 {QStringLiteral("BAL"), {primeira.value(QStringLiteral("BALANCATARA")), db::FieldType::String}},
                 {QStringLiteral("DHPB"), {primeira.value(QStringLiteral("DHPESOBRUTO")), db::FieldType::DateTime}},
                 {QStringLiteral("N"), Int(conv::Inteiro(l, "NUPESAGEM"))}});
  }
  t.Commit();
}

// ---- the several-notes dialogs' writes -------------------------------------------------

Decimal TdmPesagemArmazem::DisponivelNota(qint64 nuNota) {
  return conv::Quantia(C().SelectValue(
      QStringLiteral("SELECT SUM(PED.QTDNEG - COALESCE(PED.QTDENTREGUE, 0)) FROM TGFVAR VAR"
                     " JOIN TGFITE PED ON PED.NUNOTA = VAR.NUNOTAORIG AND PED.SEQUENCIA = VAR.SEQUENCIAORIG"
                     " WHERE VAR.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota)));
}

void TdmPesagemArmazem::DistribuiPesoNota(qint64 nuNota, Decimal pesado) {
  db::Transaction t(C());
  const QList<QVariantMap> origens = conv::Linhas(
      C(),
      QStringLiteral("SELECT VAR.SEQUENCIA, VAR.NUNOTAORIG, VAR.SEQUENCIAORIG,"
                     " PED.QTDNEG - COALESCE(PED.QTDENTREGUE, 0) AS SALDO"
                     " FROM TGFVAR VAR JOIN TGFITE PED ON PED.NUNOTA = VAR.NUNOTAORIG AND PED.SEQUENCIA = VAR.SEQUENCIAORIG"
                     " WHERE VAR.NUNOTA = :NUNOTA ORDER BY VAR.NUNOTAORIG, VAR.SEQUENCIAORIG, VAR.SEQUENCIA"),
      conv::Nota(nuNota));
  C().ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDNEG = 0, VLRTOT = 0 WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota));
  C().ExecSQL(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = 0 WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota));
  Decimal resta = pesado;
  for (const QVariantMap& o : origens) {
    if (resta.Sinal() <= 0) break;
    const Decimal saldo = PesoDe(o, "SALDO");
    const Decimal toma = resta > saldo ? saldo : resta;
    if (toma.Sinal() <= 0) continue;
    const conv::Binds item{{QStringLiteral("NUNOTA"), Int(nuNota)}, {QStringLiteral("SEQ"), Int(conv::Inteiro(o, "SEQUENCIA"))}};
    const QVariantMap atual = conv::Linha(
        C(), QStringLiteral("SELECT QTDNEG, VLRUNIT FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"), item);
    const Decimal qtd = PesoDe(atual, "QTDNEG") + toma;
    conv::Binds b = item;
    b.append({QStringLiteral("QTD"), conv::NumDe(qtd)});
    b.append({QStringLiteral("TOT"), conv::NumDe(PesoDe(atual, "VLRUNIT").Vezes(qtd).Arredonda(2))});
    C().ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDNEG = :QTD, VLRTOT = :TOT WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"), b);
    C().ExecSQL(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = :TOMA WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"
                               " AND NUNOTAORIG = :ORIG AND SEQUENCIAORIG = :SEQORIG"),
                {{QStringLiteral("TOMA"), conv::NumDe(toma)},
                 {QStringLiteral("NUNOTA"), Int(nuNota)},
                 {QStringLiteral("SEQ"), Int(conv::Inteiro(o, "SEQUENCIA"))},
                 {QStringLiteral("ORIG"), Int(conv::Inteiro(o, "NUNOTAORIG"))},
                 {QStringLiteral("SEQORIG"), Int(conv::Inteiro(o, "SEQUENCIAORIG"))}});
    resta -= toma;
  }
  if (resta.Sinal() > 0) throw Exception(kSaldoInsuficiente);
  C().ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA AND QTDNEG = 0"), conv::Nota(nuNota));
  ExcluiLigacoesVazias(nuNota);
  RegistroDmNumeracao::Instancia().CalculaICMS(nuNota, 1);
  t.Commit();
}

void TdmPesagemArmazem::DistribuiPedido(qint64 nuNota, qint64 pedido, Decimal quantidade) {
  db::Transaction t(C());
  const conv::Binds chave{{QStringLiteral("NUNOTA"), Int(nuNota)}, {QStringLiteral("PEDIDO"), Int(pedido)}};
  const QList<QVariantMap> ligacoes = conv::Linhas(
      C(),
      QStringLiteral("SELECT VAR.SEQUENCIA, VAR.SEQUENCIAORIG, PED.QTDNEG - COALESCE(PED.QTDENTREGUE, 0)"
                     " AS SALDO FROM TGFVAR VAR JOIN TGFITE PED ON PED.NUNOTA = VAR.NUNOTAORIG"
                     " AND PED.SEQUENCIA = VAR.SEQUENCIAORIG JOIN TGFCAB CPD ON CPD.NUNOTA = PED.NUNOTA"
                     " WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG = :PEDIDO ORDER BY CPD.DTNEG, VAR.SEQUENCIAORIG"),
      chave);
  C().ExecSQL(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = 0 WHERE NUNOTA = :NUNOTA AND NUNOTAORIG = :PEDIDO"), chave);
  Decimal resta = quantidade;
  for (const QVariantMap& l : ligacoes) {
    if (resta.Sinal() <= 0) break;
    const Decimal saldo = PesoDe(l, "SALDO");
    const Decimal toma = resta >= saldo ? saldo : resta;
    if (toma.Sinal() <= 0) continue;
    C().ExecSQL(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = QTDATENDIDA + :TOMA WHERE NUNOTA = :NUNOTA"
                               " AND SEQUENCIA = :SEQ AND NUNOTAORIG = :PEDIDO AND SEQUENCIAORIG = :SEQORIG"),
                {{QStringLiteral("TOMA"), conv::NumDe(toma)},
                 {QStringLiteral("NUNOTA"), Int(nuNota)},
                 {QStringLiteral("SEQ"), Int(conv::Inteiro(l, "SEQUENCIA"))},
                 {QStringLiteral("PEDIDO"), Int(pedido)},
                 {QStringLiteral("SEQORIG"), Int(conv::Inteiro(l, "SEQUENCIAORIG"))}});
    resta -= toma;
  }
  if (resta.Sinal() > 0) throw Exception(kSaldoInsuficiente);
  t.Commit();
}

void TdmPesagemArmazem::ExcluiLigacoesVazias(qint64 nuNota) {
  C().ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA AND COALESCE(QTDATENDIDA, 0) = 0"), conv::Nota(nuNota));
}

// ---- cancellation record ----------------------------------------------------------------

QString TdmPesagemArmazem::PedeMotivo() {
  QString motivo;
  if (!ui::Ui().InputQuery(QStringLiteral("Cancelamento"), QStringLiteral("Motivo:"), motivo)) throw Exception(kCancelado);
  motivo = motivo.trimmed();
  if (motivo.isEmpty()) throw Exception(QStringLiteral("Para cancelar é necessário ter um motivo."));
  if (motivo.size() > kMotivoMaximo) {
    const QString curto = motivo.left(kMotivoMaximo);
    if (ui::MessageDlg(QStringLiteral("O motivo excedeu 45 caracteres.\nFicará assim:\n\"") + curto + QStringLiteral("\"."),
                       ui::MsgDlgType::Confirmation, ui::mbOKCancel) != ui::mrOk)
      throw Exception(kCancelado);
    motivo = curto;
  }
  return motivo;
}

void TdmPesagemArmazem::RegistraCancelamento(qint64 nuNota) { GravaCancelamento(nuNota, PedeMotivo()); }

void TdmPesagemArmazem::GravaCancelamento(qint64 nuNota, const QString& motivo) {
  const QVariantMap nota = conv::Linha(
      C(),
      QStringLiteral("SELECT CODEMP, NUMNOTA, SERIENOTA, DTNEG, DTFATUR, DTMOV, CODPARC, NUNOTA, VLRNOTA, CODTIPOPER,"
                     " DHTIPOPER FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
      conv::Nota(nuNota));
  if (nota.isEmpty()) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota));
  const QVariantMap top =
      notas_geradas::VersaoTOPEm(C(), conv::Inteiro(nota, "CODTIPOPER"), nota.value(QStringLiteral("DHTIPOPER")));
  // An entry note's reason carries the entry mark within the column's width.
  QString livFis = conv::Texto(top, "ATUALLIVFIS");
  QString texto = motivo;
  if (livFis == QLatin1String("E")) {
    const std::optional<db::ColumnInfo> col = C().Catalog().Column(QStringLiteral("TGFCAN"), QStringLiteral("MOTCANCEL"));
    const int largura = col && col->size > 0 ? col->size : kMotivoMaximo + kSufixoEntrada.size();
    texto = motivo.left(qMin(kMotivoMaximo, largura - static_cast<int>(kSufixoEntrada.size()))) + kSufixoEntrada;
    livFis = QStringLiteral("S");
  }
  const QString serie = conv::Texto(nota, "SERIENOTA");
  notas_geradas::Insere(
      C(), QStringLiteral("TGFCAN"),
      {{QStringLiteral("CODEMP"), Int(conv::Inteiro(nota, "CODEMP"))},
       {QStringLiteral("NUMNOTA"), Int(conv::Inteiro(nota, "NUMNOTA"))},
       {QStringLiteral("SERIENOTA"), Txt(serie.isEmpty() ? QStringLiteral(" ") : serie)},
       {QStringLiteral("DTNEG"), {nota.value(QStringLiteral("DTNEG")), db::FieldType::Date}},
       {QStringLiteral("DTFATUR"), {nota.value(QStringLiteral("DTFATUR")), db::FieldType::Date}},
       {QStringLiteral("DTMOV"), {nota.value(QStringLiteral("DTMOV")), db::FieldType::Date}},
       {QStringLiteral("CODPARC"), Int(conv::Inteiro(nota, "CODPARC"))},
       {QStringLiteral("NUNOTA"), Int(nuNota)},
       {QStringLiteral("VLRNOTA"), conv::NumDe(PesoDe(nota, "VLRNOTA"))},
       {QStringLiteral("ATUALLIVISS"), Txt(conv::Texto(top, "ATUALLIVISS"))},
       {QStringLiteral("CODMODDOC"), Int(conv::Inteiro(top, "CODMODDOC"))},
       {QStringLiteral("DTCANC"), conv::DataHora(dm_.DataHoraServidor())},
       {QStringLiteral("ATUALLIVFIS"), Txt(livFis)},
       {QStringLiteral("MOTCANCEL"), Txt(texto)}});
}

// ---- deleting a weighing ----------------------------------------------------------------

// The entry notes the kit note's generation made for the responsible
// company: linked from the kit note and of the mirror model's operation.
QList<qint64> TdmPesagemArmazem::NotasEspelhoDoKit(qint64 kit) {
  QList<qint64> notas;
  const qint64 modelo = dm_.ParamInteiro(QStringLiteral("NOTAENTKITSERV"));
  if (modelo == 0) return notas;
  for (const QVariant& v : C().SelectColumn(
           QStringLiteral("SELECT DISTINCT VAR.NUNOTA FROM TGFVAR VAR JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTA"
                          " WHERE VAR.NUNOTAORIG = :KIT AND VAR.NUNOTA <> :KIT AND CAB.CODTIPOPER = (SELECT CODTIPOPER"
                          " FROM TGFCAB WHERE NUNOTA = :MODELO) ORDER BY VAR.NUNOTA"),
           {{QStringLiteral("KIT"), Int(kit)}, {QStringLiteral("MODELO"), Int(modelo)}}))
    notas << v.toLongLong();
  return notas;
}

// Undoes the settlements of a kit or mirror note that the kit's generation
// made (its settlement operations, a bank movement not reconciled): the
// bank movement goes and the title is open again, so that the note can be
// deleted with its titles. Any other settlement refuses, naming the note.
void TdmPesagemArmazem::DesfazBaixasDoKit(qint64 nuNota) {
  const qint64 topRec = dm_.ParamInteiro(QStringLiteral("TOPBAIRECSER"));
  const qint64 topDesp = dm_.ParamInteiro(QStringLiteral("TOPBAIDESPSER"));
  const QList<QVariantMap> titulos = conv::Linhas(
      C(),
      QStringLiteral("SELECT FIN.NUFIN, FIN.NUBCO, FIN.CODTIPOPERBAIXA, FIN.NURENEG, MBC.CONCILIADO, MBC.NUBCO AS MOVIMENTO"
                     " FROM TGFFIN FIN LEFT JOIN TGFMBC MBC ON MBC.NUBCO = FIN.NUBCO WHERE FIN.NUNOTA = :NUNOTA"
                     " AND (FIN.DHBAIXA IS NOT NULL OR COALESCE(FIN.VLRBAIXA, 0) <> 0) ORDER BY FIN.NUFIN"),
      conv::Nota(nuNota));
  for (const QVariantMap& t : titulos) {
    const qint64 top = conv::Inteiro(t, "CODTIPOPERBAIXA");
    const bool doKit = top != 0 && (top == topRec || top == topDesp) && conv::Inteiro(t, "NURENEG") == 0 &&
                       conv::Inteiro(t, "MOVIMENTO") != 0 && conv::Texto(t, "CONCILIADO") != QLatin1String("S");
    if (!doKit)
      throw Exception(QStringLiteral("Exclusão de pesagem não permitida: a nota %1 gerada pela pesagem tem título baixado"
                                     " fora da pesagem ou baixa conciliada.")
                          .arg(nuNota));
  }
  for (const QVariantMap& t : titulos) {
    C().ExecSQL(QStringLiteral("UPDATE TGFFIN SET NUBCO = NULL, DHBAIXA = NULL, VLRBAIXA = 0, CODTIPOPERBAIXA = 0,"
                               " DHTIPOPERBAIXA = NULL, CODUSUBAIXA = NULL WHERE NUFIN = :NUFIN"),
                {{QStringLiteral("NUFIN"), Int(conv::Inteiro(t, "NUFIN"))}});
    C().ExecSQL(QStringLiteral("DELETE FROM TGFMBC WHERE NUBCO = :NUBCO"),
                {{QStringLiteral("NUBCO"), Int(conv::Inteiro(t, "MOVIMENTO"))}});
  }
}

void TdmPesagemArmazem::ExcluiPesagem(qint64 nuNota) {
  bool podeIncluir = false, podeAlterar = false, podeExcluir = false, podeProp = false, podeEspeciais = false;
  dm_.PegaAcessoForm(QStringLiteral("TFRMPESAGEM"), podeIncluir, podeAlterar, podeExcluir, podeProp, podeEspeciais);
  if (!podeExcluir) throw Exception(QStringLiteral("Usuário sem permissão para excluir pesagem."));
  // The questions come first, before anything is locked.
  const qint64 kitVisto = C().SelectValue(QStringLiteral("SELECT MAX(NUNOTAKIT) FROM TGAPCA WHERE NUNOTADEST = :NUNOTA"),
                                          conv::Nota(nuNota))
                              .toLongLong();
  QString motivoKit;
  if (kitVisto > 0 && ui::PerguntaSimNao(QStringLiteral("Deseja marcar a nota de kit de serviço como cancelada?")))
    motivoKit = PedeMotivo();
  dm_.GravaLogAcesso(QStringLiteral("TfrmPesagem-Exclusão de Pesagem"));
  QStringList relatorio;
  if (AntesDaExclusao) AntesDaExclusao();
  db::Transaction t(C());
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFVAR VAR JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTA"
                                     " WHERE VAR.NUNOTAORIG = :NUNOTA AND CAB.TIPMOV = '1'"),
                      conv::Nota(nuNota))
          .toInt() > 0)
    throw Exception(QStringLiteral("Exclusão de pesagem não permitido.\r\nJá foi gerado nota de depósito."));
  // The weighing rows locked and read again: a second deletion waits and
  // then finds nothing.
  const QList<QVariantMap> pesagens = conv::Linhas(
      C(),
      QStringLiteral("SELECT NUPESAGEM, NUNOTA, NUNOTAKIT, NUNOTAIMPUREZA FROM TGAPCA WHERE NUNOTADEST = :NUNOTA"
                     " ORDER BY NUPESAGEM") +
          C().GetDialect().RowLockSql(),
      conv::Nota(nuNota));
  if (pesagens.isEmpty()) throw Exception(QStringLiteral("Pesagem não encontrada."));
  const qint64 pesada = conv::Inteiro(pesagens.first(), "NUNOTA");
  qint64 kit = 0, impureza = 0;
  for (const QVariantMap& p : pesagens) {
    kit = qMax(kit, conv::Inteiro(p, "NUNOTAKIT"));
    impureza = qMax(impureza, conv::Inteiro(p, "NUNOTAIMPUREZA"));
  }
  const bool romaneio = nuNota != pesada;
  // Refused when the romaneio is confirmed or a generated note went to the
  // tax authority.
  QList<qint64> geradas;
  for (const qint64 n : {romaneio ? nuNota : 0, kit, impureza})
    if (n > 0) geradas << n;
  for (const qint64 n : geradas) {
    const QVariantMap g = conv::Linha(C(), QStringLiteral("SELECT STATUSNOTA, STATUSNFE FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                      conv::Nota(n));
    if (g.isEmpty()) continue;
    const bool confirmado = n == nuNota && conv::Texto(g, "STATUSNOTA") == QLatin1String("L");
    if (confirmado || !conv::Texto(g, "STATUSNFE").isEmpty())
      throw Exception(QStringLiteral("Exclusão de pesagem não permitida: a nota %1 gerada pela pesagem já foi confirmada.").arg(n));
  }
  // The responsible company's mirror entry notes of the kit note go with
  // it, after the settlements the kit made on both notes are undone.
  const QList<qint64> espelhos = romaneio && kit > 0 ? NotasEspelhoDoKit(kit) : QList<qint64>();
  if (romaneio && kit > 0) {
    for (const qint64 n : espelhos)
      if (!C().SelectValue(QStringLiteral("SELECT STATUSNFE FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(n))
               .toString()
               .trimmed()
               .isEmpty())
        throw Exception(QStringLiteral("Exclusão de pesagem não permitida: a nota %1 gerada pela pesagem já foi confirmada.").arg(n));
    for (const qint64 n : espelhos) DesfazBaixasDoKit(n);
    DesfazBaixasDoKit(kit);
  }
  auto linha = [&](int linhas, const QString& texto) {
    if (linhas > 0) relatorio << texto;
  };
  linha(C().ExecSQL(QStringLiteral("DELETE FROM TGAPCA WHERE NUNOTADEST = :NUNOTA"), conv::Nota(nuNota)),
        QStringLiteral("Pesagem excluída."));
  TdmCancelNota& cancela = RegistroDmCancelNota::Instancia();
  auto exclui = [&](qint64 n) {
    if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(n)).toInt() == 0)
      return false;
    C().ExecSQL(QStringLiteral("DELETE FROM TGAVIN WHERE NUNOTA = :NUNOTA"), conv::Nota(n));
    C().ExecSQL(QStringLiteral("DELETE FROM TGAMOV WHERE NUNOTA = :NUNOTA"), conv::Nota(n));
    cancela.CancelaExcluiNota(n, false, false, false);
    return true;
  };
  if (romaneio) {
    for (const qint64 n : espelhos)
      if (exclui(n)) relatorio << QStringLiteral("Nota de entrada da empresa responsável excluída.");
    if (kit > 0) {
      if (!motivoKit.isEmpty()) {
        GravaCancelamento(kit, motivoKit);
        if (exclui(kit)) relatorio << QStringLiteral("Nota de kit de serviço cancelada.");
      } else if (exclui(kit)) {
        relatorio << QStringLiteral("Nota de kit de serviço excluída.");
      }
    }
    if (impureza > 0 && exclui(impureza)) relatorio << QStringLiteral("Nota de impurezas excluída.");
    C().ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTAORIG = :NUNOTA"), conv::Nota(nuNota));
    if (exclui(nuNota)) relatorio << QStringLiteral("Romaneio de entrada excluído.");
    linha(C().ExecSQL(QStringLiteral("UPDATE TGFCAB SET PENDENTE = 'S' WHERE NUNOTA = :NUNOTA"), conv::Nota(pesada)),
          QStringLiteral("Nota de transporte atualizada."));
    linha(C().ExecSQL(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'S', QTDENTREGUE = 0, QTDCONFERIDA = 0"
                                     " WHERE NUNOTA = :NUNOTA"),
                      conv::Nota(pesada)),
          QStringLiteral("Item nota de transporte atualizado."));
  } else if (impureza > 0 && exclui(impureza)) {
    relatorio << QStringLiteral("Nota de impurezas excluída.");
  }
  t.Commit();
  ui::ShowMessage(relatorio.join(QLatin1Char('\n')));
}

void RegistraDmPesagemArmazem(TDmTSI& dm) {
  RegistroDmPesagem::Registra([&dm] { return new TdmPesagemArmazem(dm, QCoreApplication::instance()); });
}
