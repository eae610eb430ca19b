#pragma once
// "Contratos": the service contracts window. The list of contracts and the
// record with its tabs (properties, products with prices and occurrences,
// taxes, execution, observations and clauses in rich text, attachments, the
// closing plan, commissions, orders and notes, provisions, the partner's
// financial sheet, vehicles, rentals, additional instalments); the copy of
// products, the import of an order, the split of a provision and the
// outside service program. Every write goes through the contracts engine.
#include <QDialog>
#include <QPointer>

#include "base/f1DBSD.h"
#include "base/TovOkCan.h"
#include "platform/ui/Mensagens.h"

class QLabel;
class QPushButton;
class QLineEdit;
class QTabWidget;
class QTextEdit;
class TDmTSI;
class QAction;
class TTovGrade;
class TfrmAnexos;
class TfrmPesq;
class TfrmFCFinanceiro;
namespace db {
class Query;
}

// "Cópia de Produtos/Serviços": copies the products of the contract typed in
// "Número Contrato:" into the destination.
class TfrmCopyServProd : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmCopyServProd(QWidget* parent = nullptr);
  QLineEdit* edtContrato = nullptr;
  qint64 Destino = 0;
  // The products left out because the destination has them.
  QList<qint64> Pulados;
  // Shows the dialog for the destination; true when it copied.
  bool Executa(qint64 destino);
  void CopiaProdutos();
  static std::function<int(TfrmCopyServProd&)> ExecutaModal;
};

// The user and password of the outside service program.
class TfilSenhaDravo : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilSenhaDravo(QWidget* parent = nullptr);
  QLineEdit *edtUsuario = nullptr, *edtSenha = nullptr;
  QString Usuario() const;
  QString Senha() const;
  static std::function<int(TfilSenhaDravo&)> ExecutaModal;
};

// The closing plan of a contract: groups, their products and sites, and
// the generation of purchase and delivery orders.
class TfraPlanFechamentoJOVK : public QWidget {
  Q_OBJECT
 public:
  explicit TfraPlanFechamentoJOVK(QWidget* parent = nullptr);
  void Inicializa(qint64 contrato, bool incluir, bool alterar, bool excluir);
  void Abre();
  void Fecha();
  void btnPedCpaClick();
  void btnPedVdaClick();
  void btnCompraVendaClick();
  void btnEstoqueClick();
  void PesquisaCodigo(const QString& campo);
  void MostraProduto(db::DataSet& d);
  QLabel* lblProduto = nullptr;
  // Shows a search window (tests answer for the person).
  static std::function<int(TfrmPesq&)> MostraPesquisa;
  void popCopiarLinhasClick();
  void popColarLinhasClick();
  // Groups; the group's products and sites; the site's services.
  db::Query *queTCSCGR = nullptr, *queTCSCPR = nullptr, *queTCSCPA = nullptr, *queTCSCSE = nullptr;
  TTovGrade *griGrupos = nullptr, *griProdutos = nullptr, *griSites = nullptr, *griServicos = nullptr;
  QLineEdit* edtLocal = nullptr;
  QLabel* lblLiberado = nullptr;
  QAction *popSelProdutos = nullptr, *popSelSites = nullptr;
  QList<QPair<qint64, qint64>> Copiados;
  qint64 Contrato = 0;
  bool Liberado = false;

 private:
  bool incluir_ = false, alterar_ = false, excluir_ = false;
  qint64 GrupoAtual() const;
  QList<qint64> Selecionados(TTovGrade* g, db::Query* q, const char* campo) const;
};

// The orders and notes issued under a contract, by operation type.
class TfraConsContrato : public QWidget {
  Q_OBJECT
 public:
  explicit TfraConsContrato(QWidget* parent = nullptr);
  void Inicializa(qint64 contrato);
  void Abre();
  void Fecha();
  // Operation types, product groups of the type, items of the group.
  db::Query *queTipos = nullptr, *queGrupos = nullptr, *queItens = nullptr;
  TTovGrade *griTipos = nullptr, *griGrupos = nullptr, *griItens = nullptr;
  qint64 Contrato = 0;
};

class TfrmContratosJanela : public Tf1DBSD, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  explicit TfrmContratosJanela(QWidget* parent = nullptr);
  ~TfrmContratosJanela() override;
  void FormCreate() override;
  // Holds exactly the contract (the company-visibility rules kept).
  void MostraContrato(qint64 numContrato);
  qint64 ContratoAtual() const;

  QTabWidget* pagDBN1 = nullptr;
  QLabel *lblTotalContrato = nullptr, *lblTotalPendente = nullptr, *lblTotalFaturado = nullptr;
  QLabel *lblTotalVeiculos = nullptr, *lblQtdInstalada = nullptr;
  QLineEdit *edtDtInstal = nullptr, *edtDtDesinstal = nullptr;
  QPushButton* btnGravaVeiculo = nullptr;
  QTextEdit *memObservacoes = nullptr, *memClausulas = nullptr, *memObsRtf = nullptr;
  db::Query *queProdutos = nullptr, *quePrecos = nullptr, *queOcorrencias = nullptr, *queProvisoes = nullptr,
            *queComissoes = nullptr, *queVeiculos = nullptr, *quePlanos = nullptr,
            *queLocacoes = nullptr, *queFaixas = nullptr, *queSeries = nullptr, *queQuantidades = nullptr;
  TTovGrade *griProdutos = nullptr, *griPrecos = nullptr, *griOcorrencias = nullptr, *griProvisoes = nullptr,
            *griComissoes = nullptr, *griVeiculos = nullptr, *griPlanos = nullptr,
            *griLocacoes = nullptr, *griFaixas = nullptr, *griSeries = nullptr, *griQuantidades = nullptr;
  QPointer<TfrmAnexos> Anexos;
  QPointer<TfrmFCFinanceiro> FichaFinanceira;
  TfraPlanFechamentoJOVK* fraPlano = nullptr;
  TfraConsContrato* fraConsContrato = nullptr;
  QMenu* mnuAbasVisiveis = nullptr;
  QAction *mnuCopiarProdutos = nullptr, *mnuImportarPedido = nullptr, *mnuAbreDravo = nullptr,
          *popParcelamento = nullptr, *popVerificaParcelas = nullptr, *popBaixarEstornar = nullptr,
          *popSelecionarVarias = nullptr, *popExcluirSelecionados = nullptr;
  bool ImpServPed = false;
  bool PrecoQuantidade = false;

  // The list read again with the user's filter; the filter editor.
  void btnAplicarClick();
  void btnFiltrarClick();
  QPushButton *btnFiltrar = nullptr, *btnAplicar = nullptr;
  // The products grid of the user: columns, widths and sort column kept
  // under the form key "SERUCONT", read at creation and written at the end.
  void CarregaLayoutProdutos();
  void AplicaLayoutProdutos();
  void SalvaLayoutProdutos();
  // A click on a products title sorts by it (again: the other direction).
  void griProdutosTituloClick(int coluna);
  bool MostrarApenasEquipamentos = false;
  // The search behind a code of the record: the list it is chosen from
  // (empty for a field without one) with the column the code comes from,
  // and the search that writes the chosen code into the record.
  static QStringList ListaPesquisa(const QString& campo, QString* chave = nullptr);
  void PesquisaCampo(const QString& campo);
  void PesquisaNaLista(db::Query* dados, const QString& campo, const QString& chave, const QString& sql);
  static std::function<int(TfrmPesq&)> MostraPesquisa;
  void pagDBN1Change();
  // The detail navigator follows the list of the page shown (greyed on the
  // pages of the contract's own fields).
  void LigaNavegador();
  void AtualizaTotais();
  void AbreProdutos();
  void mnuCopiarProdutosClick();
  void mnuImportarPedidoClick();
  void mnuAbreDravoClick();
  void popParcelamentoClick();
  void popVerificaParcelasClick();
  // Provisions: settle or reverse, and delete, the rows selected (the row
  // the list stands on when several are not being chosen).
  void popBaixarEstornarClick();
  void popExcluirSelecionadosClick();
  void AtualizaMenuProvisoes();
  QList<int> ProvisoesSelecionadas() const;
  void btnGravaVeiculoClick();
  void dsetSingleBeforePost() override;
  void dsetSingleAfterPost() override;
  void dsetSingleAfterCancel() override;
  bool RecebeMensagem(int mensagem, QWidget* origem) override;

 protected:
  // Rights and the menu know the window as "TfrmContratos".
  QString NomeClasse() const override { return QStringLiteral("TfrmContratos"); }

 private:
  QVariantMap lido_;
  // The provision copied into a new one, the one being edited as read, and
  // the last one written.
  QVariantMap provisaoCopiada_, provisaoLida_;
  qint64 provisaoGravada_ = 0;
  QList<QMetaObject::Connection> ligacoesNavegador_;
  QStringList layoutCampos_;
  QHash<QString, int> layoutLarguras_;
  QString ordemProdutos_ = QStringLiteral("CODPROD");
  bool ordemProdutosDesc_ = false;
  QVariantMap LinhaProvisao(int linha) const;
  void ReabreProvisoes(qint64 nuFin);
  bool inserindo_ = false;
  QDate hoje_;
  void novoRegistro();
  // The texts of the coded columns (periodicity, duration, payment and
  // financial types).
  void TextosDosCampos();
  void depoisDeRolar();
  QWidget* pagina(const char* titulo);
};

class TModeloMenu;
// Registers the window by class name, in the menu model and as the
// partner card's contracts service (program start).
void RegistraTelasContratos(TModeloMenu& modelo);
