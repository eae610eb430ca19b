#pragma once
// The detail-memory windows: "Download MFD" (the memory of a range written
// to DOWNLOAD.MFD), "Leitura MFD" (its mirror) and "Gera arquivos MFD COTEPE
// 17/04" (its file of the tax authority's layout), each by dates or by
// document counters (COO); the files written are signed.
#include "base/TovOkCan.h"

class QGroupBox;
class QLineEdit;
class QRadioButton;
class QWidget;
class TGBIntervaloDatas;

class TfrmMFD : public TfTovOkCan {
  Q_OBJECT
 public:
  enum Operacao { Download, Espelho, Cotepe };
  explicit TfrmMFD(QWidget* parent = nullptr, Operacao operacao = Download);

  QGroupBox* rgIntervalo = nullptr;
  QRadioButton* radData = nullptr;
  QRadioButton* radCOO = nullptr;
  TGBIntervaloDatas* cmpIntervalo = nullptr;
  QWidget* pnlCOO = nullptr;
  QLineEdit* ediCooIni = nullptr;
  QLineEdit* ediCooFim = nullptr;
  // The folder the files are written into (empty: the point of sale's).
  QString Pasta;

  // The tax authority's file is refused by the printers of brand 6 before
  // anything is asked of them.
  static void RecusaMarca(quint8 marca, Operacao operacao);
  void rgIntervaloClick();
  void ValidaIntervalo();
  void btnOKClick();

 private:
  Operacao operacao_;
};

class TfrmLeituraMFD : public TfrmMFD {
  Q_OBJECT
 public:
  explicit TfrmLeituraMFD(QWidget* parent = nullptr) : TfrmMFD(parent, Espelho) {}
};

class TfrmGeraCAT52 : public TfrmMFD {
  Q_OBJECT
 public:
  explicit TfrmGeraCAT52(QWidget* parent = nullptr) : TfrmMFD(parent, Cotepe) {}
};
