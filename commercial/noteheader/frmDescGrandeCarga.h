#pragma once
// The note discounts dialog: promotional, big-load and progressive discounts
// of a sales note, their chain of values, the spread over the instalments
// with interest, and the save and confirmation of the note. The arithmetic
// lives in descontosNota.h; this class keeps the dialog's rows and writes
// them.
#include <QDate>
#include <QStringList>
#include <QVector>
#include <functional>

#include "base/TovOkCan.h"
#include "commercial/noteheader/descontosNota.h"
#include "commercial/noteheader/gravaDescontos.h"
#include "platform/os/DateTime.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;
class TfrmPesq;
namespace db {
class Query;
}

class TfrmDescGrandeCarga : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmDescGrandeCarga(QWidget* parent = nullptr);
  ~TfrmDescGrandeCarga() override;

  // Loads the note and shows the dialog modally; true when it closed with OK.
  bool InformarDescontos(qint64 nuNota, int sequencia);
  // The modal loop (tests replace it).
  static std::function<int(QDialog&)> ExecutaModal;
  // The loading steps without the modal loop (InformarDescontos runs them).
  void Carrega(qint64 nuNota, int sequencia);
  // The promotion of every item taking part (the discount rules of the note's
  // partner, seller, company and date); their sum is the promotional limit.
  void CalculaPromocoes();

  // ---- the big-load row (memTGFDGC) ----
  struct LinhaDGC {
    bool existe = false;  // a row was read from TGFDGC
    num::Decimal percDesc, vlrDesc, baseDesc, vlrDescProm, percDescProgExt;
    QString priParFixa = QStringLiteral("N");
    QString confirmado = QStringLiteral("N");
  };
  // Typing a percentage or a value of the big-load discount.
  void DefinePercDesc(num::Decimal perc);
  void DefineVlrDesc(num::Decimal valor);
  // Typing the promotional discount taken (checked against the limit).
  void DefineVlrDescProm(num::Decimal valor);
  void DefinePercDescProgExt(num::Decimal perc);
  void DefinePriParFixa(bool fixa);
  // The popup entry: the whole promotional limit into the promotional field.
  void ColocaValorIntegral();
  // Deleting the big-load row (Ctrl+Del on its panel) and appending one: a
  // note has at most one; typing into the empty panel appends it.
  void ExcluiGrandeCarga();
  void IncluiGrandeCarga();

  // ---- progressive discounts (memTGFNDP) ----
  struct LinhaNDP {
    int codTipDesc = 0;
    int ordem = 0;
    QString descricao;
    num::Decimal percDesc, vlrDesc, baseDesc;
  };
  // Appends a progressive discount of the type with the percentage; the
  // checks of a post apply and a failed one adds nothing.
  void IncluiProgressivo(int codTipDesc, num::Decimal percDesc);
  void ExcluiProgressivo(int linha);
  // Typing the percentage or the value of a progressive row (the value
  // gives the percentage on the row's base, or on Valor Produtos 1).
  void DefinePercProgressivo(int linha, num::Decimal perc);
  void DefineVlrProgressivo(int linha, num::Decimal valor);
  // Typing another type code into a row (or into the row being inserted).
  void DefineTipoProgressivo(int linha, int codTipDesc);
  // Drops the row being inserted (the type chosen, its percentage not typed).
  void CancelaProgressivo();
  // The search of CODTIPDESC over the active types; the chosen type opens a
  // new row whose percentage is typed next (EscolheTipoDesc).
  void PesquisaTipoDesc();
  void EscolheTipoDesc(int codTipDesc);
  int tipoNovo = 0;
  void RecalculaProgressivos();
  void TotalizaProgressivos();
  // "Tipo Desc.Prog. <code> está repetido e isto não é permitido." per pair.
  QStringList VerificaTiposRepetidos() const;

  // ---- instalments (memTGFFIN) ----
  struct LinhaFIN {
    qint64 nuFin = 0;
    QString desdobramento;
    descontos_nota::Parcela p;
  };
  void CarregaParcelas();
  // Typing the products value of an instalment (only the first, with the
  // first instalment fixed) and a due date.
  void DefineVlrParcela(int linha, num::Decimal valor);
  void DefineDtVenc(int linha, const QDate& data);
  bool VlrParcelaEditavel(int linha) const;
  // The instalments' navigator: "nbFirst", "nbPrior", "nbNext", "nbLast",
  // "nbEdit", "nbPost" and "nbCancel" (no insert or delete).
  void NavegaParcelas(const QString& botao);
  // Opens or closes the first instalment's products value in the grid.
  void LiberaEdicaoParcela();
  void DistribuiParcelas();
  void CalculaPrazoMedio();
  void CalculaJuros();
  void DistribuiJuros();
  // The view of a confirmed note or of confirmed discounts.
  void ModoConsulta();

  // ---- saving ----
  bool Gravar(bool confirmar);
  // What each item takes at the confirmation (empty: the items stay).
  QVector<gravaDescontos::TItem> DistribuiDescontosItens() const;
  void ValidacoesGerais();
  void btnOKClick();
  void btnSalvarSairClick();
  void btnCancelaClick();

  // ---- state ----
  qint64 nuNota = 0;
  int sequencia = 0;
  bool somenteLeitura = false;
  bool associacao = false;
  num::Decimal frete, valorLiquido, limitePromocional, baseGrandeCarga;
  num::Decimal valorProdutos1, totalValorDescProg, totalPercDescProg, valorProdutos2;
  num::Decimal vlrDescProgExt, valorProdutos3;
  num::Decimal juroProdutos, juroFrete, valorFinal;
  descontos_nota::Prazo prazo;
  int diasPrazoMedio = 0;
  num::Decimal jurosDentroPM, jurosForaPM, percDescProgExtParam;
  bool alterouGrandeCarga = false, alterouProgressivos = false;
  int codTipVenda = 0;
  QVariant dhTipVenda;
  LinhaDGC dgc;
  bool dgcVazio = false;  // the big-load row was deleted
  QVector<LinhaNDP> ndp;
  QVector<LinhaFIN> fin;
  QStringList avisos;

  // ---- widgets ----
  QLabel* lblTitulo = nullptr;
  QLineEdit *ediVlrNotaSemFrete = nullptr, *ediTotalDescProm = nullptr, *ediValorProdutos1 = nullptr,
            *ediTotalValorDescProg = nullptr, *ediTotalPercDescProg = nullptr, *ediValorProdutos2 = nullptr,
            *calPERCDESCPROGEXT = nullptr, *ediVLRDESCPROGEXT = nullptr, *ediValorProdutos3 = nullptr,
            *ediValorFrete1 = nullptr, *ediProdutoFrete = nullptr, *ediValorProdutos4 = nullptr,
            *ediValorFrete2 = nullptr, *ediPrazoMedParc = nullptr, *ediJuros = nullptr, *ediJuroProdutos = nullptr,
            *ediJuroFrete = nullptr, *ediTotalProdutos = nullptr, *ediTotalFrete = nullptr, *ediValorFinal = nullptr;
  QLineEdit *ediVLRDESCPROM = nullptr, *ediPERCDESC = nullptr, *ediVLRDESC = nullptr;
  QCheckBox* chkPRIPARFIXA = nullptr;
  QTableWidget* grdTGFNDP = nullptr;
  QTableWidget* grdTGFFIN = nullptr;
  QPushButton* btnSalvarSair = nullptr;
  QPushButton* btnPesqTipoDesc = nullptr;
  db::Query* queTGFTDP = nullptr;
  TfrmPesq* frmPesq = nullptr;
  QMenu* popMenu = nullptr;
  QAction* mniValorIntegral = nullptr;

 private:
  struct TipoDesc {
    int codigo = 0, ordem = 0;
    QString descricao;
    num::Decimal percMax;
  };
  QVector<TipoDesc> tipos_;
  struct Promocao {
    int nuPromocao = 0;
    num::Decimal perc, valor;
  };
  QVector<Promocao> itensPromocao_;
  num::Decimal somaOriginal_;
  bool carregando_ = false;
  bool mostrando_ = false;
  bool gradesFixas_ = false;  // both grids read-only, painted in the button face
  struct Item {
    qint64 sequencia = 0;
    int codProd = 0, codEmp = 0, codVend = 0, codLocalOrig = 0;
    num::Decimal qtdNeg, vlrUnit, vlrTot, vlrDescOriginal;
  };
  QVector<Item> itens_;
  int codParc_ = 0, codEmpNota_ = 0;
  TDateTime dtNeg_ = 0, dhTipVenda_ = 0;
  bool comPromocao_ = false;
  void ChecaProgressivo(int codTipDesc, num::Decimal percDesc, num::Decimal vlrDesc) const;
  // The post of a progressive row (linha -1: a new one) with the type, the
  // percentage and the value typed: the checks, the sort by ORDEM and
  // PERCDESC, the repeated types shown, the cascade and the totals.
  void PostaProgressivo(int linha, int codTipDesc, num::Decimal percDesc, num::Decimal vlrDesc);
  void PintaGrades();
  void GradeAlterada(QTableWidget* grade, int linha, int coluna);
  void RecalculaPromocional();
  void Recalcula();
  void Mostra();
};

// Registers the dialog by name in the class registry.
void RegistraFrmDescGrandeCarga();
