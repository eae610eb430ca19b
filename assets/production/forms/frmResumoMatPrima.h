#pragma once
// "Resumo da Matéria-Prima": the raw materials of a production with the
// quantity spent (the one column that may be corrected), the stock before
// and after and the quantity to buy; "Matéria Prima por produção" is the
// same window with a production chosen by number.
#include <QList>
#include <QWidget>

#include "assets/production/resumoMateriaPrima.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TModeloMenu;

class TfrmResumoMatPrima : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmResumoMatPrima(QWidget* pai = nullptr);
  void MostraResumo(qint64 nuNota, bool podeAlterar, bool somenteLeitura);
  // A corrected quantity spent of a row (as the grid's editor gives it).
  void AlteraQtdGasta(int linha, const QString& texto);
  void btnConfirmaClick();
  void btnRejeitaClick();
  void btnVisualizarClick();
  void btnImprimirClick();

  QLineEdit* ediProducao;
  QPushButton* btnAplicar;
  QTableWidget* queGri;
  QPushButton* btnConfirma;
  QPushButton* btnRejeita;
  QPushButton* btnVisualizar;
  QPushButton* btnImprimir;

 protected:
  void Preenche();
  qint64 nuNota_ = 0;
  bool podeAlterar_ = false, somenteLeitura_ = false;
  QList<resumoMP::LinhaResumo> linhas_;
  QList<resumoMP::Correcao> pendentes_;
  bool preenchendo_ = false;
};

class TfrmMPPorProducao : public TfrmResumoMatPrima {
  Q_OBJECT
 public:
  explicit TfrmMPPorProducao(QWidget* pai = nullptr);
  void btnAplicarClick();
};

// The menu entry "Matéria Prima por produção..." and the service the note
// items open the summary through.
void RegistraTelasProducao(TModeloMenu& modelo);
