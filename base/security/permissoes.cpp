#include "base/security/permissoes.h"

#include <QHash>
#include <QMap>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/db/Query.h"

namespace {

QMultiHash<int, QString>& Registro() {
  static QMultiHash<int, QString> r = [] {
    QMultiHash<int, QString> m;
    // The service centrals' entries and the screens they open.
    const struct {
      int tag;
      const char* classe;
    } centrais[] = {
        {463114, "TfrmResumoP"}, {463104, "TfrmResumoV"}, {463124, "TfrmResumoD"}, {463144, "TfrmCanceladas"},
        {463164, "TfrmResumoZ"}, {463214, "TfrmResumoO"}, {463204, "TfrmResumoC"}, {463224, "TfrmResumoE"},
        {463444, "TfrmResumoJ"}, {463404, "TfrmResumoR"}, {463464, "TfrmResumoL"}, {463134, "TfrmResumoT"},
        {610104, "TfrmResumo8"}, {610204, "TfrmResumoN"}, {610304, "TfrmResumo1"}, {610404, "TfrmResumo2"},
        {610504, "TfrmResumo3"}, {610604, "TfrmResumo4"}, {610704, "TfrmResumoZ"}, {610804, "TfrmCanceladas"},
    };
    for (const auto& c : centrais) m.insert(c.tag, QString::fromLatin1(c.classe).toUpper());
    return m;
  }();
  return r;
}

}  // namespace

void RegistraPermissaoForm(int permissao, const QString& classe) {
  const QString nome = classe.trimmed().toUpper();
  if (!Registro().contains(permissao, nome)) Registro().insert(permissao, nome);
}

QString FlagsDoTipoAcesso(int tipoAcesso) {
  const QString digitos = IntToStrZero(qBound(0, tipoAcesso, 77), 2);
  return DigitoToBits(digitos[0]) + DigitoToBits(digitos[1]);
}

QStringList MontaListaAcessos(TDmTSI& dm, int codUsu, int codGrupo) {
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
    if (!ok || porCodigo.contains(codigo)) continue;
    porCodigo.insert(codigo, FlagsDoTipoAcesso(static_cast<int>(q.FieldByName(QStringLiteral("TIPOACESSO")).AsInteger())));
  }
  q.Close();
  QMap<QString, QString> porClasse;
  for (auto it = porCodigo.constBegin(); it != porCodigo.constEnd(); ++it) {
    for (const QString& classe : Registro().values(it.key())) {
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
