#pragma once
// "Seleção de Nota": the choice among the open notes that one typed number
// or one truck's plate matches.
#include <QList>
#include <QVariantMap>
#include <functional>

#include "base/TovOkCan.h"

class QLabel;
class QTableWidget;

class TfrmSelNotaPesagem : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmSelNotaPesagem(QWidget* parent = nullptr);
  void CarregaNotas(const QList<QVariantMap>& notas);
  // NUNOTA of the chosen row (0 for none).
  qint64 NotaEscolhida() const;

  // The note among the rows: none raises `nenhuma`; one is taken without
  // asking; several are shown, and anything but OK raises "Cancelado a
  // pedido do usuário.".
  static qint64 EscolheNota(QWidget* dono, const QList<QVariantMap>& notas, const QString& nenhuma);
  // The dialog shown modally (tests answer it).
  static std::function<int(TfrmSelNotaPesagem&)> ExecutaModal;

  QLabel* labTexto = nullptr;
  QTableWidget* griNotas = nullptr;
};
