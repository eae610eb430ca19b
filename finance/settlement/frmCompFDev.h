#pragma once
// The compensation windows: "Compensação do Financeiro de Devolução" (a
// return note's titles against the partner's), "Compensação do Financeiro"
// (a note's titles against the partner's credits or debits) and
// "Compensação de Substituição de Nota". One window class shows the two
// lists of its compensation (compensacao.h) and runs it; the services the
// notes reach (base/servicos/IFrmCompFDev.h and frmCompFinan.h) are
// implemented here over the same routines.
#include "base/servicos/IFrmCompFDev.h"
#include "base/servicos/IFrmCompFinan.h"
#include "base/tovT1Mod.h"
#include "finance/settlement/compensacao.h"

class QGroupBox;
class QPushButton;
class QRadioButton;
class TTovGrade;

class TfrmCompensacao : public TfTovr1Mod {
  Q_OBJECT
 public:
  // kind 0 (return), 1 customer credit or 2 supplier debit.
  explicit TfrmCompensacao(int tipo = compensacao::kDevolucao, bool provisorio = false, QWidget* parent = nullptr);

  compensacao::TCompensacao* Comp = nullptr;

  QGroupBox *radSelecao = nullptr, *radCompensar = nullptr;
  QRadioButton* optSelecao[3] = {};
  QRadioButton* optCompensar[3] = {};
  TTovGrade *griDevolucoes = nullptr, *griNotas = nullptr;
  QPushButton *btnBaixar = nullptr, *btnAplicar = nullptr, *btnSair = nullptr, *btnHelp = nullptr,
              *btnExcluir = nullptr;

  // The substitution set-up of a kind-1 window.
  void ConfiguraSubstituicao();
  void radSelecaoClick();
  // Loads the lower list; enables "&Baixar".
  void btnAplicarClick();
  void btnBaixarClick();
  // Takes the chosen lower rows out of the candidates (nothing written).
  void btnExcluirClick();
  // Loads both lists of the note and shows the window modally.
  void ExibeCompensacao(qint64 nuNota, const QString& tipMov, const QString& codigoBarras);

  // How the window is shown (tests answer without a person).
  static std::function<int(TfrmCompensacao&)> ExecutaModal;

 private:
  void RotulaListas();
  void SelecaoMudou();
  bool lendoOpcoes_ = false;
};

// The services of the notes over these windows and routines.
class TfrmCompFDevFinanceiro : public TfrmCompFDev {
 public:
  explicit TfrmCompFDevFinanceiro(QObject* dono = nullptr) : TfrmCompFDev(dono) {}
  bool BuscaTituloCompensacao(qint64 nuNota, QString& nossoNum) override;
  void CompensaAutomaticamente(qint64 nuNota, const QString& nossoNum) override;
  void ExibeCompensacao(qint64 nuNota, const QString& tipMov, const QString& nossoNum) override;
  void ExibeCompensacaoDevolucao(qint64 nuNota, const QString& tipMov) override;
  num::Decimal SaldoCompensavel(qint64 codParc, int atualFin, int codEmp) override;
};

class TfrmCompFinanFinanceiro : public TfrmCompFinan {
 public:
  explicit TfrmCompFinanFinanceiro(int modo, QObject* dono = nullptr);
  void GravaCodigoBarrasNota(qint64 nuNota) override;
  bool CompensaNota(qint64 nuNota) override;
  bool CompensaPorCodigoBarras(qint64 nuNota, QString& texto) override;
  // The typed compensation titles against balance and note value;
  // compensates from the balance when none were typed.
  bool VerificaCompensacao(qint64 nuNota);
  compensacao::TCompensacao& Comp();

 protected:
  compensacao::TCompensacao* comp_ = nullptr;
};

// The substitution set-up of kind 1.
class TfrmCompSubst : public TfrmCompFinanFinanceiro {
 public:
  explicit TfrmCompSubst(QObject* dono = nullptr);
};

// Installs the compensation services and registers the windows of the
// compensation, the cheque return and transfers, the interest preferences
// and the partner titles list by class name.
void RegistraCompensacao();
