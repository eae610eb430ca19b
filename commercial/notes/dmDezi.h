#pragma once
// The weekly purchase limit per product group of the partners of the staff
// price table (parameter "TABFUNCCOCA"): a note is refused when, in its week
// (Sunday to Saturday), the partner's purchases of a group of the note,
// counted in units of the product's ESTMAX, exceed the group's LIMCURVA_C.
#include <QDate>
#include <QList>
#include <QString>

class TDmTSI;

class TdmDezi {
 public:
  // One product group's weekly limit and the partner's consumption.
  struct Consumo {
    int codGrupoProd = 0;
    QString descrGrupoProd;
    double limite = 0;
    double consumo = 0;
  };

  explicit TdmDezi(TDmTSI& dm);

  // Raises "Limite de Zuvo excedido." (after showing the week's groups) when
  // a group of the note goes above its limit in the note's week.
  void ValidaLimite(qint64 nuNota);
  // Drops the note's older liberation row and, for an approved note,
  // validates again.
  void RevalidaLimite(qint64 nuNota);

  // The Sunday that opens the week of a date.
  static QDate InicioSemana(const QDate& data);
  // The partner's consumption per limited group in the week of data
  // (returns count negative; notes that are real fiscal-coupon invoices are
  // left out). With nuNotaGrupos > 0 only the groups of that note's items.
  static QList<Consumo> ConsumoSemana(TDmTSI& dm, int codParc, const QDate& data, qint64 nuNotaGrupos = 0);

 private:
  TDmTSI& dm_;
  int tabFunc_ = 0;
};
