/*
 * Checks that the files needed for the fiscal printer are present and that the brand's DLLs match
 * a manifest of SHA-256 values. EntradaEstacao gathers the settings into a plain input, Verifica
 * turns that input into one entry per file, and Ok and Texto are worked out from those entries.
 * Verifica reads no settings itself, so it can be run on any folders and brand. The window that
 * shows a result is a replaceable function held here, which keeps this code free of the dialog.
 */
#include "pos/module/validaDll.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/os/SettingsStore.h"
#include "pos/module/configEcf.h"
#include "pos/module/dmEcfPonto.h"

namespace validaDll {

// One printer brand: its code in the settings, its name, its installer and the files it needs.
struct Marca {
  int codigo;
  const char* nome;
  const char* instalador;
  QStringList arquivos;
};

const QList<Marca>& Marcas() {
  // The codes have gaps: 3, for instance, has no row and so yields no printer files.
  static const QList<Marca> marcas{
      {1, "BEMATECH", "Dlls_Bematech.exe",
       {QStringLiteral("BEMAFI32.INI"), QStringLiteral("BEMAFI32.DLL"), QStringLiteral("BEMAMFD.DLL"),
        QStringLiteral("BEMAMFD2.DLL")}},
      {2, "ELGIN", "Dlls_Elgin.exe", {QStringLiteral("ELGIN.DLL")}},
      {4, "SWEDA", "Dlls_Sweda.exe", {QStringLiteral("CONVECF.DLL"), QStringLiteral("SWMFD-CONNECTC5.DLL")}},
      {5, "DARUMA", "Dlls_Daruma.exe",
       {QStringLiteral("LEITURAMFDBIN.DLL"), QStringLiteral("LEBIN.DLL"), QStringLiteral("DARUMAFRAMEWORK.DLL")}},
      {6, "URANO", "Dlls_Urano.exe", {QStringLiteral("DLLG2.DLL"), QStringLiteral("ATO17.DLL"), QStringLiteral("LEITURA.DLL")}}};
  return marcas;
}

// The file at its absolute path: the system folder first, then the program
// folder; names compared without case (vendor files are named in capitals
// on the machines that ship them).
QString Localiza(const QString& nome, const QString& pastaSistema, const QString& pastaPrograma) {
  for (const QString& pasta : {pastaSistema, pastaPrograma}) {
    // An empty path would make QDir list the current directory, and a file found there would pass
    // as installed.
    if (pasta.isEmpty()) continue;
    const QDir d(pasta);
    for (const QString& f : d.entryList(QDir::Files))
      if (f.compare(nome, Qt::CaseInsensitive) == 0) return d.absoluteFilePath(f);
  }
  return {};
}

// The static sits inside a function so that it is built on first use, whatever the order in which
// modules register.
std::function<void(const TResultadoValidaDll&)>& JanelaRegistrada() {
  static std::function<void(const TResultadoValidaDll&)> janela;
  return janela;
}

}  // namespace validaDll

void TValidaDll::ExigeConfiguracao() {
  // Tests for the value's existence because EntradaEstacao reads a missing one as brand 1, which
  // would look like a configured station.
  if (!os::SettingsStore::ValueExists(QStringLiteral("ECF"), QStringLiteral("Marca")))
    throw Exception(QStringLiteral("O ECF não está configurado. \nPara configurá-lo acesse o menu Arquivos/Configurações "
                                   "ECF, no program Configurações"));
}

QStringList TValidaDll::ArquivosGerais(bool balanca) {
  QStringList a{QStringLiteral("LIBEAY32.DLL"), QStringLiteral("SIGN_BEMA.DLL"), QStringLiteral("VDL.DLL"),
                QStringLiteral("VDL.MSG"), QStringLiteral("ARQDESENVOLVEDORA.TXT")};
  if (balanca) a << QStringLiteral("BALANCAS.INI") << QStringLiteral("BALANCAS.DLL");
  return a;
}

// An unknown code returns an empty list and leaves both output strings as the caller had them.
// Either pointer may be null.
QStringList TValidaDll::ArquivosMarca(int marca, QString* nomeMarca, QString* instalador) {
  for (const validaDll::Marca& m : validaDll::Marcas())
    if (m.codigo == marca) {
      if (nomeMarca) *nomeMarca = QString::fromLatin1(m.nome);
      if (instalador) *instalador = QString::fromLatin1(m.instalador);
      return m.arquivos;
    }
  return {};
}

// Returns 64 lower-case hex digits, the case LeManifesto gives its values, so the two compare
// directly. A file that cannot be opened gives an empty text, which Verifica then reports as a
// different version if the manifest lists the file.
QString TValidaDll::Sha256(const QString& arquivo) {
  QFile f(arquivo);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash h(QCryptographicHash::Sha256);
  h.addData(&f);
  return QString::fromLatin1(h.result().toHex());
}

QHash<QString, QString> TValidaDll::LeManifesto(const QString& arquivo) {
  QHash<QString, QString> entradas;
  QFile f(arquivo);
  // An unreadable manifest counts as an empty one, so each brand DLL that is found fails with "sem
  // registro no manifesto".
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return entradas;
  while (!f.atEnd()) {
    // Traced: "AB12  *Elgin.dll  # nova" loses the comment, splits into two parts, drops the
    // asterisk and is stored as "ELGIN.DLL" with "ab12".
    QString linha = QString::fromUtf8(f.readLine()).trimmed();
    const qsizetype comentario = linha.indexOf(QLatin1Char('#'));
    if (comentario >= 0) linha = linha.left(comentario).trimmed();
    const QStringList partes = linha.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Blank lines, pure comments and file names containing spaces are skipped without an error.
    if (partes.size() != 2) continue;
    QString nome = partes[1];
    // sha256sum writes an asterisk before the name of a file it read in binary mode.
    if (nome.startsWith(QLatin1Char('*'))) nome.remove(0, 1);
    // When a name is repeated, the last line wins.
    entradas.insert(nome.toUpper(), partes[0].toLower());
  }
  return entradas;
}

TResultadoValidaDll TValidaDll::Verifica(const TEntradaValidaDll& e) {
  TResultadoValidaDll r;
  // The simulator needs no vendor files, so the result is a single passed entry. It is not marked
  // as general and therefore appears in the printer's list.
  if (e.simulador) {
    TArquivoVerificado a;
    a.nome = QStringLiteral("Impressora fiscal simulada");
    a.ok = true;
    r.arquivos << a;
    return r;
  }
  for (const QString& nome : ArquivosGerais(e.balanca)) {
    TArquivoVerificado a;
    a.nome = nome;
    a.geral = true;
    a.pasta = validaDll::Localiza(nome, e.pastaSistema, e.pastaPrograma);
    // General files need only be present; they are not hashed, even the DLLs.
    a.ok = !a.pasta.isEmpty();
    if (!a.ok) a.motivo = QStringLiteral("não encontrado");
    r.arquivos << a;
  }
  const QStringList daMarca = ArquivosMarca(e.marca, &r.marca, &r.instaladorEcf);
  const QHash<QString, QString> manifesto = daMarca.isEmpty() ? QHash<QString, QString>() : LeManifesto(e.manifesto);
  for (const QString& nome : daMarca) {
    TArquivoVerificado a;
    a.nome = nome;
    // Only the DLLs are compared with the manifest. BEMAFI32.INI, for example, passes once it is
    // found.
    a.versao = nome.endsWith(QStringLiteral(".DLL"), Qt::CaseInsensitive);
    a.pasta = validaDll::Localiza(nome, e.pastaSistema, e.pastaPrograma);
    if (a.pasta.isEmpty()) {
      a.motivo = QStringLiteral("não encontrado");
    } else if (a.versao) {
      // Stored before the comparison so that a DLL that fails still shows its actual hash in
      // Texto.
      a.hash = Sha256(a.pasta);
      const QString esperado = manifesto.value(nome.toUpper());
      if (esperado.isEmpty())
        a.motivo = QStringLiteral("sem registro no manifesto");
      else if (esperado != a.hash)
        a.motivo = QStringLiteral("versão diferente");
    }
    // The reason decides the outcome: each failing branch above sets one, and a file that passes
    // leaves it empty.
    a.ok = a.motivo.isEmpty();
    r.arquivos << a;
  }
  return r;
}

TEntradaValidaDll TValidaDll::EntradaEstacao() {
  TEntradaValidaDll e;
  e.simulador = TdmEcfPonto::UsaSimulador();
  e.marca = static_cast<int>(os::SettingsStore::ReadInteger(QStringLiteral("ECF"), QStringLiteral("Marca"), 1));
  e.pastaSistema = TConfigEcf::PastaSistema();
  e.pastaPrograma = TConfigEcf::PastaPrograma();
  QString manifesto = QStringLiteral("bibliotecas-ecf.sha256");
  // Without the data module the check still runs, with no scale files and the default manifest
  // name.
  if (DmTSIExiste()) {
    e.balanca = DmTSI().ParamInteiro(QStringLiteral("USABALANCACUPOM")) > 0;
    const QString nome = DmTSI().ParamTexto(QStringLiteral("DV_MANIFESTODLL")).trimmed();
    if (!nome.isEmpty()) manifesto = nome;
  }
  // Only a file of the program folder: the setting names no other path.
  e.manifesto = QDir(e.pastaPrograma).filePath(QFileInfo(manifesto).fileName());
  return e;
}

TResultadoValidaDll TValidaDll::VerificaEstacao() {
  const TEntradaValidaDll e = EntradaEstacao();
  // Must come before Verifica, which would otherwise check an unconfigured station as brand 1.
  if (!e.simulador) ExigeConfiguracao();
  return Verifica(e);
}

// An empty list of files counts as passed.
bool TResultadoValidaDll::Ok() const {
  for (const TArquivoVerificado& a : arquivos)
    if (!a.ok) return false;
  return true;
}

QString TResultadoValidaDll::Texto(const QString& versaoPrograma) const {
  QStringList blocos;
  // The general files come first, then the printer's, and a group without failures adds no block.
  // A missing file reads "ELGIN.DLL (não encontrado), "; one with a wrong hash has a colon and
  // that hash after its name.
  for (const bool geral : {true, false}) {
    QString lista;
    for (const TArquivoVerificado& a : arquivos)
      if (a.geral == geral && !a.ok)
        lista += a.nome + (a.hash.isEmpty() ? QString() : QStringLiteral(":") + a.hash) + QStringLiteral(" (") +
                 a.motivo + QStringLiteral("), ");
    if (lista.isEmpty()) continue;
    blocos << QStringLiteral("O(s) seguinte(s) arquivo(s) ") + lista + QLatin1Char('\r') +
                  QStringLiteral("não foram encontrado ou não estão validado para o Vendilo ") + versaoPrograma +
                  QStringLiteral(".") + QLatin1Char('\r') + QStringLiteral("Instale-os com o instalador ") +
                  (geral ? instaladorGeral : instaladorEcf) + QStringLiteral(".");
  }
  return blocos.join(QStringLiteral("\r\r"));
}

// A later registration replaces the earlier one, and an empty function removes the window.
void pos::RegistraJanelaValidaDll(std::function<void(const TResultadoValidaDll&)> janela) {
  validaDll::JanelaRegistrada() = std::move(janela);
}

void pos::MostraValidaDll(const TResultadoValidaDll& resultado) {
  if (validaDll::JanelaRegistrada()) validaDll::JanelaRegistrada()(resultado);
}
