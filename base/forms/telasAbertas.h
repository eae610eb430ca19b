#pragma once
// The main window's list of screens the user opened from inside other
// screens (a product card from a note item, a partner's financial sheet),
// reopened from its menu, and the place where the service central publishes
// its current record and its callback.
#include <QString>
#include <functional>

class QObject;
class QWidget;
namespace db {
class DataSet;
}
namespace ui {
class TJanelaPrincipal;
}

// The caption listed for a screen: the text before its first ":" when it
// has one; else, when it holds "->", the text before the version mark that
// follows the arrow (a blank, a lower-case "v" and a digit: "Nota -> Pedido
// v2" lists "Nota -> Pedido"); else the whole caption.
QString CaptionTelaAberta(const QString& caption);

// Appends the screen (class name, listed caption) to the main window's
// open-screens table when the table is open. Nothing without a main window.
void AdicionaTelaAberta(ui::TJanelaPrincipal* principal, const QString& classe, const QString& caption);

// Rebuilds the open-screens menu: cleared, then, when the table is open, one
// item per row sorted by caption (text "memCaption", hint "memForm"; a
// click reopens the screen through AbreTelaAberta).
void MontaMenuTelasAbertas(ui::TJanelaPrincipal* principal, const QString& classe);

// Opens the screen a menu item (or toolbar action) names in its
// "NomeClasse" property or else in its hint, or a button names in its
// "NomeClasse" property, through the main window; a
// hidden menu item opens nothing. With the central data module's maximum of
// open screens set (MaximoTelasAbertas, 0 = no limit) and reached, shows
// "Número máximo de telas abertas excedido." and opens nothing. Returns the
// screen opened, or nullptr.
QWidget* AbreTelaAberta(ui::TJanelaPrincipal* principal, QObject* sender);

// Points the main window's data link at the service central's current record.
void DefineFonteDadosPrincipal(ui::TJanelaPrincipal* principal, db::DataSet* fonte);

// Sets (or, with an empty routine, clears) the main window's callback.
void DefineEventoPrincipal(ui::TJanelaPrincipal* principal, std::function<void()> rotina, QObject* objeto);
