#pragma once
// Reader of a supplier's electronic invoice (NF-e XML, layout 2.00 element
// names). It knows nothing of windows or the database: it takes the file's
// bytes, refuses what it does not read (document type declarations and
// entities, files above a size limit, malformed XML, a file without the
// invoice), and offers the element tree with the few operations the import
// uses: descendant by a path of names separated by "/", children by name,
// attribute text and element text. Element names are compared without
// their namespace prefix.
//
// Numbers of the file use a decimal point; they are read into the one
// decimal type whatever the regional settings. Dates are yyyy-mm-dd.
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/num/Decimal.h"

class QByteArray;

namespace nfe {

class TElementoNFe {
 public:
  TElementoNFe() = default;
  // Releases the subtree without recursion: a file nested deeper than the
  // stack could hold is released as safely as a flat one.
  ~TElementoNFe();
  TElementoNFe(const TElementoNFe&) = delete;
  TElementoNFe& operator=(const TElementoNFe&) = delete;

  QString Nome;
  QString Texto;  // the character data directly inside the element, as it stands
  QHash<QString, QString> Atributos;
  std::vector<std::unique_ptr<TElementoNFe>> Filhos;

  // The first child of that name, or nullptr.
  const TElementoNFe* Filho(const QString& nome) const;
  // Every child of that name, in file order.
  QList<const TElementoNFe*> FilhosChamados(const QString& nome) const;
  // The element at the path below this one ("a/b/c"; each step the first
  // child of that name), or nullptr.
  const TElementoNFe* Descendente(const QString& caminho) const;
  // Text of the element at the path; empty when absent.
  QString TextoDe(const QString& caminho) const;
  // An attribute's text; empty when absent.
  QString Atributo(const QString& nome) const { return Atributos.value(nome); }
};

// The default size limit of a file (bytes), when the setting names none.
inline constexpr qint64 kTamanhoMaximoPadrao = 10LL * 1024 * 1024;
// The deepest nesting of elements a file may have (an invoice nests about
// ten levels).
inline constexpr int kProfundidadeMaxima = 64;

class TLeitorNFe {
 public:
  explicit TLeitorNFe(qint64 tamanhoMaximo = kTamanhoMaximoPadrao) : tamanhoMaximo_(tamanhoMaximo) {}
  // Reads the file's bytes; the previous tree goes. Raises "Arquivo vazio."
  // for no bytes, "NFe não encontrada no arquivo." when neither the root is
  // NFe nor the root holds NFe/infNFe, and a message of its own for a file
  // too large, nested deeper than kProfundidadeMaxima, a declaration of
  // document type or entity, or malformed XML.
  void Carrega(const QByteArray& bytes);
  // The same from a file.
  void CarregaArquivo(const QString& caminho);
  const TElementoNFe* Raiz() const { return raiz_.get(); }
  // The invoice's infNFe element (never nullptr after a successful load).
  const TElementoNFe* InfNFe() const { return infNFe_; }
  // The access key: the Id attribute of infNFe from its 4th character,
  // 44 characters (the digits after "NFe").
  QString Chave() const;

 private:
  qint64 tamanhoMaximo_;
  std::unique_ptr<TElementoNFe> raiz_;
  const TElementoNFe* infNFe_ = nullptr;
};

// A number of the file ("1234.50"); an empty text is 0; anything else that
// is not a plain decimal raises a conversion error naming the text.
num::Decimal Numero(const QString& texto);

// Whether the access key is 44 digits whose last one is the check digit of
// the other 43 (modulo 11, weights 2 to 9 from the right; a remainder of 0
// or 1 gives 0).
bool ChaveValida(const QString& chave);

// The checks of a whole invoice before anything of it is written: the
// access key (the Id attribute "NFe" + 44 digits with its check digit), the
// identification numbers (nNF, cNF and serie digits only, of the sizes the
// layout gives them), every value the import reads (a plain decimal, not
// negative, with no more integer and decimal digits than the layout's field
// holds) and the dates. The first fault raises a message that names the
// field and, for an item, its number.
void ValidaNFe(const TElementoNFe& infNFe);
// A date of the file (yyyy-mm-dd: year in characters 1 to 4, month 6 and 7,
// day 9 and 10); empty text: no date; otherwise a conversion error when it
// is not a valid date.
std::optional<QDate> Data(const QString& texto);

// The ICMS group of an item as the import reads it: the first of the
// groups below that exists under det/imposto/ICMS. Values absent from the
// file stay empty (std::nullopt); a group without base and value carries
// neither.
struct TICMSItem {
  QString Grupo;  // "ICMS00" ... "ICMS90", "ICMSPart"; empty when none
  QString CST;
  std::optional<num::Decimal> Base, Aliquota, Valor, BaseST, ValorST;
};
// Raises "ICMSPart com CST diferente de 10 e de 90." for an ICMSPart group
// of any other CST.
TICMSItem LeICMS(const TElementoNFe& det);

struct TIPIItem {
  bool Presente = false;
  QString CST;
  bool PorUnidade = false;  // IPITrib without vBC: the value by unit of quantity
  std::optional<num::Decimal> Base, Valor, Aliquota;
};
// IPITrib with vBC: its base, value and rate; IPITrib without vBC (by unit):
// base = the item's product value rounded to 2 places, value = vIPI, rate =
// value / base x 100 rounded to 2 places (0 when the base is 0); IPINT: the
// CST only.
TIPIItem LeIPI(const TElementoNFe& det, num::Decimal valorProduto);

}  // namespace nfe
