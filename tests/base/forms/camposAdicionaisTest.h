/*
 * Prepares a table TDVAD whose AD_ columns are described row by row in the dictionary table
 * TSICOL, and gives the tests helpers to extend both. SetUp creates the table first, then its
 * dictionary entry and columns, and last drops the cached catalogue. Tests go through dca or
 * DmCamposAdicionais to the module under test, which TearDown releases before the base fixture is
 * taken down.
 */
#pragma once
// A central module on a fresh database with a table of extra columns.
#include "base/forms/dmCamposAdicionais.h"
#include "platform/db/Catalogue.h"
#include "tests/base/DmTSITest.h"

// A table with extra columns of every kind, described in the dictionary
// (groups: "" for AD_OBS and AD_ATIVO, "Num", "Notas", "Extra"), plus
// dictionary rows that must never reach SQL.
class CamposAdicionais : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("CREATE TABLE TDVAD (CODIGO INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), VALOR FLOAT, "
         "AD_OBS VARCHAR(100), AD_ATIVO CHAR(1), AD_QTD SMALLINT, AD_TOTAL INTEGER, AD_PRECO FLOAT, "
         "AD_DATA TIMESTAMP, AD_TEXTO TEXT, AD_NOTAS TEXT, AD_COR VARCHAR(20), AD_SENHA VARCHAR(20))");
    // The number 7 links this entry to the column rows, as Coluna writes the same NUTABSIS in
    // each.
    Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (7, 'TDVAD', 'Teste')");
    // CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, ALINHAMENTO, OBRIGATORIO, MASCARA, GRUPO, ORDEM
    Coluna("AD_OBS", "Observação", 100, "T", "2", "S", "", "", 1);
    Coluna("AD_ATIVO", "Ativo", 1, "C", "0", "N", "", "", 2);
    Coluna("AD_QTD", "Quantidade", 0, "I", "1", "N", "#,##0", "Num", 1);
    Coluna("AD_TOTAL", "Total", 0, "G", "NULL", "N", "#,##0", "Num", 2);
    Coluna("AD_PRECO", "Preço", 0, "F", "NULL", "N", "#,##0.00", "Num", 3);
    Coluna("AD_TEXTO", "Texto longo", 400, "T", "NULL", "N", "", "Notas", 1);
    Coluna("AD_NOTAS", "Notas", 0, "Y", "NULL", "N", "", "Notas", 2);
    Coluna("AD_DATA", "Data", 0, "D", "NULL", "N", "", "Extra", 1);
    Coluna("AD_COR", "Cor", 20, "M", "NULL", "N", "", "Extra", 2);
    Coluna("AD_SENHA", "Senha", 20, "T", "NULL", "N", "", "Extra", 3);
    // Not a column of the table, not an extra column, not an identifier.
    Coluna("AD_FALTA", "Falta", 10, "T", "NULL", "N", "", "", 9);
    Coluna("NOME", "Nome", 10, "T", "NULL", "N", "", "", 9);
    Coluna("AD_X;DROP", "X", 10, "T", "NULL", "N", "", "", 9);
    // The list ends with a line break after Verde, yet the tests expect exactly two options, so
    // the empty tail must not become a third.
    dm->dba.ExecSQL(QStringLiteral("UPDATE TSICOL SET OPCOESCOMBO = :O WHERE CODCOLUNA = 'AD_COR'"),
                    {{QStringLiteral("O"), {QStringLiteral("Azul\r\nVerde\r\n"), db::FieldType::Memo}}});
    // The table was created by plain SQL, so a catalogue read earlier would not know its columns.
    dm->dba.Catalog().Invalidate();
  }
  void TearDown() override {
    LiberaCamposAdicionais();
    DmTSITest::TearDown();
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  // The alignment goes into the SQL text unquoted, so the word NULL becomes a real null and 1 a
  // number. The texts are bound as parameters, which is how a name such as AD_X;DROP is stored as
  // plain data.
  void Coluna(const char* cod, const char* nome, int tam, const char* tipo, const char* alin, const char* obrig,
              const char* mascara, const char* grupo, int ordem) {
    dm->dba.ExecSQL(
        QStringLiteral("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, ALINHAMENTO, "
                       "OBRIGATORIO, MASCARA, GRUPO, ORDEM) VALUES (7, :C, :N, %1, :T, %2, :O, :M, :G, %3)")
            .arg(tam)
            .arg(QString::fromLatin1(alin))
            .arg(ordem),
        {{QStringLiteral("C"), {QString::fromUtf8(cod), db::FieldType::String}},
         {QStringLiteral("N"), {QString::fromUtf8(nome), db::FieldType::String}},
         {QStringLiteral("T"), {QString::fromUtf8(tipo), db::FieldType::String}},
         {QStringLiteral("O"), {QString::fromUtf8(obrig), db::FieldType::String}},
         {QStringLiteral("M"), {QString::fromUtf8(mascara), db::FieldType::String}},
         {QStringLiteral("G"), {QString::fromUtf8(grupo), db::FieldType::String}}});
  }
  // This is a plain INSERT, so a test calls it once, before the code that reads the parameter.
  void Obrigatorios(const char* valor) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('OBRIGCAMPOADI', 0, "
                                   "'L', :V)"),
                    {{QStringLiteral("V"), {QString::fromLatin1(valor), db::FieldType::String}}});
  }
  // The query comes back closed and without a parent; the caller owns it.
  std::unique_ptr<db::Query> Consulta(const QStringList& sql) {
    auto q = std::make_unique<db::Query>(nullptr, &dm->dba);
    q->setObjectName(QStringLiteral("queTeste"));
    q->SQL = sql;
    return q;
  }
  TdmCamposAdicionais& dca() { return DmCamposAdicionais(); }
};
