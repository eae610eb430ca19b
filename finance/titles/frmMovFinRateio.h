#pragma once
// "Rateio de valor por parceiros": payables passed on to several partners.
// The window lists the payables that have such a group (TGFRAP) and, under
// them, the receivables of the selected one. The payable keeps every title
// rule of the movement window, but its post only checks the row: the
// payable and the receivables wait in their caches until "&Confirmar",
// which writes them together in one transaction, and only when the
// receivables add up to the payable ("Re&jeitar" drops both caches).
//
// TfrmMovFinRateioUnico is the same window for one title, shown modally
// from the movement window.
#include <QDialog>
#include <QHash>
#include <functional>

#include "finance/titles/frmMovFinFilho.h"
#include "platform/num/Decimal.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TTovGrade;
namespace db {
class Query;
class UpdateSQL;
}  // namespace db

class TfrmMovFinRateio : public TfrmMovFinFilho {
  Q_OBJECT
 public:
  explicit TfrmMovFinRateio(QWidget* parent = nullptr);
  ~TfrmMovFinRateio() override;

  // ---- controls --------------------------------------------------------------------
  QWidget* panRateio = nullptr;
  QLineEdit *edtTipoOperacao = nullptr, *edtTipoTitulo = nullptr, *edtVencimento = nullptr, *edtTotalDespesas = nullptr;
  TTovGrade* griReceitas = nullptr;
  QLabel* lblTotalReceitas = nullptr;
  QPushButton *btnConfirmar = nullptr, *btnRejeitar = nullptr, *btnSair = nullptr;
  db::Query* queReceitas = nullptr;
  db::UpdateSQL* updReceitas = nullptr;

  // ---- state -----------------------------------------------------------------------
  qint64 NuRateio = 0;
  num::Decimal TotalReceitas;

  // ---- operations ------------------------------------------------------------------
  void InicializaTela() override;
  // The two parameters of new receivables, per user under the window key.
  void CarregaPreferenciasRateio();
  void SalvaPreferenciasRateio();
  // Changes of the payable or of its receivables not yet confirmed.
  bool Pendente() const;
  void btnAplicarRateioClick();
  void btnConfirmarClick();
  void btnRejeitarClick();
  // Closing: pending changes are confirmed or rejected as the user answers.
  // False when they could not be confirmed.
  bool FechaRateio();
  // The receivables of the current payable's group.
  void AbreReceitas();
  void AtualizaTotais();
  void AtualizaBotoes();
  static qint64 GravaRateioParceiro(qint64 nuFin, int recDesp, qint64 nuRateio);

  // Receivables' events.
  void queReceitasBeforeInsert();
  void queReceitasNewRecord();
  void queReceitasBeforeEdit();
  void queReceitasBeforePost();
  void queReceitasBeforeDelete();

  // The payable's events and hooks.
  void dsetSingleBeforeInsert() override;
  void dsetSingleAfterPost() override;
  void dsetSingleBeforeClose() override;
  void PadroesVariante() override;
  void GravaTitulo() override;
  bool FormCloseQuery() override;
  void FormDestroy() override;

 protected:
  // Creation for the derived window, which sets up its own filter first.
  TfrmMovFinRateio(QWidget* parent, QChar origem);
  void MontaRateio();
  // What both windows hide and load once the title window is created.
  void ConcluiCriacao();
  regrasMovFin::TCaixas Caixas() const override;

 protected:
  // Drops both caches (and a pending edit of either list).
  void DescartaPendentes();

 private:
  bool novoPendente_ = false, pagarPendente_ = false, baixadaAoEditar_ = false;
  QVariantMap espelhoPendente_;
  qint64 topNovas_ = 0;
  QVariant dhTopNovas_;
  // The receivables as read: NUFIN -> partner and value.
  QHash<qint64, QPair<qint64, num::Decimal>> lidas_;
  QHash<qint64, QString> nomes_;
};

class TfrmMovFinRateioUnico : public TfrmMovFinRateio {
  Q_OBJECT
 public:
  explicit TfrmMovFinRateioUnico(QWidget* parent = nullptr);
  // The group of the title (a receivable opens its group's payable), shown
  // modally. Returns the dialog's result.
  static int Executa(qint64 nuFin, int recDesp);
  void Prepara(qint64 nuFinDespesa);
  QDialog* Dialogo = nullptr;
  static std::function<int(TfrmMovFinRateioUnico&)> ExecutaModal;
};

void RegistraRateioParceiros();
