#pragma once
// The point-of-sale module of the database: it handles the base module's
// events against the tables (printer registration by serial, grand total,
// document records, closed-register checks, the date of the last
// fiscal-memory reading), starts the day, links the open cash register to
// the printer, bleeds and supplies the cash, issues the Z reduction, keeps
// the stock snapshot and signs the files written for the tax authority.
// One instance per run, created by TDmTSI::PegaDmEcf.
#include <QDateTime>
#include <QString>
#include <functional>

#include "pos/module/ecfPadrao.h"

class TDmTSI;
namespace db {
class Query;
}

// A payment of a coupon made from one of its note's financial titles.
class TVexPagamento : public TEcfPagamento {
 public:
  qint64 NUFIN = 0;
};

class TdmEcfVexPDV : public TdmEcfPadrao {
 public:
  explicit TdmEcfVexPDV(TDmTSI& dm, QObject* owner = nullptr);
  ~TdmEcfVexPDV() override;

  // Creation (settings, driver, printer registration, grand total,
  // rounding agreement) and the start of the day.
  void InicializaECF() override;
  void DataModuleCreate();
  void IniciaDia() override;

  void RegistraImpressora();
  void ConfereGrandeTotal(num::Decimal gravado);
  void GravaGrandeTotal() override;
  void MarcaCupomAberto(const QString& sn);
  void ValidaCaixaECF(bool levanta) override;
  void TestaCaixaFechado();
  void Sangria(num::Decimal valor) override;
  void Suprimento(const QString& formaPagamento, num::Decimal valor) override;
  void ReducaoZ() override;
  void CapturaReducaoZ(bool informa);
  void CancelaPreVendas(bool pergunta);
  void AtualizaEstoquePAF();
  // The snapshot for a movement date (the driver's, above).
  void AtualizaEstoquePAF(const QDate& movimento);
  // Runs after the snapshot was found out of date, before it is taken
  // (tests hold two stations there).
  std::function<void()> AntesDeAtualizarEstoque;
  void GeraTrocoCartao();
  void GravaDataUltimaLMF(const QDateTime& data);
  QDate DataMovimento();

  // The customer's document before a coupon, in the states of UFCAPTURACPF:
  // asked through the registered window ("Nota Fiscal Paulista", "Dados do
  // Cliente" outside SP); kept trimmed on OK, cleared otherwise.
  void InformaConsumidor();
  QString DocumentoCliente, NomeCliente;
  using JanelaConsumidor = std::function<bool(const QString& titulo, QString& documento, QString& nome)>;
  static JanelaConsumidor& PedeConsumidor();

  // Document records, the file list and file signing.
  void RegistraDocumento(const TDocumentoEcf& d);
  void GeraListaMD5(bool mostraMensagem);
  void AssinaArquivoEAD(const QString& arquivo) override;
  void PreparaChavesEAD();
  void LiberaChavesEAD();

  // The first start of the point of sale where the database has no
  // application record or this station no passphrase of its key: with no
  // record, a new key pair is made under a passphrase the operator types
  // twice and the record is written; with a record, the operator types its
  // passphrase, which must open the stored private key. The passphrase is
  // then kept where the station keeps it (ead::GuardaSenha). Nothing is
  // asked when both are there; a cancelled question leaves the module
  // unmade with the message of what is missing.
  void PreparaAplicativo();
  // Runs after the record was found missing, before it is written (tests
  // hold two stations there).
  std::function<void()> AntesDeGravarAplicativo;
  // The operator's passphrase: nova for a new key; false when cancelled.
  using JanelaSenhaChave = std::function<bool(bool nova, QString& senha)>;
  static JanelaSenhaChave& PedeSenhaChave();

  // The rounding texts of the start: empty when printer and system agree.
  static QString TextoArredondamento(bool impressoraArredonda, bool sistemaTrunca);

  // ---- the coupon of a note (cupomNota.cpp) ----
  void ValidaEmpresa(int codEmp);
  void AbreCupomNota(qint64 nuNota, const QString& documento);
  void GravaDadosCupom(qint64 nuNota, const QDateTime& dataHora);
  TEcfPagamentos PagamentosNota(qint64 nuNota);
  void FechaCupomNota(qint64 nuNota, bool desconto, bool porValor, num::Decimal valor);
  QStringList TextosCupom();
  QString EnderecoCliente(int codEnd, const QString& numEnd, const QString& complemento);
  // The state programme's line of the company's state; empty for none.
  QString ProgramaEstadual();
  qint64 NumeroDAV();
  bool EmiteVendaPrazo();
  void ImprimeComprovanteVendaPrazo(qint64 nuNota, TEcfPagamentos& pagamentos);
  void ImprimeAutorizacaoDesconto(qint64 nuNota, TEcfPagamentos& pagamentos);
  void ImprimeCheques(qint64 nuNota);
  void ConfirmaCupom();
  qint64 NotaDoCupomAtual();
  void CancelaUltimoCupom();
  void CancelaCupomAbertoBD();
  void FechaCancelaCupomSemNota();
  void CancelaCupomPreVenda();
  void VerificaUltimoCupom();
  void VerificaCupomNaoCancelado();
  // The whole sale of a note: customer, opening, the note's items, closing
  // with the header's adjustment. Refused before the printer is addressed
  // when the coupon's total would differ from what the titles pay.
  void ImprimeCupomNota(qint64 nuNota) override;
  // The header's discounts less its accessory values (above zero a discount).
  num::Decimal AjusteCabecalho(qint64 nuNota);
  num::Decimal TotalTitulosCupom(qint64 nuNota, bool& temTitulos);
  // Set by the payment screen's "&Voltar nos itens"; cleared as each
  // closing starts.
  bool VoltarNosItens = false;
  bool UsaRazaoSocial = false;     // the customer is named by RAZAOSOCIAL
  bool VendaConvenio = false;      // agreement sales print the deduction form
  bool TintaDisponivel = false;    // a note without titles still prints
  int LarguraCidade = 20;
  int ModoDocumentoVenda = 0;      // 2: DAV
  int ModoDocumentoVendaPDV() override { return ModoDocumentoVenda; }
  // ---- card events on the coupon's titles (eventosCartao.cpp) ----
  QString DescricaoPagamentoTEF(int tipo, const QString& rede);
  QString DescricaoTipoTitulo(qint64 nuFin);
  void RedeTefAlterada(TEcfPagamento& pagamento, const QString& rede, const QString& tipoTransacao,
                       const QString& nroTransacao);
  // CODTIPTIT of the network's type (of the subtype when one is given), -1
  // for none; its card fee in `taxa`.
  int TipoTituloRede(const QString& rede, const QString& subTipo, num::Decimal* taxa = nullptr);
  void ErroTef(TEcfPagamento& pagamento, bool& acao, int& mr);
  void LancaTroco(TEcfPagamento& pagamento);
  void AjustaParcela(TEcfPagamento& pagamento);
  bool ValidaSenha(const QString& usuario, const QString& senha);
  QString UltimaDescricaoTEF;
  // Runs while a card title is held, before its network is written or it
  // is split (tests hold two stations there).
  std::function<void()> AntesDeGravarTitulo;
  // The title whose type names a card payment's description.
  qint64 NuFinDescricao = 0;
  // The payment screen for one title of the coupon: its modal result (1
  // OK, 2 cancel or back to the items). Registered by the cash screens.
  using JanelaFinanceiro = std::function<int(TdmEcfVexPDV& ecf, qint64 nuNota, qint64 nuFin, bool voltarVisivel)>;
  static JanelaFinanceiro& ExibeFinanceiro();

  // ---- state ----
  int CodEmp = 0;
  int NroCaixa = 0;
  int FusoHorario = 0;
  QString CodNacionalIdent;
  QString NroSerie;
  qint64 NuNotaAtual = 0;
  QString HostName, IP;
  int CodObsCupom = 0;
  QString TipNegEmitComp, UFCapturaCPF, UFEmpresa;
  bool FechaCxGerente = false, GravarDadosRZ = false, ConcessaoCredDF = false;
  bool CertificacaoPAF = false, CertificacaoTEF = false;
  bool Trunca = false, AgrupaFinCF = false, DescricaoCheque = false;
  int CodTipTitChq = 0, TamEndCli = 0;
  bool ModoCancelamentoPreVenda = false;
  QString ChavePublica;
  QByteArray ChavePrivada;  // deciphered, only between PreparaChavesEAD and LiberaChavesEAD
  int ColunasRelatorio() override { return Driver().ColunasRelatorio; }
  int CodEmpresa() override { return CodEmp; }
  // The application record (TGFPAF, CODAPLICATIVO 0), read again.
  db::Query* queTGFPAF() override;
  // The folder of the files written for the tax authority ("MD5_PAF.TXT"):
  // the settings-store value "PastaArquivos" of section "PAF", else the
  // program folder.
  static QString PastaArquivosPAF();
  // The file whose digest goes to TGFPAF.MD5 (empty: the running program).
  QString ExecutavelPrincipal;

 private:
  // Reads the application record; "Não foi encontrado o registro do
  // Aplicativo no Banco de dados" when it is missing.
  void AbreAplicativo();
  db::Query& Aplicativo();
  TDmTSI& dm_;
  db::Query* queTGFPAF_ = nullptr;
};
