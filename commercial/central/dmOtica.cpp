#include "commercial/central/dmOtica.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/Exception.h"

TdmOticaCentral::TdmOticaCentral(TDmTSI& dm, QObject* dono) : TdmOtica(dono), dm_(dm) {
  gruposArmacao_ = dm_.ParamTexto(QStringLiteral("CODGRUARMAC"));
  gruposBloco_ = dm_.ParamTexto(QStringLiteral("CODGRUBLOCO"));
}

int TdmOticaCentral::QtdItensGrupos(qint64 nuNota, const QString& grupos) {
  // Each group bound as a parameter.
  conv::Binds b = conv::Nota(nuNota);
  QStringList marcas;
  for (const QString& g : grupos.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 codigo = g.trimmed().toLongLong(&ok);
    if (!ok) throw Exception(QStringLiteral("Lista de grupos de produtos inválida: %1").arg(grupos));
    marcas << QStringLiteral(":G%1").arg(marcas.size());
    b.append({marcas.last().mid(1), conv::Int(codigo)});
  }
  if (marcas.isEmpty()) return 0;
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT COALESCE(SUM(ITE.QTDNEG), 0) FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                  " WHERE ITE.NUNOTA = :NUNOTA AND COALESCE(ITE.USOPROD, ' ') NOT IN ('S', 'D')"
                                  " AND PRO.CODGRUPOPROD IN (%1)")
                       .arg(marcas.join(QStringLiteral(", "))),
                   b)
      .toInt();
}

QString TdmOticaCentral::ValidaArmacaoEnvelope(qint64 nuNota) {
  const int n = QtdItensGrupos(nuNota, gruposArmacao_);
  if (n == 0) return QStringLiteral("Não existe uma armação para este Envelope e isto não é válido.");
  if (n > 1) return QStringLiteral("Existem mais de uma armação para este Envelope e isto não é válido.");
  return QString();
}

QString TdmOticaCentral::ValidaBlocosEnvelope(qint64 nuNota) {
  if (QtdItensGrupos(nuNota, gruposBloco_) > 2)
    return QStringLiteral("Existem três ou mais Blocos para este Envelope e isto não é válido.");
  return QString();
}

bool TdmOticaCentral::EhUltimaMovimentacao(qint64 nuNota) {
  db::Connection& c = dm_.dba;
  const QVariant envelope = c.SelectValue(
      QStringLiteral("SELECT MIN(CAB.NUNOTA) FROM TGFVAR VAR JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTAORIG"
                     " WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTA <> VAR.NUNOTAORIG AND CAB.TIPMOV = 'P'"
                     " AND CAB.STATUSNOTA = 'L' AND EXISTS (SELECT 1 FROM TOTREC REC WHERE REC.NUNOTA = CAB.NUNOTA)"),
      conv::Nota(nuNota));
  if (!envelope.isValid() || envelope.isNull()) return true;
  const QVariant ultima = c.SelectValue(
      QStringLiteral("SELECT MAX(VAR.NUNOTA) FROM TGFVAR VAR WHERE VAR.NUNOTAORIG = :ENVELOPE AND VAR.NUNOTA <> VAR.NUNOTAORIG"),
      {{QStringLiteral("ENVELOPE"), conv::Int(envelope.toLongLong())}});
  if (!ultima.isValid() || ultima.isNull()) return true;
  return ultima.toLongLong() == nuNota;
}

void RegistraDmOtica() {
  RegistroDmOtica::Registra([] { return new TdmOticaCentral(DmTSI()); });
}
