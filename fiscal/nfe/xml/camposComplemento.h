#pragma once
// The item and product columns the item complement of the NF-e may name,
// with the labels under which its layout list names them.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace complemento {

struct TCampoComplemento {
  const char* Coluna;
  const char* Rotulo;
};
// The fixed item (TGFITE) and product (TGFPRO) columns with their labels.
QList<TCampoComplemento> CamposItem();
QList<TCampoComplemento> CamposProduto();
// The composed pieces a layout entry ending in "_VARS" may name.
QStringList PecasCompostas();
// The column a layout entry names ("label_TGFITE" or "label_TGFPRO"): the
// last field whose label is the entry's, among the fixed fields and the
// additional columns given (their label is their name); empty otherwise.
QString NomeCampo(const QString& entrada, const QStringList& adicionaisItem, const QStringList& adicionaisProduto);
// Whether a list is a layout list (any entry names a table or a piece).
bool ListaLeiaute(const QStringList& lista);

}  // namespace complemento
