#pragma once
// Tinted paints sold by formula. A tinted paint is a product with a paint
// maker's code (TGFPRO.AD_CODSUVINI, not 0) whose description begins with
// neither "BASE" nor "VERNIZ"; the item's lot (CONTROLE) is the formula code,
// and the formula (TGFICP of the paint, VARIACAO 1, CODLOCAL 0, CONTROLE the
// code) holds one base or varnish and the colorants, each with its quantity
// per unit of the paint.
//
// The module prices such a paint (the colorants' table prices plus the base
// price of the unit sold, both with the paint's margin), replaces the base
// and colorant component items of a paint item (product use "D", linked to
// the paint item through TGFVAR), checks the components' stock, gives the
// base and colorant texts that documents print, and recomputes a note after
// its items changed through the note engine.
//
// It works only where TGFPRO has the column AD_CODSUVINI; the first question
// finds out and the answer holds for the rest of the run. Without it every
// operation answers that there is no formula.
//
// One instance serves the program: RegistraDmSuvinilNotas installs it as the
// tinted-paint service at program start (RegistroDmSuvinil::Instancia()).
#include <QString>
#include <QVariantMap>

#include "base/servicos/IDmSuvinil.h"

class TDmTSI;
namespace db {
class DataSet;
class Query;
}  // namespace db

// Settings read at creation.
struct TParamSuvinil {
  bool AceitaCSenha = false;  // ACEITACSENHA: a stock shortage passes with a release
};

class TdmSuvinilNotas : public TdmSuvinil {
 public:
  explicit TdmSuvinilNotas(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmSuvinilNotas() override;

  TDmTSI& Dm() const { return dm_; }
  TParamSuvinil Param;

  bool VerificaDisponivel() override;
  bool ProdutoTemFormula(int codProd, const QString& controle) override;
  double PrecoFormula(int codProd, const QString& controle, double quantidade, const QString& divideMultiplica,
                      const QString& codVol) override;
  bool GeraItensFormula(qint64 nuNota, int sequencia) override;
  QString DescricaoBaseFormula(int codProd, const QString& controle) override;
  QString DescricaoBase(qint64 nuNota, int sequencia) override;
  QString DescricaoColorantes(qint64 nuNota, int sequencia) override;
  bool NotaTemFormula(qint64 nuNota) override;
  void ValidaEstoqueComponente(db::DataSet& item) override;
  void AtualizaTriggersNota(qint64 nuNota) override;

  // The description up to the first blank at position 7 or later (the whole
  // description when it is shorter than 7 characters or has no such blank);
  // followed by "%" it finds the same base in another unit or brand.
  static QString PrefixoBase(const QString& descricao);
  // A description of a base or varnish ("BASE..." or "VERNIZ...").
  static bool EhBase(const QString& descricao);
  // A paint maker's code that counts: not empty and not 0.
  static bool TemCodigoTinta(const QVariant& codigo);

  // The product lookup that proves the column (CODPROD, DESCRPROD,
  // MARGLUCRO, AD_CODSUVINI, MARCA, CODVOL); dropped when it fails.
  db::Query* queTGFPRO = nullptr;

 private:
  // The product's row (empty when unknown).
  QVariantMap Produto(int codProd);
  // The formula lines with the colorants' table prices of the price-table
  // version in force today.
  QList<QVariantMap> LinhasFormula(int codProd, const QString& controle);
  // The component items of a paint item.
  QList<QVariantMap> Componentes(qint64 nuNota, int sequencia);
  void GeraComponentes(qint64 nuNota, int sequencia, const QList<QVariantMap>& linhas);

  TDmTSI& dm_;
  enum class Estado { Desconhecido, Disponivel, Ausente };
  Estado estado_ = Estado::Desconhecido;
};

// Installs the module as the tinted-paint service (program start).
void RegistraDmSuvinilNotas(TDmTSI& dm);
