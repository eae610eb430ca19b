/*
 * Links tree items that the caller has already created, and looks them up again by key. Pendura
 * needs the complete key map before it starts, since a child may be listed ahead of its parent;
 * the search and the text form then walk the finished tree depth first.
 */
#include "base/report/arvoreGrupos.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace arvoreGrupos {

void Pendura(QTreeWidget* arvore, const std::vector<std::pair<QTreeWidgetItem*, qint64>>& itens,
             const QHash<qint64, QTreeWidgetItem*>& porChave) {
  for (const auto& [it, pai] : itens) {
    QTreeWidgetItem* dono = pai == kRaiz ? nullptr : porChave.value(pai, nullptr);
    // Meeting the item among the ancestors of its new parent means a cycle. With A already under
    // B, hanging B under A finds B above A, so B goes to the top.
    for (QTreeWidgetItem* p = dono; p; p = p->parent())
      if (p == it) {
        dono = nullptr;
        break;
      }
    if (dono)
      dono->addChild(it);
    else
      arvore->addTopLevelItem(it);
  }
}

QTreeWidgetItem* ItemDaChave(const QTreeWidget* arvore, int papel, qint64 chave) {
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(arvore)); *it; ++it)
    if ((*it)->data(0, papel).toLongLong() == chave) return *it;
  return nullptr;
}

QStringList TextoArvore(const QTreeWidget* arvore) {
  QStringList linhas;
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(arvore)); *it; ++it) {
    int nivel = 0;
    for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++nivel;
    linhas << QString(nivel * 2, QLatin1Char(' ')) + (*it)->text(0);
  }
  return linhas;
}

qint64 PaiDoGrupo(db::Query& queGrupoPai, qint64 grupo) {
  // Closed before the parameter changes and after the read, so the caller can reuse one query for
  // group after group.
  queGrupoPai.Close();
  queGrupoPai.ParamByName(QStringLiteral("CODGRUPOREL")).SetAsInteger(grupo);
  queGrupoPai.Open();
  const qint64 pai = queGrupoPai.IsEmpty() ? 0 : queGrupoPai.Fields(0).AsInteger();
  queGrupoPai.Close();
  return pai;
}

}  // namespace arvoreGrupos
