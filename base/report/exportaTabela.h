#pragma once
// What the report definition editor runs on its built query: "&Exporta
// Tabela" (ask the target, write the file, tell where) and the e-mail
// command (the bulk composer on the query's rows).
class QWidget;
namespace db {
class DataSet;
}

// Asks the target (proposing "Exporta.csv", ASCII, all records), writes the
// rows with "," as separator and shows "Tabela %s criada com sucesso." with
// the full file name. False when the person cancelled.
bool ExportaTabela(db::DataSet& consulta);
// Shows the bulk e-mail composer modally on the query's rows.
void EnviaEmailDados(db::DataSet& consulta, QWidget* pai = nullptr);
