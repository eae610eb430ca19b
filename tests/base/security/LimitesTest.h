/*
 * Prepares limits, parameters and users for screen tests and hands back the messages that were
 * shown. It builds on DmTSITest directly, so the alias file and the access-log clock of
 * SegurancaTest are not set up here. A test seeds its rows first, drives the screen, then takes
 * the texts with Mensagens, and can save a picture of the window with FotoLimites.
 */
#pragma once
// A central data module on a fresh database with what the limits and
// releases screens read: parameters, users and a picture helper.
#include <QApplication>
#include <QWidget>

#include "base/security/eventosLiberacao.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"

class LimitesTest : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    EsqueceEventosLiberacao();
  }
  void TearDown() override {
    EsqueceEventosLiberacao();
    DmTSITest::TearDown();
  }
  // Adds a row for CODUSU 0 and does not update an existing one, so a key that already has a value
  // must be removed first.
  void Logico(const char* chave, const char* valor) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES (:K, 0, 'L', :V)"),
                 {{"K", {QLatin1String(chave), db::FieldType::String}},
                  {"V", {QLatin1String(valor), db::FieldType::String}}});
  }
  void Inteiro(const char* chave, qint64 valor) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES (:K, 0, :V)"),
                 {{"K", {QLatin1String(chave), db::FieldType::String}}, {"V", {valor, db::FieldType::Integer}}});
  }
  void Usuario(int cod, const char* nome) {
    // INTERNO gets a bare 'x' where SegurancaTest::CriaUsuario stores a digest of name and
    // password, so these users suit only tests that check no password.
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (:C, :N, 'x')"),
                 {{"C", {cod, db::FieldType::Integer}}, {"N", {QLatin1String(nome), db::FieldType::String}}});
  }
  // ENVIAREMAIL is fixed at 'N' here, while the helper of the same name in LiberacoesTest defaults
  // to 'S'.
  void Limite(int codUsu, int codGru, int evento, const char* tipoEvento, const char* tipoLimite, double limite) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSILIM (CODUSU, CODGRU, EVENTO, TIPOEVENTO, TIPOLIMITE, LIMITE, "
                                "ENVIAREMAIL) VALUES (:U, :G, :E, :TE, :TL, :L, 'N')"),
                 {{"U", {codUsu, db::FieldType::Integer}},
                  {"G", {codGru, db::FieldType::Integer}},
                  {"E", {evento, db::FieldType::Integer}},
                  {"TE", {QLatin1String(tipoEvento), db::FieldType::String}},
                  {"TL", {QLatin1String(tipoLimite), db::FieldType::String}},
                  {"L", {limite, db::FieldType::Float}}});
  }
  // A null result also comes back as 0.
  qint64 Conta(const QString& sql) { return Db().SelectValue(sql).toLongLong(); }
  // The messages shown so far, then forgotten.
  QStringList Mensagens() {
    // Copied before the list is cleared, so each call gives only what was shown since the previous
    // one.
    QStringList t = script.script.Texts();
    script.script.shown.clear();
    return t;
  }
};

// Saves a picture of a window when DV_SCREENSHOT_DIR names a folder.
inline void FotoLimites(QWidget& w, const char* nome) {
  const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  // An unset variable reads as empty too, so ordinary runs save nothing.
  if (pasta.isEmpty()) return;
  // Lets pending layout and paint events run first, so that the picture shows the window in its
  // current state.
  QApplication::processEvents();
  dvtest::Foto(w, QLatin1String(nome));
}
