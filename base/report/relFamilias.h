#pragma once
// The report families: one window class per family of user-defined reports
// (a value of TSIIMP.TIPO), each a family window that only gives its title
// and family code. The classes are opened by name (class registry) and hold
// a rights entry of their own in the menu model.
#include <QString>
#include <vector>

class QWidget;
class TDmTSI;
class TModeloMenu;
class TrelFormImpressao;

struct TFamiliaRelatorio {
  const char* Classe;  // the window's class name
  const char* Codigo;  // the family code as the class passes it (the window upper-cases it)
  const char* Titulo;  // UTF-8; nullptr when the title is computed (TrelFHLoc)
};

// Every family, in the order in which they are registered.
const std::vector<TFamiliaRelatorio>& FamiliasRelatorio();
// The menu code (rights tag) of the family at that position of the table.
int CodigoMenuFamilia(int indice);
// The window title: the table's, or for TrelFHLoc "Relatório de " followed
// by the text parameter DESCRLOCAL ("Local" when it is empty).
QString TituloFamilia(const TFamiliaRelatorio& familia, TDmTSI& dm);
// A new window of the family: the launcher's creation, the title, the family.
TrelFormImpressao* CriaFamiliaRelatorio(const TFamiliaRelatorio& familia, TDmTSI& dm, QWidget* parent = nullptr);

// Registers every family in the class registry (by class name, on the
// program's central data module) and in the menu model.
void RegistraTelasRelatorios(TModeloMenu& modelo);
