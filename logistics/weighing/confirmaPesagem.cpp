#include "logistics/weighing/confirmaPesagem.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmArm.h"
#include "base/servicos/IDmLaudo.h"
#include "base/servicos/IDmNFE.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/notes/criaNota.h"
#include "logistics/storage/dmArm.h"
#include "logistics/storage/notasGeradas.h"
#include "logistics/weighing/dmPesagem.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/os/DateTime.h"

namespace confirmaPesagem {

using conv::Int;
using num::Decimal;

db::BoundValue Momento(const QDateTime& t) { return {t, db::FieldType::DateTime}; }

}  // namespace confirmaPesagem

using namespace confirmaPesagem;

TConfirmaPesagem::TConfirmaPesagem(TDmTSI& dm, TdmPesagemArmazem& pesagem) : dm_(dm), pesagem_(pesagem) {}

void TConfirmaPesagem::VerificaPrimeira(const DadosPesagem& d) {
  if (d.codParcTransp == 0) throw Exception(QStringLiteral("Motorista não encontrado."));
  if (d.codVeiculo == 0) throw Exception(QStringLiteral("Veículo não encontrado."));
  if (!d.temMomento) throw Exception(QStringLiteral("Chegada no Armazém deve ser informada."));
  if (d.primeiraEhBruto && d.bruto <= Decimal()) throw Exception(QStringLiteral("Peso Bruto inválido."));
  if (!d.primeiraEhBruto && d.tara <= Decimal()) throw Exception(QStringLiteral("Tara inválida."));
}

void TConfirmaPesagem::VerificaSegunda(const DadosPesagem& d) {
  if (d.codParcTransp == 0) throw Exception(QStringLiteral("Motorista não encontrado."));
  if (d.codVeiculo == 0) throw Exception(QStringLiteral("Veículo não encontrado."));
  if (!d.temMomento) throw Exception(QStringLiteral("Saída do Armazém deve ser informada."));
  if (d.primeiraEhBruto && d.tara <= Decimal()) throw Exception(QStringLiteral("Tara inválida."));
  if (!d.primeiraEhBruto && d.bruto <= Decimal()) throw Exception(QStringLiteral("Peso Bruto inválido."));
  // Gross against tare is checked on the open row's first weighing.
}

qint64 TConfirmaPesagem::ProximoNuPesagem() {
  db::Connection& c = dm_.dba;
  // The update locks the counter row until the transaction ends, so two
  // stations never take the same number.
  if (c.ExecSQL(QStringLiteral("UPDATE TGFNUM SET ULTCOD = ULTCOD + 1 WHERE ARQUIVO = 'NUPESAGEM' AND CODEMP = 0")) == 0) {
    c.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, CODMODDOC, AUTOMATICO, ULTCOD)"
                             " SELECT 'NUPESAGEM', 0, ' ', 0, 'S', COALESCE(MAX(NUPESAGEM), 0) + 1 FROM TGAPCA"));
  }
  return c.SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'NUPESAGEM' AND CODEMP = 0")).toLongLong();
}

int TConfirmaPesagem::MenorSequencia(qint64 nuNota) {
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT MIN(SEQUENCIA) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"),
                   conv::Nota(nuNota))
      .toInt();
}

ResultadoPesagem TConfirmaPesagem::Confirma(const DadosPesagem& dados) {
  DadosPesagem d = dados;
  if (d.sequencia == 0) d.sequencia = MenorSequencia(d.nuNota);
  db::Connection& c = dm_.dba;
  const QString aberta = d.modoItem ? QStringLiteral("SEQUENCIA = :SEQ AND PESOLIQ IS NULL") : QStringLiteral("PESOLIQ IS NULL");
  conv::Binds binds{{QStringLiteral("NUNOTA"), Int(d.nuNota)}};
  if (d.modoItem) binds.append({QStringLiteral("SEQ"), Int(d.sequencia)});
  const bool segunda =
      c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE NUNOTA = :NUNOTA AND ") + aberta, binds).toInt() > 0;
  if (segunda)
    VerificaSegunda(d);
  else
    VerificaPrimeira(d);
  const QDateTime agora = os::ToQDateTime(dm_.DataHoraServidor());
  ResultadoPesagem r;
  r.primeira = !segunda;
  {
    db::Transaction t(c);
    if (DentroDaTransacao) DentroDaTransacao();
    if (segunda)
      SegundaPesagem(d, r, agora);
    else
      PrimeiraPesagem(d, r, agora);
    t.Commit();
  }
  // The sending comes after the commit: its failure leaves the weighing
  // stored, and the caller reports it apart.
  if (!r.envio.isEmpty()) {
    try {
      dm_.CriaDmNFE();
      if (dmNFE) dmNFE->EnviaNotasEmLote(r.envio, false, false);
    } catch (const Exception& e) {
      r.falhaEnvio = e.Message();
    }
  }
  return r;
}

void TConfirmaPesagem::PrimeiraPesagem(const DadosPesagem& d, ResultadoPesagem& r, const QDateTime& agora) {
  db::Connection& c = dm_.dba;
  r.nuPesagem = ProximoNuPesagem();
  const QString balanca = QString::number(d.balanca == 2 ? 2 : 1);
  // NFTRANSP is a number here: 0 until the transport note is copied.
  c.ExecSQL(QStringLiteral("INSERT INTO TGAPCA (NUPESAGEM, NUNOTA, SEQUENCIA, PESOBRUTO, DHPESOBRUTO, CODUSUPB, BALANCAPB,"
                           " TARA, DHTARA, CODUSUTARA, CODPARCTRANSP, CODVEICULO, NFTRANSP, NUNOTADEST, VARIASNOTAS)"
                           " VALUES (:N, :NUNOTA, :SEQ, :BRUTO, :DHB, :USU, :BAL, :TARA, :DHT, :USUT, :MOT, :VEI, 0, :NUNOTA, 'N')"),
            {{QStringLiteral("N"), Int(r.nuPesagem)},
             {QStringLiteral("NUNOTA"), Int(d.nuNota)},
             {QStringLiteral("SEQ"), Int(d.sequencia)},
             {QStringLiteral("BRUTO"), d.primeiraEhBruto ? conv::NumDe(d.bruto) : db::BoundValue{{}, db::FieldType::Float}},
             {QStringLiteral("DHB"), d.primeiraEhBruto ? Momento(agora) : db::BoundValue{{}, db::FieldType::DateTime}},
             {QStringLiteral("USU"), Int(dm_.CodUsuLogado)},
             {QStringLiteral("BAL"), conv::Txt(balanca)},
             {QStringLiteral("TARA"), d.primeiraEhBruto ? db::BoundValue{{}, db::FieldType::Float} : conv::NumDe(d.tara)},
             {QStringLiteral("DHT"), d.primeiraEhBruto ? db::BoundValue{{}, db::FieldType::DateTime} : Momento(agora)},
             {QStringLiteral("USUT"), d.primeiraEhBruto ? db::BoundValue{{}, db::FieldType::Integer} : Int(dm_.CodUsuLogado)},
             {QStringLiteral("MOT"), Int(d.codParcTransp)},
             {QStringLiteral("VEI"), Int(d.codVeiculo)}});
  const bool varias = d.notas.size() > 1;
  r.notas = varias ? d.notas : QList<qint64>{d.nuNota};
  if (varias)
    c.ExecSQL(QStringLiteral("UPDATE TGAPCA SET VARIASNOTAS = 'S' WHERE NUPESAGEM = :N AND NUNOTA = :NUNOTA"),
              {{QStringLiteral("N"), Int(r.nuPesagem)}, {QStringLiteral("NUNOTA"), Int(d.nuNota)}});
  for (qint64 nota : r.notas) {
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET CODVEICULO = :VEI, CODMOTORISTA = :MOT WHERE NUNOTA = :NUNOTA"),
              {{QStringLiteral("VEI"), Int(d.codVeiculo)},
               {QStringLiteral("MOT"), Int(d.codParcTransp)},
               {QStringLiteral("NUNOTA"), Int(nota)}});
    if (nota == d.nuNota) continue;
    // The other notes of the truck share the weighing number; the second
    // weighing completes their rows.
    c.ExecSQL(QStringLiteral("INSERT INTO TGAPCA (NUPESAGEM, NUNOTA, SEQUENCIA, PESOBRUTO, DHPESOBRUTO, CODUSUPB, BALANCAPB,"
                             " TARA, DHTARA, CODUSUTARA, CODPARCTRANSP, CODVEICULO, NFTRANSP, NUNOTADEST, VARIASNOTAS, PESOLIQ)"
                             " SELECT NUPESAGEM, :OUTRA, :SEQ, PESOBRUTO, DHPESOBRUTO, CODUSUPB, BALANCAPB, TARA, DHTARA,"
                             " CODUSUTARA, CODPARCTRANSP, CODVEICULO, NFTRANSP, :OUTRA, 'S', 0 FROM TGAPCA"
                             " WHERE NUPESAGEM = :N AND NUNOTA = :NUNOTA"),
              {{QStringLiteral("OUTRA"), Int(nota)},
               {QStringLiteral("SEQ"), Int(MenorSequencia(nota))},
               {QStringLiteral("N"), Int(r.nuPesagem)},
               {QStringLiteral("NUNOTA"), Int(d.nuNota)}});
  }
}

qint64 TConfirmaPesagem::GeraNFTransporte(qint64 nuNota, qint64 nuPesagem, const QDateTime& momento) {
  db::Connection& c = dm_.dba;
  const QTime hora = momento.time();
  // A copy of the note, its items and origin links, confirmed as it is.
  criaNota::TPedidoNota pedido;
  pedido.Modelo = nuNota;
  pedido.Cabecalho = {{QStringLiteral("NUMNOTA"), Int(0)},
                      {QStringLiteral("DTNEG"), {QDateTime(momento.date(), QTime(0, 0)), db::FieldType::Date}},
                      {QStringLiteral("DTMOV"), {QDateTime(momento.date(), QTime(0, 0)), db::FieldType::Date}},
                      {QStringLiteral("HRMOV"), Int(hora.hour() * 10000 + hora.minute() * 100 + hora.second())},
                      {QStringLiteral("ORDEMCARGA"), Int(0)},
                      {QStringLiteral("CODVEICULO"), Int(0)},
                      {QStringLiteral("STATUSNOTA"), conv::Txt(QStringLiteral("A"))},
                      {QStringLiteral("DTFATUR"), {QVariant(), db::FieldType::Date}},
                      {QStringLiteral("DTENTSAI"), {QVariant(), db::FieldType::Date}}};
  pedido.ItensCopiados = {{nuNota, {}, {}, {}}};
  pedido.OrigensCopiadas = {{nuNota, {}, {}, {}}};
  pedido.Confirma = true;
  const qint64 nova = criaNota::CriaNota(dm_, pedido);
  // NFTRANSP is a number here: 1 once the copy is made.
  c.ExecSQL(QStringLiteral("UPDATE TGAPCA SET NFTRANSP = 1 WHERE NUPESAGEM = :N AND NUNOTA = :NUNOTA"),
            {{QStringLiteral("N"), Int(nuPesagem)}, {QStringLiteral("NUNOTA"), Int(nuNota)}});
  return nova;
}

bool TConfirmaPesagem::CarregaPesagemAnterior(qint64 nuNota, int sequencia) {
  db::Connection& c = dm_.dba;
  db::Transaction t(c);
  if (DentroDaTransacao) DentroDaTransacao();
  // The note locked, then its rows read: two stations preparing the same
  // item make one row, the second finding the first's.
  c.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + c.GetDialect().RowLockSql(),
                conv::Nota(nuNota));
  const QList<QVariantMap> linhas = conv::Linhas(
      c,
      QStringLiteral("SELECT SEQUENCIA, TARA, DHTARA, CODUSUTARA, BALANCATARA, CODPARCTRANSP, CODVEICULO FROM TGAPCA"
                     " WHERE NUNOTA = :NUNOTA"),
      conv::Nota(nuNota));
  const QVariantMap* anterior = nullptr;
  for (const QVariantMap& l : linhas) {
    if (conv::Inteiro(l, "SEQUENCIA") == sequencia) return false;
    if (conv::Nulo(l.value(QStringLiteral("DHTARA")))) continue;
    if (!anterior || l.value(QStringLiteral("DHTARA")).toDateTime() > anterior->value(QStringLiteral("DHTARA")).toDateTime())
      anterior = &l;
  }
  if (!anterior) return false;
  const qint64 nuPesagem = ProximoNuPesagem();
  c.ExecSQL(QStringLiteral("INSERT INTO TGAPCA (NUPESAGEM, NUNOTA, SEQUENCIA, PESOBRUTO, DHPESOBRUTO, CODUSUPB, BALANCAPB,"
                           " CODPARCTRANSP, CODVEICULO, NFTRANSP, NUNOTADEST, VARIASNOTAS)"
                           " VALUES (:N, :NUNOTA, :SEQ, :BRUTO, :DHB, :USU, :BAL, :MOT, :VEI, 0, :NUNOTA, 'N')"),
            {{QStringLiteral("N"), Int(nuPesagem)},
             {QStringLiteral("NUNOTA"), Int(nuNota)},
             {QStringLiteral("SEQ"), Int(sequencia)},
             {QStringLiteral("BRUTO"), conv::NumDe(conv::Quantia(anterior->value(QStringLiteral("TARA"))))},
             {QStringLiteral("DHB"), {anterior->value(QStringLiteral("DHTARA")), db::FieldType::DateTime}},
             {QStringLiteral("USU"), {anterior->value(QStringLiteral("CODUSUTARA")), db::FieldType::Integer}},
             {QStringLiteral("BAL"), {anterior->value(QStringLiteral("BALANCATARA")), db::FieldType::String}},
             {QStringLiteral("MOT"), {anterior->value(QStringLiteral("CODPARCTRANSP")), db::FieldType::Integer}},
             {QStringLiteral("VEI"), {anterior->value(QStringLiteral("CODVEICULO")), db::FieldType::Integer}}});
  t.Commit();
  return true;
}

bool TConfirmaPesagem::VerificaLaudoAgora(const QString& laudoPesagem, bool primeira) {
  const QString v = laudoPesagem.trimmed();
  if (v == QString::fromUtf8("Não Valida")) return false;
  if (v == QLatin1String("Pesagem Inicial")) return primeira;
  return !primeira;
}

void TConfirmaPesagem::VerificaLaudo(qint64 nuNota, int sequencia, bool modoItem) {
  const QString exige =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT TOP.EXIGELAUDO FROM TGFCAB CAB JOIN TGFTOP TOP ON TOP.CODTIPOPER = CAB.CODTIPOPER"
                                      " AND TOP.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
                       conv::Nota(nuNota))
          .toString()
          .trimmed();
  if (exige != QLatin1String("S")) return;
  TdmLaudo& laudo = RegistroDmLaudo::Instancia();
  if (modoItem) {
    if (!laudo.LaudoItemConforme(nuNota, sequencia))
      throw Exception(QString::fromUtf8("O último laudo informado para este item não está conforme."));
  } else if (!laudo.LaudosAprovados(nuNota)) {
    throw Exception(QString::fromUtf8("O último Laudo informado para esta nota não está Positivo."));
  }
}

void TConfirmaPesagem::RedistribuiDiferenca(const DadosPesagem& d, const QList<qint64>& notas, Decimal liquido) {
  QStringList lista;
  for (qint64 n : notas) lista << QString::number(n);
  const Decimal saldo = conv::Quantia(dm_.dba.SelectValue(
      QStringLiteral("SELECT SUM(QTDNEG - COALESCE(QTDENTREGUE, 0)) FROM TGFITE WHERE NUNOTA IN (%1) AND SEQUENCIA > 0")
          .arg(lista.join(QLatin1Char(',')))));
  const Decimal diferenca = liquido - saldo;
  if (diferenca.Zero()) return;
  const Decimal pendente = pesagem_.SaldoPedidos(notas);
  if (diferenca > pendente)
    throw Exception(QString::fromUtf8("Peso superior ao montante pendente no(s) pedido(s) de origem.\r\nPeso excedido: %1")
                        .arg(diferenca.Trunca(0).Texto()));
  if (notas.size() > 1) {
    if (!d.distribuiNotas || !d.distribuiNotas(notas, liquido))
      throw Exception(QString::fromUtf8("Cancelado a pedido do usuário."));
  } else {
    pesagem_.DistribuiPesoPedidos(notas.first(), liquido);
  }
  pesagem_.ConfirmaDistribuicao(notas, liquido);
}

void TConfirmaPesagem::SegundaPesagem(const DadosPesagem& d, ResultadoPesagem& r, const QDateTime& agora) {
  db::Connection& c = dm_.dba;
  // The open row, locked and read again: a station that confirmed the same
  // weighing first has closed it.
  const QString aberta = d.modoItem ? QStringLiteral(" AND SEQUENCIA = :SEQ") : QString();
  const QList<QVariantMap> linhas =
      conv::Linhas(c,
                   QStringLiteral("SELECT NUPESAGEM, PESOBRUTO, TARA, VARIASNOTAS, NFTRANSP FROM TGAPCA"
                                  " WHERE NUNOTA = :NUNOTA AND PESOLIQ IS NULL") +
                       aberta + c.GetDialect().RowLockSql(),
                   d.modoItem ? conv::Binds{{QStringLiteral("NUNOTA"), Int(d.nuNota)}, {QStringLiteral("SEQ"), Int(d.sequencia)}}
                              : conv::Nota(d.nuNota));
  if (linhas.isEmpty()) throw Exception(QStringLiteral("Nota já foi pesada."));
  r.nuPesagem = conv::Inteiro(linhas.first(), "NUPESAGEM");
  const bool varias = conv::Texto(linhas.first(), "VARIASNOTAS") == QLatin1String("S");
  r.notas = {d.nuNota};
  if (varias)
    for (const QVariantMap& l : conv::Linhas(c,
                                             QStringLiteral("SELECT NUNOTA FROM TGAPCA WHERE NUPESAGEM = :N AND NUNOTA <> :NUNOTA"
                                                            " ORDER BY NUNOTA"),
                                             {{QStringLiteral("N"), Int(r.nuPesagem)}, {QStringLiteral("NUNOTA"), Int(d.nuNota)}}))
      r.notas.append(conv::Inteiro(l, "NUNOTA"));
  const Decimal bruto = d.primeiraEhBruto ? conv::Quantia(linhas.first().value(QStringLiteral("PESOBRUTO"))) : d.bruto;
  const Decimal tara = d.primeiraEhBruto ? d.tara : conv::Quantia(linhas.first().value(QStringLiteral("TARA")));
  if (bruto <= tara) throw Exception(QStringLiteral("Tara não pode ser maior ou igual ao Peso Bruto."));
  Decimal liquido = bruto - tara;
  if (d.tipoMov == u'N') liquido = liquido - RegistroDmLaudo::Instancia().PesoDescontar(d.nuNota, liquido);
  r.liquido = liquido;
  const QString balanca = QString::number(d.balanca == 2 ? 2 : 1);
  c.ExecSQL(QStringLiteral("UPDATE TGAPCA SET PESOBRUTO = :BRUTO, TARA = :TARA, PESOLIQ = :LIQ, CODUSUTARA = :USU,"
                           " BALANCATARA = :BAL, ") +
                (d.primeiraEhBruto ? QStringLiteral("DHTARA") : QStringLiteral("DHPESOBRUTO")) +
                QStringLiteral(" = :DH, CODVEICULO = :VEI, CODPARCTRANSP = :MOT WHERE NUPESAGEM = :N AND NUNOTA = :NUNOTA"),
            {{QStringLiteral("BRUTO"), conv::NumDe(bruto)},
             {QStringLiteral("TARA"), conv::NumDe(tara)},
             {QStringLiteral("LIQ"), conv::NumDe(liquido)},
             {QStringLiteral("USU"), Int(dm_.CodUsuLogado)},
             {QStringLiteral("BAL"), conv::Txt(balanca)},
             {QStringLiteral("DH"), Momento(agora)},
             {QStringLiteral("VEI"), Int(d.codVeiculo)},
             {QStringLiteral("MOT"), Int(d.codParcTransp)},
             {QStringLiteral("N"), Int(r.nuPesagem)},
             {QStringLiteral("NUNOTA"), Int(d.nuNota)}});

  auto geraRomaneio = [&] {
    r.romaneio = pesagem_.GeraRomaneio(d.nuNota, d.sequencia, liquido, tara, bruto);
    if (r.romaneio == 0) return;
    r.envio.append(QString::number(r.romaneio));
    c.ExecSQL(QStringLiteral("UPDATE TGAPCA SET NUNOTADEST = :ROM WHERE NUPESAGEM = :N AND NUNOTA = :NUNOTA"),
              {{QStringLiteral("ROM"), Int(r.romaneio)},
               {QStringLiteral("N"), Int(r.nuPesagem)},
               {QStringLiteral("NUNOTA"), Int(d.nuNota)}});
  };
  auto fechaNota = [&] {
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET PENDENTE = 'N' WHERE NUNOTA = :NUNOTA"), conv::Nota(d.nuNota));
  };
  if (d.tipoMov == u'N') {
    if (pesagem_.GeracaoRomaneio == 1) {
      geraRomaneio();
      if (r.romaneio != 0) {
        if (auto* arm = dynamic_cast<TdmArmServicos*>(&RegistroDmArm::Instancia()))
          arm->GeraKitServicos(r.romaneio);
        else
          TdmArmServicos(dm_).GeraKitServicos(r.romaneio);
      }
    }
    r.impureza = pesagem_.GeraNotaImpureza(d.nuNota);
    if (r.impureza != 0) r.envio.append(QString::number(r.impureza));
    fechaNota();
  } else if (d.tipoMov == u'3') {
    RedistribuiDiferenca(d, r.notas, liquido);
  } else if (dm_.ParamLogico(QStringLiteral("ATUALIZNOTAORIG")) == u"S") {
    AtualizaItemNota(d.nuNota, d.sequencia, liquido);
  } else if (pesagem_.GeracaoRomaneio == 1) {
    geraRomaneio();
    fechaNota();
  }
  // The copy of the transport note, once per weighing.
  if (d.geraNFTransporte && d.tipoMov == u'N' && !varias && conv::Inteiro(linhas.first(), "NFTRANSP") != 1) {
    r.nfTransporte = GeraNFTransporte(d.nuNota, r.nuPesagem, agora);
    r.envio.append(QString::number(r.nfTransporte));
  }
  if (varias) pesagem_.RateiaPesagemNotas(r.nuPesagem);
  // The return notes, recomputed and confirmed, go to the sending too.
  if (d.tipoMov == u'3')
    for (qint64 nota : r.notas) {
      RegistroDmNumeracao::Instancia().CalculaICMS(nota, 1);
      RegistroDmNumeracao::Instancia().ConfirmaNota(nota);
      r.envio.append(QString::number(nota));
    }
}

QList<Decimal> TConfirmaPesagem::Partilha(const QList<Decimal>& atendidos, Decimal quantidade) {
  QList<Decimal> partes;
  if (atendidos.isEmpty()) return partes;
  Decimal soma;
  for (const Decimal& a : atendidos) soma = soma + a;
  const bool iguais = soma == Decimal();
  int maior = -1;
  Decimal total;
  for (int i = 0; i < atendidos.size(); ++i) {
    // Links that attended nothing in all cannot be weighed against each
    // other: they share the quantity equally.
    const Decimal parte = iguais ? (quantidade / Decimal::Inteiro(atendidos.size())).Arredonda(0)
                                 : (quantidade * atendidos[i] / soma).Arredonda(0);
    partes.append(parte);
    total = total + parte;
    if (maior < 0 || atendidos[i] > atendidos[maior]) maior = i;
  }
  if (total != Decimal() && total.Trunca(0) != quantidade.Trunca(0)) partes[maior] = quantidade + partes[maior] - total;
  return partes;
}

void TConfirmaPesagem::AtualizaItemNota(qint64 nuNota, int sequencia, Decimal quantidade) {
  db::Connection& c = dm_.dba;
  c.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDNEG = :QTDNEG, VLRTOT = ROUND(:QTDNEG * VLRUNIT, 2)"
                           " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"),
            {{QStringLiteral("QTDNEG"), conv::NumDe(quantidade)},
             {QStringLiteral("NUNOTA"), Int(nuNota)},
             {QStringLiteral("SEQ"), Int(sequencia)}});
  RegistroDmNumeracao::Instancia().CalculaICMS(nuNota, 1);
  if (dm_.ParamLogico(QStringLiteral("ATUALIZPDORIG")) != u"S") return;
  const QList<QVariantMap> links = conv::Linhas(
      c,
      QStringLiteral("SELECT NUNOTAORIG, SEQUENCIAORIG, SEQUENCIA, QTDATENDIDA FROM TGFVAR"
                     " WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 ORDER BY NUNOTAORIG, SEQUENCIAORIG, SEQUENCIA"),
      conv::Nota(nuNota));
  QList<Decimal> atendidos;
  for (const QVariantMap& l : links) atendidos.append(conv::Quantia(l.value(QStringLiteral("QTDATENDIDA"))));
  const QList<Decimal> partes = Partilha(atendidos, quantidade);
  for (int i = 0; i < links.size(); ++i) {
    c.ExecSQL(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = :QTD WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"
                             " AND NUNOTAORIG = :ORIG AND SEQUENCIAORIG = :SEQORIG"),
              {{QStringLiteral("QTD"), conv::NumDe(partes[i])},
               {QStringLiteral("NUNOTA"), Int(nuNota)},
               {QStringLiteral("SEQ"), Int(conv::Inteiro(links[i], "SEQUENCIA"))},
               {QStringLiteral("ORIG"), Int(conv::Inteiro(links[i], "NUNOTAORIG"))},
               {QStringLiteral("SEQORIG"), Int(conv::Inteiro(links[i], "SEQUENCIAORIG"))}});
  }
}
