#pragma once
// The report engine: turns one report definition (a TSIIMP row) into a
// report. It loads the definition, builds the page layout from it (or loads
// the stored one), assembles the SQL out of the family's field dictionary
// (TSIRHI), resolves the filter variables and shows, prints or logs the
// report. Other modules print a definition by its code.
//
// Parts of the work live in dmRelatImpressaoSQL.cpp (query assembly),
// dmRelatImpressaoLayout.cpp (bands, breaks and totals) and
// dmRelatImpressao.cpp (entry points, variables, markers, print by code).
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/db/Connection.h"

class TDmTSI;
class TfrmFRVar;
class TfrmNumeroDaImpressao;
class TMontaWhere;
namespace db {
class DataSet;
class Query;
}  // namespace db
namespace rel {
class Relatorio;
class Banda;
class Controle;
}  // namespace rel

// One row of the family's field dictionary (TSIRHI).
struct TCampoRelatorio {
  bool existe = false;
  QString descricao, tipo, mascara, expressao, tabelas, ligacao, totaliza, zerarNaQuebra;
  int tamanho = 0, alinhamento = 0;
};

// The bank accounts chosen in the bank-movement editors (one code a line),
// loaded by the engine for the bank families; the bank balance report
// function reads them.
QStringList& ContasSelecionadasRelatorio();

class TdmRelatImpressao : public QObject {
  Q_OBJECT
 public:
  explicit TdmRelatImpressao(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmRelatImpressao() override;

  // Shows a prepared report on screen. Default: the report is run to
  // nothing (its pages are generated and dropped), as a preview closed at
  // once. The program puts its preview window here; tests replace it.
  static std::function<void(rel::Relatorio&)> ExibePreview;
  // Shows reports in the preview window, whose print button prints through
  // the engine (the program sets this at start; the default generates the
  // pages and drops them, as a preview closed at once).
  static void LigaJanelaPrevia();
  // Sends a prepared report to the printer. Default: the system's default
  // printer. Tests replace it.
  static std::function<void(rel::Relatorio&)> Impressora;
  // Connects the second database (alias "Moodle", database name
  // "dbnMoodle") that the reports of the family "MOODLE" read. Default: the
  // alias' own parameters, no password kept by the program. Tests replace it.
  static std::function<void(db::Connection&)> ConectaMoodle;
  // The second database, connected on first use.
  db::Connection& BaseMoodle();
  // Makes the variables dialogs (filter variables, dynamic variables).
  static std::function<std::unique_ptr<TfrmFRVar>()> NovoDialogoVariaveis;
  // Shows the print-number dialog; returns QDialog::Accepted for "&Salvar".
  static std::function<int(TfrmNumeroDaImpressao&)> PerguntaNumeroImpressao;

  // ---- entry points ----------------------------------------------------------------------
  // Runs the report of the current row of `def`: on screen, printed or
  // exported. Raises on refusal and on errors.
  void Executa(bool imprimir, db::DataSet& def, bool exportaExcel, bool abrirExcel, const QString& nomeLayout,
               const QString& valorFiltro = QString());
  // Builds the generated layout and the query into `relatorio` (the editor's
  // layout page).
  void MontaNoComponente(db::DataSet& def, rel::Relatorio& relatorio, bool pedeVariaveis);
  // Builds and opens the query for the given fields, filters and order.
  db::Query& MontaConsulta(db::DataSet& def, const QStringList& campos, bool pedeVariaveis, int qtdLinhas,
                           bool distinct, const QStringList& filtros, const QStringList& ordem);
  QStringList SQLConsulta() const;
  void PreparaPReport(const QString& nomeLayout);
  static void CarregaMarcadores(QStringList& lista);
  // Prints the definition of that code (company 1). `filtro`, when not
  // blank, restricts the rows: " ALIAS.COLUMN = n " or " ALIAS.COLUMN IN(n, ...)"
  // (an optional trailing line break allowed). Never raises: false when the
  // definition does not exist or the run failed (a TSILOG row tells why).
  bool ImprimePorCodigo(int codRel, const QString& filtro);
  // Shows the definition with the filter in place of its stored filters
  // (a " FIN.NUFIN IN(...)" text) or of its "[CODIGO_BEM]" markers.
  void VisualizaComFiltro(db::DataSet& def, const QString& filtro);
  // Prints the report in use (the preview's print button calls it too): the
  // report log then gets its "I" row.
  void ImprimeNaImpressora();

  // ---- steps (public so that each can be exercised alone) -------------------------------
  void CarregaDefinicao(db::DataSet& def);
  void ValidaCampos();
  bool MontaSQL(bool pedeVariaveis, const QString& valorFiltro);
  bool LocalizaCampo(const QString& rotulo);
  void AdicionaCampo(const QString& rotulo, bool& agregado);
  QString MascaraDoCampo(const QString& tipo, const QString& mascara) const;
  void AplicaFiltrosFixos();
  void RestringeRecDesp();
  static QStringList EntradasTabelas(const QString& tabelas);
  void CarregaContasSelecionadas(const QString& chave);
  // ORDER BY lines: on our engines each ordering label becomes its position
  // in the select list; `forma` 'Q' writes labels between single quotes, 'D'
  // between double quotes, 'N' positions.
  static QStringList MontaOrderBy(const QStringList& ordem, const QStringList& rotulos, char forma = 'N');
  void Query1AfterOpen(db::DataSet& ds);
  void PedeVariaveis(bool pede, const QString& valorFiltro);
  void PedeVariaveisDinamicas();
  static void AjustaDatasFiltro(QStringList& linhas);
  void InformaRelatorioAtual();
  // Spreadsheet export (the file name chosen is kept in ArquivoExcel).
  void ExportaExcel();
  // A1-notation column letters of a column counted from 0 ("A", ..., "Z", "AA").
  static QString LetraColuna(int coluna);
  QString ArquivoProposto, ArquivoExcel;
  // Saved pages.
  void PreparaPaginasSalvas();
  // Claims a print number for this print (DVRESERVAIMP): false when another
  // print holds it or its rows exist in TGFCTP. The claim ends with
  // LiberaNumeroImpressao (the end of the print, "&Não Salvar").
  bool ReservaNumeroImpressao(qint64 nuImp);
  // The counter's next print number (TGFNUM "TGFCTP"), claimed.
  qint64 ReservaProximoNumeroImpressao();
  void LiberaNumeroImpressao(qint64 nuImp);
  void DetailBand1AfterPrint(rel::Banda& banda, bool impressa);
  void GravaItemPagina(qint64 nuImp, int pagina, int sequencia, qint64 codProd, qint64 codLocal,
                       const QString& controle, const QString& codVol);
  qint64 NumeroImpressao = 0;
  int PaginaImpressa = 0;  // the page being printed, from 1

  // Layout.
  void MontaRelatorio();
  void CarregaLayoutPersonalizado();
  // The logo of a stored layout: the page header's first picture gets the
  // logo file (or is removed when no logo is printed).
  void LogomarcaPersonalizada();
  int PreparaQuebras(bool reimprime);
  void LigaMascarasCodigo();
  void MontaTituloFiltros();
  void ImprimeCodigoMascarado(rel::Controle& controle, QString& texto);
  void ImprimeSaldoInicial(rel::Controle&, QString&) {}
  void ImprimeSaldoInicialConciliado(rel::Controle&, QString&) {}
  void QuebraAntesDeImprimir(rel::Banda& banda, bool& imprime);
  void QuebraAposImprimir(rel::Banda& banda, bool impressa);
  void AntesDeImprimir(rel::Relatorio& r, bool& continua);
  void FimDePagina(rel::Relatorio& r);
  void AposImprimir(rel::Relatorio& r);

  // ---- state -----------------------------------------------------------------------------
  db::Query* Query1 = nullptr;
  db::Query* queTSIRHI = nullptr;
  db::Query* queDisponiveis = nullptr;
  db::Query* queIMPAGENDA = nullptr;
  db::Query* queTSIIMPLay = nullptr;
  db::Query* queTSIUSU = nullptr;
  rel::Relatorio* Relatorio() const { return relatorio_; }

  QString Tipo, NomeRelatorio, NomeLayout, DiretorioTrabalho;
  int CodRel = 0;
  bool Contagem = false, Totais = false, Detalhes = false, Reimprime = false, FiltrosNoTitulo = false,
       Ficha = false, Distinct = false, SalvaPaginas = false, Personalizado = false;
  int NiveisQuebra = 0;
  QString CamposQuebra[4];
  QStringList Listas[4];
  bool SaltaPagina[4] = {false, false, false, false};
  bool ImprimirLogomarca = false, AmpliadoLogomarca = false;
  int AlturaLogomarca = 0, LarguraLogomarca = 0, DistanciaLogomarca = 0, QtdLinhas = 0;
  QString PathLogomarca, ParamsGen, Orientacao, TipoFonte;
  int TamFonte = 0;
  bool Imprimir = false, ExportaExcelAtivo = false, AbrirExcel = false, UsaModeloDocumento = false;
  QString TipoSaida;  // "I", "V" or empty

  QStringList Escolhidos, EscolhidosOriginais, Ordem, FiltrosDigitados, FiltrosResolvidos;
  QStringList Selecao, Agrupamento, Tabelas, Ligacoes, ParesCertificacao, Rotulos, Mascaras, Visiveis;
  QStringList Marcadores;
  QString TextoCertificacao;

  rel::Banda* Quebras[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  rel::Banda* Rodapes[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  int QtdQuebras = 0;
  bool InicioPagina = false;
  int ContadorQuebras = 1, SequenciaPagina = 0, Preparacoes = 0;

 private:
  void LeCampo(TCampoRelatorio& c);
  void MontaCabecalho(const QString& titulo, const QString& codigoNome);
  void ConfiguraPagina();
  void MontaQuebras();
  void MontaQuebra(int i, const QString& campo, bool novaPagina, const QStringList& campos);
  void MontaColunas();
  void MontaFicha();
  void AjustaRodapes(int alturaFigura, int topo, bool totais);
  void PreparaRelatorioParaSaida();
  void ExecutaSaida();
  rel::Controle& NovaExpressao(rel::Banda& b, const QString& expressao);
  // The "Registros impressos:" label of a break level (left 4 × level) and
  // its count, reset after each print; the label is returned.
  rel::Controle& AdicionaContagem(rel::Banda& b, int nivel, int topo);
  int LarguraW(int tamanho) const;
  QString Referencia(const QString& rotulo) const;
  TfrmFRVar& DialogoFiltros();
  // The restriction handed in by print by code or the filtered preview,
  // checked against the tables of the definition's chosen fields.
  void LeFiltroDoChamador(db::DataSet& def, const QString& filtro);

  TDmTSI& dm_;
  std::unique_ptr<db::Connection> dbaMoodle_;
  rel::Relatorio* relatorio_ = nullptr;          // the report in use
  std::unique_ptr<rel::Relatorio> gerado_;        // a report made by this engine
  std::unique_ptr<TMontaWhere> montaWhere_;
  std::unique_ptr<TfrmFRVar> varFiltros_, varDinamicas_;
  TCampoRelatorio campo_;                         // the dictionary row LocalizaCampo found
  // A restriction handed in by print by code or the filtered preview: a
  // checked column and bound integers, in place of the typed filter lines.
  QString filtroCodigo_;
  QList<QPair<QString, db::BoundValue>> parametrosCodigo_;
  bool imprimindo_ = false;
  int topoColuna_ = 0, esquerdaColuna_ = 0, larguraColuna_ = 0, baseQuebra_ = 0;
};
