#include "logistics/freight/conhecimentoFrete.h"
#include "logistics/freight/custoFrete.h"

#include <QStringList>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "finance/titles/insereTitulo.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"

namespace conhecimentoFrete {

// The bound list ":N0, :N1, ..." of the notes and its values.
QString Lista(const QList<qint64>& notas, conv::Binds& p) {
  QStringList nomes;
  for (int i = 0; i < notas.size(); ++i) {
    nomes << QStringLiteral(":N%1").arg(i);
    p << qMakePair(QStringLiteral("N%1").arg(i), conv::Int(notas[i]));
  }
  return nomes.join(QStringLiteral(", "));
}

}  // namespace conhecimentoFrete

void TConhecimentoFrete::CarregaNotas(const QList<qint64>& notas) {
  Notas.clear();
  TotalNota = TotalPeso = Valor = num::Decimal();
  NuFinExistente = 0;
  if (notas.isEmpty()) return;
  conv::Binds p;
  const QString lista = conhecimentoFrete::Lista(notas, p);
  const QList<QVariantMap> l = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.VLRNOTA, PAR.NOMEPARC, CAB.PESO, CAB.CODPARC, CAB.CODEMP, "
                     "CAB.CODNAT, CAB.NUMCF, CAB.CODPARCTRANSP FROM TGFCAB CAB LEFT JOIN TGFPAR PAR ON PAR.CODPARC = "
                     "CAB.CODPARC WHERE COALESCE(CAB.TIPFRETE, 'N') <> 'S' AND CAB.NUNOTA IN (") +
          lista + QStringLiteral(") ORDER BY CAB.NUNOTA"),
      p);
  for (const QVariantMap& r : l) {
    TNotaConhecimento n;
    n.NuNota = conv::Inteiro(r, "NUNOTA");
    n.NumNota = conv::Inteiro(r, "NUMNOTA");
    n.CodParc = conv::Inteiro(r, "CODPARC");
    n.CodParcTransp = conv::Inteiro(r, "CODPARCTRANSP");
    n.NumCF = conv::Inteiro(r, "NUMCF");
    n.CodEmp = static_cast<int>(conv::Inteiro(r, "CODEMP"));
    n.CodNat = static_cast<int>(conv::Inteiro(r, "CODNAT"));
    n.NomeParc = conv::Texto(r, "NOMEPARC");
    n.VlrNota = conv::Quantia(r.value(QStringLiteral("VLRNOTA")));
    n.Peso = conv::Quantia(r.value(QStringLiteral("PESO")));
    TotalNota += n.VlrNota;
    TotalPeso += n.Peso;
    Notas << n;
  }
  conv::Binds q;
  NuFinExistente = dm_.dba
                       .SelectValue(QStringLiteral("SELECT MIN(NUFIN) FROM TGFFNF WHERE NUNOTA IN (") +
                                        conhecimentoFrete::Lista(notas, q) + QStringLiteral(")"),
                                    q)
                       .toLongLong();
  if (!Notas.isEmpty() && Notas.first().CodParcTransp == 0)
    throw Exception(QStringLiteral("A nota %1 precisa ter uma transportadora.").arg(Notas.first().NuNota));
}

void TConhecimentoFrete::Rateia(bool porPeso) {
  const num::Decimal total = porPeso ? TotalPeso : TotalNota;
  num::Decimal soma;
  for (TNotaConhecimento& n : Notas) {
    n.VlrFrete = ((porPeso ? n.Peso : n.VlrNota) * Valor / total).Arredonda(2);
    soma += n.VlrFrete;
  }
  if (!Notas.isEmpty() && soma != Valor) Notas.last().VlrFrete += Valor - soma;
}

num::Decimal TConhecimentoFrete::TotalFrete() const {
  num::Decimal s;
  for (const TNotaConhecimento& n : Notas) s += n.VlrFrete;
  return s;
}

qint64 TConhecimentoFrete::Confirma(const QVariantMap& titulo) {
  return ConfirmaComTitulo([this, &titulo] {
    db::Connection& c = dm_.dba;
    qint64 nuFin = NuFinExistente;
    if (nuFin == 0) {
      titulos::TPedidoTitulo novo;
      for (auto it = titulo.constBegin(); it != titulo.constEnd(); ++it)
        if (it.key().compare(QLatin1String("VLRDESDOB"), Qt::CaseInsensitive) != 0 &&
            it.key().compare(QLatin1String("NUFIN"), Qt::CaseInsensitive) != 0)
          novo.Outras << qMakePair(it.key(), db::BoundValue{it.value()});
      novo.VlrDesdob = Valor;
      nuFin = titulos::InsereTitulo(dm_, novo);
    } else {
      c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = :VLRDESDOB WHERE NUFIN = :NUFIN"),
                {{QStringLiteral("VLRDESDOB"), conv::NumDe(Valor)}, {QStringLiteral("NUFIN"), conv::Int(nuFin)}});
    }
    return nuFin;
  });
}

qint64 TConhecimentoFrete::ConfirmaComTitulo(const std::function<qint64()>& gravaTitulo) {
  if (TotalFrete().Arredonda(2) != Valor.Arredonda(2))
    throw Exception(QStringLiteral("Total de frete das notas não corresponde ao total do Conhecimento de Frete."));
  db::Connection& c = dm_.dba;
  const auto ligadaAOutro = [&](qint64 nuNota, qint64 nuFin) {
    if (c.SelectValue(QStringLiteral("SELECT COUNT(NUFIN) FROM TGFFNF WHERE NUNOTA = :NUNOTA AND NUFIN <> :NUFIN"),
                      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("NUFIN"), conv::Int(nuFin)}})
            .toLongLong() > 0)
      throw Exception(QStringLiteral("Programa não preparado para Múltiplas Notas X Múltiplos Fretes."));
  };
  for (const TNotaConhecimento& n : Notas) ligadaAOutro(n.NuNota, NuFinExistente);
  if (AntesDeGravar) AntesDeGravar();
  // Every step or none: a refusal rolls back the title, the links and the
  // notes.
  db::Transaction t(c);
  const qint64 nuFin = gravaTitulo();
  const QString trava = c.GetDialect().RowLockSql();
  for (const TNotaConhecimento& n : Notas) {
    const conv::Binds nota{{QStringLiteral("NUNOTA"), conv::Int(n.NuNota)}, {QStringLiteral("NUFIN"), conv::Int(nuFin)}};
    // Checked again under the note's row lock: of two bills over the same
    // note, the second finds the first one's link.
    c.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + trava, conv::Nota(n.NuNota));
    ligadaAOutro(n.NuNota, nuFin);
    conv::Binds v = nota;
    v << qMakePair(QStringLiteral("VLRFRETE"), conv::NumDe(n.VlrFrete));
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFNF WHERE NUNOTA = :NUNOTA AND NUFIN = :NUFIN"), nota)
            .toLongLong() > 0)
      c.ExecSQL(QStringLiteral("UPDATE TGFFNF SET VLRFRETE = :VLRFRETE WHERE NUNOTA = :NUNOTA AND NUFIN = :NUFIN"), v);
    else
      c.ExecSQL(QStringLiteral("INSERT INTO TGFFNF (NUFIN, NUNOTA, VLRFRETE) VALUES (:NUFIN, :NUNOTA, :VLRFRETE)"), v);
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET VLRFRETE = :VLRFRETE WHERE NUNOTA = :NUNOTA"),
              {{QStringLiteral("VLRFRETE"), conv::NumDe(n.VlrFrete)}, {QStringLiteral("NUNOTA"), conv::Int(n.NuNota)}});
  }
  t.Commit();
  if (dm_.ParamLogico(QStringLiteral("RECALCCUSTOFRET")).trimmed() == QLatin1String("S")) {
    QList<qint64> notas;
    for (const TNotaConhecimento& n : Notas) notas << n.NuNota;
    custoFrete::RecalculaCustos(dm_, notas, ProgressoCusto);
  }
  return nuFin;
}
