#pragma once
// The tree of report groups and reports shared by the report windows: the
// nodes hung under their parents, found by key, and the tree as text.
#include <QHash>
#include <QStringList>
#include <utility>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace db {
class Query;
}

namespace arvoreGrupos {

// The parent key of the nodes shown at the top.
constexpr qint64 kRaiz = 999999999;

// Sets a flag for the lifetime of the object and restores it after.
class TMarca {
 public:
  explicit TMarca(bool& flag) : flag_(flag), antes_(flag) { flag_ = true; }
  ~TMarca() { flag_ = antes_; }
  TMarca(const TMarca&) = delete;
  TMarca& operator=(const TMarca&) = delete;

 private:
  bool& flag_;
  bool antes_;
};

// Hangs each node (with its parent's key) under the node of that key, or at
// the top for kRaiz or a parent not listed; a node never hangs under itself
// or its own descendant (it goes to the top instead).
void Pendura(QTreeWidget* arvore, const std::vector<std::pair<QTreeWidgetItem*, qint64>>& itens,
             const QHash<qint64, QTreeWidgetItem*>& porChave);

// The first node whose data `papel` holds the key, or null.
QTreeWidgetItem* ItemDaChave(const QTreeWidget* arvore, int papel, qint64 chave);

// The tree's lines, each indented two spaces a level.
QStringList TextoArvore(const QTreeWidget* arvore);

// The parent of a group, read by the query (its parameter CODGRUPOREL, the
// parent in its first column); 0 for none.
qint64 PaiDoGrupo(db::Query& queGrupoPai, qint64 grupo);

}  // namespace arvoreGrupos
