#include "base/dmRelDoc.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include "base/DmTSI.h"
#include "base/frmPesq.h"
#include "base/sqltexto.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/report/Motor.h"
#include "platform/ui/Dialogs.h"

namespace {

bool Logico(const QString& v) {
  const QString u = v.trimmed().toUpper();
  return u == QLatin1String("S") || u == QLatin1String("SIM") || u == QLatin1String("T") ||
         u == QLatin1String("TRUE") || u == QLatin1String("1");
}

QString Lista(const QList<int>& codigos) {
  QStringList t;
  for (int c : codigos) t << QString::number(c);
  return t.join(QLatin1Char(','));
}

}  // namespace

QStringList TfrTvlFunctionLibrary::Funcoes() {
  return {QStringLiteral("DATAEXTENSO"), QStringLiteral("EXTENSO"), QStringLiteral("FORMATA"),
          QStringLiteral("NROEXTENSO")};
}

bool SqlSomenteLeitura(const QString& sql) {
  QString t = sql.trimmed();
  while (t.endsWith(QLatin1Char(';'))) t = t.chopped(1).trimmed();
  if (t.contains(QLatin1Char(';'))) return false;
  static const QRegularExpression inicio(QStringLiteral("^(SELECT|WITH)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression escrita(
      QStringLiteral("\\b(INSERT|UPDATE|DELETE|MERGE|DROP|ALTER|CREATE|TRUNCATE|GRANT|REVOKE|EXEC|EXECUTE|CALL)\\b"),
      QRegularExpression::CaseInsensitiveOption);
  return inicio.match(t).hasMatch() && !escrita.match(t).hasMatch();
}

// ---- the data module ---------------------------------------------------------------

TdmFreeReport::TdmFreeReport(TDmTSI& dm, QObject* owner) : QObject(owner), dm_(dm) {
  setObjectName(QStringLiteral("dmFreeReport"));
  auto cria = [this](const char* nome) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QLatin1String(nome));
    return q;
  };
  queSQL = cria("queSQL");
  queSQL->SQL << QStringLiteral("SELECT LAYOUT AS SQL, PARAMSGEN") << QStringLiteral("FROM TSIIMP")
              << QStringLiteral("WHERE CODEMP = 1") << QStringLiteral("AND TIPO = :TIPO")
              << QStringLiteral("AND CODREL = :CODREL");
  queLayout = cria("queLayout");
  queLayout->SQL << QStringLiteral("SELECT CODREL, GRAFIC AS LAYOUT") << QStringLiteral("FROM VSIIMPGRAF")
                 << QStringLiteral("WHERE CODEMP = 1") << QStringLiteral("AND TIPO = :TIPO")
                 << QStringLiteral("AND CODREL = :CODREL");
  queRelatorios = cria("queRelatorios");
  queRelatorios->SQL << QStringLiteral("SELECT CODREL, NOME ") << QStringLiteral("FROM TSIIMP ")
                     << QStringLiteral("WHERE TIPO = :TIPO") << QStringLiteral("AND CODREL IN (CODIGOS_RELATORIO)")
                     << QStringLiteral("ORDER BY NOME");
  Campos = cria("Campos");
  queProdOS = cria("queProdOS");
  queProdOS->SQL << QStringLiteral("SELECT CODPROD FROM TCSITE")
                 << QStringLiteral("WHERE NUMOS = :NUMOS AND NUMITEM = :NUMITEM");
  queOSPag2 = cria("queOSPag2");
  queOSPag2->SQL
      << QStringLiteral("SELECT ITE.NUMOS AS NRO_OS, ITE.NUMITEM AS NRO_ITEM, ITE.INICEXEC AS DATA,")
      << QStringLiteral("  USU.NOMEUSU AS NOME_TECNICO, OOS.DESCROCOROS AS DESCRICAO_OCORRENCIA,")
      << QStringLiteral("  ITE.AD_MEDIDOR_MEC AS TOTAL_MECANICO, ITE.AD_CONDFMAQ AS CFM,")
      << QStringLiteral("  ITE.AD_MEDIDOR_DIGI AS TOTAL_DIGITAL, ITE.AD_GARANTIA_DIA AS GARANTIA_EM_DIAS,")
      << QStringLiteral("  ITE.AD_GARANTIA_VOL AS GARANTIA_VOLUMES, ITE.DHPREVISTA AS DATA_PREVISAO,")
      << QStringLiteral("  ITE.DESCSERV AS DESCRICAO_SERVICO, ITE.SOLUCAO AS SOLUCAO, COS.DESCRICAO AS CLASSIFICACAO")
      << QStringLiteral("FROM TCSITE ITE")
      << QStringLiteral("  INNER JOIN TCSOSE OSE ON OSE.NUMOS = ITE.NUMOS")
      << QStringLiteral("  INNER JOIN TSIUSU USU ON USU.CODUSU = ITE.CODUSU")
      << QStringLiteral("  INNER JOIN TCSOOS OOS ON OOS.CODOCOROS = ITE.CODOCOROS")
      << QStringLiteral("  LEFT JOIN TCSCOS COS ON COS.CODCOS = OSE.CODCOS")
      << QStringLiteral("WHERE ITE.CODPROD = :CODPROD")
      << QStringLiteral("  AND ITE.CODOCOROS NOT IN (38, 39, 40, 41, 42, 43, 45)")
      << QStringLiteral("ORDER BY ITE.DHPREVISTA DESC");
  queProdPag2 = cria("queProdPag2");
  queProdPag2->SQL << QStringLiteral("SELECT ITE.CODPROD, PRO.DESCRPROD, SUM(ITE.QTDNEG) AS QTDNEG")
                   << QStringLiteral("FROM TGFCAB CAB") << QStringLiteral("  INNER JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA")
                   << QStringLiteral("  INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD")
                   << QStringLiteral("WHERE CAB.NUMOS = :NUMOS") << QStringLiteral("  AND CAB.TIPMOV = 'P'")
                   << QStringLiteral("/* FILTRO PRODUTO */") << QStringLiteral("GROUP BY ITE.CODPROD, PRO.DESCRPROD");
  queTGFITE = cria("queTGFITE");
  queTGFITE->SQL << QStringLiteral("SELECT ITE.CODPROD, ITE.VLRUNIT") << QStringLiteral("FROM TGFCAB CAB")
                 << QStringLiteral("  INNER JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA")
                 << QStringLiteral("WHERE CAB.NUMOS = :NUMOS") << QStringLiteral("  AND CAB.TIPMOV = 'P'")
                 << QStringLiteral("ORDER BY ITE.VLRUNIT DESC");

  Dados_Pagina2 = new db::MemoryTable(this);
  Dados_Pagina2->setObjectName(QStringLiteral("Dados_Pagina2"));
  using T = db::FieldType;
  Dados_Pagina2->FieldDefs = {
      {QStringLiteral("NRO_OS"), T::Integer},         {QStringLiteral("NRO_ITEM"), T::SmallInt},
      {QStringLiteral("DATA"), T::DateTime},          {QStringLiteral("NOME_TECNICO"), T::String, 10},
      {QStringLiteral("DESCRICAO_OCORRENCIA"), T::String, 40},
      {QStringLiteral("TOTAL_DIGITAL"), T::String, 10}, {QStringLiteral("TOTAL_MECANICO"), T::String, 10},
      {QStringLiteral("CFM"), T::String, 15},         {QStringLiteral("GARANTIA_EM_DIAS"), T::SmallInt},
      {QStringLiteral("GARANTIA_VOLUMES"), T::Integer}, {QStringLiteral("DATA_PREVISAO"), T::DateTime},
      {QStringLiteral("DESCRICAO_SERVICO"), T::String, 50}, {QStringLiteral("SOLUCAO"), T::String, 50},
      {QStringLiteral("CLASSIFICACAO"), T::String, 50}, {QStringLiteral("CODPROD"), T::Integer},
      {QStringLiteral("DESCRPROD"), T::String, 40},   {QStringLiteral("QTDNEG"), T::Float},
      {QStringLiteral("VLRUNIT"), T::Float}};
  Dados_Pagina2->Open();

  // Creation steps.
  sqlRelatorios_ = queRelatorios->SQL;
  for (db::Query* q : {queSQL, queLayout, queRelatorios})
    q->ParamByName(QStringLiteral("TIPO")).SetAsString(QStringLiteral("FOLRELDOC"));
  repDoc.LigaDataSet(QStringLiteral("Campos"), Campos);
  repDoc.LigaDataSet(QStringLiteral("Dados_Pagina2"), Dados_Pagina2);
  repDoc.RegistraFuncoes(TfrTvlFunctionLibrary::Funcoes());
  TfrTvlFunctionLibrary::Registra();
  // Preview: the PDF is written to the temporary folder and opened with the
  // desktop's viewer.
  repDoc.Previsualizador = [this](const QList<rel::Pagina>&, const QString&) {
    const QString pasta = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    QDir().mkpath(pasta);
    repDoc.UltimoPdf = QDir(pasta).filePath(QStringLiteral("documento-%1.pdf")
                                                .arg(QUuid::createUuid().toString(QUuid::Id128).left(12)));
    repDoc.GeraPdf(repDoc.UltimoPdf);
    ui::Ui().OpenDocument(repDoc.UltimoPdf);
  };
  QtdOSPag2 = static_cast<int>(dm_.ParamInteiro(QStringLiteral("QTDOSPAG2")));
  QtdProdOSPag2 = static_cast<int>(dm_.ParamInteiro(QStringLiteral("QTDPRODOSPAG2")));
  ConverteDialetoSQL(queProdPag2->SQL, dm_.BancoOracle);
  sqlProdPag2_ = queProdPag2->SQL;
  if (dm_.CodUsuLogado != 0) dm_.CertificaDataModule(this);

  EscolheDocumento = [](db::DataSet& lista) {
    TfrmPesq pesq;
    pesq.setWindowTitle(QStringLiteral("Documentos disponíveis"));
    pesq.SetaDataSet(&lista);
    return pesq.exec() == ui::mrOk;
  };
}

TdmFreeReport::~TdmFreeReport() = default;

void TdmFreeReport::ImprimeDocumentos(const QList<int>& codigos, int chave, const QString& tipo, int chaveItem,
                                      bool preview) {
  for (db::Query* q : {queSQL, queLayout, queRelatorios}) {
    q->Close();
    q->ParamByName(QStringLiteral("TIPO")).SetAsString(tipo);
  }
  codigoAberto_ = -1;
  queRelatorios->SQL = sqlRelatorios_;
  if (!codigos.isEmpty()) {
    // The codes are integers: their decimal text is pasted into the list.
    for (QString& l : queRelatorios->SQL) l.replace(QStringLiteral("CODIGOS_RELATORIO"), Lista(codigos));
  } else {
    queRelatorios->SQL.removeAll(QStringLiteral("AND CODREL IN (CODIGOS_RELATORIO)"));
  }
  queRelatorios->Open();
  if (queRelatorios->RecordCount() != 1) {
    if (!EscolheDocumento || !EscolheDocumento(*queRelatorios) || queRelatorios->IsEmpty())
      throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  }
  ImprimeDocumento(static_cast<int>(queRelatorios->FieldByName(QStringLiteral("CODREL")).AsInteger()), chave,
                   chaveItem, preview);
}

void TdmFreeReport::ImprimeDocumento(int codigo, int chave, int chaveItem, bool preview) {
  if (!queSQL->Active() || codigoAberto_ != codigo) {
    queSQL->Close();
    queSQL->ParamByName(QStringLiteral("CODREL")).SetAsInteger(codigo);
    queSQL->Open();
    codigoAberto_ = codigo;
    const QStringList params =
        queSQL->FieldByName(QStringLiteral("PARAMSGEN")).AsString().split(QRegularExpression(QStringLiteral("\r?\n")));
    ImprimirLogomarca = false;
    PathLogomarca.clear();
    for (const QString& l : params) {
      const qsizetype igual = l.indexOf(QLatin1Char('='));
      if (igual < 0) continue;
      const QString nome = l.left(igual).trimmed(), valor = l.mid(igual + 1);
      if (nome == QLatin1String("ImprimirLogomarca")) ImprimirLogomarca = Logico(valor);
      if (nome == QLatin1String("PathLogomarca")) PathLogomarca = valor;
    }
    queLayout->Close();
    queLayout->ParamByName(QStringLiteral("CODREL")).SetAsInteger(codigo);
    queLayout->Open();
    if (queLayout->IsEmpty() || queLayout->FieldByName(QStringLiteral("LAYOUT")).IsNull()) {
      codigoAberto_ = -1;
      throw Exception(QStringLiteral("Layout inválido para o documento nº ") + QString::number(codigo));
    }
    repDoc.CarregaDesign(queLayout->FieldByName(QStringLiteral("LAYOUT")).AsString());
    // A missing logo file is skipped silently.
    repDoc.Logomarca = ImprimirLogomarca && !PathLogomarca.isEmpty() && QFile::exists(PathLogomarca)
                           ? PathLogomarca
                           : QString();
  }
  Campos->Close();
  QString sql = queSQL->FieldByName(QStringLiteral("SQL")).AsString().toUpper();
  // SQL kept in the table runs only as a read-only query; the keys are
  // integers, pasted as their decimal text.
  sql.replace(QStringLiteral("[INT_CHAVE_ITEM]"), QString::number(chaveItem));
  sql.replace(QStringLiteral("[INT_CHAVE]"), QString::number(chave));
  if (!SqlSomenteLeitura(sql))
    throw Exception(QStringLiteral("O SQL do documento nº ") + QString::number(codigo) +
                    QStringLiteral(" deve ser uma consulta (SELECT)."));
  Campos->SQL = sql.split(QRegularExpression(QStringLiteral("\r?\n")));
  if (QtdOSPag2 > 0) MontaPagina2(chave, chaveItem);
  Campos->Open();
  if (preview)
    repDoc.MostraPreview();
  else
    repDoc.Imprime();
}

void TdmFreeReport::MontaPagina2(int numOs, int numItem) {
  Dados_Pagina2->EmptyTable();
  queProdOS->Close();
  queProdOS->ParamByName(QStringLiteral("NUMOS")).SetAsInteger(numOs);
  queProdOS->ParamByName(QStringLiteral("NUMITEM")).SetAsInteger(numItem);
  queProdOS->Open();
  queOSPag2->Close();
  queOSPag2->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(queProdOS->FieldByName(QStringLiteral("CODPROD")).AsInteger());
  queOSPag2->Open();
  int adicionadas = 0;
  while (!queOSPag2->Eof() && adicionadas < QtdOSPag2) {
    const int os = static_cast<int>(queOSPag2->FieldByName(QStringLiteral("NRO_OS")).AsInteger());
    const int item = static_cast<int>(queOSPag2->FieldByName(QStringLiteral("NRO_ITEM")).AsInteger());
    if (!(os == numOs && item == numItem) && AdicionaOSPagina2(os)) ++adicionadas;
    queOSPag2->Next();
  }
  Dados_Pagina2->SortOnFields(QStringLiteral("NRO_OS;DATA_PREVISAO;VLRUNIT"), true, true);
  Dados_Pagina2->First();
}

bool TdmFreeReport::AdicionaOSPagina2(int numOs) {
  queTGFITE->Close();
  queTGFITE->ParamByName(QStringLiteral("NUMOS")).SetAsInteger(numOs);
  queTGFITE->Open();
  QStringList produtos;
  QHash<qint64, double> maiorPreco;
  for (queTGFITE->First(); !queTGFITE->Eof(); queTGFITE->Next()) {
    const qint64 p = queTGFITE->FieldByName(QStringLiteral("CODPROD")).AsInteger();
    produtos << QString::number(p);
    if (!maiorPreco.contains(p)) maiorPreco[p] = queTGFITE->FieldByName(QStringLiteral("VLRUNIT")).AsFloat();
  }
  queProdPag2->Close();
  queProdPag2->SQL = sqlProdPag2_;
  // Product codes are integers read from the database.
  const QString filtro = produtos.isEmpty() ? QStringLiteral(" AND ITE.CODPROD = -1")
                                            : QStringLiteral(" AND ITE.CODPROD IN (") + produtos.join(QLatin1Char(',')) + QLatin1Char(')');
  for (QString& l : queProdPag2->SQL) l.replace(QStringLiteral("/* FILTRO PRODUTO */"), filtro);
  queProdPag2->ParamByName(QStringLiteral("NUMOS")).SetAsInteger(numOs);
  queProdPag2->Open();

  auto copiaHistorico = [this] {
    auto& t = *Dados_Pagina2;
    auto v = [this](const char* n) -> db::Field& { return queOSPag2->FieldByName(QLatin1String(n)); };
    for (const char* n : {"NRO_OS", "NRO_ITEM", "DATA", "NOME_TECNICO", "DESCRICAO_OCORRENCIA", "CFM",
                          "GARANTIA_EM_DIAS", "GARANTIA_VOLUMES", "DATA_PREVISAO", "CLASSIFICACAO"})
      t.FieldByName(QLatin1String(n)).SetValue(v(n).Value());
    t.FieldByName(QStringLiteral("TOTAL_MECANICO")).SetAsString(v("TOTAL_MECANICO").AsString());
    t.FieldByName(QStringLiteral("TOTAL_DIGITAL")).SetAsString(v("TOTAL_DIGITAL").AsString());
    t.FieldByName(QStringLiteral("DESCRICAO_SERVICO")).SetAsString(v("DESCRICAO_SERVICO").AsString().left(50));
    t.FieldByName(QStringLiteral("SOLUCAO")).SetAsString(v("SOLUCAO").AsString().left(50));
  };
  const bool presente = Dados_Pagina2->Locate({QStringLiteral("NRO_OS")}, {numOs});
  if (!queProdPag2->IsEmpty() && !presente) {
    int n = 0;
    for (queProdPag2->First(); !queProdPag2->Eof() && n < QtdProdOSPag2; queProdPag2->Next(), ++n) {
      Dados_Pagina2->Append();
      copiaHistorico();
      const qint64 p = queProdPag2->FieldByName(QStringLiteral("CODPROD")).AsInteger();
      Dados_Pagina2->FieldByName(QStringLiteral("CODPROD")).SetValue(p);
      Dados_Pagina2->FieldByName(QStringLiteral("DESCRPROD")).SetAsString(queProdPag2->FieldByName(QStringLiteral("DESCRPROD")).AsString());
      Dados_Pagina2->FieldByName(QStringLiteral("QTDNEG")).SetValue(queProdPag2->FieldByName(QStringLiteral("QTDNEG")).AsFloat());
      Dados_Pagina2->FieldByName(QStringLiteral("VLRUNIT")).SetValue(maiorPreco.value(p));
      Dados_Pagina2->Post();
    }
    return n > 0;
  }
  Dados_Pagina2->Append();
  copiaHistorico();
  Dados_Pagina2->Post();
  return true;
}
