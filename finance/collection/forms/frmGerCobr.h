#pragma once
// "Gerência de Cobrança": the interest window's title list and calculation
// with the overdue receivables grouped by partner, the collection calls of
// the partner under the cursor (or of all), and the link that hands the
// listed titles to the renegotiation window. The work itself is
// finance/collection/cobranca.h.
#include "finance/collection/cobranca.h"
#include "finance/collection/forms/frmCalJurMul.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class TfrmGerCobr : public TfrmCalcJuros {
  Q_OBJECT
 public:
  explicit TfrmGerCobr(QWidget* parent = nullptr);
  ~TfrmGerCobr() override;

  QCheckBox* chkAgrParc = nullptr;
  TTovGrade* griAgrupado = nullptr;
  db::MemoryTable* queAgruParc = nullptr;
  TTovGrade* griTel = nullptr;
  db::MemoryTable* queTel = nullptr;
  QLineEdit *datIni = nullptr, *datFim = nullptr;
  QCheckBox *chkResolvidos = nullptr, *chkPendentes = nullptr, *chkLigaTel = nullptr;
  QPushButton *btnAplicarTel = nullptr, *btnFiltrarTel = nullptr, *btnAgenda = nullptr, *btnExcluiTel = nullptr,
              *btnIncluiTel = nullptr, *btnAlteraTel = nullptr;
  QAction *PopPerAtend = nullptr, *popAbreReneg = nullptr;
  TforFiltros* forFiltrosTel = nullptr;
  // The grouped and the calls grids' columns per user.
  colunasLista::TLayoutLista *layoutAgrupado = nullptr, *layoutTel = nullptr;

  cobranca::TModo Modo;
  QList<QVariantMap> Agrupados, Chamadas;
  QString OrdemAgrupado = QStringLiteral("CODPARC"), OrdemChamadas = QStringLiteral("DHCHAMADA");
  bool AscendenteChamadas = true;
  cobranca::TFiltroAgrupado FiltroAgrupado;

  void btnAplicarClick() override;
  void btnCalculaClick() override;
  void btnOkClick() override;
  void AtualizaTotais() override;
  void btnAplicarTelClick();
  void btnExcluiTelClick();
  // A call included (incluir) or the current one changed in the partner's
  // telemarketing dialog, then the calls listed again.
  void AbreChamada(bool incluir);
  // The partner's pending and resolved calls of the period in the agenda
  // dialog, then the calls listed again.
  void btnAgendaClick();
  void chkAgrParcClick();
  void popAbreRenegClick();
  // The title under the cursor to the main window and to the financial
  // movement window when it is open.
  void griTitulosDblClick();
  // Collector mode, a double click on the grouped list: the titles of the
  // selected partners in "Títulos do parceiro(s)".
  void TitulosDosParceirosCobrador();
  // The titles the renegotiation receives: the grouped list's partner
  // under the cursor, or every title listed.
  QList<qint64> TitulosParaRenegociar();
  qint64 ParceiroAtual() const;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void EncheAgrupado();
  // The title list reloaded with the titles of the partners selected in the
  // grouped list.
  void CarregaTitulosDosSelecionados();
  void EncheChamadas();
  void CarregaPreferencias();
  void SalvaPreferencias();
};

constexpr int kCodigoTelaGerCobr = 15121;
void RegistraTelasGerCobr(TModeloMenu& modelo);
