#pragma once
// Units and quantities: conversions between a product's alternative units
// and its standard unit, the unit list, whole-unit breakdowns, a pallet's
// quantity, and the product values the warehouse reads (cached per module).
#include <QHash>
#include <QList>
#include <QString>

#include "logistics/wms/parteWMS.h"

class TUnidadesWMS : public TParteWMS {
 public:
  explicit TUnidadesWMS(TdmWMSArmazem& w) : TParteWMS(w) {}
  // A product's row as the warehouse reads it (TGFPRO), read once.
  struct Produto {
    bool lido = false;
    QString codVol;
    int decQtd = 0;
    num::Decimal m3, peso;
    int lastro = 0, camadas = 0, codGrupo = 0;
    QString tipContEst, tipContEstWMS;
    QString descr;
  };
  // The cached row (empty values for a product that does not exist).
  const Produto& LinhaProduto(int codProd);
  // The alternative unit the last AbreVolumeAlternativo read.
  struct VolAlt {
    bool existe = false;
    QString divideMultiplica;
    num::Decimal quantidade;
    QString codBarra;
    int lastro = 0, camadas = 0;
  };
  const VolAlt& VolumeAlternativo() const { return volAlt_; }
  bool AbreVolumeAlternativo(int codProd, const QString& codVol);
  num::Decimal ConverteParaVolPadrao(int codProd, const QString& codVol, num::Decimal qtd);
  num::Decimal ConverteDeVolPadrao(int codProd, const QString& codVol, num::Decimal qtd);
  num::Decimal ConverteVolume(int codProd, const QString& de, num::Decimal qtd, const QString& para);
  num::Decimal ConverteVolumeInteiro(int codProd, const QString& de, num::Decimal qtd, const QString& para);
  // The unit list; `restringe` keeps only units with a picking address of
  // the product (with PRIORPICKINGWMS) under codEnd of codEmp.
  QList<TUnidadeProduto> CarregaUnidadesProduto(int codProd, bool restringe = false, int codEnd = 0, int codEmp = 0);
  QString UnidadeAnterior(int codProd, const QString& codVol);
  QString UnidadeSeguinte(int codProd, const QString& codVol);
  bool UnidadeDoProduto(int codProd, const QString& codVol);
  TQuebraUnidades QuebraEmUnidades(const QList<TUnidadeProduto>& unidades, num::Decimal qtdPadrao);
  // Product values the warehouse reads (cached per module).
  QString CodVolPadrao(int codProd);
  int DecQtd(int codProd);
  num::Decimal M3Produto(int codProd);
  num::Decimal PesoBrutoProduto(int codProd);
  // Decimals of quantities in alternative units.
  int DecimaisUnidadeAlternativa = 4;
  bool ExistePickingUnidade(int codEmp, int codEndRaiz, int codProd, const QString& codVol);

  num::Decimal QtdePalete(int codProd, const QString& codVol);

 private:
  QHash<int, Produto> produtos_;
  VolAlt volAlt_;
  int volAltProd_ = -1;
  QString volAltVol_;
};
