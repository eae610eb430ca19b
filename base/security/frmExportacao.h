#pragma once
// "Propriedades da Tabela destino": where and how a dataset is exported (file
// name, table type, all records or a number of them from the current
// position). The export itself belongs to the caller.
//
// Only the program's own text formats are offered: ASCII comma-separated
// (".CSV") and fixed width (".TXT", "Tam. Fixo"). The Paradox and dBase kinds
// are shown disabled.
#include <QString>

#include "base/TovOkCan.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

class TfrmExportacao : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmExportacao(QWidget* parent = nullptr);

  QLabel* lblDestino = nullptr;
  QLineEdit* edtArquivo = nullptr;
  QToolButton* btnProcurar = nullptr;
  QGroupBox* rgpTipoTabela = nullptr;
  QRadioButton* rbParadox = nullptr;
  QRadioButton* rbDBase = nullptr;
  QRadioButton* rbASCII = nullptr;
  QCheckBox* chkTamFixo = nullptr;
  QGroupBox* grpQuantidade = nullptr;
  QRadioButton* rbTodosRegistros = nullptr;
  QRadioButton* rbIniciar = nullptr;
  QLineEdit* edtQuantidade = nullptr;
  QLabel* lblPosicao = nullptr;

  // The browse dialog's folder and filter index (the type code).
  QString PastaInicial;
  int IndiceFiltro = 4;

  // The chosen type code: 1 Paradox, 2 dBase, 4 ASCII.
  int Tipo() const;
  void SetTipo(int tipo);
  // The count in the edit (0 for all records or an unreadable text).
  int Quantidade() const;

  // Type, file name or "Tam. Fixo" changed: the name takes the type's
  // extension, "Tam. Fixo" shows for ASCII only.
  void AtualizaTipo();
  void rbIniciarClick();
  void rbTodosRegistrosClick();
  void btnProcurarClick();
  // Asks before overwriting an existing file; closes with OK.
  void btnOKClick();

  // The extension of a type code (".TXT" or ".CSV" for ASCII by `tamFixo`).
  static QString ExtensaoDoTipo(int tipo, bool tamFixo);
  // The file name with its extension replaced (or added).
  static QString TrocaExtensao(const QString& nome, const QString& extensao);
};

// Asks for the export target. The given type is selected when the dialog
// offers it, the name is proposed in the dialog's initial folder with the
// type's extension, and a count other than 0 selects "&Iniciar". On OK the
// arguments get the name as typed, the type code and the count (0 for all
// records) and the answer is true; on cancel they stay as they were.
bool PropriedadesTabelaDestino(QString& nomeArquivo, int& tipo, int& quantidade);
