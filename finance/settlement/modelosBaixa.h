#pragma once
// The models behind the two questions of a write-off confirmation: how a
// short payment is split over the title's components and what becomes of the
// rest (pending values), and what an excess is (overpayment choice). The
// dialogs show them; the confirmation reads their results.
#include <QString>
#include <QStringList>
#include <array>

#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

namespace modelosBaixa {

using num::Decimal;

// What the pending-values question reads of the title.
struct TTituloPendencia {
  int RecDesp = 1;
  Decimal VlrDesdob, VlrVendor, VlrMulta, VlrJuro, DespCart, VlrDesc, CartaoDesc, VlrIrf, VlrInss, VlrIss;
  int TipMulta = 0, TipJuro = 0;
  bool IrfRetido = false, InssRetido = false, IssRetido = false;
  Decimal JuroNegoc, MultaNegoc, JuroLib, MultaLib, JuroEmbut, MultaEmbut;
  TDateTime DtVenc = 0;
  Decimal OutrosImpostos;      // the title's other taxes
  Decimal OutrosImpPendentes;  // deferred and proportional parts left by the partial-taxes table
  Decimal MensaisCorrente;     // a payable's monthly taxes at this write-off (not recorded)
};

class TPergDescPen {
 public:
  enum Linha { Valor, Vendor, Multa, Juro, DespCart, Desconto, TaxaAdm, IRF, INSS, ISS, OutrosImp, OutrosImpMensais, kLinhas };
  struct TValor {
    Decimal original, corrente, pendente;
    bool digitavel = false;
  };
  // The negotiated, forgiven and embedded amounts kept with their parts.
  enum Guardado { JuroNegoc, MultaNegoc, JuroLib, MultaLib, JuroEmbut, MultaEmbut, kGuardados };

  void Carrega(const TTituloPendencia& t, Decimal total, Decimal valorBaixa, Decimal ajusteDesconto,
               Decimal impostosMensais);
  void ModoProporcional() { proporcional_ = true; }
  // What the dialog does as it is shown: the current column, the totals and
  // the editable edits; gives the messages to show, in turn.
  QStringList Mostra();
  // Typing in the current or the pending column.
  void DefineCorrente(Linha l, Decimal v);
  void DefinePendente(Linha l, Decimal v);
  // The checks of "&Ok"; a failure raises its message.
  void Confirma() const;

  const TValor& V(Linha l) const { return linhas_[l]; }
  const TValor& G(Guardado g) const { return guardados_[g]; }
  Decimal Razao() const { return razao_; }
  bool Cobre() const { return cobre_; }
  bool Proporcional() const { return proporcional_; }
  Decimal TotalOriginal() const { return totalOriginal_; }
  Decimal TotalBaixa() const { return totalBaixa_; }
  Decimal TotalPendente() const { return totalOriginal_ - totalBaixa_; }
  QString Cabecalho() const { return cabecalho_; }
  TDateTime Vencimento = 0;          // due date of the pending title (datVencto)
  bool ConsiderarDesconto = false;   // "Considerar como desconto"; else the rest is pending
  // The due date is typable only with the pending choice on a covering payment.
  bool VencimentoDigitavel() const { return !ConsiderarDesconto && cobre_; }
  bool Digitavel(Linha l) const { return !ConsiderarDesconto && linhas_[l].digitavel; }

 private:
  void Totaliza();
  std::array<TValor, kLinhas> linhas_{};
  std::array<TValor, kGuardados> guardados_{};
  Decimal razao_, valorBaixa_, totalOriginal_, totalBaixa_, diferenca_;
  bool proporcional_ = false, cobre_ = false;
  QString cabecalho_;
};

// The overpayment choice: what the difference above the title's total is.
class TJurosTroco {
 public:
  enum Escolha { Juros = 0, Troco = 1, CreditoCompensar = 2 };
  TJurosTroco() : opcoes_{QStringLiteral("Juros"), QStringLiteral("Troco")} {}
  void AdicionaCreditoCompensar() {
    if (opcoes_.size() == 2) opcoes_ << QStringLiteral("Crédito a Compensar");
  }
  const QStringList& Opcoes() const { return opcoes_; }
  // The difference (write-off value less the title's total) as currency text.
  void DefineDiferenca(Decimal valorBaixa, Decimal totalTitulo);
  QString Diferenca() const { return diferenca_; }
  void Escolhe(int posicao);
  Escolha Escolhida() const { return static_cast<Escolha>(escolha_); }

 private:
  QStringList opcoes_;
  QString diferenca_;
  int escolha_ = 0;
};

}  // namespace modelosBaixa
