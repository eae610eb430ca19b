#pragma once
// The events of an approved NF-e: "Carta de Correção Eletrônica", where the
// user writes and sends a correction letter, and "Acompanhamento de Eventos
// de NF-e", the note's events with the occurrences of each attempt.
#include "base/TovOkCan.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TTovGrade;
class TTovQuery;
class TdmNFEFiscal;

class TfrmCartaCorrecaoNFE : public TfTovOkCan {
  Q_OBJECT
 public:
  TfrmCartaCorrecaoNFE(TdmNFEFiscal& nfe, QWidget* parent = nullptr);

  QLabel* labJaEnviada = nullptr;
  QPlainTextEdit* memTextoCorrecao = nullptr;
  qint64 NuNota = 0;
  static constexpr int kCodEvento = 110110;

  // Checks the note and shows the window modally.
  static void Exibe(TdmNFEFiscal& nfe, qint64 nuNota, QWidget* parent = nullptr);
  // Fills the window for the note: the notice of a letter registered and
  // the text of the latest letter.
  void Prepara(qint64 nuNota);
  void btnOKClick();

 private:
  TdmNFEFiscal& nfe_;
};

class TfrmAcompEventosNFE : public TfTovOkCan {
  Q_OBJECT
 public:
  TfrmAcompEventosNFE(TdmNFEFiscal& nfe, QWidget* parent = nullptr);

  QLineEdit *ediNuNota = nullptr, *ediNumNota = nullptr, *ediStatusNFe = nullptr;
  TTovQuery *queTGFENFE = nullptr, *queTGFAEV = nullptr;
  TTovGrade *griEventos = nullptr, *griOcorrencias = nullptr;
  QPushButton *comTEXTOCORRECAO = nullptr, *comOCORRENCIA = nullptr;

  // Checks the note and shows its events (every code when 0) modally.
  static void Exibe(TdmNFEFiscal& nfe, qint64 nuNota, int codEvento, QWidget* parent = nullptr);
  // Opens the events of the note; both lists closed when it has none.
  void AbreEventos(qint64 nuNota, int codEvento);
  // The whole text of the current event or occurrence in a read-only memo.
  void MostraTexto(const QString& titulo, const QString& texto);

 private:
  void AbreOcorrencias();
  TdmNFEFiscal& nfe_;
  qint64 nuNota_ = 0;
};

namespace fiscalforms {
// Installs the two windows as the NF-e module's event windows.
void RegistraEventosNFe();
}  // namespace fiscalforms
