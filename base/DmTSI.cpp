#include "base/DmTSI.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>

#include "base/certificacao.h"
#include "base/rotinas.h"
#include "base/tsi/Cores.h"
#include "base/tsi/Enderecos.h"
#include "base/tsi/Execucao.h"
#include "base/tsi/Numeracao.h"
#include "platform/Erros.h"
#include "platform/db/Aliases.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/db/UpdateSQL.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"
#include "schema/Schema.h"

namespace {

TDmTSI* g_instance = nullptr;

// "STP_SET_CODUSULOGADO": records the current user in the database session,
// where triggers and views read it with CODUSULOGADO().
const bool g_rotinaUsuario = [] {
  db::RegisterRoutine(QStringLiteral("STP_SET_CODUSULOGADO"), [](db::Connection& c, db::Params& p) {
    const QString valor = p.Count() > 0 ? QString::number(p[0].AsInteger()) : QStringLiteral("0");
    c.SetSessionValue(QStringLiteral("CODUSU"), valor);
  });
  return true;
}();

db::Query* NovaQuery(QObject* dono, db::Connection* c, const QString& nome, const QStringList& sql) {
  auto* q = new db::Query(dono, c);
  q->setObjectName(nome);
  q->SQL = sql;
  return q;
}

}  // namespace

TDmTSI& DmTSI() {
  if (!g_instance) throw Exception(QStringLiteral("Módulo de dados central não criado."));
  return *g_instance;
}
bool DmTSIExiste() { return g_instance != nullptr; }

TDmTSI::TDmTSI(QObject* parent) : QObject(parent) {
  (void)g_rotinaUsuario;
  setObjectName(QStringLiteral("DmTSI"));
  g_instance = this;
  db::Connection::SetDefault(&dba);
  DmTSICreate();
}

TDmTSI::~TDmTSI() {
  DmTSIDestroy();
  if (db::Connection::Default() == &dba) db::Connection::SetDefault(nullptr);
  if (g_instance == this) g_instance = nullptr;
}

// ---- create and destroy -------------------------------------------------------

namespace {
// The date-text names every date text of the program uses, whatever the
// machine's language.
void AjustaNomesDatas() {
  os::FormatSettings& r = os::Regional();
  r.ShortMonthNames = QStringList{"Jan", "Fev", "Mar", "Abr", "Mai", "Jun", "Jul", "Ago", "Set", "Out", "Nov", "Dez"};
  r.LongMonthNames = QStringList{"Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho",
                                 "Julho", "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"};
  r.ShortDayNames = QStringList{"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sab"};
  r.LongDayNames = QStringList{"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
}
}  // namespace

void TDmTSI::DmTSICreate() {
  AjustaNomesDatas();
  CodUsuSmallint = CodCidSmallint = CodBaiSmallint = CodLocalSmallint = CodContatoSmallint = NuTabSmallint =
      RamalSmallint = true;
  CriaDataSetsServico();
  numeracao_ = std::make_unique<tsi::TNumeracao>(*this);
  ServerDataHora->SQL.clear();
  NomeSuporte = QStringLiteral("Tovrela");
  dba.Close();
  enderecos_ = std::make_unique<tsi::TEnderecos>(*this);
  CriaDataSetsListas();
  cores_ = std::make_unique<tsi::TCores>(*this);
  AcessoReceitas = AcessoDespesas = AcessoVendas = AcessoCompras = AcessoClientes = AcessoFornecedores = true;
  GerenteCentral = GerenteWMS = GerenteFinanceiro = GerenteArmazens = PesagemManual = EditaValidade = true;
  TransfereEtapas = GerenteProducao = true;
  AlteraNotaConfirmada = RecalculaFrete = false;
  QCoreApplication::processEvents();
  ListaAcessos.clear();
  CodUsuLogado = 0;
  // Edit mask of date fields from the short date format: every character
  // but the date separator becomes "9" ("!99/99/9999;1;_").
  QString hoje = os::DateToStr(os::Date());
  const QChar sep = os::Regional().DateSeparator;
  for (QChar& ch : hoje)
    if (ch != sep) ch = QLatin1Char('9');
  MascaraData = (QStringLiteral("!") + hoje.trimmed() + QStringLiteral(";1;_")).left(15);
  ControleNumeracao = std::make_unique<TControleNumeracaoUsuario>(*this);
  execucao_ = std::make_unique<tsi::TExecucao>(*this);
  TimerFinalizaApp = new QTimer(this);
  TimerFinalizaApp->setObjectName(QStringLiteral("TimerFinalizaApp"));
  TimerFinalizaApp->setSingleShot(true);
  connect(TimerFinalizaApp, &QTimer::timeout, this, &TDmTSI::TimerFinalizaAppIdle);
  InstalaFiltroOcioso();
  // No Windows version applies here; the flag keeps its meaning (Vista) and
  // stays false.
  WindowsVista = false;
}

void TDmTSI::DmTSIDestroy() {
  ListaAcessos.clear();
  if (queTSILOGREL) queTSILOGREL->Close();
  ControleNumeracao.reset();
}

void TDmTSI::CriaDataSetsServico() {
  db::Connection* c = &dba;
  queUsuario = NovaQuery(this, c, QStringLiteral("queUsuario"),
                         {QStringLiteral("SELECT *"), QStringLiteral("FROM TSIUSU"), QStringLiteral("WHERE CODUSU = :CODUSU")});
  queTSIPAR = NovaQuery(this, c, QStringLiteral("queTSIPAR"),
                        {QStringLiteral("SELECT *"), QStringLiteral("FROM TSIPAR"), QStringLiteral("WHERE CHAVE = :Chave"),
                         QStringLiteral("AND (CODUSU = :CODUSU OR CODUSU = 0)"), QStringLiteral("ORDER BY CODUSU DESC")});
  // A row appended through it belongs to the key and user it was opened for.
  queTSIPAR->RequestLive = true;
  queTSIPAR->OnNewRecord = [this](db::DataSet& ds) { queTSIPARNewRecord(ds); };
  updTSICONF = new db::UpdateSQL(this);
  updTSICONF->setObjectName(QStringLiteral("updTSICONF"));
  updTSICONF->InsertSQL = {QStringLiteral("insert into TSICONF"), QStringLiteral("  (CODUSU, FORM, CONF)"),
                           QStringLiteral("values"), QStringLiteral("  (:CODUSU, :FORM, :CONF)")};
  updTSICONF->ModifySQL = {QStringLiteral("update TSICONF"), QStringLiteral("set"), QStringLiteral("  CODUSU = :CODUSU,"),
                           QStringLiteral("  FORM = :FORM,"), QStringLiteral("  CONF = :CONF"), QStringLiteral("where"),
                           QStringLiteral("  CODUSU = :OLD_CODUSU and"), QStringLiteral("  FORM = :OLD_FORM")};
  updTSICONF->DeleteSQL = {QStringLiteral("delete from TSICONF"), QStringLiteral("where"),
                           QStringLiteral("  CODUSU = :OLD_CODUSU and"), QStringLiteral("  FORM = :OLD_FORM")};
  queTSICONF = NovaQuery(this, c, QStringLiteral("queTSICONF"),
                         {QStringLiteral("SELECT"), QStringLiteral("   CODUSU, FORM, CONF"), QStringLiteral("FROM"),
                          QStringLiteral("  TSICONF"), QStringLiteral("WHERE CODUSU =  :CODUSU"),
                          QStringLiteral("AND FORM = :FORM")});
  queTSICONF->UpdateObject = updTSICONF;
  queTSICONF->OnNewRecord = [this](db::DataSet& ds) { ds.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(CodUsuLogado); };
  ServerDataHora = NovaQuery(this, c, QStringLiteral("ServerDataHora"), {});
  queTSILAC = NovaQuery(this, c, QStringLiteral("queTSILAC"),
                        {QStringLiteral("SELECT *"), QStringLiteral("FROM TSILAC"), QStringLiteral("WHERE IP = '1'"),
                         QStringLiteral("AND IP = '2'")});
  queTSILAC->RequestLive = true;
  queTSILOGREL = NovaQuery(this, c, QStringLiteral("queTSILOGREL"),
                           {QStringLiteral("SELECT"), QStringLiteral("  NUREL"), QStringLiteral(" ,CLASSNAME"),
                            QStringLiteral(" ,DTALTER"), QStringLiteral(" ,CODUSU"), QStringLiteral(" ,TIPO"),
                            QStringLiteral(" ,CONSULTA"), QStringLiteral(" ,IMPRESSORA"), QStringLiteral("FROM "),
                            QStringLiteral("  TSILRE"), QStringLiteral("WHERE NUREL = 1"), QStringLiteral("AND NUREL = 0")});
  queTSILOGREL->RequestLive = true;
  queDiversos = NovaQuery(this, c, QStringLiteral("queDiversos"), {});
}

// ---- connection -----------------------------------------------------------------

void TDmTSI::Conecta(const db::ConnectionParams& params) {
  dba.Close();
  dba.Open(params);
  schema::UpdateDataModel(dba);
  // The kind flags name the database kinds other programs of the ERP run on;
  // ours (SQLite, PostgreSQL) are none of them, and the engine in use is
  // dba.GetEngine().
  BancoOracle = BancoAnywhere = BancoInterbase = BancoSQLServer = false;
  dbaAfterConnect();
}

void TDmTSI::ConectaAlias(const QString& alias, const QString& senha) {
  db::ConnectionParams p = db::AliasParams(alias);
  p.password = senha;
  Conecta(p);
}

int TDmTSI::ExecutaSQL(const QString& sql) {
  int linhas = -1;
  Ignora("TDmTSI::ExecutaSQL", "the caller reads -1 as the failure of the statement",
         [&] { linhas = dba.ExecSQL(sql); });
  return linhas;
}

// ---- current user -----------------------------------------------------------------

void TDmTSI::SetaUsuarioLogado(int codUsu) {
  CodUsuLogado = codUsu;
  queUsuario->Close();
  queUsuario->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
  queUsuario->Open();
  auto texto = [&](const char* campo) {
    db::Field* f = queUsuario->FindField(QString::fromLatin1(campo));
    return f ? f->AsString() : QString();
  };
  NomeUsuLogado = texto("NOMEUSU");
  const QString email = texto("EMAIL");
  EmailUsuLogado = email.contains(QLatin1Char('@')) ? email : QString();
  const QString letras = texto("CONTACESSO");
  auto tem = [&](QChar l) { return letras.contains(l); };
  const bool zero = codUsu == 0;
  AcessoReceitas = !tem(QLatin1Char('R'));
  AcessoDespesas = !tem(QLatin1Char('D'));
  AcessoVendas = !tem(QLatin1Char('V'));
  AcessoCompras = !tem(QLatin1Char('O'));
  AcessoClientes = !tem(QLatin1Char('L'));
  AcessoFornecedores = !tem(QLatin1Char('N'));
  AlteraNotaConfirmada = tem(QLatin1Char('A'));
  GerenteCentral = zero || tem(QLatin1Char('E'));
  GerenteWMS = zero || tem(QLatin1Char('W'));
  GerenteFinanceiro = zero || tem(QLatin1Char('F'));
  GerenteArmazens = zero || tem(QLatin1Char('G'));
  PesagemManual = zero || GerenteArmazens || tem(QLatin1Char('P'));
  EditaValidade = zero || tem(QLatin1Char('Q'));
  RecalculaFrete = zero || tem(QLatin1Char('U'));
  TransfereEtapas = zero || tem(QLatin1Char('K'));
  GerenteProducao = zero || tem(QLatin1Char('6'));
  db::Field* grupo = queUsuario->FindField(QStringLiteral("CODGRUPO"));
  CodGrupoUsu = grupo ? static_cast<int>(grupo->AsInteger()) : 0;
  db::Field* proprio = queUsuario->FindField(QStringLiteral("VERCABPROPRIA"));
  FiltroCabPropria = (codUsu != 0 && proprio && proprio->AsString() == QLatin1String("S"))
                         ? QStringLiteral("AND CAB.CODUSUINC = ") + QString::number(codUsu)
                         : QString();
  InternoUsuLogado = texto("INTERNO");
  MensagemSemECF = QStringLiteral("Não é permitido o uso de ECF por este módulo\nPara usar o ECF utilize o módulo Vendilo");
  queUsuario->Close();
  if (JanelaPrincipal) {
    QString titulo = JanelaPrincipal->property("windowTitle").toString();
    const int p = titulo.indexOf(QLatin1String(" ("));
    if (p >= 0) titulo.truncate(p);
    JanelaPrincipal->setProperty("windowTitle", titulo + QStringLiteral(" (") + NomeUsuLogado + QLatin1Char(')'));
  }
  db::StoredProc stp(nullptr, &dba);
  stp.setObjectName(QStringLiteral("stpSetCodUsuLog"));
  stp.StoredProcName = QStringLiteral("STP_SET_CODUSULOGADO");
  stp.Params.CreateParam(QStringLiteral("P_CODUSU"), db::FieldType::Integer).SetAsInteger(CodUsuLogado);
  stp.ExecProc();
}

// ---- transactions and server time ------------------------------------------------------

void TDmTSI::Commit() {
  if (dba.InTransaction()) dba.Commit();
  CommitExplicito();
}

void TDmTSI::CommitExplicito() {
  if (!BancoOracle) return;
  ExecutaSQL(QStringLiteral("COMMIT"));
}

void TDmTSI::Rollback() {
  Ignora("TDmTSI::Rollback", "undoing is the last step of a failure: the failure itself is what the caller reports",
         [this] {
           if (dba.InTransaction()) dba.Rollback();
         });
  if (BancoOracle) ExecutaSQL(QStringLiteral("ROLLBACK"));
}

TDateTime TDmTSI::DataHoraServidor() {
  ServerDataHora->Close();
  if (ServerDataHora->SQL.isEmpty()) {
    if (BancoOracle) ServerDataHora->SQL << QStringLiteral("SELECT SysDate AS DATAHORA FROM DUAL");
    else if (BancoInterbase) ServerDataHora->SQL << QStringLiteral("SELECT cast('now' as DATE) AS DATAHORA FROM RDB$DATABASE");
    else ServerDataHora->SQL << dba.GetDialect().ServerDateTimeSql();
  }
  ServerDataHora->Open();
  const TDateTime valor = ServerDataHora->FieldByName(QStringLiteral("DATAHORA")).AsDateTime();
  ServerDataHora->Close();
  // Whole seconds: the fraction of a second is dropped, never rounded up.
  const double dia = std::floor(valor);
  const double segundos = std::floor((valor - dia) * 86400.0 + 1e-6);
  return dia + segundos / 86400.0;
}

TDateTime TDmTSI::DataServidor() { return std::floor(DataHoraServidor()); }

// ---- parameters by key ---------------------------------------------------------------

QVariant TDmTSI::ParamGeral(const QString& chave, const QString& coluna) {
  db::Query q(nullptr, &dba);
  q.setObjectName(QStringLiteral("queParametro"));
  q.SQL << QStringLiteral("SELECT ") + coluna << QStringLiteral("FROM TSIPAR") << QStringLiteral("WHERE CHAVE  = :CHAVE")
        << QStringLiteral("AND CODUSU = 0");
  q.ParamByName(QStringLiteral("CHAVE")).SetAsString(chave);
  q.Open();
  if (q.IsEmpty()) return QVariant();
  if (coluna.contains(QLatin1Char(','))) return QVariant(QStringList{q.Fields(0).AsString(), q.Fields(1).AsString()});
  return q.Fields(0).Value();
}

QVariant TDmTSI::ParamUsuario(const QString& chave, const QString& coluna) {
  queTSIPAR->Close();
  queTSIPAR->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(CodUsuLogado);
  queTSIPAR->ParamByName(QStringLiteral("Chave")).SetAsString(chave);
  queTSIPAR->Open();
  QVariant v;
  if (!queTSIPAR->IsEmpty()) v = queTSIPAR->FieldByName(coluna).Value();
  queTSIPAR->Close();
  return v;
}

QString TDmTSI::ParamLogico(const QString& chave) { return ParamGeral(chave, QStringLiteral("LOGICO")).toString(); }
qint64 TDmTSI::ParamInteiro(const QString& chave) { return ParamGeral(chave, QStringLiteral("INTEIRO")).toLongLong(); }
double TDmTSI::ParamDecimal(const QString& chave) { return ParamGeral(chave, QStringLiteral("NUMDEC")).toDouble(); }
QString TDmTSI::ParamTexto(const QString& chave) { return ParamGeral(chave, QStringLiteral("TEXTO")).toString(); }

QString TDmTSI::ParamLista(const QString& chave) {
  try {
    const QVariant v = ParamGeral(chave, QStringLiteral("TEXTO, INTEIRO"));
    if (!v.isValid()) return QString();
    const QStringList par = v.toStringList();
    QString texto = par.value(0);
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList linhas = texto.split(QLatin1Char('\n'));
    if (texto.endsWith(QLatin1Char('\n'))) linhas.removeLast();
    // A null INTEIRO reads as 0: the first option.
    const QString inteiro = par.value(1).trimmed();
    bool ok = inteiro.isEmpty();
    const int indice = ok ? 0 : inteiro.toInt(&ok);
    if (!ok || indice < 0 || indice >= linhas.size()) return QString();
    return linhas[indice];
  } catch (const Exception& e) {
    RegistraIgnorado("TDmTSI::ParamLista", "an unreadable option list reads as no option chosen", MensagemDe(e));
    return QString();
  }
}

void TDmTSI::queTSIPARNewRecord(db::DataSet& ds) {
  ds.FieldByName(QStringLiteral("CHAVE")).SetAsString(queTSIPAR->ParamByName(QStringLiteral("Chave")).AsString());
  ds.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(queTSIPAR->ParamByName(QStringLiteral("CODUSU")).AsInteger());
}

QString TDmTSI::ParamLogicoUsuario(const QString& chave) { return ParamUsuario(chave, QStringLiteral("LOGICO")).toString(); }
QString TDmTSI::ParamTextoUsuario(const QString& chave) { return ParamUsuario(chave, QStringLiteral("TEXTO")).toString(); }

// ---- per-user form settings ---------------------------------------------------------------

QString TDmTSI::ChaveFormulario(const QString& form) { return form.trimmed().toUpper().left(20); }

namespace {
// The text of a list as the settings store it: every line followed by CR LF.
QString TextoDaLista(const QStringList& lista) {
  QString t;
  for (const QString& l : lista) t += l + QStringLiteral("\r\n");
  return t;
}
}  // namespace

void TDmTSI::CarregarConfiguracao(int codUsu, const QString& form, QStringList& lista) {
  queTSICONF->Close();
  queTSICONF->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
  queTSICONF->ParamByName(QStringLiteral("FORM")).SetAsString(ChaveFormulario(form));
  queTSICONF->Open();
  lista.clear();
  if (!queTSICONF->IsEmpty()) {
    QString texto = queTSICONF->FieldByName(QStringLiteral("CONF")).AsString();
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!texto.isEmpty()) {
      lista = texto.split(QLatin1Char('\n'));
      if (texto.endsWith(QLatin1Char('\n'))) lista.removeLast();
    }
  }
  queTSICONF->Close();
}

void TDmTSI::SalvarConfiguracao(int codUsu, const QString& form, const QStringList& lista) {
  const QString chave = ChaveFormulario(form);
  const QString texto = TextoDaLista(lista);
  queTSICONF->Close();
  queTSICONF->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
  queTSICONF->ParamByName(QStringLiteral("FORM")).SetAsString(chave);
  queTSICONF->Open();
  queTSICONF->First();
  if (queTSICONF->IsEmpty()) {
    queTSICONF->Append();
    queTSICONF->FieldByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
    queTSICONF->FieldByName(QStringLiteral("FORM")).SetAsString(chave);
    queTSICONF->FieldByName(QStringLiteral("CONF")).SetAsString(texto);
    queTSICONF->Post();
  } else if (queTSICONF->FieldByName(QStringLiteral("CONF")).AsString() != texto) {
    queTSICONF->Edit();
    queTSICONF->FieldByName(QStringLiteral("CONF")).SetAsString(texto);
    queTSICONF->Post();
  }
  queTSICONF->Close();
}

// ---- access log and rights ------------------------------------------------------------------

void TDmTSI::GravaLogAcesso(const QString& modulo) {
  QString texto;
  const int traco = modulo.indexOf(QLatin1Char('-'));
  if (traco >= 0 && modulo.left(3) != QLatin1String("VEX") && modulo.left(3) != QLatin1String("Pel"))
    texto = modulo.mid(traco + 1).trimmed() + QLatin1Char('-') + modulo.left(traco).trimmed();
  const TDateTime agora = DataHoraServidor();
  try {
    // A duplicate key undoes only this row, never the caller's transaction.
    dba.Guarded([&] {
      queTSILAC->Open();
      queTSILAC->Append();
      queTSILAC->FieldByName(QStringLiteral("USUARIO")).SetAsString(NomeUsuLogado);
      queTSILAC->FieldByName(QStringLiteral("HOSTNAME")).SetAsString(HostName);
      queTSILAC->FieldByName(QStringLiteral("IP")).SetAsString(IP);
      queTSILAC->FieldByName(QStringLiteral("MODULO")).SetAsString(texto);
      queTSILAC->FieldByName(QStringLiteral("CODPROD")).SetAsInteger(0);
      queTSILAC->FieldByName(QStringLiteral("SID")).SetAsInteger(SID);
      queTSILAC->FieldByName(QStringLiteral("TERMINAL")).SetAsString(Terminal);
      queTSILAC->FieldByName(QStringLiteral("DHACESSO")).SetAsDateTime(agora);
      queTSILAC->Post();
      queTSILAC->Close();
    });
  } catch (const db::EKeyViolation& e) {
    RegistraIgnorado("TDmTSI::GravaLogAcesso", "an access already logged at the same moment needs no second row",
                     MensagemDe(e));
    queTSILAC->Cancel();
    queTSILAC->Close();
  } catch (...) {
    queTSILAC->Cancel();
    queTSILAC->Close();
    throw;
  }
}

void TDmTSI::PegaAcessoForm(const QString& classe, bool& podeIncluir, bool& podeAlterar, bool& podeExcluir,
                            bool& podeProp, bool& podeEspeciais) {
  const QString nome = classe.toUpper();
  if (CodUsuLogado != 0) {
    QString flags = QStringLiteral("000000");
    const QString prefixo = nome + QLatin1Char('=');
    for (const QString& linha : ListaAcessos) {
      if (linha.toUpper().startsWith(prefixo)) {
        // Places the stored text lacks count as granted (other programs
        // write these rows this way).
        flags = linha.mid(prefixo.size());
        flags = PreencheDireita(flags, 6, QLatin1Char('1'));
        break;
      }
    }
    podeIncluir = flags[0] == QLatin1Char('1');
    podeAlterar = flags[1] == QLatin1Char('1');
    podeExcluir = flags[2] == QLatin1Char('1');
    podeProp = flags[4] == QLatin1Char('1');
    podeEspeciais = flags[5] == QLatin1Char('1');
  } else {
    podeIncluir = podeAlterar = podeExcluir = podeProp = podeEspeciais = true;
  }
  if (nome == QLatin1String("TFRMCONCMBAN") || nome == QLatin1String("TFRMFORMACAOCARGA")) {
    podeIncluir = false;
    podeExcluir = false;
  }
}

void TDmTSI::GravaLogRelatorio(int nuRel, const QString& className, const QString& tipo, const QString& consulta,
                               const QString& impressora) {
  try {
    const TDateTime agora = DataHoraServidor();
    dba.Guarded([&] {
      queTSILOGREL->Open();
      queTSILOGREL->Append();
      queTSILOGREL->FieldByName(QStringLiteral("NUREL")).SetAsInteger(nuRel);
      queTSILOGREL->FieldByName(QStringLiteral("CLASSNAME")).SetAsString(className);
      queTSILOGREL->FieldByName(QStringLiteral("CODUSU")).SetAsInteger(CodUsuLogado);
      queTSILOGREL->FieldByName(QStringLiteral("TIPO")).SetAsString(tipo);
      queTSILOGREL->FieldByName(QStringLiteral("CONSULTA")).SetAsString(consulta.left(4000));
      queTSILOGREL->FieldByName(QStringLiteral("IMPRESSORA")).SetAsString(impressora);
      queTSILOGREL->FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(agora);
      queTSILOGREL->Post();
    });
  } catch (...) {
    RegistraIgnorado("TDmTSI::GravaLogRelatorio", "report logging never fails the report", MensagemDaAtual());
    if (queTSILOGREL->State() == db::DataSetState::Insert) queTSILOGREL->Cancel();
  }
}

// ---- after connect ------------------------------------------------------------------------

void TDmTSI::dbaAfterConnect() { ProvaColunas(*this); }

// ---- code numbering (the numbering service) ----------------------------------------------

qint64 TDmTSI::PegaCodigo(const QString& tabela, const QString& campo, int empresa, int tpDigito) {
  return numeracao_->PegaCodigo(tabela, campo, empresa, tpDigito);
}
bool TDmTSI::NumeracaoAutomatica(const QString& tabela, int empresa) {
  return numeracao_->NumeracaoAutomatica(tabela, empresa);
}
qint64 TDmTSI::CodigoComDigito(qint64 base, int inicio) { return tsi::TNumeracao::CodigoComDigito(base, inicio); }
QString TDmTSI::MensagemSemCodigoNovo() { return ::MensagemSemCodigoNovo(); }

// ---- address registers (the address service) -----------------------------------------------

void TDmTSI::AbreEndereco(db::Query& dataSet, const QString& codigo) { enderecos_->AbreEndereco(dataSet, codigo); }
void TDmTSI::PreparaQueriesEndereco() { enderecos_->PreparaQueriesEndereco(); }
void TDmTSI::AjustaEdicaoEnderecos() { enderecos_->AjustaEdicaoEnderecos(); }
bool TDmTSI::BairroNotInList(db::Field& campoCombo, const QString& texto) {
  return enderecos_->BairroNotInList(campoCombo, texto);
}
bool TDmTSI::CidadeNotInList(db::Field& campoCombo, const QString& texto) {
  return enderecos_->CidadeNotInList(campoCombo, texto);
}
int TDmTSI::UFEmpresa(int codEmp) { return enderecos_->UFEmpresa(codEmp); }

// ---- run-time services ----------------------------------------------------------------------

void TDmTSI::InstalaFiltroOcioso() { execucao_->InstalaFiltroOcioso(); }
void TDmTSI::TimerFinalizaAppIdle() { execucao_->TimerFinalizaAppIdle(); }
QString TDmTSI::VersaoWindows() { return execucao_->VersaoWindows(); }
QString TDmTSI::DiretorioTemporario() { return execucao_->DiretorioTemporario(); }
void TDmTSI::AplicaCores(QWidget* controle) { cores_->AplicaCores(controle); }
