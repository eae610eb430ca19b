#pragma once
// "Importação de XML": a supplier's NF-e file read into the purchase note
// being entered. The header is filled from the file (company, supplier and
// carrier matched by CNPJ, transport, identification, totals, access key),
// the items are listed with their products and units (supplier code in
// TGFPAP, GTIN, supplier reference, description), lots and taxes, the
// instalments, and the pending purchase orders each item serves. "Gravar"
// writes the items (one per lot), stock rows of the lots and order links,
// or checks the note's existing items against the file; in both cases it
// compares taxes, totals and titles, adjusts the titles to the instalments
// and records every divergence as the note's follow-up entries (TGFACT).
// The whole of "Gravar" is one transaction: a failure leaves the note as it
// was.
#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "base/forms/tovr1.h"
#include "base/servicos/frmNotaItens.h"
#include "commercial/purchasing/leitorNFe.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTabWidget;
class TDmTSI;
namespace db {
class DataSet;
class GridModel;
class MemoryTable;
class Query;
}  // namespace db

class TfrmImportXML : public TfTovr1 {
  Q_OBJECT
 public:
  explicit TfrmImportXML(QWidget* parent = nullptr);
  ~TfrmImportXML() override;

  // ---- controls -----------------------------------------------------------------------
  QLineEdit* ediArq;
  QPushButton *btnArq, *btnImportItens, *btnGravar;
  QTabWidget* pgcPrincipal;
  QPlainTextEdit *memFornec, *memEmp, *memTransp, *memErros;
  QLineEdit *pesForn, *pesEmp, *pesTransp;
  QTableView* griItens;
  QPlainTextEdit* memErrosItens;
  QLineEdit* looProd;
  QPushButton* btnLooProd;
  QComboBox* looVolume;
  QPushButton* btnRegistrarCodProdFornec;
  QLabel* lblLISTA;
  QComboBox* cbLISTA;
  QTableView *griPedidos, *griLotes, *griFin;
  QPlainTextEdit* memDivergFinan;

  // ---- in-memory lists ----------------------------------------------------------------
  db::MemoryTable* memTGFITE;   // the file's items
  db::MemoryTable* memLotes;    // the lots of the current item
  db::MemoryTable* quePedidos;  // the origin orders of the current item
  db::MemoryTable* memTGFFIN;   // the file's instalments
  db::GridModel *modItens, *modLotes, *modPedidos, *modFin;

  // A lot of an item (one per med group) and an origin-order share.
  struct TLoteXML {
    int Sequencia = 0;
    QString Lote;
    num::Decimal Qtd;
    std::optional<QDate> DtVal, DtFab;
  };
  struct TPedidoXML {
    int Sequencia = 0;  // the XML item
    qint64 NumNota = 0, NuNotaOrig = 0;
    int SequenciaOrig = 0;
    QDate DtNeg;
    num::Decimal QtdAtendida;
  };
  std::vector<TLoteXML> Lotes;
  std::vector<TPedidoXML> Pedidos;

  // ---- working state ------------------------------------------------------------------
  db::DataSet* Cabecalho = nullptr;
  db::DataSet* ItensProdutos = nullptr;
  db::DataSet* ItensServicos = nullptr;
  // The item tabs when the note header gave them (their batch mark keeps
  // every item's store inside the one transaction of "Gravar").
  TfrmNotaItens* AbaProdutos = nullptr;
  int LocalPadrao = 0;
  int DecVlrVolAlt = 4;
  bool VariosLotes = false, FaltaProduto = false;
  qint64 NuNotaOrig = 0;
  QString CalcICMS, ExigeCotacao;
  qint64 ItensAoLer = 0;  // the note's item count when the file was read
  TDateTime MomentoReferencia = 0;
  nfe::TLeitorNFe Leitor;
  const nfe::TElementoNFe* InfNFe = nullptr;

  // ---- opening --------------------------------------------------------------------------
  void AbreNota(db::DataSet* cabecalho, db::DataSet* itensProdutos, db::DataSet* itensServicos);
  // The chosen file: loaded, read and its header taken.
  void ediArqAfterDialog(const QString& arquivo);
  void ediArqEnter();
  void btnArqClick();
  void ImportCab();
  void LeDestinatario();
  void LeEmitente();
  void LeTransporte();
  void LeIdentificacao();
  void btnImportItensClick();
  void LeDuplicatas();
  QString TextoNFe(const QString& caminho) const;
  num::Decimal ValorNFe(const QString& caminho) const;

  // ---- items -----------------------------------------------------------------------------
  void LeItens();
  // The product of an item: the supplier's code, else one product by GTIN,
  // supplier reference or description (restricted to the origin order).
  qint64 ProcuraProduto(const QString& cProd, const QString& cEAN, const QString& xProd);
  // CODVOL and QTDUNDPADRAO of the current item from its product's units.
  void DefineUnidade();
  void CarregaPedidos();
  void btnRegistrarCodProdFornecClick();
  void looProdCustomDlg();
  void ProdutoEscolhido(qint64 codProd);
  void looVolumeClick();
  void memTGFITEBeforePost();
  void memTGFITEAfterScroll();

  // ---- writing and checking ------------------------------------------------------------
  void btnGravarClick();
  void IncluiItem(db::DataSet& itens, const TLoteXML* lote);
  void ComparaImpostos(db::DataSet& itens);
  void GravaEstoqueLote(db::DataSet& itens, const TLoteXML& lote);
  void ExplodeLotes();
  void GravaLigacoes();
  void ComparaTotais();
  void AjustaFinanceiro();
  void RegistraDivergencia(const QString& texto);
  void PostaAcompanhamento();

  // Tests: called with the XML item's SEQUENCIA before each item is written;
  // a throw stands for that item's failure.
  static std::function<void(int sequencia)> AntesDeGravarItem;

  // The size limit of a file (setting DV_XMLNFEMAX, bytes).
  static qint64 TamanhoMaximo();

 protected:
  // The note header's record is read again, so that it shows what was
  // written.
  void closeEvent(QCloseEvent* e) override;
  // The product picker's message (1025): the product code picked.
  bool event(QEvent* e) override;

 private:
  TDmTSI& dm_;
  bool conferindo_ = false;
  // The follow-up entry being accumulated: sequence and text.
  int seqAcomp_ = -1;
  QString textoAcomp_;
  qint64 nuAcomp_ = 0;  // the key of the open follow-up entry (0: none yet)
  void LimpaListas();
  // Refuses an access key that another note of the company (any company
  // when the note has none) already holds.
  void RecusaChaveUsada(const QString& chave);
  // Under the note's lock inside the writing's transaction: the note still
  // open, its items as they were when the file was read, the supplier's
  // row locked and the key still unused, so that two users importing one
  // supplier file never both write it.
  void TravaEReleNota();
  void MostraFilhos();
  void ExigeItensCompletos();
};

// Registers the import service of the note header (program start).
void RegistraImportXML();
