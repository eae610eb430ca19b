#include "app/dadosIniciais.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include "app/frmImpArqDelim.h"
#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/IniFile.h"
#include "platform/os/PrivateFiles.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

namespace dadosIniciais {

namespace dadosIniciais_cpp {

const QString kManifesto = QStringLiteral("dados-iniciais.ini");
const QString kPastaCopia = QStringLiteral("dados-iniciais");
// The manifest's section of settings (TSIPAR, general rows): no file.
const QString kSecaoParametros = QStringLiteral("Parametros");
// The manifest's section of what the user who loads the data gets.
const QString kSecaoUsuario = QStringLiteral("Usuario");

// Copies the files of `origem` (and of its sub-folders) into `destino`,
// replacing what is there.
void CopiaPasta(const QString& origem, const QString& destino) {
  QDir(destino).removeRecursively();
  if (!os::MakePrivatePath(destino))
    throw Exception(QStringLiteral("Não foi possível criar a pasta %1.").arg(QDir::toNativeSeparators(destino)));
  const QDir o(origem);
  for (const QFileInfo& f : o.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString alvo = QDir(destino).filePath(f.fileName());
    if (f.isDir()) {
      CopiaPasta(f.filePath(), alvo);
      continue;
    }
    if (!QFile::copy(f.filePath(), alvo))
      throw Exception(QStringLiteral("Não foi possível copiar o arquivo %1 para %2.")
                          .arg(QDir::toNativeSeparators(f.filePath()), QDir::toNativeSeparators(destino)));
    QFile(alvo).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
}

// Maps the file's columns by position and its fixed values, and nothing
// else (a mapping stored earlier for the table does not leak into it).
void Mapeia(TfrmImpArqDelim& d, const Arquivo& a, const QString& pastaModelos) {
  db::MemoryTable& m = *d.rxmDados;
  for (m.First(); !m.Eof(); m.Next()) {
    m.Edit();
    m.FieldByName(QStringLiteral("POSICAO")).SetAsInteger(0);
    for (const char* c : {"FIXO", "FORMULA", "DE_PARA"}) m.FieldByName(QLatin1String(c)).Clear();
    m.Post();
  }
  auto linha = [&](const QString& coluna) {
    if (!m.Locate(QStringLiteral("COLUNA"), {coluna}))
      throw Exception(QStringLiteral("A tabela %1 não tem a coluna %2 (arquivo %3 dos dados iniciais).")
                          .arg(a.tabela, coluna, a.nome));
    m.Edit();
  };
  for (int i = 0; i < a.colunas.size(); ++i) {
    linha(a.colunas[i]);
    m.FieldByName(QStringLiteral("POSICAO")).SetAsInteger(i + 1);
    m.Post();
  }
  for (const auto& [coluna, valor] : a.fixos) {
    linha(coluna);
    QString v = valor;
    v.replace(QStringLiteral("%MODELOS%"), pastaModelos);
    // A value longer than the mapping's fixed-value field goes in as a
    // formula that is that text.
    db::Field& fixo = m.FieldByName(QStringLiteral("FIXO"));
    if (v.size() <= fixo.Size()) {
      fixo.SetAsString(v);
    } else {
      if (v.contains(QLatin1Char('\'')))
        throw Exception(QStringLiteral("O valor fixo da coluna %1 (arquivo %2) não pode conter apóstrofo: %3")
                            .arg(coluna, a.nome, v));
      m.FieldByName(QStringLiteral("FORMULA")).SetAsString(QLatin1Char('\'') + v + QLatin1Char('\''));
    }
    m.Post();
  }
}

}  // namespace dadosIniciais_cpp

using namespace dadosIniciais_cpp;

QString PastaInstalada() {
  const QString ambiente = qEnvironmentVariable("DATAVARRO_DADOS_INICIAIS");
  QStringList candidatas;
  if (!ambiente.isEmpty()) candidatas << ambiente;
  if (QCoreApplication::instance()) {
    const QDir programa(QCoreApplication::applicationDirPath());
    candidatas << programa.filePath(QStringLiteral("dados-iniciais"))
               << programa.filePath(QStringLiteral("../share/datavarro/dados-iniciais"));
  }
  for (const QString& c : candidatas)
    if (QFileInfo(QDir(c).filePath(kManifesto)).isFile()) return QDir::cleanPath(c);
  return QString();
}

QList<Arquivo> Le(const QString& pasta) {
  const QString manifesto = QDir(pasta).filePath(kManifesto);
  if (!QFileInfo(manifesto).isFile())
    throw Exception(QStringLiteral("Arquivo %1 não encontrado.").arg(QDir::toNativeSeparators(manifesto)));
  const os::IniFile ini(manifesto);
  QStringList nomes = ini.ReadSections();
  nomes.sort(Qt::CaseInsensitive);
  QList<Arquivo> arquivos;
  for (const QString& nome : nomes) {
    if (nome.compare(kSecaoParametros, Qt::CaseInsensitive) == 0) continue;
    if (nome.compare(kSecaoUsuario, Qt::CaseInsensitive) == 0) continue;
    Arquivo a;
    a.nome = nome;
    a.tabela = ini.ReadString(nome, QStringLiteral("Tabela"), QString()).trimmed().toUpper();
    for (const QString& c : ini.ReadString(nome, QStringLiteral("Colunas"), QString()).split(QLatin1Char(';')))
      if (!c.trimmed().isEmpty()) a.colunas << c.trimmed().toUpper();
    for (const QString& f : ini.ReadString(nome, QStringLiteral("Fixos"), QString()).split(QLatin1Char(';'))) {
      const int igual = f.indexOf(QLatin1Char('='));
      if (igual > 0) a.fixos.append({f.left(igual).trimmed().toUpper(), f.mid(igual + 1).trimmed()});
    }
    if (a.tabela.isEmpty() || (a.colunas.isEmpty() && a.fixos.isEmpty()))
      throw Exception(QStringLiteral("Arquivo %1: informe a tabela e as colunas em %2.").arg(nome, kManifesto));
    arquivos << a;
  }
  return arquivos;
}

QList<QPair<QString, QString>> Parametros(const QString& pasta) {
  const os::IniFile ini(QDir(pasta).filePath(kManifesto));
  QList<QPair<QString, QString>> r;
  for (const QString& chave : ini.ReadSection(kSecaoParametros))
    r.append({chave.trimmed().toUpper(), ini.ReadString(kSecaoParametros, chave, QString()).trimmed()});
  return r;
}

void AplicaParametros(TDmTSI& dm, const QList<QPair<QString, QString>>& parametros) {
  dm.dba.InOwnTransaction([&] {
    for (const auto& [chave, valor] : parametros) {
      const QVariant tipo = dm.dba.SelectValue(QStringLiteral("SELECT TIPO FROM TSIPAR WHERE CHAVE = :C AND CODUSU = 0"),
                                               {{QStringLiteral("C"), {chave, db::FieldType::String}}});
      if (!tipo.isValid())
        throw Exception(QStringLiteral("O parâmetro %1 dos dados iniciais não existe neste banco de dados.").arg(chave));
      const QString t = tipo.toString().trimmed().toUpper();
      // The column of the parameter's kind: logical, integer, else text.
      const QString coluna = t == QLatin1String("L") ? QStringLiteral("LOGICO")
                             : t == QLatin1String("I") ? QStringLiteral("INTEIRO")
                                                       : QStringLiteral("TEXTO");
      db::BoundValue v{valor, db::FieldType::String};
      if (coluna == QLatin1String("INTEIRO")) {
        bool ok = false;
        const qlonglong n = valor.toLongLong(&ok);
        if (!ok) throw Exception(QStringLiteral("O parâmetro %1 dos dados iniciais pede um número: %2").arg(chave, valor));
        v = {QVariant(n), db::FieldType::Integer};
      }
      dm.dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET %1 = :V WHERE CHAVE = :C AND CODUSU = 0").arg(coluna),
                     {{QStringLiteral("V"), v}, {QStringLiteral("C"), {chave, db::FieldType::String}}});
    }
  });
}

bool SemCadastros(TDmTSI& dm) {
  return dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFTOP")).toLongLong() == 0;
}

bool Carrega(const QString& pasta, QWidget* pai) {
  TDmTSI& dm = DmTSI();
  if (!SemCadastros(dm))
    throw Exception(QStringLiteral("Este banco de dados já tem tipos de operação cadastrados: os dados iniciais "
                                   "servem só a um banco de dados novo."));
  const QList<Arquivo> arquivos = Le(pasta);
  const QString copia = os::ProgramFile(kPastaCopia);
  CopiaPasta(pasta, copia);
  const QString modelos = QDir(copia).filePath(QStringLiteral("modelos"));
  for (const Arquivo& a : arquivos) {
    const QString arquivo = QDir(copia).filePath(a.nome);
    TfrmImpArqDelim d(pai);
    d.ArquivoOrigem = arquivo;
    d.TabelaDestino = a.tabela;
    d.Delimitador = QStringLiteral(";");
    d.AvisaConclusao = false;
    d.AceitaChaveComposta = true;
    d.FormShow();
    Mapeia(d, a, modelos);
    d.btnOKClick();
    // A file imported whole got its "$"; a failure was told by the import.
    if (!QFileInfo(QDir(copia).filePath(QStringLiteral("$") + a.nome)).isFile()) return false;
  }
  AplicaParametros(dm, Parametros(copia));
  // The user's result centre, when he has none: the notes he types without
  // a seller take it (the header suggests the user's centre).
  const qint64 centro = os::IniFile(QDir(pasta).filePath(kManifesto))
                            .ReadString(kSecaoUsuario, QStringLiteral("CODCENCUSPAD"), QString())
                            .trimmed()
                            .toLongLong();
  if (centro > 0)
    dm.dba.ExecSQL(QStringLiteral("UPDATE TSIUSU SET CODCENCUSPAD = :CENTRO WHERE CODUSU = :CODUSU AND "
                                  "COALESCE(CODCENCUSPAD, 0) = 0"),
                   {{QStringLiteral("CENTRO"), db::BoundValue{centro}}, {QStringLiteral("CODUSU"), db::BoundValue{dm.CodUsuLogado}}});
  ui::MessageDlg(QStringLiteral("Dados iniciais carregados: %1 arquivos importados (veja o log de importação).")
                     .arg(arquivos.size()),
                 ui::MsgDlgType::Information, ui::mbOK);
  return true;
}

}  // namespace dadosIniciais
