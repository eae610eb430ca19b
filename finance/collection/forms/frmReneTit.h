#pragma once
// "Renegociação de Títulos": a partner's open titles filtered and listed,
// the chosen ones valued and planned into new titles through the instalment
// dialog, the new titles edited in the lower grid and written by "&Ok";
// an existing renegotiation shown by its number, its new titles changed by
// "Alterar" or the whole undone by "&Desfazer". The work itself is the
// renegotiation module's (finance/collection/renegociacao.h).
#include <QList>
#include <functional>

#include "base/forms/tovr1.h"
#include "finance/collection/renegociacao.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QSplitter;
class TModeloMenu;
class TTovGrade;
class TTovQuery;
class TforFiltros;
class TfrmPesq;
namespace colunasLista {
class TLayoutLista;
}
namespace db {
class MemoryTable;
}

class TfrmReneTit : public TfTovr1 {
  Q_OBJECT
 public:
  explicit TfrmReneTit(QWidget* parent = nullptr);
  ~TfrmReneTit() override;

  // ---- filter panel ---------------------------------------------------------------------
  QWidget *panFiltro = nullptr, *panParcelas = nullptr;
  QSplitter* splitter = nullptr;
  QLineEdit *pesNumReneg = nullptr, *pesEmpresa = nullptr, *pesParceiro = nullptr, *pesOrdemCarga = nullptr,
            *perInicio = nullptr, *perFim = nullptr;
  QLabel* lblNomeParceiro = nullptr;
  QCheckBox *chkReceitas = nullptr, *chkDespesas = nullptr, *chkMostrarReneg = nullptr;
  QSpinBox *spiNotIni = nullptr, *spiNotFim = nullptr;
  QPushButton *btnFiltrar = nullptr, *btnAplicar = nullptr, *btnParcelar = nullptr, *btnConsulta = nullptr,
              *btnPesquisarFilt = nullptr, *btnLimpa = nullptr;
  // ---- lists ----------------------------------------------------------------------------
  TTovGrade *griFiltros = nullptr, *griResult = nullptr;
  // The new-title grid's columns per user ("RenegResult").
  colunasLista::TLayoutLista* layoutResult = nullptr;
  TTovQuery* queFiltros = nullptr;
  db::MemoryTable* queResult = nullptr;
  // ---- new-title panel -------------------------------------------------------------------
  QLabel *lblTotalOriginal = nullptr, *lblDescOriginal = nullptr, *lblMultaOriginal = nullptr,
         *lblTotRenegociado = nullptr, *lblDiferenca = nullptr;
  QPushButton *btnCriar = nullptr, *btnAlterar = nullptr, *btnDesfazer = nullptr, *btnCancelar = nullptr,
              *btnImp = nullptr, *btnImpBoleta = nullptr, *btnPesqParceiro = nullptr, *btnPesqProjeto = nullptr;
  // ---- popup menu -----------------------------------------------------------------------
  QMenu* popProp = nullptr;
  QAction *mnuFormName = nullptr, *popFiltrarReneg = nullptr, *popImprimirRenegociacao = nullptr,
          *popModeloImpressora = nullptr, *popLimparFiltro = nullptr, *popPesquisarFiltParc = nullptr,
          *popZerarDescontoJurosMultas = nullptr, *popParcelarDescMultas = nullptr, *popManterDescMultas = nullptr,
          *popNaoEmail = nullptr, *popEMailParc = nullptr, *popEMailContato = nullptr, *popManterNossoNum = nullptr,
          *popContatosDif = nullptr, *popMetasFinVenc = nullptr;
  TforFiltros* forFiltros = nullptr;

  // ---- state ----------------------------------------------------------------------------
  qint64 Renegociacao = 0;
  renegociacao::TParametros Parametros;
  renegociacao::TAvaliacao Avaliacao;
  renegociacao::TOpcoes Opcoes;
  class TdmRelatImpressao* relatorios_ = nullptr;
  QList<renegociacao::TTitulo> Candidatos;  // the rows of the candidate list, in its order
  QList<renegociacao::TTitulo> Novos;       // the new titles, full rows, in the new-title list's order
  QString ColunaOrdem = QStringLiteral("NUMNOTA");
  bool Ascendente = true;

  // Titles handed over by another window (the collection desk): their
  // numbers, bound into the candidate query by the next Apply.
  QList<qint64> TitulosRecebidos;
  // Lists these receivable titles as the candidates and shows the window.
  void AbreTitulos(const QList<qint64>& nufins);

  // ---- handlers -------------------------------------------------------------------------
  void btnAplicarClick();
  void btnFiltrarClick();
  void btnParcelarClick();
  void btnCriarClick();
  void btnAlterarClick();
  void btnCancelarClick();
  void btnDesfazerClick();
  void btnImpBoletaClick();
  // "Visualizar": the candidate titles through the report COBTITVISU.
  void btnImpClick();
  void btnConsultaClick(bool porParceiro);
  void btnLimpaClick();
  void popFiltrarRenegClick();
  void popImprimirRenegociacaoClick();
  // F4 in the new-title grid: a cheque's band read for the title's partner;
  // the title takes its number, value, date, band and title type.
  void LeBandaCheque();
  // The search buttons of the new-title grid: the partner (when new titles
  // may have another partner) and the project of the current new title.
  void btnPesqParceiroClick();
  void btnPesqProjetoClick();
  void griFiltrosTitleButtonClick(const QString& campo);
  bool FormCloseQuery() override;
  void FormClose() override;

  // The chosen candidates (every row with a number typed).
  QList<renegociacao::TTitulo> Escolhidos();
  // Shows the totals of the chosen and the new titles.
  void AtualizaTotais();
  // The new titles with the edits of the grid.
  QList<renegociacao::TTitulo> NovosEditados();
  // How the search of renegotiations is shown (tests answer without a person).
  static std::function<int(TfrmPesq&)>& ExecutaPesquisa();
  // Whether the new-title list holds edits not written.
  bool Pendente() const { return pendente_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void Monta();
  void CarregaPreferencias();
  void SalvaPreferencias();
  void EncheNovos();
  void FechaListas();
  void EstadoBotoes(bool comNumero, bool aberta);
  void ImprimeBoletos(const QList<qint64>& titulos, bool automatico);
  renegociacao::ModoDescontos Modo() const;
  // Puts the value in the current new title's field (in edit, posted).
  void GravaNoNovo(const QString& campo, const QVariant& valor);
  int LinhaNovo() const;
  QString EmailBoleto(const renegociacao::TTitulo& t);
  bool pendente_ = false;
  bool fechando_ = false;
};

// The screen code of the window in the menu model.
constexpr int kCodigoTelaRenegociacao = 15104;
// Registers the window by class name and its entry in the menu model.
void RegistraTelasRenegociacao(TModeloMenu& modelo);
