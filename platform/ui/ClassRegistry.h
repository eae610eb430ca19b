#pragma once
// Forms created by name: every unit registers its screens at start with a
// factory, and the main window (or any caller that knows only a class name,
// such as a menu item's hint) creates them through the registry. Names are
// compared without regard to case, as class names are elsewhere in the
// program.
#include <QString>
#include <functional>

class QWidget;

namespace ui {

using FabricaClasse = std::function<QWidget*(QWidget* parent)>;

// Registers (or replaces) the factory of a class name. An empty name or an
// empty factory is refused with an Exception.
void RegistraClasse(const QString& nome, FabricaClasse fabrica);
// A new widget of the class, owned by parent; nullptr when the name is not
// registered.
QWidget* CriaPorNome(const QString& nome, QWidget* parent = nullptr);
bool ClasseRegistrada(const QString& nome);
// Removes a registration (tests, units that go away); nothing when absent.
void RemoveClasse(const QString& nome);

}  // namespace ui
