#pragma once
// The special tax regime agreement (TARE) and presumed-credit rules of the
// fiscal books: the TARE values of a book row with their per-item detail
// (TGFLTARE), the special-regime ICMS rows (TGFLREA) and the two-character
// product code of the ROI file. One instance for the whole program.
#include <QList>
#include <QString>
#include <memory>

#include "platform/num/Decimal.h"

class TDmTSI;

namespace livros {

using num::Decimal;

// The rates of the TARE by product code, kind of operation ("I" for a CFOP
// from 5001 to 5999, else "E") and ICMS rate; 0 for any other combination.
struct TItemPortaria384 {
  static Decimal Percentual(const QString& codigo, int cfop, Decimal aliquota);
};
// The presumed-credit rates by product code and ICMS rate.
struct TItemIN673 {
  static Decimal Percentual(const QString& codigo, Decimal aliquota);
};

// One line of the TARE summary of a book row.
struct TInfoTare {
  QString Codigo;
  Decimal Base;
  Decimal Percentual;
};

class TdmTareROI {
 public:
  // The program's instance, made on first need (again when the database
  // module is another one).
  static TdmTareROI& Instancia(TDmTSI& dm);
  // Forgets the instance (the next need makes a new one).
  static void Libera();

  explicit TdmTareROI(TDmTSI& dm);

  QString CFOPsItem90;   // CFOPITEM90ROI
  QString CFOPsTARE;     // CFOPTAREROI
  bool ModoIN673 = false;          // IN673CREDPRES
  bool SaidaPeloValorCtb = false;  // TARESAIDAVLRCTB

  // The two-character product code of the ROI file and the TARE.
  QString CodigoProdutoROI(const QString& codProdRoi, const QString& tipSubst, int cfop,
                           const QString& classificIcms) const;
  // Whether the CFOP is one of a list parameter's codes (split at every
  // character that is not a digit, compared as whole numbers).
  static bool CFOPNaLista(int cfop, const QString& lista);

  void CalculaTare(qint64 nuNota, int sequencia, bool livroPorItem, Decimal fatorCtb, Decimal fatorBase,
                   Decimal fatorICMS, int cfop, int codTrib, const QString& usoProd, const QString& temIcms,
                   const QString& tipSubst, Decimal aliqIcms, const QString& origem);
  void GravaLivroREA(qint64 nuNota, int sequencia, const QString& origem);

  // The summary text of the exit TARE ("I.03:1.000,00 - 13,50%" lines).
  static QString TextoResumo(const QList<TInfoTare>& linhas);

 private:
  TDmTSI& dm_;
};

}  // namespace livros

using livros::TdmTareROI;
