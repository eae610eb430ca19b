#pragma once
// The creation steps every form and dialog of the library runs through the
// central data module: the access-log row of the opening, the company
// visibility rules of its queries and the adaptation of its code fields.
class QWidget;

// Runs, in this order: the access log (class name, "-", caption; only after a
// login, and only when gravaLog is set), the certification of the form (only
// for a logged user other than 0) and the adaptation of its fields. Does
// nothing without a central data module. A database error of the access log
// other than a duplicate key leaves the call.
void PassosCriacaoForm(QWidget& form, bool gravaLog = true);
