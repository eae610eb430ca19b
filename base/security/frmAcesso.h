#pragma once
// "Permissões de Acesso": the rights of a group, or the personal exceptions
// of one user of a group, edited as a tree that mirrors the main menu (the
// menu model). Every menu entry is a node; an entry that opens a screen has
// a child node per operation it offers (INSERIR, ALTERAR, EXCLUIR,
// CONSULTAR, PROPRIEDADES, ESPECIAIS; see OperacoesDoCodigo). Rows of TSIPER
// hold, per group or user and permission code, the six flags in two digits
// (TIPOACESSO).
//
// Node states: 1 ticked, 2 not ticked, 3 ticked by the group, 4 not ticked
// by the group; 1 and 3 count as ticked. Only nodes in states 1 and 2 are
// written for the holder being edited.
//
// The tree is cut, when a user other than 0 is logged, to what he may grant:
// operation nodes he does not hold, plain entries he does not hold, and the
// branches left empty by the cut are removed. Saving the tree is one
// transaction: a failure leaves TSIPER as it was.
#include "base/TovOkCan.h"
#include "base/security/modeloMenu.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
namespace db {
class Query;
}

class TfrmAcesso : public TfTovOkCan {
  Q_OBJECT
 public:
  // Builds the tree from the menu model (the program's when none is given).
  explicit TfrmAcesso(QWidget* parent = nullptr, const TModeloMenu* modelo = nullptr);

  enum Estado { Marcado = 1, Desmarcado = 2, MarcadoGrupo = 3, DesmarcadoGrupo = 4 };
  // The text of a separator item.
  static const QString TextoSeparador;  // "_________________"

  QTreeWidget* treAcesso = nullptr;
  QMenu* popAcesso = nullptr;
  QAction* mnuExpandir = nullptr;          // "Expandir"
  QAction* mnuContrair = nullptr;          // "Contrair"
  QAction* mnuExpandirNivel1 = nullptr;    // "Expandir Nivel 1"
  QAction* mnuExpandirNivel2 = nullptr;    // "Expandir Nivel 2"
  QAction* mnuMarcarFilhos = nullptr;      // "Marcar Filhos"
  QAction* mnuDesmarcarFilhos = nullptr;   // "Desmarcar Filhos"
  QAction* mnuUsarGrupo = nullptr;         // "Usar permissões do Grupo"
  QAction* mnuUsarGrupoPara = nullptr;     // "Usar permissões do Grupo para " + name

  // The row of CODGRUPO, CODUSU and PERMISSAO (live).
  db::Query* quePermissao = nullptr;
  // DELETE FROM TSIPER WHERE CODGRUPO = 0 AND CODUSU = :CODUSU AND PERMISSAO >= :PERMISSAOINI AND PERMISSAO <= :PERMISSAOFIM
  db::Query* queExcPermissao = nullptr;
  // The effective TIPOACESSO of a code for a user: his row before his group's.
  db::Query* queVerificaPermissao = nullptr;

  int CodGrupo = 0;         // the group edited (or the edited user's group)
  int CodUsu = 0;           // the user edited; 0 while a group is edited
  bool PassoGrupo = false;  // the group's rows are being read for a user

  // Builds the tree: the storage central's entries follow the harvest and
  // seed modes, roots and their items come from the model, the tree is cut
  // to the logged user's rights.
  void FormCreate() override;
  // The children of a node for the sub-items of a menu item (a central's
  // item gets the central's own entries).
  void AdicionaItens(QTreeWidgetItem* no, const TItemMenu& item);
  void LimitaAoUsuario();

  // Loads the tree for a group (usuario 0) or for a user of a group. The
  // third argument enables "&Ok" and the two group items; with a title the
  // caption becomes "Permissões de Acesso - " + title and the window is
  // shown modally.
  void CarregaPermissoes(int grupo, int usuario, bool podeGravar, const QString& titulo);
  // Reads the rows of the holder being loaded into the node states.
  void LePermissoes();
  // Double-click of a leaf: ticks or unticks it, the parents following.
  void AlternaNo(QTreeWidgetItem* no);
  void MarcarFilhosClick();
  void DesmarcarFilhosClick();
  // Writes the tree, in one transaction.
  void GravaPermissoes();
  // Writes one code's TIPOACESSO (two-digit text) for the holder edited;
  // nothing for code 0.
  void GravaPermissao(int codigo, const QString& tipoAcesso);
  void UsarPermissoesGrupoClick();
  void UsarPermissoesGrupoParaClick();
  void ExpandirClick();
  void ContrairClick();
  void ExpandirNivel1Click();
  void ExpandirNivel2Click();
  // "&Ok": saves and closes.
  void btnOKClick();
  void treAcessoDblClick(QTreeWidgetItem* no);
  // Enables and shows the pop-up items for the selected node.
  void AtualizaMenu();

  // Node data.
  static int EstadoNo(const QTreeWidgetItem* no);
  static void SetaEstadoNo(QTreeWidgetItem* no, int estado);
  static bool NoMarcado(const QTreeWidgetItem* no);
  static int CodigoNo(const QTreeWidgetItem* no);
  // The flag index of an operation node (OperacoesAcesso()); -1 for others.
  static int OperacaoNo(const QTreeWidgetItem* no);
  // Every node in tree order.
  QList<QTreeWidgetItem*> Nos() const;

 private:
  QTreeWidgetItem* NovoNo(QTreeWidgetItem* pai, const QString& caption, int codigo, int operacao = -1);
  void MarcaComAscendentes(QTreeWidgetItem* no, int estado);
  void MarcaFilhos(bool marcar);
  void AbrePermissao(int codigo);
  void ExcluiPermissoesUsuario(const QString& inicio, const QString& fim);
  void Grava(QTreeWidgetItem* no);
  const TModeloMenu& modelo_;
  std::vector<TItemMenu> centrais_;  // the centrals' entries as the modes leave them
  bool podeGravar_ = false;
  int codigoAberto_ = -1;
};
