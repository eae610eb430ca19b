#pragma once
// The shared commercial and stock data module: lookup datasets with their
// display texts, code lists, payment terms, price tables and prices,
// currency quotes, costs, ICMS rate rows, the stock check of an item, stock
// at a date and movement in a period, lens lots, the release lookup, the
// note helpers and the offline product table. One instance per run
// (DmEst()), registered as the commercial module that the earlier
// subsystems reach through TDmEst (base/servicos/IDmEst.h).
//
// Its sources are split by topic: dmEstComercial.cpp (creation, lookups,
// code lists, detail positioning), dmEstPrecos.cpp (payment terms, prices,
// quotes, costs, rates), dmEstEstoque.cpp (stock, lots, releases, note
// helpers, offline table).
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "base/servicos/IDmEst.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TdmTPVTaxas;
namespace db {
class DataSet;
class Field;
class Query;
class StoredProc;
}  // namespace db

// ---- code lists (a field's display text) --------------------------------------------
// Stock effect on goods of or at other parties (TOP ATUALESTTERC).
QString DescrAtualEstTerc(const QString& codigo);
// Product use (USOPROD).
QString DescrUsoProd(const QString& codigo);
// The numbering key of a TOP's numbering base letter; any other letter
// raises the two-line message naming it.
QString ChaveNumeracao(const QString& letra);
// Field handlers over the two lists (other letters leave the text as is).
void DescrUsoProdGetText(const db::Field& campo, QString& texto, bool exibicao);

class TDmEstComercial : public TDmEst {
 public:
  explicit TDmEstComercial(TDmTSI& dm, QObject* dono = nullptr);
  ~TDmEstComercial() override;

  // ---- creation and lookups (dmEstComercial.cpp) ---------------------------------
  void DmEstCreate();
  void DmEstDestroy();
  TDmTSI& Dm() const { return dm_; }

  // Position the detail query on one partner, product or service: a blank
  // code does nothing; the query is reopened only for a new code, with its
  // code line bound as a parameter.
  void AbreParceiro(const QString& codParc) override;
  void AbreProduto(const QString& codProd);
  void AbreServico(const QString& codServ);
  // True when the logged user's access letters do not contain "C".
  bool PodeCancelar();
  void queDBINewRecord(db::DataSet& ds);
  void queDBIBeforeOpen(db::DataSet& ds);
  void queDBIAfterPost(db::DataSet& ds);

  // Display handlers named by the screens that bind to the lookups.
  static void queLTGFTPVSUBTIPOVENDAGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTGFGRUVALESTGetText(const db::Field& campo, QString& texto, bool exibicao);
  static void quelTSIEVESINALGetText(const db::Field& campo, QString& texto, bool exibicao);
  static void quelMotoristaSITUACAOSetText(db::Field& campo, const QString& texto);
  static void quelMotoristaTIPPESSOAGetText(const db::Field& campo, QString& texto, bool exibicao);

  // Lookup datasets (LOONOME the description unless stated).
  db::Query *quelTGFVEI = nullptr, *quelTGFORD = nullptr, *quelTGFVOL = nullptr, *quelTGFOBS = nullptr,
            *quelTGFIPI = nullptr, *quelTGFCFO = nullptr, *quelTGFCFPS = nullptr, *quelTGFLOC = nullptr,
            *quelTGFPRO = nullptr, *quelTGFGRU = nullptr, *quelTGFGRUsint = nullptr, *quelTGFTPV = nullptr,
            *quelTGFFOR = nullptr, *quedTGFServ = nullptr, *quelTGFServ = nullptr, *quelTGFTransp = nullptr,
            *quedTGFHCO = nullptr, *quedTGFHTE = nullptr, *quelTSIEVE = nullptr, *quelTGFROT = nullptr,
            *quedTGFROTA = nullptr, *quelPlanos = nullptr, *quelExtensaoGarantia = nullptr, *quelTGFTCF = nullptr,
            *quelTGFGENERO = nullptr, *quelTGFLST = nullptr, *quelTGFCAV = nullptr, *quelTGAMTP = nullptr,
            *quelimo = nullptr, *quelTPQQU1 = nullptr, *quelCanal = nullptr, *quelMotorista = nullptr,
            *quelTGFTDP = nullptr, *quedCli = nullptr, *quedPro = nullptr, *quedServ = nullptr, *queDBI = nullptr;
  // Queries other modules open with their own parameters.
  db::Query *queSomaIte = nullptr, *queSomaITEDesc = nullptr, *queSomaDIN = nullptr, *queUltVlr = nullptr,
            *queTGFVOA = nullptr, *queUnidCad = nullptr, *queValTransp = nullptr, *queCountObs = nullptr,
            *queTGFIPI = nullptr, *queTGFEMP = nullptr, *quePreco = nullptr, *queReferencia = nullptr;
  db::StoredProc* stpExplodirSerieLote = nullptr;

  // ---- the interface of the earlier subsystems ---------------------------------------
  void CarregarParamCusto() override;
  std::optional<int> VersaoTabelaPreco(int codTab, TDateTime data) override;
  qint64 SaldoEstoqueData(int codEmp, int codLocal, const QString& statusLote, const QString& controle, int codParc,
                          int codProd) override;
  double MovimentoEstoquePeriodo(int codEmp, int codLocal, const QString& tipMovs, const QString& controle,
                                 const QString& tipo, int codParc, int codProd) override;
  double PrecoTabelaPadrao(int codProd, int codLocal, const QString& campo, const QString& controle,
                           TDateTime data) override;
  std::optional<TUnidadeAlternativa> LocalizaVolumeAlternativo(int codProd, const QString& codVol,
                                                               const QString& controle) override;
  QString UnidadeProduto(int codProd) override;
  std::optional<TVolumeAlternativo> PrimeiroVolumeAlternativo(int codProd) override;
  QList<TItemLista> ListaClientes() override;
  QList<TItemLista> ListaProdutosServicos() override;
  bool UsaLocalEstoque() override;
  int CustoDec() override;

  // ---- payment terms, prices, quotes, costs, rates (dmEstPrecos.cpp) ---------------
  // The day after the last working day before the due date (Saturday counts
  // as a working day; Sundays and TSIFER holidays do not).
  TDateTime VencimentoUtil(TDateTime vencimento);
  int PrazoMedio(qint64 nuNota) override;
  int PrazoMax(qint64 nuNota);

  double ObtemPrecoProduto(int nuTab, int codProd, TDateTime data);
  // Every product's price in the version in one read, as ObtemPrecoProduto
  // gives it one by one (a product not in the result: 0).
  QHash<qint64, double> ObtemPrecosVersao(int nuTab);
  double ObtemPreco(int nuTab, int codProd, const QString& controle, TDateTime data, int codLocal) override;
  // The default table's price with the product's rounding step; campoNuTab,
  // when given, receives the version (cleared when there is none).
  double PrecoTabelaPadrao(int codProd, int codLocal, db::Field* campoNuTab, const QString& controle,
                           TDateTime data);
  // The version of the table that the price-table rule picks (none when the
  // table has no version then).
  std::optional<int> ObtemNuTab(int codEmp, int codParc, TDateTime data, int codLocal, int codTipVenda, int codVend);
  std::optional<int> NuTabVigente(int codTab, TDateTime data);
  bool PedidoComPrecoParceiro(const QString& tipMov, int codTipOper);
  db::Query* queObtemNutab = nullptr;  // the rule's query (TChavesDV::RegraTabelaSql)
  db::Query* queNuTab = nullptr;
  db::Query* quePrecoTab0 = nullptr;

  // Converts the value by the currency's quote at the date (PROCMOE,
  // PROCMOEINEX); the quote found goes to `cotacao` (0 when none, and the
  // value comes back unchanged).
  double ConverteMoeda(int codMoeda, double& cotacao, double valor, TDateTime data);
  double CotacaoMoeda(int codMoeda, TDateTime data) override;
  // The decimals converted alternative-unit values are rounded to (setting
  // DV_DECVLRUNALT; 0 keeps the product's own value decimals).
  int DecimaisComerciais();
  double AtualizaValorMoeda(int codMoeda, TDateTime dataAlvo, TDateTime dataOrigem, double valor) override;

  // The cost of the letter (R, E, G, M, L, Z, S, V) of the product's newest
  // cost row under the cost keying; 0 without a row or for another letter.
  double CustoProduto(const QString& letra, const QString& controle, int codProd, int codLocal, int codEmp);
  int EmpresaCusto(int codEmp);
  QString CampoCustoMetas();
  double CustoMetas(int codEmp, int codLocal, const QString& controle, int codProd);
  // The product's cost in the cost column the commercial settings choose
  // (KEP-TIPOCUSTO), from its latest cost row.
  double CustoAtualProduto(int codEmp, int codLocal, const QString& controle, int codProd) {
    return CustoMetas(codEmp, codLocal, controle, codProd);
  }

  QList<TAliquotaInterna> AbreAliquotaInterna(const QString& uf, int codProd, int codCid, int codGrupoProd) override;
  db::Query* queAliq = nullptr;

  int ProdutoPorReferencia(const QString& referencia);
  db::Query* queTGFVolAlt = nullptr;

  // ---- stock, lots, releases, note helpers (dmEstEstoque.cpp) ------------------------
  // Names the stock functions use for the values kept by the module.
  TDateTime& DataEstoque = DataSaldo;
  TDateTime& DataIniMovto = DataIniMov;
  TDateTime& DataFimMovto = DataFimMov;
  bool& SomaReservado = ConsideraReservado;
  bool& SomaEstoque = ConsideraEstoque;
  qint64& NotaImpostos = NuNotaImposto;

  // Checks the quantity against the product's stock rule; returns or raises
  // (segundaRegra: the variant of the invoicing engine).
  void ValidaEstoque(qint64 nuNota, int sequencia, int codEmp, int codProd, int codLocal, const QString& controle,
                     const QString& statusLote, double quantidade, bool pedeLiberacao, bool segundaRegra);
  // Sets RESERVA, ATUALESTOQUE, TERCEIROS and ATUALESTTERC of the item row
  // from the operation type row and the header row.
  void DefineAtualEstoque(db::DataSet& top, db::DataSet& item, db::DataSet& cabecalho);
  QString getStatusLote(const QString& tipMov, qint64 nuNota, int codProd, int atualEstoque, const QString& reserva);
  void AbreTOPNota(qint64 nuNota);
  void AbreTOP(int codTipOper, TDateTime dhAlter);
  db::Query *queTGFCAB = nullptr, *queTGFTOP = nullptr;

  double EstoqueNaData(int codEmp, int codLocal, int codProd, int codParc, const QString& controle,
                       const QString& statusLote);
  double MovimentoPeriodo(int codEmp, int codLocal, int codProd, int codParc, const QString& tipo,
                          const QString& controle, const QString& tipMovs);
  db::Query *queEst = nullptr, *queMovto = nullptr, *queEstTerc = nullptr;

  QString DescrControleLente(int codProd, const QString& controle) override;
  static QString MontaControleLente(const QString& olho, const QString& grupoLente, double diametro, double base,
                                    double adicao);

  // True when the event is released for the value; liberado carries the
  // released value in and out.
  bool VerificaLiberacao(qint64 nuNota, int evento, double& liberado, double valor, double limite,
                         const QString& nome, int sequencia, const QString& descricao, bool checarReprovada);
  bool PedeLiberacao();

  void ExcluiItensFinanceiro(qint64 nuNota);
  // Stamps the note's header with the logged user and the server's time;
  // the rows written, and the time written in *dtAlter when asked.
  int MarcaAlteracaoNota(qint64 nuNota, QDateTime* dtAlter = nullptr);
  void MarcaUsuarioItemExcluido(qint64 nuNota, int sequencia);
  qint64 ValorImpostoNota(int codImp, const QString& tipo) override;
  double CalculaValorTotal(bool truncar, double quantidade, double vlrUnit);
  bool EhNFComplementar(qint64 nuNota);
  bool TemEntrega(qint64 nuNota, int sequencia);
  bool TemCaixas(qint64 nuNota, int sequencia);
  db::Query* queTGFICX = nullptr;
  void RegistraEtapaOtica(qint64 nuNotaOrig, qint64 nuNota, int seqOtica);
  void ExcluiFaturaFrete(qint64 nuNotaOrig, qint64 numero, double vlrNota, TDateTime dtEmissao);

  // The local product table for work without the server: a SQLite file in
  // PastaOffLine (set by the screen that uses it).
  QString PastaOffLine;
  void AtualizaProdutosOffLine(bool atualizarPrecos, bool todos);
  bool UsaTabelasErr();

  // ---- protective equipment handed to employees (dmEstEPI.cpp) ----------------------
  // Requisitions (TIPMOV "J", "Q") hand equipment out, returns ("L") take it
  // back; TGFEPI holds the rules per company, product, employee function and
  // cost-centre range, TGFMEPI one movement per equipment item.
  //
  // Checks the rule of every equipment item of the note that is a
  // requisition (atualEst "B") or a return (atualEst "E") for the company,
  // cost centre and employee; raises on the first failure.
  void ValidaEPIRequisicao(qint64 nuNota, int codEmp, const QString& atualEst, int codCenCus, int codFunc);
  // The rule of the product for the employee's function and the cost centre:
  // whether the previous piece must be returned first and its validity days.
  // Raises the function or the cost-centre message followed by the suffix.
  void DadosEPI(int codEmp, int codProd, const QString& sufixo, bool& exigeDevolucao, int& diasValidade,
                TDateTime data, int codCenCus, int codFunc);
  // The employee's last movement of the product (highest note): whether it
  // was returned (only when a return is required) and whether it expired by
  // the date (both true without a movement).
  void UltimoMovimentoEPI(int codEmp, int codProd, bool& devolvido, bool& vencido, bool exigeDevolucao,
                          int diasValidade, TDateTime data, int codCenCus, int codFunc);
  // Release 36 (new piece before the old one expired) or 37 (without the
  // old one returned) of the item; when it is not released the message is
  // raised with `gerarErro`, else shown and the operation goes on.
  void LiberacaoEPI(int evento, qint64 nuNota, bool gerarErro, double quantidade, int sequencia, int codProd);
  void RegistraMovimentoEPI(int codEmp, int codProd, int codFunc, qint64 nuNota, int sequencia,
                            TDateTime dtValidade);
  // Checks every equipment item of the note (asking the releases), then
  // rewrites the note's movements in one transaction (its own when none is
  // open, rolled back on any error); a failure leaves the earlier movements
  // in place. `estrito` raises release refusals instead of showing them.
  void AtualizaMovimentoEPI(qint64 nuNota, bool estrito);

 private:
  // Each topic makes its own queries when the module is created.
  void CriaConsultasCadastro();
  void CriaConsultasPrecos();
  void CriaConsultasEstoque();

  TDmTSI& dm_;
  int linhaParceiro_ = 0, linhaProduto_ = 0, linhaServico_ = 0;
  QString campoCustoMetas_;
  bool campoCustoMetasLido_ = false;
  bool movtoAdaptado_ = false;
  int linhasMovto_ = 0;
  bool errProvado_ = false, usaErr_ = false;
  qint64 inicioContEst_ = -1;
  QString referenciaAnterior_;
  TdmTPVTaxas* taxas_ = nullptr;

  // Keys of the last opening of the queries reused while they do not change.
  struct ChavePrecoTab0 {
    int codProd = 0, codLocal = 0;
    QString controle;
    TDateTime data = 0;
    bool operator==(const ChavePrecoTab0& o) const {
      return codProd == o.codProd && codLocal == o.codLocal && controle == o.controle && data == o.data;
    }
  };
  ChavePrecoTab0 chavePrecoTab0_;
  int codTabNuTab_ = 0;
  TDateTime dataNuTab_ = 0;
  QString sqlRegra_;
  QList<qint64> paramsRegra_;
  // The quote readings of the last currency and date (after the quote-date
  // rule): the day's, the latest earlier and the earliest later; each is
  // none until read, and holds none inside when there is no such quote.
  bool cotacaoGuardada_ = false;
  int moedaCotacao_ = 0;
  TDateTime dataCotacao_ = 0;
  std::optional<std::optional<double>> leituras_[3];
  double Cotacao(int codMoeda, TDateTime data, bool reaproveita);
  // Opens the product's newest cost row under the cost keying (queCusto).
  bool AbreCusto(int codEmp, int codLocal, const QString& controle, int codProd);
  db::Query *queCusto = nullptr, *queGIProd = nullptr, *queGIGrupo = nullptr;
  int volAltProd_ = 0;
  QString volAltVol_, volAltControle_;
};

// The shared instance of the run, registered as the commercial module.
TDmEstComercial& DmEst();
// Installs the commercial module behind TDmEst (program start).
void RegistraDmEstComercial();
