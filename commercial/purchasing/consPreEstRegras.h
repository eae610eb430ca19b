#pragma once
// The rules of the price and stock query that need no window: the product
// statement with its quick filters and pseudo-column conditions, the stock
// statement by grouping, the promotional price of a price row and the
// quantity-discount steps, the alternative-unit rows and the totals of the
// chosen products. Every value a user types reaches the SQL as a bound
// parameter; LIKE patterns escape what the user typed, so "%" and "_" match
// themselves.
#include <QColor>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/db/Connection.h"
#include "platform/num/Decimal.h"

namespace db {
class Query;
}

namespace consPreEst {

using Parametros = QList<QPair<QString, db::BoundValue>>;

// Condition lines ready to append to a statement, with their parameters.
struct TCondicoes {
  QStringList Linhas;
  Parametros Params;
};

// Binds the parameters to the query (value and type).
void Vincula(db::Query& q, const Parametros& params);

// A saved filter's condition lines placed in a statement that already
// filters: " AND (" + the lines + " )"; nothing for no condition.
QStringList LinhasFiltro(const QStringList& condicoes);

// ---- product list ----------------------------------------------------------------------

// The product statement as kept (no ORDER BY); `estoqueAtivo` adds the
// condition of an available active stock row, `componente` (not 0) lists
// the raw materials of that product.
QStringList SQLProduto(bool estoqueAtivo, int componente);
// The pseudo-columns of the list (their field origins begin with "__").
const QStringList& PseudoColunas();

// "%" + text + "%" with "!", "%" and "_" escaped by "!" (the statements say
// ESCAPE '!').
QString PadraoContem(const QString& texto);

// The upper code of a product group's hierarchy under the mask of
// MASCGRUPOPROD: the code padded to the mask's digits, then, walking the
// levels from the right, the all-zero levels become nines up to the first
// level that holds a digit. 0 when the mask holds no digit place.
qint64 LimiteGrupoHierarquico(const QString& mascara, qint64 codigo);

// The standard quick filter. An empty field adds nothing; a code that is not
// an integer raises "Código inválido.".
struct TFiltroPadrao {
  QString Codigo, Descricao, Referencia, Marca, Complemento, Localizacao, Caracteristicas, RefForn;
  qint64 Grupo = 0;            // 0: no group chosen
  qint64 RestricaoGrupo = 0;   // a caller's group (wins over the hierarchy)
  QString MascaraGrupo;        // MASCGRUPOPROD
};
TCondicoes FiltroRapidoPadrao(const TFiltroPadrao& f);
bool FiltroPadraoVazio(const TFiltroPadrao& f);

// The alternative quick filter: one text searched in the ticked columns,
// joined by OR (the code only when the text is an integer).
struct TFiltroAlternativo {
  QString Texto;
  bool Codigo = false, Descricao = false, Referencia = false, Marca = false, Complemento = false,
       Localizacao = false, Caracteristicas = false, RefForn = false, ProdEquivalente = false;
  bool AlgumMarcado() const;
};
TCondicoes FiltroRapidoAlternativo(const TFiltroAlternativo& f);

// Replaces, in the lines the filter editor wrote ("(__TUDO LIKE :FLT1)"),
// every condition on a pseudo-column by its real expression over the same
// bound value; the partner of the partner product-code column is bound as
// PSCODPARC. A pseudo-column condition that does not read as origin,
// operator and parameter raises "Filtros inválidos.".
void SubstituiPseudoColunas(QStringList& sql, Parametros& params, qint64 codParc);

// The product order: "DESCRPROD, REFERENCIA" becomes DESCRPROD,
// "ORDEMMEDIDA" sorts by description then measure, any other column by its
// origin (else its name); " Desc" when descending; ORDEMMEDIDA always last.
QString OrdemProduto(const QString& coluna, const QString& origem, bool ascendente);

// The user's company lists of the promotions by company: "," + company + ","
// and its twin (a company up to 499 pairs with company + 500; one of 500 or
// more has none, ",,").
struct TEmpresasUsuario {
  QString Lista, Gemea;
};
TEmpresasUsuario EmpresasUsuario(int codEmp);
// Whether the product's promotion (its company and location lists, such as
// ",1,3," or ",TODOS,") applies to a stock row of that company and
// location for the user's companies.
bool EstoqueEmPromocao(const QString& empresas, const QString& locais, int codEmp, int codLocal,
                       const TEmpresasUsuario& usuario);
// Whether the promotion's company list admits the user (every company, no
// company of the user, the user's company or its twin).
bool PromocaoDoUsuario(const QString& empresas, const TEmpresasUsuario& usuario);

// The colours of a product row: yellow behind a product on promotion;
// otherwise the product's own font and background colours (stored as
// 0x00BBGGRR numbers), when it has them. Invalid colours mean "as usual".
struct TCoresLinha {
  QColor Fundo, Fonte;
};
TCoresLinha CoresProduto(bool emPromocao, const QVariant& corFonte, const QVariant& corFundo);

// ---- stock -----------------------------------------------------------------------------

struct TAgrupamentoEstoque {
  bool EmpresaSoma = false, Empresa = true, Local = true, Controle = true, Parceiro = false;
  bool MaiorZero = false, TotalMaiorZero = false;
};
struct TSQLEstoque {
  QStringList Linhas;
  bool Agrupado = false;
  // The columns the statement selects (the others are hidden and empty),
  // and the same in the order of the select list.
  QSet<QString> Colunas;
  QStringList ColunasEmOrdem;
};
// The stock statement of :CODPROD between :EMPINI and :EMPFIM: the chosen
// grouping (summing the quantities and grouping by the other columns), the
// stock filter's lines and parameters in the WHERE before GROUP BY and
// HAVING, then the order by `ordem` (a quantity by its position, another
// column by its expression; " Desc" when descending). With grouping, a
// filter on a quantity raises the grouping's message.
TSQLEstoque SQLEstoque(const TAgrupamentoEstoque& a, const QStringList& filtros, const QString& ordem,
                       bool ascendente);
// The available quantity of a stock row (stock - reserve - blocked).
num::Decimal Disponivel(num::Decimal estoque, num::Decimal reservado, num::Decimal bloqueado);
// The quantity carried to a note: the available quantity when "Levar
// estoque p/Quantidade" is ticked and it is above 0, else 0.
num::Decimal QuantidadeLevar(bool levarEstoque, num::Decimal disponivel);
// One attribute of a batch for the stock grid's hint: "TITULO=value", the
// value by the attribute's kind (I whole number, L "Sim"/"Não", N number,
// D date, otherwise text).
struct TAtributoLote {
  QString Titulo, Tipo;
  QVariant Inteiro, Logico, Numero, Data, Texto;
};
QString HintLote(const QString& controle, const QList<TAtributoLote>& atributos);
// Whole days from today to the expiry date (negative once expired).
int DiasParaVencimento(const QDate& hoje, const QDate& validade);

// The stock column's caption by the product's batch kind.
QString RotuloControle(const QString& tipContEst, const QString& titContEst);

// ---- prices and promotions -------------------------------------------------------------

// A discount rule of the product valid today (TGFDES), with whether its
// promotion has quantity steps.
struct TRegraDesconto {
  std::optional<int> CodTab;  // empty: every table
  int NuPromocao = 0;
  num::Decimal VlrDesc, Percentual, VlrVenda;
  bool PorQuantidade = false;
};
// The product's own promotion figures (PROMOPERC, PROMOVALOR, PROMOVLRVENDA).
struct TPromocaoProduto {
  num::Decimal Perc, Valor, VlrVenda;
  bool Algum() const { return !Perc.Zero() || !Valor.Zero() || !VlrVenda.Zero(); }
};
struct TPromocaoPreco {
  std::optional<num::Decimal> Promocao;
  int NuPromocao = 0;
  bool RegraUsada = false;  // a rule gave the promotion or is a quantity rule
};
// The promotional price of a price row of table codTab: from the rules of
// the product when there are any (the table's own rule, else a rule for
// every table), else from the product's figures.
TPromocaoPreco PromocaoTabela(num::Decimal preco, int codTab, const QList<TRegraDesconto>& regras,
                              const TPromocaoProduto& produto);
// The promotional price by the product's promotion kind: "D" percentage off
// (rounded to the product's price places), "V" value off, "P" fixed price.
std::optional<num::Decimal> PromocaoPorTipo(const QString& tipo, int decVlr, num::Decimal preco,
                                            num::Decimal perc, num::Decimal valor, num::Decimal precoPromocao);
// One quantity step: the discount of the percentage on the price and the
// price after it, both to 2 places.
struct TPassoDesconto {
  num::Decimal VlrDesc, Preco;
};
TPassoDesconto PassoDesconto(num::Decimal percDesc, num::Decimal preco);

// The discount edit: a percentage from 0 to 100 gives the factor 1 - p/100;
// outside that range the percentage becomes 0; a text that is no number
// gives 0 and the factor 1.
struct TDescontoDigitado {
  num::Decimal Percentual;
  num::Decimal Fator;
};
TDescontoDigitado DescontoDigitado(const QString& texto);

// ---- alternative units -----------------------------------------------------------------

// A stock row in an alternative unit: the four quantities (empty when they
// cannot be converted) and the text "<unit> contendo <n>  <unit>".
struct TEstoqueAlternativo {
  std::optional<num::Decimal> Disponivel, Estoque, Reservado, Bloqueado;
  QString Texto;
};
TEstoqueAlternativo EstoqueNaUnidade(const QString& unidadeProduto, const QString& unidadeAlternativa,
                                     num::Decimal quantidade, const QString& divideMultiplica,
                                     num::Decimal estoque, num::Decimal reservado, num::Decimal bloqueado);

// ---- pending entries ---------------------------------------------------------------------

// The cost variation of a pending purchase order against the last purchase
// (in percent): (1 - last purchase / order price) x 100 when both are above
// 0, else 0.
num::Decimal VariacaoCusto(num::Decimal vlrUnitPedido, num::Decimal vlrUltimaCompra);
// The start of the pending lists: today less NRODIASNOTA days, at least 360.
int DiasPendencias(qint64 nroDiasNota);

// ---- chosen products -------------------------------------------------------------------

struct TLinhaCarrinho {
  num::Decimal Qtd, Preco, Valor;
};
struct TTotaisCarrinho {
  num::Decimal PrecoTotal, ValorTotal, DescontoTotal, PercDesc;
};
TTotaisCarrinho TotaisCarrinho(const QList<TLinhaCarrinho>& linhas);

// The company range of the stock lists: a code that is not a number gives 0
// for the first and 999 for the last.
QPair<int, int> FaixaEmpresas(const QString& inicial, const QString& final);

// ---- detail tabs ---------------------------------------------------------------------------

// The columns the serial-number list and the quotations select: the only
// names their sort column may take.
const QStringList& ColunasSerie();
const QStringList& ColunasCotacao();
// "ORDER BY " + the column's position in `colunas` (the first one for a
// name it does not hold), " Desc" when descending, then the tie-breakers
// (names, " DESC" after a name sorts it descending).
QString OrdemLista(const QStringList& colunas, const QString& coluna, bool ascendente, const QStringList& desempate);
// A click on a title: the same column reverses the direction, another one
// sorts ascending.
bool DirecaoClique(const QString& atual, const QString& clicada, bool ascendente);

// The scheduled production of :CODPROD from :DTINI: planned quantities of
// the product whose note is none or does not move the product's stock,
// with the planned date moved by the production cycle of the formula
// (seconds, minutes, hours, days or months of 30 days). The date's
// arithmetic is spelt per engine.
QStringList SQLPlanejamento(db::Engine engine);
// The fixed-asset units of :CODPROD whose latest movement brings them to
// the row's company, location and batch (each only when given): transfers
// count at their receiving side.
QStringList SQLTotalVinculado(bool porEmpresa, bool porLocal, bool porControle);

// ---- module options ------------------------------------------------------------------

// The optics quick filter: lens attributes of TOTLEN and measures of TOTCON,
// description and brand.
struct TFiltroOticas {
  QString TipoProduto, TipoLente, TipoMaterial, Cor, Base, Diametro, Adicao, Olho, Esferico, Cilindrico,
      Descricao, Marca;
  bool Vazio() const;
};
// The conditions of the optics quick filter over TGFPRO, every value bound;
// a measure that is not a number raises the conversion error.
TCondicoes FiltroRapidoOticas(const TFiltroOticas& f);
// A lens measure as typed ("4,00", "-1,25"): the first comma is the decimal
// separator; anything else that is not a number raises the conversion
// error.
double MedidaLente(const QString& texto);
// The batch pattern of a lens of group `grupo` (A, B, C, D; other groups
// count their values as 0): diameter in two digits, the first value (base
// or spherical) and the second (addition or cylindrical) times 100, the
// eye or "%"; missing measures as underscores.
QString PadraoControleLente(const QString& grupo, const TFiltroOticas& f);
// The catalogue batches of :CODPROD matching :PADRAOLENTE that have no stock
// row, as a UNION branch with one value per column of the stock statement
// (`colunas`, in order; `extras` user-defined columns after them): the batch
// and the active flag, null for the others.
QStringList UniaoCatalogoLentes(const QStringList& colunas, int extras);

// Location mode: the stock conditions of type, colouring, block and
// location, each when given, bound.
struct TFiltroModoLocal {
  QString Tipo, Coloracao;
  int Bloco = 0, CodLocal = 0;
};
TCondicoes FiltroModoLocal(const TFiltroModoLocal& f);
// The lines of an option list of a user-defined column (one per line), each
// trimmed, without empty ones, and one empty line at the end.
QStringList OpcoesCombo(const QString& opcoes);

// The box option: which gallons a stock row's batch names. Product and
// locations come from the installation's settings; the batch's first
// `digitosLote` characters are the lot and the next `digitosAno` the year.
struct TRegraGalao {
  int CodProd = 1, Local1 = 1001, Local2 = 1002, DigitosLote = 3, DigitosAno = 2;
};
struct TChaveGalao {
  int Lote = 0, Ano = 0, Classificacao = 0;
};
// Empty when the row names no gallons (another product, a blank batch, or
// characters that are not digits).
std::optional<TChaveGalao> ChaveGalao(const TRegraGalao& r, int codProd, int codLocal, const QString& controle);

}  // namespace consPreEst
