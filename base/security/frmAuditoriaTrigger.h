#pragma once
// "Auditoria de Trigger": the change log of the database's objects
// (AUDIT_DDL_TRG, written by the database's own DDL audit trigger), filtered
// through the filter editor and ordered by object name, and the side-by-side
// comparison of two stored versions of one object's source.
//
// Two rows at most are selected; "Comparar Trigger" writes each version's
// source to a new temporary file of a unique name (never named after the
// object), the older version left, shows the comparison and removes both
// files when the comparison window closes. It is offered where the list
// carries the sources (not on the SQL Server kind, whose list has neither
// the source nor the terminal nor the status).
#include <QList>
#include <QStringList>
#include <QWidget>

class QAction;
class QItemSelection;
class QMenu;
class QPushButton;
class TTovGrade;
class TTovQuery;
class TforFiltros;

class TfrmAuditoriaTrigger : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmAuditoriaTrigger(QWidget* parent = nullptr);
  ~TfrmAuditoriaTrigger() override;

  TTovGrade* grdAuditoria = nullptr;  // "  Informações da Tabela de Log"
  TTovQuery* queAuditoria = nullptr;  // the log rows, layout key "frmadtrg"
  QPushButton* btnFiltros = nullptr;
  QPushButton* btnAplicar = nullptr;
  QMenu* popAuditoria = nullptr;
  QAction* mnuCompararTrigger = nullptr;  // "Comparar Trigger"
  TforFiltros* Filtros = nullptr;
  // The comparison query, with the marker /*IDSOBJETOS*/ for the LOG_IDs.
  QStringList SqlComparacao;
  // The user's rights on the window.
  bool PodeIncluir = false, PodeAlterar = false, PodeExcluir = false, PodeProp = false, PodeEspeciais = false;
  // The files the last comparison wrote (removed once it was shown).
  QStringList UltimosArquivos;

  void FormCreate();
  // The filter (stops when its variables are cancelled), then the list
  // again ordered by NAME_OBJETO.
  void btnAplicarClick();
  // The filter editor; OK applies.
  void btnFiltrosClick();
  void mnuCompararTriggerClick();

  // Selects a row of the list (model row from 0); a third one is refused.
  void SelecionaLinha(int linha);
  // The selected rows, in list order.
  QList<int> LinhasSelecionadas() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void SelecaoMudou(const QItemSelection& selecionadas);
  bool maximizada_ = false;
};
