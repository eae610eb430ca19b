// Cuts of what the stock cannot serve: the quantity to cut is spread over
// a product's order lines by the warehouse's cut policy (smallest or
// largest lines first, whole, or in proportion to each line's open
// quantity), and each line's cut is written on the order item
// (QTDCONFERIDA of an outbound item: the quantity the warehouse will not
// deliver), on the separation's item and in the cut report.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"

namespace dmWMSCorte {

const char* const kMarcaTipoCorte = "/* TIPO CORTE */";

// The order lines of one product in a list of notes, for the notes whose
// operation type uses the warehouse, whatever the item's control.
const char* const kPedidosCorte =
    "SELECT CAB.DTNEG, ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.CODVOL, ITE.CONTROLE, ITE.QTDNEG,\n"
    "  ISNULL(ITE.QTDCONFERIDA, 0) AS QTDCONFERIDA, TPO.VALIDAAGRUPMIN\n"
    "FROM TGFITE ITE\n"
    "JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA\n"
    "LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER\n"
    "WHERE ITE.NUNOTA IN (/*LISTA DE NOTAS*/) AND ITE.CODPROD = :CODPROD AND ITE.SEQUENCIA > 0\n"
    "  AND ISNULL(TPO.UTILIZAWMS, 'N') <> 'N'\n"
    "/* TIPO CORTE */";

// The same for the notes of one separation.
const char* const kPedidosCorteSeparacao =
    "SELECT CAB.DTNEG, ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.CODVOL, ITE.CONTROLE, ITE.QTDNEG,\n"
    "  ISNULL(ITE.QTDCONFERIDA, 0) AS QTDCONFERIDA, TPO.VALIDAAGRUPMIN\n"
    "FROM TGWSXN SXN\n"
    "JOIN TGFITE ITE ON ITE.NUNOTA = SXN.NUNOTA\n"
    "JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA\n"
    "LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER\n"
    "WHERE SXN.NUSEPARACAO = :NUSEPARACAO AND ITE.CODPROD = :CODPROD AND ITE.SEQUENCIA > 0\n"
    "/* TIPO CORTE */";

}  // namespace dmWMSCorte

void TdmWMSArmazem::DefineSqlCorte() {
  sql_.Define(QStringLiteral("quePedidosCorte"), QString::fromLatin1(dmWMSCorte::kPedidosCorte));
  sql_.Define(QStringLiteral("queCortePedSep"), QString::fromLatin1(dmWMSCorte::kPedidosCorteSeparacao));
}

bool TdmWMSArmazem::TipoCorteValido(const QString& tipo) {
  return tipo == QLatin1String("Menor Qtde") || tipo == QLatin1String("Maior Qtde") ||
         tipo == QLatin1String("Proporcionalizado");
}

QString TdmWMSArmazem::OrdemCorte(const QString& tipo) {
  if (tipo == QLatin1String("Menor Qtde")) return QStringLiteral("ORDER BY ITE.QTDNEG, ITE.NUNOTA, CAB.DTNEG");
  if (tipo == QLatin1String("Maior Qtde")) return QStringLiteral("ORDER BY ITE.QTDNEG DESC, ITE.NUNOTA, CAB.DTNEG");
  if (tipo == QLatin1String("Proporcionalizado")) return QStringLiteral("ORDER BY ITE.NUNOTA, CAB.DTNEG");
  return {};
}

namespace dmWMSCorte {

QList<TLinhaCorte> Linhas(db::Connection& c, const QString& sql, const conv::Binds& b) {
  QList<TLinhaCorte> r;
  for (const QVariantMap& l : conv::Linhas(c, sql, b)) {
    TLinhaCorte x;
    x.NuNota = conv::Inteiro(l, "NUNOTA");
    x.Sequencia = static_cast<int>(conv::Inteiro(l, "SEQUENCIA"));
    x.CodProd = static_cast<int>(conv::Inteiro(l, "CODPROD"));
    x.CodVol = conv::Texto(l, "CODVOL");
    x.Controle = conv::Texto(l, "CONTROLE");
    x.QtdNeg = conv::Quantia(l.value(QStringLiteral("QTDNEG")));
    x.QtdConferida = conv::Quantia(l.value(QStringLiteral("QTDCONFERIDA")));
    x.AgrupMin = conv::Texto(l, "VALIDAAGRUPMIN") == QLatin1String("S");
    r << x;
  }
  return r;
}

}  // namespace dmWMSCorte

QList<TLinhaCorte> TdmWMSArmazem::AbrePedidosCorte(const QList<qint64>& notas, int codProd) {
  CarregaParametros();
  return dmWMSCorte::Linhas(
      C(),
      sql_.Texto(QStringLiteral("quePedidosCorte"),
                 {{QString::fromLatin1(wms::kListaNotas), wms::ListaNotas(notas)},
                  {QString::fromLatin1(dmWMSCorte::kMarcaTipoCorte), OrdemCorte(par_.TipoCorte)}}),
      {{QStringLiteral("CODPROD"), conv::Int(codProd)}});
}

QList<TLinhaCorte> TdmWMSArmazem::AbrePedidosCorteSeparacao(qint64 nuSeparacao, int codProd) {
  CarregaParametros();
  return dmWMSCorte::Linhas(
      C(),
      sql_.Texto(QStringLiteral("queCortePedSep"),
                 {{QString::fromLatin1(dmWMSCorte::kMarcaTipoCorte), OrdemCorte(par_.TipoCorte)}}),
      {{QStringLiteral("NUSEPARACAO"), conv::Int(nuSeparacao)}, {QStringLiteral("CODPROD"), conv::Int(codProd)}});
}

num::Decimal TdmWMSArmazem::ArredondaAgrupMin(int codProd, bool agrupMin, num::Decimal x) {
  if (x.Zero() || !agrupMin) return x;
  const num::Decimal m =
      conv::Quantia(C().SelectValue(QStringLiteral("SELECT AGRUPMIN FROM TGFPRO WHERE CODPROD = :P"),
                                    {{QStringLiteral("P"), conv::Int(codProd)}}));
  if (m <= num::Decimal()) return x;
  // The first multiple of the grouping at or above x; it ends for any
  // fraction of either.
  num::Decimal k = x.Dividido(m).Trunca(0);
  if (k * m < x) k += num::Decimal::Inteiro(1);
  return k * m;
}

int TdmWMSArmazem::DecimaisLinhaCorte(const TLinhaCorte& l) {
  if (!l.CodVol.isEmpty() && l.CodVol != CodVolPadrao(l.CodProd) && AbreVolumeAlternativo(l.CodProd, l.CodVol))
    return DecimaisUnidadeAlternativa;
  return DecQtd(l.CodProd);
}

void TdmWMSArmazem::DistribuiCorte(const QList<TLinhaCorte>& linhas, qint64 nuSeparacao, num::Decimal x) {
  if (linhas.isEmpty() || x <= num::Decimal()) return;
  if (par_.TipoCorte == QLatin1String("Menor Qtde") || par_.TipoCorte == QLatin1String("Maior Qtde"))
    CorteSequencial(linhas, nuSeparacao, x);
  else if (par_.TipoCorte == QLatin1String("Proporcionalizado"))
    CorteProporcional(linhas, nuSeparacao, x);
}

void TdmWMSArmazem::CorteSequencial(const QList<TLinhaCorte>& linhas, qint64 nuSeparacao, num::Decimal x) {
  for (const TLinhaCorte& l : linhas) {
    if (x <= num::Decimal()) break;
    const num::Decimal aberto = l.QtdNeg - l.QtdConferida;
    if (aberto <= num::Decimal()) continue;
    const num::Decimal corte = x <= aberto ? x : aberto;
    GravaCorte(l.NuNota, l.Sequencia, nuSeparacao, l.CodProd, corte);
    x -= corte;
  }
}

void TdmWMSArmazem::CorteProporcional(const QList<TLinhaCorte>& linhas, qint64 nuSeparacao, num::Decimal x) {
  // Each line in proportion to its own open quantity; every line gets its
  // share (a share rounding to zero is skipped, not an end), and the last
  // line takes what the rounding left so that the cuts add up to x.
  num::Decimal total;
  for (const TLinhaCorte& l : linhas) {
    const num::Decimal aberto = (l.QtdNeg - l.QtdConferida).Arredonda(DecimaisLinhaCorte(l));
    if (aberto > num::Decimal()) total += aberto;
  }
  if (total <= num::Decimal()) return;
  if (x > total) x = total;
  num::Decimal soma;
  const TLinhaCorte* ultima = nullptr;
  for (const TLinhaCorte& l : linhas) {
    const int casas = DecimaisLinhaCorte(l);
    const num::Decimal aberto = (l.QtdNeg - l.QtdConferida).Arredonda(casas);
    if (aberto <= num::Decimal()) continue;
    ultima = &l;
    const num::Decimal parte = (aberto * x).Dividido(total).Arredonda(casas);
    if (parte.Zero()) continue;
    GravaCorte(l.NuNota, l.Sequencia, nuSeparacao, l.CodProd, parte);
    soma += parte;
  }
  if (ultima && soma != x) {
    const num::Decimal resto = (x - soma).Arredonda(DecimaisLinhaCorte(*ultima));
    if (!resto.Zero()) GravaCorte(ultima->NuNota, ultima->Sequencia, nuSeparacao, ultima->CodProd, resto);
  }
}

void TdmWMSArmazem::GravaCorte(qint64 nuNota, int sequencia, qint64 nuSeparacao, int codProd, num::Decimal q) {
  const conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                      {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
                      {QStringLiteral("CODPROD"), conv::Int(codProd)},
                      {QStringLiteral("Q"), conv::NumDe(q)}};
  C().ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = COALESCE(QTDCONFERIDA, 0) + :Q WHERE NUNOTA = :NUNOTA AND "
                             "SEQUENCIA = :SEQUENCIA AND CODPROD = :CODPROD"),
              b);
  if (nuSeparacao != 0) {
    const conv::Binds s{{QStringLiteral("S"), conv::Int(nuSeparacao)},
                        {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                        {QStringLiteral("SEQ"), conv::Int(sequencia)},
                        {QStringLiteral("Q"), conv::NumDe(q)}};
    C().ExecSQL(QStringLiteral("UPDATE TGWITE SET QTDWMS = QTDWMS - :Q WHERE NUSEPARACAO = :S AND NUNOTA = :NUNOTA AND "
                               "SEQNOTA = :SEQ"),
                s);
    if (par_.ImpEtiqSepOC && par_.ImpEtqVol == 1) {
      // As many of the line's newest labels as whole units were cut.
      const qint64 n = q.Trunca(0).EmUnidades(0);
      const QList<QVariant> ids = C().SelectColumn(
          QStringLiteral("SELECT IDREV FROM TGWREV WHERE NUSEPARACAO = :S AND NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ "
                         "ORDER BY IDREV DESC"),
          {s.at(0), s.at(1), s.at(2)});
      for (int i = 0; i < ids.size() && i < n; ++i)
        C().ExecSQL(QStringLiteral("DELETE FROM TGWREV WHERE IDREV = :I"),
                    {{QStringLiteral("I"), conv::Int(ids.at(i).toLongLong())}});
      const qint64 restantes =
          C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWREV WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
              .toLongLong();
      if (restantes != 0)
        C().ExecSQL(QStringLiteral("UPDATE TGFCAB SET QTDVOL = :V WHERE NUNOTA = :NUNOTA"),
                    {{QStringLiteral("V"), conv::Int(restantes)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    }
  }
  relatorioCorte_ += QStringLiteral("Nro único: ") + QString::number(nuNota) + QStringLiteral(" Seq: ") +
                     QString::number(sequencia) + QStringLiteral(" / Produto: ") + QString::number(codProd) +
                     QStringLiteral(" - Quantidade Cortada: ") + q.Texto() + CodVolPadrao(codProd) + QStringLiteral(".\r");
}
