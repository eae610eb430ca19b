#pragma once
// The template printer: commercial documents print from text templates that
// customers write. One shared module (FuncoesImpressao(), made by
// IniciaFuncoesImpressao()) loads a template into compiled lines and
// per-template settings, prepares the item queries in the order and grouping
// the template asks for, renders the pages from the variable store (an
// expression-evaluator environment every document filler publishes to) and
// writes each page to a printer, a port, a file, an HTML page or an e-mail.
//
// Variables hold typed text values: a value is never compiled or parsed as
// an expression, so whatever a database column holds prints as it is.
// FILTRO and ORDEM lines of a template are parsed and checked against the
// item query's columns, never pasted into SQL. Printing never commits.
//
// Sources: frmFuncoesImpressao.cpp (creation, parameters, the evaluator's
// dataset list, the print trace, IniciaFuncoesImpressao),
// frmFuncoesImpressaoModelo.cpp (loading, line compilation, item queries,
// kit printing rule, group key, page count), frmFuncoesImpressaoRender.cpp
// (variables and rendering), frmFuncoesImpressaoSaida.cpp (destinations,
// output, e-mail, boleto model).
#include <QChar>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "platform/expr/Avaliador.h"
#include "platform/os/DateTime.h"

class QDialog;
class TDmTSI;
namespace db {
class DataSet;
class Query;
}  // namespace db

// The repeating section an item row belongs to.
enum class TSecaoImpressao { Itens, Servicos, MateriaPrima };

// What the document kinds (notes, boletos, renegotiations, batch reports ...)
// do while a page renders: they publish their variables through
// SetaVariavel. The plain filler does nothing, so a template prints with the
// variables the caller set beforehand.
class TPreenchedorImpressao {
 public:
  virtual ~TPreenchedorImpressao() = default;
  // Switches on the data the template needs; the text is the compiled
  // template upper-cased ("VCLAS", "EXECUT", "VBAR01", "TCUS01" ...).
  virtual void LigaDados(const QString& modeloMaiusculo) { Q_UNUSED(modeloMaiusculo); }
  // The note's CFOP variables and, for purchases, the cost rates.
  virtual void VariaveisCFOP() {}
  virtual void LeTaxasCusto() {}
  // Loads the note's operation type for the header variables.
  virtual void CarregaTOPNota() {}
  // Blanks the item variables (at each page and each row).
  virtual void ResetaVariaveisItem() {}
  // The row handler of an item query when it is opened or moved.
  virtual void LinhaConsulta(db::DataSet& consulta) { Q_UNUSED(consulta); }
  // Fills the item variables from the current row (itemExcluido: a row of
  // the deleted items of a pre-sale document).
  virtual void PreencheItem(db::DataSet& linha, TSecaoImpressao secao, bool itemExcluido) {
    Q_UNUSED(linha); Q_UNUSED(secao); Q_UNUSED(itemExcluido);
  }
  virtual void PreencheItemCotacao(db::DataSet& linha) { Q_UNUSED(linha); }
  // The page's tax and total variables (after each item section).
  virtual void PreencheTotaisPagina() {}
  virtual void PreencheLaudo(db::DataSet& linha) { Q_UNUSED(linha); }
  virtual void PreencheRateio(db::DataSet& linha) { Q_UNUSED(linha); }
  virtual void PreencheReneg(db::DataSet& linha, bool origem) { Q_UNUSED(linha); Q_UNUSED(origem); }
  virtual void VariaveisExecutor() {}
  // The note's instalment variables, at load time under NUFINPOSITIVO.
  virtual void VariaveisParcelas(bool somentePositivos) { Q_UNUSED(somentePositivos); }
  // Keep and put back the fillers' running item totals: under flexible
  // paging an item filled and then moved to the next page must not count
  // twice.
  virtual void GuardaTotaisItem() {}
  virtual void RestauraTotaisItem() {}
};

// How equal items are merged ("AGRUPA=").
enum class TAgrupamentoItens { Nenhum, Produto, ProdutoLocal, ProdutoControle, ProdutoControleMedia };

// A text placed at a fixed place of every page.
struct TTextoPosicional {
  int Linha = 1;
  int Coluna = 1;
  QString Texto;  // compiled
};

// The render's working state, private to frmFuncoesImpressaoRender.cpp.
class TEstadoRenderImpressao;

// The parameters read at creation.
struct TParamImpressao {
  int OrdItens = 0;
  int QtdDigOrdGruPro = 0;
  QString MascaraQtd = QStringLiteral("##,###.00");        // _MQTD
  QString MascaraValor = QStringLiteral("###,###,##0.00"); // _MVEN
  int EmailPed = 0, EmailPedCop = 0;
  bool IcmsPanasMps = false;  // ICMSPANASMPS = S
  bool VOrdAline = false;     // VORDALINE = S
  QString OrdItensCotacao;
  int TamLinhaObs = 78;
};

// One ICMS rate of a note's items: the rate, whether its items carry tax
// substitution, and their summed base and value.
struct TFaixaICMS {
  double Aliquota = 0;
  bool Substituicao = false;
  double Base = 0, Valor = 0;
};

// What the item filler adds up over the items of a note, for the totals.
struct TAcumuladosNota {
  double PesoLiquido = 0, PesoBruto = 0;  // weight x quantity
  double QtdConvertida = 0;               // quantities in the alternative units
  int QtdItens = 0;
  double TotalProdutos = 0, LiquidoProdutos = 0;  // VLRTOT, VLRTOT - VLRDESC
  double TotalServicos = 0, LiquidoServicos = 0;
  double TotalItensSemSubst = 0;  // sum of round2(round2(unit - desc/qty - subst/qty) x qty)
  double CustoTotal = 0;
  bool TemReducaoBase = false;       // an item with CODTRIB 20, 70, 2 or 7
  bool TemSubstituicaoC = false;     // a product of substitution kind "C"
};

class TfrmFuncoesImpressao : public QObject {
  Q_OBJECT
 public:
  explicit TfrmFuncoesImpressao(TDmTSI& dm, QObject* dono = nullptr);
  ~TfrmFuncoesImpressao() override;
  TDmTSI& Dm() const { return dm_; }

  // ---- creation (frmFuncoesImpressao.cpp) -------------------------------------------
  void DataModuleCreate();
  void DataModuleDestroy();
  TParamImpressao Param;
  QString PastaTrabalho;  // folder of HTML files and bar-code pictures
  // The settings-store section of the printer types ("REGISTER:"
  // destinations), per terminal client when CLIENTNAME is set.
  static QString ChaveRegistro();
  // The key as the environment gives it now (CLIENTNAME read again).
  static QString ChaveRegistroDoAmbiente();
  // The print trace (nothing shows it; print entries clear it).
  static QStringList& Rastro();
  // The variable store and the evaluator bound to it, with the module's
  // datasets reachable by name.
  expr::Ambiente Variaveis;
  expr::Avaliador Avaliador;
  QList<db::DataSet*> DataSetsAvaliador;
  // Fills DataSetsAvaliador (and the evaluator's list) with the module's
  // datasets that exist, in the order expressions search them; a module
  // that adds datasets calls it again.
  void PreencheDataSetsAvaliador();
  // The document filler in use; never null (the plain one by default).
  TPreenchedorImpressao* Preenchedor() const;
  void DefinePreenchedor(TPreenchedorImpressao* preenchedor);  // nullptr: the plain one

  // ---- datasets --------------------------------------------------------------------
  db::Query* queParametros = nullptr;
  db::Query* TGFCAB = nullptr;  // the note header, opened by NUNOTA
  db::Query* TGFTOP = nullptr;  // the note's operation type version
  // Item queries (the loader keeps their SQL as defined and rewrites it).
  db::Query *TGFITE = nullptr, *TGFITEAux = nullptr, *TGFITELocal = nullptr, *TGFITECont = nullptr;
  db::Query *TGFSER = nullptr, *TGFMP = nullptr, *queTemProd = nullptr;
  QStringList SqlTGFITE, SqlTGFITEAux, SqlTGFITELocal, SqlTGFITECont, SqlTGFSER, SqlTGFMP;
  // Rows of the other sections and the render's lookups.
  db::Query *TGFITC = nullptr, *TGFCLL = nullptr, *queRateioNota = nullptr, *queRenegOrigem = nullptr;
  db::Query *queRenegDestino = nullptr, *queAgruControle = nullptr, *TGFITEEXC = nullptr;
  db::Query *queVerificaDav = nullptr, *TSIREG = nullptr, *queTGFLOT = nullptr;
  // Output lookups.
  db::Query *queTSICTA = nullptr, *queTGFMON = nullptr, *queVendEmail = nullptr;
  // The item query in use: TGFITE or one of the grouped ones.
  db::Query* ConsultaItens() const;

  // ---- loading (frmFuncoesImpressaoModelo.cpp) --------------------------------------
  // Loads the template into linhas (cleared first) and the settings below.
  // nuNota 0: a template that prints no note; sequencia -1: all items.
  void CarregarModelo(const QString& arquivo, QStringList& linhas, int sequencia, qint64 nuNota);
  QString CompilaLinha(const QString& linha);
  void TGFITEBeforeOpen(db::DataSet& ds);
  void TGFSERBeforeOpen(db::DataSet& ds);
  // True when the kit printing rule leaves the current row of the items
  // query out.
  bool PulaItemImpressao(db::DataSet& itens);
  // The group key of the current item (null: no key).
  QVariant ChaveGrupo(db::DataSet& itens);

  // Settings of the loaded template.
  QString ArquivoModelo;
  bool Formatador = false;  // "#FORMATADOR"
  bool Flexivel = false, ImprimirTudo = false, VerHTML = false, SuvinilProd = false, SuvinilNota = false;
  bool Contrato = false, Academico = false, Compilado = false, ImprimeDireto = false;
  int TamanhoFonteHTML = 2;
  int Copias = 1;
  int QtdParcFin = 12;
  int OrdemItens = 0;
  TAgrupamentoItens Agrupamento = TAgrupamentoItens::Nenhum;
  bool AgrupamentoProducao = false;
  bool PorQtd = false, Producao = false, DesprezaLinhaBranco = false, TemSecaoMP = false;
  int ItemMax = 0, ItemMaxBR = 0, SerMax = 0, SerMaxBR = 0, MPMax = 0;
  int QtdLinhasItens = 0, QtdLinhasServicos = 0, QtdLinhasMP = 0;
  bool Posicional = false;
  QList<TTextoPosicional> Posicionais;
  QStringList CabGrupo, TotGrupo;
  QString ListaUltimaPagina;  // names each followed by "#"
  QChar CaracterUltimaPagina = QLatin1Char('*');
  QStringList LinhasFiltro, LinhasOrdem;
  QString OutroModelo, OutraImpressora, ModeloLaudo, ImpressoraLaudo;
  int Paginas = 1;
  int ItensBrancoUltimaPagina = 0;
  bool QtdPorControle = false;
  // The item queries' SQL as the last load left it (order and grouping
  // applied), by query name; each opening starts from it and adds the
  // filter lines, so nothing piles up from one opening to the next.
  QHash<QString, QStringList> SqlCarregado;
  // Values of the filter lines' bound parameters, by parameter name, and
  // whether a filter line names a product (P) column.
  QVariantMap ParametrosFiltro;
  bool FiltroUsaProduto = false;

  // ---- variables and rendering (frmFuncoesImpressaoRender.cpp) ----------------------
  void SetaVariavel(const QString& nome, const QString& valor);
  void DeclaraVariavel(const QString& nome, const QString& valor);
  QString AvaliaLinha(const QString& linha);
  // Renders and outputs a loaded template; a render started while one runs
  // is refused.
  void ModeloToImpressao(QStringList& linhas, bool porNossoNumero);
  void CompletaLinhas(int quantidade, QStringList& pagina);
  void TextoProjeto(int codProj, QString& codigo, QString& nome);
  void VariaveisRegiao(int codReg);
  int PaginaAtual = 0;
  QStringList LinhasPagina;
  QStringList DocumentoEmail;
  bool FonteTerminal = false;
  bool PulaItensExcluidos = false;
  // Set by the boleto fillers.
  QString TextoCodigoBarras, DigitosCodigoBarras, LinhaDigitavel;
  // Lookups of the render: group and location names of the group headers,
  // the batch options of the size grid, project names.
  db::Query *queDescrGrupo = nullptr, *queDescrLocal = nullptr, *queGradeProduto = nullptr;
  db::Query* queProjeto = nullptr;

  // ---- output (frmFuncoesImpressaoSaida.cpp) ----------------------------------------
  void Imprime(const QString& destino, bool porNossoNumero);
  void EnviaEmail(const QString& endereco);
  bool DestinoEmailNota(QString& endereco);
  bool ModeloBoletoConta(int codBco, int codCtaBcoInt, QString& imprimeComNota, QString& caminhoModelo);
  void ReiniciaEscolhaImpressora(bool manter);
  // The bytes a terminal printer gets for a Windows-1252 text.
  static QByteArray TraduzTerminal(const QByteArray& texto);
  QString Destino;
  QString EmailEndereco, EmailRemetente, EmailAssunto, ListaEmail;
  bool AssuntoVazio = false;
  bool MantemEscolhaImpressora = false;
  QString ImpressoraEscolhida;
  bool CommitAposImprimir = false;
  int TipoImpressoraBoleto = -1;
  bool GuardaNumeroNota = true;
  // The title whose bar-code picture an HTML boleto names.
  qint64 NuFinAtual = 0;
  QString NossoNumeroAtual;

  // ---- note documents (notaImpressao.cpp) -----------------------------------------
  // Resets the variable store, declares the printer codes and opens the
  // note ("Nota: " n " não encontrada." when it does not exist).
  void AbreNota(qint64 nuNota);
  // Fills every note-level variable of the open note, in the fixed order.
  void CarregaNota();
  void CarregaCodigosImpressora();
  void DescricaoOperacao(qint64 nuNota);
  void RegistraEnvioEmail(qint64 nuNota, const QString& endereco);
  void ImprimirConferencia(int nuConf, qint64 nuNota);
  void ImprimirNotaComItens(int nuConf, qint64 nuNota, const QString& chaveNumeracao, const QString& condicaoExtra);
  // The printer, automatic flag, printer type and template of a numbering
  // key (TGFNUM of company 1); false when the key has no row.
  bool ModeloNumeracao(const QString& chave, QString& impressora, bool& automatico, int& tipoImpressora,
                       QString& modelo);
  qint64 NotaOrigem(qint64 nuNota);  // -1 without origin
  void CarregaConferencia();
  int TipoImpressora = -1;          // -1: TSIPAR TIPOIMP
  QString DescricaoOperacaoEmail;   // subject of an e-mailed note
  bool AssuntoEmail = false;
  int NumeroConferencia = -1;
  QStringList SqlItensSubstituto;   // replaces the item query while a document prints
  int LarguraObservacao = 78;       // TAMLINHAOBS
  QString LinhaObservacaoBranca;
  int LarguraEndereco = 36;         // TAMENDCLI
  bool EmailAssuntoTOP = false;     // EMAILASSUNTTOP = S: subject from the TOP's description
  // Shows the e-mail list form of a note's partner modally (tests answer
  // it); returns the dialog's result.
  static std::function<int(QDialog&)> ExecutaListaEmail;
  db::Query *queTGFNFSE = nullptr, *queTGAPCA = nullptr, *queNotaOrigem = nullptr, *queNotaAdic = nullptr;
  db::Query *queConf = nullptr, *queTGFENV = nullptr, *TCSCON = nullptr, *TGFORD = nullptr, *TGFTPV = nullptr;

  // ---- note header variables (notaCabecalho.cpp) ------------------------------------
  void CarregaEmpresa(int codEmp);
  // Returns the partner's city code.
  int CarregaParceiro(int codParc, const QString& sufixo);
  void CarregaEmpresaParceiro(int codEmp, const QString& sufixo);
  void LimpaParceiro(const QString& sufixo);
  void CarregaContato(int codParc, int codContato);
  void CarregaVendedor(int codVend);
  // The note's seller again, after the items of a template that uses
  // executor data ("EXECUT") have set their own; run after the page totals.
  void CarregaVendedorNota();
  void CarregaExecutante(int codExec);
  void CarregaCentroResultado(int codCenCus);
  void CarregaCentroResultadoTitulo(const QString& sufixo);  // TGFFIN.CODCENCUS of the current title
  // The cost centre's display code (left 15) and description (left 50).
  void TextoCentroResultado(int codCenCus, QString& codigo, QString& descricao);
  void CarregaDestinatario(int codParc);
  void CarregaTransportadora(int codParc);
  QString PlacaVeiculo();
  void CarregaCFOP();
  void QuebraObservacao(const QStringList& linhas, const QString& nome);
  void CarregaObservacoes();
  void CarregaObsArmazem();
  // Splits a quantity over the deposit notes behind a note (by NUMNOTA);
  // a note met twice on one path stops with the cycle message.
  void RateiaDepositos(int nivel, qint64 nuNota, double quantidade, QMap<qint64, double>& lista,
                       QSet<qint64>& caminho);
  void CarregaCab();
  // Parts of CarregaCab: the note's dates, numbers and values (dataneg ..
  // desito); the re-expressed currency values and CIF/FOB; the linked
  // orders (numped, datped ...); the service e-invoice data.
  void CarregaValoresCab();
  void CarregaMoedaCab();
  void CarregaPedidosNota();
  void CarregaNFSeCab();
  // The loaded template upper-cased (set by the note loader): values that
  // cost a lookup or may stop the print are filled only when it names them.
  QString ModeloNotaMaiusculo;
  void CarregaContrato();
  void CarregaConhecimentos(qint64 nuNota);
  void CarregaDistancia();
  void CarregaDescontosItens(qint64 nuNota);
  void CarregaRateio(db::DataSet& linha);
  void AbreContaBancaria(int codBco, int codCtaBcoInt);
  void AbreTOP(int codTipOper, TDateTime dhAlter);
  void AbreTPV(int codTipVenda, TDateTime dhAlter);
  static QString DataPorExtenso(TDateTime data);
  QString TextoEndereco(int codEnd, const QString& numero, const QString& complemento);
  QString TextoBairro(int codBai);
  QString TextoEstado(int codUF);
  void TextoCidade(int codCid, QString& cidade, QString& estado);
  // The partner family's own, receiving and delivery addresses (five texts
  // each: address, city, state, neighbourhood, postal code) and "locent".
  void DefineEnderecosParceiro(const QString& sufixo, const QString* endereco, const QString* receb,
                               const QString* entrega);

  // ---- note item variables (notaItens.cpp) ------------------------------------------
  void LimpaVariaveisItem();
  void CarregaItem(db::DataSet& itens, bool itemExcluido);
  void ConverteUnidade(double& quantidade, double& vlrUnit);
  void CarregaPrecosItem();
  double CustoItem();
  int EmpresaCusto();
  void CarregaItemCotacao(db::DataSet& itens);
  void CarregaClassificacao();
  void TGFITEAfterScroll(db::DataSet& itens);
  void TGFPROAfterScroll(db::DataSet& produto);
  void TGFITCAfterScroll(db::DataSet& itens);
  QString TextoComposicao(int codProd);
  QString ReferenciasGrupo(int codProd);
  // Reset by CarregaNota (the slots by AbreNota); every distinct rate gets
  // a slot.
  TAcumuladosNota Acumulados;
  QList<TFaixaICMS> FaixasICMS;
  db::Query *TGFPRO = nullptr, *TGFGRU = nullptr, *TGFLOC = nullptr, *TGFIPI = nullptr, *TGFVOA = nullptr;
  db::Query* TGFVOL = nullptr;
  db::Query* TGFEST = nullptr;  // the item's stock row (vbar01, vdvl01)
  // The item row CarregaItem is filling (null outside it); the prices and
  // costs read it.
  db::DataSet* ItemAtual = nullptr;
  // Whether the loaded note template (ModeloNotaMaiusculo) names the text:
  // item values that cost a lookup are filled only then.
  bool ModeloUsa(const char* nome) const;

  // ---- lens prescriptions of sales orders (notaLentes.cpp) ---------------------------
  // The prescription variables of an optical order (nothing declared
  // without a TOTREC row) and the lens data of an item's product and batch.
  void CarregaReceitaOtica(qint64 nuNota);
  void LimpaReceitaOtica();
  static QString TextoTipoPrisma(const QString& tipo);
  void CarregaLenteItem(int codProd, const QString& controle);
  db::Query *TOTREC = nullptr, *queTOTLEN = nullptr, *queTOTCON = nullptr;

  // ---- renegotiation and financial-movement documents (renegociacao.cpp) -----------
  // The renegotiation document: the titles a renegotiation replaced and the
  // titles it created; a negative number prints its absolute value. No
  // origin title: "Título originai da renegociação não foi encontrado!".
  void ImprimirRenegociacao(qint64 nuReneg);
  // Opens the origin and created titles of +n and -n (created titles
  // renegotiated again later included) and prepares the title query.
  void AbreRenegociacao(qint64 nuReneg);
  void CarregaRenegociacao();
  // Line variables of the current row of queRenegOrigem / queRenegDestino
  // (the rendering of the two renegotiation sections calls them).
  void CarregaTituloOrigem();
  void CarregaTituloDestino();
  // The renegotiated-title list of a boleto (bdatnegNN, bnumnotNN,
  // bvlrvenNN, bdesdobNN): the titles renegotiation n replaced, or, when it
  // replaced none or n is 0, the boleto's own title (the current row of
  // queTGFFIN).
  void CarregaOrigemRenegociacao(qint64 nuReneg);
  // One financial title printed with the company-1 template "IMPMVFIN".
  // Not found: "O Financeiro não foi encontrado para imprimir!".
  void ImprimirMovimentoFinanceiro(qint64 nuFin);
  void CarregaMovimentoFinanceiro();

  // ---- note tax and total variables (notaTotais.cpp) --------------------------------
  // The header tax totals (basipi .. vlrsub, periss, aliquo, picmfr) of the
  // open note; part of loading the note header.
  void CarregaImpostosCabecalho();
  void CarregaISS();
  void CarregaICMSSimples(qint64 nuNota);
  void CarregaTotais();
  void CarregaObsItens();
  // parte 1 base, 2 value, 3 rate, 0 the tax's name.
  QString ImpostoNota(int codImp, int sequencia, int parte);

  // ---- instalments and the note document step (notaParcelas.cpp) -------------------
  void CarregaTaxasJuroMulta();
  double TaxaPermanencia = 0, PercMulta = 0;  // fractions (NUMDEC / 100)
  void LimpaParcela(int indice);
  void CarregaParcela(int indice, bool semCamposNota);
  void CarregaParcelasNota(qint64 nuNota);
  // Renders and outputs a loaded note template (the boleto variables of
  // "LINDIG" come with the finance documents); false when nothing rendered.
  bool ImprimeDocumento(QStringList& linhas);
  void NomeBancoParceiro(int codBco);
  db::Query* queTGFFIN = nullptr;  // the titles of the note
  // Template option NUFINPOSITIVO: the loader switches it on through the
  // filler (VariaveisParcelas), which fills the instalments of the open
  // note at once. The mode belongs to the template that switched it on:
  // while that template is the loaded one, every instalment block of the
  // note (the note loader's too) takes only the titles with a positive
  // NUFIN; loading another template ends it.
  void VariaveisParcelasNota(bool somentePositivos);
  bool NuFinPositivo() const;
  QString ModeloNuFinPositivo;
  // BOLETASEMIMP = S (read at creation): the value of a receivable title
  // less its monthly-base taxes (never below 0) is the boleto base value.
  bool BoletaSemImpostos = false;
  double ValorSemImpostos(qint64 nuFin, double valor);
  // Template option ACADEMICO: the registration numbers of the responsible
  // person, father and mother (cgcres, cgcpai, cgcmae) of the latest
  // enrolment of the partner as a student.
  void CarregaFamiliaEscolar(int codParc);

  // ---- boletos (boletos.cpp) ----------------------------------------------------------
  // The boleto of every open title of a note, of one title, of the titles
  // that bear one bank number; each returns how many boletos it printed (a
  // title whose account has no boleto model is not counted). No title:
  // "O Financeiro não foi encontrado para imprimir boleto!".
  int ImprimirBoletosTitulosNota(qint64 nuNota, const QString& destino);
  // Why each title of the last ImprimirBoletosTitulosNota printed nothing,
  // one line per title, for the person told that nothing was printed.
  QStringList MotivosSemBoleto;
  int ImprimirBoletoTitulo(qint64 nuFin, int conta, bool montaNumero, const QString& emailPara, bool comRenegociacao);
  int ImprimirBoletoNossoNumero(const QString& nossoNum, int conta, const QString& emailPara);
  // The boleto variables of the current row of queTGFFIN and of the account
  // in queTSICTA. Each boleto starts with no typeable line and no bar code:
  // a title without a bank number prints none.
  void CarregaBoleto(bool montaNumero, bool porNossoNumero);
  // Moves the titles of the query, from its current row on, to the account
  // of the user's print queue; the account of its first row after reopening
  // (0 without a queue).
  int AplicaFilaImpressao(db::Query& titulos);
  void LimpaNotasBoleto();
  void ListaNotasBoleto(const QString& nossoNum);
  // The module's bank-document module (made on first use).
  class TDMNossoNumero& DMNossoNumero();
  // Settings of the boletos, read once per module (RENNOSSONUM,
  // BOLETASEMIMP, IMPBOLIMPDANFE).
  struct TParamBoleto {
    bool Lido = false;
    bool RenovaNossoNumero = false, BoletaSemImpostos = false, BoletoNaImpressoraDanfe = false;
  };
  TParamBoleto ParamBoleto;
  class TDMNossoNumero* dmNossoNumero_ = nullptr;

  // ---- batch reports and the batch-analysis lookup (laudos.cpp) ---------------------
  // The batch reports of a note's batch items (codProd below 1: every item
  // of the note; else the given product and batch), with the template and
  // destination of the note template's batch-report lines or the model of
  // MODLAUDOPROLOT. Both are taken afresh at each call and cleared when it
  // ends. Shows "%d Laudo(s) Impresso(s) com sucesso!" when a report printed
  // and returns how many printed.
  int ImprimirLaudosNota(qint64 nuNota, int codProd, const QString& controle);
  // The reports of one product and batch (a blank batch asks the batches
  // when items may go without one); returns how many printed.
  int ImprimirLaudosLote(const QString& controle, int codProd);
  // A batch asked from the user: the product and batch whose report prints
  // and the batch as typed.
  struct TLoteLaudo {
    int CodProd = 0;
    QString Controle, ControleDigitado;
  };
  QList<TLoteLaudo> PerguntaLotesLaudo(int codProd);
  // Prints the report of one production note; false when the note has no
  // analysis rows (nothing printed).
  bool ImprimirLaudo(qint64 nuNotaProducao);
  void LimpaLaudo();
  // The batch-report variables of the current analysis row (TGFCLL).
  void CarregaLaudo();
  // Fills the one row of queResultComValor with the latest non-zero result
  // of a characteristic in the batch's production; an empty row without it.
  void ResultadoAnaliseLote(int codProd, int codClc, const QString& controle);
  // RESULTADO of that row after the lookup (0 without a result).
  double BuscaLaudo(int codProd, const QString& controle, int codClc);
  // Creates the batch-report datasets on first use.
  void PreparaLaudos();
  db::Query *TGFITELaudo = nullptr, *queLaudo = nullptr, *queProducaoLote = nullptr;
  db::Query *queUltEntLote = nullptr, *queResultAnalise = nullptr;
  db::DataSet* queResultComValor = nullptr;  // in memory, one row
  // The template and destination of the batch reports of the call under
  // way, and the batch as the item or the user gave it.
  QString ModeloLaudoAtual, ImpressoraLaudoAtual, ControleLaudoDigitado;

  // ---- agronomic prescriptions (receituarios.cpp) ---------------------------------
  // One document per ART of a note, with the company-1 model of the
  // numbering key "IMPRECEIT"; the ART's items fill the section between
  // "*** INICIO RECEITUARIO ***" and the first line starting "*** FIM".
  // With somenteAutomatico nothing prints unless that key is automatic.
  // Every item's agronomic data is checked before the first document prints.
  void ImprimirReceituarios(qint64 nuNota, bool somenteAutomatico);
  void CarregaReceituarioNota(qint64 nuNota);
  // Renders and outputs the document of the ART whose items are open in
  // queITEReceituario (a one-page renderer: no paging, one section).
  void ImprimeReceituario(QStringList& linhas);
  // The rec* variables of the open quelTGAARTS row.
  void CarregaItemReceituario();
  db::Query *queImpReceituarioAutomatico = nullptr, *queCountReceituario = nullptr, *queTGAARTS = nullptr;
  db::Query *queAgronomo = nullptr, *queITEReceituario = nullptr, *quelTGAARTS = nullptr;
  // The ART and the number of the document being printed in this call
  // (documents after the first follow the first one on a file destination).
  qint64 NuArtReceituario = 0, SeqArtReceituario = 0;
  int DocumentoReceituario = 0;

  // ---- boleto grouping and trade bills (duplicatas.cpp) -------------------------------
  // Puts the open receivable titles of the notes (each an integer) into
  // groups of one partner, negotiation type, due date, nature, cost centre,
  // project and account; titles of a partner share a group only when his
  // AGRUPBOLEMPDIF is "S". Each group gets one bank number, bar code and
  // typeable line, written on the group's own titles only, and their notes
  // are marked "A" (a group of several titles) or "N". Settled titles,
  // titles due on their negotiation day and titles of an account without
  // boleto model form no group. Prints nothing; the writes run in one
  // transaction, committed only when this call started it.
  void AgruparBoletosNotas(const QStringList& notas);
  // Runs inside the grouping after its locked read of the titles, before the
  // first write (tests meet another user there).
  std::function<void()> AntesDeGravarGrupos;
  // TGFCAB.AGRUPBOL of the note.
  void MarcaAgrupamentoNota(qint64 nuNota, const QString& marca);
  // TSICTA.CONVENIO of the account (0 without one).
  double ConvenioConta(int conta);
  // The trade bill of the titles (comma-separated NUFIN values, each an
  // integer) with the "DUPLICATAS" model of the first title's company, sent
  // to that model's destination. Titles of different partners or companies
  // are refused. No title: "O Financeiro não foi encontrado!".
  void ImprimirDuplicatasTitulos(const QString& listaNufin);
  // Opens the titles of the list in queTGFFIN, by company and due date.
  void AbreTitulos(const QString& listaNufin);
  // The trade-bill variables of the titles open in queTGFFIN: header of the
  // first title, instalments, the notes behind the titles (through their
  // renegotiations too), settled amounts per title type, totals and their
  // words, the company, partner and seller, the protest office. Starts with
  // no typeable line and no bar code.
  void CarregaDuplicatas();
  // The protest office of a city ("nomeParc_prot" .. "cepParc_prot"; blank
  // when the city has none).
  void CarregaCartorioProtesto(int codCid);
  // The grouped-title query (its SQL with the "/*LISTA_NOTAS*/" marker kept
  // in SqlTGFFINAgrupar) and the groups, one row per boleto to issue.
  db::Query* queTGFFINAgrupar = nullptr;
  db::DataSet* memTitulosAgrupar = nullptr;
  QStringList SqlTGFFINAgrupar;
  db::Query* queConvenioConta = nullptr;

 private:
  // Each source creates its own datasets (called by DataModuleCreate).
  void CriaConsultasModelo();
  void CriaConsultasRender();
  void CriaConsultasSaida();
  void CriaConsultasNota();       // notaImpressao.cpp
  void CriaConsultasCabecalho();  // notaCabecalho.cpp
  void CriaConsultasItens();      // notaItens.cpp
  void CriaConsultasLentes();     // notaLentes.cpp
  void CriaConsultasParcelas();   // notaParcelas.cpp (and notaTotais.cpp's)
  // Loading steps (frmFuncoesImpressaoModelo.cpp): the item queries'
  // order and grouping, the note's operation type, the note's production
  // items with a quantity, the page count.
  void AplicaOrdemAgrupamento();
  void AbreTOPModelo();
  int ContaItensProducao(qint64 nuNota);
  void ContaPaginas(qint64 nuNota, int sequencia);
  TDmTSI& dm_;
  // db::Connection::WriteEpoch() when a page last read the note header
  // again (0: read it at the next page).
  quint64 epocaCabecalho_ = 0;
  // The render's working state (frmFuncoesImpressaoRender.cpp), a child
  // object of the module.
  TEstadoRenderImpressao* render_ = nullptr;
  struct Interno;
  std::unique_ptr<Interno> d_;
};

// The shared module, made on first use with the application as owner.
TfrmFuncoesImpressao& FuncoesImpressao();
bool ExisteFuncoesImpressao();
// Every document print calls it first: makes the shared module when
// missing, clears the e-mail sender and empties the variable store.
void IniciaFuncoesImpressao();
// Registers the template functions and the printer list at program start.
void RegistraImpressaoModelos();

// ---- fiscal coupons (cupomFiscal.cpp) ------------------------------------------------
// Fiscal coupons print only through the point-of-sale module: this entry
// always refuses with its message before anything else, creating no
// template printer and changing nothing.
[[noreturn]] void RecusaImpressaoCupom(qint64 nuNota, class TdmEcfVex* moduloFiscal);
// A retail note printed as a fiscal coupon by the station's started
// point-of-sale module; without one, the refusal above.
void ImprimeCupomFiscal(qint64 nuNota, class TdmEcfVex* moduloFiscal);

// Prints one note with a template to a destination (item sequence -1: all
// items); true when the document was printed or sent.
bool ImprimirNota(const QString& modelo, const QString& destino, qint64 nuNota, int tipoImpressora, bool comEmail,
                  bool assuntoEmail, int sequencia);
// Prints a note with a template to an e-mail address.
bool EnviarNotaEmail(const QString& modelo, const QString& endereco, qint64 nuNota);

// ---- boletos (boletos.cpp) ------------------------------------------------------------
// Prints the boletos of a note's open titles on the shared module (print
// start, print trace cleared); how many were printed.
int ImprimirBoletosNota(qint64 nuNota, const QString& destino);
// The banks whose boleto layout (bank number and the bar code's free field
// as the bank reads them) the bank-document module composes. None is known
// yet: the module's common layout is read by no bank, so a boleto of a bank
// not registered here is refused ("Não há leiaute de boleto para o banco
// %1: o boleto não foi impresso."), before any number is drawn. Registered again with false, a bank
// goes back to having none.
void RegistraLeiauteBoletoBanco(int banco, bool temLeiaute = true);
bool TemLeiauteBoletoBanco(int banco);

// ---- agronomic prescriptions (receituarios.cpp) -------------------------------------
// Print start, then the prescriptions of a note (TfrmFuncoesImpressao::
// ImprimirReceituarios).
void ImprimirReceituario(qint64 nuNota, bool somenteAutomatico);
