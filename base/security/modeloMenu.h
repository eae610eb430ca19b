#pragma once
// The one menu model of the program: every subsystem registers the screens
// its main menu offers (a permission code, the captions from the module's
// root down to the entry, the form class it opens). The rights tree is built
// from it, and the login turns the rights rows (TSIPER) into rights per form
// class through it.
//
// Permission codes (menu tags) of screens that the documented menu does not
// number come from the subsystem's own range: subsystem N uses N×1000 to
// N×1000+999. The last digit of a code tells which operations the entry
// offers (see OperacoesDoCodigo).
//
// The model starts with the four service centrals: each is one main-menu
// item, and the centrals' own table (their entries and the screens they
// open) is grafted under it in the rights tree.
#include <QString>
#include <QStringList>
#include <vector>

struct TItemMenu {
  QString Nome;     // component name, when the item has one (mnuCliPed)
  QString Caption;  // as the menu shows it, with its "&"
  int Tag = 0;      // permission code; -1 leaves the item out of the rights tree
  QString Classe;   // form class the entry opens (the item's hint); may be empty
  bool Visivel = true;
  bool EntradaCentral = false;  // an entry of the centrals' own table
  std::vector<TItemMenu> Itens;
};

// The operations an entry offers, by the last digit of its code, as indexes
// into OperacoesAcesso() (empty for 0, 8 and 9).
std::vector<int> OperacoesDoCodigo(int codigo);
// "INSERIR", "ALTERAR", "EXCLUIR", "CONSULTAR", "PROPRIEDADES", "ESPECIAIS":
// the order of the six flags of TIPOACESSO.
const QStringList& OperacoesAcesso();

// The codes of the four centrals (463104, 463204, 463404, 610104).
bool CodigoDeCentral(int codigo);

class TModeloMenu {
 public:
  // A model holding the centrals.
  TModeloMenu();

  // Registers a screen of subsystem `subsistema` with a code of its range.
  // caminho: the captions from the root item down to the entry (at least
  // one); missing items above the entry are created without a code. Raises
  // when the code lies outside the subsystem's range, when another screen
  // already holds the code, or when the path holds another entry.
  void RegistraTela(int subsistema, int codigo, const QStringList& caminho, const QString& classe);
  // The same for a screen whose code the documented menu gives (no range).
  void RegistraTelaCodigoDado(int codigo, const QStringList& caminho, const QString& classe);

  // The main menu's root items, in registration order.
  const std::vector<TItemMenu>& Itens() const { return itens_; }
  // The centrals' own table (mnuCli, mnuFor, mnuInt, mnuArm with their
  // entries), with the storage central's entries renamed or hidden for the
  // harvest and seed-purchase modes.
  std::vector<TItemMenu> Centrais(bool modoSafra = false, bool compraSementes = false) const;
  // The central's item of the table for a central code; nullptr for others.
  const TItemMenu* Central(int codigo) const;

  // The form classes (upper case) that a code opens.
  QStringList ClassesDoCodigo(int codigo) const;

  // Every registered screen entry, with the subsystem that registered it
  // (0 for codes the documented menu gives).
  struct TRegistro {
    int Subsistema = 0;
    int Codigo = 0;
    QString Classe;
    QStringList Caminho;
  };
  const std::vector<TRegistro>& Registros() const { return registros_; }

 private:
  void Registra(int subsistema, int codigo, const QStringList& caminho, const QString& classe);
  std::vector<TItemMenu> itens_;
  std::vector<TItemMenu> centrais_;
  std::vector<TRegistro> registros_;
};

// The program's model; every subsystem registers into it at start.
TModeloMenu& ModeloMenu();
