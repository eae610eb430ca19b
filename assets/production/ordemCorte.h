#pragma once
// The cutting order of a note item: how many pieces of the product's three
// dimensions fit in the standard blocks (2.5 m³: 2000 x 1250 x 1010 mm; 5 m³:
// 4000 x 1250 x 1010 mm) for the six ways of laying a piece, the blocks the
// quantity needs and the volume lost; and the report variables the printed
// order asks for.
#include <QString>
#include <QVariant>
#include <memory>

#include "base/servicos/IDmOrdemCorte.h"

namespace rel {
class Relatorio;
}  // namespace rel

namespace corte {

struct Montagem {
  double comprimento = 0, largura = 0, altura = 0;  // pieces along each edge
  double pecasBloco = 0, blocos = 0, perda = 0;
};

struct Dimensoes {
  double altura = 0, largura = 0, espessura = 0, trapezio = 0, qtdNeg = 0;
};

// Assembly n (1 to 6) on the block of 2.5 m³ (grande false) or 5 m³.
Montagem CalculaMontagem(const Dimensoes& d, int n, bool grande);

}  // namespace corte

class TdmOrdemCorteProducao : public TdmOrdemCorte {
 public:
  explicit TdmOrdemCorteProducao(QObject* dono = nullptr) : TdmOrdemCorte(dono) {}
  void ImprimeOrdem(qint64 nuNota, int sequencia) override { ImprimeOrdemCorte(nuNota, sequencia); }
  // Reads the item and its latest revision and computes every assembly.
  void Prepara(qint64 nuNota, int sequencia);
  void ImprimeOrdemCorte(qint64 nuNota, int sequencia);
  // The value of a report variable (name compared without regard to case);
  // an invalid value for a name it does not know.
  QVariant prOrdemCorteUnknownVariable(const QString& nome) const;
  // Every variable, one "name=value" line each, in the report's order.
  QString Despejo() const;
  // The page of the order (one A4 portrait page): its labels and, for each
  // variable, a control named after it whose text the variable gives.
  std::unique_ptr<rel::Relatorio> MontaRelatorio();

 private:
  QVariantMap item_;
  QString dataRev_, numRev_, usuario_;
  corte::Dimensoes d_;
};
