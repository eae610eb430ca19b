#pragma once
// The writer of the NF-e document of the module's loaded note: the rows it
// is written from, the head and parties, the items with their taxes, detail
// groups and additional information, and the groups of the document's tail.
// It reads the note, company and operation type its module holds and keeps
// the totals, the item being written and the grouping of the items.
//
// Sources: contextoXML.cpp (the note's rows), identificacao.cpp (head and
// parties), itens.cpp (items), impostosItem.cpp (item taxes),
// totaisTransporte.cpp (the document's tail), gruposItem.cpp (item detail
// groups), complementoItem.cpp (the item's additional information).
#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <map>
#include <memory>
#include <optional>

#include "fiscal/nfe/xml/documentoNFe.h"
#include "platform/db/Connection.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TdmNFEFiscal;
namespace db {
class Query;
}  // namespace db

class TEscritorXMLNFe {
 public:
  explicit TEscritorXMLNFe(TdmNFEFiscal& nfe);
  ~TEscritorXMLNFe();
  TEscritorXMLNFe(const TEscritorXMLNFe&) = delete;
  TEscritorXMLNFe& operator=(const TEscritorXMLNFe&) = delete;

  // ---- head and parties (identificacao.cpp) ---------------------------
  // The unsigned NFe element of the loaded note. An empty chave is the
  // note's CHAVENFE; a zero tpEmis, numAleatorio or numNota the note's own.
  // Any refusal raises and leaves resultado untouched.
  void GeraXMLNFe(bool validaChave, const QString& chave, QString& resultado, int tpEmis = 0, qint64 numAleatorio = 0,
                  qint64 numNota = 0);
  QString GeraIde(const QString& chave, qint64 numNota, int tpEmis, qint64 numAleatorio);
  QString GeraNFRef();
  QString GeraEmit();
  QString GeraDest();
  // The recipient's name as the dest group writes it (not escaped nor cut):
  // whose record it comes from (a group company or the partner), its code
  // and the column it is read from; in homologation the fixed text.
  struct TNomeDestinatario {
    QString Nome;
    bool Homologacao = false, Empresa = false;
    qint64 Codigo = 0;
    QString Campo;
  };
  TNomeDestinatario NomeDestinatario();
  QString GeraEntrega();
  void ZeraTotais();
  nfexml::TTotaisNFe Totais;
  nfexml::TContextoXML Contexto;
  // Reads the rows of the loaded note the document is written from.
  void CarregaContextoXML();
  QString InscricaoEstadualST();
  // A company or partner row with its address, city, state and country.
  QVariantMap EmpresaXML(qint64 codEmp);
  QVariantMap ParceiroXML(qint64 codParc);
  static QString FormataTelefone(const QString& fone, bool formatado, int largura, bool leiaute2);
  static QString EscolheNome(int tipo, const QString& razao, const QString& fantasia);
  QString AjustaIEDestinatario(const QString& tipo, const QString& inscricao) const;
  bool PaisEstrangeiro(qint64 codPais) const;
  void AbreTipoNegociacao(int codTipVenda, TDateTime versao);
  void DataHoraSaida(const QString& formato, QString& data, QString& hora);
  static QString NaturezaOperacao(const QString& natureza, const QString& descrCFOP);

  // ---- items (itens.cpp) -------------------------------------------------
  // The kit condition of the loaded note's operation type and the marks
  // that follow from it; the item query's text.
  QString PreparaItens();
  // The item query's text with the order of the settings and the marks.
  QString OrdenaItens();
  void AgrupaItens();
  QList<nfexml::TGrupoItens> memAgrupaITE;
  bool ItensAgrupados = false, AgrupandoItens = false;
  void PreparaItem(const QVariantMap& linha, const nfexml::TGrupoItens* grupo);
  void CarregaValoresItem();
  void ConverteUnidadeItem(num::Decimal& quantidade, num::Decimal& preco, QString& unidade);
  void GeraDet(QString& xml);
  QString GeraItem();
  QString GeraProd();
  QString NCMDoItem() const;
  bool ProdutoMedicamento() const;
  nfexml::TImpostoItem AbreImpostosItem(qint64 sequencia, int codImp, int codInc, bool simplesNacional) const;
  nfexml::TItemAtual ItemAtual;
  // Marks of the loaded note.
  bool MarcaAgrupamento = false, MarcaSemFiltroKit = false, MarcaJurosItens = false, MarcaSimplesNacional = false;
  // On while notes are built for sending: the item order is the stored one
  // and the written numbering is kept in SEQUENCIAFISCAL.
  bool GerandoLote = false;
  QString FiltroKit;
  // Like items are merged whatever their unit price (off).
  bool AgrupaSemPreco = false;

  // ---- item taxes (impostosItem.cpp) -------------------------------------
  QString GeraICMSItem();
  QString GeraICMS();
  QString GeraICMSSN();
  QString GeraIPI();
  QString GeraII();
  QString GeraPIS() { return GeraPISCOFINS(QStringLiteral("PIS")); }
  QString GeraCOFINS() { return GeraPISCOFINS(QStringLiteral("COFINS")); }
  QString GeraPISCOFINS(const QString& nome);
  QString GeraISSQN();
  static int PercReducaoBase(num::Decimal base, num::Decimal baseRed, num::Decimal percRedBase);
  bool SuframaSemICMS() const;
  static int MunicipioISS(int codCidNota, int codCidEmpresa, int codCidParceiro, const QString& atualLivIss,
                          const QString& issRetido);
  QString ClassificacaoICMS() const;

  // ---- the document's tail (totaisTransporte.cpp) -----------------------------------------
  QString GeraTotal();
  QString GeraICMSTot();
  QString GeraISSQNTot();
  QString GeraTransp();
  static int ModalidadeFrete(const QString& cifFob);
  QString GeraTransporta();
  QString GeraVeicTransp();
  QString GeraVol();
  // The note's gross and net weight (the note's own, else the items').
  void CalculaPesos();
  num::Decimal PesoBrutoNota, PesoLiquidoNota;
  QString GeraCobr();
  QString ObservacoesPadrao();
  QString GeraInfAdic();
  // The information text cut at 2000 characters, never inside an entity:
  // first the part for infAdFisco, then the rest.
  static QPair<QString, QString> DivideInformacoes(const QString& texto);
  QString GeraExporta();

  // ---- the item detail groups (gruposItem.cpp) -------------------------------------------
  QString GeraDI();
  QString GeraPedidoItem();
  QString GeraVeicProd();
  QString GeraMed();
  QString GeraComb();
  // The product-specific groups the document writes for an item row of the
  // loaded note ("veicProd", "med", "comb"), in the document's order.
  QStringList GruposEspecificosItem(const QVariantMap& item);
  // The vehicle rows of a product (TGFVEI), in code order.
  QList<QVariantMap> VeiculosProduto(qint64 codProd);
  bool ProdutoEhMedicamento(const QVariantMap& produto) const;
  void PedidoDoItem(QString& pedido, QString& itemPedido);
  static void EscolhePedido(qint64 numPedidoCab, const QString& numPedido2Cab, qint64 numPedidoIte, qint64 seqPedidoIte,
                            const QString& numPedido2Ite, const QString& seqPedido2Ite, QString& pedido,
                            QString& itemPedido);
  // A batch's fabrication date and a date column of its stock row; no date
  // gives an invalid date.
  QDate DataFabricacaoLote(qint64 codProd, qint64 codEmp, const QString& controle, qint64 codLocal);
  QDate DataEstoqueLote(qint64 codEmp, qint64 codProd, const QString& coluna, const QString& controle, qint64 codLocal);

  // ---- the item's additional information (complementoItem.cpp) ---------------------------
  QString GeraInfAdProd();
  QString ComplementoItem();
  QString ComplementoItemLayout();
  QString ComplementoItemPadrao();
  // The layout list of the opened company (TSICONF), read when first used;
  // a company opened anew reads it again.
  void EmpresaAberta() { listaComplemento_.reset(); }
  QStringList ListaComplemento();
  QString TextoCampoComplemento(const QVariantMap& linha, const QString& campo) const;
  QString TextoLote();
  QString TextoSeries();
  QString TextoPedido();
  QString TextoSafra();
  QString TextoLoteInfo();
  QString TextoLaboratorio();
  QString DescricaoLocal(qint64 codLocal);
  QString TextoEmbalagens();
  // The item and product columns the complement of the opened company reads.
  QStringList ColunasItemDoComplemento();
  QStringList ColunasProdutoDoComplemento();
  static QString LimitaDecimaisMascara(const QString& mascara, int decimais);
  // The columns of a table of the item complement (TGFITE, TGFPRO), and its
  // additional (AD_) columns, read once.
  QStringList ColunasTabela(const QString& tabela);
  QStringList ColunasAdicionais(const QString& tabela);
  bool UsaSafra = false;      // the central module's harvest flag
  bool LotePorLocal = false;  // batches kept per location

  // The rows of a prepared query of the module (made once per connection).
  QList<QVariantMap> LinhasXML(const QString& nome, const QString& sql,
                               const QList<QPair<QString, db::BoundValue>>& binds);

 private:
  TdmNFEFiscal& nfe_;
  TDmTSI& dm_;
  std::map<QString, std::unique_ptr<db::Query>> consultasXML_;
  std::optional<QStringList> listaComplemento_;
  QHash<QString, QStringList> colunasTabela_;
  int empresaComplemento_ = -1;
  std::optional<QHash<qint64, QString>> locais_;
};
