#pragma once
// "Financeiro": the partner card's financial sheet, also hosted by the
// service central and the contracts form. It lists a partner's titles (or
// a whole head office's, or a contract's) filtered by kind, provision,
// state, due-date interval and the user's saved filters, with the estimate
// of interest and fine of overdue receivables, net values, discounts,
// footer sums, the user's row colours, the receivable and payable
// summaries and the per-due-date totals; it opens a title's apportionment,
// renegotiation and interest calculation, and reports a title's double
// click to the main window and the financial movement window.
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <memory>

#include "commercial/partners/fichaFinanceira.h"
#include "commercial/partners/folhaFicha.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class TAgendaFinPref;
class TGBIntervaloDatas;
class TTovGrade;
class TTovQuery;
class TforFiltros;
namespace db {
class MemoryTable;
class Query;
}  // namespace db

class TfrmFCFinanceiro : public TFolhaFicha {
  Q_OBJECT
 public:
  explicit TfrmFCFinanceiro(QWidget* dono);
  ~TfrmFCFinanceiro() override;

  // ---- controls ----
  QCheckBox *chkReceitas = nullptr, *chkDespesas = nullptr, *chkReal = nullptr, *chkProvisao = nullptr,
            *chkPendentes = nullptr, *chkBaixados = nullptr;
  TGBIntervaloDatas* gbVencimento = nullptr;
  QPushButton *btnFiltros = nullptr, *btnAplicar = nullptr, *btnTotais = nullptr, *btnPreferencias = nullptr;
  TTovGrade* griFinan = nullptr;
  QTableWidget* griRodape = nullptr;
  QWidget* pnTotais = nullptr;
  TTovGrade* griTotais = nullptr;
  QLabel *lblPrazoMedioRec = nullptr, *lblAtrasoMedioRec = nullptr, *lblAReceber = nullptr, *lblQtdAReceber = nullptr,
         *lblRecebido = nullptr, *lblQtdRecebido = nullptr, *lblPrazoMedioPag = nullptr, *lblAtrasoMedioPag = nullptr,
         *lblAPagar = nullptr, *lblQtdAPagar = nullptr, *lblPago = nullptr, *lblQtdPago = nullptr,
         *lblLimCred = nullptr, *lblTotVendasTit = nullptr, *lblTotVendas = nullptr, *lblPendente = nullptr,
         *lblQtdPendente = nullptr, *lblBaixado = nullptr, *lblQtdBaixado = nullptr;
  // Title details: the value labels by column name.
  QHash<QString, QLabel*> Detalhes;
  QMenu* popFinanc = nullptr;
  QAction *popJurosIndividual = nullptr, *popJurosColetivo = nullptr, *popMostrarRateio = nullptr,
          *popMostrarReneg = nullptr, *popMostrarAlinea = nullptr, *popBaixaFutura = nullptr,
          *popMostrarRenegociados = nullptr, *popPreferencias = nullptr;

  // ---- datasets ----
  TTovQuery* queFinan = nullptr;
  db::MemoryTable* queTotais = nullptr;
  TforFiltros* Filtros = nullptr;

  // ---- state ----
  bool MatrizAtual = false;
  qint64 CodMatrizAtual = 0, CodParcAtual = 0;
  fichaFin::TOpcoes::Modo Modo = fichaFin::TOpcoes::Modo::Parceiro;
  qint64 CodigoCondicao = 0;  // the partner, head office or contract of the condition (0: none yet)
  QString DescrParceiro;
  qint64 NumContrato = 0;
  qint64 CodParcUsuario = 0;
  QDate DataHoje;
  QDateTime FimDoDia;
  bool UsaTaxasTipoTitulo = false;
  bool TemProjetos = true;
  QString Ordem = QStringLiteral("DTNEG");
  bool OrdemAscendente = true;
  QString OrdemTotais = QStringLiteral("DTVENC");
  bool OrdemTotaisAscendente = true;
  bool TotaisOrdenados = false;  // a title of the totals was clicked
  QString ChaveConfiguracao = QStringLiteral("ESTCFCFI");
  std::unique_ptr<TAgendaFinPref> Preferencias;
  fichaFin::TParametrosEstimativa Estimativa;
  fichaFin::TSomasRodape Somas;
  int TipoVencto = 0, Ultimos = 0, Proximos = 0;
  bool MostraVendas = true;
  bool VisaoTotais = false;
  // What the summaries show.
  fichaFin::TResumo ResumoReceber, ResumoPagar;
  num::Decimal ValorRecebido, ValorPago, TotalVendas;
  qint64 QtdRecebidos = 0, QtdPagos = 0, QtdAReceber = 0, QtdAPagar = 0;

  // ---- the sheet contract ----
  void CarregaFinanceiro(bool porMatriz, qint64 matriz, qint64 parceiro);
  void FiltraContrato(qint64 numContrato);
  db::DataSet* FonteDados() override;
  QString TituloListagem() const override;

  // ---- handlers ----
  void btnAplicarClick();
  void CalculaTotais();
  void btnFiltrosClick();
  void btnTotaisClick();
  void btnPreferenciasClick();
  void popPreferenciasClick();
  void popFinancPopup();
  void popMostrarRateioClick();
  void popMostrarRenegClick();
  void popJurosIndividualClick();
  void popJurosColetivoClick();
  void griFinanDblClick();
  void griFinanTitleButtonClick(const QString& coluna);
  void griTotaisTitleButtonClick(const QString& coluna);
  void chkTipoClick(QCheckBox* caixa);
  void chkParClick(QCheckBox* caixa, QCheckBox* outra);
  void HabilitaCalculoJuros();
  void AtualizaDetalhes();
  void CarregaPreferencias();
  void SalvaPreferencias();
  // The options of the lists as the screen holds them.
  fichaFin::TOpcoes Opcoes() const;
  // The row colours of a title row of queFinan.
  fichaFin::TCoresLinha CoresDaLinha(int linha) const;

 protected:
  void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void MontaTela();
  void CriaCampos();
  void queFinanCalcFields(db::DataSet& ds);
  void queFinanAfterOpen();
  void AbreTotais();
  void MostraRodape();
  void MostraResumo();
  fichaFin::TTaxasTipo* TaxasTipo(qint64 codTipTit);
  num::Decimal Fator(qint64 codMoeda, const QDate& vencimento);
  QString NomeUsuario(qint64 codUsu);
  void CriaFiltros();
  QStringList CondicoesFiltro_;
  fichaFin::TParametros ParamsFiltro_;
  QHash<qint64, fichaFin::TTaxasTipo> taxas_;
  QHash<qint64, bool> semTaxas_;
  QHash<QString, num::Decimal> fatores_;
  QHash<qint64, QString> usuarios_;
  bool preferenciasSalvas_ = false;
  // Select items of TGFFIN's extra columns.
  QStringList ExtrasFin_;
  QStringList ExtrasFinOrdem_;  // those the titles may be sorted by (no memos or long texts)
  // The user's column arrangement ("campo" and "Wcampo" entries), taken
  // from the list whenever it closes and given back when it opens.
  QStringList Layout_;

 public:
  // The sort mark of a title column: 1 ascending, 0 descending, -1 none.
  int griFinanCorTitulo(const db::Field& campo) const;
  int griTotaisCorTitulo(const db::Field& campo) const;
  const QStringList& ColunasExtras() const { return ExtrasFin_; }
};

// Registers the sheet under "Financeiro" (program start).
void RegistraFolhaFinanceiro();
