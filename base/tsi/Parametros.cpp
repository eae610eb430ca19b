// Parameters by key (TSIPAR), per-user form settings (TSICONF) and the
// server's date and time.
#include "base/tsi/Parametros.h"

#include <cmath>

#include "base/DmTSI.h"
#include "base/tsi/NovaQuery.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"

namespace {

// The lines of a stored text, whatever its line ends; a final line end
// opens no empty line.
QStringList LinhasDoValor(QString texto) {
  texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList linhas = texto.split(QLatin1Char('\n'));
  if (texto.endsWith(QLatin1Char('\n'))) linhas.removeLast();
  return linhas;
}

// The text of a list as the settings store it: every line followed by CR LF.
QString TextoDaLista(const QStringList &lista) {
  QString t;
  for (const QString &l : lista) t += l + QStringLiteral("\r\n");
  return t;
}

}  // namespace

tsi::TParametros::TParametros(TDmTSI &dm) : dm_(dm) {
  queTSIPAR =
      tsi::NovaQueryDoModulo(dm, QStringLiteral("queTSIPAR"),
                     {QStringLiteral("SELECT *"), QStringLiteral("FROM TSIPAR"), QStringLiteral("WHERE CHAVE = :Chave"),
                      QStringLiteral("AND (CODUSU = :CODUSU OR CODUSU = 0)"), QStringLiteral("ORDER BY CODUSU DESC")});
  // A row appended through it belongs to the key and user it was opened for.
  queTSIPAR->RequestLive = true;
  queTSIPAR->OnNewRecord = [this](db::DataSet &ds) { queTSIPARNewRecord(ds); };
  updTSICONF = new db::UpdateSQL(&dm);
  updTSICONF->setObjectName(QStringLiteral("updTSICONF"));
  updTSICONF->InsertSQL = {QStringLiteral("insert into TSICONF"), QStringLiteral("  (CODUSU, FORM, CONF)"),
                           QStringLiteral("values"), QStringLiteral("  (:CODUSU, :FORM, :CONF)")};
  updTSICONF->ModifySQL = {QStringLiteral("update TSICONF"),
                           QStringLiteral("set"),
                           QStringLiteral("  CODUSU = :CODUSU,"),
                           QStringLiteral("  FORM = :FORM,"),
                           QStringLiteral("  CONF = :CONF"),
                           QStringLiteral("where"),
                           QStringLiteral("  CODUSU = :OLD_CODUSU and"),
                           QStringLiteral("  FORM = :OLD_FORM")};
  updTSICONF->DeleteSQL = {QStringLiteral("delete from TSICONF"), QStringLiteral("where"),
                           QStringLiteral("  CODUSU = :OLD_CODUSU and"), QStringLiteral("  FORM = :OLD_FORM")};
  queTSICONF = tsi::NovaQueryDoModulo(
      dm, QStringLiteral("queTSICONF"),
      {QStringLiteral("SELECT"), QStringLiteral("   CODUSU, FORM, CONF"), QStringLiteral("FROM"),
       QStringLiteral("  TSICONF"), QStringLiteral("WHERE CODUSU =  :CODUSU"), QStringLiteral("AND FORM = :FORM")});
  queTSICONF->UpdateObject = updTSICONF;
  queTSICONF->OnNewRecord = [this](db::DataSet &ds) {
    ds.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
  };
  ServerDataHora = tsi::NovaQueryDoModulo(dm, QStringLiteral("ServerDataHora"), {});
}

// ---- parameters by key
// ---------------------------------------------------------------

QVariant tsi::TParametros::ParamGeral(const QString &chave, const QString &coluna) {
  // One column: read straight through the connection (its prepared
  // statement is kept per text), without a dataset built, filled and
  // thrown away at every call; settings are read hundreds of times while a
  // note is worked on. The value is the stored one as the dataset gave it
  // (no row: an invalid value).
  if (!coluna.contains(QLatin1Char(',')))
    return dm_.dba.SelectValue(QStringLiteral("SELECT %1 FROM TSIPAR WHERE CHAVE = :CHAVE AND CODUSU = 0").arg(coluna),
                               {{QStringLiteral("CHAVE"), {chave, db::FieldType::String}}});
  db::Query q(nullptr, &dm_.dba);
  q.setObjectName(QStringLiteral("queParametro"));
  q.SQL << QStringLiteral("SELECT ") + coluna << QStringLiteral("FROM TSIPAR")
        << QStringLiteral("WHERE CHAVE  = :CHAVE") << QStringLiteral("AND CODUSU = 0");
  q.ParamByName(QStringLiteral("CHAVE")).SetAsString(chave);
  q.Open();
  if (q.IsEmpty()) return QVariant();
  if (coluna.contains(QLatin1Char(','))) return QVariant(QStringList{q.Fields(0).AsString(), q.Fields(1).AsString()});
  return q.Fields(0).Value();
}

QVariant tsi::TParametros::ParamUsuario(const QString &chave, const QString &coluna) {
  queTSIPAR->Close();
  queTSIPAR->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
  queTSIPAR->ParamByName(QStringLiteral("Chave")).SetAsString(chave);
  queTSIPAR->Open();
  QVariant v;
  if (!queTSIPAR->IsEmpty()) v = queTSIPAR->FieldByName(coluna).Value();
  queTSIPAR->Close();
  return v;
}

QString tsi::TParametros::ParamLogico(const QString &chave) {
  return ParamGeral(chave, QStringLiteral("LOGICO")).toString();
}
qint64 tsi::TParametros::ParamInteiro(const QString &chave) {
  return ParamGeral(chave, QStringLiteral("INTEIRO")).toLongLong();
}
double tsi::TParametros::ParamDecimal(const QString &chave) {
  return ParamGeral(chave, QStringLiteral("NUMDEC")).toDouble();
}
QString tsi::TParametros::ParamTexto(const QString &chave) {
  return ParamGeral(chave, QStringLiteral("TEXTO")).toString();
}

QString tsi::TParametros::ParamLista(const QString &chave) {
  try {
    const QVariant v = ParamGeral(chave, QStringLiteral("TEXTO, INTEIRO"));
    if (!v.isValid()) return QString();
    const QStringList par = v.toStringList();
    const QStringList linhas = LinhasDoValor(par.value(0));
    // A null INTEIRO reads as 0: the first option.
    const QString inteiro = par.value(1).trimmed();
    bool ok = inteiro.isEmpty();
    const int indice = ok ? 0 : inteiro.toInt(&ok);
    if (!ok || indice < 0 || indice >= linhas.size()) return QString();
    return linhas[indice];
  } catch (const Exception &e) {
    RegistraIgnorado("TParametros::ParamLista", "an unreadable option list reads as no option chosen", MensagemDe(e));
    return QString();
  }
}

void tsi::TParametros::queTSIPARNewRecord(db::DataSet &ds) {
  ds.FieldByName(QStringLiteral("CHAVE")).SetAsString(queTSIPAR->ParamByName(QStringLiteral("Chave")).AsString());
  ds.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(queTSIPAR->ParamByName(QStringLiteral("CODUSU")).AsInteger());
}

QString tsi::TParametros::ParamLogicoUsuario(const QString &chave) {
  return ParamUsuario(chave, QStringLiteral("LOGICO")).toString();
}
QString tsi::TParametros::ParamTextoUsuario(const QString &chave) {
  return ParamUsuario(chave, QStringLiteral("TEXTO")).toString();
}
qint64 tsi::TParametros::ParamInteiroUsuario(const QString &chave) {
  return ParamUsuario(chave, QStringLiteral("INTEIRO")).toLongLong();
}

// ---- per-user form settings
// ---------------------------------------------------------------

QString tsi::TParametros::ChaveFormulario(const QString &form) { return form.trimmed().toUpper().left(20); }

void tsi::TParametros::CarregarConfiguracao(int codUsu, const QString &form, QStringList &lista) {
  queTSICONF->Close();
  queTSICONF->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
  queTSICONF->ParamByName(QStringLiteral("FORM")).SetAsString(ChaveFormulario(form));
  queTSICONF->Open();
  lista.clear();
  if (!queTSICONF->IsEmpty()) {
    const QString texto = queTSICONF->FieldByName(QStringLiteral("CONF")).AsString();
    if (!texto.isEmpty()) lista = LinhasDoValor(texto);
  }
  queTSICONF->Close();
}

void tsi::TParametros::SalvarConfiguracao(int codUsu, const QString &form, const QStringList &lista) {
  const QString chave = ChaveFormulario(form);
  const QString texto = TextoDaLista(lista);
  const QVariant atual = dm_.dba.SelectValue(QStringLiteral("SELECT CONF FROM TSICONF WHERE CODUSU = :CODUSU AND FORM = :FORM"),
                                             {{QStringLiteral("CODUSU"), {codUsu, db::FieldType::Integer}},
                                              {QStringLiteral("FORM"), {chave, db::FieldType::String}}});
  if (AntesDeGravarConfiguracao) AntesDeGravarConfiguracao();
  if (atual.isValid() && atual.toString() == texto) return;
  GravaConfiguracao(codUsu, chave, texto);
}

void tsi::TParametros::GravaConfiguracao(int codUsu, const QString &chave, const QString &texto) {
  // One statement, never a read and an insert: a row the same user's other
  // workstation stored after this one looked is replaced, where an insert
  // would meet the key (and, inside a transaction on PostgreSQL, spoil it).
  dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TSICONF (CODUSU, FORM, CONF) VALUES (:CODUSU, :FORM, :CONF)"
                                 " ON CONFLICT (CODUSU, FORM) DO UPDATE SET CONF = excluded.CONF"),
                  {{QStringLiteral("CODUSU"), {codUsu, db::FieldType::Integer}},
                   {QStringLiteral("FORM"), {chave, db::FieldType::String}},
                   {QStringLiteral("CONF"), {texto, db::FieldType::Memo}}});
  // The shared settings dataset is read again at its next use.
  queTSICONF->Close();
}

// ---- server date and time
// ------------------------------------------------------------------

TDateTime tsi::TParametros::DataHoraServidor() {
  ServerDataHora->Close();
  if (ServerDataHora->SQL.isEmpty()) {
    if (dm_.BancoOracle)
      ServerDataHora->SQL << QStringLiteral("SELECT SysDate AS DATAHORA FROM DUAL");
    else if (dm_.BancoInterbase)
      ServerDataHora->SQL << QStringLiteral("SELECT cast('now' as DATE) AS DATAHORA FROM RDB$DATABASE");
    else
      ServerDataHora->SQL << dm_.dba.GetDialect().ServerDateTimeSql();
  }
  ServerDataHora->Open();
  const TDateTime valor = ServerDataHora->FieldByName(QStringLiteral("DATAHORA")).AsDateTime();
  ServerDataHora->Close();
  // Whole seconds: the fraction of a second is dropped, never rounded up.
  const double dia = std::floor(valor);
  const double segundos = std::floor((valor - dia) * 86400.0 + 1e-6);
  return dia + segundos / 86400.0;
}

TDateTime tsi::TParametros::DataServidor() { return std::floor(DataHoraServidor()); }
