#pragma once
// The driver of brand 5 over "DARUMAFRAMEWORK.DLL": names get the suffix
// "_ECF_Daruma" (those holding an underscore are used as written); every
// printer value is read by its information index; rates, payment methods,
// totalisers and reports are programmed by kind ("confCadastrarPadrao").
// Its settings come from the station's settings store.
#include "pos/drivers/ecf.h"

class TEcfDaruma : public TEcf {
 public:
  explicit TEcfDaruma(const TEcfParams& params, TAmbienteEcf ambiente = {});
  ~TEcfDaruma() override { Finaliza(); }

  quint8 Marca() const override { return 5; }
  QString DecoraNome(const QString& nome) const override;
  void AnalisaRetorno(bool verificaStatus) override;
  QString TextoErroEstendido(int codigo) const override;

  void AbrePorta() override;
  void FechaPorta() override;
  void HabilitaRetornoEstendido() override {}
  void ProgramaMoeda(const QString&, const QString&) override {}
  QString NumeroSerie() override;
  bool ReducaoZPendente() override;
  QString DataHoraGravacaoSoftwareBasico() override;
  QString ContadorCupomFiscal() override;
  QString NumeroCupom() override;
  QString NumeroOperacoesNaoFiscais() override;
  QString ContadorComprovantesCredito() override;
  QString ContadorRelatoriosGerenciais() override;
  QString DadosUltimaReducao() override;
  Decimal GrandeTotal() override;
  QString GrandeTotalTexto() override;
  bool CupomAberto() override;
  std::unique_ptr<TAliquotas> LeAliquotas(bool geraErro) override;
  const QStringList& LeFormasPagamento() override;
  QDateTime DataHoraImpressora() override;
  quint8 FlagsFiscais() override;
  int NomeiaTotalizadorNaoFiscal(const QString& nome) override;
  const QStringList& TotalizadoresNaoFiscais() override;
  int NumeroReducoes() override;
  Decimal GrandeTotalUltimaReducao() override;
  bool IndicadorUltimaReducao() override;
  void ProgramaFormaPagamento(const QString& forma) override;
  Decimal TotalSuprimento() override;
  Decimal TotalSangria() override;
  Decimal TotalTroco() override;
  Decimal TotalDinheiro() override;
  Decimal SaldoDinheiro() override;
  QDate DataUltimaReducao() override;
  void ProgramaAliquota(const QString& aliquota, int tipo) override;
  int IndiceRelatorioGerencial(const QString& nome) override;
  void NomeiaRelatorioGerencial(const QString& nome) override;

  // ---- coupons, receipts, reports and cash ----
  void ProgramaHorarioVerao() override;
  void AbreCupom(const QString& documento, const QString& nome, const QString& endereco) override;
  void ImprimeCodigoBarrasEAN13(const QString& codigo) override;
  void VendeItem(TEcfItem& item) override;
  void CancelaItem(int numero) override;
  void IniciaFechamentoCupom(quint8 tipoAjuste, int tipoValor, Decimal valor) override;
  void EfetuaPagamentos(TEcfPagamentos& pagamentos) override;
  void TerminaFechamentoCupom(const QStringList& mensagem) override;
  void FechaCupomResumido(const QString& forma, const QString& mensagem) override;
  void CancelaCupom() override;
  void RecebimentoNaoFiscal(TEcfPagamento& pagamento) override;
  bool RelatorioGerencial(QStringList& linhas) override;
  bool FechaRelatorioGerencial() override;
  bool AbreRelatorioGerencial(const QString& indice) override;
  bool AbreComprovanteVinculado(TEcfPagamento& pagamento, const QString& coo) override;
  bool UsaComprovanteVinculado(QStringList& linhas) override;
  bool FechaComprovanteVinculado() override;
  void AcionaGaveta() override;
  bool LeituraX() override;
  void ReducaoZ() override;
  void Sangria(Decimal valor) override;
  void Suprimento(const QString& forma, Decimal valor) override;
  void ImprimeCheque(const QString& banco, const QString& favorecido, const QString& cidade, const QString& mensagem,
                     QDate data, Decimal valor) override;
  void AcionaGuilhotina() override;
  // ---- fiscal files and fiscal-memory readings ----
  void GeraRelatorioSintegra(int mes, int ano, const QString& cidade, const QString& fax,
                             const QString& codigoConvenio, const QString& codigoNatureza,
                             const QString& codigoFinalidade, const QString& endereco, const QString& numero,
                             const QString& complemento, const QString& bairro, const QString& cep,
                             const QString& razaoSocial, const QString& telefone, const QString& tipo,
                             const QString& arquivoDestino) override;
  QStringList RegistrosTipo60() override;
  void GravaMemoriaFiscalPorData(const QString& tipo, const QString& arquivoDestino, QDate dataInicial,
                                 QDate dataFinal) override;
  void GravaMemoriaFiscalPorReducao(int reducaoInicial, int reducaoFinal, const QString& tipo,
                                    const QString& arquivoDestino) override;
  void ImprimeMemoriaFiscalPorData(const QString& tipo, QDate dataInicial, QDate dataFinal) override;
  void ImprimeMemoriaFiscalPorReducao(int reducaoInicial, int reducaoFinal, const QString& tipo) override;
  void DownloadMFDPorData(QDate dataInicial, QDate dataFinal) override;
  void DownloadMFDPorCOO(int cooInicial, int cooFinal) override;
  void FormataMFDPorCOO(int cooInicial, int cooFinal) override;
  void FormataMFDPorData(QDate dataInicial, QDate dataFinal) override;
  void GeraEspelhoMFD(const QString& tipo, const QString& arquivoDestino, const QString& inicial,
                      const QString& final_, const QString& chavePublica, const QString& chavePrivada,
                      QString& arquivo) override;
  void GeraArquivoMFD(int tipoGeracao, const QString& tipo, const QString& inicial, const QString& final_,
                      const QString& chavePublica, const QString& chavePrivada, QString& arquivo) override;
  void GeraRegistrosCAT52(const QString& arquivoOrigem, const QString& data, QString& arquivo) override;
  QString NomeArquivoPAF(const QString& data) override;
  // The first and last day of a SINTEGRA month: the month's last day, or
  // the last day with data when that is earlier.
  static std::pair<QDate, QDate> PeriodoSintegra(int mes, int ano, QDate ultimoDia);

  // Most minutes the computer's clock may differ from the printer's at a
  // reduction.
  int ToleranciaRelogioMinutos = 5;

  // The code's text and how it is reported: 0 nothing, 1 notice, 2 fatal,
  // 3 communication.
  static int ClasseRetorno(int codigo, QString& mensagem);
  // The model code (a character) and letter of a model text; false when the
  // model is unknown.
  static bool ProcuraModelo(const QString& texto, quint8& codigo, QString& letra);
  // The payment list of the library ("Dinheiro;Cartao;;"): names in capitals
  // without repeats. The library's list carries no linked-receipt flag, so
  // the flag ("S" allows card use) comes from the station's list of names
  // that allow linked receipts (`vinculados`, any case); a station without
  // that list allows them on every name but cash.
  static void CarregaFormasPagamento(const QString& texto, QStringList& formas, QStringList& tef,
                                     const QStringList& vinculados = {});
  // The value at an information index, in a buffer of `largura` blanks.
  QString RetornaInformacao(const QString& indice, int largura);

  // Reads the station's settings (run by the construction).
  void CarregaConfiguracao();

  QString PastaSintegra, PortaSerial, Velocidade, Produto, VersaoDLL, CodigoCupomAdicional;
  int CodigoErro = 0, CodigoAviso = 0;

 protected:
  QHash<QString, QByteArray> Assinaturas() const override;

 private:
  void VerificaModelo();
  void InterpretaStatus();
  // An index reading; in network mode the value comes back in the reply file.
  QString Informacao(const QString& indice, int largura, bool rede);
  Decimal Centesimos(const QString& texto) const;
  // Sends lines in pieces: the first alone, then three at a time.
  bool EnviaLinhas(QStringList& linhas, const QString& funcao, const QString& nomeLog);
  // A command's check: with MFD, or when it failed, the return code; a
  // printer without MFD that accepted it also gets its status read.
  void ConfereComando();
  void AlteraRegistro(const QString& tipo);
  QDate UltimoDiaComDados();
  void BaixaEspelho(const QString& tipo, const QString& inicial, const QString& final_);
  void CopiaLeitura(const QString& arquivoDestino);
  void CopiaDownload(const QString& nome);

  bool totalizadoresLidos_ = false;
  QStringList totalizadores_;
  bool relatoriosLidos_ = false;
  QStringList relatorios_;
};
