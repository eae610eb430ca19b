#pragma once
// Links of note items to the orders (or notes) they serve. A TGFVAR row
// (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) says how much
// of an origin item a note item serves. The module links a note's items to
// the partner's pending origin items of the movement type that feeds the
// note's, oldest first; tells which items are not completely linked and the
// value an item serves; and links a new item to the note's existing
// origins.
//
// Origin movement type by the note's: V from P (consignment: V, of the
// TOPCONSIGV TOPs), C from O (consignment: C, of the TOPCONSIGC TOPs), D from
// V (TOPCONSIGV when set), E from C (TOPCONSIGC when set), Q from J, L from
// Q; other notes are not linked. The TOP lists are read at creation and must
// hold whole numbers only; they reach the SQL as bound values.
//
// Writes run in the caller's transaction when one is open, else in one of
// their own, committed at the end and rolled back on any error.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class TDmTSI;

class TdmLigaNotaPedido : public QObject {
 public:
  explicit TdmLigaNotaPedido(TDmTSI& dm, QObject* dono = nullptr);

  // TOPCONSIGV and TOPCONSIGC as read at creation.
  QString TopConsigV, TopConsigC;

  // Links the item (sequencia 0: every item) of the note to the pending
  // origin items of the partner; with `mostraResultado`, then shows which
  // items are still not completely linked.
  void LigaItensPedidos(qint64 nuNota, int sequencia, int codParc, const QString& tipMov, bool consignacao,
                        bool mostraResultado);
  // The value the item (0: every item) serves of its origins of the given
  // movement types (a type list as VerificaAtendimento takes it).
  double ValorAtendido(qint64 nuNota, int sequencia, const QString& tiposOrigem);
  // The items whose linked quantity differs from their quantity, shown
  // (`mostra`) or raised; the type list is "*" (any origin), one letter or
  // letters separated by commas, quoted or not.
  void VerificaAtendimento(qint64 nuNota, int sequencia, bool mostra, const QString& tiposOrigem);
  // Links a new item to the pending items of the same product in the notes
  // already linked to this note, oldest note first.
  void LigaItemNotaOrigem(qint64 nuNota, int codProd, int sequencia, double quantidade, const QString& statusNota);
  bool ItemTemLigacao(qint64 nuNota, int sequencia);
  // The origin types the completeness check of a note's type asks for.
  static QString TiposOrigem(const QString& tipMov);

 private:
  // The note's items with the quantity linked to origins of the types
  // (empty list: any type) as SOMA.
  QList<QVariantMap> ItensNota(qint64 nuNota, int sequencia, const QStringList& tipos);
  // Serves `restante` of the item from the pending origin rows, in order.
  void Aloca(qint64 nuNota, int sequencia, double restante, const QList<QVariantMap>& pendentes,
             const QString& statusNota);

  TDmTSI& dm_;
};
