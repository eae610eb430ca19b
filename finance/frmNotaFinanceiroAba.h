#pragma once
// "Financeiro": the note header's tab of the note's titles (TGFFIN). The
// header creates it through the registered factory, docks it in its
// financial panel and drives it (generate, regenerate, re-spread, check,
// delete); the user edits the titles in the grid as far as the note's state,
// the rights and the instalment plan allow.
//
// TfrmNotaFinanceiroAba is the grid form; TNotaFinanceiroServico is the
// service object the header holds, which forwards to it. The titles dataset
// is a child of the service object, so that the header sees a pending edit.
#include <QPointer>
#include <QVariantMap>

#include "base/forms/tovrSubForm.h"
#include "base/servicos/frmNotaFinanceiro.h"
#include "platform/num/Decimal.h"

class TDMGeraFinFinanceiro;
class TdmMetasONLine;
class TTovQuery;
namespace db {
class Query;
}

class TfrmNotaFinanceiroAba : public TfTovrSubForm {
  Q_OBJECT
 public:
  TfrmNotaFinanceiroAba(QWidget* painel, QWidget* formCabecalho, db::Field* altNFConf, db::DataSet* cabecalho,
                        QObject* donoDados);
  ~TfrmNotaFinanceiroAba() override;

  // ---- what the plan lets the user type on a title ---------------------------------
  struct TDigitacao {
    bool vencimento = false, prazo = false, valor = false, parceiro = false;
    bool Nada() const { return !vencimento && !prazo && !valor && !parceiro; }
  };
  // The rights of the plan row whose SEQUENCIA is |sequencia| (0: the first
  // row); a sequence not found grants only the partner, when the row on
  // which the plan's cursor stands (cursor, an index of plano) has TIPOPAR
  // 'D'. cursor moves to the row found.
  static TDigitacao DigitacaoPlano(const QList<QVariantMap>& plano, int sequencia, int& cursor);

  // ---- state set by the header -----------------------------------------------------
  QChar TipMovNota;
  db::DataSet* Cabecalho = nullptr;
  db::Field* AltNFConf = nullptr;
  QString Provisao = QStringLiteral("N");
  int RecDesp = 0;
  int TipTitCompensacao = -1;
  std::function<void(db::DataSet&)> VerificaConfirmacao;
  // The header's service object whose settings above the tab follows (the
  // header sets them there); none: the fields are set directly.
  TfrmNotaFinanceiro* Servico = nullptr;
  void Sincroniza();

  // ---- settings read at creation ----------------------------------------------------
  qint64 ContaPadrao = 0, BancoContaPadrao = 0;
  bool TemContaMinima = false;
  bool ExibeTotais = false;
  bool NegociacaoBloqueada = false;  // TPVBLQNEGJUR empty: "Negociar..." hidden

  // ---- datasets ---------------------------------------------------------------------
  db::Query *queTGFPPG = nullptr, *queTGFTPV = nullptr, *queTSICTA = nullptr, *queVendedor = nullptr,
            *queTemBaixaProvisao = nullptr, *queTGFTIT = nullptr, *updFinCodUsu = nullptr, *queBaixado = nullptr;
  class QLabel* lblTotais = nullptr;
  class QComboBox* cbTipTit = nullptr;
  // The title types of the drop-down (TdmTGF's list).
  void CarregaTiposTitulo();
  // The search of a column (nature, centre of result, project, bank,
  // account, contract): on OK the title goes into edit and takes the code.
  // The due date's button opens the calendar pop-up after putting the title
  // into edit; each day chosen goes into the title at once.
  bool gri1EditButtonClick(const QString& campo);
  class TCalendarioDBEdit* edtVencimento = nullptr;
  QAction *popNegociar = nullptr, *popComissao = nullptr, *popCamposVisiveis = nullptr;
  TDMGeraFinFinanceiro* GeraFin = nullptr;

  // ---- defaults remembered when an insertion starts --------------------------------
  struct TPadroes {
    qint64 codTipTit = 0, conta = 0, banco = 0, empresa = 0, parceiro = 0, sequencia = 0;
    int proximoDesdob = 0;
  } Padroes;
  double RazaoINSS = 0, RazaoISS = 0, RazaoIRF = 0;
  bool Inserindo = false;
  qint64 NuFinNovo = 0;
  bool ExclusaoMassa = false;
  qint64 TipTitInicial = 0;
  // Sums of the footer (EXIBETOTFINCA).
  num::Decimal TotalValor, TotalVendor, TotalCartao;

  // ---- operations the header calls ----------------------------------------------------
  void Recarrega();
  // The header moved to another note (or reopened): the titles follow.
  void NotaDoCabecalhoMudou();
  void GeraFinanceiro();
  void GeraFinanceiroParcelado(qint64 codTipVenda, int parcelas, num::Decimal juro, num::Decimal entrada,
                               num::Decimal valor, const QDate& primeiro, qint64 nuNota);
  void RecalculaParcelas();
  void RedistribuiParcelas(int parcelas, num::Decimal juro, num::Decimal entrada, num::Decimal valor);
  void ExcluiFinanceiro();
  void ConfereTotal();
  void AjustaContaBoletoMinimo();
  void ConfereAlteracao();
  void ExcluiTitulos();
  QDate PrimeiroVencimento(qint64 nuNota);
  num::Decimal ValorEntrada(qint64 nuNota);
  void AtualizaTitulosPeloCabecalho();
  bool AtualizaDadosDaNota();

  // ---- rules ---------------------------------------------------------------------------
  // The company and the partner of a title by its plan row (-1: the plan
  // names none it may use).
  qint64 EmpresaParcela(const QVariantMap& ppg);
  qint64 ParceiroParcela(const QVariantMap& ppg);
  TDigitacao DigitacaoParcela();
  void CopiaDadosCabecalho();
  void VerificaBaixas(qint64 nuDev, qint64 nuReneg, bool baixado);
  void VerificaProvisaoBaixada();
  void ValidaOrcamento();
  void TotalizaRodape();
  // The user's column order, widths and visibility (TSICONF "ESTUNOFI" and
  // the movement letter).
  void CarregaColunas();
  void SalvaColunas();
  QString ChaveColunas() const;
  // Read-only flags of the current title's columns (after-scroll).
  void AjustaSomenteLeitura();
  // Whether the grid paints the column's cells in the button-face colour.
  bool CelulaFixa(const db::Field& campo) const;
  // The grid's cell colours: button face for cells that cannot change, the
  // plan row's colour for the title's font.
  QVariant gri1CalcCellColors(const db::Field& campo, int linha, int papel) const;

  // ---- handlers -------------------------------------------------------------------------
  void FormCreate() override;
  void FormDestroy() override;
  void dsetSingleBeforeInsert() override;
  void dsetSingleAfterInsert() override {}
  void dsetSingleBeforeEdit() override;
  void dsetSingleBeforeDelete() override;
  void dsetSingleBeforePost() override;
  void dsetSingleAfterPost() override;
  void dsetSingleBeforeClose() override;
  void dsetSingleNewRecord();
  void dsetSingleAfterScroll();
  void dsetSingleAfterOpen();
  void dsetSingleAfterEdit();
  void dsetSingleAfterDelete();
  void VLRDESDOBChange();
  void popNegociarClick();
  void popComissaoClick();
  void popCamposVisiveisClick();

 private:
  QWidget* formCabecalho_ = nullptr;
  QList<QVariantMap> plano_;
  qint64 planoTipVenda_ = -1;
  int cursorPlano_ = 0;
  qint64 contaLida_ = -1;
  QVariantMap contaRow_;
  bool semAposPost_ = false;
  bool colunasAplicadas_ = false;
  QStringList ordemColunas_;
  TdmMetasONLine* metas_ = nullptr;
  class TListasPesquisa* listas_ = nullptr;
  QVariant Nota(const char* coluna) const;
  qint64 NotaInt(const char* coluna) const { return Nota(coluna).toLongLong(); }
  QString NotaTxt(const char* coluna) const { return Nota(coluna).toString().trimmed(); }
  qint64 NuNota() const { return NotaInt("NUNOTA"); }
  const QList<QVariantMap>& Plano();
  const QVariantMap* LinhaPlano(qint64 sequencia) const;
  void ConfereNotaConfirmada(bool exclusao);
  void Poe(const char* coluna, const QVariant& valor);
};

// The service object of the header (base/servicos/frmNotaFinanceiro.h).
class TNotaFinanceiroServico : public TfrmNotaFinanceiro {
 public:
  TNotaFinanceiroServico(QObject* dono, db::Field* altNFConf, db::DataSet* cabecalho, QWidget* painel);
  ~TNotaFinanceiroServico() override;
  QPointer<TfrmNotaFinanceiroAba> Aba;

  bool Vazio() const override;
  num::Decimal ValorEntrada(qint64 nuNota) override;
  QDate PrimeiroVencimento(qint64 nuNota) override;
  void ConfereTotal() override;
  void ConfereAlteracao() override;
  void ExcluiFinanceiro() override;
  void ExcluiTitulos() override;
  void GeraFinanceiro() override;
  void GeraFinanceiroParcelado(num::Decimal entrada, int parcelas, const QDate& primeiroVencimento) override;
  void RecalculaParcelas() override;
  void RecalculaParcelasValor() override;
  void AtualizaMoeda() override;
  void AtualizaTitulosCabecalho() override;

 protected:
  bool event(QEvent* e) override;

 private:
  TfrmNotaFinanceiroAba& A();
};

// Registers the tab's factory (program start).
void RegistraNotaFinanceiro();
