#pragma once
// Code-to-text lists of the data model: columns holding a one- or two-letter
// code are shown as a text in grids and combos. Getters give the display text
// of a field (an empty field gives an empty text unless a rule says
// otherwise); setters store the code of a typed or chosen text; fillers give
// the items of a combo (an empty item first, then the texts in order).
//
// Attach them to a field as its display and entry handlers:
//   campo.OnGetText = [](const db::Field& f, QString& t, bool) { t = TextoSimNao(f); };
//   campo.OnSetText = [](db::Field& f, const QString& t) { GravaSimNao(f, t); };
#include <QString>
#include <QStringList>

class QComboBox;
namespace db {
class Field;
}

// "S" gives "Sim", anything else "Não"; "Sim" or "S" (any case) stores "S",
// anything else "N".
QString TextoSimNao(const db::Field& campo);
void GravaSimNao(db::Field& campo, const QString& texto);
QString TextoFisicaJuridica(const db::Field& campo);
QString TextoAnaliticoSintetico(const db::Field& campo);
void GravaAnaliticoSintetico(db::Field& campo, const QString& texto);
QString TextoAnaliticaSintetica(const db::Field& campo);
QString TextoConceito(const db::Field& campo);
QString TextoTipoPagamento(const db::Field& campo);
// "E" is "Assessor" when the parameter PAREXECASSESSOR is 1, else "Executante".
QString TextoTipoVendedor(const db::Field& campo);
// Movement types (TIPMOV): "V-Venda", ...; the harvest texts of "3", "8" and
// "N" follow the central module's grain-storage option.
QString TextoTipMov(const db::Field& campo);
// True for the movement types handled by the warehouse system.
bool EhTipMovWMS(QChar tipMov);

// ISS taxation: the code is the first letter of the text.
void ListaTributacaoISS(QStringList& lista);
void ListaTributacaoISS(QComboBox& combo);
QString TextoTributacaoISS(const db::Field& campo);
void GravaTributacaoISS(db::Field& campo, const QString& texto);
// Series (SERIENFDES) and models (MODELONFDES) of the service-document
// declaration. The setters clear the field for an empty text and leave it
// as it is for a text not in the list.
void CarregaSeriesNFDES(QStringList& lista);
void CarregaSeriesNFDES(QComboBox& combo);
QString SerieNFDESGetText(const db::Field& campo);
void SerieNFDESSetText(db::Field& campo, const QString& texto);
void CarregaModelosNFDES(QStringList& lista);
void CarregaModelosNFDES(QComboBox& combo);
QString ModeloNFDESGetText(const db::Field& campo);
void ModeloNFDESSetText(db::Field& campo, const QString& texto);

// The SQL operator of a filter-editor operator text ("> maior que" gives
// "> ", "começando com" gives "Like '").
QString OperadorFiltro(const QString& texto);

// Fills a combo's items with a list (the list fillers' combo form).
void CarregaItensCombo(QComboBox& combo, const QStringList& itens);
