/*
 * Writes text files from layouts stored as rows and compares them byte by byte, then checks the
 * formatting and command rules without a database. TSIREM rows are the record types and TSIIRE
 * rows their fields, taken by SEQUENCIA. GeraEDINota reaches its layout through a note's operation
 * type, while GeraArquivoLayout is given the layout code and file name directly. The rows have to
 * be in place before either runs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/exportaTexto.h"
#include "base/montaWhere.h"
#include "platform/db/Query.h"
#include "platform/expr/Avaliador.h"
#include "tests/base/DmTSITest.h"

namespace {

class ExportaLayout : public DmTSITest {
 protected:
  void Exec(const QString& sql, const QList<QPair<QString, db::BoundValue>>& p = {}) { dm->dba.ExecSQL(sql, p); }
  // A note (confirmed or not) whose operation type names layout 10000 and
  // writes into the temporary folder.
  void Prepara(int nunota, const QString& status) {
    // One instant goes into both DHALTER and DHTIPOPER, so the note and its operation type agree
    // on code and date.
    const QDateTime dh(QDate(2024, 1, 2), QTime(8, 0));
    // The layout is shared by all notes of a test, so a second call adds only its note and does
    // not insert the same rows again.
    if (!preparado_) {
      // The EDI root the TOP's folder lies in.
      Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TEXTO) VALUES ('DV_PASTAEDI', 0, :P)"),
           {{QStringLiteral("P"), {dir.path(), db::FieldType::String}}});
      // CAMINHOEDI ends in "/", and the file then appears as that folder followed by EDI.TXT.
      Exec(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, CODREMEDI, CAMINHOEDI) "
                          "VALUES (1, :DH, 'V', 10000, :CAM)"),
           {{QStringLiteral("DH"), {dh, db::FieldType::DateTime}},
            {QStringLiteral("CAM"), {dir.path() + QStringLiteral("/"), db::FieldType::String}}});
      // The doubled quotes leave one pair in the stored text: NOMEARQ holds a quoted constant,
      // just as the names passed to GeraArquivoLayout do.
      Exec(QStringLiteral("INSERT INTO TSIREM (CODIGO, MODULO, GRAU, TITULO, ATIVO, NOMEARQ) "
                          "VALUES (10000, 'C', 1, 'EDI', 'S', '''EDI.TXT''')"));
      // The command by itself reads all the notes. FILTRO narrows it to the requested NUNOTA, so
      // without it note 8 would add a second line to the file of note 7.
      Exec(QStringLiteral("INSERT INTO TSIREM (CODIGO, MODULO, GRAU, TITULO, ATIVO, COMSELECT, FILTRO) "
                          "VALUES (10100, 'C', 2, 'Valores', 'S', 'SELECT NUNOTA, 1234.5 AS VALOR FROM TGFCAB', "
                          "'( :NUNOTA: = [NUNOTA])')"));
      // With two decimals and width 10, 1234.5 loses its separator to become 123450 and is filled
      // with zeros to 0000123450.
      Exec(QStringLiteral("INSERT INTO TSIIRE (CODIGO, MODULO, SEQUENCIA, TAMANHO, QTDDEC, CAMPO, TIPO) "
                          "VALUES (10100, 'C', 0, 10, 2, 'VALOR', 'F')"));
      // FIMLINHA writes no value of its own, hence size 0; it closes the line with CR and LF.
      Exec(QStringLiteral("INSERT INTO TSIIRE (CODIGO, MODULO, SEQUENCIA, TAMANHO, QTDDEC, CAMPO, TIPO) "
                          "VALUES (10100, 'C', 1, 0, 0, 'FIMLINHA', 'E')"));
      preparado_ = true;
    }
    Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, STATUSNOTA) "
                        "VALUES (:N, 1, 1, :DH, :S)"),
         {{QStringLiteral("N"), {nunota, db::FieldType::Integer}},
          {QStringLiteral("DH"), {dh, db::FieldType::DateTime}},
          {QStringLiteral("S"), {status, db::FieldType::String}}});
  }
  // The folder and the files in it are removed when the fixture is destroyed, so each test starts
  // with an empty one.
  QTemporaryDir dir;
  bool preparado_ = false;
};

TEST_P(ExportaLayout, NotaConfirmadaGeraEDIByteAByte) {
  Prepara(7, QStringLiteral("L"));
  Prepara(8, QStringLiteral("L"));  // another note: the filter keeps it out
  TdmIntercambio m(*dm);
  m.GeraEDINota(7);
  QFile f(dir.path() + QStringLiteral("/EDI.TXT"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("0000123450\r\n"));
}

TEST_P(ExportaLayout, NotaNaoConfirmadaNaoGeraNada) {
  Prepara(9, QStringLiteral("A"));
  TdmIntercambio m(*dm);
  m.GeraEDINota(9);
  // The whole folder is listed instead of looking for EDI.TXT, so an empty file or one with
  // another name would fail the test too.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// Layout 20000 of module "B": one record type without a command (constants
// and variables) and one over three rows, sorted with a sort key.
TEST_P(ExportaLayout, OrdenaComChaveEUmaLinhaSemComando) {
  Exec(QStringLiteral("INSERT INTO TSIREM (CODIGO, MODULO, GRAU, ATIVO, ORDENAR, FICHA) VALUES (20100, 'B', 2, 'S', 'S', 'S')"));
  Exec(QStringLiteral("INSERT INTO TSIREM (CODIGO, MODULO, GRAU, ATIVO, COMSELECT, COMORDERBY) VALUES (20200, 'B', 2, 'S', "
                      "'SELECT CHAVE, DESCRICAO FROM TSIPAR WHERE CHAVE LIKE ''Z_''', 'ORDER BY CHAVE')"));
  // Fields with a negative SEQUENCIA write nothing: -2 sets the variable N to 5, and -1 is a
  // condition that a row must meet. From 0 on they make the line: '00' in width 2 and N in width 3
  // give "00005". FIMLINHATRIMRIGHT cuts the blanks that fill DESCRICAO to 6, so "Z1" and "a" end
  // as "Z1a".
  struct {
    int cod, seq, tam;
    const char* campo;
    const char* tipo;
  } campos[] = {{20100, -2, 0, "MemSetVar('N', 5);BDSETVAR('N')", ""}, {20100, 0, 2, "'00'", "E"}, {20100, 1, 3, "BDGETVAR('N', 0)", "F"},
                {20100, 2, 0, "FIMLINHA", ""},
                {20200, -1, 0, "DESCRICAO <> 'pula'", ""}, {20200, 0, 2, "CHAVE", "E"}, {20200, 1, 6, "DESCRICAO", "E"},
                {20200, 2, 0, "FIMLINHATRIMRIGHT", ""}};
  for (const auto& c : campos)
    Exec(QStringLiteral("INSERT INTO TSIIRE (CODIGO, MODULO, SEQUENCIA, TAMANHO, QTDDEC, CAMPO, TIPO) "
                        "VALUES (:C, 'B', :S, :T, 0, :CA, :TI)"),
         {{QStringLiteral("C"), {c.cod, db::FieldType::Integer}}, {QStringLiteral("S"), {c.seq, db::FieldType::Integer}},
          {QStringLiteral("T"), {c.tam, db::FieldType::Integer}},
          {QStringLiteral("CA"), {QString::fromUtf8(c.campo), db::FieldType::String}},
          {QStringLiteral("TI"), {QString::fromUtf8(c.tipo), db::FieldType::String}}});
  // The keys go in out of order, and the row described as "pula" fails the condition at -1, so Z3
  // leaves no line.
  for (const char* k : {"Z2|b", "Z1|a", "Z3|pula"}) {
    const QStringList p = QString::fromUtf8(k).split(QLatin1Char('|'));
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO) VALUES (:K, 0, :D)"),
         {{QStringLiteral("K"), {p[0], db::FieldType::String}}, {QStringLiteral("D"), {p[1], db::FieldType::String}}});
  }
  TdmIntercambio m(*dm);
  db::Query dados(nullptr, &dm->dba);
  const QString nome = dir.path() + QStringLiteral("/banco");
  m.GeraArquivoLayout(QLatin1Char('\'') + nome + QLatin1Char('\''), QStringLiteral("B"), true, 1, dados, QString(),
                      QStringLiteral("99.99.99"), QStringLiteral("Banco"), QStringLiteral("20000"));
  // The name was given without an extension, and .TXT is added to it.
  QFile f(nome + QStringLiteral(".TXT"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Sorted "00005", "Z1a", "Z2b"; the two-character key then removed.
  EXPECT_EQ(f.readAll(), QByteArray("005\r\na\r\nb\r\n"));
  ASSERT_FALSE(script.script.shown.empty());
  EXPECT_EQ(script.script.shown.back().text, QStringLiteral("Geração do arquivo efetuada com sucesso."));
}

// With FICHA each record type sets the sort-key width in turn: the last
// record type's first field (width 1 here) decides for the whole file.
TEST_P(ExportaLayout, LarguraDaChaveDaUltimaFicha) {
  Exec(QStringLiteral("INSERT INTO TSIREM (CODIGO, MODULO, GRAU, ATIVO, ORDENAR, FICHA) VALUES (40100, 'B', 2, 'S', 'S', 'S')"));
  Exec(QStringLiteral("INSERT INTO TSIREM (CODIGO, MODULO, GRAU, ATIVO) VALUES (40200, 'B', 2, 'S')"));
  // The first fields have widths 3 and 1, so the result shows which one counted: a key of 3 would
  // leave "z" and "xy" in place of "zzz" and "AAxy".
  struct {
    int cod, seq, tam;
    const char* campo;
  } campos[] = {{40100, 0, 3, "'2AA'"}, {40100, 1, 2, "'xy'"}, {40100, 2, 0, "FIMLINHA"},
                {40200, 0, 1, "'1'"},   {40200, 1, 3, "'zzz'"}, {40200, 2, 0, "FIMLINHA"}};
  for (const auto& c : campos)
    Exec(QStringLiteral("INSERT INTO TSIIRE (CODIGO, MODULO, SEQUENCIA, TAMANHO, QTDDEC, CAMPO, TIPO) "
                        "VALUES (:C, 'B', :S, :T, 0, :CA, 'E')"),
         {{QStringLiteral("C"), {c.cod, db::FieldType::Integer}}, {QStringLiteral("S"), {c.seq, db::FieldType::Integer}},
          {QStringLiteral("T"), {c.tam, db::FieldType::Integer}},
          {QStringLiteral("CA"), {QString::fromUtf8(c.campo), db::FieldType::String}}});
  TdmIntercambio m(*dm);
  db::Query dados(nullptr, &dm->dba);
  const QString nome = dir.path() + QStringLiteral("/ficha");
  m.GeraArquivoLayout(QLatin1Char('\'') + nome + QLatin1Char('\''), QStringLiteral("B"), false, 1, dados, QString(),
                      QStringLiteral("99.99.99"), QStringLiteral("Ficha"), QStringLiteral("40000"));
  QFile f(nome + QStringLiteral(".TXT"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Sorted "1zzz", "2AAxy"; one character removed from each.
  EXPECT_EQ(f.readAll(), QByteArray("zzz\r\nAAxy\r\n"));
}

TEST_P(ExportaLayout, ComandoQueEscreveRecusado) {
  Exec(QStringLiteral("INSERT INTO TSIREM (CODIGO, MODULO, GRAU, ATIVO, COMSELECT) VALUES (30100, 'B', 2, 'S', "
                      "'DELETE FROM TSIPAR')"));
  Exec(QStringLiteral("INSERT INTO TSIIRE (CODIGO, MODULO, SEQUENCIA, TAMANHO, QTDDEC, CAMPO, TIPO) "
                      "VALUES (30100, 'B', 0, 1, 0, '1', 'F')"));
  // This row is the witness. The exception alone would not show that the DELETE never ran, but the
  // row still being there does.
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO) VALUES ('FICA', 0, 'x')"));
  TdmIntercambio m(*dm);
  db::Query dados(nullptr, &dm->dba);
  EXPECT_THROW(m.GeraArquivoLayout(QStringLiteral("'x'"), QStringLiteral("B"), false, 1, dados, QString(),
                                   QStringLiteral("99.99.99"), QString(), QStringLiteral("30000")),
               Exception);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIPAR WHERE CHAVE = 'FICA'")).toInt(), 1);
  EXPECT_THROW(m.GeraArquivoLayout(QStringLiteral(" "), QStringLiteral("B"), false, 1, dados, QString(),
                                   QStringLiteral("99.99.99"), QString(), QStringLiteral("30000")),
               Exception);
}

DV_DB_TEST_SUITE(ExportaLayout);

TEST(ExportaTexto, ValoresDosCampos) {
  EXPECT_EQ(TdmIntercambio::AjustaCampo(TdmIntercambio::NumeroSemSeparadores(1234.5, 2), 10, QStringLiteral("F")),
            QStringLiteral("0000123450"));
  // The mask "###,###,###,##0." plus the decimal zeros keeps the units digit.
  const struct {
    double valor;
    int decimais;
    const char* texto;
  } numeros[] = {{0.05, 2, "005"},    {-0.005, 2, "-001"}, {2.345, 2, "235"}, {0, 2, "000"},
                 {-0.004, 2, "000"},  {0.4, 0, "0"},       {-0.6, 0, "-1"},  {0.5, 3, "0500"},
                 {1234567.891, 2, "123456789"}};
  // Values are rounded to the decimals and then lose their separators, keeping at least one digit
  // before them: 0.05 gives "005". -0.005 rounds to -0.01 and gives "-001", while -0.004 rounds to
  // zero and drops its sign.
  for (const auto& n : numeros)
    EXPECT_EQ(TdmIntercambio::NumeroSemSeparadores(n.valor, n.decimais), QString::fromLatin1(n.texto))
        << n.valor << " " << n.decimais;
  // A date text has exactly two "/" separators.
  const struct {
    const char* texto;
    const char* saida;
  } datas[] = {{"01/02/2024", "01022024"}, {"01/02/24", "010224"},     {"AB/02/2024", "AB/02/2024"},
               {"01-02-2024", "01-02-2024"}, {"01.02.2024", "01.02.2024"}, {"01/02-2024", "01/02-2024"}};
  // Two slashes are not enough: "AB/02/2024" has them but also letters, so it comes back unchanged
  // like the texts with other separators.
  for (const auto& d : datas)
    EXPECT_EQ(TdmIntercambio::DataSoDigitos(QString::fromLatin1(d.texto)), QString::fromLatin1(d.saida)) << d.texto;
  // Type E puts the text on the left and fills with blanks after it, X fills before it, and F
  // above fills with zeros. Text longer than the field loses its end, so "ABCDE" in 3 becomes
  // "ABC".
  EXPECT_EQ(TdmIntercambio::AjustaCampo(QStringLiteral("AB"), 4, QStringLiteral("E")), QStringLiteral("AB  "));
  EXPECT_EQ(TdmIntercambio::AjustaCampo(QStringLiteral("AB"), 4, QStringLiteral("X")), QStringLiteral("  AB"));
  EXPECT_EQ(TdmIntercambio::AjustaCampo(QStringLiteral("ABCDE"), 3, QStringLiteral("E")), QStringLiteral("ABC"));
  EXPECT_EQ(TdmIntercambio::TextoResultado(expr::Resultado::DeLogico(true), 0), QStringLiteral("S"));
}

TEST(ExportaTexto, SomenteSelect) {
  // DELETE inside quotes is only a value, so a plain search for the word would refuse a harmless
  // query.
  EXPECT_TRUE(ComandoSomenteLeitura(QStringLiteral("SELECT A FROM T WHERE B = 'DELETE'")));
  EXPECT_FALSE(ComandoSomenteLeitura(QStringLiteral("DELETE FROM T")));
  // Starting with SELECT is not enough: a second command after ";" is refused, and so is the INTO
  // below, which makes a SELECT write a table.
  EXPECT_FALSE(ComandoSomenteLeitura(QStringLiteral("SELECT 1; DROP TABLE T")));
  EXPECT_FALSE(ComandoSomenteLeitura(QStringLiteral("SELECT * INTO X FROM T")));
}

}  // namespace
