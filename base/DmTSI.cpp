/*
 * Keeps the program's main database connection, the logged user's rights and the settings read
 * from the database in one object, reached through DmTSI(). The constructor builds the service
 * objects while disconnected; Conecta then opens the database, updates its model and loads the
 * settings, and SetaUsuarioLogado loads a user's rights and tells the database session who is
 * working. That order matters, since each step reads what the one before prepared. Connection,
 * user, restriction, transaction and settings logic is written out here, while the long run of
 * short methods after it passes calls on to the services, which hold a reference back to this
 * object.
 */
#include "base/DmTSI.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

#include "base/certificacao.h"
#include "base/hierarquia.h"
#include "base/tsi/Acessos.h"
#include "base/tsi/Caixa.h"
#include "base/tsi/Certificacao.h"
#include "base/tsi/Consultas.h"
#include "base/tsi/Cores.h"
#include "base/tsi/Enderecos.h"
#include "base/tsi/Execucao.h"
#include "base/tsi/Listas.h"
#include "base/tsi/NFe.h"
#include "base/tsi/Numeracao.h"
#include "base/tsi/Parametros.h"
#include "base/tsi/Regras.h"
#include "platform/Erros.h"
#include "platform/db/Errors.h"
#include "platform/db/Aliases.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"
#include "schema/Schema.h"

// The use of a user's note restriction (who narrowed which list).
Q_LOGGING_CATEGORY(lcRestricaoNotas, "datavarro.restricaonotas", QtInfoMsg)

namespace {

// Points at the live module without owning it. The constructor sets it and the destructor clears
// it, so DmTSI() has something to return only between the two.
TDmTSI* g_instance = nullptr;

// "STP_SET_CODUSULOGADO": records the current user in the database session,
// where triggers and views read it with CODUSULOGADO().
const bool g_rotinaUsuario = [] {
  // The registration happens while the program's static objects are initialised, so the routine is
  // known before SetaUsuarioLogado runs it by name. The body works on the connection it is handed,
  // not on the module's own.
  db::RegisterRoutine(QStringLiteral("STP_SET_CODUSULOGADO"), [](db::Connection& c, db::Params& p) {
    // A call without parameters records "0", the same text as user 0.
    const QString valor = p.Count() > 0 ? QString::number(p[0].AsInteger()) : QStringLiteral("0");
    // Stored as a value of the session, which is why GravaAutonoma has to copy the session values
    // to its second connection: without that, what is written there would not carry the user.
    c.SetSessionValue(QStringLiteral("CODUSU"), valor);
  });
  // The returned value means nothing; it only gives the static constant an initialiser, so that
  // the registration runs.
  return true;
}();

// The statement comes as a list of lines, one entry per line of the SQL property. The name is set
// so that the dataset can be found among the module's objects.
db::Query* NovaQuery(QObject* dono, db::Connection* c, const QString& nome, const QStringList& sql) {
  auto* q = new db::Query(dono, c);
  q->setObjectName(nome);
  q->SQL = sql;
  return q;
}

}  // namespace

// Throws instead of handing out a null reference. Code that may run before the module is created
// or after it is destroyed asks DmTSIExiste() first.
TDmTSI& DmTSI() {
  if (!g_instance) throw Exception(QStringLiteral("Módulo de dados central não criado."));
  return *g_instance;
}
bool DmTSIExiste() { return g_instance != nullptr; }

// The global pointer and the default connection are set before DmTSICreate, so code that runs
// during the creation can already reach both. The cast to void only marks the registration
// constant as used.
TDmTSI::TDmTSI(QObject* parent) : QObject(parent) {
  (void)g_rotinaUsuario;
  setObjectName(QStringLiteral("DmTSI"));
  g_instance = this;
  db::Connection::SetDefault(&dba);
  DmTSICreate();
}

// The module's own cleanup runs first, while dba still exists. The default connection and the
// global pointer are cleared only if they still refer to this object, so a module created later
// keeps its own registration. Leaving dba as the default would keep a pointer to a destroyed
// member.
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
  // Taken by reference: the assignments below change the regional settings shared by the program,
  // not a copy.
  os::FormatSettings& r = os::Regional();
  r.ShortMonthNames = QStringList{"Jan", "Fev", "Mar", "Abr", "Mai", "Jun", "Jul", "Ago", "Set", "Out", "Nov", "Dez"};
  r.LongMonthNames = QStringList{"Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho",
                                 "Julho", "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"};
  // The lists of days start on Sunday and those of months on January; code that looks a name up by
  // its position relies on this order.
  r.ShortDayNames = QStringList{"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sab"};
  r.LongDayNames = QStringList{"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
}
}  // namespace

// Puts the module in its disconnected start state. Each service takes *this while the module is
// still being filled, so a service's constructor may rely only on what was set on the lines above
// it. No call may be passed on to a service before its line here has run.
void TDmTSI::DmTSICreate() {
  AjustaNomesDatas();
  CodUsuSmallint = CodCidSmallint = CodBaiSmallint = CodLocalSmallint = CodContatoSmallint = NuTabSmallint =
      RamalSmallint = true;
  CriaDataSetsServico();
  // The server-time dataset starts without SQL: the first read chooses the
  // statement for the database kind.
  parametros_ = std::make_unique<tsi::TParametros>(*this);
  certificacao_ = std::make_unique<tsi::TCertificacao>(*this);
  acessos_ = std::make_unique<tsi::TAcessos>(*this);
  numeracao_ = std::make_unique<tsi::TNumeracao>(*this);
  NomeSuporte = QStringLiteral("Tovrela");
  // The module starts disconnected, whatever state the connection was in; Conecta opens it.
  dba.Close();
  enderecos_ = std::make_unique<tsi::TEnderecos>(*this);
  listas_ = std::make_unique<tsi::TListas>(*this);
  nfe_ = std::make_unique<tsi::TNFe>(*this);
  cores_ = std::make_unique<tsi::TCores>(*this);
  caixa_ = std::make_unique<tsi::TCaixa>(*this);
  regras_ = std::make_unique<tsi::TRegras>(*this);
  consultas_ = std::make_unique<tsi::TConsultas>(*this);
  // Start values for the time before a login. SetaUsuarioLogado overwrites each of these rights
  // from the user's record, so a right added here needs its line there as well.
  AcessoReceitas = AcessoDespesas = AcessoVendas = AcessoCompras = AcessoClientes = AcessoFornecedores = true;
  GerenteCentral = GerenteWMS = GerenteFinanceiro = GerenteArmazens = PesagemManual = EditaValidade = true;
  TransfereEtapas = GerenteProducao = PodeCancelarNotas = true;
  AlteraNotaConfirmada = RecalculaFrete = false;
  // Lets waiting events run in the middle of the creation. Handlers called from here find the main
  // services built, but not yet the numbering control, the run-time service or the closing timer,
  // which are created further down.
  QCoreApplication::processEvents();
  ListaAcessos.clear();
  CodUsuLogado = 0;
  // Edit mask of date fields from the short date format: every character
  // but the date separator becomes "9" ("!99/99/9999;1;_").
  QString hoje = os::DateToStr(os::Date());
  // The separator comes from the same regional settings that formatted the date, so the two agree
  // whatever character is configured.
  const QChar sep = os::Regional().DateSeparator;
  for (QChar& ch : hoje)
    if (ch != sep) ch = QLatin1Char('9');
  // With a ten-character date, "25/12/2024" turns into "!99/99/9999;1;_", which is exactly 15
  // characters, so nothing is cut. A short format with a two-digit year gives "!99/99/99;1;_", 13
  // characters. The limit of 15 acts only on longer formats.
  MascaraData = (QStringLiteral("!") + hoje.trimmed() + QStringLiteral(";1;_")).left(15);
  ControleNumeracao = std::make_unique<TControleNumeracaoUsuario>(*this);
  execucao_ = std::make_unique<tsi::TExecucao>(*this);
  // Only prepared here, not started. Being single-shot, it calls TimerFinalizaAppIdle once for
  // each start, and as a child of the module it is deleted with it.
  TimerFinalizaApp = new QTimer(this);
  TimerFinalizaApp->setObjectName(QStringLiteral("TimerFinalizaApp"));
  TimerFinalizaApp->setSingleShot(true);
  connect(TimerFinalizaApp, &QTimer::timeout, this, &TDmTSI::TimerFinalizaAppIdle);
  // Passes through execucao_, so it has to come after that service is created.
  InstalaFiltroOcioso();
  // No Windows version applies here; the flag keeps its meaning (Vista) and
  // stays false.
  WindowsVista = false;
}

// Releases the numbering control explicitly, ahead of the other members, while the connection and
// the services it may refer to are still there. The services themselves go with the module's
// members.
void TDmTSI::DmTSIDestroy() {
  ListaAcessos.clear();
  ControleNumeracao.reset();
}

// Creates the user dataset closed, with its parameter still unbound; SetaUsuarioLogado binds
// CODUSU and opens it. Because it selects every column, the reader looks each field up by name and
// copes with one the table doesn't have.
void TDmTSI::CriaDataSetsServico() {
  db::Connection* c = &dba;
  queUsuario = NovaQuery(this, c, QStringLiteral("queUsuario"),
                         {QStringLiteral("SELECT *"), QStringLiteral("FROM TSIUSU"), QStringLiteral("WHERE CODUSU = :CODUSU")});
}

// ---- connection -----------------------------------------------------------------

void TDmTSI::Conecta(const db::ConnectionParams& params) {
  // The second connection of GravaAutonoma belongs to the previous database, so it is dropped
  // before the main one changes; the next autonomous write that needs it opens it again with the
  // new parameters.
  dbaAutonoma.reset();
  dba.Close();
  dba.Open(params);
  schema::UpdateDataModel(dba);
  // The kind flags name the database kinds other programs of the ERP run on;
  // ours (SQLite, PostgreSQL) are none of them, and the engine in use is
  // a property of the connection.
  BancoOracle = BancoAnywhere = BancoInterbase = BancoSQLServer = false;
  // Runs after the model update and the kind flags, so the columns are probed and the settings
  // read on the updated database. It is called on each connection, so settings of the previous
  // database don't stay behind.
  dbaAfterConnect();
}

// The password given here replaces whatever the alias parameters carry, and the rest of the alias
// is used as it stands.
void TDmTSI::ConectaAlias(const QString& alias, const QString& senha) {
  db::ConnectionParams p = db::AliasParams(alias);
  p.password = senha;
  Conecta(p);
}

// The count starts at -1 and is replaced only when the statement succeeds, so 0 means that it ran
// and touched no row, while -1 means that it failed. The cause doesn't reach the caller; code that
// needs it calls dba.ExecSQL directly.
int TDmTSI::ExecutaSQL(const QString& sql) {
  int linhas = -1;
  Ignora("TDmTSI::ExecutaSQL", "the caller reads -1 as the failure of the statement",
         [&] { linhas = dba.ExecSQL(sql); });
  return linhas;
}

// ---- current user -----------------------------------------------------------------

void TDmTSI::SetaUsuarioLogado(int codUsu) {
  // Set before anything else because the steps below depend on it: the user's parameters are read
  // for the logged user, and the stored routine at the end sends this value to the session. The
  // connection must already be open, since the user's row is read from it.
  CodUsuLogado = codUsu;
  PodeExportarImprimir = true;
  AceitaLimiteLinhas = true;
  // Closed first so that the new parameter takes effect: a dataset left open would still hold the
  // previous user's row.
  queUsuario->Close();
  queUsuario->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
  queUsuario->Open();
  // A column the table doesn't have reads as empty text. For the access letters this means the
  // same as a user with no letter set.
  auto texto = [&](const char* campo) {
    db::Field* f = queUsuario->FindField(QString::fromLatin1(campo));
    return f ? f->AsString() : QString();
  };
  NomeUsuLogado = texto("NOMEUSU");
  const QString email = texto("EMAIL");
  // A text without "@" is no address and counts as none, so code that sends mail only has to test
  // for empty.
  EmailUsuLogado = email.contains(QLatin1Char('@')) ? email : QString();
  // One letter per right, in two senses. R, D, V, O, L, N and C take a right away when present;
  // the others used below grant one. With "RF" the user loses AcessoReceitas and gains
  // GerenteFinanceiro, and AcessoVendas stays on since "V" is absent. The comparison is
  // case-sensitive, so "r" has no effect.
  const QString letras = texto("CONTACESSO");
  auto tem = [&](QChar l) { return letras.contains(l); };
  // User 0 receives the granted rights below without their letters, except AlteraNotaConfirmada,
  // which asks for "A" from everyone. The letters that take access away apply to user 0 too.
  const bool zero = codUsu == 0;
  AcessoReceitas = !tem(QLatin1Char('R'));
  AcessoDespesas = !tem(QLatin1Char('D'));
  AcessoVendas = !tem(QLatin1Char('V'));
  AcessoCompras = !tem(QLatin1Char('O'));
  AcessoClientes = !tem(QLatin1Char('L'));
  AcessoFornecedores = !tem(QLatin1Char('N'));
  AlteraNotaConfirmada = tem(QLatin1Char('A'));
  PodeCancelarNotas = !tem(QLatin1Char('C'));
  GerenteCentral = zero || tem(QLatin1Char('E'));
  GerenteWMS = zero || tem(QLatin1Char('W'));
  GerenteFinanceiro = zero || tem(QLatin1Char('F'));
  GerenteArmazens = zero || tem(QLatin1Char('G'));
  // Has to follow the line of GerenteArmazens, whose new value it reads: the letter "G" grants
  // manual weighing as well, with no need for "P".
  PesagemManual = zero || GerenteArmazens || tem(QLatin1Char('P'));
  EditaValidade = zero || tem(QLatin1Char('Q'));
  RecalculaFrete = zero || tem(QLatin1Char('U'));
  TransfereEtapas = zero || tem(QLatin1Char('K'));
  GerenteProducao = zero || tem(QLatin1Char('6'));
  db::Field* grupo = queUsuario->FindField(QStringLiteral("CODGRUPO"));
  // A table without the column gives group 0.
  CodGrupoUsu = grupo ? static_cast<int>(grupo->AsInteger()) : 0;
  db::Field* proprio = queUsuario->FindField(QStringLiteral("VERCABPROPRIA"));
  // A piece of SQL to append to a WHERE that is already open, in a statement that names the note
  // header CAB. User 12 with VERCABPROPRIA "S" gets "AND CAB.CODUSUINC = 12"; user 0, or a user
  // with another value, gets an empty text, which narrows nothing.
  FiltroCabPropria = (codUsu != 0 && proprio && proprio->AsString() == QLatin1String("S"))
                         ? QStringLiteral("AND CAB.CODUSUINC = ") + QString::number(codUsu)
                         : QString();
  InternoUsuLogado = texto("INTERNO");
  // Depends on CodUsuLogado, set at the start. An invalid restriction doesn't stop the login: its
  // error is kept and raised when a note list asks for the condition.
  CarregaRestricaoNotas();
  MensagemSemECF = QStringLiteral("Não é permitido o uso de ECF por este módulo\nPara usar o ECF utilize o módulo Vendilo");
  // The last field has been read by now; a further call to texto() belongs above this line.
  queUsuario->Close();
  if (JanelaPrincipal) {
    QString titulo = JanelaPrincipal->property("windowTitle").toString();
    // Cuts the name added by an earlier login before adding the new one, so names don't pile up:
    // "Vendas (ANA)" goes back to "Vendas" and then becomes "Vendas (RUI)".
    const int p = titulo.indexOf(QLatin1String(" ("));
    if (p >= 0) titulo.truncate(p);
    JanelaPrincipal->setProperty("windowTitle", titulo + QStringLiteral(" (") + NomeUsuLogado + QLatin1Char(')'));
  }
  // Until this call runs, triggers and views still see the session's previous user, so a write
  // made on the new user's behalf has to come after it. The object lives on the stack and needs no
  // owner.
  db::StoredProc stp(nullptr, &dba);
  stp.setObjectName(QStringLiteral("stpSetCodUsuLog"));
  stp.StoredProcName = QStringLiteral("STP_SET_CODUSULOGADO");
  stp.Params.CreateParam(QStringLiteral("P_CODUSU"), db::FieldType::Integer).SetAsInteger(CodUsuLogado);
  stp.ExecProc();
}

void TDmTSI::CarregaRestricaoNotas() {
  // Both texts are cleared before the early returns, so a user without a restriction doesn't
  // inherit the condition or the error of the one before.
  RestricaoNotas.clear();
  ErroRestricaoNotas.clear();
  if (!dba.Connected()) return;
  const QString linha = ParamTextoUsuario(QString::fromLatin1(dv::kRestricaoNotas)).trimmed();
  if (linha.isEmpty()) return;
  // The condition is prepared once, inside a statement that reads no row: a
  // line that is not a condition over the header fails here, and the lists
  // refuse to open with its error instead of running it.
  try {
    // The parentheses keep an OR inside the user's line under the "1 = 0". With "CAB.CODEMP = 1 OR
    // CAB.CODEMP = 2" and no parentheses, the second half would stand alone and read rows.
    // RestricaoNotas is assigned only after this statement succeeds.
    dba.SelectValue(QStringLiteral("SELECT 1 FROM TGFCAB CAB WHERE 1 = 0 AND (") + linha + QLatin1Char(')'), {});
    RestricaoNotas = linha;
  } catch (const std::exception& e) {
    // Kept instead of thrown, with the database's own message at the end, so the user can log in
    // and still sees the cause when opening a list.
    ErroRestricaoNotas = QStringLiteral("A restrição de notas do usuário não é válida: ") +
                         QString::fromUtf8(e.what());
  }
}

// Has three outcomes: it throws the stored error, returns empty when the user has no restriction,
// or returns the condition. The error is tested first because RestricaoNotas is empty in that case
// too, and the list would otherwise open without narrowing.
QString TDmTSI::CondicaoRestricaoNotas() {
  if (!ErroRestricaoNotas.isEmpty()) throw Exception(ErroRestricaoNotas);
  if (RestricaoNotas.isEmpty()) return {};
  qCInfo(lcRestricaoNotas, "user %d: note lists narrowed by the user's restriction", CodUsuLogado);
  // Starts with AND, so it goes after an existing WHERE condition, in a statement that names the
  // header CAB. The parentheses keep an OR in the user's line from loosening the list's other
  // conditions.
  return QStringLiteral("AND (") + RestricaoNotas + QLatin1Char(')');
}

// ---- transactions and server time ------------------------------------------------------

void TDmTSI::Commit(const db::TransactionTicket& t) {
  // The ticket's commit goes first; if it throws, the explicit COMMIT isn't sent.
  dba.Commit(t);
  CommitExplicito();
}

// Meant for a catch block: since a failure here is not passed on, the exception being handled
// still reaches the user.
void TDmTSI::Rollback(const db::TransactionTicket& t) {
  Ignora("TDmTSI::Rollback", "undoing is the last step of a failure: the failure itself is what the caller reports",
         [&] { dba.Rollback(t); });
}

// Writes rows that must last even if the caller's transaction is undone. The write happens at once
// on dba, at once on a second connection, or after the open transaction ends. Since fn may run
// after this method has returned, it must hold copies of what it uses, not references to the
// caller's locals. It must also write through the connection it receives, which isn't always dba.
void TDmTSI::GravaAutonoma(std::function<void(db::Connection&)> fn) {
  // With no transaction open there is nothing to be independent of, so the main connection is
  // enough.
  if (!dba.InTransaction()) {
    dba.InOwnTransaction([&] { fn(dba); });
    return;
  }
  // SQLite allows one writer at a time for a database, so a second connection would wait for the
  // very transaction that is calling. The write is queued instead, and the caller can't read its
  // rows back before that transaction ends.
  if (dba.GetEngine() == db::Engine::SQLite) {
    dba.RunAfterTransaction([this, fn = std::move(fn)] { dba.InOwnTransaction([&] { fn(dba); }); });
    return;
  }
  // The second connection is kept between calls and opened again only when it was lost or when
  // database, host, user or schema differ from the main one.
  if (!dbaAutonoma || !dbaAutonoma->Connected() || dbaAutonoma->Params().database != dba.Params().database ||
      dbaAutonoma->Params().host != dba.Params().host || dbaAutonoma->Params().user != dba.Params().user ||
      dbaAutonoma->Params().schema != dba.Params().schema) {
    // The lock limit set below belongs to the database session, so it is sent once for each
    // opening and holds for the later writes on this connection.
    dbaAutonoma = std::make_unique<db::Connection>(QStringLiteral("DBNNoruxAutonoma"));
    dbaAutonoma->Open(dba.Params());
    // A row the caller's transaction holds must not hang the program: the
    // write gives up after a while and the failure is reported.
    dbaAutonoma->ExecSQL(QStringLiteral("SET lock_timeout = '3s'"));
  }
  // Repeated on each call because the logged user may have changed since the last one. Only values
  // that differ are sent, which spares a statement for each value already equal.
  for (auto it = dba.SessionValues().cbegin(); it != dba.SessionValues().cend(); ++it)
    if (dbaAutonoma->SessionValue(it.key()) != it.value()) dbaAutonoma->SetSessionValue(it.key(), it.value());
  try {
    // This transaction commits on its own, so a later rollback on dba leaves its rows in place.
    // The lambda uses fn by reference and doesn't move it, since the handler below may still need
    // it.
    dbaAutonoma->InOwnTransaction([&] { fn(*dbaAutonoma); });
  } catch (const db::ELockTimeout&) {
    // The row is held, most likely by the caller's own transaction (a
    // request it deleted and now asks again): written as soon as that
    // transaction ends, whatever becomes of it.
    RegistraIgnorado("TDmTSI::GravaAutonoma", "row held by the open transaction; written after it ends",
                     QStringLiteral("lock timeout"));
    // Here fn runs a second time, from its beginning; the first attempt's transaction failed and
    // left no rows. Anything fn changes outside the database must therefore bear being done twice.
    dba.RunAfterTransaction([this, fn = std::move(fn)] { dba.InOwnTransaction([&] { fn(dba); }); });
  }
}

void TDmTSI::CommitExplicito() {
  // Conecta turns this flag off, so after a connection the method does nothing unless other code
  // sets the flag again.
  if (!BancoOracle) return;
  ExecutaSQL(QStringLiteral("COMMIT"));
}

// ---- parameters, form settings and server time (their service) ------------------------------

TDateTime TDmTSI::DataHoraServidor() { return parametros_->DataHoraServidor(); }
TDateTime TDmTSI::DataServidor() { return parametros_->DataServidor(); }
// Gives the stored text, not a bool: CarregaChavesDV takes "S" as on and empty as not set, which
// lets it apply a default.
QString TDmTSI::ParamLogico(const QString& chave) { return parametros_->ParamLogico(chave); }
qint64 TDmTSI::ParamInteiro(const QString& chave) { return parametros_->ParamInteiro(chave); }
double TDmTSI::ParamDecimal(const QString& chave) { return parametros_->ParamDecimal(chave); }
QString TDmTSI::ParamTexto(const QString& chave) { return parametros_->ParamTexto(chave); }
QString TDmTSI::ParamLista(const QString& chave) { return parametros_->ParamLista(chave); }
QString TDmTSI::ParamLogicoUsuario(const QString& chave) { return parametros_->ParamLogicoUsuario(chave); }
QString TDmTSI::ParamTextoUsuario(const QString& chave) { return parametros_->ParamTextoUsuario(chave); }
qint64 TDmTSI::ParamInteiroUsuario(const QString& chave) { return parametros_->ParamInteiroUsuario(chave); }
void TDmTSI::queTSIPARNewRecord(db::DataSet& ds) { parametros_->queTSIPARNewRecord(ds); }
// A static function of the service, so the key is built from the form's name without the service
// object or its connection.
QString TDmTSI::ChaveFormulario(const QString& form) { return tsi::TParametros::ChaveFormulario(form); }
void TDmTSI::CarregarConfiguracao(int codUsu, const QString& form, QStringList& lista) {
  parametros_->CarregarConfiguracao(codUsu, form, lista);
}
void TDmTSI::SalvarConfiguracao(int codUsu, const QString& form, const QStringList& lista) {
  parametros_->SalvarConfiguracao(codUsu, form, lista);
}

// ---- access log and rights (their service) ------------------------------------------------------------------

void TDmTSI::GravaLogAcesso(const QString& modulo) { acessos_->GravaLogAcesso(modulo); }
// The five rights come back through the reference parameters, all of the same type: swapping two
// of them at a call still compiles and exchanges the rights.
void TDmTSI::PegaAcessoForm(const QString& classe, bool& podeIncluir, bool& podeAlterar, bool& podeExcluir,
                            bool& podeProp, bool& podeEspeciais) {
  acessos_->PegaAcessoForm(classe, podeIncluir, podeAlterar, podeExcluir, podeProp, podeEspeciais);
}
bool TDmTSI::PodeConsultarForm(const QString& classe) { return acessos_->PodeConsultarForm(classe); }
void TDmTSI::GravaLogRelatorio(int nuRel, const QString& className, const QString& tipo, const QString& consulta,
                               const QString& impressora) {
  acessos_->GravaLogRelatorio(nuRel, className, tipo, consulta, impressora);
}

// ---- after connect ------------------------------------------------------------------------

void TDmTSI::dbaAfterConnect() {
  // Stands outside the Ignora below, so a failure while probing the columns reaches the caller of
  // Conecta, while a failure to read the settings does not.
  ProvaColunas(*this);
  // A database whose data model is not created yet has no TSIPAR: the
  // defaults stand until the settings are read again.
  Ignora("TDmTSI::dbaAfterConnect", "the settings keep their defaults until read again", [&] { CarregaChavesDV(); });
}

void TDmTSI::CarregaChavesDV() {
  // Empty means that the key isn't set and gives the default; any other text but "S" is false. For
  // a key whose default is true, empty gives true and "N" gives false.
  auto logico = [&](const char* chave, bool padrao) {
    const QString v = ParamLogico(QString::fromLatin1(chave));
    return v.isEmpty() ? padrao : v == QLatin1String("S");
  };
  // The settings are gathered in a local and assigned to ChavesDV in one step near the end. If a
  // read fails halfway, the previous set stays whole instead of being mixed with new values.
  TChavesDV c;
  c.RegraTabela = static_cast<int>(ParamInteiro(QString::fromLatin1(dv::kRegraTabela)));
  c.RegraTabelaSql = ParamTexto(QString::fromLatin1(dv::kRegraTabelaSql)).trimmed();
  c.ControlaStatusLote = logico(dv::kStatusLote, false);
  c.TruncaTotalItem = logico(dv::kTruncaTotalItem, false);
  c.ServicoZeroForaContagem = logico(dv::kServicoZero, false);
  c.LaudoSemLote = logico(dv::kLaudoSemLote, false);
  // The one key of this list that is on when not set; a database has to store another value to
  // turn it off.
  c.LiberacaoEmTSILIB = logico(dv::kLiberacaoEmTSILIB, true);
  c.ICMSREA = logico(dv::kICMSREA, false);
  // Refers to the modules inside the local c, not to ChavesDV. Changes made through it after the
  // assignment below would not reach the published settings.
  TModulosDV& m = c.Modulos;
  m.WMS = logico(dv::kModuloWMS, false);
  m.Wis = logico(dv::kModuloWis, false);
  m.Otica = logico(dv::kModuloOtica, false);
  m.PreVenda = logico(dv::kModuloPreVenda, false);
  m.NFe = logico(dv::kModuloNFe, false);
  m.NFSe = logico(dv::kModuloNFSe, false);
  m.Armazem = logico(dv::kModuloArmazem, false);
  m.Sementes = logico(dv::kModuloSementes, false);
  m.Telemarketing = logico(dv::kModuloTelemarketing, false);
  m.Projetos = logico(dv::kModuloProjetos, false);
  m.Garantia = logico(dv::kModuloGarantia, false);
  m.Safra = logico(dv::kModuloSafra, false);
  m.Negociacao = logico(dv::kModuloNegociacao, false);
  m.EPI = logico(dv::kModuloEPI, false);
  m.AgrupaBoleto = logico(dv::kModuloAgrupaBoleto, false);
  m.Producao = logico(dv::kModuloProducao, false);
  m.Veiculos = logico(dv::kModuloVeiculos, false);
  m.ModoLocal = logico(dv::kOpcaoModoLocal, false);
  m.LiberacaoLimites = logico(dv::kModuloLiberacaoLimites, false);
  m.FaturamentoDireto = logico(dv::kOpcaoFaturamentoDireto, false);
  // From here on the rest of the program sees the new settings. The steps that follow may still
  // fail without taking them back.
  ChavesDV = c;
  CarregaMascarasHierarquia();
  // The outside warehouse's tables, attached on SQLite while no
  // transaction is open.
  if (m.Wis && dba.Connected() && !dba.InTransaction()) schema::AttachWis(dba);
}

// Every mask is assigned on each run, so one that was removed from the parameters, or is no longer
// usable, returns to its default instead of keeping the old value.
void TDmTSI::CarregaMascarasHierarquia() {
  auto le = [&](const char* chave) {
    TMascaraHierarquia h;
    const QString m = ParamTexto(QString::fromLatin1(chave)).trimmed();
    // Only the part before the first ";" gives the width: in "9.99;1;_" the "1" is an option of
    // the mask, not a position of the code. An empty mask, one over 30 characters, or a width of 0
    // or above 18 yields the untouched default.
    const int largura = ContaDigitosMascara(m.section(QLatin1Char(';'), 0, 0));
    // A code is a 64-bit integer: at most 18 digits.
    if (m.isEmpty() || m.size() > 30 || largura == 0 || largura > 18) return h;
    // Mascara keeps the whole text, options included, while Largura counts only the code's
    // positions; the two are set together, so one is never filled without the other.
    h.Mascara = m;
    h.Largura = largura;
    return h;
  };
  HierGrupoProd = le(dv::kMascaraGrupoProduto);
  HierLocal = le(dv::kMascaraLocal);
  HierCenCus = le(dv::kMascaraCentroCusto);
  HierNatureza = le(dv::kMascaraNatureza);
  HierProjeto = le(dv::kMascaraProjeto);
  HierDepartamento = le(dv::kMascaraDepartamento);
  HierRegiao = le(dv::kMascaraRegiao);
  HierGrupoRel = le(dv::kMascaraGrupoRelacionamento);
  HierTipoParc = le(dv::kMascaraTipoParceiro);
  HierListaServico = le(dv::kMascaraListaServico);
}

// ---- code numbering (the numbering service) ----------------------------------------------

qint64 TDmTSI::PegaCodigo(const QString& tabela, const QString& campo, int empresa, int tpDigito) {
  return numeracao_->PegaCodigo(tabela, campo, empresa, tpDigito);
}
// Returns the next contact number, not the last one: with contacts 1, 2 and 5 it gives 6, and for
// a partner without contacts it gives 1. Gaps are not filled. The caller must have a transaction
// open and store the contact inside it, because the row lock ends with the transaction and another
// session could then get the same number.
qint64 TDmTSI::UltimoCodContato(qint64 codParc) {
  const QList<QPair<QString, db::BoundValue>> p = {{QStringLiteral("CODPARC"), {codParc}}};
  // The partner's row is locked first: a second session waits here until
  // the first one's contact is stored.
  dba.SelectValue(QStringLiteral("SELECT CODPARC FROM TGFPAR WHERE CODPARC = :CODPARC") + dba.GetDialect().RowLockSql(), p);
  // Must come after the lock: a maximum read before waiting could miss the contact the other
  // session has just stored. COALESCE turns the null of an empty set into 0, so the first number
  // is 1.
  return dba.SelectValue(QStringLiteral("SELECT COALESCE(MAX(CODCONTATO), 0) FROM TGFCTT WHERE CODPARC = :CODPARC"), p)
             .toLongLong() + 1;
}
bool TDmTSI::NumeracaoAutomatica(const QString& tabela, int empresa) {
  return numeracao_->NumeracaoAutomatica(tabela, empresa);
}
qint64 TDmTSI::CodigoComDigito(qint64 base, int inicio) { return tsi::TNumeracao::CodigoComDigito(base, inicio); }
// The leading "::" picks the free function of the same name; without it the method would call
// itself without end.
QString TDmTSI::MensagemSemCodigoNovo() { return ::MensagemSemCodigoNovo(); }

// ---- certification and field adaptation (their service) -------------------------------------

void TDmTSI::CertificaQuery(db::Query& query, int codUsu) { certificacao_->CertificaQuery(query, codUsu); }
void TDmTSI::CertificaForm(QObject* form) { certificacao_->CertificaForm(form); }
void TDmTSI::CertificaDataModule(QObject* dataModule) { certificacao_->CertificaDataModule(dataModule); }
void TDmTSI::InsereRegra(db::Query& query, const QString& tabelaRegra, const QString& prefixo, const QString& chave,
                         bool porTitulo, bool porNota, int codUsu, const QString& coluna) {
  certificacao_->InsereRegra(query, tabelaRegra, prefixo, chave, porTitulo, porNota, codUsu, coluna);
}
// The variant without a user code, for the logged user; InsereRegra above takes the code
// explicitly, for rules of another user.
void TDmTSI::InsereRegraUsuarioLogado(db::Query& query, const QString& tabelaRegra, const QString& chave,
                                      bool porTitulo, bool porNota, const QString& coluna) {
  certificacao_->InsereRegraUsuarioLogado(query, tabelaRegra, chave, porTitulo, porNota, coluna);
}
void TDmTSI::LimpaCertificacao(db::Query& query) { tsi::TCertificacao::LimpaCertificacao(query); }
QString TDmTSI::TabelasCertificacao(const db::Query& query) { return tsi::TCertificacao::TabelasCertificacao(query); }
bool TDmTSI::TabelaCertificavel(const QString& tabela) { return tsi::TCertificacao::TabelaCertificavel(tabela); }
QString TDmTSI::InstanciaCertificacao(const QString& tabela) {
  return tsi::TCertificacao::InstanciaCertificacao(tabela);
}
QStringList TDmTSI::SeparaTabelasFrom(const QStringList& linhas) {
  return tsi::TCertificacao::SeparaTabelasFrom(linhas);
}
QString TDmTSI::PrimeiroTermo(const QString& entrada) { return tsi::TCertificacao::PrimeiroTermo(entrada); }
QString TDmTSI::RestoTermo(const QString& entrada) { return tsi::TCertificacao::RestoTermo(entrada); }
bool TDmTSI::EmpresaCertificada(int codEmp) { return certificacao_->EmpresaCertificada(codEmp); }
// Has two results: the text comes back in lista and the bool is returned, so a caller has to look
// at both.
bool TDmTSI::ListaEmpresasCertificadas(QString& lista) { return certificacao_->ListaEmpresasCertificadas(lista); }
void TDmTSI::AdaptaCamposDataSet(db::DataSet& dataSet) { certificacao_->AdaptaCamposDataSet(dataSet); }
void TDmTSI::AdaptaCamposForm(QObject* form) { certificacao_->AdaptaCamposForm(form); }
void TDmTSI::AdaptaCamposDataModule(QObject* dataModule) { certificacao_->AdaptaCamposDataModule(dataModule); }
// Takes a single field; the overload with a QObject, further down, takes a component. The
// argument's type decides which one runs.
void TDmTSI::AjustaTamanhoControle(db::Field& campo) { certificacao_->AjustaTamanhoControle(campo); }
void TDmTSI::AjustaTamanhoNomeUsu(db::Field& campo) { certificacao_->AjustaTamanhoNomeUsu(campo); }
void TDmTSI::AjustaTamanhoControle(QObject* componente) { certificacao_->AjustaTamanhoControle(componente); }
void TDmTSI::AjustaTamanhoNomeUsu(QObject* componente) { certificacao_->AjustaTamanhoNomeUsu(componente); }
// Receives the pointer by reference, so the service can make the caller's variable point to
// another field object. Copies of the pointer taken before the call shouldn't be used after it.
void TDmTSI::AjustaTipoCodRel(db::Field*& campo) { certificacao_->AjustaTipoCodRel(campo); }
int TDmTSI::TamanhoDescrCLT() { return certificacao_->TamanhoDescrCLT(); }
int TDmTSI::TamanhoNomeCLC() { return certificacao_->TamanhoNomeCLC(); }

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

// ---- login's password check and data-sync parameters (the access service) ---------------------

void TDmTSI::ValidaUsuarioSenha(const QString& nome, const QString& senha) {
  acessos_->ValidaUsuarioSenha(nome, senha);
}
// Goes through the access service, while ParamTSDPAR near the end goes through the lookup service:
// a change to one does not alter the other.
QString TDmTSI::ParamTextoTSDPAR(const QString& chave) { return acessos_->ParamTextoTSDPAR(chave); }

// ---- code lists, kits and working days (their service) ----------------------------------------

void TDmTSI::SimNaoGetText(const db::Field& c, QString& t, bool e) { listas_->SimNaoGetText(c, t, e); }
// The counterpart of SimNaoGetText: that one fills a display text from a field it can't change,
// this one takes the typed text and receives the field as modifiable. Both sides of such a pair
// must agree on the codes and their texts.
void TDmTSI::SimNaoSetText(db::Field& c, const QString& t) { listas_->SimNaoSetText(c, t); }
void TDmTSI::quelTSIMoeTIPMOEDAGetText(const db::Field& c, QString& t, bool e) {
  listas_->quelTSIMoeTIPMOEDAGetText(c, t, e);
}
void TDmTSI::quelTSIFerNACIONALGetText(const db::Field& c, QString& t, bool e) {
  listas_->quelTSIFerNACIONALGetText(c, t, e);
}
void TDmTSI::CODGRUPOPRODGetText(const db::Field& c, QString& t, bool e) { listas_->CODGRUPOPRODGetText(c, t, e); }
void TDmTSI::CODLocGetText(const db::Field& c, QString& t, bool e) { listas_->CODLocGetText(c, t, e); }
void TDmTSI::CodRegGetText(const db::Field& c, QString& t, bool e) { listas_->CodRegGetText(c, t, e); }
void TDmTSI::quelTGFGRUSubCODGRUPOPRODGetText(const db::Field& c, QString& t, bool e) {
  listas_->quelTGFGRUSubCODGRUPOPRODGetText(c, t, e);
}
void TDmTSI::quelTSICUSSubCODCENCUSGetText(const db::Field& c, QString& t, bool e) {
  listas_->quelTSICUSSubCODCENCUSGetText(c, t, e);
}
void TDmTSI::queANALITICOGetText(const db::Field& c, QString& t, bool e) { listas_->queANALITICOGetText(c, t, e); }
void TDmTSI::quelTGFNATSubANALITICAGetText(const db::Field& c, QString& t, bool e) {
  listas_->quelTGFNATSubANALITICAGetText(c, t, e);
}
void TDmTSI::quelTSICtaATIVAGetText(const db::Field& c, QString& t, bool e) {
  listas_->quelTSICtaATIVAGetText(c, t, e);
}
void TDmTSI::queITCSCONTIPPAGGetText(const db::Field& c, QString& t, bool e) {
  listas_->queITCSCONTIPPAGGetText(c, t, e);
}
void TDmTSI::quelTGFREGTIPOGetText(const db::Field& c, QString& t, bool e) { listas_->quelTGFREGTIPOGetText(c, t, e); }
void TDmTSI::quelTGFAGECONCLUIDOGetText(const db::Field& c, QString& t, bool e) {
  listas_->quelTGFAGECONCLUIDOGetText(c, t, e);
}
void TDmTSI::quelTGFGRUSubVALESTGetText(const db::Field& c, QString& t, bool e) {
  listas_->quelTGFGRUSubVALESTGetText(c, t, e);
}
void TDmTSI::CodCenCusSetText(db::Field& c, const QString& t) { listas_->CodCenCusSetText(c, t); }
void TDmTSI::CodNatSetText(db::Field& c, const QString& t) { listas_->CodNatSetText(c, t); }
int TDmTSI::CorPeloNome(const QString& nome, int padrao) { return tsi::TListas::CorPeloNome(nome, padrao); }
// Runs without the service object, so it judges the kit type by the text alone; ItemEhKit and
// PulaItemKit, which take a note and item number, go through listas_.
bool TDmTSI::TipoImpKitPadrao(const QString& tipoImpKit) { return tsi::TListas::TipoImpKitPadrao(tipoImpKit); }
bool TDmTSI::ItemEhKit(qint64 nuNota, int sequencia) { return listas_->ItemEhKit(nuNota, sequencia); }
bool TDmTSI::PulaItemKit(qint64 nuNota, int sequencia, const QString& tipoImpKit, const QString& usoProd) {
  return listas_->PulaItemKit(nuNota, sequencia, tipoImpKit, usoProd);
}
QString TDmTSI::FiltroItensKit(const QString& tipoImpKit, const QString& tipoDocumento, const QString& alias) {
  return listas_->FiltroItensKit(tipoImpKit, tipoDocumento, alias);
}
QString TDmTSI::ParamCodigos(const QString& chave) { return listas_->ParamCodigos(chave); }
QString TDmTSI::ListaCodigosParametro(const QString& chave) { return listas_->ListaCodigosParametro(chave); }
QString TDmTSI::ListaCodigosParametroOpc(const QString& chave, bool obrigatorio) {
  return listas_->ListaCodigosParametroOpc(chave, obrigatorio);
}
QString TDmTSI::ListaTOPsParametro(const QString& chave) { return listas_->ListaTOPsParametro(chave); }
QString TDmTSI::TOPsAcumulaTroca(bool obrigatorio, bool gera) { return listas_->TOPsAcumulaTroca(obrigatorio, gera); }
QString TDmTSI::TOPsUsaTroca(bool obrigatorio, bool gera) { return listas_->TOPsUsaTroca(obrigatorio, gera); }
int TDmTSI::DiasUteis(int codEmp, TDateTime inicio, TDateTime fim) { return listas_->DiasUteis(codEmp, inicio, fim); }
// Takes only the two dates, while DiasUteis also takes a company; use that one when the count has
// to depend on the company.
int TDmTSI::ContaDiasUteis(TDateTime inicio, TDateTime fim) { return listas_->ContaDiasUteis(inicio, fim); }

// ---- NF-e and NFS-e (their service) -------------------------------------------------------------

void TDmTSI::CriaDmNFE() { nfe_->CriaDmNFE(); }
// Like TOPUsaNFe, decides from the setting's text that the caller has already read. NotaEhNFe and
// the methods after it start from a note's number and need the service object.
bool TDmTSI::EmpresaUsaNFe(const QString& nfeEmpresa) { return tsi::TNFe::EmpresaUsaNFe(nfeEmpresa); }
bool TDmTSI::TOPUsaNFe(const QString& nfeTop) { return tsi::TNFe::TOPUsaNFe(nfeTop); }
bool TDmTSI::NotaEhNFe(qint64 nuNota) { return nfe_->NotaEhNFe(nuNota); }
bool TDmTSI::NotaEhNFeTerceiro(qint64 nuNota) { return nfe_->NotaEhNFeTerceiro(nuNota); }
bool TDmTSI::NotaEhNFSe(qint64 nuNota) { return nfe_->NotaEhNFSe(nuNota); }
bool TDmTSI::NotaNFSePorTxt(qint64 nuNota) { return nfe_->NotaNFSePorTxt(nuNota); }
bool TDmTSI::UsaVlrLiqItemNFe(const QString& modelo, const QString& configEmpresa, const QString& configTop) {
  return tsi::TNFe::UsaVlrLiqItemNFe(modelo, configEmpresa, configTop);
}
QString TDmTSI::CodModDocGov(int codModDoc) { return nfe_->CodModDocGov(codModDoc); }
bool TDmTSI::EmpresaGeraCTRC(int codEmp) { return nfe_->EmpresaGeraCTRC(codEmp); }
QString TDmTSI::StatusNFeGetText(const db::Field& status, qint64 nuNota) {
  return nfe_->StatusNFeGetText(status, nuNota);
}
QString TDmTSI::StatusNFSeGetText(const db::Field& status, qint64 nuNota) {
  return nfe_->StatusNFSeGetText(status, nuNota);
}
QString TDmTSI::TpAmbNFeGetText(const db::Field& ambiente) { return tsi::TNFe::TpAmbNFeGetText(ambiente); }

// ---- run-time services ----------------------------------------------------------------------

void TDmTSI::InstalaFiltroOcioso() { execucao_->InstalaFiltroOcioso(); }
// Connected to the timeout of TimerFinalizaApp in DmTSICreate, so it is normally reached through
// the event loop after that timer is started.
void TDmTSI::TimerFinalizaAppIdle() { execucao_->TimerFinalizaAppIdle(); }
QString TDmTSI::VersaoWindows() { return execucao_->VersaoWindows(); }
QString TDmTSI::DiretorioTemporario() { return execucao_->DiretorioTemporario(); }
void TDmTSI::AplicaCores(QWidget* controle) { cores_->AplicaCores(controle); }

// ---- point of sale and cash register (the cash service) --------------------------------------

TdmEcfVex* TDmTSI::PegaDmEcf() { return caixa_->PegaDmEcf(); }
bool TDmTSI::TEFConfigurado() { return caixa_->TEFConfigurado(); }
void TDmTSI::ValidaCupomAposReducaoZ(int codEmp) { caixa_->ValidaCupomAposReducaoZ(codEmp); }
void TDmTSI::AtualizaUsaCaixa() { caixa_->AtualizaUsaCaixa(); }
void TDmTSI::ValidaContaDoCaixa(int conta, int operadorExclusivo) {
  caixa_->ValidaContaDoCaixa(conta, operadorExclusivo);
}
bool TDmTSI::AbreCaixa(int codUsu, int conta, bool novoSaldoZero, bool filtraConta) {
  return caixa_->AbreCaixa(codUsu, conta, novoSaldoZero, filtraConta);
}
int TDmTSI::TipoTEFRede(const QString& rede) { return tsi::TCaixa::TipoTEFRede(rede); }
bool TDmTSI::EhRedeTEF(const QString& rede) { return tsi::TCaixa::EhRedeTEF(rede); }
void TDmTSI::RegistraImpressaoPedido(qint64 nuNota, bool reimpressaoVedada) {
  caixa_->RegistraImpressaoPedido(nuNota, reimpressaoVedada);
}
// Changes the caller's own list, which is passed by reference; nothing is kept in the module.
void TDmTSI::AdicionaNaLista(const QString& texto, QStringList& lista) { tsi::TCaixa::AdicionaNaLista(texto, lista); }

// ---- EAN-13 and CFOP (the business-rules service) ------------------------------------------------

void TDmTSI::GeraEAN13Produtos(db::DataSet& produtos, bool somenteVazios) {
  regras_->GeraEAN13Produtos(produtos, somenteVazios);
}
QString TDmTSI::GeraEAN13(qint64 codProd) { return regras_->GeraEAN13(codProd); }
int TDmTSI::CFOPDaTOP(qint64 nuNota) { return regras_->CFOPDaTOP(nuNota); }
// Five of the arguments are partner or company codes of integer types that convert into one
// another, so a swapped pair compiles without an error. Keep the order of the declaration at each
// call.
bool TDmTSI::OperacaoInterestadual(int codEmp, int codEmpNegoc, const QString& tipMov, qint64 codParcDest,
                                   qint64 codParcConsignatario, qint64 codParcRemetente, qint64 codParc) {
  return regras_->OperacaoInterestadual(codEmp, codEmpNegoc, tipMov, codParcDest, codParcConsignatario,
                                        codParcRemetente, codParc);
}
// The whole case is passed in by value or constant reference, and the CFOP comes back as the
// result, so the caller has to store it. Four integers stand side by side, classeSubst, grupoIcms,
// cfopBase and codTrib, and the compiler doesn't notice if two are exchanged.
int TDmTSI::AjustaCFOP(const QString& tipSubst, const QString& classificIcms, bool bonificacao, bool servicoIss,
                       int classeSubst, int grupoIcms, int cfopBase, int codTrib, double baseIcms, double baseSubst,
                       const QString& tipMov, const QString& usoProd) {
  return regras_->AjustaCFOP(tipSubst, classificIcms, bonificacao, servicoIss, classeSubst, grupoIcms, cfopBase, codTrib,
                             baseIcms, baseSubst, tipMov, usoProd);
}
void TDmTSI::CarregaCFOPServico() { regras_->CarregaCFOPServico(); }

// ---- small lookups for business screens (their service) ------------------------------------------

bool TDmTSI::ProdutoEhEPI(qint64 codProd) { return consultas_->ProdutoEhEPI(codProd); }
bool TDmTSI::NotaTemEPI(qint64 nuNota) { return consultas_->NotaTemEPI(nuNota); }
bool TDmTSI::ItemTemMovimentoEPI(qint64 nuNota, int sequencia) {
  return consultas_->ItemTemMovimentoEPI(nuNota, sequencia);
}
bool TDmTSI::TemTituloProtestado(const QString& listaNufin) { return consultas_->TemTituloProtestado(listaNufin); }
bool TDmTSI::QueryTemTituloProtestado(db::DataSet& query) { return consultas_->QueryTemTituloProtestado(query); }
QString TDmTSI::StatusConferencia(qint64 nuNota, int sequencia) {
  return consultas_->StatusConferencia(nuNota, sequencia);
}
// The destination note comes first and the source second; both have the same type, so reversing
// them would compile and copy the wrong way.
int TDmTSI::CopiaTCBINT(qint64 nuDestino, qint64 nuOrigem) { return consultas_->CopiaTCBINT(nuDestino, nuOrigem); }
int TDmTSI::CodTipOperAcomp(int codEmp) { return consultas_->CodTipOperAcomp(codEmp); }
bool TDmTSI::EmpresaExiste(int codEmp) { return consultas_->EmpresaExiste(codEmp); }
void TDmTSI::ValidaParametroGarantido(qint64 valor, const QString& chave) {
  consultas_->ValidaParametroGarantido(valor, chave);
}
// The condition is a list of name and value pairs, with each value kept as a QVariant apart from
// its name, and the answer comes back as text whatever the column's type.
QString TDmTSI::BuscaCampo(const QString& coluna, const QString& tabela,
                           const QList<QPair<QString, QVariant>>& condicao) {
  return consultas_->BuscaCampo(coluna, tabela, condicao);
}
QString TDmTSI::ParamTSDPAR(const QString& chave) { return consultas_->ParamTSDPAR(chave); }
bool TDmTSI::UsaM2NosTitulos() { return consultas_->UsaM2NosTitulos(); }
int TDmTSI::ValorGrupoProduto(int codGrupoProd) { return consultas_->ValorGrupoProduto(codGrupoProd); }
