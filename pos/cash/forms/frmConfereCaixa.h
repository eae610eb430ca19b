#pragma once
// "Conferência de Caixa": the cashier counts his open register before closing
// it. Per payment type (title types the point of sale uses) the window lists
// what the register recorded, takes the amount counted, shows the
// differences and the final balance, and turns every difference into a
// written-off title with its bank movement and cash movement (a receivable
// for more counted than recorded, a payable for less); then the register
// is marked conferred. The classification of those titles is kept per user
// in the form settings "ParamDivergCxVendiloG".
#include "base/TovOkCan.h"
#include "platform/num/Decimal.h"

class QLabel;
class QLineEdit;
class QTabWidget;
class TModeloMenu;
class TPesqDuplo;
class TTovGrade;
class TListasPesquisa;
namespace db {
class DataSet;
class MemoryTable;
class Query;
}  // namespace db

class TfrmConfereCaixa : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmConfereCaixa(QWidget* parent = nullptr);

  QTabWidget* pgcConferencia = nullptr;
  QWidget *tabFormas = nullptr, *tabPreferencias = nullptr;
  TTovGrade* griFormas = nullptr;
  // One row per payment type: CODTIPTIT, DESCRTIPTIT "Forma", VALOR
  // "Valor", CONFERENCIA "Conferência", DIFERENCA "Diferença",
  // PODECONFERIR, NUCAIXA, SALDOINICIAL, CODCTABCOINT, CONFERIDO (1 once
  // the row was posted).
  db::MemoryTable* rxmFormas = nullptr;
  // The preferences: EMPRESA, TOPRECEITA, TOPDESPESA, NATUREZA, PARCEIRO,
  // CR, PROJETO, CODLANCEREC, CODLANCEDESP.
  db::MemoryTable* rxmPreferencias = nullptr;
  QLabel *lblNroCaixa = nullptr, *lblSaldoInicial = nullptr, *lblSangria = nullptr, *lblSuprimento = nullptr,
         *lblUsuario = nullptr, *lblSaldoFinal = nullptr, *lblTotais = nullptr;
  TPesqDuplo *pesEmpresa = nullptr, *pesTOPReceita = nullptr, *pesTOPDespesa = nullptr, *pesNatureza = nullptr,
             *pesParceiro = nullptr, *pesCentroResultado = nullptr, *pesProjeto = nullptr, *pesLancReceita = nullptr,
             *pesLancDespesa = nullptr;
  QLineEdit* edtObservacao = nullptr;
  QPushButton *btnGerarDivergencias = nullptr, *btnMenuFiscal = nullptr;
  // The launch histories of credits (TIPLANC 1) and debits (TIPLANC -1).
  db::Query *queLancReceita = nullptr, *queLancDespesa = nullptr;

  int NuCaixa = 0;
  int CodCtaBcoInt = 0;
  num::Decimal SaldoInicial, Sangria, Suprimento;
  num::Decimal TotalValor, TotalConferencia, TotalDiferenca, SaldoFinal;
  int TopBaixaReceita = 0, TopBaixaDespesa = 0;

  // Reads the register of the logged user, its totals, bleed and supply,
  // the user and the preferences (done when the window is first shown).
  void Carrega();
  // The grid's totals and the final balance.
  void CalculaTotais();
  // "Conferência" is typed only for types that may be conferred.
  void rxmFormasAfterScroll();
  // Writes the divergences of the counted amounts and marks the register
  // conferred.
  void btnGerarDivergenciasClick();
  // Opens the fiscal menu (a screen registered by class name) modally.
  void btnMenufiscalClick();
  // Asks to generate what is still pending, stores the preferences and
  // closes with OK (from the generation, it asks nothing).
  void btnOKClick(bool daGeracao = false);
  void PaginaAnterior();
  void ProximaPagina();
  void SalvaPreferencias();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ValidaPreferencias();
  qint64 GravaDivergencia(const num::Decimal& diferenca, int codTipTit, const QDateTime& momento);
  void MarcaConferido();
  TListasPesquisa* listas_ = nullptr;
  bool carregando_ = false;
  bool carregado_ = false;
};

// Registers the window by its class name, in the menu of the point of sale,
// and as the conference the finance opens for the user's register.
void RegistraConfereCaixa(TModeloMenu& modelo);
