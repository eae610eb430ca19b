#pragma once
// The central data module: created first, reachable from everywhere through
// DmTSI(), owner of the database connection every dataset uses, holder of the
// login state, and provider of the services every form calls (parameters,
// per-user settings, numbering, transactions and server time, access log and
// rights, certification of queries, address registers, code lists, cash and
// note rules). Each of those is a service of its own under base/tsi/
// (parameters and settings, numbering, certification, access log, rights and
// the password check, address registers, run-time services, colours, code
// lists and working days, NF-e rules, cash rules, business rules, small
// lookups), which the module owns and forwards to; their datasets are
// private to them. The module opens no window: it asks a person through its
// hooks (Janelas).
#include <QObject>
#include <QStringList>
#include <memory>

#include "base/parametrosDV.h"
#include "base/servicos/JanelasDmTSI.h"
#include "platform/db/Connection.h"
#include "platform/os/DateTime.h"

namespace db {
class DataSet;
class Field;
class Query;
}  // namespace db
class QTimer;
class QWidget;
class TControleNumeracaoUsuario;
namespace tsi {
class TAcessos;
class TCaixa;
class TCertificacao;
class TConsultas;
class TCores;
class TEnderecos;
class TExecucao;
class TListas;
class TNFe;
class TNumeracao;
class TParametros;
class TRegras;
}  // namespace tsi

// SMTP settings of the logged user (TSIUSU) and the two mail-program options.
struct TConfigSMTP {
  QString ServidorSMTP;
  QString TipoSMTP = QStringLiteral("N");  // N none, P plain, C CRAM-MD5, L login
  int PortaSMTP = 25;
  QString SegurancaSMTP = QStringLiteral("N");  // N none, D STARTTLS if offered, S STARTTLS, T TLS
  QString UsuarioSMTP;
  QString SenhaSMTP;  // in clear after unscrambling; never logged nor shown
  QString MailOutlookPad, MailOutlookEnv;
};

// The module's own SMTP client: set up for the logged user, it sends
// nothing; screens read its host.
struct TClienteSMTP {
  enum class Autenticacao { Nenhuma, Simples, CramMD5, Login };
  QString Host;
  int Porta = 25;
  Autenticacao Tipo = Autenticacao::Nenhuma;
  QString Usuario, Senha;
  bool ConfirmaLeitura = false;
};

class TDmTSI : public QObject {
  Q_OBJECT
 public:
  explicit TDmTSI(QObject* parent = nullptr);
  ~TDmTSI() override;

  // ---- connection ------------------------------------------------------------
  // The connection of the whole program, database name "DBNNorux"; the login
  // connects it under the chosen alias.
  db::Connection dba{QStringLiteral("DBNNorux")};
  // The second connection of GravaAutonoma (null until first used).
  std::unique_ptr<db::Connection> dbaAutonoma;
  // Connects dba under an alias (its password, if the alias needs one, comes
  // from the login), brings the data model up to date and runs the column
  // probes of every connection.
  void ConectaAlias(const QString& alias, const QString& senha = QString());
  void Conecta(const db::ConnectionParams& params);
  void dbaAfterConnect();

  // Our own TSIPAR settings (base/parametrosDV.h), read after connecting;
  // CarregaChavesDV reads them again (after a parameter changed).
  TChavesDV ChavesDV;
  void CarregaChavesDV();

  // ---- login state -------------------------------------------------------------
  int CodUsuLogado = 0;  // 0 before login: the all-rights system user
  QString NomeUsuLogado, EmailUsuLogado, InternoUsuLogado;
  int CodGrupoUsu = 0;
  QString FiltroCabPropria;
  QString HostName, IP, Terminal;
  int SID = 0;
  bool BancoOracle = false, BancoAnywhere = false, BancoInterbase = false, BancoSQLServer = true;
  QString NoDataSync;
  QStringList ListaAcessos;  // CLASSE=flags, class names in upper case
  bool AcessoReceitas = true, AcessoDespesas = true, AcessoVendas = true, AcessoCompras = true,
       AcessoClientes = true, AcessoFornecedores = true, AlteraNotaConfirmada = false, GerenteCentral = true,
       GerenteWMS = true, GerenteFinanceiro = true, GerenteArmazens = true, PesagemManual = true,
       EditaValidade = true, RecalculaFrete = false, TransfereEtapas = true, GerenteProducao = true,
       PodeCancelarNotas = true;  // access letters without "C"
  QString MensagemSemECF;
  QString NomeSuporte;
  QString MascaraData;
  bool WindowsVista = false;
  bool CodUsuSmallint = true, CodCidSmallint = true, CodBaiSmallint = true, CodLocalSmallint = true,
       CodContatoSmallint = true, NuTabSmallint = true, RamalSmallint = true;
  int TamanhoControle = 0, TamanhoNomeUsu = 0, TamanhoMarca = 0;
  std::unique_ptr<TControleNumeracaoUsuario> ControleNumeracao;

  // Settings the base forms read: data sources enter edit mode by themselves
  // (EdicaoAutomatica); the automatic-reload default of data-entry screens
  // with no stored preference; the most screens open at once (0 = no limit);
  // the harvest mode and the seed-purchase mode of the storage central, which
  // rename and hide entries of the rights tree. All off unless set.
  bool EdicaoAutomatica = false, RecargaAutomatica = false;
  int MaximoTelasAbertas = 0;
  bool ModoSafra = false, CompraSementes = false;

  // The main window whose caption (its windowTitle property) carries the
  // user's name; the program sets it.
  QObject* JanelaPrincipal = nullptr;

  // What the module asks of a person; empty hooks answer as an absent
  // service (base/servicos/JanelasDmTSI.h).
  TJanelasDmTSI Janelas;

  void SetaUsuarioLogado(int codUsu);

  // The user's note restriction (dv::kRestricaoNotas): an administrator's
  // condition over the note header (alias CAB), read and checked at login.
  // CondicaoRestricaoNotas gives "AND (<line>)" to append to a note list
  // (empty without one; each use is logged) and raises the check's error
  // when the line failed it.
  QString RestricaoNotas, ErroRestricaoNotas;
  void CarregaRestricaoNotas();
  QString CondicaoRestricaoNotas();

  // The copy buffer of the note lists: the note copied by "Copiar..." (0:
  // none), read by "Colar...".
  qint64 CopiaNuNota = 0;
  int CopiaCodTipOper = 0;
  TDateTime CopiaDtVal = 0;  // its validity date (0: none), for the paste's price check

  // ---- e-mail settings of the logged user ------------------------------------------
  // Loaded by SetaUsuarioSMTP, which every login runs after making the user
  // current: a user without settings of his own keeps none of the previous
  // user's.
  TConfigSMTP ConfigSMTP;
  TClienteSMTP SmtpClient;
  // Loads the settings; true when the user has usable settings of his own.
  bool CarregaSMTPUsuario();
  // Loads the settings and sets SmtpClient up: the user's host and
  // authentication, or the EMAILSERVSMTP host without authentication when
  // the user has no usable settings (TIPOSMTP other than "N" without account
  // or password included).
  void SetaUsuarioSMTP();
  int ExecutaSQL(const QString& sql);  // rows affected, -1 on any error

  // ---- parameters, form settings and server time, forwarded to their service ----------
  tsi::TParametros& Parametros() { return *parametros_; }

  // ---- transactions and server time --------------------------------------------
  // Ends the transaction the ticket began (dba's StartTransaction or Begin).
  void Commit(const db::TransactionTicket& t);
  void CommitExplicito();
  void Rollback(const db::TransactionTicket& t);  // never raises
  // Writes that must outlive the caller's transaction, whatever becomes of
  // it (release requests and their e-mail records, the logs written at a
  // refusal): fn runs in a short transaction of its own, committed at once.
  // Outside a transaction that is dba; inside one, on PostgreSQL, a second
  // connection opened on first use with dba's parameters and session
  // values; on SQLite, which lets one connection write at a time, dba right
  // after the caller's transaction ends (committed or rolled back). A row
  // that the caller's transaction holds (a request it deleted and asks again)
  // makes the second connection give up after a few seconds: the record is
  // then written right after the caller's transaction ends, as on SQLite.
  void GravaAutonoma(std::function<void(db::Connection&)> fn);
  TDateTime DataHoraServidor();
  TDateTime DataServidor();

  // ---- parameters by key (TSIPAR) ------------------------------------------------
  QString ParamLogico(const QString& chave);
  qint64 ParamInteiro(const QString& chave);
  double ParamDecimal(const QString& chave);
  QString ParamTexto(const QString& chave);
  QString ParamLista(const QString& chave);
  QString ParamLogicoUsuario(const QString& chave);
  QString ParamTextoUsuario(const QString& chave);
  qint64 ParamInteiroUsuario(const QString& chave);
  // New-record event of queTSIPAR: CHAVE and CODUSU from its parameters.
  void queTSIPARNewRecord(db::DataSet& ds);

  // ---- per-user form settings (TSICONF) -----------------------------------------
  void CarregarConfiguracao(int codUsu, const QString& form, QStringList& lista);
  void SalvarConfiguracao(int codUsu, const QString& form, const QStringList& lista);
  static QString ChaveFormulario(const QString& form);

  // ---- code numbering (TGFNUM), forwarded to the numbering service ------------------
  tsi::TNumeracao& Numeracao() { return *numeracao_; }
  qint64 PegaCodigo(const QString& tabela, const QString& campo, int empresa, int tpDigito);
  // The next contact code of a partner (its highest CODCONTATO plus 1),
  // claimed for the caller's transaction: the partner's row stays locked
  // until it ends, so that two sessions never get the same code. Called
  // outside a transaction it only reads.
  qint64 UltimoCodContato(qint64 codParc);
  bool NumeracaoAutomatica(const QString& tabela, int empresa);
  static qint64 CodigoComDigito(qint64 base, int inicio);
  // The refusal of an inclusion without a new code (MensagemSemCodigoNovo of
  // the numbering service), for callers that see only this header.
  static QString MensagemSemCodigoNovo();

  // ---- access log and rights, forwarded to their service -------------------------------
  void GravaLogAcesso(const QString& modulo);
  void PegaAcessoForm(const QString& classe, bool& podeIncluir, bool& podeAlterar, bool& podeExcluir,
                      bool& podeProp, bool& podeEspeciais);
  bool PodeConsultarForm(const QString& classe);
  void GravaLogRelatorio(int nuRel, const QString& className, const QString& tipo, const QString& consulta,
                         const QString& impressora);
  // The report being run: its code (0 for quick listings), its family code
  // (or the class name of the form owning a quick listing) and its SQL. The
  // report engine and the quick listings set them; the preview logs its
  // saves with them.
  int CodigoRelatorioAtual = 0;
  QString TipoRelatorioAtual;
  QString ConsultaRelatorioAtual;

  // ---- certification and field adaptation, forwarded to their service ------------------
  tsi::TCertificacao& Certificacao() { return *certificacao_; }
  void CertificaQuery(db::Query& query, int codUsu);
  void CertificaForm(QObject* form);
  void CertificaDataModule(QObject* dataModule);
  void InsereRegra(db::Query& query, const QString& tabelaRegra, const QString& prefixo, const QString& chave,
                   bool porTitulo, bool porNota, int codUsu, const QString& coluna);
  void InsereRegraUsuarioLogado(db::Query& query, const QString& tabelaRegra, const QString& chave, bool porTitulo,
                                bool porNota, const QString& coluna);
  static void LimpaCertificacao(db::Query& query);
  static QString TabelasCertificacao(const db::Query& query);
  static bool TabelaCertificavel(const QString& tabela);
  static QString InstanciaCertificacao(const QString& tabela);
  static QStringList SeparaTabelasFrom(const QStringList& linhas);
  static QString PrimeiroTermo(const QString& entrada);
  static QString RestoTermo(const QString& entrada);
  bool EmpresaCertificada(int codEmp);
  bool ListaEmpresasCertificadas(QString& lista);
  void AdaptaCamposDataSet(db::DataSet& dataSet);
  void AdaptaCamposForm(QObject* form);
  void AdaptaCamposDataModule(QObject* dataModule);
  void AjustaTamanhoControle(db::Field& campo);
  void AjustaTamanhoNomeUsu(db::Field& campo);
  // The same for a control: a calculator edit (TCalculadoraDBEdit) takes the
  // width as its MaxLength; any other control is refused with a message
  // naming its class.
  void AjustaTamanhoControle(QObject* componente);
  void AjustaTamanhoNomeUsu(QObject* componente);
  // A report-code field (TSIIMP.CODREL): becomes a smallint field, with its
  // dataset closed, when the database's column is smallint.
  void AjustaTipoCodRel(db::Field*& campo);
  int TamanhoDescrCLT();
  int TamanhoNomeCLC();

  // ---- address registers (TSIEND, TSIBAI, TSICID), forwarded to their service -------
  tsi::TEnderecos& Enderecos() { return *enderecos_; }
  void AbreEndereco(db::Query& dataSet, const QString& codigo);
  void PreparaQueriesEndereco();
  void AjustaEdicaoEnderecos();
  bool BairroNotInList(db::Field& campoCombo, const QString& texto);
  bool CidadeNotInList(db::Field& campoCombo, const QString& texto);
  int UFEmpresa(int codEmp);
  // ---- login, password check and run-time settings -------------------------------------
  QTimer* TimerFinalizaApp = nullptr;  // idle close: interval from TSIUSU.MINUTOSFIN
  int CaixaAberto = 0;
  int ContaCaixa = 0;
  QString SenhaUsuLogado;  // kept in memory only, for later web-service logins
  QString UsuarioBanco;    // the database user name of the connection
  void ValidaUsuarioSenha(const QString& nome, const QString& senha);
  QString ParamTextoTSDPAR(const QString& chave);
  void TimerFinalizaAppIdle();
  void InstalaFiltroOcioso();  // restarts the idle timer on every input
  QString VersaoWindows();
  QString DiretorioTemporario();
  QString DiretorioTemp;

  // ---- data-model routines and code lists ----------------------------------------------
  // Grain-storage option of the installation: the harvest texts of the
  // movement types.
  bool OpcionalArmazenagem = false;
  // Outside-warehouse option: the stock is kept by an outside warehouse system.
  bool OpcionalArmazemExterno = false;
  // Lots-and-serials option: billed items of products of control kind "C"
  // go through the serial and lot explosion (STP_EXPLODIRSERIELOTE).
  bool OpcionalSerieLote = false;

  // Display mask (at most 30 characters; the edit-mask options after ";") and
  // code width of each kind of hierarchical code; filled before the first
  // display of a code of the kind.
  struct TMascaraHierarquia {
    QString Mascara;
    int Largura = 0;
  };
  TMascaraHierarquia HierDepartamento, HierCenCus, HierGrupoProd, HierLocal, HierRegiao, HierGrupoRel,
      HierNatureza, HierProjeto, HierTipoParc, HierListaServico;
  // Reads the masks above from their settings (base/parametrosDV.h); part of
  // CarregaChavesDV. An empty or unusable mask leaves the kind plain.
  void CarregaMascarasHierarquia();

  // Code lists, kits and working days, forwarded to their service.
  tsi::TListas& Listas() { return *listas_; }

  // Display and entry events of the module's lookup fields, in the shapes of
  // db::Field::OnGetText and db::Field::OnSetText.
  void SimNaoGetText(const db::Field& campo, QString& texto, bool exibicao);
  void SimNaoSetText(db::Field& campo, const QString& texto);
  void quelTSIMoeTIPMOEDAGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTSIFerNACIONALGetText(const db::Field& campo, QString& texto, bool exibicao);
  void CODGRUPOPRODGetText(const db::Field& campo, QString& texto, bool exibicao);
  void CODLocGetText(const db::Field& campo, QString& texto, bool exibicao);
  void CodRegGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTGFGRUSubCODGRUPOPRODGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTSICUSSubCODCENCUSGetText(const db::Field& campo, QString& texto, bool exibicao);
  void queANALITICOGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTGFNATSubANALITICAGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTSICtaATIVAGetText(const db::Field& campo, QString& texto, bool exibicao);
  void queITCSCONTIPPAGGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTGFREGTIPOGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTGFAGECONCLUIDOGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTGFGRUSubVALESTGetText(const db::Field& campo, QString& texto, bool exibicao);
  // A hierarchical code typed by the user, stored as its integer.
  void CodCenCusSetText(db::Field& campo, const QString& texto);
  void CodNatSetText(db::Field& campo, const QString& texto);

  // Colours of the point-of-sale windows as Windows colour values (0xBBGGRR);
  // -1 while none is configured (TSIPAR keys CORFRENTE and CORFUNDO hold a
  // colour name).
  int CorFundo = -1;
  int CorFonte = -1;
  static int CorPeloNome(const QString& nome, int padrao);
  void AplicaCores(QWidget* controle);

  // Working days and holidays (TSIFER) of a company.
  int DiasUteis(int codEmp, TDateTime inicio, TDateTime fim);
  int ContaDiasUteis(TDateTime inicio, TDateTime fim);

  // NF-e and NFS-e settings and status texts; a note number 0 is never one.
  // Forwarded to their service.
  tsi::TNFe& NFe() { return *nfe_; }
  void CriaDmNFE();
  static bool EmpresaUsaNFe(const QString& nfeEmpresa);
  static bool TOPUsaNFe(const QString& nfeTop);
  bool NotaEhNFe(qint64 nuNota);
  bool NotaEhNFeTerceiro(qint64 nuNota);
  bool NotaEhNFSe(qint64 nuNota);
  bool NotaNFSePorTxt(qint64 nuNota);
  static bool UsaVlrLiqItemNFe(const QString& modelo, const QString& configEmpresa, const QString& configTop);
  QString CodModDocGov(int codModDoc);
  bool EmpresaGeraCTRC(int codEmp);
  QString StatusNFeGetText(const db::Field& status, qint64 nuNota = 0);
  QString StatusNFSeGetText(const db::Field& status, qint64 nuNota = 0);
  static QString TpAmbNFeGetText(const db::Field& ambiente);

  // Kits on printed notes (TGFTOP.TIPOIMPKIT).
  static bool TipoImpKitPadrao(const QString& tipoImpKit);
  bool ItemEhKit(qint64 nuNota, int sequencia);
  bool PulaItemKit(qint64 nuNota, int sequencia, const QString& tipoImpKit, const QString& usoProd);
  QString FiltroItensKit(const QString& tipoImpKit, const QString& tipoDocumento, const QString& alias);

  // Code lists kept in one parameter, ready for an IN condition: integers
  // only, joined by ",".
  QString ParamCodigos(const QString& chave);
  QString ListaCodigosParametro(const QString& chave);
  QString ListaCodigosParametroOpc(const QString& chave, bool obrigatorio);
  QString ListaTOPsParametro(const QString& chave);
  QString TOPsAcumulaTroca(bool obrigatorio, bool gera);
  QString TOPsUsaTroca(bool obrigatorio, bool gera);

 private:
  void DmTSICreate();
  void DmTSIDestroy();
  void CriaDataSetsServico();
  std::unique_ptr<tsi::TParametros> parametros_;
  std::unique_ptr<tsi::TCertificacao> certificacao_;
  std::unique_ptr<tsi::TAcessos> acessos_;
  std::unique_ptr<tsi::TNumeracao> numeracao_;
  std::unique_ptr<tsi::TEnderecos> enderecos_;
  std::unique_ptr<tsi::TListas> listas_;
  std::unique_ptr<tsi::TNFe> nfe_;
  std::unique_ptr<tsi::TExecucao> execucao_;
  std::unique_ptr<tsi::TCores> cores_;
  std::unique_ptr<tsi::TCaixa> caixa_;
  std::unique_ptr<tsi::TRegras> regras_;
  std::unique_ptr<tsi::TConsultas> consultas_;

  // The logged user's row, read by SetaUsuarioLogado.
  db::Query* queUsuario = nullptr;

 public:
  // ---- business rules of the central module, forwarded to their services ----
  tsi::TRegras& Regras() { return *regras_; }
  tsi::TConsultas& Consultas() { return *consultas_; }
  // EAN-13 codes under the company prefix of parameter "EAN13" (TSIPAR:
  // NUMDEC the prefix, INTEIRO the last item reference). Neither commits.
  void GeraEAN13Produtos(db::DataSet& produtos, bool somenteVazios);
  QString GeraEAN13(qint64 codProd);

  // CFOP of a note item.
  int CFOPDaTOP(qint64 nuNota);
  bool OperacaoInterestadual(int codEmp, int codEmpNegoc, const QString& tipMov, qint64 codParcDest,
                             qint64 codParcConsignatario, qint64 codParcRemetente, qint64 codParc);
  // grupoIcms: the ICMS group of the product's group (0 when the decree
  // rule GRUPODECR5510 is off); goods of the decree's group enter as taxed.
  int AjustaCFOP(const QString& tipSubst, const QString& classificIcms, bool bonificacao, bool servicoIss,
                 int classeSubst, int grupoIcms, int cfopBase, int codTrib, double baseIcms, double baseSubst,
                 const QString& tipMov, const QString& usoProd);
  // Service CFOPs (TSIPAR integers of the same names, 0 when not configured).
  int CFOPAQUSERVDEN = 0, CFOPAQUSERVFOR = 0, CFOPPRESERVDEN = 0, CFOPPRESERVFOR = 0;
  void CarregaCFOPServico();

  // Small lookups and helpers for business screens.
  bool ProdutoEhEPI(qint64 codProd);
  bool NotaTemEPI(qint64 nuNota);
  bool ItemTemMovimentoEPI(qint64 nuNota, int sequencia);
  // The list holds title numbers only (integers separated by commas, or by
  // ") OR nufin IN (" as QueryTemTituloProtestado writes it).
  bool TemTituloProtestado(const QString& listaNufin);
  bool QueryTemTituloProtestado(db::DataSet& query);
  QString StatusConferencia(qint64 nuNota, int sequencia);
  int CopiaTCBINT(qint64 nuDestino, qint64 nuOrigem);
  int CodTipOperAcomp(int codEmp);
  bool EmpresaExiste(int codEmp);
  void ValidaParametroGarantido(qint64 valor, const QString& chave);
  // One value of a table: names checked against the catalogue, the
  // condition as column = value pairs joined by AND, values bound.
  QString BuscaCampo(const QString& coluna, const QString& tabela,
                     const QList<QPair<QString, QVariant>>& condicao = {});
  QString ParamTSDPAR(const QString& chave);
  bool UsaM2NosTitulos();
  int ValorGrupoProduto(int codGrupoProd);

  // Point of sale and cash register, forwarded to their service.
  tsi::TCaixa& Caixa() { return *caixa_; }
  bool UsaECF = false;
  bool MostraErroECF = false;
  bool UsaTEF = false;
  bool UsaCaixa = false;  // refreshed from TSIUSU.CAIXA of the logged user
  bool AbrindoCaixa = false;
  class TdmEcfVex* PegaDmEcf();
  bool TEFConfigurado();
  void ValidaCupomAposReducaoZ(int codEmp);
  void AtualizaUsaCaixa();
  void ValidaContaDoCaixa(int conta, int operadorExclusivo);
  // False when the opening failed (the message was shown); never raises
  // after the parameter check; refuses inside a transaction already open.
  bool AbreCaixa(int codUsu, int conta, bool novoSaldoZero, bool filtraConta);
  static int TipoTEFRede(const QString& rede);
  static bool EhRedeTEF(const QString& rede);
  void RegistraImpressaoPedido(qint64 nuNota, bool reimpressaoVedada);
  static void AdicionaNaLista(const QString& texto, QStringList& lista);

  // Export of a dataset to an Excel 97-2003 workbook chosen by the user.
  bool PodeExportarImprimir = true;
  // The database takes a row limit on a report's query (QtdLinhas); set
  // true, like PodeExportarImprimir, at every login.
  bool AceitaLimiteLinhas = true;
  // Note engines show dialogs and messages only while this is on; it is off
  // while notes are confirmed in the background (the release frame).
  bool Interativo = true;
  // Approving a note from its header confirms it in the same transaction.
  bool ConfirmaAposAprovar = false;
  void ExportaParaExcel(db::DataSet& dados, QString& arquivo);
};

// The one instance (created by the program's entry or a test).
TDmTSI& DmTSI();
bool DmTSIExiste();
