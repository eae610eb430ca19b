#include "logistics/weighing/romaneio.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"

DadosRomaneio MontaRomaneio(TDmTSI& dm, qint64 nuNota, QChar tipo) {
  db::Connection& c = dm.dba;
  DadosRomaneio r;
  r.nuNota = nuNota;
  r.titulo = tipo == u'E' ? QStringLiteral("ROMANEIO DE ENTRADA") : QStringLiteral("ROMANEIO DE SAIDA");
  const QVariantMap nota =
      conv::Linhas(c, QStringLiteral("SELECT NUNOTA, VLREMB FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota)).value(0);
  if (nota.isEmpty()) throw Exception(QStringLiteral("Nota de romaneio não encontrada."));
  const QVariantMap item = conv::Linhas(c,
                                        QStringLiteral("SELECT PCA.NUPESAGEM, PCA.NUNOTA, PCA.PESOBRUTO, PCA.TARA, PRO.CODVOL"
                                                       " FROM TGFITE ITE JOIN TGAPCA PCA ON PCA.NUNOTADEST = ITE.NUNOTA"
                                                       " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                                       " WHERE ITE.NUNOTA = :NUNOTA ORDER BY ITE.SEQUENCIA, PCA.NUPESAGEM"),
                                        conv::Nota(nuNota))
                               .value(0);
  if (item.isEmpty()) throw Exception(QStringLiteral("Não há pesagem para esta nota."));
  r.nuPesagem = conv::Inteiro(item, "NUPESAGEM");
  r.pesoBruto = conv::Quantia(item.value(QStringLiteral("PESOBRUTO")));
  r.tara = conv::Quantia(item.value(QStringLiteral("TARA")));
  r.liquidoPesagem = r.pesoBruto - r.tara - conv::Quantia(nota.value(QStringLiteral("VLREMB")));
  const QString unidade = item.value(QStringLiteral("CODVOL")).toString().trimmed();
  const bool cascata = dm.ParamLogico(QStringLiteral("DESCLAUDOCASCAT")) == u"S";
  const QList<QVariantMap> laudo = conv::Linhas(
      c,
      QStringLiteral("SELECT CLC.NOMECLC, CLR.RESULTADO, CLR.DESCONTAR FROM TGACLR CLR"
                     " JOIN TGACLC CLC ON CLC.CODCLC = CLR.CODCLC"
                     " WHERE CLR.NUCLL = (SELECT MAX(NUCLL) FROM TGACLL WHERE NUNOTA = :PESADA)"
                     " AND COALESCE(CLC.CODVINC, 0) = 0 ORDER BY CLR.CODCLC"),
      {{QStringLiteral("PESADA"), conv::Int(conv::Inteiro(item, "NUNOTA"))}});
  for (const QVariantMap& l : laudo) {
    LinhaLaudoRomaneio linha;
    linha.descricao = l.value(QStringLiteral("NOMECLC")).toString().trimmed();
    linha.resultado = l.value(QStringLiteral("RESULTADO")).toString().trimmed();
    linha.descontar = conv::Quantia(l.value(QStringLiteral("DESCONTAR")));
    const num::Decimal base = cascata ? r.liquidoPesagem - r.totalDescontos : r.liquidoPesagem;
    linha.desconto = base.Percentual(linha.descontar).Arredonda(0);
    linha.unidade = unidade;
    r.totalDescontos = r.totalDescontos + linha.desconto;
    r.laudo.append(linha);
  }
  r.pesoLiquido = r.liquidoPesagem - r.totalDescontos;
  return r;
}
