#pragma once
// "Simulação de Financiamento" / "Cálculo de Financiamento": the instalments
// of an amount financed through a finance company's coefficient table. The
// clerk picks the company, the grace days and either the instalment count
// (or none: every count of the table) or the instalment he wants, and gets
// one row per count ("&Calcular", the row closest to the wanted instalment
// chosen); or, from the wanted instalment and a count, the amount that can
// be financed ("Calcular &Reverso"). For a note, "&Confirmar" stores the
// chosen financing (TGFMFO) and "&Excluir" removes it (finance managers).
//
// The arithmetic lives in simulaFinan (no widgets): every amount is a
// num::Decimal, money values at four places.
#include <QList>

#include "base/TovOkCan.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TTovGrade;
namespace db {
class MemoryTable;
}

namespace simulaFinan {

using num::Decimal;

// A finance company's table: its fees and rate.
struct TTabela {
  int CodTcf = 0;
  Decimal VlrTac, VlrBol, VlrSeg, TaxaJur;
};
struct TCoeficiente {
  int QtdParcelas = 0;
  Decimal Coeficiente;
};
// One instalment option: the instalment without the boleto fee, with it,
// and the total paid over time.
struct TOpcao {
  int QtdParcelas = 0;
  Decimal Coeficiente, VlrParcela, VlrComBol, VlrPrazo;
};
struct TCalculo {
  QList<TOpcao> Opcoes;  // sorted by VlrComBol when an instalment was wanted
  int QtdEscolhida = 0;  // the count of the option closest to it (0: none)
};

// The option of a coefficient for a financed amount: the instalment is the
// coefficient times (financed + credit-opening fee + insurance).
TOpcao Opcao(Decimal financiado, const TTabela& t, const TCoeficiente& c);
// Every coefficient's option; with `pretendida` above 0 the options sorted
// by instalment and the one closest to it chosen (the first of equals in
// the coefficients' order). A coefficient of 0 or less is refused.
TCalculo Calcula(Decimal financiado, const TTabela& t, const QList<TCoeficiente>& coefs, Decimal pretendida);
// Back from a wanted instalment: the option and the amount it finances
// (instalment without the fee / coefficient, rounded to cents, less the
// fees), with the total = entry + financed.
struct TReverso {
  TOpcao Opcao;
  Decimal Financiado, Total;
};
TReverso Reverso(Decimal pretendida, Decimal entrada, const TTabela& t, const TCoeficiente& c);

}  // namespace simulaFinan

namespace compras {

class TfrmSimulaFinan : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmSimulaFinan(QWidget* parent = nullptr);

  // Inputs set by the caller before CarregaFinanciamento.
  qint64 NUNOTA = 0;
  int CODTIPVENDA = 0;
  TDateTime DHTIPVENDA = 0;
  num::Decimal ValorTotal;
  bool FinanciamentoExcluido() const { return excluido_; }

  QComboBox* looFinanceira = nullptr;
  QLineEdit *ediVlrTotal = nullptr, *ediVlrEntrada = nullptr, *ediVlrFinanciado = nullptr, *ediCarencia = nullptr,
            *ediQtdParcelas = nullptr, *ediVlrParcela = nullptr, *ediTaxaJur = nullptr, *ediVlrTac = nullptr,
            *ediVlrBol = nullptr, *ediVlrSeg = nullptr;
  QPushButton *btnCalcular = nullptr, *btnReverso = nullptr, *btnConfirmar = nullptr, *btnExcluir = nullptr,
              *btnSair = nullptr;
  db::MemoryTable* RxItens = nullptr;
  TTovGrade* griItens = nullptr;

  // Showing (also after a deletion): the title, the note's stored
  // financing (inputs locked) and the table its negotiation type imposes.
  void CarregaFinanciamento();
  // Leaving the entry or the total: financed = total - entry.
  void AtualizaFinanciado();
  void looFinanceiraChange();
  void btnCalcularClick();
  void btnReversoClick();
  void btnConfirmarClick();
  void btnExcluirClick();
  void btnSairClick();

 private:
  void TravaEntradas(bool travar);
  void CheckEntrada();
  simulaFinan::TTabela Tabela() const;
  QList<simulaFinan::TCoeficiente> Coeficientes(int qtdParcelas);
  void MostraOpcoes(const QList<simulaFinan::TOpcao>& opcoes, int qtdEscolhida);
  static num::Decimal Valor(const QLineEdit* e);
  static void Escreve(QLineEdit* e, num::Decimal v, int casas = 2);
  static int Inteiro(const QLineEdit* e);
  // A refusal: focus the control and raise the text.
  [[noreturn]] static void Recusa(QWidget* foco, const QString& texto);
  bool excluido_ = false;
  bool tabelaImposta_ = false;
};

// Registers the dialog as the financing service (program start).
void RegistraSimulaFinan();

}  // namespace compras
