#pragma once
// The other taxes of a write-off, as the write-off window uses them without
// its widgets: the list of the payment rows' titles, the taxes taken off or
// put back on the rows' write-off values, the monthly taxes deleted before
// they are computed again or split over the titles of a payment with
// several titles, one tax row, and the master's values spread over the
// rows.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/num/Decimal.h"

namespace db {
class Connection;
}

namespace outrosImpostosBaixa {

// One payment row of the write-off.
struct TLinha {
  qint64 NuFin = 0;
  int RecDesp = 0;
  num::Decimal VlrDesdob, VlrBaixa;
};

// The NUFIN of the rows of that direction, in row order.
QList<qint64> MontaListaTitulos(const std::vector<TLinha>& linhas, int recDesp);
// The list as the comma-separated text the windows show ("101,102,103").
QString TextoLista(const QList<qint64>& titulos);

// Takes the listed titles' other taxes (TGFIMF) off the write-off value of
// their rows, or puts them back: a withheld tax (TIPIMP -1) lowers what is
// paid, an added one (1) raises it, an included one (0) changes nothing.
void AbateOutrosImpostos(db::Connection& c, std::vector<TLinha>& linhas, const QList<qint64>& titulos);
void SomaOutrosImpostos(db::Connection& c, std::vector<TLinha>& linhas, const QList<qint64>& titulos);

// Deletes the monthly-base taxes of the title or, when the list is not
// empty, of the listed titles.
void ExcluiImpostosMensais(db::Connection& c, qint64 nuFin, const QList<qint64>& titulos);

// One monthly tax's share of one payment title.
struct TRegistroImpostosMensais {
  qint64 NuFin = 0;
  int CodImp = 0;
  num::Decimal Base, Valor, Aliquota;
  int TipImp = 0;
  QString Digitado;
};
// Splits the master title's monthly taxes over the payment rows in
// proportion to what each row pays of the master's write-off value (the
// rounding rest on the last row of each tax) and deletes the master's rows.
std::vector<TRegistroImpostosMensais> RateiaImpostosMensais(db::Connection& c, qint64 nuFinMestre,
                                                            num::Decimal vlrBaixaMestre, const std::vector<TLinha>& linhas);
// Writes the shares whose value is not 0 and adds each listed title's
// shares to its VLRDESDOB, inside the caller's transaction.
void GravaImpostosMensais(db::Connection& c, const std::vector<TRegistroImpostosMensais>& registros,
                          const QList<qint64>& titulos);
// One TGFIMF row.
void InsereOutroImposto(db::Connection& c, qint64 nuFin, int codImp, const QString& digitado, num::Decimal aliquota,
                        num::Decimal valor, num::Decimal base, int tipImp);

// The master's fine, interest, discount and the like spread over the rows
// in proportion to their VLRDESDOB: each row but the last rounded to the
// cent, the last taking what is left. One map per row, by column.
extern const char* const kColunasRateio[9];
std::vector<QMap<QString, num::Decimal>> DistribuiValoresMestre(const QMap<QString, num::Decimal>& mestre,
                                                                num::Decimal vlrDesdobMestre,
                                                                const std::vector<num::Decimal>& vlrDesdobLinhas);

}  // namespace outrosImpostosBaixa
