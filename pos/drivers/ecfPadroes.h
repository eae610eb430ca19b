#pragma once
// The printer brands a station may configure and the defaults of their
// settings, one table for the settings dialog and every driver: the name in
// the brand list, the brand code the drivers know, the vendor's settings
// file (none for brands 5 and 6), whether a detail-tape memory is assumed
// when the station says nothing, whether the brand may print to its
// vendor's emulator and whether it may be reached over the network. The
// emulator is never on unless the station turned it on.
#include <QString>
#include <QStringList>

struct TPadraoMarcaEcf {
  const char* nome;
  quint8 codigo;
  const char* arquivoFornecedor;
  bool mfd;
  bool emuladorPermitido;
  bool rede;
};

namespace ecfPadroes {

// In list order: BEMATECH, ELGIN, SWEDA, DARUMA, INTERWAY, DATAREGIS, URANO.
const QList<TPadraoMarcaEcf>& Marcas();
// By name; nullptr when unknown.
const TPadraoMarcaEcf* PorNome(const QString& nome);
// By code: the first brand of the list with it (brand 6 answers URANO, the
// name its libraries are known by); nullptr when unknown.
const TPadraoMarcaEcf* PorCodigo(int codigo);
// The detail-tape default of a brand code ("S"/"N").
QString MfdPadrao(int codigo);
// The settings-store default of "Emulador".
inline QString EmuladorPadrao() { return QStringLiteral("N"); }

}  // namespace ecfPadroes
