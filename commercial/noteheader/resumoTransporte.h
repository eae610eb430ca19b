#pragma once
// The transport of the note in the header window: the titles of an
// extra-note freight, the freight computed by the load-order module, the
// simulation with the choice of a carrier, the items' weight and volume,
// the freight orders listed for the note and the texts of the freight
// fields. The window holds one and its commands call it.
#include <QPair>
#include <QString>

class QObject;
class TfrmResumo;
namespace db {
class DataSet;
class Field;
}  // namespace db

class TResumoTransporte {
 public:
  explicit TResumoTransporte(TfrmResumo& janela) : j_(janela) {}

  // The items' gross weight (QTDNEG x PESOBRUTO) and volume (QTDNEG x M3).
  QPair<double, double> PesoVolumeItens();
  // The titles of the note's extra-note freight (and of its other costs),
  // shown for typing; `sender` is the menu entry when the user asked.
  void FinanceiroFrete(QObject* sender);
  // The load-order module's freight: tag 1 by formula, 2 by the manual value.
  void CalculaFrete(int tag);
  // The simulation of the carriers: the one chosen and its value go into
  // the header.
  void EscolheFrete();
  // The freight orders' list bound to the freight services and the date.
  void PreparaPedidosFrete(db::DataSet& lista);
  // A freight order chosen from the list brings its carrier.
  void PedidoFreteEscolhido(db::Field& campo);
  // Who pays the freight changed: the FOB discounts follow.
  void CifFobMudou(db::Field& campo);

  // Texts of the freight fields.
  static QString TextoTipoFrete(const QString& tipFrete);
  static QString CodigoTipoFrete(const QString& texto);
  static QString TextoCifFob(const QString& cifFob);

 private:
  TfrmResumo& j_;
};
