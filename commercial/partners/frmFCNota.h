#pragma once
// "Consulta de Notas": the partner card's notes sheet ("Vendas/Compras"),
// also hosted by the service central and the notes dialog of the note
// header. It lists a partner's documents (or a head office's, or a
// contract's) by movement kind and negotiation period, with totals and the
// items of the current document, and opens the load order, the follow-up,
// the profitability, the attachments and the note in its central; inside the
// service central it inserts an item's product into the note being entered.
#include <QDate>
#include <QHash>
#include <QPointer>

#include "commercial/partners/fichaNotas.h"
#include "commercial/partners/folhaFicha.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QWidget;
class TGBIntervaloDatas;
class TTovGrade;
class TTovQuery;
class TforFiltros;
struct TIncProd;
namespace db {
class Query;
}

class TfrmFCNota : public TFolhaFicha {
  Q_OBJECT
 public:
  explicit TfrmFCNota(QWidget* dono);
  ~TfrmFCNota() override;

  // The sheet as a window of its own (the contracts closing plan's
  // "Compras/Vendas"): a free window, or a child of the main window's work
  // area. It frees itself when closed; its settings suffix is "C".
  enum class TEstilo { Normal, FilhoMdi };
  static TfrmFCNota* CreateComEstilo(QWidget* dono, TEstilo estilo);
  bool FilhoMdi = false;

  QGroupBox *grpVendas = nullptr, *grpCompras = nullptr;
  QCheckBox *chkVenda = nullptr, *chkPedVenda = nullptr, *chkPedVendaN = nullptr, *chkDevVenda = nullptr,
            *chkCompra = nullptr, *chkPedCompra = nullptr, *chkPedCompraN = nullptr, *chkDevCompra = nullptr;
  TGBIntervaloDatas* intNeg = nullptr;
  QPushButton *btnFiltros = nullptr, *btnAplicar = nullptr;
  TTovGrade *griCab = nullptr, *griIte = nullptr;
  QLabel *lblQtdNegoc = nullptr, *lblMaiorNegoc = nullptr, *lblDtMaior = nullptr, *lblTotal = nullptr;
  QLabel *lblQtdProd = nullptr, *lblQtdServ = nullptr, *lblPesoTotal = nullptr, *lblTotalItens = nullptr,
         *lblTotPend = nullptr, *lblBonificacao = nullptr, *lblBonificacaoTit = nullptr;
  QWidget *pnlFiltro = nullptr, *pnlCab = nullptr, *pnlItens = nullptr;
  QSplitter* divisor = nullptr;
  QMenu* popNotas = nullptr;
  QAction *popOrdemCarga = nullptr, *popAcompanhamento = nullptr, *popRentabilidade = nullptr,
          *mnuExibirVlrVol = nullptr, *popAnexos = nullptr, *popConsigCompra = nullptr, *popConsigVenda = nullptr,
          *popExibeNotaCentral = nullptr, *popInserirProduto = nullptr;
  TTovQuery *queCab = nullptr, *queIte = nullptr;
  TforFiltros* Filtros = nullptr;

  // Service-central links (unset unless the central sets them).
  QPointer<QWidget> Resumo, Central;
  TIncProd* IncProd = nullptr;

  QString DescrParceiro;
  fichaNotas::TOpcoesNotas::Modo Modo = fichaNotas::TOpcoesNotas::Modo::Parceiro;
  qint64 CodigoCondicao = 0, NumContrato = 0;
  QDate DtRef;
  QString Ordem = QStringLiteral("DTNEG"), OrdemIte = QStringLiteral("DESCRPROD"), OrdemFixa;
  bool OrdemAscendente = false, OrdemIteAscendente = true;
  bool NaoSalvar = false;
  QString Sufixo = QStringLiteral(".");
  QString TopConsigVenda, TopConsigCompra;
  // Totals shown.
  qint64 QtdNotas = 0, QtdProd = 0, QtdServ = 0;
  num::Decimal Maior, Total, PesoTotal, TotalItens, TotalPendente, SomaBonificacao;

  void CarregaConfiguracao(const QString& sufixo);
  void CarregaNotas(bool porMatriz, qint64 matriz, qint64 parceiro);
  void FiltraContrato(qint64 numContrato);
  void SomentePedidosPendentes();
  void ExibeVendasRecentes(int dias);
  bool SemNotas() const;
  fichaNotas::TOpcoesNotas Opcoes() const;

  void btnAplicarClick();
  void btnFiltrosClick();
  void AbreItens();
  void GarantePeloMenosUm();
  void griCabTitleClick(const QString& coluna);
  void griIteTitleClick(const QString& coluna);
  void popOrdemCargaClick();
  void popAcompanhamentoClick();
  void popRentabilidadeClick();
  void popAnexosClick();
  void ExibeNotaCentral();
  void InserirProdutoCentral();
  void SalvaConfiguracao();
  // The user may open the note's central: no user logged in, or a right on
  // the note header of the note's movement kind.
  bool PodeExibirNaCentral() const;
  // The sort mark of a title: 1 ascending, 0 descending, -1 not sorted.
  int griCabCorTitulo(const db::Field& campo) const;
  int griIteCorTitulo(const db::Field& campo) const;
  // Select items of the extra columns of TGFCAB and TGFITE.
  QStringList ExtrasCab, ExtrasIte;
  // Those of them the lists may be sorted by (no memos or long texts).
  QStringList ExtrasCabOrdem, ExtrasIteOrdem;
  // DESCBONIF: the bonus column and its footer are shown.
  bool MostraBonificacao = false;

  db::DataSet* FonteDados() override;
  QString TituloListagem() const override;
  // How the load-order window is shown (tests answer without a person).
  static std::function<int(QDialog&)> ExecutaModal;

 protected:
  void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) override;

 private:
  void MontaTela();
  void queIteAfterOpen();
  void LeConfiguracao(const QStringList& l);
  void AplicaAlturas(const QStringList& l);
  QStringList conf_;
  // The column arrangements ("C"/"WC" of the notes, "I"/"WI" of the items),
  // taken whenever a list closes and given back when it opens.
  QStringList layoutCab_, layoutIte_;
  // Items in an alternative unit of their product (by SEQUENCIA), and the
  // places of the shared quantity and value masks.
  QHash<qint64, fichaNotas::TFatorUnidade> fatores_;
  int casasQtd_ = 2, casasVlr_ = 2;
  void UnidadesDosItens(db::DataSet& ds);
  void LeFatores();
  bool salvo_ = false;
};

// Registers the sheet under "Vendas/Compras" (program start).
void RegistraFolhaNotas();
