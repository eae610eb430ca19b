#pragma once
// What the program hands, at start, to the parts of it that know nothing of
// windows: the import data module's value-translation dialog and the
// screen the workbook readers size columns for.
class TdmLodvar;

void LigaGanchos(TdmLodvar& dmLodvar);
