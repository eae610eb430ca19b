#include "pos/drivers/ecfPadroes.h"

namespace ecfPadroes {

const QList<TPadraoMarcaEcf>& Marcas() {
  static const QList<TPadraoMarcaEcf> marcas{
      {"BEMATECH", 1, "BEMAFI32.INI", true, true, true}, {"ELGIN", 2, "ELGIN.INI", true, false, false},
      {"SWEDA", 4, "SWC.INI", true, true, false},         {"DARUMA", 5, "", false, false, false},
      {"INTERWAY", 6, "", true, true, false},             {"DATAREGIS", 6, "", true, true, false},
      {"URANO", 6, "", true, true, false}};
  return marcas;
}

const TPadraoMarcaEcf* PorNome(const QString& nome) {
  for (const TPadraoMarcaEcf& m : Marcas())
    if (nome.compare(QLatin1String(m.nome), Qt::CaseInsensitive) == 0) return &m;
  return nullptr;
}

const TPadraoMarcaEcf* PorCodigo(int codigo) {
  if (codigo == 6) return PorNome(QStringLiteral("URANO"));
  for (const TPadraoMarcaEcf& m : Marcas())
    if (m.codigo == codigo) return &m;
  return nullptr;
}

QString MfdPadrao(int codigo) {
  const TPadraoMarcaEcf* m = PorCodigo(codigo);
  return m && m->mfd ? QStringLiteral("S") : QStringLiteral("N");
}

}  // namespace ecfPadroes
