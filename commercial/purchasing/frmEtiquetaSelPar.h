#pragma once
// The label dialogs over the partners of notes ("Etiquetas por Parceiro",
// label models of type "ETQSELPAR": one row per label with the partner, its
// main, delivery and receiving addresses, its contact, the carrier and the
// company) and over the serial numbers of the notes' items ("Etiquetas por
// Série", the product labels with one label per serial number). A typed
// "Qtde Volume" may become the note's QTDVOL, written only when the labels
// are printed (never by a preview), in a transaction of its own.
#include <QList>
#include <QMap>

#include "base/report/filEtiqueta.h"
#include "base/report/frmEtiquetaSelPro.h"

class QCheckBox;
class QPushButton;
class TTovGrade;
class TTovQuery;

namespace compras {

class TfrmEtiquetaSelPar : public TfilEtiqueta {
  Q_OBJECT
 public:
  explicit TfrmEtiquetaSelPar(QWidget* parent = nullptr);
  ~TfrmEtiquetaSelPar() override;

  void FormCreate() override;
  // Lists the notes and shows the dialog modally.
  void MostraNotas(const QList<qint64>& notas);
  // The same without showing it.
  void CarregaNotas(const QList<qint64>& notas);
  // "Carregar Volume": each note's "Qtde Volume" from its QTDVOL.
  void btnCarregarVolumeClick();
  void PreparaDados() override;
  void btnOKClick(bool visualizar) override;
  // Appends n label rows for the current note.
  void GeraEtiquetasNota(int n);
  // The volumes to store on print (note → QTDVOL), from the last
  // preparation.
  QMap<qint64, qint64> VolumesPendentes;

  TTovQuery* queTGFCAB = nullptr;
  TTovGrade* griNotas = nullptr;
  QCheckBox* chkVolume = nullptr;
  QCheckBox* chkAtualizaVolume = nullptr;
  QPushButton* btnCarregarVolume = nullptr;

 private:
  void Monta();
};

class TfrmEtiquetaSelProSerie : public TfrmEtiquetaSelPro {
  Q_OBJECT
 public:
  explicit TfrmEtiquetaSelProSerie(QWidget* parent = nullptr);
  void FormCreate() override;
  void MostraNotas(const QList<qint64>& notas);
  void CarregaNotas(const QList<qint64>& notas);

  static QStringList SQLItensSerie();

 protected:
  QStringList CamposEtiqueta() const override;
  void CompletaEtiqueta(db::MemoryTable& etiqueta) override;
};

void RegistraEtiquetasSelecao();

}  // namespace compras
