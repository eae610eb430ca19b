// Export of a dataset to an Excel 97-2003 workbook: the numbered default
// name, the counter, the cells and their formats, and the limits.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "base/TovQuery.h"
#include "base/xlsescrita.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Answers the save dialog with a file in a temporary folder and keeps the
// name it proposed.
class DialogoSalvar : public ui::ScriptedInteraction {
 public:
  // The proposed name arrives in fileName and is stored before the cancel check, so proposto is
  // filled even when the dialog refuses. On cancel fileName is left untouched; on success destino
  // overwrites it.
  bool SaveFileName(const QString& title, const QString& filter, const QString& dir, QString& fileName) override {
    proposto = fileName;
    if (cancela) return false;
    fileName = destino;
    return true;
  }
  QString proposto, destino;
  bool cancela = false;
};

// BIFF records of a workbook stream: type and body.
std::vector<std::pair<quint16, QByteArray>> Registros(const QByteArray& biff) {
  std::vector<std::pair<quint16, QByteArray>> r;
  // A record is a four-byte header, type then body length, followed by the body. The bound p + 4
  // <= size keeps both header reads inside the buffer, and mid() shortens a body that would run
  // past the end. A 14-byte body moves p on by 18.
  for (int p = 0; p + 4 <= biff.size();) {
    const quint16 tipo = qFromLittleEndian<quint16>(biff.constData() + p);
    const quint16 tam = qFromLittleEndian<quint16>(biff.constData() + p + 2);
    r.push_back({tipo, biff.mid(p + 4, tam)});
    p += 4 + tam;
  }
  return r;
}

// Each test gets its own folder, dialog and two-row dataset. The dataset stands on record 2, so a
// test can tell whether an export moved the cursor.
class RegrasExporta : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // The dialog is a member of the fixture and is registered by address, so TearDown must
    // unregister it before the fixture is destroyed.
    ui::SetUi(&dialogo);
    dialogo.destino = pasta.filePath(QStringLiteral("saida.xls"));
    // NOME is 400 wide so that it can hold the 300-character value below, which is longer than the
    // 255 characters a text cell keeps.
    dados.FieldDefs = {{QStringLiteral("CODIGO"), db::FieldType::Integer},
                       {QStringLiteral("VALOR"), db::FieldType::Float},
                       {QStringLiteral("NOME"), db::FieldType::String, 400},
                       {QStringLiteral("DATA"), db::FieldType::DateTime},
                       {QStringLiteral("ATIVO"), db::FieldType::Boolean}};
    dados.Open();
    dados.FieldByName(QStringLiteral("CODIGO")).DisplayLabel = QStringLiteral("Código");
    // The two rows differ on purpose: a long text with a date at midnight, then a null VALOR with
    // a time of day.
    Linha(7, 12.5, QString(300, QLatin1Char('x')), QDateTime(QDate(2024, 3, 14), QTime(0, 0)));
    Linha(8, QVariant(), QStringLiteral("b"), QDateTime(QDate(2024, 3, 14), QTime(10, 5, 33)));
    dados.SetRecNo(2);
  }
  void TearDown() override {
    ui::SetUi(nullptr);
    DmTSITest::TearDown();
  }
  void Linha(int cod, const QVariant& valor, const QString& nome, const QDateTime& data) {
    dados.Append();
    dados.FieldByName(QStringLiteral("CODIGO")).SetValue(cod);
    dados.FieldByName(QStringLiteral("VALOR")).SetValue(valor);
    dados.FieldByName(QStringLiteral("NOME")).SetValue(nome);
    dados.FieldByName(QStringLiteral("DATA")).SetValue(data);
    dados.FieldByName(QStringLiteral("ATIVO")).SetValue(true);
    dados.Post();
  }
  // ASSERT_GE returns from the function it stands in, so the helper must return void. A failed
  // statement is reported, but the calling test goes on.
  void Sql(const QString& s) { ASSERT_GE(dm->dba.ExecSQL(s), 0) << s.toStdString(); }
  // Reads the counter row of exactly one user, which lets a test check that an export raised one
  // row and left another alone.
  qint64 Contador(int codUsu) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'CONS_SEQUENCIA' AND CODUSU = %1").arg(codUsu)};
    q.Open();
    return q.Fields(0).AsInteger();
  }
  QTemporaryDir temp;
  // Members are initialised in declaration order, so temp has to stay above pasta, whose path
  // comes from it.
  QDir pasta{temp.path()};
  DialogoSalvar dialogo;
  db::MemoryTable dados;
};

// With the counter at 7 the proposal is Consulta0007.xls, padded to four digits, and the stored
// counter then becomes 8. The name returned in arquivo is the one the dialog chose, not the
// proposal.
TEST_P(RegrasExporta, GravaCelulasComFormatosENumeraOArquivo) {
  Sql(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('CONS_SEQUENCIA', 0, 'I', 7)"));
  // This row supplies the folder placed in front of the proposed name. The per-user test has no
  // such row and expects a bare file name.
  Sql(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES ('GIR_DIRETORIO', 0, 'T', '%1')")
          .arg(pasta.path()));
  QString arquivo;
  dm->ExportaParaExcel(dados, arquivo);
  EXPECT_EQ(dialogo.proposto, pasta.filePath(QStringLiteral("Consulta0007.xls")));
  EXPECT_EQ(arquivo, dialogo.destino);
  EXPECT_EQ(Contador(0), 8);
  // The export has to read both rows, so the cursor must be put back on record 2 and the controls
  // enabled again.
  EXPECT_EQ(dados.RecNo(), 2);
  EXPECT_FALSE(dados.ControlsDisabled());

  QFile f(arquivo);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // These eight bytes are the signature of an OLE compound file, the container of Excel 97-2003
  // workbooks. It is laid out in 512-byte sectors, hence the size check that follows.
  EXPECT_TRUE(bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
  EXPECT_EQ(bytes.size() % 512, 0);
}

TEST_P(RegrasExporta, SenhasFicamForaDaPlanilha) {
  Sql(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (4, 'ZECA', 'c0ffee11c0ffee11')"));
  TTovQuery q(nullptr, &dm->dba);
  q.SQL = QStringList{QStringLiteral("SELECT CODUSU, NOMEUSU, INTERNO FROM TSIUSU WHERE CODUSU = 4")};
  q.Open();
  // The flag is set on the field by the time the query is open, with no help from the test; the
  // export then leaves out the whole column, heading included.
  EXPECT_TRUE(q.FieldByName(QStringLiteral("INTERNO")).Secreto);
  EXPECT_FALSE(q.FieldByName(QStringLiteral("NOMEUSU")).Secreto);
  QString arquivo;
  dm->ExportaParaExcel(q, arquivo);
  QFile f(arquivo);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // Workbook text may be stored with one or two bytes per character, so both forms are searched.
  // The two-byte form uses the host's byte order, which matches the file on a little-endian
  // machine.
  auto tem = [&](const char* texto) {
    const QString t = QString::fromLatin1(texto);
    return bytes.contains(t.toLatin1()) ||
           bytes.contains(QByteArray(reinterpret_cast<const char*>(t.utf16()), t.size() * 2));
  };
  // The positive checks give the negative ones their meaning: they prove that headings and values
  // can be found by this search when they are present.
  EXPECT_TRUE(tem("NOMEUSU"));
  EXPECT_TRUE(tem("ZECA"));
  EXPECT_FALSE(tem("INTERNO"));
  EXPECT_FALSE(tem("c0ffee11c0ffee11"));
}

TEST_P(RegrasExporta, CelulasEFormatosDoFluxoBIFF) {
  xlsescrita::TPlanilhaSimples p(QStringLiteral("Aba"));
  p.Texto(0, 0, QString(300, QLatin1Char('x')));
  p.Numero(1, 0, 7, xlsescrita::Formato::Inteiro);
  p.Numero(1, 1, 12.5, xlsescrita::Formato::Decimal2);
  p.Data(1, 2, 45365.0, false);
  p.Data(1, 3, 45365.42, true);
  // Each pair holds the column and then the XF index, read at offsets 2 and 4 of the record body.
  // Only the XF index is compared further down.
  std::vector<std::pair<int, int>> xfs;  // XF index by cell, in order
  QList<double> numeros;
  int textos = 0;
  for (const auto& [tipo, corpo] : Registros(p.Biff())) {
    if (tipo == 0x0203) {
      xfs.push_back({qFromLittleEndian<quint16>(corpo.constData() + 2), qFromLittleEndian<quint16>(corpo.constData() + 4)});
      double d;
      // The value starts at offset 6, after row, column and XF index. memcpy avoids an unaligned
      // read and takes the bytes in host order.
      std::memcpy(&d, corpo.constData() + 6, 8);
      numeros << d;
    } else if (tipo == 0x0204) {
      ++textos;
      // The 16-bit number at offset 6 of a text record is its character count: 300 characters go
      // in and 255 remain.
      EXPECT_EQ(qFromLittleEndian<quint16>(corpo.constData() + 6), 255);
    }
  }
  EXPECT_EQ(textos, 1);
  // Dates are stored as day serials: 45365 is 14 March 2024, and the fraction .42 is a little
  // after ten in the morning. Exact comparison works because the doubles are written unrounded.
  EXPECT_EQ(numeros, (QList<double>{7, 12.5, 45365.0, 45365.42}));
  // This must be an ASSERT, since the lines below index the vector up to 3.
  ASSERT_EQ(xfs.size(), 4u);
  // Distinct cell formats for integer, decimal, date and date-time.
  EXPECT_NE(xfs[0].second, xfs[1].second);
  EXPECT_NE(xfs[2].second, xfs[3].second);
  // Indexes start at zero, so column 256 is the 257th and row 65536 the 65537th, each the first
  // one past its limit.
  EXPECT_EQ(MensagemDe([&] { p.Texto(0, 256, QStringLiteral("a")); }), U("A planilha comporta no máximo 256 colunas."));
  EXPECT_EQ(MensagemDe([&] { p.Texto(65536, 0, QStringLiteral("a")); }), U("A planilha comporta no máximo 65536 linhas."));
  // Large enough for regular sectors.
  xlsescrita::TPlanilhaSimples grande(QStringLiteral("Aba"));
  // Each number record takes 18 bytes, so 2000 of them make about 36000, well over the 4096 bytes
  // below which a compound file keeps a stream in its small sectors.
  for (int i = 0; i < 2000; ++i) grande.Numero(i, 0, i, xlsescrita::Formato::Inteiro);
  const QByteArray arq = grande.Arquivo();
  EXPECT_GT(arq.size(), grande.Biff().size());
  EXPECT_EQ(arq.size() % 512, 0);
}

// User 3 has a counter row of their own, so that row is used and raised while the one of user 0
// stays at 7. Five digits are kept whole: the padding is a minimum width, not a cut.
TEST_P(RegrasExporta, ContadorDoUsuarioSoNaSuaLinha) {
  dm->CodUsuLogado = 3;
  Sql(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('CONS_SEQUENCIA', 0, 'I', 7)"));
  Sql(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('CONS_SEQUENCIA', 3, 'I', 12345)"));
  QString arquivo;
  dm->ExportaParaExcel(dados, arquivo);
  EXPECT_EQ(dialogo.proposto, QStringLiteral("Consulta12345.xls"));
  EXPECT_EQ(Contador(3), 12346);
  EXPECT_EQ(Contador(0), 7);
}

TEST_P(RegrasExporta, ContadorNaoEncerraATransacaoDoChamador) {
  db::TransactionTicket tx;
  Sql(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('CONS_SEQUENCIA', 0, 'I', 1)"));
  tx = dm->dba.StartTransaction();
  // This row is the witness. It is written inside the caller's transaction, so it can vanish on
  // rollback only if the export did not commit while raising its counter.
  Sql(QStringLiteral("INSERT INTO TGFOBS (CODOBSPADRAO) VALUES (1)"));
  QString arquivo;
  dm->ExportaParaExcel(dados, arquivo);
  // Rollback needs the transaction to be still open, so the test stops here if the export has
  // ended it.
  ASSERT_TRUE(dm->dba.InTransaction());
  dm->dba.Rollback(tx);
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{QStringLiteral("SELECT COUNT(*) FROM TGFOBS")};
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 0);
}

TEST_P(RegrasExporta, RecusasECancelamento) {
  // A non-empty start value makes it visible that a cancelled export clears the name instead of
  // leaving the old one.
  QString arquivo = QStringLiteral("antigo");
  dm->PodeExportarImprimir = false;
  EXPECT_EQ(MensagemDe([&] { dm->ExportaParaExcel(dados, arquivo); }), U("Exportação proibida pelo controle de acesso."));
  dm->PodeExportarImprimir = true;
  dialogo.cancela = true;
  EXPECT_EQ(MensagemDe([&] { dm->ExportaParaExcel(dados, arquivo); }), U("A escolha do arquivo foi cancelada"));
  EXPECT_TRUE(arquivo.isEmpty());
  // The cancellation leaves by exception, and the dataset's controls must still be enabled
  // afterwards.
  EXPECT_FALSE(dados.ControlsDisabled());
  db::MemoryTable vazia;
  vazia.FieldDefs = {{QStringLiteral("A"), db::FieldType::Integer}};
  vazia.Open();
  // cancela is still true here, yet no exception is expected: an empty dataset returns before the
  // dialog is asked.
  dm->ExportaParaExcel(vazia, arquivo);
  EXPECT_TRUE(arquivo.isEmpty());
  db::MemoryTable larga;
  for (int i = 0; i < 257; ++i) larga.FieldDefs.push_back({QStringLiteral("C%1").arg(i), db::FieldType::Integer});
  larga.Open();
  larga.Append();
  larga.Post();
  // The dialog has to succeed now, otherwise the cancellation message would come in place of the
  // column limit.
  dialogo.cancela = false;
  EXPECT_EQ(MensagemDe([&] { dm->ExportaParaExcel(larga, arquivo); }), U("A planilha comporta no máximo 256 colunas."));
}

// TEST_P bodies run only for parameters supplied by an instantiation, so the suite has to be
// registered here, after its tests.
DV_DB_TEST_SUITE(RegrasExporta);

}  // namespace
