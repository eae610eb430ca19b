#pragma once
// The values of the header window's note: the defaults of a new header,
// and how values typed in the header spread into the note (freight,
// insurance and packaging with their ICMS, the header discount typed as a
// percentage or as a value, the recalculation of the whole note). The
// re-entry marks stay on the window, where the other rules read them. The
// window holds one and its handlers call it.
#include <QSet>
#include <QString>

class TfrmResumo;
namespace db {
class Field;
}  // namespace db

class TResumoValores {
 public:
  explicit TResumoValores(TfrmResumo& janela) : j_(janela) {}

  // After a new header row: the user's seller, the defaults of the empty
  // fields, the warning of value columns that came with a default, the
  // kept values reset, partner 0 of requisitions and transfers, the
  // negotiation window and the released term cleared.
  void Padroes();
  // Binds the value fields' handlers each time the header's fields are made.
  void Liga();
  // A value that changes the note's total: the totals recomputed (not while
  // the header opens or already recomputes), then the change guard.
  void AfetaOTotal(db::Field* campo);
  // The ICMS of the insurance and the packaging, by the note's rate.
  void CalculaICMSSeguroEmbalagem();
  // The header discount applied again from "% Desconto".
  void AplicaPercDesconto();
  // The whole note recalculated by the note engine (cabecalho: also the
  // header's values; suprime: without its messages), then shown again.
  void RecalcularNota(bool cabecalho, bool suprime);
  void RecalculaNota();

 private:
  void LigaCampos();
  // Whether the TOP and the partners give the accessory values an ICMS rate.
  bool TemICMSAcessorios();
  void FreteMudou(db::Field& campo);
  void SeguroMudou(db::Field& campo);
  void EmbalagemMudou(db::Field& campo);
  void PercentualDigitado(db::Field& campo, const QString& texto);
  void DescontoDigitado(db::Field& campo, const QString& texto);

  TfrmResumo& j_;
  QSet<const db::Field*> camposLigados_;  // fields given the handlers (once per field object)
};
