#pragma once
// The tag a form gives a field of a list: the search window offers the
// fields in the order of their tags. Fields carry no tag member of their
// own, so the tag is kept on the field's dataset, by field name.
namespace db {
class Field;
}  // namespace db

int EtiquetaCampo(const db::Field& campo);  // 0: none
void SetaEtiquetaCampo(db::Field& campo, int tag);
