#pragma once
// Record tables of the digital fiscal book file: one table per record type,
// its fields in the order of the layout (REG first), each with the form it
// takes in the file, and the rows a record step fills. The line of a row is
// "|" + field 1 + "|" + ... + field n + "|".
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>
#include <variant>

#include "platform/num/Decimal.h"

namespace efd {

// How a field is written.
enum class Forma {
  Texto,    // as stored, cut at the field's size; "|" and control characters become blanks
  Memo,     // the whole text, no size; "|" and control characters become blanks
  Valor,    // decimal comma, exactly `casas` places, "-" before negatives
  Codigo,   // whole number zero-filled to `casas` digits ("00001")
  Inteiro,  // whole number, no filling
  Data,     // ddmmyyyy
};

struct Campo {
  QString nome;
  Forma forma = Forma::Texto;
  // Size of a text field (0: no limit); places of an amount; digits of a code.
  int tamanho = 0;
  // A hidden helper field (a key the steps use) never reaches the file.
  bool visivel = true;
};

// The fields of a record as the record writers list them.
namespace campos {
inline Campo Txt(const char* nome, int tamanho = 0) {
  return Campo{QString::fromLatin1(nome), Forma::Texto, tamanho, true};
}
inline Campo Vlr(const char* nome, int casas = 2) { return Campo{QString::fromLatin1(nome), Forma::Valor, casas, true}; }
inline Campo Int(const char* nome) { return Campo{QString::fromLatin1(nome), Forma::Inteiro, 0, true}; }
inline Campo Cod(const char* nome, int digitos) {
  return Campo{QString::fromLatin1(nome), Forma::Codigo, digitos, true};
}
inline Campo Escondido(Campo c) {
  c.visivel = false;
  return c;
}
}  // namespace campos

using ValorCampo = std::variant<QString, qint64, num::Decimal, QDate>;

class TabelaRegistro {
 public:
  TabelaRegistro() = default;
  TabelaRegistro(QString reg, QVector<Campo> campos);

  const QString& Reg() const { return reg_; }
  const QVector<Campo>& Campos() const { return campos_; }
  int Linhas() const { return static_cast<int>(linhas_.size()); }
  bool TemCampo(const QString& nome) const { return Indice(nome) >= 0; }

  // A new row with REG set; the other fields are unset (written empty).
  int Acrescenta();
  // Sets a field of a row. A text longer than the field is cut as it is
  // stored. Throws std::invalid_argument for a field the table lacks.
  void Define(int linha, const QString& campo, ValorCampo valor);
  void Define(const QString& campo, ValorCampo valor) { Define(Linhas() - 1, campo, std::move(valor)); }
  std::optional<ValorCampo> Valor(int linha, const QString& campo) const;
  QString TextoDe(int linha, const QString& campo) const;
  // An amount field's value (0 when it is unset or not an amount).
  num::Decimal Quantia(int linha, const QString& campo) const;
  void Esvazia() { linhas_.clear(); }
  void Remove(int linha) { linhas_.remove(linha); }
  // The rows in the order of `ordem` (old row numbers).
  void Reordena(const QVector<int>& ordem);

  // The file line of a row: hidden fields and a field named CHAVE are left out.
  QString Linha(int linha) const;

 private:
  int Indice(const QString& nome) const;

  QString reg_;
  QVector<Campo> campos_;
  QVector<QVector<std::optional<ValorCampo>>> linhas_;
};

// The text of one value in the form of its field.
QString FormataCampo(const Campo& campo, const ValorCampo& valor);
// An amount with a decimal comma and exactly `casas` places (rounded halves
// away from zero), no thousands marks.
QString FormataValor(num::Decimal valor, int casas);
// The general number form: decimal comma, no trailing zeros, "0" for zero.
QString FormataNumeroGeral(num::Decimal valor);
// A text field's content: "|" and control characters become blanks, so a
// field never splits the line; cut at `tamanho` when it is above 0.
QString LimpaTexto(const QString& texto, int tamanho = 0);
// The text without CR and LF.
QString RemoveQuebrasLinha(const QString& texto);
// The digits 0 to 9 of a text, in order.
QString SoNumeros(const QString& texto);
// A phone in the file's form; empty when the text holds no digit other
// than zeros. From layout index 5 (006) on: area code and number, digits
// only, at most 11, whatever form the phone was stored in (its leading
// zeros and a country code 55 dropped). Before it: area (the last 2 digits
// of the first 4 characters, zero-filled to 4) and number (9 digits of
// characters 5 to 13 when the field is 13 wide and the text 13 long, else 8
// digits of characters 5 to 12), only the last 10 characters.
QString FormataTelefone(const QString& texto, int tamanho, int indiceVersao);

// The inventory unit cost: the cost of the kind chosen over the stock
// quantity, cut (not rounded) to 6 places and kept at 6; 0 without stock.
num::Decimal CustoInventario(num::Decimal custo, num::Decimal qtdEstoque);

// The layout versions of the file, chosen by the first day of the period.
QStringList VersoesLayout();
int IndiceVersao(const QDate& primeiroDia);
// COD_VER: the number in the first three characters of the version's text.
int CodigoVersao(int indice);

}  // namespace efd
