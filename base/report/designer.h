#pragma once
// The layout editor of user-defined reports.
//
// TQReportEditor edits a report of the banded model (platform/report): the
// bands are drawn one under the other at their heights, each with its
// controls. With editing on, a click selects a control (Shift or Ctrl adds it
// to the selection, in the order clicked), dragging moves the selection,
// dragging a control's bottom-right corner resizes it, and a double click
// edits its text (labels and rich texts), expression (expressions) or field
// (data controls). "Alinhamento" aligns the selection (Alinha).
//
// TQRTovrelaEditor adds the storage of layouts: the text form of the report
// (LayoutTexto.h) in a text column of a dataset (the definition editor's
// query on VSIIMPGRAF), or a ".QR" file holding the same text.
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/report/Modelo.h"

class QAction;
class QScrollArea;
class QToolBar;
namespace db {
class Query;
}

class TQRSuperficie;

class TQReportEditor : public QWidget {
  Q_OBJECT
 public:
  explicit TQReportEditor(QWidget* parent = nullptr);
  ~TQReportEditor() override;

  // The report being designed (an empty one at creation).
  rel::Relatorio& Relatorio() { return *relatorio_; }
  // Puts another report in the editor (the selection is cleared).
  void DefineRelatorio(std::unique_ptr<rel::Relatorio> relatorio);
  // Redraws the bands and controls from the report.
  void Atualiza();

  // Design mode: while off the layout is shown but nothing can be changed.
  bool Editando() const { return editando_; }
  void DefineEdicao(bool ligada);

  // ---- selection (in the order the controls were selected) ----
  const QList<rel::Controle*>& Selecao() const { return selecao_; }
  void Seleciona(rel::Controle* controle, bool adiciona = false);
  void LimpaSelecao();
  // The band a control belongs to (null when it is not in the report).
  rel::Banda* BandaDe(const rel::Controle* controle) const;

  // ---- editing ----
  void Move(int dx, int dy);  // the whole selection
  void Redimensiona(rel::Controle& controle, int largura, int altura);
  // Asks the control's text, expression or field (by its kind) and sets it;
  // false when cancelled.
  bool EditaTexto(rel::Controle& controle);

  // ---- alignment ----
  // "Alinhamento": raises "Selecione algum componente." with nothing
  // selected; otherwise asks the two modes (TfrmAlign) and applies them.
  void btnAlignClick();
  // Applies one mode (0 to 11, see TfrmAlign) to the selection, the first
  // selected control being the reference; the parent of "Centro da Janela"
  // is the control's band (the report's printable width, the band's height).
  void Alinha(int modo);

  QToolBar* barra = nullptr;
  QAction* btnAlign = nullptr;
  QScrollArea* rolagem = nullptr;
  TQRSuperficie* superficie = nullptr;

 private:
  std::unique_ptr<rel::Relatorio> relatorio_;
  QList<rel::Controle*> selecao_;
  bool editando_ = true;
};

class TQRTovrelaEditor : public TQReportEditor {
  Q_OBJECT
 public:
  explicit TQRTovrelaEditor(QWidget* parent = nullptr);

  db::Query* DataSet = nullptr;  // the layouts; its other parameters are set by the owner
  QString BlobFieldName;         // the text column holding a layout
  QString DescBlobFieldName;     // the parameter that selects a layout by its name
  QString KeyFieldName;          // key column
  int Empresa = 0;               // company of the layouts
  bool ExibePeriodo = false;     // kept for the forms that set them; the editor
  bool IncluiDataModule = false; //   does not read them
  // When set, storing goes through it (parameters CODEMP, TIPO, NOME from
  // the row and GRAF, the layout's text) instead of posting the row.
  db::Query* QueryInsercao = nullptr;

  // Loads the layout of that name (a name containing ".QR": the file of that
  // name). A failure shows "Erro ao abrir relatório" and lets the error
  // through. Nothing happens without DataSet.
  void CarregaRelatorio(const QString& nome);
  // Stores the layout under that name (a name containing ".QR": into that
  // file). Nothing happens without DataSet.
  void SalvaRelatorio(const QString& nome);
  // Switches design mode on or off.
  void AtivaEdicao(bool ativa) { DefineEdicao(ativa); }
};
