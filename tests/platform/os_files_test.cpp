// Text files in Windows-1252, INI files, the settings store, the program
// folder and the host identity.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSysInfo>
#include <QTemporaryDir>

#include "platform/Exception.h"
#include "platform/os/Codec.h"
#include "platform/os/Host.h"
#include "platform/os/IniFile.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SettingsStore.h"

namespace {

// Opened without the Text flag, so line breaks and encoded letters reach the comparison byte for
// byte. The check is an EXPECT because ASSERT needs a void function; a failed open also yields an
// empty array.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

// Replaces the whole file. The bytes are flushed when f closes on return, so callers can read the
// path at once. A failed ASSERT leaves only this helper, and the calling test goes on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// Sets an environment variable for one test and puts the old value back.
class EnvGuard {
 public:
  // The old state is read in the initializers, before qputenv overwrites it.
  EnvGuard(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value);
  }
  // qgetenv gives an empty array both for an unset variable and for an empty one, so had_ decides
  // between restoring and removing.
  ~EnvGuard() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; string literals do.
  const char* name_;
  bool had_;
  QByteArray old_;
};

// --- codec -----------------------------------------------------------------

TEST(OsCodec, Cp1252BothWays) {
  // Bytes 80 and 9C are control codes in Latin-1 but the euro sign and œ in Windows-1252, so they
  // tell the two encodings apart.
  EXPECT_EQ(os::FromCp1252(QByteArray("\x80 \xE9\xE7\xE3 \x9C", 7)), QString::fromUtf8("€ éçã œ"));
  // A character outside the code page becomes one question mark: the emoji gives one although it
  // takes two UTF-16 units, and ā is not reduced to a plain a.
  EXPECT_EQ(os::ToCp1252(QString::fromUtf8("€ São ✓ 😀 ā")), QByteArray("\x80 S\xE3o ? ? ?"));

  // Windows-1252 leaves five byte values undefined. They must survive the round trip too, or
  // rewriting a file would alter bytes nobody touched.
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  EXPECT_EQ(os::ToCp1252(os::FromCp1252(all)), all);
}

TEST(OsCodec, ReadsCrLfAndLfLines) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.txt");
  // A final line break ends the last line and opens no empty one after it, while a blank line in
  // the middle is kept. A lone CR is ordinary text, and an empty file has no lines.
  const struct {
    QByteArray bytes;
    QStringList lines;
  } cases[] = {
      {QByteArray("a\r\nb\nc"), {"a", "b", "c"}},
      {QByteArray("a\r\n"), {"a"}},
      {QByteArray("a\r\n\r\nb\n"), {"a", "", "b"}},
      {QByteArray("a\rb\n"), {"a\rb"}},
      {QByteArray("Jos\xE9;1\r\n"), {QString::fromUtf8("José;1")}},
      {QByteArray(), {}},
  };
  for (const auto& c : cases) {
    WriteBytes(path, c.bytes);
    EXPECT_EQ(os::ReadTextLines(path), c.lines) << c.bytes.toStdString();
  }
  // A missing file is an error here, not an empty list.
  EXPECT_THROW(os::ReadTextLines(dir.filePath("missing.txt")), Exception);
}

TEST(OsCodec, WritesAndAppendsCrLfLines) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.txt");
  os::WriteTextLines(path, {QString::fromUtf8("ação"), "", "fim"});
  // The last line gets its CR LF as well, and the empty item is written as a bare line break.
  EXPECT_EQ(ReadBytes(path), QByteArray("a\xE7\xE3o\r\n\r\nfim\r\n"));
  // A second write replaces the earlier content instead of adding to it.
  os::WriteTextLines(path, {"novo"});
  EXPECT_EQ(ReadBytes(path), QByteArray("novo\r\n"));

  // The log does not exist yet: the first append creates it and the second keeps what is there.
  const QString log = dir.filePath("log.txt");
  os::AppendTextLine(log, "um");
  os::AppendTextLine(log, QString::fromUtf8("dois é"));
  EXPECT_EQ(ReadBytes(log), QByteArray("um\r\ndois \xE9\r\n"));

  // Neither writer creates missing folders; both throw.
  EXPECT_THROW(os::WriteTextLines(dir.filePath("no/such/folder/x.txt"), {"x"}), Exception);
  EXPECT_THROW(os::AppendTextLine(dir.filePath("no/such/folder/x.txt"), "x"), Exception);
}

// --- INI files ---------------------------------------------------------------

class OsIni : public ::testing::Test {
 protected:
  // Each test gets its own folder and a fresh copy of the file, so what one writes is not seen by
  // the next. The original member is already built when SetUp runs.
  void SetUp() override {
    path = dir.filePath("teste.ini");
    WriteBytes(path, original);
  }
  QTemporaryDir dir;
  QString path;
  // The opening comment holds UTF-8 letters from this source, while the name has single
  // Windows-1252 bytes. A rewrite must return both unchanged. The other lines cover an empty
  // value, a hexadecimal number, a value with its own equals sign and a section without keys.
  const QByteArray original = QByteArray(
      "; configuração\r\n"
      "[Geral]\r\n"
      "Nome =  Jos\xE9 Ara\xFAjo  \r\n"
      "Vazio=\r\n"
      "Porta=0x1A\r\n"
      "Texto=a  =  b\r\n"
      "\r\n"
      "[Outra]\r\n"
      "Chave=1\r\n"
      "[Vazia]\r\n");
};

TEST_F(OsIni, ReadsCaseInsensitivelyAndTrimsValues) {
  os::IniFile ini(path);
  EXPECT_EQ(ini.ReadString("GERAL", "nome", "x"), QString::fromUtf8("José Araújo"));
  // A key that is present but empty gives the empty text; the default is only for a missing key or
  // section.
  EXPECT_EQ(ini.ReadString("geral", "vazio", "x"), "");
  // The first equals sign splits the line, so the second belongs to the value, and its inner
  // spaces stay.
  EXPECT_EQ(ini.ReadString("geral", "texto", "x"), "a  =  b");
  EXPECT_EQ(ini.ReadString("geral", "falta", "x"), "x");
  EXPECT_EQ(ini.ReadString("falta", "nome", "x"), "x");
  // 0x1A is 1 * 16 + 10 = 26. Text that is no number, as in the next check, falls back to the
  // default.
  EXPECT_EQ(ini.ReadInteger("Geral", "Porta", -1), 26);
  EXPECT_EQ(ini.ReadInteger("Geral", "Nome", -1), -1);
  EXPECT_TRUE(ini.ReadBool("Outra", "Chave", false));
  EXPECT_TRUE(ini.ReadBool("Outra", "Falta", true));

  // Names come back in file order with the case they have there, and the section without keys is
  // listed too.
  EXPECT_EQ(ini.ReadSections(), QStringList({"Geral", "Outra", "Vazia"}));
  EXPECT_EQ(ini.ReadSection("geral"), QStringList({"Nome", "Vazio", "Porta", "Texto"}));
  EXPECT_EQ(ini.ReadSectionValues("OUTRA"), QStringList({"Chave=1"}));
  EXPECT_TRUE(ini.SectionExists("outra"));
  EXPECT_FALSE(ini.SectionExists("Vazia"));  // a section without keys does not count
  EXPECT_FALSE(ini.SectionExists("Falta"));
  EXPECT_TRUE(ini.ValueExists("GERAL", "VAZIO"));
  EXPECT_FALSE(ini.ValueExists("Outra", "Nome"));
  EXPECT_EQ(ReadBytes(path), original);  // reading changes nothing
}

TEST_F(OsIni, WritesKeepEverythingElse) {
  os::IniFile ini(path);
  // The line keeps the key's spelling in the file, Nome, but loses the spaces around the equals
  // sign and the value.
  ini.WriteString("GERAL", "NOME", QString::fromUtf8("Conceição"));  // existing key
  ini.WriteString("geral", "Novo", "n");                             // new key, before the blank line
  ini.WriteInteger("Nova", "Numero", -5);                            // new section at the end
  ini.WriteBool("Outra", "Chave", false);
  // The ini object is still alive, so the writes reached the disk without any closing call.
  EXPECT_EQ(ReadBytes(path), QByteArray("; configuração\r\n"
                                        "[Geral]\r\n"
                                        "Nome=Concei\xE7\xE3o\r\n"
                                        "Vazio=\r\n"
                                        "Porta=0x1A\r\n"
                                        "Texto=a  =  b\r\n"
                                        "Novo=n\r\n"
                                        "\r\n"
                                        "[Outra]\r\n"
                                        "Chave=0\r\n"
                                        "[Vazia]\r\n"
                                        "[Nova]\r\n"
                                        "Numero=-5\r\n"));
  EXPECT_EQ(ini.ReadString("geral", "nome", ""), QString::fromUtf8("Conceição"));
  EXPECT_EQ(ini.ReadInteger("NOVA", "numero", 0), -5);
  EXPECT_FALSE(ini.ReadBool("Outra", "Chave", true));
}

TEST_F(OsIni, DeletesKeysAndSections) {
  os::IniFile ini(path);
  ini.DeleteKey("geral", "VAZIO");
  ini.EraseSection("OUTRA");
  // Deleting a key or section that is not there does nothing and raises no error.
  ini.DeleteKey("Falta", "x");
  ini.EraseSection("Falta");
  // Erasing a section takes its header and keys; the blank line above it belongs to the section
  // before and stays.
  EXPECT_EQ(ReadBytes(path), QByteArray("; configuração\r\n"
                                        "[Geral]\r\n"
                                        "Nome =  Jos\xE9 Ara\xFAjo  \r\n"
                                        "Porta=0x1A\r\n"
                                        "Texto=a  =  b\r\n"
                                        "\r\n"
                                        "[Vazia]\r\n"));
}

TEST_F(OsIni, MissingFileAndFailures) {
  // A missing file reads as an empty one, and the first write creates it.
  os::IniFile ini(dir.filePath("novo.ini"));
  EXPECT_EQ(ini.ReadString("A", "B", "d"), "d");
  EXPECT_TRUE(ini.ReadSections().isEmpty());
  // CR and LF each become a space, hence the two spaces in the result. Written as they are, they
  // would start a new line and make C a key of its own.
  ini.WriteString("A", "B", "linha1\r\nC=injetada");
  EXPECT_EQ(ReadBytes(ini.FileName()), QByteArray("[A]\r\nB=linha1  C=injetada\r\n"));
  EXPECT_FALSE(ini.ValueExists("A", "C"));

  // Building the object on an unreachable path raises nothing; the error comes with the first
  // write.
  os::IniFile nowhere(dir.filePath("no/such/folder/x.ini"));
  try {
    nowhere.WriteString("A", "B", "C");
    FAIL() << "no error";
  } catch (const os::EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + nowhere.FileName());
  }
}

// --- settings store ----------------------------------------------------------

TEST(OsSettingsStore, KeepsValuesInTheConfiguredFolder) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("config/sub");  // created on the first write
  // The guard must come before the first store call, so that the values go to the temporary folder
  // and not to the user's own settings.
  EnvGuard env("DATAVARRO_CONFIG", folder.toLocal8Bit());
  EXPECT_EQ(os::SettingsStore::FilePath(), folder + "/registro.ini");

  // Reading before any write gives the default, as neither the folder nor the file exists yet.
  EXPECT_EQ(os::SettingsStore::ReadString("VEX", "USUARIO", "ninguém"), QString::fromUtf8("ninguém"));
  EXPECT_FALSE(os::SettingsStore::SectionExists("VEX"));
  os::SettingsStore::WriteString("VEX", "USUARIO", QString::fromUtf8("JOÃO"));
  os::SettingsStore::WriteString("VEX", "BD", "TOVRELA_TESTE");
  os::SettingsStore::WriteInteger("TEF", "Contador", 12);
  os::SettingsStore::WriteBool("TEF", "Ativo", true);

  EXPECT_EQ(os::SettingsStore::ReadString("vex", "usuario"), QString::fromUtf8("JOÃO"));
  EXPECT_EQ(os::SettingsStore::ReadString("VEX", "BD"), "TOVRELA_TESTE");
  EXPECT_EQ(os::SettingsStore::ReadInteger("TEF", "Contador"), 12);
  EXPECT_TRUE(os::SettingsStore::ReadBool("TEF", "Ativo"));
  EXPECT_TRUE(os::SettingsStore::SectionExists("VEX"));
  EXPECT_TRUE(os::SettingsStore::ValueExists("TEF", "contador"));

  os::SettingsStore::DeleteValue("TEF", "Contador");
  EXPECT_FALSE(os::SettingsStore::ValueExists("TEF", "Contador"));
  EXPECT_EQ(os::SettingsStore::ReadInteger("TEF", "Contador", 7), 7);
  // The file on disk is Windows-1252, so Ã is the single byte C3. Sections stand in the order
  // first written, true is stored as 1, and the deleted counter leaves no line behind.
  EXPECT_EQ(ReadBytes(folder + "/registro.ini"), QByteArray("[VEX]\r\nUSUARIO=JO\xC3O\r\nBD=TOVRELA_TESTE\r\n"
                                                            "[TEF]\r\nAtivo=1\r\n"));
}

// --- program folder and host -------------------------------------------------

TEST(OsProgramFolder, EnvironmentOverridesTheUserDataFolder) {
  {
    // A folder named there that does not exist yet is made, the user's alone.
    QTemporaryDir raiz;
    // Only the parent exists at this point, so the folder found further down was made by
    // ProgramFolder().
    const QString casa = raiz.filePath("casa");
    // The trailing slash is deliberate: the folder must come back without it, or joined file names
    // would get two. The guard ends with this block, before the second case sets the variable
    // again.
    EnvGuard env("DATAVARRO_HOME", (casa + "/").toUtf8().constData());
    EXPECT_EQ(os::ProgramFolder(), casa);
    EXPECT_EQ(os::ProgramFile("PreConfig.ini"), casa + "/PreConfig.ini");
    EXPECT_TRUE(QFileInfo(casa).isDir());
    // The mask keeps just the read bits of group and others; an empty result means neither is set.
    EXPECT_EQ(QFileInfo(casa).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
  }
  // Without it, the user's data folder (created), never the executable's.
  QTemporaryDir dados;
  // Points the user's data folder at a temporary one, so the test does not create anything in the
  // real one.
  EnvGuard xdg("XDG_DATA_HOME", dados.path().toUtf8().constData());
  // An empty value counts as not set.
  EnvGuard env("DATAVARRO_HOME", "");
  EXPECT_EQ(os::ProgramFolder(), QDir::cleanPath(dados.filePath("datavarro")));
  EXPECT_TRUE(QFileInfo(dados.filePath("datavarro")).isDir());
  EXPECT_NE(os::ProgramFolder(), QDir::cleanPath(QCoreApplication::applicationDirPath()));
  EXPECT_EQ(os::ProgramFile("x.log"), os::ProgramFolder() + "/x.log");
}

TEST(OsHost, NameAndAddress) {
  EXPECT_EQ(os::HostName(), QSysInfo::machineHostName());
  QHostAddress ip;
  ASSERT_TRUE(ip.setAddress(os::FirstIPv4()));
  // setAddress() takes IPv6 text as well, so the protocol is checked separately.
  EXPECT_EQ(ip.protocol(), QAbstractSocket::IPv4Protocol);
  // A loopback answer passes only in this exact form, which lets the test succeed on a machine
  // without a network.
  EXPECT_TRUE(!ip.isLoopback() || os::FirstIPv4() == "127.0.0.1");
}

}  // namespace
