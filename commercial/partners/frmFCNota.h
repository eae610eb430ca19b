#pragma once
// "Consulta de Notas": the partner card's notes sheet ("Vendas/Compras"),
// also hosted by the service central and the notes dialog of the note
// header. It lists a partner's documents (or a head office's, or a
// contract's) by movement kind and negotiation period, with totals and the
// items of the current document, and opens the load order, the follow-up,
// the profitability, the attachments and the note in its central; inside the
// service central it inserts an item's product into the note being entered.
#include <QDate>
#include <QPointer>

#include "commercial/partners/fichaNotas.h"
#include "commercial/partners/folhaFicha.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class TGBIntervaloDatas;
class TTovGrade;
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

  QGroupBox *grpVendas = nullptr, *grpCompras = nullptr;
  QCheckBox *chkVenda = nullptr, *chkPedVenda = nullptr, *chkPedVendaN = nullptr, *chkDevVenda = nullptr,
            *chkCompra = nullptr, *chkPedCompra = nullptr, *chkPedCompraN = nullptr, *chkDevCompra = nullptr;
  TGBIntervaloDatas* intNeg = nullptr;
  QPushButton *btnFiltros = nullptr, *btnAplicar = nullptr;
  TTovGrade *griCab = nullptr, *griIte = nullptr;
  QLabel *lblQtdNegoc = nullptr, *lblMaiorNegoc = nullptr, *lblDtMaior = nullptr, *lblTotal = nullptr;
  QLabel *lblQtdProd = nullptr, *lblQtdServ = nullptr, *lblPesoTotal = nullptr, *lblTotalItens = nullptr,
         *lblTotPend = nullptr;
  QMenu* popNotas = nullptr;
  QAction *popOrdemCarga = nullptr, *popAcompanhamento = nullptr, *popRentabilidade = nullptr,
          *mnuExibirVlrVol = nullptr, *popAnexos = nullptr, *popConsigCompra = nullptr, *popConsigVenda = nullptr,
          *popExibeNotaCentral = nullptr, *popInserirProduto = nullptr;
  db::Query *queCab = nullptr, *queIte = nullptr;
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
  QStringList conf_;
  bool salvo_ = false;
};

// Registers the sheet under "Vendas/Compras" (program start).
void RegistraFolhaNotas();
