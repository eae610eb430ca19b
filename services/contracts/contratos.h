#pragma once
// Service contracts, apart from their window: the contract record with its
// defaults and rules, the products with their dated prices and the status
// their occurrences give them, the contract total, the proportional first
// month, the copy of products, the provision titles split through finance,
// the prorated value of installed vehicles, the import of an order's
// products, the closing plan's purchase and delivery orders, the contacts
// of a partner and the outside service program's argument vector.
// No widget: the screens in forms/ call these routines.
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "finance/titles/parcelar.h"
#include "platform/num/Decimal.h"

class TDmTSI;
namespace db {
class Connection;
}

namespace contratos {

// ---- texts and small rules of the record ----------------------------------------
// "HHMM" or "HMM" of a visit's duration: null for an empty text; "Duração
// inválida." for text that is not numeric or hours/minutes out of range.
std::optional<int> DuracaoDoTexto(const QString& texto);
QString TextoDuracao(const QVariant& duracao);  // "08:30"
// Billing periodicity: letter to text and back ('M' for anything else).
QString TextoTipo(const QString& letra);
QString TipoDoTexto(const QString& texto);
// Product status texts ('A' "Ativo" ...; other values as they are).
QString TextoSituacao(const QString& letra);
// The first day of the date's month.
QDate PrimeiroDiaDoMes(const QDate& d);
// A plate typed with hyphens stored without them.
QString PlacaSemHifen(const QString& placa);

// ---- the contract record ------------------------------------------------------
// The record query: all columns of the contracts, with the company-visibility
// markers, ordered by number.
QStringList LinhasConsultaContrato();
// The line of `linhas` the filter is cut at: walking upwards, the last line
// holding "WHERE" or "FROM " (the one after "FROM ").
int LinhaDeCorte(const QStringList& linhas);
// The query restricted to one contract: the lines before the cut (the
// visibility markers kept) and the condition on a bound :NUMCONTRATO.
QStringList LinhasUmContrato(const QStringList& linhas);

// The rules of a contract before it is written, on the record as a map
// (`anterior`: as read; empty for a new one): the refusals of a missing
// date and of a changed financial type (imports on), the e-mail date
// cleared when the end date changed, the next billing moved to the first
// of its month, the rental order's fields.
void RegrasAntesDeGravar(QVariantMap& registro, const QVariantMap& anterior, bool impServPed);

class TDmTCS : public QObject {
 public:
  explicit TDmTCS(TDmTSI& dm, QObject* dono = nullptr);
  // The shared instance (created when missing, owned by the application).
  static TDmTCS& Instancia(TDmTSI& dm);
  bool AbrindoContrato = false;

  // The values a new contract starts with.
  QVariantMap NovoContrato();
  // Posts a contract: a new one (NUMCONTRATO 0 or missing) is numbered by
  // the contract counter; the record's rules run first. `anterior` is the
  // record as read (empty for a new one). Returns the contract number.
  qint64 GravaContrato(QVariantMap registro, const QVariantMap& anterior = {}, bool impServPed = false);
  bool ContratoTemProduto(qint64 contrato, qint64 produto);

  // Status of a product from its latest occurrence not after `hoje` ('A'
  // when none); `ignoraLE` leaves out the types 'L' and 'E'.
  QString SituacaoPelaOcorrencia(qint64 contrato, qint64 produto, const QDate& hoje, bool ignoraLE = false);
  // Rewrites SITPROD of every product of the contract from its occurrences
  // (a future occurrence takes effect on its day). Returns the rows changed.
  int AtualizaSituacoes(qint64 contrato, const QDate& hoje);
  // After an occurrence of the product was written: its status is applied
  // ('L' never changes it); a contract left with every product cancelled
  // loses its open monitoring items and its empty service orders, and its
  // visit interval. Returns the message to show (empty for none).
  QString AplicaOcorrencia(qint64 contrato, qint64 produto, const QDate& hoje);

  // The sum of the current prices of the active, non-limiting products.
  num::Decimal TotalContrato(qint64 contrato, const QDate& datFim, bool limitantes, bool porQuantidade,
                             bool precoQuantidade = false);

  // Copies the products (with their latest price) of `origem` to `destino`
  // in one transaction; products already there are skipped and returned.
  QList<qint64> CopiaProdutos(qint64 origem, qint64 destino);

  TDmTSI& Dm() { return dm_; }

 private:
  TDmTSI& dm_;
};

// A price range before it is written: the final quantity not below the
// initial one, a unit price above 0 and a billing minimum not below 0.
void ChecaFaixaPreco(num::Decimal qtdInicial, num::Decimal qtdFinal, num::Decimal precoUnit, num::Decimal vlrFatMin);

// ---- the proportional first month ----------------------------------------------
struct TPrimeiroMes {
  qint64 OcorAtiv = 0, OcorInativ = 0, ProdNovo = 0;
  QString Obs;
  QList<qint64> Produtos;
  bool Habilitado() const { return OcorAtiv != 0 && OcorInativ != 0 && ProdNovo != 0 && !Produtos.isEmpty(); }
};
// The per-user settings of the rule (form key "SERFGPR").
TPrimeiroMes CarregaPrimeiroMes(TDmTSI& dm);
struct TValorPrimeiroMes {
  int Dias = 0;
  num::Decimal Valor;
  QDate Referencia;
  QString Texto;
};
// The charge of the days from DTCONTRATO to its month's end (30-day months).
TValorPrimeiroMes CalculaPrimeiroMes(const QDate& dtContrato, num::Decimal preco);
// Runs the rule after the price of `produto` was posted; true when it wrote
// the proportional product, its price and two occurrences (one transaction).
bool GeraPrimeiroMes(TDmTSI& dm, const TPrimeiroMes& cfg, qint64 contrato, qint64 produto, num::Decimal preco);

// ---- provisions and instalment plans --------------------------------------------
// The choices of the instalment dialog; the count is the contract's.
using TOpcoesParcelamento = parcelar::TOpcoes;
// Splits the provision `nuFin` of the contract into the contract's
// PARCELAQTD instalments through finance's split of a title.
QList<qint64> ParcelaProvisao(TDmTSI& dm, qint64 contrato, qint64 nuFin, const TOpcoesParcelamento& o);
// Refuses editing or deleting a provision that did not come from finance or
// that was billed.
void ChecaProvisaoAlteravel(db::Connection& c, qint64 nuFin, bool exclusao);
// A new provision of the contract typed by hand: a copy of `atual` (the
// provision the list stands on, empty for none) with the next DESDOBRAMENTO,
// or CODVEND 0, CODBCO 0 and DESDOBRAMENTO "1"; then the contract's partner,
// company, date, result centre, nature, project, title type and financial
// type, open, unnumbered, a provision from finance.
QVariantMap NovaProvisao(TDmTSI& dm, qint64 contrato, const QVariantMap& atual);
// Posts a provision of the contract through finance's provision titles: a
// new one numbered; an existing one locked, read again and refused when it
// is not this contract's, did not come from finance, was billed or was
// changed by another user since `lido`. Returns its NUFIN.
qint64 GravaProvisao(TDmTSI& dm, qint64 contrato, const QVariantMap& lido, const QVariantMap& provisao);
// Writes off each open provision of `lidas` at its due date with its full
// value and reverses each written-off one; deletes them. One transaction
// each: any refusal (as GravaProvisao's) leaves every row as it was.
void BaixaEstornaProvisoes(TDmTSI& dm, qint64 contrato, const QList<QVariantMap>& lidas);
void ExcluiProvisoes(TDmTSI& dm, qint64 contrato, const QList<QVariantMap>& lidas);
struct TTotaisProvisao {
  num::Decimal Pendente, Faturado;
};
TTotaisProvisao TotaisProvisao(db::Connection& c, qint64 contrato);
// A new additional instalment plan, numbered within the contract by a key
// the database refuses twice (retried). Returns its SEQUENCIA.
int InserePlanoAdicional(TDmTSI& dm, qint64 contrato, QVariantMap plano);

// Writes an item of an additional plan: an item equal to the instalment
// counts once (QUANTIDADE 1) and brings the plan's readjustment date to
// the contract's. One transaction.
void GravaItemPlano(TDmTSI& dm, qint64 contrato, int sequencia, qint64 produto, num::Decimal valor, num::Decimal quantidade,
                    bool igualParcela, bool primeiraProporcional);

// The prorated monthly value of the contract's installed vehicles.
struct TValorMensal {
  num::Decimal Total;
  int Cheios = 0, Parciais = 0, Remocoes = 0;
  int Instalados() const { return Cheios + Parciais - Remocoes; }
};
// Changes the installation and removal dates of a vehicle of the contract,
// stamping the user and the server's time; refused when the vehicle is not
// the contract's.
void GravaInstalacaoVeiculo(TDmTSI& dm, qint64 contrato, qint64 veiculo, const QDateTime& instalacao,
                            const QDateTime& desinstalacao);

class TdmSerCentral {
 public:
  explicit TdmSerCentral(TDmTSI& dm) : dm_(dm) {}
  TValorMensal ValorMensalProporcional(qint64 contrato, qint64 servico, const QDate& inicio, const QDate& fim);

 private:
  TDmTSI& dm_;
};

// ---- import of an order --------------------------------------------------------
// The orders of the contract's partner that may be imported (confirmed, not
// older than 180 days before the contract, free or bound to this contract).
QList<qint64> PedidosParaImportar(db::Connection& c, qint64 contrato);
// Imports the order's products (grouped, FATTOTAL 'S' left out) into the
// contract in one transaction and binds order and contract; refused when
// the contract has products or the order was bound to another contract.
// Returns the number of products imported.
int ImportaPedido(TDmTSI& dm, qint64 contrato, qint64 nuNota, qint64 susEquipCom = 0);
QString MensagemImportacao(int importados);
// A product posted by hand in a receivable contract with imports on must
// be in a confirmed order of the partner bound to the contract and not
// older than 180 days before it ("Não encontramos pedido deste parceiro
// com este serviço.").
void ChecaProdutoNoPedido(db::Connection& c, qint64 contrato, qint64 produto);

// ---- closing plan --------------------------------------------------------------
// Whether the contract was released (event 20 with a value released).
bool ContratoLiberado(db::Connection& c, qint64 contrato);
// Purchase orders of the group's products `produtos` (one order per
// supplier, items from 1), one transaction. Returns the orders' NUNOTA.
QList<qint64> GeraPedidosCompra(TDmTSI& dm, qint64 contrato, qint64 grupo, const QList<qint64>& produtos, qint64 local);
// Delivery orders to the group's sites `sequencias`, one transaction.
QList<qint64> GeraPedidosEntrega(TDmTSI& dm, qint64 contrato, qint64 grupo, const QList<qint64>& sequencias,
                                 qint64 local);
// Pastes the copied product rows into `grupo` (rows of that group and rows
// already there are left out), one transaction. Returns the rows pasted.
int ColaProdutos(TDmTSI& dm, qint64 contrato, qint64 grupo, const QList<QPair<qint64, qint64>>& grupoProduto);

// ---- contacts -------------------------------------------------------------------
// A new contact of the partner, numbered after the partner's last one.
qint64 NovoContato(TDmTSI& dm, qint64 codParc, const QString& nome, const QString& telefone = {});

// ---- outside service program --------------------------------------------------
// The argument vector of the outside program: database user, user number,
// password and equipment, each one entry; control characters are refused.
QStringList ArgumentosProgramaExterno(const QString& usuarioBanco, const QString& usuario, const QString& senha,
                                      const QString& equipamento);
// Starts the program in its own folder without a shell; false when it
// cannot start ("O Programa Dravo não foi encontrado!" for the caller).
bool IniciaProgramaExterno(const QString& programa, const QStringList& argumentos);

}  // namespace contratos
