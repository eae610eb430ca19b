#pragma once
// The item sub-form of one item tab of the note header (products, services,
// raw materials): a grid over the note's TGFITE rows of the tab, set up by
// Configura for its side and movement type, with the parameters it reads
// once, each user's stored column layout, the fields a product lets the user
// type into, on-line or deferred ("Salvar") saving, and the product lookups
// by code, reference, supplier reference or barcode.
//
// Each change asks the host first (message 1056, which may refuse it) and
// tells it afterwards (message 1041); an item is stored only after the
// note's row, locked inside the store's transaction, still says the note is
// not confirmed.
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include "base/servicos/TIncProd.h"
#include "base/servicos/frmNotaItens.h"
#include "platform/db/Connection.h"

class QAction;
class QMenu;
class QPushButton;
class QTableView;
class TTovQuery;
namespace db {
class Field;
class GridModel;
class Query;
class UpdateSQL;
}  // namespace db

class TfrmNotaItensGrade : public TfrmNotaItens {
 public:
  TfrmNotaItensGrade(TTipoAba tipo, QWidget* pagina);
  ~TfrmNotaItensGrade() override;

  // ---- components ---------------------------------------------------------------------
  TTovQuery* dsetSingle;
  db::UpdateSQL* updITE;
  db::GridModel* modelo;
  QTableView* gri1;
  db::Query *queCountITE, *queMaxSeq;
  QPushButton* btnSalvar;
  QMenu* popProp;
  QAction *popOnLine, *popSalvar, *popPesqCodBarra, *popPesqCodVol, *popPesqCodExec, *popTiraPesq;

  // ---- state of the sub-form (fixed by the creation and Configura) --------------------
  QChar TipMov = QLatin1Char(' ');
  bool AbaServicos = false, AbaMateriaPrima = false;
  bool EhCompra = false, EhVenda = false, EhTransferencia = false, EhTransfIndustrializacao = false;
  bool EditaMP = false, DescIndenizacao = false, MPPrecoItem = false, MPPrecoPe = false;
  bool OrdenaCentral = false, CarrinhoTNS = false, EstoqueCortando = false, TemQtdSugerida = false;
  bool UsaLivre = false;  // the item SQL carries :LIVRE (lots closed by TOP)
  QString NomeItem = QStringLiteral("Produto");
  QString RotuloExecutante = QStringLiteral("Executante");
  db::DataSet* DataSetTOP = nullptr;
  db::DataSet* DataSetTPV = nullptr;
  QStringList ParametrosLidos;
  QSet<qint64> TOPsFechaLote, TOPsModQuebra;
  int MaximoItens = 0;  // 0: no limit
  // Per row.
  bool PrecoUnitarioTravado = false;
  // The hand-over of a lookup to the product change (reset afterwards).
  int LocalPendente = 0;
  QString ControlePendente = QStringLiteral(" ");
  QString UnidadePendente;
  // The cell editor the control column uses for the current product
  // (empty: a plain cell).
  QString EditorControle;
  // Tags of the fields: 0 offered by the field chooser, 1 fixed, 2 hidden
  // by the set-up.
  QHash<QString, int> Tags;
  // The fields in their grid order (the stored layout's positions).
  QStringList OrdemCampos;
  // The rights of the tab (copied from the header's form).
  bool PodeIncluir = true, PodeAlterar = true, PodeExcluir = true, PodeProp = true, PodeEspeciais = true;

  // ---- parameters ---------------------------------------------------------------------
  // The parameters of the tab, read once (LeParametros) with their defaults.
  QString ParamLogico(const QString& chave);
  qint64 ParamInteiro(const QString& chave);
  QString ParamTexto(const QString& chave);
  double ParamDecimal(const QString& chave);
  // Logical settings read by LeParametros: "S" on; keys on unless "N" are
  // on when missing.
  bool Ligado(const QString& chave) const { return lidos_.value(chave).toBool(); }
  qint64 Inteiro(const QString& chave) const { return lidos_.value(chave).toLongLong(); }
  QString Texto(const QString& chave) const { return lidos_.value(chave).toString(); }
  void LeParametros();

  // ---- set-up -------------------------------------------------------------------------
  void Configura(QChar tipMov, db::DataSet* tpv, bool materiaPrima, bool servicos, bool ocultaST, bool ocultaIPI,
                 db::DataSet* top) override;
  // The key of the stored layout: "estuite" + tab letter + TipMov.
  QString ChaveLayout() const;
  void CarregaConfiguracao(const QString& chave);
  void SalvaConfiguracao(const QString& chave);

  // ---- lifecycle ----------------------------------------------------------------------
  bool OnLine() const;
  void popOnLineClick();
  // "Salvar": the deferred items stored as one unit of work.
  void popSalvarClick();
  void AjustaCamposEditaveis();
  void ConfiguraColunaControle(const QString& campo, const QString& titulo, const QString& sufixo);
  void ConfirmaItemEmEdicao() override;
  void CancelaEdicao() override;
  void FinalizaEdicao() override;
  bool EstaVazio() override;
  void AtualizaItens() override;
  void RecalculaItens() override;
  TSomaDescontos SomaDescontosItens(bool validaItens) override;

  // ---- grid and lookup ----------------------------------------------------------------
  void ReferenciaSetText(const QString& texto);
  void RefFornSetText(const QString& texto);
  void IncluiProduto(qint64 produto, int local, const QString& unidade, const QString& controle);
  void EscolheProduto(qint64 produto) { IncluiProduto(produto, 0, QString(), QStringLiteral(" ")); }
  static bool LocalizaItem(db::DataSet& itens, qint64 produto, int local, const QString& controle);
  void looProdCustomDlg();
  void DefineProdutoIncluir(const TIncProd& produto) override { ProdutoIncluir = produto; temProdutoIncluir_ = true; }
  TIncProd ProdutoIncluir;
  // The column a user entered: raises "<NomeItem> deve ser informado." when
  // a new item has no product yet.
  void gri1ColEnter(const QString& campo);

  // The window that hears the messages: Anfitriao, else the page's window.
  QObject* Destino() const;
  qint64 NuNota() const;
  // A new item row at the end of the grid, made current.
  void NovoItem();

  bool event(QEvent* e) override;
  bool eventFilter(QObject* alvo, QEvent* e) override;

 private:
  void Avisa(int mensagem);
  void CalculaTotal();
  void CriaCampos(db::DataSet& ds);
  void CalculaCampos(db::DataSet& ds);
  void AntesDeGravar();
  void ProdutoMudou();
  void SomenteLeitura(const char* campo, bool somente);
  void Oculta(const char* campo, int tag = 2);
  QString CampoTOP(const char* campo) const;
  QString CampoCab(const char* campo) const;
  void TravaNota();
  void AbreItens();
  QWidget* pagina_;
  QPointer<QTableView> grade_;
  QHash<QString, QVariant> lidos_;
  bool recalculando_ = false, salvando_ = false, temProdutoIncluir_ = false, configurado_ = false;
  // The design state of each field, applied again whenever the item list
  // is reopened (its data fields are made anew).
  struct TEstadoCampo {
    bool visivel = true, somenteLeitura = false;
    QString titulo, formato;
  };
  QHash<QString, TEstadoCampo> estadoCampos_;
  // The transaction an on-line store opened (committed after the write).
  db::TransactionTicket transacaoItem_;
  QString rotinaQtdSugerida_;   // a registered routine, or empty
  bool abreDiferido_ = false;   // the stored layout asks for deferred mode
  QHash<QString, int> larguras_;
  QHash<qint64, QString> descricoes_;  // product descriptions shown
  QString DescricaoProduto(qint64 produto);
};

// Registers the sub-form's factory and its database routine (program start).
void RegistraNotaItens();
