#pragma once
// "Contingência para Nota Fiscal Eletrônica": the way to send the notes
// while the SEFAZ is down, chosen by the person at each send when the
// company is set to ask (options of caption and letter).
#include <QList>
#include <QPair>

#include "base/TovOkCan.h"

class QComboBox;

class TfrmContingenciaNFE : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmContingenciaNFE(QWidget* parent = nullptr);

  QComboBox* looContingencia = nullptr;
  void LimpaOpcoes();
  // Adds an option unless the caption or the letter is empty or the caption
  // is listed.
  void AdicionaOpcao(const QString& titulo, const QString& letra);
  // Shows the dialog; the letter chosen ("N" when none). Cancelling raises
  // "Cancelado a pedido do usuário.".
  QString EscolheOpcao();
  void btnOKClick();
  // The options of a send (SCAN offered only while it is in operation).
  void OpcoesDoEnvio(bool scanEmOperacao);

 private:
  QList<QPair<QString, QString>> opcoes_;
  QString letra_;
};

namespace fiscalforms {
// Installs the dialog as the NF-e module's question.
void RegistraContingenciaNFe();
}  // namespace fiscalforms
