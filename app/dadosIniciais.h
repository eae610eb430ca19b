#pragma once
// The starter data shipped beside the program: small Windows-1252 text
// files, one per table, with the least master data a company needs to sell,
// buy and settle (operation types, negotiation types and their instalments,
// title types, bank and account, natureza, cost centre, units, product
// group, the sales counter and a note print model). They are loaded by the
// delimited-text import itself, one file after the other, each with its
// log lines and its "$" once imported, as a person would load them; the
// folder's "dados-iniciais.ini" names each file's table and its columns in
// order, and the fixed values of columns a file does not hold.
#include <QString>
#include <QStringList>
#include <QList>
#include <QPair>

class QWidget;
class TDmTSI;

namespace dadosIniciais {

struct Arquivo {
  QString nome;     // the file name in the folder
  QString tabela;   // its destination table
  QStringList colunas;                     // position 1, 2, ... of each line
  QList<QPair<QString, QString>> fixos;    // column, fixed value (%MODELOS% = the models' folder)
};

// The shipped folder: DATAVARRO_DADOS_INICIAIS when set, else
// "dados-iniciais" beside the program, else the installed share folder.
// Empty when none exists.
QString PastaInstalada();

// The files of a folder, in the order of their names.
QList<Arquivo> Le(const QString& pasta);

// The settings of the manifest's section "Parametros" (key = value), and
// their writing into the general rows of TSIPAR, each in the column of its
// kind (L logical, I integer, any other text); a key the database does not
// have, or an integer that is no number, refuses the whole section.
QList<QPair<QString, QString>> Parametros(const QString& pasta);
void AplicaParametros(TDmTSI& dm, const QList<QPair<QString, QString>>& parametros);

// The manifest's sections "Empresa <table>" (TSIEMP or TGFEMP): the values
// of the starter company's row (company 1, which a new database already
// has, so no file can give it), column = value; and their writing, one
// UPDATE of that row per table. A table other than those two, a column the
// table does not have or a number that is no number refuses the whole load
// before anything is written.
struct Empresa {
  QString tabela;
  QList<QPair<QString, QString>> valores;  // column, value
};
QList<Empresa> DadosEmpresa(const QString& pasta);
void AplicaEmpresa(TDmTSI& dm, const QList<Empresa>& empresa);

// A database without operation types has not been given its master data.
bool SemCadastros(TDmTSI& dm);

// Copies the folder into the program folder ("dados-iniciais", replacing an
// earlier copy) and imports every file of the copy, in order. Stops at the
// first file that fails (the import told why, with its log); true when every
// file was imported. A database that already has operation types is refused.
bool Carrega(const QString& pasta, QWidget* pai);

}  // namespace dadosIniciais
