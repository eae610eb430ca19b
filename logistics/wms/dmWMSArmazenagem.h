#pragma once
// Storage planning: goods standing at an address (a dock, a checkout) go to
// storage addresses by the candidate rules and each address's capacity, in
// the receiving's unit or, when allowed, in other units.
#include <QList>
#include <QString>

#include "logistics/wms/parteWMS.h"

class TArmazenagemWMS : public TParteWMS {
 public:
  explicit TArmazenagemWMS(TdmWMSArmazem& w) : TParteWMS(w) {}
  // Storage of goods standing at an address (task code 2).
  struct TLinhaArmazenar {
    int CodEmpWMS = 0, CodEndWMS = 0, CodLocal = 0, CodProd = 0;
    QString Controle, CodVol, CodVolCompra, DescrProd;
    num::Decimal Qtde;
    qint64 IdPalete = 0;
  };
  void MontaProdutosArmazenar(const QList<TLinhaArmazenar>& linhas, int origem);
  void PlanejaArmazenagem(int origem, TDateTime dtRecebimento);
  const QList<TLinhaArmazenar>& ProdutosArmazenar() const { return prodArmazenar_; }
  const QString& ErroArmazenagem() const { return erroArm_; }
  void LimpaProdutosArmazenar() { prodArmazenar_.clear(); }

 private:
  QString erroArm_;
  QList<TLinhaArmazenar> itensArm_, prodArmazenar_;
  num::Decimal ColocaArmazenagem(const TLinhaArmazenar& l, const QString& unidade, num::Decimal q, int origem,
                                 TDateTime dtRec, bool controleImporta);
};
