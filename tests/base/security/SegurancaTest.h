#pragma once
// A central data module on a fresh database, plus what the login needs
// around it: a program folder with an aliases file naming that database, a
// private settings store, users and parameters written straight into the
// tables, and a stamp clock for the access log that never waits.
#include <QDir>
#include <QTemporaryDir>
#include <optional>

#include "base/security/controleAcesso.h"
#include "base/security/senha.h"
#include "platform/db/Aliases.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/IniFile.h"
#include "tests/base/DmTSITest.h"

class SegurancaTest : public DmTSITest {
 protected:
  static constexpr const char* kAlias = "TESTE_VELU";

  void SetUp() override {
    DmTSITest::SetUp();
    home_.emplace("DATAVARRO_HOME", pasta_.filePath(QStringLiteral("home")));
    config_.emplace("DATAVARRO_CONFIG", pasta_.filePath(QStringLiteral("config")));
    QDir().mkpath(pasta_.filePath(QStringLiteral("home")));
    EscreveAlias(QLatin1String(kAlias));
    // The tests set the attempt limits they test; the data model's own
    // limits are tested apart (limitesDoModelo_).
    if (!limitesDoModelo_)
      Db().ExecSQL(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE IN ('LOGMAX', 'LOGTEMP', 'LOGBLOQ') AND CODUSU = 0"));
    // Every row a second later than the one before, without waiting.
    TControleAcesso::CarimboAcesso = [n = 0](TDmTSI& d) mutable { return d.DataHoraServidor() + (++n) / 86400.0; };
  }
  void TearDown() override {
    TControleAcesso::CarimboAcesso = padrao_;
    DmTSITest::TearDown();
    config_.reset();
    home_.reset();
  }

  // An alias on the test database; `usuario` is its "USER NAME" (the test
  // server's user when empty).
  void EscreveAlias(const QString& nome, const QString& usuario = QString()) {
    os::IniFile ini(db::AliasesFile());
    const db::ConnectionParams& p = fresh_->Params();
    if (p.engine == db::Engine::SQLite) {
      ini.WriteString(nome, QStringLiteral("DRIVER"), QStringLiteral("SQLITE"));
      ini.WriteString(nome, QStringLiteral("DATABASE"), p.database);
      if (usuario.isEmpty()) ini.DeleteKey(nome, QStringLiteral("USER NAME"));
      else ini.WriteString(nome, QStringLiteral("USER NAME"), usuario);
    } else {
      ini.WriteString(nome, QStringLiteral("DRIVER"), QStringLiteral("POSTGRESQL"));
      ini.WriteString(nome, QStringLiteral("SERVER"), p.host);
      ini.WriteString(nome, QStringLiteral("PORT"), QString::number(p.port));
      ini.WriteString(nome, QStringLiteral("DATABASE"), p.database);
      ini.WriteString(nome, QStringLiteral("SCHEMA"), p.schema);
      ini.WriteString(nome, QStringLiteral("USER NAME"), usuario.isEmpty() ? p.user : usuario);
    }
  }

  struct Usuario {
    int cod;
    QString nome;
    QString senha;
    QString extras;  // further "COLUMN=value" pairs separated by ";" (values as SQL literals)
  };
  void CriaUsuario(const Usuario& u) {
    QString colunas = QStringLiteral("CODUSU, NOMEUSU, INTERNO");
    QString valores = QStringLiteral(":CODUSU, :NOMEUSU, :INTERNO");
    for (const QString& par : u.extras.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      colunas += QStringLiteral(", ") + par.section(QLatin1Char('='), 0, 0);
      valores += QStringLiteral(", ") + par.section(QLatin1Char('='), 1);
    }
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIUSU (%1) VALUES (%2)").arg(colunas, valores),
                 {{QStringLiteral("CODUSU"), {u.cod, db::FieldType::Integer}},
                  {QStringLiteral("NOMEUSU"), {u.nome, db::FieldType::String}},
                  {QStringLiteral("INTERNO"), {DigestSenha(u.nome, u.senha), db::FieldType::String}}});
  }
  void Parametro(const QString& chave, qint64 inteiro) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES (:CHAVE, 0, :INTEIRO)"),
                 {{QStringLiteral("CHAVE"), {chave, db::FieldType::String}},
                  {QStringLiteral("INTEIRO"), {inteiro, db::FieldType::Integer}}});
  }
  void ParametroTexto(const QString& chave, const QString& texto) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TEXTO) VALUES (:CHAVE, 0, :TEXTO)"),
                 {{QStringLiteral("CHAVE"), {chave, db::FieldType::String}},
                  {QStringLiteral("TEXTO"), {texto, db::FieldType::String}}});
  }
  qint64 Conta(const QString& sql) { return Db().SelectValue(sql).toLongLong(); }
  // Access-log rows of one kind.
  qint64 Linhas(const QString& usuario, const QString& modulo, const QString& sucesso) {
    return Db()
        .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILAC WHERE USUARIO = :U AND MODULO = :M AND SUCESSO = :S"),
                     {{QStringLiteral("U"), {usuario, db::FieldType::String}},
                      {QStringLiteral("M"), {modulo, db::FieldType::String}},
                      {QStringLiteral("S"), {sucesso, db::FieldType::String}}})
        .toLongLong();
  }
  // An access row written straight into the log.
  void Acesso(const QString& usuario, TDateTime quando, const QString& modulo, const QString& sucesso,
              const QString& host = QStringLiteral("OUTRA"), const QString& ip = QStringLiteral("10.9.9.9")) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSILAC (DHACESSO, USUARIO, HOSTNAME, SID, IP, TERMINAL, MODULO, CODPROD, "
                                "SUCESSO) VALUES (:D, :U, :H, 1, :IP, :H, :M, 0, :S)"),
                 {{QStringLiteral("D"), {os::ToQDateTime(quando), db::FieldType::DateTime}},
                  {QStringLiteral("U"), {usuario, db::FieldType::String}},
                  {QStringLiteral("H"), {host, db::FieldType::String}},
                  {QStringLiteral("IP"), {ip, db::FieldType::String}},
                  {QStringLiteral("M"), {modulo, db::FieldType::String}},
                  {QStringLiteral("S"), {sucesso, db::FieldType::String}}});
  }
  bool limitesDoModelo_ = false;  // keep the attempt limits a new data model has
  // The stamp clock the program uses (it waits a second per row).
  std::function<TDateTime(TDmTSI&)> padrao_ = TControleAcesso::CarimboAcesso;

  // The server's clock, read on the test's own connection.
  TDateTime Agora() {
    db::Query q(nullptr, &Db());
    q.SQL << Db().GetDialect().ServerDateTimeSql();
    q.Open();
    return q.Fields(0).AsDateTime();
  }

 private:
  struct EnvGuard {
    EnvGuard(const char* n, const QString& v) : name(n), old(qgetenv(n)) { qputenv(n, v.toUtf8()); }
    ~EnvGuard() {
      if (old.isEmpty()) qunsetenv(name.constData());
      else qputenv(name.constData(), old);
    }
    QByteArray name, old;
  };
  QTemporaryDir pasta_;
  std::optional<EnvGuard> home_, config_;
};
