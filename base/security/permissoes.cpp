/*
 * Turns stored rights rows into one flags line per form class, in two passes. Rows first become
 * six flags per permission code, which settles user against group; the codes then become classes
 * through the menu model, where the flags of several codes are joined. The conversion between the
 * stored number and the flags also exists in the other direction.
 */
#include "base/security/permissoes.h"

#include <QHash>
#include <QMap>

#include "base/DmTSI.h"
#include "base/security/modeloMenu.h"
#include "base/rotinas.h"
#include "platform/db/Query.h"

// The clamp keeps the number within two digits: 100 counts as 77 and a negative number as 0. Zero
// padding turns 7 into "07", so its rights fall on the last three flags.
QString FlagsDoTipoAcesso(int tipoAcesso) {
  const QString digitos = IntToStrZero(qBound(0, tipoAcesso, 77), 2);
  return DigitoToBits(digitos[0]) + DigitoToBits(digitos[1]);
}

// Flags missing on the right count as off and extra ones are cut: "1" becomes "100000", which is
// stored as 10.
int TipoAcessoDosFlags(const QString& flags) {
  const QString seis = flags.leftJustified(6, QLatin1Char('0'), true);
  return QString(BitsToDigito(seis.left(3))).append(BitsToDigito(seis.mid(3, 3))).toInt();
}

QStringList MontaListaAcessos(TDmTSI& dm, int codUsu, int codGrupo) {
  return MontaListaAcessos(dm, codUsu, codGrupo, ModeloMenu());
}

QStringList MontaListaAcessos(TDmTSI& dm, int codUsu, int codGrupo, const TModeloMenu& modelo) {
  db::Query q(nullptr, &dm.dba);
  q.setObjectName(QStringLiteral("queListaAcessos"));
  q.SQL << QStringLiteral("SELECT PERMISSAO, TIPOACESSO, CODUSU") << QStringLiteral("FROM TSIPER")
        << QStringLiteral("WHERE (CODGRUPO = :CODGRUPO AND CODUSU = 0)")
        << QStringLiteral("   OR (CODGRUPO = 0 AND CODUSU = :CODUSU)") << QStringLiteral("ORDER BY CODUSU DESC");
  q.ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(codGrupo);
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
  q.Open();
  // The user's rows come first: a code already read is not read again.
  QHash<int, QString> porCodigo;
  for (q.First(); !q.Eof(); q.Next()) {
    bool ok = false;
    const int codigo = q.FieldByName(QStringLiteral("PERMISSAO")).AsString().trimmed().toInt(&ok);
    // A user row hides the group's row even when it grants less: 11 against the group's 77 leaves
    // "100100". Codes that are not numbers are skipped.
    if (!ok || porCodigo.contains(codigo)) continue;
    porCodigo.insert(codigo, FlagsDoTipoAcesso(static_cast<int>(q.FieldByName(QStringLiteral("TIPOACESSO")).AsInteger())));
  }
  q.Close();
  QMap<QString, QString> porClasse;
  for (auto it = porCodigo.constBegin(); it != porCodigo.constEnd(); ++it) {
    for (const QString& classe : modelo.ClassesDoCodigo(it.key())) {
      // A class met for the first time starts as an empty string, so it needs its six zeros before
      // single flags can be set.
      QString& flags = porClasse[classe];
      if (flags.isEmpty()) flags = QStringLiteral("000000");
      for (int i = 0; i < 6; ++i)
        if (it.value()[i] == QLatin1Char('1')) flags[i] = QLatin1Char('1');
    }
  }
  QStringList lista;
  for (auto it = porClasse.constBegin(); it != porClasse.constEnd(); ++it) lista << it.key() + QLatin1Char('=') + it.value();
  return lista;
}
