#pragma once
// "Impressão de Etiquetas por Parceiros": address labels for the partners of
// the chosen notes in nine layouts: raw text for dot-matrix printers (0, 3,
// 4, 5) and the thermal printer's label formats (2), written to the chosen
// printer's port through the raw printer output; the graphic label (1) and
// the three page layouts (6, 7, 8) through the report layer. Only printers
// the printer list knows are written to. The printer and the location are
// kept per user and layout ("ESTUETPA" + layout).
#include <QList>
#include <QStringList>

#include "base/TovOkCan.h"
#include "commercial/purchasing/etiquetasParceiros.h"
#include "commercial/purchasing/relEtqParceiro.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QSpinBox;

namespace compras {

// A partner label of a note with everything the layouts read.
struct TDadosEtiqueta {
  etiquetasParceiros::TEtiquetaNota Nota;
  qint64 QtdVol = 0;
  bool TemRecebimento = false;
  etiquetasParceiros::TEndereco Recebimento;
  QString NomeContato, IdentInscEstad, CgcCpf;
};

class TfrmEtiqParceiros : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmEtiqParceiros(QWidget* parent = nullptr);
  ~TfrmEtiqParceiros() override;

  int TipoEtiqueta = 0;
  QList<qint64> Notas;

  // The showing step (controls by layout, printers, settings).
  void FormShow();
  // "&Ok": runs the layout; the dialog closes also after a failure.
  void btnOKClick();
  void GravaConfiguracao();

  // The notes' label data, in note order; layout 5 reads the pending
  // quantity and weight of the location.
  QList<TDadosEtiqueta> LeNotas(const QString& localizacao = QString());
  // The labels of a note: its volumes when the box is ticked, else the
  // typed quantity.
  int QuantidadeNota(const TDadosEtiqueta& d) const;

  QComboBox* cbImpressora = nullptr;
  QCheckBox* chkVolume = nullptr;
  QLabel* labQtd = nullptr;
  QSpinBox* spiQtd = nullptr;
  QLabel* labLocalizacao = nullptr;
  QComboBox* cbLocalizacao = nullptr;
  QProgressBar* pbEtiquetas = nullptr;

 private:
  void Executa();
  bool configuracaoGravada_ = false;
};

// Notes given as "(n1,n2,...)": the numbers, or a refusal of anything else.
QList<qint64> NotasDaLista(const QString& lista);

void RegistraEtiqParceiros();

}  // namespace compras
