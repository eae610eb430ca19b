#pragma once
// The driver of brand 6: vendor library "DLLG2.DLL", a named-command
// protocol. Every operation clears the library's parameter list, checks the
// printer's indicator bits, adds its parameters by name, value and type
// code, executes one command by name and examines the error the library
// reports for it; every printer value (counters, totals, texts, dates,
// indicators) is a named register read through the same protocol. Its
// settings are the station's (settings-store section "ECF"); it writes no
// vendor file. The reduction records it builds itself (type-60 records and
// the printer's electronic file) are in ecfFiscNETReducao.cpp.
#include "pos/drivers/ecf.h"

class TEcfFiscNET : public TEcf {
 public:
  // Parameter type codes of the library.
  enum Tipo { Logico = 0, Data = 2, Codigo = 4, Valor = 6, Texto = 7, Inteiro = 9, Documento = 10 };
  struct Param {
    QString nome, valor;
    int tipo;
  };

  explicit TEcfFiscNET(const TEcfParams& params, TAmbienteEcf ambiente = {});
  ~TEcfFiscNET() override;

  int HandleDriver = 0;
  QString PortaDriver;
  QStringList TextoImpresso;
  QStringList Retornos;
  QStringList NomesGerenciais;

  quint8 Marca() const override { return 6; }
  QString DecoraNome(const QString& nome) const override { return DecoraNomeMarca(nome, Marca()); }
  void AnalisaRetorno(bool verificaStatus) override { TrataRetorno(verificaStatus); }

  void AbrePorta() override;
  void HabilitaRetornoEstendido() override {}
  void FechaPorta() override;
  QString NumeroSerie() override;
  bool ReducaoZPendente() override;
  QString ContadorCupomFiscal() override;
  QString NumeroCupom() override;
  QString NumeroOperacoesNaoFiscais() override;
  QString ContadorComprovantesCredito() override;
  QString ContadorRelatoriosGerenciais() override;
  Decimal SubTotal() override;
  Decimal GrandeTotal() override;
  bool CupomAberto() override;
  std::unique_ptr<TAliquotas> LeAliquotas(bool geraErro) override;
  const QStringList& LeFormasPagamento() override;
  QDateTime DataHoraImpressora() override;
  int NomeiaTotalizadorNaoFiscal(const QString& nome) override;
  const QStringList& TotalizadoresNaoFiscais() override;
  int NumeroReducoes() override;
  Decimal GrandeTotalUltimaReducao() override;
  QString DadosUltimaReducao() override;
  void ProgramaHorarioVerao() override;
  void GravaMemoriaFiscalPorData(const QString& tipo, const QString& arquivoDestino, QDate dataInicial,
                                 QDate dataFinal) override;
  void GravaMemoriaFiscalPorReducao(int reducaoInicial, int reducaoFinal, const QString& tipo,
                                    const QString& arquivoDestino) override;
  void AbreCupom(const QString& documento, const QString& nome, const QString& endereco) override;
  void VendeItem(TEcfItem& item) override;
  void CancelaItem(int numero) override;
  void CancelaItemAnterior() override { CancelaItem(-1); }
  void IniciaFechamentoCupom(quint8 tipoAjuste, int tipoValor, Decimal valor) override;
  void EfetuaPagamentos(TEcfPagamentos& pagamentos) override;
  void TerminaFechamentoCupom(const QStringList& mensagem) override;
  void FechaCupomResumido(const QString& forma, const QString& mensagem) override;
  void CancelaCupom() override;
  void RecebimentoNaoFiscal(TEcfPagamento& pagamento) override;
  void AberturaDoDia(Decimal) override {}
  void FechamentoDoDia() override {}
  bool RelatorioGerencial(QStringList& linhas) override;
  bool FechaRelatorioGerencial() override;
  bool AbreRelatorioGerencial(const QString& indice) override;
  bool AbreComprovanteVinculado(TEcfPagamento& pagamento, const QString& coo) override;
  bool UsaComprovanteVinculado(QStringList& linhas) override;
  bool FechaComprovanteVinculado() override { return FechaRelatorioGerencial(); }
  bool GavetaAberta() override;
  void AcionaGaveta() override;
  bool LeituraX() override;
  void ReducaoZ() override;
  void ImprimeMemoriaFiscalPorData(const QString& tipo, QDate dataInicial, QDate dataFinal) override;
  void ImprimeMemoriaFiscalPorReducao(int reducaoInicial, int reducaoFinal, const QString& tipo) override;
  void Sangria(Decimal valor) override;
  void Suprimento(const QString& forma, Decimal valor) override;
  void CupomAdicional() override;
  void ProgramaMoeda(const QString& singular, const QString& plural) override;
  bool IndicadorUltimaReducao() override;
  bool FlagFiscal(int tipo) override;
  void ProgramaFormaPagamento(const QString& forma) override;
  void AcionaGuilhotina() override;
  void DownloadMFDPorData(QDate dataInicial, QDate dataFinal) override;
  void DownloadMFDPorCOO(int cooInicial, int cooFinal) override;
  void FormataMFDPorCOO(int cooInicial, int cooFinal) override;
  void FormataMFDPorData(QDate dataInicial, QDate dataFinal) override;
  Decimal TotalSuprimento() override;
  Decimal TotalSangria() override;
  Decimal TotalTroco() override;
  Decimal TotalDinheiro() override;
  QDate DataUltimaReducao() override;
  void ProgramaAliquota(const QString& aliquota, int tipo) override;
  int IndiceRelatorioGerencial(const QString& nome) override;
  void NomeiaRelatorioGerencial(const QString& nome) override;

  // ---- the reduction records (ecfFiscNETReducao.cpp) ----
  void GeraRelatorioSintegra(int mes, int ano, const QString& cidade, const QString& fax,
                             const QString& codigoConvenio, const QString& codigoNatureza,
                             const QString& codigoFinalidade, const QString& endereco, const QString& numero,
                             const QString& complemento, const QString& bairro, const QString& cep,
                             const QString& razaoSocial, const QString& telefone, const QString& tipo,
                             const QString& arquivoDestino) override;
  QString NomeArquivoPAF(const QString& data) override;
  void GeraRegistrosCAT52(const QString& arquivoOrigem, const QString& data, QString& arquivo) override;
  QStringList RegistrosTipo60() override;
  // The type-60 records of reduction n from its Z report's detail-tape
  // text; writes the reduction's electronic file.
  QStringList RegistrosReducao(int n, int coo, const QStringList& texto);

  // ---- the protocol ----
  // The returns text cut into "Nome=valor" lines: at every blank outside
  // double quotes; the quotes and every "#" outside them dropped.
  static QStringList SeparaRetornos(const QString& texto);
  // A register by its kind ("NomeTexto", "NomeInteiro", "NomeDadoMonetario",
  // "NomeData", "NomeHora", "NomeIndicador") and name; amounts lose every ".".
  QString LeInformacao(const QString& tipo, const QString& nome);
  int LeInteiro(const QString& nome);
  Decimal LeMoeda(const QString& nome);
  // The indicator bits' blocking conditions, raised before any command; with
  // `poucoPapel` the low-paper sensor is read too (a notice only).
  void VerificaIndicadores(bool poucoPapel);
  void TrataRetorno(bool geraErro);
  void VerificaErro(bool geraErro);
  // One command: parameters cleared, the indicator check (status -1 none, 0
  // without and 1 with the low-paper test), the parameters, the command and
  // its check (0 none, 1 without raising, 2 raising).
  void Executa(const QString& comando, const QList<Param>& params, int status, int verifica);
  // The text the printer produced for the last reading.
  QStringList LeImpressao();
  static QString ValorDeRetorno(const QStringList& retornos, const QString& nome);

 private:
  void LeConfiguracao(const TEcfParams& params);
  void LeModelo();
  void LimpaParams();
  void AdicionaParam(const Param& p);
  QString TextoDLL(const QString& funcao, int tamanho);
  void PagaCupom(const QString& forma, const QString& valor);
  void EncerraDocumento(bool geraErro, const QStringList& linhas, bool comLinhas);
  void AvancaPapel();
  void ImprimeTexto(const QString& texto);
  bool EnviaLinhas(QStringList& linhas, const QString& vazio, bool remove, bool abre);
  bool SemErro() const { return UltimoRetorno <= 0; }
  bool Indicador(int bit);
  Decimal TotalNaoFiscal(const QString& nome);
  void SalvaImpressao(const QString& arquivo);
  void NaoFiscal(const QString& totalizador, Decimal valor);

  bool totalizadoresLidos_ = false;
  QStringList totalizadores_;
};
