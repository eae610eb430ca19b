#pragma once
// Fiscal and product code lists: the items of the combos of item, tax and
// product screens, with the display and entry handlers of their columns.
// The texts are kept as the fiscal screens have always shown them (several
// are written with "å").
#include <QString>
#include <QStringList>

class QComboBox;
namespace db {
class Field;
}

// IPI tax situation (integer column): entry and exit lists; the value of a
// text is the number before its first "-" ("(-1)-..." is -1).
void ListaSituacaoIPIEntrada(QStringList& lista);
void ListaSituacaoIPIEntrada(QComboBox& combo);
void ListaSituacaoIPISaida(QStringList& lista);
void ListaSituacaoIPISaida(QComboBox& combo);
void SituacaoIPIGetText(const db::Field& campo, QString& texto);
void SituacaoIPISetText(db::Field& campo, const QString& texto);  // unknown texts clear the field

// ICMS tax situation (integer column); a null field reads as 0, an unknown
// text leaves the field unchanged.
void CSTICMSGetText(const db::Field& campo, QString& texto);
void CSTICMSSetText(db::Field& campo, const QString& texto);

// ICMS substitution motive and Simples Nacional situation: the handlers read
// and return the items of the list their filler made, so a combo and its
// field share one list.
void ListaMotivoST(QStringList& lista);
void MotivoSTGetText(const QStringList& lista, const db::Field& campo, QString& texto);
void MotivoSTSetText(const QStringList& lista, db::Field& campo, const QString& texto);
void ListaCSOSN(QStringList& lista);
void CSOSNGetText(const QStringList& lista, const db::Field& campo, QString& texto);
void CSOSNSetText(const QStringList& lista, db::Field& campo, const QString& texto);

// Additional stock control of a product (one letter); texts not in the
// table store "N".
void TipContEstGetText(const db::Field& campo, QString& texto);
void TipContEstSetText(db::Field& campo, const QString& texto);
