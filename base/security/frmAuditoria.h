#pragma once
// "Auditoria": the launcher of the trigger tools. A double click on
// "Auditoria de conteúdo de Trigger" opens the trigger audit window, on
// "Identificador de Trigger (nome)" the trigger identification window, each
// modally; once it closes the launcher asks "Deseja encerrar auditoria?"
// (yes closes it). "Encerrar Auditoria" closes it without asking.
#include <QDialog>
#include <functional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmAuditoria : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAuditoria(QWidget* parent = nullptr);

  QTreeWidget* tvAuditoria = nullptr;  // "Auditoria" and its two tools
  QTreeWidgetItem* itmConteudo = nullptr;       // "Auditoria de conteúdo de Trigger"
  QTreeWidgetItem* itmIdentificador = nullptr;  // "Identificador de Trigger (nome)"
  QPushButton* btnEncerrar = nullptr;           // "Encerrar Auditoria"

  // Opens the tool of the item (nothing for the root) and asks whether to
  // end the audit.
  void tvAuditoriaDblClick(QTreeWidgetItem* item);
  void btnEncerrarClick();

  // Shows a tool window modally until it closes (the window frees itself
  // on closing). Tests put their own in.
  static std::function<void(QWidget* janela)> ExibeModal;
  static void ExibeModalPadrao(QWidget* janela);
};
