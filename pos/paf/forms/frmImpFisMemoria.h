#pragma once
// "Memória Fiscal": a reading of the printer's fiscal memory by dates or by
// Z reductions, simplified or complete, printed or written to a signed
// text file, and in mode "C" also the fiscal-memory file of the tax
// authority's layout.
#include "base/TovOkCan.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TCalendarioEdit;

class TfrmImpFisMemoria : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmImpFisMemoria(QWidget* parent = nullptr);

  QRadioButton* radMemoriaData = nullptr;
  QRadioButton* radMemoriaReducao = nullptr;
  TCalendarioEdit* calDataInicial = nullptr;
  TCalendarioEdit* calDataFinal = nullptr;
  QLineEdit* ediReducaoInicial = nullptr;
  QLineEdit* ediReducaoFinal = nullptr;
  QLabel* lblInicial = nullptr;
  QLabel* lblFinal = nullptr;
  QGroupBox* rgSaida = nullptr;
  QRadioButton* saidaImpressora = nullptr;
  QRadioButton* saidaArquivo = nullptr;
  QGroupBox* rgTipo = nullptr;
  QRadioButton* tipo1 = nullptr;  // "Resumida", or "Completa" in mode "C"
  QRadioButton* tipo2 = nullptr;  // "Completa", or "Ato Cotepe 17/04" in mode "C"

  // "C": complete reading of the fiscal menu; "R": simplified; else opened
  // by name.
  void DefineModo(QChar modo);
  Q_INVOKABLE void DefineTipo(QChar modo) { DefineModo(modo); }
  void radMemoriaDataClick();
  void rgTipoClick();
  void ValidaDados();
  void btnOKClick();
  // The folder the files are written into (empty: the point of sale's).
  QString Pasta;

 private:
  QChar modo_;
};
