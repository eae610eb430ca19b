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
#include "platform/db/Query.h"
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
// The manifest's sections of the starter company's rows: "Empresa TSIEMP".
const QString kSecaoEmpresa = QStringLiteral("Empresa ");
// The company every new database has, and the tables of its rows.
constexpr int kEmpresaInicial = 1;
const QStringList kTabelasEmpresa{QStringLiteral("TSIEMP"), QStringLiteral("TGFEMP")};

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

struct AtualizacaoEmpresa {
  QString sql;
  QList<QPair<QString, db::BoundValue>> parametros;
};

// The UPDATEs of the company's rows, every column and value checked against
// the row before any is written.
QList<AtualizacaoEmpresa> PreparaEmpresa(TDmTSI& dm, const QList<Empresa>& empresa) {
  QList<AtualizacaoEmpresa> atualizacoes;
  for (const Empresa& e : empresa) {
    db::Query linha(nullptr, &dm.dba);
    // The table is one of kTabelasEmpresa, never the manifest's text.
    linha.SQL = QStringList{QStringLiteral("SELECT * FROM %1 WHERE CODEMP = :CODEMP").arg(e.tabela)};
    linha.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(kEmpresaInicial);
    linha.Open();
    if (linha.IsEmpty())
      throw Exception(QStringLiteral("A empresa %1 não está em %2: os dados iniciais não podem gravá-la.")
                          .arg(kEmpresaInicial)
                          .arg(e.tabela));
    AtualizacaoEmpresa a;
    QStringList colunas;
    for (const auto& [coluna, valor] : e.valores) {
      const db::Field* campo = linha.FindField(coluna);
      // Only a column of the row itself names what is written.
      if (!campo || coluna == QLatin1String("CODEMP"))
        throw Exception(QStringLiteral("A tabela %1 não tem a coluna %2 (seção [%3%1] dos dados iniciais).")
                            .arg(e.tabela, coluna, kSecaoEmpresa));
      db::BoundValue v{valor, db::FieldType::String};
      if (db::IsIntegerType(campo->DataType())) {
        bool ok = false;
        const qlonglong n = valor.toLongLong(&ok);
        if (!ok)
          throw Exception(QStringLiteral("A coluna %1 de %2 dos dados iniciais pede um número: %3")
                              .arg(coluna, e.tabela, valor));
        v = {QVariant(n), db::FieldType::Integer};
      }
      const QString parametro = QStringLiteral("V%1").arg(colunas.size());
      colunas << QStringLiteral("%1 = :%2").arg(coluna, parametro);
      a.parametros.append({parametro, v});
    }
    a.sql = QStringLiteral("UPDATE %1 SET %2 WHERE CODEMP = :CODEMP").arg(e.tabela, colunas.join(QStringLiteral(", ")));
    a.parametros.append({QStringLiteral("CODEMP"), db::BoundValue{QVariant(kEmpresaInicial), db::FieldType::Integer}});
    atualizacoes << a;
  }
  return atualizacoes;
}

void GravaEmpresa(TDmTSI& dm, const QList<AtualizacaoEmpresa>& atualizacoes) {
  dm.dba.InOwnTransaction([&] {
    for (const AtualizacaoEmpresa& a : atualizacoes) dm.dba.ExecSQL(a.sql, a.parametros);
  });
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
    if (nome.startsWith(kSecaoEmpresa, Qt::CaseInsensitive)) continue;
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

QList<Empresa> DadosEmpresa(const QString& pasta) {
  const os::IniFile ini(QDir(pasta).filePath(kManifesto));
  QList<Empresa> r;
  for (const QString& secao : ini.ReadSections()) {
    if (!secao.startsWith(kSecaoEmpresa, Qt::CaseInsensitive)) continue;
    Empresa e;
    e.tabela = secao.mid(kSecaoEmpresa.size()).trimmed().toUpper();
    if (!kTabelasEmpresa.contains(e.tabela))
      throw Exception(QStringLiteral("Seção [%1] de %2: a empresa é gravada só em %3.")
                          .arg(secao, kManifesto, kTabelasEmpresa.join(QStringLiteral(" ou "))));
    for (const QString& chave : ini.ReadSection(secao))
      e.valores.append({chave.trimmed().toUpper(), ini.ReadString(secao, chave, QString()).trimmed()});
    if (!e.valores.isEmpty()) r << e;
  }
  return r;
}

void AplicaEmpresa(TDmTSI& dm, const QList<Empresa>& empresa) { GravaEmpresa(dm, PreparaEmpresa(dm, empresa)); }

bool SemCadastros(TDmTSI& dm) {
  return dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFTOP")).toLongLong() == 0;
}

bool Carrega(const QString& pasta, QWidget* pai) {
  TDmTSI& dm = DmTSI();
  if (!SemCadastros(dm))
    throw Exception(QStringLiteral("Este banco de dados já tem tipos de operação cadastrados: os dados iniciais "
                                   "servem só a um banco de dados novo."));
  const QList<Arquivo> arquivos = Le(pasta);
  // The company's sections are read (and refused) before any file is loaded.
  const QList<AtualizacaoEmpresa> empresa = PreparaEmpresa(dm, DadosEmpresa(pasta));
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
  GravaEmpresa(dm, empresa);
  // The module switches just written count from this session on.
  dm.CarregaChavesDV();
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
