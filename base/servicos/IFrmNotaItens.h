#pragma once
// An item sub-form of the note header (one per item tab: products, services,
// raw materials), as the header and the note engine use it. The note items
// subsystem registers the factory of its sub-form at program start; until
// it does, no sub-form is made and the header has no item tab. The
// operations of the default answer as an empty tab would.
#include <QEvent>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QWidget;
struct TIncProd;
namespace db {
class DataSet;
}  // namespace db

// A window message of a sub-form to its host, sent as a custom event whose
// type is the message number (1056 before a change, 1041 after one). A host
// that refuses the change (1056) ignores the event, with the reason in
// Motivo; an empty reason aborts without a message of its own.
class TEventoMensagemItens : public QEvent {
 public:
  explicit TEventoMensagemItens(int mensagem) : QEvent(static_cast<QEvent::Type>(mensagem)), Mensagem(mensagem) {}
  const int Mensagem;
  QString Motivo;
  // The message's long parameter (a product code for 1025 and 1026).
  qint64 Parametro = 0;
};

class TfrmNotaItens : public QObject {
 public:
  // The kind of the tab the sub-form fills.
  enum class TTipoAba { Produtos, Servicos, MateriasPrimas };

  // Sums of SomaDescontosItens over the items with a non-negative quantity.
  struct TSomaDescontos {
    double DescontoMaximo = 0;       // maximum discount allowed (promotion, price table or policy)
    double DescontoDado = 0;         // discount given
    double BaseValorItens = 0;       // item value base of the discount
    double DescontoSemMaximo = 0;    // discount of items without a maximum
    double AbatimentoInterestadual = 0;
    bool TemQtdNegativa = false;     // some item has a negative quantity
  };

  explicit TfrmNotaItens(TTipoAba tipo = TTipoAba::Produtos, QObject* dono = nullptr) : QObject(dono), Tipo(tipo) {
    setObjectName(QStringLiteral("frmNotaItens"));
  }
  const TTipoAba Tipo;
  // The header record the items belong to (its NUNOTA binds the item list)
  // and the window that hears the sub-form's messages; set by the header
  // after it makes the sub-form.
  db::DataSet* Cabecalho = nullptr;
  QObject* Anfitriao = nullptr;

  // The set-up of the tab (once, after the sub-form is made): the header's
  // movement type, its negotiation-type and operation-type versions, the
  // tab kind and whether the substitution and IPI columns are hidden.
  virtual void Configura(QChar tipMov, db::DataSet* tpv, bool materiaPrima, bool servicos, bool ocultaST,
                         bool ocultaIPI, db::DataSet* top) {
    Q_UNUSED(tipMov); Q_UNUSED(tpv); Q_UNUSED(materiaPrima); Q_UNUSED(servicos); Q_UNUSED(ocultaST);
    Q_UNUSED(ocultaIPI); Q_UNUSED(top);
  }
  // Before the note is confirmed: the item being edited is posted (or
  // cancelled without a product) and deferred items are saved.
  virtual void ConfirmaItemEmEdicao() {}
  // A product the header passes on (message 1027 follows).
  virtual void DefineProdutoIncluir(const TIncProd& produto) { Q_UNUSED(produto); }
  // With validaItens each item's excess is checked and asks for a release
  // (event 25) or is refused.
  virtual TSomaDescontos SomaDescontosItens(bool validaItens) { Q_UNUSED(validaItens); return {}; }
  virtual void RevalidaDescontoMaximo(int evento) { Q_UNUSED(evento); }
  // Every item of the tab, first to last, asks (or withdraws) its release
  // of a purchase request of a stocked product (event 40).
  virtual void VerificaLiberacoesSolicitacaoCompra() {}
  // Recomputes every item after a header change that affects them, posts
  // them, recomputes the totals and re-binds the items to the header.
  virtual void RecalculaItens() {}
  // Reprices every item after a change of the header the prices depend on
  // (partner, company, seller, negotiation type): each item's price looked
  // up again, its taxes recomputed and the item stored, all items in one
  // unit of work; a refusal undoes the walk and passes on.
  virtual void ReprecificaItens() {}
  // The taxes of every item again (after the header's interest and discount
  // were spread, or the quantities multiplied), in one unit of work; a
  // linked tab recomputes its own after each item.
  virtual void RecalculaImpostos(TfrmNotaItens* ligado, bool calculaICMS) { Q_UNUSED(ligado); Q_UNUSED(calculaICMS); }
  // The partner's advisor (TGFPAR.CODASSESSOR) and the term in days that
  // the note's releases granted, as the header hands them on.
  qint64 CodAssessor = 0;
  int PrazoLiberado = 0;
  // Set by the header while it applies a supplier price table: every item
  // is repriced, whatever the repricing settings say.
  bool RepreciacaoForcada = false;
  // The supplier's price table of a purchase (-1: none) and whether it
  // applies; while it does, the unit price is not typed.
  virtual void DefineTabelaFornecedor(int codTab, bool aplica) { Q_UNUSED(codTab); Q_UNUSED(aplica); }
  // The items' fiscal sequence is typed only on a note that is not an NF-e.
  virtual void DefineSequenciaFiscalSomenteLeitura(bool somenteLeitura) { Q_UNUSED(somenteLeitura); }
  // The note's TOP was (re)read: the tab's warehouse-system state and the
  // IPI tax situation that depends on the movement and the TOP follow it.
  virtual void AtualizaWMS() {}
  // The header's discount percentage spread over the items: added to each
  // item's own (at most 100); held to each product's maximum, the products
  // on promotion left untouched; or held to the maximum outside promotions
  // and at most 100 for all.
  virtual void AplicaDescontoCabecalho() {}
  virtual void AplicaDescontoCabecalhoLimitado() {}
  virtual void AplicaDescontoCabecalhoTodos() {}
  // Re-binds the item list to the header record.
  virtual void AtualizaItens() {}
  // A note was opened in the header: the tab's choice of price table and
  // its CSOSN editability start over.
  virtual void InicializaNota() {}
  virtual void AtualizaMateriasPrimas() {}
  virtual void CalculaCustosPrecos() {}
  // Cancels the item being edited and its pending updates, and re-binds.
  virtual void CancelaEdicao() {}
  // Ends a pending item edit (posts it).
  virtual void FinalizaEdicao() {}
  // The CFOP and interstate flag of the items after a header change.
  virtual void DefineCFOP(int codCfo, bool interestadual) { Q_UNUSED(codCfo); Q_UNUSED(interestadual); }
  virtual void DefineClassificacaoICMS(const QString& classificacao) { Q_UNUSED(classificacao); }
  // Whether the IPI enters the ICMS base of the note ("S"/"N"), as the
  // header decides it from the TOP and the partner.
  virtual void DefineIPIIncideICMS(const QString& ipiIncideICMS) { Q_UNUSED(ipiIncideICMS); }
  // Gives this sub-form the raw-material item dataset of another.
  virtual void DefineItensMP(TfrmNotaItens* materiasPrimas) { Q_UNUSED(materiasPrimas); }
  // True when the item query is closed, or empty with no product being
  // entered.
  virtual bool EstaVazio() { return true; }
  // "Exibir no CTRL+P Somente Produtos de Pedidos Pendentes do Parceiro" is
  // ticked.
  virtual bool SoPedidosPendentes() const { return false; }
  virtual void ImprimeEtiquetasConfirmacao() {}
  virtual void TrocaEmpresaItens(int codEmp) { Q_UNUSED(codEmp); }
  // The note's TOP is one of the exchange TOPs.
  virtual void DefineNotaTroca(bool troca) { Q_UNUSED(troca); }
  // Raises when an order under critical-date restriction has lots without a
  // control.
  virtual void ValidaDataCritica() {}
  // Raises when the TOP requires tax checking and some taxes were not
  // entered and checked.
  virtual void VerificaConferenciaImpostos() {}
  // Before the note is confirmed: the store check of every raw material of
  // the tab's items, as a dry run (nothing is stored); a refusal passes on.
  virtual void ValidaMateriasPrimasNota() {}
  // Makes this (raw-material) sub-form the child of another's lines.
  virtual void VinculaItensPai(TfrmNotaItens* pai) { Q_UNUSED(pai); }
  // Ties this (service) sub-form to the product sub-form.
  virtual void VinculaServicosProdutos(TfrmNotaItens* produtos) { Q_UNUSED(produtos); }
  // The items an optical prescription adds to its order: a lens of kind
  // letter "D", "E" or "I" (either eye) with its batch, charged as zero when
  // the customer supplies the block; a service; the customer's own frame
  // (once). Each is a new posted item.
  virtual void AdicionaItemReceita(qint64 produto, QChar tipo, bool blocoFornecido, const QString& controle,
                                   double quantidade) {
    Q_UNUSED(produto); Q_UNUSED(tipo); Q_UNUSED(blocoFornecido); Q_UNUSED(controle); Q_UNUSED(quantidade);
  }
  virtual void AdicionaServicoReceita(qint64 produto, double quantidade) { Q_UNUSED(produto); Q_UNUSED(quantidade); }
  virtual void AdicionaArmacaoCliente(qint64 produto) { Q_UNUSED(produto); }
  // The tab's item dataset (its rules run on every text typed into QTDNEG,
  // VLRUNIT, VLRTOT and VLRDESC and on every post); nullptr without one.
  virtual db::DataSet* Itens() { return nullptr; }
  // Items generated in a loop by another window: while the mark lives each
  // item's store stays inside one transaction; Confirma commits it, and a
  // mark dropped without it undoes every item stored meanwhile. nullptr:
  // the tab has no batch (each item is stored on its own).
  class TLote {
   public:
    virtual ~TLote() = default;
    virtual void Confirma() = 0;
  };
  virtual std::unique_ptr<TLote> IniciaLote() { return nullptr; }
  // The header's shortcut entries run the tab's own commands: whether the
  // current item may be changed ("Alterar..."), a new item, the current one
  // edited, the entry by barcode; the grid takes the focus.
  virtual bool PodeAlterarItem() { return false; }
  virtual void IncluirItem() {}
  virtual void AlterarItem() {}
  virtual void LancarPorCodBarra() {}
  virtual void FocaGrade() {}
};

// Makes the sub-form of one item tab inside its page (parent); nullptr when
// no implementation is registered.
using TFabricaNotaItens = std::function<TfrmNotaItens*(TfrmNotaItens::TTipoAba tipo, QWidget* pagina)>;
inline TFabricaNotaItens& FabricaNotaItens() {
  static TFabricaNotaItens fabrica;
  return fabrica;
}
inline TfrmNotaItens* CriaNotaItens(TfrmNotaItens::TTipoAba tipo, QWidget* pagina) {
  return FabricaNotaItens() ? FabricaNotaItens()(tipo, pagina) : nullptr;
}
