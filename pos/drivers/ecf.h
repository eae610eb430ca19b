#pragma once
// The abstract driver of one fiscal printer. The point of sale never talks
// to a printer directly: it builds one concrete driver for the configured
// brand and calls its operations. The base carries the common machinery (a
// vendor function bound by its generic name, decorated per brand, at each
// call; the return code kept and checked; the call log; the network reply
// file; the status bytes decoded into messages or exceptions) and a default
// body for most operations. A concrete driver names its library and files,
// reads its own settings, identifies the model and replaces what differs.
//
// Texts sent with amounts use the driver's decimal separator (",", a
// setting of the driver), never the process locale; dates are formatted
// here, and two-digit years are 2000 + yy.
#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>

#include "base/servicos/IDmEcfVex.h"
#include "platform/devices/BibliotecaFornecedor.h"
#include "pos/drivers/ecfRegistros.h"

// What a driver is built over: the vendor library (none: the native one is
// loaded from the program or system folder), the folders, and the clock and
// the pause that tests replace.
struct TAmbienteEcf {
  std::unique_ptr<dispositivos::TBibliotecaFornecedor> biblioteca;
  QString pastaPrograma;  // empty: the program folder
  QString pastaSistema;   // empty: the configured system folder
  std::function<void(int ms)> dorme;
  std::function<QDateTime()> agora;
};

class TEcf {
 public:
  using Decimal = num::Decimal;
  using Arg = dispositivos::ArgFornecedor;
  using Args = dispositivos::ArgsFornecedor;

  virtual ~TEcf();
  TEcf(const TEcf&) = delete;
  TEcf& operator=(const TEcf&) = delete;

  // ---- set by the concrete driver before the base construction ----
  QString NomeDLL, ArquivoConfiguracao, NomeLog, ArquivoRetorno;
  QString PastaComandos;  // ends with "/" when not empty
  bool Mfd = false, Emulador = false, ControlaPorta = false, Rede = false;

  // ---- from the parameters ----
  bool LogAtivo = false;
  int TempoEntrePagamentos = 0;  // ms
  bool ObterNumeroSerie = false;
  bool NotificaPoucoPapel = true;

  // ---- working state ----
  int UltimoRetorno = 0;
  int StatusACK = 0, StatusST1 = 0, StatusST2 = 0, StatusST3 = 0;
  bool PortaAberta = false;
  int ColunasRelatorio = 48;
  QString ArquivoLog;
  QString MarcaTexto, ModeloTexto, TipoTexto;
  quint8 CodigoModelo = 0;
  QString LetraModelo;
  QString NumeroSerieLido;
  QString PathMFDRemoto;
  QString MarcadorCancelamento, MarcadorDesconto, MarcadorNaoTributado, MarcadorIsento, MarcadorSubstituicao,
      MarcadorAliquota, MarcadorISS;
  QStringList FormasPagamento, FormasPagamentoTEF, LinhasReducaoZ;
  std::function<void(TEcfPagamento&)> OnPagamento;
  std::function<void()> OnCancelaCupom;

  // ---- the machine's surroundings (tests replace them) ----
  QChar SeparadorDecimal = QLatin1Char(',');
  QString PastaPrograma;  // folder of the program file (log, MFD.TXT)
  QString PastaSistema;   // the configured system folder of the vendor files
  std::function<void(int ms)> Dorme;
  std::function<QDateTime()> Agora;
  // The vendor library; when none is given before the construction, the
  // native one is loaded from the program or system folder.
  std::unique_ptr<dispositivos::TBibliotecaFornecedor> Biblioteca;

  // ---- operations ----
  virtual void AbrePorta();
  virtual void HabilitaRetornoEstendido();
  virtual void FechaPorta();
  virtual void LeArquivoRetorno(QString& texto);
  virtual std::vector<std::unique_ptr<TRegistroZ>> LeReducoesZ(int reducaoInicial, int reducaoFinal);
  virtual QString NumeroSerie();
  virtual quint8 Marca() const = 0;
  virtual bool ReducaoZPendente();
  virtual void GeraRelatorioSintegra(int mes, int ano, const QString& cidade, const QString& fax,
                                     const QString& codigoConvenio, const QString& codigoNatureza,
                                     const QString& codigoFinalidade, const QString& endereco, const QString& numero,
                                     const QString& complemento, const QString& bairro, const QString& cep,
                                     const QString& razaoSocial, const QString& telefone, const QString& tipo,
                                     const QString& arquivoDestino);
  virtual void GeraArquivoMFD(int tipoGeracao, const QString& tipo, const QString& inicial, const QString& final_,
                              const QString& chavePublica, const QString& chavePrivada, QString& arquivo);
  virtual void GeraEspelhoMFD(const QString& tipo, const QString& arquivoDestino, const QString& inicial,
                              const QString& final_, const QString& chavePublica, const QString& chavePrivada,
                              QString& arquivo);
  virtual QString DataHoraGravacaoSoftwareBasico();
  virtual void LeMemoriaFiscalPorData(QDate dataInicial, QDate dataFinal);
  virtual QString ContadorCupomFiscal();
  virtual QString NumeroCupom();
  virtual QString NumeroOperacoesNaoFiscais();
  virtual QString ContadorComprovantesCredito();
  virtual QString ContadorRelatoriosGerenciais();
  virtual QString DadosUltimaReducao();
  virtual bool ImpressoraArredonda();
  virtual Decimal SubTotal();
  virtual Decimal GrandeTotal();
  virtual QString GrandeTotalTexto();
  virtual bool CupomAberto();
  virtual std::unique_ptr<TAliquotas> LeAliquotas(bool geraErro);
  virtual const QStringList& LeFormasPagamento();
  virtual bool VerificaEstadoImpressora();
  virtual QDateTime DataHoraImpressora();
  virtual quint8 FlagsFiscais();
  virtual bool ProgramaArredondamento();
  virtual bool ProgramaTruncamento();
  virtual bool ExisteFormaPagamento(const QString& forma);
  virtual quint8 Modelo() const { return CodigoModelo; }
  virtual int NomeiaTotalizadorNaoFiscal(const QString& nome);
  virtual const QStringList& TotalizadoresNaoFiscais();
  virtual int NumeroReducoes();
  virtual Decimal GrandeTotalUltimaReducao();
  virtual void ProgramaHorarioVerao();
  virtual void GravaMemoriaFiscalPorData(const QString& tipo, const QString& arquivoDestino, QDate dataInicial,
                                         QDate dataFinal);
  virtual void GravaMemoriaFiscalPorReducao(int reducaoInicial, int reducaoFinal, const QString& tipo,
                                            const QString& arquivoDestino);
  virtual void AbreCupom(const QString& documento, const QString& nome, const QString& endereco);
  virtual void ImprimeCodigoBarrasEAN13(const QString& codigo);
  virtual void VerificaImpressoraLigada();
  virtual void VendeItem(TEcfItem& item);
  virtual void CancelaItem(int numero);
  virtual void CancelaItemAnterior();
  virtual void IniciaFechamentoCupom(quint8 tipoAjuste, int tipoValor, Decimal valor);
  virtual void EfetuaPagamentos(TEcfPagamentos& pagamentos);
  virtual void TerminaFechamentoCupom(const QStringList& mensagem);
  virtual void FechaCupom(const QString& forma, bool desconto, bool porValor, Decimal valorAjuste, Decimal valorPago,
                          const QStringList& mensagem);
  virtual void FechaCupomResumido(const QString& forma, const QString& mensagem);
  virtual void CancelaCupom();
  virtual void RecebimentoNaoFiscal(TEcfPagamento& pagamento);
  virtual void AberturaDoDia(Decimal valor);
  virtual void FechamentoDoDia();
  virtual bool RelatorioGerencial(QStringList& linhas);
  virtual bool FechaRelatorioGerencial();
  virtual bool AbreRelatorioGerencial(const QString& indice);
  virtual bool AbreComprovanteVinculado(TEcfPagamento& pagamento, const QString& coo);
  virtual bool UsaComprovanteVinculado(QStringList& linhas);
  virtual bool FechaComprovanteVinculado();
  virtual bool GavetaAberta();
  virtual void AcionaGaveta();
  virtual bool LeituraX();
  virtual void ReducaoZ();
  virtual void ImprimeMemoriaFiscalPorData(const QString& tipo, QDate dataInicial, QDate dataFinal);
  virtual void ImprimeMemoriaFiscalPorReducao(int reducaoInicial, int reducaoFinal, const QString& tipo);
  virtual void Sangria(Decimal valor);
  virtual void Suprimento(const QString& forma, Decimal valor);
  virtual void CupomAdicional();
  virtual void ImprimeCheque(const QString& banco, const QString& favorecido, const QString& cidade,
                             const QString& mensagem, QDate data, Decimal valor);
  virtual void ProgramaMoeda(const QString& singular, const QString& plural);
  virtual bool IndicadorUltimaReducao();
  virtual bool FlagFiscal(int tipo);
  virtual void ProgramaFormaPagamento(const QString& forma);
  virtual void AcionaGuilhotina();
  virtual void DownloadMFDPorData(QDate dataInicial, QDate dataFinal);
  virtual void DownloadMFDPorCOO(int cooInicial, int cooFinal);
  virtual void FormataMFDPorCOO(int cooInicial, int cooFinal);
  virtual void FormataMFDPorData(QDate dataInicial, QDate dataFinal);
  virtual void GeraRegistrosCAT52(const QString& arquivoOrigem, const QString& data, QString& arquivo);
  virtual QString NomeArquivoPAF(const QString& data);
  virtual QStringList RegistrosTipo60();
  virtual Decimal TotalSuprimento();
  virtual Decimal TotalSangria();
  virtual Decimal TotalTroco();
  virtual Decimal TotalDinheiro();
  virtual Decimal SaldoDinheiro();
  virtual QDate DataUltimaReducao();
  virtual void ProgramaAliquota(const QString& aliquota, int tipo);
  virtual int IndiceRelatorioGerencial(const QString& nome);
  virtual void NomeiaRelatorioGerencial(const QString& nome);
  virtual void GeraArquivoMFDPAF(int tipoGeracao, const QString& arquivoOrigem, const QString& tipo,
                                 const QString& inicial, const QString& final_, const QString& chavePublica,
                                 const QString& chavePrivada, QString& arquivo);
  virtual void GeraRegistrosTipoE(const QString& arquivo, const QString& texto2, const QString& texto3,
                                  const QString& texto4, const QString& texto5);

  // ---- hooks ----
  // Examines UltimoRetorno and reports it through MostraErro; with
  // `verificaStatus` reads the status bytes afterwards (also when the
  // report raised) and decodes them.
  virtual void AnalisaRetorno(bool verificaStatus) = 0;
  virtual QString TextoErroEstendido(int codigo) const;

  // ---- shared machinery ----
  // The decorated name of a generic vendor function.
  virtual QString DecoraNome(const QString& nome) const = 0;
  // The decoration of each brand: a name holding an underscore is used as
  // it is; otherwise brand 1 puts "Bematech_FI_" before it, 2 "Elgin_", 4
  // "ECF_", 5 puts "_ECF_Daruma" after it, 6 leaves it unchanged.
  static QString DecoraNomeMarca(const QString& nome, int marca);
  // Binds and calls; the code goes to UltimoRetorno. "Função %s não
  // encontrada na %s." when the library lacks it.
  int ChamaDLL(const QString& nome, Args& args);
  int ChamaDLL(const QString& nome, std::initializer_list<Arg> args);
  void GravaLog(const QString& funcao, const QVariantList& valores);
  void MostraErro(const QString& mensagem, bool fatal, bool comunicacao);
  void VerificaStatus();
  // Inside a payment or a receipt, notices about the transaction are
  // failures (see AnalisaRetorno of the drivers).
  bool EmPagamento() const { return emPagamento_ > 0; }
  // The checks of an item's tax rate, price, quantity and adjustment that
  // every brand makes before a sale ("Alíquota deve ser informada" ...).
  void ValidaValoresItem(const TEcfItem& item);
  // The two-digit index of a taxed item's rate ("T" or "S" and the rate in
  // hundredths) in the printer's programmed rates.
  QString IndiceAliquotaItem(const TEcfItem& item);
  // The return analysis of the brands whose library answers with a code
  // and a status call of its own ("RetornoImpressora", or its MFD form):
  // the code's class from `classeRetorno` (0 nothing, 1 notice, 2 fatal,
  // 3 communication) decides the report; the status is read afterwards,
  // also when the report raised.
  void AnalisaRetornoComStatus(bool verificaStatus, int (*classeRetorno)(int, QString&));
  void AguardaArquivoRetorno();
  void ApagaArquivoRetorno();
  static int LocalizaLinha(const QStringList& linhas, const QString& texto, const QString& mensagem);
  void CarregaFormasPagamento(const QString& texto);
  void ValidaFormaPagamentoTEF(const QString& forma);
  TAliquotas& Aliquotas();
  bool TemAliquotas() const { return static_cast<bool>(aliquotas_); }
  void GravaTotalizadorZ(const QString& marcador, const QString& nome, TRegistroZ& registro, QString texto);
  void CarregaTotaisZ(const QString& texto, TRegistroZ& registro);
  void GeraDadosSintegra(QDate dataInicial, QDate dataFinal);
  void DownloadMFDRemoto(QDate dataInicial, QDate dataFinal);
  const QStringList& Log() const { return log_; }

  // Amount texts: "##########0.00" with the driver's separator, and the
  // same number of places without a separator ("12,50" -> "1250").
  QString ValorComSeparador(Decimal v, int casas = 2, int largura = 0) const;
  static QString ValorSemSeparador(Decimal v, int casas);
  static QString DataTexto(QDate d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }
  static QString DataCurta(QDate d) { return d.toString(QStringLiteral("ddMMyy")); }
  // "ddmmyy" with the year 2000 + yy; an invalid date when it is no date.
  static QDate LeDataCurta(const QString& ddmmyy);

 protected:
  // The payment list was read from the printer (a driver that programs a
  // payment clears it so that the next look-up reads again).
  bool formasCarregadas_ = false;
  explicit TEcf(TAmbienteEcf ambiente);
  // The common construction, run by the concrete driver once its own
  // settings are read.
  void Inicializa(const TEcfParams& params);
  virtual QHash<QString, QByteArray> Assinaturas() const { return {}; }
  // The end of a driver's life, run by the concrete driver's destructor:
  // the log saved once more and the port closed when the driver opened it.
  void Finaliza();
  void CarregaDLL();
  // Query shape: a buffer of n blanks, the network reply when in network
  // mode, the check, the log entry.
  QString Consulta(const QString& funcao, int tamanho, const QString& nomeLog, bool loga = true);
  // Query of an integer the library writes (in network mode, a reply of up
  // to `tamanhoRede` characters), checked and logged under its name.
  int ConsultaInteiro(const QString& funcao, int tamanhoRede);
  // Command shape: the call, the log entry, the check.
  void Comando(const QString& funcao, std::initializer_list<Arg> args, const QString& nomeLog,
               const QVariantList& valoresLog);
  QString Caminho(const QString& arquivo) const { return PastaComandos + arquivo; }
  void ApagaSeExiste(const QString& caminho, bool falhaIgnorada);
  void EnviaBlocos(QStringList& linhas, const QString& funcao, const QString& vazio);
  static QString Mascara(const QString& texto);
  static QString MascaraDocumento(const QString& texto);

  int emPagamento_ = 0;

 private:
  std::unique_ptr<TAliquotas> aliquotas_;
  QStringList log_;
  bool totalizadoresLidos_ = false;
  QStringList totalizadores_;
  bool relatoriosLidos_ = false;
  QStringList relatorios_;
};
